// The bundles of series, display and CSA types, the frequency and period lists, the series packages
// and their list, with the settings of time data.
#include "core/series/vqn_TimeData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <type_traits>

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
#include "core/system/vqn_Object.h"
#include "core/system/vqn_Services.h"

using namespace TimeDataParts;

namespace {

using TCells = TCellArrays;

// Gives the writable cells of a series. A null series yields an empty TCells, so a caller need not
// test the pointer before it asks.
TCells CellsOf(TSeries* ASeries) {
  return ASeries ? ASeries->CellArrays() : TCells();
}

// A series without cells reads as all missing. Computed from inputs that have no valid cell, it
// would only get cells full of missing values, so it stays as it is.
bool StaysEmpty(const TSeries* ATarget, std::initializer_list<TCellView> AInputs) {
  // A target that already has cells is always recomputed, even from empty inputs, because old
  // values in it may have to become missing. Only a target without cells can be left alone.
  if (ATarget->CellView().V) return false;
  for (const TCellView& input : AInputs)
    if (input.AnyValid()) return false;
  // Reached with every input free of valid cells, which includes an empty list of inputs. One
  // valid cell in one input is enough to give the target its cells.
  return true;
}

// Frequencies run from 0 for years to 3 for months, and -1 asks for all of them. Together with
// HighFrequency this gives the bounds of a loop: -1 becomes 0 to 3, while 2 becomes 2 to 2, a
// single round.
int LowFrequency(int AFrequency) {
  return AFrequency == -1 ? 0 : AFrequency;
}
int HighFrequency(int AFrequency) {
  return AFrequency == -1 ? 3 : AFrequency;
}

// First and last time index of the span in a frequency, not before AMin and inside the target.
int SpanFirst(const TTimeSpan* ATimeSpan, int AFrequency, int AMin = 0) {
  // Callers that look back pass their lag as AMin, so that t - lag never falls below 0. With a lag
  // of 12 and a span that begins at index 5, the result is 12.
  return std::max(ATimeSpan->BegIndex(AFrequency), std::max(AMin, 0));
}
int SpanLast(const TTimeSpan* ATimeSpan, int AFrequency, const TSeries* ATarget) {
  // The upper bound is the target's last cell. A span that begins behind the target's end gives a
  // last index below the first, and the loops over t then run no round.
  return std::min(ATimeSpan->EndIndex(AFrequency), ATarget->Count() - 1);
}

// Walks from adjustment to series type to display type to frequency and returns null as soon as a
// step has nothing. It uses FindDisplayType, so a look-up makes no display bundle.
TSeries* SeriesOf(const TCSATypeBundle* ABundle, int ASeriesType, int ADisplayType,
                  int AFrequency) {
  if (!ABundle) return nullptr;
  const TSeriesTypeBundle* typeBundle = ABundle->BySeriesType(ASeriesType);
  const TDisplayTypeBundle* displayBundle =
      typeBundle ? typeBundle->FindDisplayType(ADisplayType) : nullptr;
  return displayBundle ? displayBundle->ByFrequency(AFrequency) : nullptr;
}

// Integer power by squaring (periods per year: at most 12).
double IntegerPower(double AValue, int AExponent) {
  // Each set bit of the exponent multiplies in the matching square. For 12, binary 1100, the bases
  // are x, x^2, x^4 and x^8, and the result is x^4 * x^8. An exponent of 0 or less gives 1.
  double result = 1;
  for (double base = AValue; AExponent > 0; AExponent >>= 1, base *= base)
    if (AExponent & 1) result *= base;
  return result;
}

// IntegerPower with the exponent known when compiled: the same products in the same order, written
// out (a factor of 1 left away: it changes no value), for one value or a pair.
template <int TExponent, class TValue> TValue FixedPower(TValue AValue) {
  // Other exponents would fall through to the last return and come out as a twelfth power, so they
  // are refused at compile time. PlainRates sends them to IntegerPower instead.
  static_assert(TExponent == 1 || TExponent == 2 || TExponent == 4 || TExponent == 12);
  if constexpr (TExponent == 1) return AValue;
  const TValue square = AValue * AValue;
  if constexpr (TExponent == 2) return square;
  const TValue fourth = square * square;
  if constexpr (TExponent == 4) return fourth;
  // The twelfth power as x^4 * x^8, the same two factors that IntegerPower multiplies for an
  // exponent of 12. Grouping the products differently could change the last bits of a rate.
  return fourth * (fourth * fourth);
}

// Two doubles worked on at once (each by the same IEEE operation as alone).
using TCellPair = double __attribute__((vector_size(2 * sizeof(double))));

TCellPair CellPairAt(const double* AValues) {
  // Copied with memcpy because a pair may start at any cell index, so its address need not have
  // the alignment that the vector type asks for.
  TCellPair pair;
  std::memcpy(&pair, AValues, sizeof pair);
  return pair;
}

using TCellPairMask = long long __attribute__((vector_size(2 * sizeof(long long))));

// ARates[t] = (ALevels[t] / ALevels[t - ALag])^TExponent - 1 for t from AFirst to ALast; false
// when a divisor is 0 (the rates written are then of no use).
template <int TExponent>
bool FixedRates(double* ARates, const double* ALevels, int AFirst, int ALast, int ALag) {
  // Collects the zero checks of all pairs. A comparison sets a lane to all ones where it holds,
  // and the lanes are OR-ed together, so one look after the loop is enough and the loop needs no
  // branch.
  TCellPairMask zero{};
  int t = AFirst;
  // Runs while a full pair fits, as t < ALast means that t + 1 is still inside. From 1 to 5 the
  // pairs are 1-2 and 3-4 and cell 5 is left for the single step; from 1 to 4 nothing is left.
  // With AFirst above ALast nothing is written and the result is true.
  for (; t < ALast; t += 2) {
    // The pair read here overlaps the pair of levels at t when the lag is 1. That does no harm as
    // long as ARates and ALevels are separate arrays, which the callers have to see to.
    const TCellPair divisors = CellPairAt(ALevels + t - ALag);
    zero |= divisors == 0;
    // A divisor of 0 gives an infinity or a NaN under IEEE rules and does not stop the loop. The
    // mask reports it at the end, and the caller then has to replace the rates.
    const TCellPair rates = FixedPower<TExponent>(CellPairAt(ALevels + t) / divisors) - 1;
    std::memcpy(ARates + t, &rates, sizeof rates);
  }
  bool any = zero[0] != 0 || zero[1] != 0;
  if (t == ALast) {
    any = any || ALevels[t - ALag] == 0;
    ARates[t] = FixedPower<TExponent>(ALevels[t] / ALevels[t - ALag]) - 1;
  }
  // True also means that every rate in the range has been written, so the caller can mark the
  // whole range valid in one go.
  return !any;
}

// AOut[t] = AIn[t] / ADivisor for t from AFirst to ALast, two at a time.
void QuotientsOf(double* AOut, const double* AIn, double ADivisor, int AFirst, int ALast) {
  // The divisor is not checked here. IndexFromLevels calls this only after it has ruled out a mean
  // of 0.
  const TCellPair divisor{ADivisor, ADivisor};
  int t = AFirst;
  for (; t < ALast; t += 2) {
    const TCellPair quotients = CellPairAt(AIn + t) / divisor;
    std::memcpy(AOut + t, &quotients, sizeof quotients);
  }
  if (t == ALast) AOut[t] = AIn[t] / ADivisor;
}

// AOut[t] = AIn[t] - AIn[t - ALag] for t from AFirst to ALast, two at a time.
void DifferencesOf(double* AOut, const double* AIn, int ALag, int AFirst, int ALast) {
  int t = AFirst;
  for (; t < ALast; t += 2) {
    // AOut must not be AIn: a cell already overwritten would be read again as the earlier value
    // ALag cells later.
    const TCellPair differences = CellPairAt(AIn + t) - CellPairAt(AIn + t - ALag);
    std::memcpy(AOut + t, &differences, sizeof differences);
  }
  if (t == ALast) AOut[t] = AIn[t] - AIn[t - ALag];
}

// No value from AFirst to ALast is 0, checked two at a time without a branch per cell.
bool NoZeroIn(const double* AValues, int AFirst, int ALast) {
  // The same collecting mask as in FixedRates. An empty range has no zero and gives true.
  TCellPairMask zero{};
  int t = AFirst;
  for (; t < ALast; t += 2)
    zero |= CellPairAt(AValues + t) == 0;
  bool any = zero[0] != 0 || zero[1] != 0;
  if (t == ALast) any = any || AValues[t] == 0;
  return !any;
}

// The rates of cells whose levels are all there; AExponent 1 for plain rates, the periods per year
// for annualised ones. False when a divisor is 0: the rates written are then of no use.
bool PlainRates(double* ARates, const double* ALevels, int AFirst, int ALast, int ALag,
                int AExponent) {
  // The exponents 1, 2, 4 and 12 have their own compiled loops that work on pairs. Another
  // exponent takes the plain loop below, with the same formula and the same meaning of the result.
  switch (AExponent) {
  case 1:
    return FixedRates<1>(ARates, ALevels, AFirst, ALast, ALag);
  case 2:
    return FixedRates<2>(ARates, ALevels, AFirst, ALast, ALag);
  case 4:
    return FixedRates<4>(ARates, ALevels, AFirst, ALast, ALag);
  case 12:
    return FixedRates<12>(ARates, ALevels, AFirst, ALast, ALag);
  default:
    bool noZero = true;
    for (int t = AFirst; t <= ALast; ++t) {
      // The loop goes on after a zero divisor, so the range is written to its end in every case,
      // as in FixedRates.
      noZero = noZero && ALevels[t - ALag] != 0;
      ARates[t] = IntegerPower(ALevels[t] / ALevels[t - ALag], AExponent) - 1;
    }
    return noZero;
  }
}

} // namespace

