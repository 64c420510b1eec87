/*
 * Docks the desktop tools into the panes of the main window and keeps each tool's place in a
 * position slot. A changed slot reaches PlaceTool, which takes the tool out of the strips and adds
 * it to the strip and panel its index names. A strip holds two panels in a splitter, and a panel
 * shows a single tool directly and several as tabs. The bus tasks mostly just set a slot and let
 * that path move the tool. The panes must be added before ShowTools, which places the tools for
 * the first time.
 */
#include "shell/vqn_ToolManager.h"

#include <QAction>
#include <QBoxLayout>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>

#include "analysis/macros/vqn_MacroAgent.h"
#include "analysis/macros/vqn_MacroManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIForm.h"
#include "gui/forms/vqn_GUIFormAgent_Shared.h"
#include "gui/forms/vqn_ToolAgent.h"
#include "shell/vqn_DesktopTool.h"
#include "shell/vqn_GUIFormMain.h"
#include "shell/vqn_GUIFormToolManager.h"
#include "shell/vqn_MonitorTool.h"
#include "shell/vqn_PoolTool.h"
#include "shell/vqn_SchemeTool.h"
#include "shell/vqn_TasksTool.h"

namespace {

const QString SlotGuideTool = QStringLiteral("GuideTool");
const QString SlotAgents = QStringLiteral("Agents");
const QString CaptionClickToAdd = QStringLiteral("Click to add tools");

QBoxLayout* TightBox(QWidget* AWidget, QBoxLayout::Direction ADirection) {
  auto* layout = new QBoxLayout(ADirection, AWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// Puts a widget into a parent, filling it: into its box layout at a position, or a new layout.
void FillWith(QWidget* AParent, QWidget* AChild, int AIndex = -1) {
  QLayout* layout = AParent->layout();
  if (!layout) layout = TightBox(AParent, QBoxLayout::TopToBottom);
  // An index of -1 appends the child at the end of a box layout, and the stretch of 1 lets it take
  // the free space. Other layouts have no such position, so there the index is ignored.
  if (auto* box = qobject_cast<QBoxLayout*>(layout))
    box->insertWidget(AIndex, AChild, 1);
  else
    layout->addWidget(AChild);
}

bool IsGuideTool(const TAgent* AAgent) {
  // The class is compared by name, so the docking code needs no header of the guide tools.
  return AAgent && AAgent->AgentClass() &&
         AAgent->AgentClass()->InheritsFrom(QStringLiteral("TGuideTool"));
}

void PaintCaption(QWidget* AWidget, const QString& ACaption) {
  QPainter painter(AWidget);
  painter.setPen(AWidget->palette().color(QPalette::Disabled, QPalette::WindowText));
  painter.drawText(AWidget->rect(), Qt::AlignCenter | Qt::TextWordWrap, ACaption);
}

// The pane's width (height for a horizontal strip): through the main window for its own panes,
// so that its show actions and kept sizes follow.
void SetPaneExtent(QWidget* APane, bool AVertical, int ASize) {
  if (TGUIFormMain* main = TGUIFormMain::Instance()) {
    for (const TToolPane pane : {TToolPane::Left, TToolPane::Right, TToolPane::Bottom})
      if ((pane == TToolPane::Left && main->PanelToolsLeft() == APane) ||
          (pane == TToolPane::Right && main->PanelToolsRight() == APane) ||
          (pane == TToolPane::Bottom && main->PanelToolsBottom() == APane)) {
        main->SetPaneSize(pane, ASize);
        return;
      }
  }
  // Reached when there is no main window or the pane is none of its three. The size is then fixed
  // on the widget itself.
  if (AVertical)
    APane->setFixedWidth(ASize);
  else
    APane->setFixedHeight(ASize);
}

} // namespace

const QStringList& ToolPositionNames() {
  // The row number is the position stored in the slots and split up by ToolPositionPlace, so the
  // order must stay as it is, with the invisible place at 0.
  static const QStringList names = {QStringLiteral("Invisible"),    QStringLiteral("Left Top"),
                                    QStringLiteral("Left Bottom"),  QStringLiteral("Right Top"),
                                    QStringLiteral("Right Bottom"), QStringLiteral("Bottom Left"),
                                    QStringLiteral("Bottom Right")};
  return names;
}

// Each strip takes two positions, the odd one for panel 1 and the even one for panel 2. Position
// 4, "Right Bottom", gives strip (4 - 1) / 2 = 1 and panel 2. For 0 and anything else outside 1 to
// 6 the result is false and the outputs stay untouched.
bool ToolPositionPlace(int APosition, int& AStrip, int& APanel) {
  if (APosition < 1 || APosition > 6) return false;
  AStrip = (APosition - 1) / 2;
  APanel = APosition % 2 == 1 ? 1 : 2;
  return true;
}

void ShowToolManager() {
  if (TToolManager* manager = TToolManager::Instance()) manager->Show(0, false);
}

// ---- tool panel ----

TToolPanel::TToolPanel(TToolStrip* AOwner) : QFrame(AOwner), FStrip(AOwner) {
  setObjectName(QStringLiteral("ToolPanel"));
  setFrameShape(QFrame::NoFrame);
  TightBox(this, QBoxLayout::TopToBottom);
  FTools = std::make_unique<TToolAgentList>(false);
  // Docking hangs on the list's own events: the strip only adds tools to the list or removes them,
  // and ToolAdded and ToolRemoved move the windows to match.
  FTools->SetOnAgentAdded([this](TAgentList*, TAgent* AAgent) {
    if (auto* tool = dynamic_cast<TToolAgent*>(AAgent)) ToolAdded(tool);
  });
  FTools->SetOnAgentRemoved([this](TAgentList*, TAgent* AAgent) {
    if (auto* tool = dynamic_cast<TToolAgent*>(AAgent)) ToolRemoved(tool);
  });
}

QTabWidget* TToolPanel::PageControl() const {
  if (FPageControl) return FPageControl;
  // The getter is const for its callers, yet the first call builds the tabs. A panel that has not
  // yet held a second tool does without them.
  auto* self = const_cast<TToolPanel*>(this);
  // Made late, the tabs take their old place: first in the panel's layout and Tab order.
  GUIFormAgentParts::BuildLateInFocusChain(self->window(), self, [self] {
    auto* tabs = new QTabWidget(self);
    self->FPageControl = tabs;
    tabs->setObjectName(QStringLiteral("PageControl"));
    tabs->setDocumentMode(true);
    tabs->setTabPosition(QTabWidget::South);
    tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabs->tabBar(), &QWidget::customContextMenuRequested, self,
            &TToolPanel::PageControlContextPopup);
    tabs->hide();
    static_cast<QBoxLayout*>(self->layout())->insertWidget(0, tabs, 1);
    // This gives a tool that waited behind its tab its window. When the very first tab is added,
    // the signal comes before ToolAdded has recorded the sheet, so SheetToTool finds nothing and
    // ToolAdded does the docking itself.
    connect(tabs, &QTabWidget::currentChanged, self, [self, tabs](int AIndex) {
      TToolAgent* tool = self->SheetToTool(tabs->widget(AIndex));
      if (tool && tool->HandOverPending()) tool->ToolWindow();
    });
  });
  return FPageControl;
}

TToolPanel::~TToolPanel() {
  // The tabs go with the panel's children, after its own fields.
  if (FPageControl) disconnect(FPageControl, nullptr, this, nullptr);
  // The tools' parts go back into their windows before the panel takes them down with it.
  FTools->SetOnAgentRemoved({});
  for (TAgent* agent : FTools->AgentsInOrder())
    if (auto* tool = dynamic_cast<TToolAgent*>(agent)) {
      disconnect(tool, nullptr, this, nullptr);
      tool->FetchBackGUI();
    }
}

void TToolPanel::ToolAdded(TToolAgent* ATool) {
  // The unique connection keeps ToolDestroyed from being called twice for one tool.
  connect(ATool, &QObject::destroyed, this, &TToolPanel::ToolDestroyed, Qt::UniqueConnection);
  TDocked& entry = FDocked[ATool];
  entry.Entry = ATool;
  // The count already includes the new tool. At 1 it fills the panel without a tab. At 2 the tool
  // that stood alone first moves into a tab of its own, then the new one gets the second tab. From
  // 3 on only the new tab is added.
  const int count = int(FTools->Count());
  if (count == 1) {
    Dock(ATool, this);
  } else {
    if (count == 2)
      if (TToolAgent* first = FTools->ToolAgents(0); first && first != ATool) {
        QWidget* sheet = AddSheet(first);
        FDocked[first].Sheet = sheet;
        Dock(first, sheet);
      }
    QWidget* sheet = AddSheet(ATool);
    FDocked[ATool].Sheet = sheet;
    // A tool behind a tab that is not shown gets its window when the tab is first shown (or its
    // window is asked for).
    if (!ATool->GUI() && PageControl()->currentWidget() != sheet)
      ATool->HandOverGUILater([panel = QPointer<TToolPanel>(this), ATool, sheet] {
        // This may run much later, when the panel is gone or the tool has moved on, so it acts
        // only while the tool still has this very sheet. SetTabbed is repeated with its own value
        // because UpdateTabbing ran before the tool had a window to apply it to.
        if (panel && panel->SheetOf(ATool) == sheet) {
          panel->Dock(ATool, sheet);
          ATool->SetTabbed(ATool->Tabbed());
        }
      });
    else
      Dock(ATool, sheet);
    PageControl()->show();
  }
  UpdateTabbing();
  update();
}

// The movable part is noted after the hand-over, so that ToolDestroyed can still reach it when the
// tool itself can no longer be asked.
void TToolPanel::Dock(TToolAgent* ATool, QWidget* AParent) {
  ATool->HandOverGUI(AParent);
  if (const auto it = FDocked.find(ATool); it != FDocked.end())
    it->Component = ATool->MovableComponent();
}

void TToolPanel::ToolRemoved(TToolAgent* ATool) {
  disconnect(ATool, &QObject::destroyed, this, &TToolPanel::ToolDestroyed);
  // The entry leaves the map first, so SheetOf no longer finds the tool. The part must be back in
  // its own window before the sheet is deleted, since a widget takes its children down with it.
  // Deleting the sheet can make another tab current, which gives a tool waiting there its window.
  // A tool that stood alone has a null sheet, and deleting that does nothing.
  const TDocked entry = FDocked.take(ATool);
  ATool->FetchBackGUI();
  delete entry.Sheet.data();
  UntabLastTool();
  UpdateTabbing();
  update();
}

void TToolPanel::ToolDestroyed(QObject* ATool) {
  // When destroyed is emitted, only the QObject part of the tool is left, so the pointer serves as
  // a key and no more. Everything else comes from the kept entry, and without an entry there is
  // nothing to undo.
  const TDocked entry = FDocked.take(ATool);
  if (!entry.Entry) return;
  FTools->Extract(entry.Entry);
  // The part belongs to the tool's window, which frees it; it only leaves the panel here.
  if (QWidget* component = entry.Component.data()) {
    component->hide();
    component->setParent(nullptr);
  }
  delete entry.Sheet.data();
  UntabLastTool();
  UpdateTabbing();
  // Nobody asked the strip to remove this tool, so it has to be told. After an ordinary removal
  // the strip refreshes its panels itself.
  if (FStrip) FStrip->UpdatePanels();
}

void TToolPanel::UntabLastTool() {
  if (FTools->Count() != 1) return;
  TToolAgent* remaining = FTools->ToolAgents(0);
  if (!remaining) return;
  // The last tool moves out of its tab and onto the panel before the sheet is deleted, or its part
  // would go with the sheet. The tabs are only hidden and serve again when a second tool comes.
  Dock(remaining, this);
  TDocked& kept = FDocked[remaining];
  delete kept.Sheet.data();
  kept.Sheet = nullptr;
  if (FPageControl) FPageControl->hide();
}

QWidget* TToolPanel::AddSheet(TToolAgent* ATool) {
  QTabWidget* tabs = PageControl();
  auto* sheet = new QWidget(tabs);
  sheet->setObjectName(QStringLiteral("ToolSheet"));
  TightBox(sheet, QBoxLayout::TopToBottom);
  tabs->addTab(sheet, ATool->Name());
  return sheet;
}

QWidget* TToolPanel::SheetOf(const TToolAgent* ATool) const {
  // A plain find is used because the index operator would insert an empty entry for a tool that is
  // not docked here. The result is also null for a tool that stands alone without a tab.
  const auto it = FDocked.constFind(ATool);
  return it == FDocked.constEnd() ? nullptr : it->Sheet.data();
}

TToolAgent* TToolPanel::SheetToTool(const QWidget* ASheet) const {
  // Without this test a null sheet would match a tool standing alone, whose own sheet is null as
  // well.
  if (!ASheet) return nullptr;
  for (TAgent* agent : FTools->AgentsInOrder())
    if (auto* tool = dynamic_cast<TToolAgent*>(agent); tool && SheetOf(tool) == ASheet) return tool;
  return nullptr;
}

void TToolPanel::UpdateTabbing() {
  const bool tabbed = FTools->Count() > 1;
  for (TAgent* agent : FTools->AgentsInOrder())
    if (auto* tool = dynamic_cast<TToolAgent*>(agent)) tool->SetTabbed(tabbed);
}

void TToolPanel::BringToolToFront(TToolAgent* ATool) {
  // For a tool that is not in this panel or has no tab, this does nothing, which lets the strip
  // simply ask both panels.
  if (QWidget* sheet = SheetOf(ATool)) PageControl()->setCurrentWidget(sheet);
}

void TToolPanel::PageControlContextPopup(const QPoint& APosition) {
  QTabWidget* tabs = PageControl();
  // A click beside the tabs gives -1, for which there is no widget and so no tool and no menu.
  const int tab = tabs->tabBar()->tabAt(APosition);
  TToolAgent* tool = SheetToTool(tabs->widget(tab));
  if (QMenu* menu = tool ? tool->DesktopPopupMenu() : nullptr)
    menu->popup(tabs->tabBar()->mapToGlobal(APosition));
}

void TToolPanel::mouseReleaseEvent(QMouseEvent* AEvent) {
  QFrame::mouseReleaseEvent(AEvent);
  if (AEvent->button() == Qt::LeftButton) ShowToolManager();
}

void TToolPanel::paintEvent(QPaintEvent* AEvent) {
  QFrame::paintEvent(AEvent);
  if (FTools->Count() == 0) PaintCaption(this, CaptionClickToAdd);
}

// ---- tool strip ----

TToolStrip::TToolStrip(QWidget* APane, QAction* AActionShowPane, bool AVertical)
    : QFrame(APane), FPane(APane), FActionShowPane(AActionShowPane), FVertical(AVertical) {
  setObjectName(QStringLiteral("ToolStrip"));
  setFrameShape(QFrame::NoFrame);
  auto* layout = TightBox(this, QBoxLayout::TopToBottom);
  FSpacer = new QWidget(this);
  FSpacer->setObjectName(QStringLiteral("Spacer"));
  FSpacer->setFixedHeight(SpacerSize);
  layout->addWidget(FSpacer);
  FSplitter = new QSplitter(AVertical ? Qt::Vertical : Qt::Horizontal, this);
  FSplitter->setObjectName(QStringLiteral("Splitter"));
  FSplitter->setHandleWidth(3);
  // Otherwise dragging the handle could shrink a panel to nothing while it still holds tools.
  FSplitter->setChildrenCollapsible(false);
  layout->addWidget(FSplitter, 1);
  FToolPanel1 = new TToolPanel(this);
  FToolPanel1->setObjectName(QStringLiteral("ToolPanel1"));
  FToolPanel2 = new TToolPanel(this);
  FToolPanel2->setObjectName(QStringLiteral("ToolPanel2"));
  FSplitter->addWidget(FToolPanel1);
  FSplitter->addWidget(FToolPanel2);
  // Both panels start hidden, and UpdatePanels relies on that state to notice when one gets its
  // first tool.
  FToolPanel1->hide();
  FToolPanel2->hide();
  if (APane) FillWith(APane, this);
}

TToolStrip::~TToolStrip() {
  // The panels give the tools' parts back before the strip's children go.
  delete FToolPanel1;
  delete FToolPanel2;
}

bool TToolStrip::HoldsTool(const TToolAgent* ATool) const {
  return ATool &&
         (FToolPanel1->Tools()->ContainsAgent(ATool) || FToolPanel2->Tools()->ContainsAgent(ATool));
}

bool TToolStrip::HasTools() const {
  return FToolPanel1->Tools()->Count() > 0 || FToolPanel2->Tools()->Count() > 0;
}

void TToolStrip::AddTool(int APosition, TToolAgent* ATool) {
  if (!ATool) return;
  (APosition == 1 ? FToolPanel1 : FToolPanel2)->Tools()->AddAgent(ATool);
  // The panel has docked the tool by now, inside AddAgent. What remains is to show the panel and
  // open the pane.
  UpdatePanels();
}

void TToolStrip::RemoveTool(TToolAgent* ATool) {
  if (!ATool) return;
  // Both removals are made before the results are joined, so a hit in the first panel does not
  // skip the second. A result below 0 counts as not held, and a strip that lost nothing is not
  // refreshed.
  const bool first = FToolPanel1->Tools()->RemoveAgent(ATool) >= 0;
  const bool second = FToolPanel2->Tools()->RemoveAgent(ATool) >= 0;
  if (first || second) UpdatePanels();
}

void TToolStrip::RemoveGuide() {
  bool removed = false;
  for (TToolPanel* panel : {FToolPanel1, FToolPanel2}) {
    // This is a copy, because the removals below change the panel's own list. In the loop
    // RemoveAgent stands to the left of the "or", so it still runs after an earlier guide has been
    // removed.
    const QList<TAgent*> tools = panel->Tools()->AgentsInOrder();
    for (auto it = tools.crbegin(); it != tools.crend(); ++it)
      if (IsGuideTool(*it)) removed = panel->Tools()->RemoveAgent(*it) >= 0 || removed;
  }
  if (removed) UpdatePanels();
}

TToolAgent* TToolStrip::RetrieveGuide() const {
  for (const TToolPanel* panel : {FToolPanel1, FToolPanel2})
    for (TAgent* agent : panel->Tools()->AgentsInOrder())
      if (IsGuideTool(agent)) return dynamic_cast<TToolAgent*>(agent);
  return nullptr;
}

void TToolStrip::BringToolToFront(TToolAgent* ATool) {
  if (!HoldsTool(ATool)) return;
  // A closed pane is opened first, or the raised tab would stay out of sight. Triggering also runs
  // the handlers of the action's triggered signal, which setting the check mark alone would not.
  if (QAction* action = FActionShowPane.data(); action && !action->isChecked()) action->trigger();
  FToolPanel1->BringToolToFront(ATool);
  FToolPanel2->BringToolToFront(ATool);
}

void TToolStrip::HalvePanels() {
  // The splitter scales the sizes to the space it has, so two equal large numbers mean half each.
  FSplitter->setSizes({10000, 10000});
}

void TToolStrip::Arrange() {
  const QAction* action = FActionShowPane.data();
  if (!action || !action->isChecked() || !FPane) return;
  const QWidget* main = FPane->window();
  // A side pane gets a fifth of the window's width. The bottom pane gets a fifth of its height but
  // at most 200: a height of 900 gives 180, and 1200 gives 200 instead of 240. Closed panes were
  // left alone above.
  SetPaneExtent(FPane, FVertical, FVertical ? main->width() / 5 : qMin(main->height() / 5, 200));
  if (FToolPanel1->isVisibleTo(this) && FToolPanel2->isVisibleTo(this)) HalvePanels();
}

void TToolStrip::UpdatePanels() {
  const bool first = FToolPanel1->Tools()->Count() > 0;
  const bool second = FToolPanel2->Tools()->Count() > 0;
  // The splitter goes back to halves only when a panel newly appears beside one with tools. A
  // panel that is already shown keeps the sizes the user has dragged.
  if (!first) {
    FToolPanel1->hide();
  } else if (FToolPanel1->isHidden()) {
    FToolPanel1->show();
    if (second) HalvePanels();
  }
  if (!second) {
    FToolPanel2->hide();
  } else if (FToolPanel2->isHidden()) {
    FToolPanel2->show();
    if (first) HalvePanels();
  }
  if (QAction* action = FActionShowPane.data()) {
    // The pane's show action follows the tools: the first one opens the pane and the last one to
    // leave closes it. Triggering flips the check mark, so it is done only when the two differ. A
    // tool added to a pane the user has closed opens it again.
    const bool holds = first || second;
    if (holds != action->isChecked()) action->trigger();
  }
  update();
}

void TToolStrip::mouseReleaseEvent(QMouseEvent* AEvent) {
  QFrame::mouseReleaseEvent(AEvent);
  if (AEvent->button() == Qt::LeftButton) ShowToolManager();
}

void TToolStrip::paintEvent(QPaintEvent* AEvent) {
  QFrame::paintEvent(AEvent);
  if (!HasTools()) PaintCaption(this, CaptionClickToAdd);
}

// ---- strip list ----

TToolStripList::~TToolStripList() {
  // A strip is a child of its pane and may have gone with it. The guarded pointer is then null,
  // and deleting it does nothing.
  for (const QPointer<TToolStrip>& strip : std::as_const(FStrips))
    delete strip.data();
}

TToolStrip* TToolStripList::GetToolStrip(int AIndex) const {
  return AIndex >= 0 && AIndex < FStrips.size() ? FStrips.at(AIndex).data() : nullptr;
}

void TToolStripList::RemoveTool(TToolAgent* ATool) {
  for (const QPointer<TToolStrip>& strip : std::as_const(FStrips))
    if (strip) strip->RemoveTool(ATool);
}

void TToolStripList::RemoveGuide() {
  for (const QPointer<TToolStrip>& strip : std::as_const(FStrips))
    if (strip) strip->RemoveGuide();
}

TToolAgent* TToolStripList::RetrieveGuide() const {
  for (const QPointer<TToolStrip>& strip : FStrips)
    if (TToolAgent* guide = strip ? strip->RetrieveGuide() : nullptr) return guide;
  return nullptr;
}

// ---- tool manager ----

const TAgentClass* TToolManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TToolManager, TAgentManager>();
  return cls;
}

