// Evaluators: the outcome of one evaluation (TEvalResult), the evaluator base (TEvalAgent), the
// data evaluator (TDataEval), the data classifier (TDataClassifier) with its partitions
// (TDCBlock), and the evaluation manager (TEvalManager); plus the classifier's arithmetic.
#pragma once

#include "core/agents/vqn_AgentManager.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "core/system/vqn_Classes.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class TDataClassifier;
class TReasItem;
class TSeries;
class TTimeSpan;

namespace EvalSlot {
inline const QString Granularity = QStringLiteral("Granularity");
inline const QString ClassifyMode = QStringLiteral("Classify Mode");
inline const QString Partitions = QStringLiteral("Partitions");
inline const QString ResultType = QStringLiteral("Result Type");
inline const QString Sensitivity = QStringLiteral("Sensitivity");
inline const QString Fuzzify = QStringLiteral("Fuzzify");
inline const QString ReasItem = QStringLiteral("Reas Item");
inline const QString SeriesKey = QStringLiteral("Series Key");
inline const QString ObservationValue = QStringLiteral("Observation Value");
inline const QString ObservationPeriod = QStringLiteral("Observation Period");
inline const QString ResultGranule = QStringLiteral("Inference Result Granule");
inline const QString ResultValue = QStringLiteral("Inference Result Value");
inline const QString Belief = QStringLiteral("Belief");
inline const QString Mean = QStringLiteral("Mean");
inline const QString StdDev = QStringLiteral("Standard Deviation");
inline const QString ObservationCount = QStringLiteral("Observation Count");
} // namespace EvalSlot

// ---- the arithmetic, free of agents and slots ----

enum class TClassifyMode { Normative = 0, IndividualHistory = 1, PanelHistory = 2 };

// A number that may be missing.
struct TMaybe {
  bool Valid{false};
  double Value{0};
};

// The bounds of one partition; a missing bound is open.
struct TPartitionBounds {
  TMaybe Lower;
  TMaybe Upper;
};

// Population statistics of a run of values.
struct TSampleStats {
  int Count{0};
  TMaybe Mean;
  TMaybe StdDev;
};

// Running sums so that a panel of series adds up to one mean and one deviation.
struct TSampleAccumulator {
  std::vector<double> Values;
  void Add(double AValue) { Values.push_back(AValue); }
  TSampleStats Stats() const;
};

// The bounds of N partitions: from the normative limits (storage number texts) or from mean and
// standard deviation with the width factor k.
std::vector<TPartitionBounds> PartitionBounds(int AGranularity, TClassifyMode AMode,
                                              const QStringList& ALimits, TMaybe AMean,
                                              TMaybe AStdDev, double ASensitivity);
// The same with the limits read already (a limit that is no number is not Valid).
std::vector<TPartitionBounds> PartitionBounds(int AGranularity, TClassifyMode AMode,
                                              const std::vector<TMaybe>& ALimits, TMaybe AMean,
                                              TMaybe AStdDev, double ASensitivity);
// The normative limits, storage number texts, as numbers.
std::vector<TMaybe> ReadLimits(const QStringList& ALimits);

// One classification: a truth per partition (invalid ones not Valid), the granule (-1 for none)
// and the crisp value.
struct TClassification {
  std::vector<TMaybe> Truths;
  int Granule{-1};
  double Crisp{0};
};

// Crisp truths: 1 in the partition that holds the value, 0 elsewhere. With AFuzzy, linear
// shoulders of half-width ATransition around every bound (0.5 on a bound itself); a transition
// that is not a positive number falls back on crisp truths.
TClassification ClassifyValue(const std::vector<TPartitionBounds>& ABounds, TMaybe AValue,
                              bool AFuzzy = false, double ATransition = 0);

// The shoulder half-width of the fuzzy truths: k x sd in the history modes, half the narrowest
// inner partition in normative mode (the half distance of the only limit pair otherwise).
double FuzzyTransition(TClassifyMode AMode, const std::vector<TPartitionBounds>& ABounds,
                       TMaybe AStdDev, double ASensitivity);

// ---- the inner loops, inline: they run once per node, classifier and subject ----

