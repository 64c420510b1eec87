#include "storage/update/vqn_UpdatePackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <nettle/eddsa.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>

#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Security.h"
#include "storage/vqn_SystemAgent.h"

namespace {

constexpr qint64 ChunkSize = 1 << 20;

bool Fail(QString* AError, const QString& AText) {
  if (AError) *AError = AText;
  return false;
}

// Only its owner (or root, for an installation-wide file) may change it.
bool OwnedAndGuarded(const QFileInfo& AInfo) {
  const QFileDevice::Permissions others = QFileDevice::WriteGroup | QFileDevice::WriteOther;
  return AInfo.isFile() && !(AInfo.permissions() & others) &&
         (AInfo.ownerId() == ::getuid() || AInfo.ownerId() == 0);
}

// One part of a path, as written in the archive, is ".." or a drive.
bool EscapesRoot(const QString& AName) {
  if (AName.isEmpty()) return true;
  const QString name = NormalizeSeparators(AName);
  if (name.startsWith(QLatin1Char('/'))) return true;
  if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return true;
  for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (part == QLatin1String("..")) return true;
  return false;
}

struct TZipCloser {
  void operator()(zip_t* AZip) const { zip_discard(AZip); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

QString ZipText(zip_error_t* AError) {
  return QString::fromLocal8Bit(zip_error_strerror(AError));
}

QString SlotLine(const QString& AName, const QString& AValue) {
  return TXMLParser::TaggedEntry(QStringLiteral("sn"), AName, false) +
         TXMLParser::TaggedEntry(QStringLiteral("si"), QStringLiteral("0"), false) +
         TXMLParser::TaggedEntry(QStringLiteral("sv"), AValue, false);
}

} // namespace

// ---- settings ----

QString TUpdateSettings::ConfigFile() {
  const QString file = qEnvironmentVariable("PEMLA_UPDATE_CONFIG");
  return file.isEmpty() ? TSystemAgent::DataFolder() + QStringLiteral("/update.conf") : file;
}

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
  if (!read.PublicKey.isEmpty() && read.PublicKey.size() != ED25519_KEY_SIZE) {
    Fail(AError, QStringLiteral("The pinned update key is no Ed25519 public key."));
    return settings;
  }
  return read;
}

// ---- versions ----

int CompareVersions(const QString& A, const QString& B, bool* AOk) {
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
    CompareVersions(ALatest, ALatest, &ok);
    return ok;
  }
  return CompareVersions(ALatest, AInstalled, &ok) > 0 && ok;
}

// ---- signatures ----

namespace UpdatePackage {

QStringList Members() {
  return {QStringLiteral("pemla_update.exe"), QStringLiteral("pemla1.exe"),
          QStringLiteral("systemxml.zip"), QStringLiteral("defuserxml.zip")};
}

QByteArray Statement(const QString& AVersion, const QByteArray& ASha256) {
  return "PEMLA update package\nVersion: " + AVersion.toUtf8() + "\nSHA-256: " + ASha256.toHex() +
         '\n';
}

bool FileSha256(const QString& AFileName, QByteArray& ADigest, QString* AError) {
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
  if (APrivateKey.size() != ED25519_KEY_SIZE) return {};
  QByteArray key(ED25519_KEY_SIZE, Qt::Uninitialized);
  ed25519_sha512_public_key(reinterpret_cast<uint8_t*>(key.data()),
                            reinterpret_cast<const uint8_t*>(APrivateKey.constData()));
  return key;
}

QByteArray ReadPrivateKey(const QString& AFileName, QString* AError) {
  const QFileInfo info(AFileName);
  const QFileDevice::Permissions others =
      QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  if (AFileName.isEmpty() || !info.isFile()) {
    Fail(AError, QStringLiteral("No signing key file is configured."));
    return {};
  }
  if ((info.permissions() & others) || info.ownerId() != ::getuid()) {
    Fail(AError, QStringLiteral("The signing key file ") + AFileName +
                     QStringLiteral(" must belong to you and be readable by you only (mode 0600)."));
    return {};
  }
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Fail(AError, file.errorString());
    return {};
  }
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
  if (APublicKey.size() != ED25519_KEY_SIZE)
    return Fail(AError, QStringLiteral("No update key is pinned in the update settings."));
  if (ASignature.size() != ED25519_SIGNATURE_SIZE)
    return Fail(AError, QStringLiteral("The update package carries no signature."));
  QByteArray digest;
  if (!FileSha256(APackage, digest, AError)) return false;
  const QByteArray statement = Statement(AVersion, digest);
  if (ed25519_sha512_verify(reinterpret_cast<const uint8_t*>(APublicKey.constData()),
                            size_t(statement.size()),
                            reinterpret_cast<const uint8_t*>(statement.constData()),
                            reinterpret_cast<const uint8_t*>(ASignature.constData())) != 1)
    return Fail(AError, QStringLiteral("The update package's signature is not valid."));
  return true;
}

