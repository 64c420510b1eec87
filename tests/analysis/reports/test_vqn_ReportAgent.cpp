// The report base: names and places of report files, the file type and what follows from it,
// the report folder, and the cell operations between series and sheets.
#include "ReportFixture.h"

#include "analysis/vqn_Applications.h"
#include "core/files/vqn_Excel.h"
#include "core/files/vqn_Workbook.h"
#include "core/system/all_Paths.h"

#include <gtest/gtest.h>

namespace {

// A report that writes one number beside a formula of its workbook and reads the formula's
// result back into a series cell after the recalculation.
class TRecalcTestReport : public TReportAgent {
  // The macro has to declare StaticAgentClass, because the class body shows no other declaration
  // of the member that is defined out of line below.
  PEMLA_AGENT_CLASS
public:
  using TReportAgent::TReportAgent;
  TSeriesCell Target;
  // Counts the calls of ReadReportFile, including those that find no open workbook, so the test
  // can tell a read-back that did not take place from one that found no value.
  int Reads{0};
  void WriteReportFile(const QString&) override {
    // WorkBook() is tested before its sheets are reached, and the helper tests the sheet pointer
    // in turn, so a report without a workbook or without a "Data" sheet writes nothing.
    if (WorkBook()) WriteCellValueOf(WorkBook()->Book().SheetByName(QStringLiteral("Data")));
  }
  void ReadReportFile(const QString&) override {
    ++Reads;
    // Column 2 and row 0 count from zero and mean C1. Its formula doubles B1, so the 21 written
    // before the recalculation comes back as 42.
    if (WorkBook())
      ReadCellValue(WorkBook()->Book().SheetByName(QStringLiteral("Data")), 2, false, Target, 0);
  }

private:
  // Puts the input of the formula into column 1, row 0, which is B1. Worksheet calls take the
  // column before the row.
  static void WriteCellValueOf(TWorksheet* ASheet) {
    if (ASheet) ASheet->SetNumber(1, 0, 21);
  }
};

// The local static registers the class at the first call and gives the same pointer afterwards.
// The second template argument names the base agent class.
const TAgentClass* TRecalcTestReport::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TRecalcTestReport, TReportAgent>();
  return cls;
}

class TReportAgentTest : public TReportFixture {};

