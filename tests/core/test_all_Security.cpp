/*
 * Checks text encryption with a given key and with a built-in key that is set at run time. Fixed
 * vectors compare the result with one computed elsewhere, which a round trip alone could not do,
 * since two matching mistakes would cancel out. Text passes through Windows-1252 on its way, which
 * limits what can come back unchanged.
 */
#include "all_Security.h"

#include <gtest/gtest.h>

namespace {

// Made by tests/fixtures/cipher_vectors.py with its own RC4; each row checks both directions.
struct TCipherCase {
  // Key and text are UTF-16, so the non-ASCII letters do not depend on the source file's encoding.
  const char16_t* Key;
  const char16_t* Text;
  const char* Cipher;
};

const TCipherCase CipherCases[] = {
    {u"Secret Key", u"PEMLA", "5yBQuOk="},
    {u"Secret Key", u"user@example.org", "whD2anvmuAG7sTcOPP60SE=="},
    {u"Schl\u00fcssel", u"Gr\u00fc\u00dfe \u20ac 100", "LCvW4qlAOF4ebz8="},
    {u"k", u"A longer text of forty-three characters ...",
     "599NcLVvlLFaJCQZl9ZsY9gfFHHCb4+vLFlKpLyVO4QCszDyvN7lnmr6kg=="},
    {u"Secret Key", u"", ""},
};

TEST(Security, IndependentVectorsBothWays) {
  for (const TCipherCase& c : CipherCases) {
    const QString key = QString::fromUtf16(c.Key);
    const QString text = QString::fromUtf16(c.Text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(EncryptWithKey(key, text), QLatin1String(c.Cipher));
    EXPECT_EQ(DecryptWithKey(key, QLatin1String(c.Cipher)), text);
  }
}

TEST(Security, RoundTripNeedsTheSameKey) {
  // Each sign here exists in Windows-1252; others would not survive the round trip.
  const QString text =
      QStringLiteral("p\u00e4ssw\u00f6rd \u2030 with every Windows-1252 sign: \u0160\u0178");
  const QString cipher = EncryptWithKey(QStringLiteral("one"), text);
  EXPECT_NE(cipher, text);
  EXPECT_EQ(DecryptWithKey(QStringLiteral("one"), cipher), text);
  EXPECT_NE(DecryptWithKey(QStringLiteral("two"), cipher), text);
  EXPECT_NE(EncryptWithKey(QStringLiteral("two"), text), cipher);
  // The key stream starts anew for every call.
  EXPECT_EQ(EncryptWithKey(QStringLiteral("one"), text), cipher);
}

TEST(Security, CharactersOutsideWindows1252BecomeQuestionMarks) {
  // The Greek letter is replaced before encryption, so the cipher equals that of "a?b" and the
  // letter cannot be recovered.
  const QString cipher = EncryptWithKey(QStringLiteral("k"), QStringLiteral("a\u03a9b"));
  EXPECT_EQ(cipher, EncryptWithKey(QStringLiteral("k"), QStringLiteral("a?b")));
  EXPECT_EQ(DecryptWithKey(QStringLiteral("k"), cipher), QStringLiteral("a?b"));
}

TEST(Security, BuiltInKeyComesFromTheSettingOnly) {
  SetBuiltInKeyText(QString());
  EXPECT_FALSE(HasBuiltInKeyText());
  // Without a key both directions give empty text rather than the input.
  EXPECT_TRUE(EncryptWithBuiltInKey(QStringLiteral("PEMLA")).isEmpty());
  EXPECT_TRUE(DecryptWithBuiltInKey(QStringLiteral("5yBQuOk=")).isEmpty());

  SetBuiltInKeyText(QStringLiteral("Secret Key"));
  EXPECT_TRUE(HasBuiltInKeyText());
  EXPECT_EQ(EncryptWithBuiltInKey(QStringLiteral("PEMLA")), QStringLiteral("5yBQuOk="));
  EXPECT_EQ(DecryptWithBuiltInKey(QStringLiteral("5yBQuOk=")), QStringLiteral("PEMLA"));
  // The key outlives the test, so it is cleared again for the tests that follow.
  SetBuiltInKeyText(QString());
}

} // namespace
