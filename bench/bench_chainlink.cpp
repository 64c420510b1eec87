// Aggregates the volumes of N origin items (default 1,000, 10,000 and 20,000) into one target item,
// chain-linked at previous-year prices over Y years of quarters (default 60), then disaggregates
// the last origin back from the target and the others, both in one call that reads each origin
// once; against a NumPy program that does the same arithmetic on whole arrays
// (peers/chainlink_strong_peer.py, the peer) in the same run, with the older, plainer NumPy program
// (peers/chainlink_peer.py, the old peer) beside it. Every cell that either direction computes is
// compared with each peer's (relative difference at most 1e-9, missing where the peer's is NaN),
// and both the memory the items took and the memory the computation added are set against the bytes
// of the items' cells. The time of ours is at most half the peer's at each size, in wall and CPU
// time, and its time per origin grows at most 1.2 times from the smallest size to the largest: each
// line says whether it is met.
//   bench_chainlink [--origins=1000,10000,20000] [--years=60] [--repeat=3] [--passes=5]
//   [--peer=FILE]
//                   [--old-peer=FILE] [--python=/usr/bin/python3] [--check]
// Each run of ours is a process of its own (this program with --run-ours=FILE), as each run of a
// peer is; the sides take turns at going first. Within a run, ours and the peer alike compute once
// untimed (the warm pass: fresh memory, caches) and then --passes times, each timed alone; a run's
// figure is the median of those passes, and the table shows the median of the runs' figures. The
// inputs are built and the modules imported before the clocks start, on both sides. The old peer
// times its one cold pass, as it always did. --check compares the values of one run at each size
// and reports no timing.
// Exit code: 0 when every cell matches, 1 on a mismatch or failure, 77 when the peer cannot run.
#include "analysis/equations/vqn_ChainLink.h"

#include "BenchMeasures.h"

#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#ifndef PEMLA_CHAINLINK_PEERS
#define PEMLA_CHAINLINK_PEERS "."
#endif

