// The record stores of the metadata tables: the table schema, the store base (TProxy), the list of
// stores and the directory that finds a table's store by name.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/system/vqn_Services.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TFieldDefinitionList;
class TMemoryDataSet;
class TProxy;
class TProxyManager;
struct TProxyReferenceNames;
class TRecord;
class TRecordList;
class TSQLBuilder;
class TSafeStringList;

// What the store windows send for the field commands, named for what the store does.
constexpr qint32 msgEraseDuplicates = msgProxyTask32;
constexpr qint32 msgCleanFieldValues = msgProxyTask34;
constexpr qint32 msgClearRecords = msgProxyTask63;

using TEventGetRecordCaption = std::function<QString(const TRecord* ARecord)>;

class TProxy : public TAgent, public IRecordStore {
  PEMLA_AGENT_CLASS
public:
  explicit TProxy(const TAgentCreateArgs& AArgs);
  ~TProxy() override;

  // Makes a store of the table in the owner list and opens it; the table steps run while the
  // store counts as being created.
  template <class T>
  static T* Create(TAgentList* AOwner, TAgent* AManager, const QString& ATableName) {
    T* proxy = MakeAgent<T>({.Owner = AOwner, .Manager = AManager, .IntraClassName = ATableName});
    static_cast<TProxy*>(proxy)->OpenStore();
    return proxy;
  }

  // The fixed number of a metadata table, names compared exactly; -1 for any other text.
  static qint32 TableNameToID(const QString& ATableName);
  // The names of the schema, in the order of their numbers.
  static QStringList SchemaTableNames();

  QString TableName() const { return IntraClassName(); }
  // The "TableTypeID" of the table's record in the "Table" table; -1 without one.
  int TableTypeID() const;
  TRecordList* DeletedRecords() const { return FDeletedRecords.get(); }
  TRecordList* ImportRecordList() const { return FImportRecordList.get(); }
  TSQLBuilder* SQL() const { return FSQL.get(); }
  bool AutoID() const { return FAutoID; }
  void SetAutoID(bool AValue) { FAutoID = AValue; }
  // The record the record-value slots show; nil when none.
  TRecord* ActiveRecord() const;
  void SetActiveRecord(TRecord* ARecord);
  // The user store manager's stores, and any store for the administrator.
  bool Editable() const;
  TProxy* ClassificationProxy() const;
  QString ConstantsCode() const;
  TProxy* RemoteProxy() const { return GetRemoteProxyStore(); }
  const TEventGetRecordCaption& OnGetRecordCaption() const { return FOnGetRecordCaption; }
  void SetOnGetRecordCaption(TEventGetRecordCaption AValue) {
    FOnGetRecordCaption = std::move(AValue);
  }

  // Captions: "" for nil; the caption of the record of that ID, else "Unknown <table> ID (<ID>)".
  QString RecordCaption(const QString& AID) const { return RecordCaptionByID(AID); }
  QString RecordCaption(int AID) const { return RecordCaptionByID(QString::number(AID)); }
  // The ID when a record has it, else -1.
  int ScreenIDInt(int AID) const;
  int ScreenIDInt(const QString& AID) const;
  // The store of the table a field refers to ("Area1ID" and "AreaID" refer to "Area", "ClassID"
  // to this table's class table); nil for "ID" and other names.
  TProxy* FieldNameToProxy(const QString& AFieldName) const;

  // Operations that report their failure as a text; an empty text is success.
  QString MakeRecord(TRecord* ASuperRecord, TRecord*& ARecord);
  QString EraseRecord(const QString& ARecordID);
  QString LoadRecord(TRecord* ARecord) override;

  // What each kind of store fills in.
  virtual void ReadFieldDefinitions();
  virtual QString OpenTable() = 0;
  virtual void NotifySaved(const QString& ARecordID);
  virtual void ReadRecords();
  virtual QString SaveTable() { return {}; }
  virtual QString DeleteRecord(const QString& ARecordID) = 0;
  virtual TMemoryDataSet* GetDataSet() const = 0;
  virtual TProxy* GetRemoteProxyStore() const { return nullptr; }
  virtual QString NewRecord(TRecord*& ARecord) = 0;
  virtual QString SaveRecord(TRecord* ARecord);
  virtual bool IsErasableRecord(const QString& ARecordID) const { return true; }
  virtual QString LookupID(const QString& AField, const QString& AValue, QString& AID);
  virtual QString LookupID(const QStringList& AFieldNames, const TRecord* ARecord, QString& AID);
  virtual QString LookupRec(const QString& AFieldName, const QString& AValue, TRecord* ARecord,
                            bool& ADone);
  virtual QString ReadFileFromField(const QString& AID, const QString& AFieldName,
                                    const QString& AFile);
  virtual QString UpdateRecord(TRecord* ARecord);
  virtual QString UpdateRecord(const QString& AID, const QStringList& AFieldNames,
                               const TRecord* ASrcRecord);
  virtual QString WriteFileToField(const QString& AID, const QString& AFieldName,
                                   const QString& AFile);

