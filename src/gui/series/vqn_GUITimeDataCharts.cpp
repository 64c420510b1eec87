/*
 * Draws time series as line, bar, point and area charts and lets the user zoom, pan and change
 * values with the mouse. Build copies the cell values into chart series and plans the four
 * vertical axes; Render turns plan and points into Qt Charts series and into the pixel geometry
 * that the painted layers, hit testing and dragging read. The mouse changes the chart's own
 * points, AcceptChartChanges writes them back to the data and sends a message, and a new Build
 * drops them. The pointers to the hovered and pressed chart series point into the list that Build
 * clears. The derived charts at the end supply their own colours, axis choice, bands and time
 * shift to the methods Build calls.
 */
#include "gui/series/vqn_GUITimeDataCharts.h"

#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "gui/series/vqn_GUITimeDataCharts_Shared.h"
#include "gui/series/vqn_GUITimeDataTables.h"
#include "gui/support/vqn_GUIClasses.h"

using namespace GUITimeDataChartsParts;

namespace {

// The slot names here and in the next line are looked up by HostSlot in the owner window, so they
// must match the slots' names exactly.
const QString SlotZoomAbsoluteValues = QStringLiteral("TimeData Chart Zoom Absolute Values");
const QString SlotKeepSuperPeriodConstant = QStringLiteral("TimeData Keep Super Period Constant");
constexpr int ChartMargin = 10;
// Pixels kept free at both ends of a band, so that the lines of neighbouring bands do not touch.
// BandTop and BandBottom take it off, and PaintAxes adds it back to draw the axis line over the
// whole band.
constexpr int AxisOffset = 5;

bool Finite(double AValue) {
  return std::isfinite(AValue);
}

int Sign(double AValue) {
  return AValue > 0 ? 1 : (AValue < 0 ? -1 : 0);
}

// The agent whose time data holds a series.
TAgent* SeriesOwnerAgent(const TSeries* ASeries) {
  // Climbs from the series through its package and package list to the time data. A missing link
  // gives null, so a null series may be passed, as AcceptChartChanges does before it checks its
  // pressed series.
  if (!ASeries || !ASeries->SeriesPackage()) return nullptr;
  const TSeriesPackageList* list = ASeries->SeriesPackage()->SeriesPackageList();
  const auto* timeData = list ? dynamic_cast<const TTimeData*>(list->TimeData()) : nullptr;
  return timeData ? timeData->Agent() : nullptr;
}

} // namespace

// ---- chart plan ----

QColor DisplayTypeColor(int ADisplayType) {
  switch (ADisplayType) {
  case DisplayTypeAbs:
    return QColor(0, 128, 128);
  case DisplayTypeIndex:
    return QColor(255, 0, 0);
  case DisplayTypeRate:
    return QColor(166, 202, 240);
  case DisplayTypeRateAnn:
    return QColor(128, 128, 128);
  case DisplayTypeRateYear:
    return QColor(192, 220, 192);
  case DisplayTypeDiff:
    return QColor(255, 255, 0);
  case DisplayTypeDiffYear:
    return QColor(128, 128, 0);
  default:
    return QColor(0, 0, 0);
  }
}

// The double modulo keeps negative numbers within the table: for -2, C++ gives -2 % 7 = -2, and
// (-2 + 7) % 7 = 5. Index -1 has a grey of its own, and from index 7 on the colours repeat.
QColor SeriesIndexColor(int AIndex) {
  if (AIndex == -1) return QColor(128, 128, 128);
  static const QColor colors[7] = {QColor(255, 0, 0),    QColor(0, 255, 0),   QColor(255, 255, 0),
                                   QColor(0, 0, 255),    QColor(255, 0, 255), QColor(192, 220, 192),
                                   QColor(166, 202, 240)};
  return colors[((AIndex % 7) + 7) % 7];
}

QColor LinkSeriesIndexColor(int AIndex) {
  if (AIndex == -1) return QColor(128, 128, 128);
  static const QColor colors[7] = {QColor(0, 0, 0),      QColor(255, 0, 0),   QColor(0, 0, 255),
                                   QColor(0, 255, 0),    QColor(255, 0, 255), QColor(192, 220, 192),
                                   QColor(166, 202, 240)};
  return colors[((AIndex % 7) + 7) % 7];
}

// Absolute values and indexes become lines, the other display types bars. CreateChartSeries
// follows this choice, and with it AddRefDataSeries, which shows a baseline in different ways for
// bars and lines.
TChartSeriesKind DisplayTypeChartKind(int ADisplayType) {
  return ADisplayType == DisplayTypeAbs || ADisplayType == DisplayTypeIndex ? TChartSeriesKind::Line
                                                                            : TChartSeriesKind::Bar;
}

// The result counts from 1, while the plan's axis array counts from 0, so users of the number
// subtract 1. In the base chart axes 1 and 2 stand on the left and 3 and 4 on the right.
int DisplayTypeVertAxis(int ADisplayType) {
  switch (ADisplayType) {
  case DisplayTypeAbs:
    return 1;
  case DisplayTypeIndex:
  case DisplayTypeAdjFactor:
    return 2;
  case DisplayTypeDiff:
  case DisplayTypeDiffYear:
    return 3;
  default:
    return 4;
  }
}

// Divides the plot height into percentages counted from the top. Three axes give 0 to 33, 33 to 67
// and 67 to 100: the end of one band and the start of the next round the same fraction, so no gap
// or overlap appears. A count of zero gives no bands.
std::vector<TAxisBand> SplitAxisBands(int ACount) {
  std::vector<TAxisBand> bands;
  for (int k = 0; k < ACount; ++k)
    bands.push_back(
        {int(std::lround(100.0 * k / ACount)), int(std::lround(100.0 * (k + 1) / ACount))});
  return bands;
}

// Extends a range that lies on one side of zero until it reaches zero: 3 to 8 becomes 0 to 8, and
// -8 to -3 becomes -8 to 0. A range such as -2 to 5 or 0 to 5 has ends of different sign, already
// holds zero and is returned as it is.
TAxisRange PinAxisToZero(TAxisRange ARange) {
  if (Sign(ARange.Min) != Sign(ARange.Max)) return ARange;
  if (ARange.Min >= 0)
    ARange.Min = 0;
  else
    ARange.Max = 0;
  return ARange;
}

// Finds round axis steps by trying 1, 2, 2.5, 5 and 10 times a power of ten until the ticks inside
// the range fit. For 0 to 97 with at most 5 ticks the rough step is 24.25 and the magnitude 10;
// step 10 would need 10 ticks, step 20 needs 5, so the result is 0, 20, 40, 60, 80. An empty or
// non-finite range gives no ticks.
std::vector<double> NiceTicks(double AMin, double AMax, int AMaxTicks) {
  std::vector<double> ticks;
  if (!(AMax > AMin) || AMaxTicks < 1 || !Finite(AMin) || !Finite(AMax)) return ticks;
  const double rough = (AMax - AMin) / std::max(1, AMaxTicks - 1);
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  double step = magnitude;
  for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    step = factor * magnitude;
    if (std::floor(AMax / step) - std::ceil(AMin / step) + 1 <= AMaxTicks) break;
  }
  // The slack of a billionth of a step keeps a tick at either end of the range that rounding has
  // pushed just outside. Values that close to zero are set to exactly 0, so that no tiny remainder
  // is labelled.
  for (double k = std::ceil(AMin / step - 1e-9); k * step <= AMax + step * 1e-9; k += 1) {
    const double value = k * step;
    ticks.push_back(std::fabs(value) < step * 1e-9 ? 0.0 : value);
  }
  return ticks;
}

// Returns the stretches of points between gaps, with both ends included. The flags false, false,
// true, false give the runs 0 to 1 and 3 to 3. The loop goes one step past the end and treats that
// place as null, which closes a run that reaches the last point.
std::vector<TPointRun> NonNullRuns(const std::vector<bool>& ANull) {
  std::vector<TPointRun> runs;
  int first = -1;
  for (int i = 0; i <= int(ANull.size()); ++i) {
    const bool null = i == int(ANull.size()) || ANull[i];
    if (!null && first < 0) first = i;
    if (null && first >= 0) {
      runs.push_back({first, i - 1});
      first = -1;
    }
  }
  return runs;
}

// Places a bar within its period's group, which is about 0.7 of a step wide and centred on the
// point. With a step of 100, two bars and a point at x = 200, a bar is 35 wide; the first starts
// at 200 - 35 = 165 and the second at 200. The width can round to 0, which callers raise to one
// pixel.
TBarPlacement PlaceBar(double AX, double AStep, int AVertIndex, int AVertCount) {
  const int count = std::max(1, AVertCount);
  const int width = int(std::lround(0.7 * AStep / count));
  return {int(std::lround(AX + (AVertIndex - count / 2.0) * width)), width};
}

// Computes the total of two neighbouring periods, which dragging can then keep constant. The order
// of the values matters for rates: AFirst must be the earlier period. Year rates are not handled
// here and give no value; StartDragging sends them to ComputeYearOnYearSuperPeriod.
std::optional<double> PairSuperPeriodValue(int ADisplayType, double AFirst, double ASecond,
                                           int AFrequencyFactor) {
  double result = 0;
  switch (ADisplayType) {
  case DisplayTypeAbs:
  case DisplayTypeIndex:
  case DisplayTypeDiff:
  case DisplayTypeDiffYear:
    result = AFirst + ASecond;
    break;
  case DisplayTypeRate:
  case DisplayTypeRateAnn: {
    double f = AFirst / 100;
    double g = ASecond / 100;
    if (ADisplayType == DisplayTypeRateAnn) {
      // Brings an annual rate down to the rate of one period: 1 + f is the factor for a year, and
      // its AFrequencyFactor-th root the factor for a single period.
      f = std::pow(1 + f, 1.0 / AFrequencyFactor) - 1;
      g = std::pow(1 + g, 1.0 / AFrequencyFactor) - 1;
    }
    // Takes the level before the pair as 1 and adds the two levels that follow. Rates of 10 and 20
    // per cent give levels of 1.1 and 1.1 * 1.2 = 1.32, so the total is 2.42.
    result = (1 + f) + (1 + f) * (1 + g);
    break;
  }
  default:
    return std::nullopt;
  }
  if (!Finite(result)) return std::nullopt;
  return result;
}

// Solves the total for the other period of the pair once one value has been dragged. For absolute
// values, indexes and differences it is a subtraction: a total of 12 and a new value of 5 leave 7.
std::optional<double> PartnerValueKeepingSuperPeriod(const TPartnerInput& AInput) {
  const double s = AInput.SuperPeriod;
  const double y = AInput.Value;
  const int ff = AInput.FrequencyFactor;
  double result = 0;
  switch (AInput.DisplayType) {
  case DisplayTypeAbs:
  case DisplayTypeIndex:
  case DisplayTypeDiff:
  case DisplayTypeDiffYear:
    result = s - y;
    break;
  // The total is s = (1 + f) * (2 + g), f being the earlier rate as a fraction, so the answer
  // depends on which of the two was dragged. With s = 2.42 and the later rate at 20, the earlier
  // one is 2.42 / 2.2 - 1 = 0.1, so 10; with the earlier one at 10, the later is 2.42 / 1.1 - 2 =
  // 0.2, so 20.
  case DisplayTypeRate:
    result =
        AInput.PressedIsEarlier ? (s / (y / 100 + 1) - 2) * 100 : (s / (y / 100 + 2) - 1) * 100;
    break;
  case DisplayTypeRateAnn: {
    // r is the growth factor of one period. The result is found as such a factor too and raised to
    // the power ff to become an annual rate again.
    const double r = std::pow(y / 100 + 1, 1.0 / ff);
    result = AInput.PressedIsEarlier ? (std::pow(s / r - 1, ff) - 1) * 100
                                     : (std::pow(s / (1 + r), ff) - 1) * 100;
    break;
  }
  // Turns the rate into a level through the value one year earlier, takes that from the total and
  // turns the rest back into a rate. With a total of 100, a base of 50 and a rate of 10, the level
  // is 55 and 45 remain; over a partner base of 40 that is a rate of 12.5.
  case DisplayTypeRateYear: {
    const double total = AInput.DoubleTotal ? 2 * s : s;
    const double level = total - (y / 100 + 1) * AInput.BaseValue;
    result = (level / AInput.PartnerBaseValue - 1) * 100;
    break;
  }
  default:
    return std::nullopt;
  }
  // A zero divisor or a negative number under a fractional power gives no finite number. The
  // caller then leaves the partner as it is.
  if (!Finite(result)) return std::nullopt;
  return result;
}

