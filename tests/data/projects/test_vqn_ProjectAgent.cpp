// Project agents: derived names, the project file read and written through the message bus,
// the time frame and the resource editions.
#include "../core/BusFakes.h"
#include "ProjectFixture.h"

#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DeviceAgent.h"
#include "gui/support/vqn_GUIActionHost.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

const QString Fixture = QStringLiteral("plx_project_with_editions_and_series.plx");
const QString FixtureName = QStringLiteral("2022-Q4=Frühjahr=2023-02-01 09-15-00.plx");

class TProjectAgentTest : public TProjectFixture {
protected:
  void SetUp() override {
    TProjectFixture::SetUp();
    AddResourceFiles(QStringLiteral("7"), {QStringLiteral("2022-Q3=bbk=2022-10-05 14-30-00.xls"),
                                           QStringLiteral("2022-Q3=bbk=2022-11-20.xls"),
                                           QStringLiteral("2022-Q4=bbk.xls"),
                                           QStringLiteral("2023-Q1=bbk=2023-04-02.xls")});
    AddResourceFiles(QStringLiteral("9"),
                     {QStringLiteral("2022-M11=ifo.xls"), QStringLiteral("2022-M12=ifo.xls")});
    MakeProjectManager();
  }
  // Opens a copy of the fixture as a user would, through the project manager.
  TProjectAgent* OpenFixture(const QString& AName = FixtureName) {
    const QString file = CopyFixture(Fixture, AName);
    Send(ProjectManager, msgOpenProject, 0, file);
    return Active();
  }
  void Set(TAgent* AAgent, const QString& AName, const QString& AValue) {
    Slot(AAgent, AName)->SetValue(AValue);
  }
  // The free texts of the notices of a type given so far.
  static QStringList Notices(int AInfoType) {
    QStringList texts;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == AInfoType)
        texts << info->FreeText();
    return texts;
  }
  static QString Stamp(TDateTime ADateTime) { return ALTFormatText().DateTimeToText(ADateTime); }
};

TEST_F(TProjectAgentTest, AFixtureOpensWithItsSlotsAndEditionsAndSavesToTheSameBytes) {
  TProjectItem* item = MakeItem("12-345");
  TProjectAgent* project = OpenFixture();
  const QString file = HomePath() + QStringLiteral("/Projects/") + FixtureName;
  // Read into the empty project the start made; no second project.
  ASSERT_EQ(ProjectManager->ProjectCount(), 1);
  EXPECT_TRUE(project->Loaded());
  EXPECT_TRUE(DialogTexts().isEmpty()) << DialogTexts().join(QLatin1Char('\n')).toStdString();
  const QString name = QStringLiteral("2022-Q4=Frühjahr=2023-02-01 09-15-00");
  const QString folder = HomePath() + QStringLiteral("/Projects");
  const struct {
    QString Slot;
    QString Value;
  } expected[] = {
      {QStringLiteral("Project Label"), QStringLiteral("Frühjahr")},
      {QStringLiteral("Project Code"), QStringLiteral("2022-Q4=")},
      {QStringLiteral("Project Edition"), QStringLiteral("2022-Q4")},
      {QStringLiteral("Project Name"), name},
      {QStringLiteral("Project File Name"), name + QStringLiteral(".plx")},
      {QStringLiteral("Project File"), file},
      {QStringLiteral("Project Folder"), folder},
      {QStringLiteral("Report Folder"), folder + QStringLiteral("/Reports")},
      {QStringLiteral("Model Folder"), folder + QStringLiteral("/Models")},
      {QStringLiteral("Transfer Export Folder"), folder + QStringLiteral("/_Output")},
      {QStringLiteral("Transfer Import Folder"), folder + QStringLiteral("/_Input")},
      {QStringLiteral("Project Release"), QStringLiteral("2023-02-01 09-15-00")},
      {QStringLiteral("Project File Version"), QStringLiteral("2")},
      {QStringLiteral("Frequency"), QStringLiteral("2")},
      {QStringLiteral("Start Year"), QStringLiteral("2020")},
      {QStringLiteral("Finish Date"), QStringLiteral("2023-12-31")},
      {QStringLiteral("Forecast Date"), QStringLiteral("2023-01-01")},
      {QStringLiteral("Forecast Line"), QStringLiteral("2023-Q1")},
      {QStringLiteral("Base Year"), QStringLiteral("2015")},
      {QStringLiteral("SYSTEM Name"), QStringLiteral("[Project 0] ") + name},
  };
  for (const auto& s : expected)
    EXPECT_EQ(Value(project, s.Slot), s.Value) << s.Slot.toStdString();
  EXPECT_EQ(project->GetBaseYear(), 2015);
  EXPECT_EQ(project->GetTotalSpan()->BegDate(), EncodeDate(2020, 1, 1));
  EXPECT_EQ(project->GetExAnteSpan()->BegDate(), EncodeDate(2023, 1, 1));
  EXPECT_EQ(project->GetTimeSpan(1)->EndDate(), EncodeDate(2022, 12, 31));
  EXPECT_FALSE(project->Modified());

  // One edition block per resource, each deriving its file from edition and release.
  const struct {
    const char* ID;
    const char* Edition;
    TDateTime Release;
    const char* File;
  } editions[] = {
      {"7", "2022-Q3", EncodeDate(2022, 10, 5) + EncodeTime(14, 30, 0),
       "2022-Q3=bbk=2022-10-05 14-30-00.xls"},
      {"9", "2022-M11", 0, "2022-M11=ifo.xls"},
  };
  for (const auto& e : editions) {
    SCOPED_TRACE(e.ID);
    const TEditionBlock* block = project->ResourceEditionByID(QLatin1String(e.ID));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Edition(), QLatin1String(e.Edition));
    EXPECT_EQ(block->Release(), e.Release);
    EXPECT_EQ(block->FileName(), QLatin1String(e.File));
    EXPECT_EQ(block->FullFileName(),
              Resource(QLatin1String(e.ID))->Folder() + QLatin1Char('/') + QLatin1String(e.File));
    EXPECT_NE(block->Version(), nullptr);
    EXPECT_EQ(Value(project, QStringLiteral("Resource File") + QLatin1String(e.ID)),
              block->FullFileName());
    // The resource agent finds the active project's file through the block.
    EXPECT_EQ(Resource(QLatin1String(e.ID))->ActiveEditionFile(), block->FullFileName());
  }
  for (const char* id : {"", "77", "7 ", "07"})
    EXPECT_EQ(project->ResourceEditionByID(QLatin1String(id)), nullptr) << id;

  // The data items read after the file was loaded, under the reading progress text.
  EXPECT_EQ(item->Log, QStringList{QStringLiteral("open|1|Reading project file: ") + name +
                                   QStringLiteral(".plx")});
  EXPECT_EQ(item->Lines.size(), 2);

  Send(project, msgSaveProject);
  EXPECT_EQ(item->Log.value(1), QStringLiteral("save|0|Writing project data to file: ") + name +
                                    QStringLiteral(".plx"));
  EXPECT_EQ(ReadBytes(file), ReadBytes(FixturePath(Fixture)));
  EXPECT_EQ(ProjectManager->RecentProjects()->ToStringList(), QStringList{file});

  // What the data items write during the save is in the file: they ran before it was written.
  item->WriteOnSave = QStringLiteral("\"12-345;;0;1;0;0\";1;2;3;4;");
  Send(project, msgSaveProject);
  TProjectFile saved(nullptr);
  ASSERT_TRUE(saved.LoadFromFile(file, false, true));
  ASSERT_NE(saved.ProjectLineByHeader(QStringLiteral("12-345;;0;1;0;0")), nullptr);
  EXPECT_EQ(saved.ProjectLineByHeader(QStringLiteral("12-345;;0;1;0;0"))->TextLine(),
            item->WriteOnSave);
}

