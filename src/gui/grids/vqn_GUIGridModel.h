// Cell store of the shared grid: texts, images, objects, per-cell styles, merged cells, fixed
// cells, row groups.
#pragma once

#include "core/system/all_Text.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

// A border drawn inside a cell; it pushes the content inwards by its width.
struct TGridBorder {
  int Width{0};
  QColor Color; // invalid: the cell's own background
  bool operator==(const TGridBorder&) const = default;
};

struct TGridCellStyle {
  QString FontName; // empty: the grid's font
  int FontSize{0};  // points; 0: the grid's size
  bool Bold{false};
  bool Italic{false};
  bool Underline{false};
  QColor TextColor;  // invalid: the palette's text colour
  QColor Background; // invalid: the grid colour, or the fixed colour in fixed cells
  Qt::Alignment Alignment{Qt::AlignLeft | Qt::AlignVCenter};
  bool ReadOnly{false};
  TGridBorder BorderLeft;
  TGridBorder BorderTop;
  TGridBorder BorderRight;
  TGridBorder BorderBottom;
  bool operator==(const TGridCellStyle&) const = default;
  bool HasBorders() const;
};

struct TGridCell {
  QString Text;
  QVariant Object; // the owner's link from cell to its data (an identity or a QPointer)
  QString Hint;
  QIcon Image; // drawn before the text; null: none
  TGridCellStyle Style;
};

enum class TGridRole : int {
  Object = Qt::UserRole, // the cell's object
  ReadOnly,              // bool: no edit, no paste (fixed cells included)
  GroupState,            // int, a TGridGroupState
  Fixed,                 // bool: the cell lies in the fixed rows or columns
};

enum class TGridGroupState { None, Expanded, Collapsed };

enum class TGridLineEnd { CRLF, LF };

// Tab-separated text as spreadsheets put it on the clipboard: a cell holding a tab, a line
// break or a double quote is quoted, its quotes doubled; every line ends with the line end.
QString GridRowsToTsv(const QList<QStringList>& ARows, TGridLineEnd ALineEnd = TGridLineEnd::CRLF);
// The reverse; takes CR LF, LF or CR line ends and quoted cells, a last line end adds no row.
QList<QStringList> GridTsvToRows(const QString& AText);

// Colours of the core (red in the lowest byte). Values above 0xFFFFFF are the old toolkit's
// special colours ("none", system colours) and give an invalid colour; an invalid colour gives 0.
QColor ColorToQColor(TColor AColor);
TColor QColorToColor(const QColor& AColor);

class TGridModel : public QAbstractTableModel {
  Q_OBJECT

public:
  explicit TGridModel(QObject* AParent = nullptr);
  Q_DISABLE_COPY(TGridModel)

  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& AIndex, const QVariant& AValue,
               int ARole = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
  QSize span(const QModelIndex& AIndex) const override;

  // Bulk changes: nested pairs; the outermost pair is one model reset, no notices in between.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateDepth > 0; }

  int RowCount() const { return FRows; }
  int ColCount() const { return FCols; }
  void SetSize(int ARows, int ACols);
  void SetRowCount(int ARows);
  void SetColCount(int ACols);
  bool IsValidCell(int ARow, int ACol) const;
  // Texts, images, objects, hints, styles and merges of every cell; the size, groups and hiding
  // stay.
  void ClearCells();
  void ClearCell(int ARow, int ACol);

