/*
 * Ties each reasoning item to the data items that can serve as its sensors. The main guide makes
 * the choices: it decides which data items enter the pool, which of them is the sensor for the
 * active subject and which are reference sensors. Both selections draw on the pool, so it has to
 * be filled before the messages about changed subjects arrive. The manager creates the items,
 * keeps them in its list and is reached through one shared pointer.
 */
#include "analysis/guides/vqn_ReasItem.h"

#include <QPointer>

#include "analysis/guides/vqn_GuideManager.h"
#include "analysis/guides/vqn_GuideTool.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"

using namespace ReasItemSlot;

namespace {

// A QPointer turns null by itself when the manager is deleted, so Instance cannot return a
// dangling pointer.
QPointer<TReasItemManager>& CurrentReasItemManager() {
  static QPointer<TReasItemManager> current;
  return current;
}

// The store whose records the table's agents are made from.
IRecordStore* TableStore(const QString& ATable) {
  const IStoreDirectory* stores = Services().Stores;
  if (!stores) return nullptr;
  // The local store takes precedence; the proxy for the whole table is the fallback. Without a
  // store directory the result is null.
  IRecordStore* store = stores->LocalStore(ATable);
  return store ? store : stores->GetProxyAllByTable(ATable);
}

// A null list gives an empty result, and agents that are no data items are left out.
QList<TDataItem*> DataItemsOf(const TAgentList* AList) {
  QList<TDataItem*> items;
  for (TAgent* agent : AList ? AList->AgentsInOrder() : QList<TAgent*>())
    if (auto* item = dynamic_cast<TDataItem*>(agent)) items << item;
  return items;
}

} // namespace

// ---- TReasItemList ----

TReasItem* TReasItemList::GetReasItem(qsizetype AIndex) const {
  return dynamic_cast<TReasItem*>(GetAgent(AIndex));
}

TReasItem* TReasItemList::GetReasItemByID(const QString& AID) const {
  return dynamic_cast<TReasItem*>(GetAgentByID(AID));
}

TReasItem* TReasItemList::GetReasItemByCode(const QString& ACode) const {
  return dynamic_cast<TReasItem*>(GetByCode(ACode));
}

// ---- TReasItem ----

const TAgentClass* TReasItem::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TReasItem, TItemAgent>();
  return cls;
}

TReasItem::TReasItem(const TAgentCreateArgs& AArgs) : TItemAgent(AArgs) {}

// The lists are freed here because a virtual call made from the base destructor would no longer
// reach this class.
TReasItem::~TReasItem() {
  TReasItem::FreeNetworkLists();
}

void TReasItem::InitializeProperties() {
  TItemAgent::InitializeProperties();
  FIconIndex = 13;
  const IStoreDirectory* stores = Services().Stores;
  FLinkProxy = stores ? stores->LocalStore(QStringLiteral("ReasLink")) : nullptr;
  if (!FLinkProxy && stores) FLinkProxy = stores->GetProxyAllByTable(QStringLiteral("ReasLink"));
}

void TReasItem::CreateNetworkLists() {
  // The base class goes first, since the two lists are then entered in FNetworkAdminLists. It
  // receives plain pointers; ownership stays with this item.
  TItemAgent::CreateNetworkLists();
  IRecordStore* items = TableStore(QStringLiteral("DataItem"));
  FSensorPool = std::make_unique<TDataItemList>(false, items);
  FRefSensors = std::make_unique<TDataItemList>(false, items);
  FNetworkAdminLists->AddAgentList(FSensorPool.get());
  FNetworkAdminLists->AddAgentList(FRefSensors.get());
}

// Resetting leaves null pointers, so a second call finds nothing to free here. Sensor and
// RefreshRefSensors test for that state.
void TReasItem::FreeNetworkLists() {
  FSensorPool.reset();
  FRefSensors.reset();
  TItemAgent::FreeNetworkLists();
}

std::unique_ptr<TAgentList> TReasItem::CreateSubAgentList() {
  return std::make_unique<TReasItemList>(false, TReasItem::StaticAgentClass(),
                                         ItemDefinitionProxy());
}

