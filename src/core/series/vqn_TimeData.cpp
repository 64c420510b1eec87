#include "core/series/vqn_TimeData.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/files/vqn_ProjectFile.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <map>

namespace {

const TTimeDataSettings DefaultSettings;

using TCells = TCellArrays;

TCells CellsOf(TSeries* ASeries) { return ASeries ? ASeries->CellArrays() : TCells(); }

// A series without cells reads as all missing. Computed from inputs that have no valid cell, it
// would only get cells full of missing values, so it stays as it is.
bool StaysEmpty(const TSeries* ATarget, std::initializer_list<TCellView> AInputs) {
  if (ATarget->CellView().V) return false;
  for (const TCellView& input : AInputs)
    if (input.AnyValid()) return false;
  return true;
}

int LowFrequency(int AFrequency) { return AFrequency == -1 ? 0 : AFrequency; }
int HighFrequency(int AFrequency) { return AFrequency == -1 ? 3 : AFrequency; }

// First and last time index of the span in a frequency, not before AMin and inside the target.
int SpanFirst(const TTimeSpan* ATimeSpan, int AFrequency, int AMin = 0) {
  return std::max(ATimeSpan->BegIndex(AFrequency), std::max(AMin, 0));
}
int SpanLast(const TTimeSpan* ATimeSpan, int AFrequency, const TSeries* ATarget) {
  return std::min(ATimeSpan->EndIndex(AFrequency), ATarget->Count() - 1);
}

TSeries* SeriesOf(const TCSATypeBundle* ABundle, int ASeriesType, int ADisplayType, int AFrequency) {
  if (!ABundle) return nullptr;
  const TSeriesTypeBundle* typeBundle = ABundle->BySeriesType(ASeriesType);
  const TDisplayTypeBundle* displayBundle = typeBundle ? typeBundle->FindDisplayType(ADisplayType) : nullptr;
  return displayBundle ? displayBundle->ByFrequency(AFrequency) : nullptr;
}

// Puts AText into a list kept in CompareStrings order, unless it is there; returns its position.
qsizetype InsertSorted(TSafeStringList& AList, const QString& AText, TObject* AObject = nullptr) {
  qsizetype position = 0;
  while (position < AList.Count()) {
    const int order = AList.CompareStrings(AList.Strings(position), AText);
    if (order == 0) return position;
    if (order > 0) break;
    ++position;
  }
  AList.Insert(position, AText, AObject);
  return position;
}

// Integer power by squaring (periods per year: at most 12).
double IntegerPower(double AValue, int AExponent) {
  double result = 1;
  for (double base = AValue; AExponent > 0; AExponent >>= 1, base *= base)
    if (AExponent & 1) result *= base;
  return result;
}

} // namespace

// ---- TTimeDataSettings ----

bool TTimeDataSettings::AbsoluteDef() const {
  switch (FDefSeriesType) {
  case SeriesTypeNominal:
    return FAbsoluteNom;
  case SeriesTypeVolume:
    return FAbsoluteVol;
  case SeriesTypePrice:
    return FAbsolutePrc;
  default:
    return false;
  }
}

bool TTimeDataSettings::SeriesTypeHasAbsCSAFactor(int ASeriesType) const {
  switch (ASeriesType) {
  case SeriesTypeVolume:
    return FAbsoluteVol && FAdditiveCSAVolAbs;
  case SeriesTypePrice:
    return FAbsolutePrc && FAdditiveCSAPrcAbs;
  default:
    return false;
  }
}

// ---- TDisplayTypeBundle ----

TDisplayTypeBundle::TDisplayTypeBundle(TSeriesTypeBundle* AOwner, int ADisplayType)
    : FOwner(AOwner), FDisplayType(ADisplayType) {}

TSeries* TDisplayTypeBundle::ByFrequency(int AFrequency) const {
  switch (AFrequency) {
  case FrequencyYear:
    return FYear;
  case FrequencyHalfYear:
    return FHalfYear;
  case FrequencyQuarter:
    return FQuarter;
  case FrequencyMonth:
    return FMonth;
  default:
    return nullptr;
  }
}

int TDisplayTypeBundle::CSAType() const { return FOwner ? FOwner->CSAType() : -1; }

namespace {
// A bundle of one adjustment holds the series of that adjustment and, in years, those of the
// adjustment it builds on (the seasonal one the unadjusted years, the full one the calendar years).
bool Belongs(int AOwnCSAType, const TSeries* ASeries) {
  const int csaType = ASeries->CSAType();
  return csaType == AOwnCSAType ||
         (ASeries->Frequency() == FrequencyYear && ((AOwnCSAType == CSATypeFull && csaType == CSATypeCalendar) ||
                                                    (AOwnCSAType == CSATypeSeasonal && csaType == CSATypeUnadjusted)));
}
} // namespace

void TDisplayTypeBundle::Collect(TSeries* ASeries) {
  // Only series that belong here arrive (see Belongs): the others are the years of the adjustment
  // this one builds on.
  if (ASeries->CSAType() == CSAType()) {
    switch (ASeries->Frequency()) {
    case FrequencyYear:
      FYear = ASeries;
      break;
    case FrequencyHalfYear:
      FHalfYear = ASeries;
      break;
    case FrequencyQuarter:
      FQuarter = ASeries;
      break;
    case FrequencyMonth:
      FMonth = ASeries;
      break;
    default:
      break;
    }
  } else {
    FYear = ASeries;
  }
}

void TDisplayTypeBundle::Clear() { FYear = FHalfYear = FQuarter = FMonth = nullptr; }

void TDisplayTypeBundle::Forget(const TSeries* ASeries) {
  for (TSeries** slot : {&FYear, &FHalfYear, &FQuarter, &FMonth})
    if (*slot == ASeries) *slot = nullptr;
}

void TDisplayTypeBundle::Aggregate(int AFrequency, const TTimeSpan* ATimeSpan, bool AAverage) {
  TSeries* high = ByFrequency(AFrequency + 1);
  TSeries* low = ByFrequency(AFrequency);
  const TTimeAxis* axis = low ? low->TimeAxis() : nullptr;
  if (!ATimeSpan || !high || !low || !axis) return;
  const ITimeDataHost* host = low->TimeData();
  const bool ignoreNA = host && host->TimeDataSettings().FIgnoreNACalc;
  const int multiplier = FrequencyMultiplier(AFrequency + 1, AFrequency);
  const TCellView h = ViewOf(high);
  if (StaysEmpty(low, {h})) return;
  TCells l = CellsOf(low);
  const int begin = SpanFirst(ATimeSpan, AFrequency);
  const int last = SpanLast(ATimeSpan, AFrequency, low);
  int first = 0;
  for (int t = begin; t <= last; ++t) {
    // Each period of the low frequency starts multiplier periods after the one before. Cells that
    // start before the axis are looked up, as the axis rounds their negative offset towards zero.
    if (t == begin || first <= 0) {
      int year = 0, month = 0;
      low->CellYearMonth(t, year, month);
      first = axis->YearMonthToTimeIndex(AFrequency + 1, year, month);
    } else {
      first += multiplier;
    }
    double sum = 0;
    bool ok = true;
    for (int k = first; k < first + multiplier; ++k) {
      if (!h.Ok(k)) {
        ok = false;
        break;
      }
      sum += h.At(k);
    }
    if (ok && AAverage) sum /= multiplier;
    if (!ignoreNA || ok) l.Set(t, sum, ok);
  }
}

// ---- TSeriesTypeBundle ----

TSeriesTypeBundle::TSeriesTypeBundle(TCSATypeBundle* AOwner, int ASeriesType)
    : FSeriesType(ASeriesType), FOwner(AOwner) {}

TSeriesTypeBundle::~TSeriesTypeBundle() {
  for (TDisplayTypeBundle* bundle : {FAbs, FAdjFact, FIdx, FRate, FRateAnn, FRateYear, FDiff, FDiffYear})
    delete bundle;
}

TDisplayTypeBundle** TSeriesTypeBundle::Field(int ADisplayType) const {
  switch (ADisplayType) {
  case DisplayTypeAbs:
    return &FAbs;
  case DisplayTypeIndex:
    return &FIdx;
  case DisplayTypeRate:
    return &FRate;
  case DisplayTypeRateAnn:
    return &FRateAnn;
  case DisplayTypeRateYear:
    return &FRateYear;
  case DisplayTypeDiff:
    return &FDiff;
  case DisplayTypeDiffYear:
    return &FDiffYear;
  case DisplayTypeAdjFactor:
    return &FAdjFact;
  default:
    return nullptr;
  }
}

TDisplayTypeBundle* TSeriesTypeBundle::Made(TDisplayTypeBundle*& ABundle, int ADisplayType) const {
  // An empty bundle reads as none, so making it in a const lookup changes nothing seen.
  if (!ABundle) ABundle = new TDisplayTypeBundle(const_cast<TSeriesTypeBundle*>(this), ADisplayType);
  return ABundle;
}

TDisplayTypeBundle* TSeriesTypeBundle::ByDisplayType(int ADisplayType) const {
  TDisplayTypeBundle** field = Field(ADisplayType);
  return field ? Made(*field, ADisplayType) : nullptr;
}

TDisplayTypeBundle* TSeriesTypeBundle::FindDisplayType(int ADisplayType) const {
  TDisplayTypeBundle** field = Field(ADisplayType);
  return field ? *field : nullptr;
}

int TSeriesTypeBundle::CSAType() const { return FOwner ? FOwner->CSAType() : -1; }

TSeriesPackage* TSeriesTypeBundle::SeriesPackage() const { return FOwner ? FOwner->SeriesPackage() : nullptr; }

ITimeDataHost* TSeriesTypeBundle::TimeData() const {
  const TSeriesPackage* package = SeriesPackage();
  return package ? package->TimeData() : nullptr;
}

bool TSeriesTypeBundle::HasAbs() const {
  const TSeriesPackage* package = SeriesPackage();
  const TTimeDataSettings& settings = package ? package->Settings() : DefaultSettings;
  switch (FSeriesType) {
  case SeriesTypeNominal:
    return settings.FAbsoluteNom;
  case SeriesTypeVolume:
    return settings.FAbsoluteVol;
  case SeriesTypePrice:
    return settings.FAbsolutePrc;
  default:
    return true;
  }
}

void TSeriesTypeBundle::Collect(TSeries* ASeries) {
  if (TDisplayTypeBundle* bundle = ByDisplayType(ASeries->DisplayType())) bundle->Collect(ASeries);
}

void TSeriesTypeBundle::Clear() {
  for (TDisplayTypeBundle* bundle : {FAbs, FAdjFact, FIdx, FRate, FRateAnn, FRateYear, FDiff, FDiffYear})
    if (bundle) bundle->Clear();
}

void TSeriesTypeBundle::Forget(const TSeries* ASeries) {
  for (TDisplayTypeBundle* bundle : {FAbs, FAdjFact, FIdx, FRate, FRateAnn, FRateYear, FDiff, FDiffYear})
    if (bundle) bundle->Forget(ASeries);
}

namespace {
// The series of a bundle in a frequency; nil for a bundle not made (it holds none).
TSeries* At(const TDisplayTypeBundle* ABundle, int AFrequency) {
  return ABundle ? ABundle->ByFrequency(AFrequency) : nullptr;
}

bool IgnoreNAOf(const TSeriesTypeBundle* ABundle) {
  const TSeriesPackage* package = ABundle->SeriesPackage();
  return package && package->Settings().FIgnoreNACalc;
}

// L(t) / L(t - lag); false when a cell is missing or invalid or the divisor is 0.
bool Quotient(const TCellView& ALevels, int t, int ALag, double& AResult) {
  if (!ALevels.Ok(t) || !ALevels.Ok(t - ALag) || ALevels.At(t - ALag) == 0) return false;
  AResult = ALevels.At(t) / ALevels.At(t - ALag);
  return true;
}
} // namespace

