#include "analysis/equations/vqn_ChainLink.h"

#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/vqn_Services.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// A cell value that may be missing: a missing operand, or a zero divisor, gives a missing result.
struct TNumber {
  double Value{0};
  bool Valid{false};
};

TNumber Known(double AValue) { return {AValue, true}; }
TNumber operator+(TNumber A, TNumber B) { return {A.Value + B.Value, A.Valid && B.Valid}; }
TNumber operator-(TNumber A, TNumber B) { return {A.Value - B.Value, A.Valid && B.Valid}; }
TNumber operator*(TNumber A, TNumber B) { return {A.Value * B.Value, A.Valid && B.Valid}; }
TNumber operator/(TNumber A, TNumber B) {
  const bool valid = A.Valid && B.Valid && B.Value != 0;
  return {valid ? A.Value / B.Value : 0, valid};
}

// Inline: the sums over the terms read every cell through it.
inline TNumber At(const TCellView& ACells, int t) { return ACells.Ok(t) ? Known(ACells.At(t)) : TNumber(); }

TSeries* SeriesOf(const TCSATypeBundle* ABundle, int ASeriesType, int ADisplayType, int AFrequency) {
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
  TPeriods(const TTimeAxis* AAxis, const TTimeSpan* ASpan, const TSeries* AWritten, int AFrequency, int ABaseYear)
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
  }
  // The year of period t, as a yearly time index.
  int YearOf(int t) const { return Year[std::size_t(t - First)]; }

  int Frequency;
  int PerYear;
  int First;
  int Last;
  int BaseYear;
  int BaseFirst;
  std::vector<int> Year;
};

// Sum over the terms of s_k Q_k(t), for the periods t from AFirst to ALast of the span (entry 0
// for AFirst); with AAtPreviousYearPrices, of s_k Q_k(t) P^Y_k(p) with p the year before t's. Terms
// whose bundle is AExcept are left out.
std::vector<TNumber> TermSums(const std::vector<TChainTerm>& ATerms, const TCSATypeBundle* AExcept,
                              const TPeriods& APeriods, int AFirst, int ALast, bool AAtPreviousYearPrices) {
  std::vector<TNumber> sums(std::size_t(std::max(ALast - AFirst + 1, 0)), Known(0));
  for (const TChainTerm& term : ATerms) {
    if (term.Bundle == AExcept) continue;
    const TCellView volume = ViewOf(SeriesOf(term.Bundle, SeriesTypeVolume, DisplayTypeAbs, APeriods.Frequency));
    const TCellView price = ViewOf(SeriesOf(term.Bundle, SeriesTypePrice, DisplayTypeIndex, FrequencyYear));
    const TNumber sign = Known(term.Sign);
    for (int t = AFirst; t <= ALast; ++t) {
      TNumber value = sign * At(volume, t);
      if (AAtPreviousYearPrices) value = value * At(price, APeriods.YearOf(t) - 1);
      TNumber& sum = sums[std::size_t(t - AFirst)];
      sum = sum + value;
    }
  }
  return sums;
}

