/*
 * Tests how the agent container frees, erases and looks up agents, and how erasing mixes with
 * message delivery. Probe agents write to a shared log when they receive a message and when they
 * are freed, so the order of the entries proves the lifetime rules. An entry with a "<" is a
 * delivery, and a bare identity is a destruction. The last tests turn identity strings into class
 * names, managers, definitions and captions.
 */
#include "AgentFakes.h"

#include <gtest/gtest.h>

namespace {

// Being both an agent and an IToolManager, it can sit in the container and also be set as the tool
// manager service.
class TToolProbe : public TProbeAgent, public IToolManager {
  PEMLA_AGENT_CLASS
public:
  using TProbeAgent::TProbeAgent;
};

// The function-local static registers the class on the first call, and later calls return the same
// pointer.
const TAgentClass* TToolProbe::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TToolProbe, TProbeAgent>();
  return cls;
}

class ContainerTest : public TAgentFixture {
protected:
  TProbeAgent* Probe(const char* AName) {
    TProbeAgent* agent = Make({.IntraClassName = QLatin1String(AName)});
    agent->FreedLog = &Log;
    return agent;
  }
};

} // namespace

// The tool manager is created between a and b but freed before both, so its place in the container
// does not decide its turn.
TEST_F(ContainerTest, FreesWindowsThenTheToolManagerThenAgentsFrontToBack) {
  Services().AgentWindowFactory = &Windows;
  Probe("a");
  auto* tools = Make<TToolProbe>({.IntraClassName = QStringLiteral("tools")});
  tools->FreedLog = &Log;
  TProbeAgent* b = Probe("b");
  Probe("c");
  Services().ToolManager = tools;
  // Gives b a window, which accounts for the "win:Close" entry. The log is cleared next so that
  // only the teardown is compared.
  b->Show(0, false);
  Log.clear();
  Container.reset();
  EXPECT_EQ(Log, (QStringList{"win:Close", "ToolProbe_tools", "ProbeAgent_a", "ProbeAgent_b",
                              "ProbeAgent_c"}));
  EXPECT_EQ(MessageCenter().Directory(), nullptr);
}

TEST_F(ContainerTest, AnAgentErasedDuringDeliveryIsSkipped) {
  TProbeAgent* a = Probe("a");
  // A QPointer turns null when its object is destroyed, so the test can check b without touching
  // freed memory.
  QPointer<TAgent> b = Probe("b");
  // Both agents are addressees of one package. Erasing b in a's handler frees it before its turn,
  // so the log shows its destruction but no delivery.
  a->OnRun = [&](TAgentMessage&) { Container->RemoveAgent(b.data()); };
  Outside->Clear();
  Outside->Address(a, false);
  Outside->Address(b.data(), false);
  Outside->Compose(msgRunAgent);
  Outside->Send();
  EXPECT_TRUE(b.isNull());
  EXPECT_EQ(Log, (QStringList{"ProbeAgent_a<33091", "ProbeAgent_b"}));
  EXPECT_EQ(Container->RemoveAgent(static_cast<TAgent*>(nullptr)), -1);
}

TEST_F(ContainerTest, ErasingPurgesWhatTheAgentSentAndWhatWasSentToIt) {
  TProbeAgent* a = Probe("a");
  TProbeAgent* b = Probe("b");
  Probe("c");
  a->OnRun = [&](TAgentMessage&) {
    // Sends during delivery only queue.
    b->Messenger()->Send(msgRunAgent, Container->GetByIdentity(QStringLiteral("ProbeAgent_c")));
    a->Messenger()->Send(msgRunAgent, b);
    // The package being delivered still counts, so one running plus two queued makes three.
    EXPECT_EQ(MessageCenter().Count(), 3);
    // Drops the message b sent to c as well as the one a sent to b, so neither b nor c logs a
    // delivery.
    Container->RemoveAgent(b);
  };
  Send(a, msgRunAgent);
  EXPECT_EQ(Log, (QStringList{"ProbeAgent_a<33091", "ProbeAgent_b"}));
  EXPECT_EQ(MessageCenter().Count(), 0);
}

TEST_F(ContainerTest, AnAgentErasingItselfIsFreedWhenItsHandlerReturns) {
  QPointer<TAgent> a = Probe("a");
  bool aliveInHandler = false;
  static_cast<TProbeAgent*>(a.data())->OnRun = [&](TAgentMessage&) {
    Container->RemoveAgent(a.data());
    // The container forgets the agent at once, but the object must survive until its running
    // handler returns.
    aliveInHandler = !a.isNull() && !Container->ContainsAgent(a.data());
    a->MessageToGUI(msgRefreshSlots);
  };
  Send(a.data(), msgRunAgent);
  EXPECT_TRUE(aliveInHandler);
  EXPECT_TRUE(a.isNull());
  EXPECT_EQ(Log, (QStringList{"ProbeAgent_a<33091", "ProbeAgent_a"}));
}

