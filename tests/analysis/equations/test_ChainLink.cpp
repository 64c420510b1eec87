/*
 * Checks chain-linking in both directions: volumes, indices and prices of a target computed from
 * signed origins, and those of one origin computed back from the target and the other origins. A
 * small table is compared with fixed numbers, and ten generated origins over 22 years with
 * formulas worked out again cell by cell. A run builds the items, puts a stale value into the
 * cells to be computed, aggregates, and for the way back makes the origin stale and disaggregates.
 * Aggregation comes first because disaggregation reads the target's volumes. The last tests
 * compare the combined call with the two separate ones and bound the memory kept.
 */
#include "analysis/equations/vqn_ChainLink.h"

#include "FakeTimeData.h"

#include "core/system/vqn_Services.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

// The worked table: T = a - b (b an inverse term), base year 2010, yearly data 2009 to 2012 and
// quarters 2010 to 2012, computed over the span 2009 to 2012 of an axis from 2007 to 2014. Every
// nominal value is volume x yearly price; the target's nominal values are a's minus b's.
struct TChainYear {
  // One year's inputs of both origins. Nominal values are not listed because BuildItems derives
  // them: a's for 2011 is 374 x 1.10 = 411.4, b's 204 x 0.88 = 179.52, and the target's their
  // difference, 231.88.
  int Year;
  double VolumeA, PriceA, VolumeB, PriceB;
};
// Prices are 1 in 2010, so nominal values equal volumes in that year and the target starts its
// chain from 371 - 196 = 175.
const TChainYear ChainYears[] = {
    {2009, 329, 1.01, 182, 0.99},
    {2010, 371, 1.00, 196, 1.00},
    {2011, 374, 1.10, 204, 0.88},
    {2012, 408.82, 1.15, 225, 0.90},
};
// Quarterly volumes only: their nominal values use the price of the whole year, so a year needs an
// entry in ChainYears before it can be listed here.
struct TChainQuarters {
  int Year;
  double A[4], B[4];
};
// The four quarters must add up to the yearly volume in ChainYears, as 90 + 92 + 94 + 95 = 371
// does for a in 2010. The expected values, and the test that the target's quarters add up to its
// year, depend on it. 2009 has no entry, so its quarters stay without volumes.
const TChainQuarters ChainQuarters[] = {
    {2010, {90, 92, 94, 95}, {47, 48, 50, 51}},
    {2011, {90, 92, 95, 97}, {49, 50, 52, 53}},
    {2012, {96.34, 97.12, 106.48, 108.88}, {52, 50, 60, 63}},
};
// What the computed series hold before a run, in and outside the span.
constexpr double ChainStale = 999;

// Serves as both the project manager and its only project, at index 0. Its base year can differ
// from the 2010 given to the packages, which lets the cases tell which of the two a calculation
// uses.
class TChainProject : public IProjectAgent, public IProjectManager {
public:
  int GetProjectIndex() const override { return 0; }
  int GetBaseYear() const override { return BaseYear; }
  int GetCSAMethod() const override { return 4; }
  // Stays 2 even in the cases with method 1, where only the packages get the other method; their
  // additive results show that the package's method decides.
  int GetPAMethod() const override { return 2; }
  const TTimeSpan* GetTotalSpan() const override { return nullptr; }
  const TTimeSpan* GetExAnteSpan() const override { return nullptr; }
  bool GetLoaded() const override { return true; }
  int ActiveProjectIndex() const override { return 0; }
  int ProjectCount() const override { return 1; }
  IProjectAgent* ProjectAgent(int AIndex) const override {
    // The interface hands out a changeable project from a const method, hence the cast. Any index
    // but 0 gives nullptr.
    return AIndex == 0 ? const_cast<TChainProject*>(this) : nullptr;
  }
  IProjectAgent* ActiveProjectAgent() const override { return ProjectAgent(0); }

  int BaseYear{2010};
};

// One cell of an item: 'T', 'a' or 'b'; 'N' nominal, 'Q' volume level, 'I' volume index, 'P'
// price index; a time code "2012" or "2012-Q3".
struct TChainCell {
  // The letters are case-sensitive: 'T' is the target, while 'a' and 'b' are the origins. CellOf
  // takes any letter other than 'T' and 'a' as b, so a mistyped one would quietly address b.
  char Item;
  char Kind;
  const char* Code;
  // A missing value is a NaN: SetCell turns it into an invalid cell, and as an expected value it
  // asks for a cell without a value. ChainStale is different: it asks for a valid cell that the
  // run left untouched.
  double Value; // NA: missing
};

// Disaggregate means both steps: the aggregation always runs first, then b is computed back from
// its result.
enum class TChainRunKind { Aggregate, Disaggregate };

struct TChainCase {
  const char* Name;
  TChainRunKind Run;
  // Given to the packages. Method 2 links each year to the one before; method 1 simply adds the
  // signed volumes, so 2012-Q1 is 96.34 - 52 = 44.34, against 44.145 when chained.
  int PAMethod;
  // Given to the project alone. Aggregation ignores it, but disaggregation starts its chain there:
  // with 2012, b's volume in that year is 408.82 - 184.5322580645 = 224.2877419355 and not the
  // original 225.
  int ProjectBaseYear;
  // When set, a result that would be missing leaves the cell as it was. The quarterly index of
  // 2012-Q2 then stays 999, and the level derived from it becomes 999 x 175 / 4 = 43706.25.
  bool IgnoreNA;
  // Applied after the target's nominal values have been worked out, so a change to an origin does
  // not reach them. A missing volume of a in 2011, for example, stops the target's chain but
  // leaves its nominal value for 2011 in place.
  std::vector<TChainCell> Changes; // made to the worked table's inputs first
  std::vector<TChainCell> Expected;
};

