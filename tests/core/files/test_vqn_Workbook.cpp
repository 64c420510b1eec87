/*
 * Exercises the workbook classes from the cells held in memory to the files on disk: the .xls
 * writer and reader, the .xlsx writer and reader, the writer that takes rows one at a time, and
 * the patching of a package that was loaded before. A typical format test fills a TWorkbook, saves
 * it under the test's home directory, then reads it back through TWorkbook and through a Python
 * script. PeerCells and OwnCells turn both views into the same list of strings, so one comparison
 * covers place, kind, value and fill. Tests of refused input look at the wording of the error and
 * at what must survive it, the old file or the old cells.
 */
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/files/vqn_BIFF8Writer.h"
#include "core/files/vqn_Workbook.h"
#include "core/files/vqn_XLSReader.h"
#include "core/files/vqn_XLSXFile.h"
#include "core/system/all_Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

// Runs the Python peer (xlrd / openpyxl / zipfile) on Debian's own interpreter.
QJsonDocument RunPeer(const QStringList& AArguments) {
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"),
                QStringList{FixturePath(QStringLiteral("read_workbook.py"))} + AArguments);
  // The checks here are EXPECT, since the ASSERT macros return without a value and cannot stand in
  // a function that returns one. The caller therefore goes on after a failure, with whatever was
  // printed.
  EXPECT_TRUE(process.waitForFinished(60000));
  const QByteArray errors = process.readAllStandardError();
  EXPECT_EQ(process.exitCode(), 0) << errors.constData();
  // Output that is not JSON gives a null document, whose array and object are empty. Callers then
  // fail on a size or a list and do not crash.
  return QJsonDocument::fromJson(process.readAllStandardOutput());
}

// The peer's cells of one sheet as "A1=kind:value[#fill]" lines.
QStringList PeerCells(const QJsonDocument& ADocument, int ASheet, QString* AName = nullptr) {
  // A sheet index past the end gives an undefined value and so an empty object, which comes out as
  // an empty name and no cells.
  const QJsonObject sheet = ADocument.array().at(ASheet).toObject();
  if (AName) *AName = sheet.value(QStringLiteral("name")).toString();
  QStringList cells;
  for (const QJsonValue& value : sheet.value(QStringLiteral("cells")).toArray()) {
    const QJsonArray cell = value.toArray();
    // The script sends row, column, kind, value and fill in this order, counted from zero, while
    // CellReference takes the column first. A cell sent as 0, 1, "number", 1.5 becomes
    // "B1=number:1.5".
    QString text = CellReference(cell.at(1).toInt(), cell.at(0).toInt()) + QLatin1Char('=') +
                   cell.at(2).toString();
    const QJsonValue v = cell.at(3);
    // Seventeen significant digits tell any two doubles apart, and OwnCells prints the same way,
    // so equal strings mean equal numbers. A null value adds nothing after the kind, which is how
    // a cell with only a fill reads "C3=empty#FF0000".
    if (v.isString())
      text += QLatin1Char(':') + v.toString();
    else if (v.isDouble())
      text += QLatin1Char(':') + QString::number(v.toDouble(), 'g', 17);
    else if (v.isBool())
      text += v.toBool() ? QStringLiteral(":TRUE") : QStringLiteral(":FALSE");
    if (cell.at(4).isString()) text += QLatin1Char('#') + cell.at(4).toString();
    cells << text;
  }
  return cells;
}

