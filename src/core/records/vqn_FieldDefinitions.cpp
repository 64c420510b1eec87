/*
 * Maps field type codes to list positions and MySQL column types, keeps an ordered list of field
 * definitions beside a record of default values, and builds SQL from both. The list and its
 * defaults record share indexes, so additions, deletions and renames must reach both. The builder
 * collects a select's parts as state and offers two outputs: plain text with quoted values, and
 * statements with question marks and a separate value list. The second kind accepts only columns
 * found in the field definitions and returns an empty statement when it cannot express the
 * request.
 */
#include "core/records/vqn_FieldDefinitions.h"

#include "core/records/vqn_Records.h"
#include "core/records/vqn_VirtualRecordTable.h"
#include "core/system/vqn_Services.h"

namespace {

// One row per type code: the row's place in the array is the code itself, so rows must stay in the
// order of the TFieldType values.
struct TFieldTypeInfo {
  int Index;
  const char* SQL; // "%1" stands for the field size
};

// Position in the "FieldType" value list and MySQL column type, by type code.
constexpr TFieldTypeInfo FieldTypeInfos[] = {
    {0, ""},                        // ftUnknown
    {1, "varchar(%1)"},             // ftString
    {2, "smallint"},                // ftSmallint
    {3, "int(11)"},                 // ftInteger
    {4, "smallint unsigned"},       // ftWord
    {5, "bool"},                    // ftBoolean
    {6, "float"},                   // ftFloat
    {7, "float"},                   // ftCurrency
    {8, "float"},                   // ftBCD
    {9, "date"},                    // ftDate
    {10, "time"},                   // ftTime
    {11, "datetime"},               // ftDateTime
    {12, "binary(%1)"},             // ftBytes
    {13, "varbinary(%1)"},          // ftVarBytes
    {14, "int(11) auto_increment"}, // ftAutoInc
    {15, "blob"},                   // ftBlob
    {16, "text"},                   // ftMemo
    {17, "blob"},                   // ftGraphic
    {18, "text"},                   // ftFmtMemo
    {0, ""},                        // ftParadoxOle
    {0, ""},                        // ftDBaseOle
    {19, "blob"},                   // ftTypedBinary
    {0, ""},                        // ftCursor
    {20, "char(%1)"},               // ftFixedChar
    {21, "text"},                   // ftWideString
    {22, "bigint"},                 // ftLargeint
    {23, ""},                       // ftADT
    {24, ""},                       // ftArray
    {25, ""},                       // ftReference
    {26, ""},                       // ftDataSet
    {27, "blob"},                   // ftOraBlob
    {28, ""},                       // ftOraClob
    {29, "blob"},                   // ftVariant
    {30, ""},                       // ftInterface
    {31, ""},                       // ftIDispatch
    {32, ""},                       // ftGuid
    {33, "timestamp"},              // ftTimeStamp
    {34, ""},                       // ftFMTBcd
    {35, "char(%1)"},               // ftFixedWideChar
    {36, "longtext"},               // ftWideMemo
    {37, "timestamp"},              // ftOraTimeStamp
    {38, ""},                       // ftOraInterval
};
// Taken from the array's size, so the range checks below follow the table when rows are added.
constexpr int FieldTypeCount = int(sizeof(FieldTypeInfos) / sizeof(FieldTypeInfos[0]));

// The foreign-key table named by a field: the text before "1ID", "2ID" or "ID".
const char* const ForeignKeyPatterns[] = {"1ID", "2ID", "ID"};

} // namespace

// ---- TFieldDefinition ----

TFieldDefinition::TFieldDefinition(TFieldDefinitionList* AOwner) : FOwner(AOwner) {}

// Renames the definition and, once it belongs to a list, writes the new name to the defaults
// record at the same index, so both keep naming the same field.
void TFieldDefinition::SetFieldName(const QString& AValue) {
  FFieldName = AValue;
  if (!FOwner || !FOwner->Defaults()) return;
  const qsizetype index = FOwner->IndexOf(this);
  // A definition that is still being built is not in the list yet; it has no defaults entry to
  // rename, and the code that inserts it adds that entry itself.
  if (index >= 0) FOwner->Defaults()->SetSafeString(index, AValue);
}

// Codes beyond the table give 0, the same index as ftUnknown.
int TFieldDefinition::FieldTypeToIndex(TFieldType AType) {
  return int(AType) < FieldTypeCount ? FieldTypeInfos[AType].Index : 0;
}

// The reverse of FieldTypeToIndex, by a search of the table. Codes and indexes drift apart after
// ftFmtMemo because some codes have no index of their own: index 19 is found at code 21,
// ftTypedBinary.
TFieldType TFieldDefinition::IndexToFieldType(int AIndex) {
  // Index 0 is shared by ftUnknown, ftParadoxOle, ftDBaseOle and ftCursor, so it cannot be turned
  // back into one code and is answered with ftUnknown. The upper bound is the highest index in the
  // table and has to grow with it.
  if (AIndex < 1 || AIndex > 38) return ftUnknown;
  for (int code = 0; code < FieldTypeCount; ++code)
    if (FieldTypeInfos[code].Index == AIndex) return TFieldType(code);
  return ftUnknown;
}

