// The splitter device: shares learned over the base span, missing sub-periods filled over the split
// span, and the slots that set both.
#include "ItemDeviceFixture.h"
#include "RunCheck.h"

#include "analysis/devices/vqn_SplitterDevice.h"
#include "core/bus/vqn_Infos.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Monthly items: "41" is split from half-years into quarters, "42" from years into quarters.
class TSplitterDeviceTest : public TItemDeviceFixture {
protected:
  void SetUp() override {
    TItemDeviceFixture::SetUp();
    MakeItems({{"41", "Exports"}, {"42", "Imports"}}, FrequencyMonth);
    Splitter = MakeSplitter();
  }
  // The ID is the same on each call, and the test of the saved shares relies on that: a second
  // splitter made this way picks up what the first one saved.
  TSplitterDevice* MakeSplitter() {
    auto* splitter = ::MakeAgent<TSplitterDevice>(
        {.Owner = Container.get(), .IntraClassID = QStringLiteral("1")});
    splitter->EnterNetwork();
    return splitter;
  }
  // Learning over 2011 and 2012, splitting 2012.
  void UseItem(const char* AItem, int ASource, int ADestination, int ABaseStart = 2011) {
    SetSlot(Splitter, "Source Frequency", QString::number(ASource));
    // A change of the destination frequency zeroes the shares, so tests that type shares into the
    // slots do so after UseItem. The spans set below can still be replaced by later SetSlot calls.
    SetSlot(Splitter, "Destination Frequency", QString::number(ADestination));
    SetSlot(Splitter, "Items", QLatin1String(AItem));
    SetSlot(Splitter, "Base Start Period", QString::number(ABaseStart));
    SetSlot(Splitter, "Base End Period", QStringLiteral("2012"));
    SetSlot(Splitter, "Split Start Period", QStringLiteral("2012"));
    SetSlot(Splitter, "Split End Period", QStringLiteral("2012"));
  }
  void PutLevels(const char* AItem, std::initializer_list<std::pair<const char*, double>> ALevels) {
    for (const auto& [code, level] : ALevels)
      Put(AItem, SeriesTypeNominal, DisplayTypeAbs, code, level);
  }
  TSeriesCell Level(const char* AItem, const char* ATimeCode) const {
    return ItemCell(AItem, SeriesTypeNominal, DisplayTypeAbs, ATimeCode);
  }
  // One share per destination period of a year, in the order of the periods: four for quarters,
  // twelve for months. Without a block for the item the list is empty, and ExpectShares then fails
  // on its size.
  QList<double> Shares(const char* AItem) const {
    QList<double> shares;
    TSplitterBlock* block = Splitter->SplitterBlocks()->BlockByItemID(QLatin1String(AItem));
    for (qsizetype k = 0; block && k < block->Shares()->Count(); ++k)
      shares << block->Shares()->FloatValues(k);
    return shares;
  }
  static void ExpectShares(const QList<double>& AShares, const QList<double>& AExpected) {
    ASSERT_EQ(AShares.size(), AExpected.size());
    for (qsizetype k = 0; k < AShares.size(); ++k)
      EXPECT_NEAR(AShares[k], AExpected[k], 1e-12) << k;
  }
  // Half-years of 100 whose quarters hold 40/60 and 50/50 in 2011, 45/55 and 45/55 in 2012.
  void PutHalfYearsAndQuarters() {
    // With half-years of 100 a quarter's level reads as its share in percent, and the two quarters
    // of a half-year add up to the whole.
    PutLevels("41", {{"2011-H1", 100},
                     {"2011-H2", 100},
                     {"2012-H1", 100},
                     {"2012-H2", 100},
                     {"2011-Q1", 40},
                     {"2011-Q2", 60},
                     {"2011-Q3", 50},
                     {"2011-Q4", 50},
                     {"2012-Q1", 45},
                     {"2012-Q2", 55},
                     {"2012-Q3", 45},
                     {"2012-Q4", 55}});
  }

  TSplitterDevice* Splitter{nullptr};
};

