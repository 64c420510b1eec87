// The prism device: shares, growth contributions, the residual item and the master deflator of a
// master item with two positive components and one negative component.
#include "ItemDeviceFixture.h"
#include "RunCheck.h"

#include "analysis/devices/vqn_DeviceManager.h"
#include "analysis/devices/vqn_PrismDevice.h"
#include "core/bus/vqn_Infos.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace {

// Master "31", positive components "32" and "33", negative component "34", residual item "35".
class TPrismDeviceTest : public TItemDeviceFixture {
protected:
  // The order matters: the slots refer to items by ID, so the items are made first, and the build
  // message follows once the slots have named the components. Some tests write into the device's
  // series before any calculation has run, so those series have to be there when SetUp ends.
  void SetUp() override {
    TItemDeviceFixture::SetUp();
    MakeItems(
        {{"31", "Total"}, {"32", "Goods"}, {"33", "Services"}, {"34", "Imports"}, {"35", "Rest"}},
        FrequencyQuarter);
    Prism =
        ::MakeAgent<TPrismDevice>({.Owner = Container.get(), .IntraClassID = QStringLiteral("1")});
    SetSlot(Prism, "Master Item", QStringLiteral("31"));
    SetSlot(Prism, "Positive Subs", QStringLiteral("32,33"));
    SetSlot(Prism, "Negative Subs", QStringLiteral("34"));
    SetSlot(Prism, "Residual Item", QStringLiteral("35"));
    Send(Prism, msgBuildDevice);
  }
  // The worked example. Nominal levels of 2011: 1000 = 600 + 300 - 50 and the rest. Volume rates of
  // 2012: 0.035 for the whole, 0.05, 0.02 and 0.1 for the components. In 2012-Q1 the volume index
  // of the first component stands at 103 and that of the master at 102 (both 100 in 2011), the
  // component's rate at 0.012. For the deflator of 2012-Q1 the components' nominal levels are 120,
  // 90 and 12 against volumes of 110, 90 and 10 at the prices of 2011 (all 1).
  void PutWorkedExample() {
    // Level and Volume belong to 2012-Q1 and stay 0 for the master, whose deflator has to come
    // from the components. Counted with their signs, the levels give 120 + 90 - 12 = 198 and the
    // volumes 110 + 90 - 10 = 190.
    const struct {
      const char* Item;
      double Level2011, Rate2012, Level, Volume;
    } items[] = {{"31", 1000, 0.035, 0, 0},
                 {"32", 600, 0.05, 120, 110},
                 {"33", 300, 0.02, 90, 90},
                 {"34", 50, 0.1, 12, 10}};
    for (const auto& item : items) {
      Put(item.Item, SeriesTypeNominal, DisplayTypeAbs, "2011", item.Level2011);
      Put(item.Item, SeriesTypeVolume, DisplayTypeIndex, "2011", 100);
      Put(item.Item, SeriesTypeVolume, DisplayTypeRate, "2012", item.Rate2012);
      Put(item.Item, SeriesTypePrice, DisplayTypeIndex, "2011", 1);
      // A 0 here means no entry, not a level of zero: the master gets neither a nominal level nor
      // a volume for 2012-Q1.
      if (item.Level == 0) continue;
      Put(item.Item, SeriesTypeNominal, DisplayTypeAbs, "2012-Q1", item.Level);
      Put(item.Item, SeriesTypeVolume, DisplayTypeAbs, "2012-Q1", item.Volume);
    }
    // Together with the index of 100 in 2011, these two carry the yearly weight of component 32
    // forward to the quarter: 0.6 x 1.03 / 1.02.
    Put("31", SeriesTypeVolume, DisplayTypeIndex, "2012-Q1", 102);
    Put("32", SeriesTypeVolume, DisplayTypeIndex, "2012-Q1", 103);
    Put("32", SeriesTypeVolume, DisplayTypeRate, "2012-Q1", 0.012);
  }
  // The device's share (nominal) or growth-contribution (volume) series of a component; "" for
  // the residual.
  TSeries* DeviceSeries(int ADisplayType, const char* AComponent, const char* ATimeCode,
                        int ACSAType = CSATypeUnadjusted) const {
    const TSeriesPackage* package = Prism->PrismTimeData()->ActivePackage();
    const int seriesType = ADisplayType == DisplayTypeShare ? SeriesTypeNominal : SeriesTypeVolume;
    const int frequency = TimeCodeToFrequency(QLatin1String(ATimeCode));
    for (qsizetype i = 0; package && i < package->SeriesCount(); ++i) {
      TSeries* series = package->Series(i);
      if (series->RefItemID() == QLatin1String(AComponent) && series->SeriesType() == seriesType &&
          series->DisplayType() == ADisplayType && series->Frequency() == frequency &&
          series->CSAType() == ACSAType)
        return series;
    }
    return nullptr;
  }
  TSeriesCell DeviceCell(int ADisplayType, const char* AComponent, const char* ATimeCode,
                         int ACSAType = CSATypeUnadjusted) const {
    return Cell(DeviceSeries(ADisplayType, AComponent, ATimeCode, ACSAType), ATimeCode);
  }
  // What the options and the text mean depends on the message. For the residual, option 1 selects
  // the span: 0 gives the total span and 2 the ex-ante span. For the master deflator the text is
  // the frequency, where "2" is the quarter.
  void SendToPrism(qint32 AMessageID, qint32 AOption1 = 0, qint32 AOption2 = 0,
                   const QString& AText1 = QString()) {
    Outside->Send(AMessageID, Prism, AOption1, AOption2, nullptr, AText1);
  }
  // Needs at least one notice in the info center, since an empty one would give index -1. Read it
  // straight after the message concerned, as the next notice takes its place.
  const TInfo* LastInfo() const { return InfoCenter().Infos(InfoCenter().Count() - 1); }

