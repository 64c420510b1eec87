/*
 * Implements the windows for editing reports: a general form with "Content" and "Chart" pages, its
 * variants for tabular, freestyle and frequency-line reports, and the form of the report manager.
 * The report's settings live in the working slots, and the chart grid is derived from them: a slot
 * change or a drop alters a slot or messages the agent, and RebuildChartGrid then builds the
 * blocks anew through the virtual BuildChartBlocks. Each block later asks CompileChartBlockSeries
 * for its series. Drags are caught by event filters, which have to be installed again after a
 * rebuild because the blocks are new. A block's position in the grid ties it to an item or entry,
 * so the order of blocks matters to the drop code.
 */
#include "analysis/reports/vqn_GUIFormReportAgent.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "analysis/reports/vqn_FreestyleReport.h"
#include "analysis/reports/vqn_ReportAgent.h"
#include "analysis/reports/vqn_ReportManager.h"
#include "analysis/reports/vqn_TabularReport.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "gui/forms/vqn_GUIDropZone.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "storage/vqn_SystemAgent.h"

using namespace ReportSlot;

namespace {

// Names the system agent's slot that the report manager form both checks for changes and saves, so
// the two uses have to keep the same name.
const QString FormReportAgentSlotLibrary = QStringLiteral("Report Library");

// Lists the sections that the design page may show. IsVisibleSlot combines this with the inherited
// test, so being listed here is necessary but not sufficient.
bool IsDesignSection(const QString& ASection) {
  static const QStringList sections{QStringLiteral("Header Passport"),
                                    HeaderMode,
                                    HeaderTemplate,
                                    HeaderFile,
                                    HeaderTimeSpan,
                                    HeaderReadTimeSpan,
                                    HeaderMetadata,
                                    HeaderSeriesDefaults};
  return sections.contains(ASection);
}

// The "DataItem" record a drag carries: the record itself, or the definition of a dragged agent.
const TRecord* DraggedItemRecord(const QMimeData* AData) {
  const auto* data = TDragObjectMimeData::From(AData);
  if (!data) return nullptr;
  const TRecord* record = data->DragRecord;
  // A dragged record wins over a dragged agent. The agent's definition is consulted only when the
  // drag holds no record, and a record from another table yields nil, which CanDropItem refuses.
  if (!record)
    if (const TAgent* agent = AgentOf(data->DragAgent)) record = agent->Definition();
  return record && record->TableName() == QLatin1String("DataItem") ? record : nullptr;
}

} // namespace

// ---- TGUIFormReportAgent ----

TGUIFormReportAgent::TGUIFormReportAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormReportAgent"));
  FPageContent = new QWidget(PageControlPages());
  FPageContent->setObjectName(QStringLiteral("PageContent"));
  new QVBoxLayout(FPageContent);
  FPageChart = new QWidget(PageControlPages());
  FPageChart->setObjectName(QStringLiteral("PageChart"));
  auto* layout = new QVBoxLayout(FPageChart);
  layout->setContentsMargins(0, 0, 0, 0);
  FLabelChart = new QLabel(QStringLiteral("No data to display"), FPageChart);
  FLabelChart->setAlignment(Qt::AlignCenter);
  layout->addWidget(FLabelChart);
  FSeriesChartGrid = new TSeriesChartGrid(FPageChart);
  FSeriesChartGrid->setObjectName(QStringLiteral("SeriesChartGrid"));
  // The lambda goes through the virtual BuildChartBlocks, which is resolved when the grid builds
  // and not here in the constructor. That is how the tabular and freestyle windows supply their
  // own blocks.
  FSeriesChartGrid->OnBuildBlockList = [this](TSeriesChartBlockList* AList) {
    BuildChartBlocks(AList);
  };
  // The charts cover the span the report writes. The report is looked up at each call, and nil is
  // returned when the agent is not a report.
  FSeriesChartGrid->OnGetTimeSpan = [this]() -> TTimeSpan* {
    const TReportAgent* report = Report();
    return report ? report->WriteSpan() : nullptr;
  };
  FSeriesChartGrid->OnRemoveBlock = [this](TSeriesChartBlock* ABlock) { RemoveChartBlock(ABlock); };
  FSeriesChartGrid->hide();
  // The page itself takes drops as well, so a drop beside the blocks still counts. It has no block
  // above it, so BlockIndexOf gives -1 for it.
  FPageChart->setAcceptDrops(true);
  FPageChart->installEventFilter(this);
  InsertPage(0, FPageContent, QStringLiteral("Content"));
  InsertPage(1, FPageChart, QStringLiteral("Chart"));
  resize(1000, 640);
}

// Tabular and freestyle reports are refused here because they derive from TReportAgent too and
// would otherwise get this general window instead of their own. A nil result means that this class
// does not serve the agent.
QObject* TGUIFormReportAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TReportAgent*>(AAgent) || dynamic_cast<TTabularReport*>(AAgent) ||
      dynamic_cast<TFreestyleReport*>(AAgent))
    return nullptr;
  return MakeGUIForm<TGUIFormReportAgent>(AAgent);
}

TReportAgent* TGUIFormReportAgent::Report() const {
  return dynamic_cast<TReportAgent*>(Agent());
}

TSlot* TGUIFormReportAgent::WorkingSlot(const QString& AName) const {
  return WorkingSlots() ? WorkingSlots()->GetSlotByName(AName) : nullptr;
}

