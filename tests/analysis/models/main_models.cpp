// The runs of the outside program wait in an event loop, so the tests run with an application.
// An unexpected Qt warning fails the test that caused it.
#include "QtMessages.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  InstallQtMessageCheck();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  return result != 0 || QtMessagesOutsideTests() > 0 ? 1 : 0;
}
