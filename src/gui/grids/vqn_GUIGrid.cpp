/*
 * Shows a table whose leading rows and columns can stay in place while the rest scrolls. The grid
 * is a QTableView over the whole model; overlay views on top of its viewport share its model and
 * selection and show the frozen columns, the frozen rows and the corner where both meet. Sizes,
 * merges, hiding and scroll positions are pushed from the grid or model to the overlays.
 * ViewForCell() tells which view shows a cell and so holds its editor. Text from editors and from
 * pasting goes through CommitCellText(), which checks it before the model is written and
 * cellEdited is sent.
 */
#include "gui/grids/vqn_GUIGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace {

// Marks editors that came from the grid's provider, and the cell text an editor last loaded.
const char* const KProvidedEditor = "pemlaGridProvided";
// An invalid value here means that nothing is loaded yet, so the next setEditorData() fills the
// editor whatever the cell's text is.
const char* const KLoadedText = "pemlaGridLoaded";

// Touches the view where the state differs, so ApplyVisibility() can walk the whole grid without
// hiding again what is already hidden.
void SetHiddenRow(QTableView* AView, int ARow, bool AHidden) {
  if (AView->isRowHidden(ARow) != AHidden) AView->setRowHidden(ARow, AHidden);
}

void SetHiddenCol(QTableView* AView, int ACol, bool AHidden) {
  if (AView->isColumnHidden(ACol) != AHidden) AView->setColumnHidden(ACol, AHidden);
}

} // namespace

// --- TGridDelegate ---

TGridDelegate::TGridDelegate(TGrid* AGrid, QObject* AParent)
    : QStyledItemDelegate(AParent), FGrid(AGrid) {}

// Draws the borders as filled strips inside the cell and lets the base class paint the content in
// what is left. A cell at (10, 20) sized 80 x 24, with a left border of 2 and a top border of 1,
// leaves (12, 21) sized 78 x 23.
void TGridDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const {
  QStyleOptionViewItem option(AOption);
  // Dropping both flags from the copied option changes the look alone; the cell stays selected and
  // can still be copied.
  if (!FGrid->ShowSelection()) option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
  const TGridCellStyle& style = FGrid->Model()->CellStyle(AIndex.row(), AIndex.column());
  if (style.HasBorders()) {
    const QVariant background = AIndex.data(Qt::BackgroundRole);
    // The full cell is filled first, because the base class later paints no more than the reduced
    // rectangle.
    const QBrush back = background.isValid() ? qvariant_cast<QBrush>(background)
                                             : option.palette.brush(QPalette::Base);
    const QRect r = option.rect;
    APainter->fillRect(r, back);
    auto strip = [&](const TGridBorder& ABorder, const QRect& AArea) {
      // A border with a width but no valid colour takes the background colour, so it still uses up
      // room and looks like a margin.
      if (ABorder.Width > 0)
        APainter->fillRect(AArea, ABorder.Color.isValid() ? QBrush(ABorder.Color) : back);
    };
    // A negative width counts as 0; passed on, it would make the content rectangle larger than the
    // cell.
    const int left = std::max(style.BorderLeft.Width, 0);
    const int top = std::max(style.BorderTop.Width, 0);
    const int right = std::max(style.BorderRight.Width, 0);
    const int bottom = std::max(style.BorderBottom.Width, 0);
    strip(style.BorderLeft, QRect(r.left(), r.top(), left, r.height()));
    // QRect::right() is left + width - 1, hence the + 1: with left 10 and width 80 it is 89, and a
    // border of 2 starts at 88 to cover 88 and 89.
    strip(style.BorderRight, QRect(r.right() - right + 1, r.top(), right, r.height()));
    // Filled after the sides, so the top and bottom borders own the corners.
    strip(style.BorderTop, QRect(r.left(), r.top(), r.width(), top));
    strip(style.BorderBottom, QRect(r.left(), r.bottom() - bottom + 1, r.width(), bottom));
    option.rect = r.adjusted(left, top, -right, -bottom);
  }
  QStyledItemDelegate::paint(APainter, option, AIndex);
}

// Adds the room that paint() takes away, so a row or column sized to its contents still fits them.
// A base hint of 50 x 18 with side borders of 2 each and a bottom border of 1 becomes 54 x 19.
QSize TGridDelegate::sizeHint(const QStyleOptionViewItem& AOption,
                              const QModelIndex& AIndex) const {
  QSize size = QStyledItemDelegate::sizeHint(AOption, AIndex);
  const TGridCellStyle& style = FGrid->Model()->CellStyle(AIndex.row(), AIndex.column());
  size.rwidth() += std::max(style.BorderLeft.Width, 0) + std::max(style.BorderRight.Width, 0);
  size.rheight() += std::max(style.BorderTop.Width, 0) + std::max(style.BorderBottom.Width, 0);
  return size;
}

// Asks the provider first and falls back to the standard editor when there is no provider or it
// returns null. The mark set on a provided editor decides in the later calls who loads, reads and
// frees it.
QWidget* TGridDelegate::createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                                     const QModelIndex& AIndex) const {
  if (IGridEditorProvider* provider = FGrid->EditorProvider()) {
    if (QWidget* editor = provider->CreateCellEditor(AParent, AIndex.row(), AIndex.column())) {
      // A widget that the provider kept may come back with another parent, such as the viewport of
      // the view that showed the cell before. It has to be a child of this view's viewport to be
      // placed over the cell.
      if (editor->parentWidget() != AParent) editor->setParent(AParent);
      editor->setProperty(KProvidedEditor, true);
      // A reused editor may still carry the text of its last cell; without this reset an equal
      // text would keep it from being loaded.
      editor->setProperty(KLoadedText, QVariant());
      return editor;
    }
  }
  QWidget* editor = QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
  if (editor) {
    // The editor writes in the font the cell shows.
    const QVariant font = AIndex.data(Qt::FontRole);
    // resolve() keeps what the cell's font sets explicitly and takes the rest from the editor's
    // font.
    if (font.isValid()) editor->setFont(qvariant_cast<QFont>(font).resolve(editor->font()));
  }
  return editor;
}

