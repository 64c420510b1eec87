// Writes a tabular report of 1,000 items (by default) with quarterly and yearly series over 40
// years, as an XLSX workbook (one sheet per frequency) and as a CSV file (the quarters), against
// a Python peer (peers/reports_peer.py) that writes the same cells with xlsxwriter and with
// pandas' to_csv in the same run. Ours is timed from the series to the saved file, the peer from
// cells it built beforehand. Prints the medians, their ratios and the memory the workbook write
// added per cell of the largest sheet.
//   bench_reports [--items=1000] [--years=40] [--repeat=3] [--peer=FILE]
//   [--python=/usr/bin/python3]
//                 [--check]
// --check writes once and lets the peer compare every cell of our two files with its own, which it
// computes from the monthly resource file (no timing).
// Exit code: 0 when the cells match, 1 on a mismatch or failure, 77 when the peer cannot run.
#include "BenchMeasures.h"
#include "BenchItemWorld.h"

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
    const auto start = std::chrono::steady_clock::now();
    outside.Send(msgRunAgent, TContact(report));
    return Milliseconds(start);
  };

  int result = 0;
  if (Check) {
    asXLSX();
    write(QStringLiteral("ours.xlsx"));
    asCSV();
    write(QStringLiteral("ours.csv"));
  }
  std::vector<double> oursXLSX, oursCSV;
  double addedBytes = 0;
  for (int round = 0; !Check && round < Repeat; ++round) {
    asXLSX();
    const double before = ResidentBytes();
    ResetPeakResident();
    oursXLSX.push_back(write(QStringLiteral("ours.xlsx")));
    addedBytes = std::max(addedBytes, PeakResidentBytes() - before);
    asCSV();
    oursCSV.push_back(write(QStringLiteral("ours.csv")));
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
    arguments << QStringLiteral("--out=") + out << QStringLiteral("--repeat=%1").arg(Repeat);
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
    double peerXLSX = 0;
    double peerCSV = 0;
    for (const QString& line : peerOutput.split(QLatin1Char('\n'))) {
      if (line.startsWith(QLatin1String("xlsx_ms="))) peerXLSX = line.mid(8).toDouble();
      if (line.startsWith(QLatin1String("csv_ms="))) peerCSV = line.mid(7).toDouble();
    }
    const qint64 quarterCells = qint64(ItemCount + 1) * (YearCount * 4 + 2);
    const qint64 yearCells = qint64(ItemCount + 1) * (YearCount + 2);
    std::printf("  items %d, years %d: sheet Quarter-Data %lld cells, Year-Data %lld cells\n",
                ItemCount, YearCount, qlonglong(quarterCells), qlonglong(yearCells));
    std::printf("  ours XLSX %.1f ms, CSV %.1f ms (median of %d, from the series)\n",
                Median(oursXLSX), Median(oursCSV), Repeat);
    std::printf("  peer XLSX %.1f ms (xlsxwriter), CSV %.1f ms (pandas to_csv)\n", peerXLSX,
                peerCSV);
    std::printf(
        "  memory added by the XLSX write: %.1f MB, %.0f bytes per cell of the largest sheet\n",
        addedBytes / 1048576.0, addedBytes / double(quarterCells));
    std::printf("ratio XLSX ours/peer: %.3f (target at most 0.5)\n",
                peerXLSX > 0 ? Median(oursXLSX) / peerXLSX : 0);
    std::printf("ratio CSV ours/peer: %.3f (target at most 0.5)\n",
                peerCSV > 0 ? Median(oursCSV) / peerCSV : 0);
  }
  world.Close();
  return result;
}

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith(QLatin1String("--items=")))
      ItemCount = argument.mid(8).toInt();
    else if (argument.startsWith(QLatin1String("--years=")))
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
  if (ItemCount < 1 || YearCount < 1 || Repeat < 1) {
    std::fprintf(stderr, "--items, --years and --repeat need positive numbers\n");
    return 1;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return Run();
}
