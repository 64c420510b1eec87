// Converts a Eurostat bulk file (.tsv.gz) as the Eurostat provider does - converted into a CSV
// resource file while the worker thread unpacks it - and measures it against `zcat | wc -l` on the
// same file, in the same run. Also reports how much the process grew while converting, the ratios
// in wall and CPU time (ours: the whole process, all threads; the peer: its processes) and the
// load. Given several sizes, each runs in a process of its own and the growth of our time per
// megabyte follows. Options: --mb=N[,N...] (about N MB unpacked; 20,100), --iterations=K (3; the
// best run of each counts).
#include "BenchMeasures.h"
#include "data/providers/FileTools.h"
#include "data/providers/vqn_EurostatProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int Megabytes = 100;
int IterationCount = 3;

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A bulk table of quarterly national accounts: five metadata parts, 120 periods, flags and
// missing values as the service writes them. Written through gzip in small pieces.
bool WriteBulkFile(const QString& AFile, qint64 ATargetBytes, qint64& AUnpacked) {
  gzFile file = gzopen(QFile::encodeName(AFile).constData(), "wb6");
  if (!file) return false;
  QByteArray line("freq,unit,s_adj,na_item,geo\\TIME_PERIOD");
  for (int y = 2024; y > 1994; --y)
    for (int q = 4; q >= 1; --q)
      line += '\t' + QByteArray::number(y) + 'Q' + QByteArray::number(q) + ' ';
  line += '\n';
  AUnpacked = 0;
  static const char* units[] = {"CP_MEUR", "CLV10_MEUR", "PD10_EUR", "CP_MNAC"};
  static const char* items[] = {"B1GQ", "P3", "P5G", "P6", "P7", "D1", "B1G"};
  static const char* flags[] = {" ", " p", " e", " b", " ", " "};
  quint32 seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (qint64 i = 0; AUnpacked < ATargetBytes; ++i) {
    if (i > 0) {
      line = "Q," + QByteArray(units[i % 4]) + (i % 3 ? ",SCA," : ",NSA,") + items[(i / 4) % 7] +
             ",R" + QByteArray::number(i / 28);
      // A smooth series, newest first, with early periods missing: it packs about as well as the
      // service's files do.
      const double base = 100.0 + next() % 90000;
      const int missing = int(next() % 40);
      for (int k = 0; k < 120; ++k) {
        const quint32 r = next();
        if (k >= 120 - missing)
          line += "\t: ";
        else
          line += '\t' + QByteArray::number(base * (1.0 + 0.004 * (120 - k)), 'f', 1) +
                  flags[(r >> 8) % 6 / 4];
      }
      line += '\n';
    }
    if (gzwrite(file, line.constData(), unsigned(line.size())) != int(line.size())) {
      gzclose(file);
      return false;
    }
    AUnpacked += line.size();
  }
  return gzclose(file) == Z_OK;
}

double ZcatSeconds(const QString& AFile, QString& ALines) {
  QProcess process;
  QElapsedTimer timer;
  timer.start();
  // The file goes in as an argument of the fixed command, never into the command text.
  process.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("zcat -- \"$1\" | wc -l"),
                 QStringLiteral("sh"), AFile});
  process.waitForFinished(-1);
  const double seconds = timer.nsecsElapsed() / 1e9;
  ALines = QString::fromLatin1(process.readAllStandardOutput()).trimmed();
  return seconds;
}

// Unpacks and converts as the provider does; the seconds, or -1 on a failure.
double ConvertSeconds(const QString& AFile, const QString& AFolder) {
  QElapsedTimer timer;
  timer.start();
  TEurostatConversion conversion;
  conversion.MergeMetadata = true;
  int code = 0;
  QString unpacked;
  QString error;
  if (!UnpackAndConvertEurostatFile(AFile, AFolder, AFolder + QStringLiteral("/resource.csv"),
                                    conversion, {}, code, unpacked, error)) {
    std::fprintf(stderr, "%s failed: %s\n", code ? "unpacking" : "conversion", qPrintable(error));
    return -1;
  }
  return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<int> sizes{20, 100};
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
    const int result = RunSizesApart("--mb=", sizes, others, "unpacking and converting", "MB");
    PrintLoad();
    return result;
  }
  Megabytes = sizes.front();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("namq_10_gdp.tsv.gz"));
  qint64 unpacked = 0;
  if (!WriteBulkFile(file, qint64(Megabytes) << 20, unpacked)) {
    std::fprintf(stderr, "cannot write the bulk file\n");
    return 1;
  }
  const double mb = unpacked / 1048576.0;
  std::printf("bulk file: %.1f MB unpacked, %.1f MB packed\n", mb,
              QFileInfo(file).size() / 1048576.0);
  const long before = PeakKilobytes();
  double bestZcat = 1e30, bestZcatCPU = 1e30;
  double bestOurs = 1e30, bestOursCPU = 1e30;
  QString lines;
  for (int i = 0; i < IterationCount; ++i) {
    const double childrenCPU = ChildrenCPUMilliseconds();
    bestZcat = std::min(bestZcat, ZcatSeconds(file, lines));
    bestZcatCPU = std::min(bestZcatCPU, ChildrenCPUMilliseconds() - childrenCPU);
    const QString out = dir.filePath(QStringLiteral("out%1").arg(i));
    QDir().mkpath(out);
    const double cpu = CPUMilliseconds();
    const double ours = ConvertSeconds(file, out);
    if (ours < 0) return 1;
    bestOurs = std::min(bestOurs, ours);
    bestOursCPU = std::min(bestOursCPU, CPUMilliseconds() - cpu);
    QDir(out).removeRecursively();
  }
  const long after = PeakKilobytes();
  std::printf("zcat | wc -l        : %.3f s  %7.1f MB/s  (%s lines)\n", bestZcat, mb / bestZcat,
              qPrintable(lines));
  std::printf("unpack and convert  : %.3f s  %7.1f MB/s\n", bestOurs, mb / bestOurs);
  std::printf("throughput ratio (ours / zcat): %.2f\n", bestZcat / bestOurs);
  std::printf("peak memory         : %ld KB before, %ld KB after converting (grew %ld KB)\n",
              before, after, after - before);
  PrintRatios("time ours/zcat", bestOurs * 1e3, bestOursCPU, bestZcat * 1e3, bestZcatCPU);
  PrintLoad();
  PrintFigures(bestOurs * 1e3, bestOursCPU);
  return 0;
}