// Puts the size into types that take one: ftString with size 50 gives varchar(50), while ftInteger
// gives int(11) whatever the size. Types without a column type give an empty string, as do codes
// beyond the table.
QString TFieldDefinition::FieldTypeToSQL(TFieldType AType, qint32 ASize) {
  if (int(AType) >= FieldTypeCount) return {};
  const QString sql = QLatin1String(FieldTypeInfos[AType].SQL);
  // The size is filled in only where a placeholder exists, because QString::arg warns when there
  // is none to replace.
  return sql.contains(QLatin1String("%1")) ? sql.arg(ASize) : sql;
}

int TFieldDefinition::FieldTypeIndex() const {
  return FieldTypeToIndex(FFieldType);
}

void TFieldDefinition::SetFieldTypeIndex(int AValue) {
  FFieldType = IndexToFieldType(AValue);
}

QString TFieldDefinition::FieldTypeSQL() const {
  return FieldTypeToSQL(FFieldType, FFieldSize);
}

// Unlike the record's rule, only the first pattern found is tried.
TRecordList* TFieldDefinition::LookupRecords() const {
  // The longer patterns must come first: Customer1ID matches 1ID at position 8 and gives the table
  // Customer, whereas trying ID first would give Customer1.
  for (const char* pattern : ForeignKeyPatterns) {
    const qsizetype at = FFieldName.indexOf(QLatin1String(pattern));
    if (at < 0) continue;
    const IStoreDirectory* stores = Services().Stores;
    // A field named just ID matches at position 0 and so names no table; the result is then null,
    // as it is when no store directory is set.
    const IRecordStore* store =
        stores && at > 0 ? stores->GetSystemProxyByTable(FFieldName.left(at)) : nullptr;
    return store ? store->Records() : nullptr;
  }
  return nullptr;
}

// Compares the SQL type instead of the type code, so definitions that lead to the same column are
// equal: ftFloat equals ftCurrency. Sizes count only for types whose SQL contains one.
bool TFieldDefinition::Equals(const TFieldDefinition* AFieldDefinition) const {
  return AFieldDefinition && AFieldDefinition->FieldName() == FFieldName &&
         AFieldDefinition->FieldTypeSQL() == FieldTypeSQL();
}

// Stricter than the comparison of two definitions: the type code and the size must match exactly,
// even where the SQL type would be the same.
bool TFieldDefinition::Equals(const TMemoryFieldDef* AFieldDef) const {
  return AFieldDef && AFieldDef->Name == FFieldName && AFieldDef->DataType == FFieldType &&
         AFieldDef->Size == FFieldSize;
}

// ---- TFieldDefinitionList ----

TFieldDefinitionList::TFieldDefinitionList(TObject* AOwner)
    : TSafeObjectList(true), FProxy(dynamic_cast<IRecordStore*>(AOwner)) {
  // The defaults record lives as long as the list and holds one field per definition. FProxy stays
  // null when the owner is not a record store, and Modified then reports false.
  FDefaults = std::make_unique<TRecord>(this);
}

TFieldDefinitionList::~TFieldDefinitionList() = default;

// An unknown name reaches FieldDefinitions as index -1.
TFieldDefinition* TFieldDefinitionList::ByName(const QString& AFieldName) const {
  return FieldDefinitions(IndexOfFieldName(AFieldName));
}

// Names are joined unquoted and in list order, with empty slots skipped. The result has the comma
// form that the builder keeps in FWhat and that SelectStatement splits again.
QString TFieldDefinitionList::SQLFieldList() const {
  QStringList names;
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TFieldDefinition* definition = FieldDefinitions(i)) names << definition->FieldName();
  return names.join(QLatin1Char(','));
}

// Without a store or its table there is nothing to compare with, so the answer is false even if
// the defaults were changed. Otherwise either changed defaults or a difference from the table's
// own field definitions counts.
bool TFieldDefinitionList::Modified() const {
  const TVirtualRecordTable* table = FProxy ? FProxy->VTable() : nullptr;
  if (!table) return false;
  if (FDefaults->Modified()) return true;
  return !Equals(&table->FieldDefs());
}

// Copies name, type and size from a table's field definition; with null it adds a definition
// without a name, to be filled in by the caller.
TFieldDefinition* TFieldDefinitionList::AddFieldDefinition(const TMemoryFieldDef* AFieldDef,
                                                           qsizetype AIndex) {
  auto* definition = new TFieldDefinition(this);
  if (AFieldDef) {
    definition->SetFieldName(AFieldDef->Name);
    definition->SetFieldType(AFieldDef->DataType);
    definition->SetFieldSize(AFieldDef->Size);
  }
  // SafeInsert returns the position actually used, and the defaults field must go to that same
  // position, not to AIndex, or the two lists would no longer line up.
  const qsizetype index = SafeInsert(AIndex, definition);
  FDefaults->BeginUpdate();
  FDefaults->AddField(definition->FieldName(), index);
  FDefaults->EndUpdate();
  return definition;
}

