// Agent tasks: the message being worked, the messages queued until it ends, and number-to-handler
// maps.
#pragma once

#include "core/bus/vqn_Messages.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TTask;

struct TMessageParams {
  qint32 ID{0};
  qint32 Option1{0};
  qint32 Option2{0};
  qint32 Mode{0};
  TObject* Tag{nullptr};
  QString Text1;
  QString Text2;
  QString ProgText;
  // Queued messages merge when these agree; texts compare exactly.
  bool SameMessage(const TMessageParams& AOther) const;
};

// One queued message; without addressees when the list it is queued in names the target.
class TMessagePack : public TObject {
public:
  explicit TMessagePack(const TMessageParams& AParams) : FParams(AParams) {}
  const TMessageParams& Params() const { return FParams; }
  const TAddresseeList& Addressees() const { return FAddressees; }
  TAddresseeList& Addressees() { return FAddressees; }

private:
  TMessageParams FParams;
  TAddresseeList FAddressees;
};

class TMessageList : public TSafeObjectList {
public:
  explicit TMessageList(TTask* AOwner) : TSafeObjectList(true), FOwner(AOwner) {}
  TTask* Owner() const { return FOwner; }

  void AddMessage(qint32 AMessageID, qint32 AOption1 = 0, qint32 AOption2 = 0,
                  TObject* ATag = nullptr, const QString& AText1 = QString(),
                  const QString& AText2 = QString(), qint32 AMode = 0);
  void AddMessage(const TAgentMessage& AMessage);
  void AddAddressedMessage(qint32 AMessageID, const TContact& AAddressee, qint32 AOption1 = 0,
                           qint32 AOption2 = 0, TObject* ATag = nullptr,
                           const QString& AText1 = QString(), const QString& AText2 = QString(),
                           qint32 AMode = 0);
  // Once for every agent of the class or a class derived from it, in container order.
  template <class TClass>
  void AddAddressedClassMessage(qint32 AMessageID, qint32 AOption1 = 0, qint32 AOption2 = 0,
                                TObject* ATag = nullptr, const QString& AText1 = QString(),
                                const QString& AText2 = QString(), qint32 AMode = 0) {
    AddAddressedAgentsMessage(
        AMessageID, [](QObject* AAgent) { return dynamic_cast<TClass*>(AAgent) != nullptr; },
        AOption1, AOption2, ATag, AText1, AText2, AMode);
  }
  void AddAddressedAgentsMessage(qint32 AMessageID, const std::function<bool(QObject*)>& AMatch,
                                 qint32 AOption1 = 0, qint32 AOption2 = 0, TObject* ATag = nullptr,
                                 const QString& AText1 = QString(),
                                 const QString& AText2 = QString(), qint32 AMode = 0);
  void AddMessageToManagedAgents(qint32 AMessageID, const TContact& AManager, qint32 AOption1 = 0,
                                 qint32 AOption2 = 0, TObject* ATag = nullptr,
                                 const QString& AText1 = QString(),
                                 const QString& AText2 = QString(), qint32 AMode = 0);

  using TSafeObjectList::Contains;
  // Some pack of the number holds the addressee.
  bool Contains(qint32 AMessageID, const TContact& AAddressee) const;

  TMessagePack* GetMessagePack(qsizetype AIndex) const { return SafeAs<TMessagePack>(AIndex); }
  TMessageParams GetParams(qsizetype AIndex) const;
  TAddresseeList GetAddressees(qsizetype AIndex) const;
  // The pack's number, options, tag and texts; nothing else is set from the pack.
  TAgentMessage GetMessage(qsizetype AIndex) const;
  TMessagePack* MessagePacks(qsizetype AIndex) const { return GetMessagePack(AIndex); }
  TMessageParams Params(qsizetype AIndex) const { return GetParams(AIndex); }
  TAddresseeList Addressees(qsizetype AIndex) const { return GetAddressees(AIndex); }
  TAgentMessage Messages(qsizetype AIndex) const { return GetMessage(AIndex); }

private:
  bool Accepts(qint32 AMessageID) const;
  TMessagePack* FindEqual(const TMessageParams& AParams) const;
  static TMessageParams MakeParams(qint32 AMessageID, qint32 AOption1, qint32 AOption2,
                                   TObject* ATag, const QString& AText1, const QString& AText2,
                                   qint32 AMode);

  TTask* FOwner{nullptr};
};

class TTask : public TObject {
public:
  explicit TTask(IMessageAgent* AOwner);
  ~TTask() override;

