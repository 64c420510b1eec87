/*
 * Runs the message center, its recorder and the messengers with fake agents and windows, and
 * compares the deliveries they log with written lists. A send turns into a package in the center's
 * queue; the outermost send works the queue until it is empty, while sends made inside a handler
 * only queue. Most expectations therefore describe where a package lands in the queue and what can
 * take it out again. Center and recorder are reached through global functions, so handlers and
 * tests act on the same queue, and queue contents have to be looked at from inside a handler or
 * while the center is held.
 */
#include "BusFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_MessageRuns.h"
#include "core/bus/vqn_Messages.h"

#include <stdexcept>
#include <vector>

namespace {

// The macro sends the first task itself; the others follow that package, each to its agent.
void SendFollowingRun(TBusFixture& B, TFakeAgent* AMacro, qint32 AFirstID, const char* AFirstTo,
                      std::initializer_list<std::pair<qint32, const char*>> AFollowers) {
  // Must be called from inside a handler, where this send only queues. The macro's package then
  // stands at the end of the queue, which is where Count() - 1 finds it below. Outside a delivery
  // the send would empty the queue before returning and there would be no package left to follow.
  AMacro->Messenger()->Send(AFirstID, B.Agent(QLatin1String(AFirstTo)));
  std::vector<TRunTask> tasks;
  for (const auto& [id, to] : AFollowers)
    tasks.push_back(
        {id, -1, -1, QString(), QString(), TAddressee::Live(B.Agent(QLatin1String(to)))});
  TMessageCenter& center = MessageCenter();
  // A failed assertion leaves just this helper; the calling handler carries on with its next
  // statement.
  ASSERT_TRUE(FollowPackage(center, center.GetMessagePackage(center.Count() - 1), tasks));
}

// ---- the dispatch table: what reaches whom, in which order ----

struct TDispatchCase {
  // Becomes part of the test name, so it must be unique in the table and made of letters, digits
  // and underscores only.
  const char* Name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; whatever a case
  // needs it takes from B.
  void (*Run)(TBusFixture& B);
  QStringList Expected; // deliveries "name<number", defects, then "done D of T" packages
};

// GoogleTest finds this overload by argument lookup and prints the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const TDispatchCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

const TDispatchCase DispatchCases[] = {
    {"CascadeRunsBreadthFirst",
     [](TBusFixture& B) {
       // Both sends only queue, since A is still in delivery. B then handles 2 and queues 4 behind
       // the waiting 3, so C gets 3 before 4; a depth-first run would deliver them the other way
       // round.
       B.Agent("A")->On(1, [&B](TAgentMessage&) {
         B.Send("A", 2, {"B"});
         B.Send("A", 3, {"C"});
       });
       B.Agent("B")->On(2, [&B](TAgentMessage&) { B.Send("B", 4, {"C"}); });
       B.Send("", 1, {"A"});
     },
     {"A<1", "B<2", "C<3", "C<4", "done 4 of 4"}},

    {"PackageReachesItsAddresseesInOrder",
     [](TBusFixture& B) {
       // Three addressees in one send make one package, hence three deliveries but a count of 1 of
       // 1. The order is that of the list, not of the names.
       B.Send("", 1, {"C", "A", "B"});
     },
     {"C<1", "A<1", "B<1", "done 1 of 1"}},

    {"ExceptionBecomesDefectAndDeliveryGoesOn",
     [](TBusFixture& B) {
       // The exception is caught for each addressee separately: it is logged with the agent, the
       // number and the text, C still gets its delivery, and the package counts as done.
       B.Agent("B")->On(1, [](TAgentMessage&) { throw std::runtime_error("boom"); });
       B.Send("", 1, {"A", "B", "C"});
     },
     {"A<1", "B<1", "defect B 1 Unhandled exception. boom", "C<1", "done 1 of 1"}},

    {"TaskMessagesGoOutInTheWrittenOrder",
     [](TBusFixture& B) {
       TFakeAgent* a = B.Agent("A");
       a->Manager = B.Agent("Mgr");
       a->SuperAgents.Add(B.Agent("Sup"));
       a->SubAgents.Add(B.Agent("Sub"));
       a->Window = B.Window("Win");
       B.Directory.Main = B.Window("Main");
       // This list alone decides who receives messages to all agents. A, Mgr, Sup and Sub exist as
       // well but are not in it, so 15 reaches just All1 and All2.
       B.Directory.AgentList = {B.Agent("All1"), B.Agent("All2")};
       // Queued in the reverse of the order in which the lists go out.
       a->On(1, [a, &B](TAgentMessage&) {
         // The task collects messages in separate lists and sends them after the handler, list by
         // list, in a fixed order. How the handler interleaves its calls has no influence across
         // lists.
         TTask* task = a->Task();
         task->MessagesToMainGUI()->AddMessage(17);
         task->MessagesToGUI()->AddMessage(16);
         task->MessagesToAllAgents()->AddMessage(15);
         task->MessagesToSubAgents()->AddMessage(14);
         task->MessagesToSuperAgents()->AddMessage(13);
         task->MessagesToAgents()->AddAddressedMessage(12, B.Agent("B"));
         task->MessagesToManager()->AddMessage(11);
         task->MessagesToSelf()->AddMessage(10);
       });
       // Ten deliveries come from nine packages: message 1, then one package for each of the eight
       // lists, where All1 and All2 share the one for 15.
       B.Send("", 1, {"A"});
     },
     {"A<1", "A<10", "Mgr<11", "B<12", "Sup<13", "Sub<14", "All1<15", "All2<15", "Win<16",
      "Main<17", "done 9 of 9"}},

    {"TaskMergesIdenticalMessages",
     [](TBusFixture& B) {
       TFakeAgent* a = B.Agent("A");
       a->Window = B.Window("Win");
       a->On(1, [a, &B](TAgentMessage&) {
         TTask* task = a->Task();
         // Three equal entries shrink to one, so the window gets 16 once.
         for (int i = 0; i < 3; ++i)
           task->MessagesToGUI()->AddMessage(16);
         task->MessagesToAgents()->AddAddressedMessage(12, B.Agent("B"));
         // Differs from the entry before in its addressee alone, so both become one package to B
         // and C. The next entry carries the text x, stays separate and reaches B a second time.
         // With 1 and 16 that makes four packages.
         task->MessagesToAgents()->AddAddressedMessage(12, B.Agent("C"));
         task->MessagesToAgents()->AddAddressedMessage(12, B.Agent("B"), 0, 0, nullptr,
                                                       QStringLiteral("x"));
       });
       B.Send("", 1, {"A"});
     },
     {"A<1", "B<12", "C<12", "B<12", "Win<16", "done 4 of 4"}},

    {"RaisedTaskIsReportedAtTheNextMessageAndItsQueueDropped",
     [](TBusFixture& B) {
       TFakeAgent* a = B.Agent("A");
       a->On(1, [a](TAgentMessage&) {
         // Never delivered: the list goes out when the handler ends normally, and the exception
         // below prevents that.
         a->Task()->MessagesToSelf()->AddMessage(10);
         throw std::runtime_error("boom");
       });
       a->On(2, [](TAgentMessage&) {});
       B.Send("", 1, {"A"});
       // The unfinished task 1 comes to light here, when A receives its next message. The defect
       // is logged under 2, the number being delivered, and 2 itself still arrives and counts as
       // done.
       B.Send("", 2, {"A"});
     },
     {"A<1", "defect A 1 Unhandled exception. boom", "A<2",
      "defect A 2 Execution of task \"1\" remained uncompleted.", "done 2 of 2"}},

    {"FreedAddresseeIsSkipped",
     [](TBusFixture& B) {
       B.Agent("A")->On(1, [&B](TAgentMessage&) {
         B.Send("A", 2, {"B", "C"});
         // B is still due in two packages at this point, the one in delivery and the queued 2.
         // Both skip it and go on to C, and both count as done.
         B.Free("B");
       });
       B.Send("", 1, {"A", "B", "C"});
     },
     {"A<1", "C<1", "C<2", "done 2 of 2"}},

    {"ProgressPackageReachesAllWithoutEscape",
     [](TBusFixture& B) {
       // The text in the send below makes this a progress package. Advancing without a pressed
       // Escape must not cut the addressees short; the next case differs in that key press and
       // loses B and C.
       for (const char* name : {"A", "B"})
         B.Agent(name)->On(1, [&B](TAgentMessage&) { B.Advance(1000); });
       B.Send("", 1, {"A", "B", "C"}, QStringLiteral("Working"));
     },
     {"A<1", "B<1", "C<1", "done 1 of 1"}},

    {"EscapeStopsTheRestOfAProgressPackage",
     [](TBusFixture& B) {
       // Pressed during A's delivery, so A is finished but B and C get nothing. The package that
       // was cut short still counts as done.
       B.Agent("A")->On(1, [&B](TAgentMessage&) { B.PressEscape(); });
       B.Send("", 1, {"A", "B", "C"}, QStringLiteral("Working"));
     },
     {"A<1", "done 1 of 1"}},

    {"MacroPackagesWaitBehindOtherWork",
     [](TBusFixture& B) {
       // The macro's 21 is queued first, yet C's later 5 is put in front of it: the queue goes
       // from [1, 21] to [1, 5, 21].
       B.Agent("Mac")->On(1, [&B](TAgentMessage&) { B.Send("Mac", 21, {"A"}); });
       B.Agent("C")->On(1, [&B](TAgentMessage&) { B.Send("C", 5, {"B"}); });
       B.Send("", 1, {"Mac", "C"});
     },
     {"Mac<1", "C<1", "B<5", "A<21", "done 3 of 3"}},

    {"MacroRunsToTheEndWithoutEscape",
     [](TBusFixture& B) {
       TFakeAgent* macro = B.Agent("Mac");
       macro->On(1, [macro, &B](TAgentMessage&) {
         // The number of calls is announced before the first of them is sent.
         MessageCenter().RegisterMacroCalls(3, macro);
         for (int id : {21, 22, 23})
           macro->Messenger()->Send(id, B.Agent("A"));
       });
       // The cascade of a macro call finishes before the next call starts: 30 is an ordinary
       // package and overtakes the waiting 22 and 23.
       B.Agent("A")->On(21, [&B](TAgentMessage&) {
         B.Send("A", 30, {"B"});
         B.Advance(1000);
       });
       B.Send("", 1, {"Mac"});
     },
     {"Mac<1", "A<21", "B<30", "A<22", "A<23", "done 5 of 5"}},

    {"EscapeWhileAMacroRunsDropsQueuedMacroPackages",
     [](TBusFixture& B) {
       TFakeAgent* macro = B.Agent("Mac");
       macro->On(1, [macro, &B](TAgentMessage&) {
         MessageCenter().RegisterMacroCalls(3, macro);
         for (int id : {21, 22, 23})
           macro->Messenger()->Send(id, B.Agent("A"));
       });
       // Escape removes the macro's waiting 22 and 23 but leaves the ordinary 30 alone. The total
       // still includes the dropped packages, which gives 3 of 5.
       B.Agent("A")->On(21, [&B](TAgentMessage&) {
         B.Send("A", 30, {"B"});
         B.PressEscape();
       });
       B.Send("", 1, {"Mac"});
     },
     {"Mac<1", "A<21", "B<30", "done 3 of 5"}},

    // Each following task takes the place it would have had in the queue had all been sent at
    // once: behind the cascade of the one before, before later macro packages.
    {"FollowingTasksKeepTheOrderOfQueuedOnes",
     [](TBusFixture& B) {
       TFakeAgent* macro = B.Agent("Mac");
       macro->On(1, [macro, &B](TAgentMessage&) {
         MessageCenter().RegisterMacroCalls(3, macro);
         // Only 21 is queued as a package here, while 22 and 23 wait as tasks tied to it. 40
         // therefore stands directly behind 21 in the queue, and the tasks must still come before
         // it.
         SendFollowingRun(B, macro, 21, "A", {{22, "A"}, {23, "B"}});
         macro->Messenger()->Send(40, macro);
       });
       B.Agent("A")->On(21, [macro, &B](TAgentMessage&) {
         // 30 and the 31 it causes are ordinary and run before task 22. The macro's 50 goes to the
         // end, behind 40.
         B.Send("A", 30, {"B"});
         macro->Messenger()->Send(50, B.Agent("B"));
       });
       B.Agent("B")->On(30, [&B](TAgentMessage&) { B.Send("B", 31, {"C"}); });
       B.Send("", 1, {"Mac"});
     },
     {"Mac<1", "A<21", "B<30", "C<31", "A<22", "B<23", "Mac<40", "B<50", "done 8 of 8"}},

    {"RemovedContactIsTakenOutOfFollowingTasks",
     [](TBusFixture& B) {
       TFakeAgent* macro = B.Agent("Mac");
       macro->On(1, [macro, &B](TAgentMessage&) {
         SendFollowingRun(B, macro, 21, "A", {{22, "B"}, {23, "A"}, {24, "B"}});
       });
       // B is the sole addressee of 22 and 24, so neither delivers anything. Both still count,
       // which makes 5 of 5 from three deliveries.
       B.Agent("A")->On(21, [&B](TAgentMessage&) { MessageCenter().RemoveContact(B.Agent("B")); });
       B.Send("", 1, {"Mac"});
     },
     {"Mac<1", "A<21", "A<23", "done 5 of 5"}},

    {"RemovedMacroDropsItsFollowingTasks",
     [](TBusFixture& B) {
       TFakeAgent* macro = B.Agent("Mac");
       macro->On(1, [macro, &B](TAgentMessage&) {
         MessageCenter().RegisterMacroCalls(3, macro);
         SendFollowingRun(B, macro, 21, "A", {{22, "A"}, {23, "A"}});
       });
       B.Agent("A")->On(21, [macro, &B](TAgentMessage&) {
         MessageCenter().RemoveContact(macro);
         // Of the three registered calls, 22 and 23 have been written off with the macro. 21 is
         // still in delivery and not yet counted, so one remains.
         B.Log << QStringLiteral("remaining %1").arg(MessageCenter().RemainingMacroCalls());
       });
       B.Send("", 1, {"Mac"});
     },
     {"Mac<1", "A<21", "remaining 1", "done 2 of 4"}},

    {"EscapeDropsFollowingTasks",
     [](TBusFixture& B) {
       TFakeAgent* macro = B.Agent("Mac");
       macro->On(1, [macro, &B](TAgentMessage&) {
         MessageCenter().RegisterMacroCalls(3, macro);
         SendFollowingRun(B, macro, 21, "A", {{22, "A"}, {23, "A"}});
       });
       // The waiting tasks 22 and 23 are dropped just as queued macro packages would be. They stay
       // in the total: 1 and 21 are done out of four.
       B.Agent("A")->On(21, [&B](TAgentMessage&) { B.PressEscape(); });
       B.Send("", 1, {"Mac"});
     },
     {"Mac<1", "A<21", "done 2 of 4"}},

    {"SendBetweenPackagesOnlyQueues",
     [](TBusFixture& B) {
       // Shared ownership keeps the flag alive for as long as the center holds the callback, which
       // can be longer than this function runs.
       auto sent = std::make_shared<bool>(false);
       MessageCenter().OnPackageCounterChanged = [&B, sent](int, int) {
         // Waits for the moment after package 1 is done, when no delivery is under way. Queueing
         // also triggers this callback, so the flag has to be set before the send below; otherwise
         // the send would call back into itself without end.
         if (*sent || MessageCenter().Dispatching() || B.DoneDelta() != 1) return;
         *sent = true;
         B.Send("C", 9, {"B"});
       };
       B.Send("", 1, {"A"});
     },
     {"A<1", "B<9", "done 2 of 2"}},

    {"RemovedContactLosesItsQueuedPackagesButNotTheOneInDelivery",
     [](TBusFixture& B) {
       B.Agent("A")->On(1, [&B](TAgentMessage&) {
         B.Send("X", 2, {"B"});
         B.Send("C", 3, {"B"});
         // X is sender and addressee at once. Its queued 2 is dropped and it loses its own place
         // in package 1, but that package, though sent by X, goes on to B. The 3 from C is not
         // affected, so 2 of 3 are done.
         MessageCenter().RemoveContact(B.Agent("X"));
       });
       B.Send("X", 1, {"A", "X", "B"});
     },
     {"A<1", "B<1", "B<3", "done 2 of 3"}},

    {"AddresseeRemovedDuringItsOwnDeliveryCostsNoOtherOne",
     [](TBusFixture& B) {
       // The list of addressees loses its current entry while it is being worked through. B must
       // neither be skipped nor served twice because of that.
       B.Agent("A")->On(1, [&B](TAgentMessage&) { MessageCenter().RemoveContact(B.Agent("A")); });
       B.Send("", 1, {"A", "B", "C"});
     },
     {"A<1", "B<1", "C<1", "done 1 of 1"}},

    {"EmptyOrNilAddresseesMakeNoPackage",
     [](TBusFixture& B) {
       B.Send("", 1, {});
       TSafeObjectList nils(false);
       // A list holding nothing but null entries is treated like an empty one: no package is made
       // and the total stays at zero.
       nils.Add(nullptr);
       nils.Add(nullptr);
       B.Agent("A")->Messenger()->Send(1, &nils);
     },
     {"done 0 of 0"}},
};

class DispatchTable : public TBusFixture, public ::testing::WithParamInterface<TDispatchCase> {};

TEST_P(DispatchTable, DeliversAsWritten) {
  const TDispatchCase& c = GetParam();
  c.Run(*this);
  // Added last, so a package that was lost or counted twice shows up even when the deliveries
  // themselves match.
  Log << QStringLiteral("done %1 of %2").arg(DoneDelta()).arg(TotalDelta());
  QStringList expected;
  for (const QString& line : c.Expected)
    expected << line;
  EXPECT_EQ(Lines(Log), Lines(expected));
  // The first send returns only when the cascade is done.
  EXPECT_EQ(MessageCenter().Count(), 0);
  EXPECT_FALSE(MessageCenter().Dispatching());
}

INSTANTIATE_TEST_SUITE_P(MessageCenter, DispatchTable, ::testing::ValuesIn(DispatchCases),
                         [](const ::testing::TestParamInfo<TDispatchCase>& AInfo) {
                           return std::string(AInfo.param.Name);
                         });

// ---- queue positions and the recorder ----

class MessageCenterTest : public TBusFixture {
protected:
  // Lists the queued numbers from front to back. Inside a handler, position 0 is the package being
  // delivered, because it is removed only after its last addressee.
  static QStringList QueueIDs() {
    QStringList ids;
    for (qsizetype i = 0; i < MessageCenter().Count(); ++i)
      ids << QString::number(MessageCenter().GetMessagePackage(i)->Msg.ID);
    return ids;
  }
};

TEST_F(MessageCenterTest, OrdinaryPackagesGoBeforeTheFirstQueuedMacroPackageMacroPackagesToTheEnd) {
  TFakeAgent* macro = Agent(QStringLiteral("Mac"));
  QStringList seen;
  QStringList recorded;
  // Switched on before the first send, so that 100 is recorded too.
  MessageRecorder().SetActive(true);
  // Everything happens inside this handler because package 100 then blocks the queue, and the
  // positions can be inspected before anything moves on.
  Agent(QStringLiteral("Z"))->On(100, [&](TAgentMessage&) {
    Send(QStringLiteral("C"), 1, {"A"});
    macro->Messenger()->Send(2, Agent(QStringLiteral("A")));
    // Queue now [P0, 1, M2]; put an ordinary package behind M2 by hand, as a macro's own
    // cascade can leave it, then a second macro package.
    auto message = TAgentMessage();
    // The message has no sender, so the package does not count as a macro's. That puts an ordinary
    // package behind a macro package, which a normal send would not do.
    message.ID = 3;
    MessageCenter().Insert(
        3, new TMessagePackage(message, {TAddressee::Live(Agent(QStringLiteral("B")))}, QString()));
    macro->Messenger()->Send(4, Agent(QStringLiteral("A")));
    ASSERT_EQ(QueueIDs(), (QStringList{"100", "1", "2", "3", "4"}));
    Send(QStringLiteral("C"), 5, {"B"});
    macro->Messenger()->Send(6, Agent(QStringLiteral("A")));
    // Copied here because the queue is empty again once the outer send returns.
    seen = QueueIDs();
    for (qsizetype i = 0; i < MessageRecorder().Count(); ++i)
      recorded << QString::number(MessageRecorder().GetMessagePackage(i)->Msg.ID);
  });
  Send(QString(), 100, {"Z"});
  MessageRecorder().SetActive(false);
  EXPECT_EQ(seen, (QStringList{"100", "1", "5", "2", "3", "4", "6"}))
      << "5 goes between 1 and the first macro package 2, not behind 3; 6 goes to the end";
  // The recorder copies at the center's positions (3 was put in by hand, so it has no copy).
  EXPECT_EQ(recorded, (QStringList{"100", "1", "5", "2", "4", "6"}));
  EXPECT_EQ(Log, (QStringList{"Z<100", "A<1", "B<5", "A<2", "B<3", "A<4", "A<6"}));
}

TEST_F(MessageCenterTest, SendsWhileHeldQueueUntilTheLastRelease) {
  // Holds are counted: two of them need two releases, and the first release delivers nothing.
  MessageCenter().Hold();
  MessageCenter().Hold();
  Send(QString(), 1, {"A"});
  Send(QString(), 2, {"B"});
  MessageCenter().Release();
  EXPECT_TRUE(Log.isEmpty());
  EXPECT_EQ(QueueIDs(), (QStringList{"1", "2"}));
  // The last release works off the queue before it returns, so the log can be checked right after
  // it.
  MessageCenter().Release();
  EXPECT_FALSE(MessageCenter().Held());
  EXPECT_EQ(Log, (QStringList{"A<1", "B<2"}));
  EXPECT_EQ(MessageCenter().Count(), 0);
  // A release while a package is in delivery leaves the rest to the running queue.
  Agent(QStringLiteral("Z"))->On(100, [&](TAgentMessage&) {
    MessageCenter().Hold();
    Send(QString(), 3, {"A"});
    // Takes the hold count to zero while Z is still in delivery. A nested run would log A<3 before
    // the line "released"; instead 3 waits until the handler has ended.
    MessageCenter().Release();
    Log << QStringLiteral("released");
  });
  Send(QString(), 100, {"Z"});
  EXPECT_EQ(Log, (QStringList{"A<1", "B<2", "Z<100", "released", "A<3"}));
}

TEST_F(MessageCenterTest, RecorderKeepsCopiesAndClearsWhenSwitchedOn) {
  int lastCount = -1;
  MessageRecorder().OnChanged = [&lastCount](int ACount) { lastCount = ACount; };
  MessageRecorder().SetActive(true);
  // Switching on clears the record and reports the new count, so the callback moves the value from
  // -1 to 0 even though nothing was recorded.
  EXPECT_EQ(lastCount, 0);
  Agent(QStringLiteral("A"))
      ->Messenger()
      ->Send(7, Agent(QStringLiteral("B")), 1, 2, nullptr, QStringLiteral("t1"));
  // The package itself has been delivered and removed by now; the copy outlives it, with sender,
  // addressee and content.
  ASSERT_EQ(MessageRecorder().Count(), 1);
  const TMessagePackage* copy = MessageRecorder().GetMessagePackage(0);
  EXPECT_EQ(copy->Msg.ID, 7);
  EXPECT_EQ(copy->Msg.Sender.data(), Agent(QStringLiteral("A")));
  EXPECT_EQ(copy->Msg.Option2, 2);
  EXPECT_EQ(copy->Msg.Text1, QStringLiteral("t1"));
  EXPECT_EQ(copy->Addressee(0), Agent(QStringLiteral("B")));
  EXPECT_EQ(lastCount, 1);
  MessageRecorder().SetActive(true); // already on: keeps the record
  EXPECT_EQ(MessageRecorder().Count(), 1);
  // Switching off keeps the record. It is the next switch from off to on that empties it.
  MessageRecorder().SetActive(false);
  MessageRecorder().SetActive(true);
  EXPECT_EQ(MessageRecorder().Count(), 0);
  MessageRecorder().SetActive(false);
  // The callback refers to the local lastCount, and the recorder lives on after this test, so the
  // callback must be taken out before the variable goes away.
  MessageRecorder().OnChanged = nullptr;
  // An index beyond the end gives null instead of failing.
  EXPECT_EQ(MessageRecorder().GetMessagePackage(5), nullptr);
}

TEST_F(MessageCenterTest, CountersDeliveryContextAndLastAddressee) {
  QList<QPair<int, int>> counts;
  TDeliveryContext during;
  // The context has to be copied during the delivery, since it is back to null and -1 once the
  // send returns. The last addressee, in contrast, stays readable.
  Agent(QStringLiteral("B"))->On(8, [&](TAgentMessage&) { during = CurrentDelivery(); });
  MessageCenter().OnPackageCounterChanged = [&counts](int ADone, int AQueued) {
    counts.append({ADone, AQueued});
  };
  // The counter keeps running from earlier sends, so the expected pairs are built on its current
  // value. Two addressees still raise it by one, because it counts packages.
  const int done = MessageCenter().DonePackageCounter();
  Send(QString(), 8, {"A", "B"});
  EXPECT_EQ(during.Addressee, Agent(QStringLiteral("B")));
  EXPECT_EQ(during.MessageID, 8);
  EXPECT_EQ(CurrentDelivery().Addressee, nullptr);
  EXPECT_EQ(CurrentDelivery().MessageID, -1);
  EXPECT_EQ(MessageCenter().LastAddressee(), Agent(QStringLiteral("B")));
  // Queued, delivered, removed.
  EXPECT_EQ(counts, (QList<QPair<int, int>>{{done, 1}, {done + 1, 1}, {done + 1, 0}}));
}

TEST_F(MessageCenterTest, PackageKnowsItsSenderAndMacroSenders) {
  TFakeWindow* window = Window(QStringLiteral("W"));
  QStringList identities;
  QList<bool> macros;
  Agent(QStringLiteral("Z"))->On(1, [&](TAgentMessage&) {
    Send(QStringLiteral("A"), 2, {"B"});
    Send(QStringLiteral("Mac"), 3, {"B"});
    window->Messenger()->Send(4, Agent(QStringLiteral("B")));
    // Starts at 1 to leave out the package in delivery. The window's 4 was sent last but stands
    // before the macro's 3, which is why the sender order is A, W, Mac.
    for (qsizetype i = 1; i < MessageCenter().Count(); ++i) {
      identities << MessageCenter().GetMessagePackage(i)->SenderIdentity();
      macros << MessageCenter().GetMessagePackage(i)->IsMacroPackage();
    }
  });
  Send(QString(), 1, {"Z"});
  EXPECT_EQ(identities, (QStringList{"FakeAgent_A", "GUI: W", "FakeAgent_Mac"}));
  EXPECT_EQ(macros, (QList<bool>{false, false, true}));
}

TEST_F(MessageCenterTest, RemovingAMacroSenderCountsItsCallsDone) {
  TFakeAgent* macro = Agent(QStringLiteral("Mac"));
  int remainingAfter = -1;
  Agent(QStringLiteral("Z"))->On(1, [&](TAgentMessage&) {
    MessageCenter().RegisterMacroCalls(2, macro);
    EXPECT_TRUE(Progress().InProgress());
    EXPECT_EQ(ProgressWindow.Caption, QStringLiteral("Running Macro"));
    EXPECT_EQ(Progress().Info(), QStringLiteral("Processing Mac"));
    macro->Messenger()->Send(21, Agent(QStringLiteral("A")));
    macro->Messenger()->Send(22, Agent(QStringLiteral("A")));
    // Both queued calls go with their sender and are counted as done, 2 - 2 = 0, which also closes
    // the progress display. Without that, the progress would wait for calls that can no longer
    // arrive.
    MessageCenter().RemoveContact(macro);
    remainingAfter = MessageCenter().RemainingMacroCalls();
    EXPECT_FALSE(Progress().InProgress());
  });
  Send(QString(), 1, {"Z"});
  EXPECT_EQ(remainingAfter, 0);
  EXPECT_EQ(Log, QStringList{"Z<1"});
}

TEST_F(MessageCenterTest, RegisterMacroCallsIgnoresOtherAgents) {
  // A is not a macro agent, so the call leaves the count at zero and opens no progress.
  MessageCenter().RegisterMacroCalls(4, Agent(QStringLiteral("A")));
  EXPECT_EQ(MessageCenter().RemainingMacroCalls(), 0);
  EXPECT_FALSE(Progress().InProgress());
}

// ---- messengers ----

class MessengerTest : public TBusFixture {};

TEST_F(MessengerTest, AddressingRules) {
  TMessenger* messenger = Agent(QStringLiteral("S"))->Messenger();
  TFakeAgent* a = Agent(QStringLiteral("A"));
  TFakeAgent* b = Agent(QStringLiteral("B"));
  TSafeObjectList list(false);
  list.Add(a);
  list.Add(b);
  list.Add(a);
  // The second argument says whether the earlier addressees are replaced. The three calls lead
  // from [a] over [a, b] to [a, b, a].
  messenger->Address(a, true);
  messenger->Address(&list, false);
  messenger->Address(a, false);
  // A list adds members not yet present; a single object is appended as it is.
  ASSERT_EQ(messenger->Addressees().size(), 3);
  EXPECT_EQ(messenger->Addressees().at(0).Object(), a);
  EXPECT_EQ(messenger->Addressees().at(1).Object(), b);
  EXPECT_EQ(messenger->Addressees().at(2).Object(), a);
  // Null together with replace is the way to empty the list.
  messenger->Address(nullptr, true);
  EXPECT_TRUE(messenger->Addressees().isEmpty());

  Directory.AgentList = {a, b, Agent(QStringLiteral("Mac"))};
  messenger->AddressClass<TFakeAgent>(true);
  EXPECT_EQ(messenger->Addressees().size(), 3);
  messenger->AddressAgentsWhere(
      [](QObject* AAgent) { return MessageAgentOf(AAgent)->IsMacroAgent(); }, true);
  ASSERT_EQ(messenger->Addressees().size(), 1);
  EXPECT_EQ(messenger->Addressees().at(0).Object(), Agent(QStringLiteral("Mac")));
  // Mac is already present from the call before, so adding the whole directory gives three entries
  // and not four.
  messenger->AddressAll(false);
  EXPECT_EQ(messenger->Addressees().size(), 3);

  TFakeAgent* manager = Agent(QStringLiteral("Mgr"));
  manager->ManagedAgents.Add(b);
  // The refusal comes before the replacing: the three earlier entries survive although replace is
  // true. After the flag is set, the same call leaves just b.
  messenger->AddressManagedAgents(manager, true);
  EXPECT_EQ(messenger->Addressees().size(), 3) << "not an agent manager: nothing changes";
  manager->IsManager = true;
  messenger->AddressManagedAgents(manager, true);
  ASSERT_EQ(messenger->Addressees().size(), 1);
  EXPECT_EQ(messenger->Addressees().at(0).Object(), b);

  Directory.Main = Window(QStringLiteral("Main"));
  Directory.FormList = {Window(QStringLiteral("W1")), Directory.Main};
  messenger->AddressGUIMain(true);
  ASSERT_EQ(messenger->Addressees().size(), 1);
  EXPECT_EQ(messenger->Addressees().at(0).Object(), Directory.Main.data());
  // The main window is also in the form list, and replacing first means it is counted once,
  // together with W1.
  messenger->AddressGUIForms<TFakeWindow>(true);
  EXPECT_EQ(messenger->Addressees().size(), 2);
}

TEST_F(MessengerTest, ALongListAddsItsMembersOnceInTheirOrder) {
  TMessenger* messenger = Agent(QStringLiteral("S"))->Messenger();
  std::vector<TFakeAgent*> agents;
  TSafeObjectList list(false);
  for (int i = 0; i < 40; ++i) {
    agents.push_back(Agent(QStringLiteral("L%1").arg(i)));
    list.Add(agents.back());
  }
  // The list now has 42 entries for 40 different agents: a repeat and a null, neither of which may
  // become an addressee.
  list.Add(agents[3]);
  list.Add(nullptr);
  messenger->Address(agents[7], true);
  messenger->Address(&list, false);
  // The one present first stays where it was; repeats in the list are added once.
  ASSERT_EQ(messenger->Addressees().size(), 40);
  EXPECT_EQ(messenger->Addressees().at(0).Object(), agents[7]);
  // The variable at is the expected position. It runs one ahead of i until agent 7, which already
  // sits at position 0, is passed over; from then on both are equal.
  for (int i = 0, at = 1; i < 40; ++i) {
    if (i == 7) continue;
    EXPECT_EQ(messenger->Addressees().at(at++).Object(), agents[std::size_t(i)]) << i;
  }
  messenger->Address(&list, false);
  EXPECT_EQ(messenger->Addressees().size(), 40);
}

// Addressing every agent of a long directory, and again on top, compares no entry per agent added:
// the agents come once each, in directory order, after those present.
TEST_F(MessengerTest, AddressingEveryAgentDoesNotSearchTheListPerAgent) {
  constexpr int Count = 2000;
  TMessenger* messenger = Agent(QStringLiteral("S"))->Messenger();
  std::vector<TFakeAgent*> agents;
  for (int i = 0; i < Count; ++i) {
    agents.push_back(Agent(QStringLiteral("E%1").arg(i)));
    Directory.AgentList << agents.back();
  }
  // The walk counter is a running total, so only the difference across the calls says anything.
  const quint64 before = AddresseesWalked();
  messenger->Address(agents[5], true);
  messenger->AddressAll(false);
  messenger->AddressAll(false);
  // A copy, so the list handed in below is not the one being extended.
  const TAddresseeList present = messenger->Addressees();
  messenger->Address(present, false);
  // The budget covers all the calls together: 2000 steps. Comparing each new agent with those
  // already present would take about two million for the first pass alone.
  EXPECT_LE(AddresseesWalked() - before, quint64(Count));
  ASSERT_EQ(messenger->Addressees().size(), Count);
  EXPECT_EQ(messenger->Addressees().at(0).Object(), agents[5]);
  for (int i = 0, at = 1; i < Count; ++i)
    if (i != 5) ASSERT_EQ(messenger->Addressees().at(at++).Object(), agents[std::size_t(i)]) << i;
}

TEST_F(MessengerTest, AddresseesStayAfterASendAndProgressTextAndModeReset) {
  TMessenger* messenger = Agent(QStringLiteral("S"))->Messenger();
  messenger->Compose(5, 1, 2, nullptr, QStringLiteral("a"), QStringLiteral("b"), 7);
  messenger->Address(Agent(QStringLiteral("A")));
  messenger->SetProgressText(QStringLiteral("Working"));
  messenger->Send();
  EXPECT_TRUE(messenger->ProgressText().isEmpty());
  EXPECT_EQ(messenger->Mode(), 0);
  // Nothing is addressed or composed again. The second delivery shows that A stayed in the list,
  // and its mode of 0 shows that the 7 applied to one send.
  messenger->Send();
  EXPECT_EQ(Log, (QStringList{"A<5", "A<5"}));
  const TAgentMessage& got = Agent(QStringLiteral("A"))->Received.first();
  EXPECT_EQ(got.Option1, 1);
  EXPECT_EQ(got.Option2, 2);
  EXPECT_EQ(got.Text1, QStringLiteral("a"));
  EXPECT_EQ(got.Text2, QStringLiteral("b"));
  EXPECT_EQ(got.Mode, 7);
  EXPECT_EQ(Agent(QStringLiteral("A"))->Received.last().Mode, 0);
}

TEST_F(MessengerTest, AgentMessengerStampsAgentAndRunningTask) {
  TFakeAgent* s = Agent(QStringLiteral("S"));
  // Sent while S is handling 40, so the message carries 40 as its task. The send on the next line
  // happens outside any handler and carries -1.
  s->On(40, [&](TAgentMessage&) { s->Messenger()->Send(41, Agent(QStringLiteral("A"))); });
  s->Messenger()->Send(42, Agent(QStringLiteral("A")));
  Send(QString(), 40, {"S"});
  // A reference to the live list, so the size check after the exit sees later deliveries too.
  const QList<TAgentMessage>& got = Agent(QStringLiteral("A"))->Received;
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got.at(0).ID, 42);
  EXPECT_EQ(got.at(0).TaskID, -1);
  EXPECT_EQ(got.at(1).TaskID, 40);
  EXPECT_EQ(got.at(1).Sender.data(), s);
  EXPECT_EQ(got.at(1).Agent.data(), s);

