// Series charts (TSeriesChart and its family), their chart series, the pure chart plan, value
// editing by dragging, and the chart grid of chart blocks.
#pragma once

#include <QChartView>
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCategoryAxis;
class QFontMetrics;
class QGraphicsItem;
class QGraphicsRectItem;
class QValueAxis;
class QLabel;
class QMenu;
class TAgent;
struct TAgentMessage;
class TObject;
class TSeries;
class TSeriesChart;
class TSeriesChartBlock;
class TSeriesChartBlockList;
class TSlot;
class TSlotList;
class TTaggedSeriesList;
class TTimeSpan;
class TValueObject;
class TAgentHyperlinkPanel;

// ---- chart plan: plain numbers, no widgets ----

enum class TChartSeriesKind { Line, Bar, Point, Area };

// Colour of a display type's series; black for 7, 8, 9 and unknown types.
QColor DisplayTypeColor(int ADisplayType);
// The colour of a host's series index: red, lime, yellow, blue, fuchsia, money green, sky blue;
// -1 grey; other indexes by remainder modulo 7.
QColor SeriesIndexColor(int AIndex);
// The link chart's palette: black, red, blue, lime, fuchsia, money green, sky blue; -1 grey.
QColor LinkSeriesIndexColor(int AIndex);
TChartSeriesKind DisplayTypeChartKind(int ADisplayType);
// 1 and 2 on the left, 3 and 4 on the right.
int DisplayTypeVertAxis(int ADisplayType);

// A vertical axis band in percent of the plot height, counted from the top.
struct TAxisBand {
  int Start{0};
  int End{100};
  friend bool operator==(const TAxisBand&, const TAxisBand&) = default;
};
// The k-th of ACount axes on one side starts at round(100 k / n) and ends at round(100 (k + 1) /
// n).
std::vector<TAxisBand> SplitAxisBands(int ACount);

struct TAxisRange {
  double Min{0};
  double Max{1};
};
// An axis whose minimum and maximum have the same sign is pinned to 0 at the near end.
TAxisRange PinAxisToZero(TAxisRange ARange);
// Round tick values inside the range, at most AMaxTicks of them.
std::vector<double> NiceTicks(double AMin, double AMax, int AMaxTicks);

// Runs of consecutive non-null points: a line is drawn only inside a run.
struct TPointRun {
  int First{0};
  int Last{0};
  friend bool operator==(const TPointRun&, const TPointRun&) = default;
};
std::vector<TPointRun> NonNullRuns(const std::vector<bool>& ANull);

// A bar of a side-by-side group: round(0.7 x step / count) wide, its left edge at
// round(x + (index - count / 2) x width).
struct TBarPlacement {
  int Left{0};
  int Width{0};
  friend bool operator==(const TBarPlacement&, const TBarPlacement&) = default;
};
TBarPlacement PlaceBar(double AX, double AStep, int AVertIndex, int AVertCount);

// The super-period value of a pair of chart values (first the earlier period) by display type
// 0, 1, 2, 3, 5, 6; nothing for other types or when the arithmetic fails.
std::optional<double> PairSuperPeriodValue(int ADisplayType, double AFirst, double ASecond,
                                           int AFrequencyFactor);
// The partner's chart value that keeps the super-period value S when the pressed point has the
// value AValue; for year-on-year rates (4) the two base levels and the doubling of stocks and
// prices come in. Nothing when the arithmetic fails or the type has no rule.
struct TPartnerInput {
  int DisplayType{0};
  double SuperPeriod{0};
  double Value{0};
  bool PressedIsEarlier{true};
  int FrequencyFactor{1};
  double BaseValue{0};
  double PartnerBaseValue{0};
  bool DoubleTotal{false};
};
std::optional<double> PartnerValueKeepingSuperPeriod(const TPartnerInput& AInput);

// One point of a chart series: a value or a null, its colour and its time-code label.
struct TChartPoint {
  double Value{0};
  bool Null{true};
  QColor Color;
  QString Label;
};

// ---- chart series ----

