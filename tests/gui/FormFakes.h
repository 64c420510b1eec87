// Stand-ins for a window's subject, the desktop tool and the main window; a fixture that installs
// them.
#pragma once

#include "FakeServices.h"
#include "TestUtils.h"

#include "core/agents/vqn_ShellInterfaces.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"
#include "core/system/vqn_Variables.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// The pixels an icon draws at 16 by 16; 0 for a null icon.
inline int OpaquePixels(const QIcon& AIcon) {
  if (AIcon.isNull()) return 0;
  const QImage image = AIcon.pixmap(16, 16).toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) ++count;
  return count;
}

// Takes messages and keeps them.
class TFakeSubject : public QObject, public IMessageAddressee {
public:
  void MessageHandler(TAgentMessage& AMessage) override { Received.append(AMessage); }
  QList<qint32> ReceivedIDs() const {
    QList<qint32> ids;
    for (const TAgentMessage& message : Received)
      ids << message.ID;
    return ids;
  }
  QList<TAgentMessage> Received;
};

// Logs "add", "remove" and every message number it receives, in order.
class TFakeDesktopTool : public QObject, public IDesktopTool, public IMessageAddressee {
public:
  QObject* DesktopToolObject() const override { return const_cast<TFakeDesktopTool*>(this); }
  void AddWindow(QObject* AWindow) override {
    Log << QStringLiteral("add");
    Windows << AWindow;
  }
  void RemoveWindow(QObject* AWindow) override {
    Log << QStringLiteral("remove");
    Windows.removeAll(AWindow);
  }
  void MessageHandler(TAgentMessage& AMessage) override {
    Log << QString::number(AMessage.ID);
    Received.append(AMessage);
  }
  QStringList Log;
  QList<QObject*> Windows;
  QList<TAgentMessage> Received;
};

class TFakeMainWindow : public QWidget, public IMainWindow {
public:
  QObject* MainWindowObject() const override { return const_cast<TFakeMainWindow*>(this); }
  QRect GUIDesktopRect() const override { return Desktop; }
  QRect Desktop{0, 0, 800, 600};
};

// Registry with the desktop tool and main window stand-ins; windows are freed at the end.
class TFormTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    ApplicationClosing = false;
    InfoCenter().ClearInfos(nullptr, -1);
    Services().DesktopTool = &DesktopTool;
    Services().MainWindow = &Main;
    Main.setGeometry(100, 100, 1000, 700);
  }
  void TearDown() override {
    for (const QPointer<QWidget>& window : FWindows)
      delete window.data();
    ApplicationClosing = false;
    InfoCenter().ClearInfos(nullptr, -1);
    GlobalFont() = QFont();
    TPemlaTest::TearDown();
  }
  // Frees windows that closed themselves.
  static void ProcessDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  template <class TForm> TForm* Keep(TForm* AForm) {
    FWindows << AForm;
    return AForm;
  }

  TFakeSubject Subject;
  TFakeDesktopTool DesktopTool;
  TFakeMainWindow Main;

private:
  QList<QPointer<QWidget>> FWindows;
};
