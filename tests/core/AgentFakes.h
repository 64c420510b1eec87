// Agent classes, a manager, a record store agent and agent windows for the agent and container
// tests.
#pragma once

#include "AgentWorld.h"
#include "FakeServices.h"
#include "TestUtils.h"
#include "core/agents/vqn_Agents.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/slots/vqn_SlotLists.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// A plain agent with two savable slots; it logs what it receives ("name<number") and, when
// given, what is freed.
class TProbeAgent : public TAgent {
  // StaticAgentClass is defined below the class and has no other declaration in it, so the macro
  // has to supply one. The agent classes here each pair the macro with such a definition.
  PEMLA_AGENT_CLASS
public:
  explicit TProbeAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  // The log must outlive the agent. The base part is still whole in this body, so Identity can be
  // called, but a virtual call from here no longer reaches a derived class.
  ~TProbeAgent() override {
    if (FreedLog) FreedLog->append(Identity());
  }

  void MessageHandler(TAgentMessage& AMessage) override {
    // Logged before the base handles the message, so messages sent while it is handled come after
    // it. An agent named "A" that receives 33091 adds "A<33091".
    if (Log) Log->append(Name() + QLatin1Char('<') + QString::number(AMessage.ID));
    TAgent::MessageHandler(AMessage);
  }
  void MakeSysAdminOnly() { FSysAdminOnly = true; }
  TSlot* Slot(const QString& AName) const { return Slots()->GetSlotByName(AName); }

  // Borrowed, and null means no logging. TAgentFixture::Make sets it once the agent exists, so
  // messages received during creation are not logged.
  QStringList* Log{nullptr};
  // Make does not set this one; a test that wants to see agents freed assigns it itself.
  QStringList* FreedLog{nullptr};
  // Runs as the task of 33091 (msgRunAgent).
  std::function<void(TAgentMessage&)> OnRun;
  // Answers IsNetworkCandidate; while it is empty the answer is false.
  std::function<bool(TAgentList*, TAgent*)> Candidate;
  bool ExchangeMultiple{false};

  using TAgent::MessageToGUI;
  using TAgent::SlotGetEditable;
  using TAgent::SlotGetEnabled;

protected:
  // The base adds its slots first, so the indexes of these two depend on how many it has. Slot
  // finds them by name instead.
  void CreateSlots() override {
    TAgent::CreateSlots();
    FSlots->AddSlotInteger(QStringLiteral("Level"), QStringLiteral("Level"), 0, true);
    FSlots->AddSlotText(QStringLiteral("Label"), QStringLiteral("Label"), QString(), true);
  }
  bool IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) override {
    return Candidate ? Candidate(AList, AAgent) : false;
  }
  // The base response is not called, so without OnRun nothing is run. OnRun gets the message by
  // reference and can change it.
  void Response_RunAgent(TAgentMessage& AMessage) override {
    if (OnRun) OnRun(AMessage);
  }
};

// The class is registered on the first call, and later calls return the same pointer. Being
// inline, the function shares one static among the test files that include this header. The second
// template argument must name the real base class.
inline const TAgentClass* TProbeAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TProbeAgent, TAgent>();
  return cls;
}

// A second class below the probe, which macros may also send 33091 (msgRunAgent).
class TOtherProbe : public TProbeAgent {
  PEMLA_AGENT_CLASS
public:
  using TProbeAgent::TProbeAgent;
};

inline const TAgentClass* TOtherProbe::StaticAgentClass() {
  // The predicate gets a message ID and is true for msgRunAgent alone; TProbeAgent registers
  // without one.
  static const TAgentClass* cls = RegisterAgentClass<TOtherProbe, TProbeAgent>(
      [](qint32 AMessageID) { return AMessageID == msgRunAgent; });
  return cls;
}

// An agent that exchanges several records, as the record stores and their managers do; its
// "Download Records" and "Upload Records" check lists list the records of one table.
class TExchangeAgent : public TProbeAgent {
  PEMLA_AGENT_CLASS
public:
  using TProbeAgent::TProbeAgent;
  // Static, so that a test can set it before an agent exists. It has to be set before the slots
  // are created, as the pointer is handed over then, and it keeps its value for later tests until
  // it is changed.
  static inline TRecordList* SelectableRecords = nullptr;

protected:
  bool GetCanExchange() const override { return true; }
  void CreateExchangeSelectSlots() override {
    // Both check lists get the same record list, so they offer the same records and differ only in
    // what is ticked.
    FSlots->AddSlotCheckList(QStringLiteral("Download Records"), QString(), SelectableRecords,
                             QString(), true);
    FSlots->AddSlotCheckList(QStringLiteral("Upload Records"), QString(), SelectableRecords,
                             QString(), true);
  }
};

inline const TAgentClass* TExchangeAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TExchangeAgent, TProbeAgent>();
  return cls;
}

