/*
 * Turns a password into a text of four fields joined by '$' (scheme, iteration count, salt, key)
 * and checks passwords against such texts. Checking derives the key again with the count and salt
 * read from the text, so texts made with another count still verify. Both directions ask
 * CryptoLibraryReady() before calling into nettle.
 */
#include "core/system/all_Passwords.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>

#include <iterator>

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>

#include "core/system/all_LateLibraries.h"

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int Iterations = 100000;
// A stored count beyond this is refused rather than computed for minutes.
constexpr int MaxIterations = 10000000;
constexpr int SaltSize = 16;
constexpr int KeySize = 32;

QByteArray DeriveKey(const QString& APassword, const QByteArray& ASalt, int AIterations) {
  QByteArray password = APassword.toUtf8();
  QByteArray key(KeySize, Qt::Uninitialized);
  pbkdf2_hmac_sha256(size_t(password.size()),
                     reinterpret_cast<const uint8_t*>(password.constData()), unsigned(AIterations),
                     size_t(ASalt.size()), reinterpret_cast<const uint8_t*>(ASalt.constData()),
                     size_t(key.size()), reinterpret_cast<uint8_t*>(key.data()));
  // Overwrites only the UTF-8 copy made here; the caller's string keeps its text.
  password.fill('\0');
  return key;
}

struct TParsedHash {
  int Iterations{0};
  QByteArray Salt;
  QByteArray Key;
};

// On false AParsed may be partly filled, so its fields count only after true.
bool ParseHash(const QString& AHash, TParsedHash& AParsed) {
  const QStringList parts = AHash.split(QLatin1Char('$'));
  if (parts.size() != 4 || parts.at(0) != Scheme) return false;
  bool ok = false;
  AParsed.Iterations = parts.at(1).toInt(&ok);
  if (!ok || AParsed.Iterations < 1 || AParsed.Iterations > MaxIterations) return false;
  const auto decode = [](const QString& AText, QByteArray& AData) {
    const auto result =
        QByteArray::fromBase64Encoding(AText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without an error, hence the separate test for emptiness.
    AData = result.decoded;
    return bool(result) && !AData.isEmpty();
  };
  // The salt may have any length above zero, but the key must be KeySize bytes, since
  // VerifyPassword compares that many.
  return decode(parts.at(2), AParsed.Salt) && decode(parts.at(3), AParsed.Key) &&
         AParsed.Key.size() == KeySize;
}

} // namespace

QString HashPassword(const QString& APassword) {
  if (!CryptoLibraryReady()) return {};
  // 16 / 4 = 4 words of 32 bits; SaltSize must stay a multiple of 4.
  quint32 words[SaltSize / 4];
  QRandomGenerator::system()->generate(std::begin(words), std::end(words));
  const QByteArray salt(reinterpret_cast<const char*>(words), SaltSize);
  const QByteArray key = DeriveKey(APassword, salt, Iterations);
  // Base64 never contains '$', so ParseHash gets exactly four parts back.
  return Scheme + QLatin1Char('$') + QString::number(Iterations) + QLatin1Char('$') +
         QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
         QString::fromLatin1(key.toBase64());
}

bool VerifyPassword(const QString& APassword, const QString& AHash) {
  TParsedHash parsed;
  if (!ParseHash(AHash, parsed) || !CryptoLibraryReady()) return false;
  const QByteArray key = DeriveKey(APassword, parsed.Salt, parsed.Iterations);
  // The comparison takes equally long wherever the keys differ.
  return memeql_sec(key.constData(), parsed.Key.constData(), size_t(KeySize)) != 0;
}

// Judges the form alone and derives nothing, so it works without the crypto library.
bool IsPasswordHash(const QString& AText) {
  TParsedHash parsed;
  return ParseHash(AText, parsed);
}