// ---- TTimeDataSettings ----

bool TTimeDataSettings::AbsoluteDef() const {
  // Tells whether the default series type carries absolute levels. A type other than these three
  // counts as having none, and the calculations then work on its index.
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

// An adjustment factor applies to absolute levels only where the type has such levels and its
// additive option for levels is set. Otherwise, and for nominal series in every case,
// CalcFromCSAType works on the index.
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

// Returns null both for an unknown frequency and for a slot that no collected series has filled,
// so callers check one thing only.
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

// Without an owner the answer is -1. Collect compares it with the adjustment of the series to tell
// its own series from borrowed years.
int TDisplayTypeBundle::CSAType() const {
  return FOwner ? FOwner->CSAType() : -1;
}

namespace {
// A bundle of one adjustment holds the series of that adjustment and, in years, those of the
// adjustment it builds on (the seasonal one the unadjusted years, the full one the calendar years).
bool Belongs(int AOwnCSAType, const TSeries* ASeries) {
  // The borrowed years exist because CreateCSASeries makes no yearly series with a seasonal part.
  // The seasonal bundle therefore finds its year among the unadjusted series, and the full one
  // among the calendar series.
  const int csaType = ASeries->CSAType();
  return csaType == AOwnCSAType ||
         (ASeries->Frequency() == FrequencyYear &&
          ((AOwnCSAType == CSATypeFull && csaType == CSATypeCalendar) ||
           (AOwnCSAType == CSATypeSeasonal && csaType == CSATypeUnadjusted)));
}
} // namespace

// Files a series under its frequency without taking ownership. A later series for the same slot
// replaces the earlier one.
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
    // Needs no look at the frequency: Belongs has let a series of another adjustment through only
    // if it is yearly.
    FYear = ASeries;
  }
}

// Empties the slots and leaves the series alone, as the package owns them.
void TDisplayTypeBundle::Clear() {
  FYear = FHalfYear = FQuarter = FMonth = nullptr;
}

// Compares pointers only. It has to run before the series is freed, or a slot would go on pointing
// to it.
void TDisplayTypeBundle::Forget(const TSeries* ASeries) {
  for (TSeries** slot : {&FYear, &FHalfYear, &FQuarter, &FMonth})
    if (*slot == ASeries) *slot = nullptr;
}

namespace {
// ALow's cells from ABegin to ALast: the sums or means of AHigh's cells in each of their periods.
void AggregateInto(TSeries* ALow, const TSeries* AHigh, const TTimeAxis* AAxis, int ABegin,
                   int ALast, bool AAverage, bool AIgnoreNA) {
  const int frequency = ALow->Frequency();
  // Counts the higher periods in one lower period: 3 months in a quarter, 2 quarters in a
  // half-year, 2 halves in a year.
  const int multiplier = FrequencyMultiplier(frequency + 1, frequency);
  const TCellView h = ViewOf(AHigh);
  if (StaysEmpty(ALow, {h})) return;
  // Taken after StaysEmpty, so that a target with nothing to receive stays without cells.
  TCells l = CellsOf(ALow);
  const int begin = ABegin;
  const int last = ALast;
  int first = 0;
  // Set when the first start above 0 has been found. It limits the check of the whole remaining
  // range to one time; if that check fails, the rest goes cell by cell.
  bool followOn = false;
  for (int t = begin; t <= last; ++t) {
    // Each period of the low frequency starts multiplier periods after the one before. Cells that
    // start before the axis are looked up, as the axis rounds their negative offset towards zero.
    if (t == begin || first <= 0) {
      int year = 0, month = 0;
      ALow->CellYearMonth(t, year, month);
      // The low period's own year and month are turned into an index of the higher frequency. This
      // is repeated until a start above 0 comes out, since adding the multiplier to a start that
      // was rounded towards zero would shift all later periods.
      first = AAxis->YearMonthToTimeIndex(frequency + 1, year, month);
    } else {
      first += multiplier;
    }
    if (!followOn && first > 0) {
      followOn = true;
      // From here on each period follows on: with every high cell there, the same sums in one pass
      // without a check per cell.
      if (h.AllValid(first, first + (last - t + 1) * multiplier - 1)) {
        // The loop in sumRuns moves t itself, so the start is kept here for marking the whole run
        // valid afterwards.
        const int from = t;
        // Months into quarters and halves into years, the most common, with the number of cells
        // known to the compiler, so that their sums are written out: the same additions in the
        // same order, from 0.
        const auto sumRuns = [&](auto AMultiplier) {
          for (int k = first; t <= last; ++t, k += AMultiplier) {
            double sum = 0;
            for (int j = 0; j < AMultiplier; ++j)
              sum += h.At(k + j);
            l.V[t] = AAverage ? sum / AMultiplier : sum;
          }
        };
        if (multiplier == 3)
          sumRuns(std::integral_constant<int, 3>());
        else if (multiplier == 2)
          sumRuns(std::integral_constant<int, 2>());
        else
          sumRuns(multiplier);
        // Validity is set in one call behind the values. The return is right because sumRuns has
        // taken t past the last period.
        l.SetValid(from, last);
        return;
      }
    }
    double sum = 0;
    bool ok = true;
    // One missing high cell makes the whole period missing; a partial sum would look like a real
    // but smaller value.
    for (int k = first; k < first + multiplier; ++k) {
      if (!h.Ok(k)) {
        ok = false;
        break;
      }
      sum += h.At(k);
    }
    if (ok && AAverage) sum /= multiplier;
    // With ignore-NA an incomplete period leaves the old low cell as it was. Otherwise the cell is
    // written as invalid.
    if (!AIgnoreNA || ok) l.Set(t, sum, ok);
  }
}

// An aggregation put off (Sources: the higher frequency; Kind: means rather than sums).
void RunAggregate(TSeries* ATarget, const TDeferredCells& ACalc) {
  // The axis is asked for again when the calculation runs. If the series has none by then, the
  // target is left unchanged.
  if (const TTimeAxis* axis = ATarget->TimeAxis())
    AggregateInto(ATarget, ACalc.Sources[0], axis, ACalc.First, ACalc.Last, ACalc.Kind != 0,
                  ACalc.IgnoreNA);
}
} // namespace

// Fills the series of AFrequency from the next higher one in the same bundle. A missing span,
// series or axis ends it quietly. The higher series has to be settled first, which is why
// CalcLowerFrequencies goes downwards one step at a time.
void TDisplayTypeBundle::Aggregate(int AFrequency, const TTimeSpan* ATimeSpan, bool AAverage) {
  TSeries* high = ByFrequency(AFrequency + 1);
  TSeries* low = ByFrequency(AFrequency);
  const TTimeAxis* axis = low ? low->TimeAxis() : nullptr;
  if (!ATimeSpan || !high || !low || !axis) return;
  const ITimeDataHost* host = low->TimeData();
  const bool ignoreNA = host && host->TimeDataSettings().FIgnoreNACalc;
  // The bounds are fixed now, even if the calculation is put off, because the span belongs to the
  // caller and the deferred record keeps only plain indices.
  const int begin = SpanFirst(ATimeSpan, AFrequency);
  const int last = SpanLast(ATimeSpan, AFrequency, low);
  // Putting off is allowed only without ignore-NA. With it, a period that lacks input keeps the
  // target's earlier cell, so the result depends on what the cell holds at that moment.
  if (TSeries::LevelsPutOff() && !ignoreNA) {
    TDeferredCells calc;
    calc.Run = &RunAggregate;
    calc.Sources[0] = high;
    calc.First = begin;
    calc.Last = last;
    calc.Kind = AAverage ? 1 : 0;
    low->Defer(calc);
    return;
  }
  AggregateInto(low, high, axis, begin, last, AAverage, ignoreNA);
}

// ---- TSeriesTypeBundle ----

TSeriesTypeBundle::TSeriesTypeBundle(TCSATypeBundle* AOwner, int ASeriesType)
    : FSeriesType(ASeriesType), FOwner(AOwner) {}

// The bundle owns its display bundles but not the series in them. ForEachField also hands over
// empty fields, and deleting a null pointer does nothing.
TSeriesTypeBundle::~TSeriesTypeBundle() {
  ForEachField([](TDisplayTypeBundle* ABundle) { delete ABundle; });
}

// Finds the place where a display type's bundle is kept. The place may still hold null; a null
// result means an unknown type or, with AMake false, a rare type whose group has not been made
// yet.
TDisplayTypeBundle** TSeriesTypeBundle::Field(int ADisplayType, bool AMake) const {
  const auto rare = [&](TDisplayTypeBundle* TRareDisplayTypes::*AField) -> TDisplayTypeBundle** {
    // The four rare types share one block that is made on the first request with AMake. A package
    // that never uses them spends a single pointer on them in each series type bundle.
    if (!FRare && AMake) FRare = std::make_unique<TRareDisplayTypes>();
    return FRare ? &(FRare.get()->*AField) : nullptr;
  };
  switch (ADisplayType) {
  case DisplayTypeAbs:
    return &FAbs;
  case DisplayTypeIndex:
    return &FIdx;
  case DisplayTypeRate:
    return &FRate;
  case DisplayTypeRateAnn:
    return rare(&TRareDisplayTypes::RateAnn);
  case DisplayTypeRateYear:
    return rare(&TRareDisplayTypes::RateYear);
  case DisplayTypeDiff:
    return &FDiff;
  case DisplayTypeDiffYear:
    return rare(&TRareDisplayTypes::DiffYear);
  case DisplayTypeAdjFactor:
    return rare(&TRareDisplayTypes::AdjFact);
  default:
    return nullptr;
  }
}