// A chart series of ours: the data series it shows, the tag of its pair and the chart's own copy
// of the values, which dragging changes until they are accepted.
class TVQNChartSeries {
public:
  virtual ~TVQNChartSeries() = default;
  virtual TChartSeriesKind Kind() const = 0;

  TSeries* Series() const { return FSeries; }
  TObject* SeriesTag() const { return FSeriesTag; }
  // The data series' index in its package; -1 without one.
  int Tag() const { return FTag; }
  void SetChartSeriesData(TSeries* ASeries, TObject* ATag);

  QString Title;
  // The legend's text; empty: the title.
  QString LegendTitle;
  QColor Color{Qt::black};
  int PenWidth{1};
  bool Stacked{false};
  int StackGroup{0};
  bool ShowInLegend{false};
  bool ValueLabels{false};
  bool HatchedBrush{false};
  // Area series: the fill is drawn; the line is drawn.
  bool DrawArea{true};
  bool LinePen{true};
  int VertAxis{1};
  std::vector<TChartPoint> Points;

  void AddPoint(double AValue, const QString& ALabel, const QColor& AColor);
  void AddNull(const QString& ALabel);
  // Part of a baseline comparison (differences, clipped bars, shaded bands): shown, never
  // written back into the data series.
  bool Derived{false};
  int Count() const { return int(Points.size()); }
  bool IsNull(int AIndex) const { return Points.at(AIndex).Null; }
  double Value(int AIndex) const { return Points.at(AIndex).Value; }
  void SetValue(int AIndex, double AValue);

private:
  TSeries* FSeries{nullptr};
  TObject* FSeriesTag{nullptr};
  int FTag{-1};
};

class TVQNLineSeries : public TVQNChartSeries {
public:
  TChartSeriesKind Kind() const override { return TChartSeriesKind::Line; }
};
class TVQNAreaSeries : public TVQNChartSeries {
public:
  TChartSeriesKind Kind() const override { return TChartSeriesKind::Area; }
};
class TVQNPointSeries : public TVQNChartSeries {
public:
  TChartSeriesKind Kind() const override { return TChartSeriesKind::Point; }
};
class TVQNBarSeries : public TVQNChartSeries {
public:
  TChartSeriesKind Kind() const override { return TChartSeriesKind::Bar; }
  int VertIndex() const { return FVertIndex; }
  void SetVertIndex(int AValue) { FVertIndex = AValue; }
  int VertCount() const { return FVertCount < 1 ? 1 : FVertCount; }
  void SetVertCount(int AValue) { FVertCount = AValue; }

private:
  int FVertIndex{0};
  int FVertCount{1};
};

TSeries* GetChartDataSeries(const TVQNChartSeries* AChartSeries);
TObject* GetChartSeriesTag(const TVQNChartSeries* AChartSeries);

// What the chart planner needs to know of each of the four vertical axes.
struct TChartAxisOptions {
  bool Right{false};
  bool ZeroBased{false};
};

// One vertical axis of a plan: shown or not, its band and its range.
struct TChartAxisPlan {
  bool Visible{false};
  bool Right{false};
  TAxisBand Band;
  TAxisRange Range;
  // A grey line at 0 across the plot.
  bool ZeroLine{false};
};

// A stretch of the bottom axis in point indexes, fractions allowed.
struct TIndexWindow {
  double First{0};
  double Last{1};
};

// The numbers of a chart: the axes and their ranges, where estimated periods begin.
struct TSeriesChartPlan {
  TChartAxisPlan Axes[4];
  int PointCount{0};
  // Bottom-axis position where the shaded estimated periods begin; nothing without estimates.
  std::optional<double> EstimatedFrom;
  // What the bottom axis shows edge to edge once zoomed or panned; nothing for the full view.
  std::optional<TIndexWindow> Window;
};

struct TChartPlanInput {
  TChartAxisOptions Axes[4];
  // The slot "TimeData Chart Zoom Absolute Values": absent, or its value.
  std::optional<bool> ZoomAbsoluteValues;
  int PointCount{0};
  // Cells of the first data series in the span: how many are (not) estimated.
  int EstimatedCount{0};
  int NotEstimatedCount{0};
};

