/*
 * Shows a small map of the desktop whose six outer panels set the position of the tool chosen in
 * the slot list. The active slot is the shared state: a selection or an update of it sets the bold
 * panel, a panel click writes a new value index into it, and Detach acts on the tool it stands
 * for. Position numbers serve alike as panel tags, as places in the panel list plus one and as
 * value indexes of the slot, so these three must stay in step.
 */
#include "shell/vqn_GUIFormToolManager.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Classes.h"
#include "gui/forms/vqn_ToolAgent.h"
#include "shell/vqn_ToolManager.h"

namespace {

QBoxLayout* Tight(QBoxLayout* ALayout) {
  ALayout->setContentsMargins(0, 0, 0, 0);
  ALayout->setSpacing(4);
  return ALayout;
}

// Both flags are always set, so a caller that changes one passes the current state of the other:
// bold marks the position, underline the hover.
void SetCaptionStyle(QLabel* APanel, bool ABold, bool AUnderline) {
  QFont font = APanel->font();
  font.setBold(ABold);
  font.setUnderline(AUnderline);
  APanel->setFont(font);
}

} // namespace

TGUIFormToolManager::TGUIFormToolManager(TAgent* AAgent) : TGUIFormAgentManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormToolManager"));
  FPageDesktop = new QWidget(this);
  FPageDesktop->setObjectName(QStringLiteral("PageDesktop"));
  const auto makePanel = [this](const QString& ACaption, int ATag) {
    auto* panel = new QLabel(ACaption, FPageDesktop);
    // The spaces go, so "Bottom Left" gives the object name "PanelBottomLeft".
    panel->setObjectName(QStringLiteral("Panel") + QString(ACaption).remove(QLatin1Char(' ')));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMinimumSize(60, 30);
    SetComponentTag(panel, ATag);
    // Tag 0 is the desktop in the middle: it takes no clicks and stays out of the list of position
    // panels.
    if (ATag > 0) {
      panel->setCursor(Qt::PointingHandCursor);
      panel->setAttribute(Qt::WA_Hover);
      panel->installEventFilter(this);
      FPositionPanels << panel;
    }
    return panel;
  };
  const QStringList& names = ToolPositionNames();
  // Made in ascending order because PositionPanel finds position n at list index n - 1. Name 0
  // gets no panel.
  for (int position = 1; position <= 6; ++position)
    makePanel(names.at(position), position);
  FPanelDesktop = makePanel(QStringLiteral("Desktop"), 0);
  FPanelDesktop->setAutoFillBackground(true);
  QPalette white = FPanelDesktop->palette();
  white.setColor(QPalette::Window, Qt::white);
  FPanelDesktop->setPalette(white);

  // The top panels take half their column, "Bottom Left" half the bottom row.
  auto* page = Tight(new QVBoxLayout(FPageDesktop));
  page->setContentsMargins(4, 4, 4, 4);
  auto* top = Tight(new QHBoxLayout);
  auto* left = Tight(new QVBoxLayout);
  left->addWidget(PositionPanel(1), 1);
  left->addWidget(PositionPanel(2), 1);
  auto* right = Tight(new QVBoxLayout);
  right->addWidget(PositionPanel(3), 1);
  right->addWidget(PositionPanel(4), 1);
  // Stretches of 1, 2 and 1 give the desktop about half the width; 3 to 1 below leaves the bottom
  // row about a quarter of the height.
  top->addLayout(left, 1);
  top->addWidget(FPanelDesktop, 2);
  top->addLayout(right, 1);
  auto* bottom = Tight(new QHBoxLayout);
  bottom->addWidget(PositionPanel(5), 1);
  bottom->addWidget(PositionPanel(6), 1);
  page->addLayout(top, 3);
  page->addLayout(bottom, 1);
  AddPage(FPageDesktop, QStringLiteral("Desktop"));

  FMIRunDetach = PopupMenuRun()->addAction(QStringLiteral("Detach"));
  FMIRunDetach->setObjectName(QStringLiteral("MIRunDetach"));
  connect(FMIRunDetach, &QAction::triggered, this, &TGUIFormToolManager::RunDetach);
}

TToolManager* TGUIFormToolManager::ToolManager() const {
  return dynamic_cast<TToolManager*>(TGUIFormAgentManager::Agent());
}

QLabel* TGUIFormToolManager::PositionPanel(int APosition) const {
  return APosition >= 1 && APosition <= FPositionPanels.size() ? FPositionPanels.at(APosition - 1)
                                                               : nullptr;
}

// A slot counts as a position slot when it shares the manager's own list of positions; the lists
// are compared by address, so an equal copy would not do.
bool TGUIFormToolManager::IsPositionSlot(const TSlot* ASlot) const {
  const TToolManager* manager = ToolManager();
  return ASlot && manager && ASlot->ValueList() == manager->ToolPositions();
}