TEST_F(TProjectAgentTest, AProjectThatStartsBeforeTheViewIsShownFromItsFirstYear) {
  // The fixture moved to start in 1995, before the time agent's default view from 2000.
  const QString file = CopyFixture(Fixture, FixtureName);
  QByteArray bytes = ReadBytes(file);
  bytes.replace("<sn>Start Year</sn><si>0</si><sv>2020</sv>",
                "<sn>Start Year</sn><si>0</si><sv>1995</sv>");
  bytes.replace("<sn>Start Date</sn><si>0</si><sv>2020-01-01</sv>",
                "<sn>Start Date</sn><si>0</si><sv>1995-01-01</sv>");
  WriteBytes(file, bytes);
  Send(ProjectManager, msgOpenProject, 0, file);
  ASSERT_EQ(Active()->GetTotalSpan()->BegDate(), EncodeDate(1995, 1, 1));
  EXPECT_EQ(Time->VisibleSpan()->BegDate(), EncodeDate(1995, 1, 1));
  EXPECT_EQ(Time->VisibleSpan()->EndDate(), Time->TotalSpan()->EndDate());
  EXPECT_EQ(Time->VisibleTimeLabels()->Strings(0), QStringLiteral("1995-Q1"));
}

TEST_F(TProjectAgentTest, SavingWritesTheEditionsAndTheAuthorTheProjectHolds) {
  // The fixture without the edition lines of resource 9, and with lines of a resource the
  // library does not have.
  const QString file = CopyFixture(Fixture, FixtureName);
  QByteArray bytes = ReadBytes(file);
  const QByteArray of9 = "<sn>Resource Edition</sn><si>0</si><sid>9</sid><sv>2022-M11</sv>\r\n"
                         "<sn>Resource Release</sn><si>0</si><sid>9</sid><sv>1899-12-30</sv>\r\n";
  const QByteArray of44 = "<sn>Resource Edition</sn><si>0</si><sid>44</sid><sv>2021</sv>\r\n"
                          "<sn>Resource Release</sn><si>0</si><sid>44</sid><sv>1899-12-30</sv>\r\n";
  ASSERT_TRUE(bytes.contains(of9));
  bytes.replace(of9, of44);
  WriteBytes(file, bytes);
  // Nobody is logged in: there is no author to put in the place of the file's.
  User.LoggedIn = false;
  User.UserID = QStringLiteral("0");
  Send(ProjectManager, msgOpenProject, 0, file);
  TProjectAgent* project = Active();
  ASSERT_TRUE(project->Loaded());
  EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("9"))->Edition(),
            QStringLiteral("2022-M12"));
  Send(project, msgSaveProject);
  EXPECT_EQ(ReadBytes(file), bytes);

  // An edition chosen for resource 9 is the project's now; a login names the author.
  Set(project, QStringLiteral("Resource Edition9"), QStringLiteral("2022-M11"));
  User.LoggedIn = true;
  User.UserID = QStringLiteral("1");
  Send(project, msgSaveProject);
  const QByteArray saved = ReadBytes(file);
  EXPECT_TRUE(saved.contains(of9)) << saved.toStdString();
  EXPECT_TRUE(saved.contains(of44)) << saved.toStdString();
  EXPECT_TRUE(saved.contains("<sn>Project Author</sn><si>0</si><sv>1</sv>"));
}

