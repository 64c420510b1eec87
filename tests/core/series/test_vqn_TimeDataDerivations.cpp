/*
 * Builds pairs of series packages from the same made-up data and compares them cell by cell, bit
 * for bit. NewItem sets the shared settings, creates and builds one package and fills the
 * unadjusted series at the top frequency; the calculations under test derive the rest. One package
 * then takes the single call and its twin the separate steps, or one keeps complete input while
 * its twin gets a missing or zero cell. Both packages of a pair are calculated in the same loop
 * pass, while the settings of their case still hold.
 */
#include "FakeTimeData.h"

#include "core/series/vqn_Series.h"

#include <cmath>
#include <cstring>

namespace {

// Items with nominal, volume and price series, quarterly (or monthly) data from 2000 to 2010, base
// year 2005.
struct TCase {
  const char* Name;
  bool IgnoreNA;
  // With 1 the step-by-step test calls CalcVolume, with any other value CalcVolumeAbs_ChainLinked.
  // The same number goes into the package's project, so the single call works by the same method.
  int PAMethod;
  bool AbsoluteVolume;
  // The default lets the quarterly cases leave it out; the monthly cases set it.
  int TopFrequency{FrequencyQuarter};
};

class TimeDataDerivationsTest : public TTimeDataTest {
protected:
  // The values depend only on the cell number and the top frequency, so two calls with the same
  // case give packages with equal input. The caller gets a plain pointer to a package made by
  // FPackages and does not free it.
  TSeriesPackage* NewItem(const TCase& ACase) {
    Settings().FTimeDataType = 1;
    Settings().FDefSeriesType = SeriesTypeVolume;
    const int top = ACase.TopFrequency;
    Settings().FTopFrequency = top;
    Settings().FIgnoreNACalc = ACase.IgnoreNA;
    Settings().FAbsoluteVol = ACase.AbsoluteVolume;
    TSeriesPackage* package = FPackages->AddPackage();
    package->AssignProject({2005, 4, ACase.PAMethod});
    const QString item = QStringLiteral("7");
    // The display types are walked as consecutive integers, so these loops rely on the order of
    // the constants. The three kinds differ in range: nominal runs on to DisplayTypeDiffYear,
    // volume stops at DisplayTypeRateYear, and price has no absolute levels and starts at
    // DisplayTypeIndex.
    for (int d = DisplayTypeAbs; d <= DisplayTypeDiffYear; ++d)
      package->CreateCSASeries(item, SeriesTypeNominal, d, {});
    // Volume levels exist either way; the setting says which level kind the relations use.
    for (int d = DisplayTypeAbs; d <= DisplayTypeRateYear; ++d)
      package->CreateCSASeries(item, SeriesTypeVolume, d, {});
    for (int d = DisplayTypeIndex; d <= DisplayTypeRateYear; ++d)
      package->CreateCSASeries(item, SeriesTypePrice, d, {});
    package->CreateCSAFactors(item, CSATypeSeasonal, SeriesTypeVolume);
    package->CreateCSAFactors(item, CSATypeSeasonal, SeriesTypePrice);
    package->CreateCSAFactors(item, CSATypeCalendar, SeriesTypeVolume);
    package->Build();
    TCSATypeBundle* unadjusted = package->BundleUA();
    TSeries* nominal = unadjusted->ValNom()->Abs()->ByFrequency(top);
    TSeries* volume = unadjusted->ValVol()->Idx()->ByFrequency(top);
    TSeries* nominalIndex = unadjusted->ValNom()->Idx()->ByFrequency(top);
    TSeries* volumeLevels = unadjusted->ValVol()->Abs()->ByFrequency(top);
    TSeries* price = unadjusted->ValPrc()->Idx()->ByFrequency(top);
    // One year is one full turn of the sine. With quarters the step is a quarter turn, so season
    // runs 1, 1.05, 1, 0.95 and repeats.
    const double step = 2 * M_PI / FrequencyFactor(top);
    for (int t = 0; t < nominal->Count(); ++t) {
      const double season = 1 + 0.05 * std::sin(t * step);
      nominal->Cells(t).SetValue(100 * std::pow(1.01, t) * season);
      // The exponent is 0 at t = 20, which with quarters is 2005Q1, the start of the base year;
      // the season is 1 there too, so the index is 1.
      nominalIndex->Cells(t).SetValue(std::pow(1.01, t - 20) * season);
      // Index and levels grow by the same 0.4 % and share the season, so levels divided by index
      // is 90 / 0.8 = 112.5 throughout, apart from rounding. The same season is stored as the
      // seasonal volume factor below.
      volume->Cells(t).SetValue(0.8 * std::pow(1.004, t) * season);
      volumeLevels->Cells(t).SetValue(90 * std::pow(1.004, t) * season);
      // The price rises in a straight line and carries no season, though its seasonal factor below
      // is not 1 everywhere. The calendar factor repeats every five cells, 0.996, 1, 1.004, 0.998,
      // 1.002, and so does not fall in step with quarters or months.
      price->Cells(t).SetValue(0.9 + 0.001 * t);
      package->SAFactorVol()->Cells(t).SetValue(season);
      package->SAFactorPrc()->Cells(t).SetValue(1 + 0.01 * std::cos(t * step));
      package->CAFactorVol()->Cells(t).SetValue(1 + 0.002 * ((t * 7) % 5 - 2));
    }
    return package;
  }

