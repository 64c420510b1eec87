/*
 * Keeps a list of agents in step with the records of a definition table and exchanges that table,
 * with the tables it refers to, with remote stores. Records become agents through
 * AddDefinitionAgent, whether compiled in bulk or made singly, and RemoveManagedAgent undoes this.
 * During bulk work FSpooling holds back the counting and messages per agent, and the counts are
 * taken once at the end. Messages queued while a task is active are collected in that task instead
 * of being sent at once. Construction sets the tables and root class first, then makes the
 * objects, then the slots, each step reading the one before.
 */
#include "core/agents/vqn_AgentManager.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>

#include <algorithm>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

namespace {

const QString SlotAgents = QStringLiteral("Agents");
const QString SlotAgentClass = QStringLiteral("Agent Class");
const QString SlotDefinitionCount = QStringLiteral("Definition Count");
const QString SlotAgentCount = QStringLiteral("Agent Count");
const QString SlotCategories = QStringLiteral("Exchange Categories");
// This and the upload name are only bases: the table number is appended for each exchange table,
// so table number 7 has the slot "Download Records7".
const QString SlotDownloadRecords = QStringLiteral("Download Records");
const QString SlotUploadRecords = QStringLiteral("Upload Records");
const QString SlotModifiedOnly = QStringLiteral("Exchange Modified Only");
const QString SlotRefreshOnly = QStringLiteral("Exchange Refresh Only");
const QString AgentManagerSlotFullSelection = QStringLiteral("Exchange Full Selection");
const QString AgentManagerSlotReadableByDomain =
    QStringLiteral("Exchange Select Readable By Domain");

// SelectDownload sets each of these, so that a filter left from an earlier exchange does not
// narrow the new one.
const QStringList ExchangeFilterSlots{QStringLiteral("Exchange Select Readable By Domain"),
                                      QStringLiteral("Exchange Select Readable By User"),
                                      QStringLiteral("Exchange Select Writable By Domain"),
                                      QStringLiteral("Exchange Select Writable By User"),
                                      QStringLiteral("Exchange Select Authored By User")};

// UploadOwnRecord copies these by name, so the manager's slots and the store's exchange slots have
// to share the names.
const QStringList UploadPermissionSlots{
    QStringLiteral("Modify Reading Permission"), QStringLiteral("Reading Permission Domain"),
    QStringLiteral("Reading Permission User"),   QStringLiteral("Modify Writing Permission"),
    QStringLiteral("Writing Permission Domain"), QStringLiteral("Writing Permission User")};

QString Quoted(const QString& AText) {
  return QLatin1Char('"') + AText + QLatin1Char('"');
}

IStoreDirectory* Stores() {
  return Services().Stores;
}

// The cast goes across from QObject to the store interface; an object that is no store, or nil,
// gives nil.
IRecordStore* AgentManagerStoreOf(QObject* AObject) {
  return dynamic_cast<IRecordStore*>(AObject);
}

QObject* StoreObject(IRecordStore* AStore) {
  return dynamic_cast<QObject*>(AStore);
}

// Returns nil when the store, its exchange slots or the named slot is absent, so callers test just
// the one result.
TSlot* StoreSlot(IRecordStore* AStore, const QString& AName) {
  const TSlotList* slotList = AStore ? AStore->ExchangeSlots() : nullptr;
  return slotList ? slotList->GetSlotByName(AName) : nullptr;
}

QStringList FieldNamesOf(const IRecordStore* AStore) {
  QStringList names;
  const TFieldDefinitionList* fields = AStore ? AStore->FieldDefinitions() : nullptr;
  for (qsizetype i = 0; fields && i < fields->Count(); ++i)
    if (const TFieldDefinition* field = fields->FieldDefinitions(i)) names << field->FieldName();
  return names;
}

} // namespace

// ---- TStoreRef ----

TStoreRef::TStoreRef(IRecordStore* AStore) : FStore(AStore) {
  // A store that is a QObject is watched, and the reference answers nil once it is destroyed.
  if (QObject* object = StoreObject(AStore)) {
    FGuard = object;
    FGuarded = true;
  }
}

// A store that is no QObject cannot be watched. Its pointer is returned as given, so its owner
// must keep it alive as long as the reference is used.
IRecordStore* TStoreRef::Get() const {
  return FGuarded && FGuard.isNull() ? nullptr : FStore;
}

// ---- construction ----

TAgentManager::TAgentManager(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TAgentManager::~TAgentManager() {
  // The menus first: their actions call back into the manager.
  FGUIComponentsShow.reset();
  FGUIComponentsExecute.reset();
  FGUIComponentsSelect.reset();
  FManageControls.reset();
  FSelectGroup.reset();
  // The reset makes the pointer nil before it destroys the list, so the handler set in
  // WatchManagedAgent finds no list if agents are destroyed along with it.
  FAgents.reset();
  FExchangeTableRecords.reset();
}

const TAgentClass* TAgentManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TAgentManager, TAgent>();
  return cls;
}

void TAgentManager::ComposeIdentity() {
  TAgent::ComposeIdentity();
  // Drops the first letter and everything from "Manager" on: "TAgentManager" becomes
  // "AgentManager", then "Agent". A class name without "Manager" keeps all but its first letter.
  FCategoryName = ClassName().mid(1);
  const qsizetype at = FCategoryName.indexOf(QStringLiteral("Manager"));
  if (at >= 0) FCategoryName = FCategoryName.left(at);
  FCategoryCaption = FCategoryName;
}

// Puts the tables, root class and consolidation store back to none. A family must therefore set
// its own after calling this, and before CreateObjects reads them.
void TAgentManager::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 12;
  FDefTable.clear();
  FClassTable.clear();
  FRootClass = nullptr;
  FConsolProxy = TStoreRef();
  FSorted = true;
  // Set here rather than with the objects, so a family may set it in either step.
  FExecuteMessage = -1;
}

// The order matters: the class names need the class store, the agent list needs the definition
// store, and the exchange records and stores need the table names built just before them.
void TAgentManager::CreateObjects() {
  TAgent::CreateObjects();
  FStatusAction = nullptr;
  FSpooling = false;
  IStoreDirectory* stores = Stores();
  FDefProxy = TStoreRef();
  if (!FDefTable.isEmpty() && stores) {
    IRecordStore* store = stores->GetUserProxyByTable(FDefTable);
    // The user's store is preferred; the remote one serves only when there is none.
    FDefProxy = store ? store : stores->GetRemoteProxyByTable(FDefTable);
  }
  FClassProxy =
      !FClassTable.isEmpty() && stores ? stores->GetSystemProxyByTable(FClassTable) : nullptr;
  BuildClassNames();
  CreateAgentList();
  // The agent is watched before the family hears of it, so it leaves the list even if it is
  // destroyed in answer to being added.
  FAgents->SetOnAgentAdded([this](TAgentList* AList, TAgent* AAgent) {
    WatchManagedAgent(AAgent);
    AgentAdded(AList, AAgent);
  });
  FAgents->SetOnAgentRemoved(
      [this](TAgentList* AList, TAgent* AAgent) { AgentRemoved(AList, AAgent); });
  BuildExchangeTables();
  FExchangeTableRecords = std::make_unique<TRecordList>(nullptr, false);
  IRecordStore* tables = stores ? stores->LocalStore(QStringLiteral("Table")) : nullptr;
  FExchangeTableRecords->SetProxy(tables);
  const TRecordList* tableRecords = tables ? tables->Records() : nullptr;
  // A table without a record of that code is left out, so this list can be shorter than
  // FExchangeTableNames and the two must not share an index.
  for (const QString& name : std::as_const(FExchangeTableNames))
    if (TRecord* record = tableRecords ? tableRecords->GetByDefCode(name) : nullptr)
      FExchangeTableRecords->Add(record);
  BuildExchangeProxies();
  FManageControls = std::make_unique<TGUIComponentList>();
  FGUIComponentsShow = std::make_unique<TGUIMenuComponentList>();
  FGUIComponentsExecute = std::make_unique<TGUIMenuComponentList>();
  FGUIComponentsSelect = std::make_unique<TGUIMenuComponentList>();
  // One filter for the show and execute menus. The select menu gets none here, as it offers the
  // whole list for focusing.
  const auto visible = [this](int AIndex, TObject* AEntry, IActionHost* AControl) {
    return IsMenuAgentVisible(AIndex, AEntry, AControl);
  };
  FGUIComponentsShow->SetOnIsVisibleEntry(visible);
  FGUIComponentsExecute->SetOnIsVisibleEntry(visible);
}

void TAgentManager::CreateAgentList() {
  FAgents = std::make_unique<TUniformAgentList>(FRootClass, FDefProxy.Get());
}

