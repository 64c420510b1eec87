/*
 * Holds the grid's cells in one row-major array and serves them to Qt's views through the item
 * model interface, together with merges, fixed and hidden rows or columns, and collapsible row
 * groups. Setters change the store first and then announce the change by signal, but between
 * BeginUpdate and EndUpdate they stay silent and one model reset stands for all of them. Resizing
 * goes through Reshape, which moves the cells and brings merges and row masters back within the
 * table. Free functions beside the model turn rows of text into tab-separated text and back, and
 * convert between TColor and QColor.
 */
#include "gui/grids/vqn_GUIGridModel.h"

#include <QBrush>
#include <QFont>

#include <algorithm>

namespace {

const TGridCell& EmptyCell() {
  // One shared default cell lets Cell() return a reference even for coordinates outside the table.
  static const TGridCell cell;
  return cell;
}

// A tab or line break would split the cell when read back, and a leading quote would be taken as
// the opening of a quoted cell.
bool NeedsQuotes(const QString& AText) {
  for (const QChar ch : AText)
    if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r') ||
        ch == QLatin1Char('"'))
      return true;
  return false;
}

} // namespace

bool TGridCellStyle::HasBorders() const {
  return BorderLeft.Width > 0 || BorderTop.Width > 0 || BorderRight.Width > 0 ||
         BorderBottom.Width > 0;
}

// Each row ends with the line end, the last one included. An empty row list gives an empty string,
// while a row without cells gives a bare line end, which GridTsvToRows reads as a row with one
// empty cell.
QString GridRowsToTsv(const QList<QStringList>& ARows, TGridLineEnd ALineEnd) {
  const QString lineEnd =
      ALineEnd == TGridLineEnd::CRLF ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QString result;
  for (const QStringList& row : ARows) {
    for (qsizetype i = 0; i < row.size(); ++i) {
      if (i > 0) result += QLatin1Char('\t');
      const QString& text = row.at(i);
      if (NeedsQuotes(text)) {
        QString quoted = text;
        // Inner quotes are doubled before the outer ones are added, so the text 5" is written as
        // "5""" and the reader can tell the closing quote from the content.
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        result += QLatin1Char('"') + quoted + QLatin1Char('"');
      } else {
        result += text;
      }
    }
    result += lineEnd;
  }
  return result;
}

