/*
 * Carries messages between agents and windows through one queue. A messenger composes a message,
 * collects addressees, stamps the sender and hands both to the message center, which wraps them in
 * a package and delivers it at once unless the queue is held or already running. A message sent
 * from a handler therefore waits its turn and is delivered by the loop already running. Packages
 * of macro agents stand behind ordinary ones, and a macro package may pull a run of further tasks
 * along, which enter the queue one by one. When the queue has emptied, the waiting idle actions
 * run.
 */
#include "core/bus/vqn_Messages.h"

#include <QScopedValueRollback>
#include <QSet>

#include <atomic>
#include <memory>

#include "core/bus/vqn_IdleActions.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageRuns.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/system/vqn_Progress.h"

namespace {

// The live center, for the info center's delivery context; nil before it is made and after it died.
TMessageCenter* GLiveCenter = nullptr;

std::vector<TRunTask>& SpareRunTasks() {
  static std::vector<TRunTask> spare;
  return spare;
}

} // namespace

// The tasks still to follow a queued package.
struct TMessageRun {
  // Copied from the package the run was attached to. Each task replaces the number, options and
  // texts; sender, agent, tag, mode and task number stay the same for the whole run.
  TAgentMessage Message;
  // Good while the message's sender lives.
  const IMessageAgent* SenderAgent{nullptr};
  std::vector<TRunTask> Tasks;
  // Index of the first task not yet taken: 5 tasks with Next at 2 leave 3 pending. Taken tasks
  // stay in the vector with their texts moved out.
  std::size_t Next{0};
  qsizetype Pending() const { return qsizetype(Tasks.size() - Next); }
};

namespace {

// Ends a run; a run that held more than the spare storage leaves its storage as the spare.
void EndRun(std::unique_ptr<TMessageRun>& ARun) {
  if (!ARun) return;
  std::vector<TRunTask>& tasks = ARun->Tasks;
  // Clearing keeps the capacity, which is what gets reused. Of two storages the larger survives,
  // so the spare does not shrink when a short run ends after a long one.
  if (tasks.capacity() > SpareRunTasks().capacity()) {
    tasks.clear();
    SpareRunTasks() = std::move(tasks);
  }
  ARun.reset();
}

qsizetype PendingRunTasks(const TMessagePackage* APackage) {
  return APackage->Run ? APackage->Run->Pending() : 0;
}

// The next task of the run following the package as a package of its own, which the run then
// follows; nil when no run follows the package.
TMessagePackage* TakeRunTask(TMessagePackage* APackage) {
  if (!APackage->Run) return nullptr;
  TMessageRun& run = *APackage->Run;
  // There is always a task at Next: FollowPackage accepts no empty run, and a run is ended below
  // as soon as its last task is taken.
  TRunTask& task = run.Tasks[run.Next++];
  TAgentMessage message = run.Message;
  message.ID = task.ID;
  message.Option1 = task.Option1;
  message.Option2 = task.Option2;
  message.Text1 = std::move(task.Text1);
  message.Text2 = std::move(task.Text2);
  TAddresseeList addressees;
  // One taken out of the queue's addressees meanwhile leaves the package empty.
  if (task.Addressee.Key()) addressees.append(std::move(task.Addressee));
  // SenderAgent is a plain pointer, so it may be used only while the message's sender still
  // exists. Passing it spares the constructor a lookup per task.
  auto* package = new TMessagePackage(message, addressees, QString(),
                                      run.Message.Sender.isNull() ? nullptr : run.SenderAgent);
  // Moving the pointer hands the run on without moving the run itself, so the tasks left follow
  // the new package. After EndRun the reference run is dead and must not be used.
  if (run.Pending() > 0)
    package->Run = std::move(APackage->Run);
  else
    EndRun(APackage->Run);
  return package;
}

} // namespace

IMessageAgent* MessageAgentOf(const QObject* AObject) {
  return CachedCast<IMessageAgent>(const_cast<QObject*>(AObject));
}

IMessageWindow* MessageWindowOf(const QObject* AObject) {
  return CachedCast<IMessageWindow>(const_cast<QObject*>(AObject));
}

QObject* ObjectOf(const IMessageAddressee* AAddressee) {
  return dynamic_cast<QObject*>(const_cast<IMessageAddressee*>(AAddressee));
}

// ---- addressee lists ----

TAddressee TAddressee::Live(QObject* AObject) {
  TAddressee result;
  result.FObject = AObject;
  result.FKey = AObject;
  result.FLive = true;
  return result;
}

