/*
 * Sorts an observed value of a time series into one of several partitions, called granules, and
 * reports how far the result can be believed. TDataClassifier::Process gathers statistics and the
 * current observation, writes them to slots and hands them to TDCBlockList::Classify, which
 * spreads bounds and truths over the TDCBlock entries, the result slots and a TEvalResult.
 * Settings live in slots and are mirrored in fields; changes that affect the partitions go through
 * RebuildPartitions. Recompute classifies again from the slots alone, without reading any series.
 * TEvalManager makes the classifiers from their definition records.
 */
#include "analysis/guides/vqn_EvalAgents.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

#include "analysis/guides/vqn_GuideManager.h"
#include "analysis/guides/vqn_GuideTool.h"
#include "analysis/guides/vqn_ReasItem.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"

using namespace EvalSlot;

namespace {

QPointer<TEvalManager>& CurrentEvalManager() {
  // The QPointer turns null when the manager is deleted, so Instance() gives null and not a
  // dangling pointer. As a local static it is made on first use, whatever order the program's
  // other statics start in.
  static QPointer<TEvalManager> current;
  return current;
}

// A storage number text as a maybe; anything that is no number is missing.
TMaybe StorageNumber(const QString& AText) {
  TValueObject value;
  // Text that can't be converted throws and counts as missing. Accepted text may still hold no
  // value, hence the Valid() check at the end.
  try {
    value.SetValueText(AText.trimmed());
  } catch (const EConvertError&) {
    return {};
  }
  return value.Valid() ? TMaybe{true, value.Value()} : TMaybe{};
}

QString StorageText(TMaybe AValue) {
  // Missing becomes an empty text, the counterpart of StorageNumber, and so stays distinct from a
  // stored 0.
  if (!AValue.Valid) return {};
  TValueObject value;
  value.SetValue(AValue.Value);
  return value.ValueText();
}

TMaybe SlotNumber(const TSlot* ASlot) {
  return ASlot ? StorageNumber(ASlot->Value()) : TMaybe{};
}

void SetSlotNumber(TSlot* ASlot, TMaybe AValue) {
  if (!ASlot) return;
  // A missing number empties the slot. Writing 0 instead would let Recompute take it for a real
  // mean or observation.
  if (AValue.Valid)
    ASlot->SetVFloat(AValue.Value);
  else
    ASlot->SetValue(QString());
}

const QStringList& ClassifyModeNames() {
  // The order must follow TClassifyMode: the slot's index is cast to the enum and also picks the
  // name from this list.
  static const QStringList names{QStringLiteral("Normative"),
                                 QStringLiteral("By Individual History"),
                                 QStringLiteral("By Panel History")};
  return names;
}

// Entries "0" to "2", shown by their names.
TSafeStringList* ClassifyModeList() {
  // Made once on first use and kept until the program ends, so the slots of all classifiers can
  // share it.
  static TSafeStringList* list = [] {
    auto* l = new TSafeStringList;
    l->AddStrings(QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    return l;
  }();
  return list;
}

} // namespace

// ---- the arithmetic ----

TSampleStats TSampleAccumulator::Stats() const {
  return SampleStats(Values.data(), int(Values.size()));
}

std::vector<TMaybe> ReadLimits(const QStringList& ALimits) {
  std::vector<TMaybe> limits;
  // One entry comes out for each text, also for one that is no number, so a limit keeps its
  // position.
  limits.reserve(size_t(ALimits.size()));
  for (const QString& limit : ALimits)
    limits.push_back(StorageNumber(limit));
  return limits;
}

std::vector<TPartitionBounds> PartitionBounds(int AGranularity, TClassifyMode AMode,
                                              const QStringList& ALimits, TMaybe AMean,
                                              TMaybe AStdDev, double ASensitivity) {
  return PartitionBounds(AGranularity, AMode, ReadLimits(ALimits), AMean, AStdDev, ASensitivity);
}

std::vector<TPartitionBounds> PartitionBounds(int AGranularity, TClassifyMode AMode,
                                              const std::vector<TMaybe>& ALimits, TMaybe AMean,
                                              TMaybe AStdDev, double ASensitivity) {
  std::vector<TPartitionBounds> bounds;
  PartitionBoundsInto(bounds, AGranularity, AMode, ALimits, AMean, AStdDev, ASensitivity);
  return bounds;
}

double FuzzyTransition(TClassifyMode AMode, const std::vector<TPartitionBounds>& ABounds,
                       TMaybe AStdDev, double ASensitivity) {
  // In the history modes the width follows the spread: a sensitivity of 0.5 and a standard
  // deviation of 4 give 2. Without a standard deviation it is 0.
  if (AMode != TClassifyMode::Normative) return AStdDev.Valid ? ASensitivity * AStdDev.Value : 0;
  // In the normative mode the result is half the narrowest closed partition: 0 to 10 and 10 to 14
  // are 10 and 4 wide, which gives 2. Partitions open at one end don't count; if no closed one
  // exists the result is 0.
  double narrowest = 0;
  for (const TPartitionBounds& b : ABounds)
    if (b.Lower.Valid && b.Upper.Valid && b.Upper.Value > b.Lower.Value) {
      const double width = b.Upper.Value - b.Lower.Value;
      // Zero stands for "none found yet"; no real width can be 0, since the upper bound has to
      // exceed the lower one.
      if (narrowest == 0 || width < narrowest) narrowest = width;
    }
  return narrowest / 2;
}

TClassification ClassifyValue(const std::vector<TPartitionBounds>& ABounds, TMaybe AValue,
                              bool AFuzzy, double ATransition) {
  TClassification result;
  ClassifyValueInto(result, ABounds, AValue, AFuzzy, ATransition);
  return result;
}

// ---- TEvalResult ----

void TEvalResult::Read(const TEvalResult* ASource) {
  // Without a source the result keeps what it holds.
  if (!ASource) return;
  FBelief = ASource->FBelief;
  FError = ASource->FError;
  FInfResultValue = ASource->FInfResultValue;
  FGranuleTruths = ASource->FGranuleTruths;
  FInfResultIndex = ASource->FInfResultIndex;
}

// ---- TEvalAgent ----

const TAgentClass* TEvalAgent::StaticAgentClass() {
  // The static makes the registration happen once, on the first call; later calls return the same
  // class.
  static const TAgentClass* cls = RegisterAgentClass<TEvalAgent, TAgent>();
  return cls;
}

TEvalAgent::TEvalAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

void TEvalAgent::CreateSlots() {
  TAgent::CreateSlots();
  // The evaluation manager is no admin manager: the definition slots come here.
  if (FDefinition && !SlotByName(QStringLiteral("Header Passport"))) CreateDefinitionSlots();
  // These three steps are where a subclass puts in its own slots, and their order is the order of
  // the groups in the list. TDataClassifier replaces all three, calling back to this class for the
  // common results.
  CreateConfigureSlots();
  CreateCandidateSlots();
  CreateResultSlots();
}

void TEvalAgent::CreateConfigureSlots() {
  FSlots->AddSlotHeader(QStringLiteral("Header Configure"), QStringLiteral("Configure"));
  FSlots->AddSlotInteger(EvalSlot::Granularity, QString(), FGranularity, false);
}

void TEvalAgent::CreateResultSlots() {
  FSlots->AddSlotHeader(QStringLiteral("Header Results"), QStringLiteral("Result"));
  FSlots->AddSlotInteger(ResultGranule, QStringLiteral("Overall"), 1, false);
  FSlots->AddSlotFloat(ResultValue, QStringLiteral("Crisp"), 0.5, false);
  FSlots->AddSlotFloat(EvalSlot::Belief, QStringLiteral("Belief (Weight)"), 1.0, false);
}

void TEvalAgent::ApplyAllSlots() {
  // The base class applies the slots first; only then is the granularity copied from its slot.
  TAgent::ApplyAllSlots();
  // The fields follow the saved settings also while the agent is made.
  if (const TSlot* slot = SlotByName(EvalSlot::Granularity)) FGranularity = slot->VInteger();
}

void TEvalAgent::SlotValueChangedBasic(TSlot* ASlot) {
  TAgent::SlotValueChangedBasic(ASlot);
  if (ASlot && ASlot->Name() == EvalSlot::Granularity) FGranularity = ASlot->VInteger();
}

QString TEvalAgent::SlotValueToText(TSlot* ASlot) {
  // The slot holds the granule's index, but the user sees a word for it. An empty slot falls
  // through to the base class.
  if (ASlot && ASlot->Name() == ResultGranule && ASlot->NotEmpty())
    return GranuleText(ASlot->VInteger(), FGranularity);
  return TAgent::SlotValueToText(ASlot);
}

QString TEvalAgent::GranuleText(int AIndex, int AGranularity) const {
  const TRecordList* types = MetadataRecords(QStringLiteral("EvalResultType"));
  const TRecord* type = nullptr;
  // The first record with the wanted granularity wins; a missing record list ends the loop at
  // once.
  for (qsizetype i = 0; types && i < types->Count(); ++i)
    if (const TRecord* record = types->Records(i);
        record &&
        record->IntValuesByName(QString(EvalResultTypeField::Granularity)) == AGranularity) {
      type = record;
      break;
    }
  // Without a matching record the text is neutral, such as "Chunk 1 of 3".
  if (!type)
    return QStringLiteral("Chunk ") + QString::number(AIndex) + QStringLiteral(" of ") +
           QString::number(AGranularity);
  // Integer division picks the middle: for 5 granules it is 2, so 0 and 1 are low, 2 is normal, 3
  // and 4 are high. For 4 it is also 2, which leaves a single high granule.
  const int middle = AGranularity / 2;
  const QString base = AIndex == middle  ? QStringLiteral("normal")
                       : AIndex < middle ? QStringLiteral("low")
                                         : QStringLiteral("high");
  // The record's qualifier list is indexed by granule, so an entry "very" at 0 turns "low" into
  // "very low". An empty entry leaves the plain word.
  const QString qualifier =
      ValueTextToEntries(type->MLValue(QString(EvalResultTypeField::Qualifier), true))
          .value(AIndex);
  return qualifier.isEmpty() ? base : qualifier + QLatin1Char(' ') + base;
}

// ---- TDataEval ----

const TAgentClass* TDataEval::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TDataEval, TEvalAgent>();
  return cls;
}

