#include "analysis/equations/vqn_ChainLink.h"

#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/vqn_Services.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace {

// A cell value that may be missing: a missing operand, or a zero divisor, gives a missing result.
struct TNumber {
  double Value{0};
  bool Valid{false};
};

TNumber Known(double AValue) {
  return {AValue, true};
}
TNumber operator+(TNumber A, TNumber B) {
  return {A.Value + B.Value, A.Valid && B.Valid};
}
TNumber operator-(TNumber A, TNumber B) {
  return {A.Value - B.Value, A.Valid && B.Valid};
}
TNumber operator*(TNumber A, TNumber B) {
  return {A.Value * B.Value, A.Valid && B.Valid};
}
TNumber operator/(TNumber A, TNumber B) {
  const bool valid = A.Valid && B.Valid && B.Value != 0;
  return {valid ? A.Value / B.Value : 0, valid};
}

// Inline: the sums over the terms read every cell through it.
inline TNumber At(const TCellView& ACells, int t) {
  return ACells.Ok(t) ? Known(ACells.At(t)) : TNumber();
}

TSeries* SeriesOf(const TCSATypeBundle* ABundle, int ASeriesType, int ADisplayType,
                  int AFrequency) {
  const TSeriesTypeBundle* types = ABundle ? ABundle->BySeriesType(ASeriesType) : nullptr;
  const TDisplayTypeBundle* displays = types ? types->FindDisplayType(ADisplayType) : nullptr;
  return displays ? displays->ByFrequency(AFrequency) : nullptr;
}

// The series of one item at one frequency, and its yearly ones. A series that is missing reads as
// missing values.
struct TItem {
  TItem(const TCSATypeBundle* ABundle, int AFrequency)
      : N(SeriesOf(ABundle, SeriesTypeNominal, DisplayTypeAbs, AFrequency)),
        Q(SeriesOf(ABundle, SeriesTypeVolume, DisplayTypeAbs, AFrequency)),
        I(SeriesOf(ABundle, SeriesTypeVolume, DisplayTypeIndex, AFrequency)),
        P(SeriesOf(ABundle, SeriesTypePrice, DisplayTypeIndex, AFrequency)),
        NY(SeriesOf(ABundle, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear)),
        IY(SeriesOf(ABundle, SeriesTypeVolume, DisplayTypeIndex, FrequencyYear)) {}
  // The series that the computation writes are there.
  bool Writable() const { return Q && I && P; }

  TSeries* N;
  TSeries* Q;
  TSeries* I;
  TSeries* P;
  TSeries* NY;
  TSeries* IY;
};

// The cell assignment of the model: with the ignore-NA flag of the item's time data on, a missing
// result leaves the cell as it was.
class TWriter {
public:
  TWriter(TSeries* ASeries, bool AIgnoreNA) : FCells(ASeries->CellArrays()), FIgnoreNA(AIgnoreNA) {}
  void Put(int t, TNumber AValue) { FCells.Assign(t, AValue.Value, AValue.Valid, FIgnoreNA); }
  TNumber operator[](int t) const { return At(FCells, t); }

private:
  TCellArrays FCells;
  bool FIgnoreNA;
};

bool IgnoreNA(const TCSATypeBundle* ABundle) {
  const TSeriesPackage* package = ABundle->SeriesPackage();
  return package && package->Settings().FIgnoreNACalc;
}

// What one frequency of a run works on: the span's periods in the written series and the year of
// each, as a time index of the yearly series.
struct TPeriods {
  TPeriods(const TTimeAxis* AAxis, const TTimeSpan* ASpan, const TSeries* AWritten, int AFrequency,
           int ABaseYear)
      : Frequency(AFrequency), PerYear(FrequencyFactor(AFrequency)),
        First(std::max(ASpan->BegIndex(AFrequency), 0)),
        Last(std::min(ASpan->EndIndex(AFrequency), AWritten->Count() - 1)),
        BaseYear(AAxis->YearToTimeIndex(ABaseYear, FrequencyYear)),
        BaseFirst(AAxis->YearToTimeIndex(ABaseYear, AFrequency)) {
    for (int t = First; t <= Last; ++t) {
      int year = 0, month = 0;
      AWritten->CellYearMonth(t, year, month);
      Year.push_back(AAxis->YearToTimeIndex(year, FrequencyYear));
    }
    YearEnd.resize(Year.size());
    for (std::size_t i = Year.size(); i-- > 0;)
      YearEnd[i] = i + 1 < Year.size() && Year[i + 1] == Year[i] ? YearEnd[i + 1] : First + int(i);
  }
  // The year of period t, as a yearly time index.
  int YearOf(int t) const { return Year[std::size_t(t - First)]; }
  // The last period of the span in t's year.
  int YearEndOf(int t) const { return YearEnd[std::size_t(t - First)]; }

  int Frequency;
  int PerYear;
  int First;
  int Last;
  int BaseYear;
  int BaseFirst;
  std::vector<int> Year;
  std::vector<int> YearEnd;
};

// The series of one term that a run reads, looked up once per run: its volumes at each frequency,
// its yearly nominal values and prices (the series types of TCSATypeBundle::ValVol, ValNom and
// ValPrc, in that order).
constexpr int TermDisplayTypes[3] = {DisplayTypeAbs, DisplayTypeAbs, DisplayTypeIndex};
struct TTermSeries {
  const TCSATypeBundle* Bundle{nullptr};
  double Sign{1};
  const TSeries* Q[FrequencyMonth + 1]{};
  const TSeries* NY{nullptr};
  const TSeries* PY{nullptr};
};

// The cells of one term that a sum over the terms reads at one frequency: the volumes and, by the
// sum, the yearly nominal values or prices.
struct TTermCells {
  TCellView Q;
  TCellView X;
  double Sign{1};
};

// Sums over the terms for the periods from First to Last, each with whether every term's part of
// it was there. Without terms every sum is a known 0.
class TSums {
public:
  void Reset(int AFirst, int ALast) {
    FFirst = AFirst;
    const std::size_t count = std::size_t(std::max(ALast - AFirst + 1, 0));
    FValues.assign(count, 0.0);
    FValid.assign(count, 1);
  }
  TNumber operator()(int t) const {
    return {FValues[std::size_t(t - FFirst)], FValid[std::size_t(t - FFirst)] != 0};
  }
  // The sums from period AFirst on.
  double* From(int AFirst) { return FValues.data() + (AFirst - FFirst); }
  void Miss(int t) { FValid[std::size_t(t - FFirst)] = 0; }
  void Add(int t, double AValue) { FValues[std::size_t(t - FFirst)] += AValue; }
  void Divide(int t, double AValue) { FValues[std::size_t(t - FFirst)] /= AValue; }

private:
  int FFirst{0};
  std::vector<double> FValues;
  std::vector<unsigned char> FValid;
};

// Asks the memory for the line at AAddress. The empty statement keeps the compiler from dropping
// a loop that does nothing but ask: such a loop has no effect it can see.
inline void PrefetchLine(const void* AAddress) {
  __builtin_prefetch(AAddress);
  asm volatile("" : : "r"(AAddress));
}

