/*
 * Shows the series of a time data package in a grid, periods down the rows and series across the
 * columns, and takes typed, pasted, filled and cleared values back into the series. A build stores
 * the series index in a column's header cell and a time index in its value cells; lookups,
 * painting, copying and editing find their series cell through these two numbers. Edits are
 * reported to the package, and messages about changed values, spans or dates bring a refresh or a
 * new build. The derived table adds menu commands that send the current series or a resource block
 * to the window or its agent.
 */
#include "gui/series/vqn_GUITimeDataTables.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

#include "core/agents/vqn_Agents.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/support/vqn_GUIImages.h"

namespace {

// Background of the cells in the period columns whose period contains the active date.
const QColor KCream{255, 251, 240};
// Background of values the series cell reports as estimated; KUnsaved takes precedence over it.
const QColor KEstimated{204, 230, 230};
const QColor KWhite{255, 255, 255};
// A period the project file does not keep.
const QColor KUnsaved{235, 235, 235};
// Name of the slot whose value list holds the periods marked as irregular. The mark commands
// change that list and the menu reads it.
const QString KIrregularPeriods = QStringLiteral("TimeData Irregular Periods");
// Space in pixels on either side of a text. Row heights and column widths add it twice.
constexpr int KCellMargin = 3;

// Asked for at each use rather than kept, so that typing and pasting go by the separator the
// screen format has at that moment.
QChar ScreenSeparator() {
  return GUIFormatText().DecimalSeparator();
}

// Digits, the screen separator and a leading "-"; blanks and everything else go.
QString CleanPastedText(const QString& AText) {
  const QChar separator = ScreenSeparator();
  QString compact;
  // Blanks go first, so that a minus sign after leading blanks still ends up at position 0, where
  // the filter below accepts it.
  for (const QChar c : AText)
    if (!c.isSpace()) compact.append(c);
  // A spreadsheet in another locale writes "." before decimals; the screen form reads it too.
  if (separator != QLatin1Char('.') && !compact.contains(separator) &&
      compact.count(QLatin1Char('.')) == 1)
    compact.replace(QLatin1Char('.'), separator);
  // With "," as separator, "-1 234.5" arrives here as "-1234,5" and stays so. "1.234,5" already
  // had its separator, so its point was not replaced and is dropped now, giving "1234,5"; the two
  // points of "1.234.567" go the same way.
  QString clean;
  for (qsizetype i = 0; i < compact.size(); ++i) {
    const QChar c = compact.at(i);
    if (c.isDigit() || c == separator || (i == 0 && c == QLatin1Char('-'))) clean.append(c);
  }
  return clean;
}

// Series names break their lines with a carriage return, which the cells do not draw.
QString HeaderText(const QString& AName) {
  QString text = AName;
  // The pair has to be replaced before the single carriage return, or "\r\n" would become two line
  // breaks and UpdateHeaderHeight would count a line too many.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

} // namespace

// --- TSeriesCellEditor ---

TSeriesCellEditor::TSeriesCellEditor(TSeriesTable* ATable, QWidget* AParent)
    : QLineEdit(AParent), FTable(ATable) {
  setProperty(TGridDelegate::EndsEditOnReturn(), true);
  setFrame(false);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// Return commits the edit and steps down one period; other keys pass a filter that lets through
// digits, one separator and a leading minus. Text that reaches the editor by other means than key
// presses does not come through here.
void TSeriesCellEditor::keyPressEvent(QKeyEvent* AEvent) {
  const int key = AEvent->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    AEvent->accept();
    if (TSeriesTable* table = FTable.data()) {
      // Row and column are read before EndEdit, so the step down starts from the edited cell
      // whatever becomes of the current cell while the edit ends.
      const int row = table->CurrentRow();
      const int col = table->CurrentCol();
      table->EndEdit(true);
      // The step goes past the whole merged block: from a value that covers rows 4 to 6 the next
      // cell is row 7. In the last block the current cell stays.
      const QRect span = table->Model()->SpanAt(row, col);
      if (span.bottom() + 1 < table->Model()->RowCount())
        table->SetCurrentCell(span.bottom() + 1, col);
    }
    return;
  }
  const QString text = AEvent->text();
  const QChar separator = ScreenSeparator();
  // Arrow and similar keys carry no text, but Backspace, Delete, Escape and Tab can come with a
  // control character. They are named here so that the digit test below does not swallow them.
  const bool navigation = text.isEmpty() || key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                          key == Qt::Key_Escape || key == Qt::Key_Tab;
  if (!navigation) {
    const QChar c = text.at(0);
    if (c == separator) {
      if (this->text().contains(separator)) return;
    } else if (c == QLatin1Char('-')) {
      // A minus is taken only in front of the text and only once.
      if (cursorPosition() != 0 || this->text().contains(QLatin1Char('-'))) return;
    } else if (!c.isDigit()) {
      return;
    }
  }
  QLineEdit::keyPressEvent(AEvent);
}

// --- TSeriesTable ---

TSeriesTable::TSeriesTable(TGUIFormAgent* AOwner, QWidget* AParent)
    : TGrid(AParent), FOwner(AOwner), FFrequencies(std::make_unique<TFrequencyList>()) {
  setFrameShape(QFrame::StyledPanel);
  SetShowHints(true);
  // The grid's own paste is off: pasting goes through the menu.
  SetKeyboardPaste(false);
  // The table supplies its own cell editors through CreateCellEditor, LoadCellEditor and
  // CellEditorText. The destructor takes this registration back.
  SetEditorProvider(this);
  setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
  setWordWrap(true);
  SyncViewOptions();
  // GridCellExit runs after the grid has stored the new text, so it reads the text from the model
  // and not from the editor.
  connect(this, &TGrid::cellEdited, this,
          [this](int ARow, int ACol, const QString& AOldText, TGrid::TEditSource) {
            GridCellExit(ARow, ACol, AOldText);
          });
  connect(this, &TGrid::currentCellChanged, this,
          [this](int ARow, int ACol, int, int) { GridSelectCell(ARow, ACol); });
  // Cells kept as a QPoint hold the column in x and the row in y; CopyText reads them the same
  // way.
  connect(this, &TGrid::cellHovered, this,
          [this](int ARow, int ACol) { FMouseOverCell = QPoint(ACol, ARow); });
  FPopupMenu = new QMenu(this);
  // The entries are shown, hidden and enabled each time the menu is about to open, as they depend
  // on the selection and the slot at that moment.
  connect(FPopupMenu, &QMenu::aboutToShow, this, [this]() { PopupMenuPopup(); });
  // The table stays hidden until a build finds a package with visible series.
  hide();
}

// Kept out of the constructor, because a call to CreateMenuItems from there would reach this
// class's version and not the one of TItemSeriesTable. It has to run before the menu first opens:
// PopupMenuPopup uses the actions created here.
void TSeriesTable::AfterConstruction() {
  UpdateFont();
  CreateMenuItems();
}

// The base grid is destroyed after this part of the object, so it must not go on holding a pointer
// to it as editor provider.
TSeriesTable::~TSeriesTable() {
  SetEditorProvider(nullptr);
}

TAgent* TSeriesTable::WindowAgent() const {
  return FOwner ? FOwner->Agent() : nullptr;
}

TSlot* TSeriesTable::WindowSlot(const QString& AName) const {
  TSlotList* slotList = FOwner ? FOwner->Slots() : nullptr;
  return slotList ? slotList->GetSlotByName(AName) : nullptr;
}

TTimeAxis* TSeriesTable::Axis() const {
  return Services().TimeAxis;
}

// Returns the stored package only while the window's time data still lists it. The stored pointer
// is compared and not followed, so a package that has left the list yields null. Code in this
// class should ask here rather than use FSeriesPackage directly.
TSeriesPackage* TSeriesTable::SeriesPackage() const {
  if (!FSeriesPackage) return nullptr;
  const TAgent* agent = WindowAgent();
  const auto* timeData = agent ? dynamic_cast<const TTimeData*>(agent->TimeData()) : nullptr;
  if (!timeData) return nullptr;
  const TSeriesPackageList* packages = timeData->Packages();
  for (qsizetype i = 0; i < packages->PackageCount(); ++i)
    if (packages->Packages(i) == FSeriesPackage) return FSeriesPackage;
  return nullptr;
}

void TSeriesTable::SetSeriesInColumns(bool AValue) {
  if (FSeriesInColumns == AValue) return;
  FSeriesInColumns = AValue;
  Build();
}

// This count is also the offset between a series' index in the package and its column: with 2
// period columns, the series with index 3 stands in column 5.
int TSeriesTable::PeriodColCount() const {
  return int(FFrequencies->Count());
}

int TSeriesTable::TopFrequency() const {
  const TSeriesPackage* package = SeriesPackage();
  return package ? package->TopVisibleFrequency() : 0;
}

// Returns 0 when there is no time agent; UpdatePeriodColours takes 0 as no active date.
TDateTime TSeriesTable::ActiveDate() const {
  const TTimeAgent* timeAgent = TTimeAgent::Instance();
  return timeAgent ? timeAgent->ActiveDate() : 0;
}

// The series is found by the column alone, so the row has no influence. Null comes back for period
// columns, for columns past the package's series and for columns not filled yet.
TSeries* TSeriesTable::SeriesAt(int ARow, int ACol) const {
  Q_UNUSED(ARow);
  TSeriesPackage* package = SeriesPackage();
  const int index = ACol - PeriodColCount();
  if (!package || index < 0 || index >= package->SeriesCount()) return nullptr;
  // FillSeriesColumn sets this object. A series that was hidden during the build has a column
  // without it until UpdateVisibleContent fills that column.
  if (!Model()->CellObject(0, ACol).isValid()) return nullptr;
  return package->Series(index);
}

// Turns a grid position into the series cell it shows, or an empty cell for the header, the period
// columns and rows without a value. Callers test the result before using it.
TSeriesCell TSeriesTable::SeriesCellAt(int ARow, int ACol) const {
  if (ARow < 1 || !Model()->IsValidCell(ARow, ACol)) return {};
  TSeries* series = SeriesAt(0, ACol);
  if (!series) return {};
  // Only the top cell of a merged block carries the time index. If a value covers rows 4 to 6, a
  // call for row 5 reads the object of row 4 and returns the same series cell.
  const QRect span = Model()->SpanAt(ARow, ACol);
  const QVariant object = Model()->CellObject(span.top(), span.left());
  if (!object.isValid()) return {};
  return series->Cells(object.toInt());
}

TSeriesCell TSeriesTable::CurrentSeriesCell() const {
  return SeriesCellAt(CurrentRow(), CurrentCol());
}

// --- building ---

void TSeriesTable::Build() {
  // Taken before FSeriesPackage changes: the current cell still belongs to the old layout and can
  // be resolved only through the old package, provided that is still listed.
  TSeriesPackage* previous = SeriesPackage();
  const TAgent* agent = WindowAgent();
  const auto* timeData = agent ? dynamic_cast<const TTimeData*>(agent->TimeData()) : nullptr;
  // Series and date of the current cell are noted so that the new layout can return to them. The
  // series pointer is merely compared later on, never followed, since the series may be gone by
  // then.
  TSeries* rememberedSeries = nullptr;
  TDateTime rememberedDate = ActiveDate();
  if (previous) {
    const TSeriesCell cell = CurrentSeriesCell();
    if (cell) {
      rememberedSeries = cell.Series();
      rememberedDate = cell.Date();
    }
  }
  FSeriesPackage = timeData ? timeData->ActivePackage() : nullptr;
  // Without visible series the table hides and keeps its old cells. The new package is already
  // stored, so a later UpdateBuild compares against it.
  if (!FSeriesPackage || FSeriesPackage->VisibleCount() == 0) {
    hide();
    return;
  }
  show();
  BeginUpdate();
  if (FSeriesInColumns) BuildSeriesInColumns();
  int col = -1;
  if (rememberedSeries) {
    // The remembered series may have moved to another column or vanished. If it is not found, col
    // stays -1 and the current column is used below.
    for (int c = 1; c < Model()->ColCount(); ++c)
      if (SeriesAt(0, c) == rememberedSeries) {
        col = c;
        break;
      }
  } else if (PeriodColCount() < Model()->ColCount()) {
    // With nothing to return to, the first series column that is not hidden is chosen.
    col = PeriodColCount();
    while (col < Model()->ColCount() && Model()->IsColHidden(col))
      ++col;
    if (col >= Model()->ColCount()) col = -1;
  }
  EndUpdate();
  if (col < 0) col = CurrentCol();
  // Row 0 is the header, so the current row is raised to at least 1; a table with a header alone
  // gets no current cell here.
  if (col >= 0 && Model()->RowCount() > 1) SetCurrentCell(std::max(CurrentRow(), 1), col);
  // GoToDate searches the current column, so the column must have been set before.
  GoToDate(rememberedDate);
  UpdatePeriodColours();
  UpdateFont();
}

// Lays out the grid: a header row, one row per visible period of the top frequency, a column per
// frequency for the period names and then a column per series. Hidden series get a column too,
// because a column's number is derived from the series index.
void TSeriesTable::BuildSeriesInColumns() {
  TSeriesPackage* package = SeriesPackage();
  const TTimeAxis* axis = Axis();
  if (!package || !axis) return;
  // Comes before PeriodColCount is read, which returns the size of this list.
  FFrequencies->BuildVisible(package);
  const int top = TopFrequency();
  const int periodCols = PeriodColCount();
  const TTimeSpan* visible = axis->VisibleSpan();
  // The extra row is the header. A negative count is raised to 0, which leaves the header alone.
  const int rows = std::max(visible->Count(top), 0) + 1;
  TGridModel* model = Model();
  // Columns hidden for the previous layout may now stand for other series or for periods, so they
  // are shown again first. UpdateVisibleContent at the end hides those of invisible series.
  for (int c = 0; c < model->ColCount(); ++c)
    model->SetColHidden(c, false);
  model->SetSize(rows, periodCols + int(package->SeriesCount()));
  SetFixedRows(1);
  SetFixedCols(periodCols);
  model->ClearCells();
  // Invisible series are left unfilled; UpdateVisibleContent fills them once they are shown.
  for (int i = 0; i < package->SeriesCount(); ++i)
    if (package->Series(i)->Visible()) FillSeriesColumn(i, top);
  UpdateValues();

  const ICodeTables* tables = axis->CodeTables();
  const int highest = FFrequencies->TopID();
  for (int c = 0; c < periodCols; ++c) {
    const int frequency = FFrequencies->GetID(c);
    model->SetCellText(0, c, FFrequencies->Captions(c, tables));
    // Neighbouring rows whose dates fall into the same period form a run and are merged into one
    // cell. With twelve rows to a year, rows 1 to 12 share a start date; at row 13 the start
    // changes, and 13 - 1 = 12 rows are merged from row 1.
    TDateTime runStart = -1;
    int runRow = 1;
    for (int r = 1; r < rows; ++r) {
      const TDateTime day = axis->TimeIndexToBegDate(highest, visible->BegIndex(highest) + r - 1);
      const TDateTime start = DateToPeriodStartDate(frequency, day);
      // Row 1 opens the first run whatever its date; nothing is merged then, since r - runRow is
      // 0.
      if (r == 1 || start != runStart) {
        if (r - runRow > 1) model->SetSpan(runRow, c, r - runRow, 1);
        runStart = start;
        runRow = r;
        model->SetCellText(r, c,
                           frequency == FrequencyYear ? QString::number(DateToYear(start))
                                                      : DateToTimeCode(frequency, false, start));
      } else {
        // The name stands in the first row of the run; the rows it covers are blanked.
        model->SetCellText(r, c, QString());
      }
    }
    // The last run meets no change of period inside the loop, so it is merged here.
    if (rows - runRow > 1) model->SetSpan(runRow, c, rows - runRow, 1);
  }
  UpdateVisibleContent();
}

// Rebuilds one series column from nothing: header, time indexes, merged blocks and colours. The
// value texts are left to the caller, who writes them through UpdateValues or directly.
void TSeriesTable::FillSeriesColumn(int ASeriesIndex, int ATopFrequency) {
  TSeriesPackage* package = SeriesPackage();
  const TTimeAxis* axis = Axis();
  TSeries* series = package ? package->Series(ASeriesIndex) : nullptr;
  if (!series || !axis) return;
  TGridModel* model = Model();
  const int col = PeriodColCount() + ASeriesIndex;
  // Old merges and time indexes have to go first. At another frequency the blocks begin in other
  // rows, and a leftover index would show a value in the wrong period.
  for (int r = 0; r < model->RowCount(); ++r) {
    model->RemoveSpan(r, col);
    model->ClearCell(r, col);
  }
  model->SetCellText(0, col, SeriesHeaderText(series));
  model->SetCellHint(0, col, series->Hint());
  // Holds the series index, but SeriesAt only asks whether it is there: this line marks the column
  // as filled.
  model->SetCellObject(0, col, ASeriesIndex);
  const int frequency = series->Frequency();
  const TTimeSpan* visible = axis->VisibleSpan();
  const int begin = visible->BegIndex(frequency);
  const int count = visible->Count(frequency);
  // Rows per period of this series. With factors 12 for the top frequency and 4 for the series the
  // ratio is 3, so periods 0, 1 and 2 start in rows 1, 4 and 7 and cover three rows each. The
  // lower limit of 1 keeps a factor of 0 out of the division.
  const double ratio =
      double(FrequencyFactor(ATopFrequency)) / double(std::max(FrequencyFactor(frequency), 1));
  const int merge = int(std::lround(ratio));
  for (int k = 0; k < count; ++k) {
    // The row is rounded from the full product, so that with a ratio that is not whole the
    // rounding errors do not add up from period to period.
    const int row = 1 + int(std::lround(ratio * k));
    if (row >= model->RowCount()) break;
    // The time index counts in the series' own frequency from the start of its data, not from the
    // first visible row, so it can be passed to Cells directly.
    model->SetCellObject(row, col, begin + k);
    // The last block is cut at the end of the table: with 11 rows, a block of three that starts in
    // row 10 covers one row.
    if (merge > 1) model->SetSpan(row, col, std::min(merge, model->RowCount() - row), 1);
  }
  // Painting looks up merges and time indexes, so it waits until the whole column has them.
  for (int r = 1; r < model->RowCount(); ++r)
    PaintValueCell(r, col);
}

// Sets colour, alignment, write protection and hint of one value cell. It has to run again
// whenever the estimated state or the saved span of a cell may have changed.
void TSeriesTable::PaintValueCell(int ARow, int ACol) {
  // A row covered by a merge is treated as empty here, although SeriesCellAt would lead it to the
  // block's value. It turns white and read-only.
  const TSeriesCell cell =
      Model()->IsCoveredCell(ARow, ACol) ? TSeriesCell() : SeriesCellAt(ARow, ACol);
  const bool carries = Model()->CellObject(ARow, ACol).isValid();
  const bool saved = Saves(cell);
  Model()->ModifyCellStyle(ARow, ACol, [&](TGridCellStyle& AStyle) {
    AStyle.Background = !saved ? KUnsaved : cell && cell.Estimated() ? KEstimated : KWhite;
    AStyle.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    // A cell is editable only if it carries a time index itself and the project file keeps its
    // period.
    AStyle.ReadOnly = !carries || !saved;
  });
  if (cell) Model()->SetCellHint(ARow, ACol, saved ? QString() : UnsavedHint(cell));
}

// An empty cell, or one whose series has no package, counts as saved. A true result therefore does
// not show that there is a cell; callers that write test that separately.
bool TSeriesTable::Saves(const TSeriesCell& ACell) {
  const TSeriesPackage* package = ACell ? ACell.Series()->SeriesPackage() : nullptr;
  return !package || package->SavesCell(ACell);
}

// Gives the reason for the grey cells. The text is empty if the package has no saved span.
QString TSeriesTable::UnsavedHint(const TSeriesCell& ACell) {
  const TSeriesPackage* package = ACell ? ACell.Series()->SeriesPackage() : nullptr;
  const TTimeSpan* span = package ? package->SavedSpan() : nullptr;
  if (!span) return {};
  return QStringLiteral("Not editable: the project file keeps the years %1 to %2 only.")
      .arg(span->BegYear())
      .arg(span->EndYear());
}

// Refreshes the table without a new layout where possible. Only another number of series or other
// visible frequencies change the columns or rows and call for Build; showing or hiding a series at
// a known frequency does not.
void TSeriesTable::UpdateBuild() {
  const TSeriesPackage* package = SeriesPackage();
  if (!package || package->VisibleCount() == 0) {
    hide();
    return;
  }
  if (Model()->ColCount() - PeriodColCount() != package->SeriesCount() || NewFrequencies()) {
    Build();
    return;
  }
  show();
  BeginUpdate();
  // Comes before UpdateValues, because newly shown columns receive their time indexes here.
  UpdateVisibleContent();
  UpdateValues();
  EndUpdate();
  UpdateFont();
}

void TSeriesTable::UpdateValues() {
  TGridModel* model = Model();
  for (int c = PeriodColCount(); c < model->ColCount(); ++c)
    for (int r = 1; r < model->RowCount(); ++r) {
      // Covered rows have no time index of their own and are passed over, so the text goes to the
      // top cell of a merged block only.
      if (!model->CellObject(r, c).isValid()) continue;
      const TSeriesCell cell = SeriesCellAt(r, c);
      if (cell) model->SetCellText(r, c, cell.ScaledTextValue());
    }
}

// Brings the hidden state of the columns in line with the series. A column hidden after it was
// filled keeps its content, so only a column shown for the first time is filled.
void TSeriesTable::UpdateVisibleContent() {
  TSeriesPackage* package = SeriesPackage();
  if (!package) return;
  const int periodCols = PeriodColCount();
  const int top = TopFrequency();
  // The package can hold more series than the grid has columns; UpdateBuild answers that with a
  // new build.
  for (int i = 0; i < package->SeriesCount() && periodCols + i < Model()->ColCount(); ++i) {
    const bool visible = package->Series(i)->Visible();
    Model()->SetColHidden(periodCols + i, !visible);
    if (visible && !Model()->CellObject(0, periodCols + i).isValid()) {
      FillSeriesColumn(i, top);
      for (int r = 1; r < Model()->RowCount(); ++r) {
        const TSeriesCell cell = SeriesCellAt(r, periodCols + i);
        // SeriesCellAt also answers for covered rows, so the object is tested as well; otherwise
        // the value would be written into each row of a block.
        if (cell && Model()->CellObject(r, periodCols + i).isValid())
          Model()->SetCellText(r, periodCols + i, cell.ScaledTextValue());
      }
    }
  }
}

void TSeriesTable::AssignValues() {
  // Cells name their series by position and their cell by time index, so the new objects are
  // found again; only the header texts need refreshing.
  TSeriesPackage* package = SeriesPackage();
  if (!package) return;
  for (int c = PeriodColCount(); c < Model()->ColCount(); ++c)
    if (TSeries* series = SeriesAt(0, c)) {
      Model()->SetCellText(0, c, SeriesHeaderText(series));
      Model()->SetCellHint(0, c, series->Hint());
    }
  UpdateHeaderHeight();
  UpdateValues();
}

// Takes over the global font and derives the sizes from it. The font is set before the widths are
// computed, since UpdateColumnWidths measures with font().
void TSeriesTable::UpdateFont() {
  QFont own = font();
  CopyFontAttributes(GlobalFont(), own);
  setFont(own);
  for (QTableView* view : Views())
    view->setFont(own);
  const QFontMetrics metrics(own);
  // A font 16 pixels high gives rows of 16 + 2 * 3 = 22 pixels.
  SetDefaultRowHeight(metrics.height() + 2 * KCellMargin);
  UpdateColumnWidths();
}

// Series columns share one width, measured on a sample number and not on their values. Period
// columns share the width of their widest text, taken from the header and the first period row.
void TSeriesTable::UpdateColumnWidths() {
  const QFontMetrics metrics(font());
  const int margins = 2 * KCellMargin + 2;
  const int defaultWidth = metrics.horizontalAdvance(QStringLiteral("12345678,12")) + margins;
  int periodWidth = 0;
  const int rows = Model()->RowCount();
  for (int c = 0; c < PeriodColCount() && c < Model()->ColCount(); ++c) {
    if (Model()->IsColHidden(c)) continue;
    // The two letters add room beyond the text itself.
    periodWidth = std::max(
        periodWidth, metrics.horizontalAdvance(QStringLiteral("MM") + Model()->CellText(0, c)));
    // A table with a header alone has no row 1 to measure.
    if (rows > 1)
      periodWidth = std::max(
          periodWidth, metrics.horizontalAdvance(QStringLiteral("MM") + Model()->CellText(1, c)));
  }
  for (int c = 0; c < Model()->ColCount(); ++c)
    SetColWidth(c, c < PeriodColCount() ? periodWidth + margins : defaultWidth);
  UpdateHeaderHeight();
}

void TSeriesTable::UpdateHeaderHeight() {
  // Heads run over several lines (type, display symbol, component, frequency).
  if (Model()->RowCount() == 0) return;
  const QFontMetrics metrics(font());
  int header = DefaultRowHeight();
  for (int c = 0; c < Model()->ColCount(); ++c) {
    const QString text = Model()->CellText(0, c);
    // The highest header decides for the row: three lines at 16 pixels give 3 * 16 + 6 = 54. It
    // never gets lower than a normal row.
    header = std::max(header,
                      int(text.count(QLatin1Char('\n')) + 1) * metrics.height() + 2 * KCellMargin);
  }
  SetRowHeight(0, header);
}

QString TSeriesTable::SeriesHeaderText(const TSeries* ASeries) const {
  // Series of one type at several frequencies share their name: the head tells them apart.
  QString text = HeaderText(ASeries->Name());
  const TTimeAxis* axis = Axis();
  const ICodeTables* tables = axis ? axis->CodeTables() : nullptr;
  TCodeRecord frequency;
  // Without code tables, a matching record or a caption, the header stays at the series name.
  if (tables &&
      tables->FindCodeRecord(QStringLiteral("Frequency"), QString::number(ASeries->Frequency()),
                             frequency) &&
      !frequency.Caption.isEmpty())
    text += QLatin1Char('\n') + frequency.Caption;
  return text;
}

// Writes the header texts anew and leaves values and layout alone. Columns that were never filled
// are skipped, as SeriesAt returns null for them.
void TSeriesTable::UpdateSeriesHeaders() {
  const TTimeAxis* axis = Axis();
  const ICodeTables* tables = axis ? axis->CodeTables() : nullptr;
  for (int c = 0; c < PeriodColCount() && c < Model()->ColCount(); ++c)
    Model()->SetCellText(0, c, FFrequencies->Captions(c, tables));
  for (int c = PeriodColCount(); c < Model()->ColCount(); ++c)
    if (TSeries* series = SeriesAt(0, c)) Model()->SetCellText(0, c, SeriesHeaderText(series));
  UpdateHeaderHeight();
}

// Compares the frequencies visible now with those of the last build, which FFrequencies still
// holds; the list built here is thrown away.
bool TSeriesTable::NewFrequencies() const {
  TFrequencyList now;
  now.BuildVisible(SeriesPackage());
  return now.ToStringList() != FFrequencies->ToStringList();
}

// Tells, without changing anything, whether the columns still match the visibility of the series.
bool TSeriesTable::NewVisibleContent() const {
  const TSeriesPackage* package = SeriesPackage();
  if (!package) return false;
  const int periodCols = PeriodColCount();
  for (int i = 0; i < package->SeriesCount(); ++i) {
    const int col = periodCols + i;
    const bool visible = package->Series(i)->Visible();
    if (col >= Model()->ColCount()) return visible;
    if (visible && !Model()->CellObject(0, col).isValid()) return true;
    // Hidden and visible being equal means that grid and series disagree.
    if (Model()->IsColHidden(col) == visible) return true;
  }
  return false;
}

bool TSeriesTable::IsVisibleSlot(TSlot* ASlot) const {
  if (!ASlot) return false;
  for (const char* section : {"TimeData Header View Table", "TimeData Header Activate",
                              "TimeData Header Scale", "TimeData Header Calculate"})
    if (ASlot->IsSection(QLatin1String(section))) return true;
  return false;
}

// Colours the active period in the period columns and then repaints the value cells. Nothing
// happens while the table is hidden; Build calls it after showing the table.
void TSeriesTable::UpdatePeriodColours() {
  if (isHidden()) return;
  TGridModel* model = Model();
  const TTimeAxis* axis = Axis();
  if (!axis || model->RowCount() == 0) return;
  model->ModifyStyle(0, 0, 0, model->ColCount() - 1,
                     [](TGridCellStyle& AStyle) { AStyle.Alignment = Qt::AlignCenter; });
  const TDateTime active = ActiveDate();
  const int highest = FFrequencies->TopID();
  const TTimeSpan* visible = axis->VisibleSpan();
  for (int c = 0; c < PeriodColCount() && c < model->ColCount(); ++c) {
    const int frequency = FFrequencies->GetID(c);
    // Number of rows one period of this column covers. With 12, rows 1 to 12 give (r - 1) / 12 = 0
    // and row 13 gives 1, the next period.
    const int multiplier = std::max(FrequencyMultiplier(highest, frequency), 1);
    const TDateTime activeStart = DateToPeriodStartDate(frequency, active);
    for (int r = 1; r < model->RowCount(); ++r) {
      const TDateTime start =
          axis->TimeIndexToBegDate(frequency, visible->BegIndex(frequency) + (r - 1) / multiplier);
      model->ModifyCellStyle(r, c, [&](TGridCellStyle& AStyle) {
        // The invalid colour takes the cream away from a period that was active before.
        AStyle.Background = active > 0 && start == activeStart ? KCream : QColor();
        AStyle.Alignment = Qt::AlignCenter;
      });
    }
  }
  // The value cells are part of this because Response_ForecastDateChanged relies on this call
  // alone to bring their estimated colours up to date.
  for (int c = PeriodColCount(); c < model->ColCount(); ++c)
    for (int r = 1; r < model->RowCount(); ++r)
      if (model->CellObject(r, c).isValid()) PaintValueCell(r, c);
}

// Makes the period that contains the date current, within the current column. If the column is no
// series column or does not show the period, the current cell stays where it is.
void TSeriesTable::GoToDate(TDateTime ADate) {
  const int col = CurrentCol();
  const TSeries* series = SeriesAt(0, col);
  if (!series) return;
  // The date is first moved to the start of its period in the series' frequency, as the cells are
  // compared by exact date.
  const TDateTime start = DateToPeriodStartDate(series->Frequency(), ADate);
  for (int r = 1; r < Model()->RowCount(); ++r) {
    const TSeriesCell cell = SeriesCellAt(r, col);
    if (!cell) break;
    if (cell.Date() != start) continue;
    const QRect span = Model()->SpanAt(r, col);
    // Scrolling to the bottom and then to the top brings the whole merged block into view; if it
    // does not fit, the top wins.
    scrollTo(Model()->index(span.bottom(), col));
    SetCurrentCell(span.top(), col);
    scrollTo(Model()->index(span.top(), col));
    break;
  }
}

// --- editing ---

QWidget* TSeriesTable::CreateCellEditor(QWidget* AParent, int ARow, int ACol) {
  // Returning null refuses the edit for headers, period columns and rows without a value.
  if (!SeriesCellAt(ARow, ACol)) return nullptr;
  FSeriesCellEditor = new TSeriesCellEditor(this, AParent);
  FSeriesCellEditor->setFont(font());
  return FSeriesCellEditor;
}

void TSeriesTable::LoadCellEditor(QWidget* AEditor, int ARow, int ACol) {
  if (auto* editor = qobject_cast<QLineEdit*>(AEditor))
    editor->setText(Model()->CellText(ARow, ACol));
}

bool TSeriesTable::CellEditorText(QWidget* AEditor, int ARow, int ACol, QString& AText) {
  Q_UNUSED(ARow);
  Q_UNUSED(ACol);
  const auto* editor = qobject_cast<QLineEdit*>(AEditor);
  if (!editor) return false;
  AText = editor->text();
  return true;
}

// Passes a finished edit to the series. The grid already shows the typed text at this point, so
// each path writes the cell's own text back.
void TSeriesTable::GridCellExit(int ARow, int ACol, const QString& AOldText) {
  Q_UNUSED(AOldText);
  TSeriesCell cell = SeriesCellAt(ARow, ACol);
  if (!cell) return;
  if (!Saves(cell)) {
    // The period is not kept by the project file: the series stays unchanged and the typed text is
    // replaced by the old value.
    Model()->SetCellText(ARow, ACol, cell.ScaledTextValue());
    return;
  }
  // Cell objects write through to the series, so the old state has to be read before the new text
  // is set.
  const double oldValue = cell.Value();
  const bool oldValid = cell.Valid();
  cell.SetScaledTextValue(Model()->CellText(ARow, ACol));
  // Shows the text as the series cell formats it, which can differ from what was typed.
  Model()->SetCellText(ARow, ACol, cell.ScaledTextValue());
  // Leaving a cell without a change is not reported as an edit. Values are compared only if the
  // old one was valid, because the number behind an invalid cell says nothing.
  if (cell.Valid() != oldValid || (oldValid && cell.Value() != oldValue))
    ValuesEdited(cell.Series());
  if (OnSeriesCellEdited) OnSeriesCellEdited(cell, oldValue, oldValid);
}

void TSeriesTable::ValuesEdited(const TSeries* ASeries) {
  TSeriesPackage* package = ASeries ? ASeries->SeriesPackage() : nullptr;
  if (!package) return;
  // The series' derived lines stay as they were until a command derives them anew.
  package->ValuesTyped(ASeries);
  package->EditedByUser();
}

// Does nothing here; TItemSeriesTable uses its own version to clear hints.
void TSeriesTable::GridSelectCell(int ARow, int ACol) {
  Q_UNUSED(ARow);
  Q_UNUSED(ACol);
}

// --- selection, copy and paste ---

QList<TSeriesCell> TSeriesTable::SelectedSeriesCells() const {
  QList<TSeriesCell> cells;
  QList<QPoint> seen;
  QModelIndexList selected = selectionModel()->selectedIndexes();
  // Without a selection the current cell stands in for it, so the menu commands work on a single
  // cell too.
  if (selected.isEmpty() && currentIndex().isValid()) selected.append(currentIndex());
  // The order is by column and then by time.
  std::sort(selected.begin(), selected.end(), [](const QModelIndex& A, const QModelIndex& B) {
    return A.column() != B.column() ? A.column() < B.column() : A.row() < B.row();
  });
  for (const QModelIndex& index : selected) {
    const QRect span = Model()->SpanAt(index.row(), index.column());
    // A merged block appears once per selected row but is one value: three selected rows of the
    // same block add a single cell.
    if (seen.contains(span.topLeft())) continue;
    seen.append(span.topLeft());
    const TSeriesCell cell = SeriesCellAt(span.top(), span.left());
    if (cell) cells.append(cell);
  }
  return cells;
}

// Lists the texts of a column from top to bottom, without the header. A merged block gives one
// text.
QStringList TSeriesTable::ColumnTexts(int ACol, bool AWithYear, bool ASelectedOnly) const {
  QStringList texts;
  const TTimeAxis* axis = Axis();
  const int highest = FFrequencies->TopID();
  for (int r = 1; r < Model()->RowCount(); ++r) {
    if (Model()->IsCoveredCell(r, ACol)) continue;
    if (ASelectedOnly) {
      const QRect span = Model()->SpanAt(r, ACol);
      bool selected = false;
      // One selected row is enough to count the whole merged block as selected.
      for (int s = span.top(); s <= span.bottom() && !selected; ++s)
        selected = IsCellSelected(s, ACol);
      if (!selected) continue;
    }
    QString text = Model()->CellText(r, ACol);
    if (AWithYear && axis) {
      // Row 1 is the first visible period, hence r - 1. The year goes in front, so "3" in a row of
      // 2024 becomes "2024-3".
      const int year = axis->VisibleTimeIndexToYear(highest, r - 1);
      text = QString::number(year) + QLatin1Char('-') + text;
    }
    texts.append(text);
  }
  return texts;
}

// Chooses what to copy in this order: the whole column if the menu was opened on its header, then
// a selection within one column, then a block. Any separator but "\r\n" asks for the transposed
// form.
QString TSeriesTable::CopyText(const QString& ASeparator) const {
  const bool lines = ASeparator == QLatin1String("\r\n");
  // Line breaks end each text, the last one included, while tabs stand only between texts. An
  // empty list gives an empty text instead of a single line break.
  auto join = [&](const QStringList& ATexts) {
    return lines ? (ATexts.isEmpty() ? QString() : ATexts.join(ASeparator) + ASeparator)
                 : ATexts.join(ASeparator);
  };
  const int popupRow = FPopupCell.y();
  const int popupCol = FPopupCell.x();
  // Period columns other than the first get the year in front of their texts.
  if (popupRow == 0 && Model()->IsValidCell(popupRow, popupCol))
    return join(ColumnTexts(popupCol, popupCol > 0 && popupCol < PeriodColCount(), false));
  const QRect bounds = SelectionBounds();
  if (bounds.isEmpty()) return {};
  // If nothing is selected, the whole column is copied rather than one cell.
  if (bounds.left() == bounds.right())
    return join(ColumnTexts(bounds.left(), false, selectionModel()->hasSelection()));
  if (lines) return SelectionText(TGridLineEnd::CRLF);
  // Transposed, a block reads row by row.
  QString text = SelectionText(TGridLineEnd::LF);
  // The final line break goes before the others become tabs, or the text would end in an empty
  // cell: "1\t2\n3\t4\n" becomes "1\t2\t3\t4".
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text.replace(QLatin1Char('\n'), QLatin1Char('\t'));
}

void TSeriesTable::CopyToClipboard() {
  QApplication::clipboard()->setText(CopyText(QStringLiteral("\r\n")));
}

void TSeriesTable::CopyToClipboardTranspose() {
  QApplication::clipboard()->setText(CopyText(QStringLiteral("\t")));
}

QStringList TSeriesTable::SplitPasteText(const QString& AText, bool ATransposed) const {
  // Spreadsheets end every line with a line break and quote cells with odd characters; a block
  // of several columns gives the column under the current cell only its first column.
  const QList<QStringList> rows = GridTsvToRows(AText);
  QStringList texts;
  if (ATransposed) {
    // Transposed text runs along one row, so only the first row is used.
    if (!rows.isEmpty()) texts = rows.first();
  } else {
    // A row without cells gives an empty text instead of being left out, so the texts below it
    // keep their periods.
    for (const QStringList& row : rows)
      texts.append(row.value(0));
  }
  return texts;
}

// Writes the texts into the current series, one period after another from the current cell on, and
// returns how many cells were written. It counts by time index and not by row, so it can run on
// past the visible rows up to the end of the series.
int TSeriesTable::PasteTexts(const QStringList& ATexts) {
  const TSeriesCell current = CurrentSeriesCell();
  if (!current) return 0;
  TSeries* series = current.Series();
  int written = 0;
  for (qsizetype k = 0; k < ATexts.size(); ++k) {
    TSeriesCell cell = series->Cells(current.TimeIndex() + int(k));
    if (!cell) break;
    // The text of a period that is not saved is dropped, not moved on: of "5", "6", "7" with the
    // second period unsaved, "7" still lands in the third.
    if (!Saves(cell)) continue;
    const QString clean = CleanPastedText(ATexts.at(k));
    // Nothing left of the text is no number; the formatter would read it as 0.
    if (clean.isEmpty() || clean == QLatin1String("-"))
      cell.Invalidate();
    else
      cell.SetScaledTextValue(clean);
    ++written;
  }
  // The package hears of the edit once per paste, after the last cell is written.
  if (written > 0) ValuesEdited(series);
  UpdateValues();
  return written;
}

void TSeriesTable::PasteFromClipboard() {
  PasteTexts(SplitPasteText(QApplication::clipboard()->text(), false));
}

void TSeriesTable::PasteFromClipboardTranspose() {
  PasteTexts(SplitPasteText(QApplication::clipboard()->text(), true));
}

// Pastes while the package's response to changed cell texts is switched off.
void TSeriesTable::PastePassive() {
  TSeriesPackage* package = SeriesPackage();
  if (!package) return;
  const bool respond = package->RespondToCellTextValueChanged();
  package->SetRespondToCellTextValueChanged(false);
  // Restores the earlier setting on leaving, also after an exception. The package is looked up
  // again because the paste reports an edit, and the stored pointer may be followed only while the
  // package is still in place.
  const auto restore = qScopeGuard([&]() {
    if (SeriesPackage() == package) package->SetRespondToCellTextValueChanged(respond);
  });
  PasteFromClipboard();
}

// Repeats the current value in all later periods of the series that are saved, including those
// outside the visible rows.
void TSeriesTable::CopyToEnd() {
  const TSeriesCell current = CurrentSeriesCell();
  if (!current) return;
  const QString text = current.ScaledTextValue();
  TSeries* series = current.Series();
  for (int t = current.TimeIndex() + 1; t < series->Count(); ++t)
    if (TSeriesCell cell = series->Cells(t); Saves(cell)) cell.SetScaledTextValue(text);
  ValuesEdited(series);
  UpdateValues();
}

void TSeriesTable::CopyToSelection() {
  const TSeriesCell current = CurrentSeriesCell();
  if (!current) return;
  const QString text = current.ScaledTextValue();
  TSeries* series = current.Series();
  // The selection only supplies the number of cells. With four selected and time index 10 current,
  // the loop fills 11, 12 and 13; one selected cell fills nothing.
  const int count = int(SelectedSeriesCells().size()) - 1;
  for (int k = 1; k <= count; ++k) {
    TSeriesCell cell = series->Cells(current.TimeIndex() + k);
    if (!cell) break;
    if (Saves(cell)) cell.SetScaledTextValue(text);
  }
  if (count > 0) ValuesEdited(series);
  UpdateValues();
}

void TSeriesTable::ClearSelection() {
  QModelIndexList selected = selectionModel()->selectedIndexes();
  if (selected.isEmpty() && currentIndex().isValid()) selected.append(currentIndex());
  for (const QModelIndex& index : selected) {
    // Rows of a merged block all lead to the top cell, which holds the value and the text.
    const QRect span = Model()->SpanAt(index.row(), index.column());
    TSeriesCell cell = SeriesCellAt(span.top(), span.left());
    if (!cell || !Saves(cell)) continue;
    // A cell that is already invalid is not reported. This also covers the further rows of a
    // merged block, whose cell was cleared at the first one.
    if (cell.Valid()) ValuesEdited(cell.Series());
    cell.Invalidate();
    Model()->SetCellText(span.top(), span.left(), cell.ScaledTextValue());
  }
}

// The slot lists the irregular periods, so marking as regular means taking periods out. Without
// the slot or a period list nothing happens.
void TSeriesTable::MarkAsRegular() {
  TSlot* slot = WindowSlot(KIrregularPeriods);
  auto* periods = slot ? dynamic_cast<TPeriodList*>(slot->ValueList()) : nullptr;
  if (!periods) return;
  for (const TSeriesCell& cell : SelectedSeriesCells())
    periods->RemovePeriodByCell(cell);
  // The slots are checked once, after the whole selection has been handled.
  slot->CheckAll();
}

void TSeriesTable::MarkAsIrregular() {
  TSlot* slot = WindowSlot(KIrregularPeriods);
  auto* periods = slot ? dynamic_cast<TPeriodList*>(slot->ValueList()) : nullptr;
  if (!periods) return;
  for (const TSeriesCell& cell : SelectedSeriesCells())
    periods->AddPeriodByCell(cell);
  slot->CheckAll();
}

// --- menu ---

void TSeriesTable::CreateMenuItems() {
  QMenu* menu = FPopupMenu;
  FMIMarkAsRegular =
      menu->addAction(QStringLiteral("Mark as Regular"), this, [this]() { MarkAsRegular(); });
  FMIMarkAsIrregular =
      menu->addAction(QStringLiteral("Mark as Irregular"), this, [this]() { MarkAsIrregular(); });
  menu->addSeparator();
  const QIcon copyIcon = ControlImage(ControlImages::Copy);
  const QIcon pasteIcon = ControlImage(ControlImages::Paste);
  FMICopy = menu->addAction(copyIcon, QStringLiteral("Copy to Clipboard"), this,
                            [this]() { CopyToClipboard(); });
  FMICopyTranspose = menu->addAction(copyIcon, QStringLiteral("Copy to Clipboard (Transpose)"),
                                     this, [this]() { CopyToClipboardTranspose(); });
  // The plain paste goes through PastePassive, the transposed one below writes directly.
  FMIPastePassive = menu->addAction(pasteIcon, QStringLiteral("Paste from Clipboard"), this,
                                    [this]() { PastePassive(); });
  FMIPasteTranspose = menu->addAction(pasteIcon, QStringLiteral("Paste from Clipboard (Transpose)"),
                                      this, [this]() { PasteFromClipboardTranspose(); });
  menu->addSeparator();
  FMICopyToSelection =
      menu->addAction(QStringLiteral("Copy to Selection"), this, [this]() { CopyToSelection(); });
  FMICopyToEnd = menu->addAction(QStringLiteral("Copy to End"), this, [this]() { CopyToEnd(); });
  FMIInvalidate = menu->addAction(ControlImage(ControlImages::ClearCells), QStringLiteral("Clear"),
                                  this, [this]() { ClearSelection(); });
}

void TSeriesTable::PopupMenuPopup() {
  // The cell is fixed as the menu opens, since FMouseOverCell follows the mouse on its way to an
  // entry.
  FPopupCell = FMouseOverCell;
  TSlot* slot = WindowSlot(KIrregularPeriods);
  const bool shown = slot && slot->Enabled();
  FMIMarkAsRegular->setVisible(shown);
  FMIMarkAsIrregular->setVisible(shown);
  // Both entries start disabled and are enabled by what the selection contains; a selection of
  // regular and irregular periods enables both.
  FMIMarkAsRegular->setEnabled(false);
  FMIMarkAsIrregular->setEnabled(false);
  const auto* periods = slot ? dynamic_cast<const TPeriodList*>(slot->ValueList()) : nullptr;
  if (slot && periods && slot->Editable()) {
    for (const TSeriesCell& cell : SelectedSeriesCells()) {
      if (periods->ContainsPeriodByCell(cell))
        FMIMarkAsRegular->setEnabled(true);
      else
        FMIMarkAsIrregular->setEnabled(true);
    }
  }
}

void TSeriesTable::contextMenuEvent(QContextMenuEvent* AEvent) {
  int row = -1;
  int col = -1;
  // The scroll area hands on the viewport's requests (and the overlays') in viewport coordinates.
  FMouseOverCell = CellAt(AEvent->pos(), row, col) ? QPoint(col, row) : QPoint(-1, -1);
  // Opening the menu triggers PopupMenuPopup, which reads FMouseOverCell, so the cell has to be
  // set before. Outside the cells it is (-1, -1), and CopyText then goes by the selection.
  FPopupMenu->popup(AEvent->globalPos());
  AEvent->accept();
}

// --- responses ---

void TSeriesTable::Response_ActivePeriodChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage);
  UpdatePeriodColours();
  GoToDate(ActiveDate());
}

