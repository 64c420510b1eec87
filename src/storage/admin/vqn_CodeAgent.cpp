/*
 * Manages code schemes: a scheme assigns text codes to the records of certain tables, kept as rows
 * of the "Code" store that name scheme, table and record. The slots choose scheme and category;
 * UpdateCode edits one row of the chosen scheme, and ApplyScheme copies that scheme's codes into
 * the "Code" field of the records themselves and then announces the change. The exchange part
 * hands the agent's choices to the slots of the local stores and runs their download or upload,
 * schemes first and their code rows second. Stores are looked up by table name when needed, except
 * the remote scheme store, which is kept and watched because a slot lists its rows.
 */
#include "storage/admin/vqn_CodeAgent.h"

#include <QPointer>
#include <QSet>

#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "storage/vqn_Agents_LocalUserProxy.h"
#include "storage/vqn_Agents_Proxy.h"

namespace {

// Set in ComposeIdentity. As a QPointer it reads as null once the agent is destroyed, so the
// destructor has nothing to reset.
QPointer<TCodeAgent> GCodeAgent;

const QString CodeSlotScheme = QStringLiteral("Scheme");
const QString CodeSlotCategory = QStringLiteral("Category");
const QString CodeSlotUsedOnly = QStringLiteral("Used Records Only");
const QString CodeAgentCodeField = QStringLiteral("Code");
const QString CodeSchemeField = QStringLiteral("CodeSchemeID");
const QString CodeTableField = QStringLiteral("TableID");
const QString CodeRecordField = QStringLiteral("RecordID");
// These three names are used twice: for this agent's own slots and, through SetStoreSlot, for the
// slots of the stores. Changing one here breaks the hand-over without a message, as SetStoreSlot
// passes over a name the store lacks.
const QString SlotDownloadRecords = QStringLiteral("Download Records");
const QString CodeAgentSlotUploadRecords = QStringLiteral("Upload Records");
const QString SlotModifiedOnly = QStringLiteral("Exchange Modified Only");
// What an upload passes on to the stores besides the records.
const QStringList UploadPermissionSlots{
    QStringLiteral("Modify Reading Permission"), QStringLiteral("Reading Permission Domain"),
    QStringLiteral("Reading Permission User"),   QStringLiteral("Modify Writing Permission"),
    QStringLiteral("Writing Permission Domain"), QStringLiteral("Writing Permission User")};

// Null when there is no store directory; callers test the result before using it.
IRecordStore* CodeStoreOf(const QString& ATable) {
  const IStoreDirectory* stores = Services().Stores;
  return stores ? stores->GetProxyAllByTable(ATable) : nullptr;
}

// Also null when the table's store is of another kind than TLocalUserProxy, which is how the
// download and upload find out that no exchange is possible.
TLocalUserProxy* ExchangeStoreOf(const QString& ATable) {
  return dynamic_cast<TLocalUserProxy*>(CodeStoreOf(ATable));
}

QStringList EntriesOf(const TSlot* ASlot) {
  return ValueTextToEntries(ASlot ? ASlot->Value() : QString());
}

// A null store, a store without slots and an unknown slot name all end in doing nothing. LogicOff
// has to stay ahead of SetValue.
void SetStoreSlot(TAgent* AStore, const QString& AName, const QString& AValue) {
  if (TSlot* slot = AStore && AStore->Slots() ? AStore->Slots()->GetSlotByName(AName) : nullptr) {
    slot->LogicOff();
    slot->SetValue(AValue);
  }
}

// Numbers compare as numbers ("035" is 35), anything else as text.
QString ValueKey(const QString& AText) {
  // " 035 " becomes "35", since the conversion is decimal in spite of the leading zero, while "A7"
  // stays "A7". Empty text and numbers too large for qlonglong fail to convert and stay trimmed
  // text.
  bool number = false;
  const qlonglong value = AText.trimmed().toLongLong(&number);
  return number ? QString::number(value) : AText.trimmed();
}

// The separator keeps pairs apart that would otherwise run together: table 1 with record 23 and
// table 12 with record 3 would both give "123". Both halves go through ValueKey, so "035" and "35"
// lead to the same key.
QString CodeKey(const QString& ATableID, const QString& ARecordID) {
  return ValueKey(ATableID) + QLatin1Char('\x1f') + ValueKey(ARecordID);
}

} // namespace