TFieldDefinition* TFieldDefinitionList::AddFieldDefinition(const QString& AFieldName,
                                                           TFieldType AFieldType, qint32 AFieldSize,
                                                           qsizetype AIndex) {
  auto* definition = new TFieldDefinition(this);
  definition->SetFieldName(AFieldName);
  definition->SetFieldType(AFieldType);
  definition->SetFieldSize(AFieldSize);
  // The name was set before the insertion, so SetFieldName did not touch the defaults; AddField
  // now creates the matching entry under the returned index.
  const qsizetype index = SafeInsert(AIndex, definition);
  FDefaults->AddField(AFieldName, index);
  return definition;
}

// Removes the definition and its default value under one index. The index is checked first, so an
// invalid one changes neither side.
bool TFieldDefinitionList::DeleteFieldDefinition(qsizetype AIndex) {
  if (IsInvalidIndex(AIndex)) return false;
  Delete(AIndex);
  FDefaults->DeleteField(AIndex);
  return true;
}

// Empties the defaults together with the definitions; leaving either filled would break the shared
// indexes.
void TFieldDefinitionList::Clear() {
  TSafeObjectList::Clear();
  if (FDefaults) FDefaults->Clear();
}

// The comparison is exact and case-sensitive, and the first of several equal names wins. The
// validity checks below and the builder's bound statements rest on it: a field defined as ID is
// not found as id.
qsizetype TFieldDefinitionList::IndexOfFieldName(const QString& AFieldName) const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TFieldDefinition* definition = FieldDefinitions(i);
        definition && definition->FieldName() == AFieldName)
      return i;
  return -1;
}

bool TFieldDefinitionList::IsField(const QString& AFieldName, qsizetype AIndex) const {
  const TFieldDefinition* definition = FieldDefinitions(AIndex);
  return definition && definition->FieldName() == AFieldName;
}

bool TFieldDefinitionList::IsValidField(const QString& AFieldName) const {
  return IndexOfFieldName(AFieldName) >= 0;
}

// A null list is invalid, but an empty one is valid, since it names no unknown field.
bool TFieldDefinitionList::IsValidFieldList(const TSafeStringList* AFieldNames) const {
  if (!AFieldNames) return false;
  for (qsizetype i = 0; i < AFieldNames->Count(); ++i)
    if (!IsValidField(AFieldNames->Strings(i))) return false;
  return true;
}

// Checks only the name part of each name=value entry; the values are not looked at. Null and empty
// lists are treated as in IsValidFieldList.
bool TFieldDefinitionList::IsValidNamedValueList(const TSafeStringList* ANamedValues) const {
  if (!ANamedValues) return false;
  for (qsizetype i = 0; i < ANamedValues->Count(); ++i)
    if (!IsValidField(ANamedValues->Names(i))) return false;
  return true;
}

// Order matters: the same fields at other positions make the lists unequal. Each pair is compared
// by name and SQL type.
bool TFieldDefinitionList::Equals(const TFieldDefinitionList* AFieldDefinitions) const {
  if (!AFieldDefinitions || AFieldDefinitions->Count() != Count()) return false;
  for (qsizetype i = 0; i < Count(); ++i) {
    const TFieldDefinition* definition = FieldDefinitions(i);
    if (!definition || !definition->Equals(AFieldDefinitions->FieldDefinitions(i))) return false;
  }
  return true;
}

// Also compares position by position, but through the stricter rule with type code and size, so a
// change from ftFloat to ftCurrency shows up here and therefore in Modified.
bool TFieldDefinitionList::Equals(const TMemoryFieldDefs* AFieldDefs) const {
  if (!AFieldDefs || AFieldDefs->Count() != Count()) return false;
  for (qsizetype i = 0; i < Count(); ++i) {
    const TFieldDefinition* definition = FieldDefinitions(i);
    if (!definition || !definition->Equals(AFieldDefs->Items(i))) return false;
  }
  return true;
}

// ---- TSQLBuilder ----

TSQLBuilder::TSQLBuilder(const QString& ATable, TFieldDefinitionList* AFieldDefinitions)
    : FTable(ATable), FLines(std::make_unique<TSafeStringList>()),
      FFieldDefinitions(AFieldDefinitions) {}

TSQLBuilder::~TSQLBuilder() = default;

// The condition is kept twice, as text in FWhere for Select and as pieces with values in
// FBoundWhere for SelectStatement. Free text has no bound counterpart, so setting it drops the
// pieces and marks the condition as free; an empty value removes the condition and the mark.
void TSQLBuilder::SetWhere(const QString& AValue) {
  FWhere = AValue;
  FBoundWhere.clear();
  FFreeWhere = !AValue.isEmpty();
}

