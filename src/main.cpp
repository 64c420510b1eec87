// PEMLA's program entry.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <dlfcn.h>

#include <cstdio>
#include <future>
#include <memory>

#include "core/bus/vqn_MessageIDs.h"
#include "core/system/all_Memory.h"
#include "core/system/all_Parallel.h"
#include "gui/support/vqn_GUIFonts.h"
#include "gui/support/vqn_GUISound.h"
#include "shell/vqn_GUIFormInfo.h"
#include "shell/vqn_GUIFormMain.h"
#include "shell/vqn_GUIFormMain_Actions.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// Diagnostics for launch checks: PEMLA_STARTUP_TIME prints the milliseconds from the entry to the
// shown main window (and with the value "quit" closes it then, for timing runs); PEMLA_GRAB_DIR
// saves the main window and the configuration window as PNG files there and then quits (a message
// that stops the start-up: see AnswerStartUpMessages).
void ScheduleDiagnostics(TGUIFormMain* AMain, const QElapsedTimer& AClock) {
  if (qEnvironmentVariableIsSet("PEMLA_STARTUP_TIME")) {
    const qint64 started = AClock.elapsed();
    const bool quit = qEnvironmentVariable("PEMLA_STARTUP_TIME") == QStringLiteral("quit");
    QTimer::singleShot(0, AMain, [AMain, started, AClock, quit] {
      std::fprintf(stderr,
                   "PEMLA start-up: main window shown after %lld ms (event loop at %lld ms)\n",
                   static_cast<long long>(started), static_cast<long long>(AClock.elapsed()));
      std::fflush(stderr);
      if (quit) AMain->close();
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

// With PEMLA_GRAB_DIR, a modal message shown while the main window starts up (a critical error
// ends the start-up with one) is saved there as "start-up-message.png" and closed, since no one
// answers it in a launch check. Checks until the returned timer is freed.
std::unique_ptr<QTimer> AnswerStartUpMessages() {
  const QString grabFolder = qEnvironmentVariable("PEMLA_GRAB_DIR");
  if (grabFolder.isEmpty()) return nullptr;
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(100);
  QObject::connect(timer.get(), &QTimer::timeout, [grabFolder] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->grab().save(QDir(grabFolder).filePath(QStringLiteral("start-up-message.png")));
    dialog->reject();
  });
  timer->start();
  return timer;
}

// The start-up fills some 15 MB of small blocks, and the system maps each new page of the heap at
// its first touch, one trap at a time. The heap grows in large steps from the start instead, and a
// helper thread maps the first step in one go while the window is being made.
void PrepareHeap() {
  MakeHeapRoom(MemoryHeapStep);
}

// The font database's dearest part is fontconfig's own start, which reads its configuration files
// and font caches: Qt starts it (FcInit) before its first font scan, and a second call finds it
// done. It needs no application, so a helper thread starts it while the application is being
// made. Qt's own copy of fontconfig is the one called: PEMLA links none of its own, and a Qt
// without fontconfig leaves nothing to do.
void StartFontconfig(TLaterWork& AStartUp, std::promise<void> ADone) {
  auto done = std::make_shared<std::promise<void>>(std::move(ADone));
  AStartUp.Start([done] {
    // Told even should fontconfig fail: the main thread waits for it.
    const auto told = qScopeGuard([&done] { done->set_value(); });
    using TFcInit = int (*)();
    if (auto* init = reinterpret_cast<TFcInit>(dlsym(RTLD_DEFAULT, "FcInit"))) init();
  });
}

// Work the first window needs from Qt itself, done on a helper thread while the main window is
// being made: the image format plugins, which Qt loads all at the first image it reads (the menu
// bar's first icon), the font database (one fontconfig scan) and the desktop's family for the
// window's font. All are shared and guarded (by Qt, or the family's cache by its own lock), so
// the main thread finds them ready or waits where it would have made them itself.
void WarmUpQt(TLaterWork& AStartUp, std::shared_future<void> AFontconfigReady) {
  AStartUp.Start([fontconfigReady = std::move(AFontconfigReady)] {
    // A PNG of one pixel: reading it loads the plugins as the first icon would.
    static const uchar pixel[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0B, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9C, 0x63, 0xF8, 0x0F, 0x04, 0x00, 0x09, 0xFB, 0x03, 0xFD, 0xFB, 0x5E, 0x6B, 0x2B,
        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    QImage::fromData(pixel, int(sizeof pixel), "PNG");
    fontconfigReady.wait();
    QFontDatabase::families();
    // The main window's font starts from Tahoma, which the desktop is asked for once (a fontconfig
    // substitution) before the window wears it; the answer is kept for the run.
    DesktopFontFamily(QStringLiteral("Tahoma"));
  });
}

} // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer clock;
  clock.start();
  PrepareHeap();
  std::promise<void> fontconfigStarted;
  const std::shared_future<void> fontconfigReady = fontconfigStarted.get_future().share();
  TLaterWork startUp;
  StartFontconfig(startUp, std::move(fontconfigStarted));
  QApplication app(argc, argv);
  TGUIFormMain::SetUpApplication();
  WarmUpQt(startUp, fontconfigReady);
  TGUIFormInfo::PaintPictureAhead(fontconfigReady);
  InstallQtWaveOutput();
  TMainActionList::PrepareIcons(QApplication::style());
  // The first font the window asks for would start fontconfig a second time beside the helper.
  fontconfigReady.wait();
  auto* main = MakeGUIForm<TGUIFormMain>(QApplication::arguments().mid(1));
  {
    // Showing the window runs the start-up.
    const std::unique_ptr<QTimer> answer = AnswerStartUpMessages();
    main->show();
  }
  try {
    startUp.Wait();
  } catch (...) {
    // Work done ahead that failed is done when it is needed, as without the helpers.
  }
  ScheduleDiagnostics(main, clock);
  const int result = QApplication::exec();
  const bool critical = main->CriticalError();
  delete main;
  return critical ? 1 : result;
}
