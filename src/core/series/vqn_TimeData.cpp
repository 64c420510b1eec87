/*
 * Keeps one series package per project for an agent, and decides from the agent's slots and the
 * projects' messages what is built, read, shown and calculated. A full rebuild copies the slot
 * values into FSettings, clears the packages, then builds, reads and calculates one for each
 * project in turn, so a package and its project share the same index. Later slot changes either
 * repeat that rebuild or update a single setting and send a message to the GUI. The item and prism
 * variants put their own series into the packages. The patch classes at the end describe item,
 * time span and code lists, and merge requests that differ in one of these.
 */
#include "core/series/vqn_TimeData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <map>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/files/vqn_ProjectFile.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/series/vqn_TimeData_Shared.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"

using namespace TimeDataParts;

// ---- time data ----

namespace {

// These names both create the slots in CreateSlots and find them again through Slot(), so the two
// uses must agree letter for letter. A name that is not found yields a null slot, and the readers
// then fall back to a default without a report.
const QString SlotActiveCSAType = QStringLiteral("TimeData Active CSA Type");
const QString SlotActiveFrequency = QStringLiteral("TimeData Active Frequency");
const QString SlotActiveTimeSpan = QStringLiteral("TimeData Active Time Span");
const QString SlotTableSeriesTypes = QStringLiteral("TimeData Table Series Types");
const QString SlotTableDisplayTypes = QStringLiteral("TimeData Table Display Types");
const QString SlotTableFrequencies = QStringLiteral("TimeData Table Frequencies");
const QString SlotTableCSATypes = QStringLiteral("TimeData Table CSA Types");
const QString SlotChartSeriesType = QStringLiteral("TimeData Chart Series Type");
const QString SlotChartDisplayTypes = QStringLiteral("TimeData Chart Display Types");
const QString SlotChartFrequency = QStringLiteral("TimeData Chart Frequency");
const QString SlotTopFrequency = QStringLiteral("TimeData Top Frequency");
const QString SlotAbsoluteNominal = QStringLiteral("TimeData Absolute Nominal");
const QString SlotAbsoluteVolume = QStringLiteral("TimeData Absolute Volume");
const QString SlotAbsolutePrice = QStringLiteral("TimeData Absolute Price");
const QString SlotVolumeCACalculus = QStringLiteral("TimeData Volume CA Calculus");
const QString SlotVolumeSACalculus = QStringLiteral("TimeData Volume SA Calculus");
const QString SlotAbsVolumeCSACalculus = QStringLiteral("TimeData Abs Volume CSA Calculus");
const QString SlotPriceSACalculus = QStringLiteral("TimeData Price SA Calculus");
const QString SlotAbsPriceCSACalculus = QStringLiteral("TimeData Abs Price CSA Calculus");
const QString SlotScalingUnit = QStringLiteral("TimeData Scaling Unit");
const QString SlotScalingFactor = QStringLiteral("TimeData Scaling Factor");
const QString SlotIgnoreNACalc = QStringLiteral("TimeData Ignore NA Calc");
const QString SlotIrregularPeriods = QStringLiteral("TimeData Irregular Periods");
const QString SlotRespondToCellEditing = QStringLiteral("TimeData Respond to Cell Editing");
const QString SlotEnabled = QStringLiteral("TimeData Enabled");
// Header names, which DoSlotValueChangedLogic also uses to test which section a changed slot
// belongs to.
const QString SectionViewTable = QStringLiteral("TimeData Header View Table");
const QString SectionViewChart = QStringLiteral("TimeData Header View Chart");
const QString SectionAdjustment = QStringLiteral("TimeData Header Adjustment");

// Null when the registry has no store directory or no local store of that name. Code that walks
// the records has to test for this first.
TRecordList* TableRecords(const QString& ATable) {
  IStoreDirectory* stores = Services().Stores;
  IRecordStore* store = stores ? stores->LocalStore(ATable) : nullptr;
  return store ? store->Records() : nullptr;
}

// The record ID chosen in one of the defaults tool's select lists; empty without the tool.
QString DefaultToolValue(const QString& ASlotName) {
  // A default tool that is not a TAgent gives null here, and the result is then the same empty
  // text as for a slot that does not exist.
  const auto* tool = dynamic_cast<const TAgent*>(Services().DefaultTool);
  const TSlotList* slotList = tool ? tool->Slots() : nullptr;
  const TSlot* slot = slotList ? slotList->GetSlotByName(ASlotName) : nullptr;
  return slot ? slot->Value() : QString();
}

// AFound separates a record whose code is empty from a record that does not exist, which the
// returned text alone cannot do. OperationStamp relies on that.
QString RecordCode(const ICodeTables* ATables, const char* ATable, int AID, bool& AFound) {
  TCodeRecord record;
  AFound = ATables && ATables->FindCodeRecord(QLatin1String(ATable), QString::number(AID), record);
  return AFound ? record.Code : QString();
}

} // namespace

// Type 2 gives nominal and 4 gives price; all other values, 1 included, give volume. For type 1 an
// item creates all three series types, and this result serves only as the default for its views.
int TimeDataTypeToDefSeriesType(int ATimeDataType) {
  switch (ATimeDataType) {
  case 2:
    return SeriesTypeNominal;
  case 4:
    return SeriesTypePrice;
  default:
    return SeriesTypeVolume;
  }
}

TTimeData::TTimeData(TAgent* AOwner)
    : FOwner(AOwner), FIrregularPeriods(std::make_unique<TPeriodList>()),
      FPackages(std::make_unique<TSeriesPackageList>(this)) {
  // The value is taken over only when the tool's text reads as an integer; otherwise the member
  // keeps its initial value. CreateSlots later uses both members as the start values of the
  // matching slots.
  int value = 0;
  if (TSlot::TryValueToInteger(DefaultToolValue(SlotActiveCSAType), value)) FActiveCSAType = value;
  if (TSlot::TryValueToInteger(DefaultToolValue(SlotActiveFrequency), value))
    FActiveFrequency = value;
}

// The packages were handed this object in the constructor, so they go first, while the rest of it
// still exists.
TTimeData::~TTimeData() {
  FPackages.reset();
  FIrregularPeriods.reset();
}

TTimeAxis* TTimeData::TimeAxis() const {
  return Services().TimeAxis;
}

// With a detail, the detail is the first argument and the text the second; without one, the text
// moves to first place. An owner without an informer must not swallow the failure, so it then goes
// to the info centre under the class name.
void TTimeData::ReportFailed(const QString& AText, const QString& ADetail) const {
  TInformer* informer = FOwner ? FOwner->Informer() : nullptr;
  if (!informer) {
    InfoCenter().NotifyDefect(ClassName(), ADetail, AText);
    return;
  }
  if (ADetail.isEmpty())
    informer->NotifyFailed(AText);
  else
    informer->NotifyFailed(ADetail, AText);
}

// ADate is written only when the result is true; a project without an ex-ante span leaves the
// caller's value as it was.
bool TTimeData::ProjectExAnteBegDate(int AProjectIndex, TDateTime& ADate) const {
  const IProjectAgent* project = ProjectAgent(AProjectIndex);
  const TTimeSpan* span = project ? project->GetExAnteSpan() : nullptr;
  if (!span) return false;
  ADate = span->BegDate();
  return true;
}

// Also null when there is no owner or its slot list does not exist, so the slot readers below work
// without slots.
TSlot* TTimeData::Slot(const QString& AName) const {
  const TSlotList* slotList = FOwner ? FOwner->Slots() : nullptr;
  return slotList ? slotList->GetSlotByName(AName) : nullptr;
}

