/*
 * Drives TALed through its public calls and steps the blink by calling LedTimerTick() directly, so
 * no test waits for real time. Bitmap 0 is the on picture and bitmap 1 the off picture, and
 * ColorTemp() tells which one shows. Colours are read at the centre pixel, either from a stored
 * bitmap or from the painted widget, which separates a wrong picture from a wrong choice of
 * picture.
 */
#include "gui/support/ALed.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QColor CentreColour(const TALed& ALed, int ABitmap) {
  const QImage& image = ALed.LedBitmap(ABitmap);
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

// What the LED shows now, read from its own painting.
QColor ShownColour(TALed& ALed) {
  // grab() paints the widget into a pixmap at once, even when it was never shown. Halving the
  // image's own size finds the centre on scaled screens too.
  const QImage image = ALed.grab().toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(ALedTest, NewLedIsSmallOffAndSilver) {
  TALed led;
  EXPECT_EQ(led.size(), QSize(16, 16));
  EXPECT_FALSE(led.Value());
  // Blinking is allowed from the start, yet LedTimer() is null: a timer exists only while the
  // value is on as well.
  EXPECT_TRUE(led.Blink());
  EXPECT_EQ(led.Interval(), 1000);
  EXPECT_EQ(led.ColorTemp(), 1);
  EXPECT_EQ(led.LedTimer(), nullptr);
  EXPECT_EQ(CentreColour(led, 0), QColor(0, 255, 0));
  EXPECT_EQ(CentreColour(led, 1), QColor(192, 192, 192));
  EXPECT_EQ(ShownColour(led), QColor(192, 192, 192));
}

TEST(ALedTest, OnBlinksUntilBlinkIsSwitchedOff) {
  TALed led;
  led.ChangeValue(true);
  EXPECT_EQ(ShownColour(led), QColor(0, 255, 0));
  ASSERT_NE(led.LedTimer(), nullptr);
  EXPECT_EQ(led.LedTimer()->interval(), 1000);
  EXPECT_TRUE(led.LedTimer()->isActive());

  QSignalSpy steps(&led, &TALed::blinked);
  led.LedTimerTick();
  EXPECT_EQ(led.ColorTemp(), 1);
  EXPECT_EQ(ShownColour(led), QColor(192, 192, 192));
  led.LedTimerTick();
  EXPECT_EQ(led.ColorTemp(), 0);
  EXPECT_EQ(steps.count(), 2);

  // This third tick leaves ColorTemp() at 1, so ChangeBlink(false) has to bring back 0 and not
  // merely stop the timer.
  led.LedTimerTick();
  led.ChangeBlink(false);
  EXPECT_EQ(led.LedTimer(), nullptr);
  EXPECT_EQ(led.ColorTemp(), 0) << "steady in the on colour";

  led.ChangeBlink(true);
  ASSERT_NE(led.LedTimer(), nullptr);
  led.ChangeValue(false);
  EXPECT_EQ(led.LedTimer(), nullptr);
  EXPECT_EQ(led.ColorTemp(), 1);
}

TEST(ALedTest, NewColourRestartsTheBlinkOn) {
  TALed led;
  led.SetInterval(250);
  led.ChangeValue(true);
  // One tick moves to the off phase; otherwise the return to 0 below would prove nothing.
  led.LedTimerTick();
  ASSERT_EQ(led.ColorTemp(), 1);
  led.SetTrueColor(QColor(255, 0, 0));
  EXPECT_EQ(led.ColorTemp(), 0);
  ASSERT_NE(led.LedTimer(), nullptr);
  EXPECT_EQ(led.LedTimer()->interval(), 250);
  EXPECT_TRUE(led.Blink());
  EXPECT_EQ(ShownColour(led), QColor(255, 0, 0));
  led.SetFalseColor(QColor(0, 0, 128));
  EXPECT_EQ(CentreColour(led, 1), QColor(0, 0, 128));
  led.SetInterval(400);
  EXPECT_EQ(led.LedTimer()->interval(), 400);
}

TEST(ALedTest, StylesSetTheSizeAndKeepAFilledFace) {
  struct TCase {
    TLEDStyle Style;
    QSize Size;
  };
  // LEDSmall comes last, so its 16x16 must be reached from 22x14 and cannot be left over from
  // construction.
  const TCase cases[] = {{LEDLarge, {22, 22}},    {LEDSqSmall, {16, 16}},    {LEDSqLarge, {22, 22}},
                         {LEDVertical, {14, 22}}, {LEDHorizontal, {22, 14}}, {LEDSmall, {16, 16}}};
  TALed led;
  led.SetTrueColor(QColor(255, 255, 0));
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Style);
    led.ChangeStyle(test.Style);
    EXPECT_EQ(led.size(), test.Size);
    EXPECT_EQ(led.LedBitmap(0).size(), test.Size);
    EXPECT_EQ(CentreColour(led, 0), QColor(255, 255, 0));
    EXPECT_EQ(CentreColour(led, 1), QColor(192, 192, 192));
    // The fill stays inside the frame.
    EXPECT_NE(led.LedBitmap(0).pixelColor(0, 0), QColor(255, 255, 0));
  }
}

} // namespace