void TAgentManager::WatchManagedAgent(TAgent* AAgent) {
  if (!AAgent) return;
  // An agent freed behind the manager's back must not stay listed.
  TObject* entry = AAgent;
  // The pointer was converted while the agent was whole. When destroyed is emitted only the
  // QObject part is left, so the handler passes the stored address on and does not use the agent.
  QObject::connect(AAgent, &QObject::destroyed, this, [this, entry] {
    if (FAgents) FAgents->Extract(entry);
  });
}

// Fills the class names without their leading letter, in the order of the class records.
// IndexOfClass depends on this order, because its result is used as the index in the "Agent Class"
// slot.
void TAgentManager::BuildClassNames() {
  FClassNames.clear();
  if (!FRootClass) return;
  const QString base = FRootClass->Name().mid(1);
  const TRecordList* classes = ClassRecords();
  if (!classes) {
    // Without a class table the family has just its root class.
    FClassNames << base;
    return;
  }
  for (qsizetype i = 0; i < classes->Count(); ++i) {
    const TRecord* record = classes->Records(i);
    const QString code = record ? record->DefCode() : QString();
    // The code "Basic" stands for the root class itself; otherwise the code goes before the
    // category, so "Pie" in the category "Chart" gives "PieChart". A missing record still adds a
    // name, which keeps the positions equal to those of the records.
    FClassNames << (code == QLatin1String("Basic") ? base : code + FCategoryName);
  }
}

void TAgentManager::CreateSlots() {
  TAgent::CreateSlots();
  AddStatusSlots();
  AddEditSlots();
  AddConfigureSlots();
  // Adding these slots dereferences the consolidation store, so they are made only when there is
  // one.
  if (FConsolProxy) AddConsolidateSlots();
}

void TAgentManager::AddStatusSlots() {
  FSlots->AddSlotHeader(QStringLiteral("Header Status"), QStringLiteral("Status"));
  // The two counts are worked out from their lists by UpdateCounts, so their values are not kept
  // as settings.
  FSlots->AddSlotListCount(SlotDefinitionCount, QStringLiteral("Available"), DefRecords())
      ->SetInitSavable(false);
  FSlots->AddSlotListCount(SlotAgentCount, QStringLiteral("Compiled"), FAgents.get())
      ->SetInitSavable(false);
}

void TAgentManager::AddEditSlots() {
  FSlots->AddSlotHeader(QStringLiteral("Header Edit"), QStringLiteral("Edit"));
  FSlots
      ->AddSlotSelectListIndex(SlotAgents, QStringLiteral("Focused ") + FCategoryCaption,
                               FAgents.get(), 0, true)
      ->SetInitSavable(false);
  FSlots
      ->AddSlotSelectListIndex(SlotAgentClass, FCategoryCaption + QStringLiteral(" Class"),
                               ClassRecords(), 0, false)
      ->SetInitSavable(false);
}

void TAgentManager::AddConsolidateSlots() {
  IRecordStore* consol = FConsolProxy.Get();
  FSlots->AddSlotHeader(QStringLiteral("Header Consolidate"), QStringLiteral("Consolidate"));
  FSlots
      ->AddSlotCheckList(QStringLiteral("Consolidated Definitions"),
                         consol->GetTableName() + QLatin1Char('s'), consol->Records(), QString(),
                         false)
      ->SetInitSavable(false);
}

void TAgentManager::CreateExchangeModeSlots() {
  TAgent::CreateExchangeModeSlots();
  QStringList all;
  // All tables are checked at the start. The setting is savable only with more than one table, the
  // same condition under which SlotGetEnabled lets the user change it.
  for (qsizetype i = 0; i < FExchangeTableRecords->Count(); ++i)
    if (const TRecord* record = FExchangeTableRecords->Records(i)) all << record->ID();
  FSlots
      ->AddSlotCheckList(SlotCategories, QStringLiteral("Categories"), FExchangeTableRecords.get(),
                         EntriesToValueText(all), true)
      ->SetInitSavable(FExchangeTableNames.size() > 1);
}

// Makes a download and an upload selection per exchange table. A table without a store gets a slot
// without a value list, which Response_RemoteConnectionNotify supplies when a connection brings
// one.
void TAgentManager::CreateExchangeSelectSlots() {
  FSlots->AddSlotHeader(QStringLiteral("Header Exchange Select"), QStringLiteral("Select"));
  const auto add = [this](const QString& ABase, qsizetype ATable, IRecordStore* AStore) {
    const QString number = ExchangeTableNumber(ATable);
    TSlot* slot = FSlots->AddSlotCheckList(ABase + number,
                                           FExchangeTableNames.at(ATable) + QStringLiteral("-Set"),
                                           AStore ? AStore->Records() : nullptr, QString(), true);
    // The bare table number goes along as the name ID, by which SlotGetEnabled finds the category
    // the slot belongs to.
    slot->SetNameID(number);
    slot->SetInitSavable(false);
  };
  for (qsizetype i = 0; i < FExchangeTableNames.size(); ++i)
    add(SlotDownloadRecords, i, ExchangeProxy(i));
  for (qsizetype i = 0; i < FExchangeTableNames.size(); ++i)
    add(SlotUploadRecords, i, ExchangeLocalProxy(i));
}

void TAgentManager::RegisterTaskEvents() {
  // The manager's numbers first: the first registration of a number wins.
  AddManagerTask(msgManagerCommand, &TAgentManager::Response_ManagerCommand);
  AddManagerTask(msgCloneAgent, &TAgentManager::Response_CloneAgent);
  AddManagerTask(msgConsolidateDefinitions, &TAgentManager::Response_ConsolidateDefinitions);
  AddManagerTask(msgManagerRefresh, &TAgentManager::Response_ManagerRefresh);
  AddManagerTask(msgSelectDivisionDownload, &TAgentManager::Response_SelectDivisionDownload);
  AddManagerTask(msgSelectFullDownload, &TAgentManager::Response_SelectFullDownload);
  AddManagerTask(msgSelectRefreshDownload, &TAgentManager::Response_SelectRefreshDownload);
  AddManagerTask(msgDeleteAgent, &TAgentManager::Response_DeleteAgent);
  AddManagerTask(msgEraseAgent, &TAgentManager::Response_EraseAgent);
  AddManagerTask(msgNewDefinition, &TAgentManager::Response_NewDefinition);
  AddManagerTask(msgMakeAgent, &TAgentManager::Response_MakeAgent);
  AddManagerTask(msgProxySynchronized, &TAgentManager::Response_ProxySynchronized);
  AddManagerTask(msgRefreshAdminNetwork, &TAgentManager::Response_RefreshAdminNetwork);
  AddManagerTask(msgRefreshLinkNetwork, &TAgentManager::Response_RefreshLinkNetwork);
  AddManagerTask(msgRenameAgent, &TAgentManager::Response_RenameAgent);
  AddManagerTask(msgSaveManagedAgents, &TAgentManager::Response_SaveManagedAgents);
  AddManagerTask(msgCompileManagedAgents, &TAgentManager::Response_CompileManagedAgents);
  TAgent::RegisterTaskEvents();
}

void TAgentManager::AddTaskMethod(qint32 AMessageID, std::function<void(TAgentMessage&)> AMethod) {
  FTaskEvents->AddTask(AMessageID, std::move(AMethod));
}

void TAgentManager::NotifyBuilt() {
  TAgent::NotifyBuilt();
  // The last step of construction: the manager joins the container's managers.
  if (!Creating() || FRegistered) return;
  // Set even if the owner turns out to be no agent container, so registration is tried once.
  FRegistered = true;
  if (auto* container = dynamic_cast<TAgentContainer*>(OwnerList()))
    container->RegisterManager(this);
}

// ---- properties ----

TGUIComponentList* TAgentManager::GUIComponentList(const QString& AName) const {
  if (AName == QLatin1String("GUIComponentsShow")) return FGUIComponentsShow.get();
  if (AName == QLatin1String("GUIComponentsExecute")) return FGUIComponentsExecute.get();
  if (AName == QLatin1String("GUIComponentsSelect")) return FGUIComponentsSelect.get();
  if (AName == QLatin1String("ManageControls")) return FManageControls.get();
  return nullptr;
}

QAction* TAgentManager::StatusAction() const {
  return FStatusAction.data();
}

void TAgentManager::SetStatusAction(QAction* AAction) {
  FStatusAction = AAction;
}

// Nil for a family without a class table, and also once the class store has been destroyed.
TRecordList* TAgentManager::ClassRecords() const {
  IRecordStore* store = FClassProxy.Get();
  return store ? store->Records() : nullptr;
}

TRecordList* TAgentManager::DefRecords() const {
  IRecordStore* store = FDefProxy.Get();
  return store ? store->Records() : nullptr;
}

IRecordStore* TAgentManager::ExchangeProxy(qsizetype AIndex) const {
  return AIndex >= 0 && AIndex < FExchangeProxies.size() ? FExchangeProxies.at(AIndex).Get()
                                                         : nullptr;
}

