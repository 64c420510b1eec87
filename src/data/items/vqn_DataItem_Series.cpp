// The data item's messages: the project's open, save and activation, reading and writing resource
// series, and the calculations over its series.
#include "data/items/vqn_DataItem.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_ProjectFile.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_MacroPatches.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_ResourceBlock.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"

namespace {

// Looked up at each call, not kept. Callers that ask it for spans, dates or code tables test it
// for null first.
TTimeAxis* Axis() {
  return Services().TimeAxis;
}

TProjectAgent* ProjectAt(int AIndex) {
  const TProjectManager* projects = TProjectManager::Instance();
  return projects ? projects->Project(AIndex) : nullptr;
}

// Null without a project manager, and otherwise whatever the manager gives, so callers test the
// result before they use it.
TProjectAgent* ActiveProject() {
  const TProjectManager* projects = TProjectManager::Instance();
  return projects ? projects->ActiveProject() : nullptr;
}

// A record's ID of a code table by its position, or -1 when the table has no such position.
int RecordIDAt(const QString& ATable, int AIndex) {
  const TRecordList* records = MetadataRecords(ATable);
  const TRecord* record = records ? records->Records(AIndex) : nullptr;
  return record ? record->IDInt() : -1;
}

int RecordCount(const QString& ATable) {
  const TRecordList* records = MetadataRecords(ATable);
  return records ? int(records->Count()) : 0;
}

// An ID the table does not know is shown as its number, so that a notice still names something: an
// unknown 7 reads "7".
QString RecordCaption(const QString& ATable, int AID) {
  const TRecordList* records = MetadataRecords(ATable);
  const TRecord* record = records ? records->GetByIDInt(AID) : nullptr;
  return record ? record->Caption() : QString::number(AID);
}

} // namespace

// The message numbers are tied to handlers here, several of them to the same one. Such a shared
// handler tells its messages apart by AMessage.ID, as Response_ConvertCSAType and
// Response_RebuildResourceBlocks do, so a number moved to another handler also needs a look at
// those tests.
void TDataItem::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  // The task table takes handlers of the base class's type. The cast down from TDataItem's own
  // methods holds because the handlers are registered by, and called on, an object that is a
  // TDataItem.
  const auto add = [this](qint32 AMessageID, void (TDataItem::*AHandler)(TAgentMessage&)) {
    AddTask(AMessageID, static_cast<THandler>(AHandler));
  };
  // The item's numbers first: the first registration of a number wins.
  add(msgSaveProject, &TDataItem::Response_SaveProject);
  add(msgSaveProjectData, &TDataItem::Response_SaveProjectData);
  add(msgProjectBaseYearChanged, &TDataItem::Response_ProjectBaseYearChanged);
  add(msgProjectCSAMethodChanged, &TDataItem::Response_ProjectCSAMethodChanged);
  add(msgProjectPAMethodChanged, &TDataItem::Response_ProjectPAMethodChanged);
  add(msgCalcDifferentials, &TDataItem::Response_CalcDifferentials);
  add(msgCalcAbsoluteVolumes, &TDataItem::Response_CalcAbsoluteVolumes);
  add(msgCalcNominalValues, &TDataItem::Response_CalcNominalValues);
  add(msgCalcPriceIndices, &TDataItem::Response_CalcPriceIndices);
  add(msgCalcIndices, &TDataItem::Response_CalcIndices);
  add(msgCalcDifferentialIndices, &TDataItem::Response_CalcDifferentialIndices);
  add(msgDevelopData, &TDataItem::Response_DevelopData);
  add(msgCalcLowerFrequencies, &TDataItem::Response_CalcLowerFrequencies);
  add(msgAggregateSeries, &TDataItem::Response_AggregateSeries);
  add(msgSeriesValuesEdited, &TDataItem::Response_SeriesValuesEdited);
  add(msgInvalidateTimeSpan, &TDataItem::Response_InvalidateTimeSpan);
  add(msgConvertCSAType, &TDataItem::Response_ConvertCSAType);
  add(msgDataItemMacroTask1, &TDataItem::Response_ConvertCSAType);
  add(msgDataItemMacroTask2, &TDataItem::Response_ConvertCSAType);
  add(msgFullyConvertCSAType, &TDataItem::Response_FullyConvertCSAType);
  add(msgDataItemMacroTask3, &TDataItem::Response_CopySeriesFromItem);
  add(msgLoadResources, &TDataItem::Response_LoadResources);
  add(msgLoadExPostData, &TDataItem::Response_LoadExPostData);
  add(msgLoadCSAFactorResources, &TDataItem::Response_LoadCSAFactorResources);
  add(msgImportResourceData, &TDataItem::Response_ImportResourceData);
  add(msgImportResourceSeries, &TDataItem::Response_ImportResourceSeries);
  add(msgWriteResourcePackage, &TDataItem::Response_WriteResourcePackage);
  add(msgResourcesChanged, &TDataItem::Response_ResourcesChanged);
  add(msgUpdateResourceEditions, &TDataItem::Response_UpdateResourceEditions);
  add(msgResourceEditionChanged, &TDataItem::Response_ResourceEditionChanged);
  add(msgRemoveResourceBlock, &TDataItem::Response_RemoveResourceBlock);
  add(msgRebuildResourceBlocks, &TDataItem::Response_RebuildResourceBlocks);
  add(msgAssignResourceToItem, &TDataItem::Response_RebuildResourceBlocks);
  add(msgRemoveInvalidResources, &TDataItem::Response_RemoveInvalidResources);
  add(msgAddLocatorVersion, &TDataItem::Response_AddLocatorVersion);
  add(msgRemoveLocatorVersion, &TDataItem::Response_RemoveLocatorVersion);
  add(msgLocateResourceSeriesCode, &TDataItem::Response_LocateResourceSeriesCode);
  add(msgViewResourceSeries, &TDataItem::Response_ViewResourceSeries);
  add(msgExportTransferFile, &TDataItem::Response_ExportTransferFile);
  add(msgImportTransferFile, &TDataItem::Response_ImportTransferFile);
  // The base class comes last. Moved to the top, its handlers would take the numbers both classes
  // register, and this class's versions would not be reached.
  TItemAgent::RegisterTaskEvents();
}

// ---- helpers ----

const TTimeSpan* TDataItem::SpanOf(int AIndex) const {
  // A span the axis knows under the index comes first; otherwise the active span of the item's own
  // data stands in. The result is null when neither is there, which a caller that reads the span
  // must allow for.
  const TTimeAxis* axis = Axis();
  if (const TTimeSpan* span = axis ? axis->GetTimeSpan(AIndex) : nullptr) return span;
  const TItemTimeData* data = TD();
  return data ? data->ActiveTimeSpan() : nullptr;
}

// Callers compare this result with their own span by pointer, not by dates. A span built elsewhere
// that happens to cover the whole axis therefore does not count as the total one.
const TTimeSpan* TDataItem::TotalSpan() const {
  const TTimeAxis* axis = Axis();
  return axis ? axis->TotalSpan() : nullptr;
}

// True also when there is no time data at all. A handler that returns on true may then use TD()
// without a test of its own.
bool TDataItem::NeedsData() const {
  const TItemTimeData* data = TD();
  return !data || data->Inactive();
}

void TDataItem::ValuesChanged() {
  // Values changed by any command, a menu's or a macro's, are the project's unsaved change as
  // much as a typed one.
  if (const TSeriesPackage* package = TD() ? TD()->ActivePackage() : nullptr)
    package->EditedByUser();
  // Sent even when no package was there to be marked, so the tables refresh either way.
  MessageToGUI(msgTimeDataValuesChanged);
}

void TDataItem::Response_TimeDataValuesChanged(TAgentMessage&) {
  // Whoever computed into the item, the project holds values no save has written yet.
  ValuesChanged();
}

// ---- the project ----

void TDataItem::Response_OpenProject(TAgentMessage& AMessage) {
  // The base class opens first, then the editions are brought in line with the project now open,
  // and the GUI hears of it last, when there is something new to show.
  TItemAgent::Response_OpenProject(AMessage);
  UpdateAllEditions(QString());
  MessageToGUI(msgResourceEditionChanged);
}

// Writes the item's series into the project's data file object and leaves it there: unlike
// Response_SaveProjectData, nothing here puts that file on disk.
void TDataItem::Response_SaveProject(TAgentMessage& AMessage) {
  // The project that sent the message is the one saved, even if another is active. The active
  // project steps in only when the sender is not a project.
  const IProjectAgent* project = dynamic_cast<IProjectAgent*>(AMessage.Sender.data());
  if (!project) project = ActiveProject();
  const TItemTimeData* data = TD();
  TSeriesPackage* package =
      project && data ? data->Packages()->Packages(project->GetProjectIndex()) : nullptr;
  // The package is null whenever the project is, so testing it first also guards the call on the
  // project.
  if (!package || !project->GetDataFile()) return;
  WriteToProjectFile(package, project->GetDataFile(), project->GetTotalSpan());
}