// When the provider keeps its editor, the widget is left alive and stays the provider's to free.
// Without a provider, as during the grid's destruction, the base class disposes of it.
void TGridDelegate::destroyEditor(QWidget* AEditor, const QModelIndex& AIndex) const {
  IGridEditorProvider* provider = FGrid->EditorProvider();
  if (provider && AEditor->property(KProvidedEditor).toBool() && provider->KeepCellEditor(AEditor))
    return;
  QStyledItemDelegate::destroyEditor(AEditor, AIndex);
}

void TGridDelegate::setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const {
  // The view reloads an open editor on every change of its cell, styles included; reloading
  // only on a new text keeps what the user is typing.
  const QString text = FGrid->Model()->CellText(AIndex.row(), AIndex.column());
  // isValid() tells an editor that has loaded nothing from one that has loaded an empty text; as
  // strings both would look the same.
  const QVariant loaded = AEditor->property(KLoadedText);
  if (loaded.isValid() && loaded.toString() == text) return;
  AEditor->setProperty(KLoadedText, text);
  if (AEditor->property(KProvidedEditor).toBool()) {
    // A provided editor is not passed to the base class even if the provider has gone since, as
    // the base class would write to the widget's user property.
    if (IGridEditorProvider* provider = FGrid->EditorProvider())
      provider->LoadCellEditor(AEditor, AIndex.row(), AIndex.column());
    return;
  }
  QStyledItemDelegate::setEditorData(AEditor, AIndex);
}

// Takes the text from the provider or the editor's user property and hands it to CommitCellText()
// instead of writing to AModel, so the read-only check, the validator and the cellEdited signal
// apply to editors too.
void TGridDelegate::setModelData(QWidget* AEditor, QAbstractItemModel* AModel,
                                 const QModelIndex& AIndex) const {
  Q_UNUSED(AModel);
  const int row = AIndex.row();
  const int col = AIndex.column();
  QString text;
  bool evenIfUnchanged = false;
  if (AEditor->property(KProvidedEditor).toBool()) {
    IGridEditorProvider* provider = FGrid->EditorProvider();
    // Without a provider, or when it returns false, there is no text to commit: cell and editor
    // stay as they are.
    if (!provider || !provider->CellEditorText(AEditor, row, col, text)) return;
    evenIfUnchanged = provider->CommitsShownText(row, col);
  } else {
    // The user property is the one a widget class declares as its main value, such as the text of
    // a QLineEdit. An editor without one commits nothing.
    const QByteArray name = AEditor->metaObject()->userProperty().name();
    if (name.isEmpty()) return;
    text = AEditor->property(name.constData()).toString();
  }
  // The answer is also false for an unchanged text; the editor is then loaded again with the text
  // the cell already has.
  if (!FGrid->CommitCellText(row, col, text, TGrid::TEditSource::Editor, evenIfUnchanged)) {
    // Refused: an editor that stays open shows the cell's text again.
    AEditor->setProperty(KLoadedText, QVariant());
    // Works because the loaded text was cleared just before: the cell still holds its old text, so
    // setEditorData() would otherwise return early and leave the refused input on show.
    setEditorData(AEditor, AIndex);
  }
}

bool TGridDelegate::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The delegate would answer Return with a queued commit of its own, which then finds the
  // editor already closed by the grid.
  if (AEvent->type() == QEvent::KeyPress && AWatched->property(EndsEditOnReturn()).toBool()) {
    // Both keys are let through to the editor itself. Other keys, and editors without the
    // property, keep the delegate's usual handling.
    const int key = static_cast<QKeyEvent*>(AEvent)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return false;
  }
  return QStyledItemDelegate::eventFilter(AWatched, AEvent);
}

bool TGridDelegate::helpEvent(QHelpEvent* AEvent, QAbstractItemView* AView,
                              const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) {
  if (!FGrid->ShowHints()) {
    // Without cell hints the grid's own hint, which it may set as the mouse moves, shows.
    if (AEvent->type() == QEvent::ToolTip && !FGrid->toolTip().isEmpty())
      QToolTip::showText(AEvent->globalPos(), FGrid->toolTip(), AView->viewport());
    else
      QToolTip::hideText();
    // Reported as handled in both cases, so the base class does not show the cell's own hint.
    return true;
  }
  return QStyledItemDelegate::helpEvent(AEvent, AView, AOption, AIndex);
}

// --- TGridFrozenView ---

TGridFrozenView::TGridFrozenView(TGrid* AGrid) : QTableView(AGrid), FGrid(AGrid) {}

void TGridFrozenView::scrollTo(const QModelIndex& AIndex, ScrollHint AHint) {
  // The grid's scroll bars move every view.
  FGrid->scrollTo(AIndex, AHint);
}

bool TGridFrozenView::EditFromGrid(const QModelIndex& AIndex, EditTrigger ATrigger,
                                   QEvent* AEvent) {
  // The grid already checked the trigger against its own; it may be one we leave out here.
  const EditTriggers own = editTriggers();
  // edit() tests the trigger against the view's own set, from which SyncViewOptions() leaves out
  // CurrentChanged. The grid's set is lent for this one call and put back afterwards.
  setEditTriggers(FGrid->editTriggers());
  const bool result = edit(AIndex, ATrigger, AEvent);
  setEditTriggers(own);
  return result;
}

void TGridFrozenView::focusInEvent(QFocusEvent* AEvent) {
  Q_UNUSED(AEvent);
  // A closing editor hands focus back to its view; the keys belong to the grid.
  FGrid->setFocus();
}

// --- TGrid ---

TGrid::TGrid(QWidget* AParent) : TGrid(AParent, nullptr) {}

