// The main window: start-up sequence and splash, critical errors, command-line project, menus,
// exit questions, status bar, time navigator, tool panes and teardown.
#include "../gui/GridWheel.h"
#include "../gui/SeriesCellTyping.h"
#include "FakeManagers.h"
#include "FakeServices.h"
#include "FakeStores.h"
#include "MainWindowFixture.h"
#include "StandIns.h"
#include "TestUtils.h"

#include "analysis/vqn_Applications.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/files/vqn_Workbook.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_Multimedia.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_GUIFormDataItem.h"
#include "data/links/vqn_LinkManager.h"
#include "data/projects/vqn_GUIFormProjectAgent.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "data/providers/vqn_GUIFormIfoProvider.h"
#include "data/providers/vqn_GUIFormZAVProvider.h"
#include "data/providers/vqn_IfoProvider.h"
#include "data/providers/vqn_ProviderAgent.h"
#include "data/providers/vqn_ProviderManager.h"
#include "data/providers/vqn_ZAVProvider.h"
#include "data/resources/vqn_GUIFormResourceAgent.h"
#include "data/resources/vqn_GUIFormResourceManager.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/themes/vqn_ThemeManager.h"
#include "gui/dialogs/vqn_FormModalDialog.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/forms/vqn_GUIFormAgentManager.h"
#include "gui/forms/vqn_GUIFormToolAgent.h"
#include "gui/forms/vqn_GUIFormWorkbook.h"
#include "gui/forms/vqn_ToolAgent.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/select/vqn_GUISelect.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/series/vqn_GUITimeDataTables.h"
#include "gui/support/ALed.h"
#include "gui/support/vqn_GUIClasses.h"
#include "gui/support/vqn_GUIFonts.h"
#include "shell/vqn_DefaultTool.h"
#include "shell/vqn_GUIFormDefaultTool.h"
#include "shell/vqn_GUIFormInfo.h"
#include "shell/vqn_GUIFormMain.h"
#include "shell/vqn_GUIFormMain_Actions.h"
#include "shell/vqn_GUIFormMonitorTool.h"
#include "shell/vqn_PoolTool.h"
#include "shell/vqn_SchemeTool.h"
#include "shell/vqn_TasksTool.h"
#include "shell/vqn_ToolManager.h"
#include "storage/vqn_Agents_LocalProxy.h"
#include "storage/vqn_Agents_Proxy.h"
#include "storage/vqn_GUIFormSystemAgent.h"
#include "storage/vqn_GUIFormUser.h"
#include "storage/vqn_ShippedTables.h"
#include "storage/vqn_SystemAgent.h"
#include "storage/vqn_UserAgent.h"
#include "storage/windows/vqn_GUIFormProxy.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

TEST_F(TMainWindowTest, StartUpRunsItsStepsInOrderAndReportsThemOnTheSplash) {
  Start();
  EXPECT_EQ(Main->StartUpSteps(), QStringList({Q("Initializing"),
                                               Q("Agent Container"),
                                               Q("System Agent"),
                                               Q("Main Window Font"),
                                               Q("User Agent"),
                                               Q("System Proxy Manager"),
                                               Q("User Proxy Manager"),
                                               Q("User Database Version"),
                                               Q("Remote Proxy Manager"),
                                               Q("Division Manager"),
                                               Q("Creating system agents"),
                                               Q("System Agent Menus"),
                                               Q("Defaults Tool"),
                                               Q("Time Agent"),
                                               Q("Reasoning Item Manager"),
                                               Q("Reasoning Link Manager"),
                                               Q("Evaluation Manager"),
                                               Q("Resource Manager"),
                                               Q("Provider Manager"),
                                               Q("Project Group Manager"),
                                               Q("Project Manager"),
                                               Q("Data Item Manager"),
                                               Q("Theme Manager"),
                                               Q("Data Link Manager"),
                                               Q("Model Manager"),
                                               Q("Macro Manager"),
                                               Q("Device Manager"),
                                               Q("Tablet Manager"),
                                               Q("Report Manager"),
                                               Q("Code Agent"),
                                               Q("Depot Agent"),
                                               Q("Guide Manager"),
                                               Q("Tool Manager"),
                                               Q("Design Agent"),
                                               Q("Update Agent"),
                                               Q("Scanning resources"),
                                               Q("Most Recent Editions"),
                                               Q("Customizing user interface"),
                                               Q("Manager Menus"),
                                               Q("Network Display"),
                                               Q("Initializing project"),
                                               Q("Time Span Changed"),
                                               Q("Project Actions"),
                                               Q("Defaults Bar"),
                                               Q("Finalizing"),
                                               Q("Looking for program update"),
                                               Q("Update Check"),
                                               Q("Configuring desktop"),
                                               Q("Tool Panes")}));
  // Every manager of the sequence exists; none is passed over.
  EXPECT_TRUE(Main->SkippedSteps().isEmpty()) << Main->SkippedSteps().join(Q(", ")).toStdString();
  EXPECT_FALSE(Main->SkippedSteps().contains(Q("Project Manager")));
  EXPECT_EQ(
      SplashReports(),
      QStringList(
          {Q("Initializing ... 0/24"), Q("Reading local system database ..."),
           Q("Reading local user database ..."), Q("Updating local user database ..."),
           Q("Connecting with remote server ..."), Q("Creating system agents ..."),
           // The managers report to the main window, which passes it on.
           Q("Compiling Reasoning Item agents ..."), Q("Compiling Reasoning Link agents ..."),
           Q("Compiling Evaluator agents ..."), Q("Compiling Resource agents ..."),
           Q("Compiling Provider agents ..."), Q("Compiling Project Group agents ..."),
           Q("Compiling Theme agents ..."), Q("Compiling Data Item agents ..."),
           // The links compile once the model manager names the active ones.
           Q("Compiling Model agents ..."), Q("Compiling Data Link agents ..."),
           Q("Compiling Macro agents ..."), Q("Compiling Device agents ..."),
           Q("Compiling Tablet agents ..."), Q("Compiling Report agents ..."),
           Q("Compiling Guide agents ..."),
           // The guide manager's own report, sent to the splash directly.
           Q("Enforcing inference mode ..."), Q("Scanning resources ..."),
           Q("Customizing user interface ..."), Q("Initializing project ..."), Q("Finalizing ..."),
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
  EXPECT_EQ(OpenedMenu("ActionMenuIntegerDigits").size(), 10);
  EXPECT_TRUE(OpenedMenu("ActionMenuIntegerDigits").at(5)->isChecked());
  EXPECT_EQ(OpenedMenu("ActionMenuDecimalSeparator").size(), 2);
  EXPECT_TRUE(Main->Menu(Q("ActionMenuIntegerDigits"))->isEnabled());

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

// Once started, every widget on the screen is in its style; a widget first shown later, such as
// a menu never opened, takes its style and its class's font as it shows.
TEST_F(TMainWindowTest, WidgetsAreStyledWhenTheyFirstShow) {
  Start();
  QCoreApplication::processEvents();
  int shown = 0;
  for (QWidget* widget : Main->findChildren<QWidget*>())
    if (widget->isVisible()) {
      ++shown;
      EXPECT_TRUE(widget->testAttribute(Qt::WA_WState_Polished))
          << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
  EXPECT_GT(shown, 100);

  QMenu* menu = Main->Menu(Q("ActionMenuIntegerDigits"));
  ASSERT_NE(menu, nullptr);
  ASSERT_FALSE(menu->isVisible());
  Q_EMIT menu->aboutToShow();
  menu->popup(Main->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(menu->isVisible());
  EXPECT_TRUE(menu->testAttribute(Qt::WA_WState_Polished));
  const QFont menuFont = QApplication::font("QMenu");
  EXPECT_EQ(menu->font().family(), menuFont.family());
  EXPECT_EQ(menu->font().pointSize(), menuFont.pointSize());
  EXPECT_EQ(menu->font().pointSize(), Main->font().pointSize());
  menu->hide();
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
       Q("Unable to connect with user database:"), Q("userXML"), blocker, Q("User Proxy Manager"),
       HomePath()},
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
    testing::internal::CaptureStderr();
    Start();
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStderr());
    qputenv("PEMLA_HOME", HomePath().toUtf8());

    EXPECT_TRUE(Main->CriticalError());
    EXPECT_EQ(Main->StartUpSteps().last(), c.LastStep);
    EXPECT_EQ(SplashReports().last(), c.SplashText + Q(" 1/1"));
    EXPECT_EQ(Dialog.Captions, QStringList{Q("Critical Error")});
    ASSERT_EQ(Dialog.Texts.size(), 1);
    // The folder, the cause and the way to another data folder, in the dialog and on stderr.
    const QStringList lines = {
        c.FirstLine,
        c.Caption,
        c.Folder,
        Q("Cause: not a folder (") + blocker + Q(" is a file)."),
        Q("PEMLA must shut down."),
        Q("The environment variable PEMLA_HOME selects another data folder (now ") + c.DataFolder +
            Q(").")};
    EXPECT_EQ(Dialog.Texts.first(), lines.join(QLatin1Char('|')));
    EXPECT_TRUE(printed.contains(Q("Critical Error\n") + lines.join(QLatin1Char('\n')) + Q("\n")))
        << printed.toStdString();
    EXPECT_EQ(Main->AgentContainer(), nullptr);
    EXPECT_EQ(Services().SystemAgent, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Main->isVisible());
    delete Main.data();
  }
}

// Every file and folder below AFolder, and the folder itself, with its size and time of change.
QStringList DataFolderSnapshot(const QString& AFolder) {
  QStringList entries;
  const auto describe = [&entries, &AFolder](const QFileInfo& AInfo) {
    entries << QStringLiteral("%1 %2 %3")
                   .arg(QDir(AFolder).relativeFilePath(AInfo.filePath()))
                   .arg(AInfo.isDir() ? -1 : AInfo.size())
                   .arg(AInfo.lastModified().toMSecsSinceEpoch());
  };
  describe(QFileInfo(AFolder));
  QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    describe(QFileInfo(it.next()));
  entries.sort();
  return entries;
}

// The entries of two snapshots that differ: "-" for one gone or changed, "+" for its new state.
QStringList SnapshotChanges(const QStringList& ABefore, const QStringList& AAfter) {
  QStringList changes;
  for (const QString& entry : ABefore)
    if (!AAfter.contains(entry)) changes << Q("-") + entry;
  for (const QString& entry : AAfter)
    if (!ABefore.contains(entry)) changes << Q("+") + entry;
  return changes;
}

// What the start-up says when process APid of AProgram holds the data folder AFolder.
QStringList DataFolderInUseLines(const QString& AFolder, qint64 APid, const QString& AProgram) {
  return {Q("Another PEMLA uses this data folder:"), AFolder,
          QStringLiteral("Process %1 (%2) on host %3 holds its lock file %4/pemla.lock.")
              .arg(APid)
              .arg(AProgram, QSysInfo::machineHostName(), AFolder),
          Q("PEMLA must shut down."),
          Q("The environment variable PEMLA_HOME selects another data folder (now ") + AFolder +
              Q(").")};
}

TEST_F(TMainWindowTest, ADataFolderLockedByARunningProgramEndsTheStartUpBeforeAnythingIsWritten) {
  QLockFile other(HomePath() + Q("/pemla.lock"));
  other.setStaleLockTime(0);
  ASSERT_TRUE(other.tryLock());
  const QStringList before = DataFolderSnapshot(HomePath());
  testing::internal::CaptureStderr();
  Start();
  const QString printed = QString::fromStdString(testing::internal::GetCapturedStderr());

  EXPECT_TRUE(Main->CriticalError());
  EXPECT_EQ(Main->StartUpSteps().last(), Q("System Agent"));
  EXPECT_EQ(Services().SystemAgent, nullptr);
  const QStringList lines =
      DataFolderInUseLines(HomePath(), QCoreApplication::applicationPid(),
                           QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  EXPECT_EQ(Dialog.Captions, QStringList{Q("Critical Error")});
  EXPECT_EQ(Dialog.Texts, QStringList{lines.join(QLatin1Char('|'))});
  EXPECT_TRUE(printed.contains(lines.join(QLatin1Char('\n')))) << printed.toStdString();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Main->isVisible());
  delete Main.data();
  EXPECT_EQ(SnapshotChanges(before, DataFolderSnapshot(HomePath())), QStringList());
  EXPECT_TRUE(other.isLocked());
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
  EXPECT_EQ(Main->StartUpSteps().last(), Q("Tool Panes"));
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
  Main->Action(Q("ActionShowSystemAgent"))->trigger();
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

TEST_F(TMainWindowTest, SettingsTakenInConfigurationAreInPemlaIniBeforeTheExit) {
  Start();
  Main->Action(Q("ActionShowSystemAgent"))->trigger();
  auto* window = qobject_cast<TGUIFormSystemAgent*>(TSystemAgent::Instance()->GUI());
  ASSERT_NE(window, nullptr);
  window->Slots()
      ->GetSlotByName(Q("Download Folder"))
      ->SetValue(HomePath() + Q("/Elsewhere/Downloads"));
  window->DoOk();
  window->Slots()->GetSlotByName(Q("Delimiter"))->SetValue(Q("|"));
  // Read while the program runs: a crash now loses nothing.
  QFile ini(HomePath() + Q("/pemla.ini"));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QByteArray saved = ini.readAll();
  EXPECT_TRUE(saved.contains("<sn>Download Folder</sn><si>0</si><sv>Elsewhere/Downloads</sv>\r\n"));
  EXPECT_TRUE(saved.contains("<sn>Delimiter</sn><si>0</si><sv>|</sv>\r\n"));
}

TEST_F(TMainWindowTest, AMissingFolderOutsideTheDataFolderEndsTheStartUnlessTheUserWantsItMade) {
  QTemporaryDir elsewhere;
  const QString projects = elsewhere.path() + Q("/Projects");
  {
    TAgentContainer container;
    TSystemAgent* agent = TSystemAgent::Create(&container);
    agent->Slots()->GetSlotByName(Q("Project Library"))->SetValue(projects);
    TAgentMessage save;
    save.ID = msgSaveAgent;
    agent->MessageHandler(save);
  }
  // Every entry of the data folder with its size.
  const auto listing = [this] {
    QStringList entries;
    for (QDirIterator it(HomePath(), QDir::AllEntries | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
      entries << it.next() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    entries.sort();
    return entries;
  };
  const QStringList before = listing();
  TScriptedDialog answers;
  answers.Answers << TScriptedDialog::TAnswer{drSecond};
  Start({}, [&answers] { Services().DialogPresenter = &answers; });

  ASSERT_EQ(answers.Shown.size(), 1);
  EXPECT_EQ(answers.Shown.first().Text,
            QStringList({Q("These folders of the configuration do not exist:"), projects,
                         Q("Create them at these places?")}));
  EXPECT_EQ(Main->StartUpSteps().last(), Q("System Agent"));
  EXPECT_EQ(Main->AgentContainer(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Main->isVisible());
  delete Main.data();
  EXPECT_FALSE(QFileInfo::exists(projects));
  EXPECT_EQ(listing(), before);

  answers.Answers << TScriptedDialog::TAnswer{drFirst};
  Start({}, [&answers] { Services().DialogPresenter = &answers; });
  EXPECT_EQ(Main->StartUpSteps().last(), Q("Tool Panes"));
  EXPECT_TRUE(QFileInfo(projects).isDir());
  EXPECT_EQ(TSystemAgent::Instance()->ProjectLibrary(), projects);
}

TEST_F(TMainWindowTest, TheEndYearConfirmedInTimeRangeSurvivesTheExit) {
  Start();
  Main->Action(Q("ActionShowTimeAgent"))->trigger();
  auto* window = qobject_cast<TGUIFormAgent*>(TTimeAgent::Instance()->GUI());
  ASSERT_NE(window, nullptr);
  window->Slots()->GetSlotByName(Q("Finish Year"))->SetValue(Q("2040"));
  window->DoOk();
  EXPECT_EQ(TTimeAgent::Instance()->TotalSpan()->EndDate(), EncodeDate(2040, 12, 31));
  // Nobody chose "Data" > "Save".
  Main->close();
  delete Main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  Start();
  TTimeAgent* time = TTimeAgent::Instance();
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->Slots()->GetSlotByName(Q("Finish Year"))->VInteger(), 2040);
  EXPECT_EQ(time->TotalSpan()->EndDate(), EncodeDate(2040, 12, 31));
}

TEST_F(TMainWindowTest, CommandLineProjectIsOpenedAfterStartUpInsteadOfTheMostRecentEditions) {
  // Whether the recorder holds a package of the number with that addressee (and first text).
  const auto recorded = [](qint32 AMessageID, QObject* AAddressee,
                           const QString& AText1 = QString()) {
    for (qsizetype i = 0; i < MessageRecorder().Count(); ++i) {
      const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
      if (package->Msg.ID != AMessageID || (!AText1.isEmpty() && package->Msg.Text1 != AText1))
        continue;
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
    // Whether the main window was on the screen when the file's message came.
    struct TOnScreenDialog : TRecordingDialog {
      QPointer<TGUIFormMain>* Window{nullptr};
      QList<bool> OnScreen;
      void ShowModal(TModalDialog& AControler) override {
        TRecordingDialog::ShowModal(AControler);
        const QWindow* handle = *Window ? (*Window)->windowHandle() : nullptr;
        OnScreen << (handle && handle->isVisible());
      }
    } dialog;
    dialog.Window = &Main;
    Start(c.Arguments, [&dialog] { Services().DialogPresenter = &dialog; });
    QCoreApplication::processEvents();
    auto* projects = dynamic_cast<QObject*>(Services().ProjectManager);
    ASSERT_NE(projects, nullptr);
    auto* first = dynamic_cast<QObject*>(Services().ProjectManager->ProjectAgent(0));
    EXPECT_EQ(recorded(msgUseMostRecentEditions, first), !c.Open);
    EXPECT_EQ(recorded(msgOpenProject, projects, missing), c.Open);
    // A file that is not there is named over the shown window, and the program goes on with its
    // empty project.
    const qsizetype shown = dialog.Texts.indexOf(Q("Project file not found:||") + missing);
    EXPECT_EQ(shown >= 0, c.Open);
    if (shown >= 0) EXPECT_TRUE(dialog.OnScreen.at(shown));
    Services().DialogPresenter = &Dialog;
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
      {{QString()}, QString()},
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

TEST(MainWindowTitle, TheProgramIsNamedWithoutADisplayNameTheDesktopAppendsToTitles) {
  const QString name = QCoreApplication::applicationName();
  TGUIFormMain::SetUpApplication();
  EXPECT_EQ(QCoreApplication::applicationName(), Q("PEMLA"));
  // A display name of its own would follow every title ("PEMLA - [Project 0] ... — PEMLA");
  // without one, the display name is the program's name and the titles stand as set.
  QCoreApplication::setApplicationName(Q("probe"));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), Q("probe"));
  QCoreApplication::setApplicationName(name);
}

TEST_F(TMainWindowTest, TheFileMenuOpensSavesReopensAndClosesProjects) {
  const QString file = HomePath() + Q("/budget.plx");
  const QString copy = HomePath() + Q("/budget copy.plx");
  ASSERT_TRUE(QFile::copy(FixturePath(Q("plx_project_with_editions_and_series.plx")), file));
  QStringList asked;
  TProjectManager::SetFileDialog([&](bool ASave, const QString&, const QString&) {
    asked << (ASave ? Q("save") : Q("open"));
    return ASave ? copy : file;
  });
  Start();
  TScriptedDialog script;
  Services().DialogPresenter = &script;
  TProjectManager* projects = TProjectManager::Instance();
  ASSERT_NE(projects, nullptr);
  QAction* close = Main->Action(Q("ActionCloseProject"));
  EXPECT_EQ(close->text().remove(QLatin1Char('&')), Q("Clear"));

  Main->Action(Q("ActionOpenProject"))->trigger();
  ASSERT_TRUE(projects->ActiveProject()->Loaded());
  EXPECT_EQ(Main->windowTitle(), Q("PEMLA - [Project 0] budget"));
  Main->Action(Q("ActionSaveProjectAs"))->trigger();
  EXPECT_TRUE(QFileInfo(copy).isFile());
  EXPECT_EQ(projects->ActiveProject()->ProjectFile(), copy);
  EXPECT_EQ(asked, (QStringList{Q("open"), Q("save")}));
  // Reopen lists the files, the latest first.
  QStringList recent;
  for (const QAction* action : OpenedMenu("ActionMenuRecentProjects"))
    recent << action->text();
  EXPECT_EQ(recent, (QStringList{copy, file}));

  // New makes a second project; the tail's Projects menu chooses the active one.
  Main->Action(Q("ActionNewProject"))->trigger();
  ASSERT_EQ(projects->ProjectCount(), 2);
  EXPECT_EQ(close->text().remove(QLatin1Char('&')), Q("Close"));
  const QList<QAction*> select = OpenedMenu("ActionMenuProjects");
  ASSERT_EQ(select.size(), 2);
  select.at(0)->trigger();
  EXPECT_EQ(projects->ActiveProject(), projects->Project(0));
  // File > Projects shows a project's window.
  const QList<QAction*> show = OpenedMenu("ActionMenuShowProjects");
  ASSERT_EQ(show.size(), 2);
  show.at(0)->trigger();
  EXPECT_NE(qobject_cast<TGUIFormProjectAgent*>(projects->Project(0)->GUI()), nullptr);

  // Close asks; a Yes closes the active project.
  script.Answers << TScriptedDialog::TAnswer{drFirst, {}, -1};
  close->trigger();
  EXPECT_EQ(script.Last().Text, QStringList{Q("Really close active project?")});
  EXPECT_EQ(projects->ProjectCount(), 1);
  EXPECT_EQ(close->text().remove(QLatin1Char('&')), Q("Clear"));
  TProjectManager::SetFileDialog({});
  Main->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TMainWindowTest, AProjectSavedOnAFreshDataFolderKeepsWhatItsFileHeld) {
  // The resources the file names are not in this library, and nobody is logged in.
  const QString file = HomePath() + Q("/budget.plx");
  ASSERT_TRUE(QFile::copy(FixturePath(Q("plx_project_with_editions_and_series.plx")), file));
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  TProjectManager::SetFileDialog([&](bool, const QString&, const QString&) { return file; });
  Start();
  // Without the example's theme: its items would add their lines to any project saved.
  TThemeManager::Instance()->Slots()->GetSlotByName(Q("Active Agents"))->SetValue(QString());
  ASSERT_EQ(TDataItemManager::Instance()->Agents()->Count(), 0);
  Main->Action(Q("ActionOpenProject"))->trigger();
  ASSERT_TRUE(TProjectManager::Instance()->ActiveProject()->Loaded());
  Main->Action(Q("ActionSaveProject"))->trigger();
  TProjectManager::SetFileDialog({});
  EXPECT_EQ(ReadBytes(file), ReadBytes(FixturePath(Q("plx_project_with_editions_and_series.plx"))));
}

TEST_F(TMainWindowTest, ConfigurationOpensTheSystemAgentsWindow) {
  Start();
  TSystemAgent* system = TSystemAgent::Instance();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->GUI(), nullptr);
  Main->Action(Q("ActionShowSystemAgent"))->trigger();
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
  // Login needs the connection: offline the command is disabled. Without a server, "Work Online"
  // says at once that none is configured and where to set one, and stays offline.
  EXPECT_FALSE(Main->Action(Q("ActionLogin"))->isEnabled());
  Main->Action(Q("ActionChangeNetworkConnection"))->trigger();
  ASSERT_EQ(script.Shown.size(), 1);
  EXPECT_EQ(script.Shown.first().Caption, Q("Remote Connection"));
  EXPECT_EQ(script.Shown.first().Text,
            QStringList({Q("No remote database is configured."),
                         Q("Set the server in the file ") + HomePath() +
                             Q("/remote.conf (readable by you only), or start PEMLA with the "
                               "environment variable PEMLA_DB_HOST set.")}));
  EXPECT_FALSE(TSystemAgent::Instance()->GetOnline());
  EXPECT_FALSE(Main->Action(Q("ActionLogin"))->isEnabled());
  GoOnline();
  ASSERT_TRUE(Main->Action(Q("ActionLogin"))->isEnabled());
  script.Login(Q("anna@example.org"), Q("demo"));
  Main->Action(Q("ActionLogin"))->trigger();
  EXPECT_EQ(script.Shown.at(1).Caption, Q("Login"));
  EXPECT_TRUE(user->GetLoggedIn());
  EXPECT_EQ(user->GetUserID(), Q("2"));
  Main->Action(Q("ActionModifyAccount"))->trigger();
  EXPECT_NE(qobject_cast<TGUIFormUser*>(user->GUI()), nullptr);
  Main->Action(Q("ActionLogout"))->trigger();
  EXPECT_FALSE(user->GetLoggedIn());
  EXPECT_EQ(user->GUI(), nullptr);

  // At the next start the user is known again, his password is not.
  Main->close();
  delete Main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Start();
  user = TUserAgent::Instance();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetUserID(), Q("2"));
  EXPECT_EQ(user->UserName(), Q("anna@example.org"));
  EXPECT_FALSE(user->GetLoggedIn());
}

// The start shows the messages in the bottom pane; the defaults behind their tab get their window
// when the tab is first chosen, and show their settings there.
TEST_F(TMainWindowTest, TheDefaultsTabGetsItsWindowWhenFirstChosen) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  QTabWidget* tabs =
      TToolManager::Instance()->ToolStrips()->GetToolStrip(2)->ToolPanel1()->PageControl();
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), Q("Messages"));
  EXPECT_EQ(tabs->tabText(1), Q("Defaults"));
  EXPECT_EQ(tabs->currentIndex(), 0);
  TDefaultTool* defaults = TDefaultTool::Instance();
  EXPECT_EQ(defaults->GUI(), nullptr);
  tabs->setCurrentIndex(1);
  QCoreApplication::processEvents();
  auto* window = qobject_cast<TGUIFormAgent*>(defaults->GUI());
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isVisible());
  ASSERT_NE(window->SlotListEditor(), nullptr);
  EXPECT_TRUE(window->SlotListEditor()->isVisible());
  EXPECT_TRUE(tabs->widget(1)->isAncestorOf(window->SlotListEditor()));
  EXPECT_GT(InkPixels(tabs->widget(1)), 200);
}

// The menus reach the tools whose windows wait behind a tab: hiding and showing the bottom pane,
// the tool manager's window and saving the defaults make no window for them; the tab then shows
// the defaults drawn as ever.
TEST_F(TMainWindowTest, TheViewAndOptionsMenusWorkWhileTheDefaultsWindowWaitsBehindItsTab) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  TDefaultTool* defaults = TDefaultTool::Instance();
  QTabWidget* tabs =
      TToolManager::Instance()->ToolStrips()->GetToolStrip(2)->ToolPanel1()->PageControl();
  QAction* bottom = Main->Action(Q("ActionShowDesktopToolPaneBottom"));
  ASSERT_TRUE(bottom->isChecked());
  bottom->trigger();
  EXPECT_EQ(Main->PaneSize(TToolPane::Bottom), 0);
  bottom->trigger();
  EXPECT_GT(Main->PaneSize(TToolPane::Bottom), 0);
  EXPECT_EQ(tabs->currentIndex(), 0);

  Main->Action(Q("ActionShowDesktopToolManager"))->trigger();
  auto* manager = qobject_cast<QWidget*>(TToolManager::Instance()->GUI());
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->isVisible());
  QApplication::processEvents();
  EXPECT_GT(InkPixels(manager), 200);

  QAction* save = Main->Action(Q("ActionSaveDefaultAgent"));
  Main->Actions()->UpdateActions();
  ASSERT_TRUE(save->isEnabled());
  save->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(defaults->Modified());
  EXPECT_EQ(defaults->GUI(), nullptr);

  tabs->setCurrentIndex(1);
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormAgent*>(defaults->GUI());
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->SlotListEditor(), nullptr);
  EXPECT_TRUE(window->SlotListEditor()->isVisible());
  EXPECT_GT(InkPixels(tabs->widget(1)), 200);
}

