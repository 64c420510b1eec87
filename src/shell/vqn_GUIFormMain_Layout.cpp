// The main window's panels: navigator bar, tool panes with their splitters, desktop, status bar.
#include "shell/vqn_GUIFormMain.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "gui/support/ALed.h"
#include "gui/support/vqn_GUIClasses.h"
#include "gui/support/vqn_GUIFonts.h"
#include "shell/vqn_GUIFormMain_Actions.h"

namespace {

// What the time navigator keeps for its track bar and the gaps around it.
constexpr int KTrackBarRoom = 160;
// What a window manager's borders take from the screen's width, and the navigator's margins.
constexpr int KFrameRoom = 16;
constexpr int KNavigatorMargin = 2;
// What the network panel keeps beside the two links: its frame and the user link's borders.
constexpr int KUserRoom = 10;

QFrame* MakePanel(QWidget* AParent, const QString& AName, const QString& AHint = QString()) {
  auto* panel = new QFrame(AParent);
  panel->setObjectName(AName);
  if (!AHint.isEmpty()) SetShortLongHint(panel, AHint);
  return panel;
}

QFrame* MakeStatusPanel(QWidget* AParent, const QString& AName, const QString& AHint) {
  QFrame* panel = MakePanel(AParent, AName, AHint);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Sunken);
  return panel;
}

// The bar between a tool pane and the desktop: dragging it resizes the pane, and a pane dragged
// below the minimum size snaps shut.
class TPaneSplitter : public QWidget {
public:
  TPaneSplitter(QWidget* AParent, Qt::Orientation AOrientation, int ASign,
                std::function<int()> ASize, std::function<void(int)> ASetSize)
      : QWidget(AParent), FOrientation(AOrientation), FSign(ASign), FSize(std::move(ASize)),
        FSetSize(std::move(ASetSize)) {
    setCursor(AOrientation == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
  }

protected:
  void mousePressEvent(QMouseEvent* AEvent) override {
    FStart = AEvent->globalPosition().toPoint();
    FStartSize = FSize();
    FDragging = true;
  }
  void mouseMoveEvent(QMouseEvent* AEvent) override {
    if (!FDragging) return;
    const QPoint delta = AEvent->globalPosition().toPoint() - FStart;
    int size = FStartSize + FSign * (FOrientation == Qt::Horizontal ? delta.x() : delta.y());
    if (size < TGUIFormMain::PaneMinSize) size = 0;
    FSetSize(size);
  }
  void mouseReleaseEvent(QMouseEvent*) override { FDragging = false; }

private:
  Qt::Orientation FOrientation;
  int FSign;
  std::function<int()> FSize;
  std::function<void(int)> FSetSize;
  QPoint FStart;
  int FStartSize{0};
  bool FDragging{false};
};

// The navigator bar's holder: it shows every row of the bar while they fit beside the window's
// other parts, and under a font so large that the bar wraps into more rows than the screen has
// room for it keeps one row at least and scrolls to the others.
class TNavigatorBox : public QScrollArea {
public:
  explicit TNavigatorBox(QWidget* AParent) : QScrollArea(AParent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  QSize sizeHint() const override {
    return widget() ? QSize(widget()->sizeHint().width(), Rows()) : QScrollArea::sizeHint();
  }
  QSize minimumSizeHint() const override {
    return widget() ? QSize(0, std::min(Rows(), widget()->minimumSizeHint().height()))
                    : QScrollArea::minimumSizeHint();
  }

  // The controls whose lines the box's lower edge never cuts.
  void SetLines(const QList<QWidget*>& ALines) {
    FLines.clear();
    for (QWidget* line : ALines)
      FLines << line;
    widget()->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FitViewport(); });
  }

protected:
  void resizeEvent(QResizeEvent* AEvent) override {
    QScrollArea::resizeEvent(AEvent);
    // The rows follow the width.
    if (AEvent->size().width() != AEvent->oldSize().width()) updateGeometry();
    FitViewport();
  }
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AWatched == widget() && AEvent->type() == QEvent::Resize) FitViewport();
    return QScrollArea::eventFilter(AWatched, AEvent);
  }

