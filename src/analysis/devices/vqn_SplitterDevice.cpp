/*
 * Splits low-frequency values of data items into a higher frequency, using shares learnt from a
 * span where both frequencies have values. CalcShares averages, item by item, which part of its
 * source period each sub-period of the year held in the base span; SplitSeries uses those parts to
 * fill the sub-periods without a value in the split span. Between the two, the shares live in one
 * block per checked item and appear as slots, which ReadSlot reads back. The "Items" and frequency
 * slots decide which blocks exist and how long their lists are, so a change there leads to
 * RebuildBlocks.
 */
#include "analysis/devices/vqn_SplitterDevice.h"

#include <algorithm>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"

namespace {

// The slot names below double as captions. BuildBlocks also looks up "Items" and the two
// frequencies in the saved registry by these names, so renaming one of those loses its saved
// value.
const QString SlotBaseSpan = QStringLiteral("Base Span");
const QString SlotBaseStartPeriod = QStringLiteral("Base Start Period");
const QString SlotBaseStartDate = QStringLiteral("Base Start Date");
const QString SlotBaseEndPeriod = QStringLiteral("Base End Period");
const QString SlotBaseEndDate = QStringLiteral("Base End Date");
const QString SlotSplitSpan = QStringLiteral("Split Span");
const QString SlotSplitStartPeriod = QStringLiteral("Split Start Period");
const QString SlotSplitStartDate = QStringLiteral("Split Start Date");
const QString SlotSplitEndPeriod = QStringLiteral("Split End Period");
const QString SlotSplitEndDate = QStringLiteral("Split End Date");
const QString SlotItems = QStringLiteral("Items");
const QString SlotSrcFrequency = QStringLiteral("Source Frequency");
const QString SlotDstFrequency = QStringLiteral("Destination Frequency");
const QString SlotCSAType = QStringLiteral("CSA Type");
const QString SlotSeriesType = QStringLiteral("Series Type");
const QString BlockCaptionName = QStringLiteral("Block Caption");
// ReadSlot relies on this being five letters long: it skips them and the symbol letter to reach
// the number.
const QString ShareName = QStringLiteral("Share");

TSlotList* SlotsOf(const ISlotAgent* AAgent) {
  return AAgent ? AAgent->AgentSlots() : nullptr;
}

TSlot* SlotOf(const ISlotAgent* AAgent, const QString& AName) {
  const TSlotList* slotList = SlotsOf(AAgent);
  return slotList ? slotList->GetSlotByName(AName) : nullptr;
}

// Gives an empty string for anything that is not a data item. Callers test for that, or look up a
// block with it and skip the item when none is found.
QString ItemIDOf(const TObject* AObject) {
  const auto* item = dynamic_cast<const IDataItemAgent*>(AgentOf(AObject));
  return item ? item->GetItemID() : QString();
}

} // namespace

// ---- TSplitterBlock ----

TSplitterBlock::TSplitterBlock(TSlotBlockList* AOwner, int AIndex) : TSlotBlock(AOwner, AIndex) {}

// The block asks its list rather than keeping a copy, so all blocks agree on the frequency. It
// gives -1 when the owner is not a splitter list.
int TSplitterBlock::DstFrequency() const {
  const auto* blocks = dynamic_cast<const TSplitterBlockList*>(FOwner);
  return blocks ? blocks->DstFrequency() : -1;
}

// Makes one zero share and one zero observation count for each sub-period of a year, not of a
// source period: with quarters there are four entries, even when the source is half-yearly.
// Whatever was calculated or typed in before is lost.
void TSplitterBlock::Initialize() {
  FShares.Clear();
  FObservations.Clear();
  for (int k = 0; k < FrequencyFactor(DstFrequency()); ++k) {
    FShares.Add(QStringLiteral("0"));
    FObservations.Add(QStringLiteral("0"));
  }
}

