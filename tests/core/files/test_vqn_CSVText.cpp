#include "TestUtils.h"

#include "core/files/vqn_CSV.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

QList<QStringList> TextTable(const TCSVText& AText) {
  QList<QStringList> table;
  for (qsizetype i = 0; i < AText.LineCount(); ++i) {
    QStringList line;
    for (qsizetype j = 0; j < AText.EntryCount(i); ++j)
      line << AText.Entry(i, j).toString();
    table << line;
  }
  return table;
}

class CSVTextTest : public TPemlaTest {};

// The read-only table finds what the editable one finds, line for line and entry for entry.
TEST_F(CSVTextTest, ReadsTheLinesAndEntriesTheTableReads) {
  const struct {
    std::string_view Bytes;
    char Delimiter;
    bool DataInRows;
  } cases[] = {
      {"S1,1.5,2.5,\r\nS2,3,,4,\r\n"sv, ',', true},
      {"a;\"b;c\";d\n\nx;\"y\n\"q\";r\r\"\"\nz\n\n\n"sv, ';', true},
      {"\"x\"\",y\",z\r\n,\r\n\"\r\n \"a\" , b \r\n"sv, ',', true},
      {"\xEF\xBB\xBFk\xC3\xA4,1\r\n"sv, ',', true},
      {"\xFF\xFE"
       "a\0,\0b\0\n\0"sv,
       ',', true},
      {"\xE4,1\n"sv, ',', true},
      {"x,1,2\r\ny,3,4\r\n"sv, ',', false},
      {"a,\"b\",c\r\nd,e,\"f\"\"\"\r\n\"g\",h,\"\"\r\n"sv, ',', false},
      {"\"\xC3\xA4,x\";b;\"c\"\"\"\n\xC3\xB6;\"\";e\n"sv, ';', true},
      {""sv, ',', true},
      {"\r\n\r\n"sv, ',', false},
  };
  for (const auto& c : cases) {
    const QByteArray bytes(c.Bytes.data(), qsizetype(c.Bytes.size()));
    SCOPED_TRACE(bytes.toHex().toStdString());
    const QString name = HomePath() + QStringLiteral("/table.csv");
    WriteBytes(name, bytes);
    TCSVFile table;
    table.SetDelimiter(QLatin1Char(c.Delimiter));
    ASSERT_TRUE(table.LoadFromFile(name, c.DataInRows, true));
    // The editable table keeps a trailing blank line as a line; the read-only one, like the
    // resource cache, drops trailing blank lines.
    while (table.Count() > 0 && c.DataInRows &&
           table.Lines(table.Count() - 1)->ToStringList() == QStringList{QString()})
      table.Delete(table.Count() - 1);
    QList<QStringList> expected;
    for (qsizetype i = 0; i < table.Count(); ++i)
      expected << table.Lines(i)->ToStringList();

    TCSVText text;
    QString error;
    ASSERT_TRUE(
        text.LoadFromFile(name, QLatin1Char(c.Delimiter), QLatin1Char('"'), c.DataInRows, error))
        << error.toStdString();
    EXPECT_EQ(TextTable(text), expected);
    TCSVFile copy;
    text.CopyTo(copy);
    ASSERT_EQ(copy.Count(), table.Count());
    for (qsizetype i = 0; i < copy.Count(); ++i)
      EXPECT_EQ(copy.Lines(i)->ToStringList(), expected.at(i));
    EXPECT_TRUE(text.Entry(0, 999).isEmpty());
    EXPECT_TRUE(text.Entry(-1, 0).isEmpty());
  }
}

// A file beyond the size a text table may have is refused before it is read, by either reader,
// with a reason that names the size; what the table held stays. (The file is sparse: it takes no
// room on the disk.)
TEST_F(CSVTextTest, AFileBeyondTheLargestTableIsRefusedUnread) {
  const QString name = HomePath() + QStringLiteral("/huge.csv");
  {
    QFile huge(name);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.write("a,1\n") == 4 && huge.resize(CSVTextMaxFileBytes + 1));
  }
  const QString reason =
      QStringLiteral("the file is larger than 1024 MB, the most a text table may have");
  TCSVText text;
  QString error;
  ASSERT_TRUE(text.LoadFromBytes("kept,1", ',', '"', true, error));
  EXPECT_FALSE(text.LoadFromFile(name, ',', '"', true, error));
  EXPECT_EQ(error, reason);
  EXPECT_EQ(TextTable(text), (QList<QStringList>{{QStringLiteral("kept"), QStringLiteral("1")}}));

  TCSVFile table;
  table.AddLine(QStringLiteral("kept"));
  EXPECT_FALSE(table.LoadFromFile(name, true, true));
  EXPECT_TRUE(table.LastError().endsWith(reason)) << table.LastError().toStdString();
  EXPECT_EQ(table.Count(), 1);
}

