/*
 * Runs a TGadgetManager over a "Gadget" table in memory and checks how it keeps its agents, their
 * names and its own slots in step. Most tests fill the table first, make and finalize a manager,
 * then send it messages or set its slots, and read the result from agents, slots, log, dialog and
 * the saved registry file. Answers for the dialog are queued before the message that opens it. The
 * slots hold agent IDs as text, so expected values such as "1,2" are IDs and not positions.
 */
#include "FakeManagers.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The tasks tool as admin managers address it.
class TTasksProbe : public TWidgetAgent, public ITasksTool {
  PEMLA_AGENT_CLASS
public:
  using TWidgetAgent::TWidgetAgent;
};

// The local static makes sure that the class is registered once, with TWidgetAgent as its parent.
const TAgentClass* TTasksProbe::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TTasksProbe, TWidgetAgent>();
  return cls;
}

class AdminManagerTest : public TManagerFixture {
protected:
  // The base fixture must be set up before the table is made. A manager made later reads its
  // agents from this table, so records meant to be there from the beginning are added first.
  void SetUp() override {
    TManagerFixture::SetUp();
    FGadgets = MakeUserStore(QStringLiteral("Gadget"), 210,
                             {"ID", "Name_EN", "Registry", "PermRead", "PermWrite", "Modified"});
  }
  TRecord* AddGadget(const char* AID, const char* AName) {
    // The values follow the field order given in SetUp. Registry, permissions and date are the
    // same for the gadgets added here, so they differ only in ID and name.
    return FGadgets->AddRecord({AID, AName, "", ",", ",", "2024-01-02 03-04-05"});
  }
  // Making the manager already compiles its agents; Finalize is a separate step, which the first
  // test leaves out to look at the state before it.
  TGadgetManager* FinalizedManager() {
    auto* manager = MakeManager<TGadgetManager>();
    manager->Finalize();
    return manager;
  }
  QByteArray IniFileOf(const TAgent* AAgent) const {
    QFile file(AAgent->IniFile());
    // A file that cannot be opened gives an empty array, so a comparison with expected text fails
    // plainly instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static TAgent* ByName(const TAgentManager* AManager, const char* AName) {
    return AManager->Agents()->GetByName(QLatin1String(AName));
  }

  TMemoryStore* FGadgets{nullptr};
};

TEST_F(AdminManagerTest, CompilesItsAgentsWhenMadeAndFocusesTheFirst) {
  // The records go in out of name order, so the sorted list expected below cannot be mistaken for
  // the order of insertion.
  AddGadget("1", "Beta");
  AddGadget("2", "Alpha");
  AddGadget("3", "Gamma");
  auto* manager = MakeManager<TGadgetManager>();

  EXPECT_EQ(Names(manager->Agents()), (QStringList{"Alpha", "Beta", "Gamma"}));
  EXPECT_TRUE(Container->Managers().ContainsAgent(manager));
  // Alpha comes first by name but was added with the ID 2, so the focused value is "2" and not the
  // first ID in the table.
  EXPECT_EQ(manager->Slot(QStringLiteral("Agents"))->Value(), QStringLiteral("2"));
  EXPECT_EQ(manager->MainAgent(), ByName(manager, "Alpha"));
  EXPECT_TRUE(manager->Slot(QStringLiteral("Agents"))->Valid());
  // Agents compiled while the manager is made are neither saved nor shown.
  EXPECT_FALSE(Log.contains(QStringLiteral("Alpha<33005")));
  EXPECT_FALSE(Log.contains(QStringLiteral("Alpha<32943")));

  struct TCase {
    const char* Slot;
    const char* Caption;
    const char* Value;
  };
  // The slot names stay general while the captions carry the kind of agent, so "Visible Agents"
  // shows as "Visible Gadgets". The starting values differ as well: empty, "0" and the ID of
  // Alpha.
  for (const TCase& c :
       {TCase{"Visible Agents", "Visible Gadgets", ""},
        TCase{"Active Agents", "Active Gadgets", "0"}, TCase{"Main Agent", "Main Gadget", "2"}}) {
    SCOPED_TRACE(c.Slot);
    const TSlot* slot = manager->Slot(QLatin1String(c.Slot));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Caption(), QLatin1String(c.Caption));
    EXPECT_EQ(slot->Value(), QLatin1String(c.Value));
    EXPECT_TRUE(slot->Savable());
  }
  EXPECT_FALSE(manager->Slot(QStringLiteral("Definition Count"))->Enabled());
}

