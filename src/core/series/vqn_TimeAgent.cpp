/*
 * Keeps the time settings of the program as slots and holds the time axis, the period labels and
 * the other agents in step with them. CreateObjects() makes the axis and the label lists that
 * CreateSlots() then reads, so it has to run first. A changed slot passes through
 * SlotValueChangedBasic(), which hands the total range and the frequency to the axis, and
 * SlotValueChangedLogic(), which adjusts dependent slots and limits and sends messages. The
 * forecast date and the visible years reach the axis later, in UpdateTimeSpans(), for instance
 * when a task completes. Settings also come in from the active project through
 * AdoptProjectSettings().
 */
#include "core/series/vqn_TimeAgent.h"

#include <QPointer>

#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_ProjectFile.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Multimedia.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"

#include <algorithm>

namespace {

// The names are keys for Slot() and for the comparisons in the change handlers, so slot and
// handler must use the same constant. Captions are given separately where they differ: "Finish
// Year" is shown as "End Year". SlotFrequency is also the name of the table its records come from.
const QString SlotFrequency = QStringLiteral("Frequency");
const QString SlotStartYear = QStringLiteral("Start Year");
const QString SlotStartDate = QStringLiteral("Start Date");
const QString SlotFinishYear = QStringLiteral("Finish Year");
const QString SlotFinishDate = QStringLiteral("Finish Date");
const QString SlotObservations = QStringLiteral("Number of Observations");
const QString SlotForecastLine = QStringLiteral("Forecast Line");
const QString SlotForecastDate = QStringLiteral("Forecast Date");
const QString SlotVisibleStartYear = QStringLiteral("Visible Start Year");
const QString SlotVisibleFinishYear = QStringLiteral("Visible Finish Year");
const QString SlotActivePeriod = QStringLiteral("Active Period");
const QString SlotActiveDate = QStringLiteral("Active Date");

// The slotList that count the periods of the total span in frequencies 0 to 3.
const QString& CountSlotName(int AFrequency) {
  // Static, so that the returned reference stays valid. The index is not checked: callers have to
  // stay within 0 to 3, as the loops from FrequencyYear to FrequencyMonth do.
  static const QString names[4] = {QStringLiteral("Years"), QStringLiteral("Half-years"),
                                   QStringLiteral("Quarters"), QStringLiteral("Months")};
  return names[AFrequency];
}

// Null when there is no store directory or no local store of that name.
TRecordList* TimeAgentTableRecords(const QString& ATable) {
  IStoreDirectory* stores = Services().Stores;
  IRecordStore* store = stores ? stores->LocalStore(ATable) : nullptr;
  return store ? store->Records() : nullptr;
}

// The cast goes from the project's interface to its QObject, which can be compared with a
// message's sender or addressed. Null without a project manager or an active project.
QObject* ActiveProjectObject() {
  const IProjectManager* projects = Services().ProjectManager;
  return projects ? dynamic_cast<QObject*>(projects->ActiveProjectAgent()) : nullptr;
}

} // namespace

const TAgentClass* TTimeAgent::StaticAgentClass() {
  // The static local makes the registration happen once, on the first call; later calls return the
  // same class.
  static const TAgentClass* cls = RegisterAgentClass<TTimeAgent, TAgent>();
  return cls;
}

TTimeAgent::TTimeAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TTimeAgent::~TTimeAgent() {
  // The shared pointers are cleared only while they still refer to this agent and its axis, so
  // that a successor already registered is not wiped out.
  if (Services().TimeAgent == this) Services().TimeAgent = nullptr;
  if (FAxis && Services().TimeAxis == FAxis.get()) Services().TimeAxis = nullptr;
  // The slotList outlive these lists by a little; they must not show freed labels meanwhile.
  for (const QString& name : {SlotForecastLine, SlotActivePeriod})
    if (TSlot* slot = Slot(name)) slot->ChangeValueList(static_cast<TObject*>(nullptr), true);
  FVisibleTimeLabelList.reset();
  FAxis.reset();
  FTimeLabelLists.reset();
}

TTimeAgent* TTimeAgent::Instance() {
  // Null while no time agent is registered, and also when the registered one is of another type.
  return dynamic_cast<TTimeAgent*>(Services().TimeAgent);
}

// ---- set-up ----

