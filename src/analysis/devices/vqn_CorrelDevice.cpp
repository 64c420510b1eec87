/*
 * Keeps one slot block for each series to be laid over the others and turns slot edits, collected
 * agents and the Calc command into redraw messages. A new block copies its defaults from the
 * device's slots; afterwards CreateSlots() and ReadSlot() carry its settings between its fields
 * and its own slots. Changing a type, chart type or axis slot of the device writes the value into
 * the blocks' slots, while the frequency stays with the device and is shared by the blocks. Series
 * are not stored: a block finds its series through the live data item whenever it is asked.
 */
#include "analysis/devices/vqn_CorrelDevice.h"

#include <algorithm>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkAgent.h"

using namespace CorrelSlot;

namespace {

// Gives null without a manager, for an agent list of another type and for an empty ID, which is
// what a new block holds until an item is set.
TDataItem* LiveDataItem(const QString& AID) {
  const TDataItemManager* items = TDataItemManager::Instance();
  const auto* list = items ? dynamic_cast<const TDataItemList*>(items->Agents()) : nullptr;
  return list && !AID.isEmpty() ? list->GetDataItemByID(AID) : nullptr;
}

// An absent agent or slot and an empty slot all give ADefault, so a caller can pass a field's
// present value to keep it.
int SlotIDInt(const TAgent* AAgent, const QString& AName, int ADefault) {
  const TSlot* slot = AAgent ? AAgent->Slots()->GetSlotByName(AName) : nullptr;
  return slot && !slot->Empty() ? slot->VIDInt() : ADefault;
}

} // namespace

// ---- TCorrelBlock ----

TCorrelBlock::TCorrelBlock(TSlotBlockList* AOwner, int AIndex) : TSlotBlock(AOwner, AIndex) {
  const TCorrelDevice* device = Device();
  // Without a device the defaults of the field declarations stay and the caption remains unset
  // here.
  if (!device) return;
  FCSAType = SlotIDInt(device, CorrelSlot::CSAType, FCSAType);
  FSeriesType = SlotIDInt(device, CorrelSlot::SeriesType, FSeriesType);
  FDisplayType = SlotIDInt(device, CorrelSlot::DisplayType, FDisplayType);
  // A negative index, as for a value not in the list, becomes 0, the first chart type.
  if (const TSlot* chart = device->Slots()->GetSlotByName(CorrelSlot::ChartType))
    FChartType = std::max(chart->ValueIndex(), 0);
  if (const TSlot* axis = device->Slots()->GetSlotByName(CorrelSlot::SecondaryAxis))
    FSecondAxis = axis->VBoolean();
  FCaption = MakeCaption();
}

const TCorrelDevice* TCorrelBlock::Device() const {
  // The cast gives null for a list of another class, so callers have to check the result.
  const auto* blocks = dynamic_cast<const TCorrelBlockList*>(FOwner);
  return blocks ? blocks->Device() : nullptr;
}

QString TCorrelBlock::MakeCaption() const {
  const TRecordList* items = MetadataRecords(QStringLiteral("DataItem"));
  const TRecord* record = items && !FDataItemID.isEmpty() ? items->GetByID(FDataItemID) : nullptr;
  return QLatin1Char('[') + TSeries::CSATypeToKey(FCSAType) + QLatin1Char(',') +
         TSeries::SeriesTypeToKey(FSeriesType) + QLatin1Char(',') +
         TSeries::DisplayTypeToKey(FDisplayType) + QStringLiteral(",L(") + QString::number(FLag) +
         QStringLiteral(")] ") + (record ? record->Caption() : QStringLiteral("<none>"));
}

TSlot* TCorrelBlock::GetSlotByName(const QString& ANameBase) const {
  return OwnSlot(ANameBase);
}