// The default is for a missing slot only. RebuildPackages passes the current setting as default,
// which makes a missing slot mean "no change".
bool TTimeData::SlotBoolean(const QString& AName, bool ADefault) const {
  const TSlot* slot = Slot(AName);
  return slot ? slot->VBoolean() : ADefault;
}

int TTimeData::SlotIDInt(const QString& AName, int ADefault) const {
  const TSlot* slot = Slot(AName);
  return slot ? slot->VIDInt() : ADefault;
}

void TTimeData::MessageToGUI(qint32 AMessageID) const {
  if (FOwner) FOwner->MessageToGUI(AMessageID);
}

// Without a project manager the index is -1.
int TTimeData::ActiveProjectIndex() {
  const IProjectManager* projects = Services().ProjectManager;
  return projects ? projects->ActiveProjectIndex() : -1;
}

IProjectAgent* TTimeData::ProjectAgent(int AIndex) {
  const IProjectManager* projects = Services().ProjectManager;
  return projects ? projects->ProjectAgent(AIndex) : nullptr;
}

// Null when the sender is gone or is no project agent, so each handler has to test the result.
IProjectAgent* TTimeData::SenderProject(const TAgentMessage& AMessage) {
  return dynamic_cast<IProjectAgent*>(AMessage.Sender.data());
}

// The test of active comes first because a sender that is no project also gives null, and two null
// pointers would compare as equal.
bool TTimeData::IsActiveProjectSender(const TAgentMessage& AMessage) {
  const IProjectManager* projects = Services().ProjectManager;
  const IProjectAgent* active = projects ? projects->ActiveProjectAgent() : nullptr;
  return active && SenderProject(AMessage) == active;
}

// Falls back to the first package when the active index has none, so a caller may receive the
// package of a project that is not active.
TSeriesPackage* TTimeData::ActivePackage() const {
  if (!Services().ProjectManager) return nullptr;
  if (TSeriesPackage* package = FPackages->Packages(ActiveProjectIndex())) return package;
  return FPackages->Packages(0);
}

// The axis is asked with the position of the chosen entry in the list, not with its record ID.
TTimeSpan* TTimeData::ActiveTimeSpan() const {
  const TTimeAxis* axis = TimeAxis();
  const TSlot* slot = Slot(SlotActiveTimeSpan);
  return axis && slot ? axis->GetTimeSpan(slot->ValueIndex()) : nullptr;
}

bool TTimeData::Inactive() const {
  const TSeriesPackage* package = ActivePackage();
  return !package || package->Empty();
}

// The message is sent after RebuildPackages in every case, also when an item finds its settings
// unchanged and returns early.
void TTimeData::Build() {
  RebuildPackages();
  MessageToGUI(msgTimeDataRebuilt);
}

// BuildPackage looks the package up by index, so it has to be in the list first; the new one is
// last, at Count() - 1. Nothing is read or calculated here.
TSeriesPackage* TTimeData::AppendPackage() {
  TSeriesPackage* package = FPackages->AddPackage();
  BuildPackage(int(FPackages->Count()) - 1);
  MessageToGUI(msgTimeDataRebuilt);
  return package;
}

// FBuilding holds back the values-changed message that CalcPackage would send for each project.
// Build sends a single message when all packages are done. The settings are read before the
// packages are made because creating the series depends on them.
void TTimeData::RebuildPackages() {
  FBuilding = true;
  FSettings.FAbsoluteNom = SlotBoolean(SlotAbsoluteNominal, FSettings.FAbsoluteNom);
  FSettings.FAbsoluteVol = SlotBoolean(SlotAbsoluteVolume, FSettings.FAbsoluteVol);
  FSettings.FAbsolutePrc = SlotBoolean(SlotAbsolutePrice, FSettings.FAbsolutePrc);
  // These slots hold a record ID of the SACalculus table, and ID 1 means additive. A missing slot
  // reads as 0 and so switches additive off, unlike the settings above, which would keep their
  // value.
  FSettings.FAdditiveCAVol = SlotIDInt(SlotVolumeCACalculus, 0) == 1;
  FSettings.FAdditiveSAPrc = SlotIDInt(SlotPriceSACalculus, 0) == 1;
  FSettings.FAdditiveSAVol = SlotIDInt(SlotVolumeSACalculus, 0) == 1;
  FSettings.FAdditiveCSAVolAbs =
      SlotBoolean(SlotAbsVolumeCSACalculus, FSettings.FAdditiveCSAVolAbs);
  FSettings.FAdditiveCSAPrcAbs = SlotBoolean(SlotAbsPriceCSACalculus, FSettings.FAdditiveCSAPrcAbs);
  FSettings.FIgnoreNACalc = SlotBoolean(SlotIgnoreNACalc, FSettings.FIgnoreNACalc);
  // A factor of 0 is not valid and never divides a value shown.
  if (const TSlot* slot = Slot(SlotScalingFactor); slot && slot->VFloat() != 0)
    FSettings.FScalingFactor = slot->VFloat();
  FSettings.FTopFrequency = SlotIDInt(SlotTopFrequency, FSettings.FTopFrequency);
  // The list is emptied and refilled in project order, so that index i means the same project in
  // both lists. The handlers below depend on this when they look up a package by project index.
  FPackages->Clear();
  const IProjectManager* projects = Services().ProjectManager;
  const int count = projects ? projects->ProjectCount() : 0;
  for (int i = 0; i < count; ++i) {
    // The order matters: the package must exist before it can be found by index, its series must
    // exist before values are read into them, and the calculation works on the values just read.
    FPackages->AddPackage();
    BuildPackage(i);
    ReadPackage(i, nullptr);
    CalcPackage(i);
  }
  FBuilding = false;
}

// Passes the project's base year and adjustment methods to the package. It does nothing when the
// index has no package or no project. The variants call this first and then create their series.
void TTimeData::BuildPackage(int AIndex) {
  TSeriesPackage* package = FPackages->Packages(AIndex);
  const IProjectAgent* project = ProjectAgent(AIndex);
  if (!package || !project) return;
  TProjectSettings settings;
  settings.FBaseYear = project->GetBaseYear();
  settings.FCSAMethod = project->GetCSAMethod();
  settings.FPAMethod = project->GetPAMethod();
  // An empty text means success; any other text is the message to report.
  const QString error = package->AssignProject(settings);
  if (error.isEmpty()) return;
  // A rebase error belongs to the time axis: it is the time agent that reports it.
  if (const TAgent* timeAgent = Services().TimeAgent; timeAgent && timeAgent->Informer())
    timeAgent->Informer()->NotifyFailed(error);
  else
    ReportFailed(error, QString());
}

// The calculation itself is done by whoever set FOnCalcPackage; without a handler only the message
// remains. During RebuildPackages even that is held back.
void TTimeData::CalcPackage(int AIndex) {
  if (TSeriesPackage* package = FPackages->Packages(AIndex); package && FOnCalcPackage)
    FOnCalcPackage(package);
  if (!FBuilding) MessageToGUI(msgTimeDataValuesChanged);
}

void TTimeData::CalcActivePackage() {
  if (Services().ProjectManager) CalcPackage(ActiveProjectIndex());
}

// An ACSAType of -1 stands for the active type.
TCSATypeBundle* TTimeData::ActiveCSABundle(int ACSAType) const {
  const TSeriesPackage* package = ActivePackage();
  return package ? package->BundleByCSAType(ACSAType == -1 ? FActiveCSAType : ACSAType) : nullptr;
}

