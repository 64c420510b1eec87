// Agent managers: the manager of an agent family (TAgentManager), its exchange of the family's
// records with the remote database, and the list of managers (TAgentManagerList).
#pragma once

#include "core/agents/vqn_Agents.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class TGUIComponentList;
class TGUIMenuComponentList;

// A record store as a manager keeps it: a store that is an agent is watched, so once freed it
// reads as nil.
class TStoreRef {
public:
  TStoreRef() = default;
  TStoreRef(IRecordStore* AStore);
  IRecordStore* Get() const;
  explicit operator bool() const { return Get() != nullptr; }

private:
  IRecordStore* FStore{nullptr};
  QPointer<QObject> FGuard;
  bool FGuarded{false};
};

// The manager of one agent family: turns the records of the family's definition table into live
// agents, lists them, makes, clones, renames and erases them, fills the menus that show, run and
// select them, and exchanges the family's records with the remote database.
//
// A family sets its tables, root class and flags in InitializeProperties (after the manager's),
// its execute message there or in CreateObjects, and makes its agents in CreateAgent. The manager
// registers itself with the agent container that owns it when its construction ends.
class TAgentManager : public TAgent, public IAgentManager {
  PEMLA_AGENT_CLASS
public:
  explicit TAgentManager(const TAgentCreateArgs& AArgs);
  ~TAgentManager() override;
  // A manager holds its agents in its own list; its network lists take none, so agents
  // entering the network need not tell it. A manager below that takes some says so.
  bool HeedsNetwork() const override { return false; }

  // Properties.
  TUniformAgentList* Agents() const { return FAgents.get(); }
  QString CategoryCaption() const override { return FCategoryCaption; }
  QString CategoryName() const override { return FCategoryName; }
  QString SlotInvalidReason(const TSlot* ASlot) const override;
  const QStringList& ClassNames() const { return FClassNames; }
  IRecordStore* ClassProxy() const { return FClassProxy.Get(); }
  // Nil without class table.
  TRecordList* ClassRecords() const override;
  QString ClassTable() const { return FClassTable; }
  IRecordStore* ConsolProxy() const { return FConsolProxy.Get(); }
  IRecordStore* DefProxy() const { return FDefProxy.Get(); }
  // Nil without definition table.
  TRecordList* DefRecords() const override;
  QString DefTable() const { return FDefTable; }
  qint32 ExecuteMessage() const { return FExecuteMessage; }
  TGUIMenuComponentList* GUIComponentsExecute() const { return FGUIComponentsExecute.get(); }
  TGUIMenuComponentList* GUIComponentsSelect() const { return FGUIComponentsSelect.get(); }
  TGUIMenuComponentList* GUIComponentsShow() const { return FGUIComponentsShow.get(); }
  // The menu items and actions under which an admin manager builds its manage menu.
  TGUIComponentList* ManageControls() const { return FManageControls.get(); }
  const TAgentClass* RootClass() const { return FRootClass; }
  bool Spooling() const { return FSpooling; }
  QAction* StatusAction() const;
  void SetStatusAction(QAction* AAction);
  // A list of window controls by its name ("GUIComponentsShow", "ManageControls" ...), for the
  // start-up that hands the main window's menus to the managers; families add their own lists.
  // Nil for a name the manager does not know.
  virtual TGUIComponentList* GUIComponentList(const QString& AName) const;
  const QStringList& ExchangeTableNames() const { return FExchangeTableNames; }
  // The records of the "Table" table for the exchange tables; their IDs are the table numbers.
  TRecordList* ExchangeTableRecords() const { return FExchangeTableRecords.get(); }
  // The remote store of the exchange table at a position; nil when there is none.
  IRecordStore* ExchangeProxy(qsizetype AIndex) const;
  // The number of an exchange table as text, as in the names of its per-table slots.
  QString ExchangeTableNumber(qsizetype AIndex) const;

  // IAgentManager and IMessageAgent.
  int ManagedClassCount() const override { return int(FClassNames.size()); }
  TUniformAgentList* GetAgents() const override { return FAgents.get(); }
  bool IsManagedClass(const QString& AClassName) const override;
  TSafeObjectList* ManagedAgentList() const override;

  // The class derives from the root class; false for nil.
  bool IsManagedClass(const TAgentClass* AClass) const;
  // The position of the class in ClassNames (class records correspond by position); -1 when absent.
  int IndexOfClass(const TAgentClass* AClass) const;

  // Once only: counts, manage menus, then the agent's finalisation (which fills the menus).
  void Finalize() override;

  // Making and removing agents.
  TRecord* MakeDefinition(TRecord* ASrcRecord, int AClassID);
  TAgent* MakeAgent(const QString& AName, TRecord* ASrcRecord, int AClassID);
  TAgent* DeriveAgent(TAgent* ASrc, const QString& ADefField, const QString& ADefValue);
  TAgent* AddDefinitionAgent(TRecord* ADefinition);
  void RemoveManagedAgent(TAgent* AAgent);
  void EraseAgent(TAgent* AAgent);
  void RebuildAgents(TRecordList* ARecords);
  void ResetValueLists();
  // The remote store of every exchange table, from the remote store manager.
  void BuildExchangeProxies();

