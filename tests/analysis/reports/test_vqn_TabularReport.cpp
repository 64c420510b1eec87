// The tabular report: its table of metadata and values per selected series, one "-Data" sheet
// per frequency in workbooks read by an independent reader, and its CSV text.
#include "ReportFixture.h"

#include "core/files/vqn_Workbook.h"
#include "core/system/all_Text.h"

#include <QFileInfo>

#include <bit>

#include <gtest/gtest.h>

namespace {

// Gives the tests a tabular report with a common output folder and a way to fix its metadata
// columns, so that the column numbers they check do not depend on defaults.
class TTabularReportTest : public TReportFixture {
protected:
  // A tabular report on the loaded monthly project writing the items into Out.
  TReportAgent* Tabular(const QString& AItems) {
    LoadMonthlyProject();
    TReportAgent* report = MakeReport();
    // An ASSERT cannot be used in a function that returns a value, so a null report is only
    // recorded here and each caller asserts on the result.
    EXPECT_NE(report, nullptr);
    if (report) Frame(report, OutFolder(), AItems);
    return report;
  }
  QString OutFolder() const { return HomePath() + QStringLiteral("/Out"); }
  void Metadata(TAgent* AReport, const QStringList& AOn) {
    // Goes through all metadata slots and also switches off those not asked for. The order of the
    // names in AOn plays no part.
    for (const QString& name : ReportSlot::MetadataSlots())
      Set(AReport, name, AOn.contains(name) ? QStringLiteral("1") : QStringLiteral("0"));
  }
};

// Writes the same selection into both workbook formats, over an existing file and into a new one,
// with and without clearing, and reads the cells back with the independent reader. The expected
// cells are the same in all eight combinations; only the list of sheets differs.
TEST_F(TTabularReportTest, WorkbooksHoldOneDataSheetPerFrequencyAsAnotherReaderSeesThem) {
  TReportAgent* report = Tabular(QStringLiteral("1,3"));
  ASSERT_NE(report, nullptr);
  Metadata(report,
           {ReportSlot::MetadataName, ReportSlot::MetadataItemID, ReportSlot::MetadataDisplayType,
            ReportSlot::MetadataScale, ReportSlot::MetadataBaseYear});
  // Frequency 0 is the year and 2 the quarter, which gives the sheets "Y-Data" and "Q-Data".
  Set(report, ReportSlot::DefaultFrequency, QStringLiteral("0,2"));
  Set(report, ReportSlot::DefaultDisplayType, QStringLiteral("0,1"));
  // Exports are nominal, export prices prices: each item gives the series of its own type.
  Set(report, ReportSlot::DefaultSeriesType, QStringLiteral("1,3"));
  Set(report, ReportSlot::DefaultOrientation, QStringLiteral("1"));
  // The yearly sheet is made first and the quarterly one is then put before it, so the quarters
  // lead.
  const QStringList dataSheets{QStringLiteral("Q-Data"), QStringLiteral("Y-Data")};
  const struct {
    const char* Case;
    bool Existing;
    bool Clear;
    QStringList Sheets;
  } cases[] = {
      // Each new "-Data" sheet (named by the frequency's DefCode) goes first; "Clear File" drops
      // the sheets the file held; a new workbook's own empty sheets never stay.
      {"existing file", true, false, dataSheets + QStringList{QStringLiteral("Notes")}},
      {"existing file cleared", true, true, dataSheets},
      {"new file", false, false, dataSheets},
      {"new file cleared", false, true, dataSheets},
  };
  for (const char* name : {"Table.xlsx", "Table.xls"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + " " + c.Case);
      const QString file = OutFolder() + QLatin1Char('/') + QLatin1String(name);
      QFile::remove(file);
      // The existing file holds one sheet that the report does not know. Whether "Notes" is still
      // there afterwards shows the effect of clearing.
      if (c.Existing) {
        TWorkbook notes;
        notes.Sheet(0)->SetName(QStringLiteral("Notes"));
        notes.Sheet(0)->SetText(0, 0, QStringLiteral("kept"));
        ASSERT_TRUE(notes.SaveToFile(file));
      }
      Set(report, ReportSlot::ClearFile, c.Clear ? QStringLiteral("1") : QStringLiteral("0"));
      Set(report, ReportSlot::FileName, QLatin1String(name));
      Send(report, msgRunAgent);
      EXPECT_EQ(PeerSheets(file), c.Sheets);
      const TCellMap cells = PeerCells(file);
      // A cell the reader did not find comes back as an empty string, which the check of row 4
      // below relies on. The prefix "t:" marks a text and "n:" a number.
      const auto at = [&cells](const char* ASheet, int ARow, int ACol) {
        return cells.value(CellKey(QLatin1String(ASheet), ARow, ACol));
      };
      // Header: captions, then time codes; yearly codes are numbers, others text.
      EXPECT_EQ(at("Y-Data", 0, 0), QStringLiteral("t:Name"));
      EXPECT_EQ(at("Y-Data", 0, 1), QStringLiteral("t:Item-ID"));
      // Five metadata entries fill columns 0 to 4, so the time codes begin in column 5.
      EXPECT_EQ(at("Y-Data", 0, 4), QStringLiteral("t:Base Year"));
      EXPECT_EQ(at("Y-Data", 0, 5), NumberText(2011));
      EXPECT_EQ(at("Q-Data", 0, 5), QStringLiteral("t:2011-Q1"));
      // Eight quarters from column 5 on end in column 12, which is therefore the fourth quarter of
      // 2012.
      EXPECT_EQ(at("Q-Data", 0, 12), QStringLiteral("t:2012-Q4"));
      // Items in the order of "Items", display types in table order; the item ID is text and
      // the index display type names its base year.
      EXPECT_EQ(at("Y-Data", 1, 0), QStringLiteral("t:Exports"));
      EXPECT_EQ(at("Y-Data", 1, 1), QStringLiteral("t:1"));
      EXPECT_EQ(at("Y-Data", 1, 2), QStringLiteral("t:A"));
      // Metadata stay text, whatever they hold.
      EXPECT_EQ(at("Y-Data", 1, 3), QStringLiteral("t:1"));
      EXPECT_EQ(at("Y-Data", 1, 4), QStringLiteral("t:2011"));
      // The two years are 78 and 156. With 2011 as the base year the index line below must show 78
      // / 78 * 100 = 100 and 156 / 78 * 100 = 200.
      EXPECT_EQ(at("Y-Data", 1, 5), NumberText(78));
      EXPECT_EQ(at("Y-Data", 1, 6), NumberText(156));
      EXPECT_EQ(at("Y-Data", 2, 2), QStringLiteral("t:I (2011)"));
      EXPECT_EQ(at("Y-Data", 2, 5), NumberText(100));
      EXPECT_EQ(at("Y-Data", 2, 6), NumberText(200));
      EXPECT_EQ(at("Y-Data", 3, 0), QStringLiteral("t:Export prices"));
      EXPECT_EQ(at("Y-Data", 3, 1), QStringLiteral("t:3"));
      // Prices have no levels of their own: only their index.
      EXPECT_EQ(at("Y-Data", 3, 2), QStringLiteral("t:I (2011)"));
      EXPECT_TRUE(at("Y-Data", 3, 5).startsWith(QStringLiteral("n:")));
      // Exports give two lines and export prices one, so row 4 must be empty. A levels line for
      // the prices would push the table down to here.
      EXPECT_EQ(at("Y-Data", 4, 0), QString());
      EXPECT_EQ(at("Q-Data", 1, 5), NumberText(6));
      EXPECT_EQ(at("Q-Data", 1, 12), NumberText(66));
    }
  }
}

