/*
 * Runs a received message as an agent's task and holds back the messages its handler queues until
 * the handler has returned. A TTaskEventList turns a message number into a callable; StartTask
 * marks the agent's TTask active and calls it, and CompleteTask sends what the task's lists
 * gathered and ends the task. Queuing works while the task is active and is silently refused
 * otherwise. Registrations are pooled across agents in one process-wide counted store, from which
 * each list acquires its set and to which it releases it.
 */
#include "core/bus/vqn_Tasks.h"

#include "core/agents/vqn_Agents.h"
#include "core/bus/vqn_Infos.h"
#include "core/records/vqn_Records.h"

#include <QHash>

#include <cstring>
#include <unordered_map>

// Tag is compared as a pointer, so two equal objects at different addresses keep messages apart.
// ProgText takes no part.
bool TMessageParams::SameMessage(const TMessageParams& AOther) const {
  return ID == AOther.ID && Option1 == AOther.Option1 && Option2 == AOther.Option2 &&
         Mode == AOther.Mode && Tag == AOther.Tag && Text1 == AOther.Text1 && Text2 == AOther.Text2;
}

// ---- TMessageList ----

TMessageParams TMessageList::MakeParams(qint32 AMessageID, qint32 AOption1, qint32 AOption2,
                                        TObject* ATag, const QString& AText1, const QString& AText2,
                                        qint32 AMode) {
  TMessageParams params;
  params.ID = AMessageID;
  params.Option1 = AOption1;
  params.Option2 = AOption2;
  params.Mode = AMode;
  params.Tag = ATag;
  params.Text1 = AText1;
  params.Text2 = AText2;
  return params;
}

// Outside a running task nothing is queued: callers that may run outside one send at once.
bool TMessageList::Accepts(qint32 AMessageID) const {
  return AMessageID > 0 && FOwner && FOwner->Active();
}

TMessagePack* TMessageList::FindEqual(const TMessageParams& AParams) const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (TMessagePack* pack = GetMessagePack(i); pack && pack->Params().SameMessage(AParams))
      return pack;
  return nullptr;
}

// Queuing the same parameters twice in a task leaves one pack at the place of the first. A change
// in one option, such as Option1 1 and then 2, makes a second pack.
void TMessageList::AddMessage(qint32 AMessageID, qint32 AOption1, qint32 AOption2, TObject* ATag,
                              const QString& AText1, const QString& AText2, qint32 AMode) {
  if (!Accepts(AMessageID)) return;
  const TMessageParams params =
      MakeParams(AMessageID, AOption1, AOption2, ATag, AText1, AText2, AMode);
  if (FindEqual(params)) return;
  Add(new TMessagePack(params));
}

void TMessageList::AddMessage(const TAgentMessage& AMessage) {
  AddMessage(AMessage.ID, AMessage.Option1, AMessage.Option2, AMessage.Tag, AMessage.Text1,
             AMessage.Text2, AMessage.Mode);
}

// Equal messages share a pack and gather addressees: number 7 queued for one agent, for a second
// and for the first again gives one pack with two addressees. The second is then served at the
// place where the first was queued, ahead of packs added in between.
void TMessageList::AddAddressedMessage(qint32 AMessageID, const TContact& AAddressee,
                                       qint32 AOption1, qint32 AOption2, TObject* ATag,
                                       const QString& AText1, const QString& AText2, qint32 AMode) {
  if (!Accepts(AMessageID)) return;
  const TMessageParams params =
      MakeParams(AMessageID, AOption1, AOption2, ATag, AText1, AText2, AMode);
  if (TMessagePack* pack = FindEqual(params)) {
    AddContact(pack->Addressees(), AAddressee, TAddMode::SkipPresent);
    return;
  }
  auto* pack = new TMessagePack(params);
  AddContact(pack->Addressees(), AAddressee, TAddMode::AsTheyAre);
  Add(pack);
}