void TTimeAgent::ComposeIdentity() {
  TAgent::ComposeIdentity();
  FName = QStringLiteral("Time");
  Services().TimeAgent = this;
}

void TTimeAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 2;
  // CreateSlots() derives the first visible year from this date, so the view starts in 2000 by
  // default.
  FActiveDate = EncodeDate(2000, 1, 1);
}

void TTimeAgent::CreateObjects() {
  TAgent::CreateObjects();
  // The axis is given a plain pointer to these tables, so they are made before it, and the
  // destructor resets the axis while they still exist.
  FCodeTables = std::make_unique<TStoreCodeTables>();
  // The axis makes the total span (1991 to the year after now) first, then the other spans.
  FAxis = std::make_unique<TTimeAxis>(FCodeTables.get());
  // The same default as the frequency slot gets in CreateSlots(), so axis and slot agree from the
  // start.
  FAxis->SetFrequency(FrequencyQuarter);
  Services().TimeAxis = FAxis.get();
  FTimeLabelLists = std::make_unique<TTextValueListContainer>();
  // The new lists are empty. Forgetting the source makes the next BuildTimeLabelLists() fill them
  // instead of taking them for up to date.
  FTimeLabelSource.reset();
  if (const TRecordList* frequencies = TimeAgentTableRecords(QStringLiteral("Frequency")))
    for (qsizetype i = 0; i < frequencies->Count(); ++i) {
      const TRecord* record = frequencies->Records(i);
      // A list's position has to equal its record's position, because the frequency slot's value
      // index picks the list, and BuildTimeLabelLists() uses the position as the frequency number.
      // A null record therefore still gets a list, under an empty name.
      const QString name = record ? record->Name() : QString();
      FTimeLabelLists->AddList(name,
                               new TTextValueList(FTimeLabelLists.get(), QStringLiteral("NA")));
    }
  FVisibleTimeLabelList = std::make_unique<TSafeStringList>();
}

void TTimeAgent::CreateSlots() {
  TAgent::CreateSlots();
  // Used without a check: the axis with its total span must exist before the slots are created.
  const TTimeSpan* total = TotalSpan();
  const int begYear = total->BegYear();
  const int endYear = total->EndYear();
  // Marks slots whose value follows from others, such as the dates from the years, the counts from
  // the dates and the forecast line from the forecast date. Returns the slot so that calls can be
  // chained.
  const auto notSaved = [](TSlot* ASlot) {
    ASlot->SetInitSavable(false);
    return ASlot;
  };

  FSlots->AddSlotHeader(QStringLiteral("Header Standard"), QStringLiteral("Standard"));
  TSlot* frequency = FSlots->AddSlotSelectListID(
      SlotFrequency, SlotFrequency, TimeAgentTableRecords(SlotFrequency), FrequencyQuarter, true);
  FSlots->SetResultSlot(frequency);

  FSlots->AddSlotHeader(QStringLiteral("Header Data Range"), QStringLiteral("Data Range"));
  const int group = FSlots->GroupCount();
  TSlot* startYear = FSlots->AddSlotInteger(SlotStartYear, SlotStartYear, begYear, true);
  // The limits of the two years keep them at least one year apart. With a total span of 1991 to
  // 2026 the start may be 1900 to 2025 and the end 1992 to 9999.
  startYear->SetLimits(1900, endYear - 1, false);
  startYear->SetGroupIndex(group);
  notSaved(FSlots->AddSlotDate(SlotStartDate, SlotStartDate, total->BegDate(), false))
      ->SetGroupIndex(group);
  TSlot* finishYear =
      FSlots->AddSlotInteger(SlotFinishYear, QStringLiteral("End Year"), endYear, true);
  finishYear->SetLimits(begYear + 1, 9999, false);
  finishYear->SetGroupIndex(group + 1);
  notSaved(FSlots->AddSlotDate(SlotFinishDate, QStringLiteral("End Date"), total->EndDate(), false))
      ->SetGroupIndex(group + 1);
  // CountObservations() reads the start and finish date slots, so these have to be added before
  // any of the counts.
  notSaved(FSlots->AddSlotInteger(SlotObservations, SlotObservations,
                                  CountObservations(Frequency()), false))
      ->SetGroupIndex(group + 2);
  for (int f = FrequencyYear; f <= FrequencyMonth; ++f)
    notSaved(
        FSlots->AddSlotInteger(CountSlotName(f), CountSlotName(f), CountObservations(f), false))
        ->SetGroupIndex(group + 2);

  // Needs the date slots added above, and has to come before the forecast line, which shows one of
  // these lists.
  BuildTimeLabelLists();
  const TDateTime forecastDate = TTimeAxis::DefaultForecastDate(Now());
  notSaved(FSlots->AddSlotSelectListIndex(SlotForecastLine, SlotForecastLine,
                                          TimeLabelList(frequency->ValueIndex()),
                                          DateToTimeIndex(Frequency(), forecastDate), true));
  TSlot* forecast = FSlots->AddSlotDate(SlotForecastDate, SlotForecastDate, forecastDate, true);
  forecast->SetLimits(total->BegDate(), total->EndDate(), false);

  FSlots->AddSlotHeader(QStringLiteral("Header Visible Range"), QStringLiteral("Visible Range"));
  const int visibleStart = DateToYear(FActiveDate);
  TSlot* visibleStartYear =
      FSlots->AddSlotInteger(SlotVisibleStartYear, SlotVisibleStartYear, visibleStart, true);
  visibleStartYear->SetLimits(begYear, endYear - 1, false);
  TSlot* visibleFinishYear =
      FSlots->AddSlotInteger(SlotVisibleFinishYear, SlotVisibleFinishYear, endYear, true);
  visibleFinishYear->SetLimits(visibleStart + 1, endYear, false);
  // The axis takes the years first, because the visible labels are built from the visible span.
  FAxis->SetVisibleYears(visibleStart, endYear);
  BuildVisibleTimeLabels();
  // Index 0 is the first visible period; the active date added next is set from the same first
  // visible year, so the two slots start out in agreement.
  notSaved(FSlots->AddSlotSelectListIndex(SlotActivePeriod, SlotActivePeriod,
                                          FVisibleTimeLabelList.get(), 0, true));
  FSlots->AddSlotDate(SlotActiveDate, SlotActiveDate, YearToDate(visibleStart), false);
}

