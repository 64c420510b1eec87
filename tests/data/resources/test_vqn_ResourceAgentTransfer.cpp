// Series through resource files: every layout a version describes is written, read back by us and
// by an independent reader, and compared; damaged and foreign input fails with its text and
// changes no file.
#include "DataFixture.h"
#include "FakeTimeData.h"
#include "WorkbookPeer.h"

#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Excel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reads a workbook with our own class into the same kind of map that the independent reader gives,
// so the two can be compared whole. Text gets the prefix "t:", which keeps the text "1" apart from
// the number 1.
TCellMap OwnCells(const QString& AFile) {
  TExcel2007 workbook;
  TCellMap cells;
  // An EXPECT, since an ASSERT can't be used in a function that returns a value. After a failed
  // load the comparison fails as well.
  EXPECT_TRUE(workbook.LoadFromFile(AFile));
  for (int i = 0; i < workbook.SheetCount(); ++i) {
    const TWorksheet* sheet = workbook.Sheet(i);
    // The callback passes the column first, while CellKey takes the row first.
    sheet->ForEachCell([&](int ACol, int ARow, const TWorkbookCell& ACell) {
      cells.insert(CellKey(sheet->Name(), ARow, ACol), ACell.Kind == TWorkbookCellKind::Number
                                                           ? NumberText(ACell.Number)
                                                           : QStringLiteral("t:") + ACell.Text);
    });
  }
  return cells;
}

// Where a value of series A is expected: a sheet (empty for text files) and a cell, or for text
// files the text line and field.
struct TPlace {
  // The quarter whose value of series A is looked up.
  const char* Period;
  const char* Sheet;
  // Counts from zero, for sheets as for text lines, while the block rows of a layout count from
  // one.
  int Row;
  int Col;
};

// One round trip case: the version's settings, the template to start from, the blocks of the two
// series, and two places where values of A must turn up in the file.
struct TLayout {
  const char* Name;
  int FileType;
  int Orientation;
  // The year of the first period in the file. Periods before it are not stored and read back
  // without a value.
  int VersionStart;
  // Counts from one: in "text columns" a start row of 2 puts 2000-Q1 on line index 1, below the
  // line of codes.
  int StartRow;
  // Counts from zero here; Configure turns it into the column letters the slot takes.
  int StartCol;
  // Zero keeps all values on one sheet. With quarters, 4 gives each year a sheet and 8 puts two
  // years on one.
  int ValuesPerSheet;
  // Empty cells between the periods of a year. With 1, the second quarter stands two cells after
  // the first, at column 3 instead of 2 when the block begins at column 1.
  int IntraYearSpan;
  // Empty cells added between two years. With 1 and a block at column 2, 2001-Q1 stands at 2 + 4 +
  // 1 = 7.
  int InterYearSpan;
  // Empty where sheets are found by their period, such as "2000-Q1"; otherwise the name of the
  // sheet that holds the first values.
  const char* FirstDataSheet;
  const char* Delimiter;
  const char* DecimalSeparator;
  // The template's sheets (workbooks) or text (text files); codes are written by the test.
  QStringList Sheets;
  // With codes, a series is found by its text in the file; without them, by the block's sheet, row
  // and column alone.
  bool ByCode;
  // Block positions of A and B: sheet, one-based row, zero-based column.
  const char* SheetA;
  int RowA;
  int ColA;
  const char* SheetB;
  int RowB;
  int ColB;
  TPlace Places[2];
};