// ---- chart series ----

void TVQNChartSeries::SetChartSeriesData(TSeries* ASeries, TObject* ATag) {
  FSeries = ASeries;
  FSeriesTag = ATag;
  FTag = ASeries ? ASeries->Index() : -1;
}

void TVQNChartSeries::AddPoint(double AValue, const QString& ALabel, const QColor& AColor) {
  Points.push_back({AValue, false, AColor, ALabel});
}

void TVQNChartSeries::AddNull(const QString& ALabel) {
  Points.push_back({0, true, Color, ALabel});
}

// The index must lie within the points, since at() raises otherwise. Clearing Null matters as
// well: a point that gets a value stops being a gap, for drawing and for AcceptChartChanges.
void TVQNChartSeries::SetValue(int AIndex, double AValue) {
  TChartPoint& point = Points.at(AIndex);
  point.Value = AValue;
  point.Null = false;
}

TSeries* GetChartDataSeries(const TVQNChartSeries* AChartSeries) {
  return AChartSeries ? AChartSeries->Series() : nullptr;
}

TObject* GetChartSeriesTag(const TVQNChartSeries* AChartSeries) {
  return AChartSeries ? AChartSeries->SeriesTag() : nullptr;
}

// ---- planning ----

namespace {

// The axes of one side share the height among themselves, whatever stands on the other side. Two
// visible axes on the left get half the height each, while a single one on the right has the full
// height.
void ArrangeSides(TSeriesChartPlan& APlan) {
  for (bool right : {false, true}) {
    std::vector<int> axes;
    for (int a = 0; a < 4; ++a)
      if (APlan.Axes[a].Visible && APlan.Axes[a].Right == right) axes.push_back(a);
    const std::vector<TAxisBand> bands = SplitAxisBands(int(axes.size()));
    for (std::size_t k = 0; k < axes.size(); ++k)
      APlan.Axes[axes[k]].Band = bands[k];
  }
}

} // namespace

// Works out which axes are needed, their ranges and the places of the bars, without knowing any
// pixel sizes. It also writes into the bar series it is given: their index within the axis in the
// first loop, and the number of bars in a second one, as that number is final only after the first
// has ended.
TSeriesChartPlan PlanSeriesChart(const std::vector<TVQNChartSeries*>& ASeries,
                                 const TChartPlanInput& AInput) {
  TSeriesChartPlan plan;
  plan.PointCount = AInput.PointCount;
  struct TSpread {
    bool Any{false};
    double Min{0};
    double Max{0};
    void Take(double AValue) {
      if (!Finite(AValue)) return;
      Min = Any ? std::min(Min, AValue) : AValue;
      Max = Any ? std::max(Max, AValue) : AValue;
      Any = true;
    }
  } spreads[4];
  // Stacked sums per axis, stack group and point: positive and negative parts apart.
  std::map<std::tuple<int, int, int>, std::pair<double, double>> stacks;
  std::map<std::pair<int, int>, int> barCounts;
  for (TVQNChartSeries* series : ASeries) {
    const int a = std::clamp(series->VertAxis, 1, 4) - 1;
    plan.Axes[a].Visible = true;
    const bool bar = series->Kind() == TChartSeriesKind::Bar;
    if (bar) {
      auto* bars = static_cast<TVQNBarSeries*>(series);
      int& count = barCounts[{a, 0}];
      bars->SetVertIndex(count++);
      // Bars grow from zero, so zero has to be part of their axis range even when the values lie
      // far from it.
      spreads[a].Take(0);
    }
    for (int i = 0; i < series->Count(); ++i) {
      if (series->IsNull(i)) continue;
      const double value = series->Value(i);
      if (series->Stacked) {
        // Follows the running sums at one point, with positive and negative bars apart. The values
        // 3, 2 and -4 give sums of 3, 5 and -4, and the range takes in both ends. PaintBars stacks
        // in the same way, so what it draws fits the range found here.
        auto& sums = stacks[{a, series->StackGroup, i}];
        // Areas keep one running sum even below zero. A baseline band with a lower line at -5 and
        // a thickness of 3 has to end at -2; with separate sums the two would never be added.
        if (value >= 0 || series->Kind() == TChartSeriesKind::Area)
          sums.first += value;
        else
          sums.second += value;
        spreads[a].Take(sums.first);
        spreads[a].Take(sums.second);
      } else {
        spreads[a].Take(value);
      }
    }
  }
  for (TVQNChartSeries* series : ASeries)
    if (series->Kind() == TChartSeriesKind::Bar) {
      const int a = std::clamp(series->VertAxis, 1, 4) - 1;
      static_cast<TVQNBarSeries*>(series)->SetVertCount(barCounts[{a, 0}]);
    }
  for (int a = 0; a < 4; ++a) {
    TChartAxisPlan& axis = plan.Axes[a];
    axis.Right = AInput.Axes[a].Right;
    if (!axis.Visible) continue;
    TAxisRange range{0, 1};
    if (spreads[a].Any) range = {spreads[a].Min, spreads[a].Max};
    // A zero-based axis is pinned in any case. For the others the zoom setting decides: set to
    // false it pins them as well, while true or no setting leaves the range at the values
    // themselves.
    const bool pin =
        AInput.Axes[a].ZeroBased || (AInput.ZoomAbsoluteValues && !*AInput.ZoomAbsoluteValues);
    if (pin) range = PinAxisToZero(range);
    // A range without extent cannot be mapped to pixels, so it is widened. Unpinned values that
    // are all 50 get 45 to 55, and all zeros get -1 to 1. A pinned axis is still flat here only if
    // its values are all zero, and it becomes 0 to 1.
    if (!(range.Max > range.Min)) {
      const double pad = range.Min == 0 ? 1 : std::fabs(range.Min) / 10;
      if (pin && range.Min >= 0)
        range.Max = range.Min + pad;
      else if (pin)
        range.Min = range.Max - pad;
      else
        range = {range.Min - pad, range.Max + pad};
    }
    axis.Range = range;
    axis.ZeroLine = AInput.Axes[a].ZeroBased;
  }
  ArrangeSides(plan);
  // The border lies halfway between two points: with 8 periods that are not estimated, at indexes
  // 0 to 7, shading starts at 7.5. This takes the estimated periods to be the last ones.
  if (AInput.EstimatedCount > 0) plan.EstimatedFrom = AInput.NotEstimatedCount - 0.5;
  return plan;
}

// Fixes how point indexes map to pixels. With a plot 340 wide and 3 points there are 2 gaps: the
// rough step is 340 / 3.4 = 100, the free edge 70 and the final step (340 - 140) / 2 = 100, so the
// points stand 70, 170 and 270 pixels from the left. Without points the divisor is still 1.
TChartGeometry::TChartGeometry(const QRectF& APlot, int APointCount,
                               const std::optional<TIndexWindow>& AWindow)
    : FPlot(APlot), FPointCount(APointCount) {
  // The bottom axis keeps round(0.7 step) pixels free at both ends, step being its own result.
  const double width = std::max(1.0, APlot.width());
  const int gaps = std::max(1, APointCount - 1);
  const double rough = width / (gaps + 1.4);
  FOffset = int(std::lround(0.7 * rough));
  FStep = std::max(1e-6, (width - 2.0 * FOffset) / gaps);
  FOrigin = APlot.left() + FOffset;
  // A zoom or pan window replaces the full view: its first index falls on the left edge and its
  // last on the right, without free ends. An empty or non-finite window is ignored, which leaves
  // the full view in place.
  if (AWindow && AWindow->Last > AWindow->First && Finite(AWindow->First) &&
      Finite(AWindow->Last)) {
    FStep = std::max(1e-6, width / (AWindow->Last - AWindow->First));
    FOrigin = APlot.left() - AWindow->First * FStep;
  }
}

double TChartGeometry::IndexToX(double AIndex) const {
  return FOrigin + AIndex * FStep;
}

double TChartGeometry::XToIndex(double AX) const {
  return (AX - FOrigin) / FStep;
}

// Gives the nearest point and holds it between the first and the last one. Without points the
// answer is still 0, and a series may be shorter than the chart, so callers have to compare it
// with the series' own count.
int TChartGeometry::XToPointIndex(double AX) const {
  const int index = int(std::lround(XToIndex(AX)));
  return std::clamp(index, 0, std::max(0, FPointCount - 1));
}

// Band positions are percentages of the plot height counted from the top, so Start is the upper
// edge and End the lower one.
double TChartGeometry::BandTop(const TChartAxisPlan& AAxis) const {
  return FPlot.top() + FPlot.height() * AAxis.Band.Start / 100.0 + AxisOffset;
}

double TChartGeometry::BandBottom(const TChartAxisPlan& AAxis) const {
  return FPlot.top() + FPlot.height() * AAxis.Band.End / 100.0 - AxisOffset;
}

// Maps linearly within the axis' band, larger values higher up. With a range of 0 to 100 and a
// band from y = 10 to y = 210, the value 25 lies at 210 - 0.25 * 200 = 160. A value outside the
// range lands outside the band; painting limits it by clipping.
double TChartGeometry::ValueToY(const TChartAxisPlan& AAxis, double AValue) const {
  const double span = AAxis.Range.Max - AAxis.Range.Min;
  const double top = BandTop(AAxis);
  const double bottom = BandBottom(AAxis);
  if (span <= 0) return bottom;
  return bottom - (AValue - AAxis.Range.Min) / span * (bottom - top);
}

// The reverse of ValueToY. A y outside the band is not held at its edge but gives a value beyond
// the range, which zooming and dragging rely on. A band without height gives the minimum.
double TChartGeometry::YToValue(const TChartAxisPlan& AAxis, double AY) const {
  const double top = BandTop(AAxis);
  const double bottom = BandBottom(AAxis);
  if (bottom <= top) return AAxis.Range.Min;
  return AAxis.Range.Min + (bottom - AY) / (bottom - top) * (AAxis.Range.Max - AAxis.Range.Min);
}

// Makes the rectangle the new view: its sides become the index window, its bottom and top the
// range of the axes. The visible axes change together, also those whose band the rectangle does
// not touch, since YToValue extends past a band. The bands themselves stay as they are.
TSeriesChartPlan ZoomPlanToRect(const TSeriesChartPlan& APlan, const TChartGeometry& AGeometry,
                                const QRectF& ARect) {
  TSeriesChartPlan result = APlan;
  const QRectF rect = ARect.normalized();
  if (rect.width() <= 0 || rect.height() <= 0) return result;
  result.Window = TIndexWindow{AGeometry.XToIndex(rect.left()), AGeometry.XToIndex(rect.right())};
  for (TChartAxisPlan& axis : result.Axes)
    if (axis.Visible)
      axis.Range = {AGeometry.YToValue(axis, rect.bottom()), AGeometry.YToValue(axis, rect.top())};
  return result;
}

// Moves the view so that the content follows the pointer. With a step of 50 pixels, a move of 100
// to the right shifts the window by 2 periods, from 0 to 10 to -2 to 8. Window width and range
// sizes do not change, so the scale is kept.
TSeriesChartPlan PanPlan(const TSeriesChartPlan& APlan, const TChartGeometry& AGeometry,
                         const QPointF& ADelta) {
  TSeriesChartPlan result = APlan;
  const TIndexWindow window = AGeometry.Window();
  const double shift = ADelta.x() / AGeometry.Step();
  result.Window = TIndexWindow{window.First - shift, window.Last - shift};
  for (TChartAxisPlan& axis : result.Axes) {
    const double height = AGeometry.BandBottom(axis) - AGeometry.BandTop(axis);
    if (!axis.Visible || height <= 0) continue;
    // Content moving down shows the values that were above.
    const double values = ADelta.y() / height * (axis.Range.Max - axis.Range.Min);
    axis.Range.Min += values;
    axis.Range.Max += values;
  }
  return result;
}

// ---- painted layers ----