namespace {
// The rates of one frequency (Sources: levels, absolute levels or none), when they are read.
void RunRates(TSeries* ATarget, const TDeferredCells& ACalc) {
  const TSeries* abs = ACalc.Sources[1];
  const TCellView l = ViewOf(ACalc.Sources[0]), a = ViewOf(abs);
  if (StaysEmpty(ATarget, {l, a})) return;
  TCells r = CellsOf(ATarget);
  const int first = ACalc.First, last = ACalc.Last, lag = ACalc.Lag, periods = ACalc.Periods;
  const bool annualised = ACalc.Kind != 0;
  const bool whole = l.AllValid(first - lag, last) && l.NoZero(first - lag, last - lag);
  if (r.FillWhole(first, last, whole, [&](int t) {
        const double rate = l.At(t) / l.At(t - lag);
        return (annualised ? IntegerPower(rate, periods) : rate) - 1;
      }))
    return;
  for (int t = first; t <= last; ++t) {
    // Computed into a temporary: the old rate must not take part in the new one.
    double rate = 0;
    bool ok = Quotient(l, t, lag, rate);
    if (!ok && abs) ok = Quotient(a, t, lag, rate);
    if (ok && annualised) rate = IntegerPower(rate, periods);
    r.Assign(t, rate - 1, ok, ACalc.IgnoreNA);
  }
}

// The differences of one frequency (Sources: absolute levels), when they are read.
void RunDifferences(TSeries* ATarget, const TDeferredCells& ACalc) {
  const TCellView a = ViewOf(ACalc.Sources[0]);
  if (StaysEmpty(ATarget, {a})) return;
  TCells d = CellsOf(ATarget);
  const int first = ACalc.First, last = ACalc.Last, lag = ACalc.Lag;
  if (d.FillWhole(first, last, a.AllValid(first - lag, last), [&](int t) { return a.At(t) - a.At(t - lag); }))
    return;
  for (int t = first; t <= last; ++t) {
    const bool ok = a.Ok(t) && a.Ok(t - lag);
    if (!ACalc.IgnoreNA || ok) d.Set(t, ok ? a.At(t) - a.At(t - lag) : 0, ok);
  }
}
} // namespace

void TSeriesTypeBundle::CalcRateKind(TRateKind AKind, TDisplayTypeBundle* ATarget, int AFrequency,
                                     const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) return;
  const bool ignoreNA = IgnoreNAOf(this);
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* target = At(ATarget, f);
    TSeries* abs = HasAbs() ? At(FAbs, f) : nullptr;
    TSeries* index = At(FIdx, f);
    TSeries* levels = index ? index : abs;
    if (!target || !levels) continue;
    TDeferredCells calc;
    calc.Run = &RunRates;
    calc.Sources[0] = levels;
    calc.Sources[1] = abs;
    calc.Periods = FrequencyFactor(f);
    calc.Lag = AKind == TRateKind::Year ? calc.Periods : 1;
    calc.Kind = AKind == TRateKind::Annualised ? 1 : 0;
    calc.First = SpanFirst(ATimeSpan, f, calc.Lag);
    calc.Last = SpanLast(ATimeSpan, f, target);
    calc.IgnoreNA = ignoreNA;
    target->Defer(calc);
  }
}

void TSeriesTypeBundle::CalcDiffKind(bool AYear, int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !HasAbs()) return;
  const bool ignoreNA = IgnoreNAOf(this);
  TDisplayTypeBundle* targetBundle = AYear ? FDiffYear : FDiff;
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* target = At(targetBundle, f);
    TSeries* abs = At(FAbs, f);
    if (!target || !abs) continue;
    TDeferredCells calc;
    calc.Run = &RunDifferences;
    calc.Sources[0] = abs;
    calc.Lag = AYear ? FrequencyFactor(f) : 1;
    calc.First = SpanFirst(ATimeSpan, f, calc.Lag);
    calc.Last = SpanLast(ATimeSpan, f, target);
    calc.IgnoreNA = ignoreNA;
    target->Defer(calc);
  }
}

void TSeriesTypeBundle::CalcAllRates(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcRate(AFrequency, ATimeSpan);
  if (AFrequency != FrequencyYear) {
    CalcRateAnn(AFrequency, ATimeSpan);
    CalcRateYear(AFrequency, ATimeSpan);
  }
}

void TSeriesTypeBundle::CalcAllDifferences(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!HasAbs()) return;
  CalcDiff(AFrequency, ATimeSpan);
  if (AFrequency != FrequencyYear) CalcDiffYear(AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcDifferentials(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcAllRates(AFrequency, ATimeSpan);
  CalcAllDifferences(AFrequency, ATimeSpan);
}

bool TSeriesTypeBundle::BaseYearMean(const TSeries* AAbs, const TSeries* AIdx, int AFrequency,
                                     double& AMean) const {
  const TTimeAxis* axis = AIdx->TimeAxis();
  if (!axis) return false;
  const int periods = FrequencyFactor(AFrequency);
  const int first = axis->YearToTimeIndex(AIdx->BaseYear(), AFrequency);
  const TCellView a = ViewOf(AAbs);
  double sum = 0;
  for (int t = first; t < first + periods; ++t) {
    if (!a.Ok(t)) return false;
    sum += a.At(t);
  }
  const double baseYearIndex = CalcBaseYearIndex();
  if (baseYearIndex == 0) return false;
  AMean = sum / periods / baseYearIndex;
  return true;
}

template <class TStep>
void TSeriesTypeBundle::ForEachIndexAndLevels(int AFrequency, TStep AStep) {
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* index = At(FIdx, f);
    TSeries* abs = At(FAbs, f);
    if (!index || !abs) continue;
    double mean = 0;
    const bool meanValid = BaseYearMean(abs, index, f, mean);
    AStep(f, index, abs, meanValid, mean);
  }
}

void TSeriesTypeBundle::CalcIndexFromAbs(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !HasAbs()) return;
  const bool ignoreNA = IgnoreNAOf(this);
  ForEachIndexAndLevels(AFrequency, [&](int f, TSeries* AIndex, const TSeries* AAbs, bool AMeanValid, double AMean) {
    const TCellView a = ViewOf(AAbs);
    if (StaysEmpty(AIndex, {a})) return;
    TCells i = CellsOf(AIndex);
    const int first = SpanFirst(ATimeSpan, f);
    const int last = SpanLast(ATimeSpan, f, AIndex);
    if (i.FillWhole(first, last, AMeanValid && AMean != 0 && a.AllValid(first, last),
                    [&](int t) { return a.At(t) / AMean; }))
      return;
    for (int t = first; t <= last; ++t) {
      if (ignoreNA && !(a.Ok(t) && AMeanValid)) continue;
      const bool ok = a.Ok(t) && AMeanValid && AMean != 0;
      i.Set(t, ok ? a.At(t) / AMean : 0, ok);
    }
  });
}

void TSeriesTypeBundle::CalcAbsFromIndex(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !HasAbs()) return;
  const bool ignoreNA = IgnoreNAOf(this);
  ForEachIndexAndLevels(AFrequency, [&](int f, const TSeries* AIndex, TSeries* AAbs, bool AMeanValid, double AMean) {
    const TCellView i = ViewOf(AIndex);
    if (StaysEmpty(AAbs, {i})) return;
    TCells a = CellsOf(AAbs);
    const int last = SpanLast(ATimeSpan, f, AAbs);
    for (int t = SpanFirst(ATimeSpan, f); t <= last; ++t) {
      const bool ok = i.Ok(t) && AMeanValid;
      a.Assign(t, ok ? AMean * i.At(t) : 0, ok, ignoreNA);
    }
  });
}

// Levels (FAbs) and indices (FIdx) grow the same way from their rates or differences; the one
// difference is a power that cannot be computed: it invalidates a level but leaves an index at
// its earlier value.
void TSeriesTypeBundle::CalcFromGrowth(TGrowthKind AKind, TDisplayTypeBundle* ATarget, int AFrequency,
                                       const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) return;
  const bool ignoreNA = IgnoreNAOf(this);
  const bool keepOnFailedPower = ATarget == FIdx;
  TDisplayTypeBundle* sourceBundle = nullptr;
  switch (AKind) {
  case TGrowthKind::Rate:
    sourceBundle = FRate;
    break;
  case TGrowthKind::RateAnn:
    sourceBundle = FRateAnn;
    break;
  case TGrowthKind::RateYear:
    sourceBundle = FRateYear;
    break;
  case TGrowthKind::Diff:
    sourceBundle = FDiff;
    break;
  case TGrowthKind::DiffYear:
    sourceBundle = FDiffYear;
    break;
  }
  const bool yearLag = AKind == TGrowthKind::RateYear || AKind == TGrowthKind::DiffYear;
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* source = At(sourceBundle, f);
    TSeries* target = At(ATarget, f);
    if (!source || !target) continue;
    const int periods = FrequencyFactor(f);
    const int lag = yearLag ? periods : 1;
    const TCellView g = ViewOf(source);
    if (StaysEmpty(target, {g})) continue;
    TCells a = CellsOf(target);
    const int last = SpanLast(ATimeSpan, f, target);
    for (int t = SpanFirst(ATimeSpan, f, lag); t <= last; ++t) {
      const bool inputs = g.Ok(t) && a.Ok(t - lag);
      if (ignoreNA && !inputs) continue;
      double value = 0;
      bool ok = inputs;
      if (ok) {
        const double previous = a.At(t - lag);
        switch (AKind) {
        case TGrowthKind::Rate:
        case TGrowthKind::RateYear:
          value = previous * (g.At(t) + 1);
          break;
        case TGrowthKind::RateAnn: {
          const double factor = std::pow(1 + g.At(t), 1.0 / periods);
          ok = std::isfinite(factor) || keepOnFailedPower;
          value = std::isfinite(factor) ? previous * factor : previous;
          break;
        }
        case TGrowthKind::Diff:
        case TGrowthKind::DiffYear:
          value = previous + g.At(t);
          break;
        }
      }
      a.Set(t, ok ? value : 0, ok);
    }
  }
}