TDataEval::TDataEval(const TAgentCreateArgs& AArgs) : TEvalAgent(AArgs) {}

TSeries* TDataEval::SensorSeries(const TReasItem* AReasItem, const QString& ASeriesKey) {
  // Each link may be missing: the item, its sensor or the sensor's time data. Any gap gives null,
  // which Process reports as a series not found.
  const TDataItem* sensor = AReasItem ? AReasItem->Sensor() : nullptr;
  const TItemTimeData* data = sensor ? sensor->ItemTimeData() : nullptr;
  return data ? data->FetchSeriesByKey(ASeriesKey, QString()) : nullptr;
}

// ---- TDCBlock ----

void TDCBlock::SetBounds(const TPartitionBounds& ABounds) {
  // An invalid bound means that the partition is open on that side; WriteSlots shows it as an
  // empty value.
  if (ABounds.Lower.Valid)
    FLower.SetValue(ABounds.Lower.Value);
  else
    FLower.Invalidate();
  if (ABounds.Upper.Valid)
    FUpper.SetValue(ABounds.Upper.Value);
  else
    FUpper.Invalidate();
}

void TDCBlock::SetTruth(TMaybe ATruth) {
  if (ATruth.Valid)
    FTruth.SetValue(ATruth.Value);
  else
    FTruth.Invalidate();
}