TGrid::TGrid(QWidget* AParent, TDelegateMaker AMakeDelegate) : QTableView(AParent) {
  FModel = new TGridModel(this);
  FModel->SetFixedColor(palette().color(QPalette::Button));
  setModel(FModel);
  // DelegateOf() finds the delegate by a cast to TGridDelegate; with an item delegate of another
  // class, EndEdit() would do nothing.
  setItemDelegate(AMakeDelegate ? AMakeDelegate(this) : new TGridDelegate(this, this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // These limits match the lower bounds in SetColWidth() and SetRowHeight(): a column may shrink
  // to 0, a row to 1.
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setMinimumSectionSize(1);
  setHorizontalScrollMode(ScrollPerPixel);
  setVerticalScrollMode(ScrollPerPixel);
  setSelectionMode(ExtendedSelection);
  setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
  // Without tracking, the views report entered cells, and so cellHovered, only while a mouse
  // button is down.
  setMouseTracking(true);
  viewport()->installEventFilter(this);

  // The overlays of frozen cells come with the first frozen row or column.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int ACol, int, int AWidth) {
            // The overlays hold their own copies of the sizes, so each takes the new width. The
            // width of a frozen column also changes how far the overlays reach.
            for (QTableView* view : FrozenViews())
              view->setColumnWidth(ACol, AWidth);
            UpdateFrozenGeometry();
          });
  connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int ARow, int, int AHeight) {
    for (QTableView* view : FrozenViews())
      view->setRowHeight(ARow, AHeight);
    UpdateFrozenGeometry();
  });

  // Has to follow setModel(), which creates the selection model that ConnectAfterViews() connects
  // to.
  ConnectAfterViews();
  ConnectCellSignals(this);
  ApplyFrozen();
}

TGrid::~TGrid() {
  // The provider may be a subclass already gone: it is asked no more. Editors close now,
  // unwritten, while the model and this grid can still answer them.
  FProvider = nullptr;
  // A copy is needed because ClosePersistentEditor() removes the cell from FPersistent while the
  // loop runs.
  const QList<QPair<int, int>> persistent = FPersistent.values();
  for (const auto& cell : persistent)
    ClosePersistentEditor(cell.first, cell.second, false);
  EndEdit(false);
}

// Connected after the views' own connections, so these run once the views are done; made again
// when the overlays come.
void TGrid::ConnectAfterViews() {
  // Qt runs slots in the order they were connected. Left in place, the old connections would run
  // ahead of the new overlays' own and handle each signal a second time.
  for (const QMetaObject::Connection& connection : std::as_const(FAfterViews))
    disconnect(connection);
  FAfterViews.clear();
  FAfterViews << connect(FModel, &TGridModel::spansChanged, this, &TGrid::ApplySpans);
  FAfterViews << connect(FModel, &TGridModel::visibilityChanged, this, &TGrid::ApplyVisibility);
  FAfterViews << connect(FModel, &TGridModel::rowGroupToggled, this, &TGrid::groupToggled);
  FAfterViews << connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this]() {
    // The current index does not survive a reset, so its place is kept as plain numbers for
    // ModelReset(), with the column in x and the row in y.
    const QModelIndex current = currentIndex();
    FCurrentBeforeReset =
        current.isValid() ? QPoint(current.column(), current.row()) : QPoint(-1, -1);
  });
  FAfterViews << connect(FModel, &QAbstractItemModel::modelReset, this, &TGrid::ModelReset);
  FAfterViews << connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                         [this](const QModelIndex& ACurrent, const QModelIndex& APrevious) {
                           // Every view has closed its editor of the previous cell by now, so the
                           // new one can open in whichever view shows the cell.
                           if (FAlwaysShowEditor && ACurrent.isValid() &&
                               !FModel->IsCellReadOnly(ACurrent.row(), ACurrent.column()))
                             EditCell(ACurrent.row(), ACurrent.column());
                           // Listeners get -1 for both numbers where there is no cell, as from
                           // CurrentRow() and CurrentCol().
                           emit currentCellChanged(ACurrent.isValid() ? ACurrent.row() : -1,
                                                   ACurrent.isValid() ? ACurrent.column() : -1,
                                                   APrevious.isValid() ? APrevious.row() : -1,
                                                   APrevious.isValid() ? APrevious.column() : -1);
                         });
}

// Reports the mouse signals of any view as the grid's own. The views share one model, so the row
// and column need no translation and listeners need not know which view was hit.
void TGrid::ConnectCellSignals(QTableView* AView) {
  connect(AView, &QAbstractItemView::pressed, this,
          [this](const QModelIndex& AIndex) { emit cellPressed(AIndex.row(), AIndex.column()); });
  connect(AView, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& AIndex) { emit cellClicked(AIndex.row(), AIndex.column()); });
  connect(AView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
    emit cellDoubleClicked(AIndex.row(), AIndex.column());
  });
  connect(AView, &QAbstractItemView::entered, this,
          [this](const QModelIndex& AIndex) { emit cellHovered(AIndex.row(), AIndex.column()); });
}

// Makes the three overlays together and once, so a non-null FLeftView stands for all of them;
// other methods test just that pointer. They are kept when the frozen counts go back to 0 and are
// then merely hidden.
void TGrid::CreateFrozenViews() {
  if (FLeftView) return;
  FLeftView = new TGridFrozenView(this);
  FTopView = new TGridFrozenView(this);
  FCornerView = new TGridFrozenView(this);
  for (TGridFrozenView* view : {FLeftView, FTopView, FCornerView}) {
    SetUpView(view);
    ConnectCellSignals(view);
  }
  // Positions flow from the grid to the overlays. The left view follows vertically and the top
  // view horizontally; the corner shows cells frozen both ways and follows neither.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, FLeftView->verticalScrollBar(),
          &QScrollBar::setValue);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, FTopView->horizontalScrollBar(),
          &QScrollBar::setValue);
  // An overlay's range settles after the grid's; its position follows the grid's again.
  connect(FLeftView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          [this]() { FLeftView->verticalScrollBar()->setValue(verticalScrollBar()->value()); });
  connect(FTopView->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
          [this]() { FTopView->horizontalScrollBar()->setValue(horizontalScrollBar()->value()); });
  // The overlays have just connected themselves to the model and the selection; connecting again
  // puts the grid's handlers behind theirs.
  ConnectAfterViews();
  // The grid's sizes, options and merges as they stand; hiding follows with the frozen cells.
  SyncViewOptions();
  ApplySpans();
}

