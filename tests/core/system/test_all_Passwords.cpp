// Password hashes: salted, verified in constant time, malformed texts refused.
#include "core/system/all_Passwords.h"

#include <QStringList>

#include <gtest/gtest.h>

#include "TestUtils.h"

namespace {

TEST(PasswordsTest, AHashVerifiesItsPasswordOnly) {
  const QString hash = HashPassword(Q("s3cret \xc3\xa4"));
  EXPECT_TRUE(hash.startsWith(Q("pbkdf2-sha256$")));
  EXPECT_FALSE(hash.contains(Q("s3cret")));
  EXPECT_TRUE(IsPasswordHash(hash));
  EXPECT_TRUE(VerifyPassword(Q("s3cret \xc3\xa4"), hash));
  for (const char* other : {"s3cret", "S3cret \xc3\xa4", "", "s3cret \xc3\xa4 "})
    EXPECT_FALSE(VerifyPassword(Q(other), hash)) << other;
  // A new salt each time.
  EXPECT_NE(HashPassword(Q("s3cret \xc3\xa4")), hash);
}

TEST(PasswordsTest, TextsThatAreNoHashNeverVerify) {
  const QString good = HashPassword(Q("pw"));
  const QStringList parts = good.split(QLatin1Char('$'));
  const QStringList cases = {
      QString(),
      Q("pw"),
      // a text made by the old reversible cipher
      Q("k3vGbw=="),
      Q("pbkdf2-sha1$") + parts.mid(1).join(QLatin1Char('$')),
      parts.mid(0, 3).join(QLatin1Char('$')),
      Q("pbkdf2-sha256$0$") + parts.mid(2).join(QLatin1Char('$')),
      // a count that would keep the program busy for minutes
      Q("pbkdf2-sha256$2000000000$") + parts.mid(2).join(QLatin1Char('$')),
      parts.mid(0, 3).join(QLatin1Char('$')) + Q("$AAAA"),
      parts.mid(0, 3).join(QLatin1Char('$')) + Q("$not base64!"),
  };
  for (const QString& text : cases) {
    EXPECT_FALSE(IsPasswordHash(text)) << text.toStdString();
    EXPECT_FALSE(VerifyPassword(Q("pw"), text)) << text.toStdString();
  }
}

} // namespace
