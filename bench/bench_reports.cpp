// Writes a tabular report of 1,000 and 10,000 items (by default) with quarterly and yearly series
// over 40 years, as an XLSX workbook (one sheet per frequency) and as a CSV file (the quarters),
// against a Python peer (peers/reports_peer.py) that writes the same cells with xlsxwriter and as
// one write of the joined CSV lines in the same run; the older CSV peer (pandas' to_csv) is shown
// beside it. Ours is timed from the series to the saved file, the peer from cells it built
// beforehand with its modules imported. Both sides write each file once untimed (the warm pass),
// then --repeat times, each timed alone: the figures are the medians of those passes, wall and CPU.
// Prints the ratios, the memory the workbook write added per cell of the largest sheet, the growth
// from the smallest size to the largest and the load. Each size runs in a process of its own.
//   bench_reports [--items=1000,10000] [--years=40] [--repeat=3] [--peer=FILE]
//                 [--python=/usr/bin/python3] [--check]
// --check writes once and lets the peer compare every cell of our two files, and of its own CSV
// files, with the cells it computes from the monthly resource file (no timing).
// Exit code: 0 when the cells match, 1 on a mismatch or failure, 77 when the peer cannot run.
#include "BenchItemWorld.h"
#include "BenchMeasures.h"

#include "analysis/reports/vqn_TabularReport.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/themes/vqn_ThemeManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#ifndef PEMLA_REPORTS_PEER
#define PEMLA_REPORTS_PEER ""
#endif

namespace {

constexpr int ExitSkipped = 77;
int ItemCount = 1000;
int YearCount = 40;
int Repeat = 3;
bool Check = false;
QString PeerFile = QStringLiteral(PEMLA_REPORTS_PEER);
QString Python = QStringLiteral("/usr/bin/python3");

// The peak resident memory since the last reset, in bytes; the reset needs Linux 4.0.
double PeakResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
  return 0;
}

void ResetPeakResident() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

