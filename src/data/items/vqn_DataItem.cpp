// The data item's set-up, type, slots, series locators and resource blocks.
#include "data/items/vqn_DataItem.h"

#include <QHash>

#include <vector>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DeviceAgent.h"
#include "data/items/vqn_ResourceBlock.h"
#include "data/resources/vqn_ResourceManager.h"
#include "storage/vqn_Agents_Proxy.h"

namespace {

// The event handlers and enabling rules below compare slot names with these same constants, so a
// slot must be created under the constant it is later looked up by.
const QString SlotSeriesLocators = QStringLiteral("Series Locators");
const QString SlotEnabled = QStringLiteral("TimeData Enabled");
const QString SlotTimeDataType = QStringLiteral("Time Data Type");
// The deflator type is the definition's field of the same name.
const QString SlotDeflatorType = QString(DataItemField::DeflatorTypeID);
const QString SlotActivityType = QStringLiteral("ActivityTypeID");
const QString SlotStockFlowType = QStringLiteral("StockFlowTypeID");
const QString SlotUnit = QStringLiteral("TimeData Unit");

// A missing table, an empty ID and an unknown ID all give null, so callers have one case to test.
TRecord* DataItemRecordOf(const QString& ATable, const QString& AID) {
  const TRecordList* records = MetadataRecords(ATable);
  return records && !AID.isEmpty() ? records->GetByID(AID) : nullptr;
}

// The activity is reached through the item record's ActivityID field. A null item gives null,
// which lets callers pass a definition that may not be there.
TRecord* ActivityOf(const TRecord* AItem) {
  return AItem ? DataItemRecordOf(QStringLiteral("Activity"),
                                  AItem->StrValuesByName(DataItemField::ActivityID))
               : nullptr;
}

bool TableHolds(const QString& ATable, int AID) {
  return DataItemRecordOf(ATable, QString::number(AID)) != nullptr;
}

// A value shown in a slot without its logic.
void ShowQuietly(TSlot* ASlot, const QString& AValue) {
  // Slots that were not created and values already shown drop out here, so an unchanged slot is
  // not written again.
  if (!ASlot || ASlot->Value() == AValue) return;
  ASlot->LogicOff();
  ASlot->SetValue(AValue);
  ASlot->LogicOn();
}

// Works on the record behind the slot instead of its text, and without comparing first. An empty
// or unknown ID sets a null record. With the logic left on, the shown record would be handled as
// if it had been edited.
void ShowRecordQuietly(TSlot* ASlot, const QString& ATable, const QString& AID) {
  if (!ASlot) return;
  ASlot->LogicOff();
  ASlot->SetVRecord(DataItemRecordOf(ATable, AID));
  ASlot->LogicOn();
}

} // namespace

// ---- TDataItemList ----

TDataItemList::TDataItemList(bool AOwnsAgents, IRecordStore* ADefinitionProxy)
    : TItemAgentList(AOwnsAgents, TDataItem::StaticAgentClass(), ADefinitionProxy) {}

// The generic accessor goes through the typed one, so an agent that is not a data item comes out
// as null here too.
TObject* TDataItemList::GetSafeObject(qsizetype AIndex) const {
  return GetDataItem(AIndex);
}

TDataItem* TDataItemList::GetDataItem(qsizetype AIndex) const {
  // The base class is named explicitly because a plain GetSafeObject call would come back to the
  // override above and recurse without end.
  return dynamic_cast<TDataItem*>(TUniformAgentList::GetSafeObject(AIndex));
}

TDataItem* TDataItemList::GetDataItemByID(const QString& AID) const {
  return dynamic_cast<TDataItem*>(GetAgentByID(AID));
}

// ---- class level ----

const TAgentClass* TDataItem::StaticAgentClass() {
  // The static registers the class once, on the first call, and later calls return the same
  // pointer. The lambda answers true for the message IDs listed in its switch and false for
  // others, so a newly handled message has to be added there.
  static const TAgentClass* cls = RegisterAgentClass<TDataItem, TItemAgent>([](qint32 AMessageID) {
    switch (AMessageID) {
    case msgDevelopData:
    case msgCalcLowerFrequencies:
    case msgConvertCSAType:
    case msgFullyConvertCSAType:
    case msgDataItemMacroTask1:
    case msgDataItemMacroTask2:
    case msgDataItemMacroTask3:
      return true;
    default:
      return false;
    }
  });
  return cls;
}

