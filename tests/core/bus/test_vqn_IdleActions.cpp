// Actions that wait for the message queue to run dry.
#include "BusFixture.h"

#include "core/bus/vqn_IdleActions.h"
#include "core/bus/vqn_Messages.h"

namespace {

using IdleActionsTest = TBusFixture;

// An idle action waits for the whole cascade (sends made in delivery, held sends) and runs at
// once when nothing waits; what it sends is delivered before the next action.
TEST_F(IdleActionsTest, RunOnceTheQueueHasRunDry) {
  WhenMessagesIdle([&] { Log << QStringLiteral("idle at once"); });
  EXPECT_EQ(Log, QStringList{"idle at once"});
  Log.clear();
  Agent(QStringLiteral("A"))->On(1, [&](TAgentMessage&) {
    WhenMessagesIdle([&] {
      Log << QStringLiteral("idle");
      Send(QString(), 3, {"B"});
    });
    WhenMessagesIdle([&] { Log << QStringLiteral("idle again"); });
    Send(QString(), 2, {"B"});
  });
  Send(QString(), 1, {"A"});
  EXPECT_EQ(Log, (QStringList{"A<1", "B<2", "idle", "B<3", "idle again"}));
  Log.clear();
  MessageCenter().Hold();
  WhenMessagesIdle([&] { Log << QStringLiteral("idle"); });
  Send(QString(), 4, {"B"});
  EXPECT_TRUE(Log.isEmpty());
  MessageCenter().Release();
  EXPECT_EQ(Log, (QStringList{"B<4", "idle"}));
  // A release with nothing queued ends the wait too.
  Log.clear();
  MessageCenter().Hold();
  WhenMessagesIdle([&] { Log << QStringLiteral("idle"); });
  MessageCenter().Release();
  EXPECT_EQ(Log, QStringList{"idle"});
}

} // namespace
