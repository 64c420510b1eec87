/*
 * Builds the text of a Pascal unit in memory. A TClassUnit is filled with methods, uses entries
 * and property lines, by direct calls or by ScanClass, and the Write methods then turn these into
 * source lines. Those methods only append to the unit's one list of lines, so the order of the
 * calls is the order of the finished text, and a second call writes its part again. Methods, uses
 * entries and properties are put in sorted place as they are added, ignoring letter case. Each
 * component keeps a plain pointer back to its unit and must not outlive it.
 */
#include "storage/builders/vqn_Classes_Units.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include "core/system/all_Encoding.h"
#include "core/system/all_Paths.h"

namespace {

// The one ordering behind the binary searches below. A list sorted in any other way would make
// them miss entries or insert at the wrong place.
bool LessIgnoringCase(const QString& A, const QString& B) {
  return A.compare(B, Qt::CaseInsensitive) < 0;
}

// Removes the first occurrence of AWord; true when there was one.
bool RemoveWord(QString& AText, const QString& AWord) {
  const qsizetype at = AText.indexOf(AWord, 0, Qt::CaseInsensitive);
  if (at < 0) return false;
  AText.remove(at, AWord.size());
  return true;
}

// Takes out blanks and tabs everywhere, not just at the ends, so "A, B " becomes "A,B".
QString WithoutBlanks(QString AText) {
  AText.remove(QLatin1Char(' '));
  AText.remove(QLatin1Char('\t'));
  return AText;
}

} // namespace

