// The resource agent's caches of the file read last and the transfer of series through them.
#include "data/resources/vqn_ResourceAgent.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"
#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Excel.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/system/all_Files.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"

namespace {

QString InvalidTransferText() {
  return QStringLiteral("Invalid resource, time span or series description.");
}

QString Quoted(const QString& AText) {
  return QLatin1Char('"') + AText + QLatin1Char('"');
}

QString CodeNotFoundText(const QString& ACode, const QString& AFile) {
  return QStringLiteral("Series Code ") + Quoted(ACode) + QStringLiteral(" not found in file ") +
         AFile + QLatin1Char('.');
}

QString LoadFailedText(const QString& AFile, const QString& AReason) {
  return QStringLiteral("Unable to load resource file: ") + AFile + QStringLiteral("; ") + AReason;
}

struct TFileStatus {
  bool IsFile{false}; // a file (or a link to one), as QFileInfo::isFile answers
  qint64 Time{0};     // last-write time to the millisecond; 0 when there is no such path
};

// Straight from the file system, in one call: asked for every series read, where a date in local
// time would look up the time zone each time. The time is kept to the millisecond, so that a file
// rewritten within the file system's two-second stamp still counts as changed.
TFileStatus FileStatus(const QString& AFile) {
  // The series of one file come one after the other: its name is encoded once for them.
  static thread_local QString lastName;
  static thread_local QByteArray lastEncoded;
  if (AFile != lastName) {
    lastEncoded = QFile::encodeName(AFile);
    lastName = AFile;
  }
  struct stat status {};
  if (::stat(lastEncoded.constData(), &status) != 0) return {};
  return {S_ISREG(status.st_mode),
          qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000};
}

qint64 FileTime(const QString& AFile) {
  return FileStatus(AFile).Time;
}

// Whether any of ACount numbers is missing (NaN), looked at two at a time without a branch each.
bool AnyMissing(const double* AValues, std::size_t ACount) {
  using TPair = double __attribute__((vector_size(2 * sizeof(double))));
  using TPairMask = long long __attribute__((vector_size(2 * sizeof(long long))));
  TPairMask missing{};
  std::size_t i = 0;
  for (; i + 2 <= ACount; i += 2) {
    TPair pair;
    std::memcpy(&pair, AValues + i, sizeof pair);
    missing |= pair != pair;
  }
  bool any = missing[0] != 0 || missing[1] != 0;
  for (; i < ACount; ++i)
    any = any || std::isnan(AValues[i]);
  return any;
}

TTimeAxis* TransferAxis() {
  return Services().TimeAxis;
}

int AxisStartYear() {
  const TTimeAxis* axis = TransferAxis();
  return axis && axis->TotalSpan() ? axis->TotalSpan()->BegYear() : 0;
}

void ReadCell(TSeriesCell& ACell, const TWorksheet* ASheet, int ACol, int ARow,
              double AScalingFactor) {
  double number = 0;
  if (ASheet->AsFloat(ACol, ARow, number)) {
    ACell.SetValue(number * AScalingFactor);
    return;
  }
  static const TFormatSettings point;
  ACell.ReadTextValue(ASheet->AsText(ACol, ARow), AScalingFactor, point);
}

} // namespace

// ---- caches ----

bool TResourceAgent::TextCacheCurrent(const QString& AFile, const TVersionBlock* AVersion,
                                      qint64 AFileTime) const {
  return FCSVFile->Filename() == AFile && FCSVFile->ExDelimiter() == AVersion->Delimiter() &&
         FCSVFile->ExternalDecimalSeparator() == AVersion->DecimalSeparator() &&
         FCSVFile->ExQuoteChar() == AVersion->QuoteChar() &&
         FCSVFile->DataInRows() == AVersion->DataInRows() && FLoadedTextFileTime == AFileTime;
}

void TResourceAgent::MakeTextCacheEditable() {
  if (FTextEditable) return;
  FText->CopyTo(*FCSVFile);
  FText->Clear();
  FTextLines.clear();
  for (qsizetype i = FCSVFile->Count() - 1; i >= 0; --i)
    if (TCSVLine* line = FCSVFile->GetLine(i)) FTextLines.insert(line->Header(), line);
  FTextEditable = true;
}

bool TResourceAgent::WorkbookCacheCurrent(const QString& AFile, qint64 AFileTime) const {
  return FExcel->Filename() == AFile && FLoadedWorkbookFileTime == AFileTime;
}