void TGrid::SetUpView(QTableView* AView) {
  AView->setModel(FModel);
  // setModel() gave the view a selection model of its own. setSelectionModel() does not delete the
  // one it replaces, so it is freed here, after the view has let go of it.
  QItemSelectionModel* own = AView->selectionModel();
  AView->setSelectionModel(selectionModel());
  delete own;
  // Each overlay has its own delegate, so a commitData or closeEditor signal reaches just the view
  // that holds the editor.
  AView->setItemDelegate(new TGridDelegate(this, AView));
  AView->setFocusPolicy(Qt::NoFocus);
  AView->horizontalHeader()->hide();
  AView->verticalHeader()->hide();
  AView->horizontalHeader()->setMinimumSectionSize(0);
  AView->verticalHeader()->setMinimumSectionSize(1);
  // Without a frame the overlay's viewport starts at its top left corner. CellAt() and
  // eventFilter() rely on this when they use grid positions in an overlay unchanged.
  AView->setFrameShape(QFrame::NoFrame);
  AView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  AView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  AView->setHorizontalScrollMode(ScrollPerPixel);
  AView->setVerticalScrollMode(ScrollPerPixel);
  // Only the grid scrolls; an overlay that scrolled by itself would leave the grid behind.
  AView->setAutoScroll(false);
  AView->setMouseTracking(true);
  AView->viewport()->installEventFilter(this);
  AView->hide();
}

QList<QTableView*> TGrid::Views() const {
  return QList<QTableView*>{const_cast<TGrid*>(this)} + FrozenViews();
}

// The order is also the stacking order, lowest first: UpdateFrozenGeometry() raises the views in
// this order and CellAt() searches them backwards. The list is empty until something is frozen.
QList<QTableView*> TGrid::FrozenViews() const {
  if (!FLeftView) return {};
  return {FLeftView, FTopView, FCornerView};
}

// With 1 frozen row and 2 frozen columns, cell (0, 1) is in the corner, (0, 5) in the top view,
// (3, 1) in the left view and (3, 5) in the grid. The overlays exist whenever a count is above 0,
// because SetFrozenRows() and SetFrozenCols() create them first.
QTableView* TGrid::ViewForCell(int ARow, int ACol) const {
  const bool inRows = ARow >= 0 && ARow < FFrozenRows;
  const bool inCols = ACol >= 0 && ACol < FFrozenCols;
  if (inRows && inCols) return FCornerView;
  if (inRows) return FTopView;
  if (inCols) return FLeftView;
  return const_cast<TGrid*>(this);
}

// Copies the grid's options and sizes to the overlays. They are not bound to each other, so code
// that changes one of these options on the grid has to run this afterwards.
void TGrid::SyncViewOptions() {
  for (QTableView* view : FrozenViews()) {
    view->setSelectionMode(selectionMode());
    view->setSelectionBehavior(selectionBehavior());
    // The views share the current cell: the grid alone opens editors when it changes.
    view->setEditTriggers(editTriggers() & ~CurrentChanged);
    view->setShowGrid(showGrid());
    view->setGridStyle(gridStyle());
    view->setWordWrap(wordWrap());
    view->setTextElideMode(textElideMode());
    view->setPalette(palette());
    view->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    view->horizontalHeader()->setDefaultSectionSize(horizontalHeader()->defaultSectionSize());
    // A new default size resizes every section of the overlay; they keep the grid's sizes.
    for (int c = 0; c < FModel->ColCount(); ++c)
      if (!view->isColumnHidden(c) && view->columnWidth(c) != columnWidth(c))
        view->setColumnWidth(c, columnWidth(c));
    for (int r = 0; r < FModel->RowCount(); ++r)
      if (!view->isRowHidden(r) && view->rowHeight(r) != rowHeight(r))
        view->setRowHeight(r, rowHeight(r));
  }
}

// Calls may be nested: painting stops at the first and starts again at the matching last
// EndUpdate(), while each level is passed on to the model.
void TGrid::BeginUpdate() {
  if (FUpdateDepth++ == 0) setUpdatesEnabled(false);
  FModel->BeginUpdate();
}

void TGrid::EndUpdate() {
  // A surplus call is ignored, so the model gets no end without a beginning and the depth stays at
  // 0 or above.
  if (FUpdateDepth == 0) return;
  // The model goes first, so that whatever it announces on ending is handled while painting is
  // still off.
  FModel->EndUpdate();
  if (--FUpdateDepth == 0) setUpdatesEnabled(true);
}

// Rebuilds what the views lose in a reset. Merges, sizes and hiding come before the editors, which
// need their cells in place.
void TGrid::ModelReset() {
  ApplySpans();
  // A reset gives the overlays' sections their default sizes again; they take the grid's.
  SyncViewOptions();
  ApplyVisibility();
  ReopenPersistentEditors();
  // Restored last, since the change of current cell may open an editor. A cell that no longer
  // exists is dropped, and NoUpdate moves the current cell without selecting it.
  if (FModel->IsValidCell(FCurrentBeforeReset.y(), FCurrentBeforeReset.x()))
    selectionModel()->setCurrentIndex(
        FModel->index(FCurrentBeforeReset.y(), FCurrentBeforeReset.x()),
        QItemSelectionModel::NoUpdate);
}

// Sets the merges anew in each view instead of tracking changes. A merge is a rectangle with
// columns in x and rows in y: QRect(1, 2, 3, 2) becomes setSpan(2, 1, 2, 3), rows 2 to 3 over
// columns 1 to 3.
void TGrid::ApplySpans() {
  for (QTableView* view : Views()) {
    view->clearSpans();
    for (const QRect& span : FModel->Spans())
      view->setSpan(span.top(), span.left(), span.height(), span.width());
  }
}

// The grid itself still lays out the frozen rows and columns beneath the overlays; the overlays
// hide what lies beyond the frozen counts. With 10 columns and 2 frozen, the left view hides
// columns 2 to 9 and the top view hides none of them for that reason.
void TGrid::ApplyVisibility() {
  const int rows = FModel->RowCount();
  const int cols = FModel->ColCount();
  // Overlays not in use keep their old state until they are.
  const bool left = FFrozenCols > 0;
  const bool top = FFrozenRows > 0;
  const bool corner = left && top;
  for (int r = 0; r < rows; ++r) {
    const bool hidden = !FModel->IsRowShown(r);
    SetHiddenRow(this, r, hidden);
    if (left) SetHiddenRow(FLeftView, r, hidden);
    if (top) SetHiddenRow(FTopView, r, hidden || r >= FFrozenRows);
    if (corner) SetHiddenRow(FCornerView, r, hidden || r >= FFrozenRows);
  }
  for (int c = 0; c < cols; ++c) {
    const bool hidden = !FModel->IsColShown(c);
    SetHiddenCol(this, c, hidden);
    if (top) SetHiddenCol(FTopView, c, hidden);
    if (left) SetHiddenCol(FLeftView, c, hidden || c >= FFrozenCols);
    if (corner) SetHiddenCol(FCornerView, c, hidden || c >= FFrozenCols);
  }
  // Hiding or showing a frozen row or column changes the size the overlays need.
  UpdateFrozenGeometry();
}