// Casting to const void* gives the address of the complete object, so an object reached through
// different base classes still has one key.
TAddressee TAddressee::Inert(const TObject* AObject) {
  TAddressee result;
  result.FKey = dynamic_cast<const void*>(AObject);
  return result;
}

namespace {

// An agent reached through a list is a QObject; anything else stays inert.
TAddressee AddresseeOfItem(TObject* AItem) {
  if (QObject* object = CachedCast<QObject>(AItem)) return TAddressee::Live(object);
  return TAddressee::Inert(AItem);
}

// A nil addressee is never stored. ASkipPresent costs a walk through the list for each call, which
// suits single contacts; TAbsentAppender serves longer lists.
void AppendAddressee(TAddresseeList& AList, const TAddressee& AAddressee, bool ASkipPresent) {
  if (AAddressee.IsNil()) return;
  if (ASkipPresent && IndexOfAddressee(AList, AAddressee.Key()) >= 0) return;
  AList.append(AAddressee);
}

// Appends addressees not yet present, in the order they come. Past a few dozen entries the keys
// present are kept in a set beside the list: searching the list for each of thousands of newcomers
// would grow with the square of their number.
class TAbsentAppender {
public:
  TAbsentAppender(TAddresseeList& AList, qsizetype AComing) : FList(AList) {
    // The total decides: 20 present and 11 coming make 31 and are searched in the list, 20 and 12
    // make 32 and use the set.
    if (AList.size() + AComing < 32) return;
    FKept = true;
    FPresent.reserve(AList.size() + AComing);
    // The set must start with the keys already in the list, and the list must not be changed by
    // others while the appender lives, or the two disagree about who is present.
    for (const TAddressee& addressee : std::as_const(AList))
      if (!addressee.IsNil()) FPresent.insert(addressee.Key());
  }

  void Append(const TAddressee& AAddressee) {
    if (!FKept) {
      AppendAddressee(FList, AAddressee, true);
      return;
    }
    if (AAddressee.IsNil() || FPresent.contains(AAddressee.Key())) return;
    FPresent.insert(AAddressee.Key());
    FList.append(AAddressee);
  }

private:
  TAddresseeList& FList;
  QSet<const void*> FPresent;
  bool FKept{false};
};

// Counts list entries looked at during searches. Relaxed order is enough because no other data
// depends on the counter.
std::atomic<quint64> GAddresseesWalked{0};

} // namespace

// Gives the key under which AddContact stores a single contact, so RemoveContact finds the same
// entries. For a list it is the key of the list itself, not of its members.
const void* ContactKey(const TContact& AContact) {
  if (AContact.Object()) return AContact.Object();
  if (AContact.Item()) return AddresseeOfItem(AContact.Item()).Key();
  return nullptr;
}

// The mode acts differently on single contacts and lists. SkipPresent skips both when present;
// SkipPresentMembers skips list members only, so adding the same single object twice leaves two
// entries and it gets the message twice. AsTheyAre skips nothing. Lists are opened one level deep:
// a list inside a list becomes an addressee itself.
void AddContact(TAddresseeList& AList, const TContact& AContact, TAddMode AMode) {
  if (AContact.Object()) {
    AppendAddressee(AList, TAddressee::Live(AContact.Object()), AMode == TAddMode::SkipPresent);
    return;
  }
  TObject* item = AContact.Item();
  if (!item) return;
  if (const auto* list = dynamic_cast<const TSafeObjectList*>(item)) {
    if (AMode == TAddMode::AsTheyAre) {
      for (TObject* member : list->Objects())
        if (member) AppendAddressee(AList, AddresseeOfItem(member), false);
      return;
    }
    TAbsentAppender appender(AList, list->Objects().size());
    for (TObject* member : list->Objects())
      if (member) appender.Append(AddresseeOfItem(member));
    return;
  }
  AppendAddressee(AList, AddresseeOfItem(item), AMode == TAddMode::SkipPresent);
}

void AddAddressees(TAddresseeList& AList, const TAddresseeList& AOther, TAddMode AMode) {
  if (AMode == TAddMode::AsTheyAre) {
    for (const TAddressee& addressee : AOther)
      AppendAddressee(AList, addressee, false);
    return;
  }
  TAbsentAppender appender(AList, AOther.size());
  for (const TAddressee& addressee : AOther)
    appender.Append(addressee);
}

