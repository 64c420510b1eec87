/*
 * Keeps a vertical stack of task grids in step with the family managers that the tasks tool
 * reports as visible. Slot changes, menu clicks, language and font changes rebuild the stack at
 * once, while agent messages and content refreshes only note what is stale and leave the work to
 * one zero-delay timer. Both ways end in BuildGrid. RebuildGrids builds the grid of every visible
 * manager, so it also drops whatever was still pending. A change of an agent's active state builds
 * nothing and only resets check marks.
 */
#include "shell/vqn_GUIFormTasksTool.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "core/agents/vqn_AgentManager.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "gui/grids/vqn_GUITaskGrid.h"
#include "shell/vqn_TasksTool.h"

TGUIFormTasksTool::TGUIFormTasksTool(TAgent* AAgent) : TGUIFormToolAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormTasksTool"));
  // No title: the tab or the pane names the tool; nor does its width count.
  PanelToolControl()->setFixedHeight(0);
  PanelToolControl()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(PanelToolContent());
  layout->setContentsMargins(0, 0, 0, 0);
  FScrollBox = new QScrollArea(PanelToolContent());
  FScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  FScrollBox->setFrameShape(QFrame::NoFrame);
  // The host follows the width of the viewport, which the grids need because there is no
  // horizontal scroll bar to reach a wider one.
  FScrollBox->setWidgetResizable(true);
  FScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FGridHost = new QWidget(FScrollBox);
  FGridHost->setObjectName(QStringLiteral("GridHost"));
  // Without this the host would not paint the white window colour set below.
  FGridHost->setAutoFillBackground(true);
  QPalette colours = FGridHost->palette();
  colours.setColor(QPalette::Window, Qt::white);
  FGridHost->setPalette(colours);
  auto* grids = new QVBoxLayout(FGridHost);
  grids->setContentsMargins(0, 0, 0, 0);
  grids->setSpacing(0);
  // The stretch stays the last layout item and takes the spare height, so a few grids stand packed
  // at the top.
  grids->addStretch(1);
  FScrollBox->setWidget(FGridHost);
  layout->addWidget(FScrollBox);
  FPopupMenuTool = new QMenu(this);
  FPopupMenuTool->setObjectName(QStringLiteral("PopupMenuTool"));
  FScrollBox->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FScrollBox, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& APos) { FPopupMenuTool->popup(FScrollBox->mapToGlobal(APos)); });
  // The window may close after its tool: its copy of "Visible Tasks" lets go of the tool's
  // family list (only the address is dropped, the list is gone).
  if (AAgent)
    connect(AAgent, &QObject::destroyed, this, [this] {
      if (TSlot* slot = Slots() ? Slots()->GetSlotByName(TTasksTool::SlotVisibleTasks) : nullptr)
        slot->ChangeValueList(nullptr, true);
    });
}

TTasksTool* TGUIFormTasksTool::TasksTool() const {
  return dynamic_cast<TTasksTool*>(TGUIFormToolAgent::Agent());
}

// Reads the layout rather than a list of its own, so order and content match what is shown. The
// stretch has no widget and fails the cast. The result is a copy, which lets callers delete grids
// while they loop over it.
QList<TAdminManagerTaskGrid*> TGUIFormTasksTool::TaskGrids() const {
  QList<TAdminManagerTaskGrid*> grids;
  const QLayout* layout = FGridHost->layout();
  for (int i = 0; i < layout->count(); ++i)
    if (auto* grid = qobject_cast<TAdminManagerTaskGrid*>(layout->itemAt(i)->widget()))
      grids << grid;
  return grids;
}