// Finds the counterpart of a bundle in another agent's time data: the package at the same project
// index, then the bundle of the same CSA type. Null when the agent's time data is no TTimeData or
// the bundle has no package.
TCSATypeBundle* TTimeData::ExternalCSABundle(const TAgent* AAgent, const TCSATypeBundle* ABundle) {
  const auto* timeData = AAgent ? dynamic_cast<const TTimeData*>(AAgent->TimeData()) : nullptr;
  const TSeriesPackage* own = ABundle ? ABundle->SeriesPackage() : nullptr;
  if (!timeData || !own) return nullptr;
  const TSeriesPackage* package = timeData->Packages()->Packages(own->ProjectIndex());
  return package ? package->BundleByCSAType(ABundle->CSAType()) : nullptr;
}

TSeries* TTimeData::FetchSeriesByKey(const QString& AKey, const QString& ARefItemID) const {
  const TSeriesPackage* package = ActivePackage();
  return package ? package->FetchSeriesByKey(AKey, ARefItemID) : nullptr;
}

// Builds a text such as [a,b,c,d,e] from the codes of CSA type, time span, frequency, series type
// and display type, in that order. A later part without a record is dropped together with its
// comma, so the number of parts can vary and a reader cannot rely on positions.
QString TTimeData::OperationStamp(int ACSAType, const TTimeSpan* ATimeSpan, int AFrequency,
                                  int ASeriesType, int ADisplayType) const {
  const TTimeAxis* axis = TimeAxis();
  const ICodeTables* tables = axis ? axis->CodeTables() : nullptr;
  bool found = false;
  QString result = QLatin1Char('[') + RecordCode(tables, "CSAType", ACSAType, found);
  const auto part = [&](const char* ATable, int AID) {
    const QString code = RecordCode(tables, ATable, AID, found);
    if (found) result += QLatin1Char(',') + code;
  };
  // The span is recognised by its address, not by its dates: only the axis's own spans 0 to 2 get
  // a code. A different span object with the same dates adds no part.
  if (ATimeSpan && axis)
    for (int kind = 0; kind <= 2; ++kind)
      if (axis->GetTimeSpan(kind) == ATimeSpan) part("TimeSpan", kind);
  part("Frequency", AFrequency);
  part("SeriesType", ASeriesType);
  part("DisplayType", ADisplayType);
  return result + QLatin1Char(']');
}

// Null is a valid input and has its own text.
QString TTimeData::ProcessText(const TTimeSpan* ATimeSpan) {
  return ATimeSpan ? QStringLiteral("Time Span: ") + ATimeSpan->Caption()
                   : QStringLiteral("No Time Span");
}

// The comparison is exact, so the factor must equal the stored number. A factor that no record
// holds gives 0, which is also the position of the first record; use ScalingRecordByFactor where
// the difference matters.
int TTimeData::ScalingIndexByFactor(double AQuantityFactor) {
  if (const TRecordList* records = TableRecords(QStringLiteral("Quantity")))
    for (qsizetype i = 0; i < records->Count(); ++i)
      if (const TRecord* record = records->Records(i);
          record && record->FloatValuesByName(QuantityField::Factor) == AQuantityFactor)
        return int(i);
  return 0;
}

// Same search as ScalingIndexByFactor, but a factor without a record gives null here.
TRecord* TTimeData::ScalingRecordByFactor(double AQuantityFactor) const {
  if (const TRecordList* records = TableRecords(QStringLiteral("Quantity")))
    for (qsizetype i = 0; i < records->Count(); ++i)
      if (TRecord* record = records->Records(i);
          record && record->FloatValuesByName(QuantityField::Factor) == AQuantityFactor)
        return record;
  return nullptr;
}

// Lets a caller test a pointer and report its absence in one condition. With an empty text the
// absence is returned but not reported.
bool TTimeData::IsMissing(const void* AObject, const QString& AText) const {
  if (AObject) return false;
  if (!AText.isEmpty()) ReportFailed(AText, QString());
  return true;
}

// Sets the visible flag of each series in the active package from the table's check lists. A
// series must pass frequency, display type and series type, then the CSA type, with exceptions for
// yearly series and adjustment factors. No message is sent; the callers tell the GUI afterwards.
void TTimeData::UpdateVisibility() {
  TSeriesPackage* package = ActivePackage();
  if (!package) return;
  const TSlot* frequencies = Slot(SlotTableFrequencies);
  const TSlot* displayTypes = Slot(SlotTableDisplayTypes);
  const TSlot* seriesTypes = Slot(SlotTableSeriesTypes);
  const TSlot* csaTypes = Slot(SlotTableCSATypes);
  // Asked for every series of the package: each list and ID is looked up once.
  constexpr int KnownIDs = 16;
  // Answers per slot and ID: -1 not yet asked, 0 not checked, 1 checked. The map lives for this
  // one call, so it cannot hold answers from before a change of the lists.
  std::map<const TSlot*, std::array<qint8, KnownIDs>> known;
  const auto checked = [&known](const TSlot* ASlot, int AID) {
    // A missing slot counts as "not checked", which hides the series that depend on it.
    if (!ASlot) return false;
    // IDs outside 0 to 15 have no place in the array and are asked for directly each time.
    if (AID < 0 || AID >= KnownIDs) return ASlot->VIDIntChecked(AID);
    auto it = known.find(ASlot);
    if (it == known.end()) {
      // A new array is filled with zeros, which would mean "not checked", so it has to be set to
      // -1 before use.
      it = known.emplace(ASlot, std::array<qint8, KnownIDs>{}).first;
      it->second.fill(-1);
    }
    qint8& answer = it->second[std::size_t(AID)];
    if (answer < 0) answer = ASlot->VIDIntChecked(AID) ? 1 : 0;
    return answer == 1;
  };
  for (qsizetype i = 0; i < package->SeriesCount(); ++i) {
    TSeries* series = package->Series(i);
    if (!series) continue;
    const int frequency = series->Frequency();
    const int displayType = series->DisplayType();
    const bool seriesType = checked(seriesTypes, series->SeriesType());
    bool visible =
        checked(frequencies, frequency) && checked(displayTypes, displayType) && seriesType;
    // The yearly rate stands in for the yearly annualised and year-on-year rates.
    if (!visible && displayType == DisplayTypeRate && frequency == FrequencyYear && seriesType &&
        checked(frequencies, FrequencyYear) &&
        (checked(displayTypes, DisplayTypeRateYear) || checked(displayTypes, DisplayTypeRateAnn)))
      visible = true;
    // The CSA types can only narrow the choice made so far; a series already hidden is not looked
    // at again here.
    if (visible) {
      if (frequency != FrequencyYear) {
        visible = checked(csaTypes, series->CSAType());
      } else {
        // For a yearly series only the calendar side of the CSA type counts. With just CSATypeFull
        // checked, a yearly series with CAID 0 is hidden and one with another CAID is shown; with
        // just CSATypeSeasonal checked it is the other way round.
        const bool calendar = series->CAID() != 0;
        visible =
            (!calendar &&
             (checked(csaTypes, CSATypeUnadjusted) || checked(csaTypes, CSATypeSeasonal))) ||
            (calendar && (checked(csaTypes, CSATypeCalendar) || checked(csaTypes, CSATypeFull)));
      }
    }
    // Adjustment factors need only their own display type to be checked. This comes last because
    // it overrides the frequency, series type and CSA type tests above.
    if (displayType == DisplayTypeAdjFactor && checked(displayTypes, DisplayTypeAdjFactor))
      visible = true;
    series->SetVisible(visible);
  }
}

