/*
 * Handles what concerns the resources as a group: package options, the library folder, the choice
 * of active resources and the upkeep of series locators. Commands arrive as messages, which
 * RegisterTaskEvents ties to the Response methods, and these pass the work on through FMessenger
 * to resources, data items or a record store. The slots hold the settings; the main window's
 * actions and the switch menus are brought in line with them after each change. A package is the
 * set of active resources under one master, and reading and writing one goes member by member, in
 * an order that matters.
 */
#include "data/resources/vqn_ResourceManager.h"

#include <QAction>
#include <QFileInfo>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_FileStamps.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_ResourceBlock.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/vqn_LibraryAgents.h"
#include "storage/vqn_SystemAgent.h"

namespace {

const QString SlotReadWritePackages = QStringLiteral("ReadWrite Packages");
const QString SlotPackageReadMode = QStringLiteral("Package Read Mode");
const QString SlotLibrary = QStringLiteral("Resource Library");
const QString SlotActiveAgents = QStringLiteral("Active Agents");
const QString TableSeriesLocator = QStringLiteral("SeriesLocator");

// The pointer clears itself when the manager is destroyed, so Instance() cannot return one that is
// gone.
QPointer<TResourceManager>& ResourceManagerCurrent() {
  static QPointer<TResourceManager> current;
  return current;
}

// The first store that answers is used: the user proxy, then the local store, then the proxy over
// all. The order decides which records the rest of this code sees. Null means that the table is
// not open anywhere.
IRecordStore* StoreOfTable(const QString& ATableName) {
  const IStoreDirectory* stores = Services().Stores;
  if (!stores) return nullptr;
  if (IRecordStore* store = stores->GetUserProxyByTable(ATableName)) return store;
  if (IRecordStore* store = stores->LocalStore(ATableName)) return store;
  return stores->GetProxyAllByTable(ATableName);
}

TRecordList* RecordsOfTable(const QString& ATableName) {
  IRecordStore* store = StoreOfTable(ATableName);
  return store ? store->Records() : nullptr;
}

// The placeholder is returned in three cases: the table is not open, the ID is empty, or no record
// has that ID.
QString CodeOrMissing(const QString& ATableName, const QString& AID, const QString& AMissing) {
  const TRecordList* records = RecordsOfTable(ATableName);
  const TRecord* record = records && !AID.isEmpty() ? records->GetByID(AID) : nullptr;
  return record ? record->Code() : AMissing;
}

// Prefers a field called "Name" where the table has one; otherwise the record's own name is set.
void SetRecordName(TRecord* ARecord, const QString& AName) {
  if (ARecord->IsValidField(QStringLiteral("Name")))
    ARecord->SetValuesByName(QStringLiteral("Name"), AName);
  else
    ARecord->SetName(AName);
}

} // namespace

// The class is registered on the first call only, since the static is initialised once; later
// calls return the same description.
const TAgentClass* TResourceManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TResourceManager, TAdminManager>(
      [](qint32 AMessageID) { return AMessageID == msgImportResourceData; });
  return cls;
}

TResourceManager::TResourceManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TResourceManager::~TResourceManager() {
  // Cleared only if it still points here, so that destroying an older manager does not unregister
  // a newer one.
  if (ResourceManagerCurrent() == this) ResourceManagerCurrent() = nullptr;
  // The callbacks given to this list capture this manager and use FAgents, so the list goes before
  // anything they rely on.
  FGUIComponentsSwitch.reset();
  // The slot chooses from FReadModes, which is destroyed with this class's own members, while the
  // slots belong to the base class and live a little longer. Taking the list away first keeps the
  // slot from holding a pointer to freed memory.
  if (TSlot* mode = SlotByName(SlotPackageReadMode))
    mode->ChangeValueList(static_cast<TObject*>(nullptr), true);
}

TResourceManager* TResourceManager::Instance() {
  return ResourceManagerCurrent().data();
}

// ---- set-up ----

void TResourceManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Resource Manager");
  // Instance() returns null until this point of the set-up, and a manager built later takes the
  // place of an earlier one.
  ResourceManagerCurrent() = this;
}

