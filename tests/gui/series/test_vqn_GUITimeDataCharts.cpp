/*
 * Checks the time-series charts in layers: first the planning functions with plain numbers, then a
 * chart widget driven by mouse events, then a scrolling grid of chart blocks, and last the colours
 * of rendered pictures. In the widget tests values start in the cells of a series, Build asks the
 * chart's callbacks for the time span and the series, and the chart works on its own copy of the
 * points. Dragging changes that copy; accepting writes it back to the cells and sends the data
 * item a message. Callbacks must therefore be set before Build, and mouse positions must be taken
 * from the geometry that follows it. Charts refer to series, span and axis, so the widgets have to
 * go before these do.
 */
#include "../../core/AgentFakes.h"
#include "FakeTimeData.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/series/vqn_GUITimeDataTables.h"

#include <QAbstractSeries>
#include <QApplication>
#include <QChart>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// ---- the plan in numbers ----

TEST(SeriesChartPlan, DisplayTypesChooseKindAxisAndColour) {
  struct TCase {
    int DisplayType;
    TChartSeriesKind Kind;
    int Axis;
    QColor Color;
  };
  // Axis numbers here count from 1, while the Axes array of a plan counts from 0: axis 4 is
  // Axes[3]. Lines and bars may share an axis, as the index and the adjustment factor do on axis
  // 2.
  const TCase cases[] = {
      {DisplayTypeAbs, TChartSeriesKind::Line, 1, QColor(0, 128, 128)},
      {DisplayTypeIndex, TChartSeriesKind::Line, 2, QColor(255, 0, 0)},
      {DisplayTypeAdjFactor, TChartSeriesKind::Bar, 2, QColor(0, 0, 0)},
      {DisplayTypeDiff, TChartSeriesKind::Bar, 3, QColor(255, 255, 0)},
      {DisplayTypeDiffYear, TChartSeriesKind::Bar, 3, QColor(128, 128, 0)},
      {DisplayTypeRate, TChartSeriesKind::Bar, 4, QColor(166, 202, 240)},
      {DisplayTypeRateAnn, TChartSeriesKind::Bar, 4, QColor(128, 128, 128)},
      {DisplayTypeRateYear, TChartSeriesKind::Bar, 4, QColor(192, 220, 192)},
      {DisplayTypeShare, TChartSeriesKind::Bar, 4, QColor(0, 0, 0)},
      {DisplayTypeGrowthShare, TChartSeriesKind::Bar, 4, QColor(0, 0, 0)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.DisplayType);
    EXPECT_EQ(DisplayTypeChartKind(c.DisplayType), c.Kind);
    EXPECT_EQ(DisplayTypeVertAxis(c.DisplayType), c.Axis);
    EXPECT_EQ(DisplayTypeColor(c.DisplayType), c.Color);
  }
  EXPECT_EQ(SeriesIndexColor(0), QColor(255, 0, 0));
  EXPECT_EQ(SeriesIndexColor(8), QColor(0, 255, 0));
  EXPECT_EQ(SeriesIndexColor(-1), QColor(128, 128, 128));
  // Negative indexes are accepted as well: -3 gives the same colour as 4, seven places further on.
  EXPECT_EQ(SeriesIndexColor(-3), SeriesIndexColor(4));
  EXPECT_EQ(LinkSeriesIndexColor(2), QColor(0, 0, 255));
}

TEST(SeriesChartPlan, AxesSplitTheirSideAndPinToZeroOnlyWithinOneSign) {
  EXPECT_EQ(SplitAxisBands(1), (std::vector<TAxisBand>{{0, 100}}));
  EXPECT_EQ(SplitAxisBands(2), (std::vector<TAxisBand>{{0, 50}, {50, 100}}));
  // A third of the side is rounded to whole per cent, 33 and 67, and each band starts where the
  // one before ends, so neither a gap nor an overlap arises.
  EXPECT_EQ(SplitAxisBands(3), (std::vector<TAxisBand>{{0, 33}, {33, 67}, {67, 100}}));
  struct TCase {
    double Min, Max, PinnedMin, PinnedMax;
  };
  // A range of 3 to 9 is stretched down to 0 and one of -9 to -3 up to 0. A range with both signs
  // already contains zero and stays, as does one that begins at zero or is nothing but zero.
  const TCase cases[] = {{3, 9, 0, 9}, {-9, -3, -9, 0}, {-2, 5, -2, 5}, {0, 5, 0, 5}, {0, 0, 0, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Min);
    const TAxisRange pinned = PinAxisToZero({c.Min, c.Max});
    EXPECT_EQ(pinned.Min, c.PinnedMin);
    EXPECT_EQ(pinned.Max, c.PinnedMax);
  }
  const std::vector<double> ticks = NiceTicks(0, 97, 6);
  // Steps of 20 give five ticks. Steps of 10 would give ten, more than the six asked for, and a
  // tick at 100 would lie beyond the upper end of 97.
  EXPECT_EQ(ticks, (std::vector<double>{0, 20, 40, 60, 80}));
  // A range without extent offers nothing to divide into steps, so the list is empty.
  EXPECT_TRUE(NiceTicks(1, 1, 5).empty());
}

TEST(SeriesChartPlan, MissingValuesCutLinesIntoRuns) {
  // True marks a missing value. The runs hold their first and last index, both inclusive, so the
  // single value at index 3 becomes the run 3 to 3.
  EXPECT_EQ(NonNullRuns({false, false, true, false, true, true, false, false}),
            (std::vector<TPointRun>{{0, 1}, {3, 3}, {6, 7}}));
  EXPECT_EQ(NonNullRuns({true, true}), std::vector<TPointRun>{});
  EXPECT_EQ(NonNullRuns({}), std::vector<TPointRun>{});
}

TEST(SeriesChartPlan, SideBySideBarsShareSeventyPercentOfAPeriod) {
  // Two bars on one axis: each 35 % of a 100-pixel period, left of and right of the centre.
  EXPECT_EQ(PlaceBar(500, 100, 0, 2), (TBarPlacement{465, 35}));
  EXPECT_EQ(PlaceBar(500, 100, 1, 2), (TBarPlacement{500, 35}));
  // One bar takes the full 70 pixels and is centred on its period: 500 - 35 = 465.
  EXPECT_EQ(PlaceBar(500, 100, 0, 1), (TBarPlacement{465, 70}));
  // Three bars share 0.7 x 90 = 63 pixels, 21 each. The group starts at 500 - 31.5 = 468.5, so the
  // third bar starts at 468.5 + 42 = 510.5, rounded to 511.
  EXPECT_EQ(PlaceBar(500, 90, 2, 3), (TBarPlacement{511, 21}));
}

std::unique_ptr<TVQNChartSeries> MakeSeries(TChartSeriesKind AKind, int AAxis,
                                            std::initializer_list<double> AValues) {
  std::unique_ptr<TVQNChartSeries> series;
  // The switch has no default. A new kind without a case here would leave the pointer empty, and
  // the next statement would dereference it.
  switch (AKind) {
  case TChartSeriesKind::Line:
    series = std::make_unique<TVQNLineSeries>();
    break;
  case TChartSeriesKind::Bar:
    series = std::make_unique<TVQNBarSeries>();
    break;
  case TChartSeriesKind::Point:
    series = std::make_unique<TVQNPointSeries>();
    break;
  case TChartSeriesKind::Area:
    series = std::make_unique<TVQNAreaSeries>();
    break;
  }
  series->VertAxis = AAxis;
  // NaN becomes a null point and is not left out, so the values after it keep their index and with
  // it their period.
  for (double value : AValues)
    if (std::isnan(value))
      series->AddNull(QString());
    else
      series->AddPoint(value, QString(), Qt::black);
  return series;
}

TChartPlanInput BaseInput() {
  TChartPlanInput input;
  // The first two axes get both flags off, the last two get them on. In the tests below the latter
  // stand on the right. PointCount and the zoom option are left to the test that uses the input.
  for (int a = 0; a < 4; ++a)
    input.Axes[a] = {a >= 2, a >= 2};
  return input;
}

TEST(SeriesChartPlan, LevelAxisStartsAtZeroUnlessZoomedToTheData) {
  auto level = MakeSeries(TChartSeriesKind::Line, 1, {80, 90, NA, 120});
  TChartPlanInput input = BaseInput();
  input.PointCount = 4;

  // The option has three states: false starts the level axis at zero, true fits it to the data,
  // and unset counts as true. The values 80, 90 and 120 give 0 to 120 here and 80 to 120 when
  // zoomed; the missing value takes no part.
  input.ZoomAbsoluteValues = false;
  TSeriesChartPlan plan = PlanSeriesChart({level.get()}, input);
  EXPECT_TRUE(plan.Axes[0].Visible);
  EXPECT_FALSE(plan.Axes[1].Visible);
  EXPECT_EQ(plan.Axes[0].Range.Min, 0);
  EXPECT_EQ(plan.Axes[0].Range.Max, 120);
  EXPECT_EQ(plan.Axes[0].Band, (TAxisBand{0, 100}));
  // The axis begins at zero but gets no zero line, so the line does not simply follow from the
  // range.
  EXPECT_FALSE(plan.Axes[0].ZeroLine);

  input.ZoomAbsoluteValues = true;
  plan = PlanSeriesChart({level.get()}, input);
  EXPECT_EQ(plan.Axes[0].Range.Min, 80);
  EXPECT_EQ(plan.Axes[0].Range.Max, 120);

  // Without the slot the level axis follows the data as well.
  input.ZoomAbsoluteValues.reset();
  plan = PlanSeriesChart({level.get()}, input);
  EXPECT_EQ(plan.Axes[0].Range.Min, 80);
}

