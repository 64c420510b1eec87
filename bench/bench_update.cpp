// Checks the signature of an update package and extracts it into a staging folder, as the update
// agent does before it hands over to the updater, against `unzip` extracting the same archive in
// the same run. Prints both throughputs (package megabytes per second) and their ratio.
// Also the ratios in wall and CPU time (ours: the process; unzip: its process) and the load. Given
// several sizes, each runs in a process of its own and the growth of our time per megabyte follows
// (500 MB shows where it stops growing in line).
// Options: --mb=N[,N...] (an N MB package; 50,200), --iterations=K (3; the best run of each
// counts).
#include "BenchMeasures.h"

#include "core/system/all_Files.h"
#include "storage/update/vqn_UpdatePackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int Megabytes = 50;
int IterationCount = 3;

// Bytes that deflate cannot shrink, so that the package is as large as asked (the zipped
// databases do not pack, and a stripped program packs little).
bool WriteMember(const QString& AFile, qint64 ABytes, quint32 ASeed) {
  QFile file(AFile);
  if (!file.open(QIODevice::WriteOnly)) return false;
  quint32 seed = ASeed;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (qint64 written = 0; written < ABytes; written += block.size()) {
    for (qsizetype i = 0; i < block.size(); i += 4) {
      const quint32 r = next();
      std::memcpy(block.data() + i, &r, 4);
    }
    if (file.write(block.constData(), std::min<qint64>(block.size(), ABytes - written)) < 0)
      return false;
  }
  return true;
}

double UnzipSeconds(const QString& AArchive, const QString& AFolder) {
  QDir(AFolder).removeRecursively();
  QDir().mkpath(AFolder);
  QProcess process;
  QElapsedTimer timer;
  timer.start();
  process.start(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), AArchive,
                                          QStringLiteral("-d"), AFolder});
  if (!process.waitForFinished(600000) || process.exitCode() != 0) return -1;
  return timer.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::vector<int> sizes{50, 200};
  std::vector<std::string> others;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mb=", 5) == 0) {
      sizes.clear();
      for (const QString& size : QString::fromLocal8Bit(argv[i] + 5).split(QLatin1Char(',')))
        sizes.push_back(std::max(1, size.toInt()));
      continue;
    }
    others.push_back(argv[i]);
    if (std::strncmp(argv[i], "--iterations=", 13) == 0)
      IterationCount = std::max(1, std::atoi(argv[i] + 13));
  }
  if (sizes.size() > 1) {
    const int result = RunSizesApart("--mb=", sizes, others, "checking and extracting", "MB");
    PrintLoad();
    return result;
  }
  Megabytes = sizes.front();
  QTemporaryDir work;
  const QString members = work.filePath(QStringLiteral("members"));
  QDir().mkpath(members);
  const qint64 total = qint64(Megabytes) << 20;
  const struct {
    const char* Name;
    double Share;
  } parts[] = {{"pemla1.exe", 0.6},
               {"pemla_update.exe", 0.1},
               {"systemxml.zip", 0.2},
               {"defuserxml.zip", 0.1}};
  for (const auto& part : parts)
    if (!WriteMember(members + QLatin1Char('/') + QLatin1String(part.Name),
                     qint64(double(total) * part.Share), quint32(part.Share * 1000))) {
      std::fprintf(stderr, "cannot write the package members\n");
      return 1;
    }
  const QString package = work.filePath(QStringLiteral("pemla_update.zip"));
  QString error;
  if (!ZipFolder(members, package, &error)) {
    std::fprintf(stderr, "cannot zip: %s\n", qPrintable(error));
    return 1;
  }
  const double packageMB = double(QFileInfo(package).size()) / (1 << 20);
  const QByteArray privateKey(32, '\x17');
  const QByteArray publicKey = UpdatePackage::PublicKeyOf(privateKey);
  const QByteArray signature = UpdatePackage::Sign(package, QStringLiteral("2.0.0.1"), privateKey);

  const QString staging = work.filePath(QStringLiteral("Staging"));
  const QString unzipped = work.filePath(QStringLiteral("unzipped"));
  double ours = 1e9, oursCPU = 1e12;
  double peer = 1e9, peerCPU = 1e12;
  // Each side starts with nothing left to write back: the set-up's gigabyte and the other side's
  // files would otherwise be flushed inside the next timed window (at 500 MB, most of it).
  const auto settle = [] { ::sync(); };
  for (int i = 0; i < IterationCount; ++i) {
    settle();
    QElapsedTimer timer;
    const double cpu = CPUMilliseconds();
    timer.start();
    if (!UpdatePackage::Verify(package, QStringLiteral("2.0.0.1"), signature, publicKey, &error) ||
        !UpdatePackage::ExtractToStaging(package, staging, &error)) {
      std::fprintf(stderr, "refused: %s\n", qPrintable(error));
      return 1;
    }
    ours = std::min(ours, timer.elapsed() / 1000.0);
    oursCPU = std::min(oursCPU, CPUMilliseconds() - cpu);
    settle();
    const double childrenCPU = ChildrenCPUMilliseconds();
    const double seconds = UnzipSeconds(package, unzipped);
    peerCPU = std::min(peerCPU, ChildrenCPUMilliseconds() - childrenCPU);
    if (seconds < 0) {
      std::fprintf(stderr, "unzip failed\n");
      return 1;
    }
    peer = std::min(peer, seconds);
  }
  // Both wrote the same files.
  for (const auto& part : parts) {
    const QString name = QLatin1String(part.Name);
    QFile a(staging + QLatin1Char('/') + name);
    QFile b(unzipped + QLatin1Char('/') + name);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) ||
        a.readAll() != b.readAll()) {
      std::fprintf(stderr, "extracted files differ: %s\n", qPrintable(name));
      return 1;
    }
  }
  const double ourRate = packageMB / std::max(ours, 1e-6);
  const double peerRate = packageMB / std::max(peer, 1e-6);
  std::printf("package %.1f MB\n", packageMB);
  std::printf("check + extract: %.3f s, %.1f MB/s\n", ours, ourRate);
  std::printf("unzip:           %.3f s, %.1f MB/s\n", peer, peerRate);
  std::printf("throughput ratio (ours / unzip): %.2f\n", ourRate / peerRate);
  PrintRatios("time ours/unzip", ours * 1e3, oursCPU, peer * 1e3, peerCPU);
  PrintLoad();
  PrintFigures(ours * 1e3, oursCPU);
  return 0;
}