void TMessageList::AddAddressedAgentsMessage(qint32 AMessageID,
                                             const std::function<bool(QObject*)>& AMatch,
                                             qint32 AOption1, qint32 AOption2, TObject* ATag,
                                             const QString& AText1, const QString& AText2,
                                             qint32 AMode) {
  if (!Accepts(AMessageID)) return;
  const IMessageDirectory* directory = MessageCenter().Directory();
  if (!directory) return;
  TAddresseeList addressees;
  for (QObject* agent : directory->Agents())
    if (agent && (!AMatch || AMatch(agent))) addressees.append(TAddressee::Live(agent));
  // Leaves before a pack is made, so that no message without addressees gets into the list.
  if (addressees.isEmpty()) return;
  // All agents join the pack at once, so a pack for every agent is not searched per agent.
  const TMessageParams params =
      MakeParams(AMessageID, AOption1, AOption2, ATag, AText1, AText2, AMode);
  TMessagePack* pack = FindEqual(params);
  const bool found = pack;
  if (!found) pack = new TMessagePack(params);
  AddAddressees(pack->Addressees(), addressees, TAddMode::SkipPresent);
  if (!found) Add(pack);
}

void TMessageList::AddMessageToManagedAgents(qint32 AMessageID, const TContact& AManager,
                                             qint32 AOption1, qint32 AOption2, TObject* ATag,
                                             const QString& AText1, const QString& AText2,
                                             qint32 AMode) {
  // The contact may hold the manager as a QObject or as an item that is also a QObject; when
  // neither leads to a managed list, nothing is queued.
  QObject* manager =
      AManager.Object() ? AManager.Object() : dynamic_cast<QObject*>(AManager.Item());
  const IMessageAgent* agent = MessageAgentOf(manager);
  TSafeObjectList* managed = agent ? agent->ManagedAgentList() : nullptr;
  if (!managed) return;
  AddAddressedMessage(AMessageID, managed, AOption1, AOption2, ATag, AText1, AText2, AMode);
}

bool TMessageList::Contains(qint32 AMessageID, const TContact& AAddressee) const {
  const void* key = ContactKey(AAddressee);
  // Goes on past the first pack of the number, since packs with other options may share it and
  // hold the addressee.
  for (qsizetype i = 0; i < Count(); ++i) {
    const TMessagePack* pack = GetMessagePack(i);
    if (pack && pack->Params().ID == AMessageID && IndexOfAddressee(pack->Addressees(), key) >= 0)
      return true;
  }
  return false;
}

TMessageParams TMessageList::GetParams(qsizetype AIndex) const {
  const TMessagePack* pack = GetMessagePack(AIndex);
  return pack ? pack->Params() : TMessageParams();
}

TAddresseeList TMessageList::GetAddressees(qsizetype AIndex) const {
  const TMessagePack* pack = GetMessagePack(AIndex);
  return pack ? pack->Addressees() : TAddresseeList();
}

TAgentMessage TMessageList::GetMessage(qsizetype AIndex) const {
  TAgentMessage message;
  const TMessagePack* pack = GetMessagePack(AIndex);
  if (!pack) return message;
  message.ID = pack->Params().ID;
  message.Option1 = pack->Params().Option1;
  message.Option2 = pack->Params().Option2;
  message.Tag = pack->Params().Tag;
  message.Text1 = pack->Params().Text1;
  message.Text2 = pack->Params().Text2;
  return message;
}

// ---- TTask ----

TTask::TTask(IMessageAgent* AOwner) : FOwner(AOwner) {}

TTask::~TTask() = default;

// Const, though it may create the list: FLists is mutable, and the const_cast is needed because a
// list keeps a non-const owner to ask whether it is active. TTarget::Count is the array's size,
// not a valid target.
TMessageList* TTask::Messages(TTarget ATarget) const {
  std::unique_ptr<TMessageList>& list = FLists[std::size_t(ATarget)];
  if (!list) list = std::make_unique<TMessageList>(const_cast<TTask*>(this));
  return list.get();
}

