/*
 * Checks the calculations on the series of a package: rates, differences, indices and levels
 * derived from one another, sums and means for lower frequencies, price, volume and nominal
 * relations, and seasonal and calendar adjustment. A test first changes the settings, creates
 * series with NewSeries and calls Build, which sorts them into bundles by CSA type, series type,
 * display type and frequency. It then fills cells, runs a calculation on a bundle and compares the
 * cells. The settings are shared state that the calculations read as they run, so a test may
 * switch them between two calls. With FIgnoreNACalc on, a cell whose input is missing generally
 * keeps its old value instead of going missing.
 */
#include "FakeTimeData.h"

#include "core/series/vqn_TimeData.h"
#include "core/system/all_Text.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The fixture's axis runs from 2000 to 2010: quarterly index 20 is 2005-Q1, monthly 60 is
// January 2005, yearly 5 is 2005.
class TimeDataTest : public TTimeDataTest {
protected:
  // The series of one display type and frequency of the volume bundle of a CSA type.
  TSeries* Vol(int ADisplayType, int AFrequency, int ACSAType = 0) {
    // Build fills the bundles, so a lookup before it gives null, as it does for a combination
    // without a series. The display type must be one the bundle knows, because its result is used
    // here without a check.
    return FPackage->BundleByCSAType(ACSAType)
        ->ValVol()
        ->ByDisplayType(ADisplayType)
        ->ByFrequency(AFrequency);
  }
  TSeriesTypeBundle* VolBundle(int ACSAType = 0) {
    return FPackage->BundleByCSAType(ACSAType)->ValVol();
  }
  // Compares consecutive cells from AFirst on; NA in the list stands for a missing cell. A
  // mismatch does not stop the loop, so one run reports each wrong position.
  static void Expect(TSeries* ASeries, int AFirst, std::initializer_list<double> AValues,
                     double ATolerance = 1e-12) {
    int t = AFirst;
    for (double value : AValues) {
      EXPECT_TRUE(CellIs(ASeries->Cells(t), value, ATolerance)) << "position " << t;
      ++t;
    }
  }
};

// The display types are 1 index, 2 rate, 3 annualised rate and 4 year-on-year rate. No levels
// exist here, so the rates can only come from the index.
TEST_F(TimeDataTest, RatesFromAQuarterlyIndex) {
  for (int d : {1, 2, 3, 4})
    NewSeries(2, d, 2);
  FPackage->Build();
  Fill(Vol(1, 2), 0, {1.00, 1.02, 1.02, 1.02, 1.05});
  VolBundle()->CalcAllRates(2, Total());
  // The first cell has no predecessor and stays missing; the last is 1.05 / 1.02 - 1.
  Expect(Vol(2, 2), 0, {NA, 0.02, 0, 0, 1.05 / 1.02 - 1});
  Expect(Vol(3, 2), 1, {std::pow(1.02, 4) - 1, 0});
  // No year-on-year rate before the fifth quarter.
  Expect(Vol(4, 2), 0, {NA, NA, NA, NA, 0.05});
  // The literal is 1.02 to the fourth power less 1, a check that does not repeat the formula
  // through std::pow.
  EXPECT_NEAR(Vol(3, 2)->Cells(1).Value(), 0.08243216, 1e-8);
}

