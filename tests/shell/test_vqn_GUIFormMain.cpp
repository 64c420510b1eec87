// The main window: start-up sequence and splash, critical errors, command-line project, menus and
// teardown.
#include "FakeManagers.h"
#include "FakeServices.h"
#include "TestUtils.h"

#include "all_Text.h"
#include "vqn_Agents_Proxy.h"
#include "vqn_Applications.h"
#include "vqn_Containers.h"
#include "vqn_FormModalDialog.h"
#include "vqn_GUIClasses.h"
#include "vqn_GUIFormAgent.h"
#include "vqn_GUIFormInfo.h"
#include "vqn_GUIFormMain.h"
#include "vqn_GUIFormSystemAgent.h"
#include "vqn_GUIFormUser.h"
#include "vqn_GUIFormWorkbook.h"
#include "vqn_Infos.h"
#include "vqn_MessageIDs.h"
#include "vqn_Messages.h"
#include "vqn_ModalDialog.h"
#include "vqn_Progress.h"
#include "vqn_ShippedTables.h"
#include "vqn_SlotLists.h"
#include "vqn_Slots.h"
#include "vqn_SystemAgent.h"
#include "vqn_TimeAgent.h"
#include "vqn_UserAgent.h"
#include "vqn_Variables.h"
#include "vqn_Workbook.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString Q(const char* AText) {
  return QString::fromUtf8(AText);
}

// Takes messages and keeps their numbers and first texts.
class TMessageSink : public QObject, public IMessageAddressee {
public:
  void MessageHandler(TAgentMessage& AMessage) override {
    IDs << AMessage.ID;
    Texts << AMessage.Text1;
  }
  QList<qint32> IDs;
  QStringList Texts;
};

class TFakeProject : public TMessageSink, public IProjectAgent {
public:
  int GetProjectIndex() const override { return 0; }
  int GetBaseYear() const override { return 2010; }
  int GetCSAMethod() const override { return 0; }
  int GetPAMethod() const override { return 1; }
  const TTimeSpan* GetTotalSpan() const override { return nullptr; }
  const TTimeSpan* GetExAnteSpan() const override { return nullptr; }
  bool GetLoaded() const override { return true; }
};

class TFakeProjectManager : public TMessageSink, public IProjectManager {
public:
  int ProjectCount() const override { return 1; }
  IProjectAgent* ProjectAgent(int AIndex) const override {
    return AIndex == 0 ? const_cast<TFakeProject*>(&Project) : nullptr;
  }
  TFakeProject Project;
};

class TMainWindowTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    ApplicationClosing = false;
    FSandbox.emplace();
    MessageRecorder().SetActive(true);
  }
  void TearDown() override {
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MessageRecorder().SetActive(false);
    ApplicationClosing = false;
    ResetFormatters();
    FSandbox.reset();
    TPemlaTest::TearDown();
  }
  // Constructs the window, puts the recording dialog in place and shows it, which starts it up.
  TGUIFormMain* Start(const QStringList& AArguments = {}) {
    Main = MakeGUIForm<TGUIFormMain>(AArguments);
    Services().DialogPresenter = &Dialog;
    Main->show();
    return Main;
  }
  // The splash reports: text, then position and maximum options when set. The recorder puts a
  // package at its place in the queue, so direct sends, each made on an empty queue, stand
  // newest first. Reports sent to the main window reach the splash through it and count once.
  QStringList SplashReports() const {
    QStringList reports;
    for (qsizetype i = MessageRecorder().Count() - 1; i >= 0; --i) {
      const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
      if (package->Msg.ID != msgStatusText) continue;
      if (package->Count() == 1 && package->Addressee(0) == Main.data()) continue;
      QString report = package->Msg.Text1;
      if (package->Msg.Option1 || package->Msg.Option2)
        report += QStringLiteral(" %1/%2").arg(package->Msg.Option1).arg(package->Msg.Option2);
      reports << report;
    }
    return reports;
  }

  std::optional<TDesktopSandbox> FSandbox;
  TRecordingDialog Dialog;
  QPointer<TGUIFormMain> Main;

