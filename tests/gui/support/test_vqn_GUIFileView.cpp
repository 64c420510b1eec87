/*
 * Drives a TFileView through its public calls against small workbooks and CSV files written on the
 * fly, and checks what it then reports: open state, active cell, link text, last error. The
 * fixture makes a fresh view for each test. SetFileName picks a file and LoadFile reads it; only
 * then do Search, Select and FocusSelection have something to act on. A workbook ends up in a
 * TWorkbookDisplay and a CSV file in a TCSVTree. Tests that check scrolling or typing go through
 * LoadShown, which also shows the window.
 */
#include "TestUtils.h"

#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Workbook.h"
#include "gui/grids/vqn_GUIGrid.h"
#include "gui/select/vqn_GUISelect.h"
#include "gui/support/vqn_GUIClasses.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Starts no application: each call is kept as one "file|sheet|range" string, so a test can compare
// whole calls at once.
class TFakeSpreadsheetViewer : public ISpreadsheetViewer {
public:
  QString Show(const QString& AFileLoc, const QString& ASheetName, const QString& ARange) override {
    Calls << (AFileLoc + QLatin1Char('|') + ASheetName + QLatin1Char('|') + ARange);
    return Q("not used");
  }
  QStringList Calls;
};

class FileViewTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    View = std::make_unique<TFileView>();
    // Far too small for 200 rows, so the display has to scroll and TopRow can tell where a hit was
    // put.
    View->resize(500, 300);
  }
  void TearDown() override {
    // The view goes first, so that it does not outlive what the base fixture set up.
    View.reset();
    TPemlaTest::TearDown();
  }
  // Only builds the name and creates nothing, so tests also use it for files that must be missing.
  QString Path(const char* AName) const { return HomePath() + QLatin1Char('/') + Q(AName); }
  // Two sheets: "Data" with a 200 x 40 block of numbers, "GDP" in B3 and "Total" in D10 and
  // F20; "Notes" with "gdp revised" in A2.
  QString MakeWorkbook(const char* AName = "data.xlsx") {
    TWorkbook book;
    // The format follows the extension of the name, so the same content can be saved as .xlsx or
    // .xls.
    book.SetVersion(TWorkbook::VersionOfFile(Q(AName)));
    TWorksheet* data = book.Sheet(0);
    data->SetName(Q("Data"));
    // Only every third column is filled, and row * 100 + col makes each number unique: row 2,
    // column 3 holds 203.
    for (int row = 0; row < 200; ++row)
      for (int col = 0; col < 40; col += 3)
        data->SetNumber(col, row, row * 100 + col);
    // Column comes before row, both from zero: (1, 2) is B3, in a column left free. (3, 9)
    // replaces the number 903.
    data->SetText(1, 2, Q("GDP"));
    data->SetText(3, 9, Q("Total"));
    data->SetText(5, 19, Q("Grand total"));
    book.AddSheet(Q("Notes"))->SetText(0, 1, Q("gdp revised"));
    QString error;
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(book.SaveToFile(Path(AName), &error)) << error.toStdString();
    return Path(AName);
  }
  // The bytes are written unchanged. The file is closed when the function returns, so the caller
  // gets a path whose content is complete.
  QString MakeText(const char* AName, const QByteArray& AContent) {
    QFile file(Path(AName));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AContent);
    return Path(AName);
  }
  QString LinkText() const { return View->LoadFileLink()->TextLabel()->text(); }
  TWorkbookDisplay* Display() const { return View->WorkbookDisplay(); }
  void LoadShown(const QString& AFileName) {
    View->SetFileName(AFileName);
    View->LoadFile();
    View->show();
    // A failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
  }

  std::unique_ptr<TFileView> View;
};

