// The manager of the remote database (TRemoteProxyManager): the connection, the online state,
// the stores of the server's tables, the server's table definitions and the dump.
#pragma once

#include "storage/vqn_ProxyManager.h"
#include "storage/vqn_UserAgent.h"

#include <QString>
#include <QStringList>

#include <memory>

class TRemoteConnection;
class TSafeStringList;

class TRemoteProxyManager : public TProxyManager, public IRemoteConnectionCheck {
  PEMLA_AGENT_CLASS
public:
  explicit TRemoteProxyManager(const TAgentCreateArgs& AArgs);
  ~TRemoteProxyManager() override;

  TRemoteConnection* Connection() const { return FConnection.get(); }
  // The definition statements sent, the value list of "SQL Text".
  TSafeStringList* SQLText() const { return FSQLText.get(); }
  // The dump BackupDatabase wrote last; empty before.
  QString LastBackupFile() const { return FLastBackupFile; }

  // Brings the server's definition of the local store's table in line with it: creates a missing
  // table, adds and changes columns; clauses that would lose data (a dropped column, a narrower
  // type) are listed and sent only when confirmed. False when a statement failed or the user may
  // not change definitions.
  bool UpdateDefinition(const TProxy* ALocalProxy);
  // UpdateDefinition for every store of the user database.
  void UpdateTableDefinitions();

  // Makes the guarded layout on the server with its own administrator's account, which is used
  // for this once and kept nowhere, and makes AAccount the first PEMLA administrator with a
  // server account of that name. The settings file then names that account. False with the
  // cause.
  bool SetUpServer(const QString& AServerAccount, const QString& AServerPassword,
                   const QString& AAccount, const QString& APassword, QString& AError) override;
  // The set-up of a server set up before made again with its own administrator's account (kept
  // nowhere): what exists stays, routines and views are made anew. False with the cause.
  bool RunSetUpAgain(const QString& AServerAccount, const QString& AServerPassword,
                     QString& AError);
  // Whether the connected server's routines are those of this release's set-up.
  bool SetUpIsCurrent();
  // A new account made by the administrator: its user row, its server account with the password
  // and the role ("analyst" or "reader"). False with the server's reason.
  bool CreateAccount(const QString& AAccount, const QString& APassword, const QString& ARole,
                     QString& ANewID, QString& AError) override;
  bool ChangePassword(const QString& APassword, const QString& AHash, QString& AError) override;
  // Whether the server holds the guarded layout (its account view is there).
  bool IsSetUp() const override;
  bool NeedsSetUp(QString& ACause) override;
  void PrepareTables() override;

  bool CheckConnection(bool ANotify) override;
  void ConnectDatabase() override;
  void DisconnectDatabase() override;
  void AfterConnect() override;
  void AfterDisconnect() override;
  void BuildTableList() override;
  TProxy* CreateProxy(const QString& ATableName) override;
  void BackupDatabase() override;
  QString GetDatabaseCaption() const override { return QStringLiteral("remote"); }
  QString ProgressCaption() const override {
    return QStringLiteral("Connecting with remote server");
  }

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void AgentsChanged() override;
  void AfterExitAllAgents() override;
  void Refresh() override;
  void Run() override;
  void Response_UserChanged(TAgentMessage& AMessage) override;

private:
  // The set-up's statements on a session of the server's own administrator, refused while the
  // server has anonymous accounts; a first set-up (AAgain false) only where no account exists
  // yet, a repeated one only where accounts do.
  bool RunSetUpStatements(TRemoteConnection& ASetup, bool AAgain, QString& AError);
  // Asks the administrator for the server's own administrator and runs the set-up again.
  void OfferSetUpAgain();
  // A definition statement: its written lines go to "SQL Text", the quoted form to the server.
  bool SendDefinition(const QString& ATable, const QStringList& ALines, const QString& ASql);
  // The view and triggers of a table made anew from its columns; false with a notice.
  bool SendGuards(const QString& ATable);
  // After a library table was made or changed: the depot's guards made anew; false with a notice.
  bool GuardDepotOf(const QString& ATable);
  // The table has its view and its three triggers.
  bool GuardsComplete(const QString& ATable);
  void SetSystemOnline(bool AValue);
  bool SystemOffline() const;
  void NotifyUserAgent();
  void Response_ConnectRemote(TAgentMessage& AMessage);
  void Response_UpdateRemoteDefinitions(TAgentMessage& AMessage);
  void ConnectionLost(const QString& AError);

  std::unique_ptr<TRemoteConnection> FConnection;
  std::unique_ptr<TSafeStringList> FSQLText;
  QString FLastBackupFile;
  bool FToldNotConfigured{false};
};
