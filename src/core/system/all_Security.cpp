/*
 * Enciphers text to Base64 and back, and finds the program's own key text when it is first needed.
 * Both directions share one RC4 routine and differ only in the steps around it: encode, encipher,
 * Base64 one way; undo Base64, decipher, decode the other. The built-in pair first makes sure that
 * a key is loaded and the library is open, then hands the cached key to the keyed pair. That key
 * is process-wide state and stays until SetBuiltInKeyText replaces it.
 */
#include "core/system/all_Security.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nettle/arcfour.h>
#include <nettle/sha1.h>
#include <unistd.h>

#include "core/system/all_Encoding.h"
#include "core/system/all_LateLibraries.h"

namespace {

// Key material is wiped so that it does not linger in freed memory.
void Wipe(void* AData, size_t ASize) {
  // Volatile makes every store count: a plain fill of memory that is not read again may be dropped
  // when the code is optimized.
  volatile unsigned char* p = static_cast<volatile unsigned char*>(AData);
  while (ASize--)
    *p++ = 0;
}

void WipeText(QByteArray& AData) {
  // data() detaches a shared array, and then only the new copy would be wiped, so callers pass
  // arrays that nothing else still shares.
  if (!AData.isEmpty()) Wipe(AData.data(), size_t(AData.size()));
}

// RC4 is its own inverse: the same key stream enciphers and deciphers.
QByteArray Rc4WithKeyText(const QString& AKey, const QByteArray& AData) {
  // This must come before the first nettle call, as those need the opened library.
  if (!CryptoLibraryReady()) return {};
  QByteArray key = EncodeWindows1252(AKey);
  sha1_ctx hash;
  sha1_init(&hash);
  sha1_update(&hash, size_t(key.size()), reinterpret_cast<const uint8_t*>(key.constData()));
  uint8_t digest[SHA1_DIGEST_SIZE];
  // The 20-byte digest is the RC4 key, so a key text of any length, even an empty one, gives a key
  // of the same size.
  sha1_digest(&hash, SHA1_DIGEST_SIZE, digest);

  arcfour_ctx cipher;
  arcfour_set_key(&cipher, SHA1_DIGEST_SIZE, digest);
  QByteArray result(AData.size(), Qt::Uninitialized);
  arcfour_crypt(&cipher, size_t(AData.size()), reinterpret_cast<uint8_t*>(result.data()),
                reinterpret_cast<const uint8_t*>(AData.constData()));

  // The digest alone is enough to decipher, so everything derived from the key goes, not just its
  // text.
  Wipe(&cipher, sizeof cipher);
  Wipe(digest, sizeof digest);
  Wipe(&hash, sizeof hash);
  WipeText(key);
  return result;
}

QByteArray& BuiltInKey() {
  // Holds UTF-8; empty means that no key is loaded yet.
  static QByteArray key;
  return key;
}

} // namespace

QString EncryptWithKey(const QString& AKey, const QString& AText) {
  QByteArray plain = EncodeWindows1252(AText);
  const QByteArray result = Rc4WithKeyText(AKey, plain).toBase64();
  WipeText(plain);
  return QString::fromLatin1(result);
}

QString DecryptWithKey(const QString& AKey, const QString& AText) {
  // fromBase64 skips characters outside its alphabet, so any text yields some bytes and no error
  // arises here.
  QByteArray plain = Rc4WithKeyText(AKey, QByteArray::fromBase64(AText.toLatin1()));
  const QString result = DecodeWindows1252(plain);
  WipeText(plain);
  return result;
}

namespace {

QString KeyFileName() {
  const QString named = qEnvironmentVariable("PEMLA_CIPHER_KEY_FILE");
  if (!named.isEmpty()) return named;
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset, while a file named by PEMLA_CIPHER_KEY_FILE is
  // taken as it stands.
  if (config.isEmpty() || !QDir::isAbsolutePath(config))
    config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/pemla/cipher.key");
}

// A key file that others may read or replace would give the secrets away.
bool ReadKeyFile(const QString& AFileName, QString& AKey, QString& AError) {
  const QFileInfo info(AFileName);
  if (!info.exists()) {
    AError = QStringLiteral("No cipher key is configured: set PEMLA_CIPHER_KEY or write the key "
                            "into %1 (mode 0600).")
                 .arg(QDir::toNativeSeparators(AFileName));
    return false;
  }
  // Any one of these bits refuses the file: 0640 fails for its group read bit, while 0400 passes
  // as 0600 does.
  constexpr QFile::Permissions Others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  if (!info.isFile() || info.isSymLink() || info.ownerId() != uint(geteuid()) ||
      (info.permissions() & Others)) {
    AError = QStringLiteral("The cipher key file %1 must be a file of its own that only its "
                            "owner may read (mode 0600).")
                 .arg(QDir::toNativeSeparators(AFileName));
    return false;
  }
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) {
    AError = QStringLiteral("The cipher key file %1 cannot be read: %2")
                 .arg(QDir::toNativeSeparators(AFileName), file.errorString());
    return false;
  }
  QByteArray content = file.readAll();
  const qsizetype end = content.indexOf('\n');
  // A first line "abc " ending in CR LF gives "abc"; without a line feed the whole content is the
  // key. A blank first line fails below even if more text follows.
  AKey = QString::fromUtf8(end < 0 ? content : content.left(end)).trimmed();
  WipeText(content);
  if (AKey.isEmpty()) {
    AError = QStringLiteral("The cipher key file %1 holds no key.")
                 .arg(QDir::toNativeSeparators(AFileName));
    return false;
  }
  return true;
}

} // namespace

bool LoadBuiltInKeyText(QString* AError) {
  if (!BuiltInKey().isEmpty()) return true;
  QString key = qEnvironmentVariable("PEMLA_CIPHER_KEY");
  QString error;
  // The file is looked at only when the variable is empty. A failure is not cached, so the next
  // call tries again.
  if (key.isEmpty() && !ReadKeyFile(KeyFileName(), key, error)) {
    if (AError) *AError = error;
    return false;
  }
  SetBuiltInKeyText(key);
  return true;
}

void SetBuiltInKeyText(const QString& AKey) {
  // Wiped before the assignment, which would release the old bytes as they are.
  WipeText(BuiltInKey());
  BuiltInKey() = AKey.toUtf8();
}

bool HasBuiltInKeyText() {
  return LoadBuiltInKeyText();
}

std::optional<QString> EncryptWithBuiltInKey(const QString& AText, QString* AError) {
  // The key is checked first, so AError names the missing key when the library is missing too.
  if (!LoadBuiltInKeyText(AError) || !CryptoLibraryReady(AError)) return std::nullopt;
  return EncryptWithKey(QString::fromUtf8(BuiltInKey()), AText);
}

std::optional<QString> DecryptWithBuiltInKey(const QString& AText, QString* AError) {
  if (!LoadBuiltInKeyText(AError) || !CryptoLibraryReady(AError)) return std::nullopt;
  return DecryptWithKey(QString::fromUtf8(BuiltInKey()), AText);
}