TEST(SeriesChartPlan, RateBarsStandOnAZeroBasedRightAxisSideBySide) {
  auto rate = MakeSeries(TChartSeriesKind::Bar, 4, {2, 3, 4});
  auto yearly = MakeSeries(TChartSeriesKind::Bar, 4, {5, 6, 7});
  auto level = MakeSeries(TChartSeriesKind::Line, 1, {100, 101, 102});
  auto index = MakeSeries(TChartSeriesKind::Line, 2, {1, 1.1, 1.2});
  TChartPlanInput input = BaseInput();
  input.PointCount = 3;
  input.ZoomAbsoluteValues = true;
  // Planning also writes into the series it is given: each bar series learns its place among the
  // bars on the same axis and their number. The index line between the two bar series is not
  // counted, so they get places 0 and 1.
  const TSeriesChartPlan plan =
      PlanSeriesChart({level.get(), rate.get(), index.get(), yearly.get()}, input);
  const TChartAxisPlan& right = plan.Axes[3];
  EXPECT_TRUE(right.Visible);
  EXPECT_TRUE(right.Right);
  // The smallest rate is 2, but bars grow from zero, so the range is pulled down to it. The upper
  // end, 7, comes from the larger of the two series.
  EXPECT_EQ(right.Range.Min, 0);
  EXPECT_EQ(right.Range.Max, 7);
  EXPECT_TRUE(right.ZeroLine);
  EXPECT_EQ(right.Band, (TAxisBand{0, 100}));
  // The two left axes split the left side.
  EXPECT_EQ(plan.Axes[0].Band, (TAxisBand{0, 50}));
  EXPECT_EQ(plan.Axes[1].Band, (TAxisBand{50, 100}));
  // The casts need no check because MakeSeries makes a TVQNBarSeries for the kind Bar.
  auto* first = static_cast<TVQNBarSeries*>(rate.get());
  auto* second = static_cast<TVQNBarSeries*>(yearly.get());
  EXPECT_EQ(first->VertIndex(), 0);
  EXPECT_EQ(second->VertIndex(), 1);
  EXPECT_EQ(first->VertCount(), 2);
  EXPECT_EQ(second->VertCount(), 2);
  // The input gives no estimated periods, so the plan holds no start for them.
  EXPECT_FALSE(plan.EstimatedFrom);
}

TEST(SeriesChartPlan, StackedBarsAndEstimatesShapeTheRange) {
  auto lower = MakeSeries(TChartSeriesKind::Bar, 3, {4, -1});
  auto upper = MakeSeries(TChartSeriesKind::Bar, 3, {5, -2});
  // Both series must be marked before planning, since the flag decides whether the range is taken
  // from single values or from sums.
  lower->Stacked = upper->Stacked = true;
  TChartPlanInput input = BaseInput();
  input.PointCount = 2;
  input.EstimatedCount = 3;
  input.NotEstimatedCount = 5;
  const TSeriesChartPlan plan = PlanSeriesChart({lower.get(), upper.get()}, input);
  // Positive and negative values are stacked apart: 4 + 5 = 9 upwards at the first point, -1 - 2 =
  // -3 downwards at the second.
  EXPECT_EQ(plan.Axes[2].Range.Min, -3);
  EXPECT_EQ(plan.Axes[2].Range.Max, 9);
  ASSERT_TRUE(plan.EstimatedFrom);
  // Five periods are not estimated, indexes 0 to 4, so the first estimated index is 5 and the
  // border lies half a period before it.
  EXPECT_EQ(*plan.EstimatedFrom, 4.5);
}

TEST(SeriesChartPlan, GeometryKeepsRoomForTheOuterBarsAndMapsBands) {
  // 11 points on 500 pixels: the offset is round(0.7 x step), the step what is left over 10 gaps.
  const TChartGeometry geometry(QRectF(50, 10, 500, 200), 11);
  EXPECT_EQ(geometry.Offset(), 31);
  // Offset and step agree with each other: 62 pixels go to the two ends, 438 remain for ten gaps,
  // and 0.7 x 43.8 = 30.66 rounds to 31. The first point is then at 50 + 31 = 81 and the last at
  // 550 - 31 = 519.
  EXPECT_DOUBLE_EQ(geometry.Step(), (500 - 62) / 10.0);
  EXPECT_DOUBLE_EQ(geometry.IndexToX(0), 81);
  EXPECT_DOUBLE_EQ(geometry.IndexToX(10), 519);
  EXPECT_EQ(geometry.XToPointIndex(83), 0);
  // A position far to the right of the plot gives the last point and not an index outside the
  // data.
  EXPECT_EQ(geometry.XToPointIndex(1000), 10);
  TChartAxisPlan lower;
  lower.Visible = true;
  lower.Band = {50, 100};
  lower.Range = {0, 10};
  // The lower half of the plot, 5 pixels in from each end.
  EXPECT_DOUBLE_EQ(geometry.ValueToY(lower, 10), 115);
  EXPECT_DOUBLE_EQ(geometry.ValueToY(lower, 0), 205);
  // The band covers y 110 to 210 and, less 5 pixels at either end, 115 to 205. So 90 pixels stand
  // for ten units, and y 160, in the middle, is 5.
  EXPECT_DOUBLE_EQ(geometry.YToValue(lower, 160), 5);
}

TEST(SeriesChartPlan, SuperPeriodValueOfAPairStaysWhenOneValueMoves) {
  EXPECT_DOUBLE_EQ(*PairSuperPeriodValue(DisplayTypeAbs, 10, 20, 4), 30);
  // For rates the pair is compounded from a level of 1: after 10 per cent it is 1.1, after another
  // 20 per cent 1.32, and the sum is 2.42, the same as 1.1 x 2.2.
  EXPECT_DOUBLE_EQ(*PairSuperPeriodValue(DisplayTypeRate, 10, 20, 4), 2.42);
  EXPECT_FALSE(PairSuperPeriodValue(DisplayTypeShare, 1, 2, 4));
  // A rate of -300 per cent makes the growth factor 1 - 3 = -2, and no value comes back. Callers
  // have to test the optional before they use it.
  EXPECT_FALSE(PairSuperPeriodValue(DisplayTypeRateAnn, -300, 2, 4));

  struct TCase {
    int DisplayType;
    double First, Second;
    bool PressEarlier;
    double NewValue;
  };
  // PressEarlier tells which of the two values the mouse moves; NewValue replaces that one and the
  // other is computed. Moving 10 to 12 in the pair 10 and 20, for example, asks for a partner of
  // 18.
  const TCase cases[] = {
      {DisplayTypeAbs, 10, 20, true, 12},   {DisplayTypeDiff, -3, 5, false, 1},
      {DisplayTypeRate, 10, 20, true, 0},   {DisplayTypeRate, 10, 20, false, 35},
      {DisplayTypeRateAnn, 8, 12, true, 4}, {DisplayTypeRateAnn, 8, 12, false, 20},
  };
  for (const TCase& c : cases) {
    // Some display types occur twice, so the flag is added to keep the trace number of each case
    // distinct.
    SCOPED_TRACE(c.DisplayType * 10 + c.PressEarlier);
    const double s = *PairSuperPeriodValue(c.DisplayType, c.First, c.Second, 4);
    TPartnerInput input{c.DisplayType, s, c.NewValue, c.PressEarlier, 4};
    const std::optional<double> partner = PartnerValueKeepingSuperPeriod(input);
    ASSERT_TRUE(partner);
    // The two values go back in time order before the check. For rates the order matters: 10 then
    // 20 per cent give 1.1 x 2.2 = 2.42, but 20 then 10 give 1.2 x 2.1 = 2.52.
    const double first = c.PressEarlier ? c.NewValue : *partner;
    const double second = c.PressEarlier ? *partner : c.NewValue;
    EXPECT_NEAR(*PairSuperPeriodValue(c.DisplayType, first, second, 4), s, 1e-9);
  }
  // Rates of 10 and 20 per cent, the first moved to 0, the second becomes 42.
  EXPECT_NEAR(*PartnerValueKeepingSuperPeriod({DisplayTypeRate, 2.42, 0, true, 4}), 42, 1e-9);
  // Year-on-year rates: the lower-frequency level is split by the levels a year before.
  TPartnerInput yoy{DisplayTypeRateYear, 230, 10, true, 4, 100, 100, false};
  // The moved rate of 10 per cent on a base of 100 makes 110. That leaves 230 - 110 = 120 for the
  // partner, which is 20 per cent above its own base of 100.
  EXPECT_NEAR(*PartnerValueKeepingSuperPeriod(yoy), 20, 1e-9);
  // With this flag the given value is doubled before it is split: 115 x 2 is the same 230, so the
  // partner is again 20.
  yoy.DoubleTotal = true;
  yoy.SuperPeriod = 115;
  EXPECT_NEAR(*PartnerValueKeepingSuperPeriod(yoy), 20, 1e-9);
  // A growth rate on a base of zero is undefined, so no partner can be given.
  yoy.PartnerBaseValue = 0;
  EXPECT_FALSE(PartnerValueKeepingSuperPeriod(yoy));
}

TEST(SeriesChartPlan, ZoomAndPanMoveTheIndexWindowAndEachVisibleAxisRange) {
  const TChartGeometry geometry(QRectF(50, 10, 500, 200), 11);
  TSeriesChartPlan plan;
  plan.PointCount = 11;
  // The axis fields are visible, right, band and range. Axis 0 is shown in the lower half; axis 2
  // is hidden and serves to show that zooming and panning leave hidden axes alone.
  plan.Axes[0] = {true, false, {50, 100}, {0, 10}};
  plan.Axes[2] = {false, true, {0, 100}, {-1, 1}};
  // The corners are given the wrong way round, lower right first, so the rectangle has negative
  // width and height. The zoom still has to return 2 before 6 and 4 before 8.
  const QRectF rect(QPointF(geometry.IndexToX(6), geometry.ValueToY(plan.Axes[0], 4)),
                    QPointF(geometry.IndexToX(2), geometry.ValueToY(plan.Axes[0], 8)));
  const TSeriesChartPlan zoomed = ZoomPlanToRect(plan, geometry, rect);
  ASSERT_TRUE(zoomed.Window);
  EXPECT_NEAR(zoomed.Window->First, 2, 1e-9);
  EXPECT_NEAR(zoomed.Window->Last, 6, 1e-9);
  EXPECT_NEAR(zoomed.Axes[0].Range.Min, 4, 1e-9);
  EXPECT_NEAR(zoomed.Axes[0].Range.Max, 8, 1e-9);
  EXPECT_EQ(zoomed.Axes[2].Range.Min, -1);
  // The zoom returns a changed copy; the plan passed in keeps showing everything.
  EXPECT_FALSE(plan.Window);

  // The window fills the plot edge to edge.
  const TChartGeometry inside(QRectF(50, 10, 500, 200), 11, zoomed.Window);
  EXPECT_NEAR(inside.IndexToX(2), 50, 1e-9);
  EXPECT_NEAR(inside.IndexToX(6), 550, 1e-9);
  // The window spans four steps over 500 pixels. Unlike in the full view, nothing is kept free for
  // the outer bars.
  EXPECT_NEAR(inside.Step(), 125, 1e-9);
  EXPECT_NEAR(inside.ValueToY(zoomed.Axes[0], 4), inside.BandBottom(zoomed.Axes[0]), 1e-9);

  // Half a band down and one step right: the content follows the mouse.
  const TSeriesChartPlan panned = PanPlan(zoomed, inside, QPointF(125, 45));
  // Moving the content 125 pixels to the right is one step, so the window goes back by one, from 2
  // to 1.
  EXPECT_NEAR(panned.Window->First, 1, 1e-9);
  EXPECT_NEAR(panned.Window->Last, 5, 1e-9);
  // The band has 90 usable pixels for a range of 4. Moving down by 45 of them adds 2 to both ends,
  // and 4 to 8 becomes 6 to 10.
  EXPECT_NEAR(panned.Axes[0].Range.Min, 6, 1e-9);
  EXPECT_NEAR(panned.Axes[0].Range.Max, 10, 1e-9);
  EXPECT_EQ(panned.Axes[2].Range.Max, 1);
}

