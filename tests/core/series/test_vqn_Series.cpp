/*
 * Checks time series and their cells, from the four-letter keys and the packed validity bits up to
 * arithmetic over spans, statistics, rebasing and conversion between CSA types. The fixture's axis
 * fixes which date a cell index stands for, and its settings decide how missing values, scaling
 * and additive factors are treated, so tests change these before the call that depends on them.
 * Most tests fill cells from a start index, with NA for a missing one, run one operation and
 * compare values together with validity. Conversions also depend on the factor series in the same
 * package and on the forecast date of the axis.
 */
#include "FakeTimeData.h"

#include "core/files/vqn_Workbook.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"

namespace {

// A value that is valid from construction, in contrast to a plain TValueObject, which starts out
// invalid and serves as the missing value below.
struct TValidValue : TValueObject {
  explicit TValidValue(double AValue) { SetValue(AValue); }
};

// The fixture's axis runs from 2000 to 2010: quarterly index 20 is 2005-Q1.
class SeriesTest : public TTimeDataTest {};

TEST(SeriesKeyTest, ComposeAndParseKeys) {
  // The letters stand for series type, display type, frequency and CSA type in this order. A
  // number without a letter becomes X, as do -1 and records that are null or have no ID.
  EXPECT_EQ(TSeries::ComposeKey(1, 0, 2, 0), QStringLiteral("NAQU"));
  EXPECT_EQ(TSeries::ComposeKey(3, 9, 0, 1), QStringLiteral("PJYS"));
  EXPECT_EQ(TSeries::ComposeKey(4, 10, 5, 7), QStringLiteral("XXXX"));
  EXPECT_EQ(TSeries::ComposeKey(2, 6, 3, 3), QStringLiteral("VZMF"));
  EXPECT_EQ(TSeries::ComposeKey(-1, -1, -1, -1), QStringLiteral("XXXX"));
  const TRecord withoutID(nullptr);
  EXPECT_EQ(TSeries::ComposeKey(nullptr, &withoutID, nullptr, nullptr), QStringLiteral("XXXX"));
  struct TCase {
    const char* Key;
    int SeriesType, DisplayType, Frequency, CSAType;
  };
  const TCase cases[] = {
      {"NAQU", 1, 0, 2, 0},   {"PJYS", 3, 9, 0, 1},         {"VCHC", 2, 8, 1, 2},
      {"NA", 1, 0, 255, 255}, {"naqu", 255, 255, 255, 255}, {"", 255, 255, 255, 255},
      {"XRMF", 255, 2, 3, 3}, {"NZQX", 1, 6, 2, 255},       {"NIQ", 1, 1, 2, 255},
  };
  // Each position is decoded on its own, and 255 marks a letter that is unknown or absent. "NA"
  // ends after two letters, so frequency and CSA type are 255, while the X in "XRMF" spoils just
  // the series type. Lower-case letters are not recognised.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    const QString key = QLatin1String(c.Key);
    EXPECT_EQ(TSeries::KeyToSeriesType(key), c.SeriesType);
    EXPECT_EQ(TSeries::KeyToDisplayType(key), c.DisplayType);
    EXPECT_EQ(TSeries::KeyToFrequency(key), c.Frequency);
    EXPECT_EQ(TSeries::KeyToCSAType(key), c.CSAType);
  }
  // Every code survives the round trip through its letter.
  for (int d = 0; d <= 9; ++d)
    EXPECT_EQ(TSeries::KeyToDisplayType(TSeries::ComposeKey(1, d, 0, 0)), d);
}

TEST(SeriesKeyTest, KeyTextNamesMissingRecords) {
  TFakeCodeTables tables;
  tables.FillStandard();
  EXPECT_EQ(TSeries::ComposeKeyText(&tables, 1, 0, 2, 0),
            QStringLiteral("Nominal,Absolute,Quarter,Unadjusted"));
  // The standard tables have no record for M and C, so the names of those tables appear in angle
  // brackets while the other parts keep their real names. Without tables all four parts are
  // bracketed.
  EXPECT_EQ(TSeries::KeyToText(&tables, QStringLiteral("VRMC")),
            QStringLiteral("Volume,Rate,<Frequency>,<CSA-Type>"));
  EXPECT_EQ(TSeries::ComposeKeyText(nullptr, 1, 0, 2, 0),
            QStringLiteral("<Series Type>,<Display Type>,<Frequency>,<CSA-Type>"));
}

// Ranges within one word, across word boundaries and over whole words, at the edges of each.
TEST(CellBitsTest, RangesOfValidityBitsMatchTheCells) {
  constexpr int Cells = 200;
  // The cells are packed 64 to a word, so the edges lie on both sides of the boundaries at 64, 128
  // and 192, plus the first and the last cell. The 200 cells take four words and end within the
  // fourth.
  const int edges[] = {0, 1, 62, 63, 64, 65, 127, 128, 130, 191, 192, 199};
  for (int first : edges) {
    for (int last : edges) {
      SCOPED_TRACE(testing::Message() << first << ".." << last);
      std::uint64_t words[5]{}; // the last one after the cells' words
      double values[Cells]{};
      TCellArrays cells{values, words, Cells};
      // A range with first after last is empty: it sets no bit, and AllValid() accepts it. That is
      // why the loop leaves such pairs after these checks.
      cells.SetValid(first, last);
      for (int t = 0; t < Cells; ++t)
        ASSERT_EQ(cells.Bit(t), t >= first && t <= last) << t;
      // The guard word shows that setting bits up to cell 199 does not write past the four words.
      EXPECT_EQ(words[4], 0u);
      const TCellView view = cells;
      EXPECT_TRUE(view.AllValid(first, last));
      if (first > last) continue;
      // One gap anywhere in the range, or a range one cell wider, is not all valid.
      for (int gap : {first, (first + last) / 2, last}) {
        // The view reads the same memory, so it sees the cleared bit at once. The bit is set again
        // before the next gap is tried, which keeps it the only gap.
        cells.Set(gap, 0, false);
        EXPECT_FALSE(view.AllValid(first, last)) << gap;
        cells.Set(gap, 1, true);
      }
      if (first > 0) EXPECT_FALSE(view.AllValid(first - 1, last));
      if (last + 1 < Cells) EXPECT_FALSE(view.AllValid(first, last + 1));
    }
  }
  // All bits are set, even those behind the last cell: bit 200 sits in the fourth word and is 1.
  // Refusing the ranges below must therefore come from comparing the limits with the cell count,
  // not from the bits.
  std::uint64_t words[4] = {~std::uint64_t(0), ~std::uint64_t(0), ~std::uint64_t(0),
                            ~std::uint64_t(0)};
  const TCellView all{nullptr, words, Cells};
  EXPECT_TRUE(all.AllValid(0, Cells - 1));
  EXPECT_FALSE(all.AllValid(-1, 5));
  EXPECT_FALSE(all.AllValid(5, Cells));
}

