#include "analysis/equations/vqn_ChainLink.h"

#include "FakeTimeData.h"

#include "core/system/vqn_Services.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The worked table: T = a - b (b an inverse term), base year 2010, yearly data 2009 to 2012 and
// quarters 2010 to 2012, computed over the span 2009 to 2012 of an axis from 2007 to 2014. Every
// nominal value is volume x yearly price; the target's nominal values are a's minus b's.
struct TChainYear {
  int Year;
  double VolumeA, PriceA, VolumeB, PriceB;
};
const TChainYear ChainYears[] = {
    {2009, 329, 1.01, 182, 0.99},
    {2010, 371, 1.00, 196, 1.00},
    {2011, 374, 1.10, 204, 0.88},
    {2012, 408.82, 1.15, 225, 0.90},
};
struct TChainQuarters {
  int Year;
  double A[4], B[4];
};
const TChainQuarters ChainQuarters[] = {
    {2010, {90, 92, 94, 95}, {47, 48, 50, 51}},
    {2011, {90, 92, 95, 97}, {49, 50, 52, 53}},
    {2012, {96.34, 97.12, 106.48, 108.88}, {52, 50, 60, 63}},
};
// What the computed series hold before a run, in and outside the span.
constexpr double ChainStale = 999;

class TChainProject : public IProjectAgent, public IProjectManager {
public:
  int GetProjectIndex() const override { return 0; }
  int GetBaseYear() const override { return BaseYear; }
  int GetCSAMethod() const override { return 4; }
  int GetPAMethod() const override { return 2; }
  const TTimeSpan* GetTotalSpan() const override { return nullptr; }
  const TTimeSpan* GetExAnteSpan() const override { return nullptr; }
  bool GetLoaded() const override { return true; }
  int ActiveProjectIndex() const override { return 0; }
  int ProjectCount() const override { return 1; }
  IProjectAgent* ProjectAgent(int AIndex) const override {
    return AIndex == 0 ? const_cast<TChainProject*>(this) : nullptr;
  }
  IProjectAgent* ActiveProjectAgent() const override { return ProjectAgent(0); }

  int BaseYear{2010};
};

// One cell of an item: 'T', 'a' or 'b'; 'N' nominal, 'Q' volume level, 'I' volume index, 'P'
// price index; a time code "2012" or "2012-Q3".
struct TChainCell {
  char Item;
  char Kind;
  const char* Code;
  double Value; // NA: missing
};

enum class TChainRunKind { Aggregate, Disaggregate };

struct TChainCase {
  const char* Name;
  TChainRunKind Run;
  int PAMethod;
  int ProjectBaseYear;
  bool IgnoreNA;
  std::vector<TChainCell> Changes; // made to the worked table's inputs first
  std::vector<TChainCell> Expected;
};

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
     {{'T', 'Q', "2009", 147.3363037582}, {'T', 'Q', "2012", 184.5322580645}, {'T', 'Q', "2012-Q1", 44.1451612903}}},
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
     {{'T', 'Q', "2010", -196}, {'T', 'Q', "2011", NA}, {'T', 'Q', "2012", NA}, {'T', 'P', "2011", NA}}},
    {"a missing nominal value of an origin breaks the link of its year",
     TChainRunKind::Aggregate,
     2,
     2010,
     false,
     {{'a', 'N', "2010", NA}},
     {{'T', 'Q', "2009", 147.3363037582}, {'T', 'Q', "2010", 175}, {'T', 'Q', "2011", NA}, {'T', 'Q', "2012", NA}}},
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
    {"a missing quarter of another origin leaves that quarter missing",
     TChainRunKind::Disaggregate,
     2,
     2010,
     false,
     {{'a', 'Q', "2012-Q2", NA}},
     {{'b', 'Q', "2012-Q1", 52}, {'b', 'Q', "2012-Q2", NA}, {'b', 'Q', "2012-Q3", 60}, {'b', 'Q', "2012", 225}}},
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
     {{'b', 'Q', "2009", 182}, {'b', 'Q', "2012-Q2", 50}, {'b', 'P', "2011", 0.88}, {'b', 'I', "2012", 225.0 / 196}}},
};

class ChainLinkTest : public TTimeDataTest {
protected:
  void SetUp() override {
    TTimeDataTest::SetUp();
    FAxis->SetTotalSpan(EncodeDate(2007, 1, 1), EncodeDate(2014, 12, 31));
    FSpan = std::make_unique<TTimeSpan>(nullptr, 20, FAxis.get());
    FSpan->SetSpan(2009, 2012);
    Settings().FTimeDataType = 1;
    Settings().FDefSeriesType = SeriesTypeVolume;
    Settings().FTopFrequency = FrequencyQuarter;
    Services().ProjectManager = &FProject;
  }
  void TearDown() override {
    FItems.reset();
    FSpan.reset();
    TTimeDataTest::TearDown();
  }

