// The computation of an equation link: the target from the origins (Aggregate) and one origin
// from the target and the other origins (Disaggregate), for sums and products of terms.
#include "analysis/equations/vqn_EquationLink.h"

#include <QHash>

#include <algorithm>
#include <cstdint>

#include "analysis/equations/vqn_ChainLink.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"

namespace {

constexpr int TimeDataTypeCombined = 1;

TSeries* SeriesOf(const TCSATypeBundle* ABundle, int ASeriesType, int ADisplayType,
                  int AFrequency) {
  const TSeriesTypeBundle* types = ABundle ? ABundle->BySeriesType(ASeriesType) : nullptr;
  const TDisplayTypeBundle* displays = types ? types->FindDisplayType(ADisplayType) : nullptr;
  return displays ? displays->ByFrequency(AFrequency) : nullptr;
}

const TDataItem* ItemOfBundle(const TCSATypeBundle* ABundle) {
  const TSeriesPackage* package = ABundle ? ABundle->SeriesPackage() : nullptr;
  const auto* data = package ? dynamic_cast<const TTimeData*>(package->TimeData()) : nullptr;
  return data ? dynamic_cast<const TDataItem*>(data->Agent()) : nullptr;
}

// The periods of the span at one frequency, within the series' cells.
struct TPeriodRange {
  int First{0};
  int Last{-1};
};

TPeriodRange RangeOf(const TTimeSpan* ASpan, const TSeries* ASeries, int AFrequency) {
  if (!ASpan || !ASeries) return {};
  return {std::max(ASpan->BegIndex(AFrequency), 0),
          std::min(ASpan->EndIndex(AFrequency), ASeries->Count() - 1)};
}

// Running values of one period range: a value and a validity flag per period.
struct TAccumulator {
  TAccumulator(TPeriodRange ARange, double AStart)
      : Range(ARange), Values(std::size_t(std::max(ARange.Last - ARange.First + 1, 0)), AStart),
        Valid(Values.size(), 1) {}
  // Values[i] := Values[i] op (ASign x cell), for the cells of the range; a missing cell makes
  // the period invalid.
  void Add(const TSeries* ASeries, double ASign) {
    const TCellView cells = ViewOf(ASeries);
    for (int t = Range.First; t <= Range.Last; ++t) {
      const std::size_t i = std::size_t(t - Range.First);
      if (cells.Ok(t))
        Values[i] += ASign * cells.At(t);
      else
        Valid[i] = 0;
    }
  }
  // Multiplies by the cell, or divides by it with AInverse; a zero divisor makes it invalid.
  void Multiply(const TSeries* ASeries, bool AInverse) {
    const TCellView cells = ViewOf(ASeries);
    for (int t = Range.First; t <= Range.Last; ++t) {
      const std::size_t i = std::size_t(t - Range.First);
      if (!cells.Ok(t) || (AInverse && cells.At(t) == 0)) {
        Valid[i] = 0;
        continue;
      }
      Values[i] = AInverse ? Values[i] / cells.At(t) : Values[i] * cells.At(t);
    }
  }
  void Scale(double AFactor) {
    for (double& value : Values)
      value *= AFactor;
  }
  void Invert() {
    for (std::size_t i = 0; i < Values.size(); ++i) {
      if (Values[i] == 0)
        Valid[i] = 0;
      else
        Values[i] = 1 / Values[i];
    }
  }
  // The values into the series; with ignore-NA an invalid period keeps its cell. Gives the
  // number of values written.
  int WriteTo(TSeries* ASeries, bool AIgnoreNA) const {
    TCellArrays cells = ASeries->CellArrays();
    int written = 0;
    for (int t = Range.First; t <= Range.Last; ++t) {
      const std::size_t i = std::size_t(t - Range.First);
      cells.Assign(t, Valid[i] ? Values[i] : 0, Valid[i] != 0, AIgnoreNA);
      if (Valid[i]) ++written;
    }
    return written;
  }