TToolManager::TToolManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

TToolManager::~TToolManager() {
  // At the end of the program the panels need not give each tool back in turn, re-docking the
  // ones left (and making a window that waited): the strips let go of all their tools at once.
  if (ApplicationClosing) FToolStrips.reset();
  // The tools go first, each out of the strips and then out of the container.
  if (auto* container = dynamic_cast<TAgentContainer*>(OwnerList())) {
    // The walk goes over a copy, last agent first, because RemoveAgent changes the container.
    const QList<TAgent*> agents = container->AgentsInOrder();
    for (auto it = agents.crbegin(); it != agents.crend(); ++it) {
      // Cast by the class last met: the container holds its agents in runs of one class.
      auto* tool = CachedCast<TToolAgent>(*it);
      if (!tool) continue;
      if (FToolStrips) FToolStrips->RemoveTool(tool);
      // The desktop tool sits in the holder and not in a strip, so RemoveTool does not reach it.
      // Its part has to leave the holder before the holder is deleted below.
      if (tool == DesktopTool()) tool->FetchBackGUI();
      container->RemoveAgent(tool);
    }
  }
  FSVLToolPosition.reset();
  FToolStrips.reset();
  delete FDesktopHolder.data();
  if (Services().ToolManager == this) Services().ToolManager = nullptr;
}

