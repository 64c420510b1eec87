// File and folder names, copying, deleting and listing files, zipping and unzipping folders.
#pragma once

#include "core/system/vqn_Object.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// A file that cannot be opened or created; the message names the file.
class EFileError : public std::runtime_error {
public:
  explicit EFileError(const QString& AMessage)
      : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}
  const QString& Message() const { return FMessage; }

private:
  QString FMessage;
};

class EFOpenError : public EFileError {
public:
  using EFileError::EFileError;
};

class EFCreateError : public EFileError {
public:
  using EFileError::EFileError;
};

// File attribute bits as the stored settings know them; HasAttr maps them onto the file.
enum TFileAttr : int {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faDirectory = 0x10,
  faArchive = 0x20,
};

// Names: "/" separates; a stored "\" is read as a separator as well.
QString RemoveFileExt(const QString& AFileName);
QString ExtractFileExtNoDot(const QString& AFileName);
QString ExtractFileFolder(const QString& AFileName);
// The folder of AText, or AText itself when it has no extension; with or without a trailing "/".
QString ExtractPathOrFolder(const QString& AText, bool AWithBackslash);
QString AddTrailingBackslash(const QString& APath);
QString RemoveTrailingBackslash(const QString& APath);
bool IsExcelFile(const QString& AFileName);

// Last-write time as a local date-time, in steps of two seconds as the stored stamps have it.
TDateTime GetFileDateTime(const QString& AFileName);
qint64 GetFileSize64(const QString& AFileName); // -1 when there is no such file
bool HasAttr(const QString& AFileName, int AAttr);

// Copies through a temporary file beside the target; an existing folder as target takes the
// source's name. Raises EFOpenError "Cannot open file %s" or EFCreateError "Cannot create file %s".
void CopyFileTo(const QString& ASource, const QString& ATarget);
// Files (no sub-folders) matching AMask ("*.*", "*.csv"; letter case ignored); raises as
// CopyFileTo.
void CopyFolderFiles(const QString& ASrcFolder, const QString& ADstFolder, const QString& AMask);
// Makes the folder with its parents. False when it cannot be made, or with AWritable when it cannot
// be written into; AProblem then says why: "Cause: " and missing, not a folder or no permission.
bool MakeFolder(const QString& AFolder, QString* AProblem = nullptr, bool AWritable = false);
// Every file (no sub-folder) of the folder; failures are ignored.
void DeleteFolderFiles(const QString& AFolder);
// Replaces the folders at the head of the list by every file below them.
void ExpandFolderList(QStringList& AList);

// libzip's text for an error code (as opening an archive gives it) or for an archive's error.
QString ZipErrorText(int ACode);
QString ZipErrorText(struct zip_error* AError);
// A new archive of every file under AFolder, names relative to it; false when the folder is
// missing or the archive cannot be written (the old archive then stays).
// AProgress, when given, hears the share of the archive written so far (0 to 1) as it goes.
bool ZipFolder(const QString& AFolder, const QString& AZipFile, QString* AError = nullptr,
               const std::function<void(double AShare)>& AProgress = {});
// Every entry of the archive into ADstFolder (created when missing), replacing files of the same
// name. An entry that would leave the folder (absolute, drive or ".."), more entries than
// ZipExtractMaxEntries or declared sizes that add up to more than ZipExtractMaxBytes refuse the
// whole archive before anything is written; an entry that holds more than it declares, or any
// other failure halfway, removes the files and folders the extraction made.
constexpr qint64 ZipExtractMaxEntries = 10000;
constexpr qint64 ZipExtractMaxBytes = qint64(1) << 30;
bool ExtractZipArchive(const QString& AZipFile, const QString& ADstFolder,
                       QString* AError = nullptr);
