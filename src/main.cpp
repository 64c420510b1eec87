// PEMLA's program entry.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("PEMLA"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("PEMLA"));
  window.resize(1024, 700);
  window.show();
  return QApplication::exec();
}
