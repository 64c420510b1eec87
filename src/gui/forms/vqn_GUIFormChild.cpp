#include "gui/forms/vqn_GUIFormChild.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include "core/agents/vqn_ShellInterfaces.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "gui/support/vqn_GUIImages.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace {

// What a window manager's title bar and borders take around a window whose frame is not known
// yet: room for a common title bar, or the main window's frame when that is larger.
QSize FormChildFrameRoom(const QWidget* AMain) {
  const QSize common(16, 40);
  return AMain ? (AMain->frameGeometry().size() - AMain->size()).expandedTo(common) : common;
}

// The free area of the screen for a child window: below the main window's menu bar where that
// bar lies at the top of the screen, so no title bar covers the menus.
QRect FormChildFreeArea(const QScreen* AScreen, const QWidget* AMain) {
  QRect area = AScreen->availableGeometry();
  const auto* bar = AMain && AMain->isVisible()
                        ? AMain->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)
                        : nullptr;
  if (!bar || !bar->isVisible()) return area;
  const int below = bar->mapToGlobal(QPoint(0, bar->height())).y();
  if (below > area.top() && below - area.top() < area.height() / 4) area.setTop(below);
  return area;
}

// The X11 root window, read through the xcb library that Qt's X11 platform has loaded; 0 on any
// other platform. Declared here from the library's stable C interface, so building needs no X
// headers.
std::uint32_t FormChildX11Root() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return 0;
  void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return 0;
  struct ScreenIterator {
    const std::uint32_t* data; // the screen record opens with its root window
    int rem;
    int index;
  };
  using GetSetup = const void* (*)(xcb_connection_t*);
  using RootsIterator = ScreenIterator (*)(const void*);
  const auto getSetup = reinterpret_cast<GetSetup>(dlsym(library, "xcb_get_setup"));
  const auto roots = reinterpret_cast<RootsIterator>(dlsym(library, "xcb_setup_roots_iterator"));
  std::uint32_t root = 0;
  if (getSetup && roots) {
    const void* setup = getSetup(x11->connection());
    const ScreenIterator first = setup ? roots(setup) : ScreenIterator{nullptr, 0, 0};
    if (first.data && first.rem > 0) root = *first.data;
  }
  dlclose(library);
  return root;
}

// The stand-in for the root window that child windows name as their transient parent: under X11
// a window transient for the root is transient for its whole group. A window manager keeps it above
// the main window yet minimises it alone, where a window transient for the main window goes down
// with it and takes the program along. Null where there is no X11.
QWindow* FormChildGroupParent() {
  static QPointer<QWindow> parent;
  static bool asked = false;
  if (!asked && qGuiApp) {
    asked = true;
    if (const std::uint32_t root = FormChildX11Root()) {
      parent = QWindow::fromWinId(root);
      // A foreign window is only a handle: deleting it leaves the root window alone.
      QObject::connect(qGuiApp, &QCoreApplication::aboutToQuit, parent, &QObject::deleteLater);
    }
  }
  return parent;
}

} // namespace

TGUIFormChild::TGUIFormChild(QObject* ASubject)
    // Owned by the main window, so it stays above it without covering other programs. A plain
    // window with a parent gets no transient hint under X11, and a window manager drops it behind
    // the main window at the first click there; a tool window is transient for its parent. The
    // buttons of a plain window are asked for, since the window states take them.
    : TGUIForm(MainWindowWidget(), ChildWindowFlags), FSubject(ASubject) {
  // Closing frees the window.
  setAttribute(Qt::WA_DeleteOnClose);
  if (QWidget* main = MainWindowWidget()) main->installEventFilter(this);
}

TGUIFormChild::~TGUIFormChild() = default;

IMainWindow* TGUIFormChild::MainWindow() {
  return Services().MainWindow;
}

QWidget* TGUIFormChild::MainWindowWidget() {
  const IMainWindow* main = MainWindow();
  return main ? qobject_cast<QWidget*>(main->MainWindowObject()) : nullptr;
}

IDesktopTool* TGUIFormChild::DesktopTool() {
  return Services().DesktopTool;
}

