/*
 * Loads the update settings, compares version numbers, signs and verifies update packages and
 * unpacks a package into a staging folder. The settings supply the pinned public key, and the
 * version file supplies the version and the signature. Verification hashes the package and checks
 * the signature over a short text made of that version and hash. Unpacking checks no signature
 * itself, so verification has to come first. It screens the entry names, writes the files on a few
 * threads into a folder beside the staging folder and swaps the two at the end. Failures come back
 * as a text, mostly through an optional error pointer that may be null.
 */
#include "storage/update/vqn_UpdatePackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <nettle/eddsa.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_LateLibraries.h"
#include "core/system/all_Parallel.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Security.h"
#include "core/system/all_ZipLibraries.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// One mebibyte, 1048576 bytes. It has to fit zlib's uInt counters, to which it is cast in
// ExtractUpdateEntry.
constexpr qint64 ChunkSize = 1 << 20;

// Returns false in every case, so a bool function can set the reason and leave in one statement.
// Functions that return something else call it for the text alone.
bool Fail(QString* AError, const QString& AText) {
  if (AError) *AError = AText;
  return false;
}

// Only its owner (or root, for an installation-wide file) may change it.
bool OwnedAndGuarded(const QFileInfo& AInfo) {
  // Mode 0644 passes and 0664 does not, because the group could write.
  const QFileDevice::Permissions others = QFileDevice::WriteGroup | QFileDevice::WriteOther;
  return AInfo.isFile() && !(AInfo.permissions() & others) &&
         (AInfo.ownerId() == ::getuid() || AInfo.ownerId() == 0);
}

// One part of a path, as written in the archive, is ".." or a drive.
bool EscapesRoot(const QString& AName) {
  // An entry whose name libzip cannot give arrives here as an empty string and is refused as well.
  if (AName.isEmpty()) return true;
  const QString name = NormalizeSeparators(AName);
  if (name.startsWith(QLatin1Char('/'))) return true;
  // Catches "C:/x" and also "C:x", which has no slash after the drive.
  if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return true;
  // Whole parts are compared, so "a/../b" is refused while "a..b/c" passes.
  for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (part == QLatin1String("..")) return true;
  return false;
}