QList<QStringList> GridTsvToRows(const QString& AText) {
  QList<QStringList> rows;
  QStringList row;
  QString field;
  // Tells a row that has begun from no row at all when nothing else shows it: a text of just two
  // quotes leaves both field and row empty, yet it is a row with one empty cell.
  bool rowStarted = false;
  const qsizetype n = AText.size();
  qsizetype i = 0;
  auto endRow = [&]() {
    row.append(field);
    rows.append(row);
    row.clear();
    field.clear();
    rowStarted = false;
  };
  while (i < n) {
    const QChar ch = AText.at(i);
    // A quote opens a quoted cell only while the field is empty; in the middle of a cell, as in
    // 5"x, it is an ordinary character. Without a closing quote the cell runs to the end of the
    // text, tabs and line breaks included.
    if (ch == QLatin1Char('"') && field.isEmpty()) {
      // A quoted cell runs to the quote that is not doubled; anything after it up to the
      // next tab or line end is kept as written.
      rowStarted = true;
      ++i;
      while (i < n) {
        if (AText.at(i) == QLatin1Char('"')) {
          if (i + 1 < n && AText.at(i + 1) == QLatin1Char('"')) {
            field += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += AText.at(i++);
      }
      continue;
    }
    if (ch == QLatin1Char('\t')) {
      row.append(field);
      field.clear();
      rowStarted = true;
      ++i;
    } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
      endRow();
      // CR LF counts as one line end. Without this skip the LF would end a second, empty row.
      if (ch == QLatin1Char('\r') && i + 1 < n && AText.at(i + 1) == QLatin1Char('\n')) ++i;
      ++i;
    } else {
      field += ch;
      rowStarted = true;
      ++i;
    }
  }
  // Closes a last line that has no line end. After a final line end nothing is pending, so
  // "a\tb\n" gives one row and not an extra empty one.
  if (rowStarted || !row.isEmpty() || !field.isEmpty()) endRow();
  return rows;
}

QColor ColorToQColor(TColor AColor) {
  // Values above 0xFFFFFF are no plain RGB colour and give an invalid QColor, which data() treats
  // as a colour that is not set.
  if (AColor > 0xFFFFFFu) return {};
  int red = 0, green = 0, blue = 0;
  SplitColorRGB(AColor, red, green, blue);
  return QColor(red, green, blue);
}

TColor QColorToColor(const QColor& AColor) {
  // An invalid colour becomes 0, which ColorToQColor converts like any other colour, so "not set"
  // does not survive a round trip.
  if (!AColor.isValid()) return 0;
  const QColor rgb = AColor.toRgb();
  return RGBToColor(rgb.red(), rgb.green(), rgb.blue());
}

TGridModel::TGridModel(QObject* AParent) : QAbstractTableModel(AParent) {}

int TGridModel::rowCount(const QModelIndex& AParent) const {
  // A table has no child items, so any valid parent has zero rows; columnCount follows the same
  // rule.
  return AParent.isValid() ? 0 : FRows;
}

int TGridModel::columnCount(const QModelIndex& AParent) const {
  return AParent.isValid() ? 0 : FCols;
}

// The root (an invalid index) is asked about as a matter of course and has nothing; any other
// index must be one of this model's cells.
bool TGridModel::IsCellIndex(const QModelIndex& AIndex) const {
  // The validity test comes first because checkIndex logs a warning for an index it refuses, and
  // the root would otherwise trigger it.
  return AIndex.isValid() &&
         checkIndex(AIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid);
}

QVariant TGridModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!IsCellIndex(AIndex)) return {};
  const int row = AIndex.row();
  const int col = AIndex.column();
  const TGridCell& cell = Cell(row, col);
  const TGridCellStyle& style = cell.Style;
  switch (ARole) {
  case Qt::DisplayRole:
  case Qt::EditRole:
    return cell.Text;
  case Qt::ToolTipRole:
    return cell.Hint.isEmpty() ? QVariant() : QVariant(cell.Hint);
  case Qt::DecorationRole:
    return cell.Image.isNull() ? QVariant() : QVariant(cell.Image);
  case Qt::FontRole: {
    // Only what the cell sets: the delegate resolves the rest from the grid's font.
    if (style.FontName.isEmpty() && style.FontSize <= 0 && !style.Bold && !style.Italic &&
        !style.Underline)
      return {};
    QFont font;
    if (!style.FontName.isEmpty()) font.setFamilies(QStringList{style.FontName});
    if (style.FontSize > 0) font.setPointSize(style.FontSize);
    if (style.Bold) font.setBold(true);
    if (style.Italic) font.setItalic(true);
    if (style.Underline) font.setUnderline(true);
    return font;
  }
  case Qt::ForegroundRole:
    return style.TextColor.isValid() ? QVariant(QBrush(style.TextColor)) : QVariant();
  case Qt::BackgroundRole:
    // The cell's own background wins over the fixed colour; other cells return nothing and leave
    // the background to the view.
    if (style.Background.isValid()) return QBrush(style.Background);
    if (IsFixedCell(row, col)) return QBrush(FFixedColor);
    return {};
  case Qt::TextAlignmentRole:
    return int(style.Alignment);
  default:
    break;
  }
  // The grid's own roles are a separate enum, so they get a second switch. A role known to neither
  // switch ends in the empty variant.
  switch (TGridRole(ARole)) {
  case TGridRole::Object:
    return cell.Object;
  case TGridRole::ReadOnly:
    return IsCellReadOnly(row, col);
  case TGridRole::GroupState:
    return int(RowGroupState(row));
  case TGridRole::Fixed:
    return IsFixedCell(row, col);
  }
  return {};
}