// The places are worked out by hand from the settings. In "text rows" the start column is 3 and
// the file begins in 1998, so 2000-Q1 comes eight quarters later, in field 11. The text line test
// below uses the first entry by its index, so that one must stay in front.
const TLayout Layouts[] = {
    {"text rows", 1, 1,  1998, 1,   3,  0,
     0,           0, "", ",",  ".", {}, true,
     "",          1, 0,  "",   1,   0,  {{"2000-Q1", "", 0, 11}, {"2001-Q1", "", 0, 15}}},
    {"text columns",
     1,
     0,
     2000,
     2,
     0,
     0,
     0,
     0,
     "",
     ";",
     ",",
     {},
     true,
     "",
     1,
     0,
     "",
     1,
     0,
     {{"2000-Q1", "", 1, 0}, {"2001-Q1", "", 5, 0}}},
    {"xls columns by code",
     2,
     0,
     2000,
     1,
     0,
     0,
     0,
     0,
     "",
     ",",
     ".",
     {QStringLiteral("data")},
     true,
     "data",
     2,
     0,
     "data",
     2,
     0,
     {{"2000-Q1", "data", 1, 1}, {"2001-Q1", "data", 5, 1}}},
    {"xlsx rows with year gaps",
     3,
     1,
     2000,
     1,
     0,
     0,
     0,
     1,
     "",
     ",",
     ".",
     {QStringLiteral("data")},
     false,
     "data",
     3,
     2,
     "data",
     4,
     2,
     {{"2000-Q1", "data", 2, 2}, {"2001-Q1", "data", 2, 7}}},
    {"xls single-series sheets",
     2,
     0,
     2000,
     1,
     0,
     0,
     0,
     0,
     "",
     ",",
     ".",
     {QStringLiteral("A"), QStringLiteral("B")},
     false,
     "A",
     2,
     0,
     "B",
     2,
     0,
     {{"2000-Q1", "A", 1, 0}, {"2001-Q1", "A", 5, 0}}},
    {"xlsx a year per sheet with quarter gaps",
     3,
     1,
     2000,
     1,
     0,
     4,
     1,
     0,
     "",
     ",",
     ".",
     {QStringLiteral("notes"), QStringLiteral("2000-Q1"), QStringLiteral("2001-Q1")},
     false,
     "",
     2,
     1,
     "",
     3,
     1,
     {{"2000-Q2", "2000-Q1", 1, 3}, {"2001-Q1", "2001-Q1", 1, 1}}},
    {"xls two years per named sheet with year gaps",
     2,
     0,
     2000,
     1,
     0,
     8,
     0,
     2,
     "Y2000",
     ",",
     ".",
     {QStringLiteral("Y2000")},
     false,
     "",
     2,
     1,
     "",
     2,
     2,
     {{"2000-Q4", "Y2000", 4, 1}, {"2001-Q1", "Y2000", 7, 1}}},
};

// Lets GoogleTest name a failing case instead of printing the bytes of the struct.
void PrintTo(const TLayout& ALayout, std::ostream* AStream) {
  *AStream << ALayout.Name;
}