// The target's growth is the sum of the origins' growths, each weighted with its nominal value of
// the earlier year. For 2011: ((374 / 371 - 1) x 371 - (204 / 196 - 1) x 196) / 175 = (3 - 8) /
// 175, so 175 becomes 170. Years before the base are divided back: 2009 is 175 / (1 + 28.56 /
// 152.11) = 147.336. A quarter is valued at the prices of the year before: 2012-Q1 gives 96.34 x
// 1.10 - 52 x 0.88 = 60.214, an index of 60.214 / 231.88 x 4 x 170 / 175 = 1.00903 and a level of
// 1.00903 x 175 / 4 = 44.145.
const TChainCase ChainCases[] = {
    {"worked table, aggregated",
     TChainRunKind::Aggregate,
     2,
     2010,
     false,
     {},
     {{'T', 'Q', "2009", 147.3363037582},
      {'T', 'Q', "2010", 175},
      {'T', 'Q', "2011", 170},
      {'T', 'Q', "2012", 184.5322580645},
      {'T', 'Q', "2012-Q1", 44.1451612903},
      {'T', 'Q', "2012-Q2", 46.0645161290},
      {'T', 'Q', "2012-Q3", 47.1612903226},
      {'T', 'Q', "2012-Q4", 47.1612903226},
      {'T', 'Q', "2011-Q1", 41},
      {'T', 'Q', "2011-Q4", 44},
      {'T', 'Q', "2010-Q1", 42.9775280899},
      {'T', 'I', "2009", 0.8419217358},
      {'T', 'I', "2012", 1.0544700461},
      {'T', 'I', "2012-Q1", 1.0090322581},
      {'T', 'I', "2010-Q4", 1.0064758953},
      {'T', 'P', "2011", 1.364},
      {'T', 'P', "2012", 1.4503859802},
      {'T', 'P', "2012-Q1", 1.4495586408},
      // No origin quarters in 2009.
      {'T', 'Q', "2009-Q2", NA},
      {'T', 'I', "2009-Q2", NA},
      // Outside the span.
      {'T', 'Q', "2008", ChainStale},
      {'T', 'Q', "2013", ChainStale},
      {'T', 'I', "2013", ChainStale},
      {'T', 'P', "2008", ChainStale},
      {'T', 'Q', "2008-Q4", ChainStale},
      {'T', 'Q', "2013-Q1", ChainStale},
      {'T', 'I', "2013-Q1", ChainStale},
      {'T', 'P', "2013-Q1", ChainStale}}},
    {"aggregation chains from the base year of the target's package, not the project's",
     TChainRunKind::Aggregate,
     2,
     2012,
     false,
     {},
     {{'T', 'Q', "2009", 147.3363037582},
      {'T', 'Q', "2012", 184.5322580645},
      {'T', 'Q', "2012-Q1", 44.1451612903}}},
    {"equal growth of all origins is the target's growth",
     TChainRunKind::Aggregate,
     2,
     2010,
     false,
     {{'a', 'Q', "2011", 371 * 1.1}, {'b', 'Q', "2011", 196 * 1.1}},
     {{'T', 'Q', "2011", 175 * 1.1}}},
    {"a missing base-year volume leaves the whole chain missing",
     TChainRunKind::Aggregate,
     2,
     2010,
     false,
     {{'b', 'Q', "2010", NA}},
     {{'T', 'Q', "2009", NA},
      {'T', 'Q', "2010", NA},
      {'T', 'Q', "2012", NA},
      {'T', 'I', "2012", NA},
      {'T', 'P', "2012", NA},
      {'T', 'Q', "2011-Q1", NA},
      {'T', 'Q', "2012-Q3", NA}}},
    {"a missing volume breaks the forward chain only",
     TChainRunKind::Aggregate,
     2,
     2010,
     false,
     {{'a', 'Q', "2011", NA}},
     {{'T', 'Q', "2009", 147.3363037582},
      {'T', 'Q', "2010", 175},
      {'T', 'Q', "2011", NA},
      {'T', 'Q', "2012", NA},
      {'T', 'Q', "2011-Q2", 42},
      {'T', 'Q', "2012-Q2", NA}}},
    {"a missing quarter leaves that quarter missing",
     TChainRunKind::Aggregate,
     2,
     2010,
     false,
     {{'b', 'Q', "2012-Q2", NA}},
     {{'T', 'Q', "2012-Q1", 44.1451612903},
      {'T', 'Q', "2012-Q2", NA},
      {'T', 'I', "2012-Q2", NA},
      {'T', 'P', "2012-Q2", NA},
      {'T', 'Q', "2012", 184.5322580645}}},
    {"with ignore-NA a missing result keeps the cell's value",
     TChainRunKind::Aggregate,
     2,
     2010,
     true,
     {{'b', 'Q', "2012-Q2", NA}},
     // The level follows from the index as the cell keeps it.
     {{'T', 'I', "2012-Q2", ChainStale},
      {'T', 'Q', "2012-Q2", ChainStale * 175 / 4},
      {'T', 'Q', "2012-Q3", 47.1612903226}}},
    {"a zero volume inside the chain is no divisor",
     TChainRunKind::Aggregate,
     2,
     2010,
     false,
     {{'a', 'Q', "2010", 0}},
     {{'T', 'Q', "2010", -196},
      {'T', 'Q', "2011", NA},
      {'T', 'Q', "2012", NA},
      {'T', 'P', "2011", NA}}},
    {"a missing nominal value of an origin breaks the link of its year",
     TChainRunKind::Aggregate,
     2,
     2010,
     false,
     {{'a', 'N', "2010", NA}},
     {{'T', 'Q', "2009", 147.3363037582},
      {'T', 'Q', "2010", 175},
      {'T', 'Q', "2011", NA},
      {'T', 'Q', "2012", NA}}},
    {"a missing price leaves the quarters of the next year missing",
     TChainRunKind::Aggregate,
     2,
     2010,
     false,
     {{'b', 'P', "2011", NA}},
     {{'T', 'Q', "2011-Q2", 42},
      {'T', 'Q', "2012-Q1", NA},
      {'T', 'I', "2012-Q4", NA},
      {'T', 'Q', "2012", 184.5322580645}}},
    {"a zero nominal value is no divisor",
     TChainRunKind::Aggregate,
     2,
     2010,
     false,
     {{'T', 'N', "2009", 0}},
     {{'T', 'Q', "2009", NA}, {'T', 'Q', "2010", 175}, {'T', 'Q', "2012", 184.5322580645}}},
    {"additive volumes (method 1)",
     TChainRunKind::Aggregate,
     1,
     2010,
     false,
     {},
     {{'T', 'Q', "2009", 147},
      {'T', 'Q', "2012", 183.82},
      {'T', 'Q', "2012-Q1", 44.34},
      {'T', 'P', "2011", 1.364},
      {'T', 'P', "2012-Q1", (96.34 * 1.15 - 52 * 0.90) / 44.34},
      {'T', 'I', "2012", 183.82 / 175},
      // On the mean of the base year's quarters.
      {'T', 'I', "2012-Q1", 44.34 / 43.75},
      {'T', 'Q', "2013", ChainStale}}},
    {"worked table, b disaggregated back",
     TChainRunKind::Disaggregate,
     2,
     2010,
     false,
     {},
     {{'b', 'Q', "2009", 182},
      {'b', 'Q', "2010", 196},
      {'b', 'Q', "2011", 204},
      {'b', 'Q', "2012", 225},
      {'b', 'Q', "2012-Q1", 52},
      {'b', 'Q', "2012-Q2", 50},
      {'b', 'Q', "2012-Q3", 60},
      {'b', 'Q', "2012-Q4", 63},
      {'b', 'Q', "2011-Q3", 52},
      {'b', 'Q', "2010-Q1", 47},
      {'b', 'I', "2012", 225.0 / 196},
      {'b', 'P', "2011", 0.88},
      {'b', 'P', "2012-Q4", 0.90},
      {'b', 'Q', "2008", ChainStale},
      {'b', 'Q', "2013-Q1", ChainStale}}},
    {"a missing quarter of another origin, and so of the target, leaves that quarter as it was",
     TChainRunKind::Disaggregate,
     2,
     2010,
     false,
     {{'a', 'Q', "2012-Q2", NA}},
     {{'b', 'Q', "2012-Q1", 52},
      {'b', 'Q', "2012-Q2", ChainStale},
      {'b', 'Q', "2012-Q3", 60},
      {'b', 'Q', "2012", 225}}},
    {"disaggregation chains from the active project's base year",
     TChainRunKind::Disaggregate,
     2,
     2012,
     false,
     {},
     {{'b', 'Q', "2009", 181.4238623656},
      {'b', 'Q', "2011", 203.3542193548},
      {'b', 'Q', "2012", 224.2877419355},
      {'b', 'Q', "2012-Q1", 46.8},
      {'b', 'Q', "2010-Q4", 45.9},
      {'b', 'P', "2012", 0.9028580798}}},
    {"additive disaggregation gives back the origin (method 1)",
     TChainRunKind::Disaggregate,
     1,
     2010,
     false,
     {},
     {{'b', 'Q', "2009", 182},
      {'b', 'Q', "2012-Q2", 50},
      {'b', 'P', "2011", 0.88},
      {'b', 'I', "2012", 225.0 / 196}}},
};

