#include "core/system/all_Paths.h"

#include "core/system/all_Parallel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

QString ConfinePathComponent(const QString& AText) {
  // Written in place: every agent's settings file name passes here.
  QString result(AText.size(), Qt::Uninitialized);
  QChar* out = result.data();
  for (QChar c : AText) {
    const char16_t u = c.unicode();
    const bool forbidden = u < 0x20 || u == 0x7F || c == QLatin1Char('/') ||
                           c == QLatin1Char('\\') || c == QLatin1Char(':') ||
                           c == QLatin1Char('*') || c == QLatin1Char('?') ||
                           c == QLatin1Char('"') || c == QLatin1Char('<') ||
                           c == QLatin1Char('>') || c == QLatin1Char('|');
    *out++ = forbidden ? QChar(QLatin1Char('_')) : c;
  }
  if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
    return QStringLiteral("_");
  return result;
}

QString NormalizeSeparators(const QString& APath) {
  QString path = APath;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return path;
}

namespace {

QString CleanAbsolutePath(const QString& APath) {
  return QDir::cleanPath(QFileInfo(NormalizeSeparators(APath)).absoluteFilePath());
}

// APath under ARoot, both made clean and absolute already.
bool IsCleanPathUnderCleanRoot(const QString& ARoot, const QString& APath) {
  if (APath == ARoot) return true;
  const QString prefix = ARoot.endsWith(QLatin1Char('/')) ? ARoot : ARoot + QLatin1Char('/');
  return APath.startsWith(prefix);
}

} // namespace

bool IsPathUnderRoot(const QString& ARoot, const QString& APath) {
  if (ARoot.isEmpty()) return false;
  return IsCleanPathUnderCleanRoot(CleanAbsolutePath(ARoot), CleanAbsolutePath(APath));
}

