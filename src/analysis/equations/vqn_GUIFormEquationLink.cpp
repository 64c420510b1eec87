/*
 * Builds the window in which an equation link is edited: the regressand box, the tree of
 * right-hand blocks, the long-run list, the available items, the code display and the chart.
 * Gestures either write a slot of the form's slot list through SetBlockSlot or send the link a
 * message through SendToLink. The views are then rebuilt from the link's block list, with
 * EditorChanged refreshing the tree and the code, and RebuildChart the series. Blocks are
 * addressed by their index in that list, where 0 is the left-hand side and -1 means no block, so
 * an index must not be kept across a change of the blocks.
 */
#include "analysis/equations/vqn_GUIFormEquationLink.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "analysis/equations/vqn_EquationLink.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkManager.h"
#include "gui/forms/vqn_GUIDropZone.h"
#include "gui/select/vqn_GUISelect.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/support/vqn_GUIFonts.h"

namespace ES = EquationSlot;

// The chart's tag of one block: the chart reads the block's chart settings through it.
class TTermChartTag : public TObject, public IChartSeriesBlock {
public:
  // Keeps the link and an index instead of a block pointer. Each question looks the block up
  // again, so a changed block list leaves no stale pointer here.
  TTermChartTag(TEquationLink* ALink, int AIndex) : FLink(ALink), FIndex(AIndex) {}
  int ChartType() const override {
    const TTermBlock* block = Block();
    return block ? block->ChartType() : 0;
  }
  QString ChartCaption() const override {
    const TTermBlock* block = Block();
    return block ? block->Caption() : QString();
  }
  // A block that cannot be found counts as being on the left axis.
  bool ChartLeftAxis() const override {
    const TTermBlock* block = Block();
    return !block || block->ChartLeftAxis();
  }
  int ChartBlockIndex() const override { return FIndex; }

private:
  // Null when the link is gone or has no block list; the methods above then answer their defaults.
  const TTermBlock* Block() const {
    const TTermBlockList* blocks = FLink ? FLink->TermBlocks() : nullptr;
    return blocks ? blocks->GetTermBlock(FIndex) : nullptr;
  }
  // Becomes null by itself when the link is destroyed, since the chart may hold the tag longer
  // than the link lives.
  QPointer<TEquationLink> FLink;
  int FIndex{0};
};