// zip_discard closes the archive without writing anything back, which suits handles opened for
// reading only.
struct TZipCloser {
  void operator()(zip_t* AZip) const { zip_discard(AZip); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

// A file of the archive and where it goes.
struct TUpdatePackageEntry {
  // Stays valid in the handle each extracting thread opens for itself, since the index is the
  // position within the same archive.
  zip_uint64_t Index;
  // Zero when the archive does not tell it. It only steers the sharing out among threads;
  // ExtractUpdateEntry reads the size it checks against anew.
  zip_uint64_t Size;
  QString Name;
  QString Target;
};

// Returns an empty text on success, with the open archive in AZip, and otherwise the reason. The
// library check has to precede the first libzip call.
QString OpenUpdatePackage(const QString& APackage, TZip& AZip) {
  if (QString libraryError; !ZipLibraryReady(&libraryError)) return libraryError;
  int code = 0;
  AZip.reset(
      zip_open(QFile::encodeName(NormalizeSeparators(APackage)).constData(), ZIP_RDONLY, &code));
  return AZip ? QString() : ZipErrorText(code);
}

// Call it straight after the failing system call, before anything else can change errno.
QString UpdateErrnoText() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

// write may take fewer bytes than offered, so the loop moves on by what was taken: if 4096 of
// 1048576 bytes go out, the next call offers the remaining 1044480. A size of zero succeeds
// without a system call, which happens when inflate produced nothing.
bool WriteUpdateBytes(int ADescriptor, const char* AData, std::size_t ASize, QString& AError) {
  while (ASize > 0) {
    const ssize_t done = ::write(ADescriptor, AData, ASize);
    // A signal came before any byte was written; the same bytes are offered again.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // A result of 0 sets no errno, so the text for a full disk stands in. Going on instead could
      // loop forever.
      AError = done < 0 ? UpdateErrnoText() : QString::fromLocal8Bit(std::strerror(ENOSPC));
      return false;
    }
    AData += done;
    ASize -= std::size_t(done);
  }
  return true;
}

// The buffers of one extracting thread.
struct TUpdateExtractBuffers {
  // In takes what libzip delivers, Out the inflated bytes. Both are reused from entry to entry,
  // and Out stays untouched for stored entries.
  std::unique_ptr<char[]> In{std::make_unique<char[]>(ChunkSize)};
  std::unique_ptr<char[]> Out{std::make_unique<char[]>(ChunkSize)};
};

// Stored and deflated entries are read raw a megabyte at a time and inflated here, their size and
// CRC checked as libzip does: its own reading takes the archive 4 KB at a time, a system call
// each. Anything else (another method, an encrypted entry) goes through libzip.
bool ExtractUpdateEntry(zip_t* AZip, const TUpdatePackageEntry& AEntry, int ADescriptor,
                        TUpdateExtractBuffers& ABuffers, QString& AError) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  // A field of stat counts only if its bit is set in valid. If the query fails or a needed field
  // is missing, the entry takes the libzip way below rather than failing here.
  const bool own =
      zip_stat_index(AZip, AEntry.Index, 0, &stat) == 0 && (stat.valid & needed) == needed &&
      (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE) &&
      (!(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method == ZIP_EM_NONE);
  // ZIP_FL_COMPRESSED hands out the raw bytes without decompression or CRC check, which is why the
  // rest of this method does both. With 0, libzip does them itself.
  zip_file_t* file = zip_fopen_index(AZip, AEntry.Index, own ? ZIP_FL_COMPRESSED : 0);
  if (!file) {
    AError = ZipErrorText(zip_get_error(AZip));
    return false;
  }
  const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
  char* in = ABuffers.In.get();
  if (!own) {
    for (;;) {
      const zip_int64_t read = zip_fread(file, in, zip_uint64_t(ChunkSize));
      if (read < 0) {
        AError = ZipErrorText(zip_file_get_error(file));
        return false;
      }
      if (read == 0) return true;
      if (!WriteUpdateBytes(ADescriptor, in, std::size_t(read), AError)) return false;
    }
  }
  const bool deflated = stat.comp_method == ZIP_CM_DEFLATE;
  z_stream stream{};
  // Negative window bits tell zlib to expect bare deflate data, as ZIP archives hold it, without
  // the zlib header and checksum.
  if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    AError = ZipErrorText(ZIP_ER_MEMORY);
    return false;
  }
  // unique_ptr does not call its deleter for null, so inflateEnd runs only for a stream that
  // inflateInit2 has set up.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> ender(deflated ? &stream : nullptr,
                                                            inflateEnd);
  uLong crc = crc32(0, nullptr, 0);
  zip_uint64_t total = 0;
  // Stored data has no end mark, so it counts as ended from the start and only size and CRC show
  // whether it is complete.
  bool ended = !deflated;
  // An entry that holds more than it declares stops at once.
  const auto put = [&](const char* AData, std::size_t ASize) {
    // The total is tested before writing, so no more than the declared size reaches the disk. If
    // an entry declares 10 bytes and the first chunk brings 1048576, nothing of that chunk is
    // written.
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(AData), ASize);
    total += ASize;
    if (total > stat.size) {
      AError = ZipErrorText(ZIP_ER_INCONS);
      return false;
    }
    return WriteUpdateBytes(ADescriptor, AData, ASize, AError);
  };
  for (;;) {
    const zip_int64_t read = zip_fread(file, in, zip_uint64_t(ChunkSize));
    if (read < 0) {
      AError = ZipErrorText(zip_file_get_error(file));
      return false;
    }
    if (read == 0) break;
    if (!deflated) {
      if (!put(in, std::size_t(read))) return false;
      continue;
    }
    stream.next_in = reinterpret_cast<Bytef*>(in);
    stream.avail_in = uInt(read);
    // Runs until inflate leaves room in the output, which means the input is used up and next_in
    // may be set anew. A chunk that inflates to 2.5 MiB takes three rounds of 1, 1 and 0.5 MiB;
    // the last leaves 524288 bytes free and ends the loop.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(ABuffers.Out.get());
      stream.avail_out = uInt(ChunkSize);
      // Z_BUF_ERROR is no failure here. When the output was filled exactly and no input is left,
      // the next round can make no progress and passes zero bytes to put.
      const int result = inflate(&stream, Z_NO_FLUSH);
      if (result == Z_STREAM_END)
        ended = true;
      else if (result != Z_OK && result != Z_BUF_ERROR) {
        AError = ZipErrorText(ZIP_ER_COMPRESSED_DATA);
        return false;
      }
      if (!put(ABuffers.Out.get(), std::size_t(ChunkSize) - stream.avail_out)) return false;
    } while (!ended && stream.avail_out == 0);
    // Whatever follows the end of the deflated data is ignored, as libzip ignores it.
    if (ended) break;
  }
  // Catches entries that are too short: deflated data that breaks off before its end mark, or
  // fewer bytes than declared.
  if (!ended || total != stat.size) {
    AError = ZipErrorText(ZIP_ER_INCONS);
    return false;
  }
  if (crc != stat.crc) {
    AError = ZipErrorText(ZIP_ER_CRC);
    return false;
  }
  return true;
}

