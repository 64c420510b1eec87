/*
 * Shows a guide's reasoning blocks as a tree inside the tool window and, for an MCM guide, adds
 * two country boxes, evaluation boxes and extra menu entries. BuildToolContent is the central
 * refresh: slot refreshes, certain messages and a country choice lead to it, and it rebuilds the
 * tree from the guide and refills the boxes. Nodes carry a block index, not a pointer, so the tree
 * asks the guide for the block whenever it needs one. Two flags, FBuilding and FFilling, keep
 * these refreshes from being taken for user input. User choices are written to the agent's slots
 * or sent to it as messages.
 */
#include "analysis/guides/vqn_GUIFormGuideTool.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "analysis/guides/vqn_GuideTool.h"
#include "analysis/guides/vqn_MCMGuide.h"
#include "analysis/guides/vqn_ReasItem.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DataItem.h"

namespace {

constexpr int FormGuideToolBlockRole = Qt::UserRole + 1;
// Where the first country box stands in its panel.
constexpr int CountryBoxLeft = 4;
constexpr int CountryBoxTop = 4;

// Paints the MCM guide's results as boxes in the columns "I", "P" and "N".
class TEvaluationDelegate : public QStyledItemDelegate {
public:
  // The tree is also the delegate's QObject parent, so the tree deletes it and no one else may.
  explicit TEvaluationDelegate(TReasTree* ATree) : QStyledItemDelegate(ATree), FTree(ATree) {}

  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
             const QModelIndex& AIndex) const override {
    QStyledItemDelegate::paint(APainter, AOption, AIndex);
    // Column 0 keeps just the standard painting. Columns 1 to 3 show results 0 to 2, hence the
    // index AIndex.column() - 1 below.
    if (ApplicationClosing || AIndex.column() < 1) return;
    const auto* block = dynamic_cast<const TMCMReasBlock*>(FTree->BlockOf(FTree->ItemAt(AIndex)));
    if (!block) return;
    const TReasItem* item = block->ReasItem();
    // A block without an item gets no box, and a block whose item is not sensory gets one only
    // under full evaluation.
    if (!item || (!item->Sensory() && !FTree->FullEvaluation())) return;
    const TEvalResult* result = block->GetEvalResult(AIndex.column() - 1);
    if (!result) return;
    const QRect box = AOption.rect.adjusted(2, 2, -2, -2);
    APainter->save();
    // A result with an error is shown as a white box, so it differs from a cell without a result,
    // which gets no box; Build puts the error text in the tooltip.
    if (!result->Error().isEmpty()) {
      APainter->fillRect(box, Qt::white);
    } else {
      const QColor colour = EvaluationColor(result, block->EvalPatternID());
      APainter->fillRect(AOption.rect, colour);
      APainter->fillRect(box, colour);
    }
    APainter->setPen(Qt::black);
    // A one pixel pen draws its right and bottom edges just past the rectangle. In a 20 pixel wide
    // cell the box is 16 wide, and an outline given as 15 covers exactly those 16 pixels.
    APainter->drawRect(box.adjusted(0, 0, -1, -1));
    APainter->restore();
  }

private:
  TReasTree* FTree;
};

} // namespace

// ---- TReasTree ----

