// The LED indicator: on in one colour, off in another, blinking while on.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <array>
#include <memory>

class QTimer;

// The style fixes the widget's size as well as its shape, so a change of style can move the
// neighbours in a layout.
enum TLEDStyle { LEDSmall, LEDLarge, LEDSqSmall, LEDSqLarge, LEDVertical, LEDHorizontal };

class TALed : public QWidget {
  Q_OBJECT

public:
  explicit TALed(QWidget* AOwner = nullptr);
  // Defined in the .cpp, where QTimer is a complete type; unique_ptr needs that to delete the
  // timer.
  ~TALed() override;
  Q_DISABLE_COPY(TALed)

  QColor TrueColor() const { return fTrueColor; }
  void SetTrueColor(const QColor& AValue);
  QColor FalseColor() const { return fFalseColor; }
  void SetFalseColor(const QColor& AValue);
  bool Blink() const { return fBlink; }
  void ChangeBlink(bool AValue);
  bool Value() const { return fValue; }
  void ChangeValue(bool AValue);
  int Interval() const { return fInterval; }
  void SetInterval(int AValue);
  TLEDStyle LEDStyle() const { return fLEDStyle; }
  void ChangeStyle(TLEDStyle AValue);

  // The bitmap drawn now: 0 the on colour, 1 the off colour.
  int ColorTemp() const { return FColorTemp; }
  // The blink timer; nil while not blinking.
  const QTimer* LedTimer() const { return fLedTimer.get(); }
  // Any index other than 0 gives the off image, so no index is out of range.
  const QImage& LedBitmap(int AIndex) const { return fLedBitmap.at(AIndex == 0 ? 0 : 1); }
  // One blink step.
  void LedTimerTick();

signals:
  void blinked();
  void mouseEntered();
  void mouseLeft();
  void clicked();

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
  void CreateLedBitmap();
  void FreeLedBitmap();
  void SetToTrueColor();
  void SetToFalseColor();
  void SetLedTimer();
  void ResetLedTimer();

  std::array<QImage, 2> fLedBitmap;
  // Its presence is the blinking state: SetLedTimer does nothing while it is set.
  std::unique_ptr<QTimer> fLedTimer;
  QColor fTrueColor{0, 255, 0};
  QColor fFalseColor{192, 192, 192};
  // On from the start, yet nothing blinks until the value becomes true.
  bool fBlink{true};
  TLEDStyle fLEDStyle{LEDSmall};
  // In milliseconds, as QTimer takes it.
  qint32 fInterval{1000};
  bool fValue{false};
  // Must match fValue at the start: 1 is the off image.
  int FColorTemp{1};
};
