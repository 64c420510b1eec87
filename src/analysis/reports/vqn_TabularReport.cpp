#include "vqn_TabularReport.h"

#include <cmath>

#include "all_Text.h"
#include "vqn_Applications.h"
#include "vqn_CSV.h"
#include "vqn_DataItem.h"
#include "vqn_DataItemManager.h"
#include "vqn_Infos.h"
#include "vqn_Records.h"
#include "vqn_SafeLists.h"
#include "vqn_Series.h"
#include "vqn_Services.h"
#include "vqn_SlotLists.h"
#include "vqn_Slots.h"
#include "vqn_TimeAxis.h"
#include "vqn_TimeData.h"
#include "vqn_Workbook.h"

using namespace ReportSlot;

namespace {

// A line without entries (the table's own AddLine starts every line with a blank one).
TCSVLine* AddEmptyLine(TCSVFile& ATable) {
  TCSVLine* line = ATable.AddLine();
  line->Clear();
  return line;
}

// The header captions of the metadata columns, in the order of ReportSlot::MetadataSlots.
const char* const MetadataCaptions[] = {"Code",     "Name",        "Item-Code",    "Item-ID",
                                        "CSA-Type", "Series-Type", "Display-Type", "Unit",
                                        "Scale",    "Base Year"};

// The records of a table, in table order, whose IDs the check list holds.
QList<const TRecord*> CheckedRecords(const QString& ATable, const TSlot* ASlot) {
  QList<const TRecord*> records;
  const TRecordList* list = MetadataRecords(ATable);
  if (!list || !ASlot) return records;
  const QStringList checked = ValueTextToEntries(ASlot->Value());
  for (qsizetype i = 0; i < list->Count(); ++i)
    if (const TRecord* record = list->Records(i); record && checked.contains(record->ID()))
      records << record;
  return records;
}

QString CodeOf(const TRecord* ARecord) {
  return ARecord ? ARecord->Code() : QString();
}

} // namespace

const TAgentClass* TTabularReport::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TTabularReport, TReportAgent>();
  return cls;
}

TTabularReport::TTabularReport(const TAgentCreateArgs& AArgs) : TReportAgent(AArgs) {}

void TTabularReport::InitializeProperties() {
  TReportAgent::InitializeProperties();
  FCanRefresh = false;
}

void TTabularReport::CreateSlots() {
  TReportAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  const int clear = SlotByName(ClearFile)->Index();
  l->MoveSlot(SlotByName(DefaultOrientation), clear + 1);
  l->MoveSlot(SlotByName(DefaultScaled), clear + 2);
  TSlot* spooling = SlotByName(Spooling);
  spooling->SetVBoolean(true);
  spooling->SnapInitValue();
  spooling->SetInitSavable(false);
  SlotByName(DefaultSheet)->SetInitSavable(false);
  for (const auto& [name, table] :
       {std::pair{DefaultCSAType, "CSAType"}, std::pair{DefaultSeriesType, "SeriesType"},
        std::pair{DefaultDisplayType, "DisplayType"}, std::pair{DefaultFrequency, "Frequency"}}) {
    TSlot* slot = SlotByName(name);
    const QStringList values = ValueTextToEntries(slot->Value());
    slot->ChangeDataType(sviSlotDataType_CheckList, values.isEmpty() ? QString() : values.first(),
                         MetadataRecords(QLatin1String(table)));
  }
  const std::pair<const QString&, const char*> captions[] = {
      {HeaderSeriesDefaults, "Series Selection"},
      {DefaultCSAType, "CSA Type"},
      {DefaultSeriesType, "Series Type"},
      {DefaultDisplayType, "Display Type"},
      {DefaultFrequency, "Frequency"},
      {DefaultScaled, "Scaled"},
      {DefaultOrientation, "Orientation"},
      {DefaultSheet, "Reference Sheet"}};
  for (const auto& [name, caption] : captions)
    SlotByName(name)->SetCaption(QLatin1String(caption));
  // A CSV report holds one frequency.
  if (!IsExcelFileType()) {
    TSlot* frequency = SlotByName(DefaultFrequency);
    const QStringList values = ValueTextToEntries(frequency->Value());
    frequency->ChangeDataType(sviSlotDataType_SelectList,
                              values.isEmpty() ? QStringLiteral("0") : values.first(),
                              MetadataRecords(QStringLiteral("Frequency")));
  }
}