const TAgentClass* TCodeAgent::StaticAgentClass() {
  // The static local registers the class on the first call; later calls return the same pointer.
  static const TAgentClass* cls = RegisterAgentClass<TCodeAgent, TAgent>();
  return cls;
}

TCodeAgent::TCodeAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TCodeAgent::~TCodeAgent() = default;

TCodeAgent* TCodeAgent::Instance() {
  return GCodeAgent.data();
}

void TCodeAgent::ComposeIdentity() {
  TAgent::ComposeIdentity();
  FName = QStringLiteral("Code Scheme Designer");
  // Instance() returns null until this has run.
  GCodeAgent = this;
}

void TCodeAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FCanRun = true;
}

// Decides both which tables the category slot offers and which tables ApplyScheme writes. A table
// passes with type 0 or 2 unless its id is one of the three excluded: type "02" counts as 2, but
// table 58 is refused whatever its type.
bool TCodeAgent::IsValidCategory(const TRecord* ATableRecord) {
  if (!ATableRecord || !ATableRecord->IsValidField(QStringLiteral("TableTypeID"))) return false;
  const QString type = ValueKey(ATableRecord->StrValuesByName(QStringLiteral("TableTypeID")));
  if (type != QLatin1String("0") && type != QLatin1String("2")) return false;
  const QString id = ValueKey(ATableRecord->ID());
  return id != QLatin1String("58") && id != QLatin1String("61") && id != QLatin1String("67");
}

// The categories for which IsUsedRecord has a test; keep both in step. There 43 is looked up among
// the agents, 35 and 46 by one field, and the remaining 37, 41 and 51 by two fields. An id added
// only here would fall into the two-field test.
bool TCodeAgent::HasUsedRecords(int ACategoryID) {
  return ACategoryID == 35 || ACategoryID == 37 || ACategoryID == 41 || ACategoryID == 43 ||
         ACategoryID == 46 || ACategoryID == 51;
}

void TCodeAgent::CreateSlots() {
  TAgent::CreateSlots();
  // Either store may be missing; its slots are then made with a null list instead of being left
  // out, so lookups by name still find them.
  IRecordStore* schemes = CodeStoreOf(QStringLiteral("CodeScheme"));
  IRecordStore* tables = CodeStoreOf(QStringLiteral("Table"));
  FSlots->AddSlotHeader(QStringLiteral("Header View"), QStringLiteral("View"));
  FSlots->AddSlotSelectListIndex(CodeSlotScheme, QString(), schemes ? schemes->Records() : nullptr,
                                 0, true);
  FSlots->AddSlotSelectListID(CodeSlotCategory, QString(), tables ? tables->Records() : nullptr, 35,
                              true);
  FSlots->AddSlotBoolean(CodeSlotUsedOnly, QString(), false, true);
  FSlots->AddSlotHeader(QStringLiteral("Header Exchange Select"), QStringLiteral("Select"));
  // Downloads are chosen from the remote store's rows, uploads further down from the local ones.
  // Without a local exchange store or a remote partner the download list is null.
  const TProxy* local = ExchangeStoreOf(QStringLiteral("CodeScheme"));
  const TProxy* remote = local ? local->GetRemoteProxyStore() : nullptr;
  FSlots
      ->AddSlotCheckList(SlotDownloadRecords, QStringLiteral("Schemes"),
                         remote ? remote->Records() : nullptr, QString(), true)
      ->SetInitSavable(false);
  FSlots
      ->AddSlotCheckList(CodeAgentSlotUploadRecords, QStringLiteral("Schemes"),
                         schemes ? schemes->Records() : nullptr, QString(), true)
      ->SetInitSavable(false);
  // "Download Records" has just been given a list that belongs to the remote store, so the watch
  // that takes it away again in time must be set up along with it.
  WatchRemoteSchemes();
}

void TCodeAgent::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  FTaskEvents->AddTask(msgNewCodeScheme, [](TAgentMessage&) {
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.Text().Add(QStringLiteral("Function \"New Scheme\" under construction"));
    dialog.Inform(QStringLiteral("Information"));
  });
}

bool TCodeAgent::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  // The category test only narrows the choice: a table that passes still needs the base class's
  // consent, as do the records of the other slots.
  if (ASlot && ASlot->Name() == CodeSlotCategory && !IsValidCategory(ARecord)) return false;
  return TAgent::IsValidSlotRecord(ASlot, ARecord);
}

