/*
 * Checks how an agent's task collects outgoing messages per target, merges equal ones, and hands
 * them over when the task completes. The fixture starts a task first, because the lists take
 * messages only while a task is running. The tests then fill the lists and either read them
 * directly, end the task with Terminate, or deliver through CompleteTask and look at the log, the
 * receivers and the counters. The two tests at the end need no running task: one covers the table
 * of task methods, the other a task without an owner.
 */
#include "BusFixture.h"

#include "core/bus/vqn_Tasks.h"

#include <vector>

namespace {

class TaskTest : public TBusFixture {
protected:
  void SetUp() override {
    TBusFixture::SetUp();
    FAgent = Agent(QStringLiteral("T"));
    TAgentMessage message;
    // The number comes back later: completion stamps it as TaskID on what is sent, and after New
    // with 901 it must no longer count as active.
    message.ID = 900;
    FAgent->Task()->New(message);
  }
  TTask* Task() const { return FAgent->Task(); }
  // Reduces addressees to names, so that a comparison shows order and duplicates at once. An
  // addressee that is null or no TFakeAgent becomes "-" instead of being dereferenced.
  static QStringList Names(const TAddresseeList& AList) {
    QStringList names;
    for (const TAddressee& addressee : AList) {
      const auto* agent = dynamic_cast<TFakeAgent*>(addressee.Object());
      names << (agent ? agent->Name() : QStringLiteral("-"));
    }
    return names;
  }

