// Opens a project of data items and loads all their resources, at several sizes, against a pandas
// program that reads the same resource file and builds the same 25 series per item, in the same
// run; checks every series of a sample item against the peer's numbers and sets the memory the run
// took against the size of the series cells it filled. Each size runs in a process of its own. Also
// against our CSV reader alone: the first load is the first thing the process reads, so it is set
// against the reader in a process of its own (this program with --read-only=FILE, the best of
// three); a load that reads the file again is set against the reader in the loading process.
// Our load and each run of the peer start after a pause of --settle seconds (3): on a virtual
// machine that hands freed memory back to its host, memory that was freed just before is much
// cheaper to touch again, which would favour a run that closely follows another (the peer follows
// our run, and at few items our load follows the reader's processes closely). The ratios to the
// peer are taken warm on both sides: the peer, its modules imported, reads and builds once untimed
// and then --passes times; ours, after the first open and load (its warm pass), marks the file
// changed (so that it is read again, as the peer reads it each pass) and loads all resources
// --passes times: every series read and derived again into the project's open packages, as the
// peer's frames are built again; each side's figure is the median of those passes. The first, cold
// open and load of each side is shown beside them. Warm means warm in fact on both sides: the C
// library hands large freed blocks straight back to the system, so that a pass that frees its
// arrays (the peer drops its frames before it builds them again) would touch fresh pages each time,
// which on a virtual machine costs many times what memory used again does. Both our process and the
// peer's run with the same GLIBC_TUNABLES (WarmTunables), which keep freed memory in the process
// for the next pass; a GLIBC_TUNABLES of the caller's own is passed on to both instead. Every load
// of ours reads every series of every item in its timed window, so that what is put off until first
// read is computed there, as the peer computes every series. Options: --items=N[,N...]
// (200,2000,10000), --years=Y (40), --settle=S (3), --passes=P (3),
// --peer=FILE, --python=FILE, --check (the values only, no timing report, no pauses). Exit code:
// 0 when the values match, 1 on a mismatch or failure, 77 when the peer cannot run.
#include "BenchItemWorld.h"
#include "BenchMeasures.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/files/vqn_CSV.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Text.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/themes/vqn_ThemeManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <ctime>
#include <unistd.h>

#ifndef PEMLA_BENCH_PEERS
#define PEMLA_BENCH_PEERS ""
#endif

namespace {

constexpr int ExitSkipped = 77;
int ItemCount = 200;
int YearCount = 40;
double Settle = 3;
int PassCount = 3;

void Pause() {
  std::this_thread::sleep_for(std::chrono::duration<double>(Settle));
}

// No block is mapped on its own (each would go back to the system when freed) and the heap is never
// trimmed: what a pass frees, the next pass uses again.
constexpr char WarmTunables[] = "glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=1099511627776";

// The environment of both sides' processes.
QProcessEnvironment WarmEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (!environment.contains(QStringLiteral("GLIBC_TUNABLES")))
    environment.insert(QStringLiteral("GLIBC_TUNABLES"), QLatin1String(WarmTunables));
  return environment;
}

// Milliseconds our CSV reader takes to parse AFile.
double ReadAlone(const QString& AFile) {
  const auto start = std::chrono::steady_clock::now();
  TCSVFile table;
  table.LoadFromFile(AFile, true, true);
  const double elapsed = Milliseconds(start);
  if (table.Count() != ItemCount)
    std::fprintf(stderr, "the reader found %d lines\n", int(table.Count()));
  return elapsed;
}

// The reader's time in a fresh process: the best of three.
double ReadAloneFresh(const QString& AFile) {
  double best = 1e300;
  for (int k = 0; k < 3; ++k) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--run-ours=%1").arg(ItemCount), QStringLiteral("--read-only=") + AFile});
    bool ok = false;
    double elapsed = 0;
    if (process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
      elapsed = process.readAllStandardOutput().trimmed().toDouble(&ok);
    if (!ok) {
      std::fprintf(stderr, "the reader's own process failed\n");
      std::exit(1);
    }
    best = std::min(best, elapsed);
  }
  return best;
}