namespace {

constexpr int ExitSkipped = 77;
constexpr int FirstYear = 1966;
int OriginCount = 1000;
int YearCount = 60;
int PassCount = 5;

int BaseIndex() {
  return YearCount / 2;
}

class TFixedClock : public IClock {
public:
  TDateTime Now() const override { return EncodeDate(2029, 6, 15); }
};

class TProject : public IProjectAgent, public IProjectManager {
public:
  int GetProjectIndex() const override { return 0; }
  int GetBaseYear() const override { return FirstYear + BaseIndex(); }
  int GetCSAMethod() const override { return 0; }
  int GetPAMethod() const override { return 2; }
  const TTimeSpan* GetTotalSpan() const override { return nullptr; }
  const TTimeSpan* GetExAnteSpan() const override { return nullptr; }
  bool GetLoaded() const override { return true; }
  int ActiveProjectIndex() const override { return 0; }
  int ProjectCount() const override { return 1; }
  IProjectAgent* ProjectAgent(int AIndex) const override {
    return AIndex == 0 ? const_cast<TProject*>(this) : nullptr;
  }
  IProjectAgent* ActiveProjectAgent() const override { return ProjectAgent(0); }
};

// Value items with quarterly data, volume levels, chain-linked volumes.
class THost : public ITimeDataHost {
public:
  explicit THost(TTimeAxis* AAxis) : FAxis(AAxis) {
    FSettings.FTimeDataType = 1;
    FSettings.FDefSeriesType = SeriesTypeVolume;
    FSettings.FTopFrequency = FrequencyQuarter;
  }
  const TTimeDataSettings& TimeDataSettings() const override { return FSettings; }
  TTimeAxis* TimeAxis() const override { return FAxis; }
  void ReportFailed(const QString& AText, const QString&) const override {
    std::fprintf(stderr, "failure: %s\n", qPrintable(AText));
  }
  bool ProjectExAnteBegDate(int, TDateTime&) const override { return false; }

private:
  TTimeDataSettings FSettings;
  TTimeAxis* FAxis{nullptr};
};

// The series the computation reads and writes: nominal and volume levels, volume and price
// indices, yearly and quarterly; nothing else, as the peer holds nothing else.
const std::pair<int, int> ItemSeries[] = {{SeriesTypeNominal, DisplayTypeAbs},
                                          {SeriesTypeVolume, DisplayTypeAbs},
                                          {SeriesTypeVolume, DisplayTypeIndex},
                                          {SeriesTypePrice, DisplayTypeIndex}};

TSeriesPackage* NewItem(TSeriesPackageList* AList, int AItem) {
  TSeriesPackage* package = AList->AddPackage();
  package->AssignProject({FirstYear + BaseIndex(), 0, 2});
  const QString id = QString::number(AItem);
  for (int f : {FrequencyYear, FrequencyQuarter})
    for (const auto& [type, display] : ItemSeries)
      package->AddSeries(new TSeries(package, id, QString(), type, display, f, package->BaseYear(),
                                     type == SeriesTypeNominal ? 0 : package->PAMethod(), 0, 0));
  package->Build();
  return package;
}

TSeries* SeriesOf(const TSeriesPackage* AItem, int AType, int ADisplay, int AFrequency) {
  return AItem->FetchSeries(CSATypeUnadjusted, AType, ADisplay, AFrequency, QString());
}

void Put(TCellArrays& ACells, int t, double AValue) {
  ACells.Set(t, AValue, !std::isnan(AValue));
}

// The inputs, computed as the peer computes them (the same operations in the same order): origin
// k's quarterly volumes, its yearly volumes as the sums of the quarters, its yearly prices, its
// nominal values as volume x price; the target's nominal values as the signed sums of the origins'.
// Origin 5 misses a quarter three years after the base year, origin 7 the price of the third year.
void FillInputs(TSeriesPackage* ATarget, const std::vector<TSeriesPackage*>& AOrigins) {
  const int years = YearCount, quarters = 4 * YearCount, base = BaseIndex();
  const double season[4] = {-1.5, 0.5, 2.0, -1.0};
  std::vector<double> targetYear(std::size_t(years), 0.0),
      targetQuarter(std::size_t(quarters), 0.0);
  std::vector<double> q(std::size_t(quarters), 0.0), y(std::size_t(years), 0.0),
      p(std::size_t(years), 0.0);
  for (int k = 0; k < int(AOrigins.size()); ++k) {
    for (int t = 0; t < quarters; ++t)
      q[std::size_t(t)] = (40 + k % 23) + (0.05 + 0.01 * (k % 7)) * t + season[t % 4] * (1 + k % 3);
    for (int i = 0; i < years; ++i) {
      const std::size_t t = std::size_t(4 * i);
      y[std::size_t(i)] = ((q[t] + q[t + 1]) + q[t + 2]) + q[t + 3];
      p[std::size_t(i)] = 1 + 0.01 * (i - base) * (1 + k % 4) / 4.0;
    }
    if (AOrigins.size() > 7 && years > base + 3) {
      if (k == 5) q[std::size_t(4 * (base + 3) + 1)] = std::nan("");
      if (k == 7) p[2] = std::nan("");
    }
    const double sign = k % 10 == 9 ? -1.0 : 1.0;
    TCellArrays volumeY =
        SeriesOf(AOrigins[std::size_t(k)], SeriesTypeVolume, DisplayTypeAbs, FrequencyYear)
            ->CellArrays();
    TCellArrays volumeQ =
        SeriesOf(AOrigins[std::size_t(k)], SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter)
            ->CellArrays();
    TCellArrays priceY =
        SeriesOf(AOrigins[std::size_t(k)], SeriesTypePrice, DisplayTypeIndex, FrequencyYear)
            ->CellArrays();
    TCellArrays nominalY =
        SeriesOf(AOrigins[std::size_t(k)], SeriesTypeNominal, DisplayTypeAbs, FrequencyYear)
            ->CellArrays();
    TCellArrays nominalQ =
        SeriesOf(AOrigins[std::size_t(k)], SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter)
            ->CellArrays();
    for (int i = 0; i < years; ++i) {
      const double n = y[std::size_t(i)] * p[std::size_t(i)];
      Put(volumeY, i, y[std::size_t(i)]);
      Put(priceY, i, p[std::size_t(i)]);
      Put(nominalY, i, n);
      targetYear[std::size_t(i)] += sign * n;
    }
    for (int t = 0; t < quarters; ++t) {
      const double n = q[std::size_t(t)] * p[std::size_t(t / 4)];
      Put(volumeQ, t, q[std::size_t(t)]);
      Put(nominalQ, t, n);
      targetQuarter[std::size_t(t)] += sign * n;
    }
  }
  TCellArrays nominalY =
      SeriesOf(ATarget, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear)->CellArrays();
  TCellArrays nominalQ =
      SeriesOf(ATarget, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter)->CellArrays();
  for (int i = 0; i < years; ++i)
    Put(nominalY, i, targetYear[std::size_t(i)]);
  for (int t = 0; t < quarters; ++t)
    Put(nominalQ, t, targetQuarter[std::size_t(t)]);
}

// The computed series in the peer's order: target then origin, each yearly Q, I, P, then quarterly
// Q, I, P; NaN for a missing cell.
std::vector<double> Results(const TSeriesPackage* ATarget, const TSeriesPackage* AOrigin) {
  std::vector<double> values;
  for (const TSeriesPackage* item : {ATarget, AOrigin})
    for (int f : {FrequencyYear, FrequencyQuarter})
      for (const auto& [type, display] : {ItemSeries[1], ItemSeries[2], ItemSeries[3]}) {
        const TCellView cells = ViewOf(SeriesOf(item, type, display, f));
        for (int t = 0; t < (f == FrequencyYear ? YearCount : 4 * YearCount); ++t)
          values.push_back(cells.Ok(t) ? cells.At(t) : std::nan(""));
      }
  return values;
}

bool WriteValues(const QString& AFile, const std::vector<double>& AValues) {
  QFile file(AFile);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const auto bytes = qint64(AValues.size() * sizeof(double));
  return file.write(reinterpret_cast<const char*>(AValues.data()), bytes) == bytes;
}

std::vector<double> ReadValues(const QString& AFile) {
  QFile file(AFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  std::vector<double> values(std::size_t(bytes.size()) / sizeof(double));
  std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(double));
  return values;
}

// Builds the items, times both directions, writes the results to AOut and prints one line of
// figures.
int RunOurs(const QString& AOut) {
  TFixedClock clock;
  TProject project;
  TServices services;
  services.Clock = &clock;
  services.ProjectManager = &project;
  const TScopedServices scope(services);
  TTimeAxis axis;
  axis.SetTotalSpan(EncodeDate(FirstYear, 1, 1), EncodeDate(FirstYear + YearCount - 1, 12, 31));
  THost host(&axis);

  const double before = ResidentBytes();
  // Each item has its time data (a package list), as data items do.
  std::vector<std::unique_ptr<TSeriesPackageList>> lists;
  std::vector<TSeriesPackage*> items;
  for (int i = 0; i <= OriginCount; ++i) {
    lists.push_back(std::make_unique<TSeriesPackageList>(&host));
    items.push_back(NewItem(lists.back().get(), i));
  }
  TSeriesPackage* target = items.front();
  const std::vector<TSeriesPackage*> origins(items.begin() + 1, items.end());
  FillInputs(target, origins);
  // Every series holds its cells, as in a loaded project, also those the inputs leave empty.
  for (TSeriesPackage* item : items)
    for (qsizetype s = 0; s < item->SeriesCount(); ++s)
      item->Series(s)->CellArrays();
  std::vector<TChainTerm> terms;
  for (int k = 0; k < OriginCount; ++k)
    terms.push_back({origins[std::size_t(k)]->BundleUA(), k % 10 == 9 ? -1 : 1});
  TSeriesPackage* origin = origins.back();

  const double built = ResidentBytes();
  bool disaggregated = true;
  const auto work = [&] {
    disaggregated = ChainLinkAggregateAndDisaggregate(target->BundleUA(), terms, origin->BundleUA(),
                                                      FrequencyQuarter, axis.TotalSpan()) &&
                    disaggregated;
  };
  // The warm pass is the first computation of the items: the memory it adds is what the
  // computation adds.
  work();
  const double after = ResidentBytes();
  const TPassTimes times = MeasuredPasses(PassCount, work);
  const double wall = times.MedianWall(), cpu = times.MedianCPU();
  if (!disaggregated) {
    std::fprintf(stderr, "the origin was not disaggregated\n");
    return 1;
  }

  double cellBytes = 0, cells = 0;
  for (const TSeriesPackage* item : items)
    for (qsizetype s = 0; s < item->SeriesCount(); ++s) {
      cellBytes += double(item->Series(s)->CellMemory());
      cells += item->Series(s)->Count();
    }
  if (!WriteValues(AOut, Results(target, origin))) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(AOut));
    return 1;
  }
  std::printf("ours: %.17g %.17g %.17g %.17g %.17g %.17g\n", wall, cpu, cells, cellBytes,
              built - before, after - built);
  return 0;
}

