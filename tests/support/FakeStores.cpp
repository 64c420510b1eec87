/*
 * Keeps one table's fields and records in memory and takes the store's part in messaging and
 * record exchange. Open names the table, DefineFields comes before records are made because they
 * are built from the definitions, and Twin links the two stores of an exchange. Both transfers run
 * on the local user store: its exchange slots hold the record IDs and switches, and values pass
 * between its records and the twin's. Messages, erased IDs and uploaded IDs are collected in lists
 * that tests can compare.
 */
#include "FakeStores.h"

#include "core/bus/vqn_Infos.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"

#include <algorithm>

namespace {
const QString SlotDownloadRecords = QStringLiteral("Download Records");
const QString SlotUploadRecords = QStringLiteral("Upload Records");
} // namespace

const TAgentClass* TMemoryStore::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TMemoryStore, TAgent>();
  return cls;
}

TMemoryStore::TMemoryStore(const TAgentCreateArgs& AArgs)
    : TAgent(AArgs), FFieldDefinitions(std::make_unique<TFieldDefinitionList>()),
      FRecords(std::make_unique<TRecordList>()),
      FDownloadedNew(std::make_unique<TRecordList>(nullptr, false)),
      FDownloadedModified(std::make_unique<TRecordList>(nullptr, false)) {
  FFieldDefinitions->SetProxy(this);
  FRecords->SetProxy(this);
  FDownloadedNew->SetProxy(this);
  FDownloadedModified->SetProxy(this);
}

TMemoryStore::~TMemoryStore() {
  // The download lists refer to records held by FRecords, so they go first. The field definitions
  // are left to member destruction and thus outlive the records.
  FDownloadedNew.reset();
  FDownloadedModified.reset();
  FRecords.reset();
}

void TMemoryStore::Open(const QString& ATableName, qint32 ATableID, TKind AKind) {
  FTableName = ATableName;
  FTableID = ATableID;
  FKind = AKind;
}

void TMemoryStore::CreateSlots() {
  TAgent::CreateSlots();
  // Entries and Flag find these slots by name. A name changed here but not there raises no error:
  // it reads as an empty list or as false.
  for (const QString& name :
       {SlotDownloadRecords, SlotUploadRecords, QStringLiteral("Reading Permission Domain"),
        QStringLiteral("Reading Permission User"), QStringLiteral("Writing Permission Domain"),
        QStringLiteral("Writing Permission User")})
    FSlots->AddSlotText(name, name, QString(), true)->SetInitSavable(false);
  for (const QString& name :
       {QStringLiteral("Exchange Modified Only"), QStringLiteral("Exchange Refresh Only"),
        QStringLiteral("Modify Reading Permission"), QStringLiteral("Modify Writing Permission")})
    FSlots->AddSlotBoolean(name, name, false, true)->SetInitSavable(false);
}

void TMemoryStore::DefineFields(std::initializer_list<const char*> AFieldNames) {
  for (const char* name : AFieldNames)
    FFieldDefinitions->AddFieldDefinition(QString::fromUtf8(name), ftString, 40);
}

void TMemoryStore::DefineFields(const QStringList& AFieldNames) {
  for (const QString& name : AFieldNames)
    FFieldDefinitions->AddFieldDefinition(name, ftString, 40);
}

QStringList TMemoryStore::FieldNames() const {
  QStringList names;
  for (qsizetype i = 0; i < FFieldDefinitions->Count(); ++i)
    if (const TFieldDefinition* field = FFieldDefinitions->FieldDefinitions(i))
      names << field->FieldName();
  return names;
}

TRecord* TMemoryStore::AddRecord(std::initializer_list<const char*> AValues) {
  QStringList values;
  for (const char* value : AValues)
    values << QString::fromUtf8(value);
  return AddRecord(values);
}

TRecord* TMemoryStore::AddRecord(const QStringList& AValues) {
  auto* record = new TRecord(FRecords.get());
  record->BeginUpdate();
  record->Build();
  for (qsizetype i = 0; i < AValues.size(); ++i)
    record->SetValues(i, AValues.at(i));
  FRecords->AddRecord(record);
  record->EndUpdate();
  // MakeRecord makes no such call; only records added here start out as saved.
  record->Saved();
  return record;
}

void TMemoryStore::Twin(TMemoryStore* ALocal, TMemoryStore* ARemote) {
  // The twin is held by a QPointer, which turns null when that store is destroyed; transfers then
  // do nothing.
  ALocal->FTwin = ARemote;
  ARemote->FTwin = ALocal;
}

QString TMemoryStore::RecordCaption(const TRecord* ARecord) const {
  return ARecord ? ARecord->Name() : QString();
}