TEST_F(FileViewTest, LoadsOnlyWhenAskedAndTheLinkFollowsTheFile) {
  EXPECT_EQ(LinkText(), Q("No file to show."));
  EXPECT_FALSE(View->LoadFileLink()->isHidden());
  EXPECT_EQ(View->Display(), nullptr);
  EXPECT_FALSE(View->Open());
  EXPECT_FALSE(View->CanSearch());

  View->SetFileName(Path("missing.xlsx"));
  // A name without a file gives the text without the full stop that the empty view shows.
  EXPECT_EQ(LinkText(), Q("No file to show"));
  EXPECT_FALSE(View->LoadFileLink()->Active());

  const QString file = MakeWorkbook();
  int loads = 0;
  // The callback refers to a local counter while the view lives until TearDown, so nothing may
  // load after the test body ends.
  View->SetOnAfterLoadFile([&] { ++loads; });
  View->SetFileName(file);
  EXPECT_EQ(LinkText(), Q("Load file"));
  EXPECT_TRUE(View->LoadFileLink()->Active());
  EXPECT_FALSE(View->Open());
  EXPECT_EQ(View->Display(), nullptr);

  // The link's click loads.
  QTest::mouseClick(View->LoadFileLink()->TextLabel(), Qt::LeftButton);
  EXPECT_TRUE(View->Open());
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(View->LoadFileLink()->isHidden());
  ASSERT_NE(Display(), nullptr);
  EXPECT_EQ(Display()->SheetTabs()->count(), 2);
  EXPECT_EQ(View->ActiveSheetName(), Q("Data"));
  EXPECT_EQ(View->frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(View->CanSearchAll());
  EXPECT_TRUE(View->CanUnHide());

  // The same name keeps the display; another file of the kind clears it, and loading it makes
  // no second display.
  View->SetFileName(file);
  EXPECT_TRUE(View->Open());
  const QString other = MakeWorkbook("other.xls");
  View->SetFileName(other);
  EXPECT_FALSE(View->Open());
  EXPECT_EQ(View->Display(), nullptr);
  EXPECT_FALSE(View->LoadFileLink()->isHidden());
  EXPECT_NE(View->frameShape(), QFrame::NoFrame);
  View->LoadFile();
  EXPECT_TRUE(View->Open());
  EXPECT_EQ(loads, 2);
  // Nothing was selected after loading, so the active cell is A1, whose number is 0 * 100 + 0 = 0.
  EXPECT_EQ(View->ActiveText(), Q("0"));
}

TEST_F(FileViewTest, OnlyWorkbooksAndLowerCaseCSVFilesAreLoaded) {
  const QByteArray csv = "Code,2001,2002\nGDP,1,2\n";
  struct TCase {
    const char* Name;
    bool Workbook;
    bool CSV;
  };
  const TCase cases[] = {
      {"upper.XLSX", true, false}, {"legacy.Xls", true, false}, {"data.csv", false, true},
      {"data.CSV", false, false},  {"notes.txt", false, false},
  };
  // One view takes all the cases in turn, so each also checks that the display of the previous
  // kind is gone.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString name = Path(c.Name);
    if (c.Workbook) {
      TWorkbook book;
      book.SetVersion(TWorkbook::VersionOfFile(name));
      book.Sheet(0)->SetText(0, 0, Q("x"));
      ASSERT_TRUE(book.SaveToFile(name));
    } else {
      MakeText(c.Name, csv);
    }
    int loads = 0;
    // Set before the next file name, since the previous callback refers to the counter of a
    // finished round.
    View->SetOnAfterLoadFile([&] { ++loads; });
    View->SetFileName(name);
    View->LoadFile();
    // The callback runs once even for a file that is not loaded, such as notes.txt, so it does not
    // tell success; Open does.
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(View->Open(), c.Workbook || c.CSV);
    EXPECT_EQ(View->WorkbookDisplay() != nullptr, c.Workbook);
    EXPECT_EQ(View->CSVTree() != nullptr, c.CSV);
    EXPECT_EQ(View->CanUnHide(), c.Workbook);
    EXPECT_EQ(View->LoadFileLink()->isHidden(), c.Workbook || c.CSV);
  }
}