TEST_F(SeriesTest, CSATypeFollowsTheMethodIDs) {
  TSeries* series = FPackage->AddSeries(
      new TSeries(FPackage, QStringLiteral("12-345"), QString(), 1, 0, 2, 2000, 0, 0, 5));
  // The type results from which method IDs are non-zero: neither gives 0, seasonal alone 1,
  // calendar alone 2, both 3. Here the last constructor argument, 5, is the calendar method.
  EXPECT_EQ(series->CSAType(), 2);
  EXPECT_EQ(TSeries::CSATypeToKey(series->CSAType()), QStringLiteral("C"));
  // The stamp joins item, reference item, CSA type, series type, display type and frequency. The
  // second field is empty because there is no reference item.
  EXPECT_EQ(series->Stamp(), QStringLiteral("12-345;;2;1;0;2"));
  // Eleven years of four quarters.
  EXPECT_EQ(series->Count(), 44);
  series->PasteConstantValue(1);
  // Changing the method changes what the numbers mean, and the constant pasted before is gone
  // afterwards: the series is wholly invalid.
  series->SetSAID(5);
  EXPECT_EQ(series->CSAType(), 3);
  EXPECT_EQ(series->Stamp(), QStringLiteral("12-345;;3;1;0;2"));
  EXPECT_TRUE(series->IsNA(nullptr));
  series->SetCAID(0);
  EXPECT_EQ(series->CSAType(), 1);
  series->SetSAID(0);
  EXPECT_EQ(series->Stamp(), QStringLiteral("12-345;;0;1;0;2"));
}

TEST_F(SeriesTest, CellCalendar) {
  TSeries* months = NewSeries(2, 0, 3);
  TSeries* quarters = NewSeries(2, 0, 2);
  TSeries* halves = NewSeries(2, 0, 1);
  TSeries* years = NewSeries(2, 0, 0);
  struct TCase {
    TSeries* Series;
    int Index;
    TDateTime Date, EndDate;
    // SubYear counts from 1 within the year but is 0 for yearly cells, and IntraYearIndex counts
    // from 0. For cells longer than a quarter, Quarter is the first one they hold, so 2004-H2
    // reports 3 and a year reports 1.
    int SubYear, IntraYearIndex, HalfYear, Quarter;
    const char* Label;
  };
  // Indices count periods since January 2000: month 25 is 2 * 12 + 1, hence February 2002, and
  // half-year 9 is 4 * 2 + 1, hence the second half of 2004.
  const TCase cases[] = {
      {months, 0, D(2000, 1, 1), D(2000, 1, 31), 1, 0, 1, 1, "2000-M01"},
      {months, 25, D(2002, 2, 1), D(2002, 2, 28), 2, 1, 1, 1, "2002-M02"},
      {months, 131, D(2010, 12, 1), D(2010, 12, 31), 12, 11, 2, 4, "2010-M12"},
      {quarters, 22, D(2005, 7, 1), D(2005, 9, 30), 3, 2, 2, 3, "2005-Q3"},
      {halves, 9, D(2004, 7, 1), D(2004, 12, 31), 2, 1, 2, 3, "2004-H2"},
      {years, 10, D(2010, 1, 1), D(2010, 12, 31), 0, 0, 1, 1, "2010"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const TSeriesCell cell = c.Series->Cells(c.Index);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell.Date(), c.Date);
    EXPECT_EQ(cell.EndDate(), c.EndDate);
    EXPECT_EQ(cell.TimeIndex(), c.Index);
    EXPECT_EQ(cell.SubYear(), c.SubYear);
    EXPECT_EQ(cell.IntraYearIndex(), c.IntraYearIndex);
    EXPECT_EQ(cell.HalfYear(), c.HalfYear);
    EXPECT_EQ(cell.Quarter(), c.Quarter);
    EXPECT_EQ(cell.TimeLabel(), QLatin1String(c.Label));
    // Twenty days after its start a period of any frequency is still running, as the shortest
    // month here has 28 days. The look-up must thus find the cell that contains the date, not just
    // one that starts on it.
    EXPECT_EQ(c.Series->CellsByDate(c.Date + 20), cell);
    EXPECT_EQ(c.Series->IndexOfDate(c.Date), c.Index);
  }
  // Eleven years have 132 months, so this index is one past the end. Look-ups that miss give a nil
  // cell, which tests as false.
  EXPECT_FALSE(months->Cells(132));
  EXPECT_FALSE(months->Cells(-1));
  EXPECT_FALSE(quarters->Cells(0).PreviousCell());
  EXPECT_EQ(quarters->Cells(1).PreviousCell(), quarters->Cells(0));
  EXPECT_EQ(quarters->Cells(4).PreviousYearCell(), quarters->Cells(0));
  // The cell a year earlier is four quarters back, and index 3 has just three cells before it.
  EXPECT_FALSE(quarters->Cells(3).PreviousYearCell());
  EXPECT_FALSE(quarters->CellsByDate(D(1999, 12, 31)));
  EXPECT_EQ(quarters->QuartersByYear(2005, 3), quarters->Cells(22));
  EXPECT_FALSE(quarters->QuartersByYear(2005, 5));
  // The look-up by quarter answers for quarterly series and gives a nil cell for a monthly one,
  // although the date lies on its axis.
  EXPECT_FALSE(months->QuartersByYear(2005, 3));
  // The serial look-up finds only exact first days at or after the start position.
  EXPECT_EQ(quarters->CellsBySerialDate(10, D(2005, 7, 1)), quarters->Cells(22));
  EXPECT_FALSE(quarters->CellsBySerialDate(23, D(2005, 7, 1)));
  EXPECT_FALSE(quarters->CellsBySerialDate(0, D(2005, 7, 2)));
  // A quarter covers its months, a month covers no quarter.
  EXPECT_EQ(quarters->CellsBySubCell(months->Cells(68)), quarters->Cells(22));
  EXPECT_EQ(years->CellsBySubCell(quarters->Cells(22)), years->Cells(5));
  EXPECT_FALSE(months->CellsBySubCell(quarters->Cells(22)));
  EXPECT_FALSE(years->CellsBySubCell(TSeriesCell()));
}