// Activity types: 0 value, 1 quantity, 2 price, 3 ratio. Deflator types: 0 none, 1 generic,
// 2 external. Values with a generic deflator carry nominal, volume and price series (type 1);
// values without a deflator are nominal (2); prices without an external deflator are prices (4);
// everything else is a volume (3).
int TDataItem::TimeDataTypeOf(int AActivityType, int ADeflatorType) {
  // With activity type 0, deflator 0 gives 2, deflator 1 gives 1 and deflator 2 gives 3. With
  // activity type 2, deflator 2 gives 3 and others give 4. Activity types 1 and 3 reach the
  // default and give 3 whatever the deflator, and so does a number outside the known range.
  switch (AActivityType) {
  case 0:
    return ADeflatorType == 0 ? 2 : ADeflatorType == 1 ? 1 : 3;
  case 2:
    return ADeflatorType == 2 ? 3 : 4;
  default:
    return 3;
  }
}

// The output is preset to 1, which is what the caller keeps when there is no activity. When the
// activity exists but its type is not in the ActivityType table, the result is false and the
// output holds that unlisted number.
bool TDataItem::ItemToActivityType(const TRecord* AItem, int& AActivityType) {
  AActivityType = 1;
  const TRecord* activity = ActivityOf(AItem);
  if (!activity) return false;
  AActivityType = activity->IntValuesByName(ActivityField::ActivityTypeID);
  return TableHolds(QStringLiteral("ActivityType"), AActivityType);
}

// False leaves the output at the preset 3, so a caller may ignore the result and still have a
// usable type. ReadItemType depends on this.
bool TDataItem::ItemToTimeDataType(const TRecord* AItem, int& ATimeDataType) {
  ATimeDataType = 3;
  const TRecord* activity = ActivityOf(AItem);
  if (!activity) return false;
  // AItem needs no null test of its own, since a null item has no activity and has already
  // returned.
  const int deflator = AItem->IntValuesByName(DataItemField::DeflatorTypeID);
  if (!TableHolds(QStringLiteral("DeflatorType"), deflator)) return false;
  // Only the deflator is checked against its table. An unlisted activity type is not refused but
  // falls to volume in TimeDataTypeOf.
  ATimeDataType =
      TimeDataTypeOf(activity->IntValuesByName(ActivityField::ActivityTypeID), deflator);
  return true;
}

// ---- set-up ----

TDataItem::TDataItem(const TAgentCreateArgs& AArgs) : TItemAgent(AArgs) {}

TDataItem::~TDataItem() = default;

void TDataItem::InitializeProperties() {
  TItemAgent::InitializeProperties();
  FIconIndex = 9;
  const IStoreDirectory* stores = Services().Stores;
  // The local store of links is preferred, and the proxy for the whole table is asked for only
  // when there is none. Without a store directory the pointer stays null.
  FLinkProxy = stores ? stores->LocalStore(QStringLiteral("DataLink")) : nullptr;
  if (!FLinkProxy && stores) FLinkProxy = stores->GetProxyAllByTable(QStringLiteral("DataLink"));
}

void TDataItem::CreateObjects() {
  // The time data asks for the type while it is built.
  ReadItemType();
  FPatchParams = std::make_unique<TTimeDataPatchParams>();
  TItemAgent::CreateObjects();
}

void TDataItem::CreateNetworkLists() {
  TItemAgent::CreateNetworkLists();
  FSatellites = std::make_unique<TAgentList>(false);
  // The list is registered by raw pointer while FSatellites keeps ownership. IsNetworkCandidate
  // recognises it later by comparing against that same pointer.
  FNetworkAdminLists->AddAgentList(FSatellites.get());
}

void TDataItem::FreeNetworkLists() {
  // Teardown runs in the reverse order of CreateNetworkLists: this class's list first, then those
  // of the base class.
  FSatellites.reset();
  TItemAgent::FreeNetworkLists();
}

// The list is created with AOwnsAgents false, so it only refers to the sub-items. The same holds
// for the super-items below.
std::unique_ptr<TAgentList> TDataItem::CreateSubAgentList() {
  return std::make_unique<TDataItemList>(false, ItemDefinitionProxy());
}