// ---- the chart on screen ----

// A data item as the chart asks it: its time data holds one package the tests fill.
class TChartItem : public TAgent, public ISeriesTableItem, public ITimeDataItem {
  // The class has to define StaticAgentClass itself, which it does below the class body.
  PEMLA_AGENT_CLASS
public:
  explicit TChartItem(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  TTimeData* Data() const { return dynamic_cast<TTimeData*>(TimeData()); }
  // The message is copied before the base class sees it, because the handler takes it by reference
  // and could change it. Passing it on keeps the item's normal reaction.
  void MessageHandler(TAgentMessage& AMessage) override {
    Received << AMessage;
    TAgent::MessageHandler(AMessage);
  }
  bool IsComboTimeDataType() const override { return Combo; }
  int ResourceBlockCount() const override { return 0; }
  bool ResourceBlock(int, TSeriesTableResource&) const override { return false; }
  int GetTimeDataType() const override { return Combo ? 1 : 2; }
  int GetStockFlowType() const override { return 2; }

  // Read each time the item is asked, so a test can switch it after the chart was built. It
  // changes both the combo answer and the time data type.
  bool Combo{false};
  QList<TAgentMessage> Received;

protected:
  std::unique_ptr<IAgentTimeData> CreateTimeData() override {
    return std::make_unique<TTimeData>(this);
  }
};

const TAgentClass* TChartItem::StaticAgentClass() {
  // The function-local static registers the class on the first call and returns the same
  // registration afterwards.
  static const TAgentClass* cls = RegisterAgentClass<TChartItem, TAgent>();
  return cls;
}

// The agent window a chart lives in: its working slots and its messenger.
class TChartHost : public QWidget, public IMessageWindow, public IAgentWindow {
public:
  explicit TChartHost(TAgent* AAgent, bool AWithSlots = true)
      : FAgent(AAgent), FMessenger(std::make_unique<TGUIFormMessenger>(this)) {
    // A host without slots stands for a window that does not offer these options. Where they
    // exist, both start switched on, which the tests rely on when they do not set them.
    if (AWithSlots) {
      Slots.AddSlotBoolean(Q("TimeData Keep Super Period Constant"), Q("Keep"), true, true);
      Slots.AddSlotBoolean(Q("TimeData Chart Zoom Absolute Values"), Q("Zoom"), true, true);
    }
    new QVBoxLayout(this);
    // Without margins the chart fills the whole host, so the size given to the host is the size of
    // the chart.
    layout()->setContentsMargins(0, 0, 0, 0);
  }
  void MessageHandler(TAgentMessage&) override {}
  QString WindowIdentity() const override { return Q("GUI: chart host"); }
  TMessenger* Messenger() const override { return FMessenger.get(); }
  QObject* SubjectObject() const override { return FAgent.data(); }
  QObject* AgentObject() const override { return FAgent.data(); }
  void Init() override {}
  void SetDisplayState(int) override {}
  void RestoreForm() override {}
  void CloseForm() override {}
  void UpdateSlot(int, bool) override {}
  void UpdateSlotCaption(int) override {}
  // The interface makes this call const but hands out a list that can be changed, hence the cast.
  // The Slots object itself is not const, so changing it this way is allowed.
  TSlotList* WorkingSlots() const override { return const_cast<TSlotList*>(&Slots); }
  TSlot* Slot(const char* AName) { return Slots.GetSlotByName(Q(AName)); }

  TSlotList Slots;

private:
  // A QPointer turns null when the agent is destroyed, so the host cannot return a dangling
  // pointer. A host may also be made with no agent at all.
  QPointer<TAgent> FAgent;
  std::unique_ptr<TGUIFormMessenger> FMessenger;
};

// A time axis from 2000 to 2010, a data item with a package, and a chart over 2000 to 2001
// (eight quarters) in an agent-window stand-in.
class SeriesChartTest : public TAgentFixture {
protected:
  void SetUp() override {
    TAgentFixture::SetUp();
    // The axis comes first because the services and the span below are given a pointer to it.
    Axis = std::make_unique<TTimeAxis>();
    Axis->SetTotalSpan(EncodeDate(2000, 1, 1), EncodeDate(2010, 12, 31));
    Services().TimeAxis = Axis.get();
    Span = std::make_unique<TTimeSpan>(nullptr, 20, Axis.get());
    Span->SetSpan(2000, 2001);
    // These tables turn the numeric types and item IDs into the texts expected in titles, hints,
    // headers and menus: display type 0 reads "Absolute", item 7 reads "GDP".
    AddTable("DisplayType", {{"0", "Absolute"}, {"2", "Rate"}, {"4", "Year-on-Year Rate"}});
    AddTable("SeriesType", {{"1", "Nominal"}, {"2", "Volume"}, {"3", "Price"}});
    AddTable("CSAType", {{"0", "Unadjusted"}});
    AddTable("DataItem", {{"7", "GDP"}, {"8", "Exports"}});
    Item = Make<TChartItem>({.IntraClassName = Q("GDP")});
    Package = Item->Data()->Packages()->AddPackage();
    Host = std::make_unique<TChartHost>(Item);
  }
  void TearDown() override {
    // The order matters: first the host with its charts, then the agents with their series, then
    // the span, and the axis last. The service pointer is cleared before the axis goes, so it does
    // not point at freed memory.
    Host.reset();
    Container.reset();
    Span.reset();
    Services().TimeAxis = nullptr;
    Axis.reset();
    TAgentFixture::TearDown();
  }