  TPrismDevice* Prism{nullptr};
};

// An expected cell: which series, its period and value; NaN for an invalid cell.
struct TPrismCell {
  const char* Name;
  std::function<TSeriesCell()> Cell;
  double Value;
  // By default a value must match up to rounding in double arithmetic. Entries whose expected
  // value is itself rounded, such as 1.042105 for 198 / 190, give a wider tolerance.
  double Tolerance{1e-12};
};

// A failed assertion leaves this helper alone: after a cell that is unassigned or unexpectedly
// invalid, the rest of the list is skipped while the calling test goes on.
void ExpectPrismCells(std::initializer_list<TPrismCell> ACells) {
  for (const TPrismCell& c : ACells) {
    SCOPED_TRACE(c.Name);
    const TSeriesCell cell = c.Cell();
    ASSERT_TRUE(cell.Assigned());
    if (std::isnan(c.Value)) {
      EXPECT_FALSE(cell.Valid()) << cell.Value();
    } else {
      ASSERT_TRUE(cell.Valid());
      EXPECT_NEAR(cell.Value(), c.Value, c.Tolerance);
    }
  }
}

constexpr double MissingCell = std::numeric_limits<double>::quiet_NaN();

TEST_F(TPrismDeviceTest, TheComponentsAreTheCheckedItemsAndTheClassIsRegisteredForTheManager) {
  EXPECT_EQ(IDs(Prism->SubAgents()),
            (QStringList{QStringLiteral("32"), QStringLiteral("33"), QStringLiteral("34")}));
  EXPECT_EQ(Prism->MasterAgent(), Item("31"));
  EXPECT_EQ(Prism->ResidualAgent(), Item("35"));
  EXPECT_EQ(Prism->ComponentSign(Item("33")), 1);
  EXPECT_EQ(Prism->ComponentSign(Item("34")), -1);

  const TAgentClass* cls = TDeviceManager::DeviceClass(1);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(AgentClasses().Find(QStringLiteral("TPrismDevice")), cls);
  EXPECT_TRUE(cls->InheritsFrom(TDeviceAgent::StaticAgentClass()));
  EXPECT_TRUE(cls->IsMacroEnabledMessage(msgCalcResidual));
  EXPECT_TRUE(cls->IsMacroEnabledMessage(msgCalcMasterDeflator));
  EXPECT_TRUE(cls->IsMacroEnabledMessage(msgCalculateDevice));
  // Kept out of macros although the device answers it: TPrismRunTest sends it directly.
  EXPECT_FALSE(cls->IsMacroEnabledMessage(msgCalcShares));
  TAgent* made = cls->CreateAgent({.Owner = Container.get(), .IntraClassID = QStringLiteral("2")});
  EXPECT_NE(dynamic_cast<TPrismDevice*>(made), nullptr);
}

