// The computation of an equation link over the open project's series: sums and products in both
// directions, cell by cell, with missing cells and zero divisors, value items chain-linked after
// their nominal values, the written notices, the message to the computed item and the macro's
// patches.
#include "EquationLinkFixture.h"
#include "RunCheck.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_Slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>
#include <vector>

namespace {

// A window that notes the numbers of the messages it gets.
class TNotedWindow : public QObject, public IMessageWindow, public IAgentWindow {
public:
  // The window only borrows the agent. It owns its messenger, which is bound to this window and
  // ends with it.
  explicit TNotedWindow(TAgent* AAgent)
      : FAgent(AAgent), FMessenger(std::make_unique<TGUIFormMessenger>(this)) {}
  // Only the number is kept, in order of arrival and with repeats. The message itself is left as
  // it came, so watching an item answers nothing on its behalf.
  void MessageHandler(TAgentMessage& AMessage) override { Received << AMessage.ID; }
  QString WindowIdentity() const override { return QStringLiteral("GUI: noted"); }
  TMessenger* Messenger() const override { return FMessenger.get(); }
  QObject* SubjectObject() const override { return FAgent; }
  QObject* AgentObject() const override { return FAgent; }
  void Init() override {}
  void SetDisplayState(int) override {}
  void RestoreForm() override {}
  void CloseForm() override {}
  void UpdateSlot(int, bool) override {}
  void UpdateSlotCaption(int) override {}
  TSlotList* WorkingSlots() const override { return nullptr; }

  QList<qint32> Received;

private:
  TAgent* FAgent;
  std::unique_ptr<TGUIFormMessenger> FMessenger;
};

// The factory owns the windows it hands out and gives the agent a bare pointer. Each window
// therefore stays readable through Windows for the rest of the test.
class TNotedWindows : public IAgentWindowFactory {
public:
  QObject* CreateAgentWindow(TAgent* AAgent) override {
    Windows.push_back(std::make_unique<TNotedWindow>(AAgent));
    return Windows.back().get();
  }
  std::vector<std::unique_ptr<TNotedWindow>> Windows;
};

// A macro as the links see it: its tasks' patches go into its list.
class TPatchingMacro : public TAgent, public IMacroPatches {
public:
  using TAgent::TAgent;
  // Together with TimeDataPatches this is the whole of the macro's part here. It says that it is a
  // macro and lends out its own list, which lives and dies with the agent.
  bool IsMacroAgent() const override { return true; }
  TTimeDataPatchList* TimeDataPatches() override { return &Patches; }
  TTimeDataPatchList Patches;
};

// In all these tests the items are 21 to 24 for T, A, B and C and 31 to 33 for V, X and Y. The
// link and its equation are set up first, then the project is opened, then the series are filled
// and a command is posted. The series can be reached through Cells only once the project is open.
class TEquationComputeTest : public TEquationLinkFixture {
protected:
  // The factory has to be in place before the first Watch, which finds its window in the list that
  // this factory fills.
  void SetUp() override {
    TEquationLinkFixture::SetUp();
    Services().AgentWindowFactory = &Windows;
  }
  // Container is released before the base tears down. Windows, a member of this fixture, is
  // destroyed only later, so whatever Container owns goes while the windows still exist.
  void TearDown() override {
    Container.reset();
    TEquationLinkFixture::TearDown();
  }
  // The item's window, which notes the messages its agent forwards.
  TNotedWindow* Watch(const char* AItem) {
    // Showing the item makes its agent ask the factory for a window, and the newest entry in the
    // list is taken to be that one. This holds for the first Watch of an item; an item that
    // already had a window would give back the window of another.
    Item(AItem)->Show(0, false);
    return Windows.Windows.back().get();
  }
  // The cell values of the item's nominal series at a time code, at every frequency up to
  // monthly, joined by " ".
  QString Nominal(const char* AItem, const char* AYear, const char* AHalf, const char* AQuarter,
                  const char* AMonth) const {
    QStringList values;
    // The frequency itself is the index into these codes, so the order has to follow the constants
    // from FrequencyYear to FrequencyMonth, one code for each.
    const char* codes[] = {AYear, AHalf, AQuarter, AMonth};
    for (int f = FrequencyYear; f <= FrequencyMonth; ++f)
      values << Text(Cell(Cells(AItem, SeriesTypeNominal, DisplayTypeAbs, f), codes[f]));
    return values.join(QLatin1Char(' '));
  }
  QString Value(const char* AItem, int ASeriesType, int ADisplayType, int AFrequency,
                const char* ACode) const {
    return Text(Cell(Cells(AItem, ASeriesType, ADisplayType, AFrequency), ACode));
  }
  static bool HasNotice(const QString& AText) { return InfoTexts().contains(AText); }
  // Without any notice this gives an empty text, so a check on it fails with a message instead of
  // reading past the end of the list.
  static QString LastNotice() {
    const QStringList texts = InfoTexts();
    return texts.isEmpty() ? QString() : texts.last();
  }
  // The caption comes from the item's record, not from its agent.
  QString Caption(const char* AItem) const {
    return Items->Records()->GetByID(QLatin1String(AItem))->Caption();
  }

