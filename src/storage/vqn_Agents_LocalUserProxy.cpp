#include "storage/vqn_Agents_LocalUserProxy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_Excel.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Memory.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Variables.h"
#include "storage/remote/vqn_Agents_RemoteProxy.h"

namespace {

const QString SlotUploadRecords = QStringLiteral("Upload Records");
const QString LocalUserProxySlotDownloadRecords = QStringLiteral("Download Records");
const QString LocalUserProxySlotModifiedOnly = QStringLiteral("Exchange Modified Only");
const QString SlotRefreshOnly = QStringLiteral("Exchange Refresh Only");
const QString SlotModifyRead = QStringLiteral("Modify Reading Permission");
const QString SlotModifyWrite = QStringLiteral("Modify Writing Permission");
const QString SlotReadUser = QStringLiteral("Reading Permission User");
const QString SlotReadDomain = QStringLiteral("Reading Permission Domain");
const QString SlotWriteUser = QStringLiteral("Writing Permission User");
const QString SlotWriteDomain = QStringLiteral("Writing Permission Domain");
const QString FieldVersion = QString(SeriesLocatorField::Version);
// Fewer fit in the heap's usual steps.
constexpr qsizetype LocalUserProxyRecordsForHeapRoom = 1000;

bool SameFieldNames(const TFieldDefinitionList* A, const TFieldDefinitionList* B) {
  if (!A || !B || A->Count() != B->Count()) return false;
  for (qsizetype i = 0; i < A->Count(); ++i)
    if (A->FieldDefinitions(i)->FieldName() != B->FieldDefinitions(i)->FieldName()) return false;
  return true;
}

int IntegerOr0(const TXMLSlotList& ARegistry, const QString& ASlotName) {
  return ARegistry.VIntegerByName(ASlotName, 0);
}

} // namespace

QString EncodeSeriesLocator(const QStringList& AValues) {
  QStringList values = AValues;
  while (values.size() < 11)
    values << QString();
  if (!values.at(5).isEmpty())
    for (int i = 7; i <= 10; ++i)
      values[i] = QStringLiteral("0");
  TSafeStringList list;
  list.SetDelimiter(QLatin1Char(','));
  list.SetQuoteChar(QLatin1Char('"'));
  list.SetStrictDelimiter(true);
  list.AddStrings(values.mid(0, 11));
  return list.DelimitedText();
}

int MigrateSeriesLocatorRecords(TRecordList* ARecords) {
  if (!ARecords) return 0;
  int migrated = 0;
  ARecords->BeginUpdate();
  for (qsizetype i = 0; i < ARecords->Count(); ++i) {
    TRecord* record = ARecords->Records(i);
    if (!record || record->IntValuesByName(FieldVersion) > 0) continue;
    TXMLSlotList registry;
    registry.SetText(record->Registry());
    const int column = TExcel2007::ColNameToIndex(
        registry.SlotValue(QStringLiteral("Resource Column")).trimmed().toUpper());
    const QString factorText = registry.SlotValue(QStringLiteral("Resource Scaling Factor"));
    const double factor =
        ALTFormatText().IsValidFloat(factorText) ? ALTFormatText().TextToFloat(factorText) : 0;
    const QStringList values{
        QString::number(IntegerOr0(registry, QStringLiteral("Resource Time Span"))),
        QString::number(IntegerOr0(registry, QStringLiteral("Resource CSA Type"))),
        QString::number(IntegerOr0(registry, QStringLiteral("Resource Series Type"))),
        QString::number(IntegerOr0(registry, QStringLiteral("Resource Display Type"))),
        ALTFormatText().FloatToText(factor),
        registry.SlotValue(QStringLiteral("Resource Series Code")),
        registry.SlotValue(QStringLiteral("Resource Sheet")),
        QString::number(std::max(column, 0)),
        QString::number(IntegerOr0(registry, QStringLiteral("Resource Col Shift"))),
        QString::number(IntegerOr0(registry, QStringLiteral("Resource Row"))),
        QString::number(IntegerOr0(registry, QStringLiteral("Resource Row Shift"))),
    };
    record->SetRegistry(EncodeSeriesLocator(values));
    record->SetValuesByName(FieldVersion, QStringLiteral("1"));
    ++migrated;
  }
  ARecords->EndUpdate();
  return migrated;
}

