/*
 * Keeps the record stores of one database as managed agents and mirrors its state in slots:
 * connected or not, an error text, the table names and the modified stores. Connect runs the
 * virtual ConnectDatabase and, once Connected() holds, CompileProxies, which lists the tables,
 * refreshes or makes their stores and then networks and finalizes them. Changes in a store arrive
 * at Response_ModifiedChanged, which keeps FModifiedProxies up to date. The slots point straight
 * at FTables and FModifiedProxies, so both lists must exist before CreateSlots runs and must leave
 * the slots before they are destroyed.
 */
#include "storage/vqn_ProxyManager.h"

#include <QAction>

#include "core/system/all_Text.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "storage/vqn_Agents_Proxy.h"

namespace {

const QString SlotConnected = QStringLiteral("Connected");
const QString SlotConnectionError = QStringLiteral("Connection Error");
const QString SlotTables = QStringLiteral("Tables");
const QString SlotModifiedTables = QStringLiteral("Modified Tables");
const QString SlotAgents = QStringLiteral("Agents");

} // namespace

const TAgentClass* TProxyManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TProxyManager, TAgentManager>();
  return cls;
}

TProxyManager::TProxyManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

// Members of this class are destroyed before those of its bases, so the inherited slots outlive
// both lists. Handing them null first keeps a slot from reading a freed list.
TProxyManager::~TProxyManager() {
  // The slots list the tables and stores below.
  for (const QString& name : {SlotTables, SlotModifiedTables})
    if (TSlot* slot = SlotByName(name)) slot->ChangeValueList(static_cast<TObject*>(nullptr), true);
}

void TProxyManager::InitializeProperties() {
  TAgentManager::InitializeProperties();
  FRootClass = TProxy::StaticAgentClass();
  FSysAdminOnly = true;
}

void TProxyManager::CreateObjects() {
  // Both lists are made ahead of the base call, because CreateSlots passes their bare pointers on
  // and would pass null if it ran first.
  FTables = std::make_unique<TSafeStringList>();
  FModifiedProxies = std::make_unique<TAgentList>(false);
  TAgentManager::CreateObjects();
}

void TProxyManager::CreateAgentList() {
  // Proxies() casts FAgents to TProxyList without a check, so whatever is made here has to be a
  // TProxyList or derive from it.
  FAgents = std::make_unique<TProxyList>(false);
}

TProxyList* TProxyManager::Proxies() const {
  return static_cast<TProxyList*>(FAgents.get());
}

void TProxyManager::CreateSlots() {
  TAgentManager::CreateSlots();
  if (TSlot* agents = SlotByName(SlotAgents)) agents->SetCaption(QStringLiteral("Proxies"));
  const auto notSaved = [](TSlot* ASlot) { ASlot->SetInitSavable(false); };
  notSaved(
      FSlots->AddSlotBoolean(SlotConnected, QStringLiteral("Connected to Database"), false, false));
  notSaved(FSlots->AddSlotText(SlotConnectionError, QString(), QString(), false));
  notSaved(FSlots->AddSlotSelectListIndex(SlotTables, QString(), FTables.get(), 0, true));
  notSaved(FSlots->AddSlotOrderedList(SlotModifiedTables, QString(), FModifiedProxies.get(),
                                      QString(), false));
}

void TProxyManager::RegisterTaskEvents() {
  AddManagerTask(msgBackupDatabase, &TProxyManager::Response_BackupDatabase);
  AddManagerTask(msgSaveMetadata, &TProxyManager::Response_SaveMetadata);
  TAgentManager::RegisterTaskEvents();
}

void TProxyManager::NotifyBuilt() {
  TAgentManager::NotifyBuilt();
  if (Creating() && !ProgressCaption().isEmpty())
    FMessenger->SendToGUIMain(msgStatusText, 0, 0, nullptr,
                              ProgressCaption() + QStringLiteral(" ..."));
}

// ---- properties ----

bool TProxyManager::Connected() const {
  const TSlot* slot = SlotByName(SlotConnected);
  return slot && slot->VBoolean();
}

QString TProxyManager::ConnectionError() const {
  const TSlot* slot = SlotByName(SlotConnectionError);
  return slot ? slot->Value() : QString();
}

void TProxyManager::SetConnected(bool AValue) {
  if (TSlot* slot = SlotByName(SlotConnected)) slot->SetVBoolean(AValue);
}

void TProxyManager::SetConnectionError(const QString& AText) {
  if (TSlot* slot = SlotByName(SlotConnectionError)) slot->SetValue(AText);
}

bool TProxyManager::HasModifiedProxies() const {
  return FModifiedProxies && FModifiedProxies->Count() > 0;
}

TProxy* TProxyManager::GetProxyByTable(const QString& ATableName) const {
  // Before CreateAgentList has run there is no list, and a lookup then simply finds nothing.
  return FAgents ? Proxies()->GetProxyByTable(ATableName) : nullptr;
}

TProxy* TProxyManager::GetProxyAllByTable(const QString& ATableName) const {
  return GetProxyByTable(ATableName);
}

TRecordList* TProxyManager::GetRecordListByTable(const QString& ATableName) const {
  const TProxy* proxy = GetProxyByTable(ATableName);
  return proxy ? proxy->Records() : nullptr;
}