// A package holds a dozen series type bundles: each fits the small slab slot.
static_assert(sizeof(TSeriesTypeBundle) <= 64,
              "a series type bundle no longer fits the small slab slot");

// Visits every field, filled or not, so a visitor has to accept null. The rare fields are visited
// only once their group exists.
template <class TVisit> void TSeriesTypeBundle::ForEachField(TVisit AVisit) const {
  for (TDisplayTypeBundle* bundle : {FAbs, FIdx, FRate, FDiff})
    AVisit(bundle);
  if (FRare)
    for (TDisplayTypeBundle* bundle :
         {FRare->AdjFact, FRare->RateAnn, FRare->RateYear, FRare->DiffYear})
      AVisit(bundle);
}

// Fills an empty field on first use. ABundle is a reference to the field itself, so the new bundle
// is stored there and the destructor frees it.
TDisplayTypeBundle* TSeriesTypeBundle::Made(TDisplayTypeBundle*& ABundle, int ADisplayType) const {
  // An empty bundle reads as none, so making it in a const lookup changes nothing seen.
  if (!ABundle)
    ABundle = new TDisplayTypeBundle(const_cast<TSeriesTypeBundle*>(this), ADisplayType);
  return ABundle;
}

// The look-up that makes what is missing, used when a series is filed. For reading,
// FindDisplayType is the right one, as it allocates nothing.
TDisplayTypeBundle* TSeriesTypeBundle::ByDisplayType(int ADisplayType) const {
  TDisplayTypeBundle** field = Field(ADisplayType, true);
  return field ? Made(*field, ADisplayType) : nullptr;
}

TDisplayTypeBundle* TSeriesTypeBundle::FindDisplayType(int ADisplayType) const {
  TDisplayTypeBundle** field = Field(ADisplayType, false);
  return field ? *field : nullptr;
}

int TSeriesTypeBundle::CSAType() const {
  return FOwner ? FOwner->CSAType() : -1;
}

TSeriesPackage* TSeriesTypeBundle::SeriesPackage() const {
  return FOwner ? FOwner->SeriesPackage() : nullptr;
}

ITimeDataHost* TSeriesTypeBundle::TimeData() const {
  const TSeriesPackage* package = SeriesPackage();
  return package ? package->TimeData() : nullptr;
}

// Whether the series type carries absolute levels under the package's settings, or under the
// default ones without a package. An unknown type counts as having them, so the calculations from
// levels are not cut off for it.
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

// A display type without a field, such as the shares, is passed over here. Those series are found
// through the package's FetchSeries.
void TSeriesTypeBundle::Collect(TSeries* ASeries) {
  if (TDisplayTypeBundle* bundle = ByDisplayType(ASeries->DisplayType())) bundle->Collect(ASeries);
}

void TSeriesTypeBundle::Clear() {
  ForEachField([](TDisplayTypeBundle* ABundle) {
    if (ABundle) ABundle->Clear();
  });
}

void TSeriesTypeBundle::Forget(const TSeries* ASeries) {
  ForEachField([&](TDisplayTypeBundle* ABundle) {
    if (ABundle) ABundle->Forget(ASeries);
  });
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
  // Both cells are checked before the divisor is read. AResult keeps its old value on failure, so
  // a caller may only use it after true.
  if (!ALevels.Ok(t) || !ALevels.Ok(t - ALag) || ALevels.At(t - ALag) == 0) return false;
  AResult = ALevels.At(t) / ALevels.At(t - ALag);
  return true;
}
} // namespace

namespace {
// The rates of one frequency (Sources: levels, absolute levels or none), when they are read.
void RunRates(TSeries* ATarget, const TDeferredCells& ACalc) {
  // The second source is the level series and may be null. Where the type has no index, both
  // sources are the same series.
  const TSeries* abs = ACalc.Sources[1];
  const TCellView l = ViewOf(ACalc.Sources[0]), a = ViewOf(abs);
  // The view of a missing second source counts as an input without valid cells.
  if (StaysEmpty(ATarget, {l, a})) return;
  TCells r = CellsOf(ATarget);
  const int first = ACalc.First, last = ACalc.Last, lag = ACalc.Lag, periods = ACalc.Periods;
  const bool annualised = ACalc.Kind != 0;
  // The range begins at first - lag, as the earliest rate needs the level one lag before it.
  // CalcRateKind has set First to at least Lag, so this index is not negative.
  if (first <= last && l.AllValid(first - lag, last)) {
    // The rate series is a cell store of its own, never the levels it reads. With ignore-NA a
    // missing rate keeps the old cell, so no rate is written before the divisors are checked;
    // without it the pass below writes every cell anyway, and they are checked on the way.
    const int exponent = annualised ? periods : 1;
    // The order in the ignore-NA case matters: && stops at a zero divisor before PlainRates has
    // written anything, so the old cells that the loop below may keep are still there.
    const bool whole = ACalc.IgnoreNA ? NoZeroIn(l.V, first - lag, last - lag) &&
                                            PlainRates(r.V, l.V, first, last, lag, exponent)
                                      : PlainRates(r.V, l.V, first, last, lag, exponent);
    if (whole) {
      r.SetValid(first, last);
      return;
    }
  }
  // Reached when a level is missing or a divisor is 0. Each cell of the range is decided anew,
  // which also replaces rates that the quick pass wrote before it gave up.
  for (int t = first; t <= last; ++t) {
    // Computed into a temporary: the old rate must not take part in the new one.
    double rate = 0;
    bool ok = Quotient(l, t, lag, rate);
    // The fallback takes both cells from the levels. Numerator and divisor always come from one
    // series, since an index value over an absolute level would mix two scales.
    if (!ok && abs) ok = Quotient(a, t, lag, rate);
    // The power is taken of the quotient, before 1 is subtracted. A quarterly quotient of 1.01
    // becomes 1.01^4 = 1.04060401, an annualised rate of about 4.06 percent.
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
  // As in RunRates, the check starts one lag early. No divisor is involved, so valid levels alone
  // allow the quick pass.
  if (a.AllValid(first - lag, last)) {
    DifferencesOf(d.V, a.V, lag, first, last);
    d.SetValid(first, last);
    return;
  }
  for (int t = first; t <= last; ++t) {
    const bool ok = a.Ok(t) && a.Ok(t - lag);
    // A difference needs both levels. With ignore-NA a missing one leaves the old difference in
    // place; otherwise the cell becomes invalid.
    if (!ACalc.IgnoreNA || ok) d.Set(t, ok ? a.At(t) - a.At(t - lag) : 0, ok);
  }
}
} // namespace

// Sets up the plain, annualised and year-on-year rates, which differ only in lag and power.
// Nothing is computed here: each target gets a deferred calculation that reads its sources when it
// runs.
void TSeriesTypeBundle::CalcRateKind(TRateKind AKind, TDisplayTypeBundle* ATarget, int AFrequency,
                                     const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) return;
  const bool ignoreNA = IgnoreNAOf(this);
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* target = At(ATarget, f);
    TSeries* abs = HasAbs() ? At(FAbs, f) : nullptr;
    TSeries* index = At(FIdx, f);
    // The index is preferred as the source, with the levels as a fallback cell by cell in
    // RunRates. A type without absolute levels thus still gets its rates from the index.
    TSeries* levels = index ? index : abs;
    if (!target || !levels) continue;
    TDeferredCells calc;
    calc.Run = &RunRates;
    calc.Sources[0] = levels;
    calc.Sources[1] = abs;
    calc.Periods = FrequencyFactor(f);
    // A year-on-year rate looks back a full year, 12 cells for months and 4 for quarters, while
    // the other two kinds look back one cell.
    calc.Lag = AKind == TRateKind::Year ? calc.Periods : 1;
    calc.Kind = AKind == TRateKind::Annualised ? 1 : 0;
    // The lag is passed as the lower limit, so the first cells, which have no earlier value to
    // compare with, are not touched.
    calc.First = SpanFirst(ATimeSpan, f, calc.Lag);
    calc.Last = SpanLast(ATimeSpan, f, target);
    calc.IgnoreNA = ignoreNA;
    target->Defer(calc);
  }
}

// Differences are taken from absolute levels only, as the change of an index has no unit of the
// series. Types without such levels are left out.
void TSeriesTypeBundle::CalcDiffKind(bool AYear, int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !HasAbs()) return;
  const bool ignoreNA = IgnoreNAOf(this);
  // The year-on-year bundle is a rare one, so it is looked up without being made. A null result is
  // harmless, as At then gives no target.
  TDisplayTypeBundle* targetBundle = AYear ? FindDisplayType(DisplayTypeDiffYear) : FDiff;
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

// In years the previous period is the previous year and the annualising power is 1, so the three
// kinds of rate would coincide and only the plain one is computed.
void TSeriesTypeBundle::CalcAllRates(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcRate(AFrequency, ATimeSpan);
  if (AFrequency != FrequencyYear) {
    CalcRateAnn(AFrequency, ATimeSpan);
    CalcRateYear(AFrequency, ATimeSpan);
  }
}

void TSeriesTypeBundle::CalcAllDifferences(int AFrequency, const TTimeSpan* ATimeSpan) {
  // Leaves before the calls below, which would each find out the same. For years one difference is
  // enough, for the reason given at the rates.
  if (!HasAbs()) return;
  CalcDiff(AFrequency, ATimeSpan);
  if (AFrequency != FrequencyYear) CalcDiffYear(AFrequency, ATimeSpan);
}

void TSeriesTypeBundle::CalcDifferentials(int AFrequency, const TTimeSpan* ATimeSpan) {
  CalcAllRates(AFrequency, ATimeSpan);
  CalcAllDifferences(AFrequency, ATimeSpan);
}

