// Item transfer workbooks: the two templates the program ships and the layout of their sheets
// "Info", "UA" and "CSA", shared by the export and the import of a data item's series.
#pragma once

#include <QString>

class TWorkbook;

namespace ItemTransfer {

inline const QString ValueTemplate = QStringLiteral("pemla-template_itemtransfer-value.xls");
inline const QString NonValueTemplate = QStringLiteral("pemla-template_itemtransfer-nonvalue.xls");
inline const QString SheetInfo = QStringLiteral("Info");
inline const QString SheetUA = QStringLiteral("UA");
inline const QString SheetCSA = QStringLiteral("CSA");

// Zero-based rows and columns of the sheets.
constexpr int UnitRow = 7;
// The first period of the project's total span; every period keeps its row on export and import.
constexpr int FirstValueRow = 8;
constexpr int TimeCodeCol = 0;
// Value bundle in B to F, volume bundle (combined items) in G to J.
constexpr int FirstValueCol = 1;
constexpr int ValueColCount = 5;
constexpr int FirstVolumeCol = 6;
constexpr int VolumeColCount = 4;
// Display types of the columns: absolute, rate, yearly rate, difference, yearly difference;
// absolute, index, rate, yearly rate.
constexpr int ValueDisplayTypes[ValueColCount] = {0, 2, 4, 5, 6};
constexpr int VolumeDisplayTypes[VolumeColCount] = {0, 1, 2, 4};
// Excel 97 palette colours 22 and 43 of the ex-ante rows, red in the lowest byte.
constexpr unsigned ValueExAnteColor = 0xC0C0C0;
constexpr unsigned VolumeExAnteColor = 0x99FFFF;

// The template of combined (value) items or of all others.
inline const QString& TemplateName(bool ACombined) {
  return ACombined ? ValueTemplate : NonValueTemplate;
}
// The shipped template: the three sheets with their labels.
void BuildTemplate(TWorkbook& AWorkbook, bool ACombined);
// Writes the shipped template into the folder unless a file of its name is there; the full name.
// False with the error when it cannot be written.
bool EnsureTemplate(const QString& AFolder, bool ACombined, QString& AFileName, QString* AError);

} // namespace ItemTransfer
