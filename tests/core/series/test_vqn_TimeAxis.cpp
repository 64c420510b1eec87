/*
 * Checks how a time axis maps dates to period indices at four frequencies, 0 yearly, 1
 * half-yearly, 2 quarterly and 3 monthly, and how time spans stay in step with it. An axis takes
 * its default total, ex-post, ex-ante and visible spans from the fixture's fake clock, so a test
 * needing another day sets that clock before it constructs the axis. Indices count from the begin
 * of the total span; moving that begin changes the indices of spans registered with the axis but
 * not their dates. Expected numbers rest on the default begin, 1 January 1991, unless a test moves
 * it.
 */
#include "FakeTimeData.h"

#include "core/series/vqn_TimeAxis.h"
#include "core/system/all_Text.h"

#include <tuple>
#include <utility>

namespace {

// The clock of the base fixture says 15 March 2023.
class TimeAxisTest : public TPemlaTest {
protected:
  // A fixture member outlives the axis that a test body creates with a pointer to it.
  TFakeCodeTables FTables;
};

// With the clock in 2023 the total span runs to the end of the following year, 2024. The forecast
// date splits it: ex-post ends the day before, ex-ante begins on that day.
TEST_F(TimeAxisTest, DefaultSpansFollowTheClock) {
  TTimeAxis axis;
  EXPECT_EQ(axis.Frequency(), 2);
  const TTimeSpan* total = axis.TotalSpan();
  EXPECT_TRUE(total->IsMaster());
  EXPECT_EQ(total->BegDate(), D(1991, 1, 1));
  EXPECT_EQ(total->EndDate(), D(2024, 12, 31));
  // 1991 to 2024 is 34 years, times 1, 2, 4 and 12 periods a year.
  const int counts[] = {34, 68, 136, 408};
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(total->BegIndex(f), 0);
    EXPECT_EQ(total->EndIndex(f), counts[f] - 1);
    EXPECT_EQ(axis.CountObservations(f), counts[f]);
  }
  // 50 days before 15 March 2023 lies in the first quarter.
  EXPECT_EQ(axis.ForecastDate(), D(2023, 1, 1));
  EXPECT_EQ(axis.ExPostSpan()->BegDate(), D(1991, 1, 1));
  EXPECT_EQ(axis.ExPostSpan()->EndDate(), D(2022, 12, 31));
  EXPECT_EQ(axis.ExAnteSpan()->BegDate(), D(2023, 1, 1));
  EXPECT_EQ(axis.ExAnteSpan()->EndDate(), D(2024, 12, 31));
  EXPECT_EQ(axis.VisibleSpan()->BegDate(), D(2000, 1, 1));
  EXPECT_EQ(axis.VisibleSpan()->EndDate(), D(2024, 12, 31));
  // Pointers are compared because the axis must hand out the same span objects here, not equal
  // copies. The visible span has ID -1 and is not reachable by number: 3 yields null.
  EXPECT_EQ(axis.GetTimeSpan(0), total);
  EXPECT_EQ(axis.GetTimeSpan(1), axis.ExPostSpan());
  EXPECT_EQ(axis.GetTimeSpan(2), axis.ExAnteSpan());
  EXPECT_EQ(axis.GetTimeSpan(3), nullptr);
  EXPECT_EQ(axis.ExPostSpan()->ID(), 1);
  EXPECT_EQ(axis.VisibleSpan()->ID(), -1);
  EXPECT_FALSE(axis.ExPostSpan()->IsMaster());
}

// 12 December less 50 days is 23 October, so the forecast date is the begin of the fourth quarter.
// Its index is (2026 - 1991) * 4 + 3 = 143.
TEST_F(TimeAxisTest, CreatedOnTwelfthDecember2026) {
  FClock.Set(D(2026, 12, 12));
  TTimeAxis axis;
  EXPECT_EQ(axis.TotalSpan()->EndDate(), D(2027, 12, 31));
  EXPECT_EQ(axis.ForecastDate(), D(2026, 10, 1));
  EXPECT_EQ(axis.DateToTimeIndex(axis.ForecastDate()), 143);
  EXPECT_EQ(axis.TimeIndexToTimeCode(2, 143, true), QStringLiteral("2026-Q4"));
}