qsizetype IndexOfAddressee(const TAddresseeList& AList, const void* AKey) {
  for (qsizetype i = 0; i < AList.size(); ++i)
    if (AList.at(i).Refers(AKey)) {
      // A hit at index 4 adds 5 to the counter, a miss in a list of 7 adds 7.
      GAddresseesWalked.fetch_add(quint64(i + 1), std::memory_order_relaxed);
      return i;
    }
  GAddresseesWalked.fetch_add(quint64(AList.size()), std::memory_order_relaxed);
  return -1;
}

quint64 AddresseesWalked() {
  return GAddresseesWalked.load(std::memory_order_relaxed);
}

// ---- TMessenger ----

TMessenger::TMessenger(QObject* AOwner)
    : TOwnedObject(CachedCast<TObject>(AOwner)), FOwnerObject(AOwner) {}

// Only stores the parts; nothing leaves before Send. They stay for later sends, except the mode,
// which Send sets back to 0.
void TMessenger::Compose(qint32 AMessageKind, qint32 AOption1, qint32 AOption2, TObject* ATag,
                         const QString& AText1, const QString& AText2, qint32 AMode) {
  FKind = AMessageKind;
  FOption1 = AOption1;
  FOption2 = AOption2;
  FTag = ATag;
  FText1 = AText1;
  FText2 = AText2;
  FMode = AMode;
}

// Sender, agent and task number are not taken over, because StampMessage fills them in when the
// message is sent.
void TMessenger::Compose(const TAgentMessage& AMessage) {
  Compose(AMessage.ID, AMessage.Option1, AMessage.Option2, AMessage.Tag, AMessage.Text1,
          AMessage.Text2, AMessage.Mode);
}

// Uses SkipPresentMembers: members of a list are added once, while a single contact is added again
// even if it is already there.
void TMessenger::Address(const TContact& AObject, bool AReplace) {
  if (AReplace) Clear();
  AddContact(FAddressees, AObject, TAddMode::SkipPresentMembers);
}

void TMessenger::Address(const TAddresseeList& AAddressees, bool AReplace) {
  if (AReplace) Clear();
  AddAddressees(FAddressees, AAddressees, TAddMode::SkipPresent);
}

// An empty AMatch takes every agent of the directory. With AReplace the old addressees go first,
// so without a directory the list ends up empty and a following Send delivers nothing.
void TMessenger::AddressAgentsWhere(const std::function<bool(QObject*)>& AMatch, bool AReplace) {
  if (AReplace) Clear();
  const IMessageDirectory* directory = MessageCenter().Directory();
  if (!directory) return;
  const QList<QObject*> agents = directory->Agents();
  TAbsentAppender appender(FAddressees, agents.size());
  for (QObject* agent : agents)
    if (agent && (!AMatch || AMatch(agent))) appender.Append(TAddressee::Live(agent));
}

void TMessenger::AddressFormsWhere(const std::function<bool(QObject*)>& AMatch, bool AReplace) {
  if (AReplace) Clear();
  const IMessageDirectory* directory = MessageCenter().Directory();
  if (!directory) return;
  const QList<QObject*> forms = directory->Forms();
  TAbsentAppender appender(FAddressees, forms.size());
  for (QObject* form : forms)
    if (form && (!AMatch || AMatch(form))) appender.Append(TAddressee::Live(form));
}

void TMessenger::AddressAll(bool AReplace) {
  AddressAgentsWhere({}, AReplace);
}

// Without an agent or a list of managed agents it returns before Address, so the former addressees
// stay even with AReplace.
void TMessenger::AddressManagedAgents(const TContact& AManager, bool AReplace) {
  QObject* manager =
      AManager.Object() ? AManager.Object() : dynamic_cast<QObject*>(AManager.Item());
  const IMessageAgent* agent = MessageAgentOf(manager);
  TSafeObjectList* managed = agent ? agent->ManagedAgentList() : nullptr;
  if (!managed) return;
  Address(TContact(managed), AReplace);
}

// Without a directory or main window the contact is nil: AReplace still clears the list, and
// nothing is added.
void TMessenger::AddressGUIMain(bool AReplace) {
  const IMessageDirectory* directory = MessageCenter().Directory();
  Address(TContact(directory ? directory->MainWindow() : nullptr), AReplace);
}

void TMessenger::AddressList(TSafeObjectList* AObjectList, bool AReplace) {
  Address(TContact(AObjectList), AReplace);
}

void TMessenger::Send() {
  TAgentMessage message;
  message.ID = FKind;
  message.Option1 = FOption1;
  message.Option2 = FOption2;
  message.Tag = FTag;
  message.Text1 = FText1;
  message.Text2 = FText2;
  message.Mode = FMode;
  Send(message);
}