// The table number as text, used for slot names and category entries. An index out of range finds
// an empty name and gives "-1", as does a missing store directory.
QString TAgentManager::ExchangeTableNumber(qsizetype AIndex) const {
  const IStoreDirectory* stores = Stores();
  const QString name = FExchangeTableNames.value(AIndex);
  return QString::number(stores && !name.isEmpty() ? stores->TableNameToID(name) : -1);
}

// The local store is reached through the remote one, so a table without a remote store has none
// here either.
IRecordStore* TAgentManager::ExchangeLocalProxy(qsizetype ATableIndex) const {
  IRecordStore* remote = ExchangeProxy(ATableIndex);
  return remote ? remote->GetLocalProxy() : nullptr;
}

// Expects the name without its leading letter, as BuildClassNames stores it, and ignores letter
// case. The overload below goes by inheritance instead and accepts subclasses that the class table
// does not list.
bool TAgentManager::IsManagedClass(const QString& AClassName) const {
  return FClassNames.contains(AClassName, Qt::CaseInsensitive);
}

bool TAgentManager::IsManagedClass(const TAgentClass* AClass) const {
  return AClass && FRootClass && AClass->InheritsFrom(FRootClass);
}

TSafeObjectList* TAgentManager::ManagedAgentList() const {
  return FAgents.get();
}

// Gives the position among the class records, or -1 for a class not listed. Unlike IsManagedClass
// it respects letter case.
int TAgentManager::IndexOfClass(const TAgentClass* AClass) const {
  return AClass ? int(FClassNames.indexOf(AClass->Name().mid(1))) : -1;
}

// New agents belong to the same owner list as the manager; FAgents lists them in addition.
// RemoveManagedAgent therefore has to take an agent out of both.
TAgentCreateArgs TAgentManager::DefinitionArgs(TRecord* ADefinition) {
  TAgentCreateArgs args;
  args.Owner = OwnerList();
  args.Manager = this;
  args.Definition = ADefinition;
  return args;
}

TAgent* TAgentManager::ManagedAgentOfTag(const TObject* ATag) const {
  // Compared as a pointer first, so a freed agent is never touched.
  if (!ATag || !FAgents || !FAgents->Objects().contains(const_cast<TObject*>(ATag))) return nullptr;
  return AgentOf(ATag);
}

QString TAgentManager::SlotInvalidReason(const TSlot* ASlot) const {
  if (ASlot && ASlot->Name() == SlotAgents && (!FAgents || FAgents->Count() == 0))
    return QStringLiteral("No %1 is focused: the manager holds none.")
        .arg(FCategoryCaption.toLower());
  return TAgent::SlotInvalidReason(ASlot);
}

// Dialogs need a row to preselect, so no focus (-1) becomes the first row.
int TAgentManager::FocusedAgentIndex() const {
  const TSlot* slot = SlotByName(SlotAgents);
  const int index = slot ? slot->ValueIndex() : -1;
  return index < 0 ? 0 : index;
}

// The sender is cast to the store interface before comparing, since the addresses of the QObject
// and of the interface inside one object may differ. Without a definition store the answer is
// false.
bool TAgentManager::SentByDefinitionTable(const TAgentMessage& AMessage) const {
  IRecordStore* store = FDefProxy.Get();
  return store && AgentManagerStoreOf(AMessage.Sender.data()) == store;
}

// ---- sending ----

void TAgentManager::SendToAll(qint32 AMessageID, TObject* ATag, const QString& AText1,
                              const QString& AProgressText) {
  FMessenger->Compose(AMessageID, 0, 0, ATag, AText1);
  FMessenger->AddressAll();
  FMessenger->SetProgressText(AProgressText);
  FMessenger->Send();
}

// Inside an active task the message is only noted with that task, so a caller must not count on it
// having arrived when this returns. The other queue methods work the same way.
void TAgentManager::QueueForAll(qint32 AMessageID) {
  if (FTask && FTask->Active())
    FTask->MessagesToAllAgents()->AddMessage(AMessageID);
  else
    SendToAll(AMessageID);
}

void TAgentManager::QueueForManaged(qint32 AMessageID) {
  if (FTask && FTask->Active()) {
    FTask->MessagesToAgents()->AddMessageToManagedAgents(AMessageID, this);
    return;
  }
  FMessenger->Compose(AMessageID);
  FMessenger->AddressManagedAgents(this);
  FMessenger->Send();
}

void TAgentManager::QueueToSelf(qint32 AMessageID) {
  if (FTask && FTask->Active())
    FTask->MessagesToSelf()->AddMessage(AMessageID);
  else
    FMessenger->Send(AMessageID, this);
}

void TAgentManager::QueueTo(qint32 AMessageID, QObject* AAddressee) {
  // Lets callers pass the result of a cast without testing it first.
  if (!AAddressee) return;
  if (FTask && FTask->Active())
    FTask->MessagesToAgents()->AddAddressedMessage(AMessageID, AAddressee);
  else
    FMessenger->Send(AMessageID, AAddressee);
}

// ---- the family's steps ----

void TAgentManager::AgentsChanged() {
  // Sorting comes first because menus and counts read the list. Before finalisation nothing else
  // is done, since Finalize takes the counts itself.
  SortAgents();
  if (!Finalized()) return;
  UpdateCounts();
  DoFinalize();
  QueueForAll(msgAgentListChanged);
}

// Only tells the agents of the newcomer. AdoptAgent goes further and also sorts, refills the
// menus, saves and shows.
void TAgentManager::AnnounceAgent(TAgent* AAgent) {
  if (AAgent) SendToAll(msgAgentAdded, AAgent, AAgent->ID());
}

void TAgentManager::DisconnectAgent(const QString& AID) {
  // While many agents are removed, the message and the recount per agent are left out; the caller
  // counts once at the end.
  if (FSpooling) return;
  UpdateCounts();
  // The agent itself is already gone here, so the message carries its ID and no tag.
  SendToAll(msgAgentDisconnected, nullptr, AID, QStringLiteral("Disconnecting agent ..."));
}

void TAgentManager::AfterExitAllAgents() {
  UpdateCounts();
}

void TAgentManager::AfterNetworkRefreshed() {
  UpdateCounts();
}

void TAgentManager::ConnectAgent(TAgent* AAgent) {
  if (!AAgent) return;
  AAgent->EnterNetwork();
  if (!FSpooling) UpdateCountsFor(AAgent);
}

void TAgentManager::ExitAgent(TAgent* AAgent) {
  if (AAgent) AAgent->ExitNetwork();
}

// The list is sorted and the menus filled before the messages go out, so receivers meet the final
// positions. The agent is saved before it is announced and shown. During construction nothing
// happens.
void TAgentManager::AdoptAgent(TAgent* AAgent) {
  if (Creating() || !AAgent) return;
  SortAgents();
  DoFinalize();
  FMessenger->Send(msgSaveAgent, AAgent);
  SendToAll(msgAgentAdded, AAgent, AAgent->ID());
  FMessenger->Send(msgShowAgent, AAgent);
}

void TAgentManager::SortAgents() {
  if (FSorted && FAgents) FAgents->SortByName();
}

// Counts both lists in full and notes their lengths and the last definition. CountAddedAgent
// builds on these notes to add single agents without another full count.
void TAgentManager::UpdateCounts() {
  for (const QString& name : {SlotDefinitionCount, SlotAgentCount})
    if (TSlot* slot = SlotByName(name)) slot->Update();
  const TSlot* agents = SlotByName(SlotAgentCount);
  const TSlot* definitions = SlotByName(SlotDefinitionCount);
  // A count of -1 says that there is nothing to build on, and CountAddedAgent then refuses.
  FCountedAgents = agents ? agents->VLCount() : -1;
  FCountedDefinitions = definitions ? definitions->VLCount() : -1;
  FLastCountedDefinition = definitions && FCountedDefinitions > 0
                               ? definitions->VLObjects(FCountedDefinitions - 1)
                               : nullptr;
}

