// Agents: class registry, agent base (TAgent), agent lists, manager/window/time-data interfaces.
#pragma once

#include "core/bus/vqn_Messages.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Classes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>

class IRecordStore;
class TAgent;
class TAgentList;
class TAgentListContainer;
class TAgentMessenger;
class TInformer;
class TRecord;
class TRecordList;
class TSlot;
class TSlotBlock;
class TSlotBlockList;
class TSlotList;
class TTask;
class TTaskEventList;
class TUniformAgentList;
class TXMLSlotList;

// ---- agent classes as values ----

// What a new agent is made from. Named fields, so callers need not remember an argument order.
struct TAgentCreateArgs {
  TAgentList* Owner{nullptr}; // the owning list, in practice the agent container
  TAgent* Manager{nullptr};
  qint32 IntraClassIndex{-1}; // -1 asks for the instance count
  QString IntraClassID;       // ignored when there is a definition record
  QString IntraClassName;
  TRecord* Definition{nullptr};
};

// Makes the object only; TAgentClass::CreateAgent runs its set-up.
using TAgentFactory = std::function<TAgent*(const TAgentCreateArgs& AArgs)>;
// The message numbers a class opens to macros beyond those of its parents; nil for none.
using TMacroEnabledMessageTest = std::function<bool(qint32 AMessageID)>;

// One agent class: its name ("TProjectAgent"), its parent, its factory and its class-level answers.
class TAgentClass {
public:
  TAgentClass(const QString& AName, const QString& AParentName, TAgentFactory AFactory,
              TMacroEnabledMessageTest AMacroEnabledMessage);

  QString Name() const { return FName; }
  QString ParentName() const { return FParentName; }
  // Nil for the root class or a parent that was never registered.
  const TAgentClass* Parent() const;
  // The class itself or a class derived from it.
  bool InheritsFrom(const TAgentClass* AClass) const;
  // The same by name (exact), following parent names: a class may name a parent that is not
  // registered in this program, and still counts as derived from it.
  bool InheritsFrom(const QString& AClassName) const;
  bool IsAbstract() const { return !FFactory; }
  // Makes an agent of the class and runs its set-up steps; nil for an abstract class.
  TAgent* CreateAgent(const TAgentCreateArgs& AArgs) const;
  // Whether a macro may send the number to an agent of this class: its own numbers and those
  // of its parents.
  bool IsMacroEnabledMessage(qint32 AMessageID) const;
  // The identity an agent of this class with that record ID has: name less "T", "-ID-", ID.
  QString ComposeIdentityByIntraClassID(const QString& AIntraClassID) const;

private:
  QString FName;
  QString FParentName;
  TAgentFactory FFactory;
  TMacroEnabledMessageTest FMacroEnabledMessage;
  // The parent once registered; classes stay registered while the program runs.
  mutable const TAgentClass* FParent{nullptr};
};

// The one registry of agent classes, for every place that treats a class as a value: managers
// making agents of a class, addressing or counting the agents of a class, class-level questions.
class TAgentClassRegistry {
public:
  TAgentClassRegistry() = default;
  ~TAgentClassRegistry();
  TAgentClassRegistry(const TAgentClassRegistry&) = delete;
  TAgentClassRegistry& operator=(const TAgentClassRegistry&) = delete;

  // A name registered before keeps its first entry.
  const TAgentClass* Register(const QString& AName, const QString& AParentName,
                              TAgentFactory AFactory,
                              TMacroEnabledMessageTest AMacroEnabledMessage = {});
  // By name, letter case ignored; the leading "T" may be left out. Nil when unknown.
  const TAgentClass* Find(const QString& AName) const;
  QList<const TAgentClass*> Classes() const;

private:
  QList<TAgentClass*> FClasses;
};

TAgentClassRegistry& AgentClasses();

// Registers TClass under its C++ name with TParent as parent; TClass needs a constructor taking
// const TAgentCreateArgs& unless it is abstract.
template <class TClass, class TParent>
const TAgentClass* RegisterAgentClass(TMacroEnabledMessageTest AMacroEnabledMessage = {}) {
  const TAgentClass* parent = TParent::StaticAgentClass();
  TAgentFactory factory;
  if constexpr (!std::is_abstract_v<TClass>)
    factory = [](const TAgentCreateArgs& AArgs) -> TAgent* { return new TClass(AArgs); };
  return AgentClasses().Register(DemangledClassName(typeid(TClass)),
                                 parent ? parent->Name() : QString(), std::move(factory),
                                 std::move(AMacroEnabledMessage));
}

// In the class body of every agent class: its registry entry, defined in its source with
// RegisterAgentClass (see TAgent::StaticAgentClass).
#define PEMLA_AGENT_CLASS                                                                          \
public:                                                                                            \
  static const TAgentClass* StaticAgentClass();                                                    \
  const TAgentClass* AgentClass() const override {                                                 \
    return StaticAgentClass();                                                                     \
  }                                                                                                \
                                                                                                   \
private:

// ---- what an agent asks of others ----

// The manager of an agent family as its agents ask it; TAgentManager implements it. Managers are
// agents themselves.
class IAgentManager {
public:
  virtual ~IAgentManager() = default;
  // The records of the class table; nil for a family without one.
  virtual TRecordList* ClassRecords() const = 0;
  // The number of agent classes the manager handles.
  virtual int ManagedClassCount() const = 0;
  virtual QString CategoryCaption() const = 0;
  virtual QString CategoryName() const = 0;
  // Admin managers keep "Visible Agents" and, when they can activate agents, "Active Agents".
  virtual bool IsAdminManager() const { return false; }
  virtual bool CanActivateAgents() const { return false; }
  virtual TUniformAgentList* GetAgents() const = 0;
  // The records of the definition table; nil without one.
  virtual TRecordList* DefRecords() const = 0;
  // An identity's class part (without the leading "T"), letter case ignored.
  virtual bool IsManagedClass(const QString& AClassName) const = 0;
};