void TGUIFormReportAgent::ConfigureRefreshButton() {
  TGUIFormAgent::ConfigureRefreshButton();
  SetButtonText(hbRefresh, QStringLiteral("Scan"));
  QString hint = QStringLiteral("Scan template file for rebuilding sheet list");
  // The wording follows the "use template" slot, since that decides which file the sheet list
  // comes from. Without the slot the general hint stays.
  if (const TSlot* useTemplate = WorkingSlot(UseTemplate))
    hint = useTemplate->VBoolean() ? QStringLiteral("Scan template file for sheet list")
                                   : QStringLiteral("Scan report file for sheet list");
  SetButtonHint(hbRefresh, hint);
}

void TGUIFormReportAgent::ToolButtonRefreshClick() {
  TGUIFormAgent::ToolButtonRefreshClick();
  // After the header's own refresh of the agent: the sheets may have changed the charts.
  RebuildChartGrid();
}

// Confirmed means that the file the report starts from exists on disk and no edits are pending.
// With the template switched on that file is the template, otherwise the report file; a path to a
// folder does not count.
bool TGUIFormReportAgent::GetIsConfirmed() const {
  const TSlot* useTemplate = WorkingSlot(UseTemplate);
  const TSlot* file = WorkingSlot(useTemplate && useTemplate->VBoolean() ? TemplateFile : File);
  return file && QFileInfo(file->Value()).isFile() && !HasNewValues();
}

// The order of the tests matters. ChartFrequency is decided by name before its section is looked
// at, so the rule hiding the HeaderChartShow section cannot hide it on the chart page. The page
// rules follow, and pages not named here fall back to the inherited answer.
bool TGUIFormReportAgent::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString section = ASlot->Section();
  const QWidget* page = GetActivePage();
  if (ASlot->Name() == ChartFrequency) return page == FPageChart;
  if (section == HeaderChartShow) return false;
  if (page == PageDesign()) return IsDesignSection(section) && TGUIFormAgent::IsVisibleSlot(ASlot);
  if (page == FPageContent) {
    // The Content page shows spooling slots only while spooling is on. The derived windows add
    // further slots for this page before they call this method.
    const TSlot* spooling = WorkingSlot(Spooling);
    return section == HeaderSpooling && spooling && spooling->VBoolean();
  }
  if (page == FPageChart)
    return section == HeaderChartLayout || section == HeaderEdit || section == HeaderTimeSpan ||
           section == HeaderSpooling || section == HeaderEntries;
  return TGUIFormAgent::IsVisibleSlot(ASlot);
}

bool TGUIFormReportAgent::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage == FPageContent) return true;
  return TGUIFormAgent::GetDefaultShowExternalEditor(ASlot, APage);
}

// The item list gets its external editor on whichever page it is shown, ahead of the inherited
// rule.
bool TGUIFormReportAgent::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (ASlot && ASlot->Name() == Items) return true;
  return TGUIFormAgent::GetMustShowExternalEditor(ASlot, APage);
}

void TGUIFormReportAgent::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormAgent::MessageHandler(AMessage);
  // The project and its settings can change what the charts show without a slot of this form
  // changing, so DoSlotValueChangedLogic would not notice it.
  if (AMessage.ID == msgActiveProjectChanged || AMessage.ID == msgProjectSettingsChanged)
    RebuildChartGrid();
}

// Carries the layout slots over to the grid. A missing slot counts as false or 0, and the four
// settings are bracketed by BeginUpdate and EndUpdate so that they are handed over as one change.
void TGUIFormReportAgent::ApplyGridLayout() {
  const auto value = [this](const QString& AName) {
    const TSlot* slot = WorkingSlot(AName);
    return slot ? slot->VInteger() : 0;
  };
  const auto on = [this](const QString& AName) {
    const TSlot* slot = WorkingSlot(AName);
    return slot && slot->VBoolean();
  };
  FSeriesChartGrid->BeginUpdate();
  FSeriesChartGrid->SetShowAll(on(ChartShowAll));
  FSeriesChartGrid->SetSymmetric(on(ChartSymmetric));
  FSeriesChartGrid->SetVisibleRowCount(value(ChartVisibleRows));
  FSeriesChartGrid->SetColCount(value(ChartColCount));
  FSeriesChartGrid->EndUpdate();
}

// The layout is applied before the rebuild so that the new blocks are built into a grid that
// already has the refreshed row and column settings.
void TGUIFormReportAgent::SlotsRefreshed() {
  TGUIFormAgent::SlotsRefreshed();
  ApplyGridLayout();
  RebuildChartGrid();
}

// The steps depend on their order. The block count decides whether the "No data to display" label
// shows, and it is right only after Build; WatchDrops has to come after Build too, because it
// installs the filters on the blocks that now exist.
void TGUIFormReportAgent::RebuildChartGrid() {
  FSeriesChartGrid->Build();
  FLabelChart->setVisible(FSeriesChartGrid->BlockList()->Count() == 0);
  WatchDrops();
}

// The general window adds no blocks, so its chart page shows the label. Derived windows override
// this together with CompileChartBlockSeries.
void TGUIFormReportAgent::BuildChartBlocks(TSeriesChartBlockList* AList) {
  Q_UNUSED(AList)
}

void TGUIFormReportAgent::CompileChartBlockSeries(TSeriesChartBlock* ABlock,
                                                  TTaggedSeriesList* AList) {
  Q_UNUSED(ABlock)
  Q_UNUSED(AList)
}