QString PascalString(const QString& AText) {
  QString text = AText;
  // Inside a Pascal literal a single quote is written as two, so "it's" comes out as 'it''s'.
  // Doubling has to come before the outer quotes are added, or those would be doubled too.
  text.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString MakeIdentifier(const QString& AText) {
  QString text = AText;
  if (!text.isEmpty()) text[0] = text.at(0).toUpper();
  // One full pass for each mark, blanks first. "ex post (real)" starts as "Ex post (real)",
  // becomes "ExPost(real)" after the blanks, "ExPostReal)" after "(" and "ExPostReal" after ")".
  for (const QChar mark :
       {QLatin1Char(' '), QLatin1Char('-'), QLatin1Char('('), QLatin1Char(')')}) {
    qsizetype at = text.indexOf(mark);
    while (at >= 0) {
      text.remove(at, 1);
      // A mark at the very end leaves no character after it to raise.
      if (at < text.size()) text[at] = text.at(at).toUpper();
      // The search resumes at the same position because the next character has moved there. This
      // is how two marks in a row are both removed.
      at = text.indexOf(mark, at);
    }
  }
  return text;
}

// ---- methods ----

TClassMethod::TClassMethod(TClassUnit* AClassUnit, TClassMethodType AMethodType,
                           const QString& AName)
    : TUnitComponent(AClassUnit), FMethodType(AMethodType), FName(AName) {}

QString TClassMethod::GetParameters() const {
  return FParameters.isEmpty() ? QString() : QLatin1Char('(') + FParameters + QLatin1Char(')');
}

QString TClassMethod::GetImplementationParameters() const {
  if (FParameters.isEmpty()) return {};
  QStringList names;
  // Groups are separated by ";" and the type follows the colon. A group may name several
  // parameters: "A, B : Integer; C : TSlot" gives "A,B" and "C", joined to "(A,B,C)".
  for (const QString& group : FParameters.split(QLatin1Char(';'))) {
    const qsizetype colon = group.indexOf(QLatin1Char(':'));
    names << WithoutBlanks(colon < 0 ? group : group.left(colon));
  }
  return QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString TClassMethod::GetMethodTypeName() const {
  switch (FMethodType) {
  case TClassMethodType::cmtCons:
    return QStringLiteral("constructor");
  case TClassMethodType::cmtDest:
    return QStringLiteral("destructor");
  case TClassMethodType::cmtProc:
    return QStringLiteral("procedure");
  case TClassMethodType::cmtFunc:
    return QStringLiteral("function");
  // cmtNone has no Pascal keyword and gives an empty text.
  default:
    return {};
  }
}

// Writes the declaration inside the class, for example "function Find(A : Integer) : Boolean;
// override;". The directive follows the closing semicolon, as Pascal wants it.
void TClassMethod::WriteInterface() {
  QString line = GetMethodTypeName() + QLatin1Char(' ') + FName + GetParameters();
  if (FMethodType == TClassMethodType::cmtFunc) line += QStringLiteral(" : ") + FResultType;
  line += QLatin1Char(';');
  if (FOverrideInterface) line += QStringLiteral(" override;");
  FClassUnit->AddInd2(line);
}

// Writes the method body in a fixed order: two empty lines, the heading qualified with the class
// name, the inherited call where one is due, the method's own lines, then "end;". The override
// directive is left out here because it belongs to the declaration alone.
void TClassMethod::WriteImplementation() {
  TClassUnit* unit = FClassUnit;
  unit->AddLine();
  unit->AddLine();
  QString heading = GetMethodTypeName() + QLatin1Char(' ') + unit->UnitClassName() +
                    QLatin1Char('.') + FName + GetParameters();
  if (FMethodType == TClassMethodType::cmtFunc) heading += QStringLiteral(" : ") + FResultType;
  unit->Lines() << heading + QLatin1Char(';');
  unit->Lines() << QStringLiteral("begin");
  if (FOverrideImplementation) {
    switch (FMethodType) {
    // A bare "inherited;" calls the ancestor's method of the same name with the same parameters,
    // so none are listed.
    case TClassMethodType::cmtCons:
      unit->AddInd1(QStringLiteral("inherited;"));
      break;
    case TClassMethodType::cmtProc:
      // A window is made, never inherited.
      if (FName != QLatin1String("CreateGUI")) unit->AddInd1(QStringLiteral("inherited;"));
      break;
    case TClassMethodType::cmtFunc:
      // A function has to keep the ancestor's result, so the call is spelled out with its
      // arguments: "Result := inherited Find(A,B);". The body lines that follow can then change
      // Result.
      unit->AddInd1(QStringLiteral("Result := inherited ") + FName + GetImplementationParameters() +
                    QLatin1Char(';'));
      break;
    default:
      break;
    }
  }
  for (const QString& line : std::as_const(FLines))
    unit->AddInd1(line);
  // A destructor calls its ancestor last, after the body lines, so that these still run on an
  // object whose inherited part is intact.
  if (FMethodType == TClassMethodType::cmtDest && FOverrideImplementation)
    unit->AddInd1(QStringLiteral("inherited;"));
  unit->Lines() << QStringLiteral("end;");
}

// ---- method container ----

TClassMethod* TClassMethodContainer::AddConstructor(const QString& AParameters) {
  // The implementation calls the inherited constructor, but the declaration carries no
  // "override;". The name is fixed, so a second call returns the first constructor and ignores the
  // new parameters.
  return AddMethod(TClassMethodType::cmtCons, QStringLiteral("Create"), true, false,
                   TClassMethodVisibility::cmvPublic, QString(), AParameters);
}

// Both flags are set: "override;" in the declaration and the inherited call at the end of the
// body.
TClassMethod* TClassMethodContainer::AddDestructor() {
  return AddMethod(TClassMethodType::cmtDest, QStringLiteral("Destroy"), true, true,
                   TClassMethodVisibility::cmvPublic, QString(), QString());
}

TClassMethod* TClassMethodContainer::AddProcedure(const QString& AName, const QString& AParameters,
                                                  bool AOverrideImplementation,
                                                  bool AOverrideInterface,
                                                  TClassMethodVisibility AVisibility) {
  return AddMethod(TClassMethodType::cmtProc, AName, AOverrideImplementation, AOverrideInterface,
                   AVisibility, QString(), AParameters);
}

TClassMethod* TClassMethodContainer::AddFunction(const QString& AName, const QString& AParameters,
                                                 bool AOverrideImplementation,
                                                 bool AOverrideInterface,
                                                 TClassMethodVisibility AVisibility,
                                                 const QString& AResultType) {
  return AddMethod(TClassMethodType::cmtFunc, AName, AOverrideImplementation, AOverrideInterface,
                   AVisibility, AResultType, AParameters);
}

TClassMethod* TClassMethodContainer::AddMethod(TClassMethodType AMethodType, const QString& AName,
                                               bool AOverrideImplementation,
                                               bool AOverrideInterface,
                                               TClassMethodVisibility AVisibility,
                                               const QString& AResultType,
                                               const QString& AParameters) {
  // Finds the first method whose name is not less than AName. That is either the method itself or
  // the place where a new one keeps the list sorted.
  const auto at =
      std::lower_bound(FMethods.begin(), FMethods.end(), AName,
                       [](const std::unique_ptr<TClassMethod>& AMethod, const QString& AKey) {
                         return LessIgnoringCase(AMethod->Name(), AKey);
                       });
  // Pascal names ignore letter case, so "create" and "Create" are one method. The method found
  // keeps its kind, flags and parameters, and the other arguments are dropped; of several
  // overloads only the first added stays.
  if (at != FMethods.end() && (*at)->Name().compare(AName, Qt::CaseInsensitive) == 0)
    return at->get();
  auto method = std::make_unique<TClassMethod>(FClassUnit, AMethodType, AName);
  method->SetOverrideImplementation(AOverrideImplementation);
  method->SetOverrideInterface(AOverrideInterface);
  method->SetVisibility(AVisibility);
  method->SetResultType(AResultType);
  method->SetParameters(AParameters);
  // The list holds owning pointers, so an insertion moves these and not the methods. Pointers
  // returned earlier stay valid, while indexes behind the new entry shift by one.
  return FMethods.insert(at, std::move(method))->get();
}

// An index outside the list gives null.
TClassMethod* TClassMethodContainer::GetMethod(qsizetype AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FMethods.at(size_t(AIndex)).get() : nullptr;
}

// ---- uses ----

void TUsesClause::Add(const QString& AEntry) {
  const auto at = std::lower_bound(FEntries.begin(), FEntries.end(), AEntry, LessIgnoringCase);
  // An entry is compared as a whole text. "UnitA, UnitB" and "UnitA" therefore count as different,
  // and both stay.
  if (at != FEntries.end() && at->compare(AEntry, Qt::CaseInsensitive) == 0) return;
  FEntries.insert(at, AEntry);
}

void TUsesClause::WriteUses() {
  // The keyword without a unit name would not be valid Pascal, so an empty list writes nothing at
  // all.
  if (FEntries.isEmpty()) return;
  FClassUnit->Lines() << QStringLiteral("uses");
  // One entry to a line, with a comma after each but the last, which gets the semicolon that
  // closes the clause.
  for (qsizetype i = 0; i < FEntries.size(); ++i)
    FClassUnit->AddInd1(FEntries.at(i) +
                        (i + 1 < FEntries.size() ? QLatin1Char(',') : QLatin1Char(';')));
}

// ---- unit ----

TClassUnit::TClassUnit(const QString& AProjectCode, const QString& AUnitClassName)
    : FProjectCode(AProjectCode), FUnitClassName(AUnitClassName),
      FSpecialMethods(std::make_unique<TClassMethodContainer>(this)),
      FProcedures(std::make_unique<TClassMethodContainer>(this)),
      FFunctions(std::make_unique<TClassMethodContainer>(this)),
      FInterfaceUses(std::make_unique<TUsesClause>(this)),
      FImplementationUses(std::make_unique<TUsesClause>(this)) {}

TClassUnit::~TClassUnit() = default;

void TClassUnit::AddSlotProperty(const QString& ALine) {
  // Unlike methods and uses entries, equal lines are not filtered out: adding the same line twice
  // writes the property twice.
  const auto at =
      std::lower_bound(FSlotProperties.begin(), FSlotProperties.end(), ALine, LessIgnoringCase);
  FSlotProperties.insert(at, ALine);
}

QString TClassUnit::SlotName(const QString& ASlotName) const {
  // For the class "TNewAgent" and the slot "ex post (real)" this gives "snNewAgent_ExPostReal".
  return QStringLiteral("sn") + ClassNameBase() + QLatin1Char('_') + MakeIdentifier(ASlotName);
}

QString TClassUnit::SlotIndex(const QString& ASlotName) const {
  return QStringLiteral("si") + ClassNameBase() + QLatin1Char('_') + MakeIdentifier(ASlotName);
}

void TClassUnit::WriteHeading() {
  // The unit name takes the class name without its first letter: project code "abc" and class
  // "TNewAgent" give "unit abc_NewAgent;".
  FLines << QStringLiteral("unit ") + FProjectCode + QLatin1Char('_') + ClassNameBase() +
                QLatin1Char(';');
}

void TClassUnit::WriteClassInterface() {
  // Picks out the methods of one visibility. The containers are sorted by name only, so each
  // section goes through the whole list again and keeps name order within itself.
  const auto writeVisible = [](TClassMethodContainer* AMethods,
                               TClassMethodVisibility AVisibility) {
    for (qsizetype i = 0; i < AMethods->Count(); ++i)
      if (TClassMethod* method = AMethods->GetMethod(i); method->Visibility() == AVisibility)
        method->WriteInterface();
  };
  AddInd1(FUnitClassName + QStringLiteral(" = class(") + FAncestorClassName + QLatin1Char(')'));
  AddInd1(QStringLiteral("private"));
  writeVisible(FProcedures.get(), TClassMethodVisibility::cmvPrivate);
  writeVisible(FFunctions.get(), TClassMethodVisibility::cmvPrivate);
  AddInd1(QStringLiteral("protected"));
  writeVisible(FProcedures.get(), TClassMethodVisibility::cmvProtected);
  writeVisible(FFunctions.get(), TClassMethodVisibility::cmvProtected);
  for (const QString& line : std::as_const(FSlotProperties))
    AddInd2(line);
  AddInd1(QStringLiteral("public"));
  // Constructors and destructors are written here without a look at their visibility, ahead of the
  // other public methods.
  for (qsizetype i = 0; i < FSpecialMethods->Count(); ++i)
    FSpecialMethods->GetMethod(i)->WriteInterface();
  writeVisible(FProcedures.get(), TClassMethodVisibility::cmvPublic);
  writeVisible(FFunctions.get(), TClassMethodVisibility::cmvPublic);
  AddInd1(QStringLiteral("end; //") + FUnitClassName);
}

void TClassUnit::WriteClassImplementation() {
  for (TClassMethodContainer* methods :
       {FSpecialMethods.get(), FProcedures.get(), FFunctions.get()})
    for (qsizetype i = 0; i < methods->Count(); ++i)
      methods->GetMethod(i)->WriteImplementation();
}

// Collects the methods a new class could override. A readable file without the class still returns
// true and adds nothing, so the result tells only whether the file was opened.
bool TClassUnit::ScanClass(const QString& AClassName, const QString& ASourceFile) {
  QFile file(NormalizeSeparators(ASourceFile));
  if (!file.open(QIODevice::ReadOnly)) return false;
  // "\r\n" stands first in the pattern so that a Windows line end counts as one break and not two.
  const QStringList lines = DecodeUtf8OrWindows1252(file.readAll())
                                .split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  // The spacing must match exactly, one blank on each side of "=". Letter case does not matter.
  const QString start = AClassName + QStringLiteral(" = class");
  bool collecting = false;
  TClassMethodVisibility visibility = TClassMethodVisibility::cmvNone;
  for (const QString& source : lines) {
    if (!collecting) {
      // A forward declaration ends in ";" and does not open the class.
      collecting =
          source.contains(start, Qt::CaseInsensitive) && !source.contains(QLatin1Char(';'));
      continue;
    }
    if (source.contains(QStringLiteral("end;"), Qt::CaseInsensitive)) break;
    if (source.contains(QStringLiteral("public"), Qt::CaseInsensitive))
      visibility = TClassMethodVisibility::cmvPublic;
    else if (source.contains(QStringLiteral("protected"), Qt::CaseInsensitive))
      visibility = TClassMethodVisibility::cmvProtected;
    // Each declaration is read from a single line. Constructors and destructors contain neither
    // keyword and are passed over.
    const bool isProcedure = source.contains(QStringLiteral("procedure"), Qt::CaseInsensitive);
    const bool isFunction =
        !isProcedure && source.contains(QStringLiteral("function"), Qt::CaseInsensitive);
    if (!isProcedure && !isFunction) continue;
    if (!source.contains(QStringLiteral("virtual"), Qt::CaseInsensitive) &&
        !source.contains(QStringLiteral("override"), Qt::CaseInsensitive))
      continue;
    // Traced for "function Find(A : Integer) : Boolean; virtual;": the directive and the keyword
    // go first, then "A : Integer" is cut out as parameters, "Boolean" is taken as the result
    // type, and "Find" remains as the name.
    QString text = source;
    for (const char* word : {"virtual;", "override;", "overload;"})
      while (RemoveWord(text, QString::fromLatin1(word))) {
      }
    RemoveWord(text, isProcedure ? QStringLiteral("procedure") : QStringLiteral("function"));
    QString parameters;
    // The parameters must leave the text before the result type is looked for, because they
    // contain colons of their own.
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    if (open >= 0 && close > open) {
      parameters = text.mid(open + 1, close - open - 1).trimmed();
      text.remove(open, close - open + 1);
    }
    QString resultType;
    if (isFunction) {
      const qsizetype colon = text.indexOf(QLatin1Char(':'));
      if (colon >= 0) {
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), colon);
        // Without a closing semicolon the length -1 takes the rest of the line.
        resultType = text.mid(colon + 1, semicolon < 0 ? -1 : semicolon - colon - 1).trimmed();
        text.truncate(colon);
      }
    }
    // For a procedure this cuts off whatever follows the name, such as a further directive. A
    // function with a result type has already been cut at its colon.
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
    if (semicolon >= 0) text.truncate(semicolon);
    const QString name = WithoutBlanks(text);
    if (name.isEmpty()) continue;
    // Both override flags are set even where the scanned method was only virtual, because the
    // class being written is meant to override it.
    if (isProcedure)
      FProcedures->AddProcedure(name, parameters, true, true, visibility);
    else
      FFunctions->AddFunction(name, parameters, true, true, visibility, resultType);
  }
  return true;
}
