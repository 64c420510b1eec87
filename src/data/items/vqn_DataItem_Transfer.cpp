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

TProjectAgent* TransferProject() {
  const TProjectManager* projects = TProjectManager::Instance();
  return projects ? projects->ActiveProject() : nullptr;
}

QString ProjectFolderOf(const TProjectAgent* AProject, const QString& ASlotName) {
  const TSlot* slot =
      AProject && AProject->Slots() ? AProject->Slots()->GetSlotByName(ASlotName) : nullptr;
  return slot ? slot->VFolder() : QString();
}

QString SymbolOf(const TSlot* ASlot) {
  const TRecord* record = ASlot ? ASlot->VRecord() : nullptr;
  return record ? record->MLValue(SymbolField::Symbol, true) : QString();
}

// The first "*" + stamp + "*.xls" of the folder, the stamp taken as it is, not as a pattern.
QString FindTransferFile(const QString& AFolder, const QString& AStamp) {
  const QStringList names = QDir(AFolder).entryList(QDir::Files, QDir::Name);
  for (const QString& name : names) {
    if (!name.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) continue;
    const qsizetype at = name.indexOf(AStamp);
    if (at >= 0 && at + AStamp.size() <= name.size() - 4) return QDir(AFolder).filePath(name);
  }
  return {};
}

} // namespace

QString TDataItem::GetTransferFile() const {
  if (!FDefinition) return {};
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(Now(), year, month, day);
  const TProjectAgent* project = TransferProject();
  const QString date = QStringLiteral("%1-%2-%3")
                           .arg(year, 4, 10, QLatin1Char('0'))
                           .arg(month, 2, 10, QLatin1Char('0'))
                           .arg(day, 2, 10, QLatin1Char('0'));
  // Record text becomes one file-name component: no separator of it may leave the folder.
  return ConfinePathComponent(
      date + QLatin1Char(' ') + (project ? project->ProjectCode() : QString()) + QLatin1Char(' ') +
      FDefinition->Name() + QLatin1Char(' ') + IDStamp(ID()) + QStringLiteral(" V1.xls"));
}

void TDataItem::Response_ExportTransferFile(TAgentMessage& AMessage) {
  const TItemTimeData* data = TD();
  if (NeedsData()) {
    FInformer->NotifyFailed(QStringLiteral("Inactive or empty TimeData set."));
    return;
  }
  const TProjectAgent* project = TransferProject();
  const TTimeSpan* span = project ? project->GetTimeSpan(AMessage.Option1) : nullptr;
  const TTimeSpan* total = project ? project->GetTimeSpan(0) : nullptr;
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
  if (scaling != 1) {
    const QString prefix = SymbolOf(scalingUnit);
    absoluteUnit = (prefix.isEmpty() ? GUIFormatText().FloatToText(scaling) : prefix) +
                   QLatin1Char(' ') + absoluteUnit;
  }
  const TTimeAxis* axis = Services().TimeAxis;
  const int first = total->BegIndex(frequency);
  // Every period keeps the row beside its time code: the first period of the total span is row 9.
  const auto rowOf = [first](int APeriod) { return FirstValueRow + APeriod - first; };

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
      for (int p = span->BegIndex(frequency); series && p <= span->EndIndex(frequency); ++p)
        if (rowOf(p) >= FirstValueRow)
          series->Cells(p).WriteToExcelSheet(ASheet, col, rowOf(p), scaling);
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
  if (!info || !ua || !csa) {
    FInformer->NotifyFailed(
        fileName, QStringLiteral("Unable to write to transfer file."),
        QStringLiteral("The template lacks one of the sheets Info, UA and CSA."));
    return;
  }
  if (!name.isEmpty()) info->SetText(0, 0, name);
  info->SetNumber(1, 1, frequency);
  info->SetNumber(1, 2, scaling);
  const TSlot* activeFrequency = Slot(QStringLiteral("TimeData Active Frequency"));
  const TRecord* activeRecord = activeFrequency ? activeFrequency->VRecord() : nullptr;
  if (const QString text = activeRecord      ? activeRecord->Caption()
                           : activeFrequency ? activeFrequency->Value()
                                             : QString();
      !text.isEmpty())
    info->SetText(0, 13, text);
  const int valueType = FIsComboTimeDataType ? SeriesTypeNominal : DefSeriesType();
  for (const auto& [sheet, csaType] : {std::pair{ua, 0}, std::pair{csa, 3}}) {
    if (!name.isEmpty()) sheet->SetText(0, 0, name);
    sheet->SetText(0, 4, frequencyRecord ? frequencyRecord->Name() : QString::number(frequency));
    for (int p = first; axis && p <= total->EndIndex(frequency); ++p)
      sheet->SetText(TimeCodeCol, rowOf(p), axis->TimeIndexToTimeCode(frequency, p, true));
    writeColumns(sheet, csaType, valueType, FirstValueCol, ValueDisplayTypes, ValueColCount,
                 ValueExAnteColor);
    if (FIsComboTimeDataType)
      writeColumns(sheet, csaType, SeriesTypeVolume, FirstVolumeCol, VolumeDisplayTypes,
                   VolumeColCount, VolumeExAnteColor);
  }
  workbook.SetVersion(TWorkbookVersion::Excel97);
  if (!workbook.SaveToFile(target, &error)) {
    FInformer->NotifyFailed(fileName, QStringLiteral("Unable to write to transfer file."), error);
    return;
  }
  FInformer->NotifyDone(QStringLiteral("Transfer file: ") + fileName);
}

