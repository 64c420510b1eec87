/*
 * Builds the item transfer workbook in memory and saves it as a template file where none exists
 * yet. EnsureTemplate settles the file name, returns early for a file already there and otherwise
 * has BuildTemplate fill the workbook it saves.
 */
#include "data/items/vqn_ItemTransfer.h"

#include <QDir>
#include <QFileInfo>

#include "core/files/vqn_Workbook.h"
#include "core/system/all_Files.h"

namespace ItemTransfer {

void BuildTemplate(TWorkbook& AWorkbook, bool ACombined) {
  // Empties a workbook that was used before, so the result holds just the three sheets.
  AWorkbook.ClearSheets();
  TWorksheet* info = AWorkbook.AddSheet(SheetInfo);
  // The arguments are column, then row, both zero-based: (1, 0) is cell B1 and (0, 12) is A13.
  info->SetText(1, 0, QStringLiteral("PEMLA item transfer"));
  info->SetText(0, 1,
                QStringLiteral("Frequency (0 yearly, 1 half-yearly, 2 quarterly, 3 monthly)"));
  info->SetText(0, 2, QStringLiteral("Scaling factor"));
  info->SetText(0, 12, QStringLiteral("Frequency"));
  const QStringList values{QStringLiteral("Absolute"), QStringLiteral("Rate"),
                           QStringLiteral("Yearly rate"), QStringLiteral("Difference"),
                           QStringLiteral("Yearly difference")};
  const QStringList volumes{QStringLiteral("Volume absolute"), QStringLiteral("Volume index"),
                            QStringLiteral("Volume rate"), QStringLiteral("Volume yearly rate")};
  for (const auto& [name, caption] :
       {std::pair{SheetUA, QStringLiteral("Unadjusted")},
        std::pair{SheetCSA, QStringLiteral("Calendar and seasonally adjusted")}}) {
    TWorksheet* sheet = AWorkbook.AddSheet(name);
    sheet->SetText(0, 1, caption);
    sheet->SetText(0, 3, QStringLiteral("Frequency"));
    // The headings go to UnitRow - 1, index 6, which is row 7 on the sheet.
    sheet->SetText(TimeCodeCol, UnitRow - 1, QStringLiteral("Period"));
    for (int i = 0; i < ValueColCount; ++i)
      sheet->SetText(FirstValueCol + i, UnitRow - 1, values.at(i));
    if (ACombined)
      for (int i = 0; i < VolumeColCount; ++i)
        sheet->SetText(FirstVolumeCol + i, UnitRow - 1, volumes.at(i));
  }
}

bool EnsureTemplate(const QString& AFolder, bool ACombined, QString& AFileName, QString* AError) {
  // Set before any step can fail, so the caller has the full name even when false comes back.
  AFileName = QDir(AFolder).filePath(TemplateName(ACombined));
  // A file already there is taken without being opened, so labels changed by hand survive.
  if (QFileInfo::exists(AFileName)) return true;
  if (!MakeFolder(AFolder, AError)) return false;
  TWorkbook workbook;
  BuildTemplate(workbook, ACombined);
  workbook.SetVersion(TWorkbookVersion::Excel97);
  return workbook.SaveToFile(AFileName, AError);
}

} // namespace ItemTransfer