// A share is the mean of the quarter's part in its half-year over the base years: (0.40 + 0.45) /
// 2 = 0.425 for Q1 and (0.60 + 0.55) / 2 = 0.575 for Q2. If the two means of a half-year don't sum
// to 1, the difference is split equally between them, not in proportion to their size.
TEST_F(TSplitterDeviceTest, SharesAreAveragedOverTheBaseSpanAndEachGroupSumsToOne) {
  const struct {
    const char* Name;
    std::function<void()> Change;
    QList<double> Shares;
  } cases[] = {
      {"every quarter observed", {}, {0.425, 0.575, 0.475, 0.525}},
      {"an irregular quarter left out",
       [this] {
         Item("41")->ItemTimeData()->IrregularPeriods()->AddPeriodByCell(Level("41", "2011-Q1"));
       },
       // 0.45 and 0.575 sum to 1.025: each gives up half of the excess.
       {0.4375, 0.5625, 0.475, 0.525}},
      {"an irregular half-year leaves out its quarters",
       [this] {
         Item("41")->ItemTimeData()->IrregularPeriods()->AddPeriodByCell(Level("41", "2011-H1"));
       },
       {0.45, 0.55, 0.475, 0.525}},
      {"a quarter never observed",
       [this] {
         for (const char* code : {"2011-Q4", "2012-Q4"})
           Level("41", code).Invalidate();
       },
       // Q4 keeps 0 and then takes half of what Q3 leaves: 0.475 + 0.2625 and 0.2625.
       {0.425, 0.575, 0.7375, 0.2625}},
  };
  UseItem("41", FrequencyHalfYear, FrequencyQuarter);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The levels are put back and the irregular periods cleared before the change is applied,
    // because the previous case may have invalidated or marked some. In another order a case would
    // inherit gaps or lose its own change.
    PutHalfYearsAndQuarters();
    Item("41")->ItemTimeData()->IrregularPeriods()->Clear();
    if (c.Change) c.Change();
    Outside->Send(msgSplitterCalcShares, Splitter);
    ExpectShares(Shares("41"), c.Shares);
    // The share slots show them.
    EXPECT_NEAR(Slot(Splitter, QStringLiteral("ShareQ3_41"))->VFloat(), c.Shares.at(2), 1e-12);
  }
}

TEST_F(TSplitterDeviceTest,
       MissingSubPeriodsReceiveWhatTheKnownOnesLeaveInProportionToTheirShares) {
  // Half-years into quarters with the shares 0.45/0.55 and 0.5/0.5, typed into the slots.
  UseItem("41", FrequencyHalfYear, FrequencyQuarter);
  SetSlot(Splitter, "Split Start Period", QStringLiteral("2011"));
  // The slots read a decimal comma, so "0,45" is a share of 0.45.
  for (const auto& [slot, share] : {std::pair{"ShareQ1_41", "0,45"},
                                    {"ShareQ2_41", "0,55"},
                                    {"ShareQ3_41", "0,5"},
                                    {"ShareQ4_41", "0,5"}})
    SetSlot(Splitter, slot, QLatin1String(share));
  ExpectShares(Shares("41"), {0.45, 0.55, 0.5, 0.5});
  // Covers the states a half-year can be in: no quarter known (2011-H1), one known (2012-H1), both
  // known (2012-H2) and no level for the half-year itself (2011-H2). The quarters of 2012-H2 add
  // up to 50 and not 100, yet they must stay as they are.
  PutLevels("41", {{"2011-H1", 100},
                   {"2012-H1", 100},
                   {"2012-Q1", 50},
                   {"2012-H2", 100},
                   {"2012-Q3", 30},
                   {"2012-Q4", 20}});
  // Years into quarters: the shares 0.2/0.25/0.3/0.25 learned from 2011, then 2012 split.
  PutLevels("42", {{"2011", 100},
                   {"2011-Q1", 20},
                   {"2011-Q2", 25},
                   {"2011-Q3", 30},
                   {"2011-Q4", 25},
                   {"2012", 200},
                   {"2012-Q1", 50}});

  // The split of item 41 has to run before UseItem turns the device to item 42.
  Outside->Send(msgSplitterSplitSeries, Splitter);
  UseItem("42", FrequencyYear, FrequencyQuarter, 2011);
  // Leaves 2012 out of the learning, where just one quarter of item 42 is known.
  SetSlot(Splitter, "Base End Period", QStringLiteral("2011"));
  Outside->Send(msgSplitterCalcShares, Splitter);
  ExpectShares(Shares("42"), {0.2, 0.25, 0.3, 0.25});
  Outside->Send(msgSplitterSplitSeries, Splitter);

  // For item 42 in 2012, the year's 200 less the known 50 leave 150 for the shares 0.25, 0.3 and
  // 0.25, which sum to 0.8. Q2 and Q4 get 150 x 0.25 / 0.8 = 46.875 and Q3 gets 150 x 0.3 / 0.8 =
  // 56.25.
  const struct {
    const char* Item;
    const char* Period;
    double Value;
  } cells[] = {
      {"41", "2011-Q1", 45},     {"41", "2011-Q2", 55},     {"41", "2012-Q1", 50},
      {"41", "2012-Q2", 50},     {"41", "2012-Q3", 30},     {"41", "2012-Q4", 20},
      {"42", "2012-Q1", 50},     {"42", "2012-Q2", 46.875}, {"42", "2012-Q3", 56.25},
      {"42", "2012-Q4", 46.875},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(
        QStringLiteral("%1 %2").arg(QLatin1String(c.Item), QLatin1String(c.Period)).toStdString());
    ASSERT_TRUE(Level(c.Item, c.Period).Valid());
    EXPECT_NEAR(Level(c.Item, c.Period).Value(), c.Value, 1e-12);
  }
  // A half-year without value gives its quarters none.
  EXPECT_FALSE(Level("41", "2011-Q3").Valid());
}