private:
  // The height of all rows at the box's width.
  int Rows() const { return widget()->heightForWidth(width()); }
  // Where the box has room for part of a line only, it shows the lines above it and leaves the
  // rest blank: a line cut in half reads as a line covered by the panes below.
  void FitViewport() {
    if (FFitting || !widget()) return;
    FFitting = true;
    QScrollBar* bar = verticalScrollBar();
    const int full = contentsRect().height();
    const auto lineAt = [this](int AY, int& ATop, int& ABottom) {
      for (const QPointer<QWidget>& line : FLines) {
        if (!line || !line->isVisibleTo(widget())) continue;
        ATop = line->mapTo(widget(), QPoint(0, 0)).y();
        ABottom = ATop + line->height();
        if (ATop < AY && AY < ABottom) return true;
      }
      return false;
    };
    // The upper edge moves to the line's edge in the direction the box scrolls; the lower edge
    // rises to the top of the line it would cut, or to the end of the rows.
    int top = bar->value();
    for (int lineTop = 0, lineBottom = 0; lineAt(top, lineTop, lineBottom);)
      top = top > FTop ? lineBottom : lineTop;
    int cut = std::min(top + full, Rows());
    for (int lineTop = 0, lineBottom = 0; lineAt(cut, lineTop, lineBottom);)
      cut = lineTop;
    const int margin = cut > top ? top + full - cut : 0;
    if (viewportMargins().bottom() != margin) setViewportMargins(0, 0, 0, margin);
    bar->setValue(top);
    FTop = bar->value();
    FFitting = false;
  }

  QList<QPointer<QWidget>> FLines;
  bool FFitting{false};
  int FTop{0};
};

} // namespace

// ---- track bar ----

TTimeTrackBar::TTimeTrackBar(QWidget* AParent) : QSlider(Qt::Horizontal, AParent) {
  setTickPosition(QSlider::TicksBelow);
  setSingleStep(1);
}

void TTimeTrackBar::SetSelection(int AStart, int AEnd) {
  FSelStart = AStart;
  FSelEnd = AEnd;
  update();
}

void TTimeTrackBar::paintEvent(QPaintEvent* AEvent) {
  // The selected range (the forecast periods) as a band under the groove.
  if (FSelEnd >= FSelStart && maximum() > minimum()) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const int handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).width();
    const int span = groove.width() - handle;
    const auto x = [&](int AValue) {
      return groove.left() + handle / 2 +
             QStyle::sliderPositionFromValue(minimum(), maximum(), AValue, span);
    };
    const int from = qBound(minimum(), FSelStart, maximum());
    const int to = qBound(minimum(), FSelEnd, maximum());
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(x(from), groove.top()), QPoint(x(to), groove.bottom())),
                     palette().color(QPalette::Highlight).lighter(150));
  }
  QSlider::paintEvent(AEvent);
}

// ---- panels ----