  TPeriodRange Range;
  std::vector<double> Values;
  std::vector<std::uint8_t> Valid;
};

bool IgnoreNA(const TCSATypeBundle* ABundle) {
  const TSeriesPackage* package = ABundle ? ABundle->SeriesPackage() : nullptr;
  return package && package->Settings().FIgnoreNACalc;
}

// Notes the input series that hold no value in the span at any of the frequencies asked for,
// once each, as "item: series" without the frequency. A series missing at every frequency is told
// by the run's own check; one that an item keeps only at some frequencies is read where it is.
class TEquationLinkEmptyInputs {
public:
  explicit TEquationLinkEmptyInputs(const TTimeSpan* ASpan) : FSpan(ASpan) {}
  void Check(const TCSATypeBundle* ABundle, int ASeriesType, int ADisplayType, int AFirstFrequency,
             int ALastFrequency) {
    bool kept = false;
    for (int f = AFirstFrequency; f <= ALastFrequency; ++f) {
      const TSeries* series = SeriesOf(ABundle, ASeriesType, ADisplayType, f);
      if (!series) continue;
      kept = true;
      const TPeriodRange range = RangeOf(FSpan, series, f);
      const TCellView cells = ViewOf(series);
      for (int t = range.First; t <= range.Last; ++t)
        if (cells.Ok(t)) return;
    }
    if (!kept) {
      Missing = true;
      return;
    }
    const TDataItem* item = ItemOfBundle(ABundle);
    const TTimeData* data = item ? item->ItemTimeData() : nullptr;
    const QString name =
        (item ? item->Name() : QStringLiteral("Unknown data agent")) + QStringLiteral(": ") +
        (data ? data->OperationStamp(ABundle->CSAType(), nullptr, -1, ASeriesType, ADisplayType)
              : QString());
    if (!Names.contains(name)) Names << name;
  }
  QStringList Names;
  // Some series was missing at every frequency.
  bool Missing{false};

private:
  const TTimeSpan* FSpan;
};

// Why a chain-linked run came out missing in every period: the chain starts from the base year,
// where each term but the computed one needs its yearly volume and nominal value, and the target
// its yearly nominal value (and, to be split, its volume); the origin split off needs its own
// nominal value. The inputs without a value there, as "item: series".
QStringList EquationLinkChainBaseGaps(const TCSATypeBundle* ATarget,
                                      const std::vector<TChainTerm>& ATerms,
                                      const TCSATypeBundle* AOrigin, int ABaseYear) {
  QStringList gaps;
  const TSeriesPackage* package = ATarget ? ATarget->SeriesPackage() : nullptr;
  const TTimeAxis* axis = package ? package->TimeAxis() : nullptr;
  if (!axis) return gaps;
  const int base = axis->YearToTimeIndex(ABaseYear, FrequencyYear);
  const auto check = [&](const TCSATypeBundle* ABundle, int ASeriesType) {
    const TCellView cells = ViewOf(SeriesOf(ABundle, ASeriesType, DisplayTypeAbs, FrequencyYear));
    if (cells.Ok(base)) return;
    const TDataItem* item = ItemOfBundle(ABundle);
    if (!item) return;
    const QString name =
        item->Name() + QStringLiteral(": ") +
        item->ItemTimeData()->OperationStamp(ABundle->CSAType(), nullptr, FrequencyYear,
                                             ASeriesType, DisplayTypeAbs);
    if (!gaps.contains(name)) gaps << name;
  };
  check(ATarget, SeriesTypeNominal);
  if (AOrigin) {
    check(ATarget, SeriesTypeVolume);
    check(AOrigin, SeriesTypeNominal);
  }
  for (const TChainTerm& term : ATerms) {
    if (term.Bundle == AOrigin) continue;
    check(term.Bundle, SeriesTypeVolume);
    check(term.Bundle, SeriesTypeNominal);
  }
  return gaps;
}

// The valid volumes a chain-linked run left in the span, at every frequency it computed.
int EquationLinkChainVolumes(const TCSATypeBundle* ABundle, const TTimeSpan* ASpan,
                             int ATopFrequency) {
  int valued = 0;
  for (int f = FrequencyYear; f <= ATopFrequency; ++f) {
    const TSeries* volumes = SeriesOf(ABundle, SeriesTypeVolume, DisplayTypeAbs, f);
    const TPeriodRange range = RangeOf(ASpan, volumes, f);
    const TCellView cells = ViewOf(volumes);
    for (int t = range.First; t <= range.Last; ++t)
      if (cells.Ok(t)) ++valued;
  }
  return valued;
}

// The skipped notice of a chain-linked run that came out missing in every period.
QString EquationLinkChainMissingText(const TTimeSpan* ASpan, int ABaseYear,
                                     const QStringList& AGaps) {
  QString text = QStringLiteral("No chain-linked volume computed in the time span ") +
                 ASpan->Caption() + QStringLiteral(": every period came out missing.");
  if (!AGaps.isEmpty())
    text += QStringLiteral(" The chain starts from the base year ") + QString::number(ABaseYear) +
            QStringLiteral(", where these inputs have no value: ") +
            AGaps.join(QStringLiteral("; "));
  return text;
}

// The cells of some series as they were before a run, put back when the run ends with nothing
// computed: a chain that comes out missing everywhere leaves the items, and their project, as
// they were.
class TEquationLinkKeptCells {
public:
  void Take(TSeries* ASeries) {
    if (!ASeries) return;
    for (const TKept& kept : FKept)
      if (kept.Series == ASeries) return;
    const TCellView view = ViewOf(ASeries);
    TKept kept{ASeries, {}, {}};
    for (int t = 0; t < view.N; ++t) {
      kept.Values.push_back(view.Ok(t) ? view.At(t) : 0);
      kept.Valid.push_back(view.Ok(t) ? 1 : 0);
    }
    FKept.push_back(std::move(kept));
  }
  // Every series of the bundle's CSA type in its package.
  void TakeBundle(const TCSATypeBundle* ABundle) {
    const TSeriesPackage* package = ABundle ? ABundle->SeriesPackage() : nullptr;
    for (qsizetype i = 0; package && i < package->SeriesCount(); ++i)
      if (TSeries* series = package->Series(i); series->CSAType() == ABundle->CSAType())
        Take(series);
  }
  void Restore() {
    for (TKept& kept : FKept) {
      if (kept.Values.empty() && !ViewOf(kept.Series).N) continue;
      TCellArrays cells = kept.Series->CellArrays();
      for (int t = 0; t < cells.N; ++t) {
        const bool known = std::size_t(t) < kept.Valid.size();
        cells.Set(t, known ? kept.Values[std::size_t(t)] : 0, known && kept.Valid[std::size_t(t)]);
      }
    }
  }
  // Items whose inputs the run filled in (derived price indices): told only when it computed.
  QList<TAgent*> Filled;

private:
  struct TKept {
    TSeries* Series;
    std::vector<double> Values;
    std::vector<std::uint8_t> Valid;
  };
  std::vector<TKept> FKept;
};

} // namespace