// Tells which slots change the blocks or their series, as opposed to the layout slots, which
// DoSlotValueChangedLogic passes to the grid without a rebuild. The slot must not be nil; the
// caller has checked that.
bool TGUIFormReportAgent::RebuildsGrid(TSlot* ASlot) const {
  const QString section = ASlot->Section();
  return ASlot->Name() == Spooling || section == HeaderTimeSpan || section == HeaderEntries ||
         section == HeaderSpooling || section == HeaderChartShow;
}

void TGUIFormReportAgent::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  // Brings a slot into line with the number the grid settled on. Its logic is off during the
  // change, so writing the value does not lead back into DoSlotValueChangedLogic. For example, if
  // the slot holds 4 and the grid reports 3, the slot becomes 3 silently; if both hold 3, nothing
  // is written.
  const auto writeBack = [this](const QString& AName, int AValue) {
    if (TSlot* slot = WorkingSlot(AName); slot && slot->VInteger() != AValue) {
      slot->LogicOff();
      slot->SetVInteger(AValue);
      slot->LogicOn();
    }
  };
  if (name == ChartShowAll || name == ChartSymmetric) {
    if (name == ChartShowAll)
      FSeriesChartGrid->SetShowAll(ASlot->VBoolean());
    else
      FSeriesChartGrid->SetSymmetric(ASlot->VBoolean());
    // Switching "show all" or "symmetric" can alter both counts in the grid, so both slots are
    // read back from it. A new column count below can alter the visible rows, so there only the
    // rows are read back.
    writeBack(ChartColCount, FSeriesChartGrid->ColCount());
    writeBack(ChartVisibleRows, FSeriesChartGrid->VisibleRowCount());
  } else if (name == ChartColCount) {
    FSeriesChartGrid->SetColCount(ASlot->VInteger());
    writeBack(ChartVisibleRows, FSeriesChartGrid->VisibleRowCount());
  } else if (name == ChartVisibleRows) {
    FSeriesChartGrid->SetVisibleRowCount(ASlot->VInteger());
  } else if (RebuildsGrid(ASlot)) {
    RebuildChartGrid();
  }
}

// ---- drag and drop ----

bool TGUIFormReportAgent::CanDropItem(const TRecord* ARecord) const {
  // Items can be dropped only while spooling is on, because "Items" is the list the spooling works
  // through. An item already in the list is refused, which keeps the IDs unique. A nil record is
  // accepted as input and answered with false.
  const TSlot* spooling = WorkingSlot(Spooling);
  const TSlot* items = WorkingSlot(Items);
  if (!ARecord || !spooling || !spooling->VBoolean() || !items) return false;
  return !ValueTextToEntries(items->Value()).contains(ARecord->ID());
}

void TGUIFormReportAgent::DropItem(const TRecord* ARecord, int ABlockIndex) {
  // The check is repeated here because callers pass on whatever DraggedItemRecord found, which may
  // be nil. It also guarantees that the record and the "Items" slot exist for the code below.
  if (!CanDropItem(ARecord)) return;
  TSlot* items = WorkingSlot(Items);
  const TSlot* operation = WorkingSlot(DragAndDrop);
  const TRecord* choice = operation ? operation->VRecord() : nullptr;
  // Without a chosen operation the ID is 0, which falls to the default branch and leaves the list
  // as it was.
  const int id = choice ? choice->IDInt() : 0;
  QStringList entries = ValueTextToEntries(items->Value());
  // The chart blocks follow the entries of "Items" one to one.
  const bool onBlock = ABlockIndex >= 0 && ABlockIndex < entries.size();
  // Operation 1 appends, 2 inserts before the block and 3 replaces the block's item. With the list
  // A, B, C and X dropped on block 1, the results are A, B, C, X, then A, X, B, C, and A, X, C.
  // Off a block, where the index is -1, operations 2 and 3 append as well.
  switch (id) {
  case 1:
    entries << ARecord->ID();
    break;
  case 2:
    if (onBlock)
      entries.insert(ABlockIndex, ARecord->ID());
    else
      entries << ARecord->ID();
    break;
  case 3:
    if (onBlock)
      entries[ABlockIndex] = ARecord->ID();
    else
      entries << ARecord->ID();
    break;
  default:
    return;
  }
  // The slot is written first, then its display, the header and the grid follow, since the grid
  // reads its items from the slot's new value.
  items->SetValue(EntriesToValueText(entries));
  RefreshSlot(items, true);
  UpdateHeader();
  RebuildChartGrid();
}

// Removing a block takes its item off the "Items" list by unchecking the ID; the block itself goes
// with the rebuild. Blocks that carry no item ID are ignored.
void TGUIFormReportAgent::RemoveChartBlock(TSeriesChartBlock* ABlock) {
  const auto* block = dynamic_cast<const TReportSeriesChartBlock*>(ABlock);
  TSlot* items = WorkingSlot(Items);
  if (!block || !items) return;
  items->SetVIDChecked(block->ItemID(), false);
  RefreshSlot(items, true);
  UpdateHeader();
  RebuildChartGrid();
}

bool TGUIFormReportAgent::CanDropOnChart(const QMimeData* AData) const {
  return CanDropItem(DraggedItemRecord(AData));
}

void TGUIFormReportAgent::DropOnChart(const QMimeData* AData, int ABlockIndex) {
  DropItem(DraggedItemRecord(AData), ABlockIndex);
}