bool TCodeAgent::SlotGetEnabled(TSlot* ASlot) {
  const bool result = TAgent::SlotGetEnabled(ASlot);
  // Follows the current category: with 35 chosen the base class's answer stands, with an id
  // outside HasUsedRecords the slot is disabled.
  if (ASlot && ASlot->Name() == CodeSlotUsedOnly) return result && HasUsedRecords(CategoryID());
  return result;
}

// Empty when no scheme record is selected. This is the id used for matching code rows; SchemeText
// gives the slot's value instead.
QString TCodeAgent::SchemeID() const {
  const TSlot* scheme = SlotByName(CodeSlotScheme);
  const TRecord* record = scheme ? scheme->VRecord() : nullptr;
  return record ? record->ID() : QString();
}

QString TCodeAgent::SchemeText() const {
  const TSlot* scheme = SlotByName(CodeSlotScheme);
  return scheme ? scheme->Value() : QString();
}

int TCodeAgent::CategoryID() const {
  const TSlot* category = SlotByName(CodeSlotCategory);
  // The -1 for a missing slot is relied on elsewhere: UpdateCode refuses it as a table, and
  // IsUsedRecord takes a negative category as "no filter".
  return category ? category->VIDInt() : -1;
}

bool TCodeAgent::UsedRecordsOnly() const {
  const TSlot* used = SlotByName(CodeSlotUsedOnly);
  return used && used->VBoolean();
}

// Goes two steps: the category id finds the row in the "Table" store, and that row's DefCode names
// the store holding the category's records. Null if either step fails.
IRecordStore* TCodeAgent::CategoryStore() const {
  const IRecordStore* tables = CodeStoreOf(QStringLiteral("Table"));
  const TRecord* table = tables && tables->Records()
                             ? tables->Records()->GetByID(QString::number(CategoryID()))
                             : nullptr;
  return table ? CodeStoreOf(table->DefCode()) : nullptr;
}

IRecordStore* TCodeAgent::CodeStore() const {
  return CodeStoreOf(QStringLiteral("Code"));
}

// Scans the code rows from the start and returns the first match, or null. Scheme, table and
// record are compared through ValueKey, so a row storing record "035" is found for "35". Each call
// is a full scan in the worst case; for many records use SchemeCodes.
TRecord* TCodeAgent::FindCodeRecord(const QString& ASchemeID, qint32 ATableID,
                                    const QString& ARecordID) const {
  const IRecordStore* codes = CodeStore();
  const TRecordList* records = codes ? codes->Records() : nullptr;
  const QString scheme = ValueKey(ASchemeID);
  const QString table = QString::number(ATableID);
  const QString id = ValueKey(ARecordID);
  for (qsizetype i = 0; records && i < records->Count(); ++i) {
    TRecord* record = records->Records(i);
    if (record && ValueKey(record->StrValuesByName(CodeSchemeField)) == scheme &&
        ValueKey(record->StrValuesByName(CodeTableField)) == table &&
        ValueKey(record->StrValuesByName(CodeRecordField)) == id)
      return record;
  }
  return nullptr;
}

// An empty result can mean that there is no row or that the row's code is empty.
QString TCodeAgent::SchemeCode(const QString& ASchemeID, qint32 ATableID,
                               const QString& ARecordID) const {
  const TRecord* record = FindCodeRecord(ASchemeID, ATableID, ARecordID);
  return record ? record->StrValuesByName(CodeAgentCodeField) : QString();
}

// Collects a whole scheme in one pass, so that ApplyScheme needs one hash lookup per record
// instead of a scan by FindCodeRecord. Keeping the first of duplicate rows matches what
// FindCodeRecord returns.
QHash<QString, QString> TCodeAgent::SchemeCodes(const QString& ASchemeID) const {
  QHash<QString, QString> codes;
  const IRecordStore* store = CodeStore();
  const TRecordList* records = store ? store->Records() : nullptr;
  const QString scheme = ValueKey(ASchemeID);
  for (qsizetype i = 0; records && i < records->Count(); ++i) {
    const TRecord* record = records->Records(i);
    if (!record || ValueKey(record->StrValuesByName(CodeSchemeField)) != scheme) continue;
    const QString key =
        CodeKey(record->StrValuesByName(CodeTableField), record->StrValuesByName(CodeRecordField));
    // Of two rows for one record the first counts.
    if (!codes.contains(key)) codes.insert(key, record->StrValuesByName(CodeAgentCodeField));
  }
  return codes;
}

