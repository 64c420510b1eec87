// Field definitions of a metadata table, their list with the defaults record, and the SQL builder.
#pragma once

#include "core/records/vqn_MemoryDataSet.h"
#include "core/system/vqn_SafeLists.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class IRecordStore;
class TFieldDefinitionList;
class TRecord;
class TRecordList;

class TFieldDefinition : public TObject {
public:
  explicit TFieldDefinition(TFieldDefinitionList* AOwner);

  QString FieldName() const { return FFieldName; }
  // Also renames the field at the same position of the owning list's defaults record.
  void SetFieldName(const QString& AValue);
  TFieldType FieldType() const { return FFieldType; }
  void SetFieldType(TFieldType AValue) { FFieldType = AValue; }
  qint32 FieldSize() const { return FFieldSize; }
  void SetFieldSize(qint32 AValue) { FFieldSize = AValue; }
  TFieldDefinitionList* Owner() const { return FOwner; }

  // Position in the "FieldType" value list; 0 for codes the program does not use.
  int FieldTypeIndex() const;
  // Code 0 for any index outside 1 to 38.
  void SetFieldTypeIndex(int AValue);
  // The MySQL column type; empty for types without one.
  QString FieldTypeSQL() const;
  // The foreign-key table of a field named like "Area1ID": that store's records, nil when none.
  TRecordList* LookupRecords() const;

  // Same name (exact) and same MySQL column type; false for nil.
  bool Equals(const TFieldDefinition* AFieldDefinition) const;
  // Same name (exact), type code and size; false for nil.
  bool Equals(const TMemoryFieldDef* AFieldDef) const;

  static int FieldTypeToIndex(TFieldType AType);
  static TFieldType IndexToFieldType(int AIndex);
  static QString FieldTypeToSQL(TFieldType AType, qint32 ASize);

private:
  QString FFieldName{QStringLiteral("<new field>")};
  TFieldType FFieldType{ftUnknown};
  qint32 FFieldSize{0};
  TFieldDefinitionList* FOwner{nullptr};
};

class TFieldDefinitionList : public TSafeObjectList {
public:
  // Proxy is the owner when that is a record store.
  explicit TFieldDefinitionList(TObject* AOwner = nullptr);
  ~TFieldDefinitionList() override;

  TRecord* Defaults() const { return FDefaults.get(); }
  IRecordStore* Proxy() const { return FProxy; }
  // Stores are agents, not plain objects: they hand themselves over here.
  void SetProxy(IRecordStore* AProxy) { FProxy = AProxy; }

  TFieldDefinition* FieldDefinitions(qsizetype AIndex) const {
    return SafeAs<TFieldDefinition>(AIndex);
  }
  // Exact name; nil when absent.
  TFieldDefinition* ByName(const QString& AFieldName) const;
  // The names joined by "," without blanks.
  QString SQLFieldList() const;
  bool Modified() const;

  // From a data-set field definition (a default definition for nil); the defaults record gets
  // its field while updating, so this does not mark it.
  TFieldDefinition* AddFieldDefinition(const TMemoryFieldDef* AFieldDef, qsizetype AIndex = -1);
  // From name, type and size; the new defaults field marks the defaults record modified.
  TFieldDefinition* AddFieldDefinition(const QString& AFieldName, TFieldType AFieldType,
                                       qint32 AFieldSize, qsizetype AIndex = -1);
  // False for an invalid index.
  bool DeleteFieldDefinition(qsizetype AIndex);
  void Clear() override;

  qsizetype IndexOfFieldName(const QString& AFieldName) const;
  bool IsField(const QString& AFieldName, qsizetype AIndex) const;
  bool IsValidField(const QString& AFieldName) const;
  // Every name is defined; true for an empty list, false for nil.
  bool IsValidFieldList(const TSafeStringList* AFieldNames) const;
  // The name of every name=value entry is defined; true for an empty list, false for nil.
  bool IsValidNamedValueList(const TSafeStringList* ANamedValues) const;

  bool Equals(const TFieldDefinitionList* AFieldDefinitions) const;
  bool Equals(const TMemoryFieldDefs* AFieldDefs) const;

private:
  std::unique_ptr<TRecord> FDefaults;
  IRecordStore* FProxy{nullptr};
};

// A statement for execution: "?" placeholders and the values to bind, in order.
// An empty Sql means the builder refused (a name outside the table's definitions).
struct TSQLStatement {
  QString Sql;
  QVariantList Values;
  bool IsEmpty() const { return Sql.isEmpty(); }
};

// The value bound for a field's text: a typed value, or a null for an empty date; the builder
// binds the text itself without one.
using TSQLValueBinder = std::function<QVariant(const QString& AFieldName, const QString& AText)>;

// Builds the MySQL statements of one table: the plain texts for logs, and the bound forms
// (quoted identifiers, values as parameters) that are executed.
class TSQLBuilder : public TObject {
public:
  TSQLBuilder(const QString& ATable, TFieldDefinitionList* AFieldDefinitions);
  ~TSQLBuilder() override;