// What Qt Charts cannot show: the estimated region (back layer), and the banded vertical axes,
// zero lines and bars with their own placement and per-point colours (front layer).
class TSeriesChartOverlay : public QGraphicsItem {
public:
  TSeriesChartOverlay(TSeriesChart* AChart, bool AFront, QGraphicsItem* AParent)
      : QGraphicsItem(AParent), FChart(AChart), FFront(AFront) {
    setAcceptedMouseButtons(Qt::NoButton);
  }
  QRectF boundingRect() const override {
    // Covers the viewport and not just the plot, because axis labels, time labels and the legend
    // lie outside the plot.
    return QRectF(QPointF(0, 0), QSizeF(FChart->viewport()->size()));
  }
  void paint(QPainter* APainter, const QStyleOptionGraphicsItem*, QWidget*) override {
    if (FFront)
      PaintFront(APainter);
    else
      PaintBack(APainter);
  }
  void Changed() {
    // The bounding rectangle follows the viewport's size, and Qt requires this call when an item's
    // bounds change, as the scene would otherwise keep working with the old ones.
    prepareGeometryChange();
    update();
  }

private:
  void PaintBack(QPainter* APainter) const {
    const TSeriesChartPlan& plan = FChart->Plan();
    const TChartGeometry& geometry = FChart->Geometry();
    if (!plan.EstimatedFrom) return;
    const QRectF plot = geometry.Plot();
    // When the view is zoomed the border may lie left of the plot, and the shading then starts at
    // the plot's edge. If it lies to the right, nothing is shaded.
    const double x = std::max(plot.left(), geometry.IndexToX(*plan.EstimatedFrom));
    if (x > plot.right()) return;
    const QColor shade(204, 230, 230);
    APainter->fillRect(QRectF(QPointF(x, plot.top() + 1), QPointF(plot.right(), plot.bottom())),
                       shade);
  }

  // The order of the calls is the order of painting: bars cover the zero lines, and axes and value
  // labels come on top. PaintBars and PaintValueLabels set a clip to the plot and switch it off at
  // their end; PaintAxes and PaintLegend need that, because they draw outside the plot.
  void PaintFront(QPainter* APainter) const {
    const TSeriesChartPlan& plan = FChart->Plan();
    const TChartGeometry& geometry = FChart->Geometry();
    const QRectF plot = geometry.Plot();
    APainter->save();
    APainter->setPen(QPen(Qt::gray, 1));
    // Zoomed or panned, a zero line may lie beyond the plot.
    APainter->setClipRect(plot);
    for (const TChartAxisPlan& axis : plan.Axes)
      if (axis.Visible && axis.ZeroLine) {
        // Half a pixel puts the line on the centre of a pixel row. With antialiasing on, a line on
        // the border between two rows would be spread over both.
        const double y = std::round(geometry.ValueToY(axis, 0)) + 0.5;
        APainter->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      }
    PaintBars(APainter);
    PaintAxes(APainter);
    PaintValueLabels(APainter);
    PaintLegend(APainter);
    APainter->restore();
  }

  // Value labels of point series, in the display number format.
  void PaintValueLabels(QPainter* APainter) const {
    const QFontMetrics metrics(FChart->font());
    APainter->setPen(Qt::black);
    APainter->setClipRect(FChart->Geometry().Plot());
    for (const auto& series : FChart->ChartSeries()) {
      if (series->Kind() != TChartSeriesKind::Point || !series->ValueLabels) continue;
      for (int i = 0; i < series->Count(); ++i) {
        if (series->IsNull(i)) continue;
        const QPointF point = FChart->PointPosition(series.get(), i);
        const QString text = GUIFormatText().FloatToText(series->Value(i));
        // Centres the text over the point and keeps it 7 pixels above, clear of the marker, which
        // is 8 pixels wide.
        APainter->drawText(
            QPointF(point.x() - metrics.horizontalAdvance(text) / 2.0, point.y() - 7), text);
      }
    }
    APainter->setClipping(false);
  }

  // One entry per series that asks for it, centred below the time labels.
  void PaintLegend(QPainter* APainter) const {
    const QFontMetrics metrics(FChart->font());
    std::vector<const TVQNChartSeries*> entries;
    for (const auto& series : FChart->ChartSeries())
      if (series->ShowInLegend) entries.push_back(series.get());
    if (entries.empty()) return;
    const int box = metrics.height() - 4;
    int width = 0;
    const auto text = [](const TVQNChartSeries* AEntry) {
      return AEntry->LegendTitle.isEmpty() ? AEntry->Title : AEntry->LegendTitle;
    };
    for (const TVQNChartSeries* entry : entries)
      width += box + 4 + metrics.horizontalAdvance(text(entry)) + 16;
    const QRectF plot = FChart->Geometry().Plot();
    // The width sum ends with a gap of 16 pixels after the last entry. Adding 16 takes that gap
    // out again, so the visible entries are centred; a legend wider than the window starts 2
    // pixels from the left.
    double x = std::max(2.0, (FChart->viewport()->width() - width + 16) / 2.0);
    const double y = plot.bottom() + metrics.height() + 14;
    for (const TVQNChartSeries* entry : entries) {
      APainter->fillRect(QRectF(x, y + 2, box, box), entry->Color);
      APainter->setPen(entry->Color.darker(150));
      APainter->drawRect(QRectF(x, y + 2, box, box));
      APainter->setPen(Qt::black);
      APainter->drawText(QPointF(x + box + 4, y + metrics.ascent()), text(entry));
      x += box + 4 + metrics.horizontalAdvance(text(entry)) + 16;
    }
  }

  // Draws the bars itself, since their place in the group and the colour of single points come
  // from the plan and the points. The sums start anew with each painting and are built in the
  // order of the series, so a series added earlier lies nearer to zero.
  void PaintBars(QPainter* APainter) const {
    const TSeriesChartPlan& plan = FChart->Plan();
    const TChartGeometry& geometry = FChart->Geometry();
    APainter->setClipRect(geometry.Plot());
    std::map<std::tuple<int, int, int>, std::pair<double, double>> stacks;
    for (const auto& series : FChart->ChartSeries()) {
      if (series->Kind() != TChartSeriesKind::Bar) continue;
      const auto* bars = static_cast<const TVQNBarSeries*>(series.get());
      const int a = std::clamp(series->VertAxis, 1, 4) - 1;
      const TChartAxisPlan& axis = plan.Axes[a];
      for (int i = 0; i < series->Count(); ++i) {
        if (series->IsNull(i)) continue;
        const double x = geometry.IndexToX(i);
        double from = 0;
        double to = series->Value(i);
        TBarPlacement place;
        if (series->Stacked) {
          auto& sums = stacks[{a, series->StackGroup, i}];
          // base refers to the running sum itself, so the bar reaches from the old sum to the new
          // one and the next bar starts there. After a 3, a value of 2 is drawn from 3 to 5, while
          // a -4 starts at zero on the negative side.
          double& base = to >= 0 ? sums.first : sums.second;
          from = base;
          base += to;
          to = base;
          // Stacked bars share one place centred on the point, as if each were the only one. The
          // others stand side by side by the index and count that PlanSeriesChart gave them.
          place = PlaceBar(x, geometry.Step(), 0, 1);
        } else {
          place = PlaceBar(x, geometry.Step(), bars->VertIndex(), bars->VertCount());
        }
        const double y1 = geometry.ValueToY(axis, from);
        const double y2 = geometry.ValueToY(axis, to);
        // In a dense chart the width can round to zero; such a bar is still drawn one pixel wide.
        const QRectF rect(QPointF(place.Left, std::min(y1, y2)),
                          QPointF(place.Left + std::max(1, place.Width), std::max(y1, y2)));
        // The colour of the point comes before that of the series. It tells estimated from actual
        // values and marks rises and falls against the baseline.
        const QColor color =
            series->Points[i].Color.isValid() ? series->Points[i].Color : series->Color;
        APainter->fillRect(rect, color);
        if (series->HatchedBrush) APainter->fillRect(rect, QBrush(Qt::white, Qt::BDiagPattern));
        APainter->setPen(QPen(color.darker(150), 0));
        APainter->drawRect(rect);
      }
    }
    APainter->setClipping(false);
  }

  void PaintAxes(QPainter* APainter) const {
    const TSeriesChartPlan& plan = FChart->Plan();
    const TChartGeometry& geometry = FChart->Geometry();
    const QRectF plot = geometry.Plot();
    const QFontMetrics metrics(FChart->font());
    APainter->setFont(FChart->font());
    for (const TChartAxisPlan& axis : plan.Axes) {
      if (!axis.Visible) continue;
      const double x = axis.Right ? plot.right() : plot.left();
      // BandTop and BandBottom leave AxisOffset free; here it is added back, so that the axis
      // lines of neighbouring bands meet.
      const double top = geometry.BandTop(axis) - AxisOffset;
      const double bottom = geometry.BandBottom(axis) + AxisOffset;
      APainter->setPen(QPen(Qt::black, 1));
      APainter->drawLine(QPointF(x, top), QPointF(x, bottom));
      const std::vector<double> ticks = TSeriesChart::AxisTicks(axis, geometry, metrics);
      const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
      for (double tick : ticks) {
        const double y = std::round(geometry.ValueToY(axis, tick)) + 0.5;
        const QString text = TSeriesChart::TickText(tick, step);
        const int width = metrics.horizontalAdvance(text);
        APainter->drawLine(QPointF(axis.Right ? x : x - 4, y), QPointF(axis.Right ? x + 4 : x, y));
        const double textX = axis.Right ? x + 6 : x - 6 - width;
        APainter->drawText(QPointF(textX, y + metrics.ascent() / 2.0 - 1), text);
      }
    }
  }

  TSeriesChart* FChart{nullptr};
  bool FFront{false};
};

// ---- the chart ----

std::vector<double> TSeriesChart::AxisTicks(const TChartAxisPlan& AAxis,
                                            const TChartGeometry& AGeometry,
                                            const QFontMetrics& AMetrics) {
  // Allows one tick for about 1.6 text heights, so that labels do not run into each other. A band
  // of 160 pixels and a text height of 16 gives 160 / 25.6, cut to 6, plus 1, so at most 7 ticks.
  // Even a very low band asks for two.
  const double height = AGeometry.BandBottom(AAxis) - AGeometry.BandTop(AAxis);
  const int maxTicks = std::max(2, int(height / (AMetrics.height() * 1.6)) + 1);
  return NiceTicks(AAxis.Range.Min, AAxis.Range.Max, maxTicks);
}

// Takes the number of decimals from the step and not from the value, so the labels of an axis have
// the same form. A step of 0.25 becomes 2.5 and then 25, which is whole, so two decimals are
// shown; the search ends at six.
QString TSeriesChart::TickText(double AValue, double AStep) {
  int decimals = 0;
  double scaled = std::fabs(AStep);
  while (decimals < 6 && std::fabs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, scaled)) {
    scaled *= 10;
    ++decimals;
  }
  return FormatFloatFixed(AValue, decimals, GUIFormatText().DecimalSeparator());
}

TSeriesChart::TSeriesChart(QWidget* AOwner, TSeriesChartBlock* ABlock, QWidget* AParent)
    : QChartView(AParent), FDataSeriesList(std::make_unique<TTaggedSeriesList>()),
      FClickedSuperPeriodValue(std::make_unique<TValueObject>()), FBlock(ABlock), FOwner(AOwner) {}

TSeriesChart::~TSeriesChart() = default;