class ChainLinkTest : public TTimeDataTest {
protected:
  // The axis runs from 2007 to 2014 but the span only from 2009 to 2012. The years on either side
  // give cells that exist and must still hold the stale value after a run.
  void SetUp() override {
    TTimeDataTest::SetUp();
    FAxis->SetTotalSpan(EncodeDate(2007, 1, 1), EncodeDate(2014, 12, 31));
    FSpan = std::make_unique<TTimeSpan>(nullptr, 20, FAxis.get());
    FSpan->SetSpan(2009, 2012);
    Settings().FTimeDataType = 1;
    Settings().FDefSeriesType = SeriesTypeVolume;
    Settings().FTopFrequency = FrequencyQuarter;
    // The services keep a plain pointer to this member. One test sets it to nullptr, and setting
    // it here for every test undoes that.
    Services().ProjectManager = &FProject;
  }
  // The items and the span were made on the base fixture's host and axis, so they are released
  // before the base fixture is taken down.
  void TearDown() override {
    FItems.reset();
    FSpan.reset();
    TTimeDataTest::TearDown();
  }

  // Fresh items T, a and b holding the worked table; T's volumes, indices and prices hold stale
  // values.
  void BuildItems(int APAMethod) {
    // Replacing the list invalidates the packages of the previous call, and with them their
    // bundles. FTarget, FA and FB are set again just below, but terms taken earlier must not be
    // reused.
    FItems = std::make_unique<TSeriesPackageList>(FHost.get());
    for (TSeriesPackage** slot : {&FTarget, &FA, &FB}) {
      TSeriesPackage* item = *slot = FItems->AddPackage();
      // The package's base year is always 2010, whatever FProject says; only the method varies
      // with the case.
      item->AssignProject({2010, 4, APAMethod});
      // The count is read after the package was added, so T, a and b get the ids 1, 2 and 3.
      const QString id = QString::number(FItems->PackageCount());
      item->CreateCSASeries(id, SeriesTypeNominal, DisplayTypeAbs, {});
      item->CreateCSASeries(id, SeriesTypeVolume, DisplayTypeAbs, {});
      item->CreateCSASeries(id, SeriesTypeVolume, DisplayTypeIndex, {});
      item->CreateCSASeries(id, SeriesTypePrice, DisplayTypeIndex, {});
      item->Build();
    }
    for (const TChainYear& y : ChainYears) {
      const QString code = QString::number(y.Year);
      SetCell('a', 'Q', code, y.VolumeA);
      SetCell('a', 'P', code, y.PriceA);
      SetCell('a', 'N', code, y.VolumeA * y.PriceA);
      SetCell('b', 'Q', code, y.VolumeB);
      SetCell('b', 'P', code, y.PriceB);
      SetCell('b', 'N', code, y.VolumeB * y.PriceB);
      SetCell('T', 'N', code, y.VolumeA * y.PriceA - y.VolumeB * y.PriceB);
    }
    for (const TChainQuarters& q : ChainQuarters) {
      // Finds the year's prices for the quarters. The result is used without a check against the
      // end, so each year in ChainQuarters must also be in ChainYears.
      const TChainYear& y =
          *std::find_if(std::begin(ChainYears), std::end(ChainYears),
                        [&](const TChainYear& AYear) { return AYear.Year == q.Year; });
      for (int i = 0; i < 4; ++i) {
        const QString code = QStringLiteral("%1-Q%2").arg(q.Year).arg(i + 1);
        SetCell('a', 'Q', code, q.A[i]);
        SetCell('a', 'N', code, q.A[i] * y.PriceA);
        SetCell('b', 'Q', code, q.B[i]);
        SetCell('b', 'N', code, q.B[i] * y.PriceB);
        SetCell('T', 'N', code, q.A[i] * y.PriceA - q.B[i] * y.PriceB);
      }
    }
    // Comes last and touches only volumes and indices, so the target's nominal values, which are
    // inputs, survive. A target cell that the run fails to write then shows up as 999.
    MakeStale(FTarget);
  }

  // Every volume level, volume index and price index of the item holds the stale value.
  void MakeStale(TSeriesPackage* AItem) {
    // Nominal series are left out on purpose: they are inputs in both directions, and for the
    // origin computed back they are what turns its contribution into growth.
    for (int f : {FrequencyYear, FrequencyQuarter})
      for (char kind : {'Q', 'I', 'P'}) {
        TSeries* series = SeriesOf(AItem, kind, f);
        for (int t = 0; t < series->Count(); ++t)
          series->Cells(t).SetValue(ChainStale);
      }
  }

  // The bundles belong to the current items, so this is called afresh after every BuildItems. The
  // sign -1 makes b a deduction.
  std::vector<TChainTerm> Terms() const { return {{FA->BundleUA(), 1}, {FB->BundleUA(), -1}}; }

  // Reads unadjusted series only. Letters other than 'N', 'Q' and 'I' fall through to the price
  // index, so 'P' has no case of its own.
  static TSeries* SeriesOf(const TSeriesPackage* AItem, char AKind, int AFrequency) {
    switch (AKind) {
    case 'N':
      return AItem->FetchSeries(CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs, AFrequency,
                                {});
    case 'Q':
      return AItem->FetchSeries(CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeAbs, AFrequency,
                                {});
    case 'I':
      return AItem->FetchSeries(CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeIndex, AFrequency,
                                {});
    default:
      return AItem->FetchSeries(CSATypeUnadjusted, SeriesTypePrice, DisplayTypeIndex, AFrequency,
                                {});
    }
  }
  TSeriesCell CellOf(char AItem, char AKind, const QString& ACode) const {
    const TSeriesPackage* item = AItem == 'T' ? FTarget : (AItem == 'a' ? FA : FB);
    // A code longer than four characters is a quarter, whose last digit counts from 1. "2012-Q3"
    // thus gives the index of 2012's first quarter plus 2.
    const int year = ACode.left(4).toInt();
    const int frequency = ACode.size() > 4 ? FrequencyQuarter : FrequencyYear;
    const int index = FAxis->YearToTimeIndex(year, frequency) +
                      (ACode.size() > 4 ? ACode.right(1).toInt() - 1 : 0);
    TSeries* series = SeriesOf(item, AKind, frequency);
    EXPECT_TRUE(series);
    return series ? series->Cells(index) : TSeriesCell();
  }
  void SetCell(char AItem, char AKind, const QString& ACode, double AValue) {
    // The cell refers to the series' storage: setting this local object changes the series, and
    // BuildItems relies on that to fill it.
    TSeriesCell cell = CellOf(AItem, AKind, ACode);
    if (std::isnan(AValue))
      cell.Invalidate();
    else
      cell.SetValue(AValue);
  }

  std::unique_ptr<TTimeSpan> FSpan;
  std::unique_ptr<TSeriesPackageList> FItems;
  TSeriesPackage* FTarget{nullptr};
  TSeriesPackage* FA{nullptr};
  TSeriesPackage* FB{nullptr};
  TChainProject FProject;
};