private:
};

TEST_F(TMainWindowTest, StartUpRunsItsStepsInOrderAndReportsThemOnTheSplash) {
  Start();
  EXPECT_EQ(Main->StartUpSteps(),
            QStringList({Q("Initializing"), Q("Agent Container"), Q("System Agent"),
                         Q("Main Window Font"), Q("User Agent"), Q("System Proxy Manager"),
                         Q("User Proxy Manager"), Q("User Database Version"),
                         Q("Remote Proxy Manager"), Q("Creating system agents"), Q("System Agent Menus"), Q("Time Agent"),
                         Q("Scanning resources"), Q("Most Recent Editions"),
                         Q("Customizing user interface"), Q("Initializing project"),
                         Q("Time Span Changed"), Q("Finalizing"), Q("Looking for program update"),
                         Q("Configuring desktop")}));
  // Passed over until their managers exist, in their places of the sequence.
  EXPECT_EQ(Main->SkippedSteps().mid(0, 2),
            QStringList({Q("Division Manager"), Q("Defaults Tool")}));
  EXPECT_TRUE(Main->SkippedSteps().contains(Q("Project Manager")));
  EXPECT_EQ(SplashReports(),
            QStringList({Q("Initializing ... 0/24"), Q("Reading local system database ..."),
                         Q("Reading local user database ..."),
                         Q("Updating local user database ..."),
                         Q("Connecting with remote server ..."), Q("Creating system agents ..."),
                         Q("Scanning resources ..."), Q("Customizing user interface ..."),
                         Q("Initializing project ..."), Q("Finalizing ..."),
                         Q("Looking for program update ..."), Q("Configuring desktop ...")}));
  EXPECT_FALSE(Main->CriticalError());
  EXPECT_EQ(Main->Splash(), nullptr);
  EXPECT_EQ(TGUIFormInfo::Instance(), nullptr);
  EXPECT_TRUE(Progress().Enabled());
  EXPECT_TRUE(Main->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(Main->windowTitle(), Q("PEMLA"));

  // The registry as the start-up filled it.
  TSystemAgent* system = TSystemAgent::Instance();
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(Main->AgentContainer()->ContainsAgent(system));
  EXPECT_TRUE(system->Finalized());
  EXPECT_NE(TTimeAgent::Instance(), nullptr);
  EXPECT_EQ(MessageCenter().Directory(), static_cast<IMessageDirectory*>(Main->AgentContainer()));
  EXPECT_EQ(Services().MainWindow, static_cast<IMainWindow*>(Main.data()));
  EXPECT_NE(Services().AgentWindowFactory, nullptr);
  EXPECT_NE(Progress().GUI(), nullptr);
  EXPECT_NE(Main->ExcelWork(), nullptr);
  EXPECT_EQ(Services().SpreadsheetViewer, static_cast<ISpreadsheetViewer*>(Main->ExcelShow()));
  EXPECT_EQ(GUIFormatText().MaxIntegerDigits(), 5);
  EXPECT_EQ(GlobalFont().family(), Q("Tahoma"));
  EXPECT_EQ(GlobalFont().pointSize(), 9);
  // The system agent filled the option menus it took.
  EXPECT_EQ(Main->MenuIntegerDigits()->actions().size(), 10);
  EXPECT_TRUE(Main->MenuIntegerDigits()->actions().at(5)->isChecked());
  EXPECT_EQ(Main->MenuDecimalSeparator()->actions().size(), 2);

  Main->close();
  EXPECT_EQ(Main->AgentContainer(), nullptr);
  EXPECT_EQ(Services().SystemAgent, nullptr);
  EXPECT_EQ(Services().TimeAgent, nullptr);
  EXPECT_EQ(MessageCenter().Directory(), nullptr);
  // Closing saves the user interface.
  EXPECT_TRUE(QFileInfo::exists(HomePath() + Q("/pemla.ini")));
  delete Main.data();
  EXPECT_EQ(Services().MainWindow, nullptr);
  EXPECT_EQ(Services().AgentWindowFactory, nullptr);
  EXPECT_EQ(Services().SpreadsheetViewer, nullptr);
  EXPECT_EQ(Progress().GUI(), nullptr);
}

TEST_F(TMainWindowTest, DatabaseThatCannotBeOpenedEndsTheProgramAfterTheCriticalError) {
  const QString blocker = HomePath() + Q("/blocker");
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const struct {
    const char* Name;
    bool BlockHome;
    QString SplashText;
    QString FirstLine;
    QString Caption;
    QString Folder;
    QString LastStep;
    QString DataFolder;
  } cases[] = {
      {"system", true, Q("System database not found ... closing PEMLA"),
       Q("Unable to connect with system database:"), Q("systemXML"),
       blocker + Q("/_system/Metadata/systemXML"), Q("System Proxy Manager"), blocker},
      {"user", false, Q("User database not found ... closing PEMLA"),
       Q("Unable to connect with user database:"), Q("userXML"), blocker + Q("/userXML"),
       Q("User Proxy Manager"), HomePath()},
      // A plain file where the folder of the tables should be.
      {"user folder is a file", false, Q("User database not found ... closing PEMLA"),
       Q("Unable to connect with user database:"), Q("userXML"), blocker,
       Q("User Proxy Manager"), HomePath()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(HomePath() + Q("/pemla.ini"));
    if (c.BlockHome) {
      qputenv("PEMLA_HOME", blocker.toUtf8());
    } else {
      // A saved setting points the user database below a plain file.
      TAgentContainer container;
      TSystemAgent* agent = TSystemAgent::Create(&container);
      TSlot* slot = agent->Slots()->GetSlotByName(Q("User Metadata XML Folder"));
      slot->LogicOff();
      slot->SetValue(c.Folder);
      slot->LogicOn();
      TAgentMessage save;
      save.ID = msgSaveAgent;
      agent->MessageHandler(save);
    }
    Dialog.Captions.clear();
    Dialog.Texts.clear();
    MessageRecorder().Clear();
    Start();
    qputenv("PEMLA_HOME", HomePath().toUtf8());

    EXPECT_TRUE(Main->CriticalError());
    EXPECT_EQ(Main->StartUpSteps().last(), c.LastStep);
    EXPECT_EQ(SplashReports().last(), c.SplashText + Q(" 1/1"));
    EXPECT_EQ(Dialog.Captions, QStringList{Q("Critical Error")});
    ASSERT_EQ(Dialog.Texts.size(), 1);
    // The folder, the cause and the way to another data folder.
    EXPECT_EQ(
        Dialog.Texts.first(),
        QStringList({c.FirstLine, c.Caption, c.Folder,
                     Q("Cause: not a folder (") + blocker + Q(" is a file)."),
                     Q("PEMLA must shut down."),
                     Q("The environment variable PEMLA_HOME selects another data folder (now ") +
                         c.DataFolder + Q(").")})
            .join(QLatin1Char('|')));
    EXPECT_EQ(Main->AgentContainer(), nullptr);
    EXPECT_EQ(Services().SystemAgent, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Main->isVisible());
    delete Main.data();
  }
}

TEST_F(TMainWindowTest, ATableFileThatCannotBeReadEndsTheProgramAndIsKept) {
  const struct {
    const char* FolderSlot;
    const char* Table;
    const char* LastStep;
  } cases[] = {{"System Metadata XML Folder", "Language", "System Proxy Manager"},
               {"User Metadata XML Folder", "Theme", "User Proxy Manager"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Table);
    QString folder;
    {
      TAgentContainer container;
      folder = TSystemAgent::Create(&container)->Slots()->GetSlotByName(Q(c.FolderSlot))->Value();
    }
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + Q("/") + Q(c.Table) + Q(".xml");
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<xml><rs:data>cut off");
    damaged.close();
    Dialog.Captions.clear();
    Dialog.Texts.clear();
    Start();

    EXPECT_TRUE(Main->CriticalError());
    EXPECT_EQ(Main->StartUpSteps().last(), Q(c.LastStep));
    EXPECT_EQ(Dialog.Captions, QStringList{Q("Critical Error")});
    ASSERT_EQ(Dialog.Texts.size(), 1);
    EXPECT_TRUE(Dialog.Texts.first().contains(Q("Table files that cannot be read: ") + file))
        << Dialog.Texts.first().toStdString();
    EXPECT_TRUE(Dialog.Texts.first().contains(Q("|PEMLA must shut down.|")));
    QCoreApplication::processEvents();
    delete Main.data();
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("<xml><rs:data>cut off"));
    damaged.close();
    QDir(folder).removeRecursively();
  }
}

TEST_F(TMainWindowTest, LibraryOrDownloadFolderThatCannotBeMadeIsReportedAndTheProgramStarts) {
  const QString blocker = HomePath() + Q("/blocker");
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QStringList names = {Q("Project Library"), Q("Download Folder")};
  {
    // Saved settings point two working folders below a plain file, as an unmounted drive would.
    TAgentContainer container;
    TSystemAgent* agent = TSystemAgent::Create(&container);
    for (const QString& name : names) {
      TSlot* slot = agent->Slots()->GetSlotByName(name);
      slot->LogicOff();
      slot->SetValue(blocker + QLatin1Char('/') + name);
      slot->LogicOn();
    }
    TAgentMessage save;
    save.ID = msgSaveAgent;
    agent->MessageHandler(save);
  }
  Start();
  EXPECT_FALSE(Main->CriticalError());
  EXPECT_TRUE(Dialog.Texts.isEmpty());
  EXPECT_EQ(Main->StartUpSteps().last(), Q("Configuring desktop"));
  EXPECT_TRUE(Main->isVisible());
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const TInfo* notice = FindNotice(itFailed, blocker + QLatin1Char('/') + name);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Argument2(), Q("Cause: not a folder (") + blocker + Q(" is a file)."));
  }
}