TSlot* TDCBlock::GetSlotByName(const QString& ANameBase) const {
  return OwnSlot(ANameBase);
}

QString TDCBlock::MakeCaption() const {
  // Outside a classifier's list there is no granularity to name the granule by, so the base class
  // makes the caption.
  const auto* list = dynamic_cast<const TDCBlockList*>(Blocks());
  const TDataClassifier* classifier = list ? list->Classifier() : nullptr;
  return classifier ? classifier->GranuleText(Index(), classifier->Granularity())
                    : TSlotBlock::MakeCaption();
}

void TDCBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  if (!ASlotList) return;
  const auto bind = [this, AGroupIndex](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
    return ASlot;
  };
  FCaption = MakeCaption();
  bind(ASlotList->AddSlotText(QStringLiteral("Block Caption"), Name(), FCaption, false));
  static constexpr struct {
    const char* Name;
    const char* Caption;
  } numbers[] = {{"Block Min", "Minimum"}, {"Block Max", "Maximum"}, {"Block Truth", "Truth"}};
  // The slots are made with 0 as a placeholder.
  for (const auto& number : numbers)
    bind(ASlotList->AddSlotFloat(QLatin1String(number.Name), QLatin1String(number.Caption), 0,
                                 false));
  // This has to come after the slots exist, because it finds them by name. It puts the fields'
  // values in place of the zeros.
  WriteSlots();
}

void TDCBlock::WriteSlots() {
  // Float slots start at 0: a missing bound or truth is written as an empty value.
  const int last = Blocks() ? int(Blocks()->Count()) - 1 : 0;
  const auto write = [this](const char* AName, const TValueObject& AValue, bool ANone) {
    TSlot* slot = GetSlotByName(QLatin1String(AName));
    if (!slot) return;
    const QString text = ANone || AValue.Invalid() ? QString() : AValue.ValueText();
    // An unchanged text is not written again. A changed one is written with the slot's logic off,
    // so that showing a result doesn't set off the handling of an edit.
    if (slot->Value() == text) return;
    slot->LogicOff();
    slot->SetValue(text);
    slot->LogicOn();
  };
  // The outermost bounds are shown empty whatever the fields hold: of three partitions, the first
  // has no minimum and the last no maximum.
  write("Block Min", FLower, Index() == 0);
  write("Block Max", FUpper, Index() == last);
  write("Block Truth", FTruth, false);
}