// Raises the counts for one added agent without going through the lists. After a full count of 5
// agents and 8 definitions, an agent made with its record leaves 6 and 9, and only the definition
// at index 8 is tested. False means that nothing was changed and a full count is needed.
bool TAgentManager::CountAddedAgent(TAgent* AAgent) {
  TSlot* agents = SlotByName(SlotAgentCount);
  TSlot* definitions = SlotByName(SlotDefinitionCount);
  // Only when the one agent listed last is all that is new among the agents, and definitions
  // came, if at all, after the last one counted (as a new agent's definition does).
  if (!AAgent || !agents || !definitions || FCountedAgents < 0 || FCountedDefinitions < 0 ||
      agents->ValueList() != FAgents.get() || agents->VLCount() != FCountedAgents + 1 ||
      FAgents->GetAgent(FAgents->Count() - 1) != AAgent)
    return false;
  const int known = FCountedDefinitions;
  const int now = definitions->VLCount();
  // The last definition counted has to stand at its old place. If it does not, the list was
  // reordered or shortened, and looking only at its new end would miscount.
  if (now < known || definitions->HasStringValueList() ||
      (known > 0 && definitions->VLObjects(known - 1) != FLastCountedDefinition))
    return false;
  int newDefinitions = 0;
  for (int i = known; i < now; ++i)
    if (definitions->IsValidValue(QString(), definitions->VLObjects(i))) ++newDefinitions;
  // Entries the slot does not take as valid were not counted, so the sum can rise by less than the
  // list grew.
  if (newDefinitions > 0) definitions->SetVInteger(definitions->VInteger() + newDefinitions);
  FCountedDefinitions = now;
  FLastCountedDefinition = now > 0 ? definitions->VLObjects(now - 1) : nullptr;
  if (agents->IsValidValue(QString(), AAgent)) agents->SetVInteger(agents->VInteger() + 1);
  // The notes move forward with the counts, so that the next single addition can be counted from
  // here.
  FCountedAgents = agents->VLCount();
  return true;
}

QString TAgentManager::GetCompileCaption() {
  return QStringLiteral("Compiling ") + FCategoryCaption + QStringLiteral(" agents");
}

bool TAgentManager::IsValidAgentName(const QString& AName) {
  return !AName.isEmpty();
}

bool TAgentManager::IsVisibleAgent(TAgent* AAgent) {
  return AAgent && !AAgent->Hidden();
}

bool TAgentManager::IsMenuAgentVisible(int AIndex, TObject*, IActionHost*) {
  return IsVisibleAgent(FAgents->GetAgent(AIndex));
}

// The action's tag is a position in the agent list. If no agent stands there, the action keeps its
// text.
void TAgentManager::ConfigureAgentAction(QAction* AAction) {
  if (!AAction) return;
  if (const TAgent* agent = FAgents->GetAgent(ActionTag(AAction)))
    AAction->setText(agent->IntraCategoryCaption());
}

// ---- compiling ----

void TAgentManager::CompileDefinitions() {
  FMessenger->SendToGUIMain(msgStatusText, 0, 0, nullptr,
                            GetCompileCaption() + QStringLiteral(" ..."));
  CompileAgents(DefRecords());
}

// Brings the agents in line with the given records: a compilable record without an agent gets one,
// and an agent whose record may no longer be compiled is removed. Agents of records outside the
// list are left alone. An empty list, or a manager that cannot compile now, returns before
// AgentsChanged.
void TAgentManager::CompileAgents(TRecordList* ARecords) {
  if (!CanCompile() || !ARecords || ARecords->Count() == 0) return;
  // The records may change while agents are made, so the IDs are taken first.
  QList<QString> ids;
  // Where each ID's first record is, as GetByID finds it while the list stays as it was.
  QHash<QString, qsizetype> recordAt;
  const qsizetype recordCount = ARecords->Count();
  recordAt.reserve(recordCount);
  for (qsizetype i = 0; i < recordCount; ++i)
    if (const TRecord* record = ARecords->Records(i)) {
      ids << record->ID();
      // Only the first record of a repeated ID is noted, which matches what a search from the
      // front would find.
      if (!recordAt.contains(ids.last())) recordAt.insert(ids.last(), i);
    }
  // Recorded once rather than searched in the lists for each of thousands of definitions, which
  // would grow with the square of their number.
  const auto recordOf = [&](const QString& AID) -> TRecord* {
    const qsizetype at = recordAt.value(AID, -1);
    TRecord* record = ARecords->Count() == recordCount ? ARecords->Records(at) : nullptr;
    // The noted position counts only while the list has its old length and the record there still
    // has the ID. Otherwise the list is searched.
    return record && record->ID() == AID ? record : ARecords->GetByID(AID);
  };
  // Where the agent of each definition ID is, the first as GetByDefinitionID finds it; taken again
  // whenever the list changed other than by the agent just added, or no longer holds that agent
  // there.
  QHash<QString, qsizetype> agentAt;
  // No list has -1 entries, so the first lookup builds the index. The same value later marks the
  // index as out of date.
  qsizetype indexed = -1;
  const auto indexAgents = [&] {
    agentAt.clear();
    agentAt.reserve(FAgents->Count() + ids.size());
    for (qsizetype i = 0; i < FAgents->Count(); ++i)
      if (const TAgent* agent = FAgents->GetAgent(i);
          agent && agent->Definition() && !agentAt.contains(agent->Definition()->ID()))
        agentAt.insert(agent->Definition()->ID(), i);
    indexed = FAgents->Count();
  };
  const auto agentOf = [&](const QString& AID) -> TAgent* {
    if (AID.isEmpty()) return nullptr;
    // A changed length means agents came or went since the index was built, so positions may have
    // shifted.
    if (indexed != FAgents->Count()) indexAgents();
    const qsizetype at = agentAt.value(AID, -1);
    if (at < 0) return nullptr;
    TAgent* agent = FAgents->GetAgent(at);
    // The length alone does not show a reordering, so the agent at the noted place is checked for
    // its ID. If it differs, the index is built again and this one ID is searched for.
    if (agent && agent->Definition() && agent->Definition()->ID() == AID) return agent;
    indexAgents();
    return FAgents->GetByDefinitionID(AID);
  };
  Progress().Init(int(ids.size()), GetCompileCaption(), true);
  // From here on, adding and removing skip the counting and the messages per agent.
  FSpooling = true;
  for (const QString& id : std::as_const(ids)) {
    // A break by the user keeps the agents made so far, and the closing steps after the loop still
    // run for them.
    if (Progress().IncCheckBreakByUser()) break;
    TAgent* agent = agentOf(id);
    if (IsCompilable(id)) {
      if (agent) continue;
      const qsizetype before = FAgents->Count();
      // Noted before adding, because the index may only be extended if it was right until then.
      const bool current = indexed == before;
      TAgent* made = AddDefinitionAgent(recordOf(id));
      // If the list grew by just this agent at its end, one entry is added to the index instead of
      // building it again. With 100 agents the new one stands at index 100, the length becomes
      // 101, and the next lookup finds the index up to date. If no agent came of it and the length
      // is unchanged, the index simply stays.
      if (current && made && FAgents->Count() == before + 1 && FAgents->GetAgent(before) == made) {
        if (made->Definition() && !agentAt.contains(made->Definition()->ID()))
          agentAt.insert(made->Definition()->ID(), before);
        indexed = FAgents->Count();
      } else if (!current || made || FAgents->Count() != before) {
        indexed = -1;
      }
    } else if (agent) {
      RemoveManagedAgent(agent);
      // The agents behind the removed one have moved up, so their noted positions are wrong.
      indexed = -1;
    }
  }
  FSpooling = false;
  Progress().Stop();
  // Called with spooling off again: one sort, count and menu refill stands for the whole run.
  AgentsChanged();
}

// The agent is finalised before it is listed, so handlers of the addition meet a finished agent,
// and connected after it is listed. It stays last in the list until someone sorts, which
// CountAddedAgent depends on.
TAgent* TAgentManager::AddDefinitionAgent(TRecord* ADefinition) {
  if (!ADefinition) return nullptr;
  TAgent* agent = CreateAgent(ADefinition);
  if (!agent) return nullptr;
  agent->Finalize();
  FAgents->AddAgent(agent);
  ConnectAgent(agent);
  return agent;
}

// The agent leaves the network while it is still listed, then leaves FAgents, and then its owner
// or, without one, is freed. The ID is copied beforehand, and the pointer must not be used after
// this call. While the application closes, the network steps are skipped.
void TAgentManager::RemoveManagedAgent(TAgent* AAgent) {
  if (!AAgent) return;
  const QString id = AAgent->ID();
  if (!ApplicationClosing) ExitAgent(AAgent);
  FAgents->RemoveAgent(AAgent);
  if (TAgentList* owner = AAgent->OwnerList())
    owner->RemoveAgent(AAgent);
  else
    TAgent::FreeAgent(AAgent);
  if (!ApplicationClosing) DisconnectAgent(id);
}

// Goes from the end to the front, so that removing one agent does not shift those still to come.
void TAgentManager::ExitAllAgents() {
  FSpooling = true;
  for (qsizetype i = FAgents->Count() - 1; i >= 0; --i)
    RemoveManagedAgent(FAgents->GetAgent(i));
  FSpooling = false;
  // Spooling kept each removal from counting, so the counts are brought up to date here.
  AfterExitAllAgents();
}

// Records without an agent are passed over; this makes no new ones.
void TAgentManager::RebuildAgents(TRecordList* ARecords) {
  for (qsizetype i = 0; ARecords && i < ARecords->Count(); ++i)
    if (TAgent* agent = FAgents->GetByDefinitionID(ARecords->Records(i) ? ARecords->Records(i)->ID()
                                                                        : QString()))
      agent->Build();
}