TEST_F(CSVTextTest, FindsTheFirstLineOfAHeaderAndRefusesRaggedColumns) {
  const QString name = HomePath() + QStringLiteral("/codes.csv");
  WriteBytes(name, "A,1\r\nB,2\r\nA,3\r\n");
  TCSVText text;
  QString error;
  ASSERT_TRUE(text.LoadFromFile(name, QLatin1Char(','), QLatin1Char('"'), true, error));
  EXPECT_EQ(text.LineByHeader(QStringLiteral("A")), 0);
  EXPECT_EQ(text.LineByHeader(QStringLiteral("B")), 1);
  EXPECT_EQ(text.LineByHeader(QStringLiteral("C")), -1);
  // A guessed line is taken only where it is the header's first: (header, guess, line).
  const auto guessed = [&text](const char* AHeader, qsizetype AGuess, qsizetype ALine) {
    SCOPED_TRACE(std::string(AHeader) + " at " + std::to_string(AGuess));
    EXPECT_EQ(text.LineByHeader(QLatin1String(AHeader), AGuess), ALine);
  };
  guessed("A", 2, 0);
  guessed("B", 1, 1);
  guessed("B", 0, 1);
  guessed("C", 3, -1);
  WriteBytes(name, "A,1\r\nB,2\r\nCC,3\r\n");
  ASSERT_TRUE(text.LoadFromFile(name, QLatin1Char(','), QLatin1Char('"'), true, error));
  guessed("CC", 2, 2);
  guessed("C", 2, -1);
  guessed("A", 1, 0);
  guessed("A", -1, 0);
  guessed("B", 3, 1);
  // Series down columns: each file column a line, a quoted entry whole.
  WriteBytes(name, "d\t\"q\t\"\r\n1\t2\r\n\r\n");
  ASSERT_TRUE(text.LoadFromFile(name, QLatin1Char('\t'), QLatin1Char('"'), false, error));
  EXPECT_EQ(TextTable(text), (QList<QStringList>{{QStringLiteral("d"), QStringLiteral("1")},
                                                 {QStringLiteral("q\t"), QStringLiteral("2")}}));
  // A short line would slide later values into other periods. would slide later values into other
  // periods.
  WriteBytes(name, "a,b\r\n1,2\r\n3\r\n");
  EXPECT_FALSE(text.LoadFromFile(name, QLatin1Char(','), QLatin1Char('"'), false, error));
  EXPECT_EQ(error, QStringLiteral("line 3 holds 1 entries where the first line holds 2"));
  // A failed load keeps what was read before.
  EXPECT_EQ(text.LineByHeader(QStringLiteral("q\t")), 1);
  EXPECT_FALSE(text.LoadFromFile(HomePath() + QStringLiteral("/none.csv"), QLatin1Char(','),
                                 QLatin1Char('"'), true, error));
  EXPECT_EQ(text.LineCount(), 2);
  // So does a table read in rows, whose room is about the size the refused file needs.
  ASSERT_TRUE(text.LoadFromBytes("r,1.5,2\ns,3,4\n", ',', '"', true, error, 0, '.'));
  EXPECT_FALSE(text.LoadFromBytes("a,b\n1,2\n3\n", ',', '"', false, error));
  EXPECT_EQ(TextTable(text),
            (QList<QStringList>{{QStringLiteral("r"), QStringLiteral("1.5"), QStringLiteral("2")},
                                {QStringLiteral("s"), QStringLiteral("3"), QStringLiteral("4")}}));
  EXPECT_EQ(text.Number(0, 1, QLatin1Char('.')), 1.5);
  // Quoted entries anywhere in the columns.
  WriteBytes(name, "a\t\"b\tc\"\td\r\ne\t\"\"\t\"f\tg\"\r\n");
  ASSERT_TRUE(text.LoadFromFile(name, QLatin1Char('\t'), QLatin1Char('"'), false, error));
  EXPECT_EQ(TextTable(text), (QList<QStringList>{{QStringLiteral("a"), QStringLiteral("e")},
                                                 {QStringLiteral("b\tc"), QString()},
                                                 {QStringLiteral("d"), QStringLiteral("f\tg")}}));
}