// The stamp is written into the caller's message. Addressees and composed parts stay for a
// repeated Send, while progress text and mode serve one send; if the stamp is refused, those two
// stay as well.
void TMessenger::Send(TAgentMessage& AMessage) {
  if (!StampMessage(AMessage)) return;
  Deliver(AMessage, FAddressees, FProgressText,
          AMessage.Sender.data() == FOwnerObject ? OwnerAgent() : nullptr);
  FProgressText.clear();
  FMode = 0;
}

// Order matters: Compose and Address fill the messenger's own state, which the plain Send then
// reads. The message and, with AReplace, the addressees set before are lost; use SendTo to leave
// them untouched.
void TMessenger::Send(qint32 AMessageKind, const TContact& AAddressee, qint32 AOption1,
                      qint32 AOption2, TObject* ATag, const QString& AText1, const QString& AText2,
                      qint32 AMode, bool AReplace) {
  Compose(AMessageKind, AOption1, AOption2, ATag, AText1, AText2, AMode);
  Address(AAddressee, AReplace);
  Send();
}

void TMessenger::Send(qint32 AMessageKind, const TContact& AAddressee, qint32 AOption1,
                      qint32 AOption2, const QString& AText1, const QString& AText2,
                      bool AReplace) {
  Send(AMessageKind, AAddressee, AOption1, AOption2, nullptr, AText1, AText2, 0, AReplace);
}

void TMessenger::SendToGUIMain(qint32 AMessageKind, qint32 AOption1, qint32 AOption2, TObject* ATag,
                               const QString& AText1, const QString& AText2, qint32 AMode,
                               bool AReplace) {
  Compose(AMessageKind, AOption1, AOption2, ATag, AText1, AText2, AMode);
  AddressGUIMain(AReplace);
  Send();
}

// Takes the message by value and builds a local address list, so neither the caller's message nor
// the messenger's composed state changes.
void TMessenger::SendTo(TAgentMessage AMessage, const TContact& AAddressee) {
  if (!StampMessage(AMessage)) return;
  TAddresseeList addressees;
  AddContact(addressees, AAddressee, TAddMode::SkipPresentMembers);
  Deliver(AMessage, addressees, QString(),
          AMessage.Sender.data() == FOwnerObject ? OwnerAgent() : nullptr);
}

// Skips StampMessage, so the message keeps its original sender, agent and task number, and an
// agent leaving the network can still forward.
void TMessenger::Forward(const TAgentMessage& AMessage) {
  Deliver(AMessage, FAddressees, FProgressText);
}

void TMessenger::Forward(const TAgentMessage& AMessage, const TContact& AAddressee) {
  if (AAddressee.IsNil()) return;
  Address(AAddressee, true);
  Forward(AMessage);
}

// The derived messengers set their own fields first and then call this. A result of false means
// that the message is not sent, without any notice.
bool TMessenger::StampMessage(TAgentMessage& AMessage) {
  AMessage.Sender = FOwnerObject;
  return true;
}

// The list is a copy, so dropping nil entries here leaves the messenger's own addressees as they
// were. With no one left no package is made.
void TMessenger::Deliver(const TAgentMessage& AMessage, TAddresseeList AAddressees,
                         const QString& AProgressText, const IMessageAgent* ASenderAgent) {
  AAddressees.removeIf([](const TAddressee& AAddressee) { return AAddressee.IsNil(); });
  if (AAddressees.isEmpty()) return;
  MessageCenter().AddMessagePackage(AMessage, AAddressees, AProgressText, ASenderAgent);
}

// Without the table the number is shown, such as "MessageID: 7". With the table loaded but no
// record for the number the text is empty.
QString TMessenger::MessageText(qint32 AMessageID) {
  if (!MessageTableLoaded()) return QStringLiteral("MessageID: ") + QString::number(AMessageID);
  const TRecord* record = MessageRecordOf(AMessageID);
  return record ? record->DefCode() : QString();
}

// Number 7 without a table and the refusal "busy" give "MessageID: 7 rejected: busy".
QString TMessenger::MessageRefusalText(qint32 AMessageID, const QString& ARefusalText) {
  QString text = MessageText(AMessageID) + QStringLiteral(" rejected");
  if (!ARefusalText.isEmpty()) text += QStringLiteral(": ") + ARefusalText;
  return text;
}

// ---- TAgentMessenger ----