// ---- making, deriving, erasing ----

TRecord* TAgentManager::MakeDefinition(TRecord* ASrcRecord, int AClassID) {
  IRecordStore* store = FDefProxy.Get();
  if (!store) return nullptr;
  TRecord* record = nullptr;
  QString error;
  if (!store->MakeRecord(nullptr, record, error) || !record) {
    // A failure without a text is passed on only as nil, without troubling the user with an empty
    // message.
    if (!error.isEmpty()) FInformer->NotifyFailed(FDefTable, error);
    return nullptr;
  }
  // A copy takes its values from the source, its class among them, so neither the defaults nor
  // AClassID are applied to it.
  if (ASrcRecord) {
    record->AdoptValues(ASrcRecord);
    return record;
  }
  if (IDefaultTool* defaults = Services().DefaultTool) defaults->ConfigureDefinition(record);
  // -1 leaves the class as the record has it, and a family without a class table has no class to
  // set.
  if (FClassProxy && AClassID != -1)
    record->SetValuesByName(QStringLiteral("ClassID"), QString::number(AClassID));
  return record;
}

TAgent* TAgentManager::MakeAgent(const QString& AName, TRecord* ASrcRecord, int AClassID) {
  TRecord* definition = MakeDefinition(ASrcRecord, AClassID);
  if (!definition) return nullptr;
  // Named before the agent is made, so that the agent is built from the final record. An empty
  // name keeps what the record has.
  if (!AName.isEmpty()) definition->SetName(AName);
  TAgent* agent = AddDefinitionAgent(definition);
  if (!agent) return nullptr;
  // The defaults go in before AdoptAgent, which saves the agent, so they are saved with it.
  if (IDefaultTool* defaults = Services().DefaultTool) defaults->ConfigureAgent(agent);
  AdoptAgent(agent);
  return agent;
}

// Copies the source's definition, changes one field and makes an agent from it. The new agent is
// announced but, unlike one from MakeAgent, not saved, sorted in or shown here.
TAgent* TAgentManager::DeriveAgent(TAgent* ASrc, const QString& ADefField,
                                   const QString& ADefValue) {
  if (!ASrc || !ASrc->Definition()) return nullptr;
  TRecord* definition = MakeDefinition(ASrc->Definition(), -1);
  if (!definition) return nullptr;
  // Set before the agent exists, so that it is already built with the changed value.
  definition->SetValuesByName(ADefField, ADefValue);
  TAgent* agent = AddDefinitionAgent(definition);
  if (agent) AnnounceAgent(agent);
  return agent;
}

// Removes the agent and what it is stored in. With a definition table that is its record; without
// one it is its settings file.
void TAgentManager::EraseAgent(TAgent* AAgent) {
  if (!AAgent) return;
  // ID and file name are read now because the agent no longer exists after the removal.
  const QString id = AAgent->ID();
  const QString iniFile = AAgent->IniFile();
  RemoveManagedAgent(AAgent);
  if (IRecordStore* store = FDefProxy.Get()) {
    QString text;
    // The record goes after its agent, so no agent is left working on an erased definition.
    store->EraseRecord(id, text);
    // The agent was counted out before its definition went.
    UpdateCounts();
  } else if (!iniFile.isEmpty()) {
    QFile::remove(iniFile);
  }
  AfterEraseAgent(id);
}

// ---- finalising and menus ----

void TAgentManager::Finalize() {
  // A second call does nothing, so the manage menus are not built again from here.
  if (Finalized()) return;
  UpdateCounts();
  BuildManageMenus();
  TAgent::Finalize();
}

void TAgentManager::FillSelectAction(QAction* AAction) {
  ConfigureAgentAction(AAction);
  // All select actions share one group, which by Qt's default allows a single checked action at a
  // time. It is made with the first action and kept for later refills.
  if (!FSelectGroup) FSelectGroup = std::make_unique<QActionGroup>(nullptr);
  AAction->setCheckable(true);
  AAction->setActionGroup(FSelectGroup.get());
  const TSlot* focused = SlotByName(SlotAgents);
  // The tag is compared with the focused index, so the check mark follows the position in the
  // sorted list.
  AAction->setChecked(focused && ActionTag(AAction) == focused->ValueIndex());
}

// Refills the three agent menus from the list as it is now. It has to run after each sort,
// addition or removal, because the actions hold positions, not agents.
void TAgentManager::DoFinalize() {
  // A click finds its agent by position when it happens; the menus are rebuilt on every change.
  FGUIComponentsShow->PopulateControls(
      FAgents.get(),
      [this](QAction* AAction) {
        if (TAgent* agent = FAgents->GetAgent(ActionTag(AAction)))
          FMessenger->Send(msgShowAgent, agent);
      },
      [this](QAction* AAction) { ConfigureAgentAction(AAction); });
  FGUIComponentsExecute->PopulateControls(
      FAgents.get(),
      [this](QAction* AAction) {
        TAgent* agent = FAgents->GetAgent(ActionTag(AAction));
        // The execute message is read at the click; a family that leaves it at -1 gets entries
        // that do nothing.
        if (agent && FExecuteMessage != -1) FMessenger->Send(FExecuteMessage, agent);
      },
      [this](QAction* AAction) { ConfigureAgentAction(AAction); });
  // Selecting sends the position to the manager itself. Response_ManagerCommand puts it into the
  // "Agents" slot, whose logic then sets the agent class.
  FGUIComponentsSelect->PopulateControls(
      FAgents.get(),
      [this](QAction* AAction) { FMessenger->Send(msgManagerCommand, this, ActionTag(AAction)); },
      [this](QAction* AAction) { FillSelectAction(AAction); });
}

// ---- slots ----

void TAgentManager::SlotValueChangedLogic(TSlot* ASlot) {
  // The class slot follows the focused agent: it shows that agent's class, or is cleared when no
  // agent is focused.
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot || ASlot->Name() != SlotAgents) return;
  TSlot* agentClass = SlotByName(SlotAgentClass);
  if (!agentClass) return;
  const TAgent* agent = AgentOf(ASlot->VObject());
  if (agent)
    agentClass->SetValueIndex(IndexOfClass(agent->AgentClass()));
  else
    agentClass->Clear();
}

// Each case can only narrow what the base allows. Choices with a single class or a single exchange
// table are disabled, because there is nothing to choose.
bool TAgentManager::SlotGetEnabled(TSlot* ASlot) {
  const bool result = TAgent::SlotGetEnabled(ASlot);
  if (!ASlot || ASlot->System()) return result;
  const QString name = ASlot->Name();
  if (name == SlotDefinitionCount) return result && FDefProxy;
  if (name == SlotAgentClass) return result && FClassNames.size() > 1;
  if (name == SlotCategories) return result && FExchangeTableNames.size() > 1;
  const QString base = ASlot->IDNameBase();
  if (base == SlotDownloadRecords || base == SlotUploadRecords) {
    // A selection is enabled while its table is checked among the categories: "Download Records7"
    // has the name ID 7 and needs the category entry 7. The table number and the ID of the table's
    // record must therefore agree.
    const TSlot* categories = SlotByName(SlotCategories);
    return result && categories && categories->VIDChecked(ASlot->NameID());
  }
  return result;
}

bool TAgentManager::GetCanRefresh() const {
  const IUserAgent* user = Services().UserAgent;
  // A system administrator may refresh even where the base would refuse.
  return (user && user->GetIsSysAdmin()) || TAgent::GetCanRefresh();
}

// ---- exchange ----

void TAgentManager::BuildExchangeTables() {
  // Follows the reference fields from the definition table to other tables, and from those onward.
  // The definition table stays at index 0 and referenced tables come after the table that named
  // them first. The transfers rely on this by running backward.
  FExchangeTableNames.clear();
  if (!FDefTable.isEmpty()) FExchangeTableNames << FDefTable;
  IRecordStore* definitions = FDefProxy.Get();
  if (!definitions) return;
  const IStoreDirectory* stores = Stores();
  QStringList work = FieldNamesOf(definitions);
  while (!work.isEmpty()) {
    const QString field = work.takeFirst();
    if (field == QLatin1String("ID") || field == QLatin1String("Registry") ||
        field == QLatin1String("PermRead") || field == QLatin1String("PermWrite") ||
        !field.endsWith(QLatin1String("ID")))
      continue;
    // A second reference to the same table has a digit before "ID". "GroupID" loses 2 characters
    // and gives "Group"; "Group1ID" loses 3 and gives "Group" too.
    const bool numbered =
        field.endsWith(QLatin1String("1ID")) || field.endsWith(QLatin1String("2ID"));
    const QString table = field.left(field.size() - (numbered ? 3 : 2));
    // Each table is taken once, which also ends the walk when tables refer to each other in a
    // circle.
    if (FExchangeTableNames.contains(table)) continue;
    IRecordStore* store = stores ? stores->GetUserProxyByTable(table) : nullptr;
    // A name ending in "ID" without a user store behind it is not taken as a table to exchange.
    if (!store) continue;
    FExchangeTableNames << table;
    // The fields of the newly found table join the queue, so indirect references are found as
    // well.
    work << FieldNamesOf(store);
  }
}