// Climbs from the widget through its parents to the first chart block, because drag events arrive
// at a block's inner widgets. The result is the block's position in the grid, or -1 when no block
// lies on the way up.
int TGUIFormReportAgent::BlockIndexOf(const QObject* AWidget) const {
  const TSeriesChartBlockList* blocks = FSeriesChartGrid->BlockList();
  for (const QObject* object = AWidget; object; object = object->parent())
    if (const auto* block = qobject_cast<const TSeriesChartBlock*>(object))
      return blocks->IndexOf(block);
  return -1;
}

void TGUIFormReportAgent::WatchDrops() {
  // Filters installed after a block's own run first: the window answers drags with what they
  // carry, which the grid's callbacks do not see.
  FSeriesChartGrid->GridPanel()->setAcceptDrops(true);
  // The grid panel outlives a rebuild and is passed here again each time. Qt does not install the
  // same filter twice on an object but moves it to the front, so events are not handled twice.
  FSeriesChartGrid->GridPanel()->installEventFilter(this);
  const TSeriesChartBlockList* blocks = FSeriesChartGrid->BlockList();
  for (int i = 0; i < blocks->Count(); ++i) {
    TSeriesChartBlock* block = blocks->GetBlock(i);
    // Both widgets need the filter, since Qt delivers a drag to the innermost widget that accepts
    // drops: over the plot that is the chart's viewport, elsewhere in the block its content.
    for (QWidget* widget :
         {static_cast<QWidget*>(block->Content()), block->SeriesChart()->viewport()}) {
      widget->setAcceptDrops(true);
      widget->installEventFilter(this);
    }
  }
}

bool TGUIFormReportAgent::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The filter also sees events of other watched widgets, so the drop handling is limited to the
  // chart page, the grid panel and whatever lies inside a block. Events that the drop zone does
  // not take go on to the inherited filter.
  const bool chartPage = AWatched == FPageChart || AWatched == FSeriesChartGrid->GridPanel() ||
                         BlockIndexOf(AWatched) >= 0;
  if (chartPage &&
      FilterDropZoneEvent(
          AEvent, [this](const QMimeData* AData) { return CanDropOnChart(AData); },
          [this, AWatched](const QMimeData* AData) { DropOnChart(AData, BlockIndexOf(AWatched)); }))
    return true;
  return TGUIFormAgent::eventFilter(AWatched, AEvent);
}

// ---- TGUIFormTabularReport ----

TGUIFormTabularReport::TGUIFormTabularReport(TAgent* AAgent) : TGUIFormReportAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormTabularReport"));
}

QObject* TGUIFormTabularReport::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TTabularReport*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormTabularReport>(AAgent);
}

// A tabular report can create its file, so it is enough that the target's folder exists; for
// "out/report.xlsx" the folder "out" has to be there, not the workbook. An existing template, when
// switched on, satisfies the check by itself. Pending edits still prevent confirmation.
bool TGUIFormTabularReport::GetIsConfirmed() const {
  const TSlot* useTemplate = WorkingSlot(UseTemplate);
  const TSlot* templateFile = WorkingSlot(TemplateFile);
  const TSlot* file = WorkingSlot(File);
  const bool ready = (useTemplate && useTemplate->VBoolean() && templateFile &&
                      QFileInfo(templateFile->Value()).isFile()) ||
                     (file && QFileInfo(QFileInfo(file->Value()).absolutePath()).isDir());
  return ready && !HasNewValues();
}

bool TGUIFormTabularReport::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString section = ASlot->Section();
  const QWidget* page = GetActivePage();
  // Entry slots are hidden on all pages of a tabular report. The two exceptions below have to come
  // before the inherited call, which would hide these slots on the pages concerned.
  if (section == HeaderEntries) return false;
  if (page == PageContent() && section == HeaderSeriesDefaults) return true;
  if (page == PageChart() && (section == HeaderChartShow || ASlot->Name() == DefaultDisplayType))
    return true;
  return TGUIFormReportAgent::IsVisibleSlot(ASlot);
}

bool TGUIFormTabularReport::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  return TGUIFormReportAgent::GetDefaultShowExternalEditor(ASlot, APage);
}

// The section's header slot bears the same name as the section, so comparing the name renames just
// the heading, and only on the Content page.
QString TGUIFormTabularReport::GetSlotCaptionText(TSlot* ASlot) {
  if (ASlot && ASlot->Name() == HeaderSeriesDefaults && GetActivePage() == PageContent())
    return QStringLiteral("Series Selection");
  return TGUIFormReportAgent::GetSlotCaptionText(ASlot);
}

// The display type matters here because CompileChartBlockSeries draws one series for each display
// type entered in that slot.
bool TGUIFormTabularReport::RebuildsGrid(TSlot* ASlot) const {
  return ASlot->Name() == DefaultDisplayType || TGUIFormReportAgent::RebuildsGrid(ASlot);
}

// Adds one block per entry of "Items", in the same order and skipping none. DropItem relies on
// this when it uses a block index as a position in the list.
void TGUIFormTabularReport::BuildChartBlocks(TSeriesChartBlockList* AList) {
  const TSlot* items = WorkingSlot(Items);
  if (!items) return;
  for (const QString& id : ValueTextToEntries(items->Value())) {
    auto* block = new TReportSeriesChartBlock(AList);
    block->SetItemID(id);
    // The inner AList is the chart's series list and hides the block list of the same name. The
    // lambda keeps the block pointer, which stays usable because the chart that holds the lambda
    // belongs to that block.
    block->SeriesChart()->OnCompileDataSeries = [this, block](TSeriesChart*,
                                                              TTaggedSeriesList* AList) {
      CompileChartBlockSeries(block, AList);
    };
    AList->AddBlock(block, -1);
  }
}