// Axes by the series on them: visible when a series uses one, bands per side, automatic ranges
// (bars from 0, stacked groups summed), zero pinning and the estimated region. Also numbers the
// unstacked bars of each axis (VertIndex, VertCount).
TSeriesChartPlan PlanSeriesChart(const std::vector<TVQNChartSeries*>& ASeries,
                                 const TChartPlanInput& AInput);

// Pixels of a plan on a plot rectangle: the bottom axis keeps round(0.7 x step) free at both
// ends, or shows a window of indexes edge to edge; each vertical axis maps its range onto its band.
class TChartGeometry {
public:
  TChartGeometry() = default;
  TChartGeometry(const QRectF& APlot, int APointCount,
                 const std::optional<TIndexWindow>& AWindow = std::nullopt);
  const QRectF& Plot() const { return FPlot; }
  double Step() const { return FStep; }
  int Offset() const { return FOffset; }
  // The indexes at the plot's left and right edges.
  TIndexWindow Window() const { return {XToIndex(FPlot.left()), XToIndex(FPlot.right())}; }
  double IndexToX(double AIndex) const;
  double XToIndex(double AX) const;
  // Nearest point index (clamped to the points).
  int XToPointIndex(double AX) const;
  double ValueToY(const TChartAxisPlan& AAxis, double AValue) const;
  double YToValue(const TChartAxisPlan& AAxis, double AY) const;
  double BandTop(const TChartAxisPlan& AAxis) const;
  double BandBottom(const TChartAxisPlan& AAxis) const;

private:
  QRectF FPlot;
  int FPointCount{0};
  double FStep{1};
  int FOffset{0};
  // Position of index 0.
  double FOrigin{0};
};

// Rectangles smaller than this (pixels, either way) do not zoom in.
constexpr int ZoomMinimumPixels = 16;
// The plan zoomed to a view rectangle: the bottom axis shows the rectangle's indexes, each visible
// vertical axis the values that its own scale gives the rectangle's bottom and top.
TSeriesChartPlan ZoomPlanToRect(const TSeriesChartPlan& APlan, const TChartGeometry& AGeometry,
                                const QRectF& ARect);
// The plan moved so that its content follows the mouse by ADelta pixels.
TSeriesChartPlan PanPlan(const TSeriesChartPlan& APlan, const TChartGeometry& AGeometry,
                         const QPointF& ADelta);

// ---- the chart ----

using TEventDataSeriesToInteger = std::function<int(TSeries* ASeries)>;
using TEventSeriesChartDataSeriesList =
    std::function<void(TSeriesChart* AChart, TTaggedSeriesList* AList)>;
using TEventDataSeriesToDataSeries = std::function<TSeries*(TSeries* ASeries)>;
using TEventToTimeSpan = std::function<TTimeSpan*()>;
using TEventDataSeriesToString = std::function<QString(TSeries* ASeries)>;

class TSeriesChartOverlay;

// A set of time series of one agent over a time span, drawn with Qt Charts; the bands of the
// vertical axes, the bars, the estimated region and the zero lines are painted by the chart.
class TSeriesChart : public QChartView {
  Q_OBJECT

public:
  // AOwner: the host window (an agent window whose slots and messenger the chart uses), or nil.
  TSeriesChart(QWidget* AOwner, TSeriesChartBlock* ABlock, QWidget* AParent);
  ~TSeriesChart() override;
  Q_DISABLE_COPY(TSeriesChart)
  // Runs the overridable creation steps; the factory calls it once after the constructor.
  virtual void AfterConstruction();

  void Build();
  void AddDataSeries(TSeries* ASeries, TObject* ATag);
  void AddRefDataSeries(TSeries* ASeries, TSeries* ARefSeries, TObject* ARefTag, TObject* ATag);