// Empties the lists but keeps them, so pointers got from Messages() stay valid from one task to
// the next.
void TTask::ClearLists() {
  for (const std::unique_ptr<TMessageList>& list : FLists)
    if (list) list->Clear();
}

void TTask::New(const TAgentMessage& ATaskMessage) {
  FActive = true;
  FFaulty = false;
  // The whole message is reset first, so that a field not copied below, such as Mode, cannot
  // linger from the task before. For that reason ATaskMessage must not refer to this task's own
  // TaskMessage().
  FTaskMessage = TAgentMessage();
  FTaskMessage.ID = ATaskMessage.ID;
  FTaskMessage.Sender = ATaskMessage.Sender;
  FTaskMessage.Agent = ATaskMessage.Agent;
  FTaskMessage.Tag = ATaskMessage.Tag;
  FTaskMessage.Text1 = ATaskMessage.Text1;
  FTaskMessage.Text2 = ATaskMessage.Text2;
  FTaskMessage.Option1 = ATaskMessage.Option1;
  FTaskMessage.Option2 = ATaskMessage.Option2;
  FTaskMessage.TaskID = ATaskMessage.TaskID;
  ClearLists();
}

// Drops what is still queued without sending it. FTaskMessage and FFaulty keep their values until
// the next New(), so both can be read after the end.
void TTask::Terminate() {
  ClearLists();
  FActive = false;
}

bool TTask::IsMacroTask() const {
  const IMessageAgent* sender = MessageAgentOf(FTaskMessage.Sender);
  return sender && sender->IsMacroAgent();
}

// ---- TTaskEventList ----

namespace {

// The registrations in use, each once; they go with the last list that holds them.
class TSharedTaskEntries {
public:
  static TSharedTaskEntries& Instance() {
    // Kept to the very end: agents may be freed during static destruction.
    static auto* entries = new TSharedTaskEntries;
    return *entries;
  }

  // Gives back the pooled copy equal to AEntries and counts one more user; each result needs one
  // Release(). Counts and nodes are changed without a lock, so the lists have to be used from one
  // thread.
  const TTaskEventList::TEntries* Acquire(const TTaskEventList::TEntries& AEntries) {
    // Agents of one class come one after another by the thousand: the entries shared last are
    // compared first, which spares hashing them for each.
    if (FLast && FLast->Entries == AEntries) {
      ++FLast->References;
      return &FLast->Entries;
    }
    const std::size_t hash = HashOf(AEntries);
    // Different registrations can have the same hash, so entries are compared in full before a
    // node counts as found.
    auto [first, last] = FNodes.equal_range(hash);
    for (auto it = first; it != last; ++it)
      if (it->second->Entries == AEntries) {
        FLast = it->second;
        ++FLast->References;
        return &FLast->Entries;
      }
    auto* node = new TNode{AEntries, hash, 1};
    FNodes.emplace(hash, node);
    FLast = node;
    return &node->Entries;
  }

  void Release(const TTaskEventList::TEntries* AEntries) {
    if (!AEntries) return;
    // AEntries must be a pointer that Acquire() returned: the cast back to the node relies on it
    // being the address of the first member.
    auto* node = reinterpret_cast<TNode*>(const_cast<TTaskEventList::TEntries*>(AEntries));
    if (--node->References > 0) return;
    // Without this the next Acquire() would compare against a freed node.
    if (FLast == node) FLast = nullptr;
    auto [first, last] = FNodes.equal_range(node->Hash);
    for (auto it = first; it != last; ++it)
      if (it->second == node) {
        FNodes.erase(it);
        break;
      }
    delete node;
  }

private:
  // Entries first, so that their address is the node's.
  struct TNode {
    TTaskEventList::TEntries Entries;
    std::size_t Hash;
    int References;
  };

