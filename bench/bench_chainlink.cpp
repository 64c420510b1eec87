// Aggregates the volumes of N origin items (default 1,000) into one target item, chain-linked at
// previous-year prices over Y years of quarters (default 60), then disaggregates the last origin
// back from the target and the others; against a NumPy program that does the same arithmetic
// (peers/chainlink_peer.py) in the same run. Every cell that either direction computes is compared
// with the peer's (relative difference at most 1e-9, missing where the peer's is NaN), and both the
// memory the items took and the memory the computation added are set against the bytes of the
// items' cells.
//   bench_chainlink [--origins=1000] [--years=60] [--repeat=5] [--peer=FILE] [--python=/usr/bin/python3]
//                   [--check]
// Each run of ours is a process of its own (this program with --run-ours=FILE), as each run of the
// peer is; the two take turns at going first, and the table shows the median of each side's wall and
// CPU time of the computation alone (the inputs are built before the clocks start, on both sides).
// --check compares the values of one run and reports no timing.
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

#ifndef PEMLA_CHAINLINK_PEER
#define PEMLA_CHAINLINK_PEER ""
#endif

namespace {

constexpr int ExitSkipped = 77;
constexpr int FirstYear = 1966;
int OriginCount = 1000;
int YearCount = 60;

int BaseIndex() { return YearCount / 2; }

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
  IProjectAgent* ProjectAgent(int AIndex) const override { return AIndex == 0 ? const_cast<TProject*>(this) : nullptr; }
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

void Put(TCellArrays& ACells, int t, double AValue) { ACells.Set(t, AValue, !std::isnan(AValue)); }

// The inputs, computed as the peer computes them (the same operations in the same order): origin k's
// quarterly volumes, its yearly volumes as the sums of the quarters, its yearly prices, its nominal
// values as volume x price; the target's nominal values as the signed sums of the origins'. Origin 5
// misses a quarter three years after the base year, origin 7 the price of the third year.
void FillInputs(TSeriesPackage* ATarget, const std::vector<TSeriesPackage*>& AOrigins) {
  const int years = YearCount, quarters = 4 * YearCount, base = BaseIndex();
  const double season[4] = {-1.5, 0.5, 2.0, -1.0};
  std::vector<double> targetYear(std::size_t(years), 0.0), targetQuarter(std::size_t(quarters), 0.0);
  std::vector<double> q(std::size_t(quarters), 0.0), y(std::size_t(years), 0.0), p(std::size_t(years), 0.0);
  for (int k = 0; k < int(AOrigins.size()); ++k) {
    for (int t = 0; t < quarters; ++t) q[std::size_t(t)] = (40 + k % 23) + (0.05 + 0.01 * (k % 7)) * t + season[t % 4] * (1 + k % 3);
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
    TCellArrays volumeY = SeriesOf(AOrigins[std::size_t(k)], SeriesTypeVolume, DisplayTypeAbs, FrequencyYear)->CellArrays();
    TCellArrays volumeQ = SeriesOf(AOrigins[std::size_t(k)], SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter)->CellArrays();
    TCellArrays priceY = SeriesOf(AOrigins[std::size_t(k)], SeriesTypePrice, DisplayTypeIndex, FrequencyYear)->CellArrays();
    TCellArrays nominalY = SeriesOf(AOrigins[std::size_t(k)], SeriesTypeNominal, DisplayTypeAbs, FrequencyYear)->CellArrays();
    TCellArrays nominalQ =
        SeriesOf(AOrigins[std::size_t(k)], SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter)->CellArrays();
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
  TCellArrays nominalY = SeriesOf(ATarget, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear)->CellArrays();
  TCellArrays nominalQ = SeriesOf(ATarget, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter)->CellArrays();
  for (int i = 0; i < years; ++i) Put(nominalY, i, targetYear[std::size_t(i)]);
  for (int t = 0; t < quarters; ++t) Put(nominalQ, t, targetQuarter[std::size_t(t)]);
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

// Builds the items, times both directions, writes the results to AOut and prints one line of figures.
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
    for (qsizetype s = 0; s < item->SeriesCount(); ++s) item->Series(s)->CellArrays();
  std::vector<TChainTerm> terms;
  for (int k = 0; k < OriginCount; ++k) terms.push_back({origins[std::size_t(k)]->BundleUA(), k % 10 == 9 ? -1 : 1});
  TSeriesPackage* origin = origins.back();

  const double built = ResidentBytes();
  const double cpuStart = CPUMilliseconds();
  const auto start = std::chrono::steady_clock::now();
  ChainLinkAggregate(target->BundleUA(), terms, FrequencyQuarter, axis.TotalSpan());
  const bool disaggregated =
      ChainLinkDisaggregate(target->BundleUA(), terms, origin->BundleUA(), FrequencyQuarter, axis.TotalSpan());
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CPUMilliseconds() - cpuStart;
  const double after = ResidentBytes();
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
  std::printf("ours: %.17g %.17g %.17g %.17g %.17g %.17g\n", wall, cpu, cells, cellBytes, built - before,
              after - built);
  return 0;
}

struct TOurs {
  double Wall{0}, CPU{0}, Cells{0}, CellBytes{0}, Memory{0}, RunMemory{0};
  std::vector<double> Values;
};

bool RunOursApart(const QString& AOut, TOurs& AResult) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--run-ours=") + AOut, QStringLiteral("--origins=%1").arg(OriginCount),
                 QStringLiteral("--years=%1").arg(YearCount)});
  if (!process.waitForStarted(30000) || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return false;
  const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
  const qsizetype line = output.indexOf(QLatin1String("ours: "));
  if (line < 0) return false;
  const QStringList figures = output.mid(line + 6).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
  if (figures.size() != 6) return false;
  AResult = {figures[0].toDouble(), figures[1].toDouble(), figures[2].toDouble(),
             figures[3].toDouble(), figures[4].toDouble(), figures[5].toDouble(), ReadValues(AOut)};
  return true;
}

