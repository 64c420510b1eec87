/*
 * Turns the agent's slots and section blocks into a table of periods by items, and reports which
 * items have values in it. The user's choices sit in the frame slots and, per section, in a block
 * that makes its own slots and reads them back. Layout combines both afresh at each call into
 * column groups, sections and rows, and the layout's methods then translate a column number into a
 * year, a period and a heading. Run walks the same layout to test every item row against the
 * loaded series. The agent draws nothing itself: changes to slots, project or lists go to the GUI
 * as refresh messages.
 */
#include "analysis/devices/vqn_TabletAgent.h"

#include <algorithm>

#include "analysis/devices/vqn_DeviceManager.h"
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
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"

using namespace TabletSlot;

namespace {

// The end year of the total span; without a time axis that of its default (the year after now).
int TotalSpanEndYear() {
  if (const TTimeAxis* axis = Services().TimeAxis; axis && axis->TotalSpan())
    return axis->TotalSpan()->EndYear();
  return DateToYear(Now()) + 1;
}

} // namespace

// ---- TTabletBlock ----

TSlot* TTabletBlock::GetSlotByName(const QString& ANameBase) const {
  return OwnSlot(ANameBase);
}

void TTabletBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  if (!ASlotList) return;
  TSlotBlock::CreateSlots(ASlotList, AGroupIndex);
  // The block set here is what SlotValueChangedLogic compares to find the section of a changed
  // slot, so every slot added below has to pass through bind.
  const auto bind = [this, AGroupIndex](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
  };
  // One record list serves both "Items" and "Order", so an ID means the same item in both slots.
  TRecordList* items = MetadataRecords(QStringLiteral("DataItem"));
  bind(ASlotList->AddSlotSelectListID(TabletSlot::SeriesType, TabletSlot::SeriesType,
                                      MetadataRecords(QStringLiteral("SeriesType")), FSeriesType,
                                      true));
  bind(ASlotList->AddSlotSelectListID(TabletSlot::DisplayType, TabletSlot::DisplayType,
                                      MetadataRecords(QStringLiteral("DisplayType")), FDisplayType,
                                      true));
  bind(ASlotList->AddSlotCheckList(TabletSlot::Items, TabletSlot::Items, items, FItems, true));
  bind(
      ASlotList->AddSlotOrderedList(TabletSlot::Order, TabletSlot::Order, items, FItemOrder, true));
}

// Slots are told apart by their base name, because every section has a set of the same slots.
// Names not handled here go to the inherited method, which must stay the last branch.
void TTabletBlock::ReadSlot(TSlot* ASlot) {
  if (!ASlot) return;
  const QString name = ASlot->NameBase();
  if (name == TabletSlot::SeriesType)
    FSeriesType = ASlot->VIDInt();
  else if (name == TabletSlot::DisplayType)
    FDisplayType = ASlot->VIDInt();
  else if (name == TabletSlot::Items)
    FItems = ASlot->Value();
  else if (name == TabletSlot::Order)
    FItemOrder = ASlot->Value();
  else
    TSlotBlock::ReadSlot(ASlot);
}

// ---- TTabletBlockList ----

TTabletBlockList::TTabletBlockList(TTabletAgent* AAgent)
    : TSlotBlockList(AAgent, [](TSlotBlockList* AOwner, int AIndex) -> std::unique_ptr<TSlotBlock> {
        // TTabletAgent::CreateSlotBlock makes the same block type; a change to how blocks are made
        // belongs in both places.
        return std::make_unique<TTabletBlock>(AOwner, AIndex);
      }) {
  SetEditable(true);
  SetBlockName(QStringLiteral("Section"));
}

TTabletBlock* TTabletBlockList::GetTabletBlock(int AIndex) const {
  return dynamic_cast<TTabletBlock*>(GetBlock(AIndex));
}

// ---- TTabletLayout ----

int TTabletLayout::ColCount() const {
  // Starts at 1 for column 0, which stands before the periods. With groups of 4 and 16 columns the
  // result is 21.
  int count = 1;
  for (const TFrequencyColumns& columns : Frequencies)
    count += columns.Count;
  return count;
}

// Each group covers FirstColumn up to, but not including, FirstColumn + Count. Column 0, a column
// past the last group and a group with no columns give null, which callers must test.
const TTabletLayout::TFrequencyColumns* TTabletLayout::ColumnFrequency(int ACol) const {
  for (const TFrequencyColumns& columns : Frequencies)
    if (ACol >= columns.FirstColumn && ACol < columns.FirstColumn + columns.Count) return &columns;
  return nullptr;
}