TEST_F(ChainLinkTest, WorkedTableAggregatedAndDisaggregatedCellByCell) {
  for (const TChainCase& c : ChainCases) {
    SCOPED_TRACE(c.Name);
    // Settings and base year are set before the items are built and anew for each case, so nothing
    // carries over from the case before.
    Settings().FIgnoreNACalc = c.IgnoreNA;
    FProject.BaseYear = c.ProjectBaseYear;
    BuildItems(c.PAMethod);
    for (const TChainCell& change : c.Changes)
      SetCell(change.Item, change.Kind, QLatin1String(change.Code), change.Value);
    ChainLinkAggregate(FTarget->BundleUA(), Terms(), FrequencyQuarter, FSpan.get());
    if (c.Run == TChainRunKind::Disaggregate) {
      // Wipes b's volumes, indices and prices after the aggregation has used them. Getting 52 back
      // for 2012-Q1 then shows that it was computed from the target, a and b's nominal values and
      // not just left in place.
      MakeStale(FB);
      ASSERT_TRUE(ChainLinkDisaggregate(FTarget->BundleUA(), Terms(), FB->BundleUA(),
                                        FrequencyQuarter, FSpan.get()));
    }
    for (const TChainCell& cell : c.Expected) {
      // The label reads like "T Q 2012-Q1" and tells which cell of the case failed.
      SCOPED_TRACE(std::string(1, cell.Item) + ' ' + cell.Kind + ' ' + cell.Code);
      EXPECT_TRUE(CellIs(CellOf(cell.Item, cell.Kind, QLatin1String(cell.Code)), cell.Value, 1e-9));
    }
  }
}

// Holds because all quarters of a year are valued at the same previous-year prices and the
// origins' own quarters add up. For 2012: 44.1451612903 + 46.0645161290 + 2 x 47.1612903226 =
// 184.5322580645. The year 2009 is left out as it has no quarterly volumes.
TEST_F(ChainLinkTest, TheQuartersOfTheTargetAddUpToItsYear) {
  BuildItems(2);
  ChainLinkAggregate(FTarget->BundleUA(), Terms(), FrequencyQuarter, FSpan.get());
  for (int year : {2010, 2011, 2012}) {
    SCOPED_TRACE(year);
    double sum = 0;
    for (int q = 1; q <= 4; ++q)
      sum += CellOf('T', 'Q', QStringLiteral("%1-Q%2").arg(year).arg(q)).Value();
    EXPECT_NEAR(sum, CellOf('T', 'Q', QString::number(year)).Value(), 1e-9);
  }
}

TEST_F(ChainLinkTest, OriginsWithoutYearlyPriceIndicesGetThemFromTheirLevels) {
  BuildItems(2);
  ChainLinkAggregate(FTarget->BundleUA(), Terms(), FrequencyQuarter, FSpan.get());
  // Results with the prices given serve as the reference for the second run, which has to work
  // with derived ones. Both runs go through years and quarters in the same order, as the running
  // index below requires.
  QList<double> expected;
  for (int year : {2011, 2012})
    for (int q = 1; q <= 4; ++q)
      expected << CellOf('T', 'Q', QStringLiteral("%1-Q%2").arg(year).arg(q)).Value();
  // The origins' yearly price indices were never derived; one typed value of b stays as typed.
  BuildItems(2);
  for (char origin : {'a', 'b'})
    for (const TChainYear& y : ChainYears)
      SetCell(origin, 'P', QString::number(y.Year), std::nan(""));
  SetCell('b', 'P', QStringLiteral("2011"), 0.88);
  // A derived price is nominal value over volume: 411.4 / 374 = 1.10 for a in 2011. The bundles
  // that got at least one price are returned in the order of the terms, and b is among them
  // although its 2011 price was already there.
  const std::vector<TCSATypeBundle*> filled = ChainLinkDerivePrices(Terms());
  EXPECT_EQ(filled, (std::vector<TCSATypeBundle*>{FA->BundleUA(), FB->BundleUA()}));
  ChainLinkAggregate(FTarget->BundleUA(), Terms(), FrequencyQuarter, FSpan.get());
  int i = 0;
  for (int year : {2011, 2012})
    for (int q = 1; q <= 4; ++q) {
      const QString code = QStringLiteral("%1-Q%2").arg(year).arg(q);
      SCOPED_TRACE(code.toStdString());
      EXPECT_TRUE(CellIs(CellOf('T', 'Q', code), expected[i++], 1e-9));
    }
  EXPECT_TRUE(CellIs(CellOf('a', 'P', QStringLiteral("2011")), 1.10, 1e-12));
  // A tolerance of 0 asks for exactly the typed number: deriving it again as 179.52 / 204 could
  // differ in the last digits.
  EXPECT_TRUE(CellIs(CellOf('b', 'P', QStringLiteral("2011")), 0.88, 0));
  // Nothing left to derive: nothing is filled again.
  EXPECT_TRUE(ChainLinkDerivePrices(Terms()).empty());
}

TEST_F(ChainLinkTest, DisaggregationNeedsAnOriginAmongTheTermsAndAnActiveProject) {
  BuildItems(2);
  ChainLinkAggregate(FTarget->BundleUA(), Terms(), FrequencyQuarter, FSpan.get());
  MakeStale(FB);
  // Without b among the terms there is no sign or share to compute it from, so the call returns
  // false.
  const std::vector<TChainTerm> withoutB{{FA->BundleUA(), 1}};
  EXPECT_FALSE(ChainLinkDisaggregate(FTarget->BundleUA(), withoutB, FB->BundleUA(),
                                     FrequencyQuarter, FSpan.get()));
  // Disaggregation takes its base year from the active project and so refuses to run without a
  // project manager. The stale cells checked below show that neither refused call wrote to b.
  Services().ProjectManager = nullptr;
  EXPECT_FALSE(ChainLinkDisaggregate(FTarget->BundleUA(), Terms(), FB->BundleUA(), FrequencyQuarter,
                                     FSpan.get()));
  EXPECT_TRUE(CellIs(CellOf('b', 'Q', QStringLiteral("2012")), ChainStale));
  EXPECT_TRUE(CellIs(CellOf('b', 'Q', QStringLiteral("2012-Q1")), ChainStale));
}

