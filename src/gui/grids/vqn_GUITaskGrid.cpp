/*
 * Draws a collapsible panel of task lines under a caption, each with an optional icon or check box
 * and a text that can be clicked, dragged or edited as a choice. Build is the hub: it empties and
 * refills the item list through FillTaskItems, sizes the model to match and copies captions,
 * hints, colours and icons into cells. Rows and items are tied by position, so mouse and key
 * handlers turn a row into an item through ItemOfRow. Items live until the next Build, so a
 * pointer must not be kept across one. The manager grid at the end fills the lines from an agent
 * manager and turns clicks and ticks into messages sent through the owning form.
 */
#include "gui/grids/vqn_GUITaskGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>

#include <utility>

#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Agents.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "gui/forms/vqn_GUIForm.h"
#include "gui/grids/vqn_GUIGridModel.h"
#include "gui/grids/vqn_GUISlotListEditor.h"

namespace {

const QColor FixedRowColor(234, 234, 234);
const QString HintCollapse = QStringLiteral("Click to collapse/expand task view");
constexpr int IconColWidth = 20;
constexpr int SpacerRowHeight = 5;
constexpr int LastRowHeight = 2;
// Shared by TaskBoxRect and the border that Build gives to box cells, so that the space left above
// the box and the border drawn there stay equal.
constexpr int CheckBoxTopBorder = 4;

// The check box of an icon cell: the style's indicator, centred below the cell's top border.
QRect TaskBoxRect(const QRect& ACell, const QWidget* AWidget) {
  const QStyle* style = AWidget ? AWidget->style() : QApplication::style();
  const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, AWidget),
                   style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, AWidget));
  // In a cell 20 wide and 24 high with an indicator of 14 by 14, the area is 20 high, so the box
  // lands 3 from the left and 4 + 3 = 7 from the top.
  const QRect area = ACell.adjusted(0, CheckBoxTopBorder, 0, 0);
  return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area);
}

// Paints the check boxes of a task grid from its items, so that a grid of thousands of lines
// holds no widget per line: each widget would cost the window its own painting and events.
class TTaskGridDelegate : public TGridDelegate {
public:
  // Made while the grid is made: the task grid is only reached once it paints.
  explicit TTaskGridDelegate(TGrid* AGrid) : TGridDelegate(AGrid, AGrid), FGrid(AGrid) {}

  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
             const QModelIndex& AIndex) const override {
    // The base paints the cell first, so the box lies on top of its background and border.
    TGridDelegate::paint(APainter, AOption, AIndex);
    if (AIndex.column() != TTaskGrid::ColIcon) return;
    const auto* grid = static_cast<const TTaskGrid*>(FGrid);
    const TTaskItem* item = grid->ItemOfRow(AIndex.row());
    if (!item || !item->CheckBox()) return;
    QStyleOptionButton box;
    box.initFrom(grid);
    box.rect = TaskBoxRect(AOption.rect, AOption.widget);
    // initFrom copies the state of the whole grid; without this every box would look focused or
    // hovered whenever the grid is.
    box.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    box.state |= QStyle::State_Enabled | (item->Checked() ? QStyle::State_On : QStyle::State_Off);
    const QWidget* widget = AOption.widget;
    (widget ? widget->style() : QApplication::style())
        ->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, APainter, widget);
  }

private:
  TGrid* FGrid{nullptr};
};

} // namespace

// ---- TTaskItem ----

bool TTaskItem::Executable() const {
  return FActionLeft || bool(FOnExecuteLeft) || bool(FOnExecuteRight);
}

// Stores the state and repaints the box without raising CheckBoxChanged, so a fill can set the
// starting state without reporting it as a user's change; ToggleCheckBox does the reporting.
void TTaskItem::SetChecked(bool AValue) {
  FChecked = AValue;
  if (FOwner && FOwner->Grid()) FOwner->Grid()->ShowChecked(this);
}

TObject* TTaskItem::Tag() const {
  // A freed agent reads as nil.
  if (FTagGuarded && FTagGuard.isNull()) return nullptr;
  return FTag;
}