  void AddTable(const char* ATable,
                std::initializer_list<std::pair<const char*, const char*>> ARows) {
    auto store = std::make_unique<TFakeRecordStore>(QLatin1String(ATable), 0);
    store->DefineFields({"ID", "Name", "Code"});
    for (const auto& row : ARows)
      store->AddRecord({row.first, row.second, row.second});
    // The lookup keeps a raw pointer while FTables owns the store. The pointer must be taken
    // before the move in the next line, which leaves the local one empty.
    Stores.LocalStores.insert(QLatin1String(ATable), store.get());
    FTables.push_back(std::move(store));
  }
  // A quarterly series of the package with scaled values from 2000-Q1 on; NaN leaves a gap.
  TSeries* AddSeries(int ADisplayType, std::initializer_list<double> AValues,
                     int ASeriesType = SeriesTypeVolume, int AFrequency = FrequencyQuarter,
                     TSeriesPackage* APackage = nullptr) {
    TSeriesPackage* package = APackage ? APackage : Package;
    TSeries* series = package->AddSeries(new TSeries(package, Q("7"), QString(), ASeriesType,
                                                     ADisplayType, AFrequency, 2000, 0, 0, 0));
    // The counter advances for NaN too, so a gap takes up its quarter: with 1, NaN, 3 the last
    // value goes into cell 2. NaN marks the cell invalid instead of being stored as a number.
    int t = 0;
    for (double value : AValues) {
      TSeriesCell cell = series->Cells(t++);
      if (std::isnan(value))
        cell.Invalidate();
      else
        cell.SetScaledValue(value);
    }
    return series;
  }
  template <class TChart = TItemSeriesChart>
  TChart* MakeChart(std::vector<TSeries*> ASeries, QSize ASize = {640, 400}) {
    auto* chart = MakeSeriesChart<TChart>(Host.get(), nullptr, Host.get());
    Host->layout()->addWidget(chart);
    // Both callbacks are set before Build, which asks them for the span and the series. The series
    // vector is captured by copy, because later builds call it again after this function has
    // returned.
    chart->OnGetTimeSpan = [this] { return Span.get(); };
    chart->OnCompileDataSeries = [ASeries](TSeriesChart*, TTaggedSeriesList* AList) {
      for (TSeries* series : ASeries)
        AList->AddTaggedSeries(series, nullptr);
    };
    Host->resize(ASize);
    Host->show();
    chart->Build();
    // Layout and paint events must have run before a test reads the geometry, or positions would
    // belong to an earlier size.
    QApplication::processEvents();
    return chart;
  }
  void Mouse(TSeriesChart* AChart, QEvent::Type AType, QPointF APos,
             Qt::MouseButton AButton = Qt::LeftButton) {
    // These are the buttons held down after the event: none after a release, the given one during
    // a press or a move. Hovering is sent as a move with NoButton.
    const Qt::MouseButtons buttons =
        AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(AButton);
    // Qt reports no causing button for a move, so it goes into the held buttons alone. The event
    // is sent to the viewport, where a graphics view takes its mouse input.
    QMouseEvent event(AType, APos, AChart->viewport()->mapToGlobal(APos),
                      AType == QEvent::MouseMove ? Qt::NoButton : AButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(AChart->viewport(), &event);
  }
  // Presses a point and drags it to a value on its axis.
  void Drag(TSeriesChart* AChart, TVQNChartSeries* ASeries, int AIndex, double AValue) {
    const QPointF from = AChart->PointPosition(ASeries, AIndex);
    const TChartAxisPlan& axis = AChart->Plan().Axes[ASeries->VertAxis - 1];
    // The target keeps the x of the point, so only the value changes. VertAxis counts from 1,
    // hence the minus one in the line above.
    const QPointF to(from.x(), AChart->Geometry().ValueToY(axis, AValue));
    Mouse(AChart, QEvent::MouseButtonPress, from);
    Mouse(AChart, QEvent::MouseMove, to);
    Mouse(AChart, QEvent::MouseButtonRelease, to);
  }
  // Counts what was handed to Qt Charts. Bars are painted by the chart itself and do not appear
  // here, and a line with gaps counts once for each run.
  static int QtSeriesCount(TSeriesChart* AChart) { return int(AChart->chart()->series().size()); }

  std::unique_ptr<TTimeAxis> Axis;
  std::unique_ptr<TTimeSpan> Span;
  TChartItem* Item{nullptr};
  TSeriesPackage* Package{nullptr};
  std::unique_ptr<TChartHost> Host;
  std::vector<std::unique_ptr<TFakeRecordStore>> FTables;
};

TEST_F(SeriesChartTest, TheViewsFirstChartIsFreedWhenTheSeriesChartTakesOver) {
  TItemSeriesChart chart(Host.get(), nullptr, nullptr);
  const QPointer<QChart> first = chart.chart();
  ASSERT_FALSE(first.isNull());
  // QChartView gives up its previous chart when a new one is set, so someone has to delete the old
  // one. The call is made by hand because this chart is made directly and not through
  // MakeSeriesChart.
  chart.AfterConstruction();
  EXPECT_TRUE(first.isNull());
  EXPECT_NE(chart.chart(), nullptr);
}

TEST_F(SeriesChartTest, WithoutDataSeriesTheChartHides) {
  TItemSeriesChart* chart = MakeChart({});
  EXPECT_TRUE(chart->isHidden());
  EXPECT_TRUE(chart->ChartSeries().empty());
}

TEST_F(SeriesChartTest, ALineWithAGapIsDrawnInPiecesNeverAcrossTheGap) {
  TSeries* level = AddSeries(DisplayTypeAbs, {100, 102, NA, NA, 110, 111, NA, 115});
  TItemSeriesChart* chart = MakeChart({level});
  ASSERT_FALSE(chart->isHidden());
  ASSERT_EQ(chart->ChartSeries().size(), 1u);
  const TVQNChartSeries* line = chart->ChartSeries().front().get();
  EXPECT_EQ(line->Kind(), TChartSeriesKind::Line);
  EXPECT_EQ(line->PenWidth, 2);
  EXPECT_EQ(line->Color, QColor(0, 128, 128));
  EXPECT_EQ(line->Title, Q("Absolute"));
  // The tag carries the index of the data series, which ties the chart's copy to its source.
  EXPECT_EQ(line->Tag(), level->Index());
  // The three missing quarters count as points as well, so an index into the points is also an
  // index into the eight quarters.
  ASSERT_EQ(line->Count(), 8);
  EXPECT_EQ(line->Points[0].Label, Q("2000-Q1"));
  EXPECT_EQ(line->Points[7].Label, Q("2001-Q4"));
  EXPECT_TRUE(line->IsNull(2));
  // Three runs, each its own Qt line series; none holds a point of the gap.
  ASSERT_EQ(QtSeriesCount(chart), 3);
  std::vector<int> sizes;
  for (QAbstractSeries* part : chart->chart()->series())
    sizes.push_back(int(static_cast<QLineSeries*>(part)->count()));
  // The runs are indexes 0 to 1, 4 to 5 and 7 alone. A single value between gaps still gets its
  // own series and is not lost.
  EXPECT_EQ(sizes, (std::vector<int>{2, 2, 1}));
  // Zoom on: the level axis follows the data.
  EXPECT_EQ(chart->Plan().Axes[0].Range.Min, 100);
  Host->Slot("TimeData Chart Zoom Absolute Values")->SetVBoolean(false);
  // The slot's new value enters the plan with this build: the lower end goes from 100, the
  // smallest value, to 0.
  chart->Build();
  EXPECT_EQ(chart->Plan().Axes[0].Range.Min, 0);
}

TEST_F(SeriesChartTest, RateBarsStandSideBySideOnTheRightAxisFromZero) {
  TSeries* rate = AddSeries(DisplayTypeRate, {1, 2, 3, 4, 5, 6, 7, 8});
  TSeries* yearly = AddSeries(DisplayTypeRateYear, {3, 3, 3, 3, 4, 4, 4, 4});
  TItemSeriesChart* chart = MakeChart({rate, yearly});
  ASSERT_EQ(chart->ChartSeries().size(), 2u);
  // Place and count of a bar belong to the bar class, so the common series type has to be cast
  // first.
  auto* first = dynamic_cast<TVQNBarSeries*>(chart->ChartSeries()[0].get());
  auto* second = dynamic_cast<TVQNBarSeries*>(chart->ChartSeries()[1].get());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->VertAxis, 4);
  EXPECT_EQ(first->VertCount(), 2);
  EXPECT_EQ(second->VertIndex(), 1);
  const TChartAxisPlan& axis = chart->Plan().Axes[3];
  EXPECT_TRUE(axis.Right);
  EXPECT_EQ(axis.Range.Min, 0);
  EXPECT_TRUE(axis.ZeroLine);
  // Bars are painted by the chart, not given to Qt Charts; each is 35 % of a period wide.
  EXPECT_EQ(QtSeriesCount(chart), 0);
  const double step = chart->Geometry().Step();
  const QPointF a = chart->PointPosition(first, 3);
  const QPointF b = chart->PointPosition(second, 3);
  // The positions are the middles of the bars, so two neighbours lie one bar width apart, 35 % of
  // the step. The first lies half a width left of the period's centre. One pixel is allowed for
  // rounding.
  EXPECT_NEAR(b.x() - a.x(), std::lround(0.35 * step), 1.0);
  EXPECT_NEAR(chart->Geometry().IndexToX(3) - a.x(), std::lround(0.35 * step) / 2.0, 1.0);
  // The margins hold the widest label of each side, at least 40 pixels.
  EXPECT_GE(chart->LeftMargin(), 40);
  EXPECT_GE(chart->RightMargin(), 40);
}

TEST_F(SeriesChartTest, EstimatedPeriodsAreShadedFromHalfAPeriodBeforeTheFirst) {
  // A package outside any agent, in a host whose project's forecast starts in 2001-Q2.
  TFakeTimeDataHost host(Axis.get());
  host.FExAnteBegDates = {EncodeDate(2001, 4, 1)};
  TSeriesPackageList packages(&host);
  TSeriesPackage* package = packages.AddPackage();
  TSeries* level = AddSeries(DisplayTypeAbs, {1, 2, 3, 4, 5, 6, 7, 8}, SeriesTypeVolume,
                             FrequencyQuarter, package);
  TItemSeriesChart* chart = MakeChart({level});
  ASSERT_TRUE(chart->Plan().EstimatedFrom);
  // The forecast starts in 2001-Q2, which is index 5 counted from 2000-Q1, and the shading begins
  // half a period earlier.
  EXPECT_EQ(*chart->Plan().EstimatedFrom, 4.5);
  // The chart refers to a series of the local package list. That list is destroyed at the end of
  // this body, before TearDown runs, so the host with the chart has to go now.
  Host.reset();
}

TEST_F(SeriesChartTest, BaselineBarsShowTheCommonPartAndTheExcessInRed) {
  TSeriesPackage* baseline = Item->Data()->Packages()->AddPackage();
  TSeries* rate = AddSeries(DisplayTypeRate, {2, 5, NA, 4});
  TSeries* ref =
      AddSeries(DisplayTypeRate, {3, 1, 1, -2}, SeriesTypeVolume, FrequencyQuarter, baseline);
  auto* chart = MakeSeriesChart<TItemSeriesChart>(Host.get(), nullptr, Host.get());
  chart->OnGetTimeSpan = [this] { return Span.get(); };
  chart->OnCompileDataSeries = [rate](TSeriesChart*, TTaggedSeriesList* AList) {
    AList->AddTaggedSeries(rate, nullptr);
  };
  chart->OnGetRefDataSeries = [ref](TSeries*) { return ref; };
  // This chart is not put into the host's layout, so it has to be given a size before it can plan
  // its geometry.
  chart->resize(500, 300);
  chart->Build();
  // One data series with a baseline becomes three stacked chart series: the part common to both,
  // and one for the excess of either side.
  ASSERT_EQ(chart->ChartSeries().size(), 3u);
  const TVQNChartSeries* m = chart->ChartSeries()[0].get();
  const TVQNChartSeries* t = chart->ChartSeries()[1].get();
  const TVQNChartSeries* f = chart->ChartSeries()[2].get();
  EXPECT_EQ(t->Title, Q("Differential to Baseline Project"));
  EXPECT_EQ(f->Title, Q("Differential from Baseline Project"));
  EXPECT_TRUE(m->Stacked && t->Stacked && f->Stacked && f->HatchedBrush);
  // 2 against 3: the common 2, and the baseline's excess 1 in red (below the baseline).
  EXPECT_EQ(m->Value(0), 2);
  EXPECT_TRUE(t->IsNull(0));
  EXPECT_EQ(f->Value(0), 1);
  EXPECT_EQ(f->Points[0].Color, QColor(255, 0, 0));
  // 5 against 1: the excess 4 goes to T in green.
  EXPECT_EQ(m->Value(1), 1);
  EXPECT_EQ(t->Value(1), 4);
  EXPECT_EQ(t->Points[1].Color, QColor(0, 128, 0));
  // The baseline has a 1 here but the series itself has no value. Without both values there is
  // nothing to compare, so the three series stay empty at this index.
  EXPECT_TRUE(m->IsNull(2) && t->IsNull(2) && f->IsNull(2));
  // Different signs: M and F show both values in the colour of the difference.
  EXPECT_EQ(m->Value(3), 4);
  EXPECT_EQ(f->Value(3), -2);
  EXPECT_EQ(m->Points[3].Color, QColor(0, 128, 0));
  // The comparison series are never written back into the data.
  EXPECT_FALSE(chart->Modified());
  delete chart;
}

TEST_F(SeriesChartTest, DraggingAPointKeepsThePairsSumWhenAsked) {
  struct TCase {
    bool Keep;
    double Partner;
  };
  // The pair 10 and 20 sums to 30. With the slot on, moving the first to 12 pulls the second to
  // 18; with it off the second stays at 20.
  for (const TCase c : {TCase{true, 18}, TCase{false, 20}}) {
    SCOPED_TRACE(c.Keep);
    TSeries* level = AddSeries(DisplayTypeAbs, {10, 20, 30, 40, 50, 60, 70, 80});
    Host->Slot("TimeData Keep Super Period Constant")->SetVBoolean(c.Keep);
    TItemSeriesChart* chart = MakeChart({level});
    TVQNChartSeries* line = chart->ChartSeries().front().get();
    Drag(chart, line, 0, 12);
    EXPECT_NEAR(line->Value(0), 12, 1e-6);
    EXPECT_NEAR(line->Value(1), c.Partner, 1e-6);
    EXPECT_EQ(line->Value(2), 30);
    EXPECT_FALSE(chart->MouseDragging());
    EXPECT_EQ(chart->ClickedTimeIndex(), 0);
    // The partner is the other quarter of the same half-year: 0 goes with 1, and index 2 belongs
    // to the next pair and stays as it was.
    EXPECT_EQ(chart->ClickedPartnerTimeIndex(), 1);
    EXPECT_TRUE(chart->Hint().startsWith(Q("New value: ")));
    // Only the chart's copy changed.
    EXPECT_EQ(level->Cells(0).ScaledValue(), 10);
    EXPECT_TRUE(chart->Modified());
    // The next round adds a new chart to the same host layout, and a chart left over would share
    // the height with it.
    delete chart;
  }
}

TEST_F(SeriesChartTest, DraggingTheLaterRateOfAPairKeepsTheCompoundedValue) {
  TSeries* rate = AddSeries(DisplayTypeRate, {10, 20, 1, 1, 1, 1, 1, 1});
  TItemSeriesChart* chart = MakeChart({rate});
  TVQNChartSeries* bars = chart->ChartSeries().front().get();
  // The pair starts at 1.1 x 2.2 = 2.42. With the later rate at 35 per cent the earlier one must
  // become 2.42 / 2.35 - 1, about 2.98 per cent.
  Drag(chart, bars, 1, 35);
  EXPECT_NEAR(bars->Value(1), 35, 1e-6);
  EXPECT_NEAR((1 + bars->Value(0) / 100) * (2 + bars->Value(1) / 100), 2.42, 1e-9);
}

TEST_F(SeriesChartTest, YearOnYearRatesKeepTheHalfYearLevelOfThePair) {
  // Quarterly levels 100 in 2000 and 110, 120, 130, 140 in 2001; half-years 230 and 270 in 2001.
  AddSeries(DisplayTypeAbs, {100, 100, 100, 100, 110, 120, 130, 140});
  AddSeries(DisplayTypeAbs, {200, 200, 230, 270}, SeriesTypeVolume, FrequencyHalfYear);
  TSeries* yoy = AddSeries(DisplayTypeRateYear, {NA, NA, NA, NA, 10, 20, 30, 40});
  Package->Build();
  TItemSeriesChart* chart = MakeChart({yoy});
  TVQNChartSeries* bars = chart->ChartSeries().front().get();
  Drag(chart, bars, 4, 15);
  EXPECT_NEAR(bars->Value(4), 15, 1e-6);
  // 230 = 1.15 x 100 + (1 + r) x 100.
  EXPECT_NEAR(bars->Value(5), 15, 1e-6);
  // The first year has no level a year before: nothing to keep.
  Drag(chart, bars, 4, 10);
  TSeries* early = AddSeries(DisplayTypeRateYear, {5, 6, 7, 8, 10, 20, 30, 40});
  Package->Build();
  TItemSeriesChart* other = MakeChart({early});
  TVQNChartSeries* otherBars = other->ChartSeries().front().get();
  Drag(other, otherBars, 0, 9);
  EXPECT_NEAR(otherBars->Value(0), 9, 1e-6);
  // Index 0 has no quarter a year before it, so there is no base for a level. The pressed value
  // moves alone and its neighbour keeps its 6.
  EXPECT_EQ(otherBars->Value(1), 6);
}

TEST_F(SeriesChartTest, HoveringAPointNamesItsSeriesValueAndPeriod) {
  // The separator is set by hand so that the expected "30,00" does not depend on the settings of
  // the machine.
  GUIFormatText().SetDecimalSeparator(QLatin1Char(','));
  TSeries* level = AddSeries(DisplayTypeAbs, {10, 20, 30, 40, 50, 60, 70, 80});
  TItemSeriesChart* chart = MakeChart({level});
  // The hint from before the hovering is kept, since leaving the point has to bring it back.
  const QString creation = chart->Hint();
  TVQNChartSeries* line = chart->ChartSeries().front().get();
  Mouse(chart, QEvent::MouseMove, chart->PointPosition(line, 2), Qt::NoButton);
  EXPECT_EQ(chart->MouseSeries(), line);
  EXPECT_EQ(chart->Hint(), Q("Absolute: 30,00 (2000-Q3)"));
  // The line starts near the bottom left with its smallest value, so the top left corner of the
  // plot is far from each of its points.
  Mouse(chart, QEvent::MouseMove, chart->Geometry().Plot().topLeft() + QPointF(2, 2), Qt::NoButton);
  EXPECT_EQ(chart->MouseSeries(), nullptr);
  EXPECT_EQ(chart->Hint(), creation);
}

TEST_F(SeriesChartTest, StackedBarsAndComparisonSeriesDoNotDrag) {
  TSeriesPackage* baseline = Item->Data()->Packages()->AddPackage();
  TSeries* rate = AddSeries(DisplayTypeRate, {2, 5, 3, 4, 4, 4, 4, 4});
  TSeries* ref = AddSeries(DisplayTypeRate, {3, 1, 1, 2, 2, 2, 2, 2}, SeriesTypeVolume,
                           FrequencyQuarter, baseline);
  auto* chart = MakeSeriesChart<TItemSeriesChart>(Host.get(), nullptr, Host.get());
  Host->layout()->addWidget(chart);
  chart->OnGetTimeSpan = [this] { return Span.get(); };
  chart->OnCompileDataSeries = [rate](TSeriesChart*, TTaggedSeriesList* AList) {
    AList->AddTaggedSeries(rate, nullptr);
  };
  chart->OnGetRefDataSeries = [ref](TSeries*) { return ref; };
  Host->resize(640, 400);
  Host->show();
  chart->Build();
  TVQNChartSeries* main = chart->ChartSeries().front().get();
  // At index 1 the series has 5 and the baseline 1, so the common bar reaches from 0 to 1. A press
  // at 0.5 is inside it.
  const QPointF pos(chart->Geometry().IndexToX(1),
                    chart->Geometry().ValueToY(chart->Plan().Axes[3], 0.5));
  Mouse(chart, QEvent::MouseButtonPress, pos);
  // The press still finds the bar, but there is no data series to change, so no drag starts and
  // the move below leaves the value at 1.
  EXPECT_EQ(chart->ClickedChartSeries(), main);
  EXPECT_FALSE(chart->MouseDragging());
  EXPECT_EQ(chart->ClickedSeries(), nullptr);
  Mouse(chart, QEvent::MouseMove, pos + QPointF(0, -40));
  EXPECT_EQ(main->Value(1), 1);
}

TEST_F(SeriesChartTest, ALeftDragZoomsToItsRectangleAndAnUpLeftDragOrABuildRestores) {
  TSeries* level = AddSeries(DisplayTypeAbs, {10, 20, 30, 40, 50, 60, 70, 80});
  TSeries* rate = AddSeries(DisplayTypeRate, {1, 2, 3, 4, 5, 6, 7, 8});
  TItemSeriesChart* chart = MakeChart({level, rate});
  const TSeriesChartPlan full = chart->Plan();
  const double fullStep = chart->Geometry().Step();
  // The helper reads the chart's geometry and plan when it is called, so after a zoom the same
  // index and value give a place in the zoomed view.
  const auto at = [chart](double AIndex, double AValue) {
    return QPointF(chart->Geometry().IndexToX(AIndex),
                   chart->Geometry().ValueToY(chart->Plan().Axes[0], AValue));
  };
  // Far from the line: no point is pressed, the grey rectangle follows the mouse.
  const auto zoom = [&] {
    // At index 1.5 the line is near 25 and at 5.5 near 65, so both corners, 65 and 25, are well
    // away from it. A press on a point would start a drag of its value instead.
    const QPointF from = at(1.5, 65);
    const QPointF to = at(5.5, 25);
    // The release changes the chart's geometry. A copy from before is needed to translate the two
    // mouse positions into the indexes the zoom should show.
    const TChartGeometry before = chart->Geometry();
    Mouse(chart, QEvent::MouseButtonPress, from);
    Mouse(chart, QEvent::MouseMove, to);
    EXPECT_EQ(chart->ZoomRectangle(), QRectF(from, to));
    Mouse(chart, QEvent::MouseButtonRelease, to);
    EXPECT_TRUE(chart->ZoomRectangle().isEmpty());
    EXPECT_EQ(chart->ClickedChartSeries(), nullptr);
    return std::pair(before.XToIndex(from.x()), before.XToIndex(to.x()));
  };
  const auto [first, last] = zoom();
  ASSERT_TRUE(chart->Zoomed());
  ASSERT_TRUE(chart->Plan().Window);
  EXPECT_NEAR(chart->Plan().Window->First, first, 1e-9);
  EXPECT_NEAR(chart->Plan().Window->Last, last, 1e-9);
  EXPECT_NEAR(chart->Plan().Axes[0].Range.Min, 25, 1e-6);
  EXPECT_NEAR(chart->Plan().Axes[0].Range.Max, 65, 1e-6);
  // The rate axis zooms by its own scale; the painted bars and Qt's bottom axis follow the window.
  const TChartAxisPlan& rates = chart->Plan().Axes[3];
  // The rectangle is the same in pixels for both axes. It cuts off something above and below, so
  // the rates lose a part at both ends of their range too.
  EXPECT_GT(rates.Range.Min, full.Axes[3].Range.Min);
  EXPECT_LT(rates.Range.Max, full.Axes[3].Range.Max);
  const QRectF plot = chart->Geometry().Plot();
  EXPECT_NEAR(chart->Geometry().XToIndex(plot.left()), first, 1e-9);
  EXPECT_NEAR(chart->Geometry().Step(), plot.width() / (last - first), 1e-9);
  // In the full view eight points take seven steps plus about 0.7 of a step at either end, some
  // 8.4 in all. The window spans about four, so the step roughly doubles.
  EXPECT_GT(chart->Geometry().Step(), 1.5 * fullStep);
  auto* bottom = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Horizontal).value(0));
  ASSERT_NE(bottom, nullptr);
  // The line is drawn by Qt against this axis and the bars by the chart's own geometry. Both must
  // show the same window, or bars and line would drift apart.
  EXPECT_NEAR(bottom->min(), first, 1e-6);
  EXPECT_NEAR(bottom->max(), last, 1e-6);

  // Up and left: the full view again.
  Mouse(chart, QEvent::MouseButtonPress, at(5.5, 30));
  Mouse(chart, QEvent::MouseMove, at(4.5, 50));
  Mouse(chart, QEvent::MouseButtonRelease, at(4.5, 50));
  EXPECT_FALSE(chart->Zoomed());
  EXPECT_FALSE(chart->Plan().Window);
  // The full ranges come back exactly, hence the comparison without a tolerance.
  EXPECT_EQ(chart->Plan().Axes[0].Range.Min, full.Axes[0].Range.Min);
  EXPECT_EQ(chart->Plan().Axes[3].Range.Max, full.Axes[3].Range.Max);
  EXPECT_DOUBLE_EQ(chart->Geometry().Step(), fullStep);

  // So does a rectangle too small to zoom into.
  zoom();
  ASSERT_TRUE(chart->Zoomed());
  const QPointF p = at(2.5, 60);
  Mouse(chart, QEvent::MouseButtonPress, p);
  // A width equal to the minimum is still too small, although the height of 40 would do; the
  // rectangle has to exceed the limit.
  Mouse(chart, QEvent::MouseMove, p + QPointF(ZoomMinimumPixels, 40));
  Mouse(chart, QEvent::MouseButtonRelease, p + QPointF(ZoomMinimumPixels, 40));
  EXPECT_FALSE(chart->Zoomed());

  // A build shows everything.
  zoom();
  ASSERT_TRUE(chart->Zoomed());
  chart->Build();
  EXPECT_FALSE(chart->Zoomed());
  EXPECT_FALSE(chart->Plan().Window);
  EXPECT_EQ(chart->Plan().Axes[0].Range.Max, full.Axes[0].Range.Max);
  EXPECT_DOUBLE_EQ(chart->Geometry().Step(), fullStep);
}