// Looks at two different reasons for having no main agent: an empty table, and a manager that is
// made without that feature.
TEST_F(AdminManagerTest, WithoutAgentsNothingIsFocusedOrMain) {
  auto* manager = FinalizedManager();
  EXPECT_FALSE(manager->Slot(QStringLiteral("Agents"))->Valid());
  EXPECT_EQ(manager->MainAgent(), nullptr);
  // The component for running the main agent exists even while there is no agent to run. It is
  // missing only for the manager made without a main agent below.
  EXPECT_NE(manager->GUIComponentsExecuteMain(), nullptr);

  // These settings are static and decide which slots the next manager has, so they are changed
  // before it is made.
  TGadgetManager::Next.CanActivate = false;
  TGadgetManager::Next.HasMain = false;
  AddGadget("1", "Alpha");
  auto* plain = MakeManager<TGadgetManager>();
  EXPECT_TRUE(plain->Slot(QStringLiteral("Agents"))->Valid());
  EXPECT_EQ(plain->Slot(QStringLiteral("Active Agents")), nullptr);
  EXPECT_EQ(plain->Slot(QStringLiteral("Main Agent")), nullptr);
  EXPECT_EQ(plain->MainAgent(), nullptr);
  EXPECT_EQ(plain->GUIComponentsExecuteMain(), nullptr);
  EXPECT_FALSE(plain->CanActivateAgents());
}

// "0" is the default of "Active Agents" although it could be an agent ID.
TEST_F(AdminManagerTest, TheDefaultZeroIsNeverTakenForAnAgent) {
  AddGadget("1", "Alpha");
  AddGadget("2", "Beta");
  auto* manager = FinalizedManager();
  TSlot* active = manager->Slot(QStringLiteral("Active Agents"));
  EXPECT_EQ(active->Value(), QStringLiteral("0"));
  // The value "0" leads to an empty list and to no active agent. The text below counts checked
  // agents, so it says 0 although the value is not empty.
  EXPECT_TRUE(manager->CheckedAgents(QStringLiteral("Active Agents")).isEmpty());
  EXPECT_EQ(manager->SlotValueToText(active), QStringLiteral("0 checked entries"));
  for (const TAgent* agent : manager->Agents()->AgentsInOrder())
    EXPECT_FALSE(agent->ManagedActive());

  // Nor as main agent: nothing runs; the next change of the agents takes the first one.
  manager->Slot(QStringLiteral("Main Agent"))->SetValue(QStringLiteral("0"));
  // With "0" in the slot no agent is found, so the run message reaches nobody. Only the
  // consolidation after it puts Alpha back as the main agent.
  EXPECT_EQ(manager->MainAgent(), nullptr);
  Send(manager, msgExecuteMainAgent);
  EXPECT_FALSE(Log.contains(QStringLiteral("Alpha<33091")));
  Send(manager, msgConsolidateDefinitions);
  EXPECT_EQ(manager->MainAgent(), ByName(manager, "Alpha"));

  // The default stays as it is.
  Send(manager, msgSaveAgent);
  EXPECT_TRUE(IniFileOf(manager).contains("<sn>Active Agents</sn><si>0</si><sv>0</sv>"));
}

// Follows one agent from making through renaming to erasing, and compares the slot, the record and
// the saved file along the way.
TEST_F(AdminManagerTest, LifeCycleKeepsTheVisibleAgentsInTheRegistry) {
  auto* manager = FinalizedManager();
  Dialog.Answer(QStringLiteral("Gizmo"));
  Send(manager, msgMakeAgent);
  TAgent* gizmo = ByName(manager, "Gizmo");
  ASSERT_NE(gizmo, nullptr);
  EXPECT_EQ(gizmo->ID(), QStringLiteral("5-1"));
  // Made visible and saved at once; the agent heard of it.
  EXPECT_TRUE(manager->IsVisibleAgent(gizmo));
  EXPECT_TRUE(gizmo->ManagedVisible());
  // The comparison covers the whole file, so it also shows that making an agent writes only this
  // slot. The full save at the end writes the other slots too.
  EXPECT_EQ(IniFileOf(manager), QByteArray("<sn>Visible Agents</sn><si>0</si><sv>5-1</sv>\r\n"));
  EXPECT_TRUE(gizmo->Definition()->Registry().contains(
      QStringLiteral("<sn>Level</sn><si>0</si><sv>0</sv>")));

  Dialog.Answer(QStringLiteral("Gizmo Two"));
  // The agent to rename is named by its ID in the message text, while the new name comes from the
  // dialog.
  Send(manager, msgRenameAgent, 0, QStringLiteral("5-1"));
  EXPECT_EQ(gizmo->Name(), QStringLiteral("Gizmo Two"));
  EXPECT_EQ(FGadgets->Records()->GetByID(QStringLiteral("5-1"))->Name(),
            QStringLiteral("Gizmo Two"));
  // The "Name" its window shows is the new one too, not the one the agent was made with.
  ASSERT_NE(gizmo->Slots()->GetSlotByName(QStringLiteral("Name")), nullptr);
  EXPECT_EQ(gizmo->Slots()->GetSlotByName(QStringLiteral("Name"))->Value(),
            QStringLiteral("Gizmo Two"));
  // The file is the same as before the renaming, because it holds the ID "5-1" and not the name.
  EXPECT_EQ(IniFileOf(manager), QByteArray("<sn>Visible Agents</sn><si>0</si><sv>5-1</sv>\r\n"));

  // Taken just before the erasing. The check below asks only for more consolidations than this,
  // not for an exact number.
  const int consolidations = manager->Consolidations;
  // Both answers are queued up front, because the erasing is finished when Send returns and the
  // checks follow directly.
  Dialog.Answer(QString(), 0);
  Dialog.Answer(QString());
  Send(manager, msgEraseAgent);
  EXPECT_EQ(manager->Agents()->Count(), 0);
  EXPECT_EQ(FGadgets->Erased, QStringList{QStringLiteral("5-1")});
  EXPECT_EQ(manager->Slot(QStringLiteral("Visible Agents"))->Value(), QString());
  EXPECT_GT(manager->Consolidations, consolidations);
  Send(manager, msgSaveAgent);
  const QByteArray saved = IniFileOf(manager);
  // After the erasing the three slots are saved with different empty states: nothing for the
  // visible and the main agent, but the default "0" for the active ones.
  EXPECT_TRUE(saved.contains("<sn>Visible Agents</sn><si>0</si><sv></sv>\r\n"));
  EXPECT_TRUE(saved.contains("<sn>Active Agents</sn><si>0</si><sv>0</sv>\r\n"));
  EXPECT_TRUE(saved.contains("<sn>Main Agent</sn><si>0</si><sv></sv>\r\n"));
}

