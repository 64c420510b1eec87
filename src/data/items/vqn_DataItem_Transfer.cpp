// The data item's transfer workbooks: the export of its series into a copy of a template and
// their import from the workbook of its ID stamp.
#include "data/items/vqn_DataItem.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/files/vqn_Workbook.h"
#include "core/files/vqn_XLSXFile.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_ItemTransfer.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "storage/vqn_SystemAgent.h"

using namespace ItemTransfer;

namespace {

// Moves an item's series out to an .xls workbook and back through a shared cell layout. The export
// copies a template into the project's export folder, loads that copy, fills its Info, UA and CSA
// sheets and saves it in place. The import finds the newest workbook in the import folder whose
// name holds the item's ID stamp, reads frequency and scaling from Info, picks one filled column
// per block and derives the other lines from it. Both directions place a period by its distance
// from the first period of the project's total span, so they must keep the same row formula, sheet
// names and column constants.
TProjectAgent* TransferProject() {
  const TProjectManager* projects = TProjectManager::Instance();
  return projects ? projects->ActiveProject() : nullptr;
}

// A null project, a project without slots and an unknown slot name all give an empty folder, so
// callers can pass the result of TransferProject() unchecked.
QString ProjectFolderOf(const TProjectAgent* AProject, const QString& ASlotName) {
  const TSlot* slot =
      AProject && AProject->Slots() ? AProject->Slots()->GetSlotByName(ASlotName) : nullptr;
  return slot ? slot->VFolder() : QString();
}

// A null slot or a slot without a record gives an empty text, which the export's unit building
// takes as "no symbol".
QString SymbolOf(const TSlot* ASlot) {
  const TRecord* record = ASlot ? ASlot->VRecord() : nullptr;
  return record ? record->MLValue(SymbolField::Symbol, true) : QString();
}

// The newest "*" + stamp + "*.xls" of the folder, the stamp taken as it is, not as a pattern: of
// workbooks exported on several days the one edited last holds the user's latest values.
// ACount gets the number of matching workbooks.
QString FindTransferFile(const QString& AFolder, const QString& AStamp, int& ACount) {
  ACount = 0;
  QFileInfo newest;
  // Sorting by name matters for the tie rule below: among files of equal time the last one visited
  // wins, and exported names begin with the date as year-month-day.
  for (const QFileInfo& file : QDir(AFolder).entryInfoList(QDir::Files, QDir::Name)) {
    const QString name = file.fileName();
    if (!name.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) continue;
    const qsizetype at = name.indexOf(AStamp);
    // The stamp must end before the four characters of ".xls". In a name of 30 characters a stamp
    // of 6 may start at 20 at the latest, as 20 + 6 = 26 = 30 - 4; from 21 on the file is passed
    // over.
    if (at < 0 || at + AStamp.size() > name.size() - 4) continue;
    ++ACount;
    // Equal times: the later name, which carries the later export date.
    if (newest.filePath().isEmpty() || file.lastModified() >= newest.lastModified()) newest = file;
  }
  return newest.filePath();
}

// The export writes "NA" for a missing value: such a cell holds no value, as an empty one.
bool TransferCellFilled(const TWorksheet* ASheet, int ACol, int ARow) {
  switch (ASheet->CellKind(ACol, ARow)) {
  case TWorkbookCellKind::Empty:
    return false;
  case TWorkbookCellKind::Text:
    return ASheet->AsText(ACol, ARow)
               .trimmed()
               .compare(QStringLiteral("NA"), Qt::CaseInsensitive) != 0;
  // Any other kind counts as filled, including kinds that are not a number; the import lists those
  // separately as unreadable.
  default:
    return true;
  }
}

QString TransferCellName(const TWorksheet* ASheet, int ACol, int ARow) {
  return ASheet->Name() + QLatin1Char('!') + CellReference(ACol, ARow);
}

} // namespace