// Our own view of a sheet in the same form.
QStringList OwnCells(const TWorksheet* ASheet) {
  QStringList cells;
  // The order of the list is the order of ForEachCell, row by row and from left to right. The
  // lists written out in the tests depend on it.
  ASheet->ForEachCell([&](int ACol, int ARow, const TWorkbookCell& ACell) {
    QString text = CellReference(ACol, ARow) + QLatin1Char('=');
    switch (ACell.Kind) {
    case TWorkbookCellKind::Empty:
      text += QStringLiteral("empty");
      break;
    case TWorkbookCellKind::Text:
      text += QStringLiteral("text:") + ACell.Text;
      break;
    case TWorkbookCellKind::Number:
      text += QStringLiteral("number:") + QString::number(ACell.Number, 'g', 17);
      break;
    case TWorkbookCellKind::Boolean:
      // A truth value has no field of its own: it is kept in Number, where zero is false.
      text += ACell.Number != 0 ? QStringLiteral("bool:TRUE") : QStringLiteral("bool:FALSE");
      break;
    case TWorkbookCellKind::Error:
      // An error cell carries its code, such as #N/A, in Text.
      text += QStringLiteral("error:") + ACell.Text;
      break;
    }
    // The colour is taken apart from its low byte upwards because red sits there, and printed as
    // red, green, blue. Cream, 0xF0FBFF, gives FF, FB and F0, so "#FFFBF0", the form the script
    // uses. The padding to two digits keeps a zero byte from shortening the string.
    if (ACell.HasFill)
      text += QLatin1Char('#') + QStringLiteral("%1%2%3")
                                     .arg(ACell.FillColor & 0xFF, 2, 16, QLatin1Char('0'))
                                     .arg((ACell.FillColor >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                     .arg((ACell.FillColor >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                                     .toUpper();
    cells << text;
  });
  return cells;
}

// These constants read backwards from the usual hex notation, with blue in the high byte and red
// in the low one. Estimated therefore appears in the expected lists as CCE6E6.
constexpr TWorkbookColor Cream = 0xF0FBFF;     // red 255, green 251, blue 240
constexpr TWorkbookColor Estimated = 0xE6E6CC; // red 204, green 230, blue 230
constexpr TWorkbookColor Red = 0x0000FF;

// Two sheets with texts (Latin-1, wider Unicode, control characters, a literal escape
// pattern), numbers of every size, a boolean and fills.
void FillSample(TWorkbook& AWorkbook) {
  // A new workbook already has Sheet1. Without this call "Data" would be the second sheet and
  // every index used on the sample would be off by one.
  AWorkbook.ClearSheets();
  TWorksheet* data = AWorkbook.AddSheet(QStringLiteral("Data"));
  data->SetText(0, 0, QStringLiteral("Name"));
  data->SetText(1, 0, QStringLiteral("Grüße €"));
  data->SetText(2, 0, QStringLiteral("Ελληνικά – 日本"));
  // The literal _x0041_ has to come back as these seven characters. In an .xlsx such a pattern
  // stands for a character code, so written as it is it would be read as "A".
  data->SetText(3, 0, QStringLiteral("tab\there _x0041_ <&>"));
  data->SetNumber(0, 1, 1.5);
  data->SetNumber(1, 1, -1234567.125);
  data->SetNumber(2, 1, 1e-12);
  data->SetNumber(3, 1, 0);
  data->SetNumber(0, 2, 42);
  data->SetFillColor(0, 2, Cream);
  data->SetText(1, 2, QStringLiteral("estimated"));
  data->SetFillColor(1, 2, Estimated);
  data->SetFillColor(2, 2, Red); // a fill without a value
  // F10 lies well away from the rest, so the writers have to cope with rows that hold nothing
  // between used ones.
  data->SetNumber(5, 9, 3.25);
  TWorksheet* notes = AWorkbook.AddSheet(QStringLiteral("Notes ä"));
  notes->SetText(0, 0, QStringLiteral("Name")); // shared with the first sheet
}

class WorkbookTest : public TPemlaTest {
protected:
  // Tests write their files here, and one of them lists this directory to prove that a failed save
  // leaves nothing extra behind.
  QString File(const QString& AName) const { return HomePath() + QLatin1Char('/') + AName; }
};

// The version hangs on the exact, lower-case ending .xlsx of the last path component. Anything
// else, even .XLSX or no extension, falls to the .xls format.
TEST_F(WorkbookTest, NewWorkbookHasOneSheetAndVersionFollowsExactExtension) {
  TWorkbook workbook;
  ASSERT_EQ(workbook.SheetCount(), 1);
  EXPECT_EQ(workbook.Sheet(0)->Name(), QStringLiteral("Sheet1"));
  // An index past the last sheet gives a null pointer and no failure, so callers have to test it.
  EXPECT_EQ(workbook.Sheet(1), nullptr);
  // Looking up a sheet by name ignores case, which fits the rule that two names differing only in
  // case count as duplicates when saving.
  EXPECT_EQ(workbook.SheetByName(QStringLiteral("SHEET1")), workbook.Sheet(0));
  const struct {
    const char* Name;
    TWorkbookVersion Version;
  } cases[] = {
      {"a.xlsx", TWorkbookVersion::Excel2007}, {"a.XLSX", TWorkbookVersion::Excel97},
      {"a.xls", TWorkbookVersion::Excel97},    {"dir.xlsx/a.csv", TWorkbookVersion::Excel97},
      {"a.xlsm", TWorkbookVersion::Excel97},   {"noext", TWorkbookVersion::Excel97}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TWorkbook::VersionOfFile(QString::fromUtf8(c.Name)), c.Version);
  }
}

TEST_F(WorkbookTest, SheetCellsKeepUsedRangeAndTextForm) {
  TWorksheet sheet(QStringLiteral("S"));
  // An empty sheet reports -1 for its last row and column, so a loop up to and including them does
  // nothing.
  EXPECT_EQ(sheet.LastRow(), -1);
  EXPECT_EQ(sheet.LastCol(), -1);
  EXPECT_TRUE(sheet.SetNumber(4, 2, 0.1));
  EXPECT_TRUE(sheet.SetText(1, 7, QStringLiteral("x")));
  // Places outside the limits are refused with false and must leave the used range alone; the
  // checks of LastRow and LastCol below would show a stray cell.
  EXPECT_FALSE(sheet.SetText(WorkbookMaxCols, 0, QStringLiteral("beyond")));
  EXPECT_FALSE(sheet.SetNumber(0, -1, 1));
  // The used range is taken over the cells together: the last row comes from B8 and the last
  // column from E3, though no cell stands at E8.
  EXPECT_EQ(sheet.LastRow(), 7);
  EXPECT_EQ(sheet.LastCol(), 4);
  EXPECT_EQ(sheet.AsText(4, 2), QStringLiteral("0.1"));
  EXPECT_EQ(sheet.AsText(0, 0), QString());
  double value = 0;
  EXPECT_TRUE(sheet.AsFloat(4, 2, value));
  // AsFloat reports false for a text and does not turn it into zero, so its result has to be
  // looked at before the value is used.
  EXPECT_FALSE(sheet.AsFloat(1, 7, value));
  sheet.ClearCell(1, 7);
  // Clearing B8 empties the last row, and the range has to fall back to row index 2, where E3
  // still stands.
  EXPECT_EQ(sheet.LastRow(), 2);
  sheet.ClearCells();
  EXPECT_EQ(sheet.CellCount(), 0);
  EXPECT_EQ(sheet.LastCol(), -1);
}

// Cells set in any order, with some set again and some cleared, read back as a plain map of the
// same writes does: in row order, then column order, with the same used range.
TEST_F(WorkbookTest, CellsReadBackInOrderWhateverOrderTheyWereSetIn) {
  constexpr int Rows = 37, Cols = 23;
  // The condition leaves out every fifth column, shifted from row to row: row 0 lacks columns 0,
  // 5, 10 and so on, row 1 lacks 1, 6, 11. Multiplying the row by three leaves two empty rows
  // between used ones.
  std::vector<std::pair<int, int>> places; // column, row
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c)
      if ((r * 7 + c * 3) % 5 != 0) places.emplace_back(c, r * 3); // sparse rows and columns
  // The pairs hold the column first, so plain comparison sorts column by column.
  const auto byColumns = [](const std::pair<int, int>& A, const std::pair<int, int>& B) {
    return A < B;
  };
  struct TOrder {
    const char* Name;
    std::function<void(std::vector<std::pair<int, int>>&)> Arrange;
  };
  const TOrder orders[] = {
      {"along the rows", [](auto&) {}},
      {"down the columns",
       [&](auto& APlaces) { std::sort(APlaces.begin(), APlaces.end(), byColumns); }},
      {"backwards", [](auto& APlaces) { std::reverse(APlaces.begin(), APlaces.end()); }},
      {"shuffled",
       [](auto& APlaces) {
         // The fixed seed gives the same shuffle on each run, so a failure can be repeated.
         std::mt19937 random(66);
         std::shuffle(APlaces.begin(), APlaces.end(), random);
       }},
  };
  for (const TOrder& order : orders) {
    SCOPED_TRACE(order.Name);
    std::vector<std::pair<int, int>> arranged = places;
    order.Arrange(arranged);
    TWorksheet sheet(QStringLiteral("S"));
    // The key has the row first, unlike the pairs in places. Walking the map then gives the order
    // that ForEachCell must keep, row by row and by column within a row.
    std::map<std::pair<int, int>, QString> expected; // (row, column) -> text form
    for (std::size_t i = 0; i < arranged.size(); ++i) {
      const auto [col, row] = arranged[i];
      // Every third cell is a text and the rest are numbers, so both kinds lie next to each other
      // in a row. A whole number's text form has no decimal point, hence the plain QString::number
      // of the index.
      if (i % 3 == 0) {
        sheet.SetText(col, row, QStringLiteral("t%1").arg(i));
        expected[{row, col}] = QStringLiteral("t%1").arg(i);
      } else {
        sheet.SetNumber(col, row, double(i));
        expected[{row, col}] = QString::number(i);
      }
    }
    // Set again, cleared (a whole row among them) and cleared where nothing is.
    for (std::size_t i = 0; i < arranged.size(); i += 5) {
      const auto [col, row] = arranged[i];
      // Where the index is also a multiple of three, as at 0 and 15, a text is replaced by a
      // number, so the kind of an existing cell changes too.
      sheet.SetNumber(col, row, -1);
      expected[{row, col}] = QStringLiteral("-1");
    }
    // Some of the cells cleared here were set again just above, index 5 for one, and others were
    // set once.
    for (std::size_t i = 1; i < arranged.size(); i += 4) {
      const auto [col, row] = arranged[i];
      sheet.ClearCell(col, row);
      expected.erase({row, col});
    }
    // Row 108, the last possible one, goes cell by cell, including columns that had nothing in it.
    // LastRow must then move back to a row that still has a cell.
    for (int c = 0; c < Cols; ++c) {
      sheet.ClearCell(c, 3 * (Rows - 1));
      expected.erase({3 * (Rows - 1), c});
    }
    // Row 1 lies between used rows and row 121 beyond them. Clearing there must neither fail nor
    // create a row.
    sheet.ClearCell(Cols + 5, 1);
    sheet.ClearCell(0, 3 * Rows + 10);

    QStringList own, wanted;
    // The place comes from the walk and the text from AsText, so the walk and the lookup by column
    // and row are checked against each other.
    sheet.ForEachCell([&](int ACol, int ARow, const TWorkbookCell&) {
      own << CellReference(ACol, ARow) + QLatin1Char('=') + sheet.AsText(ACol, ARow);
    });
    // The map is sorted by row, so its last entry tells the last row but not the last column,
    // which has to be gathered over the entries.
    int lastCol = -1;
    for (const auto& [place, text] : expected) {
      wanted << CellReference(place.second, place.first) + QLatin1Char('=') + text;
      lastCol = std::max(lastCol, place.second);
    }
    EXPECT_EQ(own, wanted);
    EXPECT_EQ(sheet.CellCount(), qsizetype(expected.size()));
    EXPECT_EQ(sheet.LastRow(), expected.rbegin()->first.first);
    EXPECT_EQ(sheet.LastCol(), lastCol);
    // Lookup has to give null for places that were cleared and a cell for those that remain,
    // whatever the walk reported.
    for (const auto& [col, row] : places)
      EXPECT_EQ(sheet.Cell(col, row) != nullptr, expected.count({row, col}) == 1)
          << CellReference(col, row).toStdString();
  }
}

// A sheet filled along its rows or down its columns, as tables and reports are, finds the place
// of each cell without searching: the work per cell does not grow with the sheet. Cells set out
// of order still cost no more than a search of their row and column.
TEST_F(WorkbookTest, FillingASheetInOrderTakesNoSearchPerCellAtAnySize) {
  constexpr int Cols = 40;
  // The same cells are filled in two orders because each needs its own shortcut: along the rows
  // the next cell follows in the same row, down the columns it goes at the end of the next row.
  struct TFill {
    const char* Name;
    bool DownColumns;
  };
  const TFill fills[] = {{"along the rows", false}, {"down the columns", true}};
  for (const TFill& fill : fills) {
    SCOPED_TRACE(fill.Name);
    double stepsPerCell[2] = {};
    const int sizes[2] = {400, 4000};
    for (int s = 0; s < 2; ++s) {
      const int rows = sizes[s];
      TWorksheet sheet(QStringLiteral("S"));
      // Two text columns followed by numbers give the sheet the shape of a report table.
      const auto put = [&](int ACol, int ARow) {
        if (ACol < 2)
          sheet.SetText(ACol, ARow, QStringLiteral("x"));
        else
          sheet.SetNumber(ACol, ARow, ARow + ACol);
      };
      if (fill.DownColumns)
        for (int c = 0; c < Cols; ++c)
          for (int r = 0; r < rows; ++r)
            put(c, r);
      else
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < Cols; ++c)
            put(c, r);
      ASSERT_EQ(sheet.CellCount(), qsizetype(rows) * Cols);
      // SearchSteps counts the comparisons made to find places, so the test measures work without
      // a clock and gives the same answer on a slow machine.
      stepsPerCell[s] = double(sheet.SearchSteps()) / double(sheet.CellCount());
      // One or two comparisons for each new row at most.
      EXPECT_LE(sheet.SearchSteps(), 2 * rows) << "rows " << rows;
    }
    // Ten times the rows may raise the steps per cell by five percent at most. The tiny constant
    // lets the comparison hold when both figures are zero.
    EXPECT_LE(stepsPerCell[1], stepsPerCell[0] * 1.05 + 1e-9);
  }

  // Backwards, each cell is found by a search of its row and of its columns.
  constexpr int Rows = 512;
  TWorksheet sheet(QStringLiteral("S"));
  for (int r = Rows - 1; r >= 0; --r)
    for (int c = Cols - 1; c >= 0; --c)
      sheet.SetNumber(c, r, 1);
  // The bound per cell is log2(512) = 9 for the row, about 5.3 for the column and 4 to spare,
  // roughly 18.3 steps. A linear search through hundreds of rows would go far past it.
  EXPECT_LE(sheet.SearchSteps(), qint64(Rows) * Cols * (std::log2(Rows) + std::log2(Cols) + 4));
}

// A new sheet is written whole: it keeps only that it changed, not each cell it changed. A sheet
// read from a file keeps each cell for the patch.
TEST_F(WorkbookTest, OnlyASheetReadFromAFileKeepsItsChangedCellsOneByOne) {
  TWorksheet fresh(QStringLiteral("New"));
  EXPECT_FALSE(fresh.HasChanges());
  fresh.SetNumber(1, 1, 2);
  EXPECT_TRUE(fresh.HasChanges());
  // HasChanges and ChangedCells answer different questions: a sheet without a source part can be
  // changed and still list no cells.
  EXPECT_TRUE(fresh.ChangedCells().isEmpty());
  // Reset the mark, so the next check shows that clearing an empty place does not count as a
  // change.
  fresh.ForgetChanges();
  fresh.ClearCell(5, 5); // nothing there
  EXPECT_FALSE(fresh.HasChanges());

  TWorksheet read(QStringLiteral("Read"));
  // Having a source part is what makes this a sheet read from a file; from here on changes are
  // kept cell by cell.
  read.SetSourcePart(QStringLiteral("xl/worksheets/sheet1.xml"));
  TWorkbookCell cell;
  cell.Kind = TWorkbookCellKind::Number;
  cell.Number = 3;
  // LoadCell is the reader's way in: it stores a cell without marking it changed. Were it to mark
  // them, a patch would rewrite cells that nobody touched.
  read.LoadCell(0, 0, cell);
  read.LoadCell(1, 0, cell);
  EXPECT_FALSE(read.HasChanges());
  read.SetText(2, 4, QStringLiteral("new"));
  read.ClearCell(0, 0);
  EXPECT_TRUE(read.HasChanges());
  EXPECT_EQ(read.ChangedCells(),
            (QSet<qint64>{TWorksheet::CellKey(2, 4), TWorksheet::CellKey(0, 0)}));
  // Clearing the sheet adds the cells still held. B1 is new in the set, while A1 was cleared
  // before and must stay in it, since the patch still has to remove it from the file.
  read.ClearCells();
  EXPECT_EQ(read.ChangedCells(), (QSet<qint64>{TWorksheet::CellKey(2, 4), TWorksheet::CellKey(0, 0),
                                               TWorksheet::CellKey(1, 0)}));

  // Changes made before the sheet had its part count for every cell it holds.
  fresh.SetText(3, 2, QStringLiteral("late"));
  // The fresh sheet kept no list, so which cells changed can no longer be told. With a change
  // pending, both cells it holds are taken as changed, even B2, whose own change was forgotten
  // above.
  fresh.SetSourcePart(QStringLiteral("xl/worksheets/sheet2.xml"));
  EXPECT_EQ(fresh.ChangedCells(),
            (QSet<qint64>{TWorksheet::CellKey(1, 1), TWorksheet::CellKey(3, 2)}));
}

// A cell copied from the same row keeps its value though its row grows under it.
TEST_F(WorkbookTest, LoadingACellOfTheSameRowCopiesItFirst) {
  TWorksheet sheet(QStringLiteral("S"));
  sheet.SetText(4, 0, QStringLiteral("a text long enough to live on the heap"));
  for (int c = 5; c < 9; ++c)
    sheet.SetNumber(c, 0, c); // fills the row's room
  // Each load goes in to the left of the cell it copies from, and the argument refers to a cell
  // inside the sheet itself. If the row made room before copying, the reference would point at a
  // moved or freed cell. Cell(4, 0) is looked up anew in each round for the same reason.
  for (int c = 3; c >= 0; --c)
    sheet.LoadCell(c, 0, *sheet.Cell(4, 0));
  for (int c = 0; c <= 4; ++c)
    EXPECT_EQ(sheet.AsText(c, 0), QStringLiteral("a text long enough to live on the heap")) << c;
}

TEST_F(WorkbookTest, CellReferencesRoundTripWithinExcelLimits) {
  // Columns count as letters in base 26 without a zero: AA is 1 * 26 + 1 = 27th, index 26.
  // XFD1048576 is the last cell of an Excel 2007 sheet.
  const struct {
    const char* Text;
    int Col, Row;
  } cases[] = {
      {"A1", 0, 0}, {"Z9", 25, 8}, {"AA10", 26, 9}, {"XFD1048576", 16383, 1048575}, {"$B$3", 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    int col = -1, row = -1;
    ASSERT_TRUE(ParseCellReference(QString::fromUtf8(c.Text), col, row));
    EXPECT_EQ(col, c.Col);
    EXPECT_EQ(row, c.Row);
    // Dollar signs are accepted on reading but not written, so $B$3 has no round trip.
    if (c.Text[0] != '$') EXPECT_EQ(CellReference(col, row), QString::fromUtf8(c.Text));
  }
  // Rows count from one, so A0 is refused. XFE1 and A1048577 lie one step past the limits, and
  // small letters are not accepted.
  for (const char* bad : {"", "A", "1", "A0", "XFE1", "A1048577", "a1", "A1B", "AAAAA1"}) {
    SCOPED_TRACE(bad);
    int col, row;
    EXPECT_FALSE(ParseCellReference(QString::fromUtf8(bad), col, row));
  }
}

// Both formats, read back by our readers and by xlrd / openpyxl.
class WorkbookFormatTest : public WorkbookTest,
                           public ::testing::WithParamInterface<const char*> {};

// The parameter is a file name, and its extension alone chooses the format for both saving and
// loading.
TEST_P(WorkbookFormatTest, WrittenWorkbookReadsBackTheSameEverywhere) {
  const QString fileName = File(QString::fromUtf8(GetParam()));
  TWorkbook workbook;
  FillSample(workbook);
  QString error;
  ASSERT_TRUE(workbook.SaveToFile(fileName, &error)) << error.toStdString();

  TWorkbook own;
  ASSERT_TRUE(own.LoadFromFile(fileName, &error)) << error.toStdString();
  ASSERT_EQ(own.SheetNames(), workbook.SheetNames());
  const QJsonDocument peer = RunPeer({QStringLiteral("cells"), fileName});
  ASSERT_EQ(peer.array().size(), 2);
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    QString peerName;
    // The expected list comes from the workbook in memory, fills included, and not from a file, so
    // an error shared by writer and reader still shows against the script's view.
    QStringList expected = OwnCells(workbook.Sheet(s));
    EXPECT_EQ(PeerCells(peer, s, &peerName), expected);
    EXPECT_EQ(peerName, workbook.Sheet(s)->Name());
    // Our readers take values, not formats.
    QStringList plain = expected.filter(QRegularExpression(QStringLiteral("^(?!C3=)")));
    // The filter above drops C3, which has a fill and no value and so is no cell to our readers.
    // This line strips the fills from the rest: "A3=number:42#FFFBF0" becomes "A3=number:42".
    plain.replaceInStrings(QRegularExpression(QStringLiteral("#[0-9A-F]{6}$")), QString());
    EXPECT_EQ(OwnCells(own.Sheet(s)), plain);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, WorkbookFormatTest,
                         ::testing::Values("sample.xls", "sample.xlsx"));

// One list of writes goes to two receivers, a whole workbook and a row writer, through a pair of
// functions taking sheet, column, row and value. Comparing the packages part by part then proves
// that both write the same bytes.
TEST_F(WorkbookTest, RowByRowWritesTheSamePackageAsTheWholeWorkbook) {
  // Sheets taking turns, texts of every kind, an empty text, numbers of every size and the
  // non-finite ones (written as their text), an empty sheet between.
  const auto fill = [](const std::function<void(int, int, int, const QString&)>& AText,
                       const std::function<void(int, int, int, double)>& ANumber) {
    AText(0, 0, 0, QStringLiteral("Name"));
    AText(0, 1, 0, QStringLiteral("Grüße € <&> \"q\" 日本"));
    AText(0, 2, 0, QString());
    AText(2, 0, 0, QStringLiteral("Year"));
    ANumber(2, 1, 0, 2011);
    ANumber(0, 0, 1, 1.5);
    ANumber(0, 1, 1, -1234567.125);
    ANumber(0, 2, 1, 1e-300);
    // The sum is not 0.3 but 0.30000000000000004, so a writer that shortens its digits would
    // change the value.
    ANumber(0, 3, 1, 0.1 + 0.2);
    ANumber(0, 5, 1, std::numeric_limits<double>::infinity());
    ANumber(0, 6, 1, std::nan(""));
    // Texts at the edges of what goes out as it stands, between rows that go out plainly, and
    // a row whose cells come right to left.
    const char* const texts[] = {" lead", "trail ",  "ctl\x01x",  "del\x7f", "ü end",
                                 "end ü", "a&b<c>d", "'q' \"d\"", "x",       "Z_y"};
    int row = 1;
    for (const char* text : texts) {
      // Each text stands alone in its row with a plain number in column AB, so a text needing
      // special care is followed at once by a cell that does not.
      AText(2, 0, row, QString::fromUtf8(text));
      ANumber(2, 27, row, row);
      ++row;
    }
    // Column 702 is AAA, the first with three letters. Column D then comes after it, so the writer
    // has to sort within the row it is building.
    ANumber(2, 702, row, 1);
    ANumber(2, 3, row, 2);
    // D is set twice in the same row, and the later value, 3, has to win as it does in a sheet
    // held in memory.
    ANumber(2, 3, row, 3);
    ++row;
    // The values lie around the points where number formatting moves between fixed and exponent
    // form, with negative zero and the smallest positive double, 5e-324, among them.
    const double numbers[] = {1e15,
                              1e16,
                              1e17,
                              123456789012345678.0,
                              1e-5,
                              0.0001,
                              -0.0,
                              5e-324,
                              1.2345678901234567e300,
                              9.999999999999999e22,
                              0.30000000000000004,
                              2.5,
                              -98765.4321};
    for (const double number : numbers) {
      ANumber(2, 1, row, number);
      AText(2, 2, row, QStringLiteral("n"));
      ++row;
    }
    // Short digits and long ones, over the range of fixed and exponent forms.
    for (int exponent = -22; exponent <= 22; ++exponent) {
      // Over these 45 powers of ten the first column has a short run of digits and the other two
      // have long ones.
      const double scale = std::pow(10.0, exponent);
      ANumber(2, 1, row, 9.87654321 * scale);
      ANumber(2, 2, row, -scale / 3);
      ANumber(2, 3, row, 8.5 * scale + scale / 7);
      ++row;
    }
    // Row 1000 comes after a long gap, and the rows skipped must leave no trace that differs
    // between the two writers.
    AText(2, 0, 999, QStringLiteral("tab\there"));
    // XFD1048576 is the last cell a sheet can have, so the reference at its longest is written
    // too.
    ANumber(0, 16383, 1048575, 7);
  };
  TWorkbook whole;
  whole.ClearSheets();
  for (const char* name : {"Quarter-Data", "Empty", "Year-Data"})
    whole.AddSheet(QString::fromUtf8(name));
  // The row writer takes from this workbook the sheets and their names. It stays without cells,
  // because a shape that holds some is refused.
  TWorkbook shape;
  shape.ClearSheets();
  for (const QString& name : whole.SheetNames())
    shape.AddSheet(name);
  fill([&](int S, int C, int R, const QString& T) { whole.Sheet(S)->SetText(C, R, T); },
       [&](int S, int C, int R, double V) { whole.Sheet(S)->SetNumber(C, R, V); });
  const QString wholeFile = File(QStringLiteral("whole.xlsx"));
  QString error;
  ASSERT_TRUE(whole.SaveToFile(wholeFile, &error)) << error.toStdString();

  TXLSXRowWriter writer(shape);
  // A constructor has no result to return, so a shape it cannot use shows in Error().
  ASSERT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();
  fill([&](int S, int C, int R, const QString& T) { EXPECT_TRUE(writer.SetText(S, C, R, T)); },
       [&](int S, int C, int R, double V) { EXPECT_TRUE(writer.SetNumber(S, C, R, V)); });
  QByteArray data;
  // Finish hands over the finished package as bytes and writes no target file; storing them is the
  // caller's part.
  ASSERT_TRUE(writer.Finish(data, &error)) << error.toStdString();
  const QString rowsFile = File(QStringLiteral("rows.xlsx"));
  WriteBytes(rowsFile, data);

  // Every part the same to the byte, but the time it was made.
  const QJsonObject entries = RunPeer({QStringLiteral("entries"), wholeFile, rowsFile}).object();
  // The loop also passes when no part changed, as happens when both packages carry the same time.
  for (const QJsonValue& changed : entries.value(QStringLiteral("changed")).toArray())
    EXPECT_EQ(changed.toString(), QStringLiteral("docProps/core.xml"));
  EXPECT_TRUE(entries.value(QStringLiteral("added")).toArray().isEmpty());
  EXPECT_TRUE(entries.value(QStringLiteral("removed")).toArray().isEmpty());
  // A failed run of the script gives empty lists, and the checks above would pass on them. Asking
  // for ten equal parts makes sure a real comparison took place.
  EXPECT_GE(entries.value(QStringLiteral("same")).toArray().size(), 10);
  TWorkbook readRows, readWhole;
  ASSERT_TRUE(readRows.LoadFromFile(rowsFile, &error)) << error.toStdString();
  ASSERT_TRUE(readWhole.LoadFromFile(wholeFile, &error)) << error.toStdString();
  EXPECT_EQ(readRows.SheetNames(), whole.SheetNames());
  for (int s = 0; s < 3; ++s)
    EXPECT_EQ(OwnCells(readRows.Sheet(s)), OwnCells(readWhole.Sheet(s))) << s;
  // Ten cells are set on this sheet and nine come back: the empty text in C1 is no cell to the
  // reader.
  EXPECT_EQ(OwnCells(readRows.Sheet(0)).size(), 9);
}

TEST_F(WorkbookTest, RowByRowRefusesWhatItCannotWriteInPlace) {
  TWorkbook shape;
  // Each Write ends with a call that has to be refused. In the cases joined by && the first call
  // must succeed, or the error would name another cell than the expected one.
  const struct {
    const char* Case;
    std::function<bool(TXLSXRowWriter&)> Write;
    bool SharedStrings;
    const char* ErrorPart;
  } cases[] = {
      {"a row before the last",
       [](TXLSXRowWriter& W) { return W.SetNumber(0, 0, 2, 1) && W.SetNumber(0, 0, 1, 1); }, false,
       "cell A2"},
      {"a text read as an escaped character",
       [](TXLSXRowWriter& W) {
         // This is the one refusal in the table for which NeedsSharedStrings is true. A caller can
         // tell by it that the text itself is legal and needs the other way of storing it.
         return W.SetText(0, 0, 0, QStringLiteral("a")) &&
                W.SetText(0, 1, 0, QStringLiteral("_x0041_"));
       },
       true, "cell B1"},
      {"a text too long",
       [](TXLSXRowWriter& W) { return W.SetText(0, 2, 3, QString(32768, QLatin1Char('t'))); },
       false, "32767"},
      {"beyond the columns",
       [](TXLSXRowWriter& W) { return W.SetNumber(0, WorkbookMaxCols, 0, 1); }, false, "Sheet1"},
      {"no such sheet", [](TXLSXRowWriter& W) { return W.SetNumber(1, 0, 0, 1); }, false,
       "sheet 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TXLSXRowWriter writer(shape);
    EXPECT_FALSE(c.Write(writer));
    // The flag is checked in each case, so a plain mistake such as a wrong sheet index is not
    // reported as a need for shared strings.
    EXPECT_EQ(writer.NeedsSharedStrings(), c.SharedStrings);
    EXPECT_TRUE(writer.Error().contains(QString::fromUtf8(c.ErrorPart)))
        << writer.Error().toStdString();
    // Nothing more goes in, and no package comes out.
    EXPECT_FALSE(writer.SetNumber(0, 0, 9, 1));
    QByteArray data;
    QString error;
    EXPECT_FALSE(writer.Finish(data, &error));
    // Finish passes on the error that stopped the writer and does not report one of its own, so
    // the cause survives to the end.
    EXPECT_EQ(error, writer.Error());
  }
  // A shape with cells in it is refused when the writer is built, since rows reach this writer
  // through its own calls. Without the refusal the cell in A1 could be lost unnoticed.
  shape.Sheet(0)->SetNumber(0, 0, 1);
  TXLSXRowWriter filled(shape);
  EXPECT_FALSE(filled.Error().isEmpty());
  EXPECT_FALSE(filled.SetNumber(0, 0, 1, 1));
}

TEST_F(WorkbookTest, RowsCutShortByAFileSizeLimitFailTheWriteAndKeepTheOldFile) {
  // 50,000 rows outgrow the limit in the files the rows pass through; what would come of the
  // first of them packs small enough to pass under it.
  constexpr int rows = 50000;
  // Unpacked, 50,000 rows of three cells are far larger than 64 KB, so the limit strikes while
  // rows are being stored and not at the final file.
  constexpr qint64 limit = 64 * 1024;
  const auto fill = [](const std::function<void(int, int, const QString&)>& AText,
                       const std::function<void(int, int, double)>& ANumber) {
    for (int r = 0; r < rows; ++r) {
      AText(0, r, QStringLiteral("EX.Series%1").arg(r));
      ANumber(1, r, r * 1.25);
      ANumber(2, r, -r / 3.0);
    }
  };
  const QString fileName = File(QStringLiteral("report.xlsx"));
  const struct {
    const char* Case;
    std::function<bool(QString&)> Write;
  } cases[] = {
      {"a row at a time",
       [&](QString& AError) {
         // The limit is a local object and lives until the lambda returns, so it spans the rows,
         // Finish and the write of the result.
         const TFileSizeLimit cut(limit);
         TWorkbook shape;
         shape.Sheet(0)->SetName(QStringLiteral("Year-Data"));
         TXLSXRowWriter writer(shape);
         // The results of the calls are ignored here on purpose of the check: a row that could not
         // be stored has to make Finish fail even if nobody looked at it earlier.
         fill([&](int C, int R, const QString& T) { writer.SetText(0, C, R, T); },
              [&](int C, int R, double V) { writer.SetNumber(0, C, R, V); });
         QByteArray data;
         // The && keeps the target from being touched once Finish has failed.
         return writer.Finish(data, &AError) && WriteFileAtomically(fileName, data, &AError);
       }},
      {"the whole workbook",
       [&](QString& AError) {
         const TFileSizeLimit cut(limit);
         TWorkbook workbook;
         workbook.Sheet(0)->SetName(QStringLiteral("Year-Data"));
         fill([&](int C, int R, const QString& T) { workbook.Sheet(0)->SetText(C, R, T); },
              [&](int C, int R, double V) { workbook.Sheet(0)->SetNumber(C, R, V); });
         return workbook.SaveToFile(fileName, &AError);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    WriteBytes(fileName, "old report");
    QString error;
    EXPECT_FALSE(c.Write(error));
    // Both ways of writing have to give the same message, and it names the sheet, which is why the
    // lambdas rename Sheet1 first.
    EXPECT_TRUE(
        error.contains(QStringLiteral("sheet \"Year-Data\": its rows could not be written")))
        << error.toStdString();
    EXPECT_EQ(ReadBytes(fileName), QByteArray("old report"));
  }
}

TEST_F(WorkbookTest, TheLargestNumbersReadBackFromEveryWriter) {
  // The largest double leaves no room for rounding: cut to 15 digits it would be
  // 1.79769313486232e308, which is past the range and reads back as infinity.
  const double largest = std::numeric_limits<double>::max();
  const double values[] = {largest, -largest, 1.5e308};
  const struct {
    const char* Case;
    std::function<bool(const QString&, QString&)> Write;
  } writers[] = {
      {"whole xlsx",
       [&](const QString& AFile, QString& AError) {
         TWorkbook workbook;
         for (int i = 0; i < 3; ++i)
           workbook.Sheet(0)->SetNumber(i, 0, values[i]);
         return workbook.SaveToFile(AFile + QStringLiteral(".xlsx"), &AError);
       }},
      {"xls",
       [&](const QString& AFile, QString& AError) {
         TWorkbook workbook;
         for (int i = 0; i < 3; ++i)
           workbook.Sheet(0)->SetNumber(i, 0, values[i]);
         return workbook.SaveToFile(AFile + QStringLiteral(".xls"), &AError);
       }},
      {"xlsx a row at a time",
       [&](const QString& AFile, QString& AError) {
         // The braces matter: with round brackets the line would declare a function. The temporary
         // workbook, with its one sheet, ends with this statement, so the writer cannot lean on it
         // later.
         TXLSXRowWriter writer{TWorkbook()};
         for (int i = 0; i < 3; ++i)
           writer.SetNumber(0, i, 0, values[i]);
         QByteArray data;
         return writer.Finish(data, &AError) &&
                WriteFileAtomically(AFile + QStringLiteral(".xlsx"), data, &AError);
       }},
  };
  int n = 0;
  for (const auto& w : writers) {
    SCOPED_TRACE(w.Case);
    // Each writer gets its own number, so the test for an .xls file below cannot find one left by
    // another case.
    const QString file = File(QStringLiteral("largest%1").arg(++n));
    QString error;
    ASSERT_TRUE(w.Write(file, error)) << error.toStdString();
    TWorkbook read;
    const QString written = QFileInfo::exists(file + QStringLiteral(".xls"))
                                ? file + QStringLiteral(".xls")
                                : file + QStringLiteral(".xlsx");
    ASSERT_TRUE(read.LoadFromFile(written, &error)) << error.toStdString();
    for (int i = 0; i < 3; ++i) {
      double value = 0;
      EXPECT_TRUE(read.Sheet(0)->AsFloat(i, 0, value)) << i;
      // The comparison is exact, since a difference in the last digit already means that too few
      // digits were written.
      EXPECT_EQ(value, values[i]) << i;
    }
  }
}

TEST_F(WorkbookTest, AnEmptyTextIsNoCellOfAnXls) {
  TWorkbook workbook;
  workbook.Sheet(0)->SetText(0, 0, QString());
  workbook.Sheet(0)->SetText(1, 0, QStringLiteral("B"));
  QString error;
  ASSERT_TRUE(workbook.SaveToFile(File(QStringLiteral("empty.xls")), &error))
      << error.toStdString();
  TWorkbook own;
  ASSERT_TRUE(own.LoadFromFile(File(QStringLiteral("empty.xls")), &error)) << error.toStdString();
  // The empty text was set as a cell in memory but is not found after reading. B1 beside it shows
  // that the rest of the row is unharmed.
  EXPECT_EQ(own.Sheet(0)->CellKind(0, 0), TWorkbookCellKind::Empty);
  EXPECT_EQ(own.Sheet(0)->AsText(1, 0), QStringLiteral("B"));
}

TEST_F(WorkbookTest, XlsStringTableSpansContinueRecords) {
  // Long and many strings push the shared string table over several records, with strings
  // split across record boundaries in both one-byte and two-byte form.
  TWorkbook workbook;
  TWorksheet* sheet = workbook.Sheet(0);
  QStringList texts;
  // The odd texts contain an omega and need two bytes per character, while the even ones fit in
  // one. Repeating them one to seven times varies the lengths, so record ends fall at many
  // different points in a string.
  for (int i = 0; i < 3000; ++i)
    texts << (i % 2 ? QStringLiteral("wide Ω %1 ").arg(i) : QStringLiteral("plain %1 ").arg(i))
                 .repeated(1 + i % 7);
  // Both texts take about 16,000 bytes, 16,000 characters of one byte and 8,000 of two. A BIFF8
  // record holds at most 8,224 bytes of data, so each has to be split.
  texts << QString(16000, QLatin1Char('x')) << QString(8000, QChar(0x20AC));
  for (int i = 0; i < texts.size(); ++i)
    sheet->SetText(i % 3, i / 3, texts.at(i));
  const QString fileName = File(QStringLiteral("strings.xls"));
  QString error;
  ASSERT_TRUE(workbook.SaveToFile(fileName, &error)) << error.toStdString();
  TWorkbook own;
  ASSERT_TRUE(own.LoadFromFile(fileName, &error)) << error.toStdString();
  for (int i = 0; i < texts.size(); ++i)
    ASSERT_EQ(own.Sheet(0)->AsText(i % 3, i / 3), texts.at(i)) << i;
  const QStringList peer = PeerCells(RunPeer({QStringLiteral("cells"), fileName}), 0);
  ASSERT_EQ(peer.size(), texts.size());
  // The last of the 3,002 texts has index 3001, so it stands in column 3001 % 3 = 1 and row 3001 /
  // 3 = 1000, which is B1001. EXPECT_TRUE on the comparison keeps a failure from printing
  // thousands of characters.
  EXPECT_TRUE(peer.last() == CellReference((texts.size() - 1) % 3, int(texts.size() - 1) / 3) +
                                 QStringLiteral("=text:") + texts.last());

  // A text over three records: xlrd reads it; freexl 1.0.6 cannot and says so.
  TWorkbook longText;
  longText.Sheet(0)->SetText(0, 0, QString(WorkbookMaxTextLength, QLatin1Char('y')));
  const QString longName = File(QStringLiteral("long.xls"));
  ASSERT_TRUE(longText.SaveToFile(longName, &error)) << error.toStdString();
  EXPECT_TRUE(
      PeerCells(RunPeer({QStringLiteral("cells"), longName}), 0) ==
      QStringList{QStringLiteral("A1=text:") + QString(WorkbookMaxTextLength, QLatin1Char('y'))});
  EXPECT_FALSE(own.LoadFromFile(longName, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("long.xls")));
}

TEST_F(WorkbookTest, LargeXlsNeedsExtraFatSectors) {
  // Over 109 FAT sectors: the header's table is full and DIFAT sectors follow.
  TWorkbook workbook;
  TWorksheet* sheet = workbook.Sheet(0);
  // This fills the 65,536 rows an .xls sheet can have, and each cell gets a number of its own, so
  // a sector read out of order would show as a wrong value.
  for (int r = 0; r < 65536; ++r)
    for (int c = 0; c < 8; ++c)
      sheet->SetNumber(c, r, r * 8 + c);
  const QString fileName = File(QStringLiteral("large.xls"));
  QString error;
  ASSERT_TRUE(workbook.SaveToFile(fileName, &error)) << error.toStdString();
  // The header has room for 109 FAT sectors, each with 128 entries for sectors of 512 bytes. That
  // covers 7,143,424 bytes, so a file larger than this must have the extra table.
  EXPECT_GT(QFileInfo(fileName).size(), 109 * 128 * 512);
  TWorkbook own;
  ASSERT_TRUE(own.LoadFromFile(fileName, &error)) << error.toStdString();
  EXPECT_EQ(own.Sheet(0)->CellCount(), 65536 * 8);
  double value = 0;
  // The very last cell, H65536, lies at the end of the sector chain and holds 65535 * 8 + 7 =
  // 524287.
  EXPECT_TRUE(own.Sheet(0)->AsFloat(7, 65535, value));
  EXPECT_EQ(value, 65535.0 * 8 + 7);
}

TEST_F(WorkbookTest, CompoundFileOfSmallStreamIsPaddedToFullSectors) {
  // The compound format keeps streams under 4,096 bytes in a separate small-block area. Padding
  // 100 bytes to 4,096 lets the stream use ordinary sectors, and the file comes to 11 * 512 =
  // 5,632 bytes.
  const QByteArray file = BuildCompoundFile(QStringLiteral("Workbook"), QByteArray(100, 'x'));
  // Header, 8 stream sectors (padded to 4096 bytes), one directory and one FAT sector.
  EXPECT_EQ(file.size(), 512 * (1 + 8 + 1 + 1));
  EXPECT_TRUE(file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
}

TEST_F(WorkbookTest, WritesThatCannotSucceedFailBeforeTouchingTheFile) {
  const QString fileName = File(QStringLiteral("kept.xls"));
  WriteBytes(fileName, "old content");
  // The places in the errors are cell names, counted from one: column index 256 and row index 3
  // give IW4, one column past IV, the last one of an .xls. The second sheet named SHEET1 clashes
  // with Sheet1 although the case differs.
  const struct {
    const char* Case;
    std::function<void(TWorkbook&)> Setup;
    const char* ErrorPart;
  } cases[] = {
      {"no sheet", [](TWorkbook& W) { W.ClearSheets(); }, "no sheet"},
      {"bad sheet name", [](TWorkbook& W) { W.Sheet(0)->SetName(QStringLiteral("a/b")); },
       "sheet \"a/b\""},
      {"long sheet name", [](TWorkbook& W) { W.Sheet(0)->SetName(QString(32, QLatin1Char('n'))); },
       "31 characters"},
      {"duplicate sheet", [](TWorkbook& W) { W.AddSheet(QStringLiteral("SHEET1")); }, "two sheets"},
      {"beyond XLS columns", [](TWorkbook& W) { W.Sheet(0)->SetNumber(256, 3, 1); }, "cell IW4"},
      {"beyond XLS rows", [](TWorkbook& W) { W.Sheet(0)->SetNumber(0, 65536, 1); }, "cell A65537"},
      {"text too long",
       [](TWorkbook& W) { W.Sheet(0)->SetText(1, 1, QString(32768, QLatin1Char('t'))); },
       "cell B2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TWorkbook workbook;
    c.Setup(workbook);
    QString error;
    EXPECT_FALSE(workbook.SaveToFile(fileName, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.ErrorPart))) << error.toStdString();
    // The message opens with the path in the platform's own notation, so a user can tell which
    // file it is about.
    EXPECT_TRUE(error.startsWith(QDir::toNativeSeparators(fileName))) << error.toStdString();
    EXPECT_EQ(ReadBytes(fileName), QByteArray("old content"));
  }
  TWorkbook workbook;
  QString error;
  EXPECT_FALSE(workbook.SaveToFile(File(QStringLiteral("missing/folder.xlsx")), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("folder.xlsx")));
  // The kept file has to be the sole one in the directory, so no temporary file of a failed save
  // may remain.
  EXPECT_EQ(QDir(HomePath()).entryList(QDir::Files), QStringList{QStringLiteral("kept.xls")});
}

TEST_F(WorkbookTest, BadInputGivesErrorNamingFileAndPlaceAndKeepsWorkbook) {
  TWorkbook sample;
  FillSample(sample);
  const QString goodXls = File(QStringLiteral("good.xls"));
  const QString goodXlsx = File(QStringLiteral("good.xlsx"));
  QString error;
  ASSERT_TRUE(sample.SaveToFile(goodXls, &error));
  ASSERT_TRUE(sample.SaveToFile(goodXlsx, &error));
  const QByteArray xls = ReadBytes(goodXls);
  const QByteArray xlsx = ReadBytes(goodXlsx);
  // The stream entry of the directory claims a name longer than its field.
  QByteArray badDirectory = xls;
  // Offset 48 of the header holds the number of the first directory sector. The header itself
  // fills the first 512 bytes, so sector n begins at (n + 1) * 512.
  const qsizetype directory = (qFromLittleEndian<quint32>(xls.constData() + 48) + 1) * 512;
  // Directory entries are 128 bytes long and the root comes first, so the stream's entry begins at
  // 128. Its name length is the two bytes at offset 64; both set to FF give 65,535, while the name
  // field has 64 bytes.
  badDirectory[directory + 128 + 64] = char(0xFF);
  badDirectory[directory + 128 + 65] = char(0xFF);
  // The stream's sector chain loops back on itself.
  QByteArray loopingChain = xls;
  // Offset 76 is the first entry of the header's list of FAT sectors, and the same sum turns it
  // into a file position.
  const qsizetype fat = (qFromLittleEndian<quint32>(xls.constData() + 76) + 1) * 512;
  // FAT entries are four bytes long, so offset 4 is the entry of sector 1. Zero there makes sector
  // 0 follow sector 1, and a reader going along the chain without a bound would go round for ever.
  loopingChain[fat + 4] = 0;
  loopingChain[fat + 5] = loopingChain[fat + 6] = loopingChain[fat + 7] = 0;

  // An empty ErrorParts means that the wording is left open: the read must still fail with a
  // message that begins with the path. In the broken sector table, 436 bytes of FF cover the
  // header's 109 entries of four bytes each.
  const struct {
    const char* Case;
    QString Source; // a fixture, or empty for Bytes
    QByteArray Bytes;
    QStringList ErrorParts;
  } cases[] = {
      {"xlsx cut in half", {}, xlsx.left(xlsx.size() / 2), {QStringLiteral("zip")}},
      {"xlsx cut at the end", {}, xlsx.left(xlsx.size() - 10), {QStringLiteral("zip")}},
      {"xls cut in half", {}, xls.left(xls.size() / 2), {}},
      {"xls header only", {}, xls.left(512), {}},
      {"xls with broken sector table",
       {},
       xls.left(76) + QByteArray(436, '\xFF') + xls.mid(512),
       {}},
      {"xls directory name too long", {}, badDirectory, {QStringLiteral("directory entry")}},
      {"xls sector chain loops", {}, loopingChain, {QStringLiteral("stream chain")}},
      // An unused root entry whose name runs far past its field (a damaged file found by fuzzing).
      {"xls root entry unused with long name",
       FixturePath(QStringLiteral("xls_unused_root_with_long_name.xls")),
       {},
       {QStringLiteral("directory entry")}},
      {"neither format",
       {},
       QByteArray("Name;Value\r\n"),
       {QStringLiteral("not an Excel workbook")}},
      {"empty file", {}, QByteArray(), {QStringLiteral("empty")}},
      {"malformed sheet xml",
       FixturePath(QStringLiteral("xlsx_malformed_sheet_xml.xlsx")),
       {},
       {QStringLiteral("xl/worksheets/sheet1.xml, line 5")}},
      {"bad shared string index",
       FixturePath(QStringLiteral("xlsx_bad_shared_string_index.xlsx")),
       {},
       {QStringLiteral("sheet \"Broken\""), QStringLiteral("cell B2"), QStringLiteral("17")}},
      {"bad number",
       FixturePath(QStringLiteral("xlsx_bad_number.xlsx")),
       {},
       {QStringLiteral("cell C4"), QStringLiteral("12,5")}},
      {"missing sheet part",
       FixturePath(QStringLiteral("xlsx_missing_sheet_part.xlsx")),
       {},
       {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("missing")}},
      // Sizes the entries declare are checked before anything is inflated, and a part is held to
      // its declared size while it is.
      {"part declaring 3 GB",
       FixturePath(QStringLiteral("xlsx_sheet_declares_3_gb.xlsx")),
       {},
       {QStringLiteral("xl/worksheets/sheet1.xml: the part is too large")}},
      {"parts declaring 1200 MB",
       FixturePath(QStringLiteral("xlsx_parts_declare_1200_mb.xlsx")),
       {},
       {QStringLiteral("the package unpacks to more than 1024 MB")}},
      {"part holding more than it declares",
       FixturePath(QStringLiteral("xlsx_sheet_holds_more_than_declared.xlsx")),
       {},
       {QStringLiteral("xl/worksheets/sheet1.xml: the part is damaged")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    QString fileName = c.Source;
    if (fileName.isEmpty()) {
      // Packages cut short are stored under the name bad.xls too and must still give an error
      // about the zip. The reader therefore has to go by the content and not by the extension.
      fileName = File(QStringLiteral("bad.xls"));
      WriteBytes(fileName, c.Bytes);
    }
    TWorkbook workbook;
    // This cell is the witness: a read that fails halfway must not have replaced the sheets
    // already there.
    workbook.Sheet(0)->SetText(0, 0, QStringLiteral("kept"));
    // Here the name is set first and Read is called without one, while the other tests go through
    // LoadFromFile.
    workbook.SetFilename(fileName);
    QString readError;
    EXPECT_FALSE(workbook.Read(&readError));
    EXPECT_TRUE(readError.startsWith(QDir::toNativeSeparators(fileName)))
        << readError.toStdString();
    for (const QString& part : c.ErrorParts)
      EXPECT_TRUE(readError.contains(part)) << readError.toStdString();
    // ASSERT guards the next line, which would follow a null pointer if the sheet were gone.
    ASSERT_EQ(workbook.SheetCount(), 1);
    EXPECT_EQ(workbook.Sheet(0)->AsText(0, 0), QStringLiteral("kept"));
  }
  TWorkbook workbook;
  EXPECT_FALSE(workbook.LoadFromFile(File(QStringLiteral("nothing.xls")), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("not found")));
}

TEST_F(WorkbookTest, XlsOfAnotherWriterPassesTheStructureCheckAndReads) {
  // RK and NUMBER cells, shared strings, a boolean, a formula, a fill and a date (xlwt).
  const QString fileName = FixturePath(QStringLiteral("xls_written_by_another_program.xls"));
  QString error;
  // The structure check is called on its own first. If it were too strict for files of other
  // programs, this would show it apart from any trouble in the reading itself.
  EXPECT_TRUE(CheckXLSStructure(ReadBytes(fileName), error)) << error.toStdString();
  TWorkbook workbook;
  ASSERT_TRUE(workbook.LoadFromFile(fileName, &error)) << error.toStdString();
  ASSERT_EQ(workbook.SheetNames(), (QStringList{QStringLiteral("Werte"), QStringLiteral("Leer")}));
  const TWorksheet* sheet = workbook.Sheet(0);
  EXPECT_EQ(sheet->AsText(2, 0), QStringLiteral("Preise Ä€"));
  EXPECT_EQ(sheet->AsText(0, 39), QStringLiteral("2039"));
  EXPECT_EQ(sheet->AsText(1, 39), QStringLiteral("48.75"));
  // The text has 500 characters, enough to show that a long shared string arrives whole.
  EXPECT_EQ(sheet->AsText(0, 41), QStringLiteral("long ").repeated(100));
  EXPECT_EQ(sheet->AsText(1, 44), QStringLiteral("filled"));
  EXPECT_EQ(sheet->AsText(4, 45), QStringLiteral("2020-03-31")); // dates come as text
  double value = 0;
  EXPECT_TRUE(sheet->AsFloat(2, 3, value));
  EXPECT_DOUBLE_EQ(value, -1.0);
  // A sheet without cells still has to appear in the list, with its name and a count of zero.
  EXPECT_EQ(workbook.Sheet(1)->CellCount(), 0);
}

// LibreOffice keeps each formula's result in the file: the reader takes that result, a number,
// a truth value or an error code, on every sheet, and marks the cell as a formula's.
TEST_F(WorkbookTest, XlsFormulaCellsSavedByLibreOfficeReadAsTheirStoredResults) {
  TWorkbook workbook;
  QString error;
  ASSERT_TRUE(workbook.LoadFromFile(
      FixturePath(QStringLiteral("xls_formulas_saved_by_libreoffice.xls")), &error))
      << error.toStdString();
  ASSERT_EQ(workbook.SheetNames(),
            (QStringList{QStringLiteral("Values"), QStringLiteral("Second")}));
  // The odd-looking digits are not errors: 850.2 has no exact double, and printed with 17 digits
  // its nearest one is 850.20000000000005.
  EXPECT_EQ(OwnCells(workbook.Sheet(0)),
            (QStringList{QStringLiteral("A1=number:850.20000000000005"),
                         QStringLiteral("B1=number:858.702"), QStringLiteral("C1=error:#DIV/0!"),
                         QStringLiteral("D1=bool:TRUE"), QStringLiteral("E1=text:abc")}));
  EXPECT_EQ(OwnCells(workbook.Sheet(1)),
            QStringList{QStringLiteral("B1=number:1700.4000000000001")});
  // B1 is marked as a formula although its value looks like any other number, and A1, a constant,
  // is not.
  EXPECT_TRUE(workbook.Sheet(0)->Cell(1, 0)->Formula);
  EXPECT_FALSE(workbook.Sheet(0)->Cell(0, 0)->Formula);
}

TEST_F(WorkbookTest, ReaderTakesSharedRichInlineBooleanErrorAndCachedFormulaCells) {
  TWorkbook workbook;
  QString error;
  ASSERT_TRUE(workbook.LoadFromFile(
      FixturePath(QStringLiteral("xlsx_template_formulas_styles.xlsx")), &error))
      << error.toStdString();
  ASSERT_EQ(workbook.SheetNames(), (QStringList{QStringLiteral("Data"), QStringLiteral("Notes")}));
  // C2 ends in a carriage return, which the file stores as the escape _x000D_; the reader has to
  // decode it. Row 4 has no cells and so leaves no entry between A3 and A5.
  EXPECT_EQ(OwnCells(workbook.Sheet(0)),
            (QStringList{QStringLiteral("A1=text:Label"), QStringLiteral("B1=number:1.5"),
                         QStringLiteral("C1=number:3"), QStringLiteral("A2=text:Inline"),
                         QStringLiteral("B2=bool:TRUE"), QStringLiteral("C2=text:Rich text\r"),
                         QStringLiteral("A3=error:#N/A"), QStringLiteral("A5=number:2.5"),
                         QStringLiteral("A6=number:2.5")}));
  EXPECT_EQ(workbook.Sheet(0)->AsText(1, 1), QStringLiteral("TRUE"));
  EXPECT_EQ(OwnCells(workbook.Sheet(1)), QStringList{QStringLiteral("A1=text:Old text")});

  // Formula cells are known as such; a value set into one makes it a constant.
  QStringList formulas;
  workbook.Sheet(0)->ForEachCell([&](int ACol, int ARow, const TWorkbookCell& ACell) {
    if (ACell.Formula) formulas << CellReference(ACol, ARow);
  });
  EXPECT_EQ(formulas,
            (QStringList{QStringLiteral("C1"), QStringLiteral("A5"), QStringLiteral("A6")}));
  // Setting a value has to drop the mark along with the old result, or the cell would still pass
  // for a formula.
  workbook.Sheet(0)->SetNumber(2, 0, 4);
  EXPECT_FALSE(workbook.Sheet(0)->Cell(2, 0)->Formula);
}

TEST_F(WorkbookTest, PatchRewritesOnlyTheCellsSetAndKeepsOtherEntries) {
  const QString source = FixturePath(QStringLiteral("xlsx_template_formulas_styles.xlsx"));
  const QString target = File(QStringLiteral("patched.xlsx"));
  TWorkbook workbook;
  QString error;
  ASSERT_TRUE(workbook.LoadFromFile(source, &error)) << error.toStdString();
  TWorksheet* data = workbook.Sheet(0);
  data->SetNumber(2, 0, 42);                                 // C1: a formula cell becomes a value
  data->SetText(0, 1, QStringLiteral("New, text & <more>")); // A2: inline string replaced
  data->SetNumber(3, 0, -0.25);                              // D1: new cell behind the row's cells
  data->SetFillColor(3, 0, Cream);
  data->SetFillColor(1, 0, Estimated); // B1 keeps its value and number format, gains a fill
  data->SetText(1, 3, QStringLiteral(" spaced ")); // B4: a new row between rows 3 and 5
  data->SetNumber(0, 9, 7);                        // A10: a new last row
  data->ClearCell(0, 2);                           // A3: removed
  ASSERT_TRUE(workbook.SaveToFile(target, &error)) << error.toStdString();

  // The script compares the two packages entry by entry and sorts the names into changed, same,
  // added and removed.
  const QJsonObject entries = RunPeer({QStringLiteral("entries"), source, target}).object();
  auto names = [&](const char* AKey) {
    QStringList list;
    for (const QJsonValue& v : entries.value(QString::fromUtf8(AKey)).toArray())
      list << v.toString();
    return list;
  };
  // The three changes have their causes: C1 is no formula any more and leaves the calculation
  // chain, the two new fills need styles, and the cells themselves are in the sheet.
  EXPECT_EQ(names("changed"),
            (QStringList{QStringLiteral("xl/calcChain.xml"), QStringLiteral("xl/styles.xml"),
                         QStringLiteral("xl/worksheets/sheet1.xml")}));
  // The shared strings are among the untouched parts although texts were set, so a patch has to
  // put new texts into the sheet itself.
  EXPECT_EQ(names("same"),
            (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                         QStringLiteral("xl/_rels/workbook.xml.rels"),
                         QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/workbook.xml"),
                         QStringLiteral("xl/worksheets/sheet2.xml")}));
  EXPECT_TRUE(names("added").isEmpty());
  EXPECT_TRUE(names("removed").isEmpty());

  const QJsonDocument peer = RunPeer({QStringLiteral("cells"), target});
  // The order is part of the check: D1 must follow C1, row 4 must lie between rows 2 and 5, and
  // row 10 must come last. A5 and A6, which were not set, keep their stored results.
  const QStringList expected{
      QStringLiteral("A1=text:Label"),
      QStringLiteral("B1=number:1.5#CCE6E6"),
      QStringLiteral("C1=number:42"),
      QStringLiteral("D1=number:-0.25#FFFBF0"),
      QStringLiteral("A2=text:New, text & <more>"),
      QStringLiteral("B2=bool:TRUE"),
      QStringLiteral("C2=text:Rich text_x000D_"), // openpyxl leaves the escape
      QStringLiteral("B4=text: spaced "),
      QStringLiteral("A5=number:2.5"),
      QStringLiteral("A6=number:2.5"),
      QStringLiteral("A10=number:7")};
  EXPECT_EQ(PeerCells(peer, 0), expected);
  // A fill is added through a new style for the cell. That style has to carry over the number
  // format B1 had before.
  EXPECT_EQ(peer.array()
                .at(0)
                .toObject()
                .value(QStringLiteral("formats"))
                .toObject()
                .value(QStringLiteral("B1"))
                .toString(),
            QStringLiteral("#,##0.00"));

  TWorkbook reread;
  ASSERT_TRUE(reread.LoadFromFile(target, &error)) << error.toStdString();
  EXPECT_EQ(reread.Sheet(0)->AsText(2, 0), QStringLiteral("42"));
  // The cleared A3 reads as an empty string, so it was removed from the file and not just left
  // without a value.
  EXPECT_EQ(reread.Sheet(0)->AsText(0, 2), QString());
  EXPECT_EQ(reread.Sheet(0)->AsText(1, 3), QStringLiteral(" spaced "));

  // The file written is the base of the next patch.
  reread.Sheet(1)->SetText(1, 0, QStringLiteral("second"));
  const QString again = File(QStringLiteral("again.xlsx"));
  ASSERT_TRUE(reread.SaveToFile(again, &error)) << error.toStdString();
  const QJsonObject second = RunPeer({QStringLiteral("entries"), target, again}).object();
  // One cell set on the second sheet may change that sheet's part and nothing else, which shows
  // that the earlier patch is not applied again.
  EXPECT_EQ(second.value(QStringLiteral("changed")).toArray(),
            QJsonArray{QStringLiteral("xl/worksheets/sheet2.xml")});
}

TEST_F(WorkbookTest, PatchDropsAnEmptiedCalculationChain) {
  const QString source = FixturePath(QStringLiteral("xlsx_single_formula_calcchain.xlsx"));
  const QString target = File(QStringLiteral("nochain.xlsx"));
  TWorkbook workbook;
  QString error;
  ASSERT_TRUE(workbook.LoadFromFile(source, &error));
  // B1 holds the one formula of this workbook, so the value set here leaves the calculation chain
  // with no entry.
  workbook.Sheet(0)->SetNumber(1, 0, 5);
  ASSERT_TRUE(workbook.SaveToFile(target, &error)) << error.toStdString();
  const QJsonObject entries = RunPeer({QStringLiteral("entries"), source, target}).object();
  EXPECT_EQ(entries.value(QStringLiteral("removed")).toArray(),
            QJsonArray{QStringLiteral("xl/calcChain.xml")});
  // Removing the chain's part is not enough: its content type and its relationship have to go as
  // well, or the package would point at a part that is not there.
  EXPECT_EQ(entries.value(QStringLiteral("changed")).toArray(),
            (QJsonArray{QStringLiteral("[Content_Types].xml"),
                        QStringLiteral("xl/_rels/workbook.xml.rels"),
                        QStringLiteral("xl/worksheets/sheet1.xml")}));
  EXPECT_EQ(PeerCells(RunPeer({QStringLiteral("cells"), target}), 0),
            (QStringList{QStringLiteral("A1=number:2"), QStringLiteral("B1=number:5")}));
}

TEST_F(WorkbookTest, PatchRefusesToOverwriteASharedFormulaMaster) {
  const QString target = File(QStringLiteral("shared.xlsx"));
  WriteBytes(target, "old");
  TWorkbook workbook;
  QString error;
  ASSERT_TRUE(workbook.LoadFromFile(
      FixturePath(QStringLiteral("xlsx_template_formulas_styles.xlsx")), &error));
  // A5 is the master of a shared formula. In the file the master alone carries the formula's text
  // and the other cells refer to it, so overwriting it would take the formula away from them.
  workbook.Sheet(0)->SetNumber(0, 4, 1);
  EXPECT_FALSE(workbook.SaveToFile(target, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("cell A5"))) << error.toStdString();
  // The refusal has to come before the target is opened for writing, so the old bytes are still
  // there.
  EXPECT_EQ(ReadBytes(target), QByteArray("old"));
}

TEST_F(WorkbookTest, AddedSheetsArePatchedInWhileALostSheetWritesANewPackage) {
  const QString source = FixturePath(QStringLiteral("xlsx_template_formulas_styles.xlsx"));
  TWorkbook workbook;
  QString error;
  ASSERT_TRUE(workbook.LoadFromFile(source, &error));
  EXPECT_TRUE(workbook.CanPatchSource());
  // The text begins with an equals sign and must remain a text: the script has to report it as
  // such and not as a formula.
  workbook.InsertSheet(0, QStringLiteral("Front & <1>"))->SetText(0, 0, QStringLiteral("=A2"));
  workbook.AddSheet(QStringLiteral("Extra"))->SetText(0, 0, QStringLiteral("x"));
  EXPECT_TRUE(workbook.CanPatchSource());
  const QString target = File(QStringLiteral("added.xlsx"));
  ASSERT_TRUE(workbook.SaveToFile(target, &error)) << error.toStdString();
  const QJsonObject entries = RunPeer({QStringLiteral("entries"), source, target}).object();
  // New parts take the next free numbers after sheet1 and sheet2, although one of the sheets comes
  // first in the workbook. The order of the sheets is kept in xl/workbook.xml, not in the part
  // names.
  EXPECT_EQ(entries.value(QStringLiteral("added")).toArray(),
            (QJsonArray{QStringLiteral("xl/worksheets/sheet3.xml"),
                        QStringLiteral("xl/worksheets/sheet4.xml")}));
  EXPECT_EQ(entries.value(QStringLiteral("changed")).toArray(),
            (QJsonArray{QStringLiteral("[Content_Types].xml"),
                        QStringLiteral("xl/_rels/workbook.xml.rels"),
                        QStringLiteral("xl/workbook.xml")}));
  const QJsonDocument peer = RunPeer({QStringLiteral("cells"), target});
  ASSERT_EQ(peer.array().size(), 4);
  QString name;
  EXPECT_EQ(PeerCells(peer, 0, &name), QStringList{QStringLiteral("A1=text:=A2")});
  EXPECT_EQ(name, QStringLiteral("Front & <1>"));
  // The old second sheet now has index 2, as one sheet was put in front of it, and its content is
  // unchanged.
  EXPECT_EQ(PeerCells(peer, 2), QStringList{QStringLiteral("A1=text:Old text")});
  EXPECT_EQ(PeerCells(peer, 3, &name), QStringList{QStringLiteral("A1=text:x")});
  EXPECT_EQ(name, QStringLiteral("Extra"));

  // The package written is the base of the next write, which patches the added sheet's part.
  EXPECT_TRUE(workbook.CanPatchSource());
  // Index 3 is the sheet "Extra". After the save it has a part of its own, so this change needs to
  // touch sheet4.xml alone.
  workbook.Sheet(3)->SetNumber(1, 1, 2.5);
  const QString again = File(QStringLiteral("again.xlsx"));
  ASSERT_TRUE(workbook.SaveToFile(again, &error)) << error.toStdString();
  const QJsonObject second = RunPeer({QStringLiteral("entries"), target, again}).object();
  EXPECT_EQ(second.value(QStringLiteral("changed")).toArray(),
            QJsonArray{QStringLiteral("xl/worksheets/sheet4.xml")});
  EXPECT_EQ(PeerCells(RunPeer({QStringLiteral("cells"), again}), 3),
            (QStringList{QStringLiteral("A1=text:x"), QStringLiteral("B2=number:2.5")}));

  // A sheet of the package gone: a new package.
  workbook.DeleteSheet(2);
  // Adding sheets keeps patching possible and taking away one that the package holds does not, so
  // the next save builds the package from the cells in memory.
  EXPECT_FALSE(workbook.CanPatchSource());
  const QString fresh = File(QStringLiteral("fresh.xlsx"));
  ASSERT_TRUE(workbook.SaveToFile(fresh, &error)) << error.toStdString();
  EXPECT_EQ(RunPeer({QStringLiteral("cells"), fresh}).array().size(), 3);
}

TEST_F(WorkbookTest, ProgressHookBreaksAWriteOff) {
  // The writers call this hook as they go and stop when it returns true. The override is the
  // test's only way to break in at a known moment.
  class TCancelling : public TWorkbook {
  public:
    bool ProgressCanceled(int APos, int AMax) override {
      ++Calls;
      EXPECT_LE(APos, AMax);
      // The first call lets the write go on and the second stops it, so the break comes when work
      // has begun.
      return Calls > 1;
    }
    int Calls{0};
  };
  for (const char* name : {"cancel.xls", "cancel.xlsx"}) {
    SCOPED_TRACE(name);
    TCancelling workbook;
    // There must be enough rows for the hook to be called at least twice; with a single call the
    // save would succeed and the test would fail.
    for (int r = 0; r < 5000; ++r)
      workbook.Sheet(0)->SetNumber(0, r, r);
    QString error;
    EXPECT_FALSE(workbook.SaveToFile(File(QString::fromUtf8(name)), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Break by user"))) << error.toStdString();
    // A write broken off must leave no file under the target name, not even an incomplete one.
    EXPECT_FALSE(QFileInfo::exists(File(QString::fromUtf8(name))));
  }
}

} // namespace