// Adds a caption slot and one share slot per sub-period, each bound to this block. The item ID at
// the end of the names keeps the slots of different items apart. An item without a metadata record
// gets no slots.
void TSplitterBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  const TRecordList* items = MetadataRecords(QStringLiteral("DataItem"));
  const TRecord* record = items ? items->GetByID(FItemID) : nullptr;
  if (!ASlotList || !record) return;
  const auto bind = [this, AGroupIndex](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
    return ASlot;
  };
  const TDataItemManager* manager = TDataItemManager::Instance();
  // The metadata may list an item that is not loaded. Such an item keeps its block and shares, but
  // its caption reads "inactive".
  const bool active =
      manager && manager->GetDataItems() && manager->GetDataItems()->GetDataItemByID(FItemID);
  TSlot* caption = bind(ASlotList->AddSlotText(
      BlockCaptionName + FItemID, record->Name(),
      active ? QStringLiteral("active") : QStringLiteral("inactive"), false));
  // The caption text is made anew from the metadata and the loaded items, so there is nothing
  // worth saving.
  caption->SetInitSavable(false);
  const int frequency = DstFrequency();
  for (int k = 0; k < FrequencyFactor(frequency); ++k) {
    const QString symbol = TimeSymbol(frequency, k);
    bind(ASlotList->AddSlotFloat(ShareName + symbol + QLatin1Char('_') + FItemID,
                                 ShareName + QLatin1Char(' ') + symbol, FShares.FloatValues(k),
                                 true));
  }
}

// The counterpart of CreateSlots for the share slots; the caption slot fails the prefix test and
// is ignored.
void TSplitterBlock::ReadSlot(TSlot* ASlot) {
  const QString name = ASlot ? ASlot->Name() : QString();
  if (!name.startsWith(ShareName)) return;
  // "ShareQ3_12": the number after the symbol letter counts the sub-periods from 1.
  const qsizetype end = name.indexOf(QLatin1Char('_'));
  bool ok = false;
  // In "ShareQ3_12" the underscore is at 7, so one character from position 6 is read: 3, which is
  // list index 2. In "ShareM11_4" two characters are read: 11, index 10. A name without a number
  // there changes nothing.
  const int number = name.mid(6, end - 6).toInt(&ok);
  if (ok) FShares.SetFloatValues(number - 1, ASlot->VFloat());
}

// ---- TSplitterBlockList ----

TSplitterBlockList::TSplitterBlockList(ISlotAgent* AAgent, TEventCreateSlotBlock AOnCreateSlotBlock)
    : TSlotBlockList(AAgent, std::move(AOnCreateSlotBlock)) {
  SetEditable(true);
}

// The early return matters: Update comes through here on every rebuild, also right after
// CalcShares, and without it the fresh shares would be reset to zero. A real change of either
// frequency does reset every block, as old shares mean nothing for another pair.
void TSplitterBlockList::SetFrequencies(int ASrcFrequency, int ADstFrequency) {
  if (ASrcFrequency == FSrcFrequency && ADstFrequency == FDstFrequency) return;
  FSrcFrequency = ASrcFrequency;
  FDstFrequency = ADstFrequency;
  for (int i = 0; i < Count(); ++i)
    SplitterBlock(i)->Initialize();
}

// The static cast holds because the device's CreateSlotBlock makes nothing but TSplitterBlock
// objects.
TSplitterBlock* TSplitterBlockList::SplitterBlock(int AIndex) const {
  return static_cast<TSplitterBlock*>(GetBlock(AIndex));
}

// Returns an existing block untouched, so an item that stays checked keeps its shares through a
// rebuild. A new block starts with zero shares.
TSplitterBlock* TSplitterBlockList::AddItemBlock(const QString& AItemID) {
  if (TSplitterBlock* block = BlockByItemID(AItemID)) return block;
  auto* block = static_cast<TSplitterBlock*>(AddBlock(-1));
  if (!block) return nullptr;
  block->SetItemID(AItemID);
  block->Initialize();
  return block;
}

void TSplitterBlockList::RemoveItemBlock(const QString& AItemID) {
  if (const TSplitterBlock* block = BlockByItemID(AItemID)) RemoveBlock(block->Index());
}