// The same over a run of numbers where NaN marks a missing value. Both sums run strictly in
// order, so they are latency chains; the masking around them goes two values at a time, which
// keeps the run short enough for the processor to start the next run's chain meanwhile.
inline TSampleStats SampleStats(const double* AValues, int ACount) {
  TSampleStats stats;
  double sum = 0;
  int count = 0;
  int i = 0;
#if defined(__SSE2__)
  for (; i + 1 < ACount; i += 2) {
    const __m128d v = _mm_loadu_pd(AValues + i);
    const __m128d valid = _mm_cmpord_pd(v, v);
    const __m128d kept = _mm_and_pd(v, valid);
    const int mask = _mm_movemask_pd(valid);
    count += (mask & 1) + (mask >> 1);
    sum += _mm_cvtsd_f64(kept);
    sum += _mm_cvtsd_f64(_mm_unpackhi_pd(kept, kept));
  }
#endif
  for (; i < ACount; ++i) {
    const double v = AValues[i];
    const bool valid = !std::isnan(v);
    sum += valid ? v : 0.0;
    count += int(valid);
  }
  stats.Count = count;
  if (count == 0) return stats;
  const double mean = sum / count;
  double squares = 0;
  i = 0;
#if defined(__SSE2__)
  const __m128d means = _mm_set1_pd(mean);
  for (; i + 1 < ACount; i += 2) {
    const __m128d v = _mm_loadu_pd(AValues + i);
    const __m128d d = _mm_and_pd(_mm_sub_pd(v, means), _mm_cmpord_pd(v, v));
    const __m128d dd = _mm_mul_pd(d, d);
    squares += _mm_cvtsd_f64(dd);
    squares += _mm_cvtsd_f64(_mm_unpackhi_pd(dd, dd));
  }
#endif
  for (; i < ACount; ++i) {
    const double v = AValues[i];
    const double d = std::isnan(v) ? 0.0 : v - mean;
    squares += d * d;
  }
  stats.Mean = {true, mean};
  stats.StdDev = {true, std::sqrt(squares / count)};
  return stats;
}

// The bounds into a list whose room is reused.
inline void PartitionBoundsInto(std::vector<TPartitionBounds>& ABounds, int AGranularity,
                                TClassifyMode AMode, const std::vector<TMaybe>& ALimits,
                                TMaybe AMean, TMaybe AStdDev, double ASensitivity) {
  const int n = std::max(AGranularity, 0);
  ABounds.resize(size_t(n));
  TPartitionBounds* bounds = ABounds.data();
  if (AMode == TClassifyMode::Normative) {
    const int limits = int(ALimits.size());
    for (int i = 0; i < n; ++i) {
      bounds[i].Lower = i > 0 && i - 1 < limits ? ALimits[size_t(i - 1)] : TMaybe{};
      bounds[i].Upper = i < n - 1 && i < limits ? ALimits[size_t(i)] : TMaybe{};
    }
  } else if (AMean.Valid && AStdDev.Valid) {
    const int h = n / 2;
    const double width = ASensitivity * AStdDev.Value;
    if (n == 3) {
      // The default granularity written out: the same products, (2 (i - h) -+ 1) being -1 or 1.
      const double low = AMean.Value + -1.0 * width;
      const double high = AMean.Value + 1.0 * width;
      bounds[0] = {{}, {true, low}};
      bounds[1] = {{true, low}, {true, high}};
      bounds[2] = {{true, high}, {}};
      return;
    }
    for (int i = 0; i < n; ++i) {
      bounds[i].Lower = i > 0 ? TMaybe{true, AMean.Value + (2.0 * (i - h) - 1) * width} : TMaybe{};
      bounds[i].Upper =
          i < n - 1 ? TMaybe{true, AMean.Value + (2.0 * (i - h) + 1) * width} : TMaybe{};
    }
  } else {
    std::fill(ABounds.begin(), ABounds.end(), TPartitionBounds{});
  }
}