// Asks the memory for the cells from AFirst to ALast of a view, values and validity words.
void PrefetchCells(const TCellView& ACells, int AFirst, int ALast) {
  AFirst = std::max(AFirst, 0);
  ALast = std::min(ALast, ACells.N - 1);
  if (!ACells.V || AFirst > ALast) return;
  constexpr int PerLine = 64 / sizeof(double);
  // Four lines a round: the loop's own steps are most of what asking costs.
  const double* at = ACells.V + AFirst;
  const double* const last = ACells.V + ALast;
  for (; at + 3 * PerLine <= last; at += 4 * PerLine) {
    PrefetchLine(at);
    PrefetchLine(at + PerLine);
    PrefetchLine(at + 2 * PerLine);
    PrefetchLine(at + 3 * PerLine);
  }
  for (; at <= last; at += PerLine)
    PrefetchLine(at);
  PrefetchLine(last);
  // The validity words of a range take a line or two.
  PrefetchLine(ACells.K + (AFirst >> 6));
  PrefetchLine(ACells.K + (ALast >> 6));
}

// Adds one term's part to the sums from AFirst to ALast. The parts of a term are checked as one
// block and added in one plain pass; the periods at either end where a part is missing (the years
// before the data, the last year without a next) are taken off first, and only a term with a gap
// inside is done cell by cell. APart tells whether a term's part at t is there (Ok), whether all
// are from a to b (AllOk), and gives one part (At) or adds those from a to b to the sums from a on
// (AddAll, to a second array of sums as well when Two). AAlso, when given, are sums over the same
// periods that take the same parts: each part is computed once for both.
template <class TPart>
void AddTerm(const TTermCells& ATerm, TSums& ASums, TSums* AAlso, int AFirst, int ALast,
             const TPart& APart) {
  const auto miss = [&](int t) {
    ASums.Miss(t);
    if (AAlso) AAlso->Miss(t);
  };
  int a = AFirst, b = ALast;
  for (; a <= b && !APart.Ok(ATerm, a); ++a)
    miss(a);
  for (; b >= a && !APart.Ok(ATerm, b); --b)
    miss(b);
  if (APart.AllOk(ATerm, a, b)) {
    if (AAlso)
      APart.template AddAll<true>(ATerm, a, b, ASums.From(a), AAlso->From(a));
    else
      APart.template AddAll<false>(ATerm, a, b, ASums.From(a), nullptr);
    return;
  }
  for (int t = a; t <= b; ++t)
    if (APart.Ok(ATerm, t)) {
      const double part = APart.At(ATerm, t);
      ASums.Add(t, part);
      if (AAlso) AAlso->Add(t, part);
    } else {
      miss(t);
    }
}

// Four doubles in vector operations (each lane rounds as the single operation does): one register
// where the processor has wide ones, two otherwise. Only used inline, so no call passes one (the
// compiler's note on how calls would pass them does not apply up to the end of the file).
using TQuad = double __attribute__((vector_size(32)));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
[[gnu::always_inline]] inline TQuad LoadQuad(const double* AFrom) {
  TQuad quad;
  std::memcpy(&quad, AFrom, sizeof quad);
  return quad;
}
[[gnu::always_inline]] inline void StoreQuad(double* ATo, TQuad AQuad) {
  std::memcpy(ATo, &AQuad, sizeof AQuad);
}

// No value from AFirst to ALast is 0; all are looked at, without a branch per value.
bool ChainNoZero(const TCellView& ACells, int AFirst, int ALast) {
  using TQuadMask = long long __attribute__((vector_size(32)));
  TQuadMask zeros{};
  int t = AFirst;
  for (; t + 3 <= ALast; t += 4)
    zeros |= LoadQuad(ACells.V + t) == 0.0;
  // The last few by the four that end at ALast, looked at again in part.
  if (t <= ALast && ALast - AFirst >= 3) {
    zeros |= LoadQuad(ACells.V + ALast - 3) == 0.0;
    t = ALast + 1;
  }
  bool zero = (zeros[0] | zeros[1] | zeros[2] | zeros[3]) != 0;
  for (; t <= ALast; ++t)
    zero |= ACells.V[t] == 0;
  return !zero;
}

// Every cell from AFirst to ALast is there and valid (true for none): TCellView::AllValid, inline
// for the checks made per term.
inline bool ChainAllValid(const TCellView& ACells, int AFirst, int ALast) {
  if (AFirst > ALast) return true;
  if (AFirst < 0 || ALast >= ACells.N) return false;
  const int first = AFirst >> 6, last = ALast >> 6;
  const std::uint64_t low = ~std::uint64_t(0) << (AFirst & 63),
                      high = ~std::uint64_t(0) >> (63 - (ALast & 63));
  const std::uint64_t* words = ACells.K;
  if (first == last) return (words[first] & (low & high)) == (low & high);
  if ((words[first] & low) != low || (words[last] & high) != high) return false;
  for (int w = first + 1; w < last; ++w)
    if (words[w] != ~std::uint64_t(0)) return false;
  return true;
}

// s_k Q_k(t).
struct TVolumePart {
  bool Ok(const TTermCells& ATerm, int t) const { return ATerm.Q.Ok(t); }
  bool AllOk(const TTermCells& ATerm, int a, int b) const { return ChainAllValid(ATerm.Q, a, b); }
  double At(const TTermCells& ATerm, int t) const { return ATerm.Sign * ATerm.Q.At(t); }
  template <bool Two>
  void AddAll(const TTermCells& ATerm, int a, int b, double* __restrict ASums,
              double* __restrict AAlso) const {
    const double sign = ATerm.Sign;
    const double* q = ATerm.Q.V + a;
    for (int i = 0; i <= b - a; ++i) {
      const double part = sign * q[i];
      ASums[i] += part;
      if constexpr (Two) AAlso[i] += part;
    }
  }
};

// The periods of one year within the span, and the year before theirs as a yearly time index.
struct TYearRun {
  int Begin;
  int End;
  int Previous;
};