  static std::size_t HashOf(const TTaskEventList::TEntries& AEntries) {
    std::size_t seed = AEntries.size();
    for (const TTaskEventList::TEntry& entry : AEntries) {
      // The handler's bytes are hashed in place of the member function pointer itself. The hash
      // merely narrows the search; operator== in Acquire() decides.
      unsigned char handler[sizeof(TTaskEventList::THandler)];
      std::memcpy(handler, &entry.Handler, sizeof handler);
      seed = qHashMulti(seed, entry.ID, entry.Method, QByteArrayView(handler, sizeof handler));
    }
    return seed;
  }

  std::unordered_multimap<std::size_t, TNode*> FNodes;
  TNode* FLast{nullptr};
};

// How many registrations the list shared last held: the next agent mostly registers as many, and
// room for them from the start spares growing the list step by step for each of thousands.
std::size_t& TaskRegistrationsHint() {
  static std::size_t hint = 0;
  return hint;
}

} // namespace

TTaskEventList::TTaskEventList(TAgent* AAgent) : FAgent(AAgent) {}

TTaskEventList::~TTaskEventList() {
  TSharedTaskEntries::Instance().Release(FShared);
}

// Registrations can still be added after sharing: with 12 shared entries, AddTask copies them
// back, gives up the shared set and appends the 13th, and the next lookup shares the set of 13.
TTaskEventList::TEntries& TTaskEventList::Editable() {
  if (FShared) {
    // Copied before the release, which deletes the shared entries when this list was their last
    // user.
    FAdding = *FShared;
    TSharedTaskEntries::Instance().Release(FShared);
    FShared = nullptr;
  }
  if (FAdding.capacity() == 0) FAdding.reserve(TaskRegistrationsHint());
  return FAdding;
}

void TTaskEventList::AddTask(qint32 AEventID, TTaskMethod ATaskMethod) {
  // Method is the index the callable is about to get in FMethods, so the entry is made before the
  // callable is stored: the first bound method gets 0, the second 1. As the entry holds a place
  // and not the callable, agents with different bound methods can still share entries.
  Editable().push_back({AEventID, qint32(FMethods.size()), nullptr});
  FMethods.push_back(std::move(ATaskMethod));
}

void TTaskEventList::AddHandler(qint32 AEventID, THandler AHandler) {
  // A null handler is turned away because GetTaskMethod() would take its entry for a bound method
  // and index FMethods with -1.
  if (FAgent && AHandler) Editable().push_back({AEventID, -1, AHandler});
}

void TTaskEventList::ShareRegistrations() const {
  if (FShared || FAdding.empty()) return;
  TaskRegistrationsHint() = FAdding.size();
  FShared = TSharedTaskEntries::Instance().Acquire(FAdding);
  FAdding = TEntries();
}

// Shares pending registrations first, then scans in order. The result points into the shared
// entries and holds until a registration is added or the list is freed.
const TTaskEventList::TEntry* TTaskEventList::Find(qint32 AEventID) const {
  ShareRegistrations();
  if (!FShared) return nullptr;
  for (const TEntry& entry : *FShared)
    if (entry.ID == AEventID) return &entry;
  return nullptr;
}

bool TTaskEventList::IsHandledTaskEvent(qint32 AEventID) const {
  return Find(AEventID) != nullptr;
}

TTaskMethod TTaskEventList::GetTaskMethod(qint32 AEventID) const {
  const TEntry* entry = Find(AEventID);
  if (!entry) return {};
  if (!entry->Handler) return FMethods[std::size_t(entry->Method)];
  // The callable holds the bare agent pointer and must not be called after the agent is gone.
  return [agent = FAgent, handler = entry->Handler](TAgentMessage& AMessage) {
    (agent->*handler)(AMessage);
  };
}

// ---- starting and completing ----

