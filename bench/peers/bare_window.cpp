// The start-up benchmark's peer: a bare Qt window program that shows a main window, reports it on
// stderr in the words PEMLA uses and quits.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(800, 600);
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.show();
  const qint64 shown = clock.elapsed();
  // The first turn of the event loop, as PEMLA's report.
  QTimer::singleShot(0, &window, [shown, &clock] {
    std::fprintf(stderr,
                 "PEMLA start-up: main window shown after %lld ms (event loop at %lld ms)\n",
                 static_cast<long long>(shown), static_cast<long long>(clock.elapsed()));
    QCoreApplication::quit();
  });
  return QApplication::exec();
}