// s_k Q_k(t) P^Y_k(p), p the year before t's; X holds the yearly prices.
struct TWeightedPart {
  const TPeriods& Periods;
  // The span's periods by year, and for each period the index of its year among them.
  const std::vector<TYearRun>& Years;
  const std::vector<int>& RunOf;
  int Previous(int t) const { return Periods.YearOf(t) - 1; }
  bool Ok(const TTermCells& ATerm, int t) const { return ATerm.Q.Ok(t) && ATerm.X.Ok(Previous(t)); }
  bool AllOk(const TTermCells& ATerm, int a, int b) const {
    return ChainAllValid(ATerm.Q, a, b) &&
           (a > b || ChainAllValid(ATerm.X, Previous(a), Previous(b)));
  }
  double At(const TTermCells& ATerm, int t) const {
    return ATerm.Sign * ATerm.Q.At(t) * ATerm.X.At(Previous(t));
  }
  // Year by year, each year's price taken once. The sign is 1 or -1: s Q x P is Q x s P to the
  // last bit.
  template <bool Two>
  void AddAll(const TTermCells& ATerm, int a, int b, double* __restrict ASums,
              double* __restrict AAlso) const {
    if (a > b) return;
    const double* __restrict q = ATerm.Q.V;
    const double* __restrict p = ATerm.X.V;
    const double sign = ATerm.Sign;
    // The years at either end may be cut short by a or b.
    const auto part = [&](const TYearRun& AYear) {
      const int from = std::max(AYear.Begin, a), to = std::min(AYear.End, b);
      const double price = sign * p[AYear.Previous];
      for (int t = from; t <= to; ++t) {
        const double value = q[t] * price;
        ASums[t - a] += value;
        if constexpr (Two) AAlso[t - a] += value;
      }
    };
    const int firstRun = RunOf[std::size_t(a - Periods.First)],
              lastRun = RunOf[std::size_t(b - Periods.First)];
    part(Years[std::size_t(firstRun)]);
    if (firstRun == lastRun) return;
    // The whole years in between, one after the other.
    if (firstRun + 1 < lastRun) {
      const TYearRun& from = Years[std::size_t(firstRun + 1)];
      const int years = lastRun - firstRun - 1, perYear = Periods.PerYear;
      const double* __restrict prices = p + from.Previous;
      const double* __restrict cells = q + from.Begin;
      double* __restrict sums = ASums + (from.Begin - a);
      double* __restrict also = Two ? AAlso + (from.Begin - a) : nullptr;
      if (perYear == 4) {
        // Q x (-P) is -(Q x P) and S + -(x) is S - x to the last bit: a term of sign -1 is
        // taken off, without a product by its sign per year.
        const auto wholeYears = [&](auto AMinus) {
#pragma GCC unroll 2
          for (int y = 0; y < years; ++y) {
            const TQuad value = LoadQuad(cells + 4 * y) * prices[y];
            if constexpr (AMinus) {
              StoreQuad(sums + 4 * y, LoadQuad(sums + 4 * y) - value);
              if constexpr (Two) StoreQuad(also + 4 * y, LoadQuad(also + 4 * y) - value);
            } else {
              StoreQuad(sums + 4 * y, LoadQuad(sums + 4 * y) + value);
              if constexpr (Two) StoreQuad(also + 4 * y, LoadQuad(also + 4 * y) + value);
            }
          }
        };
        if (sign == 1)
          wholeYears(std::false_type());
        else if (sign == -1)
          wholeYears(std::true_type());
        else
          for (int y = 0; y < years; ++y) {
            const TQuad value = LoadQuad(cells + 4 * y) * (sign * prices[y]);
            StoreQuad(sums + 4 * y, LoadQuad(sums + 4 * y) + value);
            if constexpr (Two) StoreQuad(also + 4 * y, LoadQuad(also + 4 * y) + value);
          }
      } else {
        for (int y = 0; y < years; ++y) {
          const double price = sign * prices[y];
          for (int i = y * perYear; i < (y + 1) * perYear; ++i) {
            const double value = cells[i] * price;
            sums[i] += value;
            if constexpr (Two) also[i] += value;
          }
        }
      }
    }
    part(Years[std::size_t(lastRun)]);
  }
};

// s_k (Q_k(t+1) / Q_k(t) - 1) N^Y_k(t); X holds the yearly nominal values. The division by the
// target's nominal value, the same for every term, is left to the caller.
struct TLinkPart {
  bool Ok(const TTermCells& ATerm, int t) const {
    return ATerm.Q.Ok(t + 1) && ATerm.Q.Ok(t) && ATerm.Q.At(t) != 0 && ATerm.X.Ok(t);
  }
  bool AllOk(const TTermCells& ATerm, int a, int b) const {
    return ChainAllValid(ATerm.Q, a, b + 1) && ChainAllValid(ATerm.X, a, b) &&
           (a > b || ChainNoZero(ATerm.Q, a, b));
  }
  double At(const TTermCells& ATerm, int t) const {
    return ATerm.Sign * (ATerm.Q.At(t + 1) / ATerm.Q.At(t) - 1) * ATerm.X.At(t);
  }
  template <bool Two>
  void AddAll(const TTermCells& ATerm, int a, int b, double* __restrict ASums,
              double* __restrict AAlso) const {
    const double sign = ATerm.Sign;
    const double* __restrict q = ATerm.Q.V + a;
    const double* __restrict n = ATerm.X.V + a;
    // (-x) y is -(x y) and S + -(z) is S - z to the last bit: a term of sign -1 is taken off.
    if (sign == 1 || sign == -1) {
      const auto all = [&](auto AMinus) {
        int i = 0;
        // Four at a time in vector operations: the divisions are most of the time.
        for (; i + 3 <= b - a; i += 4) {
          const TQuad value = (LoadQuad(q + i + 1) / LoadQuad(q + i) - 1) * LoadQuad(n + i);
          if constexpr (AMinus) {
            StoreQuad(ASums + i, LoadQuad(ASums + i) - value);
            if constexpr (Two) StoreQuad(AAlso + i, LoadQuad(AAlso + i) - value);
          } else {
            StoreQuad(ASums + i, LoadQuad(ASums + i) + value);
            if constexpr (Two) StoreQuad(AAlso + i, LoadQuad(AAlso + i) + value);
          }
        }
        for (; i <= b - a; ++i) {
          const double value = (q[i + 1] / q[i] - 1) * n[i];
          ASums[i] = AMinus ? ASums[i] - value : ASums[i] + value;
          if constexpr (Two) AAlso[i] = AMinus ? AAlso[i] - value : AAlso[i] + value;
        }
      };
      if (sign == 1)
        all(std::false_type());
      else
        all(std::true_type());
      return;
    }
    int i = 0;
    for (; i + 3 <= b - a; i += 4) {
      const TQuad value = sign * (LoadQuad(q + i + 1) / LoadQuad(q + i) - 1) * LoadQuad(n + i);
      StoreQuad(ASums + i, LoadQuad(ASums + i) + value);
      if constexpr (Two) StoreQuad(AAlso + i, LoadQuad(AAlso + i) + value);
    }
    for (; i <= b - a; ++i) {
      const double value = sign * (q[i + 1] / q[i] - 1) * n[i];
      ASums[i] += value;
      if constexpr (Two) AAlso[i] += value;
    }
  }
};

// The pass over the terms is built twice, with everything it calls: for processors with AVX2,
// whose wider registers take four doubles at once, and for all others; the loader picks one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define CHAIN_LINK_WIDE __attribute__((flatten, target_clones("avx2", "default")))
#else
#define CHAIN_LINK_WIDE
#endif

// The series of a term that the sums read, by slot: its volumes at each frequency (slots 0 to
// FrequencyMonth), its yearly nominal values and its yearly prices.
constexpr int NominalSlot = FrequencyMonth + 1;
constexpr int PriceSlot = FrequencyMonth + 2;
constexpr int SlotCount = FrequencyMonth + 3;

enum class TPartKind : unsigned char { Volume, Link, Weighted };

