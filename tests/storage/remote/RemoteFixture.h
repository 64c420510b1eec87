// A test world with the remote database: the private server (started once for the program), the
// three store managers over the shipped local databases, the real system and user agents.
#pragma once

#include "FakeManagers.h"
#include "MariaDBServer.h"
#include "TestUtils.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Variables.h"
#include "storage/remote/vqn_Agents_RemoteProxy.h"
#include "storage/remote/vqn_RemoteConnection.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/vqn_Agents_LocalUserProxy.h"
#include "storage/vqn_LocalProxyManager.h"
#include "storage/vqn_SystemAgent.h"
#include "storage/vqn_UserAgent.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <utility>

class TRemoteTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    ApplicationClosing = false;
    ASSERT_NE(RemoteServer(), nullptr);
    QString error;
    ASSERT_TRUE(RemoteServer()->Reset(&error)) << error.toStdString();
    Configure(RemoteServer()->Writer());
    Services().Stores = &Directory;
    Services().DialogPresenter = &Script;
    Container = std::make_unique<TAgentContainer>();
    MessageCenter().SetDirectory(Container.get());
    InfoCenter().ClearInfos(nullptr, -1);
    System = TSystemAgent::Create(Container.get());
    System->SetOnline(true);
    User = MakeAgent<TUserAgent>({.Owner = Container.get()});
    SystemTables = MakeAgent<TSystemProxyManager>({.Owner = Container.get()});
    ASSERT_EQ(SystemTables->InstallShippedTables(), QString());
    SystemTables->Connect();
    UserTables = MakeAgent<TUserProxyManager>({.Owner = Container.get()});
    ASSERT_EQ(UserTables->InstallShippedTables(), QString());
    UserTables->Connect();
    ASSERT_TRUE(UserTables->Connected());
    Remote = MakeAgent<TRemoteProxyManager>({.Owner = Container.get()});
    Outside = std::make_unique<TMessenger>(&Sender);
  }
  void TearDown() override {
    // A test that freed the container freed the manager with it.
    if (Container && Remote && Remote->Connection()) Remote->Connection()->OnLog = {};
    Outside.reset();
    Container.reset();
    MessageCenter().SetDirectory(nullptr);
    InfoCenter().ClearInfos(nullptr, -1);
    for (const char* name : {"PEMLA_DB_HOST", "PEMLA_DB_PORT", "PEMLA_DB_NAME", "PEMLA_DB_USER",
                             "PEMLA_DB_PASSWORD", "PEMLA_DB_TIMEOUT"})
      qunsetenv(name);
    TPemlaTest::TearDown();
  }

  static QString Q(const char* AText) { return QString::fromUtf8(AText); }

  // The installation's settings for the account; read at the next connection.
  static void Configure(const QString& AAccount, const QString& APassword = QString()) {
    qputenv("PEMLA_DB_HOST", "127.0.0.1");
    qputenv("PEMLA_DB_PORT", QByteArray::number(RemoteServer()->Port()));
    qputenv("PEMLA_DB_NAME", RemoteServer()->Database().toUtf8());
    qputenv("PEMLA_DB_USER", AAccount.toUtf8());
    qputenv("PEMLA_DB_PASSWORD",
            (APassword.isEmpty() ? RemoteServer()->Password() : APassword).toUtf8());
  }
  // The team of the shared database: its administrator (user 1), two analysts (5 and 7) and a
  // reader (9), each with a server account of his own.
  static QString AccountOf(const QString& AID) {
    if (AID == QLatin1String("1")) return Q("admin@team");
    if (AID == QLatin1String("5")) return Q("anna@team");
    if (AID == QLatin1String("7")) return Q("ben@team");
    return Q("rita@team");
  }
  // Passwords with the characters a settings file must keep.
  static QString PasswordOf(const QString& AID) { return Q("pw ") + AID + Q(",;#\"\\=x"); }
  // The server set up as a team would: its own administrator's account given once, then the
  // accounts made by PEMLA's administrator, who is connected afterwards. With ATables the
  // shared tables are made from the local ones as well.
  void SetUpTeam(bool ATables = true) {
    Configure(AccountOf(Q("1")), PasswordOf(Q("1")));
    QString error;
    ASSERT_TRUE(Remote->SetUpServer(RemoteServer()->Administrator(), RemoteServer()->Password(),
                                    AccountOf(Q("1")), PasswordOf(Q("1")), error))
        << error.toStdString();
    ASSERT_TRUE(Remote->Connected());
    LogIn(Q("1"));
    if (ATables) Remote->PrepareTables();
    for (const auto& [id, role] : {std::pair{"5", "analyst"}, {"7", "analyst"}, {"9", "reader"}}) {
      // The accounts get the numbers the tests name them by.
      ASSERT_TRUE(RemoteServer()->Exec({Q("ALTER TABLE pemla_secret.User AUTO_INCREMENT=") + Q(id)},
                                       &error))
          << error.toStdString();
      QString made;
      ASSERT_TRUE(Remote->CreateAccount(AccountOf(Q(id)), PasswordOf(Q(id)), Q(role), made, error))
          << error.toStdString();
      ASSERT_EQ(made, Q(id));
    }
  }
  // Connected anew with the user's own account, his password verified (before, so that the
  // administrator stays while the structures differ).
  void Become(const QString& AID) {
    Remote->Disconnect();
    Configure(AccountOf(AID), PasswordOf(AID));
    LogIn(AID);
    System->SetOnline(true);
    ASSERT_TRUE(Remote->Connected()) << Remote->ConnectionError().toStdString();
    // A user change now, with the server there, as a login after connecting is.
    User->SetUserID(Q("0"));
    LogIn(AID);
    // The login the connection asks for is answered by LogIn.
    Script.Shown.clear();
    InfoCenter().ClearInfos(nullptr, -1);
  }
  // Statements through the stock client as the user's own account; its output.
  static QString AsAccount(const QString& AID, const QString& AStatements, bool* AOk = nullptr) {
    QString output;
    const bool ok = RemoteServer()->RunClient(AccountOf(AID), PasswordOf(AID), AStatements, output);
    if (AOk) *AOk = ok;
    return output;
  }
  // Themes "5-1" to "5-<ACount>" of user 5, made through the stock client as user 5: enough
  // rows that the first reach the program well before the last.
  static void MakeManyThemesOfUser5(int ACount) {
    bool ok = false;
    const QString output = AsAccount(
        QStringLiteral("5"),
        QStringLiteral("INSERT INTO Theme (ID, Name_EN, PermRead, PermWrite, Modified) SELECT "
                       "CONCAT('5-', seq), REPEAT('x', 150), ',D0,', ',U5,', NOW() FROM "
                       "seq_1_to_%1")
            .arg(ACount),
        &ok);
    ASSERT_TRUE(ok) << output.toStdString();
  }
  // Who works with the program, his password verified.
  void LogIn(const QString& AUserID) {
    User->SetUserID(AUserID);
    User->SetLoggedIn(true);
  }
  TLocalUserProxy* Local(const QString& ATable) const {
    return dynamic_cast<TLocalUserProxy*>(UserTables->GetProxyByTable(ATable));
  }
  TRemoteProxy* Server(const QString& ATable) const {
    return dynamic_cast<TRemoteProxy*>(Remote->GetProxyByTable(ATable));
  }
  static void Set(TAgent* AAgent, const QString& ASlot, const QString& AValue) {
    AAgent->Slots()->GetSlotByName(ASlot)->SetValue(AValue);
  }
  // A record of a local table: ID and name, readable by everybody, writable by its owner.
  static TRecord* AddRecord(TProxy* AProxy, const QString& AID, const QString& AName,
                            const QString& APermWrite) {
    TRecord* record = AProxy->Records()->AddRecordCopy(AProxy->FieldDefinitions()->Defaults());
    record->SetID(AID);
    record->SetValuesByName(Q("Name_EN"), AName);
    record->SetPermRead(Q(",D0,"));
    record->SetPermWrite(APermWrite);
    return record;
  }
  static QByteArray FileBytes(const QString& AFile) {
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  TStoreDirectory Directory;
  TScriptedDialog Script;
  std::unique_ptr<TAgentContainer> Container;
  TSystemAgent* System{nullptr};
  TUserAgent* User{nullptr};
  TSystemProxyManager* SystemTables{nullptr};
  TUserProxyManager* UserTables{nullptr};
  TRemoteProxyManager* Remote{nullptr};
  QObject Sender;
  std::unique_ptr<TMessenger> Outside;
};
