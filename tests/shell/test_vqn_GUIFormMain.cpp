// The main window: start-up sequence and splash, critical errors, command-line project, menus and
// teardown.
#include "FakeServices.h"
#include "TestUtils.h"

#include "all_Text.h"
#include "vqn_Applications.h"
#include "vqn_Containers.h"
#include "vqn_GUIClasses.h"
#include "vqn_GUIFormAgent.h"
#include "vqn_GUIFormInfo.h"
#include "vqn_GUIFormSystemAgent.h"
#include "vqn_GUIClasses.h"
#include "vqn_GUIFormMain.h"
#include "vqn_GUIFormResourceAgent.h"
#include "vqn_GUIFormResourceManager.h"
#include "vqn_GUISelect.h"
#include "vqn_GUIFormWorkbook.h"
#include "vqn_Infos.h"
#include "vqn_MessageIDs.h"
#include "vqn_Messages.h"
#include "vqn_ModalDialog.h"
#include "vqn_Progress.h"
#include "vqn_ResourceAgent.h"
#include "vqn_ResourceManager.h"
#include "vqn_SlotLists.h"
#include "vqn_Slots.h"
#include "vqn_SystemAgent.h"
#include "vqn_TimeAgent.h"
#include "vqn_Variables.h"
#include "vqn_Workbook.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

namespace {

QString Q(const char* AText) {
  return QString::fromUtf8(AText);
}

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
  // newest first.
  QStringList SplashReports() const {
    QStringList reports;
    for (qsizetype i = MessageRecorder().Count() - 1; i >= 0; --i) {
      const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
      if (package->Msg.ID != msgStatusText) continue;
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
                         Q("Main Window Font"), Q("System Proxy Manager"), Q("User Proxy Manager"),
                         Q("Creating system agents"), Q("System Agent Menus"), Q("Time Agent"),
                         Q("Resource Manager"), Q("Project Group Manager"), Q("Project Manager"),
                         Q("Scanning resources"), Q("Most Recent Editions"),
                         Q("Customizing user interface"), Q("Initializing project"),
                         Q("Time Span Changed"), Q("Finalizing"), Q("Looking for program update"),
                         Q("Configuring desktop")}));
  // Passed over until their managers exist, in their places of the sequence.
  EXPECT_EQ(Main->SkippedSteps().mid(0, 4),
            QStringList({Q("User Agent"), Q("User Database Version"), Q("Remote Proxy Manager"),
                         Q("Division Manager")}));
  EXPECT_FALSE(Main->SkippedSteps().contains(Q("Project Manager")));
  EXPECT_EQ(SplashReports(),
            QStringList({Q("Initializing ... 0/24"), Q("Creating system agents ..."),
                         // The managers report to the main window, which passes it on.
                         Q("Compiling Resource agents ..."), Q("Compiling Resource agents ..."),
                         Q("Compiling Project Group agents ..."), Q("Compiling Project Group agents ..."),
                         Q("Scanning resources ..."), Q("Customizing user interface ..."),
                         Q("Initializing project ..."), Q("Finalizing ..."),
                         Q("Looking for program update ..."), Q("Configuring desktop ...")}));
  EXPECT_FALSE(Main->CriticalError());
  EXPECT_EQ(Main->Splash(), nullptr);
  EXPECT_EQ(TGUIFormInfo::Instance(), nullptr);
  EXPECT_TRUE(Progress().Enabled());
  EXPECT_TRUE(Main->windowState() & Qt::WindowMaximized);
  // The caption names the active project, the empty one the start-up made.
  EXPECT_TRUE(Main->windowTitle().startsWith(Q("PEMLA - [Project 0] ")));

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
  } cases[] = {
      {"system", true, Q("System database not found ... closing PEMLA"),
       Q("Unable to connect with system database:"), Q("systemXML"),
       blocker + Q("/_system/Metadata/systemXML"), Q("System Proxy Manager")},
      {"user", false, Q("User database not found ... closing PEMLA"),
       Q("Unable to connect with user database:"), Q("userXML"), blocker + Q("/userXML"),
       Q("User Proxy Manager")},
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
    EXPECT_EQ(Dialog.Texts.first(),
              QStringList({c.FirstLine, c.Caption, c.Folder, Q("PEMLA must shut down.")})
                  .join(QLatin1Char('|')));
    EXPECT_EQ(Main->AgentContainer(), nullptr);
    EXPECT_EQ(Services().SystemAgent, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Main->isVisible());
    delete Main.data();
  }
}