void TTimeAgent::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  using THandler = void (TAgent::*)(TAgentMessage&);
  // AddTask() takes handlers of the base class type. The casts are valid because the handlers are
  // called on this object, which is a TTimeAgent.
  AddTask(msgNavigateTime, static_cast<THandler>(&TTimeAgent::Response_NavigateTime));
  AddTask(msgSetTotalTimeSpan, static_cast<THandler>(&TTimeAgent::Response_SetTotalTimeSpan));
  AddTask(msgProjectSettingsChanged,
          static_cast<THandler>(&TTimeAgent::Response_ProjectSettingsChanged));
}

// ---- properties and conversions ----

TSlot* TTimeAgent::Slot(const QString& AName) const {
  // Null before the slots exist or when the name is unknown; callers have to check.
  return FSlots ? FSlots->GetSlotByName(AName) : nullptr;
}

TDateTime TTimeAgent::SlotDate(const QString& AName) const {
  const TSlot* slot = Slot(AName);
  // A missing slot reads as date 0, so calculations made before the slots exist get a value and
  // not a crash.
  return slot ? slot->VDate() : 0;
}

int TTimeAgent::SlotInteger(const QString& AName) const {
  const TSlot* slot = Slot(AName);
  return slot ? slot->VInteger() : 0;
}

void TTimeAgent::SetQuietly(const QString& AName, int AValue) {
  if (TSlot* slot = Slot(AName)) {
    // LogicOff() has to come before the assignment. The callers set both visible years this way
    // and then call UpdateVisibleLimits() themselves, once both values are in place.
    slot->LogicOff();
    slot->SetVInteger(AValue);
  }
}

int TTimeAgent::ActivePeriod() const {
  const TSlot* slot = Slot(SlotActivePeriod);
  // Without the slot the answer is -1, which cannot be confused with the first period, 0.
  return slot ? slot->ValueIndex() : -1;
}

TDateTime TTimeAgent::ForecastDate() const {
  return SlotDate(SlotForecastDate);
}

int TTimeAgent::ForecastLine() const {
  const TSlot* slot = Slot(SlotForecastLine);
  return slot ? slot->ValueIndex() : -1;
}

TTextValueList* TTimeAgent::TimeLabelList(int AIndex) const {
  return FTimeLabelLists ? FTimeLabelLists->GetList(AIndex) : nullptr;
}

