/*
 * Checks the free functions that convert between dates, period indices and time codes such as
 * 2012-Q3, and the lookup of code records in the stores. The conversions keep no state and work
 * from a frequency of 0 to 3, with fixed answers for numbers outside that range. Bad input ends in
 * one of two ways: text that cannot be read gives date 0, while readable numbers naming no real
 * period raise an error. The store lookup goes through the global Services(), so its test installs
 * fake stores and puts the previous ones back.
 */
#include "FakeServices.h"
#include "TestUtils.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeCodesTest, FrequencyArithmetic) {
  struct TCase {
    int Frequency;
    int Factor;
    const char* Symbol;
    int CodeLength;
  };
  // The last two rows are unknown frequencies: factor 0 and no symbol, but still code length 7.
  // The length alone therefore does not show that a frequency exists.
  const TCase cases[] = {{0, 1, "", 4},   {1, 2, "H", 7}, {2, 4, "Q", 7},
                         {3, 12, "M", 8}, {7, 0, "", 7},  {-1, 0, "", 7}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Frequency);
    EXPECT_EQ(FrequencyFactor(c.Frequency), c.Factor);
    EXPECT_EQ(SubYearSymbol(c.Frequency), QLatin1String(c.Symbol));
    EXPECT_EQ(TimeCodeLength(c.Frequency), c.CodeLength);
  }
  // The higher frequency comes first and the result is how many of its periods make one of the
  // lower: 12 / 4 = 3 months in a quarter.
  EXPECT_EQ(FrequencyMultiplier(3, 2), 3);
  EXPECT_EQ(FrequencyMultiplier(2, 1), 2);
  EXPECT_EQ(FrequencyMultiplier(1, 0), 2);
  EXPECT_EQ(FrequencyMultiplier(3, 0), 12);
  EXPECT_EQ(FrequencyMultiplier(2, 7), 1); // no factor for the lower frequency
  // The position counts from 0 but the printed number from 1, and only months are padded to two
  // digits: 8 becomes M09, while 1 becomes H2.
  EXPECT_EQ(TimeSymbol(3, 8), QStringLiteral("M09"));
  EXPECT_EQ(TimeSymbol(3, 9), QStringLiteral("M10"));
  EXPECT_EQ(TimeSymbol(1, 1), QStringLiteral("H2"));
  EXPECT_EQ(TimeSymbol(2, 2), QStringLiteral("Q3"));
  EXPECT_EQ(TimeSymbol(0, 0), QString());
}

TEST(TimeCodesTest, TimeIndexBetweenFrequencies) {
  struct TCase {
    int Index, Src, Dst, Result;
  };
  // Going up gives the first period inside, quarter 2 becoming month 2 * 3 = 6. Going down divides
  // and truncates toward zero, so month -4 becomes quarter -1 but quarter -1 becomes year 0.
  const TCase cases[] = {{7, 3, 2, 2},   {2, 2, 3, 6},  {5, 2, 0, 1},   {1, 0, 3, 12},
                         {-4, 3, 2, -1}, {-1, 2, 0, 0}, {11, 3, 3, 11}, {3, 1, 2, 6}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Index << " " << c.Src << "->" << c.Dst);
    EXPECT_EQ(TimeIndexToTimeIndex(c.Index, c.Src, c.Dst), c.Result);
  }
}