TEST_F(TimeAxisTest, DefaultForecastDateIsTheQuarterFiftyDaysBack) {
  // The added 0.9 is a time of day; it must not push the date into another day or quarter.
  EXPECT_EQ(TTimeAxis::DefaultForecastDate(D(2026, 12, 12) + 0.9), D(2026, 10, 1));
  EXPECT_EQ(TTimeAxis::DefaultForecastDate(D(2024, 2, 19)), D(2023, 10, 1)); // 31 Dec 2023
  EXPECT_EQ(TTimeAxis::DefaultForecastDate(D(2024, 2, 20)), D(2024, 1, 1));  // 1 Jan 2024
}

TEST_F(TimeAxisTest, DatesAndTimeIndicesCountFromTheTotalBegin) {
  TTimeAxis axis;
  struct TCase {
    int Frequency;
    TDateTime Date;
    int Index;
  };
  // September 2012 lies 21 * 12 + 8 = 260 months after the begin; 260 / 3 gives quarter 86 and 260
  // / 6 half-year 43. The yearly index is the plain difference of years: June 1989 gives -2, where
  // -19 months / 12 would truncate to -1. An unknown frequency such as 7 gives 0.
  const TCase cases[] = {
      {2, D(1991, 1, 1), 0},   {2, D(1990, 12, 15), 0}, // truncation toward zero
      {2, D(2012, 9, 30), 86}, {3, D(2012, 9, 30), 260}, {1, D(2012, 9, 30), 43},
      {0, D(2012, 9, 30), 21}, {3, D(1990, 1, 1), -12},  {0, D(1989, 6, 1), -2},
      {7, D(2012, 9, 30), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Frequency << " " << c.Index);
    EXPECT_EQ(axis.DateToTimeIndex(c.Frequency, c.Date), c.Index);
  }
  EXPECT_EQ(axis.DateToTimeIndex(D(2012, 9, 30)), 86); // the frequency in force
  // Before the begin the two directions are not inverse: index -1 starts on 1 October 1990, yet 15
  // December 1990 maps to 0 above.
  EXPECT_EQ(axis.TimeIndexToBegDate(2, -1), D(1990, 10, 1));
  EXPECT_EQ(axis.TimeIndexToBegDate(3, -13), D(1989, 12, 1));
  EXPECT_EQ(axis.TimeIndexToBegDate(1, 43), D(2012, 7, 1));
  EXPECT_EQ(axis.TimeIndexToBegDate(0, -1), D(1990, 1, 1));
  // Frequency 4 does not exist, and the answer is date 0 rather than an error.
  EXPECT_EQ(axis.TimeIndexToBegDate(4, 3), 0);
  EXPECT_EQ(axis.TimeIndexToEndDate(2, 86), D(2012, 9, 30));
  // Month 253 is 21 * 12 + 1, February 2012, a leap year.
  EXPECT_EQ(axis.TimeIndexToEndDate(3, 253), D(2012, 2, 29));
  EXPECT_EQ(axis.TimeIndexToYear(3, 25), 1993);
  EXPECT_EQ(axis.TimeIndexToYearIndex(3, 25), 2);
  // The year comes first here and the frequency second: (2000 - 1991) * 2 = 18.
  EXPECT_EQ(axis.YearToTimeIndex(2000, 1), 18);
  EXPECT_TRUE(axis.IsFirstInYear(2, 4));
  EXPECT_FALSE(axis.IsFirstInYear(2, 5));
  // The last day of a period belongs to it in full, so noon on 31 January is still inside while
  // midnight of 1 February is not.
  EXPECT_TRUE(axis.ContainsDate(3, 0, D(1991, 1, 31) + 0.5));
  EXPECT_FALSE(axis.ContainsDate(3, 0, D(1991, 2, 1)));
  // Visible indices count from the begin of the visible span. 2000-Q1 has index 36, so visible
  // quarter 1 is 37, and visible month 13 is February 2001.
  axis.SetVisibleYears(2000, 2001);
  EXPECT_EQ(axis.VisibleTimeIndexToTimeIndex(2, 1), 37);
  EXPECT_EQ(axis.VisibleTimeIndexToDate(3, 13), D(2001, 2, 1));
  EXPECT_EQ(axis.VisibleTimeIndexToYear(0, 1), 2001);
}