struct TEquationLink::TRun {
  TDataItem* Target{nullptr};
  TItemTimeData* Data{nullptr};
  TCSATypeBundle* Bundle{nullptr};
  const TTimeSpan* Span{nullptr};
  int TopFrequency{0};
  // Set for a run that chain-links volumes.
  TEquationLinkKeptCells* Kept{nullptr};
};

// ---- checks and preparation ----

bool TEquationLink::IsWorkableWithTimeData(const QString& AActiveOriginID, bool ANotify) {
  if (!IsWorkable(AActiveOriginID, ANotify)) return false;
  QList<TAgent*> items = TargetItems();
  items << OriginItems();
  for (TAgent* agent : items) {
    const auto* item = dynamic_cast<const TDataItem*>(agent);
    const TItemTimeData* data = item ? item->ItemTimeData() : nullptr;
    if (data && !data->Inactive()) continue;
    if (ANotify)
      FInformer->NotifyFailed(agent ? agent->Caption() : QString(),
                              QStringLiteral("Inactive TimeData"));
    return false;
  }
  return true;
}

bool TEquationLink::PrepareRun(TRun& ARun) {
  const TAgentMessage& message = FTask->TaskMessage();
  ARun.Target = dynamic_cast<TDataItem*>(GetTarget());
  ARun.Data = ARun.Target ? ARun.Target->ItemTimeData() : nullptr;
  ARun.Bundle = ARun.Data ? ARun.Data->ActiveCSABundle(-1) : nullptr;
  if (!ARun.Bundle) {
    FInformer->NotifyFailed(
        ARun.Target ? ARun.Target->Caption() : QString(),
        QStringLiteral("Invalid active CSA time series bundle of target item."));
    return false;
  }
  const TTimeAxis* axis = ARun.Data->TimeAxis();
  const bool spanGiven = message.Option1 >= 0 && message.Option1 <= 2;
  ARun.Span = spanGiven && axis ? axis->GetTimeSpan(message.Option1) : ARun.Data->ActiveTimeSpan();
  ARun.TopFrequency =
      std::clamp(message.Option2 == -1 ? ARun.Data->ActiveFrequency() : message.Option2,
                 int(FrequencyYear), int(FrequencyMonth));
  FPatchParams->Clear();
  int spanKind = -1;
  for (int kind = 0; axis && kind <= 2; ++kind)
    if (axis->GetTimeSpan(kind) == ARun.Span) spanKind = kind;
  FPatchParams->SetTimeSpan(spanKind);
  FPatchParams->CSATypes()->AddID(ARun.Bundle->CSAType());
  FPatchParams->AllFrequencies(ARun.TopFrequency);
  return ARun.Span != nullptr;
}

std::vector<TCSATypeBundle*> TEquationLink::OriginBundles(const TRun& ARun) const {
  std::vector<TCSATypeBundle*> bundles;
  const TTermBlockList* blocks = TermBlocks();
  // Looked up by ID once: long sums have as many blocks as origins.
  QHash<QString, const TAgent*> origins;
  for (const TAgent* agent : OriginItems())
    if (agent) origins.insert(agent->ID(), agent);
  for (int i = 1; blocks && i < blocks->Count(); ++i) {
    const TAgent* origin = origins.value(blocks->GetTermBlock(i)->ItemID());
    bundles.push_back(origin ? TTimeData::ExternalCSABundle(origin, ARun.Bundle) : nullptr);
  }
  return bundles;
}

