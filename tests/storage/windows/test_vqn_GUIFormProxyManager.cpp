// The proxy-manager windows: the database commands of the local managers (new tables, saving,
// backups) and of the remote manager (working online or offline, table definitions).
#include "ProxyWindowFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/vqn_SystemAgent.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Adds nothing to its base and only gives these tests their own suite name. Each test shows the
// window for one manager, changes the state of the user, database or connection, has the menu
// state worked out again, and then checks the actions and what triggering them did.
class ProxyManagerWindowTest : public TProxyWindowTest {};

TEST_F(ProxyManagerWindowTest, MakeAsksForANewPlainNameAndRefusesOthers) {
  OpenDatabases();
  auto* window = Show<TGUIFormLocalProxyManager>(UserManager);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(qobject_cast<TGUIFormUserProxyManager*>(window), nullptr);
  // Only the administrator makes tables.
  const QString make = window->MIRunMakeAgent()->text();
  // The same open window is listed before and after the user ID changes to "1", so visibility has
  // to follow the current user and not the one present when the window was created.
  EXPECT_FALSE(VisibleItems(window, window->PopupMenuRun()).contains(make));
  User.UserID = Q("1");
  EXPECT_TRUE(VisibleItems(window, window->PopupMenuRun()).contains(make));
  // Checked while the user ID is "1", so these four stay hidden even from the user who may make
  // tables.
  for (QAction* hidden : {window->MIRunCloneAgent(), window->MIRunRenameAgent(),
                          window->MIRunEraseAgent(), window->MIDataSaveManagedAgents()})
    EXPECT_FALSE(hidden->isVisible()) << hidden->text().toStdString();

  struct TCase {
    const char* Name;
    QStringList Error; // empty: no second dialog
    bool Made;
  };
  // "theme" differs from the existing table only in case, so names must be compared without regard
  // to case. An empty name ends quietly. A leading digit or a space is invalid, while "Scenario_2"
  // shows that an underscore and a later digit are accepted.
  const TCase cases[] = {
      {"Theme", {Q("Table already exists.")}, false},
      {"theme", {Q("Table already exists.")}, false},
      {"", {}, false},
      {"9Lives", {Q("Invalid table name \"9Lives\".")}, false},
      {"My Table", {Q("Invalid table name \"My Table\".")}, false},
      {"Scenario_2", {}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const qsizetype tables = UserManager->Tables()->Count();
    Script.Shown.clear();
    // The answer has to be queued before the trigger, because the name dialog opens and takes it
    // during that call.
    Script.Answer(Q(c.Name));
    window->MIRunMakeAgent()->trigger();
    ASSERT_GE(Script.Shown.size(), 1);
    EXPECT_EQ(Script.Shown.first().Caption, Q("New Proxy"));
    EXPECT_EQ(Script.Shown.first().Text, QStringList{Q("Name of new database table:")});
    if (c.Error.isEmpty()) {
      EXPECT_EQ(Script.Shown.size(), 1);
    } else {
      ASSERT_EQ(Script.Shown.size(), 2);
      EXPECT_EQ(Script.Last().Caption, Q("Error"));
      EXPECT_EQ(Script.Last().Text, c.Error);
    }
    EXPECT_EQ(UserManager->Tables()->Count(), tables + (c.Made ? 1 : 0));
  }
  EXPECT_NE(UserManager->GetProxyByTable(Q("Scenario_2")), nullptr);
}

TEST_F(ProxyManagerWindowTest, SaveAndBackupFollowTheDatabaseState) {
  OpenDatabases();
  auto* window = Show<TGUIFormSystemProxyManager>(SystemManager);
  ASSERT_NE(window, nullptr);
  const QStringList data = VisibleItems(window, window->PopupMenuData());
  EXPECT_TRUE(data.contains(Q("Backup Database")));
  EXPECT_FALSE(data.contains(Q("Save Managed Agents")));
  EXPECT_TRUE(window->MIDataBackupDatabase()->isEnabled());
  EXPECT_FALSE(window->MIDataSaveDatabase()->isEnabled());
  EXPECT_TRUE(VisibleItems(window, window->PopupMenuRun()).contains(Q("Build Code Constants")));

  // A changed table enables Save Database, which writes it.
  TProxy* frequencies = SystemManager->GetProxyByTable(Q("Frequency"));
  frequencies->Records()->Records(0)->SetName(Q("Renamed"));
  window->ConfigureButtons();
  // Must hold before the trigger below, since a disabled action ignores it and the later checks
  // would then fail for a misleading reason.
  ASSERT_TRUE(window->MIDataSaveDatabase()->isEnabled());
  window->MIDataSaveDatabase()->trigger();
  EXPECT_FALSE(SystemManager->HasModifiedProxies());
  // Reads the file itself, so a cleared modified flag alone can't pass for a save.
  EXPECT_TRUE(FileBytes(SystemFolder + Q("/Frequency.xml")).contains("Renamed"));

  // Without its folder the database is not connected: no backup.
  QDir(SystemFolder).removeRecursively();
  EXPECT_FALSE(SystemManager->CheckConnected());
  window->ConfigureButtons();
  EXPECT_FALSE(window->MIDataBackupDatabase()->isEnabled());
}

TEST_F(ProxyManagerWindowTest, OnlyTheOtherConnectionStateIsOffered) {
  std::optional<TDesktopSandbox> sandbox;
  sandbox.emplace();
  TSystemAgent* system = TSystemAgent::Create(Container.get());
  ASSERT_NE(system, nullptr);
  auto* remote = ::MakeAgent<TRemoteProxyManager>({.Owner = Container.get()});
  auto* window = Show<TGUIFormRemoteProxyManager>(remote);
  ASSERT_NE(window, nullptr);
  TSlot* connected = remote->Slots()->GetSlotByName(Q("Connected"));
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online);
    connected->LogicOff();
    connected->SetVBoolean(online);
    connected->LogicOn();
    const QStringList run = VisibleItems(window, window->PopupMenuRun());
    // Both entries stay visible in either state and only their enabling changes. With online
    // false, Connect is enabled and the other three actions are disabled; with true it is the
    // reverse.
    EXPECT_TRUE(run.contains(Q("Connect (Work Online)")));
    EXPECT_TRUE(run.contains(Q("Disconnect (Work Offline)")));
    EXPECT_EQ(window->MIRunConnect()->isEnabled(), !online);
    EXPECT_EQ(window->MIRunDisconnect()->isEnabled(), online);
    EXPECT_EQ(window->MIRunUpdateTableDefinitions()->isEnabled(), online);
    EXPECT_EQ(window->MIDataBackupDatabase()->isEnabled(), online);
  }
  // Working offline goes through the system agent, which disconnects the manager.
  TSlot* systemOnline = system->Slots()->GetSlotByName(Q("RemoteConnected"));
  // The loop's last pass left the manager connected, so Disconnect is enabled. The agent is set
  // online too; otherwise the GetOnline check below could pass without the command doing anything.
  systemOnline->LogicOff();
  systemOnline->SetVBoolean(true);
  systemOnline->LogicOn();
  window->MIRunDisconnect()->trigger();
  EXPECT_FALSE(system->GetOnline());
  EXPECT_FALSE(remote->Connected());
  window->ConfigureButtons();
  EXPECT_TRUE(window->MIRunConnect()->isEnabled());
  EXPECT_FALSE(window->MIRunDisconnect()->isEnabled());
  // Releases the container while the local sandbox still exists. Left to the fixture, this would
  // happen only after the test body had returned and destroyed the sandbox.
  Container.reset();
}

