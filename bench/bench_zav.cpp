// The ZAV model's build, from what the model gathered to its files, at two sizes, and its data
// file against the pandas peer of the model data file (peers/models_peer.py, part write):
//   - the five programs and the data file of a model of L links and 2 L items (default 500 and
//     5,000 links): the time per link at the large size is to stay within 1.5 times that at
//     the small one;
//   - the data file of each model (one series an item over Q quarters, merged into a copy of the
//     input resource) against DataFrame.to_csv of the same numbers, every cell compared: ours is
//     to take at most half the peer's time.
//   bench_zav [--links=500,5000] [--quarters=100] [--repeat=5] [--passes=3] [--check] [--peer=FILE]
//             [--python=/usr/bin/python3]
// In each of REPEAT rounds, the sides taking turns at going first, each side builds once untimed
// (the warm pass; the peer has imported its modules before) and then PASSES times, each pass timed
// alone; the figures are the medians of all timed passes, wall and CPU. --check runs the small size
// once and compares cells only.
// Exit code: 0 when every cell matches, 1 on a mismatch or failure, 77 when the peer cannot run.
#include "analysis/models/vqn_Shells.h"
#include "analysis/models/vqn_ZAVModel.h"

#include "core/series/vqn_TimeAxis.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "BenchMeasures.h"

#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"

#ifndef PEMLA_MODELS_PEER
#define PEMLA_MODELS_PEER ""
#endif