TSplitterBlock* TSplitterBlockList::BlockByItemID(const QString& AItemID) const {
  for (int i = 0; i < Count(); ++i)
    if (TSplitterBlock* block = SplitterBlock(i); block->ItemID() == AItemID) return block;
  return nullptr;
}

// Brings the blocks in line with the slots without rebuilding those that stay. It walks the
// metadata records, not the loaded items, so a checked item has its block even while it is not
// loaded. Unchecking an item drops its block with the shares; checking it again starts from zero.
void TSplitterBlockList::Update() {
  const TSlot* items = SlotOf(FAgent, SlotItems);
  if (const TRecordList* records = MetadataRecords(QStringLiteral("DataItem")); records && items)
    for (qsizetype i = 0; i < records->Count(); ++i) {
      const QString id = records->Records(i)->ID();
      if (items->VIDChecked(id))
        AddItemBlock(id);
      else
        RemoveItemBlock(id);
    }
  // A missing slot counts as frequency -1. New blocks were set up with the previous frequencies
  // above; if these differ, SetFrequencies sets them up again with the right length.
  const TSlot* source = SlotOf(FAgent, SlotSrcFrequency);
  const TSlot* destination = SlotOf(FAgent, SlotDstFrequency);
  SetFrequencies(source ? source->VIDInt() : -1, destination ? destination->VIDInt() : -1);
}

// Starts from an empty list and takes the saved choices of items and frequencies before making
// blocks, since both determine which share slots there are to be filled from the saved values.
void TSplitterBlockList::BuildBlocks() {
  Clear();
  // The shares are saved under names that the frequencies make, so these come first too.
  if (const TXMLSlotList* registry = FAgent ? FAgent->AgentRegistry() : nullptr)
    for (const QString& name : {SlotItems, SlotSrcFrequency, SlotDstFrequency})
      if (TSlot* slot = SlotOf(FAgent, name);
          slot && registry->IndexOfTaggedEntry(QStringLiteral("sn"), name) >= 0) {
        // With its logic off, the slot takes the saved value without asking for a recompute while
        // the blocks are still being built; Update below does that work once.
        slot->LogicOff();
        slot->SetValue(registry->SlotValue(name));
        slot->LogicOn();
      }
  Update();
}

// ---- TSplitterDevice ----

const TAgentClass* TSplitterDevice::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TSplitterDevice, TDeviceAgent>();
  return cls;
}

TSplitterDevice::TSplitterDevice(const TAgentCreateArgs& AArgs) : TDeviceAgent(AArgs) {}

TSplitterDevice::~TSplitterDevice() = default;

TSplitterBlockList* TSplitterDevice::SplitterBlocks() const {
  return dynamic_cast<TSplitterBlockList*>(SlotBlocks());
}

void TSplitterDevice::CreateObjects() {
  TDeviceAgent::CreateObjects();
  EnsureSpans();
}

// The spans belong to one time axis and are made again when the service offers another. Both are
// always made together, so testing the base span is enough. New spans carry no dates yet, which is
// why the calculations call this before SetSpan.
void TSplitterDevice::EnsureSpans() {
  TTimeAxis* axis = Services().TimeAxis;
  if (FBaseTimeSpan && FBaseTimeSpan->Axis() == axis) return;
  FBaseTimeSpan = std::make_unique<TTimeSpan>(nullptr, -1, axis);
  FSplitTimeSpan = std::make_unique<TTimeSpan>(nullptr, -1, axis);
}

// FLinkedClients holds the loaded data items checked in "Items", as chosen by IsNetworkCandidate.
// The device owns the list; the admin lists get only a plain pointer to it.
void TSplitterDevice::CreateNetworkLists() {
  TDeviceAgent::CreateNetworkLists();
  FLinkedClients = std::make_unique<TAgentList>(false);
  FNetworkAdminLists->AddAgentList(FLinkedClients.get());
}

void TSplitterDevice::FreeNetworkLists() {
  FLinkedClients.reset();
  TDeviceAgent::FreeNetworkLists();
}