const IMessageAgent* TAgentMessenger::OwnerAgent() const {
  // The answer of the first call is kept, a nil one included. So the first send must come after
  // the owner has been built far enough to be recognised as an agent.
  if (!FOwnerAgentKnown) {
    FOwnerAgent = MessageAgentOf(OwnerObject());
    FOwnerAgentKnown = true;
  }
  return FOwnerAgent;
}

bool TAgentMessenger::StampMessage(TAgentMessage& AMessage) {
  const IMessageAgent* agent = OwnerAgent();
  // An agent leaving the network sends nothing more through Send or SendTo.
  if (agent && agent->ExitingNetwork()) return false;
  const TTask* task = agent ? agent->Task() : nullptr;
  // The number of the message that started the agent's active task, or -1 when there is none.
  AMessage.TaskID = task && task->Active() ? task->TaskMessage().ID : -1;
  AMessage.Agent = OwnerObject();
  return TMessenger::StampMessage(AMessage);
}

void TAgentMessenger::AddressGUI(bool AReplace) {
  const IMessageAgent* agent = OwnerAgent();
  Address(TContact(agent ? agent->WindowObject() : nullptr), AReplace);
}

void TAgentMessenger::SendToGUI(qint32 AMessageKind, qint32 AOption1, qint32 AOption2,
                                TObject* ATag, const QString& AText1, const QString& AText2,
                                qint32 AMode) {
  const IMessageAgent* agent = OwnerAgent();
  // Tested before Compose, so a call without a window leaves the composed message and the
  // addressees alone.
  if (!agent || !agent->WindowObject() || agent->ExitingNetwork()) return;
  Compose(AMessageKind, AOption1, AOption2, ATag, AText1, AText2, AMode);
  AddressGUI(true);
  Send();
}

// ---- TGUIFormMessenger ----

bool TGUIFormMessenger::StampMessage(TAgentMessage& AMessage) {
  // A window sends on behalf of its subject. Without one the message keeps the agent it came with.
  if (const IMessageWindow* window = MessageWindowOf(OwnerObject()))
    if (QObject* subject = window->SubjectObject()) AMessage.Agent = subject;
  AMessage.TaskID = -1;
  return TMessenger::StampMessage(AMessage);
}

// ---- TMessagePackage ----

TMessagePackage::TMessagePackage(const TAgentMessage& AMessage, const TAddresseeList& AAddressees,
                                 const QString& AProgressText, const IMessageAgent* ASenderAgent)
    : Msg(AMessage), ProgressText(AProgressText), FAddressees(AAddressees) {
  // Identity and macro flag are taken now, while the sender is known to be there. The flag must
  // not change afterwards: the center counts macro packages by it on entry and on removal.
  if (const IMessageAgent* agent = ASenderAgent ? ASenderAgent : MessageAgentOf(AMessage.Sender)) {
    FSenderIdentity = agent->AgentIdentity();
    FMacroPackage = agent->IsMacroAgent();
  } else if (const IMessageWindow* window = MessageWindowOf(AMessage.Sender)) {
    FSenderIdentity = window->WindowIdentity();
  }
}

TMessagePackage::~TMessagePackage() = default;

QObject* TMessagePackage::Addressee(qsizetype AIndex) const {
  if (AIndex < 0 || AIndex >= FAddressees.size()) return nullptr;
  return FAddressees.at(AIndex).Object();
}

void TMessagePackage::RemoveNilAddressees() {
  FAddressees.removeIf([](const TAddressee& AAddressee) { return AAddressee.IsNil(); });
}

// Removes every entry with this key, duplicates included. True when at least one was there.
bool TMessagePackage::RemoveAddressee(const void* AKey) {
  return FAddressees.removeIf(
             [AKey](const TAddressee& AAddressee) { return AAddressee.Refers(AKey); }) > 0;
}

// ---- TMessagePackageList, TMessageRecorder ----

void TMessagePackageList::RecordPackage(const TMessagePackage* APackage, qsizetype AIndex) {
  if (!APackage) return;
  // A recorded package is a new one, because the queue deletes its own after delivery. Task
  // number, mode and progress text are not recorded.
  TAgentMessage message;
  message.ID = APackage->Msg.ID;
  message.Sender = APackage->Msg.Sender;
  message.Agent = APackage->Msg.Agent;
  message.Option1 = APackage->Msg.Option1;
  message.Option2 = APackage->Msg.Option2;
  message.Tag = APackage->Msg.Tag;
  message.Text1 = APackage->Msg.Text1;
  message.Text2 = APackage->Msg.Text2;
  SafeInsert(AIndex, new TMessagePackage(message, APackage->Addressees(), QString()));
}