TEST_F(TProjectAgentTest, ASearchThatFindsNoFileOfAResourceWritesNoEditionOfIt) {
  // Resource 9 has no file here; 7 has its files.
  for (const char* name : {"2022-M11=ifo.xls", "2022-M12=ifo.xls"})
    ASSERT_TRUE(QFile::remove(Resource(QStringLiteral("9"))->Folder() + QLatin1Char('/') +
                              QLatin1String(name)));
  const struct {
    const char* Search;
    qint32 Message;
  } cases[] = {
      {"most recent", msgUseMostRecentEditions},
      {"matching or earlier", msgUseMatchingOrEarlierEditions},
      {"matching only", msgUseMatchingEditionsOnly},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Search);
    TProjectAgent* project = Active();
    Send(project, c.Message);
    NextDialogFile = HomePath() + QStringLiteral("/Projects/search ") + QString::number(++run) +
                     QStringLiteral(".plx");
    Send(project, msgSaveProjectAs);
    const QByteArray saved = ReadBytes(NextDialogFile);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_FALSE(saved.contains("<sid>9</sid>")) << saved.toStdString();
    if (c.Message == msgUseMostRecentEditions)
      EXPECT_TRUE(saved.contains("<sn>Resource Edition</sn><si>0</si><sid>7</sid><sv>2023-Q1</sv>"))
          << saved.toStdString();
  }
}

TEST_F(TProjectAgentTest, ANewProjectIsNamedFromEditionLabelAndRelease) {
  TProjectAgent* project = Active();
  const QString folder = SystemAgent->ProjectLibrary() + QStringLiteral("/My Projects");
  const QString name = QStringLiteral("2022-Q4=New Project=2023-03-15");
  EXPECT_EQ(Value(project, QStringLiteral("Project Edition")), QStringLiteral("2022-Q4"));
  EXPECT_EQ(Value(project, QStringLiteral("Project Edition Date")), QStringLiteral("2022-10-01"));
  // No hyphen after the equals sign of the code, no time in a midnight release.
  EXPECT_EQ(Value(project, QStringLiteral("Project Name")), name);
  EXPECT_EQ(Value(project, QStringLiteral("Project File")),
            folder + QLatin1Char('/') + name + QStringLiteral(".plx"));
  EXPECT_EQ(Value(project, QStringLiteral("Report Folder")), folder + QStringLiteral("/Reports"));
  EXPECT_EQ(project->Name(), QStringLiteral("[Project 0] ") + name);
  EXPECT_EQ(project->Identity(), QStringLiteral("ProjectAgent-IX-0"));
  EXPECT_FALSE(project->Loaded());

  // A chosen file names the project, its folder and its release.
  Set(project, QStringLiteral("Project File"),
      QStringLiteral("/data/plans/2012-Q3=Budget=2013-01-02 10-20-30.plx"));
  EXPECT_EQ(Value(project, QStringLiteral("Project Name")),
            QStringLiteral("2012-Q3=Budget=2013-01-02 10-20-30"));
  EXPECT_EQ(Value(project, QStringLiteral("Project Folder")), QStringLiteral("/data/plans"));
  EXPECT_EQ(Slot(project, QStringLiteral("Project Release Date"))->VDate(), EncodeDate(2013, 1, 2));
  EXPECT_EQ(Slot(project, QStringLiteral("Project Release Time"))->VTime(), EncodeTime(10, 20, 30));
  EXPECT_EQ(Value(project, QStringLiteral("Project File")),
            QStringLiteral("/data/plans/2012-Q3=Budget=2013-01-02 10-20-30.plx"));
}