TEST_F(FileViewTest, DamagedOrMissingFilesStayUnloadedAndADamagedOneSaysWhy) {
  struct TCase {
    QString File;
    bool Damaged;
  };
  // The garbage file is written while this array is built. A damaged file must leave an error
  // text, a missing one must not.
  const TCase cases[] = {
      {FixturePath(Q("xlsx_malformed_sheet_xml.xlsx")), true},
      {FixturePath(Q("xlsx_missing_sheet_part.xlsx")), true},
      {MakeText("garbage.xls", QByteArray("not a workbook at all")), true},
      {Path("missing.xlsx"), false},
      {Path("missing.csv"), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File.toStdString());
    View->SetFileName(c.File);
    View->LoadFile();
    EXPECT_FALSE(View->Open());
    EXPECT_FALSE(View->LoadFileLink()->isHidden());
    EXPECT_EQ(View->LastError().isEmpty(), !c.Damaged);
    if (c.Damaged) {
      EXPECT_TRUE(View->LastError().contains(QFileInfo(c.File).fileName()))
          << View->LastError().toStdString();
      EXPECT_TRUE(View->LoadFileLink()->CaptionText().contains(View->LastError()));
    }
    // Nothing loaded answers nothing.
    EXPECT_FALSE(View->Search(Q("x"), true));
    View->FocusSelection();
    View->UnHide();
    View->Select(0, 0, 1, 0, 1, Q("x"));
    EXPECT_EQ(View->ActiveCol(), 0);
    EXPECT_EQ(View->ActiveSheetName(), QString());
    EXPECT_EQ(View->ActiveText(), QString());
  }
  // The next good file loads and clears the error.
  View->SetFileName(MakeWorkbook());
  // Setting the new name already clears the error, before anything is loaded.
  EXPECT_TRUE(View->LastError().isEmpty());
  View->LoadFile();
  EXPECT_TRUE(View->Open());
  EXPECT_TRUE(View->LoadFileLink()->CaptionText().isEmpty());
}

TEST_F(FileViewTest, RepeatedSearchesWalkTheHitsAndStartAgainAfterTheLast) {
  LoadShown(MakeWorkbook());
  // A text that occurs once is found on every call.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The second argument asks for the whole workbook. With false the "gdp revised" on the other
    // sheet is not reached, so the search comes back to B3 each time.
    EXPECT_TRUE(View->Search(Q("gdp"), false));
    EXPECT_EQ(View->ActiveCol(), 1);
    EXPECT_EQ(View->ActiveRow(), 2);
    EXPECT_EQ(View->ActiveText(), Q("GDP"));
  }
  // The display only views: typing changes no cell.
  QTest::keyClicks(Display()->Grid(), Q("x"));
  QTest::keyClick(Display()->Grid(), Qt::Key_Return);
  // The model takes row before column, the reverse of the worksheet calls: (2, 1) is B3.
  EXPECT_EQ(Display()->Grid()->Model()->CellText(2, 1), Q("GDP"));
  EXPECT_FALSE(Display()->Grid()->IsEditing());
  // Two hits in order, then the first again; the hit becomes the top left cell.
  const QPoint walk[] = {{3, 9}, {5, 19}, {3, 9}};
  for (const QPoint& hit : walk) {
    EXPECT_TRUE(View->Search(Q("TOTAL"), false));
    EXPECT_EQ(View->ActiveCol(), hit.x());
    EXPECT_EQ(View->ActiveRow(), hit.y());
    EXPECT_EQ(Display()->TopRow(), hit.y());
    EXPECT_EQ(Display()->LeftCol(), hit.x());
  }
  EXPECT_FALSE(View->Search(Q("no such text"), true));

  // The whole workbook: the second sheet's hit comes after the first's.
  EXPECT_TRUE(View->Search(Q("gdp"), true));
  EXPECT_EQ(View->ActiveSheetName(), Q("Data"));
  EXPECT_TRUE(View->Search(Q("gdp"), true));
  EXPECT_EQ(View->ActiveSheetName(), Q("Notes"));
  EXPECT_EQ(View->ActiveText(), Q("gdp revised"));
  EXPECT_EQ(Display()->SheetTabs()->currentIndex(), 1);
  // Within the active sheet only.
  EXPECT_TRUE(View->Search(Q("gdp"), false));
  EXPECT_EQ(View->ActiveSheetName(), Q("Notes"));
  // "Total" occurs only on Data, so a search limited to Notes must fail.
  EXPECT_FALSE(View->Search(Q("total"), false));
}

