// Roots of the program's classes: reporting and owned objects, reporting lists, value objects,
// the text value lists, and the component, menu, numeric and partition lists.
#pragma once

#include "core/system/vqn_SafeLists.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QObject;
class TListObject;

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

// ---- component and menu lists ----

// The tag number a window control carries (the same property as an action's tag); -1 for none.
int ComponentTag(const QObject* AComponent);
void SetComponentTag(QObject* AComponent, int ATag);

// Window controls kept together (radio buttons following a setting, controls enabled together).
// Controls are held weakly, so a freed one reads as nil; a menu control comes as the action host
// that fills it, which the list keeps.
class TGUIComponentList : public TSafeObjectList {
public:
  TGUIComponentList();
  ~TGUIComponentList() override;

  // Appends and returns the position; -1 for nil.
  qsizetype Add(QObject* AComponent);
  qsizetype AddControl(std::unique_ptr<IActionHost> AControl);
  // Nil when the entry is no component (or is gone) or the position is invalid.
  QObject* GetComponent(qsizetype AIndex) const;
  QObject* Components(qsizetype AIndex) const { return GetComponent(AIndex); }
  // The action host of a menu control; nil for other entries and invalid positions.
  IActionHost* GetControl(qsizetype AIndex) const;
  IActionHost* Controls(qsizetype AIndex) const { return GetControl(AIndex); }

  // Every radio button of the list calls the handler when the mouse goes down on it.
  void RadioButtonAssignOnMouseDown(std::function<void(QObject* ASender)> AEvent);
  // Checks exactly the radio buttons whose tag is the number and focuses the checked one.
  void RadioButtonCheckByTag(int ATag);

private:
  std::unique_ptr<QObject> FMouseDownFilter;
};

// The places that show one action, to which dynamic commands are attached as sub-items.
class TMenuClientItemList : public TSafeObjectList {
public:
  TMenuClientItemList();
  qsizetype Add(IActionHost* AClientItem);
  IActionHost* GetClientItem(qsizetype AIndex) const;
  IActionHost* ClientItems(qsizetype AIndex) const { return GetClientItem(AIndex); }
  // Adds to every client item a child bound to the action.
  void AddSubItem(QAction* AAction);
  void ClearSubItems();
};

// Answers whether the entry at a position (with its object) shows in a menu control.
using TEventIntegerObjectComponentToBoolean =
    std::function<bool(int AIndex, TObject* AEntryObject, IActionHost* AControl)>;

// Menu controls that always show the same dynamic entries: one command per entry of a record
// list, agent list or string list.
class TGUIMenuComponentList : public TGUIComponentList {
public:
  TGUIMenuComponentList();
  ~TGUIMenuComponentList() override;

  // One action per entry (caption from the entry, Tag its position, AOnExecute on a click); each
  // control shows the actions of its visible entries and is enabled only when it shows one. A
  // control that says when it is about to show gets its actions only then, made once for all
  // controls; until then it holds none, and only its enabled state is set.
  void PopulateControls(TObject* AEntryList, const TNotifyEvent& AOnExecute,
                        const TConfigureActionEvent& AOnConfigure = {});
  // How many actions were made for entries since the list was made.
  static quint64 ActionsMade();

  const TEventIntegerObjectComponentToBoolean& OnIsVisibleEntry() const {
    return FOnIsVisibleEntry;
  }
  void SetOnIsVisibleEntry(TEventIntegerObjectComponentToBoolean AValue) {
    FOnIsVisibleEntry = std::move(AValue);
  }
  qsizetype ActionCount() const { return FActions.size(); }
  // Nil outside the list.
  QAction* Actions(qsizetype AIndex) const;
  TListObject* EntryList() const { return FEntryList.get(); }

private:
  void FreeActions();
  void MakeActions();
  TObject* EntryObject(qsizetype AIndex) const;
  bool ShowsEntry(qsizetype AIndex, IActionHost* AControl) const;
  // Fills a control still waiting for the actions of the last filling.
  void FillControl(IActionHost* AControl);

  QList<QPointer<QAction>> FActions;
  bool FActionsMade{false};
  std::unique_ptr<TListObject> FEntryList;
  TEventIntegerObjectComponentToBoolean FOnIsVisibleEntry;
  TNotifyEvent FOnExecute;
  TConfigureActionEvent FOnConfigure;
  QList<IActionHost*> FWaiting;
};

// Numbers kept as entries in their storage text form.
class TNumericList : public TReportingStringList {
public:
  // 0 for an invalid position or an entry that is no number.
  double FloatValues(qsizetype AIndex) const;
  // An invalid position is ignored.
  void SetFloatValues(qsizetype AIndex, double AValue);
  // Rounded to the nearest integer, halves to the even neighbour.
  int IntegerValues(qsizetype AIndex) const;
  void SetIntegerValues(qsizetype AIndex, int AValue);
};

// A string list whose delimited text uses "|".
class TPartitionList : public TSafeStringList {
public:
  TPartitionList();
};
