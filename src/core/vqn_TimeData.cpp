/*
 * Holds time series and derives them from each other: indices, rates, differences, lower
 * frequencies, nominal, volume and price, and adjusted variants. The package owns its series,
 * while its bundles keep borrowed pointers sorted by adjustment type, series type, display type
 * and frequency, through which calculations find their operands. Cells are read and written in
 * place as a value array with a parallel validity array, and a frequency whose series are absent
 * is skipped. CalcDevelopFrequency runs the chain: aggregate, relate nominal, volume and price,
 * then derive growth. Before a series is freed, factor slots and bundles must drop it.
 */
#include "vqn_TimeData.h"

#include "vqn_TimeAxis.h"
#include "vqn_TimeCodes.h"

#include <algorithm>
#include <cmath>

namespace {

// Used when a package has no host to ask. Settings() hands out a reference, so the fallback must
// be an object that lives as long as the program, not a local.
const TTimeDataSettings DefaultSettings;

// Writable view of a series' cells.
struct TCells {
  // V and K are parallel arrays of N cells: V[t] counts only when K[t] is not 0. The view borrows
  // the series' memory, so writes through it change the series itself.
  double* V{nullptr};
  std::uint8_t* K{nullptr};
  int N{0};

  // The range test comes first, so a negative or too large index simply reads as a missing cell
  // instead of touching memory outside the array.
  bool Ok(int t) const { return t >= 0 && t < N && K[t]; }
  // Makes no bounds or validity test; call Ok(t) first.
  double At(int t) const { return V[t]; }
  void Set(int t, double AValue, bool AValid) {
    // A missing cell is stored as 0 with validity 0, so no old number lingers behind the flag.
    V[t] = AValid ? AValue : 0;
    K[t] = AValid ? 1 : 0;
  }
  // The cell assignment: a missing result leaves the cell as it was when ignore-NA is on.
  void Assign(int t, double AValue, bool AValid, bool AIgnoreNA) {
    if (AValid || !AIgnoreNA) Set(t, AValue, AValid);
  }
};

// A null series gives an empty view with N = 0, for which Ok is false at any index. Callers can
// therefore pass an optional series and test only the cells.
TCells CellsOf(TSeries* ASeries) {
  if (!ASeries) return {};
  return {ASeries->ValueData(), ASeries->ValidData(), ASeries->Count()};
}

// The frequency argument -1 means all four. With HighFrequency this turns it into the loop 0 to 3,
// while a single code such as 2 gives the loop 2 to 2.
int LowFrequency(int AFrequency) { return AFrequency == -1 ? 0 : AFrequency; }
int HighFrequency(int AFrequency) { return AFrequency == -1 ? 3 : AFrequency; }

// First and last time index of the span in a frequency, not before AMin and inside the target.
int SpanFirst(const TTimeSpan* ATimeSpan, int AFrequency, int AMin = 0) {
  // Callers pass their lag as AMin, so t - lag cannot fall below 0. A span starting at index 1
  // with a lag of 4 starts at 4.
  return std::max(ATimeSpan->BegIndex(AFrequency), std::max(AMin, 0));
}
int SpanLast(const TTimeSpan* ATimeSpan, int AFrequency, const TSeries* ATarget) {
  // Clipping to the target's last cell keeps writes inside its arrays. An empty target gives -1,
  // and the loops that start at 0 or later then do not run.
  return std::min(ATimeSpan->EndIndex(AFrequency), ATarget->Count() - 1);
}

// Walks the three bundle levels and gives nullptr as soon as one is absent, so unknown type codes
// and a null bundle need no test by the caller.
TSeries* SeriesOf(const TCSATypeBundle* ABundle, int ASeriesType, int ADisplayType, int AFrequency) {
  if (!ABundle) return nullptr;
  const TSeriesTypeBundle* typeBundle = ABundle->BySeriesType(ASeriesType);
  const TDisplayTypeBundle* displayBundle = typeBundle ? typeBundle->ByDisplayType(ADisplayType) : nullptr;
  return displayBundle ? displayBundle->ByFrequency(AFrequency) : nullptr;
}

// Integer power by squaring (periods per year: at most 12).
double IntegerPower(double AValue, int AExponent) {
  // The exponent's bits choose which squares enter the product. For 12, binary 1100, the factors
  // are the 4th and the 8th power, taken in four rounds. Exponent 0 gives 1.
  double result = 1;
  for (double base = AValue; AExponent > 0; AExponent >>= 1, base *= base)
    if (AExponent & 1) result *= base;
  return result;
}

} // namespace

// ---- TTimeDataSettings ----

