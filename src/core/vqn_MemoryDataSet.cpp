/*
 * Holds a table in memory: column definitions, rows of variants, a cursor and one row buffer.
 * Append and Edit fill the buffer, field setters change it, and Post writes it to the rows; moving
 * the cursor or calling Cancel discards it. A TMemoryField stores no value, just its column index,
 * and reads and writes through the data set's CellValue and SetCellValue.
 */
#include "vqn_MemoryDataSet.h"

#include "all_Text.h"
#include "vqn_Variables.h"

// Decides how a cell is stored: these types hold a TDateTime number, the others take the value as
// given.
bool IsDateTimeFieldType(TFieldType AType) {
  switch (AType) {
  case ftDate:
  case ftTime:
  case ftDateTime:
  case ftTimeStamp:
  case ftOraTimeStamp:
    return true;
  default:
    return false;
  }
}

// ---- TMemoryFieldDefs ----

const TMemoryFieldDef* TMemoryFieldDefs::Items(qsizetype AIndex) const {
  return AIndex >= 0 && AIndex < FItems.size() ? &FItems.at(AIndex) : nullptr;
}

// Case matters, and the first of several equal names wins. The -1 for an unknown name makes
// FieldByName return null.
qsizetype TMemoryFieldDefs::IndexOf(const QString& AName) const {
  for (qsizetype i = 0; i < FItems.size(); ++i)
    if (FItems.at(i).Name == AName) return i;
  return -1;
}

// ---- TMemoryField ----

QString TMemoryField::FieldName() const {
  const TMemoryFieldDef* def = FDataSet->FieldDefs().Items(FIndex);
  return def ? def->Name : QString();
}

TFieldType TMemoryField::DataType() const {
  const TMemoryFieldDef* def = FDataSet->FieldDefs().Items(FIndex);
  return def ? def->DataType : ftUnknown;
}

int TMemoryField::Size() const {
  const TMemoryFieldDef* def = FDataSet->FieldDefs().Items(FIndex);
  return def ? def->Size : 0;
}

bool TMemoryField::IsNull() const {
  return FDataSet->CellValue(FIndex).isNull();
}

QString TMemoryField::AsString() const {
  const QVariant value = FDataSet->CellValue(FIndex);
  if (value.isNull()) return QString();
  if (!IsDateTimeFieldType(DataType())) return value.toString();
  const TDateTime dateTime = value.toDouble();
  switch (DataType()) {
  case ftDate:
    return ALTFormatText().DateToText(dateTime);
  case ftTime:
    return ALTFormatText().TimeToText(dateTime);
  default:
    return ALTFormatText().DateTimeToText(dateTime);
  }
}

bool TMemoryField::SetAsString(const QString& AValue) {
  if (!IsDateTimeFieldType(DataType())) return FDataSet->SetCellValue(FIndex, AValue);
  // An empty text clears a date column; anything else is read in the storage form.
  if (AValue.isEmpty()) return FDataSet->SetCellValue(FIndex, QVariant());
  return SetAsDateTime(ALTFormatText().TextToDateTime(AValue));
}

TDateTime TMemoryField::AsDateTime() const {
  const QVariant value = FDataSet->CellValue(FIndex);
  // A null cell reads as 0, the same as a stored 1899-12-30 00:00; IsNull tells them apart.
  if (value.isNull()) return 0;
  if (IsDateTimeFieldType(DataType())) return value.toDouble();
  return ALTFormatText().TextToDateTime(value.toString());
}

bool TMemoryField::SetAsDateTime(TDateTime AValue) {
  if (IsDateTimeFieldType(DataType())) return FDataSet->SetCellValue(FIndex, AValue);
  // A column of another type keeps the moment as storage text, which AsDateTime parses back.
  return FDataSet->SetCellValue(FIndex, ALTFormatText().DateTimeToText(AValue));
}

bool TMemoryField::Clear() {
  return FDataSet->SetCellValue(FIndex, QVariant());
}

// ---- TMemoryDataSet ----

TMemoryDataSet::TMemoryDataSet() = default;
TMemoryDataSet::~TMemoryDataSet() = default;