// With orientation 0 the table is turned: metadata and time codes run down column 0 and each
// series has its own column. Row 0 holds the item code and row 1 the year 2011, so 2012 stands in
// row 2.
TEST_F(TTabularReportTest, DataInColumnsPutsEachSeriesInAColumn) {
  TReportAgent* report = Tabular(QStringLiteral("1"));
  ASSERT_NE(report, nullptr);
  Metadata(report, {ReportSlot::MetadataItemCode});
  Set(report, ReportSlot::DefaultFrequency, QStringLiteral("0"));
  Set(report, ReportSlot::DefaultOrientation, QStringLiteral("0"));
  Set(report, ReportSlot::FileName, QStringLiteral("Table.xlsx"));
  Send(report, msgRunAgent);
  const TCellMap cells = PeerCells(OutFolder() + QStringLiteral("/Table.xlsx"));
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("Y-Data"), 0, 0)), QStringLiteral("t:Item-Code"));
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("Y-Data"), 2, 0)), NumberText(2012));
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("Y-Data"), 0, 1)), QStringLiteral("t:1"));
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("Y-Data"), 2, 1)), NumberText(156));
}

// Writes the same table in both orientations and compares the two files cell by cell, with row and
// column exchanged.
TEST_F(TTabularReportTest, AWorkbookInRowsHoldsTheCellsOfTheWorkbookInColumns) {
  // A new workbook in rows goes out as its rows come, unless a text needs the whole workbook;
  // the one in columns is always held whole first. Both hold the same cells, mirrored.
  TReportAgent* report = Tabular(QStringLiteral("1,3"));
  ASSERT_NE(report, nullptr);
  Metadata(report, {ReportSlot::MetadataName, ReportSlot::MetadataItemID,
                    ReportSlot::MetadataDisplayType, ReportSlot::MetadataScale});
  Set(report, ReportSlot::DefaultFrequency, QStringLiteral("0,2"));
  Set(report, ReportSlot::DefaultDisplayType, QStringLiteral("0,1"));
  Set(report, ReportSlot::DefaultSeriesType, QStringLiteral("1,3"));
  // In the xlsx format "_x0041_" inside a text stands for the character with that code. The second
  // name must therefore be written in a way that brings it back as typed, not as "Exports A".
  for (const char* name : {"Exports", "Exports _x0041_"}) {
    SCOPED_TRACE(name);
    Send(Item("1"), msgSetAgentName, 0, QString::fromUtf8(name));
    ASSERT_EQ(Item("1")->Name(), QString::fromUtf8(name));
    // Indexed by the orientation value: 0 holds the series in columns, 1 in rows.
    TWorkbook books[2];
    for (int orientation : {0, 1}) {
      const QString file = OutFolder() + QStringLiteral("/Table%1.xlsx").arg(orientation);
      // Each pass needs a new workbook, so a file left by the pass for the other name is removed
      // first.
      QFile::remove(file);
      Set(report, ReportSlot::FileName, QFileInfo(file).fileName());
      Set(report, ReportSlot::DefaultOrientation, QString::number(orientation));
      Send(report, msgRunAgent);
      QString error;
      ASSERT_TRUE(books[orientation].LoadFromFile(file, &error)) << error.toStdString();
    }
    const TWorkbook& columns = books[0];
    const TWorkbook& rows = books[1];
    ASSERT_EQ(rows.SheetNames(), (QStringList{QStringLiteral("Q-Data"), QStringLiteral("Y-Data")}));
    ASSERT_EQ(columns.SheetNames(), rows.SheetNames());
    for (int s = 0; s < rows.SheetCount(); ++s) {
      SCOPED_TRACE(rows.Sheet(s)->Name().toStdString());
      // Equal counts together with a partner for each cell of the one sheet mean that the other
      // sheet holds no extra cells, so a single loop is enough.
      EXPECT_EQ(rows.Sheet(s)->CellCount(), columns.Sheet(s)->CellCount());
      rows.Sheet(s)->ForEachCell([&](int ACol, int ARow, const TWorkbookCell& ACell) {
        const TWorkbookCell* mirrored = columns.Sheet(s)->Cell(ARow, ACol);
        // Inside the lambda an ASSERT leaves only the lambda. It protects the reads through the
        // pointer below, and the loop goes on with the next cell.
        ASSERT_NE(mirrored, nullptr) << ACol << "," << ARow;
        EXPECT_EQ(int(mirrored->Kind), int(ACell.Kind)) << ACol << "," << ARow;
        EXPECT_EQ(mirrored->Text, ACell.Text);
        // The bits are compared, not the values, so that even a last-digit difference or a zero of
        // another sign counts.
        EXPECT_EQ(std::bit_cast<quint64>(mirrored->Number), std::bit_cast<quint64>(ACell.Number));
      });
    }
    // Sheet 1 is "Y-Data", and column 0, row 1 holds the name of the first item. This ties the
    // comparison to the expected text, since two equally wrong files would also match each other.
    EXPECT_EQ(rows.Sheet(1)->AsText(0, 1), QString::fromUtf8(name));
  }
}