bool TResourceAgent::LoadTextCache(const QString& AFile, const TVersionBlock* AVersion,
                                   QString& AError) {
  // A failed load keeps the content the cache had. Series down columns come as the file's
  // columns; there every text line must hold as many entries as the first, or the values of the
  // series after the gap would slide into other periods.
  // The text read before keeps its content when the load fails, and lends its room otherwise.
  // The series read from it take most of its numbers: they are read at once, side by side, in the
  // pass that finds the entries (or after it, where that pass cannot).
  if (!FText->LoadFromFile(AFile, AVersion->Delimiter(), AVersion->QuoteChar(),
                           AVersion->DataInRows(), AError, AVersion->DecimalSeparator()))
    return false;
  FText->ScanNumbers(AVersion->DecimalSeparator());
  auto table = std::make_unique<TCSVFile>();
  table->SetDelimiter(AVersion->Delimiter());
  table->SetDecimalSeparator(AVersion->DecimalSeparator());
  table->SetQuoteChar(AVersion->QuoteChar());
  table->SetDataInRows(AVersion->DataInRows());
  table->SetFilename(AFile);
  FTextLines.clear();
  FCSVFile = std::move(table);
  FTextEditable = false;
  FLoadedTextFileTime = FileTime(AFile);
  FStatusPackage = -1;
  FInformer->NotifyFree(AFile + QStringLiteral(" loaded."));
  return true;
}

bool TResourceAgent::LoadWorkbookCache(const QString& AFile, QString& AError) {
  auto workbook = std::make_unique<TExcel2007>();
  if (!workbook->LoadFromFile(AFile, &AError)) return false;
  workbook->SetFilenameAutoVersion(AFile);
  FExcel = std::move(workbook);
  FLoadedWorkbookFileTime = FileTime(AFile);
  FStatusPackage = -1;
  FInformer->NotifyFree(AFile + QStringLiteral(" loaded."));
  return true;
}

// ---- series ----

QString TResourceAgent::ReadSeries(TSeries* ASeries, IResourceBlock* AResourceBlock,
                                   const TTimeSpan* ATimeSpan) {
  return TransferSeries(ASeries, AResourceBlock, ATimeSpan, false);
}

QString TResourceAgent::WriteSeries(TSeries* ASeries, IResourceBlock* AResourceBlock,
                                    const TTimeSpan* ATimeSpan) {
  return TransferSeries(ASeries, AResourceBlock, ATimeSpan, true);
}

QString TResourceAgent::TransferSeries(TSeries* ASeries, IResourceBlock* AResourceBlock,
                                       const TTimeSpan* ATimeSpan, bool AWrite) {
  if (!ASeries || !ATimeSpan || !AResourceBlock || !TransferAxis()) return InvalidTransferText();
  const IResourceEdition* edition = AResourceBlock->Edition();
  const TVersionBlock* version = edition ? edition->Version() : nullptr;
  if (!version) return InvalidTransferText();
  const QString file = !AWrite && !FReadFile.isEmpty() ? FReadFile : edition->FullFileName();
  const TMessageCenter& center = MessageCenter();
  const int package = center.Dispatching() ? center.DonePackageCounter() : -1;
  TFileStatus status;
  if (!AWrite && package >= 0 && package == FStatusPackage && file == FStatusFile) {
    status = {FStatusIsFile, FStatusTime};
  } else {
    status = FileStatus(file);
    FStatusFile = file;
    FStatusPackage = AWrite ? -1 : package;
    FStatusIsFile = status.IsFile;
    FStatusTime = status.Time;
  }
  if (!status.IsFile) {
    // An edition that found no file of its own holds the folder only: name the file looked for.
    if (file.isEmpty() || file.endsWith(QLatin1Char('/')) || QFileInfo(file).isDir()) {
      const QString code = edition->EditionCode();
      return QStringLiteral("Resource file not found: ") +
             (code.isEmpty() ? QStringLiteral("a file of the edition")
                             : code + QStringLiteral("*.") + version->FileExtension()) +
             QStringLiteral(" in the folder ") + Folder();
    }
    return QStringLiteral("Resource file not found: ") + file;
  }
  if (version->FileType() == ResourceFileTypeText)
    return TransferText(ASeries, AResourceBlock, version, file, status.Time, ATimeSpan, AWrite);
  if (version->HasSheets())
    return TransferWorkbook(ASeries, AResourceBlock, version, file, status.Time, ATimeSpan, AWrite);
  return InvalidTransferText();
}

