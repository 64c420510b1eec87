/*
 * Gives the workbook column letters, a fresh three-sheet file, CSV export and a progress hook. The
 * export takes each cell's text from the sheet, adapts it to the kind of row, gathers all lines in
 * memory and passes them on in one atomic write. It reads the CSV settings as it runs, so they
 * must be set before the call. The hook turns a position into whole percents, and its result tells
 * the caller whether to stop.
 */
#include "core/files/vqn_Excel.h"

#include <QDir>
#include <QStringList>

#include "core/system/all_Encoding.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"

namespace {
// The separator of the cells' text form.
constexpr QLatin1Char TextFormDecimalSeparator('.');
} // namespace

TExcel2007::TExcel2007(TProgress* AProgress)
    : FProgress(AProgress), FShowProgress(AProgress != nullptr) {}

void TExcel2007::SetFilenameAutoVersion(const QString& AFileName) {
  SetVersion(VersionOfFile(AFileName));
  SetFilename(AFileName);
}

bool TExcel2007::CreateNewFile(QString* AError) {
  ClearSheets();
  for (int i = 1; i <= 3; ++i)
    AddSheet(QStringLiteral("Sheet%1").arg(i));
  return Write(AError);
}

// There is no zero digit, each letter is worth 1 to 26: 26 names of one letter and 676 of two make
// the bound 702. Index 27 gives n = 28, then "A" and n = 2, so "AB"; index 702 gives "AAA".
QString TExcel2007::ColIndexToName(int AColIndex) {
  if (AColIndex < 0 || AColIndex > 18277) return {};
  auto letter = [](int ANumber) { return QChar(char16_t(64 + ANumber)); };
  QString name;
  int n = AColIndex + 1;
  if (n > 702) {
    name += letter((AColIndex - 702) / 676 + 1);
    n = (AColIndex - 702) % 676 + 27;
  }
  if (n >= 27) {
    name += letter((n - 27) / 26 + 1);
    n = (n - 27) % 26 + 1;
  }
  name += letter(n);
  return name;
}

int TExcel2007::ColNameToIndex(const QString& AColName) {
  if (AColName.isEmpty()) return -1;
  // Starting at -1 makes the one-based letter sum zero-based: "AB" gives -1 + 2 + 1 * 26 = 27.
  int index = -1;
  int factor = 1;
  for (qsizetype i = AColName.size() - 1, k = 0; i >= 0 && k < 3; --i, ++k) {
    index += (AColName.at(i).unicode() - 64) * factor;
    factor *= 26;
  }
  return index;
}

bool TExcel2007::ExportToCSV(const TWorksheet* AExportSheet, const QString& ACSVFile,
                             QString* AError) {
  const TWorksheet* sheet = AExportSheet ? AExportSheet : Sheet(0);
  if (!sheet) {
    if (AError) *AError = QStringLiteral("Invalid Excel sheet");
    return false;
  }
  const int lastRow = sheet->LastRow();
  const int lastCol = sheet->LastCol();
  // With a meta line count of 3, rows 1 and 2 are metadata and row 3 is the first data row; row 0
  // always stays. The default count of 1 leaves out nothing.
  auto leftOut = [&](int ARow) {
    return FCSVSkipMetadata && ARow >= 1 && ARow <= FCSVMetaLineCount - 1;
  };
  auto cellText = [&](int ACol, int ARow) {
    QString text = sheet->AsText(ACol, ARow);
    if (ACol == 0) return text;
    if (ARow >= FCSVMetaLineCount) {
      if (FCSVDecimalSeparator != TextFormDecimalSeparator) {
        const qsizetype at = text.indexOf(TextFormDecimalSeparator);
        if (at >= 0) text[at] = FCSVDecimalSeparator;
      }
    } else if (ARow >= 1) {
      text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
  };
  QStringList lines;
  if (FCSVDataInColumns) {
    for (int r = 0; r <= lastRow; ++r) {
      if (leftOut(r)) continue;
      QStringList cells;
      for (int c = 0; c <= lastCol; ++c)
        cells << cellText(c, r);
      lines << cells.join(FCSVCellDelimiter);
    }
  } else {
    // Transposed: each sheet column becomes a line, and a skipped row drops one cell from every
    // line.
    for (int c = 0; c <= lastCol; ++c) {
      QStringList cells;
      for (int r = 0; r <= lastRow; ++r)
        if (!leftOut(r)) cells << cellText(c, r);
      lines << cells.join(FCSVCellDelimiter);
    }
  }
  QString text;
  for (const QString& line : std::as_const(lines))
    text += line + QStringLiteral("\r\n");
  QString error;
  // A cell Windows-1252 cannot hold turns the file into UTF-8 with its byte-order mark, not "?".
  if (!WriteFileAtomically(ACSVFile, EncodeWindows1252OrUtf8(text), &error)) {
    if (AError) *AError = QDir::toNativeSeparators(ACSVFile) + QStringLiteral(": ") + error;
    return false;
  }
  return true;
}

bool TExcel2007::ProgressCanceled(int APos, int AMax) {
  if (!FProgress || !FShowProgress) return false;
  // Asked before the percentage, so that a cancel is reported even while the percentage stands
  // still.
  if (FProgress->Canceled()) return true;
  if (AMax <= 0) return false;
  const int percent = int(RoundHalfEvenToInt(double(APos) * 100.0 / double(AMax)));
  // With 1000 steps, positions 11 to 14 all round to 1 and return here once 1 is reached, so a
  // user break is looked for only when the percentage rises.
  if (FProgress->Position() >= percent) return false;
  if (OnProgress) OnProgress(percent);
  FProgress->Update(percent);
  return FProgress->CheckBreakByUser();
}