TEST_F(TMainWindowTest, SettingsConfirmedInConfigurationSurviveTheExit) {
  const QString downloads = HomePath() + Q("/Elsewhere/Downloads");
  Start();
  Main->ActionShowSystemAgent()->trigger();
  auto* window = qobject_cast<TGUIFormSystemAgent*>(TSystemAgent::Instance()->GUI());
  ASSERT_NE(window, nullptr);
  // A folder waits for Ok; the CSV delimiter and the digits are taken at once.
  window->Slots()->GetSlotByName(Q("Download Folder"))->SetValue(downloads);
  window->DoOk();
  window->Slots()->GetSlotByName(Q("Delimiter"))->SetValue(Q("|"));
  window->Slots()->GetSlotByName(Q("GUI MaxInteger Digits"))->SetValue(Q("7"));
  // Nobody chose "Storage" > "Save".
  Main->close();
  delete Main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  Start();
  TSystemAgent* system = TSystemAgent::Instance();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->DownloadFolder(), downloads);
  EXPECT_TRUE(QFileInfo(downloads).isDir());
  EXPECT_EQ(system->GetDelimiter(), QLatin1Char('|'));
  EXPECT_EQ(GUIFormatText().MaxIntegerDigits(), 7);
}

TEST_F(TMainWindowTest, CommandLineProjectIsOpenedAfterStartUpInsteadOfTheMostRecentEditions) {
  const struct {
    QStringList Arguments;
    QList<qint32> ToManager;
    QList<qint32> ToProject;
  } cases[] = {
      {{}, {}, {msgUseMostRecentEditions}},
      {{Q("budget.plx"), Q("ignored.plx")}, {msgOpenProject}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
    TFakeProjectManager projects;
    Services().ProjectManager = &projects;
    Start(c.Arguments);
    EXPECT_EQ(projects.IDs, c.ToManager);
    EXPECT_EQ(projects.Project.IDs, c.ToProject);
    if (!c.Arguments.isEmpty())
      EXPECT_EQ(projects.Texts.first(), QCoreApplication::applicationDirPath() + Q("/budget.plx"));
    delete Main.data();
    Services().ProjectManager = nullptr;
  }
}

TEST(MainWindowCommandLine, BareNamesComeFromTheProgramFolder) {
  const struct {
    QStringList Arguments;
    QString File;
  } cases[] = {
      {{}, QString()},
      {{Q("a.plx")}, Q("/opt/pemla/a.plx")},
      {{Q("/data/a.plx"), Q("b.plx")}, Q("/data/a.plx")},
      {{Q("sub/a.plx")}, Q("sub/a.plx")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(TGUIFormMain::CommandLineProjectFile(c.Arguments, Q("/opt/pemla")), c.File);
  }
}

TEST_F(TMainWindowTest, ConfigurationOpensTheSystemAgentsWindow) {
  Start();
  TSystemAgent* system = TSystemAgent::Instance();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->GUI(), nullptr);
  Main->ActionShowSystemAgent()->trigger();
  QPointer<TGUIFormSystemAgent> window = qobject_cast<TGUIFormSystemAgent*>(system->GUI());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->Slots()->GetSlotByName(Q("Delimiter"))->Value(), Q(";"));

  // Quitting with the window open frees it with the agents.
  Main->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull() || !window->isVisible());
  delete Main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