// Read anew, a text finds each header where a text read afresh finds it, guessed or not, whether
// its headers stay as they were or change, move, repeat or go.
TEST_F(CSVTextTest, HeadersReadAnewAreFoundWhereAFreshTextFindsThem) {
  const QByteArray texts[] = {
      "A,1\nB,2\nC,3\n", "A,1\nB,2\nC,3\n", "A,7\nB,8\nC,9\n",       "A,1\nB,2\nD,3\n",
      "B,1\nA,2\nD,3\n", "B,1\nA,2\nB,3\n", "B,1\nA,2\nB,3\n",       "B,1\nA,2\nC,3\n",
      "B,1\nA,2\n",      "B,1\n\nA,2\n",    "\xC4,1\nA,2\n\xC4,3\n", "\xC4,1\nA,2\n\xC4,3\n",
  };
  const QString headers[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                             QStringLiteral("D"), QString(),           QStringLiteral("\u00C4")};
  TCSVText text;
  for (const QByteArray& bytes : texts) {
    SCOPED_TRACE(bytes.toStdString());
    QString error;
    ASSERT_TRUE(text.LoadFromBytes(bytes, QLatin1Char(','), QLatin1Char('"'), true, error));
    TCSVText fresh;
    ASSERT_TRUE(fresh.LoadFromBytes(bytes, QLatin1Char(','), QLatin1Char('"'), true, error));
    for (const QString& header : headers) {
      SCOPED_TRACE(header.toStdString());
      EXPECT_EQ(text.LineByHeader(header), fresh.LineByHeader(header));
      for (qsizetype guess = -1; guess <= fresh.LineCount(); ++guess)
        EXPECT_EQ(text.LineByHeader(header, guess), fresh.LineByHeader(header))
            << "guess " << guess;
    }
  }
}

// Bit for bit: NaN equals NaN, and -0 differs from 0.
bool SameNumber(double AOne, double ATwo) {
  if (std::isnan(AOne) || std::isnan(ATwo)) return std::isnan(AOne) && std::isnan(ATwo);
  return std::memcmp(&AOne, &ATwo, sizeof AOne) == 0;
}

// What the full reading makes of an entry: NaN when it takes none.
double FullReading(QAnyStringView AEntry, QChar ASeparator) {
  double value = 0;
  return TryTextToFloat(AEntry.toString(), ASeparator, value) ? value : std::nan("");
}

// A text table of many kinds of lines, so that pieces of any size start and end in each kind: CR
// LF, LF and CR breaks, blank lines, quoted entries that hold the delimiter or a quote, empty and
// trailing entries, numbers plain and not.
QByteArray MixedTable(const char* ABreak, bool ALastBreak, bool ANonAscii) {
  QByteArray text;
  for (int i = 0; i < 40; ++i) {
    text += "S" + QByteArray::number(i) + (ANonAscii && i % 7 == 3 ? "\xC3\xA4" : "");
    switch (i % 5) {
    case 0:
      text += ",1.5,-2,,3.25,";
      break;
    case 1:
      text += ",\"4,5\",\"q\"\"\",7e2, 8 ,";
      break;
    case 2:
      text += ",9007199254740993,0.1234567890123456789012345,NA";
      break;
    case 3:
      text += ",\"\",+5,.5,5.,-0";
      break;
    default:
      text += ",1,2,3,4,5,6,7,8,9,10,11,12";
      break;
    }
    if (i < 39 || ALastBreak) text += i % 11 == 4 ? "\r" : i % 3 == 0 ? "\n" : ABreak;
    if (i % 13 == 6) text += ABreak;
  }
  return text;
}

// The text in UTF-16 with its byte-order mark.
QByteArray Utf16(const QByteArray& AUtf8) {
  const QString text = QString::fromUtf8(AUtf8);
  QByteArray bytes("\xFF\xFE", 2);
  for (const QChar c : text)
    bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
  return bytes;
}

struct TReadResult {
  QList<QStringList> Table;
  std::vector<std::vector<double>> Numbers;
  QList<qsizetype> Headers;
  QString Error;
  bool Read{false};
};