// The peer's names of the display types and frequencies.
QString DumpKey(const TSeries* ASeries) {
  static const char* const Displays[] = {"Abs", "Idx", "R", "Ra", "Ry", "D", "Dy"};
  static const char* const Frequencies[] = {"Y", "H", "Q", "M"};
  const int display = ASeries->DisplayType();
  const int frequency = ASeries->Frequency();
  const QString at = frequency >= 0 && frequency < 4 ? QLatin1String(Frequencies[frequency])
                                                     : QString::number(frequency);
  if (display == DisplayTypeAdjFactor && ASeries->CSAType() == CSATypeCalendar)
    return QStringLiteral("CF ") + at;
  if (ASeries->CSAType() == CSATypeUnadjusted && ASeries->SeriesType() == SeriesTypeNominal &&
      display >= 0 && display < 7)
    return QLatin1String(Displays[display]) + QLatin1Char(' ') + at;
  return QStringLiteral("csa%1/type%2/display%3 %4")
      .arg(ASeries->CSAType())
      .arg(ASeries->SeriesType())
      .arg(display)
      .arg(at);
}

// A series as the peer dumps it: the key, the length, then the values at a few periods ("NA" when
// invalid); only series that hold a valid cell.
void DumpSeries(TSeries* ASeries) {
  bool any = false;
  for (int t = 0; t < ASeries->Count() && !any; ++t)
    any = ASeries->Cells(t).Valid();
  if (!any) return;
  std::printf("DUMP %s %d", qPrintable(DumpKey(ASeries)), ASeries->Count());
  const int last = ASeries->Count() - 1;
  for (int t : {0, 1, 12, 13, 100, last}) {
    if (t > last) continue;
    const TSeriesCell cell = ASeries->Cells(t);
    if (cell.Valid())
      std::printf(" t%d=%.17g", t, cell.Value());
    else
      std::printf(" t%d=NA", t);
  }
  std::printf("\n");
}

// Reads every series of every item, so that what is put off until first read is computed, as the
// peer computes every series.
void ReadEverySeries(const TDataItemManager* AManager) {
  for (qsizetype i = 0; i < AManager->Agents()->Count(); ++i) {
    const auto* item = dynamic_cast<const TDataItem*>(AManager->Agents()->GetAgent(i));
    const TSeriesPackage* package = item ? item->ItemTimeData()->ActivePackage() : nullptr;
    for (qsizetype s = 0; package && s < package->SeriesCount(); ++s)
      package->Series(s)->Settle();
  }
}