TEST_F(FileViewTest, SelectUnhidesAndFocusSelectionTogglesBetweenSelectionAndOrigin) {
  LoadShown(MakeWorkbook());
  // The display fills the panel once the link is gone.
  EXPECT_GE(Display()->height(), View->height() - 4);
  // Row 60 lies outside the rows selected below and column 11 inside the columns. Both must come
  // back, so unhiding is not limited to the selected range.
  Display()->SetRowHidden(60, true);
  Display()->SetColHidden(11, true);
  // The arguments are the sheet, first and last column, first and last row, and a code. This
  // selects K51:M53, so row 51 is inside and row 53 just outside.
  View->Select(0, 10, 12, 50, 52, QString());
  EXPECT_FALSE(Display()->IsRowHidden(60));
  EXPECT_FALSE(Display()->IsColHidden(11));
  EXPECT_EQ(View->ActiveCol(), 10);
  EXPECT_EQ(View->ActiveRow(), 50);
  EXPECT_TRUE(Display()->Grid()->IsCellSelected(51, 12));
  EXPECT_FALSE(Display()->Grid()->IsCellSelected(53, 12));

  // The selection starts at column 10, row 50, and the view scrolls to one cell before it, (9,
  // 49). The second call goes to the origin and the third back again.
  const QPoint tops[] = {{9, 49}, {0, 0}, {9, 49}};
  for (const QPoint& top : tops) {
    View->FocusSelection();
    EXPECT_EQ(Display()->LeftCol(), top.x());
    EXPECT_EQ(Display()->TopRow(), top.y());
  }

  // A sheet index outside the workbook leaves everything as it was.
  View->Select(5, 0, 0, 0, 0, QString());
  EXPECT_EQ(View->ActiveCol(), 10);
  View->Select(1, 0, 0, 1, 1, QString());
  EXPECT_EQ(View->ActiveSheetName(), Q("Notes"));
  EXPECT_EQ(View->ActiveText(), Q("gdp revised"));

  Display()->SetRowHidden(0, true);
  Display()->SetColHidden(0, true);
  View->UnHide();
  EXPECT_FALSE(Display()->IsRowHidden(0));
  EXPECT_FALSE(Display()->IsColHidden(0));
}

TEST_F(FileViewTest, ShowInExternalApplicationOnlyForAnExistingWorkbook) {
  TFakeSpreadsheetViewer viewer;
  Services().SpreadsheetViewer = &viewer;
  const QString book = MakeWorkbook();
  View->SetFileName(book);
  // No LoadFile comes before this: the file name alone is enough.
  View->ShowInExternalApplication(Q("Data"), Q("B3:C4"));
  EXPECT_EQ(viewer.Calls, QStringList{book + Q("|Data|B3:C4")});

  View->SetFileName(MakeText("data.csv", "a,b\n"));
  View->ShowInExternalApplication(Q("Data"), Q("B3"));
  View->SetFileName(Path("missing.xlsx"));
  View->ShowInExternalApplication(Q("Data"), Q("B3"));
  // Still the one call from above: neither the CSV file nor the missing workbook reached the
  // viewer.
  EXPECT_EQ(viewer.Calls.size(), 1);
}