TToolManager* TToolManager::Instance() {
  return dynamic_cast<TToolManager*>(Services().ToolManager);
}

QObject* TToolManager::CreateGUI() {
  return MakeGUIForm<TGUIFormToolManager>(this);
}

void TToolManager::ComposeIdentity() {
  TAgentManager::ComposeIdentity();
  FName = QStringLiteral("Desktop Tool Manager");
  Services().ToolManager = this;
}

void TToolManager::InitializeProperties() {
  TAgentManager::InitializeProperties();
  FRootClass = TToolAgent::StaticAgentClass();
}

void TToolManager::CreateObjects() {
  TAgentManager::CreateObjects();
  // The tools must be in FAgents, and the position list must exist, before AddEditSlots runs,
  // since it makes a slot for each tool and hands that list to it.
  CreateTools();
  FSVLToolPosition = std::make_unique<TSafeStringList>();
  FSVLToolPosition->AddStrings(ToolPositionNames());
  FToolStrips = std::make_unique<TToolStripList>();
}

void TToolManager::CreateTools() {
  const TAgentCreateArgs args{.Owner = OwnerList(), .Manager = this};
  FAgents->AddAgent(::MakeAgent<TDesktopTool>(args));
  FAgents->AddAgent(::MakeAgent<TPoolTool>(args));
  FAgents->AddAgent(::MakeAgent<TTasksTool>(args));
  FAgents->AddAgent(::MakeAgent<TSchemeTool>(args));
  FAgents->AddAgent(::MakeAgent<TMonitorTool>(args));
  // The defaults tool is older than the manager; it joins the managed tools here.
  if (auto* defaults = dynamic_cast<TAgent*>(Services().DefaultTool)) {
    FAgents->AddAgent(defaults);
    defaults->RegisterManager(this);
  }
}