// The second stage of construction. Derived charts bring their own popup items and axis sides, and
// a base class constructor cannot reach overrides. It does its work once; Build calls it if that
// has not happened yet.
void TSeriesChart::AfterConstruction() {
  if (FConstructed) return;
  FConstructed = true;
  // The view releases the chart it made for itself without freeing it.
  QChart* const own = chart();
  auto* c = new QChart();
  setChart(c);
  delete own;
  setRenderHint(QPainter::Antialiasing, true);
  setFrameShape(QFrame::NoFrame);
  // The chart's own background keeps its first size once the plot area is fixed; the view
  // paints the white instead.
  c->setBackgroundVisible(false);
  setBackgroundBrush(Qt::white);
  c->setMargins(QMargins(0, 0, 0, 0));
  c->layout()->setContentsMargins(0, 0, 0, 0);
  c->legend()->setVisible(false);
  c->legend()->setAlignment(Qt::AlignBottom);
  c->setAnimationOptions(QChart::NoAnimation);
  c->setPlotAreaBackgroundVisible(false);
  FAxisX = new QCategoryAxis(c);
  // Puts a label at its category's end value, which Render sets to the point's index. Centred
  // labels would stand between the points.
  FAxisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  FAxisX->setGridLineVisible(false);
  FAxisX->setLinePen(QPen(Qt::black, 1));
  FAxisX->setLabelsFont(font());
  c->addAxis(FAxisX, Qt::AlignBottom);
  FAxisY = new QValueAxis(c);
  // The hidden axis counts in per cent of the plot height. Values of the four visible axes are
  // converted before they reach Qt Charts.
  FAxisY->setRange(0, 100);
  FAxisY->setVisible(false);
  c->addAxis(FAxisY, Qt::AlignLeft);
  FBackLayer = new TSeriesChartOverlay(this, false, c);
  FBackLayer->setZValue(0.5);
  FFrontLayer = new TSeriesChartOverlay(this, true, c);
  // Between the axes (3) and the series (4) of Qt Charts: bars and zero lines lie under lines.
  FFrontLayer->setZValue(3.5);
  FZoomBand = new QGraphicsRectItem(c);
  FZoomBand->setPen(QPen(QColor(128, 128, 128), 1));
  FZoomBand->setBrush(Qt::NoBrush);
  FZoomBand->setZValue(100);
  FZoomBand->hide();
  FCreationHint = QStringLiteral(
      "click and drag (left button: zoom, right button: pan); right mouse button: customize chart");
  FHint = FCreationHint;
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  // The menu must exist before CreatePopupItems, which adds the entries of the derived chart to
  // it.
  FPopupMenu = new QMenu(this);
  connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
  CreatePopupItems();
  CreateHorzAxes();
  CreateVertAxes();
  FormatCustomAxes();
}

// The flags decide more than the side: IsZeroBasedAxis reads them too, so an axis moved to the
// right is also pinned to zero and gets a zero line.
void TSeriesChart::CreateVertAxes() {
  FAxisRight[0] = false;
  FAxisRight[1] = false;
  FAxisRight[2] = true;
  FAxisRight[3] = true;
}

// Repeats the split PlanSeriesChart has already made, as a step that a derived chart can replace.
// The share chart sets fixed halves here.
void TSeriesChart::ArrangeVertAxes() {
  for (bool right : {false, true}) {
    std::vector<int> axes;
    for (int a = 0; a < 4; ++a)
      if (FPlan.Axes[a].Visible && FPlan.Axes[a].Right == right) axes.push_back(a);
    const std::vector<TAxisBand> bands = SplitAxisBands(int(axes.size()));
    for (std::size_t k = 0; k < axes.size(); ++k)
      FPlan.Axes[axes[k]].Band = bands[k];
  }
}

bool TSeriesChart::IsZeroBasedAxis(int AAxis) const {
  return AAxis >= 1 && AAxis <= 4 && FAxisRight[AAxis - 1];
}

// Returns 0 when there is no data series, and Build turns a number outside 1 to 4 into axis 1.
int TSeriesChart::GetVertAxis(const TVQNChartSeries* AChartSeries) const {
  return AChartSeries && AChartSeries->Series()
             ? DisplayTypeVertAxis(AChartSeries->Series()->DisplayType())
             : 0;
}

QString TSeriesChart::TitleOfDisplayType(int ADisplayType) const {
  return RecordCaptionOf(QStringLiteral("DisplayType"), QString::number(ADisplayType));
}

// Creates the chart series without points; FillChartSeries or AddRefDataSeries adds them. A null
// series gives null, which callers have to check. A title from OnGetSeriesTitle replaces the
// caption of the display type.
std::unique_ptr<TVQNChartSeries> TSeriesChart::CreateChartSeries(TSeries* ASeries, TObject* ATag) {
  if (!ASeries) return nullptr;
  std::unique_ptr<TVQNChartSeries> result;
  if (DisplayTypeChartKind(ASeries->DisplayType()) == TChartSeriesKind::Line) {
    result = std::make_unique<TVQNLineSeries>();
    result->PenWidth = 2;
  } else {
    result = std::make_unique<TVQNBarSeries>();
  }
  result->SetChartSeriesData(ASeries, ATag);
  result->Title =
      OnGetSeriesTitle ? OnGetSeriesTitle(ASeries) : TitleOfDisplayType(ASeries->DisplayType());
  result->Color = DisplayTypeColor(ASeries->DisplayType());
  return result;
}

QColor TSeriesChart::GetSeriesColor(int AIndex) const {
  return SeriesIndexColor(AIndex);
}

QColor TSeriesChart::GetEstimatedColor(const TVQNChartSeries* AChartSeries) const {
  return AChartSeries && AChartSeries->Series()
             ? DisplayTypeColor(AChartSeries->Series()->DisplayType())
             : QColor(Qt::black);
}

QColor TSeriesChart::GetActualColor(const TVQNChartSeries* AChartSeries) const {
  return GetEstimatedColor(AChartSeries);
}

int TSeriesChart::MapTimeIndex(int ATimeIndex, const TVQNChartSeries*) const {
  return ATimeIndex;
}

bool TSeriesChart::IsVisibleSlot(TSlot* ASlot) const {
  if (!ASlot) return false;
  for (const char* section : {"TimeData Header View Chart", "TimeData Header Activate",
                              "TimeData Header Scale", "TimeData Header Calculate"})
    if (ASlot->IsSection(QLatin1String(section))) return true;
  return false;
}

TTimeSpan* TSeriesChart::ChartTimeSpan() const {
  if (OnGetTimeSpan) return OnGetTimeSpan();
  return Services().TimeAxis ? Services().TimeAxis->VisibleSpan() : nullptr;
}

// The time index of the chart's first period. Editing code adds a point's index to it to reach the
// data: with a span that begins at 40, point 3 is the cell 43. No span or a frequency outside 0 to
// 3 gives 0.
int TSeriesChart::SpanBegIndex(int AFrequency) const {
  const TTimeSpan* span = ChartTimeSpan();
  return span && AFrequency >= 0 && AFrequency <= 3 ? span->BegIndex(AFrequency) : 0;
}

// Returns null when the owner is no agent window or has no slot list. Callers then go without the
// setting, so the chart also works in a plain window.
TSlot* TSeriesChart::HostSlot(const QString& AName) const {
  auto* window = dynamic_cast<IAgentWindow*>(FOwner.data());
  TSlotList* slotList = window ? window->WorkingSlots() : nullptr;
  return slotList ? slotList->GetSlotByName(AName) : nullptr;
}

TAgent* TSeriesChart::WindowAgent() const {
  auto* window = dynamic_cast<IMessageWindow*>(FOwner.data());
  return window ? dynamic_cast<TAgent*>(window->AgentObject()) : nullptr;
}

// Copies the cells of the visible time span into points. Dragging changes these copies and not the
// data, which stay as they are until AcceptChartChanges.
void TSeriesChart::FillChartSeries(TVQNChartSeries* AChartSeries) {
  TSeries* series = AChartSeries ? AChartSeries->Series() : nullptr;
  if (!series) return;
  const QColor actual = GetActualColor(AChartSeries);
  const QColor estimated = GetEstimatedColor(AChartSeries);
  if (AChartSeries->Kind() == TChartSeriesKind::Line) AChartSeries->Color = actual;
  const TTimeSpan* span = ChartTimeSpan();
  const int frequency = series->Frequency();
  if (!span || frequency < 0 || frequency > 3) return;
  for (int i = span->BegIndex(frequency); i <= span->EndIndex(frequency); ++i) {
    // A shifted series is drawn at the periods of the span: they give the labels, and a period
    // whose shifted value lies outside the series stays a gap, so that every series keeps its
    // place.
    const TSeriesCell place = series->Cells(i);
    if (!place) continue;
    const TSeriesCell cell = series->Cells(MapTimeIndex(i, AChartSeries));
    const QString label = DateToTimeCode(frequency, true, place.Date());
    // An invalid value still adds a point, marked as a gap. Leaving it out would move the later
    // points to wrong periods, because points are matched to time by their index.
    if (!cell || cell.Invalid())
      AChartSeries->AddNull(label);
    else
      AChartSeries->AddPoint(cell.ScaledValue(), label, cell.Estimated() ? estimated : actual);
  }
}

void TSeriesChart::AddDataSeries(TSeries* ASeries, TObject* ATag) {
  std::unique_ptr<TVQNChartSeries> chartSeries = CreateChartSeries(ASeries, ATag);
  if (!chartSeries) return;
  FillChartSeries(chartSeries.get());
  FChartSeries.push_back(std::move(chartSeries));
}

// Adds a series together with its baseline. Bars are split into a common part and a difference
// stacked on it, so their points are not the data's values and they are marked as derived. For
// lines a grey band between the two is added, and the line itself keeps the real values and can be
// edited. Without a baseline it is a plain data series.
void TSeriesChart::AddRefDataSeries(TSeries* ASeries, TSeries* ARefSeries, TObject* ARefTag,
                                    TObject* ATag) {
  if (!ASeries) return;
  if (!ARefSeries) {
    AddDataSeries(ASeries, ATag);
    return;
  }
  std::unique_ptr<TVQNChartSeries> main = CreateChartSeries(ASeries, ATag);
  if (!main) return;
  const bool bars = main->Kind() == TChartSeriesKind::Bar;
  const QColor color = DisplayTypeColor(ASeries->DisplayType());
  TVQNChartSeries* m = main.get();
  TVQNChartSeries* t = nullptr;
  TVQNChartSeries* f = nullptr;
  TVQNChartSeries* lower = nullptr;
  TVQNChartSeries* upper = nullptr;
  std::vector<std::unique_ptr<TVQNChartSeries>> added;
  if (bars) {
    m->Stacked = true;
    m->StackGroup = 0;
    // The main bar shows the common part only, so none of the three is the data series' values.
    m->Derived = true;
    added.push_back(std::move(main));
    auto diffTo = CreateChartSeries(ASeries, ATag);
    diffTo->Title = QStringLiteral("Differential to Baseline Project");
    diffTo->Stacked = true;
    diffTo->Derived = true;
    t = diffTo.get();
    added.push_back(std::move(diffTo));
    auto diffFrom = CreateChartSeries(ARefSeries, ARefTag);
    diffFrom->Title = QStringLiteral("Differential from Baseline Project");
    diffFrom->Stacked = true;
    diffFrom->Derived = true;
    diffFrom->HatchedBrush = true;
    f = diffFrom.get();
    added.push_back(std::move(diffFrom));
  } else {
    // The first area is drawn as the lower line only and carries the second, whose value is the
    // thickness of the band. Both are derived, so they cannot be dragged or written back.
    for (int k = 0; k < 2; ++k) {
      auto area = std::make_unique<TVQNAreaSeries>();
      area->SetChartSeriesData(ARefSeries, nullptr);
      area->Title = QStringLiteral("Baseline Project");
      area->Stacked = true;
      area->Derived = true;
      area->Color = QColor(192, 192, 192);
      if (k == 0)
        area->DrawArea = false;
      else
        area->LinePen = false;
      (k == 0 ? lower : upper) = area.get();
      added.push_back(std::move(area));
    }
    m->Color = color;
    added.push_back(std::move(main));
  }
  for (auto* s : {m, t, f, lower, upper})
    if (s) s->Color = s == upper || s == lower ? s->Color : color;
  const TTimeSpan* span = ChartTimeSpan();
  const int frequency = ASeries->Frequency();
  if (span && frequency >= 0 && frequency <= 3) {
    const QColor green(0, 128, 0);
    const QColor red(255, 0, 0);
    for (int i = span->BegIndex(frequency); i <= span->EndIndex(frequency); ++i) {
      TSeriesCell d = ASeries->Cells(i);
      TSeriesCell r = ARefSeries->Cells(i);
      if (!d || !r) continue;
      const QString label = DateToTimeCode(frequency, true, d.Date());
      if (d.Invalid()) {
        for (auto* s : {m, t, f, lower, upper})
          if (s) s->AddNull(label);
        continue;
      }
      const double q = d.ScaledValue();
      // Where the baseline has no valid value, the value itself stands in for it, and the
      // difference becomes 0.
      const double rv = r.Valid() ? r.ScaledValue() : q;
      const QColor c = color;
      if (bars) {
        // With equal signs the main bar shows the smaller amount and the difference goes on top. A
        // value of 5 against a baseline of 3 gives 3 plus a green 2; a value of 3 against 5 gives
        // 3 plus a hatched red 2. For -5 against -3 the parts are -3 and -2, red because the value
        // is lower.
        if (Sign(q) == Sign(rv)) {
          m->AddPoint(Sign(q) * std::min(std::fabs(q), std::fabs(rv)), label, c);
          const QColor diffColor = q > rv ? green : red;
          if (std::fabs(q) > std::fabs(rv)) {
            f->AddNull(label);
            t->AddPoint(q - rv, label, diffColor);
          } else {
            t->AddNull(label);
            f->AddPoint(rv - q, label, diffColor);
          }
        } else {
          // With different signs there is no common part, and both values are drawn in full from
          // zero. A value of 2 against -1 gives bars of 2 and -1, both green because the value is
          // the higher one. A zero against 5 also comes here.
          const QColor diffColor = q - rv > 0 ? green : red;
          m->AddPoint(q, label, diffColor);
          f->AddPoint(rv, label, diffColor);
          t->AddNull(label);
        }
      } else {
        m->AddPoint(q, label, m->Color);
        // For a value of 3 and a baseline of 8, the lower line is 3 and the band 5 thick, so it
        // ends at 8. Taking minimum and absolute difference keeps the thickness positive whichever
        // of the two is higher.
        lower->AddPoint(std::min(q, rv), label, lower->Color);
        upper->AddPoint(std::fabs(q - rv), label, QColor(192, 192, 192));
      }
    }
  }
  // The order of adding counts: stacking starts with the main bar, the band needs its lower line
  // before it, and the main line comes last so that it is drawn over the band.
  for (auto& s : added)
    FChartSeries.push_back(std::move(s));
}

