// The team the remote benchmarks work in: a private MariaDB server, the program's local and
// remote stores, an administrator who makes the tables and an analyst's account.
#pragma once

#include "FakeManagers.h"
#include "MariaDBServer.h"
#include "TestUtils.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Messages.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/vqn_Agents_Proxy.h"
#include "storage/vqn_LocalProxyManager.h"
#include "storage/vqn_SystemAgent.h"
#include "storage/vqn_UserAgent.h"

#include <QTemporaryDir>

#include <cstdio>
#include <memory>

// The connection settings the remote store reads for an account of the server.
inline void Configure(const TMariaDBServer& AServer, const QString& AAccount,
                      const QString& APassword) {
  qputenv("PEMLA_DB_HOST", "127.0.0.1");
  qputenv("PEMLA_DB_PORT", QByteArray::number(AServer.Port()));
  qputenv("PEMLA_DB_NAME", "pemla");
  qputenv("PEMLA_DB_USER", AAccount.toUtf8());
  qputenv("PEMLA_DB_PASSWORD", APassword.toUtf8());
}

struct TBenchTeam {
  const QString AdminPassword = QStringLiteral("admin pass");
  const QString AnalystPassword = QStringLiteral("analyst pass");
  QTemporaryDir Home;
  TServices ServiceSet;
  TScopedServices Scope{ServiceSet};
  TMariaDBServer Server;
  TStoreDirectory Directory;
  TScriptedDialog Dialogs;
  // Last, so that the agents go first.
  std::unique_ptr<TAgentContainer> Container;
  TSystemAgent* System{nullptr};
  TUserAgent* User{nullptr};
  TUserProxyManager* UserTables{nullptr};
  TRemoteProxyManager* Remote{nullptr};
  QString AnalystID;

  ~TBenchTeam() {
    Container.reset();
    MessageCenter().SetDirectory(nullptr);
  }

  // The server started, the tables made by the administrator and the analyst's account; 0, else
  // the exit code (77: no server here).
  int SetUp() {
    qputenv("PEMLA_HOME", Home.path().toUtf8());
    QString error;
    if (!Server.Start(error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 77;
    }
    Services().Stores = &Directory;
    Services().DialogPresenter = &Dialogs;
    Container = std::make_unique<TAgentContainer>();
    MessageCenter().SetDirectory(Container.get());
    System = TSystemAgent::Create(Container.get());
    System->SetOnline(true);
    User = MakeAgent<TUserAgent>({.Owner = Container.get()});
    auto* systemTables = MakeAgent<TSystemProxyManager>({.Owner = Container.get()});
    systemTables->InstallShippedTables();
    systemTables->Connect();
    UserTables = MakeAgent<TUserProxyManager>({.Owner = Container.get()});
    UserTables->InstallShippedTables();
    UserTables->Connect();
    Remote = MakeAgent<TRemoteProxyManager>({.Owner = Container.get()});
    Configure(Server, QStringLiteral("admin@team"), AdminPassword);
    if (!Remote->SetUpServer(Server.Administrator(), Server.Password(),
                             QStringLiteral("admin@team"), AdminPassword, error)) {
      std::fprintf(stderr, "setup: %s\n", qPrintable(error));
      return 1;
    }
    User->SetUserID(QStringLiteral("1"));
    User->SetLoggedIn(true);
    Remote->PrepareTables();
    if (!Remote->CreateAccount(QStringLiteral("anna@team"), AnalystPassword,
                               QStringLiteral("analyst"), AnalystID, error)) {
      std::fprintf(stderr, "account: %s\n", qPrintable(error));
      return 1;
    }
    return 0;
  }

  // The analyst connected and logged in; 0, else the exit code.
  int LogInAnalyst() {
    Remote->Disconnect();
    Configure(Server, QStringLiteral("anna@team"), AnalystPassword);
    User->SetUserID(AnalystID);
    User->SetLoggedIn(true);
    System->SetOnline(true);
    if (!Remote->Connected()) {
      std::fprintf(stderr, "connect: %s\n", qPrintable(Remote->ConnectionError()));
      return 1;
    }
    User->SetUserID(QStringLiteral("0"));
    User->SetUserID(AnalystID);
    User->SetLoggedIn(true);
    return 0;
  }
};
