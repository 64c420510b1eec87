/*
 * Carries values between the rows of an in-memory data set and records, converting them by way of
 * text. Cells and record fields are paired by position, not by name, with the ID in column 0. The
 * field definitions come from the store and shape the columns; FillRecords then loads all rows
 * into a record list, while the other transfers work on the current row.
 */
#include "core/records/vqn_VirtualRecordTable.h"

#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

// During construction a virtual call to FieldDefinitions reaches this class's version, so a
// derived class with its own override has to call BuildActiveRecord again for it to count.
TVirtualRecordTable::TVirtualRecordTable(IRecordStore* AProxy) : FProxy(AProxy) {
  BuildActiveRecord();
}

// Replaces and destroys the previous record, so pointers obtained earlier from ActiveRecord()
// become invalid.
void TVirtualRecordTable::BuildActiveRecord() {
  FActiveRecord = std::make_unique<TRecord>(this);
  FActiveRecord->Build();
}

// Defined here because the header only forward-declares TRecord, and unique_ptr needs the complete
// type to delete it.
TVirtualRecordTable::~TVirtualRecordTable() = default;

TFieldDefinitionList* TVirtualRecordTable::FieldDefinitions() const {
  return FProxy ? FProxy->FieldDefinitions() : nullptr;
}

void TVirtualRecordTable::BuildFields() {
  const TFieldDefinitionList* definitions = FieldDefinitions();
  // Checked before clearing, so without a store the existing columns remain.
  if (!definitions) return;
  ClearFieldDefs();
  for (qsizetype i = 0; i < definitions->Count(); ++i)
    if (const TFieldDefinition* definition = definitions->FieldDefinitions(i))
      AddFieldDef(definition->FieldName(), definition->FieldType(), definition->FieldSize(), false);
}

void TVirtualRecordTable::FillFieldDefinitions(TFieldDefinitionList* AFieldDefinitions) const {
  if (!AFieldDefinitions) return;
  for (qsizetype i = 0; i < FieldDefs().Count(); ++i)
    AFieldDefinitions->AddFieldDefinition(FieldDefs().Items(i));
}

// Moves the table's cursor through to the end, and adds to whatever ARecords already holds.
void TVirtualRecordTable::FillRecords(TRecordList* ARecords) {
  TFieldDefinitionList* definitions = FieldDefinitions();
  if (!ARecords || !definitions || FieldCount() == 0) return;
  TLastStamp lastStamp;
  for (First(); !Eof(); Next()) {
    QString id = Fields(0)->AsString();
    const bool isDefaults = IsDefaultRecord(id);
    TRecord* target = nullptr;
    if (isDefaults) {
      target = definitions->Defaults();
      // This record is reused rather than created, so its old content has to go before the fields
      // are added. With several default rows, the last one wins.
      target->Clear();
      id = DecodeDefaultRecordID(id);
    } else {
      target = new TRecord(ARecords);
    }
    // Filled and appended while updating, so that loading does not mark the record.
    target->BeginUpdate();
    // One block for the row's fields, and room for all of them in the record's list.
    target->ReserveFields(FieldCount());
    // The first column is stored under the name "ID" whatever the column itself is called, hence
    // the loop below starts at 1.
    target->AddField(QStringLiteral("ID"))->SetValue(id);
    for (qsizetype i = 1; i < FieldCount(); ++i) {
      const TMemoryField* column = Fields(i);
      WriteTableFieldToRecordField(column, target->AddField(column->FieldName()), &lastStamp);
    }
    if (!isDefaults) ARecords->AddRecord(target);
    target->EndUpdate();
  }
}

void TVirtualRecordTable::WriteRecordToTable(const TRecord* ARecord) {
  // Pairing by position makes sense only with equal counts; on a mismatch nothing is written and
  // the caller is not told.
  if (!ARecord || ARecord->Count() != FieldCount()) return;
  for (qsizetype i = 0; i < FieldCount(); ++i)
    WriteRecordFieldToTableField(ARecord->Fields(i), Fields(i));
}