// The first match from the top wins. The class tests let an agent that is not a manager find the
// grid of its family; nil means the family is not shown, and callers then do nothing.
TAdminManagerTaskGrid* TGUIFormTasksTool::FamilyGrid(const TAgent* AAgent) const {
  if (!AAgent) return nullptr;
  for (TAdminManagerTaskGrid* grid : TaskGrids()) {
    const TAgentManager* manager = grid->AdminManager();
    if (!manager) continue;
    if (manager == AAgent || manager->AgentClass() == AAgent->AgentClass() ||
        manager->IsManagedClass(AAgent->AgentClass()))
      return grid;
  }
  return nullptr;
}

void TGUIFormTasksTool::RebuildGrids() {
  const TTasksTool* tool = TasksTool();
  if (!tool) return;
  const QList<TAgent*> visible = tool->VisibleManagers();
  auto* layout = qobject_cast<QVBoxLayout*>(FGridHost->layout());
  // Grids whose manager is gone or no longer visible go first, so the positions counted below
  // start from grids that stay. Deleting a widget also takes it out of the layout.
  for (TAdminManagerTaskGrid* grid : TaskGrids())
    if (!grid->AdminManager() || !visible.contains(grid->AdminManager())) delete grid;
  int position = 0;
  for (TAgent* agent : visible) {
    auto* manager = dynamic_cast<TAgentManager*>(agent);
    if (!manager) continue;
    TAdminManagerTaskGrid* grid = nullptr;
    // An existing grid is used again; only a manager without one gets a new grid.
    for (TAdminManagerTaskGrid* candidate : TaskGrids())
      if (candidate->AdminManager() == manager) grid = candidate;
    if (!grid) {
      grid = new TAdminManagerTaskGrid(this, manager, FGridHost);
      // Built below, which lays it out: a layout of its own first would be redone at once.
      grid->TakeCaption();
    }
    // The grids stand in the slot's order, above the stretch.
    layout->insertWidget(position++, grid);
    BuildGrid(grid);
  }
  // Every grid is fresh now.
  FPendingGrids.clear();
  FRebuildAllPending = false;
}

void TGUIFormTasksTool::BuildGrid(TAdminManagerTaskGrid* AGrid) {
  ++FGridBuilds;
  AGrid->Build();
}

// Makes the entries anew from the managers on offer, so it has to run again when that set or the
// visible families change. A click changes the tool's setting first and then rebuilds the grids
// from it.
void TGUIFormTasksTool::PopulatePopupMenu() {
  FPopupMenuTool->clear();
  TTasksTool* tool = TasksTool();
  if (!tool) return;
  const QList<TAgent*> visible = tool->VisibleManagers();
  for (TAgent* agent : tool->AdminManagers()->AgentsInOrder()) {
    const auto* manager = dynamic_cast<const TAgentManager*>(agent);
    QAction* entry = FPopupMenuTool->addAction(
        (manager ? manager->CategoryCaption() : agent->Name()) + QLatin1Char('s'));
    entry->setCheckable(true);
    entry->setChecked(visible.contains(agent));
    // An entry can outlive its agent until the menu is next filled; the guarded pointer turns such
    // a click into a no-op.
    const QPointer<TAgent> target = agent;
    connect(entry, &QAction::triggered, this, [this, target](bool AChecked) {
      TTasksTool* tasks = TasksTool();
      if (!tasks || !target) return;
      tasks->SetManagerVisible(target, AChecked);
      RebuildGrids();
    });
  }
}

void TGUIFormTasksTool::UpdateContent() {
  TGUIFormToolAgent::UpdateContent();
  // A window being made shows its grids at once; a refresh joins the family changes around it.
  if (Initializing()) {
    RebuildGrids();
  } else {
    FRebuildAllPending = true;
    QueuePendingBuild();
  }
  PopulatePopupMenu();
}

void TGUIFormTasksTool::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormToolAgent::DoSlotValueChangedLogic(ASlot);
  if (!ASlot || ASlot->Name() != TTasksTool::SlotVisibleTasks) return;
  // Adopted at once, as the window's AcceptSlot does.
  SendToAgent(msgAdoptSlotContent, ASlot->Index());
  PopulatePopupMenu();
  RebuildGrids();
}