TEST_F(SeriesTest, SpansContainCells) {
  TSeries* quarters = NewSeries(2, 0, 2);
  TTimeSpan span(nullptr, 9, FAxis.get());
  // The span runs from the middle of the first quarter to the middle of the third. It touches
  // cells 20, 21 and 22 but holds just the second quarter from its first to its last day.
  span.SetSpan(D(2005, 2, 15), D(2005, 8, 14));
  struct TCase {
    int Index;
    bool Contains, FullyContains;
  };
  const TCase cases[] = {{19, false, false},
                         {20, true, false},
                         {21, true, true},
                         {22, true, false},
                         {23, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    EXPECT_EQ(span.Contains(quarters->Cells(c.Index)), c.Contains);
    EXPECT_EQ(span.FullyContains(quarters->Cells(c.Index)), c.FullyContains);
  }
  EXPECT_FALSE(span.Contains(TSeriesCell()));
}

TEST_F(SeriesTest, IgnoreNAKeepsTheOldValueOnAssignment) {
  TSeries* series = NewSeries(2, 0, 2);
  TSeriesCell cell = series->Cells(3);
  const TValueObject missing;
  const TValidValue value(4);
  cell.SetValue(2);
  // With this flag on, assigning an invalid value, an invalid cell or null leaves the cell as it
  // was. A valid value still replaces the old one.
  Settings().FIgnoreNACalc = true;
  cell.Assign(&missing);
  EXPECT_TRUE(CellIs(cell, 2));
  cell.Assign(series->Cells(0)); // an invalid cell
  EXPECT_TRUE(CellIs(cell, 2));
  cell.Assign(nullptr);
  EXPECT_TRUE(CellIs(cell, 2));
  cell.Assign(&value);
  EXPECT_TRUE(CellIs(cell, 4));
  Settings().FIgnoreNACalc = false;
  cell.Assign(&missing);
  EXPECT_TRUE(cell.Invalid());
  // An invalid cell reads as 0, so a caller has to ask for validity to tell a missing value from a
  // real zero.
  EXPECT_EQ(cell.Value(), 0);
  // Arithmetic is no assignment: it invalidates whatever the flag says.
  Settings().FIgnoreNACalc = true;
  cell.SetValue(3);
  cell.Multiply(series->Cells(0));
  EXPECT_TRUE(cell.Invalid());
}

TEST_F(SeriesTest, CellArithmeticFollowsTheValueObjects) {
  TSeries* series = NewSeries(2, 0, 2);
  Fill(series, 0, {6, 2, 0, NA});
  struct TCase {
    const char* Name;
    std::function<void(TSeriesCell)> Apply;
    double Result;
  };
  // Every case starts from 6. Growing takes the operand as a rate, so 6 * (1 + 2) is 18. Dividing
  // by zero and combining with a missing or nil cell give an invalid cell instead of an infinite
  // or unchanged number.
  const TCase cases[] = {
      {"add cell", [&](TSeriesCell c) { c.Add(series->Cells(1)); }, 8},
      {"subtract number", [](TSeriesCell c) { c.Subtract(1.5); }, 4.5},
      {"multiply cell", [&](TSeriesCell c) { c.Multiply(series->Cells(1)); }, 12},
      {"divide by cell", [&](TSeriesCell c) { c.Divide(series->Cells(1)); }, 3},
      {"divide by zero cell", [&](TSeriesCell c) { c.Divide(series->Cells(2)); }, NA},
      {"add missing cell", [&](TSeriesCell c) { c.Add(series->Cells(3)); }, NA},
      {"add nil cell", [](TSeriesCell c) { c.Add(TSeriesCell()); }, NA},
      {"grow by cell", [&](TSeriesCell c) { c.Grow(series->Cells(1)); }, 18},
      {"remove value", [](TSeriesCell c) { c.RemoveValue(1); }, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The target lies away from the operands in cells 0 to 3, so they stay the same for all cases.
    TSeriesCell cell = series->Cells(10);
    cell.SetValue(6);
    c.Apply(cell);
    EXPECT_TRUE(CellIs(cell, c.Result));
  }
  // A nil cell takes writes without effect and reads as an invalid 0, so callers may use it
  // without a check of their own.
  TSeriesCell nil;
  nil.SetValue(1);
  EXPECT_FALSE(nil.Valid());
  EXPECT_EQ(nil.Value(), 0);
}

TEST_F(SeriesTest, ScalingFactorByDisplayType) {
  Settings().FScalingFactor = 1000;
  struct TCase {
    int SeriesType, DisplayType, CSAType;
    bool AbsoluteVol, AbsoluteAdjustment, AdditiveSA, AdditiveCA;
    double Factor;
  };
  // Levels take the scaling factor of the settings, here 1000, while indices, rates and shares
  // take 0.01, which shows 1.02 as 102. Display type 9 gets 1000 if the series is a volume,
  // volumes are absolute, the adjustment is absolute and the flag for its own CSA type is
  // additive. If one of the four fails, it stays at 0.01.
  const TCase cases[] = {
      {2, 0, 0, true, false, false, false, 1000},
      {2, 5, 0, true, false, false, false, 1000},
      {2, 6, 0, true, false, false, false, 1000},
      {2, 1, 0, true, false, false, false, 0.01},
      {2, 3, 0, true, false, false, false, 0.01},
      {1, 7, 0, true, false, false, false, 0.01},
      // Multiplicative factors are shown in per cent, additive absolute ones like levels.
      {2, 9, 1, true, false, false, false, 0.01},
      {2, 9, 1, true, true, true, false, 1000},
      {2, 9, 2, true, true, false, true, 1000},
      {2, 9, 2, true, true, true, false, 0.01},
      {2, 9, 1, false, true, true, false, 0.01},
      {1, 9, 1, true, true, true, false, 0.01},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.SeriesType << " " << c.DisplayType << " " << c.CSAType);
    Settings().FAbsoluteVol = c.AbsoluteVol;
    Settings().FAdditiveCSAVolAbs = c.AbsoluteAdjustment;
    Settings().FAdditiveSAVol = c.AdditiveSA;
    Settings().FAdditiveCAVol = c.AdditiveCA;
    // Method ID 4 goes into the seasonal or the calendar place, so that the new series ends up
    // with the CSA type of the case.
    TSeries* series =
        NewSeries(c.SeriesType, c.DisplayType, 2, c.CSAType == 1 ? 4 : 0, c.CSAType == 2 ? 4 : 0);
    EXPECT_DOUBLE_EQ(series->ScalingFactor(), c.Factor);
  }
  // Without a package there are no settings to read, and the factor is the neutral 1.
  TSeries orphan(nullptr);
  EXPECT_EQ(orphan.ScalingFactor(), 1);
}

TEST_F(SeriesTest, ScaledAndTextValues) {
  Settings().FScalingFactor = 1000;
  TSeries* levels = NewSeries(2, 0, 2);
  TSeries* index = NewSeries(2, 1, 2);
  TSeriesCell level = levels->Cells(0);
  // A scaled value is the stored value divided by the scaling factor: 2.5 is stored as 2500. For
  // the index the factor is 0.01, so 1.02 is shown as 102,00 and the entry 104,5 is stored as
  // 1.045.
  level.SetScaledValue(2.5);
  EXPECT_TRUE(CellIs(level, 2500));
  EXPECT_EQ(level.ScaledValue(), 2.5);
  EXPECT_EQ(level.TextValue(), QStringLiteral("2500,00"));
  EXPECT_EQ(level.ScaledTextValue(), QStringLiteral("2,50"));
  TSeriesCell idx = index->Cells(0);
  idx.SetValue(1.02);
  EXPECT_EQ(idx.ScaledTextValue(), QStringLiteral("102,00"));
  idx.SetScaledTextValue(QStringLiteral("104,5"));
  EXPECT_TRUE(CellIs(idx, 1.045));
  // Text that is no number does not leave the old value standing; it invalidates the cell, which
  // then reads as "NA".
  idx.SetTextValue(QStringLiteral("no number"));
  EXPECT_TRUE(idx.Invalid());
  EXPECT_EQ(idx.TextValue(), QStringLiteral("NA"));
  EXPECT_EQ(idx.ScaledTextValue(), QStringLiteral("NA"));
  idx.SetScaledTextValue(QStringLiteral("104,5"));
  idx.SetScaledTextValue(QStringLiteral(" "));
  EXPECT_EQ(idx.TextValue(), QStringLiteral("NA")) << "an emptied cell is missing, not zero";
  // Default format settings use a decimal point, whereas calls without them expect the comma.
  // "1,5" is therefore a number in the first call below and invalid with this object.
  const TFormatSettings point;
  // The number read is multiplied by the factor: 1.5 * 2 gives 3.
  level.ReadTextValue(QStringLiteral("1,5"), 2);
  EXPECT_TRUE(CellIs(level, 3));
  level.ReadTextValue(QStringLiteral("1.5"), 2, point);
  EXPECT_TRUE(CellIs(level, 3));
  level.ReadTextValue(QString(), 2);
  EXPECT_TRUE(level.Invalid());
  level.ReadTextValue(QStringLiteral("1,5"), 2, point);
  EXPECT_TRUE(level.Invalid());
  level.SetValue(1234567);
  EXPECT_EQ(level.ScaledFormattedValue(1000, point), QStringLiteral("1234.567"));
  // A factor of 0 cannot be divided by, so the text is "NA". Writing to a sheet with factor 0 does
  // the same.
  EXPECT_EQ(level.ScaledFormattedValue(0, point), QStringLiteral("NA"));
  QString text;
  level.WriteToString(text, 1, point);
  EXPECT_EQ(text, QStringLiteral("1234567"));
  level.ReadExcelTextValue(QStringLiteral("5"), 1);
  EXPECT_TRUE(CellIs(level, 1234567));
  TWorksheet sheet(QStringLiteral("Data"));
  double number = 0;
  level.WriteToExcelSheet(&sheet, 1, 2, 1000);
  EXPECT_TRUE(sheet.AsFloat(1, 2, number));
  EXPECT_EQ(number, 1234.567);
  level.WriteToExcelSheet(&sheet, 1, 3, 0);
  EXPECT_EQ(sheet.AsText(1, 3), QStringLiteral("NA"));
  levels->Cells(5).WriteToExcelSheet(&sheet, 1, 4, 1);
  EXPECT_EQ(sheet.AsText(1, 4), QStringLiteral("NA"));
  level.WriteToExcelSheet(&sheet, -1, 2, 1); // refused by the sheet: nothing happens
  level.WriteToExcelSheet(nullptr, 1, 2, 1);
  // Three positions were written, two of them with "NA". The refused position and the null sheet
  // added no cell.
  EXPECT_EQ(sheet.CellCount(), 3);
}

TEST_F(SeriesTest, EditingFromTextCallsTheHandlerOnChanges) {
  TSeries* series = NewSeries(2, 0, 2);
  QList<std::tuple<int, double, bool>> calls;
  // The handler receives the old value and old validity, while the cell it gets already belongs to
  // the changed series. Calls are collected by reference and compared at the end.
  FPackage->OnCellTextValueChanged = [&](const TSeriesCell& ACell, double AOld, bool AOldValid) {
    calls.append({ACell.TimeIndex(), AOld, AOldValid});
  };
  TSeriesCell cell = series->Cells(2);
  cell.SetTextValue(QStringLiteral("5"));
  EXPECT_TRUE(calls.isEmpty()); // the package does not respond yet
  FPackage->SetRespondToCellTextValueChanged(true);
  EXPECT_TRUE(FPackages->RespondToCellTextValueChanged());
  cell.SetTextValue(QStringLiteral("5,00"));
  EXPECT_TRUE(calls.isEmpty()); // the same value
  cell.SetTextValue(QStringLiteral("7"));
  TSeriesCell other = series->Cells(3);
  other.SetTextValue(QStringLiteral("0"));
  other.SetTextValue(QStringLiteral("x"));
  // The calls come from "7" on cell 2 and "0" on cell 3. The second is a change although an
  // invalid cell also reads as 0, because the validity differs. The text "x", which invalidates
  // the cell, is not reported.
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls.at(0), std::make_tuple(2, 5.0, true));
  EXPECT_EQ(calls.at(1), std::make_tuple(3, 0.0, false));
  EXPECT_TRUE(other.Invalid());
}

