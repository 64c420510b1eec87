#include "core/system/all_LateLibraries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nettle/eddsa.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files/vqn_Workbook.h"
#include "core/system/all_Passwords.h"
#include "core/system/all_Security.h"
#include "core/system/all_ZipLibraries.h"

#include "OwnProcess.h"

namespace {

// Whether a library whose file name begins with AName is mapped into this process.
bool LateLibrariesTestMapped(const char* AName) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray("/") + AName);
}

// A key pair made from a fixed private key signs a text, and the signature holds for that text
// only.
bool SignatureRoundTrip() {
  uint8_t privateKey[ED25519_KEY_SIZE];
  for (int i = 0; i < ED25519_KEY_SIZE; ++i)
    privateKey[i] = uint8_t(i * 7 + 1);
  uint8_t publicKey[ED25519_KEY_SIZE];
  ed25519_sha512_public_key(publicKey, privateKey);
  const uint8_t text[] = "PEMLA";
  uint8_t signature[ED25519_SIGNATURE_SIZE];
  ed25519_sha512_sign(publicKey, privateKey, sizeof text, text, signature);
  const uint8_t other[] = "pemla";
  return ed25519_sha512_verify(publicKey, sizeof text, text, signature) == 1 &&
         ed25519_sha512_verify(publicKey, sizeof other, other, signature) == 0;
}

// A workbook written as XLS by our own writer and read back through freexl.
bool XLSRoundTrip(const QString& AFolder) {
  const QString file = QDir(AFolder).filePath(QStringLiteral("late.xls"));
  TWorkbook written;
  TWorksheet* sheet = written.AddSheet(QStringLiteral("Data"));
  sheet->SetText(0, 0, QStringLiteral("GDP"));
  sheet->SetNumber(1, 0, 1.5);
  if (!written.SaveToFile(file)) return false;
  TWorkbook read;
  double value = 0;
  const TWorksheet* data =
      read.LoadFromFile(file) ? read.SheetByName(QStringLiteral("Data")) : nullptr;
  return data && data->AsText(0, 0) == QStringLiteral("GDP") && data->AsFloat(1, 0, value) &&
         value == 1.5;
}

} // namespace

// nettle, hogweed with GMP, and freexl are mapped only once something calls them; then the cipher,
// the passwords, signatures and XLS files work as before, each opening only its own library.
TEST(LateLibrariesTest, TheLibrariesAreOpenedAtTheirFirstCall) {
  // Other tests of this program may have opened them: the check runs in a process of its own.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ExpectHoldsInOwnProcess([&](TOwnProcessChecks& check) {
    check(!CryptoLibrariesOpened() && !XLSLibraryOpened(), "nothing opened at the start");
    for (const char* name : {"libnettle.so", "libhogweed.so", "libgmp.so", "libfreexl.so"})
      check(!LateLibrariesTestMapped(name), name);

    const QString key = QStringLiteral("Schl\u00fcssel");
    const QString secret = EncryptWithKey(key, QStringLiteral("Kennwort 1"));
    check(!secret.isEmpty() && secret != QStringLiteral("Kennwort 1"), "a text enciphered");
    check(DecryptWithKey(key, secret) == QStringLiteral("Kennwort 1"), "the text deciphered");
    check(CryptoLibrariesOpened() && LateLibrariesTestMapped("libnettle.so"), "nettle opened");
    check(!LateLibrariesTestMapped("libhogweed.so"), "hogweed not yet opened");
    const QString hash = HashPassword(QStringLiteral("secret"));
    check(VerifyPassword(QStringLiteral("secret"), hash), "a password verified");
    check(!VerifyPassword(QStringLiteral("Secret"), hash), "another password refused");

    check(SignatureRoundTrip(), "a text signed and its signature verified");
    check(LateLibrariesTestMapped("libhogweed.so"), "hogweed opened");
    check(!XLSLibraryOpened() && !LateLibrariesTestMapped("libfreexl.so"), "freexl not yet opened");

    check(XLSRoundTrip(folder.path()), "an XLS file written and read back");
    check(XLSLibraryOpened() && LateLibrariesTestMapped("libfreexl.so"), "freexl opened");
    std::fflush(stderr);
  });
}

