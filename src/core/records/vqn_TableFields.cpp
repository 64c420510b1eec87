/*
 * Expands the PEMLA_FIELDS_ macro lists of the header into run-time data: a table name paired with
 * its fields in column order. The two macros below build that data once, inside Lists(), and the
 * lookup functions scan it. TableFieldColumns goes one step further and turns the fields of one
 * table into column definitions, where a multilingual field becomes several columns.
 */
#include "core/records/vqn_TableFields.h"

#include <QPair>

namespace {

// Ends in a comma so that the entries of a list can follow each other without separators.
// X(ItemID, Ref) becomes TTableField{"ItemID", TFieldKind::Ref}.
#define PEMLA_FIELD_ENTRY(AName, AKind) TTableField{QStringLiteral(#AName), TFieldKind::AKind},
// Pastes the table name onto PEMLA_FIELDS_, so a name without such a macro in the header does not
// compile.
#define PEMLA_TABLE_ENTRY(ATable)                                                                  \
  {QStringLiteral(#ATable), {PEMLA_FIELDS_##ATable(PEMLA_FIELD_ENTRY)}},

// Built on the first call and shared afterwards. A new PEMLA_FIELDS_ macro has no effect on the
// lookups until its table is entered here too.
const QList<QPair<QString, QList<TTableField>>>& Lists() {
  static const QList<QPair<QString, QList<TTableField>>> lists = {
      PEMLA_TABLE_ENTRY(Extension) PEMLA_TABLE_ENTRY(CSAType) PEMLA_TABLE_ENTRY(DisplayType)
          PEMLA_TABLE_ENTRY(Frequency) PEMLA_TABLE_ENTRY(Quantity) PEMLA_TABLE_ENTRY(
              SeriesType) PEMLA_TABLE_ENTRY(TimeSpan) PEMLA_TABLE_ENTRY(Unit)
              PEMLA_TABLE_ENTRY(EvalResultType) PEMLA_TABLE_ENTRY(Table) PEMLA_TABLE_ENTRY(
                  Activity) PEMLA_TABLE_ENTRY(ActivityClassification) PEMLA_TABLE_ENTRY(Area)
                  PEMLA_TABLE_ENTRY(AreaClassification) PEMLA_TABLE_ENTRY(
                      Industry) PEMLA_TABLE_ENTRY(IndustryClassification) PEMLA_TABLE_ENTRY(Product)
                      PEMLA_TABLE_ENTRY(ProductClassification) PEMLA_TABLE_ENTRY(
                          Sector) PEMLA_TABLE_ENTRY(SectorClassification) PEMLA_TABLE_ENTRY(Subject)
                          PEMLA_TABLE_ENTRY(DataItem) PEMLA_TABLE_ENTRY(ReasItem) PEMLA_TABLE_ENTRY(
                              DataLink) PEMLA_TABLE_ENTRY(ReasLink) PEMLA_TABLE_ENTRY(Provider)
                              PEMLA_TABLE_ENTRY(Macro) PEMLA_TABLE_ENTRY(Device) PEMLA_TABLE_ENTRY(
                                  Tablet) PEMLA_TABLE_ENTRY(Theme) PEMLA_TABLE_ENTRY(Guide)
                                  PEMLA_TABLE_ENTRY(Eval) PEMLA_TABLE_ENTRY(Model)
                                      PEMLA_TABLE_ENTRY(Report) PEMLA_TABLE_ENTRY(ProjectGroup)
                                          PEMLA_TABLE_ENTRY(Resource) PEMLA_TABLE_ENTRY(Code)
                                              PEMLA_TABLE_ENTRY(CodeScheme)
                                                  PEMLA_TABLE_ENTRY(SeriesCode)
                                                      PEMLA_TABLE_ENTRY(SeriesLocator)
                                                          PEMLA_TABLE_ENTRY(Division)
                                                              PEMLA_TABLE_ENTRY(User)
                                                                  PEMLA_TABLE_ENTRY(Depot)};
  return lists;
}

#undef PEMLA_TABLE_ENTRY
#undef PEMLA_FIELD_ENTRY

} // namespace

// The name must match exactly, including case.
QList<TTableField> TableFields(const QString& ATableName) {
  for (const auto& [table, fields] : Lists())
    if (table == ATableName) return fields;
  return {};
}

QStringList TablesWithFields() {
  QStringList tables;
  for (const auto& entry : Lists())
    tables << entry.first;
  return tables;
}

QList<TMemoryFieldDef> TableFieldColumns(const QString& ATableName) {
  QList<TMemoryFieldDef> columns;
  for (const TTableField& field : TableFields(ATableName)) {
    // Starts as a string column, so the text kinds and Ref set only a size, while the others
    // replace the data type. A new TFieldKind without a case would come out as a string of size 0.
    TMemoryFieldDef column{field.Name, ftString, 0, false};
    bool multilingual = false;
    switch (field.Kind) {
    case TFieldKind::Ref:
      column.Size = 20;
      break;
    case TFieldKind::Text40:
      column.Size = 40;
      break;
    case TFieldKind::Text100:
      column.Size = 100;
      break;
    case TFieldKind::Text200:
      column.Size = 200;
      break;
    case TFieldKind::Memo:
      column.DataType = ftMemo;
      break;
    case TFieldKind::Integer:
      column.DataType = ftInteger;
      break;
    case TFieldKind::Float:
      column.DataType = ftFloat;
      break;
    case TFieldKind::MLText40:
      column.Size = 40;
      multilingual = true;
      break;
    case TFieldKind::MLMemo:
      column.DataType = ftMemo;
      multilingual = true;
      break;
    }
    if (!multilingual) {
      columns << column;
      continue;
    }
    // Symbol of kind MLText40 yields Symbol_EN, Symbol_DE and Symbol_FR, in this order and each of
    // size 40. Info_EN of the User table is a plain Memo and stays a single column.
    for (const char* language : {"_EN", "_DE", "_FR"}) {
      column.Name = field.Name + QLatin1String(language);
      columns << column;
    }
  }
  return columns;
}