// One sum over the terms that a run needs: what it adds up, at which frequency, over which periods.
struct TSumJob {
  TPartKind Kind{TPartKind::Volume};
  int Frequency{0};
  int First{0};
  int Last{-1};
  const TPeriods* Periods{nullptr};
  std::vector<TYearRun> Years;
  std::vector<int> RunOf;
  TSums Sums;
  bool Ready{false};
  // The terms of this bundle are left out (a sum of another run taken in the same pass).
  const TCSATypeBundle* Skip{nullptr};
  // A sum of the same parts over the same periods, taken with this one (but for its Skip terms);
  // Led: this sum is taken with the one whose partner it is.
  TSumJob* Partner{nullptr};
  bool Led{false};
  // The partner's sum has been taken apart from this one's (at its first skipped term).
  bool Forked{false};
  int QSlot() const { return Frequency; }
  int XSlot() const {
    return Kind == TPartKind::Link ? NominalSlot : Kind == TPartKind::Weighted ? PriceSlot : -1;
  }
};

// The look-ups of one term's series on the way: series types, then display types.
struct TLevels {
  const TSeriesTypeBundle* Types[3];
  const TDisplayTypeBundle* Displays[3];
};

// The arrays a run works in. A run over thousands of terms would otherwise take fresh pages for
// them, and clear them, each time.
struct TChainWork {
  std::vector<TTermSeries> Terms;
  std::vector<TCellView> Views;
  std::vector<TSumJob> Jobs;
  std::vector<TSumJob*> Taken;
  TSums Sums;
};

// The arrays of the runs that ended on this thread, for the next; runs alive together (both
// directions over one reading of the terms) each take their own.
std::vector<TChainWork>& SpareWork() {
  thread_local std::vector<TChainWork> spare;
  return spare;
}

TChainWork TakeSpareWork() {
  std::vector<TChainWork>& spare = SpareWork();
  if (spare.empty()) return {};
  TChainWork work = std::move(spare.back());
  spare.pop_back();
  return work;
}

// Asks the memory for the first lines of an object whose address is known before it is read: the
// bundles take one line each, a series two.
template <class TObject> void PrefetchObject(const TObject* AObject) {
  if (!AObject) return;
  for (std::size_t at = 0; at < sizeof(TObject); at += 64)
    PrefetchLine(reinterpret_cast<const char*>(AObject) + at);
}

// The last term with the origin's bundle; nil when there is none.
const TChainTerm* OwnTerm(const std::vector<TChainTerm>& ATerms, const TCSATypeBundle* AOrigin) {
  const TChainTerm* own = nullptr;
  for (const TChainTerm& term : ATerms)
    if (term.Bundle == AOrigin) own = &term;
  return own;
}

// One direction of the computation over the frequencies; the subclasses hold the formulas.
class TChainRun {
public:
  // The terms whose bundle is AExcept are left out of the sums.
  TChainRun(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms,
            const TCSATypeBundle* AExcept, TCSATypeBundle* AComputed, const TTimeSpan* ASpan,
            int ABaseYear)
      : FTarget(ATarget), FComputed(AComputed), FSpan(ASpan), FBaseYear(ABaseYear),
        FAllTerms(ATerms), FExcept(AExcept), FWork(TakeSpareWork()) {}
  virtual ~TChainRun() { SpareWork().push_back(std::move(FWork)); }
  TChainRun(const TChainRun&) = delete;
  TChainRun& operator=(const TChainRun&) = delete;

  void Run(int ATopFrequency) {
    if (!Plan(ATopFrequency)) return;
    // Where no term is of the computed item's package, nothing the run writes is read by the sums:
    // they are all taken in one pass over the terms, each term's cells read together. Otherwise
    // each is taken when its step comes, after the steps before have written theirs.
    if (LookUpTerms(FComputed->SeriesPackage(), nullptr, nullptr)) TakeAllSums(nullptr);
    Steps();
  }

  // This run, then ANext over the same terms but ANext's excepted ones, the sums of both taken in
  // one pass over the terms where neither run writes what the sums read; otherwise one run after
  // the other. The results are those of the two runs in turn: each sum adds its terms in their
  // order, and this run writes nothing the next one's sums read.
  void RunWith(TChainRun& ANext, int ATopFrequency) {
    if (FExcept || !Plan(ATopFrequency) || !ANext.Plan(ATopFrequency)) {
      Run(ATopFrequency);
      ANext.Run(ATopFrequency);
      return;
    }
    bool nextApart = true;
    const bool apart = LookUpTerms(FComputed->SeriesPackage(), &ANext, &nextApart);
    if (!apart || !nextApart) {
      if (apart) TakeAllSums(nullptr);
      Steps();
      ANext.Run(ATopFrequency);
      return;
    }
    TakeAllSums(&ANext);
    Steps();
    ANext.Steps();
  }

private:
  // What each frequency computes, and the sums over the terms it needs. False when nothing can
  // be computed.
  bool Plan(int ATopFrequency) {
    const TSeriesPackage* package = FComputed->SeriesPackage();
    const TTimeAxis* axis = package ? package->TimeAxis() : nullptr;
    if (!axis || !FSpan) return false;
    FTop = std::min(ATopFrequency, int(FrequencyMonth));
    FJobCount = 0;
    FLookedUp = false;
    for (int f = FrequencyYear; f <= FTop; ++f) {
      FPeriods[f].reset();
      const TItem target(FTarget, f);
      const TItem computed(FComputed, f);
      if (!target.Q || !computed.Writable()) continue;
      const int method = target.Q->PAID();
      if (method != 1 && method != 2) continue;
      FMethods[f] = method;
      const TPeriods& step = FPeriods[f].emplace(axis, FSpan, computed.Q, f, FBaseYear);
      PlanSums(step, method);
    }
    return true;
  }

  // Some term is not of the excepted bundle.
  bool HasTerms() const {
    return std::any_of(FAllTerms.begin(), FAllTerms.end(),
                       [this](const TChainTerm& ATerm) { return ATerm.Bundle != FExcept; });
  }

  // The planned steps of each frequency in turn.
  void Steps() {
    for (int f = FrequencyYear; f <= FTop; ++f) {
      if (!FPeriods[f]) continue;
      const TItem target(FTarget, f);
      const TItem computed(FComputed, f);
      const int method = FMethods[f];
      const TPeriods& steps = *FPeriods[f];
      FFrequency = f;
      TWriter volume(computed.Q, IgnoreNA(FComputed));
      TWriter index(computed.I, IgnoreNA(FComputed));
      TWriter price(computed.P, IgnoreNA(FComputed));
      const TCellView nominal = ViewOf(computed.N);
      // P := N / Q, from the volume as the cell holds it now.
      const auto setPrice = [&](int t) { price.Put(t, At(nominal, t) / volume[t]); };
      if (method == 1) {
        Additive(target, steps, volume, setPrice, steps.First, steps.Last);
        FComputed->ValVol()->CalcIndexFromAbs(f, FSpan);
        continue;
      }
      // The periods of the base year in the span.
      Additive(target, steps, volume, setPrice, std::max(steps.BaseFirst, steps.First),
               std::min(steps.BaseFirst + steps.PerYear - 1, steps.Last));
      if (f == FrequencyYear) {
        Yearly(target, computed, steps, volume, setPrice);
        FComputed->ValVol()->CalcIndexFromAbs(FrequencyYear, FSpan);
      } else {
        SubAnnual(target, computed, steps, volume, index, setPrice);
      }
    }
  }

protected:
  using TSetPrice = std::function<void(int)>;
  // The additive step over the periods from AFirst to ALast, all in the span.
  virtual void Additive(const TItem& ATarget, const TPeriods& APeriods, TWriter& AVolume,
                        const TSetPrice& ASetPrice, int AFirst, int ALast) = 0;
  virtual void Yearly(const TItem& ATarget, const TItem& AComputed, const TPeriods& APeriods,
                      TWriter& AVolume, const TSetPrice& ASetPrice) = 0;
  virtual void SubAnnual(const TItem& ATarget, const TItem& AComputed, const TPeriods& APeriods,
                         TWriter& AVolume, TWriter& AIndex, const TSetPrice& ASetPrice) = 0;