void TDCBlock::ReadSlot(TSlot* ASlot) {
  if (!ASlot) return;
  const QString name = ASlot->NameBase();
  // The way back from WriteSlots: an empty or unreadable slot makes the field invalid and not 0.
  const auto read = [ASlot](TValueObject& AValue) {
    const TMaybe number = SlotNumber(ASlot);
    if (number.Valid)
      AValue.SetValue(number.Value);
    else
      AValue.Invalidate();
  };
  if (name == QLatin1String("Block Min"))
    read(FLower);
  else if (name == QLatin1String("Block Max"))
    read(FUpper);
  else if (name == QLatin1String("Block Truth"))
    read(FTruth);
  else
    TSlotBlock::ReadSlot(ASlot);
}

// ---- TDCBlockList ----

TDCBlockList::TDCBlockList(TDataClassifier* AAgent)
    : TSlotBlockList(AAgent,
                     [](TSlotBlockList* AOwner, int AIndex) -> std::unique_ptr<TSlotBlock> {
                       return std::make_unique<TDCBlock>(AOwner, AIndex);
                     }),
      FClassifier(AAgent) {
  SetEditable(false);
  SetBlockName(QStringLiteral("Partition"));
}

TDCBlock* TDCBlockList::GetDCBlock(int AIndex) const {
  return dynamic_cast<TDCBlock*>(GetBlock(AIndex));
}

int TDCBlockList::ReadBlockCount() const {
  if (!FClassifier) return 0;
  // While the agent is being made, the saved settings decide the count, so that the saved blocks
  // find their places. If the saved count is absent or no number, and at any later time, the
  // granularity decides.
  if (FClassifier->Creating()) {
    int count = 0;
    const TXMLSlotList* registry = FClassifier->Registry();
    const QString value =
        registry ? registry->EntryByTaggedEntry(QStringLiteral("sn"), BlockCountSlotName(),
                                                QStringLiteral("sv"))
                 : QString();
    if (TSlot::TryValueToInteger(value, count)) return count;
  }
  return FClassifier->Granularity();
}

void TDCBlockList::Classify(TMaybe AMean, TMaybe AStdDev, TEvalResult* AResult, TMaybe AValue) {
  if (!FClassifier) return;
  // The bounds are asked for with the actual number of blocks, because the loop below indexes
  // bounds and truths by block without a check of its own.
  const int n = int(Count());
  const std::vector<TPartitionBounds> bounds =
      PartitionBounds(n, FClassifier->ClassifyMode(), FClassifier->PartitionLimits(), AMean,
                      AStdDev, FClassifier->Sensitivity());
  // Fuzzy truths are computed from the bounds as every crisp truth is: never kept from before.
  const TClassification outcome = ClassifyValue(
      bounds, AValue, FClassifier->Fuzzify(),
      FuzzyTransition(FClassifier->ClassifyMode(), bounds, AStdDev, FClassifier->Sensitivity()));
  // The truths are appended below, so a result object used again would otherwise collect those of
  // earlier runs.
  if (AResult) AResult->GranuleTruths().clear();
  for (int i = 0; i < n; ++i) {
    TDCBlock* block = GetDCBlock(i);
    block->SetBounds(bounds[size_t(i)]);
    block->SetTruth(outcome.Truths[size_t(i)]);
    block->WriteSlots();
    if (AResult) AResult->GranuleTruths().append(StorageText(outcome.Truths[size_t(i)]));
  }
  if (AResult) {
    AResult->SetInfResultIndex(outcome.Granule);
    AResult->SetInfResultValue(outcome.Crisp);
  }
  if (TSlot* slot = FClassifier->Slots()->GetSlotByName(ResultGranule))
    slot->SetVInteger(outcome.Granule);
  if (TSlot* slot = FClassifier->Slots()->GetSlotByName(ResultValue))
    slot->SetVFloat(outcome.Crisp);
}

void TDCBlockList::Recompute() {
  if (!FClassifier) return;
  // Mean, standard deviation and observation come from the slots where Process left them, so
  // changed settings take effect without fetching the series. No TEvalResult is filled on this
  // path.
  const TSlotList* list = FClassifier->Slots();
  Classify(SlotNumber(list->GetSlotByName(EvalSlot::Mean)),
           SlotNumber(list->GetSlotByName(EvalSlot::StdDev)), nullptr,
           SlotNumber(list->GetSlotByName(ObservationValue)));
}

// ---- TDataClassifier ----

const TAgentClass* TDataClassifier::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TDataClassifier, TDataEval>();
  return cls;
}

TDataClassifier::TDataClassifier(const TAgentCreateArgs& AArgs) : TDataEval(AArgs) {}

void TDataClassifier::InitializeProperties() {
  TDataEval::InitializeProperties();
  FCanRun = true;
}

TDCBlockList* TDataClassifier::DCBlocks() const {
  return dynamic_cast<TDCBlockList*>(SlotBlocks());
}

QStringList TDataClassifier::PartitionLimits() const {
  // The slot holds the limits between partitions, one fewer than there are partitions.
  const TSlot* slot = SlotByName(EvalSlot::Partitions);
  return slot ? ValueTextToEntries(slot->Value()) : QStringList();
}