// Closing the program takes the tools out of their panes at once: the defaults, whose tab was
// never chosen, get no window on the way out.
TEST_F(TMainWindowTest, ClosingMakesNoWindowForTheDefaultsBehindTheirTab) {
  Start();
  ASSERT_EQ(TDefaultTool::Instance()->GUI(), nullptr);
  Main->close();
  for (QWidget* widget : QApplication::allWidgets())
    EXPECT_EQ(qobject_cast<TGUIFormDefaultTool*>(widget), nullptr);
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
  for (const QAction* action : OpenedMenu("ActionMenuLanguage"))
    if (action->isVisible()) languages << action->text();
  EXPECT_EQ(languages, (QStringList{Q("English"), Q("German"), Q("French")}));
  EXPECT_TRUE(Main->Menu(Q("ActionMenuLanguage"))->isEnabled());
  EXPECT_TRUE(OpenedMenu("ActionMenuLanguage").first()->isChecked());
  // "Metadata" › "User-defined" lists the user's tables.
  QStringList tables;
  for (const QAction* action : OpenedMenu("ActionMenuShowUserMetadata"))
    if (action->isVisible()) tables << action->text();
  EXPECT_TRUE(tables.contains(Q("DataItem")));
  EXPECT_FALSE(tables.contains(Q("User")));
  // No server is configured: the program works offline and says so once.
  int told = 0;
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (InfoCenter().Infos(i)->Argument1().contains(Q("No remote database is configured."))) ++told;
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Main->Action(Q("ActionChangeNetworkConnection"))->text(), Q("&Work Online"));
  EXPECT_FALSE(Main->Action(Q("ActionRemoteSnapshot"))->isEnabled());

  // A changed table enables "Save", which writes it.
  EXPECT_FALSE(Main->Action(Q("ActionSaveMetadata"))->isEnabled());
  auto* themes = dynamic_cast<TProxy*>(Services().Stores->GetUserProxyByTable(Q("Theme")));
  ASSERT_NE(themes, nullptr);
  themes->Records()->GetByID(Q("0"))->SetName(Q("Renamed Theme"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Main->Action(Q("ActionSaveMetadata"))->isEnabled());
  Main->Action(Q("ActionSaveMetadata"))->trigger();
  EXPECT_FALSE(Main->Action(Q("ActionSaveMetadata"))->isEnabled());
  QFile file(system->UserMetadataXMLFolder() + Q("/Theme.xml"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Renamed Theme"));
}

// The docked tools show their own panels only: the parts of the agent window they do not show
// (the editor pages, calendars, file views, cell editors, frozen-cell overlays, the slot list
// unless it is what the tool lends, and the arrangement of the header) wait until asked.
TEST_F(TMainWindowTest, TheDockedToolsMakeNothingTheyDoNotShow) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  int shown = 0;
  for (int s = 0; s < TToolManager::Instance()->ToolStrips()->Count(); ++s)
    for (TToolPanel* panel :
         {TToolManager::Instance()->ToolStrips()->GetToolStrip(s)->ToolPanel1(),
          TToolManager::Instance()->ToolStrips()->GetToolStrip(s)->ToolPanel2()})
      for (TAgent* agent : panel->Tools()->AgentsInOrder()) {
        auto* tool = dynamic_cast<TToolAgent*>(agent);
        // A tool behind a tab that was never chosen has no window at all.
        auto* window = tool && !tool->HandOverPending() ? tool->ToolWindow() : nullptr;
        if (!window) continue;
        SCOPED_TRACE(tool->Name().toStdString());
        ++shown;
        EXPECT_EQ(window->findChild<QWidget*>(Q("TabEditorText")), nullptr);
        EXPECT_EQ(window->findChild<QCalendarWidget*>(), nullptr);
        EXPECT_EQ(window->findChild<QFileSystemModel*>(), nullptr);
        EXPECT_EQ(window->SplitterMinSize(), 0) << "header arranged";
        if (tool->MovableComponentType() != 1) {
          EXPECT_EQ(window->SlotListEditor(), nullptr);
          EXPECT_EQ(window->findChild<TSlotListEditor*>(), nullptr);
          continue;
        }
        ASSERT_NE(window->SlotListEditor(), nullptr);
        EXPECT_TRUE(window->SlotListEditor()->FrozenViews().isEmpty());
        EXPECT_TRUE(window->SlotListEditor()->findChildren<TCustomCellEditor*>().isEmpty());
      }
  EXPECT_GE(shown, 4);

  // Undocked, a tool's window shows its slot list, made then and as a list made with the window
  // looks: the tasks' slots, the pool's never built and so an empty grid, the scheme's built
  // empty and so "No slots to display".
  struct TCase {
    TToolAgent* Tool;
    bool Rows;
    bool NoSlots;
  };
  for (const TCase& c :
       {TCase{TTasksTool::Instance(), true, false}, TCase{TPoolTool::Instance(), false, false},
        TCase{TSchemeTool::Instance(), false, true}}) {
    ASSERT_NE(c.Tool, nullptr);
    SCOPED_TRACE(c.Tool->Name().toStdString());
    TGUIFormToolAgent* window = c.Tool->ToolWindow();
    ASSERT_NE(window, nullptr);
    Main->Messenger()->Send(msgDetachTool, TToolManager::Instance(), 0, 0,
                            static_cast<TObject*>(c.Tool));
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    // Shown, the header is arranged: its row of buttons, the monitor closed.
    EXPECT_GT(window->SplitterMinSize(), 4);
    EXPECT_EQ(window->HeaderHeight(), window->SplitterMinSize());
    EXPECT_EQ(window->PanelHeader()->height(), window->SplitterMinSize());
    ASSERT_NE(window->SlotListEditor(), nullptr);
    EXPECT_EQ(window->SlotListEditor()->isVisible(), !c.NoSlots);
    EXPECT_EQ(window->SlotListEditor()->Model()->RowCount() > 0, c.Rows);
    EXPECT_EQ(window->LabelNoSlots()->isVisible(), c.NoSlots);
  }
}

// A docked tool's title is measured in the font its window ends up with: as wide as its name in
// bold, and measured again for a new font.
TEST_F(TMainWindowTest, ToolTitlesAreAsWideAsTheirNamesInBold) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  auto bold = [](const QLabel* ATitle) {
    QFont font = ATitle->font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(ATitle->text()) + 8;
  };
  QList<TGUIFormToolAgent*> windows;
  for (int s = 0; s < TToolManager::Instance()->ToolStrips()->Count(); ++s)
    for (TToolPanel* panel :
         {TToolManager::Instance()->ToolStrips()->GetToolStrip(s)->ToolPanel1(),
          TToolManager::Instance()->ToolStrips()->GetToolStrip(s)->ToolPanel2()})
      for (TAgent* agent : panel->Tools()->AgentsInOrder()) {
        auto* tool = dynamic_cast<TToolAgent*>(agent);
        TGUIFormToolAgent* window = tool && !tool->HandOverPending() ? tool->ToolWindow() : nullptr;
        if (!window) continue;
        SCOPED_TRACE(tool->Name().toStdString());
        const QLabel* title = window->PanelToolTitle();
        EXPECT_EQ(title->text(), tool->Name());
        EXPECT_EQ(title->maximumWidth(), bold(title));
        EXPECT_EQ(title->minimumWidth(), 1);
        windows << window;
      }
  ASSERT_FALSE(windows.isEmpty());
  TGUIFormToolAgent* window = windows.first();
  const int before = window->PanelToolTitle()->maximumWidth();
  QFont larger = window->PanelTool()->font();
  larger.setPointSizeF(larger.pointSizeF() * 2);
  window->PanelTool()->setFont(larger);
  EXPECT_GT(window->PanelToolTitle()->maximumWidth(), before);
  EXPECT_EQ(window->PanelToolTitle()->maximumWidth(), bold(window->PanelToolTitle()));
}

TEST_F(TMainWindowTest, AFreshDataFolderGetsTheStartUpSoundAndTheStartPlaysIt) {
  const TWaveOutput saved = WaveOutput();
  QStringList played;
  WaveOutput().DeviceProbe = [] { return true; };
  WaveOutput().Player = [&played](const QString& AFileName, bool) {
    played << AFileName;
    return true;
  };
  Start();
  WaveOutput() = saved;
  ASSERT_FALSE(Main->CriticalError());
  const QString sound = TSystemAgent::DataFolder() + Q("/nan_startup.wav");
  EXPECT_TRUE(QFileInfo(sound).isFile());
  EXPECT_EQ(played, QStringList{sound});
}

