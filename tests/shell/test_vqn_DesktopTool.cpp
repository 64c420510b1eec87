// The desktop tool: the selector of open agent windows, the icons of minimised ones, agents
// dropped on it, and the web page shown only when it can be fetched.
#include "ToolFixture.h"

#include "gui/forms/vqn_GUIAgentWindowFactory.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "shell/vqn_DesktopTool.h"
#include "shell/vqn_GUIFormDesktopTool.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Python's own web server on a loopback port, serving a folder.
class TWebPeer {
public:
  // Starts the server and blocks until it has printed its port. If nothing arrives in time or the
  // process cannot start, FPort stays 0, which the test checks before it uses the server.
  explicit TWebPeer(const QString& AFolder) {
    // Merged, so the port is found whether the server prints it as normal or as error output.
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free one, so parallel runs do not collide. "-u" turns off
    // Python's output buffering; without it the line with the port could stay in the buffer, as
    // the output goes to a pipe.
    FProcess.start(Q("/usr/bin/python3"), {Q("-u"), Q("-m"), Q("http.server"), Q("0"), Q("--bind"),
                                           Q("127.0.0.1"), Q("--directory"), AFolder});
    const QRegularExpression port(Q("port (\\d+)"));
    QString output;
    // The 10 seconds apply to each wait for new output, not to the loop as a whole.
    while (FPort == 0 && FProcess.waitForReadyRead(10000)) {
      output += QString::fromUtf8(FProcess.readAll());
      if (const auto match = port.match(output); match.hasMatch())
        FPort = match.captured(1).toInt();
    }
  }
  ~TWebPeer() { Stop(); }
  // May run twice, from the test and again from the destructor; on a process that has ended,
  // kill() has nothing to do. Waiting for the end matters, as the test next expects the address
  // not to answer.
  void Stop() {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  int Port() const { return FPort; }
  QString URL(const char* APath) const {
    return Q("http://127.0.0.1:%1/%2").arg(FPort).arg(QLatin1String(APath));
  }

private:
  QProcess FProcess;
  // 0 means that no port is known.
  int FPort{0};
};

class DesktopToolTest : public TToolFixture {
protected:
  void SetUp() override {
    TToolFixture::SetUp();
    // The factory has to be in place before an agent is shown. The services keep only its address;
    // the object itself is a member of this fixture.
    Services().AgentWindowFactory = &Factory;
    MakeToolManager();
    Host->Window.show();
    Form = qobject_cast<TGUIFormDesktopTool*>(Tool("TDesktopTool")->GUI());
    // A fatal failure in SetUp() keeps the test body from running, so the tests may use Form
    // without a check.
    ASSERT_NE(Form, nullptr);
  }
  TProbeAgent* OpenAgent(const char* AName) {
    auto* agent = Make<TProbeAgent>({.IntraClassName = Q(AName)});
    agent->Show(0, false);
    return agent;
  }
  // Null while the agent has no window, and also if its window is of another class.
  TGUIFormAgent* WindowOf(const TAgent* AAgent) const {
    return qobject_cast<TGUIFormAgent*>(AAgent->GUI());
  }
  // The texts in the selector's own order, so a comparison checks the order as well as the
  // content.
  QStringList Entries() const {
    QStringList entries;
    for (int i = 0; i < Form->ComboBoxExDisplays()->count(); ++i)
      entries << Form->ComboBoxExDisplays()->itemText(i);
    return entries;
  }