// Builds the name the export writes to: date, project code, item name, ID stamp and " V1.xls",
// parted by blanks. The stamp is the part FindTransferFile() looks for, so it has to stay in the
// name. Without a definition the name is empty; without a project only the code is left out.
QString TDataItem::GetTransferFile() const {
  if (!FDefinition) return {};
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(Now(), year, month, day);
  const TProjectAgent* project = TransferProject();
  // Zero padding keeps the order of names equal to the order of dates: 5 March 2024 gives
  // "2024-03-05", which sorts before "2024-11-01".
  const QString date = QStringLiteral("%1-%2-%3")
                           .arg(year, 4, 10, QLatin1Char('0'))
                           .arg(month, 2, 10, QLatin1Char('0'))
                           .arg(day, 2, 10, QLatin1Char('0'));
  // Record text becomes one file-name component: no separator of it may leave the folder.
  return ConfinePathComponent(
      date + QLatin1Char(' ') + (project ? project->ProjectCode() : QString()) + QLatin1Char(' ') +
      FDefinition->Name() + QLatin1Char(' ') + IDStamp(ID()) + QStringLiteral(" V1.xls"));
}

// Writes the values of the span chosen by Option1, but lays out the sheets for the whole total
// span. The work goes from checks to copying the template, then to filling and saving the copy;
// each failure is reported through FInformer and ends the export there.
void TDataItem::Response_ExportTransferFile(TAgentMessage& AMessage) {
  const TItemTimeData* data = TD();
  // This exit has to stay ahead of the code below, which uses the data and its active package
  // without testing them for null.
  if (NeedsData()) {
    FInformer->NotifyFailed(QStringLiteral("Inactive or empty TimeData set."));
    return;
  }
  const TProjectAgent* project = TransferProject();
  const TTimeSpan* span = project ? project->GetTimeSpan(AMessage.Option1) : nullptr;
  const TTimeSpan* total = project ? project->GetTimeSpan(0) : nullptr;
  // The ex-ante span is optional: without it the export goes on and colours no cells, whereas a
  // missing chosen or total span ends it.
  const TTimeSpan* exAnte = project ? project->GetTimeSpan(2) : nullptr;
  if (!span || !total) {
    FInformer->NotifyFailed(QStringLiteral("No time span of the active project."));
    return;
  }
  const QString target =
      JoinUnderRoot(ProjectFolderOf(project, ProjectSlot::SlotExportFolder), GetTransferFile());
  const TSystemAgent* system = TSystemAgent::Instance();
  QString source;
  QString error;
  // The result is tested only inside the try block, so a missing template is reported in the same
  // way as a failed copy, with source and destination.
  const bool shipped = ItemTransfer::EnsureTemplate(system ? system->ReportLibrary() : QString(),
                                                    FIsComboTimeDataType, source, &error);
  try {
    if (!shipped || target.isEmpty()) throw std::runtime_error(error.toStdString());
    // A project's output folder is made on its first export.
    QString problem;
    if (!MakeFolder(QFileInfo(target).absolutePath(), &problem, true))
      throw std::runtime_error(problem.toStdString());
    CopyFileTo(source, target);
  } catch (const std::exception& e) {
    FInformer->NotifyFailed(QStringLiteral("Source: ") + source,
                            QStringLiteral("Destination: ") + target,
                            QStringLiteral("Unable to copy file."), &e);
    return;
  }

  const TSeriesPackage* package = data->ActivePackage();
  const int frequency = data->ActiveFrequency();
  const double scaling = data->ScalingFactor();
  const QString name =
      Slot(QStringLiteral("SYSTEM Name")) ? Slot(QStringLiteral("SYSTEM Name"))->Value() : Name();
  const TRecordList* frequencies = MetadataRecords(QStringLiteral("Frequency"));
  const TRecord* frequencyRecord = frequencies ? frequencies->GetByIDInt(frequency) : nullptr;
  const TSlot* unit = Slot(QStringLiteral("TimeData Unit"));
  const TSlot* scalingUnit = Slot(QStringLiteral("TimeData Scaling Unit"));
  QString absoluteUnit = SymbolOf(unit);
  // A factor of 1 leaves the unit as it is. Otherwise the scaling unit's symbol goes in front, so
  // "k" and "t" give "k t"; without a symbol the factor itself is written as text.
  if (scaling != 1) {
    const QString prefix = SymbolOf(scalingUnit);
    absoluteUnit = (prefix.isEmpty() ? GUIFormatText().FloatToText(scaling) : prefix) +
                   QLatin1Char(' ') + absoluteUnit;
  }
  const TTimeAxis* axis = Services().TimeAxis;
  const int first = total->BegIndex(frequency);
  // Every period keeps the row beside its time code: the first period of the total span is row 9.
  const auto rowOf = [first](int APeriod) { return FirstValueRow + APeriod - first; };

  // Fills one block of adjacent columns, one per display type in ATypes, with unit, values and
  // ex-ante colour. A series that can't be fetched leaves its values out, but the column still
  // gets its absolute unit and colour.
  const auto writeColumns = [&](TWorksheet* ASheet, int ACSAType, int ASeriesType, int AFirstCol,
                                const int* ATypes, int ACount, unsigned AExAnteColor) {
    for (int c = 0; c < ACount; ++c) {
      TSeries* series =
          package->FetchSeries(ACSAType, ASeriesType, ATypes[c], frequency, QString());
      const int col = AFirstCol + c;
      const int type = ATypes[c];
      // No empty texts: the XLS reader cannot read a workbook back that holds one.
      if ((type == DisplayTypeAbs || type == DisplayTypeDiff || type == DisplayTypeDiffYear) &&
          !absoluteUnit.isEmpty())
        ASheet->SetText(col, UnitRow, absoluteUnit);
      else if (type == DisplayTypeIndex && series)
        ASheet->SetText(col, UnitRow, QString::number(series->BaseYear()) + QStringLiteral("=100"));
      // Both ends of the span are included. Periods before the total span are skipped, since their
      // row would fall into the heading: with a first period of 40, period 38 would be two rows
      // above FirstValueRow.
      for (int p = span->BegIndex(frequency); series && p <= span->EndIndex(frequency); ++p)
        if (rowOf(p) >= FirstValueRow)
          series->Cells(p).WriteToExcelSheet(ASheet, col, rowOf(p), scaling);
      // Colour depends neither on the chosen span nor on the series: each ex-ante period within
      // the total span is filled, and periods outside it are cut off at both ends.
      for (int p = exAnte ? exAnte->BegIndex(frequency) : 0;
           exAnte && p <= exAnte->EndIndex(frequency); ++p)
        if (p >= first && p <= total->EndIndex(frequency))
          ASheet->SetFillColor(col, rowOf(p), AExAnteColor);
    }
  };

  const QString fileName = QFileInfo(target).fileName();
  TWorkbook workbook;
  if (!workbook.LoadFromFile(target, &error)) {
    FInformer->NotifyFailed(fileName, QStringLiteral("Unable to write to transfer file."), error);
    return;
  }
  TWorksheet* info = workbook.SheetByName(SheetInfo);
  TWorksheet* ua = workbook.SheetByName(SheetUA);
  TWorksheet* csa = workbook.SheetByName(SheetCSA);
  // All three sheets are fetched and tested before the first write, as the code below uses them
  // without further tests.
  if (!info || !ua || !csa) {
    FInformer->NotifyFailed(
        fileName, QStringLiteral("Unable to write to transfer file."),
        QStringLiteral("The template lacks one of the sheets Info, UA and CSA."));
    return;
  }
  if (!name.isEmpty()) info->SetText(0, 0, name);
  // These two cells are what the import reads back to choose the series frequency and the scaling
  // factor; their positions must match there.
  info->SetNumber(1, 1, frequency);
  info->SetNumber(1, 2, scaling);
  const TSlot* activeFrequency = Slot(QStringLiteral("TimeData Active Frequency"));
  const TRecord* activeRecord = activeFrequency ? activeFrequency->VRecord() : nullptr;
  // The record's caption comes first, then the slot's own value when it has no record. Without the
  // slot the text stays empty and the cell is not written.
  if (const QString text = activeRecord      ? activeRecord->Caption()
                           : activeFrequency ? activeFrequency->Value()
                                             : QString();
      !text.isEmpty())
    info->SetText(0, 13, text);
  // Combo items hold two series types, nominal values here and volumes in a second block; other
  // items have one block with their default type.
  const int valueType = FIsComboTimeDataType ? SeriesTypeNominal : DefSeriesType();
  // UA goes with CSA type 0 and the CSA sheet with type 3. The import uses the same pairs, so
  // values return to the bundle they came from.
  for (const auto& [sheet, csaType] : {std::pair{ua, 0}, std::pair{csa, 3}}) {
    if (!name.isEmpty()) sheet->SetText(0, 0, name);
    sheet->SetText(0, 4, frequencyRecord ? frequencyRecord->Name() : QString::number(frequency));
    // Time codes cover the whole total span even when only a part of it gets values, so rows don't
    // shift with the chosen span. The import goes by row position and uses the codes only in its
    // messages.
    for (int p = first; axis && p <= total->EndIndex(frequency); ++p)
      sheet->SetText(TimeCodeCol, rowOf(p), axis->TimeIndexToTimeCode(frequency, p, true));
    writeColumns(sheet, csaType, valueType, FirstValueCol, ValueDisplayTypes, ValueColCount,
                 ValueExAnteColor);
    if (FIsComboTimeDataType)
      writeColumns(sheet, csaType, SeriesTypeVolume, FirstVolumeCol, VolumeDisplayTypes,
                   VolumeColCount, VolumeExAnteColor);
  }
  // The version is set before saving so that the contents match the .xls extension, the only one
  // FindTransferFile() accepts.
  workbook.SetVersion(TWorkbookVersion::Excel97);
  if (!workbook.SaveToFile(target, &error)) {
    FInformer->NotifyFailed(fileName, QStringLiteral("Unable to write to transfer file."), error);
    return;
  }
  FInformer->NotifyDone(QStringLiteral("Transfer file: ") + fileName);
}