// What the agent asks of its window; the window layer implements it beside IMessageWindow.
class IAgentWindow {
public:
  virtual ~IAgentWindow() = default;
  virtual void Init() = 0;
  // 0 normal, 1 minimised, 2 maximised.
  virtual void SetDisplayState(int AWindowState) = 0;
  // Back to the last state that was not minimised, and to the front.
  virtual void RestoreForm() = 0;
  // Closes the window; it forgets the agent and is freed by its owner.
  virtual void CloseForm() = 0;
  virtual void UpdateSlot(int ASlotIndex, bool ARefresh) = 0;
  virtual void UpdateSlotCaption(int ASlotIndex) = 0;
  // The copy of the agent's slots the user edits; nil when there is none.
  virtual TSlotList* WorkingSlots() const = 0;
};

// What the agent asks of its series model; the time data class implements it. Every operation
// leaves things as they are unless the time data has something to do.
class IAgentTimeData {
public:
  virtual ~IAgentTimeData() = default;
  // Rebuilds every package (the last steps of the agent's build).
  virtual void Build() {}
  // A project was added: one more package.
  virtual void NewPackage() {}
  virtual void DoSlotGetEnabled(TSlot* ASlot, bool& AResult) {}
  virtual void DoSlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject,
                              bool& AResult) {}
  virtual void DoSlotValueChangedBasic(TSlot* ASlot) {}
  virtual void DoSlotValueChangedLogic(TSlot* ASlot) {}
  virtual void IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord, bool& AResult) {}
  virtual void SlotValueToText(TSlot* ASlot, QString& AResult) {}
  virtual void Response_ActiveProjectChanged(TAgentMessage& AMessage) {}
  virtual void Response_ClearProject(TAgentMessage& AMessage) {}
  virtual void Response_CloseProject(TAgentMessage& AMessage) {}
  virtual void Response_LanguageChanged(TAgentMessage& AMessage) {}
  virtual void Response_OpenProject(TAgentMessage& AMessage) {}
  virtual void Response_ProjectTimeSpanChanged(TAgentMessage& AMessage) {}
  virtual void Response_TotalTimeSpanChanged(TAgentMessage& AMessage) {}
};

// ---- agent lists ----

using TAgentListEvent = std::function<void(TAgentList* AList, TAgent* AAgent)>;
using TAgentCandidateEvent = std::function<bool(TAgentList* AList, TAgent* AAgent)>;

// Agents in order; owning (the agent container) or not (network, manager and value lists).
class TAgentList : public TIdentObjectList, public ISlotAgentList, public IAgentListFront {
public:
  explicit TAgentList(bool AOwnsAgents = false);
  ~TAgentList() override;
  TAgentList(const TAgentList&) = delete;
  TAgentList& operator=(const TAgentList&) = delete;

  TAgent* GetAgent(qsizetype AIndex) const;
  TAgent* SafeAgents(qsizetype AIndex) const { return GetAgent(AIndex); }
  TAgent* SelectedAgent() const;
  QList<TAgent*> AgentsInOrder() const;
  // The first agent, in list order, of the named class or a class derived from it; how the
  // program's global agents (managers, tools) are found by those that cannot name their type.
  TAgent* FirstAgentOfClass(const QString& AClassName) const;

  // -1 for nil; the present index for an agent already listed (nothing fires).
  qsizetype AddAgent(TAgent* AAgent);
  // Inserts without a duplicate test; an index outside the list appends through AddAgent.
  qsizetype InsertAgent(qsizetype AIndex, TAgent* AAgent);
  // -1 for nil or an agent already listed.
  qsizetype InsertUniqueAgent(qsizetype AIndex, TAgent* AAgent);
  // Removes the first occurrence; its former index or -1. A list that owns its agents frees the
  // agent and fires nothing; any other fires OnAgentRemoved.
  virtual qsizetype RemoveAgent(TAgent* AAgent);

  // The first match in list order, nil when none; texts compare exactly.
  TAgent* GetByIdentity(const QString& AIdentity) const;
  TAgent* GetByName(const QString& AName) const;
  TAgent* GetByID(const QString& AID) const;
  TAgent* GetByCode(const QString& ACode) const;
  // How many listed agents look-ups by ID have compared, in every list together; a look-up
  // through the census counts one.
  static quint64 AgentsComparedByID();
  // How many listed agents AddAgent has walked past looking for the one added, in every list
  // together.
  static quint64 AgentsWalkedToAdd();
  // How many listed agents ContainsAgent has walked past, in every list together.
  static quint64 AgentsWalkedToFind();
  // How many entries of the network-interest runs AgentsInterestedIn has gathered, in every list
  // together.
  static quint64 InterestEntriesGathered();
  TAgent* GetByDefinition(const TRecord* ADefinition) const;
  TAgent* GetByDefinitionID(const QString& AID) const;
  TAgent* GetByDefinitionValue(const QString& AFieldName, const QString& AFieldValue) const;
  TAgent* ByIdentity(const QString& AIdentity) const { return GetByIdentity(AIdentity); }
  TAgent* ByName(const QString& AName) const { return GetByName(AName); }
  TAgent* ByCode(const QString& ACode) const { return GetByCode(ACode); }
  TAgent* ByDefinition(const TRecord* ADefinition) const { return GetByDefinition(ADefinition); }
  TAgent* ByDefinitionID(const QString& AID) const { return GetByDefinitionID(AID); }
  TAgent* ByDefinitionValue(const QString& AFieldName, const QString& AFieldValue) const {
    return GetByDefinitionValue(AFieldName, AFieldValue);
  }
  // An agent of exactly that class with that intra-class index.
  TAgent* ByIntraClassIndex(const TAgentClass* AClass, int AIndex) const;
  qsizetype IndexOfIdentity(const QString& AIdentity) const;
  qsizetype IndexOfName(const QString& AName) const;
  bool ContainsIdentity(const QString& AIdentity) const {
    return GetByIdentity(AIdentity) != nullptr;
  }
  bool ContainsAgent(const TAgent* AAgent) const;
  // Agents whose class is exactly the class (by C++ name, e.g. "TProjectAgent").
  int CountInstances(const QString& AClassName) const;
  int CountInstances(const TAgentClass* AClass) const;