  TGUIAgentWindowFactory Factory;
  TGUIFormDesktopTool* Form{nullptr};
};

// The browser's page view and note, made when the browser first shows or is asked for, sit
// where the window made them: right after their panel in the Tab order, in its layout, in the
// tool's current font.
TEST_F(DesktopToolTest, TheBrowsersPartsMadeLateTakeTheirPlaceOrderAndFont) {
  QWidget* panel = Form->PanelBrowser();
  // Taken before the parts exist. Afterwards the chain must run from the panel through the page
  // view and the note to this widget, which shows that they were inserted and not appended.
  QWidget* following = panel->nextInFocusChain();
  // The tool's font changes while docked, before the parts are made.
  QFont larger = Form->PanelTool()->font();
  // Five points larger than before, so a part that came up with the default font would fail the
  // comparison below.
  larger.setPointSize(larger.pointSize() + 5);
  Form->PanelTool()->setFont(larger);

  TWebPageView* browser = Form->Browser();
  QLabel* note = Form->LabelNoConnection();
  ASSERT_NE(browser, nullptr);
  ASSERT_NE(note, nullptr);
  // Asking again returns the same object; the view is made once.
  EXPECT_EQ(Form->Browser(), browser);
  EXPECT_EQ(panel->nextInFocusChain(), browser);
  // The page view brings child widgets that sit in the chain too, so the walk passes over them
  // until it reaches the note. The chain is a ring: the fatal check ends the walk at the first
  // foreign widget.
  for (QWidget* widget = browser; widget != note; widget = widget->nextInFocusChain())
    ASSERT_TRUE(widget == browser || browser->isAncestorOf(widget))
        << widget->metaObject()->className();
  EXPECT_EQ(note->nextInFocusChain(), following);

  auto* layout = qobject_cast<QBoxLayout*>(panel->layout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->count(), 2);
  EXPECT_EQ(layout->indexOf(browser), 0);
  EXPECT_EQ(layout->indexOf(note), 1);
  EXPECT_EQ(layout->stretch(0), 1);
  EXPECT_EQ(layout->stretch(1), 1);
  for (const QWidget* part : {static_cast<QWidget*>(browser), static_cast<QWidget*>(note)}) {
    EXPECT_EQ(part->font(), larger);
    // isHidden() tells whether a widget itself was hidden, not whether it can be seen. The parts
    // are ready to show and are out of sight only because their panel is hidden.
    EXPECT_FALSE(part->isHidden());
    EXPECT_TRUE(panel->isHidden());
  }
  EXPECT_EQ(note->text(), Q("No Internet connection."));
}

TEST_F(DesktopToolTest, TheSelectorListsTheOpenWindowsOfVisibleAgents) {
  // The docked tools' own windows are not listed.
  EXPECT_TRUE(Entries().isEmpty());
  EXPECT_FALSE(Form->ComboBoxExDisplays()->isEnabled());
  EXPECT_EQ(Form->ComboBoxExDisplays()->maxVisibleItems(), 20);

  TProbeAgent* first = OpenAgent("First");
  TProbeAgent* second = OpenAgent("Second");
  EXPECT_EQ(Entries(), QStringList({first->Caption(), second->Caption()}));
  // The window opened last is the selected one.
  EXPECT_EQ(Form->ComboBoxExDisplays()->currentIndex(), 1);
  EXPECT_TRUE(Form->ComboBoxExDisplays()->isEnabled());

  // Activation selects a window's entry.
  WindowOf(first)->FormActivate();
  EXPECT_EQ(Form->ComboBoxExDisplays()->currentIndex(), 0);

  // Closing removes the entry and selects the last; the last closed leaves it disabled.
  WindowOf(first)->close();
  EXPECT_EQ(Entries(), QStringList({second->Caption()}));
  EXPECT_EQ(Form->ComboBoxExDisplays()->currentIndex(), 0);
  WindowOf(second)->close();
  EXPECT_TRUE(Entries().isEmpty());
  EXPECT_FALSE(Form->ComboBoxExDisplays()->isEnabled());

  // A freed agent whose window did not say goodbye (as while the program closes) leaves the
  // selector too.
  TProbeAgent* third = OpenAgent("Third");
  ASSERT_EQ(Entries().size(), 1);
  // The flag is global, so it is set just around the removal and cleared at once; left on, it
  // would change how the rest of the program behaves in later tests.
  ApplicationClosing = true;
  Container->RemoveAgent(third);
  ApplicationClosing = false;
  EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(DesktopToolTest, MinimisedWindowsShowAsIconsUntilRestoredOrMaximised) {
  TProbeAgent* agent = OpenAgent("Icon");
  TGUIFormAgent* window = WindowOf(agent);
  // State 1 is minimised, 0 restored and 2 maximised. State 1 comes twice so that both ways out of
  // it start from a window that has an icon.
  const struct {
    int State;
    bool Icon;
  } cases[] = {{1, true}, {0, false}, {1, true}, {2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.State);
    window->SetDisplayState(c.State);
    // The index is negative when the agent has no icon.
    EXPECT_EQ(Form->ListView()->IndexOfAgent(agent) >= 0, c.Icon);
  }
  // Choosing the entry brings the minimised window back.
  window->SetDisplayState(1);
  // Entry 0 is this agent, as its window is the only one open.
  Form->DisplaySelected(0);
  EXPECT_FALSE(window->isMinimized());
  EXPECT_LT(Form->ListView()->IndexOfAgent(agent), 0);
}

TEST_F(DesktopToolTest, AnAgentDroppedFromAnotherControlOpensItsWindow) {
  auto* agent = Make<TProbeAgent>({.IntraClassName = Q("Dropped")});
  QWidget elsewhere;
  // The events are sent to the viewport, because that is the widget on which an item view receives
  // drops. The result tells whether the view accepted the event.
  const auto drop = [this](QEvent::Type AType, QMimeData* AData) {
    QWidget* viewport = Form->ListView()->IconView()->viewport();
    if (AType == QEvent::Drop) {
      QDropEvent event(QPointF(5, 5), Qt::MoveAction, AData, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(viewport, &event);
      return event.isAccepted();
    }
    QDragEnterEvent event(QPoint(5, 5), Qt::MoveAction, AData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
    return event.isAccepted();
  };
  TDragObjectMimeData data;
  data.DragAgent = agent;
  // A source other than the list itself marks the drag as coming from another control.
  data.Source = &elsewhere;
  EXPECT_TRUE(drop(QEvent::DragEnter, &data));
  // Entering is accepted but opens nothing yet; the window appears with the drop.
  EXPECT_EQ(agent->GUI(), nullptr);
  EXPECT_TRUE(drop(QEvent::Drop, &data));
  ASSERT_NE(WindowOf(agent), nullptr);
  EXPECT_TRUE(WindowOf(agent)->isVisible());

  // An agent freed since the drag began is refused.
  TDragObjectMimeData stale;
  stale.DragAgent = Make<TProbeAgent>({.IntraClassName = Q("Stale")});
  stale.Source = &elsewhere;
  // The drag data still holds the pointer of the removed agent. The refusal must come at the enter
  // event, before a drop is possible.
  Container->RemoveAgent(dynamic_cast<TAgent*>(stale.DragAgent));
  EXPECT_FALSE(drop(QEvent::DragEnter, &stale));
}

TEST_F(DesktopToolTest, TheReportViewMadeWhenChosenIsSetUpAsTheIconView) {
  TDesktopListView* list = Form->ListView();
  // The report view does not exist until its menu item is chosen, so settings given to the icon
  // view earlier must be applied to it when it is made.
  EXPECT_FALSE(list->HasReportView());
  list->MIViewStyleReport()->trigger();
  ASSERT_TRUE(list->HasReportView());
  // Both views go through the same checks, so a setting made on one and forgotten on the other
  // shows up under its class name.
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(list->ReportView()),
                                  static_cast<QAbstractItemView*>(list->IconView())}) {
    SCOPED_TRACE(view->metaObject()->className());
    EXPECT_EQ(view->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(view->viewport()->acceptDrops());
  }
  // An agent dropped on it from elsewhere opens its window.
  auto* agent = Make<TProbeAgent>({.IntraClassName = Q("Dropped")});
  QWidget elsewhere;
  TDragObjectMimeData data;
  data.DragAgent = agent;
  data.Source = &elsewhere;
  // The report view has a viewport of its own, so drops must work there separately from the icon
  // view.
  QWidget* viewport = list->ReportView()->viewport();
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_NE(WindowOf(agent), nullptr);
  EXPECT_TRUE(WindowOf(agent)->isVisible());
}

TEST_F(DesktopToolTest, TheWebPageIsShownAsTextOnlyWhenItCanBeFetched) {
  QTemporaryDir site;
  QFile page(site.filePath(Q("index.html")));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<html><body><h1>PEMLA News</h1><p>Release notes</p>"
             "<img src=\"file:///etc/hostname\"><a href=\"more.html\">More</a></body></html>");
  // Closing writes out the buffered text; the server reads the file from disk.
  page.close();
  TWebPeer peer(site.path());
  ASSERT_GT(peer.Port(), 0);

  const struct {
    const char* Address;
    bool Shown;
  } cases[] = {{"index.html", true}, {"missing.html", false}};
  // The address is set before the message that shows the browser. The panels switch the same way
  // in both cases; what differs is whether the page view or the note is visible within the browser
  // panel. The missing file makes the server answer with an error, which counts as not fetched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Address);
    Form->SetWebPage(peer.URL(c.Address));
    Tool("TDesktopTool")->Messenger()->Send(msgShowBrowser, TContact(Tool("TDesktopTool")));
    EXPECT_TRUE(Form->PanelListView()->isHidden());
    EXPECT_FALSE(Form->PanelBrowser()->isHidden());
    EXPECT_EQ(Form->Browser()->isHidden(), !c.Shown);
    EXPECT_EQ(Form->LabelNoConnection()->isHidden(), c.Shown);
    EXPECT_EQ(Form->Browser()->toPlainText().contains(Q("PEMLA News")), c.Shown);
  }
  EXPECT_EQ(Form->LabelNoConnection()->text(), Q("No Internet connection."));
  // Nothing the page names is read.
  EXPECT_FALSE(Form->Browser()
                   ->loadResource(QTextDocument::ImageResource, QUrl(Q("file:///etc/hostname")))
                   .isValid());

  // No server at all.
  const QString gone = peer.URL("index.html");
  peer.Stop();
  Form->SetWebPage(gone);
  Form->ShowBrowser();
  EXPECT_TRUE(Form->Browser()->isHidden());
  EXPECT_FALSE(Form->LabelNoConnection()->isHidden());

  // Going back switches the two panels again, even after a failed fetch.
  Form->ShowDesktop();
  EXPECT_FALSE(Form->PanelListView()->isHidden());
  EXPECT_TRUE(Form->PanelBrowser()->isHidden());
}

} // namespace