void TGUIFormChild::AfterConstruction() {
  TGUIForm::AfterConstruction();
  if (const QWidget* main = MainWindowWidget()) {
    const QRect area = main->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  if (IDesktopTool* tool = DesktopTool()) tool->AddWindow(this);
}

void TGUIFormChild::showEvent(QShowEvent* AEvent) {
  // Named before the toolkit maps the window, which is when it tells the window manager.
  if (QWindow* group = FormChildGroupParent();
      group && windowHandle() && windowHandle()->transientParent() != group)
    windowHandle()->setTransientParent(group);
  if (!AEvent->spontaneous() && !FPlaced) {
    // Placed and laid out by now: its content may ask for more than the screen holds, and
    // centred on a main window that reaches beyond the free area its title bar could be lost.
    FPlaced = true;
    FitIntoScreen();
    KeepOnScreen();
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
  }
  TGUIForm::showEvent(AEvent);
}

const QScreen* TGUIFormChild::WindowScreen() const {
  if (const QWidget* main = MainWindowWidget()) return main->screen();
  return screen() ? screen() : QGuiApplication::primaryScreen();
}

void TGUIFormChild::FitIntoScreen() {
  const QScreen* screen = WindowScreen();
  if (!screen) return;
  // Room for the title bar and borders the window manager adds.
  const QSize room =
      FormChildFreeArea(screen, MainWindowWidget()).size() - FormChildFrameRoom(MainWindowWidget());
  // An explicit minimum keeps the layout from growing the window with its content, as a large
  // font would, beyond the screen; the user can still resize it.
  const QSize demanded = layout() ? layout()->totalMinimumSize() : minimumSizeHint();
  // Only a changed minimum counts as explicit, and the layout may have set the same one.
  setMinimumSize(0, 0);
  setMinimumSize(demanded.boundedTo(room).expandedTo(QSize(1, 1)));
  // Texts grow with the font, and so does the room the window gives them. The size is scaled
  // from the one the window has at the standard font, taken anew only when the user changed the
  // size: a large font's size cut by the screen would shrink the window on the way back.
  const double scale = FontScale();
  if (size() != FFittedSize) FStandardSize = QSizeF(size()) / FFittedScale;
  FFittedScale = scale;
  resize((FStandardSize * scale).toSize().expandedTo(demanded).boundedTo(room));
  FFittedSize = size();
}

void TGUIFormChild::KeepOnScreen() {
  const QScreen* screen = WindowScreen();
  if (!screen) return;
  const QWidget* main = MainWindowWidget();
  const QRect area = FormChildFreeArea(screen, main);
  // The frame the window manager adds must fit too, or an edge lies off the screen.
  const QSize frame = frameGeometry().size().expandedTo(size() + FormChildFrameRoom(main));
  const QPoint target(
      std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
      std::clamp(y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
  // A framed window moves by its frame. Before the first map there is no frame yet and a move
  // places the client: once the window manager has framed it, it is kept on the screen again by
  // its own frame, title bar included.
  move(target);
}

void TGUIFormChild::FontApplied() {
  if (!FPlaced) return;
  FitIntoScreen();
  KeepOnScreen();
}

void TGUIFormChild::UpdateCaption(const QString& AText) {
  setWindowTitle(AText.isEmpty() ? QString::fromLatin1(metaObject()->className()) : AText);
}

void TGUIFormChild::InitIcon() {
  const int index = GetIconIndex();
  if (index != -1) setWindowIcon(WindowImage(index));
}

void TGUIFormChild::MessageHandler(TAgentMessage& AMessage) {
  TGUIForm::MessageHandler(AMessage);
  if (AMessage.ID == msgBringChildWindowToFront) BringToTop();
}

void TGUIFormChild::SetDisplayState(int AState) {
  TGUIForm::SetDisplayState(AState);
  const QScopedValueRollback guard(FApplyingState, true);
  FHiddenWithMain = false;
  const auto showAndFocus = [this] {
    try {
      show();
      if (QWidget* control = DefaultControl()) control->setFocus();
    } catch (const std::exception&) {
      // A window that failed to show still takes its state and tells the desktop tool.
    }
  };
  const Qt::WindowStates keep =
      windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
  switch (AState) {
  case wsNormal:
    showAndFocus();
    setWindowState(keep);
    SendToDesktopTool(msgWindowRestored);
    break;
  case wsMinimized:
    // Minimised windows are hidden; the desktop tool lists them.
    try {
      hide();
    } catch (const std::exception&) {
    }
    SendToDesktopTool(msgWindowMinimized);
    break;
  case wsMaximized:
    showAndFocus();
    setWindowState(keep | Qt::WindowMaximized);
    SendToDesktopTool(msgWindowMaximized);
    break;
  default:
    break;
  }
}

void TGUIFormChild::FormActivate() {
  SendToDesktopTool(msgChildWindowActivated);
}

void TGUIFormChild::FormClose() {
  if (ApplicationClosing) return;
  if (IDesktopTool* tool = DesktopTool()) tool->RemoveWindow(this);
}

void TGUIFormChild::SendToDesktopTool(qint32 AMessageID) {
  const IDesktopTool* tool = DesktopTool();
  QObject* target = tool ? tool->DesktopToolObject() : nullptr;
  if (!target) return;
  Messenger()->Send(AMessageID, TContact(target));
}

void TGUIFormChild::changeEvent(QEvent* AEvent) {
  TGUIForm::changeEvent(AEvent);
  if (AEvent->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

bool TGUIFormChild::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // Shown on the screen with the frame a window manager added: placed once more by that frame.
  if (AEvent->type() == QEvent::Expose && AWatched == windowHandle() && !FFramed &&
      windowHandle()->isExposed() && frameGeometry() != geometry()) {
    FFramed = true;
    KeepOnScreen();
  }
  // A window manager leaves a window that is transient for the group up when the main window goes
  // down, or takes it along: either way the program's windows go and come back together, and the
  // desktop tool keeps the window's own state.
  if (AEvent->type() == QEvent::WindowStateChange && AWatched == MainWindowWidget()) {
    const bool mainDown = static_cast<QWidget*>(AWatched)->isMinimized();
    if (mainDown && isVisible()) {
      FHiddenWithMain = true;
      hide();
    } else if (!mainDown && FHiddenWithMain) {
      FHiddenWithMain = false;
      show();
    }
  }
  return TGUIForm::eventFilter(AWatched, AEvent);
}

void TGUIFormChild::closeEvent(QCloseEvent* AEvent) {
  TGUIForm::closeEvent(AEvent);
  if (AEvent->isAccepted()) FormClose();
}