  // The years of the backward chain: from B - 1 (or the span's last year, when earlier) down to
  // the span's first year; and of the forward chain: from B + 1 (or the span's first year, when
  // later) to the span's last year, each with a previous year in the series.
  std::pair<int, int> Backward(const TPeriods& APeriods) const {
    return {std::min(APeriods.BaseYear - 1, APeriods.Last), APeriods.First};
  }
  std::pair<int, int> Forward(const TPeriods& APeriods) const {
    return {std::max({APeriods.BaseYear + 1, APeriods.First, 1}), APeriods.Last};
  }

  // FTerms := the terms the sums read (all but those of the excepted bundle) with their series,
  // looked up level by level (series types, display types, series) in one pass. The terms'
  // bundles lie apart in memory: each level is taken some terms behind the one before, which has
  // asked for the objects it leads to, so that the reads of many terms overlap. True when no term
  // is of APackage; ANextApart gets whether no term but ANext's excepted ones is of ANext's
  // computed package.
  bool LookUpTerms(const TSeriesPackage* APackage, const TChainRun* ANext, bool* ANextApart) {
    constexpr std::size_t Behind = 8, Ring = 32;
    static_assert(Ring >= 3 * Behind);
    TLevels levels[Ring];
    const int top = FTop;
    const std::size_t n = FAllTerms.size();
    FTerms.clear();
    FTerms.reserve(n);
    FLookedUp = true;
    bool apart = true;
    const TSeriesPackage* nextPackage = ANext ? ANext->FComputed->SeriesPackage() : nullptr;
    for (std::size_t k = 0; k < n + 3 * Behind; ++k) {
      if (k < n && FAllTerms[k].Bundle != FExcept) PrefetchObject(FAllTerms[k].Bundle);
      if (k >= Behind && k - Behind < n && FAllTerms[k - Behind].Bundle != FExcept) {
        const TCSATypeBundle* bundle = FAllTerms[k - Behind].Bundle;
        const TSeriesPackage* package = bundle ? bundle->SeriesPackage() : nullptr;
        if (bundle && package == APackage) apart = false;
        if (ANext && bundle && bundle != ANext->FExcept && package == nextPackage)
          *ANextApart = false;
        TLevels& level = levels[(k - Behind) % Ring];
        // Volumes, nominal values, prices: the bundles' own fields, without a call each.
        level.Types[0] = bundle ? bundle->ValVol() : nullptr;
        level.Types[1] = bundle ? bundle->ValNom() : nullptr;
        level.Types[2] = bundle ? bundle->ValPrc() : nullptr;
        for (int i = 0; i < 3; ++i)
          PrefetchObject(level.Types[i]);
      }
      if (k >= 2 * Behind && k - 2 * Behind < n && FAllTerms[k - 2 * Behind].Bundle != FExcept) {
        TLevels& level = levels[(k - 2 * Behind) % Ring];
        for (int i = 0; i < 3; ++i) {
          level.Displays[i] =
              level.Types[i] ? level.Types[i]->FindDisplayType(TermDisplayTypes[i]) : nullptr;
          PrefetchObject(level.Displays[i]);
        }
      }
      if (k >= 3 * Behind && FAllTerms[k - 3 * Behind].Bundle != FExcept) {
        const TChainTerm& all = FAllTerms[k - 3 * Behind];
        const TLevels& level = levels[(k - 3 * Behind) % Ring];
        TTermSeries& term = FTerms.emplace_back();
        term.Bundle = all.Bundle;
        term.Sign = double(all.Sign);
        if (const TDisplayTypeBundle* volumes = level.Displays[0]) {
          const TSeries* const byFrequency[FrequencyMonth + 1] = {
              volumes->Year(), volumes->HalfYear(), volumes->Quarter(), volumes->Month()};
          for (int f = FrequencyYear; f <= top; ++f)
            term.Q[f] = byFrequency[f];
        }
        term.NY = level.Displays[1] ? level.Displays[1]->Year() : nullptr;
        term.PY = level.Displays[2] ? level.Displays[2]->Year() : nullptr;
      }
    }
    return apart;
  }

  // The sums over the terms that the steps of one frequency take, in the order they take them.
  void PlanSums(const TPeriods& APeriods, int AMethod) {
    const int f = APeriods.Frequency;
    if (AMethod == 1) {
      PlanSum(TPartKind::Volume, APeriods, APeriods.First, APeriods.Last);
      return;
    }
    const int first = std::max(APeriods.BaseFirst, APeriods.First);
    const int last = std::min(APeriods.BaseFirst + APeriods.PerYear - 1, APeriods.Last);
    if (first <= last) PlanSum(TPartKind::Volume, APeriods, first, last);
    if (f == FrequencyYear) {
      PlanSum(TPartKind::Link, APeriods, std::max(APeriods.First - 1, 0), APeriods.Last);
      return;
    }
    TSumJob& job = PlanSum(TPartKind::Weighted, APeriods, APeriods.First, APeriods.Last);
    for (int t = APeriods.First; t <= APeriods.Last; ++t) {
      if (job.Years.empty() || APeriods.YearOf(t) - 1 != job.Years.back().Previous)
        job.Years.push_back({t, t, APeriods.YearOf(t) - 1});
      else
        job.Years.back().End = t;
      job.RunOf.push_back(int(job.Years.size()) - 1);
    }
  }

  TSumJob& PlanSum(TPartKind AKind, const TPeriods& APeriods, int AFirst, int ALast) {
    // Kept from run to run, with their arrays.
    if (FJobCount == FJobs.size()) FJobs.emplace_back();
    TSumJob& job = FJobs[FJobCount++];
    job.Kind = AKind;
    job.Frequency = APeriods.Frequency;
    job.First = AFirst;
    job.Last = ALast;
    job.Periods = &APeriods;
    job.Years.clear();
    job.RunOf.clear();
    job.Ready = false;
    job.Skip = nullptr;
    job.Partner = nullptr;
    job.Led = false;
    return job;
  }

  // Takes every planned sum of this run and of ANext (when given) in one pass over this run's
  // terms; ANext's sums leave out its excepted terms.
  void TakeAllSums(TChainRun* ANext) {
    std::vector<TSumJob*>& taken = FWork.Taken;
    taken.clear();
    for (std::size_t j = 0; j < FJobCount; ++j)
      taken.push_back(&FJobs[j]);
    if (ANext)
      for (std::size_t j = 0; j < ANext->FJobCount; ++j) {
        TSumJob& job = ANext->FJobs[j];
        job.Skip = ANext->FExcept;
        taken.push_back(&job);
        for (std::size_t i = 0; i < FJobCount; ++i)
          if (!FJobs[i].Partner && SameParts(FJobs[i], job)) {
            FJobs[i].Partner = &job;
            job.Led = true;
            break;
          }
      }
    TakeSums();
  }