  void Finalize() override;
  void Refresh() override;
  // Builds the record-value and field-definition slots anew, the first record active.
  void BuildRecordSlots();
  // Runs ACall before the store frees its rows (when they are read anew, cleared, or the store
  // goes; AStoreGoes tells the last), so that whoever holds them lets go while they are still
  // readable. One call per context: a later one replaces it, an empty one withdraws it, and a
  // call whose context has gone is skipped.
  void WhenRowsGo(QObject* AContext, std::function<void(bool AStoreGoes)> ACall);

  // IRecordStore
  QString GetTableName() const override { return TableName(); }
  qint32 TableID() const override { return FTableID; }
  TRecordList* Records() const override { return FRecords.get(); }
  TFieldDefinitionList* FieldDefinitions() const override { return FFieldDefinitions.get(); }
  QString RecordCaption(const TRecord* ARecord) const override;
  IRecordStore* GetRemoteProxy() const override { return GetRemoteProxyStore(); }
  bool MakeRecord(TRecord* ASuperRecord, TRecord*& ARecord, QString& AError) override;
  bool EraseRecord(const QString& ARecordID, QString& AText) override;
  TSlotList* ExchangeSlots() const override { return Slots(); }

protected:
  // Runs CreateTable while the store counts as being created (the step after the set-up).
  void OpenStore();
  // Opens the table and reads its definitions (and, in subclasses, its records).
  virtual void CreateTable();
  // Whether anything waits to be saved: definitions, records, deletions.
  virtual bool GetTableModified() const;

  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void UpdateModified() override;
  QString GetClassCaption() const override { return QStringLiteral("Proxy"); }
  bool GetEnabled() const override;
  bool SlotGetEditable(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) override;
  // A store lists only stores: an agent of any other kind entering (thousands of themes a download
  // brings) need not tell it.
  const TAgentClass* NetworkInterest() const override { return StaticAgentClass(); }
  void Response_RefreshDefinition(TAgentMessage& AMessage) override;

  // The values of the active record in the record-value slots, without their logic.
  void ShowActiveRecord();
  // Empties the records; unless the store is being made, every agent hears of it.
  void ClearRecords();
  // The records-modified event of the record lists.
  void RecordsModified(const QString& ARecordID);
  // "Record not found", "protected" and erase texts name the ID as "(ID = x)".
  static QString IDText(const QString& AID);
  bool IsAdministrator() const;

  std::unique_ptr<TRecordList> FRecords;
  QString FActiveRecordID;
  std::unique_ptr<TRecordList> FImportRecordList;
  std::unique_ptr<TFieldDefinitionList> FFieldDefinitions;
  std::unique_ptr<TRecordList> FDeletedRecords;
  TEventGetRecordCaption FOnGetRecordCaption;
  qint32 FTableID{-1};
  std::unique_ptr<TSQLBuilder> FSQL;
  bool FAutoID{false};

private:
  bool References(const TProxy* AOther) const;
  // What the fields refer to, read once per TProxyReferenceScope.
  const TProxyReferenceNames& KeptReferenceNames() const;
  const TProxyReferenceNames& KeepReferenceNames() const;
  // Takes back a slot edit the schema refuses, telling the user why.
  void RefuseSlotValue(TSlot* ASlot, const QString& AText);
  void FieldSlotChanged(TSlot* ASlot);
  // After the user edited a record's "Code": asks whether the code scheme's entry follows.
  void OfferCodeSchemeUpdate(const TRecord* ARecord, const QString& ACode);
  void Response_InsertField(TAgentMessage& AMessage);
  void Response_DeleteField(TAgentMessage& AMessage);
  void Response_AddRecord(TAgentMessage& AMessage);
  void Response_DeleteRecord(TAgentMessage& AMessage);
  void Response_DuplicateRecords(TAgentMessage& AMessage);
  void Response_ImportRecords(TAgentMessage& AMessage);
  void Response_CleanFieldValues(TAgentMessage& AMessage);
  void Response_EraseDuplicates(TAgentMessage& AMessage);
  void Response_ClearRecords(TAgentMessage& AMessage);
  void Response_RecordCreated(TAgentMessage& AMessage);
  void Response_RefreshCaptions(TAgentMessage& AMessage);
  void Response_RecordChanged(TAgentMessage& AMessage);
  void Response_CheckDefinition(TAgentMessage& AMessage);
  void Response_ShowRecord(TAgentMessage& AMessage);
  void Response_SynchronizeRemote(TAgentMessage& AMessage);
  void Response_UpdateDefaultRecord(TAgentMessage& AMessage);
  // The slot of the field's value or definition; nil when none.
  TSlot* FieldSlot(const QString& ANameBase, qsizetype AIndex) const;
  // The index of a defined field; -1 with the defect reported for any other name.
  qsizetype DefinedFieldIndex(const QString& AFieldName) const;
  void FieldsChanged();

