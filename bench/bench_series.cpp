// Builds the full series package of N items with monthly data from 1960 to 2030 and derives every
// display type, CSA type and lower frequency; then runs the pandas program that does the same work
// (the peer) on the same sizes, one after the other, prints both times and their ratio, and checks
// sample cells of ours against the peer's.
//   bench_series [--items=1000,10000] [--repeat=3] [--settle=3] [--peer=FILE]
//   [--python=/usr/bin/python3]
//                [--no-peer]
// Each size runs --repeat times, ours and the peer taking turns at going first; the table shows the
// median time of each side with the fastest and slowest run, and the ratio of the medians. Like the
// peer, each of our runs is a process of its own (this program with --run-ours=N), so that no run
// finds memory that an earlier one left mapped, and each peak memory is that run's own. Every run
// starts after a pause of --settle seconds: on a virtual machine that hands freed memory back to
// its host, memory that the run before has just freed is much cheaper to touch again, which would
// favour whichever side comes second. Both sides keep every series they compute to the end of the
// run; ours also keeps each series' object (key, name, links), the peer only its arrays. Ours puts
// off rates and differences until they are first read, and the peer computes every series, so ours
// reads every series of every package inside its timed run: both sides do the same work. The bytes
// per cell count the cells of the series that hold cells, which after that read are all of them (a
// run where some are not says so and fails). Beside the time of the work, each side's CPU time is
// shown: user and system time of all threads of the whole process (start, imports and work alike),
// so that threads working beside the main one count too. Exit code: 0 when every sample cell
// matches, 1 on a mismatch or failure, 77 when the peer cannot run (no script or no pandas).
#include "BenchMeasures.h"

#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#ifndef PEMLA_BENCH_PEERS
#define PEMLA_BENCH_PEERS ""
#endif

namespace {

constexpr int ExitSkipped = 77;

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

// What the item's time data does when it builds its package for a project.
TSeriesPackage* BuildPackage(TSeriesPackageList* AList, int AItem) {
  TSeriesPackage* package = AList->AddPackage();
  package->AssignProject({2015, 4, 2});
  const QString item = QString::number(AItem);
  for (int d : {0, 1, 2, 3, 4, 5, 6})
    package->CreateCSASeries(item, SeriesTypeNominal, d, QString());
  for (int d : {0, 1, 2, 3, 4})
    package->CreateCSASeries(item, SeriesTypeVolume, d, QString());
  for (int d : {1, 2, 3, 4})
    package->CreateCSASeries(item, SeriesTypePrice, d, QString());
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
  // What was put off until first read is computed now, as the peer computes every series.
  for (qsizetype s = 0; s < APackage->SeriesCount(); ++s)
    APackage->Series(s)->Settle();
}

// One sample cell of item 1: CSA type, series type, display type, frequency and time index; the
// same cells the peer prints.
// The seasonally adjusted bundle writes its yearly results into the unadjusted yearly series, so
// the bundles computed after it chain-link and index on the unadjusted base-year level as it stands
// then; the peer keeps the sum of the unadjusted months for that. The cells that read it are
// compared after scaling ours by the ratio of the two levels: chain-linked levels grow with it
// (power 1), indices on it shrink (power -1).
struct TSample {
  int CSAType, SeriesType, DisplayType, Frequency, TimeIndex;
  int BaseLevelPower;
};
const TSample Samples[] = {{0, 1, 0, 0, 55, 0},  {0, 2, 1, 2, 200, 0}, {2, 2, 1, 3, 600, 0},
                           {1, 3, 1, 3, 600, 0}, {3, 1, 0, 2, 150, 0}, {3, 2, 4, 1, 100, 0},
                           {2, 1, 1, 0, 60, -1}, {1, 1, 3, 2, 250, 0}, {0, 3, 2, 3, 400, 0},
                           {3, 1, 6, 3, 700, 0}, {3, 2, 0, 3, 300, 1}, {2, 3, 4, 2, 120, 0}};
constexpr int BaseYear = 2015;
constexpr int SampleCount = int(sizeof(Samples) / sizeof(Samples[0]));

QString SampleKey(const TSample& ASample) {
  return QStringLiteral("csa %1 type %2 display %3 freq %4 t %5")
      .arg(ASample.CSAType)
      .arg(ASample.SeriesType)
      .arg(ASample.DisplayType)
      .arg(ASample.Frequency)
      .arg(ASample.TimeIndex);
}

struct TResult {
  double Seconds{0};
  double CPUSeconds{0}; // the whole process, all threads
  double BuildSeconds{0};
  double DeriveSeconds{0};
  double Cells{0};
  double HeldCells{0}; // the cells of the series that hold cells
  double CellBytes{0};
  double PeakRSSBytes{0};
  std::vector<double> Samples; // NaN for a missing cell
  // Sum of the unadjusted monthly nominal levels of the base year over the yearly level as it
  // stands.
  double BaseLevelRatio{std::nan("")};
};

// User and system time of the child processes waited for so far.
double ChildrenCPUSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& ATime) {
    return double(ATime.tv_sec) + double(ATime.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double PeakRSSBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) * 1024;
}