// Each slot is added after the header of its section. DoSlotValueChangedLogic reacts to whole
// sections as well as to names, so moving a slot to another section can change what an edit sets
// off. The start values also matter later, since SetViewDefaults replaces some of them.
void TTimeData::CreateSlots() {
  TSlotList* slotList = FOwner ? FOwner->Slots() : nullptr;
  if (!slotList) return;
  const auto notSaved = [](TSlot* ASlot) { ASlot->SetInitSavable(false); };
  // As notSaved, and the user cannot edit the slot either.
  const auto fixed = [](TSlot* ASlot) {
    ASlot->SetInitSavable(false);
    ASlot->SetInitEditable(false);
  };
  // Looked up once because several slots share these lists. The active CSA type and the table's
  // CSA types must use the same list, as the logic carries a list position from one to the other.
  TRecordList* csaTypes = TableRecords(QStringLiteral("CSAType"));
  TRecordList* frequencies = TableRecords(QStringLiteral("Frequency"));
  TRecordList* seriesTypes = TableRecords(QStringLiteral("SeriesType"));
  TRecordList* displayTypes = TableRecords(QStringLiteral("DisplayType"));
  TRecordList* calculus = TableRecords(QStringLiteral("SACalculus"));

  slotList->AddSlotHeader(QStringLiteral("TimeData Header Activate"), QStringLiteral("Activate"));
  // Starts with the value the constructor took from the default tool. From then on the slot leads,
  // and DoSlotValueChangedBasic copies each change back into the member.
  notSaved(slotList->AddSlotSelectListID(SlotActiveCSAType, QStringLiteral("CSA Type"), csaTypes,
                                         FActiveCSAType, true));
  notSaved(slotList->AddSlotSelectListID(SlotActiveFrequency, QStringLiteral("Frequency"),
                                         frequencies, FActiveFrequency, true));
  // No member mirrors the time span, so the tool's text is used directly as start value, and
  // ActiveTimeSpan reads the slot each time.
  notSaved(slotList->AddSlotSelectListID(SlotActiveTimeSpan, QStringLiteral("Time Span"),
                                         TableRecords(QStringLiteral("TimeSpan")),
                                         DefaultToolValue(SlotActiveTimeSpan), true));

  slotList->AddSlotHeader(SectionViewTable, QStringLiteral("View"));
  // Starts with nothing checked. For an item SetViewDefaults fills it in, and TPrismTimeData sets
  // its own start value.
  slotList->AddSlotCheckList(SlotTableSeriesTypes, QStringLiteral("Series Types"), seriesTypes,
                             QString(), true);
  slotList->AddSlotCheckList(SlotTableDisplayTypes, QStringLiteral("Display Types"), displayTypes,
                             QString(), true);
  slotList->AddSlotCheckList(SlotTableFrequencies, QStringLiteral("Frequencies"), frequencies,
                             QStringLiteral("0"), true);
  // Starts with the active type alone, the same state that a later change of the active type
  // produces.
  notSaved(slotList->AddSlotCheckList(SlotTableCSATypes, QStringLiteral("CSA Types"), csaTypes,
                                      QString::number(FActiveCSAType), true));

  slotList->AddSlotHeader(SectionViewChart, QStringLiteral("View"));
  slotList->AddSlotSelectListID(SlotChartSeriesType, QStringLiteral("Series Type"), seriesTypes,
                                SeriesTypeVolume, true);
  slotList->AddSlotCheckList(SlotChartDisplayTypes, QStringLiteral("Display Types"), displayTypes,
                             QString(), true);
  slotList->AddSlotSelectListID(SlotChartFrequency, QStringLiteral("Frequency"), frequencies,
                                FActiveFrequency, true);
  slotList->AddSlotBoolean(QStringLiteral("TimeData Chart Reference Differentials"),
                           QStringLiteral("Reference Differentials"), false, true);
  slotList->AddSlotBoolean(QStringLiteral("TimeData Chart Zoom Absolute Values"),
                           QStringLiteral("Zoom Absolute Values"), false, true);

  slotList->AddSlotHeader(QStringLiteral("TimeData Frame"), QStringLiteral("Frame"));
  slotList->AddSlotSelectListID(SlotTopFrequency, QStringLiteral("Top Frequency"), frequencies,
                                FrequencyQuarter, true);
  // For items these three decide whether absolute series are created at all, so a change leads to
  // a rebuild and not just to a new view.
  slotList->AddSlotBoolean(SlotAbsoluteNominal, QStringLiteral("Absolute Nominal"), true, true);
  slotList->AddSlotBoolean(SlotAbsoluteVolume, QStringLiteral("Absolute Volume"), true, true);
  slotList->AddSlotBoolean(SlotAbsolutePrice, QStringLiteral("Absolute Price"), false, true);

  slotList->AddSlotHeader(SectionAdjustment, QStringLiteral("Adjustment"));
  slotList->AddSlotSelectListID(SlotVolumeCACalculus, QStringLiteral("Calendar Volume"), calculus,
                                0, true);
  slotList->AddSlotSelectListID(SlotVolumeSACalculus, QStringLiteral("Seasonal Volume"), calculus,
                                0, true);
  slotList->AddSlotBoolean(SlotAbsVolumeCSACalculus, QStringLiteral("Absolute Volume Adjustment"),
                           false, true);
  slotList->AddSlotSelectListID(SlotPriceSACalculus, QStringLiteral("Seasonal Price"), calculus, 0,
                                true);
  slotList->AddSlotBoolean(SlotAbsPriceCSACalculus, QStringLiteral("Absolute Price Adjustment"),
                           false, true);

  slotList->AddSlotHeader(QStringLiteral("TimeData Header Scale"), QStringLiteral("Scale"));
  // Holds a position in the Quantity table, not a record ID, which is why ScalingIndexByFactor
  // returns a position.
  notSaved(slotList->AddSlotSelectListIndex(SlotScalingUnit, QStringLiteral("Unit"),
                                            TableRecords(QStringLiteral("Quantity")), 1, true));
  slotList->AddSlotFloat(SlotScalingFactor, QStringLiteral("Factor"), 1, true);

  slotList->AddSlotHeader(QStringLiteral("TimeData Header Measuring"), QStringLiteral("Measuring"));
  fixed(slotList->AddSlotSelectListIndex(QStringLiteral("TimeData Measuring Method"),
                                         QStringLiteral("Method"),
                                         TableRecords(QStringLiteral("Measuring")), 0, false));
  fixed(slotList->AddSlotSelectListIndex(QStringLiteral("TimeData Unit Type"),
                                         QStringLiteral("Unit Type"),
                                         TableRecords(QStringLiteral("UnitType")), 0, false));
  fixed(slotList->AddSlotSelectListIndex(QStringLiteral("TimeData Unit"), QStringLiteral("Unit"),
                                         TableRecords(QStringLiteral("Unit")), 0, false));

  slotList->AddSlotHeader(QStringLiteral("TimeData Header Calculate"), QStringLiteral("Calculate"));
  slotList->AddSlotBoolean(SlotIgnoreNACalc, QStringLiteral("Ignore NA Values"), false, true);
  // The slot works on the list owned by this object, and SlotValueToText reads the same list.
  slotList->AddSlotOrderedList(SlotIrregularPeriods, QStringLiteral("Irregular Periods"),
                               FIrregularPeriods.get(), QString(), true);
  slotList->AddSlotBoolean(SlotRespondToCellEditing, QStringLiteral("Respond to Cell Editing"),
                           false, true);
  slotList->AddSlotBoolean(QStringLiteral("TimeData Keep Super Period Constant"),
                           QStringLiteral("Keep Super Period Constant"), false, true);
}

// AResult comes in with the caller's answer and is changed only for the slots named here.
void TTimeData::DoSlotGetEnabled(TSlot* ASlot, bool& AResult) {
  if (!ASlot) return;
  const QString name = ASlot->Name();
  // The option needs absolute volumes and at least one additive adjustment. With absolute volumes
  // on, calendar 0 and seasonal 1 enable it; 0 and 0 do not.
  if (name == SlotAbsVolumeCSACalculus)
    AResult = SlotBoolean(SlotAbsoluteVolume, false) &&
              (SlotIDInt(SlotVolumeCACalculus, 0) == 1 || SlotIDInt(SlotVolumeSACalculus, 0) == 1);
  else if (name == SlotAbsPriceCSACalculus)
    AResult = SlotBoolean(SlotAbsolutePrice, false) && SlotIDInt(SlotPriceSACalculus, 0) == 1;
  else if (name == SlotRespondToCellEditing)
    AResult = false;
}