  // The agent window passes these messages on; each rebuilds the chart.
  void Response_ForecastDateChanged(TAgentMessage&) { Build(); }
  void Response_TimeDataChanged(TAgentMessage&) { Build(); }
  void Response_TimeDataScalingChanged(TAgentMessage&) { Build(); }
  void Response_TimeDataValuesChanged(TAgentMessage&) { Build(); }
  void Response_VisibleTimeSpanChanged(TAgentMessage&) { Build(); }

  virtual bool IsVisibleSlot(TSlot* ASlot) const;
  virtual QColor GetSeriesColor(int AIndex) const;

  // Value editing.
  void AcceptChartChanges(int AOption1, int AOption2, int ATimeSpanOption);
  void FlipSign();
  bool CanFlipSign() const;
  bool Modified() const;

  TVQNChartSeries* MouseSeries() const { return FMouseSeries; }
  TVQNChartSeries* ClickedChartSeries() const { return FClickedChartSeries; }
  TSeries* ClickedSeries() const { return FClickedSeries; }
  int ClickedTimeIndex() const { return FClickedTimeIndex; }
  int ClickedPartnerTimeIndex() const { return FClickedPartnerTimeIndex; }
  bool MouseDragging() const { return FMouseDragging; }
  TSeriesChartBlock* Block() const { return FBlock; }
  QWidget* Owner() const { return FOwner.data(); }
  QMenu* PopupMenu() const { return FPopupMenu; }
  // A chart block hands its own menu to its chart.
  void SetPopupMenu(QMenu* AMenu) { FPopupMenu = AMenu; }
  TTaggedSeriesList* DataSeriesList() const { return FDataSeriesList.get(); }
  const std::vector<std::unique_ptr<TVQNChartSeries>>& ChartSeries() const { return FChartSeries; }
  const TSeriesChartPlan& Plan() const { return FPlan; }
  const TChartGeometry& Geometry() const { return FGeometry; }
  // The creation hint, and the hint now shown.
  QString Hint() const { return FHint; }
  // Pixel position of a point of a chart series (view coordinates).
  QPointF PointPosition(const TVQNChartSeries* AChartSeries, int APointIndex) const;
  // The chart series whose point or bar lies at a view position; nil when none.
  TVQNChartSeries* SeriesAt(const QPointF& APos, int* APointIndex = nullptr) const;
  // The labelled values of a vertical axis, as many as fit its band, and their texts.
  static std::vector<double> AxisTicks(const TChartAxisPlan& AAxis, const TChartGeometry& AGeometry,
                                       const QFontMetrics& AMetrics);
  static QString TickText(double AValue, double AStep);
  // Left and right margin widths now in force (pixels beside the plot).
  int LeftMargin() const { return FLeftMargin; }
  int RightMargin() const { return FRightMargin; }

  // Zoom and panning: a left drag on the plot away from a draggable point zooms to its rectangle
  // (right-down) or back to the full view (any other way, or too small); a right drag pans.
  // A build shows the full view again.
  void ZoomToRect(const QRectF& ARect);
  void UndoZoom();
  void Pan(const QPointF& ADelta);
  bool Zoomed() const { return FZoomed; }
  // The rectangle being dragged out with the left button; empty when none.
  QRectF ZoomRectangle() const { return FZoomRect; }

  TEventDataSeriesToInteger OnGetSeriesColorIndex;
  TEventSeriesChartDataSeriesList OnCompileDataSeries;
  TEventDataSeriesToDataSeries OnGetRefDataSeries;
  TEventToTimeSpan OnGetTimeSpan;
  TEventDataSeriesToString OnGetSeriesTitle;

protected:
  virtual void CreatePopupItems() {}
  virtual void FormatCustomAxes() {}
  virtual void CreateHorzAxes() {}
  virtual void CreateVertAxes();
  virtual void PopupMenuPopup() {}
  // Bands of the visible axes; the base splits each side evenly.
  virtual void ArrangeVertAxes();
  virtual bool IsZeroBasedAxis(int AAxis) const;
  virtual int GetVertAxis(const TVQNChartSeries* AChartSeries) const;
  virtual std::unique_ptr<TVQNChartSeries> CreateChartSeries(TSeries* ASeries, TObject* ATag);
  virtual QColor GetEstimatedColor(const TVQNChartSeries* AChartSeries) const;
  virtual QColor GetActualColor(const TVQNChartSeries* AChartSeries) const;
  virtual bool IsZoomToggleAxis(int AAxis) const { return AAxis == 1 || AAxis == 2; }
  virtual int MapTimeIndex(int ATimeIndex, const TVQNChartSeries* AChartSeries) const;