// A tag that is also a QObject is watched through the guard. FTagGuarded records that, so Tag can
// tell a watched object that was freed from a tag that was never watched, whose plain pointer is
// returned as it stands and must outlive the item.
void TTaskItem::SetTag(TObject* ATag) {
  FTag = ATag;
  auto* object = dynamic_cast<QObject*>(ATag);
  FTagGuard = object;
  FTagGuarded = object != nullptr;
}

TAgent* TTaskItem::TagAgent() const {
  return AgentOf(Tag());
}

// Index -1 stands for no choice and shows FSelectText. Otherwise the caption is the list entry, or
// empty when the index is out of range: for the list A, B index 1 gives B and index 5 gives an
// empty text. The cell itself changes when Build copies the caption.
void TTaskItem::SetSelectIndex(int AIndex) {
  FSelectIndex = AIndex;
  FCaption = AIndex == -1 ? FSelectText : FSelectList.value(AIndex);
}

QColor TTaskItem::FontColor() const {
  const TAgent* agent = TagAgent();
  return agent ? ColorToQColor(agent->Color()) : QColor(Qt::black);
}

// The action wins over the handler when both are set. Nothing of the item is touched after the
// call, since what it starts may rebuild the grid.
void TTaskItem::ExecuteLeft() {
  if (QAction* left = FActionLeft.data())
    left->trigger();
  else if (FOnExecuteLeft)
    FOnExecuteLeft(this);
}

void TTaskItem::ExecuteRight() {
  if (QAction* right = FActionRight.data())
    right->trigger();
  else if (FOnExecuteRight)
    FOnExecuteRight(this);
}

// ---- TTaskItemList ----

TTaskItem* TTaskItemList::TaskItems(int AIndex) const {
  // Any index outside the list gives nil, which callers rely on when they pass the index of a row
  // that holds no item.
  return AIndex >= 0 && AIndex < Count() ? FItems.at(size_t(AIndex)).get() : nullptr;
}

// Each item has its own allocation, so pointers to earlier items stay good while the list grows.
// The index is taken after the push: the first item gets 1 - 1 = 0.
TTaskItem* TTaskItemList::Add() {
  FItems.push_back(std::make_unique<TTaskItem>(this));
  FItems.back()->FIndex = Count() - 1;
  return FItems.back().get();
}

// Takes constant time, as the stored index is checked instead of searching. The item must still be
// alive, because its fields are read.
int TTaskItemList::IndexOf(const TTaskItem* AItem) const {
  // Items are only added at the end and cleared together, so each keeps its place.
  return AItem && AItem->FOwner == this && TaskItems(AItem->FIndex) == AItem ? AItem->FIndex : -1;
}

// ---- TTaskGrid ----

TTaskGrid::TTaskGrid(QWidget* AOwner, QWidget* AParent)
    : TGrid(AParent, [](TGrid* AGrid) -> TGridDelegate* { return new TTaskGridDelegate(AGrid); }),
      FOwner(AOwner), FTaskItemList(std::make_unique<TTaskItemList>(this)) {
  setObjectName(QStringLiteral("TaskGrid"));
  SetEditorProvider(this);
  setFrameShape(QFrame::NoFrame);
  // With both scroll bars off the grid has to be as tall as its rows, which UpdateHeight sees to.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Editors open through EditCell in mousePressEvent, not through the view's own triggers.
  setEditTriggers(NoEditTriggers);
  setSelectionMode(NoSelection);
  // Focus is not taken by Tab or by a click as such; mousePressEvent sets it for a check box cell
  // so that Space can reach it.
  setFocusPolicy(Qt::NoFocus);
  SetGridLines(false);
  SetShowSelection(false);
  SetShowHints(false);
  SetKeyboardCopy(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
  Model()->SetFixedColor(FixedRowColor);
  connect(this, &TGrid::cellEdited, this,
          [this](int ARow, int ACol, const QString& AOldText, TGrid::TEditSource) {
            EditingEnded(ARow, ACol, AOldText);
          });
  connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
    // The edited row takes its own height again once the editor is gone.
    if (FBuilding) return;
    // Heights are set before they are summed. During Build this is skipped above, since Build does
    // both itself once the new rows stand.
    SizeRows();
    UpdateHeight();
  });
}