TResult RunOurs(int AItems) {
  TFixedClock clock;
  TServices services;
  services.Clock = &clock;
  const TScopedServices scope(services);
  TTimeAxis axis;
  axis.SetTotalSpan(EncodeDate(1960, 1, 1), EncodeDate(2030, 12, 31));
  axis.SetForecastDate(EncodeDate(2025, 1, 1));
  TBenchHost host(&axis);

  TResult result;
  std::vector<std::unique_ptr<TSeriesPackageList>> items(static_cast<std::size_t>(AItems));
  using TClock = std::chrono::steady_clock;
  TClock::duration building{}, deriving{};
  const auto start = TClock::now();
  for (int i = 0; i < AItems; ++i) {
    const auto begin = TClock::now();
    items[std::size_t(i)] = std::make_unique<TSeriesPackageList>(&host);
    TSeriesPackage* package = BuildPackage(items[std::size_t(i)].get(), i);
    FillData(package, i);
    const auto filled = TClock::now();
    Derive(package, axis.TotalSpan());
    building += filled - begin;
    deriving += TClock::now() - filled;
  }
  result.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
  result.BuildSeconds = std::chrono::duration<double>(building).count();
  result.DeriveSeconds = std::chrono::duration<double>(deriving).count();
  result.PeakRSSBytes = PeakRSSBytes();
  for (const auto& item : items) {
    const TSeriesPackage* package = item->Packages(0);
    for (qsizetype s = 0; s < package->SeriesCount(); ++s) {
      const TSeries* series = package->Series(s);
      result.Cells += series->Count();
      result.CellBytes += double(series->CellMemory());
      if (series->CellMemory() > 0) result.HeldCells += series->Count();
    }
  }
  const TSeriesPackage* sample = items[std::size_t(std::min(1, AItems - 1))]->Packages(0);
  TSeries* months = sample->FetchSeries(CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs,
                                        FrequencyMonth, QString());
  TSeries* years = sample->FetchSeries(CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs,
                                       FrequencyYear, QString());
  TValueObject monthSum, yearLevel;
  months->CalcYearSum(BaseYear, &monthSum);
  years->CalcYearSum(BaseYear, &yearLevel);
  if (monthSum.Valid() && yearLevel.Valid() && yearLevel.Value() != 0)
    result.BaseLevelRatio = monthSum.Value() / yearLevel.Value();
  for (const TSample& s : Samples) {
    TSeries* series =
        sample->FetchSeries(s.CSAType, s.SeriesType, s.DisplayType, s.Frequency, QString());
    const TSeriesCell cell = series ? series->Cells(s.TimeIndex) : TSeriesCell();
    result.Samples.push_back(cell.Valid() ? cell.Value() : std::nan(""));
  }
  return result;
}