// The disaggregation reads the target's volumes as the aggregation leaves them: its quarterly
// index lines may be emptied afterwards (derived again on the mean of a base year whose first
// quarters have no previous year), and a quarter where the target has no volume leaves the origin's
// value as it was.
TEST_F(ChainLinkTest, DisaggregationReadsTheTargetsVolumesAndKeepsWhatItCannotSplit) {
  const struct {
    const char* Name;
    // Applied between the two calls. Wiped earlier, a's quarter would make the target's quarter
    // missing too, and b would then keep its stale value instead of becoming missing.
    std::vector<TChainCell> Wiped; // made missing after the aggregation
    std::vector<TChainCell> Expected;
  } cases[] = {
      {"the worked table",
       {},
       {{'b', 'Q', "2012-Q1", 52}, {'b', 'Q', "2011-Q3", 52}, {'b', 'Q', "2010-Q1", 47}}},
      {"the target's quarterly index lines emptied",
       {{'T', 'I', "2010-Q1", NA},
        {'T', 'I', "2011-Q3", NA},
        {'T', 'I', "2012-Q1", NA},
        {'T', 'I', "2012-Q2", NA}},
       {{'b', 'Q', "2012-Q1", 52},
        {'b', 'Q', "2012-Q2", 50},
        {'b', 'Q', "2011-Q3", 52},
        {'b', 'Q', "2010-Q1", 47},
        {'b', 'P', "2012-Q4", 0.90}}},
      {"a quarter of another origin missing where the target has one",
       {{'a', 'Q', "2012-Q2", NA}},
       {{'b', 'Q', "2012-Q1", 52}, {'b', 'Q', "2012-Q2", NA}, {'b', 'Q', "2012-Q3", 60}}},
      {"a quarter without target volume",
       {{'T', 'Q', "2012-Q2", NA}},
       {{'b', 'Q', "2012-Q1", 52},
        {'b', 'Q', "2012-Q2", ChainStale},
        {'b', 'I', "2012-Q2", ChainStale},
        {'b', 'P', "2012-Q2", ChainStale},
        {'b', 'Q', "2012-Q3", 60}}},
  };
  // What decides is whether the target has a volume in the quarter. If it has one but another
  // origin lacks its own, the result is missing and b's cell is emptied; if the target has none,
  // nothing is written and b keeps 999 in volume, index and price.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    BuildItems(2);
    ChainLinkAggregate(FTarget->BundleUA(), Terms(), FrequencyQuarter, FSpan.get());
    // No origin quarters in 2009: neither has the target.
    ASSERT_FALSE(CellOf('T', 'Q', QStringLiteral("2009-Q2")).Valid());
    for (const TChainCell& wipe : c.Wiped)
      SetCell(wipe.Item, wipe.Kind, QLatin1String(wipe.Code), wipe.Value);
    MakeStale(FB);
    ASSERT_TRUE(ChainLinkDisaggregate(FTarget->BundleUA(), Terms(), FB->BundleUA(),
                                      FrequencyQuarter, FSpan.get()));
    // The year 2009 lies in the span, but its quarters have no target volume, so b's cell there
    // must be left alone in every case.
    EXPECT_TRUE(CellIs(CellOf('b', 'Q', QStringLiteral("2009-Q2")), ChainStale));
    for (const TChainCell& cell : c.Expected) {
      SCOPED_TRACE(std::string(1, cell.Item) + ' ' + cell.Kind + ' ' + cell.Code);
      EXPECT_TRUE(CellIs(CellOf(cell.Item, cell.Kind, QLatin1String(cell.Code)), cell.Value, 1e-9));
    }
  }
}

// Many origins over a long span, with gaps of every kind in the middle of their chains and origins
// whose data begin late or end early, one of them perhaps among the target's own series: every
// cell of the span is checked against the formulas worked cell by cell, each operation with a
// missing operand or a zero divisor giving a missing result. Origin k's sign is -1 for k = 3 and
// k = 8.
struct TChainGap {
  int Origin;
  char Kind; // 'N', 'Q' or 'P'
  // A leading '0' stands for a zero instead of a missing value: "01996" sets 1996 to 0, while
  // "2005-Q2" empties that quarter. The rest of the code must then be a full year or quarter.
  const char* Code;
};

struct TChainGapCase {
  const char* Name;
  std::vector<TChainGap> Gaps; // made missing, except that a '0' code prefix makes the cell 0
  // The index of the origin computed back. Across the cases it is 3 or 8, which are deducted, as
  // well as 4 or 5, which are added, so both signs are tried. It must not be 9 when OwnSeries is
  // set, because that term is then not the origin's own bundle.
  int Disaggregated;
  // The last origin is the target's own calendar-adjusted series, which the run reads while it
  // writes the target's unadjusted ones.
  bool OwnSeries{false};
};

// Each gap sits in an input, and the target's nominal values are complete in all cases, having
// been summed before the gaps are made.
const TChainGapCase ChainGapCases[] = {
    {"no gaps", {}, 4},
    {"a missing quarter in the middle of one origin", {{3, 'Q', "2005-Q2"}}, 4},
    {"zero volumes at each place of a block of years",
     {{1, 'Q', "01996"}, {2, 'Q', "02009"}, {4, 'Q', "02010"}, {6, 'Q', "02011"}},
     8},
    {"a missing price and a missing nominal value in the middle",
     {{7, 'P', "2006"}, {5, 'N', "2004"}, {0, 'Q', "2008-Q4"}},
     3},
    {"origins whose data begin late or end early",
     {{2, 'Q', "1994"},
      {2, 'Q', "1995"},
      {2, 'N', "1994"},
      {2, 'P', "1994"},
      {5, 'Q', "2013"},
      {5, 'Q', "2013-Q3"},
      {5, 'Q', "2013-Q4"},
      {5, 'N', "2013"}},
     5},
    {"one origin among the target's own series, with a missing quarter",
     {{9, 'Q', "2007-Q1"}},
     4,
     true},
    {"one origin among the target's own series, with zero volumes",
     {{9, 'Q', "02003"}, {1, 'Q', "02000"}},
     8,
     true},
};

// A cell value that may be missing.
struct TChainValue {
  // V counts only while Ok is true, and a default value is missing. The operators below pass
  // missing operands on, so the formulas in the tests need no checks of their own.
  double V{0};
  bool Ok{false};
};
TChainValue ChainKnown(double AValue) {
  return {AValue, true};
}
TChainValue operator+(TChainValue A, TChainValue B) {
  return {A.V + B.V, A.Ok && B.Ok};
}
TChainValue operator-(TChainValue A, TChainValue B) {
  return {A.V - B.V, A.Ok && B.Ok};
}
TChainValue operator*(TChainValue A, TChainValue B) {
  return {A.V * B.V, A.Ok && B.Ok};
}
TChainValue operator/(TChainValue A, TChainValue B) {
  // A zero divisor makes the result missing. Dividing only when ok holds keeps infinities and NaNs
  // out of V.
  const bool ok = A.Ok && B.Ok && B.V != 0;
  return {ok ? A.V / B.V : 0, ok};
}

class ChainLinkGapTest : public ChainLinkTest {
protected:
  static constexpr int Origins = 10;
  // The base year is index 9 of the 22 years, so the chain has long stretches both backward and
  // forward.
  static constexpr int FirstYear = 1993, LastYear = 2014, BaseYear = 2002;

  void SetUp() override {
    ChainLinkTest::SetUp();
    // Replaces the shorter range set by the base fixture, and has to happen before the items are
    // built, since Years() assumes their series start in 1993.
    FAxis->SetTotalSpan(EncodeDate(FirstYear, 1, 1), EncodeDate(LastYear, 12, 31));
    FLongSpan = std::make_unique<TTimeSpan>(nullptr, 21, FAxis.get());
    // The span starts one year after the axis, so each year in it has a previous year to be
    // weighted with. 1993 supplies weights only and is not computed.
    FLongSpan->SetSpan(FirstYear + 1, LastYear);
    FProject.BaseYear = BaseYear;
  }
  void TearDown() override {
    FLongItems.reset();
    FLongSpan.reset();
    ChainLinkTest::TearDown();
  }

  static double Sign(int k) { return k == 3 || k == 8 ? -1 : 1; }
  int Years() const { return LastYear - FirstYear + 1; }