void TResourceManager::InitializeProperties() {
  // The base class goes first so that the values set below are the ones that remain.
  TAdminManager::InitializeProperties();
  FDefTable = QStringLiteral("Resource");
  FRootClass = TResourceAgent::StaticAgentClass();
  FCanActivateAgents = true;
}

void TResourceManager::CreateObjects() {
  // The position in this list is the stored mode: 0 reads from high to low, 1 from low to high.
  // PackageReadMode and the menu actions depend on this order, and CreateSlots needs the list to
  // exist already.
  FReadModes = std::make_unique<TSafeStringList>();
  FReadModes->Add(QStringLiteral("High to Low"));
  FReadModes->Add(QStringLiteral("Low to High"));
  FGUIComponentsSwitch = std::make_unique<TGUIMenuComponentList>();
  TAdminManager::CreateObjects();
}

// The list has to be a TResourceAgentList, because ResourceAgents() casts it back without a check.
// FRootClass must be set by then, which InitializeProperties does.
void TResourceManager::CreateAgentList() {
  FAgents = std::make_unique<TResourceAgentList>(FRootClass, FDefProxy.Get());
}

TAgent* TResourceManager::CreateAgent(TRecord* ADefinition) {
  return ::MakeAgent<TResourceAgent>(DefinitionArgs(ADefinition));
}

void TResourceManager::CreateSlots() {
  TAdminManager::CreateSlots();
  FSlots->AddSlotHeader(QStringLiteral("Header Package Options"),
                        QStringLiteral("Package Options"));
  FSlots->AddSlotBoolean(SlotReadWritePackages, QStringLiteral("Read/Write Packages"), false, true);
  FSlots->AddSlotSelectListIndex(SlotPackageReadMode, QStringLiteral("Frequency Direction"),
                                 FReadModes.get(), 0, true);
  FSlots->AddSlotHeader(QStringLiteral("Header Library"), QStringLiteral("Library"));
  const TSystemAgent* system = TSystemAgent::Instance();
  // The folder starts as the system agent's resource library, or empty if there is no system
  // agent.
  FSlots
      ->AddSlotFolder(SlotLibrary, QStringLiteral("Main Folder"),
                      system ? system->ResourceLibrary() : QString(), true)
      ->SetInitSavable(false);
}

void TResourceManager::RegisterTaskEvents() {
  AddManagerTask(msgBuildResourceSheets, &TResourceManager::Response_BuildResourceSheets);
  AddManagerTask(msgSwitchAllResources, &TResourceManager::Response_SwitchAllResources);
  AddManagerTask(msgImportResourceData, &TResourceManager::Response_ImportResourceData);
  AddManagerTask(msgUpdateSeriesLocatorNames, &TResourceManager::Response_UpdateSeriesLocatorNames);
  AddManagerTask(msgWashSeriesLocators, &TResourceManager::Response_WashSeriesLocators);
  AddManagerTask(msgWriteResourcePackage, &TResourceManager::Response_WriteResourcePackage);
  TAdminManager::RegisterTaskEvents();
}

void TResourceManager::NotifyBuilt() {
  TAdminManager::NotifyBuilt();
  // SetPackageActions makes the same call, so whichever of the two comes last, the build or the
  // hand-over of the actions, leaves the actions matching the slots.
  UpdatePackageActions();
}

void TResourceManager::DoFinalize() {
  TAdminManager::DoFinalize();
  // Changes of "Active Agents" before finalizing do not touch the menus, so they are filled here
  // for the first time.
  PopulateSwitchMenus();
}

TGUIComponentList* TResourceManager::GUIComponentList(const QString& AName) const {
  if (AName == QLatin1String("GUIComponentsSwitch")) return FGUIComponentsSwitch.get();
  return TAdminManager::GUIComponentList(AName);
}

// ---- properties ----

TResourceAgentList* TResourceManager::ResourceAgents() const {
  return static_cast<TResourceAgentList*>(FAgents.get());
}

