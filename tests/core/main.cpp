// Core tests run without a QApplication; an unexpected Qt warning fails the test that caused it.
#include "QtMessages.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  InstallQtMessageCheck();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  return result != 0 || QtMessagesOutsideTests() > 0 ? 1 : 0;
}