bool TTabularReport::SlotGetEnabled(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString name = ASlot->Name();
  if (ASlot->Section() == HeaderMode || name == Spooling || name == Interactive ||
      name == SingleFile || name == DefaultEntryType || name == DefaultSubItem ||
      name == DefaultSheet || name == DefaultCol || name == DefaultRow)
    return false;
  return TReportAgent::SlotGetEnabled(ASlot);
}

bool TTabularReport::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  if (ASlot) {
    const QString name = ASlot->Name();
    if (name == Items || name == DefaultCSAType || name == DefaultSeriesType ||
        name == DefaultDisplayType || name == DefaultFrequency)
      return !ValueTextToEntries(AValue).isEmpty();
  }
  return TReportAgent::SlotGetValid(ASlot, AValue, AValueObject);
}

void TTabularReport::BuildTable(int AFrequency, const TTimeSpan* ASpan) {
  TCSVFile& table = *FTable;
  table.Clear();
  table.SetMetaEntryCount(FMetadataCount);
  const TTimeAxis* axis = Services().TimeAxis;
  if (!ASpan || !axis || AFrequency < 0 || AFrequency > 3) return;
  const int first = ASpan->BegIndex(AFrequency);
  const int last = ASpan->EndIndex(AFrequency);
  const QStringList& metadata = MetadataSlots();
  bool on[10];
  for (int k = 0; k < 10; ++k)
    on[k] = SlotOn(metadata.at(k));

  if (SlotOn(MetadataHeaderLine)) {
    TCSVLine* header = AddEmptyLine(table);
    for (int k = 0; k < 10; ++k)
      if (on[k]) header->Add(QLatin1String(MetadataCaptions[k]));
    for (int t = first; t <= last; ++t)
      header->Add(axis->TimeIndexToTimeCode(AFrequency, t, true));
  }

  const TDataItemManager* manager = TDataItemManager::Instance();
  const TUniformAgentList* agents = manager ? manager->Agents() : nullptr;
  const QList<const TRecord*> csaTypes =
      CheckedRecords(QStringLiteral("CSAType"), SlotByName(DefaultCSAType));
  const QList<const TRecord*> seriesTypes =
      CheckedRecords(QStringLiteral("SeriesType"), SlotByName(DefaultSeriesType));
  const QList<const TRecord*> displayTypes =
      CheckedRecords(QStringLiteral("DisplayType"), SlotByName(DefaultDisplayType));
  const TRecordList* displayTable = MetadataRecords(QStringLiteral("DisplayType"));
  const TRecord* indexDisplayType = displayTable ? displayTable->Records(1) : nullptr;
  const bool scaled = SlotOn(DefaultScaled);
  const bool ignoreNA = SlotOn(IgnoreNASeries);
  const TSlot* items = SlotByName(Items);

  for (const QString& id : ValueTextToEntries(items ? items->Value() : QString())) {
    auto* item = agents ? dynamic_cast<TDataItem*>(agents->GetAgentByID(id)) : nullptr;
    const TItemTimeData* data = item ? item->ItemTimeData() : nullptr;
    const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
    if (!package) continue;
    const TSlot* unitSlot = item->Slots()->GetSlotByName(QStringLiteral("TimeData Unit"));
    const TRecord* unit = unitSlot ? unitSlot->VRecord() : nullptr;
    for (const TRecord* csa : csaTypes)
      for (const TRecord* seriesType : seriesTypes)
        for (const TRecord* displayType : displayTypes) {
          TSeries* series = package->FetchSeries(csa->IDInt(), seriesType->IDInt(),
                                                 displayType->IDInt(), AFrequency, QString());
          if (!series) continue;
          const TCellView cells = series->CellView();
          if (ignoreNA) {
            bool any = false;
            for (int t = first; t <= last && !any; ++t)
              any = cells.Ok(t);
            if (!any) continue;
          }
          double factor = scaled ? series->ScalingFactor() : 1;
          if (factor == 0) factor = 1;
          TCSVLine* line = AddEmptyLine(table);
          for (int k = 0; k < 10; ++k) {
            if (!on[k]) continue;
            switch (k) {
            case 0:
              line->Add(QString());
              break;
            case 1:
              line->Add(item->Name());
              break;
            case 2:
              line->Add(item->Definition() ? CodeOf(item->Definition()) : item->Code());
              break;
            case 3:
              line->Add(item->ID());
              break;
            case 4:
              line->Add(CodeOf(csa));
              break;
            case 5:
              line->Add(CodeOf(seriesType));
              break;
            case 6:
              line->Add(displayType == indexDisplayType
                            ? CodeOf(displayType) + QStringLiteral(" (") +
                                  QString::number(series->BaseYear()) + QLatin1Char(')')
                            : CodeOf(displayType));
              break;
            case 7:
              line->Add(unit ? CodeOf(unit) : QStringLiteral("NA"));
              break;
            case 8:
              line->AddNum(scaled ? factor : 1.0);
              break;
            case 9:
              line->AddNum(double(series->BaseYear()));
              break;
            }
          }
          for (int t = first; t <= last; ++t) {
            const double value = cells.Ok(t) ? cells.At(t) / factor : NAN;
            if (std::isfinite(value))
              line->AddNum(value);
            else
              line->Add(QStringLiteral("NA"));
          }
        }
  }
}