// The active date is unchanged, so unlike the response above this one leaves the current cell
// alone.
void TSeriesTable::Response_ForecastDateChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage);
  UpdatePeriodColours();
}

void TSeriesTable::Response_TimeDataScalingChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage);
  UpdateValues();
}

void TSeriesTable::Response_TimeDataValuesChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage);
  UpdateValues();
}

void TSeriesTable::Response_TimeDataChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage);
  Build();
}

// The rows are the periods of the visible span, so another span needs a new layout and not just
// new values.
void TSeriesTable::Response_VisibleTimeSpanChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage);
  Build();
}

// --- TItemSeriesTable ---

ISeriesTableItem* TItemSeriesTable::DataItem() const {
  return dynamic_cast<ISeriesTableItem*>(WindowAgent());
}

void TItemSeriesTable::SendToAgent(qint32 AMessageID, qint32 AOption1, qint32 AOption2,
                                   TObject* ATag) {
  TGUIFormAgent* window = OwnerWindow();
  TAgent* agent = WindowAgent();
  if (!window || !agent) return;
  // The commands that recompute or import the item's series change its values. "Aggregate
  // Timewise" may find nothing to aggregate: the item tells the project when it computed.
  const auto* series = dynamic_cast<const TSeries*>(ATag);
  // An edit command brings its series as the tag, so that series' package is marked. An import has
  // no tag and marks the package on display. Both happen before the message goes out.
  if (AMessageID == msgSeriesValuesEdited && series && series->SeriesPackage())
    series->SeriesPackage()->EditedByUser();
  else if (AMessageID == msgImportResourceSeries && SeriesPackage())
    SeriesPackage()->EditedByUser();
  window->Messenger()->Send(AMessageID, TContact(agent), AOption1, AOption2, ATag);
}

