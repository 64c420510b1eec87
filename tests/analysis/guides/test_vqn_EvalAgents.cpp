// The data classifier: partitions from history or normative limits, the classification of an
// observation, the granule texts, fuzzy truths, and an evaluation of a sensor's series.
#include "GuideFixture.h"

#include "core/series/vqn_TimeAgent.h"
#include "core/system/all_Text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks classification in two layers. The arithmetic tests call PartitionBounds, FuzzyTransition
// and ClassifyValue directly with plain numbers, where a value without its valid flag stands for a
// missing one or an open bound. The classifier tests build the agent from records, steer it
// through its slots and read the outcome from a TEvalResult and from the blocks, one for each
// partition. The last test adds a guide, a country and a yearly series, so that mean, deviation
// and observation come from data.
TMaybe Num(double AValue) {
  return {true, AValue};
}

TEST(TClassifierArithmeticTest, HistoryAndNormativePartitionsClassifyTheWorkedNumbers) {
  // With mean 10, deviation 2 and factor 1 the bounds are 8 and 12, and a value on a bound belongs
  // to the partition below: 12 gives granule 1, 8 gives 0. Crisp is the granule divided by the
  // number of partitions less one, so granule 1 of 3 gives 0.5 and granule 1 of 4 gives 1/3. A
  // missing observation or a single partition gives granule -1 and crisp 0.
  const struct {
    const char* Name;
    int Granularity;
    TClassifyMode Mode;
    QStringList Limits;
    TMaybe Observation;
    int Granule;
    double Crisp;
  } cases[] = {
      {"in the middle", 3, TClassifyMode::IndividualHistory, {}, Num(11), 1, 0.5},
      {"on the upper bound", 3, TClassifyMode::IndividualHistory, {}, Num(12), 1, 0.5},
      {"above", 3, TClassifyMode::IndividualHistory, {}, Num(12.5), 2, 1},
      {"on the lower bound", 3, TClassifyMode::IndividualHistory, {}, Num(8), 0, 0},
      {"missing observation", 3, TClassifyMode::IndividualHistory, {}, TMaybe{}, -1, 0},
      {"one partition", 1, TClassifyMode::IndividualHistory, {}, Num(10), -1, 0},
      {"normative", 4, TClassifyMode::Normative, {"1", "2", "3"}, Num(2), 1, 1.0 / 3},
      {"normative, comma decimals", 3, TClassifyMode::Normative, {"1,5", "2,5"}, Num(2), 1, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Mean and deviation are passed for the normative rows too, but their expected granules follow
    // from the limits alone.
    const auto bounds = PartitionBounds(c.Granularity, c.Mode, c.Limits, Num(10), Num(2), 1.0);
    const TClassification result = ClassifyValue(bounds, c.Observation);
    EXPECT_EQ(result.Granule, c.Granule);
    EXPECT_DOUBLE_EQ(result.Crisp, c.Crisp);
    // Without an observation no partition has a valid truth, rather than a truth of 0.
    for (const TMaybe& truth : result.Truths)
      EXPECT_EQ(truth.Valid, c.Observation.Valid);
  }
  // N 3, mean 10, sd 2, k 1: (-inf, 8], (8, 12], (12, inf).
  const auto bounds =
      PartitionBounds(3, TClassifyMode::IndividualHistory, QStringList(), Num(10), Num(2), 1.0);
  // Fatal, because the lines below index up to 2.
  ASSERT_EQ(bounds.size(), 3u);
  // The outer partitions are open, shown by a bound that is not valid.
  EXPECT_FALSE(bounds[0].Lower.Valid);
  EXPECT_EQ(bounds[0].Upper.Value, 8);
  EXPECT_EQ(bounds[1].Lower.Value, 8);
  EXPECT_EQ(bounds[1].Upper.Value, 12);
  EXPECT_EQ(bounds[2].Lower.Value, 12);
  EXPECT_FALSE(bounds[2].Upper.Valid);
  // With an even number the partitions go on in steps of 2 k sd from mean - 3 k sd.
  const auto even =
      PartitionBounds(4, TClassifyMode::IndividualHistory, QStringList(), Num(10), Num(2), 1.0);
  // 10 - 3*2 is 4, then 8 and 12. The mean thus lies in the third partition, (8, 12], and not on a
  // bound.
  EXPECT_EQ(even[1].Lower.Value, 4);
  EXPECT_EQ(even[2].Lower.Value, 8);
  EXPECT_EQ(even[3].Lower.Value, 12);

  TSampleAccumulator sample;
  for (double v : {8.0, 10.0, 12.0})
    sample.Add(v);
  const TSampleStats stats = sample.Stats();
  EXPECT_EQ(stats.Count, 3);
  // The deviation divides by the count: the squares 4, 0 and 4 over 3 give 1.63299. Dividing by
  // the count less one would give 2.
  EXPECT_NEAR(stats.StdDev.Value, 1.63299, 1e-5);
}

TEST(TClassifierArithmeticTest, FuzzyTruthsFollowTheObservation) {
  const auto bounds =
      PartitionBounds(3, TClassifyMode::IndividualHistory, QStringList(), Num(10), Num(2), 1.0);
  // The transition is the zone around a bound in which two neighbouring partitions share the
  // truth.
  const double transition = FuzzyTransition(TClassifyMode::IndividualHistory, bounds, Num(2), 1.0);
  // On the bound 12 both neighbours get 0.5; the lower one, 1, is taken as the granule. At 9, one
  // above the bound 8, the lower partition still has 0.25. Crisp is now the truth-weighted granule
  // over 2: (1*0.5 + 2*0.5)/2 = 0.75 for 12, and 0.75/2 = 0.375 for 9.
  const struct {
    double Observation;
    double Truths[3];
    int Granule;
    double Crisp;
  } cases[] = {
      {12, {0, 0.5, 0.5}, 1, 0.75},
      {9, {0.25, 0.75, 0}, 1, 0.375},
      {20, {0, 0, 1}, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Observation);
    const TClassification result = ClassifyValue(bounds, Num(c.Observation), true, transition);
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(result.Truths[size_t(i)].Value, c.Truths[i]);
    EXPECT_EQ(result.Granule, c.Granule);
    EXPECT_DOUBLE_EQ(result.Crisp, c.Crisp);
  }
}

class TDataClassifierTest : public TGuideFixture {
protected:
  // Adds its records before making the managers, so it is to be called once in a test and before
  // MakeGuideManager.
  TDataClassifier* MakeClassifier(const QString& ARegistry = QString()) {
    Evals->AddRecord({"1", "", "Classifier", "1", ARegistry});
    // A class the manager does not know makes nothing.
    Evals->AddRecord({"2", "", "Other", "7", ""});
    MakeReasoningManagers();
    // Of the two records only the one with class 1 becomes an agent. The check is not fatal, since
    // this function returns a value.
    EXPECT_EQ(EvalManager->Agents()->Count(), 1);
    // Null if the agent has another type, which is why the tests assert on the result before using
    // it.
    return dynamic_cast<TDataClassifier*>(
        EvalManager->EvalAgents()->GetEvalAgentByID(QStringLiteral("1")));
  }
  static QStringList Captions(const TDataClassifier* AClassifier) {
    QStringList captions;
    for (int i = 0; i < AClassifier->DCBlocks()->Count(); ++i)
      captions << AClassifier->DCBlocks()
                      ->GetDCBlock(i)
                      ->GetSlotByName(QStringLiteral("Block Caption"))
                      ->Value();
    return captions;
  }
};

TEST_F(TDataClassifierTest, NormativeLimitsSetThePartitionsAndTheirCaptions) {
  TDataClassifier* classifier =
      MakeClassifier(Setting(EvalSlot::ClassifyMode, QStringLiteral("0")));
  ASSERT_NE(classifier, nullptr);
  EXPECT_EQ(classifier->ClassifyMode(), TClassifyMode::Normative);
  // Setting the limits also sets the granularity: three limits divide the line into four
  // partitions, and slot and blocks follow.
  SetSlot(classifier, EvalSlot::Partitions, Values({"1", "2", "3"}));
  EXPECT_EQ(classifier->Granularity(), 4);
  EXPECT_EQ(SlotValue(classifier, EvalSlot::Granularity), QStringLiteral("4"));
  EXPECT_EQ(Captions(classifier),
            (QStringList{QStringLiteral("Partition 0"), QStringLiteral("Partition 1"),
                         QStringLiteral("Partition 2"), QStringLiteral("Partition 3")}));
  TEvalResult result;
  // Mean and deviation are left empty, as normative limits do not need them; 2 lies in (1, 2],
  // partition 1.
  classifier->DCBlocks()->Classify({}, {}, &result, Num(2));
  EXPECT_EQ(result.InfResultIndex(), 1);
  // Without fuzzifying, the partition that holds the value has truth 1 and the others 0.
  EXPECT_EQ(result.GranuleTruths(), (QStringList{QStringLiteral("0"), QStringLiteral("1"),
                                                 QStringLiteral("0"), QStringLiteral("0")}));
  EXPECT_EQ(
      classifier->DCBlocks()->GetDCBlock(0)->GetSlotByName(QStringLiteral("Block Min"))->Value(),
      QString())
      << "the first partition has no lower bound";
  EXPECT_EQ(classifier->SlotValueToText(classifier->Slots()->GetSlotByName(EvalSlot::Partitions)),
            QStringLiteral("1|2|3"));
}

TEST_F(TDataClassifierTest, GranuleTextsComeFromTheResultTypeOfTheGranularity) {
  TDataClassifier* classifier = MakeClassifier();
  ASSERT_NE(classifier, nullptr);
  // With no result type for three granules there is just a numbered text.
  EXPECT_EQ(classifier->GranuleText(1, 3), QStringLiteral("Chunk 1 of 3"));
  // Added after the first call, and the next one already uses it. The qualifiers are split at the
  // commas, one for each granule: the empty middle one leaves a plain "normal".
  ResultTypes->AddRecord({"1", "", "Three", "3", "very,,very"});
  EXPECT_EQ(classifier->GranuleText(0, 3), QStringLiteral("very low"));
  EXPECT_EQ(classifier->GranuleText(1, 3), QStringLiteral("normal"));
  EXPECT_EQ(classifier->GranuleText(2, 3), QStringLiteral("very high"));
  // The granularity has to match: a record for 3 does nothing for 5.
  EXPECT_EQ(classifier->GranuleText(1, 5), QStringLiteral("Chunk 1 of 5"));
}

TEST_F(TDataClassifierTest, FuzzyTruthsAreComputedForEveryClassification) {
  TDataClassifier* classifier = MakeClassifier();
  ASSERT_NE(classifier, nullptr);
  // No registry was given, so the rest are defaults: three partitions taken from mean and
  // deviation.
  SetSlot(classifier, EvalSlot::Fuzzify, QStringLiteral("1"));
  TEvalResult result;
  classifier->DCBlocks()->Classify(Num(10), Num(2), &result, Num(12));
  // The same numbers as in the arithmetic test, here as texts with a decimal comma.
  EXPECT_EQ(result.GranuleTruths(),
            (QStringList{QStringLiteral("0"), QStringLiteral("0,5"), QStringLiteral("0,5")}));
  // The same result object is used again; its truths are replaced, not added to.
  classifier->DCBlocks()->Classify(Num(10), Num(2), &result, Num(9));
  EXPECT_EQ(result.GranuleTruths(),
            (QStringList{QStringLiteral("0,25"), QStringLiteral("0,75"), QStringLiteral("0")}));
  // The blocks keep the truths of the latest classification, here for 9 and not for 12.
  EXPECT_EQ(classifier->DCBlocks()->GetDCBlock(0)->Truth().Value(), 0.25);
}

TEST_F(TDataClassifierTest, ProcessReadsTheSensorsHistoryOverTheSampleSpan) {
  Areas->AddRecord({"2", "", "Germany", "DE", "6", ""});
  // The subject points to area 2, Germany; item 1 gets the same area below.
  Subjects->AddRecord({"1", "", "Germany", "DE", "1", "2", ""});
  BuildMonthlyLibrary();
  OpenMonthlyProject();
  Items->Records()
      ->GetByID(QStringLiteral("1"))
      ->SetValuesByName(QStringLiteral("Area1ID"), QStringLiteral("2"));
  // The reasoning item has an activity but no country; that comes from the subject of the guide.
  DefineReasItem("1", "Exports", "1");
  Guides->AddRecord({"1", "", "Monitor", "1", Setting(GuideSlot::Subjects, QStringLiteral("1"))});
  TDataClassifier* classifier = MakeClassifier();
  ASSERT_NE(classifier, nullptr);
  MakeGuideManager();
  auto* guide = dynamic_cast<TMCMGuide*>(Guide("1"));
  ASSERT_NE(guide, nullptr);
  // The guide has to be the main agent and have its subject before ApplySubjects, after which the
  // reasoning item has its sensor.
  MakeMain(guide);
  SetSlot(guide, GuideSlot::Subject, QStringLiteral("1"));
  guide->ApplySubjects();
  TReasItem* reasItem = ReasItem("1");
  ASSERT_NE(reasItem, nullptr);
  ASSERT_NE(reasItem->Sensor(), nullptr);
  EXPECT_EQ(reasItem->Sensor()->ID(), QStringLiteral("1"));

  // Years 2003 to 2012 hold 8 values (9 to 16 less the missing 2011 and 2012); the active date
  // is in 2012.
  TSeries* yearly = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear);
  ASSERT_NE(yearly, nullptr);
  // 2003 gets 9 and 2010 gets 16; the two years after are marked as missing, not left at some
  // value.
  for (int year = 2003; year <= 2012; ++year) {
    TSeriesCell cell = Cell(yearly, QString::number(year).toLatin1().constData());
    if (year <= 2010)
      cell.SetValue(year - 1994);
    else
      cell.Invalidate();
  }
  SetSlot(guide, GuideSlot::SampleBeg, QStringLiteral("2003"));
  SetSlot(guide, GuideSlot::SampleEnd, QStringLiteral("2012"));
  // The active date picks the observation: June 2010 falls into the yearly period 2010, whose
  // value is 16.
  Time->Slots()->GetSlotByName(QStringLiteral("Active Date"))->SetVDate(EncodeDate(2010, 6, 15));
  TEvalResult result;
  const QString key = TSeries::ComposeKey(SeriesTypeNominal, DisplayTypeAbs, FrequencyYear, 0);
  // An empty text means success; otherwise Process returns the reason.
  EXPECT_EQ(classifier->Process(reasItem, key, QString(), guide->SampleSpan(), &result), QString());
  // Belief is the share of the span that has values: 8 of 10 years.
  EXPECT_DOUBLE_EQ(result.Belief(), 0.8);
  EXPECT_EQ(SlotValue(classifier, EvalSlot::ObservationCount), QStringLiteral("8"));
  EXPECT_EQ(SlotValue(classifier, EvalSlot::ObservationPeriod), QStringLiteral("2010"));
  // 16 against mean 12.5 and sd 2.29: above mean + sd.
  EXPECT_EQ(result.InfResultIndex(), 2);

  // A missing observation is named, and the result still carries the statistics' belief.
  Time->Slots()->GetSlotByName(QStringLiteral("Active Date"))->SetVDate(EncodeDate(2012, 6, 15));
  // The sample is unchanged, but the observation is now the missing year 2012, so there is a
  // reason and no granule.
  EXPECT_EQ(classifier->Process(reasItem, key, QString(), guide->SampleSpan(), &result),
            QStringLiteral("NA value for t=2012 (") + reasItem->Caption() + QLatin1Char(')'));
  EXPECT_EQ(result.InfResultIndex(), -1);
  // Without the series the belief is 0.
  EXPECT_EQ(classifier->Process(reasItem, QStringLiteral("PAYU"), QString(), guide->SampleSpan(),
                                &result),
            QStringLiteral("Series (PAYU) not found for ") + reasItem->Caption());
  EXPECT_EQ(result.Belief(), 0);
  // A null item is answered with a reason as well, so a caller need not check for it first.
  EXPECT_EQ(classifier->Process(nullptr, key, QString(), guide->SampleSpan(), &result),
            QStringLiteral("Inactive ReasItem"));
}

} // namespace