int TTimeAgent::CountObservations(int AFrequency) const {
  // The finish date goes before the start date. The leading :: is needed because this method hides
  // the free function of the same name.
  return ::CountObservations(AFrequency, SlotDate(SlotFinishDate), SlotDate(SlotStartDate));
}

bool TTimeAgent::TimeCodeToAxisIndex(const QString& ATimeCode, int& ATimeIndex,
                                     QString& AError) const {
  // Set up front so that each failing return leaves -1 behind, while a success leaves the error
  // text empty.
  ATimeIndex = -1;
  AError.clear();
  // The frequency comes from the code itself, not from the frequency slot, so a monthly code can
  // be looked up while the agent is set to quarters. The code is validated before it is turned
  // into a date.
  const int frequency = TimeCodeToFrequency(ATimeCode);
  if (!IsValidTimeCode(ATimeCode, frequency)) {
    AError = QStringLiteral("Invalid time code \"") + ATimeCode + QStringLiteral("\".");
    return false;
  }
  const int index = FAxis->DateToTimeIndex(frequency, TimeCodeToDate(ATimeCode));
  const int count = FAxis->CountObservations(frequency);
  // The index counts from the start of the total axis. On an axis of 36 years a quarterly code is
  // accepted from 0 to 143; beyond that the error names the first and last codes of the axis.
  if (index < 0 || index >= count) {
    AError = QStringLiteral("Time code ") + ATimeCode +
             QStringLiteral(" lies outside the time axis (") +
             TimeIndexToTimeCode(frequency, 0, true) + QStringLiteral(" to ") +
             TimeIndexToTimeCode(frequency, count - 1, true) + QStringLiteral(").");
    return false;
  }
  ATimeIndex = index;
  return true;
}

// ---- labels and spans ----

void TTimeAgent::BuildTimeLabelLists() {
  if (!FTimeLabelLists) return;
  const TTimeSpan* total = TotalSpan();
  // What the labels depend on: the slot dates give their number, and the first year of the axis is
  // compared as well, so that a moved axis rebuilds them even with unchanged dates. With an equal
  // source the work is skipped, since every list would be filled again.
  const TLabelSource source{total ? total->BegYear() : 0, SlotDate(SlotStartDate),
                            SlotDate(SlotFinishDate)};
  if (FTimeLabelSource == source) return;
  FTimeLabelSource = source;
  for (qsizetype f = 0; f < FTimeLabelLists->Count(); ++f) {
    TTextValueList* labels = FTimeLabelLists->GetList(f);
    if (!labels) continue;
    labels->BeginUpdate();
    labels->Clear();
    // For January 1991 to December 2026 this gives 36 yearly, 72 half-yearly, 144 quarterly and
    // 432 monthly labels.
    const int count = CountObservations(int(f));
    for (int i = 0; i < count; ++i)
      labels->Add(TimeIndexToTimeCode(int(f), i, true));
    labels->EndUpdate();
  }
}

void TTimeAgent::BuildVisibleTimeLabels() {
  if (!FVisibleTimeLabelList || !FAxis) return;
  // Cleared and refilled in place: the active period slot was given a pointer to this very list,
  // so the object must not be replaced while the slot uses it.
  FVisibleTimeLabelList->Clear();
  const int frequency = Frequency();
  const TTimeSpan* visible = VisibleSpan();
  // Both ends are indices on the total axis, and the last is included. A label's position in the
  // list is its total index less the first: with quarters, a total span from 1991 and a view from
  // 2000, the first is 36, so position 0 stands for total index 36.
  const int first = DateToTimeIndex(frequency, visible->BegDate());
  const int last = DateToTimeIndex(frequency, visible->EndDate());
  for (int i = first; i <= last; ++i)
    FVisibleTimeLabelList->Add(TimeIndexToTimeCode(frequency, i, true));
}

void TTimeAgent::UpdateTotalSpan() {
  if (!FAxis || !Slot(SlotStartDate) || !Slot(SlotFinishDate)) return;
  // Agents are told only when SetTotalSpan() returns true, so repeated calls, as from
  // UpdateTimeSpans(), need not send the message again.
  if (FAxis->SetTotalSpan(SlotDate(SlotStartDate), SlotDate(SlotFinishDate)))
    QueueToAllAgents(msgTotalTimeSpanChanged);
}