TReadResult ReadInParts(const QByteArray& ABytes, char ADelimiter, bool ADataInRows,
                        QChar ASeparator, int AParts) {
  TReadResult result;
  TCSVText text;
  result.Read = text.LoadFromBytes(ABytes, QLatin1Char(ADelimiter), QLatin1Char('"'), ADataInRows,
                                   result.Error, AParts);
  result.Table = TextTable(text);
  for (qsizetype i = 0; i < text.LineCount(); ++i) {
    std::vector<double> numbers;
    for (qsizetype j = 0; j < text.EntryCount(i); ++j)
      numbers.push_back(text.Number(i, j, ASeparator));
    result.Numbers.push_back(numbers);
    result.Headers << text.LineByHeader(text.Entry(i, 0).toString());
  }
  return result;
}

// A table's bytes and how to read them.
struct TCSVTableCase {
  QByteArray Bytes;
  char Delimiter;
  bool DataInRows;
  char Separator;
};

// Pieces of whole lines read side by side find every line, entry, number and header that one
// piece finds, wherever the pieces start; each number is the one the full reading gives.
TEST_F(CSVTextTest, ReadingInPiecesFindsWhatOnePieceFinds) {
  const TCSVTableCase cases[] = {
      {MixedTable("\r\n", true, false), ',', true, '.'},
      {MixedTable("\n", false, false), ',', true, '.'},
      {MixedTable("\r\n", false, true), ',', true, '.'},
      {MixedTable("\r", true, false), ',', true, '.'},
      {MixedTable("\r\n", true, false).replace(',', ';').replace('.', ','), ';', true, ','},
      {Utf16(MixedTable("\n", true, true)), ',', true, '.'},
      {"x,1,2,\"a,b\"\r\ny,3,4,5\r\nz,\"6\",7,8\r\n\r\n", ',', false, '.'},
      {"x;1,5;2\ny;3;4,25\nz;5;6\n", ';', false, ','},
      {"a,b\r\n1,2\r\n3,4\r\n5\r\n6,7\r\n", ',', false, '.'},
      {"\r\n\r\n\n\r", ',', true, '.'},
      {"no break at all, 1.5", ',', true, '.'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes.left(60).toStdString());
    const TReadResult whole =
        ReadInParts(c.Bytes, c.Delimiter, c.DataInRows, QLatin1Char(c.Separator), 1);
    for (qsizetype i = 0; i < whole.Table.size(); ++i)
      for (qsizetype j = 0; j < whole.Table.at(i).size(); ++j) {
        SCOPED_TRACE(whole.Table.at(i).at(j).toStdString());
        EXPECT_TRUE(SameNumber(whole.Numbers[std::size_t(i)][std::size_t(j)],
                               FullReading(whole.Table.at(i).at(j), QLatin1Char(c.Separator))));
      }
    for (int parts : {2, 3, 4, 5, 7, 16}) {
      SCOPED_TRACE(parts);
      const TReadResult pieces =
          ReadInParts(c.Bytes, c.Delimiter, c.DataInRows, QLatin1Char(c.Separator), parts);
      EXPECT_EQ(pieces.Read, whole.Read);
      EXPECT_EQ(pieces.Error, whole.Error);
      EXPECT_EQ(pieces.Table, whole.Table);
      EXPECT_EQ(pieces.Headers, whole.Headers);
      ASSERT_EQ(pieces.Numbers.size(), whole.Numbers.size());
      for (std::size_t i = 0; i < whole.Numbers.size(); ++i) {
        ASSERT_EQ(pieces.Numbers[i].size(), whole.Numbers[i].size());
        for (std::size_t j = 0; j < whole.Numbers[i].size(); ++j)
          EXPECT_TRUE(SameNumber(pieces.Numbers[i][j], whole.Numbers[i][j])) << i << "," << j;
      }
    }
  }
  // A file large enough to be read from the disk in pieces holds what its bytes hold, plain ASCII
  // or with UTF-8 in its last piece only.
  for (const auto& [tail, header] :
       {std::pair<QByteArray, QString>{"last,1.25", QStringLiteral("last")},
        {"l\xC3\xA4st,1.25", QStringLiteral("l\u00E4st")}}) {
    SCOPED_TRACE(header.toStdString());
    QByteArray large;
    while (large.size() < (qsizetype(5) << 20))
      large += MixedTable("\r\n", true, false);
    large += tail;
    const QString name = HomePath() + QStringLiteral("/large.csv");
    WriteBytes(name, large);
    TCSVText fromFile;
    TCSVText fromBytes;
    QString error;
    ASSERT_TRUE(fromFile.LoadFromFile(name, QLatin1Char(','), QLatin1Char('"'), true, error));
    ASSERT_TRUE(fromBytes.LoadFromBytes(large, QLatin1Char(','), QLatin1Char('"'), true, error, 1));
    ASSERT_EQ(fromFile.LineCount(), fromBytes.LineCount());
    qsizetype differing = 0;
    for (qsizetype i = 0; i < fromFile.LineCount(); ++i) {
      if (fromFile.EntryCount(i) != fromBytes.EntryCount(i)) ++differing;
      for (qsizetype j = 0; j < std::min(fromFile.EntryCount(i), fromBytes.EntryCount(i)); ++j)
        if (fromFile.Entry(i, j) != fromBytes.Entry(i, j)) ++differing;
    }
    EXPECT_EQ(differing, 0);
    const qsizetype last = fromFile.LineCount() - 1;
    EXPECT_EQ(fromFile.Entry(last, 0).toString(), header);
    EXPECT_EQ(fromFile.Number(last, 1, QLatin1Char('.')), 1.25);
  }

  // A ragged column file fails with the first short line, whichever piece finds it.
  const TReadResult ragged =
      ReadInParts("a,b\r\n1,2\r\n3,4\r\n5\r\n6\r\n", ',', false, QLatin1Char('.'), 4);
  EXPECT_FALSE(ragged.Read);
  EXPECT_EQ(ragged.Error, QStringLiteral("line 4 holds 1 entries where the first line holds 2"));
}