// Saves this one item: its series go into the active project's data file, which is then written to
// disk. A missing project file, one read only in part, or a failed write gives a notice and marks
// the task faulty, so that whoever runs the task sees the failure too.
void TDataItem::Response_SaveProjectData(TAgentMessage&) {
  TProjectAgent* project = ActiveProject();
  const TItemTimeData* data = TD();
  if (!project || !data) return;
  const QString file = project->ProjectFile();
  if (!project->ProjectFileExists()) {
    FInformer->NotifyFailed(file, QStringLiteral("Project file not found."));
    FTask->SetFaulty(true);
    return;
  }
  // The items the broken-off reading did not reach would be written empty.
  if (project->PartlyRead()) {
    FInformer->NotifyFailed(
        file, QStringLiteral(
                  "The project file was read only in part (Break by user); nothing was saved."));
    FTask->SetFaulty(true);
    return;
  }
  TSeriesPackage* package = data->ActivePackage();
  if (package) WriteToProjectFile(package, project->DataFile(), project->GetTotalSpan());
  if (!project->DataFile()->SaveToFile(file, false)) {
    FInformer->NotifyFailed(file, project->DataFile()->LastError(),
                            QStringLiteral("Unable to write to project file."));
    FTask->SetFaulty(true);
  }
}

// Besides refreshing the editions, a change of the active project may call for new values. A
// project in differential mode holds no data of its own but the difference of two others, which
// may have changed since it was last active.
void TDataItem::Response_ActiveProjectChanged(TAgentMessage& AMessage) {
  TItemAgent::Response_ActiveProjectChanged(AMessage);
  UpdateAllEditions(QString());
  MessageToGUI(msgResourceEditionChanged);
  const TProjectAgent* active = ActiveProject();
  // There may be no active project after the change; the editions and the GUI have been updated by
  // then.
  if (!active) return;
  const TSlot* mode = active->Slots()->GetSlotByName(ProjectSlot::SlotDifferentialMode);
  const TSlot* baseline = active->Slots()->GetSlotByName(ProjectSlot::SlotBaselineProject);
  const TSlot* comparative = active->Slots()->GetSlotByName(ProjectSlot::SlotComparativeProject);
  // Both projects must be named, not just the mode switched on, since the difference needs its two
  // sides.
  if (mode && mode->VBoolean() && baseline && comparative && !baseline->Empty() &&
      !comparative->Empty())
    CalcDifferentialMode();
}

// Fills the active project's package with the comparative project's values minus the baseline's,
// cell by cell. All three packages belong to this item and are found by project index.
void TDataItem::CalcDifferentialMode() {
  const TProjectAgent* active = ActiveProject();
  const TItemTimeData* data = TD();
  if (!active || !data) return;
  // Gives -1 when the slot is missing or holds something other than a project; the package looked
  // up with it is tested below before any cell is written.
  const auto indexOf = [active](const QString& ASlot) {
    const TSlot* slot = active->Slots()->GetSlotByName(ASlot);
    const auto* project = slot ? dynamic_cast<const TProjectAgent*>(slot->VAgent()) : nullptr;
    return project ? project->ProjectIndex() : -1;
  };
  TSeriesPackage* target = data->Packages()->Packages(active->ProjectIndex());
  const TSeriesPackage* base =
      data->Packages()->Packages(indexOf(ProjectSlot::SlotBaselineProject));
  const TSeriesPackage* comp =
      data->Packages()->Packages(indexOf(ProjectSlot::SlotComparativeProject));
  if (!target || !base || !comp) return;
  // Series are matched by their position alone, so the three packages must list their series in
  // the same order.
  for (qsizetype s = 0; s < target->SeriesCount(); ++s) {
    TSeries* series = target->Series(s);
    const TCellView b = ViewOf(base->Series(s));
    const TCellView c = ViewOf(comp->Series(s));
    if (!series) continue;
    TCellArrays cells = series->CellArrays();
    for (int t = 0; t < cells.N; ++t) {
      // A cell counts only if both sides have a value: 103 in the comparative and 100 in the
      // baseline give 3, while a missing value on either side gives 0 marked as not valid. Without
      // that mark the 0 would read as "no difference".
      const bool ok = b.Ok(t) && c.Ok(t);
      cells.Set(t, ok ? c.At(t) - b.At(t) : 0, ok);
    }
  }
  // Computed from the other projects whenever this one becomes active: nothing to save.
  MessageToGUI(msgTimeDataValuesChanged);
}

void TDataItem::Response_ProjectBaseYearChanged(TAgentMessage& AMessage) {
  if (TItemTimeData* data = TD()) data->Response_ProjectBaseYearChanged(AMessage);
}

void TDataItem::Response_ProjectCSAMethodChanged(TAgentMessage& AMessage) {
  if (TItemTimeData* data = TD()) data->Response_ProjectCSAMethodChanged(AMessage);
}

void TDataItem::Response_ProjectPAMethodChanged(TAgentMessage& AMessage) {
  if (TItemTimeData* data = TD()) data->Response_ProjectPAMethodChanged(AMessage);
}

// ---- deriving ----

void TDataItem::DeriveSeries(TSeries* ASeries, const TTimeSpan* ATimeSpan, int APeriodIndex,
                             int ASeriesTypeToComplete, int ALevel) {
  // Derives what follows from one series. The levels add up: 1 computes the other display types of
  // the same frequency, 2 also completes a third series type, 3 also develops the other
  // frequencies. Below 1 only the rates and differences are left to do. Adjustment factors have
  // nothing derived from them.
  if (!ASeries || ASeries->DisplayType() == DisplayTypeAdjFactor) return;
  const TItemTimeData* data = TD();
  const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  // The bundles come from the active package, looked up by the series' types and not through the
  // series itself. A series of another project's package would have the active project's cells
  // derived instead.
  TCSATypeBundle* bundle = package ? package->BundleByCSAType(ASeries->CSAType()) : nullptr;
  TSeriesTypeBundle* types = bundle ? bundle->BySeriesType(ASeries->SeriesType()) : nullptr;
  TTimeAxis* axis = Axis();
  if (!bundle || !types || !axis) return;
  const int f = ASeries->Frequency();
  // Declared outside the branch below because the span pointer may refer to it until the method
  // ends.
  TTimeSpan pair(nullptr, -1, axis);
  const TTimeSpan* span = ATimeSpan;
  if (APeriodIndex != -1) {
    // A single period is widened to the pair it belongs to, starting at an even index: period 7
    // gives 7 - 1 = 6, so the span covers 6 and 7, and period 6 gives the same pair. The pair
    // takes the place of any span passed in.
    const int first = APeriodIndex - APeriodIndex % 2;
    pair.SetSpan(axis->TimeIndexToBegDate(f, first), axis->TimeIndexToEndDate(f, first + 1));
    span = &pair;
  }
  // Reached without a period and without a span from the caller: the active span of the item's
  // data serves.
  if (!span) span = data->ActiveTimeSpan();
  const TTimeSpan* total = TotalSpan();
  if (!span || !total) return;
  if (ALevel >= 1) {
    // Each case goes from the display type that holds the new values to the levels and the index.
    // The order inside a case matters, as a later step reads what an earlier one has written.
    switch (ASeries->DisplayType()) {
    case DisplayTypeIndex:
      // The levels are not taken from the index directly but from its rates, so the rates must be
      // brought up to date first.
      types->CalcRate(f, span);
      types->CalcAbsFromRate(f, span);
      break;
    case DisplayTypeRate:
      types->CalcIndexFromRate(f, span);
      types->CalcAbsFromRate(f, span);
      break;
    case DisplayTypeRateAnn:
      types->CalcIndexFromRateAnn(f, span);
      types->CalcAbsFromRateAnn(f, span);
      break;
    case DisplayTypeRateYear:
      types->CalcIndexFromRateYear(f, span);
      types->CalcAbsFromRateYear(f, span);
      break;
    case DisplayTypeDiff:
      // Levels first: the index is computed from them and would otherwise keep following the old
      // ones. The case of the yearly differences works the same way.
      types->CalcAbsFromDiff(f, span);
      types->CalcIndexFromAbs(f, span);
      break;
    case DisplayTypeAbs:
      types->CalcIndexFromAbs(f, span);
      break;
    case DisplayTypeDiffYear:
      types->CalcAbsFromDiffYear(f, span);
      types->CalcIndexFromAbs(f, span);
      break;
    // Leaves the whole method, so for these series the levels 2 and 3 and the rates and
    // differences are skipped as well.
    default:
      // Shares stand on their own.
      return;
    }
  }
  // Only items that hold nominal values, volumes and prices together have a third type to
  // complete. Callers pass -1 when nothing is to be completed, which fails the range test.
  if (ALevel >= 2 && FIsComboTimeDataType && ASeriesTypeToComplete >= SeriesTypeNominal &&
      ASeriesTypeToComplete <= SeriesTypePrice) {
    if (ASeriesTypeToComplete == SeriesTypeNominal)
      bundle->CalcNominal(f, span);
    else if (ASeriesTypeToComplete == SeriesTypeVolume)
      bundle->CalcVolume(f, span);
    else
      bundle->CalcPrice(f, span);
    // The completed type has just received new levels, so its index follows from them here; the
    // switch above dealt only with the type of the series passed in.
    bundle->BySeriesType(ASeriesTypeToComplete)->CalcIndexFromAbs(f, span);
  }
  // The rates and differences of the series types come last, once: nothing before reads them,
  // and the bundle's differentials cover those of each series type. Only where ignore-NA keeps a
  // cell's earlier value when a result is missing do the earlier ones over the span count; else a
  // load leaves them to its end.
  const bool ignoreNA = package->Settings().FIgnoreNACalc;
  const bool defer = FDeferDifferentials && !ignoreNA;
  // Completing prices or nominal values reads the volumes: they stay as they are, typed ones too.
  const bool volumesGiven = FIsComboTimeDataType && (ASeriesTypeToComplete == SeriesTypeNominal ||
                                                     ASeriesTypeToComplete == SeriesTypePrice);
  if (ALevel >= 3)
    bundle->CalcDevelopFrequency(f, span, !defer && (span == total || ignoreNA), volumesGiven);
  if (defer) {
    // A bundle goes on the list once, however many series of it are derived in a load, so the end
    // of the load computes it once. LoadResourceSeries empties the list.
    if (std::find(FPendingDifferentials.begin(), FPendingDifferentials.end(), bundle) ==
        FPendingDifferentials.end())
      FPendingDifferentials.push_back(bundle);
    return;
  }
  // Over the total span at level 3, the development above has already computed the rates and
  // differences, so they are not run twice. A shorter span, or a lower level, gets them here, over
  // the whole axis, since a changed cell also affects the rates of periods after the span.
  if (ALevel < 3 || span != total) bundle->CalcDifferentials(total);
}