// Appends to the comma-separated column list; an empty argument leaves it unchanged.
void TSQLBuilder::AddWhat(const QString& AWhat) {
  if (AWhat.isEmpty()) return;
  FWhat = FWhat.isEmpty() ? AWhat : FWhat + QLatin1Char(',') + AWhat;
}

// Conditions are joined by AND without added parentheses, so a condition containing OR has to
// bring its own, as AddWhereAnyLike does. Text added here makes SelectStatement return an empty
// statement until the condition is cleared or replaced.
void TSQLBuilder::AddWhere(const QString& AWhereCondition) {
  if (AWhereCondition.isEmpty()) return;
  FWhere = FWhere.isEmpty() ? AWhereCondition : FWhere + QStringLiteral(" AND ") + AWhereCondition;
  FFreeWhere = true;
}

// Adds one equality in both forms: Name with O'Hara becomes Name='O''Hara' in the text, and in the
// bound list the quoted column with =? and the value O'Hara.
void TSQLBuilder::AddWhereValue(const QString& AFieldName, const QString& AValue) {
  if (AFieldName.isEmpty()) return;
  // AddWhere marks the whole condition as free text. The earlier mark is saved and put back,
  // because this condition does have a bound form, yet free text added before it must still count.
  const bool freeWhere = FFreeWhere;
  AddWhere(ValuePair(AFieldName, AValue));
  FFreeWhere = freeWhere;
  const QString identifier = DefinedIdentifier(AFieldName);
  if (identifier.isEmpty())
    FFreeWhere = true; // an unknown name cannot be bound; the bound select refuses
  else
    FBoundWhere.append({identifier + QStringLiteral("=?"), {Bind(AFieldName, AValue)}});
}

// The pattern is used as given, so the caller supplies the % and _ wildcards. In the bound form it
// is passed directly as text without going through Bind, so a value binder does not convert it to
// the field's type.
void TSQLBuilder::AddWhereLike(const QString& AFieldName, const QString& APattern, bool ANot) {
  if (AFieldName.isEmpty()) return;
  const QString like = ANot ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE ");
  const bool freeWhere = FFreeWhere;
  AddWhere(AFieldName + like + FieldValueToQuotedText(APattern));
  FFreeWhere = freeWhere;
  const QString identifier = DefinedIdentifier(AFieldName);
  if (identifier.isEmpty())
    FFreeWhere = true;
  else
    FBoundWhere.append({identifier + like + QLatin1Char('?'), {APattern}});
}