// Writes one item in three combinations of template and stamps and compares the whole folder with
// the one expected name. The third case matters most: with the stamps switched on but no template,
// the name carries no stamp.
TEST_F(TReportAgentTest, ItemFilesAreNamedForTheItemAndStampedOnlyFromATemplate) {
  LoadMonthlyProject();
  DefineItem("17", "Exports", "1");
  TReportAgent* report = MakeReport();
  ASSERT_NE(report, nullptr);
  // Fixes the clock so that the stamp can be foretold: this moment appears in the name as
  // "2024-05-01 10-20-30".
  SetNow(2024, 5, 1, 10, 20, 30);
  const QString folder = HomePath() + QStringLiteral("/Out");
  Frame(report, folder, QStringLiteral("1"));
  Set(report, ReportSlot::FileName, QStringLiteral("Report.xlsx"));
  // The type was not set by hand; it follows from the ".xlsx" ending of the name given just
  // before.
  EXPECT_EQ(report->FileTypeID(), 3);
  // The template: a workbook in the report's own template folder.
  Set(report, ReportSlot::TemplateFileName, QStringLiteral("Template.xlsx"));
  // The path is read from the slot after the template's name was set, so the test puts the file
  // exactly where the report will look. The folder may not exist yet and is made before the
  // workbook is written.
  const QString templateFile = report->Slots()->GetSlotByName(ReportSlot::TemplateFile)->Value();
  ASSERT_FALSE(templateFile.isEmpty());
  QDir().mkpath(QFileInfo(templateFile).absolutePath());
  {
    // The inner block ends the life of this workbook object before the report uses the file.
    TExcel2007 book;
    book.SetFilenameAutoVersion(templateFile);
    book.Sheet(0)->SetText(0, 0, QStringLiteral("from the template"));
    ASSERT_TRUE(book.Write());
  }
  const struct {
    bool Template;
    bool Stamps;
    const char* Expected;
  } cases[] = {
      {true, true, "Report-Exports (ID17)=2024-05-01 10-20-30.xlsx"},
      {true, false, "Report-Exports (ID17).xlsx"},
      {false, true, "Report-Exports (ID17).xlsx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    // The check below expects a single file in the folder, so the file of the case before has to
    // go first.
    for (const QString& name : FilesIn(folder))
      QFile::remove(folder + QLatin1Char('/') + name);
    Set(report, ReportSlot::UseTemplate, c.Template ? QStringLiteral("1") : QStringLiteral("0"));
    Set(report, ReportSlot::DateStamp, c.Stamps ? QStringLiteral("1") : QStringLiteral("0"));
    Set(report, ReportSlot::TimeStamp, c.Stamps ? QStringLiteral("1") : QStringLiteral("0"));
    // The text of the message carries the item ID, so this writes the file of item 17 alone. That
    // is why the caption and "(ID17)" stand in the name.
    Send(report, msgWriteReport, 0, QStringLiteral("17"));
    EXPECT_EQ(FilesIn(folder), QStringList{QLatin1String(c.Expected)});
    const QString written = folder + QLatin1Char('/') + QLatin1String(c.Expected);
    EXPECT_EQ(report->WorkFile(), written);
    // A file from the template keeps the template's cells beside the report's sheets.
    const TCellMap cells = PeerCells(written);
    // The template's text sits in the first cell of "Sheet1", so the presence of that cell shows
    // whether the file began as a copy of the template.
    EXPECT_EQ(cells.contains(CellKey(QStringLiteral("Sheet1"), 0, 0)), c.Template);
    EXPECT_TRUE(Notices().contains(QStringLiteral("|") + written))
        << Notices().join(QLatin1Char('\n')).toStdString();
  }
}

// Checks the composed name directly for each pairing of code and label, then checks that switching
// automatic naming on puts the composed name into the file name slot.
TEST_F(TReportAgentTest, AutomaticNamesJoinProjectCodeAndLabel) {
  LoadMonthlyProject();
  Set(Active(), QStringLiteral("Project Code"), QStringLiteral("P1"));
  TReportAgent* report = MakeReport();
  ASSERT_NE(report, nullptr);
  Set(report, ReportSlot::FileType, QStringLiteral("3"));
  // Code and label are joined by a hyphen only when both are there. A code alone gives "P1.xlsx",
  // and with neither the name falls back to "Report.xlsx". The ending comes from file type 3 set
  // above.
  const struct {
    bool WithCode;
    const char* Label;
    const char* Expected;
  } cases[] = {
      {true, "Report", "P1-Report.xlsx"},
      {false, "Report", "Report.xlsx"},
      {true, "", "P1.xlsx"},
      {false, "", "Report.xlsx"},
      // Outside text becomes one file-name component.
      {false, "../../up", ".._.._up.xlsx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    Set(report, ReportSlot::AutoNameProjectCode,
        c.WithCode ? QStringLiteral("1") : QStringLiteral("0"));
    Set(report, ReportSlot::AutoNameLabel, QLatin1String(c.Label));
    EXPECT_EQ(report->ComposeAutoFileName(), QLatin1String(c.Expected));
  }
  Set(report, ReportSlot::AutoNameLabel, QStringLiteral("Table"));
  Set(report, ReportSlot::AutoNameProjectCode, QStringLiteral("1"));
  // Automatic naming is switched on last, when label and code already hold their values, so the
  // slot must then show "P1-Table.xlsx".
  Set(report, ReportSlot::AutoNaming, QStringLiteral("1"));
  EXPECT_EQ(report->Slots()->GetSlotByName(ReportSlot::FileName)->Value(),
            QStringLiteral("P1-Table.xlsx"));
}

// An item's caption becomes part of a file name. These captions hold path separators of both
// kinds, and neither the composed path nor the written file may end up outside the report folder.
TEST_F(TReportAgentTest, ItemCaptionsThatWouldLeaveTheReportFolderStayInIt) {
  LoadMonthlyProject();
  DefineItem("21", "../../Escape", "1");
  DefineItem("22", "sub/dir\\name", "1");
  TReportAgent* report = MakeReport();
  ASSERT_NE(report, nullptr);
  // The folder lies two levels below the home folder, so two steps up from it would still reach a
  // place the test can look at.
  const QString folder = HomePath() + QStringLiteral("/Out/Inner");
  Frame(report, folder, QStringLiteral("1"));
  Set(report, ReportSlot::FileName, QStringLiteral("Report.xlsx"));
  for (const char* id : {"21", "22"}) {
    SCOPED_TRACE(id);
    // ItemFile only gives the path here. The write below must then produce the same place, which
    // the folder listing after the loop confirms.
    const QString file = report->ItemFile(QLatin1String(id));
    // Equality is stricter than lying somewhere below the folder: a caption such as "sub/dir\name"
    // must not lead into a subfolder either.
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(IsPathUnderRoot(folder, file));
    Send(report, msgWriteReport, 0, QLatin1String(id));
  }
  // Each slash and backslash turns into an underscore while the dots stay, so "../../Escape"
  // becomes ".._.._Escape". The ID in brackets keeps items with equal captions apart.
  EXPECT_EQ(FilesIn(folder), (QStringList{QStringLiteral("Report-.._.._Escape (ID21).xlsx"),
                                          QStringLiteral("Report-sub_dir_name (ID22).xlsx")}));
  EXPECT_EQ(QDir(HomePath() + QStringLiteral("/Out")).entryList(QDir::Files), QStringList());
  EXPECT_FALSE(QFileInfo::exists(HomePath() + QStringLiteral("/Escape (ID21).xlsx")));
}

// Follows the link between file and type in both directions: a new path changes the type, and a
// new type changes the ending of the path. The dependent slots are checked after the changes,
// since a report that switches kind must also switch them.
TEST_F(TReportAgentTest, TheFileTypeFollowsTheFileAndDecidesSeparatorsAndFrequencies) {
  LoadMonthlyProject();
  TReportAgent* report = MakeReport(QString(), "3");
  ASSERT_NE(report, nullptr);
  const QString folder = HomePath() + QStringLiteral("/Out");
  Frame(report, folder, QStringLiteral("1"));
  TSlot* file = report->Slots()->GetSlotByName(ReportSlot::File);
  TSlot* frequency = report->Slots()->GetSlotByName(ReportSlot::DefaultFrequency);
  TSlot* delimiter = report->Slots()->GetSlotByName(ReportSlot::Delimiter);
  TSlot* separator = report->Slots()->GetSlotByName(ReportSlot::DecimalSeparator);
  // For a workbook the delimiter means nothing and is disabled, and several frequencies can be
  // ticked. A CSV file takes one frequency, so the same slot turns into a single choice.
  EXPECT_FALSE(delimiter->Enabled());
  EXPECT_EQ(frequency->DataType(), sviSlotDataType_CheckList);
  // Setting the full path must reach the type, the separators, the frequency slot and the file
  // name without any of them being set here.
  file->SetValue(folder + QStringLiteral("/Table.csv"));
  EXPECT_EQ(report->FileTypeID(), 1);
  EXPECT_TRUE(delimiter->Enabled());
  EXPECT_TRUE(separator->Enabled());
  EXPECT_EQ(frequency->DataType(), sviSlotDataType_SelectList);
  EXPECT_EQ(report->Slots()->GetSlotByName(ReportSlot::FileName)->Value(),
            QStringLiteral("Table.csv"));
  // Now the other way round: type 3 keeps the folder and the base name and turns "Table.csv" into
  // "Table.xlsx". Type 2 later gives "Table.xls".
  Set(report, ReportSlot::FileType, QStringLiteral("3"));
  EXPECT_EQ(file->Value(), folder + QStringLiteral("/Table.xlsx"));
  EXPECT_EQ(frequency->DataType(), sviSlotDataType_CheckList);
  EXPECT_FALSE(delimiter->Enabled());
  Set(report, ReportSlot::FileType, QStringLiteral("2"));
  EXPECT_EQ(file->Value(), folder + QStringLiteral("/Table.xls"));
}

// The two ways to write treat a missing folder differently. Writing an item refuses and reports
// it, while running the agent makes the folder first, so the order of the two messages matters for
// the test.
TEST_F(TReportAgentTest, RunMakesAMissingFolderWhileAnItemWriteRefusesIt) {
  LoadMonthlyProject();
  TReportAgent* report = MakeReport();
  ASSERT_NE(report, nullptr);
  const QString folder = HomePath() + QStringLiteral("/Missing/Reports");
  Frame(report, HomePath() + QStringLiteral("/Out"), QStringLiteral("1"));
  // Replaces the folder from Frame by a path of which neither level exists, so the run has to make
  // both "Missing" and "Reports".
  Set(report, ReportSlot::Folder, folder);
  Send(report, msgWriteReport, 0, QStringLiteral("1"));
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(Notices().contains(QStringLiteral("Report folder not found.|") + folder));
  Send(report, msgRunAgent);
  EXPECT_TRUE(Notices().contains(QStringLiteral("Report folder created.|") + folder));
  EXPECT_EQ(FilesIn(folder), QStringList{QStringLiteral("Report.xls")});
}

// Takes an interactive report through its whole cycle: the report writes B1, the engine
// recalculates the workbook, and the result in C1 is read back into a series cell.
TEST_F(TReportAgentTest, AnInteractiveWorkbookIsRecalculatedAndReadBack) {
  if (TExcelApplicationWork::DefaultEnginePath().isEmpty())
    GTEST_SKIP() << "LibreOffice (soffice) is not installed: scripts/install-deps.sh installs it";
  LoadMonthlyProject();
  auto* report = ::MakeAgent<TRecalcTestReport>(
      {.Owner = Container.get(), .IntraClassName = QStringLiteral("Recalc")});
  const QString folder = HomePath() + QStringLiteral("/Out");
  Frame(report, folder, QString());
  Set(report, ReportSlot::Interactive, QStringLiteral("1"));
  // The workbook of the report: a sheet whose C1 doubles B1.
  for (const char* name : {"Recalc.xlsx", "Recalc.csv"})
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("xlsx_template_formulas_styles.xlsx")),
                            folder + QLatin1Char('/') + QLatin1String(name)));
  Set(report, ReportSlot::FileName, QStringLiteral("Recalc.xlsx"));
  // The target is invalidated before the run, so a valid value afterwards can only come from the
  // read-back.
  report->Target = Cell(Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth), "2011-M03");
  report->Target.Invalidate();
  Send(report, msgRunAgent);
  EXPECT_EQ(report->Reads, 1);
  ASSERT_TRUE(report->Target.Valid());
  EXPECT_DOUBLE_EQ(report->Target.Value(), 42);
  // The workbook is held only during the run; afterwards the report has none.
  EXPECT_EQ(report->WorkBook(), nullptr);
  // CellKey takes the row before the column, unlike the worksheet calls, so 0, 1 means B1 here.
  // The 21 must be in the saved file and not just in the workbook that was open during the run.
  EXPECT_EQ(PeerCells(folder + QStringLiteral("/Recalc.xlsx"))
                .value(CellKey(QStringLiteral("Data"), 0, 1)),
            NumberText(21));
  // A CSV report neither recalculates nor reads back.
  Set(report, ReportSlot::FileName, QStringLiteral("Recalc.csv"));
  // The counter stands at 1 from the first run and must not move.
  Send(report, msgRunAgent);
  EXPECT_EQ(report->Reads, 1);
}

