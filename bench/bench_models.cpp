// The models' file work against a pandas peer (peers/models_peer.py) in the same run, part by part:
//   write   the model data file of N series over Q quarters (default 1,000 over 200): our writer
//           from values in memory to the file, against DataFrame.to_csv of the same numbers in the
//           same layout; every cell of the two files is compared (ours carries 15 significant
//           digits, the peer's the shortest exact form: equal within 1e-14 relative).
//   read    the program's output file of the same size read back into the series of data items
//           through the output resource, against pandas.read_csv of the same file; every cell
//           the items hold is compared with the peer's frame (bench_models_read.cpp).
//   bench_models [--part=write|read|all] [--series=1000,4000] [--quarters=200] [--repeat=5]
//   [--passes=3]
//                [--check] [--peer=FILE] [--python=/usr/bin/python3]
// In each of REPEAT rounds, the two sides taking turns at going first, each side does its work
// once untimed (the warm pass: fresh memory, caches; the peer has its modules imported before)
// and then PASSES times, each timed alone; each side's figure is the median of all its timed
// passes, wall and CPU. Printed are both, the ratios ours/peer with the target (write at most
// 0.5, read at most 1.0), the growth of each part from the fewest series to the most and the load.
// --check compares the cells of one round at each size and reports no timing. A new part adds an
// entry to the table of parts.
// Exit code: 0 when every cell matches, 1 on a mismatch or failure, 77 when the peer cannot run.
#include "BenchModels.h"
#include "analysis/models/vqn_ModelDataFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace BenchModels;

namespace {

// Every line and cell of our file against the peer's.
bool SameDataFiles(const QByteArray& AOurs, const QByteArray& APeers, int ASeries, int AQuarters) {
  const QList<QByteArray> ours = AOurs.split('\n');
  const QList<QByteArray> peers = APeers.split('\n');
  if (ours.size() != ASeries + 1 || peers.size() != ASeries + 1) {
    std::fprintf(stderr, "line counts differ: %lld and %lld\n", qlonglong(ours.size()),
                 qlonglong(peers.size()));
    return false;
  }
  qsizetype cells = 0;
  for (int k = 0; k < ASeries; ++k) {
    if (!ours[k].endsWith('\r') || !peers[k].endsWith('\r')) {
      std::fprintf(stderr, "line %d does not end with CR LF\n", k + 1);
      return false;
    }
    const QList<QByteArray> a = ours[k].chopped(1).split(',');
    const QList<QByteArray> b = peers[k].chopped(1).split(',');
    if (a.size() != AQuarters + 1 || b.size() != AQuarters + 1 || a[0] != b[0]) {
      std::fprintf(stderr, "line %d: layout differs\n", k + 1);
      return false;
    }
    for (int t = 1; t <= AQuarters; ++t, ++cells) {
      if (a[t].isEmpty() != b[t].isEmpty()) {
        std::fprintf(stderr, "line %d, entry %d: '%s' against '%s'\n", k + 1, t, a[t].constData(),
                     b[t].constData());
        return false;
      }
      if (a[t].isEmpty()) continue;
      const double x = a[t].toDouble(), y = b[t].toDouble();
      if (std::fabs(x - y) > 1e-14 * std::fabs(y)) {
        std::fprintf(stderr, "line %d, entry %d: '%s' against '%s'\n", k + 1, t, a[t].constData(),
                     b[t].constData());
        return false;
      }
    }
  }
  std::printf("%lld cells equal\n", qlonglong(cells));
  return true;
}

int PartWrite(const TOptions& AOptions) {
  QTemporaryDir dir;
  const QString ourFile = dir.filePath(QStringLiteral("ours.csv"));
  const QString peerFile = dir.filePath(QStringLiteral("peer.csv"));
  const std::vector<double> values = SeriesValues(AOptions.Series, AOptions.Quarters);
  QStringList codes;
  for (int k = 0; k < AOptions.Series; ++k)
    codes << SeriesCode(k);

  bool saved = true;
  const auto writeOurs = [&] {
    TModelDataWriter writer;
    writer.Reserve(AOptions.Series, AOptions.Quarters);
    for (int k = 0; k < AOptions.Series; ++k)
      writer.AddSeries(codes[k], values.data() + size_t(k) * AOptions.Quarters, AOptions.Quarters);
    saved = writer.Save(ourFile) && saved;
  };
  const QStringList peerArguments = {QStringLiteral("write"), QString::number(AOptions.Series),
                                     QString::number(AOptions.Quarters), peerFile};
  const int rounds = AOptions.Check ? 1 : AOptions.Repeat;
  TPassTimes ours, peer;
  for (int round = 0; round < rounds; ++round) {
    // The sides take turns at going first.
    const bool peerFirst = round % 2 == 1;
    bool peerRan = true;
    if (peerFirst) peerRan = RunPeer(AOptions, peerArguments, peer);
    ours.Add(WarmPasses(AOptions.Check ? 1 : AOptions.Passes, writeOurs));
    if (!peerFirst) peerRan = RunPeer(AOptions, peerArguments, peer);
    if (!peerRan) {
      std::fprintf(stderr, "the pandas peer could not run (%s)\n", qPrintable(AOptions.Peer));
      return ExitSkipped;
    }
    if (!saved) {
      std::fprintf(stderr, "our data file could not be written\n");
      return 1;
    }
  }
  QFile a(ourFile), b(peerFile);
  if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return 1;
  if (!SameDataFiles(a.readAll(), b.readAll(), AOptions.Series, AOptions.Quarters)) return 1;
  if (AOptions.Check) return 0;
  std::printf("part write: %d series over %d quarters, %lld bytes\n", AOptions.Series,
              AOptions.Quarters, qlonglong(a.size()));
  Report("write", AOptions, "ours (TModelDataWriter)", "peer (pandas to_csv)", ours, peer,
         "at most 0.5");
  return 0;
}

struct TPart {
  const char* Name;
  std::function<int(const TOptions&)> Run;
};

const TPart Parts[] = {
    {"write", PartWrite},
#ifdef PEMLA_MODELS_READ_PART
    {"read", PartRead},
#endif
};

} // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    const QString value = argument.section(QLatin1Char('='), 1);
    if (argument.startsWith(QLatin1String("--part=")))
      options.Part = value;
    else if (argument.startsWith(QLatin1String("--series="))) {
      options.Sizes.clear();
      for (const QString& size : value.split(QLatin1Char(',')))
        options.Sizes.push_back(size.toInt());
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
  if (options.Sizes.empty() || options.Quarters < 1 ||
      std::any_of(options.Sizes.begin(), options.Sizes.end(), [](int ASize) { return ASize < 1; }))
    return 1;
  std::sort(options.Sizes.begin(), options.Sizes.end());
  int result = 0;
  bool found = false;
  for (const TPart& part : Parts) {
    if (options.Part != QLatin1String("all") && options.Part != QLatin1String(part.Name)) continue;
    found = true;
    for (const int size : options.Sizes) {
      options.Series = size;
      const int partResult = part.Run(options);
      if (partResult != 0) result = partResult;
    }
  }
  if (!found) std::fprintf(stderr, "unknown part %s\n", qPrintable(options.Part));
  if (found && !options.Check) {
    for (const auto& [part, growth] : Growths())
      growth.Print(("part " + part).c_str(), "series");
    PrintLoad();
  }
  return found ? result : 1;
}