int Run() {
  TBenchItemWorld world(YearCount);
  world.Local(CodeStore("Frequency", 12,
                        {{"0", "Year"}, {"1", "HalfYear"}, {"2", "Quarter"}, {"3", "Month"}}));
  world.Local(CodeStore("DataFileType", 68, {{"1", "csv"}, {"2", "xls"}, {"3", "xlsx"}}));
  world.Local(CodeStore("TimeSpan", 30, {{"0", "T"}, {"1", "P"}, {"2", "A"}}));
  world.Local(CodeStore("CSAType", 7, {{"0", "U"}, {"1", "S"}, {"2", "C"}, {"3", "F"}}));
  world.Local(CodeStore("SeriesType", 26, {{"1", "N"}, {"2", "V"}, {"3", "P"}}));
  world.Local(CodeStore("DisplayType", 9,
                        {{"0", "A"},
                         {"1", "I"},
                         {"2", "R"},
                         {"3", "N"},
                         {"4", "Y"},
                         {"5", "D"},
                         {"6", "Z"},
                         {"7", "S"},
                         {"8", "C"},
                         {"9", "J"}}));
  world.Local(CodeStore("Orientation", 20, {{"0", "C"}, {"1", "R"}}));
  world.Local(CodeStore("ActivityType", 0, {{"0", "V"}, {"1", "Q"}, {"2", "P"}, {"3", "R"}}));
  world.Local(CodeStore("DeflatorType", 8, {{"0", "0"}, {"1", "1"}, {"2", "2"}}));
  world.AddActivity();
  world.AddMonthlyItems(ItemCount, "Item ");
  const QByteArray& all = world.ItemIDs;
  const int lastYear = TBenchItemWorld::LastYear;
  const int firstYear = world.FirstYear;
  world.MakeResource(ItemCount);
  world.MakeManagers();
  world.OpenAndLoad();
  TMessenger& outside = world.Outside;

  // The report: every item's nominal levels with its name and ID, one line per series.
  const QString out = world.Home.path() + QStringLiteral("/Reports");
  QDir().mkpath(out);
  auto* report = MakeAgent<TTabularReport>(
      {.Owner = world.Container.get(), .IntraClassName = QStringLiteral("Bench")});
  const auto slot = [report](const QString& AName, const QString& AValue) {
    report->Slots()->GetSlotByName(AName)->SetValue(AValue);
  };
  slot(ReportSlot::AutoLocation, QStringLiteral("0"));
  slot(ReportSlot::Folder, out);
  slot(ReportSlot::StartDate, QStringLiteral("%1-01-01").arg(firstYear));
  slot(ReportSlot::EndDate, QStringLiteral("%1-12-31").arg(lastYear));
  slot(ReportSlot::Items, QString::fromLatin1(all));
  slot(ReportSlot::MetadataName, QStringLiteral("1"));
  slot(ReportSlot::MetadataItemID, QStringLiteral("1"));
  slot(ReportSlot::DefaultOrientation, QStringLiteral("1"));
  slot(ReportSlot::ClearFile, QStringLiteral("1"));
  const auto asXLSX = [&] {
    slot(ReportSlot::FileName, QStringLiteral("ours.xlsx"));
    slot(ReportSlot::DefaultFrequency, QStringLiteral("0,2"));
  };
  const auto asCSV = [&] {
    slot(ReportSlot::FileName, QStringLiteral("ours.csv"));
    slot(ReportSlot::DefaultFrequency, QStringLiteral("2"));
  };
  const auto write = [&](const QString& AName) {
    // Each run writes a new file, as the peer does: an existing workbook would be opened and
    // changed in place.
    QFile::remove(out + QLatin1Char('/') + AName);
    outside.Send(msgRunAgent, TContact(report));
  };

  int result = 0;
  if (Check) {
    asXLSX();
    write(QStringLiteral("ours.xlsx"));
    asCSV();
    write(QStringLiteral("ours.csv"));
  }
  TPassTimes oursXLSX, oursCSV;
  double addedBytes = 0;
  for (int round = 0; !Check && round <= Repeat; ++round) {
    // Round 0 is the warm pass, not counted.
    asXLSX();
    const double before = ResidentBytes();
    ResetPeakResident();
    const TPassTimes xlsx = MeasuredPasses(1, [&] { write(QStringLiteral("ours.xlsx")); });
    addedBytes = std::max(addedBytes, PeakResidentBytes() - before);
    asCSV();
    const TPassTimes csv = MeasuredPasses(1, [&] { write(QStringLiteral("ours.csv")); });
    if (round == 0) continue;
    oursXLSX.Add(xlsx);
    oursCSV.Add(csv);
  }
  const bool written = QFileInfo::exists(out + QStringLiteral("/ours.xlsx")) &&
                       QFileInfo::exists(out + QStringLiteral("/ours.csv"));
  if (!written) {
    std::fprintf(stderr, "the report files were not written\n");
    result = 1;
  }

  QProcess peer;
  QStringList arguments{PeerFile, QStringLiteral("--resource=") + world.EditionFile(),
                        QStringLiteral("--first-year=%1").arg(firstYear)};
  if (Check)
    arguments << QStringLiteral("--check-xlsx=") + out + QStringLiteral("/ours.xlsx")
              << QStringLiteral("--check-csv=") + out + QStringLiteral("/ours.csv");
  else
    arguments << QStringLiteral("--repeat=%1").arg(Repeat);
  arguments << QStringLiteral("--out=") + out;
  peer.start(Python, arguments);
  if (!peer.waitForStarted() || !peer.waitForFinished(-1)) {
    std::fprintf(stderr, "the peer did not run\n");
    return ExitSkipped;
  }
  const QString peerOutput = QString::fromUtf8(peer.readAllStandardOutput());
  std::fputs(peerOutput.toUtf8().constData(), stdout);
  std::fputs(peer.readAllStandardError().constData(), stderr);
  if (peer.exitCode() == ExitSkipped) return ExitSkipped;
  if (peer.exitCode() != 0) {
    result = 1;
    QFile csv(out + QStringLiteral("/ours.csv"));
    if (csv.open(QIODevice::ReadOnly))
      std::fprintf(stderr, "our CSV begins: %s\n", csv.read(400).constData());
  }
  if (!Check) {
    // Each peer line: NAME_ms=WALL cpu=CPU.
    struct TPeerFigure {
      double Wall{0}, CPU{0};
    };
    const auto peerFigure = [&peerOutput](const QString& AName) {
      TPeerFigure figure;
      for (const QString& line : peerOutput.split(QLatin1Char('\n'))) {
        if (!line.startsWith(AName + QStringLiteral("_ms="))) continue;
        const QStringList parts = line.split(QLatin1Char(' '));
        figure.Wall = parts.value(0).section(QLatin1Char('='), 1).toDouble();
        figure.CPU = parts.value(1).section(QLatin1Char('='), 1).toDouble();
      }
      return figure;
    };
    const TPeerFigure peerXLSX = peerFigure(QStringLiteral("xlsx")),
                      peerCSV = peerFigure(QStringLiteral("csv")),
                      oldCSV = peerFigure(QStringLiteral("csv_old"));
    const qint64 quarterCells = qint64(ItemCount + 1) * (YearCount * 4 + 2);
    const qint64 yearCells = qint64(ItemCount + 1) * (YearCount + 2);
    std::printf("  items %d, years %d: sheet Quarter-Data %lld cells, Year-Data %lld cells\n",
                ItemCount, YearCount, qlonglong(quarterCells), qlonglong(yearCells));
    std::printf("  ours XLSX %.1f ms (CPU %.1f), CSV %.1f ms (CPU %.1f): medians of %d passes "
                "after a warm one, "
                "from the series\n",
                oursXLSX.MedianWall(), oursXLSX.MedianCPU(), oursCSV.MedianWall(),
                oursCSV.MedianCPU(), Repeat);
    std::printf("  peer XLSX %.1f ms (CPU %.1f, xlsxwriter), CSV %.1f ms (CPU %.1f, one joined "
                "write); old peer "
                "CSV %.1f ms (CPU %.1f, pandas to_csv)\n",
                peerXLSX.Wall, peerXLSX.CPU, peerCSV.Wall, peerCSV.CPU, oldCSV.Wall, oldCSV.CPU);
    std::printf(
        "  memory added by the XLSX write: %.1f MB, %.0f bytes per cell of the largest sheet\n",
        addedBytes / 1048576.0, addedBytes / double(quarterCells));
    PrintRatios("XLSX ours/peer", oursXLSX.MedianWall(), oursXLSX.MedianCPU(), peerXLSX.Wall,
                peerXLSX.CPU, "at most 0.5");
    PrintRatios("CSV ours/peer", oursCSV.MedianWall(), oursCSV.MedianCPU(), peerCSV.Wall,
                peerCSV.CPU, "at most 0.5");
    PrintRatios("CSV ours/old peer", oursCSV.MedianWall(), oursCSV.MedianCPU(), oldCSV.Wall,
                oldCSV.CPU);
    // For the parent that runs several sizes: items, then wall and CPU of XLSX and of CSV.
    std::printf("figures: %d %.17g %.17g %.17g %.17g\n", ItemCount, oursXLSX.MedianWall(),
                oursXLSX.MedianCPU(), oursCSV.MedianWall(), oursCSV.MedianCPU());
  }
  world.Close();
  return result;
}

} // namespace

