// Program updates as the user reaches them: the silent check at start-up shows the status-bar
// panel for a newer version on the configured server, and "Help" › "Look for Updates" and
// "Install Updates" ask what the update agent asks.
#include "MainWindowFixture.h"
#include "TestPeer.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/system/all_Security.h"
#include "storage/update/vqn_UpdateAgent.h"
#include "storage/update/vqn_UpdatePackage.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

namespace {

class TUpdatesThroughMenusTest : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    SetBuiltInKeyText(QStringLiteral("menu update key"));
    QDir(FServerRoot.path()).mkpath(QStringLiteral("html/pemla/bin/update"));
    ASSERT_TRUE(
        FServer.Start(QStringLiteral("ftp_test_server.py"),
                      {FServerRoot.path(), QStringLiteral("reader"), QStringLiteral("ro")}));
  }
  void TearDown() override {
    TMainWindowTest::TearDown();
    SetBuiltInKeyText(QString());
  }
  // A signed package of that version on the server, and the installation's settings for it.
  void PublishAndConfigure(const QString& AVersion) {
    const QByteArray privateKey(32, '\x42');
    const QString folder = FServerRoot.filePath(QStringLiteral("html/pemla/bin/update"));
    const QString package = folder + QStringLiteral("/pemla_update.zip");
    ASSERT_TRUE(MakeNamedZip(package, UpdatePackage::Members()));
    WriteBytes(folder + QStringLiteral("/pemla_update.ver"),
               UpdatePackage::VersionFileText(AVersion,
                                              UpdatePackage::Sign(package, AVersion, privateKey)));
    WriteBytes(HomePath() + QStringLiteral("/update.conf"),
               "[General]\nHost=127.0.0.1\nPort=" + QByteArray::number(FServer.Port("PORT")) +
                   "\nUser=reader\nPassword=" + EncryptWithBuiltInKey(Q("ro"))->toLatin1() +
                   "\nPublicKey=" + UpdatePackage::PublicKeyOf(privateKey).toBase64() + '\n');
  }

  QTemporaryDir FServerRoot;
  TPeer FServer;
};

} // namespace

TEST_F(TUpdatesThroughMenusTest, NewerVersionShowsThePanelAndTheHelpMenuAsks) {
  PublishAndConfigure(Q("99.0.0.1"));
  Start();
  ASSERT_NE(TUpdateAgent::Instance(), nullptr);
  EXPECT_EQ(TUpdateAgent::Instance()->LatestVersion(), Q("99.0.0.1"));
  EXPECT_TRUE(Main->PanelStatusUpdate()->isVisibleTo(Main));
  EXPECT_TRUE(Dialog.Texts.isEmpty());

  QAction* look = MenuEntry("MenuHelp", Q("Look for Updates"));
  ASSERT_NE(look, nullptr);
  look->trigger();
  ASSERT_FALSE(Dialog.Texts.isEmpty());
  EXPECT_EQ(Dialog.Texts.last(), Q("A new version of PEMLA is available.|Start download now?"));

  // Nothing downloaded yet: nothing to install, and the agent itself asks whether to look on the
  // internet.
  QAction* install = MenuEntry("MenuHelp", Q("Install Updates"));
  ASSERT_NE(install, nullptr);
  emit Main->Menu(Q("MenuHelp"))->aboutToShow();
  EXPECT_FALSE(install->isEnabled());
  TUpdateAgent::Instance()->Messenger()->Send(msgInstallUpdate, TContact(TUpdateAgent::Instance()));
  EXPECT_EQ(Dialog.Captions.last(), Q("Confirmation"));
  EXPECT_EQ(Dialog.Texts.last(),
            Q("No local update files found.|Check the internet for PEMLA updates?"));

  // A downloaded and checked package enables the command the next time the menu opens.
  TUpdateAgent::Instance()->FetchPackage();
  ASSERT_TRUE(TUpdateAgent::Instance()->InstallablePackage());
  emit Main->Menu(Q("MenuHelp"))->aboutToShow();
  EXPECT_TRUE(install->isEnabled());
  Dialog.Texts.clear();
  install->trigger();
  ASSERT_FALSE(Dialog.Texts.isEmpty());
  EXPECT_NE(Dialog.Texts.last(),
            Q("No local update files found.|Check the internet for PEMLA updates?"));
}

TEST_F(TUpdatesThroughMenusTest, NoServerOrNoNewVersionKeepsThePanelHidden) {
  // Without settings the check is silent; then with a published version that is not newer.
  Start();
  EXPECT_FALSE(Main->PanelStatusUpdate()->isVisibleTo(Main));
  EXPECT_TRUE(TUpdateAgent::Instance()->LatestVersion().isEmpty());
  Main->close();
  delete Main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  PublishAndConfigure(Q("0.0.0.1"));
  Start();
  EXPECT_EQ(TUpdateAgent::Instance()->LatestVersion(), Q("0.0.0.1"));
  EXPECT_FALSE(Main->PanelStatusUpdate()->isVisibleTo(Main));
  EXPECT_TRUE(Dialog.Texts.isEmpty());
}

TEST_F(TUpdatesThroughMenusTest, LookingForUpdatesWithoutAServerSaysThatNoneIsSet) {
  Start();
  QAction* look = MenuEntry("MenuHelp", Q("Look for Updates"));
  ASSERT_NE(look, nullptr);
  Dialog.Texts.clear();
  look->trigger();
  ASSERT_EQ(Dialog.Texts.size(), 1);
  const QString text = Dialog.Texts.last();
  EXPECT_TRUE(text.contains(Q("No update server is configured"))) << text.toStdString();
  // Trying again later changes nothing.
  EXPECT_FALSE(text.contains(Q("try again later"))) << text.toStdString();
}