struct TOurs {
  double Wall{0}, CPU{0}, Cells{0}, CellBytes{0}, Memory{0}, RunMemory{0};
  std::vector<double> Values;
};

bool RunOursApart(const QString& AOut, TOurs& AResult) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(
      QCoreApplication::applicationFilePath(),
      {QStringLiteral("--run-ours=") + AOut, QStringLiteral("--origins=%1").arg(OriginCount),
       QStringLiteral("--years=%1").arg(YearCount), QStringLiteral("--passes=%1").arg(PassCount)});
  if (!process.waitForStarted(30000) || !process.waitForFinished(-1) ||
      process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return false;
  const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
  const qsizetype line = output.indexOf(QLatin1String("ours: "));
  if (line < 0) return false;
  const QStringList figures =
      output.mid(line + 6).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
  if (figures.size() != 6) return false;
  AResult = {figures[0].toDouble(), figures[1].toDouble(), figures[2].toDouble(),
             figures[3].toDouble(), figures[4].toDouble(), figures[5].toDouble(),
             ReadValues(AOut)};
  return true;
}

struct TPeer {
  QString Error;
  bool Missing{false};
  double Wall{0}, CPU{0}, PeakRSS{0}, InputBytes{0};
  std::vector<double> Values;
};

// The strong peer takes the number of timed passes; the old peer times its one pass.
TPeer RunPeer(const QString& APython, const QString& AScript, const QString& AOut, bool AOld) {
  TPeer result;
  QProcess process;
  QStringList arguments{AScript, QString::number(OriginCount), QString::number(YearCount), AOut};
  if (!AOld) arguments << QString::number(PassCount);
  process.start(APython, arguments);
  if (!process.waitForStarted(30000)) {
    result.Error = QStringLiteral("cannot start ") + APython;
    result.Missing = true;
    return result;
  }
  process.waitForFinished(-1);
  const QString output = QString::fromUtf8(process.readAllStandardOutput());
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    result.Error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    result.Missing = result.Error.contains(QLatin1String("No module named"));
    if (result.Error.isEmpty())
      result.Error = QStringLiteral("exit code %1").arg(process.exitCode());
    return result;
  }
  static const QRegularExpression summary(QStringLiteral(
      "wall ([0-9.]+) ms, cpu ([0-9.]+) ms, peak RSS ([0-9]+) bytes, input cells ([0-9]+) bytes"));
  const QRegularExpressionMatch match = summary.match(output);
  if (!match.hasMatch()) {
    result.Error = QStringLiteral("no summary line in the peer's output");
    return result;
  }
  result.Wall = match.captured(1).toDouble();
  result.CPU = match.captured(2).toDouble();
  result.PeakRSS = match.captured(3).toDouble();
  result.InputBytes = match.captured(4).toDouble();
  result.Values = ReadValues(AOut);
  return result;
}