namespace {
// The mean of AAbs over AIdx's base year; false when a cell of that year is missing.
bool LevelsBaseYearMean(const TSeries* AAbs, const TSeries* AIdx, int AFrequency, double& AMean) {
  // The axis and the base year come from the index series, while the values come from the levels.
  const TTimeAxis* axis = AIdx->TimeAxis();
  if (!axis) return false;
  const int periods = FrequencyFactor(AFrequency);
  const int first = axis->YearToTimeIndex(AIdx->BaseYear(), AFrequency);
  const TCellView a = ViewOf(AAbs);
  double sum = 0;
  // All periods of the base year have to be there. For quarters this is four cells: 90, 100, 110
  // and 100 give a mean of 100, and a level of 120 later becomes an index of 1.2.
  for (int t = first; t < first + periods; ++t) {
    if (!a.Ok(t)) return false;
    sum += a.At(t);
  }
  AMean = sum / periods;
  return true;
}

// AIndex's cells from AFirst to ALast: AAbs's divided by the mean of its base year.
void IndexFromLevels(TSeries* AIndex, const TSeries* AAbs, int AFirst, int ALast, bool AIgnoreNA,
                     bool AMeanValid, double AMean) {
  const TCellView a = ViewOf(AAbs);
  if (StaysEmpty(AIndex, {a})) return;
  TCells i = CellsOf(AIndex);
  const int first = AFirst;
  const int last = ALast;
  // With a valid mean that is not 0 and no gap in the levels, the whole range is divided in one
  // pass without checks per cell.
  if (AMeanValid && AMean != 0 && a.AllValid(first, last)) {
    QuotientsOf(i.V, a.V, AMean, first, last);
    i.SetValid(first, last);
    return;
  }
  for (int t = first; t <= last; ++t) {
    // Ignore-NA covers missing input only. A mean of 0 is not missing: the cell goes on to the
    // next line and becomes invalid there.
    if (AIgnoreNA && !(a.Ok(t) && AMeanValid)) continue;
    const bool ok = a.Ok(t) && AMeanValid && AMean != 0;
    i.Set(t, ok ? a.At(t) / AMean : 0, ok);
  }
}

// An index from levels put off (Sources: the levels), where the base year's index is 1.
void RunIndexFromLevels(TSeries* ATarget, const TDeferredCells& ACalc) {
  // The mean is taken when the index is read, so it fits the levels of that moment. It is used as
  // it stands, without CalcBaseYearIndex, so only an index whose base year is 1 may be put off
  // this way.
  const TSeries* abs = ACalc.Sources[0];
  double mean = 0;
  const bool meanValid = LevelsBaseYearMean(abs, ATarget, ATarget->Frequency(), mean);
  IndexFromLevels(ATarget, abs, ACalc.First, ACalc.Last, ACalc.IgnoreNA, meanValid, mean);
}
} // namespace

bool TSeriesTypeBundle::BaseYearMean(const TSeries* AAbs, const TSeries* AIdx, int AFrequency,
                                     double& AMean) const {
  // The mean is scaled so that the base year's index comes out at CalcBaseYearIndex rather than at
  // 1. With a mean of 101 and a base year index of 1.01 the divisor is 100, and a level of 101
  // gets the index 1.01.
  double mean = 0;
  if (!LevelsBaseYearMean(AAbs, AIdx, AFrequency, mean)) return false;
  const double baseYearIndex = CalcBaseYearIndex();
  // Guards the division below. The result is then handled like a missing base year.
  if (baseYearIndex == 0) return false;
  AMean = mean / baseYearIndex;
  return true;
}

template <class TStep> void TSeriesTypeBundle::ForEachIndexAndLevels(int AFrequency, TStep AStep) {
  for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
    TSeries* index = At(FIdx, f);
    TSeries* abs = At(FAbs, f);
    if (!index || !abs) continue;
    double mean = 0;
    // The mean is taken before the step runs. CalcAbsFromIndex depends on that, as its step
    // overwrites the very levels the mean is made of.
    const bool meanValid = BaseYearMean(abs, index, f, mean);
    AStep(f, index, abs, meanValid, mean);
  }
}

void TSeriesTypeBundle::CalcIndexFromAbs(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !HasAbs()) return;
  const bool ignoreNA = IgnoreNAOf(this);
  // Index series are put off only if their base year index is the constant 1, because
  // RunIndexFromLevels knows no other. With ignore-NA, or with a base year index derived from
  // yearly levels, the work is done at once.
  if (TSeries::LevelsPutOff() && !ignoreNA && BaseYearIndexFixed()) {
    for (int f = LowFrequency(AFrequency); f <= HighFrequency(AFrequency); ++f) {
      TSeries* index = At(FIdx, f);
      TSeries* abs = At(FAbs, f);
      if (!index || !abs) continue;
      TDeferredCells calc;
      calc.Run = &RunIndexFromLevels;
      calc.Sources[0] = abs;
      calc.First = SpanFirst(ATimeSpan, f);
      calc.Last = SpanLast(ATimeSpan, f, index);
      index->Defer(calc);
    }
    return;
  }
  ForEachIndexAndLevels(
      AFrequency, [&](int f, TSeries* AIndex, const TSeries* AAbs, bool AMeanValid, double AMean) {
        IndexFromLevels(AIndex, AAbs, SpanFirst(ATimeSpan, f), SpanLast(ATimeSpan, f, AIndex),
                        ignoreNA, AMeanValid, AMean);
      });
}