bool TEquationLink::CheckSeries(const QString& AOperation, TCSATypeBundle* ABundle, int ASeriesType,
                                int ADisplayType, int AFrequency, const TTermBlock* ATerm) {
  if (SeriesOf(ABundle, ASeriesType, ADisplayType, AFrequency)) return true;
  const TDataItem* item = ItemOfBundle(ABundle);
  const TTimeData* data = item ? item->ItemTimeData() : nullptr;
  const QString stamp = data ? data->OperationStamp(ABundle->CSAType(), nullptr, AFrequency,
                                                    ASeriesType, ADisplayType)
                             : QString();
  QString text = QStringLiteral("Invalid series ") + stamp;
  // A term reads the series its slots choose: say which term, and what would give it one.
  if (ATerm) {
    const QString term = ATerm->SeriesCode().isEmpty() ? ATerm->Caption() : ATerm->SeriesCode();
    text += QStringLiteral(" of term \"") + term + QStringLiteral("\" (") + AOperation +
            QStringLiteral("): ");
    const bool seriesScope = EquationScope() == EquationScopeSeries;
    const TSlot* absolute =
        item ? item->Slots()->GetSlotByName(QStringLiteral("TimeData Absolute Price")) : nullptr;
    if (ASeriesType == SeriesTypePrice && ADisplayType == DisplayTypeAbs && absolute &&
        !absolute->VBoolean()) {
      text += QStringLiteral(
          "the item keeps its prices as an index only. Switch on \"Absolute Price\" of the item");
      text += seriesScope ? QStringLiteral(", or set the term's \"Display Type\" to an index")
                          : QStringLiteral(
                                ", or set \"Equation Scope\" to \"Single Series\" and the term's "
                                "\"Display Type\" to an index");
    } else if (seriesScope) {
      text +=
          QStringLiteral("load that series into the item, or choose the term's \"Series Type\" and "
                         "\"Display Type\"");
    } else {
      text += QStringLiteral(
          "load that series into the item, or set \"Equation Scope\" to \"Single Series\" "
          "and choose the term's \"Series Type\" and \"Display Type\"");
    }
  }
  FInformer->NotifyFailedCompact(item ? item->Caption() : QStringLiteral("Unknown data agent"),
                                 text, ATerm ? QString() : AOperation);
  return false;
}

std::vector<int> TEquationLink::SeriesTypesToCompute(const TDataItem* ATarget) const {
  const TTermBlockList* blocks = TermBlocks();
  const int lhsType =
      blocks && blocks->LHSBlock() ? blocks->LHSBlock()->SeriesType() : SeriesTypeVolume;
  switch (TotalFunctionType()) {
  case FunctionTypeSum:
    if (ATarget->GetTimeDataType() != TimeDataTypeCombined) return {ATarget->DefSeriesType()};
    if (EquationScope() == 3) return {SeriesTypeNominal, SeriesTypeVolume};
    return {lhsType};
  case FunctionTypeProd:
    return {lhsType};
  default:
    return {};
  }
}

void TEquationLink::RecordPatches(const QString& AEndogenous, bool AAllOriginsExogenous) {
  if (!FTask->IsMacroTask()) return;
  auto* macro = dynamic_cast<IMacroPatches*>(FTask->TaskMessage().Sender.data());
  TTimeDataPatchList* patches = macro ? macro->TimeDataPatches() : nullptr;
  if (!patches) return;
  const TAgent* target = GetTarget();
  if (target && target->ID() != AEndogenous)
    patches->AddExogenousPatch(target->ID(), FPatchParams.get());
  if (!AEndogenous.isEmpty()) patches->AddEndogenousPatch(AEndogenous, FPatchParams.get());
  for (const TAgent* origin : OriginItems())
    if (origin && (AAllOriginsExogenous || origin->ID() != AEndogenous))
      patches->AddExogenousPatch(origin->ID(), FPatchParams.get());
}

void TEquationLink::QueueValuesChanged(TAgent* AItem) {
  if (AItem)
    FTask->MessagesToAgents()->AddAddressedMessage(msgTimeDataValuesChanged, TContact(AItem));
}

QStringList TEquationLink::EmptyInputsOfRun(const TRun& ARun, const TDataItem* AOrigin) const {
  QStringList empty;
  for (int seriesType : SeriesTypesToCompute(ARun.Target))
    for (const QString& name : EmptyInputs(ARun, seriesType, AOrigin))
      if (!empty.contains(name)) empty << name;
  return empty;
}

bool TEquationLink::ChainsVolumes(const TRun& ARun, const std::vector<int>& ASeriesTypes) const {
  return TotalFunctionType() == FunctionTypeSum &&
         ARun.Target->GetTimeDataType() == TimeDataTypeCombined &&
         std::find(ASeriesTypes.begin(), ASeriesTypes.end(), int(SeriesTypeVolume)) !=
             ASeriesTypes.end();
}