void TGUIFormMain::BuildLayout() {
  FMenuBar = new QMenuBar(this);
  // The bar's "»" menu takes the entries a large font pushes off the bar, the counts and the
  // macro buttons of its end among them: it is ours, so that it opens fitted into the screen.
  if (auto* more = FMenuBar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"))) {
    auto* menu = new QMenu(FMenuBar);
    menu->setObjectName(QStringLiteral("MenuBarMore"));
    more->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { FitMenuIntoScreen(menu); });
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(FMenuBar);
  BuildNavigator();
  layout->addWidget(FNavigatorBox);

  QFrame* content = MakePanel(this, QStringLiteral("PanelContent"));
  auto* middle = new QHBoxLayout(content);
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  FPanelToolsLeft = MakePanel(content, QStringLiteral("PanelToolsLeft"));
  FPanelToolsRight = MakePanel(content, QStringLiteral("PanelToolsRight"));
  FPanelDesktop = MakePanel(content, QStringLiteral("PanelDesktop"));
  FPanelDesktop->setAutoFillBackground(true);
  QPalette desktop = FPanelDesktop->palette();
  desktop.setColor(QPalette::Window, Qt::white);
  FPanelDesktop->setPalette(desktop);
  FPanelToolsBottom = MakePanel(FPanelDesktop, QStringLiteral("PanelToolsBottom"));
  for (QWidget* pane : {FPanelToolsLeft, FPanelToolsRight, FPanelToolsBottom}) {
    pane->setAutoFillBackground(true);
    pane->setPalette(QPalette(palette().color(QPalette::Window)));
  }

  const auto makeSplitter = [this](TToolPane APane, QWidget* AParent, Qt::Orientation AOrientation,
                                   int ASign, const QString& AName) {
    auto* splitter = new TPaneSplitter(
        AParent, AOrientation, ASign, [this, APane] { return PaneSize(APane); },
        [this, APane](int ASize) { SetPaneSize(APane, ASize); });
    splitter->setObjectName(AName);
    if (AOrientation == Qt::Horizontal)
      splitter->setFixedWidth(3);
    else
      splitter->setFixedHeight(3);
    return splitter;
  };
  Pane(TToolPane::Left) = {FPanelToolsLeft,
                           makeSplitter(TToolPane::Left, content, Qt::Horizontal, 1,
                                        QStringLiteral("SplitterToolsLeft")),
                           nullptr, 0, 200};
  Pane(TToolPane::Right) = {FPanelToolsRight,
                            makeSplitter(TToolPane::Right, content, Qt::Horizontal, -1,
                                         QStringLiteral("SplitterToolsRight")),
                            nullptr, 0, 185};
  Pane(TToolPane::Bottom) = {FPanelToolsBottom,
                             makeSplitter(TToolPane::Bottom, FPanelDesktop, Qt::Vertical, -1,
                                          QStringLiteral("SplitterToolsBottom")),
                             nullptr, 0, 0};
  for (const TToolPane pane : {TToolPane::Left, TToolPane::Right})
    Pane(pane).Panel->setFixedWidth(0);
  FPanelToolsBottom->setFixedHeight(0);
  // The desktop takes what the side panes leave, and its tools show what fits of them: under a
  // large font their bars would widen the desktop, and with it the window, beyond the screen.
  FPanelDesktop->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  middle->addWidget(FPanelToolsLeft);
  middle->addWidget(Pane(TToolPane::Left).Splitter);
  middle->addWidget(FPanelDesktop, 1);
  middle->addWidget(Pane(TToolPane::Right).Splitter);
  middle->addWidget(FPanelToolsRight);
  // Child windows float over the desktop; the bottom pane keeps to its lower edge.
  auto* desktopLayout = new QVBoxLayout(FPanelDesktop);
  desktopLayout->setContentsMargins(0, 0, 0, 0);
  desktopLayout->setSpacing(0);
  desktopLayout->addStretch(1);
  desktopLayout->addWidget(Pane(TToolPane::Bottom).Splitter);
  desktopLayout->addWidget(FPanelToolsBottom);
  layout->addWidget(content, 1);

  BuildStatusBar();
  layout->addWidget(FPanelStatus);
  SizeBarsToFont();
}

