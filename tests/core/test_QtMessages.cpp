// The test runner's check of Qt warnings.
#include "QtMessages.h"

#include <QtGlobal>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(QtMessageCheck, AnUnexpectedWarningFailsTheTestAndADeclaredOneDoesNot) {
  EXPECT_NONFATAL_FAILURE(qWarning("the sky fell"), "Unexpected Qt warning: the sky fell");
  EXPECT_NONFATAL_FAILURE(qCritical("disk on fire"),
                          "Unexpected Qt critical message: disk on fire");
  {
    const TExpectedQtWarning expected(QStringLiteral("sky fell"));
    qWarning("the sky fell again");
    EXPECT_EQ(expected.Count(), 1);
  }
  // A declared warning that never comes is a failure of its own.
  EXPECT_NONFATAL_FAILURE({ const TExpectedQtWarning never(QStringLiteral("never said")); },
                          "did not come");
  qDebug("debug output is no fault");
}

} // namespace