  void FillChartSeries(TVQNChartSeries* AChartSeries);
  TSeriesChartPlan& MutablePlan() { return FPlan; }
  // The span drawn: the host's or the time axis's visible span.
  TTimeSpan* ChartTimeSpan() const;
  // A boolean slot of the owning agent window; nothing without one or without the slot.
  TSlot* HostSlot(const QString& AName) const;
  TAgent* WindowAgent() const;
  // Side of each axis (true: right), changed by descendants that move axes.
  bool FAxisRight[4]{false, false, true, true};
  // Bands set by ArrangeVertAxes, by axis; descendants may set their own.
  TAxisBand FAxisBands[4];
  QString TitleOfDisplayType(int ADisplayType) const;
  void SetHint(const QString& AHint);

  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;

private:
  friend class TSeriesChartOverlay;
  void StartDragging(const QPointF& APos);
  void DragTo(double AY);
  void ToggleZoomByMargin(const QPointF& APos);
  bool ComputeYearOnYearSuperPeriod(int ATimeIndex, int APartnerIndex);
  void KeepSuperPeriod();
  int SpanBegIndex(int AFrequency) const;
  // Qt Charts series and the painted layers from the chart series and the plan.
  void Render();
  void Relayout();
  void UpdateHover(const QPointF& APos);
  void ShowPopupMenu(const QPoint& AGlobalPos);
  void SetZoomRectangle(const QRectF& ARect);

  TVQNChartSeries* FMouseSeries{nullptr};
  std::unique_ptr<TTaggedSeriesList> FDataSeriesList;
  std::vector<std::unique_ptr<TVQNChartSeries>> FChartSeries;
  bool FMouseDragging{false};
  double FClickedY{0};
  std::unique_ptr<TValueObject> FClickedSuperPeriodValue;
  int FClickedPartnerTimeIndex{-1};
  int FClickedTimeIndex{-1};
  TSeries* FClickedSeries{nullptr};
  double FClickedPartnerBaseValue{0};
  double FClickedBaseValue{0};
  TSeriesChartBlock* FBlock{nullptr};
  TVQNChartSeries* FClickedChartSeries{nullptr};
  QPointer<QWidget> FOwner;
  QMenu* FPopupMenu{nullptr};
  TSeriesChartPlan FPlan;
  TChartGeometry FGeometry;
  int FLeftMargin{40};
  int FRightMargin{40};
  QString FHint;
  QString FCreationHint;
  QCategoryAxis* FAxisX{nullptr};
  QValueAxis* FAxisY{nullptr};
  TSeriesChartOverlay* FBackLayer{nullptr};
  TSeriesChartOverlay* FFrontLayer{nullptr};
  QGraphicsRectItem* FZoomBand{nullptr};
  bool FConstructed{false};
  // The plan as built, for undoing a zoom.
  TSeriesChartPlan FFullPlan;
  bool FZoomed{false};
  bool FZoomDragging{false};
  QPointF FZoomStart;
  QRectF FZoomRect;
  // The right button: where it went down, whether it pans and whether it has moved.
  QPointF FRightPress;
  QPointF FPanLast;
  bool FRightDown{false};
  bool FPanning{false};
  bool FRightMoved{false};
};

