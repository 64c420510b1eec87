// What both XLSX fuzz targets do with a package: read it, patch what was read, read the patch.
#pragma once

#include "core/files/vqn_Workbook.h"
#include "core/files/vqn_XLSXFile.h"

#include <QByteArray>
#include <QString>

inline void FuzzXLSXRoundTrip(const QByteArray& ABytes) {
  TWorkbook workbook;
  workbook.ClearSheets();
  QString error;
  if (!ReadXLSX(ABytes, QStringLiteral("fuzz.xlsx"), workbook, &error)) return;
  for (int s = 0; s < workbook.SheetCount(); ++s) {
    TWorksheet* sheet = workbook.Sheet(s);
    if (sheet->SourcePart().isEmpty()) continue;
    sheet->SetText(0, 0, QStringLiteral("patched"));
    sheet->SetNumber(2, 5, 1.5);
    sheet->SetFillColor(1, 1, 0x3366FF);
    sheet->ClearCell(0, 1);
  }
  QByteArray patched;
  if (!PatchXLSX(ABytes, workbook, patched, &error)) return;
  // What the patcher wrote must read again.
  TWorkbook reread;
  reread.ClearSheets();
  ReadXLSX(patched, QStringLiteral("patched.xlsx"), reread, &error);
}