void TItemSeriesTable::CreateMenuItems() {
  TSeriesTable::CreateMenuItems();
  QMenu* menu = FPopupMenu;
  // The View menu goes above the inherited entries. If there were none, first would be null and Qt
  // would append it instead.
  QAction* first = menu->actions().value(0);
  FMIView = new QMenu(QStringLiteral("View"), menu);
  FMIViewAction = FMIView->menuAction();
  menu->insertAction(first, FMIViewAction);
  FMIViewSeparator = menu->insertSeparator(first);

  FMIItemSeparator = menu->addSeparator();
  FMIUpdateFrequency = menu->addAction(QStringLiteral("Update Display Types"), this,
                                       [this]() { UpdateDisplayTypes(); });
  FMIUpdateFrequency->setStatusTip(
      QStringLiteral("Make all Display Types consistent with selected series (same Series Type, "
                     "Frequency, and CSA-Type only)"));
  FMIUpdateSeriesType = menu->addAction(QStringLiteral("Adjust Series Type"), this, [this]() {
    // In a combo item PopupMenuPopup attaches a submenu whose entries carry the type; the entry
    // itself must then send nothing. Without a submenu it sends 0 as the type.
    if (!FMIUpdateSeriesType->menu()) AdjustSeriesType(0);
  });
  FMIUpdateSeriesType->setStatusTip(
      QStringLiteral("Make all Display and Series Types consistent with selected series (same "
                     "Frequency and CSA-Type only)"));
  FUpdateSeriesTypeMenu = new QMenu(menu);
  FMIDevelopFrequency = menu->addAction(QStringLiteral("Develop Data"), this, [this]() {
    if (!FMIDevelopFrequency->menu()) DevelopData(0);
  });
  FMIDevelopFrequency->setStatusTip(
      QStringLiteral("Make all data consistent with selected series (same CSA-Type only)"));
  FDevelopMenu = new QMenu(menu);
  FMICalcLowerFrequencies = menu->addAction(QStringLiteral("Aggregate Timewise"), this,
                                            [this]() { AggregateTimewise(); });
  FMICalcLowerFrequencies->setStatusTip(
      QStringLiteral("Calculate lower frequencies of the selected series"));
  FMIResourceSeparator = menu->addSeparator();
  FMIShowResource = menu->addMenu(QStringLiteral("Show Resource"));
  FMIImportResource = menu->addMenu(QStringLiteral("Import Resource"));
  FMIEditResource = menu->addMenu(QStringLiteral("Edit Resource"));
  for (QAction* action :
       {FMIUpdateFrequency, FMIUpdateSeriesType, FMIDevelopFrequency, FMICalcLowerFrequencies})
    action->setToolTip(action->statusTip());
  // A QMenu shows the tool tips of its actions only if told to.
  menu->setToolTipsVisible(true);
}