TTaskGrid::~TTaskGrid() {
  // The provider is this object itself, so it is withdrawn before the base class is torn down and
  // could still ask for an editor.
  SetEditorProvider(nullptr);
}

// Nil when the owner is gone or is not a TGUIForm; callers test for it and then send nothing.
TMessenger* TTaskGrid::OwnerMessenger() const {
  const auto* form = qobject_cast<TGUIForm*>(FOwner.data());
  return form ? form->Messenger() : nullptr;
}

int TTaskGrid::DefaultItemRowHeight() const {
  return fontMetrics().height() + 6;
}

void TTaskGrid::Initialize() {
  LayOut();
}

void TTaskGrid::SetCaption(const QString& AValue) {
  // Kept besides the cell text because LayOut writes the caption cell anew from it.
  FCaption = AValue;
  Model()->SetCellText(RowCaption, ColIcon, AValue);
}

// Expanding or collapsing goes through a full Build, so the items are collected again and item
// pointers taken before the call are dead after it.
void TTaskGrid::SetCollapsed(bool AValue) {
  FCollapsed = AValue;
  Build();
}

void TTaskGrid::LayOut() {
  // Three fixed rows, for the top margin, the caption and the spacer, then one row per item and a
  // thin closing row: 5 items give 9 rows. Collapsed, just the fixed three remain, although the
  // list keeps its items.
  const int rows = FCollapsed ? 3 : FTaskItemList->Count() + 4;
  BeginUpdate();
  Model()->SetSize(rows, 4);
  Model()->SetFixedRows(3);
  Model()->ClearSpans();
  // The caption spreads over the icon and text columns, which is why the mouse handlers accept
  // either column on that row.
  Model()->SetSpan(RowCaption, ColIcon, 1, 2);
  Model()->SetCellText(RowCaption, ColIcon, FCaption);
  Model()->ModifyCellStyle(RowCaption, ColIcon, [](TGridCellStyle& AStyle) { AStyle.Bold = true; });
  for (const int col : {0, 3})
    Model()->SetCellBackground(RowCaption, col, Qt::white);
  EndUpdate();
  SetColWidth(0, FMarginHoriz);
  SetColWidth(ColIcon, IconColWidth);
  SetColWidth(3, FMarginHoriz);
  SetTextWidth();
  SizeRows();
}

void TTaskGrid::SizeRows() {
  // The lines take the default height in one step: sizing rows one by one makes the header
  // place every row anew each time, which a grid of thousands of lines cannot afford.
  SetDefaultRowHeight(DefaultItemRowHeight());
  // The exceptions follow the default height, so that it does not overwrite them. The caption row
  // keeps the default, and a collapsed grid has no closing row to size.
  SetRowHeight(0, FMarginTop);
  SetRowHeight(2, SpacerRowHeight);
  if (!FCollapsed) SetRowHeight(Model()->RowCount() - 1, LastRowHeight);
}

// The text column takes what the margins and the icon column leave: a width of 200 with margins of
// 10 gives 200 - 20 - 20 = 160. The floor of 0 covers a grid narrower than its fixed columns.
void TTaskGrid::SetTextWidth() {
  SetColWidth(ColText, std::max(0, width() - 2 * FMarginHoriz - IconColWidth));
}