TEST_F(SeriesChartTest, ARightDragPansAndAStillRightClickOpensTheMenu) {
  TSeries* level = AddSeries(DisplayTypeAbs, {10, 20, 30, 40, 50, 60, 70, 80});
  TItemSeriesChart* chart = MakeChart({level});
  chart->ZoomToRect(
      QRectF(QPointF(chart->Geometry().IndexToX(2), chart->Geometry().Plot().top() + 20),
             QPointF(chart->Geometry().IndexToX(5), chart->Geometry().Plot().bottom() - 20)));
  ASSERT_TRUE(chart->Zoomed());
  // Plan and geometry are copied because panning replaces both, and the expected values are
  // reckoned from the state before. The axis reference below points into this copy.
  const TSeriesChartPlan before = chart->Plan();
  const TChartGeometry geometry = chart->Geometry();
  const TChartAxisPlan& axis = before.Axes[0];
  // The range divided by the usable height of the band gives the value of one pixel, which turns
  // the vertical mouse distance into a shift of the range.
  const double valuesPerPixel =
      (axis.Range.Max - axis.Range.Min) / (geometry.BandBottom(axis) - geometry.BandTop(axis));
  const QPointF from(geometry.IndexToX(3.5), geometry.ValueToY(axis, axis.Range.Max) + 5);
  Mouse(chart, QEvent::MouseButtonPress, from, Qt::RightButton);
  Mouse(chart, QEvent::MouseMove, from + QPointF(20, 10), Qt::RightButton);
  // The second move is measured from the press: the result is a shift of 60 and 30 pixels, not the
  // sum of both moves, which would be 80 and 40.
  Mouse(chart, QEvent::MouseMove, from + QPointF(60, 30), Qt::RightButton);
  Mouse(chart, QEvent::MouseButtonRelease, from + QPointF(60, 30), Qt::RightButton);
  EXPECT_FALSE(chart->PopupMenu()->isVisible());
  // Dragging right shows earlier periods, so the first index falls. Dragging down shows higher
  // values, so the lower end rises.
  EXPECT_NEAR(chart->Plan().Window->First, before.Window->First - 60 / geometry.Step(), 1e-9);
  EXPECT_NEAR(chart->Plan().Axes[0].Range.Min, axis.Range.Min + 30 * valuesPerPixel, 1e-9);
  EXPECT_EQ(level->Cells(3).ScaledValue(), 40);

  Mouse(chart, QEvent::MouseButtonPress, from, Qt::RightButton);
  // A movement of one pixel still counts as a click, and the menu opens on the release.
  Mouse(chart, QEvent::MouseMove, from + QPointF(1, 1), Qt::RightButton);
  Mouse(chart, QEvent::MouseButtonRelease, from + QPointF(1, 1), Qt::RightButton);
  EXPECT_TRUE(chart->PopupMenu()->isVisible());
  chart->PopupMenu()->hide();
  // The menu never comes with the press, or a pan could not start.
  QContextMenuEvent event(QContextMenuEvent::Mouse, from.toPoint(),
                          chart->viewport()->mapToGlobal(from.toPoint()));
  QApplication::sendEvent(chart->viewport(), &event);
  EXPECT_FALSE(chart->PopupMenu()->isVisible());
}

