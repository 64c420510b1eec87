// The program's main window on a fresh data folder against the private MariaDB server, with the
// server's settings in the environment and a scripted dialog.
#pragma once

#include "FakeManagers.h"
#include "MariaDBServer.h"
#include "TestUtils.h"

#include "core/system/vqn_Variables.h"
#include "shell/vqn_GUIFormMain.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/vqn_Agents_Proxy.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>

class TMainWindowOnServerTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    ApplicationClosing = false;
    FSandbox.emplace();
    ASSERT_NE(RemoteServer(), nullptr);
    QString error;
    ASSERT_TRUE(RemoteServer()->Reset(&error)) << error.toStdString();
    qputenv("PEMLA_DB_HOST", "127.0.0.1");
    qputenv("PEMLA_DB_PORT", QByteArray::number(RemoteServer()->Port()));
    qputenv("PEMLA_DB_NAME", "pemla");
    UseAccount(Q("admin@example.org"), Q("admin"));
  }
  void TearDown() override {
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const char* name :
         {"PEMLA_DB_HOST", "PEMLA_DB_PORT", "PEMLA_DB_NAME", "PEMLA_DB_USER", "PEMLA_DB_PASSWORD"})
      qunsetenv(name);
    ApplicationClosing = false;
    ResetFormatters();
    FSandbox.reset();
    TPemlaTest::TearDown();
  }
  // The installation's settings name the user's own server account.
  static void UseAccount(const QString& AAccount, const QString& APassword) {
    qputenv("PEMLA_DB_USER", AAccount.toUtf8());
    qputenv("PEMLA_DB_PASSWORD", APassword.toUtf8());
  }
  static TRemoteProxyManager* Remote() {
    return dynamic_cast<TRemoteProxyManager*>(
        dynamic_cast<TStoreDirectory*>(Services().Stores)->RemoteManager());
  }
  // The operator's start: the shared database set up with the server's own administrator, the
  // PEMLA administrator and the analyst Ana (user 5), whose server passwords are their PEMLA ones.
  void SetUpSharedDatabase() {
    ASSERT_NE(Remote(), nullptr);
    QString error;
    ASSERT_TRUE(Remote()->SetUpServer(RemoteServer()->Administrator(), RemoteServer()->Password(),
                                      Q("admin@example.org"), Q("admin"), error))
        << error.toStdString();
    ASSERT_TRUE(RemoteServer()->Exec({Q("ALTER TABLE pemla_secret.User AUTO_INCREMENT=5")}, &error))
        << error.toStdString();
    QString id;
    ASSERT_TRUE(Remote()->CreateAccount(Q("ana@example.org"), Q("ana"), Q("analyst"), id, error))
        << error.toStdString();
    ASSERT_EQ(id, Q("5"));
    Remote()->Disconnect();
  }
  // An entry of a menu as the user finds it on opening the menu.
  static QAction* Entry(QMenu* AMenu, const QString& AText) {
    if (AMenu) Q_EMIT AMenu->aboutToShow();
    for (QAction* action : AMenu ? AMenu->actions() : QList<QAction*>())
      if (action->text() == AText) return action;
    return nullptr;
  }
  static void SaveShot(QWidget* AWidget, const QString& AName) {
    const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    AWidget->grab().save(folder + QLatin1Char('/') + AName);
  }

  std::optional<TDesktopSandbox> FSandbox;
  TScriptedDialog Script;
  QPointer<TGUIFormMain> Main;
};