// Block creation is handed back to the device, so the list itself need not know which block type
// it holds.
std::unique_ptr<TSlotBlockList> TSplitterDevice::CreateSlotBlockList() {
  return std::make_unique<TSplitterBlockList>(
      this, [this](TSlotBlockList* AOwner, int AIndex) { return CreateSlotBlock(AOwner, AIndex); });
}

std::unique_ptr<TSlotBlock> TSplitterDevice::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TSplitterBlock>(AOwner, AIndex);
}

void TSplitterDevice::BuildSlotBlocks() {
  TDeviceAgent::BuildSlotBlocks();
  // The blocks follow "Items".
  if (TSlot* count = SlotByName(BlockCountSlotName())) count->SetInitSavable(false);
}

// Each span is held three ways: as years, as dates and as a caption text. The calculations read
// only the dates; the others follow them or set them. The defaults below are written out
// separately and must therefore agree with each other.
void TSplitterDevice::CreateSlots() {
  TDeviceAgent::CreateSlots();
  const auto grouped = [](TSlot* ASlot, int AGroup) { ASlot->SetGroupIndex(AGroup); };
  // The group count so far serves as the index of the next group, so the two span groups come
  // after the inherited ones.
  const int base = FSlots->GroupCount();
  grouped(
      FSlots->AddSlotText(SlotBaseSpan, SlotBaseSpan, QStringLiteral("2000-H1 to 2006-H2"), false),
      base);
  grouped(FSlots->AddSlotInteger(SlotBaseStartPeriod, SlotBaseStartPeriod, 2000, true), base);
  grouped(FSlots->AddSlotDate(SlotBaseStartDate, SlotBaseStartDate, EncodeDate(2000, 1, 1), true),
          base);
  grouped(FSlots->AddSlotInteger(SlotBaseEndPeriod, SlotBaseEndPeriod, 2006, true), base);
  grouped(FSlots->AddSlotDate(SlotBaseEndDate, SlotBaseEndDate, EncodeDate(2006, 12, 31), true),
          base);
  const int split = base + 1;
  grouped(FSlots->AddSlotText(SlotSplitSpan, SlotSplitSpan, QStringLiteral("2007-Q1 to 2008-Q4"),
                              false),
          split);
  grouped(FSlots->AddSlotInteger(SlotSplitStartPeriod, SlotSplitStartPeriod, 2007, true), split);
  grouped(FSlots->AddSlotDate(SlotSplitStartDate, SlotSplitStartDate, EncodeDate(2007, 1, 1), true),
          split);
  grouped(FSlots->AddSlotInteger(SlotSplitEndPeriod, SlotSplitEndPeriod, 2008, true), split);
  grouped(FSlots->AddSlotDate(SlotSplitEndDate, SlotSplitEndDate, EncodeDate(2008, 12, 31), true),
          split);
  FSlots->AddSlotCheckList(SlotItems, SlotItems, MetadataRecords(QStringLiteral("DataItem")),
                           QString(), true);
  TRecordList* frequencies = MetadataRecords(QStringLiteral("Frequency"));
  FSlots->AddSlotSelectListID(SlotSrcFrequency, SlotSrcFrequency, frequencies, FrequencyHalfYear,
                              true);
  FSlots->AddSlotSelectListID(SlotDstFrequency, SlotDstFrequency, frequencies, FrequencyQuarter,
                              true);
  // This choice and the series type below apply to the source and the destination series alike, as
  // ItemSeries reads both slots for either frequency.
  FSlots->AddSlotSelectListID(SlotCSAType, SlotCSAType, MetadataRecords(QStringLiteral("CSAType")),
                              CSATypeUnadjusted, true);
  FSlots->AddSlotSelectListID(SlotSeriesType, SlotSeriesType,
                              MetadataRecords(QStringLiteral("SeriesType")), SeriesTypeNominal,
                              true);
}

void TSplitterDevice::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  // The casts are valid because the handlers are registered on the very object whose class
  // declares them.
  AddTask(msgSplitterCalcShares, static_cast<THandler>(&TSplitterDevice::Response_CalcShares));
  AddTask(msgSplitterSplitSeries, static_cast<THandler>(&TSplitterDevice::Response_SplitSeries));
  AddTask(msgSplitterCheckItems, static_cast<THandler>(&TSplitterDevice::Response_CheckItems));
  AddTask(msgSplitterUpdateItems, static_cast<THandler>(&TSplitterDevice::Response_UpdateItems));
  TDeviceAgent::RegisterTaskEvents();
}

