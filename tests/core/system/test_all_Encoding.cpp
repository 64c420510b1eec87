/*
 * Checks the conversions between QString and Windows-1252 or UTF-8 bytes. Decoding tries UTF-8
 * first and takes the bytes as Windows-1252 if they are not valid; encoding for settings goes the
 * other way, to UTF-8 only when a character has no Windows-1252 byte. The last test runs both
 * directions on the same rows, so the two choices must agree.
 */
#include "core/system/all_Encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1252, RoundTripsTheWholeCodePage) {
  // Includes bytes such as 0x81 that Windows-1252 leaves unassigned; they must come back unchanged
  // too.
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all += char(b);
  EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(all)), all);
}

TEST(Windows1252, MapsTheSpecialRange) {
  EXPECT_EQ(DecodeWindows1252(QByteArray("\x80\x93\xE4", 3)),
            QString::fromUtf8("\xE2\x82\xAC\xE2\x80\x9C\xC3\xA4"));
  EXPECT_EQ(EncodeWindows1252(QString::fromUtf8("\xE2\x82\xAC \xC3\xBC")), QByteArray("\x80 \xFC"));
  // A character without a byte becomes a question mark, so this direction can lose text.
  EXPECT_EQ(EncodeWindows1252(QString::fromUtf8("\xE4\xB8\xAD")), QByteArray("?"));
}

TEST(Windows1252, OutsideTextIsUtf8OnlyWhenValid) {
  // The literal is split because the hex escape would otherwise take the "e" as another digit.
  const QByteArray utf8 = "Gr\xC3\xBC\xC3\x9F"
                          "e";
  EXPECT_EQ(DecodeUtf8OrWindows1252(utf8), QString::fromUtf8(utf8));
  EXPECT_EQ(DecodeUtf8OrWindows1252("\xEF\xBB\xBF"
                                    "abc"),
            QStringLiteral("abc"));
  // 0xFC cannot start a UTF-8 sequence, so these bytes are read as Windows-1252 and give the same
  // text as above.
  const QByteArray latin = "Gr\xFC\xDF"
                           "e";
  EXPECT_EQ(DecodeUtf8OrWindows1252(latin), QString::fromUtf8(utf8));
  EXPECT_FALSE(IsValidUtf8(latin));
  EXPECT_TRUE(IsValidUtf8(QByteArray()));
}

TEST(Windows1252, SettingsTextFallsBackToUtf8WithAByteOrderMark) {
  const struct {
    const char* Text;
    QByteArray Bytes;
  } cases[] = {
      {"D:\\Daten\\M\xC3\xBCller \xE2\x82\xAC", QByteArray("D:\\Daten\\M\xFCller \x80")},
      {"/home/\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5",
       QByteArray("\xEF\xBB\xBF/home/\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5")},
      {"\xE6\x95\xB0\xE6\x8D\xAE", QByteArray("\xEF\xBB\xBF\xE6\x95\xB0\xE6\x8D\xAE")},
      // The one character without a byte comes last: nothing of the first pass is kept.
      {"Preis \xE2\x82\xAC \xC3\xBC \xE4\xB8\xAD",
       QByteArray("\xEF\xBB\xBFPreis \xE2\x82\xAC \xC3\xBC \xE4\xB8\xAD")},
      {"", QByteArray()},
  };
  // Empty text gives no bytes at all, not a lone byte order mark.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const QString text = QString::fromUtf8(c.Text);
    EXPECT_EQ(EncodeWindows1252OrUtf8(text), c.Bytes);
    EXPECT_EQ(DecodeUtf8OrWindows1252(c.Bytes), text);
  }
}

} // namespace
