// The shared grid: a table view over a cell store with frozen rows and columns, cell editors,
// validation and tab-separated copy and paste.
#pragma once

#include "gui/grids/vqn_GUIGridModel.h"

#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class TGrid;

// Supplies the in-cell editors of a grid, cell by cell; any cell it leaves alone gets a line edit.
class IGridEditorProvider {
public:
  virtual ~IGridEditorProvider() = default;
  // nullptr: the grid's own editor serves the cell.
  virtual QWidget* CreateCellEditor(QWidget* AParent, int ARow, int ACol) = 0;
  virtual void LoadCellEditor(QWidget* AEditor, int ARow, int ACol) = 0;
  // False when nothing is to be written (unchanged or cancelled); else the new cell text.
  virtual bool CellEditorText(QWidget* AEditor, int ARow, int ACol, QString& AText) = 0;
  // True when the provider keeps the widget for its next use instead of the grid freeing it.
  virtual bool KeepCellEditor(QWidget* AEditor) {
    Q_UNUSED(AEditor);
    return false;
  }
  // True when the cell shows another form of what the editor edits, so an edited text that
  // happens to equal the shown one is still written.
  virtual bool CommitsShownText(int ARow, int ACol) {
    Q_UNUSED(ARow);
    Q_UNUSED(ACol);
    return false;
  }
};

// Paints a cell's inner borders and routes every editor commit through the grid.
class TGridDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  TGridDelegate(TGrid* AGrid, QObject* AParent);

  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
             const QModelIndex& AIndex) const override;
  QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
  QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                        const QModelIndex& AIndex) const override;
  void destroyEditor(QWidget* AEditor, const QModelIndex& AIndex) const override;
  void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override;
  void setModelData(QWidget* AEditor, QAbstractItemModel* AModel,
                    const QModelIndex& AIndex) const override;
  bool helpEvent(QHelpEvent* AEvent, QAbstractItemView* AView, const QStyleOptionViewItem& AOption,
                 const QModelIndex& AIndex) override;
  // An editor whose property "EndsEditOnReturn" is set ends the edit itself on Return.
  static const char* EndsEditOnReturn() { return "EndsEditOnReturn"; }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TGrid* FGrid{nullptr};
};

// One of the views laid over the grid's scrolled cells to show its frozen rows or columns.
class TGridFrozenView : public QTableView {
  Q_OBJECT

public:
  explicit TGridFrozenView(TGrid* AGrid);
  void scrollTo(const QModelIndex& AIndex, ScrollHint AHint = EnsureVisible) override;
  bool IsEditing() const { return state() == EditingState; }
  bool EditFromGrid(const QModelIndex& AIndex, EditTrigger ATrigger, QEvent* AEvent);

protected:
  void focusInEvent(QFocusEvent* AEvent) override;

private:
  TGrid* FGrid{nullptr};
};

class TGrid : public QTableView {
  Q_OBJECT

public:
  enum class TEditSource { Editor, Paste };
  Q_ENUM(TEditSource)
  struct TValidation {
    bool Accept{true};
    QString Message;
  };
  // Asked before a text the user typed or pasted is written into a cell.
  using TValidator =
      std::function<TValidation(int ARow, int ACol, const QString& AText, TEditSource ASource)>;

  explicit TGrid(QWidget* AParent = nullptr);
  ~TGrid() override;
  Q_DISABLE_COPY(TGrid)

  TGridModel* Model() const { return FModel; }
  // Bulk changes: one model reset and no painting until the outermost end; merges, hidden rows
  // and persistent editors are applied again at the end.
  void BeginUpdate();
  void EndUpdate();

  // Fixed cells take the fixed look and are frozen; frozen cells only stay in place.
  void SetFixedRows(int ACount);
  void SetFixedCols(int ACount);
  void SetFrozenRows(int ACount);
  void SetFrozenCols(int ACount);
  int FrozenRows() const { return FFrozenRows; }
  int FrozenCols() const { return FFrozenCols; }
  int FrozenWidth() const;
  int FrozenHeight() const;
  // The main view first, then the views of the frozen columns, rows and their corner.
  QList<QTableView*> Views() const;
  // The views of the frozen columns, rows and their corner; none until a row or column is frozen.
  QList<QTableView*> FrozenViews() const;
  QTableView* FrozenColsView() const { return FLeftView; }
  QTableView* FrozenRowsView() const { return FTopView; }
  QTableView* FrozenCornerView() const { return FCornerView; }
  // The view that shows a cell on screen.
  QTableView* ViewForCell(int ARow, int ACol) const;
  // Copies the main view's options (selection, edit triggers, grid lines, word wrap) to the others.
  void SyncViewOptions();

  void SetColWidth(int ACol, int AWidth);
  int ColWidth(int ACol) const { return columnWidth(ACol); }
  void SetRowHeight(int ARow, int AHeight);
  int RowHeight(int ARow) const { return rowHeight(ARow); }
  void SetDefaultRowHeight(int AHeight);
  int DefaultRowHeight() const;
  void ResizeRowsToContents();
  void ResizeRowToContents(int ARow);

  void SetGridLines(bool AShow, const QColor& AColor = QColor());
  void SetShowHints(bool AShow) { FShowHints = AShow; }
  bool ShowHints() const { return FShowHints; }
  void SetShowSelection(bool AShow);
  bool ShowSelection() const { return FShowSelection; }
  // The editor opens whenever the current cell changes.
  void SetAlwaysShowEditor(bool AAlways);
  bool AlwaysShowEditor() const { return FAlwaysShowEditor; }
  void SetKeyboardCopy(bool AEnabled) { FKeyboardCopy = AEnabled; }
  void SetKeyboardPaste(bool AEnabled) { FKeyboardPaste = AEnabled; }
  // Pasting below the last row adds rows instead of dropping lines.
  void SetPasteAddsRows(bool AAdds) { FPasteAddsRows = AAdds; }