// Goes from the block's item ID to the item's active package of series. If a link of that chain is
// missing, the method returns without adding a series and the chart stays empty.
void TGUIFormTabularReport::CompileChartBlockSeries(TSeriesChartBlock* ABlock,
                                                    TTaggedSeriesList* AList) {
  const auto* block = dynamic_cast<const TReportSeriesChartBlock*>(ABlock);
  const TDataItemManager* manager = TDataItemManager::Instance();
  const auto* list = manager ? dynamic_cast<const TDataItemList*>(manager->Agents()) : nullptr;
  const TDataItem* item = block && list ? list->GetDataItemByID(block->ItemID()) : nullptr;
  const TItemTimeData* data = item ? item->ItemTimeData() : nullptr;
  const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  if (!package) return;
  // Turns a slot's selection into a record position. A slot that is missing or has no selection,
  // index -1, gives 0 and so the first record.
  const auto index = [this](const QString& AName) {
    const TSlot* slot = WorkingSlot(AName);
    return slot ? std::max(slot->ValueIndex(), 0) : 0;
  };
  const TRecordList* csaTypes = MetadataRecords(QStringLiteral("CSAType"));
  const TRecordList* seriesTypes = MetadataRecords(QStringLiteral("SeriesType"));
  const TRecordList* frequencies = MetadataRecords(QStringLiteral("Frequency"));
  const TRecord* csa = csaTypes ? csaTypes->Records(index(ChartCSAType)) : nullptr;
  const TRecord* seriesTypeRecord =
      seriesTypes ? seriesTypes->Records(index(ChartSeriesType)) : nullptr;
  const TRecord* frequency = frequencies ? frequencies->Records(index(ChartFrequency)) : nullptr;
  // The item can be used unchecked here, since a package was found only by way of it. Only combo
  // items follow the chart's series type selection; others keep their own default type.
  const int seriesType = item->IsComboTimeDataType() && seriesTypeRecord ? seriesTypeRecord->IDInt()
                                                                         : item->DefSeriesType();
  const TSlot* displayTypes = WorkingSlot(DefaultDisplayType);
  // Combinations without a series are skipped. With three display types entered and one of them
  // not available, the chart gets two series.
  for (const QString& displayType :
       ValueTextToEntries(displayTypes ? displayTypes->Value() : QString()))
    if (TSeries* series = package->FetchSeries(csa ? csa->IDInt() : 0, seriesType,
                                               TSlot::ValueToIDInt(displayType),
                                               frequency ? frequency->IDInt() : 0, QString()))
      AList->AddTaggedSeries(series, nullptr);
}

// ---- TGUIFormFreestyleReport ----

namespace {

// The agent a drag carries when it has time data.
TAgent* DraggedDataAgent(const QMimeData* AData) {
  const auto* data = TDragObjectMimeData::From(AData);
  // The test for time data keeps out agents that could not supply a series to an entry. A nil
  // result serves both as "refuse the drop" and as "nothing to drop".
  TAgent* agent = data ? AgentOf(data->DragAgent) : nullptr;
  return agent && agent->HasTimeData() ? agent : nullptr;
}

} // namespace

TGUIFormFreestyleReport::TGUIFormFreestyleReport(TAgent* AAgent) : TGUIFormReportAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormFreestyleReport"));
  FPanelContentDrop = new QLabel(QStringLiteral("Drag data agents here"), PageContent());
  FPanelContentDrop->setObjectName(QStringLiteral("PanelContentDrop"));
  FPanelContentDrop->setAlignment(Qt::AlignCenter);
  FPanelContentDrop->setFrameShape(QFrame::Panel);
  FPanelContentDrop->setFrameShadow(QFrame::Sunken);
  FPanelContentDrop->setAcceptDrops(true);
  FPanelContentDrop->installEventFilter(this);
  PageContent()->layout()->addWidget(FPanelContentDrop);
  SeriesChartGrid()->OnBlockClick = [this](TSeriesChartBlock* ABlock, QObject*) {
    ChartBlockClick(ABlock);
  };

  // The actions extend the inherited slot menu. They look up the active entry or slot when
  // triggered, not when created, and ConfigureSlotMenu sets their enabled state each time the menu
  // is about to open.
  QMenu* slotMenu = PopupMenuSlot();
  slotMenu->addSeparator();
  FMISlotPreviewSeriesLocation = slotMenu->addAction(QStringLiteral("Preview Series Location"));
  FMISlotPreviewSeriesLocation->setObjectName(QStringLiteral("MISlotPreviewSeriesLocation"));
  connect(FMISlotPreviewSeriesLocation, &QAction::triggered, this,
          [this] { SendToAgent(msgPreviewSeriesLocation, ActiveEntryIndex()); });
  FMISlotRestoreDefaultValue = slotMenu->addAction(QStringLiteral("Restore Default Value"));
  FMISlotRestoreDefaultValue->setObjectName(QStringLiteral("MISlotRestoreDefaultValue"));
  connect(FMISlotRestoreDefaultValue, &QAction::triggered, this, [this] {
    if (const TSlot* slot = GetActiveSlot())
      SendToAgent(msgRestoreSlotValue, 0, 0, nullptr, slot->Name());
  });
  connect(slotMenu, &QMenu::aboutToShow, this, [this] { ConfigureSlotMenu(); });
}