const TAgentClass* TLocalUserProxy::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TLocalUserProxy, TLocalProxy>();
  return cls;
}

TLocalUserProxy::TLocalUserProxy(const TAgentCreateArgs& AArgs) : TLocalProxy(AArgs) {}

TLocalUserProxy::~TLocalUserProxy() {
  // The exchange slots list records of the lists below and of the remote store.
  if (FSlots)
    for (const QString& name : {SlotUploadRecords, LocalUserProxySlotDownloadRecords})
      if (TSlot* slot = SlotByName(name))
        slot->ChangeValueList(static_cast<TObject*>(nullptr), true);
}

int TLocalUserProxy::CurrentVersion(const QString& ATableName) {
  return ATableName == QLatin1String("SeriesLocator") ? 1 : 0;
}

void TLocalUserProxy::CreateObjects() {
  TLocalProxy::CreateObjects();
  // Lists of records the table owns; they never own them.
  FDownloadedModifiedRecords = std::make_unique<TRecordList>(nullptr, false);
  FDownloadedNewRecords = std::make_unique<TRecordList>(nullptr, false);
}

void TLocalUserProxy::CreateExchangeSelectSlots() {
  FSlots->AddSlotHeader(QStringLiteral("Header Exchange Select"), QStringLiteral("Select"));
  FSlots
      ->AddSlotCheckList(SlotUploadRecords, QStringLiteral("Records"), FRecords.get(), QString(),
                         true)
      ->SetInitSavable(false);
  const TProxy* remote = GetRemoteProxyStore();
  FSlots
      ->AddSlotCheckList(LocalUserProxySlotDownloadRecords, QStringLiteral("Records"),
                         remote ? remote->Records() : nullptr, QString(), true)
      ->SetInitSavable(false);
}

void TLocalUserProxy::RegisterTaskEvents() {
  TLocalProxy::RegisterTaskEvents();
  // Member handlers, as the agent's own: no bound method per store, and the registrations of
  // all stores alike are shared.
  const auto add = [this](qint32 AMessageID, void (TLocalUserProxy::*AHandler)(TAgentMessage&)) {
    AddTask(AMessageID, static_cast<void (TAgent::*)(TAgentMessage&)>(AHandler));
  };
  add(msgApplyUserProfile, &TLocalUserProxy::Response_ApplyUserProfile);
  add(msgTakeRemoteSnapshot, &TLocalUserProxy::Response_TakeRemoteSnapshot);
  add(msgUploadRecords, &TLocalUserProxy::Response_UploadRecords);
}

TProxy* TLocalUserProxy::GetRemoteProxyStore() const {
  const IStoreDirectory* stores = Services().Stores;
  return stores ? CachedCast<TProxy>(stores->GetRemoteProxyByTable(TableName())) : nullptr;
}

void TLocalUserProxy::Finalize() {
  // Only user-defined metadata is shown to everybody.
  FSysAdminOnly = TableTypeID() != 2;
  if (!Finalized())
    if (TSlot* slot = SlotByName(SlotUploadRecords)) slot->ChangeValueList(FRecords.get(), true);
  TLocalProxy::Finalize();
}

bool TLocalUserProxy::IsErasableRecord(const QString& ARecordID) const {
  return BodyIDs()->IndexOf(ARecordID) < 0;
}

bool TLocalUserProxy::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (!TLocalProxy::IsValidSlotRecord(ASlot, ARecord) || !ARecord) return false;
  if (ASlot->Name() != SlotReadUser && ASlot->Name() != SlotWriteUser) return true;
  // A user record's ID is the user's: nobody lists himself.
  const IUserAgent* user = Services().UserAgent;
  return !user || ARecord->ID() != user->GetUserID();
}

// ---- download ----