bool TSplitterDevice::IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) {
  if (AList != FLinkedClients.get()) return TDeviceAgent::IsNetworkCandidate(AList, AAgent);
  const TSlot* items = SlotByName(SlotItems);
  const QString id = ItemIDOf(AAgent);
  return items && !id.isEmpty() && items->VIDChecked(id);
}

// Offers as destination only frequencies strictly above the source. The check covers the
// destination list alone: raising the source afterwards can still leave a pair that does not nest,
// which the calculations catch through Multiplier.
bool TSplitterDevice::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (!TDeviceAgent::IsValidSlotRecord(ASlot, ARecord)) return false;
  if (!ASlot || !ARecord || ASlot->Name() != SlotDstFrequency) return true;
  // Compared as text, as the single-digit IDs order alike.
  const TSlot* source = SlotByName(SlotSrcFrequency);
  return source && ARecord->ID() > source->Value();
}

// An edited year sets the matching date, and the changed date in turn comes back here to set the
// caption. An edited date enters at the second step and also corrects the year.
void TSplitterDevice::SlotValueChangedLogic(TSlot* ASlot) {
  TDeviceAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  const auto frequency = [this](const QString& ASlotName) {
    const TSlot* slot = SlotByName(ASlotName);
    return slot ? slot->VIDInt() : -1;
  };
  if (name == SlotBaseStartPeriod || name == SlotSplitStartPeriod) {
    PeriodChanged(ASlot, name == SlotBaseStartPeriod ? SlotBaseStartDate : SlotSplitStartDate,
                  true);
  } else if (name == SlotBaseEndPeriod || name == SlotSplitEndPeriod) {
    PeriodChanged(ASlot, name == SlotBaseEndPeriod ? SlotBaseEndDate : SlotSplitEndDate, false);
  } else if (name == SlotBaseStartDate || name == SlotBaseEndDate) {
    // The base span reads in the source frequency, the split span in the destination frequency,
    // as their first captions do ("2000-H1 to 2006-H2", "2007-Q1 to 2008-Q4").
    DateChanged(ASlot, name == SlotBaseStartDate ? SlotBaseStartPeriod : SlotBaseEndPeriod,
                SlotBaseSpan, SlotBaseStartDate, SlotBaseEndDate, frequency(SlotSrcFrequency));
  } else if (name == SlotSplitStartDate || name == SlotSplitEndDate) {
    DateChanged(ASlot, name == SlotSplitStartDate ? SlotSplitStartPeriod : SlotSplitEndPeriod,
                SlotSplitSpan, SlotSplitStartDate, SlotSplitEndDate, frequency(SlotDstFrequency));
  } else if ((name == SlotItems || name == SlotSrcFrequency || name == SlotDstFrequency) &&
             !FSlots->Updating()) {
    // Skipped while the slot list is updating. Response_RecomputeSlots then refreshes the linked
    // items as well as the blocks, which RebuildBlocks alone would not do.
    FMessenger->Send(msgRecomputeSlots, this);
  }
}

// A year stands for whole calendar years: 2007 as a start gives 1 January 2007, 2008 as an end
// gives 31 December 2008.
void TSplitterDevice::PeriodChanged(const TSlot* APeriod, const QString& ADateSlot, bool AStart) {
  TSlot* date = SlotByName(ADateSlot);
  if (!date) return;
  const int year = APeriod->VInteger();
  date->SetVDate(AStart ? EncodeDate(year, 1, 1) : EncodeDate(year, 12, 31));
}