// Null for an unknown ID, for an agent that is no resource, and while the agent list does not
// exist yet. The import and write commands use this as their test for a valid ID.
TResourceAgent* TResourceManager::GetResourceAgentByID(const QString& AResourceID) const {
  return FAgents ? dynamic_cast<TResourceAgent*>(FAgents->GetAgentByID(AResourceID)) : nullptr;
}

bool TResourceManager::IsValidResourceID(const QString& AResourceID) const {
  return GetResourceAgentByID(AResourceID) != nullptr;
}

// Reads the "Active Agents" slot and not the agent's own state, which may lag behind it. An ID
// that is still checked but has no definition any more counts as inactive.
bool TResourceManager::IsActiveResource(const QString& AResourceID) const {
  const TRecordList* definitions = DefRecords();
  const TSlot* active = ManagerSlot(SlotActiveAgents);
  return definitions && active && definitions->GetByID(AResourceID) &&
         active->VIDChecked(AResourceID);
}

QString TResourceManager::GetLibraryFolder() const {
  const TSlot* library = ManagerSlot(SlotLibrary);
  return library ? library->VFolder() : QString();
}

// Only position 1 means low to high. A missing slot or no selection counts as high to low, the
// same mode a new slot starts with.
int TResourceManager::PackageReadMode() const {
  const TSlot* mode = ManagerSlot(SlotPackageReadMode);
  return mode && mode->ValueIndex() == 1 ? 1 : 0;
}

bool TResourceManager::ReadWritePackages() const {
  const TSlot* packages = ManagerSlot(SlotReadWritePackages);
  return packages && packages->VBoolean();
}

// ---- series-locator names ----

QString TResourceManager::ComposeSeriesLocatorName(const QString& AResourceID, int ATimeSpanID,
                                                   int ACSATypeID, int ASeriesTypeID,
                                                   int ADisplayTypeID, int AFrequencyID) const {
  // A part that cannot be found is replaced by its placeholder, so the name keeps five parts in a
  // fixed order even when the data is incomplete.
  const auto code = [](const char* ATable, int AID, const char* AMissing) {
    return CodeOrMissing(QLatin1String(ATable), QString::number(AID), QLatin1String(AMissing));
  };
  const QStringList parts{code("TimeSpan", ATimeSpanID, "<no time span>"),
                          code("CSAType", ACSATypeID, "<no csa type>"),
                          code("SeriesType", ASeriesTypeID, "<no series type>"),
                          code("DisplayType", ADisplayTypeID, "<no display type>"),
                          code("Frequency", AFrequencyID, "<no frequency>")};
  // With resource code R, codes A, B, D and E and an unknown series type, the name becomes "R :
  // A,B,<no series type>,D,E".
  return CodeOrMissing(QStringLiteral("Resource"), AResourceID, QStringLiteral("<no resource>")) +
         QStringLiteral(" : ") + parts.join(QLatin1Char(','));
}

// Rebuilds the name of one locator from its resource and its registry. A null record or one of
// another table is left alone, so callers may pass what a list returns without testing it.
void TResourceManager::UpdateSeriesLocatorName(TRecord* ALinkRecord) const {
  if (!ALinkRecord || ALinkRecord->TableName() != TableSeriesLocator) return;
  const QString resourceID = ALinkRecord->StrValuesByName(SeriesLocatorField::ResourceID);
  TSeriesLocatorRegistry registry;
  registry.AssignValues(ALinkRecord->Registry());
  // Without registry values there are no codes to look up, so the name gives the resource and says
  // that no series is set.
  if (ALinkRecord->Registry().isEmpty()) {
    SetRecordName(ALinkRecord, CodeOrMissing(QStringLiteral("Resource"), resourceID,
                                             QStringLiteral("<no resource>")) +
                                   QStringLiteral(" : <no series>"));
    return;
  }
  const TRecordList* resources = RecordsOfTable(QStringLiteral("Resource"));
  const TRecord* resource =
      resources && !resourceID.isEmpty() ? resources->GetByID(resourceID) : nullptr;
  // The frequency is a property of the resource, not of the locator's registry, so it is fetched
  // from the resource record. Without such a record, -1 is passed on in its place.
  const int frequency = resource ? resource->IntValuesByName(ResourceField::FrequencyID) : -1;
  const auto entry = [&registry](int AEntry) {
    return TSlot::ValueToIDInt(registry.Entry(AEntry));
  };
  using R = TSeriesLocatorRegistry;
  SetRecordName(ALinkRecord, ComposeSeriesLocatorName(
                                 resourceID, entry(R::TimeSpanEntry), entry(R::CSATypeEntry),
                                 entry(R::SeriesTypeEntry), entry(R::DisplayTypeEntry), frequency));
}