TEST_F(AdminManagerTest, NamesInUseAreRefused) {
  AddGadget("1", "Alpha");
  AddGadget("2", "Beta");
  auto* manager = FinalizedManager();
  // The dialog text is compared as a whole list of lines. Making and cloning share this text,
  // while renaming has its own first and last line.
  const QStringList createError{
      QStringLiteral("Unable to create new Gadget agent."),
      QStringLiteral("\"Alpha\" is not a valid name."),
      QStringLiteral("(An agent of the same name already exists in local metadata base.)")};

  Dialog.Answer(QStringLiteral("Alpha"));
  Send(manager, msgMakeAgent);
  EXPECT_EQ(Dialog.Last().Caption, QStringLiteral("Error"));
  EXPECT_EQ(Dialog.Last().Text, createError);

  Dialog.Answer(QStringLiteral("Alpha"));
  // Beta is the agent to copy and Alpha the name asked for, so the refusal comes from the name and
  // not from the source.
  Send(manager, msgCloneAgent, 0, QString(), ByName(manager, "Beta"));
  EXPECT_EQ(Dialog.Last().Text, createError);

  Dialog.Answer(QStringLiteral("Alpha"));
  // The ID 2 is Beta, which is to take the name of another agent that still exists.
  Send(manager, msgRenameAgent, 0, QStringLiteral("2"));
  EXPECT_EQ(Dialog.Last().Text,
            (QStringList{QStringLiteral("Unable to rename Gadget agent."),
                         QStringLiteral("\"Alpha\" is not a valid name."),
                         QStringLiteral("(An agent of the same name already exists.)")}));
  // The refusals must leave no trace: the two agents keep their names and no third record appears
  // in the table.
  EXPECT_EQ(Names(manager->Agents()), (QStringList{"Alpha", "Beta"}));
  EXPECT_EQ(FGadgets->Records()->Count(), 2);
}

TEST_F(AdminManagerTest, TheMainAgentRunsAndFollowsTheAgents) {
  AddGadget("1", "Alpha");
  AddGadget("2", "Beta");
  auto* manager = FinalizedManager();
  TAgent* beta = ByName(manager, "Beta");
  EXPECT_EQ(manager->MainAgent(), ByName(manager, "Alpha"));

  // Beta is chosen because Alpha is already the main agent by default, so the change can be told
  // apart from the starting state.
  Send(manager, msgSetMainAgent, 0, QString(), beta);
  EXPECT_EQ(manager->MainAgent(), beta);
  // A record is sent in place of an agent. It does not count as a choice, and Beta stays the main
  // agent.
  Send(manager, msgSetMainAgent, 0, QString(), FGadgets->Records()->Records(0));
  EXPECT_EQ(manager->MainAgent(), beta);
  Send(manager, msgExecuteMainAgent);
  EXPECT_TRUE(Log.contains(QStringLiteral("Beta<33091")));

  // Erased by a direct call and not by message, to see the state before the next consolidation.
  // The slot still holds "2", but no agent has that ID any more, so there is no main agent.
  manager->EraseAgent(beta);
  EXPECT_EQ(manager->MainAgent(), nullptr);
  EXPECT_EQ(manager->Slot(QStringLiteral("Main Agent"))->Value(), QStringLiteral("2"));
  Send(manager, msgConsolidateDefinitions);
  // The consolidation finds the stored ID without an agent and takes the first one left, Alpha.
  EXPECT_EQ(manager->MainAgent(), ByName(manager, "Alpha"));
}