TEST_F(SeriesChartTest, APressOnAPointOfAZoomedChartDragsItsValueInsteadOfZooming) {
  TSeries* level = AddSeries(DisplayTypeAbs, {10, 20, 30, 40, 50, 60, 70, 80});
  // With the slot on, index 2, the partner of index 3, would move too. Switching it off makes the
  // check on its value of 30 meaningful.
  Host->Slot("TimeData Keep Super Period Constant")->SetVBoolean(false);
  TItemSeriesChart* chart = MakeChart({level});
  TVQNChartSeries* line = chart->ChartSeries().front().get();
  chart->ZoomToRect(
      QRectF(QPointF(chart->Geometry().IndexToX(1.5), chart->Geometry().Plot().top() + 30),
             QPointF(chart->Geometry().IndexToX(5.5), chart->Geometry().Plot().bottom() - 30)));
  ASSERT_TRUE(chart->Zoomed());
  // The window is copied out to show afterwards that dragging a value did not shift or reset the
  // zoom.
  const TIndexWindow window = *chart->Plan().Window;
  // Down and right, as a zoom would go: the point moves instead.
  const QPointF from = chart->PointPosition(line, 3);
  // The mouse also moves 30 pixels sideways. A drag takes its value from the height alone and
  // stays with the point that was pressed.
  const QPointF to(from.x() + 30, chart->Geometry().ValueToY(chart->Plan().Axes[0], 36));
  Mouse(chart, QEvent::MouseButtonPress, from);
  EXPECT_TRUE(chart->MouseDragging());
  Mouse(chart, QEvent::MouseMove, to);
  EXPECT_TRUE(chart->ZoomRectangle().isEmpty());
  Mouse(chart, QEvent::MouseButtonRelease, to);
  EXPECT_NEAR(line->Value(3), 36, 1e-6);
  EXPECT_EQ(line->Value(2), 30);
  EXPECT_EQ(chart->ClickedTimeIndex(), 3);
  EXPECT_TRUE(chart->Zoomed());
  EXPECT_EQ(chart->Plan().Window->First, window.First);
  EXPECT_EQ(chart->Plan().Window->Last, window.Last);
}

TEST_F(SeriesChartTest, AMarginPressTogglesTheZoomSlotOnlyWhereTheHostHasIt) {
  TSeries* level = AddSeries(DisplayTypeAbs, {10, 20, 30, 40, 50, 60, 70, 80});
  TItemSeriesChart* chart = MakeChart({level});
  TSlot* zoom = Host->Slot("TimeData Chart Zoom Absolute Values");
  const QRectF plot = chart->Geometry().Plot();
  // The left margin is at least 40 pixels wide, so 20 pixels outside the plot is still on the
  // chart. The slot starts on and the press turns it off.
  Mouse(chart, QEvent::MouseButtonPress, QPointF(plot.left() - 20, plot.center().y() + 20));
  EXPECT_FALSE(zoom->VBoolean());
  // The right side has no zoom axis here.
  Mouse(chart, QEvent::MouseButtonPress, QPointF(plot.right() + 20, plot.center().y() + 20));
  // A toggle would have turned the slot on again, so the unchanged false shows that the press had
  // no effect.
  EXPECT_FALSE(zoom->VBoolean());
  delete chart;

  // Without the slot a margin press does nothing at all.
  TChartHost bare(Item, false);
  auto* other = MakeSeriesChart<TSeriesChart>(&bare, nullptr, &bare);
  bare.layout()->addWidget(other);
  other->OnGetTimeSpan = [this] { return Span.get(); };
  other->OnCompileDataSeries = [level](TSeriesChart*, TTaggedSeriesList* AList) {
    AList->AddTaggedSeries(level, nullptr);
  };
  bare.resize(640, 400);
  bare.show();
  other->Build();
  const QRectF otherPlot = other->Geometry().Plot();
  Mouse(other, QEvent::MouseButtonPress, QPointF(otherPlot.left() - 20, otherPlot.center().y()));
  EXPECT_EQ(other->ClickedChartSeries(), nullptr);
  // The other host's slot is looked at as well, to show that the press did not reach beyond its
  // own window.
  EXPECT_EQ(zoom->VBoolean(), false);
}

TEST_F(SeriesChartTest, AcceptWritesEveryPointBackAndAsksTheItemToRecalculate) {
  TSeries* level = AddSeries(DisplayTypeAbs, {10, 20, 30, 40, 50, 60, 70, 80});
  TItemSeriesChart* chart = MakeChart({level});
  // Nothing has been pressed or changed yet, so accepting, restoring and flipping are disabled.
  // The states are renewed by this call, which is why it is repeated after the drag.
  chart->PreparePopup();
  EXPECT_FALSE(chart->MIAccept()->isEnabled());
  EXPECT_FALSE(chart->MIRestore()->isEnabled());
  EXPECT_FALSE(chart->MIFlipSign()->isEnabled());

  TVQNChartSeries* line = chart->ChartSeries().front().get();
  Drag(chart, line, 2, 33);
  // A point emptied in the chart must come back as an invalid cell, not as zero or as the old 60.
  line->Points[5].Null = true;
  chart->PreparePopup();
  ASSERT_TRUE(chart->MIAccept()->isEnabled());
  EXPECT_TRUE(chart->MIRestore()->isEnabled());
  EXPECT_TRUE(chart->MIFlipSign()->isEnabled());
  // Messages from before the command are dropped so that the count below covers the acceptance
  // alone.
  Item->Received.clear();
  chart->MIAccept()->trigger();
  EXPECT_NEAR(level->Cells(2).ScaledValue(), 33, 1e-6);
  // The drag moved 30 to 33 with the slot on, so the partner went from 40 to 37 and the sum stayed
  // 70. Both changes are written.
  EXPECT_NEAR(level->Cells(3).ScaledValue(), 37, 1e-6);
  EXPECT_TRUE(level->Cells(5).Invalid());
  EXPECT_EQ(level->Cells(7).ScaledValue(), 80);
  EXPECT_FALSE(chart->Modified());
  ASSERT_EQ(Item->Received.size(), 1);
  const TAgentMessage& message = Item->Received.front();
  EXPECT_EQ(message.ID, msgSeriesValuesEdited);
  EXPECT_EQ(message.Option1, 0);
  EXPECT_EQ(message.Option2, 0);
  EXPECT_EQ(message.Tag, level);
  EXPECT_TRUE(message.Text1.isEmpty());

  // With the time-span option only the pressed pair is written, and the index goes along.
  line->SetValue(2, 1);
  line->SetValue(4, 1);
  // The first two arguments travel on as Option1 and Option2; the last limits the writing to the
  // pressed pair, indexes 2 and 3. The 1 set at index 4 therefore stays in the chart and its cell
  // keeps 50.
  chart->AcceptChartChanges(3, 2, 1);
  EXPECT_EQ(level->Cells(2).ScaledValue(), 1);
  EXPECT_EQ(level->Cells(4).ScaledValue(), 50);
  ASSERT_EQ(Item->Received.size(), 2);
  EXPECT_EQ(Item->Received.back().Option1, 3);
  EXPECT_EQ(Item->Received.back().Option2, 2);
  // The text holds the position of the pressed quarter on the whole time axis: the start of the
  // span plus its index in the chart.
  EXPECT_EQ(Item->Received.back().Text1, QString::number(Span->BegIndex(FrequencyQuarter) + 2));

  // Flip Sign negates the pressed point; Restore reads the series again.
  chart->MIFlipSign()->trigger();
  EXPECT_EQ(line->Value(2), -1);
  chart->MIRestore()->trigger();
  // The series is fetched again because Restore reads the data anew and the old pointer may no
  // longer hold. The value is the accepted 1, not the flipped -1, which was never written.
  EXPECT_EQ(chart->ChartSeries().front()->Value(2), 1);
  EXPECT_FALSE(chart->CanFlipSign());
}