// ---- slots ----

void TResourceManager::SlotValueChangedLogic(TSlot* ASlot) {
  TAdminManager::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotPackageReadMode && ASlot->ValueIndex() < 0) {
    // The main window names the mode by its position in the list.
    bool number = false;
    // A text such as "1" matches no entry of the list, which is why the value index is negative
    // here. Read as a position it selects "Low to High". A text that is no number, or a position
    // outside the list, falls through to the refresh below.
    const int index = ASlot->Value().toInt(&number);
    if (number && ASlot->IsValidValueIndex(index)) {
      ASlot->SetValueIndex(index);
      return;
    }
  }
  if (name == SlotReadWritePackages || name == SlotPackageReadMode) {
    UpdatePackageActions();
  } else if (name == SlotLibrary) {
    // The addressees of the previous message are cleared before the new ones are added, as
    // FMessenger is shared by all the commands of this manager. The system agent is addressed
    // first, then the resources.
    FMessenger->Compose(msgLibraryFolderChanged, 0, 0, nullptr, SlotLibrary);
    FMessenger->Clear();
    if (auto* system = dynamic_cast<QObject*>(Services().SystemAgent))
      FMessenger->Address(system, false);
    FMessenger->AddressList(FAgents.get(), false);
    // Until the manager is finalized, changes to the active list are not announced; DoFinalize
    // fills the menus itself.
    FMessenger->Send();
  } else if (name == SlotActiveAgents && Finalized()) {
    FMessenger->Compose(msgResourcesChanged);
    FMessenger->Clear();
    if (auto* projects = dynamic_cast<QObject*>(Services().ProjectManager))
      FMessenger->AddressManagedAgents(projects, false);
    FMessenger->AddressAgentsWhere(&IsDataItemAgent, false);
    // Nothing is sent when no project agent or data item was found, but the menus are rebuilt
    // either way.
    if (!FMessenger->Addressees().isEmpty()) FMessenger->Send();
    PopulateSwitchMenus();
  }
}

bool TResourceManager::SlotGetEnabled(TSlot* ASlot) {
  // The reading direction matters only for packages, so the slot is enabled together with them.
  // UpdatePackageActions treats the menu action in the same way.
  if (ASlot && ASlot->Name() == SlotPackageReadMode) return ReadWritePackages();
  return TAdminManager::SlotGetEnabled(ASlot);
}

void TResourceManager::Response_LibraryFolderChanged(TAgentMessage& AMessage) {
  TAdminManager::Response_LibraryFolderChanged(AMessage);
  FollowSystemLibraryFolder(this, AMessage);
}

void TResourceManager::Response_SystemSettingsSaved(TAgentMessage& AMessage) {
  // Settings messages from any other sender stop here.
  if (SentBySystemAgent(AMessage)) ForwardToGUI(AMessage);
}

// ---- main window ----

void TResourceManager::SetPackageActions(QAction* AReadWrite, QAction* APackageReadMode,
                                         QAction* AHighToLow, QAction* ALowToHigh) {
  // Any of the four may be null, as UpdatePackageActions tests each one before using it.
  FActionReadWrite = AReadWrite;
  FActionPackageReadMode = APackageReadMode;
  FActionHighToLow = AHighToLow;
  FActionLowToHigh = ALowToHigh;
  UpdatePackageActions();
}