  s->Exiting = true;
  s->Messenger()->Send(43, Agent(QStringLiteral("A")));
  EXPECT_EQ(got.size(), 2) << "an agent leaving the network sends nothing";
}

TEST_F(MessengerTest, WindowMessengerSendsTaskIDMinusOneAndSpeaksForItsSubject) {
  TFakeWindow* child = Window(QStringLiteral("Child"));
  child->Subject = Agent(QStringLiteral("S"));
  TFakeWindow* plain = Window(QStringLiteral("Plain"));
  // The windows send while an agent is handling message 1. An expected task of -1 proves that they
  // do not pick up that number.
  Agent(QStringLiteral("Z"))->On(1, [&](TAgentMessage&) {
    child->Messenger()->Send(50, Agent(QStringLiteral("A")));
    plain->Messenger()->Send(51, Agent(QStringLiteral("A")));
  });
  Send(QString(), 1, {"Z"});
  const QList<TAgentMessage>& got = Agent(QStringLiteral("A"))->Received;
  ASSERT_EQ(got.size(), 2);
  // The window stays the sender, while the agent field names the subject it stands for; a window
  // without a subject leaves that field null.
  EXPECT_EQ(got.at(0).Sender.data(), child);
  EXPECT_EQ(got.at(0).Agent.data(), Agent(QStringLiteral("S")));
  EXPECT_EQ(got.at(0).TaskID, -1);
  EXPECT_EQ(got.at(1).Agent.data(), nullptr);
  EXPECT_EQ(got.at(1).TaskID, -1);
}