void TTimeAgent::UpdateTimeSpans() {
  // The total span goes first, then the forecast date and the visible years, and last the active
  // date, which is checked against the visible span just set.
  UpdateTotalSpan();
  FAxis->SetForecastDate(ForecastDate());
  if (FAxis->SetVisibleYears(SlotInteger(SlotVisibleStartYear),
                             SlotInteger(SlotVisibleFinishYear))) {
    BuildVisibleTimeLabels();
    QueueToAllAgents(msgTimeSpanChanged);
    QueueToMainGUI(msgTimeSpanChanged);
  }
  const TTimeSpan* visible = VisibleSpan();
  TSlot* period = Slot(SlotActivePeriod);
  TSlot* date = Slot(SlotActiveDate);
  if (!period || !date) return;
  const TDateTime activeDate = date->VDate();
  // An active date outside the view moves to the view's first period.
  if (activeDate < visible->BegDate() || activeDate > visible->EndDate()) {
    period->SetValueIndex(0);
    date->SetVDate(visible->BegDate());
  } else {
    // The slot counts from the first visible period, not from the start of the axis. With
    // quarters, a total span from 1991 and a view from 2000, a date in the second quarter of 2001
    // has total index 41, and 41 - 36 gives period 5.
    period->SetValueIndex(DateToTimeIndex(activeDate) - DateToTimeIndex(visible->BegDate()));
  }
}

void TTimeAgent::UpdateVisibleLimits() {
  TSlot* visibleStart = Slot(SlotVisibleStartYear);
  TSlot* visibleFinish = Slot(SlotVisibleFinishYear);
  if (!visibleStart || !visibleFinish) return;
  // Each limit comes from the other slot's current value, so both values have to be set before
  // this is called. For a total range of 1991 to 2026 and a view of 2000 to 2026, the first
  // visible year may be 1991 to 2025 and the last 2001 to 2026.
  visibleStart->SetLimits(SlotInteger(SlotStartYear), visibleFinish->VInteger() - 1, true);
  visibleFinish->SetLimits(visibleStart->VInteger() + 1, SlotInteger(SlotFinishYear), true);
}

void TTimeAgent::UpdateObservationCounts() {
  // The first count follows the frequency in force; the four below are fixed to their own
  // frequency and change with the total range only.
  if (TSlot* slot = Slot(SlotObservations)) slot->SetVInteger(CountObservations(Frequency()));
  for (int f = FrequencyYear; f <= FrequencyMonth; ++f)
    if (TSlot* slot = Slot(CountSlotName(f))) slot->SetVInteger(CountObservations(f));
}

// ---- messages ----

void TTimeAgent::QueueToAllAgents(qint32 AMessageID) {
  // Nothing is sent while the agent is being created. During an active task the message joins the
  // task's list; otherwise it goes out at once.
  if (FCreating) return;
  if (FTask && FTask->Active()) {
    FTask->MessagesToAllAgents()->AddMessage(AMessageID);
    return;
  }
  FMessenger->Compose(AMessageID);
  FMessenger->AddressAll();
  FMessenger->Send();
}

void TTimeAgent::QueueToMainGUI(qint32 AMessageID) {
  if (FCreating) return;
  if (FTask && FTask->Active())
    FTask->MessagesToMainGUI()->AddMessage(AMessageID);
  else
    FMessenger->SendToGUIMain(AMessageID);
}

void TTimeAgent::QueueToAgent(qint32 AMessageID, QObject* AAgent) {
  // A null receiver is normal here: ActiveProjectObject() returns null when no project is active,
  // and the message is then dropped.
  if (FCreating || !AAgent) return;
  if (FTask && FTask->Active())
    FTask->MessagesToAgents()->AddAddressedMessage(AMessageID, AAgent);
  else
    FMessenger->Send(AMessageID, AAgent);
}

void TTimeAgent::TaskCompleting() {
  TAgent::TaskCompleting();
  // The change handlers leave the axis's forecast date and visible years alone; changes made
  // during the task are carried over here.
  UpdateTimeSpans();
}