// Fills the submenu with one entry per caption and attaches it. Tags count from 1, so the order of
// the captions must match the series type numbers; the entry of the type the series already has is
// disabled.
void TItemSeriesTable::FillTypeSubItems(QMenu* AMenu, QAction* AAction, int ACurrentSeriesType,
                                        const QStringList& ACaptions,
                                        const std::function<void(int)>& ARun) {
  AMenu->clear();
  for (int tag = 1; tag <= int(ACaptions.size()); ++tag) {
    // The function is captured by value, because the entry outlives this call.
    QAction* item = AMenu->addAction(ACaptions.at(tag - 1), this, [ARun, tag]() { ARun(tag); });
    item->setData(tag);
    item->setEnabled(tag != ACurrentSeriesType);
  }
  AAction->setMenu(AMenu);
}

// Creates an entry for each block the item delivers but shows only those that match the series in
// series type, CSA type, frequency and display type. A matching block whose resource is not
// available stays visible and disabled.
void TItemSeriesTable::FillResourceMenu(QMenu* AMenu, TSeries* ASeries,
                                        const std::function<void(int)>& ARun) {
  AMenu->clear();
  const ISeriesTableItem* item = DataItem();
  if (!item) return;
  for (int index = 0; index < item->ResourceBlockCount(); ++index) {
    TSeriesTableResource block;
    if (!item->ResourceBlock(index, block)) continue;
    // The entry keeps the item's own block number, which does not shift when a block before it is
    // skipped.
    QAction* entry =
        AMenu->addAction(block.ResourceAgentName, this, [ARun, index]() { ARun(index); });
    entry->setData(index);
    const bool matches =
        ASeries && !block.ResourceAgentName.isEmpty() &&
        block.SeriesTypeID == ASeries->SeriesType() && block.CSATypeID == ASeries->CSAType() &&
        block.FrequencyID == ASeries->Frequency() && block.DisplayTypeID == ASeries->DisplayType();
    entry->setVisible(matches);
    entry->setEnabled(matches && block.Available);
  }
}

