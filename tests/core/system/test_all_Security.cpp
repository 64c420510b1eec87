/*
 * Checks enciphering and deciphering of text under a key passed in and under the built-in key,
 * which is looked up in environment variables and a key file. Fixed vectors pin the first pair of
 * functions in both directions, and the built-in pair is then held to the same result for "PEMLA".
 * The fixture saves the process environment, points the config folder at a temporary one and puts
 * the environment back afterwards, because variables and key text are shared by all tests of the
 * process.
 */
#include "core/system/all_Security.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Made by tests/fixtures/cipher_vectors.py with its own RC4; each row checks both directions.
struct TCipherCase {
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
  const QString text =
      QStringLiteral("p\u00e4ssw\u00f6rd \u2030 with every Windows-1252 sign: \u0160\u0178");
  const QString cipher = EncryptWithKey(QStringLiteral("one"), text);
  EXPECT_NE(cipher, text);
  EXPECT_EQ(DecryptWithKey(QStringLiteral("one"), cipher), text);
  // A wrong key is not reported: the call still returns a text, just a different one.
  EXPECT_NE(DecryptWithKey(QStringLiteral("two"), cipher), text);
  EXPECT_NE(EncryptWithKey(QStringLiteral("two"), text), cipher);
  // The key stream starts anew for every call.
  EXPECT_EQ(EncryptWithKey(QStringLiteral("one"), text), cipher);
}

TEST(Security, CharactersOutsideWindows1252BecomeQuestionMarks) {
  // U+03A9 has no Windows-1252 code. The loss happens while enciphering, so the right key cannot
  // bring the letter back.
  const QString cipher = EncryptWithKey(QStringLiteral("k"), QStringLiteral("a\u03a9b"));
  EXPECT_EQ(cipher, EncryptWithKey(QStringLiteral("k"), QStringLiteral("a?b")));
  EXPECT_EQ(DecryptWithKey(QStringLiteral("k"), cipher), QStringLiteral("a?b"));
}

// The key's configuration in a sandbox: no variable set, the config folder a temporary one.
class BuiltInKeyTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Saved before anything is changed, in the order of Names, because TearDown pairs the two by
    // index.
    for (const char* name : Names)
      FSaved.push_back(qgetenv(name));
    qunsetenv("PEMLA_CIPHER_KEY");
    qunsetenv("PEMLA_CIPHER_KEY_FILE");
    qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
    SetBuiltInKeyText(QString());
  }
  void TearDown() override {
    SetBuiltInKeyText(QString());
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull decides between removing and restoring.
    for (std::size_t i = 0; i < std::size(Names); ++i)
      if (FSaved[i].isNull())
        qunsetenv(Names[i]);
      else
        qputenv(Names[i], FSaved[i]);
  }
  QString WriteKeyFile(const QByteArray& AContent, QFile::Permissions APermissions) {
    // QFile creates no folders, so the path must exist before the file is opened.
    QDir().mkpath(FConfig.path() + QStringLiteral("/pemla"));
    const QString name = FConfig.path() + QStringLiteral("/pemla/cipher.key");
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AContent);
    file.close();
    // Set explicitly, so that the umask of the test run has no say in the mode.
    file.setPermissions(APermissions);
    return name;
  }

  static constexpr const char* Names[] = {"PEMLA_CIPHER_KEY", "PEMLA_CIPHER_KEY_FILE",
                                          "XDG_CONFIG_HOME"};
  std::vector<QByteArray> FSaved;
  QTemporaryDir FConfig;
};

TEST_F(BuiltInKeyTest, WithoutAKeyNothingIsEncipheredAndTheErrorSaysWhy) {
  QString error;
  EXPECT_FALSE(HasBuiltInKeyText());
  EXPECT_EQ(EncryptWithBuiltInKey(QStringLiteral("PEMLA"), &error), std::nullopt);
  EXPECT_TRUE(error.contains(QStringLiteral("PEMLA_CIPHER_KEY"))) << error.toStdString();
  EXPECT_TRUE(error.contains(FConfig.path() + QStringLiteral("/pemla/cipher.key")))
      << error.toStdString();
  // Emptied so that the message checked below must come from the deciphering call.
  error.clear();
  EXPECT_EQ(DecryptWithBuiltInKey(QStringLiteral("5yBQuOk="), &error), std::nullopt);
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(BuiltInKeyTest, KeyFromTheEnvironmentOrAPrivateFile) {
  constexpr QFile::Permissions Private = QFile::ReadOwner | QFile::WriteOwner;
  struct TCase {
    const char* Name;
    const char* Variable;
    // Empty means that no file is written, which is why the "empty file" row holds a lone line
    // end.
    QByteArray File;
    QFile::Permissions Permissions;
    bool Works;
  };
  const TCase cases[] = {
      {"variable", "Secret Key", {}, {}, true},
      {"file of mode 0600, first line", nullptr, "Secret Key\nsecond line\n", Private, true},
      {"file that others may read", nullptr, "Secret Key\n", Private | QFile::ReadOther, false},
      {"file that the group may write", nullptr, "Secret Key\n", Private | QFile::WriteGroup,
       false},
      {"empty file", nullptr, "\n", Private, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Key text, variable and file are cleared for each row, so that a failing row cannot pass on
    // the key of the one before.
    SetBuiltInKeyText(QString());
    qunsetenv("PEMLA_CIPHER_KEY");
    QFile::remove(FConfig.path() + QStringLiteral("/pemla/cipher.key"));
    if (c.Variable) qputenv("PEMLA_CIPHER_KEY", c.Variable);
    if (!c.File.isEmpty()) WriteKeyFile(c.File, c.Permissions);
    QString error;
    const std::optional<QString> cipher = EncryptWithBuiltInKey(QStringLiteral("PEMLA"), &error);
    EXPECT_EQ(cipher.has_value(), c.Works) << error.toStdString();
    if (!c.Works) {
      EXPECT_FALSE(error.isEmpty());
      continue;
    }
    // The first vector's cipher text: it matches only if the key was read as "Secret Key", without
    // the line end or the second line.
    EXPECT_EQ(*cipher, QStringLiteral("5yBQuOk="));
    EXPECT_EQ(DecryptWithBuiltInKey(QStringLiteral("5yBQuOk=")), QStringLiteral("PEMLA"));
  }
  // A named file serves as well.
  SetBuiltInKeyText(QString());
  qunsetenv("PEMLA_CIPHER_KEY");
  const QString named = WriteKeyFile("Secret Key", Private);
  // Moved away from the default place, so that the variable alone leads to it; this file also has
  // no line end.
  QFile::rename(named, FConfig.path() + QStringLiteral("/elsewhere.key"));
  qputenv("PEMLA_CIPHER_KEY_FILE", (FConfig.path() + QStringLiteral("/elsewhere.key")).toUtf8());
  EXPECT_EQ(EncryptWithBuiltInKey(QStringLiteral("PEMLA")), QStringLiteral("5yBQuOk="));
}

} // namespace
