// The spreadsheet application: workbooks opened, changed and saved by the working object, and
// workbooks shown by the viewing object.
#include "TestUtils.h"

#include "analysis/vqn_Applications.h"
#include "core/files/vqn_Workbook.h"
#include "gui/forms/vqn_GUIFormWorkbook.h"
#include "gui/support/vqn_GUIClasses.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

// Tests drive the spreadsheet application with real files below HomePath(): MakeBook and MakeText
// write the input, the working or viewing object opens it, and the checks read back sheet names,
// cells, error texts and files. The working object's tests hand one unique_ptr through
// NewWorkBook, the sheet operations and SaveAs or CloseWorkBook, so a step sees what the step
// before it left. The viewer's tests build on the same fixture and add a log of connection
// changes; they flush Qt's deferred deletes before they expect a window to be gone.
class ApplicationsTest : public TPemlaTest {
protected:
  QString Path(const QString& AName) const { return HomePath() + QLatin1Char('/') + AName; }
  // "Data" with "GDP" in B3 and numbers in A1:C4; "Notes" with "revised" in A2.
  QString MakeBook(const QString& AName, double AFirst = 1) {
    // A new TWorkbook already has a sheet, so the first one is only renamed and just "Notes" is
    // added.
    TWorkbook book;
    TWorksheet* data = book.Sheet(0);
    data->SetName(Q("Data"));
    // With AFirst 1, C4 (column 2, row 3) gets 1 + 30 + 2 = 33; with AFirst 500, A1 gets 500.
    // Indexes start at 0 and the column comes first.
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 3; ++col)
        data->SetNumber(col, row, AFirst + row * 10 + col);
    // Replaces the number 22 that the loop put into B3.
    data->SetText(1, 2, Q("GDP"));
    book.AddSheet(Q("Notes"))->SetText(0, 1, Q("revised"));
    QString error;
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a failed save the
    // path is still returned and the test goes on.
    EXPECT_TRUE(book.SaveToFile(Path(AName), &error)) << error.toStdString();
    return Path(AName);
  }
  // The bytes are written as they are, whatever the ending of the name promises. The file is
  // closed when the function returns, so the caller can open the path at once.
  QString MakeText(const QString& AName, const QByteArray& AData) {
    QFile file(Path(AName));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AData);
    return Path(AName);
  }
  static QStringList Names(const TExcelWorkBook* ABook) { return ABook->Book().SheetNames(); }
};

// ---- the working object ----

TEST_F(ApplicationsTest, NewWorkBookOpensAnExistingFileOrMakesThreeSheetsInTheFormatOfTheName) {
  TExcelApplicationWork excel;
  // Creating the object does not connect it; the first NewWorkBook does.
  EXPECT_FALSE(excel.Connected());
  const QString book = MakeBook(Q("book.xlsx"));
  std::unique_ptr<TExcelWorkBook> workbook;
  QString error;
  ASSERT_TRUE(excel.NewWorkBook(book, workbook, error)) << error.toStdString();
  EXPECT_TRUE(excel.Connected());
  EXPECT_EQ(Names(workbook.get()), (QStringList{Q("Data"), Q("Notes")}));
  EXPECT_EQ(workbook->FileName(), book);

  // A workbook still held is dropped for the new one, which the save names.
  ASSERT_TRUE(excel.NewWorkBook(Path(Q("report.xls")), workbook, error));
  // No report.xls exists yet, so a workbook is made instead of read. The ending .xls chooses the
  // Excel97 format, but FileName stays empty.
  EXPECT_EQ(Names(workbook.get()), (QStringList{Q("Sheet1"), Q("Sheet2"), Q("Sheet3")}));
  EXPECT_TRUE(workbook->FileName().isEmpty());
  EXPECT_EQ(workbook->Book().Version(), TWorkbookVersion::Excel97);
  workbook->Book().Sheet(0)->SetNumber(0, 0, 7);
  ASSERT_TRUE(workbook->SaveAs(Path(Q("report.xls")), error)) << error.toStdString();
  // A separate TWorkbook reads the file, so the check sees what reached the disk and not what is
  // held in memory.
  TWorkbook saved;
  ASSERT_TRUE(saved.LoadFromFile(Path(Q("report.xls"))));
  EXPECT_EQ(saved.Sheet(0)->AsText(0, 0), Q("7"));
  excel.CloseWorkBook(workbook, error);
  EXPECT_EQ(workbook, nullptr);
  EXPECT_TRUE(error.isEmpty());

  // A file that exists but cannot be read must give an error, not a new workbook with three
  // sheets. The pointer is null from the close before and stays null.
  const QString damaged = MakeText(Q("damaged.xlsx"), "not a workbook");
  EXPECT_FALSE(excel.NewWorkBook(damaged, workbook, error));
  EXPECT_TRUE(error.startsWith(Q("Unable to create new Excel workbook. "))) << error.toStdString();
  EXPECT_TRUE(error.contains(Q("damaged.xlsx")));
  EXPECT_EQ(workbook, nullptr);
}