QStringList TEquationLink::EmptyInputs(const TRun& ARun, int ASeriesType,
                                       const TDataItem* AOrigin) const {
  const TTermBlockList* blocks = TermBlocks();
  if (!blocks) return {};
  const bool sum = TotalFunctionType() == FunctionTypeSum;
  const bool combo = sum && ARun.Target->GetTimeDataType() == TimeDataTypeCombined &&
                     ASeriesType == SeriesTypeVolume;
  const std::vector<TCSATypeBundle*> origins = OriginBundles(ARun);
  const TCSATypeBundle* own =
      AOrigin ? TTimeData::ExternalCSABundle(AOrigin, ARun.Bundle) : nullptr;
  const TTermBlock* lhs = blocks->LHSBlock();
  const int top = ARun.TopFrequency;
  TEquationLinkEmptyInputs empty(ARun.Span);
  // Disaggregating reads the target; aggregating writes it.
  if (AOrigin)
    empty.Check(ARun.Bundle, ASeriesType, sum ? DisplayTypeAbs : lhs->DisplayType(), FrequencyYear,
                top);
  for (std::size_t k = 0; k < origins.size(); ++k) {
    if (AOrigin && origins[k] == own) continue;
    const TTermBlock* block = blocks->GetTermBlock(int(k) + 1);
    empty.Check(origins[k], sum ? ASeriesType : block->SeriesType(),
                sum ? DisplayTypeAbs : block->DisplayType(), FrequencyYear, top);
  }
  bool chained = false;
  for (int f = FrequencyYear; combo && f <= top; ++f) {
    const TSeries* volumes = SeriesOf(ARun.Bundle, SeriesTypeVolume, DisplayTypeAbs, f);
    chained = chained || (volumes && volumes->PAID() == 2);
  }
  // Chain-linked volumes weigh the links of each year with the yearly nominal values (the
  // target's are the aggregation's own to compute).
  if (chained) {
    if (AOrigin)
      empty.Check(ARun.Bundle, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear, FrequencyYear);
    for (const TCSATypeBundle* origin : origins)
      if (!AOrigin || origin != own)
        empty.Check(origin, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear, FrequencyYear);
    if (own) empty.Check(own, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear, FrequencyYear);
  }
  // A missing series is the first thing to mend: the run's own check names it.
  return empty.Missing ? QStringList() : empty.Names;
}

// ---- Aggregate ----

void TEquationLink::Aggregate() {
  const TAgentMessage& message = FTask->TaskMessage();
  if (!IsWorkableWithTimeData(message.Text1, true)) return;
  TRun run;
  if (PrepareRun(run)) {
    // An origin without values in the span would leave the target's periods all NA: nothing is
    // computed, and the notice names it.
    const QStringList empty = EmptyInputsOfRun(run, nullptr);
    if (!empty.isEmpty()) {
      FInformer->NotifySkipped(QStringLiteral("Target: ") + run.Target->Name(),
                               QStringLiteral("No value computed in the time span ") +
                                   run.Span->Caption() +
                                   QStringLiteral(": these inputs have no values there: ") +
                                   empty.join(QStringLiteral("; ")));
      return;
    }
    // A chain-linked volume may come out missing everywhere, after the nominal values were
    // written: the target's cells are kept to be put back then.
    const std::vector<int> seriesTypes = SeriesTypesToCompute(run.Target);
    const bool chained = ChainsVolumes(run, seriesTypes);
    TEquationLinkKeptCells kept;
    if (chained) {
      kept.TakeBundle(run.Bundle);
      run.Kept = &kept;
    }
    int written = 0;
    for (int seriesType : seriesTypes) {
      const int part = AggregateSeriesType(run, seriesType);
      // The chain's own checks have told why it computed nothing.
      if (chained && seriesType == SeriesTypeVolume && part == 0) {
        kept.Restore();
        return;
      }
      written += part;
    }
    for (TAgent* filled : std::as_const(kept.Filled))
      QueueValuesChanged(filled);
    // A run that failed or computed nothing leaves the target, and its project, as they were.
    if (written == 0) {
      // Origins whose values share no period of the span leave nothing computed.
      if (FTask->Active() && FTask->NotFaulty())
        FInformer->NotifySkipped(
            QStringLiteral("Target: ") + run.Target->Name(),
            QStringLiteral("No value computed in the time span ") + run.Span->Caption() +
                QStringLiteral(": the origins have no values in the same periods there."));
      return;
    }
    run.Bundle->CalcDifferentials(run.Span);
    run.Bundle->CalcIndices(run.Span);
    if (FTask->Active() && FTask->NotFaulty()) {
      const TSlot* method = SlotByName(EquationSlot::TotalFunctionType);
      FInformer->NotifyDone(
          QStringLiteral("Target: ") + run.Target->Name(),
          QStringLiteral("Data: ") +
              run.Data->OperationStamp(run.Bundle->CSAType(), run.Span, run.TopFrequency, -1, -1) +
              QStringLiteral(", Method: ") + (method ? method->Value() : QString()));
      RecordPatches(run.Target->ID(), true);
    }
    // Only a run that computed tells the target: its project then holds unsaved values.
    QueueValuesChanged(GetTarget());
  }
}

