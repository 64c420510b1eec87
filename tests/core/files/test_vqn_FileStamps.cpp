/*
 * Checks what can be told from a file name alone: the date stamp at its end, the time code at its
 * start and the file type behind its extension. Stamps are worked out from the text, while time
 * codes and file types also need the record stores that SetUp fills and hands to the services. Two
 * tests take a store or the whole directory away again at their end, to show that the look-ups
 * then answer empty.
 */
#include "core/files/vqn_FileStamps.h"

#include "FakeServices.h"
#include "TestUtils.h"
#include "core/system/all_Text.h"

#include <gtest/gtest.h>

namespace {

class TFileStamps : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    FFrequency.DefineFields({"ID", "Name"});
    for (const char* id : {"0", "1", "2", "3"})
      FFrequency.AddRecord({id, "f"});
    FFileType.DefineFields({"ID", "DefCode"});
    // The code CSV is found for .csv and xlsx for .XLSX, so case counts on neither side.
    FFileType.AddRecord({"1", "CSV"});
    FFileType.AddRecord({"2", "xls"});
    FFileType.AddRecord({"3", "xlsx"});
    FStores.LocalStores.insert(QStringLiteral("Frequency"), &FFrequency);
    FStores.LocalStores.insert(QStringLiteral("DataFileType"), &FFileType);
    // The services get a bare address. The stores are members of the fixture and therefore outlive
    // the test body that uses them.
    Services().Stores = &FStores;
  }

  TFakeRecordStore FFrequency{QStringLiteral("Frequency"), 12};
  TFakeRecordStore FFileType{QStringLiteral("DataFileType"), 68};
  TFakeStoreDirectory FStores;
};

TEST_F(TFileStamps, ReadsTheStampAtTheEndOfTheName) {
  const TDateTime dateTime = EncodeDate(2013, 5, 17) + EncodeTime(14, 30, 0);
  // A stamp is a day number with the time as its fraction, 14:30 being 14.5 / 24 = 0.604; 0 means
  // no stamp. It must end the base name, so one in a folder name does not count, and month 13
  // voids the whole stamp.
  const struct {
    const char* Name;
    TDateTime Stamp;
    const char* Text;
  } cases[] = {
      {"/lib/Series=2013-05-17 14-30-00.csv", dateTime, "2013-05-17 14-30-00"},
      {"C:\\lib\\Series=2013-05-17.xls", EncodeDate(2013, 5, 17), "2013-05-17"},
      {"Long series name=2013-05-17.csv", EncodeDate(2013, 5, 17), "2013-05-17"},
      // A written stamp never holds midnight; read, it counts, but its text is no stamp text.
      {"2013-05-17 00-00-00.csv", EncodeDate(2013, 5, 17), ""},
      {"Series.csv", 0, ""},
      {"2013-05-1.csv", 0, ""},
      {"Series=2013-13-17.csv", 0, ""},
      {"/2013-05-17/Series.csv", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString name = QString::fromLatin1(c.Name);
    EXPECT_DOUBLE_EQ(FileNameStamp(name), c.Stamp);
    EXPECT_DOUBLE_EQ(FileNameStampDate(name), std::trunc(c.Stamp));
    // Taking the fraction from a large day number loses its last digits; 1e-9 of a day is less
    // than 0.1 ms.
    EXPECT_NEAR(FileNameStampTime(name), c.Stamp - std::trunc(c.Stamp), 1e-9);
    EXPECT_EQ(FileNameStampText(name), QLatin1String(c.Text));
  }
}

TEST_F(TFileStamps, StampFileNameReplacesOrAppends) {
  const TDateTime stamp = EncodeDate(2014, 1, 2) + EncodeTime(3, 4, 5);
  const TDateTime midnight = EncodeDate(2014, 1, 2);
  // An old stamp is replaced, otherwise an equals sign and the stamp go in before the extension.
  // For midnight the date is written alone, which also removes an old time.
  const struct {
    const char* Name;
    TDateTime Stamp;
    const char* Result;
  } cases[] = {
      {"/lib/Series=2013-05-17 14-30-00.csv", stamp, "/lib/Series=2014-01-02 03-04-05.csv"},
      {"/lib/Series=2013-05-17 14-30-00.csv", midnight, "/lib/Series=2014-01-02.csv"},
      {"/lib/Series=2013-05-17.csv", stamp, "/lib/Series=2014-01-02 03-04-05.csv"},
      {"/lib/Series.csv", stamp, "/lib/Series=2014-01-02 03-04-05.csv"},
      {"/lib/Series", midnight, "/lib/Series=2014-01-02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString result = StampFileName(QString::fromLatin1(c.Name), c.Stamp);
    EXPECT_EQ(result, QLatin1String(c.Result));
    EXPECT_DOUBLE_EQ(FileNameStamp(result), c.Stamp);
  }
}

TEST_F(TFileStamps, TimeCodePrefixPrefersSubYearCodes) {
  // There is no fifth quarter, so 2012-Q5 falls back to the year 2012. The code must open the file
  // name: three digits, or a code further on, give nothing.
  const struct {
    const char* Name;
    const char* Code;
  } cases[] = {
      {"/lib/2012-Q3 Report.csv", "2012-Q3"},
      {"2012 Report.csv", "2012"},
      {"2012-M04.xls", "2012-M04"},
      {"2012-H2 x.csv", "2012-H2"},
      {"2012-Q5 x.csv", "2012"},
      {"abc.csv", ""},
      {"201.csv", ""},
      {"Report 2012-Q3.csv", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FileNameTimeCode(QString::fromLatin1(c.Name)), QLatin1String(c.Code));
  }
  // Only the frequencies of the "Frequency" table are tried.
  FStores.LocalStores.remove(QStringLiteral("Frequency"));
  EXPECT_TRUE(FileNameTimeCode(QStringLiteral("2012-Q3 Report.csv")).isEmpty());
}

TEST_F(TFileStamps, FileTypeOfTheExtension) {
  EXPECT_EQ(FileTypeIDOfFile(QStringLiteral("/lib/a=2013-05-17.csv")), QStringLiteral("1"));
  EXPECT_EQ(FileTypeIDOfFile(QStringLiteral("a.XLSX")), QStringLiteral("3"));
  EXPECT_EQ(FileTypeIDOfFile(QStringLiteral("a.xls")), QStringLiteral("2"));
  EXPECT_TRUE(FileTypeIDOfFile(QStringLiteral("a.txt")).isEmpty());
  EXPECT_TRUE(FileTypeIDOfFile(QStringLiteral("noext")).isEmpty());
  // Without a store directory the answer is empty, as for an unknown extension.
  Services().Stores = nullptr;
  EXPECT_TRUE(FileTypeIDOfFile(QStringLiteral("a.csv")).isEmpty());
}

} // namespace
