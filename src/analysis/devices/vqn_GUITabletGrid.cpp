/*
 * Displays a tablet layout as a table of series values whose row names link to data items. Build
 * passes the layout to the model, which finds each row's item and series type once; the series are
 * looked up only when a cell's text is asked for, and their positions are remembered per row and
 * frequency. Two numberings meet here: the layout's columns and the grid's Text, CellAgent and
 * NameRect count the header row and name column as 0, while the model starts at the first value
 * cell. Code crossing between them shifts by one.
 */
#include "analysis/devices/vqn_GUITabletGrid.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>

#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/series/vqn_TimeData.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "gui/support/vqn_GUIFonts.h"

namespace {

// The rule of TSeriesPackage::FetchSeries for one series: yearly series stand in for the rates of
// a year and for the adjusted types a year has none of.
bool IsFetchedSeries(const TSeries* ASeries, int ACSAType, int ASeriesType, int ADisplayType,
                     int AFrequency) {
  if (!ASeries || ASeries->Frequency() != AFrequency || ASeries->SeriesType() != ASeriesType)
    return false;
  const int display = ASeries->DisplayType();
  const int csa = ASeries->CSAType();
  if (AFrequency != FrequencyYear) return display == ADisplayType && csa == ACSAType;
  const bool displayMatches = display == ADisplayType ||
                              (display == DisplayTypeRate && (ADisplayType == DisplayTypeRateAnn ||
                                                              ADisplayType == DisplayTypeRateYear));
  const bool csaMatches = csa == ACSAType ||
                          (ACSAType == CSATypeSeasonal && csa == CSATypeUnadjusted) ||
                          (ACSAType == CSATypeFull && csa == CSATypeCalendar);
  return displayMatches && csaMatches;
}

TDataItem* LiveItem(const QString& AID) {
  const TDataItemManager* items = TDataItemManager::Instance();
  const TDataItemList* list = items ? items->GetDataItems() : nullptr;
  return list && !AID.isEmpty() ? list->GetDataItemByID(AID) : nullptr;
}

} // namespace

// ---- TTabletGridModel ----

TTabletGridModel::TTabletGridModel(QObject* AParent) : QAbstractTableModel(AParent) {}

// FItems runs parallel to the layout's rows, one entry for each, so both must change together
// inside the model reset, which makes the view drop its old indexes. Band rows keep an empty
// entry: they have no item, and so no link and no values.
void TTabletGridModel::SetLayout(const TTabletLayout& ALayout) {
  beginResetModel();
  FLayout = ALayout;
  FHoveredRow = -1;
  FItems.assign(FLayout.Rows.size(), TRowItem());
  for (std::size_t i = 0; i < FLayout.Rows.size(); ++i) {
    const TTabletLayout::TRow& row = FLayout.Rows[i];
    if (row.Band) continue;
    TRowItem& item = FItems[i];
    item.Item = LiveItem(row.ItemID);
    const int section = row.Section >= 0 && row.Section < int(FLayout.Sections.size())
                            ? FLayout.Sections[std::size_t(row.Section)].SeriesType
                            : 0;
    item.SeriesType = TTabletAgent::ItemSeriesType(section, item.Item.data());
    // One remembered position per frequency; -1 means not looked up yet or not found.
    item.SeriesAt.assign(FLayout.Frequencies.size(), -1);
  }
  endResetModel();
}

int TTabletGridModel::rowCount(const QModelIndex& AParent) const {
  return AParent.isValid() ? 0 : int(FLayout.Rows.size());
}

// The layout counts the name column, which the view shows as its vertical header, so a ColCount()
// of 13 gives 12 model columns.
int TTabletGridModel::columnCount(const QModelIndex& AParent) const {
  return AParent.isValid() ? 0 : FLayout.ColCount() - 1;
}