std::unique_ptr<TAgentList> TDataItem::CreateSuperAgentList() {
  return std::make_unique<TDataItemList>(false, ItemDefinitionProxy());
}

std::unique_ptr<IAgentTimeData> TDataItem::CreateTimeData() {
  return std::make_unique<TItemTimeData>(this);
}

TItemTimeData* TDataItem::ItemTimeData() const {
  return dynamic_cast<TItemTimeData*>(TimeData());
}

// Null when there is no time data or it is of another class, which is why the callers in this
// class test the result before using it.
TItemTimeData* TDataItem::TD() const {
  return ItemTimeData();
}

TResourceBlockList* TDataItem::ResourceBlocks() const {
  return dynamic_cast<TResourceBlockList*>(SlotBlocks());
}

TDataItemList* TDataItem::SubDataItems() const {
  return dynamic_cast<TDataItemList*>(SubAgents());
}

TDataItemList* TDataItem::SuperDataItems() const {
  return dynamic_cast<TDataItemList*>(SuperAgents());
}

QString TDataItem::ItemCode() const {
  const TSlot* code = Slot(QStringLiteral("Code"));
  return code ? code->Value() : QString();
}

// Finds the resource block a slot belongs to by comparing the slot's block with each block in
// turn. The cast to ISlotBlock brings both pointers to the same base, as the address of the
// interface can differ from that of the whole object. Null means the slot belongs to no resource
// block, and the slot handlers then go on to their other rules.
TResourceBlock* TDataItem::BlockOfSlot(const TSlot* ASlot) const {
  const TResourceBlockList* blocks = ResourceBlocks();
  if (!ASlot || !ASlot->Block() || !blocks) return nullptr;
  for (int i = 0; i < blocks->Count(); ++i)
    if (TResourceBlock* block = blocks->GetResourceBlock(i);
        ASlot->Block() == static_cast<ISlotBlock*>(block))
      return block;
  return nullptr;
}

int TDataItem::ResourceBlockCount() const {
  const TResourceBlockList* blocks = ResourceBlocks();
  return blocks ? int(blocks->Count()) : 0;
}

// Copies the block's description into the caller's struct. With no block at that index the result
// is false and the struct is left untouched.
bool TDataItem::ResourceBlock(int ABlockIndex, TSeriesTableResource& ABlock) const {
  const TResourceBlock* block = Block(ABlockIndex);
  if (!block) return false;
  ABlock.SeriesTypeID = block->SeriesTypeID();
  ABlock.CSATypeID = block->CSATypeID();
  ABlock.FrequencyID = block->Frequency();
  ABlock.DisplayTypeID = block->DisplayTypeID();
  const TResourceAgent* resource = block->ResourceAgent();
  ABlock.ResourceAgentName = resource ? resource->Name() : QString();
  // A block without a resource agent counts as unavailable and has an empty agent name, but the
  // call still succeeds.
  ABlock.Available = resource && block->IsAvailableResource();
  return true;
}

TResourceBlock* TDataItem::Block(int AIndex) const {
  const TResourceBlockList* blocks = ResourceBlocks();
  return blocks ? blocks->GetResourceBlock(AIndex) : nullptr;
}

// Reads the type fields from the definition and its activity. The defaults come first, so an item
// without either becomes a quantity, a flow and undeflated, with time data type 3.
void TDataItem::ReadItemType() {
  FActivityType = 1;
  FStockFlowType = 2;
  FDeflatorType = 0;
  if (const TRecord* activity = ActivityOf(FDefinition)) {
    FActivityType = activity->IntValuesByName(ActivityField::ActivityTypeID);
    FStockFlowType = activity->IntValuesByName(ActivityField::StockFlowTypeID);
  }
  if (FDefinition) FDeflatorType = FDefinition->IntValuesByName(DataItemField::DeflatorTypeID);
  // The result can be ignored because the output is set even on failure. Activity type 0 with
  // deflator 1 gives 1, for example, which makes the item a combo type below.
  ItemToTimeDataType(FDefinition, FTimeDataType);
  // Only stock/flow type 2 counts as a flow. Any other ID makes the item a stock, so exactly one
  // of the two flags is set.
  FIsItemTypeFlow = FStockFlowType == 2;
  FIsItemTypeStock = !FIsItemTypeFlow;
  FIsComboTimeDataType = FTimeDataType == 1;
}