  TFakeAgent* FAgent{nullptr};
};

TEST_F(TaskTest, QueueingMergesEqualMessagesAndDropsInvalidOnes) {
  TMessageList* list = Task()->MessagesToGUI();
  list->AddMessage(33338);
  list->AddMessage(33338);
  list->AddMessage(33338);
  EXPECT_EQ(list->Count(), 1);
  // Every parameter that merging compares, changed one at a time.
  list->AddMessage(33338, 1);
  list->AddMessage(33338, 0, 1);
  list->AddMessage(33338, 0, 0, FAgent);
  // Together with the next line this shows that texts are compared with their case: "a" and "A"
  // stay two messages.
  list->AddMessage(33338, 0, 0, nullptr, QStringLiteral("a"));
  list->AddMessage(33338, 0, 0, nullptr, QStringLiteral("A"));
  list->AddMessage(33338, 0, 0, nullptr, QString(), QStringLiteral("a"));
  list->AddMessage(33338, 0, 0, nullptr, QString(), QString(), 1);
  // One merged message plus the seven variants.
  EXPECT_EQ(list->Count(), 8);
  // Zero and negative numbers are dropped without a word, so the count stays at 8.
  list->AddMessage(0);
  list->AddMessage(-5);
  EXPECT_EQ(list->Count(), 8);
  // The list pointer outlives the task. The count of 0 below proves two things: Terminate removed
  // the eight messages, and the later one was refused.
  Task()->Terminate();
  list->AddMessage(33338);
  EXPECT_EQ(list->Count(), 0) << "nothing is queued outside a running task";
}

// Thousands of agents are made and few of them ever send from a task: a list is made for a
// target only when a message for it is queued.
TEST_F(TaskTest, ListsAreMadeOnlyForTheTargetsATaskSendsTo) {
  using TTarget = TTask::TTarget;
  const std::vector<TTarget> all{TTarget::Self,        TTarget::Manager,   TTarget::Agents,
                                 TTarget::SuperAgents, TTarget::SubAgents, TTarget::AllAgents,
                                 TTarget::GUI,         TTarget::MainGUI};
  // HeldMessages only looks. Asking for every target here must not make lists, or the same
  // question after the GUI message would fail for the other seven.
  for (const TTarget target : all)
    EXPECT_EQ(Task()->HeldMessages(target), nullptr);
  Task()->MessagesToGUI()->AddMessage(33338);
  for (const TTarget target : all) {
    SCOPED_TRACE(int(target));
    if (target == TTarget::GUI) {
      // Has to be an ASSERT, since the next line dereferences the list.
      ASSERT_NE(Task()->HeldMessages(target), nullptr);
      EXPECT_EQ(Task()->HeldMessages(target)->Count(), 1);
    } else {
      EXPECT_EQ(Task()->HeldMessages(target), nullptr);
    }
  }
  Task()->Terminate();
  // Terminate empties a list but keeps it, so the pointer can be used here without a null check.
  EXPECT_EQ(Task()->HeldMessages(TTarget::GUI)->Count(), 0);
}

TEST_F(TaskTest, AddressedMessagesCollectAddresseesInOnePack) {
  TMessageList* list = Task()->MessagesToAgents();
  TFakeAgent* a = Agent(QStringLiteral("A"));
  TFakeAgent* b = Agent(QStringLiteral("B"));
  list->AddAddressedMessage(5, a);
  list->AddAddressedMessage(5, b);
  // The second call for A finds it in the pack already. The first three calls leave one pack with
  // A and B, and the differing text of the fourth opens a second pack.
  list->AddAddressedMessage(5, a);
  list->AddAddressedMessage(5, b, 0, 0, nullptr, QStringLiteral("other"));
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(Names(list->GetAddressees(0)), (QStringList{"A", "B"}));
  EXPECT_EQ(Names(list->GetAddressees(1)), QStringList{"B"});
  // Contains needs number and addressee to match: there is no pack for 6, and C is not in the
  // packs for 5.
  EXPECT_TRUE(list->Contains(5, b));
  EXPECT_FALSE(list->Contains(6, b));
  EXPECT_FALSE(list->Contains(5, Agent(QStringLiteral("C"))));

  // A list adds its members: a new pack takes them as they are, an existing one skips those
  // present.
  TSafeObjectList agents(false);
  agents.Add(a);
  agents.Add(a);
  agents.Add(Agent(QStringLiteral("C")));
  list->AddAddressedMessage(7, &agents);
  EXPECT_EQ(Names(list->GetAddressees(2)), (QStringList{"A", "A", "C"}));
  // Pack 0 holds A and B, so of A, A and C only C is appended.
  list->AddAddressedMessage(5, &agents);
  EXPECT_EQ(Names(list->GetAddressees(0)), (QStringList{"A", "B", "C"}));
}

TEST_F(TaskTest, ClassAndManagedAgentMessages) {
  TFakeAgent* a = Agent(QStringLiteral("A"));
  TFakeAgent* macro = Agent(QStringLiteral("Mac"));
  // The reverse of the order in which the agents were made, so the expected "Mac", "A" can come
  // only from the directory.
  Directory.AgentList = {macro, a};
  TMessageList* list = Task()->MessagesToAgents();
  list->AddAddressedClassMessage<TFakeAgent>(5);
  EXPECT_EQ(Names(list->GetAddressees(0)), (QStringList{"Mac", "A"})) << "container order";
  list->AddAddressedAgentsMessage(
      6, [](QObject* AAgent) { return MessageAgentOf(AAgent)->IsMacroAgent(); });
  EXPECT_EQ(Names(list->GetAddressees(1)), QStringList{"Mac"});

  TFakeAgent* manager = Agent(QStringLiteral("Mgr"));
  manager->ManagedAgents.Add(a);
  // Having managed agents is not enough. Until IsManager is set the call queues nothing and the
  // count stays at 2.
  list->AddMessageToManagedAgents(8, manager);
  EXPECT_EQ(list->Count(), 2) << "not an agent manager: nothing";
  manager->IsManager = true;
  list->AddMessageToManagedAgents(8, manager);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(Names(list->GetAddressees(2)), QStringList{"A"});
}

// A message queued for every agent of a long directory, twice, collects each agent once in
// directory order without searching the pack per agent.
TEST_F(TaskTest, AMessageToEveryAgentDoesNotSearchItsPackPerAgent) {
  constexpr int Count = 2000;
  QStringList names;
  for (int i = 0; i < Count; ++i) {
    names << QStringLiteral("E%1").arg(i);
    Directory.AgentList << Agent(names.back());
  }
  TMessageList* list = Task()->MessagesToAgents();
  // The counter keeps running, so only the difference from here on belongs to the two calls.
  const quint64 before = AddresseesWalked();
  list->AddAddressedAgentsMessage(5, {});
  // Finds all agents present already. Searching the pack for each of the 2000 would walk about two
  // million addressees, while the limit below allows a single pass over the pack.
  list->AddAddressedAgentsMessage(5, {});
  EXPECT_LE(AddresseesWalked() - before, quint64(Count));
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(Names(list->GetAddressees(0)), names);
}

TEST_F(TaskTest, GetMessageTakesNumberOptionsTagAndTextsOnly) {
  TMessageList* list = Task()->MessagesToSelf();
  list->AddMessage(9, 1, 2, FAgent, QStringLiteral("t1"), QStringLiteral("t2"), 3);
  const TAgentMessage message = list->GetMessage(0);
  EXPECT_EQ(message.ID, 9);
  EXPECT_EQ(message.Option1, 1);
  EXPECT_EQ(message.Option2, 2);
  EXPECT_EQ(message.Tag, FAgent);
  EXPECT_EQ(message.Text1, QStringLiteral("t1"));
  EXPECT_EQ(message.Text2, QStringLiteral("t2"));
  // The mode stays behind in the list's parameters, where it is still 3; the message handed out
  // has 0.
  EXPECT_EQ(message.Mode, 0);
  EXPECT_EQ(list->GetParams(0).Mode, 3);
  // The list has one entry. An index past it gives an empty message with number 0, and a null
  // pack, rather than failing.
  EXPECT_EQ(list->GetMessage(4).ID, 0);
  EXPECT_EQ(list->GetMessagePack(4), nullptr);
}

TEST_F(TaskTest, NewCopiesTheMessageAndClearsEverything) {
  // A queued message and the faulty flag are left over on purpose, so that New has something to
  // clear.
  Task()->MessagesToSelf()->AddMessage(10);
  Task()->SetFaulty(true);
  TAgentMessage message;
  message.ID = 901;
  message.Sender = Agent(QStringLiteral("Mac"));
  message.Agent = Agent(QStringLiteral("A"));
  message.Text1 = QStringLiteral("x");
  message.Option2 = 4;
  message.Mode = 6;
  message.TaskID = 33;
  Task()->New(message);
  EXPECT_TRUE(Task()->Active());
  EXPECT_TRUE(Task()->NotFaulty());
  EXPECT_EQ(Task()->MessagesToSelf()->Count(), 0);
  EXPECT_EQ(Task()->TaskMessage().Sender.data(), Agent(QStringLiteral("Mac")));
  EXPECT_EQ(Task()->TaskMessage().Agent.data(), Agent(QStringLiteral("A")));
  EXPECT_EQ(Task()->TaskMessage().Text1, QStringLiteral("x"));
  EXPECT_EQ(Task()->TaskMessage().Option2, 4);
  EXPECT_EQ(Task()->TaskMessage().TaskID, 33);
  // The mode of 6 is the one field set above that is not taken over.
  EXPECT_EQ(Task()->TaskMessage().Mode, 0);
  EXPECT_TRUE(Task()->IsActiveTaskMessage(901));
  EXPECT_FALSE(Task()->IsActiveTaskMessage(900));
  EXPECT_TRUE(Task()->IsMacroTask());
  Task()->Terminate();
  EXPECT_FALSE(Task()->Active());
  EXPECT_FALSE(Task()->IsActiveTaskMessage(901));
}

TEST_F(TaskTest, MissingTargetsReceiveNothingAndPacksKeepQueueOrder) {
  Task()->MessagesToManager()->AddMessage(11);
  Task()->MessagesToGUI()->AddMessage(16);
  Task()->MessagesToMainGUI()->AddMessage(17);
  // Numbers out of numeric order, so the log can match only if the order of queueing is kept.
  Task()->MessagesToSelf()->AddMessage(3);
  Task()->MessagesToSelf()->AddMessage(1);
  Task()->MessagesToSelf()->AddMessage(2);
  const int total = MessageCenter().TotalPackageCounter();
  CompleteTask(*FAgent);
  EXPECT_EQ(Log, (QStringList{"T<3", "T<1", "T<2"}));
  // Six messages were queued, but the three for manager, GUI and main GUI have no receiver and
  // must not count as packages.
  EXPECT_EQ(MessageCenter().TotalPackageCounter(), total + 3);
  EXPECT_FALSE(Task()->Active());
}

// Every task of every agent completes here: a walk over all agents for a list without messages
// would make a round of tasks take time in the square of the agents.
TEST_F(TaskTest, AllAgentsAreLookedUpOnlyForMessagesToAllAgents) {
  TFakeAgent* a = Agent(QStringLiteral("A"));
  Directory.AgentList << a;
  Task()->MessagesToSelf()->AddMessage(1);
  Directory.AgentsAsked = 0;
  CompleteTask(*FAgent);
  EXPECT_EQ(Directory.AgentsAsked, 0);
  EXPECT_EQ(Log, (QStringList{"T<1"}));

  TAgentMessage message;
  message.ID = 901;
  // Completion ended the first task, so without a new one the next message would not be queued.
  Task()->New(message);
  Task()->MessagesToAllAgents()->AddMessage(2);
  CompleteTask(*FAgent);
  // One look at the directory serves the whole list.
  EXPECT_EQ(Directory.AgentsAsked, 1);
  EXPECT_EQ(a->Received.size(), 1);
}

TEST_F(TaskTest, CompletionStampsTheTaskNumberAndRunsTheHook) {
  TFakeAgent* a = Agent(QStringLiteral("A"));
  Task()->MessagesToAgents()->AddAddressedMessage(12, a);
  CompleteTask(*FAgent);
  ASSERT_EQ(a->Received.size(), 1);
  // The queued message named neither sender nor agent nor task. Completion fills in the completing
  // agent for both and the number of the running task.
  EXPECT_EQ(a->Received.at(0).Sender.data(), FAgent);
  EXPECT_EQ(a->Received.at(0).Agent.data(), FAgent);
  EXPECT_EQ(a->Received.at(0).TaskID, 900);
}

TEST(TaskEventList, FirstRegistrationWins) {
  TTaskEventList events;
  QStringList calls;
  events.AddTask(5, [&calls](TAgentMessage&) { calls << QStringLiteral("first"); });
  events.AddTask(5, [&calls](TAgentMessage&) { calls << QStringLiteral("second"); });
  EXPECT_TRUE(events.IsHandledTaskEvent(5));
  EXPECT_FALSE(events.IsHandledTaskEvent(6));
  // An unknown number gives an empty function, so a caller has to test it before calling.
  EXPECT_FALSE(static_cast<bool>(events.GetTaskMethod(6)));
  TAgentMessage message;
  events.GetTaskMethod(5)(message);
  EXPECT_EQ(calls, QStringList{"first"});
}

TEST(TaskWithoutOwner, QueuesNothing) {
  TTask task(nullptr);
  task.MessagesToSelf()->AddMessage(1);
  // Without an owner the list can still be asked for, but it takes nothing.
  EXPECT_EQ(task.MessagesToSelf()->Count(), 0);
  EXPECT_FALSE(task.Active());
  EXPECT_FALSE(task.IsMacroTask());
}

} // namespace