// ---- reading and writing resources ----

TSeries* TDataItem::TransferBlockSeries(TResourceBlock* ABlock, const TTimeSpan* ATimeSpan,
                                        bool AWrite, bool& ATransferred, bool* AWholeWindow) {
  // Shared by reading and writing. The outcome lies in two results: the flag tells whether data
  // moved, and the returned series may be set even though none did. Clearing both flags first lets
  // the early returns leave them as they are.
  ATransferred = false;
  if (AWholeWindow) *AWholeWindow = false;
  if (!ABlock || !ABlock->Usable()) return nullptr;
  TResourceAgent* resource = ABlock->ResourceAgent();
  // Named only in a notice of a skipped transfer: most transfers go through.
  const auto link = [ABlock, resource] {
    // A block of a nameless locator is named by its resource and series code.
    QString caption = ABlock->Caption();
    if (caption.isEmpty())
      caption = (resource ? resource->Name() : ABlock->ResourceID()) +
                (ABlock->SeriesCode().isEmpty()
                     ? QString()
                     : QStringLiteral(" (") + ABlock->SeriesCode() + QLatin1Char(')'));
    return QStringLiteral("Resource link: ") + caption;
  };
  TSeries* series = ABlock->Series();
  if (!series) {
    FInformer->NotifySkipped(link(), QStringLiteral("Series is not defined for this item."));
    return nullptr;
  }
  if (!resource) {
    FInformer->NotifySkipped(link(), QStringLiteral("Resource does not exist."));
    // The series goes back although nothing was transferred. ReadBlockSeries accepts this case, so
    // a load can still derive from the values the series already holds.
    return series;
  }
  // Without a span the block's own window: the project's edition splits history from forecast.
  TTimeSpan window(nullptr, -1, Axis());
  window.SetSpan(ABlock->StartDate(), ABlock->FinishDate());
  const TTimeSpan* span = ATimeSpan ? ATimeSpan : &window;
  // Judged only when the block's own window is used, and in periods of the series' frequency
  // rather than in dates. DerivedWhenRead relies on the answer to know that the read covered the
  // whole axis.
  if (AWholeWindow && !ATimeSpan) {
    const TTimeSpan* total = TotalSpan();
    const int f = series->Frequency();
    *AWholeWindow = total && window.BegIndex(f) == total->BegIndex(f) &&
                    window.EndIndex(f) == total->EndIndex(f);
  }
  const QString error = AWrite ? resource->WriteSeries(series, ABlock, span)
                               : resource->ReadSeries(series, ABlock, span);
  // A failed transfer stops before rebasing and deriving, so nothing is computed from a read that
  // did not succeed, and the null result keeps the series out of the load's final derivation.
  if (IsError(error)) {
    FInformer->NotifySkipped(link(), error);
    return nullptr;
  }
  ATransferred = true;
  const TItemTimeData* data = TD();
  // Set while the resource reads from a named file in place of its edition, as in
  // Response_ImportResourceData. The notice then names the file the values really came from.
  const QString read = AWrite ? QString() : resource->ReadFile();
  FInformer->NotifyDone(QStringLiteral("File: ") + (read.isEmpty() ? ABlock->ResourceFile() : read),
                        QStringLiteral("Data: ") +
                            data->OperationStamp(ABlock->CSATypeID(), nullptr, ABlock->Frequency(),
                                                 ABlock->SeriesTypeID(), ABlock->DisplayTypeID()));
  // Writing leaves the item's values as they were, so there is nothing to rebase or derive, and
  // the project gets no unsaved change.
  if (AWrite) return series;
  const TVersionBlock* version = ABlock->Version();
  // An index read from the resource stands on the version's base year, while the series keeps its
  // own. With 2010 in the version and 2015 in the series, the values read are rebased to 2015
  // before anything is derived from them.
  if (series->DisplayType() == DisplayTypeIndex && version &&
      series->BaseYear() != version->BaseYear()) {
    // A failed rebase is only reported: the values stay as read, and the derivation goes on with
    // them.
    const QString rebaseError = series->Rebase(series->BaseYear(), span);
    if (IsError(rebaseError))
      FInformer->NotifySkipped(link(), rebaseError);
    else
      FInformer->NotifyFree(data->OperationStamp(ABlock->CSATypeID(), nullptr, -1,
                                                 ABlock->SeriesTypeID(), ABlock->DisplayTypeID()) +
                            QStringLiteral(" rebased from year ") +
                            QString::number(version->BaseYear()) + QStringLiteral(" to year ") +
                            QString::number(series->BaseYear()));
  }
  // Level 1 only: the other display types of the frequency just read. Completing a third series
  // type has to wait until LoadResourceSeries has read all the blocks.
  DeriveSeries(series, span, -1, -1, 1);
  // In a load the rates and differences of every frequency come at its end, once.
  const TSeriesPackage* package = data->ActivePackage();
  const TCSATypeBundle* bundle = package ? package->BundleByCSAType(series->CSAType()) : nullptr;
  // DeriveSeries has just listed the bundle if its rates and differences are put off, so finding
  // it here means the load's end will compute them. Outside a load, or with ignore-NA on, it is
  // not listed and they are computed now.
  const bool atEnd = bundle && std::find(FPendingDifferentials.begin(), FPendingDifferentials.end(),
                                         bundle) != FPendingDifferentials.end();
  series->CalcLowerFrequencies(TotalSpan(), !atEnd);
  ValuesChanged();
  return series;
}

// Tells LoadResourceSeries whether it may leave out the last derivation. A false answer costs only
// a repeated calculation, but a wrong true would leave cells without their values, so any doubt
// must end in false.
bool TDataItem::DerivedWhenRead(const TSeries* ASeries, const TResourceBlock* ABlock,
                                const TTimeSpan* ATimeSpan, const TTimeSpan* ASpan, int AReads,
                                bool AWholeWindow) const {
  // Levels read over the whole axis derived their index and lower frequencies (with their indices)
  // over it as they were read, their rates and differences left to the load's end: deriving the one
  // series read again over the whole axis would compute the same cells once more.
  const TTimeSpan* total = TotalSpan();
  if (AReads != 1 || !ASeries || !ABlock || !total || ASpan != total ||
      ASeries->DisplayType() != DisplayTypeAbs)
    return false;
  // The block's window, as the read took it, covers the same periods of the series.
  if (!ATimeSpan && !AWholeWindow) return false;
  const TItemTimeData* data = TD();
  const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  if (!package || package->Settings().FTimeDataType == 1) return false;
  // Leaving out the derivation counts on the load's end for the rates and differences, hence the
  // bundle must be on the pending list.
  const TCSATypeBundle* bundle = package->BundleByCSAType(ASeries->CSAType());
  return bundle && std::find(FPendingDifferentials.begin(), FPendingDifferentials.end(), bundle) !=
                       FPendingDifferentials.end();
}

TSeries* TDataItem::ReadBlockSeries(TResourceBlock* ABlock, const TTimeSpan* ATimeSpan,
                                    bool* AWholeWindow) {
  bool read = false;
  // With a null block the transfer gives no series, and the test below then ends before it asks
  // the block for its resource. Response_ImportResourceSeries can therefore pass on whatever
  // Block() finds.
  TSeries* series = TransferBlockSeries(ABlock, ATimeSpan, false, read, AWholeWindow);
  // A series whose resource is gone comes back unread; a failed read gives none.
  return read || (series && !ABlock->ResourceAgent()) ? series : nullptr;
}

