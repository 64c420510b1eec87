/*
 * Takes file names apart, copies, lists and deletes files, and packs folders into zip archives or
 * unpacks them with libzip. Paths given by callers pass through NormalizeSeparators first, so the
 * code after it looks for "/" alone. Copying and unpacking write through TAtomicFile, which
 * receives the bytes and is committed once they are complete. Packing collects the file list first
 * and leaves the reading and compressing to zip_close. Unpacking runs in two passes: the first
 * checks names and declared sizes, the second writes and records what it made so that a failure
 * can take it back.
 */
#include "core/system/all_Files.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <memory>

#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/all_ZipLibraries.h"

namespace {

// Also the test for the end of the source in CopyFileTo: a read that returns less than this is the
// last one.
constexpr qint64 CopyBufferSize = 8192;

// Position of the extension's dot, or -1; a dot before the last separator does not count.
qsizetype ExtensionDot(const QString& APath) {
  // Searching from the end finds the last dot of the name: "x/a.tar.gz" gives the dot before "gz",
  // while "a.b/readme" meets the "/" first and gives -1.
  for (qsizetype i = APath.size() - 1; i >= 0; --i) {
    if (APath.at(i) == QLatin1Char('.')) return i;
    if (APath.at(i) == QLatin1Char('/')) return -1;
  }
  return -1;
}

// The folder part with its trailing separator.
QString ExtractFilePath(const QString& APath) {
  // Without a separator lastIndexOf gives -1, the length becomes 0 and the result is empty.
  return APath.left(APath.lastIndexOf(QLatin1Char('/')) + 1);
}

// Windows masks: "*.*" also matches names without a dot.
QStringList MaskFilters(const QString& AMask) {
  // An empty mask selects the same files as "*.*".
  if (AMask.isEmpty() || AMask == QLatin1String("*.*")) return {QStringLiteral("*")};
  return {AMask};
}

// zip_discard drops pending changes without writing them, so an early return while a TZipHandle is
// held leaves the archive on disk as it was. After a successful zip_close the handle must be
// released, because libzip has freed it by then.
struct TZipCloser {
  void operator()(zip_t* AZip) const { zip_discard(AZip); }
};
using TZipHandle = std::unique_ptr<zip_t, TZipCloser>;

void FilesSetError(QString* AError, const QString& AText) {
  if (AError) *AError = AText;
}

// False when the entry's name would leave the target folder; APath is its path relative to it,
// empty for the folder itself.
bool ConfineEntryName(const QString& AName, QString& APath) {
  // "a/./b//c.txt" becomes "a/b/c.txt". An empty name, "." or "./" passes with an empty path,
  // which the extraction skips.
  APath.clear();
  const QString name = NormalizeSeparators(AName);
  if (name.startsWith(QLatin1Char('/'))) return false;
  // A colon as second character is taken for a drive, as in "C:/x".
  if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return false;
  QStringList parts;
  for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    // Refused wherever it stands: "a/../b" would stay inside the folder but is turned down too.
    if (part == QLatin1String("..")) return false;
    // Odd characters in a component become "_", as for any outside text in a file name.
    if (part != QLatin1String(".")) parts << ConfinePathComponent(part);
  }
  APath = parts.join(QLatin1Char('/'));
  return true;
}

// Creates AFolder below ARoot; refused when the part of the way that exists leads out by a link.
bool MakeFolderUnderRoot(const QString& ARoot, const QString& AFolder, const QString& AEntry,
                         QString* AError) {
  // Climbs to the nearest part that exists. A link whose target is missing does not count as
  // existing, so isSymLink stops the climb there; otherwise the link would be passed over as a
  // folder still to be made.
  QString existing = AFolder;
  while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
    const QString parent = QFileInfo(existing).path();
    if (parent == existing) break;
    existing = parent;
  }
  // The canonical path has its links resolved, so the comparison with the root sees where the
  // folder really lies. It is empty for a link without a target, which is refused as well. This
  // must come before mkpath, which would create folders through the link.
  const QString canonical = QFileInfo(existing).canonicalFilePath();
  if (canonical.isEmpty() || !IsPathUnderRoot(ARoot, canonical)) {
    FilesSetError(AError,
                  QStringLiteral("Zip entry outside the target folder refused: %1").arg(AEntry));
    return false;
  }
  if (!QDir().mkpath(AFolder)) {
    FilesSetError(AError, QStringLiteral("Cannot create folder %1").arg(AFolder));
    return false;
  }
  return true;
}

} // namespace

