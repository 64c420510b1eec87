// The update agent against a loopback FTP server: version checks, signed packages fetched,
// checked, staged and handed to a stand-in updater, refused packages, the developer's upload.
#include "FakeManagers.h"
#include "FakeServices.h"
#include "TestPeer.h"
#include "TestUtils.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_Security.h"
#include "core/system/vqn_Progress.h"
#include "storage/update/vqn_UpdateAgent.h"
#include "storage/update/vqn_UpdatePackage.h"
#include "storage/vqn_LocalProxyManager.h"
#include "storage/vqn_SystemAgent.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The path is relative to the folder the test servers share out, FRoot.
const QString UpdateRemoteFolder = QStringLiteral("html/pemla/bin/update");
// A fixed key gives the tests a known pair: packages are signed with it, and its public half goes
// into the settings.
const QByteArray UpdateTestPrivateKey = QByteArray(32, '\x5a');

// Every file below the folder, relative to it, sorted.
QStringList UpdateFilesBelow(const QString& AFolder) {
  // AFolder must come without a trailing slash, because its length plus one is cut off:
  // "/a/b/x.txt" below "/a" becomes "b/x.txt". Hidden files are listed so that leftovers cannot
  // escape a test. The iterator promises no order, hence the sort. A missing folder gives an empty
  // list.
  QStringList names;
  QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    names << it.next().mid(AFolder.size() + 1);
  names.sort();
  return names;
}

// Plays a user who presses ESC at the first chance. SetPosition keeps the position,
// ProcessMessages copies it to Break, and BreakPosition then reports it, which the progress takes
// as a cancel.
class TUpdateProgressWindow : public IProgressWindow {
public:
  void InitWindow(const QString&, const QString&) override {}
  void SetCaption(const QString&) override {}
  void SetMaximum(int) override {}
  void SetPosition(int APosition) override { Position = APosition; }
  void SetWaitText(const QString&) override {}
  bool IsShowing() const override { return false; }
  void ShowWindow() override {}
  void HideWindow() override {}
  void TakeFocus() override {}
  int BreakPosition() const override { return Break; }
  void ProcessMessages() override { Break = Position; } // ESC, confirmed
  void SetWaitCursor(bool) override {}
  int Position{0};
  // A value of -1 stands for no break, until messages are processed for the first time.
  int Break{-1};
};

// What a progress window showed: each position with the caption it was shown under.
class TUpdateRecordingProgressWindow : public IProgressWindow {
public:
  void InitWindow(const QString& ACaption, const QString&) override { Caption = ACaption; }
  void SetCaption(const QString& ACaption) override { Caption = ACaption; }
  void SetMaximum(int) override {}
  void SetPosition(int APosition) override {
    // An entry reads like "Building update package 95". Captions contain spaces and may contain
    // numbers, so a reader has to take the position from behind the last space.
    Shown << Caption + QLatin1Char(' ') + QString::number(APosition);
  }
  void SetWaitText(const QString&) override {}
  bool IsShowing() const override { return Showing; }
  void ShowWindow() override { Showing = true; }
  void HideWindow() override { Showing = false; }
  void TakeFocus() override {}
  // This window never asks for a cancel, so the work it watches runs to its end.
  int BreakPosition() const override { return -1; }
  void ProcessMessages() override {}
  void SetWaitCursor(bool) override {}
  QString Caption;
  QStringList Shown;
  bool Showing{false};
};

// Each reading of the clock is a second later, so that the progress looks for ESC at once.
class TUpdateTickingClock : public IClock {
public:
  // A day is 1.0, so 1.0 / 86400 is one second. The time moves on with each reading and not with
  // real time, so a test need not wait.
  TDateTime Now() const override { return FNow += 1.0 / 86400; }

private:
  // Mutable because Now is const in the interface but has to advance the time.
  mutable TDateTime FNow{45000.5};
};