void TSeriesTypeBundle::CalcAbsFromRate(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (HasAbs()) CalcFromGrowth(TGrowthKind::Rate, FAbs, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcAbsFromRateAnn(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (HasAbs()) CalcFromGrowth(TGrowthKind::RateAnn, FAbs, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcAbsFromRateYear(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (HasAbs()) CalcFromGrowth(TGrowthKind::RateYear, FAbs, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcAbsFromDiff(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (HasAbs()) CalcFromGrowth(TGrowthKind::Diff, FAbs, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcAbsFromDiffYear(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (HasAbs()) CalcFromGrowth(TGrowthKind::DiffYear, FAbs, AFrequency, ATimeSpan);
}

// Indices need no levels.
void TSeriesTypeBundle::CalcIndexFromRate(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcFromGrowth(TGrowthKind::Rate, FIdx, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcIndexFromRateAnn(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcFromGrowth(TGrowthKind::RateAnn, FIdx, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcIndexFromRateYear(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcFromGrowth(TGrowthKind::RateYear, FIdx, AFrequency, ATimeSpan);
}

double TSeriesTypeBundle::CalcBaseYearIndex() const {
  const TSeriesPackage* package = SeriesPackage();
  if (!package || FSeriesType == SeriesTypePrice || package->Settings().FTimeDataType != 1) return 1;
  const int csaType = CSAType();
  if (csaType != CSATypeCalendar && csaType != CSATypeFull) return 1;
  const TTimeAxis* axis = package->TimeAxis();
  if (!axis) return 1;
  const int year = axis->YearToTimeIndex(package->BaseYear(), FrequencyYear);
  const TCellView adjusted = ViewOf(SeriesOf(FOwner, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear));
  const TCellView unadjusted =
      ViewOf(SeriesOf(package->BundleUA(), SeriesTypeNominal, DisplayTypeAbs, FrequencyYear));
  if (!adjusted.Ok(year) || !unadjusted.Ok(year) || unadjusted.At(year) == 0) return 1;
  return adjusted.At(year) / unadjusted.At(year);
}

void TSeriesTypeBundle::CalcLowerFrequencies(int ASrcFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) {
    if (const ITimeDataHost* host = TimeData())
      host->ReportFailed(QStringLiteral("Unassigned TimeSpan in TSeriesTypeBundle.CalcLowerFrequencies"), QString());
    return;
  }
  const bool hasAbs = HasAbs();
  TDisplayTypeBundle* bundle = hasAbs ? FAbs : FIdx;
  const TSeriesPackage* package = SeriesPackage();
  const bool stock = package && package->Settings().FStockFlowType == 1;
  for (int f = ASrcFrequency - 1; bundle && f >= 0; --f) bundle->Aggregate(f, ATimeSpan, stock || bundle == FIdx);
  if (hasAbs)
    for (int f = ASrcFrequency - 1; f >= 0; --f) CalcIndexFromAbs(f, ATimeSpan);
}

// ---- TCSATypeBundle ----

TCSATypeBundle::TCSATypeBundle(TSeriesPackage* AOwner, int ACSAType) : FCSAType(ACSAType), FOwner(AOwner) {
  Build();
}

TCSATypeBundle::~TCSATypeBundle() {
  delete FValNom;
  delete FValVol;
  delete FValPrc;
}

void TCSATypeBundle::Build() {
  // The bundles are made once and emptied on every later build.
  if (!FValNom) {
    FValNom = new TSeriesTypeBundle(this, SeriesTypeNominal);
    FValVol = new TSeriesTypeBundle(this, SeriesTypeVolume);
    FValPrc = new TSeriesTypeBundle(this, SeriesTypePrice);
  }
  for (TSeriesTypeBundle* bundle : {FValNom, FValVol, FValPrc}) bundle->Clear();
  if (!FOwner) return;
  for (qsizetype i = 0; i < FOwner->Count(); ++i)
    if (TSeries* series = FOwner->Series(i)) Collect(series);
}

void TCSATypeBundle::Collect(TSeries* ASeries) {
  // Checked before the series type's bundle is asked, so that series of other adjustments make
  // no display bundles of their kind.
  if (!Belongs(FCSAType, ASeries)) return;
  if (TSeriesTypeBundle* bundle = BySeriesType(ASeries->SeriesType())) bundle->Collect(ASeries);
}

void TCSATypeBundle::Forget(const TSeries* ASeries) {
  for (TSeriesTypeBundle* bundle : {FValNom, FValVol, FValPrc})
    if (bundle) bundle->Forget(ASeries);
}

TSeriesTypeBundle* TCSATypeBundle::BySeriesType(int ASeriesType) const {
  switch (ASeriesType) {
  case SeriesTypeNominal:
    return FValNom;
  case SeriesTypeVolume:
    return FValVol;
  case SeriesTypePrice:
    return FValPrc;
  default:
    return nullptr;
  }
}

TSeriesTypeBundle* TCSATypeBundle::ValDef() const {
  return FOwner ? BySeriesType(FOwner->Settings().FDefSeriesType) : nullptr;
}

ITimeDataHost* TCSATypeBundle::TimeData() const { return FOwner ? FOwner->TimeData() : nullptr; }

TSeries* TCSATypeBundle::SAFactorPrc() const { return FOwner ? FOwner->SAFactorPrc() : nullptr; }
TSeries* TCSATypeBundle::SAFactorVol() const { return FOwner ? FOwner->SAFactorVol() : nullptr; }
TSeries* TCSATypeBundle::SAFactorDef() const { return FOwner ? FOwner->SAFactorDef() : nullptr; }
TSeries* TCSATypeBundle::CAFactorVol() const { return FOwner ? FOwner->CAFactorVol() : nullptr; }
TSeries* TCSATypeBundle::CAFactorDef() const { return FOwner ? FOwner->CAFactorDef() : nullptr; }

TSeries* TCSATypeBundle::CompShare(const QString& ASubItemID, int AFrequencyID) const {
  return FetchSeries(SeriesTypeNominal, DisplayTypeShare, AFrequencyID, ASubItemID);
}

TSeries* TCSATypeBundle::CompGrowthShare(const QString& ASubItemID, int AFrequencyID) const {
  return FetchSeries(SeriesTypeVolume, DisplayTypeGrowthShare, AFrequencyID, ASubItemID);
}

bool TCSATypeBundle::Contains(const TSeries* ASeries) const {
  if (!ASeries) return false;
  return ASeries->CSAType() == FCSAType ||
         (ASeries->Frequency() == FrequencyYear && ASeries->CSAType() == CSATypeCalendar && FCSAType == CSATypeFull);
}

TSeries* TCSATypeBundle::FetchSeries(int ASeriesType, int ADisplayType, int AFrequency,
                                     const QString& ARefItemID) const {
  return FOwner ? FOwner->FetchSeries(FCSAType, ASeriesType, ADisplayType, AFrequency, ARefItemID) : nullptr;
}

void TCSATypeBundle::Invalidate(const TTimeSpan* ATimeSpan) {
  if (!FOwner) return;
  for (qsizetype i = 0; i < FOwner->Count(); ++i) {
    TSeries* series = FOwner->Series(i);
    if (series && series->CSAType() == FCSAType) series->Invalidate(ATimeSpan);
  }
}

void TCSATypeBundle::CalcIndices(const TTimeSpan* ATimeSpan) {
  for (int f = 0; f <= 3; ++f)
    for (TSeriesTypeBundle* bundle : {FValNom, FValVol, FValPrc}) bundle->CalcIndexFromAbs(f, ATimeSpan);
}

void TCSATypeBundle::CalcDifferentials(const TTimeSpan* ATimeSpan) {
  for (int f = 0; f <= 3; ++f) {
    for (TSeriesTypeBundle* bundle : {FValNom, FValVol, FValPrc}) {
      bundle->CalcRate(f, ATimeSpan);
      bundle->CalcDiff(f, ATimeSpan);
      if (f > 0) {
        bundle->CalcRateAnn(f, ATimeSpan);
        bundle->CalcRateYear(f, ATimeSpan);
        bundle->CalcDiffYear(f, ATimeSpan);
      }
    }
  }
}

void TCSATypeBundle::CalcRelation(TRelation ARelation, int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !FOwner) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  const bool ignoreNA = settings.FIgnoreNACalc;
  const auto level = [](bool AAbsolute) { return AAbsolute ? DisplayTypeAbs : DisplayTypeIndex; };
  int nominalKind = 0, volumeKind = 0, priceKind = level(settings.FAbsolutePrc);
  switch (ARelation) {
  case TRelation::Nominal:
    nominalKind = volumeKind = level(settings.FAbsoluteNom);
    break;
  case TRelation::Volume:
    nominalKind = volumeKind = level(settings.FAbsoluteVol);
    break;
  case TRelation::Price:
    nominalKind = volumeKind = priceKind;
    break;
  }
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* nominal = SeriesOf(this, SeriesTypeNominal, nominalKind, f);
    TSeries* volume = SeriesOf(this, SeriesTypeVolume, volumeKind, f);
    TSeries* price = SeriesOf(this, SeriesTypePrice, priceKind, f);
    if (!nominal || !volume || !price) continue;
    TSeries* target = ARelation == TRelation::Nominal ? nominal : (ARelation == TRelation::Volume ? volume : price);
    const TCellView x = ViewOf(ARelation == TRelation::Nominal ? volume : nominal);
    const TCellView y = ViewOf(ARelation == TRelation::Price ? volume : price);
    if (StaysEmpty(target, {x, y})) continue;
    TCells out = CellsOf(target);
    const int first = SpanFirst(ATimeSpan, f);
    const int last = SpanLast(ATimeSpan, f, target);
    const bool product = ARelation == TRelation::Nominal;
    const bool whole = x.AllValid(first, last) && y.AllValid(first, last) && (product || y.NoZero(first, last));
    if (out.FillWhole(first, last, whole, [&](int t) { return product ? x.At(t) * y.At(t) : x.At(t) / y.At(t); }))
      continue;
    for (int t = first; t <= last; ++t) {
      const bool inputs = x.Ok(t) && y.Ok(t);
      if (ignoreNA && !inputs) continue;
      if (ARelation == TRelation::Nominal) {
        out.Set(t, inputs ? x.At(t) * y.At(t) : 0, inputs);
      } else {
        const bool ok = inputs && y.At(t) != 0;
        out.Set(t, ok ? x.At(t) / y.At(t) : 0, ok);
      }
    }
  }
}

void TCSATypeBundle::CalcNominal(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcRelation(TRelation::Nominal, AFrequency, ATimeSpan);
}

void TCSATypeBundle::CalcVolume(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcRelation(TRelation::Volume, AFrequency, ATimeSpan);
}

void TCSATypeBundle::CalcPrice(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcRelation(TRelation::Price, AFrequency, ATimeSpan);
}

void TCSATypeBundle::CalcVolumeAbs_ChainLinked(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !FOwner) return;
  const TTimeAxis* axis = FOwner->TimeAxis();
  const TCSATypeBundle* unadjusted = FCSAType == CSATypeUnadjusted ? this : FOwner->BundleUA();
  TSeries* yearly = SeriesOf(unadjusted, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear);
  if (!yearly || !axis) return;
  const bool ignoreNA = FOwner->Settings().FIgnoreNACalc;
  const TCellView y = ViewOf(yearly);
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* abs = SeriesOf(this, SeriesTypeVolume, DisplayTypeAbs, f);
    TSeries* index = SeriesOf(this, SeriesTypeVolume, DisplayTypeIndex, f);
    if (!abs || !index) continue;
    const int baseYear = axis->YearToTimeIndex(index->BaseYear(), FrequencyYear);
    const bool baseValid = y.Ok(baseYear);
    const double base = baseValid ? y.At(baseYear) / FrequencyFactor(f) : 0;
    const TCellView i = ViewOf(index);
    if (StaysEmpty(abs, {i})) continue;
    TCells a = CellsOf(abs);
    const int first = SpanFirst(ATimeSpan, f);
    const int last = SpanLast(ATimeSpan, f, abs);
    if (a.FillWhole(first, last, baseValid && i.AllValid(first, last), [&](int t) { return base * i.At(t); })) continue;
    for (int t = first; t <= last; ++t) {
      if (ignoreNA && !baseValid) continue;
      const bool ok = baseValid && i.Ok(t);
      a.Set(t, ok ? base * i.At(t) : 0, ok);
    }
  }
}

void TCSATypeBundle::ReportFailed(const QString& AText, const QString& ADetail) const {
  if (const ITimeDataHost* host = TimeData()) host->ReportFailed(AText, ADetail);
}

void TCSATypeBundle::CalcDevelopFrequency(int AFrequency, const TTimeSpan* ATimeSpan, bool ADifferentials) {
  if (!ATimeSpan) {
    ReportFailed(QStringLiteral("Unassigned TimeSpan in TCSATypeBundle.CalcDevelopFrequency."), QString());
    return;
  }
  if (!FOwner) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  if (settings.FTimeDataType == 1) {
    FValNom->CalcLowerFrequencies(AFrequency, ATimeSpan);
    if (FOwner->PAMethod() == 1)
      CalcVolume(AFrequency, ATimeSpan);
    else if (FOwner->PAMethod() == 2)
      CalcVolumeAbs_ChainLinked(AFrequency, ATimeSpan);
    FValVol->CalcLowerFrequencies(AFrequency, ATimeSpan);
    // The lower-frequency indices of both came with their aggregation and read nothing that has
    // changed since; only the nominal index of the top frequency is left.
    FValNom->CalcIndexFromAbs(AFrequency, ATimeSpan);
    for (int f = 0; f <= AFrequency; ++f) CalcPrice(f, ATimeSpan);
  } else if (TSeriesTypeBundle* bundle = ValDef()) {
    bundle->CalcLowerFrequencies(AFrequency, ATimeSpan);
  }
  if (ADifferentials) CalcDifferentials(ATimeSpan);
}

TCSATypeBundle* TCSATypeBundle::CheckSource(int ASrcCSAType, const TTimeSpan* ATimeSpan,
                                            const QString& AUnassignedText) {
  const QString detail = QStringLiteral("Method: TCSATypeBundle.CalcFromCSAType");
  if (!ATimeSpan) {
    ReportFailed(AUnassignedText, QString());
    return nullptr;
  }
  if (ASrcCSAType == FCSAType) {
    const TTimeAxis* axis = FOwner ? FOwner->TimeAxis() : nullptr;
    TCodeRecord record;
    if (axis && axis->CodeTables())
      axis->CodeTables()->FindCodeRecord(QStringLiteral("CSAType"), QString::number(FCSAType), record);
    ReportFailed(QStringLiteral("Identical Source and Target CSA-Type (") + record.Caption + QLatin1Char(')'), detail);
    return nullptr;
  }
  TCSATypeBundle* source = FOwner ? FOwner->BundleByCSAType(ASrcCSAType) : nullptr;
  if (!source) ReportFailed(QStringLiteral("Invalid Source CSA-Type: ") + QString::number(ASrcCSAType), detail);
  return source;
}

void TCSATypeBundle::CalcFromCSAType(int ASrcCSAType, const TTimeSpan* ATimeSpan) {
  TCSATypeBundle* source =
      CheckSource(ASrcCSAType, ATimeSpan, QStringLiteral("Unassigned TimeSpan in TCSATypeBundle.CalcFromCSAType"));
  if (!source) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  const int defType = settings.FDefSeriesType;
  const int top = settings.FTopFrequency;
  const int defKind = settings.SeriesTypeHasAbsCSAFactor(defType) ? DisplayTypeAbs : DisplayTypeIndex;
  TSeries* target = SeriesOf(this, defType, defKind, top);
  TSeries* sourceSeries = SeriesOf(source, defType, defKind, top);
  if (settings.FTimeDataType == 1) {
    const int priceKind = settings.SeriesTypeHasAbsCSAFactor(SeriesTypePrice) ? DisplayTypeAbs : DisplayTypeIndex;
    if (TSeries* targetPrice = SeriesOf(this, SeriesTypePrice, priceKind, top))
      targetPrice->CalcFromCSAType(SeriesOf(source, SeriesTypePrice, priceKind, top), ATimeSpan);
  }
  if (target) {
    target->CalcFromCSAType(sourceSeries, ATimeSpan);
    TSeries* abs = SeriesOf(this, defType, DisplayTypeAbs, top);
    TSeries* sourceAbs = SeriesOf(source, defType, DisplayTypeAbs, top);
    if (target->DisplayType() == DisplayTypeIndex && abs && sourceAbs && sourceSeries) {
      // Levels of the target type = source levels x target index / source index, computed whole
      // before the assignment so that a missing source level cannot rescale an old level.
      const bool ignoreNA = settings.FIgnoreNACalc;
      TCells a = CellsOf(abs);
      const TCellView s = ViewOf(sourceAbs), ti = ViewOf(target), si = ViewOf(sourceSeries);
      const int last = SpanLast(ATimeSpan, top, abs);
      for (int t = SpanFirst(ATimeSpan, top); t <= last; ++t) {
        const bool ok = s.Ok(t) && ti.Ok(t) && si.Ok(t) && si.At(t) != 0;
        a.Assign(t, ok ? s.At(t) * ti.At(t) / si.At(t) : 0, ok, ignoreNA);
      }
    }
  }
  if (settings.FTimeDataType == 1) {
    CalcNominal(top, ATimeSpan);
    // Developing the frequencies computes this index again once the yearly levels are aggregated.
    // It is needed here only where something reads it before: plain volumes from indices, or
    // ignore-NA, under which a cell may keep the value made here.
    if (settings.FIgnoreNACalc || (FOwner->PAMethod() == 1 && !settings.FAbsoluteVol))
      FValNom->CalcIndexFromAbs(top, ATimeSpan);
  }
  CalcDevelopFrequency(top, ATimeSpan);
}

void TCSATypeBundle::CalcFromCSATypeViaPrevYear(int ASrcCSAType, const TTimeSpan* ATimeSpan, int AFrequency,
                                                bool AUseDiff) {
  TCSATypeBundle* source =
      CheckSource(ASrcCSAType, ATimeSpan, QStringLiteral("Unassigned TimeSpan in TCSATypeBundle.CalcFromCSAType"));
  if (!source) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  const int defType = settings.FDefSeriesType;
  const bool useDiff = AUseDiff && settings.AbsoluteDef();
  const int defKind = useDiff ? DisplayTypeDiffYear : DisplayTypeRateYear;
  TSeries* target = SeriesOf(this, defType, defKind, AFrequency);
  TSeries* sourceSeries = SeriesOf(source, defType, defKind, AFrequency);
  if (!target || !sourceSeries) {
    ReportFailed(QStringLiteral("Default series not found (Src and/or Dst)."),
                 QStringLiteral("Method: TCSATypeBundle.CalcFromCSATypeViaPrevYear"));
    return;
  }
  const auto derive = [&](TSeriesTypeBundle* ABundle, bool ADiff) {
    if (ADiff) {
      ABundle->CalcAbsFromDiffYear(AFrequency, ATimeSpan);
      ABundle->CalcIndexFromAbs(AFrequency, ATimeSpan);
    } else {
      ABundle->CalcIndexFromRateYear(AFrequency, ATimeSpan);
      ABundle->CalcAbsFromIndex(AFrequency, ATimeSpan);
    }
  };
  if (settings.FTimeDataType == 1) {
    const bool priceDiff = AUseDiff && settings.FAbsolutePrc;
    const int priceKind = priceDiff ? DisplayTypeDiffYear : DisplayTypeRateYear;
    TSeries* targetPrice = SeriesOf(this, SeriesTypePrice, priceKind, AFrequency);
    TSeries* sourcePrice = SeriesOf(source, SeriesTypePrice, priceKind, AFrequency);
    if (targetPrice && sourcePrice) {
      targetPrice->CalcEquate(sourcePrice, ATimeSpan);
      derive(FValPrc, priceDiff);
    }
  }
  target->CalcEquate(sourceSeries, ATimeSpan);
  if (TSeriesTypeBundle* bundle = ValDef()) derive(bundle, useDiff);
  if (settings.FTimeDataType == 1) {
    CalcNominal(AFrequency, ATimeSpan);
    FValNom->CalcIndexFromAbs(AFrequency, ATimeSpan);
  }
  CalcDevelopFrequency(AFrequency, ATimeSpan);
}

// ---- TFrequencyList ----

void TFrequencyList::AddFrequency(int AFrequency) {
  for (qsizetype i = 0; i < Count(); ++i)
    if (GetID(i) == AFrequency) return;
  InsertSorted(*this, QString::number(AFrequency));
}

void TFrequencyList::BuildVisible(const TSeriesPackage* ASeriesPackage) {
  Clear();
  AddFrequency(FrequencyYear);
  if (!ASeriesPackage) return;
  for (qsizetype i = 0; i < ASeriesPackage->Count(); ++i) {
    const TSeries* series = ASeriesPackage->Series(i);
    if (series && series->Visible()) AddFrequency(series->Frequency());
  }
}

QString TFrequencyList::Captions(qsizetype AIndex, const ICodeTables* ATables) const {
  TCodeRecord record;
  if (ATables && ATables->FindCodeRecord(QStringLiteral("Frequency"), SafeStrings(AIndex), record))
    return record.Caption;
  return QString();
}

int TFrequencyList::GetID(qsizetype AIndex) const {
  bool ok = false;
  const int id = SafeStrings(AIndex).toInt(&ok);
  return ok ? id : -1;
}

int TFrequencyList::TopID() const { return Count() == 0 ? -1 : GetID(Count() - 1); }

// ---- TPeriodList ----

void TPeriodList::AddPeriodByCell(const TSeriesCell& ACell) {
  if (ACell) InsertSorted(*this, ACell.TimeLabelSeriesType());
}

void TPeriodList::RemovePeriodByCell(const TSeriesCell& ACell) {
  if (!ACell) return;
  const qsizetype index = IndexOf(ACell.TimeLabelSeriesType());
  if (index >= 0) Delete(index);
}

bool TPeriodList::ContainsPeriodByCell(const TSeriesCell& ACell) const {
  return ACell && IndexOf(ACell.TimeLabelSeriesType()) >= 0;
}

// ---- TSeriesPackage ----

TSeriesPackage::TSeriesPackage(TSeriesPackageList* AOwner, TTimeAxis* AAxis) : FOwner(AOwner), FAxis(AAxis) {
  SetOwnsObjects(true);
  FBundleUA = new TCSATypeBundle(this, CSATypeUnadjusted);
  FBundleSA = new TCSATypeBundle(this, CSATypeSeasonal);
  FBundleCA = new TCSATypeBundle(this, CSATypeCalendar);
  FBundleCSA = new TCSATypeBundle(this, CSATypeFull);
}

TSeriesPackage::~TSeriesPackage() {
  for (TCSATypeBundle** bundle : {&FBundleUA, &FBundleSA, &FBundleCA, &FBundleCSA}) {
    delete *bundle;
    *bundle = nullptr;
  }
  Clear();
}

TSeries* TSeriesPackage::Series(qsizetype AIndex) const { return static_cast<TSeries*>(SafeObjects(AIndex)); }

TCSATypeBundle* TSeriesPackage::BundleByCSAType(int ACSAType) const {
  switch (ACSAType) {
  case CSATypeUnadjusted:
    return FBundleUA;
  case CSATypeSeasonal:
    return FBundleSA;
  case CSATypeCalendar:
    return FBundleCA;
  case CSATypeFull:
    return FBundleCSA;
  default:
    return nullptr;
  }
}

ITimeDataHost* TSeriesPackage::TimeData() const { return FOwner ? FOwner->TimeData() : nullptr; }

TTimeAxis* TSeriesPackage::TimeAxis() const {
  const ITimeDataHost* host = TimeData();
  return host ? host->TimeAxis() : FAxis;
}

const TTimeDataSettings& TSeriesPackage::Settings() const {
  const ITimeDataHost* host = TimeData();
  return host ? host->TimeDataSettings() : DefaultSettings;
}

int TSeriesPackage::MaxObservationsPerSeries() const {
  int result = 0;
  for (qsizetype i = 0; i < Count(); ++i) result = std::max(result, Series(i)->Count());
  return result;
}

int TSeriesPackage::MaxVisibleObservationsPerSeries() const {
  int result = 0;
  for (qsizetype i = 0; i < Count(); ++i)
    if (Series(i)->Visible()) result = std::max(result, Series(i)->Count());
  return result;
}

int TSeriesPackage::TopVisibleFrequency() const {
  int result = 0;
  for (qsizetype i = 0; i < Count(); ++i)
    if (Series(i)->Visible()) result = std::max(result, Series(i)->Frequency());
  return result;
}

int TSeriesPackage::VisibleCount() const {
  int result = 0;
  for (qsizetype i = 0; i < Count(); ++i)
    if (Series(i)->Visible()) ++result;
  return result;
}

int TSeriesPackage::ProjectIndex() const { return FOwner ? int(FOwner->IndexOf(this)) : -1; }

bool TSeriesPackage::RespondToCellTextValueChanged() const {
  return FOwner ? FOwner->RespondToCellTextValueChanged() : FRespondToCellTextValueChanged;
}

void TSeriesPackage::SetRespondToCellTextValueChanged(bool AValue) {
  if (FOwner)
    FOwner->SetRespondToCellTextValueChanged(AValue);
  else
    FRespondToCellTextValueChanged = AValue;
}

void TSeriesPackage::Clear() {
  FTypedKeys.clear();
  for (TSeries** factor : {&FSAFactorPrc, &FSAFactorVol, &FSAFactorDef, &FCAFactorVol, &FCAFactorDef})
    *factor = nullptr;
  // What was put off goes with the series, uncomputed.
  for (qsizetype i = 0; i < Count(); ++i) Series(i)->DropDeferred();
  TReportingStringList::Clear();
  // The bundles must not keep the freed series.
  for (TCSATypeBundle* bundle : {FBundleUA, FBundleSA, FBundleCA, FBundleCSA})
    if (bundle) bundle->Build();
  FFrequencies.Clear();
}

void TSeriesPackage::PackageChanged() {
  if (OnPackageChanged) OnPackageChanged(this);
}

void TSeriesPackage::EditedByUser() const {
  // Only a data item's series go into the project file.
  const auto* timeData = FOwner ? dynamic_cast<const TTimeData*>(FOwner->TimeData()) : nullptr;
  if (!timeData || !dynamic_cast<const IDataItemAgent*>(timeData->Agent())) return;
  const IProjectManager* projects = Services().ProjectManager;
  if (IProjectAgent* project = projects ? projects->ProjectAgent(ProjectIndex()) : nullptr)
    project->SeriesValuesEdited();
}

namespace {
QString TypedKey(const TSeries* ASeries) {
  return TSeries::ComposeKey(ASeries->SeriesType(), ASeries->DisplayType(), ASeries->Frequency(),
                             ASeries->CSAType());
}
} // namespace

void TSeriesPackage::ValuesTyped(const TSeries* ASeries) {
  if (ASeries) FTypedKeys.insert(TypedKey(ASeries));
}

void TSeriesPackage::DerivedFrom(const TSeries* ASeries) {
  if (ASeries)
    FTypedKeys.remove(TypedKey(ASeries));
  else
    FTypedKeys.clear();
}

void TSeriesPackage::RecordFactor(TSeries* ASeries) {
  if (ASeries->DisplayType() != DisplayTypeAdjFactor) return;
  const bool isDefault = ASeries->SeriesType() == DefSeriesType();
  if (ASeries->CSAType() == CSATypeSeasonal) {
    if (ASeries->SeriesType() == SeriesTypeVolume) FSAFactorVol = ASeries;
    if (ASeries->SeriesType() == SeriesTypePrice) FSAFactorPrc = ASeries;
    if (isDefault) FSAFactorDef = ASeries;
  } else {
    if (ASeries->SeriesType() == SeriesTypeVolume) FCAFactorVol = ASeries;
    if (isDefault) FCAFactorDef = ASeries;
  }
}

TSeries* TSeriesPackage::AddSeries(TSeries* ASeries) {
  if (!ASeries) return nullptr;
  ASeries->SetSeriesPackage(this);
  AddObject(ASeries->Name(), ASeries);
  FFrequencies.AddFrequency(ASeries->Frequency());
  RecordFactor(ASeries);
  PackageChanged();
  return ASeries;
}

void TSeriesPackage::RegisterSeries(TSeries* ASeries) {
  if (!ASeries) return;
  AddObject(ASeries->Name(), ASeries);
  FFrequencies.AddFrequency(ASeries->Frequency());
  PackageChanged();
}

void TSeriesPackage::DropSeries(TSeries* ASeries) {
  for (TSeries** factor : {&FSAFactorPrc, &FSAFactorVol, &FSAFactorDef, &FCAFactorVol, &FCAFactorDef})
    if (*factor == ASeries) *factor = nullptr;
  for (TCSATypeBundle* bundle : {FBundleUA, FBundleSA, FBundleCA, FBundleCSA})
    if (bundle) bundle->Forget(ASeries);
}

void TSeriesPackage::UnregisterSeries(TSeries* ASeries) {
  const qsizetype index = IndexOfObject(ASeries);
  if (index < 0) return;
  DropSeries(ASeries);
  SetOwnsObjects(false);
  Delete(index);
  SetOwnsObjects(true);
  UpdateAutoNames();
  BuildFrequencies();
  PackageChanged();
}

void TSeriesPackage::RemoveSeries(TSeries* ASeries) {
  const qsizetype index = IndexOfObject(ASeries);
  if (index < 0) return;
  DropSeries(ASeries);
  Delete(index);
  UpdateAutoNames();
  BuildFrequencies();
  PackageChanged();
}

void TSeriesPackage::Build() {
  for (TCSATypeBundle* bundle : {FBundleUA, FBundleSA, FBundleCA, FBundleCSA}) bundle->Build();
  // The series are in place: the room kept for more of them goes back.
  FCells.Trim();
  Squeeze();
}

void TSeriesPackage::CreateCSASeries(const QString& AItemID, int ASeriesTypeID, int ADisplayTypeID,
                                     const QString& ASubItemID) {
  const int top = Settings().FTopFrequency;
  const int priceMethod = ASeriesTypeID == SeriesTypeVolume || ASeriesTypeID == SeriesTypePrice ? FPAMethod : 0;
  for (int c = CSATypeUnadjusted; c <= CSATypeFull; ++c) {
    const bool seasonal = c == CSATypeSeasonal || c == CSATypeFull;
    const bool calendar = c == CSATypeCalendar || c == CSATypeFull;
    for (int f = FrequencyYear; f <= top; ++f) {
      if (f == FrequencyYear && (ADisplayTypeID == DisplayTypeRateAnn || ADisplayTypeID == DisplayTypeRateYear ||
                                 ADisplayTypeID == DisplayTypeDiffYear || seasonal))
        continue;
      if (f == FrequencyHalfYear && ADisplayTypeID == DisplayTypeRateAnn) continue;
      auto* series = new TSeries(this, AItemID, ASubItemID, ASeriesTypeID, ADisplayTypeID, f, FBaseYear,
                                 priceMethod, seasonal ? FCSAMethod : 0, calendar ? FCSAMethod : 0);
      AddSeries(series);
      series->UpdateName();
    }
  }
}

void TSeriesPackage::CreateCSAFactors(const QString& AItemID, int ACSAType, int ASeriesType) {
  const TTimeDataSettings& settings = Settings();
  const int top = settings.FTopFrequency;
  TSeries* factor = FetchSeries(ACSAType, ASeriesType, DisplayTypeAdjFactor, top, QString());
  if (!factor) {
    const int priceMethod = ASeriesType == SeriesTypeVolume || ASeriesType == SeriesTypePrice ? FPAMethod : 0;
    factor = AddSeries(new TSeries(this, AItemID, QString(), ASeriesType, DisplayTypeAdjFactor, top, FBaseYear,
                                   priceMethod, ACSAType == CSATypeSeasonal ? FCSAMethod : 0,
                                   ACSAType == CSATypeCalendar ? FCSAMethod : 0));
  }
  factor->UpdateName();
  if (ACSAType == CSATypeSeasonal) {
    if (ASeriesType == SeriesTypeVolume) factor->PasteConstantValue(settings.FAdditiveSAVol ? 0 : 1);
    if (ASeriesType == SeriesTypePrice) factor->PasteConstantValue(settings.FAdditiveSAPrc ? 0 : 1);
  } else if (ACSAType == CSATypeCalendar) {
    factor->PasteConstantValue(settings.FAdditiveCAVol ? 0 : 1);
  }
}

TSeries* TSeriesPackage::FetchSeries(int ACSAType, int ASeriesType, int ADisplayType, int AFrequency,
                                     const QString& ARefItemID) const {
  for (qsizetype i = 0; i < Count(); ++i) {
    TSeries* series = Series(i);
    if (!series || series->Frequency() != AFrequency || series->SeriesType() != ASeriesType) continue;
    if (!ARefItemID.isEmpty() && series->RefItemID() != ARefItemID) continue;
    const int displayType = series->DisplayType();
    const int csaType = series->CSAType();
    if (AFrequency == FrequencyYear) {
      const bool displayMatches =
          displayType == ADisplayType ||
          (displayType == DisplayTypeRate && (ADisplayType == DisplayTypeRateAnn || ADisplayType == DisplayTypeRateYear));
      const bool csaMatches = csaType == ACSAType || (ACSAType == CSATypeSeasonal && csaType == CSATypeUnadjusted) ||
                              (ACSAType == CSATypeFull && csaType == CSATypeCalendar);
      if (displayMatches && csaMatches) return series;
    } else if (displayType == ADisplayType && csaType == ACSAType) {
      return series;
    }
  }
  return nullptr;
}

TSeries* TSeriesPackage::FetchSeriesByKey(const QString& AKey, const QString& ARefItemID) const {
  return FetchSeries(TSeries::KeyToCSAType(AKey), TSeries::KeyToSeriesType(AKey), TSeries::KeyToDisplayType(AKey),
                     TSeries::KeyToFrequency(AKey), ARefItemID);
}

bool TSeriesPackage::ContainsDisplayType(int ADisplayType) const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (Series(i)->DisplayType() == ADisplayType) return true;
  return false;
}

bool TSeriesPackage::ContainsSeriesType(int ASeriesType) const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (Series(i)->SeriesType() == ASeriesType) return true;
  return false;
}

void TSeriesPackage::UpdateSeriesNames() {
  for (qsizetype i = 0; i < Count(); ++i) Series(i)->UpdateName();
}

void TSeriesPackage::UpdateAutoNames() {
  for (qsizetype i = 0; i < Count(); ++i) Series(i)->UpdateAutoName();
}

void TSeriesPackage::BuildFrequencies() {
  FFrequencies.Clear();
  for (qsizetype i = 0; i < Count(); ++i) FFrequencies.AddFrequency(Series(i)->Frequency());
}

QString TSeriesPackage::AssignProject(const TProjectSettings& AProject) {
  const QString error = Rebase(AProject.FBaseYear);
  ChangeCSAMethod(AProject.FCSAMethod);
  ChangePAMethod(AProject.FPAMethod);
  return error;
}

void TSeriesPackage::ChangeCSAMethod(int AMethodID) {
  if (AMethodID == FCSAMethod) return;
  FCSAMethod = AMethodID;
  for (qsizetype i = 0; i < Count(); ++i) {
    TSeries* series = Series(i);
    if (series->CAID() != 0) series->SetCAID(AMethodID);
    if (series->SAID() != 0) series->SetSAID(AMethodID);
  }
}

void TSeriesPackage::ChangePAMethod(int AMethodID) {
  if (AMethodID == FPAMethod) return;
  FPAMethod = AMethodID;
  for (qsizetype i = 0; i < Count(); ++i) {
    TSeries* series = Series(i);
    if (series->PAID() != 0) series->SetPAID(AMethodID);
  }
}

QString TSeriesPackage::Rebase(int ABaseYear) {
  if (ABaseYear == FBaseYear) return QString();
  const TTimeAxis* axis = TimeAxis();
  const TTimeSpan* total = axis ? axis->TotalSpan() : nullptr;
  if (total && !total->FullyContainsYear(ABaseYear))
    return QStringLiteral("New base year is not fully included in total TimeSpan (") + total->Text() +
           QStringLiteral("). Old base year ") + QString::number(FBaseYear) + QStringLiteral(" remains unchanged.");
  FBaseYear = ABaseYear;
  for (qsizetype i = 0; i < Count(); ++i) Series(i)->Rebase(ABaseYear, total);
  return QString();
}

void TSeriesPackage::Invalidate(const TTimeSpan* ATimeSpan) {
  for (qsizetype i = 0; i < Count(); ++i) Series(i)->Invalidate(ATimeSpan);
}

void TSeriesPackage::InverseInvalidate(const TTimeSpan* ATimeSpan) {
  for (qsizetype i = 0; i < Count(); ++i) Series(i)->InverseInvalidate(ATimeSpan);
}

void TSeriesPackage::AdjustTimeSpan(const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) return;
  // The moved cells of all series go to one new block.
  std::size_t words = 0;
  for (qsizetype i = 0; i < Count(); ++i) {
    const int frequency = Series(i)->Frequency();
    if (frequency >= FrequencyYear && frequency <= FrequencyMonth)
      words += TCellStore::WordsFor(std::max(ATimeSpan->Count(frequency), 0));
  }
  FCells.Reserve(words, words);
  for (qsizetype i = 0; i < Count(); ++i) Series(i)->AdjustTimeSpan(ATimeSpan);
}

void TSeriesPackage::UnloadProject(int AProjectID) {
  for (qsizetype i = 0; i < Count(); ++i) Series(i)->UnloadProject(AProjectID);
}

// ---- TSeriesPackageList ----

TSeriesPackageList::TSeriesPackageList(ITimeDataHost* AOwner) : TReportingObjectList(true), FOwner(AOwner) {}

TSeriesPackage* TSeriesPackageList::AddPackage() {
  auto* package = new TSeriesPackage(this);
  Add(package);
  package->OnPackageChanged = OnChanged;
  package->OnCellTextValueChanged = OnCellTextValueChanged;
  return package;
}

void TSeriesPackageList::RemovePackage(qsizetype APackageIndex) {
  if (IsValidIndex(APackageIndex)) Delete(APackageIndex);
}

void TSeriesPackageList::AdjustTimeSpan(const TTimeSpan* ATimeSpan) {
  for (qsizetype i = 0; i < Count(); ++i) Packages(i)->AdjustTimeSpan(ATimeSpan);
}

void TSeriesPackageList::UpdateSeriesNames() {
  for (qsizetype i = 0; i < Count(); ++i) Packages(i)->UpdateSeriesNames();
}

// ---- time data ----

namespace {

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
const QString SectionViewTable = QStringLiteral("TimeData Header View Table");
const QString SectionViewChart = QStringLiteral("TimeData Header View Chart");
const QString SectionAdjustment = QStringLiteral("TimeData Header Adjustment");

TRecordList* TableRecords(const QString& ATable) {
  IStoreDirectory* stores = Services().Stores;
  IRecordStore* store = stores ? stores->LocalStore(ATable) : nullptr;
  return store ? store->Records() : nullptr;
}

// The record ID chosen in one of the defaults tool's select lists; empty without the tool.
QString DefaultToolValue(const QString& ASlotName) {
  const auto* tool = dynamic_cast<const TAgent*>(Services().DefaultTool);
  const TSlotList* slotList = tool ? tool->Slots() : nullptr;
  const TSlot* slot = slotList ? slotList->GetSlotByName(ASlotName) : nullptr;
  return slot ? slot->Value() : QString();
}

QString RecordCode(const ICodeTables* ATables, const char* ATable, int AID, bool& AFound) {
  TCodeRecord record;
  AFound = ATables && ATables->FindCodeRecord(QLatin1String(ATable), QString::number(AID), record);
  return AFound ? record.Code : QString();
}

} // namespace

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
  int value = 0;
  if (TSlot::TryValueToInteger(DefaultToolValue(SlotActiveCSAType), value)) FActiveCSAType = value;
  if (TSlot::TryValueToInteger(DefaultToolValue(SlotActiveFrequency), value)) FActiveFrequency = value;
}

TTimeData::~TTimeData() {
  FPackages.reset();
  FIrregularPeriods.reset();
}

TTimeAxis* TTimeData::TimeAxis() const {
  return Services().TimeAxis;
}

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

bool TTimeData::ProjectExAnteBegDate(int AProjectIndex, TDateTime& ADate) const {
  const IProjectAgent* project = ProjectAgent(AProjectIndex);
  const TTimeSpan* span = project ? project->GetExAnteSpan() : nullptr;
  if (!span) return false;
  ADate = span->BegDate();
  return true;
}

TSlot* TTimeData::Slot(const QString& AName) const {
  const TSlotList* slotList = FOwner ? FOwner->Slots() : nullptr;
  return slotList ? slotList->GetSlotByName(AName) : nullptr;
}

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

int TTimeData::ActiveProjectIndex() {
  const IProjectManager* projects = Services().ProjectManager;
  return projects ? projects->ActiveProjectIndex() : -1;
}

IProjectAgent* TTimeData::ProjectAgent(int AIndex) {
  const IProjectManager* projects = Services().ProjectManager;
  return projects ? projects->ProjectAgent(AIndex) : nullptr;
}

IProjectAgent* TTimeData::SenderProject(const TAgentMessage& AMessage) {
  return dynamic_cast<IProjectAgent*>(AMessage.Sender.data());
}

bool TTimeData::IsActiveProjectSender(const TAgentMessage& AMessage) {
  const IProjectManager* projects = Services().ProjectManager;
  const IProjectAgent* active = projects ? projects->ActiveProjectAgent() : nullptr;
  return active && SenderProject(AMessage) == active;
}

TSeriesPackage* TTimeData::ActivePackage() const {
  if (!Services().ProjectManager) return nullptr;
  if (TSeriesPackage* package = FPackages->Packages(ActiveProjectIndex())) return package;
  return FPackages->Packages(0);
}

TTimeSpan* TTimeData::ActiveTimeSpan() const {
  const TTimeAxis* axis = TimeAxis();
  const TSlot* slot = Slot(SlotActiveTimeSpan);
  return axis && slot ? axis->GetTimeSpan(slot->ValueIndex()) : nullptr;
}

bool TTimeData::Inactive() const {
  const TSeriesPackage* package = ActivePackage();
  return !package || package->Empty();
}

void TTimeData::Build() {
  RebuildPackages();
  MessageToGUI(msgTimeDataRebuilt);
}

TSeriesPackage* TTimeData::AppendPackage() {
  TSeriesPackage* package = FPackages->AddPackage();
  BuildPackage(int(FPackages->Count()) - 1);
  MessageToGUI(msgTimeDataRebuilt);
  return package;
}

void TTimeData::RebuildPackages() {
  FBuilding = true;
  FSettings.FAbsoluteNom = SlotBoolean(SlotAbsoluteNominal, FSettings.FAbsoluteNom);
  FSettings.FAbsoluteVol = SlotBoolean(SlotAbsoluteVolume, FSettings.FAbsoluteVol);
  FSettings.FAbsolutePrc = SlotBoolean(SlotAbsolutePrice, FSettings.FAbsolutePrc);
  FSettings.FAdditiveCAVol = SlotIDInt(SlotVolumeCACalculus, 0) == 1;
  FSettings.FAdditiveSAPrc = SlotIDInt(SlotPriceSACalculus, 0) == 1;
  FSettings.FAdditiveSAVol = SlotIDInt(SlotVolumeSACalculus, 0) == 1;
  FSettings.FAdditiveCSAVolAbs = SlotBoolean(SlotAbsVolumeCSACalculus, FSettings.FAdditiveCSAVolAbs);
  FSettings.FAdditiveCSAPrcAbs = SlotBoolean(SlotAbsPriceCSACalculus, FSettings.FAdditiveCSAPrcAbs);
  FSettings.FIgnoreNACalc = SlotBoolean(SlotIgnoreNACalc, FSettings.FIgnoreNACalc);
  // A factor of 0 is not valid and never divides a value shown.
  if (const TSlot* slot = Slot(SlotScalingFactor); slot && slot->VFloat() != 0)
    FSettings.FScalingFactor = slot->VFloat();
  FSettings.FTopFrequency = SlotIDInt(SlotTopFrequency, FSettings.FTopFrequency);
  FPackages->Clear();
  const IProjectManager* projects = Services().ProjectManager;
  const int count = projects ? projects->ProjectCount() : 0;
  for (int i = 0; i < count; ++i) {
    FPackages->AddPackage();
    BuildPackage(i);
    ReadPackage(i, nullptr);
    CalcPackage(i);
  }
  FBuilding = false;
}

void TTimeData::BuildPackage(int AIndex) {
  TSeriesPackage* package = FPackages->Packages(AIndex);
  const IProjectAgent* project = ProjectAgent(AIndex);
  if (!package || !project) return;
  TProjectSettings settings;
  settings.FBaseYear = project->GetBaseYear();
  settings.FCSAMethod = project->GetCSAMethod();
  settings.FPAMethod = project->GetPAMethod();
  const QString error = package->AssignProject(settings);
  if (error.isEmpty()) return;
  // A rebase error belongs to the time axis: it is the time agent that reports it.
  if (const TAgent* timeAgent = Services().TimeAgent; timeAgent && timeAgent->Informer())
    timeAgent->Informer()->NotifyFailed(error);
  else
    ReportFailed(error, QString());
}

void TTimeData::CalcPackage(int AIndex) {
  if (TSeriesPackage* package = FPackages->Packages(AIndex); package && FOnCalcPackage) FOnCalcPackage(package);
  if (!FBuilding) MessageToGUI(msgTimeDataValuesChanged);
}

void TTimeData::CalcActivePackage() {
  if (Services().ProjectManager) CalcPackage(ActiveProjectIndex());
}

TCSATypeBundle* TTimeData::ActiveCSABundle(int ACSAType) const {
  const TSeriesPackage* package = ActivePackage();
  return package ? package->BundleByCSAType(ACSAType == -1 ? FActiveCSAType : ACSAType) : nullptr;
}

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

QString TTimeData::OperationStamp(int ACSAType, const TTimeSpan* ATimeSpan, int AFrequency, int ASeriesType,
                                  int ADisplayType) const {
  const TTimeAxis* axis = TimeAxis();
  const ICodeTables* tables = axis ? axis->CodeTables() : nullptr;
  bool found = false;
  QString result = QLatin1Char('[') + RecordCode(tables, "CSAType", ACSAType, found);
  const auto part = [&](const char* ATable, int AID) {
    const QString code = RecordCode(tables, ATable, AID, found);
    if (found) result += QLatin1Char(',') + code;
  };
  if (ATimeSpan && axis)
    for (int kind = 0; kind <= 2; ++kind)
      if (axis->GetTimeSpan(kind) == ATimeSpan) part("TimeSpan", kind);
  part("Frequency", AFrequency);
  part("SeriesType", ASeriesType);
  part("DisplayType", ADisplayType);
  return result + QLatin1Char(']');
}

QString TTimeData::ProcessText(const TTimeSpan* ATimeSpan) {
  return ATimeSpan ? QStringLiteral("Time Span: ") + ATimeSpan->Caption() : QStringLiteral("No Time Span");
}

int TTimeData::ScalingIndexByFactor(double AQuantityFactor) {
  if (const TRecordList* records = TableRecords(QStringLiteral("Quantity")))
    for (qsizetype i = 0; i < records->Count(); ++i)
      if (const TRecord* record = records->Records(i);
          record && record->FloatValuesByName(QuantityField::Factor) == AQuantityFactor)
        return int(i);
  return 0;
}

TRecord* TTimeData::ScalingRecordByFactor(double AQuantityFactor) const {
  if (const TRecordList* records = TableRecords(QStringLiteral("Quantity")))
    for (qsizetype i = 0; i < records->Count(); ++i)
      if (TRecord* record = records->Records(i);
          record && record->FloatValuesByName(QuantityField::Factor) == AQuantityFactor)
        return record;
  return nullptr;
}

bool TTimeData::IsMissing(const void* AObject, const QString& AText) const {
  if (AObject) return false;
  if (!AText.isEmpty()) ReportFailed(AText, QString());
  return true;
}

void TTimeData::UpdateVisibility() {
  TSeriesPackage* package = ActivePackage();
  if (!package) return;
  const TSlot* frequencies = Slot(SlotTableFrequencies);
  const TSlot* displayTypes = Slot(SlotTableDisplayTypes);
  const TSlot* seriesTypes = Slot(SlotTableSeriesTypes);
  const TSlot* csaTypes = Slot(SlotTableCSATypes);
  // Asked for every series of the package: each list and ID is looked up once.
  constexpr int KnownIDs = 16;
  std::map<const TSlot*, std::array<qint8, KnownIDs>> known;
  const auto checked = [&known](const TSlot* ASlot, int AID) {
    if (!ASlot) return false;
    if (AID < 0 || AID >= KnownIDs) return ASlot->VIDIntChecked(AID);
    auto it = known.find(ASlot);
    if (it == known.end()) {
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
    bool visible = checked(frequencies, frequency) && checked(displayTypes, displayType) && seriesType;
    // The yearly rate stands in for the yearly annualised and year-on-year rates.
    if (!visible && displayType == DisplayTypeRate && frequency == FrequencyYear && seriesType &&
        checked(frequencies, FrequencyYear) &&
        (checked(displayTypes, DisplayTypeRateYear) || checked(displayTypes, DisplayTypeRateAnn)))
      visible = true;
    if (visible) {
      if (frequency != FrequencyYear) {
        visible = checked(csaTypes, series->CSAType());
      } else {
        const bool calendar = series->CAID() != 0;
        visible = (!calendar && (checked(csaTypes, CSATypeUnadjusted) || checked(csaTypes, CSATypeSeasonal))) ||
                  (calendar && (checked(csaTypes, CSATypeCalendar) || checked(csaTypes, CSATypeFull)));
      }
    }
    if (displayType == DisplayTypeAdjFactor && checked(displayTypes, DisplayTypeAdjFactor)) visible = true;
    series->SetVisible(visible);
  }
}

void TTimeData::CreateSlots() {
  TSlotList* slotList = FOwner ? FOwner->Slots() : nullptr;
  if (!slotList) return;
  const auto notSaved = [](TSlot* ASlot) { ASlot->SetInitSavable(false); };
  const auto fixed = [](TSlot* ASlot) {
    ASlot->SetInitSavable(false);
    ASlot->SetInitEditable(false);
  };
  TRecordList* csaTypes = TableRecords(QStringLiteral("CSAType"));
  TRecordList* frequencies = TableRecords(QStringLiteral("Frequency"));
  TRecordList* seriesTypes = TableRecords(QStringLiteral("SeriesType"));
  TRecordList* displayTypes = TableRecords(QStringLiteral("DisplayType"));
  TRecordList* calculus = TableRecords(QStringLiteral("SACalculus"));

  slotList->AddSlotHeader(QStringLiteral("TimeData Header Activate"), QStringLiteral("Activate"));
  notSaved(
      slotList->AddSlotSelectListID(SlotActiveCSAType, QStringLiteral("CSA Type"), csaTypes, FActiveCSAType, true));
  notSaved(slotList->AddSlotSelectListID(SlotActiveFrequency, QStringLiteral("Frequency"), frequencies,
                                         FActiveFrequency, true));
  notSaved(slotList->AddSlotSelectListID(SlotActiveTimeSpan, QStringLiteral("Time Span"),
                                         TableRecords(QStringLiteral("TimeSpan")), DefaultToolValue(SlotActiveTimeSpan),
                                         true));

  slotList->AddSlotHeader(SectionViewTable, QStringLiteral("View"));
  slotList->AddSlotCheckList(SlotTableSeriesTypes, QStringLiteral("Series Types"), seriesTypes, QString(), true);
  slotList->AddSlotCheckList(SlotTableDisplayTypes, QStringLiteral("Display Types"), displayTypes, QString(), true);
  slotList->AddSlotCheckList(SlotTableFrequencies, QStringLiteral("Frequencies"), frequencies, QStringLiteral("0"),
                             true);
  notSaved(slotList->AddSlotCheckList(SlotTableCSATypes, QStringLiteral("CSA Types"), csaTypes,
                                      QString::number(FActiveCSAType), true));

  slotList->AddSlotHeader(SectionViewChart, QStringLiteral("View"));
  slotList->AddSlotSelectListID(SlotChartSeriesType, QStringLiteral("Series Type"), seriesTypes, SeriesTypeVolume,
                                true);
  slotList->AddSlotCheckList(SlotChartDisplayTypes, QStringLiteral("Display Types"), displayTypes, QString(), true);
  slotList->AddSlotSelectListID(SlotChartFrequency, QStringLiteral("Frequency"), frequencies, FActiveFrequency, true);
  slotList->AddSlotBoolean(QStringLiteral("TimeData Chart Reference Differentials"),
                           QStringLiteral("Reference Differentials"), false, true);
  slotList->AddSlotBoolean(QStringLiteral("TimeData Chart Zoom Absolute Values"),
                           QStringLiteral("Zoom Absolute Values"), false, true);

  slotList->AddSlotHeader(QStringLiteral("TimeData Frame"), QStringLiteral("Frame"));
  slotList->AddSlotSelectListID(SlotTopFrequency, QStringLiteral("Top Frequency"), frequencies, FrequencyQuarter, true);
  slotList->AddSlotBoolean(SlotAbsoluteNominal, QStringLiteral("Absolute Nominal"), true, true);
  slotList->AddSlotBoolean(SlotAbsoluteVolume, QStringLiteral("Absolute Volume"), true, true);
  slotList->AddSlotBoolean(SlotAbsolutePrice, QStringLiteral("Absolute Price"), false, true);

  slotList->AddSlotHeader(SectionAdjustment, QStringLiteral("Adjustment"));
  slotList->AddSlotSelectListID(SlotVolumeCACalculus, QStringLiteral("Calendar Volume"), calculus, 0, true);
  slotList->AddSlotSelectListID(SlotVolumeSACalculus, QStringLiteral("Seasonal Volume"), calculus, 0, true);
  slotList->AddSlotBoolean(SlotAbsVolumeCSACalculus, QStringLiteral("Absolute Volume Adjustment"), false, true);
  slotList->AddSlotSelectListID(SlotPriceSACalculus, QStringLiteral("Seasonal Price"), calculus, 0, true);
  slotList->AddSlotBoolean(SlotAbsPriceCSACalculus, QStringLiteral("Absolute Price Adjustment"), false, true);

  slotList->AddSlotHeader(QStringLiteral("TimeData Header Scale"), QStringLiteral("Scale"));
  notSaved(slotList->AddSlotSelectListIndex(SlotScalingUnit, QStringLiteral("Unit"),
                                            TableRecords(QStringLiteral("Quantity")), 1, true));
  slotList->AddSlotFloat(SlotScalingFactor, QStringLiteral("Factor"), 1, true);

  slotList->AddSlotHeader(QStringLiteral("TimeData Header Measuring"), QStringLiteral("Measuring"));
  fixed(slotList->AddSlotSelectListIndex(QStringLiteral("TimeData Measuring Method"), QStringLiteral("Method"),
                                         TableRecords(QStringLiteral("Measuring")), 0, false));
  fixed(slotList->AddSlotSelectListIndex(QStringLiteral("TimeData Unit Type"), QStringLiteral("Unit Type"),
                                         TableRecords(QStringLiteral("UnitType")), 0, false));
  fixed(slotList->AddSlotSelectListIndex(QStringLiteral("TimeData Unit"), QStringLiteral("Unit"),
                                         TableRecords(QStringLiteral("Unit")), 0, false));

  slotList->AddSlotHeader(QStringLiteral("TimeData Header Calculate"), QStringLiteral("Calculate"));
  slotList->AddSlotBoolean(SlotIgnoreNACalc, QStringLiteral("Ignore NA Values"), false, true);
  slotList->AddSlotOrderedList(SlotIrregularPeriods, QStringLiteral("Irregular Periods"), FIrregularPeriods.get(),
                               QString(), true);
  slotList->AddSlotBoolean(SlotRespondToCellEditing, QStringLiteral("Respond to Cell Editing"), false, true);
  slotList->AddSlotBoolean(QStringLiteral("TimeData Keep Super Period Constant"),
                           QStringLiteral("Keep Super Period Constant"), false, true);
}

void TTimeData::DoSlotGetEnabled(TSlot* ASlot, bool& AResult) {
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotAbsVolumeCSACalculus)
    AResult = SlotBoolean(SlotAbsoluteVolume, false) &&
              (SlotIDInt(SlotVolumeCACalculus, 0) == 1 || SlotIDInt(SlotVolumeSACalculus, 0) == 1);
  else if (name == SlotAbsPriceCSACalculus)
    AResult = SlotBoolean(SlotAbsolutePrice, false) && SlotIDInt(SlotPriceSACalculus, 0) == 1;
  else if (name == SlotRespondToCellEditing)
    AResult = false;
}

void TTimeData::DoSlotGetValid(TSlot* ASlot, const QString& AValue, TObject*, bool& AResult) {
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotScalingFactor) {
    const TALTFormatText format;
    AResult = format.IsValidFloat(AValue) && format.TextToFloat(AValue) != 0;
  } else if (name == SlotIrregularPeriods) {
    AResult = true;
  }
}

void TTimeData::DoSlotValueChangedBasic(TSlot* ASlot) {
  if (!ASlot) return;
  if (ASlot->Name() == SlotActiveCSAType)
    FActiveCSAType = ASlot->VIDInt();
  else if (ASlot->Name() == SlotActiveFrequency)
    FActiveFrequency = ASlot->VIDInt();
}

void TTimeData::DoSlotValueChangedLogic(TSlot* ASlot) {
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotEnabled || name == SlotTopFrequency || name == SlotAbsoluteNominal || name == SlotAbsoluteVolume ||
      name == SlotAbsolutePrice)
    Build();
  if (name == SlotScalingUnit)
    if (const TRecord* record = ASlot->VRecord())
      if (TSlot* factor = Slot(SlotScalingFactor))
        factor->SetVFloat(record->FloatValuesByName(QuantityField::Factor));
  if (name == SlotScalingFactor) {
    // Quietly: the unit's own logic would put its record's factor over the one just typed.
    if (TSlot* unit = Slot(SlotScalingUnit)) {
      unit->LogicOff();
      unit->SetValueIndex(ScalingIndexByFactor(ASlot->VFloat()));
      unit->LogicOn();
    }
    if (ASlot->Valid()) {
      FSettings.FScalingFactor = ASlot->VFloat();
      MessageToGUI(msgTimeDataScalingChanged);
    }
  }
  if (ASlot->IsSection(SectionViewTable)) {
    UpdateVisibility();
    MessageToGUI(msgSeriesTableRebuild);
  }
  if (ASlot->IsSection(SectionViewChart)) MessageToGUI(msgTimeDataViewChanged);
  if (name == SlotActiveCSAType) {
    if (TSlot* table = Slot(SlotTableCSATypes)) {
      table->UnCheckAll();
      table->SetVChecked(ASlot->ValueIndex(), true);
    }
    MessageToGUI(msgTimeDataViewChanged);
  }
  if (name == SlotActiveFrequency) {
    if (TSlot* table = Slot(SlotTableFrequencies)) {
      table->UnCheckAll(true);
      for (const int frequency : {int(FrequencyYear), FActiveFrequency}) {
        table->LogicOff();
        table->SetVIDIntChecked(frequency, true);
      }
      table->LogicOn();
      table->ValueChanged();
    }
    if (TSlot* chart = Slot(SlotChartFrequency)) chart->SetVIDInt(FActiveFrequency);
  }
  if (name == SlotRespondToCellEditing) FPackages->SetRespondToCellTextValueChanged(ASlot->VBoolean());
  if (name == SlotVolumeCACalculus) FSettings.FAdditiveCAVol = ASlot->VIDInt() == 1;
  if (name == SlotPriceSACalculus) FSettings.FAdditiveSAPrc = ASlot->VIDInt() == 1;
  if (name == SlotVolumeSACalculus) FSettings.FAdditiveSAVol = ASlot->VIDInt() == 1;
  if (name == SlotAbsVolumeCSACalculus) FSettings.FAdditiveCSAVolAbs = ASlot->VBoolean();
  if (name == SlotAbsPriceCSACalculus) FSettings.FAdditiveCSAPrcAbs = ASlot->VBoolean();
  if (ASlot->IsSection(SectionAdjustment)) MessageToGUI(msgTimeDataScalingChanged);
  if (name == SlotIgnoreNACalc) FSettings.FIgnoreNACalc = ASlot->VBoolean();
}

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

void TTimeData::SlotValueToText(TSlot* ASlot, QString& AResult) {
  if (ASlot && ASlot->Name() == SlotIrregularPeriods && FIrregularPeriods->Count() == 0)
    AResult = QStringLiteral("Empty");
}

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

void TTimeData::Response_CloseProject(TAgentMessage& AMessage) {
  FPackages->RemovePackage(AMessage.Option1);
}

void TTimeData::Response_ClearProject(TAgentMessage& AMessage) {
  const IProjectAgent* project = SenderProject(AMessage);
  if (!project) return;
  if (TSeriesPackage* package = FPackages->Packages(project->GetProjectIndex())) {
    package->Invalidate(nullptr);
    package->DerivedFrom(nullptr);
  }
  if (IsActiveProjectSender(AMessage)) MessageToGUI(msgTimeDataValuesChanged);
}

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

void TTimeData::Response_TotalTimeSpanChanged(TAgentMessage&) {
  const TTimeAxis* axis = TimeAxis();
  if (axis) FPackages->AdjustTimeSpan(axis->TotalSpan());
  MessageToGUI(msgTimeDataRebuilt);
}

void TTimeData::Response_ProjectBaseYearChanged(TAgentMessage& AMessage) {
  const IProjectAgent* project = SenderProject(AMessage);
  TSeriesPackage* package = project ? FPackages->Packages(project->GetProjectIndex()) : nullptr;
  if (!package) return;
  const QString error = package->Rebase(project->GetBaseYear());
  if (!error.isEmpty()) {
    ReportFailed(QStringLiteral("Unable to rebase time series."), error);
    return;
  }
  const TTimeAxis* axis = TimeAxis();
  const TTimeSpan* total = axis ? axis->TotalSpan() : nullptr;
  for (TCSATypeBundle* bundle : {package->BundleSA(), package->BundleCA(), package->BundleUA(), package->BundleCSA()})
    bundle->CalcDevelopFrequency(FSettings.FTopFrequency, total);
  if (IsActiveProjectSender(AMessage)) MessageToGUI(msgTimeDataValuesChanged);
}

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

void TItemTimeData::RebuildPackages() {
  const auto* item = dynamic_cast<const ITimeDataItem*>(FOwner);
  if (item) FSettings.FStockFlowType = item->GetStockFlowType();
  const bool enabled = SlotBoolean(SlotEnabled, FEnabled);
  const int timeDataType = item ? item->GetTimeDataType() : FSettings.FTimeDataType;
  if (enabled == FEnabled && timeDataType == FSettings.FTimeDataType &&
      SlotIDInt(SlotTopFrequency, FSettings.FTopFrequency) == FSettings.FTopFrequency &&
      SlotBoolean(SlotAbsoluteNominal, FSettings.FAbsoluteNom) == FSettings.FAbsoluteNom &&
      SlotBoolean(SlotAbsoluteVolume, FSettings.FAbsoluteVol) == FSettings.FAbsoluteVol &&
      SlotBoolean(SlotAbsolutePrice, FSettings.FAbsolutePrc) == FSettings.FAbsolutePrc)
    return;
  FEnabled = enabled;
  FSettings.FTimeDataType = timeDataType;
  FSettings.FDefSeriesType = TimeDataTypeToDefSeriesType(timeDataType);
  TTimeData::RebuildPackages();
}

void TItemTimeData::CreateItemSeries(TSeriesPackage* APackage) {
  const TTimeDataSettings& s = FSettings;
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
    create(SeriesTypeVolume, s.FAbsoluteVol, false);
    create(SeriesTypePrice, s.FAbsolutePrc, true);
    APackage->CreateCSAFactors(FItemID, CSATypeSeasonal, SeriesTypeVolume);
    APackage->CreateCSAFactors(FItemID, CSATypeSeasonal, SeriesTypePrice);
    APackage->CreateCSAFactors(FItemID, CSATypeCalendar, SeriesTypeVolume);
  } else {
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
  const auto quietly = [registry](TSlot* ASlot, const QString& AValue) {
    if (!ASlot || (!ASlot->Empty() && registry && registry->IndexOfSlot(ASlot) >= 0)) return;
    ASlot->LogicOff();
    ASlot->SetValue(AValue);
    ASlot->LogicOn();
  };
  const QString defSeriesType = QString::number(FSettings.FDefSeriesType);
  quietly(Slot(SlotTableFrequencies), QStringLiteral("0,2"));
  if (APackage->ContainsDisplayType(DisplayTypeAbs))
    quietly(Slot(SlotTableDisplayTypes), QStringLiteral("0"));
  else if (APackage->ContainsDisplayType(DisplayTypeIndex))
    quietly(Slot(SlotTableDisplayTypes), QStringLiteral("1"));
  quietly(Slot(SlotTableSeriesTypes), defSeriesType);
  quietly(Slot(SlotChartFrequency), QStringLiteral("2"));
  quietly(Slot(SlotChartDisplayTypes), QStringLiteral("2"));
  quietly(Slot(SlotChartSeriesType), defSeriesType);
}

void TItemTimeData::BuildPackage(int AIndex) {
  TTimeData::BuildPackage(AIndex);
  TSeriesPackage* package = FPackages->Packages(AIndex);
  if (!package) return;
  if (FEnabled && package->Empty()) CreateItemSeries(package);
  package->Build();
  if (FEnabled && AIndex == ActiveProjectIndex()) {
    if (FOwner && FOwner->Creating()) SetViewDefaults(package);
    UpdateVisibility();
  }
}

void TItemTimeData::ReadPackage(int AIndex, const TTimeSpan* ATimeSpan) {
  const IProjectAgent* project = ProjectAgent(AIndex);
  TSeriesPackage* package = FPackages->Packages(AIndex);
  if (!project || !package || !project->GetLoaded()) return;
  const TTimeSpan* span = ATimeSpan ? ATimeSpan : project->GetTotalSpan();
  ReadFromProjectFile(package, FItemID, project->GetDataFile(), span);
  const TTimeAxis* axis = TimeAxis();
  const TTimeSpan* total = axis ? axis->TotalSpan() : nullptr;
  for (TCSATypeBundle* bundle : {package->BundleUA(), package->BundleSA(), package->BundleCA(), package->BundleCSA()})
    bundle->CalcDifferentials(total);
}

// ---- TPrismTimeData ----

void TPrismTimeData::BuildPackage(int AIndex) {
  TTimeData::BuildPackage(AIndex);
  TSeriesPackage* package = FPackages->Packages(AIndex);
  if (!package) return;
  if (!package->Empty()) package->Clear();
  const TSlot* master = Slot(QStringLiteral("Master Item"));
  const QString masterID = master ? master->Value() : QString();
  package->CreateCSASeries(masterID, SeriesTypeNominal, DisplayTypeShare, QString());
  package->CreateCSASeries(masterID, SeriesTypeVolume, DisplayTypeGrowthShare, QString());
  if (const TAgentList* components = FOwner ? FOwner->SubAgents() : nullptr)
    for (qsizetype i = 0; i < components->Count(); ++i) {
      const TAgent* component = components->GetAgent(i);
      if (!dynamic_cast<const IDataItemAgent*>(component)) continue;
      package->CreateCSASeries(masterID, SeriesTypeNominal, DisplayTypeShare, component->IntraClassID());
      package->CreateCSASeries(masterID, SeriesTypeVolume, DisplayTypeGrowthShare, component->IntraClassID());
    }
  package->Build();
  if (AIndex == ActiveProjectIndex()) UpdateVisibility();
}

void TPrismTimeData::CreateSlots() {
  TTimeData::CreateSlots();
  if (TSlot* slot = Slot(SlotTableSeriesTypes)) slot->Reinitialize(QStringLiteral("1,2"), true);
  if (TSlot* slot = Slot(SlotTableDisplayTypes)) slot->Reinitialize(QStringLiteral("7,8"), true);
}

// ---- patches ----

TTimeDataPatchParamValue::TTimeDataPatchParamValue(TRecordList* ARecords) : FRecords(ARecords) {
  SetDelimiter(QLatin1Char(','));
  SetQuoteChar(QLatin1Char('"'));
  SetStrictDelimiter(true);
}

qsizetype TTimeDataPatchParamValue::Add(const QString& AString) {
  return AddObject(AString, nullptr);
}

qsizetype TTimeDataPatchParamValue::AddObject(const QString& AString, TObject* AObject) {
  return InsertSorted(*this, AString, AObject);
}

bool TTimeDataPatchParamValue::ContainsAll(const TTimeDataPatchParamValue& AOther) const {
  for (qsizetype i = 0; i < AOther.Count(); ++i)
    if (IndexOf(AOther.Strings(i)) < 0) return false;
  return true;
}

QString TTimeDataPatchParamValue::CodeString() const {
  if (!FRecords) return QStringLiteral("Unknown");
  QStringList codes;
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TRecord* record = FRecords->GetByID(Strings(i))) codes << record->Code();
  const QString result = codes.join(QLatin1Char(','));
  return result.isEmpty() ? QStringLiteral("<none>") : result;
}