void TMessageRecorder::SetActive(bool AValue) {
  // Switching on from off starts an empty recording. Switching on again while active, or off,
  // keeps what was recorded.
  if (AValue && !FActive) Clear();
  FActive = AValue;
}

void TMessageRecorder::Clear() {
  TMessagePackageList::Clear();
  if (OnChanged) OnChanged(0);
}

void TMessageRecorder::RecordPackage(const TMessagePackage* APackage, qsizetype AIndex) {
  TMessagePackageList::RecordPackage(APackage, AIndex);
  if (OnChanged) OnChanged(static_cast<int>(Count()));
}

TMessageRecorder& MessageRecorder() {
  static TMessageRecorder recorder;
  return recorder;
}

// ---- TMessageCenter ----

TMessageCenter::TMessageCenter() {
  if (!GLiveCenter) GLiveCenter = this;
}

TMessageCenter::~TMessageCenter() {
  // From here on the free function CurrentDelivery answers "idle", so a defect reported late
  // during shutdown does not reach into a destroyed center.
  if (GLiveCenter == this) GLiveCenter = nullptr;
}

TMessageCenter& MessageCenter() {
  static TMessageCenter center;
  return center;
}

TDeliveryContext CurrentDelivery() {
  return GLiveCenter ? GLiveCenter->CurrentDelivery() : TDeliveryContext{};
}

// DispatchPackage drops the served entry after its handler has returned, so during a handler the
// first addressee is normally the one being served. Between deliveries the result is nil and -1.
TDeliveryContext TMessageCenter::CurrentDelivery() const {
  const TMessagePackage* package = FDispatching ? ActivePackage() : nullptr;
  if (!package) return {};
  return TDeliveryContext{package->Addressee(0), package->Msg.ID};
}

void TMessageCenter::PackageCounterChanged() {
  // Tasks still waiting in runs count as queued: 2 packages in the queue and 5 tasks to follow are
  // reported as 7.
  if (OnPackageCounterChanged)
    OnPackageCounterChanged(FDonePackageCounter, static_cast<int>(Count() + FRunTasks));
}

void TMessageCenter::AddMessagePackage(const TAgentMessage& AMessage,
                                       const TAddresseeList& AAddresseeList,
                                       const QString& AProgressText,
                                       const IMessageAgent* ASenderAgent) {
  if (AAddresseeList.isEmpty()) return;
  auto* package = new TMessagePackage(AMessage, AAddresseeList, AProgressText, ASenderAgent);
  ++FTotalPackageCounter;
  qsizetype index = Count();
  // With queue N1, M1, M2, where M are macro packages, a new ordinary N2 lands at index 1: N1, N2,
  // M1, M2. So the effects of one macro step are dealt with before the next step starts. Macro
  // packages always go to the end.
  if (!package->IsMacroPackage() && FQueuedMacroPackages > 0) {
    // In front of the first queued macro package; the package in delivery is never passed.
    for (qsizetype i = 1; i < Count(); ++i) {
      const TMessagePackage* queued = GetMessagePackage(i);
      if (queued && queued->IsMacroPackage()) {
        index = i;
        break;
      }
    }
  }
  SafeInsert(index, package);
  PackageCounterChanged();
  // Must come before DispatchQueue, which deletes the package once it is delivered.
  if (MessageRecorder().Active()) MessageRecorder().RecordPackage(package, index);
  // From outside a delivery, Send therefore returns after the whole cascade has been delivered;
  // from inside a handler it returns at once with the package queued.
  if (!FRunning && FHoldCount == 0) DispatchQueue();
}

// Keeps FQueuedMacroPackages in step with the queue, together with ObjectRemoved; at zero
// AddMessagePackage can skip its search.
void TMessageCenter::ObjectAdded(TObject* AObject) {
  if (const auto* package = dynamic_cast<const TMessagePackage*>(AObject);
      package && package->IsMacroPackage())
    ++FQueuedMacroPackages;
}

void TMessageCenter::ObjectRemoved(TObject* AObject) {
  if (auto* package = dynamic_cast<TMessagePackage*>(AObject);
      package && package->IsMacroPackage()) {
    --FQueuedMacroPackages;
    // A package dropped from the queue takes the tasks that follow it along; they count as
    // sent, as they would had they been queued.
    if (package->Run) {
      FTotalPackageCounter += static_cast<int>(package->Run->Pending());
      FRunTasks -= package->Run->Pending();
      EndRun(package->Run);
    }
  }
}

