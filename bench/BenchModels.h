// What the parts of the models benchmark share: options, the numbers both sides build, the run
// of the pandas peer.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <limits>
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
  int Repeat{7};
  bool Check{false};
  QString Peer{QStringLiteral(PEMLA_MODELS_PEER)};
  QString Python{QStringLiteral("/usr/bin/python3")};
};

// The values the peer builds, in the same order of operations.
inline std::vector<double> SeriesValues(int ASeries, int AQuarters) {
  std::vector<double> values(size_t(ASeries) * size_t(AQuarters));
  for (int k = 0; k < ASeries; ++k)
    for (int t = 0; t < AQuarters; ++t)
      values[size_t(k) * AQuarters + t] = (7 * k + t) % 53 == 0
                                              ? std::numeric_limits<double>::quiet_NaN()
                                              : 50.0 + double(k % 23) + 0.25 * double(t) +
                                                    (double(k % 11) / 3.0) * double(t % 4);
  return values;
}

inline QString SeriesCode(int AIndex) { return QStringLiteral("S%1").arg(AIndex, 4, 10, QLatin1Char('0')); }

inline double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues.empty() ? 0 : AValues[AValues.size() / 2];
}

// Runs a part of the peer; its median milliseconds, or -1 when it cannot run.
inline double RunPeer(const TOptions& AOptions, const QStringList& AArguments) {
  QProcess peer;
  peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer.start(AOptions.Python, QStringList{AOptions.Peer} + AArguments);
  if (!peer.waitForStarted() || !peer.waitForFinished(-1) || peer.exitCode() != 0) return -1;
  const QByteArray output = peer.readAllStandardOutput().trimmed();
  if (!output.startsWith("ms ")) return -1;
  return output.mid(3).toDouble();
}

// Reads the program's output file back into items (bench_models_read.cpp).
int PartRead(const TOptions& AOptions);

} // namespace BenchModels