TReasTree::TReasTree(QWidget* AParent) : QTreeWidget(AParent) {
  setObjectName(QStringLiteral("ReasTree"));
  setColumnCount(4);
  header()->setSectionsClickable(false);
  // Build makes the result columns 20 pixels wide, so the minimum section size must not be larger
  // than that.
  header()->setMinimumSectionSize(20);
  setItemDelegate(new TEvaluationDelegate(this));
  setContextMenuPolicy(Qt::CustomContextMenu);
  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName(QStringLiteral("PopupMenuReasTree"));
  QAction* show = FPopupMenu->addAction(QStringLiteral("Reasoning Item"));
  show->setObjectName(QStringLiteral("MIReasoningItem"));
  FPopupMenu->addSeparator();
  connect(show, &QAction::triggered, this, [this] {
    const TReasBlock* block = BlockOf(currentItem());
    if (TReasItem* item = block ? block->ReasItem() : nullptr) item->Show(0, false);
  });
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& APosition) {
    FPopupMenu->popup(viewport()->mapToGlobal(APosition));
  });
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* ACurrent) {
    // During a rebuild, clearing the tree and restoring the focus also change the current item.
    // Leaving here keeps FFocusedNode intact for Build and raises no reasBlockSelected.
    if (FBuilding) return;
    TReasBlock* block = BlockOf(ACurrent);
    // The focused node is remembered as item ID, out-link ID and then the in-link IDs, in the
    // order in which Build reads them back.
    FFocusedNode = block ? QStringList{block->ItemID(), block->OutLinkID()} + block->InLinkIDs()
                         : QStringList();
    if (block) emit reasBlockSelected(block);
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* AItem, int) {
    const TReasBlock* block = BlockOf(AItem);
    TReasItem* item = block ? block->ReasItem() : nullptr;
    if (!item) return;
    // An item with a sensor opens the sensor's window on a double click; the item's own window is
    // then reached through the context menu.
    if (TDataItem* sensor = item->Sensor())
      sensor->Show(0, false);
    else
      item->Show(0, false);
  });
}

// FGuide is a QPointer, so this turns null once the guide is destroyed, and BlockOf then answers
// null instead of reaching into a dead guide.
TGuideTool* TReasTree::Guide() const {
  return dynamic_cast<TGuideTool*>(FGuide.data());
}

// Looks the node's stored index up in the guide's present block list. The index dates from the
// last Build, so after a change of that list the tree must be built again before nodes and blocks
// match.
TReasBlock* TReasTree::BlockOf(const QTreeWidgetItem* AItem) const {
  const TGuideTool* guide = Guide();
  if (!AItem || !guide) return nullptr;
  return guide->GetReasBlock(AItem->data(0, FormGuideToolBlockRole).toInt());
}

// Nodes hold indices from 0 upwards, so -1 finds nothing and setCurrentItem(nullptr) clears the
// focus. The selection is raised through currentItemChanged, which Qt does not emit when the node
// is current already.
void TReasTree::FocusBlock(int AIndex) {
  QTreeWidgetItem* found = nullptr;
  for (QTreeWidgetItemIterator it(this); *it && !found; ++it)
    if ((*it)->data(0, FormGuideToolBlockRole).toInt() == AIndex) found = *it;
  setCurrentItem(found);
}

// The delegate reads the flag while painting, so a repaint is enough and the nodes need no
// rebuild.
void TReasTree::SetFullEvaluation(bool AValue) {
  FFullEvaluation = AValue;
  viewport()->update();
}

// Colours the caption by the state of the item: red without an item, bold black for one that is
// not sensory, and for a sensory item black with a sensor or gray without one. The bold font is
// one point smaller, for example 8 instead of 9, but at least 1 because Qt demands a size above
// zero.
void TReasTree::Style(QTreeWidgetItem* AItem, const TReasBlock* ABlock) const {
  const TReasItem* item = ABlock->ReasItem();
  QFont font = this->font();
  QColor colour(Qt::red);
  if (item && !item->Sensory()) {
    font.setBold(true);
    font.setPointSizeF(std::max(1.0, font.pointSizeF() - 1));
    colour = Qt::black;
  } else if (item) {
    colour = item->HasSensor() ? QColor(Qt::black) : QColor(Qt::gray);
  }
  AItem->setFont(0, font);
  AItem->setForeground(0, colour);
}