  TNotedWindows Windows;
};

// With A = 5, B = 3 and C = 2 the target is 5 + 3 - 2 = 6. The two runs after that solve the same
// equation for C and then for A, each starting from the values the test has put in place before.
TEST_F(TEquationComputeTest, ASumAddsItsSignedTermsCellByCellAndGivesBackAnyOfThem) {
  TEquationLink* link = MakeEquationLink("1", "Sum");
  SetEquation(link, "T = A + B - C");
  ASSERT_NE(OpenMonthlyProject(), nullptr);
  FillNominal("22", 5);
  FillNominal("23", 3);
  FillNominal("24", 2);
  // A missing cell makes that period missing; the others go on.
  Cell(Cells("22", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth), "2012-M03").Invalidate();
  // The window has to exist before the command is posted, since it notes only what reaches it from
  // then on.
  TNotedWindow* target = Watch("21");
  // Earlier notices are dropped so that the last one can only stem from this run.
  InfoCenter().ClearInfos(nullptr, -1);
  // The 0 stands for the time span, which the notice below gives as the whole axis. The frequency
  // is the finest one computed: the run covers the years, half-years, quarters and months.
  Post(link, msgAggregate, 0, FrequencyMonth);
  // Each frequency is computed from its own cells, not summed up from the finer ones. A lacks
  // March only in its monthly series, so the first quarter, the half-year and the year still come
  // out as 6.
  EXPECT_EQ(Nominal("21", "2012", "2012-H1", "2012-Q1", "2012-M03"), QStringLiteral("6 6 6 NA"));
  EXPECT_EQ(Nominal("21", "2011", "2011-H2", "2012-Q2", "2012-M04"), QStringLiteral("6 6 6 6"));
  EXPECT_TRUE(target->Received.contains(msgTimeDataValuesChanged));
  const TTimeData* data = Item("21")->ItemTimeData();
  EXPECT_EQ(LastNotice(), QStringLiteral("Target: ") + Item("21")->Name() +
                              QStringLiteral("|Data: ") +
                              data->OperationStamp(data->ActiveCSAType(), Time->Axis()->TotalSpan(),
                                                   FrequencyMonth, -1, -1) +
                              QStringLiteral(", Method: 1"));

  // T = 6, A = 5 and B = 3 give C = 2.
  FillNominal("21", 6);
  // C already holds 2, the very result expected below. Filling it with -1 first makes sure that a
  // run that writes nothing cannot pass.
  FillNominal("24", -1);
  TNotedWindow* origin = Watch("24");
  InfoCenter().ClearInfos(nullptr, -1);
  // Solved for C the equation reads C = A + B - T, that is 5 + 3 - 6 = 2. The text parameter names
  // the item to compute.
  Post(link, msgDisaggregate, 0, FrequencyMonth, QStringLiteral("24"));
  EXPECT_EQ(Nominal("24", "2012", "2012-H1", "2012-Q1", "2012-M04"), QStringLiteral("2 2 2 2"));
  // A still has no value for March, so the result there is missing and replaces the -1 that stood
  // in the cell.
  EXPECT_EQ(Value("24", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth, "2012-M03"),
            QStringLiteral("NA"));
  // The message goes to the item that was computed, here the origin, while the notice still names
  // the equation's target.
  EXPECT_TRUE(origin->Received.contains(msgTimeDataValuesChanged));
  EXPECT_TRUE(
      LastNotice().startsWith(QStringLiteral("Target: ") + Item("21")->Name() + QLatin1Char('|')))
      << LastNotice().toStdString();

  // A summand that enters with a plus comes back as the target less the others.
  FillNominal("22", -1);
  // Only the yearly cell of 2011 is taken away, and the run goes no finer than years. A = T - B +
  // C gives 6 - 3 + 2 = 5 in 2012 and nothing in 2011.
  Cell(Cells("23", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear), "2011").Invalidate();
  Post(link, msgDisaggregate, 0, FrequencyYear, QStringLiteral("22"));
  EXPECT_EQ(Value("22", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear, "2012"),
            QStringLiteral("5"));
  EXPECT_EQ(Value("22", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear, "2011"),
            QStringLiteral("NA"));
}

TEST_F(TEquationComputeTest,
       AProductMultipliesAndDividesAndAZeroDivisorLeavesOnlyItsPeriodMissing) {
  // Multiplication and division make the link a product. The assertion on the function type stops
  // the test early if the equation was read in another way, as all the numbers below would then be
  // wrong.
  TEquationLink* link = MakeEquationLink("1", "Product");
  SetEquation(link, "T = A * B / C");
  ASSERT_EQ(link->TotalFunctionType(), FunctionTypeProd);
  ASSERT_NE(OpenMonthlyProject(), nullptr);
  FillNominal("22", 2);
  FillNominal("23", 3);
  FillNominal("24", 4);
  // The zero is put into one quarter only. The half-year and the year around it have divisors of
  // their own, which stay 4, and so 2 * 3 / 4 = 1.5 is still expected there.
  Cell(Cells("24", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter), "2012-Q2").SetValue(0);
  Post(link, msgAggregate, 0, FrequencyMonth);
  EXPECT_EQ(Nominal("21", "2012", "2012-H1", "2012-Q1", "2012-M03"),
            QStringLiteral("1.5 1.5 1.5 1.5"));
  EXPECT_EQ(Value("21", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter, "2012-Q2"),
            QStringLiteral("NA"));
  EXPECT_EQ(Value("21", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter, "2012-Q3"),
            QStringLiteral("1.5"));

  // The divisor comes back as the reciprocal of target over the other factors.
  FillNominal("24", -1);
  // T / (A * B) is 1.5 / 6 = 0.25, and its reciprocal gives back the 4.
  Post(link, msgDisaggregate, 0, FrequencyMonth, QStringLiteral("24"));
  EXPECT_EQ(Nominal("24", "2012", "2012-H2", "2012-Q3", "2012-M07"), QStringLiteral("4 4 4 4"));
  // The first run left the target missing in this quarter, so the divisor cannot be recovered
  // there. The zero that caused it is not restored.
  EXPECT_EQ(Value("24", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter, "2012-Q2"),
            QStringLiteral("NA"));
  // A factor as target over the others.
  FillNominal("22", -1);
  // Here the other factors count as B / C = 0.75, and 1.5 / 0.75 = 2.
  Post(link, msgDisaggregate, 0, FrequencyMonth, QStringLiteral("22"));
  EXPECT_EQ(Nominal("22", "2012", "2012-H2", "2012-Q3", "2012-M07"), QStringLiteral("2 2 2 2"));
}

// The volumes of X and Y start at 100 and 50 in the base year and stand at 110 and 55 from the
// next year on. As both grow at the same rate, the chain gives the target that growth whatever the
// weights: 150 * 1.1 = 165.
TEST_F(TEquationComputeTest, ValueItemsGetTheirNominalValuesFirstAndThenChainLinkedVolumes) {
  TEquationLink* link = MakeEquationLink("1", "Chain");
  SetEquation(link, "V = X + Y");
  // The volume checks below depend on this scope, so the test stops here if the equation leads to
  // another one.
  ASSERT_EQ(link->EquationScope(), 3);
  ASSERT_NE(OpenMonthlyProject(), nullptr);
  // The base year is taken from the target's active package, so the expected years follow the
  // project and are not fixed in the test.
  const int baseYear = Item("31")->ItemTimeData()->ActivePackage()->BaseYear();
  const QByteArray base = QByteArray::number(baseYear);
  const QByteArray next = QByteArray::number(baseYear + 1);
  // Both volumes grow by 10 % from the base year on; the nominal values split 2 : 1.
  for (const auto& [item, nominal, volume] :
       {std::tuple{"32", 200.0, 100.0}, std::tuple{"33", 100.0, 50.0}}) {
    Fill(Cells(item, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear), nominal);
    TSeries* volumes = Cells(item, SeriesTypeVolume, DisplayTypeAbs, FrequencyYear);
    Fill(volumes, volume);
    // From the year after the base year to the end of the series the volume stays at the raised
    // level. It steps up once and does not grow year by year.
    for (int t = Time->Axis()->TimeCodeToTimeIndex(QLatin1String(next)); t < volumes->Count(); ++t)
      volumes->Cells(t).SetValue(volume * 1.1);
  }
  Post(link, msgAggregate, 0, FrequencyYear);
  EXPECT_EQ(Value("31", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear, base.constData()),
            QStringLiteral("300"));
  EXPECT_EQ(Value("31", SeriesTypeVolume, DisplayTypeAbs, FrequencyYear, base.constData()),
            QStringLiteral("150"));
  EXPECT_EQ(Value("31", SeriesTypeVolume, DisplayTypeAbs, FrequencyYear, next.constData()),
            QStringLiteral("165"));
  // The test sets no method on the volume series, and the run reports method 1.
  EXPECT_TRUE(LastNotice().endsWith(QStringLiteral(", Method: 1"))) << LastNotice().toStdString();
}

// Two runs share one setup. In the first the yearly prices are missing but can be worked out from
// nominal values and volumes; in the second one origin has lost the volumes needed for that.
TEST_F(TEquationComputeTest, ChainLinkedQuartersDeriveTheOriginsYearlyPricesOrSayWhichAreEmpty) {
  TEquationLink* link = MakeEquationLink("1", "Chain");
  SetEquation(link, "V = X + Y");
  ASSERT_NE(OpenMonthlyProject(), nullptr);
  const int baseYear = Item("31")->ItemTimeData()->ActivePackage()->BaseYear();
  // The quarter lies one year after the base year because it is valued at the prices of the year
  // before, which must lie within the filled series.
  const QByteArray quarter = QByteArray::number(baseYear + 1) + "-Q2";
  for (int f : {FrequencyYear, FrequencyHalfYear, FrequencyQuarter})
    Cells("31", SeriesTypeVolume, DisplayTypeAbs, f)->SetPAID(2);
  // Nominal values and volumes, yearly and quarterly; no price index was ever derived.
  for (const auto& [item, nominal, volume] :
       {std::tuple{"32", 200.0, 100.0}, std::tuple{"33", 100.0, 50.0}}) {
    // The yearly amounts are spread evenly: X has a nominal value of 200 a year and 50 a quarter,
    // and volumes of 100 and 25. The price index is emptied at each of these frequencies, so a
    // price found after the run must come from the run.
    for (int f : {FrequencyYear, FrequencyHalfYear, FrequencyQuarter}) {
      Fill(Cells(item, SeriesTypeNominal, DisplayTypeAbs, f), nominal / FrequencyFactor(f));
      Fill(Cells(item, SeriesTypeVolume, DisplayTypeAbs, f), volume / FrequencyFactor(f));
      Fill(Cells(item, SeriesTypePrice, DisplayTypeIndex, f), std::nan(""));
    }
  }
  InfoCenter().ClearInfos(nullptr, -1);
  Post(link, msgAggregate, 0, FrequencyQuarter);
  // The run has written the derived price into the origin's own series: 200 / 100 = 2.
  EXPECT_EQ(Value("32", SeriesTypePrice, DisplayTypeIndex, FrequencyYear,
                  QByteArray::number(baseYear).constData()),
            QStringLiteral("2"));
  // At the previous year's prices: (25 x 2 + 12.5 x 2) / 300 x 4 x 300 / 4.
  EXPECT_EQ(Value("31", SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter, quarter.constData()),
            QStringLiteral("75"))
      << InfoTexts().join(QLatin1Char('\n')).toStdString();

  // An origin whose price index cannot be derived either: the notice names it.
  Fill(Cells("33", SeriesTypeVolume, DisplayTypeAbs, FrequencyYear), std::nan(""));
  // The first run has filled this index, so it must be emptied again. With the yearly volumes gone
  // as well, there is nothing left to derive it from.
  Fill(Cells("33", SeriesTypePrice, DisplayTypeIndex, FrequencyYear), std::nan(""));
  InfoCenter().ClearInfos(nullptr, -1);
  Post(link, msgAggregate, 0, FrequencyQuarter);
  const QString told = InfoTexts().join(QLatin1Char('\n'));
  EXPECT_TRUE(told.contains(QStringLiteral("yearly price indices are empty")) &&
              told.contains(Item("33")->Name()))
      << told.toStdString();
}

TEST_F(TEquationComputeTest, FailuresAreToldInTheirWordsAndLeaveTheTargetAsItWas) {
  TEquationLink* link = MakeEquationLink("1", "Failing");
  SetEquation(link, "T = A * B");
  ASSERT_NE(OpenMonthlyProject(), nullptr);
  FillNominal("22", 2);
  FillNominal("23", 3);
  FillNominal("21", 7);
  TNotedWindow* target = Watch("21");
  // A factor read as a display type the item does not keep.
  link->TermBlocks()->GetTermBlock(2)->SetDisplayType(DisplayTypeShare);
  InfoCenter().ClearInfos(nullptr, -1);
  Post(link, msgAggregate, 0, FrequencyMonth);
  const TTimeData* data = Item("23")->ItemTimeData();
  // The stamp names the year alone, although months were asked for: the run stops at the first
  // frequency whose series is missing instead of repeating the message for each.
  const QString missing =
      Item("23")->Caption() + QStringLiteral(": Invalid series ") +
      data->OperationStamp(data->ActiveCSAType(), nullptr, FrequencyYear, SeriesTypeNominal,
                           DisplayTypeShare) +
      QStringLiteral(" of term \"B\" (AggregateSeriesType): load that series into the item, or "
                     "set \"Equation Scope\" to \"Single Series\" and choose the term's "
                     "\"Series Type\" and \"Display Type\".");
  EXPECT_EQ(InfoTexts(), QStringList{QLatin1Char('|') + missing})
      << "no done notice after a failure";
  // The target keeps its 7. A successful run would have put 2 * 3 = 6 there.
  EXPECT_EQ(Value("21", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth, "2012-M01"),
            QStringLiteral("7"));
  // Nothing computed: the target's project holds nothing new to save.
  EXPECT_FALSE(target->Received.contains(msgTimeDataValuesChanged));

  // Item 32 exists but is no term of T = A * B, so the notice can give its caption. The second
  // case has no caption to give and uses a wording of its own.
  const struct {
    const char* Text1;
    QString Notice;
  } origins[] = {
      {"32", QStringLiteral("|Missing/invalid origin item: ") + Caption("32")},
      {"", QStringLiteral("|Missing/invalid active origin item: ")},
  };
  for (const auto& o : origins) {
    SCOPED_TRACE(o.Text1);
    InfoCenter().ClearInfos(nullptr, -1);
    // Term B still has the display type that failed above, yet only the origin is complained
    // about. The origin is thus checked before any series is looked up, and the run ends there.
    Post(link, msgDisaggregate, 0, FrequencyMonth, QLatin1String(o.Text1));
    EXPECT_EQ(InfoTexts(), QStringList{o.Notice});
    EXPECT_EQ(Value("22", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth, "2012-M01"),
              QStringLiteral("2"));
  }
}

TEST_F(TEquationComputeTest, AFactorWhoseItemKeepsNoAbsolutePricesNamesItsTermAndTheSwitch) {
  // Value = quantity * price, the price item holding its prices as an index only.
  for (const auto& [id, code] : {std::pair{"2", "EMP"}, std::pair{"3", "CPI"}}) {
    // The equation below is written with these codes. They are set in the record and in the
    // agent's slot alike, and before SetEquation, so that both give the same code when the terms
    // are looked up.
    Items->Records()
        ->GetByID(QLatin1String(id))
        ->SetValuesByName(QStringLiteral("Code"), QLatin1String(code));
    Item(id)->Slots()->GetSlotByName(QStringLiteral("Code"))->SetValue(QLatin1String(code));
  }
  TEquationLink* link = MakeEquationLink("1", "Example");
  SetEquation(link, "T = EMP * CPI");
  ASSERT_NE(OpenMonthlyProject(), nullptr);
  InfoCenter().ClearInfos(nullptr, -1);
  Post(link, msgAggregate, 0, FrequencyMonth);
  const QStringList texts = InfoTexts();
  // The assertion guards the calls to first() below and also shows that one failing term gives one
  // notice.
  ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('\n')).toStdString();
  // Only the parts a user needs to find the term and the remedy are checked, not the whole
  // wording.
  for (const char* part :
       {": Invalid series ", " of term \"CPI\"", "prices as an index only",
        "Switch on \"Absolute Price\" of the item", "\"Equation Scope\" to \"Single Series\""})
    EXPECT_TRUE(texts.first().contains(QLatin1String(part)))
        << part << " in " << texts.first().toStdString();
  EXPECT_TRUE(texts.first().startsWith(QLatin1Char('|') + Item("3")->Caption()))
      << texts.first().toStdString();
}

