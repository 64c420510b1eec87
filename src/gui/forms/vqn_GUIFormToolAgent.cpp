/*
 * Builds and runs the window of a desktop tool whose content can move between its own Tool page
 * and a dock pane. Construction makes the page, the title row and the Attach command;
 * AfterConstruction then sets the name and lets subclasses create and build their content.
 * HandOverMovableComponent gives the movable part to a pane and FetchBackMovableComponent puts it
 * back, with FLentComponent and FSlotEditorPanelIndex carrying the state between the two. The
 * attach, detach and title commands only send messages; the widgets move when the tool agent calls
 * back.
 */
#include "gui/forms/vqn_GUIFormToolAgent.h"

#include <algorithm>

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/bus/vqn_MessageIDs.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_ToolAgent.h"

namespace {

// Puts a widget into a parent's layout, making a tight one when the parent has none.
void PlaceInto(QWidget* AWidget, QWidget* AParent, int AIndex = -1) {
  // In Qt a change of parent hides the widget, so the show() at the end is needed to make it
  // appear in its new place.
  AWidget->setParent(AParent);
  QLayout* layout = AParent->layout();
  if (!layout) layout = GUIFormParts::TightLayout<QVBoxLayout>(AParent);
  // The index is capped at the present item count, so a place remembered while the box held more
  // items stays valid: 3 in a box that now holds 2 inserts at 2. A negative index appends.
  if (auto* box = qobject_cast<QBoxLayout*>(layout); box && AIndex >= 0)
    box->insertWidget(std::min(AIndex, box->count()), AWidget, 1);
  else if (box)
    box->addWidget(AWidget, 1);
  else
    layout->addWidget(AWidget);
  AWidget->show();
}

} // namespace

// dynamic_cast gives null for a null agent and for one that is no tool agent, so both count as
// lending nothing. Type 1 is left out because there the slot editor panel is the part that moves.
bool TGUIFormToolAgent::LendsToolPanel(const TAgent* AAgent) {
  const auto* tool = dynamic_cast<const TToolAgent*>(AAgent);
  return tool && tool->MovableComponentType() != 1;
}

// LendsToolPanel is static, so it can run here before the base class exists.
TGUIFormToolAgent::TGUIFormToolAgent(TAgent* AAgent)
    : TGUIFormToolAgent(AAgent, LendsToolPanel(AAgent)) {}

TGUIFormToolAgent::TGUIFormToolAgent(TAgent* AAgent, bool ALendsPart)
    : TGUIFormAgent(AAgent, ALendsPart) {
  setObjectName(QStringLiteral("GUIFormToolAgent"));
  FPageTool = new QWidget(this);
  FPageTool->setObjectName(QStringLiteral("PageTool"));
  FPanelTool = GUIFormParts::MakePanel(FPageTool, "PanelTool");
  GUIFormParts::TightLayout<QVBoxLayout>(FPageTool)->addWidget(FPanelTool);
  auto* toolLayout = GUIFormParts::TightLayout<QVBoxLayout>(FPanelTool);
  FPanelToolControl = GUIFormParts::MakePanel(FPanelTool, "PanelToolControl");
  FPanelToolContent = GUIFormParts::MakePanel(FPanelTool, "PanelToolContent");
  toolLayout->addWidget(FPanelToolControl);
  toolLayout->addWidget(FPanelToolContent, 1);
  auto* controlLayout = GUIFormParts::TightLayout<QHBoxLayout>(FPanelToolControl);
  FPanelToolTitle = new QLabel(FPanelToolControl);
  FPanelToolTitle->setObjectName(QStringLiteral("PanelToolTitle"));
  FPanelToolTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FPanelToolTitle->setContextMenuPolicy(Qt::DefaultContextMenu);
  // QLabel has no signal for a plain click, so the title's clicks, context menu and font changes
  // are caught in eventFilter.
  FPanelToolTitle->installEventFilter(this);
  controlLayout->addWidget(FPanelToolTitle);
  controlLayout->addStretch(1);
  AddPage(FPageTool, QStringLiteral("Tool"));

  PopupMenuManage()->addSeparator();
  FMIManageAttach = PopupMenuManage()->addAction(QStringLiteral("Attach"));
  FMIManageAttach->setObjectName(QStringLiteral("MIManageAttach"));
  connect(FMIManageAttach, &QAction::triggered, this, &TGUIFormToolAgent::ManageAttach);

  FTitleMenuDeferred = ALendsPart;
  if (!FTitleMenuDeferred) BuildTitleMenu();
}

