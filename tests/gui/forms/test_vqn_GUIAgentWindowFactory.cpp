// The agent-window factory: window makers registered from above come before the built-in classes.
#include "AgentWindowFixture.h"

#include <gtest/gtest.h>

namespace {

// The object name carries the mark of the maker, so a test can tell which one made the window.
class TMarkedWindow : public TGUIFormAgent {
public:
  TMarkedWindow(TAgent* AAgent, const QString& AMark) : TGUIFormAgent(AAgent) {
    setObjectName(AMark);
  }
};

using TAgentWindowFactoryTest = TAgentWindowFixture;

TEST_F(TAgentWindowFactoryTest, RegisteredMakersAreAskedNewestFirstBeforeTheBuiltInWindows) {
  QStringList asked;
  // Builds a maker that logs its mark when asked, then makes a marked window or declines with
  // null. It refers to the local list, so it may be called only while this test runs.
  const auto maker = [&asked](const char* AMark, bool AMakes) {
    return [&asked, AMark, AMakes](TAgent* AAgent) -> QObject* {
      asked << Q(AMark);
      return AMakes ? MakeGUIForm<TMarkedWindow>(AAgent, Q(AMark)) : nullptr;
    };
  };
  MakeShown(Q("Plain"));
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(Window->objectName(), Q("GUIFormAgent"));

  // A maker that declines passes the agent on.
  Factory.RegisterWindow(maker("older", true));
  Factory.RegisterWindow(maker("newer", false));
  MakeShown(Q("Second"));
  EXPECT_EQ(asked, (QStringList{Q("newer"), Q("older")}));
  EXPECT_EQ(Window->objectName(), Q("older"));

  asked.clear();
  Factory.RegisterWindow(maker("newest", true));
  MakeShown(Q("Third"));
  // The first maker that returns a window ends the search, so neither newer nor older is logged.
  EXPECT_EQ(asked, QStringList{Q("newest")});
  EXPECT_EQ(Window->objectName(), Q("newest"));

  asked.clear();
  EXPECT_EQ(Factory.CreateAgentWindow(nullptr), nullptr);
  EXPECT_TRUE(asked.isEmpty());
}

} // namespace
