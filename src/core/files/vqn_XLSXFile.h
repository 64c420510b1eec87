// XLSX packages: the reader (sheets, shared and inline strings, numbers) and the in-place patcher.
#pragma once

#include "core/files/vqn_Workbook.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// Reads an XLSX package into an empty workbook: sheet names in order, and per sheet its text,
// number, boolean and error cells (formulas give their cached result). AFileName names the
// file in errors, which also name the package part and line, or the sheet and cell.
bool ReadXLSX(const QByteArray& AData, const QString& AFileName, TWorkbook& AWorkbook,
              QString* AError, const TWorkbookProgress& AProgress = {});

// Rewrites the cells that changed since AWorkbook was read from ASource: only those cells of the
// affected sheet parts change; every other package entry is copied unchanged, compressed bytes
// included. The package's sheets must all be in the workbook, in their order; sheets of other
// names are added as new parts where the workbook puts them (ANewParts: name -> part).
bool PatchXLSX(const QByteArray& ASource, const TWorkbook& AWorkbook, QByteArray& AResult,
               QString* AError, const TWorkbookProgress& AProgress = {},
               QHash<QString, QString>* ANewParts = nullptr);

// Cell references of the A1 form (zero-based); false for anything else or beyond Excel's limits.
bool ParseCellReference(QStringView AText, int& ACol, int& ARow);
QString CellReference(int ACol, int ARow);