TEST_F(MessengerTest, ForwardPassesTheMessageOnUnchanged) {
  TFakeAgent* s = Agent(QStringLiteral("S"));
  TAgentMessage original;
  original.ID = 60;
  original.Sender = Agent(QStringLiteral("Origin"));
  original.TaskID = 7;
  s->Messenger()->Forward(original, nullptr);
  EXPECT_TRUE(Log.isEmpty());
  // An ordinary send would stamp S and task -1 on the message. Forwarding must keep Origin and 7,
  // so that the receiver sees where the message came from.
  s->Messenger()->Forward(original, Agent(QStringLiteral("A")));
  ASSERT_EQ(Agent(QStringLiteral("A"))->Received.size(), 1);
  EXPECT_EQ(Agent(QStringLiteral("A"))->Received.at(0).Sender.data(),
            Agent(QStringLiteral("Origin")));
  EXPECT_EQ(Agent(QStringLiteral("A"))->Received.at(0).TaskID, 7);
}

TEST_F(MessengerTest, SendToGUIOnlyWithAWindow) {
  TFakeAgent* s = Agent(QStringLiteral("S"));
  // With no window set the message is dropped silently and is not kept for a window that appears
  // later.
  s->Messenger()->SendToGUI(70);
  EXPECT_TRUE(Log.isEmpty());
  s->Window = Window(QStringLiteral("W"));
  s->Messenger()->SendToGUI(70, 3);
  EXPECT_EQ(Log, QStringList{"W<70"});
  EXPECT_EQ(Window(QStringLiteral("W"))->Received.at(0).Option1, 3);
}