// Read-only cells are not refused here: flags() keeps editors away from them, while code may still
// write. The setters send dataChanged, so this method sends none itself, and it returns true even
// when the text was already the same.
bool TGridModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
  if (!IsCellIndex(AIndex)) return false;
  switch (ARole) {
  case Qt::DisplayRole:
  case Qt::EditRole:
    SetCellText(AIndex.row(), AIndex.column(), AValue.toString());
    return true;
  case Qt::ToolTipRole:
    SetCellHint(AIndex.row(), AIndex.column(), AValue.toString());
    return true;
  default:
    if (ARole == int(TGridRole::Object)) {
      SetCellObject(AIndex.row(), AIndex.column(), AValue);
      return true;
    }
    return false;
  }
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& AIndex) const {
  if (!IsCellIndex(AIndex)) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Of a merge, only the top left cell can be edited, as the cells it covers are not shown.
  if (!IsCellReadOnly(AIndex.row(), AIndex.column()) &&
      !IsCoveredCell(AIndex.row(), AIndex.column()))
    result |= Qt::ItemIsEditable;
  return result;
}

// Only the top left cell of a merge reports its size, with columns as width and rows as height;
// covered cells answer 1 by 1.
QSize TGridModel::span(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return QSize(1, 1);
  for (const QRect& span : FSpans)
    if (span.top() == AIndex.row() && span.left() == AIndex.column()) return span.size();
  return QSize(1, 1);
}

// Calls nest, and only the outermost pair starts and ends the reset. Each call needs its
// EndUpdate, or the model stays in reset and its setters stay silent.
void TGridModel::BeginUpdate() {
  if (FUpdateDepth++ == 0) beginResetModel();
}

void TGridModel::EndUpdate() {
  if (FUpdateDepth == 0) return;
  // The depth is back at zero before endResetModel signals, so changes made by code reacting to
  // the reset are announced normally again. An EndUpdate without a matching begin is ignored
  // above.
  if (--FUpdateDepth == 0) endResetModel();
}

void TGridModel::SetSize(int ARows, int ACols) {
  // Wraps both changes in one reset, so views do not see a table with the new rows but the old
  // columns.
  BeginUpdate();
  SetRowCount(ARows);
  SetColCount(ACols);
  EndUpdate();
}

// Qt needs the begin call before the data changes and the end call after it, with an inclusive
// range taken from the old count: growing from 3 to 5 rows inserts 3 to 4, shrinking from 5 to 3
// removes 3 to 4. Negative counts become 0. Merges and visibility are announced last, since
// Reshape may have clipped merges or detached rows from their masters.
void TGridModel::SetRowCount(int ARows) {
  ARows = std::max(ARows, 0);
  if (ARows == FRows) return;
  const bool notify = !IsUpdating();
  if (ARows > FRows) {
    if (notify) beginInsertRows(QModelIndex(), FRows, ARows - 1);
    Reshape(ARows, FCols);
    if (notify) endInsertRows();
  } else {
    if (notify) beginRemoveRows(QModelIndex(), ARows, FRows - 1);
    Reshape(ARows, FCols);
    if (notify) endRemoveRows();
  }
  NotifySpans();
  NotifyVisibility();
}

// Works like SetRowCount, but a new column count also changes the row stride, so cells past the
// first row change their place in the array.
void TGridModel::SetColCount(int ACols) {
  ACols = std::max(ACols, 0);
  if (ACols == FCols) return;
  const bool notify = !IsUpdating();
  if (ACols > FCols) {
    if (notify) beginInsertColumns(QModelIndex(), FCols, ACols - 1);
    Reshape(FRows, ACols);
    if (notify) endInsertColumns();
  } else {
    if (notify) beginRemoveColumns(QModelIndex(), ACols, FCols - 1);
    Reshape(FRows, ACols);
    if (notify) endRemoveColumns();
  }
  NotifySpans();
  NotifyVisibility();
}