void TMessageCenter::Release() {
  // Holds nest: after two holds the first Release changes nothing else. A surplus Release is
  // ignored. While the queue runs nothing is started, as the running loop takes the remaining
  // packages itself.
  if (FHoldCount > 0) --FHoldCount;
  if (FHoldCount > 0 || FRunning) return;
  if (Count() > 0)
    DispatchQueue();
  else
    RunIdleActions();
}

void TMessageCenter::DispatchQueue() {
  {
    // The inner block ends the running state before the idle actions start. Otherwise a message
    // sent by an action would only be queued, with no loop left to deliver it.
    const QScopedValueRollback running(FRunning, true);
    while (TMessagePackage* package = ActivePackage()) {
      // The next task of a run goes right behind the one going into delivery.
      if (package->Run)
        if (TMessagePackage* next = TakeRunTask(package)) {
          ++FTotalPackageCounter;
          --FRunTasks;
          // Inserted before the delivery starts, so that ordinary messages sent by the handlers
          // find this macro package in the queue and go in front of it.
          SafeInsert(1, next);
        }
      DispatchPackage(package);
      // The place is looked up again because handlers may have changed the queue; a package no
      // longer in it is not deleted a second time.
      const qsizetype index = IndexOf(package);
      if (index >= 0) {
        Delete(index);
        PackageCounterChanged();
      }
    }
  }
  RunIdleActions();
}

void TMessageCenter::Deliver(TMessagePackage* APackage, const TAddressee& AAddressee) {
  QObject* object = AAddressee.Object();
  auto* addressee = CachedCast<IMessageAddressee>(object);
  // An addressee that has died since the send, or an inert one, is passed over silently.
  if (!addressee) return;
  // Each addressee gets the message as it was sent, whatever an earlier one did to its copy.
  TAgentMessage message = APackage->Msg;
  // An exception must not leave here: it would end the loop in DispatchQueue and leave the rest of
  // the queue undelivered. The defect notice gets addressee and message number from
  // CurrentDelivery, as FDispatching is still set.
  try {
    addressee->MessageHandler(message);
  } catch (const std::exception& error) {
    InfoCenter().NotifyDefect(QString(), QString(), QStringLiteral("Unhandled exception."), &error);
  } catch (...) {
    InfoCenter().NotifyDefect(QString(), QString(), QStringLiteral("Unhandled exception."),
                              nullptr);
  }
}

void TMessageCenter::DispatchPackage(TMessagePackage* APackage) {
  bool showProgress = false;
  {
    const QScopedValueRollback dispatching(FDispatching, true);
    APackage->RemoveNilAddressees();
    if (FRemainingMacroCalls > 0 && APackage->IsMacroPackage()) Progress().Inc();
    // There is one progress display, so a package shows its own progress only when no macro is
    // using it.
    showProgress = FRemainingMacroCalls <= 0 && !APackage->ProgressText.isEmpty();
    if (showProgress)
      Progress().Init(static_cast<int>(APackage->Count()), QString(), true, APackage->ProgressText);
    while (APackage->Count() > 0) {
      if (showProgress) {
        Progress().Inc();
        // A break by the user leaves the remaining addressees unserved; the package still counts
        // as done and is removed.
        if (Progress().CheckBreakByUser()) break;
      }
      // A copy, not a reference: the handler may remove entries from the list while it is being
      // served.
      const TAddressee served = APackage->Addressees().first();
      FLastAddressee = served.Object();
      Deliver(APackage, served);
      // A handler may have taken the addressee out already (RemoveContact); only the served
      // entry is dropped.
      if (APackage->Count() > 0 && APackage->Addressees().first().Key() == served.Key())
        APackage->Addressees().removeFirst();
    }
  }
  ++FDonePackageCounter;
  PackageCounterChanged();
  if (showProgress) Progress().Stop();
  if (FRemainingMacroCalls > 0) {
    if (Progress().CheckBreakByUser()) DropQueuedMacroPackages();
    // Dropping the packages has set the counter to 0, so it is tested again lest it fall below.
    // After RegisterMacroCalls(3) three macro packages take it from 3 to 0, and the progress
    // display stops with the last.
    if (APackage->IsMacroPackage() && FRemainingMacroCalls > 0) --FRemainingMacroCalls;
    if (FRemainingMacroCalls <= 0) Progress().Stop();
  }
}

// Index 0 is the package just delivered, which DispatchQueue still needs. Its run has already
// passed to the next package, so deleting that one removes the pending tasks as well.
void TMessageCenter::DropQueuedMacroPackages() {
  for (qsizetype i = Count() - 1; i >= 1; --i) {
    const TMessagePackage* package = GetMessagePackage(i);
    if (package && package->IsMacroPackage()) Delete(i);
  }
  FRemainingMacroCalls = 0;
}

