// The MCM guide: the colours of results, the benchmark countries, the sensors of reasoning items
// by country, the evaluation of its nodes and the complement of data items.
#include "GuideFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "data/items/vqn_DataItem.h"

#include <gtest/gtest.h>

namespace {

TEST(TEvaluationColorTest, PatternAndBeliefGiveTheBoxColour) {
  const struct {
    double Crisp;
    double Belief;
    int Pattern;
    QColor Colour;
  } cases[] = {
      {0.5, 1, 3, QColor(0, 255, 0)},
      {0.25, 1, 3, QColor(128, 128, 128)},
      {0.9, 1, 3, QColor(255, 0, 0)},
      {0.9, 0.5, 3, QColor(255, 127, 127)},
      // 255 x 0.3 = 76.5: the saturation rounds to the even 76.
      {0.9, 0.3, 3, QColor(255, 179, 179)},
      {0.25, 0.5, 3, QColor(184, 184, 184)},
      {0.5, 0.5, 3, QColor(127, 255, 127)},
      {0, 1, 2, QColor(0, 255, 0)},
      {1, 1, 1, QColor(0, 255, 0)},
      {0.5, 1, 1, QColor(128, 128, 128)},
      {0.1, 0, 1, QColor(255, 255, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        QStringLiteral("%1 %2 %3").arg(c.Crisp).arg(c.Belief).arg(c.Pattern).toStdString());
    TEvalResult result;
    result.SetInfResultValue(c.Crisp);
    result.SetBelief(c.Belief);
    EXPECT_EQ(EvaluationColor(&result, c.Pattern), c.Colour);
  }
  EXPECT_EQ(EvaluationColor(nullptr, 1), QColor(255, 255, 255));
}

class TMCMGuideTest : public TGuideFixture {
protected:
  void SetUp() override {
    TGuideFixture::SetUp();
    // Larger areas stand on higher levels.
    for (auto row : {std::initializer_list<const char*>{"3", "", "Continent", "C", "9"},
                     {"4", "", "Region", "R", "8"},
                     {"6", "", "Country", "K", "6"},
                     {"7", "", "Town", "T", "2"}})
      Extensions->AddRecord(row);
    // Europe holds the West (a cycle leads back to Europe) and Spain; the West holds Germany
    // and France.
    Areas->AddRecord({"1", "", "Europe", "EU", "3", Values({"4", "5", "77"})});
    Areas->AddRecord({"2", "", "Germany", "DE", "6", ""});
    Areas->AddRecord({"3", "", "France", "FR", "6", ""});
    Areas->AddRecord({"4", "", "West", "W", "4", Values({"2", "3", "1"})});
    Areas->AddRecord({"5", "", "Spain", "ES", "6", ""});
    Areas->AddRecord({"8", "", "Town", "T", "7", ""});
    Subjects->AddRecord({"1", "", "Germany", "DE", "1", "2", ""});
    Subjects->AddRecord({"2", "", "France", "FR", "1", "3", ""});
    Subjects->AddRecord({"10", "", "Europe", "EU", "1", "1", ""});
    Subjects->AddRecord({"11", "", "Germany alone", "DEA", "1", "2", ""});
    Subjects->AddRecord({"12", "", "A town", "T", "1", "8", ""});
  }
  TMCMGuide* MakeMCM(const QString& ARegistry = QString()) {
    DefineCountryItem("11", "Exports DE", "1", "2");
    DefineCountryItem("12", "Exports FR", "1", "3");
    DefineCountryItem("13", "Prices DE", "3", "2");
    DefineTheme("1", "All", Values({"11", "12", "13"}));
    MakeProjectManager();
    MakeItemManagers({QStringLiteral("1")});
    DefineReasItem("1", "Exports", "1");
    DefineReasItem("2", "Economy", "4", false);
    DefineReasLink("1", "2", Values({"1"}));
    Guides->AddRecord({"1", "", "Monitor", "1",
                       ARegistry + QLatin1Char('\n') +
                           Setting(GuideSlot::Subjects, Values({"1", "2"})) + QLatin1Char('\n') +
                           Setting(MCMSlot::RefSubjects, Values({"10", "11", "12"}))});
    Guides->AddRecord({"2", "", "Other", "2", ""});
    Guides->AddRecord({"3", "", "Unknown", "9", ""});
    MakeReasoningManagers();
    MakeGuideManager();
    return dynamic_cast<TMCMGuide*>(Guide("1"));
  }
};

TEST_F(TMCMGuideTest, TheManagerMakesMCMAndCFDGuidesOnly) {
  MakeMCM();
  EXPECT_EQ(GuideManager->Agents()->Count(), 2);
  EXPECT_TRUE(dynamic_cast<TMCMGuide*>(Guide("1")));
  EXPECT_TRUE(dynamic_cast<TCFDGuide*>(Guide("2")));
  EXPECT_EQ(Guide("3"), nullptr);
  SetSlot(GuideManager, QStringLiteral("Main Agent"), QString());
  EXPECT_EQ(TGuideManager::MainGuide(), nullptr);
  MakeMain(Guide("2"));
  EXPECT_EQ(GuideManager->MainGuideTool(), Guide("2"));
}

TEST_F(TMCMGuideTest, BenchmarkCountriesAreTheCountriesUnderTheGroupsArea) {
  TMCMGuide* guide = MakeMCM();
  ASSERT_NE(guide, nullptr);
  // An empty list says why, as a notice of the guide.
  const auto toldWhy = [] {
    QStringList told;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i);
          info && info->InfoType() == itSkipped &&
          info->ActionText() == QStringLiteral("Benchmark Countries skipped."))
        told << info->Argument1();
    return told.join(QLatin1Char('\n'));
  };
  const struct {
    const char* Group;
    QStringList Areas;
    const char* Why;
  } cases[] = {
      // Breadth first, each country once although "Subs" lead back to Europe.
      {"10", {"5", "2", "3"}, ""},
      {"11", {"2"}, ""},
      // A town lies below the level of a country.
      {"12", {}, "lies below the level of a country."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Group);
    InfoCenter().Clear();
    SetSlot(guide, MCMSlot::RefSubject, QLatin1String(c.Group));
    EXPECT_EQ(guide->ComputeRefAreas(), c.Areas);
    EXPECT_EQ(SlotValue(guide, MCMSlot::RefAreas), EntriesToValueText(c.Areas));
    if (*c.Why)
      EXPECT_TRUE(toldWhy().endsWith(QLatin1String(c.Why))) << toldWhy().toStdString();
    else
      EXPECT_TRUE(toldWhy().isEmpty()) << toldWhy().toStdString();
  }
  // Without the extension of a country (a fresh data folder ships none) every list is empty, and
  // the notice names the missing record and who can add it.
  ASSERT_TRUE(Extensions->Records()->RemoveRecordByID(QStringLiteral("6")));
  InfoCenter().Clear();
  SetSlot(guide, MCMSlot::RefSubject, QStringLiteral("10"));
  EXPECT_TRUE(guide->ComputeRefAreas().isEmpty());
  EXPECT_TRUE(toldWhy().contains(QStringLiteral("\"Extension\" holds no record 6")))
      << toldWhy().toStdString();
  EXPECT_TRUE(toldWhy().contains(QStringLiteral("system administrator")))
      << toldWhy().toStdString();
}