void TDataItem::CreateSlots() {
  TItemAgent::CreateSlots();
  // Marks slots whose content is worked out again from records: the types come from the definition
  // and its activity, the active locators from the active resources.
  const auto notSaved = [](TSlot* ASlot) {
    ASlot->SetInitSavable(false);
    return ASlot;
  };
  FSlots->AddSlotHeader(QStringLiteral("Header Properties"), QStringLiteral("Properties"));
  FSlots->AddSlotBoolean(SlotEnabled, QStringLiteral("Time Series"), true, true);
  notSaved(FSlots->AddSlotSelectListID(SlotStockFlowType, QStringLiteral("Stock/Flow Type"),
                                       MetadataRecords(QStringLiteral("StockFlowType")),
                                       FStockFlowType, false));
  notSaved(FSlots->AddSlotSelectListID(SlotActivityType, QStringLiteral("Activity Type"),
                                       MetadataRecords(QStringLiteral("ActivityType")),
                                       FActivityType, false));
  // Unlike the other type slots this one is definitional and does not go through notSaved, because
  // the deflator type is a field of the item's own definition and not of its activity.
  FSlots
      ->AddSlotSelectListID(SlotDeflatorType, QStringLiteral("Deflator Type"),
                            MetadataRecords(QStringLiteral("DeflatorType")), FDeflatorType, true)
      ->SetDefinitional(true);
  notSaved(FSlots->AddSlotSelectListID(SlotTimeDataType, SlotTimeDataType,
                                       MetadataRecords(QStringLiteral("TimeDataType")),
                                       FTimeDataType, false));
  // The time data adds its slots at this point, between the type slots and the locator headers, so
  // moving the call changes the order of the slots.
  if (TTimeData* data = TD()) data->CreateSlots();
  FSlots->AddSlotHeader(QStringLiteral("Header Series Locators Select"), QStringLiteral("Select"));
  notSaved(FSlots->AddSlotCheckList(SlotSeriesLocators, QStringLiteral("Active Locators"),
                                    MetadataRecords(QStringLiteral("SeriesLocator")), QString(),
                                    true));
  FSlots->AddSlotHeader(QStringLiteral("Header Series Locators Edit"), QStringLiteral("Edit"));
}

void TDataItem::CreateDefinitionSlots() {
  TItemAgent::CreateDefinitionSlots();
  // While the item is being created, the types were already read in CreateObjects.
  if (Creating()) return;
  // A rebuild takes the type again from the record and its activity.
  ReadItemType();
  ShowQuietly(Slot(SlotTimeDataType), QString::number(FTimeDataType));
  ShowQuietly(Slot(SlotDeflatorType), QString::number(FDeflatorType));
  ShowQuietly(Slot(SlotActivityType), QString::number(FActivityType));
  ShowQuietly(Slot(SlotStockFlowType), QString::number(FStockFlowType));
}

void TDataItem::ShowItemType() {
  const TRecord* activity = ActivityOf(FDefinition);
  // Shows a record that follows from the activity and then takes it as the slot's initial value.
  // The unit slot below is only shown, without this step, because it can be edited.
  const auto fixed = [](TSlot* ASlot, const QString& ATable, const QString& AID) {
    if (!ASlot) return;
    ShowRecordQuietly(ASlot, ATable, AID);
    ASlot->SnapInitValue();
  };
  fixed(Slot(QStringLiteral("TimeData Measuring Method")), QStringLiteral("Measuring"),
        activity ? activity->StrValuesByName(ActivityField::MeasuringID) : QString());
  fixed(Slot(QStringLiteral("TimeData Unit Type")), QStringLiteral("UnitType"),
        activity ? activity->StrValuesByName(ActivityField::UnitTypeID) : QString());
  ShowRecordQuietly(Slot(SlotUnit), QStringLiteral("Unit"),
                    FDefinition ? FDefinition->StrValuesByName(DataItemField::UnitID) : QString());
  // A combo type carries several series types, so its chart slot is left as it stands. Other types
  // are set to their default series type.
  if (!FIsComboTimeDataType)
    ShowQuietly(Slot(QStringLiteral("TimeData Chart Series Type")),
                QString::number(DefSeriesType()));
}

