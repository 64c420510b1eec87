/*
 * Runs one frameless window in two roles. As a splash it takes msgStatusText messages, each of
 * which moves the bar, changes the line below and repaints at once. Through ShowModal it becomes
 * an about box with an Ok button and an event loop of its own, which ends when closeEvent clears
 * FModal or the window is deleted. A helper thread may paint the picture beforehand:
 * PaintPictureAhead has to be called before the constructor, which takes that picture or else
 * paints one itself.
 */
#include "shell/vqn_GUIFormInfo.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <future>
#include <utility>

#include "core/bus/vqn_MessageIDs.h"
#include "core/system/all_Parallel.h"
#include "core/system/all_System.h"
#include "core/system/vqn_ModalDialog.h"

namespace {

// Empties itself when the window is deleted; handed out by reference so that the constructor and
// destructor can set it.
QPointer<TGUIFormInfo>& Current() {
  static QPointer<TGUIFormInfo> current;
  return current;
}

// Paints the splash's picture on any device: the window's thread, or a helper's image.
void PaintPicture(QPaintDevice& ADevice) {
  QPainter painter(&ADevice);
  QLinearGradient gradient(0, 0, 400, 185);
  gradient.setColorAt(0, QColor(0, 0, 128));
  gradient.setColorAt(1, QColor(96, 128, 192));
  painter.fillRect(QRect(0, 0, 400, 185), gradient);
  painter.setPen(QColor(210, 220, 240));
  // A stylised series over the background, above the progress bar's place.
  const int values[] = {120, 110, 116, 98, 104, 86, 90, 72, 80, 64, 70, 52};
  // Twelve values make eleven segments, each 33 wide: the first runs from (20,120) to (53,110) and
  // the last ends at (383,52), inside the 400 by 185 picture.
  for (int i = 1; i < 12; ++i)
    painter.drawLine(20 + (i - 1) * 33, values[i - 1], 20 + i * 33, values[i]);
  painter.setPen(Qt::white);
  QFont font(QStringLiteral("Sans Serif"), 34, QFont::Bold);
  painter.setFont(font);
  painter.drawText(QRect(20, 14, 360, 60), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("PEMLA"));
  font.setPointSize(10);
  font.setBold(false);
  painter.setFont(font);
  painter.drawText(QRect(22, 70, 360, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Macroeconomic time series workbench"));
}

// The picture a helper paints ahead, when one was asked for and has not been taken yet.
struct TInfoPictureAhead {
  TLaterWork Painting;
  QImage Image;
  bool Asked{false};
};

TInfoPictureAhead& PictureAhead() {
  static TInfoPictureAhead ahead;
  return ahead;
}

QPixmap Picture() {
  TInfoPictureAhead& ahead = PictureAhead();
  // Clearing the mark means a picture is taken once; a later window paints its own unless another
  // was asked for. Wait must come before Image is read, as the helper writes it.
  if (std::exchange(ahead.Asked, false)) {
    try {
      ahead.Painting.Wait();
      if (!ahead.Image.isNull()) return QPixmap::fromImage(std::exchange(ahead.Image, QImage()));
    } catch (...) {
      // Painted here instead.
    }
  }
  QPixmap pixmap(400, 185);
  PaintPicture(pixmap);
  return pixmap;
}

} // namespace

TGUIFormInfo::TGUIFormInfo(QWidget* AOwner)
    : TGUIForm(AOwner, Qt::Window | Qt::FramelessWindowHint) {
  Current() = this;
  SetIdentity(QStringLiteral("TGUIFormInfo"));
  setWindowTitle(QStringLiteral("Info"));
  // The parts add up to this: 400 of picture and 2 of right edge make 402, 185 of picture and 47
  // of bottom panel make 232.
  setFixedSize(402, 232);

  FPanelRahmen = new QFrame(this);
  FPanelRahmen->setGeometry(0, 0, 402, 232);
  FPanelRahmen->setAutoFillBackground(true);
  FPanelRahmen->setStyleSheet(QStringLiteral("QFrame { background: #c0c0c0; }"));
  FImage1 = new QLabel(FPanelRahmen);
  FImage1->setGeometry(0, 0, 400, 185);
  FImage1->setPixmap(Picture());
  auto* bevel2 = new QFrame(FPanelRahmen);
  bevel2->setGeometry(0, 0, 402, 1);
  bevel2->setStyleSheet(QStringLiteral("QFrame { background: white; }"));
  auto* bevel3 = new QFrame(FPanelRahmen);
  bevel3->setGeometry(400, 0, 2, 185);
  bevel3->setStyleSheet(QStringLiteral("QFrame { background: #808080; }"));

  FProgressBar = new QProgressBar(FPanelRahmen);
  // Made after the picture and lying within its 185 rows, so the bar is drawn over it; it stays
  // hidden until the first status message.
  FProgressBar->setGeometry(5, 166, 393, 16);
  FProgressBar->setRange(0, 10);
  FProgressBar->setValue(0);
  FProgressBar->setTextVisible(false);
  FProgressBar->setStyleSheet(
      QStringLiteral("QProgressBar { background: white; border: 1px solid #808080; }"
                     "QProgressBar::chunk { background: navy; }"));
  FProgressBar->hide();

  FPanelSchalter = new QFrame(FPanelRahmen);
  FPanelSchalter->setGeometry(0, 185, 402, 47);
  FPanelSchalter->setStyleSheet(
      QStringLiteral("QFrame { background: navy; } QLabel { color: white; background: navy; }"));
  QFont small(QStringLiteral("Tahoma"), 8);
  FLabelVersion = new QLabel(FPanelSchalter);
  FLabelVersion->setGeometry(8, 4, 300, 18);
  FLabelVersion->setFont(small);
  FLabelVersion->setText(QStringLiteral("Version ") + GetProductVersion() +
                         QStringLiteral(", Built ") + GetBuildDate());
  FLabelAction = new QLabel(FPanelSchalter);
  FLabelAction->setGeometry(8, 24, 320, 18);
  FLabelAction->setFont(small);
  FLabelAction->setCursor(Qt::PointingHandCursor);
  FLabelAction->setText(CreditLine());
  // A QLabel has no clicked signal, so eventFilter turns the mouse release into one.
  FLabelAction->installEventFilter(this);
  FButtonOk = new QPushButton(QStringLiteral("Ok"), FPanelSchalter);
  FButtonOk->setGeometry(332, 10, 62, 26);
  FButtonOk->setStyleSheet(QStringLiteral("QPushButton { color: black; background: #e0e0e0; }"));
  FButtonOk->hide();
  connect(FButtonOk, &QPushButton::clicked, this, &TGUIFormInfo::ButtonOkClick);
  repaint();
}

TGUIFormInfo::~TGUIFormInfo() {
  // A newer window may have taken the place, and deleting the older one must not clear it.
  if (Current() == this) Current() = nullptr;
}

void TGUIFormInfo::PaintPictureAhead(std::shared_future<void> AFontsReady) {
  // The picture takes the format a pixmap of this screen has, so it stays as it is when shown.
  const QImage::Format format = QPixmap(1, 1).toImage().format();
  TInfoPictureAhead& ahead = PictureAhead();
  // At most one picture is pending; a further request is dropped until Picture has taken the
  // first.
  if (ahead.Asked) return;
  ahead.Painting.Start([&ahead, format, fontsReady = std::move(AFontsReady)] {
    fontsReady.wait();
    // An image rather than a pixmap, since pixmaps belong to the GUI thread; Picture converts it
    // there.
    QImage image(400, 185, format);
    PaintPicture(image);
    ahead.Image = std::move(image);
  });
  // Set last: should starting the work throw, Picture does not wait for it and paints by itself.
  ahead.Asked = true;
}

TGUIFormInfo* TGUIFormInfo::Instance() {
  return Current().data();
}

QString TGUIFormInfo::WebPage() {
  return QStringLiteral("https://www.pemla.org");
}

// Relies on the build date beginning with its four-digit year.
QString TGUIFormInfo::CreditLine() {
  // The years run to the build's own, so a new build never shows an old range.
  return QStringLiteral("PEMLA developers, 2005-") + GetBuildDate().left(4);
}

bool TGUIFormInfo::OpenWebPage() {
  // True says only that the desktop took the request. Otherwise the dialog names the address, so
  // the user can open it by hand.
  if (QDesktopServices::openUrl(QUrl(WebPage()))) return true;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("No web browser could be started."));
  dialog.Text().Add(QStringLiteral("The web page is ") + WebPage());
  dialog.Inform(QStringLiteral("WebCenter"));
  return false;
}

void TGUIFormInfo::MessageHandler(TAgentMessage& AMessage) {
  TGUIForm::MessageHandler(AMessage);
  if (AMessage.ID != msgStatusText) return;
  FButtonOk->hide();
  FProgressBar->show();
  // A maximum in Option2 sets a new scale, Option1 alone sets a position, and with neither the bar
  // moves one step: 0 and 24 give an empty bar of 24, 0 and 0 then show 1, and 1 and 1 fill it.
  if (AMessage.Option2 > 0) {
    FProgressBar->setMaximum(AMessage.Option2);
    FProgressBar->setValue(AMessage.Option1);
  } else if (AMessage.Option1 > 0) {
    FProgressBar->setValue(qMin(AMessage.Option1, FProgressBar->maximum()));
  } else {
    // Reports beyond the maximum leave the bar full.
    FProgressBar->setValue(qMin(FProgressBar->value() + 1, FProgressBar->maximum()));
  }
  FLabelAction->setText(AMessage.Text1);
  // The start-up goes on on this thread; the text must show now.
  repaint();
}

void TGUIFormInfo::ShowModal() {
  FButtonOk->show();
  setWindowModality(Qt::ApplicationModal);
  FModal = true;
  // The window may be deleted while the loop waits; destroyed then wakes the loop, and the guard
  // is tested before FModal so that no freed member is read.
  QPointer<TGUIFormInfo> guard(this);
  QEventLoop loop;
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  show();
  FButtonOk->setFocus();
  while (guard && FModal)
    loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void TGUIFormInfo::DoShow() {
  // A frameless window is placed by no window manager: the about box stands over the main
  // window, the splash (shown before it) in the middle of the screen.
  QRect over;
  if (const QWidget* owner = parentWidget(); owner && owner->window()->isVisible())
    over = owner->window()->frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    over = screen->availableGeometry();
  // With an area of 1920 by 1080 at the origin, the centres (959,539) and (200,115) put the window
  // at (759,424). With neither a visible owner nor a screen it is not moved.
  if (over.isValid()) move(over.center() - rect().center());
}

void TGUIFormInfo::ButtonOkClick() {
  close();
}

void TGUIFormInfo::LabelActionClick() {
  OpenWebPage();
}

void TGUIFormInfo::closeEvent(QCloseEvent* AEvent) {
  // The Ok button and the keys end up here through close, and this is what lets ShowModal return.
  FModal = false;
  TGUIForm::closeEvent(AEvent);
}

void TGUIFormInfo::keyPressEvent(QKeyEvent* AEvent) {
  // The about box closes with Enter and Esc as a dialog does; the splash takes no keys.
  const int key = AEvent->key();
  if (FModal && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
    AEvent->accept();
    ButtonOkClick();
    return;
  }
  TGUIForm::keyPressEvent(AEvent);
}

bool TGUIFormInfo::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The release of the left button counts as the click and is consumed; other events go on to the
  // base.
  if (AWatched == FLabelAction && AEvent->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
    LabelActionClick();
    return true;
  }
  return TGUIForm::eventFilter(AWatched, AEvent);
}