// Brings the chosen scheme's row for one record in line with ACode. With no row, empty text does
// nothing and other text creates a row; with a row, empty text asks for its deletion, the same
// text does nothing and different text is written and announced.
void TCodeAgent::UpdateCode(const TRecord* ARecord, qint32 ATableID, const QString& ACode) {
  if (!ARecord || ATableID == -1) return;
  IRecordStore* store = CodeStore();
  // Messages are addressed to a QObject, but the store is known here by its interface, hence the
  // cross-cast; without it nobody could be told and nothing is changed.
  auto* codes = dynamic_cast<QObject*>(store);
  if (!store || !codes) return;
  TRecord* code = FindCodeRecord(SchemeID(), ATableID, ARecord->ID());
  if (!code && ACode.isEmpty()) return;
  if (code && ACode.isEmpty()) {
    // The row is not removed here: the store receives its id and the request. The record pointer
    // is not used after sending.
    FMessenger->Send(msgDeleteRecord, codes, -1, -1, code->ID());
    return;
  }
  if (!code) {
    TRecord* made = nullptr;
    QString error;
    // A false result and a missing record both count as failure and are reported with the store's
    // error text.
    if (!store->MakeRecord(nullptr, made, error) || !made) {
      FInformer->NotifyFailed(QStringLiteral("Code"), error);
      return;
    }
    made->SetValuesByName(CodeAgentCodeField, ACode);
    made->SetValuesByName(CodeSchemeField, SchemeID());
    made->SetValuesByName(CodeTableField, QString::number(ATableID));
    made->SetValuesByName(CodeRecordField, ARecord->ID());
    // Sent after the four fields are filled, so that receivers find the code, scheme, table and
    // record already in the new row.
    FMessenger->Send(msgRecordCreated, codes, -1, -1, made->ID());
    return;
  }
  if (code->StrValuesByName(CodeAgentCodeField) == ACode) return;
  code->SetValuesByName(CodeAgentCodeField, ACode);
  FMessenger->Send(msgRecordChanged, codes, -1, -1, code->ID());
}

// Works in two passes: the first gathers the tables to write and their record total for the
// progress display, the second writes them. The scheme's codes are read once in between.
void TCodeAgent::ApplyScheme() {
  const IRecordStore* tables = CodeStoreOf(QStringLiteral("Table"));
  const TRecordList* tableRecords = tables ? tables->Records() : nullptr;
  struct TTarget {
    IRecordStore* Store;
    qint32 TableID;
    QString Name;
  };
  QList<TTarget> targets;
  int total = 0;
  for (qsizetype i = 0; tableRecords && i < tableRecords->Count(); ++i) {
    const TRecord* table = tableRecords->Records(i);
    if (!IsValidCategory(table)) continue;
    IRecordStore* store = CodeStoreOf(table->DefCode());
    // Only tables whose records have a "Code" field can take one. Skipped tables add nothing to
    // the total, so two accepted tables of 40 and 10 records give a progress range of 50.
    if (!store || !store->Records() || !store->FieldDefinitions() ||
        store->FieldDefinitions()->IndexOfFieldName(CodeAgentCodeField) < 0)
      continue;
    targets.append({store, table->ID().toInt(), table->DefCode()});
    total += int(store->Records()->Count());
  }
  const QHash<QString, QString> codes = SchemeCodes(SchemeID());
  Progress().Init(total, QStringLiteral("Applying code scheme"), true);
  for (const TTarget& target : std::as_const(targets)) {
    TRecordList* records = target.Store->Records();
    const QString table = QString::number(target.TableID);
    // Paired with EndUpdate below. A break by the user leaves just the inner loop, so EndUpdate
    // and RecordsModified still run for a table written in part; a return in between would leave
    // the update open.
    records->BeginUpdate();
    for (qsizetype i = 0; i < records->Count(); ++i) {
      // Counts before the null test, because the total was taken from Count() and includes such
      // entries.
      if (Progress().IncCheckBreakByUser(target.Name + QStringLiteral(" codes ..."))) break;
      TRecord* record = records->Records(i);
      if (!record) continue;
      // A record without a row in the scheme yields an empty string, which clears its field. Codes
      // left from a scheme applied earlier therefore disappear from the records reached.
      const QString code = codes.value(CodeKey(table, record->ID()));
      if (record->StrValuesByName(CodeAgentCodeField) != code)
        record->SetValuesByName(CodeAgentCodeField, code);
    }
    records->EndUpdate();
    records->RecordsModified(QString());
    // Esc stops the table being written; the next ones start afresh.
    Progress().SetBreakPosition(-1);
  }
  Progress().Stop();
  // Runs once after the loop, also when the user broke off, since some tables may already have new
  // codes. The GUI is told first, then all other receivers through the composed message.
  MessageToGUI(msgCodesChanged);
  FMessenger->Compose(msgCodesChanged);
  FMessenger->AddressAll();
  FMessenger->Send();
}