std::unique_ptr<TSlotBlockList> TDataItem::CreateSlotBlockList() {
  // The factory captures this item, so the block list must not outlive it.
  return std::make_unique<TResourceBlockList>(
      this, [this](TSlotBlockList* AOwner, int AIndex) { return CreateSlotBlock(AOwner, AIndex); });
}

std::unique_ptr<TSlotBlock> TDataItem::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TResourceBlock>(AOwner, AIndex);
}

void TDataItem::BuildSlotBlocks() {
  TItemAgent::BuildSlotBlocks();
  // The blocks follow the active locators, which follow the active resources.
  if (TSlot* count = Slot(BlockCountSlotName())) count->SetInitSavable(false);
}

// The order matters. Refreshing the locators can change their slot, and FollowActiveLocators then
// removes the block slots and creates them again. The modified values are therefore reapplied
// last, when the slots they belong to exist.
void TDataItem::ApplyAllSlots() {
  TItemAgent::ApplyAllSlots();
  FSlots->BeginUpdate();
  RefreshActiveLocators();
  FSlots->EndUpdate();
  ReapplyModifiedSlots();
}

void TDataItem::NotifyBuilt() {
  ShowItemType();
  // Keeps the type, the absolute price setting and the top frequency the item was built with,
  // before the base class gives its notice.
  if (const TTimeData* data = TD()) {
    FBuiltItemType = FTimeDataType;
    FBuiltAbsolutePrice = data->AbsolutePrc();
    FBuiltTopFrequency = data->TopFrequency();
  }
  TItemAgent::NotifyBuilt();
}

// ---- series locators ----

namespace {

// The places of the series locators of each item ID, in table order, while a scope lives; taken
// anew when the table is another or its records came, went or changed places since.
struct TLocatorIndex {
  // Counts the open scopes, since they can nest. The index is used only while this is above zero.
  int Scopes{0};
  const TRecordList* List{nullptr};
  quint64 Revision{0};
  QHash<QString, std::vector<qsizetype>> ByItem;

  // Nil outside a scope: the caller searches the table.
  const std::vector<qsizetype>* Places(const TRecordList* AList, const QString& AItemID) {
    if (Scopes == 0) return nullptr;
    if (!Current(AList)) {
      List = AList;
      Revision = AList->Revision();
      ByItem.clear();
      for (qsizetype i = 0; i < AList->Count(); ++i)
        if (const TRecord* record = AList->Records(i))
          ByItem[record->StrValuesByName(SeriesLocatorField::ItemID)].push_back(i);
    }
    // An item without locators gets this empty vector and not null, because null would send the
    // caller through the whole table.
    static const std::vector<qsizetype> none;
    const auto it = ByItem.constFind(AItemID);
    return it == ByItem.constEnd() ? &none : &*it;
  }

  // No two lists share a revision, so a list made where a freed one was is not taken for it.
  bool Current(const TRecordList* AList) const {
    return AList == List && AList->Revision() == Revision;
  }
};

// One index serves all items, which is what makes a scope around work on many items worthwhile.
TLocatorIndex& LocatorIndex() {
  static TLocatorIndex index;
  return index;
}

} // namespace

TLocatorIndexScope::TLocatorIndexScope() {
  ++LocatorIndex().Scopes;
}

TLocatorIndexScope::~TLocatorIndexScope() {
  TLocatorIndex& index = LocatorIndex();
  // Only the end of the outermost scope clears the index. With two nested scopes the count goes
  // from 2 to 1 and the index stays, then from 1 to 0 and it is dropped.
  if (--index.Scopes > 0) return;
  index.List = nullptr;
  index.Revision = 0;
  index.ByItem.clear();
}