// Runs once per window, either from the constructor or from MakeTitleMenu. A second call would
// replace the pointers and leave the first menu behind as an unused child of the window.
void TGUIFormToolAgent::BuildTitleMenu() {
  FPopupMenuToolTitle = new QMenu(this);
  FPopupMenuToolTitle->setObjectName(QStringLiteral("PopupMenuToolTitle"));
  FMIToolTitleDetach = FPopupMenuToolTitle->addAction(QStringLiteral("Detach"));
  FMIToolTitleDetach->setObjectName(QStringLiteral("MIToolTitleDetach"));
  connect(FMIToolTitleDetach, &QAction::triggered, this, &TGUIFormToolAgent::ToolTitleDetach);
  connect(FPopupMenuToolTitle, &QMenu::aboutToShow, this,
          &TGUIFormToolAgent::PopupMenuToolTitlePopup);
}

void TGUIFormToolAgent::MakeTitleMenu() const {
  if (!FTitleMenuDeferred) return;
  auto* self = const_cast<TGUIFormToolAgent*>(this);
  // Cleared before building, so that a getter called meanwhile returns at once instead of building
  // again.
  self->FTitleMenuDeferred = false;
  self->BuildTitleMenu();
  // A menu is a window of its own: the hints of its items stop there, not at this window.
  FPopupMenuToolTitle->installEventFilter(self);
}

TGUIFormToolAgent::~TGUIFormToolAgent() {
  // While a pane holds the component, the pane is its Qt parent and destroying this window would
  // not free it. The pointer is null after a fetch back, or when the pane went first, and deleting
  // null does nothing.
  delete FLentComponent.data();
}

// The virtual CreateToolContent and BuildTool are called here and not in the constructor, where a
// subclass's overrides would not be reached yet. The title is sized after its text is set, since
// the width comes from the text.
void TGUIFormToolAgent::AfterConstruction() {
  TGUIFormAgent::AfterConstruction();
  const TAgent* agent = TGUIFormAgent::Agent();
  const QString name = agent ? agent->Name() : QString();
  FPanelToolTitle->setText(name);
  SizeToolTitle();
  CreateToolContent();
  BuildTool();
  // A window made while its tool already shares a panel as a tab.
  if (const TToolAgent* tool = Agent(); tool && tool->Tabbed()) UpdateTabbing();
}

TToolAgent* TGUIFormToolAgent::Agent() const {
  return dynamic_cast<TToolAgent*>(TGUIFormAgent::Agent());
}

QWidget* TGUIFormToolAgent::MovableComponent() const {
  const TToolAgent* agent = Agent();
  const int type = agent ? agent->MovableComponentType() : 0;
  if (type == 0) return FPanelTool;
  if (type == 1) return PanelSlotListEditor();
  return nullptr;
}

void TGUIFormToolAgent::HandOverMovableComponent(QWidget* AParent) {
  QWidget* component = MovableComponent();
  if (!component) return;
  if (AParent) {
    // Only the slot list's panel is lent from the left side; its place is kept.
    if (component != FPanelTool)
      if (auto* box = qobject_cast<QBoxLayout*>(PanelContentLeft()->layout()))
        FSlotEditorPanelIndex = box->indexOf(component);
    // The old place has been read by now; once PlaceInto has changed the parent, the left side's
    // layout no longer holds the component.
    PlaceInto(component, AParent);
    FLentComponent = component;
  } else {
    FetchBackMovableComponent();
  }
  hide();
}

// The parent checks make a repeated call do nothing more, since a component that is already home
// is not moved.
void TGUIFormToolAgent::FetchBackMovableComponent() {
  FLentComponent = nullptr;
  QWidget* component = MovableComponent();
  if (!component) return;
  if (component == FPanelTool) {
    if (component->parentWidget() != FPageTool) PlaceInto(component, FPageTool);
  } else if (component->parentWidget() != PanelContentLeft()) {
    // If no place was remembered the index is -1 and PlaceInto appends the panel.
    PlaceInto(component, PanelContentLeft(), FSlotEditorPanelIndex);
  }
}

void TGUIFormToolAgent::BuildTool() {
  if (ApplicationClosing) return;
  UpdateToolControls();
  BuildToolContent();
}

void TGUIFormToolAgent::ToolTitleClick() {
  if (QObject* manager = TToolAgent::ToolManagerObject())
    Messenger()->Send(msgShowAgent, TContact(manager));
}