QString TLocalUserProxy::RemoteStampFile() const {
  return QFileInfo(DatabaseFolder()).absolutePath() + QStringLiteral("/RemoteStamps/") +
         TableName() + QStringLiteral(".txt");
}

void TLocalUserProxy::LoadRemoteStamps() {
  if (FRemoteStampsLoaded) return;
  FRemoteStampsLoaded = true;
  QFile file(RemoteStampFile());
  if (!file.open(QIODevice::ReadOnly)) return;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab > 0) FRemoteStamps.insert(line.left(tab), line.mid(tab + 1));
  }
}

void TLocalUserProxy::SaveRemoteStamps() {
  if (!FRemoteStampsChanged) return;
  const QString name = RemoteStampFile();
  QDir().mkpath(QFileInfo(name).absolutePath());
  // A full download stamps every record: the text is put together in room taken once, without a
  // piece made for each line.
  qsizetype size = 0;
  for (auto it = FRemoteStamps.cbegin(); it != FRemoteStamps.cend(); ++it)
    size += it.key().size() + it.value().size() + 2;
  QString text;
  text.reserve(size);
  for (auto it = FRemoteStamps.cbegin(); it != FRemoteStamps.cend(); ++it) {
    text += it.key();
    text += QLatin1Char('\t');
    text += it.value();
    text += QLatin1Char('\n');
  }
  QString error;
  if (WriteFileAtomically(name, text.toUtf8(), &error))
    FRemoteStampsChanged = false;
  else
    FInformer->NotifyFailed(name, error);
}

QString TLocalUserProxy::RemoteStamp(const QString& AID) {
  LoadRemoteStamps();
  return FRemoteStamps.value(AID);
}

void TLocalUserProxy::SetRemoteStamp(const QString& AID, const QString& AStamp) {
  LoadRemoteStamps();
  const auto known = FRemoteStamps.constFind(AID);
  if (known != FRemoteStamps.cend() && *known == AStamp) return;
  FRemoteStamps.insert(AID, AStamp);
  FRemoteStampsChanged = true;
}