void TTabularReport::WriteReportFile(const QString&) {
  TExcelApplicationWork* excel = WorkingExcel();
  TExcelWorkBook* workbook = IsWorkbookType() ? FWorkBook.get() : nullptr;
  QStringList toRemove;
  QString error;
  if (workbook && SlotOn(ClearFile)) excel->RetrieveSheetList(workbook, toRemove, error);
  TTimeSpan span(nullptr, -1, Services().TimeAxis);
  span.SetSpan(SlotByName(StartDate)->VDate(), SlotByName(EndDate)->VDate());
  const QStringList frequencies = ValueTextToEntries(SlotByName(DefaultFrequency)->Value());
  const TRecordList* frequencyRecords = MetadataRecords(QStringLiteral("Frequency"));
  for (qsizetype f = 0; f < frequencies.size(); ++f) {
    const int frequency = TSlot::ValueToIDInt(frequencies.at(f));
    BuildTable(frequency, &span);
    if (!workbook) continue;
    const TRecord* record =
        frequencyRecords ? frequencyRecords->GetByID(frequencies.at(f)) : nullptr;
    const QString sheetName =
        (record ? record->DefCode() : frequencies.at(f)) + QStringLiteral("-Data");
    TWorksheet* sheet = nullptr;
    if (excel->InsertSheet(workbook, sheetName, error))
      sheet = workbook->Book().SheetByName(sheetName);
    if (!sheet) {
      Fail(QString(), QString(),
           QStringLiteral("Excel OLE | Unable to insert/select worksheet \"") + sheetName +
               QStringLiteral("\"."));
      continue;
    }
    for (qsizetype i = toRemove.size() - 1; i >= 0; --i)
      if (toRemove.at(i).compare(sheetName, Qt::CaseInsensitive) == 0) toRemove.removeAt(i);
    const QString progress =
        QStringLiteral("Writing data to Excel sheet %1/%2").arg(f + 1).arg(frequencies.size());
    if (!FTable->WriteToExcelSheet(sheet, FTable->DataInRows(), progress, error))
      Fail(WorkFile(), sheetName, error);
  }
  if (workbook && !toRemove.isEmpty() && !excel->DeleteSheets(workbook, &toRemove, error))
    Fail(QString(), QString(), error);
}