// The inverse of CalcIndexFromAbs: level = mean * index. The levels need a complete base year of
// their own to supply the scale. With a mean of 100, an index of 1.2 gives back 120; without a
// valid mean no cell can be computed.
void TSeriesTypeBundle::CalcAbsFromIndex(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !HasAbs()) return;
  const bool ignoreNA = IgnoreNAOf(this);
  ForEachIndexAndLevels(
      AFrequency, [&](int f, const TSeries* AIndex, TSeries* AAbs, bool AMeanValid, double AMean) {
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
void TSeriesTypeBundle::CalcFromGrowth(TGrowthKind AKind, TDisplayTypeBundle* ATarget,
                                       int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) return;
  // Every period is built on the target's own cell one lag earlier, so the target needs a valid
  // starting value before the span, or at its beginning for the cells below the lag.
  const bool ignoreNA = IgnoreNAOf(this);
  const bool keepOnFailedPower = ATarget == FIdx;
  TDisplayTypeBundle* sourceBundle = nullptr;
  switch (AKind) {
  case TGrowthKind::Rate:
    sourceBundle = FRate;
    break;
  case TGrowthKind::RateAnn:
    // The rare bundles are only looked up. If the kind has never been filed, the source is null
    // and each frequency is skipped.
    sourceBundle = FindDisplayType(DisplayTypeRateAnn);
    break;
  case TGrowthKind::RateYear:
    sourceBundle = FindDisplayType(DisplayTypeRateYear);
    break;
  case TGrowthKind::Diff:
    sourceBundle = FDiff;
    break;
  case TGrowthKind::DiffYear:
    sourceBundle = FindDisplayType(DisplayTypeDiffYear);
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
    // The order has to be ascending, as a cell just written is the base of a later one. From 100,
    // rates of 0.02 and 0.05 give 102 and then 107.1. For the same reason an invalid cell makes
    // its successors invalid unless ignore-NA is set.
    for (int t = SpanFirst(ATimeSpan, f, lag); t <= last; ++t) {
      const bool inputs = g.Ok(t) && a.Ok(t - lag);
      // With ignore-NA a gap in the growth series, or in the earlier cell, keeps the old value
      // here, and the following periods grow on from it.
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
          // Takes the annualising back: a quarterly series with an annualised rate of 0.04060401
          // grows by the fourth root of 1.04060401, which is 1.01. A rate below -1 has no real
          // root for periods above 1, and pow returns NaN, which the next lines handle.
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

// The level variants ask HasAbs first, so a type that is kept as an index only never has its
// levels grown. The index variants further down do without this check.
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

// Tells whether the index averages 1 over the base year. That is so for prices, for data not split
// into nominal, volume and price, and for bundles without a calendar part. Otherwise
// CalcBaseYearIndex derives the value from yearly nominal levels.
bool TSeriesTypeBundle::BaseYearIndexFixed() const {
  const TSeriesPackage* package = SeriesPackage();
  if (!package || FSeriesType == SeriesTypePrice || package->Settings().FTimeDataType != 1)
    return true;
  const int csaType = CSAType();
  return (csaType != CSATypeCalendar && csaType != CSATypeFull) || !package->TimeAxis();
}

double TSeriesTypeBundle::CalcBaseYearIndex() const {
  // This check also protects the lines below: if it fails, the package and its axis exist and can
  // be used without a further test.
  if (BaseYearIndexFixed()) return 1;
  const TSeriesPackage* package = SeriesPackage();
  const int csaType = CSAType();
  const TTimeAxis* axis = package->TimeAxis();
  const int year = axis->YearToTimeIndex(package->BaseYear(), FrequencyYear);
  const TCellView adjusted =
      ViewOf(SeriesOf(FOwner, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear));
  const TCellView unadjusted =
      ViewOf(SeriesOf(package->BundleUA(), SeriesTypeNominal, DisplayTypeAbs, FrequencyYear));
  // Falls back to 1 when a yearly level is missing or the divisor is 0, so the index can still be
  // formed, with a plain base year.
  if (!adjusted.Ok(year) || !unadjusted.Ok(year) || unadjusted.At(year) == 0) return 1;
  // Keeps the effect of the calendar adjustment visible in the base year: adjusted levels of 404
  // over unadjusted ones of 400 make a base year index of 1.01.
  return adjusted.At(year) / unadjusted.At(year);
}

void TSeriesTypeBundle::CalcLowerFrequencies(int ASrcFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) {
    if (const ITimeDataHost* host = TimeData())
      host->ReportFailed(
          QStringLiteral("Unassigned TimeSpan in TSeriesTypeBundle.CalcLowerFrequencies"),
          QString());
    return;
  }
  const bool hasAbs = HasAbs();
  // Types with absolute levels are aggregated by their levels and get their indices afterwards;
  // the others are aggregated by the index itself.
  TDisplayTypeBundle* bundle = hasAbs ? FAbs : FIdx;
  const TSeriesPackage* package = SeriesPackage();
  const bool stock = package && package->Settings().FStockFlowType == 1;
  // Goes down one frequency at a time, since each step reads the one above it: from months, first
  // quarters, then halves, then years. Stocks and indices are averaged, as adding them up would
  // multiply them by the number of periods; flows are summed.
  for (int f = ASrcFrequency - 1; bundle && f >= 0; --f)
    bundle->Aggregate(f, ATimeSpan, stock || bundle == FIdx);
  // A second loop, begun when all levels are done: the base year index may read the yearly nominal
  // levels, which the loop above reaches last.
  if (hasAbs)
    for (int f = ASrcFrequency - 1; f >= 0; --f)
      CalcIndexFromAbs(f, ATimeSpan);
}

// ---- TCSATypeBundle ----

TCSATypeBundle::TCSATypeBundle(TSeriesPackage* AOwner, int ACSAType)
    : FCSAType(ACSAType), FOwner(AOwner) {
  Build();
}

// The three series type bundles belong to this object and free their display bundles in turn. The
// series stay with the package.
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
  // Emptied before the new filing, so that a series no longer in the package does not remain in a
  // slot.
  for (TSeriesTypeBundle* bundle : {FValNom, FValVol, FValPrc})
    bundle->Clear();
  // Without an owner there are no series to file, and the bundles stay empty.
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

// Passes the request on to all three types, as comparing pointers costs little and needs no look
// at the series itself.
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

// The bundle of the type that the settings name as default, used where data has only one type.
// Null without an owner or for an unknown type.
TSeriesTypeBundle* TCSATypeBundle::ValDef() const {
  return FOwner ? BySeriesType(FOwner->Settings().FDefSeriesType) : nullptr;
}

ITimeDataHost* TCSATypeBundle::TimeData() const {
  return FOwner ? FOwner->TimeData() : nullptr;
}

TSeries* TCSATypeBundle::SAFactorPrc() const {
  return FOwner ? FOwner->SAFactorPrc() : nullptr;
}
TSeries* TCSATypeBundle::SAFactorVol() const {
  return FOwner ? FOwner->SAFactorVol() : nullptr;
}
TSeries* TCSATypeBundle::SAFactorDef() const {
  return FOwner ? FOwner->SAFactorDef() : nullptr;
}
TSeries* TCSATypeBundle::CAFactorVol() const {
  return FOwner ? FOwner->CAFactorVol() : nullptr;
}
TSeries* TCSATypeBundle::CAFactorDef() const {
  return FOwner ? FOwner->CAFactorDef() : nullptr;
}

// Shares have no field in the display bundles, so they are searched in the package, told apart by
// the sub-item they refer to.
TSeries* TCSATypeBundle::CompShare(const QString& ASubItemID, int AFrequencyID) const {
  return FetchSeries(SeriesTypeNominal, DisplayTypeShare, AFrequencyID, ASubItemID);
}

TSeries* TCSATypeBundle::CompGrowthShare(const QString& ASubItemID, int AFrequencyID) const {
  return FetchSeries(SeriesTypeVolume, DisplayTypeGrowthShare, AFrequencyID, ASubItemID);
}

bool TCSATypeBundle::Contains(const TSeries* ASeries) const {
  if (!ASeries) return false;
  return ASeries->CSAType() == FCSAType ||
         (ASeries->Frequency() == FrequencyYear && ASeries->CSAType() == CSATypeCalendar &&
          FCSAType == CSATypeFull);
}

TSeries* TCSATypeBundle::FetchSeries(int ASeriesType, int ADisplayType, int AFrequency,
                                     const QString& ARefItemID) const {
  return FOwner ? FOwner->FetchSeries(FCSAType, ASeriesType, ADisplayType, AFrequency, ARefItemID)
                : nullptr;
}

// Goes through the package and not through the bundles, so that only series of this adjustment are
// hit. The years a bundle borrows from another adjustment stay as they are.
void TCSATypeBundle::Invalidate(const TTimeSpan* ATimeSpan) {
  if (!FOwner) return;
  for (qsizetype i = 0; i < FOwner->Count(); ++i) {
    TSeries* series = FOwner->Series(i);
    if (series && series->CSAType() == FCSAType) series->Invalidate(ATimeSpan);
  }
}

void TCSATypeBundle::CalcIndices(const TTimeSpan* ATimeSpan) {
  for (int f = 0; f <= 3; ++f)
    for (TSeriesTypeBundle* bundle : {FValNom, FValVol, FValPrc})
      bundle->CalcIndexFromAbs(f, ATimeSpan);
}

// The annualised and year-on-year kinds start at half-years, because for years they would repeat
// the plain rate and difference. Rates and differences are deferred, so this call is cheap until a
// cell is read.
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

// Computes one of nominal = volume * price, volume = nominal / price or price = nominal / volume
// from the other two. A nominal of 210 and a price of 1.05 give a volume of 200.
void TCSATypeBundle::CalcRelation(TRelation ARelation, int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || !FOwner) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  const bool ignoreNA = settings.FIgnoreNACalc;
  // Chooses between levels and index. Nominal and volume are always taken in the same kind, so
  // that their quotient is a plain price ratio and their product with a price keeps the unit.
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
    // All three series are required, although one of them is only written. A frequency that lacks
    // one is skipped.
    if (!nominal || !volume || !price) continue;
    TSeries* target = ARelation == TRelation::Nominal
                          ? nominal
                          : (ARelation == TRelation::Volume ? volume : price);
    // x is the first factor or the dividend, y the second factor or the divisor. For volume this
    // is nominal / price, for price nominal / volume.
    const TCellView x = ViewOf(ARelation == TRelation::Nominal ? volume : nominal);
    const TCellView y = ViewOf(ARelation == TRelation::Price ? volume : price);
    if (StaysEmpty(target, {x, y})) continue;
    TCells out = CellsOf(target);
    const int first = SpanFirst(ATimeSpan, f);
    const int last = SpanLast(ATimeSpan, f, target);
    const bool product = ARelation == TRelation::Nominal;
    // The zero check comes last, so it reads cells only after they are known to be there. A
    // product needs no such check, as a zero factor is a normal value.
    const bool whole = x.AllValid(first, last) && y.AllValid(first, last) &&
                       (product || NoZeroIn(y.V, first, last));
    if (product ? out.FillWhole(first, last, whole, [&](int t) { return x.At(t) * y.At(t); })
                : out.FillWhole(first, last, whole, [&](int t) { return x.At(t) / y.At(t); }))
      continue;
    // The cell by cell way for ranges with gaps or zero divisors. Ignore-NA keeps an old cell when
    // an input is missing; a divisor of 0 still makes the cell invalid.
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

// Turns the volume index into levels by scaling it with the nominal value of the base year.
// Unadjusted yearly levels set the scale for every adjustment, so they have to be aggregated
// before this runs.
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
    // Spreads the base year evenly over its periods. A yearly value of 400 gives a base of 100 per
    // quarter, and an index of 1.1 becomes a level of 110.
    const double base = baseValid ? y.At(baseYear) / FrequencyFactor(f) : 0;
    const TCellView i = ViewOf(index);
    if (StaysEmpty(abs, {i})) continue;
    TCells a = CellsOf(abs);
    const int first = SpanFirst(ATimeSpan, f);
    const int last = SpanLast(ATimeSpan, f, abs);
    if (a.FillWhole(first, last, baseValid && i.AllValid(first, last),
                    [&](int t) { return base * i.At(t); }))
      continue;
    for (int t = first; t <= last; ++t) {
      if (ignoreNA && !baseValid) continue;
      const bool ok = baseValid && i.Ok(t);
      a.Set(t, ok ? base * i.At(t) : 0, ok);
    }
  }
}

// Goes to the host of the time data. Without a host the message is dropped, so callers also have
// to signal failure in another way.
void TCSATypeBundle::ReportFailed(const QString& AText, const QString& ADetail) const {
  if (const ITimeDataHost* host = TimeData()) host->ReportFailed(AText, ADetail);
}

void TCSATypeBundle::CalcDevelopFrequency(int AFrequency, const TTimeSpan* ATimeSpan,
                                          bool ADifferentials, bool AVolumesGiven) {
  if (!ATimeSpan) {
    ReportFailed(QStringLiteral("Unassigned TimeSpan in TCSATypeBundle.CalcDevelopFrequency."),
                 QString());
    return;
  }
  if (!FOwner) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  if (settings.FTimeDataType == 1) {
    // Nominal values go first: the yearly nominal levels made here are read by the chain-linked
    // volumes and by the base year index of calendar-adjusted data.
    FValNom->CalcLowerFrequencies(AFrequency, ATimeSpan);
    // With volumes given, only their index is still to be derived. Otherwise price adjustment
    // method 1 divides nominal values by prices and method 2 scales the volume index; under other
    // methods the top volumes stay as they are.
    if (AVolumesGiven)
      FValVol->CalcIndexFromAbs(AFrequency, ATimeSpan);
    else if (FOwner->PAMethod() == 1)
      CalcVolume(AFrequency, ATimeSpan);
    else if (FOwner->PAMethod() == 2)
      CalcVolumeAbs_ChainLinked(AFrequency, ATimeSpan);
    FValVol->CalcLowerFrequencies(AFrequency, ATimeSpan);
    // The lower-frequency indices of both came with their aggregation and read nothing that has
    // changed since; only the nominal index of the top frequency is left.
    FValNom->CalcIndexFromAbs(AFrequency, ATimeSpan);
    // Prices are derived last and for every frequency up to the top one, since each is a quotient
    // of nominal and volume values that the steps above have settled.
    for (int f = 0; f <= AFrequency; ++f)
      CalcPrice(f, ATimeSpan);
  } else if (TSeriesTypeBundle* bundle = ValDef()) {
    bundle->CalcLowerFrequencies(AFrequency, ATimeSpan);
  }
  // Rates and differences follow at the end, as they are to be based on the new levels and
  // indices.
  if (ADifferentials) CalcDifferentials(ATimeSpan);
}

// The common entry check of the two conversions. It reports what is wrong and returns null; a
// result other than null also tells the caller that the span and FOwner are there.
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
    // The code table is used only to name the adjustment in the message. If the look-up fails, the
    // caption stays as the fresh record has it, and the error is reported all the same.
    if (axis && axis->CodeTables())
      axis->CodeTables()->FindCodeRecord(QStringLiteral("CSAType"), QString::number(FCSAType),
                                         record);
    ReportFailed(QStringLiteral("Identical Source and Target CSA-Type (") + record.Caption +
                     QLatin1Char(')'),
                 detail);
    return nullptr;
  }
  TCSATypeBundle* source = FOwner ? FOwner->BundleByCSAType(ASrcCSAType) : nullptr;
  if (!source)
    ReportFailed(QStringLiteral("Invalid Source CSA-Type: ") + QString::number(ASrcCSAType),
                 detail);
  return source;
}