  // Two sums add the same parts over the same periods.
  static bool SameParts(const TSumJob& A, const TSumJob& B) {
    if (A.Kind != B.Kind || A.Frequency != B.Frequency || A.First != B.First || A.Last != B.Last)
      return false;
    return A.Kind != TPartKind::Weighted ||
           (A.Periods->First == B.Periods->First && A.Periods->PerYear == B.Periods->PerYear &&
            A.Periods->Year == B.Periods->Year);
  }

  // Takes the sums listed in FWork.Taken in one pass over the terms: each term's cells are read
  // once for all of them, and asked for a few terms ahead, so that they arrive while the terms
  // before are added.
  CHAIN_LINK_WIDE void TakeSums() {
    TSumJob* const* jobs = FWork.Taken.data();
    const std::size_t jobCount = FWork.Taken.size();
    // The slots the sums read, and the periods each reads.
    int slotAt[SlotCount];
    int count = 0;
    int first[SlotCount], last[SlotCount];
    for (int s = 0; s < SlotCount; ++s)
      slotAt[s] = -1;
    for (std::size_t j = 0; j < jobCount; ++j) {
      const TSumJob& job = *jobs[j];
      for (const int s : {job.QSlot(), job.XSlot()}) {
        if (s < 0) continue;
        if (slotAt[s] < 0) {
          slotAt[s] = count++;
          first[s] = job.First;
          last[s] = job.Last + 1;
        }
        first[s] = std::min(first[s], job.First);
        last[s] = std::max(last[s], job.Last + 1);
      }
    }
    const std::size_t n = FTerms.size();
    const auto seriesOf = [](const TTermSeries& ATerm, int ASlot) {
      return ASlot == NominalSlot ? ATerm.NY : ASlot == PriceSlot ? ATerm.PY : ATerm.Q[ASlot];
    };
    // The series lie apart: asked for some terms before their cells are looked at.
    constexpr std::size_t SeriesAhead = 8;
    const auto prefetchSeries = [&](std::size_t k) {
      if (k >= n) return;
      for (int s = 0; s < SlotCount; ++s)
        if (slotAt[s] >= 0) PrefetchObject(seriesOf(FTerms[k], s));
    };
    // The cells of the terms from the one being added to those being asked for, in a ring.
    constexpr std::size_t Ahead = 2, Ring = 4;
    static_assert(Ring > Ahead);
    std::vector<TCellView>& views = FWork.Views;
    views.assign(Ring * std::size_t(count), TCellView());
    const auto viewsOf = [&](std::size_t k) {
      return views.data() + (k % Ring) * std::size_t(count);
    };
    const auto lookAt = [&](std::size_t k) {
      if (k >= n) return;
      TCellView* term = viewsOf(k);
      for (int s = 0; s < SlotCount; ++s)
        if (slotAt[s] >= 0) term[slotAt[s]] = ViewOf(seriesOf(FTerms[k], s));
    };
    for (std::size_t j = 0; j < jobCount; ++j) {
      jobs[j]->Sums.Reset(jobs[j]->First, jobs[j]->Last);
      jobs[j]->Forked = false;
    }
    int slotOf[SlotCount];
    for (int s = 0; s < SlotCount; ++s)
      if (slotAt[s] >= 0) slotOf[slotAt[s]] = s;
    // The cells of one slot of term k.
    const auto prefetch = [&](std::size_t k, int AAt) {
      if (k >= n) return;
      const int s = slotOf[AAt];
      const TCellView& cells = viewsOf(k)[AAt];
      // The yearly nominal values and prices are read whole.
      if (s == NominalSlot || s == PriceSlot)
        PrefetchCells(cells, 0, cells.N - 1);
      else
        PrefetchCells(cells, first[s], last[s]);
    };
    // Asked for while the terms before are added, one slot after each sum, so that the asking
    // does not wait for the memory all at once.
    for (std::size_t k = 0; k < SeriesAhead; ++k)
      prefetchSeries(k);
    for (std::size_t k = 0; k < Ahead; ++k) {
      lookAt(k);
      for (int at = 0; at < count; ++at)
        prefetch(k, at);
    }
    for (std::size_t k = 0; k < n; ++k) {
      prefetchSeries(k + SeriesAhead);
      lookAt(k + Ahead);
      int asked = 0;
      const TCellView* term = viewsOf(k);
      const double sign = FTerms[k].Sign;
      const TCSATypeBundle* bundle = FTerms[k].Bundle;
      for (std::size_t j = 0; j < jobCount; ++j) {
        TSumJob& job = *jobs[j];
        if (job.Led || (job.Skip && job.Skip == bundle)) continue;
        // The partner's sum is this one up to its first skipped term: it is taken apart only from
        // there on.
        TSums* also = nullptr;
        if (job.Partner && job.Partner->Skip == bundle) {
          if (!job.Forked) job.Partner->Sums = job.Sums;
          job.Forked = true;
        } else if (job.Partner && job.Forked) {
          also = &job.Partner->Sums;
        }
        const int x = job.XSlot();
        const TTermCells cells{term[slotAt[job.QSlot()]], x < 0 ? TCellView() : term[slotAt[x]],
                               sign};
        switch (job.Kind) {
        case TPartKind::Volume:
          AddTerm(cells, job.Sums, also, job.First, job.Last, TVolumePart{});
          break;
        case TPartKind::Link:
          AddTerm(cells, job.Sums, also, job.First, job.Last, TLinkPart{});
          break;
        case TPartKind::Weighted:
          AddTerm(cells, job.Sums, also, job.First, job.Last,
                  TWeightedPart{*job.Periods, job.Years, job.RunOf});
          break;
        }
        if (asked < count) prefetch(k + Ahead, asked++);
      }
      while (asked < count)
        prefetch(k + Ahead, asked++);
    }
    for (std::size_t j = 0; j < jobCount; ++j) {
      if (jobs[j]->Partner && !jobs[j]->Forked) jobs[j]->Partner->Sums = jobs[j]->Sums;
      jobs[j]->Ready = true;
    }
  }

  // FSums := the planned sum of AKind over the periods from AFirst to ALast at the present
  // frequency, taken now unless it was taken already.
  void Sums(TPartKind AKind, int AFirst, int ALast) {
    for (std::size_t j = 0; j < FJobCount; ++j) {
      TSumJob& job = FJobs[j];
      if (job.Kind != AKind || job.Frequency != FFrequency || job.First != AFirst ||
          job.Last != ALast)
        continue;
      if (!job.Ready) {
        // A run whose sums another run took has not looked its terms up.
        if (!FLookedUp) {
          LookUpTerms(FComputed->SeriesPackage(), nullptr, nullptr);
        }
        job.Partner = nullptr;
        job.Led = false;
        FWork.Taken.assign(1, &job);
        TakeSums();
      }
      std::swap(FSums, job.Sums);
      // Taken again should a step ask for it twice.
      job.Ready = false;
      return;
    }
    // Not reached: every step's sums are planned.
    FSums.Reset(AFirst, ALast);
    for (int t = AFirst; t <= ALast; ++t)
      FSums.Miss(t);
  }