TEST_F(TPrismDeviceTest, TheWorkedNumbersComeOutCellByCell) {
  PutWorkedExample();
  SendToPrism(msgCalculateDevice);
  SendToPrism(msgCalcResidual, 0, -1);
  SendToPrism(msgCalcMasterDeflator, 0, -1, QStringLiteral("2"));
  // Captures by value, because the inner function runs after this one has returned and references
  // to its parameters would dangle. The pointers themselves refer to string literals and stay
  // valid.
  const auto share = [this](const char* AComponent, const char* ATimeCode) {
    return [=, this] { return DeviceCell(DisplayTypeShare, AComponent, ATimeCode); };
  };
  const auto growth = [this](const char* AComponent, const char* ATimeCode) {
    return [=, this] { return DeviceCell(DisplayTypeGrowthShare, AComponent, ATimeCode); };
  };
  // A share is the level over the master's level, so 34 gives -50 / 1000 = -0.05 and the rest is 1
  // - 0.6 - 0.3 + 0.05 = 0.15. A yearly contribution is the share of the year before times the
  // component's rate: 0.6 x 0.05 = 0.030. The residual contribution is the master's rate less
  // those of the components: 0.035 - 0.030 - 0.006 + 0.005 = 0.004.
  ExpectPrismCells({
      {"share of 32", share("32", "2011"), 0.6},
      {"share of 33", share("33", "2011"), 0.3},
      {"share of 34, negative", share("34", "2011"), -0.05},
      {"residual share", share("", "2011"), 0.15},
      {"residual item",
       [this] { return ItemCell("35", SeriesTypeNominal, DisplayTypeAbs, "2011"); }, 150},
      {"contribution of 32", growth("32", "2012"), 0.030},
      {"contribution of 33", growth("33", "2012"), 0.006},
      {"contribution of 34, negative", growth("34", "2012"), -0.005},
      {"residual contribution", growth("", "2012"), 0.004},
      // Weight 0.6 x 103 / 100 x 100 / 102 = 0.605882..., times the quarter's rate of 0.012.
      {"contribution of 32 in 2012-Q1", growth("32", "2012-Q1"), 0.0072706, 5e-8},
      {"deflator: 1 x 198 / 190",
       [this] { return ItemCell("31", SeriesTypePrice, DisplayTypeIndex, "2012-Q1"); }, 1.042105,
       5e-7},
  });
  EXPECT_NEAR(DeviceCell(DisplayTypeGrowthShare, "32", "2012-Q1").Value() / 0.012, 0.605882, 5e-7);
}

