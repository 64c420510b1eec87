// The manager of the record stores of one database (TProxyManager): whether the database is
// reachable, its tables, its modified stores; it makes, refreshes, finds, saves and backs up them.
#pragma once

#include "core/agents/vqn_AgentManager.h"
#include "core/system/vqn_Services.h"

#include <QString>

#include <memory>

class QAction;
class TProxy;
class TProxyList;
class TRecordList;
class TSafeStringList;

class TProxyManager : public TAgentManager, public IProxyManager {
  PEMLA_AGENT_CLASS
public:
  explicit TProxyManager(const TAgentCreateArgs& AArgs);
  ~TProxyManager() override;

  // Connects the database when it is not, compiles its stores once it is, then AfterConnect.
  void Connect();
  // Disconnects when connected; the managed agents rebuild their value lists; AfterDisconnect.
  void Disconnect();

  bool Connected() const;
  QString ConnectionError() const;
  bool HasModifiedProxies() const override;
  QString DatabaseCaption() const { return GetDatabaseCaption(); }
  // The table names of the database, the value list of "Tables".
  TSafeStringList* Tables() const { return FTables.get(); }
  TProxyList* Proxies() const;
  TAgentList* ModifiedProxies() const { return FModifiedProxies.get(); }

  // The manager's store of the table, names compared without letter case; nil for "" or none.
  TProxy* GetProxyByTable(const QString& ATableName) const;
  // Where a table's store is looked for across databases; this manager's here.
  virtual TProxy* GetProxyAllByTable(const QString& ATableName) const;
  TRecordList* GetRecordListByTable(const QString& ATableName) const;
  // For "UnitID": the records of "Unit"; nil for "ID" and names not ending in their first "ID".
  TRecordList* GetRecordListByFieldname(const QString& AFieldName) const;
  void ShowProxyClick(QAction* AMenuItem);

  // What each kind of database fills in.
  virtual void AfterConnect() {}
  virtual void AfterDisconnect() {}
  virtual void BackupDatabase() {}
  virtual void BuildTableList() = 0;
  virtual void ConnectDatabase();
  virtual void DisconnectDatabase();
  QStringList SaveDatabase(bool AShowProgress) override { return {}; }
  virtual bool CheckConnected() { return false; }
  virtual TProxy* CreateProxy(const QString& ATableName) = 0;
  virtual QString GetDatabaseCaption() const { return QStringLiteral("unassigned"); }
  // The text shown while the manager is made and compiles its stores.
  virtual QString ProgressCaption() const { return QString(); }

protected:
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void CreateAgentList() override;
  void RegisterTaskEvents() override;
  void NotifyBuilt() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void AfterExitAllAgents() override;
  void Response_ModifiedChanged(TAgentMessage& AMessage) override;
  // Stores have no remote counterparts of their own to bind.
  void Response_RemoteConnectionNotify(TAgentMessage&) override {}

  void SetConnected(bool AValue);
  void SetConnectionError(const QString& AText);
  // Makes or refreshes the store of every table, then networks and finalizes them.
  virtual void CompileProxies();

  std::unique_ptr<TSafeStringList> FTables;
  std::unique_ptr<TAgentList> FModifiedProxies;

private:
  void Response_BackupDatabase(TAgentMessage& AMessage);
  void Response_SaveMetadata(TAgentMessage& AMessage);
};