TEST_F(TimeDataTest, RatesTakeTheIndexElseTheLevels) {
  // An index rate needs both the current and the previous index. In the second case the index is
  // missing at position 2, so positions 2 and 3 both use levels, 103 / 101 and 104 / 103, although
  // position 3 has an index of its own. A previous level of 0 gives a missing rate, not an
  // infinite one.
  struct TCase {
    const char* Name;
    bool WithIndex;
    bool IgnoreNA;
    std::vector<double> Levels, Index, Rates;
  };
  // Old rates are 5 everywhere; the first period is never computed.
  const TCase cases[] = {
      {"levels only", false, false, {100, 110, 99}, {}, {5, 0.1, -0.1}},
      {"index, levels where it is missing",
       true,
       false,
       {100, 101, 103, 104},
       {1, 1.02, NA, 1.1},
       {5, 0.02, 103.0 / 101 - 1, 104.0 / 103 - 1}},
      {"missing level", false, false, {100, NA, 99}, {}, {5, NA, NA}},
      {"zero level", false, false, {0, 5}, {}, {5, NA}},
      // With ignore-NA a rate that cannot be computed keeps its old value as it was, not the old
      // value divided by the previous level.
      {"missing level, ignore NA", false, true, {100, NA, 99}, {}, {5, 5, 5}},
      {"missing index, ignore NA", true, true, {100, 110, 121}, {1, NA, 1.1}, {5, 0.1, 0.1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one package, so the series of the previous case go first; otherwise the
    // bundles would hold them beside the new ones.
    FPackage->Clear();
    Settings().FIgnoreNACalc = c.IgnoreNA;
    TSeries* levels = NewSeries(2, 0, 2);
    TSeries* rates = NewSeries(2, 2, 2);
    TSeries* index = c.WithIndex ? NewSeries(2, 1, 2) : nullptr;
    FPackage->Build();
    // The old value 5 makes untouched cells visible, so a kept rate can be told from a cleared
    // one.
    rates->PasteConstantValue(5);
    for (std::size_t t = 0; t < c.Levels.size(); ++t)
      Fill(levels, int(t), {c.Levels[t]});
    for (std::size_t t = 0; t < c.Index.size(); ++t)
      Fill(index, int(t), {c.Index[t]});
    VolBundle()->CalcRate(2, Total());
    for (std::size_t t = 0; t < c.Rates.size(); ++t)
      EXPECT_TRUE(CellIs(rates->Cells(int(t)), c.Rates[t])) << "position " << t;
  }
}

TEST_F(TimeDataTest, AnnualisedAndYearOnYearRatesWithTheFixIgnoringNA) {
  for (int d : {0, 3, 4})
    NewSeries(2, d, 2);
  FPackage->Build();
  Settings().FIgnoreNACalc = true;
  // The 7 marks cells that the calculation leaves alone.
  Vol(3, 2)->PasteConstantValue(7);
  Vol(4, 2)->PasteConstantValue(7);
  Fill(Vol(0, 2), 0, {100, 102, NA, 106, 110, 112});
  VolBundle()->CalcRateAnn(2, Total());
  VolBundle()->CalcRateYear(2, Total());
  // Position 2 has no level and position 3 no previous one, so both keep 7; position 4 is computed
  // again from 110 / 106.
  Expect(Vol(3, 2), 0, {7, std::pow(1.02, 4) - 1, 7, 7, std::pow(110.0 / 106, 4) - 1});
  // A year back is four cells: 110 / 100 and 112 / 102. Position 6 has no level and keeps 7.
  Expect(Vol(4, 2), 0, {7, 7, 7, 7, 0.1, 112.0 / 102 - 1, 7});
}

TEST_F(TimeDataTest, Differences) {
  for (int d : {0, 5, 6})
    NewSeries(2, d, 2);
  FPackage->Build();
  Fill(Vol(0, 2), 0, {100, 102, 104, 106, 110, NA, 116});
  VolBundle()->CalcAllDifferences(2, Total());
  // Display type 5 is the change on the previous quarter. The gap at position 5 also removes the
  // change at 6, which needs it.
  Expect(Vol(5, 2), 0, {NA, 2, 2, 2, 4, NA, NA});
  // Display type 6 is the change on the same quarter a year before, so position 6 survives the
  // gap: 116 - 104 = 12.
  Expect(Vol(6, 2), 0, {NA, NA, NA, NA, 10, NA, 12});
  // Without absolute levels there are no differences.
  Settings().FAbsoluteVol = false;
  Fill(Vol(0, 2), 0, {50, 60});
  VolBundle()->CalcAllDifferences(2, Total());
  // The old difference 2 stays; computing from the new levels would give 10.
  EXPECT_TRUE(CellIs(Vol(5, 2)->Cells(1), 2));
}

TEST_F(TimeDataTest, IndexFromLevelsAndBack) {
  // Rebasing comes before the series are created, so that they start with base year 2005,
  // positions 20 to 23.
  FPackage->Rebase(2005);
  NewSeries(2, 0, 2);
  NewSeries(2, 1, 2);
  FPackage->Build();
  EXPECT_EQ(Vol(1, 2)->BaseYear(), 2005);
  Fill(Vol(0, 2), 20, {100, 100, 100, 104, 202});
  VolBundle()->CalcIndexFromAbs(2, Total());
  // Base-year mean 101.
  Expect(Vol(1, 2), 19, {NA, 100 / 101.0, 100 / 101.0, 100 / 101.0, 104 / 101.0, 2});
  // Levels back from the index, the base-year levels being known.
  Fill(Vol(1, 2), 24, {1.5});
  VolBundle()->CalcAbsFromIndex(2, Total());
  // The base-year mean 101 links index and levels: 1.5 * 101 = 151.5. Without known base-year
  // levels there would be nothing to scale the index with.
  Expect(Vol(0, 2), 19, {NA, 100, 100, 100, 104, 151.5});
  // A missing base-year level makes the whole index missing, or leaves it with ignore-NA.
  Fill(Vol(0, 2), 21, {NA});
  // With the setting on, the index computed earlier stays in place as a whole, as cell 24 shows.
  Settings().FIgnoreNACalc = true;
  VolBundle()->CalcIndexFromAbs(2, Total());
  EXPECT_TRUE(CellIs(Vol(1, 2)->Cells(24), 1.5));
  Settings().FIgnoreNACalc = false;
  VolBundle()->CalcIndexFromAbs(2, Total());
  // A null span asks about the whole series: one gap in the base year removes its mean and with it
  // each index value.
  EXPECT_TRUE(Vol(1, 2)->IsNA(nullptr));
}

TEST_F(TimeDataTest, LevelsFromRatesAndDifferences) {
  // The calculation runs forward and builds on the level it has just written: 100 * 1.1 = 110,
  // then 110 * 0.5 = 55. A missing rate therefore breaks the chain to the end. With ignore-NA the
  // old 7 stays and the chain restarts from it, 7 * 1.2 = 8.4.
  struct TCase {
    const char* Name;
    int DisplayType;
    bool IgnoreNA;
    std::vector<double> Levels, Source, Result;
  };
  // The annualised rate that belongs to 2 percent a quarter; its fourth root brings back the
  // factor 1.02. A rate of -2 would need the fourth root of -1, which has no real value, so that
  // level goes missing.
  const double ann = std::pow(1.02, 4) - 1;
  // The first level (the first year for year-on-year changes) is the anchor.
  const TCase cases[] = {
      {"rates", 2, false, {100, 7, 7, 7, 7}, {NA, 0.1, -0.5, NA, 0.2}, {100, 110, 55, NA, NA}},
      {"rates, ignore NA",
       2,
       true,
       {100, 7, 7, 7, 7},
       {NA, 0.1, -0.5, NA, 0.2},
       {100, 110, 55, 7, 8.4}},
      {"annualised rates", 3, false, {100, 7, 7}, {NA, ann, -2}, {100, 102, NA}},
      {"year-on-year rates",
       4,
       false,
       {100, 100, 100, 100, 7, 7, 7, 7},
       {NA, NA, NA, NA, 0.1, 0.2, 0, -0.5},
       {100, 100, 100, 100, 110, 120, 100, 50}},
      {"differences", 5, false, {100, 7, 7}, {NA, 5, -3}, {100, 105, 102}},
      {"year-on-year differences",
       6,
       false,
       {1, 2, 3, 4, 7, 7},
       {NA, NA, NA, NA, 10, -2},
       {1, 2, 3, 4, 11, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FPackage->Clear();
    Settings().FIgnoreNACalc = c.IgnoreNA;
    TSeries* levels = NewSeries(2, 0, 2);
    TSeries* source = NewSeries(2, c.DisplayType, 2);
    FPackage->Build();
    for (std::size_t t = 0; t < c.Levels.size(); ++t)
      Fill(levels, int(t), {c.Levels[t]});
    for (std::size_t t = 0; t < c.Source.size(); ++t)
      Fill(source, int(t), {c.Source[t]});
    // Display types 2 to 6 each have their own way back to the levels. The year-on-year variants
    // look four cells back, so 10 on top of the first quarter's 1 gives 11.
    switch (c.DisplayType) {
    case 2:
      VolBundle()->CalcAbsFromRate(2, Total());
      break;
    case 3:
      VolBundle()->CalcAbsFromRateAnn(2, Total());
      break;
    case 4:
      VolBundle()->CalcAbsFromRateYear(2, Total());
      break;
    case 5:
      VolBundle()->CalcAbsFromDiff(2, Total());
      break;
    case 6:
      VolBundle()->CalcAbsFromDiffYear(2, Total());
      break;
    }
    // The looser tolerance allows for the rounding of powers and roots.
    for (std::size_t t = 0; t < c.Result.size(); ++t)
      EXPECT_TRUE(CellIs(levels->Cells(int(t)), c.Result[t], 1e-10)) << "position " << t;
  }
}

TEST_F(TimeDataTest, IndicesFromRates) {
  // Indices chain forward like levels: 1 * 1.02 = 1.02, and with ignore-NA the kept 9 leads on to
  // 9 * 1.1 = 9.9. They differ for an annualised rate of -2, where a level goes missing but the
  // index repeats its predecessor 1.1.
  struct TCase {
    const char* Name;
    int DisplayType;
    bool IgnoreNA;
    std::vector<double> Index, Rates, Result;
  };
  const TCase cases[] = {
      {"rates", 2, false, {1, 9, 9, 9}, {NA, 0.02, NA, 0.1}, {1, 1.02, NA, NA}},
      {"rates, ignore NA", 2, true, {1, 9, 9, 9}, {NA, 0.02, NA, 0.1}, {1, 1.02, 9, 9.9}},
      // A power that cannot be computed leaves the previous index.
      {"annualised rates", 3, false, {1, 9, 9}, {NA, std::pow(1.1, 4) - 1, -2}, {1, 1.1, 1.1}},
      {"year-on-year rates", 4, false, {1, 2, 3, 4, 9}, {NA, NA, NA, NA, 0.5}, {1, 2, 3, 4, 1.5}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FPackage->Clear();
    Settings().FIgnoreNACalc = c.IgnoreNA;
    Settings().FAbsoluteVol = false; // indices from rates need no levels
    TSeries* index = NewSeries(2, 1, 2);
    TSeries* rates = NewSeries(2, c.DisplayType, 2);
    FPackage->Build();
    for (std::size_t t = 0; t < c.Index.size(); ++t)
      Fill(index, int(t), {c.Index[t]});
    for (std::size_t t = 0; t < c.Rates.size(); ++t)
      Fill(rates, int(t), {c.Rates[t]});
    if (c.DisplayType == 2) VolBundle()->CalcIndexFromRate(2, Total());
    if (c.DisplayType == 3) VolBundle()->CalcIndexFromRateAnn(2, Total());
    if (c.DisplayType == 4) VolBundle()->CalcIndexFromRateYear(2, Total());
    for (std::size_t t = 0; t < c.Result.size(); ++t)
      EXPECT_TRUE(CellIs(index->Cells(int(t)), c.Result[t], 1e-12)) << "position " << t;
  }
}

TEST_F(TimeDataTest, SpansAtTheEdgesOfTheAxis) {
  NewSeries(2, 0, 0);
  NewSeries(2, 2, 0);
  FPackage->Build();
  // The yearly series has the cells 0 to 10, for 2000 to 2010; the spans below reach past both
  // ends and must be cut to these cells.
  Fill(Vol(0, 0), 0, {100, 110, 121, 133.1});
  TTimeSpan before(nullptr, 9, FAxis.get());
  before.SetSpan(1995, 2001); // yearly -5 .. 1: only position 1 has a previous year
  VolBundle()->CalcRate(0, &before);
  Expect(Vol(2, 0), 0, {NA, 0.1, NA});
  TTimeSpan after(nullptr, 9, FAxis.get());
  after.SetSpan(2003, 2020); // runs past the last cell
  // The last cell has a level but 2009 has none, so its rate stays missing.
  Fill(Vol(0, 0), 10, {150});
  VolBundle()->CalcRate(0, &after);
  // The span begins in 2003, position 3, yet the rate there uses the level of 2002: values before
  // the span are read but not written.
  Expect(Vol(2, 0), 2, {NA, 133.1 / 121 - 1, NA});
  EXPECT_TRUE(CellIs(Vol(2, 0)->Cells(10), NA));
  // A null span must be tolerated; the call only has to return.
  VolBundle()->CalcRate(0, nullptr);
}

TEST_F(TimeDataTest, AggregatingToLowerFrequencies) {
  // Flows are summed, 10 + 20 + 30 + 40 = 100, and stocks are averaged to 25. An index is averaged
  // even when the item is a flow, since a sum of index numbers would no longer be an index.
  struct TCase {
    const char* Name;
    int StockFlow;
    bool Index;
    double Year;
  };
  const TCase cases[] = {
      {"flow", 2, false, 100}, {"stock", 1, false, 25}, {"index of a flow", 2, true, 25}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FPackage->Clear();
    // 1 stands for a stock and 2 for a flow.
    Settings().FStockFlowType = c.StockFlow;
    Settings().FAbsoluteVol = !c.Index;
    const int display = c.Index ? 1 : 0;
    for (int f = 0; f <= 2; ++f)
      NewSeries(2, display, f);
    FPackage->Build();
    Fill(Vol(display, 2), 20, {10, 20, 30, 40});
    VolBundle()->CalcLowerFrequencies(2, Total());
    EXPECT_TRUE(CellIs(Vol(display, 0)->Cells(5), c.Year));
    // The first half-year holds the quarters 10 and 20: their sum is 30, their mean 15.
    EXPECT_TRUE(CellIs(Vol(display, 1)->Cells(10), c.Year == 100 ? 30 : 15));
    // 2004 has no quarters filled in, so its year must be missing and not 0.
    EXPECT_TRUE(Vol(display, 0)->Cells(4).Invalid());
  }
}

// Complete months are summed (or averaged) in one pass, months with a gap period by period: both
// give the same periods, to the bit, wherever the gap does not reach.
TEST_F(TimeDataTest, AggregatingGivesTheSameSumsWithOrWithoutAGapElsewhere) {
  const struct {
    const char* Name;
    int StockFlow;
  } cases[] = {{"flow", 2}, {"stock", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FPackage->Clear();
    Settings().FStockFlowType = c.StockFlow;
    Settings().FAbsoluteVol = true;
    for (int f = 0; f <= 3; ++f)
      NewSeries(2, 0, f);
    FPackage->Build();
    TSeries* months = Vol(0, 3);
    // Uneven values make the order of adding visible in the last bits of a sum; round numbers
    // would hide a difference between the two ways of aggregating.
    for (int t = 0; t < months->Count(); ++t)
      months->Cells(t).SetValue(100 + 0.37 * t + std::sin(t));
    VolBundle()->CalcLowerFrequencies(3, Total());
    // Keeps the results of the complete run by frequency and period, for comparison with the run
    // that has a gap.
    std::vector<std::vector<double>> complete(3);
    for (int f = 0; f <= 2; ++f)
      for (int t = 0; t < Vol(0, f)->Count(); ++t) {
        ASSERT_TRUE(Vol(0, f)->Cells(t).Valid());
        complete[std::size_t(f)].push_back(Vol(0, f)->Cells(t).Value());
      }
    // The last month missing: its quarter, half-year and year go missing with it.
    months->Cells(months->Count() - 1).Invalidate();
    VolBundle()->CalcLowerFrequencies(3, Total());
    for (int f = 0; f <= 2; ++f) {
      TSeries* series = Vol(0, f);
      // Leaves out the last period, the only one that the missing month reaches.
      for (int t = 0; t + 1 < series->Count(); ++t) {
        SCOPED_TRACE(testing::Message() << "frequency " << f << " period " << t);
        const double value = series->Cells(t).Value(),
                     expected = complete[std::size_t(f)][std::size_t(t)];
        EXPECT_TRUE(series->Cells(t).Valid());
        // Compares the bytes, because a tolerance would accept the small rounding differences this
        // test is there to find.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " / " << expected;
      }
      EXPECT_TRUE(series->Cells(series->Count() - 1).Invalid());
    }
  }
}

TEST_F(TimeDataTest, AMissingMonthLeavesItsQuarterHalfYearAndYearMissing) {
  Settings().FAbsoluteVol = true;
  for (int f = 0; f <= 3; ++f)
    NewSeries(2, 0, f);
  FPackage->Build();
  // Position 60 is January 2005, so the gap at the fifth value is May.
  Fill(Vol(0, 3), 60, {1, 2, 3, 4, NA, 6, 7, 8, 9, 10, 11, 12});
  // The -1 shows that a quarter which cannot be formed is really cleared and not just left alone.
  Vol(0, 2)->PasteConstantValue(-1);
  VolBundle()->CalcLowerFrequencies(3, Total());
  // 1 + 2 + 3 = 6, 7 + 8 + 9 = 24 and 10 + 11 + 12 = 33. The second half-year is complete, 24 + 33
  // = 57, but the first and the year contain May.
  Expect(Vol(0, 2), 20, {6, NA, 24, 33});
  Expect(Vol(0, 1), 10, {NA, 57});
  Expect(Vol(0, 0), 5, {NA});
  // With ignore-NA the periods that cannot be formed keep their values.
  Settings().FIgnoreNACalc = true;
  Vol(0, 2)->PasteConstantValue(-1);
  // The frequencies are worked through downward, each lower one from the one just above it, so a
  // kept quarter flows into its half-year.
  VolBundle()->CalcLowerFrequencies(3, Total());
  Expect(Vol(0, 2), 20, {6, -1, 24, 33});
  Expect(Vol(0, 1), 10, {5, 57}); // from the kept quarters: 6 + -1
}

TEST_F(TimeDataTest, ASeriesDerivesItsLowerFrequencies) {
  FPackage->Rebase(2005);
  for (int f = 0; f <= 2; ++f)
    for (int d : {0, 1, 2})
      NewSeries(2, d, f);
  FPackage->Build();
  // Position 16 is 2004-Q1: four quarters of 5 for 2004, then 10 to 40 for 2005.
  Fill(Vol(0, 2), 16, {5, 5, 5, 5, 10, 20, 30, 40});
  Vol(0, 2)->CalcLowerFrequencies(Total());
  Expect(Vol(0, 1), 8, {10, 10, 30, 70});
  Expect(Vol(0, 0), 4, {20, 100});
  // Each lower frequency gets its rates and indices.
  Expect(Vol(2, 0), 5, {4});
  // The yearly index is 20 / 100 = 0.2, then 1 for the base year itself.
  Expect(Vol(1, 0), 4, {0.2, 1});
  // The base-year mean of the half-years is (30 + 70) / 2 = 50, which gives 30 / 50 and 70 / 50.
  Expect(Vol(1, 1), 10, {0.6, 1.4});
  Vol(2, 2)->CalcLowerFrequencies(Total()); // rates are not aggregated
  Vol(0, 2)->CalcLowerFrequencies(nullptr);
  // A null span is reported to the host instead of raised. The call on the rate series adds no
  // message, so this is the only one.
  EXPECT_EQ(FHost->FFailures,
            QStringList{QStringLiteral("Unassigned TimeSpan for TSeries.CalcLowerFrequencies")});
}

// The last two arguments of NewSeries are the seasonal and the calendar method; a value other than
// 0 makes the series adjusted. Seasonal adjustment has no yearly series of its own, so bundle 1
// borrows the unadjusted year and bundle 3 the calendar-adjusted one.
TEST_F(TimeDataTest, BundlesCollectTheYearlySeriesTheyUse) {
  TSeries* unadjustedYear = NewSeries(2, 0, 0);
  TSeries* calendarYear = NewSeries(2, 0, 0, 0, 4);
  TSeries* seasonalQuarter = NewSeries(2, 0, 2, 4, 0);
  TSeries* fullQuarter = NewSeries(2, 0, 2, 4, 4);
  EXPECT_EQ(Vol(0, 0, 1), nullptr); // not before the package is built
  FPackage->Build();
  EXPECT_EQ(Vol(0, 0, 0), unadjustedYear);
  EXPECT_EQ(Vol(0, 0, 1), unadjustedYear);
  EXPECT_EQ(Vol(0, 2, 1), seasonalQuarter);
  EXPECT_EQ(Vol(0, 0, 2), calendarYear);
  EXPECT_EQ(Vol(0, 0, 3), calendarYear);
  EXPECT_EQ(Vol(0, 2, 3), fullQuarter);
  // Borrowing is for yearly series only: the adjusted quarters do not stand in for a missing
  // unadjusted quarter.
  EXPECT_EQ(Vol(0, 2, 0), nullptr);
  EXPECT_TRUE(FPackage->BundleCSA()->Contains(calendarYear));
  // Contains is not the same question as a lookup. The seasonal bundle returns the unadjusted year
  // above but does not contain it, while the fully adjusted bundle both returns and contains the
  // calendar-adjusted year.
  EXPECT_FALSE(FPackage->BundleSA()->Contains(unadjustedYear));
  EXPECT_EQ(FPackage->BundleByCSAType(4), nullptr);
  EXPECT_EQ(VolBundle()->ByDisplayType(7), nullptr);
  // A removed series leaves no trace in the bundles.
  FPackage->RemoveSeries(unadjustedYear);
  // The borrowed entry goes as well, without another Build; a pointer left behind would lead to a
  // removed series.
  EXPECT_EQ(Vol(0, 0, 1), nullptr);
  EXPECT_EQ(FPackage->SeriesCount(), 3);
}

TEST_F(TimeDataTest, CreatingTheSeriesOfAQuarterlyItem) {
  // The top frequency limits what is created, so monthly series do not appear in the keys.
  Settings().FTopFrequency = 2;
  FPackage->ChangeCSAMethod(4);
  struct TCase {
    int DisplayType;
    const char* Keys;
  };
  // CSA types S and F have no yearly series, display types 3, 4 and 6 none at all, and
  // display type 3 no half-yearly one.
  const TCase cases[] = {
      {0, "NAYU NAHU NAQU NAHS NAQS NAYC NAHC NAQC NAHF NAQF"},
      {3, "NNQU NNQS NNQC NNQF"},
      {4, "NYHU NYQU NYHS NYQS NYHC NYQC NYHF NYQF"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.DisplayType);
    FPackage->Clear();
    FPackage->CreateCSASeries(QStringLiteral("7"), 1, c.DisplayType, QString());
    QStringList keys;
    for (qsizetype i = 0; i < FPackage->SeriesCount(); ++i) {
      const TSeries* s = FPackage->Series(i);
      keys.append(
          TSeries::ComposeKey(s->SeriesType(), s->DisplayType(), s->Frequency(), s->CSAType()));
    }
    EXPECT_EQ(keys.join(QLatin1Char(' ')), QLatin1String(c.Keys));
  }
  FPackage->Clear();
  FPackage->CreateCSASeries(QStringLiteral("7"), 2, 0, QString());
  const TSeries* full = FPackage->FetchSeriesByKey(QStringLiteral("VAQF"), QString());
  ASSERT_NE(full, nullptr);
  // A fully adjusted series takes the one CSA method of the package as both its seasonal and its
  // calendar method.
  EXPECT_EQ(full->SAID(), 4);
  EXPECT_EQ(full->CAID(), 4);
  EXPECT_EQ(full->PAID(), 2);
  EXPECT_EQ(full->BaseYear(), 2000);
  // The 7 is the first argument given to CreateCSASeries, the 3 the CSA type and the 0 the display
  // type; an empty part keeps its semicolon.
  EXPECT_EQ(full->Stamp(), QStringLiteral("7;;3;2;0;2"));
  EXPECT_EQ(FPackage->Frequencies()->CommaText(), QStringLiteral("0,1,2"));
}

TEST_F(TimeDataTest, FetchingSeries) {
  Settings().FTopFrequency = 2;
  FPackage->ChangeCSAMethod(4);
  FPackage->CreateCSASeries(QStringLiteral("7"), 1, 2, QString());
  // The arguments are series type, CSA type, display type and frequency. For yearly data a
  // year-on-year rate is the ordinary rate and a seasonally adjusted series is the unadjusted one,
  // so display type 4 and CSA type 1 lead to type 2 and type 0.
  const TSeries* yearlyRate = FPackage->FetchSeries(1, 1, 4, 0, QString());
  ASSERT_NE(yearlyRate, nullptr);
  EXPECT_EQ(yearlyRate->DisplayType(), 2);
  EXPECT_EQ(yearlyRate->CSAType(), 0);
  // The fully adjusted year is replaced by the calendar-adjusted one, CSA type 2.
  EXPECT_EQ(FPackage->FetchSeriesByKey(QStringLiteral("NRYF"), QString())->CSAType(), 2);
  EXPECT_EQ(FPackage->FetchSeriesByKey(QStringLiteral("NRQS"), QString())->CSAType(), 1);
  // The second text must match as well, and keys are case-sensitive, as the next check shows.
  EXPECT_EQ(FPackage->FetchSeriesByKey(QStringLiteral("NRQS"), QStringLiteral("9")), nullptr);
  EXPECT_EQ(FPackage->FetchSeriesByKey(QStringLiteral("nrqs"), QString()), nullptr);
  // For quarters there is no substitute: annualised rates were not created, so the result is null.
  EXPECT_EQ(FPackage->FetchSeries(1, 1, 3, 2, QString()), nullptr);
  EXPECT_TRUE(FPackage->ContainsDisplayType(2));
  EXPECT_FALSE(FPackage->ContainsDisplayType(0));
  EXPECT_TRUE(FPackage->ContainsSeriesType(1));
  EXPECT_FALSE(FPackage->ContainsSeriesType(2));
  EXPECT_EQ(FPackage->BundleSA()->FetchSeries(1, 2, 2, QString())->CSAType(), 1);
}

TEST_F(TimeDataTest, WithoutACSAMethodEverySeriesIsUnadjusted) {
  Settings().FTopFrequency = 2;
  FPackage->CreateCSASeries(QStringLiteral("7"), 1, 0, QString());
  // Without a method no seasonal quarter exists. The yearly request below still succeeds because
  // it falls back to the unadjusted series.
  EXPECT_EQ(FPackage->FetchSeries(1, 1, 0, 2, QString()), nullptr);
  EXPECT_EQ(FPackage->FetchSeries(1, 1, 0, 0, QString())->CSAType(), 0);
  for (qsizetype i = 0; i < FPackage->SeriesCount(); ++i)
    EXPECT_EQ(FPackage->Series(i)->CSAType(), 0);
}

TEST_F(TimeDataTest, ProjectSettingsAndMethods) {
  Settings().FTopFrequency = 2;
  FPackage->CreateCSASeries(QStringLiteral("7"), 2, 1, QString());
  FPackage->Build();
  // Rebase returns a message and changes nothing when the base year is not fully inside the total
  // span; an empty text means success.
  EXPECT_EQ(FPackage->Rebase(2011),
            QStringLiteral(
                "New base year is not fully included in total TimeSpan (2000-01-01:2010-12-31). "
                "Old base year 2000 remains unchanged."));
  EXPECT_EQ(FPackage->BaseYear(), 2000);
  // The five values start in 2005, whose mean is 2.5, so rebasing turns the 5 at position 24 into
  // 2.
  Fill(Vol(1, 2), 20, {1, 2, 3, 4, 5});
  EXPECT_EQ(FPackage->Rebase(2005), QString());
  EXPECT_EQ(FPackage->BaseYear(), 2005);
  EXPECT_EQ(Vol(1, 2)->BaseYear(), 2005);
  EXPECT_TRUE(CellIs(Vol(1, 2)->Cells(24), 2));
  // The three values are base year, CSA method and price method. Only the last one clears the
  // volume series here, the base year being in force already.
  EXPECT_EQ(FPackage->AssignProject({2005, 4, 1}), QString());
  EXPECT_TRUE(Vol(1, 2)->IsNA(nullptr)); // a new price method invalidates volume series
  // The method IDs of S, C and F series were 0, so nothing takes the new CSA method.
  EXPECT_EQ(FPackage->CSAMethod(), 4);
  EXPECT_EQ(FPackage->FetchSeriesByKey(QStringLiteral("VIQS"), QString()), nullptr);
  EXPECT_EQ(FPackage->PAMethod(), 1);
  EXPECT_EQ(FPackage->FetchSeriesByKey(QStringLiteral("VIQU"), QString())->PAID(), 1);
  // Once built with a method, setting 0 unadjusts the series for good.
  FPackage->Clear();
  // The package now carries method 4, so this time the seasonal series are really created.
  FPackage->CreateCSASeries(QStringLiteral("7"), 2, 1, QString());
  EXPECT_NE(FPackage->FetchSeriesByKey(QStringLiteral("VIQS"), QString()), nullptr);
  FPackage->ChangeCSAMethod(0);
  FPackage->ChangeCSAMethod(5);
  for (qsizetype i = 0; i < FPackage->SeriesCount(); ++i)
    EXPECT_EQ(FPackage->Series(i)->CSAType(), 0);
}

TEST_F(TimeDataTest, AMethodChangeSaysWhetherItWouldClearValues) {
  Settings().FTopFrequency = 2;
  FPackage->ChangeCSAMethod(4);
  FPackage->CreateCSASeries(QStringLiteral("7"), 2, 0, QString());
  FPackage->Build();
  TSeries* unadjusted = FPackage->FetchSeriesByKey(QStringLiteral("VAQU"), QString());
  TSeries* adjusted = FPackage->FetchSeriesByKey(QStringLiteral("VAQF"), QString());
  ASSERT_TRUE(unadjusted && adjusted);
  // A change would clear values only if the method is a new one and a series depending on it holds
  // data: the price method matters to the unadjusted volumes, the CSA method only to adjusted
  // series. The methods in force are 2 and 4.
  const struct {
    const char* Name;
    TSeries* Filled;
    bool Price; // a new price method (else a new CSA method)
    int Method;
    bool Clears;
  } cases[] = {{"empty, price", nullptr, true, 1, false},
               {"empty, CSA", nullptr, false, 5, false},
               {"unadjusted, price", unadjusted, true, 1, true},
               {"unadjusted, same price", unadjusted, true, 2, false},
               {"unadjusted, CSA", unadjusted, false, 5, false},
               {"adjusted, CSA", adjusted, false, 5, true},
               {"adjusted, same CSA", adjusted, false, 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Empties both series, so that only the one filled for this case can decide the answer.
    unadjusted->Invalidate(nullptr);
    adjusted->Invalidate(nullptr);
    if (c.Filled) Fill(c.Filled, 4, {1, 2});
    EXPECT_EQ(c.Price ? FPackage->ClearedByPAMethod(c.Method)
                      : FPackage->ClearedByCSAMethod(c.Method),
              c.Clears);
  }
  // What it says is what the change does.
  FPackage->ChangeCSAMethod(5);
  // The last case left this series filled and the method at 4, so the missing values do come from
  // the change to 5.
  EXPECT_TRUE(adjusted->IsNA(nullptr));
}

// The arguments after the ID are the kind of factor, 1 seasonal or 2 calendar, and the series
// type. The factor called Def is the one of the default series type, here volume, hence the same
// pointer as Vol.
TEST_F(TimeDataTest, AdjustmentFactors) {
  Settings().FTopFrequency = 3;
  Settings().FDefSeriesType = 2;
  FPackage->ChangeCSAMethod(4);
  Settings().FAdditiveCAVol = true;
  FPackage->CreateCSAFactors(QStringLiteral("7"), 1, 2);
  FPackage->CreateCSAFactors(QStringLiteral("7"), 1, 3);
  FPackage->CreateCSAFactors(QStringLiteral("7"), 2, 2);
  FPackage->CreateCSAFactors(QStringLiteral("7"), 1, 1);
  ASSERT_EQ(FPackage->SeriesCount(), 4);
  EXPECT_EQ(FPackage->SAFactorVol(), FPackage->Series(0));
  EXPECT_EQ(FPackage->SAFactorDef(), FPackage->Series(0));
  EXPECT_EQ(FPackage->SAFactorPrc(), FPackage->Series(1));
  EXPECT_EQ(FPackage->CAFactorVol(), FPackage->Series(2));
  EXPECT_EQ(FPackage->CAFactorDef(), FPackage->Series(2));
  // Factors are created at the top frequency only, monthly here.
  EXPECT_EQ(FPackage->Series(0)->Frequency(), 3);
  // A new factor starts neutral, so that adjusting with it changes nothing: 1 when it divides, 0
  // when it is added or subtracted.
  EXPECT_TRUE(CellIs(FPackage->Series(0)->Cells(17), 1)); // multiplicative: 1
  EXPECT_TRUE(CellIs(FPackage->Series(2)->Cells(17), 0)); // additive: 0
  EXPECT_TRUE(FPackage->Series(3)->IsNA(nullptr));        // nominal factors are not filled
  EXPECT_EQ(FPackage->BundleSA()->SAFactorVol(), FPackage->Series(0));
  // An existing factor is reset.
  FPackage->Series(0)->Cells(5).SetValue(1.3);
  FPackage->CreateCSAFactors(QStringLiteral("7"), 1, 2);
  // Creating a factor that exists adds no second series but sets its cells back to the neutral
  // value.
  EXPECT_EQ(FPackage->SeriesCount(), 4);
  EXPECT_TRUE(CellIs(FPackage->Series(0)->Cells(5), 1));
  // A removed factor is forgotten.
  FPackage->RemoveSeries(FPackage->Series(2));
  EXPECT_EQ(FPackage->CAFactorVol(), nullptr);
}

TEST_F(TimeDataTest, FrequencyAndPeriodLists) {
  TFrequencyList frequencies;
  frequencies.AddFrequency(3);
  frequencies.AddFrequency(1);
  frequencies.AddFrequency(3);
  // The list stays sorted and takes a frequency once, whatever the order of adding.
  EXPECT_EQ(frequencies.CommaText(), QStringLiteral("1,3"));
  EXPECT_EQ(frequencies.TopID(), 3);
  EXPECT_EQ(frequencies.GetID(5), -1);
  TSeries* quarters = NewSeries(2, 0, 2);
  // A hidden series still exists: it is left out of the visible counts but stays in the overall
  // maximum below.
  NewSeries(2, 0, 3)->SetVisible(false);
  frequencies.BuildVisible(FPackage);
  // The earlier entries 1 and 3 are replaced. Yearly is in the list although there is no yearly
  // series, and the hidden monthly one is not.
  EXPECT_EQ(frequencies.CommaText(), QStringLiteral("0,2"));
  EXPECT_EQ(frequencies.TopID(), 2);
  FTables.FillStandard();
  // The number is a position in the list, not a frequency: position 1 holds frequency 2. A
  // position past the end gives an empty text.
  EXPECT_EQ(frequencies.Captions(1, &FTables), QStringLiteral("Quarter"));
  EXPECT_EQ(frequencies.Captions(7, &FTables), QString());
  frequencies.Clear();
  EXPECT_EQ(frequencies.TopID(), -1);
  EXPECT_EQ(FPackage->TopVisibleFrequency(), 2);
  EXPECT_EQ(FPackage->VisibleCount(), 1);
  // Eleven years make 132 months or 44 quarters; only the second number leaves out the hidden
  // months.
  EXPECT_EQ(FPackage->MaxObservationsPerSeries(), 132);
  EXPECT_EQ(FPackage->MaxVisibleObservationsPerSeries(), 44);

  TPeriodList periods;
  // Cells are added out of order, one of them twice, and then an empty cell. The list sorts, drops
  // the repeat and ignores the cell that belongs to no series.
  periods.AddPeriodByCell(quarters->Cells(22));
  periods.AddPeriodByCell(quarters->Cells(1));
  periods.AddPeriodByCell(quarters->Cells(22));
  periods.AddPeriodByCell(TSeriesCell());
  EXPECT_EQ(periods.CommaText(), QStringLiteral("2000-Q2_VOL,2005-Q3_VOL"));
  EXPECT_TRUE(periods.ContainsPeriodByCell(quarters->Cells(1)));
  periods.RemovePeriodByCell(quarters->Cells(1));
  EXPECT_FALSE(periods.ContainsPeriodByCell(quarters->Cells(1)));
  EXPECT_FALSE(periods.ContainsPeriodByCell(TSeriesCell()));
  EXPECT_EQ(periods.Count(), 1);
}

TEST_F(TimeDataTest, PackageEventsAndMembership) {
  int changes = 0;
  FPackages->OnChanged = [&](TSeriesPackage*) { ++changes; };
  TSeriesPackage* second = FPackages->AddPackage();
  EXPECT_EQ(second->ProjectIndex(), 1);
  // Creating the cells and adding the series each tell the package.
  auto* series =
      second->AddSeries(new TSeries(second, QStringLiteral("7"), {}, 2, 0, 2, 2000, 0, 0, 0));
  // Adding the empty package did not count as a change, or the number would be higher.
  EXPECT_EQ(changes, 2);
  series->SetFrequency(3);
  EXPECT_EQ(changes, 3);
  // A new frequency brings a new set of cells, 11 * 12 = 132 months in place of 44 quarters.
  EXPECT_EQ(series->Count(), 132);
  series->SetName(QStringLiteral("Series 0"));
  // The series moves by pointer from one package to the other, and its package and project index
  // must follow.
  series->Transfer(second, FPackage);
  EXPECT_EQ(series->SeriesPackage(), FPackage);
  EXPECT_EQ(FPackage->SeriesCount(), 1);
  EXPECT_TRUE(second->Empty());
  EXPECT_EQ(series->ProjectIndex(), 0);
  FPackages->RemovePackage(1);
  // An index without a package is ignored. After the removal above, second must not be used any
  // more.
  FPackages->RemovePackage(7);
  EXPECT_EQ(FPackages->PackageCount(), 1);
  EXPECT_EQ(FPackage->AddSeries(nullptr), nullptr);
}

TEST_F(TimeDataTest, BaseYearIndexOfCalendarAdjustedBundles) {
  Settings().FTimeDataType = 1;
  FPackage->Rebase(2005);
  TSeries* unadjusted = NewSeries(1, 0, 0);
  TSeries* calendar = NewSeries(1, 0, 0, 0, 4);
  TSeries* volumeLevels = NewSeries(2, 0, 2, 0, 4);
  TSeries* volumeIndex = NewSeries(2, 1, 2, 0, 4);
  FPackage->Build();
  Fill(unadjusted, 5, {400});
  Fill(calendar, 5, {404});
  // The factor is the calendar-adjusted nominal level of the base year over the unadjusted one,
  // 404 / 400 = 1.01. Prices and unadjusted bundles have nothing to correct and give 1.
  EXPECT_DOUBLE_EQ(FPackage->BundleCA()->ValVol()->CalcBaseYearIndex(), 1.01);
  EXPECT_DOUBLE_EQ(FPackage->BundleCSA()->ValNom()->CalcBaseYearIndex(), 1.01);
  EXPECT_EQ(FPackage->BundleCA()->ValPrc()->CalcBaseYearIndex(), 1);
  EXPECT_EQ(FPackage->BundleUA()->ValVol()->CalcBaseYearIndex(), 1);
  // Calendar-adjusted indices are relative to the unadjusted nominal level of the base year.
  Fill(volumeLevels, 20, {100, 100, 100, 104});
  FPackage->BundleCA()->ValVol()->CalcIndexFromAbs(2, Total());
  // The plain index would be 104 / 101; the factor 1.01 lifts it to 1.04.
  EXPECT_TRUE(CellIs(volumeIndex->Cells(23), 104 * 1.01 / 101));
  Fill(unadjusted, 5, {NA});
  // Without the unadjusted level there is no ratio, and 1 leaves the index as it is.
  EXPECT_EQ(FPackage->BundleCA()->ValVol()->CalcBaseYearIndex(), 1);
  Settings().FTimeDataType = 2;
  Fill(unadjusted, 5, {400});
  // The level is back, so the neutral 1 now comes from the other time data type.
  EXPECT_EQ(FPackage->BundleCA()->ValVol()->CalcBaseYearIndex(), 1);
}

TEST_F(TimeDataTest, RelationsBetweenSeriesTypes) {
  // Absolute nominal and volume, price as an index.
  TSeries* nominal = NewSeries(1, 0, 2);
  TSeries* volume = NewSeries(2, 0, 2);
  TSeries* price = NewSeries(3, 1, 2);
  FPackage->Build();
  TCSATypeBundle* bundle = FPackage->BundleUA();
  Fill(volume, 0, {100, 200, NA, 50});
  Fill(price, 0, {1.1, 0.5, 2, 0});
  bundle->CalcNominal(2, Total());
  // Nominal is volume times price: 100 * 1.1 = 110 and 200 * 0.5 = 100. A price of 0 is a valid
  // factor here and gives 0.
  Expect(nominal, 0, {110, 100, NA, 0});
  Fill(nominal, 0, {220, 100, 50, 10});
  // With -1 in place of a frequency the quarterly series is calculated as well. Volume is nominal
  // over price, 220 / 1.1 = 200, and this time the price of 0 leaves a missing value.
  bundle->CalcVolume(-1, Total());
  Expect(volume, 0, {200, 200, 25, NA});
  // Prices from nominal and volume indices.
  TSeries* nominalIndex = NewSeries(1, 1, 2);
  TSeries* volumeIndex = NewSeries(2, 1, 2);
  // The two index series came after the first Build, so the bundles must be built again before a
  // calculation can find them.
  FPackage->Build();
  Fill(nominalIndex, 0, {1.2, 1, NA});
  Fill(volumeIndex, 0, {1.5, 0, 1});
  Settings().FIgnoreNACalc = true;
  // The first price is 1.2 / 1.5 = 0.8. The division by 0 has both its inputs, so ignore-NA does
  // not protect the old price there.
  bundle->CalcPrice(2, Total());
  Expect(price, 0, {0.8, NA, 2, 0}); // a zero volume overwrites, a missing input keeps
}

TEST_F(TimeDataTest, ChainLinkedVolumes) {
  Settings().FTimeDataType = 1;
  FPackage->Rebase(2005);
  TSeries* nominalYear = NewSeries(1, 0, 0);
  TSeries* levels = NewSeries(2, 0, 2);
  TSeries* index = NewSeries(2, 1, 2);
  TSeries* seasonalLevels = NewSeries(2, 0, 2, 4, 0);
  TSeries* seasonalIndex = NewSeries(2, 1, 2, 4, 0);
  FPackage->Build();
  // The yearly nominal value of the base year is the anchor: 800 / 4 = 200 a quarter, which the
  // index scales to 180 and 220.
  Fill(nominalYear, 5, {800});
  Fill(index, 20, {0.9, 1.1, NA});
  Fill(seasonalIndex, 20, {1.2});
  FPackage->BundleUA()->CalcVolumeAbs_ChainLinked(2, Total());
  FPackage->BundleSA()->CalcVolumeAbs_ChainLinked(-1, Total());
  // The unadjusted nominal value of 2005 divided by 4, times the index.
  Expect(levels, 20, {180, 220, NA});
  // The seasonal bundle uses the same unadjusted anchor, 200 * 1.2 = 240; no adjusted nominal
  // series is needed.
  Expect(seasonalLevels, 20, {240});
  Fill(nominalYear, 5, {NA});
  Settings().FIgnoreNACalc = true;
  FPackage->BundleUA()->CalcVolumeAbs_ChainLinked(2, Total());
  // With the anchor gone and ignore-NA on, the levels computed before stay.
  Expect(levels, 20, {180, 220});
}

TEST_F(TimeDataTest, ConversionFailuresAreReported) {
  FTables.FillStandard();
  Settings().FDefSeriesType = 2;
  Settings().FTopFrequency = 2;
  TCSATypeBundle* seasonal = FPackage->BundleSA();
  // Each call below breaks one precondition. The conversions report it to the host and return, so
  // the messages pile up in the order of the calls. CSA type 1 is the seasonal bundle itself, and
  // 7 is no CSA type.
  seasonal->CalcFromCSAType(1, Total());
  seasonal->CalcFromCSAType(7, Total());
  seasonal->CalcFromCSAType(0, nullptr);
  seasonal->CalcDevelopFrequency(2, nullptr);
  // No series was ever created in this test, so the conversion finds neither source nor target.
  seasonal->CalcFromCSATypeViaPrevYear(0, Total(), 2, false);
  seasonal->ValVol()->CalcLowerFrequencies(2, nullptr);
  EXPECT_EQ(FHost->FFailures,
            QStringList(
                {QStringLiteral("Identical Source and Target CSA-Type (Seasonally Adjusted)"),
                 QStringLiteral("Invalid Source CSA-Type: 7"),
                 QStringLiteral("Unassigned TimeSpan in TCSATypeBundle.CalcFromCSAType"),
                 QStringLiteral("Unassigned TimeSpan in TCSATypeBundle.CalcDevelopFrequency."),
                 QStringLiteral("Default series not found (Src and/or Dst)."),
                 QStringLiteral("Unassigned TimeSpan in TSeriesTypeBundle.CalcLowerFrequencies")}));
  EXPECT_EQ(FHost->FDetails.at(0), QStringLiteral("Method: TCSATypeBundle.CalcFromCSAType"));
  EXPECT_EQ(FHost->FDetails.at(1), QStringLiteral("Method: TCSATypeBundle.CalcFromCSAType"));
  // Details are stored in step with the failures: entry 4 belongs to the fifth message.
  EXPECT_EQ(FHost->FDetails.at(4),
            QStringLiteral("Method: TCSATypeBundle.CalcFromCSATypeViaPrevYear"));
}

// An item of one series type (volume, the default), quarterly, with a seasonal factor.
class ItemConversionTest : public TimeDataTest {
protected:
  // The order matters. The base fixture must set up the axis and package first, and the project's
  // CSA method must be in force before the series are created, or only unadjusted ones would
  // exist. Build comes last, to sort the series and the factor into the bundles.
  void SetUp() override {
    TimeDataTest::SetUp();
    Settings().FDefSeriesType = 2;
    Settings().FTopFrequency = 2;
    Settings().FTimeDataType = 2;
    // Lies just after the end of the axis, so the whole axis counts as ex-post.
    FAxis->SetForecastDate(D(2011, 1, 1));
    FPackage->AssignProject({2005, 4, 2});
    for (int d = 0; d <= 6; ++d)
      FPackage->CreateCSASeries(QStringLiteral("7"), 2, d, QString());
    FPackage->CreateCSAFactors(QStringLiteral("7"), 1, 2);
    FPackage->Build();
  }
};

TEST_F(ItemConversionTest, SeasonalAdjustmentOfAnItem) {
  // 2005 sums to 400, a mean of 100 a quarter, and 2006 is 10 percent higher throughout. The
  // factors repeat the seasonal pattern exactly, so the adjusted series must come out flat within
  // each year.
  Fill(Vol(0, 2), 20, {90, 110, 100, 100, 99, 121, 110, 110});
  Fill(FPackage->SAFactorVol(), 20, {0.9, 1.1, 1, 1, 0.9, 1.1, 1, 1});
  TCSATypeBundle* unadjusted = FPackage->BundleUA();
  unadjusted->ValVol()->CalcIndexFromAbs(2,
                                         Total()); // the top frequency's index comes with the data
  // Derives the lower frequencies and the rates from the levels and the index: the years 400 and
  // 440, and 0.99 / 0.9 - 1 = 0.1 for the first quarter.
  unadjusted->CalcDevelopFrequency(2, Total());
  Expect(Vol(0, 0), 5, {400, 440});
  Expect(Vol(1, 2), 20, {0.9, 1.1, 1, 1, 0.99, 1.21, 1.1, 1.1});
  Expect(Vol(4, 2), 24, {0.1, 0.1, 0.1, 0.1});
  Expect(Vol(2, 0), 6, {0.1});
  FPackage->BundleSA()->CalcFromCSAType(0, Total());
  // The index is adjusted with the factors, the levels follow from the index ratio, and the
  // yearly series stays the unadjusted one.
  Expect(Vol(1, 2, 1), 20, {1, 1, 1, 1, 1.1, 1.1, 1.1, 1.1});
  // The level is scaled by adjusted over unadjusted index: 90 * 1 / 0.9 = 100 and 99 * 1.1 / 0.99
  // = 110.
  Expect(Vol(0, 2, 1), 20, {100, 100, 100, 100, 110, 110, 110, 110}, 1e-10);
  Expect(Vol(0, 1, 1), 10, {200, 200, 220, 220}, 1e-10);
  // The same object, not a copy, so the adjustment must not write to it; the next check shows its
  // values unchanged.
  EXPECT_EQ(Vol(0, 0, 1), Vol(0, 0, 0));
  Expect(Vol(0, 0), 5, {400, 440}, 1e-10);
  Expect(Vol(2, 2, 1), 24, {0.1, 0, 0, 0}, 1e-10);
  EXPECT_TRUE(FHost->FFailures.isEmpty());
}

TEST_F(ItemConversionTest, MissingSourceLevelsKeepTheTargetLevelsWithIgnoreNA) {
  Fill(FPackage->SAFactorVol(), 20, {1, 1, 1, 1});
  Fill(Vol(1, 2), 20, {1, 1, 1, 1});
  Fill(Vol(0, 2), 20, {100, NA, 100, 100});
  // Fills the target with a marker, so that a kept cell can be told from a computed one.
  Vol(0, 2, 1)->PasteConstantValue(7);
  Settings().FIgnoreNACalc = true;
  FPackage->BundleSA()->CalcFromCSAType(0, Total());
  // The second quarter's level cannot be formed: it keeps 7 rather than 7 x index ratio.
  Expect(Vol(0, 2, 1), 20, {100, 7, 100, 100}, 1e-10);
}

TEST_F(ItemConversionTest, ConvertingThroughYearOnYearRates) {
  Fill(Vol(0, 2), 20, {100, 100, 100, 100});
  FPackage->BundleUA()->ValVol()->CalcIndexFromAbs(2, Total());
  Fill(Vol(4, 2, 1), 24, {0.1, 0.2, NA, 0});
  // The span covers 2006 only; the values of 2005 are read as the starting year and must not be
  // overwritten.
  TTimeSpan span(nullptr, 9, FAxis.get());
  span.SetSpan(2006, 2006);
  FPackage->BundleUA()->CalcFromCSATypeViaPrevYear(1, &span, 2, false);
  // The unadjusted levels of 2005 continue with the seasonally adjusted year-on-year rates.
  Expect(Vol(1, 2), 24, {1.1, 1.2, NA, 1});
  // Each quarter grows from the same quarter of 2005, 100 * 1.1 and 100 * 1.2. The missing rate
  // therefore affects only its own quarter, and the fourth is 100 again.
  Expect(Vol(0, 2), 20, {100, 100, 100, 100, 110, 120, NA, 100}, 1e-10);
  // Differences are taken from the new levels: 110 - 100 and 120 - 110. The gap in the third
  // quarter removes two of them, its own and the next.
  Expect(Vol(5, 2), 24, {10, 10, NA, NA}, 1e-10);
}

} // namespace