void TGUIFormMain::BuildNavigator() {
  auto* box = new TNavigatorBox(this);
  box->setObjectName(QStringLiteral("ScrollBoxNavigator"));
  FNavigatorBox = box;
  FPanelNavigator = MakePanel(box, QStringLiteral("PanelNavigator"));
  box->setWidget(FPanelNavigator);
  auto* bar = new TFlowLayout(FPanelNavigator, 6);
  bar->setContentsMargins(KNavigatorMargin, KNavigatorMargin, KNavigatorMargin, KNavigatorMargin);

  FPanelToolbarDefaults = MakePanel(FPanelNavigator, QStringLiteral("PanelToolbarDefaults"));
  auto* defaults = new TFlowLayout(FPanelToolbarDefaults, 8);
  const QString csaHint =
      QStringLiteral("|Set default for calendar and seasonal adjustment (CSA type)");
  const struct {
    const char* Panel;
    const char* Hint;
    QList<std::array<QString, 3>> Buttons; // name, caption, hint
  } groups[] = {
      {"PanelCSA",
       nullptr,
       {{QStringLiteral("RadioButtonUA"), QStringLiteral("UA"),
         QStringLiteral("Unadjusted") + csaHint},
        {QStringLiteral("RadioButtonFA"), QStringLiteral("FA"),
         QStringLiteral("Fully Adjusted (calendar and seasonally)") + csaHint},
        {QStringLiteral("RadioButtonSA"), QStringLiteral("SA"),
         QStringLiteral("Seasonally Adjusted") + csaHint},
        {QStringLiteral("RadioButtonCA"), QStringLiteral("CA"),
         QStringLiteral("Calendar Adjusted") + csaHint}}},
      {"PanelFrequency",
       "Set default frequency",
       {{QStringLiteral("RadioButtonYear"), QStringLiteral("Year"),
         QStringLiteral("Default Frequency|Set default frequency")},
        {QStringLiteral("RadioButtonHalfYear"), QStringLiteral("Half-Year"),
         QStringLiteral("Default Frequency|Set default frequency")},
        {QStringLiteral("RadioButtonQuarter"), QStringLiteral("Quarter"),
         QStringLiteral("Default Frequency|Set default frequency")},
        {QStringLiteral("RadioButtonMonth"), QStringLiteral("Month"),
         QStringLiteral("Default Frequency|Set default frequency")}}},
      {"PanelTimeSpan",
       "Set default time span",
       {{QStringLiteral("RadioButtonExPostSpan"), QStringLiteral("Ex-post"),
         QStringLiteral("Default Time Span|Set default time span")},
        {QStringLiteral("RadioButtonExAnteSpan"), QStringLiteral("Ex-Ante"),
         QStringLiteral("Default Time Span|Set default time span")},
        {QStringLiteral("RadioButtonTotalSpan"), QStringLiteral("Total"),
         QStringLiteral("Default Time Span|Set default time span")}}},
  };
  int group = 0;
  for (const auto& entry : groups) {
    auto* panel = new TRadioGroup(FPanelToolbarDefaults);
    panel->setObjectName(QString::fromLatin1(entry.Panel));
    if (entry.Hint) SetShortLongHint(panel, QString::fromLatin1(entry.Hint));
    for (const auto& [name, caption, hint] : entry.Buttons) {
      QRadioButton* button = panel->AddButton(name, caption);
      SetShortLongHint(button, hint);
      FRadioButtons[group] << button;
    }
    // The first button of each group is the default at start.
    FRadioButtons[group].first()->setChecked(true);
    defaults->addWidget(panel);
    ++group;
  }
  bar->addWidget(FPanelToolbarDefaults);

  FPanelToolbarTimeNavigator =
      MakePanel(FPanelNavigator, QStringLiteral("PanelToolbarTimeNavigator"));
  FSpeedButtonTimeSpan = new QToolButton(FPanelToolbarTimeNavigator);
  FSpeedButtonTimeSpan->setObjectName(QStringLiteral("SpeedButtonTimeSpan"));
  FSpeedButtonTimeSpan->setAutoRaise(true);
  FComboBoxTime = new QComboBox(FPanelToolbarTimeNavigator);
  FComboBoxTime->setObjectName(QStringLiteral("ComboBoxTime"));
  FComboBoxTime->setMaxVisibleItems(20);
  FComboBoxTime->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  FComboBoxTime->setMinimumContentsLength(8);
  SetShortLongHint(FComboBoxTime, QStringLiteral("Active Period"));
  FLabelFirstPeriod = new QLabel(FPanelToolbarTimeNavigator);
  FLabelFirstPeriod->setObjectName(QStringLiteral("LabelFirstPeriod"));
  FLabelFirstPeriod->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetShortLongHint(FLabelFirstPeriod, QStringLiteral("First visible period of active frequency"));
  FLabelLastPeriod = new QLabel(FPanelToolbarTimeNavigator);
  FLabelLastPeriod->setObjectName(QStringLiteral("LabelLastPeriod"));
  SetShortLongHint(FLabelLastPeriod, QStringLiteral("Last visible period of active frequency"));
  FTrackBarTime = new TTimeTrackBar(FPanelToolbarTimeNavigator);
  FTrackBarTime->setObjectName(QStringLiteral("TrackBarTime"));
  FTrackBarTime->setPageStep(1);
  SetShortLongHint(FTrackBarTime, QStringLiteral("Time Navigator"));
  connect(FComboBoxTime, &QComboBox::currentIndexChanged, this, &TGUIFormMain::ComboBoxTimeChange);
  connect(FTrackBarTime, &QSlider::valueChanged, this, &TGUIFormMain::TrackBarTimeChange);
  FPanelToolbarTimeNavigator->installEventFilter(this);
  // It takes what the defaults leave of their row, or a row of its own.
  FPanelToolbarTimeNavigator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(FPanelToolbarTimeNavigator);
  QList<QWidget*> lines{FPanelToolbarTimeNavigator};
  for (const QList<QRadioButton*>& buttons : FRadioButtons)
    for (QRadioButton* button : buttons)
      lines << button;
  box->SetLines(lines);
}

