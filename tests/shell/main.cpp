// Window tests run offscreen with a QApplication, on a screen of 1024 by 768 pixels: the smallest
// the program is made for.
// An unexpected Qt warning fails the test that caused it.
#include "QtMessages.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" PEMLA_TEST_SCREEN);
  InstallQtMessageCheck();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  return result != 0 || QtMessagesOutsideTests() > 0 ? 1 : 0;
}