// Runs each size in a process of its own and prints the growth from the smallest to the largest.
int RunSizes(const std::vector<int>& ASizes, const QStringList& AOptions) {
  TGrowth xlsx, csv;
  int result = 0;
  for (const int size : ASizes) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                AOptions + QStringList{QStringLiteral("--items=%1").arg(size)});
    if (!child.waitForStarted() || !child.waitForFinished(-1) ||
        child.exitStatus() != QProcess::NormalExit)
      return 1;
    const QByteArray output = child.readAllStandardOutput();
    std::fputs(output.constData(), stdout);
    std::fflush(stdout);
    if (child.exitCode() != 0) {
      if (result == 0 || child.exitCode() != ExitSkipped) result = child.exitCode();
      continue;
    }
    const qsizetype at = output.indexOf("figures: ");
    const QList<QByteArray> figures = output.mid(at + 9).split('\n').value(0).split(' ');
    if (at < 0 || figures.size() != 5) return 1;
    xlsx.Add(size, figures[1].toDouble(), figures[2].toDouble());
    csv.Add(size, figures[3].toDouble(), figures[4].toDouble());
  }
  if (result == 0) {
    xlsx.Print("the XLSX write", "item");
    csv.Print("the CSV write", "item");
  }
  return result;
}

int main(int argc, char** argv) {
  std::vector<int> sizes{1000, 10000};
  QStringList options;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith(QLatin1String("--items="))) {
      sizes.clear();
      for (const QString& size : argument.mid(8).split(QLatin1Char(',')))
        sizes.push_back(size.toInt());
      continue;
    }
    options << argument;
    if (argument.startsWith(QLatin1String("--years=")))
      YearCount = argument.mid(8).toInt();
    else if (argument.startsWith(QLatin1String("--repeat=")))
      Repeat = argument.mid(9).toInt();
    else if (argument.startsWith(QLatin1String("--peer=")))
      PeerFile = argument.mid(7);
    else if (argument.startsWith(QLatin1String("--python=")))
      Python = argument.mid(9);
    else if (argument == QLatin1String("--check"))
      Check = true;
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 1;
    }
  }
  if (sizes.empty() ||
      std::any_of(sizes.begin(), sizes.end(), [](int ASize) { return ASize < 1; }) ||
      YearCount < 1 || Repeat < 1) {
    std::fprintf(stderr, "--items, --years and --repeat need positive numbers\n");
    return 1;
  }
  std::sort(sizes.begin(), sizes.end());
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (sizes.size() > 1) {
    const int result = RunSizes(sizes, options);
    PrintLoad();
    return result;
  }
  ItemCount = sizes.front();
  const int result = Run();
  if (!Check) PrintLoad();
  return result;
}
