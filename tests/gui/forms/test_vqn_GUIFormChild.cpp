/*
 * Checks how a child form opens, changes its display state, activates, closes and takes its
 * caption and icon. A test makes a form for the fixture's Subject, drives it with SetDisplayState,
 * messages or plain Qt window calls, and then reads the window itself and what the fixture's
 * DesktopTool recorded. That log already gains an entry when the form is made, so tests interested
 * in later steps clear it first. The geometry tests show real windows and measure their frames
 * against the free area of the screen.
 */
#include "FormFakes.h"
#include "VirtualDisplay.h"

#include "core/bus/vqn_MessageIDs.h"
#include "gui/forms/vqn_GUIFormChild.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

class TEditChild : public TGUIFormChild {
public:
  explicit TEditChild(QObject* ASubject) : TGUIFormChild(ASubject) {
    auto* layout = new QVBoxLayout(this);
    Edit = new QLineEdit(this);
    // This unnamed edit stands before Edit in the layout and in the tab order, so focus landing on
    // Edit shows that GetDefaultControl was asked rather than the first control taken.
    layout->addWidget(new QLineEdit(this));
    layout->addWidget(Edit);
  }
  int GetIconIndex() const override { return IconIndex; }
  QLineEdit* Edit{nullptr};
  // Init reads the index through GetIconIndex, so a change here needs another Init to show; -1
  // leaves the window without an icon.
  int IconIndex{-1};

protected:
  QWidget* GetDefaultControl() const override { return Edit; }
};

class GUIFormChildTest : public TFormTest {
protected:
  TEditChild* MakeChild() {
    auto* child = Keep(MakeGUIForm<TEditChild>(&Subject));
    child->resize(300, 200);
    return child;
  }
};