// Sets up a quarterly resource, a series package and a span from 1999 to 2001 for the transfer
// tests. A test sets the version's slots with Configure, makes its template or input file,
// registers it with UseEdition, and then moves series between the package and the file.
class TResourceFileTest : public TResourceFixture {
protected:
  void SetUp() override {
    // The base comes first, because the host and the span below need its time axis.
    TResourceFixture::SetUp();
    FHost = std::make_unique<TFakeTimeDataHost>(Time->Axis());
    FPackages = std::make_unique<TSeriesPackageList>(FHost.get());
    FPackage = FPackages->AddPackage();
    FSpan = std::make_unique<TTimeSpan>(nullptr, 20, Time->Axis());
    // Begins a year before the 2000 start that most layouts have, so reads also cover periods the
    // file does not hold.
    FSpan->SetSpan(EncodeDate(1999, 1, 1), EncodeDate(2001, 12, 31));
    DefineResource("7", "bbk", "1", FrequencyQuarter);
    MakeResourceManager();
    FResource = Resource(QStringLiteral("7"));
  }
  void TearDown() override {
    // Taken down in reverse: the packages hold a pointer to the host, and span and host use the
    // axis of the base fixture, which therefore goes last.
    FSpan.reset();
    FPackages.reset();
    FHost.reset();
    TResourceFixture::TearDown();
  }
  // The series is handed to the package on creation; the tests keep a plain pointer and don't
  // delete it.
  TSeries* NewSeries() {
    return FPackage->AddSeries(new TSeries(FPackage, QStringLiteral("1"), QString(), 1, 0,
                                           FrequencyQuarter, 2000, 0, 0, 0));
  }
  int Index(const char* APeriod) const {
    return Time->Axis()->TimeCodeToTimeIndex(QLatin1String(APeriod));
  }
  // Writes the settings through the slots as text. It must run before MakeTemplate, which takes
  // the file extension from the version and so from the file type.
  void Configure(const TLayout& ALayout) {
    const auto set = [this](const char* ABase, const QString& AValue) {
      VersionSlot(FResource, QLatin1String(ABase))->SetValue(AValue);
    };
    set("Resource File Type", QString::number(ALayout.FileType));
    set("Resource Orientation", QString::number(ALayout.Orientation));
    set("Resource Start Year", QString::number(ALayout.VersionStart));
    set("Resource Start Row", QString::number(ALayout.StartRow));
    set("Resource Start Col", TExcel2007::ColIndexToName(ALayout.StartCol));
    set("Resource Series Values Per Sheet", QString::number(ALayout.ValuesPerSheet));
    set("Resource Intra Year Span", QString::number(ALayout.IntraYearSpan));
    set("Resource Inter Year Span", QString::number(ALayout.InterYearSpan));
    set("Resource First Data Sheet", QLatin1String(ALayout.FirstDataSheet));
    set("Resource Delimiter", QLatin1String(ALayout.Delimiter));
    set("Resource Decimal Separator", QLatin1String(ALayout.DecimalSeparator));
  }
  // The file the resource's edition starts from: codes and sheets, no values.
  QString MakeTemplate(const TLayout& ALayout) {
    // The extension follows the version's file type. The name has an edition but no release, so a
    // file written later with a stamp gets a name of its own.
    const TVersionBlock* version = FResource->Version(0);
    const QString file =
        FResource->Folder() + QStringLiteral("/2012-Q3=bbk.") + version->FileExtension();
    if (ALayout.FileType == 1) {
      const QByteArray d = QByteArray(ALayout.Delimiter);
      // With orientation 1 a series is a line that starts with its code; otherwise the codes stand
      // side by side in the first line, each over its column.
      WriteText(file, ALayout.Orientation == 1 ? "A" + d + "\r\nB" + d + "\r\n"
                                               : "A" + d + "B" + d + "\r\n");
      return file;
    }
    TExcel2007 workbook;
    workbook.ClearSheets();
    for (const QString& sheet : ALayout.Sheets)
      workbook.AddSheet(sheet);
    if (ALayout.ByCode) {
      // Row index 1 is the second row, which matches the block row of 2 in the layout that works
      // by code.
      workbook.Sheet(0)->SetText(1, 0, QStringLiteral("A"));
      workbook.Sheet(0)->SetText(2, 0, QStringLiteral("B"));
    }
    EXPECT_TRUE(workbook.SaveToFile(file));
    return file;
  }
  // Each period gets a value of its own, so a value that lands one cell off is noticed. The second
  // quarter of 2001 is left without a value to bring a gap into every round trip.
  void Fill(TSeries* ASeries, double AOffset, double AStep) {
    for (int t = Index("1999-Q1"); t <= Index("2001-Q4"); ++t)
      ASeries->Cells(t).SetValue(AOffset + AStep * t);
    ASeries->Cells(Index("2001-Q2")).Invalidate();
  }

  std::unique_ptr<TFakeTimeDataHost> FHost;
  std::unique_ptr<TSeriesPackageList> FPackages;
  // Belongs to FPackages and is not released here.
  TSeriesPackage* FPackage{nullptr};
  std::unique_ptr<TTimeSpan> FSpan;
  TResourceAgent* FResource{nullptr};
};

class TResourceTransferTest : public TResourceFileTest,
                              public ::testing::WithParamInterface<TLayout> {};

