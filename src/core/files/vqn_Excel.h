// The program's workbook class: file version by extension, column letters, new files, CSV export.
#pragma once

#include "core/files/vqn_Workbook.h"

#include <QChar>
#include <QString>

#include <functional>

class TProgress;

class TExcel2007 : public TWorkbook {
public:
  // The progress controller, when given, reports long reads and writes (ProgressCanceled).
  explicit TExcel2007(TProgress* AProgress = nullptr);

  QChar CSVCellDelimiter() const { return FCSVCellDelimiter; }
  void SetCSVCellDelimiter(QChar AValue) { FCSVCellDelimiter = AValue; }
  QChar CSVDecimalSeparator() const { return FCSVDecimalSeparator; }
  void SetCSVDecimalSeparator(QChar AValue) { FCSVDecimalSeparator = AValue; }
  bool CSVDataInColumns() const { return FCSVDataInColumns; }
  void SetCSVDataInColumns(bool AValue) { FCSVDataInColumns = AValue; }
  int CSVMetaLineCount() const { return FCSVMetaLineCount; }
  void SetCSVMetaLineCount(int AValue) { FCSVMetaLineCount = AValue; }
  bool CSVSkipMetadata() const { return FCSVSkipMetadata; }
  void SetCSVSkipMetadata(bool AValue) { FCSVSkipMetadata = AValue; }
  bool ShowProgress() const { return FShowProgress; }
  void SetShowProgress(bool AValue) { FShowProgress = AValue; }

  // Excel 2007 when the extension is exactly ".xlsx", else Excel 97; then the file name.
  void SetFilenameAutoVersion(const QString& AFileName);
  // Removes all sheets, adds "Sheet1" to "Sheet3" and writes the workbook to its file.
  bool CreateNewFile(QString* AError = nullptr);

  // Zero-based column index to letters (A..Z, AA..ZZ, AAA..ZZZ); empty outside 0..18277.
  static QString ColIndexToName(int AColIndex);
  // Letters (capitals) to a zero-based index; -1 for an empty name.
  static int ColNameToIndex(const QString& AColName);

  // Writes a sheet (sheet 0 for nil) as CSV text; false with the error text on failure.
  bool ExportToCSV(const TWorksheet* AExportSheet, const QString& ACSVFile,
                   QString* AError = nullptr);

  bool ProgressCanceled(int APos, int AMax) override;
  // Called with the percentage whenever the progress hook advances.
  std::function<void(int APercent)> OnProgress;

private:
  QChar FCSVCellDelimiter{QLatin1Char(',')};
  QChar FCSVDecimalSeparator{QLatin1Char('.')};
  bool FCSVDataInColumns{true};
  int FCSVMetaLineCount{1};
  bool FCSVSkipMetadata{true};
  TProgress* FProgress{nullptr};
  bool FShowProgress{false};
};