// The order matters: the remembered press and hot row are dropped first because they name rows
// about to change, the list is filled before LayOut takes the row count from it, and the height is
// summed last.
void TTaskGrid::Build() {
  // Tells the closeEditor handler to stay out while rows and items are being replaced; the old
  // value returns on leaving the method.
  const QScopedValueRollback guard(FBuilding, true);
  ForgetPress();
  FHotRow = -1;
  FillTaskItems();
  LayOut();
  if (!FCollapsed) {
    BeginUpdate();
    for (int i = 0; i < FTaskItemList->Count(); ++i) {
      const TTaskItem* item = FTaskItemList->TaskItems(i);
      const int row = FirstItemRow + i;
      Model()->SetCellText(row, ColText, item->Caption());
      Model()->SetCellHint(row, ColText, item->Hint());
      const QColor colour = item->FontColor();
      Model()->ModifyCellStyle(row, ColText, [colour, item](TGridCellStyle& AStyle) {
        AStyle.Alignment = Qt::AlignLeft | Qt::AlignVCenter;
        AStyle.TextColor = colour;
        AStyle.ReadOnly = !item->Editable();
      });
      const QAction* left = item->ActionLeft();
      // Written even when there is no icon, so that an image left by an earlier item in this row
      // goes away.
      Model()->SetCellImage(row, ColIcon, FUseActionImages && left ? left->icon() : QIcon());
      Model()->ModifyCellStyle(row, ColIcon, [item](TGridCellStyle& AStyle) {
        AStyle.Alignment = Qt::AlignCenter;
        // The box is painted and flipped by the grid itself; no editor opens there.
        AStyle.ReadOnly = true;
        // A line without a box gets a default border, which clears the one an earlier item may
        // have left here.
        AStyle.BorderTop =
            item->CheckBox() ? TGridBorder{CheckBoxTopBorder, QColor()} : TGridBorder{};
      });
    }
    // The closing row may have been an item's row before the list shrank.
    Model()->SetCellImage(FirstItemRow + FTaskItemList->Count(), ColIcon, QIcon());
    EndUpdate();
  }
  UpdateHeight();
}

void TTaskGrid::Clear() {
  FTaskItemList->Clear();
  Build();
}

// Row heights derive from the font metrics, so a new font needs the whole layout again, not just a
// repaint.
void TTaskGrid::UpdateFont() {
  setFont(QApplication::font());
  Build();
}

// Each row counts one pixel above its RowHeight. Collapsed, with a top margin of 8 and a caption
// row of 22, that is 9 + 23 + 6 = 38. Fixing the height lets the surrounding layout move the grids
// below.
void TTaskGrid::UpdateHeight() {
  int height = 0;
  for (int row = 0; row < Model()->RowCount(); ++row)
    height += RowHeight(row) + 1;
  setFixedHeight(height);
}

// Overrides call this first to empty the list and then add their lines. Build calls it each time,
// so lines added elsewhere do not survive the next Build.
void TTaskGrid::FillTaskItems() {
  FTaskItemList->Clear();
}

// The handler for Ctrl+click comes before the one for a plain click. The item gets no row here;
// Build gives it one after FillTaskItems returns.
TTaskItem* TTaskGrid::Add(const QString& ACaption, TTaskItemEvent AOnExecuteRight,
                          TTaskItemEvent AOnExecuteLeft) {
  TTaskItem* item = FTaskItemList->Add();
  item->FCaption = ACaption;
  item->FItemType = TTaskItem::TItemType::Action;
  item->FOnExecuteRight = std::move(AOnExecuteRight);
  item->FOnExecuteLeft = std::move(AOnExecuteLeft);
  return item;
}

TTaskItem* TTaskGrid::Add(const QStringList& ASelectList, int ASelectIndex,
                          const QString& ASelectText) {
  TTaskItem* item = FTaskItemList->Add();
  item->FItemType = TTaskItem::TItemType::Select;
  item->FSelectList = ASelectList;
  item->FSelectText = ASelectText;
  // Comes after the list and the text, because the caption is derived from them.
  item->SetSelectIndex(ASelectIndex);
  return item;
}

// Returns false and leaves both outputs untouched when there is no such item or the grid is
// collapsed, since its row does not exist then.
bool TTaskGrid::GetIconCell(int AIndex, int& ARow, int& ACol) const {
  if (!FTaskItemList->TaskItems(AIndex) || FCollapsed) return false;
  ARow = FirstItemRow + AIndex;
  ACol = ColIcon;
  return true;
}

bool TTaskGrid::GetTextCell(int AIndex, int& ARow, int& ACol) const {
  if (!FTaskItemList->TaskItems(AIndex) || FCollapsed) return false;
  ARow = FirstItemRow + AIndex;
  ACol = ColText;
  return true;
}