// Loads the template, writes two series into the loaded content, saves it as a new release and
// checks that release twice: through ReadSeries and by looking at the file itself.
TEST_P(TResourceTransferTest, EveryLayoutRoundTrips) {
  const TLayout& layout = GetParam();
  Configure(layout);
  const QString original = MakeTemplate(layout);
  // Kept to show that writing a release leaves the file it started from as it was.
  const QByteArray originalBytes = ReadBytes(original);
  TTestEdition* edition = UseEdition(FResource, original);

  TTestBlock blockA;
  TTestBlock blockB;
  for (auto [block, sheet, row, col, code] :
       {std::tuple{&blockA, layout.SheetA, layout.RowA, layout.ColA, "A"},
        std::tuple{&blockB, layout.SheetB, layout.RowB, layout.ColB, "B"}}) {
    block->Sheet = QLatin1String(sheet);
    block->BlockRow = row;
    block->BlockCol = col;
    // An empty code makes the block's position decide.
    block->Code = layout.ByCode ? QLatin1String(code) : QString();
    block->EditionOf = edition;
  }
  // Values are divided by the scaling on writing and multiplied on reading, so B stands in the
  // file a thousand times larger than in the series.
  blockB.Scaling = 0.001;
  TSeries* a = NewSeries();
  TSeries* b = NewSeries();
  Fill(a, 100, 0.25);
  Fill(b, -2, 0.125);

  // The file has to be loaded first: WriteSeries changes the loaded content, and just the write
  // command further down puts it into a file.
  Send(FResource, msgReadResourceFile, 0, original);
  EXPECT_EQ(FResource->WriteSeries(a, &blockA, FSpan.get()), QString());
  EXPECT_EQ(FResource->WriteSeries(b, &blockB, FSpan.get()), QString());
  const QString written = FResource->Folder() +
                          QStringLiteral("/2012-Q3=bbk=2023-03-15 12-00-00.") +
                          FResource->Version(0)->FileExtension();
  Send(FResource, msgWriteResourceFile, 0, written);
  ASSERT_TRUE(QFileInfo(written).isFile()) << InfoTexts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(ReadBytes(original), originalBytes);

  // Read back by us.
  edition->File = written;
  TSeries* a2 = NewSeries();
  TSeries* b2 = NewSeries();
  EXPECT_EQ(FResource->ReadSeries(a2, &blockA, FSpan.get()), QString());
  EXPECT_EQ(FResource->ReadSeries(b2, &blockB, FSpan.get()), QString());
  for (int t = Index("1999-Q1"); t <= Index("2001-Q4"); ++t) {
    SCOPED_TRACE(Time->Axis()->TimeIndexToTimeCode(FrequencyQuarter, t, true).toStdString());
    // For a layout from 2000 the four quarters of 1999 must come back without a value. The one
    // from 1998 covers the whole span and never gets here.
    if (Time->Axis()->TimeIndexToYear(FrequencyQuarter, t) < layout.VersionStart) {
      EXPECT_TRUE(a2->Cells(t).Invalid());
      continue;
    }
    // A period without a value in the source is expected as NA, so the gap of 2001-Q2 must survive
    // the trip. The tolerance covers the scaling of B.
    EXPECT_TRUE(CellIs(a2->Cells(t), a->Cells(t).Valid() ? a->Cells(t).Value() : NA, 1e-9));
    EXPECT_TRUE(CellIs(b2->Cells(t), b->Cells(t).Valid() ? b->Cells(t).Value() : NA, 1e-9));
  }

  // Read by an independent reader: the values stand where the layout says.
  if (layout.FileType == 1) {
    // value() gives an empty entry for an index past the end, so a short file leads to a failed
    // comparison and not to a crash.
    const QStringList lines = QString::fromLatin1(ReadBytes(written)).split(QStringLiteral("\r\n"));
    for (const TPlace& place : layout.Places) {
      SCOPED_TRACE(place.Period);
      const QStringList fields = lines.value(place.Row).split(QLatin1Char(layout.Delimiter[0]));
      QString field = fields.value(place.Col);
      field.replace(QLatin1Char(layout.DecimalSeparator[0]), QLatin1Char('.'));
      EXPECT_DOUBLE_EQ(field.toDouble(), a->Cells(Index(place.Period)).Value());
    }
    return;
  }
  const TCellMap peer = PeerCells(written);
  // Both readers must see the same set of cells, which also catches a stray cell that neither list
  // of places mentions.
  EXPECT_EQ(peer, OwnCells(written));
  for (const TPlace& place : layout.Places) {
    SCOPED_TRACE(place.Period);
    EXPECT_EQ(peer.value(CellKey(QLatin1String(place.Sheet), place.Row, place.Col)),
              NumberText(a->Cells(Index(place.Period)).Value()));
  }
  // A missing value is written as "NA"; B is written in its scaled unit.
  const double b2000 = b->Cells(Index("2000-Q1")).Value() / 0.001;
  EXPECT_TRUE(peer.values().contains(QStringLiteral("t:NA")));
  EXPECT_TRUE(peer.values().contains(NumberText(b2000)));
}