void TGrid::ApplyFrozen() {
  ApplyVisibility();
  // Moving the boundary moves cells from one view to another, and their persistent editors have to
  // follow.
  ReopenPersistentEditors();
  UpdateFrozenGeometry();
}

// Fixed rows are a matter of the model, frozen ones of the views. This sets both to the same
// count; a later SetFrozenRows() changes the frozen count alone.
void TGrid::SetFixedRows(int ACount) {
  FModel->SetFixedRows(ACount);
  SetFrozenRows(ACount);
}

void TGrid::SetFixedCols(int ACount) {
  FModel->SetFixedCols(ACount);
  SetFrozenCols(ACount);
}

// A negative count becomes 0. One beyond the model's rows is kept as given, and FrozenHeight()
// cuts it to the rows there are.
void TGrid::SetFrozenRows(int ACount) {
  ACount = std::max(ACount, 0);
  if (ACount == FFrozenRows) return;
  FFrozenRows = ACount;
  if (ACount > 0) CreateFrozenViews();
  ApplyFrozen();
}

void TGrid::SetFrozenCols(int ACount) {
  ACount = std::max(ACount, 0);
  if (ACount == FFrozenCols) return;
  FFrozenCols = ACount;
  if (ACount > 0) CreateFrozenViews();
  ApplyFrozen();
}

// Adds up the frozen columns that are shown: widths of 40 and 60 with a hidden column between them
// give 100.
int TGrid::FrozenWidth() const {
  int width = 0;
  for (int c = 0, n = std::min(FFrozenCols, FModel->ColCount()); c < n; ++c)
    if (!isColumnHidden(c)) width += columnWidth(c);
  return width;
}

int TGrid::FrozenHeight() const {
  int height = 0;
  for (int r = 0, n = std::min(FFrozenRows, FModel->RowCount()); r < n; ++r)
    if (!isRowHidden(r)) height += rowHeight(r);
  return height;
}

// Places the overlays over the viewport's top left corner, no larger than the viewport, and hides
// those with nothing to show. It is cheap to repeat and is called after anything that may move or
// resize them.
void TGrid::UpdateFrozenGeometry() {
  if (!FLeftView) return; // nothing frozen yet
  // The overlays are children of the grid, not of its viewport, so the viewport's rectangle in the
  // grid's coordinates is the right base.
  const QRect area = viewport()->geometry();
  const int width = std::min(FrozenWidth(), area.width());
  const int height = std::min(FrozenHeight(), area.height());
  const bool left = FFrozenCols > 0 && width > 0;
  const bool top = FFrozenRows > 0 && height > 0;
  FLeftView->setVisible(left);
  FTopView->setVisible(top);
  FCornerView->setVisible(left && top);
  if (left) FLeftView->setGeometry(area.x(), area.y(), width, area.height());
  if (top) FTopView->setGeometry(area.x(), area.y(), area.width(), height);
  if (left && top) FCornerView->setGeometry(area.x(), area.y(), width, height);
  // The corner is raised last because it covers the area where the left and top views overlap.
  FLeftView->raise();
  FTopView->raise();
  FCornerView->raise();
  FLeftView->verticalScrollBar()->setValue(verticalScrollBar()->value());
  FTopView->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
}

void TGrid::resizeEvent(QResizeEvent* AEvent) {
  QTableView::resizeEvent(AEvent);
  UpdateFrozenGeometry();
}

// Scroll bars that come or go change the viewport while the grid keeps its size, so resizeEvent()
// alone would miss it.
void TGrid::updateGeometries() {
  QTableView::updateGeometries();
  UpdateFrozenGeometry();
}

void TGrid::scrollTo(const QModelIndex& AIndex, ScrollHint AHint) {
  if (!AIndex.isValid()) return;
  QScrollBar* hbar = horizontalScrollBar();
  QScrollBar* vbar = verticalScrollBar();
  // The base class treats the whole viewport as free and may scroll for a frozen cell. The old
  // positions allow that to be undone for each direction separately.
  const int hold = hbar->value();
  const int vold = vbar->value();
  QTableView::scrollTo(AIndex, AHint);
  // Frozen cells never need scrolling; scrolled cells must not end up under the frozen ones.
  const QRect span = FModel->SpanAt(AIndex.row(), AIndex.column());
  const QRect shown = visualRect(AIndex);
  // The merge's first column decides: a merged cell that starts among the frozen columns counts as
  // frozen, even if AIndex lies further right.
  if (span.left() < FFrozenCols) {
    hbar->setValue(hold);
  } else {
    const int frozen = FrozenWidth();
    // With 100 pixels frozen and the cell's left edge at 30, the bar goes back by 70 and the cell
    // lands at 100, right beside the frozen part. This needs scrolling per pixel, which the
    // constructor sets.
    if (shown.left() < frozen) hbar->setValue(hbar->value() - (frozen - shown.left()));
  }
  if (span.top() < FFrozenRows) {
    vbar->setValue(vold);
  } else {
    const int frozen = FrozenHeight();
    if (shown.top() < frozen) vbar->setValue(vbar->value() - (frozen - shown.top()));
  }
}

bool TGrid::edit(const QModelIndex& AIndex, EditTrigger ATrigger, QEvent* AEvent) {
  // Keys reach the grid even when the current cell is a frozen one: its view opens the editor,
  // else it would open under the overlay.
  if (AIndex.isValid()) {
    QTableView* target = ViewForCell(AIndex.row(), AIndex.column());
    if (target != this) {
      // AllEditTriggers, which EditCell() passes, forces the editor open and is not matched
      // against the grid's triggers.
      if (ATrigger != AllEditTriggers && ATrigger != NoEditTriggers && !(editTriggers() & ATrigger))
        return false;
      // The cast holds because ViewForCell() returns either this grid or one of the overlays.
      return static_cast<TGridFrozenView*>(target)->EditFromGrid(AIndex, ATrigger, AEvent);
    }
  }
  return QTableView::edit(AIndex, ATrigger, AEvent);
}