// The servers and their folder are shared by the tests of the suite, since starting them is slow
// compared with a test; the container, the agents, the settings and the published files are made
// anew for each test.
class TUpdateAgentTest : public TPemlaTest {
protected:
  static void SetUpTestSuite() {
    // The folder must exist before the servers start, because they get its path as an argument.
    FRoot = std::make_unique<QTemporaryDir>();
    QDir(FRoot->path()).mkpath(UpdateRemoteFolder);
    FServer = std::make_unique<TPeer>();
    ASSERT_TRUE(FServer->Start(QStringLiteral("ftp_test_server.py"),
                               {FRoot->path(), QStringLiteral("pemla"), QStringLiteral("secret")}));
    // The second server shares the same folder and account but has a certificate, so whatever is
    // published can be fetched from either one.
    FSecureServer = std::make_unique<TPeer>();
    ASSERT_TRUE(
        FSecureServer->Start(QStringLiteral("ftp_test_server.py"),
                             {FRoot->path(), QStringLiteral("pemla"), QStringLiteral("secret"),
                              FixturePath(QStringLiteral("ftps_loopback_127001.pem"))}));
  }
  static void TearDownTestSuite() {
    // The servers end before the folder they serve is deleted.
    FServer.reset();
    FSecureServer.reset();
    FRoot.reset();
  }

  void SetUp() override {
    TPemlaTest::SetUp();
    // The key text comes before WriteSettings, which encrypts the password with it; the agent
    // needs the same key to read it back.
    SetBuiltInKeyText(QStringLiteral("update test key"));
    FServices.DialogPresenter = &Dialog;
    Services().DialogPresenter = &Dialog;
    // The server's folder outlives a test, so files published by the one before are removed.
    for (const QString& name : QDir(Remote()).entryList(QDir::Files))
      QFile::remove(Remote() + QLatin1Char('/') + name);
    WriteSettings({});
    Container = std::make_unique<TAgentContainer>();
    System = TSystemAgent::Create(Container.get());
    Agent = MakeAgent<TUpdateAgent>({.Owner = Container.get()});
    Agent->Slots()->GetSlotByName(QStringLiteral("Version"))->SetValue(QStringLiteral("2.1.0.5"));
  }
  void TearDown() override {
    // The windows are locals of the tests. They are detached here as well, because a failed ASSERT
    // leaves a test before its own lines do it.
    Progress().SetGUI(nullptr);
    Progress().SetEnabled(false);
    Container.reset();
    SetBuiltInKeyText(QString());
    TPemlaTest::TearDown();
  }

  static QString Remote() { return FRoot->path() + QLatin1Char('/') + UpdateRemoteFolder; }
  QString Home() const { return HomePath(); }
  QString Marker() const {
    return TUpdateAgent::StagingFolder() + QStringLiteral("/updater-ran.txt");
  }