TToolAgent* TToolManager::DesktopTool() const {
  for (TAgent* agent : FAgents ? FAgents->AgentsInOrder() : QList<TAgent*>())
    if (auto* desktop = dynamic_cast<TDesktopTool*>(agent)) return desktop;
  return nullptr;
}

void TToolManager::AddEditSlots() {
  TAgentManager::AddEditSlots();
  const TToolAgent* desktop = DesktopTool();
  // A slot is named by its tool's identity, which SlotToTool later looks up in the container. The
  // desktop tool gets no slot, as its place in the holder is fixed.
  for (TAgent* agent : FAgents->AgentsInOrder()) {
    const auto* tool = dynamic_cast<TToolAgent*>(agent);
    if (!tool || tool == desktop) continue;
    FSlots->AddSlotSelectListIndex(tool->Identity(), tool->Name(), FSVLToolPosition.get(),
                                   tool->DefaultPosition(), true);
  }
  const TToolAgent* guide = nullptr;
  if (auto* container = dynamic_cast<TAgentContainer*>(OwnerList()))
    if (const auto* guides = dynamic_cast<IGuideToolSource*>(
            container->FirstAgentOfClass(QStringLiteral("TGuideManager"))))
      guide = guides->MainGuideTool();
  // The guide's slot has a fixed name instead of an identity, because the main guide tool can
  // change while the chosen place should stay. Without a guide the default is 0, invisible.
  FSlots->AddSlotSelectListIndex(SlotGuideTool, QStringLiteral("Guide"), FSVLToolPosition.get(),
                                 guide ? guide->DefaultPosition() : 0, true);
}