TEST_F(TMainWindowTest, LoginAndLogoutFromTheExchangeMenu) {
  Start();
  TUserAgent* user = TUserAgent::Instance();
  ASSERT_NE(user, nullptr);
  EXPECT_FALSE(user->GetLoggedIn());
  // The account table of the user database, read anew.
  auto* accounts = dynamic_cast<TProxy*>(Services().Stores->LocalStore(Q("User")));
  ASSERT_NE(accounts, nullptr);
  const QString accountFile = TSystemAgent::Instance()->UserMetadataXMLFolder() + Q("/User.xml");
  QFile::remove(accountFile);
  ASSERT_TRUE(QFile::copy(FixturePath(Q("xmltable_user_two_accounts.xml")), accountFile));
  accounts->Refresh();

  TScriptedDialog script;
  Services().DialogPresenter = &script;
  script.Login(Q("anna@example.org"), Q("demo"));
  Main->ActionLogin()->trigger();
  EXPECT_EQ(script.Shown.first().Caption, Q("Login"));
  EXPECT_TRUE(user->GetLoggedIn());
  EXPECT_EQ(user->GetUserID(), Q("2"));
  Main->ActionModifyAccount()->trigger();
  EXPECT_NE(qobject_cast<TGUIFormUser*>(user->GUI()), nullptr);
  Main->ActionLogout()->trigger();
  EXPECT_FALSE(user->GetLoggedIn());
  EXPECT_EQ(user->GUI(), nullptr);

  // At the next start the user is known again, his password is not.
  delete Main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Start();
  user = TUserAgent::Instance();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetUserID(), Q("2"));
  EXPECT_EQ(user->UserName(), Q("anna@example.org"));
  EXPECT_FALSE(user->GetLoggedIn());
}