// Writes the year of the changed date and rebuilds the whole caption from both dates. With a
// half-yearly source, moving the base start to 1 July 2000 gives the year 2000 and the caption
// "2000-H2 to 2006-H2".
void TSplitterDevice::DateChanged(const TSlot* ADate, const QString& APeriodSlot,
                                  const QString& ASpanSlot, const QString& AStartSlot,
                                  const QString& AEndSlot, int AFrequency) {
  const TSlot* date = ADate;
  TSlot* period = SlotByName(APeriodSlot);
  TSlot* span = SlotByName(ASpanSlot);
  const TSlot* start = SlotByName(AStartSlot);
  const TSlot* end = SlotByName(AEndSlot);
  if (!period || !span || !start || !end) return;
  // With its logic on, the year slot would call PeriodChanged and push the date back to 1 January
  // or 31 December, losing the day just entered.
  period->LogicOff();
  period->SetVInteger(DateToYear(date->VDate()));
  period->LogicOn();
  span->SetValue(DateToTimeCode(AFrequency, true, start->VDate()) + QStringLiteral(" to ") +
                 DateToTimeCode(AFrequency, true, end->VDate()));
}

// The order matters: the slots point to their blocks, so they go before Update removes any block,
// and are made again from the shares the blocks then hold.
void TSplitterDevice::RebuildBlocks() {
  TSplitterBlockList* blocks = SplitterBlocks();
  if (!blocks) return;
  RemoveBlockSlots();
  blocks->Update();
  blocks->CreateBlockSlots();
}

void TSplitterDevice::Response_RecomputeSlots(TAgentMessage&) {
  // The linked items are those checked in "Items".
  RefreshAdminNetwork();
  RebuildBlocks();
  MessageToGUI(msgRefreshSlots);
}

// Reacts only to the data item manager's list. Items and frequencies are unchanged, so the shares
// survive; what the rebuild refreshes is whether each caption says active or inactive.
void TSplitterDevice::Response_AgentListChanged(TAgentMessage& AMessage) {
  TDeviceAgent::Response_AgentListChanged(AMessage);
  const TDataItemManager* items = TDataItemManager::Instance();
  if (!items || AMessage.Sender.data() != items) return;
  RebuildBlocks();
  MessageToGUI(msgRefreshSlots);
}

// Checks the item the message carries in its tag; a tag that is not a data item is ignored. The
// changed slot then leads to the recompute.
void TSplitterDevice::Response_CheckItems(TAgentMessage& AMessage) {
  TSlot* items = SlotByName(SlotItems);
  const QString id = ItemIDOf(AMessage.Tag);
  if (items && !id.isEmpty()) items->SetVIDChecked(id, true);
}

// The opposite of Response_CheckItems: it unchecks the item in the tag, and so drops its block and
// shares.
void TSplitterDevice::Response_UpdateItems(TAgentMessage& AMessage) {
  TSlot* items = SlotByName(SlotItems);
  const QString id = ItemIDOf(AMessage.Tag);
  if (items && !id.isEmpty()) items->SetVIDChecked(id, false);
}

void TSplitterDevice::Response_CalcShares(TAgentMessage&) {
  CalcShares();
}

void TSplitterDevice::Response_SplitSeries(TAgentMessage&) {
  SplitSeries();
}

// ---- the calculations ----

int TSplitterDevice::Multiplier() const {
  // The number of destination periods in one source period, such as 2 for quarters in a half-year;
  // 0 without blocks, which the callers treat like frequencies that do not nest.
  const TSplitterBlockList* blocks = SplitterBlocks();
  return blocks ? FrequencyMultiplier(blocks->DstFrequency(), blocks->SrcFrequency()) : 0;
}

// Fetches from the item's active package, in absolute values, for the chosen CSA and series type.
// It can give nil, so both calculations test the result.
TSeries* TSplitterDevice::ItemSeries(const TAgent* AItem, int AFrequency) const {
  const auto* data = AItem ? dynamic_cast<const TTimeData*>(AItem->TimeData()) : nullptr;
  const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  const TSlot* csaType = SlotByName(SlotCSAType);
  const TSlot* seriesType = SlotByName(SlotSeriesType);
  if (!package || !csaType || !seriesType) return nullptr;
  return package->FetchSeries(csaType->VIDInt(), seriesType->VIDInt(), DisplayTypeAbs, AFrequency,
                              QString());
}