void TLocalUserProxy::DownloadRecords(bool AShowProgress) {
  FDownloadedModifiedRecords->Clear();
  FDownloadedNewRecords->Clear();
  const TProxy* remote = GetRemoteProxyStore();
  const TSlot* selection = SlotByName(LocalUserProxySlotDownloadRecords);
  const QStringList ids = ValueTextToEntries(selection ? selection->Value() : QString());
  if (!remote) {
    if (!ids.isEmpty())
      FInformer->NotifyFailed(TableName(), QStringLiteral("Remote database disconnected: nothing "
                                                          "downloaded."));
    return;
  }
  if (ids.isEmpty()) return;
  // Values move by position: both tables must have the same fields.
  if (!SameFieldNames(FFieldDefinitions.get(), remote->FieldDefinitions())) {
    FInformer->NotifyFailed(TableName(),
                            QStringLiteral("Structure of local user database is outdated (table ") +
                                TableName() + QStringLiteral(")."));
    return;
  }
  const TSlot* modifiedOnly = SlotByName(LocalUserProxySlotModifiedOnly);
  const TSlot* refreshOnly = SlotByName(SlotRefreshOnly);
  const bool onlyNewer = modifiedOnly && modifiedOnly->VBoolean();
  const bool noNew = refreshOnly && refreshOnly->VBoolean();
  FRecords->BeginUpdate();
  if (AShowProgress)
    Progress().Init(int(ids.size()), QStringLiteral("Downloading"), true,
                    QStringLiteral("Processing ") + TableName().toLower() +
                        QStringLiteral(" records ..."));
  // Looked up by ID many times: an index of both lists, kept as records are added.
  QHash<QString, const TRecord*> sources;
  sources.reserve(remote->Records()->Count());
  for (qsizetype i = 0; i < remote->Records()->Count(); ++i)
    if (const TRecord* record = remote->Records()->Records(i)) sources.insert(record->ID(), record);
  // Each new record is a copy in many small pieces, and fresh memory costs a fault per page at its
  // first touch: for thousands of new records the heap grows once ahead of them. Those already
  // here are taken over in place and need none.
  qsizetype fresh = 0;
  if (!noNew && ids.size() >= LocalUserProxyRecordsForHeapRoom)
    for (const QString& id : ids)
      if (sources.contains(id) && !FRecords->GetByID(id)) ++fresh;
  const std::size_t bytesPerCopy =
      BytesPerCopiedField * std::size_t(FFieldDefinitions->Count() + 1);
  const THeapRoom room(fresh >= LocalUserProxyRecordsForHeapRoom ? std::size_t(fresh) * bytesPerCopy
                                                                 : 0);
  // The local records are found through the list's own index, kept with it: the table may hold
  // many more records than are sent, and the work follows the rows sent. The records' links of
  // sub-records are made afresh only where they may have changed: a new record, or one whose
  // "Subs" read otherwise now.
  bool renetwork = false;
  const auto* server = dynamic_cast<const TRemoteProxy*>(remote);
  for (const QString& id : ids) {
    if (AShowProgress && Progress().IncCheckBreakByUser()) break;
    const TRecord* source = sources.value(id);
    if (!source) continue;
    // What the user now has seen of the server's row; an upload compares with it.
    if (server) {
      SetRemoteStamp(id, server->StampOf(source));
    } else {
      const TRecordField* stamp = source->ModifiedField();
      SetRemoteStamp(id, stamp ? stamp->StrValue() : QString());
    }
    if (TRecord* local = FRecords->GetByID(id)) {
      if (onlyNewer && local->VModified() >= source->VModified()) continue;
      const bool differs = local->ValuesDiffer(source);
      if (differs) FDownloadedModifiedRecords->Add(local);
      const QString subsBefore = differs && !renetwork ? local->Subs() : QString();
      // Taken as they are, "Modified" included: no stamp of this moment.
      local->BeginUpdate();
      local->AdoptValues(source);
      local->EndUpdate();
      if (differs && !renetwork) renetwork = local->Subs() != subsBefore;
      local->MarkModified();
    } else if (!noNew) {
      TRecord* record = FRecords->AddRecordCopy(source);
      record->MarkModified();
      FDownloadedNewRecords->Add(record);
      renetwork = true;
    }
  }
  if (AShowProgress) Progress().Stop();
  SaveRemoteStamps();
  FRecords->EndUpdate();
  if (renetwork) FRecords->Network();
  FRecords->RecordsModified(QString());
  const qsizetype added = FDownloadedNewRecords->Count();
  const qsizetype changed = FDownloadedModifiedRecords->Count();
  const auto toAll = [this](qint32 AMessageID, qint32 AOption1, const QString& AText1) {
    if (FTask->Active()) {
      FTask->MessagesToAllAgents()->AddMessage(AMessageID, AOption1, 0, nullptr, AText1);
      return;
    }
    FMessenger->Compose(AMessageID, AOption1, 0, nullptr, AText1);
    FMessenger->AddressAll();
    FMessenger->Send();
  };
  if (added > 0) toAll(msgRecordsDownloaded, 0, QString());
  for (qsizetype i = 0; i < changed; ++i)
    if (const TRecord* record = FDownloadedModifiedRecords->Records(i))
      toAll(msgRecordModified, -1, record->ID());
  FInformer->NotifyDone(TableName(), QString::number(added + changed) +
                                         QStringLiteral(" record(s) downloaded: ") +
                                         QString::number(added) + QStringLiteral(" new, ") +
                                         QString::number(changed) + QStringLiteral(" modified"));
}

// ---- upload ----

