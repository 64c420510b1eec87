#include "TestUtils.h"

#include "core/files/vqn_CSV.h"

#include <string_view>

namespace {

using namespace std::string_view_literals;

QList<QStringList> TextTable(const TCSVText& AText) {
  QList<QStringList> table;
  for (qsizetype i = 0; i < AText.LineCount(); ++i) {
    QStringList line;
    for (qsizetype j = 0; j < AText.EntryCount(i); ++j) line << AText.Entry(i, j).toString();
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
      {"\xFF\xFE" "a\0,\0b\0\n\0"sv, ',', true},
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
    while (table.Count() > 0 && c.DataInRows && table.Lines(table.Count() - 1)->ToStringList() == QStringList{QString()})
      table.Delete(table.Count() - 1);
    QList<QStringList> expected;
    for (qsizetype i = 0; i < table.Count(); ++i) expected << table.Lines(i)->ToStringList();

    TCSVText text;
    QString error;
    ASSERT_TRUE(text.LoadFromFile(name, QLatin1Char(c.Delimiter), QLatin1Char('"'), c.DataInRows, error)) << error.toStdString();
    EXPECT_EQ(TextTable(text), expected);
    TCSVFile copy;
    text.CopyTo(copy);
    ASSERT_EQ(copy.Count(), table.Count());
    for (qsizetype i = 0; i < copy.Count(); ++i) EXPECT_EQ(copy.Lines(i)->ToStringList(), expected.at(i));
    EXPECT_TRUE(text.Entry(0, 999).isEmpty());
    EXPECT_TRUE(text.Entry(-1, 0).isEmpty());
  }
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
  // Series down columns: each file column a line, a quoted entry whole.
  WriteBytes(name, "d\t\"q\t\"\r\n1\t2\r\n\r\n");
  ASSERT_TRUE(text.LoadFromFile(name, QLatin1Char('\t'), QLatin1Char('"'), false, error));
  EXPECT_EQ(TextTable(text), (QList<QStringList>{{QStringLiteral("d"), QStringLiteral("1")},
                                                 {QStringLiteral("q\t"), QStringLiteral("2")}}));
  // A short line would slide later values into other periods. would slide later values into other periods.
  WriteBytes(name, "a,b\r\n1,2\r\n3\r\n");
  EXPECT_FALSE(text.LoadFromFile(name, QLatin1Char(','), QLatin1Char('"'), false, error));
  EXPECT_EQ(error, QStringLiteral("line 3 holds 1 entries where the first line holds 2"));
  // A failed load keeps what was read before.
  EXPECT_EQ(text.LineByHeader(QStringLiteral("q\t")), 1);
  EXPECT_FALSE(text.LoadFromFile(HomePath() + QStringLiteral("/none.csv"), QLatin1Char(','), QLatin1Char('"'), true, error));
  EXPECT_EQ(text.LineCount(), 2);
  // Quoted entries anywhere in the columns.
  WriteBytes(name, "a\t\"b\tc\"\td\r\ne\t\"\"\t\"f\tg\"\r\n");
  ASSERT_TRUE(text.LoadFromFile(name, QLatin1Char('\t'), QLatin1Char('"'), false, error));
  EXPECT_EQ(TextTable(text), (QList<QStringList>{{QStringLiteral("a"), QStringLiteral("e")},
                                                 {QStringLiteral("b\tc"), QString()},
                                                 {QStringLiteral("d"), QStringLiteral("f\tg")}}));
}

} // namespace