TEST_F(TProjectAgentTest, LabelsAndCodesMakeFileNamesOfOneComponentInTheProjectFolder) {
  TProjectAgent* project = Active();
  const QString folder = Slot(project, QStringLiteral("Project Folder"))->VFolder();
  const struct {
    const char* Slot;
    const char* Value;
  } cases[] = {
      {"Project Label", "../../etc/passwd"}, {"Project Label", ".."}, {"Project Code", "a/b/"},
      {"Project Label", "x\\..\\y"},         {"Project Code", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    Set(project, QLatin1String(c.Slot), QLatin1String(c.Value));
    const QString fileName = Value(project, QStringLiteral("Project File Name"));
    EXPECT_FALSE(fileName.contains(QLatin1Char('/')));
    EXPECT_FALSE(fileName.contains(QLatin1Char('\\')));
    EXPECT_EQ(QFileInfo(Value(project, QStringLiteral("Project File"))).absolutePath(), folder);
  }
}

TEST_F(TProjectAgentTest, AFileThatCannotBeReadIsNamedAndLeavesTheProjectAsItWas) {
  TProjectAgent* project = Active();
  const QString before = Value(project, QStringLiteral("Project File"));
  const QString folder = HomePath() + QStringLiteral("/Projects/");
  QDir().mkpath(folder);
  QByteArray damaged = ReadBytes(FixturePath(Fixture));
  damaged += "not a series line;\r\n";
  const struct {
    const char* Name;
    QByteArray Bytes; // none: the file is not there
    bool Loaded;
    QString Dialog;
  } cases[] = {
      {"missing.plx", QByteArray(), false, QStringLiteral("Project file not found:||%1")},
      {"table.plx", "A;1;2\r\nB;3;4\r\n", false,
       QStringLiteral("Unable to read project file.||%1|The file holds no project settings.")},
      {"empty.plx", "", false,
       QStringLiteral("Unable to read project file.||%1|The file holds no project settings.")},
      {"picture.plx", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), false,
       QStringLiteral("Unable to read project file.||%1|The file holds no project settings.")},
      {"damaged.plx", damaged, true,
       QStringLiteral("Project file read with damaged lines:|%1|%1, line 25: unknown series key "
                      "\"not a series line\"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Dialog.Shown.clear();
    const QString file = folder + QLatin1String(c.Name);
    if (c.Name != QByteArrayLiteral("missing.plx")) WriteText(file, c.Bytes);
    Send(ProjectManager, msgOpenProject, 0, file);
    EXPECT_EQ(DialogTexts(), QStringList{c.Dialog.arg(file)});
    EXPECT_EQ(project->Loaded(), c.Loaded);
    EXPECT_EQ(ProjectManager->ProjectCount(), 1);
    EXPECT_EQ(Value(project, QStringLiteral("Project File")), c.Loaded ? file : before);
    // Nothing is written over a file that was not read.
    if (!c.Loaded && c.Name != QByteArrayLiteral("missing.plx"))
      EXPECT_EQ(ReadBytes(file), c.Bytes);
  }
}

TEST_F(TProjectAgentTest, SaveAsKeepsTheOldFileUntilTheNewOneIsComplete) {
  TProjectItem* item = MakeItem("12-345");
  TProjectAgent* project = OpenFixture();
  const QString file = Value(project, QStringLiteral("Project File"));
  const QByteArray original = ReadBytes(file);
  const QString other = HomePath() + QStringLiteral("/Projects/2022-Q4=Other=2023-03-01.plx");
  WriteText(other, "<sn>Project Label</sn><si>0</si><sv>Other</sv>\r\n");

  // Cancel changes nothing.
  Send(project, msgSaveProjectAs);
  EXPECT_EQ(FileDialogs,
            QStringList{
                QStringLiteral("save|%1|%2").arg(HomePath() + QStringLiteral("/Projects"), file)});
  EXPECT_EQ(Value(project, QStringLiteral("Project File")), file);
  EXPECT_EQ(item->Log.size(), 1);

  // Over an existing file: while the data items write, the old file is still whole.
  const QByteArray old = ReadBytes(other);
  QByteArray seenDuringSave;
  item->OnSave = [&] { seenDuringSave = ReadBytes(other); };
  item->WriteOnSave = QStringLiteral("\"12-345;;0;1;0;0\";9;8;7;6;");
  NextDialogFile = other;
  Send(project, msgSaveProjectAs);
  EXPECT_EQ(seenDuringSave, old);
  EXPECT_EQ(Value(project, QStringLiteral("Project File")), other);
  EXPECT_EQ(Value(project, QStringLiteral("Project Name")),
            QStringLiteral("2022-Q4=Other=2023-03-01"));
  EXPECT_TRUE(ReadBytes(other).contains("\"12-345;;0;1;0;0\";9;8;7;6;"));
  EXPECT_TRUE(ReadBytes(other).contains("<sv>Fr\xfchjahr</sv>"));
  EXPECT_EQ(ReadBytes(file), original);
  EXPECT_EQ(ProjectManager->RecentProjects()->Strings(0), other);
}

TEST_F(TProjectAgentTest, SaveAsOverAFileTheUserMayNotReplaceWritesNothing) {
  TProjectAgent* project = OpenFixture();
  const QString file = Value(project, QStringLiteral("Project File"));
  const QString locked = HomePath() + QStringLiteral("/Projects/locked.plx");
  WriteText(locked, "kept");
  QFile::setPermissions(locked, QFile::ReadOwner);
  if (QFileInfo(locked).isWritable()) GTEST_SKIP() << "running with rights that write any file";
  NextDialogFile = locked;
  Send(project, msgSaveProjectAs);
  EXPECT_EQ(DialogTexts(),
            QStringList{QStringLiteral("Unable to write to file (lock violation):|") + locked});
  EXPECT_EQ(ReadBytes(locked), QByteArray("kept"));
  EXPECT_EQ(Value(project, QStringLiteral("Project File")), file);
}

TEST_F(TProjectAgentTest,
       TheFirstSaveOfANewProjectMakesItsFolderAndAFolderThatCannotBeMadeIsNamed) {
  TProjectItem* item = MakeItem("12-345");
  item->WriteOnSave = QStringLiteral("\"12-345;;0;1;0;0\";1;2;3;4;");
  TProjectAgent* project = Active();
  const QString folder = SystemAgent->ProjectLibrary() + QStringLiteral("/My Projects");
  const QString proposed = Value(project, QStringLiteral("Project File"));
  ASSERT_EQ(QFileInfo(proposed).absolutePath(), folder);
  ASSERT_FALSE(QFileInfo::exists(folder));

  // The proposed folder is made as the dialog opens in it; the file is written there.
  NextDialogFile = proposed;
  Send(project, msgSaveProject);
  EXPECT_EQ(FileDialogs, QStringList{QStringLiteral("save|%1|%2").arg(folder, proposed)});
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_TRUE(DialogTexts().isEmpty()) << DialogTexts().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(ReadBytes(proposed).contains("\"12-345;;0;1;0;0\";1;2;3;4;"));
  EXPECT_EQ(ProjectManager->RecentProjects()->ToStringList(), QStringList{proposed});

  // A folder that cannot be made (a file stands in its path) is named with the cause, and
  // nothing is written; the lock violation is left to files that may not be replaced.
  const QString blocker = HomePath() + QStringLiteral("/blocker");
  WriteText(blocker, "x");
  NextDialogFile = blocker + QStringLiteral("/plans/budget.plx");
  item->Log.clear();
  Send(project, msgSaveProjectAs);
  EXPECT_EQ(DialogTexts(),
            QStringList{QStringLiteral("Unable to save the project in the folder:|%1/plans|"
                                       "Cause: not a folder (%1 is a file).")
                            .arg(blocker)});
  EXPECT_EQ(Dialog.Last().Caption, QStringLiteral("Error"));
  EXPECT_EQ(item->Log, QStringList());
  EXPECT_EQ(Value(project, QStringLiteral("Project File")), proposed);
}

TEST_F(TProjectAgentTest, TheTimeFrameResizesTheFileAndKeepsForecastAndEditionTogether) {
  TProjectAgent* project = OpenFixture();
  const TProjectFile* file = project->DataFile();
  const auto counts = [file] {
    QList<qsizetype> result;
    for (qsizetype i = 0; i < file->Count(); ++i)
      result << file->ProjectLines(i)->Count();
    return result;
  };
  // Header and 16 quarters, header and 4 years, header and 16 quarters.
  ASSERT_EQ(counts(), (QList<qsizetype>{17, 5, 17}));
  Set(project, QStringLiteral("Start Year"), QStringLiteral("2019"));
  EXPECT_EQ(Value(project, QStringLiteral("Start Date")), QStringLiteral("2019-01-01"));
  EXPECT_EQ(counts(), (QList<qsizetype>{21, 6, 21}));
  // The year before is empty, the old first value follows it.
  EXPECT_EQ(file->ProjectLines(0)->Strings(1), QString());
  EXPECT_EQ(file->ProjectLines(0)->Strings(5), QStringLiteral("1234,5"));
  EXPECT_EQ(file->BegDate(), EncodeDate(2019, 1, 1));
  EXPECT_EQ(project->GetTotalSpan()->BegDate(), EncodeDate(2019, 1, 1));
  Set(project, QStringLiteral("Finish Year"), QStringLiteral("2024"));
  EXPECT_EQ(counts(), (QList<qsizetype>{25, 7, 25}));
  EXPECT_EQ(Slot(project, QStringLiteral("Start Year"))->IntegerMax(), 2023);

  // The forecast date stays in the period after the edition.
  const struct {
    TDateTime Forecast;
    TDateTime Kept;
  } cases[] = {
      {EncodeDate(2022, 12, 1), EncodeDate(2023, 1, 1)},
      {EncodeDate(2023, 5, 1), EncodeDate(2023, 3, 31)},
      {EncodeDate(2023, 2, 10), EncodeDate(2023, 2, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Stamp(c.Forecast).toStdString());
    Set(project, QStringLiteral("Project Edition"), QStringLiteral("2022-Q3"));
    TSlot* forecast = Slot(project, QStringLiteral("Forecast Date"));
    forecast->LogicOff();
    forecast->SetVDate(c.Forecast);
    Set(project, QStringLiteral("Project Edition"), QStringLiteral("2022-Q4"));
    EXPECT_EQ(forecast->VDate(), c.Kept);
    EXPECT_EQ(Value(project, QStringLiteral("Forecast Line")), QStringLiteral("2023-Q1"));
  }
  // A new forecast date takes its period and the edition before it along.
  Set(project, QStringLiteral("Forecast Date"), QStringLiteral("2023-08-15"));
  EXPECT_EQ(Value(project, QStringLiteral("Forecast Line")), QStringLiteral("2023-Q3"));
  EXPECT_EQ(Value(project, QStringLiteral("Project Edition")), QStringLiteral("2023-Q2"));
  EXPECT_EQ(Value(project, QStringLiteral("Project Code")), QStringLiteral("2023-Q2="));
  EXPECT_EQ(project->GetExAnteSpan()->BegDate(), EncodeDate(2023, 8, 15));
  // Another frequency switches the labels at the same dates.
  Set(project, QStringLiteral("Frequency"), QStringLiteral("3"));
  EXPECT_EQ(Value(project, QStringLiteral("Forecast Line")), QStringLiteral("2023-M08"));
  EXPECT_EQ(Value(project, QStringLiteral("Forecast Date")), QStringLiteral("2023-08-01"));
  // The edition keeps the period of its date.
  EXPECT_EQ(Value(project, QStringLiteral("Project Edition")), QStringLiteral("2023-M04"));
}

TEST_F(TProjectAgentTest, EditionsFollowFileNamesEditionsAndTheSelectionCommands) {
  TProjectItem* item = MakeItem("12-345");
  TProjectAgent* project = Active();
  // New blocks take the period before the forecast's (2023-01-01) in the resource's frequency.
  EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("7"))->Edition(),
            QStringLiteral("2022-Q4"));
  EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("9"))->Edition(),
            QStringLiteral("2022-M12"));
  EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("7"))->FileName(),
            QStringLiteral("2022-Q4=bbk.xls"));

  const auto block = [project] { return project->ResourceEditionByID(QStringLiteral("7")); };
  const struct {
    const char* Slot;
    const char* Value;
    const char* Edition;
    TDateTime Release;
    const char* File;
  } cases[] = {
      // A chosen file gives edition and release.
      {"Resource File Name7", "2022-Q3=bbk=2022-10-05 14-30-00.xls", "2022-Q3",
       EncodeDate(2022, 10, 5) + EncodeTime(14, 30, 0), "2022-Q3=bbk=2022-10-05 14-30-00.xls"},
      // A name without a time code in front empties the edition.
      {"Resource File Name7", "notes=bbk.xls", "", 0, "notes=bbk.xls"},
      // Another edition drops the release and takes that edition's latest file.
      {"Resource Edition7", "2022-Q3", "2022-Q3", EncodeDate(2022, 11, 20),
       "2022-Q3=bbk=2022-11-20.xls"},
      // Only a file of the resource folder: the folder part of a name goes.
      {"Resource File Name7", "../../2022-Q4=bbk.xls", "2022-Q4", 0, "2022-Q4=bbk.xls"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    item->ResourceLog.clear();
    Set(project, QLatin1String(c.Slot), QLatin1String(c.Value));
    EXPECT_EQ(block()->Edition(), QLatin1String(c.Edition));
    EXPECT_EQ(Value(project, QStringLiteral("Resource Edition7")), QLatin1String(c.Edition));
    EXPECT_EQ(block()->Release(), c.Release);
    EXPECT_EQ(block()->FullFileName(),
              Resource(QStringLiteral("7"))->Folder() + QLatin1Char('/') + QLatin1String(c.File));
    // The data items of the active project learn of the new file.
    EXPECT_EQ(item->ResourceLog,
              QStringList{QStringLiteral("%1|7|").arg(msgResourceEditionChanged)});
  }

  const struct {
    qint32 Command;
    const char* File7;
    const char* File9;
  } commands[] = {
      {msgUseMostRecentEditions, "2023-Q1=bbk=2023-04-02.xls", "2022-M12=ifo.xls"},
      // Not after the project's edition 2022-Q4, released before the forecast date 2023-01-01.
      {msgUseMatchingOrEarlierEditions, "2022-Q4=bbk.xls", "2022-M12=ifo.xls"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.Command);
    Send(project, c.Command);
    EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("7"))->FileName(),
              QLatin1String(c.File7));
    EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("9"))->FileName(),
              QLatin1String(c.File9));
  }
  Set(project, QStringLiteral("Resource Edition9"), QStringLiteral("2022-M11"));
  Send(project, msgUseMatchingEditionsOnly);
  EXPECT_EQ(Value(project, QStringLiteral("Resource Edition9")), QStringLiteral("2022-M12"));
  EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("9"))->FileName(),
            QStringLiteral("2022-M12=ifo.xls"));

  // A rebuilt list of resources gives new blocks for the project's forecast date.
  Set(project, QStringLiteral("Forecast Date"), QStringLiteral("2023-08-15"));
  const QString kept = project->ResourceEditionByID(QStringLiteral("7"))->Edition();
  Send(project, msgAgentListChanged);
  EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("7"))->Edition(), kept)
      << "only the resource manager's list counts";
  Manager->Messenger()->Send(msgAgentListChanged, project);
  EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("7"))->Edition(),
            QStringLiteral("2023-Q2"));
  EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("9"))->Edition(),
            QStringLiteral("2023-M07"));
}