void TDataClassifier::CreateConfigureSlots() {
  FSlots->AddSlotHeader(QStringLiteral("Header Configure"), QStringLiteral("Configure"));
  FSlots->AddSlotSelectListIndex(EvalSlot::ClassifyMode, QString(), ClassifyModeList(),
                                 int(FClassifyMode), true);
  FSlots->AddSlotText(EvalSlot::Partitions, QString(), QString(), true);
  FSlots->AddSlotSelectListID(EvalSlot::ResultType, QStringLiteral("Result Set"),
                              MetadataRecords(QStringLiteral("EvalResultType")), 1, true);
  FSlots->AddSlotInteger(EvalSlot::Granularity, QStringLiteral("Granularity"), FGranularity, false);
  TSlot* sensitivity =
      FSlots->AddSlotFloat(EvalSlot::Sensitivity, QStringLiteral("Sensitivity"), 1.0, true);
  // The lower limit keeps the sensitivity above 0, at which the fuzzy transition of the history
  // modes would vanish.
  sensitivity->SetLimits(0.01, 10, false);
  sensitivity->SetNumericInc(0.1);
  FSlots->AddSlotBoolean(EvalSlot::Fuzzify, QString(), false, true);
}

void TDataClassifier::CreateCandidateSlots() {
  FSlots->AddSlotHeader(QStringLiteral("Header Candidate"), QStringLiteral("Candidate"));
  FSlots->AddSlotSelectListID(EvalSlot::ReasItem, QStringLiteral("Item"),
                              MetadataRecords(QStringLiteral("ReasItem")), QString(), true);
  FSlots->AddSlotSeriesKey(EvalSlot::SeriesKey, QStringLiteral("Time Series"), QString(), true);
  FSlots->AddSlotFloat(ObservationValue, QStringLiteral("Value"), 0, false);
  FSlots->AddSlotText(ObservationPeriod, QStringLiteral("Period"), QString(), false);
}

void TDataClassifier::CreateResultSlots() {
  TEvalAgent::CreateResultSlots();
  FSlots->AddSlotFloat(EvalSlot::Mean, QString(), 0, false);
  FSlots->AddSlotFloat(EvalSlot::StdDev, QStringLiteral("Std. Dev."), 0, false);
  FSlots->AddSlotInteger(ObservationCount, QStringLiteral("Observations"), 0, false);
}

std::unique_ptr<TSlotBlockList> TDataClassifier::CreateSlotBlockList() {
  return std::make_unique<TDCBlockList>(this);
}

std::unique_ptr<TSlotBlock> TDataClassifier::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TDCBlock>(AOwner, AIndex);
}

QString TDataClassifier::GranuleText(int AIndex, int AGranularity) const {
  // Normative partitions have limits set by hand, so they are numbered from 0 instead of being
  // called low or high.
  if (FClassifyMode == TClassifyMode::Normative)
    return QStringLiteral("Partition ") + QString::number(AIndex);
  return TDataEval::GranuleText(AIndex, AGranularity);
}

void TDataClassifier::SlotGetVLString(TSlot* ASlot, int AValueIndex, QString& AText) {
  TDataEval::SlotGetVLString(ASlot, AValueIndex, AText);
  // The range is checked because at() must not be given an index outside the list.
  if (ASlot && ASlot->Name() == EvalSlot::ClassifyMode && AValueIndex >= 0 && AValueIndex < 3)
    AText = ClassifyModeNames().at(AValueIndex);
}

QString TDataClassifier::SlotValueToText(TSlot* ASlot) {
  // The same clamp as in ApplyAllSlots, so that the name shown and the mode in use agree even for
  // an index outside the list.
  if (ASlot && ASlot->Name() == EvalSlot::ClassifyMode)
    return ClassifyModeNames().value(std::clamp(ASlot->ValueIndex(), 0, 2));
  // The limits are stored as a list of entries but shown and edited with bars between them, as in
  // "10|20|30".
  if (ASlot && ASlot->Name() == EvalSlot::Partitions)
    return ValueTextToEntries(ASlot->Value()).join(QLatin1Char('|'));
  return TDataEval::SlotValueToText(ASlot);
}

QString TDataClassifier::SlotValueToEditText(TSlot* ASlot) {
  if (ASlot && ASlot->Name() == EvalSlot::Partitions)
    return ValueTextToEntries(ASlot->Value()).join(QLatin1Char('|'));
  return TDataEval::SlotValueToEditText(ASlot);
}