void TLocalUserProxy::UploadRecords(bool AShowProgress) {
  if (!GetRemoteProxyStore()) {
    FInformer->NotifyFailed(TableName(),
                            QStringLiteral("Remote database disconnected: nothing uploaded."));
    return;
  }
  const auto flag = [this](const QString& AName) {
    const TSlot* slot = SlotByName(AName);
    return slot && slot->VBoolean();
  };
  const auto entries = [this](const QString& AName) {
    const TSlot* slot = SlotByName(AName);
    return ValueTextToEntries(slot ? slot->Value() : QString());
  };
  const bool modifyRead = flag(SlotModifyRead);
  const bool modifyWrite = flag(SlotModifyWrite);
  const QString readPerms =
      modifyRead ? TRecord::ComposePerms(entries(SlotReadUser), entries(SlotReadDomain))
                 : QString();
  const QString writePerms =
      modifyWrite ? TRecord::ComposePerms(entries(SlotWriteUser), entries(SlotWriteDomain))
                  : QString();
  const QStringList tickedList = entries(SlotUploadRecords);
  const QSet<QString> ticked(tickedList.cbegin(), tickedList.cend());
  const IUserAgent* user = Services().UserAgent;
  // The IDs first: nothing here changes the list, but a record may go while the server answers.
  QStringList ids;
  for (qsizetype i = 0; i < FRecords->Count(); ++i)
    if (const TRecord* record = FRecords->Records(i)) ids << record->ID();
  if (AShowProgress)
    Progress().Init(int(ids.size()), QStringLiteral("Uploading"), true,
                    QStringLiteral("Processing ") + TableName().toLower() +
                        QStringLiteral(" records ..."));
  int count = 0;
  QStringList conflicts;
  // One read of the server's rows for the whole upload.
  auto* prefetched = dynamic_cast<TRemoteProxy*>(GetRemoteProxyStore());
  if (prefetched) {
    QStringList wanted;
    for (const QString& id : std::as_const(ids))
      if (ticked.contains(id)) wanted << id;
    if (IsError(prefetched->Prefetch(wanted))) prefetched = nullptr;
  }
  // What the server now holds: the local record takes the permissions sent.
  const auto written = [&](TRecord* ARecord, const TRecord& ACopy, const QString& AStamp) {
    SetRemoteStamp(ACopy.ID(), AStamp);
    ++count;
    for (const QString& field :
         {QStringLiteral("PermRead"), QStringLiteral("PermWrite"), QStringLiteral("PermWriteLib")})
      if (ARecord->IsValidField(field) &&
          ARecord->StrValuesByName(field) != ACopy.StrValuesByName(field))
        ARecord->SetValuesByName(field, ACopy.StrValuesByName(field));
  };
  // The outcome of one record's upload, told and taken over.
  const auto settle = [&](TRecord* ARecord, TRecord& ACopy,
                          const TRemoteProxy::TUploadCheck& ACheck, const QString& AError) {
    if (ACheck.Conflict) {
      FInformer->NotifySkipped(ARecord->Caption(), AError);
      conflicts << ACopy.ID();
    } else if (IsError(AError)) {
      FInformer->NotifyFailed(ARecord->Caption(), AError);
    } else {
      written(ARecord, ACopy,
              ACheck.NewStamp.isEmpty() ? ACopy.StrValuesByName(QStringLiteral("Modified"))
                                        : ACheck.NewStamp);
    }
  };
  const auto saveOne = [&](TRecord* ARecord, TRecord& ACopy) {
    // Looked up for every record: the remote table goes when the connection does.
    TProxy* remote = GetRemoteProxyStore();
    auto* server = dynamic_cast<TRemoteProxy*>(remote);
    TRemoteProxy::TUploadCheck check{RemoteStamp(ACopy.ID())};
    const QString error = !remote  ? QStringLiteral("Remote database disconnected")
                          : server ? server->SaveRecord(&ACopy, &check)
                                   : remote->SaveRecord(&ACopy);
    settle(ARecord, ACopy, check, error);
  };
  // New rows go up many at a time; when the server refuses such a statement, one by one, so
  // that each refusal names its record. Rows the server has go up many in one transaction,
  // each still checked on its own; when the transaction fails, one by one.
  constexpr qsizetype BatchSize = 500;
  // By position while the list stands as it was, else by ID.
  const auto recordAt = [this, &ids](qsizetype APosition) {
    TRecord* record = FRecords->Records(APosition);
    return record && record->ID() == ids.at(APosition) ? record
                                                       : FRecords->GetByID(ids.at(APosition));
  };
  using TRows = std::vector<std::pair<qsizetype, std::unique_ptr<TRecord>>>;
  TRows batch;
  // The batches the server works on while the next is made ready, oldest first, each with the
  // table it went to: one, or two where the table has a second session for them.
  struct TSentBatch {
    TRows Rows;
    TRemoteProxy* To{nullptr};
  };
  std::deque<TSentBatch> sent;
  // The rows of refused batches, to go one by one once no batch is under way.
  TRows refused;
  // The rows of a batch the server has taken whole: only the program's own records change.
  const auto settleWritten = [&](TRows& ARows) {
    auto* server = dynamic_cast<TRemoteProxy*>(GetRemoteProxyStore());
    for (auto& [position, copy] : ARows)
      if (TRecord* record = recordAt(position)) {
        if (server)
          written(record, *copy, server->StampOfNewRow(copy.get()));
        else
          saveOne(record, *copy);
      }
    ARows.clear();
  };
  // Waits for the oldest batch sent: its rows into AWritten when the server took it whole, else
  // among the refused.
  const auto finishOldest = [&](TRows& AWritten) {
    TSentBatch oldest = std::move(sent.front());
    sent.pop_front();
    if (!IsError(oldest.To->FinishInsert())) {
      AWritten = std::move(oldest.Rows);
      return;
    }
    for (auto& row : oldest.Rows)
      refused.push_back(std::move(row));
  };
  // Waits for every batch sent: written, or one by one when the server refused it.
  const auto settleSent = [&] {
    while (!sent.empty()) {
      TRows rows;
      finishOldest(rows);
      settleWritten(rows);
    }
    for (auto& [position, copy] : refused)
      if (TRecord* record = recordAt(position)) saveOne(record, *copy);
    refused.clear();
  };
  const auto flush = [&] {
    if (batch.empty()) return;
    auto* server = dynamic_cast<TRemoteProxy*>(GetRemoteProxyStore());
    QList<const TRecord*> copies;
    for (const auto& [position, copy] : batch)
      copies << copy.get();
    TRemoteProxy::TInsertBatch statement;
    if (server) statement = server->InsertBatch(copies);
    // The server takes the next batch before the rows of the oldest are noted here: it need not
    // wait for that.
    TRows previous;
    if (!sent.empty() && qsizetype(sent.size()) >= (server ? server->InsertsAtOnce() : 1))
      finishOldest(previous);
    if (!refused.empty()) settleSent();
    server = dynamic_cast<TRemoteProxy*>(GetRemoteProxyStore());
    const bool started = server && !IsError(server->StartInsert(std::move(statement)));
    settleWritten(previous);
    if (started) {
      sent.push_back({std::move(batch), server});
    } else {
      settleSent();
      for (auto& [position, copy] : batch)
        if (TRecord* record = recordAt(position)) saveOne(record, *copy);
    }
    batch.clear();
  };
  std::vector<std::pair<qsizetype, std::unique_ptr<TRecord>>> updates;
  const auto flushUpdates = [&] {
    if (updates.empty()) return;
    auto* server = dynamic_cast<TRemoteProxy*>(GetRemoteProxyStore());
    QList<TRecord*> copies;
    QList<TRemoteProxy::TUploadCheck> checks;
    for (const auto& [position, copy] : updates) {
      copies << copy.get();
      checks << TRemoteProxy::TUploadCheck{RemoteStamp(copy->ID())};
    }
    QStringList results;
    const bool together = server && !IsError(server->UpdateTogether(copies, checks, results));
    for (qsizetype i = 0; i < qsizetype(updates.size()); ++i) {
      auto& [position, copy] = updates.at(i);
      if (TRecord* record = recordAt(position)) {
        if (together)
          settle(record, *copy, checks.at(i), results.at(i));
        else
          saveOne(record, *copy);
      }
    }
    updates.clear();
  };
  for (qsizetype position = 0; position < ids.size(); ++position) {
    if (AShowProgress && Progress().IncCheckBreakByUser()) break;
    if (!ticked.contains(ids.at(position))) continue;
    TRecord* record = recordAt(position);
    if (!record) continue;
    // The server gets a copy; the local record takes the new permissions only once the server
    // holds them, so a failed upload changes nothing here.
    auto copy = std::make_unique<TRecord>(nullptr, FFieldDefinitions.get());
    copy->BeginUpdate();
    copy->Clone(record);
    if (user && user->CanChangePermission(record)) {
      if (modifyRead) copy->SetPermRead(readPerms);
      if (modifyWrite) copy->SetPermWrite(writePerms);
    }
    copy->EndUpdate();
    auto* server = dynamic_cast<TRemoteProxy*>(GetRemoteProxyStore());
    if (server && server->CanInsertTogether(copy.get())) {
      batch.emplace_back(position, std::move(copy));
      // New rows go as one statement per batch: as many as the statement takes.
      if (qsizetype(batch.size()) >= server->RowsPerInsert()) flush();
      continue;
    }
    // Anything else the server is asked waits for the batch it works on.
    if (server && server->CanUpdateTogether(copy.get())) {
      updates.emplace_back(position, std::move(copy));
      if (qsizetype(updates.size()) >= BatchSize) {
        settleSent();
        flushUpdates();
      }
      continue;
    }
    settleSent();
    saveOne(record, *copy);
  }
  flush();
  settleSent();
  flushUpdates();
  if (AShowProgress) Progress().Stop();
  if (auto* server = dynamic_cast<TRemoteProxy*>(GetRemoteProxyStore()); server && prefetched)
    server->EndPrefetch();
  SaveRemoteStamps();
  if (count > 0)
    FInformer->NotifyDone(TableName(),
                          QString::number(count) + QStringLiteral(" record(s) uploaded"));
  if (!conflicts.isEmpty()) ResolveConflicts(conflicts);
}