// Tells whether a record passes the "Used Records Only" filter. True also when the filter does not
// apply: switched off, no category, no record, or a category without a usage test.
bool TCodeAgent::IsUsedRecord(const TRecord* ARecord) const {
  const int category = CategoryID();
  if (!UsedRecordsOnly() || category < 0 || !ARecord) return true;
  if (!HasUsedRecords(category)) return true;
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  const TAgentManager* items = nullptr;
  // Looks through the managers of the owning container for the one with the table "DataItem"; if
  // several have it, the last counts. When none is found, no record counts as used.
  for (TAgent* agent : container ? container->Managers().AgentsInOrder() : QList<TAgent*>())
    if (const auto* manager = dynamic_cast<const TAgentManager*>(agent);
        manager && manager->DefTable() == QLatin1String("DataItem"))
      items = manager;
  if (!items) return false;
  // This category is tested by the agents that exist, not by the fields of the item definitions.
  if (category == 43) return items->Agents() && items->Agents()->GetAgentByID(ARecord->ID());
  const IRecordStore* tables = CodeStoreOf(QStringLiteral("Table"));
  const TRecord* table =
      tables && tables->Records() ? tables->Records()->GetByID(QString::number(category)) : nullptr;
  if (!table) return false;
  const QString name = table->DefCode();
  const TRecordList* definitions = items->DefRecords();
  // True when some definition names the record's id in the given field. The field names are built
  // from the category's DefCode: a DefCode of "Abc" is searched as "AbcID" for 35 and 46, and as
  // "Abc1ID" or "Abc2ID" for the others.
  const auto held = [&](const QString& AField) {
    for (qsizetype i = 0; definitions && i < definitions->Count(); ++i)
      if (const TRecord* item = definitions->Records(i);
          item && item->IsValidField(AField) && item->StrValuesByName(AField) == ARecord->ID())
        return true;
    return false;
  };
  if (category == 35 || category == 46) return held(name + QStringLiteral("ID"));
  return held(name + QStringLiteral("1ID")) || held(name + QStringLiteral("2ID"));
}

void TCodeAgent::Response_AgentListChanged(TAgentMessage& AMessage) {
  TAgent::Response_AgentListChanged(AMessage);
  // A change of the agent list can alter which records count as used, so the window needs it only
  // while that filter is on.
  if (UsedRecordsOnly()) MessageToGUI(msgRefreshWindow);
}

void TCodeAgent::Response_ModifiedChanged(TAgentMessage& AMessage) {
  TAgent::Response_ModifiedChanged(AMessage);
  MessageToGUI(msgRefreshWindow);
}

void TCodeAgent::Response_RefreshDefinition(TAgentMessage& AMessage) {
  TAgent::Response_RefreshDefinition(AMessage);
  // Only the store of the category on display matters. The test for a sender comes first because
  // CategoryStore may be null, and a message without a sender would then compare equal.
  if (AMessage.Sender && AMessage.Sender.data() == dynamic_cast<QObject*>(CategoryStore()))
    MessageToGUI(msgRefreshWindow);
}

// ---- exchange with the shared database ----

void TCodeAgent::WatchRemoteSchemes() {
  // Run at slot creation and again on every connection notice. The former store is given an empty
  // callback before the pointer changes, so that it no longer calls this agent.
  if (FWatchedSchemes) FWatchedSchemes->WhenRowsGo(this, {});
  const TLocalUserProxy* local = ExchangeStoreOf(QStringLiteral("CodeScheme"));
  FWatchedSchemes = local ? local->GetRemoteProxyStore() : nullptr;
  if (!FWatchedSchemes) return;
  // "Download Records" lists the remote store's rows: it lets go of them before the store goes.
  FWatchedSchemes->WhenRowsGo(this, [this](bool AStoreGoes) {
    // The callback also comes when rows go but the store stays; the list is then left alone. The
    // slot is looked up at that moment instead of being captured, so a missing slot does no harm.
    if (!AStoreGoes) return;
    if (TSlot* slot = SlotByName(SlotDownloadRecords))
      slot->ChangeValueList(nullptr, QString(), true);
  });
}

