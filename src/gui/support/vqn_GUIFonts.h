// Font names of the program mapped to the desktop's fonts, the menus' font, and symbol-font texts
// as Unicode.
#pragma once

#include <QFont>
#include <QString>

// The family to draw a requested family with: itself when the desktop has it, else a fixed-pitch
// face for the typewriter families ("Courier New", "Consolas" ...: the desktop's fixed font when
// Qt finds it fixed-pitch, else the first installed of a few common mono faces) and the desktop's
// general font for every other (Tahoma, MS Sans Serif, the symbol fonts ...).
QString DesktopFontFamily(const QString& AFamily);
// A copy of the font with its family mapped.
QFont DesktopFont(const QFont& AFont);
// Puts every menu of the program, those open or built already and those yet to come, in the font.
// A menu pops up as a window of its own and so takes no font from the window it belongs to.
void SetMenuFont(const QFont& AFont);

// "Wingdings", "Webdings", "Marlett" and "Symbol": fonts whose letters stand for pictures.
bool IsSymbolFontFamily(const QString& AFamily);
// The text as the symbol font would show it, in Unicode symbols; letters without a known
// picture and texts of other fonts stay as they are.
QString SymbolFontText(const QString& AFamily, const QString& AText);
