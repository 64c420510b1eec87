// The blocks of charts, their list, the grid panel and the chart grid.
#include "gui/series/vqn_GUITimeDataCharts.h"

#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "gui/series/vqn_GUITimeDataCharts_Shared.h"
#include "gui/series/vqn_GUITimeDataTables.h"
#include "gui/support/vqn_GUIClasses.h"

using namespace GUITimeDataChartsParts;
namespace {

// Fills a scrolling grid with small charts, one block per cell. The grid's Build empties the block
// list, lets the OnBuildBlockList handler refill it, has the panel adopt and place the blocks,
// then gives each block its handlers and menu and builds its chart. The list keeps the order of
// the blocks, the grid keeps the column and row settings, and the panel turns both into pixel
// positions. Handlers have to be set on the grid before Build, which copies them into the blocks.
// Report blocks look up their agent in the agent container.
TAgentContainer* Container() {
  return dynamic_cast<TAgentContainer*>(MessageCenter().Directory());
}

} // namespace

// ---- chart blocks ----

TSeriesChartBlock::TSeriesChartBlock(TSeriesChartBlockList* ABlockList) : FBlockList(ABlockList) {
  setFrameShape(QFrame::NoFrame);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FHeader = new TAgentHyperlinkPanel(this);
  FHeader->setFixedHeight(21);
  layout->addWidget(FHeader);
  FContent = new QFrame(this);
  FContent->setFrameShape(QFrame::NoFrame);
  auto* contentLayout = new QVBoxLayout(FContent);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  FCaption = new QLabel(FContent);
  FCaption->setAlignment(Qt::AlignCenter);
  contentLayout->addWidget(FCaption);
  // The null owner means that the chart has no host window to read slots from; it is tied to this
  // block instead.
  FSeriesChart = MakeSeriesChart<TSeriesChart>(nullptr, this, FContent);
  contentLayout->addWidget(FSeriesChart);
  layout->addWidget(FContent, 1);
  SetCaption(QStringLiteral("No visible data"));
  FCaption->hide();
  // The chart is a scroll area, so its mouse and drag events arrive at its viewport; a filter on
  // the chart itself would miss them.
  for (QWidget* control : {static_cast<QWidget*>(FContent), FSeriesChart->viewport()}) {
    control->installEventFilter(this);
    control->setAcceptDrops(true);
  }
  FHeader->installEventFilter(this);
}

TSeriesChartBlock::~TSeriesChartBlock() = default;

// The agent is held by a guarded pointer that turns null when the agent is destroyed, which Build
// then reports as an inactive agent.
void TSeriesChartBlock::SetAgent(TAgent* AAgent) {
  FAgent = AAgent;
  FHeader->SetAgent(AAgent);
}

QString TSeriesChartBlock::HeaderText() const {
  return FHeader->Text();
}

void TSeriesChartBlock::SetHeaderText(const QString& AText) {
  FHeader->SetText(AText);
}

// Gives -1 when the block belongs to no list, as after the list's Clear.
int TSeriesChartBlock::BlockListIndex() const {
  return FBlockList ? FBlockList->IndexOf(this) : -1;
}

QString TSeriesChartBlock::Caption() const {
  return FCaption->text();
}

void TSeriesChartBlock::SetCaption(const QString& AText) {
  FCaption->setText(AText);
}

void TSeriesChartBlock::Build() {
  // The chart is built first, because its hidden state afterwards decides between the plain frame
  // and the sunken panel with the caption.
  FSeriesChart->Build();
  // isHidden is true only for a chart that is itself hidden, whereas isVisible would also be false
  // while a parent is not shown yet.
  const bool hidden = FSeriesChart->isHidden();
  FContent->setFrameShape(hidden ? QFrame::Panel : QFrame::NoFrame);
  FContent->setFrameShadow(QFrame::Sunken);
  SetCaption(FAgent ? QStringLiteral("No visible data") : QStringLiteral("Inactive agent"));
  FCaption->setVisible(hidden);
  // The menu is handed over on each build, so a menu assigned after construction still reaches the
  // chart.
  FSeriesChart->SetPopupMenu(FPopupMenu);
}