// Success is read from the flag and not from the returned series, which is also set when the
// resource does not exist.
bool TDataItem::WriteBlockSeries(TResourceBlock* ABlock, const TTimeSpan* ATimeSpan) {
  bool written = false;
  TransferBlockSeries(ABlock, ATimeSpan, true, written);
  return written;
}

// Works in three stages: it reads the matching blocks, derives across series types and frequencies
// from what they gave, and computes the rates and differences once at the end. An empty resource
// ID takes the blocks of every resource, and a time span ID of -1 those of every span.
void TDataItem::LoadResourceSeries(const QString& AResourceID, int ACSAType,
                                   const TTimeSpan* ATimeSpan, int ATimeSpanID) {
  TResourceBlockList* blocks = ResourceBlocks();
  if (!blocks || blocks->Count() == 0) return;
  int spanIndex = ATimeSpanID;
  bool spanTaken = false;
  // Indexed by series type ID. The type filter in the loop lets through only nominal to price, or
  // the item's default type, so those IDs must stay within 0 to 3.
  TSeries* read[4] = {nullptr, nullptr, nullptr, nullptr};
  TSeries* last = nullptr;
  const TResourceBlock* lastBlock = nullptr;
  bool lastWhole = false;
  int reads = 0;
  bool lastRead = false;
  // Every derivation of the load leaves the rates and differences to its end, computed once.
  FDeferDifferentials = true;
  // Runs on every way out, the early returns included, so the switch cannot stay on for later
  // edits. The object declared after it, which puts off the levels, is destroyed before it, so
  // that object's scope has ended when these calculations start.
  const auto flush = qScopeGuard([this] {
    FDeferDifferentials = false;
    // The list is emptied before the calculations start, so the next load begins with none of this
    // one's bundles.
    const std::vector<TCSATypeBundle*> pending = std::exchange(FPendingDifferentials, {});
    const TTimeSpan* total = TotalSpan();
    for (TCSATypeBundle* bundle : pending)
      if (total) bundle->CalcDifferentials(total);
  });
  // So are the indices and lower frequencies of the levels read: they run when first read, many
  // items side by side.
  const TSeries::TLevelsPutOff levelsPutOff;
  for (int i = 0; i < blocks->Count(); ++i) {
    TResourceBlock* block = blocks->GetResourceBlock(i);
    if (!block) continue;
    // Tested before the filters: a block without a resource is reported whatever CSA type or span
    // was asked for.
    if (block->ResourceID().isEmpty()) {
      FInformer->NotifySkippedCompact(block->Name(), QStringLiteral("Resource is undefined"),
                                      QString());
      continue;
    }
    if ((!AResourceID.isEmpty() && block->ResourceID() != AResourceID) ||
        block->CSATypeID() != ACSAType)
      continue;
    // With any span allowed, the blocks decide which span is derived afterwards. Blocks of spans 1
    // and 1 give 1; spans 1 and 2 differ and give 0. A block counts here even if the type test
    // further down passes over it.
    if (ATimeSpanID == -1) {
      if (!spanTaken) {
        spanIndex = block->TimeSpanID();
        spanTaken = true;
      } else if (spanIndex != block->TimeSpanID()) {
        spanIndex = 0;
      }
    } else if (block->TimeSpanID() != ATimeSpanID) {
      // With a span given, blocks of other spans are left alone without a notice, since another
      // call may be the one for them.
      continue;
    }
    // A combined item takes nominal values, volumes and prices; any other item takes only its own
    // default type.
    const int type = block->SeriesTypeID();
    if (FIsComboTimeDataType ? (type < SeriesTypeNominal || type > SeriesTypePrice)
                             : type != DefSeriesType())
      continue;
    bool whole = false;
    last = ReadBlockSeries(block, ATimeSpan, &whole);
    lastRead = last != nullptr;
    if (!last) {
      FInformer->NotifySkippedCompact(block->Name(), QStringLiteral("Invalid series"), QString());
      continue;
    }
    // A later block of the same series type replaces the earlier one here. The values of both have
    // been read by then; only the starting point of the derivation changes.
    read[type] = last;
    lastBlock = block;
    lastWhole = whole;
    ++reads;
  }
  if (!lastRead) return;
  // The caller's span wins. Otherwise it is the span found from the blocks, or the one asked for,
  // with the fallback of SpanOf.
  const TTimeSpan* span = ATimeSpan ? ATimeSpan : SpanOf(spanIndex);
  // The blocks let through share one series type, so a single derivation, starting from the series
  // read last, covers the item.
  if (!FIsComboTimeDataType) {
    if (!DerivedWhenRead(last, lastBlock, ATimeSpan, span, reads, lastWhole))
      DeriveSeries(last, span, -1, -1, 3);
    return;
  }
  // Two types read are enough to complete the third. With nominal values and volumes, say, the
  // prices are computed and everything is then developed to the other frequencies.
  TSeries* nominal = read[SeriesTypeNominal];
  TSeries* volume = read[SeriesTypeVolume];
  TSeries* price = read[SeriesTypePrice];
  if (nominal && volume) DeriveSeries(nominal, span, -1, SeriesTypePrice, 3);
  if (nominal && price) DeriveSeries(nominal, span, -1, SeriesTypeVolume, 3);
  if (volume && price) DeriveSeries(volume, span, -1, SeriesTypeNominal, 3);
  // Nominal values alone are developed with nothing to complete. Volumes or prices alone get no
  // more than their reading already derived.
  if (nominal && !volume && !price) DeriveSeries(nominal, span, -1, -1, 3);
}

// An empty resource ID is no wildcard here, unlike in LoadResourceSeries: the IDs are compared as
// they stand.
void TDataItem::WriteResourceSeries(const QString& AResourceID, const TTimeSpan* ATimeSpan) {
  TResourceBlockList* blocks = ResourceBlocks();
  for (int i = 0; blocks && i < blocks->Count(); ++i)
    if (TResourceBlock* block = blocks->GetResourceBlock(i);
        block && block->ResourceID() == AResourceID)
      WriteBlockSeries(block, ATimeSpan);
}

void TDataItem::Response_LoadResources(TAgentMessage& AMessage) {
  // Every item of a project takes this message, one package for all of them: the IDs of the code
  // tables are read once per package, and each item of it takes them as they were (a load changes
  // no code table). Outside a package each call reads them itself.
  static int codesPackage = -1;
  static std::vector<int> spanIDs;
  static std::vector<int> csaTypeIDs;
  const TMessageCenter& center = MessageCenter();
  // Only while messages are being dispatched does a package number mean anything. The -1 otherwise
  // makes the test below read the tables again on every call.
  const int package = center.Dispatching() ? center.DonePackageCounter() : -1;
  if (package < 0 || package != codesPackage) {
    const auto readIDs = [](const TRecordList* ARecords, std::vector<int>& AIDs) {
      // Filled with -1 first, so that a position without a record keeps its place and the
      // positions after it still match the message's options.
      AIDs.assign(ARecords ? std::size_t(ARecords->Count()) : 0, -1);
      for (std::size_t k = 0; k < AIDs.size(); ++k)
        if (const TRecord* record = ARecords->Records(qsizetype(k))) AIDs[k] = record->IDInt();
    };
    readIDs(MetadataRecords(QStringLiteral("TimeSpan")), spanIDs);
    readIDs(MetadataRecords(QStringLiteral("CSAType")), csaTypeIDs);
    codesPackage = package;
  }
  const int spanCount = int(spanIDs.size());
  const int csaCount = int(csaTypeIDs.size());
  // The CSA types and time spans of the blocks, looked at once: a pair that no block is for reads
  // nothing. A block without a resource is reported by every pair, so then each pair goes through.
  std::vector<std::pair<int, int>> pairs;
  bool everyPair = false;
  const TResourceBlockList* blocks = ResourceBlocks();
  for (int k = 0; blocks && k < blocks->Count() && !everyPair; ++k) {
    const TResourceBlock* block = blocks->GetResourceBlock(k);
    if (!block) continue;
    // One block without a resource settles the matter, and the loop ends: from then on no pair may
    // be left out.
    everyPair = block->ResourceID().isEmpty();
    pairs.emplace_back(block->CSATypeID(), block->TimeSpanID());
  }
  // Answers whether a call for this pair could read or report anything. With blocks for the pairs
  // (0, 1) and (2, 1) only two of all the calls below are made.
  const auto wanted = [&](int ACSAType, int ASpan) {
    return everyPair ||
           std::any_of(pairs.begin(), pairs.end(), [&](const std::pair<int, int>& APair) {
             return APair.first == ACSAType && (ASpan == -1 || APair.second == ASpan);
           });
  };
  std::vector<int> csaIDs(std::size_t(csaCount), -1);
  for (int j = 0; j < csaCount; ++j)
    if (AMessage.Option1 == -1 || AMessage.Option1 == j)
      csaIDs[std::size_t(j)] = csaTypeIDs[std::size_t(j)];
  // Option2 picks a time span and Option1 a CSA type by their position in the code table, not by
  // ID, and -1 means all of them. Every pair is a load of its own, with its own derivation at the
  // end.
  for (int i = 0; i < spanCount; ++i) {
    if (AMessage.Option2 != -1 && AMessage.Option2 != i) continue;
    const int span = spanIDs[std::size_t(i)];
    for (int j = 0; j < csaCount; ++j) {
      if (AMessage.Option1 != -1 && AMessage.Option1 != j) continue;
      const int csaType = csaIDs[std::size_t(j)];
      if (wanted(csaType, span)) LoadResourceSeries(QString(), csaType, nullptr, span);
    }
  }
}