TEST_F(TMainWindowTest, AFreshDataFolderHasTheFieldsAndValuesTheWindowsUse) {
  // An empty data folder: the start-up installs the shipped tables and loads them.
  Start();
  ASSERT_FALSE(Main->CriticalError());
  IStoreDirectory* stores = Services().Stores;
  ASSERT_NE(stores, nullptr);
  const auto ids = [](const IRecordStore* AStore) {
    QStringList result;
    for (qsizetype i = 0; AStore && i < AStore->Records()->Count(); ++i)
      result << AStore->Records()->Records(i)->ID();
    return result;
  };
  // The value lists of resource versions, reports and projects have their values.
  EXPECT_EQ(ids(stores->GetSystemProxyByTable(Q("Orientation"))), (QStringList{"0", "1"}));
  EXPECT_EQ(ids(stores->GetSystemProxyByTable(Q("CSAMethod"))), QStringList{"1"});
  // The providers' sources: the Bundesbank lists the codes of source 1, ifo makes those of 2.
  EXPECT_EQ(ids(stores->GetUserProxyByTable(Q("Source"))), (QStringList{"1", "2"}));
  const TRecord* rows = MetadataRecords(Q("Orientation"))->GetByID(Q("1"));
  EXPECT_EQ(rows ? rows->Name() : QString(), Q("Series along rows"));
  // The Bundesbank window filters the series codes by these fields.
  const IRecordStore* codes = stores->GetUserProxyByTable(Q("SeriesCode"));
  ASSERT_NE(codes, nullptr);
  for (const QLatin1StringView field :
       {SeriesCodeField::SourceID, SeriesCodeField::FrequencyID, SeriesCodeField::CSATypeID,
        SeriesCodeField::SeriesTypeID, SeriesCodeField::DisplayTypeID})
    EXPECT_TRUE(codes->FieldDefinitions()->IsValidField(field)) << field.data();

  // A series locator added to an item is the item's after a save and a restart.
  TDataItemManager* items = TDataItemManager::Instance();
  ASSERT_NE(items, nullptr);
  TAgent* item = items->MakeAgent(Q("Exports"), nullptr, -1);
  ASSERT_NE(item, nullptr);
  const QString itemID = item->ID();
  EXPECT_EQ(item->Definition()->StrValuesByName(DataItemField::ClassID), Q("1"));
  Main->Messenger()->Send(msgAddSlotBlock, item, -1);
  const QString locatorID = item->Slots()->GetSlotByName(Q("Series Locators"))->Value();
  ASSERT_FALSE(locatorID.isEmpty());
  ASSERT_FALSE(locatorID.contains(QLatin1Char(',')));
  Main->Action(Q("ActionSaveMetadata"))->trigger();
  Restart();
  ASSERT_FALSE(Main->CriticalError());
  const TRecordList* locators = MetadataRecords(Q("SeriesLocator"));
  ASSERT_NE(locators, nullptr);
  TRecord* locator = locators->GetByID(locatorID);
  ASSERT_NE(locator, nullptr);
  EXPECT_EQ(locator->StrValuesByName(SeriesLocatorField::ItemID), itemID);
  EXPECT_EQ(locator->StrValuesByName(SeriesLocatorField::FrequencyID), Q("0"));
  EXPECT_EQ(locator->IntValuesByName(SeriesLocatorField::Version), 1);
  EXPECT_FALSE(locator->Registry().isEmpty());
  EXPECT_TRUE(locator->Name().startsWith(Q("<no resource> : ")));
  auto* reloaded =
      dynamic_cast<TDataItem*>(TDataItemManager::Instance()->Agents()->GetAgentByID(itemID));
  ASSERT_NE(reloaded, nullptr);
  EXPECT_TRUE(
      reloaded->IsValidSlotRecord(reloaded->Slots()->GetSlotByName(Q("Series Locators")), locator));
}

TEST_F(TMainWindowTest, ALocalDatabaseThatCannotBeSavedAtExitStopsTheExitAndLosesNothing) {
  Start();
  TScriptedDialog script;
  Services().DialogPresenter = &script;
  const QString folder = TSystemAgent::Instance()->UserMetadataXMLFolder();
  auto* themes = dynamic_cast<TProxy*>(Services().Stores->GetUserProxyByTable(Q("Theme")));
  ASSERT_NE(themes, nullptr);
  themes->Records()->GetByID(Q("0"))->SetName(Q("Renamed Theme"));
  QCoreApplication::processEvents();
  ASSERT_TRUE(themes->Modified());
  // A file stands in the folder's place: no table can be written there, whoever runs the test.
  const QString moved = folder + Q(".moved");
  ASSERT_TRUE(QFile::rename(folder, moved));
  WriteBytes(folder, "in the way");
  const QByteArray before = ReadBytes(moved + Q("/Theme.xml"));
  ASSERT_FALSE(before.isEmpty());

  // "Yes, save them and exit." fails: the exit stops with the cause; Cancel keeps it all.
  script.Answers << TScriptedDialog::TAnswer{drFirst} << TScriptedDialog::TAnswer{drThird};
  Main->Action(Q("ActionExit"))->trigger();
  ASSERT_EQ(script.Shown.size(), 2);
  const TScriptedDialog::TShown& failure = script.Shown.at(1);
  EXPECT_EQ(failure.Caption, Q("Exit"));
  ASSERT_EQ(failure.Text.size(), 3);
  EXPECT_EQ(failure.Text.at(0), Q("The local database could not be saved:"));
  EXPECT_TRUE(
      failure.Text.at(1).startsWith(Q("Theme: Unable to save ") + folder + Q("/Theme.xml: ")))
      << failure.Text.at(1).toStdString();
  EXPECT_EQ(failure.Text.at(2), Q("Exit without saving these items?"));
  EXPECT_TRUE(Main->isVisible());
  ASSERT_NE(Main->AgentContainer(), nullptr);
  EXPECT_TRUE(themes->Modified());
  EXPECT_EQ(themes->Records()->GetByID(Q("0"))->Caption(), Q("Renamed Theme"));
  EXPECT_EQ(ReadBytes(moved + Q("/Theme.xml")), before);

  // Asked again, the user exits without saving: nothing is written anywhere.
  script.Shown.clear();
  script.Answers << TScriptedDialog::TAnswer{drFirst} << TScriptedDialog::TAnswer{drFirst};
  Main->Action(Q("ActionExit"))->trigger();
  EXPECT_EQ(script.Shown.size(), 2);
  EXPECT_EQ(Main->AgentContainer(), nullptr);
  EXPECT_EQ(ReadBytes(moved + Q("/Theme.xml")), before);
  EXPECT_EQ(ReadBytes(folder), QByteArray("in the way"));
}

TEST_F(TMainWindowTest, ValuesTypedIntoAnItemsSeriesAreSavedOrDroppedAtExitAsTheUserSays) {
  ASSERT_TRUE(FillResourceLibrary({Q("resource_library_metadata"), Q("item_library_metadata")}));
  QStringList folders;
  TProjectManager::SetFileDialog(
      [&folders](bool ASave, const QString& AFolder, const QString& AFile) {
        folders << (ASave ? Q("save|") : Q("open|")) + AFolder;
        return AFile;
      });
  const struct {
    const char* Name;
    int Answer;
    bool Closed;
    bool Saved;
    bool DiskFull{false}; // the save runs short of room; the user cancels the exit then
  } cases[] = {
      {"cancel", drThird, false, false},
      {"no", drSecond, true, false},
      {"yes on a full disk", drFirst, false, false, true},
      {"yes", drFirst, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    folders.clear();
    Start();
    TScriptedDialog script;
    Services().DialogPresenter = &script;
    Main->Action(Q("ActionSwitchAllResourcesOn"))->trigger();
    TThemeManager::Instance()->Slots()->GetSlotByName(Q("Active Agents"))->SetValue(Q("1"));
    auto* exports =
        dynamic_cast<TDataItem*>(TDataItemManager::Instance()->Agents()->GetAgentByID(Q("1")));
    ASSERT_NE(exports, nullptr);
    TProjectAgent* project = TProjectManager::Instance()->ActiveProject();
    ASSERT_NE(project, nullptr);
    // A new project: its file would go into a folder nobody made yet.
    const QString file = project->ProjectFile();
    const QString name = project->Slots()->GetSlotByName(Q("Project Name"))->Value();
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(file).absolutePath()));

    // The user types a value into the first cell of the item's series table.
    Main->Messenger()->Send(msgShowAgent, TContact(exports));
    QApplication::processEvents();
    auto* window = qobject_cast<TGUIFormDataItem*>(exports->GUI());
    ASSERT_NE(window, nullptr);
    TSeriesTable* table = window->SeriesTable();
    ASSERT_NE(table, nullptr);
    int row = -1;
    int col = -1;
    for (int r = 0; r < table->Model()->rowCount() && row < 0; ++r)
      for (int k = 0; k < table->Model()->columnCount() && row < 0; ++k)
        if (table->SeriesCellAt(r, k)) {
          row = r;
          col = k;
        }
    ASSERT_GE(row, 0);
    EXPECT_FALSE(project->HasUnsavedChanges());
    TypeIntoSeriesCell(table, row, col, Q("4711"));
    const TSeriesCell cell = table->SeriesCellAt(row, col);
    ASSERT_TRUE(cell.Valid());
    EXPECT_TRUE(project->HasUnsavedChanges());

    script.Answers << TScriptedDialog::TAnswer{c.Answer};
    if (c.DiskFull) {
      script.Answers << TScriptedDialog::TAnswer{drThird};
      const TFileSizeLimit limit(100);
      Main->Action(Q("ActionExit"))->trigger();
    } else {
      Main->Action(Q("ActionExit"))->trigger();
    }
    // Saved on the way out, the project asks nothing more: advice to save again would come too
    // late.
    ASSERT_EQ(script.Shown.size(), c.DiskFull ? 2 : 1);
    EXPECT_EQ(script.Shown.first().Caption, Q("Exit"));
    EXPECT_EQ(script.Shown.first().Text,
              (QStringList{Q("The project \"") + name + Q("\" has unsaved changes."),
                           Q("Save them before exit?")}));
    // A save that ran short says why and stops the exit.
    if (c.DiskFull)
      EXPECT_EQ(script.Last().Text,
                (QStringList{Q("The project \"") + name + Q("\" could not be saved:"),
                             file + Q(": File too large"), Q("Exit without saving it?")}));
    EXPECT_EQ(Main->AgentContainer() == nullptr, c.Closed);
    // The first save of the new project proposes its folder, made for it.
    EXPECT_EQ(folders, c.Answer == drFirst
                           ? QStringList{Q("save|") + QFileInfo(file).absolutePath()}
                           : QStringList());
    EXPECT_EQ(QFileInfo(file).isFile(), c.Saved);
    if (c.Saved) EXPECT_TRUE(ReadBytes(file).contains(";4711")) << ReadBytes(file).toStdString();
    if (c.DiskFull) {
      // Neither a short file nor a temporary is left; the folder goes for the next case.
      const QString folder = QFileInfo(file).absolutePath();
      EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
      EXPECT_TRUE(QDir(folder).removeRecursively());
    }
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  TProjectManager::SetFileDialog({});
}

TEST_F(TMainWindowTest, HintsOfAgentWindowsShowInTheHintLineAndTheirRedMarksSayWhy) {
  // The shipped tables without the example a brand-new user database gets: the resource manager
  // holds no resource; the project's folder is not made yet.
  ASSERT_EQ(
      InstallShippedTables(HomePath() + Q("/Repositories/Metadata/userXML"), TLocalDatabase::User),
      QString());
  Start();
  OpenedMenu("ActionMenuManageResources").first()->trigger();
  auto* manager = qobject_cast<TGUIFormAgent*>(TResourceManager::Instance()->GUI());
  ASSERT_NE(manager, nullptr);
  Main->Action(Q("ActionShowActiveProject"))->trigger();
  ASSERT_NE(TProjectManager::Instance()->ActiveProject(), nullptr);
  auto* project = qobject_cast<TGUIFormAgent*>(TProjectManager::Instance()->ActiveProject()->GUI());
  ASSERT_NE(project, nullptr);

  // An item of an agent window's menu, as the mouse rests on it.
  QAction* expand = manager->MIOptionsTotalExpandSlots();
  ASSERT_EQ(expand->statusTip(), Q("Keep all slot groups expanded"));
  QMenu* options = manager->PopupMenuOptions();
  options->popup(manager->mapToGlobal(QPoint(20, 20)));
  options->setActiveAction(expand);
  EXPECT_EQ(Main->StatusHintText(), Q(" Keep all slot groups expanded"));
  options->hide();

  const struct {
    TGUIFormAgent* Window;
    const char* Slot;
    const char* Reason;
  } marks[] = {
      {manager, "Agents", "No resource is focused: the manager holds none."},
      {project, "Project Folder", "The folder does not exist."},
  };
  for (const auto& m : marks) {
    SCOPED_TRACE(m.Slot);
    TSlotListEditor* editor = m.Window->SlotListEditor();
    const int row = editor->RowOfSlot(editor->Slots()->GetSlotByName(Q(m.Slot)));
    ASSERT_GE(row, 0);
    EXPECT_EQ(editor->Model()->CellHint(row, TSlotListEditor::ColState),
              Q("Value state: unchanged invalid value\n") + Q(m.Reason));
  }
}

TEST_F(TMainWindowTest, TheHeadsOfAnItemsTableNameTheFrequencyOfTheirSeries) {
  ASSERT_TRUE(FillResourceLibrary({Q("resource_library_metadata"), Q("item_library_metadata")}));
  Start();
  TThemeManager::Instance()->Slots()->GetSlotByName(Q("Active Agents"))->SetValue(Q("1"));
  auto* exports =
      dynamic_cast<TDataItem*>(TDataItemManager::Instance()->Agents()->GetAgentByID(Q("1")));
  ASSERT_NE(exports, nullptr);
  Main->Messenger()->Send(msgShowAgent, TContact(exports));
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormDataItem*>(exports->GUI());
  ASSERT_NE(window, nullptr);
  TSeriesTable* table = window->SeriesTable();
  ASSERT_NE(table, nullptr);
  // The shipped captions of the frequencies.
  const QStringList frequencies = {Q("Year"), Q("Half-Year"), Q("Quarter"), Q("Month")};
  QSet<int> shown;
  for (int k = table->PeriodColCount(); k < table->Model()->ColCount(); ++k) {
    const TSeries* series = table->SeriesAt(0, k);
    if (!series || table->Model()->IsColHidden(k)) continue;
    SCOPED_TRACE(k);
    ASSERT_GE(series->Frequency(), 0);
    ASSERT_LT(series->Frequency(), 4);
    shown << series->Frequency();
    QString name = series->Name();
    name.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    EXPECT_EQ(table->Model()->CellText(0, k),
              name + QLatin1Char('\n') + frequencies.at(series->Frequency()));
  }
  EXPECT_GE(shown.size(), 2);
}

