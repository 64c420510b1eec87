/*
 * Checks how font families are mapped to ones the desktop has, and how text written for symbol
 * fonts is turned into Unicode characters. Expected families are worked out from the fonts
 * installed where the test runs, so the results don't depend on one particular machine. Both tests
 * walk a table of cases and trace the family, so a failure names its row.
 */
#include "vqn_GUIFonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(GUIFontsTest, MissingFamiliesTakeTheDesktopsSansOrMono) {
  const QString sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  struct TCase {
    const char* Family;
    QString Expected;
  };
  // Tahoma, Courier New and Consolas are expected unchanged where installed; otherwise Tahoma
  // gives way to the sans family and the two fixed-width ones to the mono family.
  const TCase cases[] = {
      {"Tahoma", QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma") : sans},
      {"MS Sans Serif", sans},
      {"Courier New", QFontDatabase::hasFamily(QStringLiteral("Courier New")) ? QStringLiteral("Courier New") : mono},
      {"Consolas", QFontDatabase::hasFamily(QStringLiteral("Consolas")) ? QStringLiteral("Consolas") : mono},
      {"Wingdings", sans},
      {"Symbol", sans},
      {"", sans},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Family);
    EXPECT_EQ(DesktopFontFamily(QLatin1String(test.Family)), test.Expected);
  }
  const QStringList installed = QFontDatabase::families();
  // Stops here when no font is installed, since first() needs a non-empty list.
  ASSERT_FALSE(installed.isEmpty());
  EXPECT_EQ(DesktopFontFamily(installed.first()), installed.first()) << "an installed family stays";

  QFont tahoma(QStringLiteral("Tahoma"), 9);
  tahoma.setBold(true);
  // Only the family may change: size 9 and bold must survive the mapping.
  const QFont mapped = DesktopFont(tahoma);
  EXPECT_EQ(mapped.family(), DesktopFontFamily(QStringLiteral("Tahoma")));
  EXPECT_EQ(mapped.pointSize(), 9);
  EXPECT_TRUE(mapped.bold());
}

TEST(GUIFontsTest, SymbolFontLettersBecomeUnicodeSymbols) {
  struct TCase {
    const char* Family;
    QString Text;
    QString Expected;
  };
  // Mapping goes character by character, so "Sa" in Symbol gives capital sigma, then alpha. Family
  // names match in any case, as "wingdings" shows; a character without a mapping ("#") and text in
  // an ordinary font come back unchanged.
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