void TAgentManager::BuildExchangeProxies() {
  FExchangeProxies.clear();
  const IStoreDirectory* stores = Stores();
  // Tables without a remote store get an empty reference, which keeps the indexes equal to those
  // of FExchangeTableNames.
  for (const QString& name : std::as_const(FExchangeTableNames))
    FExchangeProxies << TStoreRef(stores ? stores->GetRemoteProxyByTable(name) : nullptr);
}

TSlot* TAgentManager::TableSlot(const QString& ABase, qsizetype ATableIndex) const {
  return SlotByName(ABase + ExchangeTableNumber(ATableIndex));
}

bool TAgentManager::IsCategoryChecked(qsizetype ATableIndex) const {
  const TSlot* categories = SlotByName(SlotCategories);
  return categories && categories->VIDChecked(ExchangeTableNumber(ATableIndex));
}

// Runs from the last table to the first, so the definition table comes after the tables found
// through it, and its agents are compiled when those records are already there. Tables without a
// remote store or not checked are passed over.
void TAgentManager::DownloadOwnRecord() {
  for (qsizetype i = FExchangeTableNames.size() - 1; i >= 0; --i) {
    if (!ExchangeProxy(i) || !IsCategoryChecked(i)) continue;
    IRecordStore* local = ExchangeLocalProxy(i);
    if (!local) {
      ReportMissingLocalStore(i);
      return;
    }
    const TSlot* selection = TableSlot(SlotDownloadRecords, i);
    // The manager's selection is handed to the slots of the local store, which does the transfer.
    // A missing selection becomes an empty value, so nothing of an earlier exchange stays in
    // force.
    if (TSlot* slot = StoreSlot(local, SlotDownloadRecords))
      slot->SetValue(selection ? selection->Value() : QString());
    for (const QString& name : {SlotModifiedOnly, SlotRefreshOnly})
      if (TSlot* slot = StoreSlot(local, name)) {
        slot->LogicOff();
        slot->SetVBoolean(SlotByName(name) && SlotByName(name)->VBoolean());
      }
    // The steps after this read the lists of new and modified records that the download leaves in
    // the store. They act only for the definition table, in this order: make new agents, rebuild
    // changed ones, refill the menus.
    local->DownloadRecords(true);
    CompileNewAgents(local);
    RebuildModifiedAgents(local);
    RefreshAfterDownload(local);
  }
}

// The transfer stops at such a table; the user learns which one and why.
void TAgentManager::ReportMissingLocalStore(qsizetype AIndex) {
  FInformer->NotifyFailed(
      FExchangeTableNames.value(AIndex),
      QStringLiteral("No local store for this table: the exchange stops here."));
}

// Takes the tables in the same backward order as the download. For each, the selection is narrowed
// to the records the user may write, and the store gets that list together with the mode and
// permission settings.
void TAgentManager::UploadOwnRecord() {
  const IUserAgent* user = Services().UserAgent;
  for (qsizetype i = FExchangeTableNames.size() - 1; i >= 0; --i) {
    if (!ExchangeProxy(i) || !IsCategoryChecked(i)) continue;
    IRecordStore* local = ExchangeLocalProxy(i);
    if (!local) {
      ReportMissingLocalStore(i);
      return;
    }
    // Permissions may have changed since the selection was made: each record is checked again now.
    QStringList permitted;
    const TSlot* selection = TableSlot(SlotUploadRecords, i);
    const TRecordList* records = local->Records();
    for (const QString& id : ValueTextToEntries(selection ? selection->Value() : QString())) {
      const TRecord* record = records ? records->GetByID(id) : nullptr;
      // Without a user agent no record is permitted, and an ID without a record is skipped too.
      // Each skipped entry is reported by its caption, or by its ID if the record is gone.
      if (record && user && user->CanWriteRecord(record))
        permitted << id;
      else
        FInformer->NotifySkipped(record ? record->Caption() : id,
                                 QStringLiteral("No permission to upload record."));
    }
    if (TSlot* slot = StoreSlot(local, SlotUploadRecords))
      slot->SetValue(EntriesToValueText(permitted));
    if (TSlot* slot = StoreSlot(local, SlotModifiedOnly))
      slot->SetVBoolean(SlotByName(SlotModifiedOnly) && SlotByName(SlotModifiedOnly)->VBoolean());
    // A setting the manager has no slot for leaves the store's own value untouched.
    for (const QString& name : UploadPermissionSlots)
      if (TSlot* slot = StoreSlot(local, name); slot && SlotByName(name))
        slot->SetValue(SlotByName(name)->Value());
    local->UploadRecords(true);
  }
}

// A rebuilt agent may have a new name, so the list is sorted again. The menus wait for
// RefreshAfterDownload.
void TAgentManager::RebuildModifiedAgents(IRecordStore* AProxy) {
  if (!AProxy || AProxy != FDefProxy.Get()) return;
  RebuildAgents(AProxy->DownloadedModifiedRecords());
  SortAgents();
}

void TAgentManager::CompileNewAgents(IRecordStore* AProxy) {
  if (AProxy && AProxy == FDefProxy.Get()) CompileAgents(AProxy->DownloadedNewRecords());
}

void TAgentManager::RefreshAfterDownload(IRecordStore* AProxy) {
  if (AProxy && AProxy == FDefProxy.Get()) DoFinalize();
}

void TAgentManager::TakeRemoteSnapshot() {
  FMessenger->Compose(msgRefresh);
  // Old addressees have to go, because the list is then tested for being empty and would otherwise
  // also reach stores of an earlier message.
  FMessenger->Clear();
  for (qsizetype i = 0; i < FExchangeTableNames.size(); ++i)
    if (QObject* remote = StoreObject(ExchangeProxy(i)); remote && IsCategoryChecked(i))
      FMessenger->Address(TContact(remote), false);
  // With no checked table that has a remote store, nothing is sent.
  if (FMessenger->Addressees().isEmpty()) return;
  FMessenger->SetProgressText(QStringLiteral("Remote snapshot for ") + Name());
  FMessenger->Send();
}

void TAgentManager::Response_RemoteConnectionNotify(TAgentMessage& AMessage) {
  TAgent::Response_RemoteConnectionNotify(AMessage);
  // A change of the connection can bring other stores or take them away, so the references are
  // fetched anew before the selection slots are tied to the stores' records. A table without a
  // store gets an empty list.
  BuildExchangeProxies();
  for (qsizetype i = 0; i < FExchangeTableNames.size(); ++i) {
    IRecordStore* remote = ExchangeProxy(i);
    IRecordStore* local = remote ? remote->GetLocalProxy() : nullptr;
    if (TSlot* slot = TableSlot(SlotDownloadRecords, i))
      slot->ChangeValueList(remote ? remote->Records() : nullptr, QString(), false);
    if (TSlot* slot = TableSlot(SlotUploadRecords, i))
      slot->ChangeValueList(local ? local->Records() : nullptr, QString(), false);
  }
}

// Prepares a complete download for one of three commands and starts it. It overwrites the exchange
// mode, the categories, the filters and the record selections, and does nothing when exchange is
// not possible or the system is offline.
void TAgentManager::SelectDownload(qint32 ACommand, const QString& ADivisionID) {
  const ISystemAgent* system = Services().SystemAgent;
  if (!CanExchange() || !system || !system->GetOnline()) return;
  FSlots->BeginUpdate();
  const auto set = [this](const QString& AName, const QString& AValue) {
    if (TSlot* slot = SlotByName(AName)) slot->SetValue(AValue);
  };
  set(SlotModifiedOnly, TSlot::BoolToValue(false));
  set(SlotRefreshOnly, TSlot::BoolToValue(ACommand == msgSelectRefreshDownload));
  set(AgentManagerSlotFullSelection, TSlot::BoolToValue(true));
  if (TSlot* categories = SlotByName(SlotCategories)) categories->CheckAll();
  // Each filter is emptied, except that a division download puts the division's ID into the one
  // for reading by domain.
  for (const QString& filter : ExchangeFilterSlots)
    set(filter, ACommand == msgSelectDivisionDownload && filter == AgentManagerSlotReadableByDomain
                    ? ADivisionID
                    : QString());
  FSlots->EndUpdate();
  for (qsizetype i = 0; i < FExchangeTableRecords->Count(); ++i) {
    const TRecord* table = FExchangeTableRecords->Records(i);
    // Found by the ID of the table's record, which has to equal the number the slot name was made
    // with.
    TSlot* slot = table ? SlotByName(SlotDownloadRecords + table->ID()) : nullptr;
    if (!slot) continue;
    if (ACommand == msgSelectDivisionDownload) {
      slot->CheckAll();
      continue;
    }
    QStringList all;
    // For the full and the refresh download the value is written out entry by entry from the
    // slot's whole value list.
    for (int j = 0; j < slot->VLCount(); ++j)
      all << TSlot::ListEntry(slot->ValueList(), j);
    slot->SetValue(EntriesToValueText(all));
  }
  DownloadOwnRecord();
}