void TCodeAgent::Response_RemoteConnectionNotify(TAgentMessage& AMessage) {
  TAgent::Response_RemoteConnectionNotify(AMessage);
  // Must come before the slot is refilled, as it determines the store whose rows are listed. The
  // slot's present value is passed along with the new list.
  WatchRemoteSchemes();
  if (TSlot* slot = SlotByName(SlotDownloadRecords))
    slot->ChangeValueList(FWatchedSchemes ? FWatchedSchemes->Records() : nullptr, slot->Value(),
                          false);
}

// Picks the remote code rows that belong to the chosen schemes and were stored by somebody
// entitled to write the scheme. Yields an empty list when the remote stores are not there.
QStringList TCodeAgent::SchemeCodeRowsToDownload(const QStringList& ASchemeIDs) const {
  const TLocalUserProxy* codes = ExchangeStoreOf(QStringLiteral("Code"));
  const TProxy* remote = codes ? codes->GetRemoteProxyStore() : nullptr;
  const TRecordList* rows = remote ? remote->Records() : nullptr;
  const TRecordList* schemes = FWatchedSchemes ? FWatchedSchemes->Records() : nullptr;
  const IStoreDirectory* stores = Services().Stores;
  const IRecordStore* users =
      stores ? stores->GetRemoteProxyByTable(QStringLiteral("User")) : nullptr;
  // Keyed by ValueKey so that a row's scheme "07" meets the chosen "7". Ids without a remote
  // scheme drop out here, and their rows with them.
  QHash<QString, const TRecord*> chosen;
  for (const QString& id : ASchemeIDs)
    if (const TRecord* scheme = schemes ? schemes->GetByID(id) : nullptr)
      chosen.insert(ValueKey(id), scheme);
  // Anybody may store a code row naming any scheme; only those of the people who may write the
  // scheme belong to it.
  const auto mayWrite = [users](const TRecord* AScheme, const QString& AAuthor) {
    // The direct tests come first: the scheme's own user, user "1", a right of the author, or a
    // scheme open to domain "0", which lets every author through. Only then is the author's
    // account looked up.
    if (AAuthor == AScheme->UserID() || AAuthor == QLatin1String("1") ||
        AScheme->WritableByUser(AAuthor) || AScheme->WritableByDomain(QStringLiteral("0")))
      return true;
    const TRecord* account =
        users && users->Records() ? users->Records()->GetByID(AAuthor) : nullptr;
    // "3,7" gives the memberships 3 and 7; a scheme whose write domains include 7 then accepts the
    // author. Without an account the list is empty and the answer is no.
    const QStringList memberships =
        account ? account->StrValuesByName(QStringLiteral("DivisionConf")).split(QLatin1Char(','))
                : QStringList();
    for (const QString& division : ValueTextToEntries(AScheme->PermWriteDomain()))
      if (memberships.contains(division)) return true;
    return false;
  };
  QStringList ids;
  for (qsizetype i = 0; rows && i < rows->Count(); ++i) {
    const TRecord* row = rows->Records(i);
    const TRecord* scheme =
        row ? chosen.value(ValueKey(row->StrValuesByName(CodeSchemeField))) : nullptr;
    // Rows of schemes not chosen are passed over in silence, whereas a row refused for its author
    // is reported.
    if (!scheme) continue;
    if (mayWrite(scheme, row->UserID()))
      ids << row->ID();
    else
      FInformer->NotifySkipped(scheme->Caption(), row->ID(),
                               QStringLiteral("Code by a user who may not write the scheme."));
  }
  return ids;
}

