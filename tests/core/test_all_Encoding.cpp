/*
 * Checks the conversion between Windows-1252 bytes and Unicode text, and the choice between UTF-8
 * and Windows-1252 for incoming bytes.
 */
#include "all_Encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1252, RoundTripsTheWholeCodePage) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all += char(b);
  EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(all)), all);
}

TEST(Windows1252, MapsTheSpecialRange) {
  EXPECT_EQ(DecodeWindows1252(QByteArray("\x80\x93\xE4", 3)), QString::fromUtf8("\xE2\x82\xAC\xE2\x80\x9C\xC3\xA4"));
  EXPECT_EQ(EncodeWindows1252(QString::fromUtf8("\xE2\x82\xAC \xC3\xBC")), QByteArray("\x80 \xFC"));
  // A character the code page lacks becomes a question mark.
  EXPECT_EQ(EncodeWindows1252(QString::fromUtf8("\xE4\xB8\xAD")), QByteArray("?"));
}

TEST(Windows1252, OutsideTextIsUtf8OnlyWhenValid) {
  // The literal is split because "e" would otherwise be read as part of the hex escape.
  const QByteArray utf8 = "Gr\xC3\xBC\xC3\x9F" "e";
  EXPECT_EQ(DecodeUtf8OrWindows1252(utf8), QString::fromUtf8(utf8));
  // A leading byte order mark is dropped.
  EXPECT_EQ(DecodeUtf8OrWindows1252("\xEF\xBB\xBF" "abc"), QStringLiteral("abc"));
  const QByteArray latin = "Gr\xFC\xDF" "e";
  EXPECT_EQ(DecodeUtf8OrWindows1252(latin), QString::fromUtf8(utf8));
  EXPECT_FALSE(IsValidUtf8(latin));
  EXPECT_TRUE(IsValidUtf8(QByteArray()));
}

} // namespace