// Saves and reloads the same report once per case. The kind of file changes from case to case, so
// a type carried over from the case before would show up at once.
TEST_F(TReportAgentTest, SavedNamesAndTypesSurviveAReloadWithoutAutoLocation) {
  LoadMonthlyProject();
  TReportAgent* report = MakeReport();
  ASSERT_NE(report, nullptr);
  const QString folder = HomePath() + QStringLiteral("/Out");
  Frame(report, folder, QStringLiteral("1"));
  const struct {
    const char* FileName;
    int FileType;
  } cases[] = {{"Table.csv", 1}, {"Table.xlsx", 3}, {"Other.xls", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FileName);
    Set(report, ReportSlot::FileName, QLatin1String(c.FileName));
    // The reloaded report takes the place of the old pointer, and the next case goes on with it.
    report = SaveAndReload(report);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Slots()->GetSlotByName(ReportSlot::Folder)->Value(), folder);
    EXPECT_EQ(report->Slots()->GetSlotByName(ReportSlot::FileName)->Value(),
              QLatin1String(c.FileName));
    EXPECT_EQ(report->Slots()->GetSlotByName(ReportSlot::File)->Value(),
              folder + QLatin1Char('/') + QLatin1String(c.FileName));
    EXPECT_EQ(report->FileTypeID(), c.FileType);
    // The reloaded report writes its file under the saved name.
    Send(report, msgRunAgent);
    EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(c.FileName)))
        << Notices().join(QLatin1Char('\n')).toStdString();
  }
}

