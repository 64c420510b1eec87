// The main window's commands: what each action sends to whom, the preparation and questions some
// make first, and the rules that enable, caption and show them.
#include "StandIns.h"

#include "AgentWorld.h"
#include "FakeManagers.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "gui/forms/vqn_GUIForm.h"
#include "shell/vqn_GUIFormMain_Actions.h"

#include <QAction>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// Every single addressee of the command table, by the class it stands for.
const char* const GlobalAgentNames[] = {
    "SystemAgent",          "UserAgent",          "TimeAgent",       "DefaultTool",
    "ToolManager",          "TasksTool",          "DesktopTool",     "SystemProxyManager",
    "UserProxyManager",     "RemoteProxyManager", "DivisionManager", "ProjectManager",
    "ProjectGroupManager",  "DataItemManager",    "ThemeManager",    "DataLinkManager",
    "ModelManager",         "MacroManager",       "DeviceManager",   "TabletManager",
    "ReportManager",        "ResourceManager",    "ProviderManager", "ReasItemManager",
    "ReasLinkManager",      "EvalManager",        "GuideManager",    "CodeAgent",
    "DepotAgent",           "DesignAgent",        "UpdateAgent",     "AgentBuilder",
    "SlotValueListBuilder",
};

// A window that keeps the number and first option of what it receives.
class TRecordingForm : public TGUIForm {
public:
  void MessageHandler(TAgentMessage& AMessage) override {
    Options << std::pair{AMessage.ID, AMessage.Option1};
  }
  QList<std::pair<qint32, qint32>> Options;
};

// An agent with two check lists: display types, which the wash looks at, and units.
class TWashable : public TAgent {
  // This macro declares the StaticAgentClass that is defined below the class, so the two belong
  // together: with the macro alone the class would have a declared but undefined function.
  PEMLA_AGENT_CLASS
public:
  explicit TWashable(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  // Both lists have to be set before the agent is made, because CreateSlots hands these pointers
  // to the slots. They are static since the agent is created through MakeAgent with
  // TAgentCreateArgs, which leaves no room for extra constructor parameters.
  static inline TRecordList* DisplayTypes = nullptr;
  static inline TRecordList* Units = nullptr;

protected:
  // Both slots start with checked values, "0,1,2,3" and "0,2,3". The units contain 2 and 3 on
  // purpose, the same values that SlotGetValid refuses for display types, so a wash that looked at
  // the wrong slot would show in the result.
  void CreateSlots() override {
    TAgent::CreateSlots();
    FSlots->AddSlotCheckList(Q("Display Types"), Q("Display Types"), DisplayTypes, Q("0,1,2,3"),
                             true);
    FSlots->AddSlotCheckList(Q("Units"), Q("Units"), Units, Q("0,2,3"), true);
  }
  // The answer depends on the slot's name first and on the value second. A "2" in "Display Types"
  // is refused, while a "2" in "Units" goes on to the inherited check. Of the initial "0,1,2,3"
  // this leaves "0,1", which is what the wash test expects.
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override {
    if (ASlot->Name() == Q("Display Types") && (AValue == Q("2") || AValue == Q("3"))) return false;
    return TAgent::SlotGetValid(ASlot, AValue, AValueObject);
  }
};

const TAgentClass* TWashable::StaticAgentClass() {
  // A function-local static registers the class once, on the first call, and later calls return
  // the same pointer. Calling RegisterAgentClass outside this static would register the class
  // again with each call.
  static const TAgentClass* cls = RegisterAgentClass<TWashable, TAgent>();
  return cls;
}

class TMainActionsTest : public TAgentWorldTest {
protected:
  // The order matters: the base fixture comes first, since its Outside is passed to the list, then
  // Host as the parent of the bar and the informer, and the list last because it takes all three.
  // No container is set here, so tests can look at the list before it knows any agents.
  void SetUp() override {
    TAgentWorldTest::SetUp();
    TStandIn::Log = &Log;
    Services().DialogPresenter = &Dialog;
    Host = std::make_unique<QWidget>();
    // Host owns the bar as its Qt parent, so Bar stays a plain pointer and is deleted when Host is
    // reset.
    Bar = new QMenuBar(Host.get());
    Informer = std::make_unique<TInformer>(Host.get());
    Actions = std::make_unique<TMainActionList>(Bar, Outside.get(), Informer.get());
  }
  // Taken down in the reverse order of SetUp: the list goes before the informer and the bar it was
  // built with, and Host takes the bar along. The static log pointer is cleared while the
  // fixture's Log still exists, so it does not dangle into the next test.
  void TearDown() override {
    Actions.reset();
    Informer.reset();
    Host.reset();
    TStandIn::Log = nullptr;
    TAgentWorldTest::TearDown();
  }

  // Every global agent as a stand-in; the system and user agents, the project manager with an
  // active project, the defaults tool, the local databases and the data items answer as theirs.
  void MakeWorld() {
    Actions->SetContainer(Container.get());
    for (const char* name : GlobalAgentNames) {
      const QString standsFor = Q(name);
      TStandIn* agent = nullptr;
      if (standsFor == Q("SystemAgent")) {
        // The double assignment keeps the typed pointer, through which tests later set answers
        // such as Online, beside the general one that the registration at the end of the loop
        // needs.
        agent = System = MakeStandIn<TStandInSystemAgent>(Container.get(), standsFor);
      } else if (standsFor == Q("UserAgent")) {
        agent = User = MakeStandIn<TStandInUserAgent>(Container.get(), standsFor);
      } else if (standsFor == Q("ProjectManager")) {
        agent = Projects = MakeStandIn<TStandInProjectManager>(Container.get(), standsFor);
      } else if (standsFor == Q("UpdateAgent")) {
        agent = MakeStandIn<TStandInUpdateAgent>(Container.get(), standsFor);
      } else if (standsFor == Q("DefaultTool")) {
        agent = Defaults = MakeStandIn<TStandInDefaultTool>(Container.get(), standsFor);
      } else if (standsFor.endsWith(Q("ProxyManager")) && !standsFor.startsWith(Q("Remote"))) {
        agent = MakeStandIn<TStandInProxyManager>(Container.get(), standsFor);
      } else {
        agent = MakeStandIn(Container.get(), standsFor);
      }
      // Agents whose name ends in "Manager" are also registered as managers, the proxy managers
      // and the tool manager included. Broadcasts to the managers reach these, and ToManagers
      // lists the same set; an agent such as TasksTool or UserAgent gets only messages addressed
      // to it or to all.
      if (standsFor.endsWith(Q("Manager"))) Container->RegisterManager(agent);
    }
    // The active project is no global agent: it is found through the project manager's Active. It
    // can therefore be made only after the loop has filled Projects.
    Projects->Active = MakeStandIn<TStandInProject>(Container.get(), Q("ProjectAgent"));
    TStandIn* items = GlobalStandIn(TMainAddressee::DataItemManager);
    // Two managed items, so that a command for the items has to show up twice in the log, in list
    // order, and the question of "Clear All Values" has a count to name.
    items->Managed = std::make_unique<TSafeObjectList>(false);
    for (const char* name : {"DataItem1", "DataItem2"})
      items->Managed->Add(MakeStandIn(Container.get(), Q(name)));
    // The agents came after SetContainer, so the list has to look again. Without this call the
    // commands would keep the state they had before their addressees existed.
    Actions->UpdateActions();
  }
  TStandIn* GlobalStandIn(TMainAddressee AAddressee) const {
    return dynamic_cast<TStandIn*>(AgentOf(Actions->GlobalAgent(AAddressee)));
  }
  // The log of running one action.
  QStringList Run(const QString& AAction) {
    Log.clear();
    QAction* action = Actions->Action(AAction);
    EXPECT_NE(action, nullptr) << AAction.toStdString();
    // EXPECT_NE does not stop the test, so an unknown name has to be caught here before the
    // pointer is used. The failure is reported with the name and the empty log is returned.
    if (action) action->trigger();
    return Log;
  }
  // What every agent of the container, in its order, receives of one message.
  QStringList ToAll(qint32 AID, const QString& AText1 = QString()) const {
    QStringList got;
    for (const TAgent* agent : Container->AgentsInOrder())
      if (const auto* standIn = dynamic_cast<const TStandIn*>(agent))
        got << Received(standIn->StandsFor, AID, 0, 0, AText1);
    return got;
  }
  QStringList ToManagers(qint32 AID) const {
    QStringList got;
    for (const TAgent* agent : Container->Managers().AgentsInOrder())
      got << Received(dynamic_cast<const TStandIn*>(agent)->StandsFor, AID);
    return got;
  }