TRecordList* TProxyManager::GetRecordListByFieldname(const QString& AFieldName) const {
  // The first "ID" must be the last two letters, in capitals: "UnitID" has it at 4 of 6 and leads
  // to "Unit", while "IDUnitID" has it at 0 and gives nil.
  const qsizetype at = AFieldName.indexOf(QLatin1String("ID"));
  if (AFieldName == QLatin1String("ID") || at < 0 || at != AFieldName.size() - 2) return nullptr;
  const TProxy* proxy = GetProxyAllByTable(AFieldName.chopped(2));
  return proxy ? proxy->Records() : nullptr;
}

void TProxyManager::ShowProxyClick(QAction* AMenuItem) {
  if (TAgent* proxy = FAgents->GetAgent(ActionTag(AMenuItem)))
    FMessenger->Send(msgShowAgent, proxy);
}

// ---- connecting ----

void TProxyManager::ConnectDatabase() {
  // An override that reaches its database has to set the flag to true; left as here, Connect
  // compiles no stores.
  SetConnected(false);
}

void TProxyManager::DisconnectDatabase() {
  SetConnected(false);
}

void TProxyManager::Connect() {
  if (!Connected()) {
    ConnectDatabase();
    if (Connected()) CompileProxies();
  }
  // Reached on every path, also when connecting failed or the database was connected before, so an
  // override has to ask Connected() itself.
  AfterConnect();
}

void TProxyManager::Disconnect() {
  if (!Connected()) return;
  DisconnectDatabase();
  // An override of DisconnectDatabase may leave the flag true; the value lists then stay as they
  // are, though AfterDisconnect still runs.
  if (!Connected()) ResetValueLists();
  AfterDisconnect();
}

void TProxyManager::CompileProxies() {
  BuildTableList();
  const bool shown = Finalized();
  if (shown) Progress().Init(int(FTables->Count()), QStringLiteral("Compiling Proxies"), true);
  for (qsizetype i = 0; i < FTables->Count(); ++i) {
    const QString table = FTables->GetSafeString(i);
    if (shown) {
      Progress().UpdateInfo(QStringLiteral("Loading  \"") + table +
                            QStringLiteral("\" records ..."));
      // A break by the user ends only the loading: the stores in FAgents by then are still
      // networked and finalized below.
      if (Progress().IncCheckBreakByUser()) break;
    }
    // An existing store is refreshed in place, so pointers to it held elsewhere stay good.
    // CreateProxy may return null, which leaves the table without a store.
    if (TProxy* proxy = GetProxyByTable(table))
      proxy->Refresh();
    else if (TProxy* made = CreateProxy(table))
      FAgents->AddAgent(made);
  }
  if (shown) Progress().Stop();
  // The fields stay as read while the stores find their network.
  const TProxyReferenceScope references;
  // A second pass, so that the stores loaded above are all in FAgents before the first one looks
  // for its network.
  for (TAgent* agent : FAgents->AgentsInOrder()) {
    agent->RefreshNetwork();
    agent->Finalize();
  }
  AgentsChanged();
}

void TProxyManager::AfterExitAllAgents() {
  TAgentManager::AfterExitAllAgents();
  BuildTableList();
}

// ---- slots and messages ----

void TProxyManager::SlotValueChangedLogic(TSlot* ASlot) {
  TAgentManager::SlotValueChangedLogic(ASlot);
  if (ASlot && ASlot->Name() == SlotConnected) FMessenger->SendToGUIMain(msgConnectionChanged);
}

bool TProxyManager::SlotGetEnabled(TSlot* ASlot) {
  if (ASlot && ASlot->Name() == SlotConnectionError) return !ASlot->Value().isEmpty();
  if (ASlot && ASlot->Name() == SlotAgents) return false;
  return TAgentManager::SlotGetEnabled(ASlot);
}

void TProxyManager::Response_ModifiedChanged(TAgentMessage& AMessage) {
  TAgent* proxy = AgentOf(AMessage.Sender.data());
  // Messages without an agent as sender, or from an agent this manager does not hold, are dropped
  // and not forwarded.
  if (!proxy || !FAgents->ContainsAgent(proxy)) return;
  if (proxy->Modified()) {
    if (!FModifiedProxies->ContainsAgent(proxy)) {
      FModifiedProxies->AddAgent(proxy);
      // The destroyed signal comes from the QObject destructor, when the agent part is already
      // gone. The pointer is therefore converted while the store is alive, and later serves only
      // to find the entry.
      TObject* entry = proxy;
      QObject::connect(proxy, &QObject::destroyed, this, [this, entry] {
        if (FModifiedProxies) FModifiedProxies->Extract(entry);
      });
    }
  } else
    FModifiedProxies->RemoveAgent(proxy);
  if (TSlot* slot = SlotByName(SlotModifiedTables)) {
    slot->ChangeValueList(FModifiedProxies.get(), true);
    slot->CheckAll(true);
  }
  ForwardToGUI(AMessage);
  // The main window's "Save Metadata" follows both local databases.
  FMessenger->SendToGUIMain(msgModifiedChanged);
}

void TProxyManager::Response_BackupDatabase(TAgentMessage&) {
  BackupDatabase();
}

void TProxyManager::Response_SaveMetadata(TAgentMessage&) {
  SaveDatabase(true);
}