// Runs the project at ItemCount items in this process; prints the report, a line of figures for
// the caller and the sample item's series.
int RunOurs() {
  TBenchItemWorld world(YearCount);
  world.AddItemCodes();
  world.AddActivity();
  world.AddMonthlyItems(ItemCount, "");
  world.MakeResource(ItemCount);
  const int months = YearCount * 12;
  const QString& file = world.EditionFile();

  const double reader = ReadAloneFresh(file);

  const double before = ResidentBytes();
  auto start = std::chrono::steady_clock::now();
  world.MakeManagers();
  const double made = Milliseconds(start);
  TDataItemManager* itemManager = world.ItemManager;
  if (itemManager->Agents()->Count() != ItemCount)
    std::fprintf(stderr, "%d items made\n", int(itemManager->Agents()->Count()));

  Pause();
  const double cpuBefore = CPUMilliseconds();
  start = std::chrono::steady_clock::now();
  world.ToItems(msgOpenProject, 0, 0);
  const double opened = Milliseconds(start);
  start = std::chrono::steady_clock::now();
  world.ToItems(msgLoadResources, -1, -1);
  ReadEverySeries(itemManager);
  const double loaded = Milliseconds(start);
  const double cpu = CPUMilliseconds() - cpuBefore;
  // Once more, the file unchanged: the deriving alone.
  start = std::chrono::steady_clock::now();
  world.ToItems(msgLoadResources, -1, -1);
  ReadEverySeries(itemManager);
  const double derived = Milliseconds(start);
  const double after = ResidentBytes();
  // And with the file changed, so that it is read again, against the reader in this process. The
  // first such load reads into fresh memory (the old contents stay until the new ones are read);
  // the second reuses what the first gave back, as the reader does.
  double reloaded = 0;
  for (int k = 0; k < 2; ++k) {
    QFile touched(file);
    if (!touched.open(QIODevice::ReadWrite) ||
        !touched.setFileTime(QFileInfo(touched).lastModified().addSecs(2),
                             QFileDevice::FileModificationTime))
      std::fprintf(stderr, "could not mark the resource file changed\n");
    touched.close();
    start = std::chrono::steady_clock::now();
    world.ToItems(msgLoadResources, -1, -1);
    ReadEverySeries(itemManager);
    reloaded = Milliseconds(start);
  }
  double warmReader = 1e300;
  for (int k = 0; k < 3; ++k)
    warmReader = std::min(warmReader, ReadAlone(file));
  // Warm passes, as the peer's: the file read again and every series derived again.
  const auto markChanged = [&file](int APass) {
    QFile touched(file);
    if (!touched.open(QIODevice::ReadWrite) ||
        !touched.setFileTime(QFileInfo(touched).lastModified().addSecs(10 + APass),
                             QFileDevice::FileModificationTime))
      std::fprintf(stderr, "could not mark the resource file changed\n");
  };
  TPassTimes warm;
  for (int pass = 0; pass < PassCount; ++pass) {
    markChanged(pass);
    warm.Add(MeasuredPasses(1, [&] {
      world.ToItems(msgLoadResources, -1, -1);
      ReadEverySeries(itemManager);
    }));
  }

  std::size_t cells = 0;
  int series = 0;
  for (qsizetype i = 0; i < itemManager->Agents()->Count(); ++i) {
    const auto* item = dynamic_cast<const TDataItem*>(itemManager->Agents()->GetAgent(i));
    const TSeriesPackage* package = item ? item->ItemTimeData()->ActivePackage() : nullptr;
    for (qsizetype s = 0; package && s < package->SeriesCount(); ++s) {
      cells += package->Series(s)->CellMemory();
      ++series;
    }
  }
  const auto* lastItem =
      dynamic_cast<const TDataItem*>(itemManager->Agents()->GetAgent(ItemCount - 1));
  TSeries* years =
      lastItem ? lastItem->ItemTimeData()->ActivePackage()->FetchSeries(0, 1, 0, 0, QString())
               : nullptr;
  if (!years || !years->Cells(YearCount - 1).Valid())
    std::fprintf(stderr, "the last year was not derived\n");

  const double memory = after - before;
  std::printf("  items %d, months %d, series %d, one resource file\n", ItemCount, months, series);
  std::printf(
      "  csv reader alone:      %.1f ms in a process of its own, %.1f ms here after the loads\n",
      reader, warmReader);
  std::printf("  items made:            %.1f ms\n", made);
  std::printf("  project opened:        %.1f ms\n", opened);
  std::printf("  all resources loaded:  %.1f ms (open + load: %.1f ms CPU)\n", loaded, cpu);
  std::printf("  loaded again:          %.1f ms (the file unchanged: deriving alone)\n", derived);
  std::printf("  loaded, file changed:  %.1f ms (the file read again)\n", reloaded);
  std::printf(
      "  warm loads:            %.1f ms, CPU %.1f ms (the file read again; median of %d passes)\n",
      warm.MedianWall(), warm.MedianCPU(), PassCount);
  std::printf("  ratio open+load/read:  %.2f (both the first read of their process)\n",
              (opened + loaded) / reader);
  std::printf("  ratio reload/read:     %.2f (both reading into memory mapped before)\n",
              reloaded / warmReader);
  std::printf("  series cells:          %.1f MB\n", double(cells) / 1048576.0);
  std::printf("  memory taken:          %.1f MB (items, slots and cells), %.1f KB per item\n",
              memory / 1048576.0, memory / ItemCount / 1024.0);
  std::printf("ours: %.3f %.3f %.3f %.0f %.0f %d %.3f %.3f\n", opened + loaded, cpu, reader,
              double(cells), memory, series, warm.MedianWall(), warm.MedianCPU());
  // The peer's sample: the second series of the file, else the first.
  const QString sampleID = QString::number(std::min(1, ItemCount - 1) + 1);
  for (qsizetype i = 0; i < itemManager->Agents()->Count(); ++i) {
    const auto* item = dynamic_cast<const TDataItem*>(itemManager->Agents()->GetAgent(i));
    const TSeriesPackage* package =
        item && item->ItemID() == sampleID ? item->ItemTimeData()->ActivePackage() : nullptr;
    for (qsizetype s = 0; package && s < package->SeriesCount(); ++s)
      DumpSeries(package->Series(s));
  }
  world.Close();
  return 0;
}