TEST_F(TMainWindowTest, ResourcesManageOpensTheResourceManagerWithTheLibrary) {
  // The user database holds two resources and the tables they refer to; the monthly resource's
  // library folder holds a fixture file.
  ASSERT_TRUE(FillResourceLibrary({Q("resource_library_metadata")}));
  const QString library = HomePath() + Q("/Libraries/Resources/BBK-bbkm (ID7)");
  const QString fixture = MonthlyFile;

  Start();
  TResourceManager* manager = TResourceManager::Instance();
  ASSERT_NE(manager, nullptr);
  const QList<QAction*> manage = OpenedMenu("ActionMenuManageResources");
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
  SaveShot(window, Q("resource_manager.png"));
  // The tree shows the resources' names.
  EXPECT_GT(InkPixels(window->ManagedAgentTree()), 200);

  // The package actions follow the manager's slots; the switch menu lists the resources.
  TSlot* packages = manager->Slots()->GetSlotByName(Q("ReadWrite Packages"));
  TSlot* readMode = manager->Slots()->GetSlotByName(Q("Package Read Mode"));
  EXPECT_FALSE(Main->Action(Q("ActionMenuPackageReadMode"))->isEnabled());
  Main->Action(Q("ActionReadWriteResourcePackages"))->trigger();
  EXPECT_TRUE(packages->VBoolean());
  EXPECT_TRUE(Main->Action(Q("ActionReadWriteResourcePackages"))->isChecked());
  EXPECT_TRUE(Main->Action(Q("ActionMenuPackageReadMode"))->isEnabled());
  Main->Action(Q("ActionResourcePackageReadModeLowToHigh"))->trigger();
  EXPECT_EQ(readMode->ValueIndex(), 1);
  readMode->SetValueIndex(0);
  EXPECT_TRUE(Main->Action(Q("ActionResourcePackageReadModeHighToLow"))->isChecked());
  packages->SetVBoolean(false);
  EXPECT_FALSE(Main->Action(Q("ActionReadWriteResourcePackages"))->isChecked());
  Main->Action(Q("ActionSwitchAllResourcesOn"))->trigger();
  const QList<QAction*> switches = OpenedMenu("ActionMenuSwitchResource");
  ASSERT_EQ(switches.size(), 2);
  EXPECT_TRUE(switches.at(0)->isChecked() && switches.at(1)->isChecked());
  switches.at(1)->trigger();
  EXPECT_FALSE(manager->IsActiveResource(Q("8")));
  EXPECT_TRUE(manager->IsActiveResource(Q("7")));

  // The monthly resource shows its file.
  TResourceAgent* monthly = manager->GetResourceAgentByID(Q("7"));
  ASSERT_EQ(monthly->Folder(), library);
  monthly->Version(0)->GetSlotByName(Q("Resource File Type"))->SetValue(Q("1"));
  monthly->Version(0)->GetSlotByName(Q("Resource Orientation"))->SetValue(Q("1"));
  monthly->Slots()->GetSlotByName(Q("Resource File Name"))->SetValue(fixture);
  EXPECT_EQ(monthly->Slots()->GetSlotByName(Q("Resource Edition"))->Value(), Q("2012-M09"));
  monthly->Show(0, false);
  QPointer<TGUIFormResourceAgent> resourceWindow =
      qobject_cast<TGUIFormResourceAgent*>(monthly->GUI());
  ASSERT_NE(resourceWindow, nullptr);
  resourceWindow->resize(1100, 620);
  resourceWindow->FileView()->LoadFile();
  EXPECT_TRUE(resourceWindow->FileView()->Open());
  QTest::qWait(50);
  SaveShot(resourceWindow, Q("resource.png"));
  EXPECT_GT(InkPixels(resourceWindow->FileView()), 200);
  Main->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TMainWindowTest, TheItemsMenuReachesTheItemsOfTheActiveThemesOnAnOpenedProject) {
  // The user database holds a monthly resource with its layout, three items with their series
  // locators, a theme of them and the code tables they refer to.
  ASSERT_TRUE(FillResourceLibrary({Q("resource_library_metadata"), Q("item_library_metadata")}));

  Start();
  TDataItemManager* items = TDataItemManager::Instance();
  ASSERT_NE(items, nullptr);
  ASSERT_NE(TThemeManager::Instance(), nullptr);
  EXPECT_TRUE(Main->Action(Q("ActionShowItemManager"))->isEnabled());
  EXPECT_TRUE(Main->Action(Q("ActionNewItem"))->isEnabled());
  // No theme is active yet: the status counts the compiled and the available items.
  EXPECT_EQ(Main->Action(Q("ActionItemStatus"))->text(), Q("0 (3)"));
  Main->Action(Q("ActionSwitchAllResourcesOn"))->trigger();
  TThemeManager::Instance()->Slots()->GetSlotByName(Q("Active Agents"))->SetValue(Q("1"));
  TThemeManager::Instance()->Slots()->GetSlotByName(Q("Visible Agents"))->SetValue(Q("1"));
  ASSERT_EQ(items->Agents()->Count(), 3);
  EXPECT_EQ(Main->Action(Q("ActionItemStatus"))->text(), Q("3 (3)"));
  const QList<QAction*> themes = OpenedMenu("ActionMenuShowThemes");
  ASSERT_EQ(themes.size(), 1);
  EXPECT_EQ(themes.first()->text(), Q("Money and trade"));

  // The start-up's project takes the resource's most recent edition and loads all resources;
  // its time frame begins in 1991, with the months the resource holds.
  TProjectAgent* project = TProjectManager::Instance()->ActiveProject();
  ASSERT_NE(project, nullptr);
  project->Slots()->GetSlotByName(Q("Start Year"))->SetValue(Q("1991"));
  Main->Action(Q("ActionUseMostRecentResourceEditions"))->trigger();
  Main->Action(Q("ActionLoadAllResources"))->trigger();
  auto* exports = dynamic_cast<TDataItem*>(items->Agents()->GetAgentByID(Q("1")));
  ASSERT_NE(exports, nullptr);
  EXPECT_EQ(exports->Definition()->Caption(), Q("DE:FR R Exports, Nominal"));
  const TTimeAxis* axis = TTimeAgent::Instance()->Axis();
  const TSeries* months =
      exports->ItemTimeData()->ActivePackage()->FetchSeries(0, 1, 0, 3, QString());
  ASSERT_NE(months, nullptr);
  const TSeries* quarters =
      exports->ItemTimeData()->ActivePackage()->FetchSeries(0, 1, 0, 2, QString());
  const int march = axis->TimeCodeToTimeIndex(Q("1991-M03"));
  EXPECT_DOUBLE_EQ(const_cast<TSeries*>(months)->Cells(march).Value(), 102.4);
  EXPECT_NEAR(
      const_cast<TSeries*>(quarters)->Cells(axis->TimeCodeToTimeIndex(Q("1991-Q1"))).Value(),
      101.2 + 101.9 + 102.4, 1e-9);

  // "Items" > "Manager" shows the items; an item's window shows its series.
  Main->Action(Q("ActionShowItemManager"))->trigger();
  QPointer<QWidget> managerWindow = qobject_cast<QWidget*>(items->GUI());
  ASSERT_NE(managerWindow, nullptr);
  EXPECT_TRUE(managerWindow->isVisible());
  managerWindow->resize(900, 560);
  QTest::qWait(50);
  SaveShot(managerWindow, Q("item_manager.png"));
  EXPECT_GT(InkPixels(managerWindow), 2000);
  // Double-clicking the item in the manager's tree opens its window on the table of its series;
  // the chart draws them, over the months of 1991.
  for (const auto& [slot, value] :
       {std::pair{"Visible Start Year", "1991"}, std::pair{"Visible Finish Year", "1992"}})
    Main->Messenger()->Send(msgSetSlotValue, TContact(TTimeAgent::Instance()), 0, 0, nullptr,
                            QLatin1String(slot), QLatin1String(value));
  ASSERT_EQ(Services().TimeAxis->VisibleSpan()->BegDate(), EncodeDate(1991, 1, 1));
  exports->Slots()->GetSlotByName(Q("TimeData Chart Display Types"))->SetValue(Q("0"));
  exports->Slots()->GetSlotByName(Q("TimeData Chart Frequency"))->SetValue(Q("3"));
  TManagedAgentTree* tree = qobject_cast<TGUIFormAgentManager*>(managerWindow)->ManagedAgentTree();
  ASSERT_NE(tree, nullptr);
  TVirtualNode* node = nullptr;
  for (TVirtualNode* candidate : tree->AllNodes())
    if (AgentOf(tree->NodeToObject(candidate)) == exports) node = candidate;
  ASSERT_NE(node, nullptr);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                     tree->visualRect(tree->NodeToIndex(node)).center());
  QApplication::processEvents();
  QPointer<TGUIFormDataItem> itemWindow = qobject_cast<TGUIFormDataItem*>(exports->GUI());
  ASSERT_NE(itemWindow, nullptr);
  itemWindow->resize(1100, 620);
  EXPECT_EQ(itemWindow->GetActivePage(), itemWindow->PageTable());
  QTest::qWait(50);
  SaveShot(itemWindow, Q("data_item.png"));
  ASSERT_TRUE(itemWindow->SeriesTable()->isVisible());
  EXPECT_GT(InkPixels(itemWindow->SeriesTable()), 2000);
  itemWindow->SetActivePage(itemWindow->PageChart());
  QTest::qWait(50);
  SaveShot(itemWindow, Q("data_item_chart.png"));
  ASSERT_TRUE(itemWindow->SeriesChart()->isVisible());
  EXPECT_FALSE(itemWindow->SeriesChart()->ChartSeries().empty());
  EXPECT_GT(InkPixels(itemWindow->SeriesChart()), 2000);

  // "Items" > "New" asks for a name and makes an item of the table, which joins the defaults
  // tool's theme and so stays among the compiled items.
  TDefaultTool::Instance()->Slots()->GetSlotByName(Q("Theme"))->SetValue(Q("1"));
  TScriptedDialog scripted;
  Services().DialogPresenter = &scripted;
  scripted.Answer(Q("Imports"));
  Main->Action(Q("ActionNewItem"))->trigger();
  EXPECT_EQ(items->Agents()->Count(), 4);
  const TRecord* imports = items->DefRecords()->GetByActiveLanguageName(Q("Imports"));
  ASSERT_NE(imports, nullptr);
  EXPECT_TRUE(TThemeManager::Instance()->IsActiveItem(imports->ID()));
  Services().DialogPresenter = &Dialog;
  Main->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A new provider that names no server file, made as "New Provider ..." makes it, names its
// resource file by its class's code, never by its edition alone ("1991-Q1=.csv").
TEST_F(TMainWindowTest, NewProvidersWithoutAServerFileNameTheirFilesByTheirClass) {
  Start();
  TProviderManager* manager = TProviderManager::Instance();
  ASSERT_NE(manager, nullptr);
  for (const auto& [classID, code] :
       {std::pair{2, "Eurostat"}, std::pair{4, "Ifo"}, std::pair{5, "ZAV"}}) {
    SCOPED_TRACE(code);
    auto* provider = dynamic_cast<TProviderAgent*>(manager->MakeAgent(Q("New"), nullptr, classID));
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(provider->Slots()->GetSlotByName(Q("Server File"))->Empty());
    const QString edition = provider->Slots()->GetSlotByName(Q("Edition"))->Value();
    const QString name = provider->Slots()->GetSlotByName(Q("Output Filename"))->Value();
    const QString prefix = edition.isEmpty() ? QString() : edition + Q("=");
    EXPECT_TRUE(name.startsWith(prefix + Q(code) + Q("."))) << name.toStdString();
    EXPECT_EQ(QFileInfo(provider->OutputFile()).fileName(), name);
  }
}

TEST_F(TMainWindowTest, ResourcesProvidersOpensAProviderThatCompilesItsComponents) {
  const QString tables = HomePath() + Q("/Repositories/Metadata/userXML");
  QDir().mkpath(tables);
  for (const char* table : {"Frequency", "DataFileType", "Orientation", "Authority", "Resource"})
    ASSERT_TRUE(QFile::copy(FixturePath(Q("resource_library_metadata/") + Q(table) + Q(".xml")),
                            tables + Q("/") + Q(table) + Q(".xml")));
  Start();
  TProviderManager* manager = TProviderManager::Instance();
  ASSERT_NE(manager, nullptr);
  // Two providers made as "New Provider ..." makes them, with the classes the user chose.
  auto* ifo = dynamic_cast<TIfoProvider*>(manager->MakeAgent(Q("ifo survey"), nullptr, 4));
  auto* zav = dynamic_cast<TZAVProvider*>(manager->MakeAgent(Q("ZAV input"), nullptr, 5));
  ASSERT_NE(ifo, nullptr);
  ASSERT_NE(zav, nullptr);
  QCoreApplication::processEvents();
  QStringList shown;
  QAction* showIfo = nullptr;
  QAction* showZAV = nullptr;
  for (QAction* action : OpenedMenu("ActionMenuShowProviders")) {
    shown << action->text().remove(QLatin1Char('&'));
    // Each entry names the provider's class first.
    if (shown.last() == Q("[Ifo] ifo survey")) showIfo = action;
    if (shown.last() == Q("[ZAV] ZAV input")) showZAV = action;
  }
  ASSERT_NE(showIfo, nullptr) << shown.join(Q(", ")).toStdString();
  ASSERT_NE(showZAV, nullptr) << shown.join(Q(", ")).toStdString();
  showZAV->trigger();
  EXPECT_NE(qobject_cast<TGUIFormZAVProvider*>(zav->GUI()), nullptr);

  // The quarterly survey resource: the edition's archive beside its folder, the code workbook.
  TResourceAgent* survey = TResourceManager::Instance()->GetResourceAgentByID(Q("8"));
  ASSERT_NE(survey, nullptr);
  const QString staging = HomePath() + Q("/staging");
  ASSERT_TRUE(MakeFolder(staging) && MakeFolder(survey->Folder() + Q("/Codes")));
  const auto write = [](const QString& AFile, const QList<QStringList>& ARows) {
    TWorkbook workbook;
    for (int row = 0; row < ARows.size(); ++row)
      for (int col = 0; col < ARows.at(row).size(); ++col) {
        bool number = false;
        const double value = ARows.at(row).at(col).toDouble(&number);
        if (number)
          workbook.Sheet(0)->SetNumber(col, row, value);
        else
          workbook.Sheet(0)->SetText(col, row, ARows.at(row).at(col));
      }
    ASSERT_TRUE(workbook.SaveToFile(AFile));
  };
  write(staging + Q("/klima.xls"), {{Q("ifo"), Q(""), Q("")},
                                    {Q("Label"), Q("Climate"), Q("Expectations")},
                                    {Q("4 / 2011"), Q("101.5"), Q("98")},
                                    {Q("1 / 2012"), Q("102"), Q("99.5")},
                                    {Q("2 / 2012"), Q("103.25"), Q("97")},
                                    {Q("3 / 2012"), Q("104"), Q("96")}});
  write(survey->Folder() + Q("/Codes/klima.xls"),
        {{Q("")}, {Q("Period"), Q("KLIMA:G+\u00A7x"), Q("KLIMA:E=\u00A7x")}});
  ASSERT_TRUE(ZipFolder(staging, survey->Folder() + Q("/2012-Q3_ifo.zip")));

  showIfo->trigger();
  QPointer<TGUIFormIfoProvider> window = qobject_cast<TGUIFormIfoProvider*>(ifo->GUI());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  for (const auto& [slot, value] : {std::pair{"Resource", "8"},
                                    {"Edition", "2012-Q3"},
                                    {"Start Year", "2011"},
                                    {"Server File", "ifo.csv"}})
    ifo->Slots()->GetSlotByName(Q(slot))->SetValue(Q(value));
  window->ReloadSlots();
  window->ConfigureButtons();
  ASSERT_TRUE(window->MIRunCompile()->isEnabled());
  EXPECT_TRUE(window->MIRunUpdateSeriesCodes()->isEnabled());
  window->MIRunCompile()->trigger();
  QFile compiled(survey->Folder() + Q("/2012-Q3=ifo.csv"));
  ASSERT_TRUE(compiled.open(QIODevice::ReadOnly)) << InfoTexts().join('\n').toStdString();
  EXPECT_EQ(compiled.readAll(),
            QByteArray("Code,Title,2011-Q1,2011-Q2,2011-Q3,2011-Q4,2012-Q1,2012-Q2,2012-Q3,\r\n"
                       "KLIMAGPU,Climate,,,,101.5,102,103.25,104,\r\n"
                       "KLIMAEEU,Expectations,,,,98,99.5,97,96,\r\n"));
  window->resize(900, 640);
  QTest::qWait(50);
  SaveShot(window, Q("provider_ifo.png"));
  EXPECT_GT(InkPixels(window->SlotListEditor()), 200);
  Main->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

  GoOnline();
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
  Main->Action(Q("ActionLogin"))->trigger();
  EXPECT_GT(hint, 0);
  EXPECT_LT(blank, hint / 4);
  EXPECT_GT(masked, 0);
  // What is drawn is not the password.
  EXPECT_NE(typed, plain);
  ASSERT_TRUE(TUserAgent::Instance()->GetLoggedIn());

  Main->Action(Q("ActionModifyAccount"))->trigger();
  auto* window = qobject_cast<TGUIFormUser*>(TUserAgent::Instance()->GUI());
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  EXPECT_GT(InkPixels(window), 0);
  SaveShot(window, Q("user_window.png"));
  SaveShot(Main, Q("main_window.png"));
}

TEST_F(TMainWindowTest, TheLinkMenusOpenTheLinkManagersWindows) {
  Start();
  const struct {
    const char* Action;
    TAgent* Manager;
    const char* WindowClass;
  } cases[] = {
      {"ActionShowDataLinkManager", TDataLinkManager::Instance(), "TGUIFormDataLinkManager"},
      {"ActionShowReasLinkManager", TReasLinkManager::Instance(), "TGUIFormReasLinkManager"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Action);
    ASSERT_NE(c.Manager, nullptr);
    ASSERT_TRUE(Main->Action(QLatin1String(c.Action))->isEnabled());
    Main->Action(QLatin1String(c.Action))->trigger();
    auto* window = qobject_cast<QWidget*>(c.Manager->GUI());
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->metaObject()->className(), c.WindowClass);
    EXPECT_TRUE(window->isVisible());
    QApplication::processEvents();
    // The manager's settings and its (possibly empty) list are drawn.
    EXPECT_GT(InkPixels(window), 200);
    SaveShot(window, QLatin1String(c.WindowClass) + QStringLiteral(".png"));
  }
}

TEST_F(TMainWindowTest, AThemeOpensInItsOwnWindowOnItsItems) {
  Start();
  QAction* theme = MenuEntry("ActionMenuShowThemes", Q("Trial Theme"));
  ASSERT_NE(theme, nullptr) << "the shipped theme is in the menu";
  theme->trigger();
  QApplication::processEvents();
  TAgent* agent = TThemeManager::Instance()->Agents()->GetAgentByID(Q("0"));
  ASSERT_NE(agent, nullptr);
  auto* window = qobject_cast<TGUIFormAgent*>(agent->GUI());
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->metaObject()->className(), "TGUIFormThemeAgent");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->GetActivePage(), window->PageDesign());
  ASSERT_NE(window->GetActiveSlot(), nullptr);
  EXPECT_EQ(window->GetActiveSlot()->Name(), Q("Items"));
  // It opens on the lists of the items, not on the page of a slot without an editor.
  const auto* editors = window->findChild<QStackedWidget*>(Q("PageControlExternalSlotEditors"));
  ASSERT_NE(editors, nullptr);
  ASSERT_NE(editors->currentWidget(), nullptr);
  EXPECT_EQ(editors->currentWidget()->objectName(), Q("TabEditorCheckList"));
  EXPECT_TRUE(editors->isVisibleTo(window));
  // The items' editor stays, on every page that shows them, whatever the user switched off.
  window->SetActivePage(window->PageAdmin());
  window->SetActiveSlot(window->Slots()->GetSlotByName(Q("Items")));
  TExternalSlotEditorControl* editor = window->ExternalSlotEditorControl();
  ASSERT_NE(editor, nullptr);
  editor->SetOptionalShow(false);
  EXPECT_TRUE(editor->IsShown());
}

TEST_F(TMainWindowTest, TheMainWindowAndTheWindowsItsMenusOpenFitTheSmallestScreen) {
  Start();
  QApplication::processEvents();
  const QRect screen = Main->screen()->geometry();
  ASSERT_EQ(screen.size(), QSize(1024, 768));
  // On the screen with the title bar and borders a window manager adds (up to 16 by 40 pixels
  // where the platform gives none), and large enough for what its layout asks: nothing is cut off.
  const QRect area = Main->screen()->availableGeometry();
  const auto fits = [this, &screen, &area](QWidget* AWindow, const QString& AName) {
    SCOPED_TRACE(AName.toStdString());
    const QRect frame = AWindow->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    if (AWindow != Main) {
      const QRect framed(frame.topLeft(), frame.size().expandedTo(AWindow->size() + QSize(16, 40)));
      EXPECT_TRUE(area.contains(framed))
          << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
    }
    const QSize demanded = AWindow->minimumSizeHint();
    EXPECT_LE(demanded.width(), AWindow->width());
    EXPECT_LE(demanded.height(), AWindow->height());
  };
  fits(Main, Q("main window"));
  QStringList opened;
  for (const QString& name : Main->Actions()->ActionNames()) {
    QAction* action = Main->Action(name);
    if (Main->Actions()->MessageOf(name) != msgShowAgent || !action->isEnabled() ||
        !action->isVisible())
      continue;
    action->trigger();
    QApplication::processEvents();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window == Main || !window->isVisible() || qobject_cast<QMenu*>(window)) continue;
      opened << name;
      fits(window, name + Q(": ") + QLatin1String(window->metaObject()->className()));
      window->close();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_GE(opened.size(), 10) << opened.join(Q(", ")).toStdString();
}