// The base version runs first and fixes the popup cell. The View entries and the resource menus
// are then filled afresh, as tool, item and series may have changed since the last opening.
void TItemSeriesTable::PopupMenuPopup() {
  TSeriesTable::PopupMenuPopup();
  FMIView->clear();
  if (const auto* views = dynamic_cast<const ITableViewSource*>(Services().DefaultTool))
    for (int k = 0; k < views->TableViewCount(); ++k) {
      QAction* entry =
          FMIView->addAction(views->TableViewName(k), this, [this, k]() { ApplyView(k); });
      entry->setData(k);
    }
  FMIViewAction->setVisible(!FMIView->isEmpty());
  FMIViewSeparator->setVisible(!FMIView->isEmpty());

  const ISeriesTableItem* item = DataItem();
  for (QAction* action :
       {FMIItemSeparator, FMIUpdateFrequency, FMIUpdateSeriesType, FMIDevelopFrequency,
        FMICalcLowerFrequencies, FMIResourceSeparator, FMIShowResource->menuAction(),
        FMIImportResource->menuAction(), FMIEditResource->menuAction()})
    action->setVisible(item != nullptr);
  // Submenus from the last opening are detached, so that an item without combo data gets back the
  // plain entries that act on a click.
  FMIUpdateSeriesType->setMenu(static_cast<QMenu*>(nullptr));
  FMIDevelopFrequency->setMenu(static_cast<QMenu*>(nullptr));
  if (!item) return;

  // The item commands apply to the series of the current cell, not to the column under the mouse.
  TSeries* series = SeriesAt(0, CurrentCol());
  FillResourceMenu(FMIShowResource, series, [this](int AIndex) { ShowResource(AIndex); });
  FillResourceMenu(FMIImportResource, series, [this](int AIndex) { ImportResource(AIndex); });
  FillResourceMenu(FMIEditResource, series, [this](int AIndex) { EditResource(AIndex); });
  // Aggregating is offered for absolute and index values with a frequency above 0.
  FMICalcLowerFrequencies->setEnabled(
      series && series->Frequency() > 0 &&
      (series->DisplayType() == DisplayTypeAbs || series->DisplayType() == DisplayTypeIndex));
  FMIDevelopFrequency->setEnabled(series && series->Frequency() > 0);
  FMIUpdateFrequency->setEnabled(series != nullptr);
  FMIUpdateSeriesType->setEnabled(series != nullptr);

  const bool combo = item->IsComboTimeDataType();
  FMIUpdateFrequency->setVisible(combo);
  if (combo) {
    const int seriesType = series ? series->SeriesType() : 0;
    FillTypeSubItems(FUpdateSeriesTypeMenu, FMIUpdateSeriesType, seriesType,
                     {QStringLiteral("Nominal Values"), QStringLiteral("Volume Values"),
                      QStringLiteral("Price Values")},
                     [this](int ATag) { AdjustSeriesType(ATag); });
    FillTypeSubItems(FDevelopMenu, FMIDevelopFrequency, seriesType,
                     {QStringLiteral("Adjust Nominal Values"),
                      QStringLiteral("Adjust Volume Values"),
                      QStringLiteral("Adjust Price Values")},
                     [this](int ATag) { DevelopData(ATag); });
  }
}