// Rows above the first item give a negative index and the closing row gives one past the end, so
// both yield nil. The collapsed test is needed because the list still holds items then.
TTaskItem* TTaskGrid::ItemOfRow(int ARow) const {
  return FCollapsed ? nullptr : FTaskItemList->TaskItems(ARow - FirstItemRow);
}

QRect TTaskGrid::CheckBoxRect(int AIndex) const {
  int row = 0;
  int col = 0;
  if (!GetIconCell(AIndex, row, col) || !FTaskItemList->TaskItems(AIndex)->CheckBox()) return {};
  // Uses the same geometry as the delegate's painting, so the rectangle matches the box on screen.
  return TaskBoxRect(CellRect(row, col), this);
}

// A repaint of the one cell is enough, as the delegate reads the checked state from the item and
// the model holds no copy of it.
void TTaskGrid::ShowChecked(const TTaskItem* AItem) {
  int row = 0;
  int col = 0;
  if (AItem && GetIconCell(AItem->Index(), row, col)) viewport()->update(CellRect(row, col));
}

void TTaskGrid::ToggleCheckBox(TTaskItem* AItem) {
  if (!AItem || !AItem->CheckBox()) return;
  const bool checked = !AItem->Checked();
  AItem->SetChecked(checked);
  // Last: what it sets off may rebuild the grid and free the item.
  CheckBoxChanged(AItem, checked);
}

void TTaskGrid::CheckBoxChanged(TTaskItem* AItem, bool AChecked) {
  if (OnTaskCheckedChange) OnTaskCheckedChange(AItem, AChecked);
}

QWidget* TTaskGrid::CreateCellEditor(QWidget* AParent, int ARow, int ACol) {
  const TTaskItem* item = ItemOfRow(ARow);
  if (!item) return nullptr;
  if (ACol == ColText && item->Editable()) {
    auto* combo = new QComboBox(AParent);
    combo->addItems(item->SelectList());
    return combo;
  }
  return nullptr;
}

void TTaskGrid::LoadCellEditor(QWidget* AEditor, int ARow, int ACol) {
  const TTaskItem* item = ItemOfRow(ARow);
  if (!item) return;
  if (auto* combo = qobject_cast<QComboBox*>(AEditor); combo && ACol == ColText)
    combo->setCurrentIndex(item->SelectIndex());
}

bool TTaskGrid::CellEditorText(QWidget* AEditor, int ARow, int ACol, QString& AText) {
  Q_UNUSED(ARow)
  Q_UNUSED(ACol)
  const auto* combo = qobject_cast<QComboBox*>(AEditor);
  // False leaves AText as it was, for an editor that is not a combo box.
  if (!combo) return false;
  AText = combo->currentText();
  return true;
}

// Brings the item in line with the cell after an edit and reports it when the text really changed.
void TTaskGrid::EditingEnded(int ARow, int ACol, const QString& AOldText) {
  TTaskItem* item = ItemOfRow(ARow);
  if (!item || ACol != ColText) return;
  const QString text = Model()->CellText(ARow, ACol);
  if (text == AOldText) return;
  item->FCaption = text;
  // Set directly, because SetSelectIndex would rewrite the caption. The index is that of the first
  // equal text, so in the list A, B, A the third entry yields 0; a text not in the list yields -1.
  if (item->Editable()) item->FSelectIndex = int(item->SelectList().indexOf(text));
  // Stays last, since the handler may rebuild the grid and free the item.
  if (OnTaskValueChange) OnTaskValueChange(item->Index(), item);
}

// ---- mouse ----

void TTaskGrid::ForgetPress() {
  FClicked = QPoint(-1, -1);
  FClickedRow = -1;
  FPressedBoxRow = -1;
}