TEST_F(SeriesTest, StoredValuesAndModifiedCells) {
  TSeries* series = NewSeries(2, 0, 2);
  TSeriesCell cell = series->Cells(1);
  EXPECT_EQ(cell.ProjectID(), -1);
  EXPECT_EQ(cell.ID(), 0);
  EXPECT_FALSE(cell.Modified()); // neither valid
  cell.SetValue(0);
  EXPECT_TRUE(cell.Modified()); // the validity differs
  // Asking for the value to store also records it as the stored one, so the cell counts as
  // unmodified from here on. The checks for modification have to come before this call.
  EXPECT_EQ(cell.ValueForStorage(), QVariant(0.0));
  EXPECT_TRUE(cell.StoredValid());
  EXPECT_FALSE(cell.Modified());
  cell.SetValue(2);
  EXPECT_TRUE(cell.Modified());
  // Loading sets the current and the stored value together, so a loaded cell is not modified. Text
  // is read with a decimal point, and text that is no number makes both invalid.
  cell.LoadValue(QVariant(QStringLiteral("4.5")));
  EXPECT_TRUE(CellIs(cell, 4.5));
  EXPECT_EQ(cell.StoredValue(), 4.5);
  EXPECT_FALSE(cell.Modified());
  cell.LoadValue(QVariant(QStringLiteral("abc")));
  EXPECT_TRUE(cell.Invalid());
  EXPECT_FALSE(cell.StoredValid());
  EXPECT_EQ(cell.StoredValue(), 0);
  cell.LoadValue(QVariant());
  EXPECT_TRUE(cell.Invalid());
  EXPECT_EQ(cell.ValueForStorage(), QVariant());
  cell.SetStoredValue(3);
  EXPECT_TRUE(cell.StoredValid());
  // Unloading a project forgets its cells, and only those.
  cell.SetProjectID(8);
  cell.SetID(77);
  cell.SetValue(1);
  TSeriesCell other = series->Cells(2);
  other.SetValue(2);
  other.SetProjectID(9);
  // Only cells marked with project 8 lose value, ID and project. The ID becomes -1, not the 0 of a
  // cell that was never loaded, and the cell of project 9 keeps its value.
  series->UnloadProject(8);
  EXPECT_TRUE(cell.Invalid());
  EXPECT_EQ(cell.ID(), -1);
  EXPECT_EQ(cell.ProjectID(), -1);
  EXPECT_TRUE(CellIs(other, 2));
  EXPECT_EQ(other.ProjectID(), 9);
}

TEST_F(SeriesTest, EstimatedCellsEndOnOrAfterTheForecast) {
  FAxis->SetForecastDate(D(2005, 8, 15));
  // A package outside any project has project index -1, and its cells are then judged by the
  // forecast date of the axis.
  TSeriesPackage standalone(nullptr, FAxis.get());
  auto* months = standalone.AddSeries(new TSeries(&standalone, {}, {}, 2, 0, 3, 2000, 0, 0, 0));
  EXPECT_EQ(months->ProjectIndex(), -1);
  EXPECT_FALSE(months->Cells(66).Estimated()); // July 2005 ends before the forecast date
  EXPECT_TRUE(months->Cells(67).Estimated());  // August 2005 holds it
  // August to December 2005: August counts because it ends after the forecast date.
  EXPECT_EQ(months->CountFreeCells(2005), 5);
  // In a project the ex-ante span of the project decides.
  FHost->FExAnteBegDates = {D(2006, 1, 1)};
  TSeries* quarters = NewSeries(2, 0, 2);
  EXPECT_EQ(quarters->ProjectIndex(), 0);
  EXPECT_FALSE(quarters->Cells(23).Estimated());
  EXPECT_TRUE(quarters->Cells(24).Estimated());
  EXPECT_EQ(quarters->CountFreeCells(2005), 0);
  // When the project has no ex-ante date, no fallback to the axis date takes place and the quarter
  // in 2007 is not estimated.
  FHost->FExAnteBegDates.clear();
  EXPECT_FALSE(quarters->Cells(30).Estimated());
}