bool Matches(double AOurs, double APeer) {
  if (std::isnan(AOurs) || std::isnan(APeer)) return std::isnan(AOurs) && std::isnan(APeer);
  return std::fabs(AOurs - APeer) <= 1e-9 * std::max(std::fabs(APeer), 1e-6);
}

const char* const SeriesNames[] = {
    "target yearly Q",    "target yearly I",    "target yearly P",    "target quarterly Q",
    "target quarterly I", "target quarterly P", "origin yearly Q",    "origin yearly I",
    "origin yearly P",    "origin quarterly Q", "origin quarterly I", "origin quarterly P"};

// Every cell of ours against the peer's; prints the first few that differ. ACells gets the number
// of valid cells compared.
bool SameValues(const std::vector<double>& AOurs, const std::vector<double>& APeer, int& ACells) {
  const std::size_t expected = std::size_t(2 * 3 * 5 * YearCount);
  if (AOurs.size() != expected || APeer.size() != expected) {
    std::printf("  result sizes differ: ours %zu, peer %zu, expected %zu cells\n", AOurs.size(),
                APeer.size(), expected);
    return false;
  }
  int shown = 0;
  ACells = 0;
  std::size_t at = 0;
  for (const char* name : SeriesNames) {
    const int count = std::strstr(name, "yearly") ? YearCount : 4 * YearCount;
    for (int t = 0; t < count; ++t, ++at) {
      if (Matches(AOurs[at], APeer[at])) {
        ACells += std::isnan(APeer[at]) ? 0 : 1;
        continue;
      }
      if (shown++ < 10)
        std::printf("  %s, cell %d: ours %.17g, peer %.17g\n", name, t, AOurs[at], APeer[at]);
    }
  }
  return shown == 0;
}

