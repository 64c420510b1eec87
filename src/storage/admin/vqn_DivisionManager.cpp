/*
 * Keeps a set of agents in step with the remote "Division" records and offers them in a download
 * menu and a show menu. WatchStores puts callbacks on the "Division" and "User" stores, which drop
 * the agents before the rows they hold disappear. When only the rows are read anew, the callback
 * queues one Recompile, which looks the store up again, renews the callbacks, compiles the agents
 * and refills the menus. Choosing an entry of the download menu leads to SelectDivisionDownload,
 * which sends the division's ID to the other managers.
 */
#include "storage/admin/vqn_DivisionManager.h"

#include <QAction>
#include <QPointer>
#include <QTimer>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_Services.h"
#include "storage/admin/vqn_DivisionAgent.h"
#include "storage/vqn_Agents_Proxy.h"
#include "storage/vqn_ProxyManager.h"

namespace {

// The QPointer turns null when the manager is destroyed, so Instance() then gives null instead of
// a dangling pointer.
QPointer<TDivisionManager>& CurrentDivisionManager() {
  static QPointer<TDivisionManager> current;
  return current;
}

} // namespace

const TAgentClass* TDivisionManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TDivisionManager, TAdminManager>();
  return cls;
}

TDivisionManager::TDivisionManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TDivisionManager::~TDivisionManager() {
  // Cleared only if the entry is still this object; a manager that has registered since keeps its
  // place.
  if (CurrentDivisionManager() == this) CurrentDivisionManager() = nullptr;
}

TDivisionManager* TDivisionManager::Instance() {
  return CurrentDivisionManager().data();
}

void TDivisionManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Division Manager");
  // Registration happens here and not in the constructor, so Instance() does not find the manager
  // until this has run.
  CurrentDivisionManager() = this;
}

void TDivisionManager::InitializeProperties() {
  TAdminManager::InitializeProperties();
  // CreateObjects, WatchStores and Recompile look the store up under this name, so it has to be
  // set before they run.
  FDefTable = QStringLiteral("Division");
  FRootClass = TDivisionAgent::StaticAgentClass();
  FSysAdminOnly = true;
}

void TDivisionManager::CreateObjects() {
  TAdminManager::CreateObjects();
  // Divisions live on the server only: without its store there are none.
  const IStoreDirectory* stores = Services().Stores;
  FDefProxy = stores ? stores->GetRemoteProxyByTable(FDefTable) : nullptr;
  FAgents->SetDefinitionProxy(FDefProxy.Get());
  WatchStores();
  FGUIComponentsDownload = std::make_unique<TGUIMenuComponentList>();
  FGUIComponentsDownload->SetOnIsVisibleEntry(
      [this](int AIndex, TObject* AEntry, IActionHost* AControl) {
        return IsMenuAgentVisible(AIndex, AEntry, AControl);
      });
}

void TDivisionManager::BuildExchangeTables() {
  // Leaves the list empty without asking the base class, so no table is named for exchange.
  FExchangeTableNames.clear();
}

TAgent* TDivisionManager::CreateAgent(TRecord* ADefinition) {
  return ::MakeAgent<TDivisionAgent>(DefinitionArgs(ADefinition));
}

TGUIComponentList* TDivisionManager::GUIComponentList(const QString& AName) const {
  if (AName == QLatin1String("GUIComponentsDownload")) return FGUIComponentsDownload.get();
  return TAdminManager::GUIComponentList(AName);
}

bool TDivisionManager::IsMenuAgentVisible(int AIndex, TObject* AEntry, IActionHost* AControl) {
  // The cast gives null for a null entry and for anything that is not an agent, and neither is
  // shown.
  const auto* agent = dynamic_cast<TAgent*>(AEntry);
  return agent && !agent->Hidden();
}

void TDivisionManager::DoFinalize() {
  TAdminManager::DoFinalize();
  FillDownloadMenu();
}

void TDivisionManager::FillDownloadMenu() {
  if (!FGUIComponentsDownload) return;
  // The agent is looked up from the action's tag when the entry is chosen, not when the menu is
  // filled. SelectDivisionDownload ignores a null result.
  FGUIComponentsDownload->PopulateControls(FAgents.get(), [this](QAction* AAction) {
    SelectDivisionDownload(FAgents->GetAgent(ActionTag(AAction)));
  });
  // The memberships follow the same visibility.
  FGUIComponentsShow->PopulateControls(
      FAgents.get(),
      [this](QAction* AAction) {
        if (TAgent* agent = FAgents->GetAgent(ActionTag(AAction)))
          FMessenger->Send(msgShowAgent, agent);
      },
      [this](QAction* AAction) { ConfigureAgentAction(AAction); });
}