TEST_F(GUIFormChildTest, ATopLevelWindowOfTheMainWindowRegisteredWithTheDesktopTool) {
  auto* child = Keep(MakeGUIForm<TGUIFormChild>(&Subject));
  EXPECT_EQ(child->parentWidget(), &Main);
  EXPECT_TRUE(child->isWindow());
  EXPECT_FALSE(child->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(child->Subject(), &Subject);
  EXPECT_EQ(child->SubjectObject(), &Subject);
  EXPECT_EQ(DesktopTool.Log, QStringList{QStringLiteral("add")});
  EXPECT_EQ(DesktopTool.Windows, QList<QObject*>{child});
  const QRect area = Main.geometry();
  // The form opens centred on the main window, with integer division: a 300 pixel wide child over
  // an 800 pixel wide main window whose left edge is 100 gets x = 100 + 500 / 2 = 350.
  EXPECT_EQ(child->pos(), QPoint(area.left() + (area.width() - child->width()) / 2,
                                 area.top() + (area.height() - child->height()) / 2));
}

TEST_F(GUIFormChildTest, WithoutMainWindowAndDesktopToolParentlessAndUnregistered) {
  // Both services go before the form is made, because making it is what registers it and picks its
  // parent. The fixture's DesktopTool object itself lives on, so its empty log at the end shows
  // that no step reached it.
  Services().DesktopTool = nullptr;
  Services().MainWindow = nullptr;
  auto* child = Keep(MakeGUIForm<TEditChild>(&Subject));
  EXPECT_EQ(child->parentWidget(), nullptr);
  child->SetDisplayState(wsMinimized);
  child->FormActivate();
  child->close();
  ProcessDeferredDeletes();
  EXPECT_TRUE(DesktopTool.Log.isEmpty());
}

TEST_F(GUIFormChildTest, DisplayStatesShowHideAndReachTheDesktopToolInOrder) {
  TEditChild* child = MakeChild();
  // Drops the "add" entry that making the form left, so that the log below holds the three state
  // changes alone.
  DesktopTool.Log.clear();

  child->SetDisplayState(wsMaximized);
  EXPECT_TRUE(child->isVisible());
  EXPECT_TRUE(child->windowState().testFlag(Qt::WindowMaximized));
  EXPECT_EQ(child->focusWidget(), child->Edit);

  child->SetDisplayState(wsMinimized);
  EXPECT_FALSE(child->isVisible());
  EXPECT_TRUE(child->windowState().testFlag(Qt::WindowMaximized))
      << "hiding keeps the window state";

  child->SetDisplayState(wsNormal);
  EXPECT_TRUE(child->isVisible());
  EXPECT_FALSE(child->windowState().testFlag(Qt::WindowMaximized));

  // The entries are message IDs in the order of the calls: maximised gave 32947, minimised 32948
  // and normal 32949.
  EXPECT_EQ(DesktopTool.Log, (QStringList{QStringLiteral("32947"), QStringLiteral("32948"),
                                          QStringLiteral("32949")}));
  for (const TAgentMessage& message : DesktopTool.Received) {
    EXPECT_EQ(message.Sender.data(), child);
    EXPECT_EQ(message.Agent.data(), &Subject) << "a child window speaks for its subject";
    EXPECT_EQ(message.TaskID, -1);
  }
}

TEST_F(GUIFormChildTest, BringToFrontMessageRestoresAMinimisedWindow) {
  TEditChild* child = MakeChild();
  // Maximising first gives the window a state other than normal to come back to; a restore that
  // simply chose wsNormal would fail the check below.
  child->SetDisplayState(wsMaximized);
  child->SetDisplayState(wsMinimized);
  DesktopTool.Log.clear();
  Subject.Received.clear();
  TMessenger messenger(&Subject);
  messenger.Send(msgBringChildWindowToFront, TContact(child));
  EXPECT_TRUE(child->isVisible());
  EXPECT_EQ(child->DisplayState(), wsMaximized);
  EXPECT_EQ(DesktopTool.Log, QStringList{QStringLiteral("32947")});
}

TEST_F(GUIFormChildTest, ActivationTellsTheDesktopTool) {
  TEditChild* child = MakeChild();
  child->SetDisplayState(wsNormal);
  DesktopTool.Log.clear();
  child->activateWindow();
  // activateWindow is a request that the window system may answer later or not at all, so Qt's
  // active window is set directly as well. The assertion after it keeps the log check from judging
  // a window that did not become active.
  QApplication::setActiveWindow(child);
  QCoreApplication::processEvents();
  ASSERT_TRUE(child->isActiveWindow());
  EXPECT_EQ(DesktopTool.Log, QStringList{QStringLiteral("32944")});
}

TEST_F(GUIFormChildTest, ClosingUnregistersAndFreesExceptWhileTheApplicationCloses) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "application closing" : "window closed");
    // The guarded pointer turns null when the form is deleted. The deletion is deferred, so the
    // check has to wait until ProcessDeferredDeletes has run.
    QPointer<TEditChild> child = MakeChild();
    child->SetDisplayState(wsNormal);
    DesktopTool.Log.clear();
    ApplicationClosing = closing;
    child->close();
    ProcessDeferredDeletes();
    EXPECT_TRUE(child.isNull());
    // The form is freed in both rounds; what differs is that a closing application gets no
    // "remove" entry.
    EXPECT_EQ(DesktopTool.Log, closing ? QStringList() : QStringList{QStringLiteral("remove")});
  }
}