// Derives this adjustment from another one: prices and the default type are converted at the top
// frequency, nominal values follow as their product, and CalcDevelopFrequency fills the rest.
void TCSATypeBundle::CalcFromCSAType(int ASrcCSAType, const TTimeSpan* ATimeSpan) {
  TCSATypeBundle* source =
      CheckSource(ASrcCSAType, ATimeSpan,
                  QStringLiteral("Unassigned TimeSpan in TCSATypeBundle.CalcFromCSAType"));
  if (!source) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  const int defType = settings.FDefSeriesType;
  const int top = settings.FTopFrequency;
  // The conversion runs on levels where the settings allow a factor on them, and on the index
  // otherwise. Source and target are fetched in the same kind.
  const int defKind =
      settings.SeriesTypeHasAbsCSAFactor(defType) ? DisplayTypeAbs : DisplayTypeIndex;
  TSeries* target = SeriesOf(this, defType, defKind, top);
  TSeries* sourceSeries = SeriesOf(source, defType, defKind, top);
  if (settings.FTimeDataType == 1) {
    const int priceKind =
        settings.SeriesTypeHasAbsCSAFactor(SeriesTypePrice) ? DisplayTypeAbs : DisplayTypeIndex;
    if (TSeries* targetPrice = SeriesOf(this, SeriesTypePrice, priceKind, top))
      targetPrice->CalcFromCSAType(SeriesOf(source, SeriesTypePrice, priceKind, top), ATimeSpan);
  }
  if (target) {
    target->CalcFromCSAType(sourceSeries, ATimeSpan);
    TSeries* abs = SeriesOf(this, defType, DisplayTypeAbs, top);
    TSeries* sourceAbs = SeriesOf(source, defType, DisplayTypeAbs, top);
    // After a conversion of the index the levels are still the old ones and have to follow. If the
    // conversion worked on levels, there is nothing to rescale.
    if (target->DisplayType() == DisplayTypeIndex && abs && sourceAbs && sourceSeries) {
      // Levels of the target type = source levels x target index / source index, computed whole
      // before the assignment so that a missing source level cannot rescale an old level.
      const bool ignoreNA = settings.FIgnoreNACalc;
      TCells a = CellsOf(abs);
      const TCellView s = ViewOf(sourceAbs), ti = ViewOf(target), si = ViewOf(sourceSeries);
      const int last = SpanLast(ATimeSpan, top, abs);
      for (int t = SpanFirst(ATimeSpan, top); t <= last; ++t) {
        const bool ok = s.Ok(t) && ti.Ok(t) && si.Ok(t) && si.At(t) != 0;
        // A source level of 200, with a target index of 1.1 and a source index of 1, becomes a
        // target level of 220.
        a.Assign(t, ok ? s.At(t) * ti.At(t) / si.At(t) : 0, ok, ignoreNA);
      }
    }
  }
  if (settings.FTimeDataType == 1) {
    // Needs the converted prices and volumes from above, and comes before the development, which
    // starts from the nominal values of the top frequency.
    CalcNominal(top, ATimeSpan);
    // Developing the frequencies computes this index again once the yearly levels are aggregated.
    // It is needed here only where something reads it before: plain volumes from indices, or
    // ignore-NA, under which a cell may keep the value made here.
    if (settings.FIgnoreNACalc || (FOwner->PAMethod() == 1 && !settings.FAbsoluteVol))
      FValNom->CalcIndexFromAbs(top, ATimeSpan);
  }
  CalcDevelopFrequency(top, ATimeSpan);
}

// Derives this adjustment by the growth over the previous year: the source's year-on-year rates or
// differences are taken over, and the target grows by them from its own values of a year earlier.
// Without those earlier values no cell can be computed.
void TCSATypeBundle::CalcFromCSATypeViaPrevYear(int ASrcCSAType, const TTimeSpan* ATimeSpan,
                                                int AFrequency, bool AUseDiff) {
  TCSATypeBundle* source =
      CheckSource(ASrcCSAType, ATimeSpan,
                  QStringLiteral("Unassigned TimeSpan in TCSATypeBundle.CalcFromCSAType"));
  if (!source) return;
  const TTimeDataSettings& settings = FOwner->Settings();
  const int defType = settings.FDefSeriesType;
  // Differences are possible only where the default type has absolute levels. Otherwise the rates
  // are used, even if the caller has asked for differences.
  const bool useDiff = AUseDiff && settings.AbsoluteDef();
  const int defKind = useDiff ? DisplayTypeDiffYear : DisplayTypeRateYear;
  TSeries* target = SeriesOf(this, defType, defKind, AFrequency);
  TSeries* sourceSeries = SeriesOf(source, defType, defKind, AFrequency);
  if (!target || !sourceSeries) {
    ReportFailed(QStringLiteral("Default series not found (Src and/or Dst)."),
                 QStringLiteral("Method: TCSATypeBundle.CalcFromCSATypeViaPrevYear"));
    return;
  }
  // The two ways run in opposite directions. Differences build the levels, from which the index
  // follows; rates build the index, from which the levels follow. The second call of each pair
  // reads what the first has just written.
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
  // The growth series has to be in place before derive runs, as the levels or the index are built
  // from it.
  target->CalcEquate(sourceSeries, ATimeSpan);
  if (TSeriesTypeBundle* bundle = ValDef()) derive(bundle, useDiff);
  if (settings.FTimeDataType == 1) {
    // The nominal values are the product of the volumes and prices derived above, and their index
    // needs those new levels.
    CalcNominal(AFrequency, ATimeSpan);
    FValNom->CalcIndexFromAbs(AFrequency, ATimeSpan);
  }
  CalcDevelopFrequency(AFrequency, ATimeSpan);
}

// ---- TFrequencyList ----

void TFrequencyList::AddFrequency(int AFrequency) {
  // Keeps each frequency once. The list is searched by number, while its entries are texts.
  for (qsizetype i = 0; i < Count(); ++i)
    if (GetID(i) == AFrequency) return;
  InsertSorted(*this, QString::number(AFrequency));
}

// Years are always in the list, even without a package or with no visible series, so it never
// comes out empty.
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

// Returns -1 for an entry that is no number.
int TFrequencyList::GetID(qsizetype AIndex) const {
  const QString text = SafeStrings(AIndex);
  // Frequencies are single digits, read without the general number parsing (a look-up per series
  // added).
  if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9') return text[0].unicode() - u'0';
  bool ok = false;
  const int id = text.toInt(&ok);
  return ok ? id : -1;
}

int TFrequencyList::TopID() const {
  // The entries are sorted, so the last one is the highest frequency. An empty list gives -1.
  return Count() == 0 ? -1 : GetID(Count() - 1);
}

// ---- TPeriodList ----