TToolAgent* TGUIFormToolManager::SelectedTool() const {
  const TSlot* slot = GetActiveSlot();
  const TToolManager* manager = ToolManager();
  if (!IsPositionSlot(slot) || !manager) return nullptr;
  // The manager's slot of the same name is looked up, since the active slot belongs to the window.
  return manager->SlotToTool(manager->Slots()->GetSlotByName(slot->Name()));
}

void TGUIFormToolManager::UpdatePositionPanels() {
  const TSlot* slot = GetActiveSlot();
  // No panel has the tag -1, so without a position slot every caption loses its bold; index 0
  // matches none either. The underline is passed on unchanged to keep a hover that is under way.
  const int position = IsPositionSlot(slot) ? TToolManager::PositionOf(slot) : -1;
  for (QLabel* panel : std::as_const(FPositionPanels))
    SetCaptionStyle(panel, ComponentTag(panel) == position, panel->font().underline());
}

void TGUIFormToolManager::PositionPanelClick(int APosition) {
  TSlot* slot = GetActiveSlot();
  if (!IsPositionSlot(slot) || APosition < 1 || APosition > 6) return;
  // With the slot at 3, a click on panel 3 gives 0 and a click on panel 5 gives 5.
  slot->SetValueIndex(TToolManager::PositionOf(slot) == APosition ? 0 : APosition);
  UpdatePositionPanels();
}

// Only asks the manager by message to detach the tool. The conditions are tested here again, so a
// call that does not come from the enabled menu entry is harmless for a missing or already
// detached tool.
void TGUIFormToolManager::RunDetach() {
  TToolAgent* tool = SelectedTool();
  TToolManager* manager = ToolManager();
  if (!tool || !manager || tool->Detached()) return;
  Messenger()->Send(msgDetachTool, TContact(manager), 0, 0, static_cast<TObject*>(tool));
}

void TGUIFormToolManager::ConfigurePage(QWidget* APage) {
  TGUIFormAgentManager::ConfigurePage(APage);
  // Comes after the base call so that its result stands: of all pages only the desktop page keeps
  // a tab.
  SetPageTabVisible(APage, APage == FPageDesktop);
}

void TGUIFormToolManager::ConfigureDataMenu() {
  TGUIFormAgentManager::ConfigureDataMenu();
  if (QAction* save = MIDataSaveManagedAgents()) save->setVisible(false);
}

void TGUIFormToolManager::ConfigureRunMenu() {
  TGUIFormAgentManager::ConfigureRunMenu();
  // The constructor makes this action last, after adding the page, so a call before that finds
  // none.
  if (!FMIRunDetach) return;
  const TToolAgent* tool = SelectedTool();
  FMIRunDetach->setEnabled(tool && !tool->Detached());
}

void TGUIFormToolManager::SetButtonCaption(THeaderButton AButton, QAction* AItem) {
  // The run button has a fixed caption here, whatever item is passed; other buttons keep the
  // base's choice.
  if (AButton == hbRun) {
    SetButtonText(AButton, QStringLiteral("Detach"));
    return;
  }
  TGUIFormAgentManager::SetButtonCaption(AButton, AItem);
}

bool TGUIFormToolManager::GetDefaultShowExternalEditor(TSlot*, QWidget*) {
  return false;
}

bool TGUIFormToolManager::GetMustShowExternalEditor(TSlot*, QWidget*) {
  return false;
}

// Leaves only enabled slots of the "Header Edit" section, without the header rows themselves.
bool TGUIFormToolManager::IsVisibleSlot(TSlot* ASlot) {
  return ASlot && ASlot->Section() == QLatin1String("Header Edit") &&
         !ASlot->IsDataType(sviSlotDataType_Header) && ASlot->Enabled();
}

void TGUIFormToolManager::SlotSelected(TSlot* ASlot) {
  TGUIFormAgentManager::SlotSelected(ASlot);
  UpdatePositionPanels();
  // Whether there is a tool to detach depends on the active slot, so the buttons follow each
  // selection.
  ConfigureButtons();
}

void TGUIFormToolManager::DoUpdateSlot(TSlot* ASlot, bool ARefresh) {
  TGUIFormAgentManager::DoUpdateSlot(ASlot, ARefresh);
  // Updates of other slots cannot move the bold caption.
  if (ASlot && ASlot == GetActiveSlot()) UpdatePositionPanels();
}

bool TGUIFormToolManager::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (auto* panel = qobject_cast<QLabel*>(AWatched); panel && FPositionPanels.contains(panel)) {
    switch (AEvent->type()) {
    case QEvent::Enter:
      SetCaptionStyle(panel, panel->font().bold(), true);
      break;
    case QEvent::Leave:
      SetCaptionStyle(panel, panel->font().bold(), false);
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
        PositionPanelClick(ComponentTag(panel));
        // A left click is used up here; hover events and other buttons go on to the base filter.
        return true;
      }
      break;
    default:
      break;
    }
  }
  return TGUIFormAgentManager::eventFilter(AWatched, AEvent);
}