void TGUIFormMain::SizeBarsToFont() {
  const int height = qMax(FComboBoxTime->sizeHint().height(), FTrackBarTime->sizeHint().height());
  FPanelToolbarTimeNavigator->setMinimumHeight(height + 4);
  // Room for the button, the box, both labels and a usable track bar.
  const int label = FLabelFirstPeriod->fontMetrics().horizontalAdvance(QStringLiteral("0000-M00"));
  // A large font must not widen the window, with its frame, beyond the screen.
  const QScreen* screen = this->screen();
  const int room = screen
                       ? screen->availableGeometry().width() - KFrameRoom - 2 * KNavigatorMargin -
                             style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                       : QWIDGETSIZE_MAX;
  FPanelToolbarTimeNavigator->setMinimumWidth(
      std::min(room, FSpeedButtonTimeSpan->sizeHint().width() + FComboBoxTime->sizeHint().width() +
                         2 * label + KTrackBarRoom));
  FitStatusPanels();
}

void TGUIFormMain::FitStatusPanels() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const int room = screen->availableGeometry().width() - KFrameRoom - 2 * KNavigatorMargin -
                   style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const bool update = FPanelStatusUpdate->isVisibleTo(this);
  const auto frames = [](const QFrame* APanel) { return 2 * APanel->frameWidth(); };
  // The update panel's link reads in full once a new version shows it.
  const int updateWidth = std::min(
      room / 4, FUpdateTextWidth.Of(FPanelStatusUpdate->font(), QStringLiteral("UPDATE")) + 16);
  FPanelStatusUpdate->setMinimumWidth(updateWidth);
  const QMargins margins = FPanelStatusMessages->layout()->contentsMargins();
  const int spacing = FPanelStatus->layout()->spacing();
  // What the row takes besides the texts: frames, margins, the light and the gaps.
  const int fixed = frames(FPanelStatusMessages) + margins.left() + margins.right() +
                    FPanelStatusMessages->layout()->spacing() +
                    FPanelDiagnosis->sizeHint().width() + KUserRoom +
                    (update ? updateWidth + frames(FPanelStatusUpdate) + spacing : 0) +
                    2 * spacing + FPanelStatusHint->minimumSizeHint().width();
  // The connection's state reads whole; the user's link shows its dots at least.
  const QFont& connectionFont = FNetworkConnectionDisplay->TextLabel()->font();
  const int connectionText =
      std::max(FOfflineTextWidth.Of(connectionFont, QStringLiteral("OFFLINE")),
               FOnlineTextWidth.Of(connectionFont, QStringLiteral("ONLINE")));
  const int connection = std::min(room - fixed, connectionText + 16);
  const int dots =
      FNetworkUserDisplay->PointsLabel()->sizeHint().width() + 2 * THyperlinkPanel::BorderWidth;
  // The counts read whole, numbers included: where the row lacks room for them in its font, they
  // take a smaller size of it that fits.
  FitCountsFont(room - fixed - connection - dots - 4);
  FFittedCountsWidth =
      FCountsTextWidth.Of(FLabelStatusMessages->font(), FLabelStatusMessages->text());
  const int counts =
      std::max(1, std::min(FFittedCountsWidth + 4, room - fixed - connection - dots));
  FLabelStatusMessages->setMinimumWidth(counts);
  const int user = std::max(
      dots, std::min({FNetworkUserDisplay->FullWidth(), 150, room - fixed - connection - counts}));
  FPanelNetworkConnection->setFixedWidth(connection);
  FPanelStatusNetwork->setFixedWidth(connection + user + KUserRoom);
  // The row's own sizes follow at once, before the window's layout asks for them.
  FPanelStatusMessages->updateGeometry();
  FPanelStatus->updateGeometry();
}