void TPeriodList::AddPeriodByCell(const TSeriesCell& ACell) {
  // The label made from the cell is the key of the list. Removing and searching use the same
  // label, so the three methods have to keep to one format.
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

TSeriesPackage::TSeriesPackage(TSeriesPackageList* AOwner, TTimeAxis* AAxis)
    : FOwner(AOwner), FAxis(AAxis) {
  // The package owns its series: deleting an entry frees the series. UnregisterSeries switches
  // this off for a moment to hand one back.
  SetOwnsObjects(true);
  // Each bundle files the package's series as soon as it is made. The package is still empty here,
  // so the bundles start without series and are filled by Build.
  FBundleUA = new TCSATypeBundle(this, CSATypeUnadjusted);
  FBundleSA = new TCSATypeBundle(this, CSATypeSeasonal);
  FBundleCA = new TCSATypeBundle(this, CSATypeCalendar);
  FBundleCSA = new TCSATypeBundle(this, CSATypeFull);
}

TSeriesPackage::~TSeriesPackage() {
  // The bundles are deleted and set to null before Clear, which rebuilds every bundle that it
  // still finds.
  for (TCSATypeBundle** bundle : {&FBundleUA, &FBundleSA, &FBundleCA, &FBundleCSA}) {
    delete *bundle;
    *bundle = nullptr;
  }
  Clear();
}

TSeries* TSeriesPackage::Series(qsizetype AIndex) const {
  // The cast is not checked, so nothing but TSeries may be added to this list.
  return static_cast<TSeries*>(SafeObjects(AIndex));
}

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

ITimeDataHost* TSeriesPackage::TimeData() const {
  return FOwner ? FOwner->TimeData() : nullptr;
}

TTimeAxis* TSeriesPackage::TimeAxis() const {
  const ITimeDataHost* host = TimeData();
  // The host's axis takes precedence. FAxis serves only a package that stands alone, outside a
  // list with a host.
  return host ? host->TimeAxis() : FAxis;
}

// Returns a reference, not a copy, so changed settings of the host are seen at once. Without a
// host the defaults apply.
const TTimeDataSettings& TSeriesPackage::Settings() const {
  const ITimeDataHost* host = TimeData();
  return host ? host->TimeDataSettings() : DefaultSettings;
}

int TSeriesPackage::MaxObservationsPerSeries() const {
  int result = 0;
  for (qsizetype i = 0; i < Count(); ++i)
    result = std::max(result, Series(i)->Count());
  return result;
}

int TSeriesPackage::MaxVisibleObservationsPerSeries() const {
  int result = 0;
  for (qsizetype i = 0; i < Count(); ++i)
    if (Series(i)->Visible()) result = std::max(result, Series(i)->Count());
  return result;
}

// Gives 0, the code for years, when no series is visible.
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

// The position in the list serves as the index of the project. It is -1 without a list.
int TSeriesPackage::ProjectIndex() const {
  return FOwner ? int(FOwner->IndexOf(this)) : -1;
}

// Inside a list the switch is shared by all packages; the package's own flag counts only when it
// stands alone. The setter follows the same rule.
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
  // The factor shortcuts point to series in this package and have to go before the series are
  // freed.
  for (TSeries** factor :
       {&FSAFactorPrc, &FSAFactorVol, &FSAFactorDef, &FCAFactorVol, &FCAFactorDef})
    *factor = nullptr;
  // What was put off goes with the series, uncomputed.
  for (qsizetype i = 0; i < Count(); ++i)
    Series(i)->DropDeferred();
  TReportingStringList::Clear();
  // The bundles must not keep the freed series.
  for (TCSATypeBundle* bundle : {FBundleUA, FBundleSA, FBundleCA, FBundleCSA})
    if (bundle) bundle->Build();
  FFrequencies.Clear();
}

// Called as the last step of adding or removing, so that a handler finds the frequencies and
// entries already up to date.
void TSeriesPackage::PackageChanged() {
  if (OnPackageChanged) OnPackageChanged(this);
}

void TSeriesPackage::EditedByUser() const {
  // Only a data item's series go into the project file. Asked for each series a load reads: the
  // casts are kept per class.
  const auto* timeData = FOwner ? CachedCast<const TTimeData>(FOwner->TimeData()) : nullptr;
  // Packages without a list, or whose agent is no data item, are not part of a project file, so
  // typing into them leaves the project unmarked.
  if (!timeData || !CachedCast<const IDataItemAgent>(timeData->Agent())) return;
  const IProjectManager* projects = Services().ProjectManager;
  if (IProjectAgent* project = projects ? projects->ProjectAgent(ProjectIndex()) : nullptr)
    project->SeriesValuesEdited();
}

// The span that limits what is saved. Null means that there is no limit, either because the
// package is not part of a project or because the project has no span.
const TTimeSpan* TSeriesPackage::SavedSpan() const {
  const auto* timeData = FOwner ? dynamic_cast<const TTimeData*>(FOwner->TimeData()) : nullptr;
  if (!timeData || !dynamic_cast<const IDataItemAgent*>(timeData->Agent())) return nullptr;
  const IProjectManager* projects = Services().ProjectManager;
  const IProjectAgent* project = projects ? projects->ProjectAgent(ProjectIndex()) : nullptr;
  return project ? project->GetTotalSpan() : nullptr;
}

bool TSeriesPackage::SavesCell(const TSeriesCell& ACell) const {
  const TTimeSpan* span = SavedSpan();
  // Without a span, or for a cell that refers to nothing, the answer is true. Otherwise the cell's
  // period has to lie in the project's span.
  return !span || !ACell || span->Contains(ACell.Series()->Frequency(), ACell.TimeIndex());
}

namespace {
QString TypedKey(const TSeries* ASeries) {
  return TSeries::ComposeKey(ASeries->SeriesType(), ASeries->DisplayType(), ASeries->Frequency(),
                             ASeries->CSAType());
}
} // namespace

// Remembers which kinds of series hold values typed by the user, by key and not by pointer, so the
// set stays usable when a series is freed.
void TSeriesPackage::ValuesTyped(const TSeries* ASeries) {
  if (ASeries) FTypedKeys.insert(TypedKey(ASeries));
}

// The counterpart of ValuesTyped: the mark of one series is removed, or with null all marks, as
// its values no longer come from typing.
void TSeriesPackage::DerivedFrom(const TSeries* ASeries) {
  if (ASeries)
    FTypedKeys.remove(TypedKey(ASeries));
  else
    FTypedKeys.clear();
}

void TSeriesPackage::RecordFactor(TSeries* ASeries) {
  if (ASeries->DisplayType() != DisplayTypeAdjFactor) return;
  // The default type can be volume or price as well, so one factor may be recorded twice, under
  // its own type and as the default.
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

// Takes ownership of the series and returns it for further use. The bundles do not learn of it
// here; Build files it, so a caller that adds several series runs Build once at the end.
TSeries* TSeriesPackage::AddSeries(TSeries* ASeries) {
  if (!ASeries) return nullptr;
  ASeries->SetSeriesPackage(this);
  AddObject(ASeries->Name(), ASeries);
  FFrequencies.AddFrequency(ASeries->Frequency());
  RecordFactor(ASeries);
  PackageChanged();
  return ASeries;
}

// Enters a series without setting its package and without recording it as a factor, unlike
// AddSeries.
void TSeriesPackage::RegisterSeries(TSeries* ASeries) {
  if (!ASeries) return;
  AddObject(ASeries->Name(), ASeries);
  FFrequencies.AddFrequency(ASeries->Frequency());
  PackageChanged();
}

// Clears every pointer to the series outside the list itself. It has to come before the deletion,
// and it leaves the list entry alone.
void TSeriesPackage::DropSeries(TSeries* ASeries) {
  for (TSeries** factor :
       {&FSAFactorPrc, &FSAFactorVol, &FSAFactorDef, &FCAFactorVol, &FCAFactorDef})
    if (*factor == ASeries) *factor = nullptr;
  for (TCSATypeBundle* bundle : {FBundleUA, FBundleSA, FBundleCA, FBundleCSA})
    if (bundle) bundle->Forget(ASeries);
}

void TSeriesPackage::UnregisterSeries(TSeries* ASeries) {
  const qsizetype index = IndexOfObject(ASeries);
  if (index < 0) return;
  DropSeries(ASeries);
  // Ownership is off only for this one deletion, so the entry goes but the series lives on and
  // belongs to the caller. It has to be switched on again, or the package would no longer free its
  // other series.
  SetOwnsObjects(false);
  Delete(index);
  SetOwnsObjects(true);
  UpdateAutoNames();
  // Rebuilt from the remaining series, because the removed one may have been the last of its
  // frequency.
  BuildFrequencies();
  PackageChanged();
}

// Like UnregisterSeries, but the package still owns the entry, so the series is freed and the
// caller's pointer must not be used afterwards.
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
  for (TCSATypeBundle* bundle : {FBundleUA, FBundleSA, FBundleCA, FBundleCSA})
    bundle->Build();
  // The series are in place: the room kept for more of them goes back.
  FCells.Trim();
  Squeeze();
}

void TSeriesPackage::CreateCSASeries(const QString& AItemID, int ASeriesTypeID, int ADisplayTypeID,
                                     const QString& ASubItemID) {
  const int top = Settings().FTopFrequency;
  // Only volumes and prices carry the price adjustment method. Nominal series get 0, which
  // ChangePAMethod takes as a sign to leave them alone.
  const int priceMethod =
      ASeriesTypeID == SeriesTypeVolume || ASeriesTypeID == SeriesTypePrice ? FPAMethod : 0;
  // Makes one series for each adjustment and frequency up to the top one. For levels with months
  // on top this gives 4 unadjusted, 4 calendar, 3 seasonal and 3 full series, 14 in all.
  for (int c = CSATypeUnadjusted; c <= CSATypeFull; ++c) {
    const bool seasonal = c == CSATypeSeasonal || c == CSATypeFull;
    const bool calendar = c == CSATypeCalendar || c == CSATypeFull;
    for (int f = FrequencyYear; f <= top; ++f) {
      // Yearly series are left out where they would repeat another: annualised and year-on-year
      // kinds equal the plain ones, and years with a seasonal part are those of the adjustment
      // beneath, as Belongs and FetchSeries expect.
      if (f == FrequencyYear &&
          (ADisplayTypeID == DisplayTypeRateAnn || ADisplayTypeID == DisplayTypeRateYear ||
           ADisplayTypeID == DisplayTypeDiffYear || seasonal))
        continue;
      if (f == FrequencyHalfYear && ADisplayTypeID == DisplayTypeRateAnn) continue;
      auto* series =
          new TSeries(this, AItemID, ASubItemID, ASeriesTypeID, ADisplayTypeID, f, FBaseYear,
                      priceMethod, seasonal ? FCSAMethod : 0, calendar ? FCSAMethod : 0);
      AddSeries(series);
      series->UpdateName();
    }
  }
}