Qt::ItemFlags TTabletGridModel::flags(const QModelIndex& AIndex) const {
  return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TTabletGridModel::IsBandRow(int ARow) const {
  return ARow >= 0 && ARow < int(FLayout.Rows.size()) && FLayout.Rows[std::size_t(ARow)].Band;
}

TAgent* TTabletGridModel::RowAgent(int ARow) const {
  if (ARow < 0 || ARow >= int(FItems.size())) return nullptr;
  return FItems[std::size_t(ARow)].Item.data();
}

// Takes -1 for no row. The new row is stored before the signals go out, because headerData
// compares against it when the two affected names are redrawn.
void TTabletGridModel::SetHoveredRow(int ARow) {
  if (ARow == FHoveredRow) return;
  const int old = FHoveredRow;
  FHoveredRow = ARow;
  if (old >= 0) emit headerDataChanged(Qt::Vertical, old, old);
  if (ARow >= 0) emit headerDataChanged(Qt::Vertical, ARow, ARow);
}

// Expects a row and frequency index in range and a row that is not a band, which CellText checks
// first. The remembered position is tried first and tested against the wanted types; only if that
// fails does the package search again.
TSeries* TTabletGridModel::RowSeries(int ARow, int AFrequencyIndex) const {
  const TRowItem& row = FItems[std::size_t(ARow)];
  const auto* item = dynamic_cast<const TDataItem*>(row.Item.data());
  const TTimeData* data = item ? item->ItemTimeData() : nullptr;
  const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  if (!package) return nullptr;
  const int section = FLayout.Rows[std::size_t(ARow)].Section;
  const int display = FLayout.Sections[std::size_t(section)].DisplayType;
  const int frequency = FLayout.Frequencies[std::size_t(AFrequencyIndex)].Frequency;
  int& at = row.SeriesAt[std::size_t(AFrequencyIndex)];
  // Only a position is kept: the package may have been rebuilt since, and is asked again.
  if (TSeries* series = at >= 0 ? package->Series(at) : nullptr;
      IsFetchedSeries(series, FLayout.CSAType, row.SeriesType, display, frequency))
    return series;
  TSeries* series =
      package->FetchSeries(FLayout.CSAType, row.SeriesType, display, frequency, QString());
  // The position is cleared first, so a failed fetch leaves -1 and the next call asks the package
  // again.
  at = -1;
  for (qsizetype i = 0; series && i < package->SeriesCount(); ++i)
    if (package->Series(i) == series) at = int(i);
  return series;
}

// Empty text and "NA" differ: a row without an item stays empty, while an item lacking the series,
// its time span or a value at that time shows "NA". A band's caption is given in column 0 only,
// the cell that Build stretches over the row.
QString TTabletGridModel::CellText(int ARow, int ACol) const {
  if (ARow < 0 || ARow >= int(FLayout.Rows.size()) || ACol < 0 || ACol >= columnCount()) return {};
  const TTabletLayout::TRow& row = FLayout.Rows[std::size_t(ARow)];
  if (row.Band) return ACol == 0 ? row.Caption : QString();
  if (!FItems[std::size_t(ARow)].Item) return {};
  const int gridCol = ACol + 1;
  const TTabletLayout::TFrequencyColumns* columns = FLayout.ColumnFrequency(gridCol);
  if (!columns) return {};
  // ColumnFrequency points into the layout's own Frequencies, so the distance from the first
  // element is the index.
  const int frequencyIndex = int(columns - FLayout.Frequencies.data());
  TSeries* series = RowSeries(ARow, frequencyIndex);
  const TTimeAxis* axis = series ? series->TimeAxis() : nullptr;
  if (!axis || !axis->TotalSpan()) return QStringLiteral("NA");
  // The start year's first period plus the column's offset within its frequency. If that period
  // has index 40 and the frequency's columns begin at 13, grid column 15 reads 40 + 15 - 13 = 42,
  // the third period.
  const int index = axis->YearMonthToTimeIndex(columns->Frequency, FLayout.StartYear, 1) + gridCol -
                    columns->FirstColumn;
  const TSeriesCell cell = series->Cells(index);
  return cell.Assigned() ? cell.ScaledTextValue() : QStringLiteral("NA");
}

QVariant TTabletGridModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid()) return {};
  switch (ARole) {
  case Qt::DisplayRole:
    return CellText(AIndex.row(), AIndex.column());
  case Qt::TextAlignmentRole:
    if (IsBandRow(AIndex.row()))
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  default:
    return {};
  }
}

QVariant TTabletGridModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  if (AOrientation == Qt::Horizontal) {
    if (ARole == Qt::DisplayRole) return FLayout.ColumnTimeCode(ASection + 1);
    if (ARole == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
  }
  if (ASection < 0 || ASection >= int(FLayout.Rows.size())) return {};
  const TTabletLayout::TRow& row = FLayout.Rows[std::size_t(ASection)];
  switch (ARole) {
  case Qt::DisplayRole:
    return row.Band ? QString() : row.Caption;
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  case Qt::ForegroundRole:
    // The names of live items are links.
    return RowAgent(ASection) ? QVariant(QColor(Qt::blue)) : QVariant(QColor(Qt::black));
  case Qt::FontRole:
    if (ASection == FHoveredRow) {
      QFont font;
      font.setUnderline(true);
      return font;
    }
    return {};
  default:
    return {};
  }
}

// ---- TGUITabletGrid ----