  // Every cell of the two packages from the year AFromYear of the axis on, to the bit.
  static ::testing::AssertionResult SameCells(const TSeriesPackage* A, const TSeriesPackage* B,
                                              int AFromYear = 0) {
    if (A->SeriesCount() != B->SeriesCount())
      return ::testing::AssertionFailure() << "series counts differ";
    // Series are paired by position, which works because both packages were set up by the same
    // calls in NewItem.
    for (qsizetype s = 0; s < A->SeriesCount(); ++s) {
      TSeries* a = A->Series(s);
      TSeries* b = B->Series(s);
      // Turns years into cells of this series' own frequency: year 2 is cell 8 with quarters, 24
      // with months and 2 with years.
      const int from = AFromYear * FrequencyFactor(a->Frequency());
      for (int t = from; t < a->Count(); ++t) {
        const TSeriesCell x = a->Cells(t), y = b->Cells(t);
        const double vx = x.Value(), vy = y.Value();
        // Comparing the bytes is stricter than ==: 0.0 and -0.0 differ, and equal NaN patterns
        // match. The value counts even where both cells are invalid.
        if (x.Valid() != y.Valid() || std::memcmp(&vx, &vy, sizeof(double)) != 0)
          return ::testing::AssertionFailure() << "series " << s << " (" << qPrintable(a->Stamp())
                                               << ") cell " << t << ": " << vx << " / " << vy;
      }
    }
    return ::testing::AssertionSuccess();
  }
};

const TCase Cases[] = {
    {"chain-linked", false, 2, true},
    {"plain volumes from indices", false, 1, false},
    {"plain volumes from levels", false, 1, true},
    {"ignore-NA, chain-linked", true, 2, false},
    {"ignore-NA, plain", true, 1, false},
};

// Developing the frequencies gives what its written steps give one by one.
TEST_F(TimeDataDerivationsTest, DevelopingFrequenciesFollowsItsSteps) {
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    TSeriesPackage* whole = NewItem(c);
    TSeriesPackage* steps = NewItem(c);
    // The single call under test; everything below repeats it by hand on the twin, in the same
    // order.
    whole->BundleUA()->CalcDevelopFrequency(FrequencyQuarter, Total());
    TCSATypeBundle* b = steps->BundleUA();
    b->ValNom()->CalcLowerFrequencies(FrequencyQuarter, Total());
    if (c.PAMethod == 1)
      b->CalcVolume(FrequencyQuarter, Total());
    else
      b->CalcVolumeAbs_ChainLinked(FrequencyQuarter, Total());
    b->ValVol()->CalcLowerFrequencies(FrequencyQuarter, Total());
    // Volume stops below the quarter, because the quarterly volume index is left as the input and
    // the volume step gave it. The nominal loop below includes the quarter.
    for (int f = 0; f < FrequencyQuarter; ++f)
      b->ValVol()->CalcIndexFromAbs(f, Total());
    for (int f = 0; f <= FrequencyQuarter; ++f)
      b->ValNom()->CalcIndexFromAbs(f, Total());
    for (int f = 0; f <= FrequencyQuarter; ++f)
      b->CalcPrice(f, Total());
    // Runs once and last, when levels, indices and prices are there at every frequency.
    b->CalcDifferentials(Total());
    EXPECT_TRUE(SameCells(whole, steps));
  }
}