  // The installation's update settings; AChanges replace or add keys.
  void WriteSettings(const QList<QPair<QString, QString>>& AChanges) {
    // Each call starts from these defaults, so changes do not add up: after a call that sets Port,
    // a call without it is back at the plain server.
    QList<QPair<QString, QString>> values = {
        {QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("Port"), QString::number(FServer->Port("PORT"))},
        {QStringLiteral("User"), QStringLiteral("pemla")},
        {QStringLiteral("Password"), *EncryptWithBuiltInKey(QStringLiteral("secret"))},
        {QStringLiteral("PublicKey"),
         QString::fromLatin1(UpdatePackage::PublicKeyOf(UpdateTestPrivateKey).toBase64())},
        {QStringLiteral("Updater"), FixturePath(QStringLiteral("updater_stand_in.py"))},
        {QStringLiteral("SigningKey"), Home() + QStringLiteral("/signing.key")},
    };
    // A key already in the list gets the new value; others, such as CA or RequireTLS, are
    // appended. The comma joins both assignments under the one if.
    for (const auto& change : AChanges) {
      bool replaced = false;
      for (auto& value : values)
        if (value.first == change.first) value.second = change.second, replaced = true;
      if (!replaced) values << change;
    }
    QByteArray text = "[General]\n";
    for (const auto& value : values)
      text += value.first.toUtf8() + '=' + value.second.toUtf8() + '\n';
    // The whole file is replaced. Tests do this while the agent exists, and the next check already
    // follows the new values.
    WriteBytes(Home() + QStringLiteral("/update.conf"), text);
    WriteBytes(Home() + QStringLiteral("/signing.key"), UpdateTestPrivateKey.toBase64() + '\n');
    // A private key belongs to its owner alone, so the file loses the rights of group and others.
    QFile::setPermissions(Home() + QStringLiteral("/signing.key"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }

  // A package of the four members (plus AExtra names, see make_zip.py) signed for AVersion, and
  // its version file, on the server.
  void Publish(const QString& AVersion, const QStringList& AExtra = {}) {
    const QString package = Remote() + QLatin1Char('/') + UpdatePackage::PackageFileName;
    // A failed ASSERT here leaves only Publish; the calling test runs on with what is on the
    // server.
    ASSERT_TRUE(MakeNamedZip(package, UpdatePackage::Members() + AExtra));
    // The signature covers the finished archive together with the version, so the archive must be
    // complete before it is signed, and the version file comes last.
    const QByteArray signature = UpdatePackage::Sign(package, AVersion, UpdateTestPrivateKey);
    ASSERT_EQ(signature.size(), 64);
    WriteBytes(Remote() + QLatin1Char('/') + UpdatePackage::VersionFileName,
               UpdatePackage::VersionFileText(AVersion, signature));
  }
  // The handler is called directly, so its dialogs and downloads are over when Send returns.
  void Send(qint32 AMessageID) {
    TAgentMessage message;
    message.ID = AMessageID;
    Agent->MessageHandler(message);
  }
  // The updater runs apart from the program; it is given a moment to leave its mark.
  bool UpdaterRan() const {
    // At most 100 waits of 50 ms, five seconds in all; the loop ends as soon as the file is there.
    // The result is asked once more afterwards, so a timeout returns false.
    for (int i = 0; i < 100 && !QFileInfo::exists(Marker()); ++i)
      QThread::msleep(50);
    return QFileInfo::exists(Marker());
  }

  static std::unique_ptr<QTemporaryDir> FRoot;
  static std::unique_ptr<TPeer> FServer;
  static std::unique_ptr<TPeer> FSecureServer;
  TScriptedDialog Dialog;
  std::unique_ptr<TAgentContainer> Container;
  TSystemAgent* System{nullptr};
  TUpdateAgent* Agent{nullptr};
};
// Static members declared in the class need a definition outside it. They stay empty until
// SetUpTestSuite fills them.
std::unique_ptr<QTemporaryDir> TUpdateAgentTest::FRoot;
std::unique_ptr<TPeer> TUpdateAgentTest::FServer;
std::unique_ptr<TPeer> TUpdateAgentTest::FSecureServer;

} // namespace

TEST(TUpdateVersions, CompareAsNumbers) {
  const struct {
    const char* Latest;
    const char* Installed;
    bool Newer;
  } cases[] = {
      {"2.1.0.6", "2.1.0.5", true},  {"2.1.0.4", "2.1.0.5", false}, {"2.1.0.5", "2.1.0.5", false},
      {"2.10.0.0", "2.9.9.9", true}, {"2.1", "2.1.0.0", false},     {"2.1.0.1", "2.1", true},
      {"abc", "2.1.0.5", false},     {"", "2.1.0.5", false},        {"3.0.0.0", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Latest) + " over " + c.Installed);
    EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.Latest), QString::fromLatin1(c.Installed)),
              c.Newer);
  }
}

TEST_F(TUpdateAgentTest, SilentCheckReadsThePublishedVersionAndOnlyAHigherOneIsNew) {
  const struct {
    const char* Published;
    bool New;
  } cases[] = {{"2.1.0.6", true}, {"2.1.0.5", false}, {"2.1.0.4", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Published);
    Publish(QString::fromLatin1(c.Published));
    Agent->CheckVersion();
    // The published version is remembered even when it is lower; only HasNewVersion weighs it
    // against the installed one.
    EXPECT_EQ(Agent->LatestVersion(), QString::fromLatin1(c.Published));
    EXPECT_EQ(Agent->HasNewVersion(), c.New);
  }
  EXPECT_TRUE(Dialog.Shown.isEmpty());

  // Asked, an equal version is congratulated, word for word.
  Send(msgLookForUpdate);
  ASSERT_EQ(Dialog.Shown.size(), 1);
  EXPECT_EQ(Dialog.Shown.last().Caption, Q("Information"));
  EXPECT_EQ(Dialog.Shown.last().Text,
            QStringList{Q("Congratulations, you are running the latest verion of PEMLA.")});
}

