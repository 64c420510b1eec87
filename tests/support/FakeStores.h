// An in-memory record store that is an agent, as the real stores are: a local user store or a
// remote store, twinned for exchange, with the exchange slots a transfer reads.
#pragma once

#include "FakeServices.h"
#include "core/agents/vqn_Agents.h"

#include <QStringList>

#include <initializer_list>
#include <memory>

class TMemoryStore : public TAgent, public IRecordStore {
  PEMLA_AGENT_CLASS
public:
  using TKind = TFakeRecordStore::TKind;

  explicit TMemoryStore(const TAgentCreateArgs& AArgs);
  ~TMemoryStore() override;

  // Gives the store its table; the store answers as a store from then on.
  void Open(const QString& ATableName, qint32 ATableID, TKind AKind);
  // String fields of size 40, in order.
  void DefineFields(std::initializer_list<const char*> AFieldNames);
  void DefineFields(const QStringList& AFieldNames);
  QStringList FieldNames() const;
  // A record filled from the values in field order, appended as saved.
  TRecord* AddRecord(std::initializer_list<const char*> AValues);
  TRecord* AddRecord(const QStringList& AValues);
  // Pairs a local user store with the remote store of its table (both ways).
  static void Twin(TMemoryStore* ALocal, TMemoryStore* ARemote);

  // IRecordStore
  QString GetTableName() const override { return FTableName; }
  qint32 TableID() const override { return FTableID; }
  TRecordList* Records() const override { return FRecords.get(); }
  TFieldDefinitionList* FieldDefinitions() const override { return FFieldDefinitions.get(); }
  QString RecordCaption(const TRecord* ARecord) const override;
  bool IsRemoteStore() const override { return FKind == TKind::Remote; }
  bool IsLocalUserStore() const override { return FKind == TKind::LocalUser; }
  IRecordStore* GetRemoteProxy() const override {
    return IsLocalUserStore() ? FTwin.data() : nullptr;
  }
  IRecordStore* GetLocalProxy() const override { return IsRemoteStore() ? FTwin.data() : nullptr; }
  TSlotList* ExchangeSlots() const override { return Slots(); }
  TRecordList* DownloadedNewRecords() const override { return FDownloadedNew.get(); }
  TRecordList* DownloadedModifiedRecords() const override { return FDownloadedModified.get(); }
  // A record "<user>-<counter>" (the plain counter for the administrator) after the highest
  // counter of the user's records.
  bool MakeRecord(TRecord* ASuperRecord, TRecord*& ARecord, QString& AError) override;
  // Refuses the IDs in Protected.
  bool EraseRecord(const QString& ARecordID, QString& AText) override;
  // Copies the chosen remote records in: a present record takes the remote values (skipped under
  // "Modified Only" unless older), an absent one is added unless "Refresh Only".
  void DownloadRecords(bool AShowProgress) override;
  // Saves the chosen local records into the remote store, with new permissions where the user
  // may change them. Like the store it stands for, it does not check writing permission itself.
  void UploadRecords(bool AShowProgress) override;

  void MessageHandler(TAgentMessage& AMessage) override;

  // What the store received ("number" or "number:record ID"), what it erased and uploaded.
  QStringList Received;
  // The first text of each message received, in the same order.
  QStringList ReceivedTexts;
  QStringList Erased;
  QStringList Uploaded;
  QStringList Protected;
  bool FailMakeRecord{false};

protected:
  void CreateSlots() override;

private:
  QStringList Entries(const QString& ASlotName) const;
  bool Flag(const QString& ASlotName) const;

  QString FTableName;
  qint32 FTableID{-1};
  TKind FKind{TKind::Local};
  QPointer<TMemoryStore> FTwin;
  std::unique_ptr<TFieldDefinitionList> FFieldDefinitions;
  std::unique_ptr<TRecordList> FRecords;
  std::unique_ptr<TRecordList> FDownloadedNew;
  std::unique_ptr<TRecordList> FDownloadedModified;
};