void TTimeAgent::MessageHandler(TAgentMessage& AMessage) {
  // Settings the user edits in "Time Range" outlive the exit without "Data" > "Save", as the
  // configuration's do; what projects and the navigator set is no such setting.
  const bool fromWindow = AMessage.ID == msgAdoptSlotContent || AMessage.ID == msgAdoptEditedSlots;
  // Values before the message is handled, by slot position, to tell afterwards which slots the
  // window changed.
  QStringList before;
  if (fromWindow)
    for (qsizetype i = 0; i < FSlots->Count(); ++i)
      before << FSlots->GetSlot(int(i))->Value();
  // Handling the message may delete this agent. The pointer then becomes null, and it is tested
  // before any member is touched again.
  const QPointer<TTimeAgent> self(this);
  TAgent::MessageHandler(AMessage);
  // With a different number of slots the positions no longer pair up with the values noted before,
  // so nothing is saved.
  if (!fromWindow || !self || FSlots->Count() != before.size()) return;
  QList<TSlot*> changed;
  for (qsizetype i = 0; i < FSlots->Count(); ++i) {
    TSlot* slot = FSlots->GetSlot(int(i));
    // Saved are only slots that this message changed, that are savable and that differ from the
    // registry. A slot changed earlier by a project is left out, since its value is the same
    // before and after.
    if (slot->Value() == before.at(i) || !slot->Savable() || !slot->RegistryModified()) continue;
    FRegistry->ReplaceSlot(slot);
    changed << slot;
  }
  // The slots take their new registry values only after the file is written; if writing fails,
  // they still count as modified.
  if (changed.isEmpty() || !SaveRegistryToIniFile()) return;
  for (TSlot* slot : std::as_const(changed))
    slot->SnapRegistryValue();
  UpdateModified();
}

void TTimeAgent::Response_NavigateTime(TAgentMessage& AMessage) {
  // Option1 counts from the first visible period. The change logic of this slot then sets the
  // active date.
  if (TSlot* slot = Slot(SlotActivePeriod)) slot->SetValueIndex(AMessage.Option1);
}

void TTimeAgent::Response_SetTotalTimeSpan(TAgentMessage& AMessage) {
  // A tag that is null or not a time span leaves the range as it is.
  const auto* span = dynamic_cast<const TTimeSpan*>(AMessage.Tag);
  if (!span) return;
  if (TSlot* slot = Slot(SlotStartDate)) slot->SetVDate(span->BegDate());
  if (TSlot* slot = Slot(SlotFinishDate)) slot->SetVDate(span->EndDate());
}

void TTimeAgent::Response_ProjectSettingsChanged(TAgentMessage& AMessage) {
  QObject* project = ActiveProjectObject();
  // Settings of projects other than the active one are ignored.
  if (project && AMessage.Sender.data() == project) AdoptProjectSettings();
}

void TTimeAgent::Response_ActiveProjectChanged(TAgentMessage&) {
  AdoptProjectSettings();
}

void TTimeAgent::AdoptProjectSettings() {
  const TAgent* project = dynamic_cast<const TAgent*>(ActiveProjectObject());
  if (!project) return;
  const TSlotList* slotList = project->Slots();
  // A project without a frequency of the table would leave the axis without one.
  if (const TSlot* frequency = slotList ? slotList->GetSlotByName(SlotFrequency) : nullptr)
    if (TSlot* own = Slot(SlotFrequency); own && own->IsValidValueIndex(frequency->ValueIndex()))
      own->SetValueIndex(frequency->ValueIndex());
  if (const TSlot* forecast = slotList ? slotList->GetSlotByName(SlotForecastDate) : nullptr)
    if (TSlot* own = Slot(SlotForecastDate)) own->SetVDate(forecast->VDate());
  // The navigator and the tables take in the project's years, as far as the time frame holds
  // them: left at the default view they would hide the first years of a project that starts
  // earlier. A view that already shows them stays as the user set it, and so does the view of a
  // project that holds no series yet (the empty one of the start).
  const auto* projectAgent = dynamic_cast<const IProjectAgent*>(project);
  const TProjectFile* file = projectAgent ? projectAgent->GetDataFile() : nullptr;
  if (projectAgent && (projectAgent->GetLoaded() || (file && file->Count() > 0)))
    if (const TTimeSpan* span = projectAgent->GetTotalSpan();
        span && span->BegDate() < span->EndDate()) {
      // The view is only ever widened, and not beyond the total range. With a total range of 1991
      // to 2026, a view of 2000 to 2026 and a project of 1985 to 2010, the first year becomes
      // min(2000, max(1985, 1991)) = 1991 and the last stays max(2026, min(2010, 2026)) = 2026.
      const int first = std::min(SlotInteger(SlotVisibleStartYear),
                                 std::max(span->BegYear(), SlotInteger(SlotStartYear)));
      const int last = std::max(SlotInteger(SlotVisibleFinishYear),
                                std::min(span->EndYear(), SlotInteger(SlotFinishYear)));
      if (first != SlotInteger(SlotVisibleStartYear) ||
          last != SlotInteger(SlotVisibleFinishYear)) {
        SetQuietly(SlotVisibleStartYear, first);
        SetQuietly(SlotVisibleFinishYear, last);
        // The limits are computed from the two new years, and the axis takes the years over only
        // in UpdateTimeSpans(), so both calls are needed after the quiet assignments.
        UpdateVisibleLimits();
        UpdateTimeSpans();
      }
    }
  PlayWaveFile(StartupSoundName(), false);
}