QString TResourceAgent::TransferText(TSeries* ASeries, IResourceBlock* ABlock,
                                     const TVersionBlock* AVersion, const QString& AFile,
                                     qint64 AFileTime, const TTimeSpan* ATimeSpan, bool AWrite) {
  QString error;
  if (!AWrite && !TextCacheCurrent(AFile, AVersion, AFileTime) &&
      !LoadTextCache(AFile, AVersion, error))
    return LoadFailedText(AFile, error);
  if (AWrite) MakeTextCacheEditable();
  TCSVLine* line = FTextEditable ? FTextLines.value(ABlock->SeriesCode()) : nullptr;
  // Items mostly read their series in the order of the file's lines: the line after the one found
  // last is tried first.
  static thread_local qsizetype nextTextLine = -1;
  const qsizetype textLine =
      FTextEditable ? -1 : FText->LineByHeader(ABlock->SeriesCode(), nextTextLine);
  if (textLine >= 0) nextTextLine = textLine + 1;
  if (!line && textLine < 0) return CodeNotFoundText(ABlock->SeriesCode(), AFile);
  const int frequency = ASeries->Frequency();
  const int first = AVersion->FirstDataIndex();
  const int offset = first + (AxisStartYear() - AVersion->StartYear()) * FrequencyFactor(frequency);
  const double scaling = ABlock->ScalingFactor();
  const TFormatSettings& format = FCSVFile->FormatSettings();
  if (!AWrite && !line) {
    // The periods that have a cell and an entry, their numbers read along the line at once. An
    // entry that is no number, or none at all, leaves the cell without a value.
    const int from = std::max({ATimeSpan->BegIndex(frequency), 0, first - offset});
    const int to = std::min(ATimeSpan->EndIndex(frequency), ASeries->Count() - 1);
    if (from > to) return {};
    // The numbers read ahead with the file are taken where they lie; others are read here.
    const std::size_t count = std::size_t(to - from + 1);
    const double* numbers =
        FText->ReadNumbers(textLine, offset + from, qsizetype(count), format.DecimalSeparator);
    if (!numbers) {
      static thread_local std::vector<double> read;
      read.resize(count);
      FText->Numbers(textLine, offset + from, qsizetype(count), format.DecimalSeparator,
                     read.data());
      numbers = read.data();
    }
    // The cells as arrays, written in one go; a series given no value takes no storage either.
    const std::size_t missing =
        !AnyMissing(numbers, count)
            ? 0
            : std::size_t(std::count_if(numbers, numbers + count,
                                        [](double AValue) { return std::isnan(AValue); }));
    if (missing == count) {
      for (int t = from; t <= to; ++t)
        ASeries->Cells(t).Invalidate();
      return {};
    }
    TCellArrays cells = ASeries->CellArrays();
    // A line with every number there, as most are, is written without a test per cell.
    if (missing == 0) {
      // A factor of 1 leaves every number as it is.
      if (scaling == 1)
        std::memcpy(cells.V + from, numbers, count * sizeof(double));
      else
        for (int t = from; t <= to; ++t)
          cells.V[t] = numbers[std::size_t(t - from)] * scaling;
      cells.SetValid(from, to);
      return {};
    }
    for (int t = from; t <= to; ++t) {
      const double value = numbers[std::size_t(t - from)];
      cells.Set(t, value * scaling, !std::isnan(value));
    }
    return {};
  }
  for (int t = ATimeSpan->BegIndex(frequency); t <= ATimeSpan->EndIndex(frequency); ++t) {
    const int entry = offset + t;
    TSeriesCell cell = ASeries->Cells(t);
    if (entry < first || !cell) continue;
    if (AWrite) {
      line->AddMissingEntries(entry);
      line->SetEntry(entry, cell.ScaledFormattedValue(scaling, format));
    } else {
      cell.ReadTextValue(line->GetEntry(entry), scaling, format);
    }
  }
  return {};
}