namespace {

// Tree nodes carry their block's index under this role. The shown text would not do as a key, as
// two blocks can have the same code.
constexpr int BlockRole = Qt::UserRole;
// The highest lag the menus offer. Entries start at 0, so there are 13 of them.
constexpr int MaxLag = 12;
constexpr int MaxDifference = 3;

QFrame* EditorPanel(QWidget* AParent, const char* AName) {
  auto* panel = new QFrame(AParent);
  panel->setObjectName(QLatin1String(AName));
  return panel;
}

// Passing the widget to the constructor installs the layout on it and makes the widget its owner.
// Callers may therefore drop the result and fetch it later with layout().
template <class TLayout> TLayout* Tight(QWidget* AWidget) {
  auto* layout = new TLayout(AWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// A caption line above a panel's content.
QLabel* PanelCaption(QWidget* AParent, const char* AName, const QString& AText) {
  auto* label = new QLabel(AText, AParent);
  label->setObjectName(QLatin1String(AName));
  label->setFrameShape(QFrame::StyledPanel);
  return label;
}

const TDragObjectMimeData* DragData(const QMimeData* AData) {
  return TDragObjectMimeData::From(AData);
}

// A missing record reads as an empty ID.
QString RecordID(const TRecord* ARecord) {
  return ARecord ? ARecord->ID() : QString();
}

const TRecordList* FunctionTypes() {
  return MetadataRecords(QStringLiteral("FunctionType"));
}

} // namespace

// ---- TExpressionTreeView ----

TExpressionTreeView::TExpressionTreeView(TGUIFormEquationLink* AAgentGUI, QWidget* AParent)
    : QTreeWidget(AParent), FAgentGUI(AAgentGUI) {
  setObjectName(QStringLiteral("ExpressionTreeView"));
  setHeaderHidden(true);
  setColumnCount(1);
  // The nodes only mirror the blocks' code; changes go through slots and messages, not through
  // text typed into a node.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAcceptDrops(true);
  // In a scroll area the viewport is the widget under the pointer, so it has to accept drops as
  // well.
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  // Without tracking, moves arrive only while a button is held, and the hints in mouseMoveEvent
  // would not follow the pointer.
  setMouseTracking(true);
  BuildPopupMenu();
}

TEquationLink* TExpressionTreeView::Agent() const {
  return FAgentGUI ? FAgentGUI->EquationLink() : nullptr;
}

// Turns the flat block list into a tree by the blocks' levels. With levels 0, 1, 1, 0 the first
// node goes to the root, the next two hang under it, and the fourth is a root node again.
void TExpressionTreeView::Build() {
  // Read before clear(), which takes the selection with it.
  const int selected = SelectedBlockIndex();
  // The remembered node is deleted by clear(); a new node at the same address would otherwise pass
  // for the old one and show no hint.
  FLastHintNode = nullptr;
  clear();
  const TEquationLink* link = Agent();
  const TTermBlockList* blocks = link ? link->TermBlocks() : nullptr;
  // The last node of each level, to hang the next deeper block under.
  QList<QTreeWidgetItem*> lastOfLevel;
  // Starts at 1 because block 0 is the left-hand side, which has its own box above the tree.
  for (int i = 1; blocks && i < blocks->Count(); ++i) {
    const TTermBlock* block = blocks->GetTermBlock(i);
    const int level = block->Level();
    QTreeWidgetItem* parent = nullptr;
    // A level that skips its predecessor finds no entry or a null one here, and its node goes to
    // the root.
    if (level - 1 >= 0 && level - 1 < lastOfLevel.size()) parent = lastOfLevel.at(level - 1);
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setText(0, block->ExpressionCode());
    node->setData(0, BlockRole, i);
    // A level outside the list's depth hangs at the root and takes no place in the list.
    if (level < 0 || level > blocks->Count()) continue;
    // Growing fills skipped levels with null: a first block of level 1 gives the list null and its
    // node, and a following level 2 hangs under that node.
    if (lastOfLevel.size() <= level) lastOfLevel.resize(level + 1);
    lastOfLevel[level] = node;
    // A deeper level belongs to this node from now on.
    lastOfLevel.resize(level + 1);
  }
  // The selection returns by index, not by block. If blocks were inserted or removed in front of
  // it, another block may now have that index; if none has, nothing is selected.
  if (QTreeWidgetItem* node = NodeOfBlock(selected)) {
    setCurrentItem(node);
    node->setExpanded(true);
  }
}

QTreeWidgetItem* TExpressionTreeView::NodeOfBlock(int AIndex) const {
  // Neither -1 for no selection nor block 0 has a node.
  if (AIndex < 1) return nullptr;
  // The iterator wants a non-const tree; the search itself changes nothing.
  for (QTreeWidgetItemIterator it(const_cast<TExpressionTreeView*>(this)); *it; ++it)
    if ((*it)->data(0, BlockRole).toInt() == AIndex) return *it;
  return nullptr;
}

int TExpressionTreeView::SelectedBlockIndex() const {
  // Asks for the selection and not for the current item, so that clearSelection() is enough to
  // make this answer -1.
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : selected.first()->data(0, BlockRole).toInt();
}

void TExpressionTreeView::SelectBlock(int AIndex) {
  QTreeWidgetItem* node = NodeOfBlock(AIndex);
  if (!node) return;
  // Opens the whole chain of parents first, as a node under a collapsed parent would stay out of
  // sight.
  for (QTreeWidgetItem* parent = node->parent(); parent; parent = parent->parent())
    parent->setExpanded(true);
  setCurrentItem(node);
}

int TExpressionTreeView::BlockIndexAt(const QPoint& APos) const {
  const QTreeWidgetItem* node = itemAt(APos);
  // Empty space below the nodes gives -1, which the drop code takes as "no block".
  return node ? node->data(0, BlockRole).toInt() : -1;
}

// Null without a link, without blocks or without a selection, so a null test here is all the
// callers need before acting on the selection.
TTermBlock* TExpressionTreeView::SelectedBlock() const {
  const TEquationLink* link = Agent();
  const TTermBlockList* blocks = link ? link->TermBlocks() : nullptr;
  const int index = SelectedBlockIndex();
  return blocks && index >= 1 ? blocks->GetTermBlock(index) : nullptr;
}

// Decides by the dragged record and by the function type of the block under the pointer.
// dragMoveEvent, dropEvent and Drop all ask here, so a new function type needs its rule in one
// place only.
bool TExpressionTreeView::CanDrop(const TDragObjectMimeData* AData, int ABlockIndex) const {
  const TRecord* record = TGUIFormEquationLink::DraggedRecord(AData);
  const bool item = TGUIFormEquationLink::IsDataItemRecord(record);
  const bool link = TGUIFormEquationLink::IsEquationLinkRecord(record);
  if (!item && !link) return false;
  const TEquationLink* agent = Agent();
  const TTermBlockList* blocks = agent ? agent->TermBlocks() : nullptr;
  const TTermBlock* block =
      blocks && ABlockIndex >= 1 ? blocks->GetTermBlock(ABlockIndex) : nullptr;
  // Away from any block a data item may land and becomes a new term; an equation link has no
  // meaning there.
  if (!block) return item;
  switch (block->FunctionType()) {
  // These two take a single argument, so a second item is refused once there is a sub-block.
  // PreparePopupMenu applies the same rule to "Add Argument".
  case FunctionTypePower:
  case FunctionTypeMovAv:
    return item && !block->HasSubBlocks();
  case FunctionTypeTrend:
    return false;
  // This type refers to another equation, so it takes an equation link and refuses data items.
  case FunctionTypeResid:
    return link;
  default:
    return item;
  }
}

// Has three outcomes: without a block the record's ID goes out with msgAddSlotBlock, an item or
// residual block gets the ID in its own Item slot, and the other function types send
// msgConfigureTerm with the block's index and the ID.
void TExpressionTreeView::Drop(const TDragObjectMimeData* AData, int ABlockIndex) {
  if (!CanDrop(AData, ABlockIndex) || !FAgentGUI) return;
  const QString id = RecordID(TGUIFormEquationLink::DraggedRecord(AData));
  const TEquationLink* agent = Agent();
  const TTermBlockList* blocks = agent ? agent->TermBlocks() : nullptr;
  const TTermBlock* block =
      blocks && ABlockIndex >= 1 ? blocks->GetTermBlock(ABlockIndex) : nullptr;
  if (!block) {
    // The -1 names no block to insert at.
    Send(msgAddSlotBlock, -1, 0, id);
  } else if (block->FunctionType() == FunctionTypeItem ||
             block->FunctionType() == FunctionTypeResid) {
    // Replaces what the block refers to and leaves its lag, difference and other slots as they
    // are.
    FAgentGUI->SetBlockSlot(ABlockIndex, TermSlot::Item, id);
  } else {
    Send(msgConfigureTerm, ABlockIndex, 0, id);
  }
}

void TExpressionTreeView::Send(qint32 AMessageID, qint32 AOption1, qint32 AOption2,
                               const QString& AText1) {
  if (FAgentGUI) FAgentGUI->SendToLink(AMessageID, AOption1, AOption2, AText1);
}

void TExpressionTreeView::SetSelectedSlot(const QString& ASlotName, const QString& AValue) {
  // Does nothing without a selected block, so the menu handlers can call it unguarded.
  if (FAgentGUI && SelectedBlock())
    FAgentGUI->SetBlockSlot(SelectedBlockIndex(), ASlotName, AValue);
}

void TExpressionTreeView::ToggleSelectedSlot(const QString& ASlotName) {
  // The new value comes from the slot and not from the action's tick, which Qt has already flipped
  // when triggered arrives.
  const TSlot* slot = FAgentGUI ? FAgentGUI->BlockSlot(SelectedBlockIndex(), ASlotName) : nullptr;
  if (slot) SetSelectedSlot(ASlotName, TSlot::BoolToValue(!slot->VBoolean()));
}

// Finds an action by its object name. PreparePopupMenu uses the answer without a null test, so a
// name it asks for must be one that BuildPopupMenu gives.
QAction* TExpressionTreeView::MenuItem(const char* AName) const {
  // Submenus and their actions are the menu's descendants.
  for (QAction* action : FPopupMenu->findChildren<QAction*>())
    if (action->objectName() == QLatin1String(AName)) return action;
  return nullptr;
}

// Runs once, in the constructor. The entries stay the same afterwards; what depends on the
// selection is set in PreparePopupMenu or read when an action is triggered.
void TExpressionTreeView::BuildPopupMenu() {
  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName(QStringLiteral("PopupMenuTreeExpression"));
  const auto submenu = [this](const char* AName, const QString& ACaption) {
    QMenu* menu = FPopupMenu->addMenu(ACaption);
    menu->setObjectName(QLatin1String(AName));
    // The submenu's own action gets the name too, because MenuItem searches actions and a whole
    // submenu is disabled through that action.
    menu->menuAction()->setObjectName(QLatin1String(AName));
    return menu;
  };
  const auto item = [this](QMenu* AMenu, const char* AName, const QString& ACaption) {
    QAction* action = AMenu->addAction(ACaption);
    action->setObjectName(QLatin1String(AName));
    return action;
  };
  // Adds the choices 0 to ACount, both included: a maximum of 3 gives four entries. With a group
  // the entries can be ticked and exclude each other; without one they are plain commands.
  const auto radios = [&](QMenu* AMenu, QActionGroup* AGroup, int ACount, const QString& APrefix,
                          auto AOnChoice) {
    for (int i = 0; i <= ACount; ++i) {
      QAction* action = AMenu->addAction(APrefix + QString::number(i));
      // The number is what PreparePopupMenu compares with the block's value to set the tick.
      action->setData(i);
      if (AGroup) {
        action->setCheckable(true);
        AGroup->addAction(action);
      }
      // The handler and the number are captured by value, since the connection outlives this
      // function.
      connect(action, &QAction::triggered, this, [AOnChoice, i] { AOnChoice(i); });
    }
  };

  FMIFunction = submenu("MITreeExpression_Function", QStringLiteral("Function"));
  FFunctionGroup = new QActionGroup(FMIFunction);
  if (const TRecordList* types = FunctionTypes())
    for (qsizetype i = 0; i < types->Count(); ++i) {
      const TRecord* record = types->Records(i);
      if (!record) continue;
      QAction* action = FMIFunction->addAction(record->Caption());
      action->setCheckable(true);
      // Held as a number for the comparison with FunctionType(); the slot gets the ID as text.
      action->setData(record->ID().toInt());
      FFunctionGroup->addAction(action);
      // A copy of the ID, so the handler does not depend on the record staying in place.
      const QString id = record->ID();
      connect(action, &QAction::triggered, this,
              [this, id] { SetSelectedSlot(TermSlot::FunctionType, id); });
    }
  FMILag = submenu("MITreeExpression_Lag", QStringLiteral("Lag"));
  FLagGroup = new QActionGroup(FMILag);
  radios(FMILag, FLagGroup, MaxLag, QString(),
         [this](int ALag) { SetSelectedSlot(TermSlot::Lag, QString::number(ALag)); });
  QAction* logarithm = item(FPopupMenu, "MITreeExpression_Logarithm", QStringLiteral("Logarithm"));
  logarithm->setCheckable(true);
  connect(logarithm, &QAction::triggered, this,
          [this] { ToggleSelectedSlot(TermSlot::Logarithm); });
  FMIDifference = submenu("MITreeExpression_Diff", QStringLiteral("Difference"));
  FDifferenceGroup = new QActionGroup(FMIDifference);
  radios(FMIDifference, FDifferenceGroup, MaxDifference, QString(), [this](int ADifference) {
    SetSelectedSlot(TermSlot::Difference, QString::number(ADifference));
  });
  QAction* restricted =
      item(FPopupMenu, "MITreeExpression_Restricted", QStringLiteral("Restricted"));
  restricted->setCheckable(true);
  connect(restricted, &QAction::triggered, this,
          [this] { ToggleSelectedSlot(TermSlot::Restricted); });
  QAction* inverse = item(FPopupMenu, "MITreeExpression_Inverse", QStringLiteral("Inverse"));
  inverse->setCheckable(true);
  connect(inverse, &QAction::triggered, this, [this] { ToggleSelectedSlot(TermSlot::Inv); });
  FPopupMenu->addSeparator();

  QAction* constant =
      item(FPopupMenu, "MITreeExpression_AddConstant", QStringLiteral("Add Constant"));
  connect(constant, &QAction::triggered, this, [this] {
    const int selected = SelectedBlockIndex();
    // With a selection the message names that block, without one it carries -1; PreparePopupMenu
    // words the entry as "Insert" or "Add" to match.
    Send(msgEquationTermAdd, selected >= 1 ? selected : -1);
  });
  FMIAddEndogenousRegressor = submenu("MITreeExpression_AddEndogenousRegressor",
                                      QStringLiteral("Add Endogenous Regressor"));
  radios(FMIAddEndogenousRegressor, nullptr, MaxLag, QStringLiteral("Lag "),
         [this](int ALag) { Send(msgAddEndogenousRegressor, ALag); });
  QAction* addExpression =
      item(FPopupMenu, "MITreeExpression_AddExpression", QStringLiteral("Add Expression"));
  // Sends -1 even when a block is selected. That is the difference to "Insert Expression" below,
  // which passes the selected index.
  connect(addExpression, &QAction::triggered, this, [this] { Send(msgAddSlotBlock, -1); });
  QAction* insertExpression =
      item(FPopupMenu, "MITreeExpression_InsertExpression", QStringLiteral("Insert Expression"));
  connect(insertExpression, &QAction::triggered, this, [this] {
    const int selected = SelectedBlockIndex();
    Send(msgAddSlotBlock, selected >= 1 ? selected : -1);
  });
  FMIDuplicate = submenu("MITreeExpression_DuplicateLagged", QStringLiteral("Duplicate"));
  radios(FMIDuplicate, nullptr, MaxLag, QStringLiteral("Lag "), [this](int ALag) {
    // The block's index and the lag travel as the two options. Without a selection there is
    // nothing to duplicate.
    if (SelectedBlock()) Send(msgEquationTermEdit, SelectedBlockIndex(), ALag);
  });
  FMIAddFunction = submenu("MITreeExpression_AddFunction", QStringLiteral("Add/Insert Function"));
  if (const TRecordList* types = FunctionTypes())
    for (qsizetype i = 0; i < types->Count(); ++i) {
      const TRecord* record = types->Records(i);
      // A plain item is no function and is left out here, although the "Function" submenu above
      // does list it, so that a block can be turned back into one.
      if (!record || record->ID().toInt() == FunctionTypeItem) continue;
      QAction* action = FMIAddFunction->addAction(record->Caption());
      const int type = record->ID().toInt();
      connect(action, &QAction::triggered, this, [this, type] {
        // Read at the click, as the selection at the time the menu was built says nothing.
        const int selected = SelectedBlockIndex();
        Send(msgEquationTermAddFunction, selected >= 1 ? selected : -1, type);
      });
    }
  QAction* argument =
      item(FPopupMenu, "MITreeExpression_AddArgument", QStringLiteral("Add Argument"));
  connect(argument, &QAction::triggered, this, [this] {
    if (SelectedBlock()) Send(msgConfigureTerm, SelectedBlockIndex());
  });
  // The states are worked out anew each time the menu opens, so edits need not keep it up to date.
  connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { PreparePopupMenu(); });
}

// Brings captions, enabled states and ticks in line with the selected block. Without a selection
// the block commands are disabled and all ticks are cleared, while the entries that add something
// stay usable.
void TExpressionTreeView::PreparePopupMenu() {
  const TTermBlock* block = SelectedBlock();
  const bool selected = block != nullptr;
  MenuItem("MITreeExpression_AddConstant")
      ->setText(selected ? QStringLiteral("Insert Constant") : QStringLiteral("Add Constant"));
  // The fallback for no selection has no effect on the ticks, because they also require a selected
  // block.
  const int type = block ? block->FunctionType() : FunctionTypeItem;
  // An item or a trend takes no argument, and the two single-argument types take none once they
  // have a sub-block.
  const bool argument =
      selected && type != FunctionTypeItem && type != FunctionTypeTrend &&
      !((type == FunctionTypePower || type == FunctionTypeMovAv) && block->HasSubBlocks());
  MenuItem("MITreeExpression_AddArgument")->setEnabled(argument);
  for (const char* name :
       {"MITreeExpression_DuplicateLagged", "MITreeExpression_Lag", "MITreeExpression_Diff",
        "MITreeExpression_Function", "MITreeExpression_Logarithm", "MITreeExpression_Restricted",
        "MITreeExpression_Inverse"})
    MenuItem(name)->setEnabled(selected);
  // setChecked() emits toggled but not triggered, so setting the ticks does not run the handlers
  // that write slots.
  const auto tick = [](QActionGroup* AGroup, int AValue, bool AAny) {
    for (QAction* action : AGroup->actions())
      action->setChecked(AAny && action->data().toInt() == AValue);
  };
  tick(FFunctionGroup, type, selected);
  tick(FLagGroup, block ? block->Lag() : 0, selected);
  tick(FDifferenceGroup, block ? block->Difference() : 0, selected);
  MenuItem("MITreeExpression_Logarithm")->setChecked(block && block->Logarithm());
  MenuItem("MITreeExpression_Restricted")->setChecked(block && block->Restricted());
  MenuItem("MITreeExpression_Inverse")->setChecked(block && block->Inv());
}

void TExpressionTreeView::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() == Qt::Key_Delete) {
    // Taken before clearSelection(), after which the answer would be -1.
    const int index = SelectedBlockIndex();
    if (index >= 1) {
      // The node goes with the block; nothing may stay selected that the rebuild removes.
      clearSelection();
      Send(msgDeleteSlotBlock, index);
    }
    // Delete ends here even with nothing selected, and the base class does not get to see it.
    AEvent->accept();
    return;
  }
  QTreeWidget::keyPressEvent(AEvent);
}