  // The target and the origins, with inputs as volume x previous-year-based prices.
  void BuildLongItems(const TChainGapCase& ACase, int AMethod = 2) {
    FLongItems = std::make_unique<TSeriesPackageList>(FHost.get());
    FOrigins.clear();
    // Item 0 becomes the target and the other ten the origins, so origin k is item k + 1 and has
    // the id k + 2.
    for (int i = 0; i <= Origins; ++i) {
      TSeriesPackage* item = FLongItems->AddPackage();
      item->AssignProject({BaseYear, 4, AMethod});
      const QString id = QString::number(i + 1);
      item->CreateCSASeries(id, SeriesTypeNominal, DisplayTypeAbs, {});
      item->CreateCSASeries(id, SeriesTypeVolume, DisplayTypeAbs, {});
      item->CreateCSASeries(id, SeriesTypeVolume, DisplayTypeIndex, {});
      item->CreateCSASeries(id, SeriesTypePrice, DisplayTypeIndex, {});
      item->Build();
      (i == 0 ? FLongTarget : FOrigins.emplace_back()) = item;
    }
    FOriginBundles.clear();
    // With OwnSeries the last term is the target's calendar-adjusted bundle. Inputs and gaps of
    // origin 9 then go into the target's own package, while the tenth origin package is still made
    // but takes no part.
    for (int k = 0; k < Origins; ++k)
      FOriginBundles.push_back(ACase.OwnSeries && k == Origins - 1
                                   ? FLongTarget->BundleCA()
                                   : FOrigins[std::size_t(k)]->BundleUA());
    // The four effects add up to 0, so the seasonal pattern moves the quarters but not the year's
    // volume.
    const double season[4] = {-1.5, 0.5, 2.0, -1.0};
    std::vector<double> targetYear(std::size_t(Years()), 0.0),
        targetQuarter(std::size_t(4 * Years()), 0.0);
    for (int k = 0; k < Origins; ++k) {
      for (int i = 0; i < Years(); ++i) {
        // The price is 1 in the base year and drifts by 1.3, 2.6, 3.9 or 5.2 points a year,
        // depending on k. Origin 1 has 1 + 0.013 x 1 x 2 = 1.026 in 2003. The lowest value is 1 -
        // 0.013 x 9 x 4 = 0.532, so no price reaches zero.
        const double price = 1 + 0.013 * (i - (BaseYear - FirstYear)) * (1 + k % 4);
        double year = 0;
        for (int q = 0; q < 4; ++q) {
          const int t = 4 * i + q;
          // Level, trend and seasonal swing differ between origins, so their growth rates differ
          // and weighting matters. The smallest volume is 40 - 1.5 = 38.5, so zeros come only from
          // the gaps.
          const double volume = (40 + 3 * k) + (0.05 + 0.01 * k) * t + season[q] * (1 + k % 3);
          year += volume;
          Put(Origin(k), 'Q', FrequencyQuarter, t, volume);
          Put(Origin(k), 'N', FrequencyQuarter, t, volume * price);
          targetQuarter[std::size_t(t)] += Sign(k) * volume * price;
        }
        Put(Origin(k), 'Q', FrequencyYear, i, year);
        Put(Origin(k), 'P', FrequencyYear, i, price);
        Put(Origin(k), 'N', FrequencyYear, i, year * price);
        // Summed from the full inputs. The gaps are made afterwards and so leave the target's
        // nominal values whole.
        targetYear[std::size_t(i)] += Sign(k) * year * price;
      }
    }
    for (int i = 0; i < Years(); ++i)
      Put(FLongTarget, 'N', FrequencyYear, i, targetYear[std::size_t(i)]);
    for (int t = 0; t < 4 * Years(); ++t)
      Put(FLongTarget, 'N', FrequencyQuarter, t, targetQuarter[std::size_t(t)]);
    for (const TChainGap& gap : ACase.Gaps) {
      const QString code = QLatin1String(gap.Code);
      // The prefix is cut off before the code is read: "02009" becomes the year 2009 with value 0,
      // and its length after the cut decides between year and quarter.
      const bool zero = code.startsWith(QLatin1Char('0'));
      const QString time = zero ? code.mid(1) : code;
      const int frequency = time.size() > 4 ? FrequencyQuarter : FrequencyYear;
      const int index = FAxis->YearToTimeIndex(time.left(4).toInt(), frequency) +
                        (time.size() > 4 ? time.right(1).toInt() - 1 : 0);
      Put(Origin(gap.Origin), gap.Kind, frequency, index, zero ? 0 : std::nan(""));
    }
    // Reaches the unadjusted series only, so an origin kept in the target's calendar-adjusted
    // series retains its inputs.
    MakeStale(FLongTarget);
  }

  // Takes the adjustment type from the bundle, unlike SeriesOf, which always reads unadjusted
  // series. The same letters therefore also work for the origin among the target's own series. 'I'
  // gets its type from the last branch: a volume, shown as an index.
  static TSeries* BundleSeries(const TCSATypeBundle* ABundle, char AKind, int AFrequency) {
    const int type = AKind == 'N'   ? SeriesTypeNominal
                     : AKind == 'P' ? SeriesTypePrice
                                    : SeriesTypeVolume;
    const int display = AKind == 'N' || AKind == 'Q' ? DisplayTypeAbs : DisplayTypeIndex;
    return ABundle->SeriesPackage()->FetchSeries(ABundle->CSAType(), type, display, AFrequency, {});
  }
  TCSATypeBundle* Origin(int k) const { return FOriginBundles[std::size_t(k)]; }
  static void Put(const TSeriesPackage* AItem, char AKind, int AFrequency, int t, double AValue) {
    Put(AItem->BundleUA(), AKind, AFrequency, t, AValue);
  }
  static void Put(const TCSATypeBundle* AItem, char AKind, int AFrequency, int t, double AValue) {
    TSeriesCell cell = BundleSeries(AItem, AKind, AFrequency)->Cells(t);
    if (std::isnan(AValue))
      cell.Invalidate();
    else
      cell.SetValue(AValue);
  }
  static TChainValue Get(const TSeriesPackage* AItem, char AKind, int AFrequency, int t) {
    return Get(AItem->BundleUA(), AKind, AFrequency, t);
  }
  static TChainValue Get(const TCSATypeBundle* AItem, char AKind, int AFrequency, int t) {
    TSeries* series = BundleSeries(AItem, AKind, AFrequency);
    // A period off the axis counts as missing. The formulas may thus ask for the year before the
    // first one without a check.
    if (t < 0 || t >= series->Count()) return {};
    const TSeriesCell cell = series->Cells(t);
    return cell.Valid() ? ChainKnown(cell.Value()) : TChainValue();
  }

  std::vector<TChainTerm> LongTerms() const {
    std::vector<TChainTerm> terms;
    for (int k = 0; k < Origins; ++k)
      terms.push_back({Origin(k), int(Sign(k))});
    return terms;
  }