// The size limit makes the write fail part of the way. For both orientations the run must then
// report a failure with its cause, give no success notice and leave the folder empty.
TEST_F(TTabularReportTest, AWorkbookCutShortByAFileSizeLimitFailsAndLeavesNoReport) {
  // Hundreds of lines of months outgrow the limit in the files the rows pass through, while the
  // package of what fits under it would pass: in rows they go out as they come, in columns
  // the workbook is held whole first.
  TReportAgent* report = Tabular(QStringList(400, QStringLiteral("1")).join(QLatin1Char(',')));
  ASSERT_NE(report, nullptr);
  Metadata(report, {ReportSlot::MetadataName});
  Set(report, ReportSlot::DefaultFrequency, QStringLiteral("3"));
  Set(report, ReportSlot::FileName, QStringLiteral("Table.xlsx"));
  const QString file = OutFolder() + QStringLiteral("/Table.xlsx");
  for (const char* orientation : {"1", "0"}) {
    SCOPED_TRACE(orientation);
    Set(report, ReportSlot::DefaultOrientation, QLatin1String(orientation));
    QFile::remove(file);
    InfoCenter().ClearInfos(nullptr, -1);
    {
      // The limit of 65,536 bytes is meant for the run alone, so its object lives in an inner
      // block that closes before the checks.
      const TFileSizeLimit limit(64 * 1024);
      Send(report, msgRunAgent);
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    const TInfo* failed = FindNotice(itFailed, file);
    ASSERT_NE(failed, nullptr) << InfoTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(failed->FreeText(), QStringLiteral("Unable to save report file."));
    EXPECT_TRUE(failed->Argument2().contains(QStringLiteral("could not be written")))
        << failed->Argument2().toStdString();
    EXPECT_EQ(FindNotice(itDone, file), nullptr);
    // The listing covers more than the report itself: a partly written file under another name
    // would also be found here.
    EXPECT_EQ(FilesIn(OutFolder()), QStringList());
  }
}

// Compares complete CSV files, so the order of the columns, the line ends and the delimiter after
// the last entry of each line are all part of the check.
TEST_F(TTabularReportTest, CSVLinesAreWrittenAsTheTextTableWritesThem) {
  TReportAgent* report = Tabular(QStringLiteral("1,2"));
  ASSERT_NE(report, nullptr);
  Metadata(report,
           {ReportSlot::MetadataSeriesCode, ReportSlot::MetadataName, ReportSlot::MetadataCSAType,
            ReportSlot::MetadataSeriesType, ReportSlot::MetadataUnit});
  Set(report, ReportSlot::FileName, QStringLiteral("Table.csv"));
  Set(report, ReportSlot::DefaultFrequency, QStringLiteral("2"));
  Set(report, ReportSlot::Delimiter, QStringLiteral(";"));
  Set(report, ReportSlot::DecimalSeparator, QStringLiteral(","));
  // The start date cuts off 2011, so the time codes begin with "2012-Q1". It also leaves
  // Employment without any value in the range, which the cases with and without the NA setting
  // depend on.
  Set(report, ReportSlot::StartDate, QStringLiteral("2012-01-01"));
  // Employment counts persons: its series are volumes.
  Set(report, ReportSlot::DefaultSeriesType, QStringLiteral("1,2"));
  // The orientation decides whether a line is a series or a point in time. In the turned table the
  // empty series code still takes its place, so the first line reads "Code;;".
  const struct {
    const char* Orientation;
    bool IgnoreNA;
    const char* Text;
  } cases[] = {
      // Employment has no value in 2012: left out, or written with "NA" entries.
      {"1", true,
       "Code;Name;CSA-Type;Series-Type;Unit;2012-Q1;2012-Q2;2012-Q3;2012-Q4;\r\n"
       ";Exports;U;NOM;NA;12;30;48;66;\r\n"},
      {"1", false,
       "Code;Name;CSA-Type;Series-Type;Unit;2012-Q1;2012-Q2;2012-Q3;2012-Q4;\r\n"
       ";Exports;U;NOM;NA;12;30;48;66;\r\n"
       ";Employment;U;VOL;NA;NA;NA;NA;NA;\r\n"},
      {"0", true,
       "Code;;\r\nName;Exports;\r\nCSA-Type;U;\r\nSeries-Type;NOM;\r\nUnit;NA;\r\n"
       "2012-Q1;12;\r\n2012-Q2;30;\r\n2012-Q3;48;\r\n2012-Q4;66;\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Set(report, ReportSlot::DefaultOrientation, QLatin1String(c.Orientation));
    Set(report, ReportSlot::IgnoreNASeries, c.IgnoreNA ? QStringLiteral("1") : QStringLiteral("0"));
    Send(report, msgRunAgent);
    EXPECT_EQ(QString::fromLatin1(ReadAll(OutFolder() + QStringLiteral("/Table.csv"))),
              QLatin1String(c.Text));
  }
}

// Checks the raw bytes of the file for several delimiters and decimal separators. An entry is
// quoted when it holds a blank or the delimiter, and the encoding is chosen once for the whole
// file.
TEST_F(TTabularReportTest,
       CSVEntriesWithABlankOrTheDelimiterAreQuotedAndTextIsWindows1252OrElseUTF8) {
  LoadMonthlyProject();
  // A factor of 1000 turns the quarters 12, 30, 48 and 66 into 0.012, 0.03, 0.048 and 0.066, so
  // the decimal separator appears in each value.
  Set(Item("1"), QStringLiteral("TimeData Scaling Factor"), QStringLiteral("1000"));
  TReportAgent* report = MakeReport();
  ASSERT_NE(report, nullptr);
  Frame(report, OutFolder(), QStringLiteral("1"));
  Metadata(report, {ReportSlot::MetadataName, ReportSlot::MetadataScale});
  Set(report, ReportSlot::FileName, QStringLiteral("Table.csv"));
  Set(report, ReportSlot::DefaultFrequency, QStringLiteral("2"));
  Set(report, ReportSlot::DefaultSeriesType, QStringLiteral("1"));
  Set(report, ReportSlot::DefaultOrientation, QStringLiteral("1"));
  Set(report, ReportSlot::DefaultScaled, QStringLiteral("1"));
  Set(report, ReportSlot::StartDate, QStringLiteral("2012-01-01"));
  // The byte 0x80 is the euro sign in Windows-1252. With "|" as the delimiter the semicolon in the
  // name needs no quotes, yet the blank still calls for them. The last name holds characters
  // outside that code page, and there the euro sign too takes its three UTF-8 bytes.
  const struct {
    const char* Name; // UTF-8
    const char* Delimiter;
    const char* Separator;
    const char* Text;
  } cases[] = {
      {"Exports \u20ac;x", ";", ",",
       "Name;Scale;2012-Q1;2012-Q2;2012-Q3;2012-Q4;\r\n"
       "\"Exports \x80;x\";1000;0,012;0,03;0,048;0,066;\r\n"},
      // A decimal comma between commas: the numbers are quoted.
      {"Exports \u20ac;x", ",", ",",
       "Name,Scale,2012-Q1,2012-Q2,2012-Q3,2012-Q4,\r\n"
       "\"Exports \x80;x\",1000,\"0,012\",\"0,03\",\"0,048\",\"0,066\",\r\n"},
      {"Exports \u20ac;x", "|", ".",
       "Name|Scale|2012-Q1|2012-Q2|2012-Q3|2012-Q4|\r\n"
       "\"Exports \x80;x\"|1000|0.012|0.03|0.048|0.066|\r\n"},
      // A name Windows-1252 cannot hold: the whole file in UTF-8 with its byte-order mark.
      {"EX.\u6771\u4eac \u20ac", ";", ",",
       "\xEF\xBB\xBFName;Scale;2012-Q1;2012-Q2;2012-Q3;2012-Q4;\r\n"
       "\"EX.\xE6\x9D\xB1\xE4\xBA\xAC \xE2\x82\xAC\";1000;0,012;0,03;0,048;0,066;\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // The item is renamed while the report exists, so each run must take the name as it is at the
    // time of writing.
    Send(Item("1"), msgSetAgentName, 0, QString::fromUtf8(c.Name));
    Set(report, ReportSlot::Delimiter, QLatin1String(c.Delimiter));
    Set(report, ReportSlot::DecimalSeparator, QLatin1String(c.Separator));
    Send(report, msgRunAgent);
    // Bytes are compared and not decoded text, because the encoding and the byte-order mark are
    // what is tested.
    EXPECT_EQ(ReadAll(OutFolder() + QStringLiteral("/Table.csv")), QByteArray(c.Text));
  }
}

// Builds the expected line with the general number formatter and compares it with the report's
// output for factors of very different size and both decimal separators.
TEST_F(TTabularReportTest, CSVNumbersReadAsTheTextTablesEntries) {
  LoadMonthlyProject();
  TReportAgent* report = MakeReport();
  ASSERT_NE(report, nullptr);
  Frame(report, OutFolder(), QStringLiteral("1"));
  Metadata(report, {ReportSlot::MetadataScale});
  Set(report, ReportSlot::FileName, QStringLiteral("Table.csv"));
  Set(report, ReportSlot::DefaultFrequency, QStringLiteral("2"));
  Set(report, ReportSlot::DefaultSeriesType, QStringLiteral("1"));
  Set(report, ReportSlot::DefaultOrientation, QStringLiteral("1"));
  Set(report, ReportSlot::DefaultScaled, QStringLiteral("1"));
  // Without the header line the file is a single line: the scale followed by four quarters.
  Set(report, ReportSlot::MetadataHeaderLine, QStringLiteral("0"));
  Set(report, ReportSlot::StartDate, QStringLiteral("2012-01-01"));
  Set(report, ReportSlot::Delimiter, QStringLiteral(";"));
  // Scientific both ways (the scale of 1E15 and its quotients), fractions with leading zeros,
  // digits beyond the 15th, long integers.
  const double quarters[] = {12, 30, 48, 66};
  // 12 / 1E9 is 0.000000012 and 66 / 100000 is 0.00066, while dividing 12 by 7 gives a fraction
  // without end that has to be rounded. Dividing by 3 gives whole numbers.
  for (const char* factorText : {"1000000000000000", "1000000000", "100000", "7", "3"}) {
    const double factor = QByteArray(factorText).toDouble();
    for (const char* separator : {",", "."}) {
      SCOPED_TRACE(std::string(factorText) + separator);
      Set(Item("1"), QStringLiteral("TimeData Scaling Factor"), QLatin1String(factorText));
      Set(report, ReportSlot::DecimalSeparator, QLatin1String(separator));
      Send(report, msgRunAgent);
      const QChar point = QLatin1Char(*separator);
      TSeries* series = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
      ASSERT_NE(series, nullptr);
      // The expected text uses the factor of the series itself. The assertion makes sure that the
      // new slot value has reached the series; otherwise the comparison would run with an old
      // scale.
      const double scale = series->ScalingFactor();
      ASSERT_DOUBLE_EQ(scale, factor);
      // For the factor 3 and ";" this builds "3;4;10;16;22;" before the line end. Fifteen
      // significant digits are asked for, and each entry, the last included, is followed by the
      // delimiter.
      QString expected = FormatFloatGeneral(scale, 15, 0, point) + QLatin1Char(';');
      for (const double value : quarters)
        expected += FormatFloatGeneral(value / scale, 15, 0, point) + QLatin1Char(';');
      EXPECT_EQ(ReadAll(OutFolder() + QStringLiteral("/Table.csv")),
                (expected + QStringLiteral("\r\n")).toLatin1());
    }
  }
}

// Takes one input away at a time from a complete set. The last case changes nothing that matters
// and proves that the set-up itself can write, so the refusals before it come from the input taken
// away.
TEST_F(TTabularReportTest, AWriteThatLacksAnInputSaysWhatIsMissingAndWritesNothing) {
  // Each file kind, once with an empty input and once with one input missing: a skipped notice
  // names it, the earlier report stays as it was and the project is not changed. With every
  // input the write says done and replaces the report.
  TReportAgent* report = Tabular(QStringLiteral("1"));
  ASSERT_NE(report, nullptr);
  Set(report, ReportSlot::DefaultFrequency, QStringLiteral("0"));
  // Each case sets one slot to one value. For "1,77" item 1 is present, yet the table must not be
  // written with only part of the items.
  const struct {
    const char* Case;
    const char* Slot;
    const char* Value;
    QString Missing; // the skipped notice's first argument; empty: a full write
  } cases[] = {
      {"no item", "Items", "", QStringLiteral("Items")},
      {"an item not loaded", "Items", "1,77", QStringLiteral("Data item 77")},
      {"no frequency", "Default Frequency", "", QStringLiteral("Default Frequency")},
      {"no display type", "Default Display Type", "", QStringLiteral("Default Display Type")},
      {"every input", "Items", "1", QString()},
  };
  for (const char* name : {"Table.csv", "Table.xlsx", "Table.xls"}) {
    Set(report, ReportSlot::FileName, QLatin1String(name));
    const QString file = OutFolder() + QLatin1Char('/') + QLatin1String(name);
    // For CSV any bytes will do as the earlier report. For the workbook formats a real workbook is
    // saved, since a run can keep the sheets of an existing file.
    QByteArray earlier("an earlier report");
    if (!file.endsWith(QStringLiteral(".csv"))) {
      TWorkbook book;
      book.Sheet(0)->SetText(0, 0, QStringLiteral("an earlier report"));
      ASSERT_TRUE(book.SaveToFile(file));
      earlier = ReadAll(file);
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + " " + c.Case);
      const QString slot = QLatin1String(c.Slot);
      TSlot* changed = report->Slots()->GetSlotByName(slot);
      ASSERT_NE(changed, nullptr);
      // The old value is kept and put back at the end of the case, so that the next case again
      // differs from the complete set in a single slot.
      const QString kept = changed->Value();
      changed->SetValue(QLatin1String(c.Value));
      // Each case starts from the same earlier content, whatever the case before did to the file.
      WriteBytes(file, earlier);
      // (Loading the resources already marked the project changed: the mark must stay as it is.)
      const bool unsaved = Active()->HasUnsavedChanges();
      InfoCenter().ClearInfos(nullptr, -1);
      Send(report, msgRunAgent);
      if (c.Missing.isEmpty()) {
        EXPECT_NE(FindNotice(itDone, file), nullptr)
            << InfoTexts().join(QLatin1Char('\n')).toStdString();
        // A notice of success is not enough; the content must really have been replaced.
        EXPECT_NE(ReadAll(file), earlier);
      } else {
        const TInfo* skipped = FindNotice(itSkipped, c.Missing);
        ASSERT_NE(skipped, nullptr) << InfoTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(skipped->FreeText().contains(QStringLiteral("nothing written")));
        EXPECT_EQ(FindNotice(itDone, file), nullptr);
        EXPECT_EQ(ReadAll(file), earlier);
      }
      // The listing shows that a refused write also leaves no working file behind.
      EXPECT_EQ(FilesIn(OutFolder()), QStringList{QLatin1String(name)});
      EXPECT_EQ(Active()->HasUnsavedChanges(), unsaved);
      changed->SetValue(kept);
    }
    // The next name expects to be alone in the folder, so this file must be gone before its first
    // case.
    QFile::remove(file);
  }
}

// The settings that shape the table must survive saving and loading: the reloaded report has to
// give the same bytes as before.
TEST_F(TTabularReportTest, AReloadedReportWritesTheSameTable) {
  TReportAgent* report = Tabular(QStringLiteral("1"));
  ASSERT_NE(report, nullptr);
  Metadata(report, {ReportSlot::MetadataName});
  Set(report, ReportSlot::FileName, QStringLiteral("Table.csv"));
  Set(report, ReportSlot::DefaultFrequency, QStringLiteral("0"));
  Set(report, ReportSlot::DefaultOrientation, QStringLiteral("1"));
  Set(report, ReportSlot::Delimiter, QStringLiteral("|"));
  const QString file = OutFolder() + QStringLiteral("/Table.csv");
  Send(report, msgRunAgent);
  const QByteArray before = ReadAll(file);
  // Makes sure that the first run produced a proper table with the chosen delimiter. Without this
  // check two empty results would count as equal.
  ASSERT_TRUE(before.startsWith("Name|2011|2012|")) << before.constData();
  // With the first file gone, the bytes compared at the end can only come from the reloaded
  // report.
  QFile::remove(file);
  report = SaveAndReload(report);
  ASSERT_NE(report, nullptr);
  Send(report, msgRunAgent);
  EXPECT_EQ(ReadAll(file), before);
}

// Uses a short report as the measure for a long one: the line of one listing, repeated, must give
// the large file exactly.
TEST_F(TTabularReportTest, ALargeCSVReportIsWrittenWhole) {
  // An item listed many times over six centuries of months: megabytes of text, every line the
  // one a single listing gives, and nothing left beside the file.
  TReportAgent* report = Tabular(QStringLiteral("1"));
  ASSERT_NE(report, nullptr);
  Metadata(report, {ReportSlot::MetadataName});
  Set(report, ReportSlot::FileName, QStringLiteral("Table.csv"));
  Set(report, ReportSlot::DefaultFrequency, QStringLiteral("3"));
  Set(report, ReportSlot::DefaultOrientation, QStringLiteral("1"));
  Set(report, ReportSlot::Delimiter, QStringLiteral(";"));
  // From January 1700 to December 2299 there are 600 * 12 = 7200 months, so each line is long even
  // though the project has few values.
  Set(report, ReportSlot::StartDate, QStringLiteral("1700-01-01"));
  Set(report, ReportSlot::EndDate, QStringLiteral("2299-12-31"));
  const QString file = OutFolder() + QStringLiteral("/Table.csv");
  Send(report, msgRunAgent);
  const QByteArray one = ReadAll(file);
  // indexOf gives -1 when there is no line end, which makes this 1. The assertion that it is
  // greater than 1 therefore also catches a file without a complete header line.
  const qsizetype headerEnd = one.indexOf("\r\n") + 2;
  ASSERT_GT(headerEnd, 1);
  const QByteArray line = one.mid(headerEnd);
  // The remainder must begin with the item's name and close with a line end, because it is
  // repeated as a whole below.
  ASSERT_TRUE(line.startsWith("Exports;") && line.endsWith("\r\n")) << line.left(80).constData();
  constexpr int Listings = 300;
  Set(report, ReportSlot::Items, QStringList(Listings, QStringLiteral("1")).join(QLatin1Char(',')));
  Send(report, msgRunAgent);
  const QByteArray all = ReadAll(file);
  // 3 << 20 is 3,145,728 bytes. The size is checked on its own so that the test cannot quietly
  // shrink to a small file if the lines become shorter.
  EXPECT_GT(all.size(), 3 << 20);
  // A lost, doubled or torn piece anywhere in the output would break this equality, not only one
  // at the end.
  EXPECT_EQ(all, one.left(headerEnd) + line.repeated(Listings));
  EXPECT_EQ(QDir(OutFolder()).entryList(QDir::Files), QStringList{QStringLiteral("Table.csv")});
}

// Joins two concerns of a workbook cell: a name that begins with "=" must stay text, and the scale
// must act on the values and on the scale entry alike.
TEST_F(TTabularReportTest, ScalingAndTextsThatLookLikeFormulas) {
  LoadMonthlyProject();
  Send(Item("1"), msgSetAgentName, 0, QStringLiteral("=SUM(A1:A9)"));
  ASSERT_EQ(Item("1")->Name(), QStringLiteral("=SUM(A1:A9)"));
  Set(Item("1"), QStringLiteral("TimeData Scaling Factor"), QStringLiteral("1000"));
  TReportAgent* report = MakeReport();
  ASSERT_NE(report, nullptr);
  Frame(report, OutFolder(), QStringLiteral("1"));
  Metadata(report, {ReportSlot::MetadataName, ReportSlot::MetadataScale});
  Set(report, ReportSlot::DefaultFrequency, QStringLiteral("0"));
  Set(report, ReportSlot::DefaultSeriesType, QStringLiteral("1"));
  Set(report, ReportSlot::DefaultOrientation, QStringLiteral("1"));
  Set(report, ReportSlot::FileName, QStringLiteral("Table.xlsx"));
  const QString file = OutFolder() + QStringLiteral("/Table.xlsx");
  TSeries* series = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear);
  ASSERT_NE(series, nullptr);
  // Factor and value are taken from the series, so the expected cells follow from the project
  // data. The value is the unscaled one, which the file shows when scaling is off.
  const double factor = series->ScalingFactor();
  const double value = Cell(series, "2011").Value();
  // With a factor of 1 the scaled and the unscaled round would expect the same numbers and could
  // not be told apart.
  ASSERT_NE(factor, 1.0);
  for (bool scaled : {true, false}) {
    SCOPED_TRACE(scaled);
    Set(report, ReportSlot::DefaultScaled, scaled ? QStringLiteral("1") : QStringLiteral("0"));
    Send(report, msgRunAgent);
    const TCellMap cells = PeerCells(file);
    // Never a formula: the other reader would find no cached result but the text.
    EXPECT_EQ(cells.value(CellKey(QStringLiteral("Y-Data"), 1, 0)),
              QStringLiteral("t:=SUM(A1:A9)"));
    // The scale is a metadata entry: text, with the report's decimal separator.
    const QString scale = cells.value(CellKey(QStringLiteral("Y-Data"), 1, 1));
    ASSERT_TRUE(scale.startsWith(QStringLiteral("t:"))) << scale.toStdString();
    double written = 0;
    // The first two characters are the reader's "t:" mark and are cut off before the text is read
    // as a number.
    EXPECT_TRUE(TryTextToFloat(scale.mid(2), QLatin1Char(','), written));
    // With scaling off the entry reads 1 and not the factor of the item, so that scale times value
    // gives the true amount in both rounds.
    EXPECT_DOUBLE_EQ(written, scaled ? factor : 1);
    EXPECT_EQ(cells.value(CellKey(QStringLiteral("Y-Data"), 1, 2)),
              NumberText(scaled ? value / factor : value));
  }
}

} // namespace