// Makes the caption italic while the mouse is over it and upright otherwise, always bold.
void TTaskGrid::SetCaptionLook(bool AHot) {
  if (Model()->RowCount() <= RowCaption) return;
  const TGridCellStyle& style = Model()->CellStyle(RowCaption, ColIcon);
  // Mouse moves come here constantly, so the model is left alone when the look is already right.
  if (style.Bold && style.Italic == AHot) return;
  Model()->ModifyCellStyle(RowCaption, ColIcon, [AHot](TGridCellStyle& AStyle) {
    AStyle.Bold = true;
    AStyle.Italic = AHot;
  });
}

// Takes the hover look off the lines and gives them back their items' colours, leaving untouched
// those that are already plain.
void TTaskGrid::PlainTexts() {
  for (int i = 0; i < FTaskItemList->Count() && !FCollapsed; ++i) {
    const int row = FirstItemRow + i;
    const QColor colour = FTaskItemList->TaskItems(i)->FontColor();
    const TGridCellStyle& style = Model()->CellStyle(row, ColText);
    if (!style.Underline && style.TextColor == colour) continue;
    Model()->ModifyCellStyle(row, ColText, [colour](TGridCellStyle& AStyle) {
      AStyle.Underline = false;
      AStyle.TextColor = colour;
    });
  }
  FHotRow = -1;
}

// Only arms a click on an executable line, so that the release can run it or a longer move can
// turn it into a drag. The base handler is not called, so the current cell and the focus are set
// here where they are needed.
void TTaskGrid::mousePressEvent(QMouseEvent* AEvent) {
  ForgetPress();
  FClicked = AEvent->position().toPoint();
  int row = -1;
  int col = -1;
  if (!CellAt(FClicked, row, col)) return;
  if (row == RowCaption && (col == ColIcon || col == ColText)) {
    // Rebuilds the grid, so nothing found before it may be used afterwards.
    SetCollapsed(!FCollapsed);
    return;
  }
  TTaskItem* item = ItemOfRow(row);
  if (item && col == ColIcon && item->CheckBox() && AEvent->button() == Qt::LeftButton) {
    // The box flips on the release over it, as a check box does; its cell becomes the one that
    // Space flips.
    FPressedBoxRow = row;
    SetCurrentCell(row, col);
    setFocus(Qt::MouseFocusReason);
    return;
  }
  if (!item || col != ColText) return;
  if (item->Executable() && AEvent->button() == Qt::LeftButton) {
    FClickedRow = row;
  } else if (item->Editable()) {
    Model()->ModifyCellStyle(row, col, [](TGridCellStyle& AStyle) { AStyle.Underline = false; });
    viewport()->unsetCursor();
    // A choice line opens its editor on the press itself. An executable line that is editable too
    // gets here with a button other than the left.
    EditCell(row, col);
  }
}

void TTaskGrid::mouseMoveEvent(QMouseEvent* AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  // The distance is measured on each axis by itself: with a step of 5, a move of 5 is still a
  // click and 6 starts the drag. StartDrag forgets the press, so the following moves do not start
  // another.
  if (FClickedRow >= 0 && (std::abs(pos.x() - FClicked.x()) > FDragStep ||
                           std::abs(pos.y() - FClicked.y()) > FDragStep)) {
    StartDrag();
    return;
  }
  int row = -1;
  int col = -1;
  if (!CellAt(pos, row, col)) {
    setToolTip(QString());
    viewport()->unsetCursor();
    return;
  }
  const TTaskItem* item = ItemOfRow(row);
  const bool overCaption = row == RowCaption && (col == ColIcon || col == ColText);
  if (item && col == ColText)
    setToolTip(item->Hint());
  else if (overCaption)
    setToolTip(HintCollapse);
  else
    setToolTip(QString());
  SetCaptionLook(overCaption);
  const bool hot = item && col == ColText && (item->Executable() || item->Editable());
  // Runs when the hot line changes, not on every move. Going from row 4 to row 5 restores row 4
  // and colours row 5; moving within row 5 does nothing. PlainTexts resets FHotRow, so the new row
  // is stored after it.
  if (!FCollapsed && FHotRow != (hot ? row : -1)) {
    PlainTexts();
    if (hot) {
      Model()->ModifyCellStyle(row, ColText, [](TGridCellStyle& AStyle) {
        AStyle.Underline = true;
        AStyle.TextColor = Qt::blue;
      });
      FHotRow = row;
    }
  }
  if (overCaption || hot)
    viewport()->setCursor(Qt::PointingHandCursor);
  else
    viewport()->unsetCursor();
}