std::unique_ptr<TAgentList> TReasItem::CreateSuperAgentList() {
  return std::make_unique<TReasItemList>(false, TReasItem::StaticAgentClass(),
                                         ItemDefinitionProxy());
}

// The slots receive the list pointers as they are now, so CreateNetworkLists must have run before.
// The pool slot and the sensor slot share one list, which keeps the choice of a sensor within the
// pool.
void TReasItem::CreateConfigureSlots() {
  FSlots->AddSlotHeader(QStringLiteral("Header Configure"), QStringLiteral("Sensors"));
  FSlots->AddSlotBoolean(ReasItemSlot::Sensory, QString(), FSensory, true);
  FSlots->AddSlotSelectList(ReasItemSlot::SensorPool, QString(), FSensorPool.get(), QString(),
                            true);
  FSlots->AddSlotSelectList(ReasItemSlot::Sensor, QString(), FSensorPool.get(), QString(), false);
  FSlots->AddSlotCheckList(ReasItemSlot::RefSensors, QString(), FRefSensors.get(), QString(),
                           false);
}

// These three slots follow from the main guide and the pool and are worked out again while
// running, so they are not saved. The sensory switch is a setting of the item and is left to the
// base class.
bool TReasItem::SlotGetSavable(TSlot* ASlot) {
  if (ASlot && (ASlot->Name() == ReasItemSlot::SensorPool ||
                ASlot->Name() == ReasItemSlot::Sensor || ASlot->Name() == ReasItemSlot::RefSensors))
    return false;
  return TItemAgent::SlotGetSavable(ASlot);
}

void TReasItem::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  AddTask(msgSubjectsChanged, static_cast<THandler>(&TReasItem::Response_SubjectsChanged));
  AddTask(msgRefSubjectsChanged, static_cast<THandler>(&TReasItem::Response_RefSubjectsChanged));
  TItemAgent::RegisterTaskEvents();
}

void TReasItem::ApplyAllSlots() {
  TItemAgent::ApplyAllSlots();
  // FSensory mirrors the slot. It is renewed here for all slots together and in
  // SlotValueChangedBasic for a single change, so that IsNetworkCandidate can read the plain
  // field.
  if (const TSlot* slot = SlotByName(ReasItemSlot::Sensory)) FSensory = slot->VBoolean();
}

void TReasItem::SlotValueChangedBasic(TSlot* ASlot) {
  TItemAgent::SlotValueChangedBasic(ASlot);
  if (ASlot && ASlot->Name() == ReasItemSlot::Sensory) FSensory = ASlot->VBoolean();
}

bool TReasItem::IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) {
  if (AList && AList == FSensorPool.get()) {
    const auto* sensor = dynamic_cast<const TDataItem*>(AAgent);
    const TGuideTool* guide = TGuideManager::MainGuide();
    // An item that is not sensory accepts no data item at all, and without a main guide the pool
    // takes none either.
    return FSensory && sensor && guide && guide->IsSensorPoolCandidate(this, sensor);
  }
  // The reference sensors are chosen by RefreshRefSensors alone; a refresh keeps them.
  if (AList && AList == FRefSensors.get()) return AList->ContainsAgent(AAgent);
  return TItemAgent::IsNetworkCandidate(AList, AAgent);
}

void TReasItem::AdminNetworkChanged() {
  TItemAgent::AdminNetworkChanged();
  // A sensor that left the pool is no sensor any more.
  if (TSlot* sensor = SlotByName(ReasItemSlot::Sensor); sensor && sensor->NotEmpty() && !Sensor())
    sensor->Clear();
}

QList<TDataItem*> TReasItem::SensorPoolItems() const {
  return DataItemsOf(FSensorPool.get());
}

QList<TDataItem*> TReasItem::RefSensorItems() const {
  return DataItemsOf(FRefSensors.get());
}