void TLocalUserProxy::ResolveConflicts(const QStringList& AIDs) {
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("These records were changed on the server since you last "
                                   "downloaded them:"));
  for (const QString& id : AIDs)
    if (const TRecord* record = FRecords->GetByID(id)) dialog.Text().Add(record->Caption());
  dialog.Text().Add(QStringLiteral("Download the server's version, or overwrite it with yours?"));
  dialog.TextYes().Add(QStringLiteral("Download them (your changes are replaced)."));
  dialog.TextNo().Add(QStringLiteral("Overwrite them with your version."));
  dialog.TextCancel().Add(QStringLiteral("Leave them as they are."));
  const int answer = dialog.Ask(QStringLiteral("Changed on the server"));
  auto* server = dynamic_cast<TRemoteProxy*>(GetRemoteProxyStore());
  if (!server || (answer != drFirst && answer != drSecond)) return;
  int done = 0;
  for (const QString& id : AIDs) {
    TRecord* record = FRecords->GetByID(id);
    if (!record) continue;
    if (answer == drSecond) {
      TRecord copy(nullptr, FFieldDefinitions.get());
      copy.Clone(record);
      // Over what the server has now; a change after this look is still not overwritten.
      TRemoteProxy::TUploadCheck check;
      check.Overwrite = true;
      const QString error = server->SaveRecord(&copy, &check);
      if (IsError(error)) {
        FInformer->NotifyFailed(record->Caption(), error);
        continue;
      }
      SetRemoteStamp(id, check.NewStamp.isEmpty() ? copy.StrValuesByName(QStringLiteral("Modified"))
                                                  : check.NewStamp);
    } else {
      TRecord row(nullptr, server->FieldDefinitions());
      row.Build();
      bool found = false;
      QString stamp;
      const QString error = server->ReadRow(id, &row, stamp, found);
      if (IsError(error) || !found) {
        FInformer->NotifyFailed(
            record->Caption(), IsError(error) ? error : QStringLiteral("Remote record not found."));
        continue;
      }
      record->BeginUpdate();
      record->AdoptValues(&row);
      record->EndUpdate();
      record->MarkModified();
      SetRemoteStamp(id, stamp);
      FRecords->RecordsModified(id);
    }
    ++done;
  }
  SaveRemoteStamps();
  if (done > 0)
    FInformer->NotifyDone(TableName(),
                          QString::number(done) + (answer == drSecond
                                                       ? QStringLiteral(" record(s) overwritten")
                                                       : QStringLiteral(" record(s) downloaded")));
}