TEST_F(TimeAxisTest, TimeCodesToTimeIndices) {
  TTimeAxis axis;
  EXPECT_EQ(axis.TimeCodeToTimeIndex(QStringLiteral("1991-Q1")), 0);
  EXPECT_EQ(axis.TimeCodeToTimeIndex(QStringLiteral("1990-Q4")), -1);
  EXPECT_EQ(axis.TimeCodeToTimeIndex(QStringLiteral("2012-Q3")), 86);
  EXPECT_EQ(axis.TimeCodeToTimeIndex(QStringLiteral("2012-M02")), 253);
  EXPECT_EQ(axis.TimeCodeToTimeIndex(QStringLiteral("2012")), 21);
  // Unreadable text also gives -1, the index of 1990-Q4 above, so -1 alone does not tell an error
  // from the quarter before the begin.
  EXPECT_EQ(axis.TimeCodeToTimeIndex(QStringLiteral("bogus")), -1);
  EXPECT_EQ(axis.TimeCodeToFinishDate(QStringLiteral("2012-M02")), D(2012, 2, 29));
  EXPECT_EQ(axis.TimeCodeToFinishDate(QStringLiteral("2012-H1")), D(2012, 6, 30));
  // A quarter that does not exist gives date 0 here and raises nothing, unlike TimeCodeToDate.
  EXPECT_EQ(axis.TimeCodeToFinishDate(QStringLiteral("2012-Q5")), 0);
}

TEST_F(TimeAxisTest, SpanIndicesNameThePeriodsInside) {
  TTimeAxis axis;
  TTimeSpan span(nullptr, 5, &axis);
  EXPECT_TRUE(span.SetSpan(D(2012, 2, 15), D(2012, 11, 14)));
  struct TCase {
    int Frequency, Beg, End;
  };
  // The begin index holds the begin date; the end index is the last period ending inside.
  const TCase cases[] = {{0, 21, 20}, {1, 42, 42}, {2, 84, 86}, {3, 253, 261}};
  // No whole year fits between 15 February and 14 November 2012, so the yearly end index 20 lies
  // before the begin index 21 and the count is 20 - 21 + 1 = 0. Callers must expect an end below
  // the begin.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Frequency);
    EXPECT_EQ(span.BegIndex(c.Frequency), c.Beg);
    EXPECT_EQ(span.EndIndex(c.Frequency), c.End);
    EXPECT_EQ(span.Count(c.Frequency), c.End - c.Beg + 1);
  }
  EXPECT_TRUE(span.Contains(2, 86));
  // Quarter 87 starts on 1 October, inside the span, but ends on 31 December, after it; Contains
  // follows the index range and leaves it out.
  EXPECT_FALSE(span.Contains(2, 87));
  EXPECT_FALSE(span.FullyContains(2, 84)); // the quarter starts before 15 February
  EXPECT_TRUE(span.FullyContains(2, 85));
  EXPECT_FALSE(span.FullyContainsYear(2012));
  EXPECT_EQ(span.BegYear(), 2012);
  EXPECT_EQ(span.BegMonth(), 2);
  EXPECT_EQ(span.BegDay(), 15);
  EXPECT_EQ(span.EndMonth(), 11);
  EXPECT_EQ(span.EndDay(), 14);
}