namespace {

// "Report.xlsx" made from a template "Template.xlsx" that holds AText in its first cell; the
// template's path, empty when it could not be written.
QString UseNewTemplate(TReportAgent* AReport, const QString& AText) {
  // This free function cannot use the fixture's Set, so it sets the slots by name itself.
  const auto set = [AReport](const QString& AName, const QString& AValue) {
    AReport->Slots()->GetSlotByName(AName)->SetValue(AValue);
  };
  set(ReportSlot::FileName, QStringLiteral("Report.xlsx"));
  set(ReportSlot::TemplateFileName, QStringLiteral("Template.xlsx"));
  const QString templateFile = AReport->Slots()->GetSlotByName(ReportSlot::TemplateFile)->Value();
  QDir().mkpath(QFileInfo(templateFile).absolutePath());
  TExcel2007 book;
  book.SetFilenameAutoVersion(templateFile);
  if (!AText.isEmpty()) book.Sheet(0)->SetText(0, 0, AText);
  // On a failed write the empty path is returned before the template is switched on, and the
  // callers assert on it.
  if (!book.Write()) return QString();
  set(ReportSlot::UseTemplate, QStringLiteral("1"));
  return templateFile;
}

} // namespace

// A template that cannot be copied must cost nothing: the report from the successful first run
// stays byte for byte the same, no other file appears beside it, and a notice names the template.
TEST_F(TReportAgentTest, AFailedTemplateCopyKeepsTheReportWrittenEarlier) {
  LoadMonthlyProject();
  TReportAgent* report = MakeReport();
  ASSERT_NE(report, nullptr);
  const QString folder = HomePath() + QStringLiteral("/Out");
  Frame(report, folder, QStringLiteral("1"));
  const QString templateFile = UseNewTemplate(report, QStringLiteral("from the template"));
  ASSERT_FALSE(templateFile.isEmpty());
  // With reuse off a further run has to start from the template again, which is the step meant to
  // fail. Without stamps both runs aim at the same "Report.xlsx".
  Set(report, ReportSlot::ReuseExistingFiles, QStringLiteral("0"));
  Set(report, ReportSlot::DateStamp, QStringLiteral("0"));
  Set(report, ReportSlot::TimeStamp, QStringLiteral("0"));
  Send(report, msgRunAgent);
  const QString written = folder + QStringLiteral("/Report.xlsx");
  const QByteArray before = ReadAll(written);
  ASSERT_FALSE(before.isEmpty());
  // A missing template, and one that cannot be read.
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing);
    InfoCenter().ClearInfos(nullptr, -1);
    QFile::remove(templateFile);
    // A folder in the template's place exists under the right name but cannot be read as a file.
    if (!missing) QDir().mkpath(templateFile);
    Send(report, msgRunAgent);
    EXPECT_EQ(ReadAll(written), before);
    EXPECT_EQ(FilesIn(folder), QStringList{QStringLiteral("Report.xlsx")});
    EXPECT_TRUE(Notices().contains(
        QStringLiteral("Unable to create report file from template.|Template file: ") +
        templateFile))
        << Notices().join(QLatin1Char('\n')).toStdString();
    QDir().rmdir(templateFile);
  }
}