// Works in two phases. First it locates and loads the workbook, chooses the columns and collects
// the cells to report; then it replaces the item's values, derives the dependent lines and tells
// what was read, left out or lost.
void TDataItem::Response_ImportTransferFile(TAgentMessage& AMessage) {
  TItemTimeData* data = TD();
  TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  if (!package) {
    FInformer->NotifyFailed(QStringLiteral("Unassigned SeriesPackage"));
    return;
  }
  const TProjectAgent* project = TransferProject();
  const QString folder = ProjectFolderOf(project, ProjectSlot::SlotImportFolder);
  int matches = 0;
  // The number of matches affects only the closing message; the file read is the newest one in any
  // case.
  const QString file = FindTransferFile(folder, IDStamp(ID()), matches);
  if (file.isEmpty()) {
    FInformer->NotifyFailed(
        QDir(folder).filePath(QStringLiteral("*") + IDStamp(ID()) + QStringLiteral("*.xls")),
        QStringLiteral("Transfer file not found."));
    return;
  }
  const QString fileName = QFileInfo(file).fileName();
  const TTimeSpan* span = project ? project->GetTimeSpan(AMessage.Option1) : nullptr;
  const TTimeSpan* total = project ? project->GetTimeSpan(0) : nullptr;
  TWorkbook workbook;
  QString error;
  // The order matters: the workbook is loaded only when both spans exist. Without them the message
  // goes out with an empty error text.
  if (!span || !total || !workbook.LoadFromFile(file, &error)) {
    FInformer->NotifyFailed(fileName, QStringLiteral("Unable to read transfer file."), error);
    return;
  }
  const TWorksheet* info = workbook.SheetByName(SheetInfo);
  double number = 0;
  // A frequency that is no number, or none the items know, reads as quarterly.
  const int frequency =
      info && info->AsFloat(1, 1, number) && number >= 0 && number <= 3 && number == int(number)
          ? int(number)
          : 2;
  // A missing, unreadable or zero factor counts as 1.
  const double scaling = info && info->AsFloat(1, 2, number) && number != 0 ? number : 1;
  const TTimeAxis* axis = Services().TimeAxis;
  const auto timeCode = [axis, frequency](int APeriod) {
    return axis ? axis->TimeIndexToTimeCode(frequency, APeriod, true) : QString::number(APeriod);
  };
  const int first = total->BegIndex(frequency);
  const int last = total->EndIndex(frequency);
  const int spanFirst = span->BegIndex(frequency);
  const int spanLast = span->EndIndex(frequency);
  const auto rowOf = [first](int APeriod) { return FirstValueRow + APeriod - first; };
  const int valueType = FIsComboTimeDataType ? SeriesTypeNominal : DefSeriesType();

  // What the workbook gives is found before anything changes: a workbook without values for the
  // span changes nothing.
  struct TColumnRead {
    const TWorksheet* Sheet;
    int CSAType;
    int SeriesType;
    int DisplayType;
    int Col;
  };
  QList<TColumnRead> reads;
  QStringList unreadable;
  QStringList outside;
  // Chooses at most one column per block, since the block's display types are views of the same
  // series and the others are derived from the one read. It only collects and changes nothing in
  // the item.
  const auto chooseColumn = [&](const TWorksheet* ASheet, int ACSAType, int ASeriesType,
                                int AFirstCol, const int* ATypes, int ACount) {
    // The first column with a value in the span's first row; where none has one (the first
    // period was cleared), the first column with a value in the span.
    int chosen = -1;
    // The leftmost filled column wins, so the order of the display types in ATypes sets the
    // priority.
    for (int c = 0; c < ACount && chosen < 0; ++c)
      if (rowOf(spanFirst) >= FirstValueRow &&
          TransferCellFilled(ASheet, AFirstCol + c, rowOf(spanFirst)))
        chosen = c;
    // This pass goes column by column, not period by period: a left column with a value only in
    // the last period wins over a right one filled from the second period on.
    for (int c = 0; c < ACount && chosen < 0; ++c)
      for (int p = spanFirst; p <= spanLast && chosen < 0; ++p)
        if (rowOf(p) >= FirstValueRow && TransferCellFilled(ASheet, AFirstCol + c, rowOf(p)))
          chosen = c;
    if (chosen < 0) return;
    const int col = AFirstCol + chosen;
    reads.append({ASheet, ACSAType, ASeriesType, ATypes[chosen], col});
    // Text such as "n/a" is listed here with its cell and contents; "NA" and empty cells are not,
    // as they count as not filled.
    for (int p = spanFirst; p <= spanLast; ++p)
      if (rowOf(p) >= FirstValueRow && TransferCellFilled(ASheet, col, rowOf(p)) &&
          ASheet->CellKind(col, rowOf(p)) != TWorkbookCellKind::Number)
        unreadable << TransferCellName(ASheet, col, rowOf(p)) + QStringLiteral(" \"") +
                          ASheet->AsText(col, rowOf(p)) + QLatin1Char('"');
    // Rows below the project's last period belong to no period of it.
    for (int row = rowOf(last) + 1; row <= ASheet->LastRow(); ++row)
      if (TransferCellFilled(ASheet, col, row)) {
        const QString code = ASheet->AsText(TimeCodeCol, row);
        outside << TransferCellName(ASheet, col, row) +
                       (code.isEmpty() ? QString()
                                       : QStringLiteral(" (") + code + QLatin1Char(')'));
      }
  };
  // A missing sheet is passed over, so a workbook with only one of the two can still be read.
  for (const auto& [name, csaType] : {std::pair{SheetUA, 0}, std::pair{SheetCSA, 3}}) {
    const TWorksheet* sheet = workbook.SheetByName(name);
    if (!sheet) continue;
    chooseColumn(sheet, csaType, valueType, FirstValueCol, ValueDisplayTypes, ValueColCount);
    // Values and volumes are chosen independently, so a combo item can have up to four reads: two
    // blocks on each of two sheets.
    if (FIsComboTimeDataType)
      chooseColumn(sheet, csaType, SeriesTypeVolume, FirstVolumeCol, VolumeDisplayTypes,
                   VolumeColCount);
  }
  const QString spanText = timeCode(spanFirst) + QStringLiteral(" - ") + timeCode(spanLast);
  if (reads.isEmpty()) {
    FInformer->NotifySkipped(fileName, spanText,
                             QStringLiteral("The transfer file holds no values for the span."));
    return;
  }

  // The workbook's factor replaces the item's before the numbers are stored, and an equal factor
  // causes no write. A workbook without a factor sets the slot to 1.
  if (TSlot* factor = Slot(QStringLiteral("TimeData Scaling Factor"));
      factor && factor->VFloat() != scaling)
    factor->SetVFloat(scaling);
  // The levels each read column stands for, valid or not before the read: a value the read
  // leaves missing is named, whether its cell was cleared or its column held rates only.
  struct TLevels {
    TSeries* Series;
    QString Sheet;
    QList<bool> Valid;
  };
  QList<TLevels> levels;
  // All states are taken in a loop of their own, because the next loop overwrites cells and
  // derives lines; taken there, a later state could already reflect an earlier read.
  for (const TColumnRead& read : reads) {
    TLevels before{
        package->FetchSeries(read.CSAType, read.SeriesType, DisplayTypeAbs, frequency, QString()),
        read.Sheet->Name(),
        {}};
    for (int p = spanFirst; before.Series && p <= spanLast; ++p)
      before.Valid << before.Series->Cells(p).Valid();
    levels << before;
  }
  QList<int> readCSATypes;
  for (const TColumnRead& read : reads) {
    TSeries* series =
        package->FetchSeries(read.CSAType, read.SeriesType, read.DisplayType, frequency, QString());
    // A read without a series is dropped before its CSA type is noted, so it alone causes no
    // recalculation of that type below.
    if (!series) continue;
    if (!readCSATypes.contains(read.CSAType)) readCSATypes << read.CSAType;
    for (int p = spanFirst; p <= spanLast; ++p) {
      TSeriesCell cell = series->Cells(p);
      // The old value goes first, so a cell without a readable number, or a period before the
      // total span, ends up missing and doesn't keep its former value.
      cell.Invalidate();
      double value = 0;
      if (rowOf(p) >= FirstValueRow && read.Sheet->AsFloat(read.Col, rowOf(p), value))
        cell.SetScaledValue(value);
    }
    // Derivation waits until the column's whole span is stored, so it doesn't work on a mix of new
    // and old periods.
    DeriveSeries(series, span, -1, -1, 1);
  }
  // Runs after all reads, once per CSA type, so a combo item's values and volumes are both in
  // place before their bundle is calculated.
  for (int csaType : std::as_const(readCSATypes))
    if (TCSATypeBundle* bundle = package->BundleByCSAType(csaType))
      bundle->CalcDevelopFrequency(frequency, span);
  // The read derived every line of the bundles it filled, from its frequency down: nothing typed
  // into them is older than its derived lines any more.
  for (qsizetype i = 0; i < package->SeriesCount(); ++i) {
    const TSeries* series = package->Series(i);
    // With a workbook frequency of 2, series of frequencies 0, 1 and 2 are marked and those of 3
    // are left alone; bundles of CSA types not read are left alone too.
    if (series && readCSATypes.contains(series->CSAType()) && series->Frequency() <= frequency)
      package->DerivedFrom(series);
  }
  QStringList missing;
  // Compared only after all derivations, so a level rebuilt from an index or a rate column doesn't
  // count as lost. A period that was already missing before the read isn't named either.
  for (const TLevels& before : std::as_const(levels))
    for (int p = spanFirst; before.Series && p <= spanLast; ++p)
      if (before.Valid.value(p - spanFirst) && !before.Series->Cells(p).Valid())
        missing << before.Sheet + QLatin1Char(' ') + timeCode(p);
  // Called once, after the last change to the series, and not for each column or cell.
  ValuesChanged();

  FInformer->NotifyDone(
      fileName, spanText,
      matches > 1
          ? QStringLiteral("Transfer file read, the newest of %1 for the item.").arg(matches)
          : QStringLiteral("Transfer file read."));
  // Keeps messages short: 12 names or fewer are listed in full, while 15 give the first 12 and
  // "and 3 more".
  const auto listed = [](const QStringList& ANames) {
    constexpr int shown = 12;
    return ANames.size() <= shown ? ANames.join(QStringLiteral(", "))
                                  : ANames.first(shown).join(QStringLiteral(", ")) +
                                        QStringLiteral(" and %1 more").arg(ANames.size() - shown);
  };
  // The three notes below follow the success message: they tell of parts left out or lost and
  // don't undo the import. Each appears only when its list has entries.
  if (!unreadable.isEmpty())
    FInformer->NotifySkipped(fileName, listed(unreadable),
                             QStringLiteral("Cells without a number read as missing values."));
  if (!outside.isEmpty())
    FInformer->NotifySkipped(fileName, listed(outside),
                             QStringLiteral("Rows outside the project's periods were not read."));
  if (!missing.isEmpty())
    FInformer->NotifySkipped(fileName, listed(missing),
                             QStringLiteral("Values made missing by the transfer file."));
}