TEST_F(TProjectAgentTest, TheActiveProjectFillsTheResourceMenus) {
  QMenu menu;
  ProjectManager->ReadResourceMenus()->AddControl(std::make_unique<TMenuActionHost>(&menu));
  Manager->Slots()
      ->GetSlotByName(QStringLiteral("Active Agents"))
      ->SetVIDChecked(QStringLiteral("9"), false);
  TProjectAgent* first = Active();
  Set(first, QStringLiteral("Resource File Name7"), QStringLiteral("2021-Q1=bbk.xls"));
  ProjectManager->PopulateMenus();
  // As the user sees them on opening the menu.
  const auto entries = [&menu] {
    Q_EMIT menu.aboutToShow();
    QStringList texts;
    for (const QAction* action : menu.actions())
      texts << QStringLiteral("%1 %2%3").arg(
          action->text(), action->isVisible() ? QStringLiteral("v") : QStringLiteral("-"),
          action->isEnabled() ? QStringLiteral("e") : QStringLiteral("-"));
    return texts;
  };
  // Named after the resources; an inactive resource is hidden, a missing file disabled.
  const QString name7 = Resource(QStringLiteral("7"))->Name();
  const QString name9 = Resource(QStringLiteral("9"))->Name();
  EXPECT_EQ(entries(), (QStringList{name7 + QStringLiteral(" v-"), name9 + QStringLiteral(" --")}));
  EXPECT_EQ(menu.actions().value(0)->toolTip(),
            first->ResourceEditionByID(QStringLiteral("7"))->FullFileName());

  // A click asks the resource manager to read that resource.
  MessageRecorder().SetActive(true);
  Set(first, QStringLiteral("Resource File Name7"), QStringLiteral("2022-Q4=bbk.xls"));
  Q_EMIT menu.aboutToShow();
  menu.actions().value(0)->trigger();
  bool asked = false;
  for (qsizetype i = 0; i < MessageRecorder().Count(); ++i) {
    const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
    if (package->Msg.ID == msgImportResourceData && package->Msg.Text1 == QStringLiteral("7") &&
        package->Msg.Option1 == -1 && package->Addressee(0) == Manager)
      asked = true;
  }
  MessageRecorder().SetActive(false);
  EXPECT_TRUE(asked);

  // Another active project refills them from its own blocks.
  Send(ProjectManager, msgNewProject);
  ASSERT_EQ(Active(), ProjectManager->Project(1));
  EXPECT_EQ(entries(), (QStringList{name7 + QStringLiteral(" ve"), name9 + QStringLiteral(" --")}));
}