// Reads only blocks with time span ID 1, and only the two CSA types named here. Option1 holds a
// CSA type ID, not a table position as in Response_LoadResources; an ID other than these two reads
// nothing.
void TDataItem::Response_LoadExPostData(TAgentMessage& AMessage) {
  if (AMessage.Option1 == -1 || AMessage.Option1 == CSATypeUnadjusted)
    LoadResourceSeries(QString(), CSATypeUnadjusted, nullptr, 1);
  if (AMessage.Option1 == -1 || AMessage.Option1 == CSATypeFull)
    LoadResourceSeries(QString(), CSATypeFull, nullptr, 1);
}

// The factors are read block by block, outside a load, so nothing is put off to an end.
// DeriveSeries returns at once for them, while their lower frequencies are still computed by the
// transfer.
void TDataItem::Response_LoadCSAFactorResources(TAgentMessage&) {
  TResourceBlockList* blocks = ResourceBlocks();
  for (int i = 0; blocks && i < blocks->Count(); ++i)
    if (TResourceBlock* block = blocks->GetResourceBlock(i);
        block && block->DisplayTypeID() == DisplayTypeAdjFactor)
      ReadBlockSeries(block, nullptr);
}

void TDataItem::Response_ImportResourceData(TAgentMessage& AMessage) {
  // Null when the message carries no span; each block is then read over its own window.
  const auto* span = dynamic_cast<const TTimeSpan*>(AMessage.Tag);
  // Text2 names a file that holds the resource's series in place of its edition: what a model
  // program wrote.
  TResourceManager* resources = TResourceManager::Instance();
  TResourceAgent* resource = !AMessage.Text2.isEmpty() && resources
                                 ? resources->GetResourceAgentByID(AMessage.Text1)
                                 : nullptr;
  // The file stays set on the resource, which other readers share, so the guard below takes it
  // back however the import ends. Otherwise later loads would go on reading that file instead of
  // the edition.
  if (resource) resource->SetReadFile(AMessage.Text2);
  const auto readEdition = qScopeGuard([resource] {
    if (resource) resource->SetReadFile(QString());
  });
  // Runs over the IDs from unadjusted to full, which must therefore follow one another without a
  // gap. Option2 is the time span ID and is passed on, with -1 for any.
  for (int csa = CSATypeUnadjusted; csa <= CSATypeFull; ++csa)
    if (AMessage.Option1 == -1 || AMessage.Option1 == csa)
      LoadResourceSeries(AMessage.Text1, csa, span, AMessage.Option2);
}

void TDataItem::Response_ImportResourceSeries(TAgentMessage& AMessage) {
  const TTimeAxis* axis = Axis();
  ReadBlockSeries(Block(AMessage.Option1), axis ? axis->GetTimeSpan(AMessage.Option2) : nullptr);
}

void TDataItem::Response_WriteResourcePackage(TAgentMessage& AMessage) {
  // A tag that is not a time span gives null, and each block is then written over its own window.
  WriteResourceSeries(AMessage.Text1, dynamic_cast<const TTimeSpan*>(AMessage.Tag));
}

// ---- blocks and locators ----

void TDataItem::Response_ResourcesChanged(TAgentMessage&) {
  RefreshActiveLocators();
}

void TDataItem::Response_UpdateResourceEditions(TAgentMessage& AMessage) {
  UpdateAllEditions(AMessage.Text1);
}

void TDataItem::Response_ResourceEditionChanged(TAgentMessage& AMessage) {
  const TProjectAgent* active = ActiveProject();
  // Editions belong to the active project's view of the resources, so the same message from
  // another project is left unanswered here.
  if (!active || AMessage.Sender.data() != active) return;
  UpdateAllEditions(AMessage.Text1);
  MessageToGUI(msgResourceEditionChanged, 0, 0, nullptr, AMessage.Text1);
}

// Takes a resource's blocks out of the item together with their locators. The slots shown for the
// blocks come down first and are built anew at the end from the blocks that remain.
void TDataItem::Response_RemoveResourceBlock(TAgentMessage& AMessage) {
  TResourceBlockList* blocks = ResourceBlocks();
  TSlot* active = Slot(QStringLiteral("Series Locators"));
  if (!blocks || !active) return;
  RemoveBlockSlots();
  // The locators of the blocks leave the active ones too, so that the next build agrees.
  QStringList entries = ValueTextToEntries(active->Value());
  // The locator IDs are read from the blocks, so this has to happen before the blocks themselves
  // are removed.
  for (int i = 0; i < blocks->Count(); ++i)
    if (const TResourceBlock* block = blocks->GetResourceBlock(i);
        block && block->ResourceID() == AMessage.Text1)
      entries.removeAll(block->SeriesLocatorID());
  blocks->RemoveResource(AMessage.Text1);
  // With the slot's logic off, the new value is stored without the reactions a changed locator
  // list would set off; the method does the rebuilding itself.
  active->LogicOff();
  active->SetValue(EntriesToValueText(entries));
  active->LogicOn();
  RebuildBlockSlots();
}

void TDataItem::Response_RebuildResourceBlocks(TAgentMessage& AMessage) {
  // Two messages end here. A rebuild makes the blocks anew and then their slots, while an assigned
  // resource needs only the slots.
  if (AMessage.ID == msgRebuildResourceBlocks) {
    RemoveBlockSlots();
    if (TResourceBlockList* blocks = ResourceBlocks()) blocks->BuildBlocks();
  }
  RebuildBlockSlots();
}

void TDataItem::Response_RemoveInvalidResources(TAgentMessage&) {
  TResourceBlockList* blocks = ResourceBlocks();
  TSlot* active = Slot(QStringLiteral("Series Locators"));
  if (!blocks || !active) return;
  RemoveBlockSlots();
  QStringList entries = ValueTextToEntries(active->Value());
  // Same order as in Response_RemoveResourceBlock: the locator IDs are collected while the blocks
  // that hold them still exist.
  for (int i = 0; i < blocks->Count(); ++i)
    if (const TResourceBlock* block = blocks->GetResourceBlock(i);
        block && block->ResourceID().isEmpty())
      entries.removeAll(block->SeriesLocatorID());
  blocks->RemoveInvalidBlocks();
  active->LogicOff();
  active->SetValue(EntriesToValueText(entries));
  active->LogicOn();
  RebuildBlockSlots();
}

void TDataItem::Response_AddLocatorVersion(TAgentMessage& AMessage) {
  if (TResourceBlock* block = Block(AMessage.Option1)) block->AddSeriesLocatorVersion();
}

void TDataItem::Response_RemoveLocatorVersion(TAgentMessage& AMessage) {
  if (TResourceBlock* block = Block(AMessage.Option1)) block->RemoveSeriesLocatorVersion();
}

void TDataItem::Response_LocateResourceSeriesCode(TAgentMessage& AMessage) {
  TResourceBlock* block = Block(AMessage.Option1);
  if (!block || block->LocateResourceSeries()) return;
  // Only a request from the GUI gets the dialog. A macro or another agent would otherwise be held
  // up by a window waiting for an answer.
  if (!GUI() || AMessage.Sender.data() != GUI()) return;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Inform(QStringLiteral("Information"),
                QStringLiteral("Unable to locate series code: ") + block->SeriesCode());
}

void TDataItem::Response_ViewResourceSeries(TAgentMessage& AMessage) {
  TResourceBlock* block = Block(AMessage.Option1);
  if (!block) return;
  // The area is refreshed before its sheet name and range are read, so that the view opens where
  // the series is now.
  block->Area()->Refresh();
  ShowExcelRange(block->ResourceFile(), block->Area()->SheetName(), block->Area()->Range());
}