TEST_F(TMainWindowTest, AFreshDataFolderStartsOnTheShippedDatabases) {
  InfoCenter().ClearInfos(nullptr, -1);
  Start();
  ASSERT_FALSE(Main->CriticalError());
  const TSystemAgent* system = TSystemAgent::Instance();
  EXPECT_EQ(QDir(system->SystemMetadataXMLFolder()).entryList({Q("*.xml")}, QDir::Files).size(),
            ShippedTableNames(TLocalDatabase::System).size());
  EXPECT_EQ(QDir(system->UserMetadataXMLFolder()).entryList({Q("*.xml")}, QDir::Files).size(),
            ShippedTableNames(TLocalDatabase::User).size());
  // "Options" › "Language" lists the languages; the one in force is checked.
  QStringList languages;
  for (const QAction* action : Main->MenuLanguage()->actions())
    if (action->isVisible()) languages << action->text();
  EXPECT_EQ(languages, (QStringList{Q("English"), Q("German"), Q("French")}));
  EXPECT_TRUE(Main->MenuLanguage()->isEnabled());
  EXPECT_TRUE(Main->MenuLanguage()->actions().first()->isChecked());
  // "Metadata" › "User-defined" lists the user's tables.
  QStringList tables;
  for (const QAction* action : Main->MenuUserMetadata()->actions())
    if (action->isVisible()) tables << action->text();
  EXPECT_TRUE(tables.contains(Q("DataItem")));
  EXPECT_FALSE(tables.contains(Q("User")));
  // No server is configured: the program works offline and says so once.
  int told = 0;
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (InfoCenter().Infos(i)->FreeText().contains(Q("No remote database is configured."))) ++told;
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Main->ActionChangeNetworkConnection()->text(), Q("&Work Online"));
  EXPECT_FALSE(Main->ActionRemoteSnapshot()->isEnabled());

  // A changed table enables "Save", which writes it.
  EXPECT_FALSE(Main->ActionSaveMetadata()->isEnabled());
  auto* themes = dynamic_cast<TProxy*>(Services().Stores->GetUserProxyByTable(Q("Theme")));
  ASSERT_NE(themes, nullptr);
  themes->Records()->GetByID(Q("0"))->SetName(Q("Renamed Theme"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Main->ActionSaveMetadata()->isEnabled());
  Main->ActionSaveMetadata()->trigger();
  EXPECT_FALSE(Main->ActionSaveMetadata()->isEnabled());
  QFile file(system->UserMetadataXMLFolder() + Q("/Theme.xml"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Renamed Theme"));
}

// Pixels that differ from the colour at the centre of the left edge, inside a margin.
int InkPixels(QWidget* AWidget) {
  const QImage image = AWidget->grab().toImage();
  const QRect inner = image.rect().adjusted(4, 4, -4, -4);
  const QRgb background = image.pixel(inner.left(), inner.center().y());
  int ink = 0;
  for (int y = inner.top(); y <= inner.bottom(); ++y)
    for (int x = inner.left(); x <= inner.right(); ++x)
      if (image.pixel(x, y) != background) ++ink;
  return ink;
}

void SaveShot(QWidget* AWidget, const QString& AName) {
  const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  AWidget->grab().save(folder + QLatin1Char('/') + AName);
}

TEST_F(TMainWindowTest, TheLoginDialogMasksThePasswordAndTheAccountWindowOpens) {
  Start();
  auto* accounts = dynamic_cast<TProxy*>(Services().Stores->LocalStore(Q("User")));
  ASSERT_NE(accounts, nullptr);
  const QString accountFile = TSystemAgent::Instance()->UserMetadataXMLFolder() + Q("/User.xml");
  QFile::remove(accountFile);
  ASSERT_TRUE(QFile::copy(FixturePath(Q("xmltable_user_two_accounts.xml")), accountFile));
  accounts->Refresh();
  TFormModalDialogPresenter presenter(Main);
  Services().DialogPresenter = &presenter;

  int hint = 0, blank = 0, masked = 0;
  QImage plain, typed;
  QTimer::singleShot(0, Main, [&] {
    auto* dialog = qobject_cast<TFormModalDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The anonymous account shows the hint where the password goes.
    hint = InkPixels(dialog->Edit2());
    SaveShot(dialog, Q("login_anonymous.png"));
    dialog->Edit1()->clear();
    QTest::keyClicks(dialog->Edit1(), Q("anna@example.org"));
    blank = InkPixels(dialog->Edit2());
    QTest::keyClicks(dialog->Edit2(), Q("demo"));
    masked = InkPixels(dialog->Edit2());
    typed = dialog->Edit2()->grab().toImage();
    SaveShot(dialog, Q("login_account.png"));
    dialog->Edit2()->setEchoMode(QLineEdit::Normal);
    plain = dialog->Edit2()->grab().toImage();
    dialog->Edit2()->setEchoMode(QLineEdit::Password);
    QTest::mouseClick(dialog->SpeedButtonOk(), Qt::LeftButton);
  });
  Main->ActionLogin()->trigger();
  EXPECT_GT(hint, 0);
  EXPECT_LT(blank, hint / 4);
  EXPECT_GT(masked, 0);
  // What is drawn is not the password.
  EXPECT_NE(typed, plain);
  ASSERT_TRUE(TUserAgent::Instance()->GetLoggedIn());

  Main->ActionModifyAccount()->trigger();
  auto* window = qobject_cast<TGUIFormUser*>(TUserAgent::Instance()->GUI());
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  EXPECT_GT(InkPixels(window), 0);
  SaveShot(window, Q("user_window.png"));
  SaveShot(Main, Q("main_window.png"));
}

TEST_F(TMainWindowTest, AMetadataMenuEntryOpensTheTablesWindow) {
  Start();
  QAction* theme = nullptr;
  for (QAction* action : Main->MenuUserMetadata()->actions())
    if (action->text() == Q("Theme")) theme = action;
  ASSERT_NE(theme, nullptr);
  theme->trigger();
  auto* themes = dynamic_cast<TAgent*>(Services().Stores->GetUserProxyByTable(Q("Theme")));
  ASSERT_NE(themes, nullptr);
  auto* window = qobject_cast<QWidget*>(themes->GUI());
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_GT(InkPixels(window), 0);
  SaveShot(window, Q("theme_table.png"));
  Main->MenuLanguage()->popup(QPoint(0, 0));
  QApplication::processEvents();
  EXPECT_GT(InkPixels(Main->MenuLanguage()), 0);
  SaveShot(Main->MenuLanguage(), Q("language_menu.png"));
  Main->MenuLanguage()->hide();
}

TEST_F(TMainWindowTest, AgentsShowWorkbooksInTheProgramsReadOnlyWorkbookWindow) {
  Start();
  TSystemAgent* system = TSystemAgent::Instance();
  ASSERT_NE(system, nullptr);
  const QString book = HomePath() + Q("/book.xlsx");
  TWorkbook workbook;
  workbook.Sheet(0)->SetName(Q("Data"));
  workbook.Sheet(0)->SetNumber(1, 1, 42);
  ASSERT_TRUE(workbook.SaveToFile(book));
  const int failed = InfoCenter().FailedCount();
  system->ShowExcelRange(book, Q("Data"), Q("B2"));
  EXPECT_EQ(InfoCenter().FailedCount(), failed);
  ASSERT_EQ(Main->ExcelShow()->Windows().size(), 1);
  QPointer<TGUIFormWorkbook> window = Main->ExcelShow()->Windows().first();
  EXPECT_EQ(window->parentWidget(), Main.data());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->FileView()->ActiveText(), Q("42"));
  system->ShowExcelRange(HomePath() + Q("/gone.xlsx"), Q("Data"), Q("B2"));
  EXPECT_EQ(InfoCenter().FailedCount(), failed + 1);

  // The window goes with the main window.
  delete Main.data();
  EXPECT_TRUE(window.isNull());
}

TEST_F(TMainWindowTest, HelpWithoutHelpFileSaysSoAndInfoShowsTheAboutBoxModally) {
  const int failed = InfoCenter().FailedCount();
  Start();
  ASSERT_FALSE(QFileInfo::exists(Main->HelpFile()));
  EXPECT_EQ(InfoCenter().FailedCount(), failed + 1);
  Main->ActionOfflineHelp()->trigger();
  ASSERT_EQ(Dialog.Texts.size(), 1);
  EXPECT_EQ(Dialog.Texts.first(), Q("No help file is installed (") + Main->HelpFile() + Q(")"));

  bool okVisible = false;
  QTimer::singleShot(0, Main, [&] {
    TGUIFormInfo* info = TGUIFormInfo::Instance();
    ASSERT_NE(info, nullptr);
    okVisible = info->ButtonOk()->isVisible();
    QTest::mouseClick(info->ButtonOk(), Qt::LeftButton);
  });
  Main->ActionInfo()->trigger();
  EXPECT_TRUE(okVisible);
  EXPECT_EQ(TGUIFormInfo::Instance(), nullptr);
}

} // namespace