// Series key -> period -> value text, as the DUMP lines give them.
using TDump = std::map<QString, std::map<QString, QString>>;

void ReadDump(const QString& AOutput, TDump& ADump) {
  for (const QString& line : AOutput.split(QLatin1Char('\n'))) {
    const QStringList parts = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4 || parts.first() != QLatin1String("DUMP")) continue;
    auto& values = ADump[parts[1] + QLatin1Char(' ') + parts[2]];
    values[QStringLiteral("count")] = parts[3];
    for (qsizetype i = 4; i < parts.size(); ++i) {
      const qsizetype equals = parts[i].indexOf(QLatin1Char('='));
      if (equals > 0) values[parts[i].left(equals)] = parts[i].mid(equals + 1);
    }
  }
}

// The peer prints ten significant digits.
bool SameValue(const QString& AOurs, const QString& APeer) {
  if (AOurs == QLatin1String("NA") || APeer == QLatin1String("NA")) return AOurs == APeer;
  bool ok1 = false, ok2 = false;
  const double ours = AOurs.toDouble(&ok1);
  const double peer = APeer.toDouble(&ok2);
  return ok1 && ok2 && std::fabs(ours - peer) <= 1e-9 * std::max(std::fabs(peer), 1e-6);
}

// Every series of the sample item against the peer's: the same series, lengths and values.
bool SameDump(const TDump& AOurs, const TDump& APeer, int AItems) {
  bool same = true;
  for (const auto& [key, values] : APeer) {
    const auto ours = AOurs.find(key);
    if (ours == AOurs.end()) {
      std::printf("  at %d items the peer's series %s is missing\n", AItems, qPrintable(key));
      same = false;
      continue;
    }
    for (const auto& [at, value] : values) {
      const auto mine = ours->second.find(at);
      const QString text = mine == ours->second.end() ? QStringLiteral("none") : mine->second;
      if (at == QLatin1String("count") ? text != value : !SameValue(text, value)) {
        std::printf("  at %d items series %s %s: ours %s, peer %s\n", AItems, qPrintable(key),
                    qPrintable(at), qPrintable(text), qPrintable(value));
        same = false;
      }
    }
  }
  for (const auto& [key, values] : AOurs)
    if (!APeer.count(key)) {
      std::printf("  at %d items our series %s has no peer\n", AItems, qPrintable(key));
      same = false;
    }
  return same;
}

struct TOurs {
  double Wall{0}; // the first, cold open and load
  double CPU{0};
  double WarmWall{0}; // the median of the warm passes
  double WarmCPU{0};
  double Reader{0};
  double Cells{0};
  double Memory{0};
  TDump Dump;
};

bool RunOursApart(int AItems, TOurs& AResult) {
  QProcess process;
  process.setProcessEnvironment(WarmEnvironment());
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(
      QCoreApplication::applicationFilePath(),
      {QStringLiteral("--run-ours=%1").arg(AItems), QStringLiteral("--years=%1").arg(YearCount),
       QStringLiteral("--settle=%1").arg(Settle), QStringLiteral("--passes=%1").arg(PassCount)});
  if (!process.waitForStarted(30000) || !process.waitForFinished(-1) ||
      process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return false;
  const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
  bool found = false;
  for (const QString& line : output.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("ours: "))) {
      const QStringList figures = line.mid(6).split(QLatin1Char(' '));
      if (figures.size() < 8) return false;
      AResult.Wall = figures[0].toDouble();
      AResult.CPU = figures[1].toDouble();
      AResult.Reader = figures[2].toDouble();
      AResult.Cells = figures[3].toDouble();
      AResult.Memory = figures[4].toDouble();
      AResult.WarmWall = figures[6].toDouble();
      AResult.WarmCPU = figures[7].toDouble();
      found = true;
    } else if (line.startsWith(QLatin1String("  "))) {
      std::printf("%s\n", qPrintable(line));
    }
  }
  ReadDump(output, AResult.Dump);
  return found;
}

