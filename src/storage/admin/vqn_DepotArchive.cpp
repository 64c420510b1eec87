/*
 * Packs one file into a fresh zip archive and takes one named file back out, using libzip. Both
 * directions first check their input and that the zip library is ready, then report failure as
 * false with a text in AError. Extraction settles the target path from the requested name alone,
 * checks the entry's stored name, type and size, and copies it in pieces to a TAtomicFile that is
 * committed at the end. Once an archive is open, each exit has to close or discard it.
 */
#include "storage/admin/vqn_DepotArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <sys/stat.h>

#include "core/system/all_Paths.h"
#include "core/system/all_ZipLibraries.h"

namespace {

QString ZipErrorText(zip_t* AArchive) {
  return QString::fromLocal8Bit(zip_strerror(AArchive));
}

// A failed zip_open leaves no archive handle to ask, only a code, so a temporary zip_error_t turns
// it into text. The text is copied before zip_error_fini, because the error object owns the
// string.
QString ZipOpenErrorText(int ACode) {
  zip_error_t error;
  zip_error_init_with_code(&error, ACode);
  const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

} // namespace

bool IsPlainFileName(const QString& AName) {
  if (AName.isEmpty() || AName.contains(QLatin1Char('/')) || AName.contains(QLatin1Char('\\')))
    return false;
  // A name counts as plain only if confining it changes nothing, so a name that would need
  // altering is refused rather than silently renamed.
  return ConfinePathComponent(AName) == AName;
}

bool ZipSingleFile(const QString& AFile, const QString& AArchive, QString& AError) {
  const QFileInfo info(AFile);
  if (!info.isFile()) {
    AError = QStringLiteral("File not found: ") + AFile;
    return false;
  }
  if (!ZipLibraryReady(&AError)) return false;
  QFile::remove(AArchive);
  int code = 0;
  zip_t* archive =
      zip_open(QFile::encodeName(AArchive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    AError = ZipOpenErrorText(code);
    return false;
  }
  zip_source_t* source = zip_source_file(archive, QFile::encodeName(AFile).constData(), 0, -1);
  if (!source) {
    AError = ZipErrorText(archive);
    zip_discard(archive);
    return false;
  }
  const QByteArray entry = info.fileName().toUtf8();
  const zip_int64_t index = zip_file_add(archive, entry.constData(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    AError = ZipErrorText(archive);
    // A source belongs to the archive only once zip_file_add succeeds, so here it must be freed
    // separately; after success, freeing it would be a double release.
    zip_source_free(source);
    zip_discard(archive);
    return false;
  }
  zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
  // libzip reads the source file and writes the archive only now, so a read error or a full disk
  // shows up here. A failed zip_close leaves the handle open, hence the discard.
  if (zip_close(archive) != 0) {
    AError = ZipErrorText(archive);
    zip_discard(archive);
    return false;
  }
  return true;
}

bool ExtractSingleEntry(const QString& AArchive, const QString& AName, const QString& AFolder,
                        QString& AError, qint64 AMaxSize) {
  if (!IsPlainFileName(AName)) {
    AError = QStringLiteral("Invalid file name: ") + AName;
    return false;
  }
  // The path is built from the caller's name, never from the archive's, and must still end in
  // exactly that name.
  const QString target = JoinUnderRoot(AFolder, AName);
  if (target.isEmpty() || QFileInfo(target).fileName() != AName) {
    AError = QStringLiteral("Invalid file name: ") + AName;
    return false;
  }
  if (!QFileInfo(AFolder).isDir() && !QDir().mkpath(AFolder)) {
    AError = QStringLiteral("Unable to create folder: ") + AFolder;
    return false;
  }
  if (!ZipLibraryReady(&AError)) return false;
  int code = 0;
  zip_t* archive = zip_open(QFile::encodeName(AArchive).constData(), ZIP_RDONLY, &code);
  if (!archive) {
    AError = ZipOpenErrorText(code);
    return false;
  }
  // Ends every failure while the archive is open. The text is taken before zip_discard, since the
  // error strings belong to the archive.
  const auto fail = [&](const QString& AText) {
    AError = AText;
    zip_discard(archive);
    return false;
  };
  const QByteArray wanted = AName.toUtf8();
  const zip_int64_t index = zip_name_locate(archive, wanted.constData(), ZIP_FL_ENC_GUESS);
  if (index < 0) return fail(QStringLiteral("The archive holds no file ") + AName);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
    return fail(ZipErrorText(archive));
  // The name located exactly: no folder part, nothing that climbs out.
  if (QString::fromUtf8(stat.name) != AName)
    return fail(QStringLiteral("The archive holds no file ") + AName);
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, zip_uint64_t(index), 0, &system, &attributes) ==
          0 &&
      system == ZIP_OPSYS_UNIX) {
    // For Unix entries the upper 16 bits hold the file mode: attributes 0xA1FF0000 give 0xA1FF, a
    // symbolic link, which is refused.
    const mode_t mode = mode_t(attributes >> 16);
    if (S_ISLNK(mode) || S_ISDIR(mode))
      return fail(QStringLiteral("The archive's entry is no plain file: ") + AName);
  }
  if (qint64(stat.size) > AMaxSize)
    return fail(QStringLiteral("The archive's entry is too large: ") + AName);
  zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(index), 0);
  if (!entry) return fail(ZipErrorText(archive));
  TAtomicFile out(target);
  if (!out.Open()) {
    zip_fclose(entry);
    return fail(out.ErrorString());
  }
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  qint64 total = 0;
  for (;;) {
    const zip_int64_t read = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
    if (read < 0) {
      const QString text = QString::fromLocal8Bit(zip_file_strerror(entry));
      zip_fclose(entry);
      out.Cancel();
      return fail(text);
    }
    if (read == 0) break;
    total += read;
    // The declared size is not relied on while unpacking. An entry declared as 100000 bytes may
    // arrive as 65536 and then 34464; one byte more cancels the output.
    if (total > qint64(stat.size) || total > AMaxSize) {
      zip_fclose(entry);
      out.Cancel();
      return fail(QStringLiteral("The archive's entry is too large: ") + AName);
    }
    if (out.Write(buffer.constData(), read) != read) {
      zip_fclose(entry);
      out.Cancel();
      return fail(out.ErrorString());
    }
  }
  zip_fclose(entry);
  zip_discard(archive);
  // The archive is already closed here, so a failed commit reports directly through AError and not
  // through the fail helper.
  return out.Commit(&AError);
}
