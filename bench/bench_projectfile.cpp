// Opens and saves a project file of a forecasting team's size: N items of 22 stored series each
// (quarterly and yearly levels, a volume index and two seasonal factors in all four adjustment
// types) over 1995 to 2024, so 3,000 items make 66,000 series lines; against a Python program in
// bench/peers that reads the same file into numbers and writes the same lines back.
//   bench_projectfile [--items=1500,3000,6000] [--repeat=3] [--python=/usr/bin/python3]
//   [--peers=DIR]
//                     [--check]
// Each size runs in a process of its own. It times the first save (every series finds or makes its
// line), a later save (the lines are known) and an open (the file read, then every item reading
// its lines), each median of --repeat passes after the first save; the peer reads and writes the
// file we saved. Both files must be equal byte for byte, and every value read back must be the one
// written. The growth line compares the time per series line of open and later save together at
// the largest size with that at the smallest. --check runs small sizes without timing targets.
// Exit code: 0 when files and values match, 1 on a mismatch or failure, 77 when the peer cannot
// run.
#include "BenchMeasures.h"

#include "core/files/vqn_ProjectFile.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_SafeLists.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifndef PEMLA_PROJECTFILE_PEERS
#define PEMLA_PROJECTFILE_PEERS ""
#endif

namespace {

constexpr int ExitSkipped = 77;
constexpr int LinesPerItem = 22;

struct TOptions {
  std::vector<int> Items{1500, 3000, 6000};
  int Repeat{3};
  int Run{0};
  bool Check{false};
  QString Python{QStringLiteral("/usr/bin/python3")};
  QString Peers{QStringLiteral(PEMLA_PROJECTFILE_PEERS)};
};

class TBenchHost : public ITimeDataHost {
public:
  explicit TBenchHost(TTimeAxis* AAxis) : FAxis(AAxis) {}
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

// Tenths, so that every value has one decimal and reads back exactly; some cells are missing.
double Value(int AItem, int ASeries, int ATime) {
  if ((AItem + ASeries * 7 + ATime) % 53 == 0) return std::nan("");
  return double(1000 + (AItem % 97) * 10 + ASeries * 37 + ATime * 9) / 10.0;
}

struct TItem {
  std::unique_ptr<TSeriesPackageList> Packages;
  TSeriesPackage* Package{nullptr};
  std::vector<TSeries*> Stored;
};

TItem MakeItem(TBenchHost* AHost, int AItem) {
  TItem item;
  item.Packages = std::make_unique<TSeriesPackageList>(AHost);
  item.Package = item.Packages->AddPackage();
  const QString id =
      QStringLiteral("%1-%2").arg(AItem / 100).arg(AItem % 100, 3, 10, QLatin1Char('0'));
  const auto add = [&](int ASeriesType, int ADisplayType, int AFrequency, int ASA, int ACA) {
    item.Stored.push_back(item.Package->AddSeries(new TSeries(
        item.Package, id, QString(), ASeriesType, ADisplayType, AFrequency, 2015, 0, ASA, ACA)));
  };
  for (int csa = CSATypeUnadjusted; csa <= CSATypeFull; ++csa) {
    const int sa = csa == CSATypeSeasonal || csa == CSATypeFull ? 1 : 0;
    const int ca = csa == CSATypeCalendar || csa == CSATypeFull ? 1 : 0;
    add(SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter, sa, ca);
    add(SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter, sa, ca);
    add(SeriesTypeVolume, DisplayTypeIndex, FrequencyQuarter, sa, ca);
    add(SeriesTypeNominal, DisplayTypeAbs, FrequencyYear, sa, ca);
    add(SeriesTypeVolume, DisplayTypeAbs, FrequencyYear, sa, ca);
  }
  add(SeriesTypeVolume, DisplayTypeAdjFactor, FrequencyQuarter, 1, 0);
  add(SeriesTypePrice, DisplayTypeAdjFactor, FrequencyQuarter, 1, 0);
  item.Package->Build();
  return item;
}

void Fill(TItem& AItem, int AIndex) {
  for (std::size_t s = 0; s < AItem.Stored.size(); ++s) {
    TSeries* series = AItem.Stored[s];
    for (int t = 0; t < series->Count(); ++t) {
      const double value = Value(AIndex, int(s), t);
      if (std::isnan(value))
        series->Cells(t).Invalidate();
      else
        series->Cells(t).SetValue(value);
    }
  }
}

// Every stored cell holds what Fill put there; the first mismatch is printed.
bool CheckValues(const std::vector<TItem>& AItems) {
  for (std::size_t i = 0; i < AItems.size(); ++i)
    for (std::size_t s = 0; s < AItems[i].Stored.size(); ++s) {
      TSeries* series = AItems[i].Stored[s];
      for (int t = 0; t < series->Count(); ++t) {
        const double expected = Value(int(i), int(s), t);
        const TSeriesCell cell = series->Cells(t);
        const bool same =
            std::isnan(expected) ? !cell.Valid() : cell.Valid() && cell.Value() == expected;
        if (same) continue;
        std::fprintf(stderr, "item %zu series %zu cell %d: read %s, written %g\n", i, s, t,
                     cell.Valid() ? qPrintable(QString::number(cell.Value())) : "missing",
                     expected);
        return false;
      }
    }
  return true;
}

void AddSettings(TSafeStringList& ARegistry) {
  ARegistry.Add(QStringLiteral("<sn>Project Label</sn><si>0</si><sv>Team forecast</sv>"));
  ARegistry.Add(QStringLiteral("<sn>Start Year</sn><si>0</si><sv>1995</sv>"));
  ARegistry.Add(QStringLiteral("<sn>Finish Year</sn><si>0</si><sv>2024</sv>"));
}

// Every item writes its series into the file, then the file is saved.
bool Save(std::vector<TItem>& AItems, TProjectFile& AFile, const TTimeSpan* ASpan,
          const QString& APath) {
  for (TItem& item : AItems)
    WriteToProjectFile(item.Package, &AFile, ASpan);
  if (AFile.SaveToFile(APath, false)) return true;
  std::fprintf(stderr, "not saved: %s\n", qPrintable(AFile.LastError()));
  return false;
}

QByteArray Bytes(const QString& APath) {
  QFile file(APath);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<double> Numbers(const QString& AText) {
  std::vector<double> numbers;
  for (const QString& word : AText.split(QLatin1Char(','), Qt::SkipEmptyParts))
    numbers.push_back(word.toDouble());
  return numbers;
}

int RunSize(const TOptions& AOptions, int AItems) {
  TTimeAxis axis;
  axis.SetTotalSpan(EncodeDate(1995, 1, 1), EncodeDate(2024, 12, 31));
  TBenchHost host(&axis);
  const TTimeSpan* span = axis.TotalSpan();
  std::vector<TItem> items;
  items.reserve(std::size_t(AItems));
  for (int i = 0; i < AItems; ++i) {
    items.push_back(MakeItem(&host, i));
    Fill(items.back(), i);
  }
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("team.plx"));
  const QString again = folder.filePath(QStringLiteral("again.plx"));
  const QString peerPath = folder.filePath(QStringLiteral("peer.plx"));
  const double residentBefore = ResidentBytes();

  TSafeStringList registry;
  AddSettings(registry);
  auto file = std::make_unique<TProjectFile>(&registry);
  file->SetBegDate(EncodeDate(1995, 1, 1));
  bool ok = true;
  TTiming first;
  first.Measure([&] { ok = Save(items, *file, span, path) && ok; });
  const QByteArray written = Bytes(path);
  const TPassTimes saves =
      MeasuredPasses(AOptions.Repeat, [&] { ok = Save(items, *file, span, path) && ok; });
  if (Bytes(path) != written) {
    std::fprintf(stderr, "a later save wrote other bytes than the first\n");
    ok = false;
  }
  const double residentAfterSave = ResidentBytes();

  // Each open reads into a fresh file, as a project reading its file again does.
  for (TItem& item : items)
    item.Package->Invalidate(span);
  std::unique_ptr<TProjectFile> opened;
  TSafeStringList openedRegistry;
  const TPassTimes opens = MeasuredPasses(AOptions.Repeat, [&] {
    opened = std::make_unique<TProjectFile>(&openedRegistry);
    ok = opened->LoadFromFile(path, false, true) && ok;
    opened->SetBegDate(EncodeDate(1995, 1, 1));
    for (std::size_t i = 0; i < items.size(); ++i)
      ok = ReadFromProjectFile(items[i].Package, items[i].Stored.front()->ItemID(), opened.get(),
                               span) &&
           ok;
  });
  file.reset();
  ok = CheckValues(items) && ok;
  ok = Save(items, *opened, span, again) && ok;
  if (Bytes(again) != written) {
    std::fprintf(stderr, "the file opened and saved again differs from the one written\n");
    ok = false;
  }
  const qsizetype lines = opened->Count();
  if (lines != qsizetype(AItems) * LinesPerItem) {
    std::fprintf(stderr, "%lld series lines, expected %lld\n", (long long)lines,
                 (long long)AItems * LinesPerItem);
    ok = false;
  }

  // The peer reads our file and writes the same lines.
  const QString script = AOptions.Peers + QStringLiteral("/projectfile_peer.py");
  if (!QFileInfo::exists(script)) {
    std::fprintf(stderr, "peer not found: %s\n", qPrintable(script));
    return ExitSkipped;
  }
  QProcess process;
  process.start(AOptions.Python,
                {script, path, peerPath, QStringLiteral("--repeat=%1").arg(AOptions.Repeat)});
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    std::fprintf(stderr, "the peer cannot run: %s\n",
                 qPrintable(QString::fromLocal8Bit(process.readAllStandardError())));
    return ExitSkipped;
  }
  const QStringList words =
      QString::fromLocal8Bit(process.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
  if (words.size() != 7 || words[0] != QLatin1String("peer")) {
    std::fprintf(stderr, "no timing line in the peer's output\n");
    return 1;
  }
  const double peerOpen = Median(Numbers(words[2])) * 1e3;
  const double peerSave = Median(Numbers(words[4])) * 1e3;
  const double peerCPU = Median(Numbers(words[6])) * 1e3;
  if (Bytes(peerPath) != written) {
    std::fprintf(stderr, "the peer's file differs from ours\n");
    ok = false;
  }

  const double perLine = 1e3 / double(lines);
  std::printf("%d items, %lld series lines, %.1f MB; memory %.0f MB before the first save, %.0f MB "
              "after the saves\n",
              AItems, (long long)lines, double(written.size()) / 1e6, residentBefore / 1e6,
              residentAfterSave / 1e6);
  std::printf("  first save   %9.1f ms wall %9.1f ms CPU  (%.2f us per line)\n", first.Wall,
              first.CPU, first.Wall * perLine);
  std::printf("  later save   %9.1f ms wall %9.1f ms CPU  (%.2f us per line)\n", saves.MedianWall(),
              saves.MedianCPU(), saves.MedianWall() * perLine);
  std::printf("  open         %9.1f ms wall %9.1f ms CPU  (%.2f us per line)\n", opens.MedianWall(),
              opens.MedianCPU(), opens.MedianWall() * perLine);
  std::printf("  peer save    %9.1f ms wall, open %.1f ms wall, both %.1f ms CPU\n", peerSave,
              peerOpen, peerCPU);
  PrintRatios("later save / peer save", saves.MedianWall(), saves.MedianCPU(), peerSave, 0);
  PrintRatios("open / peer open", opens.MedianWall(), opens.MedianCPU(), peerOpen, 0);
  PrintRatios("open and save / peer's", opens.MedianWall() + saves.MedianWall(),
              opens.MedianCPU() + saves.MedianCPU(), peerOpen + peerSave, peerCPU);
  if (!AOptions.Check && AItems == 3000) {
    const bool fast =
        first.Wall <= 3000 && saves.MedianWall() <= 3000 && opens.MedianWall() <= 3000;
    std::printf("  at 3,000 items open and every save within 3 s: %s\n", fast ? "yes" : "NO");
  }
  std::printf("  files and values: %s\n", ok ? "match" : "DIFFER");
  std::fflush(stdout);
  PrintFigures(opens.MedianWall() + saves.MedianWall(), opens.MedianCPU() + saves.MedianCPU());
  return ok ? 0 : 1;
}

bool ParseOptions(const QStringList& AArguments, TOptions& AOptions) {
  for (const QString& argument : AArguments.mid(1)) {
    const QString value = argument.section(QLatin1Char('='), 1);
    if (argument.startsWith(QLatin1String("--items="))) {
      AOptions.Items.clear();
      for (const QString& size : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        AOptions.Items.push_back(size.toInt());
    } else if (argument.startsWith(QLatin1String("--repeat="))) {
      AOptions.Repeat = std::max(1, value.toInt());
    } else if (argument.startsWith(QLatin1String("--run="))) {
      AOptions.Run = value.toInt();
    } else if (argument.startsWith(QLatin1String("--python="))) {
      AOptions.Python = value;
    } else if (argument.startsWith(QLatin1String("--peers="))) {
      AOptions.Peers = value;
    } else if (argument == QLatin1String("--check")) {
      AOptions.Check = true;
    } else {
      return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  TOptions options;
  if (!ParseOptions(application.arguments(), options)) {
    std::fprintf(stderr, "usage: bench_projectfile [--items=1500,3000,6000] [--repeat=3] [--check] "
                         "[--python=FILE] [--peers=DIR]\n");
    return 1;
  }
  if (options.Run > 0) return RunSize(options, options.Run);
  PrintLoad();
  std::vector<std::string> passed{"--repeat=" + std::to_string(options.Repeat),
                                  "--python=" + options.Python.toStdString(),
                                  "--peers=" + options.Peers.toStdString()};
  if (options.Check) passed.push_back("--check");
  const int code = RunSizesApart("--run=", options.Items, passed, "open and later save",
                                 "series line", options.Check ? nullptr : "at most 1.2");
  PrintLoad();
  return code;
}