// Builds one parenthesized group of alternatives: the pairs Name, %a% and City, %a% give ((Name
// LIKE '%a%') OR (City LIKE '%a%')). The outer parentheses keep the OR together when further
// conditions are joined by AND.
void TSQLBuilder::AddWhereAnyLike(const QList<QPair<QString, QString>>& AFieldPatterns) {
  if (AFieldPatterns.isEmpty()) return;
  QStringList texts;
  QStringList conditions;
  TBoundCondition bound;
  bool bindable = true;
  for (const auto& [field, pattern] : AFieldPatterns) {
    texts << QLatin1Char('(') + field + QStringLiteral(" LIKE ") + FieldValueToQuotedText(pattern) +
                 QLatin1Char(')');
    const QString identifier = DefinedIdentifier(field);
    // One undefined field makes the whole group unbindable, since leaving out a single alternative
    // would silently drop rows from the result.
    bindable = bindable && !identifier.isEmpty();
    conditions << QLatin1Char('(') + identifier + QStringLiteral(" LIKE ?)");
    bound.Values << pattern;
  }
  const bool freeWhere = FFreeWhere;
  AddWhere(QLatin1Char('(') + texts.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
  // The free mark is set either by an earlier free condition or by an undefined field in this
  // group, and is never reset here.
  FFreeWhere = freeWhere || !bindable;
  bound.Sql = QLatin1Char('(') + conditions.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  if (bindable) FBoundWhere.append(bound);
}

// Resets the parts of a select but keeps the table, the field definitions and the value binder, so
// the builder can be used again for the same table.
void TSQLBuilder::Clear() {
  FWhat.clear();
  FOrderBY.clear();
  FLimit = 0;
  ClearWhere();
}

// The text, the bound pieces and the free mark describe one condition and must be reset together,
// or Select and SelectStatement would disagree.
void TSQLBuilder::ClearWhere() {
  FWhere.clear();
  FBoundWhere.clear();
  FFreeWhere = false;
}

// The text form puts the column list, table, condition and order in as they stand, without
// checking them against the field definitions. A limit of 0 or less means no limit.
QString TSQLBuilder::Select() const {
  QString result = QStringLiteral("SELECT ") + FWhat + QStringLiteral(" FROM ") + FTable;
  if (!FWhere.isEmpty()) result += QStringLiteral(" WHERE ") + FWhere;
  if (!FOrderBY.isEmpty()) result += QStringLiteral(" ORDER BY ") + FOrderBY;
  if (FLimit > 0) result += QStringLiteral(" LIMIT ") + QString::number(FLimit);
  return result;
}

// Without AClear the condition, order and limit set earlier still apply. The column list is
// replaced in either case and stays * for later calls of Select.
QString TSQLBuilder::SelectAll(bool AClear) {
  if (AClear) Clear();
  FWhat = QStringLiteral("*");
  return Select();
}

// Lists every field of the record with its value as quoted text; a missing field object gives an
// empty string, not NULL.
QString TSQLBuilder::Insert(const TRecord* ARecord, bool AAutoID, bool AIgnore) const {
  if (!ARecord) return {};
  QStringList names;
  QStringList values;
  // The automatic ID is left out by position, so with AAutoID the first field of the record has to
  // be the ID.
  for (qsizetype i = AAutoID ? 1 : 0; i < ARecord->Count(); ++i) {
    names << ARecord->FieldNames(i);
    const TRecordField* field = ARecord->Fields(i);
    values << FieldValueToQuotedText(field ? field->StrValue() : QString());
  }
  return QStringLiteral("INSERT ") + (AIgnore ? QStringLiteral("IGNORE ") : QString()) +
         QStringLiteral("INTO ") + FTable + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
         QStringLiteral(") ") + QStringLiteral(" VALUES(") + values.join(QLatin1Char(',')) +
         QLatin1Char(')');
}

// Inserts a row with NULL in each listed column; only the record's field names are used. AAutoID
// again skips the first field.
QString TSQLBuilder::InsertNull(const TRecord* ARecord, bool AAutoID) const {
  if (!ARecord) return {};
  QStringList names;
  QStringList values;
  for (qsizetype i = AAutoID ? 1 : 0; i < ARecord->Count(); ++i) {
    names << ARecord->FieldNames(i);
    values << QStringLiteral("NULL");
  }
  return QStringLiteral("INSERT INTO ") + FTable + QStringLiteral(" (") +
         names.join(QLatin1Char(',')) + QStringLiteral(") ") + QStringLiteral(" VALUES(") +
         values.join(QLatin1Char(',')) + QLatin1Char(')');
}

namespace {

// The record's own field names, as the record form of Update takes them.
void FieldDefinitionsFieldNamesOf(const TRecord* ARecord, TSafeStringList& ANames) {
  for (qsizetype i = 0; i < ARecord->Count(); ++i)
    ANames.Add(ARecord->FieldNames(i));
}

} // namespace

// The empty ID passed on makes the full form take the ID from the record itself.
QString TSQLBuilder::Update(const TRecord* ARecord, bool AAutoID, bool ACheckModified) const {
  if (!ARecord) return {};
  TSafeStringList names;
  FieldDefinitionsFieldNamesOf(ARecord, names);
  return Update(QString(), AAutoID, &names, ARecord, ACheckModified);
}

// Writes the named fields from the source record to the row with AID, or with the record's own ID
// if AID is empty.
QString TSQLBuilder::Update(const QString& AID, bool AAutoID, const TSafeStringList* AFieldNames,
                            const TRecord* ASrcRecord, bool ACheckModified) const {
  if (!AFieldNames || !ASrcRecord) return {};
  QStringList pairs;
  for (qsizetype i = 0; i < AFieldNames->Count(); ++i) {
    const QString name = AFieldNames->Strings(i);
    // Here the ID is skipped by name, so unlike in Insert its position does not matter.
    if (AAutoID && name == QLatin1String("ID")) continue;
    pairs << ValuePair(name, ASrcRecord->StrValuesByName(name));
  }
  const QString id = AID.isEmpty() ? ASrcRecord->ID() : AID;
  QString where = QStringLiteral("WHERE (") + ValuePair(QStringLiteral("ID"), id);
  // Restricts the update to a row whose stored Modified value is lower than the record's, so a
  // newer row is not overwritten. If the record has no modified field, the text form simply omits
  // this check.
  if (ACheckModified && ASrcRecord->ModifiedField()) {
    QString modified = ASrcRecord->ModifiedField()->StrValue();
    modified.replace(QLatin1String("'"), QLatin1String("''"));
    where += QStringLiteral(" AND Modified < '") + modified + QLatin1Char('\'');
  }
  where += QLatin1Char(')');
  return QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET ") +
         pairs.join(QLatin1Char(',')) + QLatin1Char(' ') + where;
}

// An empty field value is allowed and stores an empty string; NullifyField is the way to store
// NULL. An empty ID or field name gives no SQL.
QString TSQLBuilder::Update(const QString& AID, const QString& AFieldName,
                            const QString& AFieldValue) const {
  if (AID.isEmpty() || AFieldName.isEmpty()) return {};
  return QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET ") +
         ValuePair(AFieldName, AFieldValue) + QLatin1Char(' ') + QStringLiteral("WHERE (") +
         ValuePair(QStringLiteral("ID"), AID) + QLatin1Char(')');
}

QString TSQLBuilder::NullifyField(const QString& AID, const QString& AFieldName) const {
  if (AID.isEmpty() || AFieldName.isEmpty()) return {};
  return QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET ") + AFieldName +
         QStringLiteral("=NULL ") + QStringLiteral("WHERE (") +
         ValuePair(QStringLiteral("ID"), AID) + QLatin1Char(')');
}

// The ID is quoted: compared as a number, "7" would also match "7-1".
QString TSQLBuilder::Delete(const QString& AID) const {
  return QStringLiteral("DELETE FROM ") + FTable + QStringLiteral(" WHERE ") +
         ValuePair(QStringLiteral("ID"), AID);
}

// The update comes first and changes an existing row; the INSERT IGNORE then adds the row if its
// key is absent and is skipped on a duplicate key. FLines is reused for the two lines, which is
// why this method is not const.
QString TSQLBuilder::Replace(const TRecord* ARecord, bool AAutoID, bool ACheckModified) {
  FLines->Clear();
  FLines->Add(Update(ARecord, AAutoID, ACheckModified));
  FLines->Add(Insert(ARecord, AAutoID, true));
  return FLines->Text();
}

// Gives only a condition, not a complete statement; it can serve as ACond in IfElse.
QString TSQLBuilder::Exists(const TRecord* ARecord) const {
  if (!ARecord) return {};
  return QStringLiteral("EXISTS (SELECT ID FROM ") + FTable + QStringLiteral(" WHERE ID = ") +
         FieldValueToQuotedText(ARecord->ID()) + QLatin1Char(')');
}

QString TSQLBuilder::IfElse(const QString& ACond, const QString& AIF, const QString& AElse) {
  return QStringLiteral("IF ") + ACond + QLatin1Char(' ') + AIF + QStringLiteral(" ELSE ") + AElse;
}

// Only the value is quoted; the field name is inserted unchanged.
QString TSQLBuilder::ValuePair(const QString& AFieldName, const QString& AFieldValue) {
  return AFieldName + QLatin1Char('=') + FieldValueToQuotedText(AFieldValue);
}

QString TSQLBuilder::FieldValueToQuotedText(const QString& AFieldValue) {
  QString text;
  text.reserve(AFieldValue.size() + 2);
  AppendQuotedText(text, AFieldValue);
  return text;
}

// Copies the value in runs, each ending with a backslash or quote. That mark also begins the next
// run, which doubles it: O'Hara is appended as O' and then 'Hara, giving 'O''Hara'. Doubling the
// backslash fits MySQL's default mode, where it is an escape character in strings.
void TSQLBuilder::AppendQuotedText(QString& AText, QStringView AFieldValue) {
  AText += QLatin1Char('\'');
  qsizetype from = 0;
  for (qsizetype i = 0; i < AFieldValue.size(); ++i) {
    const QChar c = AFieldValue[i];
    if (c != QLatin1Char('\\') && c != QLatin1Char('\'')) continue;
    // The mark itself, then the same mark once more: written twice.
    AText += AFieldValue.mid(from, i + 1 - from);
    from = i;
  }
  AText += AFieldValue.mid(from);
  AText += QLatin1Char('\'');
}

// ---- bound forms ----

QString TSQLBuilder::QuoteIdentifier(const QString& AName) {
  QString name = AName;
  // A backtick inside the name is doubled so that it does not end the quoted identifier early.
  name.replace(QLatin1String("`"), QLatin1String("``"));
  return QLatin1Char('`') + name + QLatin1Char('`');
}

// The gate for column names in the bound forms: only a name present in the field definitions comes
// back, quoted; an empty result tells the caller to refuse. Without field definitions every name
// is refused.
QString TSQLBuilder::DefinedIdentifier(const QString& AFieldName) const {
  if (!FFieldDefinitions || AFieldName.isEmpty() || !FFieldDefinitions->IsValidField(AFieldName))
    return {};
  return QuoteIdentifier(AFieldName);
}

// The whole table name becomes one identifier, so a dotted name is not split into schema and
// table.
QString TSQLBuilder::QuotedTable() const {
  return FTable.isEmpty() ? QString() : QuoteIdentifier(FTable);
}

// The optional binder can turn the text into a value suited to the field; without one the text
// itself is bound.
QVariant TSQLBuilder::Bind(const QString& AFieldName, const QString& AText) const {
  return FValueBinder ? FValueBinder(AFieldName, AText) : QVariant(AText);
}

// Builds the select from the same state as Select, but refuses with an empty statement if there is
// no table, a free-text condition, or a column or order it cannot match to a defined field.
TSQLStatement TSQLBuilder::SelectStatement() const {
  const QString table = QuotedTable();
  if (table.isEmpty() || FFreeWhere) return {};
  QStringList columns;
  if (FWhat == QLatin1String("*")) {
    columns << FWhat;
  } else {
    // An empty column list splits into one empty name and is therefore refused, as is an
    // expression such as COUNT(*), unless a field has exactly that name.
    for (const QString& name : FWhat.split(QLatin1Char(','))) {
      const QString column = DefinedIdentifier(name.trimmed());
      if (column.isEmpty()) return {};
      columns << column;
    }
  }
  TSQLStatement result;
  result.Sql =
      QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + table;
  if (!FBoundWhere.isEmpty()) {
    QStringList conditions;
    // SQL pieces and values are gathered in the same pass, so the values stand in the order of
    // their question marks.
    for (const TBoundCondition& condition : FBoundWhere) {
      conditions << condition.Sql;
      result.Values += condition.Values;
    }
    result.Sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
  }
  if (!FOrderBY.isEmpty()) {
    // Each part: a defined field, optionally followed by ASC or DESC.
    QStringList orders;
    for (const QString& part : FOrderBY.split(QLatin1Char(','))) {
      // For the order "Name desc, ID" the first part gives two words and the second one; the
      // direction is accepted in any letter case and written in capitals. An empty part, as after
      // a trailing comma, refuses the whole statement.
      const QStringList words = part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (words.isEmpty() || words.size() > 2) return {};
      QString order = DefinedIdentifier(words.first());
      if (order.isEmpty()) return {};
      if (words.size() == 2) {
        const QString direction = words.last().toUpper();
        if (direction != QLatin1String("ASC") && direction != QLatin1String("DESC")) return {};
        order += QLatin1Char(' ') + direction;
      }
      orders << order;
    }
    result.Sql += QStringLiteral(" ORDER BY ") + orders.join(QLatin1Char(','));
  }
  if (FLimit > 0) result.Sql += QStringLiteral(" LIMIT ") + QString::number(FLimit);
  return result;
}

// With AClear false an earlier free-text condition remains and still makes the result empty.
TSQLStatement TSQLBuilder::SelectAllStatement(bool AClear) {
  if (AClear) Clear();
  FWhat = QStringLiteral("*");
  return SelectStatement();
}

TSQLStatement TSQLBuilder::InsertStatement(const TRecord* ARecord, bool AAutoID,
                                           bool AIgnore) const {
  const QString table = QuotedTable();
  if (!ARecord || table.isEmpty()) return {};
  TSQLStatement result;
  QStringList columns;
  QStringList marks;
  for (qsizetype i = AAutoID ? 1 : 0; i < ARecord->Count(); ++i) {
    const QString column = DefinedIdentifier(ARecord->FieldNames(i));
    // One undefined field refuses the whole insert, so no column is dropped unnoticed.
    if (column.isEmpty()) return {};
    columns << column;
    marks << QStringLiteral("?");
    const TRecordField* field = ARecord->Fields(i);
    result.Values << Bind(ARecord->FieldNames(i), field ? field->StrValue() : QString());
  }
  result.Sql = QStringLiteral("INSERT ") + (AIgnore ? QStringLiteral("IGNORE ") : QString()) +
               QStringLiteral("INTO ") + table + QStringLiteral(" (") +
               columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES(") +
               marks.join(QLatin1Char(',')) + QLatin1Char(')');
  return result;
}

// NULL is written into the SQL itself, so the value list stays empty.
TSQLStatement TSQLBuilder::InsertNullStatement(const TRecord* ARecord, bool AAutoID) const {
  const QString table = QuotedTable();
  if (!ARecord || table.isEmpty()) return {};
  QStringList columns;
  QStringList values;
  for (qsizetype i = AAutoID ? 1 : 0; i < ARecord->Count(); ++i) {
    const QString column = DefinedIdentifier(ARecord->FieldNames(i));
    if (column.isEmpty()) return {};
    columns << column;
    values << QStringLiteral("NULL");
  }
  return {QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
              columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES(") +
              values.join(QLatin1Char(',')) + QLatin1Char(')'),
          {}};
}

TSQLStatement TSQLBuilder::UpdateStatement(const TRecord* ARecord, bool AAutoID,
                                           bool ACheckModified) const {
  if (!ARecord) return {};
  TSafeStringList names;
  FieldDefinitionsFieldNamesOf(ARecord, names);
  return UpdateStatement(QString(), AAutoID, &names, ARecord, ACheckModified);
}

// The bound values follow the question marks: first the fields to set, then the ID, then the
// modified value if it is checked. The field definitions must contain ID, even when AAutoID keeps
// it out of the SET part.
TSQLStatement TSQLBuilder::UpdateStatement(const QString& AID, bool AAutoID,
                                           const TSafeStringList* AFieldNames,
                                           const TRecord* ASrcRecord, bool ACheckModified) const {
  const QString table = QuotedTable();
  const QString idColumn = DefinedIdentifier(QStringLiteral("ID"));
  if (!AFieldNames || !ASrcRecord || table.isEmpty() || idColumn.isEmpty()) return {};
  TSQLStatement result;
  QStringList pairs;
  for (qsizetype i = 0; i < AFieldNames->Count(); ++i) {
    const QString name = AFieldNames->Strings(i);
    if (AAutoID && name == QLatin1String("ID")) continue;
    const QString column = DefinedIdentifier(name);
    if (column.isEmpty()) return {};
    pairs << column + QStringLiteral("=?");
    result.Values << Bind(name, ASrcRecord->StrValuesByName(name));
  }
  // With AAutoID and a list holding only ID, nothing is left to set, and an UPDATE without
  // assignments is not valid SQL.
  if (pairs.isEmpty()) return {};
  result.Sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
               pairs.join(QLatin1Char(',')) + QStringLiteral(" WHERE (") + idColumn +
               QStringLiteral("=?");
  result.Values << Bind(QStringLiteral("ID"), AID.isEmpty() ? ASrcRecord->ID() : AID);
  if (ACheckModified && ASrcRecord->ModifiedField()) {
    const QString modifiedColumn = DefinedIdentifier(QStringLiteral("Modified"));
    // If the record has a modified value but the definitions lack the Modified column, the update
    // is refused; dropping the check would let it overwrite a newer row.
    if (modifiedColumn.isEmpty()) return {};
    result.Sql += QStringLiteral(" AND ") + modifiedColumn + QStringLiteral(" < ?");
    result.Values << Bind(QStringLiteral("Modified"), ASrcRecord->ModifiedField()->StrValue());
  }
  result.Sql += QLatin1Char(')');
  return result;
}

TSQLStatement TSQLBuilder::UpdateStatement(const QString& AID, const QString& AFieldName,
                                           const QString& AFieldValue) const {
  const QString table = QuotedTable();
  const QString column = DefinedIdentifier(AFieldName);
  const QString idColumn = DefinedIdentifier(QStringLiteral("ID"));
  if (AID.isEmpty() || table.isEmpty() || column.isEmpty() || idColumn.isEmpty()) return {};
  // The new value is bound before the ID because its question mark comes first.
  return {QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + column +
              QStringLiteral("=? WHERE (") + idColumn + QStringLiteral("=?)"),
          {Bind(AFieldName, AFieldValue), Bind(QStringLiteral("ID"), AID)}};
}

// NULL is part of the SQL text, so the ID is the only bound value.
TSQLStatement TSQLBuilder::NullifyFieldStatement(const QString& AID,
                                                 const QString& AFieldName) const {
  const QString table = QuotedTable();
  const QString column = DefinedIdentifier(AFieldName);
  const QString idColumn = DefinedIdentifier(QStringLiteral("ID"));
  if (AID.isEmpty() || table.isEmpty() || column.isEmpty() || idColumn.isEmpty()) return {};
  return {QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + column +
              QStringLiteral("=NULL WHERE (") + idColumn + QStringLiteral("=?)"),
          {Bind(QStringLiteral("ID"), AID)}};
}

TSQLStatement TSQLBuilder::DeleteStatement(const QString& AID) const {
  const QString table = QuotedTable();
  const QString idColumn = DefinedIdentifier(QStringLiteral("ID"));
  if (table.isEmpty() || idColumn.isEmpty()) return {};
  return {QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + idColumn +
              QStringLiteral("=?"),
          {Bind(QStringLiteral("ID"), AID)}};
}

// Returns the update and the insert as separate statements, to be run in this order for the effect
// described at Replace. If either cannot be built the list is empty, so a caller never gets half
// of the pair.
QList<TSQLStatement> TSQLBuilder::ReplaceStatements(const TRecord* ARecord, bool AAutoID,
                                                    bool ACheckModified) const {
  const TSQLStatement update = UpdateStatement(ARecord, AAutoID, ACheckModified);
  const TSQLStatement insert = InsertStatement(ARecord, AAutoID, true);
  if (update.IsEmpty() || insert.IsEmpty()) return {};
  return {update, insert};
}

TSQLStatement TSQLBuilder::ExistsStatement(const TRecord* ARecord) const {
  const QString table = QuotedTable();
  const QString idColumn = DefinedIdentifier(QStringLiteral("ID"));
  if (!ARecord || table.isEmpty() || idColumn.isEmpty()) return {};
  return {QStringLiteral("EXISTS (SELECT ") + idColumn + QStringLiteral(" FROM ") + table +
              QStringLiteral(" WHERE ") + idColumn + QStringLiteral(" = ?)"),
          {Bind(QStringLiteral("ID"), ARecord->ID())}};
}

// Values are joined in the order condition, IF branch, ELSE branch, just as IfElse arranges the
// SQL, so each question mark keeps its value. One empty part makes the whole result empty.
TSQLStatement TSQLBuilder::IfElseStatement(const TSQLStatement& ACond, const TSQLStatement& AIF,
                                           const TSQLStatement& AElse) {
  if (ACond.IsEmpty() || AIF.IsEmpty() || AElse.IsEmpty()) return {};
  return {IfElse(ACond.Sql, AIF.Sql, AElse.Sql), ACond.Values + AIF.Values + AElse.Values};
}