TEST_F(SeriesChartTest, ComboItemsOfferPerSeriesTypeAdjustments) {
  TSeries* volume = AddSeries(DisplayTypeAbs, {10, 20, 30, 40, 50, 60, 70, 80});
  TItemSeriesChart* chart = MakeChart({volume});
  // Nothing pressed: the item commands show, disabled.
  chart->PreparePopup();
  EXPECT_TRUE(chart->MIAcceptAndUpdateSeriesType()->isVisible());
  EXPECT_FALSE(chart->MIAcceptAndUpdateSeriesType()->isEnabled());

  TVQNChartSeries* line = chart->ChartSeries().front().get();
  // The drag makes this point the pressed one, and the item commands depend on it.
  Drag(chart, line, 0, 11);
  chart->PreparePopup();
  EXPECT_FALSE(chart->MIAcceptAndUpdateFrequency()->isVisible());
  EXPECT_EQ(chart->MIAcceptAndUpdateSeriesType()->menu(), nullptr);

  Item->Combo = true;
  // The menu asks the item again at each call, so the switch to a combo item shows without a new
  // build.
  chart->PreparePopup();
  EXPECT_TRUE(chart->MIAcceptAndUpdateFrequency()->isVisible());
  QMenu* sub = chart->MIAcceptAndUpdateSeriesType()->menu();
  ASSERT_NE(sub, nullptr);
  // There is one entry for each row of the SeriesType table: Nominal, Volume and Price. The
  // pressed series is itself a volume series, so that entry is disabled.
  ASSERT_EQ(sub->actions().size(), 3);
  EXPECT_EQ(sub->actions()[1]->text(), Q("Adjust Volume Values"));
  EXPECT_FALSE(sub->actions()[1]->isEnabled());
  EXPECT_TRUE(sub->actions()[2]->isEnabled());
  Item->Received.clear();
  sub->actions()[2]->trigger();
  ASSERT_EQ(Item->Received.size(), 1);
  EXPECT_EQ(Item->Received.front().Option1, 2);
  // The second option carries the ID of the chosen series type, 3 for Price.
  EXPECT_EQ(Item->Received.front().Option2, 3);
  // Not a data item: the item commands are hidden.
  TChartHost plain(nullptr);
  auto* other = MakeSeriesChart<TItemSeriesChart>(&plain, nullptr, &plain);
  // This host has no agent and its chart was never built; preparing the menu has to work without
  // either.
  other->PreparePopup();
  EXPECT_FALSE(other->MIAcceptAndDevelopFrequency()->isVisible());
}

// ---- chart grid ----

class SeriesChartGridTest : public SeriesChartTest {
protected:
  // Makes a window with a grid whose callback adds the given number of blocks at each build. The
  // grid itself is not built here, so that a test can set columns, rows and handlers first. A
  // second call replaces the window and with it the earlier grid.
  TSeriesChartGrid* MakeGrid(int ABlocks, QSize ASize = {600, 400}) {
    Window = std::make_unique<QWidget>();
    new QVBoxLayout(Window.get());
    Window->layout()->setContentsMargins(0, 0, 0, 0);
    auto* grid = new TSeriesChartGrid(Window.get());
    grid->OnBuildBlockList = [this, ABlocks](TSeriesChartBlockList* AList) {
      for (int i = 0; i < ABlocks; ++i) {
        auto* block = new TReportSeriesChartBlock(AList);
        // The ID 7 is the row "GDP" of the DataItem table, from which a block takes its header.
        block->SetItemID(Q("7"));
        block->SeriesChart()->OnCompileDataSeries = [this](TSeriesChart*,
                                                           TTaggedSeriesList* AList) {
          // Level is read at build time. A test that leaves it null gets blocks without data,
          // whose charts hide.
          if (Level) AList->AddTaggedSeries(Level, nullptr);
        };
        AList->AddBlock(block, -1);
      }
    };
    Window->resize(ASize);
    Window->show();
    QApplication::processEvents();
    return grid;
  }
  // The blocks' charts use the span and the series of the base fixture, so the window must go
  // before the base class frees them.
  void TearDown() override {
    Window.reset();
    SeriesChartTest::TearDown();
  }
  std::unique_ptr<QWidget> Window;
  TSeries* Level{nullptr};
};

TEST_F(SeriesChartGridTest, ShowAllWithSymmetryPutsNineBlocksInThreeByThree) {
  TSeriesChartGrid* grid = MakeGrid(9);
  // The four settings are made between BeginUpdate and EndUpdate, so that they take effect as one
  // change.
  grid->BeginUpdate();
  grid->SetShowAll(false);
  grid->SetSymmetric(true);
  grid->SetVisibleRowCount(1);
  grid->SetColCount(1);
  grid->EndUpdate();
  grid->Build();
  EXPECT_EQ(grid->ColCount(), 1);
  grid->SetShowAll(true);
  // Nine blocks fit a square of three by three, so columns and visible rows both become 3 and no
  // row is left to scroll to.
  EXPECT_EQ(grid->ColCount(), 3);
  EXPECT_EQ(grid->VisibleRowCount(), 3);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->GridPanel()->height(), 3 * grid->RowHeight());
  EXPECT_LE(grid->GridPanel()->height(), grid->viewport()->height());
  // Switches set before the first build see no blocks: one column.
  TSeriesChartGrid early(nullptr);
  early.SetSymmetric(true);
  early.SetShowAll(true);
  EXPECT_EQ(early.ColCount(), 1);
}

TEST_F(SeriesChartGridTest, RowsShareTheHeightByTheVisibleRowCount) {
  struct TCase {
    int Blocks, Cols, Visible, Rows;
    bool Scrolls;
  };
  // Seven blocks in two columns need four rows, and with two visible the grid scrolls. Two blocks
  // in three columns need a single row, and nothing scrolls.
  for (const TCase c : {TCase{7, 2, 2, 4, true}, TCase{2, 3, 3, 1, false}}) {
    SCOPED_TRACE(c.Blocks);
    TSeriesChartGrid* grid = MakeGrid(c.Blocks);
    grid->BeginUpdate();
    grid->SetVisibleRowCount(c.Visible);
    grid->SetColCount(c.Cols);
    grid->EndUpdate();
    grid->Build();
    QApplication::processEvents();
    const int height = grid->GridHeight();
    EXPECT_EQ(grid->RowCount(), c.Rows);
    // A row is never lower than its share of the visible rows: with four rows and two visible it
    // gets half the height. With one row and three visible it takes the whole height and leaves
    // nothing empty.
    EXPECT_EQ(grid->RowHeight(), std::max(height / c.Rows, height / c.Visible));
    EXPECT_EQ(grid->GridPanel()->height(), c.Rows * grid->RowHeight());
    EXPECT_EQ(grid->verticalScrollBar()->maximum() > 0, c.Scrolls);
    // Columns split the width; the last takes the rest.
    const std::vector<int> widths = grid->GridPanel()->ColumnWidths();
    ASSERT_EQ(int(widths.size()), c.Cols);
    int total = 0;
    for (int w : widths)
      total += w;
    // The sum is compared and not the single widths, because a width that does not divide evenly
    // leaves a remainder for the last column.
    EXPECT_EQ(total, grid->viewport()->width());
    TSeriesChartBlock* last = grid->BlockList()->GetBlock(c.Blocks - 1);
    // Whole-number division gives the row: block 6 in two columns is in row 3, and block 1 in
    // three columns in row 0.
    EXPECT_EQ(last->geometry().top(), ((c.Blocks - 1) / c.Cols) * grid->RowHeight());
  }
}

TEST_F(SeriesChartGridTest, RemoveFiresForTheBlockAndLeavesTheListToTheHost) {
  TSeriesChartGrid* grid = MakeGrid(4);
  TSeriesChartBlock* removed = nullptr;
  grid->OnRemoveBlock = [&removed](TSeriesChartBlock* ABlock) { removed = ABlock; };
  grid->Build();
  TSeriesChartBlock* third = grid->BlockList()->GetBlock(2);
  ASSERT_NE(third->PopupMenu(), nullptr);
  QStringList texts;
  for (QAction* action : third->PopupMenu()->actions())
    if (!action->isSeparator()) texts << action->text();
  EXPECT_EQ(texts, QStringList({Q("Remove"), Q("Show First"), Q("Show Last")}));
  third->PopupMenu()->actions().front()->trigger();
  EXPECT_EQ(removed, third);
  // The command reports the block and changes nothing: four blocks remain and the third keeps its
  // index. Taking it out of the list is up to the handler.
  EXPECT_EQ(grid->BlockList()->Count(), 4);
  EXPECT_EQ(third->BlockListIndex(), 2);
  // Chart and block share one menu, so a right click offers the same commands on either.
  EXPECT_EQ(third->SeriesChart()->PopupMenu(), third->PopupMenu());
}

TEST_F(SeriesChartGridTest, ABlockWithoutItsDataItemSaysInactiveAgent) {
  TSeriesChartGrid* grid = MakeGrid(1);
  grid->Build();
  auto* block = dynamic_cast<TReportSeriesChartBlock*>(grid->BlockList()->GetBlock(0));
  ASSERT_NE(block, nullptr);
  // The header comes from the table and needs no agent, so the block still names its item while
  // the chart is hidden.
  EXPECT_EQ(block->HeaderText(), Q("GDP"));
  EXPECT_EQ(block->Agent(), nullptr);
  EXPECT_TRUE(block->SeriesChart()->isHidden());
  EXPECT_EQ(block->Caption(), Q("Inactive agent"));
  // An empty list hides the grid.
  grid->OnBuildBlockList = nullptr;
  grid->Build();
  EXPECT_TRUE(grid->isHidden());
}