// A text line along rows: each number of the span's periods times the scaling, exactly; an entry
// that is no number, or none past the line's end, leaves its cell without a value, and cells
// outside the span keep theirs. A line with every number there and one with gaps both.
TEST_F(TResourceFileTest, ATextLineWritesItsNumbersScaledIntoTheSpanOnly) {
  // Lines hold series here, with the first value in field 3 and the first period 1998-Q1.
  Configure(Layouts[0]);
  const QString file = FResource->Folder() + QStringLiteral("/2012-Q3=bbk.") +
                       FResource->Version(0)->FileExtension();
  // Three entries before the first period (1998-Q1); sixteen quarters to 2001-Q4.
  QByteArray full = "A,x,x,";
  QByteArray gaps = "B,x,x,";
  for (int q = 0; q < 16; ++q) {
    // The last term makes the numbers jump (100.00, 92.75, 85.50, 100.75), so a shifted read can't
    // pass for a correct one. Two decimals hold each of them exactly.
    const QByteArray number = QByteArray::number(100 + 0.25 * q - 7.5 * (q % 3), 'f', 2);
    full += number + ',';
    // No number at 2000-Q2; the line ends after 2001-Q2.
    if (q < 14) gaps += (q == 9 ? QByteArray("NA") : number) + ',';
  }
  WriteText(file, full + "\r\n" + gaps + "\r\n");
  TTestEdition* edition = UseEdition(FResource, file);
  TTestBlock blockA;
  TTestBlock blockB;
  blockA.Code = QStringLiteral("A");
  blockB.Code = QStringLiteral("B");
  blockA.EditionOf = blockB.EditionOf = edition;
  blockA.Scaling = 0.001;
  blockB.Scaling = 3;
  // The full line once more, unscaled.
  TTestBlock blockC;
  blockC.Code = QStringLiteral("A");
  blockC.EditionOf = edition;
  blockC.Scaling = 1;
  // The delimiter also ends the last entry, so the split adds an empty one at the end. That is
  // index 19 for the full line and 17 for the line with gaps.
  const QByteArrayList fullEntries = full.split(',');
  const QByteArrayList gapEntries = gaps.split(',');

  TSeries* a = NewSeries();
  TSeries* b = NewSeries();
  for (TSeries* series : {a, b}) {
    // The first two cells lie just outside the span and must keep their values. The other two lie
    // inside it, where B has no number, so a read that merely skips gaps would leave 9 and 10
    // behind.
    series->Cells(Index("1998-Q4")).SetValue(7);
    series->Cells(Index("2002-Q1")).SetValue(8);
    series->Cells(Index("2000-Q2")).SetValue(9);
    series->Cells(Index("2001-Q4")).SetValue(10);
  }
  ASSERT_EQ(FResource->ReadSeries(a, &blockA, FSpan.get()), QString());
  ASSERT_EQ(FResource->ReadSeries(b, &blockB, FSpan.get()), QString());
  TSeries* c = NewSeries();
  ASSERT_EQ(FResource->ReadSeries(c, &blockC, FSpan.get()), QString());
  for (TSeries* series : {a, b}) {
    EXPECT_EQ(series->Cells(Index("1998-Q4")).Value(), 7);
    EXPECT_EQ(series->Cells(Index("2002-Q1")).Value(), 8);
  }
  for (int t = Index("1999-Q1"); t <= Index("2001-Q4"); ++t) {
    SCOPED_TRACE(Time->Axis()->TimeIndexToTimeCode(FrequencyQuarter, t, true).toStdString());
    // Three entries before the data, four quarters of 1998, then the distance from 1999-Q1. For
    // 2000-Q2 this is 3 + 4 + 5 = 12, the entry with "NA" in the second line.
    const qsizetype entry = 3 + 4 + (t - Index("1999-Q1"));
    ASSERT_TRUE(a->Cells(t).Valid());
    // Compared without tolerance: the result must equal the parsed number times the scaling in a
    // single multiplication.
    EXPECT_EQ(a->Cells(t).Value(), fullEntries[entry].toDouble() * 0.001);
    ASSERT_TRUE(c->Cells(t).Valid());
    EXPECT_EQ(c->Cells(t).Value(), fullEntries[entry].toDouble());
    bool number = false;
    // For 2001-Q4 the index is 18, past the end of the list. value() then gives an empty entry,
    // which is no number, as the check needs.
    const double value = gapEntries.value(entry).toDouble(&number);
    EXPECT_EQ(b->Cells(t).Valid(), number);
    if (number) EXPECT_EQ(b->Cells(t).Value(), value * 3);
  }
  EXPECT_TRUE(b->Cells(Index("2000-Q2")).Invalid());
  EXPECT_TRUE(b->Cells(Index("2001-Q4")).Invalid());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TResourceTransferTest, ::testing::ValuesIn(Layouts),
    [](const ::testing::TestParamInfo<TLayout>& AInfo) {
      // GoogleTest takes letters, digits and underscores in these names, so "xls single-series
      // sheets" becomes "xls_singleseries_sheets". Names must stay distinct after this change.
      QString name = QLatin1String(AInfo.param.Name);
      name.replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char('-'));
      return name.toStdString();
    });