struct TPeer {
  QString Error;
  bool Missing{false};
  double Wall{0}, CPU{0}, PeakRSS{0}, InputBytes{0};
  std::vector<double> Values;
};

TPeer RunPeer(const QString& APython, const QString& AScript, const QString& AOut) {
  TPeer result;
  QProcess process;
  process.start(APython, {AScript, QString::number(OriginCount), QString::number(YearCount), AOut});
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
    if (result.Error.isEmpty()) result.Error = QStringLiteral("exit code %1").arg(process.exitCode());
    return result;
  }
  static const QRegularExpression summary(
      QStringLiteral("wall ([0-9.]+) ms, cpu ([0-9.]+) ms, peak RSS ([0-9]+) bytes, input cells ([0-9]+) bytes"));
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

const char* const SeriesNames[] = {"target yearly Q",   "target yearly I",    "target yearly P",    "target quarterly Q",
                                   "target quarterly I", "target quarterly P", "origin yearly Q",    "origin yearly I",
                                   "origin yearly P",    "origin quarterly Q", "origin quarterly I", "origin quarterly P"};

// Every cell of ours against the peer's; prints the first few that differ. ACells gets the number of
// valid cells compared.
bool SameValues(const std::vector<double>& AOurs, const std::vector<double>& APeer, int& ACells) {
  const std::size_t expected = std::size_t(2 * 3 * 5 * YearCount);
  if (AOurs.size() != expected || APeer.size() != expected) {
    std::printf("  result sizes differ: ours %zu, peer %zu, expected %zu cells\n", AOurs.size(), APeer.size(), expected);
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
      if (shown++ < 10) std::printf("  %s, cell %d: ours %.17g, peer %.17g\n", name, t, AOurs[at], APeer[at]);
    }
  }
  return shown == 0;
}

template <class TRun>
double Median(const std::vector<TRun>& ARuns, double TRun::*AField) {
  std::vector<double> values;
  for (const TRun& run : ARuns) values.push_back(run.*AField);
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

template <class TRun>
QString Spread(const std::vector<TRun>& ARuns, double TRun::*AField) {
  double low = 1e300, high = 0;
  for (const TRun& run : ARuns) {
    low = std::min(low, run.*AField);
    high = std::max(high, run.*AField);
  }
  return QStringLiteral("%1 (%2-%3)").arg(Median(ARuns, AField), 0, 'f', 2).arg(low, 0, 'f', 2).arg(high, 0, 'f', 2);
}

} // namespace