void TExpressionTreeView::mousePressEvent(QMouseEvent* AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  // Done for whichever button was pressed, so a context menu opened with the right button works on
  // the node under the pointer.
  if (QTreeWidgetItem* node = itemAt(pos)) setCurrentItem(node);
  QTreeWidget::mousePressEvent(AEvent);
  // A left click also opens the block's group in the slot editor. The index is looked up from the
  // position and may be -1 over empty space.
  if (AEvent->button() == Qt::LeftButton && FAgentGUI)
    if (const int index = BlockIndexAt(pos); index >= 1) FAgentGUI->ExpandBlock(index);
}

void TExpressionTreeView::mouseMoveEvent(QMouseEvent* AEvent) {
  QTreeWidgetItem* node = itemAt(AEvent->position().toPoint());
  // The hint is worked out only when the pointer reaches another node, not on every move. The
  // stored pointer is compared and not followed.
  if (node != FLastHintNode) {
    FLastHintNode = node;
    const TEquationLink* link = Agent();
    const TTermBlockList* blocks = link ? link->TermBlocks() : nullptr;
    const TTermBlock* block =
        node && blocks ? blocks->GetTermBlock(node->data(0, BlockRole).toInt()) : nullptr;
    const QString hint = block ? block->Hint() : QString();
    setToolTip(hint);
    // Moving to empty space gives an empty hint and takes down the one still showing.
    if (hint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(AEvent->globalPosition().toPoint(), hint, this);
  }
  QTreeWidget::mouseMoveEvent(AEvent);
}

void TExpressionTreeView::contextMenuEvent(QContextMenuEvent* AEvent) {
  // popup() returns at once, unlike exec(); the choice comes back through the actions'
  // connections.
  FPopupMenu->popup(AEvent->globalPos());
}

void TExpressionTreeView::dragEnterEvent(QDragEnterEvent* AEvent) {
  // Whether it may land depends on the node it is over; the moves decide.
  if (DragData(AEvent->mimeData()))
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TExpressionTreeView::dragMoveEvent(QDragMoveEvent* AEvent) {
  const TDragObjectMimeData* data = DragData(AEvent->mimeData());
  // Asked again at each move, as the answer changes from node to node. Over empty space the index
  // is -1 and only a data item is accepted.
  if (data && CanDrop(data, BlockIndexAt(AEvent->position().toPoint())))
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TExpressionTreeView::dropEvent(QDropEvent* AEvent) {
  const TDragObjectMimeData* data = DragData(AEvent->mimeData());
  const int index = BlockIndexAt(AEvent->position().toPoint());
  // The decision is made again for the final position and does not rely on the last move event.
  if (!data || !CanDrop(data, index)) {
    AEvent->ignore();
    return;
  }
  AEvent->acceptProposedAction();
  Drop(data, index);
}

// ---- TGUIFormEquationLink ----

TGUIFormEquationLink::TGUIFormEquationLink(TAgent* AAgent) : TGUIFormLinkAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormEquationLink"));
  BuildEditor();

  FPageChart = new QWidget(PageControlPages());
  FPageChart->setObjectName(QStringLiteral("PageChart"));
  Tight<QVBoxLayout>(FPageChart);
  FPanelChart = EditorPanel(FPageChart, "PanelChart");
  FPageChart->layout()->addWidget(FPanelChart);
  // A grid, so that the label and the chart can share cell 0, 0; RebuildChart shows one of them at
  // a time.
  Tight<QGridLayout>(FPanelChart);
  FLabelChart = new QLabel(QStringLiteral("No visible series"), FPanelChart);
  FLabelChart->setObjectName(QStringLiteral("LabelPanelChart"));
  FLabelChart->setAlignment(Qt::AlignCenter);
  static_cast<QGridLayout*>(FPanelChart->layout())->addWidget(FLabelChart, 0, 0);
  // Placed directly behind the design page, wherever that page stands.
  InsertPage(PageIndexOf(PageDesign()) + 1, FPageChart, QStringLiteral("Chart"));

  // The code editor shares the header's display in its custom state.
  RadioButtonDisplayCustom()->setText(QStringLiteral("Code"));
  QWidget* displayBody = ToolButtonDisplayRefresh()->parentWidget();
  FToolButtonParse = new QToolButton(displayBody);
  FToolButtonParse->setObjectName(QStringLiteral("ToolButtonDisplayParse"));
  FToolButtonParse->setText(QStringLiteral("Parse"));
  FToolButtonParse->setToolTip(QStringLiteral("Parse the code into the equation"));
  // Hidden until ShowDisplayButtons finds the display in its code state.
  FToolButtonParse->hide();
  displayBody->layout()->addWidget(FToolButtonParse);
  // Under the two switches there is room for one row of buttons, side by side, captions only.
  if (auto* row = qobject_cast<QBoxLayout*>(displayBody->layout())) {
    row->setDirection(QBoxLayout::LeftToRight);
    row->addStretch(1);
  }
  for (QToolButton* button :
       {ToolButtonDisplayClear(), ToolButtonDisplayRefresh(), FToolButtonParse})
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(FToolButtonParse, &QToolButton::clicked, this, [this] { Parse(); });

  PopupMenuOptions()->addSeparator();
  FMIOptionsShowItems = PopupMenuOptions()->addAction(QStringLiteral("Show Available Items"));
  FMIOptionsShowItems->setObjectName(QStringLiteral("MIOptionsShowItems"));
  FMIOptionsShowItems->setCheckable(true);
  connect(FMIOptionsShowItems, &QAction::triggered, this, [this] { ShowAvailableItems(); });
  resize(1000, 700);
}

TGUIFormEquationLink::~TGUIFormEquationLink() {
  // Both live in their panels; they go before the window's own parts.
  delete FItemsFilterControl;
  // The filter control was built on this tree's filtered records, so the tree goes after it.
  delete FItemsTree;
}

QObject* TGUIFormEquationLink::MakeWindow(TAgent* AAgent) {
  // Answers null for an agent that is not an equation link, so no window is made for it.
  if (!dynamic_cast<TEquationLink*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormEquationLink>(AAgent);
}

// Null when the form's agent is missing or of another class; the callers test for that and then
// show an empty equation.
TEquationLink* TGUIFormEquationLink::EquationLink() const {
  return dynamic_cast<TEquationLink*>(Agent());
}

void TGUIFormEquationLink::BuildEditor() {
  // takeAt() hands the stretch over to the caller, hence the delete. The cast relies on the design
  // page having a QVBoxLayout.
  auto* design = static_cast<QVBoxLayout*>(PageDesign()->layout());
  // The editor takes the room the page's trailing stretch held.
  if (QLayoutItem* stretch = design->takeAt(design->count() - 1)) delete stretch;
  FPanelEditor = EditorPanel(PageDesign(), "PanelEditor");
  design->addWidget(FPanelEditor, 1);
  Tight<QVBoxLayout>(FPanelEditor);
  FSplitterEditor = new QSplitter(Qt::Vertical, FPanelEditor);
  FSplitterEditor->setObjectName(QStringLiteral("SplitterEditor"));
  FSplitterEditor->setChildrenCollapsible(false);
  FPanelEditor->layout()->addWidget(FSplitterEditor);

  FPanelEditorEquation = EditorPanel(FSplitterEditor, "PanelEditorEquation");
  auto* equation = Tight<QVBoxLayout>(FPanelEditorEquation);
  FEditEditorRegressand = new QLineEdit(FPanelEditorEquation);
  FEditEditorRegressand->setObjectName(QStringLiteral("EditEditorRegressand"));
  // The text is a display of the block's caption. The regressand itself changes through a drop on
  // this box or through its slots.
  FEditEditorRegressand->setReadOnly(true);
  FEditEditorRegressand->setText(QStringLiteral("Regressand"));
  FEditEditorRegressand->setToolTip(QStringLiteral("Dependend Variable (left-hand side)"));
  FEditEditorRegressand->setAcceptDrops(true);
  // Clicks and drops on the box are handled in eventFilter, which spares a subclass of the line
  // edit.
  FEditEditorRegressand->installEventFilter(this);
  equation->addWidget(FEditEditorRegressand);

  FPanelEditorRegressors = new QSplitter(Qt::Horizontal, FPanelEditorEquation);
  FPanelEditorRegressors->setObjectName(QStringLiteral("PanelEditorRegressors"));
  FPanelEditorRegressors->setChildrenCollapsible(false);
  equation->addWidget(FPanelEditorRegressors, 1);
  FPanelEditorRegressorsSR = EditorPanel(FPanelEditorRegressors, "PanelEditorRegressorsSR");
  auto* shortRun = Tight<QVBoxLayout>(FPanelEditorRegressorsSR);
  shortRun->addWidget(PanelCaption(FPanelEditorRegressorsSR, "LabelEditorRegressorsSR",
                                   QStringLiteral(" Regressors")));
  FExpressionTree = new TExpressionTreeView(this, FPanelEditorRegressorsSR);
  shortRun->addWidget(FExpressionTree, 1);
  FPanelEditorRegressorsLR = EditorPanel(FPanelEditorRegressors, "PanelEditorRegressorsLR");
  auto* longRun = Tight<QVBoxLayout>(FPanelEditorRegressorsLR);
  longRun->addWidget(PanelCaption(FPanelEditorRegressorsLR, "LabelEditorRegressorsLR",
                                  QStringLiteral(" Long-run Equations")));
  FLongRunList = new QListWidget(FPanelEditorRegressorsLR);
  FLongRunList->setObjectName(QStringLiteral("ListEditorLongRun"));
  longRun->addWidget(FLongRunList, 1);
  // Fixes the order of the two panels; the stretch factors and sizes below go by position.
  FPanelEditorRegressors->addWidget(FPanelEditorRegressorsSR);
  FPanelEditorRegressors->addWidget(FPanelEditorRegressorsLR);
  // Half and half.
  FPanelEditorRegressors->setStretchFactor(0, 1);
  FPanelEditorRegressors->setStretchFactor(1, 1);
  // The splitter shares out its real width in proportion to these numbers, so they work as weights
  // and not as pixels.
  FPanelEditorRegressors->setSizes({1, 1});
  // Stays hidden until EditorChanged finds the error-correction slot on.
  FPanelEditorRegressorsLR->hide();

  FPanelEditorItems = EditorPanel(FSplitterEditor, "PanelEditorItems");
  auto* items = Tight<QVBoxLayout>(FPanelEditorItems);
  FGridPanelEditorFilter = EditorPanel(FPanelEditorItems, "GridPanelEditorFilter");
  Tight<QVBoxLayout>(FGridPanelEditorFilter);
  items->addWidget(FGridPanelEditorFilter);
  auto* itemsList = EditorPanel(FPanelEditorItems, "PanelEditorItemsList");
  Tight<QVBoxLayout>(itemsList);
  items->addWidget(itemsList, 1);
  FSplitterEditor->addWidget(FPanelEditorEquation);
  FSplitterEditor->addWidget(FPanelEditorItems);
  FSplitterEditor->setStretchFactor(0, 1);
  FSplitterEditor->setStretchFactor(1, 1);
  FSplitterEditor->setSizes({1, 1});
  // Stays hidden until UpdateContent finds the ShowItems slot on.
  FPanelEditorItems->hide();
  // Comes last because it looks up the list panel by its object name and uses the filter panel,
  // both made above.
  CreateItemsTree();
}

void TGUIFormEquationLink::CreateItemsTree() {
  // The name must match the one given in BuildEditor; the result is used without a null test.
  auto* list = FPanelEditorItems->findChild<QFrame*>(QStringLiteral("PanelEditorItemsList"));
  FItemsTree = MakeObjectTree<TRecordTree>(this, list);
  FItemsTree->setObjectName(QStringLiteral("PanelEditorItemsTree"));
  list->layout()->addWidget(FItemsTree);
  FItemsFilterControl = new TFilterControl(FGridPanelEditorFilter, FItemsTree->FilteredRecords());
  // Connected before the source is set, so that the filter run this triggers already has its
  // control.
  FItemsTree->SetFilterControl(FItemsFilterControl);
  // Setting the source runs the filter once.
  FItemsTree->SetSourceRecords(MetadataRecords(QStringLiteral("DataItem")));
}

// -- drag objects --

TRecord* TGUIFormEquationLink::DraggedRecord(const TDragObjectMimeData* AData) {
  if (!AData) return nullptr;
  // A record carried directly wins over an agent carried along with it.
  if (AData->DragRecord) return AData->DragRecord;
  // A missing agent fails both casts below and ends in null as well.
  const TAgent* agent = AgentOf(AData->DragAgent);
  // Only data items and equation links hand over their definitions.
  if (!dynamic_cast<const TDataItem*>(agent) && !dynamic_cast<const TEquationLink*>(agent))
    return nullptr;
  return agent->Definition();
}

bool TGUIFormEquationLink::IsDataItemRecord(const TRecord* ARecord) {
  return ARecord && ARecord->TableName() == QLatin1String("DataItem");
}

bool TGUIFormEquationLink::IsEquationLinkRecord(const TRecord* ARecord) {
  // The DataLink table alone does not settle it; only records with ClassID 1 count as equation
  // links.
  return ARecord && ARecord->TableName() == QLatin1String("DataLink") &&
         ARecord->IntValuesByName(QStringLiteral("ClassID")) == 1;
}

bool TGUIFormEquationLink::CanDropRegressand(const TDragObjectMimeData* AData) const {
  return IsDataItemRecord(DraggedRecord(AData));
}

void TGUIFormEquationLink::DropRegressand(const TDragObjectMimeData* AData) {
  // Block 0 is the left-hand side. CanDropRegressand is false for a null record, so the ID can be
  // read here.
  if (CanDropRegressand(AData)) SetBlockSlot(0, TermSlot::Item, DraggedRecord(AData)->ID());
}

// -- slots of the blocks --

int TGUIFormEquationLink::BlockIndexOfSlot(const TSlot* ASlot) const {
  const TEquationLink* link = EquationLink();
  const TTermBlockList* blocks = link ? link->TermBlocks() : nullptr;
  // A slot that belongs to no block, such as one of the header, gives -1.
  if (!ASlot || !ASlot->Block() || !blocks) return -1;
  // Compares addresses as ISlotBlock pointers, the type the slot holds, because a base part may
  // lie at another address than the whole block.
  for (int i = 0; i < blocks->Count(); ++i)
    if (static_cast<const ISlotBlock*>(blocks->GetTermBlock(i)) == ASlot->Block()) return i;
  return -1;
}

// Finds a block's slot by two tests, the base name and the index of the block it belongs to. Slots
// of different blocks share base names, so the name alone would hit the first block that has it.
TSlot* TGUIFormEquationLink::BlockSlot(int ABlockIndex, const QString& ASlotName) const {
  const TSlotList* copy = Slots();
  // A negative index must be kept out: BlockIndexOfSlot answers -1 for slots without a block, and
  // those would match it.
  for (int i = 0; copy && ABlockIndex >= 0 && i < copy->Count(); ++i)
    if (TSlot* slot = copy->GetSlot(i);
        slot && slot->NameBase() == ASlotName && BlockIndexOfSlot(slot) == ABlockIndex)
      return slot;
  return nullptr;
}

void TGUIFormEquationLink::SetBlockSlot(int ABlockIndex, const QString& ASlotName,
                                        const QString& AValue) {
  // An equal value is not written, so choosing the lag that is already ticked does not count as a
  // change.
  if (TSlot* slot = BlockSlot(ABlockIndex, ASlotName); slot && slot->Value() != AValue)
    slot->SetValue(AValue);
}

void TGUIFormEquationLink::ExpandBlock(int ABlockIndex) {
  // The caption slot stands for the block's group in the slot editor.
  TSlot* slot = BlockSlot(ABlockIndex, TermSlot::BlockCaption);
  if (slot && SlotListEditor()) SlotListEditor()->ExpandSlotGroup(slot);
}

bool TGUIFormEquationLink::SlotOn(const QString& ASlotName) const {
  // A missing slot counts as off, which lets the views ask before the slots are there.
  const TSlot* slot = Slots() ? Slots()->GetSlotByName(ASlotName) : nullptr;
  return slot && slot->VBoolean();
}

// -- commands --

void TGUIFormEquationLink::SendToLink(qint32 AMessageID, qint32 AOption1, qint32 AOption2,
                                      const QString& AText1) {
  SendToAgent(AMessageID, AOption1, AOption2, nullptr, AText1);
}

void TGUIFormEquationLink::Parse() {
  // Line breaks serve only the reader of the code and are removed without a space in their place:
  // "a+" and "b" on two lines become a+b.
  QString text = RichEditInfo()->toPlainText();
  for (const QChar separator :
       {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    text.remove(separator);
  SendToAgent(msgEquationCommand, 0, 0, nullptr, text);
}

// Flips the slot first and then lets UpdateContent show or hide the panel by it, so the slot
// remains the one place that holds the state.
void TGUIFormEquationLink::ShowAvailableItems() {
  TSlot* slot = Slots() ? Slots()->GetSlotByName(ES::ShowItems) : nullptr;
  if (!slot) return;
  slot->SetValue(TSlot::BoolToValue(!slot->VBoolean()));
  UpdateContent();
  if (FItemsFilterControl) FItemsFilterControl->RunFilter();
  // Takes the tick from the slot, as the click has already flipped the action by itself.
  FMIOptionsShowItems->setChecked(slot->VBoolean());
}

// -- content --

void TGUIFormEquationLink::UpdateContent() {
  TGUIFormLinkAgent::UpdateContent();
  const bool items = SlotOn(ES::ShowItems);
  // isHidden() tells whether the panel itself was hidden, even while the window is not on screen;
  // isVisible() would be false then and make the comparison wrong.
  if (items != !FPanelEditorItems->isHidden()) {
    FPanelEditorItems->setVisible(items);
    // The items take half the editor's height.
    const int height = std::max(2, FSplitterEditor->height());
    // The second size takes the odd pixel: a height of 501 gives 250 and 251. The minimum of 2
    // keeps both sizes above zero.
    if (items) FSplitterEditor->setSizes({height / 2, height - height / 2});
  }
  // Handle 1 is the bar between the equation and the items; a splitter's handle 0 is hidden in any
  // case.
  if (QSplitterHandle* handle = FSplitterEditor->handle(1)) handle->setVisible(items);
  RebuildLongRunList();
}

// Lists the other equation links that are marked long-run and have the same left-hand item as this
// one.
void TGUIFormEquationLink::RebuildLongRunList() {
  FLongRunList->clear();
  const TEquationLink* link = EquationLink();
  const TTermBlockList* blocks = link ? link->TermBlocks() : nullptr;
  const TTermBlock* lhs = blocks ? blocks->LHSBlock() : nullptr;
  const TDataLinkManager* manager = TDataLinkManager::Instance();
  // Without a left-hand item there is nothing to match; two equations with empty IDs would
  // otherwise count as equal.
  if (!lhs || lhs->ItemID().isEmpty() || !manager) return;
  const TAgentList* links = manager->Agents();
  for (int i = 0; links && i < links->Count(); ++i) {
    const auto* other = dynamic_cast<const TEquationLink*>(links->GetAgent(i));
    // Leaves out this link itself. A null from here on ends in a null otherLHS, so the test below
    // also covers a failed cast.
    const TTermBlockList* otherBlocks = other && other != link ? other->TermBlocks() : nullptr;
    const TTermBlock* otherLHS = otherBlocks ? otherBlocks->LHSBlock() : nullptr;
    if (!otherLHS || !other->LongRun() || otherLHS->ItemID() != lhs->ItemID()) continue;
    auto* entry = new QListWidgetItem(other->Caption(), FLongRunList);
    // The entry carries the link's identity, as captions may repeat.
    entry->setData(Qt::UserRole, other->AgentIdentity());
  }
}

// Brings the editor's parts in line with the link after a change of its slots: the code display,
// the tree, the long-run panel and the regressand box.
void TGUIFormEquationLink::EditorChanged() {
  // State 1 is the code display. In the other states the notices stay untouched.
  if (DisplayControl()->State() == 1) DisplayControl()->Build();
  FExpressionTree->Build();
  const bool longRun = SlotOn(ES::ErrorCorrection);
  if (longRun != !FPanelEditorRegressorsLR->isHidden()) {
    FPanelEditorRegressorsLR->setVisible(longRun);
    // The long-run panel takes half the regressors' width.
    const int width = std::max(2, FPanelEditorRegressors->width());
    // Sizes are set only when the panel has just been opened, so a division the user has dragged
    // survives later edits.
    if (longRun) FPanelEditorRegressors->setSizes({width / 2, width - width / 2});
  }
  const TEquationLink* link = EquationLink();
  const TTermBlockList* blocks = link ? link->TermBlocks() : nullptr;
  const TTermBlock* lhs = blocks ? blocks->LHSBlock() : nullptr;
  // Without an item the box shows its placeholder word, the same one BuildEditor sets.
  FEditEditorRegressand->setText(lhs && !lhs->ItemID().isEmpty() ? lhs->Caption()
                                                                 : QStringLiteral("Regressand"));
}

void TGUIFormEquationLink::SlotsRefreshed() {
  TGUIFormLinkAgent::SlotsRefreshed();
  EditorChanged();
  RebuildChart();
}

void TGUIFormEquationLink::SlotsReloaded() {
  TGUIFormLinkAgent::SlotsReloaded();
  EditorChanged();
  RebuildChart();
}

void TGUIFormEquationLink::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormLinkAgent::DoSlotValueChangedLogic(ASlot);
  // A single changed slot does not rebuild the chart; that is left to SlotsRefreshed and
  // SlotsReloaded.
  EditorChanged();
}

void TGUIFormEquationLink::SlotSelected(TSlot* ASlot) {
  TGUIFormLinkAgent::SlotSelected(ASlot);
  // Selecting a slot moves the tree to its block. Block 0 has no node, and for a slot without a
  // block the tree keeps its selection.
  if (const int block = BlockIndexOfSlot(ASlot); block >= 1) FExpressionTree->SelectBlock(block);
}

// -- pages --

QWidget* TGUIFormEquationLink::GetPageToolbar(QWidget* APage) const {
  if (APage && APage == PageDesign()) return ToolbarPageSlotBlocks();
  return TGUIFormLinkAgent::GetPageToolbar(APage);
}

void TGUIFormEquationLink::ConfigurePageToolbar(QWidget* AToolbarPage) {
  TGUIFormLinkAgent::ConfigurePageToolbar(AToolbarPage);
  if (!AToolbarPage || AToolbarPage != ToolbarPageSlotBlocks()) return;
  // Block 0 is the left-hand side: it is neither inserted before nor deleted.
  const bool rightHand = BlockIndexOfSlot(GetActiveSlot()) > 0;
  ToolButtonBlockInsert()->setEnabled(rightHand);
  ToolButtonBlockDelete()->setEnabled(rightHand);
  const TEquationLink* link = EquationLink();
  // One block is enough, even if it is the left-hand side.
  ToolButtonBlockDeleteAll()->setEnabled(link && link->TermBlocks() &&
                                         link->TermBlocks()->Count() > 0);
}

void TGUIFormEquationLink::ConfigureRunMenu() {
  TGUIFormLinkAgent::ConfigureRunMenu();
  MIRunAggregate()->setVisible(true);
  MIRunDisaggregate()->setVisible(true);
}

void TGUIFormEquationLink::ConfigureOptionsMenu() {
  TGUIFormLinkAgent::ConfigureOptionsMenu();
  if (FMIOptionsShowItems) FMIOptionsShowItems->setChecked(SlotOn(ES::ShowItems));
}

void TGUIFormEquationLink::ConfigureRefreshButton() {
  TGUIFormLinkAgent::ConfigureRefreshButton();
  // Refresh is offered on the chart page alone, so ActivePageChanged has to ask again at each
  // change of page.
  SetButtonVisible(hbRefresh, FPageChart && GetActivePage() == FPageChart);
}

void TGUIFormEquationLink::ActivePageChanged() {
  TGUIFormLinkAgent::ActivePageChanged();
  ConfigureRefreshButton();
}

// The base class can rule a slot out first; after that the section and the slot's base name
// decide, by page. Design and chart page show the same blocks with different slots: what shapes
// the drawing belongs to the chart page, what shapes the term to the design page.
bool TGUIFormEquationLink::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot || !TGUIFormLinkAgent::IsVisibleSlot(ASlot)) return false;
  const QString name = ASlot->NameBase();
  const QString section = ASlot->Section();
  const QWidget* page = GetActivePage();
  if (page == PageDesign()) {
    static const QStringList sections{
        QStringLiteral("Header Passport"), QStringLiteral("Header References"),
        QStringLiteral("Header Configure"), ES::Regressand, ES::Regressors};
    static const QStringList hidden{TermSlot::ChartCSAType, TermSlot::ChartSeriesType,
                                    TermSlot::ChartDisplayType, TermSlot::ChartLeftAxis};
    return sections.contains(section) && !hidden.contains(name);
  }
  if (page == FPageChart) {
    static const QStringList sections{QStringLiteral("Header Chart View"), ES::Regressand,
                                      ES::Regressors};
    static const QStringList hidden{
        TermSlot::ParsedCode, TermSlot::Inv,        TermSlot::Coefficient, TermSlot::Restricted,
        TermSlot::Logarithm,  TermSlot::Difference, TermSlot::DisplayType, TermSlot::SeriesType};
    // The names are hidden only for slots of a block; a slot of the chart header with the same
    // base name stays visible.
    return sections.contains(section) && !(BlockIndexOfSlot(ASlot) >= 0 && hidden.contains(name));
  }
  // The remaining pages follow the base class's answer.
  return true;
}

void TGUIFormEquationLink::GetSlotFontColor(TSlot* ASlot, int ACol, bool AIsActiveSlot,
                                            QColor& AColor) {
  // The base class sets the colour first; it stands unless the block is found among the drawn
  // series.
  TGUIFormLinkAgent::GetSlotFontColor(ASlot, ACol, AIsActiveSlot, AColor);
  // On the chart page a block's slots wear its series' colour.
  const int block = BlockIndexOfSlot(ASlot);
  const TSeriesChart* chart = SeriesChart();
  // The tags reach only as far as the last block that had a series, so a block's index may lie
  // beyond them.
  if (block < 0 || block >= int(FChartTags.size()) || GetActivePage() != FPageChart || !chart)
    return;
  // Only a block the chart draws has a colour there.
  const TTaggedSeriesList* drawn = chart->DataSeriesList();
  for (qsizetype i = 0; drawn && i < drawn->Count(); ++i)
    if (const TTaggedSeries* series = drawn->TaggedSeries(i);
        series && series->Tag == FChartTags.at(block).get()) {
      // The colour is asked for by block index, not by the position in the drawn list; the two
      // differ as soon as a block has no series.
      AColor = chart->GetSeriesColor(block);
      return;
    }
}

bool TGUIFormEquationLink::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage == PageDesign()) return false;
  return TGUIFormLinkAgent::GetDefaultShowExternalEditor(ASlot, APage);
}