void TAgentManager::Response_SelectDivisionDownload(TAgentMessage& AMessage) {
  // The sender gives the ID of the division in the first text.
  SelectDownload(msgSelectDivisionDownload, AMessage.Text1);
}

void TAgentManager::Response_SelectFullDownload(TAgentMessage&) {
  SelectDownload(msgSelectFullDownload, QString());
}

void TAgentManager::Response_SelectRefreshDownload(TAgentMessage&) {
  SelectDownload(msgSelectRefreshDownload, QString());
}

// ---- responses of the agent it changes ----

void TAgentManager::Response_AgentAdded(TAgentMessage& AMessage) {
  // The message goes to all agents, other managers among them. Only the one that sent it forwards
  // it, so the main window gets it once.
  if (AMessage.Sender.data() == this) ForwardToGUI(AMessage);
}

void TAgentManager::Response_AgentDisconnected(TAgentMessage& AMessage) {
  if (AMessage.Sender.data() == this) ForwardToGUI(AMessage);
}

void TAgentManager::Response_AgentListChanged(TAgentMessage& AMessage) {
  if (AMessage.Sender.data() == this) ForwardToGUI(AMessage);
}

void TAgentManager::Response_ManagedAgentsCompiled(TAgentMessage& AMessage) {
  TAgent::Response_ManagedAgentsCompiled(AMessage);
  if (AMessage.Sender.data() == this) ForwardToGUI(AMessage);
}

void TAgentManager::Response_AgentRenamed(TAgentMessage& AMessage) {
  TAgent::Response_AgentRenamed(AMessage);
  TAgent* sender = AgentOf(AMessage.Sender.data());
  if (!sender || !FAgents->ContainsAgent(sender)) return;
  // A language change or a reload can rename many agents. Both also queue msgCompileManagedAgents,
  // whose response sorts and refills the menus, so doing it here for each agent would repeat that
  // work.
  if (AMessage.TaskID != msgLanguageChanged && AMessage.TaskID != msgDefinitionsReloaded) {
    SortAgents();
    DoFinalize();
  }
  ForwardToGUI(AMessage);
}

void TAgentManager::Response_LanguageChanged(TAgentMessage& AMessage) {
  TAgent::Response_LanguageChanged(AMessage);
  QueueToSelf(msgCompileManagedAgents);
}

void TAgentManager::Response_DefinitionsReloaded(TAgentMessage& AMessage) {
  TAgent::Response_DefinitionsReloaded(AMessage);
  // Each manager hears of the reload, but only the one whose definition table sent it has agents
  // to bring up to date.
  if (SentByDefinitionTable(AMessage)) QueueToSelf(msgCompileManagedAgents);
}

void TAgentManager::Response_RefreshDefinition(TAgentMessage& AMessage) {
  TAgent::Response_RefreshDefinition(AMessage);
  if (SentByDefinitionTable(AMessage)) UpdateCounts();
}

// ---- its own messages ----

void TAgentManager::Response_ManagerCommand(TAgentMessage& AMessage) {
  if (TSlot* slot = SlotByName(SlotAgents)) slot->SetValueIndex(AMessage.Option1);
}

void TAgentManager::Response_ConsolidateDefinitions(TAgentMessage&) {
  CompileDefinitions();
}

void TAgentManager::Response_ManagerRefresh(TAgentMessage& AMessage) {
  // Acts only on the message the manager sent itself, as ResetValueLists does; it removes all
  // managed agents.
  if (AMessage.Sender.data() == this) ExitAllAgents();
}

// Takes the agent from the tag or, if that gives none, looks for the definition ID in the first
// text. If neither leads to an agent, EraseAgent gets nil and does nothing.
void TAgentManager::Response_DeleteAgent(TAgentMessage& AMessage) {
  // Only an agent of this manager: it is erased together with its record.
  TAgent* agent = ManagedAgentOfTag(AMessage.Tag);
  if (agent && !FAgents->IsAcceptable(agent)) agent = nullptr;
  if (!agent && !AMessage.Text1.isEmpty()) agent = FAgents->GetByDefinitionID(AMessage.Text1);
  EraseAgent(agent);
}

void TAgentManager::InformInvalidName(const QString& AFirstLine, const QString& AName,
                                      const QString& ANote) {
  TModalDialog& dialog = ModalDialog();
  dialog.Text().Clear();
  dialog.Text().Add(AFirstLine);
  dialog.Text().Add(Quoted(AName) + QStringLiteral(" is not a valid name."));
  if (!ANote.isEmpty()) dialog.Text().Add(ANote);
  dialog.Inform(QStringLiteral("Error"));
}

void TAgentManager::Response_MakeAgent(TAgentMessage&) {
  TModalDialog& dialog = ModalDialog();
  dialog.SetDefaults();
  dialog.SetAllowEmptyEditValue1(false);
  dialog.SetEditCaption1(QStringLiteral("Name"));
  dialog.SetListCaption(QStringLiteral("Type"));
  const QString caption = QStringLiteral("Create ") + FCategoryCaption;
  TRecordList* classes = ClassRecords();
  bool confirmed = false;
  if (classes) {
    const TSlot* agentClass = SlotByName(SlotAgentClass);
    // No chosen class (-1) preselects the first row.
    const int index = agentClass ? std::max(agentClass->ValueIndex(), 0) : 0;
    confirmed = dialog.InputEditList(
        caption, QStringLiteral("Select type and enter name of new ") + FCategoryCaption, QString(),
        classes, index);
  } else {
    confirmed = dialog.InputEdit(caption, QStringLiteral("Enter name of new ") + FCategoryCaption,
                                 QString());
  }
  if (!confirmed) return;
  const QString name = dialog.EditValue1();
  int classID = -1;
  if (classes) {
    // The class picked in the dialog becomes the value of the slot, so the next dialog starts with
    // it.
    if (TSlot* agentClass = SlotByName(SlotAgentClass))
      agentClass->SetValueIndex(dialog.ListIndex());
    bool ok = false;
    const TRecord* chosen = classes->Records(dialog.ListIndex());
    const int id = chosen ? chosen->ID().toInt(&ok) : -1;
    // An ID that is not a number leaves -1, and MakeDefinition then sets no class.
    if (ok) classID = id;
  }
  if (IsValidAgentName(name)) {
    MakeAgent(name, nullptr, classID);
    return;
  }
  // The note about a taken name is added only if a definition has that name; a name refused for
  // another reason gets no explanation.
  const TRecordList* definitions = DefRecords();
  InformInvalidName(
      QStringLiteral("Unable to create new ") + FCategoryCaption + QStringLiteral(" agent."), name,
      definitions && definitions->GetByActiveLanguageName(name)
          ? QStringLiteral("(An agent of the same name already exists in local metadata base.)")
          : QString());
}

void TAgentManager::Response_CloneAgent(TAgentMessage& AMessage) {
  TAgent* source = ManagedAgentOfTag(AMessage.Tag);
  if (!source) return;
  // Focusing the source sets the "Agent Class" slot through the slot logic, and the dialog text
  // below reads the type from there.
  if (TSlot* slot = SlotByName(SlotAgents)) slot->SetVAgent(source);
  TModalDialog& dialog = ModalDialog();
  dialog.SetDefaults();
  dialog.SetAllowEmptyEditValue1(true);
  dialog.Text().Add(QStringLiteral("Creating new ") + FCategoryCaption +
                    QStringLiteral(" based on ") + Quoted(source->Name()) + QLatin1Char('.'));
  if (FClassNames.size() > 1) {
    const TSlot* agentClass = SlotByName(SlotAgentClass);
    dialog.Text().Add(QStringLiteral("Type of new agent is ") +
                      Quoted(agentClass ? agentClass->Value() : QString()) + QLatin1Char('.'));
  }
  dialog.Text().Add(QString());
  dialog.Text().Add(QStringLiteral("Enter name of new ") + FCategoryCaption +
                    QStringLiteral(" agent"));
  dialog.SetEditCaption1(QStringLiteral("Name"));
  if (!dialog.InputEdit(QStringLiteral("Clone ") + FCategoryCaption, QString(), QString())) return;
  const QString name = dialog.EditValue1();
  if (IsValidAgentName(name)) {
    // No class is passed, because the copied definition already brings the class of its source.
    MakeAgent(name, source->Definition(), -1);
    return;
  }
  const TRecordList* definitions = DefRecords();
  InformInvalidName(
      QStringLiteral("Unable to create new ") + FCategoryCaption + QStringLiteral(" agent."), name,
      definitions && definitions->GetByActiveLanguageName(name)
          ? QStringLiteral("(An agent of the same name already exists in local metadata base.)")
          : QString());
}