// Setting the size on the grid is enough; the sectionResized connection carries it to the
// overlays.
void TGrid::SetColWidth(int ACol, int AWidth) {
  setColumnWidth(ACol, std::max(AWidth, 0));
}

void TGrid::SetRowHeight(int ARow, int AHeight) {
  setRowHeight(ARow, std::max(AHeight, 1));
}

void TGrid::SetDefaultRowHeight(int AHeight) {
  verticalHeader()->setDefaultSectionSize(std::max(AHeight, 1));
  SyncViewOptions();
}

int TGrid::DefaultRowHeight() const {
  return verticalHeader()->defaultSectionSize();
}

void TGrid::ResizeRowsToContents() {
  resizeRowsToContents();
}

void TGrid::ResizeRowToContents(int ARow) {
  resizeRowToContents(ARow);
}

void TGrid::SetGridLines(bool AShow, const QColor& AColor) {
  setShowGrid(AShow);
  // With an invalid colour the lines are switched on or off and keep the colour they have.
  if (AColor.isValid()) {
    // The styles take the grid line colour from the palette's mid colour.
    QPalette colours = palette();
    colours.setColor(QPalette::Mid, AColor);
    setPalette(colours);
  }
  SyncViewOptions();
}

// Affects drawing alone: the delegate reads the flag when it paints, so the views need a repaint
// and the selection stays as it is.
void TGrid::SetShowSelection(bool AShow) {
  FShowSelection = AShow;
  for (QTableView* view : Views())
    view->viewport()->update();
}

void TGrid::SetAlwaysShowEditor(bool AAlways) {
  FAlwaysShowEditor = AAlways;
  const QModelIndex current = currentIndex();
  // The current cell does not change here, so no signal would open its editor. Switching the
  // option off leaves an open editor alone.
  if (AAlways && current.isValid() && !IsEditing()) EditCell(current.row(), current.column());
}

int TGrid::CurrentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

int TGrid::CurrentCol() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.column() : -1;
}

void TGrid::SetCurrentCell(int ARow, int ACol) {
  if (!FModel->IsValidCell(ARow, ACol)) return;
  selectionModel()->setCurrentIndex(FModel->index(ARow, ACol), QItemSelectionModel::ClearAndSelect);
}

bool TGrid::IsCellSelected(int ARow, int ACol) const {
  return FModel->IsValidCell(ARow, ACol) && selectionModel()->isSelected(FModel->index(ARow, ACol));
}

// Gives the smallest block of cells, columns in x and rows in y, that holds the selection with its
// merges. Selecting (1, 1) and (3, 4) gives rows 1 to 3 and columns 1 to 4, including cells that
// are not selected. Without a selection the current cell counts, and without that the result is
// empty.
QRect TGrid::SelectionBounds() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  if (selected.isEmpty()) {
    const QModelIndex current = currentIndex();
    return current.isValid() ? FModel->SpanAt(current.row(), current.column()) : QRect();
  }
  QRect bounds;
  for (const QModelIndex& index : selected)
    bounds = bounds.united(FModel->SpanAt(index.row(), index.column()));
  return bounds;
}

// APos is relative to the grid's viewport. ARow and ACol are left untouched when the result is
// false.
bool TGrid::CellAt(const QPoint& APos, int& ARow, int& ACol) const {
  // Overlays first, top-most first; they share the grid's viewport origin.
  const QList<QTableView*> overlays = FrozenViews();
  for (auto it = overlays.crbegin(); it != overlays.crend(); ++it) {
    QTableView* view = *it;
    // An overlay's geometry is in the grid's coordinates, so the position is converted for this
    // test but not for indexAt().
    if (!view->isVisible() || !view->geometry().contains(viewport()->mapToParent(APos))) continue;
    const QModelIndex index = view->indexAt(APos);
    // The search ends here, as the grid's cell at this point is covered by the overlay and must
    // not be reported.
    if (!index.isValid()) return false;
    ARow = index.row();
    ACol = index.column();
    return true;
  }
  const QModelIndex index = indexAt(APos);
  if (!index.isValid()) return false;
  ARow = index.row();
  ACol = index.column();
  return true;
}

// For a cell inside a merge this is the rectangle of the whole merge, relative to the viewport of
// the view that shows it.
QRect TGrid::CellRect(int ARow, int ACol) const {
  if (!FModel->IsValidCell(ARow, ACol)) return {};
  const QRect span = FModel->SpanAt(ARow, ACol);
  const QModelIndex index = FModel->index(span.top(), span.left());
  return ViewForCell(span.top(), span.left())->visualRect(index);
}

// A cell covered by a merge stands for the merge's first cell, which is the one checked and
// edited. Returns true if an editor is open afterwards, including one that was open before.
bool TGrid::EditCell(int ARow, int ACol) {
  if (!FModel->IsValidCell(ARow, ACol)) return false;
  const QRect span = FModel->SpanAt(ARow, ACol);
  ARow = span.top();
  ACol = span.left();
  if (FModel->IsCellReadOnly(ARow, ACol)) return false;
  // The cell must be current first, since ActiveEditor() looks at the current cell.
  if (CurrentRow() != ARow || CurrentCol() != ACol) SetCurrentCell(ARow, ACol);
  // The change of current cell may already have opened the editor when editors are always shown,
  // and a persistent one may be there as well.
  if (ActiveEditor()) return true;
  edit(FModel->index(ARow, ACol), AllEditTriggers, nullptr);
  return ActiveEditor() != nullptr;
}

// Ends editing through the delegate's signals, so the view calls setModelData() and closes the
// editor just as if the editor had finished by itself.
void TGrid::EndEdit(bool ACommit) {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  QTableView* view = ViewForCell(current.row(), current.column());
  // The commit can run handlers that rebuild the grid. The persistent index and the guarded
  // pointer become null if the cell or the editor goes meanwhile, which the check after the commit
  // relies on.
  const QPersistentModelIndex index = current;
  const QPointer<QWidget> editor = view->indexWidget(current);
  TGridDelegate* delegate = DelegateOf(view);
  if (!editor || !delegate) return;
  if (ACommit) emit delegate->commitData(editor);
  // A host that rebuilds the grid on the committed value has closed the editor with the rows.
  if (!editor || !index.isValid() || view->indexWidget(index) != editor) return;
  // A persistent editor is committed but stays open; ClosePersistentEditor() is the way to remove
  // it.
  if (!FPersistent.contains({current.row(), current.column()}))
    emit delegate->closeEditor(editor, ACommit ? QAbstractItemDelegate::NoHint
                                               : QAbstractItemDelegate::RevertModelCache);
}