// Builds a new row-major array and moves over the cells both sizes share. Going from 3 to 4
// columns, cell (1, 0) moves from index 3 to index 4. FRows and FCols must keep their old values
// until the move is done, as they give the old positions. References obtained from Cell() do not
// outlive this call.
void TGridModel::Reshape(int ARows, int ACols) {
  std::vector<TGridCell> cells(size_t(ARows) * size_t(ACols));
  const int keepRows = std::min(ARows, FRows);
  const int keepCols = std::min(ACols, FCols);
  for (int r = 0; r < keepRows; ++r)
    for (int c = 0; c < keepCols; ++c)
      cells[size_t(r) * size_t(ACols) + size_t(c)] =
          std::move(FCells[size_t(r) * size_t(FCols) + size_t(c)]);
  FCells = std::move(cells);
  FRowInfo.resize(size_t(ARows));
  FColHidden.resize(size_t(ACols), false);
  FRows = ARows;
  FCols = ACols;
  // Merges lose what lies outside; those left as a single cell go.
  const QRect bounds(0, 0, FCols, FRows);
  QList<QRect> spans;
  for (const QRect& span : std::as_const(FSpans)) {
    const QRect clipped = span.intersected(bounds);
    // A merge whose top left cell is gone is dropped. With 4 columns left, a merge of one row and
    // two columns starting at column 3 shrinks to a single cell and goes too, while one that is
    // also two rows high stays as 1 by 2.
    if (clipped.topLeft() == span.topLeft() && clipped.width() * clipped.height() > 1)
      spans.append(clipped);
  }
  FSpans = spans;
  // RecountChildren and IsRowShown index FRowInfo by master without a range check, so masters
  // beyond the last row must be cleared before either runs.
  for (TRowInfo& info : FRowInfo)
    if (info.Master >= FRows) info.Master = -1;
  RecountChildren();
}

bool TGridModel::IsValidCell(int ARow, int ACol) const {
  return ARow >= 0 && ACol >= 0 && ARow < FRows && ACol < FCols;
}

const TGridCell& TGridModel::Cell(int ARow, int ACol) const {
  if (!IsValidCell(ARow, ACol)) return EmptyCell();
  return FCells[size_t(ARow) * size_t(FCols) + size_t(ACol)];
}

// Gives nullptr outside the table, which is how the setters below turn into no-ops for bad
// coordinates.
TGridCell* TGridModel::CellPtr(int ARow, int ACol) {
  if (!IsValidCell(ARow, ACol)) return nullptr;
  return &FCells[size_t(ARow) * size_t(FCols) + size_t(ACol)];
}

// An empty role list tells Qt that any role may have changed, which is right for a style, since it
// feeds font, colours, alignment and the read-only state. During an update the closing reset
// covers the change.
void TGridModel::CellChanged(int ARow, int ACol, const QList<int>& ARoles) {
  if (IsUpdating()) return;
  const QModelIndex at = index(ARow, ACol);
  emit dataChanged(at, at, ARoles);
}

// Empties cells and removes merges but keeps the table's size, the hidden flags and the row
// groups.
void TGridModel::ClearCells() {
  const bool hadSpans = !FSpans.isEmpty();
  for (TGridCell& cell : FCells)
    cell = TGridCell();
  FSpans.clear();
  if (IsUpdating()) return;
  if (FRows > 0 && FCols > 0) emit dataChanged(index(0, 0), index(FRows - 1, FCols - 1));
  if (hadSpans) NotifySpans();
}

void TGridModel::ClearCell(int ARow, int ACol) {
  TGridCell* cell = CellPtr(ARow, ACol);
  if (!cell) return;
  *cell = TGridCell();
  CellChanged(ARow, ACol);
}

void TGridModel::SetCellText(int ARow, int ACol, const QString& AText) {
  TGridCell* cell = CellPtr(ARow, ACol);
  // Writing the same text again sends no signal, so views do not refresh for nothing.
  if (!cell || cell->Text == AText) return;
  cell->Text = AText;
  CellChanged(ARow, ACol, {Qt::DisplayRole, Qt::EditRole});
}

