// What the parts of the models benchmark share: options, the numbers both sides build, the run
// of the pandas peer.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include "BenchMeasures.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#ifndef PEMLA_MODELS_PEER
#define PEMLA_MODELS_PEER ""
#endif

namespace BenchModels {

constexpr int ExitSkipped = 77;

struct TOptions {
  QString Part{QStringLiteral("write")};
  int Series{1000};
  int Quarters{200};
  std::vector<int> Sizes{1000, 4000}; // series
  int Repeat{5};                      // rounds, the sides taking turns at going first
  int Passes{3};                      // timed passes of each side in a round, after a warm one
  bool Check{false};
  QString Peer{QStringLiteral(PEMLA_MODELS_PEER)};
  QString Python{QStringLiteral("/usr/bin/python3")};
};

// The values the peer builds, in the same order of operations.
inline std::vector<double> SeriesValues(int ASeries, int AQuarters) {
  std::vector<double> values(size_t(ASeries) * size_t(AQuarters));
  for (int k = 0; k < ASeries; ++k)
    for (int t = 0; t < AQuarters; ++t)
      values[size_t(k) * AQuarters + t] =
          (7 * k + t) % 53 == 0
              ? std::numeric_limits<double>::quiet_NaN()
              : 50.0 + double(k % 23) + 0.25 * double(t) + (double(k % 11) / 3.0) * double(t % 4);
  return values;
}

inline QString SeriesCode(int AIndex) {
  return QStringLiteral("S%1").arg(AIndex, 4, 10, QLatin1Char('0'));
}

// Runs a part of the peer with its passes after a warm one; adds its median wall and CPU
// milliseconds to ATimes, false when it cannot run.
inline bool RunPeer(const TOptions& AOptions, const QStringList& AArguments, TPassTimes& ATimes) {
  QProcess peer;
  peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer.start(AOptions.Python,
             QStringList{AOptions.Peer} + AArguments +
                 QStringList{QString::number(AOptions.Check ? 1 : AOptions.Passes)});
  if (!peer.waitForStarted() || !peer.waitForFinished(-1) || peer.exitCode() != 0) return false;
  const QList<QByteArray> figures = peer.readAllStandardOutput().trimmed().split(' ');
  if (figures.size() != 4 || figures[0] != "ms" || figures[2] != "cpu") return false;
  ATimes.Add(figures[1].toDouble(), figures[3].toDouble());
  return true;
}

// What each part prints the same way: both sides' medians, the ratios, and its point of growth.
inline std::map<std::string, TGrowth>& Growths() {
  static std::map<std::string, TGrowth> growths;
  return growths;
}

inline void Report(const char* APart, const TOptions& AOptions, const char* AOurs,
                   const char* APeer, const TPassTimes& AOursTimes, const TPassTimes& APeerTimes,
                   const char* ATarget) {
  std::printf("  %-28s %10.2f ms, CPU %10.2f ms\n", AOurs, AOursTimes.MedianWall(),
              AOursTimes.MedianCPU());
  std::printf("  %-28s %10.2f ms, CPU %10.2f ms\n", APeer, APeerTimes.MedianWall(),
              APeerTimes.MedianCPU());
  std::printf("  (medians of %d rounds of %d passes after a warm one, on both sides)\n  ",
              AOptions.Repeat, AOptions.Passes);
  PrintRatios((std::string(APart) + " ours/peer").c_str(), AOursTimes.MedianWall(),
              AOursTimes.MedianCPU(), APeerTimes.MedianWall(), APeerTimes.MedianCPU(), ATarget);
  Growths()[APart].Add(AOptions.Series, AOursTimes.MedianWall(), AOursTimes.MedianCPU());
}

// Reads the program's output file back into items (bench_models_read.cpp).
int PartRead(const TOptions& AOptions);

} // namespace BenchModels