// As with enabling, slots not named here keep the answer that was passed in.
void TTimeData::DoSlotGetValid(TSlot* ASlot, const QString& AValue, TObject*, bool& AResult) {
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotScalingFactor) {
    // The text must first pass as a number before it is converted. "0" is a number but is refused,
    // because the factor must not be 0.
    const TALTFormatText format;
    AResult = format.IsValidFloat(AValue) && format.TextToFloat(AValue) != 0;
  } else if (name == SlotIrregularPeriods) {
    // Every text is accepted for the irregular periods.
    AResult = true;
  }
}

// Keeps the two members in step with their slots. It has to run before the logic below, which
// reads FActiveFrequency and not the slot when it sets the table and the chart.
void TTimeData::DoSlotValueChangedBasic(TSlot* ASlot) {
  if (!ASlot) return;
  if (ASlot->Name() == SlotActiveCSAType)
    FActiveCSAType = ASlot->VIDInt();
  else if (ASlot->Name() == SlotActiveFrequency)
    FActiveFrequency = ASlot->VIDInt();
}

// The tests are separate and not one else-chain, because a slot can match both by name and by
// section. The volume calculus slots, for example, update their flag and then cause the message of
// the Adjustment section.
void TTimeData::DoSlotValueChangedLogic(TSlot* ASlot) {
  if (!ASlot) return;
  const QString name = ASlot->Name();
  // These values are not copied here: RebuildPackages reads them all from the slots, and
  // TItemTimeData compares them with the old settings to see whether a rebuild is due.
  if (name == SlotEnabled || name == SlotTopFrequency || name == SlotAbsoluteNominal ||
      name == SlotAbsoluteVolume || name == SlotAbsolutePrice)
    Build();
  // Only the factor slot is set; FSettings takes the new factor over in that slot's own branch
  // below.
  if (name == SlotScalingUnit)
    if (const TRecord* record = ASlot->VRecord())
      if (TSlot* factor = Slot(SlotScalingFactor))
        factor->SetVFloat(record->FloatValuesByName(QuantityField::Factor));
  if (name == SlotScalingFactor) {
    // Quietly: the unit's own logic would put its record's factor over the one just typed.
    if (TSlot* unit = Slot(SlotScalingUnit)) {
      unit->LogicOff();
      // If no Quantity record holds the typed factor, say 7, the unit moves to position 0 while 7
      // stays the factor in use. The unit shown then does not tell the factor.
      unit->SetValueIndex(ScalingIndexByFactor(ASlot->VFloat()));
      unit->LogicOn();
    }
    // An invalid factor leaves the last good one in FSettings and sends no message, so the values
    // shown keep their scale.
    if (ASlot->Valid()) {
      FSettings.FScalingFactor = ASlot->VFloat();
      MessageToGUI(msgTimeDataScalingChanged);
    }
  }
  if (ASlot->IsSection(SectionViewTable)) {
    // The flags must be up to date before the message, since the table is rebuilt on receiving it.
    UpdateVisibility();
    MessageToGUI(msgSeriesTableRebuild);
  }
  if (ASlot->IsSection(SectionViewChart)) MessageToGUI(msgTimeDataViewChanged);
  if (name == SlotActiveCSAType) {
    // The table follows the active type: all checks are dropped and only the new type is set. The
    // position can be passed on because both slots were created with the same record list.
    if (TSlot* table = Slot(SlotTableCSATypes)) {
      table->UnCheckAll();
      table->SetVChecked(ASlot->ValueIndex(), true);
    }
    MessageToGUI(msgTimeDataViewChanged);
  }
  if (name == SlotActiveFrequency) {
    if (TSlot* table = Slot(SlotTableFrequencies)) {
      table->UnCheckAll(true);
      // Leaves just the year and the active frequency checked: IDs 0 and 2 for quarters. If the
      // year itself is active, both passes set the same ID.
      for (const int frequency : {int(FrequencyYear), FActiveFrequency}) {
        table->LogicOff();
        table->SetVIDIntChecked(frequency, true);
      }
      table->LogicOn();
      // The checks above were set with the logic off, so the change is announced here, once both
      // are in place.
      table->ValueChanged();
    }
    if (TSlot* chart = Slot(SlotChartFrequency)) chart->SetVIDInt(FActiveFrequency);
  }
  if (name == SlotRespondToCellEditing)
    FPackages->SetRespondToCellTextValueChanged(ASlot->VBoolean());
  // From here on the settings are updated in place, without a rebuild, because the calculus does
  // not decide which series exist.
  if (name == SlotVolumeCACalculus) FSettings.FAdditiveCAVol = ASlot->VIDInt() == 1;
  if (name == SlotPriceSACalculus) FSettings.FAdditiveSAPrc = ASlot->VIDInt() == 1;
  if (name == SlotVolumeSACalculus) FSettings.FAdditiveSAVol = ASlot->VIDInt() == 1;
  if (name == SlotAbsVolumeCSACalculus) FSettings.FAdditiveCSAVolAbs = ASlot->VBoolean();
  if (name == SlotAbsPriceCSACalculus) FSettings.FAdditiveCSAPrcAbs = ASlot->VBoolean();
  // Must stay below the assignments above, so that a receiver of the message already finds the new
  // flags in FSettings.
  if (ASlot->IsSection(SectionAdjustment)) MessageToGUI(msgTimeDataScalingChanged);
  // Only the setting changes; this branch itself starts no calculation and sends no message.
  if (name == SlotIgnoreNACalc) FSettings.FIgnoreNACalc = ASlot->VBoolean();
}

// Limits the choices for series and display types to those the active package contains. Without a
// package, and for other slots, AResult stays as passed in.
void TTimeData::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord, bool& AResult) {
  if (!ASlot || !ARecord) return;
  const TSeriesPackage* package = ActivePackage();
  if (!package) return;
  const QString name = ASlot->Name();
  if (name == SlotTableSeriesTypes || name == SlotChartSeriesType)
    AResult = package->ContainsSeriesType(ARecord->IDInt());
  else if (name == SlotTableDisplayTypes || name == SlotChartDisplayTypes)
    AResult = package->ContainsDisplayType(ARecord->IDInt());
}

// Replaces the text only while the period list is empty; otherwise the text passed in stands.
void TTimeData::SlotValueToText(TSlot* ASlot, QString& AResult) {
  if (ASlot && ASlot->Name() == SlotIrregularPeriods && FIrregularPeriods->Count() == 0)
    AResult = QStringLiteral("Empty");
}

// A message whose sender is no project is taken to mean the active project. The package is built
// before it is read, because reading fills the series that building creates.
void TTimeData::Response_OpenProject(TAgentMessage& AMessage) {
  const IProjectAgent* project = SenderProject(AMessage);
  if (!project) {
    const IProjectManager* projects = Services().ProjectManager;
    project = projects ? projects->ActiveProjectAgent() : nullptr;
  }
  if (!project) return;
  const int index = project->GetProjectIndex();
  BuildPackage(index);
  ReadPackage(index, nullptr);
  // The file's lines are what was saved: nothing typed is pending.
  if (TSeriesPackage* package = FPackages->Packages(index)) package->DerivedFrom(nullptr);
  MessageToGUI(msgTimeDataRebuilt);
}

// The index comes from the message's Option1 and not from the sender, unlike in the other project
// handlers.
void TTimeData::Response_CloseProject(TAgentMessage& AMessage) {
  FPackages->RemovePackage(AMessage.Option1);
}