  // The answer of OnIsCandidate; false without one.
  bool IsCandidate(TAgent* AAgent);
  // In list order, the agents of the class or below it, and the agents that may take an agent
  // of the class into their network lists (see TAgent::NetworkInterests), with those of AAlso
  // that this list holds, each once; false, with nothing, while an agent is listed twice. Once
  // asked, the list keeps its agents by class for these.
  // With AID, also the agents that heed agents of the class with that ID (see
  // TAgent::NetworkInterestIDs).
  bool AgentsOfClass(const TAgentClass* AClass, QList<TAgent*>& AAgents) const;
  bool AgentsInterestedIn(const TAgentClass* AClass, QList<TAgent*>& AAgents,
                          const TAgentList* AAlso = nullptr, const QString& AID = QString()) const;
  // The agent's NetworkInterestIDs changed: the list follows.
  void NetworkInterestsChanged(TAgent* AAgent);
  // Those of the agents that this list holds, each once, in list order; false, leaving them as
  // they are, while an agent is listed twice.
  bool KeepListed(QList<TAgent*>& AAgents) const;
  void Finalize();
  void UpdateIntraClassIndexes();

  // "," before each identity; empty for an empty list.
  QString DelimitedIDText() const { return GetDelimitedIDText(); }

  void ConfigureAction(QAction* AAction) override;
  QString GetObjectName(qsizetype AIndex) const override;
  // By caption, letter case ignored, in the user's locale.
  void SortByName() override;
  virtual QString GetDelimitedIDText() const;
  // Brings the listed identities to the front in order; unknown entries are passed over.
  void SortByIDList(const QString& ADelimitedIDText) override;

  // ISlotAgentList
  bool IsUniformAgentList() const override { return false; }
  bool IsAcceptableAgent(const TObject* AAgent) const override;
  TRecordList* DefinitionRecords() const override { return nullptr; }

  // IAgentListFront
  qsizetype AgentCount() const override { return Count(); }
  QObject* AgentAt(qsizetype AIndex) const override;
  QString AgentNameAt(qsizetype AIndex) const override;
  qsizetype IndexOfAgent(const QObject* AAgent) const override;
  qsizetype InsertAgent(qsizetype AIndex, QObject* AAgent) override;
  bool RemoveAgent(QObject* AAgent) override;
  void ClearAgents() override { Clear(); }

  const TAgentListEvent& OnAgentAdded() const { return FOnAgentAdded; }
  void SetOnAgentAdded(TAgentListEvent AValue) { FOnAgentAdded = std::move(AValue); }
  const TAgentListEvent& OnAgentRemoved() const { return FOnAgentRemoved; }
  void SetOnAgentRemoved(TAgentListEvent AValue) { FOnAgentRemoved = std::move(AValue); }
  const TAgentCandidateEvent& OnIsCandidate() const { return FOnIsCandidate; }
  void SetOnIsCandidate(TAgentCandidateEvent AValue) { FOnIsCandidate = std::move(AValue); }

protected:
  // The text an entry is ordered and listed by: the identity here, the ID in uniform lists.
  virtual QString EntryKey(const TAgent* AAgent) const;
  void AgentAdded(TAgent* AAgent);
  void ObjectAdded(TObject* AObject) override;
  void ObjectRemoved(TObject* AObject) override;
  void ObjectsReordered() override;

  // The first agent in list order with exactly that ID (an empty one included), nil when none;
  // through the census, so a look-up does not walk the list.
  TAgent* FirstAgentWithID(const QString& AID) const;

private:
  struct TAgentCensus;
  TAgentCensus* Census(bool AWithIDs = false) const;

  TAgentListEvent FOnAgentAdded;
  TAgentListEvent FOnAgentRemoved;
  TAgentCandidateEvent FOnIsCandidate;
  mutable std::unique_ptr<TAgentCensus> FCensus;
};

// Agents of one root class whose definition records come from one table.
class TUniformAgentList : public TAgentList {
public:
  TUniformAgentList(bool AOwnsAgents, const TAgentClass* ARootClass,
                    IRecordStore* ADefinitionProxy);
  explicit TUniformAgentList(const TAgentClass* ARootClass,
                             IRecordStore* ADefinitionProxy = nullptr);

  const TAgentClass* RootClass() const { return FRootClass; }
  IRecordStore* DefinitionProxy() const { return FDefinitionProxy; }
  // For a family whose definitions move to another store (the remote one, when it comes).
  void SetDefinitionProxy(IRecordStore* AProxy) { FDefinitionProxy = AProxy; }
  TRecordList* Definitions() const;

  bool IsAcceptable(const TAgent* AAgent) const;
  qsizetype AddAcceptableAgent(TAgent* AAgent);
  void AddAcceptableAgents(const TAgentList* AAgents);