// Puts several gaps into one data set, each in a period or CSA type of its own so that they don't
// disturb one another, and marks some cells with 9, 5 or 77 before the run. A mark that is still
// there afterwards shows that the calculation did not touch the cell.
TEST_F(TPrismDeviceTest, InvalidInputsLeaveInvalidCellsAndTheSpanAndCSATypeAreTheMessagesOwn) {
  PutWorkedExample();
  // 2012: the second component's level is missing; 2011-Q2: the first component is the whole.
  for (const auto& [item, level] : {std::pair{"31", 1100.0}, {"32", 660.0}, {"34", 55.0}})
    Put(item, SeriesTypeNominal, DisplayTypeAbs, "2012", level);
  Put("31", SeriesTypeNominal, DisplayTypeAbs, "2011-Q2", 250);
  Put("32", SeriesTypeNominal, DisplayTypeAbs, "2011-Q2", 250);
  // Calendar-adjusted data whose master level is 0 in 2011.
  for (const auto& [item, level, rate] : {std::tuple{"31", 0.0, 0.035}, {"32", 600.0, 0.05}})
    for (const int csaType : {CSATypeCalendar}) {
      // With a master level of 0 in 2011 no weight can be formed for 2012. The contribution of 32
      // then has no value, and the residual keeps the whole rate of 0.035.
      Put(item, SeriesTypeNominal, DisplayTypeAbs, "2011", level, csaType);
      Put(item, SeriesTypeVolume, DisplayTypeRate, "2012", rate, csaType);
    }
  // Volumes at the prices of 2011 that sum to 0 in 2012-Q2.
  for (const auto& [item, level, volume] :
       {std::tuple{"32", 60.0, 50.0}, {"33", 10.0, 0.0}, {"34", 5.0, 50.0}}) {
    // With the sign of 34 the volumes give 50 + 0 - 50 = 0 while the levels give 60 + 10 - 5 = 65,
    // so the deflator would need a division by 0.
    Put(item, SeriesTypeNominal, DisplayTypeAbs, "2012-Q2", level);
    Put(item, SeriesTypeVolume, DisplayTypeAbs, "2012-Q2", volume);
  }
  // Cells the calculations must leave alone: the contributions and the deflator in the first year
  // of the time axis, and the residual outside the ex-ante span.
  ASSERT_EQ(Time->TotalSpan()->BegYear(), 1991);
  DeviceCell(DisplayTypeGrowthShare, "32", "1991").SetValue(9);
  DeviceCell(DisplayTypeGrowthShare, "32", "1991-Q4").SetValue(9);
  ItemCell("31", SeriesTypePrice, DisplayTypeIndex, "1991-Q3").SetValue(5);
  // 2012-Q1 lies before the ex-ante span and 2012-Q3 inside it. The residual of 2012-Q3 must come
  // out as 300 - 200 - 50 + 20 = 70.
  ItemCell("35", SeriesTypeNominal, DisplayTypeAbs, "2012-Q1").SetValue(77);
  for (const auto& [item, level] :
       {std::pair{"31", 300.0}, {"32", 200.0}, {"33", 50.0}, {"34", 20.0}})
    Put(item, SeriesTypeNominal, DisplayTypeAbs, "2012-Q3", level);

  SendToPrism(msgCalculateDevice);
  SendToPrism(msgCalcResidual, 2, -1);
  SendToPrism(msgCalcMasterDeflator, 0, -1, QStringLiteral("2"));
  const auto share = [this](const char* AComponent, const char* ATimeCode) {
    return [=, this] { return DeviceCell(DisplayTypeShare, AComponent, ATimeCode); };
  };
  const auto growth = [this](const char* AComponent, const char* ATimeCode,
                             int ACSAType = CSATypeUnadjusted) {
    return
        [=, this] { return DeviceCell(DisplayTypeGrowthShare, AComponent, ATimeCode, ACSAType); };
  };
  // In 2012 the shares of 32 and 34 are 660 / 1100 = 0.6 and -55 / 1100 = -0.05. The missing 33 is
  // passed over, so the residual share is 1 - 0.6 + 0.05 = 0.45. The residual item, by contrast,
  // follows the device's setting for missing values.
  ExpectPrismCells({
      {"share without a level", share("33", "2012"), MissingCell},
      {"share beside it", share("32", "2012"), 0.6},
      {"residual share not lowered by it", share("", "2012"), 0.45},
      {"a component that is the whole", share("32", "2011-Q2"), 1},
      {"leaves no residual", share("", "2011-Q2"), 0},
      {"no residual share in a year without data", share("", "1995"), MissingCell},
      {"first year's contribution stays", growth("32", "1991"), 9},
      {"first year's quarter stays", growth("32", "1991-Q4"), 9},
      {"a year without the year before", growth("32", "2011"), MissingCell},
      {"master level 0 a year before", growth("32", "2012", CSATypeCalendar), MissingCell},
      {"residual keeps the master's rate", growth("", "2012", CSATypeCalendar), 0.035},
      {"volumes summing to 0",
       [this] { return ItemCell("31", SeriesTypePrice, DisplayTypeIndex, "2012-Q2"); },
       MissingCell},
      {"deflator of the first year stays",
       [this] { return ItemCell("31", SeriesTypePrice, DisplayTypeIndex, "1991-Q3"); }, 5},
      {"residual over the ex-ante span",
       [this] { return ItemCell("35", SeriesTypeNominal, DisplayTypeAbs, "2012-Q3"); }, 70},
      {"residual before it stays",
       [this] { return ItemCell("35", SeriesTypeNominal, DisplayTypeAbs, "2012-Q1"); }, 77},
      {"nor an earlier year",
       [this] { return ItemCell("35", SeriesTypeNominal, DisplayTypeAbs, "2011"); }, MissingCell},
  });
}