// One failing read: the input file, the settings that matter for it, the block to look for and the
// text expected back.
struct TBadInput {
  const char* Name;
  // Empty for the edition that has no file; the path then ends at the folder and the text names
  // the folder.
  const char* FileName;
  // The file's bytes, or a fixture when they are empty.
  QByteArray Content;
  // The name of a fixture file, or one of two words the test acts on itself: "two sheets" builds a
  // workbook, "no folder" removes the resource's folder.
  const char* Fixture;
  int FileType;
  int Orientation;
  int ValuesPerSheet;
  const char* Sheet;
  const char* Code;
  // The failure text: "%1" stands for the file.
  const char* Error;
  // The text is the start of the failure (a reader's reason follows).
  bool Prefix;
  // The file itself reads: a write of the cache makes a release.
  bool Loads;
};

void PrintTo(const TBadInput& AInput, std::ostream* AStream) {
  *AStream << AInput.Name;
}

// Two kinds of failure: the file can't be loaded at all, or it loads but lacks the sheet or code
// asked for. In text lines each delimiter ends an entry, so "3," counts as one entry against the
// two of "A,B,".
const TBadInput BadInputs[] = {
    {"damaged xlsx",
     "2012-Q3=bbk.xlsx",
     {},
     "xlsx_malformed_sheet_xml.xlsx",
     3,
     0,
     0,
     "Sheet1",
     "",
     "Unable to load resource file: %1; ",
     true,
     false},
    {"damaged xls",
     "2012-Q3=bbk.xls",
     {},
     "xls_unused_root_with_long_name.xls",
     2,
     0,
     0,
     "Sheet1",
     "",
     "Unable to load resource file: %1; ",
     true,
     false},
    {"foreign xls", "2012-Q3=bbk.xls", "Date;Value\r\n2012;1\r\n", "", 2, 0, 0, "Sheet1", "",
     "Unable to load resource file: %1; ", true, false},
    {"foreign xlsx", "2012-Q3=bbk.xlsx", QByteArray("PK\x03\x04 no package"), "", 3, 0, 0, "Sheet1",
     "", "Unable to load resource file: %1; ", true, false},
    {"missing sheet",
     "2012-Q3=bbk.xls",
     {},
     "two sheets",
     2,
     0,
     0,
     "three",
     "",
     "Sheet \"three\" not found in file %1.",
     false,
     true},
    {"missing data sheet",
     "2012-Q3=bbk.xls",
     {},
     "two sheets",
     2,
     0,
     4,
     "",
     "",
     "Data sheet for period 2000-Q1 not found in resource file \"%1\".",
     false,
     true},
    {"missing series code",
     "2012-Q3=bbk.xls",
     {},
     "two sheets",
     2,
     0,
     0,
     "one",
     "Z",
     "Series Code \"Z\" not found in file %1.",
     false,
     true},
    {"ragged text line", "2012-Q3=bbk.csv", "A,B,\r\n1,2,\r\n3,\r\n", "", 1, 0, 0, "", "A",
     "Unable to load resource file: %1; line 3 holds 1 entries where the first line holds 2", false,
     false},
    {"overlong text line", "2012-Q3=bbk.csv", "A,B,\r\n1,2,3,\r\n", "", 1, 0, 0, "", "A",
     "Unable to load resource file: %1; line 2 holds 3 entries where the first line holds 2", false,
     false},
    {"unknown text series", "2012-Q3=bbk.csv", "A,1,2,\r\n", "", 1, 1, 0, "", "Z",
     "Series Code \"Z\" not found in file %1.", false, true},
    {"missing library folder", "2012-Q3=bbk.csv", "A,1,2,\r\n", "no folder", 1, 1, 0, "", "A",
     "Resource file not found: %1", false, false},
    // An edition that found no file holds its folder: the notice names what was looked for there.
    {"edition without a file", "", "", "", 1, 1, 0, "", "A",
     "Resource file not found: a file of the edition in the folder %1", false, false},
};

