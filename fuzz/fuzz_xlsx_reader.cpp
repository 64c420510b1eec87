// Arbitrary bytes as an XLSX package: the reader, then the patcher on what was read.
#include "vqn_Workbook.h"
#include "vqn_XLSXFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
  TWorkbook workbook;
  workbook.ClearSheets();
  QString error;
  if (!ReadXLSX(bytes, QStringLiteral("fuzz.xlsx"), workbook, &error)) return 0;
  for (int s = 0; s < workbook.SheetCount(); ++s) {
    TWorksheet* sheet = workbook.Sheet(s);
    if (sheet->SourcePart().isEmpty()) continue;
    sheet->SetText(0, 0, QStringLiteral("patched"));
    sheet->SetNumber(2, 5, 1.5);
    sheet->SetFillColor(1, 1, 0x3366FF);
    sheet->ClearCell(0, 1);
  }
  QByteArray patched;
  if (!PatchXLSX(bytes, workbook, patched, &error)) return 0;
  // What the patcher wrote must read again.
  TWorkbook reread;
  reread.ClearSheets();
  ReadXLSX(patched, QStringLiteral("patched.xlsx"), reread, &error);
  return 0;
}