// The yearly links of the chain: for each year t from AFirst to ALast, the sum over the terms of
// s_k (Q_k(t+1) / Q_k(t) - 1) N^Y_k(t) / N^Y_T(t). Terms whose bundle is AExcept are left out.
std::vector<TNumber> LinkSums(const std::vector<TChainTerm>& ATerms, const TCSATypeBundle* AExcept,
                              const TCellView& ATargetNominal, int AFirst, int ALast) {
  std::vector<TNumber> sums(std::size_t(std::max(ALast - AFirst + 1, 0)), Known(0));
  for (const TChainTerm& term : ATerms) {
    if (term.Bundle == AExcept) continue;
    const TCellView volume = ViewOf(SeriesOf(term.Bundle, SeriesTypeVolume, DisplayTypeAbs, FrequencyYear));
    const TCellView nominal = ViewOf(SeriesOf(term.Bundle, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear));
    const TNumber sign = Known(term.Sign);
    for (int t = AFirst; t <= ALast; ++t) {
      TNumber& sum = sums[std::size_t(t - AFirst)];
      sum = sum + sign * (At(volume, t + 1) / At(volume, t) - Known(1)) * At(nominal, t) / At(ATargetNominal, t);
    }
  }
  return sums;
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
  TChainRun(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms, TCSATypeBundle* AComputed,
            const TTimeSpan* ASpan, int ABaseYear)
      : FTarget(ATarget), FTerms(ATerms), FComputed(AComputed), FSpan(ASpan), FBaseYear(ABaseYear) {}
  virtual ~TChainRun() = default;

  void Run(int ATopFrequency) {
    const TSeriesPackage* package = FComputed->SeriesPackage();
    const TTimeAxis* axis = package ? package->TimeAxis() : nullptr;
    if (!axis || !FSpan) return;
    for (int f = FrequencyYear; f <= ATopFrequency; ++f) {
      const TItem target(FTarget, f);
      const TItem computed(FComputed, f);
      if (!target.Q || !computed.Writable()) continue;
      const int method = target.Q->PAID();
      if (method != 1 && method != 2) continue;
      const TPeriods periods(axis, FSpan, computed.Q, f, FBaseYear);
      TWriter volume(computed.Q, IgnoreNA(FComputed));
      TWriter index(computed.I, IgnoreNA(FComputed));
      TWriter price(computed.P, IgnoreNA(FComputed));
      const TCellView nominal = ViewOf(computed.N);
      // P := N / Q, from the volume as the cell holds it now.
      const auto setPrice = [&](int t) { price.Put(t, At(nominal, t) / volume[t]); };
      if (method == 1) {
        Additive(target, periods, volume, setPrice, periods.First, periods.Last);
        FComputed->ValVol()->CalcIndexFromAbs(f, FSpan);
        continue;
      }
      // The periods of the base year in the span.
      Additive(target, periods, volume, setPrice, std::max(periods.BaseFirst, periods.First),
               std::min(periods.BaseFirst + periods.PerYear - 1, periods.Last));
      if (f == FrequencyYear) {
        Yearly(target, computed, periods, volume, setPrice);
        FComputed->ValVol()->CalcIndexFromAbs(FrequencyYear, FSpan);
      } else {
        SubAnnual(target, computed, periods, volume, index, setPrice);
      }
    }
  }

protected:
  using TSetPrice = std::function<void(int)>;
  // The additive step over the periods from AFirst to ALast, all in the span.
  virtual void Additive(const TItem& ATarget, const TPeriods& APeriods, TWriter& AVolume, const TSetPrice& ASetPrice,
                        int AFirst, int ALast) = 0;
  virtual void Yearly(const TItem& ATarget, const TItem& AComputed, const TPeriods& APeriods, TWriter& AVolume,
                      const TSetPrice& ASetPrice) = 0;
  virtual void SubAnnual(const TItem& ATarget, const TItem& AComputed, const TPeriods& APeriods, TWriter& AVolume,
                         TWriter& AIndex, const TSetPrice& ASetPrice) = 0;

  // The years of the backward chain: from B - 1 (or the span's last year, when earlier) down to
  // the span's first year; and of the forward chain: from B + 1 (or the span's first year, when
  // later) to the span's last year, each with a previous year in the series.
  std::pair<int, int> Backward(const TPeriods& APeriods) const {
    return {std::min(APeriods.BaseYear - 1, APeriods.Last), APeriods.First};
  }
  std::pair<int, int> Forward(const TPeriods& APeriods) const {
    return {std::max({APeriods.BaseYear + 1, APeriods.First, 1}), APeriods.Last};
  }

  TCSATypeBundle* FTarget;
  const std::vector<TChainTerm>& FTerms;
  TCSATypeBundle* FComputed;
  const TTimeSpan* FSpan;
  int FBaseYear;
};

class TAggregation : public TChainRun {
public:
  TAggregation(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms, const TTimeSpan* ASpan, int ABaseYear)
      : TChainRun(ATarget, ATerms, ATarget, ASpan, ABaseYear) {}

protected:
  // Q_T(t) := sum over k of s_k Q_k(t); P_T(t) := N_T(t) / Q_T(t).
  void Additive(const TItem&, const TPeriods& APeriods, TWriter& AVolume, const TSetPrice& ASetPrice, int AFirst,
                int ALast) override {
    if (AFirst > ALast) return;
    const std::vector<TNumber> sums = TermSums(FTerms, nullptr, APeriods, AFirst, ALast, false);
    for (int t = AFirst; t <= ALast; ++t) {
      AVolume.Put(t, sums[std::size_t(t - AFirst)]);
      ASetPrice(t);
    }
  }

  // Backwards Q_T(t) := Q_T(t+1) / (1 + G(t)), forwards Q_T(t) := Q_T(t-1) x (1 + G(t-1)), with
  // G(t) := sum over k of s_k (Q_k(t+1) / Q_k(t) - 1) N^Y_k(t) / N^Y_T(t); P_T(t) := N_T(t) / Q_T(t).
  void Yearly(const TItem& ATarget, const TItem&, const TPeriods& APeriods, TWriter& AVolume,
              const TSetPrice& ASetPrice) override {
    const int first = std::max(APeriods.First - 1, 0);
    const std::vector<TNumber> links = LinkSums(FTerms, nullptr, ViewOf(ATarget.NY), first, APeriods.Last);
    const auto link = [&](int t) { return links[std::size_t(t - first)]; };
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
  void SubAnnual(const TItem& ATarget, const TItem&, const TPeriods& APeriods, TWriter& AVolume, TWriter& AIndex,
                 const TSetPrice& ASetPrice) override {
    const TCellView nominalY = ViewOf(ATarget.NY);
    const TCellView indexY = ViewOf(ATarget.IY);
    const TNumber perYear = Known(APeriods.PerYear);
    const TNumber c = At(nominalY, APeriods.BaseYear) / At(indexY, APeriods.BaseYear);
    const std::vector<TNumber> sums = TermSums(FTerms, nullptr, APeriods, APeriods.First, APeriods.Last, true);
    for (int t = APeriods.First; t <= APeriods.Last; ++t) {
      const int p = APeriods.YearOf(t) - 1;
      AIndex.Put(t, sums[std::size_t(t - APeriods.First)] / At(nominalY, p) * perYear * At(indexY, p));
      AVolume.Put(t, AIndex[t] * c / perYear);
      ASetPrice(t);
    }
  }
};

class TDisaggregation : public TChainRun {
public:
  TDisaggregation(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms, TCSATypeBundle* AOrigin, int ASign,
                  const TTimeSpan* ASpan, int ABaseYear)
      : TChainRun(ATarget, ATerms, AOrigin, ASpan, ABaseYear), FSign(Known(ASign)) {}

protected:
  // Q_o(t) := s_o (Q_T(t) - sum over the others of s_k Q_k(t)); P_o(t) := N_o(t) / Q_o(t).
  void Additive(const TItem& ATarget, const TPeriods& APeriods, TWriter& AVolume, const TSetPrice& ASetPrice,
                int AFirst, int ALast) override {
    if (AFirst > ALast) return;
    const TCellView target = ViewOf(ATarget.Q);
    const std::vector<TNumber> others = TermSums(FTerms, FComputed, APeriods, AFirst, ALast, false);
    for (int t = AFirst; t <= ALast; ++t) {
      AVolume.Put(t, FSign * (At(target, t) - others[std::size_t(t - AFirst)]));
      ASetPrice(t);
    }
  }

