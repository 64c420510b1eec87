/*
 * Draws a lamp as a fixed-size widget from two images made in advance, one in the on colour and
 * one in the off colour. Style and colour changes rebuild both images, while value and blink
 * changes only move the index that paintEvent reads. A timer exists only while the lamp is both on
 * and set to blink, and each tick flips that index. Mouse input is handled by the base class first
 * and then passed on as signals.
 */
#include "gui/support/ALed.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QTimer>

#include <vector>

namespace {

// The face colour of the drawn LEDs; it is flood-filled with the LED's colour.
const QRgb FaceColor = qRgb(0, 255, 0);

struct TStyleShape {
  int Width;
  int Height;
  bool Round;
};

// A value outside the enum falls through to the small round shape, so the caller still gets a size
// it can draw.
TStyleShape ShapeOf(TLEDStyle AStyle) {
  switch (AStyle) {
  case LEDLarge:
    return {22, 22, true};
  case LEDSqSmall:
    return {16, 16, false};
  case LEDSqLarge:
    return {22, 22, false};
  case LEDVertical:
    return {14, 22, false};
  case LEDHorizontal:
    return {22, 14, false};
  case LEDSmall:
  default:
    return {16, 16, true};
  }
}

// A frame in grey, white, black and silver around a pure green face with a white highlight.
QImage DrawLed(const TStyleShape& AShape) {
  QImage image(AShape.Width, AShape.Height, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels. The clear also leaves the corners around a round lamp
  // see-through.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // FloodFill and the highlight below compare exact colours; blended edge pixels would match
  // neither and keep a green tint.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QRect outer(0, 0, AShape.Width - 1, AShape.Height - 1);
  if (AShape.Round) {
    painter.setPen(QColor(128, 128, 128));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: this arc
    // runs from 45 to 225 degrees, the upper left half.
    painter.drawArc(outer, 45 * 16, 180 * 16);
    painter.setPen(Qt::white);
    painter.drawArc(outer, 225 * 16, 180 * 16);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(FaceColor));
    painter.drawEllipse(outer.adjusted(1, 1, -1, -1));
  } else {
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(Qt::white);
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    painter.setPen(Qt::black);
    painter.setBrush(QColor(192, 192, 192));
    painter.drawRect(outer.adjusted(1, 1, -1, -1));
    // Without a pen the rectangle covers just its own pixels: a 16 by 16 lamp gets a 10 by 10 face
    // on pixels 3 to 12.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(FaceColor));
    painter.drawRect(QRect(3, 3, AShape.Width - 6, AShape.Height - 6));
  }
  // The painter must let go of the image before its pixels are read and written directly.
  painter.end();
  // For a 16 by 16 lamp 16 / 3 gives 5, so the highlight is (5,5), (6,5) and (5,6).
  const int x = AShape.Width / 3;
  const int y = AShape.Height / 3;
  for (const QPoint point : {QPoint(x, y), QPoint(x + 1, y), QPoint(x, y + 1)})
    if (image.pixel(point) == FaceColor) image.setPixel(point, qRgb(255, 255, 255));
  return image;
}

// Fills the 4-connected area of the start pixel's colour.
void FloodFill(QImage& AImage, const QPoint& AStart, const QColor& AColor) {
  if (!AImage.rect().contains(AStart)) return;
  const QRgb target = AImage.pixel(AStart);
  const QRgb fill = AColor.rgba();
  // Without this a filled pixel would still match the target and the loop would not end. The
  // default on colour (0, 255, 0) equals the face colour and takes this exit.
  if (target == fill) return;
  std::vector<QPoint> stack{AStart};
  while (!stack.empty()) {
    const QPoint point = stack.back();
    stack.pop_back();
    if (!AImage.rect().contains(point) || AImage.pixel(point) != target) continue;
    AImage.setPixel(point, fill);
    stack.push_back(point + QPoint(1, 0));
    stack.push_back(point - QPoint(1, 0));
    stack.push_back(point + QPoint(0, 1));
    stack.push_back(point - QPoint(0, 1));
  }
}

} // namespace