void TCodeAgent::DownloadOwnRecord() {
  TLocalUserProxy* schemes = ExchangeStoreOf(QStringLiteral("CodeScheme"));
  TLocalUserProxy* codes = ExchangeStoreOf(QStringLiteral("Code"));
  if (!schemes || !codes) {
    FInformer->NotifyFailed(QStringLiteral("Code"),
                            QStringLiteral("No local store for code schemes: nothing downloaded."));
    return;
  }
  const TSlot* modified = SlotByName(SlotModifiedOnly);
  const QString modifiedOnly = TSlot::BoolToValue(modified && modified->VBoolean());
  // Read once before the first download, so that the schemes and their code rows are fetched for
  // the same choice even if the slot changes meanwhile.
  const QStringList chosen = EntriesOf(SlotByName(SlotDownloadRecords));
  SetStoreSlot(schemes, SlotModifiedOnly, modifiedOnly);
  SetStoreSlot(schemes, SlotDownloadRecords, EntriesToValueText(chosen));
  schemes->DownloadRecords(true);
  SetStoreSlot(codes, SlotModifiedOnly, modifiedOnly);
  // The second download takes row ids, not scheme ids: the choice is translated into the accepted
  // code rows after the schemes have been fetched.
  SetStoreSlot(codes, SlotDownloadRecords, EntriesToValueText(SchemeCodeRowsToDownload(chosen)));
  codes->DownloadRecords(true);
  MessageToGUI(msgRefreshWindow);
}

void TCodeAgent::UploadOwnRecord() {
  TLocalUserProxy* schemes = ExchangeStoreOf(QStringLiteral("CodeScheme"));
  TLocalUserProxy* codes = ExchangeStoreOf(QStringLiteral("Code"));
  if (!schemes || !codes) {
    FInformer->NotifyFailed(QStringLiteral("Code"),
                            QStringLiteral("No local store for code schemes: nothing uploaded."));
    return;
  }
  const IUserAgent* user = Services().UserAgent;
  // Rights may have changed since the choice: each record is checked again, and what may not
  // go is told.
  const auto permitted = [this, user](const TRecordList* ARecords, const QStringList& AIDs) {
    // Keeps the ids that may go. An id whose record is no longer found is reported by the id
    // itself, and without a user agent nothing is permitted.
    QStringList ids;
    for (const QString& id : AIDs) {
      const TRecord* record = ARecords ? ARecords->GetByID(id) : nullptr;
      if (record && user && user->CanWriteRecord(record))
        ids << id;
      else
        FInformer->NotifySkipped(record ? record->Caption() : id,
                                 QStringLiteral("No permission to upload record."));
    }
    return ids;
  };
  const TSlot* modified = SlotByName(SlotModifiedOnly);
  const QString modifiedOnly = TSlot::BoolToValue(modified && modified->VBoolean());
  // Prepares a store for its upload: the modified-only flag, the ids to send and the permission
  // settings. It has to run before UploadRecords, which receives no ids itself.
  const auto adopt = [this, &modifiedOnly](TAgent* AStore, const QStringList& AIDs) {
    SetStoreSlot(AStore, SlotModifiedOnly, modifiedOnly);
    SetStoreSlot(AStore, CodeAgentSlotUploadRecords, EntriesToValueText(AIDs));
    for (const QString& name : UploadPermissionSlots)
      if (const TSlot* own = SlotByName(name)) SetStoreSlot(AStore, name, own->Value());
  };
  const QStringList chosen =
      permitted(schemes->Records(), EntriesOf(SlotByName(CodeAgentSlotUploadRecords)));
  adopt(schemes, chosen);
  schemes->UploadRecords(true);
  // Built from the permitted schemes, not from the slot, so the code rows of a refused scheme stay
  // behind as well.
  QSet<QString> keys;
  for (const QString& id : chosen)
    keys.insert(ValueKey(id));
  QStringList rows;
  const TRecordList* local = codes->Records();
  for (qsizetype i = 0; local && i < local->Count(); ++i)
    if (const TRecord* row = local->Records(i);
        row && keys.contains(ValueKey(row->StrValuesByName(CodeSchemeField))))
      rows << row->ID();
  // Being in a permitted scheme is not enough: each code row passes the same write check on its
  // own.
  adopt(codes, permitted(local, rows));
  codes->UploadRecords(true);
}

// Addresses the request to the two exchange stores directly; a table without such a store is left
// out.
void TCodeAgent::TakeRemoteSnapshot() {
  for (const char* table : {"CodeScheme", "Code"})
    if (auto* store = dynamic_cast<QObject*>(ExchangeStoreOf(QLatin1String(table))))
      FMessenger->Send(msgTakeRemoteSnapshot, store);
}