namespace {

TAddresseeList AddresseesOf(const TContact& AContact) {
  TAddresseeList result;
  AddContact(result, AContact, TAddMode::AsTheyAre);
  return result;
}

TAddresseeList AddresseesOf(const QList<QObject*>& AObjects) {
  TAddresseeList result;
  for (QObject* object : AObjects)
    AddContact(result, object, TAddMode::AsTheyAre);
  return result;
}

// Sends every pack of a list through the agent's messenger, to the list's target or, without
// one, to the pack's own addressees.
void SendList(IMessageAgent& AAgent, const TMessageList* AList, const TAddresseeList* ATarget) {
  TMessenger* messenger = AAgent.Messenger();
  if (!messenger || !AList) return;
  // Index-safe: a re-entrant task of the same agent may empty the list meanwhile.
  for (qsizetype i = 0; const TMessagePack* pack = AList->GetMessagePack(i); ++i) {
    // Copied, because the pack may be freed while Send() runs. The loop looks up the pack anew by
    // index, so messages added to the end of this list during sending go out in the same loop.
    const TAddresseeList addressees = ATarget ? *ATarget : pack->Addressees();
    messenger->Compose(AList->GetMessage(i));
    messenger->Address(addressees, true);
    messenger->Send();
  }
}

} // namespace

void StartTask(IMessageAgent& AAgent, TAgentMessage& AMessage, const TTaskMethod& AMethod) {
  TTask* task = AAgent.Task();
  if (!task) return;
  // A task started while a handler of the same agent still runs lands here: the outer task is
  // reported, its queued messages are dropped, and the inner one runs to its end. Back in the
  // outer handler the task is inactive, so further messages are refused and its CompleteTask()
  // finds empty lists.
  if (task->Active()) {
    const qint32 id = task->TaskMessage().ID;
    const TRecord* record = MessageRecordOf(id);
    const QString name = record ? record->Name() : QString::number(id);
    if (TInformer* informer = AAgent.Informer())
      informer->NotifyDefect(QStringLiteral("Execution of task \"") + name +
                             QStringLiteral("\" remained uncompleted."));
    task->Terminate();
  }
  task->New(AMessage);
  // Without a method the task still starts and completes, so the agent's TaskCompleting() is
  // called all the same.
  if (AMethod) AMethod(AMessage);
  CompleteTask(AAgent);
}

void CompleteTask(IMessageAgent& AAgent) {
  TTask* task = AAgent.Task();
  if (!task) return;
  // Called while the task is still active, so that messages the agent queues in it go out below.
  AAgent.TaskCompleting();
  // Each target is looked up when its list goes out, and only for a list that holds a message:
  // some targets take a walk over every agent, and every task of every agent comes here.
  const auto directory = [] { return MessageCenter().Directory(); };
  const auto sendTo = [&AAgent](const TMessageList* AList, const auto& ATarget) {
    if (!AList || !AList->GetMessagePack(0)) return;
    const TAddresseeList target = ATarget();
    SendList(AAgent, AList, &target);
  };
  using TTarget = TTask::TTarget;
  sendTo(task->HeldMessages(TTarget::Self), [&] { return AddresseesOf(ObjectOf(&AAgent)); });
  sendTo(task->HeldMessages(TTarget::Manager),
         [&] { return AddresseesOf(AAgent.ManagerObject()); });
  // No target is given, so each pack goes to the addressees it gathered.
  SendList(AAgent, task->HeldMessages(TTarget::Agents), nullptr);
  sendTo(task->HeldMessages(TTarget::SuperAgents),
         [&] { return AddresseesOf(AAgent.SuperAgentList()); });
  sendTo(task->HeldMessages(TTarget::SubAgents),
         [&] { return AddresseesOf(AAgent.SubAgentList()); });
  sendTo(task->HeldMessages(TTarget::AllAgents),
         [&] { return AddresseesOf(directory() ? directory()->Agents() : QList<QObject*>()); });
  sendTo(task->HeldMessages(TTarget::GUI), [&] { return AddresseesOf(AAgent.WindowObject()); });
  sendTo(task->HeldMessages(TTarget::MainGUI),
         [&] { return AddresseesOf(directory() ? directory()->MainWindow() : nullptr); });
  // Comes last: ending the task empties the lists, and until then Accepts() still lets messages
  // in.
  task->Terminate();
}
