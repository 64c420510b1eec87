// Roots of the program's classes: reporting and owned objects, reporting lists, value objects
// and the text value lists.
#pragma once

#include "vqn_SafeLists.h"

#include <QString>

class TReportingObject : public TObject {
public:
  TReportingObject() = default;
  // The class name until a subclass sets another identity.
  QString Identity() const { return FIdentity.isEmpty() ? ClassName() : FIdentity; }
  void SetIdentity(const QString& AIdentity) { FIdentity = AIdentity; }

private:
  QString FIdentity;
};

class TOwnedObject : public TReportingObject {
public:
  explicit TOwnedObject(TObject* AOwner) : FOwner(AOwner) {}
  TObject* Owner() const { return FOwner; }

protected:
  TObject* FOwner{nullptr};
};

class TReportingObjectList : public TSafeObjectList {
public:
  explicit TReportingObjectList(bool AOwnsObjects = true) : TSafeObjectList(AOwnsObjects) {}
  TObject* SelectedObject() const { return FSelectedObject; }
  void SetSelectedObject(TObject* AObject) { FSelectedObject = AObject; }
  QString Identity() const { return ClassName(); }
  bool IsEmpty() const { return Count() == 0; }
  bool IsNotEmpty() const { return Count() > 0; }
  TObject* GetSafeObject(qsizetype AIndex) const override;
  void Clear() override;

protected:
  void FreeObject(TObject* AObject) override;

private:
  TObject* FSelectedObject{nullptr};
};

class TIdentObjectList : public TReportingObjectList {
public:
  using TReportingObjectList::TReportingObjectList;
};

class TReportingStringList : public TSafeStringList {
public:
  TReportingStringList() = default;
  QString Identity() const { return ClassName(); }
  // Adds a defect notice: "Reporting class: " + class name, and the text.
  virtual void ReportDefect(const QString& AText) const;
};

// A nullable number: arithmetic with an invalid operand leaves or makes the result invalid.
class TValueObject : public TReportingObject {
public:
  TValueObject() = default;

  double Value() const { return FValue; }
  void SetValue(double AValue) {
    FValue = AValue;
    FValid = true;
  }
  bool Valid() const { return FValid; }
  bool Invalid() const { return !FValid; }
  bool Zero() const { return FValid && FValue == 0; }
  bool NonZero() const { return FValid && FValue != 0; }
  // Storage text; empty when invalid.
  QString ValueText() const;
  // Raises EConvertError for a text that is no number; "" and " " invalidate.
  void SetValueText(const QString& AText);

  void Invalidate() {
    FValue = 0;
    FValid = false;
  }
  virtual void Assign(const TValueObject* ASource);
  void Add(double AValue);
  void Add(const TValueObject* AValue);
  void Add(const TValueObject* AValue, bool AIgnoreNAs);
  void Subtract(double AValue);
  void Subtract(const TValueObject* AValue);
  void Subtract(const TValueObject* AValue, bool AIgnoreNAs);
  void Multiply(double AValue);
  void Multiply(const TValueObject* AValue);
  void Multiply(const TValueObject* AValue, bool AIgnoreNAs);
  void Divide(double AValue);
  void Divide(const TValueObject* AValue);
  void FlipSign() { Multiply(-1.0); }
  void Grow(const TValueObject* AValue);
  void Invert();
  void Square();
  void SquareRoot();
  void RaiseToPower(int AExponent);
  void Maximum(double AValue);
  void Minimum(double AValue);
  bool IsGreater(const TValueObject* AThreshold) const;
  bool IsGreater(double AThreshold) const;
  bool IsLessOrEqual(const TValueObject* AThreshold) const;
  static bool IsInteger(const QString& AText);

protected:
  bool FValid{false};
  double FValue{0};
};

class TTextValueListContainer;

// A named list of fixed texts, addressed by position or text.
class TTextValueList : public TReportingStringList {
public:
  TTextValueList(TTextValueListContainer* AOwner, const QString& AName);
  QString Name() const { return FName; }
  TTextValueListContainer* Owner() const { return FOwner; }
  int Index() const;
  QString PointerVariable() const { return QStringLiteral("SVL") + FName; }
  QString ListIdentity() const { return ClassName() + QStringLiteral(" | ") + FName; }

private:
  QString FName;
  TTextValueListContainer* FOwner{nullptr};
};

// Owns its lists; entries are list names (case ignored), each with its list attached.
class TTextValueListContainer : public TTextValueList {
public:
  explicit TTextValueListContainer(const QString& AName = QStringLiteral("NA"));
  ~TTextValueListContainer() override;

  TTextValueList* NewList(const QString& AListName);
  TTextValueList* AddList(const QString& AListName, TTextValueList* ASlotValueList);
  void AddListValue(const QString& AValue);
  TTextValueList* GetList(qsizetype AListIndex) const;
  TTextValueList* GetListByName(const QString& AListName) const;
  TTextValueList* Lists(qsizetype AListIndex) const { return GetList(AListIndex); }
  TTextValueList* ListsByName(const QString& AListName) const { return GetListByName(AListName); }
  void DeleteList(const QString& AListName);

private:
  TTextValueList* FLastList{nullptr};
};