  // Outside the grid: an empty cell; setters ignore such cells.
  const TGridCell& Cell(int ARow, int ACol) const;
  QString CellText(int ARow, int ACol) const { return Cell(ARow, ACol).Text; }
  void SetCellText(int ARow, int ACol, const QString& AText);
  QVariant CellObject(int ARow, int ACol) const { return Cell(ARow, ACol).Object; }
  void SetCellObject(int ARow, int ACol, const QVariant& AObject);
  QString CellHint(int ARow, int ACol) const { return Cell(ARow, ACol).Hint; }
  void SetCellHint(int ARow, int ACol, const QString& AHint);
  QIcon CellImage(int ARow, int ACol) const { return Cell(ARow, ACol).Image; }
  void SetCellImage(int ARow, int ACol, const QIcon& AImage);
  const TGridCellStyle& CellStyle(int ARow, int ACol) const { return Cell(ARow, ACol).Style; }
  void SetCellStyle(int ARow, int ACol, const TGridCellStyle& AStyle);
  // One notice for the whole range (rows ATop..ABottom, columns ALeft..ARight).
  void ModifyStyle(int ATop, int ALeft, int ABottom, int ARight,
                   const std::function<void(TGridCellStyle&)>& AChange);
  void ModifyCellStyle(int ARow, int ACol, const std::function<void(TGridCellStyle&)>& AChange) {
    ModifyStyle(ARow, ACol, ARow, ACol, AChange);
  }
  void SetCellReadOnly(int ARow, int ACol, bool AReadOnly);
  void SetCellBackground(int ARow, int ACol, const QColor& AColor);
  void SetCellTextColor(int ARow, int ACol, const QColor& AColor);
  void SetCellAlignment(int ARow, int ACol, Qt::Alignment AAlignment);
  // Read-only by style, or a fixed cell.
  bool IsCellReadOnly(int ARow, int ACol) const;

  // Merged cells, as rectangles (x = column, y = row). Merging undoes the merges it overlaps;
  // a 1 x 1 merge only undoes them.
  void SetSpan(int ARow, int ACol, int ARowSpan, int AColSpan);
  void RemoveSpan(int ARow, int ACol);
  void ClearSpans();
  const QList<QRect>& Spans() const { return FSpans; }
  // The merge holding the cell, else the cell itself.
  QRect SpanAt(int ARow, int ACol) const;
  // Inside a merge but not its top-left cell: it shows nothing of its own.
  bool IsCoveredCell(int ARow, int ACol) const;

  // Fixed cells (header rows, leading columns) are read-only and take the fixed colour.
  void SetFixedRows(int ACount);
  void SetFixedCols(int ACount);
  int FixedRows() const { return FFixedRows; }
  int FixedCols() const { return FFixedCols; }
  bool IsFixedCell(int ARow, int ACol) const;
  void SetFixedColor(const QColor& AColor);
  QColor FixedColor() const { return FFixedColor; }

  // Rows and columns the owner hides, and row groups: a row with a master row is shown only
  // while every master above it is expanded.
  void SetRowHidden(int ARow, bool AHidden);
  bool IsRowHidden(int ARow) const;
  void SetColHidden(int ACol, bool AHidden);
  bool IsColHidden(int ACol) const;
  void SetRowMaster(int ARow, int AMasterRow);
  int RowMaster(int ARow) const;
  bool HasChildRows(int ARow) const;
  void SetRowExpanded(int ARow, bool AExpanded);
  bool IsRowExpanded(int ARow) const;
  TGridGroupState RowGroupState(int ARow) const;
  // Flips a master row; false for a row without children.
  bool ToggleRowGroup(int ARow);
  bool IsRowShown(int ARow) const;
  bool IsColShown(int ACol) const { return !IsColHidden(ACol); }

signals:
  // The views re-read the merges, or which rows and columns show; not sent during a bulk change.
  void spansChanged();
  void visibilityChanged();
  void rowGroupToggled(int ARow, bool AExpanded);

private:
  bool IsCellIndex(const QModelIndex& AIndex) const;
  struct TRowInfo {
    int Master{-1};
    int ChildCount{0};
    bool Expanded{true};
    bool Hidden{false};
  };

  TGridCell* CellPtr(int ARow, int ACol);
  void Reshape(int ARows, int ACols);
  void CellChanged(int ARow, int ACol, const QList<int>& ARoles = {});
  void NotifySpans();
  void NotifyVisibility();
  void RecountChildren();

  int FRows{0};
  int FCols{0};
  std::vector<TGridCell> FCells;
  std::vector<TRowInfo> FRowInfo;
  std::vector<bool> FColHidden;
  QList<QRect> FSpans;
  int FFixedRows{0};
  int FFixedCols{0};
  QColor FFixedColor{240, 240, 240};
  int FUpdateDepth{0};
};