TTimeDataPatchParams::TTimeDataPatchParams(TObject* AOwner, const TTimeDataPatchParams* AValues)
    : TOwnedObject(AOwner),
      FCSATypes(std::make_unique<TTimeDataPatchParamValue>(TableRecords(QStringLiteral("CSAType")))),
      FFrequencies(std::make_unique<TTimeDataPatchParamValue>(TableRecords(QStringLiteral("Frequency")))),
      FSeriesTypes(std::make_unique<TTimeDataPatchParamValue>(TableRecords(QStringLiteral("SeriesType")))) {
  if (!AValues) return;
  FTimeSpan = AValues->FTimeSpan;
  FCSATypes->SetDelimitedText(AValues->FCSATypes->DelimitedText());
  FFrequencies->SetDelimitedText(AValues->FFrequencies->DelimitedText());
  FSeriesTypes->SetDelimitedText(AValues->FSeriesTypes->DelimitedText());
}

void TTimeDataPatchParams::Clear() {
  FTimeSpan = -1;
  FCSATypes->Clear();
  FFrequencies->Clear();
  FSeriesTypes->Clear();
}

void TTimeDataPatchParams::AllFrequencies(int ATopFrequency) {
  FFrequencies->Clear();
  for (int f = 0; f <= ATopFrequency; ++f)
    FFrequencies->AddID(f);
}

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