TEST(TimeCodesTest, DatesToCodesAndPeriods) {
  struct TCase {
    int Frequency;
    TDateTime Date;
    const char* WithYear;
    const char* WithoutYear;
    const char* EViews;
    TDateTime Start, Finish;
    int IntraYear;
  };
  // Dates on the first or last day of a period catch steps into a neighbour, and February 2012 has
  // 29 days. The position within the year counts from 1 and is 0 for yearly data, whose code stays
  // the year even when asked for without it.
  const TCase cases[] = {
      {3, D(2012, 3, 5), "2012-M03", "M03", "2012M03", D(2012, 3, 1), D(2012, 3, 31), 3},
      {3, D(2012, 12, 31), "2012-M12", "M12", "2012M12", D(2012, 12, 1), D(2012, 12, 31), 12},
      {3, D(2012, 2, 15), "2012-M02", "M02", "2012M02", D(2012, 2, 1), D(2012, 2, 29), 2},
      {2, D(2012, 9, 30), "2012-Q3", "Q3", "2012Q3", D(2012, 7, 1), D(2012, 9, 30), 3},
      {2, D(2012, 12, 1), "2012-Q4", "Q4", "2012Q4", D(2012, 10, 1), D(2012, 12, 31), 4},
      {1, D(2012, 7, 1), "2012-H2", "H2", "2012H2", D(2012, 7, 1), D(2012, 12, 31), 2},
      {1, D(2012, 6, 30), "2012-H1", "H1", "2012H1", D(2012, 1, 1), D(2012, 6, 30), 1},
      {0, D(2012, 8, 15), "2012", "2012", "2012", D(2012, 1, 1), D(2012, 12, 31), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.WithYear);
    EXPECT_EQ(DateToTimeCode(c.Frequency, true, c.Date), QLatin1String(c.WithYear));
    EXPECT_EQ(DateToTimeCode(c.Frequency, false, c.Date), QLatin1String(c.WithoutYear));
    EXPECT_EQ(DateToEViewsTimeCode(c.Frequency, c.Date), QLatin1String(c.EViews));
    EXPECT_EQ(DateToPeriodStartDate(c.Frequency, c.Date), c.Start);
    EXPECT_EQ(DateToPeriodFinishDate(c.Frequency, c.Date), c.Finish);
    EXPECT_EQ(DateToIntraYearIndex(c.Frequency, c.Date), c.IntraYear);
  }
  // Years of fewer digits, and a frequency without a part of the year: the year and its dash alone,
  // or nothing (a null text) without the year.
  EXPECT_EQ(DateToTimeCode(3, true, D(987, 10, 2)), QStringLiteral("987-M10"));
  EXPECT_EQ(DateToTimeCode(2, true, D(9999, 12, 31)), QStringLiteral("9999-Q4"));
  EXPECT_EQ(DateToTimeCode(0, false, D(33, 1, 2)), QStringLiteral("33"));
  EXPECT_EQ(DateToTimeCode(5, true, D(2012, 3, 5)), QStringLiteral("2012-"));
  EXPECT_TRUE(DateToTimeCode(5, false, D(2012, 3, 5)).isNull());
  // An unknown frequency has no period, so both ends are date 0.
  EXPECT_EQ(DateToPeriodStartDate(5, D(2012, 3, 5)), 0);
  EXPECT_EQ(DateToPeriodFinishDate(5, D(2012, 3, 5)), 0);
  // The flag selects the last month of the quarter, 9, instead of the first, 7.
  EXPECT_EQ(QuarterToMonth(3, true), 9);
  EXPECT_EQ(QuarterToMonth(3, false), 7);
  EXPECT_EQ(YearToDate(2012), D(2012, 1, 1));
  // The fraction is 18:00 on 31 December and must not round up into 2013.
  EXPECT_EQ(DateToYear(D(2012, 12, 31) + 0.75), 2012);
}

TEST(TimeCodesTest, ValidTimeCodes) {
  struct TCase {
    const char* Code;
    int Frequency;
    bool Valid;
  };
  // A valid code matches the frequency exactly: the right letter, the dash, a number in range and
  // two digits for a month. 2012Q04 has the seven characters of a quarterly code but lacks the
  // dash, and 2012-H1 is a good code at the wrong frequency.
  const TCase cases[] = {
      {"2012-Q4", 2, true},  {"2012-Q5", 2, false}, {"2012-Q0", 2, false},  {"2012-M4", 3, false},
      {"2012Q04", 2, false}, {"2012-H3", 1, false}, {"2012-H2", 1, true},   {"2012", 0, true},
      {"2012", 2, false},    {"2012-M12", 3, true}, {"2012-M13", 3, false}, {"2012-M00", 3, false},
      {"20x2-Q1", 2, false}, {"2012-H1", 2, false}, {"201a", 0, false},     {"2012-Q", 2, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Code << " f" << c.Frequency);
    EXPECT_EQ(IsValidTimeCode(QLatin1String(c.Code), c.Frequency), c.Valid);
  }
}