void TGUIFormMain::FitCountsFont(int ARoom) {
  const QFont row = FPanelStatusMessages->font();
  const QString text = FLabelStatusMessages->text();
  QFont fitted;
  if (QFontMetrics(row).horizontalAdvance(text) > ARoom && row.pointSizeF() > 0) {
    // Only the size is the label's own: the rest follows the row.
    double size = row.pointSizeF();
    fitted.setPointSizeF(size);
    while (size > 1 && QFontMetrics(fitted.resolve(row)).horizontalAdvance(text) > ARoom) {
      size = std::max(1.0, std::floor(size * 0.9));
      fitted.setPointSizeF(size);
    }
  }
  // Unchanged, this changes nothing.
  FLabelStatusMessages->setFont(fitted);
}

void TGUIFormMain::FitMenuIntoScreen(QMenu* AMenu) {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QSize room = screen->availableGeometry().size();
  // One column within the screen: Qt wraps a menu taller than the screen into columns side by
  // side, which a large font pushes past the screen's edge.
  const auto fits = [AMenu, room] {
    const QSize hint = AMenu->sizeHint();
    if (hint.width() > room.width() || hint.height() > room.height()) return false;
    int left = -1;
    for (QAction* action : AMenu->actions()) {
      const QRect place = action->isVisible() ? AMenu->actionGeometry(action) : QRect();
      if (place.isEmpty()) continue;
      if (left < 0) left = place.left();
      if (place.left() != left) return false;
    }
    return true;
  };
  // The menus' font where it fits, else the largest smaller size of it that does.
  AMenu->setFont(QFont());
  double size = AMenu->font().pointSizeF();
  QFont fitted;
  while (size > 1 && !fits()) {
    size = std::max(1.0, std::floor(size * 0.9));
    fitted.setPointSizeF(size);
    AMenu->setFont(fitted);
  }
}

void TGUIFormMain::FontApplied() {
  TGUIForm::FontApplied();
  // The menus, context menus included, wear the windows' font.
  SetMenuFont(font());
  SizeBarsToFont();
  // The user link's width follows its text.
  if (StartedUp()) UpdateNetworkDisplay();
  LayoutTimeNavigator();
  // Controls that grew with the font before the bars were shared out again may have widened the
  // window: it goes back within the screen.
  if (const QScreen* screen = this->screen(); screen && isVisible()) {
    layout()->activate();
    const int width =
        screen->availableGeometry().width() - (frameGeometry().width() - this->width());
    if (this->width() > width) {
      const Qt::WindowStates state = windowState();
      resize(std::max(width, minimumWidth()), height());
      setWindowState(state);
    }
  }
}

void TGUIFormMain::LayoutTimeNavigator() {
  QWidget* panel = FPanelToolbarTimeNavigator;
  const int height = panel->height();
  const auto place = [height](QWidget* AWidget, int ALeft, int AWidth) {
    const int h = qMin(AWidget->sizeHint().height(), height);
    AWidget->setGeometry(ALeft, (height - h) / 2, AWidth, h);
  };
  place(FSpeedButtonTimeSpan, 2, FSpeedButtonTimeSpan->sizeHint().width());
  place(FComboBoxTime, FSpeedButtonTimeSpan->geometry().right() + 4,
        FComboBoxTime->sizeHint().width());
  for (QLabel* label : {FLabelFirstPeriod, FLabelLastPeriod})
    label->adjustSize();
  const int left = FComboBoxTime->geometry().right() + 10;
  // A row too narrow for both periods beside a usable track bar (a large font on a small
  // screen) shows the track bar alone rather than labels over each other.
  const bool labels = FSpeedButtonTimeSpan->sizeHint().width() + FComboBoxTime->sizeHint().width() +
                          FLabelFirstPeriod->width() + FLabelLastPeriod->width() + KTrackBarRoom <=
                      panel->width();
  for (QLabel* label : {FLabelFirstPeriod, FLabelLastPeriod})
    label->setVisible(labels);
  if (!labels) {
    place(FTrackBarTime, left, qMax(0, panel->width() - left - 10));
    return;
  }
  place(FLabelFirstPeriod, left, FLabelFirstPeriod->width());
  // The last label keeps to the right edge; the track bar fills what lies between the labels.
  place(FLabelLastPeriod, panel->width() - FLabelLastPeriod->width() - 10,
        FLabelLastPeriod->width());
  const int trackLeft = FLabelFirstPeriod->geometry().left() + FLabelFirstPeriod->width() + 5;
  place(FTrackBarTime, trackLeft, qMax(0, FLabelLastPeriod->geometry().left() - trackLeft - 5));
}