void TToolManager::RegisterTaskEvents() {
  AddManagerTask(msgArrangeTools, &TToolManager::Task_ArrangeTools);
  AddManagerTask(msgAttachTool, &TToolManager::Task_AttachTool);
  AddManagerTask(msgDetachTool, &TToolManager::Task_DetachTool);
  AddManagerTask(msgGuideChanged, &TToolManager::Task_GuideChanged);
  AddManagerTask(msgBringToolToFront, &TToolManager::Task_BringToolToFront);
  TAgentManager::RegisterTaskEvents();
}

int TToolManager::PositionOf(const TSlot* ASlot) {
  // A missing slot and an index below 0, which names no entry, both read as invisible.
  return ASlot ? qMax(ASlot->ValueIndex(), 0) : 0;
}

TToolAgent* TToolManager::SlotToTool(const TSlot* ASlot) const {
  if (!ASlot) return nullptr;
  auto* container = dynamic_cast<TAgentContainer*>(OwnerList());
  if (!container) return nullptr;
  // The guide slot stands for whichever guide tool is the main one at the moment of asking, so the
  // result can differ between two calls.
  if (ASlot->Name() == SlotGuideTool) {
    const auto* guides = dynamic_cast<IGuideToolSource*>(
        container->FirstAgentOfClass(QStringLiteral("TGuideManager")));
    return guides ? guides->MainGuideTool() : nullptr;
  }
  return dynamic_cast<TToolAgent*>(container->GetByIdentity(ASlot->Name()));
}

