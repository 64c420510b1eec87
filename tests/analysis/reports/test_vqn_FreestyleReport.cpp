// The freestyle and frequency-line reports: entries written into a copy of a template whose
// formulas, formats and other sheets survive (XLSX by our own layer, XLS through the spreadsheet
// engine), spooling sheets, the frequency line, and the interactive read-back.
#include "ReportFixture.h"

#include "analysis/reports/vqn_FreestyleReport.h"
#include "analysis/vqn_Applications.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace FreestyleSlot;

// An empty engine path counts as not installed. Tests that convert XLS or recalculate formulas ask
// this first and skip, so a machine without LibreOffice reports a skip and not a failure.
bool EngineInstalled() {
  return !TExcelApplicationWork::DefaultEnginePath().isEmpty();
}

// The independent peer of tests/fixtures/report_template.py.
QByteArray RunTemplatePeer(const QString& ACommand, const QString& AFile) {
  // Runs the script and blocks until it ends. The tests pass two commands: "make" writes a
  // template to the file, "dump" prints a workbook as JSON on standard output. A failure is
  // recorded without leaving the function, because a function that returns a value cannot use
  // ASSERT; the caller then goes on with whatever output there was.
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"),
                {FixturePath(QStringLiteral("report_template.py")), ACommand, AFile});
  // The limit is in milliseconds, so 600000 allows ten minutes.
  EXPECT_TRUE(process.waitForFinished(600000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
  return process.readAllStandardOutput();
}

// A workbook as openpyxl, xlrd and LibreOffice see it.
struct TPeerBook {
  // In workbook order, so a comparison with a list checks the position of the sheets as well as
  // their names.
  QStringList Sheets;
  // Keyed by sheet and address, as "Data!B4". Each value is an object whose fields include "v" for
  // the value, "f" for the formula and "fmt" for the number format.
  QJsonObject Cells;
  // Output that is not JSON parses to an empty document, which leaves no sheets and no cells.
  // Checks that a cell is absent would pass on such a book; the exit code check in RunTemplatePeer
  // is what makes the test fail then.
  explicit TPeerBook(const QString& AFile) {
    const QJsonObject root =
        QJsonDocument::fromJson(RunTemplatePeer(QStringLiteral("dump"), AFile)).object();
    for (const QJsonValue& name : root.value(QStringLiteral("sheets")).toArray())
      Sheets << name.toString();
    Cells = root.value(QStringLiteral("cells")).toObject();
  }
  // An absent key gives an empty object, so Formula returns an empty text and Value an undefined
  // one that converts to 0 or "". To prove that a cell was not written, ask Cells.contains and not
  // its value.
  QJsonObject Cell(const char* AKey) const { return Cells.value(QLatin1String(AKey)).toObject(); }
  QString Formula(const char* AKey) const {
    return Cell(AKey).value(QStringLiteral("f")).toString();
  }
  QJsonValue Value(const char* AKey) const { return Cell(AKey).value(QStringLiteral("v")); }
  // The kind of a constant cell: "s" text, "n" number (from xlrd for XLS, openpyxl for XLSX).
  QString Kind(const char* AKey) const {
    // The "xls" field wins where the cell has it, and "t" is the fallback.
    const QJsonObject cell = Cell(AKey);
    return cell.contains(QStringLiteral("xls")) ? cell.value(QStringLiteral("xls")).toString()
                                                : cell.value(QStringLiteral("t")).toString();
  }
};

// Runs reports end to end. A test loads the library, makes the report, calls UseTemplate, then
// sets dates and options and adds entries, sends msgRunAgent and reads the file back through
// TPeerBook. UseTemplate has to come before a test's own dates, because it calls Frame, which sets
// 2011 to 2012 and the item list again.
class TFreestyleReportTest : public TReportFixture {
protected:
  // The monthly library with one more item whose name reads like a formula.
  void LoadLibrary() {
    // The name "=1+1" would turn into the number 2 if a writer took it for a formula; the template
    // test writes it to a cell and expects the text back.
    DefineItem("6", "=1+1", "1", "0",
               Setting(QStringLiteral("TimeData Top Frequency"), QStringLiteral("3")));
    // Item 6 reaches the library through this theme, whose ID 5 is named in the list given to
    // BuildMonthlyLibrary below.
    DefineTheme("5", "Odd", QStringLiteral("6"));
    BuildMonthlyLibrary({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")});
    Outside->Send(msgLoadResources, OpenMonthlyProject(), -1, -1);
  }
  // Class "2" is the freestyle report and "4" the frequency line, which passes the same cast
  // because its class derives from TFreestyleReport. Call it once per test: MakeReport adds a
  // record with the fixed ID "1" each time.
  TFreestyleReport* MakeFreestyle(const char* AClassID = "2") {
    auto* report = dynamic_cast<TFreestyleReport*>(MakeReport(QString(), AClassID));
    EXPECT_NE(report, nullptr);
    return report;
  }
  // The report writes from a template that the independent writer made.
  QString UseTemplate(TFreestyleReport* AReport, const QString& AFolder,
                      const QString& AExtension) {
    // Sets the folder and the dates and leaves the item list empty; spooling tests fill in the
    // items afterwards.
    Frame(AReport, AFolder, QString());
    Set(AReport, ReportSlot::FileName, QStringLiteral("Report.") + AExtension);
    Set(AReport, ReportSlot::TemplateFileName, QStringLiteral("Template.") + AExtension);
    // The full path is taken from the report and not put together here, so the peer writes the
    // template exactly where the report will look for it. It is read after the folder and the
    // template name are set.
    const QString templateFile = AReport->Slots()->GetSlotByName(ReportSlot::TemplateFile)->Value();
    QDir().mkpath(QFileInfo(templateFile).absolutePath());
    RunTemplatePeer(QStringLiteral("make"), templateFile);
    Set(AReport, ReportSlot::UseTemplate, QStringLiteral("1"));
    // Without date and time stamps the output is named plainly, for example "Report.xlsx", and the
    // tests can open it by a fixed path.
    Set(AReport, ReportSlot::DateStamp, QStringLiteral("0"));
    Set(AReport, ReportSlot::TimeStamp, QStringLiteral("0"));
    return templateFile;
  }
  // An entry at the end with the block slots given.
  TFreestyleReportSlotBlock*
  AddEntry(TFreestyleReport* AReport,
           std::initializer_list<std::pair<const QString&, QString>> ASlots) {
    // The index -1 appends, so the new block is the last one: after the first call Count is 1 and
    // the block is Entry(0). An insertion elsewhere would make the lines below fill in the wrong
    // block.
    Send(AReport, msgAddSlotBlock, -1);
    TFreestyleReportSlotBlockList* entries = AReport->Entries();
    TFreestyleReportSlotBlock* block = entries->Entry(int(entries->Count()) - 1);
    for (const auto& [name, value] : ASlots) {
      TSlot* slot = block->GetSlotByName(name);
      EXPECT_NE(slot, nullptr) << name.toStdString();
      // The expectation above does not stop the function, so this check keeps a misspelt slot name
      // from ending in a null dereference.
      if (slot) slot->SetValue(value);
    }
    return block;
  }
  // Works for loaded items only, since it asks the agent itself. For others the tests compose the
  // identity from the class name and the ID.
  QString Identity(const char* AItem) const { return Item(AItem)->Identity(); }
  // A written value as the peer reads it: the number, or the text "NA" for a missing one.
  static void ExpectWritten(const TPeerBook& ABook, const char* AKey, const TSeriesCell& ACell) {
    // Adds the cell address to any failure below, which would otherwise point at this shared
    // helper without telling which cell was meant.
    SCOPED_TRACE(AKey);
    // A failure here leaves this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(ACell.Assigned());
    if (ACell.Valid())
      EXPECT_DOUBLE_EQ(ABook.Value(AKey).toDouble(), ACell.Value());
    else
      EXPECT_EQ(ABook.Value(AKey).toString(), QStringLiteral("NA"));
  }
  // -1: the item's default series type.
  TSeriesCell YearCell(const char* AItem, const char* AYear, int ASeriesType = -1) const {
    const int seriesType =
        ASeriesType < 0 ? Item(AItem)->ItemTimeData()->DefSeriesType() : ASeriesType;
    // The cell is a handle on the loaded series and not a copy of the number: tests call SetValue
    // on the result, run the report and call YearCell again to see what the series holds.
    return Cell(Series(AItem, seriesType, DisplayTypeAbs, FrequencyYear), AYear);
  }
};

// Covers three states of the agent behind an entry: loaded, defined but not loaded, and unknown.
// The captions are read right after the slots are set, without running the report.
TEST_F(TFreestyleReportTest, EntryCaptionsNameTheAgentAndWhetherItIsLoaded) {
  // "Imports" (4) is defined but in no active theme: not loaded.
  LoadLibrary();
  TFreestyleReport* report = MakeFreestyle();
  const QString className = Item("1")->ClassName();
  const QString kind = QLatin1Char('[') + Item("1")->ClassCaption() + QStringLiteral("] ");
  // Item 4 has no loaded agent to ask for its identity, so it is built from the class name and the
  // ID, as is that of ID 99, which the library does not define.
  const QString unloaded = TAgent::ComposeIdentityByIntraClassID(className, QStringLiteral("4"));
  const QString unknown = TAgent::ComposeIdentityByIntraClassID(className, QStringLiteral("99"));
  // The two texts differ on purpose. The block caption marks an agent that is not loaded with
  // "Inactive: ", while the slot text leaves that out; for an unknown agent the slot text adds the
  // identity, so that the user can see what was meant.
  const struct {
    QString Identity;
    QString Caption;
    QString AgentText;
  } cases[] = {
      {Identity("1"), kind + QStringLiteral("Exports"), kind + QStringLiteral("Exports")},
      {unloaded, QStringLiteral("Inactive: ") + kind + QStringLiteral("Imports"),
       kind + QStringLiteral("Imports")},
      {unknown, QStringLiteral("Unknown Data Agent"),
       QStringLiteral("Unknown Data Agent:") + unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Identity.toStdString());
    TFreestyleReportSlotBlock* entry =
        AddEntry(report, {{EntryType, QStringLiteral("1")}, {DataAgent, c.Identity}});
    EXPECT_EQ(entry->GetSlotByName(BlockCaption)->Value(), c.Caption);
    EXPECT_EQ(report->SlotValueToText(entry->GetSlotByName(DataAgent)), c.AgentText);
  }
}

TEST_F(TFreestyleReportTest, EntriesGoIntoACopyOfAnXLSXTemplateThatKeepsEverythingElse) {
  LoadLibrary();
  TFreestyleReport* report = MakeFreestyle();
  const QString folder = HomePath() + QStringLiteral("/Out");
  UseTemplate(report, folder, QStringLiteral("xlsx"));
  // Replaces the end of 2012 set by UseTemplate with 2013, so each line has three years.
  Set(report, ReportSlot::StartDate, QStringLiteral("2011-01-01"));
  Set(report, ReportSlot::EndDate, QStringLiteral("2013-12-31"));
  // The name takes the entry's first cell and moves the values one column on. For an entry at B2
  // the name stands in B2, 2011 in C2, 2012 in D2 and 2013 in E2.
  Set(report, ReportSlot::MetadataName, QStringLiteral("1"));
  // Years along rows from B1, B2, B3 and B10 of "Data"; the name leads every line.
  AddEntry(report, {{EntryType, "3"}, {Sheet, "Data"}, {Orientation, "1"}, {Col, "B"}, {Row, "1"}});
  // No EntryType is set here, so the block keeps its default, which writes the data of the agent
  // named in DataAgent.
  AddEntry(
      report,
      {{DataAgent, Identity("1")}, {Sheet, "Data"}, {Orientation, "1"}, {Col, "B"}, {Row, "2"}});
  AddEntry(report, {{EntryType, "4"}, {Sheet, "Data"}, {Orientation, "1"}, {Col, "B"}, {Row, "3"}});
  AddEntry(
      report,
      {{DataAgent, Identity("6")}, {Sheet, "Data"}, {Orientation, "1"}, {Col, "B"}, {Row, "10"}});
  // A loaded agent is missing: that entry is skipped, the others are written.
  AddEntry(report,
           {{DataAgent, QStringLiteral("TDataItem.99")}, {Sheet, "Data"}, {Col, "H"}, {Row, "1"}});
  Send(report, msgRunAgent);

  const QString written = folder + QStringLiteral("/Report.xlsx");
  const TPeerBook book(written);
  EXPECT_EQ(book.Sheets, (QStringList{QStringLiteral("Data"), QStringLiteral("Notes")}));
  EXPECT_EQ(book.Value("Data!B1").toString(), QStringLiteral("Name"));
  EXPECT_EQ(book.Value("Data!C1").toString(), QStringLiteral("2011"));
  EXPECT_EQ(book.Value("Data!E1").toString(), QStringLiteral("2013"));
  // The years are written as texts. A number would also fail the checks above, because toString of
  // a JSON number is empty.
  EXPECT_EQ(book.Kind("Data!C1"), QStringLiteral("s"));
  EXPECT_EQ(book.Value("Data!B2").toString(), QStringLiteral("Exports"));
  ExpectWritten(book, "Data!C2", YearCell("1", "2011"));
  ExpectWritten(book, "Data!D2", YearCell("1", "2012"));
  ExpectWritten(book, "Data!E2", YearCell("1", "2013"));
  // Ex post up to 2011 (the forecast starts in July 2012), ex ante after; the name cell stays.
  EXPECT_FALSE(book.Cells.contains(QStringLiteral("Data!B3")));
  // The marks are 1 for ex post and 2 for ex ante. 2012 already counts as ex ante although its
  // first half lies before the forecast.
  EXPECT_EQ(book.Value("Data!C3").toString(), QStringLiteral("1"));
  EXPECT_EQ(book.Value("Data!D3").toString(), QStringLiteral("2"));
  // A name that reads like a formula stays a text.
  EXPECT_EQ(book.Kind("Data!B10"), QStringLiteral("s"));
  EXPECT_EQ(book.Value("Data!B10").toString(), QStringLiteral("=1+1"));
  // The entry for "TDataItem.99" leaves its cell untouched, and a notice tells the user about it.
  EXPECT_FALSE(book.Cells.contains(QStringLiteral("Data!H1")));
  EXPECT_TRUE(Notices().join(QLatin1Char('\n')).contains(QStringLiteral("Inactive agent")))
      << Notices().join(QLatin1Char('\n')).toStdString();
  // The template's formulas, formats and other sheet are as they were.
  EXPECT_EQ(book.Formula("Data!B4"), QStringLiteral("=B2*2"));
  EXPECT_EQ(book.Cell("Data!B4").value(QStringLiteral("fmt")).toString(), QStringLiteral("0.00"));
  EXPECT_EQ(book.Formula("Data!A8"), QStringLiteral("=SUM(B2:D2)"));
  EXPECT_TRUE(book.Cell("Data!A8").value(QStringLiteral("bold")).toBool());
  EXPECT_EQ(book.Formula("Notes!B1"), QStringLiteral("=Data!B2+1"));
  EXPECT_EQ(book.Value("Notes!A1").toString(), QStringLiteral("Kept"));
  EXPECT_DOUBLE_EQ(book.Value("Data!B6").toDouble(), 7);
}

TEST_F(TFreestyleReportTest, AWriteWithoutEntriesSaysSoAndKeepsTheEarlierReport) {
  LoadLibrary();
  TFreestyleReport* report = MakeFreestyle();
  const QString folder = HomePath() + QStringLiteral("/Out");
  UseTemplate(report, folder, QStringLiteral("xlsx"));
  const QString written = folder + QStringLiteral("/Report.xlsx");
  // These bytes are not a workbook, so any write to the file, even of an unchanged template, would
  // show in the comparison below.
  WriteBytes(written, "an earlier report");
  Send(report, msgRunAgent);
  // The notice names the slot block that is empty, and no itDone notice may go with it, since
  // nothing was written.
  const TInfo* skipped = FindNotice(itSkipped, QStringLiteral("Entries"));
  ASSERT_NE(skipped, nullptr) << Notices().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(FindNotice(itDone, written), nullptr);
  EXPECT_EQ(ReadAll(written), QByteArray("an earlier report"));
  // With an entry the report is written.
  QFile::remove(written);
  AddEntry(report, {{EntryType, "3"}, {Sheet, "Data"}, {Orientation, "1"}, {Col, "B"}, {Row, "1"}});
  Send(report, msgRunAgent);
  // The first run left no itDone notice and the old file was removed, so both the notice and the
  // file must come from this second run.
  EXPECT_NE(FindNotice(itDone, written), nullptr)
      << Notices().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(QFileInfo::exists(written));
}

TEST_F(TFreestyleReportTest, SingleFileSpoolingPutsOneSheetPerItemInFrontOfTheTemplate) {
  if (!EngineInstalled()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  LoadLibrary();
  TFreestyleReport* report = MakeFreestyle();
  for (const char* extension : {"xlsx", "xls"}) {
    SCOPED_TRACE(extension);
    // The same report runs twice, so the notices of the XLSX pass have to go before the XLS pass
    // is judged.
    InfoCenter().ClearInfos(nullptr, -1);
    const QString folder = HomePath() + QStringLiteral("/Spool-") + QLatin1String(extension);
    UseTemplate(report, folder, QLatin1String(extension));
    Set(report, ReportSlot::Spooling, QStringLiteral("1"));
    Set(report, ReportSlot::SingleFile, QStringLiteral("1"));
    Set(report, ReportSlot::Items, QStringLiteral("1,2"));
    // The entries belong to the report and outlast the first pass. A second placeholder would be
    // written over the first. The placeholder names no agent and no sheet: it stands for the item
    // being spooled and lands on that item's sheet.
    if (report->Entries()->Count() == 0)
      AddEntry(report, {{EntryType, "2"}, {Orientation, "1"}, {Col, "B"}, {Row, "2"}});
    Send(report, msgRunAgent);

    const QString written = folder + QStringLiteral("/Report.") + QLatin1String(extension);
    const TPeerBook book(written);
    // Each new sheet goes to the front, so items "1,2" end up as ID2, ID1 and then the template's
    // own sheets.
    EXPECT_EQ(book.Sheets, (QStringList{QStringLiteral("ID2"), QStringLiteral("ID1"),
                                        QStringLiteral("Data"), QStringLiteral("Notes")}));
    ExpectWritten(book, "ID1!B2", YearCell("1", "2011"));
    ExpectWritten(book, "ID2!B2", YearCell("2", "2011"));
    EXPECT_EQ(book.Formula("Data!B4"), QStringLiteral("=B2*2"));
    EXPECT_EQ(book.Cell("Data!C4").value(QStringLiteral("fmt")).toString(), QStringLiteral("0.00"));
    EXPECT_EQ(book.Formula("Notes!B1"), QStringLiteral("=Data!B2+1"));
    EXPECT_TRUE(book.Cell("Data!A8").value(QStringLiteral("bold")).toBool());
    // Only an XLS file goes through the engine, and the report says so.
    EXPECT_EQ(
        Notices().contains(
            QStringLiteral("The spreadsheet engine converted the XLS report file, so that its "
                           "formulas and formats are kept.|") +
            written),
        QLatin1String(extension) == QLatin1String("xls"))
        << Notices().join(QLatin1Char('\n')).toStdString();
  }
}

TEST_F(TFreestyleReportTest, SpoolingWithoutSingleFileWritesOneWorkbookPerItemFromTheTemplate) {
  LoadLibrary();
  TFreestyleReport* report = MakeFreestyle();
  const QString folder = HomePath() + QStringLiteral("/Items");
  UseTemplate(report, folder, QStringLiteral("xlsx"));
  Set(report, ReportSlot::Spooling, QStringLiteral("1"));
  Set(report, ReportSlot::SingleFile, QStringLiteral("0"));
  Set(report, ReportSlot::Items, QStringLiteral("1,2"));
  EXPECT_TRUE(report->CanExportItemReport());
  AddEntry(report, {{EntryType, "2"}, {Orientation, "1"}, {Col, "C"}, {Row, "2"}});
  Send(report, msgRunAgent);
  // FilesIn sorts by name, which puts Employment before Exports although its ID is higher. The
  // exact list also shows that no common "Report.xlsx" was written.
  ASSERT_EQ(FilesIn(folder), (QStringList{QStringLiteral("Report-Employment (ID2).xlsx"),
                                          QStringLiteral("Report-Exports (ID1).xlsx")}));
  for (const auto& [file, item] : {std::pair{"Report-Exports (ID1).xlsx", "1"},
                                   std::pair{"Report-Employment (ID2).xlsx", "2"}}) {
    SCOPED_TRACE(file);
    const TPeerBook book(folder + QLatin1Char('/') + QLatin1String(file));
    // With one workbook per item the value goes into the template's first sheet, and no "ID1" or
    // "ID2" sheet is added.
    EXPECT_EQ(book.Sheets, (QStringList{QStringLiteral("Data"), QStringLiteral("Notes")}));
    ExpectWritten(book, "Data!C2", YearCell(item, "2011"));
    EXPECT_EQ(book.Formula("Data!B4"), QStringLiteral("=B2*2"));
  }
}

TEST_F(TFreestyleReportTest, AFrequencyLineWritesYearsThenHalfYearsOnOneLine) {
  LoadLibrary();
  TFreestyleReport* report = MakeFreestyle("4");
  EXPECT_NE(dynamic_cast<TFreqLineReport*>(report), nullptr);
  const QString folder = HomePath() + QStringLiteral("/Line");
  UseTemplate(report, folder, QStringLiteral("xlsx"));
  Set(report, ReportSlot::StartDate, QStringLiteral("2001-01-01"));
  Set(report, ReportSlot::EndDate, QStringLiteral("2003-12-31"));
  TSeries* years = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear);
  TSeries* halves = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyHalfYear);
  ASSERT_NE(years, nullptr);
  ASSERT_NE(halves, nullptr);
  // Three years and six half-years make nine cells in a row, B2 to J2: the years in B to D, the
  // half-years in E to J.
  const char* yearCodes[] = {"2001", "2002", "2003"};
  const char* halfCodes[] = {"2001-H1", "2001-H2", "2002-H1", "2002-H2", "2003-H1", "2003-H2"};
  // Years get 100 to 102 and half-years 50 to 55. The ranges do not overlap, so a value from the
  // wrong frequency or in the wrong order shows up.
  for (int i = 0; i < 3; ++i)
    Cell(years, yearCodes[i]).SetValue(100 + i);
  for (int i = 0; i < 6; ++i)
    Cell(halves, halfCodes[i]).SetValue(50 + i);
  // The report's own orientation: along the row.
  TFreestyleReportSlotBlock* entry = AddEntry(
      report, {{DataAgent, Identity("1")}, {Scaled, "0"}, {Sheet, "Data"}, {Col, "B"}, {Row, "2"}});
  // The entry was given no Orientation, so the 1 comes from the report kind; freestyle entries in
  // the other tests set it themselves.
  EXPECT_EQ(entry->FOrientation, 1);
  Send(report, msgRunAgent);

  const TPeerBook book(folder + QStringLiteral("/Report.xlsx"));
  const char* yearCells[] = {"Data!B2", "Data!C2", "Data!D2"};
  const char* halfCells[] = {"Data!E2", "Data!F2", "Data!G2", "Data!H2", "Data!I2", "Data!J2"};
  for (int i = 0; i < 3; ++i)
    EXPECT_DOUBLE_EQ(book.Value(yearCells[i]).toDouble(), 100 + i) << yearCells[i];
  for (int i = 0; i < 6; ++i)
    EXPECT_DOUBLE_EQ(book.Value(halfCells[i]).toDouble(), 50 + i) << halfCells[i];
  // The cell after the last half-year stays empty, so the line ends where the dates end.
  EXPECT_FALSE(book.Cells.contains(QStringLiteral("Data!K2")));
  EXPECT_EQ(book.Formula("Data!B4"), QStringLiteral("=B2*2"));
}

TEST_F(TFreestyleReportTest, AnInteractiveReportReadsTheRecalculatedCellsBackStrictly) {
  if (!EngineInstalled()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  LoadLibrary();
  TFreestyleReport* report = MakeFreestyle();
  const QString folder = HomePath() + QStringLiteral("/Calc");
  UseTemplate(report, folder, QStringLiteral("xlsx"));
  Set(report, ReportSlot::Interactive, QStringLiteral("1"));
  // Writing and reading have date ranges of their own. Both are set to 2011 to 2015, so column B
  // stands for 2011 in either direction and column F for 2015.
  for (const QString& name : {ReportSlot::StartDate, ReportSlot::ReadStartDate})
    Set(report, name, QStringLiteral("2011-01-01"));
  for (const QString& name : {ReportSlot::EndDate, ReportSlot::ReadEndDate})
    Set(report, name, QStringLiteral("2015-12-31"));
  // Exports go to B2:F2; the doubled values of row 4 (B4:D4, an error, a text) come back as
  // yearly employment.
  AddEntry(report, {{DataAgent, Identity("1")},
                    {Scaled, "0"},
                    {Sheet, "Data"},
                    {Orientation, "1"},
                    {Col, "B"},
                    {Row, "2"}});
  // Direction 1 turns the entry round: cells B4 to F4 go into the series of item 2.
  TFreestyleReportSlotBlock* read = AddEntry(report, {{DataAgent, Identity("2")},
                                                      {Direction, "1"},
                                                      {Scaled, "0"},
                                                      {Sheet, "Data"},
                                                      {Orientation, "1"},
                                                      {Col, "B"},
                                                      {Row, "4"}});
  EXPECT_FALSE(read->IsWriteEntry());
  // Presets a valid number in the years that must come back missing. If the read-back skipped a
  // bad cell instead of clearing it, the -1 would remain and the test would fail.
  for (const char* code : {"2013", "2014", "2015"})
    YearCell("2", code).SetValue(-1);
  Send(report, msgRunAgent);

  // Makes sure that at least one real number is doubled; the loop below accepts a missing export,
  // for which a missing result is right.
  ASSERT_TRUE(YearCell("1", "2011").Valid());
  for (const char* code : {"2011", "2012"}) {
    SCOPED_TRACE(code);
    if (YearCell("1", code).Valid())
      EXPECT_DOUBLE_EQ(YearCell("2", code).Value(), 2 * YearCell("1", code).Value());
    else
      EXPECT_FALSE(YearCell("2", code).Valid());
  }
  // "NA" written to D2 doubles to an error; E4 is an error, F4 a text: all missing.
  for (const char* code : {"2013", "2014", "2015"}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(YearCell("2", code).Valid());
  }
  // The saved file holds what was written, not the recalculated results.
  const TPeerBook book(folder + QStringLiteral("/Report.xlsx"));
  EXPECT_EQ(book.Formula("Data!B4"), QStringLiteral("=B2*2"));
}

// Needs no installed engine, so it does not skip: the engine path is replaced by a program that
// does nothing but exit with a failure.
TEST_F(TFreestyleReportTest, AFailedRecalculationReadsNothingBack) {
  LoadLibrary();
  TFreestyleReport* report = MakeFreestyle();
  const QString folder = HomePath() + QStringLiteral("/Failed");
  UseTemplate(report, folder, QStringLiteral("xlsx"));
  report->WorkingExcel()->SetEnginePath(QStringLiteral("/bin/false"));
  Set(report, ReportSlot::Interactive, QStringLiteral("1"));
  for (const QString& name : {ReportSlot::StartDate, ReportSlot::ReadStartDate})
    Set(report, name, QStringLiteral("2011-01-01"));
  for (const QString& name : {ReportSlot::EndDate, ReportSlot::ReadEndDate})
    Set(report, name, QStringLiteral("2011-12-31"));
  // The read entry stands on the template's constant 7 in B6.
  AddEntry(report, {{DataAgent, Identity("2")},
                    {Direction, "1"},
                    {Scaled, "0"},
                    {Sheet, "Data"},
                    {Orientation, "1"},
                    {Col, "B"},
                    {Row, "6"}});
  // The cell to be read holds the constant 7, which is there even without a recalculation. If the
  // report read the file regardless, -5 would become 7.
  YearCell("2", "2011").SetValue(-5);
  Send(report, msgRunAgent);
  EXPECT_DOUBLE_EQ(YearCell("2", "2011").Value(), -5);
  const QStringList notices = Notices();
  EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [](const QString& ANotice) {
    return ANotice.startsWith(QStringLiteral("Unable to recalculate report file.|"));
  })) << notices.join(QLatin1Char('\n')).toStdString();
}

// A report kind, with or without a template.
struct TSheetCase {
  // An ID from the "ReportClass" code table: "2" for freestyle, "4" for the frequency line.
  const char* ClassID;
  bool Template;
};

class TFreestyleSheetTest : public TFreestyleReportTest,
                            public testing::WithParamInterface<TSheetCase> {};

// The first entry goes to a sheet that is not the first one, and the two entries use different
// rows. Were the sheet lost in the saved record, the value would turn up in a cell that the last
// two checks expect to be empty.
TEST_P(TFreestyleSheetTest, EachEntryWritesOnItsOwnSheetAfterASaveAndReload) {
  LoadLibrary();
  TFreestyleReport* report = MakeFreestyle(GetParam().ClassID);
  ASSERT_NE(report, nullptr);
  const QString folder = HomePath() + QStringLiteral("/Sheets");
  // A sheet other than the first, and the first.
  QString other = QStringLiteral("Sheet3");
  QString first = QStringLiteral("Sheet1");
  if (GetParam().Template) {
    UseTemplate(report, folder, QStringLiteral("xlsx"));
    other = QStringLiteral("Notes");
    first = QStringLiteral("Data");
  } else {
    // Without a template the report makes a new workbook, whose sheets are addressed as "Sheet1"
    // and "Sheet3".
    Frame(report, folder, QString());
    Set(report, ReportSlot::FileName, QStringLiteral("Report.xlsx"));
  }
  Set(report, ReportSlot::StartDate, QStringLiteral("2011-01-01"));
  Set(report, ReportSlot::EndDate, QStringLiteral("2011-12-31"));
  AddEntry(report, {{DataAgent, Identity("1")},
                    {Scaled, "0"},
                    {Sheet, other},
                    {Orientation, "1"},
                    {Col, "B"},
                    {Row, "2"}});
  AddEntry(report, {{DataAgent, Identity("2")},
                    {Scaled, "0"},
                    {Sheet, first},
                    {Orientation, "1"},
                    {Col, "B"},
                    {Row, "3"}});

  // The old agent is removed from the manager and a new one is built from the record, so the
  // pointer must be replaced and block pointers taken earlier must not be used again.
  report = dynamic_cast<TFreestyleReport*>(SaveAndReload(report));
  ASSERT_NE(report, nullptr);
  ASSERT_EQ(report->Entries()->Count(), 2);
  // The field and the slot are checked separately, because a reload has to restore both to the
  // same sheet.
  EXPECT_EQ(report->Entries()->Entry(0)->FSheet, other);
  EXPECT_EQ(report->Entries()->Entry(0)->GetSlotByName(Sheet)->Value(), other);
  EXPECT_EQ(report->Entries()->Entry(1)->FSheet, first);
  Send(report, msgRunAgent);
  const QString notices = Notices().join(QLatin1Char('\n'));
  EXPECT_FALSE(notices.contains(QStringLiteral("Worksheet not found"))) << notices.toStdString();

  const TPeerBook book(folder + QStringLiteral("/Report.xlsx"));
  // Builds an address such as "Notes!B2". The string is a temporary, so c_str may be used only
  // within the same statement, as below.
  const auto key = [](const QString& ASheet, const char* ACell) {
    return (ASheet + QLatin1Char('!') + QLatin1String(ACell)).toStdString();
  };
  ExpectWritten(book, key(other, "B2").c_str(), YearCell("1", "2011"));
  ExpectWritten(book, key(first, "B3").c_str(), YearCell("2", "2011"));
  EXPECT_FALSE(book.Cells.contains(QString::fromStdString(key(first, "B2"))));
  EXPECT_FALSE(book.Cells.contains(QString::fromStdString(key(other, "B3"))));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TFreestyleSheetTest,
                         testing::Values(TSheetCase{"2", true}, TSheetCase{"2", false},
                                         TSheetCase{"4", true}, TSheetCase{"4", false}),
                         [](const testing::TestParamInfo<TSheetCase>& AInfo) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and wants them unique, hence the joined words such as
                           // "FreestyleFromTemplate" and "FrequencyLineNew".
                           return std::string(QLatin1String(AInfo.param.ClassID) ==
                                                      QLatin1String("2")
                                                  ? "Freestyle"
                                                  : "FrequencyLine") +
                                  (AInfo.param.Template ? "FromTemplate" : "New");
                         });