// The files of the archive on a few threads, each with its own handle on it, the largest first
// to the least loaded thread: writing into the page cache costs the kernel more than inflating,
// and one thread would do all of it. A file is written by one thread only (writers of one file
// wait on each other's lock). The first failure stops the others; its reason is returned.
QString ExtractUpdateEntries(const QString& APackage, std::vector<TUpdatePackageEntry> AEntries) {
  if (AEntries.empty()) return {};
  // Sorting has to be finished before the shares are filled, because they hold pointers into this
  // vector.
  std::stable_sort(
      AEntries.begin(), AEntries.end(),
      [](const TUpdatePackageEntry& A, const TUpdatePackageEntry& B) { return A.Size > B.Size; });
  const auto cores = std::size_t(ParallelCores());
  // Half the cores, from one to four, but no more threads than files: 2 cores give one thread, 6
  // give three and 16 give four, or two if there are only two files.
  const std::size_t threads =
      std::min<std::size_t>(AEntries.size(), std::clamp<std::size_t>(cores / 2, 1, 4));
  std::vector<std::vector<const TUpdatePackageEntry*>> shares(threads);
  std::vector<zip_uint64_t> loads(threads, 0);
  // Sizes 90, 50, 40 and 30 on two threads: 90 goes to the first, 50 and 40 to the second, and at
  // 90 against 90 the first takes the 30, ending at 120 and 90.
  for (const TUpdatePackageEntry& entry : AEntries) {
    const auto least = std::size_t(std::min_element(loads.begin(), loads.end()) - loads.begin());
    shares[least].push_back(&entry);
    loads[least] += entry.Size;
  }
  std::atomic<bool> failed{false};
  std::mutex guard;
  QString firstError;
  const auto work = [&](const std::vector<const TUpdatePackageEntry*>& AShare) {
    // Keeps the first reason only; what other threads report after it is dropped.
    const auto fail = [&](const QString& AText) {
      const std::lock_guard<std::mutex> lock(guard);
      if (firstError.isEmpty()) firstError = AText;
      failed = true;
    };
    TZip zip;
    if (const QString error = OpenUpdatePackage(APackage, zip); !error.isEmpty())
      return fail(error);
    TUpdateExtractBuffers buffers;
    for (const TUpdatePackageEntry* entry : AShare) {
      // Looked at between files, so a thread that is in the middle of one still finishes it.
      if (failed) return;
      // The target folder starts out fresh, so with O_EXCL an archive that names the same file
      // twice fails here instead of having two threads write one file.
      const int descriptor = ::open(QFile::encodeName(entry->Target).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      // An empty text means success below, so each failing path has to set one.
      QString error;
      if (descriptor < 0)
        error = UpdateErrnoText();
      else if (!ExtractUpdateEntry(zip.get(), *entry, descriptor, buffers, error))
        ::close(descriptor);
      else if (::close(descriptor) != 0)
        error = UpdateErrnoText();
      if (!error.isEmpty()) return fail(entry->Name + QStringLiteral(": ") + error);
    }
  };
  // A share no thread takes is extracted by this one.
  RunSideBySide(int(threads), [&](int APart) { work(shares[std::size_t(APart)]); });
  // Read without the guard, which relies on RunSideBySide returning only when the shares are done.
  return firstError;
}

// Yields one line without its line end, in the form that ReadVersionFile takes apart again through
// TXMLSlotList.
QString SlotLine(const QString& AName, const QString& AValue) {
  return TXMLParser::TaggedEntry(QStringLiteral("sn"), AName, false) +
         TXMLParser::TaggedEntry(QStringLiteral("si"), QStringLiteral("0"), false) +
         TXMLParser::TaggedEntry(QStringLiteral("sv"), AValue, false);
}

} // namespace