// SetSpan sorts its two dates first and then compares, so its result says whether the span really
// changed. Giving the same dates in the other order therefore returns false.
TEST_F(TimeAxisTest, SetSpanOrdersItsDatesAndReportsChanges) {
  TTimeAxis axis;
  TTimeSpan span(nullptr, 5, &axis);
  EXPECT_TRUE(span.SetSpan(D(2012, 11, 14), D(2012, 2, 15)));
  EXPECT_EQ(span.BegDate(), D(2012, 2, 15));
  EXPECT_EQ(span.EndDate(), D(2012, 11, 14));
  EXPECT_FALSE(span.SetSpan(D(2012, 2, 15), D(2012, 11, 14)));
  EXPECT_TRUE(span.SetSpan(2000, 2001));
  EXPECT_EQ(span.EndDate(), D(2001, 12, 31));
  EXPECT_TRUE(span.FullyContainsYear(2001));
  TTimeSpan copy(nullptr, 6, &axis);
  EXPECT_TRUE(copy.SetSpan(&span));
  EXPECT_EQ(copy.BegIndex(2), 36);
  // A null source is refused with false and leaves the dates as they were.
  EXPECT_FALSE(copy.SetSpan(static_cast<const TTimeSpan*>(nullptr)));
  EXPECT_EQ(copy.BegDate(), D(2000, 1, 1));
}

// A span moved end by end, or both at once, has the indices and date parts of a span set afresh.
TEST_F(TimeAxisTest, AMovedSpanIsTheSpanSetAfresh) {
  TTimeAxis axis;
  // One span goes through the whole list of moves, so stale indices or date parts from an earlier
  // step would show against the fresh span.
  TTimeSpan moved(nullptr, 5, &axis);
  // The steps set both ends, then only the end, then only the begin, then both, then both in
  // reverse order, and finally shrink the span to a single day by moving its end.
  const std::pair<TDateTime, TDateTime> moves[] = {
      {D(2012, 2, 15), D(2012, 11, 14)}, {D(2012, 2, 15), D(2015, 6, 30)},
      {D(1995, 7, 1), D(2015, 6, 30)},   {D(1991, 1, 1), D(2024, 12, 31)},
      {D(2024, 12, 31), D(2000, 3, 31)}, {D(2000, 3, 31), D(2000, 3, 31)},
  };
  for (const auto& [from, to] : moves) {
    SCOPED_TRACE(testing::Message() << from << " to " << to);
    moved.SetSpan(from, to);
    TTimeSpan fresh(nullptr, 6, &axis);
    fresh.SetSpan(from, to);
    for (int f = 0; f < 4; ++f) {
      EXPECT_EQ(moved.BegIndex(f), fresh.BegIndex(f)) << f;
      EXPECT_EQ(moved.EndIndex(f), fresh.EndIndex(f)) << f;
    }
    EXPECT_EQ(std::tuple(moved.BegYear(), moved.BegMonth(), moved.BegDay(), moved.EndYear(),
                         moved.EndMonth(), moved.EndDay()),
              std::tuple(fresh.BegYear(), fresh.BegMonth(), fresh.BegDay(), fresh.EndYear(),
                         fresh.EndMonth(), fresh.EndDay()));
  }
}

TEST_F(TimeAxisTest, TextCaptionAndCode) {
  // Only ID 0 gets an entry. The ex-post span, ID 1, finds none and falls back to its bare dates
  // as caption and an empty code.
  FTables.Add(QStringLiteral("TimeSpan"), 0,
              {QStringLiteral("Total"), QStringLiteral("TOT"), {}, {}});
  TTimeAxis axis(&FTables);
  axis.SetTotalSpan(D(1991, 1, 1), D(2024, 12, 31));
  EXPECT_EQ(axis.TotalSpan()->Text(), QStringLiteral("1991-01-01:2024-12-31"));
  EXPECT_EQ(axis.TotalSpan()->Caption(), QStringLiteral("Total (1991-01-01:2024-12-31)"));
  EXPECT_EQ(axis.TotalSpan()->Code(), QStringLiteral("TOT"));
  EXPECT_EQ(axis.ExPostSpan()->Caption(), QStringLiteral("1991-01-01:2022-12-31"));
  EXPECT_EQ(axis.ExPostSpan()->Code(), QString());
}