// The package stays in the list, so the indexes of the other projects do not move. The GUI is told
// only when the cleared project is the active one.
void TTimeData::Response_ClearProject(TAgentMessage& AMessage) {
  const IProjectAgent* project = SenderProject(AMessage);
  if (!project) return;
  if (TSeriesPackage* package = FPackages->Packages(project->GetProjectIndex())) {
    package->Invalidate(nullptr);
    package->DerivedFrom(nullptr);
  }
  if (IsActiveProjectSender(AMessage)) MessageToGUI(msgTimeDataValuesChanged);
}

// An item's BuildPackage sets the visible flags only for the project active at that time. They are
// therefore worked out here for the package that has now become active.
void TTimeData::Response_ActiveProjectChanged(TAgentMessage&) {
  UpdateVisibility();
  MessageToGUI(msgTimeDataRebuilt);
}

void TTimeData::Response_LanguageChanged(TAgentMessage&) {
  FPackages->UpdateSeriesNames();
}

void TTimeData::Response_ProjectTimeSpanChanged(TAgentMessage& AMessage) {
  const IProjectAgent* project = SenderProject(AMessage);
  if (!project) return;
  if (TSeriesPackage* package = FPackages->Packages(project->GetProjectIndex()))
    package->InverseInvalidate(project->GetTotalSpan());
  MessageToGUI(msgTimeDataValuesChanged);
}

// The total span belongs to the time axis and not to one project, so all packages are adjusted and
// the sender is not looked at.
void TTimeData::Response_TotalTimeSpanChanged(TAgentMessage&) {
  const TTimeAxis* axis = TimeAxis();
  if (axis) FPackages->AdjustTimeSpan(axis->TotalSpan());
  MessageToGUI(msgTimeDataRebuilt);
}

void TTimeData::Response_ProjectBaseYearChanged(TAgentMessage& AMessage) {
  const IProjectAgent* project = SenderProject(AMessage);
  TSeriesPackage* package = project ? FPackages->Packages(project->GetProjectIndex()) : nullptr;
  if (!package) return;
  // Rebasing comes before the bundles are recalculated. When it fails, the recalculation and the
  // message are both skipped.
  const QString error = package->Rebase(project->GetBaseYear());
  if (!error.isEmpty()) {
    ReportFailed(QStringLiteral("Unable to rebase time series."), error);
    return;
  }
  const TTimeAxis* axis = TimeAxis();
  const TTimeSpan* total = axis ? axis->TotalSpan() : nullptr;
  // All four bundles are recalculated, not just the active one, since the base year applies to the
  // whole package.
  for (TCSATypeBundle* bundle :
       {package->BundleSA(), package->BundleCA(), package->BundleUA(), package->BundleCSA()})
    bundle->CalcDevelopFrequency(FSettings.FTopFrequency, total);
  if (IsActiveProjectSender(AMessage)) MessageToGUI(msgTimeDataValuesChanged);
}

// Only the package is told; no message to the GUI is sent from here. The same holds for the PA
// method below.
void TTimeData::Response_ProjectCSAMethodChanged(TAgentMessage& AMessage) {
  const IProjectAgent* project = SenderProject(AMessage);
  if (TSeriesPackage* package = project ? FPackages->Packages(project->GetProjectIndex()) : nullptr)
    package->ChangeCSAMethod(project->GetCSAMethod());
}

void TTimeData::Response_ProjectPAMethodChanged(TAgentMessage& AMessage) {
  const IProjectAgent* project = SenderProject(AMessage);
  if (TSeriesPackage* package = project ? FPackages->Packages(project->GetProjectIndex()) : nullptr)
    package->ChangePAMethod(project->GetPAMethod());
}

// ---- TItemTimeData ----

TItemTimeData::TItemTimeData(TAgent* AOwner)
    : TTimeData(AOwner), FItemID(AOwner ? AOwner->IntraClassID() : QString()) {}

// Skips the costly rebuild when none of the values that shape an item's series has changed. Each
// slot is read with the current setting as default, so a missing slot counts as unchanged. A top
// frequency of 3 in the slot against 2 in FSettings, for example, is enough to go on.
void TItemTimeData::RebuildPackages() {
  const auto* item = dynamic_cast<const ITimeDataItem*>(FOwner);
  // Taken over before the comparison and not part of it, so a new stock-flow type reaches
  // FSettings even when no rebuild follows.
  if (item) FSettings.FStockFlowType = item->GetStockFlowType();
  // CreateSlots above adds no slot of this name. Unless the owner has one, FEnabled keeps its
  // value.
  const bool enabled = SlotBoolean(SlotEnabled, FEnabled);
  const int timeDataType = item ? item->GetTimeDataType() : FSettings.FTimeDataType;
  if (enabled == FEnabled && timeDataType == FSettings.FTimeDataType &&
      SlotIDInt(SlotTopFrequency, FSettings.FTopFrequency) == FSettings.FTopFrequency &&
      SlotBoolean(SlotAbsoluteNominal, FSettings.FAbsoluteNom) == FSettings.FAbsoluteNom &&
      SlotBoolean(SlotAbsoluteVolume, FSettings.FAbsoluteVol) == FSettings.FAbsoluteVol &&
      SlotBoolean(SlotAbsolutePrice, FSettings.FAbsolutePrc) == FSettings.FAbsolutePrc)
    return;
  // These three must be set before the inherited rebuild, which calls BuildPackage and through it
  // CreateItemSeries, where they decide which series are made.
  FEnabled = enabled;
  FSettings.FTimeDataType = timeDataType;
  FSettings.FDefSeriesType = TimeDataTypeToDefSeriesType(timeDataType);
  TTimeData::RebuildPackages();
}

// Type 1 gets nominal, volume and price series; every other type gets only its default series
// type. The package must be empty, which BuildPackage checks before the call.
void TItemTimeData::CreateItemSeries(TSeriesPackage* APackage) {
  const TTimeDataSettings& s = FSettings;
  // Absolute values are created on request, the display types from index to yearly rate in any
  // case. Differences need absolute values, so without AAbsolute the AWithDifferences flag has no
  // effect. The loop needs the display type constants in that range to be consecutive.
  const auto create = [&](int ASeriesType, bool AAbsolute, bool AWithDifferences) {
    if (AAbsolute) APackage->CreateCSASeries(FItemID, ASeriesType, DisplayTypeAbs, QString());
    for (int d = DisplayTypeIndex; d <= DisplayTypeRateYear; ++d)
      APackage->CreateCSASeries(FItemID, ASeriesType, d, QString());
    if (AAbsolute && AWithDifferences) {
      APackage->CreateCSASeries(FItemID, ASeriesType, DisplayTypeDiff, QString());
      APackage->CreateCSASeries(FItemID, ASeriesType, DisplayTypeDiffYear, QString());
    }
  };
  if (s.FTimeDataType == 1) {
    create(SeriesTypeNominal, s.FAbsoluteNom, true);
    // Volumes get no difference series here, even when their absolute values are created.
    create(SeriesTypeVolume, s.FAbsoluteVol, false);
    create(SeriesTypePrice, s.FAbsolutePrc, true);
    // Seasonal factors are made for volume and price, calendar factors for volume only.
    APackage->CreateCSAFactors(FItemID, CSATypeSeasonal, SeriesTypeVolume);
    APackage->CreateCSAFactors(FItemID, CSATypeSeasonal, SeriesTypePrice);
    APackage->CreateCSAFactors(FItemID, CSATypeCalendar, SeriesTypeVolume);
  } else {
    // With a single series type, that type gets both the seasonal and the calendar factors.
    const int d = s.FDefSeriesType;
    create(d, s.AbsoluteDef(), true);
    APackage->CreateCSAFactors(FItemID, CSATypeSeasonal, d);
    APackage->CreateCSAFactors(FItemID, CSATypeCalendar, d);
  }
}