// Reads the data anew and shows the full view. Changes in the chart that were not accepted are
// lost, and this is how the Restore command works.
void TSeriesChart::Build() {
  if (!FConstructed) AfterConstruction();
  // The hover and click pointers point into this list, so they are reset together with it.
  FChartSeries.clear();
  FMouseSeries = nullptr;
  FClickedChartSeries = nullptr;
  // The series may be rebuilt by the message that brought us here.
  FClickedSeries = nullptr;
  FClickedTimeIndex = -1;
  FClickedPartnerTimeIndex = -1;
  FMouseDragging = false;
  // A build shows the full view again.
  FZoomed = false;
  FZoomDragging = false;
  FPanning = false;
  SetZoomRectangle(QRectF());
  FDataSeriesList->Clear();
  if (OnCompileDataSeries) OnCompileDataSeries(this, FDataSeriesList.get());
  const bool any = FDataSeriesList->Count() > 0;
  setVisible(any);
  FPlan = TSeriesChartPlan();
  if (!any) {
    FFullPlan = FPlan;
    Render();
    return;
  }
  for (qsizetype i = 0; i < FDataSeriesList->Count(); ++i) {
    TTaggedSeries* pair = FDataSeriesList->TaggedSeries(i);
    if (!pair) continue;
    TSeries* ref = OnGetRefDataSeries ? OnGetRefDataSeries(pair->Series) : nullptr;
    AddRefDataSeries(pair->Series, ref, nullptr, pair->Tag);
  }
  std::vector<TVQNChartSeries*> series;
  for (auto& s : FChartSeries) {
    const int axis = GetVertAxis(s.get());
    s->VertAxis = axis >= 1 && axis <= 4 ? axis : 1;
    series.push_back(s.get());
  }
  TChartPlanInput input;
  for (int a = 0; a < 4; ++a)
    input.Axes[a] = {FAxisRight[a], IsZeroBasedAxis(a + 1)};
  if (TSlot* zoom = HostSlot(SlotZoomAbsoluteValues)) input.ZoomAbsoluteValues = zoom->VBoolean();
  // Series can differ in length; the longest one sets the width of the time axis.
  for (auto& s : FChartSeries)
    input.PointCount = std::max(input.PointCount, s->Count());
  // The first series alone decides where the estimated region begins. The loop covers the same
  // span and skips the same missing cells as FillChartSeries, so the counts match its point
  // indexes.
  if (TTaggedSeries* first = FDataSeriesList->TaggedSeries(0); first && first->Series) {
    const TTimeSpan* span = ChartTimeSpan();
    const int frequency = first->Series->Frequency();
    if (span && frequency >= 0 && frequency <= 3)
      for (int i = span->BegIndex(frequency); i <= span->EndIndex(frequency); ++i) {
        const TSeriesCell cell = first->Series->Cells(i);
        if (!cell) continue;
        if (cell.Estimated())
          ++input.EstimatedCount;
        else
          ++input.NotEstimatedCount;
      }
  }
  FPlan = PlanSeriesChart(series, input);
  for (int a = 0; a < 4; ++a)
    FPlan.Axes[a].ZeroLine = FPlan.Axes[a].Visible && IsZeroBasedAxis(a + 1);
  ArrangeVertAxes();
  // Zooming and panning change FPlan and leave this copy alone, so that UndoZoom can return to it
  // in one step.
  FFullPlan = FPlan;
  Render();
}

// Draws the current plan and points without planning again, so axis ranges stay still while a
// value is dragged. It also renews FGeometry, which the mouse handling reads; a change to FPlan
// therefore has to be followed by Render.
void TSeriesChart::Render() {
  QChart* c = chart();
  if (!c) return;
  // Qt Charts also deletes the series it removes, so the parts are made anew below and no pointers
  // to them are kept.
  c->removeAllSeries();
  const QFontMetrics metrics(font());
  const QSize size = viewport()->size();
  // Qt's legend does not follow a fixed plot area: the front layer paints it.
  bool legend = false;
  for (auto& s : FChartSeries)
    legend = legend || s->ShowInLegend;
  c->legend()->setVisible(false);
  const int legendHeight = legend ? metrics.height() + 14 : 0;
  const int bottomLabels = metrics.height() + 10;
  const double plotTop = ChartMargin;
  const double plotHeight =
      std::max(10.0, size.height() - 2.0 * ChartMargin - bottomLabels - legendHeight);
  // The vertical layout does not depend on the margins: find the label widths first.
  TChartGeometry probe(QRectF(0, plotTop, 100, plotHeight), FPlan.PointCount);
  int left = 40;
  int right = 40;
  for (const TChartAxisPlan& axis : FPlan.Axes) {
    if (!axis.Visible) continue;
    const std::vector<double> ticks = AxisTicks(axis, probe, metrics);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    for (double tick : ticks) {
      const int width = metrics.horizontalAdvance(TickText(tick, step)) + 10;
      (axis.Right ? right : left) = std::max(axis.Right ? right : left, width);
    }
  }
  FLeftMargin = left;
  FRightMargin = right;
  const QRectF plot(ChartMargin + left, plotTop,
                    std::max(10.0, size.width() - 2.0 * ChartMargin - left - right), plotHeight);
  FGeometry = TChartGeometry(plot, FPlan.PointCount, FPlan.Window);
  c->setPlotArea(plot);
  FAxisX->setRange(FGeometry.XToIndex(plot.left()), FGeometry.XToIndex(plot.right()));
  // Qt Charts draws on one hidden vertical axis in per cent of the plot height; each series is
  // mapped into the band of its own axis.
  const auto percent = [&](const TChartAxisPlan& AAxis, double AValue) {
    // Converts a value to the hidden axis: a point 50 pixels above the bottom of a plot 200 pixels
    // high becomes 25. Bands, offsets and zoom are already part of ValueToY.
    return (plot.bottom() - FGeometry.ValueToY(AAxis, AValue)) / plot.height() * 100;
  };
  // Time-code labels: as many as fit, on whole years where the frequency allows.
  for (const QString& label : FAxisX->categoriesLabels())
    FAxisX->remove(label);
  FAxisX->setStartValue(FGeometry.XToIndex(plot.left()));
  const TVQNChartSeries* labelled = FChartSeries.empty() ? nullptr : FChartSeries.front().get();
  if (labelled && labelled->Count() > 0) {
    int widest = 0;
    for (const TChartPoint& point : labelled->Points)
      widest = std::max(widest, metrics.horizontalAdvance(point.Label));
    // The number of periods one label needs. With 4 periods a year, a need of 3 is raised to 4 and
    // a need of 5 to 8, so labels fall on the same period of the year; a need of 2 fits half a
    // year and stays 2.
    const int needed = std::max(1, int(std::ceil((widest + 12) / FGeometry.Step())));
    const int ff = labelled->Series() ? FrequencyFactor(labelled->Series()->Frequency()) : 1;
    int every = needed;
    if (ff > 1 && needed > 1) {
      every = ff;
      while (every < needed)
        every += ff;
      if (needed <= ff / 2 && ff % 2 == 0) every = ff / 2;
    }
    int first = 0;
    if (labelled->Series() && every % ff == 0 && ff > 1) {
      const TTimeSpan* span = ChartTimeSpan();
      const int frequency = labelled->Series()->Frequency();
      const int beg = span ? span->BegIndex(frequency) : 0;
      // Moves to the first period whose time index is a multiple of ff. With a span starting at 42
      // and ff = 4, the remainder is 2, so the labels begin at point 2, time index 44. If the
      // chart is too short to hold such a period, it begins at 0.
      while (first < labelled->Count() && ((beg + first) % ff) != 0)
        ++first;
      if (first >= labelled->Count()) first = 0;
    }
    // Zoomed, only the labels inside the window: a category may not end before the axis starts.
    const TIndexWindow window = FGeometry.Window();
    for (int i = first; i < labelled->Count(); i += every)
      if (i >= window.First && i <= window.Last) FAxisX->append(labelled->Points[i].Label, i);
  }
  FAxisX->setLabelsFont(font());
  for (auto& s : FChartSeries) {
    // Bars are painted by the front layer and get no Qt series.
    if (s->Kind() == TChartSeriesKind::Bar) {
      continue;
    }
    const TChartAxisPlan& axis = FPlan.Axes[std::clamp(s->VertAxis, 1, 4) - 1];
    std::vector<bool> nulls;
    for (const TChartPoint& point : s->Points)
      nulls.push_back(point.Null);
    QList<QAbstractSeries*> parts;
    if (s->Kind() == TChartSeriesKind::Point) {
      auto* points = new QScatterSeries();
      points->setMarkerSize(8);
      points->setColor(s->Color);
      points->setBorderColor(s->Color.darker(150));
      for (int i = 0; i < s->Count(); ++i)
        if (!s->IsNull(i)) points->append(i, percent(axis, s->Value(i)));
      // Qt counts the points it was given, without the gaps. With a gap at index 1, the point at
      // index 2 is Qt's point 1, so k moves on only for points that were appended.
      int k = 0;
      for (int i = 0; i < s->Count(); ++i) {
        if (s->IsNull(i)) continue;
        if (s->Points[i].Color.isValid() && s->Points[i].Color != s->Color)
          points->setPointConfiguration(k, QXYSeries::PointConfiguration::Color,
                                        s->Points[i].Color);
        ++k;
      }
      parts << points;
    } else if (s->Kind() == TChartSeriesKind::Area && !s->DrawArea) {
      // One line series for each run, because a single one would be drawn straight across the
      // gaps.
      for (const TPointRun& run : NonNullRuns(nulls)) {
        auto* line = new QLineSeries();
        line->setPen(QPen(s->Color, 1));
        for (int i = run.First; i <= run.Last; ++i)
          line->append(i, percent(axis, s->Value(i)));
        parts << line;
      }
    } else if (s->Kind() == TChartSeriesKind::Area) {
      // A stacked area stands on the series below it (the baseline's lower line).
      const TVQNChartSeries* base = nullptr;
      if (s->Stacked)
        for (auto& other : FChartSeries) {
          if (other.get() == s.get()) break;
          if (other->Stacked && other->Kind() == TChartSeriesKind::Area &&
              other->VertAxis == s->VertAxis)
            base = other.get();
        }
      // Without a lower area the filling starts at zero, or at the end of the range nearest to
      // zero when zero is not in view.
      const double floor = std::clamp(0.0, axis.Range.Min, axis.Range.Max);
      for (const TPointRun& run : NonNullRuns(nulls)) {
        auto* upper = new QLineSeries();
        auto* lower = new QLineSeries();
        for (int i = run.First; i <= run.Last; ++i) {
          const double below =
              base ? (i < base->Count() && !base->IsNull(i) ? base->Value(i) : floor) : floor;
          const double top = base ? below + s->Value(i) : s->Value(i);
          upper->append(i, percent(axis, top));
          lower->append(i, percent(axis, below));
        }
        auto* area = new QAreaSeries(upper, lower);
        // As children of the area, the two border lines are deleted together with it when the
        // chart removes its series.
        upper->setParent(area);
        lower->setParent(area);
        area->setBrush(s->Color);
        area->setPen(s->LinePen ? QPen(s->Color.darker(130), 1) : QPen(Qt::NoPen));
        parts << area;
      }
    } else {
      for (const TPointRun& run : NonNullRuns(nulls)) {
        auto* line = new QLineSeries();
        line->setPen(QPen(s->Color, s->PenWidth));
        for (int i = run.First; i <= run.Last; ++i)
          line->append(i, percent(axis, s->Value(i)));
        parts << line;
      }
    }
    for (QAbstractSeries* part : parts) {
      part->setName(s->Title);
      // The series has to be in the chart before its axes can be attached.
      c->addSeries(part);
      part->attachAxis(FAxisX);
      part->attachAxis(FAxisY);
    }
  }
  if (FBackLayer) FBackLayer->Changed();
  if (FFrontLayer) FFrontLayer->Changed();
}