// ---- settings ----

QString TUpdateSettings::ConfigFile() {
  // A variable that is set but empty counts as not set.
  const QString file = qEnvironmentVariable("PEMLA_UPDATE_CONFIG");
  return file.isEmpty() ? TSystemAgent::DataFolder() + QStringLiteral("/update.conf") : file;
}

// Values are gathered in a second object, and any failure returns the untouched defaults, so a
// half-read configuration is never used. A missing file gives the defaults too, but with AError
// empty, as it is no error.
TUpdateSettings TUpdateSettings::Load(QString* AError) {
  TUpdateSettings settings;
  if (AError) AError->clear();
  const QString file = ConfigFile();
  const QFileInfo info(file);
  if (!info.exists()) return settings;
  // It pins the key every package is checked against.
  if (!OwnedAndGuarded(info)) {
    Fail(AError, QStringLiteral("The update settings in ") + file +
                     QStringLiteral(" are not used: only their owner may change them."));
    return settings;
  }
  QSettings values(file, QSettings::IniFormat);
  TUpdateSettings read;
  read.Host = values.value(QStringLiteral("Host")).toString().trimmed();
  // Text that is no number becomes 0 and is turned down by the range check below.
  read.Port = values.value(QStringLiteral("Port"), 21).toInt();
  read.Folder = values.value(QStringLiteral("Folder"), read.Folder).toString().trimmed();
  read.User = values.value(QStringLiteral("User"), read.User).toString().trimmed();
  read.RequireTLS = values.value(QStringLiteral("RequireTLS"), false).toBool();
  read.CAFile = values.value(QStringLiteral("CA")).toString().trimmed();
  read.PublicKey = QByteArray::fromBase64(
      values.value(QStringLiteral("PublicKey")).toString().trimmed().toLatin1());
  read.Updater = values.value(QStringLiteral("Updater")).toString().trimmed();
  read.SigningKeyFile = values.value(QStringLiteral("SigningKey")).toString().trimmed();
  const QString password = values.value(QStringLiteral("Password")).toString();
  if (!password.isEmpty()) {
    QString error;
    const std::optional<QString> clear = DecryptWithBuiltInKey(password, &error);
    if (!clear) {
      Fail(AError, QStringLiteral("The update account's password cannot be read: ") + error);
      return settings;
    }
    read.Password = *clear;
  }
  if (read.Port <= 0 || read.Port > 65535) {
    Fail(AError, QStringLiteral("The update server's port is invalid."));
    return settings;
  }
  // A missing key is let through, so the other settings stay usable; Verify then refuses the
  // package.
  if (!read.PublicKey.isEmpty() && read.PublicKey.size() != ED25519_KEY_SIZE) {
    Fail(AError, QStringLiteral("The pinned update key is no Ed25519 public key."));
    return settings;
  }
  return read;
}

// ---- versions ----