TEST_F(TMainWindowTest, CommandLineProjectIsOpenedAfterStartUpInsteadOfTheMostRecentEditions) {
  // Whether the recorder holds a package of the number with that addressee (and first text).
  const auto recorded = [](qint32 AMessageID, QObject* AAddressee, const QString& AText1 = QString()) {
    for (qsizetype i = 0; i < MessageRecorder().Count(); ++i) {
      const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
      if (package->Msg.ID != AMessageID || (!AText1.isEmpty() && package->Msg.Text1 != AText1)) continue;
      for (qsizetype j = 0; j < package->Count(); ++j)
        if (package->Addressee(j) == AAddressee) return true;
    }
    return false;
  };
  const QString missing = QCoreApplication::applicationDirPath() + Q("/budget.plx");
  const struct {
    QStringList Arguments;
    bool Open;
  } cases[] = {
      {{}, false},
      {{Q("budget.plx"), Q("ignored.plx")}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
    MessageRecorder().SetActive(false);
    MessageRecorder().SetActive(true);
    Dialog.Texts.clear();
    Start(c.Arguments);
    auto* projects = dynamic_cast<QObject*>(Services().ProjectManager);
    ASSERT_NE(projects, nullptr);
    auto* first = dynamic_cast<QObject*>(Services().ProjectManager->ProjectAgent(0));
    EXPECT_EQ(recorded(msgUseMostRecentEditions, first), !c.Open);
    EXPECT_EQ(recorded(msgOpenProject, projects, missing), c.Open);
    // A file that is not there is named, and the program goes on with its empty project.
    EXPECT_EQ(Dialog.Texts.contains(Q("Project file not found:||") + missing), c.Open);
    EXPECT_EQ(Services().ProjectManager->ProjectCount(), 1);
    EXPECT_TRUE(Main->isVisible());
    delete Main.data();
  }
}

TEST(MainWindowCommandLine, BareNamesComeFromTheWorkingFolderElseTheProgramFolder) {
  QTemporaryDir work;
  QFile here(work.filePath(Q("here.plx")));
  ASSERT_TRUE(here.open(QIODevice::WriteOnly));
  here.close();
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(work.path()));
  const struct {
    QStringList Arguments;
    QString File;
  } cases[] = {
      {{}, QString()},
      {{Q("a.plx")}, Q("/opt/pemla/a.plx")},
      {{Q("here.plx")}, QDir(work.path()).absoluteFilePath(Q("here.plx"))},
      {{Q("/data/a.plx"), Q("b.plx")}, Q("/data/a.plx")},
      {{Q("sub/a.plx")}, Q("sub/a.plx")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(TGUIFormMain::CommandLineProjectFile(c.Arguments, Q("/opt/pemla")), c.File);
  }
  QDir::setCurrent(before);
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

// The share of a picture's pixels that are dark: text and lines on a light window.
double DarkShare(const QImage& AImage) {
  qint64 dark = 0;
  for (int y = 0; y < AImage.height(); ++y)
    for (int x = 0; x < AImage.width(); ++x)
      if (qGray(AImage.pixel(x, y)) < 100) ++dark;
  return AImage.isNull() ? 0 : double(dark) / (double(AImage.width()) * AImage.height());
}

TEST_F(TMainWindowTest, ResourcesManageOpensTheResourceManagerWithTheLibrary) {
  // The metadata of a library with two resources; the monthly one holds a fixture file.
  TFakeStoreDirectory stores;
  const auto table = [&stores](const char* AName, std::initializer_list<const char*> AFields) {
    auto store = std::make_shared<TFakeRecordStore>(QLatin1String(AName), 0);
    store->DefineFields(AFields);
    stores.LocalStores.insert(QLatin1String(AName), store.get());
    return store;
  };
  const auto frequencies = table("Frequency", {"ID", "DefCode", "Name_EN"});
  for (const auto& row : {std::array{"0", "Y", "Year"}, {"1", "H", "Half-year"}, {"2", "Q", "Quarter"}, {"3", "M", "Month"}})
    frequencies->AddRecord({row[0], row[1], row[2]});
  const auto types = table("DataFileType", {"ID", "DefCode", "Name_EN"});
  types->AddRecord({"1", "CSV", "Text"});
  types->AddRecord({"2", "XLS", "Excel 97"});
  const auto authorities = table("Authority", {"ID", "DefCode", "Name_EN"});
  authorities->AddRecord({"1", "BBK", "Bundesbank"});
  const auto resources = table("Resource", {"ID", "DefCode", "Name_EN", "AuthorityID", "FrequencyID", "Registry"});
  resources->AddRecord({"7", "bbkm", "Bundesbank monthly", "1", "3", ""});
  resources->AddRecord({"8", "ifoq", "ifo business survey", "", "2", ""});
  stores.UserStores.insert(Q("Resource"), resources.get());
  Services().Stores = &stores;
  const QString library = HomePath() + Q("/Libraries/Resources/BBK-bbkm (ID7)");
  const QString fixture = Q("2012-M09=bbkm=2012-10-05 14-30-00.csv");
  QDir().mkpath(library);
  ASSERT_TRUE(QFile::copy(FixturePath(Q("resource_library_bundesbank_monthly/")) + fixture, library + Q("/") + fixture));

  Start();
  TResourceManager* manager = TResourceManager::Instance();
  ASSERT_NE(manager, nullptr);
  const QList<QAction*> manage = Main->MenuManageResources()->actions();
  ASSERT_FALSE(manage.isEmpty());
  EXPECT_EQ(manage.first()->text(), Q("Resource Manager"));
  manage.first()->trigger();
  QPointer<TGUIFormResourceManager> window = qobject_cast<TGUIFormResourceManager*>(manager->GUI());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  ASSERT_NE(window->ManagedAgentTree(), nullptr);
  EXPECT_EQ(window->ManagedAgentTree()->FilteredAgents()->Count(), 2);
  window->resize(900, 560);
  QTest::qWait(50);
  const QImage picture = window->grab().toImage();
  EXPECT_TRUE(picture.save(QDir::tempPath() + Q("/pemla-resource-manager.png")));
  // The tree shows the resources' names: text on the light list.
  const QImage tree = window->ManagedAgentTree()->grab().toImage();
  EXPECT_GT(DarkShare(tree), 0.002);

  // The monthly resource shows its file.
  TResourceAgent* monthly = manager->GetResourceAgentByID(Q("7"));
  ASSERT_EQ(monthly->Folder(), library);
  monthly->Version(0)->GetSlotByName(Q("Resource File Type"))->SetValue(Q("1"));
  monthly->Version(0)->GetSlotByName(Q("Resource Orientation"))->SetValue(Q("1"));
  monthly->Slots()->GetSlotByName(Q("Resource File Name"))->SetValue(fixture);
  EXPECT_EQ(monthly->Slots()->GetSlotByName(Q("Resource Edition"))->Value(), Q("2012-M09"));
  monthly->Show(0, false);
  QPointer<TGUIFormResourceAgent> resourceWindow = qobject_cast<TGUIFormResourceAgent*>(monthly->GUI());
  ASSERT_NE(resourceWindow, nullptr);
  resourceWindow->resize(1100, 620);
  resourceWindow->FileView()->LoadFile();
  EXPECT_TRUE(resourceWindow->FileView()->Open());
  QTest::qWait(50);
  EXPECT_TRUE(resourceWindow->grab().toImage().save(QDir::tempPath() + Q("/pemla-resource.png")));
  EXPECT_GT(DarkShare(resourceWindow->FileView()->grab().toImage()), 0.002);
  Main->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