// One line with every figure of a run, for the parent; %.17g keeps the doubles exact.
void PrintResult(const TResult& AResult) {
  std::printf("ours:");
  for (double value :
       {AResult.Seconds, AResult.BuildSeconds, AResult.DeriveSeconds, AResult.Cells,
        AResult.HeldCells, AResult.CellBytes, AResult.PeakRSSBytes, AResult.BaseLevelRatio})
    std::printf(" %.17g", value);
  for (double value : AResult.Samples)
    std::printf(" %.17g", value);
  std::printf("\n");
}

// Runs ours in a child process; false with AError when it fails.
bool RunOursApart(int AItems, TResult& AResult, QString& AError) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const double cpuBefore = ChildrenCPUSeconds();
  process.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--run-ours=%1").arg(AItems)});
  const bool ended = process.waitForStarted(30000) && process.waitForFinished(-1);
  AResult.CPUSeconds = ChildrenCPUSeconds() - cpuBefore;
  if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    AError = QStringLiteral("our run at %1 items failed").arg(AItems);
    return false;
  }
  const QByteArray output = process.readAllStandardOutput();
  const qsizetype line = output.indexOf("ours:");
  std::vector<double> values;
  if (line >= 0) {
    // strtod reads the "nan" of a missing cell too.
    const QByteArray text = output.mid(line + 5);
    const char* cursor = text.constData();
    for (char* end = nullptr;; cursor = end) {
      const double value = std::strtod(cursor, &end);
      if (end == cursor) break;
      values.push_back(value);
    }
  }
  constexpr std::size_t Figures = 8;
  if (values.size() != Figures + SampleCount) {
    AError = QStringLiteral("no result line in our run's output");
    return false;
  }
  AResult.Seconds = values[0];
  AResult.BuildSeconds = values[1];
  AResult.DeriveSeconds = values[2];
  AResult.Cells = values[3];
  AResult.HeldCells = values[4];
  AResult.CellBytes = values[5];
  AResult.PeakRSSBytes = values[6];
  AResult.BaseLevelRatio = values[7];
  AResult.Samples.assign(values.begin() + Figures, values.end());
  return true;
}

struct TPeerResult {
  bool Ran{false};
  QString Error;
  double Seconds{0};
  double CPUSeconds{0};
  double Cells{0};
  double PeakRSSBytes{0};
  std::vector<double> Samples;
};

TPeerResult RunPeer(const QString& APython, const QString& AScript, int AItems) {
  TPeerResult result;
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  const double cpuBefore = ChildrenCPUSeconds();
  process.start(APython, {AScript, QString::number(AItems), QStringLiteral("1"),
                          QStringLiteral("2030"), QStringLiteral("--dump")});
  if (!process.waitForStarted(30000)) {
    result.Error = QStringLiteral("cannot start ") + APython;
    return result;
  }
  process.waitForFinished(-1);
  result.CPUSeconds = ChildrenCPUSeconds() - cpuBefore;
  const QString output = QString::fromUtf8(process.readAllStandardOutput());
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    result.Error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return result;
  }
  result.Samples.assign(SampleCount, std::nan(""));
  for (const QString& line : output.split(QLatin1Char('\n'))) {
    for (int i = 0; i < SampleCount; ++i) {
      const QString key = SampleKey(Samples[i]) + QStringLiteral(": ");
      if (line.startsWith(key)) result.Samples[std::size_t(i)] = line.mid(key.size()).toDouble();
    }
    static const QRegularExpression summary(QStringLiteral(
        "total ([0-9.]+) s .* for ([0-9.]+) M stored cells .* peak RSS ([0-9.]+) MiB"));
    const QRegularExpressionMatch match = summary.match(line);
    if (match.hasMatch()) {
      result.Ran = true;
      result.Seconds = match.captured(1).toDouble();
      result.Cells = match.captured(2).toDouble() * 1e6;
      result.PeakRSSBytes = match.captured(3).toDouble() * 1048576;
    }
  }
  if (!result.Ran) result.Error = QStringLiteral("no summary line in the peer's output");
  return result;
}

bool Matches(double AOurs, double APeer) {
  if (std::isnan(AOurs) || std::isnan(APeer)) return std::isnan(AOurs) && std::isnan(APeer);
  // The peer prints ten significant digits.
  return std::fabs(AOurs - APeer) <= 1e-9 * std::max(std::fabs(APeer), 1e-6);
}