  // FSums := the sums over the terms of s_k Q_k(t), for t from AFirst to ALast.
  void VolumeSums(int AFirst, int ALast) { Sums(TPartKind::Volume, AFirst, ALast); }
  // FSums := the sums over the terms of s_k Q_k(t) P^Y_k(p), p the year before t's, for the periods
  // of the span.
  void WeightedSums(const TPeriods& APeriods) {
    Sums(TPartKind::Weighted, APeriods.First, APeriods.Last);
  }
  // FSums := the yearly links of the chain: for each year t from AFirst to ALast, the sum over the
  // terms of s_k (Q_k(t+1) / Q_k(t) - 1) N^Y_k(t), over N^Y_T(t) (missing where that is missing or
  // 0, unless there are no terms).
  void LinkSums(const TCellView& ATargetNominal, int AFirst, int ALast) {
    Sums(TPartKind::Link, AFirst, ALast);
    if (!HasTerms()) return;
    for (int t = AFirst; t <= ALast; ++t)
      if (ATargetNominal.Ok(t) && ATargetNominal.At(t) != 0)
        FSums.Divide(t, ATargetNominal.At(t));
      else
        FSums.Miss(t);
  }

  TCSATypeBundle* FTarget;
  TCSATypeBundle* FComputed;
  const TTimeSpan* FSpan;
  int FBaseYear;
  const std::vector<TChainTerm>& FAllTerms;
  const TCSATypeBundle* FExcept;
  // The planned frequencies up to FTop, with their periods and methods.
  int FTop{FrequencyYear};
  std::optional<TPeriods> FPeriods[FrequencyMonth + 1];
  int FMethods[FrequencyMonth + 1]{};
  // FTerms holds the terms' series.
  bool FLookedUp{false};
  // The frequency whose steps run.
  int FFrequency{FrequencyYear};
  // What the sums read and give, in arrays kept from run to run.
  TChainWork FWork;
  std::vector<TTermSeries>& FTerms{FWork.Terms};
  std::vector<TSumJob>& FJobs{FWork.Jobs};
  std::size_t FJobCount{0};
  TSums& FSums{FWork.Sums};
};

class TAggregation : public TChainRun {
public:
  TAggregation(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms,
               const TTimeSpan* ASpan, int ABaseYear)
      : TChainRun(ATarget, ATerms, nullptr, ATarget, ASpan, ABaseYear) {}

protected:
  // Q_T(t) := sum over k of s_k Q_k(t); P_T(t) := N_T(t) / Q_T(t).
  void Additive(const TItem&, const TPeriods& APeriods, TWriter& AVolume,
                const TSetPrice& ASetPrice, int AFirst, int ALast) override {
    if (AFirst > ALast) return;
    VolumeSums(AFirst, ALast);
    for (int t = AFirst; t <= ALast; ++t) {
      AVolume.Put(t, FSums(t));
      ASetPrice(t);
    }
  }

  // Backwards Q_T(t) := Q_T(t+1) / (1 + G(t)), forwards Q_T(t) := Q_T(t-1) x (1 + G(t-1)), with
  // G(t) := sum over k of s_k (Q_k(t+1) / Q_k(t) - 1) N^Y_k(t) / N^Y_T(t); P_T(t) := N_T(t) /
  // Q_T(t).
  void Yearly(const TItem& ATarget, const TItem&, const TPeriods& APeriods, TWriter& AVolume,
              const TSetPrice& ASetPrice) override {
    const int first = std::max(APeriods.First - 1, 0);
    LinkSums(ViewOf(ATarget.NY), first, APeriods.Last);
    const auto link = [&](int t) { return FSums(t); };
    const auto [backFrom, backTo] = Backward(APeriods);
    for (int t = backFrom; t >= backTo; --t) {
      AVolume.Put(t, AVolume[t + 1] / (Known(1) + link(t)));
      ASetPrice(t);
    }
    const auto [foreFrom, foreTo] = Forward(APeriods);
    for (int t = foreFrom; t <= foreTo; ++t) {
      AVolume.Put(t, AVolume[t - 1] * (Known(1) + link(t - 1)));
      ASetPrice(t);
    }
  }

  // With C := N^Y_T(B) / I^Y_T(B): I_T(t) := (sum over k of s_k Q_k(t) P^Y_k(p)) / N^Y_T(p) x m x
  // I^Y_T(p); Q_T(t) := I_T(t) x C / m; P_T(t) := N_T(t) / Q_T(t).
  void SubAnnual(const TItem& ATarget, const TItem&, const TPeriods& APeriods, TWriter& AVolume,
                 TWriter& AIndex, const TSetPrice& ASetPrice) override {
    const TCellView nominalY = ViewOf(ATarget.NY);
    const TCellView indexY = ViewOf(ATarget.IY);
    const TNumber perYear = Known(APeriods.PerYear);
    const TNumber c = At(nominalY, APeriods.BaseYear) / At(indexY, APeriods.BaseYear);
    WeightedSums(APeriods);
    for (int t = APeriods.First; t <= APeriods.Last; ++t) {
      const int p = APeriods.YearOf(t) - 1;
      AIndex.Put(t, FSums(t) / At(nominalY, p) * perYear * At(indexY, p));
      AVolume.Put(t, AIndex[t] * c / perYear);
      ASetPrice(t);
    }
  }
};

class TDisaggregation : public TChainRun {
public:
  TDisaggregation(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms,
                  TCSATypeBundle* AOrigin, int ASign, const TTimeSpan* ASpan, int ABaseYear)
      : TChainRun(ATarget, ATerms, AOrigin, AOrigin, ASpan, ABaseYear), FSign(Known(ASign)) {}

protected:
  // Q_o(t) := s_o (Q_T(t) - sum over the others of s_k Q_k(t)); P_o(t) := N_o(t) / Q_o(t).
  void Additive(const TItem& ATarget, const TPeriods& APeriods, TWriter& AVolume,
                const TSetPrice& ASetPrice, int AFirst, int ALast) override {
    if (AFirst > ALast) return;
    const TCellView target = ViewOf(ATarget.Q);
    VolumeSums(AFirst, ALast);
    for (int t = AFirst; t <= ALast; ++t) {
      // Where the target has no volume there is nothing to split: the origin keeps its value.
      if (!target.Ok(t)) continue;
      AVolume.Put(t, FSign * (At(target, t) - FSums(t)));
      ASetPrice(t);
    }
  }