// An entry's number is the full reading's, bit for bit, for plain decimals at the edges of exact
// division and for every text that needs the full reading, in plain, quoted and decoded text.
TEST_F(CSVTextTest, NumbersAreTheFullReadings) {
  const char* const entries[] = {"0",
                                 "-0",
                                 "0.0",
                                 "-0.000",
                                 "+5",
                                 "007.50",
                                 "-12.3400",
                                 "1.5",
                                 "0.1",
                                 "0.3",
                                 "2.675",
                                 "1.005",
                                 "9007199254740991",
                                 "9007199254740992",
                                 "9007199254740993",
                                 "900719925474099.3",
                                 "90071992547409930",
                                 "123456789012345678901234567890",
                                 "0.1234567890123456789012",
                                 "0.12345678901234567890123",
                                 "1.0000000000000000000001",
                                 "8176441668080326.8",
                                 "5534688923553527.39",
                                 "7578829068899.20185",
                                 "0.00000000000000000000005",
                                 "0.000000000000000000000001",
                                 "4.9e-324",
                                 "1e400",
                                 "1e-400",
                                 "1.7976931348623157e308",
                                 "1E5",
                                 "1e+5",
                                 "1.",
                                 ".5",
                                 "-.5",
                                 " 1.5",
                                 "1.5 ",
                                 "\t2",
                                 "",
                                 "-",
                                 "+",
                                 "--1",
                                 "1.2.3",
                                 "1-2",
                                 "0x10",
                                 "inf",
                                 "nan",
                                 "NA",
                                 "1,5",
                                 "12,345.6"};
  for (const char separator : {'.', ','})
    for (const bool decoded : {false, true})
      for (const bool quoted : {false, true}) {
        QByteArray bytes;
        // A non-ASCII header makes the whole text decoded; quotes are read entry by entry.
        for (const char* entry : entries) {
          const QByteArray text(entry);
          bytes += (decoded ? "\xC3\x84" : "H") + QByteArray(";") +
                   (quoted || text.contains(';') ? "\"" + text + "\"" : text) + ";" + text + "\r\n";
        }
        TCSVText text;
        QString error;
        ASSERT_TRUE(text.LoadFromBytes(bytes, QLatin1Char(';'), QLatin1Char('"'), true, error));
        ASSERT_EQ(text.LineCount(), qsizetype(std::size(entries)));
        for (qsizetype i = 0; i < text.LineCount(); ++i) {
          SCOPED_TRACE(std::string(entries[i]) + " with separator " + separator +
                       (decoded ? ", decoded" : "") + (quoted ? ", quoted" : ""));
          const double expected = FullReading(QLatin1String(entries[i]), QLatin1Char(separator));
          for (const qsizetype j : {1, 2})
            EXPECT_TRUE(SameNumber(text.Number(i, j, QLatin1Char(separator)), expected))
                << text.Number(i, j, QLatin1Char(separator)) << " " << expected;
          EXPECT_TRUE(std::isnan(text.Number(i, 0, QLatin1Char(separator))));
          EXPECT_TRUE(std::isnan(text.Number(i, 3, QLatin1Char(separator))));
          EXPECT_TRUE(std::isnan(text.Number(i, -1, QLatin1Char(separator))));
          // Read along the line at once, past both its ends.
          double along[5];
          text.Numbers(i, -1, 5, QLatin1Char(separator), along);
          for (qsizetype j = -1; j < 4; ++j)
            EXPECT_TRUE(SameNumber(along[j + 1], text.Number(i, j, QLatin1Char(separator)))) << j;
        }
      }
}