// Each view keeps its own editing state, so an editor open in an overlay does not show in the
// grid's state().
bool TGrid::IsEditing() const {
  return state() == EditingState ||
         (FLeftView &&
          (FLeftView->IsEditing() || FTopView->IsEditing() || FCornerView->IsEditing()));
}

// A persistent editor in the current cell is returned too, as indexWidget() does not tell the
// kinds apart.
QWidget* TGrid::ActiveEditor() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return nullptr;
  return ViewForCell(current.row(), current.column())->indexWidget(current);
}

void TGrid::OpenPersistentEditor(int ARow, int ACol) {
  if (!FModel->IsValidCell(ARow, ACol)) return;
  // Remembered by row and column, not by index, so the editor can be opened again after a reset or
  // when the cell moves to another view.
  FPersistent.insert({ARow, ACol});
  // Only this cell: a grid opening an editor per row would otherwise pass all the others again
  // for each one.
  PlacePersistentEditor(ARow, ACol);
}

void TGrid::ClosePersistentEditor(int ARow, int ACol, bool ACommit) {
  // Taken out of the set before the commit, so a rebuild that the commit sets off does not open
  // the editor again.
  if (!FPersistent.remove({ARow, ACol}) || !FModel->IsValidCell(ARow, ACol)) return;
  const QModelIndex index = FModel->index(ARow, ACol);
  for (QTableView* view : Views()) {
    if (!view->isPersistentEditorOpen(index)) continue;
    // Closing frees the editor without the commit that losing focus would have made.
    if (ACommit)
      if (QWidget* editor = view->indexWidget(index); editor && DelegateOf(view))
        emit DelegateOf(view)->commitData(editor);
    view->closePersistentEditor(index);
  }
}

bool TGrid::HasPersistentEditor(int ARow, int ACol) const {
  return FPersistent.contains({ARow, ACol});
}

QWidget* TGrid::CellEditor(int ARow, int ACol) const {
  if (!FModel->IsValidCell(ARow, ACol)) return nullptr;
  return ViewForCell(ARow, ACol)->indexWidget(FModel->index(ARow, ACol));
}

// Brings the open editors in line with FPersistent. Cells that no longer exist are forgotten, so
// their editors do not return if the grid grows back.
void TGrid::ReopenPersistentEditors() {
  for (auto it = FPersistent.begin(); it != FPersistent.end();) {
    const int row = it->first;
    const int col = it->second;
    if (!FModel->IsValidCell(row, col)) {
      it = FPersistent.erase(it);
      continue;
    }
    PlacePersistentEditor(row, col);
    ++it;
  }
}

// Keeps a cell's persistent editor in one view, the one that shows the cell. Closing it in the
// others comes first and commits nothing.
void TGrid::PlacePersistentEditor(int ARow, int ACol) {
  const QModelIndex index = FModel->index(ARow, ACol);
  QTableView* target = ViewForCell(ARow, ACol);
  for (QTableView* view : Views())
    if (view != target && view->isPersistentEditorOpen(index)) view->closePersistentEditor(index);
  if (!target->isPersistentEditorOpen(index)) target->openPersistentEditor(index);
}

TGridDelegate* TGrid::DelegateOf(QTableView* AView) const {
  return qobject_cast<TGridDelegate*>(AView->itemDelegate());
}

bool TGrid::CommitCellText(int ARow, int ACol, const QString& AText, TEditSource ASource) {
  return CommitCellText(ARow, ACol, AText, ASource, false);
}

// Returns true when the text was written. Read-only cells and unchanged texts are turned down
// silently, a validator's refusal with editRejected. AEvenIfUnchanged lifts the test for equal
// text but not the other checks.
bool TGrid::CommitCellText(int ARow, int ACol, const QString& AText, TEditSource ASource,
                           bool AEvenIfUnchanged) {
  if (!FModel->IsValidCell(ARow, ACol) || FModel->IsCellReadOnly(ARow, ACol)) return false;
  const QString old = FModel->CellText(ARow, ACol);
  if (AText == old && !AEvenIfUnchanged) return false;
  if (FValidator) {
    const TValidation answer = FValidator(ARow, ACol, AText, ASource);
    if (!answer.Accept) {
      emit editRejected(ARow, ACol, AText, answer.Message);
      return false;
    }
  }
  FModel->SetCellText(ARow, ACol, AText);
  // Sent after the write, so a handler that reads the model finds the new text; the old one comes
  // with the signal.
  emit cellEdited(ARow, ACol, old, ASource);
  return true;
}

bool TGrid::ToggleRowGroup(int ARow) {
  return FModel->ToggleRowGroup(ARow);
}

// Writes the bounds of the selection as a full block, without hidden rows and columns. Cells that
// are not selected or lie under a merge become empty fields, which keeps the columns aligned:
// selecting (0, 0) and (1, 1) gives two lines of two fields, each with one field empty.
QString TGrid::SelectionText(TGridLineEnd ALineEnd) const {
  const QRect bounds = SelectionBounds();
  if (bounds.isEmpty()) return {};
  // Without a selection the bounds come from the current cell, for which isSelected() is false;
  // this flag keeps its text from being left out.
  const bool onlyCurrent = !selectionModel()->hasSelection();
  QList<QStringList> rows;
  for (int r = bounds.top(); r <= bounds.bottom(); ++r) {
    if (!FModel->IsRowShown(r)) continue;
    QStringList line;
    for (int c = bounds.left(); c <= bounds.right(); ++c) {
      if (!FModel->IsColShown(c)) continue;
      const bool taken = !FModel->IsCoveredCell(r, c) &&
                         (onlyCurrent || selectionModel()->isSelected(FModel->index(r, c)));
      line.append(taken ? FModel->CellText(r, c) : QString());
    }
    rows.append(line);
  }
  return GridRowsToTsv(rows, ALineEnd);
}