// Unlike text or hint, the object is not compared with the old one, so setting an equal value is
// announced as well.
void TGridModel::SetCellObject(int ARow, int ACol, const QVariant& AObject) {
  TGridCell* cell = CellPtr(ARow, ACol);
  if (!cell) return;
  cell->Object = AObject;
  CellChanged(ARow, ACol, {int(TGridRole::Object)});
}

void TGridModel::SetCellHint(int ARow, int ACol, const QString& AHint) {
  TGridCell* cell = CellPtr(ARow, ACol);
  if (!cell || cell->Hint == AHint) return;
  cell->Hint = AHint;
  CellChanged(ARow, ACol, {Qt::ToolTipRole});
}

void TGridModel::SetCellImage(int ARow, int ACol, const QIcon& AImage) {
  TGridCell* cell = CellPtr(ARow, ACol);
  // QIcon has no equality operator, so cache keys are compared; two icons loaded separately from
  // the same picture count as different.
  if (!cell || cell->Image.cacheKey() == AImage.cacheKey()) return;
  cell->Image = AImage;
  CellChanged(ARow, ACol, {Qt::DecorationRole});
}

void TGridModel::SetCellStyle(int ARow, int ACol, const TGridCellStyle& AStyle) {
  TGridCell* cell = CellPtr(ARow, ACol);
  if (!cell || cell->Style == AStyle) return;
  cell->Style = AStyle;
  CellChanged(ARow, ACol);
}

// Both ends are inclusive and clipped to the table: in a table of 10 rows, -2 to 20 becomes 0 to
// 9. The callback runs once per cell and a single dataChanged covers the whole block, whether or
// not a style really changed. The clipping is also what makes the unchecked CellPtr below valid.
void TGridModel::ModifyStyle(int ATop, int ALeft, int ABottom, int ARight,
                             const std::function<void(TGridCellStyle&)>& AChange) {
  ATop = std::max(ATop, 0);
  ALeft = std::max(ALeft, 0);
  ABottom = std::min(ABottom, FRows - 1);
  ARight = std::min(ARight, FCols - 1);
  if (ATop > ABottom || ALeft > ARight || !AChange) return;
  for (int r = ATop; r <= ABottom; ++r)
    for (int c = ALeft; c <= ARight; ++c)
      AChange(CellPtr(r, c)->Style);
  if (!IsUpdating()) emit dataChanged(index(ATop, ALeft), index(ABottom, ARight));
}

void TGridModel::SetCellReadOnly(int ARow, int ACol, bool AReadOnly) {
  ModifyCellStyle(ARow, ACol, [AReadOnly](TGridCellStyle& AStyle) { AStyle.ReadOnly = AReadOnly; });
}

void TGridModel::SetCellBackground(int ARow, int ACol, const QColor& AColor) {
  ModifyCellStyle(ARow, ACol, [&AColor](TGridCellStyle& AStyle) { AStyle.Background = AColor; });
}

void TGridModel::SetCellTextColor(int ARow, int ACol, const QColor& AColor) {
  ModifyCellStyle(ARow, ACol, [&AColor](TGridCellStyle& AStyle) { AStyle.TextColor = AColor; });
}

void TGridModel::SetCellAlignment(int ARow, int ACol, Qt::Alignment AAlignment) {
  ModifyCellStyle(ARow, ACol,
                  [AAlignment](TGridCellStyle& AStyle) { AStyle.Alignment = AAlignment; });
}

bool TGridModel::IsCellReadOnly(int ARow, int ACol) const {
  // Fixed cells are read-only whatever their style says.
  return IsFixedCell(ARow, ACol) || Cell(ARow, ACol).Style.ReadOnly;
}

// The merge is clipped to the table and replaces any merge it touches, so merges never overlap. In
// a table of 5 columns, a span of 4 from column 3 becomes 2 wide. A 1 by 1 request adds nothing
// and so just removes the merge over that cell.
void TGridModel::SetSpan(int ARow, int ACol, int ARowSpan, int AColSpan) {
  if (!IsValidCell(ARow, ACol)) return;
  const QRect wanted = QRect(ACol, ARow, std::max(AColSpan, 1), std::max(ARowSpan, 1))
                           .intersected(QRect(0, 0, FCols, FRows));
  const auto before = FSpans.size();
  FSpans.removeIf([&wanted](const QRect& ASpan) { return ASpan.intersects(wanted); });
  const bool added = wanted.width() * wanted.height() > 1;
  if (added) FSpans.append(wanted);
  if (added || FSpans.size() != before) NotifySpans();
}