class TResourceBadInputTest : public TResourceFileTest,
                              public ::testing::WithParamInterface<TBadInput> {};

// Puts the input in place, expects ReadSeries to return the right text, and then sends a write to
// see what the failed read left behind in the agent.
TEST_P(TResourceBadInputTest, FailsWithItsTextAndChangesNoFile) {
  const TBadInput& input = GetParam();
  const auto set = [this](const char* ABase, int AValue) {
    VersionSlot(FResource, QLatin1String(ABase))->SetVInteger(AValue);
  };
  set("Resource File Type", input.FileType);
  set("Resource Orientation", input.Orientation);
  set("Resource Series Values Per Sheet", input.ValuesPerSheet);
  set("Resource Start Year", 2000);
  const QString file = FResource->Folder() + QLatin1Char('/') + QLatin1String(input.FileName);
  const QString fixture = QLatin1String(input.Fixture);
  if (fixture == QLatin1String("two sheets")) {
    TExcel2007 workbook;
    workbook.ClearSheets();
    workbook.AddSheet(QStringLiteral("one"))->SetText(0, 0, QStringLiteral("A"));
    workbook.AddSheet(QStringLiteral("two"));
    // The folder has to exist for the save; mkpath also succeeds when it is already there.
    QDir().mkpath(FResource->Folder());
    ASSERT_TRUE(workbook.SaveToFile(file));
  } else if (!input.Content.isEmpty()) {
    WriteText(file, input.Content);
  } else if (!fixture.isEmpty() && fixture != QLatin1String("no folder")) {
    WriteText(file, ReadBytes(FixturePath(fixture)));
  }
  // Runs after the branches above, so the file just written goes with its folder.
  if (fixture == QLatin1String("no folder")) QDir(FResource->Folder()).removeRecursively();
  // Taken once the input is in place, so the later comparison covers both the read and the write.
  const QByteArray before = ReadBytes(file);

  TTestBlock block;
  block.Sheet = QLatin1String(input.Sheet);
  block.Code = QLatin1String(input.Code);
  block.BlockRow = 2;
  block.EditionOf = UseEdition(FResource, file);
  TSeries* series = NewSeries();
  Fill(series, 1, 1);
  // The placeholder takes the file's path, or the folder where the case has no file name.
  const QString expected =
      QString::fromUtf8(input.Error).arg(*input.FileName ? file : FResource->Folder());
  const QString error = FResource->ReadSeries(series, &block, FSpan.get());
  // A reason from the reader follows the fixed part. Its wording is left open, but it must not be
  // empty, hence the check on the length.
  if (input.Prefix)
    EXPECT_TRUE(error.startsWith(expected) && error.size() > expected.size())
        << error.toStdString();
  else
    EXPECT_EQ(error, expected);
  // Nothing was loaded that a write could turn into a new release.
  const QString release =
      FResource->Folder() + QStringLiteral("/2012-Q3=bbk=2023-03-15.") + QFileInfo(file).suffix();
  Send(FResource, msgWriteResourceFile, 0, release);
  EXPECT_EQ(ReadBytes(file), before);
  // A missing sheet, data sheet or code fails after the file has loaded, so the write still
  // produces a release. After a failed load there is nothing to write and no release may appear.
  EXPECT_EQ(QFileInfo::exists(release), input.Loads);
}

INSTANTIATE_TEST_SUITE_P(Inputs, TResourceBadInputTest, ::testing::ValuesIn(BadInputs),
                         [](const ::testing::TestParamInfo<TBadInput>& AInfo) {
                           // These names hold just letters and spaces, so replacing the spaces is
                           // enough; a new one with other characters needs more.
                           return QString::fromLatin1(AInfo.param.Name)
                               .replace(QLatin1Char(' '), QLatin1Char('_'))
                               .toStdString();
                         });

} // namespace