// In long lines, where entries are read several characters at a time, each number is still the
// full reading's: entries that start at every place of a block of sixteen, runs of digits that end
// at, before and past eight, and texts that the full reading has to take.
TEST_F(CSVTextTest, NumbersInLongLinesAreTheFullReadings) {
  const char* const entries[] = {"100.1234",
                                 "99.9999",
                                 "1234567.8",
                                 "12345678",
                                 "123456789",
                                 "1234567890123456.5",
                                 "12345678.12345678",
                                 "1.234567890123",
                                 "-105.25",
                                 "+7.125",
                                 "0.5",
                                 "5",
                                 "007.50",
                                 "9007199254740993",
                                 "90071992547409.93",
                                 "123456789012345678901",
                                 "1.2.3",
                                 "12.34.5",
                                 "1e5",
                                 "12345678e2",
                                 "1234567x",
                                 "",
                                 "-",
                                 ".5",
                                 "5.",
                                 "NA",
                                 "-0",
                                 "-0.0",
                                 "+0.25",
                                 "-12345678",
                                 "+123456789",
                                 "12345678.1234567",
                                 "1234567.12345678",
                                 "123456789.1",
                                 "1.123456789",
                                 "12345678.12345678",
                                 "-1234567.1234567",
                                 "00000000012.5",
                                 "-.5",
                                 "+",
                                 "1+2",
                                 "12 ",
                                 " 12"};
  for (const char separator : {'.', ','}) {
    const char delimiter = separator == '.' ? ',' : ';';
    const QByteArray behind = QByteArray("123456789") + separator + "123456789";
    QByteArray bytes;
    QList<QByteArray> written;
    for (const char* entry : entries)
      for (int shift = 0; shift < 16; ++shift) {
        QByteArray text(entry);
        if (separator == ',') text.replace('.', ',');
        // Shifted by short entries ahead, with more behind it than a block holds.
        bytes += "H" + QByteArray(shift, 'x') + delimiter + text + delimiter + behind + delimiter +
                 text + "\r\n";
        written << text;
      }
    for (const int parts : {1, 3}) {
      TCSVText text;
      QString error;
      ASSERT_TRUE(text.LoadFromBytes(bytes, QLatin1Char(delimiter), QLatin1Char('"'), true, error,
                                     parts, QLatin1Char(separator)));
      ASSERT_EQ(text.LineCount(), written.size());
      for (qsizetype i = 0; i < text.LineCount(); ++i) {
        SCOPED_TRACE(written.at(i).toStdString() + " with separator " + separator);
        const double expected = FullReading(QLatin1String(written.at(i)), QLatin1Char(separator));
        double along[4];
        text.Numbers(i, 0, 4, QLatin1Char(separator), along);
        EXPECT_TRUE(SameNumber(along[1], expected)) << along[1] << " " << expected;
        EXPECT_TRUE(SameNumber(along[3], expected)) << along[3] << " " << expected;
        EXPECT_TRUE(SameNumber(text.Number(i, 1, QLatin1Char(separator)), expected));
        EXPECT_TRUE(
            SameNumber(along[2], FullReading(QLatin1String(behind), QLatin1Char(separator))));
      }
    }
  }
}

