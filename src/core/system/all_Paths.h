// Paths from outside text: confined to one component and kept under their root.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

// Outside text (a downloaded name, a code, an identity) as one safe file-name component:
// separators, control characters and characters no file system takes become "_";
// "", "." and ".." become "_".
QString ConfinePathComponent(const QString& AText);
// A stored "\" read as a separator.
QString NormalizeSeparators(const QString& APath);
// True when APath, made absolute and clean, lies inside ARoot (or is ARoot).
bool IsPathUnderRoot(const QString& ARoot, const QString& APath);
// ARoot + "/" + the confined component; empty when the result would leave ARoot.
QString JoinUnderRoot(const QString& ARoot, const QString& AComponent);
// Writes the file through a temporary in the same folder and renames it over the old one once
// every byte was written and synced; on failure the old file stays, the temporary goes and AError
// holds the cause (a full disk, a file-size limit).
bool WriteFileAtomically(const QString& AFileName, const QByteArray& AData,
                         QString* AError = nullptr);
// Writes several files as WriteFileAtomically does each, with their disk writes overlapping:
// every file reaches the disk before its temporary is renamed over it. A link stays and its file
// is written, through a temporary beside that file, so a link to another file system saves too.
// Nothing is renamed unless all of them were written; a failed rename leaves the files before it
// written and none after. On failure AError holds the cause and AFailed the index of the file;
// AWritten counts the files renamed.
bool WriteFilesAtomically(const QList<QPair<QString, QByteArray>>& AFiles,
                          QString* AError = nullptr, qsizetype* AFailed = nullptr,
                          qsizetype* AWritten = nullptr);
// The files of WriteFilesAtomically, each put into its temporary as soon as it is made, from any
// thread (one thread to a file): the disk takes the first while the last are still being made.
// Commit waits for all of them and renames them in their order as WriteFilesAtomically does; a
// file that failed to be written fails it, naming the first such file. Dropped without Commit,
// the temporaries go.
class TAtomicFileBatch {
public:
  explicit TAtomicFileBatch(qsizetype ACount);
  ~TAtomicFileBatch();
  TAtomicFileBatch(const TAtomicFileBatch&) = delete;
  TAtomicFileBatch& operator=(const TAtomicFileBatch&) = delete;

  // The file AIndex (below the count); false when it could not be written.
  bool Write(qsizetype AIndex, const QString& AFileName, const QByteArray& AData);
  bool Commit(QString* AError = nullptr, qsizetype* AFailed = nullptr,
              qsizetype* AWritten = nullptr);

private:
  struct TPending;
  void Drop();

  std::vector<TPending> FFiles;
};

// The file name (no folder) a temporary of the writers here has: the target's name, the marker
// ".~pemla~" and six letters or digits; ATarget then holds the target's name. A program killed
// while writing leaves such a file beside the intact target; no copy a user makes looks like one.
bool IsAtomicWriteTemporary(const QString& AFileName, QString* ATarget = nullptr);

// A file written in pieces as WriteFileAtomically writes one at once: into a temporary beside it,
// every write checked as it goes to the disk (no buffer hides a short one), and renamed over the
// target by Commit only after all of them and the sync succeeded. The first failure sticks: later
// writes and Commit fail with its cause. Dropped without Commit, the temporary goes.
class TAtomicFile {
public:
  explicit TAtomicFile(const QString& AFileName);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // AMode: the new file's permissions; -1 keeps those of an existing target.
  bool Open(int AMode = -1);
  // The bytes written (all of them) or -1.
  qint64 Write(const char* AData, qint64 ASize);
  qint64 Write(const QByteArray& AData) { return Write(AData.constData(), AData.size()); }
  bool Commit(QString* AError = nullptr);
  // A file that is made again from its source whenever it is needed (an unpacked download) takes
  // its name without waiting for the disk; every other file reaches the disk first.
  void SetFlushToDisk(bool AValue) { FFlushToDisk = AValue; }
  // Starts writing what was written so far to the disk without waiting for it, so that the final
  // flush has less left to wait for.
  void StartWriteBack();
  // Drops the temporary; the target stays as it was.
  void Cancel();
  QString ErrorString() const { return FError; }
  bool IsOpen() const { return FHandle >= 0; }
  // The bytes written so far.
  qint64 Size() const { return FSize; }

private:
  bool Fail(int ACode);

  QString FTarget;
  QByteArray FTempName;
  int FHandle{-1};
  qint64 FSize{0};
  QString FError;
  bool FFlushToDisk{true};
  qint64 FWrittenBack{0};
};
