// Volumes of a sum of value items: added up, or chain-linked at previous-year prices, from the
// origins to the target (aggregation) and from the target back to one origin (disaggregation).
#pragma once

#include <vector>

class TCSATypeBundle;
class TTimeSpan;

// One summand of the identity: the bundle of its origin item and its sign (-1 for an inverse term).
struct TChainTerm {
  TCSATypeBundle* Bundle{nullptr};
  int Sign{1};
};

// Both directions read, per item, the nominal and volume levels, the volume index and the price
// index of the bundle, and write the volume levels, the volume index and the price index of the
// item they compute. Each frequency from 0 (yearly) up to ATopFrequency is done in turn, so the
// sub-annual steps see the yearly results of the same run; the price adjustment method of a
// frequency (1 additive, 2 chain-linked) is the one of the target's volume levels of that
// frequency, and a frequency with another method or with a series missing is left alone (the
// caller checks the series first). Only the periods of the span are written.

// The sub-annual steps value each term's volumes at its yearly price index of the year before,
// and a missing one leaves the quarters missing. Before a run the caller may derive the indices
// that are missing but whose yearly nominal and volume levels are there, as N / Q; indices that
// hold a value stay, and AExcept's own index is left out. The bundles whose index was filled.
std::vector<TCSATypeBundle*> ChainLinkDerivePrices(const std::vector<TChainTerm>& ATerms,
                                                   const TCSATypeBundle* AExcept = nullptr);

// The target's volumes from the terms; the base year is the one of the target's package.
void ChainLinkAggregate(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms,
                        int ATopFrequency, const TTimeSpan* ATimeSpan);

// The volumes of AOrigin from the target and the other terms: the terms whose bundle is not
// AOrigin's; the last term with AOrigin's bundle gives its sign. The base year is the active
// project's. False, with nothing computed, when AOrigin is none of the terms or no project is
// active.
bool ChainLinkDisaggregate(TCSATypeBundle* ATarget, const std::vector<TChainTerm>& ATerms,
                           TCSATypeBundle* AOrigin, int ATopFrequency, const TTimeSpan* ATimeSpan);

// ChainLinkAggregate, then ChainLinkDisaggregate of AOrigin, with the same results, each term's
// cells read once for both where neither direction writes what the other's sums read.
bool ChainLinkAggregateAndDisaggregate(TCSATypeBundle* ATarget,
                                       const std::vector<TChainTerm>& ATerms,
                                       TCSATypeBundle* AOrigin, int ATopFrequency,
                                       const TTimeSpan* ATimeSpan);