// A share is the mean of the yearly ratios, not the ratio of the sums, so each year counts the
// same whatever its level. With quarters in half-years, Q1 at 40 of 100 and 50 of 100 gives 0.45.
void TSplitterDevice::CalcShares() {
  TSplitterBlockList* blocks = SplitterBlocks();
  const TSlot* start = SlotByName(SlotBaseStartDate);
  const TSlot* end = SlotByName(SlotBaseEndDate);
  EnsureSpans();
  // Frequencies that do not nest (a source above the destination) leave the shares alone.
  const int a = Multiplier();
  if (!blocks || !start || !end || a < 1) return;
  FBaseTimeSpan->SetSpan(start->VDate(), end->VDate());
  const int destination = blocks->DstFrequency();
  for (TAgent* item : FLinkedClients->AgentsInOrder()) {
    TSplitterBlock* block = blocks->BlockByItemID(ItemIDOf(item));
    if (!block) continue;
    // Earlier shares, typed ones included, are discarded here, even if the series turn out to be
    // missing below. Checked items that are not loaded are not in the loop and keep theirs.
    block->Initialize();
    const auto* data = dynamic_cast<const TTimeData*>(item->TimeData());
    const TPeriodList* irregular = data ? data->IrregularPeriods() : nullptr;
    TSeries* sources = ItemSeries(item, blocks->SrcFrequency());
    TSeries* targets = ItemSeries(item, destination);
    if (!sources || !targets) continue;
    TNumericList* shares = block->Shares();
    TNumericList* observations = block->Observations();
    const int last = std::min(FBaseTimeSpan->EndIndex(destination), targets->Count() - 1);
    // Both ends are clamped to the destination series, as the span may reach beyond it.
    for (int t = std::max(0, FBaseTimeSpan->BegIndex(destination)); t <= last; ++t) {
      const TSeriesCell d = targets->Cells(t);
      const TSeriesCell s = sources->CellsBySubCell(d);
      // Both values must exist, and a zero source value is passed over because it is the divisor.
      if (!d || !s || d.Invalid() || s.Invalid() || s.Value() == 0) continue;
      // A period marked irregular at either frequency would distort the mean, so it is left out.
      if (irregular && (irregular->ContainsPeriodByCell(d) || irregular->ContainsPeriodByCell(s)))
        continue;
      // The position within the year picks the entry, so Q1 and Q3 get shares of their own
      // although each is the first quarter of its half-year.
      const int k = d.SubYear() - 1;
      observations->SetIntegerValues(k, observations->IntegerValues(k) + 1);
      shares->SetFloatValues(k, shares->FloatValues(k) + d.Value() / s.Value());
    }
    // A sub-period without observations keeps the share 0 and avoids a division by zero.
    for (int k = 0; k < shares->Count(); ++k)
      if (const int n = observations->IntegerValues(k); n > 0)
        shares->SetFloatValues(k, shares->FloatValues(k) / n);
    // Each group of sub-periods of one source period is made to sum to 1.
    double rest = 1;
    // What a group lacks or exceeds is spread evenly over it. With two quarters per half-year,
    // 0.45 and 0.50 leave 0.05, so they become 0.475 and 0.525. A group without any observation
    // leaves 1 and ends with equal shares of 0.5.
    for (int k = 0; k < shares->Count(); ++k) {
      rest -= shares->FloatValues(k);
      if ((k + 1) % a != 0) continue;
      for (int j = k + 1 - a; j <= k; ++j)
        shares->SetFloatValues(j, shares->FloatValues(j) + rest / a);
      rest = 1;
    }
  }
  // Puts the new shares into the slots; the frequencies are the same, so Update leaves the blocks'
  // values alone.
  RebuildBlocks();
  MessageToGUI(msgRefreshSlots);
}