  QString What() const { return FWhat; }
  void SetWhat(const QString& AValue) { FWhat = AValue; }
  QString Where() const { return FWhere; }
  // Free text: the bound select refuses it; use AddWhereValue or AddWhereLike instead.
  void SetWhere(const QString& AValue);
  QString Table() const { return FTable; }
  QString OrderBy() const { return FOrderBY; }
  void SetOrderBy(const QString& AValue) { FOrderBY = AValue; }
  qint32 Limit() const { return FLimit; }
  void SetLimit(qint32 AValue) { FLimit = AValue; }
  TFieldDefinitionList* FieldDefinitions() const { return FFieldDefinitions; }

  void AddWhat(const QString& AWhat);
  void AddWhere(const QString& AWhereCondition);
  // A condition the bound select can carry: field = value, and field [NOT] LIKE pattern.
  void AddWhereValue(const QString& AFieldName, const QString& AValue);
  void AddWhereLike(const QString& AFieldName, const QString& APattern, bool ANot = false);
  // One condition that holds when any of the fields is LIKE its pattern.
  void AddWhereAnyLike(const QList<QPair<QString, QString>>& AFieldPatterns);
  void Clear();
  void ClearWhere();

  QString Select() const;
  QString SelectAll(bool AClear);
  QString Insert(const TRecord* ARecord, bool AAutoID, bool AIgnore) const;
  QString InsertNull(const TRecord* ARecord, bool AAutoID) const;
  QString Update(const TRecord* ARecord, bool AAutoID, bool ACheckModified) const;
  QString Update(const QString& AID, bool AAutoID, const TSafeStringList* AFieldNames,
                 const TRecord* ASrcRecord, bool ACheckModified) const;
  QString Update(const QString& AID, const QString& AFieldName, const QString& AFieldValue) const;
  QString NullifyField(const QString& AID, const QString& AFieldName) const;
  QString Delete(const QString& AID) const;
  QString Replace(const TRecord* ARecord, bool AAutoID, bool ACheckModified);
  QString Exists(const TRecord* ARecord) const;
  static QString IfElse(const QString& ACond, const QString& AIF, const QString& AElse);
  static QString ValuePair(const QString& AFieldName, const QString& AFieldValue);
  static QString FieldValueToQuotedText(const QString& AFieldValue);
  // FieldValueToQuotedText's form added to the end of AText, with no text made between.
  static void AppendQuotedText(QString& AText, QStringView AFieldValue);

  // Bound forms of the builders above.
  TSQLStatement SelectStatement() const;
  TSQLStatement SelectAllStatement(bool AClear);
  TSQLStatement InsertStatement(const TRecord* ARecord, bool AAutoID, bool AIgnore) const;
  TSQLStatement InsertNullStatement(const TRecord* ARecord, bool AAutoID) const;
  TSQLStatement UpdateStatement(const TRecord* ARecord, bool AAutoID, bool ACheckModified) const;
  TSQLStatement UpdateStatement(const QString& AID, bool AAutoID,
                                const TSafeStringList* AFieldNames, const TRecord* ASrcRecord,
                                bool ACheckModified) const;
  TSQLStatement UpdateStatement(const QString& AID, const QString& AFieldName,
                                const QString& AFieldValue) const;
  TSQLStatement NullifyFieldStatement(const QString& AID, const QString& AFieldName) const;
  TSQLStatement DeleteStatement(const QString& AID) const;
  // The update and the insert-ignore of Replace, to run one after the other.
  QList<TSQLStatement> ReplaceStatements(const TRecord* ARecord, bool AAutoID,
                                         bool ACheckModified) const;
  TSQLStatement ExistsStatement(const TRecord* ARecord) const;
  static TSQLStatement IfElseStatement(const TSQLStatement& ACond, const TSQLStatement& AIF,
                                       const TSQLStatement& AElse);
  // A MySQL identifier in backticks (inner backticks doubled).
  static QString QuoteIdentifier(const QString& AName);

  void SetValueBinder(TSQLValueBinder AValue) { FValueBinder = std::move(AValue); }

private:
  struct TBoundCondition {
    QString Sql;
    QVariantList Values;
  };
  // The quoted identifier of a defined field; empty when the name is not defined.
  QString DefinedIdentifier(const QString& AFieldName) const;
  QString QuotedTable() const;
  QVariant Bind(const QString& AFieldName, const QString& AText) const;

  TSQLValueBinder FValueBinder;
  QString FWhat;
  QString FWhere;
  QString FTable;
  QString FOrderBY;
  std::unique_ptr<TSafeStringList> FLines;
  qint32 FLimit{0};
  TFieldDefinitionList* FFieldDefinitions{nullptr};
  QList<TBoundCondition> FBoundWhere;
  // Set by a condition given as free text, which has no bound form.
  bool FFreeWhere{false};
};