int CompareVersions(const QString& A, const QString& B, bool* AOk) {
  // Splits at the dots into numbers. A part that is no number, such as "x" or the gap in "1..2",
  // counts as 0 and marks the text invalid. The comparison still yields a result then, so callers
  // have to look at AOk.
  const auto parts = [](const QString& AText, bool& AValid) {
    QList<qulonglong> numbers;
    AValid = !AText.trimmed().isEmpty();
    for (const QString& part : AText.trimmed().split(QLatin1Char('.'))) {
      bool ok = false;
      const qulonglong number = part.toULongLong(&ok);
      if (!ok) AValid = false;
      numbers << number;
    }
    return numbers;
  };
  bool validA = false;
  bool validB = false;
  QList<qulonglong> a = parts(A, validA);
  QList<qulonglong> b = parts(B, validB);
  if (AOk) *AOk = validA && validB;
  // The shorter version is filled up with zeros, so "1.2" equals "1.2.0". Parts compare as
  // numbers, which puts "1.10" above "1.9".
  while (a.size() < b.size())
    a << 0;
  while (b.size() < a.size())
    b << 0;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a.at(i) != b.at(i)) return a.at(i) < b.at(i) ? -1 : 1;
  return 0;
}

bool IsNewerVersion(const QString& ALatest, const QString& AInstalled) {
  bool ok = false;
  // An installation that does not know its own version takes any published one as new.
  if (AInstalled.trimmed().isEmpty()) {
    // Compared with itself only to learn whether it is well formed: "2.0" counts as new, "beta"
    // does not.
    CompareVersions(ALatest, ALatest, &ok);
    return ok;
  }
  // The comparison has to stand left of ok, because it sets ok. "2.x" against "1.9" compares as
  // 2.0 and gives 1, but ok is false and the answer is no.
  return CompareVersions(ALatest, AInstalled, &ok) > 0 && ok;
}

// ---- signatures ----

namespace UpdatePackage {

// ExtractToStaging does not consult this list; it unpacks whatever files the archive holds, so a
// missing member has to be noticed elsewhere.
QStringList Members() {
  return {QStringLiteral("pemla_update.exe"), QStringLiteral("pemla1.exe"),
          QStringLiteral("systemxml.zip"), QStringLiteral("defuserxml.zip")};
}

// Sign and Verify both build this text, and changing a single byte of it invalidates the
// signatures already given out. As the version is part of it, a signed package cannot be passed
// off under another version number.
QByteArray Statement(const QString& AVersion, const QByteArray& ASha256) {
  return "PEMLA update package\nVersion: " + AVersion.toUtf8() + "\nSHA-256: " + ASha256.toHex() +
         '\n';
}

// Reads the file in chunks, so its size does not matter for memory. ADigest is changed only on
// success.
bool FileSha256(const QString& AFileName, QByteArray& ADigest, QString* AError) {
  if (QString libraryError; !CryptoLibraryReady(&libraryError)) return Fail(AError, libraryError);
  QFile file(NormalizeSeparators(AFileName));
  if (!file.open(QIODevice::ReadOnly)) return Fail(AError, file.errorString());
  sha256_ctx context;
  sha256_init(&context);
  QByteArray buffer(ChunkSize, Qt::Uninitialized);
  for (;;) {
    const qint64 read = file.read(buffer.data(), ChunkSize);
    if (read < 0) return Fail(AError, file.errorString());
    if (read == 0) break;
    sha256_update(&context, size_t(read), reinterpret_cast<const uint8_t*>(buffer.constData()));
  }
  ADigest.resize(SHA256_DIGEST_SIZE);
  sha256_digest(&context, SHA256_DIGEST_SIZE, reinterpret_cast<uint8_t*>(ADigest.data()));
  return true;
}

QByteArray PublicKeyOf(const QByteArray& APrivateKey) {
  // An empty result stands for a key of the wrong length as well as for a library that is not
  // ready.
  if (APrivateKey.size() != ED25519_KEY_SIZE || !SignatureLibraryReady()) return {};
  QByteArray key(ED25519_KEY_SIZE, Qt::Uninitialized);
  ed25519_sha512_public_key(reinterpret_cast<uint8_t*>(key.data()),
                            reinterpret_cast<const uint8_t*>(APrivateKey.constData()));
  return key;
}

QByteArray ReadPrivateKey(const QString& AFileName, QString* AError) {
  const QFileInfo info(AFileName);
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
  if (AFileName.isEmpty() || !info.isFile()) {
    Fail(AError, QStringLiteral("No signing key file is configured."));
    return {};
  }
  // Stricter than for the settings file: reading by others is refused too, and a file of root's
  // counts only when root runs the program. Mode 0400 passes, 0640 does not.
  if ((info.permissions() & others) || info.ownerId() != ::getuid()) {
    Fail(AError,
         QStringLiteral("The signing key file ") + AFileName +
             QStringLiteral(" must belong to you and be readable by you only (mode 0600)."));
    return {};
  }
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Fail(AError, file.errorString());
    return {};
  }
  // Only the first line is read; it has to be the base64 form of the 32 key bytes.
  const QByteArray key = QByteArray::fromBase64(file.readLine().trimmed());
  if (key.size() != ED25519_KEY_SIZE) {
    Fail(AError, QStringLiteral("The signing key file holds no Ed25519 private key."));
    return {};
  }
  return key;
}

