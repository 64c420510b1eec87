/*
 * Checks TExcel2007 from outside: the numbering of columns, the format chosen from a file name,
 * the CSV export and the progress hook. What goes to disk lands in the test's home folder and is
 * compared as raw bytes or through a second workbook that loads it again. Within the CSV and
 * progress tests the steps build on one another: options, sheet cells and a recorded break set
 * earlier still hold for the later checks, so their order matters.
 */
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/files/vqn_Excel.h"
#include "core/system/vqn_Progress.h"

#include <QFile>
#include <QProcess>

namespace {

class ExcelTest : public TPemlaTest {
protected:
  QString File(const QString& AName) const { return HomePath() + QLatin1Char('/') + AName; }
};

TEST_F(ExcelTest, ColumnLettersBothWays) {
  // Columns count from 0 and their names have no zero digit: A to Z are 0 to 25, two letters add
  // 26 * 26 names up to ZZ = 701, three add 26 * 26 * 26 up to ZZZ = 18277.
  const struct {
    int Index;
    const char* Name;
  } cases[] = {{0, "A"},    {25, "Z"},    {26, "AA"},   {51, "AZ"},
               {701, "ZZ"}, {702, "AAA"}, {703, "AAB"}, {18277, "ZZZ"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TExcel2007::ColIndexToName(c.Index), QString::fromUtf8(c.Name));
    EXPECT_EQ(TExcel2007::ColNameToIndex(QString::fromUtf8(c.Name)), c.Index);
  }
  EXPECT_EQ(TExcel2007::ColNameToIndex(QString()), -1);
  EXPECT_EQ(TExcel2007::ColIndexToName(-1), QString());
  // 18278 is one past ZZZ and has no name; the answer is empty, not a fourth letter.
  EXPECT_EQ(TExcel2007::ColIndexToName(18278), QString());
  // Letters before the last three count nothing.
  EXPECT_EQ(TExcel2007::ColNameToIndex(QStringLiteral("ZAAA")), 702);
}

TEST_F(ExcelTest, FilenameAutoVersionAndNewFile) {
  // The case of the extension counts: .XLSX in capitals is not taken for the 2007 format and
  // becomes an Excel97 file. PK opens a zip archive and D0 CF an OLE compound file, so the content
  // is checked as well as Version().
  const struct {
    const char* Name;
    TWorkbookVersion Version;
    const char* Magic;
  } cases[] = {{"new.xlsx", TWorkbookVersion::Excel2007, "PK"},
               {"new.XLSX", TWorkbookVersion::Excel97, "\xD0\xCF"},
               {"new.xls", TWorkbookVersion::Excel97, "\xD0\xCF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TExcel2007 excel;
    excel.SetFilenameAutoVersion(File(QString::fromUtf8(c.Name)));
    EXPECT_EQ(excel.Version(), c.Version);
    EXPECT_EQ(excel.Filename(), File(QString::fromUtf8(c.Name)));
    // This text must not reach the file: CreateNewFile starts from three empty sheets, as the cell
    // count of 0 after rereading shows.
    excel.Sheet(0)->SetText(0, 0, QStringLiteral("dropped"));
    QString error;
    ASSERT_TRUE(excel.CreateNewFile(&error)) << error.toStdString();
    EXPECT_TRUE(ReadBytes(excel.Filename()).startsWith(c.Magic));
    TExcel2007 reread;
    ASSERT_TRUE(reread.LoadFromFile(excel.Filename(), &error)) << error.toStdString();
    EXPECT_EQ(reread.SheetNames(), (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2"),
                                                QStringLiteral("Sheet3")}));
    EXPECT_EQ(reread.Sheet(0)->CellCount(), 0);
  }
}

TEST_F(ExcelTest, ExportToCsvByRowsOrColumnsWithMetadataRules) {
  TExcel2007 excel;
  TWorksheet* sheet = excel.Sheet(0);
  // Row 0 codes, rows 1 and 2 metadata, then values; column 0 holds names.
  sheet->SetText(0, 0, QStringLiteral("Code"));
  // Cells are addressed column first, then row.
  sheet->SetText(1, 0, QStringLiteral("GDP"));
  sheet->SetText(2, 0, QStringLiteral("CPI"));
  sheet->SetText(0, 1, QStringLiteral("Unit"));
  sheet->SetText(1, 1, QStringLiteral("EUR"));
  sheet->SetText(0, 2, QStringLiteral("Source"));
  sheet->SetNumber(1, 2, 1.5);
  sheet->SetText(0, 3, QStringLiteral("2020.5"));
  sheet->SetNumber(1, 3, 1234.25);
  sheet->SetText(2, 3, QStringLiteral("a.b.c"));
  excel.SetCSVMetaLineCount(3);
  excel.SetCSVCellDelimiter(QLatin1Char(';'));
  excel.SetCSVDecimalSeparator(QLatin1Char(','));
  const QString name = File(QStringLiteral("export.csv"));
  QString error;
  ASSERT_TRUE(excel.ExportToCSV(nullptr, name, &error)) << error.toStdString();
  // Rows 1 and 2 are left out as metadata, row 0 stays. In value cells the first point becomes the
  // decimal separator, even in a text, so a.b.c turns into a,b.c, while column 0 keeps its 2020.5.
  EXPECT_EQ(ReadBytes(name), QByteArray("Code;GDP;CPI\r\n2020.5;1234,25;a,b.c\r\n"));

  excel.SetCSVSkipMetadata(false);
  ASSERT_TRUE(excel.ExportToCSV(sheet, name, &error));
  // Metadata cells are quoted even when empty and keep the point of 1.5; the names in column 0
  // stay unquoted.
  EXPECT_EQ(ReadBytes(name),
            QByteArray("Code;GDP;CPI\r\nUnit;\"EUR\";\"\"\r\nSource;\"1.5\";\"\"\r\n"
                       "2020.5;1234,25;a,b.c\r\n"));

  excel.SetCSVSkipMetadata(true);
  // From here a sheet column becomes a line of the file, so column 1 gives GDP;1234,25.
  excel.SetCSVDataInColumns(false);
  ASSERT_TRUE(excel.ExportToCSV(sheet, name, &error));
  EXPECT_EQ(ReadBytes(name), QByteArray("Code;2020.5\r\nGDP;1234,25\r\nCPI;a,b.c\r\n"));

  EXPECT_FALSE(excel.ExportToCSV(sheet, File(QStringLiteral("no/folder.csv")), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("folder.csv")));
  // A code Windows-1252 cannot hold: the file goes out in UTF-8 with its byte-order mark.
  sheet->SetText(1, 0, QString::fromUtf8("EX.\u6771\u4eac"));
  ASSERT_TRUE(excel.ExportToCSV(sheet, name, &error));
  EXPECT_EQ(ReadBytes(name),
            QByteArray("\xEF\xBB\xBF"
                       "Code;2020.5\r\nEX.\xE6\x9D\xB1\xE4\xBA\xAC;1234,25\r\nCPI;a,b.c\r\n"));

  excel.ClearSheets();
  // A null sheet leaves the choice to the workbook, which now has none to offer.
  EXPECT_FALSE(excel.ExportToCSV(nullptr, name, &error));
  EXPECT_EQ(error, QStringLiteral("Invalid Excel sheet"));
}

class TSilentWindow : public IProgressWindow {
public:
  void InitWindow(const QString&, const QString&) override {}
  void SetCaption(const QString&) override {}
  void SetMaximum(int) override {}
  void SetPosition(int) override {}
  void SetWaitText(const QString&) override {}
  bool IsShowing() const override { return false; }
  void ShowWindow() override {}
  void HideWindow() override {}
  void TakeFocus() override {}
  int BreakPosition() const override { return Break; }
  void ProcessMessages() override {}
  void SetWaitCursor(bool) override {}
  // The position handed out as the break; while it is -1 the hook reports no cancel.
  int Break{-1};
};

TEST_F(ExcelTest, ProgressHookAdvancesInPercentAndReportsABreak) {
  TExcel2007 none;
  EXPECT_FALSE(none.ProgressCanceled(5, 10));
  EXPECT_FALSE(none.ShowProgress());

  TProgress progress;
  TSilentWindow window;
  progress.SetGUI(&window);
  progress.SetEnabled(true);
  progress.Init(100);
  TExcel2007 excel(&progress);
  EXPECT_TRUE(excel.ShowProgress());
  QList<int> reported;
  excel.OnProgress = [&](int APercent) { reported << APercent; };
  EXPECT_FALSE(excel.ProgressCanceled(1, 8)); // 12.5 -> 12
  EXPECT_FALSE(excel.ProgressCanceled(1, 8)); // already there
  EXPECT_FALSE(excel.ProgressCanceled(3, 8)); // 37.5 -> 38
  EXPECT_FALSE(excel.ProgressCanceled(1, 0));
  // Halves go to the even neighbour, 12.5 to 12 and 37.5 to 38. The repeated percentage and the
  // total of 0 add no report.
  EXPECT_EQ(reported, (QList<int>{12, 38}));
  EXPECT_EQ(progress.Position(), 38);

  // A recorded break answers at once.
  FClock.Set(FClock.Now() + 1);
  window.Break = 40;
  EXPECT_TRUE(excel.ProgressCanceled(7, 8));
  // This step lies behind the position already reached, yet the break is still reported.
  EXPECT_TRUE(excel.ProgressCanceled(1, 8));
  excel.SetShowProgress(false);
  // Switched off, the hook passes over even a recorded break.
  EXPECT_FALSE(excel.ProgressCanceled(8, 8));
  // window is declared after progress and so destroyed before it; its address has to be withdrawn
  // first.
  progress.SetGUI(nullptr);
}

} // namespace