// Makes a new locator record for this item, lets the defaults tool fill it, has it named, and
// enters its ID among the active locators. The order counts, since the name is updated from the
// filled record.
void TDataItem::Response_AddSlotBlock(TAgentMessage& AMessage) {
  TSlot* active = Slot(QStringLiteral("Series Locators"));
  TRecordList* locators = MetadataRecords(QStringLiteral("SeriesLocator"));
  IRecordStore* store = locators ? locators->Proxy() : nullptr;
  if (!active || !store) return;
  TRecord* record = nullptr;
  QString error;
  // A store that makes no record ends the method here; a notice follows only if it gave a reason.
  if (!store->MakeRecord(nullptr, record, error) || !record) {
    if (!error.isEmpty()) FInformer->NotifyFailed(QStringLiteral("SeriesLocator"), error);
    return;
  }
  record->SetValuesByName(SeriesLocatorField::Version, 1);
  record->SetValuesByName(SeriesLocatorField::ItemID, ID());
  // The tool supplies the preset, and the callback turns it into the record's encoded values
  // through a registry of its own, so the tool needs no knowledge of the encoding.
  if (IDefaultTool* defaults = Services().DefaultTool)
    defaults->ConfigureSeriesLocatorRecord(record, this, [](const TSeriesLocatorPreset& APreset) {
      TSeriesLocatorRegistry registry;
      registry.Encode(APreset.TimeSpan, APreset.CSAType, APreset.SeriesType, APreset.DisplayType,
                      APreset.ScalingFactor, QString(), APreset.SheetName, APreset.Column,
                      APreset.ColShift, APreset.Row, APreset.RowShift);
      return registry.Values();
    });
  if (const TResourceManager* resources = TResourceManager::Instance())
    resources->UpdateSeriesLocatorName(record);
  QStringList entries = ValueTextToEntries(active->Value());
  // An index within the list puts the new locator before that entry, and any other puts it at the
  // end. With three entries, 1 makes it the second, while -1 or 3 makes it the last.
  const int at = AMessage.Option1 >= 0 && AMessage.Option1 < entries.size() ? AMessage.Option1
                                                                            : int(entries.size());
  entries.insert(at, record->ID());
  // The slot's logic stays on here, unlike in the removals above, so the change is handled as any
  // edit of the active locators would be.
  active->SetValue(EntriesToValueText(entries));
}

// Option1 names one entry by its index. Outside the list, as with -1, it stands for all active
// locators.
void TDataItem::Response_DeleteSlotBlock(TAgentMessage& AMessage) {
  TSlot* active = Slot(QStringLiteral("Series Locators"));
  TRecordList* locators = MetadataRecords(QStringLiteral("SeriesLocator"));
  IRecordStore* store = locators ? locators->Proxy() : nullptr;
  if (!active || !store) return;
  QStringList entries = ValueTextToEntries(active->Value());
  const IUserAgent* user = Services().UserAgent;
  // A locator the user may not write stays, in the table and among the active ones.
  const auto erase = [&](const QString& AID) {
    // An ID without a record counts as erased: there is nothing to protect, and the stale entry
    // leaves the list.
    const TRecord* record = locators->GetByID(AID);
    // Without a user agent no permission can be shown, so the record stays.
    if (record && (!user || !user->CanWriteRecord(record))) {
      FInformer->NotifyFailed(record->Caption(),
                              QStringLiteral("No permission to delete the series locator."));
      return false;
    }
    QString text;
    if (record) store->EraseRecord(AID, text);
    return true;
  };
  if (AMessage.Option1 >= 0 && AMessage.Option1 < entries.size()) {
    if (erase(entries.at(AMessage.Option1))) entries.removeAt(AMessage.Option1);
  } else {
    // The question is put only if the message does not come from an agent, since an agent's own
    // work should not stop for it. Any answer but the first leaves everything in place.
    if (!AgentOf(AMessage.Sender.data())) {
      TModalDialog& dialog = ModalDialog();
      dialog.Clear();
      dialog.Text().Add(QStringLiteral("Really delete all active series locators?"));
      dialog.TextYes().Add(QStringLiteral("Yes, delete them all."));
      dialog.TextNo().Add(QStringLiteral("No, keep them."));
      if (dialog.Ask(QStringLiteral("Confirmation"), QString()) != drFirst) return;
    }
    // The locators that could not be erased are gathered in a second list, as removing entries
    // from the list being walked would upset the loop.
    QStringList kept;
    for (const QString& id : std::as_const(entries))
      if (!erase(id)) kept << id;
    entries = kept;
  }
  active->SetValue(EntriesToValueText(entries));
}

void TDataItem::Response_RecordModified(TAgentMessage& AMessage) {
  TItemAgent::Response_RecordModified(AMessage);
  const auto* store = dynamic_cast<const IRecordStore*>(AMessage.Sender.data());
  if (!store || !FDefinition) return;
  const QString table = store->GetTableName();
  // Two records shape the item: its own definition and the activity that definition refers to. A
  // change to either builds the item anew, and changes to other records are left to the base
  // class.
  const bool own = table == QLatin1String("DataItem") && AMessage.Text1 == FDefinition->ID();
  const bool activity = table == QLatin1String("Activity") &&
                        AMessage.Text1 == FDefinition->StrValuesByName(DataItemField::ActivityID);
  if (own || activity) Build();
}

void TDataItem::Response_ModifiedChanged(TAgentMessage& AMessage) {
  const auto* store = dynamic_cast<const IRecordStore*>(AMessage.Sender.data());
  // Only changes in the table of series locators matter to the item's view, so those of other
  // tables stop here.
  if (store && store->GetTableName() == QLatin1String("SeriesLocator")) ForwardToGUI(AMessage);
}

// ---- calculations ----

void TDataItem::Response_CalcDifferentials(TAgentMessage&) {
  // Also covers a missing TD(), which the next line uses without a test. The handlers below that
  // start the same way depend on it too.
  if (NeedsData()) return;
  if (TCSATypeBundle* bundle = TD()->ActiveCSABundle(-1)) bundle->CalcDifferentials(TotalSpan());
  ValuesChanged();
}

void TDataItem::Response_CalcAbsoluteVolumes(TAgentMessage&) {
  if (NeedsData()) return;
  if (TCSATypeBundle* bundle = TD()->ActiveCSABundle(-1))
    bundle->CalcVolumeAbs_ChainLinked(-1, TotalSpan());
  ValuesChanged();
}

void TDataItem::Response_CalcNominalValues(TAgentMessage&) {
  if (NeedsData()) return;
  if (TCSATypeBundle* bundle = TD()->ActiveCSABundle(-1)) bundle->CalcNominal(-1, SpanOf(2));
  ValuesChanged();
}

// Option1 chooses the span and Option2 the frequency, where -1 means all frequencies, as the
// notice says.
void TDataItem::Response_CalcPriceIndices(TAgentMessage& AMessage) {
  if (NeedsData()) return;
  if (TCSATypeBundle* bundle = TD()->ActiveCSABundle(-1))
    bundle->CalcPrice(AMessage.Option2, SpanOf(AMessage.Option1));
  FInformer->NotifyDone(AMessage.Option2 == -1
                            ? QStringLiteral("Frequency: All")
                            : QStringLiteral("Frequency: ") +
                                  RecordCaption(QStringLiteral("Frequency"), AMessage.Option2));
  ValuesChanged();
}

void TDataItem::Response_CalcIndices(TAgentMessage&) {
  TCSATypeBundle* bundle = TD() ? TD()->ActiveCSABundle(-1) : nullptr;
  TSeriesTypeBundle* types =
      bundle ? bundle->BySeriesType(FIsComboTimeDataType ? SeriesTypeVolume : DefSeriesType())
             : nullptr;
  // The test of the bundle comes first in the condition because it also guards TD(): without data
  // there is no bundle. The loop climbs from years to the active frequency, so those constants
  // must rise in steps of one.
  for (int f = FrequencyYear; types && f <= TD()->ActiveFrequency(); ++f)
    types->CalcIndexFromAbs(f, TotalSpan());
  ValuesChanged();
}

void TDataItem::Response_CalcDifferentialIndices(TAgentMessage& AMessage) {
  if (NeedsData()) return;
  TCSATypeBundle* bundle = TD()->ActiveCSABundle(-1);
  if (!bundle) return;
  const int frequency = AMessage.Option1 == -1 ? TD()->ActiveFrequency() : AMessage.Option1;
  // The split writes new levels into the higher frequency, so it has to come before the rates and
  // indices that are computed from them.
  if (!FIsComboTimeDataType) SplitFirstForecastPeriod(bundle, frequency, DefSeriesType());
  bundle->CalcDifferentials(SpanOf(2));
  bundle->CalcIndices(SpanOf(2));
  ValuesChanged();
}