  // The family's overridable steps.
  virtual void AgentsChanged();
  virtual void AnnounceAgent(TAgent* AAgent);
  virtual void DisconnectAgent(const QString& AID);
  virtual void AfterExitAllAgents();
  virtual void RebuildModifiedAgents(IRecordStore* AProxy);
  virtual void CompileNewAgents(IRecordStore* AProxy);
  virtual void RefreshAfterDownload(IRecordStore* AProxy);
  virtual void AfterEraseAgent(const QString& AID) {}
  virtual void ConnectAgent(TAgent* AAgent);
  virtual void AdoptAgent(TAgent* AAgent);
  virtual void AfterAdminNetworkRefreshed() {}
  virtual void AfterNetworkRefreshed();
  virtual void ExitAgent(TAgent* AAgent);
  virtual void CompileDefinitions();
  virtual void CompileAgents(TRecordList* ARecords);
  virtual void ConsolidateDefinitions() {}
  virtual void ExitAllAgents();
  virtual void ConfigureAgentAction(QAction* AAction);
  virtual void SortAgents();
  virtual void UpdateCounts();
  // The counts after one agent was connected; all of them again unless the family can do better.
  virtual void UpdateCountsFor(TAgent* AAgent) { UpdateCounts(); }
  virtual bool CanCompile() { return true; }
  virtual QString GetCompileCaption();
  virtual bool IsCompilable(const QString& AID) { return true; }
  virtual bool IsValidAgentName(const QString& AName);
  virtual bool IsVisibleAgent(TAgent* AAgent);

protected:
  // Settings taken with Ok are written at once, as the program's own settings file is.
  void AfterAcceptSlots() override;
  // Agent steps.
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void CreateExchangeModeSlots() override;
  void CreateExchangeSelectSlots() override;
  void RegisterTaskEvents() override;
  void NotifyBuilt() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void DownloadOwnRecord() override;
  void UploadOwnRecord() override;
  void DoFinalize() override;
  void Refresh() override { CompileDefinitions(); }
  void TakeRemoteSnapshot() override;
  bool GetCanExchange() const override { return !FExchangeTableNames.isEmpty(); }
  bool GetCanRefresh() const override;