TSlot* TToolManager::ToolToSlot(const TToolAgent* ATool) const {
  if (!ATool) return nullptr;
  // This is the reverse of SlotToTool, except that all guide tools share the one guide slot.
  return SlotByName(IsGuideTool(ATool) ? SlotGuideTool : ATool->Identity());
}

void TToolManager::PlaceTool(TSlot* ASlot) {
  TToolAgent* tool = SlotToTool(ASlot);
  if (!tool || !FToolStrips) return;
  // The tool leaves its old place before the new one is worked out. With position 0 the method
  // ends after this step, which is how a tool becomes invisible. Position 5 goes on to strip 2,
  // panel 1, "Bottom Left".
  FToolStrips->RemoveTool(tool);
  int strip = 0;
  int panel = 0;
  if (!ToolPositionPlace(PositionOf(ASlot), strip, panel)) return;
  if (TToolStrip* target = FToolStrips->GetToolStrip(strip)) target->AddTool(panel, tool);
}

void TToolManager::ApplyPositionSlots() {
  // The shared position list is the mark of a place slot: a slot with any other value list is not
  // a tool's place and is passed over.
  for (int i = 0; i < FSlots->Count(); ++i)
    if (TSlot* slot = FSlots->GetSlot(i);
        slot && !slot->System() && slot->ValueList() == FSVLToolPosition.get())
      PlaceTool(slot);
}