// An agent that notes the project settings messages it gets; its class is given by name, as the
// families of the libraries above the project's register theirs.
class TSettingsListener : public TAgent {
public:
  explicit TSettingsListener(const TAgentCreateArgs& AArgs) : TAgent(AArgs), FClass(NextClass) {}
  // The class of the next listener made.
  static inline const TAgentClass* NextClass = nullptr;
  const TAgentClass* AgentClass() const override { return FClass; }
  void MessageHandler(TAgentMessage& AMessage) override {
    if (AMessage.ID == msgProjectSettingsChanged) ++Received;
    TAgent::MessageHandler(AMessage);
  }
  int Received{0};

private:
  const TAgentClass* FClass{nullptr};
};

TEST_F(TProjectAgentTest, ReadingClearingAndChangedFoldersOrCodeTellTheFamiliesThatUseTheSettings) {
  // The device base lives in this library; the others register above it.
  const char* const families[] = {"TDeviceAgent", "TReportAgent", "TTabletAgent", "TModelAgent",
                                  "TOtherAgent"};
  QHash<QString, TSettingsListener*> listeners;
  for (const char* family : families) {
    const QString name = QLatin1String(family);
    TSettingsListener::NextClass =
        name == QLatin1String("TDeviceAgent")
            ? TDeviceAgent::StaticAgentClass()
            : AgentClasses().Register(name, TAgent::StaticAgentClass()->Name(), {});
    listeners.insert(
        name, ::MakeAgent<TSettingsListener>({.Owner = Container.get(), .IntraClassName = name}));
  }
  // The families told since the last look (opening a file also moves the folders: some are told
  // twice).
  const auto received = [&listeners, &families] {
    QStringList names;
    for (const char* family : families)
      if (listeners.value(QLatin1String(family))->Received > 0) names << QLatin1String(family);
    for (TSettingsListener* listener : std::as_const(listeners))
      listener->Received = 0;
    return names;
  };
  TProjectAgent* project = OpenFixture();
  ASSERT_TRUE(project->Loaded());
  EXPECT_EQ(received(),
            (QStringList{QStringLiteral("TDeviceAgent"), QStringLiteral("TReportAgent"),
                         QStringLiteral("TTabletAgent"), QStringLiteral("TModelAgent")}));

  Send(project, msgClearProject);
  EXPECT_FALSE(project->Loaded());
  EXPECT_EQ(received(), QStringList{QStringLiteral("TTabletAgent")});

  // Of the active project: the folders to the models and reports, the code to the reports.
  const struct {
    const char* Slot;
    QString Value;
    QStringList Told;
  } changes[] = {
      {"Project Folder",
       HomePath() + QStringLiteral("/Elsewhere"),
       {QStringLiteral("TReportAgent"), QStringLiteral("TModelAgent")}},
      {"Project Code", QStringLiteral("X="), {QStringLiteral("TReportAgent")}},
      {"Project Label", QStringLiteral("Other"), {}},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Slot);
    Set(project, QLatin1String(change.Slot), change.Value);
    EXPECT_EQ(received(), change.Told);
  }
}