TALed::TALed(QWidget* AOwner) : QWidget(AOwner) {
  setFixedSize(16, 16);
  CreateLedBitmap();
}

TALed::~TALed() {
  ResetLedTimer();
  FreeLedBitmap();
}

void TALed::CreateLedBitmap() {
  FreeLedBitmap();
  const TStyleShape shape = ShapeOf(fLEDStyle);
  setFixedSize(shape.Width, shape.Height);
  const QImage drawn = DrawLed(shape);
  // The entries share their pixels until one is written to, so each fill below changes its own
  // entry alone.
  fLedBitmap = {drawn, drawn};
  const QPoint centre(shape.Width / 2, shape.Height / 2);
  FloodFill(fLedBitmap[0], centre, fTrueColor);
  FloodFill(fLedBitmap[1], centre, fFalseColor);
}

void TALed::FreeLedBitmap() {
  fLedBitmap = {QImage(), QImage()};
}

void TALed::ChangeValue(bool AValue) {
  if (AValue == fValue) return;
  fValue = AValue;
  if (AValue) {
    SetToTrueColor();
    if (fBlink) SetLedTimer();
  } else {
    ResetLedTimer();
    SetToFalseColor();
  }
}

// First shows the steady image for the current value, so a blink stopped in its dark phase leaves
// a lit lamp lit.
void TALed::ChangeBlink(bool AValue) {
  if (AValue == fBlink) return;
  if (fValue)
    SetToTrueColor();
  else
    SetToFalseColor();
  fBlink = AValue;
  if (AValue && fValue)
    SetLedTimer();
  else
    ResetLedTimer();
}

void TALed::ChangeStyle(TLEDStyle AValue) {
  if (AValue == fLEDStyle) return;
  fLEDStyle = AValue;
  CreateLedBitmap();
  update();
}

void TALed::SetTrueColor(const QColor& AValue) {
  if (AValue == fTrueColor) return;
  // Blinking pauses while the images are rebuilt and then starts afresh in the on phase. With
  // fBlink off both ChangeBlink calls return at once.
  const bool blink = fBlink;
  if (blink) ChangeBlink(false);
  fTrueColor = AValue;
  CreateLedBitmap();
  ChangeBlink(blink);
  update();
}

void TALed::SetFalseColor(const QColor& AValue) {
  if (AValue == fFalseColor) return;
  const bool blink = fBlink;
  if (blink) ChangeBlink(false);
  fFalseColor = AValue;
  CreateLedBitmap();
  ChangeBlink(blink);
  update();
}

void TALed::SetInterval(int AValue) {
  fInterval = AValue;
  // A running timer takes the new interval at once; otherwise SetLedTimer picks it up later.
  if (fLedTimer) fLedTimer->setInterval(AValue);
}

void TALed::SetToTrueColor() {
  FColorTemp = 0;
  update();
}

void TALed::SetToFalseColor() {
  FColorTemp = 1;
  update();
}

void TALed::SetLedTimer() {
  if (fLedTimer) return;
  FColorTemp = 0;
  fLedTimer = std::make_unique<QTimer>();
  fLedTimer->setInterval(fInterval);
  connect(fLedTimer.get(), &QTimer::timeout, this, &TALed::LedTimerTick);
  fLedTimer->start();
}

void TALed::ResetLedTimer() {
  fLedTimer.reset();
}

void TALed::LedTimerTick() {
  FColorTemp = 1 - FColorTemp;
  update();
  emit blinked();
}

void TALed::paintEvent(QPaintEvent* AEvent) {
  Q_UNUSED(AEvent)
  QPainter painter(this);
  painter.drawImage(rect(), fLedBitmap.at(FColorTemp));
}

void TALed::enterEvent(QEnterEvent* AEvent) {
  QWidget::enterEvent(AEvent);
  emit mouseEntered();
}

void TALed::leaveEvent(QEvent* AEvent) {
  QWidget::leaveEvent(AEvent);
  emit mouseLeft();
}

void TALed::mouseReleaseEvent(QMouseEvent* AEvent) {
  QWidget::mouseReleaseEvent(AEvent);
  // A press that is dragged off the lamp before the release is no click.
  if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
    emit clicked();
}