TEST_F(TimeAxisTest, MovingTheTotalSpanReindexesRegisteredSpans) {
  TTimeAxis axis;
  TTimeSpan span(nullptr, 5, &axis);
  span.SetSpan(2000, 2000);
  EXPECT_EQ(axis.RegTimeSpans()->TimeSpans(0), axis.TotalSpan());
  // The axis's own four spans registered first, so the test's span is number 4.
  EXPECT_EQ(axis.RegTimeSpans()->IndexOf(&span), 4);
  EXPECT_EQ(span.BegIndex(2), 36);
  EXPECT_TRUE(axis.SetTotalSpan(D(1990, 1, 1), D(2024, 12, 31)));
  // The begin moved back by a year, which shifts quarterly indices by 4, from 36 to 40; the span
  // still begins in 2000.
  EXPECT_EQ(span.BegIndex(2), 40);
  EXPECT_EQ(span.EndIndex(0), 10);
  EXPECT_EQ(axis.TotalSpan()->EndIndex(0), 34);
  EXPECT_EQ(axis.ExPostSpan()->BegDate(), D(1990, 1, 1));
  // The dates are those already in force, only swapped, so nothing changes.
  EXPECT_FALSE(axis.SetTotalSpan(D(2024, 12, 31), D(1990, 1, 1)));
  axis.SetForecastDate(D(2020, 4, 1));
  // 2020-Q2 has index 30 * 4 + 1 = 121 counted from 1990; ex-post stops one quarter earlier.
  EXPECT_EQ(axis.ExPostSpan()->EndIndex(2), 120);
  EXPECT_EQ(axis.ExAnteSpan()->BegIndex(2), 121);
}

TEST_F(TimeAxisTest, SpansOutlivingTheAxisDetach) {
  auto axis = std::make_unique<TTimeAxis>();
  TTimeSpan span(nullptr, 5, axis.get());
  // The axis dies first on purpose. It must clear the back pointer of a span still registered with
  // it, or the span would go on using freed memory.
  axis.reset();
  EXPECT_EQ(span.Axis(), nullptr);
  EXPECT_TRUE(span.SetSpan(2000, 2001)); // no axis: no indices, no crash
}

TEST_F(TimeAxisTest, TimeLabels) {
  TTimeAxis axis;
  const QStringList years = axis.TimeLabels(0);
  ASSERT_EQ(years.size(), 34);
  EXPECT_EQ(years.first(), QStringLiteral("1991"));
  EXPECT_EQ(years.last(), QStringLiteral("2024"));
  EXPECT_EQ(axis.TimeLabels(3).at(13), QStringLiteral("1992-M02"));
  // Years in reverse order make a span from 31 December 2000 to 1 January 2001.
  axis.SetVisibleYears(2001, 2000);
  // The labels include 2001-Q1, the quarter holding the end date, although it ends after the span;
  // the end index of a plain span counts only periods that end inside.
  EXPECT_EQ(axis.VisibleTimeLabels(2),
            QStringList({QStringLiteral("2000-Q4"), QStringLiteral("2001-Q1")}));
  axis.SetVisibleYears(2000, 2001);
  EXPECT_EQ(
      axis.VisibleTimeLabels(2),
      QStringList({QStringLiteral("2000-Q1"), QStringLiteral("2000-Q2"), QStringLiteral("2000-Q3"),
                   QStringLiteral("2000-Q4"), QStringLiteral("2001-Q1"), QStringLiteral("2001-Q2"),
                   QStringLiteral("2001-Q3"), QStringLiteral("2001-Q4")}));
}

} // namespace