// Sorts the runs by time and returns the median one (the faster of the two middle runs of an even
// number).
template <class TRun> const TRun& MedianRun(std::vector<TRun>& ARuns) {
  std::sort(ARuns.begin(), ARuns.end(),
            [](const TRun& A, const TRun& B) { return A.Seconds < B.Seconds; });
  return ARuns[(ARuns.size() - 1) / 2];
}

QString DefaultPeer() {
  const QString dir = QString::fromUtf8(PEMLA_BENCH_PEERS);
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/pandas_series_package.py");
}

} // namespace

int main(int argc, char** argv) {
  // A run of ours needs no application object: the process counts only what the work needs.
  if (argc == 2 && std::strncmp(argv[1], "--run-ours=", 11) == 0) {
    const int items = std::atoi(argv[1] + 11);
    if (items < 1) return 1;
    PrintResult(RunOurs(items));
    return 0;
  }
  const QCoreApplication application(argc, argv);
  std::vector<int> sizes{1000, 10000};
  int repeat = 3;
  double settle = 3;
  QString peer = DefaultPeer();
  QString python = QStringLiteral("/usr/bin/python3");
  bool withPeer = true;
  for (const QString& argument : QCoreApplication::arguments().mid(1)) {
    if (argument.startsWith(QStringLiteral("--items="))) {
      sizes.clear();
      for (const QString& size : argument.mid(8).split(QLatin1Char(',')))
        sizes.push_back(size.toInt());
    } else if (argument.startsWith(QStringLiteral("--repeat="))) {
      repeat = argument.mid(9).toInt();
    } else if (argument.startsWith(QStringLiteral("--settle="))) {
      settle = argument.mid(9).toDouble();
    } else if (argument.startsWith(QStringLiteral("--peer="))) {
      peer = argument.mid(7);
    } else if (argument.startsWith(QStringLiteral("--python="))) {
      python = argument.mid(9);
    } else if (argument == QStringLiteral("--no-peer")) {
      withPeer = false;
    } else {
      std::fprintf(stderr, "unknown option %s\n", qPrintable(argument));
      return 1;
    }
  }
  if (repeat < 1 || settle < 0 ||
      std::any_of(sizes.begin(), sizes.end(), [](int ASize) { return ASize < 1; })) {
    std::fprintf(stderr, "--items and --repeat need positive numbers, --settle none below 0\n");
    return 1;
  }
  // Smallest first: the table reads in order of size.
  std::sort(sizes.begin(), sizes.end());
  if (withPeer && !QFileInfo(peer).isFile()) {
    std::fprintf(stderr, "peer not found: %s (give it with --peer=FILE, or run with --no-peer)\n",
                 qPrintable(peer));
    return ExitSkipped;
  }

  std::printf("%8s %22s %22s %7s %9s %9s %7s %12s %12s %10s %10s %9s\n", "items",
              "ours s (min-max)", "peer s (min-max)", "ratio", "ours CPU", "peer CPU", "ratio",
              "ours ms/item", "cells", "ours B/cell", "peer B/cell", "samples");
  bool allMatch = true;
  TGrowth growth;
  const auto pause = [settle] {
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  };
  for (int items : sizes) {
    std::vector<TResult> ours;
    std::vector<TPeerResult> theirs;
    for (int run = 0; run < repeat; ++run) {
      const auto runOurs = [&] {
        pause();
        TResult result;
        QString error;
        if (!RunOursApart(items, result, error)) {
          std::fprintf(stderr, "%s\n", qPrintable(error));
          return false;
        }
        ours.push_back(std::move(result));
        return true;
      };
      if (run % 2 == 0 && !runOurs()) return 1;
      if (withPeer) {
        pause();
        TPeerResult result = RunPeer(python, peer, items);
        if (!result.Ran) {
          std::fprintf(stderr, "peer failed at %d items: %s\n", items, qPrintable(result.Error));
          return result.Error.contains(QStringLiteral("No module named")) ? ExitSkipped : 1;
        }
        theirs.push_back(std::move(result));
      }
      if (run % 2 == 1 && !runOurs()) return 1;
    }
    const TResult& median = MedianRun(ours);
    // Every run of ours is checked against the peer's first: both compute the same numbers each
    // time.
    int matched = 0;
    for (int i = 0; withPeer && i < SampleCount; ++i) {
      bool same = true;
      for (const TResult& run : ours) {
        const double value =
            run.Samples[std::size_t(i)] * std::pow(run.BaseLevelRatio, Samples[i].BaseLevelPower);
        if (Matches(value, theirs.front().Samples[std::size_t(i)])) continue;
        same = false;
        std::printf("  mismatch at %d items, %s: ours %.10g, peer %.10g\n", items,
                    qPrintable(SampleKey(Samples[i])), value,
                    theirs.front().Samples[std::size_t(i)]);
        break;
      }
      matched += same ? 1 : 0;
      allMatch = allMatch && same;
    }
    if (withPeer && std::fabs(median.Cells - theirs.front().Cells) > 500) {
      allMatch = false;
      std::printf("  cell count differs at %d items: ours %.0f, peer %.0f\n", items, median.Cells,
                  theirs.front().Cells);
    }
    // The median CPU time of each side, apart from the median run by time.
    const auto medianCPU = [](const auto& ARuns) {
      std::vector<double> times;
      for (const auto& run : ARuns)
        times.push_back(run.CPUSeconds);
      std::sort(times.begin(), times.end());
      return times.empty() ? 0.0 : times[(times.size() - 1) / 2];
    };
    const double oursCPU = medianCPU(ours), peerCPU = medianCPU(theirs);
    const TPeerResult* peerMedian = withPeer ? &MedianRun(theirs) : nullptr;
    const auto span = [](double AMedian, double AMin, double AMax) {
      return QStringLiteral("%1 (%2-%3)")
          .arg(AMedian, 0, 'f', 3)
          .arg(AMin, 0, 'f', 3)
          .arg(AMax, 0, 'f', 3);
    };
    growth.Add(items, median.Seconds, oursCPU);
    if (median.HeldCells != median.Cells) {
      allMatch = false;
      std::printf("  %.0f of %.0f cells at %d items were never read\n",
                  median.Cells - median.HeldCells, median.Cells, items);
    }
    std::printf("%8d %22s %22s %7.3f %9.3f %9.3f %7.3f %12.4f %12.0f %10.2f %10.2f %6d/%d\n", items,
                qPrintable(span(median.Seconds, ours.front().Seconds, ours.back().Seconds)),
                peerMedian ? qPrintable(span(peerMedian->Seconds, theirs.front().Seconds,
                                             theirs.back().Seconds))
                           : "-",
                peerMedian ? median.Seconds / peerMedian->Seconds : 0.0, oursCPU, peerCPU,
                peerMedian ? oursCPU / peerCPU : 0.0, 1000 * median.Seconds / items, median.Cells,
                median.PeakRSSBytes / median.HeldCells,
                peerMedian ? peerMedian->PeakRSSBytes / peerMedian->Cells : 0.0, matched,
                withPeer ? SampleCount : 0);
    std::printf("         ours (median run): build and fill %.3f s, derive and read every series "
                "%.3f s; cell storage "
                "%.3f B/cell\n",
                median.BuildSeconds, median.DeriveSeconds, median.CellBytes / median.HeldCells);
    if (peerMedian) {
      const QByteArray what = QStringLiteral("ours/peer at %1 items").arg(items).toUtf8();
      PrintRatios(what.constData(), median.Seconds, oursCPU, peerMedian->Seconds, peerCPU,
                  "at most 0.5");
    }
    std::fflush(stdout);
  }
  std::printf("both sides compute and read every series of every package (rates and differences "
              "included)\n");
  growth.Print("ours", "item");
  PrintLoad();
  if (withPeer)
    std::printf(allMatch ? "every sample cell matches the peer\n"
                         : "SAMPLE CELLS DIFFER FROM THE PEER\n");
  return allMatch ? 0 : 1;
}