QString JoinUnderRoot(const QString& ARoot, const QString& AComponent) {
  // An agent being made asks for its settings file several times in a row. Under an absolute
  // root the answer follows from the two texts alone (under a relative one also from the working
  // folder), so the last one is kept, and with it the root's clean form: agents ask in turns
  // under one folder.
  struct TLast {
    QString Root, CleanRoot, Component, Joined;
    bool Known{false};
  };
  thread_local TLast last;
  if (last.Known && last.Root == ARoot && last.Component == AComponent) return last.Joined;
  const QString root = NormalizeSeparators(ARoot);
  const QString joined = (root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')) +
                         ConfinePathComponent(AComponent);
  const bool absolute = QDir::isAbsolutePath(root);
  QString result;
  QString cleanRoot;
  if (!root.isEmpty()) {
    cleanRoot =
        absolute && last.Known && last.Root == ARoot ? last.CleanRoot : CleanAbsolutePath(root);
    if (IsCleanPathUnderCleanRoot(cleanRoot, CleanAbsolutePath(joined))) result = joined;
  }
  if (absolute) last = {ARoot, cleanRoot, AComponent, result, true};
  return result;
}

namespace {

// What a temporary adds to its target's name: a marker no one names a copy with, then six
// random letters or digits.
constexpr QLatin1StringView TemporaryMarker(".~pemla~");
constexpr qsizetype TemporaryRandomLength = 6;
constexpr qsizetype TemporarySuffixLength = TemporaryMarker.size() + TemporaryRandomLength;

// The file a link points at, as the link stays; the name itself otherwise.
QString WrittenTarget(const QString& AFileName) {
  const QFileInfo info(AFileName);
  return info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath()
                                                                 : AFileName;
}

} // namespace

bool IsAtomicWriteTemporary(const QString& AFileName, QString* ATarget) {
  const qsizetype marker = AFileName.size() - TemporarySuffixLength;
  if (marker < 1 || !QStringView(AFileName).sliced(marker).startsWith(TemporaryMarker))
    return false;
  for (qsizetype i = marker + TemporaryMarker.size(); i < AFileName.size(); ++i) {
    const char16_t c = AFileName.at(i).unicode();
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
      return false;
  }
  if (ATarget) *ATarget = AFileName.left(marker);
  return true;
}

bool WriteFileAtomically(const QString& AFileName, const QByteArray& AData, QString* AError) {
  return WriteFilesAtomically({{AFileName, AData}}, AError);
}

namespace {

// A new temporary beside ATarget (the permissions an existing target has), or -1 with errno set.
int OpenTemporaryBeside(const QByteArray& ATarget, QByteArray& ATempName) {
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The temporary's name adds its suffix to the target's; one near the longest name a folder
  // takes (255 bytes) gives up the end of its own.
  constexpr qsizetype MaxNameBytes = 255;
  const qsizetype slash = ATarget.lastIndexOf('/');
  const QByteArray base = ATarget.left(
      slash + 1 + std::min(ATarget.size() - slash - 1, MaxNameBytes - TemporarySuffixLength));
  for (int attempt = 0; attempt < 100; ++attempt) {
    ATempName = base;
    ATempName.append(TemporaryMarker.data(), TemporaryMarker.size());
    for (qsizetype i = 0; i < TemporaryRandomLength; ++i)
      ATempName += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)];
    const int handle = ::open(ATempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle >= 0) {
      struct stat existing {};
      if (::stat(ATarget.constData(), &existing) == 0) ::fchmod(handle, existing.st_mode & 07777);
      return handle;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool WriteAll(int AHandle, const QByteArray& AData) {
  const char* at = AData.constData();
  qsizetype left = AData.size();
  while (left > 0) {
    const ssize_t done = ::write(AHandle, at, std::size_t(left));
    if (done < 0 && errno == EINTR) continue;
    if (done == 0) errno = ENOSPC;
    if (done <= 0) return false;
    at += done;
    left -= done;
  }
  return true;
}

} // namespace

// A file of a batch: its temporary beside the target, open until it is on the disk; Error the
// errno of a failed write.
struct TAtomicFileBatch::TPending {
  QString Target;
  QByteArray TempName;
  int Handle{-1};
  int Error{0};
  bool Written{false};
};

TAtomicFileBatch::TAtomicFileBatch(qsizetype ACount)
    : FFiles(std::size_t(std::max<qsizetype>(ACount, 0))) {}

TAtomicFileBatch::~TAtomicFileBatch() {
  Drop();
}

void TAtomicFileBatch::Drop() {
  for (TPending& file : FFiles) {
    if (file.Handle >= 0) ::close(file.Handle);
    file.Handle = -1;
    if (!file.TempName.isEmpty()) ::unlink(file.TempName.constData());
    file.TempName.clear();
  }
}

bool TAtomicFileBatch::Write(qsizetype AIndex, const QString& AFileName, const QByteArray& AData) {
  if (AIndex < 0 || AIndex >= qsizetype(FFiles.size())) return false;
  TPending& file = FFiles[std::size_t(AIndex)];
  file.Written = true;
  // Beside the file itself, not beside a link to it: the rename stays on one file system.
  file.Target = WrittenTarget(AFileName);
  file.Handle = OpenTemporaryBeside(QFile::encodeName(file.Target), file.TempName);
  if (file.Handle < 0) {
    file.Error = errno;
    file.TempName.clear();
    return false;
  }
  if (!WriteAll(file.Handle, AData)) {
    file.Error = errno;
    return false;
  }
  // The disk takes each file while the next ones are written; the waits of Commit then find most
  // of them there and share fewer journal commits. Only a hint: the flush still reports.
  ::sync_file_range(file.Handle, 0, 0, SYNC_FILE_RANGE_WRITE);
  return true;
}

bool TAtomicFileBatch::Commit(QString* AError, qsizetype* AFailed, qsizetype* AWritten) {
  if (AWritten) *AWritten = 0;
  const auto fail = [&](std::size_t AFile, int ACode) {
    Drop();
    if (AError) *AError = qt_error_string(ACode);
    if (AFailed) *AFailed = qsizetype(AFile);
    return false;
  };
  for (std::size_t i = 0; i < FFiles.size(); ++i)
    if (!FFiles[i].Written || FFiles[i].Error != 0 || FFiles[i].Handle < 0)
      return fail(i, FFiles[i].Error != 0 ? FFiles[i].Error : EBADF);
  // Waiting for the disk one file after the other costs a round trip each; a few threads share
  // the waits.
  std::atomic<std::size_t> next{0};
  std::atomic<int> syncError{0};
  std::atomic<std::size_t> failed{FFiles.size()};
  const auto syncSome = [&] {
    for (std::size_t i = next++; i < FFiles.size(); i = next++)
      if (::fdatasync(FFiles[i].Handle) != 0) {
        syncError = errno;
        failed = i;
      }
  };
  RunShared(int(std::min<std::size_t>(FFiles.size(), 8)) - 1, syncSome);
  if (failed < FFiles.size()) return fail(failed, syncError);
  for (std::size_t i = 0; i < FFiles.size(); ++i) {
    TPending& file = FFiles[i];
    const int closed = ::close(file.Handle);
    file.Handle = -1;
    if (closed != 0 ||
        ::rename(file.TempName.constData(), QFile::encodeName(file.Target).constData()) != 0)
      return fail(i, errno);
    file.TempName.clear();
    if (AWritten) ++*AWritten;
  }
  return true;
}

bool WriteFilesAtomically(const QList<QPair<QString, QByteArray>>& AFiles, QString* AError,
                          qsizetype* AFailed, qsizetype* AWritten) {
  TAtomicFileBatch batch(AFiles.size());
  // A file that cannot be written stops the others before they are begun.
  for (qsizetype i = 0; i < AFiles.size(); ++i)
    if (!batch.Write(i, AFiles.at(i).first, AFiles.at(i).second)) break;
  return batch.Commit(AError, AFailed, AWritten);
}

TAtomicFile::TAtomicFile(const QString& AFileName) : FTarget(WrittenTarget(AFileName)) {}

TAtomicFile::~TAtomicFile() {
  Cancel();
}

bool TAtomicFile::Open(int AMode) {
  Cancel();
  FError.clear();
  FSize = 0;
  FWrittenBack = 0;
  FHandle = OpenTemporaryBeside(QFile::encodeName(FTarget), FTempName);
  if (FHandle < 0) return Fail(errno);
  if (AMode >= 0 && ::fchmod(FHandle, mode_t(AMode)) != 0) return Fail(errno);
  return true;
}

qint64 TAtomicFile::Write(const char* AData, qint64 ASize) {
  if (FHandle < 0 || !FError.isEmpty()) return -1;
  if (!WriteAll(FHandle, QByteArray::fromRawData(AData, qsizetype(ASize)))) {
    Fail(errno);
    return -1;
  }
  FSize += ASize;
  return ASize;
}

bool TAtomicFile::Commit(QString* AError) {
  bool ok = FHandle >= 0 && FError.isEmpty();
  if (ok && FFlushToDisk && ::fdatasync(FHandle) != 0) ok = Fail(errno);
  if (ok) {
    const int closed = ::close(FHandle);
    FHandle = -1;
    if (closed != 0 || ::rename(FTempName.constData(), QFile::encodeName(FTarget).constData()) != 0)
      ok = Fail(errno);
    else
      FTempName.clear();
  }
  if (!ok) {
    if (FError.isEmpty()) FError = QStringLiteral("The file is not open.");
    if (AError) *AError = FError;
    Cancel();
  }
  return ok;
}

void TAtomicFile::StartWriteBack() {
  // Only a hint: the final flush still reports any failure.
  if (FHandle < 0 || !FFlushToDisk || FSize <= FWrittenBack) return;
  ::sync_file_range(FHandle, FWrittenBack, FSize - FWrittenBack, SYNC_FILE_RANGE_WRITE);
  FWrittenBack = FSize;
}

void TAtomicFile::Cancel() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  if (!FTempName.isEmpty()) ::unlink(FTempName.constData());
  FTempName.clear();
}

bool TAtomicFile::Fail(int ACode) {
  if (FError.isEmpty()) FError = qt_error_string(ACode);
  Cancel();
  return false;
}
