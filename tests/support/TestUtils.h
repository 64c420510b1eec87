// Shared test helpers: a temporary PEMLA_HOME and a fixed clock in the service registry.
#pragma once

#include "core/system/vqn_Services.h"

#include <QFont>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class TFixedClock : public IClock {
public:
  explicit TFixedClock(TDateTime ANow) : FNow(ANow) {}
  TDateTime Now() const override { return FNow; }
  void Set(TDateTime ANow) { FNow = ANow; }

private:
  TDateTime FNow;
};

// Base fixture: empty registry with a fixed clock, PEMLA_HOME in a temporary folder.
class TPemlaTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  QString HomePath() const { return FHome->path(); }

  TFixedClock FClock{45000.5};
  TServices FServices;

private:
  std::unique_ptr<QTemporaryDir> FHome;
  std::unique_ptr<TScopedServices> FScope;
  QByteArray FOldHome;
};

// For tests of desktop settings: XDG_DATA_HOME in a temporary folder, and the global font
// restored, while the object lives.
class TDesktopSandbox {
public:
  TDesktopSandbox();
  ~TDesktopSandbox();
  QString DataHome() const { return FDataHome.path(); }

private:
  QTemporaryDir FDataHome;
  QByteArray FOldDataHome;
  QFont FSavedFont;
};

// Small helpers that many test files share.
inline QString Q(const char* AText) {
  return QString::fromUtf8(AText);
}
TDateTime D(int AYear, int AMonth, int ADay);
// The file's bytes; empty when it cannot be read.
QByteArray ReadBytes(const QString& AFileName);
// Writes the bytes; the test fails when the file cannot be opened.
void WriteBytes(const QString& AFileName, const QByteArray& AData);
// Text lists print as their texts in failure messages.
void PrintTo(const QStringList& AList, std::ostream* AStream);
// ASize bytes that repeat with a period (251) no buffer size divides.
QByteArray BytePattern(int ASize);

// While it lives, a file this process writes can grow to AMaxBytes only: a write beyond fails
// with EFBIG as on a full disk (SIGXFSZ is ignored meanwhile). Keep its scope to the save.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(qint64 AMaxBytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  unsigned long long FOldSoft{0};
  void (*FOldHandler)(int){nullptr};
};
// Sizes of saves below, at and above the size of the buffers writes pass through (16 KiB), each
// with a limit that cuts it short.
struct TShortWriteCase {
  int Size;
  int Limit;
};
QList<TShortWriteCase> ShortWriteCases();

// A temporary folder on another file system than ABeside (a tmpfs such as /dev/shm); nil when
// the machine offers none to write to.
std::unique_ptr<QTemporaryDir> TemporaryDirOnOtherFileSystem(const QString& ABeside);

QString FixturePath(const QString& AName);
// A zip archive whose entries are named as given, whatever the names hold (written by Python's
// zipfile); each entry's content is its own name. False when the archive was not written.
bool MakeNamedZip(const QString& AZipFile, const QStringList& ANames);

class TInfo;
// The newest notice of the kind in the info center whose first argument is AArgument1; nil when
// there is none.
const TInfo* FindNotice(int AInfoType, const QString& AArgument1);
// Each info of the info center as "argument|free text", oldest first.
QStringList InfoTexts();