  TAgent* GetAgentByID(const QString& AID) const;
  TAgent* ByID(const QString& AID) const { return GetAgentByID(AID); }
  // An empty ID finds an agent whose ID is empty.
  qsizetype IndexOfID(const QString& AID) const;
  bool ContainsID(const QString& AID) const { return IndexOfID(AID) >= 0; }

  bool IsUniformAgentList() const override { return true; }
  bool IsAcceptableAgent(const TObject* AAgent) const override;
  TRecordList* DefinitionRecords() const override { return Definitions(); }

protected:
  QString EntryKey(const TAgent* AAgent) const override;

private:
  const TAgentClass* FRootClass{nullptr};
  IRecordStore* FDefinitionProxy{nullptr};
};

// A list of agent lists; holds them without owning them.
class TAgentListContainer : public TSafeObjectList {
public:
  TAgentListContainer() : TSafeObjectList(false) {}

  void AddAgentList(TAgentList* AAgentList);
  bool ContainsAgent(const TAgent* AAgent) const;
  TAgentList* GetAgentList(qsizetype AIndex) const { return SafeAs<TAgentList>(AIndex); }
  TAgentList* AgentLists(qsizetype AIndex) const { return GetAgentList(AIndex); }

  std::function<void(TAgentList* AAgentList)> OnAddAgentList;
};

// A list of agent classes.
class TAgentClassList {
public:
  void Add(const TAgentClass* AClass) { FClasses.append(AClass); }
  qsizetype Count() const { return FClasses.size(); }
  void Clear() { FClasses.clear(); }
  // Nil outside the list.
  const TAgentClass* GetAgentClass(qsizetype AIndex) const {
    return AIndex >= 0 && AIndex < FClasses.size() ? FClasses.at(AIndex) : nullptr;
  }
  const TAgentClass* AgentClasses(qsizetype AIndex) const { return GetAgentClass(AIndex); }

private:
  QList<const TAgentClass*> FClasses;
};

// ---- the agent ----