// TFreqLineReport derives from TFreestyleReport, so the first cast succeeds for it as well. The
// second test leaves it to its own window class.
QObject* TGUIFormFreestyleReport::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TFreestyleReport*>(AAgent) || dynamic_cast<TFreqLineReport*>(AAgent))
    return nullptr;
  return MakeGUIForm<TGUIFormFreestyleReport>(AAgent);
}

TFreestyleReport* TGUIFormFreestyleReport::Freestyle() const {
  return dynamic_cast<TFreestyleReport*>(Agent());
}

// Gives the position of the entry that the active slot belongs to. Slots outside the entries have
// no block and give -1, which DropAgent and ConfigureSlotMenu treat as "no entry".
int TGUIFormFreestyleReport::ActiveEntryIndex() const {
  const TSlot* slot = GetActiveSlot();
  const TFreestyleReport* report = Freestyle();
  const TFreestyleReportSlotBlockList* entries = report ? report->Entries() : nullptr;
  if (!slot || !slot->Block() || !entries) return -1;
  // The entry has more than one base class, so it is converted to ISlotBlock before the
  // comparison, which is the type the slot's block pointer is compared as.
  for (int i = 0; i < entries->Count(); ++i)
    if (static_cast<const ISlotBlock*>(entries->Entry(i)) == slot->Block()) return i;
  return -1;
}

// Translates a chart block's position into an entry's position. The two differ because entries for
// time labels and time span types get no block: with a data agent, time labels and a placeholder
// as entries 0, 1 and 2, block 1 stands for entry 2. Blocks made for spooled items have no entry
// and give -1.
int TGUIFormFreestyleReport::EntryIndexOf(int ABlockIndex) const {
  const auto* block = dynamic_cast<const TFreestyleReportSeriesChartBlock*>(
      SeriesChartGrid()->BlockList()->GetBlock(ABlockIndex));
  const TFreestyleReport* report = Freestyle();
  const TFreestyleReportSlotBlockList* entries = report ? report->Entries() : nullptr;
  if (!block || !block->SlotBlock() || !entries) return -1;
  // The entry may have gone since the grid was built; only live entries count.
  for (int i = 0; i < entries->Count(); ++i)
    if (static_cast<const TObject*>(entries->Entry(i)) == block->SlotBlock()) return i;
  return -1;
}

// Decides what the chart blocks stand for. With spooling off they are the report's entries and
// take dragged agents; with spooling on they are the items and take item records. Building,
// dropping and compiling have to agree on this.
bool TGUIFormFreestyleReport::ChartTakesAgents() const {
  const TSlot* spooling = WorkingSlot(Spooling);
  return !spooling || !spooling->VBoolean();
}

bool TGUIFormFreestyleReport::IsVisibleSlot(TSlot* ASlot) {
  if (ASlot && GetActivePage() == PageContent() &&
      (ASlot->Section() == HeaderEntries || ASlot->Section() == HeaderEdit))
    return true;
  return TGUIFormReportAgent::IsVisibleSlot(ASlot);
}

// On the Content page the external editor is offered just for slots that belong to an entry, which
// narrows the inherited rule for that page.
bool TGUIFormFreestyleReport::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage == PageContent()) return ASlot && ASlot->Block();
  return TGUIFormReportAgent::GetDefaultShowExternalEditor(ASlot, APage);
}

QWidget* TGUIFormFreestyleReport::GetPageToolbar(QWidget* APage) const {
  if (APage && (APage == PageContent() || APage == PageChart())) return ToolbarPageSlotBlocks();
  return TGUIFormReportAgent::GetPageToolbar(APage);
}

void TGUIFormFreestyleReport::BuildChartBlocks(TSeriesChartBlockList* AList) {
  TFreestyleReport* report = Freestyle();
  TFreestyleReportSlotBlockList* entries = report ? report->Entries() : nullptr;
  if (!entries) return;
  const auto add = [this, AList](TFreestyleReportSeriesChartBlock* ABlock) {
    ABlock->SeriesChart()->OnCompileDataSeries = [this, ABlock](TSeriesChart*,
                                                                TTaggedSeriesList* ASeries) {
      CompileChartBlockSeries(ABlock, ASeries);
    };
    AList->AddBlock(ABlock, -1);
  };
  // While spooling, there is one block per item and the entries decide which series it shows.
  // Without spooling, the loop below makes one block per time-data entry.
  if (!ChartTakesAgents()) {
    const TSlot* items = WorkingSlot(Items);
    for (const QString& id : ValueTextToEntries(items ? items->Value() : QString())) {
      auto* block = new TFreestyleReportSeriesChartBlock(AList);
      block->SetItemID(id);
      add(block);
    }
    return;
  }
  for (int i = 0; i < entries->Count(); ++i) {
    TFreestyleReportSlotBlock* entry = entries->Entry(i);
    if (!entry || !entry->IsTimeDataEntry()) continue;
    auto* block = new TFreestyleReportSeriesChartBlock(AList);
    block->SetSlotBlock(entry);
    // This comes after SetSlotBlock, since the agent and the header text are asked of the block
    // with its entry set. The entry's caption is only a fallback, so that a block without an agent
    // can still be told apart.
    if (!block->Agent() && block->HeaderText().isEmpty())
      block->SetHeaderText(entry->MakeCaption());
    add(block);
  }
}