TEST_F(SeriesTest, SpanArithmeticSkipsCellsOutsideTheSeries) {
  TSeries* a = NewSeries(2, 0, 0);
  TSeries* b = NewSeries(2, 0, 0);
  Fill(a, 0, {1, 2, 3, 4, NA, 6});
  Fill(b, 0, {2, 0, NA, 2, 2, 2});
  TTimeSpan wide(nullptr, 9, FAxis.get());
  wide.SetSpan(1995, 2003); // starts before the axis, yearly indices -5 .. 3
  // Only the part of the span on the axis is worked on, indices 0 to 3. There 1 * 2, 2 * 0, 3 * NA
  // and 4 * 2 give 2, 0, NA and 8, while cells 4 and 5 stay as they were.
  a->CalcMultiply(b, &wide);
  const double product[] = {2, 0, NA, 8, NA, 6};
  for (int t = 0; t < 6; ++t)
    EXPECT_TRUE(CellIs(a->Cells(t), product[t])) << t;
  // Works on the products just formed: 2 / 2 is 1, 0 / 0 is missing and 8 / 2 is 4.
  a->CalcDivide(b, &wide);
  const double quotient[] = {1, NA, NA, 4, NA, 6};
  for (int t = 0; t < 6; ++t)
    EXPECT_TRUE(CellIs(a->Cells(t), quotient[t])) << t;
  a->CalcEquate(b, &wide);
  const double equal[] = {2, 0, NA, 2, NA, 6};
  for (int t = 0; t < 6; ++t)
    EXPECT_TRUE(CellIs(a->Cells(t), equal[t])) << t;
  TSeries* quarters = NewSeries(2, 0, 2);
  quarters->PasteConstantValue(1);
  a->CalcEquate(quarters, &wide); // other frequency: nothing
  EXPECT_TRUE(CellIs(a->Cells(0), 2));
  // Without a span nothing is copied, unlike Invalidate(), where null stands for the whole series.
  a->CalcEquate(b, nullptr);
  EXPECT_TRUE(CellIs(a->Cells(0), 2));
  Settings().FIgnoreNACalc = true;
  Fill(a, 0, {5, 5, 5, 5, 5, 5});
  a->CalcEquate(b, &wide);
  // Cell 2 of the source is missing, so with the flag on the old 5 stays there; the other cells
  // inside the span take the source's values.
  const double kept[] = {2, 0, 5, 2, 5, 5}; // the last two lie outside the span
  for (int t = 0; t < 6; ++t)
    EXPECT_TRUE(CellIs(a->Cells(t), kept[t])) << t;
}

TEST_F(SeriesTest, InvalidatingAtTheEdgesOfTheAxis) {
  TSeries* years = NewSeries(2, 0, 0);
  TTimeSpan span(nullptr, 9, FAxis.get());
  struct TCase {
    int First, Last;
    bool Inverse;
    const char* Valid; // 11 years, "1" for a valid cell
  };
  // The span is cut to the axis: 1995 to 2002 clears the years 2000 to 2002 and no more. The
  // inverse clears what lies outside the span, so a span wholly before the axis clears everything
  // and one around the axis clears nothing.
  const TCase cases[] = {
      {1995, 2002, false, "00011111111"}, {2008, 2015, false, "11111111000"},
      {2003, 2004, true, "00011000000"},  {1995, 2002, true, "11100000000"},
      {1990, 1995, true, "00000000000"},  {1990, 2020, true, "11111111111"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.First << "-" << c.Last << (c.Inverse ? " inverse" : ""));
    // All years are made valid again, since each case is judged by the cells it clears.
    years->PasteConstantValue(1);
    span.SetSpan(c.First, c.Last);
    if (c.Inverse)
      years->InverseInvalidate(&span);
    else
      years->Invalidate(&span);
    QString valid;
    for (int t = 0; t < years->Count(); ++t)
      valid += years->Cells(t).Valid() ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(valid, QLatin1String(c.Valid));
  }
  years->PasteConstantValue(1);
  years->Invalidate(nullptr);
  EXPECT_TRUE(years->IsNA(nullptr));
}

TEST_F(SeriesTest, Statistics) {
  TSeries* series = NewSeries(2, 0, 2);
  // 2005 holds 2, 4, NA and 6, and the -3 falls into 2006. The sum is thus 12 over three valid
  // cells, and the missing one neither counts nor spoils the result.
  Fill(series, 20, {2, 4, NA, 6, -3});
  TTimeSpan span(nullptr, 9, FAxis.get());
  span.SetSpan(2005, 2005);
  TValueObject sum, mean, deviation;
  int count = -1;
  EXPECT_EQ(series->ComputeSum(&span, &sum, count), QString());
  EXPECT_TRUE(sum.Valid());
  EXPECT_EQ(sum.Value(), 12);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(series->ComputeMeanStdDev(&span, &mean, &deviation, count), QString());
  EXPECT_EQ(mean.Value(), 4);
  // The deviations from the mean 4 are -2, 0 and 2. Their squares sum to 8, which is divided by
  // the count 3 and not by 2.
  EXPECT_NEAR(deviation.Value(), std::sqrt(8.0 / 3), 1e-14);
  const TValidValue reference(1);
  EXPECT_EQ(series->ComputeSumOfSquaredDeviations(&span, &reference, &sum, count), QString());
  EXPECT_EQ(sum.Value(), 1 + 9 + 25);
  const TValueObject missing;
  // Without a valid reference there is nothing to measure from, so the result becomes invalid and
  // loses the 35 computed before.
  series->ComputeSumOfSquaredDeviations(&span, &missing, &sum, count);
  EXPECT_TRUE(sum.Invalid());
  // These two look at the whole series, so the minimum is the -3 of 2006. The span version below
  // finds 2.
  EXPECT_EQ(series->Maximum(), 6);
  EXPECT_EQ(series->Minimum(), -3);
  EXPECT_EQ(series->TimeSpanMinimum(&span), 2);
  EXPECT_TRUE(series->HasValidValues(&span));
  span.SetSpan(2001, 2001);
  // A span without valid cells is no error: the message is empty, the mean invalid and the count
  // 0. Minimum and maximum have no validity to return and give 0, so HasValidValues() tells such a
  // 0 from a real one.
  EXPECT_EQ(series->ComputeMean(&span, &mean, count), QString());
  EXPECT_TRUE(mean.Invalid());
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(series->IsNA(&span));
  EXPECT_FALSE(series->HasValidValues(&span));
  EXPECT_EQ(series->TimeSpanMaximum(&span), 0);
  EXPECT_EQ(NewSeries(2, 0, 2)->Maximum(), 0);
  // Missing arguments name the routine.
  EXPECT_EQ(series->ComputeSum(&span, nullptr, count),
            QStringLiteral("ASum is NIL in \"TSeries.ComputeSum\""));
  EXPECT_EQ(series->ComputeSum(nullptr, &sum, count),
            QStringLiteral("ATimeSpan is NIL in \"TSeries.ComputeSum\""));
  EXPECT_EQ(series->ComputeMean(&span, nullptr, count),
            QStringLiteral("AResult is NIL in \"TSeries.ComputeMean\""));
  EXPECT_EQ(series->ComputeMeanStdDev(&span, &mean, nullptr, count),
            QStringLiteral("AStdDev is NIL in \"TSeries.ComputeMeanStdDev\""));
  EXPECT_EQ(series->ComputeSumOfSquaredDeviations(&span, nullptr, &sum, count),
            QStringLiteral("ARef is NIL in \"TSeries.ComputeSumOfSquaredDeviations\""));
}