TEST_F(TUpdateAgentTest, UnreachableServerOrWrongPasswordLeavesLatestVersionEmpty) {
  Publish(Q("2.1.0.6"));
  // Nobody listens on port 1.
  const QList<QList<QPair<QString, QString>>> settings = {
      {{Q("Port"), Q("1")}},
      {{Q("Password"), *EncryptWithBuiltInKey(Q("wrong"))}},
  };
  // Each row makes one change to the defaults: the first finds no server, the second finds one
  // that refuses the account.
  for (const auto& change : settings) {
    SCOPED_TRACE(change.first().first.toStdString());
    WriteSettings(change);
    Dialog.Shown.clear();
    QElapsedTimer timer;
    timer.start();
    Agent->CheckVersion();
    // The limit of eight seconds keeps a silent check from holding up the program when the server
    // cannot be reached.
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_TRUE(Agent->LatestVersion().isEmpty());
    EXPECT_FALSE(Agent->HasNewVersion());
    EXPECT_TRUE(Dialog.Shown.isEmpty());
    // Asked, the user is told.
    Send(msgLookForUpdate);
    ASSERT_EQ(Dialog.Shown.size(), 1);
    EXPECT_EQ(Dialog.Shown.last().Caption, Q("Error"));
    // The middle line depends on the cause and is left out in the loop. value() gives an empty
    // string for a missing line, so a shorter text fails the check and does not crash the test.
    EXPECT_EQ(Dialog.Shown.last().Text.value(0), Q("Unable to run download:"));
    EXPECT_EQ(Dialog.Shown.last().Text.value(2), Q("Please try again later."));
  }
  // After the loop the last dialog is that of the second row, the wrong password.
  EXPECT_EQ(Dialog.Shown.last().Text.value(1), Q("The server refused the user name or password."));
}

TEST_F(TUpdateAgentTest, SecureServerIsUsedWhenItOffersTLS) {
  Publish(Q("2.1.0.6"));
  // What was published stands in the folder of both servers, so only the port has to change.
  const QString securePort = QString::number(FSecureServer->Port("PORT"));
  // The server's certificate is trusted: TLS goes through.
  WriteSettings(
      {{Q("Port"), securePort}, {Q("CA"), FixturePath(Q("ftps_loopback_127001_ca.pem"))}});
  Agent->CheckVersion();
  EXPECT_EQ(Agent->LatestVersion(), Q("2.1.0.6"));
  // Without trusting it, the offered TLS is still taken, and fails: nothing goes in the clear.
  WriteSettings({{Q("Port"), securePort}});
  Agent->CheckVersion();
  EXPECT_TRUE(Agent->LatestVersion().isEmpty());
  // A plain server is refused where TLS is required, and the user is told so.
  WriteSettings({{Q("RequireTLS"), Q("true")}});
  // The last settings name no port, so the agent is back at the plain server, which offers no TLS.
  Agent->CheckVersion();
  EXPECT_TRUE(Agent->LatestVersion().isEmpty());
  Send(msgLookForUpdate);
  ASSERT_EQ(Dialog.Shown.size(), 1);
  // The text names host and port, so the user can see which server is meant.
  EXPECT_EQ(Dialog.Shown.at(0).Text.value(1),
            Q("The server 127.0.0.1:") + QString::number(FServer->Port("PORT")) +
                Q(" offers no TLS, and RequireTLS is set: nothing was sent."));
}

