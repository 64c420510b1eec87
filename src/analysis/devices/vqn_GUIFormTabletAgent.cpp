/*
 * Places the tablet's grid on the Design page and fills it from the tablet's layout. BuildGrid
 * does all the filling; it runs after the base has handled a msgRefreshTablet message or a refresh
 * of the slots. The remaining overrides fit the page to the grid: they choose the slot block tool
 * bar and keep external editors off the Design page.
 */
#include "analysis/devices/vqn_GUIFormTabletAgent.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>

#include "analysis/devices/vqn_GUITabletGrid.h"
#include "analysis/devices/vqn_TabletAgent.h"
#include "core/bus/vqn_MessageIDs.h"

TGUIFormTabletAgent::TGUIFormTabletAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormTabletAgent"));
  // The grid takes the Design page; the page's editor panel is not needed.
  PanelDesignShowEditor()->hide();
  FPanelView = new QFrame(PageDesign());
  FPanelView->setObjectName(QStringLiteral("PanelView"));
  auto* view = new QGridLayout(FPanelView);
  view->setContentsMargins(0, 0, 0, 0);
  FLabelNoData = new QLabel(QStringLiteral("No data to display"), FPanelView);
  FLabelNoData->setAlignment(Qt::AlignCenter);
  view->addWidget(FLabelNoData, 0, 0);
  FTabletGrid = new TGUITabletGrid(FPanelView);
  // The grid shares the caption's cell and starts hidden, so the caption shows until BuildGrid has
  // something to display.
  view->addWidget(FTabletGrid, 0, 0);
  FTabletGrid->hide();
  // Only a last entry that is a spacer is removed, and takeAt hands over its ownership, hence the
  // delete. Left in place, the spacer could compete with the panel for the page's free space.
  auto* design = static_cast<QBoxLayout*>(PageDesign()->layout());
  // In place of the page's filler.
  if (design->count() > 0)
    if (QLayoutItem* filler = design->itemAt(design->count() - 1); filler && filler->spacerItem())
      delete design->takeAt(design->count() - 1);
  design->addWidget(FPanelView, 1);
  resize(1100, 640);
}

QObject* TGUIFormTabletAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TTabletAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormTabletAgent>(AAgent);
}

TTabletAgent* TGUIFormTabletAgent::Tablet() const {
  return dynamic_cast<TTabletAgent*>(Agent());
}

void TGUIFormTabletAgent::BuildGrid() {
  const TTabletAgent* tablet = Tablet();
  const TTabletLayout layout = tablet ? tablet->Layout() : TTabletLayout();
  if (!layout.Shown()) {
    // The empty layout is built although the grid is hidden, so that the model lets go of the rows
    // and items of the layout before.
    FTabletGrid->Build(TTabletLayout());
    FTabletGrid->hide();
    FLabelNoData->show();
    return;
  }
  FTabletGrid->Build(layout);
  FLabelNoData->hide();
  FTabletGrid->show();
}

void TGUIFormTabletAgent::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormAgent::MessageHandler(AMessage);
  if (AMessage.ID == msgRefreshTablet) BuildGrid();
}

void TGUIFormTabletAgent::SlotsRefreshed() {
  TGUIFormAgent::SlotsRefreshed();
  BuildGrid();
}

QWidget* TGUIFormTabletAgent::GetPageToolbar(QWidget* APage) const {
  // The exchange pages keep their own tool bar.
  const QWidget* exchange = TGUIFormAgent::GetPageToolbar(APage);
  // The slot block tool bar serves a page for which the base has none or names that same one. The
  // Admin page, a null page and pages with another tool bar get the base's answer.
  if (APage && APage != PageAdmin() && (!exchange || exchange == ToolbarPageSlotBlocks()))
    return ToolbarPageSlotBlocks();
  return TGUIFormAgent::GetPageToolbar(APage);
}

bool TGUIFormTabletAgent::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage == PageDesign()) return false;
  return TGUIFormAgent::GetDefaultShowExternalEditor(ASlot, APage);
}

bool TGUIFormTabletAgent::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage == PageDesign()) return false;
  return TGUIFormAgent::GetMustShowExternalEditor(ASlot, APage);
}