// Converting to another CSA type gives what its written steps give one by one.
TEST_F(TimeDataDerivationsTest, ConvertingCSATypesFollowsItsSteps) {
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    TSeriesPackage* whole = NewItem(c);
    TSeriesPackage* steps = NewItem(c);
    // Both twins need the unadjusted bundle developed first, as it is the source of the
    // conversion.
    for (TSeriesPackage* package : {whole, steps})
      package->BundleUA()->CalcDevelopFrequency(FrequencyQuarter, Total());
    whole->BundleCSA()->CalcFromCSAType(CSATypeUnadjusted, Total());
    TCSATypeBundle* b = steps->BundleCSA();
    TCSATypeBundle* source = steps->BundleUA();
    // Volume and price indices; the levels follow from them where there are any.
    b->ValPrc()->Idx()->Quarter()->CalcFromCSAType(source->ValPrc()->Idx()->Quarter(), Total());
    TSeries* index = b->ValVol()->Idx()->Quarter();
    index->CalcFromCSAType(source->ValVol()->Idx()->Quarter(), Total());
    // The levels are scaled by the change of the index: source levels 90 with source index 0.8 and
    // new index 0.84 give 90 * 0.84 / 0.8 = 94.5. Multiplying before dividing matters, since the
    // other order can round differently and the comparison is to the bit.
    if (TSeries* levels = b->ValVol()->Abs()->Quarter()) {
      levels->CalcEquate(source->ValVol()->Abs()->Quarter(), Total());
      levels->CalcMultiply(index, Total());
      levels->CalcDivide(source->ValVol()->Idx()->Quarter(), Total());
    }
    // Needs the converted volume and price, so it follows them; the nominal index and the lower
    // frequencies then build on its result.
    b->CalcNominal(FrequencyQuarter, Total());
    b->ValNom()->CalcIndexFromAbs(FrequencyQuarter, Total());
    b->CalcDevelopFrequency(FrequencyQuarter, Total());
    EXPECT_TRUE(SameCells(whole, steps));
  }
}

// Whole-range passes (every input there) and cell-by-cell passes (an input missing) agree on the
// cells the missing input does not reach.
TEST_F(TimeDataDerivationsTest, WholeRangeAndCellByCellPassesAgree) {
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    TSeriesPackage* complete = NewItem(c);
    TSeriesPackage* gap = NewItem(c);
    // Only the first quarter of each input is taken out, before anything is derived from it.
    gap->BundleUA()->ValNom()->Abs()->Quarter()->Cells(0).Invalidate();
    gap->BundleUA()->ValVol()->Idx()->Quarter()->Cells(0).Invalidate();
    gap->BundleUA()->ValPrc()->Idx()->Quarter()->Cells(0).Invalidate();
    for (TSeriesPackage* package : {complete, gap}) {
      package->BundleUA()->CalcDevelopFrequency(FrequencyQuarter, Total());
      for (int csaType : {CSATypeCalendar, CSATypeSeasonal, CSATypeFull})
        package->BundleByCSAType(csaType)->CalcFromCSAType(CSATypeUnadjusted, Total());
    }
    // A missing 2000Q1 spoils the year 2000, and the rates on the year before carry that into
    // 2001. From 2002 on nothing depends on it, hence year 2.
    EXPECT_TRUE(SameCells(complete, gap, 2));
    // The missing input did reach the first year.
    EXPECT_TRUE(gap->BundleUA()->ValNom()->Abs()->Year()->Cells(0).Invalid());
  }
}