void TGUIFormTasksTool::RebuildFamilyOf(const TAgentMessage& AMessage) {
  // A download or a long task changes a family many times over before anything is painted: its
  // grid is built once, from the last state, when the window's events run again.
  TAdminManagerTaskGrid* grid = FamilyGrid(AgentOf(AMessage.Sender.data()));
  if (!grid) return;
  // Listed once however often its family reports. Three messages from one family and one from
  // another, all before the events run, leave two entries, one timer and two builds.
  if (!FPendingGrids.contains(grid)) FPendingGrids << grid;
  QueuePendingBuild();
}

// At most one timer is under way. The flag falls when it fires, so later changes can queue the
// next one.
void TGUIFormTasksTool::QueuePendingBuild() {
  if (FPendingBuildQueued) return;
  FPendingBuildQueued = true;
  QTimer::singleShot(0, this, [this] { BuildPendingGrids(); });
}

void TGUIFormTasksTool::BuildPendingGrids() {
  FPendingBuildQueued = false;
  // A full rebuild covers the single grids too and empties their list.
  if (FRebuildAllPending) {
    RebuildGrids();
    return;
  }
  // The list is taken out before building, so a grid noted during a build lands in a fresh list
  // and is not lost. Grids deleted since they were noted read as nil and are skipped.
  const QList<QPointer<TAdminManagerTaskGrid>> grids = std::exchange(FPendingGrids, {});
  for (const QPointer<TAdminManagerTaskGrid>& grid : grids)
    if (grid) BuildGrid(grid);
}

// Sets the check mark in place on the items that stand for the sender, which spares the family a
// rebuild.
void TGUIFormTasksTool::ManagedActiveChanged(const TAgentMessage& AMessage) {
  const TAgent* sender = AgentOf(AMessage.Sender.data());
  TAdminManagerTaskGrid* grid = FamilyGrid(sender);
  if (!grid) return;
  for (int i = 0; i < grid->TaskItems()->Count(); ++i)
    if (TTaskItem* item = grid->TaskItems()->TaskItems(i);
        item->Tag() && item->TagAgent() == sender)
      item->SetChecked(sender->ManagedActive());
}

void TGUIFormTasksTool::MessageHandler(TAgentMessage& AMessage) {
  // The base handler may close and delete this window, so no member is touched afterwards until
  // the guard is checked.
  const QPointer<TGUIFormTasksTool> self(this);
  TGUIFormToolAgent::MessageHandler(AMessage);
  if (!self) return;
  switch (AMessage.ID) {
  case msgManagedActiveChanged:
    ManagedActiveChanged(AMessage);
    break;
  case msgManagedSetChanged:
    RebuildFamilyOf(AMessage);
    break;
  default:
    break;
  }
}

void TGUIFormTasksTool::Response_AgentAdded(TAgentMessage& AMessage) {
  RebuildFamilyOf(AMessage);
}

void TGUIFormTasksTool::Response_AgentRenamed(TAgentMessage& AMessage) {
  RebuildFamilyOf(AMessage);
}

void TGUIFormTasksTool::Response_AgentRemoved(TAgentMessage& AMessage) {
  RebuildFamilyOf(AMessage);
}

void TGUIFormTasksTool::Response_AgentColorChanged(TAgentMessage& AMessage) {
  RebuildFamilyOf(AMessage);
}

void TGUIFormTasksTool::Response_LanguageChanged(TAgentMessage& AMessage) {
  TGUIFormToolAgent::Response_LanguageChanged(AMessage);
  RebuildGrids();
}

void TGUIFormTasksTool::ToolFontChanged() {
  // A window being made gets its grids, in its font, with its content right after.
  if (Initializing()) return;
  // RebuildGrids would keep the existing grids, so they are deleted first to have each one made
  // again under the new font.
  for (TAdminManagerTaskGrid* grid : TaskGrids())
    delete grid;
  RebuildGrids();
}