TEST_F(AdminManagerTest, VisibilityAndActivityTravelBetweenManagerAndAgents) {
  auto* tasks = ::MakeAgent<TTasksProbe>(
      {.Owner = Container.get(), .IntraClassName = QStringLiteral("tasks")});
  // The tasks tool is put in the services before the manager is made, so that it can be reached
  // when the visibility changes.
  Services().TasksTool = tasks;
  AddGadget("1", "Alpha");
  AddGadget("2", "Beta");
  auto* manager = FinalizedManager();
  TAgent* alpha = ByName(manager, "Alpha");
  TAgent* beta = ByName(manager, "Beta");
  // Cleared so that the entry expected for the tasks tool can only come from the change that
  // follows.
  Log.clear();

  // First the way from manager to agent: checking Alpha in the slot sets the flag on Alpha and
  // leaves Beta alone.
  manager->Slot(QStringLiteral("Visible Agents"))->SetVAgentChecked(alpha, true);
  EXPECT_TRUE(alpha->ManagedVisible());
  EXPECT_FALSE(beta->ManagedVisible());
  EXPECT_TRUE(Log.contains(QStringLiteral("TasksProbe_tasks<33210")));
  EXPECT_TRUE(manager->IsVisibleAgent(alpha));
  EXPECT_FALSE(manager->IsVisibleAgent(beta));

  // Now the other way: the flag set on Beta itself adds its ID to the manager's slot, which goes
  // from "1" to "1,2".
  beta->Slots()->GetSlotByName(QStringLiteral("Managed Visible"))->SetVBoolean(true);
  EXPECT_EQ(manager->Slot(QStringLiteral("Visible Agents"))->Value(), QStringLiteral("1,2"));

  // The count starts after the visibility changes. Checking Beta as active adds one consolidation,
  // setting Alpha's own flag a second and the message at the end a third, which gives the plus 3.
  const int consolidations = manager->Consolidations;
  manager->Slot(QStringLiteral("Active Agents"))->SetVAgentChecked(beta, true);
  EXPECT_TRUE(beta->ManagedActive());
  EXPECT_FALSE(alpha->ManagedActive());
  EXPECT_EQ(manager->Consolidations, consolidations + 1);

  alpha->Slots()->GetSlotByName(QStringLiteral("Managed Active"))->SetVBoolean(true);
  EXPECT_EQ(manager->CheckedAgents(QStringLiteral("Active Agents")), (QList<TAgent*>{alpha, beta}));
  EXPECT_EQ(manager->SlotValueToText(manager->Slot(QStringLiteral("Active Agents"))),
            QStringLiteral("2 checked entries"));

  Send(manager, msgManagedAgentModified);
  EXPECT_EQ(manager->Consolidations, consolidations + 3);
}

// Beta exists only in the remote table and Alpha only in the local one, so Beta can reach the
// manager only through the download.
TEST_F(AdminManagerTest, DownloadedAgentsBecomeVisible) {
  System.Online = true;
  AddGadget("1", "Alpha");
  TMemoryStore* remote = MakeRemoteTwin(FGadgets);
  remote->AddRecord({"7-1", "Beta", "", ",", ",", "2024-01-02 03-04-05"});
  auto* manager = FinalizedManager();
  // One agent is visible beforehand, so the expected "1,7-1" shows that the download adds to the
  // selection and does not replace it.
  manager->Slot(QStringLiteral("Visible Agents"))->SetValue(QStringLiteral("1"));

  // The ID to fetch is put in the slot first, as the message itself carries none.
  manager->Slot(QStringLiteral("Download Records210"))->SetValue(QStringLiteral("7-1"));
  Send(manager, msgExchangeDownload);
  TAgent* beta = ByName(manager, "Beta");
  ASSERT_NE(beta, nullptr);
  EXPECT_TRUE(manager->IsVisibleAgent(beta));
  EXPECT_EQ(manager->Slot(QStringLiteral("Visible Agents"))->Value(), QStringLiteral("1,7-1"));
  // No save message is sent in this test, so the download itself must have written the new
  // selection.
  EXPECT_TRUE(IniFileOf(manager).contains("<sn>Visible Agents</sn><si>0</si><sv>1,7-1</sv>"));
}

} // namespace