void TSeriesChart::resizeEvent(QResizeEvent* AEvent) {
  QChartView::resizeEvent(AEvent);
  Render();
}

// For bars side by side, x is the middle of the bar itself and not of the period. An index outside
// the series gives the point (0, 0), so callers pass an index they have checked.
QPointF TSeriesChart::PointPosition(const TVQNChartSeries* AChartSeries, int APointIndex) const {
  if (!AChartSeries || APointIndex < 0 || APointIndex >= AChartSeries->Count()) return {};
  const TChartAxisPlan& axis = FPlan.Axes[std::clamp(AChartSeries->VertAxis, 1, 4) - 1];
  double value = AChartSeries->Value(APointIndex);
  if (AChartSeries->Kind() == TChartSeriesKind::Bar && !AChartSeries->Stacked) {
    const auto* bars = static_cast<const TVQNBarSeries*>(AChartSeries);
    const TBarPlacement place = PlaceBar(FGeometry.IndexToX(APointIndex), FGeometry.Step(),
                                         bars->VertIndex(), bars->VertCount());
    return {place.Left + place.Width / 2.0, FGeometry.ValueToY(axis, value)};
  }
  return {FGeometry.IndexToX(APointIndex), FGeometry.ValueToY(axis, value)};
}

// Searches from the last series to the first, so that of two hits the one added later wins.
// Positions more than 4 pixels outside the plot hit nothing. APointIndex is written only on a hit
// and may be null.
TVQNChartSeries* TSeriesChart::SeriesAt(const QPointF& APos, int* APointIndex) const {
  if (!FGeometry.Plot().adjusted(-4, -4, 4, 4).contains(APos)) return nullptr;
  const int index = FGeometry.XToPointIndex(APos.x());
  for (auto it = FChartSeries.rbegin(); it != FChartSeries.rend(); ++it) {
    TVQNChartSeries* s = it->get();
    const TChartAxisPlan& axis = FPlan.Axes[std::clamp(s->VertAxis, 1, 4) - 1];
    if (s->Kind() == TChartSeriesKind::Bar) {
      for (int i = std::max(0, index - 1); i <= std::min(s->Count() - 1, index + 1); ++i) {
        if (s->IsNull(i)) continue;
        TBarPlacement place;
        double from = 0;
        double to = s->Value(i);
        if (s->Stacked) {
          place = PlaceBar(FGeometry.IndexToX(i), FGeometry.Step(), 0, 1);
          // Finds the lower end of a stacked bar by adding the earlier bars of the same axis,
          // group and sign. This has to match the stacking in PaintBars, otherwise the mouse would
          // hit a different bar than the one shown.
          for (auto& other : FChartSeries) {
            if (other.get() == s) break;
            if (other->Kind() == TChartSeriesKind::Bar && other->Stacked &&
                other->VertAxis == s->VertAxis && other->StackGroup == s->StackGroup &&
                i < other->Count() && !other->IsNull(i) &&
                (other->Value(i) >= 0) == (s->Value(i) >= 0))
              from += other->Value(i);
          }
          to += from;
        } else {
          const auto* bars = static_cast<const TVQNBarSeries*>(s);
          place = PlaceBar(FGeometry.IndexToX(i), FGeometry.Step(), bars->VertIndex(),
                           bars->VertCount());
        }
        const double y1 = FGeometry.ValueToY(axis, from);
        const double y2 = FGeometry.ValueToY(axis, to);
        // The area that reacts is a little larger than the bar, 1 pixel at the sides and 3 above
        // and below, so a bar of almost no height can still be hit.
        const QRectF rect(QPointF(place.Left - 1, std::min(y1, y2) - 3),
                          QPointF(place.Left + std::max(1, place.Width) + 1, std::max(y1, y2) + 3));
        if (rect.contains(APos)) {
          if (APointIndex) *APointIndex = i;
          return s;
        }
      }
      continue;
    }
    if (index >= s->Count() || s->IsNull(index)) continue;
    const QPointF point = PointPosition(s, index);
    // A point reacts within 6 pixels of height and half a step of width, with at least 6 pixels
    // when the points stand close together.
    if (std::fabs(point.y() - APos.y()) <= 6 &&
        std::fabs(point.x() - APos.x()) <= std::max(6.0, FGeometry.Step() / 2)) {
      if (APointIndex) *APointIndex = index;
      return s;
    }
  }
  return nullptr;
}

void TSeriesChart::SetHint(const QString& AHint) {
  FHint = AHint;
  setToolTip(AHint);
}

// Shows title, value and period of the point under the mouse. The cursor and the general hint are
// restored only when a series was left, not with each move over empty space.
void TSeriesChart::UpdateHover(const QPointF& APos) {
  int index = -1;
  TVQNChartSeries* series = SeriesAt(APos, &index);
  if (series) {
    viewport()->setCursor(Qt::PointingHandCursor);
    FMouseSeries = series;
    SetHint(series->Title + QStringLiteral(": ") +
            GUIFormatText().FloatToText(series->Value(index)) + QStringLiteral(" (") +
            series->Points[index].Label + QLatin1Char(')'));
  } else if (FMouseSeries) {
    viewport()->unsetCursor();
    FMouseSeries = nullptr;
    SetHint(FCreationHint);
  }
}

void TSeriesChart::leaveEvent(QEvent* AEvent) {
  QChartView::leaveEvent(AEvent);
  if (!FMouseDragging && FMouseSeries) {
    FMouseSeries = nullptr;
    viewport()->unsetCursor();
    SetHint(FCreationHint);
  }
}

// Decides which gesture begins. Beside the plot a press goes to the margin function; on a point
// that can be dragged it starts dragging; elsewhere in the plot the left button starts the zoom
// rectangle and the right one panning. StartDragging runs for both buttons, so that the popup
// commands know the pressed point.
void TSeriesChart::mousePressEvent(QMouseEvent* AEvent) {
  const QPointF pos = AEvent->position();
  const QRectF plot = FGeometry.Plot();
  if (AEvent->button() == Qt::RightButton) {
    FRightDown = true;
    FRightMoved = false;
    FPanning = false;
    FRightPress = pos;
    FPanLast = pos;
  }
  if (pos.x() < plot.left() || pos.x() > plot.right()) {
    ToggleZoomByMargin(pos);
  } else {
    StartDragging(pos);
    // Away from a draggable point the left button zooms and the right one pans.
    if (!FMouseDragging && plot.contains(pos)) {
      if (AEvent->button() == Qt::LeftButton) {
        FZoomDragging = true;
        FZoomStart = pos;
      } else if (AEvent->button() == Qt::RightButton) {
        FPanning = true;
      }
    }
  }
  AEvent->accept();
}

void TSeriesChart::mouseMoveEvent(QMouseEvent* AEvent) {
  const QPointF pos = AEvent->position();
  // The right button is used for panning and for the menu. Once it has moved by Qt's drag distance
  // it counts as a pan, and the release opens no menu.
  if (FRightDown && (pos - FRightPress).manhattanLength() >= QApplication::startDragDistance())
    FRightMoved = true;
  // A release that went elsewhere (a popup took the mouse) ends the gesture.
  if (FZoomDragging && !(AEvent->buttons() & Qt::LeftButton)) {
    FZoomDragging = false;
    SetZoomRectangle(QRectF());
  }
  if (FPanning && !(AEvent->buttons() & Qt::RightButton)) FPanning = FRightDown = false;
  if (FMouseDragging) {
    DragTo(pos.y());
  } else if (FZoomDragging) {
    SetZoomRectangle(QRectF(FZoomStart, pos).normalized());
  } else if (FPanning) {
    // FPanLast stays at the press until the threshold is passed, so the first step covers the
    // whole distance moved so far and the content does not lag behind the pointer.
    if (FRightMoved) {
      Pan(pos - FPanLast);
      FPanLast = pos;
    }
  } else {
    UpdateHover(pos);
  }
  AEvent->accept();
}

void TSeriesChart::mouseReleaseEvent(QMouseEvent* AEvent) {
  FMouseDragging = false;
  const QPointF pos = AEvent->position();
  if (AEvent->button() == Qt::LeftButton && FZoomDragging) {
    FZoomDragging = false;
    SetZoomRectangle(QRectF());
    const QPointF size = pos - FZoomStart;
    // The direction counts: dragging right and down by more than the minimum zooms in, while
    // dragging left or up, or a mere click, goes back to the full view.
    if (size.x() > ZoomMinimumPixels && size.y() > ZoomMinimumPixels)
      ZoomToRect(QRectF(FZoomStart, pos));
    else
      UndoZoom();
  }
  if (AEvent->button() == Qt::RightButton && FRightDown) {
    FRightDown = false;
    FPanning = false;
    if (!FRightMoved) ShowPopupMenu(AEvent->globalPosition().toPoint());
  }
  AEvent->accept();
}

void TSeriesChart::contextMenuEvent(QContextMenuEvent* AEvent) {
  if (!FPopupMenu) {
    AEvent->ignore();
    return;
  }
  // The mouse's menu comes with the right button's release, so that a right drag can pan.
  if (AEvent->reason() != QContextMenuEvent::Mouse) ShowPopupMenu(AEvent->globalPos());
  AEvent->accept();
}

void TSeriesChart::ShowPopupMenu(const QPoint& AGlobalPos) {
  if (!FPopupMenu) return;
  // The entries are also prepared when the menu is about to show, but the test below needs their
  // visibility before that. A menu without a visible entry is not opened.
  PopupMenuPopup();
  bool any = false;
  for (QAction* action : FPopupMenu->actions())
    any = any || (action->isVisible() && !action->isSeparator());
  if (any) FPopupMenu->popup(AGlobalPos);
}

void TSeriesChart::SetZoomRectangle(const QRectF& ARect) {
  FZoomRect = ARect;
  if (!FZoomBand) return;
  FZoomBand->setRect(ARect);
  FZoomBand->setVisible(!ARect.isEmpty());
}

// Cuts the rectangle to the plot and ignores one under a pixel in either direction. It starts from
// the current plan, so zooming can be repeated to go further in.
void TSeriesChart::ZoomToRect(const QRectF& ARect) {
  const QRectF rect = ARect.normalized() & FGeometry.Plot();
  if (rect.width() < 1 || rect.height() < 1) return;
  FPlan = ZoomPlanToRect(FPlan, FGeometry, rect);
  FZoomed = true;
  Render();
}

void TSeriesChart::UndoZoom() {
  if (!FZoomed) return;
  FPlan = FFullPlan;
  FZoomed = false;
  Render();
}

void TSeriesChart::Pan(const QPointF& ADelta) {
  if (ADelta.isNull() || FGeometry.Plot().isEmpty()) return;
  FPlan = PanPlan(FPlan, FGeometry, ADelta);
  FZoomed = true;
  Render();
}