// ---- slotList ----

void TTimeAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  // The spans are brought up to date first, because the change logic run below for the non-system
  // slots reads the visible span.
  UpdateTimeSpans();
  for (qsizetype i = 0; i < FSlots->Count(); ++i)
    if (TSlot* slot = FSlots->GetSlot(int(i)); slot && !slot->System()) SlotValueChangedLogic(slot);
}

bool TTimeAgent::SlotGetEditable(TSlot* ASlot) {
  const bool result = TAgent::SlotGetEditable(ASlot);
  if (!ASlot) return result;
  const int low = ASlot->IntegerMin();
  // Equal limits leave a single possible value, so there is nothing to edit. With a total range of
  // 1991 to 1992 and a view ending in 1992, the first visible year is limited to 1991 to 1991 and
  // locked. Limits of 0 and 0 do not lock the slot.
  if (low == ASlot->IntegerMax() && low != 0) return false;
  return result;
}

void TTimeAgent::SlotValueChangedBasic(TSlot* ASlot) {
  TAgent::SlotValueChangedBasic(ASlot);
  if (!ASlot || !FAxis) return;
  const QString name = ASlot->Name();
  if (name == SlotStartDate || name == SlotFinishDate) {
    // Runs for each of the two dates on its own, so setting both passes through a span made of one
    // new and one old date.
    UpdateTotalSpan();
  } else if (name == SlotFrequency) {
    // Spans keep indices for the four frequencies only; anything else leaves the one in force.
    const int frequency = ASlot->VIDInt();
    if (frequency >= FrequencyYear && frequency <= FrequencyMonth) FAxis->SetFrequency(frequency);
    BuildVisibleTimeLabels();
  } else if (name == SlotActiveDate) {
    FActiveDate = ASlot->VDate();
  }
}

void TTimeAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot || !FAxis) return;
  const QString name = ASlot->Name();
  TSlot* forecastLine = Slot(SlotForecastLine);
  TSlot* forecastDate = Slot(SlotForecastDate);
  TSlot* activePeriod = Slot(SlotActivePeriod);
  TSlot* activeDate = Slot(SlotActiveDate);
  const int frequency = Frequency();

  if (name == SlotFrequency) {
    if (forecastLine) {
      // The list is exchanged before the index is set, since the index counts in the new
      // frequency. With a total span from 1991, a forecast date of 1 April 2001 is entry 41 in
      // quarters and 123 in months.
      forecastLine->ChangeValueList(static_cast<TObject*>(TimeLabelList(ASlot->ValueIndex())),
                                    false);
      forecastLine->SetValueIndex(DateToTimeIndex(frequency, ForecastDate()));
    }
    if (TSlot* slot = Slot(SlotObservations)) slot->SetVInteger(CountObservations(frequency));
    BuildVisibleTimeLabels();
    QueueToAgent(msgFrequencyChanged, ActiveProjectObject());
    QueueToMainGUI(msgTimeSpanChanged);
  } else if (name == SlotStartYear) {
    const int startYear = ASlot->VInteger();
    // The years are what the user sets; the date slot derived from them carries the change on,
    // with labels, counts and forecast limits handled in the date branch below.
    if (TSlot* slot = Slot(SlotStartDate)) slot->SetVDate(YearToDate(startYear));
    if (TSlot* slot = Slot(SlotFinishYear))
      slot->SetLimits(startYear + 1, slot->NumericMax(), true);
    // The view is pushed inside the new range and keeps at least one year between its ends. With a
    // new start of 2005, a view of 2000 to 2026 becomes 2005 to 2026, and one of 1995 to 2003
    // becomes 2005 to 2006.
    SetQuietly(SlotVisibleStartYear, std::max(SlotInteger(SlotVisibleStartYear), startYear));
    SetQuietly(SlotVisibleFinishYear, std::max(SlotInteger(SlotVisibleFinishYear), startYear + 1));
    UpdateVisibleLimits();
  } else if (name == SlotFinishYear) {
    const int finishYear = ASlot->VInteger();
    // The last day of the year, so that the finish year counts in full.
    if (TSlot* slot = Slot(SlotFinishDate)) slot->SetVDate(EncodeDate(finishYear, 12, 31));
    if (TSlot* slot = Slot(SlotStartYear))
      slot->SetLimits(slot->NumericMin(), finishYear - 1, true);
    // The mirror image of the start year: with a new end of 1998, a view of 2000 to 2026 becomes
    // 1997 to 1998.
    SetQuietly(SlotVisibleStartYear, std::min(SlotInteger(SlotVisibleStartYear), finishYear - 1));
    SetQuietly(SlotVisibleFinishYear, std::min(SlotInteger(SlotVisibleFinishYear), finishYear));
    UpdateVisibleLimits();
  } else if (name == SlotVisibleFinishYear) {
    // Only the opposite limit moves here; the axis, the visible labels and the messages follow in
    // UpdateTimeSpans().
    if (TSlot* slot = Slot(SlotVisibleStartYear))
      slot->SetLimits(SlotInteger(SlotStartYear), ASlot->VInteger() - 1, true);
  } else if (name == SlotVisibleStartYear) {
    if (TSlot* slot = Slot(SlotVisibleFinishYear))
      slot->SetLimits(ASlot->VInteger() + 1, SlotInteger(SlotFinishYear), true);
  } else if (name == SlotStartDate || name == SlotFinishDate) {
    // The order matters: the labels are rebuilt, the forecast line gets its list, the forecast
    // date is fitted to the new range, and only then is the line's index computed from that date.
    BuildTimeLabelLists();
    if (forecastLine) {
      const TSlot* frequencySlot = Slot(SlotFrequency);
      forecastLine->ChangeValueList(
          static_cast<TObject*>(TimeLabelList(frequencySlot ? frequencySlot->ValueIndex() : -1)),
          false);
    }
    if (forecastDate) {
      forecastDate->SetLimits(SlotDate(SlotStartDate), SlotDate(SlotFinishDate), true);
      // May change the forecast date, which ForecastDate() reads for the index set next.
      forecastDate->EnforceLimits();
    }
    if (forecastLine) forecastLine->SetValueIndex(DateToTimeIndex(ForecastDate()));
    UpdateObservationCounts();
  } else if (name == SlotForecastDate) {
    if (forecastLine) forecastLine->SetValueIndex(DateToTimeIndex(ASlot->VDate()));
    QueueToAllAgents(msgForecastChanged);
  } else if (name == SlotForecastLine) {
    // An empty line names no period; the forecast date stays where it is.
    const int index = ASlot->ValueIndex();
    // Line and date set each other, so the date moves only when it lies outside the chosen period.
    // In quarters, a forecast date of 15 May selects the second quarter and stays 15 May; without
    // the test it would be pulled back to 1 April.
    if (index >= 0 && forecastDate && !ContainsDate(frequency, index, forecastDate->VDate()))
      forecastDate->SetVDate(TimeIndexToBegDate(frequency, index));
    QueueToMainGUI(msgMainForecastChanged);
  } else if (name == SlotActiveDate) {
    // Total index less the view's first index, as in UpdateTimeSpans().
    if (activePeriod)
      activePeriod->SetValueIndex(DateToTimeIndex(ASlot->VDate()) -
                                  VisibleSpan()->BegIndex(frequency));
    QueueToMainGUI(msgActiveDateChanged);
    QueueToAllAgents(msgActiveDateChanged);
  } else if (name == SlotActivePeriod) {
    // The reverse of the active date branch: with quarters and a view starting at total index 36,
    // period 5 is total index 41, and the active date becomes the first day of that quarter.
    if (activeDate)
      activeDate->SetVDate(
          TimeIndexToBegDate(frequency, VisibleSpan()->BegIndex(frequency) + ASlot->ValueIndex()));
  }
}
