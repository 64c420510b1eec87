/*
 * Enciphers and deciphers text with RC4 under a key given as text, either passed in or kept for
 * the process. Encrypting goes from Windows-1252 bytes through the cipher to Base64, and
 * decrypting takes the same steps backwards. The built-in pair needs SetBuiltInKeyText to have
 * stored a non-empty key and returns an empty string until then.
 */
#include "all_Security.h"

#include <QByteArray>

#include <nettle/arcfour.h>
#include <nettle/sha1.h>

#include "all_Encoding.h"

namespace {

// Key material is wiped so that it does not linger in freed memory.
void Wipe(void* AData, size_t ASize) {
  // Writing through volatile keeps the compiler from dropping stores to memory that is not read
  // again.
  volatile unsigned char* p = static_cast<volatile unsigned char*>(AData);
  while (ASize--)
    *p++ = 0;
}

void WipeText(QByteArray& AData) {
  if (!AData.isEmpty()) Wipe(AData.data(), size_t(AData.size()));
}

// RC4 is its own inverse: the same key stream enciphers and deciphers.
QByteArray Rc4WithKeyText(const QString& AKey, const QByteArray& AData) {
  QByteArray key = EncodeWindows1252(AKey);
  sha1_ctx hash;
  sha1_init(&hash);
  sha1_update(&hash, size_t(key.size()), reinterpret_cast<const uint8_t*>(key.constData()));
  uint8_t digest[SHA1_DIGEST_SIZE];
  // Hashing brings a key text of any length to the 20 bytes the cipher is keyed with.
  sha1_digest(&hash, SHA1_DIGEST_SIZE, digest);

  arcfour_ctx cipher;
  arcfour_set_key(&cipher, SHA1_DIGEST_SIZE, digest);
  QByteArray result(AData.size(), Qt::Uninitialized);
  arcfour_crypt(&cipher, size_t(AData.size()), reinterpret_cast<uint8_t*>(result.data()),
                reinterpret_cast<const uint8_t*>(AData.constData()));

  Wipe(&cipher, sizeof cipher);
  Wipe(digest, sizeof digest);
  Wipe(&hash, sizeof hash);
  WipeText(key);
  return result;
}

QByteArray& BuiltInKey() {
  static QByteArray key;
  return key;
}

} // namespace

QString EncryptWithKey(const QString& AKey, const QString& AText) {
  QByteArray plain = EncodeWindows1252(AText);
  // Cipher bytes can take any value, so Base64 makes them fit a text: 3 bytes become 4 characters.
  const QByteArray result = Rc4WithKeyText(AKey, plain).toBase64();
  WipeText(plain);
  return QString::fromLatin1(result);
}

QString DecryptWithKey(const QString& AKey, const QString& AText) {
  QByteArray plain = Rc4WithKeyText(AKey, QByteArray::fromBase64(AText.toLatin1()));
  const QString result = DecodeWindows1252(plain);
  WipeText(plain);
  return result;
}

void SetBuiltInKeyText(const QString& AKey) {
  // The old key is overwritten before the assignment, which lets go of its buffer.
  WipeText(BuiltInKey());
  BuiltInKey() = AKey.toUtf8();
}

bool HasBuiltInKeyText() {
  return !BuiltInKey().isEmpty();
}

QString EncryptWithBuiltInKey(const QString& AText) {
  if (!HasBuiltInKeyText()) return {};
  return EncryptWithKey(QString::fromUtf8(BuiltInKey()), AText);
}

QString DecryptWithBuiltInKey(const QString& AText) {
  if (!HasBuiltInKeyText()) return {};
  return DecryptWithKey(QString::fromUtf8(BuiltInKey()), AText);
}