  // With G(t) := Q_T(t+1) / Q_T(t) - 1 - sum over the others of s_k (Q_k(t+1) / Q_k(t) - 1)
  // N^Y_k(t) / N^Y_T(t) and g(t) := s_o G(t) x N^Y_T(t) / N^Y_o(t): backwards Q_o(t) := Q_o(t+1) /
  // (1 + g(t)), forwards Q_o(t) := Q_o(t-1) x (1 + g(t-1)); P_o(t) := N_o(t) / Q_o(t).
  void Yearly(const TItem& ATarget, const TItem& AComputed, const TPeriods& APeriods, TWriter& AVolume,
              const TSetPrice& ASetPrice) override {
    const TCellView target = ViewOf(ATarget.Q);
    const TCellView targetNominal = ViewOf(ATarget.NY);
    const TCellView nominal = ViewOf(AComputed.NY);
    const int first = std::max(APeriods.First - 1, 0);
    const std::vector<TNumber> others = LinkSums(FTerms, FComputed, targetNominal, first, APeriods.Last);
    const auto growth = [&](int t) {
      const TNumber g = At(target, t + 1) / At(target, t) - Known(1) - others[std::size_t(t - first)];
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
  // P_o(t) := N_o(t) / Q_o(t).
  void SubAnnual(const TItem& ATarget, const TItem& AComputed, const TPeriods& APeriods, TWriter& AVolume,
                 TWriter& AIndex, const TSetPrice& ASetPrice) override {
    const TCellView targetIndex = ViewOf(ATarget.I);
    const TCellView targetIndexY = ViewOf(ATarget.IY);
    const TCellView targetNominalY = ViewOf(ATarget.NY);
    const TCellView nominalY = ViewOf(AComputed.NY);
    const TCellView indexY = ViewOf(AComputed.IY);
    const TNumber perYear = Known(APeriods.PerYear);
    const TNumber c = At(nominalY, APeriods.BaseYear) / At(indexY, APeriods.BaseYear);
    const std::vector<TNumber> others = TermSums(FTerms, FComputed, APeriods, APeriods.First, APeriods.Last, true);
    for (int t = APeriods.First; t <= APeriods.Last; ++t) {
      const int p = APeriods.YearOf(t) - 1;
      const TNumber v = At(targetIndex, t) / At(targetIndexY, p) * At(targetNominalY, p) / perYear -
                        others[std::size_t(t - APeriods.First)];
      AIndex.Put(t, FSign * v / At(nominalY, p) * perYear * At(indexY, p));
      AVolume.Put(t, AIndex[t] * c / perYear);
      ASetPrice(t);
    }
  }

private:
  TNumber FSign;
};

} // namespace

void ChainLinkAggregate(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms, int ATopFrequency,
                        const TTimeSpan* ATimeSpan) {
  const TSeriesPackage* package = ATarget ? ATarget->SeriesPackage() : nullptr;
  if (!package) return;
  TAggregation(ATarget, ATerms, ATimeSpan, package->BaseYear()).Run(ATopFrequency);
}

bool ChainLinkDisaggregate(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms, TCSATypeBundle* AOrigin,
                           int ATopFrequency, const TTimeSpan* ATimeSpan) {
  const TChainTerm* own = OwnTerm(ATerms, AOrigin);
  const IProjectManager* projects = Services().ProjectManager;
  const IProjectAgent* project = projects ? projects->ActiveProjectAgent() : nullptr;
  if (!ATarget || !AOrigin || !own || !project) return false;
  TDisaggregation(ATarget, ATerms, AOrigin, own->Sign, ATimeSpan, project->GetBaseYear()).Run(ATopFrequency);
  return true;
}