class TAgent : public QObject,
               public TOwnedObject,
               public IMessageAgent,
               public ISlotAgent,
               private ISlotListEvents {
public:
  // Sets the fields only; a factory then runs the set-up steps (see CreateAgent, MakeAgent).
  explicit TAgent(const TAgentCreateArgs& AArgs);
  ~TAgent() override;
  TAgent(const TAgent&) = delete;
  TAgent& operator=(const TAgent&) = delete;

  static const TAgentClass* StaticAgentClass();
  // The registry entry of the agent's class; families answer it through PEMLA_AGENT_CLASS.
  virtual const TAgentClass* AgentClass() const { return StaticAgentClass(); }
  template <class T> friend T* MakeAgent(const TAgentCreateArgs& AArgs);
  friend class TAgentClass;

  // Identities.
  static QString ComposeIdentityByIntraClassID(const QString& AClassName,
                                               const QString& AIntraClassID);
  static QString ComposeIdentityByIntraClassID(const TAgentClass* AClass,
                                               const QString& AIntraClassID);
  static QString IDStamp(const QString& AID) {
    return QStringLiteral("(ID") + AID + QLatin1Char(')');
  }
  static QString StampFolder(const QString& AFolder, const QString& AID);
  void UpdateIntraClassIndex();

  // Rebuilds slots and settings from the registry.
  void Build();
  // Shows the window, making it on first use (0 normal, 1 minimised, 2 maximised).
  void Show(int AWindowState, bool AAutomaticRestore);
  void CloseGUI();
  // Forgets the window without closing it (the window closes itself).
  void NullifyGUI() { FGUI = nullptr; }
  virtual void Finalize();
  void RegisterManager(TAgent* AManager) { FManager = AManager; }

  // The network (see EnterNetwork).
  void EnterNetwork();
  void ExitNetwork();
  void RefreshNetwork();
  void RefreshAdminNetwork();
  void RefreshLogicNetwork();
  virtual void NotifyEnterNetwork(TAgent* AEnteringAgent);
  // The class whose agents (or agents below it) are the only ones this agent's network lists
  // can take, from the agents it lives with, and the only ones its NotifyEnterNetwork reacts to;
  // nil for any. The same for every agent of a class.
  virtual const TAgentClass* NetworkInterest() const { return nullptr; }
  // The names of the classes whose agents (or agents below them) are the only ones that
  // NotifyEnterNetwork reacts to, for agents that heed more than one; by name, as a class of a
  // library above may not be registered yet. Empty for any; the same for every agent of a class.
  // By default the name of NetworkInterest.
  virtual QStringList NetworkInterests() const;
  // Beside those classes, the agents of one class (or below it) with a few IDs only, for an agent
  // that takes a few named agents of a class rather than any; these may change, and the agent
  // then tells its owner list (TAgentList::NetworkInterestsChanged). None by default.
  struct TNetworkInterestIDs {
    QString ClassName;
    QStringList IDs;
  };
  virtual TNetworkInterestIDs NetworkInterestIDs() const { return {}; }
  // False for an agent whose network lists take no agent at all, whatever its interests say:
  // no entering agent tells it, and it asks none of those it lives with. The same for every
  // agent of a class. A class below one that says false and takes agents into its lists says true
  // again.
  virtual bool HeedsNetwork() const { return true; }
  // How many agents an entering agent has told of its coming, all agents together: each should
  // tell only those that may take it or list it already, not everyone it lives with.
  static quint64 NetworkNotices();
  // How many agents, all agents together, were offered to network lists as candidates.
  static quint64 NetworkCandidatesOffered();
  void NotifyLink(TAgent* ALinkingAgent);
  void NotifyRefreshLink(TAgent* ANotifyingAgent, bool ALinked);
  void NotifyUnlink(TAgent* AUnlinkingAgent);
  virtual bool RefreshLogicLists(TAgent* AAgent);
  virtual bool RefreshAdminLists(TAgent* AAgent);
  bool InNetworkLists(const TAgent* AAgent) const;

  // Slot answers and display texts.
  bool IsValidSlotObject(TSlot* ASlot, TObject* AObject);
  virtual bool IsValidSlotAgent(TSlot* ASlot, TAgent* AAgent);
  virtual bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord);
  virtual QString SlotValueToText(TSlot* ASlot);
  virtual QString TextToSlotValue(int ASlotIndex, const QString& AText);
  virtual QString EditTextToSlotValue(TSlot* ASlot, const QString& AEditText) { return AEditText; }
  virtual QString SlotValueToEditText(TSlot* ASlot);
  virtual QString SlotToFolder(const QString& ASlotName) { return {}; }

  // Messages.
  void MessageHandler(TAgentMessage& AMessage) override;
  virtual bool IsExecutable(qint32 AMessageID) const;
  // Answered by the agent's class (TAgentClass::IsMacroEnabledMessage).
  bool IsMacroEnabledMessage(qint32 AMessageID) const;
  virtual bool IsWorkableTask(const TAgentMessage& AMessage, bool ANotify) { return true; }
  bool MessageCheck(qint32 AMessageID) { return MessageCheckText(AMessageID).isEmpty(); }
  virtual QString MessageCheckText(qint32 AMessageID) { return {}; }
  virtual QString MessageCheckText(const TAgentMessage& AMessage) { return {}; }
  // A message for the window: nothing while creating or without window; queued while a task
  // runs; otherwise sent at once.
  void MessageToGUI(qint32 AMessageID, qint32 AOption1 = 0, qint32 AOption2 = 0,
                    TObject* ATag = nullptr, const QString& AText1 = QString(),
                    const QString& AText2 = QString(), qint32 AMode = 0);

  void UpdateGUISlot(int ASlotIndex, bool ARefresh);
  void UpdateGUISlotCaption(int ASlotIndex);
  void ShowExcelRange(const QString& AFileName, const QString& ASheetName, const QString& ARange);

  bool HasDefinition() const { return FDefinition != nullptr; }
  bool HasIniFile() const { return !IniFile().isEmpty(); }
  static bool IsBlockSlot(const TSlot* ASlot);
  static bool IsError(const QString& AErrorText) { return !AErrorText.isEmpty(); }
  static bool IsNotError(const QString& AErrorText) { return AErrorText.isEmpty(); }
  // True for nil, reporting a non-empty text as a failure.
  bool IsMissing(const void* AObject, const QString& AText) const;
  virtual bool IsRelatedRecord(const TRecord* ARecord, const IRecordStore* AProxy = nullptr) const;
  virtual bool IsValidLibraryFile(const QString& AFileName) const { return true; }
  virtual bool IsValidLibrarySubFolder(const QString& AFolder) const { return false; }
  virtual bool IsValidSlotValueIndex(TSlot* ASlot, int AValueIndex) const { return true; }

  // Properties.
  bool AutomaticNaming() const { return FAutomaticNaming; }
  bool CanExchange() const { return GetCanExchange(); }
  bool CanExchangeMultiple() const { return GetCanExchange() && !FDefinition; }
  bool CanRefresh() const { return GetCanRefresh(); }
  bool CanRun() const { return FCanRun; }
  bool CanSave() const;
  QString ClassCaption() const { return GetClassCaption(); }
  QString ClassCode() const { return FClassCode; }
  QString Code() const { return GetCode(); }
  qint32 Color() const { return GetColor(); }
  bool Creating() const { return FCreating; }
  bool Building() const { return FBuilding; }
  IRecordStore* DefaultProxy() const { return GetDefaultProxy(); }
  TRecord* Definition() const { return FDefinition; }
  IRecordStore* DefinitionProxy() const;
  bool Enabled() const { return GetEnabled(); }
  bool EnabledExchange() const { return EnabledExchangeDownload() || EnabledExchangeUpload(); }
  bool EnabledExchangeDownload() const;
  bool EnabledExchangeUpload() const;
  bool EnteringNetwork() const { return FEnteringNetwork; }
  bool Finalized() const { return FFinalized; }
  QObject* GUI() const { return FGUI.data(); }
  IAgentWindow* Window() const;
  bool HasLibrary() const;
  bool HasTimeData() const { return FTimeData != nullptr; }
  bool Hidden() const { return GetHidden(); }
  qint32 IconIndex() const { return FIconIndex; }
  QString ID() const { return FIntraClassID; }
  QString IniFile() const { return GetIniFile(); }
  QString IntraCategoryCaption() const;
  QString IntraClassID() const { return FIntraClassID; }
  qint32 IntraClassIndex() const { return FIntraClassIndex; }
  QString IntraClassName() const { return FIntraClassName; }
  TAgentList* LinkedOrigins() const { return FSubAgents.get(); }
  TAgentList* LinkedTargets() const { return FSuperAgents.get(); }
  // The agents that list this one; an empty list, shared, while none has.
  const TAgentList* LinkingAgents() const;
  bool ManagedActive() const;
  bool ManagedVisible() const;
  TAgent* Manager() const { return FManager.data(); }
  IAgentManager* ManagerInterface() const;
  bool Modified() const;
  TRecord* RemoteDefinition() const;
  bool ReSubmitted() const { return FReSubmitted; }
  void SetReSubmitted(bool AValue);
  TObject* Results() const { return GetResults(); }
  TSlotBlockList* SlotBlocks() const { return FSlotBlocks.get(); }
  // The whole list: slots an agent put off (see PutOffSlots) are made first.
  TSlotList* Slots() const {
    if (FSlotsPutOff) MakePutOffSlots();
    return FSlots.get();
  }
  // Whether slots wait to be made (see PutOffSlots).
  bool SlotsPutOff() const { return FSlotsPutOff; }
  TAgentList* SubAgents() const { return FSubAgents.get(); }
  TAgentList* SuperAgents() const { return FSuperAgents.get(); }
  TAgentListContainer* NetworkLists() const { return FNetworkLists.get(); }
  TAgentListContainer* NetworkAdminLists() const { return FNetworkAdminLists.get(); }
  TAgentListContainer* NetworkLogicLists() const { return FNetworkLogicLists.get(); }
  TXMLSlotList* Registry() const { return FRegistry.get(); }
  TTaskEventList* TaskEvents() const { return FTaskEvents.get(); }
  bool Visible() const { return FGUI && !Hidden(); }
  bool Visited() const { return FVisited; }
  void SetVisited(bool AValue);
  IAgentTimeData* TimeData() const { return FTimeData.get(); }
  bool SysAdminOnly() const { return FSysAdminOnly; }
  // The owning list and, when it is one, the agent container's directory.
  TAgentList* OwnerList() const;

  // IMessageAgent and ISlotAgent.
  QString AgentIdentity() const override { return Identity(); }
  QString Name() const override { return FName; }
  QString Caption() const override { return GetCaption(); }
  bool ExitingNetwork() const override { return FExitingNetwork; }
  TTask* Task() const override { return FTask.get(); }
  TAgentMessenger* Messenger() const override { return FMessenger.get(); }
  TInformer* Informer() const override { return FInformer.get(); }
  void TaskCompleting() override {}
  QObject* ManagerObject() const override { return FManager.data(); }
  TSafeObjectList* SuperAgentList() const override;
  TSafeObjectList* SubAgentList() const override;
  QObject* WindowObject() const override { return FGUI.data(); }
  QString AgentID() const override { return FIntraClassID; }
  QString AgentName() const override { return FName; }
  TSlotList* AgentSlots() const override { return Slots(); }
  TXMLSlotList* AgentRegistry() const override { return FRegistry.get(); }
  IAgentDirectory* AgentDirectory() const override;
  void AgentUpdateGUISlotCaption(int ASlotIndex) override { UpdateGUISlotCaption(ASlotIndex); }
  // The reasons of the validity rule below, by data type; a rule of a derived agent says its own.
  QString SlotInvalidReason(const TSlot* ASlot) const override;

  // True while a message is being handled by this agent (its handler is on the stack).
  bool HandlingMessage() const { return FHandlingDepth > 0; }
  // Frees the agent now, or, while it handles a message, as soon as that handler returns.
  static void FreeAgent(TAgent* AAgent);