// A record store that is an agent, as the real stores are: it takes messages (logged with the
// tag's record ID) and holds one table.
class TStoreAgent : public TAgent, public IRecordStore {
  PEMLA_AGENT_CLASS
public:
  explicit TStoreAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  // The store held so far is destroyed with its records, so pointers obtained from Records or
  // FieldDefinitions before this call become invalid. Both lists of the new store need this agent
  // set as their proxy again.
  void Open(const QString& ATableName, qint32 ATableID, TFakeRecordStore::TKind AKind) {
    FStore = std::make_unique<TFakeRecordStore>(ATableName, ATableID, AKind);
    FStore->Records()->SetProxy(this);
    FStore->FieldDefinitions()->SetProxy(this);
  }
  TFakeRecordStore& Store() { return *FStore; }

  void MessageHandler(TAgentMessage& AMessage) override {
    // The cast gives null for a missing tag and for one that is not a record. The entry is then
    // "33091" alone, and "33091:R1" for a record with the ID "R1".
    const auto* record = dynamic_cast<const TRecord*>(AMessage.Tag);
    Received << QString::number(AMessage.ID) +
                    (record ? QLatin1Char(':') + record->ID() : QString());
    TAgent::MessageHandler(AMessage);
  }
  // The store interface is answered by passing each call on to FStore, which keeps ownership of
  // the lists it returns.
  QString GetTableName() const override { return FStore->GetTableName(); }
  qint32 TableID() const override { return FStore->TableID(); }
  TRecordList* Records() const override { return FStore->Records(); }
  TFieldDefinitionList* FieldDefinitions() const override { return FStore->FieldDefinitions(); }
  QString RecordCaption(const TRecord* ARecord) const override {
    return FStore->RecordCaption(ARecord);
  }
  bool IsRemoteStore() const override { return FStore->IsRemoteStore(); }
  bool IsLocalUserStore() const override { return FStore->IsLocalUserStore(); }

  QStringList Received;

private:
  // An unnamed table with ID -1 stands in until Open, so the calls passed on do not meet a null
  // store.
  std::unique_ptr<TFakeRecordStore> FStore{std::make_unique<TFakeRecordStore>(QString(), -1)};
};

inline const TAgentClass* TStoreAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TStoreAgent, TAgent>();
  return cls;
}

// A family manager with "Visible Agents" and "Active Agents" over its probe agents.
class TProbeManager : public TAgent, public IAgentManager {
  PEMLA_AGENT_CLASS
public:
  // Asking for the probe's class here also registers it, if nothing has done so yet.
  explicit TProbeManager(const TAgentCreateArgs& AArgs)
      : TAgent(AArgs),
        FManaged(std::make_unique<TUniformAgentList>(TProbeAgent::StaticAgentClass())) {}

  // The answers come from the public fields below, so a test changes them by assignment, even
  // after the manager is made.
  TRecordList* ClassRecords() const override { return Classes; }
  int ManagedClassCount() const override { return ClassCount; }
  QString CategoryCaption() const override { return Category; }
  QString CategoryName() const override { return Category; }
  bool IsAdminManager() const override { return Admin; }
  bool CanActivateAgents() const override { return Activate; }
  TUniformAgentList* GetAgents() const override { return FManaged.get(); }
  TRecordList* DefRecords() const override { return Definitions; }
  // Letter case does not count: "probeagent" matches the entry "ProbeAgent".
  bool IsManagedClass(const QString& AClassName) const override {
    return ManagedNames.contains(AClassName, Qt::CaseInsensitive);
  }
  // The same list as GetAgents returns, seen through another type.
  TSafeObjectList* ManagedAgentList() const override { return FManaged.get(); }

  void MessageHandler(TAgentMessage& AMessage) override {
    Received << AMessage.ID;
    TAgent::MessageHandler(AMessage);
  }
  TSlot* Slot(const QString& AName) const { return Slots()->GetSlotByName(AName); }

  TRecordList* Classes{nullptr};
  TRecordList* Definitions{nullptr};
  // Independent of Classes: setting the records leaves this count at 1.
  int ClassCount{1};
  QString Category{QStringLiteral("Probe")};
  bool Admin{true};
  bool Activate{true};
  QStringList ManagedNames{QStringLiteral("ProbeAgent")};
  QList<qint32> Received;

protected:
  void CreateSlots() override {
    TAgent::CreateSlots();
    // Needs the list that the constructor makes, so the slots must be created after construction.
    // Both check lists show the same agents.
    FSlots->AddSlotCheckList(QStringLiteral("Visible Agents"), QString(), FManaged.get(), QString(),
                             true);
    FSlots->AddSlotCheckList(QStringLiteral("Active Agents"), QString(), FManaged.get(), QString(),
                             true);
  }

private:
  std::unique_ptr<TUniformAgentList> FManaged;
};

inline const TAgentClass* TProbeManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TProbeManager, TAgent>();
  return cls;
}

// An agent window as the agent sees it: it logs its calls and messages ("win:<call>").
class TFakeAgentWindow : public QObject, public IMessageWindow, public IAgentWindow {
public:
  // The messenger is tied to this window and declared as its last member, so it is destroyed
  // first, while the other members still exist.
  TFakeAgentWindow(TAgent* AAgent, QStringList* ALog)
      : FAgent(AAgent), FLog(ALog), FMessenger(std::make_unique<TGUIFormMessenger>(this)) {}