int TEquationLink::AggregateSeriesType(const TRun& ARun, int ASeriesType) {
  const TTermBlockList* blocks = TermBlocks();
  if (!blocks) return 0;
  const bool sum = TotalFunctionType() == FunctionTypeSum;
  const bool combo = sum && ARun.Target->GetTimeDataType() == TimeDataTypeCombined &&
                     ASeriesType == SeriesTypeVolume;
  const std::vector<TCSATypeBundle*> origins = OriginBundles(ARun);
  const TTermBlock* lhs = blocks->LHSBlock();
  TCSATypeBundle* target = ARun.Bundle;
  // Every series first: nothing of the series type is computed when one is missing.
  if (combo) {
    const QString operation = QStringLiteral("AggregateSeriesType (Combo-Volume)");
    if (!CheckSeries(operation, target, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear) ||
        !CheckSeries(operation, target, SeriesTypeVolume, DisplayTypeIndex, FrequencyYear))
      return 0;
    for (TCSATypeBundle* origin : origins)
      if (!CheckSeries(operation, origin, SeriesTypePrice, DisplayTypeIndex, FrequencyYear))
        return 0;
    for (int f = FrequencyYear; f <= ARun.TopFrequency; ++f) {
      for (const auto& [type, display] : {std::pair{SeriesTypeVolume, DisplayTypeIndex},
                                          std::pair{SeriesTypeVolume, DisplayTypeAbs},
                                          std::pair{SeriesTypePrice, DisplayTypeIndex},
                                          std::pair{SeriesTypeNominal, DisplayTypeAbs}})
        if (!CheckSeries(operation, target, type, display, f)) return 0;
      for (TCSATypeBundle* origin : origins)
        if (!CheckSeries(operation, origin, SeriesTypeVolume, DisplayTypeAbs, f)) return 0;
    }
    std::vector<TChainTerm> terms;
    for (std::size_t k = 0; k < origins.size(); ++k)
      terms.push_back({origins[k], blocks->GetTermBlock(int(k) + 1)->Sign()});
    if (ARun.TopFrequency > FrequencyYear) {
      // The sub-annual volumes value each origin at its yearly price index: derived where the
      // levels give it; an origin left without one would leave every sub-annual volume NA.
      for (TCSATypeBundle* origin : origins)
        if (ARun.Kept)
          ARun.Kept->Take(SeriesOf(origin, SeriesTypePrice, DisplayTypeIndex, FrequencyYear));
      for (const TCSATypeBundle* filled : ChainLinkDerivePrices(terms))
        if (const TSeriesPackage* package = filled->SeriesPackage())
          if (const auto* data = dynamic_cast<const TTimeData*>(package->TimeData()))
            if (ARun.Kept && data->Agent()) ARun.Kept->Filled << data->Agent();
      QStringList empty;
      for (TCSATypeBundle* origin : origins) {
        const TCellView price =
            ViewOf(SeriesOf(origin, SeriesTypePrice, DisplayTypeIndex, FrequencyYear));
        bool valued = false;
        for (int t = 0; !valued && t < price.N; ++t)
          valued = price.Ok(t);
        const TDataItem* item = ItemOfBundle(origin);
        if (!valued && item)
          empty << item->Name() + QStringLiteral(": ") +
                       item->ItemTimeData()->OperationStamp(origin->CSAType(), nullptr,
                                                            FrequencyYear, SeriesTypePrice,
                                                            DisplayTypeIndex);
      }
      if (!empty.isEmpty()) {
        FInformer->NotifySkipped(
            QStringLiteral("Target: ") + ARun.Target->Name(),
            QStringLiteral("No chain-linked volume computed: these yearly price indices are "
                           "empty and have no nominal and volume values to be derived from: ") +
                empty.join(QStringLiteral("; ")));
        return 0;
      }
    }
    ChainLinkAggregate(target, terms, ARun.TopFrequency, ARun.Span);
    const int valued = EquationLinkChainVolumes(target, ARun.Span, ARun.TopFrequency);
    if (valued == 0) {
      const TSeriesPackage* package = target->SeriesPackage();
      const int baseYear = package ? package->BaseYear() : 0;
      FInformer->NotifySkipped(
          QStringLiteral("Target: ") + ARun.Target->Name(),
          EquationLinkChainMissingText(
              ARun.Span, baseYear, EquationLinkChainBaseGaps(target, terms, nullptr, baseYear)));
    }
    return valued;
  }
  const QString operation = QStringLiteral("AggregateSeriesType");
  const int targetDisplay = sum ? DisplayTypeAbs : lhs->DisplayType();
  for (int f = FrequencyYear; f <= ARun.TopFrequency; ++f) {
    if (!CheckSeries(operation, target, ASeriesType, targetDisplay, f)) return 0;
    for (std::size_t k = 0; k < origins.size(); ++k) {
      const TTermBlock* block = blocks->GetTermBlock(int(k) + 1);
      if (!CheckSeries(operation, origins[k], sum ? ASeriesType : block->SeriesType(),
                       sum ? DisplayTypeAbs : block->DisplayType(), f, sum ? nullptr : block))
        return 0;
    }
  }
  // Every frequency first: a run that computes no value at all writes nothing.
  std::vector<TAccumulator> results;
  bool any = false;
  for (int f = FrequencyYear; f <= ARun.TopFrequency; ++f) {
    TAccumulator& values = results.emplace_back(
        RangeOf(ARun.Span, SeriesOf(target, ASeriesType, targetDisplay, f), f), sum ? 0 : 1);
    for (std::size_t k = 0; k < origins.size(); ++k) {
      const TTermBlock* block = blocks->GetTermBlock(int(k) + 1);
      if (sum)
        values.Add(SeriesOf(origins[k], ASeriesType, DisplayTypeAbs, f), block->Sign());
      else
        values.Multiply(SeriesOf(origins[k], block->SeriesType(), block->DisplayType(), f),
                        block->Inv());
    }
    any = any || std::find(values.Valid.begin(), values.Valid.end(), 1) != values.Valid.end();
  }
  if (!any) return 0;
  int written = 0;
  for (int f = FrequencyYear; f <= ARun.TopFrequency; ++f) {
    written += results[std::size_t(f)].WriteTo(SeriesOf(target, ASeriesType, targetDisplay, f),
                                               IgnoreNA(target));
    target->BySeriesType(ASeriesType)->CalcIndexFromAbs(f, ARun.Span);
  }
  return written;
}