void TTabletLayout::ColumnPeriod(int ACol, int& AYear, int& APeriod) const {
  AYear = 0;
  APeriod = 0;
  const TFrequencyColumns* columns = ColumnFrequency(ACol);
  if (!columns) return;
  // The offset counts whole periods from the start year, and the period is zero-based. With
  // StartYear 2020, FirstColumn 5 and 4 periods a year, column 10 gives offset 5, so year 2021 and
  // period 1. Layout admits no group with 0 periods a year, which keeps the divisions valid.
  const int k = ACol - columns->FirstColumn;
  AYear = StartYear + k / columns->PeriodsPerYear;
  APeriod = k % columns->PeriodsPerYear;
}

QString TTabletLayout::ColumnTimeCode(int ACol) const {
  const TFrequencyColumns* columns = ColumnFrequency(ACol);
  if (!columns) return {};
  int year = 0;
  int period = 0;
  ColumnPeriod(ACol, year, period);
  // With one period a year the year alone names the column; otherwise the period's symbol follows
  // after a hyphen.
  if (columns->PeriodsPerYear == 1) return QString::number(year);
  return QString::number(year) + QLatin1Char('-') + TimeSymbol(columns->Frequency, period);
}

// ---- TTabletAgent ----

const TAgentClass* TTabletAgent::StaticAgentClass() {
  // The static local makes the registration run once, at the first call; later calls return the
  // same class.
  static const TAgentClass* cls = RegisterAgentClass<TTabletAgent, TAgent>();
  return cls;
}

TTabletAgent::TTabletAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TTabletBlockList* TTabletAgent::TabletBlocks() const {
  return dynamic_cast<TTabletBlockList*>(SlotBlocks());
}

TTabletBlock* TTabletAgent::GetTabletBlock(int AIndex) const {
  const TTabletBlockList* blocks = TabletBlocks();
  return blocks ? blocks->GetTabletBlock(AIndex) : nullptr;
}

void TTabletAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FCanRun = true;
}

void TTabletAgent::CreateSlots() {
  TAgent::CreateSlots();
  const int end = TotalSpanEndYear();
  FSlots->AddSlotHeader(HeaderTimeFrame, QStringLiteral("Frame"));
  FSlots->AddSlotSelectListID(CSAType, QStringLiteral("CSA Type"),
                              MetadataRecords(QStringLiteral("CSAType")), 0, true);
  // Both years count, so the default span is four years: an end year of 2025 gives a start of
  // 2022.
  FSlots->AddSlotInteger(StartYear, QString(), end - 3, true);
  FSlots->AddSlotInteger(EndYear, QString(), end, true);
  FSlots->AddSlotCheckList(Frequencies, QString(), MetadataRecords(QStringLiteral("Frequency")),
                           EntriesToValueText({QStringLiteral("0"), QStringLiteral("1")}), true);
  // SlotGetAutoAccept recognises the section slots by this header's name, so the two must keep
  // using the same constant.
  FSlots->AddSlotHeader(HeaderSections, QStringLiteral("Sections"));
}

std::unique_ptr<TSlotBlockList> TTabletAgent::CreateSlotBlockList() {
  return std::make_unique<TTabletBlockList>(this);
}

std::unique_ptr<TSlotBlock> TTabletAgent::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TTabletBlock>(AOwner, AIndex);
}

void TTabletAgent::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  // The cast fits the handler to the base class's member pointer type; it holds as long as the
  // handler is called on a TTabletAgent.
  AddTask(msgProjectSettingsChanged,
          static_cast<THandler>(&TTabletAgent::Response_ProjectSettingsChanged));
  TAgent::RegisterTaskEvents();
}

void TTabletAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  ReapplyModifiedSlots();
}

bool TTabletAgent::SlotGetAutoAccept(TSlot* ASlot) {
  // The sections are taken over as a whole, with the window's Ok.
  if (ASlot && ASlot->Section() == HeaderSections) return false;
  return TAgent::SlotGetAutoAccept(ASlot);
}

bool TTabletAgent::SlotGetEnabled(TSlot* ASlot) {
  if (ASlot && ASlot->Name() == BlockCountSlotName()) return false;
  return TAgent::SlotGetEnabled(ASlot);
}