void TGUIFormToolAgent::UpdateTabbing() {
  const TToolAgent* agent = Agent();
  const bool tabbed = agent && agent->Tabbed();
  FPanelToolTitle->setVisible(!tabbed);
  // The title counts here even when hidden. A tabbed tool with only the title has 1 control and
  // loses the whole row; with one more button it has 2 and the row stays, without the title.
  const int controls =
      int(FPanelToolControl->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size());
  FPanelToolControl->setVisible(!(tabbed && controls <= 1));
}

bool TGUIFormToolAgent::DefersSlotListEditor() const {
  return LendsToolPanel(TGUIFormAgent::Agent());
}

bool TGUIFormToolAgent::GetCanClose() const {
  const TToolAgent* agent = Agent();
  return !agent || agent->Detached();
}

void TGUIFormToolAgent::ConfigureManageMenu() {
  TGUIFormAgent::ConfigureManageMenu();
  if (FMIManageAttach) FMIManageAttach->setVisible(Agent() != nullptr);
}

void TGUIFormToolAgent::ManageAttach() {
  hide();
  // This goes to the tool itself, whose Task_Attach docks it and then informs the tool manager.
  if (TToolAgent* agent = Agent()) Messenger()->Send(msgAttachTool, TContact(agent));
}

void TGUIFormToolAgent::PopupMenuToolTitlePopup() {
  const TToolAgent* agent = Agent();
  // The getter is used instead of the field because it makes a deferred menu first.
  MIToolTitleDetach()->setEnabled(agent && !agent->Detached());
}

void TGUIFormToolAgent::ToolTitleDetach() {
  TToolAgent* agent = Agent();
  QObject* manager = TToolAgent::ToolManagerObject();
  if (!agent || agent->Detached() || !manager) return;
  // The manager is the addressee and the tool travels along as the tag, so the manager knows which
  // tool to undock.
  Messenger()->Send(msgDetachTool, TContact(manager), 0, 0, static_cast<TObject*>(agent));
}

// Measures in bold even if the title's font is plain. A name 60 wide in bold and 54 as shown gets
// a maximum width of 68 and a right margin of 14.
void TGUIFormToolAgent::SizeToolTitle() {
  QFont bold = FPanelToolTitle->font();
  bold.setBold(true);
  const int width = QFontMetrics(bold).horizontalAdvance(FPanelToolTitle->text()) + 8;
  // It asks for that width, and takes less where the controls beside it need the room. The
  // margin is what the text leaves of it, so that at that width the whole text shows.
  FPanelToolTitle->setContentsMargins(
      0, 0,
      std::max(0,
               width - FPanelToolTitle->fontMetrics().horizontalAdvance(FPanelToolTitle->text())),
      0);
  FPanelToolTitle->setMinimumWidth(1);
  FPanelToolTitle->setMaximumWidth(width);
}

bool TGUIFormToolAgent::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FPanelToolTitle) {
    // The event is not consumed here: it goes on to the base filter, unlike the click and the
    // context menu below.
    if (AEvent->type() == QEvent::FontChange) SizeToolTitle();
    if (AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
      ToolTitleClick();
      return true;
    }
    if (AEvent->type() == QEvent::ContextMenu) {
      PopupMenuToolTitle()->popup(static_cast<QContextMenuEvent*>(AEvent)->globalPos());
      return true;
    }
  }
  return TGUIFormAgent::eventFilter(AWatched, AEvent);
}

void TGUIFormToolAgent::Response_LanguageChanged(TAgentMessage& AMessage) {
  TGUIFormAgent::Response_LanguageChanged(AMessage);
  UpdateToolControls();
}

void TGUIFormToolAgent::UpdateFont() {
  TGUIFormAgent::UpdateFont();
  // While the panel sits in a pane it inherits its font from there and not from this window, so
  // the font is copied to it explicitly.
  QFont toolFont = FPanelTool->font();
  CopyFontAttributes(font(), toolFont);
  FPanelTool->setFont(toolFont);
  ToolFontChanged();
}

void TGUIFormToolAgent::MessageHandler(TAgentMessage& AMessage) {
  // If the base handler leads to the deletion of this window, the pointer turns null and no member
  // is touched afterwards.
  const QPointer<TGUIFormToolAgent> self(this);
  TGUIFormAgent::MessageHandler(AMessage);
  if (self && AMessage.ID == msgAgentColorChanged) Response_AgentColorChanged(AMessage);
}