// ---- Disaggregate ----

void TEquationLink::Disaggregate() {
  const TAgentMessage& message = FTask->TaskMessage();
  // The origin is checked below, with its own notice.
  if (!IsWorkableWithTimeData(QString(), true)) return;
  TRun run;
  if (!PrepareRun(run)) return;
  TDataItem* origin = nullptr;
  const TRecordList* items = MetadataRecords(QStringLiteral("DataItem"));
  const auto recordCaption = [items](const QString& AID) {
    const TRecord* record = items && !AID.isEmpty() ? items->GetByID(AID) : nullptr;
    return record ? record->Caption() : QString();
  };
  const QString originID = message.Text1.isEmpty() ? GetActiveOriginID() : message.Text1;
  for (TAgent* agent : OriginItems())
    if (agent && agent->ID() == originID && IsOriginID(originID))
      origin = dynamic_cast<TDataItem*>(agent);
  if (!origin) {
    FInformer->NotifyFailed((message.Text1.isEmpty()
                                 ? QStringLiteral("Missing/invalid active origin item: ")
                                 : QStringLiteral("Missing/invalid origin item: ")) +
                            recordCaption(originID));
    return;
  }
  TCSATypeBundle* originBundle = TTimeData::ExternalCSABundle(origin, run.Bundle);
  if (!originBundle) {
    FInformer->NotifyFailed(
        origin->Caption(), QStringLiteral("Invalid active CSA time series bundle of origin item."));
    return;
  }
  // A target or another origin without values in the span would leave the origin's periods all NA:
  // nothing is computed, and the notice names it.
  const QStringList empty = EmptyInputsOfRun(run, origin);
  if (!empty.isEmpty()) {
    FInformer->NotifySkipped(QStringLiteral("Target: ") + run.Target->Name(),
                             QStringLiteral("Origin: ") + origin->Name(),
                             QStringLiteral("No value computed in the time span ") +
                                 run.Span->Caption() +
                                 QStringLiteral(": these inputs have no values there: ") +
                                 empty.join(QStringLiteral("; ")));
    return;
  }
  // A chain-linked volume may come out missing everywhere, after the nominal values were
  // written: the origin's cells are kept to be put back then.
  const std::vector<int> seriesTypes = SeriesTypesToCompute(run.Target);
  const bool chained = ChainsVolumes(run, seriesTypes);
  TEquationLinkKeptCells kept;
  if (chained) kept.TakeBundle(originBundle);
  bool computed = false;
  for (int seriesType : seriesTypes) {
    const bool part = DisaggregateSeriesType(run, origin, seriesType);
    // The chain has told why it computed nothing.
    if (chained && seriesType == SeriesTypeVolume && !part) {
      kept.Restore();
      return;
    }
    computed = part || computed;
  }
  // A run that failed leaves the origin, and its project, as they were.
  if (!computed) return;
  originBundle->CalcDifferentials(run.Span);
  originBundle->CalcIndices(run.Span);
  QueueValuesChanged(origin);
  if (!FTask->Active() || FTask->Faulty()) return;
  const TSlot* method = SlotByName(EquationSlot::TotalFunctionType);
  FInformer->NotifyDone(
      QStringLiteral("Target: ") + run.Target->Name(), QStringLiteral("Origin: ") + origin->Name(),
      QStringLiteral("Data: ") +
          run.Data->OperationStamp(run.Bundle->CSAType(), run.Span, run.TopFrequency, -1, -1) +
          QStringLiteral(", Method: ") + (method ? method->Value() : QString()));
  RecordPatches(origin->ID(), false);
}