void TMessageCenter::RegisterMacroCalls(int ACount, const TContact& AMacroAgent) {
  QObject* object =
      AMacroAgent.Object() ? AMacroAgent.Object() : dynamic_cast<QObject*>(AMacroAgent.Item());
  const IMessageAgent* macro = MessageAgentOf(object);
  // Contacts that are not macro agents are ignored, and a count registered before stays in force.
  if (!macro || !macro->IsMacroAgent()) return;
  FRemainingMacroCalls = ACount;
  if (ACount > 0)
    Progress().Init(ACount, QStringLiteral("Running Macro"), true,
                    QStringLiteral("Processing ") + macro->Name());
}

// Works in three steps: packages sent by the contact are dropped, then the contact is taken out of
// the addressees of the packages left, then out of tasks still waiting in runs. A contact that is
// no QObject cannot be a sender, so the first step finds nothing for it.
void TMessageCenter::RemoveContact(const TContact& AContact) {
  const void* key = ContactKey(AContact);
  if (!key) return;
  QObject* object = AContact.Object() ? AContact.Object() : dynamic_cast<QObject*>(AContact.Item());
  const IMessageAgent* agent = MessageAgentOf(object);
  const bool isMacro = agent && agent->IsMacroAgent();
  // The first package stays while the queue runs: it is being (or has just been) delivered.
  const qsizetype first = FRunning ? 1 : 0;
  for (qsizetype i = Count() - 1; i >= first; --i) {
    const TMessagePackage* package = GetMessagePackage(i);
    if (!package || !object || package->Msg.Sender.data() != object) continue;
    // Read before Delete, which ends the run. A macro package with 4 tasks pending counts as 5
    // calls, so the progress display moves on 5 steps and the remaining calls fall by 5, but not
    // below 0.
    const qsizetype dropped = 1 + PendingRunTasks(package);
    Delete(i);
    for (qsizetype k = 0; k < dropped; ++k)
      if (FRemainingMacroCalls > 0 && isMacro) {
        Progress().Inc();
        --FRemainingMacroCalls;
        if (FRemainingMacroCalls <= 0) Progress().Stop();
      }
  }
  // Includes the package in delivery, so the contact is not served later in the same round. A
  // package left without addressees stays queued and still counts as done when its turn comes.
  for (qsizetype i = 0; i < Count(); ++i)
    if (TMessagePackage* package = GetMessagePackage(i)) package->RemoveAddressee(key);
  for (qsizetype i = 0; i < Count(); ++i)
    if (TMessagePackage* package = GetMessagePackage(i); package && package->Run)
      for (std::size_t k = package->Run->Next; k < package->Run->Tasks.size(); ++k)
        if (TRunTask& task = package->Run->Tasks[k]; task.Addressee.Refers(key))
          task.Addressee = TAddressee();
}

// Must be called before the package goes into delivery: DispatchQueue looks for a run just before
// it delivers, and a run attached later is dropped together with the package. An empty task list
// gives true and leaves a run already attached in place.
bool FollowPackage(TMessageCenter& ACenter, TMessagePackage* APackage,
                   std::vector<TRunTask>& ATasks) {
  if (!APackage || !APackage->IsMacroPackage() || ACenter.IndexOf(APackage) < 0) return false;
  if (ATasks.empty()) return true;
  // A second run replaces the first, whose pending tasks are dropped and leave the reported queue
  // length.
  if (APackage->Run) {
    ACenter.FRunTasks -= APackage->Run->Pending();
    EndRun(APackage->Run);
  }
  auto run = std::make_unique<TMessageRun>();
  run->Message = APackage->Msg;
  run->SenderAgent = MessageAgentOf(APackage->Msg.Sender);
  run->Tasks = std::move(ATasks);
  // A moved-from vector has no guaranteed content, so this makes sure that the caller gets it back
  // empty.
  ATasks.clear();
  ACenter.FRunTasks += run->Pending();
  APackage->Run = std::move(run);
  ACenter.PackageCounterChanged();
  return true;
}

// The spare can be handed out once: a second call before a run has returned its storage gets a
// vector without reserved memory. The spare then has capacity 0, so the next run to end with
// storage of its own refills it.
std::vector<TRunTask> RunTaskStorage() {
  std::vector<TRunTask> tasks = std::move(SpareRunTasks());
  SpareRunTasks() = {};
  tasks.clear();
  return tasks;
}