void TReasTree::Build(TGuideTool* AGuide) {
  // A rebuild keeps the focused node by its identity and raises no selection.
  const QScopedValueRollback guard(FBuilding, true);
  FGuide = AGuide;
  clear();
  // The old nodes are already gone at this point, so while the application closes the tree stays
  // empty and the blocks are not read.
  if (ApplicationClosing) return;
  const bool mcm = dynamic_cast<TMCMGuide*>(AGuide) != nullptr;
  setHeaderLabels(mcm ? QStringList{QStringLiteral("Item"), QStringLiteral("I"),
                                    QStringLiteral("P"), QStringLiteral("N")}
                      : QStringList{QStringLiteral("Item"), QStringLiteral("E0"),
                                    QStringLiteral("E1"), QStringLiteral("E2")});
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < 4; ++c) {
    header()->setSectionResizeMode(c, QHeaderView::Fixed);
    setColumnWidth(c, 20);
  }
  const TReasBlockList* blocks = AGuide ? AGuide->ReasBlocks() : nullptr;
  // BuildToolContent reads this hidden state afterwards to decide whether the label for an empty
  // tree appears.
  setVisible(blocks && blocks->Count() > 0);
  QHash<const TReasBlock*, QTreeWidgetItem*> nodes;
  for (int i = 0; blocks && i < blocks->Count(); ++i) {
    const TReasBlock* block = blocks->GetReasBlock(i);
    // A parent is found only if it came earlier in the list. A block with no parent, or with one
    // not met yet, becomes a top level node.
    QTreeWidgetItem* parent = nodes.value(block->Parent(), nullptr);
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setText(0, block->Caption());
    if (!mcm) {
      node->setText(1, QStringLiteral("Field0"));
      node->setText(2, QStringLiteral("Field1"));
    }
    node->setData(0, FormGuideToolBlockRole, i);
    if (const auto* result = dynamic_cast<const TMCMReasBlock*>(block))
      for (int k = 0; k < 3; ++k)
        if (const TEvalResult* r = result->GetEvalResult(k)) node->setToolTip(k + 1, r->Error());
    Style(node, block);
    nodes.insert(block, node);
    // Block indices may shift between builds, so the focus is matched by item and links. If no
    // node matches, FFocusedNode stays as it is and a later build can still restore the focus.
    if (!FFocusedNode.isEmpty() &&
        block->IsNode(FFocusedNode.value(0), FFocusedNode.value(1), FFocusedNode.mid(2)))
      setCurrentItem(node);
  }
  expandAll();
}

// ---- TGUIFormGuideTool ----

TGUIFormGuideTool::TGUIFormGuideTool(TAgent* AAgent) : TGUIFormToolAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormGuideTool"));
  auto* layout = new QVBoxLayout(PanelToolContent());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (dynamic_cast<TMCMGuide*>(AAgent)) {
    // No layout: the first box's place sets the panel's margins and the second box's place.
    FPanelCountries = new QFrame(PanelToolContent());
    FPanelCountries->setObjectName(QStringLiteral("PanelCountries"));
    FComboBoxArea = new QComboBox(FPanelCountries);
    FComboBoxArea->setObjectName(QStringLiteral("ComboBoxArea"));
    FComboBoxArea->setToolTip(QStringLiteral("Monitored Country"));
    FComboBoxArea->move(CountryBoxLeft, CountryBoxTop);
    FComboBoxRefArea = new QComboBox(FPanelCountries);
    FComboBoxRefArea->setObjectName(QStringLiteral("ComboBoxRefArea"));
    FComboBoxRefArea->setToolTip(QStringLiteral("Reference Area"));
    FPanelCountries->installEventFilter(this);
    LayoutCountryPanel();
    layout->addWidget(FPanelCountries);
    // Qt emits activated only when the user picks an entry, not when FillCombos sets the index.
    // Subject and RefSubject name the slots that take the chosen ID.
    connect(FComboBoxArea, &QComboBox::activated, this,
            [this] { ComboChosen(FComboBoxArea, GuideSlot::Subject); });
    connect(FComboBoxRefArea, &QComboBox::activated, this,
            [this] { ComboChosen(FComboBoxRefArea, MCMSlot::RefSubject); });
  }
  FLabelNoBlocks = new QLabel(QStringLiteral("No active reasoning blocks."), PanelToolContent());
  FLabelNoBlocks->setObjectName(QStringLiteral("LabelNoBlocks"));
  FLabelNoBlocks->setAlignment(Qt::AlignCenter);
  FTree = new TReasTree(PanelToolContent());
  layout->addWidget(FLabelNoBlocks, 1);
  layout->addWidget(FTree, 1);
  connect(FTree, &TReasTree::reasBlockSelected, this, &TGUIFormGuideTool::ReasBlockSelected);
  if (auto* mcm = dynamic_cast<TMCMGuide*>(AAgent)) {
    FTree->SetFullEvaluation(mcm->FullEvaluation());
    // Adds one menu entry for each of the results 0 to 2. The block is evaluated before its
    // evaluator is fetched and shown, and the repaint is needed because the delegate picks up new
    // results only when it paints.
    for (int k = 0; k < 3; ++k) {
      QAction* show =
          FTree->PopupMenu()->addAction(QStringLiteral("Evaluator #") + QString::number(k));
      connect(show, &QAction::triggered, this, [this, k] {
        auto* block = dynamic_cast<TMCMReasBlock*>(FTree->BlockOf(FTree->currentItem()));
        if (!block) return;
        block->Evaluate();
        if (TEvalAgent* evaluator = block->GetEvalAgent(k)) evaluator->Show(0, false);
        FTree->viewport()->update();
      });
    }
    FTree->PopupMenu()->addSeparator();
  }
  resize(420, 560);
}