// Reuse depends on the stamp in the name. A file of another day is left alone and a new one is
// made, while a file with today's stamp is taken up again, whatever stands before the item's part
// of the name.
TEST_F(TReportAgentTest, OnlyAFileOfTheCurrentStampIsReused) {
  LoadMonthlyProject();
  DefineItem("17", "Exports", "1");
  TReportAgent* report = MakeReport();
  ASSERT_NE(report, nullptr);
  const QString folder = HomePath() + QStringLiteral("/Out");
  Frame(report, folder, QStringLiteral("1"));
  const QString templateFile = UseNewTemplate(report, QString());
  ASSERT_FALSE(templateFile.isEmpty());
  Set(report, ReportSlot::ReuseExistingFiles, QStringLiteral("1"));
  // With the date alone in the stamp, all writes of one day share a name. A time stamp would
  // change it from second to second.
  Set(report, ReportSlot::DateStamp, QStringLiteral("1"));
  Set(report, ReportSlot::TimeStamp, QStringLiteral("0"));
  // A file of the day before, under a name that the item's pattern still matches.
  const QString yesterday = folder + QStringLiteral("/Older-Exports (ID17)=2024-04-30.xlsx");
  ASSERT_TRUE(QFile::copy(templateFile, yesterday));
  const struct {
    int Day;
    const char* Written;
  } cases[] = {{1, "Report-Exports (ID17)=2024-05-01.xlsx"},
               // The same day again: the file of that stamp is used again.
               {1, "Report-Exports (ID17)=2024-05-01.xlsx"},
               {2, "Report-Exports (ID17)=2024-05-02.xlsx"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Written);
    // The file of April 30 must not be taken on May 1. The second write on May 1 finds its own
    // file, and May 2 needs a new one, which leaves three files in the end.
    SetNow(2024, 5, c.Day, 9, 0, 0);
    Send(report, msgWriteReport, 0, QStringLiteral("17"));
    EXPECT_EQ(report->WorkFile(), folder + QLatin1Char('/') + QLatin1String(c.Written));
  }
  EXPECT_EQ(FilesIn(folder),
            (QStringList{QStringLiteral("Older-Exports (ID17)=2024-04-30.xlsx"),
                         QStringLiteral("Report-Exports (ID17)=2024-05-01.xlsx"),
                         QStringLiteral("Report-Exports (ID17)=2024-05-02.xlsx")}));
  // A stamp of the day matches also under another name.
  QFile::rename(folder + QStringLiteral("/Report-Exports (ID17)=2024-05-02.xlsx"),
                folder + QStringLiteral("/Kept-Exports (ID17)=2024-05-02.xlsx"));
  // The clock still stands on May 2 from the last case, so the renamed file carries the current
  // stamp and must be found.
  Send(report, msgWriteReport, 0, QStringLiteral("17"));
  EXPECT_EQ(report->WorkFile(), folder + QStringLiteral("/Kept-Exports (ID17)=2024-05-02.xlsx"));
}