// A library that cannot be opened fails each action that needs it, with the library's name, and
// the program goes on: XLS files, the cipher and the passwords with freexl and nettle pointed at
// missing files.
TEST(LateLibrariesTest, ALibraryThatCannotBeOpenedFailsOnlyTheActionThatNeedsIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ExpectHoldsInOwnProcess([&](TOwnProcessChecks& check) {
    const QString freexl = folder.filePath(QStringLiteral("missing/libfreexl.so.1"));
    const QString nettle = folder.filePath(QStringLiteral("missing/libnettle.so.8"));
    qputenv("PEMLA_FREEXL_LIBRARY", QFile::encodeName(freexl));
    qputenv("PEMLA_NETTLE_LIBRARY", QFile::encodeName(nettle));

    // Our own writer needs no freexl; reading the file back does.
    const QString file = QDir(folder.path()).filePath(QStringLiteral("late.xls"));
    TWorkbook written;
    written.AddSheet(QStringLiteral("Data"))->SetText(0, 0, QStringLiteral("GDP"));
    check(written.SaveToFile(file), "an XLS file written");
    for (int attempt = 0; attempt < 2; ++attempt) {
      TWorkbook read;
      QString error;
      check(!read.LoadFromFile(file, &error), "the XLS file not read");
      check(error.contains(freexl), "the reading error names freexl");
    }
    check(!XLSLibraryOpened(), "freexl not counted as opened");

    SetBuiltInKeyText(QStringLiteral("Schl\u00fcssel"));
    QString error;
    check(!EncryptWithBuiltInKey(QStringLiteral("Kennwort 1"), &error).has_value(),
          "nothing enciphered");
    check(error.contains(nettle), "the cipher's error names nettle");
    error.clear();
    check(!DecryptWithBuiltInKey(QStringLiteral("AAAA"), &error).has_value(), "nothing deciphered");
    check(error.contains(nettle), "the decipher error names nettle");
    check(HashPassword(QStringLiteral("secret")).isEmpty(), "no password hash made");
    const QString stored = QStringLiteral("pbkdf2-sha256$1$c2FsdHNhbHRzYWx0c2FsdA==$"
                                          "a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s=");
    check(IsPasswordHash(stored) && !VerifyPassword(QStringLiteral("secret"), stored),
          "no password verified");
    std::fflush(stderr);
  });
}

// A library file of another kind opens but lacks the functions forwarded to it: each library's
// ask names the first forwarded function it lacks, and the action does not start.
TEST(LateLibrariesTest, ALibraryThatLacksAForwardedFunctionIsNotReady) {
  struct TCase {
    const char* Variable;
    bool (*Ready)(QString*);
    const char* Prefix; // of the forwarded functions' names
  };
  const TCase cases[] = {{"PEMLA_NETTLE_LIBRARY", CryptoLibraryReady, "nettle_"},
                         {"PEMLA_HOGWEED_LIBRARY", SignatureLibraryReady, "nettle_ed25519_"},
                         {"PEMLA_FREEXL_LIBRARY", XLSLibraryReady, "freexl_"},
                         {"PEMLA_LIBZIP_LIBRARY", ZipLibraryReady, "zip_"},
                         {"PEMLA_XLSXWRITER_LIBRARY", XLSXWriterLibraryReady, ""}};
  for (const TCase& entry : cases) {
    SCOPED_TRACE(entry.Variable);
    ExpectHoldsInOwnProcess([&](TOwnProcessChecks& check) {
      qputenv(entry.Variable, "libz.so.1");
      QString error;
      check(!entry.Ready(&error), "not ready");
      check(error.startsWith(QStringLiteral("PEMLA cannot find ") + QLatin1String(entry.Prefix)),
            "the error names a forwarded function");
      std::fflush(stderr);
    });
  }
}