bool TEquationLink::DisaggregateSeriesType(const TRun& ARun, TDataItem* AOrigin, int ASeriesType) {
  const TTermBlockList* blocks = TermBlocks();
  if (!blocks) return false;
  const bool sum = TotalFunctionType() == FunctionTypeSum;
  const bool combo = sum && ARun.Target->GetTimeDataType() == TimeDataTypeCombined &&
                     ASeriesType == SeriesTypeVolume;
  const std::vector<TCSATypeBundle*> origins = OriginBundles(ARun);
  TCSATypeBundle* own = TTimeData::ExternalCSABundle(AOrigin, ARun.Bundle);
  // The last block of the origin gives its sign and, for products, its series.
  const TTermBlock* ownBlock = nullptr;
  for (std::size_t k = 0; k < origins.size(); ++k)
    if (origins[k] == own) ownBlock = blocks->GetTermBlock(int(k) + 1);
  if (!own || !ownBlock) return false;
  const TTermBlock* lhs = blocks->LHSBlock();
  TCSATypeBundle* target = ARun.Bundle;
  if (combo) {
    const QString operation = QStringLiteral("DisaggregateSeriesType (Combo-Volume):");
    if (!CheckSeries(operation, target, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear))
      return false;
    for (TCSATypeBundle* origin : origins)
      if (!CheckSeries(operation, origin, SeriesTypePrice, DisplayTypeIndex, FrequencyYear))
        return false;
    for (int f = FrequencyYear; f <= ARun.TopFrequency; ++f) {
      if (!CheckSeries(operation, target, SeriesTypeVolume, DisplayTypeIndex, f) ||
          !CheckSeries(operation, target, SeriesTypeVolume, DisplayTypeAbs, f) ||
          !CheckSeries(operation, own, SeriesTypeNominal, DisplayTypeAbs, f) ||
          !CheckSeries(operation, own, SeriesTypePrice, DisplayTypeIndex, f))
        return false;
      for (TCSATypeBundle* origin : origins)
        if (!CheckSeries(operation, origin, SeriesTypeVolume, DisplayTypeAbs, f)) return false;
    }
    std::vector<TChainTerm> terms;
    for (std::size_t k = 0; k < origins.size(); ++k)
      terms.push_back({origins[k], blocks->GetTermBlock(int(k) + 1)->Sign()});
    if (!ChainLinkDisaggregate(target, terms, own, ARun.TopFrequency, ARun.Span)) {
      FInformer->NotifyFailed(
          QStringLiteral("Origin: ") + AOrigin->Name(),
          QStringLiteral("No chain-linked volume computed: the base year of an active project is "
                         "needed."));
      return false;
    }
    if (EquationLinkChainVolumes(own, ARun.Span, ARun.TopFrequency) > 0) return true;
    const IProjectManager* projects = Services().ProjectManager;
    const IProjectAgent* project = projects ? projects->ActiveProjectAgent() : nullptr;
    const int baseYear = project ? project->GetBaseYear() : 0;
    FInformer->NotifySkipped(
        QStringLiteral("Target: ") + ARun.Target->Name(),
        QStringLiteral("Origin: ") + AOrigin->Name(),
        EquationLinkChainMissingText(ARun.Span, baseYear,
                                     EquationLinkChainBaseGaps(target, terms, own, baseYear)));
    return false;
  }
  const QString operation = QStringLiteral("DisaggregateSeriesType");
  const int targetDisplay = sum ? DisplayTypeAbs : lhs->DisplayType();
  for (int f = FrequencyYear; f <= ARun.TopFrequency; ++f) {
    if (!CheckSeries(operation, target, ASeriesType, targetDisplay, f)) return false;
    for (std::size_t k = 0; k < origins.size(); ++k) {
      const TTermBlock* block = blocks->GetTermBlock(int(k) + 1);
      if (!CheckSeries(operation, origins[k], sum ? ASeriesType : block->SeriesType(),
                       sum ? DisplayTypeAbs : block->DisplayType(), f, sum ? nullptr : block))
        return false;
    }
  }
  const int ownType = sum ? ASeriesType : ownBlock->SeriesType();
  const int ownDisplay = sum ? DisplayTypeAbs : ownBlock->DisplayType();
  for (int f = FrequencyYear; f <= ARun.TopFrequency; ++f) {
    TSeries* result = SeriesOf(own, ownType, ownDisplay, f);
    TAccumulator values(RangeOf(ARun.Span, result, f), 0);
    values.Add(SeriesOf(target, ASeriesType, targetDisplay, f), 1);
    for (std::size_t k = 0; k < origins.size(); ++k) {
      if (origins[k] == own) continue;
      const TTermBlock* block = blocks->GetTermBlock(int(k) + 1);
      if (sum)
        values.Add(SeriesOf(origins[k], ASeriesType, DisplayTypeAbs, f), -block->Sign());
      else
        values.Multiply(SeriesOf(origins[k], block->SeriesType(), block->DisplayType(), f),
                        !block->Inv());
    }
    if (sum)
      values.Scale(ownBlock->Sign());
    else if (ownBlock->Inv())
      values.Invert();
    values.WriteTo(result, IgnoreNA(own));
    own->BySeriesType(ownType)->CalcIndexFromAbs(f, ARun.Span);
  }
  return true;
}