TEST_F(ApplicationsTest, SheetListsComeFromTheWorkbookOrTheFile) {
  TExcelApplicationWork excel;
  // The entry "kept" shows whether a call touches the list: a null workbook and a missing file
  // count as success and leave it alone, while a readable file replaces it instead of adding to
  // it.
  QStringList list{Q("kept")};
  QString error;
  // The cast picks the overload that takes a workbook; the calls below use the one that takes a
  // path.
  EXPECT_TRUE(excel.RetrieveSheetList(static_cast<const TExcelWorkBook*>(nullptr), list, error));
  EXPECT_TRUE(excel.RetrieveSheetList(Path(Q("missing.xlsx")), list, error));
  EXPECT_EQ(list, QStringList{Q("kept")});
  EXPECT_TRUE(excel.RetrieveSheetList(MakeBook(Q("book.xls")), list, error));
  EXPECT_EQ(list, (QStringList{Q("Data"), Q("Notes")}));
  const QString damaged = MakeText(Q("damaged.xls"), "not a workbook");
  EXPECT_FALSE(excel.RetrieveSheetList(damaged, list, error));
  EXPECT_EQ(error, Q("Excel OLE | Unable to open file: ") + damaged);
}

TEST_F(ApplicationsTest, InsertSheetPutsANewSheetFirstAndKeepsAnExistingOne) {
  // Sheets is the order expected after the insert, and an empty ErrorStart means that the insert
  // must succeed.
  struct TCase {
    const char* Name;
    QStringList Sheets;
    const char* ErrorStart;
  };
  const TCase cases[] = {
      {"Notes", {Q("Data"), Q("Notes")}, ""},
      {"Q-Data", {Q("Q-Data"), Q("Data"), Q("Notes")}, ""},
      // A name apart from another only in letter case would be taken twice.
      {"notes", {Q("Data"), Q("Notes")}, "Unable to insert sheet \"notes\". "},
      {"a/b", {Q("Data"), Q("Notes")}, "Unable to insert sheet \"a/b\". "},
      {"", {Q("Data"), Q("Notes")}, "Unable to insert sheet \"\". "},
  };
  TExcelApplicationWork excel;
  const QString book = MakeBook(Q("book.xlsx"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case opens the file afresh. No case saves, so a sheet inserted by one is not seen by
    // the next.
    std::unique_ptr<TExcelWorkBook> workbook;
    QString error;
    ASSERT_TRUE(excel.NewWorkBook(book, workbook, error));
    // *c.ErrorStart is the first character: '\0' for "", which makes the expected result true, and
    // 'U' for "a/b", which makes it false.
    EXPECT_EQ(excel.InsertSheet(workbook.get(), Q(c.Name), error), !*c.ErrorStart);
    EXPECT_TRUE(*c.ErrorStart ? error.startsWith(Q(c.ErrorStart)) : error.isEmpty())
        << error.toStdString();
    EXPECT_EQ(Names(workbook.get()), c.Sheets);
  }
  QString error;
  EXPECT_TRUE(excel.InsertSheet(nullptr, Q("X"), error));
}

TEST_F(ApplicationsTest, DeleteReplaceAndClearSheets) {
  TExcelApplicationWork excel;
  std::unique_ptr<TExcelWorkBook> workbook;
  QString error;
  ASSERT_TRUE(excel.NewWorkBook(MakeBook(Q("book.xlsx")), workbook, error));
  // "notes" removes "Notes", as letter case does not count here, and the unknown "Gone" is passed
  // over without an error.
  const QStringList remove{Q("notes"), Q("Gone")};
  EXPECT_TRUE(excel.DeleteSheets(workbook.get(), nullptr, error));
  EXPECT_TRUE(excel.DeleteSheets(workbook.get(), &remove, error));
  EXPECT_EQ(Names(workbook.get()), QStringList{Q("Data")});

  // Whatever the workbook held, it ends with exactly the listed sheets, empty.
  const QStringList three{Q("One"), Q("Two"), Q("Data")};
  EXPECT_TRUE(excel.ReplaceSheets(workbook.get(), &three, error));
  EXPECT_EQ(Names(workbook.get()), three);
  // "Data" was also the name of a filled sheet before the call, so a count of 0 shows that its old
  // cells did not survive.
  EXPECT_EQ(workbook->Book().Sheet(2)->CellCount(), 0);
  // The two names differ only in letter case. The list is refused as a whole, and the three sheets
  // from before remain.
  const QStringList twice{Q("A"), Q("a")};
  EXPECT_FALSE(excel.ReplaceSheets(workbook.get(), &twice, error));
  EXPECT_TRUE(error.startsWith(Q("Unable to create sheets. "))) << error.toStdString();
  EXPECT_EQ(Names(workbook.get()), three);

  // A cleared workbook takes new sheets before it can be saved.
  EXPECT_TRUE(excel.ClearSheets(workbook.get(), error));
  EXPECT_EQ(workbook->Book().SheetCount(), 0);
  EXPECT_FALSE(workbook->SaveAs(Path(Q("empty.xlsx")), error));
  EXPECT_TRUE(error.contains(Q("no sheet"))) << error.toStdString();
  EXPECT_FALSE(QFile::exists(Path(Q("empty.xlsx"))));
  EXPECT_TRUE(excel.InsertSheet(workbook.get(), Q("Fresh"), error));
  EXPECT_TRUE(workbook->SaveAs(Path(Q("fresh.xlsx")), error)) << error.toStdString();

  // The switch is read and set on the application object, not on a workbook, and starts on.
  EXPECT_TRUE(excel.AutoCalc());
  EXPECT_TRUE(excel.DisableAutoCalc(error));
  EXPECT_FALSE(excel.AutoCalc());
  EXPECT_TRUE(excel.EnableAutoCalc(error));
  EXPECT_TRUE(excel.AutoCalc());
}

// ---- the viewing object ----

class ViewerTest : public ApplicationsTest {
protected:
  void SetUp() override {
    ApplicationsTest::SetUp();
    Viewer = std::make_unique<TExcelApplicationShow>();
    // Set before a test shows its first file, so the log misses no change.
    Viewer->SetOnConnectedChanged([this](bool AConnected) { Connections << AConnected; });
  }
  void TearDown() override {
    // The viewer goes first, while the list its callback writes to still exists. No event loop
    // runs here, so the deferred deletes of its windows are delivered by hand before the base
    // fixture is torn down.
    Viewer.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ApplicationsTest::TearDown();
  }
  // Gives the sheet and the zero-based corners: B2:C3 on "Data" becomes "Data!1,1:2,2". The result
  // is empty when there is no workbook display or no selected area.
  static QString Selected(TGUIFormWorkbook* AWindow) {
    TWorkbookDisplay* display = AWindow->FileView()->WorkbookDisplay();
    QRect area;
    if (!display || !display->FirstSelectedArea(area)) return {};
    return display->ActiveSheet()->Name() + QStringLiteral("!%1,%2:%3,%4")
                                                .arg(area.left())
                                                .arg(area.top())
                                                .arg(area.right())
                                                .arg(area.bottom());
  }

  std::unique_ptr<TExcelApplicationShow> Viewer;
  // The values in the order they were told, so a change told twice would show as an extra entry.
  QList<bool> Connections;
};

TEST_F(ViewerTest, MissingFileIsToldFirstAndOpensNoWindow) {
  const QString missing = Path(Q("missing.xlsx"));
  EXPECT_EQ(Viewer->Show(missing, Q("Data"), Q("A1")), Q("File not found: ") + missing);
  EXPECT_EQ(Viewer->Show(QString(), QString(), QString()), Q("File not found: "));
  EXPECT_TRUE(Viewer->Windows().isEmpty());
  EXPECT_FALSE(Viewer->Connected());
  EXPECT_TRUE(Connections.isEmpty());
}

TEST_F(ViewerTest, OneWindowPerFileIsReusedAndReadAgainWhenTheFileChanged) {
  const QString book = MakeBook(Q("book.xlsx"));
  // The sheet is found in spite of the lower case, and A2 is column 0, row 1.
  EXPECT_EQ(Viewer->Show(book, Q("notes"), Q("A2")), QString());
  ASSERT_EQ(Viewer->Windows().size(), 1);
  // The QPointer turns null when the window is destroyed, which tells a deleted window from one
  // that is merely closed.
  QPointer<TGUIFormWorkbook> window = Viewer->Windows().first();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Selected(window), Q("Notes!0,1:0,1"));
  EXPECT_TRUE(Viewer->Connected());
  EXPECT_EQ(Connections, QList<bool>{true});

  // The same file, named another way, goes to the same window.
  EXPECT_EQ(Viewer->Show(HomePath() + Q("/./book.xlsx"), Q("Data"), Q("$B$2:C3")), QString());
  EXPECT_EQ(Viewer->Windows(), QList<TGUIFormWorkbook*>{window.data()});
  EXPECT_EQ(Selected(window), Q("Data!1,1:2,2"));

  // A sheet the workbook lacks shows the first one and drops the range.
  EXPECT_EQ(Viewer->Show(book, Q("Notes"), QString()), QString());
  EXPECT_EQ(Viewer->Show(book, Q("Nope"), Q("C4")), QString());
  // A range that was kept would read 2,3:2,3 for C4.
  EXPECT_EQ(Selected(window), Q("Data!0,0:0,0"));

  // Written anew (a report run again), the file is read again.
  MakeBook(Q("book.xlsx"), 500);
  EXPECT_EQ(Viewer->Show(book, Q("Data"), Q("A1")), QString());
  EXPECT_EQ(window->FileView()->ActiveText(), Q("500"));

  EXPECT_EQ(Viewer->Show(MakeBook(Q("other.xls")), QString(), QString()), QString());
  EXPECT_EQ(Viewer->Windows().size(), 2);
  // A second window adds no entry: the callback tells of the change between no window and some,
  // not of each window.
  EXPECT_EQ(Connections, QList<bool>{true});

  Viewer->Close();
  EXPECT_FALSE(Viewer->Connected());
  EXPECT_TRUE(Viewer->Windows().isEmpty());
  EXPECT_EQ(Connections, (QList<bool>{true, false}));
  // Close has emptied the list and told the disconnection already; destroying the windows
  // afterwards must not tell it again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(Connections, (QList<bool>{true, false}));
}