// Copies the slot values to the actions, never the other way round. It can run before the slots
// exist, because both getters then return their defaults.
void TResourceManager::UpdatePackageActions() {
  const bool packages = ReadWritePackages();
  const int mode = PackageReadMode();
  if (FActionReadWrite) {
    // An action shows a check mark only once it is checkable, so this precedes setChecked, here
    // and below.
    FActionReadWrite->setCheckable(true);
    FActionReadWrite->setChecked(packages);
  }
  if (FActionPackageReadMode) FActionPackageReadMode->setEnabled(packages);
  if (FActionHighToLow) {
    FActionHighToLow->setCheckable(true);
    FActionHighToLow->setChecked(mode == 0);
  }
  if (FActionLowToHigh) {
    FActionLowToHigh->setCheckable(true);
    FActionLowToHigh->setChecked(mode == 1);
  }
}

void TResourceManager::PopulateSwitchMenus() {
  if (!FGUIComponentsSwitch) return;
  // Takes two callbacks: the first reacts to a click by asking the resource to change its active
  // state, the second sets the check mark of an entry. In both, the action's tag is the position
  // of the agent in FAgents.
  FGUIComponentsSwitch->PopulateControls(
      FAgents.get(),
      [this](QAction* AAction) {
        TAgent* agent = FAgents->GetAgent(ActionTag(AAction));
        // The tag may no longer lead to an agent, in which case the click has no effect.
        if (!agent) return;
        // The entry shows the state before the click.
        FMessenger->Send(msgSetManagedActive, agent, agent->ManagedActive() ? 0 : 1);
      },
      [this](QAction* AAction) {
        // "Active Agents" leads: the resources learn of its change only after this.
        const TAgent* agent = FAgents->GetAgent(ActionTag(AAction));
        AAction->setCheckable(true);
        AAction->setChecked(agent && IsActiveResource(agent->ID()));
      });
}

// ---- packages ----

QList<TResourceAgent*> TResourceManager::PackageMembers(const TResourceAgent* AMaster) const {
  // Collects the active resources whose master is AMaster, in list order. The master gets no
  // special treatment: if it is inactive it is left out, while its active members remain.
  QList<TResourceAgent*> members;
  const TResourceAgentList* agents = ResourceAgents();
  for (qsizetype i = 0; agents && i < agents->Count(); ++i)
    if (TResourceAgent* agent = agents->GetResourceAgent(i);
        agent && agent->ManagedActive() && agent->GetMaster() == AMaster)
      members << agent;
  return members;
}

// Sorts the package by frequency in the direction of the read mode. Members of equal frequency
// keep their list order.
QList<TResourceAgent*> TResourceManager::PackageReadOrder(const TResourceAgent* AMaster) const {
  const QList<TResourceAgent*> members = PackageMembers(AMaster);
  QList<TResourceAgent*> ordered;
  const bool highToLow = PackageReadMode() == 0;
  for (int step = 0; step <= FrequencyMonth; ++step) {
    // From high to low the first step takes FrequencyMonth and the last takes 0; from low to high
    // it is the reverse. A member with a frequency outside this range would not be returned at
    // all.
    const int frequency = highToLow ? FrequencyMonth - step : step;
    for (TResourceAgent* member : members)
      if (member->Frequency() == frequency) ordered << member;
  }
  return ordered;
}

void TResourceManager::SendToDataItems(const TAgentMessage& AMessage, const QString& AResourceID,
                                       const QString& AProgressText) {
  // Everything is taken over from the received message except the resource ID, which is replaced.
  // That is how one command for a package becomes a separate message for each member.
  FMessenger->Compose(AMessage.ID, AMessage.Option1, AMessage.Option2, AMessage.Tag, AResourceID,
                      AMessage.Text2, AMessage.Mode);
  FMessenger->AddressAgentsWhere(&IsDataItemAgent, true);
  FMessenger->SetProgressText(AProgressText);
  FMessenger->Send();
}