  // Sums over the origins but AExcept: of s_k Q_k(t), of s_k (Q_k(t+1) / Q_k(t) - 1) N_k(t)
  // (yearly) and of s_k Q_k(t) P_k(p) (quarterly, p the year before t's).
  TChainValue VolumeSum(int AExcept, int AFrequency, int t) const {
    TChainValue sum = ChainKnown(0);
    // AExcept = -1 matches no origin and so sums over all of them. Leaving out the origin being
    // computed keeps its stale cells out of the expectation.
    for (int k = 0; k < Origins; ++k)
      if (k != AExcept) sum = sum + ChainKnown(Sign(k)) * Get(Origin(k), 'Q', AFrequency, t);
    return sum;
  }
  TChainValue LinkSum(int AExcept, int t) const {
    TChainValue sum = ChainKnown(0);
    for (int k = 0; k < Origins; ++k) {
      if (k == AExcept) continue;
      const TCSATypeBundle* o = Origin(k);
      // An origin's volume growth from t to t + 1 times its nominal value at t. One missing factor
      // or a zero volume at t makes the whole sum missing, as it must break the chain at that
      // link. t + 1 must still be on the axis.
      sum = sum + ChainKnown(Sign(k)) *
                      (Get(o, 'Q', FrequencyYear, t + 1) / Get(o, 'Q', FrequencyYear, t) -
                       ChainKnown(1)) *
                      Get(o, 'N', FrequencyYear, t);
    }
    return sum;
  }
  TChainValue WeightedSum(int AExcept, int t) const {
    TChainValue sum = ChainKnown(0);
    for (int k = 0; k < Origins; ++k)
      if (k != AExcept)
        sum = sum + ChainKnown(Sign(k)) * Get(Origin(k), 'Q', FrequencyQuarter, t) *
                        Get(Origin(k), 'P', FrequencyYear, t / 4 - 1);
    return sum;
  }

  // The yearly volumes of AItem chained from the base year by AGrowth(t), the growth from t to t+1.
  template <class TGrowth>
  std::vector<TChainValue> Chain(TChainValue ABase, TGrowth AGrowth) const {
    // The base volume is fixed and the years around it are linked outwards in both directions,
    // each from its neighbour nearer the base. A missing link therefore empties every year beyond
    // it on that side, and a missing base volume empties all of them. Index 0, before the span,
    // stays missing.
    const int base = BaseYear - FirstYear;
    std::vector<TChainValue> volumes(static_cast<std::size_t>(Years()));
    volumes[std::size_t(base)] = ABase;
    for (int t = base - 1; t >= 1; --t)
      volumes[std::size_t(t)] = volumes[std::size_t(t + 1)] / (ChainKnown(1) + AGrowth(t));
    for (int t = base + 1; t < Years(); ++t)
      volumes[std::size_t(t)] = volumes[std::size_t(t - 1)] * (ChainKnown(1) + AGrowth(t - 1));
    return volumes;
  }

  // Every computed cell of the span against AYear (yearly volumes) and AQuarter (quarterly
  // volumes); prices as N / Q. The quarters AKept hold left their stale volumes and prices.
  void ExpectCells(const TSeriesPackage* AItem, const std::vector<TChainValue>& AYear,
                   const std::vector<TChainValue>& AQuarter,
                   const std::vector<bool>& AKept = {}) const {
    for (int f : {FrequencyYear, FrequencyQuarter}) {
      const std::vector<TChainValue>& volumes = f == FrequencyYear ? AYear : AQuarter;
      // Starts at year 1 or quarter 4, the first periods of 1994, because 1993 lies outside the
      // span.
      for (int t = f == FrequencyYear ? 1 : 4; t < int(volumes.size()); ++t) {
        SCOPED_TRACE(testing::Message() << (f == FrequencyYear ? "year " : "quarter ") << t);
        const bool kept =
            f == FrequencyQuarter && std::size_t(t) < AKept.size() && AKept[std::size_t(t)];
        // The price follows from nominal value and expected volume, so a missing or zero volume
        // makes it missing as well. In a kept quarter nothing was written, and the price has to be
        // the stale value.
        const TChainValue price =
            kept ? ChainKnown(ChainStale) : Get(AItem, 'N', f, t) / volumes[std::size_t(t)];
        for (const auto& [kind, expected] :
             {std::pair{'Q', volumes[std::size_t(t)]}, std::pair{'P', price}}) {
          const TChainValue actual = Get(AItem, kind, f, t);
          // Validity is compared first. The values are compared only when both sides have one,
          // with a tolerance relative to the expected size.
          EXPECT_EQ(actual.Ok, expected.Ok) << kind;
          if (actual.Ok && expected.Ok)
            EXPECT_NEAR(actual.V, expected.V, 1e-10 * std::fabs(expected.V)) << kind;
        }
      }
    }
  }

  std::unique_ptr<TTimeSpan> FLongSpan;
  std::unique_ptr<TSeriesPackageList> FLongItems;
  TSeriesPackage* FLongTarget{nullptr};
  std::vector<TSeriesPackage*> FOrigins;
  std::vector<TCSATypeBundle*> FOriginBundles;
};

TEST_F(ChainLinkGapTest, ManyOriginsWithGapsFollowTheFormulasCellByCell) {
  const int base = BaseYear - FirstYear;
  for (const TChainGapCase& c : ChainGapCases) {
    SCOPED_TRACE(c.Name);
    BuildLongItems(c);
    const std::vector<TChainTerm> terms = LongTerms();
    ChainLinkAggregate(FLongTarget->BundleUA(), terms, FrequencyQuarter, FLongSpan.get());
    {
      SCOPED_TRACE("aggregated");
      const TSeriesPackage* T = FLongTarget;
      // The base-year volume is the plain signed sum of the origins, and the growth of each later
      // or earlier link is LinkSum over the target's nominal value of the link's first year.
      const std::vector<TChainValue> year = Chain(VolumeSum(-1, FrequencyYear, base), [&](int t) {
        return LinkSum(-1, t) / Get(T, 'N', FrequencyYear, t);
      });
      std::vector<TChainValue> quarter(std::size_t(4 * Years()));
      // Turns an index into a yearly level: nominal value over index in the base year. Dividing by
      // 4 further down gives a quarter's level, as 175 / 4 = 43.75 does in the small table.
      const TChainValue c0 = Get(T, 'N', FrequencyYear, base) / Get(T, 'I', FrequencyYear, base);
      for (int t = 4; t < 4 * Years(); ++t) {
        const int p = t / 4 - 1;
        // The yearly index of year p is read from the run's own result, so a break in the yearly
        // chain also empties the expected quarters of the following year.
        const TChainValue index = WeightedSum(-1, t) / Get(T, 'N', FrequencyYear, p) *
                                  ChainKnown(4) * Get(T, 'I', FrequencyYear, p);
        quarter[std::size_t(t)] = index * c0 / ChainKnown(4);
      }
      ExpectCells(T, year, quarter);
    }
    const int o = c.Disaggregated;
    TSeriesPackage* origin = FOrigins[std::size_t(o)];
    // The origin's volumes, indices and prices are wiped only after the aggregation has read them.
    // Gaps in its volumes are overwritten too, but those in its nominal values remain and still
    // count.
    MakeStale(origin);
    ASSERT_TRUE(ChainLinkDisaggregate(FLongTarget->BundleUA(), terms, origin->BundleUA(),
                                      FrequencyQuarter, FLongSpan.get()));
    SCOPED_TRACE("disaggregated");
    const TSeriesPackage* T = FLongTarget;
    const TChainValue sign = ChainKnown(Sign(o));
    // Solves the aggregation for one origin. In the small table, b's growth for 2011 is -1 x (-5 /
    // 175 - 3 / 175) x 175 / 196 = 8 / 196, which takes 196 to 204. The base volume is the
    // target's less the other origins', times the sign.
    const std::vector<TChainValue> year = Chain(
        sign * (Get(T, 'Q', FrequencyYear, base) - VolumeSum(o, FrequencyYear, base)), [&](int t) {
          const TChainValue links = LinkSum(o, t) / Get(T, 'N', FrequencyYear, t);
          const TChainValue g = Get(T, 'Q', FrequencyYear, t + 1) / Get(T, 'Q', FrequencyYear, t) -
                                ChainKnown(1) - links;
          return sign * g * Get(T, 'N', FrequencyYear, t) / Get(origin, 'N', FrequencyYear, t);
        });
    std::vector<TChainValue> quarter(std::size_t(4 * Years()));
    // A quarter without target volume has nothing to split: the origin keeps what it held.
    std::vector<bool> kept(std::size_t(4 * Years()), false);
    const TChainValue c0 =
        Get(origin, 'N', FrequencyYear, base) / Get(origin, 'I', FrequencyYear, base);
    for (int t = 4; t < 4 * Years(); ++t) {
      const int p = t / 4 - 1;
      // Kept quarters are told by the target's volume and not by its index, as the volume decides
      // whether the origin is written at all.
      if (!Get(T, 'Q', FrequencyQuarter, t).Ok) {
        kept[std::size_t(t)] = true;
        quarter[std::size_t(t)] = ChainKnown(ChainStale);
        continue;
      }
      // The target's quarter at previous-year prices, less the other origins'. For b in 2012-Q1:
      // 1.0090322581 / (170 / 175) x 231.88 / 4 = 60.214, less 96.34 x 1.10 = 105.974, gives
      // -45.76. With b's sign that is an index of 45.76 / 179.52 x 4 x 204 / 196 = 1.06122 and a
      // level of 1.06122 x 196 / 4 = 52.
      const TChainValue v = Get(T, 'I', FrequencyQuarter, t) / Get(T, 'I', FrequencyYear, p) *
                                Get(T, 'N', FrequencyYear, p) / ChainKnown(4) -
                            WeightedSum(o, t);
      const TChainValue index = sign * v / Get(origin, 'N', FrequencyYear, p) * ChainKnown(4) *
                                Get(origin, 'I', FrequencyYear, p);
      quarter[std::size_t(t)] = index * c0 / ChainKnown(4);
    }
    ExpectCells(origin, year, quarter, kept);
  }
}