  int CurrentRow() const;
  int CurrentCol() const;
  void SetCurrentCell(int ARow, int ACol);
  bool IsCellSelected(int ARow, int ACol) const;
  // Rows and columns of the selection's bounding rectangle (x = column, y = row), merges
  // included; the current cell when nothing is selected.
  QRect SelectionBounds() const;
  // The cell at a point of the viewport, frozen parts included.
  bool CellAt(const QPoint& APos, int& ARow, int& ACol) const;
  // The cell's rectangle in viewport coordinates as shown, frozen parts included.
  QRect CellRect(int ARow, int ACol) const;

  void SetEditorProvider(IGridEditorProvider* AProvider) { FProvider = AProvider; }
  IGridEditorProvider* EditorProvider() const { return FProvider; }
  // Opens the cell's editor (editor mode); false for a read-only cell.
  bool EditCell(int ARow, int ACol);
  // Leaves editor mode, writing the editor's text unless ACommit is false.
  void EndEdit(bool ACommit = true);
  bool IsEditing() const;
  // The editor open in the current cell, persistent ones included.
  QWidget* ActiveEditor() const;
  // A persistent editor stays open while the user moves about; it writes when it loses focus.
  void OpenPersistentEditor(int ARow, int ACol);
  void ClosePersistentEditor(int ARow, int ACol, bool ACommit = true);
  bool HasPersistentEditor(int ARow, int ACol) const;
  QWidget* CellEditor(int ARow, int ACol) const;

  void SetValidator(TValidator AValidator) { FValidator = std::move(AValidator); }
  // Writes a text the user gave: validation first, then the cell, then cellEdited. False when the
  // cell is read-only or outside, the text is unchanged, or the validator refuses it.
  bool CommitCellText(int ARow, int ACol, const QString& AText, TEditSource ASource);
  // The same, writing a text equal to the cell's as well when AEvenIfUnchanged.
  bool CommitCellText(int ARow, int ACol, const QString& AText, TEditSource ASource,
                      bool AEvenIfUnchanged);

  // Flips a master row's group; the grid shows or hides its rows.
  bool ToggleRowGroup(int ARow);

  // The selection's shown cells as tab-separated text; cells inside the bounds that are not
  // selected, and the hidden parts of merges, are empty.
  QString SelectionText(TGridLineEnd ALineEnd = TGridLineEnd::CRLF) const;
  void CopyToClipboard(TGridLineEnd ALineEnd = TGridLineEnd::CRLF) const;
  // Writes tab-separated text from the current cell on, over shown rows and columns, skipping
  // read-only and merged-over cells; returns the number of cells written.
  int PasteText(const QString& AText);
  int PasteFromClipboard();

  void scrollTo(const QModelIndex& AIndex, ScrollHint AHint = EnsureVisible) override;
  using QTableView::edit;

signals:
  void cellEdited(int ARow, int ACol, const QString& AOldText, TGrid::TEditSource ASource);
  void editRejected(int ARow, int ACol, const QString& AText, const QString& AMessage);
  void currentCellChanged(int ARow, int ACol, int APreviousRow, int APreviousCol);
  void cellPressed(int ARow, int ACol);
  void cellClicked(int ARow, int ACol);
  void cellDoubleClicked(int ARow, int ACol);
  void cellHovered(int ARow, int ACol);
  void groupToggled(int ARow, bool AExpanded);

protected:
  // A grid whose cells a delegate of its own kind paints has it made in place of the plain one:
  // setting one delegate over another costs the view its connections twice.
  using TDelegateMaker = TGridDelegate* (*)(TGrid* AGrid);
  TGrid(QWidget* AParent, TDelegateMaker AMakeDelegate);

  void resizeEvent(QResizeEvent* AEvent) override;
  void updateGeometries() override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  bool edit(const QModelIndex& AIndex, EditTrigger ATrigger, QEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void SetUpView(QTableView* AView);
  void ConnectAfterViews();
  void ConnectCellSignals(QTableView* AView);
  void CreateFrozenViews();
  void ApplySpans();
  void ApplyVisibility();
  void ApplyFrozen();
  void UpdateFrozenGeometry();
  void ReopenPersistentEditors();
  // The cell's editor open in the view that shows the cell, and in no other.
  void PlacePersistentEditor(int ARow, int ACol);
  void ModelReset();
  TGridDelegate* DelegateOf(QTableView* AView) const;
  // A key that types text while the current cell takes none.
  bool TypedOnLockedCell(const QKeyEvent* AEvent) const;
  void ShowLockedHint();

  TGridModel* FModel{nullptr};
  TGridFrozenView* FLeftView{nullptr};
  TGridFrozenView* FTopView{nullptr};
  TGridFrozenView* FCornerView{nullptr};
  QList<QMetaObject::Connection> FAfterViews;
  IGridEditorProvider* FProvider{nullptr};
  TValidator FValidator;
  QSet<QPair<int, int>> FPersistent;
  QPoint FCurrentBeforeReset{-1, -1};
  int FFrozenRows{0};
  int FFrozenCols{0};
  int FUpdateDepth{0};
  bool FShowHints{true};
  bool FShowSelection{true};
  bool FAlwaysShowEditor{false};
  bool FKeyboardCopy{true};
  bool FKeyboardPaste{false};
  bool FPasteAddsRows{false};
  // Set while an overlay's event is handled as the grid's.
  bool FForwarding{false};
};
