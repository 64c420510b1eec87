// The store of one table of a local database (TLocalProxy): the table kept as a file in the rowset
// form, "<Table>.xml" in the database folder.
#pragma once

#include "storage/vqn_Agents_Proxy.h"

#include <QString>

#include <functional>
#include <memory>

class TSafeStringList;
class TVirtualRecordTable;

// The file of a table in a folder: "<table>.xml", or the file already there whose extension
// differs only in letter case ("<table>.XML"), so that a listed table reads and writes its own
// file.
QString TableFileIn(const QString& AFolder, const QString& ATableName);
// The same for many tables of one folder, with the folder's files listed once by the caller
// (QDir::entryList(QDir::Files)).
QString TableFileIn(const QString& AFolder, const QString& ATableName, const QStringList& AFiles);

// Saves of local tables that belong together (a new item and the theme that takes it in). While
// one lives, and after it until the message queue has run dry (the saves its messages set off are
// done), each local table's file waits here in its latest content; then all of them reach the disk
// in one step: every file or, when one cannot be written, none. After a failure the files and the
// records stay as unsaved as before, and each table left unwritten says why. One made while saves
// wait joins them.
class TTableSaveGroup {
public:
  TTableSaveGroup();
  ~TTableSaveGroup();
  TTableSaveGroup(const TTableSaveGroup&) = delete;
  TTableSaveGroup& operator=(const TTableSaveGroup&) = delete;
  // Saves wait now.
  static bool Waiting();

private:
  static void WriteWaiting();
};

class TLocalProxy : public TProxy {
  PEMLA_AGENT_CLASS
public:
  explicit TLocalProxy(const TAgentCreateArgs& AArgs);
  ~TLocalProxy() override;

  // Makes the store of a table and reads it. The folder serves a store outside a manager; a
  // manager's "Database Folder" takes its place otherwise.
  template <class T = TLocalProxy>
  static T* Create(TAgentList* AOwner, TAgent* AManager, const QString& ATableName,
                   const QString& AFolder = QString()) {
    T* proxy = MakeAgent<T>({.Owner = AOwner, .Manager = AManager, .IntraClassName = ATableName});
    static_cast<TLocalProxy*>(proxy)->FDatabaseFolder = AFolder;
    static_cast<TLocalProxy*>(proxy)->OpenStore();
    return proxy;
  }

  // The manager's "Database Folder", else the folder given at creation; no trailing separator.
  QString DatabaseFolder() const;
  // The table's file in the database folder (TableFileIn); empty when the table name is no
  // identifier or there is no folder.
  QString TableFileName() const;
  TSafeStringList* BodyIDs() const { return FBodyIDs.get(); }
  // Why the table file could not be read; while set, the file is never written over.
  QString LoadError() const { return FLoadError; }
  // Why the last save of the modified table failed; empty once a save succeeded.
  QString SaveError() const { return FSaveError; }

  QString OpenTable() override;
  void ReadFieldDefinitions() override;
  void ReadRecords() override;
  QString NewRecord(TRecord*& ARecord) override;
  QString DeleteRecord(const QString& ARecordID) override;
  QString SaveRecord(TRecord* ARecord) override;
  QString SaveTable() override;
  void NotifySaved(const QString& ARecordID) override;
  TMemoryDataSet* GetDataSet() const override;
  QString LookupRec(const QString& AFieldName, const QString& AValue, TRecord* ARecord,
                    bool& ADone) override;
  // Writes the Defaults row (the ID counter) into the file.
  QString SaveIDCounter();
  // Writes the table's shipped content as "<table>.xml" into another folder.
  // Empty on success, else what failed (also reported).
  QString SaveBody(const QString& AFolder);

  // IRecordStore
  TVirtualRecordTable* VTable() const override { return FVTable.get(); }

protected:
  void CreateTable() override;
  bool GetTableModified() const override;
  void ComposeIdentity() override;
  void CreateObjects() override;
  void RegisterTaskEvents() override;
  QString GetClassCaption() const override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void Response_CodesChanged(TAgentMessage& AMessage) override;
  // Tables of the user database carry the permission fields from the start.
  virtual bool HasPermissionFields() const { return false; }

private:
  void BuildStandardTable();
  void AddMissingColumns();
  friend class TTableSaveGroup;
  // The record into the data set's current row (appended or edited); false when the fields
  // do not match the columns.
  bool WriteRow(const TRecord* ARecord);
  // Row 0 carries the Defaults record's ID; false when row 0 holds no Defaults row.
  bool WriteCounterRow();
  // Writes the data set as the table file, or leaves it to the waiting saves; AWritten runs once
  // it is on the disk.
  QString SaveFile(std::function<void()> AWritten = {});
  // SaveTable; AWritten runs after the records count as saved.
  QString SaveWholeTable(std::function<void()> AWritten);
  QString RefusalText() const;
  TAgent* AgentOfClass(const QString& AClassName) const;
  void Response_SaveRecords(TAgentMessage& AMessage);
  void Response_AddPermissionFields(TAgentMessage& AMessage);
  void Response_StoreResourceRecords(TAgentMessage& AMessage);
  void Response_StructureRecords(TAgentMessage& AMessage);

  std::unique_ptr<TVirtualRecordTable> FVTable;
  std::unique_ptr<TSafeStringList> FBodyIDs;
  QString FDatabaseFolder;
  QString FLoadError;
  QString FSaveError;
  // The standard table was made for a missing file and waits for its first save.
  bool FNewTable{false};
};