// Every cell of the long items: validity, and the bits of each valid value.
std::vector<std::pair<bool, std::uint64_t>> ChainLongCells(const TSeriesPackageList& AItems) {
  std::vector<std::pair<bool, std::uint64_t>> cells;
  for (qsizetype i = 0; i < AItems.Count(); ++i) {
    const TSeriesPackage* item = AItems.Packages(i);
    for (qsizetype s = 0; s < item->SeriesCount(); ++s) {
      const TCellView view = ViewOf(item->Series(s));
      // An invalid cell is listed with 0 for its bits, so whatever number it may still hold does
      // not count. Comparing bits leaves no tolerance, and even 0 and -0 differ.
      for (int t = 0; t < view.N; ++t)
        cells.emplace_back(view.Ok(t), view.Ok(t) ? std::bit_cast<std::uint64_t>(view.At(t)) : 0);
    }
  }
  return cells;
}

// Both directions in one call leave every cell as the two calls in turn do, bit for bit: with
// either method, the disaggregated origin once or twice among the terms or beside a term of its
// own package, an origin among the target's own series, and a project whose base year is not the
// target's.
TEST_F(ChainLinkGapTest, AggregatingAndDisaggregatingInOneCallLeavesWhatTheCallsInTurnLeave) {
  enum class TPlace { Once, Twice, BesideItsPackage };
  for (const int method : {1, 2})
    for (const int projectBase : {BaseYear, BaseYear + 3})
      for (const TChainGapCase& c : ChainGapCases)
        for (const TPlace place : {TPlace::Once, TPlace::Twice, TPlace::BesideItsPackage}) {
          SCOPED_TRACE(testing::Message()
                       << c.Name << ", method " << method << ", project base year " << projectBase
                       << ", place " << int(place));
          // With a project base three years later, the aggregation still chains from the packages'
          // base year while the disaggregation chains from the project's, so the combined call has
          // to handle two bases at once.
          FProject.BaseYear = projectBase;
          const auto run = [&](bool ATogether) {
            // Items are built anew for each way of running, since a run overwrites volumes that
            // the other needs as inputs.
            BuildLongItems(c, method);
            const int o = c.Disaggregated;
            TCSATypeBundle* origin = FOrigins[std::size_t(o)]->BundleUA();
            std::vector<TChainTerm> terms = LongTerms();
            // The origin then occurs twice, with its own sign and once more with -1.
            if (place == TPlace::Twice) terms.push_back({origin, -1});
            // The term after the origin, counted round from 9 to 0, is pointed at the
            // calendar-adjusted bundle of the origin's package. The run thus reads one bundle of a
            // package while it writes the other, and the two must not be confused.
            if (place == TPlace::BesideItsPackage)
              terms[std::size_t((o + 1) % Origins)].Bundle = FOrigins[std::size_t(o)]->BundleCA();
            if (ATogether) {
              EXPECT_TRUE(ChainLinkAggregateAndDisaggregate(FLongTarget->BundleUA(), terms, origin,
                                                            FrequencyQuarter, FLongSpan.get()));
            } else {
              ChainLinkAggregate(FLongTarget->BundleUA(), terms, FrequencyQuarter, FLongSpan.get());
              EXPECT_TRUE(ChainLinkDisaggregate(FLongTarget->BundleUA(), terms, origin,
                                                FrequencyQuarter, FLongSpan.get()));
            }
            return ChainLongCells(*FLongItems);
          };
          const std::vector<std::pair<bool, std::uint64_t>> inTurn = run(false);
          const std::vector<std::pair<bool, std::uint64_t>> together = run(true);
          // The sizes must agree before the contents are compared. Both lists follow packages,
          // series and periods in the same order, so equal positions mean the same cell.
          ASSERT_EQ(together.size(), inTurn.size());
          EXPECT_TRUE(together == inTurn);
        }
}

// What a chain-link keeps for its work grows with the terms by little more than their series'
// addresses: their cells and look-ups are held for a few terms at a time, not for all of them.
TEST_F(ChainLinkGapTest, WorkArraysHoldLittleMorePerTermThanItsSeries) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator does not count what is held";
#endif
  BuildLongItems(ChainGapCases[0]);
  const std::vector<TChainTerm> origins = LongTerms();
  std::vector<TChainTerm> terms;
  // 400 copies of the ten origins make 4000 terms. They all share the same ten bundles, so the
  // terms grow in number without more series being created.
  for (int copy = 0; copy < 400; ++copy)
    terms.insert(terms.end(), origins.begin(), origins.end());
  const auto held = [] {
    const struct mallinfo2 info = mallinfo2();
    // Adds the bytes in use in the allocator's arena to those in blocks mapped separately, since
    // large arrays may be placed in either.
    return info.uordblks + info.hblkhd;
  };
  // Taken after the items and the terms exist, so the difference covers only what the call itself
  // keeps.
  const std::size_t before = held();
  ChainLinkAggregate(FLongTarget->BundleUA(), terms, FrequencyQuarter, FLongSpan.get());
  // Measured after the call has returned, so it shows what stays allocated. The limit is 4000 x 80
  // = 320,000 bytes. Subtracting the smaller of the two figures gives 0 when memory was released,
  // where the plain unsigned difference would wrap round to a huge number.
  const std::size_t after = held();
  // Each term: its bundle, its sign and the addresses of its series.
  EXPECT_LE(after - std::min(after, before), terms.size() * 80);
}

} // namespace
