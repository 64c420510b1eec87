/*
 * Checks a table of text lines and entries from reading to export. Text, TSV and TSD sources are
 * split into TCSVLine objects owned by a TCSVFile, whose delimiters, quotes and decimal separators
 * the lines use. The table can then be edited and searched, and written as delimited text, into a
 * worksheet or as a workbook. Refused input must leave the table as it was, and a failed save must
 * leave no file behind. Tests compare whole tables through small helpers and write into the home
 * folder of the test.
 */
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Workbook.h"
#include "core/system/vqn_Progress.h"

#include <QDir>
#include <QFile>
#include <QVariant>

namespace {

// A missing line shows up as "<nil>" in the comparison instead of crashing the test.
QStringList Entries(const TCSVLine* ALine) {
  return ALine ? ALine->ToStringList() : QStringList{QStringLiteral("<nil>")};
}

QList<QStringList> Table(const TCSVFile& AFile) {
  QList<QStringList> table;
  for (qsizetype i = 0; i < AFile.Count(); ++i)
    table << Entries(AFile.Lines(i));
  return table;
}

// Reads the literals as UTF-8, so expected entries may hold umlauts and the euro sign.
QStringList L(std::initializer_list<const char*> AEntries) {
  QStringList list;
  for (const char* entry : AEntries)
    list << QString::fromUtf8(entry);
  return list;
}

class CSVTest : public TPemlaTest {
protected:
  QString File(const QString& AName) const { return HomePath() + QLatin1Char('/') + AName; }
};

TEST_F(CSVTest, DelimitedLinesReadAsWritten) {
  // A delimiter ends an entry and does not start a new one at the end of the line: "a,b," has two
  // entries and "," has one empty entry. A quote that is never closed is ordinary text, so the
  // delimiter behind it still splits.
  const struct {
    char Delimiter;
    const char* Text;
    QStringList Expected;
  } cases[] = {
      {';', "a;\"b c\";d", L({"a", "b c", "d"})},
      {',', "a,,b", L({"a", "", "b"})},
      {',', "a,b,", L({"a", "b"})},
      {',', "\"a,b", L({"\"a", "b"})},                // never closed: the quote stays
      {',', "\"a,b\"", L({"a,b"})},                   // closed by the last character
      {',', "\"x\"\",y\",z", L({"x\"", "y\"", "z"})}, // a doubled quote is not unfolded
      {',', " a , b ", L({" a ", " b "})},            // blanks stay
      {',', ",", L({""})},
      {',', "\"", L({"\""})},
      {',', "\"\",x", L({"", "x"})},
      {'\t', "1\t\"2\t3\"\t4", L({"1", "2\t3", "4"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TCSVFile file;
    file.SetDelimiter(QLatin1Char(c.Delimiter));
    TCSVLine* line = file.AddLine(QString::fromUtf8(c.Text));
    EXPECT_EQ(Entries(line), c.Expected);
  }
  TCSVFile file;
  // Adding a line without text gives one empty entry, whereas setting an empty text on a line, as
  // below, leaves it with none.
  EXPECT_EQ(Entries(file.AddLine()), L({""}));
  TCSVLine line(&file);
  line.SetTextLine(QString());
  EXPECT_EQ(line.Count(), 0);
}

TEST_F(CSVTest, WrittenLinesQuoteBlanksAndDelimitersAndEndWithDelimiter) {
  TCSVFile file;
  file.SetDelimiter(QLatin1Char(';'));
  TCSVLine* line = file.AddLine(QStringLiteral("a;\"b c\";d"));
  EXPECT_EQ(line->TextLine(), QStringLiteral("a;\"b c\";d;"));
  line->Add(QStringLiteral("x;y"));
  line->Add(QString());
  // The closing delimiter is what preserves the empty last entry. Reading drops nothing but the
  // end after the final ";", so the five entries a, b c, d, x;y and the empty one come back.
  EXPECT_EQ(line->TextLine(), QStringLiteral("a;\"b c\";d;\"x;y\";;"));
  // Read back: the same entries.
  EXPECT_EQ(Entries(file.AddLine(line->TextLine())), Entries(line));
  // Writing uses the writing delimiter and quote, reading the reading ones.
  file.SetImDelimiter(QLatin1Char('|'));
  file.SetImQuoteChar(QLatin1Char('\''));
  // The input is still split at ";" into "p q" and "r". Only the first holds a blank, so only it
  // is quoted.
  EXPECT_EQ(file.AddLine(QStringLiteral("p q;r"))->TextLine(), QStringLiteral("'p q'|r|"));
}

TEST_F(CSVTest, ColumnsAreTransposedOnReadingAndWriting) {
  TCSVFile file;
  // With the first flag false each text line is a column: "x,1,2" and "y,3,4" become the three
  // lines x y, 1 3 and 2 4.
  file.LoadFromText({QStringLiteral("x,1,2"), QStringLiteral("y,3,4")}, false, true);
  EXPECT_EQ(Table(file), (QList<QStringList>{L({"x", "y"}), L({"1", "3"}), L({"2", "4"})}));
  const QString name = File(QStringLiteral("columns.csv"));
  // Saving with false turns the table back into the layout it was read from, while true writes the
  // lines as they are held.
  ASSERT_TRUE(file.SaveToFile(name, false));
  EXPECT_EQ(ReadBytes(name), QByteArray("x,1,2,\r\ny,3,4,\r\n"));
  ASSERT_TRUE(file.SaveToFile(name, true));
  EXPECT_EQ(ReadBytes(name), QByteArray("x,y,\r\n1,3,\r\n2,4,\r\n"));
  // A later line longer than the first adds nothing beyond the first line's entries.
  file.LoadFromText({QStringLiteral("a,b"), QStringLiteral("1,2,3")}, false, true);
  EXPECT_EQ(Table(file), (QList<QStringList>{L({"a", "1"}), L({"b", "2"})}));
  // Without replacing, lines are appended.
  file.LoadFromText({QStringLiteral("c")}, true, false);
  // The two lines from the load before plus "c".
  EXPECT_EQ(file.Count(), 3);
}

TEST_F(CSVTest, FilesAreReadInTheirEncodingAndWrittenAsWindows1252WithCrLf) {
  // No encoding is passed to the reader. The first two fixtures hold the same table in different
  // encodings and must give equal entries, so the encoding has to be found from the bytes.
  const struct {
    const char* Fixture;
    QList<QStringList> Expected;
    char Delimiter;
  } cases[] = {
      {"csv_utf8_semicolon.csv",
       {L({"Name", "Grüße aus Köln", "Wert"}), L({"GDP", "1,5", "2,25"})},
       ';'},
      {"csv_windows1252_semicolon.csv",
       {L({"Name", "Grüße aus Köln", "Wert"}), L({"GDP", "1,5", "2,25"})},
       ';'},
      {"csv_utf16le_bom_mixed_line_ends.csv", {L({"a", "b"}), L({"c", "d e"}), L({"f", "€"})}, ','},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    TCSVFile file;
    file.SetDelimiter(QLatin1Char(c.Delimiter));
    ASSERT_TRUE(file.LoadFromFile(FixturePath(QString::fromUtf8(c.Fixture)), true, true));
    EXPECT_EQ(Table(file), c.Expected);
  }
  TCSVFile file;
  file.SetDelimiter(QLatin1Char(';'));
  ASSERT_TRUE(file.LoadFromFile(FixturePath(QStringLiteral("csv_utf8_semicolon.csv")), true, true));
  const QString name = File(QStringLiteral("out.csv"));
  ASSERT_TRUE(file.SaveToFile(name, true));
  // The literal is broken after \xDF because a hex escape takes in every hex digit that follows,
  // and the "e" would become part of it. The entry is quoted for its blanks.
  EXPECT_EQ(ReadBytes(name), QByteArray("Name;\"Gr\xFC\xDF"
                                        "e aus K\xF6ln\";Wert;\r\nGDP;1,5;2,25;\r\n"));

  QStringList lines;
  QString error;
  // CR LF, a lone CR and a lone LF each end a line. The empty line in the middle is kept, but the
  // line end at the very end adds no further line.
  ASSERT_TRUE(DecodeTextFile(QByteArray("a\r\n\r\nb\rc\n"), lines, error));
  EXPECT_EQ(lines, L({"a", "", "b", "c"}));
  // The byte order mark must not become part of the first entry.
  ASSERT_TRUE(DecodeTextFile(QByteArray("\xEF\xBB\xBFx"), lines, error));
  EXPECT_EQ(lines, L({"x"}));
}

TEST_F(CSVTest, ATableWindows1252CannotHoldIsWrittenWholeInUtf8) {
  TCSVFile file;
  file.SetDelimiter(QLatin1Char(';'));
  // Loaded as columns, so the codes of the last two texts end up next to each other in the first
  // line. That is why the bytes are searched for both of them in a row.
  file.LoadFromText({Q("Code;Name;2011"), Q("EX.東京;Grüße €;1,5"), Q("EX.Ελλάδα;Ω;2")}, false,
                    true);
  // A copy of the entries, to compare with what is read back.
  const QList<QStringList> table = Table(file);
  const QString name = File(QStringLiteral("resource.csv"));
  ASSERT_TRUE(file.SaveToFile(name, true));
  const QByteArray bytes = ReadBytes(name);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << bytes.left(40).toHex().constData();
  EXPECT_TRUE(bytes.contains(Q("EX.東京;EX.Ελλάδα;").toUtf8()));
  // A question mark would mean that characters were replaced on the way to a narrower encoding.
  EXPECT_FALSE(bytes.contains('?'));
  TCSVFile read;
  read.SetDelimiter(QLatin1Char(';'));
  // The reader is not told about UTF-8 either, so a table saved this way has to load again like
  // any other.
  ASSERT_TRUE(read.LoadFromFile(name, true, true));
  EXPECT_EQ(Table(read), table);
}

TEST_F(CSVTest, MissingOrUnreadableFilesChangeNothing) {
  TCSVFile file;
  // Has to survive each failing load below, although most of them ask to replace the table.
  file.AddLine(QStringLiteral("kept"));
  EXPECT_FALSE(file.LoadFromFile(File(QStringLiteral("missing.csv")), true, true));
  EXPECT_FALSE(file.LoadFromTSVFile(File(QStringLiteral("missing.tsv")), true));
  EXPECT_FALSE(file.LoadFromTSDFile(File(QStringLiteral("missing.tsd")), true, 1999, 4));
  // A missing file is reported by the result alone. An error text is set only when something is
  // there but cannot be read, as in the cases that follow.
  EXPECT_TRUE(file.LastError().isEmpty());
  EXPECT_EQ(Table(file), QList<QStringList>{L({"kept"})});

  const QString truncated = FixturePath(QStringLiteral("csv_utf16le_truncated.csv"));
  EXPECT_FALSE(file.LoadFromFile(truncated, true, true));
  EXPECT_TRUE(file.LastError().startsWith(QDir::toNativeSeparators(truncated)))
      << file.LastError().toStdString();
  // The message names the path and also the line where decoding failed.
  EXPECT_TRUE(file.LastError().contains(QStringLiteral("line 2")))
      << file.LastError().toStdString();
  // A folder exists but cannot be read as a table, so it gets an error text.
  EXPECT_FALSE(file.LoadFromFile(HomePath(), true, true));
  EXPECT_TRUE(file.LastError().contains(QStringLiteral("not a file")));
  EXPECT_EQ(Table(file), QList<QStringList>{L({"kept"})});
}

TEST_F(CSVTest, SavingNeedsAFolderAndLinesAndNeverLeavesAHalfFile) {
  TCSVFile file;
  // A table without lines is not saved, and not even an empty file is created.
  EXPECT_FALSE(file.SaveToFile(File(QStringLiteral("empty.csv")), true));
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("empty.csv"))));
  file.AddLine(QStringLiteral("a,b"));
  EXPECT_FALSE(file.SaveToFile(File(QStringLiteral("no/such/folder.csv")), true));
  // A missing folder gives false without an error text, just like a missing file on loading.
  EXPECT_TRUE(file.LastError().isEmpty());
  // The file name is a folder: the write fails and names it; nothing else appears.
  const QString folder = File(QStringLiteral("taken.csv"));
  ASSERT_TRUE(QDir().mkdir(folder));
  EXPECT_FALSE(file.SaveToFile(folder, true));
  EXPECT_TRUE(file.LastError().contains(QStringLiteral("taken.csv")))
      << file.LastError().toStdString();
  // Only the folder "taken.csv" may exist. A partly written or temporary file would be listed
  // here.
  EXPECT_EQ(QDir(HomePath()).entryList(QDir::Files), QStringList());
  file.SetFilename(File(QStringLiteral("named.csv")));
  file.SetDataInRows(false);
  // Without arguments the stored name and layout are used. Data in columns turns the single line
  // a, b into two lines.
  ASSERT_TRUE(file.SaveToFile());
  EXPECT_EQ(ReadBytes(file.Filename()), QByteArray("a,\r\nb,\r\n"));
}

TEST_F(CSVTest, BulkDownloadTsvStripsFlagsAndCountsMetaEntries) {
  TCSVFile file;
  ASSERT_TRUE(
      file.LoadFromTSVFile(FixturePath(QStringLiteral("tsv_eurostat_quarterly.tsv")), true));
  // The keys in front of the first tab are joined by commas in the source. Each becomes an entry
  // of its own, and their number becomes the meta entry count.
  EXPECT_EQ(file.MetaEntryCount(), 3);
  EXPECT_EQ(Table(file), (QList<QStringList>{L({"unit", "s_adj", "geo\\time", "2020Q2", "2020Q1"}),
                                             L({"CP_MEUR", "NSA", "DE", "812.3", "NA"}),
                                             L({"CP_MEUR", "SA", "DE", "801.0", "799.9"}),
                                             L({"CP_MEUR", "SA", "FR", "1.5p", "2.0"})}));
  // Of the two values "812.3" and "NA" only the first is a number.
  EXPECT_EQ(file.Lines(1)->CountValidNumericValues(), 1);

  // The external separator becomes the internal one; blanks inside a value go.
  TCSVFile mapped;
  mapped.SetInternalDecimalSeparator(QLatin1Char(','));
  mapped.SetFormatSettings(TFormatSettings{QLatin1Char(',')});
  // In "1 234.5 b" the inner blank and the flag go and the point becomes a comma, giving "1234,5".
  // A lone ":" stands for a missing value and becomes "NA".
  mapped.LoadFromTSVLines({QStringLiteral("a,b\tx"), QStringLiteral("k,l\t1 234.5 b\t:\t 7.25")},
                          true);
  EXPECT_EQ(mapped.MetaEntryCount(), 2);
  EXPECT_EQ(Entries(mapped.Lines(1)), L({"k", "l", "1234,5", "NA", "7,25"}));
  // The entry is stored as "7,25" and still reads as a number, because the format settings use the
  // comma too.
  EXPECT_EQ(mapped.Lines(1)->NumEntries(4), 7.25);
}

TEST_F(CSVTest, AremosTsdFillsMissingStartAndSkipsRepeatedSeries) {
  TCSVFile file;
  ASSERT_TRUE(
      file.LoadFromTSDFile(FixturePath(QStringLiteral("tsd_aremos_quarterly.tsd")), true, 1999, 4));
  ASSERT_EQ(file.Count(), 2);
  // The table is to start in 1999 with four periods a year. The six empty entries cover the
  // periods before the first value, which belongs to the third quarter of 2000.
  EXPECT_EQ(Entries(file.Lines(0)), L({"GDP", "", "", "", "", "", "", "0.10000000E+01",
                                       "0.20000000E+01", "-0.35000000E+01", "0.40000000E+01"}));
  EXPECT_EQ(Entries(file.Lines(1)), L({"CPI", "0.10000000E+03", "0.10100000E+03"}));
  EXPECT_EQ(file.Lines(0)->NumEntries(9), -3.5);

  // The internal separator takes the file's decimal point; reading appends unless replacing.
  TCSVFile comma;
  comma.SetDecimalSeparator(QLatin1Char(','));
  ASSERT_TRUE(comma.LoadFromTSDFile(FixturePath(QStringLiteral("tsd_aremos_quarterly.tsd")), false,
                                    2000, 4));
  // With 2000 as the start only two periods are missing, so the first value moves from entry 7 to
  // entry 3.
  EXPECT_EQ(comma.Lines(0)->Entries(3), QStringLiteral("0,10000000E+01"));
  EXPECT_EQ(comma.Lines(0)->NumEntries(5), -3.5);
  ASSERT_TRUE(comma.LoadFromTSDFile(FixturePath(QStringLiteral("tsd_aremos_quarterly.tsd")), false,
                                    2000, 4));
  // The second load does not replace, yet the count stays at 2: a series whose name is already in
  // the table is skipped.
  EXPECT_EQ(comma.Count(), 2);

  // A range that would need hundreds of thousands of empty periods is taken for damage.
  const QString far = FixturePath(QStringLiteral("tsd_range_far_beyond_start.tsd"));
  // Replacing was asked for, but the range is refused before the old table is touched, so both
  // lines are still there.
  EXPECT_FALSE(comma.LoadFromTSDFile(far, true, 1960, 52));
  EXPECT_TRUE(comma.LastError().startsWith(QDir::toNativeSeparators(far)));
  EXPECT_TRUE(comma.LastError().contains(QStringLiteral("line 2")))
      << comma.LastError().toStdString();
  EXPECT_EQ(comma.Count(), 2);
}

TEST_F(CSVTest, TsdWithABrokenNumberFieldIsRefusedWholly) {
  // Each text stands in the third line, after a valid name line and a valid range line. The last
  // case has the letter O where a digit belongs, and its first field is good.
  const struct {
    const char* Case;
    const char* Values;
  } cases[] = {{"letters in the mantissa", " 0.1000abcdE+01"},
               {"a broken exponent", " 0.10000000E+0x"},
               {"the second field", " 0.10000000E+01 0.2000000OE+01"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TCSVFile file;
    file.AddLine(QStringLiteral("TimeCode,2000-Q1"));
    EXPECT_FALSE(
        file.LoadFromTSDLines({QStringLiteral("CPI Prices"), QStringLiteral("  Q 80800200001"),
                               QString::fromLatin1(c.Values)},
                              false, 2000, 4, QStringLiteral("broken.tsd")));
    EXPECT_TRUE(file.LastError().contains(QStringLiteral("line 3")))
        << file.LastError().toStdString();
    EXPECT_TRUE(file.LastError().contains(QStringLiteral("no number")))
        << file.LastError().toStdString();
    // Only the line added beforehand is left. The series is not added with the part of it that
    // could be read.
    EXPECT_EQ(file.Count(), 1);
  }
}

TEST_F(CSVTest, TsdLineRules) {
  const TTSDFile tsd(1999, 4);
  // The name ends at the first blank. A line that begins with a blank or a minus gives no name,
  // which keeps range and number lines from being taken for a series.
  EXPECT_EQ(TTSDFile::ExtractVariable(QStringLiteral("GDP Gross")), QStringLiteral("GDP"));
  EXPECT_EQ(TTSDFile::ExtractVariable(QStringLiteral("GDP")), QStringLiteral("GDP"));
  EXPECT_EQ(TTSDFile::ExtractVariable(QStringLiteral(" GDP")), QString());
  EXPECT_EQ(TTSDFile::ExtractVariable(QStringLiteral("-1")), QString());
  // Two blanks are enough to make a range line.
  EXPECT_TRUE(TTSDFile::IsRangeLine(QStringLiteral("  ")));
  EXPECT_FALSE(TTSDFile::IsRangeLine(QStringLiteral(" x")));
  EXPECT_TRUE(TTSDFile::IsNumLine(QStringLiteral("-0.")));
  EXPECT_FALSE(TTSDFile::IsNumLine(QStringLiteral("  1")));
  EXPECT_FALSE(TTSDFile::IsNumLine(QStringLiteral(" 1")));
  // The digits end in the year and the period. For 2000 and 03 with a table starting in 1999 and
  // four periods a year that is (2000 - 1999) * 4 + (3 - 1) = 6. A range that starts earlier gives
  // a negative number, and one too short or with a letter in it gives 0.
  const struct {
    const char* Line;
    qint64 Missing;
  } cases[] = {{"  Q 80800199901", 0}, {"  Q 80800200003", 6}, {"  Q 80800199801", -4},
               {"  Q 8080019990", 0},  {"  Q 808001999x1", 0}, {"  Q 123", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(tsd.MissingStartObservations(QString::fromUtf8(c.Line)), c.Missing);
  }
  TSafeStringList values;
  // The first two numbers touch without a blank, so fields are cut by their width of 15 characters
  // and not at blanks. The rest, " 0.3", is shorter than a field and is left out.
  TTSDFile::FillNumList(QStringLiteral(" 0.10000000E+01-0.20000000E+01 0.3"), &values,
                        QLatin1Char(','));
  EXPECT_EQ(values.ToStringList(), L({"0,10000000E+01", "-0,20000000E+01"}));
}

TEST_F(CSVTest, LineEntriesAndNumbers) {
  TCSVFile file;
  file.SetDecimalSeparator(QLatin1Char(','));
  TCSVLine* line = file.AddLine(QStringLiteral("h,x"));
  EXPECT_EQ(line->Header(), QStringLiteral("h"));
  // Reading past the end gives an empty string, and writing there is ignored instead of
  // lengthening the line.
  EXPECT_EQ(line->Entries(7), QString());
  line->SetEntry(7, QStringLiteral("ignored"));
  EXPECT_EQ(line->Count(), 2);
  line->AddNum(1234.5);
  line->AddNum(1e20);
  // The blank between the thousands is removed before the number is stored.
  line->AddNum(QStringLiteral("1 000,25"));
  EXPECT_EQ(Entries(line), L({"h", "x", "1234,5", "1E20", "1000,25"}));
  EXPECT_EQ(line->NumEntries(4), 1000.25);
  // Text reads as 0, so this call cannot tell "x" from a real zero. EntryToFloat below reports the
  // difference in its result.
  EXPECT_EQ(line->NumEntries(1), 0);
  // Starts at -1 to show that a failed conversion sets the value to 0 and does not leave it alone.
  double value = -1;
  EXPECT_FALSE(line->EntryToFloat(1, value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(line->EntryToFloat(2, value));
  EXPECT_EQ(value, 1234.5);
  // 1234,5 and 1E20 and 1000,25 count; "h" and "x" do not.
  EXPECT_EQ(line->CountValidNumericValues(), 3);
  line->SetNumEntry(1, 0.5);
  EXPECT_EQ(line->Entries(1), QStringLiteral("0,5"));

  // External "." becomes internal ",": once, and only in numeric stores.
  file.SetExternalDecimalSeparator(QLatin1Char('.'));
  line->SetEntryAsNumeric(1, QStringLiteral("2.5.1"));
  // Only the first point is exchanged, and the second stays as it was.
  EXPECT_EQ(line->EntriesAsNumeric(1), QStringLiteral("2,5.1"));
  // The argument is the last index that has to exist, not a count: five entries grow to eight.
  line->AddMissingEntries(7);
  EXPECT_EQ(line->Count(), 8);
  // A position past the end is moved to the end, and the result tells where the entry really went.
  EXPECT_EQ(line->InsertEntry(99, QStringLiteral("end")), 8);
  EXPECT_EQ(line->InsertEntry(0, QStringLiteral("front")), 0);
  EXPECT_EQ(line->Header(), QStringLiteral("front"));

  TSafeStringList source;
  source.AddStrings(L({"1", "2", "3"}));
  TCSVLine shortLine(&file);
  shortLine.Add(QStringLiteral("a"));
  // The line is filled from the list and loses its old entry "a".
  shortLine.ReadLine(&source);
  EXPECT_EQ(Entries(&shortLine), L({"1", "2", "3"}));
  shortLine.ReadLine(nullptr);
  TCSVLine orphan(nullptr); // default settings without an owner
  orphan.SetTextLine(QStringLiteral("a,\"b c\""));
  EXPECT_EQ(Entries(&orphan), L({"a", "b c"}));
}

TEST_F(CSVTest, MergeEntriesJoinsOrInserts) {
  // Entries from the first to the last index are joined, so 1 to 3 gives "bcd"; with the flag
  // false the joined text is inserted in front of them instead. If the end lies before the
  // beginning, the joined text is empty and replaces, or is put before, the entry at the first
  // index. Equal indexes or an end past the last entry change nothing.
  const struct {
    int Beg, End;
    bool Replace;
    QStringList Expected;
  } cases[] = {
      {1, 3, true, L({"a", "bcd", "e"})},
      {1, 3, false, L({"a", "bcd", "b", "c", "d", "e"})},
      {3, 1, true, L({"a", "b", "c", "", "e"})},
      {3, 1, false, L({"a", "b", "c", "", "d", "e"})},
      {2, 2, true, L({"a", "b", "c", "d", "e"})},
      {1, 9, true, L({"a", "b", "c", "d", "e"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Beg << ".." << c.End << " " << c.Replace);
    TCSVFile file;
    file.AddLine(QStringLiteral("a,b,c,d,e"));
    file.MergeEntries(c.Beg, c.End, c.Replace);
    EXPECT_EQ(Entries(file.Lines(0)), c.Expected);
  }
}

TEST_F(CSVTest, TableOperationsOnEveryLine) {
  TCSVFile file;
  file.LoadFromText({QStringLiteral("a,b"), QStringLiteral("c,d,e,f,g"), QStringLiteral("h,i,j")},
                    true, true);
  // A negative length stands for the longest line, here five entries. Shorter lines are filled up
  // with empty ones.
  file.Balance(-1);
  EXPECT_EQ(Table(file),
            (QList<QStringList>{L({"a", "b", "", "", ""}), L({"c", "d", "e", "f", "g"}),
                                L({"h", "i", "j", "", ""})}));
  // A given length also cuts, so every line keeps only its first two entries.
  file.Balance(2);
  file.InsertEntry(1, QStringLiteral("n"));
  // The lines have three entries by now, and index 3 lies behind the last. Nothing is inserted,
  // unlike the same call on a single line, which would append.
  file.InsertEntry(3, QStringLiteral("beyond"));
  file.AddLine(QStringLiteral("solo"), 0);
  // Removes the old second entry, which the insertion moved to index 2. The line "solo" has no
  // such entry and stays as it is.
  file.DeleteEntry(2);
  EXPECT_EQ(Table(file),
            (QList<QStringList>{L({"solo"}), L({"a", "n"}), L({"c", "n"}), L({"h", "n"})}));
  EXPECT_EQ(file.GetLineByHeader(QStringLiteral("c")), file.Lines(2));
  // Headers are compared with their case.
  EXPECT_EQ(file.GetLineByHeader(QStringLiteral("C")), nullptr);
  EXPECT_EQ(file.Lines(-1), nullptr);
  EXPECT_EQ(file.FirstLine(), file.Lines(0));
  // The copy takes index 1 and pushes its source to index 2, so the two can be compared as
  // separate objects.
  TCSVLine* copy = file.AddLineCopy(file.Lines(1), 1);
  EXPECT_NE(copy, file.Lines(2));
  EXPECT_EQ(Entries(file.Lines(1)), L({"a", "n"}));
  // Copying no line still adds one, without entries.
  EXPECT_EQ(Entries(file.AddLineCopy(nullptr)), QStringList());
}

TEST_F(CSVTest, FindWalksThroughHitsOnePerLine) {
  TCSVFile file;
  file.SetMetaEntryCount(1);
  file.LoadFromText(
      {QStringLiteral("Alpha,beta"), QStringLiteral("gamma,ALPHA"), QStringLiteral("x,alphabet")},
      true, true);
  qsizetype line = 0, entry = 0;
  QList<QPair<qsizetype, qsizetype>> hits;
  file.BeginFind();
  // Each call goes on behind the line of the last hit. When nothing more is found the result is
  // false and both positions are set to -1.
  while (file.Find(QStringLiteral("alpha"), false, false, false, line, entry))
    hits << qMakePair(line, entry);
  EXPECT_EQ(hits, (QList<QPair<qsizetype, qsizetype>>{{0, 0}, {1, 1}, {2, 1}}));
  EXPECT_EQ(line, -1);
  EXPECT_EQ(entry, -1);
  // The search position is kept in the file, so each new search has to be started again or it
  // would go on from where the last one ended.
  file.BeginFind();
  EXPECT_TRUE(file.Find(QStringLiteral("alpha"), true, false, false, line, entry));
  EXPECT_EQ(line, 2);
  file.BeginFind();
  EXPECT_TRUE(file.Find(QStringLiteral("ALPHA"), false, true, true, line, entry));
  EXPECT_EQ(line, 0);
  EXPECT_FALSE(file.Find(QStringLiteral("ALPHA"), false, true, true, line, entry));
}

// Moves on by one second with every look, so time passes for the code under test without the test
// having to wait. The time is counted in days, hence the division by 86400, and it is mutable
// because Now is const.
class TSteppingClock : public IClock {
public:
  TDateTime Now() const override { return FNow += 1.0 / 86400; } // one second per look
private:
  mutable TDateTime FNow{45000};
};

// Breaks off at the first look at the window.
class TBreakingReadWindow : public IProgressWindow {
public:
  void InitWindow(const QString&, const QString&) override {}
  void SetCaption(const QString&) override {}
  void SetMaximum(int) override {}
  void SetPosition(int) override {}
  void SetWaitText(const QString&) override {}
  bool IsShowing() const override { return FShowing; }
  void ShowWindow() override { FShowing = true; }
  void HideWindow() override { FShowing = false; }
  void TakeFocus() override {}
  int BreakPosition() const override { return FBreak; }
  // From the first call on BreakPosition gives 1 instead of -1, as if the user had stopped the
  // work while messages were handled.
  void ProcessMessages() override { FBreak = 1; }
  void SetWaitCursor(bool) override {}

private:
  bool FShowing{false};
  int FBreak{-1};
};

// Notes each write as row, column, type and text in the order of the calls. The type is kept
// because the number 2.5 and the text "2.5" would otherwise look the same.
class TRecordingSheet : public ILiveWorksheet {
public:
  void SetCellValue(int ARow, int ACol, const QVariant& AValue) override {
    Cells << QStringLiteral("%1,%2=%3:%4")
                 .arg(ARow)
                 .arg(ACol)
                 .arg(QString::fromLatin1(AValue.typeName()), AValue.toString());
  }
  QStringList Cells;
};

TEST_F(CSVTest, WorksheetGetsMetaEntriesAsTextAndValuesAsNumbers) {
  TCSVFile file;
  file.SetDecimalSeparator(QLatin1Char(','));
  // The first two entries of each line are meta entries. The "1" in the second one must therefore
  // stay text, while "2,5" becomes a number.
  file.SetMetaEntryCount(2);
  file.SetDelimiter(QLatin1Char(';'));
  file.LoadFromText({QStringLiteral("GDP;1;2,5;NA"), QStringLiteral("CPI;x")}, true, true);
  for (const bool inRows : {true, false}) {
    SCOPED_TRACE(inRows);
    TWorksheet sheet(QStringLiteral("S"));
    // Success has to clear an old error text.
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(file.WriteToExcelSheet(&sheet, inRows, QString(), error));
    EXPECT_TRUE(error.isEmpty());
    // Cells are asked for by column, then row. With lines in rows the entry is the column;
    // otherwise the two change places, so the same checks serve both layouts.
    auto at = [&](int ALine, int AEntry) {
      return inRows ? sheet.Cell(AEntry, ALine) : sheet.Cell(ALine, AEntry);
    };
    EXPECT_EQ(at(0, 1)->Kind, TWorkbookCellKind::Text); // a meta entry, though numeric
    EXPECT_EQ(at(0, 2)->Kind, TWorkbookCellKind::Number);
    EXPECT_EQ(at(0, 2)->Number, 2.5);
    EXPECT_EQ(at(0, 3)->Text, QStringLiteral("NA"));
    EXPECT_EQ(at(1, 1)->Text, QStringLiteral("x"));
  }
  QString error;
  EXPECT_FALSE(file.WriteToExcelSheet(static_cast<TWorksheet*>(nullptr), true, QString(), error));
  EXPECT_EQ(error, QStringLiteral("Invalid Excel sheet"));

  TRecordingSheet live;
  file.WriteToExcelSheet(&live, false, QString());
  EXPECT_EQ(live.Cells, L({"1,1=QString:GDP", "2,1=QString:1", "3,1=double:2.5", "4,1=QString:NA",
                           "1,2=QString:CPI", "2,2=QString:x"}));
  // Without a live sheet the call has to return quietly.
  file.WriteToExcelSheet(static_cast<ILiveWorksheet*>(nullptr), true, QString());
}

TEST_F(CSVTest, ExcelFileOfTheTableInBothVersions) {
  TCSVFile file;
  file.LoadFromText({QStringLiteral("Item,2020,2021"), QStringLiteral("GDP,1.5,-2e3")}, true, true);
  for (const char* name : {"table.xls", "table.xlsx"}) {
    SCOPED_TRACE(name);
    const QString fileName = File(QString::fromUtf8(name));
    QString error;
    ASSERT_TRUE(file.SaveToExcelFile(fileName, true, QString(), error)) << error.toStdString();
    TWorkbook workbook;
    ASSERT_TRUE(workbook.LoadFromFile(fileName, &error)) << error.toStdString();
    const TWorksheet* sheet = workbook.Sheet(0);
    EXPECT_EQ(sheet->AsText(0, 1), QStringLiteral("GDP"));
    // No meta entries are set here, so even the year in the heading line is written as a number.
    EXPECT_EQ(sheet->CellKind(1, 0), TWorkbookCellKind::Number);
    // "-2e3" was stored as a number, and its text is therefore formatted anew.
    EXPECT_EQ(sheet->AsText(2, 1), QStringLiteral("-2000"));
  }
  // The version follows the exact extension: ".XLSX" gets an XLS file.
  ASSERT_TRUE(file.SaveToExcelFile(File(QStringLiteral("upper.XLSX"))));
  EXPECT_TRUE(ReadBytes(File(QStringLiteral("upper.XLSX"))).startsWith("\xD0\xCF\x11\xE0"));
  QString error;
  // A missing folder gives an error text that names the file, whereas saving as delimited text
  // stays silent about it.
  EXPECT_FALSE(file.SaveToExcelFile(File(QStringLiteral("missing/t.xls")), true, QString(), error));
  EXPECT_TRUE(error.contains(QStringLiteral("t.xls")));
}

TEST_F(CSVTest, BreakByUserWritesNoWorkbook) {
  TSteppingClock clock;
  TBreakingReadWindow window;
  Services().Clock = &clock;
  // Progress keeps a pointer to this local window, so it has to be taken out again before the test
  // ends.
  Progress().SetGUI(&window);
  Progress().SetEnabled(true);
  TCSVFile file;
  file.LoadFromText({QStringLiteral("a,1"), QStringLiteral("b,2")}, true, true);
  QString error;
  const QString fileName = File(QStringLiteral("broken.xlsx"));
  EXPECT_FALSE(file.SaveToExcelFile(fileName, true, QStringLiteral("Writing table"), error));
  // Undone before the checks. An EXPECT does not leave the test, so these lines run even if the
  // save above gave the wrong result.
  Progress().SetEnabled(false);
  Progress().SetGUI(nullptr);
  // A break counts as a failure with its own text. No file may be left, and the progress position
  // is back at -1.
  EXPECT_EQ(error, QStringLiteral("Break by user"));
  EXPECT_FALSE(QFile::exists(fileName));
  EXPECT_EQ(Progress().Position(), -1);
}

} // namespace