void TMemoryDataSet::ClearFieldDefs() {
  FFieldDefs.FItems.clear();
  RebuildFields();
}

void TMemoryDataSet::AddFieldDef(const QString& AName, TFieldType ADataType, int ASize,
                                 bool ARequired) {
  FFieldDefs.FItems.append({AName, ADataType, ASize, ARequired});
  RebuildFields();
}

// Cells are matched to columns by position, so changing the columns drops all rows. It also
// destroys the field objects: fetch field pointers after the last AddFieldDef.
void TMemoryDataSet::RebuildFields() {
  EmptyTable();
  FFields.clear();
  for (qsizetype i = 0; i < FFieldDefs.Count(); ++i)
    FFields.push_back(std::make_unique<TMemoryField>(this, i));
}

TMemoryField* TMemoryDataSet::Fields(qsizetype AIndex) const {
  return AIndex >= 0 && AIndex < qsizetype(FFields.size()) ? FFields[size_t(AIndex)].get()
                                                           : nullptr;
}

TMemoryField* TMemoryDataSet::FieldByName(const QString& AName) const {
  return Fields(FFieldDefs.IndexOf(AName));
}

qsizetype TMemoryDataSet::RecNo() const {
  if (FState == TState::Insert) return -1;
  return FCursor >= 0 && FCursor < FRows.size() ? FCursor : -1;
}

bool TMemoryDataSet::HasCurrentRow() const {
  return FState != TState::Browse || RecNo() >= 0;
}

void TMemoryDataSet::First() {
  Cancel();
  FCursor = 0;
}

void TMemoryDataSet::Next() {
  Cancel();
  // The cursor may stop one past the last row, where RecNo gives -1: with 3 rows it runs 0, 1, 2,
  // 3.
  if (FCursor < FRows.size()) ++FCursor;
}

// The new row starts with null cells and lives in the buffer alone. The cursor stays put until
// Post, so Cancel returns to the former row.
void TMemoryDataSet::Append() {
  Cancel();
  FBuffer = QList<QVariant>(FFieldDefs.Count());
  FState = TState::Insert;
}

bool TMemoryDataSet::Edit() {
  // A repeated Edit keeps the changes already in the buffer.
  if (FState == TState::Edit) return true;
  Cancel();
  if (RecNo() < 0) return false;
  FBuffer = FRows.at(FCursor);
  FState = TState::Edit;
  return true;
}

bool TMemoryDataSet::Post() {
  switch (FState) {
  case TState::Insert:
    FRows.append(FBuffer);
    FCursor = FRows.size() - 1;
    break;
  case TState::Edit:
    // The cursor is still valid here, since each method that moves it or removes rows cancels the
    // edit first.
    FRows[FCursor] = FBuffer;
    break;
  case TState::Browse:
    return false;
  }
  FBuffer.clear();
  FState = TState::Browse;
  return true;
}

void TMemoryDataSet::Cancel() {
  FBuffer.clear();
  FState = TState::Browse;
}

bool TMemoryDataSet::Delete() {
  Cancel();
  if (RecNo() < 0) return false;
  FRows.removeAt(FCursor);
  // The next row slides under the cursor. After deleting the last of 3 rows, the cursor steps back
  // from 2 to 1; an emptied table leaves it at 0.
  if (FCursor >= FRows.size() && FCursor > 0) FCursor = FRows.size() - 1;
  return true;
}

void TMemoryDataSet::EmptyTable() {
  Cancel();
  FRows.clear();
  FCursor = 0;
}

QVariant TMemoryDataSet::CellValue(qsizetype AIndex) const {
  if (AIndex < 0 || AIndex >= FFieldDefs.Count()) return {};
  // While inserting or editing, reads show the unposted values.
  if (FState != TState::Browse) return FBuffer.value(AIndex);
  if (RecNo() < 0) return {};
  return FRows.at(FCursor).value(AIndex);
}

bool TMemoryDataSet::SetCellValue(qsizetype AIndex, const QVariant& AValue) {
  // Writes need a preceding Append or Edit; in Browse state they are refused with false.
  if (FState == TState::Browse || AIndex < 0 || AIndex >= FBuffer.size()) return false;
  FBuffer[AIndex] = AValue;
  return true;
}