QString TDataClassifier::EditTextToSlotValue(TSlot* ASlot, const QString& AEditText) {
  // Blank input is stored as no limits at all. Splitting an empty text would give one empty entry,
  // which isn't the same thing.
  if (ASlot && ASlot->Name() == EvalSlot::Partitions)
    return AEditText.trimmed().isEmpty() ? QString()
                                         : EntriesToValueText(AEditText.split(QLatin1Char('|')));
  return TDataEval::EditTextToSlotValue(ASlot, AEditText);
}

bool TDataClassifier::SlotGetEnabled(TSlot* ASlot) {
  if (ASlot) {
    const QString name = ASlot->Name();
    // Limits can be edited only in the normative mode. The result set, mean and standard deviation
    // belong to the history modes, where the bounds come from the data.
    const bool normative = FClassifyMode == TClassifyMode::Normative;
    if (name == EvalSlot::Partitions) return normative;
    if (name == EvalSlot::ResultType || name == EvalSlot::Mean || name == EvalSlot::StdDev)
      return !normative;
  }
  return TDataEval::SlotGetEnabled(ASlot);
}

void TDataClassifier::SetGranularitySilently(int AValue) {
  TSlot* slot = SlotByName(EvalSlot::Granularity);
  if (!slot) return;
  // With the logic on, the write would reach SlotValueChangedLogic and rebuild the partitions,
  // which the callers do themselves right afterwards.
  slot->LogicOff();
  slot->SetVInteger(AValue);
  slot->LogicOn();
  // Set here directly, because BuildBlocks and the captions need the new granularity at once.
  FGranularity = AValue;
}

void TDataClassifier::ApplyAllSlots() {
  TDataEval::ApplyAllSlots();
  if (const TSlot* slot = SlotByName(EvalSlot::ClassifyMode))
    FClassifyMode = TClassifyMode(std::clamp(slot->ValueIndex(), 0, 2));
  if (const TSlot* slot = SlotByName(EvalSlot::Sensitivity)) FSensitivity = slot->VFloat();
  if (const TSlot* slot = SlotByName(EvalSlot::Fuzzify)) FFuzzify = slot->VBoolean();
  // What follows prepares a new agent only; later calls must not clear computed statistics.
  if (!Creating()) return;
  // Float slots start at 0; statistics and observation not computed yet are empty instead.
  for (const QString& name : {EvalSlot::Mean, EvalSlot::StdDev, EvalSlot::ObservationValue})
    if (TSlot* slot = SlotByName(name); slot && FRegistry->SlotValue(name).isEmpty()) {
      slot->LogicOff();
      slot->SetValue(QString());
      slot->LogicOn();
    }
  // The block slots need the same care: WriteSlots turns their starting zeros into empty values
  // where a bound or truth is missing.
  if (TDCBlockList* blocks = DCBlocks())
    for (int i = 0; i < blocks->Count(); ++i)
      blocks->GetDCBlock(i)->WriteSlots();
}

void TDataClassifier::SlotValueChangedBasic(TSlot* ASlot) {
  // The fields have to be current before SlotValueChangedLogic rebuilds, since Classify reads
  // mode, sensitivity and fuzzy setting from the classifier and not from the slots.
  TDataEval::SlotValueChangedBasic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == EvalSlot::ClassifyMode)
    FClassifyMode = TClassifyMode(std::clamp(ASlot->ValueIndex(), 0, 2));
  else if (name == EvalSlot::Sensitivity)
    FSensitivity = ASlot->VFloat();
  else if (name == EvalSlot::Fuzzify)
    FFuzzify = ASlot->VBoolean();
}

void TDataClassifier::SlotValueChangedLogic(TSlot* ASlot) {
  TDataEval::SlotValueChangedLogic(ASlot);
  // While the agent is being made its slots are still being filled, and a rebuild would work on
  // half of them.
  if (!ASlot || Creating()) return;
  const QString name = ASlot->Name();
  if (name == EvalSlot::ResultType) {
    // The chosen result set carries the number of granules; with no record chosen the partitions
    // stay as they are.
    if (const TRecord* record = ASlot->VRecord()) {
      SetGranularitySilently(record->IntValuesByName(QString(EvalResultTypeField::Granularity)));
      RebuildPartitions();
    }
  } else if (name == EvalSlot::Partitions) {
    // The limits separate the partitions, so there is one more partition than limits: "10|20"
    // makes 3, namely below 10, 10 to 20 and above 20.
    SetGranularitySilently(int(PartitionLimits().size()) + 1);
    RebuildPartitions();
  } else if (name == EvalSlot::Granularity || name == EvalSlot::Sensitivity ||
             name == EvalSlot::Fuzzify) {
    RebuildPartitions();
  }
}

void TDataClassifier::RebuildPartitions() {
  TDCBlockList* blocks = DCBlocks();
  if (!blocks) return;
  // The order matters. The old slots are bound to the old blocks, so they go before BuildBlocks
  // replaces these. Recompute then fills the new blocks' fields, and CreateBlockSlots comes last,
  // so that the new slots start out with computed values.
  RemoveBlockSlots();
  blocks->BuildBlocks();
  blocks->Recompute();
  blocks->CreateBlockSlots();
  MessageToGUI(msgRefreshSlots);
}