// Brings the active locators slot in line with the resource manager. Locators of active resources
// are appended if missing, those of inactive resources are removed, and the entries that stay keep
// their order. Locators of ASkipResourceID are passed over, so their entries remain as they were.
// Without a resource manager no resource counts as active.
void TDataItem::RefreshActiveLocators(const QString& ASkipResourceID) {
  TSlot* active = Slot(SlotSeriesLocators);
  const TRecordList* locators = MetadataRecords(QStringLiteral("SeriesLocator"));
  if (!active || !locators) return;
  const TResourceManager* resources = TResourceManager::Instance();
  QStringList entries = ValueTextToEntries(active->Value());
  const std::vector<qsizetype>* places = LocatorIndex().Places(locators, ID());
  const qsizetype count = places ? qsizetype(places->size()) : locators->Count();
  for (qsizetype k = 0; k < count; ++k) {
    // Inside a scope k counts through the item's places and has to be translated to a table row.
    // Outside one, k is the row itself.
    const qsizetype i = places ? (*places)[std::size_t(k)] : k;
    const TRecord* locator = locators->Records(i);
    // Needed for the full search, where rows of other items come by as well.
    if (!locator || locator->StrValuesByName(SeriesLocatorField::ItemID) != ID()) continue;
    const QString resourceID = locator->StrValuesByName(SeriesLocatorField::ResourceID);
    if (!ASkipResourceID.isEmpty() && resourceID == ASkipResourceID) continue;
    const bool wanted = resources && resources->IsActiveResource(resourceID);
    if (wanted && !entries.contains(locator->ID())) entries << locator->ID();
    if (!wanted) entries.removeAll(locator->ID());
  }
  const QString value = EntriesToValueText(entries);
  // Setting the slot runs its logic, which rebuilds the block slots through FollowActiveLocators,
  // so an unchanged list is not written.
  if (value != active->Value()) active->SetValue(value);
}

// Searches the item's present blocks, not the locator table, so a locator that is not active is
// not found. The resource and the four parts decoded from the key must all match.
bool TDataItem::HasSeriesLocator(const QString& ASeriesKey, const QString& AResourceID) const {
  const TResourceBlockList* blocks = ResourceBlocks();
  for (int i = 0; blocks && i < blocks->Count(); ++i) {
    const TResourceBlock* block = blocks->GetResourceBlock(i);
    if (block && block->ResourceID() == AResourceID &&
        block->Frequency() == TSeries::KeyToFrequency(ASeriesKey) &&
        block->CSATypeID() == TSeries::KeyToCSAType(ASeriesKey) &&
        block->DisplayTypeID() == TSeries::KeyToDisplayType(ASeriesKey) &&
        block->SeriesTypeID() == TSeries::KeyToSeriesType(ASeriesKey))
      return true;
  }
  return false;
}

// Looks for unsaved changes in two places: locators still in the table that are marked modified,
// and locators already taken out of it. Looking at the table alone would miss a deletion.
bool TDataItem::HasModifiedSeriesLocators() const {
  const TRecordList* locators = MetadataRecords(QStringLiteral("SeriesLocator"));
  const IRecordStore* store = locators ? locators->Proxy() : nullptr;
  const auto mine = [this](const TRecord* ARecord) {
    return ARecord && ARecord->StrValuesByName(SeriesLocatorField::ItemID) == ID();
  };
  for (qsizetype i = 0; locators && i < locators->Count(); ++i)
    if (const TRecord* locator = locators->Records(i); mine(locator) && locator->Modified())
      return true;
  // Deleted records wait in the store until it is saved.
  const auto* proxy = dynamic_cast<const TProxy*>(store);
  const TRecordList* deleted = proxy ? proxy->DeletedRecords() : nullptr;
  // A store that is not a TProxy gives no list of deleted records, and this loop then does
  // nothing.
  for (qsizetype i = 0; deleted && i < deleted->Count(); ++i)
    if (mine(deleted->Records(i))) return true;
  return false;
}

// Makes the block at each index stand for the locator entry at the same index. Blocks whose
// locator is still active are kept, others are removed, and missing ones are added.
void TDataItem::FollowActiveLocators() {
  TResourceBlockList* blocks = ResourceBlocks();
  const TSlot* active = Slot(SlotSeriesLocators);
  if (!blocks || !active) return;
  const QStringList entries = ValueTextToEntries(active->Value());
  // The slots go first, while the blocks they belong to still exist, and are created again once
  // the set of blocks is complete.
  RemoveBlockSlots();
  // Runs backwards so that removing a block does not shift the ones still to be looked at.
  for (int i = int(blocks->Count()) - 1; i >= 0; --i)
    if (const TResourceBlock* block = blocks->GetResourceBlock(i);
        !block || !entries.contains(block->SeriesLocatorID()))
      blocks->RemoveBlock(i);
  // With blocks A and C left and entries A, B and C, index 0 matches, index 1 finds C and adds a
  // block for B there, and C then matches at index 2. This relies on the remaining blocks having
  // the same order as the entries.
  for (int i = 0; i < entries.size(); ++i) {
    const TResourceBlock* present = blocks->GetResourceBlock(i);
    if (present && present->SeriesLocatorID() == entries.at(i)) continue;
    blocks->AddBlock(i);
  }
  blocks->CreateBlockSlots();
  MessageToGUI(msgRefreshSlots);
}