bool TGUIFormEquationLink::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage == PageDesign()) return false;
  return TGUIFormLinkAgent::GetMustShowExternalEditor(ASlot, APage);
}

// -- the code display --

void TGUIFormEquationLink::ConfigureDisplayControl() {
  TGUIFormLinkAgent::ConfigureDisplayControl();
  RadioButtonDisplayCustom()->setEnabled(true);
  // Sets the buttons for the state the display is in already, as no change of state need follow.
  ShowDisplayButtons(DisplayControl()->State() == 1);
}

void TGUIFormEquationLink::ShowDisplayButtons(bool ACode) {
  // One row holds two captions: the code's buttons replace "Clear", which serves the notices.
  ToolButtonDisplayClear()->setVisible(!ACode);
  ToolButtonDisplayRefresh()->setVisible(ACode);
  FToolButtonParse->setVisible(ACode);
}

void TGUIFormEquationLink::DisplayChanged() {
  TGUIFormLinkAgent::DisplayChanged();
  SetButtonEnabled(hbInfo, true);
  if (DisplayControl()->State() != 1) return;
  // The code takes no format over from the notifications shown before.
  QTextEdit* code = RichEditInfo();
  // Resetting the format changes the document; with its signals blocked, listeners do not take
  // that for an edit of the code.
  const QSignalBlocker blocker(code->document());
  QTextCursor all(code->document());
  all.select(QTextCursor::Document);
  all.setCharFormat(QTextCharFormat());
  // Covers the text typed next; the cursor above changed only the text already there.
  code->setCurrentCharFormat(QTextCharFormat());
}