// ---- ID counter and structure ----

bool TLocalUserProxy::ApplyUserProfile() {
  const IUserAgent* user = Services().UserAgent;
  if (!user || user->GetIsAnonymous()) return true;
  int counter = FRecords->RetrieveIDCounter();
  // A server that is not connected has nothing to say; the counter follows it at the next login.
  if (auto* remote = dynamic_cast<TRemoteProxy*>(GetRemoteProxyStore());
      remote && remote->Enabled()) {
    int remoteCounter = -1;
    const QString error = remote->RetrieveIDCounter(remoteCounter);
    if (IsError(error)) {
      FInformer->NotifyFailed(TableName(),
                              QStringLiteral("Unable to retrieve remote ID counter: ") + error);
      return false;
    }
    counter = std::max(counter, remoteCounter);
  }
  const QString id = TRecord::ComposeID(user->GetUserID(), std::max(counter, 0));
  TRecord* defaults = FFieldDefinitions->Defaults();
  if (!defaults || defaults->ID() == id) return true;
  defaults->SetID(id);
  const QString error = SaveIDCounter();
  if (IsError(error)) {
    FInformer->NotifyFailed(TableName(), error);
    return false;
  }
  return true;
}

QString TLocalUserProxy::UpdateVersion() {
  if (!FFieldDefinitions->IsValidField(FieldVersion)) return {};
  // A new version in the Defaults row alone is saved too, so that the table does not stay
  // modified and ask to be saved at every exit.
  bool versionChanged = false;
  if (TRecord* defaults = FFieldDefinitions->Defaults()) {
    const QString version = QString::number(CurrentVersion(TableName()));
    versionChanged = defaults->StrValuesByName(FieldVersion) != version;
    defaults->SetValuesByName(FieldVersion, version);
  }
  if (TableName() == QLatin1String("SeriesLocator")) MigrateSeriesLocatorRecords(FRecords.get());
  if (!versionChanged && !FRecords->Modified()) return {};
  const QString error = SaveTable();
  if (IsError(error)) return TableName() + QLatin1Char('(') + error + QLatin1Char(')');
  UpdateModified();
  return {};
}