// The saved chart views of the defaults tool; the defaults tool implements it.
class IChartViewSource {
public:
  virtual ~IChartViewSource() = default;
  virtual int ChartViewCount() const = 0;
  virtual QString ChartViewName(int AIndex) const = 0;
  // The values for "TimeData Chart Series Type", "... Display Types" and "... Frequency".
  virtual QString ChartViewSeriesType(int AIndex) const = 0;
  virtual QString ChartViewDisplayTypes(int AIndex) const = 0;
  virtual QString ChartViewFrequency(int AIndex) const = 0;
};

// The data item's chart: the popup menu that accepts, restores and flips dragged values.
class TItemSeriesChart : public TSeriesChart {
  Q_OBJECT

public:
  using TSeriesChart::TSeriesChart;
  QAction* MIView() const { return FMIView; }
  QAction* MIAccept() const { return FMIAccept; }
  QAction* MIRestore() const { return FMIRestore; }
  QAction* MIAcceptAndUpdateFrequency() const { return FMIAcceptAndUpdateFrequency; }
  QAction* MIAcceptAndUpdateSeriesType() const { return FMIAcceptAndUpdateSeriesType; }
  QAction* MIAcceptAndDevelopFrequency() const { return FMIAcceptAndDevelopFrequency; }
  QAction* MIFlipSign() const { return FMIFlipSign; }
  // Configures the menu as before it pops up.
  void PreparePopup() { PopupMenuPopup(); }

protected:
  void CreatePopupItems() override;
  void PopupMenuPopup() override;

private:
  void ConfigureSeriesTypeItems(QAction* AItem, int AOption1);
  QAction* FMIView{nullptr};
  QAction* FMIAccept{nullptr};
  QAction* FMIRestore{nullptr};
  QAction* FMIAcceptAndUpdateFrequency{nullptr};
  QAction* FMIAcceptAndUpdateSeriesType{nullptr};
  QAction* FMIAcceptAndDevelopFrequency{nullptr};
  QAction* FMIFlipSign{nullptr};
};

// Stacked shares of sub-items (the prism device's window).
class TShareSeriesChart : public TSeriesChart {
  Q_OBJECT

public:
  using TSeriesChart::TSeriesChart;
  // The host's legend text for a series' title.
  std::function<QString(const QString& ATitle)> OnGetLegendText;

protected:
  void CreateVertAxes() override;
  void ArrangeVertAxes() override;
  int GetVertAxis(const TVQNChartSeries* AChartSeries) const override;
  bool IsZeroBasedAxis(int AAxis) const override { return true; }
  bool IsZoomToggleAxis(int AAxis) const override { return false; }
  std::unique_ptr<TVQNChartSeries> CreateChartSeries(TSeries* ASeries, TObject* ATag) override;
  QColor GetEstimatedColor(const TVQNChartSeries* AChartSeries) const override;
  QColor GetActualColor(const TVQNChartSeries* AChartSeries) const override;
};

// What the link and correlation charts read of the slot block tagged to a series.
class IChartSeriesBlock {
public:
  virtual ~IChartSeriesBlock() = default;
  // 0 Line, 1 Bar, 2 Point, 3 Area.
  virtual int ChartType() const = 0;
  virtual QString ChartCaption() const = 0;
  // Link terms: draw on the left axis; correlation blocks: draw on a second axis.
  virtual bool ChartLeftAxis() const { return true; }
  virtual bool ChartSecondAxis() const { return false; }
  virtual int ChartLag() const { return 0; }
  // Position in its block list.
  virtual int ChartBlockIndex() const = 0;
};

// Shared by the link and correlation charts: series kinds and colours by the tagged block.
class TBlockSeriesChart : public TSeriesChart {
  Q_OBJECT

public:
  using TSeriesChart::TSeriesChart;

protected:
  std::unique_ptr<TVQNChartSeries> CreateChartSeries(TSeries* ASeries, TObject* ATag) override;
  QColor GetEstimatedColor(const TVQNChartSeries* AChartSeries) const override;
  QColor GetActualColor(const TVQNChartSeries* AChartSeries) const override;
  static const IChartSeriesBlock* BlockOf(const TVQNChartSeries* AChartSeries);
};