// Returns the chosen data item just while the pool still contains it, so callers need not check
// for a stale choice.
TDataItem* TReasItem::Sensor() const {
  const TSlot* slot = SlotByName(ReasItemSlot::Sensor);
  if (!slot || slot->Empty() || !FSensorPool) return nullptr;
  auto* item = dynamic_cast<TDataItem*>(AgentOf(slot->VAgent()));
  return item && FSensorPool->ContainsAgent(item) ? item : nullptr;
}

void TReasItem::RefreshRefSensors() {
  const TGuideTool* guide = TGuideManager::MainGuide();
  // Without a main guide the present reference sensors stay; the list is cleared once there is
  // someone to choose new ones.
  if (!guide || !FRefSensors) return;
  FRefSensors->Clear();
  for (TDataItem* item : SensorPoolItems())
    if (guide->IsRefSensor(item)) FRefSensors->AddAgent(item);
  if (TSlot* slot = SlotByName(ReasItemSlot::RefSensors)) {
    // The slot gets the new list before everything is checked, since the checks have to apply to
    // the new entries.
    slot->ChangeValueList(FRefSensors.get(), true);
    slot->CheckAll();
  }
}

// Takes the subject's ID from the message text and lets the main guide find the matching item in
// the pool. An item that is not sensory, or a subject without a match, clears the slot; without a
// main guide it stays unchanged.
void TReasItem::Response_SubjectsChanged(TAgentMessage& AMessage) {
  const TGuideTool* guide = TGuideManager::MainGuide();
  if (!guide) return;
  TDataItem* sensor =
      FSensory ? guide->SubjectToSensor(AMessage.Text1, FSensorPool.get()) : nullptr;
  TSlot* slot = SlotByName(ReasItemSlot::Sensor);
  if (!slot) return;
  if (sensor)
    slot->SetVAgent(sensor);
  else
    slot->Clear();
}

void TReasItem::Response_RefSubjectsChanged(TAgentMessage&) {
  RefreshRefSensors();
}

// ---- TReasItemManager ----

const TAgentClass* TReasItemManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TReasItemManager, TAgentManager>();
  return cls;
}

TReasItemManager::TReasItemManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

TReasItemManager::~TReasItemManager() {
  // The shared pointer is cleared just when it still names this manager, so the end of an older
  // one does not remove its successor.
  if (CurrentReasItemManager() == this) CurrentReasItemManager() = nullptr;
}

TReasItemManager* TReasItemManager::Instance() {
  return CurrentReasItemManager().data();
}

TReasItemList* TReasItemManager::ReasItems() const {
  return dynamic_cast<TReasItemList*>(FAgents.get());
}

void TReasItemManager::ComposeIdentity() {
  TAgentManager::ComposeIdentity();
  FName = QStringLiteral("Reasoning Item Manager");
  FCategoryCaption = QStringLiteral("Reasoning Item");
  // From here on Instance returns this manager; a later manager that composes its identity takes
  // the place over.
  CurrentReasItemManager() = this;
}

void TReasItemManager::InitializeProperties() {
  TAgentManager::InitializeProperties();
  // The root class set below is what CreateAgentList builds the list with, so it must be known
  // before that call.
  FDefTable = QStringLiteral("ReasItem");
  FClassTable = QStringLiteral("ReasItemClass");
  FRootClass = TReasItem::StaticAgentClass();
}

void TReasItemManager::CreateAgentList() {
  FAgents = std::make_unique<TReasItemList>(false, FRootClass, FDefProxy.Get());
}

TAgent* TReasItemManager::CreateAgent(TRecord* ADefinition) {
  return ADefinition ? ::MakeAgent<TReasItem>(DefinitionArgs(ADefinition)) : nullptr;
}

void TReasItemManager::NotifyBuilt() {
  TAgentManager::NotifyBuilt();
  if (!Creating() || FCompiledOnCreation) return;
  // Set before compiling, so a further call of NotifyBuilt during the compilation returns at once
  // and the definitions are compiled once on creation.
  FCompiledOnCreation = true;
  CompileDefinitions();
}