void TVirtualRecordTable::WriteTableToRecord(TRecord* ARecord) const {
  if (!ARecord || ARecord->Count() != FieldCount()) return;
  // Without a current row the record is emptied, so it does not keep the values of an earlier row.
  if (!HasCurrentRow()) {
    ARecord->ClearAllFieldValues();
    return;
  }
  for (qsizetype i = 0; i < FieldCount(); ++i)
    WriteTableFieldToRecordField(Fields(i), ARecord->Fields(i));
}

void TVirtualRecordTable::WriteRecordFieldToTableField(const TRecordField* ARecordField,
                                                       TMemoryField* ATableField) {
  if (!ARecordField || !ATableField) return;
  const QString text = ARecordField->StrValue();
  // An empty date stays empty rather than becoming day 0 (1899-12-30) on the way back.
  if (text.isEmpty() &&
      (ATableField->DataType() == ftDate || ATableField->DataType() == ftDateTime)) {
    ATableField->Clear();
    return;
  }
  switch (ATableField->DataType()) {
  case ftDate:
    ATableField->SetAsDateTime(ALTFormatText().TextToDate(text));
    break;
  case ftDateTime:
    ATableField->SetAsDateTime(ALTFormatText().TextToDateTime(text));
    break;
  default:
    ATableField->SetAsString(text);
  }
}

void TVirtualRecordTable::WriteTableFieldToRecordField(const TMemoryField* ATableField,
                                                       TRecordField* ARecordField,
                                                       TLastStamp* ALastStamp) {
  if (!ATableField || !ARecordField) return;
  // The type first: only a date column asks whether the cell is empty.
  const TFieldType type = ATableField->DataType();
  // The counterpart of the empty text in WriteRecordFieldToTableField: a null date becomes an
  // empty text and returns as a cleared cell.
  if ((type == ftDate || type == ftDateTime) && ATableField->IsNull()) {
    ARecordField->SetValue(QString());
    return;
  }
  switch (type) {
  case ftDate:
    ARecordField->SetValue(ALTFormatText().DateToText(ATableField->AsDateTime()));
    break;
  case ftDateTime: {
    const TDateTime value = ATableField->AsDateTime();
    if (!ALastStamp) {
      ARecordField->SetValue(ALTFormatText().DateTimeToText(value));
      break;
    }
    // Formats only when the value differs from the previous one: stamps A, A, B, A are formatted
    // three times. "Known" is needed because the initial Value of 0 could also be a real date. All
    // date-time columns of a row share this one entry.
    if (!ALastStamp->Known || ALastStamp->Value != value)
      *ALastStamp = {true, value, ALTFormatText().DateTimeToText(value)};
    ARecordField->SetValue(ALastStamp->Text);
    break;
  }
  default:
    // A text cell is the value AsString gives: it goes over without being made again.
    if (const QVariant* cell = ATableField->Place(); cell && cell->typeId() == QMetaType::QString)
      ARecordField->SetValue(*cell);
    else
      ARecordField->SetValue(ATableField->AsString());
  }
}

// A differing field count means unequal. Otherwise the first differing text decides, and a missing
// record field counts as empty text.
bool TVirtualRecordTable::ValuesEqual(const TRecord* ARecord, bool AIncludeID) const {
  if (!ARecord || ARecord->Count() != FieldCount()) return false;
  for (qsizetype i = 0; i < FieldCount(); ++i) {
    if (i == 0 && !AIncludeID) continue;
    if (ARecord->FieldNames(i).compare(QStringLiteral("Modified"), Qt::CaseInsensitive) == 0)
      continue;
    const TRecordField* field = ARecord->Fields(i);
    if ((field ? field->StrValue() : QString()) != Fields(i)->AsString()) return false;
  }
  return true;
}

QString TVirtualRecordTable::EncodeDefaultRecordID(const QString& AID) {
  return QLatin1Char('_') + AID;
}

// Drops the first character without looking at it, so ask IsDefaultRecord first: "_12" gives "12",
// but a plain "12" would give "2".
QString TVirtualRecordTable::DecodeDefaultRecordID(const QString& AID) {
  return AID.mid(1);
}

// The prefix is the sole mark of a default row, so the ID of an ordinary record must not begin
// with an underscore.
bool TVirtualRecordTable::IsDefaultRecord(const QString& AID) {
  return AID.startsWith(QLatin1Char('_'));
}