int main(int argc, char** argv) {
  const QCoreApplication application(argc, argv);
  int repeat = 5;
  bool checkOnly = false;
  QString oursOut;
  QString peer = QStringLiteral(PEMLA_CHAINLINK_PEER);
  QString python = QStringLiteral("/usr/bin/python3");
  for (const QString& argument : QCoreApplication::arguments().mid(1)) {
    if (argument.startsWith(QLatin1String("--run-ours="))) {
      oursOut = argument.mid(11);
    } else if (argument.startsWith(QLatin1String("--origins="))) {
      OriginCount = argument.mid(10).toInt();
    } else if (argument.startsWith(QLatin1String("--years="))) {
      YearCount = argument.mid(8).toInt();
    } else if (argument.startsWith(QLatin1String("--repeat="))) {
      repeat = argument.mid(9).toInt();
    } else if (argument.startsWith(QLatin1String("--peer="))) {
      peer = argument.mid(7);
    } else if (argument.startsWith(QLatin1String("--python="))) {
      python = argument.mid(9);
    } else if (argument == QLatin1String("--check")) {
      checkOnly = true;
    } else {
      std::fprintf(stderr, "unknown option %s\n", qPrintable(argument));
      return 1;
    }
  }
  if (OriginCount < 2 || YearCount < 2 || repeat < 1) {
    std::fprintf(stderr, "--origins and --years need at least 2, --repeat at least 1\n");
    return 1;
  }
  if (!oursOut.isEmpty()) return RunOurs(oursOut);
  if (!QFileInfo(peer).isFile()) {
    std::fprintf(stderr, "peer not found: %s (give it with --peer=FILE)\n", qPrintable(peer));
    return ExitSkipped;
  }
  if (checkOnly) repeat = 1;

  QTemporaryDir folder;
  std::vector<TOurs> ours;
  std::vector<TPeer> theirs;
  for (int run = 0; run < repeat; ++run) {
    const auto runOurs = [&] {
      TOurs result;
      if (!RunOursApart(folder.filePath(QStringLiteral("ours-%1.bin").arg(run)), result)) {
        std::fprintf(stderr, "our run failed\n");
        return false;
      }
      ours.push_back(std::move(result));
      return true;
    };
    if (run % 2 == 0 && !runOurs()) return 1;
    TPeer result = RunPeer(python, peer, folder.filePath(QStringLiteral("peer-%1.bin").arg(run)));
    if (!result.Error.isEmpty()) {
      std::fprintf(stderr, "peer failed: %s\n", qPrintable(result.Error));
      return result.Missing ? ExitSkipped : 1;
    }
    theirs.push_back(std::move(result));
    if (run % 2 == 1 && !runOurs()) return 1;
  }

  int compared = 0;
  bool same = true;
  for (const TOurs& run : ours) same = SameValues(run.Values, theirs.front().Values, compared) && same;
  std::printf("%d origins, %d years of quarters: the %d computed cells of each run (%d with a value) %s the peer's\n",
              OriginCount, YearCount, 2 * 3 * 5 * YearCount, compared, same ? "match" : "DIFFER FROM");
  if (!checkOnly) {
    const double wall = Median(ours, &TOurs::Wall), peerWall = Median(theirs, &TPeer::Wall);
    const double cpu = Median(ours, &TOurs::CPU), peerCPU = Median(theirs, &TPeer::CPU);
    const TOurs& first = ours.front();
    const double memory = Median(ours, &TOurs::Memory), runMemory = Median(ours, &TOurs::RunMemory);
    std::printf("\n%-28s %24s %24s\n", "median of runs (min-max)", "ours", "peer");
    std::printf("%-28s %24s %24s\n", "wall ms", qPrintable(Spread(ours, &TOurs::Wall)),
                qPrintable(Spread(theirs, &TPeer::Wall)));
    std::printf("%-28s %24s %24s\n", "CPU ms", qPrintable(Spread(ours, &TOurs::CPU)),
                qPrintable(Spread(theirs, &TPeer::CPU)));
    std::printf("%-28s %24.0f %24s\n", "cells of the items", first.Cells, "-");
    std::printf("%-28s %24.0f %24.0f\n", "bytes of the cells", first.CellBytes, theirs.front().InputBytes);
    std::printf("%-28s %24.0f %24s\n", "memory the items took", memory, "-");
    std::printf("%-28s %24.0f %24s\n", "memory the run added", runMemory, "-");
    std::printf("%-28s %24s %24.0f\n", "peak resident bytes", "-", theirs.front().PeakRSS);
    std::printf("\nratios: wall %.3f, CPU %.3f (ours / peer, target at most 0.5); memory of the items %.3f, "
                "memory the computation added %.3f (each / the items' cell bytes, target at most 1.5)\n",
                wall / peerWall, cpu / peerCPU, memory / first.CellBytes, runMemory / first.CellBytes);
  }
  return same ? 0 : 1;
}