void TGUIFormGuideTool::AfterConstruction() {
  TGUIFormToolAgent::AfterConstruction();
  QMenu* options = PopupMenuOptions();
  FMIOptionsActiveNodeSlotsOnly = options->addAction(QStringLiteral("Active Node Slots Only"));
  FMIOptionsActiveNodeSlotsOnly->setObjectName(QStringLiteral("MIOptionsActiveNodeSlotsOnly"));
  FMIOptionsActiveNodeSlotsOnly->setCheckable(true);
  FMIOptionsActiveNodeSlotsOnly->setChecked(ActiveNodeSlotsOnly());
  // The slot can change by other ways than this menu, so the check mark is read again each time
  // the menu opens.
  connect(options, &QMenu::aboutToShow, this,
          [this] { FMIOptionsActiveNodeSlotsOnly->setChecked(ActiveNodeSlotsOnly()); });
  connect(FMIOptionsActiveNodeSlotsOnly, &QAction::triggered, this, [this](bool AChecked) {
    TAgent* agent = Agent();
    if (TSlot* slot =
            agent ? agent->Slots()->GetSlotByName(GuideSlot::ActiveNodeSlotsOnly) : nullptr)
      slot->SetVBoolean(AChecked);
    // IsVisibleSlot depends on this setting, so the slot list is built again at once.
    BuildSlotListEditor();
  });
}

bool TGUIFormGuideTool::ActiveNodeSlotsOnly() const {
  const TAgent* agent = Agent();
  const TSlot* slot =
      agent ? agent->Slots()->GetSlotByName(GuideSlot::ActiveNodeSlotsOnly) : nullptr;
  return slot && slot->VBoolean();
}

// Narrows the inherited rule, never widens it. The two header sections show only on the tool page.
// With ActiveNodeSlotsOnly set, a slot that belongs to a block shows only if that block has the
// focus, so without a focused node the block slots are all hidden.
bool TGUIFormGuideTool::IsVisibleSlot(TSlot* ASlot) {
  if (!TGUIFormToolAgent::IsVisibleSlot(ASlot)) return false;
  const QString section = ASlot->Section();
  if ((section == QLatin1String("Header Configure") ||
       section == QLatin1String("Header Reasoning")) &&
      GetActivePage() != PageTool())
    return false;
  if (const auto* block = dynamic_cast<const TReasBlock*>(ASlot->Block());
      block && ActiveNodeSlotsOnly())
    return FTree && block == FTree->FocusedBlock();
  return true;
}

