// Builds the full series package of N items with monthly data from 1960 to 2030 and derives every
// display type, CSA type and lower frequency. Options: --items=N (1000), --iterations=K.
#include "all_Text.h"
#include "vqn_Services.h"
#include "vqn_TimeAxis.h"
#include "vqn_TimeData.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

int ItemCount = 1000;
int IterationCount = 0;

class TFixedClock : public IClock {
public:
  TDateTime Now() const override { return EncodeDate(2029, 6, 15); }
};

// An item with nominal, volume and price series (absolute nominal and volume, price indices),
// monthly top frequency, multiplicative adjustment, chain-linked volumes.
class TBenchHost : public ITimeDataHost {
public:
  explicit TBenchHost(TTimeAxis* AAxis) : FAxis(AAxis) {
    FSettings.FTimeDataType = 1;
    FSettings.FDefSeriesType = SeriesTypeVolume;
    FSettings.FTopFrequency = FrequencyMonth;
  }
  const TTimeDataSettings& TimeDataSettings() const override { return FSettings; }
  TTimeAxis* TimeAxis() const override { return FAxis; }
  void ReportFailed(const QString& AText, const QString&) const override {
    std::fprintf(stderr, "failure: %s\n", qPrintable(AText));
  }
  bool ProjectExAnteBegDate(int, TDateTime& ADate) const override {
    ADate = FAxis->ForecastDate();
    return true;
  }

private:
  TTimeDataSettings FSettings;
  TTimeAxis* FAxis{nullptr};
};

struct TItem {
  std::unique_ptr<TSeriesPackageList> Packages;
};

// What the item's time data does when it builds its package for a project.
TSeriesPackage* BuildPackage(TSeriesPackageList* AList, int AItem) {
  TSeriesPackage* package = AList->AddPackage();
  package->AssignProject({2015, 4, 2});
  const QString item = QString::number(AItem);
  for (int d : {0, 1, 2, 3, 4, 5, 6}) package->CreateCSASeries(item, SeriesTypeNominal, d, QString());
  for (int d : {0, 1, 2, 3, 4}) package->CreateCSASeries(item, SeriesTypeVolume, d, QString());
  for (int d : {1, 2, 3, 4}) package->CreateCSASeries(item, SeriesTypePrice, d, QString());
  package->CreateCSAFactors(item, CSATypeSeasonal, SeriesTypeVolume);
  package->CreateCSAFactors(item, CSATypeSeasonal, SeriesTypePrice);
  package->CreateCSAFactors(item, CSATypeCalendar, SeriesTypeVolume);
  package->Build();
  return package;
}

// Monthly unadjusted nominal levels and volume index, and seasonal and calendar factors.
void FillData(TSeriesPackage* APackage, int AItem) {
  TCSATypeBundle* unadjusted = APackage->BundleUA();
  TSeries* nominal = unadjusted->ValNom()->Abs()->Month();
  TSeries* volume = unadjusted->ValVol()->Idx()->Month();
  TSeries* seasonalVolume = APackage->SAFactorVol();
  TSeries* seasonalPrice = APackage->SAFactorPrc();
  TSeries* calendar = APackage->CAFactorVol();
  const double growth = 1.0 + 0.001 * (AItem % 7 + 1);
  double level = 100.0 + AItem % 13;
  double index = 0.5;
  for (int t = 0; t < nominal->Count(); ++t) {
    const int month = t % 12;
    const double season = 1.0 + 0.05 * std::sin(month * 0.5235987755982988);
    level *= growth;
    index *= 1.0 + 0.0015;
    nominal->Cells(t).SetValue(level * season);
    volume->Cells(t).SetValue(index * season);
    seasonalVolume->Cells(t).SetValue(season);
    seasonalPrice->Cells(t).SetValue(1.0 + 0.01 * std::cos(month * 0.5235987755982988));
    calendar->Cells(t).SetValue(1.0 + 0.002 * ((t * 7) % 5 - 2));
  }
}

void Derive(TSeriesPackage* APackage, const TTimeSpan* ATotal) {
  APackage->BundleUA()->CalcDevelopFrequency(FrequencyMonth, ATotal);
  for (int c : {CSATypeCalendar, CSATypeSeasonal, CSATypeFull})
    APackage->BundleByCSAType(c)->CalcFromCSAType(CSATypeUnadjusted, ATotal);
}

long PeakRSSKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BuildAndDerive(benchmark::State& AState) {
  TFixedClock clock;
  TServices services;
  services.Clock = &clock;
  const TScopedServices scope(services);
  TTimeAxis axis;
  axis.SetTotalSpan(EncodeDate(1960, 1, 1), EncodeDate(2030, 12, 31));
  axis.SetForecastDate(EncodeDate(2025, 1, 1));
  TBenchHost host(&axis);
  const int items = int(AState.range(0));
  double cells = 0, cellBytes = 0;
  for (auto _ : AState) {
    const long rssBefore = PeakRSSKiB();
    std::vector<TItem> built(static_cast<std::size_t>(items));
    using TClock = std::chrono::steady_clock;
    TClock::duration building{}, deriving{};
    for (int i = 0; i < items; ++i) {
      const auto start = TClock::now();
      built[std::size_t(i)].Packages = std::make_unique<TSeriesPackageList>(&host);
      TSeriesPackage* package = BuildPackage(built[std::size_t(i)].Packages.get(), i);
      FillData(package, i);
      const auto filled = TClock::now();
      Derive(package, axis.TotalSpan());
      building += filled - start;
      deriving += TClock::now() - filled;
    }
    AState.PauseTiming();
    cells = cellBytes = 0;
    for (const TItem& item : built) {
      const TSeriesPackage* package = item.Packages->Packages(0);
      for (qsizetype s = 0; s < package->SeriesCount(); ++s) {
        cells += package->Series(s)->Count();
        cellBytes += double(package->Series(s)->CellMemory());
      }
    }
    benchmark::DoNotOptimize(built.data());
    AState.counters["peak_rss_growth_MiB"] = double(PeakRSSKiB() - rssBefore) / 1024;
    AState.counters["build_ms"] = std::chrono::duration<double, std::milli>(building).count();
    AState.counters["derive_ms"] = std::chrono::duration<double, std::milli>(deriving).count();
    built.clear();
    AState.ResumeTiming();
  }
  AState.counters["items"] = items;
  AState.counters["cells"] = cells;
  AState.counters["cell_bytes_per_cell"] = cells > 0 ? cellBytes / cells : 0;
  AState.counters["peak_rss_MiB"] = double(PeakRSSKiB()) / 1024;
  AState.counters["peak_rss_bytes_per_cell"] = cells > 0 ? double(PeakRSSKiB()) * 1024 / cells : 0;
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--items=", 8) == 0) ItemCount = std::atoi(argv[i] + 8);
    else if (std::strncmp(argv[i], "--iterations=", 13) == 0) IterationCount = std::atoi(argv[i] + 13);
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 1;
    }
  }
  auto* bench = benchmark::RegisterBenchmark("BuildAndDerive", BuildAndDerive)
                    ->Arg(ItemCount)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
  if (IterationCount > 0) bench->Iterations(IterationCount);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