class TLinkSeriesChart : public TBlockSeriesChart {
  Q_OBJECT

public:
  using TBlockSeriesChart::TBlockSeriesChart;
  QColor GetSeriesColor(int AIndex) const override { return LinkSeriesIndexColor(AIndex); }

protected:
  int GetVertAxis(const TVQNChartSeries* AChartSeries) const override;
  bool IsZeroBasedAxis(int AAxis) const override { return false; }
};

class TCorrelSeriesChart : public TBlockSeriesChart {
  Q_OBJECT

public:
  using TBlockSeriesChart::TBlockSeriesChart;

protected:
  int GetVertAxis(const TVQNChartSeries* AChartSeries) const override;
  int MapTimeIndex(int ATimeIndex, const TVQNChartSeries* AChartSeries) const override;
};

// Makes a chart and runs its creation steps.
template <class TChart>
TChart* MakeSeriesChart(QWidget* AOwner, TSeriesChartBlock* ABlock, QWidget* AParent) {
  auto* chart = new TChart(AOwner, ABlock, AParent);
  chart->AfterConstruction();
  return chart;
}

// ---- chart grid and chart blocks ----

using TEventSeriesChartBlockList = std::function<void(TSeriesChartBlockList* AList)>;
using TEventSeriesChartBlock = std::function<void(TSeriesChartBlock* ABlock)>;
using TEventSeriesChartBlockClick =
    std::function<void(TSeriesChartBlock* ABlock, QObject* ASender)>;
using TEventSeriesChartBlockDragDrop = std::function<void(
    TSeriesChartBlock* ABlock, QObject* ASender, QObject* ASource, int AX, int AY)>;
using TEventSeriesChartBlockDragOver =
    std::function<void(TSeriesChartBlock* ABlock, QObject* ASender, QObject* ASource, int AX,
                       int AY, int AState, bool& AAccept)>;

// One cell of a chart grid: a clickable header naming the agent and a series chart below it.
class TSeriesChartBlock : public QFrame {
  Q_OBJECT

public:
  explicit TSeriesChartBlock(TSeriesChartBlockList* ABlockList);
  ~TSeriesChartBlock() override;

  virtual void Build();
  TAgent* Agent() const { return FAgent.data(); }
  void SetAgent(TAgent* AAgent);
  TSeriesChartBlockList* BlockList() const { return FBlockList; }
  void SetBlockList(TSeriesChartBlockList* AList) { FBlockList = AList; }
  QString HeaderText() const;
  void SetHeaderText(const QString& AText);
  int BlockListIndex() const;
  TSeriesChart* SeriesChart() const { return FSeriesChart; }
  TAgentHyperlinkPanel* Header() const { return FHeader; }
  QFrame* Content() const { return FContent; }
  // The text the content panel shows while the chart is hidden.
  QString Caption() const;
  void SetCaption(const QString& AText);
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* AMenu) { FPopupMenu = AMenu; }

  TEventSeriesChartBlockClick OnBlockClick;
  TEventSeriesChartBlockDragDrop OnBlockDragDrop;
  TEventSeriesChartBlockDragOver OnBlockDragOver;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TAgentHyperlinkPanel* FHeader{nullptr};
  QPointer<TAgent> FAgent;
  TSeriesChart* FSeriesChart{nullptr};
  QFrame* FContent{nullptr};
  QLabel* FCaption{nullptr};
  TSeriesChartBlockList* FBlockList{nullptr};
  QMenu* FPopupMenu{nullptr};
};

// A block of a report: its agent is the data item of an item ID.
class TReportSeriesChartBlock : public TSeriesChartBlock {
  Q_OBJECT

public:
  using TSeriesChartBlock::TSeriesChartBlock;
  QString ItemID() const { return FItemID; }
  void SetItemID(const QString& AItemID);

private:
  QString FItemID;
};