protected:
  // Set-up and build steps, in the order the factory and Build run them.
  virtual void NotifyBuilt();
  virtual void AfterAcceptSlots() {}
  virtual void BuildSlotBlocks();
  virtual QObject* CreateGUI();
  virtual void CreateNetworkLists();
  virtual void CreateObjects();
  // Nil in the base: agents without blocks.
  virtual std::unique_ptr<TSlotBlockList> CreateSlotBlockList();
  virtual void CreateSlots();
  virtual void CreateExchangeSlots();
  virtual void CreateExchangeModeSlots();
  virtual void CreatePermissionSlots();
  virtual void CreateExchangeSelectSlots() {}
  virtual void CreateLeadingSlots() {}
  virtual std::unique_ptr<TAgentList> CreateSubAgentList();
  virtual std::unique_ptr<TAgentList> CreateSuperAgentList();
  virtual void RegisterTaskEvents();
  virtual std::unique_ptr<IAgentTimeData> CreateTimeData() { return nullptr; }
  virtual void InitializeProperties();
  virtual void CreateDefinitionSlots();
  virtual void ApplyAllSlots();
  virtual void FreeNetworkLists();
  virtual void NetworkAgentAdded(TAgentList* AList, TAgent* AAgent);
  virtual void NetworkAgentRemoved(TAgentList* AList, TAgent* AAgent);
  virtual void SlotLimitsChanged(TSlot* ASlot);
  virtual void SlotValueChangedBasic(TSlot* ASlot);
  virtual void SlotValueChangedLogic(TSlot* ASlot);
  virtual void DownloadOwnRecord();
  virtual void UploadOwnRecord();
  virtual void ComposeIdentity();
  virtual void ReloadDefinition();
  virtual void ReadSlotsFromRegistry();
  virtual void DoFinalize() {}
  // Slots nobody may need in a session (a store's record values) are made only when the list is
  // first asked for, or a slot it does not hold yet is looked up by name: PutOffSlots marks them,
  // MakeDeferredSlots makes them then. The agent's own passes over its list see only the slots
  // made so far.
  void PutOffSlots() { FSlotsPutOff = true; }
  virtual void MakeDeferredSlots() {}
  virtual void AdminNetworkChanged() {}
  virtual void LogicNetworkChanged() {}
  virtual void Refresh();
  virtual void TakeRemoteSnapshot();

  // Message handlers that families may change.
  virtual void Response_ActiveDateChanged(TAgentMessage& AMessage);
  virtual void Response_ActiveProjectChanged(TAgentMessage& AMessage);
  virtual void Response_AddSlotBlock(TAgentMessage& AMessage);
  virtual void Response_AgentAdded(TAgentMessage& AMessage);
  virtual void Response_AgentRenamed(TAgentMessage& AMessage);
  virtual void Response_AgentDisconnected(TAgentMessage& AMessage) {}
  virtual void Response_AgentListChanged(TAgentMessage& AMessage) {}
  virtual void Response_ManagedAgentsCompiled(TAgentMessage& AMessage) {}
  virtual void Response_CalculateDevice(TAgentMessage& AMessage) {}
  virtual void Response_ClearProject(TAgentMessage& AMessage);
  virtual void Response_CloseProject(TAgentMessage& AMessage);
  virtual void Response_CodesChanged(TAgentMessage& AMessage);
  virtual void Response_ApplyDefaultSetting(TAgentMessage& AMessage);
  virtual void Response_ForecastChanged(TAgentMessage& AMessage);
  virtual void Response_LanguageChanged(TAgentMessage& AMessage);
  virtual void Response_UserProfileChanged(TAgentMessage& AMessage);
  virtual void Response_ModifiedChanged(TAgentMessage& AMessage) {}
  virtual void Response_OpenProject(TAgentMessage& AMessage);
  virtual void Response_DefinitionsReloaded(TAgentMessage& AMessage);
  virtual void Response_RecordModified(TAgentMessage& AMessage);
  virtual void Response_RefreshDefinition(TAgentMessage& AMessage);
  virtual void Response_TableRecordsSaved(TAgentMessage& AMessage);
  virtual void Response_BaselineProjectChanged(TAgentMessage& AMessage);
  virtual void Response_RemoteConnectionNotify(TAgentMessage& AMessage);
  virtual void Response_DeleteSlotBlock(TAgentMessage& AMessage);
  virtual void Response_RunAgent(TAgentMessage& AMessage) { Run(); }
  virtual void Response_SaveAgent(TAgentMessage& AMessage);
  virtual void Response_SystemSettingsSaved(TAgentMessage& AMessage) {}
  virtual void Response_SaveSlot(TAgentMessage& AMessage);
  virtual void Response_ShowAgent(TAgentMessage& AMessage);
  virtual void Response_LibraryFolderChanged(TAgentMessage& AMessage) {}
  virtual void Response_SynchronizeDownstream(TAgentMessage& AMessage);
  virtual void Response_SynchronizeSubs(TAgentMessage& AMessage);
  virtual void Response_TimeDataRebuilt(TAgentMessage& AMessage);
  virtual void Response_TimeDataValuesChanged(TAgentMessage& AMessage);
  virtual void Response_RecomputeSlots(TAgentMessage& AMessage) {}
  virtual void Response_UserChanged(TAgentMessage& AMessage);
  virtual void Response_TimeSpanChanged(TAgentMessage& AMessage);
  virtual void Response_ManagedSetChanged(TAgentMessage& AMessage);

  virtual void Run() {}
  virtual void ReapplyModifiedSlots();
  virtual void UpdateModified();
  virtual void UpdateSystemName();
  virtual QString ComposeClassCaption();
  virtual std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex);
  virtual bool IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) { return false; }
  virtual bool SlotGetAutoAccept(TSlot* ASlot) { return true; }
  virtual void SlotGetCaption(TSlot* ASlot, QString& ACaption) {}
  virtual bool SlotGetEditable(TSlot* ASlot);
  virtual bool SlotGetEnabled(TSlot* ASlot);
  virtual bool SlotGetSavable(TSlot* ASlot);
  virtual bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject);
  virtual void SlotGetVLString(TSlot* ASlot, int AValueIndex, QString& AText) {}
  void SlotValueChangedSync(TSlot* ASlot);
  void SlotValueListChanged(TSlot* ASlot);

  // Getters behind the properties.
  virtual bool GetCanExchange() const { return FDefinition != nullptr; }
  virtual bool GetCanRefresh() const { return FCanRefresh; }
  virtual QString GetCaption() const;
  virtual QString GetClassCaption() const { return FClassCaption; }
  virtual QString GetCode() const;
  virtual qint32 GetColor() const { return 0; }
  virtual IRecordStore* GetDefaultProxy() const { return nullptr; }
  virtual bool GetEnabled() const { return true; }
  virtual bool GetHidden() const;
  virtual QString GetIniFile() const;
  virtual TObject* GetResults() const { return nullptr; }
  // The text SaveRegistryToIniFile writes: the registry's lines as they stand.
  virtual QString RegistryFileText() const;

  // Handlers without their own slot in the virtual table.
  void Response_BringChildWindowToFront(TAgentMessage& AMessage);
  void Response_ApplyActiveAgents(TAgentMessage& AMessage);
  void Response_SetManagedActive(TAgentMessage& AMessage);
  void Response_SetAgentName(TAgentMessage& AMessage);
  void Response_SetSlotValue(TAgentMessage& AMessage);
  void Response_CleanRegistry(TAgentMessage& AMessage);
  void Response_ClearInfos(TAgentMessage& AMessage);
  void Response_ExchangeRefreshSelection(TAgentMessage& AMessage);
  void Response_ExchangeDownload(TAgentMessage& AMessage);
  void Response_ExchangeUpload(TAgentMessage& AMessage);
  void AdoptEditedSlots(TAgentMessage& AMessage);
  void Response_AdoptSlotContent(TAgentMessage& AMessage);
  void Response_HeaderCommand(TAgentMessage& AMessage);
  void Response_ProjectTimeSpanChanged(TAgentMessage& AMessage);
  void Response_AgentNotify(TAgentMessage& AMessage) {}
  void Response_Refresh(TAgentMessage& AMessage) { Refresh(); }
  void Response_ExchangeSnap(TAgentMessage& AMessage);
  void Response_ChangeValueList(TAgentMessage& AMessage);
  void Response_TotalTimeSpanChanged(TAgentMessage& AMessage);
  void Response_WashSlot(TAgentMessage& AMessage);

  // Helpers for families.
  TSlot* SlotByName(const QString& AName) const;
  // Registers a handler for a number; the first registration of a number wins.
  void AddTask(qint32 AMessageID, void (TAgent::*AHandler)(TAgentMessage&));
  // Forwards a received message unchanged to the window; nothing without one.
  void ForwardToGUI(const TAgentMessage& AMessage);
  // Removes every slot that belongs to a block, last first.
  void RemoveBlockSlots();
  // Loads the registry from the definition record or the ini file (the first step of Build). An
  // ini file that cannot be read or holds no settings is moved aside, reported as failed, and the
  // defaults apply.
  void LoadRegistry();
  // Writes the registry to the ini file; a failure is reported as failed with the file and the
  // system's error, which AError takes too.
  bool SaveRegistryToIniFile(QString* AError = nullptr);

  bool FReSubmitted{false};
  TRecord* FDefinition{nullptr};
  bool FEnteringNetwork{false};
  bool FExitingNetwork{false};
  std::unique_ptr<TAgentList> FLinkingAgents;
  QPointer<TAgent> FManager;
  std::unique_ptr<TAgentListContainer> FNetworkLists;
  std::unique_ptr<TXMLSlotList> FRegistry;
  std::unique_ptr<TSlotList> FSlots;
  bool FSlotsPutOff{false};
  std::unique_ptr<TTask> FTask;
  std::unique_ptr<TTaskEventList> FTaskEvents;
  std::unique_ptr<TAgentListContainer> FNetworkAdminLists;
  std::unique_ptr<TAgentListContainer> FNetworkLogicLists;
  std::unique_ptr<TAgentMessenger> FMessenger;
  std::unique_ptr<TInformer> FInformer;
  QString FClassCode;
  bool FAutomaticNaming{false};
  bool FBuilding{false};
  bool FCanRefresh{false};
  bool FCanRun{false};
  QString FClassCaption;
  bool FCreating{false};
  bool FFinalized{false};
  QPointer<QObject> FGUI;
  qint32 FIconIndex{0};
  QString FIntraClassName;
  QString FIntraClassID;
  qint32 FIntraClassIndex{-1};
  QString FName;
  bool FRefreshingNetwork{false};
  std::unique_ptr<TSlotBlockList> FSlotBlocks;
  std::unique_ptr<TAgentList> FSubAgents;
  std::unique_ptr<TAgentList> FSuperAgents;
  bool FSysAdminOnly{false};
  std::unique_ptr<IAgentTimeData> FTimeData;
  bool FVisited{false};