// The same with monthly data: annualised monthly rates raise to the twelfth power, and the runs of
// rates are of odd and even lengths.
TEST_F(TimeDataDerivationsTest, MonthlyWholeRangeAndCellByCellPassesAgree) {
  const TCase monthly[] = {
      {"monthly, chain-linked", false, 2, true, FrequencyMonth},
      {"monthly, ignore-NA, plain", true, 1, false, FrequencyMonth},
  };
  for (const TCase& c : monthly) {
    SCOPED_TRACE(c.Name);
    TSeriesPackage* complete = NewItem(c);
    TSeriesPackage* gap = NewItem(c);
    for (TSeries* series :
         {gap->BundleUA()->ValNom()->Abs()->Month(), gap->BundleUA()->ValVol()->Idx()->Month(),
          gap->BundleUA()->ValPrc()->Idx()->Month()})
      series->Cells(0).Invalidate();
    for (TSeriesPackage* package : {complete, gap}) {
      package->BundleUA()->CalcDevelopFrequency(FrequencyMonth, Total());
      for (int csaType : {CSATypeCalendar, CSATypeSeasonal, CSATypeFull})
        package->BundleByCSAType(csaType)->CalcFromCSAType(CSATypeUnadjusted, Total());
    }
    EXPECT_TRUE(SameCells(complete, gap, 2));
    EXPECT_TRUE(gap->BundleUA()->ValNom()->Abs()->Year()->Cells(0).Invalid());
    // The annualised monthly rates were computed (the twelfth power of the monthly growth).
    TSeries* annualised =
        complete->BundleUA()->ValNom()->FindDisplayType(DisplayTypeRateAnn)->Month();
    TSeries* levels = complete->BundleUA()->ValNom()->Idx()->Month();
    const TSeriesCell cell = annualised->Cells(30);
    // Cell 30 is July 2002. The growth is taken from the index, which has the same ratios as the
    // levels apart from rounding; that, and the use of std::pow, is why a tolerance stands here
    // instead of a bit comparison. A monthly growth of 1 % would give 1.01^12 - 1, about 0.1268.
    const double q = levels->Cells(30).Value() / levels->Cells(29).Value();
    ASSERT_TRUE(cell.Valid());
    EXPECT_NEAR(cell.Value(), std::pow(q, 12) - 1, 1e-12);
  }
}

// A level of 0 leaves missing only the rates that divide by it; every other rate is what the
// whole-range pass gives without that level, to the bit.
TEST_F(TimeDataDerivationsTest, AZeroLevelLeavesOnlyTheRatesThatDivideByIt) {
  // The cell lies after the base year 2005 and far enough from the end for the cell four quarters
  // later to exist.
  constexpr int Zero = 30; // 2007Q3
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    TSeriesPackage* complete = NewItem(c);
    TSeriesPackage* zero = NewItem(c);
    zero->BundleUA()->ValNom()->Abs()->Quarter()->Cells(Zero).SetValue(0);
    for (TSeriesPackage* package : {complete, zero})
      package->BundleUA()->CalcDevelopFrequency(FrequencyQuarter, Total());
    for (int d : {DisplayTypeRate, DisplayTypeRateAnn, DisplayTypeRateYear}) {
      SCOPED_TRACE(d);
      TSeries* a = complete->BundleUA()->ValNom()->FindDisplayType(d)->Quarter();
      TSeries* b = zero->BundleUA()->ValNom()->FindDisplayType(d)->Quarter();
      // The rate on the previous quarter and its annualised form divide by the zero in cell 31,
      // the rate on the year before in cell 34.
      const int divided = Zero + (d == DisplayTypeRateYear ? 4 : 1);
      // Cell 0 has no earlier cell to form a rate with.
      for (int t = 1; t < a->Count(); ++t) {
        const TSeriesCell x = a->Cells(t), y = b->Cells(t);
        if (t == divided) {
          EXPECT_TRUE(y.Invalid()) << t;
        } else if (t == Zero) {
          // In the zero cell itself the level is the numerator: 0 / previous - 1 = -1. Annualising
          // changes nothing, as 0^4 - 1 is -1 as well.
          EXPECT_TRUE(CellIs(y, -1)) << t;
        } else {
          const double vx = x.Value(), vy = y.Value();
          EXPECT_TRUE(x.Valid() == y.Valid() && std::memcmp(&vx, &vy, sizeof(double)) == 0) << t;
        }
      }
    }
  }
}

} // namespace