bool TGUIFormMain::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::StatusTip) {
    // The hint line shows the program's current hint. A hint inside another top-level window
    // (an agent window, its menus) travels up to that window, which shows none: it is taken
    // there. Hints of this window's own controls reach event().
    const auto* widget = qobject_cast<const QWidget*>(AWatched);
    if (!widget || (widget->isWindow() && widget != this))
      ApplicationHint(static_cast<QStatusTipEvent*>(AEvent)->tip());
  } else if (AWatched == FPanelToolbarTimeNavigator && AEvent->type() == QEvent::Resize) {
    LayoutTimeNavigator();
  }
  return TGUIForm::eventFilter(AWatched, AEvent);
}

void TGUIFormMain::BuildStatusBar() {
  FPanelStatus = MakePanel(this, QStringLiteral("PanelStatus"));
  auto* row = new QHBoxLayout(FPanelStatus);
  row->setContentsMargins(0, 1, 0, 1);
  row->setSpacing(2);

  FPanelStatusHint = new QLabel(FPanelStatus);
  FPanelStatusHint->setObjectName(QStringLiteral("PanelStatusHint"));
  FPanelStatusHint->setFrameShape(QFrame::StyledPanel);
  FPanelStatusHint->setFrameShadow(QFrame::Sunken);
  FPanelStatusHint->setMinimumWidth(0);
  FPanelStatusHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  SetShortLongHint(FPanelStatusHint, QStringLiteral("Read context sensitive hints here."));
  row->addWidget(FPanelStatusHint, 1);

  FPanelStatusMessages = MakeStatusPanel(FPanelStatus, QStringLiteral("PanelStatusMessages"),
                                         QStringLiteral("Message packages"));
  auto* messages = new QHBoxLayout(FPanelStatusMessages);
  messages->setContentsMargins(2, 0, 4, 0);
  messages->setSpacing(2);
  FPanelDiagnosis = MakePanel(FPanelStatusMessages, QStringLiteral("PanelDiagnosis"),
                              QStringLiteral("System State (Click for details)"));
  auto* diagnosis = new QHBoxLayout(FPanelDiagnosis);
  diagnosis->setContentsMargins(2, 2, 2, 2);
  FALedInfos = new TALed(FPanelDiagnosis);
  FALedInfos->setObjectName(QStringLiteral("ALedInfos"));
  FALedInfos->ChangeStyle(LEDHorizontal);
  FALedInfos->ChangeBlink(false);
  FALedInfos->SetInterval(500);
  FALedInfos->setCursor(Qt::PointingHandCursor);
  connect(FALedInfos, &TALed::clicked, this, &TGUIFormMain::ALedInfosClick);
  diagnosis->addWidget(FALedInfos);
  messages->addWidget(FPanelDiagnosis);
  FLabelStatusMessages = new QLabel(FPanelStatusMessages);
  FLabelStatusMessages->setObjectName(QStringLiteral("LabelStatusMessages"));
  messages->addWidget(FLabelStatusMessages);
  row->addWidget(FPanelStatusMessages);

  FPanelStatusNetwork =
      MakeStatusPanel(FPanelStatus, QStringLiteral("PanelStatusNetwork"), QString());
  auto* network = new QHBoxLayout(FPanelStatusNetwork);
  network->setContentsMargins(0, 0, 0, 0);
  network->setSpacing(0);
  FPanelNetworkConnection = MakePanel(FPanelStatusNetwork, QStringLiteral("PanelNetworkConnection"),
                                      QStringLiteral("Connection status (remote database server)"));
  FPanelNetworkUser = MakePanel(FPanelStatusNetwork, QStringLiteral("PanelNetworkUser"),
                                QStringLiteral("Active user"));
  network->addWidget(FPanelNetworkConnection);
  network->addWidget(FPanelNetworkUser, 1);
  row->addWidget(FPanelStatusNetwork);

  FPanelStatusUpdate = MakeStatusPanel(
      FPanelStatus, QStringLiteral("PanelStatusUpdate"),
      QStringLiteral("A new version of PEMLA is available. Click to download update package."));
  row->addWidget(FPanelStatusUpdate);
  // Shown only when the update agent finds a new version.
  FPanelStatusUpdate->hide();

  // The links fill their panels.
  const auto makeLink = [](QFrame* APanel, const QString& AName, const QString& AText) {
    auto* fill = new QHBoxLayout(APanel);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* link = new THyperlinkPanel(APanel);
    link->setObjectName(AName);
    link->SetText(AText);
    fill->addWidget(link);
    return link;
  };
  FUpdateDisplay =
      makeLink(FPanelStatusUpdate, QStringLiteral("FUpdateDisplay"), QStringLiteral("UPDATE"));
  FUpdateDisplay->SetActiveColor(Qt::black);
  FUpdateDisplay->SetTextAlignment(Qt::AlignCenter);
  FUpdateDisplay->SetActive(true);
  connect(FUpdateDisplay, &THyperlinkPanel::clicked, this, &TGUIFormMain::UpdateDisplayClick);
  FNetworkConnectionDisplay =
      makeLink(FPanelNetworkConnection, QStringLiteral("FNetworkConnectionDisplay"),
               QStringLiteral("Server"));
  FNetworkConnectionDisplay->SetActiveColor(Qt::black);
  FNetworkConnectionDisplay->SetTextAlignment(Qt::AlignCenter);
  FNetworkConnectionDisplay->SetActive(false);
  connect(FNetworkConnectionDisplay, &THyperlinkPanel::clicked, this,
          &TGUIFormMain::NetworkConnectionClick);
  FNetworkUserDisplay =
      makeLink(FPanelNetworkUser, QStringLiteral("FNetworkUserDisplay"), QStringLiteral("User"));
  FNetworkUserDisplay->SetActive(false);
  connect(FNetworkUserDisplay, &THyperlinkPanel::clicked, this, [this] {
    if (QAction* login = Action(QStringLiteral("ActionLogin"))) login->trigger();
  });
}

