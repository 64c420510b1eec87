// The source-unit model the developer tools fill: one Pascal unit with one class, its methods,
// uses lists and slot properties, written in a fixed layout.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TClassUnit;

enum class TClassMethodType { cmtNone, cmtCons, cmtDest, cmtProc, cmtFunc };
enum class TClassMethodVisibility { cmvNone, cmvPublic, cmvProtected, cmvPrivate };

// A text as a Pascal string literal: quoted, with every "'" doubled.
QString PascalString(const QString& AText);
// The first character in upper case; every blank, "-", "(" and ")" removed and the character
// after it put in upper case ("ex post (real)" gives "ExPostReal"). Nothing else changes.
QString MakeIdentifier(const QString& AText);

// Lines that belong to one unit and are written into it.
class TUnitComponent {
public:
  explicit TUnitComponent(TClassUnit* AClassUnit) : FClassUnit(AClassUnit) {}
  virtual ~TUnitComponent() = default;
  TClassUnit* ClassUnit() const { return FClassUnit; }
  QStringList& Lines() { return FLines; }
  const QStringList& Lines() const { return FLines; }

protected:
  TClassUnit* FClassUnit{nullptr};
  QStringList FLines;
};

// Its own lines are the body lines.
class TClassMethod : public TUnitComponent {
public:
  TClassMethod(TClassUnit* AClassUnit, TClassMethodType AMethodType, const QString& AName);

  TClassMethodType MethodType() const { return FMethodType; }
  QString Name() const { return FName; }
  QString Parameters() const { return FParameters; }
  void SetParameters(const QString& AValue) { FParameters = AValue; }
  QString ResultType() const { return FResultType; }
  void SetResultType(const QString& AValue) { FResultType = AValue; }
  TClassMethodVisibility Visibility() const { return FVisibility; }
  void SetVisibility(TClassMethodVisibility AValue) { FVisibility = AValue; }
  bool OverrideImplementation() const { return FOverrideImplementation; }
  void SetOverrideImplementation(bool AValue) { FOverrideImplementation = AValue; }
  bool OverrideInterface() const { return FOverrideInterface; }
  void SetOverrideInterface(bool AValue) { FOverrideInterface = AValue; }

  // "(" + parameters + ")", or empty without parameters.
  QString GetParameters() const;
  // The parameter names only: "(A : Integer; B : TSlot)" gives "(A,B)".
  QString GetImplementationParameters() const;
  QString GetMethodTypeName() const;
  // Append to the unit's lines.
  void WriteInterface();
  void WriteImplementation();

private:
  TClassMethodType FMethodType{TClassMethodType::cmtNone};
  QString FName;
  QString FParameters;
  QString FResultType;
  TClassMethodVisibility FVisibility{TClassMethodVisibility::cmvNone};
  bool FOverrideImplementation{false};
  bool FOverrideInterface{false};
};

// Methods sorted by name, letter case ignored; a name already there is not added again.
class TClassMethodContainer : public TUnitComponent {
public:
  using TUnitComponent::TUnitComponent;

  TClassMethod* AddConstructor(const QString& AParameters);
  TClassMethod* AddDestructor();
  TClassMethod* AddProcedure(const QString& AName, const QString& AParameters,
                             bool AOverrideImplementation, bool AOverrideInterface,
                             TClassMethodVisibility AVisibility);
  TClassMethod* AddFunction(const QString& AName, const QString& AParameters,
                            bool AOverrideImplementation, bool AOverrideInterface,
                            TClassMethodVisibility AVisibility, const QString& AResultType);
  // The method already named so, unchanged, when there is one.
  TClassMethod* AddMethod(TClassMethodType AMethodType, const QString& AName,
                          bool AOverrideImplementation, bool AOverrideInterface,
                          TClassMethodVisibility AVisibility, const QString& AResultType,
                          const QString& AParameters);
  TClassMethod* GetMethod(qsizetype AIndex) const;
  qsizetype Count() const { return qsizetype(FMethods.size()); }

private:
  std::vector<std::unique_ptr<TClassMethod>> FMethods;
};

// Unit names (an entry may hold several, separated by ", "), sorted, without duplicates.
class TUsesClause : public TUnitComponent {
public:
  using TUnitComponent::TUnitComponent;
  void Add(const QString& AEntry);
  const QStringList& Entries() const { return FEntries; }
  void WriteUses();

private:
  QStringList FEntries;
};

class TClassUnit {
public:
  TClassUnit(const QString& AProjectCode, const QString& AUnitClassName);
  ~TClassUnit();
  TClassUnit(const TClassUnit&) = delete;
  TClassUnit& operator=(const TClassUnit&) = delete;

  QStringList& Lines() { return FLines; }
  const QStringList& Lines() const { return FLines; }
  QString ProjectCode() const { return FProjectCode; }
  QString UnitClassName() const { return FUnitClassName; }
  QString AncestorClassName() const { return FAncestorClassName; }
  void SetAncestorClassName(const QString& AValue) { FAncestorClassName = AValue; }
  // The class name without its first letter ("NewAgent" for "TNewAgent").
  QString ClassNameBase() const { return FUnitClassName.mid(1); }

  TClassMethodContainer* SpecialMethods() const { return FSpecialMethods.get(); }
  TClassMethodContainer* Procedures() const { return FProcedures.get(); }
  TClassMethodContainer* Functions() const { return FFunctions.get(); }
  TUsesClause* InterfaceUses() const { return FInterfaceUses.get(); }
  TUsesClause* ImplementationUses() const { return FImplementationUses.get(); }
  // Property lines, kept sorted.
  void AddSlotProperty(const QString& ALine);
  const QStringList& SlotProperties() const { return FSlotProperties; }

  void AddLine() { FLines << QString(); }
  void AddInd1(const QString& AText) { FLines << QStringLiteral("  ") + AText; }
  void AddInd2(const QString& AText) { FLines << QStringLiteral("    ") + AText; }
  static QString BoolString(bool AValue) {
    return AValue ? QStringLiteral("true") : QStringLiteral("false");
  }
  // "sn" / "si" + class name base + "_" + the slot name as identifier.
  QString SlotName(const QString& ASlotName) const;
  QString SlotIndex(const QString& ASlotName) const;

  void WriteHeading();
  void WriteClassInterface();
  void WriteClassImplementation();
  // Reads the overriding and virtual methods of a class declared in a source file; false when
  // the file cannot be read.
  bool ScanClass(const QString& AClassName, const QString& ASourceFile);

private:
  QStringList FLines;
  QString FProjectCode;
  QString FUnitClassName;
  QString FAncestorClassName;
  std::unique_ptr<TClassMethodContainer> FSpecialMethods;
  std::unique_ptr<TClassMethodContainer> FProcedures;
  std::unique_ptr<TClassMethodContainer> FFunctions;
  std::unique_ptr<TUsesClause> FInterfaceUses;
  std::unique_ptr<TUsesClause> FImplementationUses;
  QStringList FSlotProperties;
};