void TGrid::CopyToClipboard(TGridLineEnd ALineEnd) const {
  const QRect bounds = SelectionBounds();
  // With nothing to copy, the clipboard keeps what it holds.
  if (bounds.isEmpty()) return;
  QApplication::clipboard()->setText(SelectionText(ALineEnd));
}

// Writes the lines from the current cell to the right and down, stepping over hidden rows and
// columns. The result counts the cells written; read-only, refused and unchanged ones are not
// included.
int TGrid::PasteText(const QString& AText) {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return 0;
  const QList<QStringList> lines = GridTsvToRows(AText);
  if (lines.isEmpty()) return 0;
  if (FPasteAddsRows) {
    // Counts the rows that can take a line. With 10 rows, none hidden, the current row 8 and 5
    // lines, 2 rows are there and the grid grows to 10 + 5 - 2 = 13.
    int shown = 0;
    for (int r = current.row(); r < FModel->RowCount(); ++r)
      if (FModel->IsRowShown(r)) ++shown;
    if (shown < lines.size()) FModel->SetRowCount(FModel->RowCount() + int(lines.size()) - shown);
  }
  int written = 0;
  int row = current.row();
  for (const QStringList& line : lines) {
    // The counts are read anew on each pass, because a handler of cellEdited may change the grid
    // between two cells.
    while (row < FModel->RowCount() && !FModel->IsRowShown(row))
      ++row;
    // Lines beyond the last row are dropped, as are texts beyond the last column below.
    if (row >= FModel->RowCount()) break;
    int col = current.column();
    for (const QString& text : line) {
      while (col < FModel->ColCount() && !FModel->IsColShown(col))
        ++col;
      if (col >= FModel->ColCount()) break;
      // A covered cell uses up its text without taking it, matching the empty field that
      // SelectionText() writes there, so the texts after it land in their own columns.
      if (!FModel->IsCoveredCell(row, col) && CommitCellText(row, col, text, TEditSource::Paste))
        ++written;
      ++col;
    }
    ++row;
  }
  return written;
}

int TGrid::PasteFromClipboard() {
  return PasteText(QApplication::clipboard()->text());
}

// Copy and paste come first, so they work on locked cells too. With their option switched off, the
// keys go on to the checks below and to the view.
void TGrid::keyPressEvent(QKeyEvent* AEvent) {
  if (FKeyboardCopy && AEvent->matches(QKeySequence::Copy)) {
    CopyToClipboard();
    AEvent->accept();
    return;
  }
  if (FKeyboardPaste && AEvent->matches(QKeySequence::Paste)) {
    PasteFromClipboard();
    AEvent->accept();
    return;
  }
  if (TypedOnLockedCell(AEvent)) {
    // The view would look the typed text up in the column and move there, where the next keys
    // open an editor over another value: a locked cell keeps the keys and at most says why.
    AEvent->accept();
    ShowLockedHint();
    return;
  }
  QTableView::keyPressEvent(AEvent);
}

bool TGrid::TypedOnLockedCell(const QKeyEvent* AEvent) const {
  const QString text = AEvent->text();
  // Arrow keys carry no text, and Return, Tab or Escape carry control characters, so all of these
  // still reach the view. Shift is not among the modifiers tested next, as capitals are typed
  // text.
  if (text.isEmpty() || !text.at(0).isPrint()) return false;
  if (AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return false;
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return false;
  const QRect span = FModel->SpanAt(current.row(), current.column());
  // A merge is locked when its first cell is read-only; a current cell hidden under a merge takes
  // no typing either.
  return FModel->IsCellReadOnly(span.top(), span.left()) ||
         FModel->IsCoveredCell(current.row(), current.column());
}

void TGrid::ShowLockedHint() {
  if (!FShowHints) return;
  const QModelIndex current = currentIndex();
  // Relies on a valid current cell, which TypedOnLockedCell() has checked before this is called.
  const QRect span = FModel->SpanAt(current.row(), current.column());
  const QString hint = FModel->CellHint(span.top(), span.left());
  if (hint.isEmpty()) return;
  QTableView* view = ViewForCell(span.top(), span.left());
  // Passed on to showText() as well, which hides the hint once the mouse leaves this rectangle.
  const QRect cell = CellRect(span.top(), span.left());
  QToolTip::showText(view->viewport()->mapToGlobal(cell.bottomLeft()), hint, view->viewport(),
                     cell);
}

bool TGrid::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == viewport()) {
    if (AEvent->type() == QEvent::Resize) UpdateFrozenGeometry();
    return QTableView::eventFilter(AWatched, AEvent);
  }
  // The scroll area watches its own scroll bars too, and the grid's wheel handling hands its
  // events to them: only the overlays' viewports are handled here.
  const bool overlay =
      FLeftView && (AWatched == FLeftView->viewport() || AWatched == FTopView->viewport() ||
                    AWatched == FCornerView->viewport());
  // FForwarding is set while the grid handles an event passed on from an overlay; anything that
  // comes back here meanwhile takes the ordinary way instead of being forwarded again.
  if (!overlay || FForwarding) return QTableView::eventFilter(AWatched, AEvent);
  // A press on an overlay focuses the grid, which takes the keys of every view.
  if (AEvent->type() == QEvent::MouseButtonPress) setFocus(Qt::MouseFocusReason);
  // Wheel and popup requests over an overlay belong to the grid: its own viewport handling takes
  // them once, without another round through the event filters. The overlays' viewports share
  // the grid viewport's origin, so positions carry over as they are.
  if (AEvent->type() == QEvent::Wheel || AEvent->type() == QEvent::ContextMenu) {
    // The guard restores the flag on leaving the block, however the handling ends.
    const QScopedValueRollback guard(FForwarding, true);
    viewportEvent(AEvent);
    // An ignored popup request goes on to the grid's parents as one over the grid would; the
    // wheel stays with the grid.
    if (AEvent->type() == QEvent::Wheel) AEvent->accept();
    return true;
  }
  // Other events, mouse presses included, go on to the overlay, which selects and opens editors
  // for its own cells.
  return QTableView::eventFilter(AWatched, AEvent);
}