template <class TRun> double Median(const std::vector<TRun>& ARuns, double TRun::*AField) {
  std::vector<double> values;
  for (const TRun& run : ARuns)
    values.push_back(run.*AField);
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

template <class TRun> QString Spread(const std::vector<TRun>& ARuns, double TRun::*AField) {
  double low = 1e300, high = 0;
  for (const TRun& run : ARuns) {
    low = std::min(low, run.*AField);
    high = std::max(high, run.*AField);
  }
  return QStringLiteral("%1 (%2-%3)")
      .arg(Median(ARuns, AField), 0, 'f', 2)
      .arg(low, 0, 'f', 2)
      .arg(high, 0, 'f', 2);
}

} // namespace

int main(int argc, char** argv) {
  const QCoreApplication application(argc, argv);
  int repeat = 3;
  bool checkOnly = false;
  std::vector<int> sizes{1000, 10000, 20000};
  QString oursOut;
  QString peer = QStringLiteral(PEMLA_CHAINLINK_PEERS "/chainlink_strong_peer.py");
  QString oldPeer = QStringLiteral(PEMLA_CHAINLINK_PEERS "/chainlink_peer.py");
  QString python = QStringLiteral("/usr/bin/python3");
  for (const QString& argument : QCoreApplication::arguments().mid(1)) {
    if (argument.startsWith(QLatin1String("--run-ours="))) {
      oursOut = argument.mid(11);
    } else if (argument.startsWith(QLatin1String("--origins="))) {
      sizes.clear();
      for (const QString& size : argument.mid(10).split(QLatin1Char(',')))
        sizes.push_back(size.toInt());
    } else if (argument.startsWith(QLatin1String("--years="))) {
      YearCount = argument.mid(8).toInt();
    } else if (argument.startsWith(QLatin1String("--repeat="))) {
      repeat = argument.mid(9).toInt();
    } else if (argument.startsWith(QLatin1String("--passes="))) {
      PassCount = argument.mid(9).toInt();
    } else if (argument.startsWith(QLatin1String("--peer="))) {
      peer = argument.mid(7);
    } else if (argument.startsWith(QLatin1String("--old-peer="))) {
      oldPeer = argument.mid(11);
    } else if (argument.startsWith(QLatin1String("--python="))) {
      python = argument.mid(9);
    } else if (argument == QLatin1String("--check")) {
      checkOnly = true;
    } else {
      std::fprintf(stderr, "unknown option %s\n", qPrintable(argument));
      return 1;
    }
  }
  if (sizes.empty() ||
      std::any_of(sizes.begin(), sizes.end(), [](int ASize) { return ASize < 2; }) ||
      YearCount < 2 || repeat < 1 || PassCount < 1) {
    std::fprintf(stderr,
                 "--origins and --years need at least 2, --repeat and --passes at least 1\n");
    return 1;
  }
  if (!oursOut.isEmpty()) {
    OriginCount = sizes.front();
    return RunOurs(oursOut);
  }
  for (const QString& script : {peer, oldPeer})
    if (!QFileInfo(script).isFile()) {
      std::fprintf(stderr, "peer not found: %s (give it with --peer=FILE or --old-peer=FILE)\n",
                   qPrintable(script));
      return ExitSkipped;
    }
  if (checkOnly) repeat = 1;
  std::sort(sizes.begin(), sizes.end());

  QTemporaryDir folder;
  bool same = true;
  TGrowth growth;
  for (const int size : sizes) {
    OriginCount = size;
    std::vector<TOurs> ours;
    std::vector<TPeer> theirs, old;
    for (int run = 0; run < repeat; ++run) {
      const auto runOurs = [&] {
        TOurs result;
        if (!RunOursApart(folder.filePath(QStringLiteral("ours-%1-%2.bin").arg(size).arg(run)),
                          result)) {
          std::fprintf(stderr, "our run failed\n");
          return false;
        }
        ours.push_back(std::move(result));
        return true;
      };
      const auto runPeer = [&](const QString& AScript, bool AOld, std::vector<TPeer>& ARuns) {
        TPeer result = RunPeer(
            python, AScript,
            folder.filePath(
                QStringLiteral("%1-%2-%3.bin").arg(AOld ? "old" : "peer").arg(size).arg(run)),
            AOld);
        if (!result.Error.isEmpty()) {
          std::fprintf(stderr, "peer %s failed: %s\n", qPrintable(AScript),
                       qPrintable(result.Error));
          return result.Missing ? ExitSkipped : 1;
        }
        ARuns.push_back(std::move(result));
        return 0;
      };
      if (run % 2 == 0 && !runOurs()) return 1;
      if (const int failed = runPeer(peer, false, theirs)) return failed;
      if (const int failed = runPeer(oldPeer, true, old)) return failed;
      if (run % 2 == 1 && !runOurs()) return 1;
    }

    int compared = 0;
    bool sameHere = true;
    for (const TOurs& run : ours)
      for (const std::vector<TPeer>* peers : {&theirs, &old})
        sameHere = SameValues(run.Values, peers->front().Values, compared) && sameHere;
    same = same && sameHere;
    std::printf("%d origins, %d years of quarters: the %d computed cells of each run (%d with a "
                "value) %s both "
                "peers'\n",
                OriginCount, YearCount, 2 * 3 * 5 * YearCount, compared,
                sameHere ? "match" : "DIFFER FROM");
    if (checkOnly) continue;
    const double wall = Median(ours, &TOurs::Wall), peerWall = Median(theirs, &TPeer::Wall);
    const double cpu = Median(ours, &TOurs::CPU), peerCPU = Median(theirs, &TPeer::CPU);
    const double oldWall = Median(old, &TPeer::Wall), oldCPU = Median(old, &TPeer::CPU);
    const TOurs& first = ours.front();
    const double memory = Median(ours, &TOurs::Memory), runMemory = Median(ours, &TOurs::RunMemory);
    growth.Add(size, wall, cpu);
    std::printf("%-28s %24s %24s %24s\n", "median of runs (min-max)", "ours", "peer", "old peer");
    std::printf("%-28s %24s %24s %24s\n", "wall ms", qPrintable(Spread(ours, &TOurs::Wall)),
                qPrintable(Spread(theirs, &TPeer::Wall)), qPrintable(Spread(old, &TPeer::Wall)));
    std::printf("%-28s %24s %24s %24s\n", "CPU ms", qPrintable(Spread(ours, &TOurs::CPU)),
                qPrintable(Spread(theirs, &TPeer::CPU)), qPrintable(Spread(old, &TPeer::CPU)));
    std::printf("%-28s %24.0f %24s %24s\n", "cells of the items", first.Cells, "-", "-");
    std::printf("%-28s %24.0f %24.0f %24s\n", "bytes of the cells", first.CellBytes,
                theirs.front().InputBytes, "-");
    std::printf("%-28s %24.0f %24s %24s\n", "memory the items took", memory, "-", "-");
    std::printf("%-28s %24.0f %24s %24s\n", "memory the run added", runMemory, "-", "-");
    std::printf("%-28s %24s %24.0f %24.0f\n", "peak resident bytes", "-", theirs.front().PeakRSS,
                old.front().PeakRSS);
    // The goal holds in wall and CPU time alike.
    const bool fast = wall <= 0.5 * peerWall && cpu <= 0.5 * peerCPU;
    PrintRatios("ours/peer (warm, medians of passes)", wall, cpu, peerWall, peerCPU,
                fast ? "at most 0.5: met" : "at most 0.5: NOT met");
    PrintRatios("ours/old peer (its one cold pass)", wall, cpu, oldWall, oldCPU);
    std::printf("memory of the items %.3f, memory the computation added %.3f (each / the items' "
                "cell bytes, target "
                "at most 1.5)\n\n",
                memory / first.CellBytes, runMemory / first.CellBytes);
  }
  if (!checkOnly) {
    const bool linear = growth.WallGrowth() <= 1.2 && growth.CPUGrowth() <= 1.2;
    growth.Print("ours", "origin", linear ? "at most 1.2: met" : "at most 1.2: NOT met");
    PrintLoad();
  }
  return same ? 0 : 1;
}