// Any cell inside the merge will do, not only its top left one.
void TGridModel::RemoveSpan(int ARow, int ACol) {
  const auto removed =
      FSpans.removeIf([ARow, ACol](const QRect& ASpan) { return ASpan.contains(ACol, ARow); });
  if (removed > 0) NotifySpans();
}

void TGridModel::ClearSpans() {
  if (FSpans.isEmpty()) return;
  FSpans.clear();
  NotifySpans();
}

// An unmerged cell is its own 1 by 1 rectangle, so IsCoveredCell needs no special case for it. As
// merges do not overlap, the first hit is the only one.
QRect TGridModel::SpanAt(int ARow, int ACol) const {
  for (const QRect& span : FSpans)
    if (span.contains(ACol, ARow)) return span;
  return QRect(ACol, ARow, 1, 1);
}

bool TGridModel::IsCoveredCell(int ARow, int ACol) const {
  const QRect span = SpanAt(ARow, ACol);
  return span.left() != ACol || span.top() != ARow;
}

// The count may exceed the number of rows; it then applies to rows added later. The whole table is
// announced because being fixed affects the background, the read-only state and the Fixed role.
void TGridModel::SetFixedRows(int ACount) {
  ACount = std::max(ACount, 0);
  if (ACount == FFixedRows) return;
  FFixedRows = ACount;
  if (!IsUpdating() && FRows > 0 && FCols > 0)
    emit dataChanged(index(0, 0), index(FRows - 1, FCols - 1));
}

void TGridModel::SetFixedCols(int ACount) {
  ACount = std::max(ACount, 0);
  if (ACount == FFixedCols) return;
  FFixedCols = ACount;
  if (!IsUpdating() && FRows > 0 && FCols > 0)
    emit dataChanged(index(0, 0), index(FRows - 1, FCols - 1));
}

bool TGridModel::IsFixedCell(int ARow, int ACol) const {
  return IsValidCell(ARow, ACol) && (ARow < FFixedRows || ACol < FFixedCols);
}

void TGridModel::SetFixedColor(const QColor& AColor) {
  if (AColor == FFixedColor) return;
  FFixedColor = AColor;
  if (!IsUpdating() && FRows > 0 && FCols > 0)
    emit dataChanged(index(0, 0), index(FRows - 1, FCols - 1), {Qt::BackgroundRole});
}

// This flag is independent of row groups; IsRowShown combines the two.
void TGridModel::SetRowHidden(int ARow, bool AHidden) {
  if (ARow < 0 || ARow >= FRows || FRowInfo[size_t(ARow)].Hidden == AHidden) return;
  FRowInfo[size_t(ARow)].Hidden = AHidden;
  NotifyVisibility();
}

bool TGridModel::IsRowHidden(int ARow) const {
  return ARow >= 0 && ARow < FRows && FRowInfo[size_t(ARow)].Hidden;
}

void TGridModel::SetColHidden(int ACol, bool AHidden) {
  if (ACol < 0 || ACol >= FCols || FColHidden[size_t(ACol)] == AHidden) return;
  FColHidden[size_t(ACol)] = AHidden;
  NotifyVisibility();
}

bool TGridModel::IsColHidden(int ACol) const {
  return ACol >= 0 && ACol < FCols && FColHidden[size_t(ACol)];
}