bool TMemoryStore::MakeRecord(TRecord* ASuperRecord, TRecord*& ARecord, QString& AError) {
  // Cleared first, so a caller sees null on failure and not an old pointer.
  ARecord = nullptr;
  if (FailMakeRecord) {
    AError = QStringLiteral("No record factory.");
    return false;
  }
  const IUserAgent* user = Services().UserAgent;
  const QString userID = user ? user->GetUserID() : QStringLiteral("0");
  auto* record = new TRecord(FRecords.get());
  record->BeginUpdate();
  record->Build();
  // A counter below 0 is raised to 0, so numbering starts at 1. With a highest counter of 4, user
  // "3" gets "3-5".
  record->SetID(TRecord::ComposeID(userID, std::max(FRecords->RetrieveIDCounter(), 0) + 1));
  FRecords->AddRecord(record);
  record->EndUpdate();
  if (ASuperRecord) ASuperRecord->AddSubRecord(record);
  ARecord = record;
  return true;
}

bool TMemoryStore::EraseRecord(const QString& ARecordID, QString& AText) {
  TRecord* record = FRecords->GetByID(ARecordID);
  if (!record) {
    Informer()->NotifyFailed(QStringLiteral("Record not found ") + ARecordID);
    return false;
  }
  if (Protected.contains(ARecordID)) {
    Informer()->NotifySkipped(QStringLiteral("Record is protected for system integrity ") +
                              record->Caption());
    return false;
  }
  // Both refusals above report through the informer and leave AText as it was.
  AText.clear();
  Erased << ARecordID;
  FRecords->RemoveRecord(record);
  return true;
}

QStringList TMemoryStore::Entries(const QString& ASlotName) const {
  const TSlot* slot = Slots()->GetSlotByName(ASlotName);
  return slot ? ValueTextToEntries(slot->Value()) : QStringList();
}

bool TMemoryStore::Flag(const QString& ASlotName) const {
  const TSlot* slot = Slots()->GetSlotByName(ASlotName);
  return slot && slot->VBoolean();
}

void TMemoryStore::DownloadRecords(bool) {
  // Cleared even if there is no twin, so the lists never show the result of an earlier download.
  FDownloadedNew->Clear();
  FDownloadedModified->Clear();
  const TMemoryStore* remote = IsLocalUserStore() ? FTwin.data() : nullptr;
  if (!remote) return;
  for (const QString& id : Entries(SlotDownloadRecords)) {
    const TRecord* source = remote->Records()->GetByID(id);
    if (!source) continue;
    if (TRecord* present = FRecords->GetByID(id)) {
      // Equal times count as not older: under this switch only a remote record modified later
      // replaces the local one.
      if (Flag(QStringLiteral("Exchange Modified Only")) &&
          present->VModified() >= source->VModified())
        continue;
      // A record with equal values is left alone and does not appear among the modified ones.
      if (!present->ValuesDiffer(source)) continue;
      // The values change inside the existing record, so pointers to it stay valid.
      present->AdoptValues(source);
      FDownloadedModified->Add(present);
    } else if (!Flag(QStringLiteral("Exchange Refresh Only"))) {
      TRecord* copy = FRecords->AddRecordCopy(source);
      FDownloadedNew->Add(copy);
    }
  }
}

void TMemoryStore::UploadRecords(bool) {
  TMemoryStore* remote = IsLocalUserStore() ? FTwin.data() : nullptr;
  if (!remote) return;
  const bool modifyRead = Flag(QStringLiteral("Modify Reading Permission"));
  const bool modifyWrite = Flag(QStringLiteral("Modify Writing Permission"));
  // Composed once, as all records of one upload get the same permissions.
  const QString read = TRecord::ComposePerms(Entries(QStringLiteral("Reading Permission User")),
                                             Entries(QStringLiteral("Reading Permission Domain")));
  const QString write = TRecord::ComposePerms(Entries(QStringLiteral("Writing Permission User")),
                                              Entries(QStringLiteral("Writing Permission Domain")));
  const IUserAgent* user = Services().UserAgent;
  for (const QString& id : Entries(SlotUploadRecords)) {
    TRecord* record = FRecords->GetByID(id);
    if (!record) continue;
    // New permissions go into the local record first, so the remote copy made below carries them
    // and both sides agree. Without a user agent they stay unchanged, but the record is still
    // uploaded.
    if (user && user->CanChangePermission(record)) {
      if (modifyRead) record->SetPermRead(read);
      if (modifyWrite) record->SetPermWrite(write);
    }
    if (TRecord* target = remote->Records()->GetByID(id))
      target->AdoptValues(record);
    else
      remote->Records()->AddRecordCopy(record);
    // IDs without a local record were skipped above and are not listed.
    Uploaded << id;
  }
}

void TMemoryStore::MessageHandler(TAgentMessage& AMessage) {
  // The cast gives null for a missing tag or one that is no record. Message 12 is then kept as
  // "12", and with record "3-5" as "12:3-5".
  const auto* record = dynamic_cast<const TRecord*>(AMessage.Tag);
  Received << QString::number(AMessage.ID) + (record ? QLatin1Char(':') + record->ID() : QString());
  ReceivedTexts << AMessage.Text1;
  TAgent::MessageHandler(AMessage);
}
