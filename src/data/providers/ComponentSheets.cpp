/*
 * Reads worksheet cells as numeric table entries, converting number-like text with a given decimal
 * separator.
 */
#include "data/providers/ComponentSheets.h"

#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Workbook.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"

QChar SystemDecimalSeparator() {
  const ISystemAgent* system = Services().SystemAgent;
  return system ? system->GetDecimalSeparator() : QLatin1Char('.');
}

void AddCellAsNumber(TCSVLine& ALine, const TWorksheet* ASheet, int ACol, int ARow,
                     QChar AReadSeparator) {
  double value = 0;
  // The text is tried only when the cell gives no float, so a real number never depends on
  // AReadSeparator.
  if (ASheet->AsFloat(ACol, ARow, value) ||
      (ASheet->CellKind(ACol, ARow) == TWorkbookCellKind::Text &&
       TryTextToFloat(ASheet->AsText(ACol, ARow), AReadSeparator, value)))
    ALine.AddNum(value);
  else
    ALine.AddBlank();
}