TTimeDataPatch::TTimeDataPatch(TObject* AOwner, const QString& AItemID, bool AExogenous,
                               const TTimeDataPatchParams* AParams)
    : TOwnedObject(AOwner), FItemID(AItemID), FExogenous(AExogenous),
      FParams(std::make_unique<TTimeDataPatchParams>(this, AParams)) {}

TAgent* TTimeDataPatch::ItemAgent() const {
  const auto* container = dynamic_cast<const TAgentContainer*>(MessageCenter().Directory());
  return container ? container->GetByDataItemID(FItemID) : nullptr;
}

bool TTimeDataPatch::Covers(const QString& AItemID, bool AExogenous, const TTimeDataPatchParams* AParams) const {
  return AParams && FItemID == AItemID && FExogenous == AExogenous && CoversTimeSpan(AParams->TimeSpan()) &&
         FParams->CSATypes()->ContainsAll(*AParams->CSATypes()) &&
         FParams->Frequencies()->ContainsAll(*AParams->Frequencies()) &&
         FParams->SeriesTypes()->ContainsAll(*AParams->SeriesTypes());
}

bool TTimeDataPatch::EqualsParams(const TTimeDataPatchParams* AParams, bool ACheckTimeSpan, bool ACheckCSATypes,
                                  bool ACheckSeriesTypes, bool ACheckFrequencies) const {
  if (!AParams) return false;
  return (!ACheckTimeSpan || FParams->TimeSpan() == AParams->TimeSpan()) &&
         (!ACheckCSATypes || FParams->CSATypes()->DelimitedText() == AParams->CSATypes()->DelimitedText()) &&
         (!ACheckSeriesTypes || FParams->SeriesTypes()->DelimitedText() == AParams->SeriesTypes()->DelimitedText()) &&
         (!ACheckFrequencies || FParams->Frequencies()->DelimitedText() == AParams->Frequencies()->DelimitedText());
}