// Clicks are reported but passed on, so the chart still gets its own mouse handling. Drags and
// drops end here and do not reach the watched widget.
bool TSeriesChartBlock::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // Handlers get the chart as sender instead of its inner viewport.
  QObject* control =
      AWatched == FSeriesChart->viewport() ? static_cast<QObject*>(FSeriesChart) : AWatched;
  switch (AEvent->type()) {
  case QEvent::MouseButtonRelease:
    if (AWatched != FHeader && OnBlockClick &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton)
      OnBlockClick(this, control);
    break;
  case QEvent::ContextMenu:
    // A context menu request on the viewport is left to the chart, which has the same menu from
    // Build.
    if (AWatched != FSeriesChart->viewport() && FPopupMenu) {
      FPopupMenu->popup(static_cast<QContextMenuEvent*>(AEvent)->globalPos());
      return true;
    }
    break;
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
    auto* event = static_cast<QDragMoveEvent*>(AEvent);
    bool accept = false;
    const QPoint pos = event->position().toPoint();
    // The state argument is 0 when the drag enters and 2 while it moves. Without a handler the
    // flag stays false and the drag is refused.
    if (OnBlockDragOver)
      OnBlockDragOver(this, control, event->source(), pos.x(), pos.y(),
                      AEvent->type() == QEvent::DragEnter ? 0 : 2, accept);
    if (accept)
      event->acceptProposedAction();
    else
      event->ignore();
    return true;
  }
  case QEvent::Drop: {
    auto* event = static_cast<QDropEvent*>(AEvent);
    const QPoint pos = event->position().toPoint();
    if (OnBlockDragDrop) OnBlockDragDrop(this, control, event->source(), pos.x(), pos.y());
    event->acceptProposedAction();
    return true;
  }
  default:
    break;
  }
  return QFrame::eventFilter(AWatched, AEvent);
}

void TReportSeriesChartBlock::SetItemID(const QString& AItemID) {
  FItemID = AItemID;
  bool found = false;
  const QString caption = RecordCaptionOf(QStringLiteral("DataItem"), AItemID, &found);
  // An ID without a record leaves the header text as it was.
  if (found) SetHeaderText(caption);
  TAgentContainer* container = Container();
  SetAgent(container ? container->GetByDataItemID(AItemID) : nullptr);
}

void TFreestyleReportSeriesChartBlock::SetSlotBlock(TObject* ASlotBlock) {
  FSlotBlock = ASlotBlock;
  // The cast gives null for a null object and for one without the interface; the agent is then
  // cleared.
  const auto* block = dynamic_cast<const IFreestyleReportSlotBlock*>(ASlotBlock);
  SetAgent(block ? block->BlockAgent() : nullptr);
  // Without a running agent the header takes its caption from the agent's definition record, so
  // the cell can still be told apart.
  if (block && !block->BlockAgent())
    if (TAgentContainer* container = Container())
      if (TRecord* definition = container->IdentityToDefinition(block->BlockAgentID()))
        SetHeaderText(definition->Caption());
}

// ---- block list ----

TSeriesChartBlockList::~TSeriesChartBlockList() {
  Clear();
}

void TSeriesChartBlockList::AddBlock(TSeriesChartBlock* ABlock, int AIndex) {
  if (!ABlock) return;
  // With 3 blocks, index 1 inserts before the second one, while 3 or -1 appends.
  if (AIndex >= 0 && AIndex < Count())
    FBlocks.insert(FBlocks.begin() + AIndex, ABlock);
  else
    FBlocks.push_back(ABlock);
  ABlock->SetBlockList(this);
  ABlock->SetCaption(QStringLiteral("No visible data"));
}

TSeriesChartBlock* TSeriesChartBlockList::GetBlock(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FBlocks[AIndex] : nullptr;
}

int TSeriesChartBlockList::IndexOf(const TSeriesChartBlock* ABlock) const {
  const auto it = std::find(FBlocks.begin(), FBlocks.end(), ABlock);
  return it == FBlocks.end() ? -1 : int(it - FBlocks.begin());
}

void TSeriesChartBlockList::Clear() {
  std::vector<TSeriesChartBlock*> blocks;
  // The member list is emptied before the blocks are touched, so Count is already 0 while they are
  // being detached.
  blocks.swap(FBlocks);
  // A block's own menu may be running the command that rebuilds the grid.
  for (TSeriesChartBlock* block : blocks) {
    // The block lives on until the event loop deletes it, so it must not keep a pointer to a list
    // that may be gone by then.
    block->SetBlockList(nullptr);
    block->hide();
    block->deleteLater();
  }
}

// ---- grid panel ----

TSeriesChartGridPanel::TSeriesChartGridPanel(TSeriesChartGrid* AGrid) : FGrid(AGrid) {
  setAcceptDrops(true);
}

int TSeriesChartGridPanel::ColCount() const {
  return FGrid->ColCount();
}

int TSeriesChartGridPanel::RowCount() const {
  return FGrid->RowCount();
}

int TSeriesChartGridPanel::RowHeight() const {
  return FGrid->RowHeight();
}

// Blocks are only hidden and forgotten here; they stay children of the panel. Entries whose block
// was already deleted are null and skipped.
void TSeriesChartGridPanel::Reset() {
  for (QWidget* child : FChildren)
    if (child) child->hide();
  FChildren.clear();
  // These widths are placeholders until ResizePanel computes the real ones.
  FColumnWidths.assign(std::max(0, FGrid->ColCount()), 40);
}

