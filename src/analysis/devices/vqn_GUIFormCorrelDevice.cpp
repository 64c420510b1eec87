/*
 * Shows the device's series in a chart on the form's first page and accepts data items and data
 * links dropped there. A drop is sent to the device as a message; when the slots are refreshed or
 * reloaded, RebuildChart() builds the chart again from the device's blocks. Until there is a
 * block, a label inviting drops stands in the chart's place.
 */
#include "analysis/devices/vqn_GUIFormCorrelDevice.h"

#include <QGridLayout>
#include <QLabel>
#include <QStackedWidget>

#include "analysis/devices/vqn_CorrelDevice.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/series/vqn_TimeData.h"
#include "data/links/vqn_LinkAgent.h"
#include "gui/forms/vqn_GUIDropZone.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/series/vqn_GUITimeDataCharts.h"

namespace {

// These two sections belong to the chart page; IsVisibleSlot() shows them there and hides them on
// the other pages.
bool IsCorrelSection(const QString& ASection) {
  return ASection == CorrelSlot::HeaderView || ASection == CorrelSlot::HeaderSeries;
}

const TDragObjectMimeData* DraggedObject(const QMimeData* AData) {
  return TDragObjectMimeData::From(AData);
}

} // namespace

TGUIFormCorrelDevice::TGUIFormCorrelDevice(TAgent* AAgent) : TGUIFormDeviceAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormCorrelDevice"));
  FPageChart = new QWidget(PageControlPages());
  FPageChart->setObjectName(QStringLiteral("PageChart"));
  auto* layout = new QGridLayout(FPageChart);
  layout->setContentsMargins(0, 0, 0, 0);
  FLabelDragItems = new QLabel(QStringLiteral("Drag Items here"), FPageChart);
  FLabelDragItems->setObjectName(QStringLiteral("LabelDragItems"));
  FLabelDragItems->setAlignment(Qt::AlignCenter);
  layout->addWidget(FLabelDragItems, 0, 0);
  FPageChart->setAcceptDrops(true);
  // The page itself takes drops, since the chart is hidden while there are no blocks.
  FPageChart->installEventFilter(this);
  InsertPage(0, FPageChart, QStringLiteral("Chart"));
  resize(1000, 640);
}

QObject* TGUIFormCorrelDevice::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TCorrelDevice*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormCorrelDevice>(AAgent);
}

TCorrelDevice* TGUIFormCorrelDevice::Device() const {
  return dynamic_cast<TCorrelDevice*>(Agent());
}

// Accepts the same kinds of agent as TCorrelDevice::CollectItems(). Keep the two in step, or the
// form would take a drop that adds nothing.
bool TGUIFormCorrelDevice::IsDroppable(const TObject* AObject) {
  const TAgent* agent = AgentOf(AObject);
  if (TCorrelBlockList::IsAcceptable(agent)) return true;
  const auto* link = dynamic_cast<const TLinkAgent*>(agent);
  return link && link->IsDataLink();
}

TSeriesChart* TGUIFormCorrelDevice::CreateSeriesChart() {
  auto* chart = MakeSeriesChart<TCorrelSeriesChart>(this, nullptr, FPageChart);
  chart->setObjectName(QStringLiteral("CorrelSeriesChart"));
  // Shares the grid cell of the label; RebuildChart() shows one and hides the other.
  static_cast<QGridLayout*>(FPageChart->layout())->addWidget(chart, 0, 0);
  chart->setAcceptDrops(true);
  chart->viewport()->setAcceptDrops(true);
  // In a Qt scroll area the viewport receives the drop events, not the chart widget, so the filter
  // has to sit there.
  chart->viewport()->installEventFilter(this);
  chart->hide();
  return chart;
}

void TGUIFormCorrelDevice::CompileDataSeries(TSeriesChart* AChart, TTaggedSeriesList* AList) {
  Q_UNUSED(AChart)
  const TCorrelDevice* device = Device();
  const TCorrelBlockList* blocks = device ? device->CorrelBlocks() : nullptr;
  for (int i = 0; blocks && i < blocks->Count(); ++i) {
    TCorrelBlock* block = blocks->GetCorrelBlock(i);
    // A block without a loaded item or without such a series draws nothing.
    if (TSeries* series = block ? block->Series() : nullptr) AList->AddTaggedSeries(series, block);
  }
}

QWidget* TGUIFormCorrelDevice::GetPageToolbar(QWidget* APage) const {
  if (APage && APage == FPageChart) return ToolbarPageSlotBlocks();
  return TGUIFormDeviceAgent::GetPageToolbar(APage);
}

bool TGUIFormCorrelDevice::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  // On the chart page the base is not asked; on other pages a slot must pass its test as well.
  if (GetActivePage() == FPageChart) return IsCorrelSection(ASlot->Section());
  return !IsCorrelSection(ASlot->Section()) && TGUIFormDeviceAgent::IsVisibleSlot(ASlot);
}

void TGUIFormCorrelDevice::SlotsRefreshed() {
  TGUIFormDeviceAgent::SlotsRefreshed();
  RebuildChart();
}

void TGUIFormCorrelDevice::SlotsReloaded() {
  TGUIFormDeviceAgent::SlotsReloaded();
  RebuildChart();
}

void TGUIFormCorrelDevice::RebuildChart() {
  TSeriesChart* chart = SeriesChart();
  // The slots may be refreshed before a chart exists; then there is nothing to rebuild.
  if (!chart) return;
  const TCorrelDevice* device = Device();
  const bool blocks = device && device->CorrelBlocks() && device->CorrelBlocks()->Count() > 0;
  chart->setVisible(blocks);
  FLabelDragItems->setVisible(!blocks);
  // Also runs without blocks, when the chart has just been hidden.
  chart->Build();
}

bool TGUIFormCorrelDevice::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The chart may not exist yet when the page's first events arrive, hence the check before its
  // viewport is compared.
  const bool target =
      AWatched == FPageChart || (SeriesChart() && AWatched == SeriesChart()->viewport());
  if (target && FilterDropZoneEvent(
                    AEvent,
                    [this](const QMimeData* AData) {
                      const TDragObjectMimeData* data = DraggedObject(AData);
                      return data && IsDroppable(data->DragAgent);
                    },
                    [this](const QMimeData* AData) {
                      // Uses the dragged object without a null check, so it depends on the first
                      // callback having accepted the same data.
                      SendToAgent(msgCollectCorrelItems, 0, 0, DraggedObject(AData)->DragAgent);
                    }))
    return true;
  // Events of other widgets and those the drop zone does not use go on to the base.
  return TGUIFormDeviceAgent::eventFilter(AWatched, AEvent);
}