void TResourceManager::Response_ImportResourceData(TAgentMessage& AMessage) {
  const TResourceAgent* resource = GetResourceAgentByID(AMessage.Text1);
  if (!resource) {
    FInformer->NotifyFailed(QStringLiteral("Invalid ResourceID: ") + AMessage.Text1);
    return;
  }
  // With packages switched off, only the resource named in the message is read, and its master and
  // fellow members play no part.
  if (!ReadWritePackages()) {
    SendToDataItems(AMessage, AMessage.Text1, QStringLiteral("Reading resource data"));
    return;
  }
  // The count serves the progress text alone; the loop below runs over the ordered members.
  const int count = resource->CountActivePackageMembers();
  int position = 0;
  // The members are read one after another in the chosen direction. With three active members the
  // texts run from 1/3 to 3/3.
  for (const TResourceAgent* member : PackageReadOrder(resource->GetMaster()))
    SendToDataItems(AMessage, member->ID(),
                    QStringLiteral("Reading resource data %1/%2").arg(++position).arg(count));
}

void TResourceManager::Response_WriteResourcePackage(TAgentMessage& AMessage) {
  TResourceAgent* resource = GetResourceAgentByID(AMessage.Text1);
  if (!resource) {
    FInformer->NotifyFailed(QStringLiteral("Invalid ResourceID: ") + AMessage.Text1);
    return;
  }
  const TResourceAgent* master = resource->GetMaster();
  // Asked of the master, so it covers the whole package, and it applies even when packages are
  // switched off.
  if (master->CountActivePackageMembers() == 0) {
    FInformer->NotifyFailed(QStringLiteral("No active resources in package."));
    return;
  }
  // This file is the starting content of the new release, so it must exist before anything is
  // sent.
  const QString active = resource->ActiveEditionFile();
  if (!QFileInfo(active).isFile()) {
    FInformer->NotifyFailed(active, QStringLiteral("Active resource file not found."));
    return;
  }
  // A new release of the edition: the active file is never written over.
  const QString file = StampFileName(active, Now());
  // A release made in this very second stays as it is.
  if (QFileInfo::exists(file)) {
    FInformer->NotifyFailed(file, QStringLiteral("Unable to save resource to: ") + file +
                                      QStringLiteral("; the file exists already"));
    return;
  }
  // With packages off, the list holds just the requested resource, whether it is active or not.
  // With packages on, it holds the active members, which need not include the requested one.
  const QList<TResourceAgent*> members =
      ReadWritePackages() ? PackageMembers(master) : QList<TResourceAgent*>{resource};
  const int count = int(members.size());
  for (int i = 0; i < count; ++i) {
    TResourceAgent* member = members.at(i);
    // The first member starts from the active file, each later one from the new file as its
    // predecessors left it. With three members the reads are active, new, new, and all three
    // writes go to the new file. Reading the active file each time would lose what the earlier
    // members had added.
    FMessenger->Send(msgReadResourceFile, member, 0, 0, nullptr, i == 0 ? active : file);
    // The data items are told between the reading and the writing of the file, because what they
    // contribute has to be in the member before it is saved.
    SendToDataItems(AMessage, member->ID(),
                    ReadWritePackages()
                        ? QStringLiteral("Writing resource data %1/%2").arg(i + 1).arg(count)
                        : QStringLiteral("Writing resource data"));
    FMessenger->Send(msgWriteResourceFile, member, 0, 0, nullptr, file);
  }
}

// ---- library-wide commands ----

void TResourceManager::Response_BuildResourceSheets(TAgentMessage&) {
  // The manager receives this command and sends it on under the same ID to its resources, which do
  // the building.
  FMessenger->Compose(msgBuildResourceSheets);
  FMessenger->AddressList(FAgents.get());
  FMessenger->SetProgressText(QStringLiteral("Building Resource Sheets"));
  FMessenger->Send();
}

