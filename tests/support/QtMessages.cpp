#include "QtMessages.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

QtMessageHandler PreviousHandler = nullptr;
QMutex ExpectedLock;
QList<TExpectedQtWarning*> Expected;
std::atomic<int> OutsideTests{0};

const char* KindName(QtMsgType AType) {
  switch (AType) {
  case QtWarningMsg:
    return "warning";
  case QtCriticalMsg:
    return "critical message";
  case QtFatalMsg:
    return "fatal message";
  default:
    return "message";
  }
}

// The headless platform the tests run on says so whenever a window asks for something only a
// real window system does (raising, size hints, grabbing the keyboard); that is no fault.
bool IsHeadlessPlatformLimit(const QString& AMessage) {
  return AMessage.startsWith(QLatin1String("This plugin does not support "));
}

bool TakenAsExpected(const QString& AMessage) {
  if (IsHeadlessPlatformLimit(AMessage)) return true;
  const QMutexLocker lock(&ExpectedLock);
  for (TExpectedQtWarning* expected : Expected)
    if (AMessage.contains(expected->Pattern())) {
      expected->Seen();
      return true;
    }
  return false;
}

void CheckQtMessage(QtMsgType AType, const QMessageLogContext& AContext, const QString& AMessage) {
  if (PreviousHandler) PreviousHandler(AType, AContext, AMessage);
  if (AType == QtDebugMsg || AType == QtInfoMsg || TakenAsExpected(AMessage)) return;
  if (!::testing::UnitTest::GetInstance()->current_test_info()) {
    ++OutsideTests;
    return;
  }
  ADD_FAILURE() << "Unexpected Qt " << KindName(AType) << ": " << AMessage.toStdString();
}

} // namespace

void InstallQtMessageCheck() {
  // Without a runtime folder Qt warns when the application starts; a headless test run has none,
  // so it gets a private one.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  }
  PreviousHandler = qInstallMessageHandler(CheckQtMessage);
}

int QtMessagesOutsideTests() {
  return OutsideTests;
}

TExpectedQtWarning::TExpectedQtWarning(const QString& APattern) : FPattern(APattern) {
  const QMutexLocker lock(&ExpectedLock);
  Expected.append(this);
}

TExpectedQtWarning::~TExpectedQtWarning() {
  {
    const QMutexLocker lock(&ExpectedLock);
    Expected.removeOne(this);
  }
  EXPECT_GT(FCount, 0) << "the expected Qt warning \"" << FPattern.toStdString()
                       << "\" did not come";
}