struct TPeer {
  QString Error;
  bool Missing{false};
  double Read{0}; // the first, cold pass
  double Total{0};
  double Warm{0}; // the median total of the passes after the first
  TDump Dump;
};

// The peer times itself with perf_counter; given ACPU, that clock is the process's CPU time.
TPeer RunPeer(const QString& APython, const QString& AScript, int AItems, bool ACPU) {
  TPeer result;
  QProcess process;
  process.setProcessEnvironment(WarmEnvironment());
  const QString launch =
      QStringLiteral("import sys, time, runpy\n%1sys.argv = sys.argv[1:]\n"
                     "runpy.run_path(sys.argv[0], run_name='__main__')\n")
          .arg(ACPU ? QStringLiteral("time.perf_counter = time.process_time\n") : QString());
  process.start(APython,
                {QStringLiteral("-c"), launch, AScript, QStringLiteral("items"),
                 QString::number(AItems), QString::number(YearCount), QStringLiteral("--dump"),
                 QStringLiteral("--passes=%1").arg(PassCount + 1)});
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
    return result;
  }
  static const QRegularExpression summary(QStringLiteral("read ([0-9.]+) ms, total ([0-9.]+) ms"));
  const QRegularExpressionMatch match = summary.match(output);
  if (!match.hasMatch()) {
    result.Error = QStringLiteral("no summary line in the peer's output");
    return result;
  }
  result.Read = match.captured(1).toDouble();
  result.Total = match.captured(2).toDouble();
  // "passes read/total ms: R/T R/T ...": the first is the warm pass.
  static const QRegularExpression passes(QStringLiteral("passes read/total ms: ([0-9./ ]+);"));
  const QStringList pairs =
      passes.match(output).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  std::vector<double> totals;
  for (qsizetype i = 1; i < pairs.size(); ++i)
    totals.push_back(pairs[i].section(QLatin1Char('/'), 1).toDouble());
  if (totals.empty()) {
    result.Error = QStringLiteral("no passes in the peer's output");
    return result;
  }
  result.Warm = Median(totals);
  ReadDump(output, result.Dump);
  return result;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes{200, 2000, 10000};
  int ours = 0;
  bool checkOnly = false;
  QString peer = QStringLiteral(PEMLA_BENCH_PEERS);
  if (!peer.isEmpty()) peer += QStringLiteral("/pandas_items_peer.py");
  QString python = QStringLiteral("/usr/bin/python3");
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith(QLatin1String("--read-only="))) {
      if (ours > 0) ItemCount = ours;
      std::printf("%.3f\n", ReadAlone(argument.mid(12)));
      return 0;
    }
    if (argument.startsWith(QLatin1String("--run-ours="))) {
      ours = argument.mid(11).toInt();
    } else if (argument.startsWith(QLatin1String("--items="))) {
      sizes.clear();
      for (const QString& size : argument.mid(8).split(QLatin1Char(',')))
        sizes.push_back(size.toInt());
    } else if (argument.startsWith(QLatin1String("--years="))) {
      YearCount = argument.mid(8).toInt();
    } else if (argument.startsWith(QLatin1String("--settle="))) {
      Settle = argument.mid(9).toDouble();
    } else if (argument.startsWith(QLatin1String("--passes="))) {
      PassCount = argument.mid(9).toInt();
    } else if (argument.startsWith(QLatin1String("--peer="))) {
      peer = argument.mid(7);
    } else if (argument.startsWith(QLatin1String("--python="))) {
      python = argument.mid(9);
    } else if (argument == QLatin1String("--check")) {
      checkOnly = true;
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 1;
    }
  }
  if (YearCount < 1 || Settle < 0 || PassCount < 1 ||
      std::any_of(sizes.begin(), sizes.end(), [](int ASize) { return ASize < 1; })) {
    std::fprintf(stderr, "--items and --years need positive numbers, --settle none below 0\n");
    return 1;
  }
  // The values alone need no like conditions.
  if (checkOnly) Settle = 0;
  QCoreApplication application(argc, argv);
  if (ours > 0) {
    ItemCount = ours;
    return RunOurs();
  }
  if (!QFileInfo(peer).isFile()) {
    std::fprintf(stderr, "peer not found: %s (give it with --peer=FILE)\n", qPrintable(peer));
    return ExitSkipped;
  }

  std::sort(sizes.begin(), sizes.end());
  struct TRow {
    int Items;
    TOurs Ours;
    TPeer Wall, CPU;
  };
  std::vector<TRow> rows;
  bool allSame = true;
  for (int items : sizes) {
    TRow row{items, {}, {}, {}};
    std::printf("%d items:\n", items);
    std::fflush(stdout);
    if (!RunOursApart(items, row.Ours)) {
      std::fprintf(stderr, "our run at %d items failed\n", items);
      return 1;
    }
    for (bool cpu : {false, true}) {
      if (cpu && checkOnly) break;
      TPeer& result = cpu ? row.CPU : row.Wall;
      Pause();
      result = RunPeer(python, peer, items, cpu);
      if (!result.Error.isEmpty()) {
        std::fprintf(stderr, "peer failed at %d items: %s\n", items, qPrintable(result.Error));
        return result.Missing ? ExitSkipped : 1;
      }
    }
    const bool same = SameDump(row.Ours.Dump, row.Wall.Dump, items);
    std::printf("  sample item: %zu series %s the peer's\n", row.Ours.Dump.size(),
                same ? "match" : "DIFFER FROM");
    std::fflush(stdout);
    allSame = allSame && same;
    rows.push_back(std::move(row));
  }
  if (!checkOnly) {
    std::printf("\n%8s %12s %12s %12s %12s %8s %8s %14s %10s %10s %8s\n", "items", "ours ms",
                "peer ms", "ours CPU ms", "peer CPU ms", "wall", "CPU", "cold ours/peer", "ms/item",
                "KB/item", "memory");
    TGrowth growth, coldGrowth;
    for (const TRow& row : rows) {
      // The memory target: twice the filled cells plus 16 KB per item.
      const double allowed = 2 * row.Ours.Cells + 16384.0 * row.Items;
      std::printf("%8d %12.1f %12.1f %12.1f %12.1f %8.2f %8.2f %14.2f %10.3f %10.1f %8.2f\n",
                  row.Items, row.Ours.WarmWall, row.Wall.Warm, row.Ours.WarmCPU, row.CPU.Warm,
                  row.Ours.WarmWall / row.Wall.Warm, row.Ours.WarmCPU / row.CPU.Warm,
                  row.Ours.Wall / row.Wall.Total, row.Ours.WarmWall / row.Items,
                  row.Ours.Memory / row.Items / 1024.0, row.Ours.Memory / allowed);
      const QByteArray what = QStringLiteral("ours/peer at %1 items").arg(row.Items).toUtf8();
      PrintRatios(what.constData(), row.Ours.WarmWall, row.Ours.WarmCPU, row.Wall.Warm,
                  row.CPU.Warm, "at most 0.5");
      growth.Add(row.Items, row.Ours.WarmWall, row.Ours.WarmCPU);
      coldGrowth.Add(row.Items, row.Ours.Wall, row.Ours.CPU);
    }
    std::printf("ratios: ours/peer open+load, warm, in wall and CPU time (medians of %d passes "
                "after a warm one on "
                "both sides; cold: the first pass of each), memory taken / (2 x cells + 16 KB per "
                "item) (target at "
                "most 1)\n",
                PassCount);
    growth.Print("our warm loads", "item", "at most 1.2");
    coldGrowth.Print("our first open and load", "item", "at most 1.2");
    std::printf("both sides keep freed memory for their next pass (GLIBC_TUNABLES=%s)\n",
                qPrintable(WarmEnvironment().value(QStringLiteral("GLIBC_TUNABLES"))));
    PrintLoad();
  }
  std::printf(allSame ? "every series of the sample item matches the peer\n"
                      : "SERIES DIFFER FROM THE PEER\n");
  return allSame ? 0 : 1;
}