void TSeriesChart::ToggleZoomByMargin(const QPointF& APos) {
  TSlot* slot = HostSlot(SlotZoomAbsoluteValues);
  if (!slot) return;
  const QRectF plot = FGeometry.Plot();
  if (plot.height() <= 0) return;
  const double h = (plot.bottom() - APos.y()) * 100 / plot.height();
  if (h < 0 || h > 100) return;
  const bool rightSide = APos.x() > plot.right();
  for (int a = 0; a < 4; ++a) {
    const TChartAxisPlan& axis = FPlan.Axes[a];
    if (!axis.Visible || axis.Right != rightSide) continue;
    if (axis.Band.Start < h && h < axis.Band.End && IsZoomToggleAxis(a + 1)) slot->Invert();
  }
}

// Records the pressed point and, if it can be dragged, the total of its pair. Derived and stacked
// series stop before the data series is recorded. The pressed series and index stay after the
// release, since FlipSign and the accept commands work on them.
void TSeriesChart::StartDragging(const QPointF& APos) {
  FMouseDragging = false;
  FClickedSeries = nullptr;
  FClickedChartSeries = nullptr;
  FClickedTimeIndex = -1;
  int index = -1;
  TVQNChartSeries* series = SeriesAt(APos, &index);
  FMouseSeries = series;
  FClickedChartSeries = series;
  if (!series || !series->Series() || series->Derived) return;
  const TChartSeriesKind kind = series->Kind();
  const bool draggable =
      kind == TChartSeriesKind::Line || kind == TChartSeriesKind::Point || !series->Stacked;
  if (!draggable) return;
  FMouseDragging = true;
  FClickedSeries = series->Series();
  FClickedTimeIndex = index;
  // Pairs the points 0 and 1, 2 and 3 and so on: index 4 has the partner 5, and index 5 the
  // partner 4. The partner of the last point may lie beyond the series, which is checked wherever
  // it is used.
  FClickedPartnerTimeIndex = index % 2 == 0 ? index + 1 : index - 1;
  FClickedY = APos.y();
  // Without a partner that holds a value, the total stays invalid. The point can still be dragged,
  // but DragTo leaves the partner alone.
  FClickedSuperPeriodValue->Invalidate();
  const int partner = FClickedPartnerTimeIndex;
  if (partner < 0 || partner >= series->Count() || series->IsNull(partner) || series->IsNull(index))
    return;
  const int first = std::min(index, partner);
  const int second = std::max(index, partner);
  const int displayType = FClickedSeries->DisplayType();
  if (displayType == DisplayTypeRateYear) {
    ComputeYearOnYearSuperPeriod(index, partner);
    return;
  }
  const std::optional<double> value =
      PairSuperPeriodValue(displayType, series->Value(first), series->Value(second),
                           FrequencyFactor(FClickedSeries->Frequency()));
  if (value) FClickedSuperPeriodValue->SetValue(*value);
}

// Finds the total for year rates, which the rates alone do not give. It needs the levels of both
// periods one year earlier and the level of the next lower frequency for the period that holds the
// pressed one. False means that one of them is missing, and the total then stays invalid.
bool TSeriesChart::ComputeYearOnYearSuperPeriod(int AIndex, int APartnerIndex) {
  TSeries* series = FClickedSeries;
  const int frequency = series->Frequency();
  if (frequency <= 0 || frequency > 3 || !series->SeriesPackage()) return false;
  const int ff = FrequencyFactor(frequency);
  const int t = SpanBegIndex(frequency) + AIndex;
  const int p = SpanBegIndex(frequency) + APartnerIndex;
  // Both periods need one a year before them, ff places back; with ff = 4 the first possible time
  // index is 4.
  if (t < ff || p < ff) return false;
  TCSATypeBundle* csa = series->SeriesPackage()->BundleByCSAType(series->CSAType());
  TSeriesTypeBundle* bundle = csa ? csa->BySeriesType(series->SeriesType()) : nullptr;
  if (!bundle) return false;
  const auto levels = [&](TDisplayTypeBundle* ABundle, TSeries*& AHigh, TSeries*& ALow) {
    AHigh = ABundle ? ABundle->ByFrequency(frequency) : nullptr;
    ALow = ABundle ? ABundle->ByFrequency(frequency - 1) : nullptr;
  };
  TSeries* high = nullptr;
  TSeries* low = nullptr;
  levels(bundle->Abs(), high, low);
  // Absolute values are preferred. If they do not exist or lack one of the year-earlier levels,
  // the indexes are used for both frequencies, so that levels of different kinds are never mixed.
  if (!high || high->Cells(t - ff).Invalid() || high->Cells(p - ff).Invalid())
    levels(bundle->Idx(), high, low);
  if (!high || !low) return false;
  const TSeriesCell base = high->Cells(t - ff);
  const TSeriesCell partnerBase = high->Cells(p - ff);
  if (base.Invalid() || partnerBase.Invalid()) return false;
  TTimeAxis* axis = series->TimeAxis() ? series->TimeAxis() : Services().TimeAxis;
  if (!axis) return false;
  // Translates the period through its begin date, because the same time has different indexes in
  // the two frequencies.
  const int lowIndex = axis->DateToTimeIndex(frequency - 1, axis->TimeIndexToBegDate(frequency, t));
  const TSeriesCell total = low->Cells(lowIndex);
  if (total.Invalid()) return false;
  // Levels as the chart shows them, so that they meet the chart's values.
  FClickedSuperPeriodValue->SetValue(total.ScaledValue());
  FClickedBaseValue = base.ScaledValue();
  FClickedPartnerBaseValue = partnerBase.ScaledValue();
  return true;
}

// Sets the partner so that the total recorded at the press stays the same. It must run after the
// dragged value is set, since it reads that value from the chart. If no finite partner value
// exists, the partner keeps its own.
void TSeriesChart::KeepSuperPeriod() {
  TVQNChartSeries* series = FClickedChartSeries;
  const int partner = FClickedPartnerTimeIndex;
  if (!series || partner < 0 || partner >= series->Count()) return;
  TPartnerInput input;
  input.DisplayType = FClickedSeries->DisplayType();
  input.SuperPeriod = FClickedSuperPeriodValue->Value();
  input.Value = series->Value(FClickedTimeIndex);
  input.PressedIsEarlier = FClickedTimeIndex < partner;
  input.FrequencyFactor = FrequencyFactor(FClickedSeries->Frequency());
  input.BaseValue = FClickedBaseValue;
  input.PartnerBaseValue = FClickedPartnerBaseValue;
  const auto* item = dynamic_cast<const ITimeDataItem*>(SeriesOwnerAgent(FClickedSeries));
  // When this is true, the two levels have to add up to twice the value of the lower frequency and
  // not to that value itself.
  input.DoubleTotal =
      (item && item->GetStockFlowType() == 1) || FClickedSeries->SeriesType() == SeriesTypePrice;
  if (const std::optional<double> value = PartnerValueKeepingSuperPeriod(input))
    series->SetValue(partner, *value);
}

// Adds the distance moved since the last event, converted to the axis' scale, instead of setting
// the value under the pointer. A point that was grabbed a few pixels off its centre therefore does
// not jump. FClickedY then moves along, so the same distance is not added twice.
void TSeriesChart::DragTo(double AY) {
  TVQNChartSeries* series = FClickedChartSeries;
  if (!series || FClickedTimeIndex < 0 || !FClickedSeries || FClickedTimeIndex >= series->Count())
    return;
  const TChartAxisPlan& axis = FPlan.Axes[std::clamp(series->VertAxis, 1, 4) - 1];
  const double d = FGeometry.YToValue(axis, AY) - FGeometry.YToValue(axis, FClickedY);
  series->SetValue(FClickedTimeIndex, series->Value(FClickedTimeIndex) + d);
  TSlot* keep = HostSlot(SlotKeepSuperPeriodConstant);
  if (keep && keep->VBoolean() && FClickedSuperPeriodValue->Valid()) KeepSuperPeriod();
  FClickedY = AY;
  Render();
  SetHint(QStringLiteral("New value: ") +
          GUIFormatText().FloatToText(series->Value(FClickedTimeIndex)));
}

// Both are needed: a press on a derived series records the chart series but leaves the index at
// -1.
bool TSeriesChart::CanFlipSign() const {
  return FClickedTimeIndex != -1 && FClickedChartSeries;
}

void TSeriesChart::FlipSign() {
  if (!CanFlipSign() || FClickedTimeIndex >= FClickedChartSeries->Count()) return;
  FClickedChartSeries->SetValue(FClickedTimeIndex, -FClickedChartSeries->Value(FClickedTimeIndex));
  Render();
}

// Compares the points with the cells they were filled from. An exact comparison is enough, because
// an untouched point holds a copy of the cell's scaled value. Derived series are left out, since
// their points are parts and differences.
bool TSeriesChart::Modified() const {
  for (const auto& s : FChartSeries) {
    TSeries* series = s->Series();
    if (!series || s->Derived) continue;
    const int beg = SpanBegIndex(series->Frequency());
    for (int v = 0; v < s->Count(); ++v) {
      const TSeriesCell cell = series->Cells(beg + v);
      if (s->IsNull(v) != cell.Invalid()) return true;
      if (!s->IsNull(v) && s->Value(v) != cell.ScaledValue()) return true;
    }
  }
  return false;
}

// Writes the chart's points to the data and then tells the agent that owns the pressed series. A
// time span option of 1 writes only the pressed point and its partner and does nothing without a
// pressed point; other options write the whole chart. The two other options are passed on in the
// message.
void TSeriesChart::AcceptChartChanges(int AOption1, int AOption2, int ATimeSpanOption) {
  if (ATimeSpanOption == 1 && FClickedTimeIndex == -1) return;
  for (const auto& s : FChartSeries) {
    TSeries* series = s->Series();
    if (!series || s->Derived) continue;
    const int beg = SpanBegIndex(series->Frequency());
    const auto write = [&](int AIndex) {
      // The partner's index may be -1 or lie beyond the last point, so the range is checked here
      // for both kinds of call.
      if (AIndex < 0 || AIndex >= s->Count()) return;
      TSeriesCell cell = series->Cells(beg + AIndex);
      // A period the project file does not keep stays as it was.
      const TSeriesPackage* package = series->SeriesPackage();
      if (package && !package->SavesCell(cell)) return;
      if (s->IsNull(AIndex))
        cell.Invalidate();
      else
        cell.SetScaledValue(s->Value(AIndex));
    };
    if (ATimeSpanOption == 1) {
      write(FClickedTimeIndex);
      write(FClickedPartnerTimeIndex);
    } else {
      for (int v = 0; v < s->Count(); ++v)
        write(v);
    }
    // The accepted values belong to the project until it is saved.
    if (const TSeriesPackage* package = series->SeriesPackage()) package->EditedByUser();
  }
  auto* window = dynamic_cast<IMessageWindow*>(FOwner.data());
  TMessenger* messenger = window ? window->Messenger() : nullptr;
  TAgent* agent = SeriesOwnerAgent(FClickedSeries);
  if (!FClickedSeries || !messenger || !agent) return;
  // The message carries the time index of the data, not the chart's point index: with a span
  // starting at 40, a press on point 3 sends 43. For the whole chart the text stays empty.
  const QString text =
      ATimeSpanOption != 0
          ? QString::number(SpanBegIndex(FClickedSeries->Frequency()) + FClickedTimeIndex)
          : QString();
  messenger->Compose(msgSeriesValuesEdited, AOption1, AOption2, FClickedSeries, text, QString(), 0);
  messenger->Address(agent, true);
  // This comes last because the message can lead to a Build, which clears the chart series and the
  // pressed point.
  messenger->Send();
}

// ---- item chart ----

