// The in-memory record table: a data set whose columns follow a table's field definitions.
#pragma once

#include "core/records/vqn_MemoryDataSet.h"

#include <QString>

#include <memory>

class IRecordStore;
class TFieldDefinitionList;
class TRecord;
class TRecordField;
class TRecordList;

class TVirtualRecordTable : public TMemoryDataSet {
public:
  // The active record is made and built from the store's field definitions.
  explicit TVirtualRecordTable(IRecordStore* AProxy);
  ~TVirtualRecordTable() override;

  TRecord* ActiveRecord() const { return FActiveRecord.get(); }
  IRecordStore* Proxy() const { return FProxy; }
  // The store's field definitions; nil without a store.
  virtual TFieldDefinitionList* FieldDefinitions() const;

  // The active record anew, from the store's present field definitions.
  void BuildActiveRecord();
  // The data set's columns become one per field definition.
  void BuildFields();
  // Appends one definition per data-set column to the list.
  void FillFieldDefinitions(TFieldDefinitionList* AFieldDefinitions) const;
  // Every row becomes a record of the list; a default row fills the defaults record instead.
  void FillRecords(TRecordList* ARecords);
  // Both need equal field counts; the caller appends or edits the row and posts it.
  void WriteRecordToTable(const TRecord* ARecord);
  void WriteTableToRecord(TRecord* ARecord) const;
  static void WriteRecordFieldToTableField(const TRecordField* ARecordField,
                                           TMemoryField* ATableField);
  // The text of the last date and time written, kept by a caller that writes many rows: the rows
  // of a table mostly share their time stamps (the format stays the same meanwhile).
  struct TLastStamp {
    bool Known{false};
    TDateTime Value{0};
    QString Text;
  };
  static void WriteTableFieldToRecordField(const TMemoryField* ATableField,
                                           TRecordField* ARecordField,
                                           TLastStamp* ALastStamp = nullptr);
  void SnapActiveRecord() { WriteTableToRecord(FActiveRecord.get()); }
  // Compares texts position by position, skipping "Modified" and, unless asked, the ID.
  bool ValuesEqual(const TRecord* ARecord, bool AIncludeID) const;

  // A row whose ID begins with "_" holds the table's defaults record.
  static QString EncodeDefaultRecordID(const QString& AID);
  static QString DecodeDefaultRecordID(const QString& AID);
  static bool IsDefaultRecord(const QString& AID);

private:
  IRecordStore* FProxy{nullptr};
  std::unique_ptr<TRecord> FActiveRecord;
};