TEST(AgentContainer, ParsesIdentities) {
  struct TCase {
    const char* Identity;
    const char* ClassName;
    const char* Identifier;
  };
  // The markers -ID-, -IX- and -IN- separate class name and identifier. In "SystemAgent_my-name"
  // the two results overlap: the class name stops before the hyphen, while the identifier starts
  // after the underscore. Text without a separator gives two empty strings.
  const TCase cases[] = {
      {"ProjectAgent-ID-3-17", "ProjectAgent", "3-17"},
      {"DataItem-ID-3-17", "DataItem", "3-17"},
      {"SystemAgent_main", "SystemAgent", "main"},
      {"SystemAgent_my-name", "SystemAgent_my", "my-name"},
      {"Tool-IX-4", "Tool", "4"},
      {"ProbeAgent-IN-0", "ProbeAgent", "0"},
      {"plain", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Identity);
    EXPECT_EQ(TAgentContainer::IdentityToClassName(QLatin1String(c.Identity)),
              QLatin1String(c.ClassName));
    EXPECT_EQ(TAgentContainer::IdentityToIntraClassIdentifier(QLatin1String(c.Identity)),
              QLatin1String(c.Identifier));
  }
}

TEST_F(ContainerTest, ManagersAnswerForTheirIdentities) {
  TStoreAgent* store = MakeStore(QStringLiteral("Probe"), 40);
  store->Store().DefineFields({"ID", "Name"});
  TRecord* record = store->Store().AddRecord({"5-3", "Alpha"});
  auto* manager = Make<TProbeManager>({.IntraClassName = QStringLiteral("m")});
  manager->Definitions = store->Records();
  manager->Category = QStringLiteral("Agent");
  EXPECT_EQ(Container->ClassNameToManager(QStringLiteral("ProbeAgent")), nullptr)
      << "not registered";
  Container->RegisterManager(manager);
  // Neither a repeated registration nor a null one adds an entry, so the count stays at 1.
  Container->RegisterManager(manager);
  Container->RegisterManager(nullptr);
  EXPECT_EQ(Container->Managers().Count(), 1);

  // The class part is matched without regard to case.
  EXPECT_EQ(Container->IdentityToManager(QStringLiteral("probeagent-ID-5-3")), manager);
  EXPECT_EQ(Container->ClassNameToManager(QString()), nullptr);
  EXPECT_EQ(Container->IdentityToDefinition(QStringLiteral("ProbeAgent-ID-5-3")), record);
  EXPECT_EQ(Container->IdentityToDefinition(QStringLiteral("ProbeAgent-ID-9")), nullptr);
  EXPECT_TRUE(Container->IsDefinedIdentity(QStringLiteral("ProbeAgent-ID-5-3")));
  EXPECT_FALSE(Container->IsDefinedIdentity(QStringLiteral("ProbeAgent-ID-9")));
  // With no manager for the class, an identity counts as defined. Only a manager that lacks the
  // record, as for ID 9, makes the answer false.
  EXPECT_TRUE(Container->IsDefinedIdentity(QStringLiteral("Unknown-ID-9")));

  struct TCase {
    const char* Category;
    const char* Caption;
  };
  // The caption is the part of the class name before the category: "ProbeAgent" with "Agent" gives
  // "Probe", and with "Probe" gives nothing. An empty or absent category leaves the name whole.
  for (const TCase& c : {TCase{"Agent", "Probe"}, TCase{"", "ProbeAgent"}, TCase{"Probe", ""},
                         TCase{"Tool", "ProbeAgent"}}) {
    SCOPED_TRACE(c.Category);
    manager->Category = QLatin1String(c.Category);
    EXPECT_EQ(Container->IdentityToClassCaption(QStringLiteral("ProbeAgent-ID-5-3")),
              QLatin1String(c.Caption));
  }

  // The identity comes from the record's ID field, so "5-3" makes the agent findable as
  // ProbeAgent-ID-5-3.
  TProbeAgent* agent = Make({.Definition = record});
  EXPECT_EQ(Container->AgentByIdentity(QStringLiteral("ProbeAgent-ID-5-3")), agent);
  EXPECT_EQ(Container->Agents().size(), Container->Count());
  EXPECT_EQ(Container->ByIntraClassIndex(TProbeAgent::StaticAgentClass(), -1), agent);
}