TEST_F(TUpdateAgentTest, NewVersionIsFetchedCheckedStagedAndHandedToTheUpdater) {
  Publish(Q("2.1.0.6"));
  WriteBytes(System->IniFolder() + Q("/Time.ini"), "settings");
  Dialog.Answers << TScriptedDialog::TAnswer{drFirst}  // download now
                 << TScriptedDialog::TAnswer{drFirst}; // close and install
  Send(msgLookForUpdate);
  // At least two dialogs are needed to read their texts; that there was no third is checked only
  // afterwards, when the texts have already been reported.
  ASSERT_GE(Dialog.Shown.size(), 2);
  EXPECT_EQ(Dialog.Shown.at(0).Text,
            QStringList({Q("A new version of PEMLA is available."), Q("Start download now?")}));
  EXPECT_EQ(Dialog.Shown.at(1).Text,
            QStringList({Q("PEMLA must shut down in order to install updates."),
                         Q("All unsaved project data will be lost."),
                         Q("Continue the update process?")}));
  ASSERT_EQ(Dialog.Shown.size(), 2);
  ASSERT_TRUE(UpdaterRan());
  // The updater receives two arguments and writes one per line: where the new files lie and where
  // the program is installed.
  EXPECT_EQ(ReadBytes(Marker()), (TUpdateAgent::StagingFolder() + QLatin1Char('\n') +
                                  TSystemAgent::ApplicationFolder() + QLatin1Char('\n'))
                                     .toUtf8());
  // The expected names are sorted because UpdateFilesBelow returns them sorted. Apart from the
  // updater's own mark, the folder holds the members and nothing else.
  QStringList staged = UpdatePackage::Members() << Q("updater-ran.txt");
  staged.sort();
  EXPECT_EQ(UpdateFilesBelow(TUpdateAgent::StagingFolder()), staged);
  // The additional mark does not matter: what counts is that the members are there.
  EXPECT_TRUE(Agent->InstallablePackage());
  // The application was backed up before.
  EXPECT_TRUE(QFileInfo::exists(System->LastBackupFile()));

  // "Install Updates" with one member missing asks whether to look on the internet.
  QFile::remove(TUpdateAgent::StagingFolder() + Q("/pemla1.exe"));
  // One missing member is enough to make the staged package unusable.
  EXPECT_FALSE(Agent->InstallablePackage());
  Dialog.Shown.clear();
  Send(msgInstallUpdate);
  // The question gets no answer here, so no look at the server follows and it remains the only
  // dialog.
  ASSERT_EQ(Dialog.Shown.size(), 1);
  EXPECT_EQ(Dialog.Shown.at(0).Caption, Q("Confirmation"));
  EXPECT_EQ(Dialog.Shown.at(0).Text, QStringList({Q("No local update files found."),
                                                  Q("Check the internet for PEMLA updates?")}));
}

