// PEMLA's program entry.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdio>

#include "vqn_GUIFormMain.h"
#include "vqn_GUISound.h"
#include "vqn_MessageIDs.h"
#include "vqn_SystemAgent.h"

namespace {

// Diagnostics for launch checks: PEMLA_STARTUP_TIME prints the milliseconds from the entry to the
// shown main window; PEMLA_GRAB_DIR saves the main window and the configuration window as PNG
// files there and then quits.
void ScheduleDiagnostics(TGUIFormMain* AMain, const QElapsedTimer& AClock) {
  if (qEnvironmentVariableIsSet("PEMLA_STARTUP_TIME")) {
    const qint64 started = AClock.elapsed();
    QTimer::singleShot(0, AMain, [started, AClock] {
      std::fprintf(stderr,
                   "PEMLA start-up: main window shown after %lld ms (event loop at %lld ms)\n",
                   static_cast<long long>(started), static_cast<long long>(AClock.elapsed()));
    });
  }
  const QString grabFolder = qEnvironmentVariable("PEMLA_GRAB_DIR");
  if (grabFolder.isEmpty()) return;
  QPointer<TGUIFormMain> main = AMain;
  QTimer::singleShot(1500, AMain, [main, grabFolder] {
    if (!main) return;
    main->grab().save(QDir(grabFolder).filePath(QStringLiteral("main-window.png")));
    if (TSystemAgent* system = TSystemAgent::Instance())
      main->Messenger()->Send(msgShowAgent, system);
    QTimer::singleShot(1500, main, [main, grabFolder] {
      TSystemAgent* system = TSystemAgent::Instance();
      if (auto* window = system ? qobject_cast<QWidget*>(system->GUI()) : nullptr)
        window->grab().save(QDir(grabFolder).filePath(QStringLiteral("configuration-window.png")));
      if (main) main->close();
    });
  });
}

} // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("PEMLA"));
  QApplication::setApplicationDisplayName(QStringLiteral("PEMLA"));
  InstallQtWaveOutput();
  auto* main = MakeGUIForm<TGUIFormMain>(QApplication::arguments().mid(1));
  main->show();
  ScheduleDiagnostics(main, clock);
  const int result = QApplication::exec();
  const bool critical = main->CriticalError();
  delete main;
  return critical ? 1 : result;
}