TEST_F(TMainWindowTest, AtTheLargestFontEveryCommandOfConfigurationStaysInsideItsWindow) {
  Start();
  TSystemAgent* system = TSystemAgent::Instance();
  ASSERT_NE(system, nullptr);
  system->Slots()->GetSlotByName(Q("Font Size"))->SetVInteger(72);
  QApplication::processEvents();
  Main->Action(Q("ActionShowSystemAgent"))->trigger();
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormSystemAgent*>(system->GUI());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->font().pointSize(), 72);
  const QRect screen = window->screen()->geometry();
  const QRect inside = window->rect();
  QList<QWidget*> commands;
  for (QToolButton* button : window->findChildren<QToolButton*>())
    if (button->isVisibleTo(window) &&
        (button->parentWidget()->objectName() == Q("ToolBarMenu") ||
         button->parentWidget()->objectName() == Q("ToolBarOkCancel")))
      commands << button;
  auto* expand = window->findChild<QToolButton*>(Q("SpeedButtonShowExternalSlotEditor"));
  ASSERT_NE(expand, nullptr);
  commands << expand;
  EXPECT_GE(commands.size(), 4);
  for (const QWidget* command : commands) {
    SCOPED_TRACE(command->objectName().toStdString());
    const QRect area(command->mapTo(window, QPoint(0, 0)), command->size());
    EXPECT_TRUE(inside.contains(area)) << area.x() << "," << area.y() << " " << area.width();
    EXPECT_TRUE(screen.contains(area.translated(window->geometry().topLeft())));
    // Not squeezed below what it asks for: no caption cut to dots.
    EXPECT_GE(command->width(), command->sizeHint().width());
  }
  // The button leaves the column heads the most of the list's header.
  EXPECT_LE(expand->width(), expand->parentWidget()->width() / 4);
  SaveShot(window, Q("configuration_largest_font.png"));
}

// The start-up changes many of the bar's commands (enabled, captions, counts) while the bar is
// shown; the bar must end laid out for what they are after it, as a new layout would place them.
TEST_F(TMainWindowTest, TheMenuBarIsLaidOutForItsCommandsAsTheStartUpLeftThem) {
  Start();
  QMenuBar* bar = Main->MainMenu();
  ASSERT_TRUE(bar->isVisible());
  const QList<QAction*> actions = bar->actions();
  ASSERT_FALSE(actions.isEmpty());
  QList<QRect> placed;
  QStringList captions;
  for (QAction* action : actions) {
    placed << bar->actionGeometry(action);
    captions << action->text();
  }
  // A notice of a change has the bar lay out all its items again.
  QActionEvent changed(QEvent::ActionChanged, actions.first());
  QCoreApplication::sendEvent(bar, &changed);
  for (qsizetype i = 0; i < actions.size(); ++i) {
    SCOPED_TRACE(captions.at(i).toStdString());
    EXPECT_EQ(bar->actionGeometry(actions.at(i)), placed.at(i));
  }
  // A change after the start-up reaches the bar at once.
  QAction* first = actions.first();
  const int width = bar->actionGeometry(first).width();
  ASSERT_GT(width, 0);
  const QString caption = first->text();
  first->setText(caption + Q(" and more"));
  EXPECT_GT(bar->actionGeometry(first).width(), width);
  first->setText(caption);
  EXPECT_EQ(bar->actionGeometry(first).width(), width);
}

TEST_F(TMainWindowTest, ThePresentationFontReachesTheMainWindowsBars) {
  Start();
  QApplication::processEvents();
  const int standard = Main->MainMenu()->fontInfo().pointSize();
  const int statusHeight = Main->PanelStatus()->sizeHint().height();
  Main->Action(Q("ActionFontPresentation"))->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Main->font().pointSize(), 14);
  for (QWidget* bar :
       {static_cast<QWidget*>(Main->MainMenu()), Main->PanelNavigator(), Main->PanelStatus()}) {
    SCOPED_TRACE(bar->objectName().toStdString());
    EXPECT_EQ(bar->fontInfo().pointSize(), 14);
  }
  EXPECT_GT(14, standard);
  EXPECT_GT(Main->PanelStatus()->sizeHint().height(), statusHeight);
  // Still on the smallest screen, with room for what its layout asks.
  const QRect screen = Main->screen()->geometry();
  EXPECT_TRUE(screen.contains(Main->frameGeometry()));
  EXPECT_LE(Main->minimumSizeHint().width(), screen.width());
  // And back to the standard font.
  Main->Action(Q("ActionFontStandard"))->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Main->PanelStatus()->fontInfo().pointSize(), standard);
}

// The status row's panels take the widths of their texts in the row's current font: measured
// again after each change of the font, also back to a font measured before.
TEST_F(TMainWindowTest, TheStatusPanelsFitTheirTextsInTheWindowsFontAfterFontChanges) {
  Start();
  QApplication::processEvents();
  TSlot* size = TSystemAgent::Instance()->Slots()->GetSlotByName(Q("Font Size"));
  for (const int points : {9, 14, 8, 9}) {
    SCOPED_TRACE(points);
    size->SetVInteger(points);
    QApplication::processEvents();
    ASSERT_EQ(Main->font().pointSize(), points);
    const QFontMetrics link(Main->NetworkConnectionDisplay()->TextLabel()->font());
    EXPECT_EQ(Main->NetworkConnectionDisplay()->parentWidget()->minimumWidth(),
              std::max(link.horizontalAdvance(Q("OFFLINE")), link.horizontalAdvance(Q("ONLINE"))) +
                  16);
    EXPECT_EQ(Main->PanelStatusUpdate()->minimumWidth(),
              Main->PanelStatusUpdate()->fontMetrics().horizontalAdvance(Q("UPDATE")) + 16);
    const QLabel* counts = Main->LabelStatusMessages();
    EXPECT_EQ(counts->minimumWidth(), counts->fontMetrics().horizontalAdvance(counts->text()) + 4);
  }
}

// At every font the message counts read whole, both numbers included, within the window: where
// the row lacks room for them in the window's font they take a smaller size of it.
TEST_F(TMainWindowTest, AtEveryFontTheStatusCountsShowBothNumbers) {
  Start();
  QApplication::processEvents();
  TSlot* size = TSystemAgent::Instance()->Slots()->GetSlotByName(Q("Font Size"));
  const QRegularExpression counts(Q("^  Done: \\d+  Open: \\d+$"));
  for (const int points : {9, 48, 72}) {
    SCOPED_TRACE(points);
    size->SetVInteger(points);
    QApplication::processEvents();
    const QLabel* label = Main->LabelStatusMessages();
    ASSERT_TRUE(counts.match(label->text()).hasMatch()) << label->text().toStdString();
    EXPECT_TRUE(label->isVisible());
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
        << label->text().toStdString();
    const int left = label->mapTo(Main, QPoint(0, 0)).x();
    const int right = label->mapTo(Main, QPoint(label->width(), 0)).x();
    EXPECT_GE(left, 0);
    // Nothing of the counts lies under the network panel beside them.
    EXPECT_LE(right, Main->PanelStatusNetwork()->mapTo(Main, QPoint(0, 0)).x());
    // The window's own font wherever it fits.
    if (points == 9) EXPECT_EQ(label->fontInfo().pointSize(), 9);
  }
}

// The managers' filter row takes the height of the font: at every size the "+" and "Filter"
// buttons show their captions at their full height, and whole where the row has room for them
// beside the smallest text box.
TEST_F(TMainWindowTest, AtEveryFontTheManagersFilterRowShowsItsButtonsWhole) {
  Start();
  QApplication::processEvents();
  TSlot* size = TSystemAgent::Instance()->Slots()->GetSlotByName(Q("Font Size"));
  for (const int points : {9, 48, 72}) {
    SCOPED_TRACE(points);
    size->SetVInteger(points);
    QApplication::processEvents();
    Main->Messenger()->Send(msgShowAgent, TContact(TDataItemManager::Instance()));
    QApplication::processEvents();
    auto* window = qobject_cast<TGUIFormAgentManager*>(TDataItemManager::Instance()->GUI());
    ASSERT_NE(window, nullptr);
    window->SetActivePage(window->PageAgents());
    QApplication::processEvents();
    auto* filter = window->findChild<TMainFilter*>();
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(filter->isVisible());
    QList<QToolButton*> buttons;
    for (QToolButton* button : filter->findChildren<QToolButton*>())
      if (button->isVisible()) buttons << button;
    ASSERT_EQ(buttons.size(), 2);
    int captions = 0;
    for (const QToolButton* button : buttons)
      captions += button->fontMetrics().horizontalAdvance(button->text()) + 8;
    if (points < 72) ASSERT_GE(filter->width(), captions + 20);
    for (const QToolButton* button : buttons) {
      SCOPED_TRACE(button->text().toStdString());
      const QFontMetrics metrics = button->fontMetrics();
      EXPECT_EQ(button->fontInfo().pointSize(), points);
      EXPECT_GE(button->height(), metrics.height());
      if (filter->width() >= captions + 20)
        EXPECT_LE(metrics.horizontalAdvance(button->text()), button->width());
      // Seen whole: neither the filter's panel nor the page cuts it.
      EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect());
    }
    EXPECT_TRUE(filter->parentWidget()->rect().contains(filter->geometry()));
    SaveShot(window, Q("manager_filter_%1.png").arg(points));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

// Where a large font pushes entries off the menu bar, its "»" menu opens with all of them in one
// column within the screen: the item and link counts read whole, and the macro buttons stand in
// the column's rows, apart from each other.
TEST_F(TMainWindowTest, AtLargeFontsTheMenuBarsMoreMenuShowsItsCountsAndButtonsWithinTheScreen) {
  Start();
  QApplication::processEvents();
  TSlot* size = TSystemAgent::Instance()->Slots()->GetSlotByName(Q("Font Size"));
  const QRect screen = Main->screen()->availableGeometry();
  const QList<QAction*> tail{Main->Action(Q("ActionItemStatus")),
                             Main->Action(Q("ActionLinkStatus")),
                             Main->Action(Q("ActionExecuteMainMacro"))};
  for (const int points : {48, 72}) {
    SCOPED_TRACE(points);
    size->SetVInteger(points);
    QApplication::processEvents();
    auto* more = Main->MainMenu()->findChild<QToolButton*>(Q("qt_menubar_ext_button"));
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(more->isVisible());
    QMenu* menu = more->menu();
    ASSERT_NE(menu, nullptr);
    for (QAction* action : tail)
      ASSERT_TRUE(menu->actions().contains(action));
    menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    QApplication::processEvents();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(screen.contains(menu->geometry()))
        << menu->geometry().width() << "x" << menu->geometry().height();
    QList<QRect> rows;
    for (QAction* action : menu->actions()) {
      if (!action->isVisible() || action->isSeparator()) continue;
      SCOPED_TRACE(action->text().toStdString());
      const QRect row = menu->actionGeometry(action);
      EXPECT_TRUE(menu->rect().contains(row));
      for (const QRect& other : rows)
        EXPECT_FALSE(other.intersects(row));
      if (!rows.isEmpty()) EXPECT_EQ(row.left(), rows.first().left());
      rows << row;
    }
    for (QAction* action : tail) {
      SCOPED_TRACE(action->objectName().toStdString());
      EXPECT_FALSE(menu->actionGeometry(action).isEmpty());
      if (!action->text().isEmpty())
        EXPECT_LT(menu->fontMetrics().horizontalAdvance(action->text()),
                  menu->actionGeometry(action).width());
    }
    SaveShot(menu, Q("more_menu_%1.png").arg(points));
    menu->hide();
  }
}

// "Open ..." shows the whole caption of every column of its file list, at the standard font and
// at the largest; the list scrolls sideways rather than cutting them.
TEST_F(TMainWindowTest, TheOpenDialogsColumnsShowTheirCaptionsWhole) {
  // Qt's dialog takes its columns as an earlier dialog left them, from the user's settings: this
  // one starts from none.
  const QString settings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, HomePath());
  const auto restore = qScopeGuard(
      [&] { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings); });
  Start();
  QApplication::processEvents();
  TProjectManager::SetFileDialog({});
  // A file whose entries are longer than Qt's guesses for its columns.
  WriteBytes(HomePath() + Q("/a project with a rather long name for the name column.plx"), "x");
  TSlot* size = TSystemAgent::Instance()->Slots()->GetSlotByName(Q("Font Size"));
  for (const int points : {9, 72}) {
    SCOPED_TRACE(points);
    size->SetVInteger(points);
    QApplication::processEvents();
    bool seen = false;
    QTimer::singleShot(0, Main, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      seen = true;
      dialog->setDirectory(HomePath());
      dialog->setViewMode(QFileDialog::Detail);
      QTest::qWait(200);
      auto* view = dialog->findChild<QTreeView*>(Q("treeView"));
      if (view) {
        const QHeaderView* header = view->header();
        EXPECT_GE(header->count(), 4);
        for (int column = 0; column < header->count(); ++column) {
          if (header->isSectionHidden(column)) continue;
          const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
          SCOPED_TRACE(caption.toStdString());
          EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
          EXPECT_GE(header->sectionSize(column),
                    static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column));
        }
        SaveShot(dialog, Q("open_dialog_%1.png").arg(points));
      }
      EXPECT_NE(view, nullptr);
      dialog->reject();
    });
    Main->Action(Q("ActionOpenProject"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(seen);
  }
  TProjectManager::SetFileDialog({});
}

// The main window starts in the global font's attributes on the desktop's face for it, the same
// font in every value the program and the screen see as CopyFontAttributes would give it: for
// the standard font, other sizes and styles, and a typewriter face with and without its pitch.
TEST_F(TMainWindowTest, TheMainWindowStartsInTheGlobalFontsAttributes) {
  const struct {
    const char* Family;
    int Points;
    bool Bold, Italic, Underline, StrikeOut, FixedPitch;
  } cases[] = {
      {"Tahoma", 9, false, false, false, false, false},
      {"Tahoma", 14, true, true, false, false, false},
      {"Courier New", 10, false, false, true, false, true},
      {"DejaVu Sans Mono", 11, false, false, false, true, false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.Family + std::string(" ") + std::to_string(entry.Points));
    if (Main) {
      Main->close();
      delete Main.data();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      // The saved name and size would stand for this start's.
      QFile::remove(HomePath() + Q("/pemla.ini"));
    }
    QFont before;
    Start({}, [&] {
      before = Main->font();
      QFont& global = GlobalFont();
      global.setFamily(QString::fromLatin1(entry.Family));
      global.setPointSize(entry.Points);
      global.setBold(entry.Bold);
      global.setItalic(entry.Italic);
      global.setUnderline(entry.Underline);
      global.setStrikeOut(entry.StrikeOut);
      global.setFixedPitch(entry.FixedPitch);
    });
    QApplication::processEvents();
    ASSERT_FALSE(Main->CriticalError());
    ASSERT_EQ(GlobalFont().family(), QString::fromLatin1(entry.Family));
    ASSERT_EQ(GlobalFont().pointSize(), entry.Points);
    QFont expected = before;
    CopyFontAttributes(GlobalFont(), expected);
    expected = DesktopFont(expected);
    const QFont actual = Main->font();
    EXPECT_EQ(actual.family(), expected.family());
    EXPECT_EQ(actual.pointSizeF(), expected.pointSizeF());
    EXPECT_EQ(actual.pixelSize(), expected.pixelSize());
    EXPECT_EQ(actual.fixedPitch(), expected.fixedPitch());
    EXPECT_EQ(actual.weight(), expected.weight());
    EXPECT_EQ(actual.style(), expected.style());
    EXPECT_EQ(actual.underline(), expected.underline());
    EXPECT_EQ(actual.strikeOut(), expected.strikeOut());
    EXPECT_EQ(actual.styleHint(), expected.styleHint());
    // The face drawn with, and its measures, in the window and its bars.
    const QFontInfo face(expected);
    const QFontMetrics measures(expected);
    const QString sample = Q("PEMLA 2000-Q1 | Done: 76 Open: 0 Wij");
    for (QWidget* widget :
         {static_cast<QWidget*>(Main.data()), static_cast<QWidget*>(Main->MainMenu()),
          Main->PanelNavigator(), Main->PanelStatus()}) {
      SCOPED_TRACE(widget->objectName().toStdString());
      const QFontInfo info = widget->fontInfo();
      EXPECT_EQ(info.family(), face.family());
      EXPECT_EQ(info.styleName(), face.styleName());
      EXPECT_EQ(info.pixelSize(), face.pixelSize());
      EXPECT_EQ(info.pointSizeF(), face.pointSizeF());
      EXPECT_EQ(info.fixedPitch(), face.fixedPitch());
      EXPECT_EQ(info.weight(), face.weight());
      EXPECT_EQ(info.style(), face.style());
      EXPECT_EQ(widget->fontMetrics().height(), measures.height());
      EXPECT_EQ(widget->fontMetrics().horizontalAdvance(sample),
                measures.horizontalAdvance(sample));
    }
  }
}

// Where the widget lies in the window, horizontally.
std::pair<int, int> SpanInWindow(const QWidget* AWidget) {
  const int left = AWidget->mapTo(AWidget->window(), QPoint(0, 0)).x();
  return {left, left + AWidget->width()};
}