// Matters only while the slot list follows the focused node; otherwise a new focus changes nothing
// in it. The group of the block's caption is expanded before the list is rebuilt.
void TGUIFormGuideTool::ReasBlockSelected(TReasBlock* ABlock) {
  if (!ABlock || !ActiveNodeSlotsOnly()) return;
  if (TSlot* caption = ABlock->GetSlotByName(QStringLiteral("Block Caption"));
      caption && SlotListEditor())
    SlotListEditor()->ExpandSlotGroup(caption);
  BuildSlotListEditor();
}

// Derives everything from the first box's position. With left and top 4, a box height of 24 and a
// panel width of 420, the boxes are 412 wide, the second stands at 2 * 4 + 24 = 32, and the panel
// is 3 * 4 + 2 * 24 = 60 high, which leaves 4 below.
void TGUIFormGuideTool::LayoutCountryPanel() {
  if (!FPanelCountries) return;
  const int left = FComboBoxArea->x();
  const int top = FComboBoxArea->y();
  const int height = FComboBoxArea->sizeHint().height();
  const int width = std::max(0, FPanelCountries->width() - 2 * left);
  FPanelCountries->setFixedHeight(3 * top + 2 * height);
  FComboBoxArea->setGeometry(left, top, width, height);
  FComboBoxRefArea->setGeometry(left, 2 * top + height, width, height);
}

// A font change alters the boxes' size hint, so it needs a new layout just as a resize does.
// Setting the fixed height can cause another resize, but that pass computes the same height and
// the chain ends. The event is still handed on to the inherited filter.
bool TGUIFormGuideTool::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FPanelCountries && FPanelCountries &&
      (AEvent->type() == QEvent::Resize || AEvent->type() == QEvent::FontChange))
    LayoutCountryPanel();
  return TGUIFormToolAgent::eventFilter(AWatched, AEvent);
}

QObject* TGUIFormGuideTool::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TGuideTool*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormGuideTool>(AAgent);
}

void TGUIFormGuideTool::BuildToolContent() {
  auto* guide = dynamic_cast<TGuideTool*>(Agent());
  if (auto* mcm = dynamic_cast<TMCMGuide*>(guide)) {
    FTree->SetFullEvaluation(mcm->FullEvaluation());
    // This method runs at every refresh, so the menu entries are looked up by object name and
    // added once. The search finds them because each action is created as a child of its menu;
    // another parent would bring duplicates.
    if (QMenu* manage = PopupMenuManage();
        manage && !manage->findChild<QAction*>(QStringLiteral("MIComplementDataItems"))) {
      manage->addSeparator();
      QAction* complement = new QAction(QStringLiteral("Complement Data Items"), manage);
      complement->setObjectName(QStringLiteral("MIComplementDataItems"));
      manage->addAction(complement);
      connect(complement, &QAction::triggered, this, [this] {
        if (TAgent* agent = Agent()) Messenger()->Send(msgComplementDataItems, TContact(agent));
      });
    }
    if (QMenu* title = PopupMenuToolTitle();
        title && !title->findChild<QAction*>(QStringLiteral("MIEvaluate"))) {
      // New entries go in front of the former first one, giving Evaluate, Full Evaluation and
      // Test, each followed by a separator. In an empty menu this is null, and Qt then appends
      // them in the same order.
      QAction* first = title->actions().value(0);
      QAction* evaluate = new QAction(QStringLiteral("Evaluate"), title);
      evaluate->setObjectName(QStringLiteral("MIEvaluate"));
      connect(evaluate, &QAction::triggered, this, [this] {
        if (TAgent* agent = Agent()) Messenger()->Send(msgRunAgent, TContact(agent));
      });
      QAction* full = new QAction(QStringLiteral("Full Evaluation"), title);
      full->setObjectName(QStringLiteral("MIFullEvaluation"));
      full->setCheckable(true);
      connect(title, &QMenu::aboutToShow, full,
              [full, this] { full->setChecked(FTree->FullEvaluation()); });
      // Only the slot is written here. The tree takes its flag from the guide at the next
      // BuildToolContent, and the check mark follows the tree when the menu opens.
      connect(full, &QAction::triggered, this, [this](bool AChecked) {
        if (TAgent* agent = Agent())
          if (TSlot* slot = agent->Slots()->GetSlotByName(MCMSlot::FullEvaluation))
            slot->SetVBoolean(AChecked);
      });
      QAction* test = new QAction(QStringLiteral("Test"), title);
      test->setObjectName(QStringLiteral("MITest"));
      connect(test, &QAction::triggered, this, [this] {
        if (auto* g = dynamic_cast<TGuideTool*>(Agent())) g->RebuildTree();
      });
      title->insertAction(first, evaluate);
      title->insertSeparator(first);
      title->insertAction(first, full);
      title->insertSeparator(first);
      title->insertAction(first, test);
      title->insertSeparator(first);
    }
  }
  FTree->Build(guide);
  // isHidden tells what Build set on the tree itself. isVisible would also be false while the
  // window is not shown, and the label would then appear beside a filled tree.
  FLabelNoBlocks->setVisible(FTree->isHidden());
  FillCombos();
}

