// A test world for local databases: the system and user store managers over folders in the
// temporary home, the program's store directory and a scripted dialog.
#pragma once

#include "FakeManagers.h"
#include "ProxyFixture.h"
#include "storage/vqn_Agents_LocalUserProxy.h"
#include "storage/vqn_LocalProxyManager.h"
#include "storage/vqn_ProxyManager.h"
#include "storage/vqn_ShippedTables.h"

#include <QDir>

class TDatabaseTest : public TProxyTest {
protected:
  void SetUp() override {
    TProxyTest::SetUp();
    Services().DialogPresenter = &Script;
    SystemFolder = HomePath() + QStringLiteral("/systemXML");
    UserFolder = HomePath() + QStringLiteral("/userXML");
  }

  // A manager over its folder, with the shipped tables installed when asked, and connected.
  template <class T> T* OpenManager(const QString& AFolder, bool AInstall = true) {
    T* manager = ::MakeAgent<T>({.Owner = Container.get()});
    manager->SetDatabaseFolder(AFolder);
    if (AInstall) EXPECT_EQ(manager->InstallShippedTables(), QString());
    manager->Connect();
    return manager;
  }
  TSystemProxyManager* OpenSystem(bool AInstall = true) {
    return OpenManager<TSystemProxyManager>(SystemFolder, AInstall);
  }
  TUserProxyManager* OpenUser(bool AInstall = true) {
    return OpenManager<TUserProxyManager>(UserFolder, AInstall);
  }
  static QStringList TableList(const TProxyManager* AManager) {
    QStringList tables;
    for (qsizetype i = 0; i < AManager->Tables()->Count(); ++i)
      tables << AManager->Tables()->GetSafeString(i);
    return tables;
  }
  static QStringList Files(const QString& AFolder) {
    return QDir(AFolder).entryList(QDir::Files, QDir::Name);
  }

  TScriptedDialog Script;
  QString SystemFolder;
  QString UserFolder;
};