QString ZipErrorText(zip_error_t* AError) {
  return QString::fromLocal8Bit(zip_error_strerror(AError));
}

QString ZipErrorText(int ACode) {
  // The text belongs to the error object, so it is copied into a QString before zip_error_fini
  // releases it.
  zip_error_t error;
  zip_error_init_with_code(&error, ACode);
  const QString text = ZipErrorText(&error);
  zip_error_fini(&error);
  return text;
}

QString RemoveFileExt(const QString& AFileName) {
  const QString name = NormalizeSeparators(AFileName);
  const qsizetype dot = ExtensionDot(name);
  // The folder part stays: "x/a.tar.gz" gives "x/a.tar". A name that starts with its only dot,
  // such as ".profile", gives an empty string.
  return dot < 0 ? name : name.left(dot);
}

QString ExtractFileExtNoDot(const QString& AFileName) {
  const QString name = NormalizeSeparators(AFileName);
  const qsizetype dot = ExtensionDot(name);
  return dot < 0 ? QString() : name.mid(dot + 1);
}

QString ExtractFileFolder(const QString& AFileName) {
  const QString name = NormalizeSeparators(AFileName);
  qsizetype end = name.lastIndexOf(QLatin1Char('/'));
  // A bare file name has no folder part, so the result is empty rather than ".".
  if (end < 0) return {};
  // The root keeps its separator.
  if (end > 0 && name.at(end - 1) != QLatin1Char('/')) return name.left(end);
  // For "/a.txt" the separator is at 0 and the result is "/"; "/data/a.txt" took the branch above
  // and gave "/data".
  return name.left(end + 1);
}

QString ExtractPathOrFolder(const QString& AText, bool AWithBackslash) {
  const QString text = NormalizeSeparators(AText);
  // The text alone decides and the disk is not asked: "/data/in" counts as a folder,
  // "/data/in/a.csv" gives "/data/in/", and a last part with a dot, as in "/data/v1.2", is taken
  // for a file name and gives "/data/".
  const QString result = ExtensionDot(text) < 0 ? text : ExtractFilePath(text);
  if (result.isEmpty()) return result;
  return AWithBackslash ? AddTrailingBackslash(result) : RemoveTrailingBackslash(result);
}