// What a freestyle report's block reads of its slot block.
class IFreestyleReportSlotBlock {
public:
  virtual ~IFreestyleReportSlotBlock() = default;
  // The agent of a time-data entry; nil for other blocks or when no agent has the identity.
  virtual TAgent* BlockAgent() const = 0;
  virtual QString BlockAgentID() const = 0;
};

class TFreestyleReportSeriesChartBlock : public TReportSeriesChartBlock {
  Q_OBJECT

public:
  using TReportSeriesChartBlock::TReportSeriesChartBlock;
  TObject* SlotBlock() const { return FSlotBlock; }
  void SetSlotBlock(TObject* ASlotBlock);

private:
  TObject* FSlotBlock{nullptr};
};

// The blocks of a grid, in order; owns them.
class TSeriesChartBlockList {
public:
  TSeriesChartBlockList() = default;
  ~TSeriesChartBlockList();
  Q_DISABLE_COPY(TSeriesChartBlockList)
  // Nothing for nil; inserts at a valid index, appends otherwise.
  void AddBlock(TSeriesChartBlock* ABlock, int AIndex);
  TSeriesChartBlock* GetBlock(int AIndex) const;
  int Count() const { return int(FBlocks.size()); }
  int IndexOf(const TSeriesChartBlock* ABlock) const;
  // Frees every block.
  void Clear();

private:
  std::vector<TSeriesChartBlock*> FBlocks;
};

class TSeriesChartGrid;

// The panel that places the blocks into columns and rows of absolute sizes.
class TSeriesChartGridPanel : public QWidget {
  Q_OBJECT

public:
  explicit TSeriesChartGridPanel(TSeriesChartGrid* AGrid);
  int ColCount() const;
  int RowCount() const;
  int RowHeight() const;
  // Takes every block off the panel (not freed).
  void Reset();
  // Places the blocks of the list and resizes.
  void BuildPanel();
  void ResizePanel();
  std::vector<int> ColumnWidths() const { return FColumnWidths; }

protected:
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

private:
  TSeriesChartGrid* FGrid{nullptr};
  std::vector<QPointer<QWidget>> FChildren;
  std::vector<int> FColumnWidths;
};

// Many small series charts, one per agent, in a grid of columns and rows that scrolls.
class TSeriesChartGrid : public QScrollArea {
  Q_OBJECT

public:
  explicit TSeriesChartGrid(QWidget* AParent);
  ~TSeriesChartGrid() override;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
  }
  void Build();

  int ColCount() const { return FColCount; }
  void SetColCount(int AValue);
  int VisibleRowCount() const { return FVisibleRowCount; }
  void SetVisibleRowCount(int AValue);
  bool Symmetric() const { return FSymmetric; }
  void SetSymmetric(bool AValue);
  bool ShowAll() const { return FShowAll; }
  void SetShowAll(bool AValue);
  // Block count / columns rounded up, at least 1.
  int RowCount() const;
  // The larger of height / RowCount and height / VisibleRowCount.
  int RowHeight() const;
  // The height the rows share: the visible height of the scroll box.
  int GridHeight() const;
  TSeriesChartGridPanel* GridPanel() const { return FGridPanel; }
  TSeriesChartBlockList* BlockList() const { return FBlockList.get(); }
  void ShowFirst();
  void ShowLast();

  TEventSeriesChartBlockList OnBuildBlockList;
  TEventToTimeSpan OnGetTimeSpan;
  TEventSeriesChartBlockDragDrop OnBlockDragDrop;
  TEventSeriesChartBlockDragOver OnBlockDragOver;
  TEventSeriesChartBlock OnBlockAssignPopup;
  TEventSeriesChartBlock OnRemoveBlock;
  TEventSeriesChartBlockClick OnBlockClick;

protected:
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  void RebuildPanel();
  QString GridSeriesTitle(TSeries* ASeries) const;

  TSeriesChartGridPanel* FGridPanel{nullptr};
  std::unique_ptr<TSeriesChartBlockList> FBlockList;
  int FColCount{1};
  int FUpdateCount{0};
  int FVisibleRowCount{1};
  bool FSymmetric{false};
  bool FShowAll{false};
};