TEST_F(TUpdateAgentTest, RefusedPackagesLeaveNothingAndStartNoUpdater) {
  // Publish signs after the extra entries are packed, so in the last three rows the signature is
  // valid and the refusal comes from the entry alone. Only the tampered row breaks the signature.
  const struct {
    const char* Case;
    QStringList Extra;
    bool Tamper;
    const char* Error;
  } cases[] = {
      {"tampered", {}, true, "Reason: The update package's signature is not valid."},
      {"parent entry",
       {Q("../escaped.txt")},
       false,
       "Reason: The update package holds an entry outside its folder: ../escaped.txt"},
      {"absolute entry",
       {Q("/tmp/pemla-absolute.txt")},
       false,
       "Reason: The update package holds an entry outside its folder: /tmp/pemla-absolute.txt"},
      {"link entry", {Q("link:helper")}, false, "Reason: The update package holds a link: helper"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    Publish(Q("2.1.0.6"), c.Extra);
    if (c.Tamper) {
      const QString package = Remote() + QLatin1Char('/') + UpdatePackage::PackageFileName;
      QByteArray bytes = ReadBytes(package);
      // Flipping one bit after signing leaves the size and the other bytes as they were; even so
      // small a change must be noticed.
      bytes[40] = char(bytes.at(40) ^ 0x01);
      WriteBytes(package, bytes);
    }
    Dialog.Shown.clear();
    EXPECT_FALSE(Agent->FetchPackage());
    ASSERT_EQ(Dialog.Shown.size(), 1);
    EXPECT_EQ(Dialog.Shown.at(0).Caption, Q("Error"));
    // The download worked: the package itself was refused, and a retry would not help.
    EXPECT_EQ(
        Dialog.Shown.at(0).Text,
        QStringList({Q("The downloaded update package was refused and deleted."),
                     QString::fromLatin1(c.Error), Q("Downloading it again will not help.")}));
    // A refusal must leave no trace: no store, nothing at the places the outside entries point to,
    // and no download in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(TUpdateAgent::UpdateStore()));
    EXPECT_FALSE(QFileInfo::exists(Home() + Q("/_system/escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(Q("/tmp/pemla-absolute.txt")));
    EXPECT_TRUE(UpdateFilesBelow(System->TemporaryFolder()).isEmpty());
    EXPECT_FALSE(Agent->InstallablePackage());
  }
  // An older package, though well signed, is not installed over a newer program.
  Publish(Q("2.1.0.4"));
  Dialog.Shown.clear();
  EXPECT_FALSE(Agent->FetchPackage());
  // This package passes the signature check, so its version is what it fails on. Otherwise an old
  // signed package could be used to bring back an old program.
  EXPECT_EQ(Dialog.Shown.at(0).Text.value(1),
            Q("Reason: The update package's version 2.1.0.4 is not above the installed version "
              "2.1.0.5."));
  EXPECT_FALSE(QFileInfo::exists(TUpdateAgent::UpdateStore()));
}

TEST_F(TUpdateAgentTest, EscCancelsTheDownload) {
  // Large enough for several progress calls.
  const QString package = Remote() + QLatin1Char('/') + UpdatePackage::PackageFileName;
  // The content is a byte pattern and no archive. That does not matter, because the download is
  // cancelled before anything is unpacked.
  WriteBytes(package, BytePattern(20000000));
  WriteBytes(Remote() + QLatin1Char('/') + UpdatePackage::VersionFileName,
             UpdatePackage::VersionFileText(
                 Q("2.1.0.6"), UpdatePackage::Sign(package, Q("2.1.0.6"), UpdateTestPrivateKey)));
  TUpdateProgressWindow window;
  TUpdateTickingClock clock;
  // The ticking clock makes the progress look for ESC at once. It is a local, so the fixture's
  // clock is put back right after the download.
  Services().Clock = &clock;
  Progress().SetGUI(&window);
  Progress().SetEnabled(true);
  EXPECT_FALSE(Agent->FetchPackage());
  Services().Clock = &FClock;
  ASSERT_EQ(Dialog.Shown.size(), 1);
  // The cancel is told as an error of the download, not as a refused package, whose text would say
  // that another try is useless.
  EXPECT_EQ(Dialog.Shown.at(0).Text.value(1), Q("Error: Download cancelled."));
  EXPECT_FALSE(QFileInfo::exists(TUpdateAgent::UpdateStore()));
  // The part already received is deleted as well.
  EXPECT_TRUE(UpdateFilesBelow(System->TemporaryFolder()).isEmpty());
}

TEST_F(TUpdateAgentTest, FailedBackupAnsweredNoStartsNoUpdater) {
  Publish(Q("2.1.0.6"));
  // The backup's archive cannot be written where a folder of its name stands.
  QDir(Home()).mkpath(TSystemAgent::TimeStampBackupFileName(Q("pemla-backup.zip")));
  // The second button is No. One answer is enough, because FetchPackage does not first ask whether
  // to download; that question belongs to the message.
  Dialog.Answers << TScriptedDialog::TAnswer{drSecond};
  EXPECT_FALSE(Agent->FetchPackage());
  ASSERT_EQ(Dialog.Shown.size(), 1);
  EXPECT_EQ(Dialog.Shown.at(0).Text,
            QStringList({Q("Application backup failed."), Q("Continue update process?")}));
  EXPECT_FALSE(QFileInfo::exists(Marker()));
  // The package stays, checked and staged, for a later install.
  EXPECT_TRUE(Agent->InstallablePackage());
}

TEST_F(TUpdateAgentTest, UploadAsksTheAccountAndPutsBothFilesOnTheServer) {
  const QString setup = Home() + Q("/setup");
  const QString update = Home() + Q("/update");
  // Only the setup folder is set at first; the update folder is left empty on purpose for the
  // first attempt.
  System->Slots()->GetSlotByName(Q("Setup Folder"))->SetValue(setup);
  // An empty update folder would clean the current folder: refused.
  Dialog.Login(Q("pemla"), Q("secret"));
  EXPECT_FALSE(Agent->UploadPackage());
  // The folders are checked before the account is asked for, so the user types no password in
  // vain.
  EXPECT_TRUE(Dialog.Shown.isEmpty());
  EXPECT_TRUE(InfoTexts().join(QLatin1Char('\n')).contains(Q("No \"Update Folder\" is set.")));

  System->Slots()->GetSlotByName(Q("Update Folder"))->SetValue(update);
  QDir().mkpath(setup + Q("/Repositories/Metadata/userXML"));
  QDir().mkpath(update);
  // The setup folder gets what the package is built from: a user table and a program named like
  // the running executable, which here is the test itself.
  WriteBytes(setup + Q("/Repositories/Metadata/userXML/User.xml"), "<xml/>");
  WriteBytes(setup + Q("/") + QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
             "program");
  // This file should be gone after the build, which proves that the folder is cleaned.
  WriteBytes(update + Q("/stale.txt"), "stale");
  // There is no system proxy manager in the container yet, so the system database cannot be
  // packed. The manager made below removes this cause.
  EXPECT_FALSE(Agent->BuildPackage());
  EXPECT_TRUE(InfoTexts()
                  .join(QLatin1Char('\n'))
                  .contains(Q("Unable to create system database zip file.")));

  auto* systemProxies = MakeAgent<TSystemProxyManager>({.Owner = Container.get()});
  systemProxies->SetDatabaseFolder(Home() + Q("/sysdb"));
  QDir().mkpath(Home() + Q("/sysdb"));
  WriteBytes(Home() + Q("/sysdb/Table.xml"), "<table/>");
  Dialog.Shown.clear();
  Dialog.Login(Q("pemla"), Q("secret"));
  // The package's build shows its progress, the archive's share as it is written.
  WriteBytes(setup + Q("/") + QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
             BytePattern(3000000));
  // The window and the clock are locals, so both are detached again right after the upload.
  TUpdateRecordingProgressWindow window;
  TUpdateTickingClock clock;
  Services().Clock = &clock;
  Progress().SetGUI(&window);
  Progress().SetEnabled(true);
  ASSERT_TRUE(Agent->UploadPackage()) << InfoTexts().join(QLatin1Char('\n')).toStdString();
  Services().Clock = &FClock;
  Progress().SetGUI(nullptr);
  Progress().SetEnabled(false);
  // The window also records the upload; the filter keeps only the entries made under the build's
  // caption.
  const QStringList building = window.Shown.filter(Q("Building update package"));
  EXPECT_GE(building.size(), 5) << window.Shown.join(Q(", ")).toStdString();
  EXPECT_TRUE(building.contains(Q("Building update package 95")))
      << window.Shown.join(Q(", ")).toStdString();
  // Shares of the archive between its start and its end.
  EXPECT_TRUE(std::any_of(building.cbegin(), building.cend(), [](const QString& AShown) {
    // Section -1 is the piece behind the last space, so "Building update package 40" gives 40.
    const int position = AShown.section(QLatin1Char(' '), -1).toInt();
    return position > 15 && position < 95;
  })) << window.Shown.join(Q(", ")).toStdString();
  // indexOf returns -1 for an entry that is not there. The 95 was found above, so a missing upload
  // entry makes this check fail too.
  EXPECT_LT(window.Shown.indexOf(Q("Building update package 95")),
            window.Shown.indexOf(Q("Uploading PEMLA files 0/2 0")));
  // The first dialog asks for the account and the second tells the success; the build itself asks
  // nothing.
  ASSERT_EQ(Dialog.Shown.size(), 2);
  EXPECT_TRUE(Dialog.Shown.at(0).LoginMode);
  EXPECT_EQ(Dialog.Shown.at(1).Caption, Q("Information"));
  EXPECT_EQ(Dialog.Shown.at(1).Text, QStringList{Q("PEMLA successfully uploaded.")});
  // The update folder was cleaned and refilled; both files are on the server and the package
  // holds what a client installs, under the signature of the installed version.
  EXPECT_EQ(UpdateFilesBelow(update), QStringList({Q("defuserxml.zip"), Q("pemla1.exe"),
                                                   Q("pemla_update.exe"), Q("systemxml.zip")}));
  EXPECT_EQ(UpdateFilesBelow(Remote()),
            QStringList({UpdatePackage::VersionFileName, UpdatePackage::PackageFileName}));
  QString version;
  QByteArray signature;
  // The files are read back from the server's folder and checked with the public key, as a client
  // would do it. The version is the installed one, 2.1.0.5.
  ASSERT_TRUE(UpdatePackage::ReadVersionFile(
      Remote() + QLatin1Char('/') + UpdatePackage::VersionFileName, version, signature));
  EXPECT_EQ(version, Q("2.1.0.5"));
  EXPECT_TRUE(UpdatePackage::Verify(Remote() + QLatin1Char('/') + UpdatePackage::PackageFileName,
                                    version, signature,
                                    UpdatePackage::PublicKeyOf(UpdateTestPrivateKey)));
  // The account typed for the upload is nowhere in the settings.
  EXPECT_FALSE(ReadBytes(Home() + Q("/update.conf")).contains("secret"));

  // A wrong account is told.
  Dialog.Shown.clear();
  Dialog.Login(Q("pemla"), Q("wrong"));
  EXPECT_FALSE(Agent->UploadPackage());
  ASSERT_EQ(Dialog.Shown.size(), 2);
  // The package was built, so only the upload is reported as failed, together with the server's
  // reason.
  EXPECT_EQ(Dialog.Shown.at(1).Text,
            QStringList({Q("Unable to upload system files."),
                         Q("Error: The server refused the user name or password."),
                         Q("Please try again later.")}));
}

TEST_F(TUpdateAgentTest, BuildSetupTellsAFailedUserDatabaseBodyWithItsCause) {
  const QString setup = Home() + Q("/setup");
  System->Slots()->GetSlotByName(Q("Setup Folder"))->SetValue(setup);
  auto* systemProxies = MakeAgent<TSystemProxyManager>({.Owner = Container.get()});
  systemProxies->SetDatabaseFolder(Home() + Q("/sysdb"));
  QDir().mkpath(Home() + Q("/sysdb"));
  WriteBytes(Home() + Q("/sysdb/Table.xml"), "<table/>");
  auto* users = MakeAgent<TUserProxyManager>({.Owner = Container.get()});
  users->SetDatabaseFolder(Home() + Q("/userdb"));
  // The shipped tables are put into the empty user database first, so that BuildSetup has table
  // bodies to copy.
  ASSERT_EQ(users->InstallShippedTables(), QString());
  users->Connect();
  const QString done = Q("Setup folder: ") + setup;
  // The first run must succeed: it shows that the folders are set up properly, and it leaves the
  // file names used below.
  ASSERT_TRUE(Agent->BuildSetup()) << InfoTexts().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(InfoTexts().join(QLatin1Char('\n')).contains(done));

  // A folder stands where a table's body goes.
  const QString userXML = setup + Q("/Repositories/Metadata/userXML");
  // Sorted by name, so the first body is the same one in each run.
  const QStringList bodies = QDir(userXML).entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(bodies.isEmpty());
  QFile::remove(userXML + QLatin1Char('/') + bodies.first());
  // A file cannot be copied to a path where a folder stands, so this one table fails on any
  // platform, without playing with access rights.
  ASSERT_TRUE(QDir().mkpath(userXML + QLatin1Char('/') + bodies.first()));
  // The first run left its success text among the infos. Without clearing them the last check
  // would find it and fail.
  InfoCenter().ClearInfos(nullptr, -1);
  EXPECT_FALSE(Agent->BuildSetup());
  const QString texts = InfoTexts().join(QLatin1Char('\n'));
  EXPECT_TRUE(texts.contains(Q("Unable to copy user database body to folder.")))
      << texts.toStdString();
  // The name of the table that failed must appear, not only the general message.
  EXPECT_TRUE(texts.contains(bodies.first())) << texts.toStdString();
  // A failed build must not also announce the finished setup folder.
  EXPECT_FALSE(texts.contains(done)) << texts.toStdString();
}