bool TTimeDataSettings::AbsoluteDef() const {
  // Tells whether the default series type has absolute levels. CalcFromCSATypeViaPrevYear needs
  // this before it may work with differences, which do not exist for a pure index.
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

// Volume and price need both switches: levels must exist and the adjustment must be additive on
// levels. Any other type, nominal included, gives false, and CalcFromCSAType then adjusts the
// index instead.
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

// An unknown code gives nullptr. Aggregate depends on this when it asks for AFrequency + 1 above
// the highest frequency.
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

// Without an owner the answer is -1, a stand-alone marker rather than one of the adjustment types.
int TDisplayTypeBundle::CSAType() const { return FOwner ? FOwner->CSAType() : -1; }

// Puts the series in the slot of its frequency. A second series for the same slot replaces the
// first, so the order in the package decides which one the calculations see.
void TDisplayTypeBundle::Collect(TSeries* ASeries) {
  const int own = CSAType();
  const int csaType = ASeries->CSAType();
  if (csaType == own) {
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
  } else if (ASeries->Frequency() == FrequencyYear &&
             ((own == CSATypeFull && csaType == CSATypeCalendar) ||
              (own == CSATypeSeasonal && csaType == CSATypeUnadjusted))) {
    // CreateCSASeries makes no yearly series for the two seasonal types, so the seasonal bundle
    // borrows the unadjusted yearly series and the full bundle the calendar one. Both bundles then
    // point to the same object, and a write through one shows in the other.
    FYear = ASeries;
  }
}

// Clears the slots by comparing pointers, so it also finds a borrowed yearly series. It has to run
// while the series still exists in the package, before the slot would dangle.
void TDisplayTypeBundle::Forget(const TSeries* ASeries) {
  for (TSeries** slot : {&FYear, &FHalfYear, &FQuarter, &FMonth})
    if (*slot == ASeries) *slot = nullptr;
}

// Fills one frequency from the next finer one, by sum or by mean. Three months of 10, 20 and 30
// make a quarter of 60, or of 20 when averaged. Both series must exist in this bundle, otherwise
// nothing happens.
void TDisplayTypeBundle::Aggregate(int AFrequency, const TTimeSpan* ATimeSpan, bool AAverage) {
  TSeries* high = ByFrequency(AFrequency + 1);
  TSeries* low = ByFrequency(AFrequency);
  const TTimeAxis* axis = low ? low->TimeAxis() : nullptr;
  if (!ATimeSpan || !high || !low || !axis) return;
  const ITimeDataHost* host = low->TimeData();
  // Without a host the switch counts as off, so incomplete periods are marked missing.
  const bool ignoreNA = host && host->TimeDataSettings().FIgnoreNACalc;
  const int multiplier = FrequencyMultiplier(AFrequency + 1, AFrequency);
  const TCells h = CellsOf(high);
  TCells l = CellsOf(low);
  const int last = SpanLast(ATimeSpan, AFrequency, low);
  for (int t = SpanFirst(ATimeSpan, AFrequency); t <= last; ++t) {
    int year = 0, month = 0;
    low->CellYearMonth(t, year, month);
    // The low cell's year and month are translated to the index of the first finer cell it covers;
    // the following multiplier - 1 cells belong to it as well.
    const int first = axis->YearMonthToTimeIndex(AFrequency + 1, year, month);
    double sum = 0;
    bool ok = true;
    for (int k = first; k < first + multiplier; ++k) {
      // One missing part makes the whole period missing. A partial sum would look like a real,
      // smaller value.
      if (!h.Ok(k)) {
        ok = false;
        break;
      }
      sum += h.At(k);
    }
    if (ok && AAverage) sum /= multiplier;
    // With ignore-NA on, an incomplete period keeps the value it had; with it off, the cell
    // becomes missing.
    if (!ignoreNA || ok) l.Set(t, sum, ok);
  }
}

// ---- TSeriesTypeBundle ----

TSeriesTypeBundle::TSeriesTypeBundle(TCSATypeBundle* AOwner, int ASeriesType)
    : FSeriesType(ASeriesType), FOwner(AOwner) {
  // The display bundles start empty and get their series later through Collect. Share and growth
  // share have no bundle here; CompShare and CompGrowthShare search the package for them.
  FAbs = new TDisplayTypeBundle(this, DisplayTypeAbs);
  FAdjFact = new TDisplayTypeBundle(this, DisplayTypeAdjFactor);
  FIdx = new TDisplayTypeBundle(this, DisplayTypeIndex);
  FRate = new TDisplayTypeBundle(this, DisplayTypeRate);
  FRateAnn = new TDisplayTypeBundle(this, DisplayTypeRateAnn);
  FRateYear = new TDisplayTypeBundle(this, DisplayTypeRateYear);
  FDiff = new TDisplayTypeBundle(this, DisplayTypeDiff);
  FDiffYear = new TDisplayTypeBundle(this, DisplayTypeDiffYear);
}

TSeriesTypeBundle::~TSeriesTypeBundle() {
  // Frees the bundles but not the series they point to, which belong to the package.
  for (TDisplayTypeBundle* bundle : {FAbs, FAdjFact, FIdx, FRate, FRateAnn, FRateYear, FDiff, FDiffYear})
    delete bundle;
}

// Gives nullptr for a display type without a bundle. Collect uses that to pass over such series,
// which stay reachable through the package's FetchSeries.
TDisplayTypeBundle* TSeriesTypeBundle::ByDisplayType(int ADisplayType) const {
  switch (ADisplayType) {
  case DisplayTypeAbs:
    return FAbs;
  case DisplayTypeIndex:
    return FIdx;
  case DisplayTypeRate:
    return FRate;
  case DisplayTypeRateAnn:
    return FRateAnn;
  case DisplayTypeRateYear:
    return FRateYear;
  case DisplayTypeDiff:
    return FDiff;
  case DisplayTypeDiffYear:
    return FDiffYear;
  case DisplayTypeAdjFactor:
    return FAdjFact;
  default:
    return nullptr;
  }
}

int TSeriesTypeBundle::CSAType() const { return FOwner ? FOwner->CSAType() : -1; }

TSeriesPackage* TSeriesTypeBundle::SeriesPackage() const { return FOwner ? FOwner->SeriesPackage() : nullptr; }

// Climbs from bundle to package to host and gives nullptr where the chain ends, so a detached
// bundle can still be asked.
ITimeDataHost* TSeriesTypeBundle::TimeData() const {
  const TSeriesPackage* package = SeriesPackage();
  return package ? package->TimeData() : nullptr;
}

// Decides from the settings whether this series type is kept in absolute levels or only as an
// index. The level calculations return early when it is false, even if a level series happens to
// exist.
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
    // A series type without its own switch counts as having levels.
    return true;
  }
}

void TSeriesTypeBundle::Collect(TSeries* ASeries) {
  if (TDisplayTypeBundle* bundle = ByDisplayType(ASeries->DisplayType())) bundle->Collect(ASeries);
}

void TSeriesTypeBundle::Forget(const TSeries* ASeries) {
  for (TDisplayTypeBundle* bundle : {FAbs, FAdjFact, FIdx, FRate, FRateAnn, FRateYear, FDiff, FDiffYear})
    bundle->Forget(ASeries);
}

namespace {
// A bundle without a package counts as ignore-NA off, so missing inputs then produce missing
// results.
bool IgnoreNAOf(const TSeriesTypeBundle* ABundle) {
  const TSeriesPackage* package = ABundle->SeriesPackage();
  return package && package->Settings().FIgnoreNACalc;
}

// L(t) / L(t - lag); false when a cell is missing or invalid or the divisor is 0.
bool Quotient(const TCells& ALevels, int t, int ALag, double& AResult) {
  // AResult is untouched when the result is false, so CalcRateKind can try the absolute levels
  // after the index has failed.
  if (!ALevels.Ok(t) || !ALevels.Ok(t - ALag) || ALevels.At(t - ALag) == 0) return false;
  AResult = ALevels.At(t) / ALevels.At(t - ALag);
  return true;
}
} // namespace

// Computes growth as a ratio of two levels minus 1. Levels of 100 and 102 give 0.02; annualised
// from quarters, that is 1.02 to the 4th power minus 1, about 0.0824. The year kind compares with
// the same period one year earlier.
void TSeriesTypeBundle::CalcRateKind(TRateKind AKind, TDisplayTypeBundle* ATarget, int AFrequency,
                                     const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) return;
  const bool ignoreNA = IgnoreNAOf(this);
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* target = ATarget->ByFrequency(f);
    TSeries* abs = HasAbs() ? FAbs->ByFrequency(f) : nullptr;
    TSeries* index = FIdx->ByFrequency(f);
    // The index is the preferred source, and the absolute levels serve when there is no index
    // series. At least one of them and the target must exist, or the frequency is skipped.
    TSeries* levels = index ? index : abs;
    if (!target || !levels) continue;
    const int periods = FrequencyFactor(f);
    // The annualised kind also looks back one period; its yearly scale comes from the power
    // further down, not from the lag.
    const int lag = AKind == TRateKind::Year ? periods : 1;
    TCells r = CellsOf(target);
    const TCells l = CellsOf(levels);
    const TCells a = CellsOf(abs);
    // Starting no earlier than the lag is what allows the unchecked t - lag look-ups below.
    const int first = SpanFirst(ATimeSpan, f, lag);
    const int last = SpanLast(ATimeSpan, f, target);
    // Where both level series have every cell, the look-ups need no bounds checks.
    const int inside = std::min({last, l.N - 1, abs ? a.N - 1 : last});
    const double* lv = l.V;
    const std::uint8_t* lk = l.K;
    for (int t = first; t <= last; ++t) {
      // Computed into a temporary: the old rate must not take part in the new one.
      double rate = 0;
      bool ok = false;
      if (t <= inside) {
        // A zero divisor is treated like a missing cell, so no infinite rate is stored.
        ok = lk[t] && lk[t - lag] && lv[t - lag] != 0;
        if (ok) {
          rate = lv[t] / lv[t - lag];
        } else if (abs) {
          // The fallback takes both cells from the absolute series. Dividing a level by an index
          // value would mix two scales, so the pair is switched as a whole.
          ok = a.K[t] && a.K[t - lag] && a.V[t - lag] != 0;
          if (ok) rate = a.V[t] / a.V[t - lag];
        }
      } else {
        // Past the shared range the same choice is made with bounds checks: index pair first, then
        // absolute pair.
        ok = Quotient(l, t, lag, rate);
        if (!ok && abs) ok = Quotient(a, t, lag, rate);
      }
      // The whole ratio is raised to the power, before 1 is taken off. The integer power avoids
      // std::pow for each cell.
      if (ok && AKind == TRateKind::Annualised) rate = IntegerPower(rate, periods);
      // When ok is false the number passed here does not matter, because Set stores 0 for a
      // missing cell.
      r.Assign(t, rate - 1, ok, ignoreNA);
    }
  }
}