void TDivisionManager::SelectDivisionDownload(TAgent* ADivision) {
  if (!ADivision || !ADivision->HasDefinition()) return;
  // The refresh below makes the division agents anew: the ID is taken first.
  const QString divisionID = ADivision->Definition()->ID();
  // RemoteManager() is reached through the concrete directory class. If it can't be had, only the
  // refresh is left out and the managers below still get their message.
  const auto* stores = dynamic_cast<const TStoreDirectory*>(Services().Stores);
  if (auto* remote = dynamic_cast<QObject*>(stores ? stores->RemoteManager() : nullptr))
    FMessenger->Send(msgRefresh, remote);
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  if (!container) return;
  for (TAgent* agent : container->Managers().AgentsInOrder())
    if (agent && agent != this)
      FMessenger->Send(msgSelectDivisionDownload, agent, 0, 0, divisionID);
}

void TDivisionManager::CompileDefinitions() {
  if (FDefProxy) TAdminManager::CompileDefinitions();
}

// Runs in CreateObjects and again in each Recompile. The stores of the previous call first get an
// empty callback, then both tables are looked up afresh, as the store objects may have changed.
void TDivisionManager::WatchStores() {
  // The agents hold the division records and list the users: they leave with either store,
  // before its rows go.
  for (const QPointer<TProxy>& store : std::as_const(FWatchedStores))
    if (store) store->WhenRowsGo(this, {});
  FWatchedStores.clear();
  const IStoreDirectory* stores = Services().Stores;
  for (const char* table : {"Division", "User"}) {
    auto* store = dynamic_cast<TProxy*>(stores ? stores->GetRemoteProxyByTable(QLatin1String(table))
                                               : nullptr);
    // A table without a store is passed over, and the other one is still watched.
    if (!store) continue;
    FWatchedStores << store;
    // The callback uses this pointer only to recognise slots that list these records; it never
    // reads through it.
    const TRecordList* records = store->Records();
    const bool divisions = store->GetTableName() == FDefTable;
    store->WhenRowsGo(this, [this, records, divisions](bool AStoreGoes) {
      // Rows of "User" read anew stay in the same list; rows of "Division" are the definitions.
      if (!AStoreGoes && !divisions) return;
      ExitAllAgents();
      if (!AStoreGoes) {
        // The new rows are read right after this; the agents follow once they are there.
        if (!FRecompileQueued) {
          // Several readings before the event loop runs again lead to one Recompile. With this as
          // the timer's context, the call is dropped if the manager is destroyed first.
          FRecompileQueued = true;
          QTimer::singleShot(0, this, [this] { Recompile(); });
        }
        return;
      }
      for (qsizetype i = 0; i < FSlots->Count(); ++i)
        if (TSlot* slot = FSlots->GetSlot(int(i)); slot && slot->ValueList() == records)
          slot->ChangeValueList(nullptr, QString(), true);
      // Reached when either store leaves, so losing "User" also drops the division proxy.
      // CompileDefinitions then does nothing until Recompile finds the store again.
      FDefProxy = TStoreRef();
      FAgents->SetDefinitionProxy(nullptr);
    });
  }
}

void TDivisionManager::Recompile() {
  FRecompileQueued = false;
  // The agents hold records of the old store, so they go before the proxy is replaced. When a row
  // callback queued this call, they have already left once.
  ExitAllAgents();
  const IStoreDirectory* stores = Services().Stores;
  FDefProxy = stores ? stores->GetRemoteProxyByTable(FDefTable) : nullptr;
  FAgents->SetDefinitionProxy(FDefProxy.Get());
  WatchStores();
  CompileAgents(DefRecords());
  FillDownloadMenu();
  QueueForAll(msgAgentListChanged);
}

void TDivisionManager::Response_UserProfileChanged(TAgentMessage& AMessage) {
  TAdminManager::Response_UserProfileChanged(AMessage);
  FillDownloadMenu();
}

void TDivisionManager::Response_UserChanged(TAgentMessage& AMessage) {
  TAdminManager::Response_UserChanged(AMessage);
  FillDownloadMenu();
}

void TDivisionManager::Response_RemoteConnectionNotify(TAgentMessage& AMessage) {
  TAdminManager::Response_RemoteConnectionNotify(AMessage);
  Recompile();
}

void TDivisionManager::Response_RefreshDefinition(TAgentMessage& AMessage) {
  TAdminManager::Response_RefreshDefinition(AMessage);
  const IStoreDirectory* stores = Services().Stores;
  IRecordStore* divisions = stores ? stores->GetRemoteProxyByTable(FDefTable) : nullptr;
  // The interface pointer is cast to its QObject because the message's sender is known only as a
  // QObject. Messages from other stores end here.
  if (!divisions || AMessage.Sender.data() != dynamic_cast<QObject*>(divisions)) return;
  // An edit of one division's row keeps its agent (the agent may be the one editing); rows read
  // anew, or a row without an agent, make the agents anew.
  if (AMessage.Text1.isEmpty() || !FAgents->GetByDefinitionID(AMessage.Text1))
    Recompile();
  else
    FillDownloadMenu();
}