// Fills only cells without a value and leaves known sub-periods as they are. The missing ones
// divide what the known ones leave of the source value, so that the sub-periods add up to it.
void TSplitterDevice::SplitSeries() {
  TSplitterBlockList* blocks = SplitterBlocks();
  const TSlot* start = SlotByName(SlotSplitStartDate);
  const TSlot* end = SlotByName(SlotSplitEndDate);
  EnsureSpans();
  const int a = Multiplier();
  if (!blocks || !start || !end || a < 1) {
    FInformer->NotifySkipped(
        QStringLiteral("Split Series"),
        QStringLiteral("No series split: the destination frequency is not above the source "
                       "frequency."));
    return;
  }
  FSplitTimeSpan->SetSpan(start->VDate(), end->VDate());
  const int source = blocks->SrcFrequency();
  const QList<TAgent*> items = FLinkedClients->AgentsInOrder();
  // The items that got values, and those whose source has none in the split span.
  QStringList split;
  QStringList empty;
  TProgress& progress = Progress();
  progress.Init(int(items.size()), QStringLiteral("Splitting series"));
  for (TAgent* item : items) {
    TSplitterBlock* block = blocks->BlockByItemID(ItemIDOf(item));
    if (!block) continue;
    // A break by the user ends the loop, but items already filled keep their values and are still
    // reported.
    if (progress.IncCheckBreakByUser(item->Name())) break;
    TSeries* sources = ItemSeries(item, source);
    TSeries* targets = ItemSeries(item, blocks->DstFrequency());
    if (!sources || !targets) continue;
    const TNumericList* shares = block->Shares();
    const int last = std::min(FSplitTimeSpan->EndIndex(source), sources->Count() - 1);
    int filled = 0;
    bool sourced = false;
    for (int t = std::max(0, FSplitTimeSpan->BegIndex(source)); t <= last; ++t) {
      const TSeriesCell s = sources->Cells(t);
      if (s.Invalid()) continue;
      // Set for any valid source value, even if nothing needs filling, so that a complete item is
      // not reported as one without source values.
      sourced = true;
      // The cell at the source period's date is taken as the first of its sub-periods, and the
      // next ones follow directly. A date the destination series does not cover is skipped.
      const int first = targets->IndexOfDate(s.Date());
      if (first < 0) continue;
      double rest = 1;
      double value = s.Value();
      // This pass must finish before any cell is filled, as it needs all known sub-periods.
      // Example for quarters in a year of 400: Q1 is known at 90 with a share of 0.2, so 310 and a
      // share of 0.8 remain.
      for (int j = first; j < first + a; ++j)
        if (const TSeriesCell d = targets->Cells(j); d && d.Valid()) {
          rest -= shares->FloatValues(d.SubYear() - 1);
          value -= d.Value();
        }
      // Known sub-periods whose shares leave nothing for the missing ones give them no value.
      if (rest == 0) continue;
      for (int j = first; j < first + a; ++j)
        if (TSeriesCell d = targets->Cells(j); d && d.Invalid()) {
          // Dividing by the remaining share scales the missing ones to 1. In the example, shares
          // of 0.24, 0.26 and 0.30 give 93, 100.75 and 116.25, together 310.
          d.SetValue(value * shares->FloatValues(d.SubYear() - 1) / rest);
          ++filled;
        }
    }
    if (!sourced) empty << item->Name();
    // Only an item that got values holds something new for its project.
    if (filled == 0) continue;
    split << item->Name();
    // Sent once per item, after all its cells are written.
    SendToAgent(msgTimeDataValuesChanged, item);
  }
  progress.Stop();
  const QString span = QStringLiteral("Time Span: ") + FSplitTimeSpan->Caption();
  if (!split.isEmpty())
    FInformer->NotifyDone(QStringLiteral("Split Series"), span, split.join(QStringLiteral(", ")));
  // Can follow the message above, when some items were filled and others had no source values. An
  // item with sources but no gaps is in neither list; the last message appears only when both
  // lists are empty.
  if (!empty.isEmpty())
    FInformer->NotifySkipped(
        QStringLiteral("Split Series"), span,
        QStringLiteral("Not split: these items have no source values there: ") +
            empty.join(QStringLiteral(", ")));
  else if (split.isEmpty())
    FInformer->NotifySkipped(
        QStringLiteral("Split Series"), span,
        QStringLiteral("Not split: no sub-period without a value is left to fill."));
}