QString TDataClassifier::Process(TReasItem* AReasItem, const QString& ASeriesKey,
                                 const QString& ANorm, const TTimeSpan* ATimeSpan,
                                 TEvalResult* AResult) {
  // An empty return text means success; any other is the problem to report.
  if (!AReasItem) return QStringLiteral("Inactive ReasItem");
  if (TSlot* slot = SlotByName(EvalSlot::ReasItem)) slot->SetValue(AReasItem->ID());
  if (TSlot* slot = SlotByName(EvalSlot::SeriesKey)) slot->SetValue(ASeriesKey);
  const int frequency = TSeries::KeyToFrequency(ASeriesKey);
  const TTimeAxis* axis = Services().TimeAxis;
  TSeries* series = TDataEval::SensorSeries(AReasItem, ASeriesKey);
  // Without a usable series nothing can be classified, so belief is 0 and the blocks, statistics
  // and result slots keep their former values. Only the frequencies 0 to 3 are accepted.
  if (!series || frequency < 0 || frequency > 3) {
    const QString problem = QStringLiteral("Series (") + ASeriesKey +
                            QStringLiteral(") not found for ") + AReasItem->Caption();
    if (AResult) {
      AResult->SetError(problem);
      AResult->SetBelief(0);
    }
    return problem;
  }

  QString problem;
  TSampleStats stats;
  // The normative mode uses no history, so its belief stays at 1; the other modes replace it by
  // the share of periods that have data.
  double belief = 1.0;
  const auto collect = [frequency, ATimeSpan](TSeries* ASeries, TSampleAccumulator& AAcc) {
    if (!ASeries || !ATimeSpan) return;
    // Both ends of the span count. Cells that are absent or hold no value are skipped, so the
    // sample holds real values only.
    for (int t = ATimeSpan->BegIndex(frequency); t <= ATimeSpan->EndIndex(frequency); ++t)
      if (const TSeriesCell cell = ASeries->Cells(t); cell && cell.Valid()) AAcc.Add(cell.Value());
  };
  const int periods = ATimeSpan ? std::max(ATimeSpan->Count(frequency), 0) : 0;
  switch (FClassifyMode) {
  case TClassifyMode::Normative:
    if (TSlot* slot = SlotByName(EvalSlot::Partitions)) slot->SetValue(ANorm);
    if (ANorm.isEmpty()) problem = QStringLiteral("Missing normative ranges");
    break;
  case TClassifyMode::IndividualHistory: {
    TSampleAccumulator acc;
    collect(series, acc);
    stats = acc.Stats();
    // With 9 valid values in a span of 12 periods the belief is 0.75; an empty span gives 0
    // instead of a division by zero.
    belief = periods > 0 ? double(stats.Count) / periods : 0;
    break;
  }
  case TClassifyMode::PanelHistory: {
    TSampleAccumulator acc;
    // All reference sensors go into one common sample, so the statistics describe the panel and
    // not the average of its members.
    const QList<TDataItem*> sensors = AReasItem->RefSensorItems();
    for (const TDataItem* sensor : sensors) {
      const TItemTimeData* data = sensor ? sensor->ItemTimeData() : nullptr;
      collect(data ? data->FetchSeriesByKey(ASeriesKey, QString()) : nullptr, acc);
    }
    stats = acc.Stats();
    // Every sensor in the list counts as possible data, also one without a series: 5 sensors over
    // 12 periods make 60, and 45 valid values give a belief of 0.75. The product is taken in
    // qsizetype, where it can't overflow as an int would.
    const qsizetype possible = qsizetype(periods) * sensors.size();
    belief = possible > 0 ? double(stats.Count) / double(possible) : 0;
    break;
  }
  }
  // Only one problem is kept; a missing observation found further down replaces this text.
  if (FClassifyMode != TClassifyMode::Normative && stats.Count == 0)
    problem = QStringLiteral("No observations for classification calculus");

  SetSlotNumber(SlotByName(EvalSlot::Mean), stats.Mean);
  SetSlotNumber(SlotByName(EvalSlot::StdDev), stats.StdDev);
  if (TSlot* slot = SlotByName(ObservationCount)) slot->SetVInteger(stats.Count);
  if (TSlot* slot = SlotByName(EvalSlot::Belief)) slot->SetVFloat(belief);

  TMaybe observation;
  // The observation is the one at the active date, or at the current time when there is no time
  // agent.
  const TDateTime active = TTimeAgent::Instance() ? TTimeAgent::Instance()->ActiveDate() : Now();
  const int index = axis ? axis->DateToTimeIndex(frequency, active) : -1;
  const QString timeCode = axis ? axis->TimeIndexToTimeCode(frequency, index, true) : QString();
  // Three outcomes: a value, a cell without a value, or no cell at all. The last two leave the
  // observation missing, but the work goes on, so that the statistics and bounds are still
  // updated.
  if (const TSeriesCell cell = series->Cells(index)) {
    if (cell.Valid())
      observation = {true, cell.Value()};
    else
      problem = QStringLiteral("NA value for t=") + timeCode + QStringLiteral(" (") +
                AReasItem->Caption() + QLatin1Char(')');
  } else {
    problem = QStringLiteral("Observation t=") + timeCode + QStringLiteral(" not found (") +
              AReasItem->Caption() + QLatin1Char(')');
  }
  SetSlotNumber(SlotByName(ObservationValue), observation);
  if (TSlot* slot = SlotByName(ObservationPeriod)) slot->SetValue(timeCode);

  // Classify stores granule, crisp value and truths in the result; error and belief are known only
  // here and are added below.
  if (TDCBlockList* blocks = DCBlocks())
    blocks->Classify(stats.Mean, stats.StdDev, AResult, observation);
  if (AResult) {
    AResult->SetError(problem);
    AResult->SetBelief(belief);
  }
  return problem;
}