// Recreates the slots of the present blocks without adding or removing a block, unlike
// FollowActiveLocators.
void TDataItem::RebuildBlockSlots() {
  RemoveBlockSlots();
  if (TResourceBlockList* blocks = ResourceBlocks()) blocks->CreateBlockSlots();
  MessageToGUI(msgRefreshSlots);
}

void TDataItem::UpdateAllEditions(const QString& AResourceID) {
  if (TResourceBlockList* blocks = ResourceBlocks()) blocks->UpdateEdition(AResourceID);
}

// ---- slot events ----

void TDataItem::SlotValueChangedBasic(TSlot* ASlot) {
  TItemAgent::SlotValueChangedBasic(ASlot);
  if (TTimeData* data = TD(); data && ASlot) data->DoSlotValueChangedBasic(ASlot);
}

// Passes a change to one handler after the base class has had it: the locator list, the unit, the
// resource block that owns the slot, or else the time data. Each of the earlier branches returns,
// so the time data sees only slots the others did not claim.
void TDataItem::SlotValueChangedLogic(TSlot* ASlot) {
  TItemAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotSeriesLocators) {
    FollowActiveLocators();
    return;
  }
  if (name == SlotUnit && FDefinition) {
    const QString unit = ASlot->Value();
    // Comes before the permission check, so setting the unit the record already has raises no
    // message.
    if (FDefinition->StrValuesByName(DataItemField::UnitID) == unit) return;
    const IUserAgent* user = Services().UserAgent;
    if (!user || !user->CanWriteRecord(FDefinition)) {
      FInformer->NotifyFailed(Caption(),
                              QStringLiteral("No permission to change the item's record."));
      // The slot shows the unit the record keeps again.
      ASlot->LogicOff();
      // Done with the logic off, because putting the old unit back is not another edit.
      ASlot->SetValue(FDefinition->StrValuesByName(DataItemField::UnitID));
      ASlot->LogicOn();
      return;
    }
    FDefinition->SetValuesByName(DataItemField::UnitID, unit);
    // No message goes out while the item is being built. Otherwise the record's store is named as
    // the sender, provided it is a QObject, along with the ID of the changed record.
    if (!Building())
      if (auto* store = dynamic_cast<QObject*>(FDefinition->Proxy()))
        FMessenger->Send(msgRecordChanged, store, -1, -1, nullptr, FDefinition->ID());
    return;
  }
  if (TResourceBlock* block = BlockOfSlot(ASlot)) {
    block->SlotLogic(ASlot);
    return;
  }
  if (TTimeData* data = TD()) data->DoSlotValueChangedLogic(ASlot);
}

bool TDataItem::SlotGetEditable(TSlot* ASlot) {
  // The unit is editable whatever the base class says. The right to write the record is checked
  // when the value changes, in SlotValueChangedLogic.
  if (ASlot && ASlot->Name() == SlotUnit) return true;
  // A slot in a block needs the consent of both the block and the base class.
  if (const TResourceBlock* block = BlockOfSlot(ASlot))
    return block->SlotEditable(ASlot) && TItemAgent::SlotGetEditable(ASlot);
  return TItemAgent::SlotGetEditable(ASlot);
}