// Shares out a low-frequency value when the forecast begins inside its period. The subperiods
// before the forecast keep their values, and the rest of the total is spread evenly over the
// forecast ones. This makes the subperiods add up to the low-frequency value again.
void TDataItem::SplitFirstForecastPeriod(TCSATypeBundle* ABundle, int AFrequency, int ASeriesType) {
  const TTimeAxis* axis = Axis();
  const TTimeSpan* exAnte = axis ? axis->ExAnteSpan() : nullptr;
  TSeriesTypeBundle* types = ABundle ? ABundle->BySeriesType(ASeriesType) : nullptr;
  // A higher frequency must exist to receive the parts, so months, having none above them here,
  // are ruled out.
  if (!exAnte || !types || !types->Abs() || AFrequency < FrequencyYear ||
      AFrequency >= FrequencyMonth)
    return;
  TSeries* low = types->Abs()->ByFrequency(AFrequency);
  TSeries* high = types->Abs()->ByFrequency(AFrequency + 1);
  if (!low || !high) return;
  TSeriesCell cell = low->Cells(exAnte->BegIndex(AFrequency));
  // Nothing to split without a value, or when the forecast starts exactly with the period and no
  // subperiod is known yet.
  if (cell.Invalid() || cell.Date() == exAnte->BegDate()) return;
  const int m = FrequencyMultiplier(AFrequency + 1, AFrequency);
  // The period covers the subperiods i to i + m - 1, and b is the first forecast one. With i = 8,
  // m = 4 and b = 10, subperiods 8 and 9 are known, and 10 and 11 are filled.
  const int i = axis->DateToTimeIndex(AFrequency + 1, cell.Date());
  const int b = exAnte->BegIndex(AFrequency + 1);
  // A stock's value stands for the average of its subperiods, so it is multiplied up to a total
  // first: 25 over four subperiods gives 100. Known values of 20 and 24 then leave 56.
  double value = cell.Value() * (FIsItemTypeStock ? m : 1);
  for (int k = i; k < i + m; ++k)
    if (k < b)
      if (const TSeriesCell sub = high->Cells(k); sub.Valid()) value -= sub.Value();
  // In the example 56 / (8 + 4 - 10) gives 28 for each of the two. The divisor cannot be zero
  // where it is used, since a k that is at least b and below i + m exists only if b is below i +
  // m.
  for (int k = i; k < i + m; ++k)
    if (k >= b) high->Cells(k).SetValue(value / (i + m - b));
}

void TDataItem::Response_DevelopData(TAgentMessage& AMessage) {
  if (NeedsData()) return;
  const TRecordList* csaTypes = MetadataRecords(QStringLiteral("CSAType"));
  const TRecordList* frequencies = MetadataRecords(QStringLiteral("Frequency"));
  // An Option2 that is no ID of the code table, such as -1, falls back to the active CSA type. An
  // unknown frequency in Text1 falls back to the active one in the same way.
  const int csaType =
      csaTypes && csaTypes->GetByIDInt(AMessage.Option2) ? AMessage.Option2 : TD()->ActiveCSAType();
  const TRecord* frequency = frequencies ? frequencies->GetByID(AMessage.Text1) : nullptr;
  const TTimeSpan* span = SpanOf(AMessage.Option1);
  if (TCSATypeBundle* bundle = TD()->ActiveCSABundle(csaType))
    bundle->CalcDevelopFrequency(frequency ? frequency->IDInt() : TD()->ActiveFrequency(), span);
  FInformer->NotifyDone(TTimeData::ProcessText(span));
  ValuesChanged();
}

// A key may leave parts open, each marked by 255. They are filled from the item's default series
// type, the levels, and the active frequency and CSA type, or quarters and unadjusted without
// data. The complete key is handed back even if no series is found, so a notice can show what was
// looked for.
TSeries* TDataItem::ResolveSeries(const TItemTimeData* AData, const QString& AKey,
                                  int& AResolvedSeriesType, QString& AResolvedKey) const {
  const TSeriesPackage* package = AData ? AData->ActivePackage() : nullptr;
  int seriesType = TSeries::KeyToSeriesType(AKey);
  int displayType = TSeries::KeyToDisplayType(AKey);
  int frequency = TSeries::KeyToFrequency(AKey);
  int csaType = TSeries::KeyToCSAType(AKey);
  if (seriesType == 255) seriesType = DefSeriesType();
  if (displayType == 255) displayType = DisplayTypeAbs;
  if (frequency == 255) frequency = AData ? AData->ActiveFrequency() : FrequencyQuarter;
  if (csaType == 255) csaType = AData ? AData->ActiveCSAType() : CSATypeUnadjusted;
  AResolvedSeriesType = seriesType;
  AResolvedKey = TSeries::ComposeKey(seriesType, displayType, frequency, csaType);
  return package ? package->FetchSeries(csaType, seriesType, displayType, frequency, QString())
                 : nullptr;
}

// Counts the source's values in the span, and gives the skip notice itself when there are none, so
// callers just return on 0. The loop is held within the series: a span of -2 to 5 over 4 cells
// looks at 0 to 3.
int TDataItem::ValuedCellsOrSkip(TSeries* ASeries, const TTimeSpan* ASpan) {
  // A source without a value in the span fills nothing but NA: say so instead of "done".
  const int frequency = ASeries->Frequency();
  int valued = 0;
  for (int t = ASpan ? qMax(ASpan->BegIndex(frequency), 0) : 0;
       ASpan && t <= ASpan->EndIndex(frequency) && t < ASeries->Count(); ++t)
    if (ASeries->Cells(t).Valid()) ++valued;
  if (valued == 0)
    FInformer->NotifySkipped(QStringLiteral("Source: ") + ASeries->KeyText(),
                             QStringLiteral("No value aggregated in the time span ") +
                                 (ASpan ? ASpan->Caption() : QStringLiteral("(none)")) +
                                 QStringLiteral(": the source series has no values there."));
  return valued;
}

void TDataItem::Response_CalcLowerFrequencies(TAgentMessage& AMessage) {
  const TItemTimeData* data = TD();
  const TTimeSpan* span = SpanOf(AMessage.Option1);
  int seriesType = 0;
  QString resolved;
  TSeries* series = ResolveSeries(data, AMessage.Text1, seriesType, resolved);
  const TTimeAxis* axis = Axis();
  const ICodeTables* tables = axis ? axis->CodeTables() : nullptr;
  if (!series) {
    FInformer->NotifyFailed(QStringLiteral("Original source series key: ") +
                                TSeries::KeyToText(tables, AMessage.Text1) + QStringLiteral(" (") +
                                AMessage.Text1 + QLatin1Char(')'),
                            QStringLiteral("Resolved source series key: ") +
                                TSeries::KeyToText(tables, resolved) + QStringLiteral(" (") +
                                resolved + QLatin1Char(')'),
                            QStringLiteral("Source series not found"));
    FTask->SetFaulty(true);
    return;
  }
  // The type to be completed, which is the item's default one if the message leaves it open with
  // -1.
  const int complete = AMessage.Option2 == -1 ? DefSeriesType() : AMessage.Option2;
  const int valued = ValuedCellsOrSkip(series, span);
  // Past this point the span cannot be null, since a missing span counts no values. The notice
  // below uses it without a test for that reason.
  if (valued == 0) return;
  // The source is itself the type to be completed. Deriving would compute it again from the other
  // two types and overwrite the source, so it is only aggregated.
  if (FIsComboTimeDataType && complete == seriesType)
    series->CalcLowerFrequencies(span);
  else
    DeriveSeries(series, span, -1, complete, 3);
  // A calculation may have marked the task faulty on the way, in which case it is not reported as
  // done.
  if (FTask->NotFaulty())
    FInformer->NotifyDone(QStringLiteral("Source: ") + series->KeyText() +
                              QStringLiteral(" (resolved from: ") + AMessage.Text1 +
                              QStringLiteral("), span: ") + span->Caption() + QStringLiteral(", ") +
                              QString::number(valued) + QStringLiteral(" values"),
                          QStringLiteral("Adjusted series type: ") +
                              RecordCaption(QStringLiteral("SeriesType"), complete));
  ValuesChanged();
}

void TDataItem::Response_AggregateSeries(TAgentMessage& AMessage) {
  if (NeedsData()) return;
  auto* series = dynamic_cast<TSeries*>(AMessage.Tag);
  // Nothing aggregated changes nothing the project holds.
  if (!series || ValuedCellsOrSkip(series, SpanOf(-1)) == 0) return;
  series->CalcLowerFrequencies(SpanOf(-1));
  ValuesChanged();
}

// Derives from values typed into a table. Option1 is the level for DeriveSeries and Option2 the
// series type to complete, with Text1 naming the period edited.
void TDataItem::Response_SeriesValuesEdited(TAgentMessage& AMessage) {
  auto* series = dynamic_cast<TSeries*>(AMessage.Tag);
  const TTimeAxis* axis = Axis();
  bool number = false;
  // A text that is no number means no single period, and the visible span is derived as a whole.
  // With "7", DeriveSeries works on periods 6 and 7 only.
  const int period = AMessage.Text1.toInt(&number);
  DeriveSeries(series, axis ? axis->VisibleSpan() : nullptr, number ? period : -1, AMessage.Option2,
               AMessage.Option1);
  // "Develop Data" of the table derives every line of the series over the span the table shows,
  // the typed values included; the narrower updates, and the commands that work on the active
  // span only, leave them pending.
  if (TSeriesPackage* package = series && AMessage.Option1 >= 3 ? series->SeriesPackage() : nullptr)
    package->DerivedFrom(series);
  ValuesChanged();
}

void TDataItem::Response_InvalidateTimeSpan(TAgentMessage& AMessage) {
  // A span sent along in the tag comes before one chosen by its index.
  const auto* tagged = dynamic_cast<const TTimeSpan*>(AMessage.Tag);
  const TTimeSpan* span = tagged ? tagged : SpanOf(AMessage.Option1);
  if (TSeriesPackage* package = TD() ? TD()->ActivePackage() : nullptr) package->Invalidate(span);
  ValuesChanged();
}

