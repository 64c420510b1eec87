// A virtual X display of 1024 by 768 pixels, with a window manager where a test asks for one, on
// which a window test runs its own program again on the X11 platform: what only a real display
// and a real frame show. The server and the manager end with the object.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TVirtualDisplay {
public:
  ~TVirtualDisplay() {
    Stop(FManager);
    Stop(FServer);
  }

  // The program a display with a window manager needs and this machine lacks; empty if none.
  static QString Missing(bool AWithWindowManager) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
      return QStringLiteral("Xvfb");
    if (AWithWindowManager && QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
      return QStringLiteral("openbox");
    return {};
  }

  // Starts the server and, if asked, the window manager, returning once it manages windows. The
  // error says what failed; empty on success.
  QString Start(bool AWithWindowManager) {
    FServer.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1024x768x24")});
    if (!FServer.waitForStarted()) return QStringLiteral("Xvfb did not start");
    QByteArray display;
    while (!display.contains('\n') && FServer.waitForReadyRead(10000))
      display += FServer.readAllStandardOutput();
    if (!display.contains('\n')) return QStringLiteral("Xvfb named no display");
    FDisplay = QLatin1Char(':') + QString::fromLatin1(display.trimmed());
    QFile::setPermissions(FRuntime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!AWithWindowManager) return {};
    // Its own defaults: no configuration of the user's, no session manager. It runs the startup
    // command once it manages the screen, which is what the word on its output tells.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), FDisplay);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FConfig.path());
    FManager.setProcessEnvironment(environment);
    FManager.setStandardErrorFile(QProcess::nullDevice());
    FManager.start(QStandardPaths::findExecutable(QStringLiteral("openbox")),
                   {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                    QStringLiteral("echo managing")});
    if (!FManager.waitForStarted()) return QStringLiteral("openbox did not start");
    QByteArray said;
    while (!said.contains("managing") && FManager.waitForReadyRead(10000))
      said += FManager.readAllStandardOutput();
    return said.contains("managing") ? QString()
                                     : QStringLiteral("openbox did not take the screen");
  }

  // Runs the one test AFilter names of this test program on the display; its output, and
  // whether it ran and passed.
  bool RunTest(const QString& AFilter, QByteArray& AOutput) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), FDisplay);
    environment.insert(QStringLiteral("PEMLA_TEST_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    // The X11 keyboard library reads its names with a bounded copy that a strict string check
    // takes for an overrun.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
      environment.insert(QStringLiteral("ASAN_OPTIONS"),
                         environment.value(QStringLiteral("ASAN_OPTIONS")) +
                             QStringLiteral(":strict_string_checks=0"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=") + AFilter});
    const bool finished = program.waitForFinished(60000);
    AOutput = program.readAll();
    if (!finished) {
      AOutput += "\n(the test did not finish within a minute)";
      return false;
    }
    return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0 &&
           AOutput.contains("[  PASSED  ] 1 test");
  }

  // Runs the one test AFilter names on a display of its own: skipped where the machine lacks a
  // program the display needs, failed where the display does not start or the test fails there.
  static void RunTestOnNewDisplay(bool AWithWindowManager, const QString& AFilter) {
    if (const QString missing = Missing(AWithWindowManager); !missing.isEmpty())
      GTEST_SKIP() << missing.toStdString() << " is not installed";
    TVirtualDisplay display;
    const QString error = display.Start(AWithWindowManager);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QByteArray output;
    EXPECT_TRUE(display.RunTest(AFilter, output)) << output.toStdString();
  }

private:
  static void Stop(QProcess& AProcess) {
    if (AProcess.state() == QProcess::NotRunning) return;
    AProcess.terminate();
    if (!AProcess.waitForFinished(5000)) {
      AProcess.kill();
      AProcess.waitForFinished();
    }
  }

  QProcess FServer;
  QProcess FManager;
  QTemporaryDir FRuntime;
  QTemporaryDir FConfig;
  QString FDisplay;
};