void TItemSeriesTable::GridSelectCell(int ARow, int ACol) {
  // The word on why a cell is not editable stays.
  if (const TSeriesCell cell = SeriesCellAt(ARow, ACol); cell && Saves(cell))
    Model()->SetCellHint(ARow, ACol, QString());
}

// The first option selects the operation: 1 aligns display types, 2 adjusts the series type, 3
// develops data. The second carries the series type for the latter two, 0 from the plain entry,
// and is -1 here.
void TItemSeriesTable::UpdateDisplayTypes() {
  if (TSeries* series = SeriesAt(0, CurrentCol()))
    SendToAgent(msgSeriesValuesEdited, 1, -1, series);
}

void TItemSeriesTable::AdjustSeriesType(int ASeriesType) {
  if (TSeries* series = SeriesAt(0, CurrentCol()))
    SendToAgent(msgSeriesValuesEdited, 2, ASeriesType, series);
}

void TItemSeriesTable::DevelopData(int ASeriesType) {
  if (TSeries* series = SeriesAt(0, CurrentCol()))
    SendToAgent(msgSeriesValuesEdited, 3, ASeriesType, series);
}

void TItemSeriesTable::AggregateTimewise() {
  if (TSeries* series = SeriesAt(0, CurrentCol())) SendToAgent(msgAggregateSeries, -1, -1, series);
}