void TSeriesChartGridPanel::BuildPanel() {
  // Without this, a second call for the same list would enter each block twice and shift the
  // cells.
  if (!FChildren.empty()) Reset();
  TSeriesChartBlockList* list = FGrid->BlockList();
  for (int i = 0; i < list->Count(); ++i) {
    TSeriesChartBlock* block = list->GetBlock(i);
    block->setParent(this);
    // setParent hides a widget, so it has to be shown again.
    block->show();
    FChildren.push_back(block);
  }
  ResizePanel();
}

void TSeriesChartGridPanel::ResizePanel() {
  const int cols = FGrid->ColCount();
  // Guards the divisions below and the access to the last column width.
  if (cols < 1) return;
  const int rowHeight = FGrid->RowHeight();
  // The vertical scroll bar takes its width as soon as the rows exceed the visible height.
  const bool scrolls = FGrid->RowCount() * rowHeight > FGrid->GridHeight();
  // maximumViewportSize ignores the scroll bars now shown, so the result does not flip back and
  // forth as the bar comes and goes.
  const int width = std::max(0, FGrid->maximumViewportSize().width() -
                                    (scrolls ? FGrid->verticalScrollBar()->sizeHint().width() : 0));
  resize(width, FGrid->RowCount() * rowHeight);
  FColumnWidths.assign(cols, int(std::lround(double(width) / cols)));
  // The last column absorbs the rounding: a width of 1000 in 3 columns gives 333, 333 and 334; a
  // width of 800 gives 267, 267 and 266.
  FColumnWidths.back() = width - int(std::lround(double(width) / cols)) * (cols - 1);
  for (std::size_t i = 0; i < FChildren.size(); ++i) {
    // Cells fill row by row: with 3 columns, index 4 lands in column 1 of row 1, both counted from
    // 0.
    const int col = int(i) % cols;
    const int row = int(i) / cols;
    int x = 0;
    for (int c = 0; c < col; ++c)
      x += FColumnWidths[c];
    // A deleted block leaves its cell empty; the others keep their places until the next build.
    if (FChildren[i]) FChildren[i]->setGeometry(x, row * rowHeight, FColumnWidths[col], rowHeight);
  }
}

void TSeriesChartGridPanel::dragEnterEvent(QDragEnterEvent* AEvent) {
  bool accept = false;
  const QPoint pos = AEvent->position().toPoint();
  // The null block tells the handler that the drag is over the panel itself.
  if (FGrid->OnBlockDragOver)
    FGrid->OnBlockDragOver(nullptr, this, AEvent->source(), pos.x(), pos.y(), 0, accept);
  if (accept)
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TSeriesChartGridPanel::dropEvent(QDropEvent* AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  if (FGrid->OnBlockDragDrop)
    FGrid->OnBlockDragDrop(nullptr, this, AEvent->source(), pos.x(), pos.y());
  AEvent->acceptProposedAction();
}

// ---- grid ----

TSeriesChartGrid::TSeriesChartGrid(QWidget* AParent)
    : QScrollArea(AParent), FBlockList(std::make_unique<TSeriesChartBlockList>()) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The panel sets its own size in ResizePanel; a resizable widget would be stretched to the
  // viewport and never scroll.
  setWidgetResizable(false);
  FGridPanel = new TSeriesChartGridPanel(this);
  setWidget(FGridPanel);
  if (AParent && AParent->layout()) AParent->layout()->addWidget(this);
}

// Clear only queues the blocks for deletion. The panel, destroyed later by the base class, deletes
// its children, and Qt then drops their queued deletions.
TSeriesChartGrid::~TSeriesChartGrid() {
  // The blocks are children of the panel; the list must not free them twice.
  FBlockList.reset();
}

int TSeriesChartGrid::RowCount() const {
  const int cols = std::max(1, FColCount);
  // Rounds up: 7 blocks in 3 columns give (7 + 2) / 3 = 3 rows. An empty list still counts as one
  // row, which keeps RowHeight from dividing by zero.
  return std::max(1, (FBlockList->Count() + cols - 1) / cols);
}

int TSeriesChartGrid::GridHeight() const {
  return maximumViewportSize().height();
}

int TSeriesChartGrid::RowHeight() const {
  const int height = GridHeight();
  // At height 600 with 5 rows and 2 visible, the larger of 120 and 300 makes rows of 300 that
  // scroll. With 1 row and 2 visible, the single row fills all 600.
  return std::max(height / RowCount(), height / std::max(1, FVisibleRowCount));
}

void TSeriesChartGrid::RebuildPanel() {
  FGridPanel->BuildPanel();
}