void TResourceManager::Response_SwitchAllResources(TAgentMessage& AMessage) {
  TSlot* active = ManagerSlot(SlotActiveAgents);
  if (!active) return;
  const bool check = AMessage.Option1 == 1;
  // An empty text means all resources. Otherwise it lists the IDs to switch, and the others keep
  // their state.
  if (AMessage.Text1.isEmpty()) {
    if (check)
      active->CheckAll();
    else
      active->UnCheckAll();
    return;
  }
  // The change is made on a copy of the entries. With 3 and 5 checked, switching on 5 and 7 gives
  // 3, 5 and 7 without a second 5; switching off 5 leaves 3.
  QStringList entries = ValueTextToEntries(active->Value());
  for (const QString& id : ValueTextToEntries(AMessage.Text1)) {
    if (check && !entries.contains(id)) entries << id;
    if (!check) entries.removeAll(id);
  }
  // The new selection is set in one go, so the resources are not switched through a series of
  // half-finished selections.
  active->SetValue(EntriesToValueText(entries));
}

void TResourceManager::Response_UpdateSeriesLocatorNames(TAgentMessage&) {
  TRecordList* locators = RecordsOfTable(TableSeriesLocator);
  if (!locators) return;
  const IUserAgent* user = Services().UserAgent;
  Progress().Init(int(locators->Count()), QStringLiteral("Updating Series Locator Names"));
  // Ended by EndUpdate after the loop. The loop has no early exit, and one added later would have
  // to reach both EndUpdate and Progress().Stop().
  locators->BeginUpdate();
  int refused = 0;
  for (qsizetype i = 0; i < locators->Count(); ++i) {
    Progress().Inc();
    TRecord* locator = locators->Records(i);
    // Another user's locator keeps its name, as it keeps every other value.
    if (locator && (!user || !user->CanWriteRecord(locator))) {
      ++refused;
      continue;
    }
    // A null entry also gets here, since it is not counted as refused, and is ignored by the
    // method.
    UpdateSeriesLocatorName(locator);
  }
  locators->EndUpdate();
  Progress().Stop();
  if (refused > 0)
    FInformer->NotifyFailed(
        QString::number(refused) +
        QStringLiteral(" series locators not renamed: no permission to write them."));
}

void TResourceManager::Response_WashSeriesLocators(TAgentMessage&) {
  IRecordStore* store = StoreOfTable(TableSeriesLocator);
  TRecordList* locators = store ? store->Records() : nullptr;
  // The delete messages need a QObject as their addressee, so a store that is not one ends the
  // command before anything is touched.
  auto* storeObject = dynamic_cast<QObject*>(store);
  if (!locators || !storeObject) return;
  const TRecordList* resources = RecordsOfTable(QStringLiteral("Resource"));
  const TRecordList* items = RecordsOfTable(QStringLiteral("DataItem"));
  // Without either table every locator would look orphaned.
  if (!resources || !items) {
    FInformer->NotifyFailed(
        QStringLiteral("Series locators not washed: the tables \"Resource\" and \"DataItem\" "
                       "must both be open."));
    return;
  }
  const IUserAgent* user = Services().UserAgent;
  Progress().Init(int(locators->Count()), QStringLiteral("Washing series locators ..."));
  int removed = 0;
  // Runs from the end because deleting a record moves up those behind it. The positions still to
  // be visited stay valid, and no locator is skipped.
  for (qsizetype i = locators->Count() - 1; i >= 0; --i) {
    // A break by the user keeps what has been removed so far, and the closing message still
    // reports that number.
    if (Progress().IncCheckBreakByUser()) break;
    const TRecord* locator = locators->Records(i);
    if (!locator) continue;
    const QString resourceID = locator->StrValuesByName(SeriesLocatorField::ResourceID);
    const QString itemID = locator->StrValuesByName(SeriesLocatorField::ItemID);
    // One missing end is enough: a locator links a resource to a data item and has no use without
    // either.
    const bool orphan = !resources->GetByID(resourceID) || !items->GetByID(itemID);
    // Another user's locator stays, whatever it points at.
    if (!orphan || !user || !user->CanWriteRecord(locator)) continue;
    // The deletion is requested from the store by record ID instead of being made in the list
    // directly.
    FMessenger->Send(msgDeleteRecord, storeObject, 0, 0, nullptr, locator->ID());
    ++removed;
  }
  Progress().Stop();
  FInformer->NotifyDone(QString::number(removed) +
                        QStringLiteral(" resource series locators removed."));
}