TEST_F(TMainWindowTest, AtEveryFontSizeTheMainWindowsBarsKeepWithinTheScreen) {
  Start();
  QApplication::processEvents();
  const QRect screen = Main->screen()->geometry();
  const QRect area = Main->screen()->availableGeometry();
  // What a window manager's title bar and borders take around the window.
  const QSize frame(16, 40);
  const QSize standard = Main->size();
  TSlot* size = TSystemAgent::Instance()->Slots()->GetSlotByName(Q("Font Size"));
  QWidget* timeNavigator = Main->TrackBarTime()->parentWidget();
  const struct {
    const char* Case;
    bool Left, Right, Update;
  } panes[] = {{"both side panes open, as at start", true, true, false},
               {"the tasks pane folded", false, true, false},
               {"both side panes folded", false, false, false},
               {"both side panes open, a new version found", true, true, true}};
  for (const auto& pane : panes) {
    SCOPED_TRACE(pane.Case);
    Main->PanelStatusUpdate()->setVisible(pane.Update);
    for (const auto& [name, open] : {std::pair{"ActionShowDesktopToolPaneLeft", pane.Left},
                                     std::pair{"ActionShowDesktopToolPaneRight", pane.Right}})
      if (Main->Action(Q(name))->isChecked() != open) Main->Action(Q(name))->trigger();
    QApplication::processEvents();
    ASSERT_EQ(Main->PaneSize(TToolPane::Left) > 0, pane.Left);
    ASSERT_EQ(Main->PaneSize(TToolPane::Right) > 0, pane.Right);
    for (const int points : {9, 8, 14, 24, 36, 48, 60, 72}) {
      SCOPED_TRACE(points);
      size->SetVInteger(points);
      QApplication::processEvents();
      ASSERT_EQ(Main->font().pointSize(), points);
      EXPECT_TRUE(screen.contains(Main->frameGeometry()))
          << Main->frameGeometry().width() << "x" << Main->frameGeometry().height();
      // The window can shrink into the screen with a frame around it.
      const QSize least = Main->minimumSizeHint();
      EXPECT_LE(least.width() + frame.width(), area.width());
      EXPECT_LE(least.height() + frame.height(), area.height());
      const auto inside = [&](const QWidget* AWidget) {
        SCOPED_TRACE(AWidget->objectName().toStdString());
        const auto [left, right] = SpanInWindow(AWidget);
        EXPECT_GE(left, 0);
        EXPECT_LE(right, Main->width());
      };
      // The navigator's lines show whole or not at all, wherever it is scrolled to.
      QList<QWidget*> lines{timeNavigator};
      for (int group = 0; group < 3; ++group)
        for (QRadioButton* button : Main->RadioButtons(group))
          lines << button;
      const auto whole = [&] {
        for (const QWidget* line : lines) {
          const QRect seen = line->visibleRegion().boundingRect();
          EXPECT_TRUE(seen.isEmpty() || seen == line->rect())
              << line->objectName().toStdString() << " shows " << seen.height() << " of "
              << line->height();
        }
      };
      whole();
      // Rows beyond the navigator's room are scrolled to, never hidden under the desktop.
      const auto reachable = [&](QWidget* AWidget) {
        SCOPED_TRACE(AWidget->objectName().toStdString());
        for (QWidget* holder = AWidget->parentWidget(); holder; holder = holder->parentWidget())
          if (auto* box = qobject_cast<QScrollArea*>(holder))
            box->ensureWidgetVisible(AWidget, 0, 0);
        EXPECT_EQ(AWidget->visibleRegion().boundingRect(), AWidget->rect());
        whole();
      };
      for (int group = 0; group < 3; ++group) {
        const QList<QRadioButton*> buttons = Main->RadioButtons(group);
        QSet<int> rows;
        for (QRadioButton* button : buttons) {
          inside(button);
          reachable(button);
          EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()));
          rows << button->y();
        }
        // The standard font keeps each group in one row.
        if (points == 9) EXPECT_EQ(rows.size(), 1);
      }
      // The period labels, when shown, leave the track bar its place.
      QList<const QWidget*> periods;
      for (QWidget* control : {static_cast<QWidget*>(Main->SpeedButtonTimeSpan()),
                               static_cast<QWidget*>(Main->ComboBoxTime()),
                               static_cast<QWidget*>(Main->LabelFirstPeriod()),
                               static_cast<QWidget*>(Main->TrackBarTime()),
                               static_cast<QWidget*>(Main->LabelLastPeriod())})
        if (control->isVisibleTo(Main)) {
          inside(control);
          reachable(control);
          EXPECT_LE(control->geometry().right(), timeNavigator->width());
          for (const QWidget* before : periods)
            EXPECT_LE(before->geometry().right(), control->geometry().left())
                << before->objectName().toStdString();
          periods << control;
        }
      EXPECT_GE(Main->TrackBarTime()->width(), Main->TrackBarTime()->minimumSizeHint().width());
      for (const QWidget* panel :
           Main->PanelStatus()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (panel->isVisibleTo(Main)) inside(panel);
      // The desktop's title and its button keep apart; the button reads whole, and the title
      // too where the row has room for both.
      QWidget* desktopTool = Main->GUIDesktop()->findChild<QWidget*>(Q("PanelDesktopTool"));
      ASSERT_NE(desktopTool, nullptr);
      const auto* title = desktopTool->findChild<QLabel*>(Q("PanelToolTitle"));
      const auto* button = desktopTool->findChild<QToolButton*>(Q("ToolButtonToolControl"));
      ASSERT_TRUE(title && button);
      const int caption = title->fontMetrics().horizontalAdvance(title->text());
      EXPECT_LE(title->geometry().right(), button->geometry().left());
      EXPECT_GE(button->width(), button->sizeHint().width());
      EXPECT_LE(button->geometry().right(), button->parentWidget()->width());
      if (caption + button->sizeHint().width() + 10 <= button->parentWidget()->width())
        EXPECT_GE(title->width(), caption) << title->text().toStdString();
      // The connection's state reads whole, and the counts too where the row has room for both.
      const auto* counts = Main->PanelStatus()->findChild<QLabel*>(Q("LabelStatusMessages"));
      const auto* connection =
          Main->PanelStatus()->findChild<THyperlinkPanel*>(Q("FNetworkConnectionDisplay"));
      ASSERT_TRUE(counts && connection);
      const int state =
          connection->TextLabel()->fontMetrics().horizontalAdvance(connection->Text());
      EXPECT_GE(connection->TextLabel()->width(), state) << connection->Text().toStdString();
      EXPECT_FALSE(connection->PointsLabel()->isVisible());
      const int update = pane.Update ? Main->PanelStatusUpdate()->width() : 0;
      // Beside the texts the row holds the light, the hint, the user's dots, frames and gaps.
      if (counts->sizeHint().width() + state + update + 150 <= area.width())
        EXPECT_GE(counts->width(), counts->sizeHint().width()) << counts->text().toStdString();
      if (pane.Left && pane.Right && !pane.Update)
        SaveShot(Main, QString::number(points) + Q(".png"));
      if (points == 72 && pane.Left && pane.Right)
        SaveShot(Main, Q("main_window_largest_font.png"));
    }
    // "Standard" gives the window back its size.
    Main->Action(Q("ActionFontStandard"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Main->size(), standard) << Main->width() << "x" << Main->height();
  }
}

TEST_F(TMainWindowTest, MenusAndContextMenusTakeTheChosenFontAsTheWindowsDo) {
  Start();
  QApplication::processEvents();
  QMenu* file = Main->MainMenu()->actions().first()->menu();
  ASSERT_NE(file, nullptr);
  QMenu* recent = Main->Menu(Q("ActionMenuRecentProjects"));
  ASSERT_NE(recent, nullptr);
  const int standard = Main->font().pointSize();
  EXPECT_EQ(file->font().pointSize(), standard);
  TSystemAgent::Instance()->Slots()->GetSlotByName(Q("Font Size"))->SetVInteger(72);
  QApplication::processEvents();
  Main->Action(Q("ActionShowSystemAgent"))->trigger();
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormSystemAgent*>(TSystemAgent::Instance()->GUI());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->font().pointSize(), 72);
  // Menus built before the change and after it, the window's context menu among them.
  QMenu later(Main);
  later.addAction(Q("Later"));
  later.ensurePolished();
  for (const QMenu* menu : {file, recent, window->PopupMenuSlot(), static_cast<QMenu*>(&later)}) {
    SCOPED_TRACE(menu->objectName().toStdString());
    EXPECT_EQ(menu->font().pointSize(), 72);
    EXPECT_EQ(menu->font().family(), window->font().family());
  }
  file->popup(Main->mapToGlobal(QPoint(0, 0)));
  QApplication::processEvents();
  SaveShot(file, Q("file_menu_largest_font.png"));
  file->hide();
  // "Standard" brings them back.
  Main->Action(Q("ActionFontStandard"))->trigger();
  QApplication::processEvents();
  for (const QMenu* menu : {file, window->PopupMenuSlot()})
    EXPECT_EQ(menu->font().pointSize(), standard);
}

TEST_F(TMainWindowTest, AtTheLargestFontTheConfigurationListTakesWhatItsNamesAskWithinTheWindow) {
  Start();
  TSystemAgent::Instance()->Slots()->GetSlotByName(Q("Font Size"))->SetVInteger(72);
  QApplication::processEvents();
  Main->Action(Q("ActionShowSystemAgent"))->trigger();
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormSystemAgent*>(TSystemAgent::Instance()->GUI());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->font().pointSize(), 72);
  const QRect screen = window->screen()->geometry();
  EXPECT_TRUE(screen.contains(window->frameGeometry()))
      << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
      << window->frameGeometry().width() << "x" << window->frameGeometry().height();
  const TSlotListEditor* editor = window->SlotListEditor();
  for (QWidget* page : {window->PageFolders(), window->PageUserInterface(), window->PageOther()}) {
    SCOPED_TRACE(page->objectName().toStdString());
    window->SetActivePage(page);
    QApplication::processEvents();
    // The names at this font ask for more than the window has: the list takes two thirds of it,
    // however wide the page's own texts would be.
    int names = 0;
    for (int row = 0; row < editor->Model()->RowCount(); ++row)
      names = std::max(names, editor->fontMetrics().horizontalAdvance(
                                  editor->Model()->CellText(row, TSlotListEditor::ColCaption)));
    const QList<int> sizes = window->SplitterContent()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_GT(names * 3 / 2, (sizes[0] + sizes[1]) * 2 / 3);
    EXPECT_GE(sizes[0], (sizes[0] + sizes[1]) * 2 / 3 - 1);
    EXPECT_GE(sizes[1], (sizes[0] + sizes[1]) / 3);
    // The slot column takes its two thirds of the list.
    EXPECT_GE(editor->ColWidth(TSlotListEditor::ColCaption), sizes[0] * 2 / 3 - 60);
    SaveShot(window, Q("configuration_largest_font_%1.png").arg(page->objectName()));
  }
}

TEST_F(TMainWindowTest, AtThePresentationFontConfigurationFitsTheSmallestScreenOnEveryPage) {
  Start();
  Main->Action(Q("ActionFontPresentation"))->trigger();
  QApplication::processEvents();
  QAction* configuration = MenuEntry("MenuOptions", Q("Configuration"));
  ASSERT_NE(configuration, nullptr);
  configuration->trigger();
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormSystemAgent*>(TSystemAgent::Instance()->GUI());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->font().pointSize(), 14);
  const QRect area = window->screen()->availableGeometry();
  ASSERT_EQ(window->screen()->geometry().size(), QSize(1024, 768));
  EXPECT_TRUE(area.contains(window->frameGeometry()));
  // Opened as high as the screen leaves it, each page shown; then shorter, as a window manager
  // with a larger frame or a panel may make it.
  const int tall = window->height();
  const int height = tall - 80;
  QWidget* ok = window->findChild<QWidget*>(Q("ToolBarOkCancel"));
  ASSERT_NE(ok, nullptr);
  for (QWidget* page : {window->PageFolders(), window->PageUserInterface(), window->PageOther()}) {
    SCOPED_TRACE(page->objectName().toStdString());
    window->resize(window->width(), tall);
    window->SetActivePage(page);
    QApplication::processEvents();
    window->resize(window->width(), height);
    QApplication::processEvents();
    EXPECT_TRUE(area.contains(window->frameGeometry()));
    EXPECT_EQ(window->height(), height);
    EXPECT_LE(window->minimumSizeHint().height(), height);
    // Its commands stay inside it.
    EXPECT_TRUE(window->rect().contains(QRect(ok->mapTo(window, QPoint(0, 0)), ok->size())));
    SaveShot(window, Q("configuration_presentation_font_%1.png").arg(page->objectName()));
  }
}

TEST_F(TMainWindowTest, AMetadataMenuEntryOpensTheTablesWindow) {
  Start();
  QAction* theme = MenuEntry("ActionMenuShowUserMetadata", Q("Theme"));
  ASSERT_NE(theme, nullptr);
  theme->trigger();
  auto* themes = dynamic_cast<TAgent*>(Services().Stores->GetUserProxyByTable(Q("Theme")));
  ASSERT_NE(themes, nullptr);
  // The user's own table: the local user proxy window with its record pages.
  auto* window = qobject_cast<TGUIFormLocalUserProxy*>(themes->GUI());
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->GetActivePage(), window->PageEdit());
  QStringList tabs;
  for (int i = 0; i < window->TabControlPages()->count(); ++i)
    tabs << window->TabControlPages()->tabText(i);
  EXPECT_EQ(tabs, (QStringList{Q("Edit"), Q("Duplicate"), Q("Import"), Q("Design")}));
  EXPECT_TRUE(window->RecordTree()->isVisible());
  QStringList shown;
  for (TVirtualNode* node : window->RecordTree()->AllNodes())
    shown << window->RecordTree()->CellText(node, 0);
  EXPECT_TRUE(shown.contains(Q("Trial Theme")));
  EXPECT_GT(InkPixels(window), 0);
  SaveShot(window, Q("theme_table.png"));
  Main->Menu(Q("ActionMenuLanguage"))->popup(QPoint(0, 0));
  QApplication::processEvents();
  EXPECT_GT(InkPixels(Main->Menu(Q("ActionMenuLanguage"))), 0);
  SaveShot(Main->Menu(Q("ActionMenuLanguage")), Q("language_menu.png"));
  Main->Menu(Q("ActionMenuLanguage"))->hide();
}

// A store's record-value and field-definition slots are made when something first asks for them:
// its window, its slot list, or a look-up of one of them by name. Until then its first record is
// active, as with the slots made at the start, and once made they show that record.
TEST_F(TMainWindowTest, AStoresRecordSlotsWaitUntilItsWindowOrALookUpAsksForThem) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  IStoreDirectory* stores = Services().Stores;
  ASSERT_NE(stores, nullptr);
  auto* themes = dynamic_cast<TProxy*>(stores->GetUserProxyByTable(Q("Theme")));
  auto* units = dynamic_cast<TProxy*>(stores->GetSystemProxyByTable(Q("Unit")));
  auto* adjustments = dynamic_cast<TProxy*>(stores->GetSystemProxyByTable(Q("CSAType")));
  auto* tables = dynamic_cast<TProxy*>(stores->GetSystemProxyByTable(Q("Table")));
  for (TProxy* store : {themes, units, adjustments, tables}) {
    ASSERT_NE(store, nullptr);
    SCOPED_TRACE(store->TableName().toStdString());
    EXPECT_TRUE(store->SlotsPutOff());
    ASSERT_GT(store->Records()->Count(), 0);
    EXPECT_EQ(store->ActiveRecord(), store->Records()->Records(0));
  }

  // What asks for them: the window from the menu, a look-up of a slot the store does not hold yet
  // (a new record is made active through "Field0"), the whole list. Each answers the list and the
  // record then active.
  struct TAsked {
    const TSlotList* Slots;
    const TRecord* Active;
  };
  struct TCase {
    const char* Way;
    TProxy* Store;
    std::function<TAsked()> Ask;
  };
  const TCase cases[] = {
      {"window", themes,
       [&]() -> TAsked {
         QAction* entry = MenuEntry("ActionMenuShowUserMetadata", Q("Theme"));
         if (!entry) return {};
         entry->trigger();
         QApplication::processEvents();
         auto* window = qobject_cast<TGUIFormAgent*>(themes->GUI());
         return {window ? window->Slots() : nullptr, themes->Records()->Records(0)};
       }},
      {"look-up", units,
       [&]() -> TAsked {
         TRecord* made = nullptr;
         units->MakeRecord(nullptr, made);
         return {made ? units->Slots() : nullptr, made};
       }},
      {"list", adjustments,
       [&]() -> TAsked {
         return {adjustments->Slots(), adjustments->Records()->Records(0)};
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Way);
    const TAsked asked = c.Ask();
    ASSERT_NE(asked.Slots, nullptr);
    EXPECT_FALSE(c.Store->SlotsPutOff());
    EXPECT_EQ(c.Store->ActiveRecord(), asked.Active);
    const TSlot* field0 = asked.Slots->GetSlotByName(Q("Field0"));
    ASSERT_NE(field0, nullptr);
    EXPECT_EQ(field0->Value(), asked.Active->ID());
    const TFieldDefinitionList* fields = c.Store->FieldDefinitions();
    for (qsizetype i = 1; i < fields->Count(); ++i) {
      SCOPED_TRACE(i);
      const TSlot* name = asked.Slots->GetSlotByName(Q("Field Name") + QString::number(i));
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->Value(), fields->FieldDefinitions(i)->FieldName());
      const TSlot* value = asked.Slots->GetSlotByName(Q("Field") + QString::number(i));
      ASSERT_NE(value, nullptr);
      // The registry and the sub-records are never shown as a value.
      const QString field = fields->FieldDefinitions(i)->FieldName();
      if (field != Q("Registry") && field != Q("Subs") && asked.Active->Fields(i))
        EXPECT_EQ(value->Value(), asked.Active->Fields(i)->StrValue());
    }
  }
  // Asked for by none, the stores of the tables wait still.
  EXPECT_TRUE(tables->SlotsPutOff());
}

TEST_F(TMainWindowTest, AWheelStepOverTheTablesSlotListScrollsItOnce) {
  Start();
  QAction* theme = MenuEntry("ActionMenuShowUserMetadata", Q("Theme"));
  ASSERT_NE(theme, nullptr);
  theme->trigger();
  auto* themes = dynamic_cast<TAgent*>(Services().Stores->GetUserProxyByTable(Q("Theme")));
  ASSERT_NE(themes, nullptr);
  QPointer<TGUIFormAgent> window = qobject_cast<TGUIFormAgent*>(themes->GUI());
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  TSlotListEditor* list = window->SlotListEditor();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  // A low window: the table's settings are longer than the list, so it scrolls.
  window->resize(window->width(), 220);
  QApplication::processEvents();
  ASSERT_GT(list->verticalScrollBar()->maximum(), GridWheelStep(list->verticalScrollBar()));
  ExpectOneWheelStepFromEitherEnd(list, list->viewport(), list->viewport()->rect().center(),
                                  Qt::Vertical);
  EXPECT_TRUE(window->isVisible());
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
  // A fresh data folder starts without a failure: the status light is not red.
  InfoCenter().ClearInfos(nullptr, -1);
  Start();
  ASSERT_FALSE(QFileInfo::exists(Main->HelpFile()));
  EXPECT_EQ(InfoCenter().FailedCount(), 0);
  EXPECT_NE(InfoCenter().MaxInfoType(), int(itFailed));
  EXPECT_NE(Main->ALedInfos()->TrueColor().rgb() & 0xFFFFFF,
            QColor(int(TInfo::InfoColor(itFailed) & 0xFF),
                   int((TInfo::InfoColor(itFailed) >> 8) & 0xFF),
                   int((TInfo::InfoColor(itFailed) >> 16) & 0xFF))
                    .rgb() &
                0xFFFFFF);
  // Asking for help says that the file is missing.
  EXPECT_EQ(Main->Action(Q("ActionOfflineHelp"))->shortcut(), QKeySequence(Qt::Key_F1));
  Main->Action(Q("ActionOfflineHelp"))->trigger();
  ASSERT_EQ(Dialog.Texts.size(), 1);
  EXPECT_EQ(Dialog.Texts.first(), Q("No help file is installed (") + Main->HelpFile() + Q(")"));

  bool okVisible = false;
  QTimer::singleShot(0, Main, [&] {
    TGUIFormInfo* info = TGUIFormInfo::Instance();
    ASSERT_NE(info, nullptr);
    okVisible = info->ButtonOk()->isVisible();
    QTest::mouseClick(info->ButtonOk(), Qt::LeftButton);
  });
  Main->Action(Q("ActionInfo"))->trigger();
  EXPECT_TRUE(okVisible);
  EXPECT_EQ(TGUIFormInfo::Instance(), nullptr);
}