void TDataClassifier::Run() {
  const TGuideTool* guide = TGuideManager::MainGuide();
  if (!guide) {
    Informer()->NotifyFailed(QStringLiteral("Missing master guide."));
    return;
  }
  const TSlot* item = SlotByName(EvalSlot::ReasItem);
  const TSlot* key = SlotByName(EvalSlot::SeriesKey);
  TReasItem* reasItem =
      TReasItemManager::Instance() && item
          ? TReasItemManager::Instance()->ReasItems()->GetReasItemByID(item->Value())
          : nullptr;
  // No result object is passed: the outcome stays in the classifier's own slots, where
  // RebuildPartitions picks it up. A missing item arrives as null and comes back as a problem
  // text.
  const QString problem =
      Process(reasItem, key ? key->Value() : QString(), QString(), guide->SampleSpan(), nullptr);
  if (!problem.isEmpty()) Informer()->NotifyFailed(problem);
  // This runs after a problem too, so that the partitions shown match the slots Process has just
  // written.
  RebuildPartitions();
}

// ---- TEvalAgentList and TEvalManager ----

TEvalAgent* TEvalAgentList::GetEvalAgentByID(const QString& AID) const {
  // The result is null also for an agent of another class, so callers have to test it.
  return dynamic_cast<TEvalAgent*>(GetAgentByID(AID));
}

const TAgentClass* TEvalManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TEvalManager, TAgentManager>();
  return cls;
}

TEvalManager::TEvalManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

TEvalManager::~TEvalManager() {
  // Only the manager in charge withdraws itself; if a later one has taken its place, that one
  // stays.
  if (CurrentEvalManager() == this) CurrentEvalManager() = nullptr;
}

TEvalManager* TEvalManager::Instance() {
  return CurrentEvalManager().data();
}

TEvalAgentList* TEvalManager::EvalAgents() const {
  return dynamic_cast<TEvalAgentList*>(FAgents.get());
}

void TEvalManager::ComposeIdentity() {
  TAgentManager::ComposeIdentity();
  FName = QStringLiteral("Evaluation Manager");
  FCategoryCaption = QStringLiteral("Evaluator");
  // From here on Instance() finds this manager; the last one to get its identity wins.
  CurrentEvalManager() = this;
}

void TEvalManager::InitializeProperties() {
  TAgentManager::InitializeProperties();
  FDefTable = QStringLiteral("Eval");
  FClassTable = QStringLiteral("EvalClass");
  FRootClass = TEvalAgent::StaticAgentClass();
}

void TEvalManager::CreateAgentList() {
  // The root class and the definition proxy must be set by now; InitializeProperties supplies the
  // former.
  FAgents = std::make_unique<TEvalAgentList>(false, FRootClass, FDefProxy.Get());
}

TAgent* TEvalManager::CreateAgent(TRecord* ADefinition) {
  // Only definitions with class 1 make a classifier; a missing definition or another class gives
  // null.
  if (!ADefinition || ADefinition->IntValuesByName(QStringLiteral("ClassID")) != 1) return nullptr;
  return ::MakeAgent<TDataClassifier>(DefinitionArgs(ADefinition));
}

void TEvalManager::NotifyBuilt() {
  TAgentManager::NotifyBuilt();
  // The evaluators are made with the manager.
  if (!Creating() || FCompiledOnCreation) return;
  // The flag is set before compiling, so that a further NotifyBuilt() arriving meanwhile doesn't
  // make the evaluators a second time.
  FCompiledOnCreation = true;
  CompileDefinitions();
}
