/*
 * Runs one outside program at a time and keeps the caller waiting until it ends, while a nested
 * event loop goes on serving the windows. RunEviewsProgram guards the run with a flag and holds
 * the message center around RunProcess, which starts the program, waits for it and tells how the
 * start went.
 */
#include "analysis/models/vqn_EviewsRun.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"
#include "core/system/vqn_ModalDialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

namespace {

// The nested loop in RunProcess lets a user action call RunEviewsProgram again before the first
// call has returned; this flag is what refuses it. No lock protects it.
bool GRunning = false;

void ReportStartFailure() {
  TModalDialog().Inform(QStringLiteral("EViews"), QStringLiteral("Unable to run EViews"));
}

TOutsideRunResult RunProcess(const QString& AExecutable, const QString& AProgramPath) {
  if (AExecutable.isEmpty()) {
    ReportStartFailure();
    return TOutsideRunResult::StartFailed;
  }
  QProcess process;
  process.setProgram(AExecutable);
  process.setArguments({AProgramPath});
  // A program that tries to read input gets end-of-file at once instead of waiting for it.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start();
  if (!process.waitForStarted(-1)) {
    ReportStartFailure();
    return TOutsideRunResult::StartFailed;
  }
  {
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    if (QCoreApplication* application = QCoreApplication::instance())
      QObject::connect(application, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    // The program may have ended before the connection was made; entering the loop then would wait
    // for a signal that has already passed.
    if (process.state() != QProcess::NotRunning) loop.exec();
  }
  // The program is ending: the model program goes with it.
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(5000);
  }
  return TOutsideRunResult::Finished;
}

} // namespace

bool EviewsProgramRunning() {
  return GRunning;
}

TOutsideRunResult RunEviewsProgram(const QString& AExecutable, const QString& AProgramPath,
                                   TInformer* AInformer) {
  if (GRunning) {
    if (AInformer)
      AInformer->NotifyFailed(
          AProgramPath,
          QStringLiteral("EViews is still running another program; try again when it has ended."));
    return TOutsideRunResult::Refused;
  }
  GRunning = true;
  MessageCenter().Hold();
  const TOutsideRunResult result = RunProcess(AExecutable, AProgramPath);
  GRunning = false;
  // What was sent meanwhile, now that another run may start.
  MessageCenter().Release();
  return result;
}