TEST_F(TEquationComputeTest, ARunThatFillsNoValueIsSkippedNamingTheSpanAndTheEmptyOriginsNotDone) {
  TEquationLink* link = MakeEquationLink("1", "Empty");
  SetEquation(link, "T = A + B");
  ASSERT_NE(OpenMonthlyProject(), nullptr);
  // The origins hold no values at all: every target cell stays NA.
  InfoCenter().ClearInfos(nullptr, -1);
  Post(link, msgAggregate, 0, FrequencyMonth);
  EXPECT_EQ(Nominal("21", "2012", "2012-H1", "2012-Q1", "2012-M03"), QStringLiteral("NA NA NA NA"));
  // The notice of a skipped run also begins with the target's name. What tells the two apart is
  // the word after the bar, so the prefix has to reach as far as "Data: ".
  const QString done = QStringLiteral("Target: ") + Item("21")->Name() + QStringLiteral("|Data: ");
  // The notices are read anew at each call, so the same function serves all three runs.
  const auto toldDone = [&done] {
    for (const QString& text : InfoTexts())
      if (text.startsWith(done)) return true;
    return false;
  };
  EXPECT_FALSE(toldDone());
  const TTimeData* a = Item("22")->ItemTimeData();
  const TTimeData* b = Item("23")->ItemTimeData();
  const QString stamp = QStringLiteral(": ") + a->OperationStamp(a->ActiveCSAType(), nullptr, -1,
                                                                 SeriesTypeNominal, DisplayTypeAbs);
  const QString skipped = QStringLiteral("Target: ") + Item("21")->Name() +
                          QStringLiteral("|No value computed in the time span ") +
                          Time->Axis()->TotalSpan()->Caption() +
                          QStringLiteral(": these inputs have no values there: ");
  // value(0) gives an empty text when there are no notices, so the check fails without a crash.
  // Only the beginning is compared, since the second empty origin follows in the same notice.
  EXPECT_TRUE(InfoTexts().value(0).startsWith(skipped + Item("22")->Name() + stamp))
      << InfoTexts().join(QLatin1Char('\n')).toStdString();

  // One origin empty: the notice names that one, and the target keeps its values.
  FillNominal("21", 7);
  // A has values and B has none, so every sum would be missing. The 7 in the target shows whether
  // such a run writes its missing results over existing values.
  FillNominal("22", 5);
  InfoCenter().ClearInfos(nullptr, -1);
  Post(link, msgAggregate, 0, FrequencyMonth);
  EXPECT_FALSE(toldDone());
  const QString told = InfoTexts().join(QLatin1Char('\n'));
  EXPECT_TRUE(told.startsWith(
      skipped + Item("23")->Name() + QStringLiteral(": ") +
      b->OperationStamp(b->ActiveCSAType(), nullptr, -1, SeriesTypeNominal, DisplayTypeAbs)))
      << told.toStdString();
  // The name is checked together with the start of its stamp, so that only an entry for A in the
  // list of empty inputs counts.
  EXPECT_FALSE(told.contains(Item("22")->Name() + QStringLiteral(": ["))) << told.toStdString();
  EXPECT_EQ(Nominal("21", "2012", "2012-H1", "2012-Q1", "2012-M03"), QStringLiteral("7 7 7 7"));

  // One value of each is enough for a done notice.
  FillNominal("23", 3);
  InfoCenter().ClearInfos(nullptr, -1);
  Post(link, msgAggregate, 0, FrequencyMonth);
  EXPECT_TRUE(toldDone());
}