TEST_F(ViewerTest, ClosingTheLastWindowByHandDisconnects) {
  EXPECT_EQ(Viewer->Show(MakeBook(Q("book.xlsx")), Q("Data"), Q("A1")), QString());
  QPointer<TGUIFormWorkbook> window = Viewer->Windows().first();
  window->close();
  // Closing disconnects at once, before the deferred delete destroys the window.
  EXPECT_FALSE(Viewer->Connected());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(Viewer->Windows().isEmpty());
  EXPECT_EQ(Connections, (QList<bool>{true, false}));
}

TEST_F(ViewerTest, FilesThatCannotBeShownLeaveNoWindow) {
  const QString damaged = MakeText(Q("damaged.xlsx"), "not a workbook");
  const QString error = Viewer->Show(damaged, Q("Data"), Q("A1"));
  EXPECT_TRUE(error.contains(Q("damaged.xlsx"))) << error.toStdString();
  const QString text = MakeText(Q("notes.txt"), "plain");
  EXPECT_EQ(Viewer->Show(text, QString(), QString()), Q("Not a workbook or CSV file: ") + text);
  EXPECT_FALSE(Viewer->Connected());
  EXPECT_TRUE(Viewer->Windows().isEmpty());
  // A failed Show does not even connect for a moment, which would have left true and false in the
  // log.
  EXPECT_TRUE(Connections.isEmpty());

  // A CSV file is shown as the file view shows it; a range that names no cells is refused.
  EXPECT_EQ(Viewer->Show(MakeText(Q("series.csv"), "Code,2001\nGDP,1.5\n"), QString(), QString()),
            QString());
  EXPECT_EQ(Viewer->Show(MakeBook(Q("book.xlsx")), Q("Data"), Q("B2:")),
            Q("Unable to select range \"B2:\"."));
  // One window is for series.csv and one for book.xlsx: a refused range gives an error but leaves
  // the workbook open.
  EXPECT_EQ(Viewer->Windows().size(), 2);
}

} // namespace
