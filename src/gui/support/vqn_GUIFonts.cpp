/*
 * Turns requested font names into families the desktop can draw, and texts written for picture
 * fonts into plain Unicode. The two halves belong together: DesktopFontFamily never hands back a
 * symbol family, even an installed one, so a caller with such a text passes it through
 * SymbolFontText under the original family name, before that name is mapped away. The glyph tables
 * and the family look-ups are built on first use and kept for the run. SetMenuFont stands apart
 * and applies the font it is given without mapping it.
 */
#include "gui/support/vqn_GUIFonts.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QMenu>
#include <QMutex>

namespace {

// The name is lowered before the comparison, so entries in this list must be lower case to match.
bool IsTypewriterFamily(const QString& AFamily) {
  static const QStringList families{QStringLiteral("courier new"),
                                    QStringLiteral("courier"),
                                    QStringLiteral("consolas"),
                                    QStringLiteral("lucida console"),
                                    QStringLiteral("lucida sans typewriter"),
                                    QStringLiteral("fixedsys"),
                                    QStringLiteral("terminal"),
                                    QStringLiteral("monospace")};
  return families.contains(AFamily.trimmed().toLower());
}

// A face that Qt itself finds fixed-pitch: the desktop's "monospace" may lead to a face whose
// fontconfig entry lacks the spacing flag, or to no fixed-pitch face at all.
QString FixedPitchFamily() {
  // QFontInfo describes the face Qt really picked for the name, not the one requested, which is
  // why the check goes through it.
  const QString desktop = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  if (!desktop.isEmpty() && QFontInfo(QFont(desktop)).fixedPitch()) return desktop;
  for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "FreeMono"})
    if (QFontDatabase::hasFamily(QLatin1String(family))) return QLatin1String(family);
  return QStringLiteral("monospace");
}

using TGlyphTable = QHash<char16_t, QString>;

// The values are strings because a symbol beyond U+FFFF would need two QChars. A letter listed
// twice keeps its last symbol.
TGlyphTable Glyphs(std::initializer_list<std::pair<char16_t, char32_t>> AEntries) {
  TGlyphTable table;
  for (const auto& [letter, symbol] : AEntries)
    table.insert(letter, QString::fromUcs4(&symbol, 1));
  return table;
}

const TGlyphTable& WingdingsGlyphs() {
  static const TGlyphTable table = Glyphs({
      {u'J', U'\u263A'}, {u'L', U'\u2639'}, {u'N', U'\u2620'}, {u'l', U'\u25CF'}, {u'm', U'\u274D'},
      {u'n', U'\u25A0'}, {u'o', U'\u25A1'}, {u'p', U'\u25FB'}, {u'q', U'\u2751'}, {u'r', U'\u2752'},
      {u's', U'\u2B27'}, {u't', U'\u29EB'}, {u'u', U'\u25C6'}, {u'v', U'\u2756'}, {u'w', U'\u2B25'},
      {u'x', U'\u2327'}, {u'z', U'\u2318'}, {0xA1, U'\u25CB'}, {0xA7, U'\u25AA'}, {0xA8, U'\u25FB'},
      {0xAB, U'\u2605'}, {0xEF, U'\u21E6'}, {0xF0, U'\u21E8'}, {0xF1, U'\u21E7'}, {0xF2, U'\u21E9'},
      {0xFB, U'\u2717'}, {0xFC, U'\u2713'}, {0xFD, U'\u2612'}, {0xFE, U'\u2611'},
  });
  return table;
}

// The caption-button and arrow glyphs.
const TGlyphTable& MarlettGlyphs() {
  static const TGlyphTable table = Glyphs({
      {u'0', U'\u2013'},
      {u'1', U'\u25A1'},
      {u'2', U'\u2750'},
      {u'r', U'\u2715'},
      {u'3', U'\u25C0'},
      {u'4', U'\u25B6'},
      {u'5', U'\u25B2'},
      {u'6', U'\u25BC'},
      {u'a', U'\u2713'},
  });
  return table;
}