void TItemTimeData::SetViewDefaults(const TSeriesPackage* APackage) {
  // Several of these slots start with a value of their own, so "empty" also means that no
  // saved value was read into them.
  const TXMLSlotList* registry = FOwner ? FOwner->Registry() : nullptr;
  // A slot is left alone only if it has a value and the registry holds an entry for it; without a
  // registry the default is set in any case. The logic is off because a change in these sections
  // would otherwise update the visibility and message the GUI while the package is still being set
  // up.
  const auto quietly = [registry](TSlot* ASlot, const QString& AValue) {
    if (!ASlot || (!ASlot->Empty() && registry && registry->IndexOfSlot(ASlot) >= 0)) return;
    ASlot->LogicOff();
    ASlot->SetValue(AValue);
    ASlot->LogicOn();
    // The item's own start: only a change from it is the user's.
    ASlot->SnapInitValue();
  };
  const QString defSeriesType = QString::number(FSettings.FDefSeriesType);
  // The year and the quarter, by their frequency IDs.
  quietly(Slot(SlotTableFrequencies), QStringLiteral("0,2"));
  // Absolute values are preferred, then the index. A package with neither leaves the list as it
  // is.
  if (APackage->ContainsDisplayType(DisplayTypeAbs))
    quietly(Slot(SlotTableDisplayTypes), QStringLiteral("0"));
  else if (APackage->ContainsDisplayType(DisplayTypeIndex))
    quietly(Slot(SlotTableDisplayTypes), QStringLiteral("1"));
  quietly(Slot(SlotTableSeriesTypes), defSeriesType);
  quietly(Slot(SlotChartFrequency), QStringLiteral("2"));
  quietly(Slot(SlotChartDisplayTypes), QStringLiteral("2"));
  quietly(Slot(SlotChartSeriesType), defSeriesType);
}

// The inherited step comes first and passes the project settings to the package; then series are
// created, and Build() finishes it. A disabled item still gets a package, but an empty one stays
// empty.
void TItemTimeData::BuildPackage(int AIndex) {
  TTimeData::BuildPackage(AIndex);
  TSeriesPackage* package = FPackages->Packages(AIndex);
  if (!package) return;
  // The test for an empty package keeps the series from being created twice when the same package
  // is built again, as happens on opening a project.
  if (FEnabled && package->Empty()) CreateItemSeries(package);
  package->Build();
  if (FEnabled && AIndex == ActiveProjectIndex()) {
    // Done only while the owner is being created, so that later builds do not override the user's
    // choice. It must come before UpdateVisibility, which reads the check lists set here.
    if (FOwner && FOwner->Creating()) SetViewDefaults(package);
    UpdateVisibility();
  }
}

// Does nothing until the project is loaded. A null time span means the project's total span.
void TItemTimeData::ReadPackage(int AIndex, const TTimeSpan* ATimeSpan) {
  const IProjectAgent* project = ProjectAgent(AIndex);
  TSeriesPackage* package = FPackages->Packages(AIndex);
  if (!project || !package || !project->GetLoaded()) return;
  const TTimeSpan* span = ATimeSpan ? ATimeSpan : project->GetTotalSpan();
  ReadFromProjectFile(package, FItemID, project->GetDataFile(), span);
  const TTimeAxis* axis = TimeAxis();
  const TTimeSpan* total = axis ? axis->TotalSpan() : nullptr;
  // The differentials are derived from the values just read, so this has to follow the reading. It
  // uses the total span of the axis, even if only a shorter span was read.
  for (TCSATypeBundle* bundle :
       {package->BundleUA(), package->BundleSA(), package->BundleCA(), package->BundleCSA()})
    bundle->CalcDifferentials(total);
}

// ---- TPrismTimeData ----

void TPrismTimeData::BuildPackage(int AIndex) {
  // Unlike an item, a prism empties its package and fills it anew on each build, so that the
  // series match the sub-agents present now. First come two series for the master item, then two
  // for each component.
  TTimeData::BuildPackage(AIndex);
  TSeriesPackage* package = FPackages->Packages(AIndex);
  if (!package) return;
  if (!package->Empty()) package->Clear();
  // Without this slot the series are created under an empty item ID.
  const TSlot* master = Slot(QStringLiteral("Master Item"));
  const QString masterID = master ? master->Value() : QString();
  package->CreateCSASeries(masterID, SeriesTypeNominal, DisplayTypeShare, QString());
  package->CreateCSASeries(masterID, SeriesTypeVolume, DisplayTypeGrowthShare, QString());
  if (const TAgentList* components = FOwner ? FOwner->SubAgents() : nullptr)
    for (qsizetype i = 0; i < components->Count(); ++i) {
      const TAgent* component = components->GetAgent(i);
      // Sub-agents that are no data items get no series. With three sub-agents, two of them data
      // items, CreateCSASeries is called 2 + 2 * 2 = 6 times.
      if (!dynamic_cast<const IDataItemAgent*>(component)) continue;
      package->CreateCSASeries(masterID, SeriesTypeNominal, DisplayTypeShare,
                               component->IntraClassID());
      package->CreateCSASeries(masterID, SeriesTypeVolume, DisplayTypeGrowthShare,
                               component->IntraClassID());
    }
  package->Build();
  if (AIndex == ActiveProjectIndex()) UpdateVisibility();
}

// The inherited call has to come first, as Slot() can find only slots that have been added.
void TPrismTimeData::CreateSlots() {
  TTimeData::CreateSlots();
  if (TSlot* slot = Slot(SlotTableSeriesTypes)) slot->Reinitialize(QStringLiteral("1,2"), true);
  if (TSlot* slot = Slot(SlotTableDisplayTypes)) slot->Reinitialize(QStringLiteral("7,8"), true);
}

// ---- patches ----

TTimeDataPatchParamValue::TTimeDataPatchParamValue(TRecordList* ARecords) : FRecords(ARecords) {
  // The lists are copied and compared as delimited text, so all of them must use the same
  // delimiter and quoting.
  SetDelimiter(QLatin1Char(','));
  SetQuoteChar(QLatin1Char('"'));
  SetStrictDelimiter(true);
}

// Goes through AddObject so that plain additions are sorted as well.
qsizetype TTimeDataPatchParamValue::Add(const QString& AString) {
  return AddObject(AString, nullptr);
}

// Sorting makes the text independent of the order of adding: 2 then 0 and 0 then 2 both read
// "0,2". EqualsParams compares these texts and would miss equal lists without it.
qsizetype TTimeDataPatchParamValue::AddObject(const QString& AString, TObject* AObject) {
  return InsertSorted(*this, AString, AObject);
}

// An empty other list is contained in every list, an empty one included.
bool TTimeDataPatchParamValue::ContainsAll(const TTimeDataPatchParamValue& AOther) const {
  for (qsizetype i = 0; i < AOther.Count(); ++i)
    if (IndexOf(AOther.Strings(i)) < 0) return false;
  return true;
}

// IDs without a record are left out. A missing record list and a list that yields no codes give
// two different texts.
QString TTimeDataPatchParamValue::CodeString() const {
  if (!FRecords) return QStringLiteral("Unknown");
  QStringList codes;
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TRecord* record = FRecords->GetByID(Strings(i))) codes << record->Code();
  const QString result = codes.join(QLatin1Char(','));
  return result.isEmpty() ? QStringLiteral("<none>") : result;
}