TGUITabletGrid::TGUITabletGrid(QWidget* AParent)
    : QTableView(AParent), FModel(new TTabletGridModel(this)) {
  setObjectName(QStringLiteral("TabletGrid"));
  setModel(FModel);
  QFont tahoma = font();
  tahoma.setFamily(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(DesktopFont(tahoma));
  setWordWrap(false);
  setFrameShape(QFrame::NoFrame);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::StrongFocus);
  // Measured after setFont, since row height and column width both follow from the font in use.
  const QFontMetrics metrics(font());
  // Cell margins of 2 above and below the text; every row and column of one size, so that the view
  // never measures the cells.
  const int rowHeight = metrics.height() + 4;
  QHeaderView* names = verticalHeader();
  names->setSectionResizeMode(QHeaderView::Fixed);
  // Set before the default size, because a larger minimum from the style would hold the rows above
  // the height worked out here.
  names->setMinimumSectionSize(rowHeight);
  names->setDefaultSectionSize(rowHeight);
  names->setFixedWidth(180);
  names->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  names->setHighlightSections(false);
  names->setSectionsClickable(true);
  // Without tracking, move events arrive only while a button is pressed, and names would not react
  // to hovering. Both calls go to the viewport, which is the widget that receives the mouse.
  names->viewport()->setMouseTracking(true);
  names->viewport()->installEventFilter(this);
  QHeaderView* codes = horizontalHeader();
  codes->setSectionResizeMode(QHeaderView::Fixed);
  // A sample code sets the width for all columns: if it measures 56 pixels, each column is 68
  // wide.
  codes->setDefaultSectionSize(metrics.horizontalAdvance(QStringLiteral("2000-M00")) + 12);
  codes->setHighlightSections(false);
  codes->setSectionsClickable(false);
  connect(names, &QHeaderView::sectionClicked, this, [this](int ARow) { NameClicked(ARow); });
}

// The old spans go before the new layout arrives, as they belong to rows that may no longer be
// bands. Updates are off meanwhile, so no half-built state is painted. A single column needs no
// span.
void TGUITabletGrid::Build(const TTabletLayout& ALayout) {
  setUpdatesEnabled(false);
  clearSpans();
  FModel->SetLayout(ALayout);
  const int columns = FModel->columnCount();
  for (int row = 0; row < FModel->rowCount(); ++row)
    if (FModel->IsBandRow(row) && columns > 1) setSpan(row, 0, 1, columns);
  setUpdatesEnabled(true);
}

// Takes grid cells, so Text(3, 2) reads the model's row 2, column 1. Row 0 holds the time codes,
// column 0 the names, and the corner is empty.
QString TGUITabletGrid::Text(int ARow, int ACol) const {
  if (ARow == 0)
    return ACol == 0 ? QString() : FModel->headerData(ACol - 1, Qt::Horizontal).toString();
  if (ACol == 0) return FModel->headerData(ARow - 1, Qt::Vertical).toString();
  return FModel->CellText(ARow - 1, ACol - 1);
}

TAgent* TGUITabletGrid::CellAgent(int ARow, int ACol) const {
  return ACol == 0 && ARow > 0 ? FModel->RowAgent(ARow - 1) : nullptr;
}

QWidget* TGUITabletGrid::NameColumn() const {
  return verticalHeader()->viewport();
}

// ARow counts from 1 here, so row 1 is header section 0. The rectangle is in the coordinates of
// NameColumn() and moves with scrolling.
QRect TGUITabletGrid::NameRect(int ARow) const {
  const QHeaderView* names = verticalHeader();
  const int row = ARow - 1;
  return QRect(0, names->sectionViewportPosition(row), names->viewport()->width(),
               names->sectionSize(row));
}

// ARow is a model row, as the header's click signal delivers it, not a grid row as in CellAgent.
// Rows without an item, bands among them, do nothing.
void TGUITabletGrid::NameClicked(int ARow) {
  TAgent* agent = FModel->RowAgent(ARow);
  if (!agent) return;
  agent->Show(0, false);
  emit agentShown(agent);
}

// Any row without an item, including the -1 for a point below the last name or for leaving the
// column, clears both the underline and the hand cursor.
void TGUITabletGrid::HoverName(int ARow) {
  const bool link = FModel->RowAgent(ARow) != nullptr;
  FModel->SetHoveredRow(link ? ARow : -1);
  if (link)
    NameColumn()->setCursor(Qt::PointingHandCursor);
  else
    NameColumn()->unsetCursor();
}

// The events are only observed: each one still goes to the base, so the header's own clicking
// keeps working.
bool TGUITabletGrid::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == NameColumn()) {
    if (AEvent->type() == QEvent::MouseMove) {
      const auto* event = static_cast<QMouseEvent*>(AEvent);
      HoverName(verticalHeader()->logicalIndexAt(event->position().toPoint()));
    } else if (AEvent->type() == QEvent::Leave) {
      HoverName(-1);
    }
  }
  return QTableView::eventFilter(AWatched, AEvent);
}