// Numbers read along a line are those read one by one, for every stretch of the line and wherever
// it lies: in rows and down columns, plain, quoted and decoded text, lines of any length.
TEST_F(CSVTextTest, NumbersAlongALineAreThoseReadOneByOne) {
  const TCSVTableCase cases[] = {
      {MixedTable("\r\n", true, false), ',', true, '.'},
      {MixedTable("\n", false, true), ',', true, '.'},
      {MixedTable("\r\n", true, false).replace(',', ';').replace('.', ','), ';', true, ','},
      {"a,1,2,3,,NA,1e5,-0.0,.5\r\nb,9,8\r\n\r\nc\r\n", ',', true, '.'},
      {"a;1,5;-0,0;7\nb;2;x;1e-2\n", ';', true, ','},
      {"x,1,2,\"3\"\r\ny,3,4,5\r\nz,6,,8\r\n", ',', false, '.'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes.left(60).toStdString());
    TCSVText text;
    QString error;
    ASSERT_TRUE(text.LoadFromBytes(c.Bytes, QLatin1Char(c.Delimiter), QLatin1Char('"'),
                                   c.DataInRows, error));
    const QChar separator = QLatin1Char(c.Separator);
    for (qsizetype i = -1; i <= text.LineCount(); ++i) {
      const qsizetype entries = text.EntryCount(i);
      for (const auto& [first, count] : {std::pair<qsizetype, qsizetype>{0, entries},
                                         {1, entries - 1},
                                         {-2, entries + 4},
                                         {entries - 1, 3},
                                         {entries + 1, 2},
                                         {2, 0},
                                         {1, 1}}) {
        std::vector<double> along(std::size_t(std::max<qsizetype>(count, 0)) + 1, 42.0);
        text.Numbers(i, first, count, separator, along.data());
        for (qsizetype k = 0; k < count; ++k)
          EXPECT_TRUE(SameNumber(along[std::size_t(k)], text.Number(i, first + k, separator)))
              << "line " << i << ", entry " << first + k;
        // Nothing past the stretch is written.
        EXPECT_EQ(along.back(), 42.0) << "line " << i << " from " << first;
      }
    }
  }
}