void TToolManager::ApplyAllSlots() {
  TAgentManager::ApplyAllSlots();
  // While the manager is being created there are no panes to dock into. ShowTools places the tools
  // once the panes have been added.
  if (!Creating()) ApplyPositionSlots();
}

void TToolManager::SlotValueChangedLogic(TSlot* ASlot) {
  TAgentManager::SlotValueChangedLogic(ASlot);
  if (ASlot && ASlot->ValueList() == FSVLToolPosition.get()) PlaceTool(ASlot);
}

bool TToolManager::SlotGetEnabled(TSlot* ASlot) {
  if (ASlot && ASlot->Name() == SlotAgents) return false;
  return TAgentManager::SlotGetEnabled(ASlot);
}

void TToolManager::AddDesktopPane(QWidget* APanel) {
  // A null panel just drops the holder, and ShowTools then leaves the desktop tool where it is.
  FDesktopPane = APanel;
  delete FDesktopHolder.data();
  if (!APanel) return;
  auto* holder = new QWidget(APanel);
  holder->setObjectName(QStringLiteral("PanelDesktopTool"));
  // The desktop tool fills what the bottom tool pane leaves: it takes the place of the pane's
  // leading stretch.
  if (auto* box = qobject_cast<QBoxLayout*>(APanel->layout());
      box && box->count() > 0 && box->itemAt(0)->spacerItem())
    delete box->takeAt(0);
  FillWith(APanel, holder, 0);
  FDesktopHolder = holder;
}

void TToolManager::AddToolPane(QWidget* APane, QAction* AActionShowPane, bool AVertical) {
  // The order of the calls sets the strip numbers that ToolPositionPlace counts on: left must come
  // first as 0, then right as 1 and bottom as 2. In any other order the tools would land in the
  // wrong panes.
  FToolStrips->Add(new TToolStrip(APane, AActionShowPane, AVertical));
}