void TTaskGrid::mouseReleaseEvent(QMouseEvent* AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  // The press is cleared before anything else, so a box press ends here whatever the release hits.
  // The whole icon cell counts, not just the box, but it must be the row that was pressed.
  if (const int boxRow = std::exchange(FPressedBoxRow, -1); boxRow >= 0) {
    ForgetPress();
    int row = -1;
    int col = -1;
    if (AEvent->button() == Qt::LeftButton && CellAt(pos, row, col) && row == boxRow &&
        col == ColIcon)
      ToggleCheckBox(ItemOfRow(row));
    return;
  }
  if (std::abs(pos.x() - FClicked.x()) > FDragStep || std::abs(pos.y() - FClicked.y()) > FDragStep)
    return;
  // Saved before ForgetPress clears it. Without an armed press it is -1, which matches no row, so
  // the release does nothing.
  const int pressedRow = FClickedRow;
  ForgetPress();
  int row = -1;
  int col = -1;
  if (!CellAt(pos, row, col) || row != pressedRow || col != ColText) return;
  TTaskItem* item = ItemOfRow(row);
  if (!item || !item->Executable() || AEvent->button() != Qt::LeftButton) return;
  // The hover look goes before the command runs, because the command may rebuild the grid.
  PlainTexts();
  viewport()->unsetCursor();
  // Ctrl must be the sole modifier; Ctrl+Shift counts as a plain click.
  if (AEvent->modifiers() == Qt::ControlModifier)
    item->ExecuteRight();
  else
    item->ExecuteLeft();
}

void TTaskGrid::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  // A second press is another press, not an edit of the cell.
  mousePressEvent(AEvent);
}

void TTaskGrid::keyPressEvent(QKeyEvent* AEvent) {
  // Works on the current cell, which a press on a box sets. Other keys, and Space with a modifier,
  // go to the base grid.
  if (AEvent->key() == Qt::Key_Space && AEvent->modifiers() == Qt::NoModifier &&
      CurrentCol() == ColIcon) {
    if (TTaskItem* item = ItemOfRow(CurrentRow()); item && item->CheckBox()) {
      ToggleCheckBox(item);
      AEvent->accept();
      return;
    }
  }
  TGrid::keyPressEvent(AEvent);
}

void TTaskGrid::enterEvent(QEnterEvent* AEvent) {
  // A press whose release went elsewhere, as after a drag, must not leave a line armed.
  ForgetPress();
  TGrid::enterEvent(AEvent);
}

void TTaskGrid::leaveEvent(QEvent* AEvent) {
  // No further move arrives once the mouse is outside, so the hover look is undone here.
  PlainTexts();
  SetCaptionLook(false);
  TGrid::leaveEvent(AEvent);
}

void TTaskGrid::resizeEvent(QResizeEvent* AEvent) {
  TGrid::resizeEvent(AEvent);
  SetTextWidth();
}

void TTaskGrid::wheelEvent(QWheelEvent* AEvent) {
  // The grids stack in a scroll box, which takes the wheel.
  AEvent->ignore();
}

// The item is looked up before the press is forgotten. A line without a living agent starts no
// drag, and its press is spent all the same.
void TTaskGrid::StartDrag() {
  const TTaskItem* item = ItemOfRow(FClickedRow);
  ForgetPress();
  TAgent* agent = item ? item->TagAgent() : nullptr;
  if (!agent) return;
  PlainTexts();
  auto* data = new TDragObjectMimeData;
  data->DragAgent = agent;
  data->Source = this;
  ExecuteDrag(data);
}

void TTaskGrid::ExecuteDrag(TDragObjectMimeData* AData) {
  auto* drag = new QDrag(this);
  // QDrag takes over the mime data, and Qt deletes the drag object itself. exec returns after the
  // drop, which may have changed the grid, so nothing follows it here or in the callers.
  drag->setMimeData(AData);
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}