// One run of a link that computes: its equation, the command, the origin it disaggregates, the
// price adjustment method of the target's volumes (0: items of nominal values only), the items
// emptied first, the item the command computes and the items that keep their volumes only below
// the yearly frequency. With an input emptied, or a chain that comes out missing everywhere, the
// run names the inputs in a skipped notice, changes no value and leaves the project saved; with
// all inputs it says done and changes only the item it computes.
struct TLinkRunCase {
  const char* Name;
  const char* Equation;
  qint32 Message;
  const char* Origin;
  int Method;
  std::vector<const char*> Emptied;
  // On aggregation this is the target, 21 or 31; on disaggregation it has to be the same item as
  // Origin.
  const char* Computed;
  std::vector<const char*> NoYearlyVolumes{};
};

// googletest finds this function by argument-dependent lookup and uses it to show the parameter of
// a failing case, which would otherwise be printed as raw bytes.
void PrintTo(const TLinkRunCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class TLinkRunTest : public TEquationComputeTest, public testing::WithParamInterface<TLinkRunCase> {
protected:
  // The item's nominal values, and for value items with prices volumes, indices and prices, in
  // every period up to quarters; an emptied item holds none.
  void FillItem(const char* AItem, double ANominal, bool AEmpty) {
    // The items whose number starts with 3 carry volumes and prices; the others stop after their
    // nominal values.
    const bool valued = AItem[0] == '3';
    for (int f = FrequencyYear; f <= FrequencyQuarter; ++f) {
      // Amounts are divided among the periods of a year, indices are not. Item 32 with a nominal
      // value of 50 gets 12.5 a quarter and a volume of 6.25, and the price of 2 fits at every
      // frequency.
      const double share = 1.0 / FrequencyFactor(f);
      Fill(Cells(AItem, SeriesTypeNominal, DisplayTypeAbs, f),
           AEmpty ? std::nan("") : ANominal * share);
      if (!valued) continue;
      Fill(Cells(AItem, SeriesTypeVolume, DisplayTypeAbs, f),
           AEmpty ? std::nan("") : ANominal / 2 * share);
      Fill(Cells(AItem, SeriesTypeVolume, DisplayTypeIndex, f), AEmpty ? std::nan("") : 1);
      Fill(Cells(AItem, SeriesTypePrice, DisplayTypeIndex, f), AEmpty ? std::nan("") : 2);
    }
  }
};

TEST_P(TLinkRunTest, AnEmptyInputIsNamedAndChangesNothingAFullRunChangesOnlyItsItem) {
  const TLinkRunCase& c = GetParam();
  TEquationLink* link = MakeEquationLink("1", "Run");
  SetEquation(link, c.Equation);
  TProjectAgent* project = OpenMonthlyProject();
  ASSERT_NE(project, nullptr);
  if (c.Method != 0)
    for (int f = FrequencyYear; f <= FrequencyQuarter; ++f)
      Cells("31", SeriesTypeVolume, DisplayTypeAbs, f)->SetPAID(c.Method);
  const std::vector<const char*> items{"21", "22", "23", "24", "31", "32", "33"};
  for (const char* item : items) {
    // The texts are compared, not the pointers, as equal literals need not share an address.
    const bool emptied =
        std::any_of(c.Emptied.begin(), c.Emptied.end(),
                    [item](const char* AEmptied) { return qstrcmp(item, AEmptied) == 0; });
    // The computed item starts at 5, away from the round values of the others: 22 gets 50 and 23
    // gets 60, so T = A + B turns the 5 into 110. A run that writes can thus be told from one that
    // does not.
    FillItem(item, qstrcmp(item, c.Computed) == 0 ? 5 : 30 + 10 * (item[1] - '0'), emptied);
  }
  // This has to follow FillItem, which would put the yearly volumes back. The half-yearly and
  // quarterly volumes and the yearly price index stay.
  for (const char* item : c.NoYearlyVolumes)
    Fill(Cells(item, SeriesTypeVolume, DisplayTypeAbs, FrequencyYear), std::nan(""));
  std::vector<const char*> named = c.Emptied;
  named.insert(named.end(), c.NoYearlyVolumes.begin(), c.NoYearlyVolumes.end());
  // Filling the series directly must not count as a change; otherwise a project that is unsaved
  // afterwards would say nothing about the run.
  ASSERT_FALSE(project->HasUnsavedChanges());
  // The check is built after the filling and before the command, so that it first meets the items
  // and the project in the state from which the run starts.
  const TRunCheck run([this](const char* AItem) { return Item(AItem); }, items, project);
  // FillItem goes no finer than quarters, and so does the run.
  Post(link, c.Message, 0, FrequencyQuarter, QLatin1String(c.Origin));
  if (named.empty()) {
    run.ExpectDone(c.Computed);
    return;
  }
  // The computed item, emptied, is no input of the run.
  std::erase_if(named, [&c](const char* AItem) { return qstrcmp(AItem, c.Computed) == 0; });
  run.ExpectSkipped(named);
}

// A case that lists neither emptied items nor items without yearly volumes is expected to be done;
// any other is expected to be skipped. Missing yearly volumes are tried with method 2 only, where
// the chain needs the yearly figures even for quarterly results.
const TLinkRunCase LinkRunCases[] = {
    {"nominal sum aggregated, origins empty", "T = A + B", msgAggregate, "", 0, {"22", "23"}, "21"},
    {"nominal sum aggregated, one origin empty", "T = A + B", msgAggregate, "", 0, {"22"}, "21"},
    {"nominal sum aggregated", "T = A + B", msgAggregate, "", 0, {}, "21"},
    {"nominal sum disaggregated, target empty",
     "T = A + B",
     msgDisaggregate,
     "22",
     0,
     {"21"},
     "22"},
    {"nominal sum disaggregated, other origin empty",
     "T = A + B",
     msgDisaggregate,
     "22",
     0,
     {"23"},
     "22"},
    {"nominal sum disaggregated", "T = A + B", msgDisaggregate, "22", 0, {}, "22"},
    {"product aggregated, one factor empty", "T = A * B", msgAggregate, "", 0, {"23"}, "21"},
    {"product disaggregated, other factor empty",
     "T = A * B",
     msgDisaggregate,
     "22",
     0,
     {"23"},
     "22"},
    {"additive volumes aggregated, origins empty",
     "V = X + Y",
     msgAggregate,
     "",
     1,
     {"32", "33"},
     "31"},
    {"additive volumes aggregated, one origin empty",
     "V = X + Y",
     msgAggregate,
     "",
     1,
     {"32"},
     "31"},
    {"additive volumes aggregated", "V = X + Y", msgAggregate, "", 1, {}, "31"},
    {"additive volumes disaggregated, target empty",
     "V = X + Y",
     msgDisaggregate,
     "33",
     1,
     {"31"},
     "33"},
    {"additive volumes disaggregated, other origin empty",
     "V = X + Y",
     msgDisaggregate,
     "33",
     1,
     {"32"},
     "33"},
    {"additive volumes disaggregated", "V = X + Y", msgDisaggregate, "33", 1, {}, "33"},
    {"chain-linked volumes aggregated, origins empty",
     "V = X + Y",
     msgAggregate,
     "",
     2,
     {"32", "33"},
     "31"},
    {"chain-linked volumes aggregated, one origin empty",
     "V = X + Y",
     msgAggregate,
     "",
     2,
     {"32"},
     "31"},
    {"chain-linked volumes aggregated", "V = X + Y", msgAggregate, "", 2, {}, "31"},
    {"chain-linked volumes aggregated, one origin without yearly volumes",
     "V = X + Y",
     msgAggregate,
     "",
     2,
     {},
     "31",
     {"32"}},
    {"chain-linked volumes disaggregated, target empty",
     "V = X + Y",
     msgDisaggregate,
     "33",
     2,
     {"31"},
     "33"},
    {"chain-linked volumes disaggregated, other origin empty",
     "V = X + Y",
     msgDisaggregate,
     "33",
     2,
     {"32"},
     "33"},
    {"chain-linked volumes disaggregated", "V = X + Y", msgDisaggregate, "33", 2, {}, "33"},
    {"chain-linked volumes disaggregated, other origin without yearly volumes",
     "V = X + Y",
     msgDisaggregate,
     "33",
     2,
     {},
     "33",
     {"32"}},
};

// The generated test names carry only the index of the case; its readable name appears through
// PrintTo.
INSTANTIATE_TEST_SUITE_P(EveryPriceMethod, TLinkRunTest, testing::ValuesIn(LinkRunCases));

// With A and B at 4 the values do not matter here. What is checked is which patches a run leaves,
// in which order, and who has to send the command for that.
TEST_F(TEquationComputeTest, AMacrosTaskMarksTheComputedItemEndogenousAndTheOthersExogenous) {
  TEquationLink* link = MakeEquationLink("1", "Patched");
  SetEquation(link, "T = A + B");
  ASSERT_NE(OpenMonthlyProject(), nullptr);
  for (const char* item : {"21", "22", "23"})
    FillNominal(item, 4);
  auto* macro = MakeAgent<TPatchingMacro>(
      {.Owner = Container.get(), .IntraClassName = QStringLiteral("Macro")});
  // Each patch is written as its item number and its role, in the order of the list, so the
  // comparisons below also fix the order.
  const auto patches = [macro]() {
    QStringList result;
    for (qsizetype i = 0; i < macro->Patches.Count(); ++i)
      result << macro->Patches.Patches(i)->ItemID() + (macro->Patches.Patches(i)->Exogenous()
                                                           ? QStringLiteral(" exo")
                                                           : QStringLiteral(" endo"));
    return result;
  };
  // The command goes out through the macro's own messenger, which makes the macro its sender.
  // Post, used in the other tests, does not, and leaves the list empty at the end.
  macro->Messenger()->Send(msgAggregate, link, 0, FrequencyQuarter);
  EXPECT_EQ(patches(), (QStringList{"21 endo", "22 exo", "23 exo"}));
  EXPECT_EQ(link->PatchParams()->TimeSpan(), 0);
  // Up to quarters there are three frequencies: years, half-years and quarters.
  EXPECT_EQ(link->PatchParams()->Frequencies()->Count(), 3);
  // Runs add to the list, so it is cleared before the next one.
  macro->Patches.Clear();
  macro->Messenger()->Send(msgDisaggregate, link, 1, FrequencyQuarter, nullptr,
                           QStringLiteral("23"));
  // The target comes first, then the computed origin, then the remaining one. The order therefore
  // differs from that of the terms in the equation.
  EXPECT_EQ(patches(), (QStringList{"21 exo", "23 endo", "22 exo"}));
  // Only macros' tasks leave patches.
  macro->Patches.Clear();
  Post(link, msgAggregate, 0, FrequencyQuarter);
  EXPECT_TRUE(patches().isEmpty());
}

} // namespace
