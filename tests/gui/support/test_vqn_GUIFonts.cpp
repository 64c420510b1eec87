#include "gui/support/vqn_GUIFonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Whether the font draws "i" as wide as "W" and "M", measured rather than taken from the font's
// spacing flag, which fontconfig leaves unset on some mono faces.
bool DrawsFixedPitch(const QFont& AFont) {
  const QFontMetrics metrics(AFont);
  const int narrow = metrics.horizontalAdvance(QLatin1Char('i'));
  return narrow == metrics.horizontalAdvance(QLatin1Char('W')) &&
         narrow == metrics.horizontalAdvance(QLatin1Char('M'));
}

TEST(GUIFontsTest, MissingFamiliesTakeTheDesktopsSansOrMono) {
  // What a family draws with: typewriter families with a fixed pitch, all others with a
  // proportional face; a family the desktop lacks, and the symbol fonts, are never kept.
  // tests/gui/CMakeLists.txt runs it also on a desktop whose "monospace" is proportional.
  struct TCase {
    const char* Family;
    bool FixedPitch;
  };
  const TCase cases[] = {
      {"Tahoma", false},        {"MS Sans Serif", false}, {"Courier New", true}, {"Consolas", true},
      {"Lucida Console", true}, {"Wingdings", false},     {"Symbol", false},     {"", false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Family);
    const QString family = QLatin1String(test.Family);
    const QString mapped = DesktopFontFamily(family);
    ASSERT_FALSE(mapped.isEmpty());
    EXPECT_EQ(DrawsFixedPitch(QFont(mapped)), test.FixedPitch) << mapped.toStdString();
    EXPECT_FALSE(IsSymbolFontFamily(mapped));
    if (!QFontDatabase::hasFamily(family)) EXPECT_NE(mapped, family);
  }
  const QStringList installed = QFontDatabase::families();
  ASSERT_FALSE(installed.isEmpty());
  EXPECT_EQ(DesktopFontFamily(installed.first()), installed.first()) << "an installed family stays";

  QFont tahoma(QStringLiteral("Tahoma"), 9);
  tahoma.setBold(true);
  const QFont mapped = DesktopFont(tahoma);
  EXPECT_FALSE(DrawsFixedPitch(mapped));
  EXPECT_EQ(mapped.pointSize(), 9);
  EXPECT_TRUE(mapped.bold());
}

TEST(GUIFontsTest, SymbolFontLettersBecomeUnicodeSymbols) {
  struct TCase {
    const char* Family;
    QString Text;
    QString Expected;
  };
  const TCase cases[] = {
      {"Wingdings", QStringLiteral("n"), QStringLiteral("\u25A0")},
      {"Wingdings", QStringLiteral("t"), QStringLiteral("\u29EB")},
      {"wingdings", QStringLiteral("\u00FC\u00FB"), QStringLiteral("\u2713\u2717")},
      {"Marlett", QStringLiteral("6"), QStringLiteral("\u25BC")},
      {"Symbol", QStringLiteral("Sa"), QStringLiteral("\u03A3\u03B1")},
      {"Wingdings", QStringLiteral("#"), QStringLiteral("#")},
      {"Tahoma", QStringLiteral("n"), QStringLiteral("n")},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Family);
    EXPECT_EQ(SymbolFontText(QLatin1String(test.Family), test.Text), test.Expected);
  }
  EXPECT_TRUE(IsSymbolFontFamily(QStringLiteral("Webdings")));
  EXPECT_FALSE(IsSymbolFontFamily(QStringLiteral("Tahoma")));
}

} // namespace
