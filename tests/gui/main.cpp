// Window tests run offscreen with a QApplication, or on the platform PEMLA_TEST_PLATFORM names (a
// test that needs X11 runs the program again so).
// An unexpected Qt warning fails the test that caused it.
#include "QtMessages.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("PEMLA_TEST_PLATFORM");
  qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
  InstallQtMessageCheck();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  return result != 0 || QtMessagesOutsideTests() > 0 ? 1 : 0;
}