TTimeDataPatchParams::TTimeDataPatchParams(TObject* AOwner, const TTimeDataPatchParams* AValues)
    : TOwnedObject(AOwner), FCSATypes(std::make_unique<TTimeDataPatchParamValue>(
                                TableRecords(QStringLiteral("CSAType")))),
      FFrequencies(
          std::make_unique<TTimeDataPatchParamValue>(TableRecords(QStringLiteral("Frequency")))),
      FSeriesTypes(
          std::make_unique<TTimeDataPatchParamValue>(TableRecords(QStringLiteral("SeriesType")))) {
  // Copies the contents and not the pointers, so a later merge changes only this object's own
  // lists.
  if (!AValues) return;
  FTimeSpan = AValues->FTimeSpan;
  FCSATypes->SetDelimitedText(AValues->FCSATypes->DelimitedText());
  FFrequencies->SetDelimitedText(AValues->FFrequencies->DelimitedText());
  FSeriesTypes->SetDelimitedText(AValues->FSeriesTypes->DelimitedText());
}

// A time span of -1 means that none is set.
void TTimeDataPatchParams::Clear() {
  FTimeSpan = -1;
  FCSATypes->Clear();
  FFrequencies->Clear();
  FSeriesTypes->Clear();
}

// The top frequency is included: 2 gives the IDs 0, 1 and 2. A negative value leaves the list
// empty.
void TTimeDataPatchParams::AllFrequencies(int ATopFrequency) {
  FFrequencies->Clear();
  for (int f = 0; f <= ATopFrequency; ++f)
    FFrequencies->AddID(f);
}

// Follows the same rule as CreateItemSeries: three types for time data type 1, else the default
// type alone. Without time data the list ends up empty.
void TTimeDataPatchParams::AllSeriesTypes(const TTimeData* ATimeData) {
  FSeriesTypes->Clear();
  if (!ATimeData) return;
  if (ATimeData->TimeDataType() == 1) {
    for (int s : {SeriesTypeNominal, SeriesTypeVolume, SeriesTypePrice})
      FSeriesTypes->AddID(s);
  } else {
    FSeriesTypes->AddID(ATimeData->DefSeriesType());
  }
}

// The parameters are copied, so the caller can change or reuse its own object afterwards.
TTimeDataPatch::TTimeDataPatch(TObject* AOwner, const QString& AItemID, bool AExogenous,
                               const TTimeDataPatchParams* AParams)
    : TOwnedObject(AOwner), FItemID(AItemID), FExogenous(AExogenous),
      FParams(std::make_unique<TTimeDataPatchParams>(this, AParams)) {}

// The agent is looked up by ID at each call and no pointer is kept, so the patch can outlive it.
// Null when the directory is no agent container.
TAgent* TTimeDataPatch::ItemAgent() const {
  const auto* container = dynamic_cast<const TAgentContainer*>(MessageCenter().Directory());
  return container ? container->GetByDataItemID(FItemID) : nullptr;
}

// True when this patch already contains the whole request. Frequencies 0,1,2 cover a request for
// 0,2 but not one for 2,3.
bool TTimeDataPatch::Covers(const QString& AItemID, bool AExogenous,
                            const TTimeDataPatchParams* AParams) const {
  return AParams && FItemID == AItemID && FExogenous == AExogenous &&
         CoversTimeSpan(AParams->TimeSpan()) &&
         FParams->CSATypes()->ContainsAll(*AParams->CSATypes()) &&
         FParams->Frequencies()->ContainsAll(*AParams->Frequencies()) &&
         FParams->SeriesTypes()->ContainsAll(*AParams->SeriesTypes());
}

// A check that is switched off counts as equal. MergePatch uses this by leaving out one of the
// four at a time.
bool TTimeDataPatch::EqualsParams(const TTimeDataPatchParams* AParams, bool ACheckTimeSpan,
                                  bool ACheckCSATypes, bool ACheckSeriesTypes,
                                  bool ACheckFrequencies) const {
  if (!AParams) return false;
  return (!ACheckTimeSpan || FParams->TimeSpan() == AParams->TimeSpan()) &&
         (!ACheckCSATypes ||
          FParams->CSATypes()->DelimitedText() == AParams->CSATypes()->DelimitedText()) &&
         (!ACheckSeriesTypes ||
          FParams->SeriesTypes()->DelimitedText() == AParams->SeriesTypes()->DelimitedText()) &&
         (!ACheckFrequencies ||
          FParams->Frequencies()->DelimitedText() == AParams->Frequencies()->DelimitedText());
}

// Two patches can be joined only if they differ in one dimension, since a patch means every
// combination of its lists. Joining CSA type 1 with frequency 0 and CSA type 3 with frequency 2
// would also claim type 1 with frequency 2, which nobody asked for. False means that nothing was
// changed.
bool TTimeDataPatch::MergePatch(const TTimeDataPatchParams* AParams) {
  if (!AParams) return false;
  const auto addAll = [](TTimeDataPatchParamValue* ATarget,
                         const TTimeDataPatchParamValue* ASource) {
    for (qsizetype i = 0; i < ASource->Count(); ++i)
      ATarget->Add(ASource->Strings(i));
  };
  if (EqualsParams(AParams, false, true, true, true)) {
    // Two different spans are not listed side by side; the merged patch gets span 0 in place of
    // both.
    FParams->SetTimeSpan(0);
  } else if (EqualsParams(AParams, true, false, true, true)) {
    addAll(FParams->CSATypes(), AParams->CSATypes());
  } else if (EqualsParams(AParams, true, true, false, true)) {
    addAll(FParams->SeriesTypes(), AParams->SeriesTypes());
  } else if (EqualsParams(AParams, true, true, true, false)) {
    addAll(FParams->Frequencies(), AParams->Frequencies());
  } else {
    return false;
  }
  return true;
}

// One single patch has to cover the request. Two patches that cover it only together do not count.
bool TTimeDataPatchList::CoversPatch(const QString& AItemID, bool AExogenous,
                                     const TTimeDataPatchParams* AParams) const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TTimeDataPatch* patch = Patches(i);
        patch && patch->Covers(AItemID, AExogenous, AParams))
      return true;
  return false;
}

// Without a given kind, a patch of either kind will do.
bool TTimeDataPatchList::CoversPatch(const QString& AItemID,
                                     const TTimeDataPatchParams* AParams) const {
  return CoversPatch(AItemID, true, AParams) || CoversPatch(AItemID, false, AParams);
}

// Keeps the list short: a request already covered by a patch of either kind adds nothing, and
// otherwise it is merged into the first patch of the same item and kind that accepts it. Only when
// none does is a new patch added. Patches already in the list are not merged with each other.
void TTimeDataPatchList::AddPatch(const QString& AItemID, bool AExogenous,
                                  const TTimeDataPatchParams* AParams) {
  if (!AParams || CoversPatch(AItemID, AParams)) return;
  for (qsizetype i = 0; i < Count(); ++i) {
    TTimeDataPatch* patch = Patches(i);
    if (patch && patch->ItemID() == AItemID && patch->Exogenous() == AExogenous &&
        patch->MergePatch(AParams))
      return;
  }
  Add(new TTimeDataPatch(this, AItemID, AExogenous, AParams));
}

void TTimeDataPatchList::AddEndogenousPatch(const QString& AItemID,
                                            const TTimeDataPatchParams* AParams) {
  AddPatch(AItemID, false, AParams);
}

void TTimeDataPatchList::AddExogenousPatch(const QString& AItemID,
                                           const TTimeDataPatchParams* AParams) {
  AddPatch(AItemID, true, AParams);
}

// ---- tagged series ----

void TTaggedSeriesList::AddTaggedSeries(TSeries* ASeries, TObject* ATag) {
  // A null series is skipped without a report, while a null tag is passed on as it is.
  if (ASeries) Add(new TTaggedSeries(ASeries, ATag));
}
