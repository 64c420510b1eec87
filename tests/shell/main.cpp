// Window tests run offscreen with a QApplication, on a screen of 1024 by 768 pixels: the smallest
// the program is made for; or on the platform PEMLA_TEST_PLATFORM names (a test that needs X11
// runs the program again so, on a virtual display of that size).
// An unexpected Qt warning fails the test that caused it.
#include "QtMessages.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("PEMLA_TEST_PLATFORM");
  qputenv("QT_QPA_PLATFORM",
          platform.isEmpty() ? QByteArray("offscreen:configfile=" PEMLA_TEST_SCREEN) : platform);
  InstallQtMessageCheck();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  return result != 0 || QtMessagesOutsideTests() > 0 ? 1 : 0;
}