  // The record-value and field-definition slots without a value.
  void MakeRecordSlots();
  void PutOffRecordSlots();
  void MakeDeferredSlots() override;

  QString FDeferredActiveRecordID;
  // Valid while the scope of that number lives.
  mutable const TProxyReferenceNames* FReferenceNames{nullptr};
  mutable quint64 FReferenceScope{0};
  std::vector<std::pair<QPointer<QObject>, std::function<void(bool)>>> FRowsGoing;
  void RowsGo(bool AStoreGoes);
};

// The stores of a manager: a uniform list of TProxy agents.
class TProxyList : public TUniformAgentList {
public:
  explicit TProxyList(bool AOwnsAgents = false);
  // Nil outside the list.
  TProxy* GetProxy(qsizetype AIndex) const;
  TProxy* Proxies(qsizetype AIndex) const { return GetProxy(AIndex); }
  // The first store in list order whose table name is the name, letter case ignored; nil for ""
  // or none. Asked several times per record while a database compiles, so answered from an index
  // by lowered table name, made again after any entry leaves or moves.
  TProxy* GetProxyByTable(const QString& ATableName) const;

protected:
  void ObjectAdded(TObject* AObject) override;
  void ObjectRemoved(TObject* AObject) override;
  void ObjectsReordered() override;

private:
  mutable QHash<QString, TProxy*> FByTable;
  // The answers by the name as asked: the few spellings asked for again and again (by each of
  // thousands of agents made at once) are lowered once. Emptied whenever the index changes.
  mutable QHash<QString, TProxy*> FBySpelling;
  mutable bool FByTableStale{true};
};

// While one lives, each store answers which stores it refers to from the names its fields point
// at, read once rather than at every question: when a manager's network is made, every store is
// asked about every other one. Likewise the "Table" store's records are found by their DefCode
// through an index (each store asks for its table's type). Only for passes in which no field
// changes, nor the DefCode of a table's record.
class TProxyReferenceScope {
public:
  TProxyReferenceScope();
  ~TProxyReferenceScope();
  Q_DISABLE_COPY(TProxyReferenceScope)

private:
  bool FOwns{false};
};

// The program's store directory: every store finds the store of a table by its name here. The
// three store managers (system, user, remote) register when they are made and answer for their
// databases; local stores announce themselves too, and answer where no manager does.
class TStoreDirectory : public IStoreDirectory {
public:
  IRecordStore* GetSystemProxyByTable(const QString& ATableName) const override;
  IRecordStore* GetProxyAllByTable(const QString& ATableName) const override;
  IRecordStore* GetUserProxyByTable(const QString& ATableName) const override;
  IRecordStore* GetRemoteProxyByTable(const QString& ATableName) const override;
  IRecordStore* LocalStore(const QString& ATableName) const override;
  qint32 TableNameToID(const QString& ATableName) const override;
  void RegisterLocalStore(IRecordStore* AStore) override;
  void UnregisterStore(IRecordStore* AStore) override;

  // The managers, nil when there is none (or no more).
  TProxyManager* SystemManager() const;
  TProxyManager* UserManager() const;
  TProxyManager* RemoteManager() const;
  void SetSystemManager(TProxyManager* AManager);
  void SetUserManager(TProxyManager* AManager);
  void SetRemoteManager(TProxyManager* AManager);

private:
  // Stores and managers are agents: held weakly, so a freed one is never answered.
  QHash<QString, QPointer<QObject>> FLocalStores;
  QPointer<QObject> FSystemManager;
  QPointer<QObject> FUserManager;
  QPointer<QObject> FRemoteManager;
};