namespace {

constexpr int ExitSkipped = 77;

struct TOptions {
  QList<int> Links{500, 5000};
  int Quarters{100};
  int Repeat{5};
  int Passes{3};
  bool Check{false};
  QString Peer{QStringLiteral(PEMLA_MODELS_PEER)};
  QString Python{QStringLiteral("/usr/bin/python3")};
};

QString SeriesCode(int AIndex) {
  return QStringLiteral("S%1").arg(AIndex, 4, 10, QLatin1Char('0'));
}

// The peer's numbers: series k, quarter t.
double Value(int k, int t) {
  if ((7 * k + t) % 53 == 0) return std::numeric_limits<double>::quiet_NaN();
  return 50.0 + double(k % 23) + 0.25 * double(t) + (double(k % 11) / 3.0) * double(t % 4);
}

// Runs the peer (its passes after a warm one); adds its median wall and CPU milliseconds to ATimes,
// false when it cannot run.
bool RunPeer(const TOptions& AOptions, const QStringList& AArguments, TPassTimes& ATimes) {
  QProcess peer;
  peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer.start(AOptions.Python, QStringList{AOptions.Peer} + AArguments);
  if (!peer.waitForStarted() || !peer.waitForFinished(-1) || peer.exitCode() != 0) return false;
  const QList<QByteArray> figures = peer.readAllStandardOutput().trimmed().split(' ');
  if (figures.size() != 4 || figures[0] != "ms" || figures[2] != "cpu") return false;
  ATimes.Add(figures[1].toDouble(), figures[3].toDouble());
  return true;
}

// A model of ALinks links: every fifth a long-run equation that the next two use as
// error-correction equations, every tenth an identity; two output series an item.
struct TModel {
  TZAVPrograms Programs;
  std::vector<TDataFileSeries> Series;
  QByteArray InputTable;
};

TModel MakeModel(const QString& AMain, int ALinks, int AQuarters, const TTimeSpan* ATotal,
                 const TTimeSpan* AExPost, const TTimeSpan* AExAnte) {
  TModel model;
  TZAVPrograms& p = model.Programs;
  p.ModelFolder = AMain + QStringLiteral("/1_model");
  p.EquationFolder = AMain + QStringLiteral("/3_equations");
  p.OutputFolder = AMain + QStringLiteral("/4_output");
  p.DocuFolder = AMain + QStringLiteral("/5_docu");
  p.DataInputFile = AMain + QStringLiteral("/2_data/Input.csv");
  p.DataOutputFile = AMain + QStringLiteral("/2_data/Output.csv");
  p.Workfile = QStringLiteral("ZAV-2012q4");
  p.Frequency = FrequencyQuarter;
  p.TotalSpan = ATotal;
  p.ExPostSpan = AExPost;
  p.ExAnteSpan = AExAnte;
  for (int i = 0; i < ALinks; ++i) {
    TZAVEquation e;
    e.ID = QString::number(i + 1);
    const QString y = SeriesCode(2 * i), x = SeriesCode(2 * i + 1);
    if (i % 10 == 9) {
      e.EquationType = 1;
      e.Code = y + QStringLiteral(" = ") + x + QStringLiteral(" + ") +
               SeriesCode(2 * ((i + 1) % ALinks));
      e.EquationName = QStringLiteral("eq_") + y;
    } else if (i % 5 == 0) {
      e.EquationType = 2;
      e.LongRun = true;
      e.EquationName = QStringLiteral("eql_") + y;
      e.Code = QStringLiteral("equation eql_") + y + QStringLiteral(".ls log(") + y +
               QStringLiteral(") c log(") + x + QStringLiteral(")\neql_") + y +
               QStringLiteral(".makeresids rsl_") + y;
    } else {
      e.EquationType = 2;
      const int longRun = i - i % 5;
      e.CointegrationMethod = i % 5 <= 2 ? 2 : 1;
      e.LongRunIDs << QString::number(longRun + 1);
      e.EquationName = QStringLiteral("eq_") + y;
      e.Code = QStringLiteral("equation eq_") + y + QStringLiteral(".ls dlog(") + y +
               QStringLiteral(") c rsl_") + SeriesCode(2 * longRun) + QStringLiteral("(-1) dlog(") +
               x + QStringLiteral(")\neq_") + y + QStringLiteral(".makeresids rs_") + y;
    }
    p.Equations.push_back(std::move(e));
  }
  const int items = 2 * ALinks;
  for (int k = 0; k < items; ++k)
    p.OutputCodes << SeriesCode(k) + QStringLiteral("_0");
  model.InputTable.reserve(qsizetype(items) * 8);
  for (int k = 0; k < items; ++k) {
    model.InputTable += SeriesCode(k).toLatin1() + "\r\n";
    TDataFileSeries series{SeriesCode(k), std::vector<double>(size_t(AQuarters)), 1};
    for (int t = 0; t < AQuarters; ++t)
      series.Values[size_t(t)] = Value(k, t);
    model.Series.push_back(std::move(series));
  }
  p.DataInputLines = items;
  return model;
}

// Builds the model's files, timing the whole build into ABuild and the data file alone into
// ADataFile when given; false on failure.
bool Build(const TModel& AModel, TPassTimes* ABuild = nullptr, TPassTimes* ADataFile = nullptr) {
  const double cpu = CPUMilliseconds();
  const auto start = std::chrono::steady_clock::now();
  if (!RefusedZAVProgramNames(AModel.Programs).isEmpty()) return false;
  auto shell = TEconometricShell::Create<TEviewsShell>(nullptr);
  if (!WriteZAVPrograms(*shell, AModel.Programs, nullptr)) return false;
  const double programsCPU = CPUMilliseconds();
  const auto programs = std::chrono::steady_clock::now();
  if (!WriteFileAtomically(AModel.Programs.DataInputFile,
                           MergeSeriesIntoDataTable(AModel.InputTable, AModel.Series)))
    return false;
  if (ADataFile) ADataFile->Add(Milliseconds(programs), CPUMilliseconds() - programsCPU);
  if (ABuild) ABuild->Add(Milliseconds(start), CPUMilliseconds() - cpu);
  return true;
}

bool SameCells(const QByteArray& AOurs, const QByteArray& APeers, int ASeries, int AQuarters) {
  const QList<QByteArray> ours = AOurs.split('\n'), peers = APeers.split('\n');
  if (ours.size() != ASeries + 1 || peers.size() != ASeries + 1) {
    std::fprintf(stderr, "line counts differ: %lld and %lld\n", qlonglong(ours.size()),
                 qlonglong(peers.size()));
    return false;
  }
  qsizetype cells = 0;
  for (int k = 0; k < ASeries; ++k) {
    const QList<QByteArray> a = ours[k].chopped(1).split(','), b = peers[k].chopped(1).split(',');
    if (a.size() != AQuarters + 1 || b.size() != AQuarters + 1 || a[0] != b[0]) {
      std::fprintf(stderr, "line %d: layout differs\n", k + 1);
      return false;
    }
    for (int t = 1; t <= AQuarters; ++t, ++cells) {
      const bool same =
          a[t].isEmpty() || b[t].isEmpty()
              ? a[t].isEmpty() == b[t].isEmpty()
              : std::fabs(a[t].toDouble() - b[t].toDouble()) <= 1e-14 * std::fabs(b[t].toDouble());
      if (!same) {
        std::fprintf(stderr, "line %d, entry %d: '%s' against '%s'\n", k + 1, t, a[t].constData(),
                     b[t].constData());
        return false;
      }
    }
  }
  std::printf("%lld cells equal\n", qlonglong(cells));
  return true;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    const QString value = argument.section(QLatin1Char('='), 1);
    if (argument.startsWith(QLatin1String("--links="))) {
      options.Links.clear();
      for (const QString& part : value.split(QLatin1Char(',')))
        options.Links << part.toInt();
    } else if (argument.startsWith(QLatin1String("--quarters=")))
      options.Quarters = value.toInt();
    else if (argument.startsWith(QLatin1String("--repeat=")))
      options.Repeat = std::max(1, value.toInt());
    else if (argument.startsWith(QLatin1String("--passes=")))
      options.Passes = std::max(1, value.toInt());
    else if (argument.startsWith(QLatin1String("--peer=")))
      options.Peer = value;
    else if (argument.startsWith(QLatin1String("--python=")))
      options.Python = value;
    else if (argument == QLatin1String("--check"))
      options.Check = true;
    else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 1;
    }
  }
  if (options.Check) {
    options.Links = {options.Links.first()};
    options.Repeat = 1;
    options.Passes = 1;
  }
  if (options.Links.isEmpty() || options.Quarters < 1) return 1;
  TTimeSpan total(nullptr, 0, nullptr), expost(nullptr, 1, nullptr), exante(nullptr, 2, nullptr);
  total.SetSpan(EncodeDate(2000, 1, 1), EncodeDate(2000 + (options.Quarters + 3) / 4 - 1, 12, 31));
  expost.SetSpan(EncodeDate(2000, 1, 1), EncodeDate(2012, 9, 30));
  exante.SetSpan(EncodeDate(2012, 10, 1), total.EndDate());

  TGrowth perLink, perItem;
  int result = 0;
  for (const int links : options.Links) {
    QTemporaryDir dir;
    const QString main = dir.filePath(QStringLiteral("Own-ZAV"));
    for (const char* folder : {"1_model", "2_data"})
      QDir().mkpath(main + QLatin1Char('/') + QLatin1String(folder));
    const TModel model = MakeModel(main, links, options.Quarters, &total, &expost, &exante);
    const int items = 2 * links;
    const QString peerFile = dir.filePath(QStringLiteral("peer.csv"));
    const QStringList peerArguments{QStringLiteral("write"), QString::number(items),
                                    QString::number(options.Quarters), peerFile,
                                    QString::number(options.Passes)};
    TPassTimes builds, dataFiles, peer;
    for (int round = 0; round < options.Repeat; ++round) {
      const bool peerFirst = round % 2 == 1;
      bool peerRan = true;
      if (peerFirst) peerRan = RunPeer(options, peerArguments, peer);
      bool built = Build(model); // the warm pass
      for (int pass = 0; pass < options.Passes; ++pass)
        built = Build(model, &builds, &dataFiles) && built;
      if (!peerFirst) peerRan = RunPeer(options, peerArguments, peer);
      if (!peerRan) {
        std::fprintf(stderr, "the pandas peer could not run (%s)\n", qPrintable(options.Peer));
        return ExitSkipped;
      }
      if (!built) {
        std::fprintf(stderr, "the model's files could not be written\n");
        return 1;
      }
    }
    QFile ours(model.Programs.DataInputFile), theirs(peerFile);
    if (!ours.open(QIODevice::ReadOnly) || !theirs.open(QIODevice::ReadOnly)) return 1;
    if (!SameCells(ours.readAll(), theirs.readAll(), items, options.Quarters)) return 1;
    if (options.Check) return 0;
    const double buildMs = builds.MedianWall(), dataMs = dataFiles.MedianWall(),
                 peerMs = peer.MedianWall();
    perLink.Add(links, buildMs, builds.MedianCPU());
    perItem.Add(items, dataMs, dataFiles.MedianCPU());
    std::printf(
        "%d links, %d items, %d quarters (medians of %d rounds of %d passes after a warm one)\n",
        links, items, options.Quarters, options.Repeat, options.Passes);
    std::printf("  %-34s %10.2f ms, CPU %10.2f ms (%.4f ms a link)\n", "programs and data file",
                buildMs, builds.MedianCPU(), buildMs / links);
    std::printf("  %-34s %10.2f ms, CPU %10.2f ms\n", "data file alone (ours)", dataMs,
                dataFiles.MedianCPU());
    std::printf("  %-34s %10.2f ms, CPU %10.2f ms\n", "data file (pandas to_csv)", peerMs,
                peer.MedianCPU());
    const bool fast = dataMs <= 0.5 * peerMs;
    std::printf("  ");
    PrintRatios("data file ours/peer", dataMs, dataFiles.MedianCPU(), peerMs, peer.MedianCPU(),
                fast ? "at most 0.5: met" : "at most 0.5: NOT met");
    if (!fast) result = 1;
  }
  perLink.Print("the programs and data file", "link", "at most 1.5");
  perItem.Print("the data file alone", "item");
  if (perLink.WallGrowth() > 1.5) result = 1;
  PrintLoad();
  return result;
}
