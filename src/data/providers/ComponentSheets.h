// What the providers that compile local workbooks share: cells read as numbers into the lines of
// the compiled table.
#pragma once

#include <QChar>

class TCSVLine;
class TWorksheet;

// The system agent's decimal separator; "." without a system agent.
QChar SystemDecimalSeparator();
// The cell as a numeric entry of the line: a number as it is, a text that reads as a number with
// AReadSeparator as that number, anything else (a single blank too) as an empty entry.
void AddCellAsNumber(TCSVLine& ALine, const TWorksheet* ASheet, int ACol, int ARow,
                     QChar AReadSeparator);