// ---- exit ----

class TMainWindowExitTest : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    TStandIn::Log = &Log;
  }
  void TearDown() override {
    TStandIn::Log = nullptr;
    TMainWindowTest::TearDown();
  }
  // The window started with the local databases, the project manager and the user agent as
  // stand-ins, and the scripted dialog answering.
  void StartWithStandIns() {
    Start();
    Services().DialogPresenter = &Script;
    TAgentContainer* container = Main->AgentContainer();
    for (const char* name : {"SystemProxyManager", "UserProxyManager"})
      Databases << MakeStandIn<TStandInProxyManager>(container, Q(name));
    // The registry names the project manager, so the stand-in takes the real one's place there.
    Services().ProjectManager = MakeStandIn<TStandInProjectManager>(container, Q("ProjectManager"));
    MakeStandIn<TStandInUserAgent>(container, Q("UserAgent"));
  }
  // Opens a workbook window of the viewing spreadsheet application.
  void ShowWorkbook() {
    const QString book = HomePath() + Q("/shown.xlsx");
    TWorkbook workbook;
    workbook.Sheet(0)->SetName(Q("Data"));
    ASSERT_TRUE(workbook.SaveToFile(book));
    ASSERT_EQ(Main->ExcelShow()->Show(book, Q("Data"), Q("A1")), QString());
    ASSERT_TRUE(Main->ExcelShow()->Connected());
  }

  TScriptedDialog Script;
  QList<TStandInProxyManager*> Databases;
  QStringList Log;
};

const QString UnsavedQuestion = QStringLiteral("There are unsaved items in the local database.");
const QString ViewerQuestion =
    QStringLiteral("PEMLA is running Excel as a server application for resource file viewing.");