TEST_F(SeriesTest, YearSums) {
  TSeries* series = NewSeries(2, 0, 2);
  Fill(series, 20, {10, 20, 30, 40, 1, NA, 1, 1});
  TValueObject result;
  series->CalcYearSum(2005, &result);
  EXPECT_EQ(result.Value(), 100);
  // A sum over a year needs all its quarters, unlike ComputeSum(): the missing second quarter
  // makes the sum for 2006 invalid instead of 3.
  series->CalcYearSum(2006, &result);
  EXPECT_TRUE(result.Invalid());
  series->CalcYearSum(2011, &result); // after the axis
  EXPECT_TRUE(result.Invalid());
  // There is no object to carry the outcome, so the error goes to the host, which collects it in
  // FFailures.
  series->CalcYearSum(2005, nullptr);
  EXPECT_EQ(FHost->FFailures,
            QStringList{QStringLiteral("Unassigned Result in TSeries.CalcYearSum")});
  EXPECT_TRUE(series->FullyContainsYear(2000));
  EXPECT_TRUE(series->FullyContainsYear(2010));
  EXPECT_FALSE(series->FullyContainsYear(2011));
  EXPECT_FALSE(series->FullyContainsYear(1999));
}

TEST_F(SeriesTest, RebasingIndices) {
  TSeries* index = NewSeries(2, 1, 2);
  Fill(index, 20, {1, 1, 1, 1.04, 1.01, 2.02, 1.5, 1.53});
  // The span has to contain the new base year as a whole, as the divisor is the mean of its four
  // quarters. Cells that were missing before stay missing.
  EXPECT_EQ(index->Rebase(2006, Total()), QString());
  EXPECT_EQ(index->BaseYear(), 2006);
  // The mean of 2006 is 1.515; every cell of the span is divided by it.
  EXPECT_TRUE(CellIs(index->Cells(23), 1.04 / 1.515));
  EXPECT_TRUE(CellIs(index->Cells(24), 1.01 / 1.515));
  EXPECT_TRUE(CellIs(index->Cells(0), NA));
  // A base year with a missing quarter makes every cell of the span invalid.
  TSeries* gaps = NewSeries(2, 1, 2);
  Fill(gaps, 20, {1, NA, 1, 1});
  EXPECT_EQ(gaps->Rebase(2005, Total()), QString());
  EXPECT_TRUE(gaps->IsNA(nullptr));
  TTimeSpan span(nullptr, 9, FAxis.get());
  span.SetSpan(2001, 2002);
  // Rebasing with a gap has invalidated the cells, so they are filled again for the refused call.
  // That call returns its message before touching a cell, which is why the 1 survives.
  Fill(gaps, 20, {1, 1, 1, 1});
  EXPECT_EQ(
      gaps->Rebase(2005, &span),
      QStringLiteral("New base year is not fully included in TimeSpan (2001-01-01:2002-12-31)."));
  EXPECT_TRUE(CellIs(gaps->Cells(20), 1));
  EXPECT_EQ(gaps->Rebase(2005, nullptr), QStringLiteral("Invalid TimeSpan."));
  // Levels only take the year.
  TSeries* levels = NewSeries(2, 0, 2);
  Fill(levels, 20, {5});
  // Levels have no base to divide by, so not even a span is needed and the values stay as they
  // are.
  EXPECT_EQ(levels->Rebase(2001, nullptr), QString());
  EXPECT_EQ(levels->BaseYear(), 2001);
  EXPECT_TRUE(CellIs(levels->Cells(20), 5));
}

TEST_F(SeriesTest, FollowingTheTotalSpan) {
  TSeries* quarters = NewSeries(2, 0, 2);
  TSeries* years = NewSeries(2, 0, 0);
  Fill(quarters, 0, {1, 2, 3, 4, 5});
  Fill(years, 0, {10, 11});
  quarters->Cells(1).SetProjectID(4);
  // One year earlier: four quarters and one year in front, values keep their dates.
  FAxis->SetTotalSpan(D(1999, 1, 1), D(2010, 12, 31));
  // The axis has to have its new span first, since the series take their cell count and dates from
  // it. Cells move with their date: the quarter at index 1 goes to index 5 together with its
  // project ID, and the four new cells in front are invalid.
  FPackages->AdjustTimeSpan(Total());
  ASSERT_EQ(quarters->Count(), 48);
  ASSERT_EQ(years->Count(), 12);
  EXPECT_TRUE(quarters->Cells(3).Invalid());
  EXPECT_TRUE(CellIs(quarters->Cells(4), 1));
  EXPECT_EQ(quarters->Cells(4).Date(), D(2000, 1, 1));
  EXPECT_EQ(quarters->Cells(0).Date(), D(1999, 1, 1));
  EXPECT_EQ(quarters->Cells(5).ProjectID(), 4);
  EXPECT_EQ(quarters->Cells(0).ProjectID(), -1);
  EXPECT_TRUE(CellIs(years->Cells(1), 10));
  // One year later at both ends.
  FAxis->SetTotalSpan(D(2000, 1, 1), D(2011, 12, 31));
  // The start moves back to 2000, so the four cells of 1999 drop out in front and four invalid
  // ones for 2011 follow at the end. The count stays at 48.
  FPackages->AdjustTimeSpan(Total());
  ASSERT_EQ(quarters->Count(), 48);
  EXPECT_TRUE(CellIs(quarters->Cells(0), 1));
  EXPECT_EQ(quarters->Cells(47).Date(), D(2011, 10, 1));
  EXPECT_TRUE(quarters->Cells(47).Invalid());
  // A shorter span drops the cells at the end.
  FAxis->SetTotalSpan(D(2000, 1, 1), D(2001, 12, 31));
  FPackages->AdjustTimeSpan(Total());
  EXPECT_EQ(quarters->Count(), 8);
  EXPECT_EQ(years->Count(), 2);
  EXPECT_TRUE(CellIs(years->Cells(1), 11));
}