void TSeriesPackage::CreateCSAFactors(const QString& AItemID, int ACSAType, int ASeriesType) {
  const TTimeDataSettings& settings = Settings();
  const int top = settings.FTopFrequency;
  // An existing factor is used again, so a repeated call resets its values and makes no second
  // series.
  TSeries* factor = FetchSeries(ACSAType, ASeriesType, DisplayTypeAdjFactor, top, QString());
  if (!factor) {
    const int priceMethod =
        ASeriesType == SeriesTypeVolume || ASeriesType == SeriesTypePrice ? FPAMethod : 0;
    factor =
        AddSeries(new TSeries(this, AItemID, QString(), ASeriesType, DisplayTypeAdjFactor, top,
                              FBaseYear, priceMethod, ACSAType == CSATypeSeasonal ? FCSAMethod : 0,
                              ACSAType == CSATypeCalendar ? FCSAMethod : 0));
  }
  factor->UpdateName();
  // The factor starts with the value that changes nothing: 0 where it is added, 1 where it is
  // multiplied.
  if (ACSAType == CSATypeSeasonal) {
    if (ASeriesType == SeriesTypeVolume)
      factor->PasteConstantValue(settings.FAdditiveSAVol ? 0 : 1);
    if (ASeriesType == SeriesTypePrice) factor->PasteConstantValue(settings.FAdditiveSAPrc ? 0 : 1);
  } else if (ACSAType == CSATypeCalendar) {
    factor->PasteConstantValue(settings.FAdditiveCAVol ? 0 : 1);
  }
}

// Searches the series in list order and returns the first that fits, or null. An empty ARefItemID
// puts no condition on the item.
TSeries* TSeriesPackage::FetchSeries(int ACSAType, int ASeriesType, int ADisplayType,
                                     int AFrequency, const QString& ARefItemID) const {
  for (qsizetype i = 0; i < Count(); ++i) {
    TSeries* series = Series(i);
    if (!series || series->Frequency() != AFrequency || series->SeriesType() != ASeriesType)
      continue;
    if (!ARefItemID.isEmpty() && series->RefItemID() != ARefItemID) continue;
    const int displayType = series->DisplayType();
    const int csaType = series->CSAType();
    // Years are matched more loosely, since some yearly series are not made. A request for an
    // annualised or year-on-year rate also accepts the plain rate, a seasonal one the unadjusted
    // years, and a full one the calendar years.
    if (AFrequency == FrequencyYear) {
      const bool displayMatches =
          displayType == ADisplayType ||
          (displayType == DisplayTypeRate &&
           (ADisplayType == DisplayTypeRateAnn || ADisplayType == DisplayTypeRateYear));
      const bool csaMatches = csaType == ACSAType ||
                              (ACSAType == CSATypeSeasonal && csaType == CSATypeUnadjusted) ||
                              (ACSAType == CSATypeFull && csaType == CSATypeCalendar);
      if (displayMatches && csaMatches) return series;
    } else if (displayType == ADisplayType && csaType == ACSAType) {
      return series;
    }
  }
  return nullptr;
}

TSeries* TSeriesPackage::FetchSeriesByKey(const QString& AKey, const QString& ARefItemID) const {
  return FetchSeries(TSeries::KeyToCSAType(AKey), TSeries::KeyToSeriesType(AKey),
                     TSeries::KeyToDisplayType(AKey), TSeries::KeyToFrequency(AKey), ARefItemID);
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
  for (qsizetype i = 0; i < Count(); ++i)
    Series(i)->UpdateName();
}

void TSeriesPackage::UpdateAutoNames() {
  for (qsizetype i = 0; i < Count(); ++i)
    Series(i)->UpdateAutoName();
}

void TSeriesPackage::BuildFrequencies() {
  FFrequencies.Clear();
  for (qsizetype i = 0; i < Count(); ++i)
    FFrequencies.AddFrequency(Series(i)->Frequency());
}

QString TSeriesPackage::AssignProject(const TProjectSettings& AProject) {
  // A refused base year does not stop the two method changes. The text tells the caller that only
  // the base year has stayed.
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
    // Worked out before the two setters run, as they replace the numbers that are compared here.
    const bool cleared = (series->CAID() != 0 && series->CAID() != AMethodID) ||
                         (series->SAID() != 0 && series->SAID() != AMethodID);
    // A number of 0 means that the series is not adjusted this way, and it stays 0. Only series
    // that already carry a method get the new one.
    if (series->CAID() != 0) series->SetCAID(AMethodID);
    if (series->SAID() != 0) series->SetSAID(AMethodID);
    // The values typed into it went with the method: none is left for its lines to follow.
    if (cleared) DerivedFrom(series);
  }
}

void TSeriesPackage::ChangePAMethod(int AMethodID) {
  if (AMethodID == FPAMethod) return;
  FPAMethod = AMethodID;
  for (qsizetype i = 0; i < Count(); ++i) {
    TSeries* series = Series(i);
    // A series without price adjustment, or one that already has the method, keeps its values and
    // its typed marks.
    if (series->PAID() == 0 || series->PAID() == AMethodID) continue;
    series->SetPAID(AMethodID);
    // The values typed into it went with the method: none is left for its lines to follow.
    DerivedFrom(series);
  }
}

// Answers beforehand whether ChangeCSAMethod would cost any values, without changing anything. Its
// condition has to stay the same as the one there.
bool TSeriesPackage::ClearedByCSAMethod(int AMethodID) const {
  if (AMethodID == FCSAMethod) return false;
  for (qsizetype i = 0; i < Count(); ++i) {
    const TSeries* series = Series(i);
    const bool changes = (series->CAID() != 0 && series->CAID() != AMethodID) ||
                         (series->SAID() != 0 && series->SAID() != AMethodID);
    if (changes && series->CellView().AnyValid()) return true;
  }
  return false;
}

bool TSeriesPackage::ClearedByPAMethod(int AMethodID) const {
  if (AMethodID == FPAMethod) return false;
  for (qsizetype i = 0; i < Count(); ++i) {
    // The same test as in ChangePAMethod, narrowed to series that hold a valid cell, as clearing
    // an empty one loses nothing.
    const TSeries* series = Series(i);
    if (series->PAID() != 0 && series->PAID() != AMethodID && series->CellView().AnyValid())
      return true;
  }
  return false;
}

// Moves the base year of the package and of all its series. An empty text means success or no
// change; otherwise the text gives the reason and nothing has been altered.
QString TSeriesPackage::Rebase(int ABaseYear) {
  if (ABaseYear == FBaseYear) return QString();
  const TTimeAxis* axis = TimeAxis();
  const TTimeSpan* total = axis ? axis->TotalSpan() : nullptr;
  // The indices need every period of the base year for their mean, so a year that is only partly
  // inside the total span is refused. Without a span there is nothing to check against.
  if (total && !total->FullyContainsYear(ABaseYear))
    return QStringLiteral("New base year is not fully included in total TimeSpan (") +
           total->Text() + QStringLiteral("). Old base year ") + QString::number(FBaseYear) +
           QStringLiteral(" remains unchanged.");
  FBaseYear = ABaseYear;
  for (qsizetype i = 0; i < Count(); ++i)
    Series(i)->Rebase(ABaseYear, total);
  return QString();
}

void TSeriesPackage::Invalidate(const TTimeSpan* ATimeSpan) {
  for (qsizetype i = 0; i < Count(); ++i)
    Series(i)->Invalidate(ATimeSpan);
}

void TSeriesPackage::InverseInvalidate(const TTimeSpan* ATimeSpan) {
  for (qsizetype i = 0; i < Count(); ++i)
    Series(i)->InverseInvalidate(ATimeSpan);
}

void TSeriesPackage::AdjustTimeSpan(const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) return;
  // The moved cells of all series go to one new block.
  std::size_t words = 0;
  // First adds up the room that all series need in the new span, counting a negative length as 0.
  // Reserving it in one step has to come before the cells are moved.
  for (qsizetype i = 0; i < Count(); ++i) {
    const int frequency = Series(i)->Frequency();
    if (frequency >= FrequencyYear && frequency <= FrequencyMonth)
      words += TCellStore::WordsFor(std::max(ATimeSpan->Count(frequency), 0));
  }
  FCells.Reserve(words, words);
  for (qsizetype i = 0; i < Count(); ++i)
    Series(i)->AdjustTimeSpan(ATimeSpan);
}

void TSeriesPackage::UnloadProject(int AProjectID) {
  for (qsizetype i = 0; i < Count(); ++i)
    Series(i)->UnloadProject(AProjectID);
}

// ---- TSeriesPackageList ----

TSeriesPackageList::TSeriesPackageList(ITimeDataHost* AOwner)
    : TReportingObjectList(true), FOwner(AOwner) {}

// The new package gets no axis of its own: inside a list it takes axis and settings from the host.
// Its handlers are set after it has joined the list.
TSeriesPackage* TSeriesPackageList::AddPackage() {
  auto* package = new TSeriesPackage(this);
  Add(package);
  package->OnPackageChanged = OnChanged;
  package->OnCellTextValueChanged = OnCellTextValueChanged;
  return package;
}

// An index outside the list is ignored. The packages behind the removed one move up, and their
// ProjectIndex changes with them.
void TSeriesPackageList::RemovePackage(qsizetype APackageIndex) {
  if (IsValidIndex(APackageIndex)) Delete(APackageIndex);
}

void TSeriesPackageList::AdjustTimeSpan(const TTimeSpan* ATimeSpan) {
  for (qsizetype i = 0; i < Count(); ++i)
    Packages(i)->AdjustTimeSpan(ATimeSpan);
}

void TSeriesPackageList::UpdateSeriesNames() {
  for (qsizetype i = 0; i < Count(); ++i)
    Packages(i)->UpdateSeriesNames();
}