  bool Active() const { return FActive; }
  bool Faulty() const { return FFaulty; }
  bool NotFaulty() const { return !FFaulty; }
  void SetFaulty(bool AValue) { FFaulty = AValue; }
  IMessageAgent* Owner() const { return FOwner; }
  const TAgentMessage& TaskMessage() const { return FTaskMessage; }

  // Where a task's messages go when it completes.
  enum class TTarget {
    Self,
    Manager,
    Agents,
    SuperAgents,
    SubAgents,
    AllAgents,
    GUI,
    MainGUI,
    Count
  };
  // The list of a target, made when first asked for: most agents never run a task that sends.
  TMessageList* Messages(TTarget ATarget) const;
  // The list of a target when one was made; nil otherwise.
  const TMessageList* HeldMessages(TTarget ATarget) const {
    return FLists[std::size_t(ATarget)].get();
  }

  TMessageList* MessagesToAgents() const { return Messages(TTarget::Agents); }
  TMessageList* MessagesToAllAgents() const { return Messages(TTarget::AllAgents); }
  TMessageList* MessagesToGUI() const { return Messages(TTarget::GUI); }
  TMessageList* MessagesToMainGUI() const { return Messages(TTarget::MainGUI); }
  TMessageList* MessagesToManager() const { return Messages(TTarget::Manager); }
  TMessageList* MessagesToSelf() const { return Messages(TTarget::Self); }
  TMessageList* MessagesToSubAgents() const { return Messages(TTarget::SubAgents); }
  TMessageList* MessagesToSuperAgents() const { return Messages(TTarget::SuperAgents); }

  void New(const TAgentMessage& ATaskMessage);
  void Terminate();
  bool IsActiveTaskMessage(qint32 AMessageID) const {
    return FActive && FTaskMessage.ID == AMessageID;
  }
  // The task message came from a macro agent.
  bool IsMacroTask() const;

private:
  void ClearLists();

  bool FActive{false};
  IMessageAgent* FOwner{nullptr};
  TAgentMessage FTaskMessage;
  mutable std::array<std::unique_ptr<TMessageList>, std::size_t(TTarget::Count)> FLists;
  bool FFaulty{false};
};

using TTaskMethod = std::function<void(TAgentMessage&)>;

class TTaskMethodObject : public TObject {
public:
  explicit TTaskMethodObject(TTaskMethod AMethod) : FTaskMethod(std::move(AMethod)) {}
  const TTaskMethod& TaskMethod() const { return FTaskMethod; }

private:
  TTaskMethod FTaskMethod;
};

class TAgent;

// Message number to handler, in registration order; the first registration of a number wins.
// Agents of a class register the same handlers, so the numbers and member handlers are kept once
// for all agents that registered alike; only methods bound to one agent stay with it.
class TTaskEventList : public TObject {
public:
  using THandler = void (TAgent::*)(TAgentMessage&);

  // AAgent runs the member handlers; without it the list takes bound methods only.
  explicit TTaskEventList(TAgent* AAgent = nullptr);
  ~TTaskEventList() override;
  TTaskEventList(const TTaskEventList&) = delete;
  TTaskEventList& operator=(const TTaskEventList&) = delete;

  void AddTask(qint32 AEventID, TTaskMethod ATaskMethod);
  void AddHandler(qint32 AEventID, THandler AHandler);
  bool IsHandledTaskEvent(qint32 AEventID) const;
  // An empty method when none is registered.
  TTaskMethod GetTaskMethod(qint32 AEventID) const;
  // The registrations so far are kept with those of the lists registered alike; the first
  // question does the same. Later registrations still count.
  void ShareRegistrations() const;

  // One registration: a member handler, or the place of a bound method (Handler nil).
  struct TEntry {
    qint32 ID{0};
    qint32 Method{-1};
    THandler Handler{nullptr};
    bool operator==(const TEntry& AOther) const = default;
  };
  using TEntries = std::vector<TEntry>;

private:
  const TEntry* Find(qint32 AEventID) const;
  // The registrations being added to, taken apart from those shared.
  TEntries& Editable();

  TAgent* FAgent{nullptr};
  // Shared with every list registered alike; nil while registrations are being added.
  mutable const TEntries* FShared{nullptr};
  mutable TEntries FAdding;
  std::vector<TTaskMethod> FMethods;
};

// Runs a received message as the agent's task: reports and drops a task that never completed,
// starts the new one, runs the handler and completes the task. An exception from the handler
// passes on and leaves the task active.
void StartTask(IMessageAgent& AAgent, TAgentMessage& AMessage, const TTaskMethod& AMethod);
// Sends the task's queued messages in their fixed order (self, manager, named agents,
// super-agents, sub-agents, all agents, own window, main window) and ends the task.
void CompleteTask(IMessageAgent& AAgent);