void TGUIFormEquationLink::DisplayStateChanged(int AState) {
  TGUIFormLinkAgent::DisplayStateChanged(AState);
  const bool code = AState == 1;
  ShowDisplayButtons(code);
  // What follows is for the code alone; the other states keep what the base class has set.
  if (!code) return;
  // The code is typed here and read back by Parse. Long lines stay whole so that the user's own
  // breaks remain recognisable.
  RichEditInfo()->setReadOnly(false);
  RichEditInfo()->setLineWrapMode(QTextEdit::NoWrap);
  QFont font = RichEditInfo()->font();
  font.setFamily(DesktopFontFamily(QStringLiteral("Courier New")));
  // Steers Qt to another typewriter-style font if the named family is not installed.
  font.setStyleHint(QFont::TypeWriter);
  RichEditInfo()->setFont(font);
}

QString TGUIFormEquationLink::GetCustomDisplayText() {
  TEquationLink* link = EquationLink();
  return link ? link->SourceCode() : QString();
}

void TGUIFormEquationLink::DoShow() {
  TGUIFormLinkAgent::DoShow();
  // The code display is opened at the first showing only; later the form keeps the state the user
  // has chosen.
  if (FShownOnce) return;
  FShownOnce = true;
  DisplayControl()->SetState(1);
  DisplayControl()->SetVisible(true);
}

