// Times the data classifier's arithmetic (sample statistics, partition bounds, classification)
// against a NumPy program in bench/peers that does the same vectorised, in the same run, and
// checks every granule and crisp value of ours against the peer's.
//   bench_guides [--subjects=50,200] [--nodes=100] [--years=20] [--rounds=5] [--repeat=9] [--check]
//                [--python=/usr/bin/python3] [--peers=DIR]
// Three classifiers per node: two by individual history (width factors 0.5 and 1), one against
// the node's normative limits; the observation is the last year, the history the years before.
// Each side warms up with a pass that is not counted in each round. Of all repetitions the median
// wall and CPU time of each side are kept; the ratios ours / peer and
// the load come last. Each number of subjects runs in a process of its own, and the growth of our
// time per subject from the fewest to the most closes the report.
// Exit code: 0 when every value matches, 1 on a mismatch or failure, 77 when the peer cannot run.
#include "BenchMeasures.h"

#include "analysis/guides/vqn_EvalAgents.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#ifndef PEMLA_GUIDE_PEERS
#define PEMLA_GUIDE_PEERS ""
#endif

namespace {

constexpr int ExitSkipped = 77;

struct TOptions {
  int Subjects{200};
  int Nodes{100};
  int Years{20};
  int Rounds{5};
  int Repeat{9};
  bool Check{false};
  QString Python{QStringLiteral("/usr/bin/python3")};
  QString Peers{QString::fromUtf8(PEMLA_GUIDE_PEERS)};
};

// The inputs, as the peer makes them; NaN for a missing value.
std::vector<double> MakeValues(const TOptions& AOptions) {
  std::vector<double> values(size_t(AOptions.Subjects) * AOptions.Nodes * AOptions.Years);
  size_t at = 0;
  for (long s = 0; s < AOptions.Subjects; ++s)
    for (long n = 0; n < AOptions.Nodes; ++n)
      for (long t = 0; t < AOptions.Years; ++t)
        values[at++] = (s * 31 + n * 17 + t * 7) % 19 == 0
                           ? std::nan("")
                           : 100.0 + double((s * 7 + n * 3) % 11) +
                                 0.5 * double((s + n * 5 + t * 13) % 17) - 0.25 * double(t);
  return values;
}

// Granule and crisp value of every subject, node and classifier, subject-major.
void Classify(const TOptions& AOptions, const std::vector<double>& AValues,
              const std::vector<std::vector<TMaybe>>& ANorms, std::vector<double>& AResults) {
  AResults.resize(size_t(AOptions.Subjects) * AOptions.Nodes * 3 * 2);
  const std::vector<TMaybe> none;
  std::vector<TPartitionBounds> bounds;
  TClassification result;
  size_t in = 0;
  size_t out = 0;
  for (int s = 0; s < AOptions.Subjects; ++s)
    for (int n = 0; n < AOptions.Nodes; ++n) {
      const TSampleStats stats = SampleStats(&AValues[in], AOptions.Years - 1);
      const double last = AValues[in + size_t(AOptions.Years - 1)];
      in += size_t(AOptions.Years);
      const TMaybe observation = std::isnan(last) ? TMaybe{} : TMaybe{true, last};
      for (int k = 0; k < 3; ++k) {
        const bool normative = k == 2;
        if (normative)
          PartitionBoundsInto(bounds, 3, TClassifyMode::Normative, ANorms[size_t(n)], {}, {}, 1);
        else
          PartitionBoundsInto(bounds, 3, TClassifyMode::IndividualHistory, none, stats.Mean,
                              stats.StdDev, k == 0 ? 0.5 : 1.0);
        ClassifyValueInto(result, bounds, observation);
        AResults[out++] = result.Granule;
        AResults[out++] = result.Crisp;
      }
    }
}

bool ParseOptions(const QStringList& AArguments, TOptions& AOptions) {
  for (const QString& argument : AArguments.mid(1)) {
    const auto value = [&argument] { return argument.section(QLatin1Char('='), 1); };
    if (argument.startsWith(QLatin1String("--subjects=")))
      continue; // main takes the numbers of subjects
    else if (argument.startsWith(QLatin1String("--nodes=")))
      AOptions.Nodes = value().toInt();
    else if (argument.startsWith(QLatin1String("--years=")))
      AOptions.Years = value().toInt();
    else if (argument.startsWith(QLatin1String("--rounds=")))
      AOptions.Rounds = value().toInt();
    else if (argument.startsWith(QLatin1String("--repeat=")))
      AOptions.Repeat = value().toInt();
    else if (argument == QLatin1String("--check"))
      AOptions.Check = true;
    else if (argument.startsWith(QLatin1String("--python=")))
      AOptions.Python = value();
    else if (argument.startsWith(QLatin1String("--peers=")))
      AOptions.Peers = value();
    else
      return false;
  }
  return AOptions.Subjects > 0 && AOptions.Nodes > 0 && AOptions.Years > 1 && AOptions.Rounds > 0 &&
         AOptions.Repeat > 0;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TOptions options;
  std::vector<int> sizes;
  std::vector<std::string> others;
  for (const QString& argument : app.arguments().mid(1)) {
    if (!argument.startsWith(QLatin1String("--subjects="))) {
      others.push_back(argument.toStdString());
      continue;
    }
    for (const QString& size : argument.mid(11).split(QLatin1Char(',')))
      sizes.push_back(size.toInt());
  }
  if (sizes.empty()) sizes = {50, 200};
  options.Subjects = *std::min_element(sizes.begin(), sizes.end());
  if (!ParseOptions(app.arguments(), options)) {
    std::fprintf(stderr, "usage: bench_guides [--subjects=N] [--nodes=N] [--years=N] [--rounds=N] "
                         "[--repeat=N] [--check] [--python=FILE] [--peers=DIR]\n");
    return 1;
  }
  if (options.Check) {
    options.Rounds = 1;
    options.Repeat = 1;
  } else if (sizes.size() > 1) {
    const int result = RunSizesApart("--subjects=", sizes, others, "classifying", "subject");
    PrintLoad();
    return result;
  }
  const QString script = options.Peers + QStringLiteral("/guides_peer.py");
  if (!QFileInfo(script).isFile()) {
    std::fprintf(stderr, "peer not found: %s\n", qPrintable(script));
    return ExitSkipped;
  }
  QTemporaryDir folder;
  const QString peerFile = folder.filePath(QStringLiteral("peer.bin"));
  const std::vector<double> values = MakeValues(options);
  std::vector<std::vector<TMaybe>> norms;
  for (int n = 0; n < options.Nodes; ++n)
    norms.push_back(ReadLimits({QString::number(95 + n % 7), QString::number(103 + n % 5)}));

  std::vector<double> ours;
  TPassTimes oursTimes, peerTimes; // milliseconds
  for (int round = 0; round < options.Rounds; ++round) {
    oursTimes.Add(WarmPasses(options.Repeat, [&] { Classify(options, values, norms, ours); }));
    QProcess process;
    process.start(options.Python, {script, QString::number(options.Subjects),
                                   QString::number(options.Nodes), QString::number(options.Years),
                                   QStringLiteral("--repeat=%1").arg(options.Repeat),
                                   QStringLiteral("--out=") + peerFile});
    if (!process.waitForStarted(30000) || !process.waitForFinished(-1) || process.exitCode() != 0) {
      const QString error = QString::fromUtf8(process.readAllStandardError()).trimmed();
      std::fprintf(stderr, "the peer failed: %s\n",
                   qPrintable(error.isEmpty() ? process.errorString() : error));
      return error.contains(QStringLiteral("No module named")) ? ExitSkipped : 1;
    }
    const QStringList words =
        QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    if (words.size() != 5 || words[0] != QLatin1String("peer")) {
      std::fprintf(stderr, "no timing line in the peer's output\n");
      return 1;
    }
    const QStringList walls = words[2].split(QLatin1Char(',')),
                      cpus = words[4].split(QLatin1Char(','));
    for (qsizetype i = 0; i < walls.size(); ++i)
      peerTimes.Add(walls[i].toDouble() * 1e3, cpus.value(i).toDouble() * 1e3);
  }

  QFile file(peerFile);
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  if (qsizetype(ours.size() * sizeof(double)) != bytes.size()) {
    std::fprintf(stderr, "the peer wrote %lld values, we have %zu\n",
                 bytes.size() / qsizetype(sizeof(double)), ours.size());
    return 1;
  }
  const auto* peer = reinterpret_cast<const double*>(bytes.constData());
  size_t mismatches = 0;
  for (size_t i = 0; i < ours.size(); ++i)
    if (std::fabs(ours[i] - peer[i]) > 1e-9) {
      if (mismatches++ < 5)
        std::fprintf(stderr, "mismatch at %zu: ours %.12g, peer %.12g\n", i, ours[i], peer[i]);
    }
  if (mismatches > 0) {
    std::fprintf(stderr, "%zu values differ\n", mismatches);
    return 1;
  }
  std::printf(
      "classify %d subjects x %d nodes x 3 classifiers over %d years: all %zu values match\n",
      options.Subjects, options.Nodes, options.Years, ours.size());
  if (options.Check) return 0;
  std::printf("ours median %.3f ms (CPU %.3f), best %.3f ms; peer median %.3f ms (CPU %.3f), best "
              "%.3f ms\n",
              oursTimes.MedianWall(), oursTimes.MedianCPU(),
              *std::min_element(oursTimes.Wall.begin(), oursTimes.Wall.end()),
              peerTimes.MedianWall(), peerTimes.MedianCPU(),
              *std::min_element(peerTimes.Wall.begin(), peerTimes.Wall.end()));
  PrintRatios("ours/peer (medians)", oursTimes.MedianWall(), oursTimes.MedianCPU(),
              peerTimes.MedianWall(), peerTimes.MedianCPU());
  PrintLoad();
  PrintFigures(oursTimes.MedianWall(), oursTimes.MedianCPU());
  return 0;
}