TEST_F(TMCMGuideTest, TheActiveCountryPicksEachSensoryItemsSensor) {
  TMCMGuide* guide = MakeMCM();
  ASSERT_NE(guide, nullptr);
  TReasItem* exports = ReasItem("1");
  TReasItem* economy = ReasItem("2");
  ASSERT_TRUE(exports && economy);
  MakeMain(guide);
  SetSlot(guide, GuideSlot::Subject, QStringLiteral("1"));
  SetSlot(guide, MCMSlot::RefSubject, QStringLiteral("10"));
  guide->ApplySubjects();
  EXPECT_EQ(IDs(exports->SensorPool()), (QStringList{"11", "12"}));
  ASSERT_NE(exports->Sensor(), nullptr);
  EXPECT_EQ(exports->Sensor()->ID(), QStringLiteral("11"));
  EXPECT_EQ(IDs(exports->RefSensors()), (QStringList{"11", "12"}));
  EXPECT_TRUE(exports->Slots()->GetSlotByName(ReasItemSlot::RefSensors)->FullyChecked());
  // A reasoning item that is not sensory has no pool and no sensor.
  EXPECT_EQ(economy->SensorPool()->Count(), 0);
  EXPECT_FALSE(economy->HasSensor());

  // Without a main guide the subject messages leave the item as it is.
  SetSlot(GuideManager, QStringLiteral("Main Agent"), QString());
  ASSERT_EQ(TGuideManager::MainGuide(), nullptr);
  Send(exports, msgSubjectsChanged, 0, QStringLiteral("2"));
  Send(exports, msgRefSubjectsChanged);
  EXPECT_EQ(exports->Sensor()->ID(), QStringLiteral("11"));
  EXPECT_EQ(IDs(exports->RefSensors()), (QStringList{"11", "12"}));

  MakeMain(guide);
  SetSlot(guide, GuideSlot::Subject, QStringLiteral("2"));
  EXPECT_EQ(exports->Sensor()->ID(), QStringLiteral("12"));
  // A subject without an item in the pool clears the sensor.
  Send(exports, msgSubjectsChanged, 0, QStringLiteral("10"));
  EXPECT_EQ(exports->Sensor(), nullptr);
  EXPECT_EQ(SlotValue(exports, ReasItemSlot::Sensor), QString());
}