bool TTimeDataPatch::MergePatch(const TTimeDataPatchParams* AParams) {
  if (!AParams) return false;
  const auto addAll = [](TTimeDataPatchParamValue* ATarget, const TTimeDataPatchParamValue* ASource) {
    for (qsizetype i = 0; i < ASource->Count(); ++i)
      ATarget->Add(ASource->Strings(i));
  };
  if (EqualsParams(AParams, false, true, true, true)) {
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

bool TTimeDataPatchList::CoversPatch(const QString& AItemID, bool AExogenous,
                                     const TTimeDataPatchParams* AParams) const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TTimeDataPatch* patch = Patches(i); patch && patch->Covers(AItemID, AExogenous, AParams)) return true;
  return false;
}

bool TTimeDataPatchList::CoversPatch(const QString& AItemID, const TTimeDataPatchParams* AParams) const {
  return CoversPatch(AItemID, true, AParams) || CoversPatch(AItemID, false, AParams);
}

void TTimeDataPatchList::AddPatch(const QString& AItemID, bool AExogenous, const TTimeDataPatchParams* AParams) {
  if (!AParams || CoversPatch(AItemID, AParams)) return;
  for (qsizetype i = 0; i < Count(); ++i) {
    TTimeDataPatch* patch = Patches(i);
    if (patch && patch->ItemID() == AItemID && patch->Exogenous() == AExogenous && patch->MergePatch(AParams)) return;
  }
  Add(new TTimeDataPatch(this, AItemID, AExogenous, AParams));
}

void TTimeDataPatchList::AddEndogenousPatch(const QString& AItemID, const TTimeDataPatchParams* AParams) {
  AddPatch(AItemID, false, AParams);
}

void TTimeDataPatchList::AddExogenousPatch(const QString& AItemID, const TTimeDataPatchParams* AParams) {
  AddPatch(AItemID, true, AParams);
}

// ---- tagged series ----

void TTaggedSeriesList::AddTaggedSeries(TSeries* ASeries, TObject* ATag) {
  if (ASeries) Add(new TTaggedSeries(ASeries, ATag));
}