// Numbers read ahead for the whole text, by one thread or several side by side, or by the load
// itself in the pass that finds the entries, are those read along each line; they are handed out
// only for their separator, and a text read anew forgets them.
TEST_F(CSVTextTest, NumbersReadAheadSideBySideAreThoseReadAlongTheLine) {
  QByteArray large;
  while (large.size() < (qsizetype(1) << 16))
    large += MixedTable("\r\n", true, false);
  const TCSVTableCase cases[] = {
      {large, ',', true, '.'},
      {MixedTable("\n", false, true), ',', true, '.'},
      {MixedTable("\r\n", true, false).replace(',', ';').replace('.', ','), ';', true, ','},
      {"a,1,2,3,,NA,1e5,-0.0,.5\r\nb,9,8\r\n\r\nc\r\n", ',', true, '.'},
      {"x,1,2,\"3\"\r\ny,3,4,5\r\n", ',', true, '.'},
      {"x,1,2\r\ny,3,4\r\n", ',', false, '.'},
      // A delimiter at each line's end leaves room unused, which is closed up.
      {"a,1.5,\nb,2,\n\nc,-3,\nd,x,\n", ',', true, '.'},
  };
  const auto along = [](const TCSVText& AText, QChar ASeparator) {
    std::vector<std::vector<double>> numbers;
    for (qsizetype i = 0; i < AText.LineCount(); ++i) {
      numbers.emplace_back(std::size_t(AText.EntryCount(i) + 2));
      AText.Numbers(i, -1, AText.EntryCount(i) + 2, ASeparator, numbers.back().data());
    }
    return numbers;
  };
  const auto same = [](const std::vector<std::vector<double>>& AOne,
                       const std::vector<std::vector<double>>& AOther) {
    if (AOne.size() != AOther.size()) return false;
    for (std::size_t i = 0; i < AOne.size(); ++i)
      if (AOne[i].size() != AOther[i].size() ||
          std::memcmp(AOne[i].data(), AOther[i].data(), AOne[i].size() * sizeof(double)) != 0)
        return false;
    return true;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes.left(60).toStdString());
    const QChar separator = QLatin1Char(c.Separator);
    const QChar other = QLatin1Char(c.Separator == '.' ? ',' : '.');
    for (const int readParts : {1, 3}) {
      TCSVText text;
      QString error;
      ASSERT_TRUE(text.LoadFromBytes(c.Bytes, QLatin1Char(c.Delimiter), QLatin1Char('"'),
                                     c.DataInRows, error, readParts));
      const auto expected = along(text, separator);
      const auto expectedOther = along(text, other);
      for (const int parts : {1, 2, 4, 7, 0}) {
        SCOPED_TRACE(testing::Message() << "read in " << readParts << ", numbers in " << parts);
        text.ScanNumbers(separator, parts);
        EXPECT_TRUE(same(along(text, separator), expected));
        EXPECT_TRUE(same(along(text, other), expectedOther));
      }
      // Numbers read ahead are handed out in place, for whole stretches inside a line and their
      // separator only, as Numbers copies them.
      text.ScanNumbers(separator);
      const bool readAhead = text.ReadNumbers(0, 0, text.EntryCount(0), separator) != nullptr;
      for (qsizetype i = 0; i < text.LineCount(); ++i) {
        const qsizetype entries = text.EntryCount(i);
        for (const auto& [first, count] : {std::pair<qsizetype, qsizetype>{0, entries},
                                           {1, entries - 1},
                                           {entries, 0},
                                           {-1, 2},
                                           {entries - 1, 2}}) {
          const double* inPlace = text.ReadNumbers(i, first, count, separator);
          const bool inside = first >= 0 && count >= 0 && first + count <= entries;
          EXPECT_EQ(inPlace != nullptr, readAhead && inside) << "line " << i << " from " << first;
          if (!inPlace) continue;
          std::vector<double> copied(std::size_t(count) + 1);
          text.Numbers(i, first, count, separator, copied.data());
          EXPECT_EQ(std::memcmp(inPlace, copied.data(), std::size_t(count) * sizeof(double)), 0)
              << "line " << i;
        }
        EXPECT_EQ(text.ReadNumbers(i, 0, entries, other), nullptr);
      }
      for (const QChar loadSeparator : {separator, other}) {
        SCOPED_TRACE(testing::Message() << "read in " << readParts << " with the numbers for "
                                        << loadSeparator.toLatin1());
        TCSVText read;
        ASSERT_TRUE(read.LoadFromBytes(c.Bytes, QLatin1Char(c.Delimiter), QLatin1Char('"'),
                                       c.DataInRows, error, readParts, loadSeparator));
        EXPECT_TRUE(same(along(read, separator), expected));
        EXPECT_TRUE(same(along(read, other), expectedOther));
        read.ScanNumbers(separator, 2);
        EXPECT_TRUE(same(along(read, separator), expected));
        EXPECT_TRUE(same(along(read, other), expectedOther));
      }
      // Read anew, the text hands out the new numbers.
      QByteArray changed = c.Bytes;
      changed.replace('1', '2');
      ASSERT_TRUE(text.LoadFromBytes(changed, QLatin1Char(c.Delimiter), QLatin1Char('"'),
                                     c.DataInRows, error, readParts));
      const auto fresh = along(text, separator);
      TCSVText again;
      ASSERT_TRUE(again.LoadFromBytes(changed, QLatin1Char(c.Delimiter), QLatin1Char('"'),
                                      c.DataInRows, error));
      EXPECT_TRUE(same(fresh, along(again, separator)));
    }
  }
}
// A piece of a large read that runs out of memory makes the read fail with a reason, on whichever
// thread it ran; the process goes on and the table is empty.
TEST_F(CSVTextTest, APieceThatRunsOutOfMemoryFailsTheReadNotTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer maps more than a limit of the address space leaves";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto readShort = [] {
    // Entries that are all quoted: each piece notes every one, in more room than the table has.
    QByteArray line;
    for (int i = 0; i < 1000; ++i)
      line += "\"a\",";
    line += "\n";
    const QByteArray bytes = line.repeated(4000);
    // The threads that read the pieces are there before the limit.
    TCSVText warm;
    QString warmError;
    warm.LoadFromBytes(line.repeated(64), QLatin1Char(','), QLatin1Char('"'), true, warmError, 4);
    // Room for the table's places, not for the quoted entries' notes besides.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages <= 0) std::_Exit(3);
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(40) << 20);
    const struct rlimit room { limit, limit };
    if (setrlimit(RLIMIT_AS, &room) != 0) std::_Exit(3);
    TCSVText text;
    QString error;
    const bool read = text.LoadFromBytes(bytes, QLatin1Char(','), QLatin1Char('"'), true, error, 4);
    std::_Exit(read ? 1 : error.isEmpty() || text.LineCount() != 0 ? 2 : 0);
  };
  EXPECT_EXIT(readShort(), ::testing::ExitedWithCode(0), "");
#endif
}
} // namespace