TEST_F(FileViewTest, CSVFilesLoadIntoTheTreeWithTheViewsSettings) {
  // The semicolon separates fields because the comma is the decimal sign here: "GDP;1,5;1,7" is a
  // code and two numbers.
  const QString file = MakeText("series.csv", "Code;2001;2002\nGDP;1,5;1,7\nCPI;2;3\n");
  // The settings are made before loading, and the checks below find them in the loaded CSV file.
  View->SetDataInRows(true);
  View->SetDelimiter(QLatin1Char(';'));
  View->SetDecimalSeparator(QLatin1Char(','));
  View->SetQuoteChar(QLatin1Char('\''));
  EXPECT_EQ(View->ActiveCol(), 0);
  LoadShown(file);
  ASSERT_TRUE(View->Open());
  TCSVTree* tree = View->CSVTree();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->FileName(), file);
  const TCSVFile* csv = tree->CSVFile();
  EXPECT_EQ(csv->ImDelimiter(), QLatin1Char(';'));
  EXPECT_EQ(csv->InternalDecimalSeparator(), QLatin1Char(','));
  EXPECT_EQ(csv->ImQuoteChar(), QLatin1Char('\''));
  EXPECT_EQ(csv->MetaEntryCount(), 1);
  EXPECT_TRUE(csv->DataInRows());
  EXPECT_TRUE(View->CanSearch());
  EXPECT_FALSE(View->CanSearchAll());
  EXPECT_FALSE(View->CanUnHide());
  EXPECT_EQ(View->ActiveCol(), 0);
  EXPECT_EQ(View->ActiveRow(), 0);
  EXPECT_EQ(View->ActiveSheetName(), QString());

  // A code is a whole meta entry, letter case ignored.
  View->Select(0, 0, 0, 0, 0, Q("cpi"));
  // IDs are line numbers from zero, the heading line included: "Code" is 0, "GDP" 1 and "CPI" 2.
  EXPECT_EQ(tree->ActiveID(), Q("2"));
  EXPECT_EQ(View->ActiveText(), Q("CPI"));
  View->Select(0, 0, 0, 0, 0, Q("gd"));
  EXPECT_EQ(tree->ActiveID(), Q("2"));
  // Searches find parts of meta entries and start again after the last hit.
  const char* walk[] = {"1", "2", "1"};
  for (const char* id : walk) {
    EXPECT_TRUE(View->Search(Q("p"), false));
    EXPECT_EQ(tree->ActiveID(), Q(id));
  }
  // "1,5" stands in the file, but as a value, and searches look at the meta entries only.
  EXPECT_FALSE(View->Search(Q("1,5"), false));
}

TEST_F(FileViewTest, ACodeSelectsTheLineWhoseHeaderIsTheCodeAsWrittenBeforeAnyOtherCase) {
  const QString file = MakeText("cases.csv", "pt.exp.n,1,2\nPT.EXP.N,3,4\nde.exp.n,5,6\n");
  View->SetDataInRows(true);
  LoadShown(file);
  ASSERT_TRUE(View->Open());
  const struct {
    const char* Code;
    const char* Line;
  } cases[] = {{"PT.EXP.N", "1"}, {"pt.exp.n", "0"}, {"DE.EXP.N", "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    View->Select(0, 0, 0, 0, 0, Q(c.Code));
    EXPECT_EQ(View->CSVTree()->ActiveID(), Q(c.Line));
  }
}

TEST_F(FileViewTest, ACSVFileIsReadInColumnsUnlessTheViewSaysRows) {
  // Each column is a line: "Code", "GDP" and "CPI" head lines 0 to 2.
  const QString file = MakeText("columns.csv", "Code,GDP,CPI\n2001,1.5,2\n2002,1.7,3\n");
  LoadShown(file);
  ASSERT_TRUE(View->Open());
  EXPECT_FALSE(View->CSVTree()->CSVFile()->DataInRows());
  View->Select(0, 0, 0, 0, 0, Q("CPI"));
  EXPECT_EQ(View->CSVTree()->ActiveID(), Q("2"));
  // Read in columns, "2001" is a value of the line headed "Code" and not a header, so the search
  // misses it.
  EXPECT_FALSE(View->Search(Q("2001"), false));
}

} // namespace