// A master outside the table, or the row itself, means no master. The same goes for a loop: if row
// 2 already has master 1, giving row 1 the master 2 leads back to row 1, so row 1 ends up with
// none and also loses the master it had.
void TGridModel::SetRowMaster(int ARow, int AMasterRow) {
  if (ARow < 0 || ARow >= FRows) return;
  if (AMasterRow < 0 || AMasterRow >= FRows || AMasterRow == ARow) AMasterRow = -1;
  // A master chain that leads back to the row would hide it for good.
  for (int m = AMasterRow, steps = 0; m >= 0 && steps <= FRows;
       m = FRowInfo[size_t(m)].Master, ++steps)
    if (m == ARow) {
      AMasterRow = -1;
      break;
    }
  TRowInfo& info = FRowInfo[size_t(ARow)];
  if (info.Master == AMasterRow) return;
  // Child counts are kept in step here, because HasChildRows reads them instead of searching the
  // rows.
  if (info.Master >= 0) --FRowInfo[size_t(info.Master)].ChildCount;
  info.Master = AMasterRow;
  if (AMasterRow >= 0) ++FRowInfo[size_t(AMasterRow)].ChildCount;
  NotifyVisibility();
}

int TGridModel::RowMaster(int ARow) const {
  return ARow >= 0 && ARow < FRows ? FRowInfo[size_t(ARow)].Master : -1;
}

bool TGridModel::HasChildRows(int ARow) const {
  return ARow >= 0 && ARow < FRows && FRowInfo[size_t(ARow)].ChildCount > 0;
}

// The flag is stored for rows without children too and takes effect once they get some. Only a row
// that has children changes what is shown, so only then is visibility announced.
void TGridModel::SetRowExpanded(int ARow, bool AExpanded) {
  if (ARow < 0 || ARow >= FRows || FRowInfo[size_t(ARow)].Expanded == AExpanded) return;
  FRowInfo[size_t(ARow)].Expanded = AExpanded;
  if (!IsUpdating()) {
    const QModelIndex at = index(ARow, 0);
    emit dataChanged(at, index(ARow, FCols - 1), {int(TGridRole::GroupState)});
  }
  if (HasChildRows(ARow)) NotifyVisibility();
}

bool TGridModel::IsRowExpanded(int ARow) const {
  return ARow >= 0 && ARow < FRows && FRowInfo[size_t(ARow)].Expanded;
}

TGridGroupState TGridModel::RowGroupState(int ARow) const {
  // Without children the state is None, whatever the expanded flag holds.
  if (!HasChildRows(ARow)) return TGridGroupState::None;
  return IsRowExpanded(ARow) ? TGridGroupState::Expanded : TGridGroupState::Collapsed;
}

bool TGridModel::ToggleRowGroup(int ARow) {
  if (!HasChildRows(ARow)) return false;
  const bool expanded = !IsRowExpanded(ARow);
  SetRowExpanded(ARow, expanded);
  // Sent after the new state is in place, and also during an update. SetRowExpanded called
  // directly does not send it.
  emit rowGroupToggled(ARow, expanded);
  return true;
}

// A row shows when it is not hidden itself and each master up the chain is expanded. With row 3
// under 2 and 2 under 1, collapsing 1 hides both, even if 2 is expanded. A master's Hidden flag is
// not consulted. The step limit ends the walk even if the chain were a loop.
bool TGridModel::IsRowShown(int ARow) const {
  if (ARow < 0 || ARow >= FRows || FRowInfo[size_t(ARow)].Hidden) return false;
  int steps = 0;
  for (int m = FRowInfo[size_t(ARow)].Master; m >= 0 && steps <= FRows;
       m = FRowInfo[size_t(m)].Master, ++steps)
    if (!FRowInfo[size_t(m)].Expanded) return false;
  return true;
}

// Counts afresh because rows cut off by Reshape may have been children of rows that remain.
// Masters must already be in range.
void TGridModel::RecountChildren() {
  for (TRowInfo& info : FRowInfo)
    info.ChildCount = 0;
  for (const TRowInfo& info : FRowInfo)
    if (info.Master >= 0) ++FRowInfo[size_t(info.Master)].ChildCount;
}

// Silent during an update: listeners have to read merges again after the reset, and the same holds
// for visibility.
void TGridModel::NotifySpans() {
  if (!IsUpdating()) emit spansChanged();
}

void TGridModel::NotifyVisibility() {
  if (!IsUpdating()) emit visibilityChanged();
}