// Tries folders outside and inside the permitted places with both ways of writing. A refusal must
// name the folder, and the final check shows that the outside folder was not even created.
TEST_F(TReportAgentTest, AReportOfAnotherUserWritesOnlyIntoTheReportFolders) {
  LoadMonthlyProject();
  TReportAgent* report = MakeReport(QString(), "3", QStringLiteral("7"));
  ASSERT_NE(report, nullptr);
  const QString projectFolder = report->ComposeAutoFolder();
  ASSERT_FALSE(projectFolder.isEmpty());
  const QString library = ReportManager->GetLibraryFolder();
  // The second folder begins with the project folder as text but its ".." leads out of it, so a
  // plain comparison of beginnings would accept it. If there is no library folder, the last case
  // uses the project folder.
  const struct {
    QString Folder;
    bool Written;
  } cases[] = {
      {HomePath() + QStringLiteral("/Elsewhere"), false},
      {projectFolder + QStringLiteral("/../Escaped"), false},
      {projectFolder + QStringLiteral("/Mine"), true},
      {library.isEmpty() ? projectFolder : library + QStringLiteral("/Out"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder.toStdString());
    InfoCenter().ClearInfos(nullptr, -1);
    Frame(report, HomePath() + QStringLiteral("/Frame"), QStringLiteral("1"));
    Set(report, ReportSlot::FileName, QStringLiteral("Table.csv"));
    Set(report, ReportSlot::Folder, c.Folder);
    // The run comes first because it can make a missing folder, which the item write would refuse.
    for (const qint32 message : {msgRunAgent, msgWriteReport}) {
      Send(report, message);
      EXPECT_EQ(QFileInfo::exists(c.Folder + QStringLiteral("/Table.csv")), c.Written);
      EXPECT_EQ(Notices().contains(
                    QStringLiteral("The report of another user may write only into the report "
                                   "folders.|") +
                    c.Folder),
                !c.Written)
          << Notices().join(QLatin1Char('\n')).toStdString();
    }
  }
  EXPECT_FALSE(QFileInfo::exists(HomePath() + QStringLiteral("/Elsewhere")));
}

// The manager keeps its own copy of the library folder and updates it on a message from the system
// agent. The second half sends the same message from another agent.
TEST_F(TReportAgentTest, TheManagerFollowsTheReportLibraryOfTheSystemAgentOnly) {
  LoadMonthlyProject();
  ASSERT_NE(MakeReport(), nullptr);
  const QString library = QStringLiteral("Report Library");
  const TSlot* own = ReportManager->Slots()->GetSlotByName(library);
  ASSERT_NE(own, nullptr);
  const QString moved = HomePath() + QStringLiteral("/FromSystem");
  Set(SystemAgent, library, moved);
  EXPECT_EQ(own->VFolder(), moved);
  // The same message from anyone else changes nothing.
  TSlot* system = SystemAgent->Slots()->GetSlotByName(library);
  // With its logic off the slot takes a new value without telling the manager. The two folders now
  // differ, so a manager that acted on the foreign message would be seen to change to "Unsent".
  system->LogicOff();
  system->SetValue(HomePath() + QStringLiteral("/Unsent"));
  Outside->Send(msgLibraryFolderChanged, ReportManager, 0, 0, nullptr, library);
  EXPECT_EQ(own->VFolder(), moved);
}

// Only a number, or a text that reads wholly as one with a decimal point, gives a value. Blanks
// around it do no harm, but "12abc", "NA", an error cell, "1,5" and the empty row 6 leave the
// series cell invalid.
TEST_F(TReportAgentTest, CellsAreReadBackStrictly) {
  LoadMonthlyProject();
  TSeries* series = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth);
  ASSERT_NE(series, nullptr);
  TWorksheet sheet(QStringLiteral("Sheet1"));
  sheet.SetNumber(0, 0, 2.5);
  sheet.SetText(0, 1, QStringLiteral(" 3.25 "));
  sheet.SetText(0, 2, QStringLiteral("12abc"));
  sheet.SetText(0, 3, QStringLiteral("NA"));
  TWorkbookCell error;
  error.Kind = TWorkbookCellKind::Error;
  error.Text = QStringLiteral("#DIV/0!");
  sheet.LoadCell(0, 4, error);
  sheet.SetText(0, 5, QStringLiteral("1,5"));
  const struct {
    int Row;
    bool Valid;
    double Value;
  } cases[] = {{0, true, 2.5}, {1, true, 3.25}, {2, false, 0}, {3, false, 0},
               {4, false, 0},  {5, false, 0},   {6, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Row);
    TSeriesCell cell = Cell(series, "2011-M03");
    // The cell starts out valid with 99, so an unreadable sheet cell has to invalidate it
    // actively; leaving it untouched would fail the check.
    cell.SetValue(99);
    TReportAgent::ReadCellValue(&sheet, 0, false, cell, c.Row);
    EXPECT_EQ(cell.Valid(), c.Valid);
    if (c.Valid) EXPECT_DOUBLE_EQ(cell.Value(), c.Value);
  }
  // A text that starts with "=" is written as text.
  TReportAgent::WriteCellText(&sheet, 1, QStringLiteral("=A1*2"), 0);
  EXPECT_EQ(sheet.CellKind(1, 0), TWorkbookCellKind::Text);
}

} // namespace