// Each slot starts from the matching field. The block slots can therefore be removed and created
// again, as CollectItems() does, without losing what the fields hold.
void TCorrelBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  if (!ASlotList) return;
  // Ties a slot to its group and block; SlotValueChangedLogic() later uses the block to find whose
  // caption to renew.
  const auto bind = [this, AGroupIndex](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
    return ASlot;
  };
  // The caption follows the other slots; it is never read back.
  bind(ASlotList->AddSlotText(BlockCaption, Name(), FCaption, false))->SetInitSavable(false);
  bind(ASlotList->AddSlotSelectListID(BlockDataItem, QStringLiteral("Data Item"),
                                      MetadataRecords(QStringLiteral("DataItem")), FDataItemID,
                                      true));
  bind(ASlotList->AddSlotSelectListID(BlockCSAType, QStringLiteral("CSA Type"),
                                      MetadataRecords(QStringLiteral("CSAType")), FCSAType, true));
  bind(ASlotList->AddSlotSelectListID(BlockSeriesType, QStringLiteral("Series Type"),
                                      MetadataRecords(QStringLiteral("SeriesType")), FSeriesType,
                                      true));
  bind(ASlotList->AddSlotSelectListID(BlockDisplayType, QStringLiteral("Display Type"),
                                      MetadataRecords(QStringLiteral("DisplayType")), FDisplayType,
                                      true));
  bind(ASlotList->AddSlotInteger(BlockLag, QStringLiteral("Lag (-) or Lead (+)"), FLag, true));
  bind(ASlotList->AddSlotSelectListIndex(BlockChartType, QStringLiteral("Chart Type"),
                                         SVLChartType(), FChartType, true));
  bind(ASlotList->AddSlotBoolean(BlockSecondaryAxis, QStringLiteral("Secondary Axis"), FSecondAxis,
                                 true));
}

// The reverse of CreateSlots(): copies one slot into its field by name base. The caption slot and
// unknown names change nothing. A new setting needs a branch here as well as a slot there, or
// edits to it never reach the field.
void TCorrelBlock::ReadSlot(TSlot* ASlot) {
  if (!ASlot) return;
  const QString name = ASlot->NameBase();
  if (name == BlockDataItem)
    FDataItemID = ASlot->Value();
  else if (name == BlockCSAType)
    FCSAType = ASlot->VIDInt();
  else if (name == BlockSeriesType)
    FSeriesType = ASlot->VIDInt();
  else if (name == BlockDisplayType)
    FDisplayType = ASlot->VIDInt();
  else if (name == BlockLag)
    FLag = ASlot->VInteger();
  else if (name == BlockChartType)
    FChartType = std::max(ASlot->ValueIndex(), 0);
  else if (name == BlockSecondaryAxis)
    FSecondAxis = ASlot->VBoolean();
}

// Goes from item to time data to active package and stops with null at the first link that is
// missing. The lag takes no part in the lookup; the chart gets it through ChartLag().
TSeries* TCorrelBlock::Series() const {
  const TCorrelDevice* device = Device();
  const TDataItem* item = LiveDataItem(FDataItemID);
  const TTimeData* data = item ? item->ItemTimeData() : nullptr;
  const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  if (!package || !device) return nullptr;
  return package->FetchSeries(FCSAType, FSeriesType, FDisplayType, device->Frequency(), QString());
}

// ---- TCorrelBlockList ----

TCorrelBlockList::TCorrelBlockList(TCorrelDevice* ADevice)
    : TSlotBlockList(ADevice,
                     [](TSlotBlockList* AOwner, int AIndex) -> std::unique_ptr<TSlotBlock> {
                       return std::make_unique<TCorrelBlock>(AOwner, AIndex);
                     }),
      FDevice(ADevice) {
  SetEditable(true);
  SetBlockName(QStringLiteral("Series"));
  SetBlocksName(QStringLiteral("Series"));
}

TCorrelBlock* TCorrelBlockList::GetCorrelBlock(int AIndex) const {
  return dynamic_cast<TCorrelBlock*>(GetBlock(AIndex));
}

// A null agent is refused too, which CollectItems() relies on to skip IDs that have no live item.
bool TCorrelBlockList::IsAcceptable(const TAgent* AAgent) {
  return dynamic_cast<const TDataItem*>(AAgent) != nullptr;
}

// ---- TCorrelDevice ----

const TAgentClass* TCorrelDevice::StaticAgentClass() {
  // Registered once, at the first call; later calls return the same class.
  static const TAgentClass* cls = RegisterAgentClass<TCorrelDevice, TDeviceAgent>();
  return cls;
}

TCorrelDevice::TCorrelDevice(const TAgentCreateArgs& AArgs) : TDeviceAgent(AArgs) {}

TCorrelBlockList* TCorrelDevice::CorrelBlocks() const {
  return dynamic_cast<TCorrelBlockList*>(SlotBlocks());
}

int TCorrelDevice::Frequency() const {
  // Quarterly also when the slot is missing or empty, so blocks can ask before the slots are
  // filled.
  return SlotIDInt(this, CorrelSlot::Frequency, FrequencyQuarter);
}

void TCorrelDevice::InitializeProperties() {
  TDeviceAgent::InitializeProperties();
  FCanRefresh = true;
}