TEST_F(TSplitterDeviceTest, SplitSeriesSaysWhatItFilledAndLeavesTheProjectSavedWhenItFillsNothing) {
  UseItem("41", FrequencyHalfYear, FrequencyQuarter);
  for (const auto& [slot, share] : {std::pair{"ShareQ1_41", "0,45"},
                                    {"ShareQ2_41", "0,55"},
                                    {"ShareQ3_41", "0,5"},
                                    {"ShareQ4_41", "0,5"}})
    SetSlot(Splitter, slot, QLatin1String(share));
  // The full run last: its values leave the project unsaved.
  const struct {
    const char* Name;
    std::vector<std::pair<const char*, double>> Levels;
    const char* Told; // in the skipped notice; nil: done
  } cases[] = {
      {"the source empty in the split span", {{"2012-Q1", 40}}, "no source values there: Exports"},
      {"every quarter there",
       {{"2012-H1", 100},
        {"2012-Q1", 40},
        {"2012-Q2", 60},
        {"2012-H2", 100},
        {"2012-Q3", 50},
        {"2012-Q4", 50}},
       "no sub-period without a value"},
      {"a quarter to fill", {{"2012-H1", 100}, {"2012-Q1", 40}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clears the half-years along with the quarters, so that a case sees nothing but its own
    // levels for 2012.
    for (const char* code : {"2012-H1", "2012-H2", "2012-Q1", "2012-Q2", "2012-Q3", "2012-Q4"})
      Level("41", code).Invalidate();
    for (const auto& [code, level] : c.Levels)
      Put("41", SeriesTypeNominal, DisplayTypeAbs, code, level);
    // Q2 is empty in the first case and present in the second, so a skipped run is checked against
    // the state it found.
    const bool secondBefore = Level("41", "2012-Q2").Valid();
    InfoCenter().ClearInfos(nullptr, -1);
    Outside->Send(msgSplitterSplitSeries, Splitter);
    const QString told = InfoTexts().join(QLatin1Char('\n'));
    if (c.Told) {
      EXPECT_TRUE(TRunCheck::Notices(itDone).isEmpty()) << told.toStdString();
      ASSERT_EQ(TRunCheck::Notices(itSkipped).size(), 1) << told.toStdString();
      EXPECT_TRUE(TRunCheck::Notices(itSkipped).first().contains(QLatin1String(c.Told)))
          << told.toStdString();
      EXPECT_EQ(Level("41", "2012-Q2").Valid(), secondBefore);
      EXPECT_FALSE(Project->HasUnsavedChanges());
    } else {
      ASSERT_EQ(TRunCheck::Notices(itDone).size(), 1) << told.toStdString();
      EXPECT_TRUE(TRunCheck::Notices(itDone).first().endsWith(QStringLiteral("|Exports")))
          << told.toStdString();
      // The 60 left of 100 all go to Q2, the one quarter of that half-year without a value. The
      // second half-year has no source level here.
      EXPECT_NEAR(Level("41", "2012-Q2").Value(), 60, 1e-12);
      EXPECT_TRUE(Project->HasUnsavedChanges());
    }
  }
}

TEST_F(TSplitterDeviceTest, FrequenciesThatDoNotNestAndSharesThatLeaveNothingLeaveCellsAlone) {
  // Known quarters that take the whole share: nothing is left to divide among the others.
  UseItem("41", FrequencyHalfYear, FrequencyQuarter);
  // Q1 holds the whole share, so dividing the remaining 40 by the shares of the open quarters
  // would mean dividing by 0. Q2 must stay invalid and receive neither 40 nor 0.
  SetSlot(Splitter, "ShareQ1_41", QStringLiteral("1"));
  SetSlot(Splitter, "ShareQ2_41", QStringLiteral("0"));
  PutLevels("41", {{"2012-H1", 100}, {"2012-Q1", 60}});
  Outside->Send(msgSplitterSplitSeries, Splitter);
  EXPECT_FALSE(Level("41", "2012-Q2").Valid()) << Level("41", "2012-Q2").Value();

  // A source frequency above the destination: no sub-period fits into a source period.
  SetSlot(Splitter, "Source Frequency", QString::number(FrequencyMonth));
  PutLevels("41", {{"2011-M01", 10}, {"2011-Q1", 40}, {"2011-Q2", 60}});
  Outside->Send(msgSplitterCalcShares, Splitter);
  Outside->Send(msgSplitterSplitSeries, Splitter);
  // The typed shares of 1 and 0 are gone as well: with no group to learn from, all four are 0.
  ExpectShares(Shares("41"), {0, 0, 0, 0});
  EXPECT_FALSE(Level("41", "2012-Q2").Valid());
}

TEST_F(TSplitterDeviceTest, TheDestinationFrequencyIsAboveTheSourceAndAChangeZeroesTheShares) {
  UseItem("41", FrequencyHalfYear, FrequencyQuarter);
  TSlot* destination = Slot(Splitter, QStringLiteral("Destination Frequency"));
  const TRecordList* frequencies = MetadataRecords(QStringLiteral("Frequency"));
  for (const auto& [id, accepted] :
       {std::pair{"0", false}, {"1", false}, {"2", true}, {"3", true}}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Splitter->IsValidSlotObject(destination, frequencies->GetByID(QLatin1String(id))),
              accepted);
  }

  PutHalfYearsAndQuarters();
  // Shares are learned first, so that the zeros after the change can't be mistaken for the initial
  // state.
  Outside->Send(msgSplitterCalcShares, Splitter);
  ExpectShares(Shares("41"), {0.425, 0.575, 0.475, 0.525});
  SetSlot(Splitter, "Destination Frequency", QString::number(FrequencyMonth));
  ExpectShares(Shares("41"), QList<double>(12, 0));
  // The share slots follow the destination frequency: the slot of the quarter is gone and the
  // months have slots instead, numbered with two digits.
  EXPECT_EQ(Slot(Splitter, QStringLiteral("ShareQ1_41")), nullptr);
  ASSERT_NE(Slot(Splitter, QStringLiteral("ShareM12_41")), nullptr);
  EXPECT_EQ(Slot(Splitter, QStringLiteral("ShareM12_41"))->Caption(), QStringLiteral("Share M12"));
}

TEST_F(TSplitterDeviceTest, PeriodsSetTheirDatesAndSpansAndTheBlocksFollowTheItems) {
  UseItem("41", FrequencyHalfYear, FrequencyQuarter);
  // A period given as a year sets the first or the last day of that year as the date. Each span is
  // expressed in its own frequency: the base span in source periods, the split span in destination
  // periods.
  const struct {
    const char* Slot;
    const char* Value;
  } expected[] = {{"Base Start Date", "2011-01-01"},
                  {"Base End Date", "2012-12-31"},
                  {"Base Span", "2011-H1 to 2012-H2"},
                  {"Split Span", "2012-Q1 to 2012-Q4"}};
  for (const auto& e : expected)
    EXPECT_EQ(Value(Splitter, QLatin1String(e.Slot)), QLatin1String(e.Value)) << e.Slot;
  // The link works in the other direction too: a date moves the period to the year it falls in.
  SetSlot(Splitter, "Base End Date", QStringLiteral("2013-06-30"));
  EXPECT_EQ(Value(Splitter, QStringLiteral("Base End Period")), QStringLiteral("2013"));

  EXPECT_EQ(IDs(Splitter->LinkedClients()), QStringList{QStringLiteral("41")});
  EXPECT_EQ(Value(Splitter, QStringLiteral("Block Caption41")), QStringLiteral("active"));
  // The item travels with the message as an object. Checking 42 adds it next to 41 with a block of
  // its own; the update message for 41 then takes away that item's block and its share slot.
  Outside->Send(msgSplitterCheckItems, Splitter, 0, 0, Item("42"));
  EXPECT_EQ(IDs(Splitter->LinkedClients()),
            (QStringList{QStringLiteral("41"), QStringLiteral("42")}));
  EXPECT_NE(Splitter->SplitterBlocks()->BlockByItemID(QStringLiteral("42")), nullptr);
  Outside->Send(msgSplitterUpdateItems, Splitter, 0, 0, Item("41"));
  EXPECT_EQ(Splitter->SplitterBlocks()->BlockByItemID(QStringLiteral("41")), nullptr);
  EXPECT_EQ(Slot(Splitter, QStringLiteral("ShareQ1_41")), nullptr);
}

TEST_F(TSplitterDeviceTest, SavedSharesOfMonthsComeBackWithTheirBlocks) {
  UseItem("41", FrequencyQuarter, FrequencyMonth);
  // May is the fifth month, hence index 4 in the block's shares below.
  SetSlot(Splitter, "ShareM05_41", QStringLiteral("0,25"));
  Outside->Send(msgSaveAgent, Splitter);
  // A second device with the same ID, made while the first still exists, must get its block and
  // shares back from what was saved.
  TSplitterDevice* again = MakeSplitter();
  TSplitterBlock* block = again->SplitterBlocks()->BlockByItemID(QStringLiteral("41"));
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->Shares()->Count(), 12);
  EXPECT_DOUBLE_EQ(block->Shares()->FloatValues(4), 0.25);
}

} // namespace