// The progress window the items' messages run under, with time running on so that every check
// looks for ESC; Press() has the user press ESC and confirm before the next item.
class TProjectBreakWindow : public TFakeProgressWindow {
public:
  TProjectBreakWindow() {
    Services().Clock = &FClock;
    Progress().SetGUI(this);
    Progress().SetEnabled(true);
    Progress().SetBreakPosition(-1);
  }
  ~TProjectBreakWindow() override {
    Progress().Stop();
    Progress().SetEnabled(false);
    Progress().SetGUI(nullptr);
    Progress().SetBreakPosition(-1);
  }
  void Press() { PendingBreak = true; }

private:
  class TClock : public IClock {
  public:
    TDateTime Now() const override { return FNow += 1.0 / 86400; }

  private:
    mutable TDateTime FNow{45000.5};
  } FClock;
};

TEST_F(TProjectAgentTest, ABrokenOffSaveWritesNothingAndKeepsTheChanges) {
  IClock* clock = Services().Clock;
  TProjectItem* first = MakeItem("12-345");
  TProjectItem* second = MakeItem("77-1");
  TProjectAgent* project = OpenFixture();
  const QString file = Value(project, QStringLiteral("Project File"));
  const QByteArray original = ReadBytes(file);
  const QStringList recent = ProjectManager->RecentProjects()->ToStringList();
  // A value typed in the second item before the save.
  second->WriteOnSave = QStringLiteral("\"77-1;;1;2;9;2\";99999;");
  project->SeriesValuesEdited();
  ASSERT_TRUE(project->HasUnsavedChanges());
  {
    TProjectBreakWindow window;
    first->OnSave = [&window] { window.Press(); };
    InfoCenter().ClearInfos(nullptr, -1);
    Send(project, msgSaveProject);
    EXPECT_TRUE(Progress().Canceled());
  }
  // The second item never wrote; the old file is whole and the project still changed.
  EXPECT_EQ(second->Log.filter(QStringLiteral("save")), QStringList());
  EXPECT_EQ(ReadBytes(file), original);
  EXPECT_TRUE(project->HasUnsavedChanges());
  EXPECT_TRUE(project->LastSaveError().contains(QStringLiteral("cancelled")))
      << project->LastSaveError().toStdString();
  EXPECT_EQ(Notices(itSkipped),
            QStringList{QStringLiteral("Break by user. The project file was not written.")});
  EXPECT_TRUE(Notices(itDone).isEmpty());
  EXPECT_EQ(ProjectManager->RecentProjects()->ToStringList(), recent);

  // Saved again without a break, the typed value reaches the file and the changes are saved.
  first->OnSave = nullptr;
  Send(project, msgSaveProject);
  EXPECT_TRUE(ReadBytes(file).contains("\"77-1;;1;2;9;2\";99999;"));
  EXPECT_FALSE(project->HasUnsavedChanges());
  EXPECT_TRUE(project->LastSaveError().isEmpty());
  Services().Clock = clock;
}