QByteArray Sign(const QString& APackage, const QString& AVersion, const QByteArray& APrivateKey,
                QString* AError) {
  QByteArray digest;
  if (APrivateKey.size() != ED25519_KEY_SIZE) {
    Fail(AError, QStringLiteral("No Ed25519 private key."));
    return {};
  }
  if (!FileSha256(APackage, digest, AError)) return {};
  // PublicKeyOf checks this too, but would silently return an empty key, from which the signing
  // call below would then read 32 bytes.
  if (QString libraryError; !SignatureLibraryReady(&libraryError)) {
    Fail(AError, libraryError);
    return {};
  }
  const QByteArray statement = Statement(AVersion, digest);
  const QByteArray publicKey = PublicKeyOf(APrivateKey);
  QByteArray signature(ED25519_SIGNATURE_SIZE, Qt::Uninitialized);
  ed25519_sha512_sign(reinterpret_cast<const uint8_t*>(publicKey.constData()),
                      reinterpret_cast<const uint8_t*>(APrivateKey.constData()),
                      size_t(statement.size()),
                      reinterpret_cast<const uint8_t*>(statement.constData()),
                      reinterpret_cast<uint8_t*>(signature.data()));
  return signature;
}

bool Verify(const QString& APackage, const QString& AVersion, const QByteArray& ASignature,
            const QByteArray& APublicKey, QString* AError) {
  // nettle takes bare pointers and reads 32 bytes of key and 64 of signature, so both lengths have
  // to be right before the call. Without a pinned key no package passes.
  if (APublicKey.size() != ED25519_KEY_SIZE)
    return Fail(AError, QStringLiteral("No update key is pinned in the update settings."));
  if (ASignature.size() != ED25519_SIGNATURE_SIZE)
    return Fail(AError, QStringLiteral("The update package carries no signature."));
  QByteArray digest;
  if (!FileSha256(APackage, digest, AError)) return false;
  if (QString libraryError; !SignatureLibraryReady(&libraryError))
    return Fail(AError, libraryError);
  const QByteArray statement = Statement(AVersion, digest);
  if (ed25519_sha512_verify(reinterpret_cast<const uint8_t*>(APublicKey.constData()),
                            size_t(statement.size()),
                            reinterpret_cast<const uint8_t*>(statement.constData()),
                            reinterpret_cast<const uint8_t*>(ASignature.constData())) != 1)
    return Fail(AError, QStringLiteral("The update package's signature is not valid."));
  return true;
}

// The 64 signature bytes become 88 base64 characters to fit a text line. ReadVersionFile splits at
// the line feed and trims the carriage return.
QByteArray VersionFileText(const QString& AVersion, const QByteArray& ASignature) {
  return SlotLine(QStringLiteral("Version"), AVersion).toUtf8() + "\r\n" +
         SlotLine(QStringLiteral("Signature"), QString::fromLatin1(ASignature.toBase64()))
             .toUtf8() +
         "\r\n";
}