  // Fresh items T, a and b holding the worked table; T's volumes, indices and prices hold stale
  // values.
  void BuildItems(int APAMethod) {
    FItems = std::make_unique<TSeriesPackageList>(FHost.get());
    for (TSeriesPackage** slot : {&FTarget, &FA, &FB}) {
      TSeriesPackage* item = *slot = FItems->AddPackage();
      item->AssignProject({2010, 4, APAMethod});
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
      const TChainYear& y = *std::find_if(std::begin(ChainYears), std::end(ChainYears),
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
    MakeStale(FTarget);
  }

  // Every volume level, volume index and price index of the item holds the stale value.
  void MakeStale(TSeriesPackage* AItem) {
    for (int f : {FrequencyYear, FrequencyQuarter})
      for (char kind : {'Q', 'I', 'P'}) {
        TSeries* series = SeriesOf(AItem, kind, f);
        for (int t = 0; t < series->Count(); ++t) series->Cells(t).SetValue(ChainStale);
      }
  }

  std::vector<TChainTerm> Terms() const { return {{FA->BundleUA(), 1}, {FB->BundleUA(), -1}}; }

  static TSeries* SeriesOf(const TSeriesPackage* AItem, char AKind, int AFrequency) {
    switch (AKind) {
    case 'N':
      return AItem->FetchSeries(CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs, AFrequency, {});
    case 'Q':
      return AItem->FetchSeries(CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeAbs, AFrequency, {});
    case 'I':
      return AItem->FetchSeries(CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeIndex, AFrequency, {});
    default:
      return AItem->FetchSeries(CSATypeUnadjusted, SeriesTypePrice, DisplayTypeIndex, AFrequency, {});
    }
  }
  TSeriesCell CellOf(char AItem, char AKind, const QString& ACode) const {
    const TSeriesPackage* item = AItem == 'T' ? FTarget : (AItem == 'a' ? FA : FB);
    const int year = ACode.left(4).toInt();
    const int frequency = ACode.size() > 4 ? FrequencyQuarter : FrequencyYear;
    const int index = FAxis->YearToTimeIndex(year, frequency) + (ACode.size() > 4 ? ACode.right(1).toInt() - 1 : 0);
    TSeries* series = SeriesOf(item, AKind, frequency);
    EXPECT_TRUE(series);
    return series ? series->Cells(index) : TSeriesCell();
  }
  void SetCell(char AItem, char AKind, const QString& ACode, double AValue) {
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
    Settings().FIgnoreNACalc = c.IgnoreNA;
    FProject.BaseYear = c.ProjectBaseYear;
    BuildItems(c.PAMethod);
    for (const TChainCell& change : c.Changes) SetCell(change.Item, change.Kind, QLatin1String(change.Code), change.Value);
    ChainLinkAggregate(FTarget->BundleUA(), Terms(), FrequencyQuarter, FSpan.get());
    if (c.Run == TChainRunKind::Disaggregate) {
      MakeStale(FB);
      ASSERT_TRUE(ChainLinkDisaggregate(FTarget->BundleUA(), Terms(), FB->BundleUA(), FrequencyQuarter, FSpan.get()));
    }
    for (const TChainCell& cell : c.Expected) {
      SCOPED_TRACE(std::string(1, cell.Item) + ' ' + cell.Kind + ' ' + cell.Code);
      EXPECT_TRUE(CellIs(CellOf(cell.Item, cell.Kind, QLatin1String(cell.Code)), cell.Value, 1e-9));
    }
  }
}

TEST_F(ChainLinkTest, TheQuartersOfTheTargetAddUpToItsYear) {
  BuildItems(2);
  ChainLinkAggregate(FTarget->BundleUA(), Terms(), FrequencyQuarter, FSpan.get());
  for (int year : {2010, 2011, 2012}) {
    SCOPED_TRACE(year);
    double sum = 0;
    for (int q = 1; q <= 4; ++q) sum += CellOf('T', 'Q', QStringLiteral("%1-Q%2").arg(year).arg(q)).Value();
    EXPECT_NEAR(sum, CellOf('T', 'Q', QString::number(year)).Value(), 1e-9);
  }
}

TEST_F(ChainLinkTest, DisaggregationNeedsAnOriginAmongTheTermsAndAnActiveProject) {
  BuildItems(2);
  ChainLinkAggregate(FTarget->BundleUA(), Terms(), FrequencyQuarter, FSpan.get());
  MakeStale(FB);
  const std::vector<TChainTerm> withoutB{{FA->BundleUA(), 1}};
  EXPECT_FALSE(ChainLinkDisaggregate(FTarget->BundleUA(), withoutB, FB->BundleUA(), FrequencyQuarter, FSpan.get()));
  Services().ProjectManager = nullptr;
  EXPECT_FALSE(ChainLinkDisaggregate(FTarget->BundleUA(), Terms(), FB->BundleUA(), FrequencyQuarter, FSpan.get()));
  EXPECT_TRUE(CellIs(CellOf('b', 'Q', QStringLiteral("2012")), ChainStale));
  EXPECT_TRUE(CellIs(CellOf('b', 'Q', QStringLiteral("2012-Q1")), ChainStale));
}

} // namespace