TEST_F(SeriesTest, NamesAndTexts) {
  FTables.FillStandard();
  FTables.Add(QStringLiteral("DataItem"), QStringLiteral("7"),
              {QStringLiteral("GDP"), {}, QStringLiteral("GDP"), {}});
  FTables.Add(QStringLiteral("DataItem"), QStringLiteral("8"),
              {QStringLiteral("Exports"), {}, {}, {}});
  FTables.Add(QStringLiteral("CSAMethod"), 4, {{}, {}, QStringLiteral("X13"), {}});
  TSeries* level = NewSeries(1, 0, 2);
  // A name joins its parts with carriage returns. Levels show series and display type, and a
  // seasonal factor shows "S-fac" instead of the display type.
  level->UpdateName();
  EXPECT_EQ(level->Name(), QStringLiteral("nom\rabs"));
  TSeries* factor = NewSeries(2, 9, 2, 4, 0);
  factor->UpdateName();
  EXPECT_EQ(factor->Name(), QStringLiteral("vol\rS-fac"));
  auto* share = FPackage->AddSeries(
      new TSeries(FPackage, QStringLiteral("7"), QStringLiteral("8"), 1, 7, 2, 2000, 0, 0, 0));
  // A share also names its reference item. Item 8 has no short text, so its name is used, and a
  // share without a reference item is called "Rest".
  share->UpdateName();
  EXPECT_EQ(share->Name(), QStringLiteral("nom\rshr\rExports"));
  auto* rest = FPackage->AddSeries(
      new TSeries(FPackage, QStringLiteral("7"), QString(), 1, 7, 2, 2000, 0, 0, 0));
  rest->UpdateName();
  EXPECT_EQ(rest->Name(), QStringLiteral("nom\rshr\rRest"));
  rest->SetName(QString());
  // The name was emptied first; the automatic one then uses the index in the package, and this is
  // the fourth series, counted from 0.
  rest->UpdateAutoName();
  EXPECT_EQ(rest->Name(), QStringLiteral("Series 3"));
  EXPECT_EQ(level->KeyText(), QStringLiteral("Nominal,Absolute,Quarter,Unadjusted"));
  EXPECT_EQ(factor->Description(), QStringLiteral("S,VOL,ADJ,Q"));
  EXPECT_EQ(factor->Hint(),
            QStringLiteral("Index: 1\n\rFrequency: Quarter\n\rSA: X13\n\rCA: \n\rPA: "));
  EXPECT_EQ(factor->Info(),
            QStringLiteral("Index: 1\r\nItem: GDP\r\nReference Item: <none>\r\nBase Year: 2000\r\n"
                           "CSA Type: Seasonally Adjusted\r\nSeasonal Adjustment: X13\r\n"
                           "Calendar Adjustment: <none>\r\nSeries Type: Volume\r\n"
                           "Price Adjustment: <none>\r\nDisplay Type: Adjustment Factor\r\n"
                           "Frequency: Quarter\r\n"));
  EXPECT_TRUE(level->Info().contains(QStringLiteral("Sesonal Adjustment: <none>\r\n")));
  EXPECT_EQ(level->Cells(22).TimeLabelSeriesType(), QStringLiteral("2005-Q3_NOM"));
  Fill(level, 0, {1.5, NA});
  TTimeSpan span(nullptr, 9, FAxis.get());
  // Half a year holds two quarters, and each gives one line, the missing one as "NA".
  span.SetSpan(D(2000, 1, 1), D(2000, 6, 30));
  EXPECT_EQ(level->TextValues(&span), QStringLiteral("1,50\r\nNA\r\n"));
}

TEST_F(SeriesTest, AnnualSumRatiosOfTheAdjustment) {
  TSeries* adjusted = NewSeries(2, 0, 2, 4, 0);
  TSeries* factor = NewSeries(2, 9, 2, 4, 0);
  Fill(adjusted, 20, {100, 100, 100, 100});
  Fill(factor, 20, {0.8, 1, 1, 1});
  TValueObject ratio;
  // The ratio is taken over the whole year of the cell, whichever quarter it is: the adjusted sum
  // 400 over the sum with factors, 80 + 300 = 380. It restores the annual sum after unadjusting,
  // and without a factor series it is 1.
  adjusted->Cells(22).CalcCSAInvAnnualSumAF(factor, &ratio);
  EXPECT_DOUBLE_EQ(ratio.Value(), 400.0 / 380);
  adjusted->Cells(22).CalcCSAInvAnnualSumAF(nullptr, &ratio);
  EXPECT_DOUBLE_EQ(ratio.Value(), 1);
  // Adjusting: sum of the values without the factor over their plain sum.
  adjusted->Cells(21).CalcCSAAnnualSumAF(nullptr, factor, &ratio);
  EXPECT_DOUBLE_EQ(ratio.Value(), (125.0 + 300) / 400);
  Settings().FAdditiveSAVol = true;
  // Additive factors are added instead of multiplied. These sum to 0 over the year, so the annual
  // sum does not change and the ratio is 1.
  Fill(factor, 20, {-10, 10, 5, -5});
  adjusted->Cells(20).CalcCSAInvAnnualSumAF(factor, &ratio);
  EXPECT_DOUBLE_EQ(ratio.Value(), 1);
  // One missing quarter leaves the annual sum undefined, and so the ratio is invalid too.
  Fill(adjusted, 20, {100, NA});
  adjusted->Cells(20).CalcCSAInvAnnualSumAF(factor, &ratio);
  EXPECT_TRUE(ratio.Invalid());
}

TEST_F(SeriesTest, GrowingByAnnualisedRates) {
  TSeries* quarters = NewSeries(2, 0, 2);
  struct TCase {
    double Start, Rate, Result;
  };
  // A quarter grows by the fourth root of 1 + rate, so the annual rate 1.02^4 - 1 turns 100 into
  // 102. A rate of -1 gives 0, and below -1 the root has no real value and the cell becomes
  // invalid.
  const TCase cases[] = {
      {100, std::pow(1.02, 4) - 1, 102},
      {100, 0, 100},
      {100, -1, 0},
      {100, -2, NA},
      {100, NA, NA},
      {NA, 0.5, NA},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Start << " " << c.Rate);
    TSeriesCell cell = quarters->Cells(5);
    Fill(quarters, 5, {c.Start});
    Fill(quarters, 6, {c.Rate});
    cell.GrowAnnualized(quarters->Cells(6));
    EXPECT_TRUE(CellIs(cell, c.Result, 1e-12));
  }
}

// Converting one quarterly series of 2005 between CSA types with seasonal factors.
class CSAConversionTest : public SeriesTest {
protected:
  // The forecast date lies after the axis, so all years count as ex-post and each takes its own
  // ratio unless a test moves the date. The factor series is not handed to the conversion; the
  // package has to find it as its seasonal volume factor, which is asserted here.
  void SetUp() override {
    SeriesTest::SetUp();
    FAxis->SetForecastDate(D(2011, 1, 1));
    FAdjusted = NewSeries(2, 1, 2, 4, 0);
    FUnadjusted = NewSeries(2, 1, 2, 0, 0);
    FFactor = NewSeries(2, 9, 2, 4, 0);
    ASSERT_EQ(FPackage->SAFactorVol(), FFactor);
    FSpan = std::make_unique<TTimeSpan>(nullptr, 9, FAxis.get());
    FSpan->SetSpan(2005, 2005);
  }
  TSeries* FAdjusted{nullptr};
  TSeries* FUnadjusted{nullptr};
  TSeries* FFactor{nullptr};
  std::unique_ptr<TTimeSpan> FSpan;
};

TEST_F(CSAConversionTest, UnadjustingKeepsAnnualSums) {
  struct TCase {
    double Factors[4];
    double Unadjusted[4];
  };
  const double r = 400.0 / 380;
  // In the first case the factors average 1, so the products already sum to 400 and the ratio is
  // 1. In the second they sum to 380, and each product is raised by 400 / 380 to keep the annual
  // sum.
  const TCase cases[] = {
      {{0.9, 1.1, 1.0, 1.0}, {90, 110, 100, 100}},
      {{0.8, 1.0, 1.0, 1.0}, {80 * r, 100 * r, 100 * r, 100 * r}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Factors[0]);
    Fill(FAdjusted, 20, {100, 100, 100, 100});
    Fill(FFactor, 20, {c.Factors[0], c.Factors[1], c.Factors[2], c.Factors[3]});
    FUnadjusted->CalcFromCSAType(FAdjusted, FSpan.get());
    double sum = 0;
    for (int q = 0; q < 4; ++q) {
      EXPECT_TRUE(CellIs(FUnadjusted->Cells(20 + q), c.Unadjusted[q], 1e-12)) << q;
      sum += FUnadjusted->Cells(20 + q).Value();
    }
    EXPECT_NEAR(sum, 400, 1e-12);
    // Adjusting back returns the adjusted values.
    FAdjusted->Invalidate(nullptr);
    FAdjusted->CalcFromCSAType(FUnadjusted, FSpan.get());
    for (int q = 0; q < 4; ++q)
      EXPECT_TRUE(CellIs(FAdjusted->Cells(20 + q), 100, 1e-12)) << q;
  }
}

