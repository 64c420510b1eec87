/*
 * Shows the progress of a long run in a fixed-size window that stays on top, and lets the user
 * break the run off with ESC. The running code sets the maximum, moves the position and calls
 * ProcessMessages now and then, which lets key events through. A confirmed ESC stops nothing by
 * itself: it stores the bar's value, which the running code reads with BreakPosition. InitWindow
 * resets position and break mark, so one window can serve several runs. Showing or focusing the
 * window remembers the active one, and hiding hands the keys back to it.
 */
#include "gui/dialogs/vqn_FormProgress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSet>
#include <QWindow>

#include <algorithm>

TFormProgress::TFormProgress(QWidget* AParent)
    : QWidget(AParent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("Progress"));
  setToolTip(QStringLiteral("Press ESC to cancel operation"));
  setFixedSize(431, 146);
  setFocusPolicy(Qt::StrongFocus);

  FPanelTop = new QFrame(this);
  FPanelTop->setGeometry(0, 0, 431, 59);
  FPanelTop->setAutoFillBackground(true);
  QPalette white = FPanelTop->palette();
  white.setColor(QPalette::Window, Qt::white);
  FPanelTop->setPalette(white);
  auto* bevel = new QFrame(this);
  bevel->setGeometry(0, 59, 431, 2);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);

  FLabelWait = new QLabel(QStringLiteral("Please wait ..."), FPanelTop);
  QFont bold = FLabelWait->font();
  bold.setBold(true);
  FLabelWait->setFont(bold);
  FLabelWait->setGeometry(10, 21, 411, 20);

  FProgressBar = new QProgressBar(this);
  FProgressBar->setGeometry(22, 80, 385, 17);
  FProgressBar->setTextVisible(false);
  // A range of 0 to 0 would make QProgressBar show its busy animation; 0 to 1 at value 0 shows an
  // empty bar until SetMaximum.
  FProgressBar->setRange(0, 1);
  FProgressBar->setValue(0);

  FLabelStep = new QLabel(this);
  FLabelStep->setGeometry(22, 103, 385, 16);
  FLabelStep->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

  FLabelCancel = new QLabel(QStringLiteral("Press ESC to cancel "), this);
  FLabelCancel->setGeometry(22, 126, 400, 16);
  FLabelCancel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

TFormProgress::~TFormProgress() {
  // The override cursor belongs to the whole application: left set here, it would outlive the
  // window.
  SetWaitCursor(false);
}

void TFormProgress::InitWindow(const QString& ACaption, const QString& AInfo) {
  FPosition = 0;
  FBreakPosition = -1;
  // Cleared before SetWaitText, which keeps the label's present text when AInfo is empty: the old
  // run's text would stay instead of "Processing ...".
  FLabelWait->clear();
  setWindowTitle(ACaption.isEmpty() ? QStringLiteral("Progress") : ACaption);
  SetWaitText(AInfo);
}

void TFormProgress::SetCaption(const QString& ACaption) {
  setWindowTitle(ACaption);
}

void TFormProgress::SetMaximum(int AMaxPosition) {
  FProgressBar->setMaximum(AMaxPosition);
}

void TFormProgress::SetPosition(int APosition) {
  FPosition = APosition;
  // The bar stops at its ends; the step label tells the real position.
  FProgressBar->setValue(std::clamp(APosition, FProgressBar->minimum(), FProgressBar->maximum()));
  // At position 12 with a maximum of 10 the bar stands at 10 and the label reads "12 of 10".
  FLabelStep->setText(QString::number(APosition) + QStringLiteral(" of ") +
                      QString::number(FProgressBar->maximum()));
  if (APosition == FProgressBar->minimum())
    FLabelCancel->setText(QStringLiteral("Press ESC to cancel "));
  if (APosition == FProgressBar->maximum()) FLabelCancel->clear();
}

void TFormProgress::SetWaitText(const QString& AText) {
  QString text = AText.isEmpty() ? FLabelWait->text() : AText;
  if (text.isEmpty()) text = QStringLiteral("Processing ...");
  if (FPosition > FProgressBar->maximum()) text = QStringLiteral("Finalizing ... (please wait)");
  // The same text again costs no repaint. A new one is painted at once, since the running loop may
  // not return to the event loop for long.
  if (text == FLabelWait->text()) return;
  FLabelWait->clear();
  FPanelTop->repaint();
  FLabelWait->setText(text);
  FLabelWait->repaint();
}