void TSeriesChartGrid::SetColCount(int AValue) {
  if (AValue == FColCount) return;
  FColCount = std::max(1, AValue);
  // Between BeginUpdate and EndUpdate the setting is only stored. EndUpdate does not rebuild, so
  // the caller has to follow it with Build.
  if (FUpdateCount == 0) RebuildPanel();
  int rows = FVisibleRowCount;
  if (FSymmetric) rows = FColCount;
  // Showing all blocks outranks symmetry: 7 blocks in 4 columns give 2 visible rows, not 4.
  if (FShowAll) rows = RowCount();
  SetVisibleRowCount(rows);
}

void TSeriesChartGrid::SetVisibleRowCount(int AValue) {
  if (AValue == FVisibleRowCount) return;
  FVisibleRowCount = std::max(1, AValue);
  if (FUpdateCount == 0) RebuildPanel();
}

void TSeriesChartGrid::SetSymmetric(bool AValue) {
  if (AValue == FSymmetric) return;
  FSymmetric = AValue;
  // Switching the option off keeps the present columns and rows.
  if (!AValue) return;
  // With all blocks shown, the columns come from the rounded square root: 7 blocks give 3 columns,
  // and SetColCount then derives the rows. The lower limit of 1 covers an empty list.
  if (FShowAll)
    SetColCount(std::max(1, int(std::lround(std::sqrt(double(FBlockList->Count()))))));
  else
    SetVisibleRowCount(FColCount);
}

void TSeriesChartGrid::SetShowAll(bool AValue) {
  if (AValue == FShowAll) return;
  FShowAll = AValue;
  if (!AValue) return;
  // The columns are settled first, because RowCount depends on them.
  if (FSymmetric)
    SetColCount(std::max(1, int(std::lround(std::sqrt(double(FBlockList->Count()))))));
  // Still needed after SetColCount, which returns early and leaves the rows alone when the column
  // count does not change.
  SetVisibleRowCount(RowCount());
}

void TSeriesChartGrid::ShowFirst() {
  verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void TSeriesChartGrid::ShowLast() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString TSeriesChartGrid::GridSeriesTitle(TSeries* ASeries) const {
  if (!ASeries) return QString();
  return RecordCaptionOf(QStringLiteral("SeriesType"), QString::number(ASeries->SeriesType())) +
         QLatin1Char(',') +
         RecordCaptionOf(QStringLiteral("DisplayType"), QString::number(ASeries->DisplayType())) +
         QLatin1Char(',') +
         RecordCaptionOf(QStringLiteral("CSAType"), QString::number(ASeries->CSAType()));
}

void TSeriesChartGrid::Build() {
  FBlockList->Clear();
  if (OnBuildBlockList) OnBuildBlockList(FBlockList.get());
  // Drops the entries of the previous blocks, which Clear has hidden and queued for deletion,
  // before the new ones are placed.
  FGridPanel->Reset();
  FGridPanel->BuildPanel();
  setVisible(FBlockList->Count() > 0);
  if (FBlockList->Count() == 0) return;
  for (int i = 0; i < FBlockList->Count(); ++i) {
    TSeriesChartBlock* block = FBlockList->GetBlock(i);
    // The handlers are copied, so a change on the grid reaches the blocks only with the next
    // Build.
    block->OnBlockClick = OnBlockClick;
    block->OnBlockDragDrop = OnBlockDragDrop;
    block->OnBlockDragOver = OnBlockDragOver;
    block->SeriesChart()->OnGetSeriesTitle = [this](TSeries* ASeries) {
      return GridSeriesTitle(ASeries);
    };
    // Has to be set before the block's Build below, which builds the chart.
    block->SeriesChart()->OnGetTimeSpan = OnGetTimeSpan;
    // A menu that the list handler already gave the block is extended; otherwise a new one is made
    // that the block owns.
    QMenu* menu = block->PopupMenu();
    if (menu)
      menu->addSeparator();
    else {
      menu = new QMenu(block);
      block->SetPopupMenu(menu);
    }
    QAction* remove = menu->addAction(QStringLiteral("Remove"));
    remove->setData(i);
    // The index is looked up when the command runs, so a list that has since become shorter yields
    // null and nothing is removed.
    connect(remove, &QAction::triggered, this, [this, i] {
      if (TSeriesChartBlock* target = FBlockList->GetBlock(i); target && OnRemoveBlock)
        OnRemoveBlock(target);
    });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Show First")), &QAction::triggered, this,
            [this] { ShowFirst(); });
    connect(menu->addAction(QStringLiteral("Show Last")), &QAction::triggered, this,
            [this] { ShowLast(); });
    // Runs after the standard items are in the menu and before Build passes the menu to the chart.
    if (OnBlockAssignPopup) OnBlockAssignPopup(block);
    block->Build();
  }
}

void TSeriesChartGrid::resizeEvent(QResizeEvent* AEvent) {
  QScrollArea::resizeEvent(AEvent);
  // Only sizes and positions change here; the blocks are neither adopted again nor rebuilt.
  FGridPanel->ResizePanel();
}
