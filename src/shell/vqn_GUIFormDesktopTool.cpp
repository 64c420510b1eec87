/*
 * Shows a selector of open agent windows and, below it, either the icons of minimised ones or a
 * web page. FDisplayAgents and the selector's items run in parallel: AddWindow, RemoveWindow and
 * the handler for freed agents change both together, so an index into one is valid in the other.
 * Messages drive the rest, moving the selection, adding or removing icons and switching between
 * the two panels. The page view is built on first use, and its page is fetched anew at each
 * ShowBrowser.
 */
#include "shell/vqn_GUIFormDesktopTool.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/agents/vqn_Agents.h"
#include "core/agents/vqn_ShellInterfaces.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/system/all_Internet.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "gui/forms/vqn_GUIFormAgent_Shared.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/support/vqn_GUIImages.h"
#include "shell/vqn_GUIFormInfo.h"
#include "shell/vqn_GUIFormMain.h"

namespace {

// How long the page may take to answer before the browser page says there is no connection.
constexpr int WebPageTimeout = 10000;

QVBoxLayout* TightVBox(QWidget* AWidget) {
  auto* layout = new QVBoxLayout(AWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// A dragged agent that is still alive: one of the agent container's agents.
TAgent* LiveAgentOf(const TObject* AObject) {
  const IMessageDirectory* directory = MessageCenter().Directory();
  if (!directory || !AObject) return nullptr;
  // AObject may already be freed, so it is compared by address and never dereferenced; the agent
  // handed back comes from the directory.
  for (QObject* object : directory->Agents())
    if (TAgent* agent = AgentOf(object); agent && static_cast<const TObject*>(agent) == AObject)
      return agent;
  return nullptr;
}

TAgent* WindowAgent(QObject* AWindow) {
  // Null for a window that is no message window or whose subject is no agent; AddWindow and
  // RemoveWindow then do nothing.
  const IMessageWindow* window = MessageWindowOf(AWindow);
  return window ? AgentOf(window->SubjectObject()) : nullptr;
}

} // namespace

// ---- icon list ----

TDesktopListView::TDesktopListView(QWidget* AOwner) : TAgentListView(AOwner, {}, {}) {
  setObjectName(QStringLiteral("DesktopListView"));
  SetViewStyleID(3);
  SetUpDesktopView(IconView());
}

void TDesktopListView::SetUpDesktopView(QAbstractItemView* AView) {
  AView->setFrameShape(QFrame::NoFrame);
  // Drops reach the viewport, not the view around it, and eventFilter looks for them there.
  AView->viewport()->setAcceptDrops(true);
}

void TDesktopListView::SetUpReportView(QTreeView* AView) {
  SetUpDesktopView(AView);
}

bool TDesktopListView::eventFilter(QObject* AWatched, QEvent* AEvent) {
  const bool viewport = IsViewport(AWatched);
  const QEvent::Type type = AEvent->type();
  if (viewport && (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
    // All three event classes derive from QDropEvent, so one cast serves them.
    auto* drop = static_cast<QDropEvent*>(AEvent);
    const auto* data = TDragObjectMimeData::From(drop->mimeData());
    // An agent from another control: its window opens; drags within the list move icons.
    if (data && data->Source != this) {
      TAgent* agent = LiveAgentOf(data->DragAgent);
      if (!agent) {
        // The agent was freed during the drag, or none was carried. The event is still consumed,
        // so the base does not see it.
        drop->ignore();
        return true;
      }
      // Entering and moving must be accepted too, or Qt would deliver no drop; the window opens on
      // the drop alone.
      drop->acceptProposedAction();
      if (type == QEvent::Drop) agent->Show(0, false);
      return true;
    }
  }
  return TAgentListView::eventFilter(AWatched, AEvent);
}

// ---- web page ----

TWebPageView::TWebPageView(QWidget* AParent) : QTextBrowser(AParent) {
  setObjectName(QStringLiteral("Browser"));
  setFrameShape(QFrame::NoFrame);
  // With this off a click only emits anchorClicked, and LinkClicked decides where it leads.
  setOpenLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, &TWebPageView::LinkClicked);
}

QVariant TWebPageView::loadResource(int AType, const QUrl& AName) {
  // A downloaded page reaches nothing: no image, style sheet or local file it names is read.
  Q_UNUSED(AType)
  Q_UNUSED(AName)
  return {};
}

void TWebPageView::LinkClicked(const QUrl& ALink) {
  // An absolute link stays as it is; a relative one is read against the base, so c.html on the
  // page /a/b.html becomes /a/c.html. A link left without a scheme matches neither test below and
  // is dropped.
  const QUrl target = FBase.resolved(ALink);
  // Only web addresses leave for the desktop's browser; a page cannot open files or programs.
  if (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https"))
    QDesktopServices::openUrl(target);
}

// ---- window ----

TGUIFormDesktopTool::TGUIFormDesktopTool(TAgent* AAgent)
    : TGUIFormToolAgent(AAgent), FWebPage(TGUIFormInfo::WebPage()) {
  setObjectName(QStringLiteral("GUIFormDesktopTool"));
  // Null when the panel has no box layout; the button and the selector are then made but not
  // placed in one.
  auto* controls = qobject_cast<QBoxLayout*>(PanelToolControl()->layout());
  FToolButtonToolControl = new QToolButton(PanelToolControl());
  FToolButtonToolControl->setObjectName(QStringLiteral("ToolButtonToolControl"));
  FToolButtonToolControl->setAutoRaise(true);
  FPopupMenuToolControl = new QMenu(this);
  FPopupMenuToolControl->setObjectName(QStringLiteral("PopupMenuToolControl"));
  // The actions come from the main window and are shared with it, so their state is the same in
  // both places. Without a main window the menu stays empty.
  if (const TGUIFormMain* main = TGUIFormMain::Instance()) {
    FToolButtonToolControl->setDefaultAction(main->Action(QStringLiteral("ActionShowDesktop")));
    FPopupMenuToolControl->addAction(main->Action(QStringLiteral("ActionShowDesktop")));
    FPopupMenuToolControl->addAction(main->Action(QStringLiteral("ActionShowBrowser")));
    FPopupMenuToolControl->addSeparator();
    FPopupMenuToolControl->addAction(main->Action(QStringLiteral("ActionCloseAllWindows")));
    FPopupMenuToolControl->addAction(main->Action(QStringLiteral("ActionMinimizeAllWindows")));
  }
  FToolButtonToolControl->setMenu(FPopupMenuToolControl);
  FToolButtonToolControl->setPopupMode(QToolButton::MenuButtonPopup);
  FComboBoxExDisplays = new QComboBox(PanelToolControl());
  FComboBoxExDisplays->setObjectName(QStringLiteral("ComboBoxExDisplays"));
  FComboBoxExDisplays->setMaxVisibleItems(20);
  FComboBoxExDisplays->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FComboBoxExDisplays->setMinimumContentsLength(24);
  // It fills what the button leaves of the desktop's row, however narrow a large font makes it.
  FComboBoxExDisplays->setSizePolicy(QSizePolicy::Ignored,
                                     FComboBoxExDisplays->sizePolicy().verticalPolicy());
  FComboBoxExDisplays->setEnabled(false);
  // The activated signal is emitted for the user's choice only, so the setCurrentIndex calls below
  // bring no window to the front.
  connect(FComboBoxExDisplays, &QComboBox::activated, this, &TGUIFormDesktopTool::DisplaySelected);
  if (controls) {
    // In place of the stretch behind the title.
    if (controls->count() > 0 && controls->itemAt(controls->count() - 1)->spacerItem())
      delete controls->takeAt(controls->count() - 1);
    controls->addWidget(FToolButtonToolControl);
    controls->addWidget(FComboBoxExDisplays, 1);
  }

  auto* content = TightVBox(PanelToolContent());
  FPanelListView = new QWidget(PanelToolContent());
  FPanelListView->setObjectName(QStringLiteral("PanelListView"));
  content->addWidget(FPanelListView, 1);
  FListView = new TDesktopListView(FPanelListView);
  FPanelBrowser = new QWidget(PanelToolContent());
  FPanelBrowser->setObjectName(QStringLiteral("PanelBrowser"));
  // Both panels have the same stretch. ShowDesktop and ShowBrowser each hide one and show the
  // other, so the visible one fills the content.
  content->addWidget(FPanelBrowser, 1);
  // MakeBrowserParts casts this layout to QVBoxLayout unchecked, so it has to exist and be of that
  // class before the browser is asked for.
  TightVBox(FPanelBrowser);
}

// Const because the getters Browser and LabelNoConnection call it; FBrowser doubles as the mark
// that both parts exist. ShowBrowser uses them straight away, so the lambda has to have run when
// BuildLateInFocusChain returns.
void TGUIFormDesktopTool::MakeBrowserParts() const {
  if (FBrowser) return;
  auto* self = const_cast<TGUIFormDesktopTool*>(this);
  // Made late, the parts take their old place in the Tab order, right after their panel.
  GUIFormAgentParts::BuildLateInFocusChain(FPanelBrowser->window(), FPanelBrowser, [self] {
    auto* browser = static_cast<QVBoxLayout*>(self->FPanelBrowser->layout());
    self->FBrowser = new TWebPageView(self->FPanelBrowser);
    browser->addWidget(self->FBrowser, 1);
    self->FLabelNoConnection =
        new QLabel(QStringLiteral("No Internet connection."), self->FPanelBrowser);
    self->FLabelNoConnection->setObjectName(QStringLiteral("LabelNoConnection"));
    self->FLabelNoConnection->setAlignment(Qt::AlignCenter);
    self->FLabelNoConnection->setFrameShape(QFrame::Panel);
    self->FLabelNoConnection->setFrameShadow(QFrame::Sunken);
    browser->addWidget(self->FLabelNoConnection, 1);
  });
}

void TGUIFormDesktopTool::CreateToolContent() {
  ShowDesktop();
}

void TGUIFormDesktopTool::ShowDesktop() {
  FPanelBrowser->hide();
  FPanelListView->show();
}

// The download runs inside this call, and its result picks which of the two parts shows. A failed
// fetch also clears the page of an earlier visit.
void TGUIFormDesktopTool::ShowBrowser() {
  MakeBrowserParts();
  FPanelListView->hide();
  FPanelBrowser->show();
  THTTPDownload download;
  download.SetTimeout(WebPageTimeout);
  download.OnProgress = ProgressControllerHandler(Progress());
  Progress().Init(100, QStringLiteral("Loading web page"));
  QStringList lines;
  const bool loaded = download.DownloadToStrings(FWebPage, lines);
  // Comes before the result is looked at, so that the progress ends after a failure as well.
  Progress().Stop();
  if (loaded) {
    // The text passed to setHtml carries no address, so LinkClicked needs this base to resolve the
    // page's relative links.
    FBrowser->SetBase(QUrl(FWebPage));
    FBrowser->setHtml(lines.join(QLatin1Char('\n')));
    FLabelNoConnection->hide();
    FBrowser->show();
  } else {
    FBrowser->clear();
    FBrowser->hide();
    FLabelNoConnection->show();
  }
}

// The position holds for the selector too. A null agent gives -1: it must not match the entry of
// an agent just freed, whose pointer also reads null.
int TGUIFormDesktopTool::IndexOfDisplay(const TAgent* AAgent) const {
  for (int i = 0; i < FDisplayAgents.size(); ++i)
    if (AAgent && FDisplayAgents.at(i).data() == AAgent) return i;
  return -1;
}

QList<TAgent*> TGUIFormDesktopTool::DisplayAgents() const {
  QList<TAgent*> agents;
  for (const QPointer<TAgent>& agent : FDisplayAgents)
    agents << agent.data();
  return agents;
}

void TGUIFormDesktopTool::UpdateSelector() {
  FComboBoxExDisplays->setEnabled(FComboBoxExDisplays->count() > 0);
}

void TGUIFormDesktopTool::AddWindow(QObject* AWindow) {
  TAgent* agent = WindowAgent(AWindow);
  if (!agent) return;
  int index = IndexOfDisplay(agent);
  // A second call for the same agent only selects its entry, with no duplicate and no second
  // connection to destroyed.
  if (index < 0) {
    FDisplayAgents << agent;
    FComboBoxExDisplays->addItem(WindowImage(agent->IconIndex()), agent->Caption());
    index = FComboBoxExDisplays->count() - 1;
    // A freed agent leaves the selector, whether or not its window said goodbye.
    connect(agent, &QObject::destroyed, FComboBoxExDisplays, [this] {
      // The pointer already reads null when destroyed is emitted, so dead entries are found by
      // that. Going backwards keeps the indexes still to be visited valid: with entries 1 and 2
      // dead, 2 goes first and 1 stays where it was.
      for (int i = int(FDisplayAgents.size()) - 1; i >= 0; --i)
        if (!FDisplayAgents.at(i)) {
          FDisplayAgents.removeAt(i);
          FComboBoxExDisplays->removeItem(i);
        }
      UpdateSelector();
    });
  }
  FComboBoxExDisplays->setCurrentIndex(index);
  UpdateSelector();
}

// Works only while the window still names its agent; after that the destroyed handler alone cleans
// the selector.
void TGUIFormDesktopTool::RemoveWindow(QObject* AWindow) {
  TAgent* agent = WindowAgent(AWindow);
  if (!agent) return;
  if (const int index = IndexOfDisplay(agent); index >= 0) {
    // Otherwise an agent whose window opens again would be connected twice.
    disconnect(agent, &QObject::destroyed, FComboBoxExDisplays, nullptr);
    FDisplayAgents.removeAt(index);
    FComboBoxExDisplays->removeItem(index);
    // The last entry becomes current: with three entries, removing one leaves index 1, and an
    // emptied selector gets -1, no selection.
    FComboBoxExDisplays->setCurrentIndex(FComboBoxExDisplays->count() - 1);
  }
  UpdateSelector();
  // Done whether or not the agent had an entry, so that no icon is left of a window closed while
  // minimised.
  FListView->RemoveAgent(agent);
}

void TGUIFormDesktopTool::DisplaySelected(int AIndex) {
  if (AIndex < 0 || AIndex >= FDisplayAgents.size()) return;
  if (TAgent* agent = FDisplayAgents.at(AIndex).data())
    Messenger()->Send(msgBringChildWindowToFront, TContact(agent));
}

void TGUIFormDesktopTool::MessageHandler(TAgentMessage& AMessage) {
  // Should the base's handling delete this window, the guard reads null and no member is touched
  // afterwards.
  const QPointer<TGUIFormDesktopTool> self(this);
  TGUIFormToolAgent::MessageHandler(AMessage);
  if (!self) return;
  TAgent* agent = AgentOf(AMessage.Agent.data());
  switch (AMessage.ID) {
  case msgChildWindowActivated: {
    const QSignalBlocker guard(FComboBoxExDisplays);
    // An agent without an entry yields -1, which leaves the selector with nothing selected.
    FComboBoxExDisplays->setCurrentIndex(IndexOfDisplay(agent));
    break;
  }
  case msgWindowMaximized:
  case msgWindowRestored:
    FListView->RemoveAgent(agent);
    break;
  case msgWindowMinimized:
    FListView->AddAgentLink(agent);
    break;
  case msgShowDesktop:
    ShowDesktop();
    break;
  case msgShowBrowser:
    ShowBrowser();
    break;
  default:
    break;
  }
}

void TGUIFormDesktopTool::Response_AgentRenamed(TAgentMessage& AMessage) {
  TGUIFormToolAgent::Response_AgentRenamed(AMessage);
  // The renamed agent is the message's sender, while MessageHandler above reads the Agent field.
  TAgent* agent = AgentOf(AMessage.Sender.data());
  if (!agent) return;
  // Handed on before the selector is searched, as an agent without an entry there may still have
  // an icon.
  FListView->MessageHandler(AMessage);
  if (const int index = IndexOfDisplay(agent); index >= 0) {
    const QSignalBlocker guard(FComboBoxExDisplays);
    FComboBoxExDisplays->setItemText(index, agent->Caption());
    FComboBoxExDisplays->setCurrentIndex(FComboBoxExDisplays->currentIndex());
  }
}