void TDataItem::Response_ImportTransferFile(TAgentMessage& AMessage) {
  TItemTimeData* data = TD();
  TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  if (!package) {
    FInformer->NotifyFailed(QStringLiteral("Unassigned SeriesPackage"));
    return;
  }
  const TProjectAgent* project = TransferProject();
  const QString folder = ProjectFolderOf(project, ProjectSlot::SlotImportFolder);
  const QString file = FindTransferFile(folder, IDStamp(ID()));
  if (file.isEmpty()) {
    FInformer->NotifyFailed(
        QDir(folder).filePath(QStringLiteral("*") + IDStamp(ID()) + QStringLiteral("*.xls")),
        QStringLiteral("Transfer file not found."));
    return;
  }
  const TTimeSpan* span = project ? project->GetTimeSpan(AMessage.Option1) : nullptr;
  const TTimeSpan* total = project ? project->GetTimeSpan(0) : nullptr;
  TWorkbook workbook;
  QString error;
  if (!span || !total || !workbook.LoadFromFile(file, &error)) {
    FInformer->NotifyFailed(QFileInfo(file).fileName(),
                            QStringLiteral("Unable to read transfer file."), error);
    return;
  }
  const TWorksheet* info = workbook.SheetByName(SheetInfo);
  double number = 0;
  // A frequency that is no number, or none the items know, reads as quarterly.
  int frequency =
      info && info->AsFloat(1, 1, number) && number >= 0 && number <= 3 && number == int(number)
          ? int(number)
          : 2;
  const double scaling = info && info->AsFloat(1, 2, number) && number != 0 ? number : 1;
  if (TSlot* factor = Slot(QStringLiteral("TimeData Scaling Factor"));
      factor && factor->VFloat() != scaling)
    factor->SetVFloat(scaling);
  const int first = total->BegIndex(frequency);
  const auto rowOf = [first](int APeriod) { return FirstValueRow + APeriod - first; };
  const int spanRow = rowOf(span->BegIndex(frequency));
  const int valueType = FIsComboTimeDataType ? SeriesTypeNominal : DefSeriesType();

  const auto readColumns = [&](const TWorksheet* ASheet, int ACSAType, int ASeriesType,
                               int AFirstCol, const int* ATypes, int ACount) {
    for (int c = 0; c < ACount; ++c) {
      const int col = AFirstCol + c;
      if (ASheet->CellKind(col, spanRow) == TWorkbookCellKind::Empty) continue;
      TSeries* series =
          package->FetchSeries(ACSAType, ASeriesType, ATypes[c], frequency, QString());
      if (!series) return;
      for (int p = span->BegIndex(frequency); p <= span->EndIndex(frequency); ++p) {
        TSeriesCell cell = series->Cells(p);
        cell.Invalidate();
        double value = 0;
        if (rowOf(p) >= FirstValueRow && ASheet->AsFloat(col, rowOf(p), value))
          cell.SetScaledValue(value);
      }
      DeriveSeries(series, span, -1, -1, 1);
      return;
    }
  };
  for (const auto& [name, csaType] : {std::pair{SheetUA, 0}, std::pair{SheetCSA, 3}}) {
    const TWorksheet* sheet = workbook.SheetByName(name);
    if (!sheet) continue;
    readColumns(sheet, csaType, valueType, FirstValueCol, ValueDisplayTypes, ValueColCount);
    if (FIsComboTimeDataType)
      readColumns(sheet, csaType, SeriesTypeVolume, FirstVolumeCol, VolumeDisplayTypes,
                  VolumeColCount);
  }
  for (int csaType : {0, 3})
    if (TCSATypeBundle* bundle = package->BundleByCSAType(csaType))
      bundle->CalcDevelopFrequency(frequency, span);
  ValuesChanged();
}