void TAgentManager::Response_NewDefinition(TAgentMessage&) {
  MakeAgent(QStringLiteral("New ") + FCategoryCaption, nullptr, -1);
}

// Works in two ways: with a definition ID in the first text it asks just for the new name, and
// without one the user also picks the agent. An unknown ID ends it silently.
void TAgentManager::Response_RenameAgent(TAgentMessage& AMessage) {
  TModalDialog& dialog = ModalDialog();
  const QString caption = QStringLiteral("Rename ") + FCategoryCaption;
  TAgent* agent = nullptr;
  if (!AMessage.Text1.isEmpty()) {
    agent = FAgents->GetByDefinitionID(AMessage.Text1);
    if (!agent) return;
    dialog.SetDefaults();
    dialog.SetAllowEmptyEditValue1(false);
    dialog.Text().Add(QStringLiteral("Enter new name for "));
    dialog.Text().Add(QString());
    dialog.Text().Add(Quoted(agent->Name()));
    dialog.SetEditCaption1(QStringLiteral("New name"));
    if (!dialog.InputEdit(caption, QString(), agent->Name())) return;
  } else {
    dialog.SetDefaults();
    dialog.SetAllowEmptyEditValue1(false);
    dialog.SetEditCaption1(QStringLiteral("New name"));
    dialog.SetListCaption(FCategoryCaption);
    if (!dialog.InputEditList(caption,
                              QStringLiteral("Select ") + FCategoryCaption +
                                  QStringLiteral(" agent and enter new name"),
                              QString(), FAgents.get(), FocusedAgentIndex()))
      return;
    agent = FAgents->GetAgent(dialog.ListIndex());
    if (!agent) return;
  }
  const QString name = dialog.EditValue1();
  // Tested before the validity check, because a family that refuses names already in use would
  // refuse the agent's own name.
  if (name == agent->Name()) return;
  if (IsValidAgentName(name)) {
    // The agent changes its name itself; the manager sorts and refills its menus in
    // Response_AgentRenamed.
    FMessenger->Send(msgSetAgentName, agent, 0, 0, nullptr, name);
    return;
  }
  InformInvalidName(
      QStringLiteral("Unable to rename ") + FCategoryCaption + QStringLiteral(" agent."), name,
      FAgents->GetByName(name) ? QStringLiteral("(An agent of the same name already exists.)")
                               : QString());
}

void TAgentManager::Response_EraseAgent(TAgentMessage&) {
  TModalDialog& dialog = ModalDialog();
  dialog.SetDefaults();
  if (!dialog.InputList(QStringLiteral("Delete ") + FCategoryCaption,
                        QStringLiteral("Select ") + FCategoryCaption + QStringLiteral(" to delete"),
                        FAgents.get(), FocusedAgentIndex()))
    return;
  // The list comes with an agent preselected: Ok alone must not destroy one the user never named.
  const QPointer<TAgent> chosen = FAgents->GetAgent(dialog.ListIndex());
  if (!chosen) return;
  // The same dialog object serves for the question, so the text and settings of the selection are
  // cleared first.
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("Destroy ") + FCategoryCaption + QLatin1Char(' ') +
                    Quoted(chosen->Name()) +
                    QStringLiteral(" and delete its local metadata definition?"));
  dialog.TextYes().Add(QStringLiteral("Yes, remove this agent from local database."));
  dialog.TextNo().Add(QStringLiteral("No, keep this agent."));
  // The agent is tested again, since it can be destroyed by other means while the question is
  // open. Any answer but the first keeps it.
  if (dialog.Ask(QStringLiteral("Confirmation")) != drFirst || !chosen) return;
  EraseAgent(chosen);
}

// Removes the agents made from the old records, then empties the menus accordingly and reports the
// change. New agents are not compiled here.
void TAgentManager::Response_ProxySynchronized(TAgentMessage& AMessage) {
  if (!SentByDefinitionTable(AMessage)) return;
  ExitAllAgents();
  DoFinalize();
  QueueForAll(msgAgentListChanged);
}

void TAgentManager::RefreshNetworks(bool AAdmin) {
  // Works on a copy of the list, because refreshing an agent may change the list itself.
  const QList<TAgent*> agents = FAgents->AgentsInOrder();
  Progress().Init(int(agents.size()),
                  AAdmin ? QStringLiteral("Refreshing admin network")
                         : QStringLiteral("Refreshing network"),
                  false);
  for (const QPointer<TAgent> agent : agents) {
    if (!agent) continue;
    // A break ends only the loop: the closing step and the message that the network was refreshed
    // still follow.
    if (Progress().IncCheckBreakByUser(agent->Name())) break;
    if (AAdmin)
      agent->RefreshAdminNetwork();
    else
      agent->RefreshNetwork();
  }
  Progress().Stop();
  if (AAdmin) {
    AfterAdminNetworkRefreshed();
    QueueForAll(msgAdminNetworkRefreshed);
  } else {
    AfterNetworkRefreshed();
    QueueForAll(msgNetworkRefreshed);
  }
}

void TAgentManager::Response_RefreshAdminNetwork(TAgentMessage&) {
  RefreshNetworks(true);
}

void TAgentManager::Response_RefreshLinkNetwork(TAgentMessage&) {
  RefreshNetworks(false);
}

// Saves the managed agents first and then asks the definition store to save its records. Without a
// store only the agents are saved.
void TAgentManager::Response_SaveManagedAgents(TAgentMessage&) {
  FMessenger->Compose(msgSaveAgent);
  FMessenger->AddressList(FAgents.get());
  FMessenger->SetProgressText(QStringLiteral("Saving ") + FCategoryCaption + QLatin1Char('s'));
  FMessenger->Send();
  if (QObject* store = StoreObject(FDefProxy.Get())) FMessenger->Send(msgSaveRecords, store);
}

// Compiles nothing itself. It sorts, refills the menus and announces the result, which is what a
// change of language or reloaded definitions needs when names have changed.
void TAgentManager::Response_CompileManagedAgents(TAgentMessage&) {
  SortAgents();
  DoFinalize();
  QueueForAll(msgManagedAgentsCompiled);
}

// Tells everyone about each agent while it still exists, so that slots can change their value
// lists. The refresh the manager sends itself afterwards removes all the agents.
void TAgentManager::ResetValueLists() {
  const QList<TAgent*> agents = FAgents->AgentsInOrder();
  Progress().Init(int(agents.size()), QString(), true);
  for (TAgent* agent : agents) {
    Progress().Inc();
    SendToAll(msgChangeValueList, agent);
  }
  Progress().Stop();
  FMessenger->Send(msgManagerRefresh, this);
}

// ---- TAgentManagerList ----

TAgentManager* TAgentManagerList::GetManager(qsizetype AIndex) const {
  // An index out of range or an agent that is no manager should be expected by callers, which test
  // the result for nil.
  return dynamic_cast<TAgentManager*>(GetAgent(AIndex));
}

int TAgentManagerList::ManagedAgentCount() const {
  int count = 0;
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TAgentManager* manager = GetManager(i); manager && manager->Agents())
      count += int(manager->Agents()->Count());
  return count;
}

// Treats the agents of all managers as one row. With managers of 3 and 2 agents, index 4 becomes 4
// - 3 = 1 and names the second manager's agent 1, while index 5 runs past both and gives nil.
// Entries that are no managers count as 0.
TAgent* TAgentManagerList::GetManagedAgent(qsizetype AIndex) const {
  if (AIndex < 0) return nullptr;
  for (qsizetype i = 0; i < Count(); ++i) {
    const TAgentManager* manager = GetManager(i);
    const qsizetype count = manager && manager->Agents() ? manager->Agents()->Count() : 0;
    if (AIndex < count) return manager->Agents()->GetAgent(AIndex);
    AIndex -= count;
  }
  return nullptr;
}

void TAgentManager::AfterAcceptSlots() {
  TAgent::AfterAcceptSlots();
  // A manager keeps its settings in its own file; one with a definition record waits for the
  // metadata save like every record.
  if (HasDefinition() || !HasIniFile() || !FSlots->RegistryModified()) return;
  // The response is called directly with a message made here, so the settings are saved before
  // this returns rather than with a message queued in a task.
  TAgentMessage save;
  save.ID = msgSaveAgent;
  Response_SaveAgent(save);
}