TEST_F(TMCMGuideTest, NodesWithoutClassifierHaveNoResultAndErrorsStayInTheResult) {
  Evals->AddRecord({"1", "", "History", "1", ""});
  TMCMGuide* guide =
      MakeMCM(Setting(MCMSlot::DataEvalAgent + QStringLiteral("0"), QStringLiteral("1")));
  ASSERT_NE(guide, nullptr);
  MakeMain(guide);
  SetSlot(guide, GuideSlot::Subject, QStringLiteral("1"));
  SetSlot(guide, GuideSlot::Links, Values({"1"}));
  TMCMReasBlock* node = guide->GetMCMBlock(1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->ItemID(), QStringLiteral("1"));
  node->GetSlotByName(GuideSlot::BlockSeriesKey)->SetValue(QStringLiteral("PAYU"));
  guide->Evaluate();
  ASSERT_NE(node->GetEvalResult(0), nullptr);
  EXPECT_EQ(node->GetEvalResult(1), nullptr);
  EXPECT_EQ(node->GetEvalResult(2), nullptr);
  EXPECT_TRUE(
      node->GetEvalResult(0)->Error().startsWith(QStringLiteral("Series (PAYU) not found for ")));
  EXPECT_EQ(node->GetEvalResult(0)->Belief(), 0);
  // The results survive a rebuild of the tree.
  guide->RebuildTree();
  EXPECT_TRUE(
      guide->GetMCMBlock(1)->GetEvalResult(0)->Error().startsWith(QStringLiteral("Series (PAYU)")));
}

// A user who may write no record.
class TReadOnlyUser : public TFakeUserAgent {
public:
  bool CanWriteRecord(const TRecord*) const override { return false; }
};

TEST_F(TMCMGuideTest, ComplementingDerivesTheMissingItemsOnce) {
  TMCMGuide* guide = MakeMCM();
  ASSERT_NE(guide, nullptr);
  MakeMain(guide);
  SetSlot(guide, GuideSlot::Subject, QStringLiteral("1"));
  SetSlot(guide, MCMSlot::RefSubject, QStringLiteral("10"));
  const qsizetype before = ItemManager->Agents()->Count();
  // Without the right to write the source item nothing is derived.
  TReadOnlyUser reader;
  Services().UserAgent = &reader;
  EXPECT_EQ(guide->ComplementDataItems(), 0);
  EXPECT_EQ(ItemManager->Agents()->Count(), before);
  Services().UserAgent = &User;
  // Spain lacks the exports item; prices have no reasoning item.
  EXPECT_EQ(guide->ComplementDataItems(), 1);
  ASSERT_EQ(ItemManager->Agents()->Count(), before + 1);
  const TAgent* spain = ItemManager->Agents()->GetAgent(before);
  EXPECT_EQ(spain->Definition()->StrValuesByName(QStringLiteral("Area1ID")), QStringLiteral("5"));
  EXPECT_EQ(spain->Definition()->StrValuesByName(QStringLiteral("ActivityID")),
            QStringLiteral("1"));
  EXPECT_EQ(SlotValue(spain, QStringLiteral("TimeData Top Frequency")),
            SlotValue(Item("11"), QStringLiteral("TimeData Top Frequency")));
  EXPECT_EQ(guide->ComplementDataItems(), 0);
}

} // namespace