// Greek letters and the common mathematical signs.
const TGlyphTable& SymbolGlyphs() {
  static const TGlyphTable table = Glyphs({
      {u'A', U'\u0391'}, {u'B', U'\u0392'}, {u'G', U'\u0393'}, {u'D', U'\u0394'}, {u'E', U'\u0395'},
      {u'Z', U'\u0396'}, {u'H', U'\u0397'}, {u'Q', U'\u0398'}, {u'I', U'\u0399'}, {u'K', U'\u039A'},
      {u'L', U'\u039B'}, {u'M', U'\u039C'}, {u'N', U'\u039D'}, {u'X', U'\u039E'}, {u'O', U'\u039F'},
      {u'P', U'\u03A0'}, {u'R', U'\u03A1'}, {u'S', U'\u03A3'}, {u'T', U'\u03A4'}, {u'U', U'\u03A5'},
      {u'F', U'\u03A6'}, {u'C', U'\u03A7'}, {u'Y', U'\u03A8'}, {u'W', U'\u03A9'}, {u'a', U'\u03B1'},
      {u'b', U'\u03B2'}, {u'g', U'\u03B3'}, {u'd', U'\u03B4'}, {u'e', U'\u03B5'}, {u'z', U'\u03B6'},
      {u'h', U'\u03B7'}, {u'q', U'\u03B8'}, {u'i', U'\u03B9'}, {u'k', U'\u03BA'}, {u'l', U'\u03BB'},
      {u'm', U'\u03BC'}, {u'n', U'\u03BD'}, {u'x', U'\u03BE'}, {u'o', U'\u03BF'}, {u'p', U'\u03C0'},
      {u'r', U'\u03C1'}, {u's', U'\u03C3'}, {u't', U'\u03C4'}, {u'u', U'\u03C5'}, {u'f', U'\u03C6'},
      {u'c', U'\u03C7'}, {u'y', U'\u03C8'}, {u'w', U'\u03C9'}, {u'V', U'\u03C2'}, {u'J', U'\u03D1'},
      {u'j', U'\u03D5'}, {u'"', U'\u2200'}, {u'$', U'\u2203'}, {0xA3, U'\u2264'}, {0xA5, U'\u221E'},
      {0xAC, U'\u2190'}, {0xAD, U'\u2191'}, {0xAE, U'\u2192'}, {0xAF, U'\u2193'}, {0xB1, U'\u00B1'},
      {0xB3, U'\u2265'}, {0xB4, U'\u00D7'}, {0xB6, U'\u2202'}, {0xB8, U'\u00F7'}, {0xB9, U'\u2260'},
      {0xBA, U'\u2261'}, {0xBB, U'\u2248'}, {0xD1, U'\u2207'}, {0xD6, U'\u221A'}, {0xE5, U'\u2211'},
      {0xF2, U'\u222B'},
  });
  return table;
}

// Webdings counts as a symbol family but has no table, so it yields null here and its text stays
// unchanged. The pointers lead to function statics and stay valid for the run.
const TGlyphTable* GlyphTableOf(const QString& AFamily) {
  const QString family = AFamily.trimmed().toLower();
  if (family == QLatin1String("wingdings")) return &WingdingsGlyphs();
  if (family == QLatin1String("marlett")) return &MarlettGlyphs();
  if (family == QLatin1String("symbol")) return &SymbolGlyphs();
  return nullptr;
}

// Qt answers every question about a family with a fresh fontconfig substitution, the dearest part
// of giving a new window its font; the program adds no fonts, so an answer holds for the run.
bool DesktopHasFamily(const QString& AFamily) {
  // The lock covers both the look-up and the insert, since QHash does not allow a write alongside
  // other access. Keys are the exact spelling, so "Tahoma" and "tahoma" are asked about
  // separately.
  static QMutex guard;
  static QHash<QString, bool> known;
  const QMutexLocker lock(&guard);
  if (const auto it = known.constFind(AFamily); it != known.constEnd()) return *it;
  const bool has = QFontDatabase::hasFamily(AFamily);
  known.insert(AFamily, has);
  return has;
}

} // namespace

QString DesktopFontFamily(const QString& AFamily) {
  // The cheap tests come first, so an empty or symbol name never reaches the font database. An
  // empty name ends at the general font.
  if (!AFamily.isEmpty() && !IsSymbolFontFamily(AFamily) && DesktopHasFamily(AFamily))
    return AFamily;
  if (IsTypewriterFamily(AFamily)) return FixedPitchFamily();
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// Only the family changes; size, weight and style carry over from the given font.
QFont DesktopFont(const QFont& AFont) {
  QFont font = AFont;
  font.setFamily(DesktopFontFamily(AFont.family()));
  return font;
}

void SetMenuFont(const QFont& AFont) {
  // This must precede the loop, because the menus resolve against the font registered here.
  QApplication::setFont(AFont, "QMenu");
  // Qt tells only the widgets inside windows of a class font: the menus built already resolve
  // their font anew here, keeping what was set on them of their own.
  for (QWidget* widget : QApplication::allWidgets())
    if (qobject_cast<QMenu*>(widget)) {
      QEvent change(QEvent::ApplicationFontChange);
      QCoreApplication::sendEvent(widget, &change);
    }
}

// Whole names are compared, ignoring case and outer blanks: " Symbol " matches, "Wingdings 2" does
// not.
bool IsSymbolFontFamily(const QString& AFamily) {
  const QString family = AFamily.trimmed().toLower();
  return family == QLatin1String("wingdings") || family == QLatin1String("webdings") ||
         family == QLatin1String("marlett") || family == QLatin1String("symbol");
}

// Letters are looked up one by one and case matters: in Symbol, "S=a" becomes "Σ=α", the "="
// having no entry. A null table means the text returns untouched.
QString SymbolFontText(const QString& AFamily, const QString& AText) {
  const TGlyphTable* table = GlyphTableOf(AFamily);
  if (!table) return AText;
  QString result;
  result.reserve(AText.size());
  for (const QChar letter : AText)
    result += table->value(letter.unicode(), QString(letter));
  return result;
}