  // With G(t) := Q_T(t+1) / Q_T(t) - 1 - sum over the others of s_k (Q_k(t+1) / Q_k(t) - 1)
  // N^Y_k(t) / N^Y_T(t) and g(t) := s_o G(t) x N^Y_T(t) / N^Y_o(t): backwards Q_o(t) := Q_o(t+1) /
  // (1 + g(t)), forwards Q_o(t) := Q_o(t-1) x (1 + g(t-1)); P_o(t) := N_o(t) / Q_o(t).
  void Yearly(const TItem& ATarget, const TItem& AComputed, const TPeriods& APeriods,
              TWriter& AVolume, const TSetPrice& ASetPrice) override {
    const TCellView target = ViewOf(ATarget.Q);
    const TCellView targetNominal = ViewOf(ATarget.NY);
    const TCellView nominal = ViewOf(AComputed.NY);
    const int first = std::max(APeriods.First - 1, 0);
    LinkSums(targetNominal, first, APeriods.Last);
    const auto growth = [&](int t) {
      const TNumber g = At(target, t + 1) / At(target, t) - Known(1) - FSums(t);
      return FSign * g * At(targetNominal, t) / At(nominal, t);
    };
    const auto [backFrom, backTo] = Backward(APeriods);
    for (int t = backFrom; t >= backTo; --t) {
      AVolume.Put(t, AVolume[t + 1] / (Known(1) + growth(t)));
      ASetPrice(t);
    }
    const auto [foreFrom, foreTo] = Forward(APeriods);
    for (int t = foreFrom; t <= foreTo; ++t) {
      AVolume.Put(t, AVolume[t - 1] * (Known(1) + growth(t - 1)));
      ASetPrice(t);
    }
  }

  // With C_o := N^Y_o(B) / I^Y_o(B): V := I_T(t) / I^Y_T(p) x N^Y_T(p) / m - sum over the others of
  // s_k Q_k(t) P^Y_k(p); I_o(t) := s_o V / N^Y_o(p) x m x I^Y_o(p); Q_o(t) := I_o(t) x C_o / m;
  // P_o(t) := N_o(t) / Q_o(t). I_T(t) is taken from the target's volumes as the aggregation leaves
  // them, Q_T(t) x m / C_T with C_T := N^Y_T(B_T) / I^Y_T(B_T) at the base year of the target's
  // package: the index lines are derived again after an aggregation, on the mean of the base
  // year's periods, and are empty where a period of that year has no volume.
  void SubAnnual(const TItem& ATarget, const TItem& AComputed, const TPeriods& APeriods,
                 TWriter& AVolume, TWriter& AIndex, const TSetPrice& ASetPrice) override {
    const TCellView targetVolume = ViewOf(ATarget.Q);
    const TCellView targetIndexY = ViewOf(ATarget.IY);
    const TCellView targetNominalY = ViewOf(ATarget.NY);
    const TCellView nominalY = ViewOf(AComputed.NY);
    const TCellView indexY = ViewOf(AComputed.IY);
    const TNumber perYear = Known(APeriods.PerYear);
    const TNumber c = At(nominalY, APeriods.BaseYear) / At(indexY, APeriods.BaseYear);
    const TSeriesPackage* targetPackage = FTarget->SeriesPackage();
    const TTimeAxis* axis = targetPackage ? targetPackage->TimeAxis() : nullptr;
    const int targetBase =
        axis ? axis->YearToTimeIndex(targetPackage->BaseYear(), FrequencyYear) : -1;
    const TNumber targetC = At(targetNominalY, targetBase) / At(targetIndexY, targetBase);
    WeightedSums(APeriods);
    for (int t = APeriods.First; t <= APeriods.Last; ++t) {
      // Where the target has no volume there is nothing to split: the origin keeps its value.
      if (!targetVolume.Ok(t)) continue;
      const int p = APeriods.YearOf(t) - 1;
      const TNumber targetIndex = At(targetVolume, t) * perYear / targetC;
      const TNumber v =
          targetIndex / At(targetIndexY, p) * At(targetNominalY, p) / perYear - FSums(t);
      AIndex.Put(t, FSign * v / At(nominalY, p) * perYear * At(indexY, p));
      AVolume.Put(t, AIndex[t] * c / perYear);
      ASetPrice(t);
    }
  }

private:
  TNumber FSign;
};

} // namespace

std::vector<TCSATypeBundle*> ChainLinkDerivePrices(const std::vector<TChainTerm>& ATerms,
                                                   const TCSATypeBundle* AExcept) {
  std::vector<TCSATypeBundle*> filled;
  for (const TChainTerm& term : ATerms) {
    if (!term.Bundle || term.Bundle == AExcept) continue;
    const TSeries* nominal =
        SeriesOf(term.Bundle, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear);
    const TSeries* volume = SeriesOf(term.Bundle, SeriesTypeVolume, DisplayTypeAbs, FrequencyYear);
    TSeries* price = SeriesOf(term.Bundle, SeriesTypePrice, DisplayTypeIndex, FrequencyYear);
    if (!nominal || !volume || !price) continue;
    const TCellView n = ViewOf(nominal);
    const TCellView q = ViewOf(volume);
    bool any = false;
    for (int t = 0; t < price->Count(); ++t) {
      TSeriesCell cell = price->Cells(t);
      if (cell.Valid() || !n.Ok(t) || !q.Ok(t) || q.At(t) == 0) continue;
      cell.SetValue(n.At(t) / q.At(t));
      any = true;
    }
    if (any && std::find(filled.begin(), filled.end(), term.Bundle) == filled.end())
      filled.push_back(term.Bundle);
  }
  return filled;
}

void ChainLinkAggregate(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms,
                        int ATopFrequency, const TTimeSpan* ATimeSpan) {
  const TSeriesPackage* package = ATarget ? ATarget->SeriesPackage() : nullptr;
  if (!package) return;
  TAggregation(ATarget, ATerms, ATimeSpan, package->BaseYear()).Run(ATopFrequency);
}

bool ChainLinkDisaggregate(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms,
                           TCSATypeBundle* AOrigin, int ATopFrequency, const TTimeSpan* ATimeSpan) {
  const TChainTerm* own = OwnTerm(ATerms, AOrigin);
  const IProjectManager* projects = Services().ProjectManager;
  const IProjectAgent* project = projects ? projects->ActiveProjectAgent() : nullptr;
  if (!ATarget || !AOrigin || !own || !project) return false;
  TDisaggregation(ATarget, ATerms, AOrigin, own->Sign, ATimeSpan, project->GetBaseYear())
      .Run(ATopFrequency);
  return true;
}

bool ChainLinkAggregateAndDisaggregate(TCSATypeBundle* ATarget,
                                       const std::vector<TChainTerm>& ATerms,
                                       TCSATypeBundle* AOrigin, int ATopFrequency,
                                       const TTimeSpan* ATimeSpan) {
  const TSeriesPackage* package = ATarget ? ATarget->SeriesPackage() : nullptr;
  const TChainTerm* own = OwnTerm(ATerms, AOrigin);
  const IProjectManager* projects = Services().ProjectManager;
  const IProjectAgent* project = projects ? projects->ActiveProjectAgent() : nullptr;
  if (!package || !AOrigin || !own || !project) {
    ChainLinkAggregate(ATarget, ATerms, ATopFrequency, ATimeSpan);
    return ChainLinkDisaggregate(ATarget, ATerms, AOrigin, ATopFrequency, ATimeSpan);
  }
  TAggregation aggregation(ATarget, ATerms, ATimeSpan, package->BaseYear());
  TDisaggregation disaggregation(ATarget, ATerms, AOrigin, own->Sign, ATimeSpan,
                                 project->GetBaseYear());
  aggregation.RunWith(disaggregation, ATopFrequency);
  return true;
}

#pragma GCC diagnostic pop