TEST_F(TFreestyleReportTest, AFreestyleReportIsAlwaysAWorkbookAndSpoolsItemsOnlyOnePerFile) {
  LoadLibrary();
  TFreestyleReport* report = MakeFreestyle();
  // This test checks the rules of the slots alone; no report is run and no file is written.
  TSlot* fileType = report->Slots()->GetSlotByName(ReportSlot::FileType);
  const TRecordList* types = MetadataRecords(QStringLiteral("DataFileType"));
  EXPECT_FALSE(report->IsValidSlotRecord(fileType, types->GetByID(QStringLiteral("1"))));
  EXPECT_TRUE(report->IsValidSlotRecord(fileType, types->GetByID(QStringLiteral("3"))));
  EXPECT_FALSE(report->IsExcelFileType());
  EXPECT_EQ(report->Slots()->GetSlotByName(ReportSlot::DefaultFrequency)->DataType(),
            sviSlotDataType_SelectList);
  const struct {
    const char* Spooling;
    const char* SingleFile;
    bool PerItem;
  } cases[] = {{"0", "0", false}, {"1", "1", false}, {"1", "0", true}};
  // Items get a file each only with Spooling on and SingleFile off. Both slots are set in each
  // round, so no case depends on the one before it.
  for (const auto& c : cases) {
    Set(report, ReportSlot::Spooling, QLatin1String(c.Spooling));
    Set(report, ReportSlot::SingleFile, QLatin1String(c.SingleFile));
    EXPECT_EQ(report->CanExportItemReport(), c.PerItem) << c.Spooling << c.SingleFile;
  }
}

} // namespace