void TSeriesTypeBundle::CalcRate(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcRateKind(TRateKind::Period, FRate, AFrequency, ATimeSpan);
}

// Growth over one period, projected to a full year by compounding.
void TSeriesTypeBundle::CalcRateAnn(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcRateKind(TRateKind::Annualised, FRateAnn, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcRateYear(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcRateKind(TRateKind::Year, FRateYear, AFrequency, ATimeSpan);
}

// Subtracts absolute levels, with a lag of one period or one year. There is no fallback to the
// index, because a difference of index values would be in another unit, so types without levels
// are left alone.
void TSeriesTypeBundle::CalcDiffKind(bool AYear, int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !HasAbs()) return;
  const bool ignoreNA = IgnoreNAOf(this);
  TDisplayTypeBundle* targetBundle = AYear ? FDiffYear : FDiff;
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* target = targetBundle->ByFrequency(f);
    TSeries* abs = FAbs->ByFrequency(f);
    if (!target || !abs) continue;
    // For quarters the year lag is 4, so levels of 100 and 107 four cells apart give a yearly
    // difference of 7.
    const int lag = AYear ? FrequencyFactor(f) : 1;
    TCells d = CellsOf(target);
    const TCells a = CellsOf(abs);
    const int last = SpanLast(ATimeSpan, f, target);
    for (int t = SpanFirst(ATimeSpan, f, lag); t <= last; ++t) {
      // Both ends of the lag must be valid. Unlike in a rate, a level of 0 is a usable input here.
      const bool ok = a.Ok(t) && a.Ok(t - lag);
      if (!ignoreNA || ok) d.Set(t, ok ? a.At(t) - a.At(t - lag) : 0, ok);
    }
  }
}

void TSeriesTypeBundle::CalcDiff(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcDiffKind(false, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcDiffYear(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcDiffKind(true, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcAllRates(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcRate(AFrequency, ATimeSpan);
  // For yearly data one period is one year, so the annualised and year-on-year rates would repeat
  // the plain rate.
  if (AFrequency != FrequencyYear) {
    CalcRateAnn(AFrequency, ATimeSpan);
    CalcRateYear(AFrequency, ATimeSpan);
  }
}

void TSeriesTypeBundle::CalcAllDifferences(int AFrequency, const TTimeSpan* ATimeSpan) {
  // Skips series types kept only as an index; CalcDiffKind makes the same test for callers that go
  // to it directly.
  if (!HasAbs()) return;
  CalcDiff(AFrequency, ATimeSpan);
  if (AFrequency != FrequencyYear) CalcDiffYear(AFrequency, ATimeSpan);
}

// Rates and differences both read levels or indices and not each other, so these have to be up to
// date before the call, while the order of the two calls is free.
void TSeriesTypeBundle::CalcDifferentials(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcAllRates(AFrequency, ATimeSpan);
  CalcAllDifferences(AFrequency, ATimeSpan);
}

// Finds the level that corresponds to index 1: the average over the base year, divided by
// CalcBaseYearIndex. Quarters of 90, 100, 110 and 100 give a mean of 100, so a level of 120
// becomes index 1.2. On false AMean is not set.
bool TSeriesTypeBundle::BaseYearMean(const TSeries* AAbs, const TSeries* AIdx, int AFrequency,
                                     double& AMean) const {
  const TTimeAxis* axis = AIdx->TimeAxis();
  if (!axis) return false;
  const int periods = FrequencyFactor(AFrequency);
  // The base year is the one stored in the index series that is passed in, not the package's.
  const int first = axis->YearToTimeIndex(AIdx->BaseYear(), AFrequency);
  // The cast is needed because CellsOf gives a writable view; this method only reads from it.
  const TCells a = CellsOf(const_cast<TSeries*>(AAbs));
  double sum = 0;
  for (int t = first; t < first + periods; ++t) {
    // The base year must be complete. A mean over fewer periods would shift the whole index.
    if (!a.Ok(t)) return false;
    sum += a.At(t);
  }
  const double baseYearIndex = CalcBaseYearIndex();
  if (baseYearIndex == 0) return false;
  // For adjusted data the divisor differs from 1, so the index averages that ratio over the base
  // year instead of 1.
  AMean = sum / periods / baseYearIndex;
  return true;
}

// Divides each level by the base-year mean. The mean may come from cells outside the span, so a
// change of a base-year level affects index cells far from it, and those are renewed only if the
// span covers them.
void TSeriesTypeBundle::CalcIndexFromAbs(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !HasAbs()) return;
  const bool ignoreNA = IgnoreNAOf(this);
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* index = FIdx->ByFrequency(f);
    TSeries* abs = FAbs->ByFrequency(f);
    if (!index || !abs) continue;
    double mean = 0;
    const bool meanValid = BaseYearMean(abs, index, f, mean);
    TCells i = CellsOf(index);
    const TCells a = CellsOf(abs);
    const int last = SpanLast(ATimeSpan, f, index);
    for (int t = SpanFirst(ATimeSpan, f); t <= last; ++t) {
      // Ignore-NA keeps the old index when the level or the mean is missing. A mean of exactly 0
      // is a different case: the cell is then marked missing by the next lines.
      if (ignoreNA && !(a.Ok(t) && meanValid)) continue;
      const bool ok = a.Ok(t) && meanValid && mean != 0;
      i.Set(t, ok ? a.At(t) / mean : 0, ok);
    }
  }
}

// Reverses CalcIndexFromAbs by multiplying with the base-year mean. An index carries no scale, so
// the absolute series must already hold a complete base year; otherwise the span becomes missing,
// or is kept under ignore-NA.
void TSeriesTypeBundle::CalcAbsFromIndex(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !HasAbs()) return;
  const bool ignoreNA = IgnoreNAOf(this);
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* index = FIdx->ByFrequency(f);
    TSeries* abs = FAbs->ByFrequency(f);
    if (!index || !abs) continue;
    double mean = 0;
    // The scale is read from the very levels that the loop overwrites, so it must be fixed before
    // the loop starts.
    const bool meanValid = BaseYearMean(abs, index, f, mean);
    const TCells i = CellsOf(index);
    TCells a = CellsOf(abs);
    const int last = SpanLast(ATimeSpan, f, abs);
    for (int t = SpanFirst(ATimeSpan, f); t <= last; ++t) {
      const bool ok = i.Ok(t) && meanValid;
      // With a mean of 100, an index of 1.2 gives back a level of 120.
      if (!ignoreNA || ok) a.Set(t, ok ? mean * i.At(t) : 0, ok);
    }
  }
}

// Rebuilds levels by carrying them forward with a growth series. The cell one lag before the span
// is the seed and must be valid. From 100, rates of 0.02 and 0.05 give 102 and then 107.1.
void TSeriesTypeBundle::CalcAbsFromGrowth(TGrowthKind AKind, int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !HasAbs()) return;
  const bool ignoreNA = IgnoreNAOf(this);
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
  // Year-on-year growth builds on the level one year back, so quarters form four separate chains,
  // each with its own seed in the year before the span.
  const bool yearLag = AKind == TGrowthKind::RateYear || AKind == TGrowthKind::DiffYear;
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* source = sourceBundle->ByFrequency(f);
    TSeries* abs = FAbs->ByFrequency(f);
    if (!source || !abs) continue;
    const int periods = FrequencyFactor(f);
    const int lag = yearLag ? periods : 1;
    const TCells g = CellsOf(source);
    TCells a = CellsOf(abs);
    const int last = SpanLast(ATimeSpan, f, abs);
    // The loop must run upwards, because a level written at t is the starting point for t + lag.
    for (int t = SpanFirst(ATimeSpan, f, lag); t <= last; ++t) {
      const bool inputs = g.Ok(t) && a.Ok(t - lag);
      // Under ignore-NA a gap keeps the old level and the chain goes on from it. Otherwise the gap
      // is marked missing, and so are the later cells that build on it.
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
          // Takes the yearly factor back to one period by a root: 1.0824 from quarters becomes its
          // 4th root, about 1.02.
          const double factor = std::pow(1 + g.At(t), 1.0 / periods);
          // A rate below -1 makes the base negative, and its fractional power is not a number.
          // Such a cell is stored as missing.
          ok = std::isfinite(factor);
          value = previous * factor;
          break;
        }
        case TGrowthKind::Diff:
        case TGrowthKind::DiffYear:
          value = previous + g.At(t);
          break;
        }
      }
      a.Set(t, value, ok);
    }
  }
}