TEST_F(TMainWindowExitTest, ExitAsksItsQuestionsAndCancelKeepsTheProgramRunning) {
  enum TVia { Menu, CloseBox };
  const struct {
    const char* Name;
    TVia Via;
    bool Modified;
    bool Viewer;
    QList<int> Answers;
    QStringList Questions; // first lines
    bool Closed;
    bool Saved;
    bool ViewerOpen;
  } cases[] = {
      {"nothing to ask", Menu, false, false, {}, {}, true, false, false},
      {"unsaved, cancel", Menu, true, false, {drThird}, {UnsavedQuestion}, false, false, false},
      {"unsaved, no", Menu, true, false, {drSecond}, {UnsavedQuestion}, true, false, false},
      {"unsaved, yes", Menu, true, false, {drFirst}, {UnsavedQuestion}, true, true, false},
      {"viewer, cancel", Menu, false, true, {drThird}, {ViewerQuestion}, false, false, true},
      {"viewer, yes", Menu, false, true, {drFirst}, {ViewerQuestion}, true, false, false},
      {"viewer, no", Menu, false, true, {drSecond}, {ViewerQuestion}, true, false, true},
      {"saved, then cancel",
       Menu,
       true,
       true,
       {drFirst, drThird},
       {UnsavedQuestion, ViewerQuestion},
       false,
       true,
       true},
      {"close box, no and yes",
       CloseBox,
       true,
       true,
       {drSecond, drFirst},
       {UnsavedQuestion, ViewerQuestion},
       true,
       false,
       false},
      {"close box, cancel",
       CloseBox,
       true,
       false,
       {drThird},
       {UnsavedQuestion},
       false,
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Databases.clear();
    Script.Shown.clear();
    StartWithStandIns();
    for (TStandInProxyManager* database : Databases)
      database->Modified = c.Modified;
    if (c.Viewer) ShowWorkbook();
    for (const int answer : c.Answers)
      Script.Answers << TScriptedDialog::TAnswer{answer};
    Log.clear();
    if (c.Via == Menu)
      Main->Action(Q("ActionExit"))->trigger();
    else
      Main->close();

    QStringList questions;
    for (const auto& shown : Script.Shown) {
      EXPECT_EQ(shown.Caption, Q("Exit"));
      questions << shown.Text.value(0);
    }
    EXPECT_EQ(questions, c.Questions);
    EXPECT_EQ(Main->isVisible(), !c.Closed);
    EXPECT_EQ(Main->AgentContainer() == nullptr, c.Closed);
    EXPECT_EQ(Log.contains(Q("SystemProxyManager saved")), c.Saved);
    EXPECT_EQ(Log.contains(Q("UserProxyManager saved")), c.Saved);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Main->ExcelShow()->Connected(), c.ViewerOpen);
    // An exit that goes through saves the recent projects and the user's state, in this order,
    // after the databases; project data is never saved.
    const QStringList last = {
        Received(Q("ProjectManager"), msgSaveSlot, 0, 0, Q("Recent Projects")),
        Received(Q("UserAgent"), msgSaveAgent)};
    if (c.Closed)
      EXPECT_EQ(Log.mid(Log.size() - 2), last);
    else
      EXPECT_FALSE(Log.contains(last.first()));
    for (const QString& entry : Log)
      EXPECT_FALSE(entry.contains(QString::number(msgSaveProject)));
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(TMainWindowExitTest, ADatabaseSaveThatFailsKeepsTheProgramRunningUnlessTheUserExitsAnyway) {
  const QString cause = Q("Theme: Unable to save /data/userXML/Theme.xml: Permission denied");
  const struct {
    const char* Name;
    QList<int> Answers;
    bool Closed;
  } cases[] = {
      {"failure dialog closed", {drFirst}, false},
      {"cancel", {drFirst, drThird}, false},
      {"exit without saving", {drFirst, drFirst}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Databases.clear();
    Script.Shown.clear();
    StartWithStandIns();
    Databases.at(1)->Modified = true;
    Databases.at(1)->Failures = {cause};
    for (const int answer : c.Answers)
      Script.Answers << TScriptedDialog::TAnswer{answer};
    Log.clear();
    Main->Action(Q("ActionExit"))->trigger();
    ASSERT_EQ(Script.Shown.size(), 2);
    EXPECT_EQ(Script.Shown.at(1).Caption, Q("Exit"));
    EXPECT_EQ(Script.Shown.at(1).Text, (QStringList{Q("The local database could not be saved:"),
                                                    cause, Q("Exit without saving these items?")}));
    EXPECT_EQ(Main->AgentContainer() == nullptr, c.Closed);
    EXPECT_EQ(Log.contains(Received(Q("UserAgent"), msgSaveAgent)), c.Closed);
    if (!c.Closed) EXPECT_TRUE(Databases.at(1)->Modified);
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(TMainWindowTest, EditsInProviderAndResourceWindowsAreAskedAboutOnExit) {
  ASSERT_TRUE(FillResourceLibrary({Q("resource_library_metadata")}));
  Start();
  TScriptedDialog script;
  Services().DialogPresenter = &script;
  auto* provider = dynamic_cast<TProviderAgent*>(
      TProviderManager::Instance()->MakeAgent(Q("prices"), nullptr, 3));
  ASSERT_NE(provider, nullptr);
  QCoreApplication::processEvents();
  // A new Bundesbank provider names its workbook from the start.
  EXPECT_TRUE(provider->Slots()
                  ->GetSlotByName(Q("Output Filename"))
                  ->Value()
                  .endsWith(Q("=CsvDownload.xls")))
      << provider->Slots()->GetSlotByName(Q("Output Filename"))->Value().toStdString();
  // As the user edits them: the provider's window takes a value at once, the resource's version
  // waits for Ok.
  provider->Show(0, false);
  auto* providerWindow = qobject_cast<TGUIFormAgent*>(provider->GUI());
  ASSERT_NE(providerWindow, nullptr);
  providerWindow->Slots()->GetSlotByName(Q("Output Filename Base"))->SetValue(Q("prices"));
  TResourceAgent* monthly = TResourceManager::Instance()->GetResourceAgentByID(Q("7"));
  ASSERT_NE(monthly, nullptr);
  const int baseYear = monthly->Version(0)->GetSlotByName(Q("Resource Base Year"))->Index();
  monthly->Show(0, false);
  auto* resourceWindow = qobject_cast<TGUIFormAgent*>(monthly->GUI());
  ASSERT_NE(resourceWindow, nullptr);
  resourceWindow->Slots()->GetSlot(baseYear)->SetValue(Q("2010"));
  resourceWindow->DoOk();

  script.Answers << TScriptedDialog::TAnswer{drFirst};
  Main->Action(Q("ActionExit"))->trigger();
  ASSERT_FALSE(script.Shown.isEmpty());
  EXPECT_EQ(script.Shown.first().Text.value(0),
            Q("There are unsaved items in the local database."));
  delete Main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The answer Yes kept them.
  Start();
  TAgent* kept = nullptr;
  for (TAgent* agent : TProviderManager::Instance()->Agents()->AgentsInOrder())
    if (agent->Name() == Q("prices")) kept = agent;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Slots()->GetSlotByName(Q("Output Filename Base"))->Value(), Q("prices"));
  monthly = TResourceManager::Instance()->GetResourceAgentByID(Q("7"));
  ASSERT_NE(monthly, nullptr);
  EXPECT_EQ(monthly->Version(0)->GetSlotByName(Q("Resource Base Year"))->Value(), Q("2010"));
}

TEST_F(TMainWindowExitTest, CloseExcelAndExitClosesTheWorkbookWindowsWithoutAsking) {
  StartWithStandIns();
  EXPECT_FALSE(Main->Action(Q("ActionCloseExcelExit"))->isEnabled());
  ShowWorkbook();
  ASSERT_TRUE(Main->Action(Q("ActionCloseExcelExit"))->isEnabled());
  Main->Action(Q("ActionCloseExcelExit"))->trigger();
  EXPECT_TRUE(Script.Shown.isEmpty());
  EXPECT_FALSE(Main->isVisible());
  EXPECT_FALSE(Main->ExcelShow()->Connected());
}

// ---- status bar ----

// A long task sends thousands of messages without the window's events running between them: the
// counts follow each message, but their text is measured to fit the row once the events run, not
// per message.
TEST_F(TMainWindowExitTest, MessageCountsAreFittedOnceAfterARunOfMessages) {
  StartWithStandIns();
  QApplication::processEvents();
  constexpr int Messages = 200;
  const quint64 before = Main->StatusCountsMeasured();
  const QString shown = Main->LabelStatusMessages()->text();
  for (int i = 0; i < Messages; ++i)
    Main->Messenger()->Send(msgStatusText, Main.data(), 0, 0, Q("x"));
  const QString counts =
      QStringLiteral("  Done: %1  Open: 0").arg(MessageCenter().DonePackageCounter());
  EXPECT_EQ(Main->StatusMessagesText(), counts);
  EXPECT_EQ(Main->StatusCountsMeasured(), before);
  // The label itself takes the last counts once, when the events run.
  EXPECT_EQ(Main->LabelStatusMessages()->text(), shown);
  QApplication::processEvents();
  EXPECT_EQ(Main->StatusCountsMeasured(), before + 1);
  EXPECT_EQ(Main->LabelStatusMessages()->text(), counts);
}

TEST_F(TMainWindowExitTest, StatusBarShowsHintsMessagesNotificationsAndTheNetwork) {
  StartWithStandIns();
  // The hint line: an open menu shows its item's hint through the menu bar.
  Main->Action(Q("ActionSaveProject"))->showStatusText(Main->MainMenu());
  EXPECT_EQ(Main->StatusHintText(), Q(" Save active project"));
  // The message counter.
  Main->Messenger()->Send(msgStatusText, Main.data(), 0, 0, Q("x"));
  EXPECT_EQ(Main->StatusMessagesText(),
            QStringLiteral("  Done: %1  Open: 0").arg(MessageCenter().DonePackageCounter()));
  // The LED and its hint follow the most severe notice.
  InfoCenter().ClearInfos(nullptr, -1);
  EXPECT_FALSE(Main->ALedInfos()->Value());
  EXPECT_EQ(Main->ALedInfos()->toolTip(),
            Q("There are no active notifications. Click to show monitor."));
  Main->Informer()->NotifyFailed(Q("a failure"));
  EXPECT_TRUE(Main->ALedInfos()->Value());
  EXPECT_EQ(Main->ALedInfos()->TrueColor().rgb() & 0xFFFFFF,
            QColor(int(TInfo::InfoColor(itFailed) & 0xFF),
                   int((TInfo::InfoColor(itFailed) >> 8) & 0xFF),
                   int((TInfo::InfoColor(itFailed) >> 16) & 0xFF))
                    .rgb() &
                0xFFFFFF);
  EXPECT_EQ(Main->ALedInfos()->toolTip(),
            Q("There are active notifications. Click to show monitor."));
  // Without a monitor tool the click goes nowhere; with one it is brought to the front.
  MakeStandIn(Main->AgentContainer(), Q("MonitorTool"));
  Log.clear();
  emit Main->ALedInfos()->clicked();
  EXPECT_EQ(Log, QStringList{Received(Q("MonitorTool"), msgBringToolToFront)});
  // No update agent: no update link.
  EXPECT_FALSE(Main->PanelStatusUpdate()->isVisible());
}

TEST_F(TMainWindowExitTest, NetworkLinksShowTheConnectionAndTheUser) {
  StartWithStandIns();
  auto* user = dynamic_cast<TStandInUserAgent*>(
      AgentOf(Main->Actions()->GlobalAgent(TMainAddressee::UserAgent)));
  ASSERT_NE(user, nullptr);
  const struct {
    bool Online;
    QString ID;
    QString Name;
    bool LoggedIn;
    QString Connection;
    QString ConnectionHint;
    QString UserHint;
    QString Logout;
  } cases[] = {
      {false, Q("0"), Q("Anonymous"), false, Q("OFFLINE"),
       Q("Connection status (remote database server). Click to connect."),
       Q("Active user: Anonymous"), Q("L&ogout")},
      {false, Q("2"), Q("anna@example.org"), false, Q("OFFLINE"),
       Q("Connection status (remote database server). Click to connect."),
       Q("Active user: anna@example.org (logged out). Click to login or change active user."),
       Q("L&ogout")},
      {true, Q("2"), Q("ab@example.org"), true, Q("ONLINE"),
       Q("Connection status (remote database server). Click to disconnect."),
       Q("Active user: ab@example.org (logged in). Click to change active user."),
       Q("L&ogout (ab@...)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    SetOnlineSwitch(c.Online);
    user->UserID = c.ID;
    user->UserName = c.Name;
    user->LoggedIn = c.LoggedIn;
    Main->Messenger()->Send(msgUserChanged, Main.data());
    EXPECT_EQ(Main->NetworkConnectionDisplay()->Text(), c.Connection);
    EXPECT_EQ(Main->NetworkConnectionDisplay()->toolTip(), c.ConnectionHint);
    EXPECT_EQ(Main->NetworkUserDisplay()->Text(), c.Name);
    EXPECT_EQ(Main->NetworkUserDisplay()->toolTip(), c.UserHint);
    EXPECT_EQ(Main->NetworkUserDisplay()->Active(), c.Online);
    EXPECT_EQ(Main->NetworkUserDisplay()->ActiveColor(),
              c.LoggedIn ? QColor(0, 128, 0) : QColor(Qt::black));
    EXPECT_EQ(Main->Action(Q("ActionLogout"))->text(), c.Logout);
    EXPECT_EQ(Main->Action(Q("ActionChangeNetworkConnection"))->text(),
              c.Online ? Q("&Work Offline") : Q("&Work Online"));
  }
  // A long name widens the network panel up to 150 pixels for the name.
  user->UserName = QString(200, QLatin1Char('m'));
  Main->UpdateNetworkDisplay();
  const int connection = Main->NetworkConnectionDisplay()->parentWidget()->width();
  EXPECT_EQ(Main->PanelStatusNetwork()->width(), 150 + connection + 10);

  // Clicking the server link while online asks first; an explicit no keeps the connection.
  SetOnlineSwitch(true);
  Script.Answers << TScriptedDialog::TAnswer{drSecond};
  Main->NetworkConnectionClick();
  EXPECT_EQ(Script.Last().Text, QStringList{Q("Disconnect from remote server?")});
  EXPECT_TRUE(TSystemAgent::Instance()->GetOnline());
  Script.Answers << TScriptedDialog::TAnswer{drFirst};
  Main->NetworkConnectionClick();
  EXPECT_FALSE(TSystemAgent::Instance()->GetOnline());
  EXPECT_EQ(Main->NetworkConnectionDisplay()->Text(), Q("OFFLINE"));
}

// ---- navigator and panes ----

TEST_F(TMainWindowTest, TheTrackBarMarksTheForecastPeriods) {
  // The frequencies give the time agent its forecast line; without them nothing is marked.
  for (const bool frequencies : {true, false}) {
    SCOPED_TRACE(frequencies);
    if (!frequencies) {
      // A system database whose frequency table holds no rows.
      TAgentContainer container;
      const QString folder = TSystemAgent::Create(&container)->SystemMetadataXMLFolder();
      ASSERT_EQ(InstallShippedTables(folder, TLocalDatabase::System), QString());
      TLocalProxy* table = TLocalProxy::Create(&container, nullptr, Q("Frequency"), folder);
      table->Records()->Clear();
      ASSERT_EQ(table->SaveTable(), QString());
    }
    std::unique_ptr<TMemoryStore> store;
    Start({}, [&] {
      if (!frequencies) return;
      store.reset(::MakeAgent<TMemoryStore>({.IntraClassName = Q("Frequency")}));
      store->Open(Q("Frequency"), 5, TMemoryStore::TKind::Local);
      store->DefineFields({"ID", "Name"});
      for (const auto& [id, name] :
           {std::pair{"0", "Year"}, {"1", "Half-year"}, {"2", "Quarter"}, {"3", "Month"}})
        store->AddRecord({id, name});
      Services().Stores->RegisterLocalStore(store.get());
    });
    TTimeAgent* time = TTimeAgent::Instance();
    ASSERT_NE(time, nullptr);
    TTimeTrackBar* track = Main->TrackBarTime();
    if (frequencies) {
      ASSERT_GE(time->ForecastLine(), 0);
      const int begin = time->DateToTimeIndex(time->VisibleSpan()->BegDate());
      EXPECT_EQ(track->SelStart(), time->ForecastLine() - begin);
      EXPECT_EQ(track->SelEnd(), track->maximum());
      EXPECT_GT(track->SelStart(), 0);
      // After a change of the forecast the mark starts one period earlier.
      Main->Messenger()->Send(msgMainForecastChanged, Main.data());
      EXPECT_EQ(track->SelStart(), time->ForecastLine() - 1 - begin);
    } else {
      ASSERT_EQ(time->ForecastLine(), -1);
      EXPECT_LT(track->SelEnd(), track->SelStart());
      Main->Messenger()->Send(msgMainForecastChanged, Main.data());
      EXPECT_LT(track->SelEnd(), track->SelStart());
    }
    // The window and the agents that hold the records go first.
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The menus of the bar take their entries when they first open; the short-cuts of their
// commands work before that.
TEST_F(TMainWindowTest, ShortcutsWorkBeforeTheirMenusEverOpened) {
  Start();
  Main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.data()));
  ASSERT_TRUE(Main->PanelNavigator()->isVisible());
  QTest::keyClick(Main.data(), Qt::Key_F2); // View | Navigator
  EXPECT_FALSE(Main->PanelNavigator()->isVisible());
  EXPECT_FALSE(Main->Action(Q("ActionShowNavigator"))->isChecked());
  QTest::keyClick(Main.data(), Qt::Key_F2);
  EXPECT_TRUE(Main->PanelNavigator()->isVisible());
}

TEST_F(TMainWindowTest, TimeNavigatorShowsAndMovesTheActivePeriod) {
  Start();
  TTimeAgent* time = TTimeAgent::Instance();
  ASSERT_NE(time, nullptr);
  const TSlot* period = time->Slots()->GetSlotByName(Q("Active Period"));
  ASSERT_GT(period->VLCount(), 4);
  QComboBox* box = Main->ComboBoxTime();
  TTimeTrackBar* track = Main->TrackBarTime();
  ASSERT_EQ(box->count(), period->VLCount());
  EXPECT_EQ(Main->LabelFirstPeriod()->text(), period->VLStrings(0));
  EXPECT_EQ(Main->LabelLastPeriod()->text(), period->VLStrings(period->VLCount() - 1));
  EXPECT_EQ(track->maximum(), period->VLCount() - 1);
  EXPECT_EQ(track->pageStep(), 4); // quarters

  // Either control moves the active period; the time agent's answer moves the other one.
  box->setCurrentIndex(3);
  EXPECT_EQ(time->ActivePeriod(), 3);
  EXPECT_EQ(track->value(), 3);
  track->setValue(1);
  EXPECT_EQ(time->ActivePeriod(), 1);
  EXPECT_EQ(box->currentIndex(), 1);
  // The labels and the track bar share the panel's width.
  Main->setWindowState(Qt::WindowNoState);
  Main->resize(1400, 700);
  QCoreApplication::processEvents();
  const QWidget* panel = track->parentWidget();
  EXPECT_EQ(Main->LabelLastPeriod()->geometry().right() + 1, panel->width() - 10);
  EXPECT_EQ(track->geometry().left(), Main->LabelFirstPeriod()->geometry().right() + 1 + 5);
  EXPECT_EQ(track->geometry().right() + 1, Main->LabelLastPeriod()->geometry().left() - 5);

  // "Navigator" hides and shows the bar.
  Main->Action(Q("ActionShowNavigator"))->trigger();
  EXPECT_FALSE(Main->PanelNavigator()->isVisible());
  Main->Action(Q("ActionShowNavigator"))->trigger();
  EXPECT_TRUE(Main->PanelNavigator()->isVisible());
}

TEST_F(TMainWindowTest, ToolPanesRestoreTheirSizes) {
  Start();
  const int screenWidth = Main->screen()->size().width();
  const struct {
    TToolPane Pane;
    const char* Action;
    int FormTag;
  } panes[] = {{TToolPane::Left, "ActionShowDesktopToolPaneLeft", 200},
               {TToolPane::Right, "ActionShowDesktopToolPaneRight", 185},
               {TToolPane::Bottom, "ActionShowDesktopToolPaneBottom", 0}};
  for (const auto& p : panes) {
    SCOPED_TRACE(p.Action);
    QAction* action = Main->Action(Q(p.Action));
    const int started = p.Pane == TToolPane::Bottom ? qMin(Main->screen()->size().height() / 5, 200)
                                                    : screenWidth / 5;
    // The tools at their default places fill every pane: the tasks the left one, the scheme and
    // the pool the right one, the messages and the defaults the bottom one.
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(Main->PaneSize(p.Pane), started);
    action->trigger();
    EXPECT_FALSE(action->isChecked());
    EXPECT_EQ(Main->PaneSize(p.Pane), 0);
    EXPECT_EQ(Main->PaneTag(p.Pane), started);
    action->trigger();
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(Main->PaneSize(p.Pane), started);
    EXPECT_EQ(p.Pane == TToolPane::Bottom ? Main->PaneSplitter(p.Pane)->height()
                                          : Main->PaneSplitter(p.Pane)->width(),
              3);
    // Dragged to a new size, hidden and shown again: the new size comes back.
    Main->SetPaneSize(p.Pane, 120);
    action->trigger();
    EXPECT_EQ(Main->PaneSize(p.Pane), 0);
    action->trigger();
    EXPECT_EQ(Main->PaneSize(p.Pane), 120);
    // Dragged shut: the action unchecks and keeps the tag.
    Main->SetPaneSize(p.Pane, 0);
    EXPECT_FALSE(action->isChecked());
    action->trigger();
    EXPECT_EQ(Main->PaneSize(p.Pane), 120);
  }
}

TEST_F(TMainWindowTest, TheDesktopToolsAreDockedAtStartAndReachable) {
  Start();
  TToolManager* tools = TToolManager::Instance();
  ASSERT_NE(tools, nullptr);
  TAgentContainer* container = Main->AgentContainer();
  auto* monitor = dynamic_cast<TToolAgent*>(container->FirstAgentOfClass(Q("TMonitorTool")));
  auto* desktop = dynamic_cast<TToolAgent*>(container->FirstAgentOfClass(Q("TDesktopTool")));
  TDefaultTool* defaults = TDefaultTool::Instance();
  ASSERT_TRUE(monitor && desktop && defaults);
  // The desktop tool fills the desktop; the monitor and the defaults share the bottom pane.
  EXPECT_TRUE(Main->GUIDesktop()->isAncestorOf(desktop->MovableComponent()));
  EXPECT_TRUE(Main->PanelToolsBottom()->isAncestorOf(monitor->MovableComponent()));
  EXPECT_TRUE(Main->PanelToolsBottom()->isAncestorOf(defaults->MovableComponent()));
  EXPECT_TRUE(monitor->Tabbed());

  // The defaults bar: its buttons carry the record IDs and show the defaults of every start.
  EXPECT_TRUE(Main->PanelToolbarDefaults()->isEnabled());
  const struct {
    int Group;
    QList<int> Tags;
    int Checked;
  } groups[] = {{0, {0, 3, 1, 2}, 0}, {1, {0, 1, 2, 3}, 2}, {2, {1, 2, 0}, 2}};
  for (const auto& g : groups) {
    SCOPED_TRACE(g.Group);
    QList<int> tags;
    int checked = -1;
    for (const QRadioButton* button : Main->RadioButtons(g.Group)) {
      tags << ComponentTag(button);
      if (button->isChecked()) checked = ComponentTag(button);
    }
    EXPECT_EQ(tags, g.Tags);
    EXPECT_EQ(checked, g.Checked);
  }
  QRadioButton* month = Main->RadioButtons(1).at(3);
  QTest::mousePress(month, Qt::LeftButton);
  QTest::mouseRelease(month, Qt::LeftButton);
  EXPECT_EQ(defaults->Slots()->GetSlotByName(Q("TimeData Active Frequency"))->VIDInt(), 3);
  EXPECT_TRUE(month->isChecked());

  // "View" > "Desktop Tool Manager".
  Main->Action(Q("ActionShowDesktopToolManager"))->trigger();
  ASSERT_NE(qobject_cast<QWidget*>(tools->GUI()), nullptr);
  EXPECT_TRUE(qobject_cast<QWidget*>(tools->GUI())->isVisible());

  // The LED lights with a failure and goes out when the monitor clears it; its click brings
  // the hidden monitor back into its pane.
  Main->Informer()->NotifyFailed(Q("a failure"));
  EXPECT_TRUE(Main->ALedInfos()->Value());
  auto* monitorWindow = qobject_cast<TGUIFormMonitorTool*>(monitor->GUI());
  ASSERT_NE(monitorWindow, nullptr);
  EXPECT_TRUE(monitorWindow->RichEditTool()->toPlainText().contains(Q("a failure")));
  monitorWindow->ClearInfos(monitorWindow->MIMonitorClear(-1));
  EXPECT_FALSE(Main->ALedInfos()->Value());
  tools->ToolToSlot(monitor)->SetValueIndex(0);
  tools->ToolToSlot(defaults)->SetValueIndex(0);
  EXPECT_FALSE(Main->Action(Q("ActionShowDesktopToolPaneBottom"))->isChecked());
  emit Main->ALedInfos()->clicked();
  EXPECT_TRUE(Main->PanelToolsBottom()->isAncestorOf(monitor->MovableComponent()));
  EXPECT_TRUE(Main->Action(Q("ActionShowDesktopToolPaneBottom"))->isChecked());

  // "View" > "Save Desktop" saves the positions, although there is no tasks tool yet.
  EXPECT_TRUE(tools->Modified());
  QAction* save = Main->Action(Q("ActionSaveDesktop"));
  Main->Actions()->UpdateActions();
  ASSERT_TRUE(save->isEnabled());
  save->trigger();
  EXPECT_FALSE(tools->Modified());
}

TEST_F(TMainWindowExitTest, TheThemeManagerSetsTheMarkOfAllLinkedItems) {
  StartWithStandIns();
  TStandIn* themes = MakeStandIn(Main->AgentContainer(), Q("ThemeManager"));
  TStandIn* other = MakeStandIn(Main->AgentContainer(), Q("ModelManager"));
  QAction* action = Main->Action(Q("ActionIncludeAllLinkedItems"));
  const struct {
    TStandIn* Sender;
    const char* Slot;
    const char* Value;
    bool Checked;
  } cases[] = {{themes, "Include All Linked Items", "1", true},
               {other, "Include All Linked Items", "0", true},
               {themes, "Visible Agents", "0", true},
               {themes, "Include All Linked Items", "0", false}};
  for (const auto& c : cases) {
    c.Sender->Messenger()->Send(msgLibraryFolderChanged, Main.data(), 0, 0, Q(c.Slot), Q(c.Value));
    EXPECT_EQ(action->isChecked(), c.Checked);
  }
}

// ---- how it looks ----

// Pixels darker than mid-grey in a region.
int DarkPixels(const QImage& AImage, const QRect& ARegion) {
  int dark = 0;
  const QRect region = ARegion.intersected(AImage.rect());
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      if (qGray(AImage.pixel(x, y)) < 128) ++dark;
  return dark;
}

TEST_F(TMainWindowExitTest, TheMainWindowShowsItsMenusNavigatorAndStatusBar) {
  StartWithStandIns();
  Main->setWindowState(Qt::WindowNoState);
  Main->resize(1400, 800);
  Main->Action(Q("ActionShowDesktopToolPaneLeft"))->trigger();
  QCoreApplication::processEvents();
  const QImage shot = Main->grab().toImage();
  SaveShot(Main, Q("main_window_menus.png"));
  const auto regionOf = [this](QWidget* AWidget) {
    return QRect(AWidget->mapTo(Main.data(), QPoint(0, 0)), AWidget->size());
  };
  // Captions in the menu bar, the navigator's period labels, the status texts; the defaults
  // tool drives its bar.
  EXPECT_GT(DarkPixels(shot, regionOf(Main->MainMenu())), 200);
  EXPECT_TRUE(Main->PanelToolbarDefaults()->isEnabled());
  EXPECT_GT(DarkPixels(shot, regionOf(Main->ComboBoxTime())), 10);
  EXPECT_GT(DarkPixels(shot, regionOf(Main->LabelFirstPeriod())), 10);
  EXPECT_GT(DarkPixels(shot, regionOf(Main->NetworkConnectionDisplay())), 10);
  EXPECT_GT(DarkPixels(shot, regionOf(Main->LabelStatusMessages())), 10);
  // The desktop is white and the opened left pane sits beside it.
  const QRect desktop = regionOf(Main->GUIDesktop());
  EXPECT_EQ(shot.pixelColor(desktop.center()), QColor(Qt::white));
  EXPECT_EQ(regionOf(Main->PanelToolsLeft()).width(), Main->PaneSize(TToolPane::Left));

  // An open menu lists its commands.
  QMenu* file = Main->Menu(Q("MenuFile"));
  file->popup(Main->mapToGlobal(QPoint(10, 30)));
  QCoreApplication::processEvents();
  const QImage menu = file->grab().toImage();
  SaveShot(file, Q("file_menu.png"));
  EXPECT_GT(DarkPixels(menu, menu.rect()), 300);
  file->hide();
}

// The built program, started headless on the data folder AHome.
class TProgramRun {
public:
  TProgramRun(const QString& AHome, const QString& AGrabFolder = QString()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(Q("PEMLA_HOME"), AHome);
    environment.insert(Q("QT_QPA_PLATFORM"), Q("offscreen"));
    environment.insert(Q("PEMLA_STARTUP_TIME"), Q("1"));
    // The launch check's grab answers a message that stops the start-up and ends the program.
    if (!AGrabFolder.isEmpty()) environment.insert(Q("PEMLA_GRAB_DIR"), AGrabFolder);
    FProcess.setProcessEnvironment(environment);
    FProcess.start(Q(PEMLA_PROGRAM), {});
  }
  ~TProgramRun() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.kill();
    FProcess.waitForFinished(10000);
  }
  QProcess& Process() { return FProcess; }
  // Waits until stderr holds AText; false after the time-out or the program's end.
  bool WaitForError(const QString& AText) {
    QElapsedTimer clock;
    clock.start();
    while (!Error().contains(AText)) {
      if (clock.elapsed() > 60000 || FProcess.state() == QProcess::NotRunning) return false;
      FProcess.waitForReadyRead(200);
    }
    return true;
  }
  bool Finish() {
    const bool finished = FProcess.waitForFinished(60000);
    Error();
    return finished && FProcess.exitStatus() == QProcess::NormalExit;
  }
  QString Error() {
    FError += QString::fromUtf8(FProcess.readAllStandardError());
    return FError;
  }

private:
  QProcess FProcess;
  QString FError;
};

// The transfer library (and the TLS libraries behind it), the crypto libraries and the XLS reader
// are opened by their first call, not by the start.
TEST(MainProgram, TheStartOpensNoTransferCryptoOrXLSLibrary) {
  const QTemporaryDir home;
  TProgramRun run(home.path());
  ASSERT_TRUE(run.WaitForError(Q("main window shown"))) << run.Error().toStdString();
  QFile maps(Q("/proc/%1/maps").arg(run.Process().processId()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray mapped = maps.readAll();
  EXPECT_TRUE(mapped.contains("libQt6Widgets"));
  for (const char* library : {"libcurl", "libnettle", "libhogweed", "libgmp", "libfreexl"})
    EXPECT_FALSE(mapped.contains(library)) << library;
}

TEST(MainProgram, ASecondProgramOnOneDataFolderLeavesAndTheLockOfADeadOneIsTakenOver) {
  const QTemporaryDir home;
  const QTemporaryDir grabs;
  const QString shown = Q("main window shown");
  const QString lockFile = home.path() + Q("/pemla.lock");

  TProgramRun first(home.path());
  ASSERT_TRUE(first.WaitForError(shown)) << first.Error().toStdString();
  EXPECT_TRUE(QFileInfo::exists(lockFile));
  const QStringList before = DataFolderSnapshot(home.path());

  TProgramRun second(home.path(), grabs.path());
  ASSERT_TRUE(second.Finish()) << second.Error().toStdString();
  EXPECT_EQ(second.Process().exitCode(), 1);
  const QStringList lines =
      DataFolderInUseLines(home.path(), first.Process().processId(), Q("pemla"));
  EXPECT_TRUE(second.Error().contains(Q("Critical Error\n") + lines.join(QLatin1Char('\n'))))
      << second.Error().toStdString();
  // The message stood on the screen.
  EXPECT_TRUE(QFileInfo::exists(grabs.path() + Q("/start-up-message.png")));
  EXPECT_EQ(SnapshotChanges(before, DataFolderSnapshot(home.path())), QStringList());

  // A program that dies leaves its lock file; the next program takes it over, starts and
  // releases it when it ends.
  first.Process().kill();
  ASSERT_TRUE(first.Process().waitForFinished(10000));
  EXPECT_TRUE(QFileInfo::exists(lockFile));
  TProgramRun third(home.path(), grabs.path());
  ASSERT_TRUE(third.Finish()) << third.Error().toStdString();
  EXPECT_EQ(third.Process().exitCode(), 0) << third.Error().toStdString();
  EXPECT_TRUE(third.Error().contains(shown)) << third.Error().toStdString();
  EXPECT_FALSE(third.Error().contains(Q("Critical Error")));
  EXPECT_FALSE(QFileInfo::exists(lockFile));
}

} // namespace