// A window manager frames a window where it was asked to be and adds its title bar and borders
// (up to 16 by 40 pixels) around it: the framed window lies within the free area of the screen.
TEST_F(GUIFormChildTest, AWindowOpensWithRoomForTheFrameAWindowManagerAdds) {
  const QRect area = Main.screen()->availableGeometry();
  const QSize room(16, 40);
  // The room is reserved by the test itself, so the check also has meaning on a platform that
  // draws no frame. With a free height of 600 the second case asks for 570, and 570 + 40 = 610
  // does not fit: the form has to open smaller than it was asked to.
  const struct {
    const char* Case;
    QSize Size;
    QRect Main; // relative to the free area's top left
  } cases[] = {
      {"wider and higher than the screen, main window filling it", {1200, 900}, {0, 0, 0, 0}},
      {"just below the screen's height, main window filling it",
       {600, area.height() - 30},
       {0, 0, 0, 0}},
      {"half the screen, main window at the bottom",
       {400, area.height() / 2},
       {0, area.height() - 100, 300, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // A rectangle of zero width and height is null to Qt and stands for the whole free area here;
    // the others are moved from the area's origin to its place on the screen.
    Main.setGeometry(c.Main.isNull() ? area : c.Main.translated(area.topLeft()));
    auto* child = Keep(MakeGUIForm<TEditChild>(&Subject));
    child->resize(c.Size);
    child->show();
    QApplication::processEvents();
    const QRect frame = child->frameGeometry();
    // expandedTo takes the larger value in each direction: a real frame bigger than the reserved
    // room counts in full, and a missing or thinner one is counted as 16 by 40.
    const QRect framed(frame.topLeft(), frame.size().expandedTo(child->size() + room));
    EXPECT_TRUE(area.contains(framed))
        << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
    child->close();
  }
}

// A child window's title bar never covers the main window's menus: its frame lies below the menu
// bar however large its content makes it, and within the screen.
TEST_F(GUIFormChildTest, AWindowOpensBelowTheMainWindowsMenuBar) {
  const QRect area = Main.screen()->availableGeometry();
  auto* bar = new QMenuBar(&Main);
  bar->addMenu(QStringLiteral("File"));
  bar->setGeometry(0, 0, area.width(), 24);
  Main.setGeometry(area);
  Main.show();
  QApplication::processEvents();
  // The point just under the bar's last row, in screen coordinates. The assertion after it makes
  // sure that the bar takes up room, since otherwise any window within the free area would pass.
  const int below = bar->mapToGlobal(QPoint(0, bar->height())).y();
  ASSERT_GT(below, area.top());
  for (const QSize size : {QSize(400, 300), QSize(600, area.height() - 30), QSize(1200, 900)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    auto* child = Keep(MakeGUIForm<TEditChild>(&Subject));
    child->resize(size);
    child->show();
    QApplication::processEvents();
    const QRect frame = child->frameGeometry();
    EXPECT_GE(frame.top(), below);
    const QRect framed(frame.topLeft(), frame.size().expandedTo(child->size() + QSize(16, 40)));
    EXPECT_TRUE(area.contains(framed))
        << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
    child->close();
  }
}

TEST_F(GUIFormChildTest, CaptionAndIcon) {
  TEditChild* child = MakeChild();
  child->UpdateCaption(QStringLiteral("Prices"));
  EXPECT_EQ(child->windowTitle(), QStringLiteral("Prices"));
  // An empty caption falls back to the name of the base class, not to that of TEditChild.
  child->UpdateCaption(QString());
  EXPECT_EQ(child->windowTitle(), QStringLiteral("TGUIFormChild"));

  child->Init();
  EXPECT_TRUE(child->windowIcon().isNull()) << "icon index -1";
  // The icon of the agent's index comes from the icon theme.
  child->IconIndex = 3;
  child->Init();
  EXPECT_EQ(child->windowIcon().name(), QStringLiteral("system-users"));
  // An icon can carry a theme name and still have nothing to draw, so the picture itself is
  // checked for opaque pixels.
  EXPECT_GT(OpaquePixels(child->windowIcon()), 50);
}

} // namespace

// Under X11 a child window is transient for the program's group rather than for the main window,
// which a window manager would minimise along with it. The test runs this program again on a
// virtual display of its own, where the same test checks the window the toolkit maps.
TEST_F(GUIFormChildTest, UnderX11AChildWindowIsTransientForTheGroupNotTheMainWindow) {
  // The test plays two parts. On xcb it checks the window and returns; on another platform it
  // starts itself again on a new display, where this branch is taken.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    TEditChild* child = MakeChild();
    Main.show();
    child->SetDisplayState(wsNormal);
    QCoreApplication::processEvents();
    const QWindow* parent = child->windowHandle()->transientParent();
    ASSERT_NE(parent, nullptr);
    // A foreign window is one that wraps a native handle Qt did not create as a window of its own,
    // which tells the group's window from the main window.
    EXPECT_EQ(parent->type(), Qt::ForeignWindow);
    EXPECT_NE(parent, Main.windowHandle());
    return;
  }
  // The text selects the test to run on the new display, so it has to change along with the suite
  // or test name.
  TVirtualDisplay::RunTestOnNewDisplay(
      false, QStringLiteral(
                 "GUIFormChildTest.UnderX11AChildWindowIsTransientForTheGroupNotTheMainWindow"));
}