void TGUIFormFreestyleReport::CompileChartBlockSeries(TSeriesChartBlock* ABlock,
                                                      TTaggedSeriesList* AList) {
  const auto* block = dynamic_cast<const TFreestyleReportSeriesChartBlock*>(ABlock);
  TFreestyleReport* report = Freestyle();
  TFreestyleReportSlotBlockList* entries = report ? report->Entries() : nullptr;
  if (!block || !entries) return;
  if (block->SlotBlock()) {
    // The entry is found again by position, and EntryIndexOf merely compares the stored pointer
    // without following it. The series therefore comes from an entry that is still in the list.
    const int index = EntryIndexOf(SeriesChartGrid()->BlockList()->IndexOf(block));
    if (TFreestyleReportSlotBlock* entry = entries->Entry(index))
      if (TSeries* series = entry->FetchSeries(QString())) AList->AddTaggedSeries(series, nullptr);
    return;
  }
  const TSlot* chartFrequency = WorkingSlot(ChartFrequency);
  const TRecordList* frequencies = MetadataRecords(QStringLiteral("Frequency"));
  const TRecord* frequency = frequencies && chartFrequency
                                 ? frequencies->Records(std::max(chartFrequency->ValueIndex(), 0))
                                 : nullptr;
  const int frequencyID = frequency ? frequency->IDInt() : 0;
  // A spooled item is shown through the placeholder entries, which stand for whichever item is
  // being written. An entry has to write and match the chosen frequency: with frequency ID 2
  // selected, a placeholder whose FFrequency is 2 contributes a series and one with 0 does not.
  for (int i = 0; i < entries->Count(); ++i) {
    TFreestyleReportSlotBlock* entry = entries->Entry(i);
    if (!entry || entry->FEntryType != TFreestyleReportSlotBlock::EntryPlaceholder ||
        !entry->IsWriteEntry() || entry->FFrequency != frequencyID)
      continue;
    if (TSeries* series = entry->FetchSeries(block->ItemID()))
      AList->AddTaggedSeries(series, nullptr);
  }
}

// A click leads to the settings of the entry behind the block by activating its "Row" slot. Blocks
// of spooled items have no entry, so clicking them does nothing.
void TGUIFormFreestyleReport::ChartBlockClick(TSeriesChartBlock* ABlock) {
  const TFreestyleReport* report = Freestyle();
  const int entry = EntryIndexOf(SeriesChartGrid()->BlockList()->IndexOf(ABlock));
  if (entry < 0 || !report || !WorkingSlots()) return;
  const ISlotBlock* slotBlock = report->Entries()->Entry(entry);
  // Slots of different entries share their base names, so a slot is identified by its block and
  // base name together. The group is expanded before the slot is activated, so that its row is
  // open when it becomes the active one.
  for (qsizetype i = 0; i < WorkingSlots()->Count(); ++i)
    if (TSlot* slot = WorkingSlots()->GetSlot(int(i));
        slot && slot->Block() == slotBlock && slot->NameBase() == FreestyleSlot::Row) {
      if (SlotListEditor()) SlotListEditor()->ExpandSlotGroup(slot);
      SetActiveSlot(slot);
      return;
    }
}

// A block without an entry stands for a spooled item and is removed by the inherited method
// through "Items". For an entry, the agent is asked to delete it, because the entries belong to
// the report and not to this form.
void TGUIFormFreestyleReport::RemoveChartBlock(TSeriesChartBlock* ABlock) {
  const auto* block = dynamic_cast<const TFreestyleReportSeriesChartBlock*>(ABlock);
  if (!block || !block->SlotBlock()) {
    TGUIFormReportAgent::RemoveChartBlock(ABlock);
    return;
  }
  if (const int entry = EntryIndexOf(SeriesChartGrid()->BlockList()->IndexOf(block)); entry >= 0)
    SendToAgent(msgDeleteSlotBlock, entry);
}

bool TGUIFormFreestyleReport::CanDropOnChart(const QMimeData* AData) const {
  if (!ChartTakesAgents()) return TGUIFormReportAgent::CanDropOnChart(AData);
  return DraggedDataAgent(AData) != nullptr;
}

void TGUIFormFreestyleReport::DropOnChart(const QMimeData* AData, int ABlockIndex) {
  if (!ChartTakesAgents()) {
    TGUIFormReportAgent::DropOnChart(AData, ABlockIndex);
    return;
  }
  // The drop arrives with a block position, whereas DropAgent expects the position of an entry,
  // hence the translation. A drop beside the blocks ends up as -1.
  if (TAgent* agent = DraggedDataAgent(AData)) DropAgent(agent, EntryIndexOf(ABlockIndex), true);
}