// ---- messages ----

void TLocalUserProxy::TakeRemoteSnapshot() {
  if (TProxy* remote = GetRemoteProxyStore()) {
    if (FTask->Active())
      FTask->MessagesToAgents()->AddAddressedMessage(msgRefresh, remote);
    else
      FMessenger->Send(msgRefresh, remote);
  }
}

void TLocalUserProxy::Response_ApplyUserProfile(TAgentMessage&) {
  ApplyUserProfile();
}

void TLocalUserProxy::Response_TakeRemoteSnapshot(TAgentMessage&) {
  TakeRemoteSnapshot();
}

void TLocalUserProxy::Response_UploadRecords(TAgentMessage& AMessage) {
  const TAgent* agent = AgentOf(AMessage.Agent.data());
  if (!agent) agent = AgentOf(AMessage.Sender.data());
  const bool own = agent == this;
  if (!own) {
    if (TSlot* slot = SlotByName(LocalUserProxySlotModifiedOnly))
      slot->SetVBoolean(AMessage.Option2 == 1);
    if (AMessage.Option1 == 1)
      if (TSlot* slot = SlotByName(SlotUploadRecords)) slot->CheckAll();
  }
  UploadRecords(own);
}

void TLocalUserProxy::Response_RemoteConnectionNotify(TAgentMessage& AMessage) {
  TLocalProxy::Response_RemoteConnectionNotify(AMessage);
  const TProxy* remote = GetRemoteProxyStore();
  if (TSlot* slot = SlotByName(LocalUserProxySlotDownloadRecords))
    slot->ChangeValueList(remote ? remote->Records() : nullptr, QString(), false);
}