void TSeriesTypeBundle::CalcAbsFromRate(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcAbsFromGrowth(TGrowthKind::Rate, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcAbsFromRateAnn(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcAbsFromGrowth(TGrowthKind::RateAnn, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcAbsFromRateYear(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcAbsFromGrowth(TGrowthKind::RateYear, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcAbsFromDiff(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcAbsFromGrowth(TGrowthKind::Diff, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcAbsFromDiffYear(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcAbsFromGrowth(TGrowthKind::DiffYear, AFrequency, ATimeSpan);
}

// Chains the index forward from the cell one lag before the span, as CalcAbsFromGrowth does for
// levels. It needs no absolute levels, so it also serves series types kept only as an index.
void TSeriesTypeBundle::CalcIndexFromRateKind(TRateKind AKind, int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) return;
  const bool ignoreNA = IgnoreNAOf(this);
  TDisplayTypeBundle* sourceBundle =
      AKind == TRateKind::Period ? FRate : (AKind == TRateKind::Annualised ? FRateAnn : FRateYear);
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* source = sourceBundle->ByFrequency(f);
    TSeries* index = FIdx->ByFrequency(f);
    if (!source || !index) continue;
    const int periods = FrequencyFactor(f);
    const int lag = AKind == TRateKind::Year ? periods : 1;
    const TCells r = CellsOf(source);
    TCells i = CellsOf(index);
    const int last = SpanLast(ATimeSpan, f, index);
    // Ascending order matters here too: each step multiplies an index value that an earlier step
    // may have written.
    for (int t = SpanFirst(ATimeSpan, f, lag); t <= last; ++t) {
      // A missing rate breaks the chain when ignore-NA is off. When it is on, the old index stays
      // and the next period continues from it.
      if (!r.Ok(t)) {
        if (!ignoreNA) i.Set(t, 0, false);
        continue;
      }
      const bool previousValid = i.Ok(t - lag);
      // Without a valid seed there is nothing to multiply; ignore-NA keeps the cell, otherwise it
      // is stored as missing below.
      if (ignoreNA && !previousValid) continue;
      double value = previousValid ? i.At(t - lag) : 0;
      if (AKind == TRateKind::Annualised) {
        // A power that cannot be computed leaves the previous index in place.
        const double factor = std::pow(1 + r.At(t), 1.0 / periods);
        // With a factor that is not finite, value stays equal to the previous index and the cell
        // stays valid. CalcAbsFromGrowth differs: there the cell becomes missing.
        if (std::isfinite(factor)) value *= factor;
      } else {
        value *= r.At(t) + 1;
      }
      i.Set(t, value, previousValid);
    }
  }
}

void TSeriesTypeBundle::CalcIndexFromRate(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcIndexFromRateKind(TRateKind::Period, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcIndexFromRateAnn(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcIndexFromRateKind(TRateKind::Annualised, AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcIndexFromRateYear(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcIndexFromRateKind(TRateKind::Year, AFrequency, ATimeSpan);
}

// Gives the level at which an adjusted index stands in its base year: adjusted yearly nominal
// divided by unadjusted yearly nominal. With 1010 and 1000 it is 1.01. The answer is 1 wherever no
// such correction applies or a value is missing.
double TSeriesTypeBundle::CalcBaseYearIndex() const {
  const TSeriesPackage* package = SeriesPackage();
  if (!package || FSeriesType == SeriesTypePrice || package->Settings().FTimeDataType != 1) return 1;
  const int csaType = CSAType();
  // The seasonal bundle has the unadjusted yearly series in its yearly slot, so its ratio would be
  // 1 anyway; only the types with a calendar part can differ.
  if (csaType != CSATypeCalendar && csaType != CSATypeFull) return 1;
  const TTimeAxis* axis = package->TimeAxis();
  if (!axis) return 1;
  const int year = axis->YearToTimeIndex(package->BaseYear(), FrequencyYear);
  // Nominal levels are used even when this bundle holds volumes. For the full type the yearly slot
  // may hold the calendar-adjusted series, as Collect arranges.
  const TCells adjusted = CellsOf(SeriesOf(FOwner, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear));
  const TCells unadjusted =
      CellsOf(SeriesOf(package->BundleUA(), SeriesTypeNominal, DisplayTypeAbs, FrequencyYear));
  // Falling back to 1 keeps the index computable, simply without the correction, and avoids a
  // division by 0.
  if (!adjusted.Ok(year) || !unadjusted.Ok(year) || unadjusted.At(year) == 0) return 1;
  return adjusted.At(year) / unadjusted.At(year);
}

// Derives the coarser frequencies from ASrcFrequency, in levels where the type has them and in
// indices otherwise. The source frequency itself is not changed.
void TSeriesTypeBundle::CalcLowerFrequencies(int ASrcFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) {
    if (const ITimeDataHost* host = TimeData())
      host->ReportFailed(QStringLiteral("Unassigned TimeSpan in TSeriesTypeBundle.CalcLowerFrequencies"), QString());
    return;
  }
  const bool hasAbs = HasAbs();
  TDisplayTypeBundle* bundle = hasAbs ? FAbs : FIdx;
  const TSeriesPackage* package = SeriesPackage();
  // Stocks are averaged because adding month-end levels has no meaning, while flows are summed.
  // Indices are averaged in either case.
  const bool stock = package && package->Settings().FStockFlowType == 1;
  // The loop must go downwards, since Aggregate reads the frequency just above its target. From
  // months, quarters come first, then half-years, then years, each built on the one before.
  for (int f = ASrcFrequency - 1; f >= 0; --f) bundle->Aggregate(f, ATimeSpan, stock || bundle == FIdx);
  if (hasAbs)
    for (int f = ASrcFrequency - 1; f >= 0; --f) CalcIndexFromAbs(f, ATimeSpan);
}

// ---- TCSATypeBundle ----

TCSATypeBundle::TCSATypeBundle(TSeriesPackage* AOwner, int ACSAType) : FCSAType(ACSAType), FOwner(AOwner) {
  Build();
}

TCSATypeBundle::~TCSATypeBundle() {
  // Only the bundles go; the series they refer to are left to the package.
  delete FValNom;
  delete FValVol;
  delete FValPrc;
}

// Replaces the three bundles and sorts the package's series into them again. Pointers to the
// earlier type bundles are invalid afterwards, so do not keep them across a call.
void TCSATypeBundle::Build() {
  delete FValNom;
  delete FValVol;
  delete FValPrc;
  FValNom = new TSeriesTypeBundle(this, SeriesTypeNominal);
  FValVol = new TSeriesTypeBundle(this, SeriesTypeVolume);
  FValPrc = new TSeriesTypeBundle(this, SeriesTypePrice);
  // A bundle set without a package stays empty, and calculations on it find no series.
  if (!FOwner) return;
  for (qsizetype i = 0; i < FOwner->Count(); ++i)
    if (TSeries* series = FOwner->Series(i)) Collect(series);
}

void TCSATypeBundle::Collect(TSeries* ASeries) {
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

// Gives nullptr without a package, or when the default type is not nominal, volume or price;
// callers test for both at once.
TSeriesTypeBundle* TCSATypeBundle::ValDef() const {
  return FOwner ? BySeriesType(FOwner->Settings().FDefSeriesType) : nullptr;
}

ITimeDataHost* TCSATypeBundle::TimeData() const { return FOwner ? FOwner->TimeData() : nullptr; }

// The factor series are stored once in the package, so each adjustment bundle of a package answers
// with the same object.
TSeries* TCSATypeBundle::SAFactorPrc() const { return FOwner ? FOwner->SAFactorPrc() : nullptr; }
TSeries* TCSATypeBundle::SAFactorVol() const { return FOwner ? FOwner->SAFactorVol() : nullptr; }
TSeries* TCSATypeBundle::SAFactorDef() const { return FOwner ? FOwner->SAFactorDef() : nullptr; }
TSeries* TCSATypeBundle::CAFactorVol() const { return FOwner ? FOwner->CAFactorVol() : nullptr; }
TSeries* TCSATypeBundle::CAFactorDef() const { return FOwner ? FOwner->CAFactorDef() : nullptr; }

// Shares are kept per sub-item, and the bundles have no slot for them, so this searches the
// package. An empty sub-item matches the first share series found.
TSeries* TCSATypeBundle::CompShare(const QString& ASubItemID, int AFrequencyID) const {
  return FetchSeries(SeriesTypeNominal, DisplayTypeShare, AFrequencyID, ASubItemID);
}

TSeries* TCSATypeBundle::CompGrowthShare(const QString& ASubItemID, int AFrequencyID) const {
  return FetchSeries(SeriesTypeVolume, DisplayTypeGrowthShare, AFrequencyID, ASubItemID);
}

// Besides its own type, the full bundle also accepts the yearly calendar series, which it uses in
// place of a yearly one of its own.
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
    // The test is on the series' own type, so a yearly series borrowed from another adjustment
    // type is not invalidated here.
    if (series && series->CSAType() == FCSAType) series->Invalidate(ATimeSpan);
  }
}

// Rebuilds indices at the four frequencies from levels. For types without levels CalcIndexFromAbs
// returns at once, so an index that is itself the source is not overwritten.
void TCSATypeBundle::CalcIndices(const TTimeSpan* ATimeSpan) {
  for (int f = 0; f <= 3; ++f)
    for (TSeriesTypeBundle* bundle : {FValNom, FValVol, FValPrc}) bundle->CalcIndexFromAbs(f, ATimeSpan);
}

// Run this after levels and indices are final, because rates and differences read them. It covers
// the four frequencies, whichever one was changed.
void TCSATypeBundle::CalcDifferentials(const TTimeSpan* ATimeSpan) {
  for (int f = 0; f <= 3; ++f) {
    for (TSeriesTypeBundle* bundle : {FValNom, FValVol, FValPrc}) {
      bundle->CalcRate(f, ATimeSpan);
      bundle->CalcDiff(f, ATimeSpan);
      // Yearly data needs only the plain rate and difference; the others would repeat them.
      if (f > 0) {
        bundle->CalcRateAnn(f, ATimeSpan);
        bundle->CalcRateYear(f, ATimeSpan);
        bundle->CalcDiffYear(f, ATimeSpan);
      }
    }
  }
}

// Solves nominal = volume x price for one of the three. A volume of 50 at a price of 1.2 gives a
// nominal of 60; 60 / 1.2 gives the volume and 60 / 50 the price. The other two series must be up
// to date.
void TCSATypeBundle::CalcRelation(TRelation ARelation, int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !FOwner) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  const bool ignoreNA = settings.FIgnoreNACalc;
  const auto level = [](bool AAbsolute) { return AAbsolute ? DisplayTypeAbs : DisplayTypeIndex; };
  // Nominal and volume are taken in the same form, both levels or both indices, as the setting of
  // the computed type says. For nominal and volume the price keeps the form of its own setting,
  // since it is a factor between the two.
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
    // All three series must exist, the target included; a frequency with a gap is passed over.
    if (!nominal || !volume || !price) continue;
    TCells n = CellsOf(nominal), v = CellsOf(volume), p = CellsOf(price);
    TSeries* target = ARelation == TRelation::Nominal ? nominal : (ARelation == TRelation::Volume ? volume : price);
    // A reference to the view suffices, as writing through it reaches the target series' own
    // cells.
    TCells& out = ARelation == TRelation::Nominal ? n : (ARelation == TRelation::Volume ? v : p);
    // x is the first factor or the dividend, y the second factor or the divisor. For price that is
    // nominal over volume, for volume nominal over price.
    const TCells& x = ARelation == TRelation::Nominal ? v : n;
    const TCells& y = ARelation == TRelation::Price ? v : p;
    const int last = SpanLast(ATimeSpan, f, target);
    for (int t = SpanFirst(ATimeSpan, f); t <= last; ++t) {
      const bool inputs = x.Ok(t) && y.Ok(t);
      if (ignoreNA && !inputs) continue;
      if (ARelation == TRelation::Nominal) {
        out.Set(t, inputs ? x.At(t) * y.At(t) : 0, inputs);
      } else {
        // A zero divisor marks the cell missing even under ignore-NA, which spares only cells with
        // missing inputs.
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
  // Adjusted bundles scale with the unadjusted yearly value as well, so the unadjusted bundle has
  // to be calculated before them.
  const TCSATypeBundle* unadjusted = FCSAType == CSATypeUnadjusted ? this : FOwner->BundleUA();
  TSeries* yearly = SeriesOf(unadjusted, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear);
  if (!yearly || !axis) return;
  const bool ignoreNA = FOwner->Settings().FIgnoreNACalc;
  const TCells y = CellsOf(yearly);
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* abs = SeriesOf(this, SeriesTypeVolume, DisplayTypeAbs, f);
    TSeries* index = SeriesOf(this, SeriesTypeVolume, DisplayTypeIndex, f);
    if (!abs || !index) continue;
    // The base year is read from the index series of each frequency, as its values refer to that
    // year.
    const int baseYear = axis->YearToTimeIndex(index->BaseYear(), FrequencyYear);
    const bool baseValid = y.Ok(baseYear);
    const double base = baseValid ? y.At(baseYear) / FrequencyFactor(f) : 0;
    TCells a = CellsOf(abs);
    const TCells i = CellsOf(index);
    const int last = SpanLast(ATimeSpan, f, abs);
    for (int t = SpanFirst(ATimeSpan, f); t <= last; ++t) {
      // Without a base-year value no level can be formed; ignore-NA then leaves the existing
      // levels as they are.
      if (ignoreNA && !baseValid) continue;
      const bool ok = baseValid && i.Ok(t);
      a.Set(t, ok ? base * i.At(t) : 0, ok);
    }
  }
}

void TCSATypeBundle::ReportFailed(const QString& AText, const QString& ADetail) const {
  if (const ITimeDataHost* host = TimeData()) host->ReportFailed(AText, ADetail);
}

// Brings the whole bundle up to date from data at AFrequency. The order is fixed: nominal
// aggregates, volume, volume aggregates, indices, price, and growth last. Each step reads what the
// ones before it wrote.
void TCSATypeBundle::CalcDevelopFrequency(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) {
    ReportFailed(QStringLiteral("Unassigned TimeSpan in TCSATypeBundle.CalcDevelopFrequency."), QString());
    return;
  }
  if (!FOwner) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  if (settings.FTimeDataType == 1) {
    // Nominal goes first, because the chain-linked volume of the unadjusted bundle needs its
    // yearly nominal value.
    FValNom->CalcLowerFrequencies(AFrequency, ATimeSpan);
    if (FOwner->PAMethod() == 1)
      CalcVolume(AFrequency, ATimeSpan);
    else if (FOwner->PAMethod() == 2)
      CalcVolumeAbs_ChainLinked(AFrequency, ATimeSpan);
    // Volume is aggregated only after its levels at AFrequency have been renewed by one of the
    // methods above.
    FValVol->CalcLowerFrequencies(AFrequency, ATimeSpan);
    // Stops below AFrequency, so the volume index at the source frequency is left alone. Under
    // method 2 that index is the input from which the levels were made.
    for (int f = 0; f < AFrequency; ++f) FValVol->CalcIndexFromAbs(f, ATimeSpan);
    for (int f = 0; f <= AFrequency; ++f) FValNom->CalcIndexFromAbs(f, ATimeSpan);
    // Price is computed anew at each frequency as nominal over volume. Summing or averaging finer
    // prices would not give the price of the longer period.
    for (int f = 0; f <= AFrequency; ++f) CalcPrice(f, ATimeSpan);
  } else if (TSeriesTypeBundle* bundle = ValDef()) {
    // In the other data modes just the default series type is developed, without volume and price
    // relations.
    bundle->CalcLowerFrequencies(AFrequency, ATimeSpan);
  }
  // Growth comes last, when levels and indices at each frequency are settled.
  CalcDifferentials(ATimeSpan);
}

// Checks the inputs that both CSA calculations share and reports the reason when it gives nullptr.
// A source that is not null comes from FOwner, so callers may use FOwner without testing it.
TCSATypeBundle* TCSATypeBundle::CheckSource(int ASrcCSAType, const TTimeSpan* ATimeSpan,
                                            const QString& AUnassignedText) {
  const QString detail = QStringLiteral("Method: TCSATypeBundle.CalcFromCSAType");
  if (!ATimeSpan) {
    ReportFailed(AUnassignedText, QString());
    return nullptr;
  }
  // Source and target must differ, or the calculation would read the cells it is writing.
  if (ASrcCSAType == FCSAType) {
    const TTimeAxis* axis = FOwner ? FOwner->TimeAxis() : nullptr;
    // If the code table or the entry is absent, the caption stays empty and the message is still
    // reported.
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

// Derives this adjustment type from another at the top frequency, then develops the rest. Price
// and the default type are adjusted directly; nominal follows from volume and price, and
// CalcDevelopFrequency fills the lower frequencies and growth.
void TCSATypeBundle::CalcFromCSAType(int ASrcCSAType, const TTimeSpan* ATimeSpan) {
  TCSATypeBundle* source =
      CheckSource(ASrcCSAType, ATimeSpan, QStringLiteral("Unassigned TimeSpan in TCSATypeBundle.CalcFromCSAType"));
  if (!source) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  const int defType = settings.FDefSeriesType;
  const int top = settings.FTopFrequency;
  // With an additive adjustment on levels the levels themselves are converted; otherwise the index
  // is, and the levels are scaled afterwards.
  const int defKind = settings.SeriesTypeHasAbsCSAFactor(defType) ? DisplayTypeAbs : DisplayTypeIndex;
  TSeries* target = SeriesOf(this, defType, defKind, top);
  TSeries* sourceSeries = SeriesOf(source, defType, defKind, top);
  if (settings.FTimeDataType == 1) {
    // Price chooses its form on its own, so it can be adjusted as an index while the default type
    // is adjusted in levels, or the other way round.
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
      const TCells s = CellsOf(sourceAbs), ti = CellsOf(target), si = CellsOf(sourceSeries);
      const int last = SpanLast(ATimeSpan, top, abs);
      for (int t = SpanFirst(ATimeSpan, top); t <= last; ++t) {
        // For a source level of 200, a target index of 1.05 and a source index of 1, the new level
        // is 210. All three inputs must be valid and the source index not 0.
        const bool ok = s.Ok(t) && ti.Ok(t) && si.Ok(t) && si.At(t) != 0;
        a.Assign(t, ok ? s.At(t) * ti.At(t) / si.At(t) : 0, ok, ignoreNA);
      }
    }
  }
  if (settings.FTimeDataType == 1) {
    // Has to wait until volume and price are adjusted, since nominal is their product.
    CalcNominal(top, ATimeSpan);
    FValNom->CalcIndexFromAbs(top, ATimeSpan);
  }
  CalcDevelopFrequency(top, ATimeSpan);
}

// Takes over the source's year-on-year growth and applies it to this bundle's own values of one
// year earlier. Valid values in the year before the span are therefore required as seeds.
void TCSATypeBundle::CalcFromCSATypeViaPrevYear(int ASrcCSAType, const TTimeSpan* ATimeSpan, int AFrequency,
                                                bool AUseDiff) {
  TCSATypeBundle* source =
      CheckSource(ASrcCSAType, ATimeSpan, QStringLiteral("Unassigned TimeSpan in TCSATypeBundle.CalcFromCSAType"));
  if (!source) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  const int defType = settings.FDefSeriesType;
  // Differences can be used only if the default type has levels to add them to; otherwise the
  // method works with rates, even when AUseDiff is true.
  const bool useDiff = AUseDiff && settings.AbsoluteDef();
  const int defKind = useDiff ? DisplayTypeDiffYear : DisplayTypeRateYear;
  TSeries* target = SeriesOf(this, defType, defKind, AFrequency);
  TSeries* sourceSeries = SeriesOf(source, defType, defKind, AFrequency);
  // Without the growth series of the default type on both sides there is nothing to carry forward,
  // so the method stops before it changes a cell.
  if (!target || !sourceSeries) {
    ReportFailed(QStringLiteral("Default series not found (Src and/or Dst)."),
                 QStringLiteral("Method: TCSATypeBundle.CalcFromCSATypeViaPrevYear"));
    return;
  }
  // Differences act on levels, so levels come first and the index follows. Rates act on the index,
  // so the index comes first and the levels are scaled from it. Swapping either pair would derive
  // new cells from old ones.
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
    // Price is handled before the default type and, unlike it, is skipped without a report when a
    // series is absent.
    if (targetPrice && sourcePrice) {
      targetPrice->CalcEquate(sourcePrice, ATimeSpan);
      derive(FValPrc, priceDiff);
    }
  }
  target->CalcEquate(sourceSeries, ATimeSpan);
  // Must follow the line above, because derive reads the growth just written to the target.
  if (TSeriesTypeBundle* bundle = ValDef()) derive(bundle, useDiff);
  if (settings.FTimeDataType == 1) {
    // Nominal is rebuilt from the new volume and price before its index and the lower frequencies
    // are formed.
    CalcNominal(AFrequency, ATimeSpan);
    FValNom->CalcIndexFromAbs(AFrequency, ATimeSpan);
  }
  CalcDevelopFrequency(AFrequency, ATimeSpan);
}

// ---- TFrequencyList ----

void TFrequencyList::AddFrequency(int AFrequency) {
  // Compares as numbers first, so a frequency already in the list under any spelling is not
  // entered twice.
  for (qsizetype i = 0; i < Count(); ++i)
    if (GetID(i) == AFrequency) return;
  const QString entry = QString::number(AFrequency);
  qsizetype position = 0;
  // Looks for the first entry that sorts after the new one, which keeps the list ascending. The
  // order is by text, and that agrees with the numbers because the codes have one digit.
  while (position < Count()) {
    const int order = CompareStrings(Strings(position), entry);
    if (order == 0) return;
    if (order > 0) break;
    ++position;
  }
  Insert(position, entry);
}

void TFrequencyList::BuildVisible(const TSeriesPackage* ASeriesPackage) {
  Clear();
  // The yearly frequency is listed even without a package or a visible yearly series.
  AddFrequency(FrequencyYear);
  if (!ASeriesPackage) return;
  for (qsizetype i = 0; i < ASeriesPackage->Count(); ++i) {
    const TSeries* series = ASeriesPackage->Series(i);
    if (series && series->Visible()) AddFrequency(series->Frequency());
  }
}

// Gives an empty string when there are no code tables or the code is not found.
QString TFrequencyList::Captions(qsizetype AIndex, const ICodeTables* ATables) const {
  TCodeRecord record;
  if (ATables && ATables->FindCodeRecord(QStringLiteral("Frequency"), SafeStrings(AIndex), record))
    return record.Caption;
  return QString();
}

int TFrequencyList::GetID(qsizetype AIndex) const {
  bool ok = false;
  const int id = SafeStrings(AIndex).toInt(&ok);
  // An entry that is not a number gives -1, which a caller must not confuse with the -1 that means
  // all frequencies in the calculations.
  return ok ? id : -1;
}

// Relies on AddFrequency keeping the list ascending, so the last entry is the highest frequency.
// An empty list gives -1.
int TFrequencyList::TopID() const { return Count() == 0 ? -1 : GetID(Count() - 1); }

// ---- TPeriodList ----

void TPeriodList::AddPeriodByCell(const TSeriesCell& ACell) {
  if (!ACell) return;
  // The cell's label is the key: cells with equal labels share one entry, and the list is kept
  // sorted by it.
  const QString label = ACell.TimeLabelSeriesType();
  qsizetype position = 0;
  while (position < Count()) {
    const int order = CompareStrings(Strings(position), label);
    if (order == 0) return;
    if (order > 0) break;
    ++position;
  }
  Insert(position, label);
}

void TPeriodList::RemovePeriodByCell(const TSeriesCell& ACell) {
  if (!ACell) return;
  // Since equal labels share an entry, removing one cell's period also removes it for other cells
  // with that label.
  const qsizetype index = IndexOf(ACell.TimeLabelSeriesType());
  if (index >= 0) Delete(index);
}

bool TPeriodList::ContainsPeriodByCell(const TSeriesCell& ACell) const {
  return ACell && IndexOf(ACell.TimeLabelSeriesType()) >= 0;
}

// ---- TSeriesPackage ----

TSeriesPackage::TSeriesPackage(TSeriesPackageList* AOwner, TTimeAxis* AAxis) : FOwner(AOwner), FAxis(AAxis) {
  // From here on, deleting an entry frees its series. UnregisterSeries switches this off for a
  // moment to release one alive.
  SetOwnsObjects(true);
  FBundleUA = new TCSATypeBundle(this, CSATypeUnadjusted);
  FBundleSA = new TCSATypeBundle(this, CSATypeSeasonal);
  FBundleCA = new TCSATypeBundle(this, CSATypeCalendar);
  FBundleCSA = new TCSATypeBundle(this, CSATypeFull);
}

TSeriesPackage::~TSeriesPackage() {
  // The bundles go first and their pointers are set to null, because Clear rebuilds each bundle
  // that is not null. Left in place, the freed bundles would be used again there.
  for (TCSATypeBundle** bundle : {&FBundleUA, &FBundleSA, &FBundleCA, &FBundleCSA}) {
    delete *bundle;
    *bundle = nullptr;
  }
  Clear();
}

// The cast holds because AddSeries and RegisterSeries store TSeries objects in this list.
TSeries* TSeriesPackage::Series(qsizetype AIndex) const { return static_cast<TSeries*>(SafeObjects(AIndex)); }

// Gives nullptr for an unknown type, which CheckSource turns into a report.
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
  // The host's axis has priority. The axis given to the constructor serves only a package without
  // a host.
  return host ? host->TimeAxis() : FAxis;
}

// Returns a reference to the host's live settings, so a change there takes effect in the next
// calculation without any copy to renew.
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

// The result 0 is also what an empty package, or one without visible series, gives; use
// VisibleCount to tell these apart.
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

// Inside a list the list's flag counts, and the package's own flag is used only while it stands
// alone. Setting it through one package therefore switches it for the whole list.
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
  // The factor slots point into the list that is about to be emptied, so they are reset before the
  // series are freed.
  for (TSeries** factor : {&FSAFactorPrc, &FSAFactorVol, &FSAFactorDef, &FCAFactorVol, &FCAFactorDef})
    *factor = nullptr;
  TReportingStringList::Clear();
  // The bundles must not keep the freed series.
  for (TCSATypeBundle* bundle : {FBundleUA, FBundleSA, FBundleCA, FBundleCSA})
    if (bundle) bundle->Build();
  // The frequencies were collected from the series and must not outlast them.
  FFrequencies.Clear();
}

void TSeriesPackage::PackageChanged() {
  if (OnPackageChanged) OnPackageChanged(this);
}

// Remembers adjustment factors for quick access. A factor can fill two slots, its own type's and
// the default one, and a later factor replaces an earlier one. A calendar price factor gets a slot
// only when price is the default type.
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

// Takes ownership of the series and returns it for further use. The package is set before the
// series enters the list, so listeners called by PackageChanged find it connected.
TSeries* TSeriesPackage::AddSeries(TSeries* ASeries) {
  if (!ASeries) return nullptr;
  ASeries->SetSeriesPackage(this);
  AddObject(ASeries->Name(), ASeries);
  FFrequencies.AddFrequency(ASeries->Frequency());
  RecordFactor(ASeries);
  PackageChanged();
  return ASeries;
}

// Enters a series in the list without setting its package or recording it as a factor; AddSeries
// does both. Ownership passes to the package here too.
void TSeriesPackage::RegisterSeries(TSeries* ASeries) {
  if (!ASeries) return;
  AddObject(ASeries->Name(), ASeries);
  FFrequencies.AddFrequency(ASeries->Frequency());
  PackageChanged();
}

// Removes the borrowed pointers to a series but not its list entry. Both removal methods call it
// first, so no slot is left pointing to a series that is gone.
void TSeriesPackage::DropSeries(TSeries* ASeries) {
  for (TSeries** factor : {&FSAFactorPrc, &FSAFactorVol, &FSAFactorDef, &FCAFactorVol, &FCAFactorDef})
    if (*factor == ASeries) *factor = nullptr;
  for (TCSATypeBundle* bundle : {FBundleUA, FBundleSA, FBundleCA, FBundleCSA})
    if (bundle) bundle->Forget(ASeries);
}

// Takes the series out without freeing it; from then on the caller is responsible for it. A series
// that is not in the package is ignored.
void TSeriesPackage::UnregisterSeries(TSeries* ASeries) {
  const qsizetype index = IndexOfObject(ASeries);
  if (index < 0) return;
  DropSeries(ASeries);
  // Ownership is off just for this one Delete. It must be turned on again, or series removed later
  // would leak.
  SetOwnsObjects(false);
  Delete(index);
  SetOwnsObjects(true);
  UpdateAutoNames();
  // Rebuilt from scratch, because another series may still use the removed one's frequency.
  BuildFrequencies();
  PackageChanged();
}

// Removes and frees the series, so the caller's pointer is invalid afterwards. UnregisterSeries is
// the variant that keeps it alive.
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
  // Each Build discards the old type bundles, so pointers obtained through them must be fetched
  // again.
  for (TCSATypeBundle* bundle : {FBundleUA, FBundleSA, FBundleCA, FBundleCSA}) bundle->Build();
}

// Creates the series of one display type for the four adjustment types and the frequencies up to
// the top one. For levels up to quarters that is three each for unadjusted and calendar, and two
// each for the seasonal types: ten in all.
void TSeriesPackage::CreateCSASeries(const QString& AItemID, int ASeriesTypeID, int ADisplayTypeID,
                                     const QString& ASubItemID) {
  const int top = Settings().FTopFrequency;
  // A price method applies to volume and price only; 0 marks series that do not depend on one, and
  // ChangePAMethod leaves those alone.
  const int priceMethod = ASeriesTypeID == SeriesTypeVolume || ASeriesTypeID == SeriesTypePrice ? FPAMethod : 0;
  for (int c = CSATypeUnadjusted; c <= CSATypeFull; ++c) {
    const bool seasonal = c == CSATypeSeasonal || c == CSATypeFull;
    const bool calendar = c == CSATypeCalendar || c == CSATypeFull;
    for (int f = FrequencyYear; f <= top; ++f) {
      // Yearly series are left out where they would repeat another: annualised and year-on-year
      // growth equal the plain growth, and seasonal types use the yearly series of their
      // non-seasonal counterpart.
      if (f == FrequencyYear && (ADisplayTypeID == DisplayTypeRateAnn || ADisplayTypeID == DisplayTypeRateYear ||
                                 ADisplayTypeID == DisplayTypeDiffYear || seasonal))
        continue;
      // There is no annualised series for half-years, so CalcRateKind finds no target there and
      // skips them.
      if (f == FrequencyHalfYear && ADisplayTypeID == DisplayTypeRateAnn) continue;
      // The adjustment ids are 0 where a type lacks that part; ChangeCSAMethod uses the 0 to tell
      // which series to leave unchanged.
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
  // An existing factor is reused, so a repeated call adds no second series; its values are still
  // reset below. Factors exist at the top frequency only.
  TSeries* factor = FetchSeries(ACSAType, ASeriesType, DisplayTypeAdjFactor, top, QString());
  if (!factor) {
    const int priceMethod = ASeriesType == SeriesTypeVolume || ASeriesType == SeriesTypePrice ? FPAMethod : 0;
    factor = AddSeries(new TSeries(this, AItemID, QString(), ASeriesType, DisplayTypeAdjFactor, top, FBaseYear,
                                   priceMethod, ACSAType == CSATypeSeasonal ? FCSAMethod : 0,
                                   ACSAType == CSATypeCalendar ? FCSAMethod : 0));
  }
  factor->UpdateName();
  if (ACSAType == CSATypeSeasonal) {
    // The start value is the neutral one: 0 when the factor is added, 1 when it is multiplied, so
    // the adjustment changes nothing until real factors are entered.
    if (ASeriesType == SeriesTypeVolume) factor->PasteConstantValue(settings.FAdditiveSAVol ? 0 : 1);
    if (ASeriesType == SeriesTypePrice) factor->PasteConstantValue(settings.FAdditiveSAPrc ? 0 : 1);
  } else if (ACSAType == CSATypeCalendar) {
    factor->PasteConstantValue(settings.FAdditiveCAVol ? 0 : 1);
  }
}

// Searches in list order and returns the first match, or nullptr. It works without the bundles and
// so finds display types they do not hold. An empty ARefItemID matches any sub-item.
TSeries* TSeriesPackage::FetchSeries(int ACSAType, int ASeriesType, int ADisplayType, int AFrequency,
                                     const QString& ARefItemID) const {
  for (qsizetype i = 0; i < Count(); ++i) {
    TSeries* series = Series(i);
    if (!series || series->Frequency() != AFrequency || series->SeriesType() != ASeriesType) continue;
    if (!ARefItemID.isEmpty() && series->RefItemID() != ARefItemID) continue;
    const int displayType = series->DisplayType();
    const int csaType = series->CSAType();
    if (AFrequency == FrequencyYear) {
      // For years the plain rate also answers for the annualised and year-on-year rates, which are
      // not created for that frequency.
      const bool displayMatches =
          displayType == ADisplayType ||
          (displayType == DisplayTypeRate && (ADisplayType == DisplayTypeRateAnn || ADisplayType == DisplayTypeRateYear));
      // The same borrowing as in TDisplayTypeBundle::Collect: seasonal reads the unadjusted yearly
      // series, full the calendar one. Keep the two places in step.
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
  // Cleared first, as AddFrequency can only add and would keep a frequency no series has any more.
  FFrequencies.Clear();
  for (qsizetype i = 0; i < Count(); ++i) FFrequencies.AddFrequency(Series(i)->Frequency());
}

QString TSeriesPackage::AssignProject(const TProjectSettings& AProject) {
  // A refused base year does not stop the rest: the methods below are still changed, and the text
  // is returned at the end. An empty string means success.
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
    // Only series that already have an adjustment id get the new one, so unadjusted series stay
    // unadjusted.
    if (series->CAID() != 0) series->SetCAID(AMethodID);
    if (series->SAID() != 0) series->SetSAID(AMethodID);
  }
}

void TSeriesPackage::ChangePAMethod(int AMethodID) {
  if (AMethodID == FPAMethod) return;
  FPAMethod = AMethodID;
  for (qsizetype i = 0; i < Count(); ++i) {
    TSeries* series = Series(i);
    // Series with id 0 do not depend on a price method and keep the 0.
    if (series->PAID() != 0) series->SetPAID(AMethodID);
  }
}

// Returns an empty string on success or when nothing changes, otherwise the reason. On refusal
// neither the package nor any series has been altered.
QString TSeriesPackage::Rebase(int ABaseYear) {
  if (ABaseYear == FBaseYear) return QString();
  const TTimeAxis* axis = TimeAxis();
  const TTimeSpan* total = axis ? axis->TotalSpan() : nullptr;
  // The mean of the base year needs each of its periods, so a year only partly inside the axis is
  // refused. Without an axis this test is skipped.
  if (total && !total->FullyContainsYear(ABaseYear))
    return QStringLiteral("New base year is not fully included in total TimeSpan (") + total->Text() +
           QStringLiteral("). Old base year ") + QString::number(FBaseYear) + QStringLiteral(" remains unchanged.");
  // Set before the series are rebased, so code that asks the package during the loop sees the new
  // year.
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
  for (qsizetype i = 0; i < Count(); ++i) Series(i)->AdjustTimeSpan(ATimeSpan);
}

void TSeriesPackage::UnloadProject(int AProjectID) {
  for (qsizetype i = 0; i < Count(); ++i) Series(i)->UnloadProject(AProjectID);
}

// ---- TSeriesPackageList ----

TSeriesPackageList::TSeriesPackageList(ITimeDataHost* AOwner) : TReportingObjectList(true), FOwner(AOwner) {}

// Creates a package inside the list and passes on the list's handlers as they are now. Set the
// handlers on the list before adding packages, since later ones are not passed on here.
TSeriesPackage* TSeriesPackageList::AddPackage() {
  auto* package = new TSeriesPackage(this);
  Add(package);
  package->OnPackageChanged = OnChanged;
  package->OnCellTextValueChanged = OnCellTextValueChanged;
  return package;
}

void TSeriesPackageList::RemovePackage(qsizetype APackageIndex) {
  // An index out of range is ignored. Otherwise the entry leaves the list and the packages behind
  // it move up, which changes their ProjectIndex.
  if (IsValidIndex(APackageIndex)) Delete(APackageIndex);
}

void TSeriesPackageList::AdjustTimeSpan(const TTimeSpan* ATimeSpan) {
  for (qsizetype i = 0; i < Count(); ++i) Packages(i)->AdjustTimeSpan(ATimeSpan);
}

void TSeriesPackageList::UpdateSeriesNames() {
  for (qsizetype i = 0; i < Count(); ++i) Packages(i)->UpdateSeriesNames();
}