void TItemSeriesChart::CreatePopupItems() {
  QMenu* menu = PopupMenu();
  // The entries are created once and kept as members. Their visibility, state and submenus depend
  // on the pressed series and are set by PopupMenuPopup whenever the menu is prepared.
  FMIView = menu->addAction(QStringLiteral("View"));
  FMIView->setMenu(new QMenu(menu));
  menu->addSeparator();
  FMIFlipSign = menu->addAction(QStringLiteral("Flip Sign"));
  connect(FMIFlipSign, &QAction::triggered, this, [this] { FlipSign(); });
  menu->addSeparator();
  FMIAccept = menu->addAction(QStringLiteral("Accept"));
  connect(FMIAccept, &QAction::triggered, this, [this] { AcceptChartChanges(0, 0, 0); });
  FMIRestore = menu->addAction(QStringLiteral("Restore"));
  connect(FMIRestore, &QAction::triggered, this, [this] { Build(); });
  menu->addSeparator();
  FMIAcceptAndUpdateFrequency = menu->addAction(QStringLiteral("Accept and Update Display Types"));
  FMIAcceptAndUpdateFrequency->setToolTip(
      QStringLiteral("Accept changes and make all Display Types consistent with selected series "
                     "(same Series Type, Frequency, and CSA-Type only)"));
  connect(FMIAcceptAndUpdateFrequency, &QAction::triggered, this,
          [this] { AcceptChartChanges(1, 0, 0); });
  FMIAcceptAndUpdateSeriesType = menu->addAction(QStringLiteral("Accept and Adjust Series Type"));
  FMIAcceptAndUpdateSeriesType->setToolTip(
      QStringLiteral("Accept changes and make all Display and Series Types consistent with "
                     "selected series (same Frequency and CSA-Type only)"));
  connect(FMIAcceptAndUpdateSeriesType, &QAction::triggered, this, [this] {
    // When the entry has a submenu, the choice of a series type there runs the command with its
    // second option, so the entry itself must not run it as well.
    if (!FMIAcceptAndUpdateSeriesType->menu()) AcceptChartChanges(2, 0, 0);
  });
  FMIAcceptAndDevelopFrequency = menu->addAction(QStringLiteral("Accept and Develop Data"));
  FMIAcceptAndDevelopFrequency->setToolTip(QStringLiteral(
      "Accept changes and make all data consitent with selected series (same CSA-Type only)"));
  connect(FMIAcceptAndDevelopFrequency, &QAction::triggered, this, [this] {
    if (!FMIAcceptAndDevelopFrequency->menu()) AcceptChartChanges(3, 0, 0);
  });
  menu->setToolTipsVisible(true);
}

// Gives the entry a submenu with three targets. The tag 1 to 3 is handed on as the second option
// and is compared with the pressed series' type: for a series of type 2, the second choice is
// disabled because the series is already of that type.
void TItemSeriesChart::ConfigureSeriesTypeItems(QAction* AItem, int AOption1) {
  auto* sub = new QMenu(PopupMenu());
  const char* captions[3] = {"Adjust Nominal Values", "Adjust Volume Values",
                             "Adjust Price Values"};
  for (int tag = 1; tag <= 3; ++tag) {
    QAction* action = sub->addAction(QLatin1String(captions[tag - 1]));
    action->setData(tag);
    action->setEnabled(!ClickedSeries() || ClickedSeries()->SeriesType() != tag);
    connect(action, &QAction::triggered, this,
            [this, AOption1, tag] { AcceptChartChanges(AOption1, tag, 0); });
  }
  AItem->setMenu(sub);
}

// Brings the menu in line with the present state. It can run twice for one opening, from
// ShowPopupMenu and from the menu's own signal, so it builds on nothing from an earlier run: the
// views are cleared and old submenus removed first.
void TItemSeriesChart::PopupMenuPopup() {
  // Saved chart views.
  QMenu* views = FMIView->menu();
  views->clear();
  if (auto* source = dynamic_cast<IChartViewSource*>(Services().DefaultTool)) {
    for (int i = 0; i < source->ChartViewCount(); ++i) {
      QAction* action = views->addAction(source->ChartViewName(i));
      action->setData(i);
      connect(action, &QAction::triggered, this, [this, source, i] {
        // A view is applied by writing three slots of the owner window; a slot that is missing
        // there is skipped.
        if (!dynamic_cast<IAgentWindow*>(Owner())) return;
        if (TSlot* slot = HostSlot(QStringLiteral("TimeData Chart Series Type")))
          slot->SetValue(source->ChartViewSeriesType(i));
        if (TSlot* slot = HostSlot(QStringLiteral("TimeData Chart Display Types")))
          slot->SetValue(source->ChartViewDisplayTypes(i));
        if (TSlot* slot = HostSlot(QStringLiteral("TimeData Chart Frequency")))
          slot->SetValue(source->ChartViewFrequency(i));
      });
    }
  }
  // Editing commands.
  FMIAccept->setEnabled(Modified());
  // Restore is offered under the same condition as Accept, since without changes there is nothing
  // to take back.
  FMIRestore->setEnabled(FMIAccept->isEnabled());
  FMIFlipSign->setEnabled(CanFlipSign());
  // The data item's consistency commands.
  const auto* item = dynamic_cast<const ISeriesTableItem*>(WindowAgent());
  for (QAction* action :
       {FMIAcceptAndUpdateFrequency, FMIAcceptAndUpdateSeriesType, FMIAcceptAndDevelopFrequency}) {
    action->setVisible(item != nullptr);
    if (QMenu* sub = action->menu()) {
      // The submenu is taken off the entry at once and deleted later, when control is back in the
      // event loop, in case one of its own actions is still being handled.
      action->setMenu(nullptr);
      sub->deleteLater();
    }
  }
  if (!item) return;
  const bool pressed = ClickedSeries() != nullptr;
  for (QAction* action :
       {FMIAcceptAndUpdateFrequency, FMIAcceptAndUpdateSeriesType, FMIAcceptAndDevelopFrequency})
    action->setEnabled(pressed);
  if (!pressed) return;
  // For items without the combined type the first command disappears, and the other two stay
  // without a submenu, so choosing them runs options 2 and 3 directly. Otherwise the series type
  // is asked for in a submenu.
  if (!item->IsComboTimeDataType()) {
    FMIAcceptAndUpdateFrequency->setVisible(false);
    return;
  }
  FMIAcceptAndUpdateFrequency->setVisible(true);
  ConfigureSeriesTypeItems(FMIAcceptAndUpdateSeriesType, 2);
  ConfigureSeriesTypeItems(FMIAcceptAndDevelopFrequency, 3);
}

// ---- share chart ----

void TShareSeriesChart::CreateVertAxes() {
  TSeriesChart::CreateVertAxes();
  // Exchanges the sides of the first two axes: shares go to the right, which also makes them zero
  // based, and the other values to the left.
  FAxisRight[0] = true;
  FAxisRight[1] = false;
}

// Shares take the upper half and the other values the lower one, although they stand on different
// sides and the base chart would give both the full height. If one of them is missing, the other
// gets the whole plot.
void TShareSeriesChart::ArrangeVertAxes() {
  TChartAxisPlan& shares = MutablePlan().Axes[0];
  TChartAxisPlan& others = MutablePlan().Axes[1];
  if (shares.Visible && others.Visible) {
    shares.Band = {0, 50};
    others.Band = {50, 100};
  } else {
    shares.Band = {0, 100};
    others.Band = {0, 100};
  }
}

// Shares use axis 1 and anything else axis 2, the two axes that ArrangeVertAxes places.
int TShareSeriesChart::GetVertAxis(const TVQNChartSeries* AChartSeries) const {
  return AChartSeries && AChartSeries->Series() &&
                 AChartSeries->Series()->DisplayType() == DisplayTypeShare
             ? 1
             : 2;
}

std::unique_ptr<TVQNChartSeries> TShareSeriesChart::CreateChartSeries(TSeries* ASeries,
                                                                      TObject* ATag) {
  if (!ASeries) return nullptr;
  // The series here are bars and stacked whatever the display type. Shares and other values have
  // separate stack groups, and only shares appear in the legend, so that an item is not listed
  // twice.
  auto result = std::make_unique<TVQNBarSeries>();
  result->SetChartSeriesData(ASeries, ATag);
  const bool share = ASeries->DisplayType() == DisplayTypeShare;
  result->Stacked = true;
  result->StackGroup = share ? 0 : 1;
  result->ShowInLegend = share;
  bool found = false;
  const QString item = RecordCaptionOf(QStringLiteral("DataItem"), ASeries->RefItemID(), &found);
  // A series whose item has no record gets the title for the remainder. The title is set before
  // OnGetLegendText is called, as the legend text is derived from it.
  result->Title = found ? item + QStringLiteral(" (") + TitleOfDisplayType(ASeries->DisplayType()) +
                              QLatin1Char(')')
                        : QStringLiteral("Rest");
  if (OnGetLegendText) result->LegendTitle = OnGetLegendText(result->Title);
  result->Color = GetActualColor(result.get());
  return result;
}

QColor TShareSeriesChart::GetEstimatedColor(const TVQNChartSeries* AChartSeries) const {
  // Colours come from an index the owner assigns to the series; without that handler they are
  // black.
  if (!OnGetSeriesColorIndex || !AChartSeries) return QColor(Qt::black);
  return GetSeriesColor(OnGetSeriesColorIndex(AChartSeries->Series()));
}

QColor TShareSeriesChart::GetActualColor(const TVQNChartSeries* AChartSeries) const {
  return GetEstimatedColor(AChartSeries);
}

// ---- link and correlation charts ----

const IChartSeriesBlock* TBlockSeriesChart::BlockOf(const TVQNChartSeries* AChartSeries) {
  // The tag given with the series holds the block that describes it. A missing tag or one of
  // another kind gives null, and the callers have a default for that.
  return AChartSeries ? dynamic_cast<const IChartSeriesBlock*>(AChartSeries->SeriesTag()) : nullptr;
}

// The block and not the display type chooses the form: 0 a line, 1 bars, 2 points with value
// labels, 3 an area. A tag without a block or an unknown form gives null, and AddDataSeries then
// leaves the series out.
std::unique_ptr<TVQNChartSeries> TBlockSeriesChart::CreateChartSeries(TSeries* ASeries,
                                                                      TObject* ATag) {
  const auto* block = dynamic_cast<const IChartSeriesBlock*>(ATag);
  if (!ASeries || !block) return nullptr;
  std::unique_ptr<TVQNChartSeries> result;
  switch (block->ChartType()) {
  case 0:
    result = std::make_unique<TVQNLineSeries>();
    result->PenWidth = 2;
    break;
  case 1:
    result = std::make_unique<TVQNBarSeries>();
    break;
  case 2:
    result = std::make_unique<TVQNPointSeries>();
    result->ValueLabels = true;
    break;
  case 3:
    result = std::make_unique<TVQNAreaSeries>();
    break;
  default:
    return nullptr;
  }
  result->SetChartSeriesData(ASeries, ATag);
  result->ShowInLegend = true;
  result->Title = OnGetSeriesTitle ? OnGetSeriesTitle(ASeries) : block->ChartCaption();
  // Set after SetChartSeriesData, since the colour is looked up through the tag stored there.
  result->Color = GetActualColor(result.get());
  return result;
}

QColor TBlockSeriesChart::GetEstimatedColor(const TVQNChartSeries* AChartSeries) const {
  const IChartSeriesBlock* block = BlockOf(AChartSeries);
  return block ? GetSeriesColor(block->ChartBlockIndex()) : QColor(Qt::black);
}

QColor TBlockSeriesChart::GetActualColor(const TVQNChartSeries* AChartSeries) const {
  return GetEstimatedColor(AChartSeries);
}

int TLinkSeriesChart::GetVertAxis(const TVQNChartSeries* AChartSeries) const {
  const IChartSeriesBlock* block = BlockOf(AChartSeries);
  // Without a block, or with one that asks for the left axis, the series goes to axis 1 on the
  // left. Otherwise it takes axis 3, which stands on the right and starts at zero.
  return !block || block->ChartLeftAxis() ? 1 : 3;
}

int TCorrelSeriesChart::GetVertAxis(const TVQNChartSeries* AChartSeries) const {
  const IChartSeriesBlock* block = BlockOf(AChartSeries);
  return block && block->ChartSecondAxis() ? 3 : 1;
}

int TCorrelSeriesChart::MapTimeIndex(int ATimeIndex, const TVQNChartSeries* AChartSeries) const {
  // A lag of n draws the value of period t at t + n: the place t shows the value of t - n.
  const IChartSeriesBlock* block = BlockOf(AChartSeries);
  // With a lag of 2, the place of period 10 shows the cell 8; with -2 it shows the cell 12.
  // FillChartSeries still takes the label from the unshifted period, and a result outside the
  // series becomes a gap.
  return ATimeIndex - (block ? block->ChartLag() : 0);
}