private:
  // The construction steps after the fields are set; run once by the factories.
  void SetUp();
  // ISlotListEvents: the agent answers for its slots through the virtuals above.
  bool SlotEventGetAutoAccept(TSlot* ASlot) override { return SlotGetAutoAccept(ASlot); }
  void SlotEventGetCaption(TSlot* ASlot, QString& ACaption) override {
    SlotGetCaption(ASlot, ACaption);
  }
  bool SlotEventGetEditable(TSlot* ASlot) override { return SlotGetEditable(ASlot); }
  bool SlotEventGetEnabled(TSlot* ASlot) override { return SlotGetEnabled(ASlot); }
  bool SlotEventGetSavable(TSlot* ASlot) override { return SlotGetSavable(ASlot); }
  bool SlotEventGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override {
    return SlotGetValid(ASlot, AValue, AValueObject);
  }
  void SlotEventGetVLString(TSlot* ASlot, int AValueIndex, QString& AText) override {
    SlotGetVLString(ASlot, AValueIndex, AText);
  }
  void SlotEventLimitsChanged(TSlot* ASlot) override { SlotLimitsChanged(ASlot); }
  void SlotEventValueChangedBasic(TSlot* ASlot) override { SlotValueChangedBasic(ASlot); }
  void SlotEventValueChangedLogic(TSlot* ASlot) override { SlotValueChangedLogic(ASlot); }
  void SlotEventValueChangedSync(TSlot* ASlot) override { SlotValueChangedSync(ASlot); }
  void SlotEventValueListChanged(TSlot* ASlot) override { SlotValueListChanged(ASlot); }
  void MakePutOffSlots() const;
  void BindNetworkList(TAgentList* AList);
  bool RefreshLists(TAgentListContainer* ALists, TAgent* AAgent);
  bool RefreshListsForAll(TAgentListContainer* ALists);
  void RefreshNetworkFor(TAgent* AAgent);
  void SetSystemModified(bool AValue);
  void ForwardOrCloseForUser(TAgentMessage& AMessage);
  void RefreshPermissionSlots();
  void SnapVersionSlot(const QString& ASlotName, const TRecord* ARecord);
  bool IsExchangeFilterSlot(const TSlot* ASlot) const;
  void SendToDefinitionStore(qint32 AMessageID);
  void QueueForManager(qint32 AMessageID);

  int FHandlingDepth{0};
  bool FFreeWhenIdle{false};
  bool FSetUp{false};
};

// Makes an agent of class T and runs its set-up steps.
template <class T> T* MakeAgent(const TAgentCreateArgs& AArgs) {
  auto* agent = new T(AArgs);
  static_cast<TAgent*>(agent)->SetUp();
  return agent;
}

// The agent behind an object; nil for anything else.
TAgent* AgentOf(const QObject* AObject);
TAgent* AgentOf(const TObject* AObject);