TEST_F(SeriesChartGridTest, BlocksChartTheirSeriesWithGridTitles) {
  // The series must exist before the grid is built, since the blocks' callback reads Level then.
  Level = AddSeries(DisplayTypeAbs, {10, 20, 30, 40, 50, 60, 70, 80});
  TSeriesChartGrid* grid = MakeGrid(2);
  grid->OnGetTimeSpan = [this] { return Span.get(); };
  TSeriesChartBlock* clicked = nullptr;
  grid->OnBlockClick = [&clicked](TSeriesChartBlock* ABlock, QObject*) { clicked = ABlock; };
  grid->Build();
  TSeriesChartBlock* block = grid->BlockList()->GetBlock(1);
  ASSERT_FALSE(block->SeriesChart()->isHidden());
  // The title is put together from three tables: series type 2 is Volume, display type 0 Absolute
  // and CSA type 0 Unadjusted. A chart in the item window showed just "Absolute".
  EXPECT_EQ(block->SeriesChart()->ChartSeries().front()->Title, Q("Volume,Absolute,Unadjusted"));
  EXPECT_EQ(block->SeriesChart()->ChartSeries().front()->Count(), 8);
  // The click lands in the corner of the chart, outside the plot, and must still arrive at the
  // grid as a click on the block around it.
  QTest::mouseClick(block->SeriesChart()->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(clicked, block);
}

// ---- pictures for a person to look at ----

class SeriesChartScreenshotTest : public SeriesChartGridTest {};

// Every kind of chart draws its series in their colours inside the plot; with PEMLA_SCREENSHOT_DIR
// set the pictures are kept there for a person to look at.
TEST_F(SeriesChartScreenshotTest, RendersEveryKindOfChartInItsColours) {
  // Without the variable no file is written, but the pictures are still rendered and their colours
  // checked.
  const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR");
  if (!folder.isEmpty()) QDir().mkpath(folder);
  TFakeTimeDataHost host(Axis.get());
  host.FExAnteBegDates = {EncodeDate(2001, 1, 1)};
  TSeriesPackageList packages(&host);
  TSeriesPackage* package = packages.AddPackage();
  Span->SetSpan(1998, 2002);
  Axis->SetTotalSpan(EncodeDate(1995, 1, 1), EncodeDate(2010, 12, 31));
  // The span is set once more because 1998 lay before the start of the axis, 2000, until the line
  // above moved that start to 1995.
  Span->SetSpan(1998, 2002);
  std::vector<double> levels;
  std::vector<double> rates;
  // Five years of quarters make 20 values. The levels lack indexes 6 and 7 and the rates index 11,
  // so the pictures also show a gap in a line and a missing bar.
  for (int i = 0; i < 20; ++i) {
    levels.push_back(i == 6 || i == 7 ? NA : 1000 + 40 * i + 25 * std::sin(i));
    rates.push_back(i == 11 ? NA : 1.5 * std::sin(i / 2.0) + 0.8);
  }
  const auto series = [&](int ADisplayType, const std::vector<double>& AValues) {
    TSeries* s = package->AddSeries(new TSeries(package, Q("7"), QString(), SeriesTypeVolume,
                                                ADisplayType, FrequencyQuarter, 2000, 0, 0, 0));
    // Cells are counted from the start of the axis, now 1995, while the values start in 1998,
    // twelve quarters later. Without this offset they would be stored outside the visible span.
    const int beg = Span->BegIndex(FrequencyQuarter);
    for (std::size_t i = 0; i < AValues.size(); ++i) {
      TSeriesCell cell = s->Cells(beg + int(i));
      if (std::isnan(AValues[i]))
        cell.Invalidate();
      else
        cell.SetScaledValue(AValues[i]);
    }
    return s;
  };
  TSeries* level = series(DisplayTypeAbs, levels);
  TSeries* rate = series(DisplayTypeRate, rates);
  TSeries* yearly = series(DisplayTypeRateYear, rates);
  std::vector<double> indices;
  std::vector<double> diffs;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    indices.push_back(std::isnan(levels[i]) ? NA : levels[i] / 1000);
    // A difference needs both neighbours. The first value has none before it, and the gap at 6 and
    // 7 also takes away the difference at 8.
    diffs.push_back(i == 0 || std::isnan(levels[i]) || std::isnan(levels[i - 1])
                        ? NA
                        : levels[i] - levels[i - 1]);
  }
  TSeries* index = series(DisplayTypeIndex, indices);
  TSeries* diff = series(DisplayTypeDiff, diffs);
  // The smallest block a link chart can ask for its settings. Type picks both the chart kind and
  // its caption, so it has to stay between 0 and 3.
  struct TBlock : public TObject, public IChartSeriesBlock {
    TBlock(int AType, int AIndex) : Type(AType), Index(AIndex) {}
    int ChartType() const override { return Type; }
    QString ChartCaption() const override {
      return QStringList{Q("Line"), Q("Bar"), Q("Point"), Q("Area")}.at(Type);
    }
    bool ChartLeftAxis() const override { return true; }
    int ChartBlockIndex() const override { return Index; }
    int Type;
    int Index;
  };
  // Pixels of a colour (give or take the smoothing of edges) in a chart's plot, as the host shows
  // it.
  const auto pixelsOf = [](const QImage& AImage, const QWidget* AHost, const TSeriesChart* AChart,
                           const QColor& AColour) {
    // The picture is in device pixels and the geometry in logical ones, so position and size are
    // scaled by this ratio. On a high-resolution screen the search would otherwise cover the wrong
    // part.
    const qreal ratio = AImage.devicePixelRatio();
    const QRectF plot = AChart->Geometry().Plot();
    const QPoint origin = AChart->viewport()->mapTo(AHost, plot.topLeft().toPoint());
    // Cutting the area to the picture keeps the pixel reads below inside its bounds.
    const QRect area =
        QRect(origin * ratio, plot.size().toSize() * ratio).intersected(AImage.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor pixel = AImage.pixelColor(x, y);
        // The three channel differences are added up and must stay below 30. A pixel off by 10, 10
        // and 5 still counts, one off by 10 in each channel does not.
        if (std::abs(pixel.red() - AColour.red()) + std::abs(pixel.green() - AColour.green()) +
                std::abs(pixel.blue() - AColour.blue()) <
            30)
          ++count;
      }
    return count;
  };
  // Each chart series with values shows in its colour; the picture is kept on request.
  const auto save = [&](QWidget* AWidget, const char* AName,
                        std::vector<const TSeriesChart*> ACharts) -> QImage {
    // Pending layout and paint work is finished first, so that the picture shows the current
    // state.
    QApplication::processEvents();
    const QImage image = AWidget->grab().toImage();
    if (!folder.isEmpty()) image.save(folder + QLatin1Char('/') + QLatin1String(AName));
    // With an empty list the picture is just taken, which the zoom rectangle uses because it is
    // checked by its own colour.
    for (const TSeriesChart* chart : ACharts) {
      EXPECT_FALSE(chart->ChartSeries().empty()) << AName;
      for (const auto& series : chart->ChartSeries())
        EXPECT_GT(pixelsOf(image, AWidget, chart, series->Color), 5)
            << AName << ": " << series->Title.toStdString();
    }
    return image;
  };
  {
    TItemSeriesChart* chart = MakeChart({level, rate, yearly}, {800, 500});
    save(Host.get(), "chart-item-line-bars.png", {chart});
    // The grey rectangle while the left button is down, then the zoomed view.
    const QRectF plot = chart->Geometry().Plot();
    const QPointF from(chart->Geometry().IndexToX(7.5), plot.top() + plot.height() * 0.15);
    const QPointF to(chart->Geometry().IndexToX(15.5), plot.bottom() - plot.height() * 0.1);
    Mouse(chart, QEvent::MouseButtonPress, from);
    Mouse(chart, QEvent::MouseMove, to);
    const QImage band = save(Host.get(), "chart-item-zoom-rectangle.png", {});
    // The rectangle exists between press and release, so its picture is taken before the button
    // goes up.
    EXPECT_GT(pixelsOf(band, Host.get(), chart, QColor(128, 128, 128)), 40)
        << "the grey zoom rectangle";
    Mouse(chart, QEvent::MouseButtonRelease, to);
    EXPECT_TRUE(chart->Zoomed());
    save(Host.get(), "chart-item-zoomed.png", {chart});
    // The chart shows series of the local package list, so the host goes before that list does.
    // The next block makes a fresh one.
    Host.reset();
  }
  {
    Host = std::make_unique<TChartHost>(Item);
    // The four display types use axes 1, 2, 4 and 3 in this order, so both sides of the plot are
    // split between two axes.
    const TSeriesChart* chart = MakeChart({level, index, rate, diff}, {800, 500});
    save(Host.get(), "chart-item-four-axes.png", {chart});
    Host.reset();
  }
  // One chart for each of the four kinds, all drawn from the same level series; the tag given
  // along with the series decides the kind.
  for (int type = 0; type < 4; ++type) {
    TChartHost host2(nullptr);
    auto* chart = MakeSeriesChart<TLinkSeriesChart>(&host2, nullptr, &host2);
    host2.layout()->addWidget(chart);
    auto block = std::make_unique<TBlock>(type, 2);
    chart->OnGetTimeSpan = [this] { return Span.get(); };
    TBlock* tag = block.get();
    chart->OnCompileDataSeries = [level, tag](TSeriesChart*, TTaggedSeriesList* AList) {
      AList->AddTaggedSeries(level, tag);
    };
    host2.resize(700, 400);
    host2.show();
    chart->Build();
    // The names follow the numbering of the chart types: line, bar, point, area.
    const char* names[4] = {"chart-line.png", "chart-bar.png", "chart-point.png", "chart-area.png"};
    save(&host2, names[type], {chart});
  }
  Level = level;
  TSeriesChartGrid* grid = MakeGrid(5, {900, 600});
  grid->OnGetTimeSpan = [this] { return Span.get(); };
  // Five blocks in three columns fill two rows, so with two visible rows the whole grid is in the
  // picture.
  grid->SetColCount(3);
  grid->SetVisibleRowCount(2);
  grid->Build();
  std::vector<const TSeriesChart*> blocks;
  // A block that is not visible would not be in the picture, and the colour check would fail for
  // it.
  for (int i = 0; i < grid->BlockList()->Count(); ++i)
    if (grid->BlockList()->GetBlock(i)->isVisible())
      blocks.push_back(grid->BlockList()->GetBlock(i)->SeriesChart());
  EXPECT_FALSE(blocks.empty());
  save(Window.get(), "chart-grid.png", blocks);
  // As with the hosts above, the charts must be gone before the local package list is destroyed;
  // TearDown would be too late.
  Window.reset();
}

} // namespace