// Brings a section's order into line with its ticked items while keeping the user's sequence. With
// the order C, A, B and the ticks A, C, D, the first loop keeps C, A and the second appends D,
// giving C, A, D. Repeated IDs are dropped on the way.
void TTabletAgent::FollowItems(TTabletBlock* ABlock, const TSlot* AItems) {
  TSlot* order = ABlock ? ABlock->GetSlotByName(Order) : nullptr;
  if (!order || !AItems) return;
  const QStringList ticked = ValueTextToEntries(AItems->Value());
  QStringList kept;
  for (const QString& id : ValueTextToEntries(order->Value()))
    if (ticked.contains(id) && !kept.contains(id)) kept << id;
  for (const QString& id : ticked)
    if (!kept.contains(id)) kept << id;
  const QString value = EntriesToValueText(kept);
  // An order that already fits is not written again, so SetValue runs for real changes alone.
  if (order->Value() != value) order->SetValue(value);
}

void TTabletAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  // A change of "Order" does not come in here, so the value FollowItems writes cannot set off
  // another round of it.
  if (ASlot->IsBlockSlot() && ASlot->NameBase() == Items) {
    const TTabletBlockList* blocks = TabletBlocks();
    for (int i = 0; blocks && i < blocks->Count(); ++i)
      if (TTabletBlock* block = blocks->GetTabletBlock(i);
          static_cast<const ISlotBlock*>(block) == ASlot->Block())
        FollowItems(block, ASlot);
  }
  MessageToGUI(msgRefreshSlots);
}

void TTabletAgent::Response_ProjectSettingsChanged(TAgentMessage&) {
  MessageToGUI(msgRefreshTablet);
}

void TTabletAgent::Response_ActiveProjectChanged(TAgentMessage& AMessage) {
  TAgent::Response_ActiveProjectChanged(AMessage);
  MessageToGUI(msgRefreshTablet);
}

void TTabletAgent::Response_AgentListChanged(TAgentMessage& AMessage) {
  TAgent::Response_AgentListChanged(AMessage);
  const QObject* sender = AMessage.Sender.data();
  if (!sender) return;
  // Rows depend on the data items, so a change in that list calls for a redraw, as does one in the
  // device list. Lists from other senders go no further than the inherited handling.
  if (sender == TDataItemManager::Instance() || sender == TDeviceManager::Instance())
    MessageToGUI(msgRefreshTablet);
}

// Asks for the redraw first, so the table is refreshed even when the run then ends as skipped.
// Nothing is calculated here; the rest checks the rows and reports.
void TTabletAgent::Run() {
  MessageToGUI(msgRefreshTablet);
  const QString command = QStringLiteral("Run");
  const TTabletLayout layout = Layout();
  int items = 0;
  // Band rows are section headings; a table of bands alone counts as having no items.
  for (const TTabletLayout::TRow& row : layout.Rows)
    if (!row.Band) ++items;
  if (!layout.Shown() || items == 0) {
    FInformer->NotifySkipped(
        command, QStringLiteral("Nothing shown: the tablet needs a section with an item, an "
                                "end year not before its start year and a ticked frequency."));
    return;
  }
  const TDataItemManager* manager = TDataItemManager::Instance();
  const TDataItemList* list = manager ? manager->GetDataItems() : nullptr;
  QStringList empty, shown;
  for (const TTabletLayout::TRow& row : layout.Rows) {
    if (row.Band) continue;
    const TDataItem* item =
        list && !row.ItemID.isEmpty() ? list->GetDataItemByID(row.ItemID) : nullptr;
    const TItemTimeData* data = item ? item->ItemTimeData() : nullptr;
    const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
    if (!package) {
      empty << row.Caption + QStringLiteral(": no data loaded");
      continue;
    }
    // Layout adds one section per block and gives its rows that same index, so the index is always
    // within Sections.
    const TTabletLayout::TSection& section = layout.Sections[std::size_t(row.Section)];
    const int seriesType = ItemSeriesType(section.SeriesType, item);
    bool valued = false;
    // One value at any of the ticked frequencies is enough for the item to count as shown.
    for (const TTabletLayout::TFrequencyColumns& columns : layout.Frequencies) {
      const TSeries* series = package->FetchSeries(layout.CSAType, seriesType, section.DisplayType,
                                                   columns.Frequency, QString());
      const TTimeAxis* axis = series ? series->TimeAxis() : nullptr;
      if (!axis) continue;
      const int first = axis->YearMonthToTimeIndex(columns.Frequency, layout.StartYear, 1);
      const TCellView cells = ViewOf(series);
      // The start year can lie before the axis, which makes first negative. The loop then begins
      // at 0 but still ends at first + Count: with first -2 and Count 4 it tests cells 0 and 1.
      // The limit cells.N covers a series that ends before the span does.
      for (int t = std::max(first, 0); !valued && t < first + columns.Count && t < cells.N; ++t)
        valued = cells.Ok(t);
    }
    if (valued)
      shown << item->Name();
    else
      empty << item->Name() + QStringLiteral(": ") +
                   data->OperationStamp(layout.CSAType, nullptr, -1, seriesType,
                                        section.DisplayType);
  }
  const QString years = QString::number(layout.StartYear) + QStringLiteral(" to ") +
                        QString::number(layout.StartYear + layout.Years - 1);
  // A single item without values turns the whole report into a skipped one, which lists the empty
  // items with their reasons and leaves out those that have values.
  if (!empty.isEmpty()) {
    FInformer->NotifySkipped(command, QStringLiteral("Shown without values from ") + years +
                                          QStringLiteral(" for these items: ") +
                                          empty.join(QStringLiteral("; ")));
    return;
  }
  FInformer->NotifyDone(command, QStringLiteral("Values shown from ") + years +
                                     QStringLiteral(" for ") + shown.join(QStringLiteral(", ")) +
                                     QLatin1Char('.'));
}