// Offers the IDs listed in one slot and selects the one held in another. IDs without a Subject
// record are left out: with entries 12 and 15 and no record for 15, only 12 is offered, and a
// selected 15 gives index -1, an empty choice.
void TGUIFormGuideTool::FillCombos() {
  if (!FComboBoxArea || !Agent()) return;
  const QScopedValueRollback guard(FFilling, true);
  const TRecordList* subjects = MetadataRecords(QStringLiteral("Subject"));
  const auto fill = [&](QComboBox* ABox, const QString& AChecks, const QString& ASelected) {
    ABox->clear();
    const TSlot* checks = Agent()->Slots()->GetSlotByName(AChecks);
    const TSlot* selected = Agent()->Slots()->GetSlotByName(ASelected);
    for (const QString& id : checks ? ValueTextToEntries(checks->Value()) : QStringList())
      if (const TRecord* record = subjects ? subjects->GetByID(id) : nullptr)
        ABox->addItem(record->Caption(), id);
    ABox->setCurrentIndex(selected ? ABox->findData(selected->Value()) : -1);
  };
  fill(FComboBoxArea, GuideSlot::Subjects, GuideSlot::Subject);
  fill(FComboBoxRefArea, MCMSlot::RefSubjects, MCMSlot::RefSubject);
}

void TGUIFormGuideTool::ComboChosen(QComboBox* ABox, const QString& ASlotName) {
  // FFilling is set while FillCombos works, so its own changes are not written back to the slots.
  if (FFilling || !Agent()) return;
  if (TSlot* slot = Agent()->Slots()->GetSlotByName(ASlotName))
    slot->SetValue(ABox->currentData().toString());
  // Refreshes the tree and both boxes from the slots after the choice is stored.
  BuildToolContent();
}

void TGUIFormGuideTool::ToolTitleClick() {
  if (TAgent* agent = Agent()) Messenger()->Send(msgRunAgent, TContact(agent));
}

void TGUIFormGuideTool::SlotsRefreshed() {
  TGUIFormToolAgent::SlotsRefreshed();
  BuildToolContent();
}

// The inherited handler goes first, then progress of an evaluation, a refreshed network or
// refreshed slots rebuild the whole content, as results and blocks may have changed.
void TGUIFormGuideTool::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormToolAgent::MessageHandler(AMessage);
  if (AMessage.ID == msgEvaluationProgress || AMessage.ID == msgAdminNetworkRefreshed ||
      AMessage.ID == msgRefreshSlots)
    BuildToolContent();
}