// A contribution needs the year before its period, so a span lying wholly in the first year has
// nothing to compute. The marks of 9 sit just behind that span and would be lost if the
// calculation ran on into 1992.
TEST_F(TPrismDeviceTest, ContributionsStopAtTheEndOfTheirSpan) {
  PutWorkedExample();
  for (const char* code : {"1992", "1992-Q1"})
    DeviceCell(DisplayTypeGrowthShare, "32", code).SetValue(9);
  // A span inside the first year of the axis: no period of it has a year before it.
  TTimeSpan firstYear(nullptr, -1, Time->Axis());
  firstYear.SetSpan(1991, 1991);
  Prism->CalcGrowthShares(Prism->PrismTimeData()->ActiveCSABundle(CSATypeUnadjusted), &firstYear);
  for (const char* code : {"1992", "1992-Q1"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(DeviceCell(DisplayTypeGrowthShare, "32", code).Value(), 9);
  }
  // The counter-check: the same call over the total span does compute, so the marks above did not
  // survive merely because the data were unusable.
  Prism->CalcGrowthShares(Prism->PrismTimeData()->ActiveCSABundle(CSATypeUnadjusted),
                          Time->TotalSpan());
  EXPECT_NEAR(DeviceCell(DisplayTypeGrowthShare, "32", "2012").Value(), 0.03, 1e-12);
}

TEST_F(TPrismDeviceTest, NoticesNameWhatWasComputed) {
  PutWorkedExample();
  const QString total = QStringLiteral("Time Span: ") + Time->TotalSpan()->Caption();
  SendToPrism(msgCalculateDevice);
  EXPECT_EQ(LastInfo()->FreeText(), QStringLiteral("Shares and Growth Contributions updated."));
  SendToPrism(msgCalcResidual, 0, -1);
  EXPECT_EQ(LastInfo()->Argument1(), QStringLiteral("Residual: ") + Item("35")->Name());
  EXPECT_EQ(LastInfo()->FreeText(), total);
  SendToPrism(msgCalcMasterDeflator, 0, -1, QStringLiteral("2"));
  EXPECT_EQ(LastInfo()->Argument1(), QStringLiteral("Master: ") + Item("31")->Name());
  EXPECT_EQ(LastInfo()->Argument2(), total);
  EXPECT_EQ(LastInfo()->FreeText(), QStringLiteral("Frequency: Quarter"));

  // A second project that the master has a package for and the first component has not.
  TSeriesPackage* second = Prism->PrismTimeData()->AppendPackage();
  Item("31")->ItemTimeData()->AppendPackage();
  const qsizetype before = InfoCenter().Count();
  Prism->CalcGrowthShares(second->BundleUA(), Time->TotalSpan());
  // Exactly one notice is expected: 33 and 34 get no second package here either, so the test of
  // the data stops at the first component that lacks one.
  ASSERT_EQ(InfoCenter().Count(), before + 1);
  EXPECT_EQ(LastInfo()->FreeText(), QStringLiteral("Calc_GrowthShares (SubData-Test for ") +
                                        Item("32")->Caption() + QLatin1Char(')'));
  EXPECT_EQ(LastInfo()->InfoType(), itFailed);
}

TEST_F(TPrismDeviceTest, TheResidualIsMissingWhereAComponentIsUnlessTheDeviceIgnoresMissingValues) {
  PutWorkedExample();
  // 2012: the second component has no level.
  for (const auto& [item, level] : {std::pair{"31", 1100.0}, {"32", 660.0}, {"34", 55.0}})
    Put(item, SeriesTypeNominal, DisplayTypeAbs, "2012", level);
  const struct {
    const char* Name;
    bool IgnoreNA;
    // The second case comes to 495: the missing component deducts nothing, and the negative one is
    // added back.
    double Residual2012;
  } cases[] = {{"a missing component leaves no residual", false, MissingCell},
               {"ignored, it counts for nothing", true, 1100 - 660 + 55}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetSlot(Prism, "TimeData Ignore NA Calc", TSlot::BoolToValue(c.IgnoreNA));
    // Marked anew for each case. A run that skipped the cell would leave 77, which is neither
    // invalid nor 495.
    ItemCell("35", SeriesTypeNominal, DisplayTypeAbs, "2012").SetValue(77);
    SendToPrism(msgCalcResidual, 0, -1);
    ExpectPrismCells({
        {"every component there",
         [this] { return ItemCell("35", SeriesTypeNominal, DisplayTypeAbs, "2011"); }, 150},
        {"a component missing",
         [this] { return ItemCell("35", SeriesTypeNominal, DisplayTypeAbs, "2012"); },
         c.Residual2012},
    });
  }
}

// A calculation of the device's menu, run with an input emptied: the skipped notice names it, no
// value changes and the project stays saved; with all inputs it says done and changes only the
// item it names (none for the device's own shares and growth contributions).
struct TPrismRunCase {
  const char* Name;
  qint32 Message;
  const char* Emptied;  // "" for none
  const char* Computed; // "" for none
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the
// namespace of TPrismRunCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const TPrismRunCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

class TPrismRunTest : public TPrismDeviceTest, public testing::WithParamInterface<TPrismRunCase> {};

TEST_P(TPrismRunTest, AnEmptyInputIsNamedAndChangesNothingAFullRunChangesOnlyItsItem) {
  const TPrismRunCase& c = GetParam();
  PutWorkedExample();
  if (*c.Emptied) {
    const TSeriesPackage* package = Item(c.Emptied)->ItemTimeData()->ActivePackage();
    for (qsizetype s = 0; s < package->SeriesCount(); ++s)
      package->Series(s)->Invalidate(nullptr);
  }
  ASSERT_FALSE(Project->HasUnsavedChanges());
  // Made after the data are in place and before the message, so that just the run lies between it
  // and the expectations. It is given all five items, including those that must stay unchanged.
  const TRunCheck run([this](const char* AItem) { return Item(AItem); },
                      {"31", "32", "33", "34", "35"}, Project);
  SendToPrism(c.Message, 0, -1,
              c.Message == msgCalcMasterDeflator ? QStringLiteral("2") : QString());
  // A full run of the shares or growth contributions writes only the device's own series.
  if (*c.Emptied)
    run.ExpectSkipped({c.Emptied});
  else
    run.ExpectDone(c.Computed);
}

// For the deflator the emptied master is also the item computed: its price index of 2011 is the
// base that 198 / 190 is multiplied by. The last column is read only in rows that empty nothing.
const TPrismRunCase PrismRunCases[] = {
    {"residual, master empty", msgCalcResidual, "31", "35"},
    {"residual, one component empty", msgCalcResidual, "33", "35"},
    {"residual", msgCalcResidual, "", "35"},
    {"master deflator, master empty", msgCalcMasterDeflator, "31", "31"},
    {"master deflator, one component empty", msgCalcMasterDeflator, "33", "31"},
    {"master deflator", msgCalcMasterDeflator, "", "31"},
    {"shares, master empty", msgCalcShares, "31", ""},
    {"shares", msgCalcShares, "", ""},
    {"growth contributions, master empty", msgCalcGrowthShares, "31", ""},
    {"growth contributions", msgCalcGrowthShares, "", ""},
};

INSTANTIATE_TEST_SUITE_P(ItemsWritten, TPrismRunTest, testing::ValuesIn(PrismRunCases));

} // namespace