  // Answers are queued before the command runs and taken as questions come. Shown keeps the
  // dialogs for a look at caption and text, so tests clear it before they count.
  TScriptedDialog Dialog;
  std::unique_ptr<QWidget> Host;
  QMenuBar* Bar{nullptr};
  std::unique_ptr<TInformer> Informer;
  std::unique_ptr<TMainActionList> Actions;
  // These four stay null until MakeWorld sets them. Tests that need just one of them make the
  // agent themselves and assign it.
  TStandInSystemAgent* System{nullptr};
  TStandInUserAgent* User{nullptr};
  TStandInProjectManager* Projects{nullptr};
  TStandInDefaultTool* Defaults{nullptr};
};

TEST_F(TMainActionsTest, EveryCommandSendsItsMessageWithItsOptionsToItsAddressee) {
  MakeWorld();
  // Several commands are enabled only online or for a logged-in user, and the loop below expects
  // each command of the table to be enabled. MakeWorld has already updated the actions, hence the
  // second update after these two flags are set.
  System->Online = true;
  User->LoggedIn = true;
  Actions->UpdateActions();
  const QStringList items = {Received(Q("DataItem1"), msgInvalidateTimeSpan, -1, -1),
                             Received(Q("DataItem2"), msgInvalidateTimeSpan, -1, -1)};
  // The two conversions mirror each other: adjusting sends 0 as second option and "3" as text,
  // unadjusting sends 3 as second option and "0" as text. The first option is -1 in both.
  const QStringList toUA = {Received(Q("DataItem1"), msgConvertCSAType, -1, 0, Q("3")),
                            Received(Q("DataItem2"), msgConvertCSAType, -1, 0, Q("3"))};
  const QStringList toCSA = {Received(Q("DataItem1"), msgConvertCSAType, -1, 3, Q("0")),
                             Received(Q("DataItem2"), msgConvertCSAType, -1, 3, Q("0"))};
  const struct {
    const char* Action;
    // The whole log of the command in its order, so one message too many fails as surely as a
    // missing one. For "ActionDownloadFull" this means the refresh to RemoteProxyManager first,
    // and then the selection message to each registered manager, RemoteProxyManager among them.
    // For "ActionNewQuantityItemStock" it means the Customize line of the defaults tool before the
    // message to the item manager.
    QStringList Got;
  } cases[] = {
      // File
      {"ActionNewProject", {Received(Q("ProjectManager"), msgNewProject)}},
      {"ActionOpenProject", {Received(Q("ProjectManager"), msgOpenProject)}},
      {"ActionCloseProject", {Received(Q("ProjectManager"), msgCloseProject)}},
      {"ActionSaveProject", {Received(Q("ProjectAgent"), msgSaveProject)}},
      {"ActionSaveProjectAs", {Received(Q("ProjectAgent"), msgSaveProjectAs)}},
      {"ActionShowTimeAgent", {Received(Q("TimeAgent"), msgShowAgent)}},
      {"ActionShowTimeAgentNoCaption", {Received(Q("TimeAgent"), msgShowAgent)}},
      {"ActionShowActiveProject", {Received(Q("ProjectAgent"), msgShowAgent)}},
      {"ActionShowProjectManager", {Received(Q("ProjectManager"), msgShowAgent)}},
      {"ActionShowActiveProjectNoCaption", {Received(Q("ProjectAgent"), msgShowAgent)}},
      {"ActionShowProjectManagerNoCaption", {Received(Q("ProjectManager"), msgShowAgent)}},
      // View
      {"ActionShowDesktopToolManager", {Received(Q("ToolManager"), msgShowAgent)}},
      {"ActionViewArrange", {Received(Q("ToolManager"), msgArrangeTools)}},
      {"ActionSaveDesktop",
       {Received(Q("TasksTool"), msgSaveAgent), Received(Q("ToolManager"), msgSaveAgent)}},
      {"ActionShowDesktop", {Received(Q("DesktopTool"), msgShowDesktop)}},
      {"ActionShowBrowser", {Received(Q("DesktopTool"), msgShowBrowser)}},
      {"ActionMinimizeAllWindows", ToAll(msgMinimizeAllWindows)},
      {"ActionCloseAllWindows", ToAll(msgCloseAllWindows)},
      {"ActionTabulateAllWindows", ToAll(msgTileAllWindows)},
      // Metadata
      {"ActionShowCodeSchemes", {Received(Q("CodeAgent"), msgShowAgent)}},
      {"ActionBackupMetadata",
       {Received(Q("SystemProxyManager"), msgBackupDatabase),
        Received(Q("UserProxyManager"), msgBackupDatabase)}},
      // Items
      {"ActionShowItemManager", {Received(Q("DataItemManager"), msgShowAgent)}},
      {"ActionNewItem", {Received(Q("DataItemManager"), msgMakeAgent)}},
      {"ActionNewQuantityItemStock",
       {Q("Customize:1:1:0"), Received(Q("DataItemManager"), msgMakeAgent)}},
      {"ActionNewRatioItemFlowMonetary",
       {Q("Customize:3:0:1"), Received(Q("DataItemManager"), msgMakeAgent)}},
      {"ActionClearActiveTimeSpan", items},
      {"ActionAdjustCSA", toUA},
      {"ActionUnadjustCSA", toCSA},
      {"ActionSaveAllItems", {Received(Q("DataItemManager"), msgSaveManagedAgents)}},
      // Links
      {"ActionShowDataLinkManager", {Received(Q("DataLinkManager"), msgShowAgent)}},
      {"ActionRefreshLinkNetwork", {Received(Q("DataLinkManager"), msgRefreshLinkNetwork)}},
      {"ActionNewBasicDataLink", {Received(Q("DataLinkManager"), msgNewDefinition)}},
      {"ActionNewEquation", {Received(Q("DataLinkManager"), msgNewDefinition)}},
      {"ActionNewDefinition", {Received(Q("DataLinkManager"), msgNewDefinition)}},
      {"ActionNewEstimation", {Received(Q("DataLinkManager"), msgNewDefinition)}},
      {"ActionSaveLinks", {Received(Q("DataLinkManager"), msgSaveManagedAgents)}},
      // Resources
      {"ActionSwitchAllResourcesOn", {Received(Q("ResourceManager"), msgSwitchAllResources, 1)}},
      {"ActionSwitchAllResourcesOff", {Received(Q("ResourceManager"), msgSwitchAllResources, 0)}},
      {"ActionSaveResourceConfiguration", {Received(Q("ResourceManager"), msgSaveAgent)}},
      {"ActionUseMostRecentResourceEditions",
       {Received(Q("ProjectAgent"), msgUseMostRecentEditions)}},
      {"ActionUseMatchingOrEarlierResourceEditions",
       {Received(Q("ProjectAgent"), msgUseMatchingOrEarlierEditions)}},
      {"ActionUseMatchingResourceEditionsOnly",
       {Received(Q("ProjectAgent"), msgUseMatchingEditionsOnly)}},
      {"ActionLoadAllResources", {Received(Q("ProjectAgent"), msgLoadResources, -1, -1)}},
      {"ActionLoadExPostResources", {Received(Q("ProjectAgent"), msgLoadResources, -1, 1)}},
      {"ActionLoadExAnteResources", {Received(Q("ProjectAgent"), msgLoadResources, -1, 2)}},
      {"ActionLoadCSAFactorResources", {Received(Q("ProjectAgent"), msgLoadCSAFactorResources)}},
      {"ActionReadWriteResourcePackages",
       {Received(Q("ResourceManager"), msgSetSlotValue, 0, 0, Q("ReadWrite Packages"), Q("1"))}},
      {"ActionResourcePackageReadModeHighToLow",
       {Received(Q("ResourceManager"), msgSetSlotValue, 0, 0, Q("Package Read Mode"), Q("0"))}},
      {"ActionResourcePackageReadModeLowToHigh",
       {Received(Q("ResourceManager"), msgSetSlotValue, 0, 0, Q("Package Read Mode"), Q("1"))}},
      // Inference
      {"ActionShowReasLinkManager", {Received(Q("ReasLinkManager"), msgShowAgent)}},
      {"ActionNewReasItem", {Received(Q("ReasItemManager"), msgNewDefinition)}},
      {"ActionShowReasItemManager", {Received(Q("ReasItemManager"), msgShowAgent)}},
      {"ActionNewBasicReasLink", {Received(Q("ReasLinkManager"), msgNewDefinition)}},
      {"ActionShowEvalManager", {Received(Q("EvalManager"), msgShowAgent)}},
      // Options
      {"ActionFontStandard", {Received(Q("SystemAgent"), msgFontChanged, 0)}},
      {"ActionFontPresentation", {Received(Q("SystemAgent"), msgFontChanged, 1)}},
      {"ActionFontCustomize", {Received(Q("SystemAgent"), msgFontChanged, 2)}},
      {"ActionSaveDefaultAgent", {Received(Q("DefaultTool"), msgSaveAgent)}},
      {"ActionSaveUserInterface", {Received(Q("SystemAgent"), msgSaveUserInterface)}},
      {"ActionShowSystemAgent", {Received(Q("SystemAgent"), msgShowAgent)}},
      // Exchange (online: no question before disconnecting)
      {"ActionChangeNetworkConnection",
       {Received(Q("SystemAgent"), msgChangeNetworkConnection, 0)}},
      {"ActionLogin", {Received(Q("UserAgent"), msgLogin)}},
      {"ActionLogout", {Received(Q("UserAgent"), msgLogout)}},
      {"ActionNewAccount", {Received(Q("UserAgent"), msgNewAccount)}},
      {"ActionModifyAccount", {Received(Q("UserAgent"), msgShowAgent)}},
      {"ActionRemoteSnapshot", {Received(Q("RemoteProxyManager"), msgRefresh)}},
      {"ActionDownloadFull", QStringList{Received(Q("RemoteProxyManager"), msgRefresh)} +
                                 ToManagers(msgSelectFullDownload)},
      {"ActionDownloadRefresh", QStringList{Received(Q("RemoteProxyManager"), msgRefresh)} +
                                    ToManagers(msgSelectRefreshDownload)},
      {"ActionUploadFull", {Received(Q("UserProxyManager"), msgUploadFull)}},
      {"ActionShowDepot", {Received(Q("DepotAgent"), msgShowAgent)}},
      {"ActionDepotDownloadAll", {Received(Q("DepotAgent"), msgSelectRefreshDownload)}},
      // Develop
      {"ActionShowDesignAgent", {Received(Q("DesignAgent"), msgShowAgent)}},
      {"ActionShowSystemProxyManager", {Received(Q("SystemProxyManager"), msgShowAgent)}},
      {"ActionShowUserProxyManager", {Received(Q("UserProxyManager"), msgShowAgent)}},
      {"ActionShowRemoteProxyManager", {Received(Q("RemoteProxyManager"), msgShowAgent)}},
      {"ActionShowAgentBuilder", {Received(Q("AgentBuilder"), msgShowAgent)}},
      {"ActionShowSlotValueListBuilder", {Received(Q("SlotValueListBuilder"), msgShowAgent)}},
      {"ActionCleanRegistries", ToAll(msgCleanRegistry)},
      {"ActionSaveAllAgents", ToAll(msgSaveAgent, Q("Saving agents ..."))},
      {"ActionBuildSetup", {Received(Q("UpdateAgent"), msgBuildSetup)}},
      {"ActionUploadUpdates", {Received(Q("UpdateAgent"), msgUploadUpdates)}},
      // Help
      {"ActionBackupApplication", {Received(Q("SystemAgent"), msgBackupApplication)}},
      {"ActionLookForUpdate", {Received(Q("UpdateAgent"), msgLookForUpdate)}},
      {"ActionInstallUpdate", {Received(Q("UpdateAgent"), msgInstallUpdate)}},
      // The tail
      {"ActionItemStatus", {Received(Q("DataItemManager"), msgShowAgent)}},
      {"ActionLinkStatus", {Received(Q("DataLinkManager"), msgShowAgent)}},
      {"ActionExecuteMainMacro", {Received(Q("MacroManager"), msgExecuteMainAgent)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Action);
    // The enabled state was settled by the update before the loop. It is checked ahead of the run,
    // so that an empty log can be told apart as a command that was disabled or one that sent
    // nothing.
    EXPECT_TRUE(Actions->Action(Q(c.Action))->isEnabled());
    // "Clear All Values" asks first.
    const bool asks = QLatin1String(c.Action) == QLatin1String("ActionClearActiveTimeSpan");
    if (asks) Dialog.Answers << TScriptedDialog::TAnswer{drFirst};
    EXPECT_EQ(Run(Q(c.Action)), c.Got);
    // For the one command that asks, this proves that the question was really put and took the
    // answer. A leftover answer would otherwise be consumed by a later command.
    EXPECT_TRUE(Dialog.Answers.isEmpty());
    // The main window speaks for the program.
    if (TStandIn* to = GlobalStandIn(Actions->AddresseeOf(Q(c.Action))))
      EXPECT_EQ(to->LastSender, Outside->OwnerObject());
  }
  EXPECT_EQ(GlobalStandIn(TMainAddressee::DataItemManager)->Managed->Count(), 2);
  // "Clear All Values" carries the defaults tool's active span, once the user said yes to
  // the question that names it and the items.
  Dialog.Shown.clear();
  Dialog.Answers << TScriptedDialog::TAnswer{drFirst};
  Run(Q("ActionClearActiveTimeSpan"));
  // An assertion and not an expectation, because the next lines read the last dialog and need one
  // to be there.
  ASSERT_EQ(Dialog.Shown.size(), 1);
  EXPECT_TRUE(Dialog.Last().Text.join(Q(" ")).contains(Q("in 2 items?")))
      << Dialog.Last().Text.join(Q(" ")).toStdString();
  // The comparison is by address: the message's tag has to point at the defaults tool's own span
  // and not at a copy of it. The item is found by its identity, which is "StandIn_" and the name
  // given to MakeStandIn.
  EXPECT_EQ(dynamic_cast<TStandIn*>(Container->GetByIdentity(Q("StandIn_DataItem1")))->LastTag,
            &Defaults->Span);
}

TEST_F(TMainActionsTest, WithoutItsAddresseeACommandIsDisabledAndSendsNothing) {
  // No agents at all: only the window's own commands and the developer tools stay enabled;
  // "Develop" in "View" is hidden, which disables it too.
  Actions->SetContainer(Container.get());
  Actions->UpdateActions();
  // The complete list of what may be enabled. The loop compares in both directions, so a new
  // command that needs no agent has to be added here, and one that needs an agent but stays
  // enabled without it fails.
  const QStringList enabled = {Q("ActionExit"),
                               Q("ActionShowNavigator"),
                               Q("ActionShowDesktopToolPaneLeft"),
                               Q("ActionShowDesktopToolPaneRight"),
                               Q("ActionShowDesktopToolPaneBottom"),
                               Q("ActionViewCompact"),
                               Q("ActionViewSlotEditors"),
                               Q("ActionMinimizeAllWindows"),
                               Q("ActionCloseAllWindows"),
                               Q("ActionTabulateAllWindows"),
                               Q("ActionWashAgents"),
                               Q("ActionCleanRegistries"),
                               Q("ActionSaveAllAgents"),
                               Q("ActionSpoolEmailsToFile"),
                               Q("ActionFirstOpenMessagePackage"),
                               Q("ActionTest"),
                               Q("ActionOfflineHelp"),
                               Q("ActionWebCenter"),
                               Q("ActionInfo")};
  for (const QString& name : Actions->ActionNames()) {
    SCOPED_TRACE(name.toStdString());
    QAction* action = Actions->Action(name);
    ASSERT_NE(action, nullptr);
    // The menus of the bar and the menus of our own stay open to browse.
    if (Actions->Menu(name) && Actions->AddresseeOf(name) == TMainAddressee::None &&
        name != Q("ActionMenuDownload"))
      continue;
    // "ActionMenuDownload" reaches this line although it is a menu without an addressee: it
    // follows the online state, and with no system agent it has to be disabled. Menus with an
    // addressee are checked here as well and must be disabled too.
    EXPECT_EQ(action->isEnabled(), enabled.contains(name));
    if (!Actions->Menu(name) && action->isEnabled() && name != Q("ActionExit") &&
        name != Q("ActionInfo") && name != Q("ActionWebCenter") && name != Q("ActionTest") &&
        name != Q("ActionOfflineHelp")) {
      // The commands that remain are enabled without any agent, so running them must put nothing
      // in the log. The names excluded above are checked for their enabled state only and are not
      // triggered.
      Log.clear();
      action->trigger();
      EXPECT_TRUE(Log.isEmpty());
    }
  }
  // A project manager without an active project: its commands enable, the project's send nothing.
  Projects = MakeStandIn<TStandInProjectManager>(Container.get(), Q("ProjectManager"));
  // The project manager has just been made, so the actions have to be updated before its commands
  // can enable. Its presence is enough for that; whether a project is active is decided when the
  // command runs.
  Actions->UpdateActions();
  EXPECT_TRUE(Actions->Action(Q("ActionSaveProject"))->isEnabled());
  EXPECT_TRUE(Run(Q("ActionSaveProject")).isEmpty());
  EXPECT_TRUE(Run(Q("ActionLoadAllResources")).isEmpty());
}

TEST_F(TMainActionsTest, InstallUpdatesIsEnabledOnlyWhileAPackageIsReadyToInstall) {
  MakeWorld();
  QAction* install = Actions->Action(Q("ActionInstallUpdate"));
  auto* update = dynamic_cast<TStandInUpdateAgent*>(GlobalStandIn(TMainAddressee::UpdateAgent));
  ASSERT_NE(update, nullptr);
  // The last false matters: it shows that the command is disabled again once the package is gone,
  // and not merely enabled late.
  for (const bool installable : {false, true, false}) {
    SCOPED_TRACE(installable);
    update->Installable = installable;
    Actions->UpdateActions();
    EXPECT_EQ(install->isEnabled(), installable);
    // The run follows the enabled state: one message while a package can be installed, an empty
    // log before and after.
    EXPECT_EQ(Run(Q("ActionInstallUpdate")).size(), installable ? 1 : 0);
  }
}

TEST_F(TMainActionsTest, ACommandForTwoAgentsRunsWithEitherAndSkipsTheMissingOne) {
  // No tasks tool and no system database: the tool manager and the user database are there.
  Actions->SetContainer(Container.get());
  // These two are made but not registered as managers. That is enough here, since the commands of
  // the table address their agents directly and do not broadcast to the managers.
  MakeStandIn(Container.get(), Q("ToolManager"));
  MakeStandIn(Container.get(), Q("UserProxyManager"));
  System = MakeStandIn<TStandInSystemAgent>(Container.get(), Q("SystemAgent"));
  // Being offline would disable the download by itself. With the system agent online, the missing
  // RemoteProxyManager is left as the reason why "ActionDownloadFull" is disabled at the end of
  // this test.
  System->Online = true;
  Actions->UpdateActions();
  // In the full world each of these commands sends two messages. With one addressee missing the
  // other still gets its own, so each log has one entry and not none.
  const struct {
    const char* Action;
    QStringList Got;
  } cases[] = {
      {"ActionSaveDesktop", {Received(Q("ToolManager"), msgSaveAgent)}},
      {"ActionBackupMetadata", {Received(Q("UserProxyManager"), msgBackupDatabase)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Action);
    EXPECT_TRUE(Actions->Action(Q(c.Action))->isEnabled());
    // "Clear All Values" asks first.
    const bool asks = QLatin1String(c.Action) == QLatin1String("ActionClearActiveTimeSpan");
    if (asks) Dialog.Answers << TScriptedDialog::TAnswer{drFirst};
    EXPECT_EQ(Run(Q(c.Action)), c.Got);
    EXPECT_TRUE(Dialog.Answers.isEmpty());
  }
  // A broadcast that follows a first message needs that first addressee.
  EXPECT_FALSE(Actions->Action(Q("ActionDownloadFull"))->isEnabled());
}

TEST_F(TMainActionsTest, WhatAManagerEnablesItselfIsDisabledOnlyWhileTheManagerIsMissing) {
  const QStringList managed = {Q("ActionMenuShowThemes"), Q("ActionMenuExecuteMacros"),
                               Q("ActionExecuteMainMacro")};
  // This first update, without any managers, is what disables the three commands. The list has to
  // remember that it did so itself, because only then may it enable them again later.
  Actions->SetContainer(Container.get());
  Actions->UpdateActions();
  for (const QString& name : managed)
    EXPECT_FALSE(Actions->Action(name)->isEnabled()) << name.toStdString();
  // The managers come: what was disabled for their lack is given back once ...
  MakeWorld();
  // MakeWorld ends with an update, and that one finds the managers and enables what the earlier
  // update had disabled.
  for (const QString& name : managed)
    EXPECT_TRUE(Actions->Action(name)->isEnabled()) << name.toStdString();
  // ... and from then on the managers decide.
  for (const QString& name : managed)
    Actions->Action(name)->setEnabled(false);
  // An update that enabled commands merely because their manager exists would undo the manager's
  // decision here. The managers are still present, so the list must leave all three disabled.
  Actions->UpdateActions();
  for (const QString& name : managed)
    EXPECT_FALSE(Actions->Action(name)->isEnabled()) << name.toStdString();
}

TEST_F(TMainActionsTest, NewItemsPrepareTheDefaultsToolBeforeTheManagerIsAsked) {
  MakeWorld();
  // Each row gives the Customize line and up to two slots of the defaults tool that the command
  // sets. In the Customize lines the first number differs between value (0), quantity (1), price
  // (2) and ratio items (3), and the second is 1 in the rows for stocks and 0 in the others.
  const struct {
    const char* Action;
    const char* Customize; // nil: the activity is left as it is
    const char* Slot;
    const char* Value;
    const char* Slot2;
    const char* Value2;
  } cases[] = {
      {"ActionNewItem", nullptr, nullptr, nullptr, nullptr, nullptr},
      {"ActionNewValueItemFlowNoDeflator", "Customize:0:0:0", "DeflatorTypeID", "0", nullptr,
       nullptr},
      {"ActionNewValueItemFlowExternalDeflator", "Customize:0:0:0", "DeflatorTypeID", "2", nullptr,
       nullptr},
      {"ActionNewValueItemStockGenericDeflator", "Customize:0:1:0", "DeflatorTypeID", "1", nullptr,
       nullptr},
      {"ActionNewQuantityItemFlow", "Customize:1:0:0", nullptr, nullptr, nullptr, nullptr},
      {"ActionNewPriceItemIndexOnly", "Customize:2:0:0", "TimeData Absolute Price", "0", nullptr,
       nullptr},
      {"ActionNewPriceItemAbsolutePrice", "Customize:2:0:0", "TimeData Absolute Price", "1",
       nullptr, nullptr},
      {"ActionNewRatioItemStockNonMonetary", "Customize:3:1:0", nullptr, nullptr, nullptr, nullptr},
      {"ActionNewBasicDataLink", nullptr, "Link Class", "0", nullptr, nullptr},
      {"ActionNewEstimation", nullptr, "Link Class", "1", "Equation Type", "2"},
      {"ActionNewDefinition", nullptr, "Link Class", "1", "Equation Type", "1"},
      {"ActionNewBasicReasLink", nullptr, "Link Class", "0", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Action);
    // The dash is none of the values in the table, so after the run a slot that was set to "0" can
    // be told from one that was not touched. It also wipes what the previous row left behind.
    for (const char* slot :
         {"DeflatorTypeID", "TimeData Absolute Price", "Link Class", "Equation Type"})
      Defaults->Slot(Q(slot))->SetValue(Q("-"));
    const QStringList log = Run(Q(c.Action));
    // With a Customize line the log holds that line and the manager's message, otherwise the
    // message alone. Since the line must be the first entry, the defaults are known to be prepared
    // before the manager is asked.
    ASSERT_EQ(log.size(), c.Customize ? 2 : 1);
    if (c.Customize) EXPECT_EQ(log.first(), Q(c.Customize));
    for (const char* slot :
         {"DeflatorTypeID", "TimeData Absolute Price", "Link Class", "Equation Type"}) {
      // All four slots are compared in each row, also those the command must leave alone. For
      // "ActionNewEstimation" this expects "1" in "Link Class", "2" in "Equation Type" and the
      // dash in the other two.
      const QString expected = c.Slot && qstrcmp(slot, c.Slot) == 0     ? Q(c.Value)
                               : c.Slot2 && qstrcmp(slot, c.Slot2) == 0 ? Q(c.Value2)
                                                                        : Q("-");
      EXPECT_EQ(Defaults->Slot(Q(slot))->Value(), expected) << slot;
    }
  }
}

TEST_F(TMainActionsTest, MarksFlipOrStayAsEachCommandSays) {
  MakeWorld();
  // Compact and Slot Editors flip first and send the new state to every window at once.
  TRecordingForm form;
  // The options also tell the initial marks: Compact starts unmarked and goes to 1 and back to 0,
  // Slot Editors starts marked and goes to 0 and back to 1.
  const struct {
    const char* Action;
    qint32 Message;
    QList<qint32> Options; // of two runs
  } flips[] = {{"ActionViewCompact", msgViewCompact, {1, 0}},
               {"ActionViewSlotEditors", msgViewSlotEditors, {0, 1}}};
  for (const auto& f : flips) {
    SCOPED_TRACE(f.Action);
    form.Options.clear();
    for (const qint32 option : f.Options) {
      Actions->Action(Q(f.Action))->trigger();
      // The mark is compared after each single run, so the option expected for that run and the
      // mark have to agree at that moment and not just at the end.
      EXPECT_EQ(Actions->Action(Q(f.Action))->isChecked(), option == 1);
    }
    // The form is a window of its own, unknown to the action list, and must have got exactly two
    // messages. That a window hears of the change at all depends on the broadcast.
    EXPECT_EQ(form.Options, (QList<std::pair<qint32, qint32>>{{f.Message, f.Options.at(0)},
                                                              {f.Message, f.Options.at(1)}}));
  }
  // All Linked Items and Read/Write Packages send the opposite of their mark and keep it.
  for (const char* name : {"ActionIncludeAllLinkedItems", "ActionReadWriteResourcePackages"}) {
    SCOPED_TRACE(name);
    QAction* action = Actions->Action(Q(name));
    for (const bool shown : {false, true}) {
      // setChecked changes the mark without triggering the command, so both starting states can be
      // set up without a message being sent.
      action->setChecked(shown);
      const QStringList log = Run(Q(name));
      ASSERT_EQ(log.size(), 1);
      EXPECT_TRUE(log.first().endsWith(QLatin1Char(':') + TSlot::BoolToValue(!shown)));
      EXPECT_EQ(action->isChecked(), shown);
    }
  }
  // The read modes send their tag; the marks are the resource manager's.
  EXPECT_TRUE(Actions->Action(Q("ActionResourcePackageReadModeHighToLow"))->isChecked());
  Run(Q("ActionResourcePackageReadModeLowToHigh"));
  EXPECT_TRUE(Actions->Action(Q("ActionResourcePackageReadModeHighToLow"))->isChecked());
  EXPECT_FALSE(Actions->Action(Q("ActionResourcePackageReadModeLowToHigh"))->isChecked());
}

TEST_F(TMainActionsTest, WorkOnlineAsksBeforeConnectingAndDisconnectsAtOnce) {
  MakeWorld();
  // A server is configured, with the time-out its settings give; it is not reached here.
  qputenv("PEMLA_DB_HOST", "db.example.org");
  // The value comes back in the question, which speaks of "up to 10 seconds". A different number
  // here needs the same change in the expected text.
  qputenv("PEMLA_DB_TIMEOUT", "10");
  // Option 1 asks the system agent to connect and 0 to disconnect. Of the three answers only
  // drFirst connects; with the other two nothing at all is sent. The online row has no question,
  // so its empty dialog count is checked as well.
  const struct {
    bool Online;
    int Answer; // -1: no question
    QStringList Got;
  } cases[] = {
      {false, drFirst, {Received(Q("SystemAgent"), msgChangeNetworkConnection, 1)}},
      {false, drSecond, {}},
      {false, drThird, {}},
      {true, -1, {Received(Q("SystemAgent"), msgChangeNetworkConnection, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    System->Online = c.Online;
    // The caption is set by the update and not by the run, so the new online state has to be
    // passed on before the text is compared.
    Actions->UpdateActions();
    Dialog.Shown.clear();
    if (c.Answer >= 0) Dialog.Answers << TScriptedDialog::TAnswer{c.Answer};
    EXPECT_EQ(Actions->Action(Q("ActionChangeNetworkConnection"))->text(),
              c.Online ? Q("&Work Offline") : Q("&Work Online"));
    EXPECT_EQ(Run(Q("ActionChangeNetworkConnection")), c.Got);
    ASSERT_EQ(Dialog.Shown.size(), c.Answer >= 0 ? 1 : 0);
    // Without a question there is no dialog to look at, so the checks of caption and text are left
    // out for this row.
    if (c.Answer < 0) continue;
    EXPECT_EQ(Dialog.Last().Caption, Q("Remote Connection"));
    EXPECT_EQ(Dialog.Last().Text,
              QStringList({Q("Connection to remote server may take up to 10 seconds."),
                           Q("Meanwhile the windows stay live, and Esc cancels the wait."),
                           Q("Connect anyway?")}));
  }
  // Environment variables belong to the whole process. The next test needs a program without a
  // configured server, so both have to be gone by then.
  qunsetenv("PEMLA_DB_HOST");
  qunsetenv("PEMLA_DB_TIMEOUT");
}

TEST_F(TMainActionsTest, WorkOnlineWithoutAServerSaysAtOnceWhereToConfigureOne) {
  MakeWorld();
  const QString file = HomePath() + Q("/remote.conf");
  const struct {
    const char* Case;
    QFileDevice::Permissions Permissions; // the file is written only with permissions
    QString First;
  } cases[] = {
      {"no settings", {}, Q("No remote database is configured.")},
      {"a file others may read",
       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther,
       Q("The remote database settings in ") + file +
           Q(" are not used: the file must belong to you and be readable by you only "
             "(mode 0600).")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // The first row needs the file to be absent, and the second writes it anew, so whatever an
    // earlier row left is removed first.
    QFile::remove(file);
    if (c.Permissions) {
      QFile conf(file);
      ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
      // The file names a host, so its content would do. What remains as the reason to refuse it is
      // the permission for others to read it.
      conf.write("Host=db.example.org\n");
      conf.close();
      // Set explicitly after writing, because the mode of a newly created file depends on the
      // umask of whoever runs the test. Here it ends up as 0604, which is one bit more than the
      // 0600 the message asks for.
      ASSERT_TRUE(conf.setPermissions(c.Permissions));
    }
    Dialog.Shown.clear();
    // Nothing is sent and nothing is asked: there is no server to wait for.
    EXPECT_EQ(Run(Q("ActionChangeNetworkConnection")), QStringList());
    ASSERT_EQ(Dialog.Shown.size(), 1);
    EXPECT_EQ(Dialog.Last().Caption, Q("Remote Connection"));
    // Two lines are expected: the first names the cause and differs between the rows, the second
    // says where to set a server and is the same for both. No answer is queued, since this dialog
    // only informs.
    EXPECT_EQ(Dialog.Last().Text,
              QStringList({c.First, Q("Set the server in the file ") + file +
                                        Q(" (readable by you only), or start PEMLA with the "
                                          "environment variable PEMLA_DB_HOST set.")}));
  }
}

TEST_F(TMainActionsTest, TheProgramsStateEnablesCaptionsAndShowsTheCommands) {
  MakeWorld();
  auto* system =
      dynamic_cast<TStandInProxyManager*>(GlobalStandIn(TMainAddressee::SystemProxyManager));
  const QStringList online = {Q("ActionLogin"), Q("ActionRemoteSnapshot"), Q("ActionMenuDownload"),
                              Q("ActionShowDepot"), Q("ActionDepotDownloadAll")};
  // The names cover the caption's cases. While logged out no name is shown, even though one is
  // set. A mail name is cut behind its at sign to "ab@...", a name that begins with the sign stays
  // whole, and an ampersand is doubled because Qt would take a single one for an accelerator mark.
  const struct {
    bool Online;
    bool LoggedIn;
    QString UserID;
    QString UserName;
    bool Modified;
    bool Viewer;
    QString Logout;
  } cases[] = {
      {false, false, Q("2"), Q("anna@example.org"), false, false, Q("L&ogout")},
      {true, true, Q("2"), Q("ab@example.org"), true, true, Q("L&ogout (ab@...)")},
      {true, true, Q("1"), Q("@admin"), false, false, Q("L&ogout (@admin)")},
      {true, true, Q("1"), Q("Admin & Co"), false, false, Q("L&ogout (Admin && Co)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.UserName.toStdString());
    System->Online = c.Online;
    User->LoggedIn = c.LoggedIn;
    User->UserID = c.UserID;
    User->UserName = c.UserName;
    system->Modified = c.Modified;
    // No UpdateActions follows in this loop, so this call has to bring all commands up to date and
    // must come after the other settings. It must do so even when the viewer's state stays the
    // same: the last two rows both pass false, yet the caption of "ActionLogout" changes between
    // them.
    Actions->SetViewerConnected(c.Viewer);
    for (const QString& name : online)
      EXPECT_EQ(Actions->Action(name)->isEnabled(), c.Online) << name.toStdString();
    // The first administrator of a shared database is made offline.
    EXPECT_TRUE(Actions->Action(Q("ActionNewAccount"))->isEnabled());
    EXPECT_EQ(Actions->Action(Q("ActionLogout"))->isEnabled(), c.LoggedIn);
    EXPECT_EQ(Actions->Action(Q("ActionLogout"))->text(), c.Logout);
    EXPECT_EQ(Actions->Action(Q("ActionMenuShowMemberships"))->isEnabled(), c.LoggedIn);
    EXPECT_EQ(Actions->Action(Q("ActionSaveMetadata"))->isEnabled(), c.Modified);
    EXPECT_EQ(Actions->Action(Q("ActionCloseExcelExit"))->isEnabled(), c.Viewer);
    // Develop: only for an administrator whose password was verified in this run.
    const bool admin = c.UserID == Q("1") && c.LoggedIn;
    EXPECT_EQ(Actions->Action(Q("ActionViewDevelop"))->isVisible(), admin);
    EXPECT_EQ(Actions->Action(Q("ActionDevelop"))->isVisible(), admin);
  }
  // The last row left an administrator logged in and "Develop" visible. Triggering takes the mark
  // away, and the menu has to go although the user may still see it.
  Actions->Action(Q("ActionViewDevelop"))->trigger();
  Actions->UpdateActions();
  EXPECT_FALSE(Actions->Action(Q("ActionDevelop"))->isVisible());
  // Now the other half is tested: the mark is on again but the login is gone, and the menu has to
  // stay hidden. So both the mark and the verified administrator are needed.
  User->LoggedIn = false;
  Actions->Action(Q("ActionViewDevelop"))->setChecked(true);
  Actions->UpdateActions();
  EXPECT_FALSE(Actions->Action(Q("ActionDevelop"))->isVisible());
  // A hidden user agent cannot be modified.
  EXPECT_TRUE(Actions->Action(Q("ActionModifyAccount"))->isEnabled());
}

// The program makes the commands' icons ahead of its main window; they must be the icons a list
// makes itself, at every size and in both states, and serve the next list only.
TEST_F(TMainActionsTest, IconsMadeAheadAreTheIconsAListMakesAndServeOneList) {
  QStringList withIcon;
  for (const QString& name : Actions->ActionNames())
    if (const QAction* action = Actions->Action(name); action && !action->icon().isNull())
      withIcon << name;
  // With no icons found, the loop below would run zero times and the test would pass without
  // having compared anything.
  ASSERT_FALSE(withIcon.isEmpty());
  // Renders an icon to six images, three sizes in two modes. The comparison is by pixels, since
  // two icons made separately differ in their cache key even when they look the same.
  const auto images = [](const QIcon& AIcon) {
    QList<QImage> got;
    for (const int size : {16, 24, 32})
      for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
        got << AIcon.pixmap(QSize(size, size), mode).toImage();
    return got;
  };

  // The fixture's own list was made before this call, so its icons serve as the reference. The
  // order of the next two lists matters as well: the first takes the prepared icons, and the
  // second must find none left and make its own.
  TMainActionList::PrepareIcons(Bar->style());
  QMenuBar aheadBar(Host.get());
  const TMainActionList ahead(&aheadBar, Outside.get(), Informer.get());
  QMenuBar laterBar(Host.get());
  const TMainActionList later(&laterBar, Outside.get(), Informer.get());
  for (const QString& name : withIcon) {
    SCOPED_TRACE(name.toStdString());
    const QIcon own = Actions->Action(name)->icon();
    EXPECT_EQ(images(ahead.Action(name)->icon()), images(own));
    EXPECT_EQ(images(later.Action(name)->icon()), images(own));
    // The next list made its own.
    EXPECT_NE(later.Action(name)->icon().cacheKey(), ahead.Action(name)->icon().cacheKey());
  }
}

// Menus take their entries when first reached: by name, by a bar or menu hovering their item (it
// places the menu by its size before opening it) or by opening. Each way shows the same entries
// at the same size.
TEST_F(TMainActionsTest, AMenuHoldsTheSameEntriesHoweverItIsFirstReached) {
  MakeWorld();
  Actions->UpdateActions();
  // Describes a menu by its entries in order, each with object name and text and a dash for a
  // separator, so menus of different lists can be compared although their actions are different
  // objects.
  const auto entries = [](const QMenu* AMenu) {
    QStringList got;
    for (const QAction* action : AMenu->actions())
      got << (action->isSeparator() ? Q("-") : action->objectName() + Q("|") + action->text());
    return got;
  };
  QHash<QString, QStringList> named;
  QHash<QString, QSize> namedSize;
  for (const QString& name : Actions->ActionNames())
    if (const QMenu* menu = Actions->Menu(name)) {
      named.insert(name, entries(menu));
      namedSize.insert(name, menu->sizeHint());
    }
  // Two menus known to have entries, one of the bar and one nested. Were the reference empty, the
  // comparisons below would hold for menus that are never filled.
  ASSERT_FALSE(named.value(Q("MenuFile")).isEmpty());
  ASSERT_FALSE(named.value(Q("ActionMenuFont")).isEmpty());

  enum class TWay { Hovered, Opened };
  for (const TWay way : {TWay::Hovered, TWay::Opened}) {
    SCOPED_TRACE(int(way));
    // A new bar and list for each way, since a menu that has been filled once would no longer show
    // what the first hover or the first opening does.
    QMenuBar bar(Host.get());
    TMainActionList list(&bar, Outside.get(), Informer.get());
    list.SetContainer(Container.get());
    list.UpdateActions();
    for (const QString& name : list.ActionNames()) {
      // The menu is taken from its action and not through list.Menu, because asking by name is
      // itself a way that fills the menu and would spoil the test.
      QMenu* menu = list.Action(name)->menu();
      if (!menu) continue;
      SCOPED_TRACE(name.toStdString());
      if (way == TWay::Hovered) {
        list.Action(name)->hover();
      } else {
        // popup returns at once where exec would wait for a choice, so the menu can be hidden
        // again and examined.
        menu->popup(QPoint(0, 0));
        menu->hide();
      }
      EXPECT_EQ(menu->sizeHint(), namedSize.value(name));
      EXPECT_EQ(entries(menu), named.value(name));
    }
  }
}

// The bar places a menu that does not fit below it above it, by the size of the menu's entries.
TEST_F(TMainActionsTest, TheBarPlacesAMenuByItsEntries) {
  MakeWorld();
  Actions->UpdateActions();
  const QRect screen = Host->screen()->availableGeometry();
  // The window sits 60 pixels above the lower edge of the usable screen and its bar is 30 high, so
  // about 30 pixels remain below the bar. The File menu does not fit there and has to open
  // upwards.
  Host->setGeometry(screen.left(), screen.bottom() - 60, 500, 40);
  Bar->setGeometry(0, 0, 500, 30);
  Host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Host.get()));
  QAction* file = Bar->actions().first();
  QMenu* menu = file->menu();
  ASSERT_NE(menu, nullptr);
  // A real click goes through the bar's own way of opening a menu, placement included. Opening the
  // menu directly with popup would skip what is tested here.
  QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->actionGeometry(file).center());
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->size(), Actions->Menu(Q("MenuFile"))->sizeHint());
  // The lower edge of the menu must not come below the upper edge of the bar, both in screen
  // coordinates. A menu placed by the size it has without entries and filled afterwards would fail
  // this or the size check before it.
  EXPECT_LE(menu->geometry().bottom(), Bar->mapToGlobal(QPoint(0, 0)).y());
  menu->hide();
}

TEST(MainActionTexts, AcceleratorsAndShortUserNames) {
  const struct {
    const char* Caption;
    char Key;
    const char* Text;
  } captions[] = {
      {"Save as ...", 'a', "S&ave as ..."},
      {"Inference", 'c', "Inferen&ce"},
      {"New", 'N', "&New"},
      {"50 (300)", '5', "&50 (300)"},
      {"A & B", 'B', "A && &B"},
      {"Projects", 0, "Projects"},
  };
  for (const auto& c : captions)
    EXPECT_EQ(TMainActionList::WithAccelerator(Q(c.Caption), QLatin1Char(c.Key)), Q(c.Text));
  // What follows the at sign is replaced by dots, but only when something stands before it. A name
  // that begins with the sign, one without it and the empty name come back unchanged.
  const struct {
    const char* Name;
    const char* Short;
  } names[] = {{"anna", "anna"}, {"@anna", "@anna"}, {"ab@example.org", "ab@..."}, {"", ""}};
  for (const auto& n : names)
    EXPECT_EQ(TMainActionList::ShortUserName(Q(n.Name)), Q(n.Short));
}

TEST_F(TMainActionsTest, TheMenuBarHoldsTheMenusInTheirOrder) {
  // No container is set in this test, so the captions are those the list has right after its
  // construction. The entries expected as empty texts are present in the bar without a caption.
  QStringList menus;
  for (const QAction* action : Bar->actions())
    menus << (action->isSeparator() ? Q("-") : action->text());
  EXPECT_EQ(menus, QStringList({Q("&File"),
                                Q("&View"),
                                Q("&Metadata"),
                                Q("&Items"),
                                Q("&Links"),
                                Q("&Resources"),
                                Q("&Tools"),
                                Q("Inferen&ce"),
                                Q("Optio&ns"),
                                Q("&Exchange"),
                                Q("&Develop"),
                                Q("&Help"),
                                Q("-"),
                                Q("&Projects"),
                                Q(""),
                                Q(""),
                                Q("-"),
                                Q("&50 (300)"),
                                Q("&20+30 (400)"),
                                Q(""),
                                Q("")}));
  QStringList file;
  for (const QAction* action : Actions->Menu(Q("MenuFile"))->actions())
    file << (action->isSeparator() ? Q("-") : action->text());
  EXPECT_EQ(file,
            QStringList({Q("&New"), Q("&Open ..."), Q("&Reopen"), Q("&Close"), Q("-"), Q("&Save"),
                         Q("S&ave as ..."), Q("-"), Q("T&ime Range"), Q("-"), Q("&Project Groups"),
                         Q("&Manage Project Groups"), Q("-"), Q("Projects"), Q("Ac&tive Project"),
                         Q("Pro&ject Manager"), Q("-"), Q("C&lose Excel and Exit"), Q("&Exit")}));
  // Short-cuts as written; the Develop menu repeats three inference commands under its keys.
  const struct {
    const char* Action;
    const char* Keys;
  } keys[] = {{"ActionShowTimeAgent", "F9"},
              {"ActionShowNavigator", "F2"},
              {"ActionShowDesktopToolManager", "F3"},
              {"ActionShowDesktop", "F4"},
              {"ActionShowBrowser", "F5"},
              {"ActionViewCompact", "F6"},
              {"ActionViewSlotEditors", "F7"},
              {"ActionMinimizeAllWindows", "Shift+F4"},
              {"ActionCloseAllWindows", "Ctrl+Shift+F4"},
              {"ActionOfflineHelp", "F1"}};
  for (const auto& k : keys)
    EXPECT_EQ(Actions->Action(Q(k.Action))->shortcut(), QKeySequence(Q(k.Keys))) << k.Action;
  QStringList develop;
  for (const QAction* action : Actions->Menu(Q("ActionDevelop"))->actions())
    if (!action->isSeparator()) develop << action->text();
  // Separators were skipped above, so the last three entries are three commands whatever lines
  // stand between them. Their number is tied to the length of the expected list.
  EXPECT_EQ(develop.mid(develop.size() - 3),
            QStringList({Q("R&easoning Item Manager"), Q("Reason&ing Link Manager"),
                         Q("&New Reasoning Link")}));
  EXPECT_EQ(Actions->Action(Q("ActionSaveMetadata"))->statusTip(), Q("Save Metadata"));
  EXPECT_EQ(ActionTag(Actions->Action(Q("ActionMenuShowUserVaduroza"))), 3);
}

TEST_F(TMainActionsTest, EachManageEntryOfToolsSaysWhatItManagesBelowItsList) {
  const QList<QAction*> tools = Actions->Menu(Q("MenuTools"))->actions();
  const struct {
    const char* List;
    const char* Manage;
    const char* What;
  } cases[] = {{"ActionMenuExecuteMacros", "ActionMenuManageMacros", "Manage Macros: "},
               {"ActionMenuShowDevices", "ActionMenuManageDevices", "Manage Devices: "},
               {"ActionMenuShowTablets", "ActionMenuManageTablets", "Manage Tablets: "},
               {"ActionMenuShowReports", "ActionMenuManageReports", "Manage Reports: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Manage);
    QAction* manage = Actions->Action(Q(c.Manage));
    ASSERT_NE(manage, nullptr);
    const qsizetype at = tools.indexOf(manage);
    // indexOf gives -1 for an entry that is not in the menu, and at 0 there would be nothing above
    // it. Both have to stop the test before at - 1 is read.
    ASSERT_GT(at, 0);
    EXPECT_EQ(tools.at(at - 1), Actions->Action(Q(c.List)));
    EXPECT_TRUE(manage->statusTip().startsWith(Q(c.What))) << manage->statusTip().toStdString();
    EXPECT_TRUE(manage->toolTip().startsWith(Q(c.What))) << manage->toolTip().toStdString();
  }
}

TEST_F(TMainActionsTest, WashAgentsDropsCheckedValuesThatAreNoLongerValid) {
  TFakeRecordStore displayTypes(Q("DisplayType"), 30);
  TFakeRecordStore units(Q("Unit"), 9);
  // Both stores get the same four records, so all checked values exist in both lists. A value can
  // then be dropped only because the agent refuses it, and not because its record is missing.
  for (TFakeRecordStore* store : {&displayTypes, &units}) {
    store->DefineFields({"ID", "Name"});
    for (const char* id : {"0", "1", "2", "3"})
      store->AddRecord({id, id});
  }
  // Has to come before MakeAgent: the slots are created along with the agent and take the lists as
  // they are at that moment.
  TWashable::DisplayTypes = displayTypes.Records();
  TWashable::Units = units.Records();
  auto* agent = ::MakeAgent<TWashable>({.Owner = Container.get(), .IntraClassName = Q("Washed")});
  Actions->SetContainer(Container.get());
  Actions->UpdateActions();
  Actions->Action(Q("ActionWashAgents"))->trigger();
  // "2" and "3" are no display types for this agent any more; the unit list is no business of
  // the wash.
  EXPECT_EQ(agent->Slots()->GetSlotByName(Q("Display Types"))->Value(), Q("0,1"));
  EXPECT_EQ(agent->Slots()->GetSlotByName(Q("Units"))->Value(), Q("0,2,3"));
  // The same text is expected twice, and two values, "2" and "3", were dropped. The units add no
  // text of their own.
  EXPECT_EQ(InfoTexts(), QStringList({agent->Caption() + Q("|Display Types washed."),
                                      agent->Caption() + Q("|Display Types washed.")}));
  // The command must not leave a progress running when it returns, whether or not it found
  // anything to drop.
  EXPECT_FALSE(Progress().InProgress());
}

TEST_F(TMainActionsTest, SpoolEmailsWritesTheAccountsWithAnAtSign) {
  TFakeRecordStore users(Q("User"), 1);
  users.DefineFields({"ID", "Name"});
  users.AddRecord({"1", "admin"});
  users.AddRecord({"2", "anna@example.org"});
  users.AddRecord({"3", "ben@example.org"});
  // The command reads the accounts from the local store registered under "User", so the store
  // needs its records and this entry before the call.
  Stores.LocalStores.insert(Q("User"), &users);
  Actions->SpoolEmailsToFile();
  QFile file(TMainActionList::EmailsFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // "admin" has no at sign and is left out. The other two follow in the order of their records,
  // one to a line, and the last line ends with a line break too.
  EXPECT_EQ(QString::fromUtf8(file.readAll()), Q("anna@example.org\nben@example.org\n"));
  EXPECT_TRUE(file.fileName().startsWith(HomePath()));
  // The notice is looked up by kind and by the file's name, so the user is told where the file
  // went and not just that something was done.
  const TInfo* done = FindNotice(itDone, file.fileName());
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->FreeText(), Q("Community email addresses spooled to file."));
}

} // namespace