// ---- TAdminManagerTaskGrid ----

TAdminManagerTaskGrid::TAdminManagerTaskGrid(QWidget* AOwner, TAgentManager* AManager,
                                             QWidget* AParent)
    : TTaskGrid(AOwner, AParent), FAdminManager(AManager) {
  setObjectName(QStringLiteral("AdminManagerTaskGrid"));
}

void TAdminManagerTaskGrid::Initialize() {
  TTaskGrid::Initialize();
  // Follows the layout, so the caption cell exists when its text is written.
  TakeCaption();
}

// Forms the plural by adding an s, so a category Macro gives Macros. With the manager gone the
// present caption stays.
void TAdminManagerTaskGrid::TakeCaption() {
  if (const TAgentManager* manager = FAdminManager.data())
    SetCaption(manager->CategoryCaption() + QLatin1Char('s'));
}

// Lists the visible agents in the manager's order and closes with a line for the manager itself.
// Boxes appear when the manager has a slot of the name looked up here. A plain click shows the
// agent and Ctrl+click runs it.
void TAdminManagerTaskGrid::FillTaskItems() {
  TTaskGrid::FillTaskItems();
  TAgentManager* manager = FAdminManager.data();
  if (!manager) return;
  const bool boxes =
      manager->Slots() && manager->Slots()->GetSlotByName(QStringLiteral("Active Agents"));
  const auto show = [this](TTaskItem* AItem) { ShowTaskAgent(AItem); };
  const auto execute = [this](TTaskItem* AItem) { ExecuteTaskAgent(AItem); };
  if (const TAgentList* agents = manager->Agents())
    for (TAgent* agent : agents->AgentsInOrder()) {
      if (!agent->ManagedVisible()) continue;
      TTaskItem* item = Add(agent->IntraCategoryCaption(), execute, show);
      item->SetTag(agent);
      item->SetCheckBox(boxes);
      item->SetChecked(agent->ManagedActive());
    }
  TTaskItem* more = Add(QStringLiteral("More ..."), execute, show);
  more->SetTag(manager);
}

// The tag reads as nil once its agent is freed, so a late click sends nothing.
void TAdminManagerTaskGrid::ShowTaskAgent(TTaskItem* AItem) {
  TMessenger* messenger = OwnerMessenger();
  auto* target = AItem ? dynamic_cast<QObject*>(AItem->Tag()) : nullptr;
  if (messenger && target) messenger->Send(msgShowAgent, TContact(target));
}

void TAdminManagerTaskGrid::ExecuteTaskAgent(TTaskItem* AItem) {
  TMessenger* messenger = OwnerMessenger();
  const TAgentManager* manager = FAdminManager.data();
  auto* target = AItem ? dynamic_cast<QObject*>(AItem->Tag()) : nullptr;
  if (!messenger || !manager || !target) return;
  // -1 marks a manager with no message for running its agents.
  if (manager->ExecuteMessage() == -1) {
    // A family without a run command says so rather than letting the click pass unnoticed.
    const auto* form = qobject_cast<TGUIForm*>(OwnerWindow());
    if (TInformer* informer = form ? form->Informer() : nullptr)
      informer->NotifySkipped(QStringLiteral("Ctrl+click runs only models and macros; a %1 has "
                                             "nothing to run from here.")
                                  .arg(manager->CategoryCaption().toLower()),
                              QStringLiteral("Running ") + AItem->Caption());
    return;
  }
  messenger->Send(manager->ExecuteMessage(), TContact(target));
}

// Passes a user's tick on to the agent as 1 or 0. The fill calls SetChecked, which does not come
// here, so building the list sends no such message.
void TAdminManagerTaskGrid::CheckBoxChanged(TTaskItem* AItem, bool AChecked) {
  TTaskGrid::CheckBoxChanged(AItem, AChecked);
  TMessenger* messenger = OwnerMessenger();
  TAgent* agent = AItem ? AItem->TagAgent() : nullptr;
  if (messenger && agent) messenger->Send(msgSetManagedActive, TContact(agent), AChecked ? 1 : 0);
}