// Starts from the base class's answer, and the rules by name can only narrow it: a slot the base
// disables stays disabled. Slots that match no rule and belong to no block go to the time data,
// which may change the result through its reference.
bool TDataItem::SlotGetEnabled(TSlot* ASlot) {
  bool result = TItemAgent::SlotGetEnabled(ASlot);
  if (!ASlot) return result;
  const QString name = ASlot->Name();
  const int t = FTimeDataType;
  if (name == SlotDeflatorType) return result && FActivityType == 0;
  // Type 1 enables the nominal, volume and price slots together. Type 2 leaves only nominal, type
  // 3 only volume and type 4 only price.
  if (name == QLatin1String("TimeData Absolute Nominal")) return result && (t == 1 || t == 2);
  if (name == QLatin1String("TimeData Absolute Volume")) return result && (t == 1 || t == 3);
  if (name == QLatin1String("TimeData Absolute Price") ||
      name == QLatin1String("TimeData Price SA Calculus"))
    return result && (t == 1 || t == 4);
  if (name == QLatin1String("TimeData Volume SA Calculus")) return result && t != 4;
  // The number of blocks follows from the active locators, so it is not open to setting by hand.
  if (name == BlockCountSlotName()) return false;
  if (const TResourceBlock* block = BlockOfSlot(ASlot)) return result && block->SlotEnabled(ASlot);
  if (TTimeData* data = TD()) data->DoSlotGetEnabled(ASlot, result);
  return result;
}

bool TDataItem::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  bool result = TItemAgent::SlotGetValid(ASlot, AValue, AValueObject);
  // The time data receives the base class's verdict by reference and can overrule it.
  if (TTimeData* data = TD(); data && ASlot)
    data->DoSlotGetValid(ASlot, AValue, AValueObject, result);
  return result;
}

void TDataItem::SlotGetCaption(TSlot* ASlot, QString& ACaption) {
  if (!ASlot) return;
  const QString name = ASlot->Name();
  // Only the combo type has both the volume and the price calculus enabled and needs captions that
  // tell them apart. For other types one of the two is enabled, so a shorter caption will do.
  // Captions of other slots stay as passed in.
  if ((name == QLatin1String("TimeData Volume SA Calculus") ||
       name == QLatin1String("TimeData Price SA Calculus")) &&
      FTimeDataType != 1)
    ACaption = QStringLiteral("Seasonal");
}

// Decides which records a slot may offer, after the base class has accepted them. A null slot or
// record is refused.
bool TDataItem::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (!TItemAgent::IsValidSlotRecord(ASlot, ARecord) || !ASlot || !ARecord) return false;
  const QString name = ASlot->Name();
  // The table holds the locators of all items, so only those with this item's ID pass.
  if (name == SlotSeriesLocators)
    return ARecord->StrValuesByName(SeriesLocatorField::ItemID) == ID();
  if (name == QLatin1String("TimeData Active Frequency") ||
      name == QLatin1String("TimeData Table Frequencies") ||
      name == QLatin1String("TimeData Chart Frequency")) {
    const TTimeData* data = TD();
    // Frequencies above the top one are refused: with a top frequency of 3, IDs 1 to 3 pass and 4
    // does not. Without time data there is no limit.
    return !data || ARecord->IDInt() <= data->TopFrequency();
  }
  return true;
}

bool TDataItem::IsRelatedRecord(const TRecord* ARecord, const IRecordStore* AProxy) const {
  // For a locator record the item ID alone decides, and the base class is not asked.
  if (ARecord && ARecord->TableName() == QLatin1String("SeriesLocator"))
    return ARecord->StrValuesByName(SeriesLocatorField::ItemID) == ID();
  return TItemAgent::IsRelatedRecord(ARecord, AProxy);
}

QString TDataItem::SlotValueToText(TSlot* ASlot) {
  QString text = TItemAgent::SlotValueToText(ASlot);
  // The base class's text is the starting point, which the time data may replace through the
  // reference.
  if (TTimeData* data = TD(); data && ASlot) data->SlotValueToText(ASlot, text);
  return text;
}

// Names devices as the agents this item looks for, matching the satellites test in
// IsNetworkCandidate.
const TAgentClass* TDataItem::NetworkInterest() const {
  return TDeviceAgent::StaticAgentClass();
}

bool TDataItem::IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) {
  // A device becomes a satellite when its master item ID is this item's ID. Agents of another
  // class are refused, and other lists are left to the base class.
  if (AList == FSatellites.get()) {
    const auto* device = dynamic_cast<const TDeviceAgent*>(AAgent);
    return device && device->MasterItemID() == ID();
  }
  return TItemAgent::IsNetworkCandidate(AList, AAgent);
}