  void MessageHandler(TAgentMessage& AMessage) override {
    // A copy is kept because the reference may not outlast the call. The tag is copied as a
    // pointer, so it is valid only while its object lives.
    Received << AMessage;
    Note(QStringLiteral("<") + QString::number(AMessage.ID));
  }
  QString WindowIdentity() const override { return QStringLiteral("GUI: window"); }
  TMessenger* Messenger() const override { return FMessenger.get(); }
  // Null once the agent is freed, as FAgent is a QPointer.
  QObject* SubjectObject() const override { return FAgent.data(); }
  QObject* AgentObject() const override { return FAgent.data(); }

  // The agent must still be alive. A second call replaces the copy, so pointers from WorkingSlots
  // become invalid; before the first call that method returns null.
  void Init() override {
    Copy = std::make_unique<TSlotList>();
    Copy->Clone(FAgent->Slots());
    Note(QStringLiteral("Init"));
  }
  void SetDisplayState(int AWindowState) override {
    Note(QStringLiteral("State ") + QString::number(AWindowState));
  }
  void RestoreForm() override { Note(QStringLiteral("Restore")); }
  // Only marks and logs the call. The window object stays alive, so a test can still look at it.
  void CloseForm() override {
    Closed = true;
    Note(QStringLiteral("Close"));
  }
  // Index 2 logs "win:Slot 2", or "win:Slot 2 refresh" when a refresh is asked for.
  void UpdateSlot(int ASlotIndex, bool ARefresh) override {
    Note(QStringLiteral("Slot ") + QString::number(ASlotIndex) +
         (ARefresh ? QStringLiteral(" refresh") : QString()));
  }
  void UpdateSlotCaption(int ASlotIndex) override {
    Note(QStringLiteral("Caption ") + QString::number(ASlotIndex));
  }
  TSlotList* WorkingSlots() const override { return Copy.get(); }

  QList<TAgentMessage> Received;
  std::unique_ptr<TSlotList> Copy;
  bool Closed{false};

private:
  void Note(const QString& AText) {
    // Without a log only the text is dropped; Received and Closed are still kept.
    if (FLog) FLog->append(QStringLiteral("win:") + AText);
  }
  QPointer<TAgent> FAgent;
  QStringList* FLog{nullptr};
  std::unique_ptr<TGUIFormMessenger> FMessenger;
};

class TFakeWindowFactory : public IAgentWindowFactory {
public:
  // The factory owns the windows and the caller gets a borrowed pointer, which it must not delete.
  // The pointer stays valid as the vector grows, since only the unique_ptrs move.
  QObject* CreateAgentWindow(TAgent* AAgent) override {
    Windows.push_back(std::make_unique<TFakeAgentWindow>(AAgent, Log));
    return Windows.back().get();
  }
  TFakeAgentWindow* Last() const { return Windows.empty() ? nullptr : Windows.back().get(); }

  // A window takes this pointer when it is created, so a later change affects only new windows.
  QStringList* Log{nullptr};
  std::vector<std::unique_ptr<TFakeAgentWindow>> Windows;
};

// Registry filled with fakes, a container as message directory, and a sender outside any agent.
class TAgentFixture : public TAgentWorldTest {
protected:
  void SetUp() override {
    TAgentWorldTest::SetUp();
    // Windows and probes write to one list, so a test can check the order of their entries against
    // each other.
    Windows.Log = &Log;
  }

  // The container becomes the owner unless the caller names another. The check is made at compile
  // time because TStoreAgent and TProbeManager have no Log member and would not compile with a
  // plain if.
  template <class T = TProbeAgent> T* Make(TAgentCreateArgs AArgs = {}) {
    if (!AArgs.Owner) AArgs.Owner = Container.get();
    T* agent = MakeAgent<T>(AArgs);
    if constexpr (std::is_base_of_v<TProbeAgent, T>) agent->Log = &Log;
    return agent;
  }
  TStoreAgent* MakeStore(const QString& ATableName, qint32 ATableID,
                         TFakeRecordStore::TKind AKind = TFakeRecordStore::TKind::Local) {
    auto* store = Make<TStoreAgent>({.IntraClassName = ATableName});
    // Until this call the agent answers with the unnamed table.
    store->Open(ATableName, ATableID, AKind);
    return store;
  }
  // Sends from outside any agent, as a window command or the start-up would.
  void Send(TAgent* ATo, qint32 AMessageID, qint32 AOption1 = 0, const QString& AText1 = QString(),
            const QString& AText2 = QString(), TObject* ATag = nullptr) {
    // The receiver comes first in this helper, but the messenger takes the message ID first. The
    // second option is fixed at 0.
    Outside->Send(AMessageID, ATo, AOption1, 0, ATag, AText1, AText2);
  }
  // Sends from an agent.
  static void SendFrom(TAgent* AFrom, TAgent* ATo, qint32 AMessageID, qint32 AOption1 = 0,
                       const QString& AText1 = QString()) {
    AFrom->Messenger()->Send(AMessageID, ATo, AOption1, 0, nullptr, AText1);
  }

  // Destroyed before the members of the base fixture, so the log that the windows point to
  // outlives them.
  TFakeWindowFactory Windows;
};