void TToolManager::ShowTools() {
  if (TToolAgent* desktop = DesktopTool(); desktop && FDesktopHolder)
    desktop->HandOverGUI(FDesktopHolder);
  // Placing a tool refreshes only the strips it leaves or enters. A strip that no tool touches
  // still needs the refresh below, or its action could stay checked over an empty pane.
  ApplyPositionSlots();
  // A pane without tools closes.
  for (int i = 0; i < FToolStrips->Count(); ++i)
    if (TToolStrip* strip = FToolStrips->GetToolStrip(i)) strip->UpdatePanels();
  // The automatic macro's tasks follow the network as it stands once the desktop is up.
  if (const TMacroManager* macros = TMacroManager::Instance())
    if (TMacroAgent* macro = macros->AutoMacroAgent())
      FMessenger->Send(msgBuildAutoTasks, TContact(macro));
}

void TToolManager::ArrangeTools() {
  for (int i = 0; i < FToolStrips->Count(); ++i)
    if (TToolStrip* strip = FToolStrips->GetToolStrip(i)) strip->Arrange();
}

void TToolManager::Task_ArrangeTools(TAgentMessage&) {
  ArrangeTools();
}

void TToolManager::Task_AttachTool(TAgentMessage& AMessage) {
  auto* tool = dynamic_cast<TToolAgent*>(AgentOf(AMessage.Agent.data()));
  TSlot* slot = ToolToSlot(tool);
  // ToolToSlot answers null for a null tool, so this test covers both and the tool can be used
  // below.
  if (!slot) return;
  int position = TSlot::ListIndexOfEntry(FSVLToolPosition.get(), slot->AnteValue());
  // A tool attached without an earlier place goes to its own, rather than nowhere.
  if (position <= 0) position = tool->DefaultPosition();
  // A slot that already has this index has no change to report, so the tool is placed directly.
  // Otherwise the new index reaches PlaceTool through SlotValueChangedLogic. A hidden tool that
  // was last at "Right Top" gets 3 and goes to strip 1, panel 1.
  if (position == PositionOf(slot))
    PlaceTool(slot);
  else
    slot->SetValueIndex(position);
}

void TToolManager::Task_DetachTool(TAgentMessage& AMessage) {
  // The tag may name a tool freed while the message waited; only a managed one is read.
  if (!FAgents->Contains(AMessage.Tag)) return;
  auto* tool = dynamic_cast<TToolAgent*>(AMessage.Tag);
  if (!tool) return;
  // Position 0 takes the tool out of its panel first, and only then is the message for the tool
  // itself added.
  if (TSlot* slot = ToolToSlot(tool)) slot->SetValueIndex(0);
  FTask->MessagesToAgents()->AddAddressedMessage(msgDetachTool, TContact(tool));
}

void TToolManager::Task_GuideChanged(TAgentMessage& AMessage) {
  const TAgent* sender = AgentOf(AMessage.Sender.data());
  if (!sender || !sender->AgentClass() ||
      !sender->AgentClass()->InheritsFrom(QStringLiteral("TGuideManager")))
    return;
  // The old guide has to be found by its class, because the guide slot already leads to the new
  // one and PlaceTool would leave the old one docked.
  FToolStrips->RemoveGuide();
  TSlot* slot = SlotByName(SlotGuideTool);
  if (!slot) return;
  int position = PositionOf(slot);
  // The place is looked for in three steps: the slot's present one, then its earlier one, then the
  // new guide's own default. A guide that was hidden therefore comes into view when the guide
  // changes, unless its default is 0 too.
  if (position == 0)
    position = qMax(TSlot::ListIndexOfEntry(FSVLToolPosition.get(), slot->AnteValue()), 0);
  const TToolAgent* tool = SlotToTool(slot);
  if (!tool) return;
  if (position == 0) position = tool->DefaultPosition();
  // Through 0, so that the new guide is placed even at the old position.
  slot->SetValueIndex(0);
  slot->SetValueIndex(position);
}

void TToolManager::Task_BringToolToFront(TAgentMessage& AMessage) {
  auto* tool = dynamic_cast<TToolAgent*>(AgentOf(AMessage.Sender.data()));
  if (!tool) return;
  // An invisible tool first gets its default place, and the slot change docks it. Then the strips
  // are asked in turn, and those that do not hold the tool ignore the call.
  if (TSlot* slot = ToolToSlot(tool); slot && PositionOf(slot) == 0)
    slot->SetValueIndex(tool->DefaultPosition());
  for (int i = 0; i < FToolStrips->Count(); ++i)
    if (TToolStrip* strip = FToolStrips->GetToolStrip(i)) strip->BringToolToFront(tool);
}
