// The program against a private MariaDB server, as its users reach it: going online, logging in,
// the administrator making the server's tables, records uploaded from one table's window and
// downloaded again.
#include "MainWindowOnServerFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Passwords.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "shell/vqn_GUIFormMain.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/vqn_Agents_LocalUserProxy.h"
#include "storage/vqn_UserAgent.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

class TMainWindowExchangeTest : public TMainWindowOnServerTest {
protected:
  // Goes online, confirming the question, and logs in with the account.
  void GoOnline(const QString& AAccount, const QString& APassword) {
    Script.Answer(QString());
    Script.Login(AAccount, APassword);
    Main->Action(Q("ActionChangeNetworkConnection"))->trigger();
    QApplication::processEvents();
  }
};

TEST_F(TMainWindowExchangeTest,
       OnlineTheAdministratorMakesTheTablesAndRecordsTravelFromTheWindows) {
  Main = MakeGUIForm<TGUIFormMain>();
  Services().DialogPresenter = &Script;
  Main->show();
  ASSERT_FALSE(Main->CriticalError());
  EXPECT_EQ(Main->Action(Q("ActionChangeNetworkConnection"))->text(), Q("&Work Online"));
  EXPECT_FALSE(Main->Action(Q("ActionDevelop"))->isVisible());
  SetUpSharedDatabase();
  EXPECT_EQ(Main->Action(Q("ActionChangeNetworkConnection"))->text(), Q("&Work Online"));
  Script.Shown.clear();

  GoOnline(Q("admin@example.org"), Q("admin"));
  ASSERT_GE(Script.Shown.size(), 2);
  EXPECT_EQ(Script.Shown.at(0).Caption, Q("Remote Connection"));
  EXPECT_TRUE(Script.Shown.at(1).LoginMode);
  TUserAgent* user = TUserAgent::Instance();
  ASSERT_TRUE(user->GetLoggedIn());
  EXPECT_EQ(user->GetUserID(), Q("1"));
  EXPECT_EQ(Main->Action(Q("ActionChangeNetworkConnection"))->text(), Q("&Work Offline"));
  EXPECT_TRUE(Main->Action(Q("ActionRemoteSnapshot"))->isEnabled());
  // The developer's menu shows to the administrator and holds the command for the server's tables.
  ASSERT_TRUE(Main->Action(Q("ActionDevelop"))->isVisible());
  ASSERT_TRUE(Main->Action(Q("ActionUpdateRemoteTableDefinitions"))->isEnabled());
  SaveShot(Main, Q("main_online.png"));

  // The administrator makes the server's tables from the local ones.
  Main->Action(Q("ActionUpdateRemoteTableDefinitions"))->trigger();
  const QStringList tables = RemoteServer()->Query(
      Q("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA='pemla'"));
  EXPECT_TRUE(tables.contains(Q("Theme")) && tables.contains(Q("DataItem")))
      << tables.join(Q(",")).toStdString();
  // Offline and online again, the stores of every table are there.
  Main->Action(Q("ActionChangeNetworkConnection"))->trigger();
  EXPECT_EQ(Main->Action(Q("ActionChangeNetworkConnection"))->text(), Q("&Work Online"));
  GoOnline(Q("admin@example.org"), Q("admin"));
  TRemoteProxyManager* remote = Remote();
  ASSERT_NE(remote, nullptr);
  ASSERT_TRUE(remote->Connected());
  ASSERT_NE(remote->GetProxyByTable(Q("Theme")), nullptr);

  // A new theme, published to everybody, goes up from the table's window.
  QAction* themeEntry = Entry(Main->Menu(Q("ActionMenuShowUserMetadata")), Q("Theme"));
  ASSERT_NE(themeEntry, nullptr);
  themeEntry->trigger();
  auto* themes = dynamic_cast<TLocalUserProxy*>(Services().Stores->GetUserProxyByTable(Q("Theme")));
  ASSERT_NE(themes, nullptr);
  TRecord* energy = nullptr;
  ASSERT_EQ(themes->MakeRecord(nullptr, energy), QString());
  energy->SetName(Q("Energy"));
  energy->SetPermRead(Q(",D0,"));
  themes->Slots()->GetSlotByName(Q("Upload Records"))->SetValue(energy->ID());
  QPointer<TGUIFormAgent> window = qobject_cast<TGUIFormAgent*>(themes->GUI());
  ASSERT_NE(window, nullptr);
  window->RestoreSlots();
  window->SetActivePage(window->PageExchange());
  QApplication::processEvents();
  ASSERT_TRUE(window->ToolButtonExchangeUpload()->isEnabled());
  SaveShot(window, Q("theme_exchange.png"));
  window->ToolButtonExchangeUpload()->click();
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT Name_EN FROM pemla_data.Theme WHERE ID='") +
                                  energy->ID() + Q("'")),
            QStringList{Q("Energy")});

  // The analyst, with his own account, reads it: gone from his local table, it comes down again.
  Main->Action(Q("ActionChangeNetworkConnection"))->trigger();
  UseAccount(Q("ana@example.org"), Q("ana"));
  GoOnline(Q("ana@example.org"), Q("ana"));
  ASSERT_EQ(user->GetUserID(), Q("5"));
  const QString id = energy->ID();
  themes->Records()->RemoveRecordByID(id);
  Main->Action(Q("ActionRemoteSnapshot"))->trigger();
  ASSERT_NE(themes->RemoteProxy()->Records()->GetByID(id), nullptr);
  themes->Slots()->GetSlotByName(Q("Download Records"))->SetValue(id);
  window->RestoreSlots();
  window->SetActivePage(window->PageExchange());
  QApplication::processEvents();
  ASSERT_TRUE(window->ToolButtonExchangeDownload()->isEnabled());
  window->ToolButtonExchangeDownload()->click();
  ASSERT_NE(themes->Records()->GetByID(id), nullptr);
  EXPECT_EQ(themes->Records()->GetByID(id)->Name(), Q("Energy"));
}

} // namespace