void TItemSeriesTable::ShowResource(int ABlockIndex) {
  SendToAgent(msgViewResourceSeries, ABlockIndex, 0, nullptr);
}

void TItemSeriesTable::ImportResource(int ABlockIndex) {
  SendToAgent(msgImportResourceSeries, ABlockIndex, -1, nullptr);
}

// Unlike showing and importing, this command goes to the window itself and not to its agent,
// although it still requires one.
void TItemSeriesTable::EditResource(int ABlockIndex) {
  TGUIFormAgent* window = OwnerWindow();
  if (!window || !WindowAgent()) return;
  window->Messenger()->Send(msgSeriesTableCommand, TContact(window), ABlockIndex, -1);
}

void TItemSeriesTable::ApplyView(int AViewIndex) {
  const auto* views = dynamic_cast<const ITableViewSource*>(Services().DefaultTool);
  // The index comes from a menu entry, so it is checked against the number of views the tool has
  // now.
  if (!views || AViewIndex < 0 || AViewIndex >= views->TableViewCount()) return;
  const struct {
    const char* Slot;
    QString Value;
  } parts[] = {{"TimeData Table Series Types", views->TableViewSeriesTypes(AViewIndex)},
               {"TimeData Table Display Types", views->TableViewDisplayTypes(AViewIndex)},
               {"TimeData Table Frequencies", views->TableViewFrequencies(AViewIndex)}};
  // A view consists of three slot values. A slot the window does not have is passed over and the
  // others are still set.
  for (const auto& part : parts)
    if (TSlot* slot = WindowSlot(QLatin1String(part.Slot))) slot->SetValue(part.Value);
}