QString TResourceAgent::TransferWorkbook(TSeries* ASeries, IResourceBlock* ABlock,
                                         const TVersionBlock* AVersion, const QString& AFile,
                                         qint64 AFileTime, const TTimeSpan* ATimeSpan,
                                         bool AWrite) {
  QString error;
  if (!AWrite && !WorkbookCacheCurrent(AFile, AFileTime) && !LoadWorkbookCache(AFile, error))
    return LoadFailedText(AFile, error);
  const TTimeAxis* axis = TransferAxis();
  const double scaling = ABlock->ScalingFactor();
  const bool alongRows = AVersion->Orientation() == 1;
  const auto transfer = [&](int ATime, TWorksheet* ASheet, int APosition) {
    TSeriesCell cell = ASeries->Cells(ATime);
    if (!cell) return;
    const int col = alongRows ? ABlock->Col() + APosition : ABlock->Col();
    const int row = alongRows ? ABlock->Row() - 1 : ABlock->Row() - 1 + APosition;
    if (AWrite)
      cell.WriteToExcelSheet(ASheet, col, row, scaling);
    else
      ReadCell(cell, ASheet, col, row, scaling);
  };

  if (AVersion->SingleSeriesSheet()) {
    TWorksheet* sheet = FExcel->SheetByName(ABlock->SheetName());
    if (!sheet && FExcel->SheetCount() == 1) sheet = FExcel->Sheet(0);
    if (!sheet)
      return QStringLiteral("Sheet ") + Quoted(ABlock->SheetName()) +
             QStringLiteral(" not found in file ") + AFile + QLatin1Char('.');
    // Positions of another series' cells would be read or overwritten otherwise.
    if (!ABlock->LocateResourceSeries(sheet)) return CodeNotFoundText(ABlock->SeriesCode(), AFile);
    const int frequency = ASeries->Frequency();
    const int offset = (AxisStartYear() - AVersion->StartYear()) * FrequencyFactor(frequency);
    for (int t = ATimeSpan->BegIndex(frequency); t <= ATimeSpan->EndIndex(frequency); ++t) {
      int position = offset + t;
      if (AVersion->InterYearSpan() > 0)
        position += (axis->TimeIndexToYear(frequency, t) - AVersion->StartYear()) *
                    AVersion->InterYearSpan();
      if (position >= 0) transfer(t, sheet, position);
    }
    return {};
  }

  // One sheet per run of n periods, from the first data sheet on in workbook order.
  const int frequency = ABlock->Frequency();
  const int perSheet = AVersion->SeriesValuesPerSheet();
  const int start = axis->YearToTimeIndex(AVersion->StartYear(), frequency);
  const QString firstName = AVersion->FirstDataSheet().isEmpty()
                                ? DateToTimeCode(frequency, true, AVersion->StartDate())
                                : AVersion->FirstDataSheet();
  const int firstSheet = FExcel->IndexOfSheet(FExcel->SheetByName(firstName));
  int sheetNo = -1;
  int position = 0;
  for (int p = std::max(ATimeSpan->BegIndex(frequency), start); p <= ATimeSpan->EndIndex(frequency);
       ++p) {
    const int no = (p - start) / perSheet;
    TWorksheet* sheet = firstSheet >= 0 ? FExcel->Sheet(firstSheet + no) : nullptr;
    if (!sheet)
      return QStringLiteral("Data sheet for period ") +
             axis->TimeIndexToTimeCode(frequency, p, true) +
             QStringLiteral(" not found in resource file ") + Quoted(AFile) + QLatin1Char('.');
    // The distance from the sheet's first period plus the gaps between its periods.
    if (no != sheetNo) {
      sheetNo = no;
      position = 0;
      for (int q = start + no * perSheet + 1; q <= p; ++q)
        position += 1 + (axis->IsFirstInYear(frequency, q) ? AVersion->InterYearSpan()
                                                           : AVersion->IntraYearSpan());
    } else {
      position += 1 + (axis->IsFirstInYear(frequency, p) ? AVersion->InterYearSpan()
                                                         : AVersion->IntraYearSpan());
    }
    transfer(p, sheet, position);
  }
  return {};
}

// ---- whole files ----

void TResourceAgent::Response_ReadResourceFile(TAgentMessage& AMessage) {
  const QString file = AMessage.Text1;
  if (!QFileInfo(file).isFile()) {
    FInformer->NotifyFailed(file, QStringLiteral("File not found."));
    return;
  }
  const TVersionBlock* version = ActiveVersion(file);
  if (!version) return;
  QString error;
  const bool loaded =
      IsExcelFile(file) ? LoadWorkbookCache(file, error) : LoadTextCache(file, version, error);
  if (!loaded) FInformer->NotifyFailed(file, LoadFailedText(file, error));
}

void TResourceAgent::Response_WriteResourceFile(TAgentMessage& AMessage) {
  const QString file = AMessage.Text1;
  if (file.isEmpty()) {
    FInformer->NotifyFailed(QStringLiteral("Empty file name."));
    return;
  }
  const TVersionBlock* version = ActiveVersion(file);
  if (!version) return;
  QString error;
  bool saved = false;
  FStatusPackage = -1;
  if (!IsExcelFile(file) && !FCSVFile->Filename().isEmpty()) MakeTextCacheEditable();
  if (IsExcelFile(file)) {
    // A cache that holds no file would become an empty release.
    if (FExcel->Filename().isEmpty()) {
      error = QStringLiteral("no resource file is loaded");
    } else {
      FExcel->SetFilenameAutoVersion(file);
      saved = FExcel->Write(&error);
    }
  } else if (FCSVFile->Filename().isEmpty() || FCSVFile->Count() == 0) {
    error = QStringLiteral("no resource file is loaded");
  } else {
    // Series down columns are written as text lines across them: a shorter series must not cut
    // the longer ones off.
    if (!version->DataInRows()) FCSVFile->Balance();
    saved = FCSVFile->SaveToFile(file, version->DataInRows());
    if (!saved)
      error = FCSVFile->LastError().isEmpty() ? QStringLiteral("the folder does not exist")
                                              : FCSVFile->LastError();
  }
  if (saved)
    FInformer->NotifyDone(file, QStringLiteral("Resource saved to: ") + file);
  else
    FInformer->NotifyFailed(file, QStringLiteral("Unable to save resource to: ") + file +
                                      QStringLiteral("; ") + error);
}