TEST_F(TProjectAgentTest, ABrokenOffOpenMarksTheProjectPartlyReadAndRefusesToSaveOverTheFile) {
  IClock* clock = Services().Clock;
  TProjectItem* first = MakeItem("12-345");
  TProjectItem* second = MakeItem("77-1");
  const QString file = CopyFixture(Fixture, FixtureName);
  const QByteArray original = ReadBytes(file);
  // An item that did not read writes its series empty on a save.
  second->WriteOnSave = QStringLiteral("\"77-1;;1;2;9;2\";;;;");
  {
    TProjectBreakWindow window;
    first->OnRead = [&window] { window.Press(); };
    Send(ProjectManager, msgOpenProject, 0, file);
  }
  first->OnRead = nullptr;
  TProjectAgent* project = Active();
  ASSERT_EQ(first->Log.size(), 1);
  EXPECT_TRUE(second->Log.isEmpty());
  EXPECT_TRUE(project->Loaded());
  EXPECT_TRUE(project->PartlyRead());
  EXPECT_TRUE(Notices(itSkipped).contains(
      QStringLiteral("Break by user. The project is read only in part.")));

  // Every way of saving is refused and says why; nothing is written.
  const QString refusal =
      QStringLiteral("The project file was read only in part (Break by user):|%1|"
                     "Nothing was saved, so that the series not read are not overwritten. "
                     "Open the file again to read it whole.")
          .arg(file);
  for (const qint32 message : {msgSaveProject, msgSaveProjectAs, msgSaveAgent}) {
    SCOPED_TRACE(message);
    Dialog.Shown.clear();
    FileDialogs.clear();
    Send(project, message);
    EXPECT_EQ(DialogTexts(), QStringList{refusal});
    EXPECT_TRUE(FileDialogs.isEmpty());
    EXPECT_EQ(ReadBytes(file), original);
    EXPECT_TRUE(second->Log.filter(QStringLiteral("save")).isEmpty());
  }
  EXPECT_FALSE(project->StartSave(false));
  EXPECT_FALSE(project->LastSaveError().isEmpty());

  // Read again whole, the project saves as before.
  Dialog.Shown.clear();
  Send(project, msgHeaderCommand);
  EXPECT_FALSE(project->PartlyRead());
  EXPECT_EQ(second->Log.filter(QStringLiteral("open")).size(), 1);
  second->WriteOnSave.clear();
  Send(project, msgSaveProject);
  EXPECT_EQ(ReadBytes(file), original);
  EXPECT_TRUE(DialogTexts().isEmpty()) << DialogTexts().join(QLatin1Char('\n')).toStdString();

  // A cleared project is no longer partly read.
  {
    TProjectBreakWindow window;
    first->OnRead = [&window] { window.Press(); };
    Send(project, msgHeaderCommand);
  }
  first->OnRead = nullptr;
  EXPECT_TRUE(project->PartlyRead());
  Send(project, msgClearProject);
  EXPECT_FALSE(project->PartlyRead());
  Services().Clock = clock;
}

} // namespace