// One of the three settings is enough. A slot must lead to an actual record, so a value that no
// longer matches one does not count.
bool TDataItem::HasValidSACalculus() const {
  for (const char* name : {"TimeData Volume CA Calculus", "TimeData Volume SA Calculus",
                           "TimeData Price SA Calculus"}) {
    TSlot* slot = Slot(QLatin1String(name));
    if (slot && !slot->Empty() && slot->VRecord()) return true;
  }
  return false;
}

void TDataItem::Response_ConvertCSAType(TAgentMessage& AMessage) {
  // Only the plain conversion works by the SA calculus set for the item. The two macro messages
  // that share this handler take the way over the previous year and go through without it.
  if (AMessage.ID == msgConvertCSAType && !HasValidSACalculus()) {
    FInformer->NotifyFailed(QStringLiteral("No valid settings for SA calculus."));
    FTask->SetFaulty(true);
    return;
  }
  ConvertCSAType(AMessage, AMessage.ID);
}

void TDataItem::Response_FullyConvertCSAType(TAgentMessage& AMessage) {
  if (!HasValidSACalculus()) {
    FInformer->NotifyFailed(QStringLiteral("No valid settings for SA calculus."));
    FTask->SetFaulty(true);
    return;
  }
  ConvertCSAType(AMessage, AMessage.ID);
}

// Common to all the conversions. Option1 is the span, Option2 the source type, Text1 the target
// and Text2 the frequency; -1, or a text that is no number, stands for the item's active one.
void TDataItem::ConvertCSAType(TAgentMessage& AMessage, int AKind) {
  TItemTimeData* data = TD();
  if (!data) return;
  const TTimeSpan* span = SpanOf(AMessage.Option1);
  const int source = AMessage.Option2 == -1 ? data->ActiveCSAType() : AMessage.Option2;
  bool number = false;
  int target = AMessage.Text1.toInt(&number);
  if (!number || target == -1) target = data->ActiveCSAType();
  int frequency = AMessage.Text2.toInt(&number);
  if (!number || frequency == -1) frequency = data->ActiveFrequency();
  const QString sourceCaption = RecordCaption(QStringLiteral("CSAType"), source);
  if (AKind == msgFullyConvertCSAType) {
    for (int i = 0; i < RecordCount(QStringLiteral("CSAType")); ++i) {
      const int id = RecordIDAt(QStringLiteral("CSAType"), i);
      // The source is left out of its own conversion, as it supplies the values for all the
      // others.
      if (id == source) continue;
      if (TCSATypeBundle* bundle = data->ActiveCSABundle(id)) bundle->CalcFromCSAType(source, span);
    }
    // After a fault neither patches nor a success notice are given. The change of values is still
    // announced below, as some targets may have been converted before it happened.
    if (FTask->NotFaulty()) {
      QList<int> targets;
      for (int i = 0; i < RecordCount(QStringLiteral("CSAType")); ++i)
        if (const int id = RecordIDAt(QStringLiteral("CSAType"), i); id != source) targets << id;
      RecordConversionPatches(span, source, targets);
      FInformer->NotifyDone(sourceCaption + QStringLiteral(" converted to all other CSA types"));
    }
    ValuesChanged();
    return;
  }
  TCSATypeBundle* bundle = data->ActiveCSABundle(target);
  if (!bundle) return;
  // The two conversions over the previous year differ only in the last argument, set for
  // msgDataItemMacroTask2, and they alone use the frequency from Text2.
  if (AKind == msgConvertCSAType)
    bundle->CalcFromCSAType(source, span);
  else
    bundle->CalcFromCSATypeViaPrevYear(source, span, frequency, AKind == msgDataItemMacroTask2);
  // Leaves out the patches and both notices, so a macro does not list data from a conversion that
  // failed.
  if (FTask->Faulty()) return;
  RecordConversionPatches(span, source, {target});
  ValuesChanged();
  FInformer->NotifyDone(sourceCaption + QStringLiteral(" converted to ") +
                            RecordCaption(QStringLiteral("CSAType"), target),
                        QStringLiteral("Time Span: ") + (span ? span->Code() : QString()));
}

// Tells the running macro which data the conversion used and which it produced: the source type
// goes in as exogenous, each target as endogenous. Outside a macro, or when the sender keeps no
// patches, nothing is recorded.
void TDataItem::RecordConversionPatches(const TTimeSpan* ASpan, int ASource,
                                        const QList<int>& ATargets) {
  if (!FTask->IsMacroTask()) return;
  auto* macro = dynamic_cast<IMacroPatches*>(FTask->TaskMessage().Sender.data());
  TTimeDataPatchList* patches = macro ? macro->TimeDataPatches() : nullptr;
  const TItemTimeData* data = TD();
  if (!patches || !data) return;
  FPatchParams->Clear();
  const TTimeAxis* axis = Axis();
  // The span is turned back into its index by comparing pointers with the axis's spans 0 to 2. A
  // span of any other origin leaves the patch without a time span.
  for (int kind = 0; axis && ASpan && kind <= 2; ++kind)
    if (axis->GetTimeSpan(kind) == ASpan) FPatchParams->SetTimeSpan(kind);
  FPatchParams->AllFrequencies(data->TopFrequency());
  FPatchParams->AllSeriesTypes(data);
  FPatchParams->CSATypes()->AddID(ASource);
  patches->AddExogenousPatch(ID(), FPatchParams.get());
  for (const int target : ATargets) {
    // Only the CSA type changes from patch to patch; span, frequencies and series types stay as
    // set above. Without the clearing, the source and earlier targets would be listed as produced
    // by this patch too.
    FPatchParams->CSATypes()->Clear();
    FPatchParams->CSATypes()->AddID(target);
    patches->AddEndogenousPatch(ID(), FPatchParams.get());
  }
}

// Text2 names the source item, Text1 the key of the series and Option1 the span. The source is
// looked for among the items the manager holds now, so one that is only in the table is reported
// as not found.
void TDataItem::Response_CopySeriesFromItem(TAgentMessage& AMessage) {
  const auto* items = dynamic_cast<const IAgentManager*>(Manager());
  const TUniformAgentList* list = items ? items->GetAgents() : nullptr;
  auto* source = list ? dynamic_cast<TDataItem*>(list->GetAgentByID(AMessage.Text2)) : nullptr;
  if (!source) {
    const TRecordList* records = MetadataRecords(QStringLiteral("DataItem"));
    const TRecord* record = records ? records->GetByID(AMessage.Text2) : nullptr;
    FInformer->NotifyFailed(record ? record->Caption() : AMessage.Text2,
                            QStringLiteral("Source Item not found"));
    FTask->SetFaulty(true);
    return;
  }
  const TTimeSpan* span = SpanOf(AMessage.Option1);
  int seriesType = 0;
  QString resolved;
  const TTimeAxis* axis = Axis();
  const ICodeTables* tables = axis ? axis->CodeTables() : nullptr;
  // Takes the resolved key by reference and is called only after ResolveSeries has filled it, so
  // the notices show the key really used.
  const auto keyTexts = [&](const QString& AOriginal) {
    return QStringList{AOriginal + TSeries::KeyToText(tables, AMessage.Text1) +
                           QStringLiteral(" (") + AMessage.Text1 + QLatin1Char(')'),
                       QStringLiteral("Resolved series key: ") +
                           TSeries::KeyToText(tables, resolved) + QStringLiteral(" (") + resolved +
                           QLatin1Char(')')};
  };
  // Comes before the source lookup because it completes the key. The open parts are filled from
  // this item, not from the source, so both series have the same types and frequency.
  TSeries* destination = ResolveSeries(TD(), AMessage.Text1, seriesType, resolved);
  const TSeries* from =
      source->ItemTimeData() && source->ItemTimeData()->ActivePackage()
          ? source->ItemTimeData()->ActivePackage()->FetchSeriesByKey(resolved, QString())
          : nullptr;
  if (!from) {
    const QStringList texts = keyTexts(QStringLiteral("Original series key: "));
    FInformer->NotifyFailed(texts.at(0), texts.at(1), QStringLiteral("Source series not found"));
    FTask->SetFaulty(true);
    return;
  }
  if (!destination) {
    const QStringList texts = keyTexts(QStringLiteral("Original series key: "));
    FInformer->NotifyFailed(texts.at(0), texts.at(1),
                            QStringLiteral("Destination series not found"));
    FTask->SetFaulty(true);
    return;
  }
  // Copies within the span only; the destination's other periods keep their values.
  destination->CalcEquate(from, span);
  FInformer->NotifyDone(QStringLiteral("Series: ") + destination->KeyText() +
                            QStringLiteral(" (resolved from: ") + AMessage.Text1 + QLatin1Char(')'),
                        QStringLiteral("Values copied from: ") + source->Caption());
  ValuesChanged();
}