// True says only that the file could be opened. Missing lines leave the version or the signature
// empty, and Verify refuses an empty signature.
bool ReadVersionFile(const QString& AFileName, QString& AVersion, QByteArray& ASignature) {
  QFile file(NormalizeSeparators(AFileName));
  if (!file.open(QIODevice::ReadOnly)) return false;
  TXMLSlotList lines;
  // A version file is a few lines; anything large is no version file.
  const QByteArray data = file.read(64 * 1024);
  for (const QByteArray& line : data.split('\n'))
    lines.Add(QString::fromUtf8(line).trimmed());
  // The version is trimmed here but not in Statement, so one signed with blanks around it would
  // fail verification.
  AVersion = lines.SlotValue(QStringLiteral("Version")).trimmed();
  ASignature = QByteArray::fromBase64(lines.SlotValue(QStringLiteral("Signature")).toLatin1());
  return true;
}

// ---- extraction ----

bool ExtractToStaging(const QString& APackage, const QString& AStagingFolder, QString* AError,
                      bool* ARefused) {
  // Set to true only for a forbidden name or a link. A damaged archive or a full disk leaves it
  // false, so the caller can tell that another try may help.
  if (ARefused) *ARefused = false;
  TZip zip;
  if (const QString error = OpenUpdatePackage(APackage, zip); !error.isEmpty())
    return Fail(AError, error);
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  QStringList names;
  // Screens the whole archive before anything on disk is touched.
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    const QString name = raw ? QString::fromUtf8(raw) : QString();
    if (EscapesRoot(name)) {
      if (ARefused) *ARefused = true;
      return Fail(AError,
                  QStringLiteral("The update package holds an entry outside its folder: ") + name);
    }
    // Archives made on Unix keep the file mode in the upper 16 bits. Attributes 0xA1FF0000 give
    // 0xA1FF, whose type bits 0xA000 are those of a symbolic link.
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip.get(), zip_uint64_t(i), 0, &system, &attributes) ==
            0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK) {
      if (ARefused) *ARefused = true;
      return Fail(AError, QStringLiteral("The update package holds a link: ") + name);
    }
    names << NormalizeSeparators(name);
  }

  // A trailing separator would put ".new" inside the staging folder instead of beside it. As a
  // sibling, the new folder can take the old one's place by a plain rename.
  const QString staging = RemoveTrailingBackslash(NormalizeSeparators(AStagingFolder));
  const QString fresh = staging + QStringLiteral(".new");
  // Clears what an interrupted run may have left; a leftover file would make the exclusive open
  // fail.
  QDir(fresh).removeRecursively();
  if (!QDir().mkpath(fresh)) return Fail(AError, QStringLiteral("Cannot create folder ") + fresh);
  const auto abandon = [&](const QString& AText) {
    QDir(fresh).removeRecursively();
    return Fail(AError, AText);
  };
  // Folders first, so that the files can be written in any order.
  std::vector<TUpdatePackageEntry> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    const QString& name = names.at(i);
    const QString target = fresh + QLatin1Char('/') + name;
    // A name ending in a slash is a folder itself. For a file such as "data/a.txt" the parent is
    // created, whether or not the archive lists "data/" separately.
    const QString folder = name.endsWith(QLatin1Char('/')) ? target : QFileInfo(target).path();
    if (!QDir().mkpath(folder)) return abandon(QStringLiteral("Cannot create folder ") + folder);
    if (name.endsWith(QLatin1Char('/'))) continue;
    zip_stat_t stat;
    zip_stat_init(&stat);
    const zip_uint64_t size =
        zip_stat_index(zip.get(), zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
            ? stat.size
            : 0;
    entries.push_back({zip_uint64_t(i), size, name, target});
  }
  zip.reset();
  if (const QString error = ExtractUpdateEntries(APackage, std::move(entries)); !error.isEmpty())
    return abandon(error);
  // The old staging folder goes only once the new one is whole.
  if (QFileInfo::exists(staging) && !QDir(staging).removeRecursively())
    return abandon(QStringLiteral("Cannot remove folder ") + staging);
  // The old folder has to be gone by now, since a rename does not replace a filled folder. If it
  // fails, the new folder is removed as well and the package has to be staged again.
  if (!QDir().rename(fresh, staging))
    return abandon(QStringLiteral("Cannot rename ") + fresh + QStringLiteral(" to ") + staging);
  return true;
}

} // namespace UpdatePackage