TEST_F(MessengerTest, SendWithNilAddresseeAndReplaceSendsNothing) {
  TMessenger* messenger = Agent(QStringLiteral("S"))->Messenger();
  messenger->Send(80, Agent(QStringLiteral("A")));
  // Without replace the earlier addressees stay; with it, none are left.
  messenger->Send(81, nullptr, 0, 0, QString(), QString(), false);
  messenger->Send(82, nullptr, 0, 0, QString(), QString(), true);
  // Replace is off, so A would receive 83 as well if the send of 82 had left it in the list. Its
  // absence from the log shows that 82 cleared the list although it sent nothing.
  messenger->Send(83, Agent(QStringLiteral("B")), 0, 0, nullptr, QString(), QString(), 0, false);
  EXPECT_EQ(Log, (QStringList{"A<80", "A<81", "B<83"}));
}

TEST_F(MessengerTest, MessageTextFollowsTheMessageTable) {
  // With no record in the table yet, the text falls back to the bare number.
  EXPECT_EQ(TMessenger::MessageText(32943), QStringLiteral("MessageID: 32943"));
  EXPECT_EQ(TMessenger::MessageRefusalText(32943, QStringLiteral("busy")),
            QStringLiteral("MessageID: 32943 rejected: busy"));
  EXPECT_EQ(TMessenger::MessageRefusalText(1, QString()), QStringLiteral("MessageID: 1 rejected"));
  AddMessageRecord("32943", "msgShowAgent", "Show agent");
  EXPECT_EQ(TMessenger::MessageText(32943), QStringLiteral("msgShowAgent"));
  // Now that the table has a record, an unlisted number gives an empty string instead of the
  // fallback, so callers have to expect both forms.
  EXPECT_EQ(TMessenger::MessageText(5), QString());
  EXPECT_TRUE(TMessenger::IsValidMessageID(1));
  EXPECT_FALSE(TMessenger::IsValidMessageID(0));
}

} // namespace