// Nominal, volume and price are general choices for a section: an item that is not of the combo
// type answers them with its own default series type. Any other choice, a combo item or an agent
// that is not a data item keeps the section's type.
int TTabletAgent::ItemSeriesType(int ASectionSeriesType, const TAgent* AItem) {
  const auto* item = dynamic_cast<const TDataItem*>(AItem);
  const bool general = ASectionSeriesType == SeriesTypeNominal ||
                       ASectionSeriesType == SeriesTypeVolume ||
                       ASectionSeriesType == SeriesTypePrice;
  if (!item || !general || item->IsComboTimeDataType()) return ASectionSeriesType;
  return item->DefSeriesType();
}

TTabletLayout TTabletAgent::Layout() const {
  TTabletLayout layout;
  const TSlot* start = SlotByName(StartYear);
  const TSlot* end = SlotByName(EndYear);
  layout.StartYear = start ? start->VInteger() : 0;
  // A start after the end gives no periods, never a negative count.
  layout.Years = std::max(0, (end ? end->VInteger() : 0) - layout.StartYear + 1);
  const TSlot* csa = SlotByName(CSAType);
  layout.CSAType = csa ? std::max(csa->ValueIndex(), 0) : 0;

  // The ticked frequencies in list order; their place in the list is the frequency.
  if (const TSlot* frequencies = SlotByName(Frequencies)) {
    // Column 0 stays free, in step with ColCount, which also starts at 1.
    int column = 1;
    for (int i = 0; i < frequencies->VLCount(); ++i) {
      // The list index is tested before use as a frequency; one with factor 0 has no periods to
      // show and would divide by zero in ColumnPeriod.
      if (!frequencies->VChecked(i) || FrequencyFactor(i) == 0) continue;
      TTabletLayout::TFrequencyColumns columns;
      columns.Frequency = i;
      columns.PeriodsPerYear = FrequencyFactor(i);
      columns.FirstColumn = column;
      columns.Count = layout.Years * columns.PeriodsPerYear;
      // Groups lie side by side without gaps. Over 4 years, factors 1 and 4 give a group at column
      // 1 with 4 columns and one at column 5 with 16.
      column += columns.Count;
      layout.Frequencies.push_back(columns);
    }
  }

  const TTabletBlockList* blocks = TabletBlocks();
  const TRecordList* records = MetadataRecords(QStringLiteral("DataItem"));
  for (int s = 0; blocks && s < blocks->Count(); ++s) {
    const TTabletBlock* block = blocks->GetTabletBlock(s);
    // A section not yet named is called by its place, so its band is never blank.
    const QString caption = block->Caption().isEmpty()
                                ? QStringLiteral("Section ") + QString::number(s + 1)
                                : block->Caption();
    layout.Sections.push_back({caption, block->SeriesType(), block->DisplayType()});
    // The band goes in before the section's items and without an item ID, so a section with no
    // items still shows its heading.
    layout.Rows.push_back({s, true, QString(), caption});
    // Rows come from the order and not from the ticks, so a newly ticked item appears once
    // FollowItems has put it there and the block has read the slot.
    for (const QString& id : ValueTextToEntries(block->ItemOrder())) {
      // An ID without a record has no row.
      const TRecord* record = records && !id.isEmpty() ? records->GetByID(id) : nullptr;
      if (record) layout.Rows.push_back({s, false, id, record->Caption()});
    }
  }
  return layout;
}
