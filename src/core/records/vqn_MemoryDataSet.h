// A small in-memory data set: typed field definitions, rows, a cursor and row editing.
#pragma once

#include "core/system/vqn_Object.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// Field type codes of the data-set layer; the numbers are stored in table definitions.
enum TFieldType : quint8 {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
  ftTimeStamp = 36,
  ftFMTBcd = 37,
  ftFixedWideChar = 38,
  ftWideMemo = 39,
  ftOraTimeStamp = 40,
  ftOraInterval = 41
};

struct TMemoryFieldDef {
  QString Name;
  TFieldType DataType{ftUnknown};
  int Size{0};
  bool Required{false};
};

class TMemoryFieldDefs {
public:
  qsizetype Count() const { return FItems.size(); }
  // Nil out of range.
  const TMemoryFieldDef* Items(qsizetype AIndex) const;
  // Exact comparison; -1 when absent.
  qsizetype IndexOf(const QString& AName) const;

private:
  friend class TMemoryDataSet;
  QList<TMemoryFieldDef> FItems;
};

class TMemoryDataSet;

// What a table file holds: its columns and its rows, as read.
struct TMemoryTableContent {
  QList<TMemoryFieldDef> FieldDefs;
  QList<QList<QVariant>> Rows;
};

// One column seen through the data set's current row (or the row being edited).
class TMemoryField {
public:
  TMemoryField(TMemoryDataSet* ADataSet, qsizetype AIndex) : FDataSet(ADataSet), FIndex(AIndex) {}
  TMemoryField(const TMemoryField&) = delete;
  TMemoryField& operator=(const TMemoryField&) = delete;

  QString FieldName() const;
  TFieldType DataType() const;
  int Size() const;
  qsizetype Index() const { return FIndex; }

  bool IsNull() const;
  // The cell itself, without a copy; nullptr where the column reads empty.
  const QVariant* Place() const;
  // Date, time and date-time columns read and write the storage text form.
  QString AsString() const;
  // False when the data set is neither appending nor editing a row.
  bool SetAsString(const QString& AValue);
  // 0 for an empty column or one that holds no date-time.
  TDateTime AsDateTime() const;
  bool SetAsDateTime(TDateTime AValue);
  bool Clear();

private:
  TMemoryDataSet* FDataSet{nullptr};
  qsizetype FIndex{0};
};

class TMemoryDataSet : public TObject {
public:
  enum class TState { Browse, Insert, Edit };

  TMemoryDataSet();
  ~TMemoryDataSet() override;

  const TMemoryFieldDefs& FieldDefs() const { return FFieldDefs; }
  // Changing the columns empties the table, as recreating it would.
  void ClearFieldDefs();
  void AddFieldDef(const QString& AName, TFieldType ADataType, int ASize, bool ARequired = false);
  // A column after the others that keeps the rows: it is empty in each of them.
  void AppendColumn(const QString& AName, TFieldType ADataType, int ASize);

  qsizetype FieldCount() const { return FFields.size(); }
  // Nil out of range.
  TMemoryField* Fields(qsizetype AIndex) const;
  TMemoryField* FieldByName(const QString& AName) const;

  qsizetype RecordCount() const { return FRows.size(); }
  bool IsEmpty() const { return FRows.isEmpty(); }
  // 0-based position of the current row; -1 when there is none.
  qsizetype RecNo() const;
  bool HasCurrentRow() const;
  void First();
  void Next();
  bool Eof() const { return FState == TState::Browse && FCursor >= FRows.size(); }
  TState State() const { return FState; }

  // Starts a new empty row; Post appends it and makes it current.
  void Append();
  // Starts editing the current row; false when there is none.
  bool Edit();
  // Ends Append or Edit by storing the row; false when there was nothing to post.
  bool Post();
  void Cancel();
  // Deletes the current row; the next row (or the new last) becomes current.
  bool Delete();
  void EmptyTable();

  // The rowset persistence form: a schema with one attribute type per column, then one row
  // element per row in order. Saving refuses (empty result) a column name that is no identifier
  // (or begins with "xml") or a value XML cannot hold; loading replaces columns and rows only
  // when the whole document was read, so a failure leaves the data set as it was.
  QByteArray SaveToXML(QString* AError = nullptr) const;
  bool LoadFromXML(const QByteArray& AData, QString* AError = nullptr);
  // Written through a temporary file that replaces the old one only when complete; the errors
  // name the file.
  bool SaveToXMLFile(const QString& AFileName, QString* AError = nullptr) const;
  bool LoadFromXMLFile(const QString& AFileName, QString* AError = nullptr);
  // Reading alone, without a data set: safe on any thread. The errors are those of the loads.
  static bool ReadXML(const QByteArray& AData, TMemoryTableContent& AContent,
                      QString* AError = nullptr);
  static bool ReadXMLFile(const QString& AFileName, TMemoryTableContent& AContent,
                          QString* AError = nullptr);
  // Replaces columns and rows with what was read.
  void SetContent(TMemoryTableContent AContent);

private:
  friend class TMemoryField;
  QVariant CellValue(qsizetype AIndex) const;
  // The cell CellValue copies, in place; nullptr where that is an empty value.
  const QVariant* CellPlace(qsizetype AIndex) const;
  bool SetCellValue(qsizetype AIndex, const QVariant& AValue);
  void RebuildFields();

  TMemoryFieldDefs FFieldDefs;
  std::vector<std::unique_ptr<TMemoryField>> FFields;
  QList<QList<QVariant>> FRows;
  QList<QVariant> FBuffer;
  qsizetype FCursor{0};
  TState FState{TState::Browse};
};

// Field types whose column holds a date-time value.
bool IsDateTimeFieldType(TFieldType AType);
// A name that may become a column, a file name or an SQL name: a letter, then up to 63
// letters, digits or "_".
bool IsSchemaIdentifier(const QString& AName);