// -- chart --

TSeriesChart* TGUIFormEquationLink::CreateSeriesChart() {
  auto* chart = MakeSeriesChart<TLinkSeriesChart>(this, nullptr, FPanelChart);
  chart->setObjectName(QStringLiteral("LinkSeriesChart"));
  // The same cell as the "No visible series" label.
  static_cast<QGridLayout*>(FPanelChart->layout())->addWidget(chart, 0, 0);
  // Hidden until RebuildChart knows that there is something to draw.
  chart->hide();
  return chart;
}

// Adds one series for each block whose item can deliver data, the left-hand side included, and
// tags it so that the chart can ask for the block's settings.
void TGUIFormEquationLink::CompileDataSeries(TSeriesChart* AChart, TTaggedSeriesList* AList) {
  Q_UNUSED(AChart)
  TEquationLink* link = EquationLink();
  const TTermBlockList* blocks = link ? link->TermBlocks() : nullptr;
  const TDataItemManager* items = TDataItemManager::Instance();
  const TSlot* frequency = Slots() ? Slots()->GetSlotByName(ES::ActiveFrequency) : nullptr;
  if (!blocks || !items || !frequency) return;
  for (int i = 0; i < blocks->Count(); ++i) {
    const TTermBlock* block = blocks->GetTermBlock(i);
    // The Item slot of a residual block holds the ID of an equation link, as Drop writes it, so it
    // must not be looked up among the data items.
    const TDataItem* item = block->ItemID().isEmpty() || block->FunctionType() == FunctionTypeResid
                                ? nullptr
                                : items->GetDataItems()->GetDataItemByID(block->ItemID());
    auto* data = item ? item->ItemTimeData() : nullptr;
    auto* package = data ? data->ActivePackage() : nullptr;
    TSeries* series =
        package ? package->FetchSeries(block->ChartCSAType(), block->ChartSeriesType(),
                                       block->ChartDisplayType(), frequency->VIDInt(), QString())
                : nullptr;
    // A block without data is passed over but keeps its index.
    if (!series) continue;
    // Fills the tags up to and including i, also for blocks passed over, so that tag i belongs to
    // block i. If block 2 is the first with a series, tags 0, 1 and 2 are made. The unique_ptr
    // keeps a tag's address stable while the list grows.
    while (int(FChartTags.size()) <= i)
      FChartTags.push_back(std::make_unique<TTermChartTag>(link, int(FChartTags.size())));
    AList->AddTaggedSeries(series, FChartTags.at(i).get());
  }
}

void TGUIFormEquationLink::RebuildChart() {
  TSeriesChart* chart = SeriesChart();
  if (!chart) return;
  chart->Build();
  // Decided after Build(), when the list reflects the current blocks.
  const bool shown = chart->DataSeriesList() && chart->DataSeriesList()->Count() > 0;
  chart->setVisible(shown);
  FLabelChart->setVisible(!shown);
}

// -- the regressand box --

bool TGUIFormEquationLink::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched != FEditEditorRegressand) return TGUIFormLinkAgent::eventFilter(AWatched, AEvent);
  if (AEvent->type() == QEvent::MouseButtonPress) {
    ExpandBlock(0);
    // The click is only observed; the line edit still gets it for focus and cursor.
    return false;
  }
  // A handled drag or drop ends here, so the line edit does not also treat it as dropped text.
  if (FilterDropZoneEvent(
          AEvent, [this](const QMimeData* AData) { return CanDropRegressand(DragData(AData)); },
          [this](const QMimeData* AData) { DropRegressand(DragData(AData)); }))
    return true;
  return TGUIFormLinkAgent::eventFilter(AWatched, AEvent);
}