// A classification into one whose room is reused.
inline void ClassifyValueInto(TClassification& AResult,
                              const std::vector<TPartitionBounds>& ABounds, TMaybe AValue,
                              bool AFuzzy = false, double ATransition = 0) {
  TClassification& result = AResult;
  result.Granule = -1;
  result.Crisp = 0;
  const int n = int(ABounds.size());
  result.Truths.resize(size_t(n));
  if (!AValue.Valid) {
    // Without an observation every truth is invalid.
    std::fill(result.Truths.begin(), result.Truths.end(), TMaybe{});
    return;
  }
  const double x = AValue.Value;
  if (AFuzzy && ATransition > 0 && std::isfinite(ATransition)) {
    double sum = 0;
    double best = 0;
    for (int i = 0; i < n; ++i) {
      const TPartitionBounds& b = ABounds[size_t(i)];
      // A bound the partition needs but lacks gives no membership, as in the crisp rule.
      const bool needsLower = i > 0;
      const bool needsUpper = i < n - 1;
      double truth =
          (needsLower && !b.Lower.Valid) || (needsUpper && !b.Upper.Valid) || n < 2 ? 0 : 1;
      const double width = 2 * ATransition;
      if (truth > 0 && needsLower)
        truth = std::min(truth, std::clamp((x - b.Lower.Value) / width + 0.5, 0.0, 1.0));
      if (truth > 0 && needsUpper)
        truth = std::min(truth, std::clamp((b.Upper.Value - x) / width + 0.5, 0.0, 1.0));
      result.Truths[size_t(i)] = {true, truth};
      sum += truth * i;
      if (truth > best) {
        best = truth;
        result.Granule = i;
      }
    }
    result.Crisp = n < 2 ? 0 : sum / (n - 1);
    return;
  }
  // Crisp truths are 0 or 1: the weighted sum is a whole number and the granule the first block
  // that holds the value. Block 0 holds values up to its upper bound, the last those above its
  // lower bound; a single block holds nothing. Without branches: the comparisons go either way.
  const TPartitionBounds* bounds = ABounds.data();
  TMaybe* truths = result.Truths.data();
  if (n == 3) {
    // The default granularity written out: the loop's rule with its three cases fixed.
    const bool in0 = bounds[0].Upper.Valid & (x <= bounds[0].Upper.Value);
    const bool in1 = (bounds[1].Lower.Valid & (x > bounds[1].Lower.Value)) &
                     (bounds[1].Upper.Valid & (x <= bounds[1].Upper.Value));
    const bool in2 = bounds[2].Lower.Valid & (x > bounds[2].Lower.Value);
    truths[0] = {true, double(in0)};
    truths[1] = {true, double(in1)};
    truths[2] = {true, double(in2)};
    result.Granule = in0 ? 0 : in1 ? 1 : in2 ? 2 : -1;
    result.Crisp = double(int(in1) + 2 * int(in2)) / 2;
    return;
  }
  int sum = 0;
  int granule = -1;
  for (int i = 0; i < n; ++i) {
    const TPartitionBounds& b = bounds[i];
    const bool above = (i == 0) | (b.Lower.Valid & (x > b.Lower.Value));
    const bool below = (i == n - 1) | (b.Upper.Valid & (x <= b.Upper.Value));
    const bool in = above & below & (n > 1);
    truths[i] = {true, double(in)};
    sum += in ? i : 0;
    granule = granule < 0 && in ? i : granule;
  }
  result.Granule = granule;
  result.Crisp = n < 2 ? 0 : double(sum) / (n - 1);
}

// ---- results ----

class TEvalResult : public TReportingObject {
public:
  double Belief() const { return FBelief; }
  void SetBelief(double AValue) { FBelief = AValue; }
  QString Error() const { return FError; }
  void SetError(const QString& AValue) { FError = AValue; }
  double InfResultValue() const { return FInfResultValue; }
  void SetInfResultValue(double AValue) { FInfResultValue = AValue; }
  // One storage number text per granule; empty for an invalid truth.
  const QStringList& GranuleTruths() const { return FGranuleTruths; }
  QStringList& GranuleTruths() { return FGranuleTruths; }
  int InfResultIndex() const { return FInfResultIndex; }
  void SetInfResultIndex(int AValue) { FInfResultIndex = AValue; }
  // Copies all five; nothing for nil.
  void Read(const TEvalResult* ASource);

private:
  double FBelief{1.0};
  QString FError;
  double FInfResultValue{0};
  QStringList FGranuleTruths;
  int FInfResultIndex{-1};
};

// ---- evaluators ----

class TEvalAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TEvalAgent(const TAgentCreateArgs& AArgs);

  int Granularity() const { return FGranularity; }
  // The name of a granule: the qualifier of the "EvalResultType" record of that granularity and
  // "low", "normal" or "high"; "Chunk i of n" without record.
  virtual QString GranuleText(int AIndex, int AGranularity) const;
  QString SlotValueToText(TSlot* ASlot) override;