QByteArray VersionFileText(const QString& AVersion, const QByteArray& ASignature) {
  return SlotLine(QStringLiteral("Version"), AVersion).toUtf8() + "\r\n" +
         SlotLine(QStringLiteral("Signature"), QString::fromLatin1(ASignature.toBase64()))
             .toUtf8() +
         "\r\n";
}

bool ReadVersionFile(const QString& AFileName, QString& AVersion, QByteArray& ASignature) {
  QFile file(NormalizeSeparators(AFileName));
  if (!file.open(QIODevice::ReadOnly)) return false;
  TXMLSlotList lines;
  // A version file is a few lines; anything large is no version file.
  const QByteArray data = file.read(64 * 1024);
  for (const QByteArray& line : data.split('\n'))
    lines.Add(QString::fromUtf8(line).trimmed());
  AVersion = lines.SlotValue(QStringLiteral("Version")).trimmed();
  ASignature = QByteArray::fromBase64(lines.SlotValue(QStringLiteral("Signature")).toLatin1());
  return true;
}

// ---- extraction ----

bool ExtractToStaging(const QString& APackage, const QString& AStagingFolder, QString* AError,
                      bool* ARefused) {
  if (ARefused) *ARefused = false;
  int code = 0;
  TZip zip(zip_open(QFile::encodeName(NormalizeSeparators(APackage)).constData(), ZIP_RDONLY,
                    &code));
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = ZipText(&error);
    zip_error_fini(&error);
    return Fail(AError, text);
  }
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  QStringList names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    const QString name = raw ? QString::fromUtf8(raw) : QString();
    if (EscapesRoot(name)) {
      if (ARefused) *ARefused = true;
      return Fail(AError, QStringLiteral("The update package holds an entry outside its folder: ") +
                              name);
    }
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

  const QString staging = RemoveTrailingBackslash(NormalizeSeparators(AStagingFolder));
  const QString fresh = staging + QStringLiteral(".new");
  QDir(fresh).removeRecursively();
  if (!QDir().mkpath(fresh))
    return Fail(AError, QStringLiteral("Cannot create folder ") + fresh);
  const auto abandon = [&](const QString& AText) {
    QDir(fresh).removeRecursively();
    return Fail(AError, AText);
  };
  QByteArray buffer(ChunkSize, Qt::Uninitialized);
  for (zip_int64_t i = 0; i < count; ++i) {
    const QString& name = names.at(i);
    const QString target = fresh + QLatin1Char('/') + name;
    if (name.endsWith(QLatin1Char('/'))) {
      if (!QDir().mkpath(target)) return abandon(QStringLiteral("Cannot create folder ") + target);
      continue;
    }
    if (!QDir().mkpath(QFileInfo(target).path()))
      return abandon(QStringLiteral("Cannot create folder ") + QFileInfo(target).path());
    zip_file_t* entry = zip_fopen_index(zip.get(), zip_uint64_t(i), 0);
    if (!entry) return abandon(ZipText(zip_get_error(zip.get())));
    QFile out(target);
    QString error;
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) error = out.errorString();
    while (error.isEmpty()) {
      const zip_int64_t read = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
      if (read < 0)
        error = ZipText(zip_file_get_error(entry));
      else if (read == 0)
        break;
      else if (out.write(buffer.constData(), read) != read)
        error = out.errorString();
    }
    zip_fclose(entry);
    out.close();
    if (error.isEmpty() && out.error() != QFileDevice::NoError) error = out.errorString();
    if (!error.isEmpty()) return abandon(name + QStringLiteral(": ") + error);
  }
  // The old staging folder goes only once the new one is whole.
  if (QFileInfo::exists(staging) && !QDir(staging).removeRecursively())
    return abandon(QStringLiteral("Cannot remove folder ") + staging);
  if (!QDir().rename(fresh, staging))
    return abandon(QStringLiteral("Cannot rename ") + fresh + QStringLiteral(" to ") + staging);
  return true;
}

} // namespace UpdatePackage