QString TGUIFormMain::StatusHintText() const {
  return FPanelStatusHint->text();
}

QString TGUIFormMain::StatusMessagesText() const {
  // Counts not yet shown are the ones the label is about to show.
  return FCountsFitQueued ? MessageCountsText(FCountsDone, FCountsOpen)
                          : FLabelStatusMessages->text();
}

QList<QRadioButton*> TGUIFormMain::RadioButtons(int AGroup) const {
  return AGroup >= 0 && AGroup < 3 ? FRadioButtons[AGroup] : QList<QRadioButton*>();
}

// ---- tool panes ----

TGUIFormMain::TPane& TGUIFormMain::Pane(TToolPane APane) {
  return FPanes[static_cast<int>(APane)];
}

const TGUIFormMain::TPane& TGUIFormMain::Pane(TToolPane APane) const {
  return FPanes[static_cast<int>(APane)];
}

int TGUIFormMain::PaneSize(TToolPane APane) const {
  return Pane(APane).Size;
}

int TGUIFormMain::PaneTag(TToolPane APane) const {
  return Pane(APane).Tag;
}

QWidget* TGUIFormMain::PaneSplitter(TToolPane APane) const {
  return Pane(APane).Splitter;
}

void TGUIFormMain::SetPaneSize(TToolPane APane, int ASize) {
  TPane& pane = Pane(APane);
  const int size = qMax(ASize, 0);
  const bool changed = size != pane.Size;
  pane.Size = size;
  if (APane == TToolPane::Bottom)
    pane.Panel->setFixedHeight(size);
  else
    pane.Panel->setFixedWidth(size);
  // Only a real change counts as a resize, as with any window.
  if (changed) PaneResized(APane);
}

void TGUIFormMain::PaneResized(TToolPane APane) {
  const TPane& pane = Pane(APane);
  if (pane.Action) pane.Action->setChecked(pane.Size > PaneMinSize);
}

void TGUIFormMain::ShowToolPaneExecute(TToolPane APane, bool AChecked) {
  TPane& pane = Pane(APane);
  const auto setSplitter = [&pane, APane](int AThickness) {
    if (APane == TToolPane::Bottom)
      pane.Splitter->setFixedHeight(AThickness);
    else
      pane.Splitter->setFixedWidth(AThickness);
  };
  if (AChecked) {
    setSplitter(3);
    SetPaneSize(APane, pane.Tag);
  } else {
    setSplitter(0);
    pane.Tag = pane.Size;
    SetPaneSize(APane, 0);
  }
}