void TCorrelDevice::CreateSlots() {
  TDeviceAgent::CreateSlots();
  // The form chooses the slots of its chart page by comparing their section with this header name
  // and that of HeaderSeries, so renaming either moves slots to other pages.
  FSlots->AddSlotHeader(HeaderView, QStringLiteral("Total"));
  FSlots->AddSlotSelectListID(CorrelSlot::Frequency, QStringLiteral("Frequency"),
                              MetadataRecords(QStringLiteral("Frequency")), FrequencyQuarter, true);
  FSlots->AddSlotSelectListID(CSAType, QStringLiteral("CSA Type"),
                              MetadataRecords(QStringLiteral("CSAType")), 0, true);
  FSlots->AddSlotSelectListID(SeriesType, QStringLiteral("Series Type"),
                              MetadataRecords(QStringLiteral("SeriesType")), SeriesTypeVolume,
                              true);
  FSlots->AddSlotSelectListID(DisplayType, QStringLiteral("Display Type"),
                              MetadataRecords(QStringLiteral("DisplayType")), DisplayTypeIndex,
                              true);
  FSlots->AddSlotSelectListIndex(ChartType, QStringLiteral("Chart Type"), SVLChartType(), 0, true);
  FSlots->AddSlotBoolean(SecondaryAxis, QStringLiteral("Secondary Axis"), false, true);
  FSlots->AddSlotHeader(HeaderSeries, QStringLiteral("Series"));
}

std::unique_ptr<TSlotBlockList> TCorrelDevice::CreateSlotBlockList() {
  return std::make_unique<TCorrelBlockList>(this);
}

std::unique_ptr<TSlotBlock> TCorrelDevice::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TCorrelBlock>(AOwner, AIndex);
}

void TCorrelDevice::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  // The cast to a TAgent member pointer is valid only because the task is added to an agent that
  // is a TCorrelDevice, the class the handler belongs to.
  AddTask(msgCollectCorrelItems,
          static_cast<THandler>(&TCorrelDevice::Response_CollectCorrelItems));
  TDeviceAgent::RegisterTaskEvents();
}

void TCorrelDevice::ReadSlotsFromRegistry() {
  TDeviceAgent::ReadSlotsFromRegistry();
  // The blocks read their settings without slot logic; their captions follow here.
  if (const TCorrelBlockList* blocks = CorrelBlocks())
    for (int i = 0; i < blocks->Count(); ++i)
      ShowCaption(blocks->GetCorrelBlock(i));
}

bool TCorrelDevice::SlotGetEnabled(TSlot* ASlot) {
  // The block count slot stays disabled whatever the base would answer, so the count cannot be
  // edited there; CollectItems() adds blocks instead.
  if (ASlot && ASlot->Name() == BlockCountSlotName()) return false;
  return TDeviceAgent::SlotGetEnabled(ASlot);
}

// Renews the stored caption first, so it is right even when the block has no slots yet.
void TCorrelDevice::ShowCaption(TCorrelBlock* ABlock) {
  if (!ABlock) return;
  ABlock->SetCaption(ABlock->MakeCaption());
  if (TSlot* caption = ABlock->GetSlotByName(BlockCaption);
      caption && caption->Value() != ABlock->Caption()) {
    // With logic off the write does not come back through SlotValueChangedLogic(). Each LogicOff()
    // needs its LogicOn(), or later changes of the slot go unnoticed.
    caption->LogicOff();
    caption->SetValue(ABlock->Caption());
    caption->LogicOn();
  }
}

// Overwrites settings made for single blocks: after a change of the device's chart type all blocks
// that have the slot hold the same one.
void TCorrelDevice::SetBlockSlots(const QString& ANameBase, const QString& AValue) {
  const TCorrelBlockList* blocks = CorrelBlocks();
  for (int i = 0; blocks && i < blocks->Count(); ++i)
    if (TSlot* slot = blocks->GetCorrelBlock(i)->GetSlotByName(ANameBase)) slot->SetValue(AValue);
}

void TCorrelDevice::SlotValueChangedLogic(TSlot* ASlot) {
  TDeviceAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->NameBase();
  // The frequency has no slot in the blocks; Series() reads it from the device, so asking for a
  // redraw is enough.
  if (name == CorrelSlot::Frequency) {
    MessageToGUI(msgTimeDataViewChanged);
  } else if (name == CSAType) {
    // The block slot has another name base ("Correl Block CSA Type" against "Correl CSA Type"), so
    // writing it cannot lead back into this branch. The same holds for the branches below.
    SetBlockSlots(BlockCSAType, ASlot->Value());
  } else if (name == SeriesType) {
    SetBlockSlots(BlockSeriesType, ASlot->Value());
  } else if (name == DisplayType) {
    SetBlockSlots(BlockDisplayType, ASlot->Value());
  } else if (name == ChartType) {
    SetBlockSlots(BlockChartType, ASlot->Value());
  } else if (name == SecondaryAxis) {
    // An edit in a single block lands in the next branch. The caption is left out there because it
    // is a result of the other slots, not a setting.
    SetBlockSlots(BlockSecondaryAxis, ASlot->Value());
  } else if (ASlot->IsBlockSlot() && name != BlockCaption) {
    const TCorrelBlockList* blocks = CorrelBlocks();
    // The block is found by address. The cast to ISlotBlock makes both sides pointers to the same
    // base, which matters because a block has more than one base class.
    for (int i = 0; blocks && i < blocks->Count(); ++i)
      if (TCorrelBlock* block = blocks->GetCorrelBlock(i);
          static_cast<const ISlotBlock*>(block) == ASlot->Block())
        ShowCaption(block);
    MessageToGUI(msgTimeDataViewChanged);
  }
}