  // Agent responses it changes.
  void Response_AgentAdded(TAgentMessage& AMessage) override;
  void Response_AgentRenamed(TAgentMessage& AMessage) override;
  void Response_AgentDisconnected(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
  void Response_ManagedAgentsCompiled(TAgentMessage& AMessage) override;
  void Response_LanguageChanged(TAgentMessage& AMessage) override;
  void Response_DefinitionsReloaded(TAgentMessage& AMessage) override;
  void Response_RefreshDefinition(TAgentMessage& AMessage) override;
  // A record-store manager overrides it to do nothing.
  void Response_RemoteConnectionNotify(TAgentMessage& AMessage) override;

  // Its own messages.
  void Response_ManagerCommand(TAgentMessage& AMessage);
  void Response_CloneAgent(TAgentMessage& AMessage);
  void Response_ConsolidateDefinitions(TAgentMessage& AMessage);
  void Response_ManagerRefresh(TAgentMessage& AMessage);
  void Response_SelectDivisionDownload(TAgentMessage& AMessage);
  void Response_SelectFullDownload(TAgentMessage& AMessage);
  void Response_SelectRefreshDownload(TAgentMessage& AMessage);
  void Response_DeleteAgent(TAgentMessage& AMessage);
  void Response_EraseAgent(TAgentMessage& AMessage);
  void Response_NewDefinition(TAgentMessage& AMessage);
  void Response_MakeAgent(TAgentMessage& AMessage);
  void Response_ProxySynchronized(TAgentMessage& AMessage);
  void Response_RefreshAdminNetwork(TAgentMessage& AMessage);
  void Response_RefreshLinkNetwork(TAgentMessage& AMessage);
  void Response_RenameAgent(TAgentMessage& AMessage);
  void Response_SaveManagedAgents(TAgentMessage& AMessage);
  void Response_CompileManagedAgents(TAgentMessage& AMessage);

  // Hooks.
  virtual void CreateAgentList();
  virtual void AddConfigureSlots() {}
  virtual void AddConsolidateSlots();
  virtual void AddEditSlots();
  virtual void AddStatusSlots();
  virtual void AgentAdded(TAgentList* ASender, TAgent* AAgent) {}
  virtual void AgentRemoved(TAgentList* ASender, TAgent* AAgent) {}
  virtual void BuildExchangeTables();
  virtual void BuildManageMenus() {}
  virtual void BuildClassNames();
  // The family's factory; nil in the base. Families use DefinitionArgs and ::MakeAgent<T>.
  virtual TAgent* CreateAgent(TRecord* ADefinition) { return nullptr; }
  // Which agents of Agents the show and execute menus offer in a control.
  virtual bool IsMenuAgentVisible(int AIndex, TObject* AEntry, IActionHost* AControl);

  // The agent and definition counts with the agent just connected, without counting every agent
  // again; false, with nothing changed, when more changed since the last count than that agent.
  bool CountAddedAgent(TAgent* AAgent);

  // What a family's factory passes to make the agent of a definition record.
  TAgentCreateArgs DefinitionArgs(TRecord* ADefinition);
  // Registers a handler of a family class for a message number.
  template <class T> void AddManagerTask(qint32 AMessageID, void (T::*AHandler)(TAgentMessage&)) {
    AddTaskMethod(AMessageID, [this, AHandler](TAgentMessage& AMessage) {
      (static_cast<T*>(this)->*AHandler)(AMessage);
    });
  }
  void AddTaskMethod(qint32 AMessageID, std::function<void(TAgentMessage&)> AMethod);
  // Messages that wait for the end of the running task when there is one, else go at once.
  void QueueForAll(qint32 AMessageID);
  void QueueForManaged(qint32 AMessageID);
  void QueueToSelf(qint32 AMessageID);
  void QueueTo(qint32 AMessageID, QObject* AAddressee);
  // A slot of the manager by name, for families.
  TSlot* ManagerSlot(const QString& AName) const { return SlotByName(AName); }
  // The managed agent a message's tag stands for; nil for anything else (also a freed agent).
  TAgent* ManagedAgentOfTag(const TObject* ATag) const;
  // The index of the focused agent ("Agents"), 0 when it names none.
  int FocusedAgentIndex() const;
  // The dialog's error for a refused name: the first line, the name line and, when given, the note.
  static void InformInvalidName(const QString& AFirstLine, const QString& AName,
                                const QString& ANote);

  std::unique_ptr<TGUIMenuComponentList> FGUIComponentsShow;
  std::unique_ptr<TGUIComponentList> FManageControls;
  TStoreRef FClassProxy;
  QStringList FClassNames;
  QList<TStoreRef> FExchangeProxies;
  QStringList FExchangeTableNames;
  std::unique_ptr<TRecordList> FExchangeTableRecords;
  std::unique_ptr<TGUIMenuComponentList> FGUIComponentsExecute;
  std::unique_ptr<TGUIMenuComponentList> FGUIComponentsSelect;
  QPointer<QAction> FStatusAction;
  QString FCategoryCaption;
  QString FCategoryName;
  QString FClassTable;
  TStoreRef FConsolProxy;
  TStoreRef FDefProxy;
  QString FDefTable;
  qint32 FExecuteMessage{-1};
  std::unique_ptr<TUniformAgentList> FAgents;
  const TAgentClass* FRootClass{nullptr};
  bool FSorted{true};
  bool FSpooling{false};

private:
  void SelectDownload(qint32 ACommand, const QString& ADivisionID);
  void RefreshNetworks(bool AAdmin);
  void SendToAll(qint32 AMessageID, TObject* ATag = nullptr, const QString& AText1 = QString(),
                 const QString& AProgressText = QString());
  void WatchManagedAgent(TAgent* AAgent);
  TSlot* TableSlot(const QString& ABase, qsizetype ATableIndex) const;
  bool IsCategoryChecked(qsizetype ATableIndex) const;
  // The local store of the remote store at a position; nil when either is missing.
  IRecordStore* ExchangeLocalProxy(qsizetype ATableIndex) const;
  void ReportMissingLocalStore(qsizetype ATableIndex);
  bool SentByDefinitionTable(const TAgentMessage& AMessage) const;
  void FillSelectAction(QAction* AAction);

  std::unique_ptr<QActionGroup> FSelectGroup;
  bool FRegistered{false};
  // The sizes of the listed agents and definitions when they were last counted; -1 before.
  int FCountedAgents{-1};
  int FCountedDefinitions{-1};
  // The last definition counted, compared only: later ones are the new ones.
  const TObject* FLastCountedDefinition{nullptr};
};

// The managers of the agent container.
class TAgentManagerList : public TAgentList {
public:
  TAgentManagerList() : TAgentList(false) {}
  // Nil for an invalid index or an agent that is no manager.
  TAgentManager* GetManager(qsizetype AIndex) const;
  TAgentManager* Managers(qsizetype AIndex) const { return GetManager(AIndex); }
  // The sum of the managers' agent counts.
  int ManagedAgentCount() const;
  // The agents of all managers numbered in list order, the first manager's first; nil past the
  // last.
  TAgent* GetManagedAgent(qsizetype AIndex) const;
  TAgent* ManagedAgents(qsizetype AIndex) const { return GetManagedAgent(AIndex); }
};
