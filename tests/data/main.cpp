// Windows, fonts and menus: the tests run offscreen with a QApplication.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Offscreen unless a platform is named (xcb under Xvfb, to look at the windows).
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