void TCorrelDevice::Response_TimeSpanChanged(TAgentMessage& AMessage) {
  TDeviceAgent::Response_TimeSpanChanged(AMessage);
  // The base passes it on only for agents with time data; the chart here draws other agents'.
  if (!HasTimeData()) ForwardToGUI(AMessage);
}

void TCorrelDevice::Response_CalculateDevice(TAgentMessage&) {
  const QString command = QStringLiteral("Calc");
  const TCorrelBlockList* blocks = CorrelBlocks();
  // No blocks is reported as skipped, with a hint, and no redraw is asked for.
  if (!blocks || blocks->Count() == 0) {
    FInformer->NotifySkipped(
        command, QStringLiteral("Nothing drawn: the device has no series. Drag data items or "
                                "links onto its chart."));
    return;
  }
  const TTimeAxis* axis = Services().TimeAxis;
  const TTimeSpan* span = axis ? axis->TotalSpan() : nullptr;
  QStringList empty;
  for (int i = 0; i < blocks->Count(); ++i) {
    const TCorrelBlock* block = blocks->GetCorrelBlock(i);
    const TSeries* series = block ? block->Series() : nullptr;
    // A missing series counts as empty just like one without valid values in the axis's total
    // span.
    if (block && (!series || !series->HasValidValues(span))) empty << block->Caption();
  }
  // Sent before the empty ones are reported, so the others are still drawn. With three blocks of
  // which one is empty, the redraw goes out, but the report names the empty one instead of saying
  // "3 series drawn."
  MessageToGUI(msgTimeDataViewChanged);
  if (!empty.isEmpty()) {
    FInformer->NotifySkipped(
        command, QStringLiteral("Nothing to draw for these series, which have no values: ") +
                     empty.join(QStringLiteral("; ")));
    return;
  }
  FInformer->NotifyDone(command,
                        QString::number(blocks->Count()) + QStringLiteral(" series drawn."));
}

// A link with target A and origins B and C gives blocks A, B, C in that order. Nothing looks for
// duplicates, so an item collected twice gets two blocks, which can then be given different lags.
// A link that is not a data link adds nothing.
int TCorrelDevice::CollectItems(TAgent* AAgent) {
  TCorrelBlockList* blocks = CorrelBlocks();
  if (!blocks || !AAgent) return 0;
  QList<TAgent*> agents;
  if (const auto* link = dynamic_cast<const TLinkAgent*>(AAgent)) {
    if (!link->IsDataLink()) return 0;
    // This may be null when the target is not loaded; the loop below drops such entries, so the
    // number added can be smaller than the number of IDs.
    agents << LiveDataItem(link->TargetID());
    for (const QString& id : ValueTextToEntries(link->OriginIDs()))
      agents << LiveDataItem(id);
  } else {
    agents << AAgent;
  }
  int added = 0;
  for (TAgent* agent : std::as_const(agents)) {
    if (!TCorrelBlockList::IsAcceptable(agent)) continue;
    auto* block = dynamic_cast<TCorrelBlock*>(blocks->AddBlock(-1));
    if (!block) continue;
    block->SetDataItemID(agent->ID());
    block->SetCaption(block->MakeCaption());
    ++added;
  }
  // With nothing added the slots on show are left alone.
  if (added == 0) return 0;
  ::RemoveBlockSlots(FSlots.get());
  // Builds the slots of old and new blocks together. The old ones had to be removed just before,
  // or they would appear twice.
  blocks->CreateBlockSlots();
  MessageToGUI(msgRefreshSlots);
  return added;
}

void TCorrelDevice::Response_CollectCorrelItems(TAgentMessage& AMessage) {
  // The tag carries the agent that the form sent when it was dropped; null or an unsuitable agent
  // adds no block.
  CollectItems(AgentOf(AMessage.Tag));
}