TEST_F(ProxyManagerWindowTest, UpdateRemoteTableDefinitionsGoesToTheConnectedRemoteManager) {
  OpenDatabases();
  auto* window = Show<TGUIFormUserProxyManager>(UserManager);
  ASSERT_NE(window, nullptr);
  QAction* update = window->MIRunUpdateRemoteTableDefinitions();
  // No remote database: offered, but there is nothing to update.
  EXPECT_TRUE(VisibleItems(window, window->PopupMenuRun()).contains(update->text()));
  EXPECT_FALSE(update->isEnabled());

  auto* remote = ::MakeAgent<TRemoteProxyManager>({.Owner = Container.get()});
  // The window is never handed the remote manager, so the test first makes sure that the directory
  // reports this one.
  ASSERT_EQ(Directory.RemoteManager(), remote);
  TSlot* connected = remote->Slots()->GetSlotByName(Q("Connected"));
  MessageRecorder().SetActive(true);
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online);
    connected->LogicOff();
    connected->SetVBoolean(online);
    connected->LogicOn();
    // Emits the menu's signal by hand, which makes the window bring the action's state up to date
    // without opening a menu.
    window->PopupMenuRun()->aboutToShow();
    EXPECT_EQ(update->isEnabled(), online);
    // Cleared after the slot change and the menu refresh, so only messages sent by the trigger are
    // counted.
    MessageRecorder().Clear();
    window->MIRunUpdateRemoteTableDefinitions()->trigger();
    int toRemote = 0;
    for (qsizetype i = 0; i < MessageRecorder().Count(); ++i) {
      const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
      // Holds in both passes: the request must arrive as msgUpdateTableDefinitions with the remote
      // manager as first addressee, once when online and not at all when offline.
      EXPECT_NE(package->Msg.ID, msgUpdateRemoteDefinitions);
      if (package->Msg.ID == msgUpdateTableDefinitions && package->Addressee(0) == remote)
        ++toRemote;
    }
    EXPECT_EQ(toRemote, online ? 1 : 0);
  }
  // The recorder is reached through a global function, so it is stopped and emptied to keep these
  // messages out of later tests.
  MessageRecorder().SetActive(false);
  MessageRecorder().Clear();
}

} // namespace