protected:
  void CreateSlots() override;
  virtual void CreateConfigureSlots();
  virtual void CreateCandidateSlots() {}
  virtual void CreateResultSlots();
  void ApplyAllSlots() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;

  int FGranularity{3};
};

class TDataEval : public TEvalAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TDataEval(const TAgentCreateArgs& AArgs);
  // The series of that key in the active package of the item's sensor; nil without one.
  static TSeries* SensorSeries(const TReasItem* AReasItem, const QString& ASeriesKey);
};

// One partition of a classifier.
class TDCBlock : public TSlotBlock {
public:
  TDCBlock(TSlotBlockList* AOwner, int AIndex) : TSlotBlock(AOwner, AIndex) {}

  const TValueObject& Lower() const { return FLower; }
  const TValueObject& Upper() const { return FUpper; }
  const TValueObject& Truth() const { return FTruth; }
  void SetBounds(const TPartitionBounds& ABounds);
  void SetTruth(TMaybe ATruth);
  // Shows bounds and truth in the block's slots; a missing value shows empty.
  void WriteSlots();

  TSlot* GetSlotByName(const QString& ANameBase) const override;
  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  void ReadSlot(TSlot* ASlot) override;
  QString MakeCaption() const override;

private:
  TValueObject FLower;
  TValueObject FUpper;
  TValueObject FTruth;
};

class TDCBlockList : public TSlotBlockList {
public:
  explicit TDCBlockList(TDataClassifier* AAgent);
  TDataClassifier* Classifier() const { return FClassifier; }
  TDCBlock* GetDCBlock(int AIndex) const;
  int ReadBlockCount() const override;
  // Bounds and truths of every block, into the result (when given) and the result slots.
  void Classify(TMaybe AMean, TMaybe AStdDev, TEvalResult* AResult, TMaybe AValue);
  // The same from the slots "Mean", "Standard Deviation" and "Observation Value".
  void Recompute();

private:
  TDataClassifier* FClassifier{nullptr};
};

class TDataClassifier : public TDataEval {
  PEMLA_AGENT_CLASS
public:
  explicit TDataClassifier(const TAgentCreateArgs& AArgs);

  TClassifyMode ClassifyMode() const { return FClassifyMode; }
  double Sensitivity() const { return FSensitivity; }
  bool Fuzzify() const { return FFuzzify; }
  TDCBlockList* DCBlocks() const;
  // The normative limits as entries.
  QStringList PartitionLimits() const;

  // Evaluates one item's series; the last problem found, empty when none.
  QString Process(TReasItem* AReasItem, const QString& ASeriesKey, const QString& ANorm,
                  const TTimeSpan* ATimeSpan, TEvalResult* AResult);
  QString GranuleText(int AIndex, int AGranularity) const override;
  void RebuildPartitions();
  QString SlotValueToText(TSlot* ASlot) override;
  QString SlotValueToEditText(TSlot* ASlot) override;
  QString EditTextToSlotValue(TSlot* ASlot, const QString& AEditText) override;

protected:
  void InitializeProperties() override;
  void CreateConfigureSlots() override;
  void CreateCandidateSlots() override;
  void CreateResultSlots() override;
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void ApplyAllSlots() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void SlotGetVLString(TSlot* ASlot, int AValueIndex, QString& AText) override;
  void Run() override;

private:
  void SetGranularitySilently(int AValue);

  TClassifyMode FClassifyMode{TClassifyMode::IndividualHistory};
  double FSensitivity{1.0};
  bool FFuzzify{false};
};

class TEvalAgentList : public TUniformAgentList {
public:
  using TUniformAgentList::TUniformAgentList;
  TEvalAgent* GetEvalAgentByID(const QString& AID) const;
};

class TEvalManager : public TAgentManager {
  PEMLA_AGENT_CLASS
public:
  explicit TEvalManager(const TAgentCreateArgs& AArgs);
  ~TEvalManager() override;
  static TEvalManager* Instance();
  TEvalAgentList* EvalAgents() const;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateAgentList() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
  void NotifyBuilt() override;

private:
  bool FCompiledOnCreation{false};
};
