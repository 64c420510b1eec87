// The XLS reader: freexl, behind a structure check of the compound file and its BIFF records.
#pragma once

#include "core/files/vqn_Workbook.h"

#include <QByteArray>
#include <QString>

// Reads an XLS file (Excel 5 to 2003) into an empty workbook: sheet names, text and number
// cells (dates as freexl's text). Errors name the file and, where known, the sheet and cell.
bool ReadXLSFile(const QString& AFileName, TWorkbook& AWorkbook, QString* AError,
                 const TWorkbookProgress& AProgress = {});

// freexl trusts what a file says about itself (directory name lengths, sector chains, record
// and string lengths, cell positions) and reads or writes beyond its buffers when that is
// wrong. The whole structure is checked here first; false with the reason for a damaged file.
bool CheckXLSStructure(const QByteArray& AFile, QString& AError);