QString AddTrailingBackslash(const QString& APath) {
  // An empty path stays empty; adding "/" would turn it into the root.
  if (APath.isEmpty()) return APath;
  const QString path = NormalizeSeparators(APath);
  return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString RemoveTrailingBackslash(const QString& APath) {
  const QString path = NormalizeSeparators(APath);
  // Takes off one separator, so "/" becomes empty.
  return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

bool IsExcelFile(const QString& AFileName) {
  // Judged by the extension alone, in any letter case; the content is not opened.
  const QString ext = ExtractFileExtNoDot(AFileName).toLower();
  return ext == QLatin1String("xls") || ext == QLatin1String("xlsx");
}

TDateTime GetFileDateTime(const QString& AFileName) {
  const QFileInfo info(NormalizeSeparators(AFileName));
  // 0 stands for a file that does not exist.
  if (!info.exists()) return 0;
  QDateTime stamp = info.lastModified();
  const QTime time = stamp.time();
  // Odd seconds go down to the even one and milliseconds are dropped: 12:30:47.8 becomes 12:30:46.
  // Stamps must be cut the same way before they can be compared for equality.
  stamp.setTime(QTime(time.hour(), time.minute(), time.second() - time.second() % 2));
  return QDateTimeToDateTime(stamp);
}

qint64 GetFileSize64(const QString& AFileName) {
  const QFileInfo info(NormalizeSeparators(AFileName));
  // A folder gives -1 as well; an empty file gives 0.
  return info.isFile() ? info.size() : -1;
}

bool HasAttr(const QString& AFileName, int AAttr) {
  const QFileInfo info(NormalizeSeparators(AFileName));
  if (!info.exists()) return false;
  // The bits are rebuilt from what Qt reports about the file. faSysFile is not among them, so a
  // mask that contains it gives false.
  int attrs = 0;
  if (!info.permission(QFileDevice::WriteOwner)) attrs |= faReadOnly;
  if (info.isHidden()) attrs |= faHidden;
  if (info.isDir()) attrs |= faDirectory;
  if (info.isFile()) attrs |= faArchive;
  // The file must have all bits of the mask: 0x03 needs read-only and hidden together. A mask of 0
  // is true for any file that exists.
  return (attrs & AAttr) == AAttr;
}

void CopyFileTo(const QString& ASource, const QString& ATarget) {
  const QString sourceName = NormalizeSeparators(ASource);
  // Made absolute before the folder test, so error messages carry the full target path.
  QString target = QFileInfo(NormalizeSeparators(ATarget)).absoluteFilePath();
  if (QFileInfo(target).isDir())
    target = AddTrailingBackslash(target) + QFileInfo(sourceName).fileName();

  // The source is opened before the target's temporary is made, so a missing source leaves nothing
  // behind beside the target.
  QFile source(sourceName);
  if (!source.open(QIODevice::ReadOnly))
    throw EFOpenError(QStringLiteral("Cannot open file %1").arg(ASource));
  TAtomicFile dest(target);
  if (!dest.Open()) throw EFCreateError(QStringLiteral("Cannot create file %1").arg(target));

  QByteArray buffer(CopyBufferSize, Qt::Uninitialized);
  // 20000 bytes arrive as 8192, 8192 and 3616, and the short read ends the loop. At exactly 16384
  // bytes a third read returns 0, which writes nothing and ends it too.
  for (;;) {
    const qint64 count = source.read(buffer.data(), CopyBufferSize);
    if (count < 0) {
      dest.Cancel();
      throw EFOpenError(QStringLiteral("Cannot open file %1").arg(ASource));
    }
    if (count > 0 && dest.Write(buffer.constData(), count) != count)
      throw EFCreateError(QStringLiteral("Cannot create file %1").arg(target) +
                          QStringLiteral(" (") + dest.ErrorString() + QLatin1Char(')'));
    if (count < CopyBufferSize) break;
  }
  // The target gets its new content here; until the commit the bytes are in the temporary alone.
  QString error;
  if (!dest.Commit(&error))
    throw EFCreateError(QStringLiteral("Cannot create file %1").arg(target) + QStringLiteral(" (") +
                        error + QLatin1Char(')'));
}

void CopyFolderFiles(const QString& ASrcFolder, const QString& ADstFolder, const QString& AMask) {
  const QString src = NormalizeSeparators(ASrcFolder);
  const QString dst = NormalizeSeparators(ADstFolder);
  // A missing source or target folder is passed over without an exception; the target is not
  // created here.
  if (!QFileInfo(src).isDir() || !QFileInfo(dst).isDir()) return;
  // The names are listed before the first copy and taken in name order. The first copy that fails
  // raises, so files after it are not copied while those before it stay.
  const QDir dir(src);
  for (const QString& name :
       dir.entryList(MaskFilters(AMask), QDir::Files | QDir::Hidden, QDir::Name))
    CopyFileTo(dir.filePath(name), AddTrailingBackslash(dst) + name);
}

bool MakeFolder(const QString& AFolder, QString* AProblem, bool AWritable) {
  const QString folder = RemoveTrailingBackslash(NormalizeSeparators(AFolder));
  // mkpath also succeeds for a folder that is already there, so calling this again does no harm.
  // An empty name is turned down before it can reach mkpath.
  if (!folder.isEmpty() && QDir().mkpath(folder) && QFileInfo(folder).isDir() &&
      (!AWritable || QFileInfo(folder).isWritable()))
    return true;
  if (!AProblem) return false;
  // The nearest part of the path that exists tells why.
  QFileInfo existing(folder.isEmpty() ? QStringLiteral(".") : folder);
  // Climbs one parent at a time. For "/data/x/y" where "/data/x" is a file, it stops at "/data/x"
  // and the cause names that file. The comparison with the parent keeps the loop from running on a
  // path that no longer gets shorter.
  while (!existing.exists() && !existing.isRoot()) {
    const QString parent = existing.absolutePath();
    if (parent == existing.absoluteFilePath()) break;
    existing = QFileInfo(parent);
  }
  // The order matters: an empty name was replaced by "." for the search, so it must be told apart
  // before the state of that folder is looked at.
  if (folder.isEmpty())
    *AProblem = QStringLiteral("Cause: no folder is set.");
  else if (existing.exists() && !existing.isDir())
    *AProblem = QStringLiteral("Cause: not a folder (") + existing.absoluteFilePath() +
                QStringLiteral(" is a file).");
  else if (existing.exists() && !existing.isWritable())
    *AProblem = QStringLiteral("Cause: no permission to write into ") +
                existing.absoluteFilePath() + QLatin1Char('.');
  else
    *AProblem = QStringLiteral("Cause: the folder is missing and cannot be created.");
  return false;
}

void DeleteFolderFiles(const QString& AFolder) {
  const QString folder = NormalizeSeparators(AFolder);
  if (!QFileInfo(folder).isDir()) return;
  const QDir dir(folder);
  // QDir::System brings in links without a target as well. Removing a link takes the link away,
  // not the file it points to.
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
    QFile::remove(dir.filePath(name));
}

void ExpandFolderList(QStringList& AList) {
  // Works on the head of the list until a name there is not a folder. Subfolders go to the front
  // and are expanded next, files go to the end: ["/d"] holding "/d/s" and "/d/a.txt" becomes
  // ["/d/s", "/d/a.txt"], and then "/d/s" is opened. Folders standing behind a file are not
  // reached.
  while (!AList.isEmpty() && QFileInfo(NormalizeSeparators(AList.first())).isDir()) {
    const QString folder = RemoveTrailingBackslash(AList.takeFirst());
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
      const QString path = folder + QLatin1Char('/') + entry.fileName();
      if (entry.isDir()) {
        // A linked folder may lead back up the tree; it is not followed.
        if (!entry.isSymLink()) AList.prepend(path);
      } else {
        AList.append(path);
      }
    }
  }
}

bool ZipFolder(const QString& AFolder, const QString& AZipFile, QString* AError,
               const std::function<void(double AShare)>& AProgress) {
  const QString folder =
      RemoveTrailingBackslash(QFileInfo(NormalizeSeparators(AFolder)).absoluteFilePath());
  const QString zipName = QFileInfo(NormalizeSeparators(AZipFile)).absoluteFilePath();
  if (!QFileInfo(folder).isDir()) {
    FilesSetError(AError, QStringLiteral("Folder not found: %1").arg(AFolder));
    return false;
  }
  // Empty while the archive does not exist yet, so nothing is left out then. Canonical paths are
  // compared because the same file may be reached through a link.
  const QString zipCanonical = QFileInfo(zipName).canonicalFilePath();
  QStringList files;
  // Lists files alone, so a folder without files gets no entry in the archive.
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    // The old archive inside the folder is being replaced, not archived.
    if (!zipCanonical.isEmpty() && it.fileInfo().canonicalFilePath() == zipCanonical) continue;
    files << file;
  }
  // Gives the entries an order that does not depend on how the file system lists them.
  files.sort();

  if (files.isEmpty()) {
    // libzip writes no archive without entries; an empty archive is its end record alone.
    QByteArray empty(22, '\0');
    // The remaining 18 bytes stay zero: no entries, no directory and no comment. This way out
    // comes before the check for libzip, so an empty folder can be packed without the library.
    empty[0] = 'P', empty[1] = 'K', empty[2] = 5, empty[3] = 6;
    return WriteFileAtomically(zipName, empty, AError);
  }

  if (QString libraryError; !ZipLibraryReady(&libraryError)) {
    FilesSetError(AError, libraryError);
    return false;
  }
  int code = 0;
  TZipHandle zip(
      zip_open(QFile::encodeName(zipName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!zip) {
    // There is no archive object to ask when opening fails; the reason comes back in the code
    // alone.
    FilesSetError(AError, ZipErrorText(code));
    return false;
  }
  for (const QString& file : files) {
    // Cuts off the folder and its separator: with "/data/in" (8 characters), "/data/in/a/b.txt" is
    // taken from position 9 and becomes "a/b.txt".
    const QString entryName = file.mid(folder.size() + 1);
    zip_source_t* source = zip_source_file(zip.get(), QFile::encodeName(file).constData(), 0, -1);
    if (!source || zip_file_add(zip.get(), entryName.toUtf8().constData(), source,
                                ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      // zip_file_add takes over the source when it succeeds; after a failure it still belongs to
      // this code and must be freed here.
      if (source) zip_source_free(source);
      FilesSetError(AError, ZipErrorText(zip_get_error(zip.get())));
      return false;
    }
  }
  // The files are read and compressed only now, on close: a large folder takes its time here.
  if (AProgress)
    zip_register_progress_callback_with_state(
        zip.get(), 0.01,
        [](zip_t*, double AShare, void* AState) {
          (*static_cast<const std::function<void(double)>*>(AState))(AShare);
        },
        nullptr, const_cast<std::function<void(double)>*>(&AProgress));
  // libzip writes a temporary archive and renames it over the old one on close.
  if (zip_close(zip.get()) != 0) {
    // A failed close leaves the archive open, so its error can still be read and the handle
    // discards it on return.
    FilesSetError(AError, ZipErrorText(zip_get_error(zip.get())));
    return false;
  }
  // zip_close has freed the archive; without the release the handle would discard it a second
  // time.
  zip.release();
  return true;
}

namespace {

// The folders from AFolder up that do not exist yet, the highest first.
QStringList MissingFolders(const QString& AFolder) {
  // For "/t/a/b" with only "/t" present the result is "/t/a", "/t/a/b". It must be asked before
  // the folders are made, since afterwards none is missing. A link without a target ends the climb
  // and is not listed.
  QStringList missing;
  for (QString folder = AFolder; !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink();) {
    missing.prepend(folder);
    const QString parent = QFileInfo(folder).path();
    if (parent == folder) break;
    folder = parent;
  }
  return missing;
}

} // namespace

bool ExtractZipArchive(const QString& AZipFile, const QString& ADstFolder, QString* AError) {
  if (QString libraryError; !ZipLibraryReady(&libraryError)) {
    FilesSetError(AError, libraryError);
    return false;
  }
  int code = 0;
  TZipHandle zip(
      zip_open(QFile::encodeName(NormalizeSeparators(AZipFile)).constData(), ZIP_RDONLY, &code));
  if (!zip) {
    FilesSetError(AError, ZipErrorText(code));
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count > ZipExtractMaxEntries) {
    FilesSetError(
        AError,
        QStringLiteral("The archive holds more than %1 entries.").arg(ZipExtractMaxEntries));
    return false;
  }

  // Every name and the sizes the entries declare are checked before anything is written.
  QStringList paths;
  // paths, folders and sizes run in step with the archive's entry index, so each entry must add to
  // all three, including one whose path is empty.
  QList<bool> folders;
  QList<qint64> sizes;
  qint64 total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    const QString name = raw ? QString::fromUtf8(raw) : QString();
    QString path;
    if (!ConfineEntryName(name, path)) {
      FilesSetError(AError,
                    QStringLiteral("Zip entry outside the target folder refused: %1").arg(name));
      return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), zip_uint64_t(i), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE)) {
      FilesSetError(AError, ZipErrorText(zip_get_error(zip.get())));
      return false;
    }
    // Capping each size at the limit plus one keeps the sum from overflowing, however large a size
    // the entry declares, and still pushes the total over the limit. With a limit of 1024 MB,
    // entries of 600 and 500 MB are refused at the second.
    total += qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(ZipExtractMaxBytes) + 1));
    if (total > ZipExtractMaxBytes) {
      FilesSetError(
          AError,
          QStringLiteral("The archive unpacks to more than %1 MB.").arg(ZipExtractMaxBytes >> 20));
      return false;
    }
    paths << path;
    // Taken from the raw name, because the confined path has lost its last separator.
    folders << (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')));
    sizes << qint64(stat.size);
  }

  const QString dstFolder = NormalizeSeparators(ADstFolder);
  // What this extraction made, files and folders in the order they came; a failure takes them
  // back, so a refused archive leaves no part of itself. Files it replaced stay replaced, each
  // whole.
  QStringList made = MissingFolders(dstFolder);
  const auto fail = [&](const QString& AText) {
    // Goes backwards so that files and inner folders are gone before the folder around them. rmdir
    // removes empty folders alone, so one that holds anything else stays.
    for (qsizetype i = made.size() - 1; i >= 0; --i)
      if (!QFile::remove(made.at(i))) QDir().rmdir(made.at(i));
    FilesSetError(AError, AText);
    return false;
  };
  if (!QDir().mkpath(dstFolder))
    return fail(QStringLiteral("Cannot create folder %1").arg(ADstFolder));
  // Resolved after mkpath, since a missing folder has no canonical path. MakeFolderUnderRoot
  // compares canonical paths with this root.
  const QString root = QFileInfo(dstFolder).canonicalFilePath();
  const QDir rootDir(root);

  QByteArray buffer(64 * 1024, Qt::Uninitialized);
  for (zip_int64_t i = 0; i < count; ++i) {
    const QString& path = paths.at(i);
    if (path.isEmpty()) continue;
    const QString target = rootDir.filePath(path);
    const QString folder = folders.at(i) ? target : QFileInfo(target).path();
    // Noted before the folders are made and added to the list once they are, so folders that were
    // already there are not taken back on failure.
    const QStringList newFolders = MissingFolders(folder);
    QString error;
    if (!MakeFolderUnderRoot(root, folder, path, &error)) return fail(error);
    made << newFolders;
    if (folders.at(i)) continue;
    // The saved file would follow a link; the entry replaces the link itself instead.
    if (QFileInfo(target).isSymLink()) QFile::remove(target);
    // Asked after a link was removed and before the file is written: a replaced link counts as
    // new, an overwritten file does not and is left alone when a later entry fails.
    const bool isNew = !QFileInfo::exists(target);
    zip_file_t* entry = zip_fopen_index(zip.get(), zip_uint64_t(i), 0);
    if (!entry) return fail(ZipErrorText(zip_get_error(zip.get())));
    TAtomicFile file(target);
    bool ok = file.Open();
    if (!ok) error = file.ErrorString();
    // Three ways out: an error clears ok, a read of 0 is the end of the entry, and either way the
    // entry is closed below before the file is committed or cancelled.
    while (ok) {
      const zip_int64_t read = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
      if (read < 0) {
        error = ZipErrorText(zip_file_get_error(entry));
        ok = false;
      } else if (read == 0) {
        break;
      } else if (file.Size() + read > sizes.at(i)) {
        // An entry is held to the size it declares: no more reaches the disk than was checked.
        error = QStringLiteral("The archive's entry %1 holds more than it declares.").arg(path);
        ok = false;
      } else if (file.Write(buffer.constData(), read) != read) {
        error = file.ErrorString();
        ok = false;
      }
    }
    zip_fclose(entry);
    if (ok && !file.Commit(&error)) ok = false;
    if (!ok) {
      file.Cancel();
      return fail(error);
    }
    if (isNew) made << target;
  }
  return true;
}