void TGUIFormFreestyleReport::DropAgent(TAgent* AAgent, int AEntry, bool AOnChart) {
  TFreestyleReport* report = Freestyle();
  if (!AAgent || !report) return;
  const TSlot* operation = WorkingSlot(DragAndDrop);
  const TRecord* choice = operation ? operation->VRecord() : nullptr;
  // Finds the working slot of the target entry by its base name, or nil. Callers test the result,
  // since the entry or the slot may not be there.
  const auto entrySlot = [this, report, AEntry](const QString& ANameBase) -> TSlot* {
    const ISlotBlock* entry = report->Entries() ? report->Entries()->Entry(AEntry) : nullptr;
    for (qsizetype i = 0; entry && i < WorkingSlots()->Count(); ++i)
      if (TSlot* slot = WorkingSlots()->GetSlot(int(i));
          slot && slot->Block() == entry && slot->NameBase() == ANameBase)
        return slot;
    return nullptr;
  };
  // Operation 1 adds an entry at index -1 and 2 adds one at the target index, while 3 changes the
  // target entry in place. Without a target, 2 sends the same message as 1 and 3 does so too. With
  // no operation chosen, nothing happens.
  switch (choice ? choice->IDInt() : 0) {
  case 1:
    SendToAgent(msgAddSlotBlock, -1, 0, AAgent);
    break;
  case 2:
    SendToAgent(msgAddSlotBlock, AEntry, 0, AAgent);
    break;
  case 3: {
    if (AEntry < 0) {
      SendToAgent(msgAddSlotBlock, -1, 0, AAgent);
      break;
    }
    // From the Content page the target is the active entry, which may be of a type that takes no
    // agent, such as time labels, so its type is set to data agent first. On the chart the target
    // is already a time-data entry, and a placeholder is meant to remain one.
    if (!AOnChart)
      if (TSlot* entryType = entrySlot(FreestyleSlot::EntryType)) {
        entryType->SetValue(QString::number(TFreestyleReportSlotBlock::EntryDataAgent));
        RefreshSlot(entryType, true);
      }
    // The agent is checked against the slot before it is stored, and the slot keeps the agent's
    // identity rather than a pointer to it.
    if (TSlot* dataAgent = entrySlot(FreestyleSlot::DataAgent);
        dataAgent && report->IsValidSlotAgent(dataAgent, AAgent)) {
      dataAgent->SetValue(AAgent->Identity());
      RefreshSlot(dataAgent, true);
    }
    UpdateHeader();
    break;
  }
  default:
    break;
  }
}

// Preview needs both an entry to locate and an existing report file to show it in. Restoring a
// default needs just an active slot.
void TGUIFormFreestyleReport::ConfigureSlotMenu() {
  const TSlot* file = WorkingSlot(File);
  FMISlotPreviewSeriesLocation->setEnabled(ActiveEntryIndex() >= 0 && file &&
                                           QFileInfo(file->Value()).isFile());
  FMISlotRestoreDefaultValue->setEnabled(GetActiveSlot() != nullptr);
}

bool TGUIFormFreestyleReport::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The drop panel on the Content page has no blocks, so the active entry serves as the target.
  // The remaining events, including those of the chart page, go to the inherited filter.
  if (AWatched == FPanelContentDrop &&
      FilterDropZoneEvent(
          AEvent, [this](const QMimeData* AData) { return DraggedDataAgent(AData) != nullptr; },
          [this](const QMimeData* AData) {
            DropAgent(DraggedDataAgent(AData), ActiveEntryIndex(), false);
          }))
    return true;
  return TGUIFormReportAgent::eventFilter(AWatched, AEvent);
}

// ---- TGUIFormFreqLineReport ----

QObject* TGUIFormFreqLineReport::MakeWindow(TAgent* AAgent) {
  // The counterpart of the exclusion in TGUIFormFreestyleReport::MakeWindow: between them, a
  // frequency-line report gets this window and other freestyle reports the general one.
  if (!dynamic_cast<TFreqLineReport*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormFreqLineReport>(AAgent);
}

// ---- TGUIFormReportManager ----

namespace {

// The report library is a slot of the system agent, so its changes are not changes of the report
// manager itself and have to be asked for here. Without a system agent or that slot the answer is
// false.
bool FormReportAgentSystemLibraryModified() {
  const TSystemAgent* system = TSystemAgent::Instance();
  const TSlot* library =
      system ? system->Slots()->GetSlotByName(FormReportAgentSlotLibrary) : nullptr;
  return library && library->RegistryModified();
}

} // namespace

TGUIFormReportManager::TGUIFormReportManager(TAgent* AAgent) : TGUIFormAdminManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormReportManager"));
}

QObject* TGUIFormReportManager::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TReportManager*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormReportManager>(AAgent);
}

void TGUIFormReportManager::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormAdminManager::MessageHandler(AMessage);
  // Saving the system settings may clear the library's modified state, so the Save item is worked
  // out again.
  if (AMessage.ID == msgSystemSettingsSaved) ConfigureDataMenu();
}

void TGUIFormReportManager::ConfigureDataMenu() {
  TGUIFormAdminManager::ConfigureDataMenu();
  // Runs after the inherited setup so that it can override it. Save is only ever switched on here;
  // with an unmodified library the inherited state stands.
  if (FormReportAgentSystemLibraryModified()) {
    MIDataSave()->setVisible(true);
    MIDataSave()->setEnabled(true);
  }
}

void TGUIFormReportManager::DoSave() {
  // Saves the manager's own data first and then asks the system agent to save the library slot
  // alone, by name. The service is cast to QObject because the messenger needs one as receiver; if
  // that fails, no message is sent.
  TGUIFormAdminManager::DoSave();
  if (auto* system = dynamic_cast<QObject*>(Services().SystemAgent))
    Messenger()->Send(msgSaveSlot, system, 0, 0, nullptr, FormReportAgentSlotLibrary);
}
