/*
 * Changes process-wide state for a test and puts it back afterwards, and adds helpers for files,
 * archives and the info center. The fixture covers PEMLA_HOME and the service registry,
 * TDesktopSandbox covers XDG_DATA_HOME and the global font, and TFileSizeLimit covers the file
 * size limit with its signal. Each saves the old value first and restores it at its end, so guards
 * of one kind have to be nested, not interleaved.
 */
#include "TestUtils.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/bus/vqn_Infos.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"

void TPemlaTest::SetUp() {
  FHome = std::make_unique<QTemporaryDir>();
  FOldHome = qgetenv("PEMLA_HOME");
  qputenv("PEMLA_HOME", FHome->path().toUtf8());
  // The registry gets a pointer to the fixture's own clock, so a test that calls FClock.Set moves
  // the time for the code under test as well.
  FServices.Clock = &FClock;
  FScope = std::make_unique<TScopedServices>(FServices);
  ResetFormatters();
}

void TPemlaTest::TearDown() {
  FScope.reset();
  // qgetenv gives an empty value both for an unset variable and for an empty one, so either ends
  // up unset.
  if (FOldHome.isEmpty())
    qunsetenv("PEMLA_HOME");
  else
    qputenv("PEMLA_HOME", FOldHome);
  FHome.reset();
}

TDateTime D(int AYear, int AMonth, int ADay) {
  return EncodeDate(AYear, AMonth, ADay);
}

QByteArray ReadBytes(const QString& AFileName) {
  QFile file(AFileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& AFileName, const QByteArray& AData) {
  QFile file(AFileName);
  // A fatal assertion leaves only this function; the calling test runs on unless it checks for the
  // failure.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(AData);
}

// Two texts print as {"a", "b"}. An empty list prints as {""}, just like a list of one empty text.
void PrintTo(const QStringList& AList, std::ostream* AStream) {
  *AStream << "{\"" << AList.join(QStringLiteral("\", \"")).toStdString() << "\"}";
}

QByteArray BytePattern(int ASize) {
  QByteArray data(ASize, Qt::Uninitialized);
  // Byte 250 has the value 250 and byte 251 starts again at 0. A lost block of 4096 bytes shifts
  // the pattern by 80 (4096 - 16 * 251), so a comparison shows it.
  for (int i = 0; i < ASize; ++i)
    data[i] = char(i % 251);
  return data;
}

std::unique_ptr<QTemporaryDir> TemporaryDirOnOtherFileSystem(const QString& ABeside) {
  struct stat beside {};
  if (::stat(QFile::encodeName(ABeside).constData(), &beside) != 0) return nullptr;
  for (const char* root : {"/dev/shm", "/run/user", "/run", "/tmp", "/var/tmp"}) {
    auto dir =
        std::make_unique<QTemporaryDir>(QLatin1String(root) + QStringLiteral("/pemla-test-XXXXXX"));
    struct stat other {};
    // Different device numbers mean different file systems. A candidate that does not fit is
    // deleted with its QTemporaryDir before the next one is tried.
    if (dir->isValid() && ::stat(QFile::encodeName(dir->path()).constData(), &other) == 0 &&
        other.st_dev != beside.st_dev)
      return dir;
  }
  return nullptr;
}

TFileSizeLimit::TFileSizeLimit(qint64 AMaxBytes) {
  // Comes before the limit is lowered, because by default SIGXFSZ ends the process instead of
  // letting the write fail.
  FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  FOldSoft = limit.rlim_cur;
  // Only the soft limit changes; the hard one stays, so the destructor may raise the soft one
  // again without privileges.
  limit.rlim_cur = rlim_t(AMaxBytes);
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

TFileSizeLimit::~TFileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = rlim_t(FOldSoft);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, FOldHandler);
}

QList<TShortWriteCase> ShortWriteCases() {
  // In {16385, 16384} the data is one byte larger than both the 16 KiB buffer and the limit, so
  // only the last byte is refused.
  return {{1, 0}, {2000, 1000}, {16384, 1001}, {16385, 16384}, {40000, 20000}, {100000, 65536}};
}

QString FixturePath(const QString& AName) {
  return QStringLiteral(PEMLA_FIXTURES) + QLatin1Char('/') + AName;
}

bool MakeNamedZip(const QString& AZipFile, const QStringList& ANames) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               QStringList{FixturePath(QStringLiteral("make_zip.py")), AZipFile} + ANames);
  return python.waitForFinished(10000) && python.exitStatus() == QProcess::NormalExit &&
         python.exitCode() == 0;
}

TDesktopSandbox::TDesktopSandbox()
    : FOldDataHome(qgetenv("XDG_DATA_HOME")), FSavedFont(GlobalFont()) {
  qputenv("XDG_DATA_HOME", FDataHome.path().toUtf8());
}

TDesktopSandbox::~TDesktopSandbox() {
  GlobalFont() = FSavedFont;
  if (FOldDataHome.isEmpty())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", FOldDataHome);
}

const TInfo* FindNotice(int AInfoType, const QString& AArgument1) {
  // Runs from the newest entry back, so the first match is the latest. The index is signed: an
  // empty center starts at -1 and the loop is skipped.
  for (qsizetype i = InfoCenter().Count() - 1; i >= 0; --i) {
    const TInfo* info = InfoCenter().Infos(i);
    if (info && info->InfoType() == AInfoType && info->Argument1() == AArgument1) return info;
  }
  return nullptr;
}

QStringList InfoTexts() {
  QStringList texts;
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i))
      texts << info->Argument1() + QLatin1Char('|') + info->FreeText();
  return texts;
}