TEST_F(CSAConversionTest, AYearCutByTheExPostEndUsesThePreviousRatio) {
  FSpan->SetSpan(2004, 2005);
  Fill(FFactor, 16, {0.8, 1, 1, 1, 0.9, 1, 1, 1.1});
  Fill(FAdjusted, 16, {100, 100, 100, 100, 50, 50, 50, 50});
  FAxis->SetForecastDate(D(2005, 7, 1)); // ex-post data end after the second quarter of 2005
  FUnadjusted->CalcFromCSAType(FAdjusted, FSpan.get());
  const double r2004 = 400.0 / 380;
  EXPECT_TRUE(CellIs(FUnadjusted->Cells(16), 80 * r2004));
  // 2005 is cut by the forecast date, so its quarters take the ratio of 2004: 50 * (400 / 380) *
  // 0.9 is about 47.37. With the complete year the result below is 50 * 0.9 = 45.
  EXPECT_TRUE(CellIs(FUnadjusted->Cells(20), 50 * r2004 * 0.9));
  EXPECT_TRUE(CellIs(FUnadjusted->Cells(23), 50 * r2004 * 1.1));
  // With the ex-post data complete, 2005 has its own ratio: 200 / 200.
  FAxis->SetForecastDate(D(2011, 1, 1));
  FUnadjusted->CalcFromCSAType(FAdjusted, FSpan.get());
  EXPECT_TRUE(CellIs(FUnadjusted->Cells(20), 45));
}

// A whole year is converted in one pass and a year with a gap cell by cell; the gap must stay
// where it is and the year after a whole one must take the ratio it would take cell by cell.
TEST_F(CSAConversionTest, GapsInAYearOnlyTouchTheirOwnCells) {
  FSpan->SetSpan(2004, 2005);
  FAxis->SetForecastDate(D(2005, 7, 1)); // 2005 takes the ratio of 2004
  // Adjusting reads 2004 as converted already: 100 each, without the factors 0.9 and 1.1.
  const double r = (100 / 0.9 + 100 / 1.1 + 200) / 400;
  struct TCase {
    const char* Name;
    double Unadjusted[4];
    double Factors[4];
    double Adjusted[4];
  };
  // A missing value, a missing factor or a factor of 0, by which nothing can be divided,
  // invalidates its own quarter. The other three keep their results because the ratio comes from
  // 2004 and not from the incomplete year.
  const TCase cases[] = {
      {"whole", {80, 100, 100, 100}, {0.8, 1, 1, 1}, {100 / r, 100 / r, 100 / r, 100 / r}},
      {"missing value", {80, NA, 100, 100}, {0.8, 1, 1, 1}, {100 / r, NA, 100 / r, 100 / r}},
      {"factor 0", {80, 100, 100, 100}, {0.8, 1, 1, 0}, {100 / r, 100 / r, 100 / r, NA}},
      {"missing factor", {80, 100, 100, 100}, {0.8, 1, NA, 1}, {100 / r, 100 / r, NA, 100 / r}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Converting back overwrites the unadjusted series at the end of each round, so both years are
    // filled anew.
    Fill(FUnadjusted, 16, {90, 110, 100, 100});
    Fill(FFactor, 16, {0.9, 1.1, 1, 1});
    Fill(FUnadjusted, 20, {c.Unadjusted[0], c.Unadjusted[1], c.Unadjusted[2], c.Unadjusted[3]});
    Fill(FFactor, 20, {c.Factors[0], c.Factors[1], c.Factors[2], c.Factors[3]});
    FAdjusted->CalcFromCSAType(FUnadjusted, FSpan.get());
    for (int q = 0; q < 4; ++q) {
      EXPECT_TRUE(CellIs(FAdjusted->Cells(16 + q), 100)) << q;
      EXPECT_TRUE(CellIs(FAdjusted->Cells(20 + q), c.Adjusted[q])) << q;
    }
    // Unadjusting back: 2004 by its own ratio (1), 2005 by that of 2004 read from the source.
    const double back = 400 / (100 * 0.9 + 100 * 1.1 + 200);
    FUnadjusted->CalcFromCSAType(FAdjusted, FSpan.get());
    const double expected[4] = {90 * back, 110 * back, 100 * back, 100 * back};
    for (int q = 0; q < 4; ++q) {
      EXPECT_TRUE(CellIs(FUnadjusted->Cells(16 + q), expected[q])) << q;
      const double adjusted = c.Adjusted[q], factor = c.Factors[q];
      // Where the adjusted value is NA the product is NA as well, so the gap is expected at the
      // same quarter after the way back.
      EXPECT_TRUE(CellIs(FUnadjusted->Cells(20 + q), adjusted * back * factor)) << q;
    }
  }
}

TEST_F(CSAConversionTest, NothingHappensWithoutAUsableSource) {
  // The 7 is a marker: each of the four calls must return without writing or invalidating a cell.
  Fill(FUnadjusted, 20, {7});
  FUnadjusted->CalcFromCSAType(nullptr, FSpan.get());
  FUnadjusted->CalcFromCSAType(FAdjusted, nullptr);
  FUnadjusted->CalcFromCSAType(NewSeries(2, 1, 2, 0, 0), FSpan.get()); // same CSA type
  FUnadjusted->CalcFromCSAType(NewSeries(2, 1, 3, 4, 0), FSpan.get()); // other frequency
  EXPECT_TRUE(CellIs(FUnadjusted->Cells(20), 7));
}

TEST_F(CSAConversionTest, MissingSourceValuesKeepOldCellsWithIgnoreNA) {
  Fill(FFactor, 20, {0.9, 1.1, 1.0, 1.0});
  Fill(FUnadjusted, 20, {100, 100, 100, 100});
  Fill(FAdjusted, 20, {7, 7, 7, 7});
  Settings().FIgnoreNACalc = true;
  // The second quarter's unadjusted value is missing: its adjusted cell keeps 7 and is not
  // adjusted a second time; the year's ratio cannot be formed, so the whole year keeps its values.
  Fill(FUnadjusted, 21, {NA});
  FAdjusted->CalcFromCSAType(FUnadjusted, FSpan.get());
  for (int q = 0; q < 4; ++q)
    EXPECT_TRUE(CellIs(FAdjusted->Cells(20 + q), 7)) << q;
  Settings().FIgnoreNACalc = false;
  // With the flag off the same data make all four quarters invalid, not just the second. The year
  // is wholly ex-post here and needs its own ratio, which the missing value prevents; a year that
  // borrows the previous ratio loses a single cell.
  FAdjusted->CalcFromCSAType(FUnadjusted, FSpan.get());
  for (int q = 0; q < 4; ++q)
    EXPECT_TRUE(FAdjusted->Cells(20 + q).Invalid()) << q;
}

} // namespace