bool TFormProgress::IsShowing() const {
  return isVisible();
}

void TFormProgress::RememberActiveWindow() {
  QWidget* active = QApplication::activeWindow();
  if (active && active != this) FActiveBefore = active;
}

void TFormProgress::ShowWindow() {
  RememberActiveWindow();
  show();
  raise();
  FLabelWait->repaint();
}

void TFormProgress::HideWindow() {
  // Read before hide(), which changes the active window. With no request pending, another active
  // window of the program means the user has moved there, and it keeps the keys.
  const bool hadKeys = FAskedForKeys || isActiveWindow() || !QApplication::activeWindow();
  FAskedForKeys = false;
  hide();
  // The window the run was started from takes the keys again; else the window manager hands
  // them to whichever window it likes, and a click into the first one may not bring them back.
  const QPointer<QWidget> before = FActiveBefore;
  FActiveBefore = nullptr;
  if (hadKeys && before && before->isVisible()) before->activateWindow();
}

void TFormProgress::TakeFocus() {
  RememberActiveWindow();
  FAskedForKeys = true;
  activateWindow();
  setFocus();
}

namespace {

bool IsUserInput(QEvent::Type AType) {
  switch (AType) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::ShortcutOverride:
  case QEvent::Shortcut:
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::Wheel:
  case QEvent::ContextMenu:
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TabletPress:
  case QEvent::TabletMove:
  case QEvent::TabletRelease:
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::Drop:
  case QEvent::Close:
    return true;
  default:
    return false;
  }
}

// While the progress window processes pending events, the windows that were open before take no
// input and cannot be closed: the running loop may be using them or their agents. Windows that
// open meanwhile, such as the question whether to break off, take input as usual.
class TInputGuard : public QObject {
public:
  explicit TInputGuard(const QWidget* AProgressWindow) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window == AProgressWindow) continue;
      // The list is taken once, at construction, so a window opened later is in neither set. A
      // window without a native handle yet is guarded as a widget only.
      FWindows.insert(window);
      if (const QWindow* handle = window->windowHandle()) FHandles.insert(handle);
    }
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~TInputGuard() override { QCoreApplication::instance()->removeEventFilter(this); }
  Q_DISABLE_COPY(TInputGuard)

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (!IsUserInput(AEvent->type()) || !IsGuarded(AWatched)) return false;
    // An ignored close event makes QWidget::close() refuse, and true keeps the event from its
    // receiver.
    AEvent->ignore();
    return true;
  }

private:
  bool IsGuarded(const QObject* AObject) const {
    if (const auto* widget = qobject_cast<const QWidget*>(AObject))
      return FWindows.contains(widget->window());
    if (const auto* window = qobject_cast<const QWindow*>(AObject))
      return FHandles.contains(window);
    // Key sequences reach actions and shortcuts, which stand for the windows that were there.
    return true;
  }

  QSet<const QWidget*> FWindows;
  QSet<const QWindow*> FHandles;
};

} // namespace

void TFormProgress::ProcessMessages() {
  const TInputGuard guard(this);
  QCoreApplication::processEvents();
}

void TFormProgress::SetWaitCursor(bool AWait) {
  // Override cursors form a stack; acting only on a change keeps one restore for one set.
  if (AWait == FWaitCursor) return;
  FWaitCursor = AWait;
  if (AWait)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

void TFormProgress::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() != Qt::Key_Escape) return;
  // The hidden window of a finished run may still hold the keys: there is nothing to cancel.
  if (!isVisible()) {
    AEvent->ignore();
    return;
  }
  AEvent->accept();
  if (!ConfirmBreakByUser()) return;
  // The bar's value, unlike FPosition, is clamped to the range; with its minimum at 0 it cannot be
  // taken for -1, no break.
  FBreakPosition = FProgressBar->value();
  FLabelWait->setText(QStringLiteral("Finalizing ..."));
  FLabelCancel->clear();
  FLabelCancel->repaint();
}

void TFormProgress::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  FProgressBar->setStyleSheet(
      QStringLiteral("QProgressBar::chunk { background-color: rgb(0, 0, 128); }"));
  QRect area;
  if (const QWidget* owner = parentWidget())
    area = owner->window()->frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  // Centres the two rectangles: a 1000 by 800 frame at 0,0 has its centre at 499,399 and this
  // window at 215,72, so it moves to 284,327.
  if (area.isValid()) move(area.center() - rect().center());
}