TEST(TimeCodesTest, TimeCodesToDates) {
  struct TCase {
    const char* Code;
    int Frequency;
    TDateTime Date;
  };
  // The last three rows hold letters where digits belong. The frequency is still found from the
  // shape of the code, so a frequency of 0 to 3 does not prove the date readable; date 0 marks
  // that.
  const TCase cases[] = {
      {"2012", 0, D(2012, 1, 1)},
      {"2012-H1", 1, D(2012, 1, 1)},
      {"2012-H2", 1, D(2012, 7, 1)},
      {"2012-Q3", 2, D(2012, 7, 1)},
      {"2012-Q1", 2, D(2012, 1, 1)},
      {"2012-M04", 3, D(2012, 4, 1)},
      {"2012-M12", 3, D(2012, 12, 1)},
      {"20x2", 0, 0},
      {"2012-Qx", 2, 0},
      {"x-M04", 3, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(TimeCodeToFrequency(QLatin1String(c.Code)), c.Frequency);
    EXPECT_EQ(TimeCodeToDate(QLatin1String(c.Code)), c.Date);
  }
  // Parts that read as numbers but name no month or year raise, so no caller takes them for a
  // date (0 is 30 December 1899).
  for (const char* code : {"2012-Q5", "2012-Q0", "2012-M13", "2012-M00", "0000", "10000-Q1"}) {
    SCOPED_TRACE(code);
    // Quarter 5 would begin in month 13, and the years 0 and 10000 lie outside 1 to 9999.
    EXPECT_THROW(TimeCodeToDate(QLatin1String(code)), EConvertError);
  }
}

TEST(TimeCodesTest, CountingPeriodsInDays) {
  // A year counts as 365.25 days and the quotient is rounded: 365 / 365.25 * 12 = 11.99 gives 12
  // months.
  EXPECT_EQ(DaysToTimeCount(0, 365), 1);
  EXPECT_EQ(DaysToTimeCount(1, 365), 2);
  EXPECT_EQ(DaysToTimeCount(2, 365), 4);
  EXPECT_EQ(DaysToTimeCount(3, 365), 12);
  EXPECT_EQ(DaysToTimeCount(5, 365), 0);
  // Halves go to the even number.
  EXPECT_EQ(DaysToTimeCount(0, 365.25 * 1.5), 2);
  EXPECT_EQ(DaysToTimeCount(0, 365.25 * 2.5), 2);
  // 30.4375 days are a twelfth of 365.25, so this is minus half a month, which rounds to the even
  // 0.
  EXPECT_EQ(DaysToTimeCount(3, -30.4375 * 0.5), 0);
  // A closed span of whole years counts them all although its end is one day short.
  EXPECT_EQ(CountObservations(0, D(2030, 12, 31), D(1960, 1, 1)), 71);
  EXPECT_EQ(CountObservations(3, D(2030, 12, 31), D(1960, 1, 1)), 852);
  // The end date is the first argument; swapped dates give the count with a minus sign, 71 * 4 =
  // 284 quarters.
  EXPECT_EQ(CountObservations(2, D(1960, 1, 1), D(2030, 12, 31)), -284);
}

TEST(TimeCodesTest, ComposeDateClampsToAValidDate) {
  EXPECT_EQ(ComposeDate(2012, 2, 31), D(2012, 2, 29));
  EXPECT_EQ(ComposeDate(2011, 2, 31), D(2011, 2, 28));
  // The parts are clamped to the years 1 to 9999, the months 1 to 12 and a day of at least 1. The
  // upper limit of the day depends on the resulting month and year, which is why 31 February
  // becomes 29 in 2012 and 28 in 2011.
  EXPECT_EQ(ComposeDate(0, 13, 0), D(1, 12, 1));
  EXPECT_EQ(ComposeDate(10000, 4, 31), D(9999, 4, 30));
}

// A single field read from the stores is the one the whole record holds, with its fallbacks
// (no code: the default code; no symbol in the language: another language's).
TEST(TimeCodesTest, OneFieldOfAStoreRecordIsTheWholeRecordsField) {
  TFakeStoreDirectory stores;
  TFakeRecordStore seriesTypes(QStringLiteral("SeriesType"), 1);
  // The rows added below are positional and follow this order of fields.
  seriesTypes.DefineFields({"ID", "Name", "Code", "DefCode", "Symbol_EN", "Symbol_DE"});
  seriesTypes.OnGetRecordCaption = [](const TRecord* ARecord) {
    return QStringLiteral("Caption of ") + ARecord->Name();
  };
  // Record 1 has its own code and an English symbol. Record 2 lacks both and needs the fallbacks,
  // R and realDE. Record 3 has nothing to fall back on, and ID 4 is left out so that the lookup
  // fails.
  seriesTypes.AddRecord({"1", "Nominal", "NOM", "N", "nom", "nomDE"});
  seriesTypes.AddRecord({"2", "Real", "", "R", "", "realDE"});
  seriesTypes.AddRecord({"3", "", "", "", "", ""});
  stores.LocalStores.insert(seriesTypes.GetTableName(), &seriesTypes);
  // Services() is shared by the whole program and the fakes are locals of this test, so the old
  // pointer is kept and restored at the end.
  IStoreDirectory* previous = Services().Stores;
  Services().Stores = &stores;

  const TStoreCodeTables tables;
  const ICodeTables& asked = tables;
  const QString table = QStringLiteral("SeriesType");
  for (const char* id : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(id);
    TCodeRecord whole;
    const bool found = tables.FindCodeRecord(table, QLatin1String(id), whole);
    EXPECT_EQ(found, QLatin1String(id) != QLatin1String("4"));
    // Pointers to members let one loop read the same field both ways, through the single-field
    // call and from the whole record.
    for (QString TCodeRecord::*field :
         {&TCodeRecord::Caption, &TCodeRecord::Code, &TCodeRecord::Name, &TCodeRecord::Symbol}) {
      // Starts as the opposite of the expected answer, so the check passes only if the call writes
      // the flag.
      bool fieldFound = !found;
      EXPECT_EQ(asked.CodeRecordField(table, QLatin1String(id), field, &fieldFound),
                found ? whole.*field : QString());
      EXPECT_EQ(fieldFound, found);
    }
  }
  TCodeRecord first;
  ASSERT_TRUE(tables.FindCodeRecord(table, QStringLiteral("1"), first));
  EXPECT_EQ(first.Caption, QStringLiteral("Caption of Nominal"));
  EXPECT_EQ(first.Code, QStringLiteral("NOM"));
  EXPECT_EQ(first.Symbol, QStringLiteral("nom"));
  // Starts true for the same reason: there is no DisplayType store, and the call must set it to
  // false.
  bool found = true;
  EXPECT_EQ(tables.CodeRecordField(QStringLiteral("DisplayType"), QStringLiteral("1"),
                                   &TCodeRecord::Name, &found),
            QString());
  EXPECT_FALSE(found);
  Services().Stores = previous;
}

} // namespace
