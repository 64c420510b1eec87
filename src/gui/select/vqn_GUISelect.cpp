/*
 * Shows lists of objects (agents, records, lines of a CSV file, time data patches) as trees in Qt
 * views. A source list, or the filtered list that a filter control fills from it, is turned into
 * nodes by Build; the model hands these to the view and asks the tree for each cell's text. The
 * focus travels the other way: a new current index becomes a path of IDs and then a call to the
 * owner's handlers, while double clicks and menu commands go out as messages through the owning
 * form. Nodes last until the next clear, so a rebuild finds its place again by ID and never by
 * node address. AfterConstruction has to follow the constructor, since it makes the menu and the
 * first build through overridable methods.
 */
#include "gui/select/vqn_GUISelect.h"

#include <QAbstractItemModel>
#include <QActionGroup>
#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QDrag>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/agents/vqn_Agents.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/files/vqn_CSV.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/select/vqn_GUISelect_Shared.h"

namespace GUISelectParts {

// The object at a position of any list the trees and filters show: records, agents (as their
// TObject part), the objects of other object lists and of string lists.
// The entry is read as stored, without a typed look at it: an agent list may still hold the address
// of an agent freed a moment ago, which the agent tree skips by address.
TObject* ListObjectAt(const TListObject* AList, qsizetype AIndex) {
  if (!AList) return nullptr;
  TObject* list = AList->List();
  // Asked once per entry of a filtered or listed source: the kept casts.
  if (auto* objects = CachedCast<TSafeObjectList>(list))
    return objects->IsValidIndex(AIndex) ? objects->Objects().at(AIndex) : nullptr;
  if (auto* strings = CachedCast<TSafeStringList>(list)) return strings->GetSafeObject(AIndex);
  return nullptr;
}

qsizetype ListCount(const TListObject* AList) {
  return AList ? AList->Count() : 0;
}

// The result is a list of its own, so a caller can walk it while the source list changes. Entries
// come as stored: an address in it may belong to an agent already destroyed, and callers that meet
// such lists test the address before they look into the object.
QList<TObject*> ListObjects(const TListObject* AList) {
  TObject* list = AList ? AList->List() : nullptr;
  if (auto* objects = dynamic_cast<TSafeObjectList*>(list)) return objects->Objects();
  QList<TObject*> result;
  if (auto* strings = dynamic_cast<TSafeStringList*>(list)) {
    result.reserve(strings->Count());
    for (qsizetype i = 0; i < strings->Count(); ++i)
      result << strings->GetSafeObject(i);
  }
  return result;
}

// AObject is compared by address. The agent tree asks with addresses of agents that are already
// gone, so nothing here may cast or read AObject; the casts look at the list. A missing list or
// object, or a list of another class, gives -1.
qsizetype ListIndexOf(const TListObject* AList, const TObject* AObject) {
  if (!AList || !AObject) return -1;
  if (auto* objects = CachedCast<TSafeObjectList>(AList->List())) return objects->IndexOf(AObject);
  if (auto* strings = CachedCast<TSafeStringList>(AList->List()))
    return strings->IndexOfObject(AObject);
  return -1;
}

bool ListContains(const TListObject* AList, const TObject* AObject) {
  return ListIndexOf(AList, AObject) >= 0;
}

// Appends (AIndex -1) or inserts an object into a filtered list: records and plain objects as
// they are, agents through the agent list.
void ListInsert(TListObject* AList, TObject* AObject, qsizetype AIndex) {
  if (!AList || !AObject) return;
  TObject* list = AList->List();
  // An agent list takes agents through its own insert. An object that is no agent is dropped here:
  // the return keeps it from reaching the plain insert below.
  if (auto* agents = CachedCast<TAgentList>(list)) {
    if (auto* agent = CachedCast<TAgent>(AObject)) agents->InsertAgent(AIndex, agent);
    return;
  }
  if (auto* objects = CachedCast<TSafeObjectList>(list)) objects->SafeInsert(AIndex, AObject);
}

void ListRemove(TListObject* AList, TObject* AObject) {
  if (!AList || !AObject) return;
  if (auto* agents = CachedCast<TAgentList>(AList->List())) {
    agents->Extract(AObject);
    return;
  }
  if (auto* objects = CachedCast<TSafeObjectList>(AList->List())) objects->Extract(AObject);
}

void ListClear(TListObject* AList) {
  if (!AList || !AList->IsAssigned()) return;
  // Filtered lists own nothing: their entries go without being freed.
  if (auto* objects = CachedCast<TSafeObjectList>(AList->List())) {
    // The flag is put back after the clear, so a list that owned its objects before owns the ones
    // added later, although the entries cleared here were let go without being freed.
    const bool owns = objects->OwnsObjects();
    objects->SetOwnsObjects(false);
    objects->Clear();
    objects->SetOwnsObjects(owns);
    return;
  }
  AList->Clear();
}

// Puts the child into the parent's layout, which also makes the parent its Qt parent and so its
// owner. A parent without a layout gets a vertical one without margins or spacing; an existing
// layout is used with the margins it has. Without a parent the child is returned as it came.
QWidget* FillParent(QWidget* AChild, QWidget* AParent) {
  if (!AParent) return AChild;
  QLayout* layout = AParent->layout();
  if (!layout) {
    layout = new QVBoxLayout(AParent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  layout->addWidget(AChild);
  return AChild;
}

// AContext bounds the life of the connection: once it is destroyed the command is no longer
// called. The callers pass the tree whose "this" their lambda captures, so the command can't run
// on a tree that is gone.
QAction* AddMenuCommand(QMenu* AMenu, const QString& ACaption, QObject* AContext,
                        std::function<void()> ACommand) {
  QAction* action = AMenu->addAction(ACaption);
  QObject::connect(action, &QAction::triggered, AContext, std::move(ACommand));
  return action;
}

} // namespace GUISelectParts

using namespace GUISelectParts;

namespace {

// The object a node's object or tag stands for when it is sent a message.
QObject* MessageTarget(TObject* AObject) {
  // Messages are addressed to QObjects, while nodes hold TObjects. The cast goes across from one
  // base to the other and gives null for an object without a QObject part; senders then skip the
  // message.
  return dynamic_cast<QObject*>(AObject);
}

const QString NAText = QStringLiteral("<NA>");

// The list a tree shows, as the list class of its kind of tree; nil for none or another class.
template <class TList> TList* ShownListAs(const TListObject* AShown) {
  return AShown ? dynamic_cast<TList*>(AShown->List()) : nullptr;
}

} // namespace

// ---- TVirtualNode ----

TObject* TVirtualNode::Object() const {
  // FObject keeps its address after the object dies, so the guard has to be asked first. An object
  // without a QObject part has no guard and is returned as stored: it must outlive the node, or
  // the tree must be rebuilt before it goes.
  if (FObjectGuarded && FObjectGuard.isNull()) return nullptr;
  return FObject;
}

TObject* TVirtualNode::Tag() const {
  if (FTagGuarded && FTagGuard.isNull()) return nullptr;
  return FTag;
}

TVirtualNode* TVirtualNode::Child(int AIndex) const {
  return AIndex >= 0 && AIndex < ChildCount() ? FChildren[std::size_t(AIndex)] : nullptr;
}

int TVirtualNode::Index() const {
  return FParent ? FIndex : 0;
}

// Counts the parents and starts at -1, so the invisible root has level -1, a top-level node 0 and
// its child 1.
int TVirtualNode::Level() const {
  int level = -1;
  for (const TVirtualNode* p = FParent; p; p = p->FParent)
    ++level;
  return level;
}

namespace {

// One count for the trees together, raised when a node takes a new guard and not when it keeps the
// one it has. A rebuild over the same objects should leave it nearly unchanged.
quint64 VirtualNodeGuardsTaken = 0;

// A guard that watches AGuard already stays: a node reused by the next build mostly shows the same
// object, and taking a guard anew reads and writes the object's private data, which lies apart from
// every other object's, once per node and build. A guard left unused (no AGuard) is not consulted.
void VirtualNodeWatch(QPointer<QObject>& AWatcher, QObject* AGuard) {
  // A guard whose object has died reads null. A new object at the same address is therefore not
  // mistaken for the old one, and its guard is taken anew.
  if (!AGuard || AWatcher.data() == AGuard) return;
  AWatcher = AGuard;
  ++VirtualNodeGuardsTaken;
}

} // namespace

// The flag, not the guard, says whether the object is watched. When AGuard is null the old guard
// stays in place and may still watch an object of an earlier build, so Object() must not look at
// it unless the flag is set.
void TVirtualNode::SetObject(TObject* AObject, QObject* AGuard) {
  FObject = AObject;
  FObjectGuarded = AGuard != nullptr;
  VirtualNodeWatch(FObjectGuard, AGuard);
}

void TVirtualNode::SetTag(TObject* ATag, QObject* AGuard) {
  FTag = ATag;
  FTagGuarded = AGuard != nullptr;
  VirtualNodeWatch(FTagGuard, AGuard);
}

quint64 TVirtualNode::GuardsTaken() {
  return VirtualNodeGuardsTaken;
}

namespace {

// Where a guard records whether its object still lives: a block of its own, apart from every other
// guard's, which a reused node reads when it compares its guard with the new object. Qt 6 keeps the
// block's address as a guard's first word; the address is only ever asked for ahead (a prefetch,
// which never faults), so another layout would cost the hint and nothing else.
const void* VirtualNodeGuardBlock(const QPointer<QObject>& AGuard) {
  // The bytes are copied because the guard's members are private. The assertion stops the build if
  // a guard is no longer two pointers in size; it doesn't check which of the two comes first.
  static_assert(sizeof(QPointer<QObject>) == 2 * sizeof(void*));
  const void* block = nullptr;
  std::memcpy(&block, static_cast<const void*>(&AGuard), sizeof block);
  return block;
}

} // namespace

void TVirtualNode::Reset() {
  // The guards stay for the next build's node at this place.
  SetObject(nullptr, nullptr);
  SetTag(nullptr, nullptr);
  FParent = nullptr;
  FIndex = 0;
  // The room for children stays for the next build.
  FChildren.clear();
}

// ---- the model of an object tree ----

// Adapts the tree's nodes to the view: texts come from the tree's cell-text operation; nodes are
// owned here and live until the next clear.
class TObjectTreeModel : public QAbstractItemModel {
public:
  explicit TObjectTreeModel(TObjectTree* ATree)
      : QAbstractItemModel(ATree), FTree(ATree), FRoot(std::make_unique<TVirtualNode>()) {}

  TVirtualNode* Root() const { return FRoot.get(); }
  // Qt describes the invisible parent of the top level by an invalid index, which stands for the
  // root here. This lets index() and rowCount() treat top-level nodes like any others. The pointer
  // in a valid index is the node itself, so an index must not be kept beyond a reset.
  TVirtualNode* NodeOf(const QModelIndex& AIndex) const {
    return AIndex.isValid() ? static_cast<TVirtualNode*>(AIndex.internalPointer()) : FRoot.get();
  }
  // The reverse of NodeOf: null and the root give the invalid index. The row comes from the stored
  // FIndex, so no search among the siblings is needed; that relies on nodes being only appended,
  // never moved or removed singly.
  QModelIndex IndexOf(const TVirtualNode* ANode, int AColumn = 0) const {
    if (!ANode || ANode->IsRoot()) return {};
    return createIndex(ANode->FIndex, AColumn, const_cast<TVirtualNode*>(ANode));
  }

  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override {
    const TVirtualNode* parent = NodeOf(AParent);
    // Children hang on column 0 alone, as Qt's tree views expect. The parent index below is made
    // with column 0 for the same reason, and rowCount() gives 0 for the other columns.
    if (AParent.isValid() && AParent.column() != 0) return {};
    if (!parent || ARow < 0 || ARow >= parent->ChildCount() || AColumn < 0 ||
        AColumn >= columnCount())
      return {};
    return createIndex(ARow, AColumn, parent->Child(ARow));
  }
  QModelIndex parent(const QModelIndex& AChild) const override {
    if (!AChild.isValid()) return {};
    const TVirtualNode* parent = NodeOf(AChild)->Parent();
    if (!parent || parent->IsRoot()) return {};
    return createIndex(parent->FIndex, 0, const_cast<TVirtualNode*>(parent));
  }
  int rowCount(const QModelIndex& AParent = {}) const override {
    if (AParent.isValid() && AParent.column() != 0) return 0;
    return NodeOf(AParent)->ChildCount();
  }
  // Without headers the count is still 1, because the caption needs a column to be shown in.
  int columnCount(const QModelIndex& AParent = {}) const override {
    Q_UNUSED(AParent)
    return std::max<int>(1, FColumns.size());
  }
  QVariant data(const QModelIndex& AIndex, int ARole) const override {
    if (!AIndex.isValid()) return {};
    TVirtualNode* node = NodeOf(AIndex);
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return FTree->CellText(node, AIndex.column());
    case Qt::ToolTipRole: {
      const QString hint = FTree->GetCellHint(node, AIndex.column());
      return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    // Both roles are answered by one call that starts from the tree's font and an invalid colour.
    // What PaintNodeText leaves unchanged is returned as an empty value, and the view then draws
    // with its own font or colour.
    case Qt::FontRole:
    case Qt::ForegroundRole: {
      QFont font = FTree->font();
      QColor colour;
      FTree->PaintNodeText(node, AIndex.column(), font, colour);
      if (ARole == Qt::ForegroundRole)
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
      return font == FTree->font() ? QVariant() : QVariant(font);
    }
    // The width is that of the text plus 8 pixels, the height the one UpdateFont worked out. Since
    // the tree turns uniform row heights on, the view takes one row's height for all rows, so a
    // height that differs by node would not show.
    case Qt::SizeHintRole: {
      const QFontMetrics metrics(FTree->font());
      return QSize(metrics.horizontalAdvance(FTree->CellText(node, AIndex.column())) + 8,
                   FTree->DefaultNodeHeight());
    }
    default:
      return {};
    }
  }
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override {
    if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole) return FColumns.value(ASection);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override {
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (FTree->GetEditable() && FTree->GetColumnEditable(NodeOf(AIndex), AIndex.column()))
      flags |= Qt::ItemIsEditable;
    return flags;
  }
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override {
    // The flags are asked again, so a call that doesn't come from an editor can't write to a
    // read-only cell either. NewText gets the value; the cell then shows whatever CellText
    // returns, which need not be the text typed.
    if (!AIndex.isValid() || ARole != Qt::EditRole || !(flags(AIndex) & Qt::ItemIsEditable))
      return false;
    FTree->NewText(NodeOf(AIndex), AIndex.column(), AValue.toString());
    emit dataChanged(AIndex, AIndex);
    return true;
  }

  const QStringList& Columns() const { return FColumns; }
  // Unchanged captions do nothing, since a reset would cost the view its focus and its expanded
  // nodes. AReset must be false while an update is open: the model is then already in a reset, and
  // a second pair would announce its end too early.
  void SetColumns(const QStringList& AColumns, bool AReset) {
    if (AColumns == FColumns) return;
    if (AReset) beginResetModel();
    FColumns = AColumns;
    if (AReset) endResetModel();
  }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  // The nodes are kept for the next build: a rebuild fills memory it has used before, in order,
  // rather than freeing and allocating every node anew.
  void ClearNodes() {
    // Only the first FUsed nodes can hold anything, so the others need no reset. The caller must
    // have a model reset open: the view's indexes hold node addresses, and the next build gives
    // the same addresses to other objects.
    for (std::size_t i = 0; i < FUsed; ++i)
      NodeAt(i)->Reset();
    FUsed = 0;
    FRoot->FChildren.clear();
  }
  TVirtualNode* AppendNode(TVirtualNode* AParent, TObject* AObject, QObject* AObjectGuard,
                           TObject* ATag, QObject* ATagGuard, bool ANotify) {
    TVirtualNode* parent = AParent ? AParent : FRoot.get();
    const int row = parent->ChildCount();
    // Qt wants the announcement before the parent's child count changes and its end after that.
    // During an update the open reset covers all new nodes, so ANotify is false and nothing is
    // announced singly.
    if (ANotify) beginInsertRows(IndexOf(parent), row, row);
    // A new block is made when the last one is full: with one block of 64 and 64 nodes in use, the
    // next node is place 0 of a second block. Growing the vector moves the pointers to the blocks
    // and not the nodes, so node addresses held by parents, queues and indexes stay good.
    if (FUsed == FBlocks.size() * NodeBlockSize)
      FBlocks.push_back(std::make_unique<TVirtualNode[]>(NodeBlockSize));
    // A rebuild mostly gives each node the objects it had before, and comparing a guard with its
    // object waits for the guard's block once the tree is large: the blocks of the node some places
    // on are asked for now, so that these waits overlap with the work on the nodes between.
    if (FUsed + GuardsAhead < FBlocks.size() * NodeBlockSize) {
      const TVirtualNode* ahead = NodeAt(FUsed + GuardsAhead);
      if (const void* block = VirtualNodeGuardBlock(ahead->FObjectGuard)) __builtin_prefetch(block);
      if (const void* block = VirtualNodeGuardBlock(ahead->FTagGuard)) __builtin_prefetch(block);
    }
    TVirtualNode* node = NodeAt(FUsed++);
    node->FParent = parent;
    node->FIndex = row;
    node->SetObject(AObject, AObjectGuard);
    node->SetTag(ATag, ATagGuard);
    parent->FChildren.push_back(node);
    if (ANotify) endInsertRows();
    return node;
  }
  void NodeChanged(TVirtualNode* ANode) {
    if (!ANode || ANode->IsRoot()) return;
    emit dataChanged(IndexOf(ANode, 0), IndexOf(ANode, columnCount() - 1));
  }
  // The signal names the top-level rows only. RepaintNodes also updates the viewport, and with
  // that the visible child rows are drawn from fresh texts too.
  void AllChanged() {
    if (FRoot->ChildCount() == 0) return;
    emit dataChanged(index(0, 0), index(FRoot->ChildCount() - 1, columnCount() - 1));
  }

private:
  // Small enough that a tree of a few nodes holds little room, large enough to keep siblings close.
  static constexpr std::size_t NodeBlockSize = 64;
  static constexpr std::size_t GuardsAhead = 16;
  // Node 130, for example, is in block 130 / 64 = 2 at place 130 % 64 = 2. The block must exist;
  // AppendNode sees to that before it asks.
  TVirtualNode* NodeAt(std::size_t AIndex) const {
    return &FBlocks[AIndex / NodeBlockSize][AIndex % NodeBlockSize];
  }

  TObjectTree* FTree{nullptr};
  std::unique_ptr<TVirtualNode> FRoot;
  // Every node below the root, in the order of their making; the first FUsed are in the tree.
  std::vector<std::unique_ptr<TVirtualNode[]>> FBlocks;
  std::size_t FUsed{0};
  QStringList FColumns;
};

// ---- TObjectTree ----

TObjectTree::TObjectTree(QWidget* AOwner, QWidget* AParent)
    : QTreeView(AParent), FSourceListObject(std::make_unique<TListObject>()),
      FFilteredListObject(std::make_unique<TListObject>()),
      FFocusedPathIDs(std::make_unique<TSlotValues>()), FOwner(AOwner) {
  FillParent(this, AParent);
  FModel = new TObjectTreeModel(this);
  setModel(FModel);
  // This has to come after setModel, which gives the view a new selection model: a connection made
  // earlier would hang on the old one.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& ACurrent) { CurrentChanged(ACurrent); });
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Keys and clicks never open an editor by themselves; editing begins where code asks for it, and
  // even then the model's flags must allow it.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformRowHeights(true);
  setExpandsOnDoubleClick(false);
  setMouseTracking(true);
  setAcceptDrops(true);
  setAllColumnsShowFocus(true);
  setHeaderHidden(true);
  header()->setStretchLastSection(true);
}

// The connection would otherwise last until the QObject base is destroyed, which is after the
// members of this class. A change of the current index in between would run CurrentChanged on
// members that are gone.
TObjectTree::~TObjectTree() {
  // Nothing answers for the tree while it goes.
  if (selectionModel()) selectionModel()->disconnect(this);
}

// Runs once the object is complete, because BuildMenu and Build are overridden by the derived
// trees and would reach only this class's versions from its constructor. The menu must exist
// before BuildMenu fills it. UpdateFont comes last, as it ends with the first build.
void TObjectTree::AfterConstruction() {
  FTreeView = GetDefaultTreeView();
  setRootIsDecorated(FTreeView);
  CreateMenu();
  BuildMenu();
  UpdateFont();
}

// A quarter more than the font height, rounded: 12 pixels give 15, and 13 give 16.25 and so 16.
// The sign is dropped, so a negative font height gives the same row as a positive one.
int TObjectTree::NodeHeightForFontHeight(int AFontHeight) {
  return static_cast<int>(RoundHalfEvenToInt(std::abs(AFontHeight) * 1.25));
}

// The pixel size is taken from the font actually used, since a font set in points reports no pixel
// size itself. The rebuild then makes the view ask for the new row height.
void TObjectTree::UpdateFont() {
  const QFontInfo info(font());
  FDefaultNodeHeight = NodeHeightForFontHeight(info.pixelSize());
  Build();
}

// Here a build only empties the tree. The derived builds call this first and then add their nodes,
// so one that stops early, for a missing list or a hidden tree, leaves the tree empty and not
// stale.
void TObjectTree::Build() {
  ClearNodes();
}

// Calls may be nested: only the outermost pair opens and ends the model reset. While the count is
// above zero, nodes are added without being announced. An EndUpdate without its BeginUpdate is
// ignored, so the count can't fall below zero.
void TObjectTree::BeginUpdate() {
  if (FUpdateCount++ == 0) FModel->BeginReset();
}

void TObjectTree::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) FModel->EndReset();
}

// Within an update the reset is already open and only the nodes go; otherwise the clear gets a
// reset of its own. A reset drops focus, selection and expansion without a signal of a new current
// node. FActiveID and FFocusedPathIDs therefore keep their values, and a rebuild can use them to
// focus again.
void TObjectTree::ClearNodes() {
  if (FUpdateCount > 0) {
    FModel->ClearNodes();
    return;
  }
  FModel->BeginReset();
  FModel->ClearNodes();
  FModel->EndReset();
}

// ---- lists and filter control ----

void TObjectTree::SetSourceList(TObject* AList) {
  // The same list again changes nothing, not even when its content is new; callers use Build or
  // the filter control for that.
  if (AList == FSourceListObject->List()) return;
  FSourceListObject->SetList(AList);
  BuildColumns();
  // With a filter control the tree isn't built here. The control gets the new list and definitions
  // first and then runs, and the build comes through the OnAfterFilter handler that
  // SetFilterControl set. Building directly would show the filtered list of the old source.
  if (TFilterControl* control = FFilterControl.data()) {
    control->SetSourceList(AList);
    control->SetFieldDefinitions(GetFieldDefinitions());
    control->Execute();
  } else {
    Build();
  }
}

void TObjectTree::SetFilteredList(TObject* AList) {
  FFilteredListObject->SetList(AList);
}

void TObjectTree::ReleaseFilteredList(const TObject* AList) {
  // The filter control may outlive the tree; it must not keep the tree's list.
  if (TFilterControl* control = FFilterControl.data())
    if (control->GetFilteredList() == AList) control->SetFilteredList(nullptr);
}

TObject* TObjectTree::GetSourceList() const {
  return FSourceListObject->List();
}

TObject* TObjectTree::GetFilteredList() const {
  return FFilteredListObject->List();
}

TObject* TObjectTree::GetList() const {
  const TListObject* shown = GetShownList();
  return shown ? shown->List() : nullptr;
}

// This choice decides what the agent and record builds walk through: the filtered list as soon as
// a filter control is set, else the source. The result is the holder of the list, which is there
// even when no list is assigned.
TListObject* TObjectTree::GetShownList() const {
  return FFilterControl ? FFilteredListObject.get() : FSourceListObject.get();
}

// With a filter control the control has already asked IsValidObject through its OnIsValidObject,
// so the objects it let through are not tested a second time. Without one the tree has to ask the
// handler itself.
bool TObjectTree::IsShownObject(TObject* AObject) {
  if (FFilterControl) return true;
  if (FOnIsValidObject) return FOnIsValidObject(AObject);
  return true;
}

bool TObjectTree::IsValidObject(TObject* AObject) {
  return FOnIsValidObject ? FOnIsValidObject(AObject) : true;
}

void TObjectTree::SetFilterControl(TFilterControl* AControl) {
  if (AControl == FFilterControl.data()) return;
  FFilterControl = AControl;
  if (!AControl) return;
  // The handlers stay in the control, which may live longer than the tree. They hold a guarded
  // pointer and do nothing, or answer null or false, once the tree is gone.
  const QPointer<TObjectTree> self(this);
  AControl->OnAfterFilter = [self] {
    if (self) self->FilterControlAfterFilter();
  };
  AControl->OnAfterSearch = [self](TObject* AObject) {
    if (self) self->FilterControlAfterSearch(AObject);
  };
  AControl->OnGetSearchStartObject = [self]() -> TObject* {
    return self ? self->GetSearchStartObject() : nullptr;
  };
  // New field definitions build the filters from them at once; only unchanged ones need a build.
  const TFieldDefinitionList* definitions = AControl->FieldDefinitions();
  AControl->SetSourceList(GetSourceList());
  AControl->SetFilteredList(GetFilteredList());
  AControl->SetFieldDefinitions(GetFieldDefinitions());
  AControl->OnIsValidObject = [self](TObject* AObject) {
    return self ? self->IsValidObject(AObject) : false;
  };
  if (AControl->FieldDefinitions() == definitions) AControl->Build();
}

void TObjectTree::FilterControlAfterFilter() {
  Build();
}

void TObjectTree::FilterControlAfterSearch(TObject* AFoundObject) {
  if (!IsTreeVisible()) return;
  // The build comes before the search result is focused, since FocusByID looks among the nodes and
  // the object found may not have one yet.
  Build();
  if (AFoundObject) {
    QString id;
    GetObjectID(AFoundObject, id);
    SetActiveID(id);
  } else {
    ModalDialog().Inform(QStringLiteral("Search"), QStringLiteral("No matching entries found."));
  }
}

// ---- focus by ID ----

bool TObjectTree::IsTreeVisible() const {
  // True unless the tree was hidden on purpose. isVisible() would also be false while the window
  // around the tree is not shown yet, and a tree filled in that state would stay empty.
  return !(testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden));
}

// Equal IDs alone are no reason to stop: after a rebuild FActiveID still has its value while no
// node is focused, so the focused node has to carry the ID as well. The ID is stored even when no
// node with it is found. A hidden tree ignores the call.
void TObjectTree::SetActiveID(const QString& AID) {
  if (!IsTreeVisible()) return;
  if (AID == FActiveID && NodeCarriesID(FocusedNode(), FActiveID)) return;
  FActiveID = AID;
  FocusByID(AID);
}

bool TObjectTree::FocusByID(const QString& AID) {
  if (AID.isEmpty()) {
    if (FocusedNode()) ClearFocusAndSelection();
    return false;
  }
  TVirtualNode* found = nullptr;
  const QStringList path = FFocusedPathIDs->ToStringList();
  if (!path.isEmpty() && path.first() == AID) {
    TVirtualNode* parent = RootNode();
    // An object can stand at several places, so the last focused path is tried first to return to
    // the same one. The path starts with the node and ends at the top level, hence the walk
    // backwards: for {C, B, A} it looks for A under the root, then B under A, then C under B. One
    // missing step ends it with nothing found.
    for (qsizetype level = path.size() - 1; level >= 0 && parent; --level) {
      TVirtualNode* match = nullptr;
      for (int i = 0; i < parent->ChildCount() && !match; ++i)
        if (NodeID(parent->Child(i)) == path.at(level)) match = parent->Child(i);
      parent = match;
      if (level == 0) found = match;
    }
  }
  // Without a usable path the first node with the ID is taken, parents before their children and
  // siblings in order.
  if (!found) {
    const QList<TVirtualNode*> nodes = AllNodes();
    for (TVirtualNode* node : nodes)
      if (NodeCarriesID(node, AID)) {
        found = node;
        break;
      }
  }
  // Also false for null, so an ID that isn't in the tree leaves focus and selection as they are.
  if (!NodeCarriesID(found, AID)) return false;
  ExpandAncestors(found);
  // With Shift or Ctrl held down the node is added to the selection; otherwise it replaces it.
  // Selecting comes before focusing, so the handlers called by the change of focus already see the
  // new selection.
  SelectNode(found, FIsSelecting);
  SetFocusedNode(found);
  return true;
}

// Like SetActiveID, but for one certain place: the node must also lie directly under a node with
// AParentID, and an empty AParentID means the top level. The commands that move records to a
// master need this, as the same record may stand under other parents too. If no such node exists
// the focus stays where it is.
void TObjectTree::SetActiveChildID(const QString& AParentID, const QString& AValue) {
  if (!IsTreeVisible()) return;
  TVirtualNode* focused = FocusedNode();
  const bool parentCarries =
      focused && (focused->Parent()->IsRoot() ? AParentID.isEmpty()
                                              : NodeCarriesID(focused->Parent(), AParentID));
  if (AValue == FActiveID && NodeCarriesID(focused, FActiveID) && parentCarries) return;
  FActiveID = AValue;
  if (AValue.isEmpty()) {
    ClearFocusAndSelection();
    return;
  }
  const QList<TVirtualNode*> nodes = AllNodes();
  for (TVirtualNode* node : nodes) {
    if (!NodeCarriesID(node, AValue)) continue;
    TVirtualNode* parent = node->Parent();
    const bool parentMatches =
        parent->IsRoot() ? AParentID.isEmpty() : NodeCarriesID(parent, AParentID);
    if (!parentMatches) continue;
    ExpandAncestors(node);
    SelectNode(node, FIsSelecting);
    SetFocusedNode(node);
    return;
  }
}

// ---- nodes ----

TVirtualNode* TObjectTree::RootNode() const {
  return FModel->Root();
}

TVirtualNode* TObjectTree::FocusedNode() const {
  const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
  return current.isValid() ? FModel->NodeOf(current) : nullptr;
}

// NoUpdate moves the focus and leaves the selection alone; SelectNode does that part. A null node
// gives the invalid index and so takes the focus away.
void TObjectTree::SetFocusedNode(TVirtualNode* ANode) {
  if (!selectionModel()) return;
  selectionModel()->setCurrentIndex(FModel->IndexOf(ANode), QItemSelectionModel::NoUpdate);
}

QList<TVirtualNode*> TObjectTree::SelectedNodes() const {
  QList<TVirtualNode*> nodes;
  if (!selectionModel()) return nodes;
  const QModelIndexList rows = selectionModel()->selectedRows(0);
  for (const QModelIndex& index : rows)
    nodes << FModel->NodeOf(index);
  return nodes;
}

void TObjectTree::SelectNode(TVirtualNode* ANode, bool AAdd) {
  if (!selectionModel() || !ANode || ANode->IsRoot()) return;
  const QModelIndex index = FModel->IndexOf(ANode);
  selectionModel()->select(
      index, (AAdd ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                 QItemSelectionModel::Rows);
}

void TObjectTree::ClearFocusAndSelection() {
  if (!selectionModel()) return;
  selectionModel()->clearSelection();
  selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

// Lists a parent before its children and goes down each branch before the next sibling. Nodes
// under collapsed parents are included, so searches by ID or object find them too.
QList<TVirtualNode*> TObjectTree::AllNodes() const {
  QList<TVirtualNode*> nodes;
  std::function<void(TVirtualNode*)> walk = [&](TVirtualNode* AParent) {
    for (int i = 0; i < AParent->ChildCount(); ++i) {
      nodes << AParent->Child(i);
      walk(AParent->Child(i));
    }
  };
  walk(RootNode());
  return nodes;
}

// Counts all nodes of the tree, also those that a collapsed parent hides from view.
int TObjectTree::VisibleCount() const {
  return AllNodes().size();
}

int TObjectTree::TopLevelCount() const {
  return RootNode()->ChildCount();
}

TVirtualNode* TObjectTree::NodeAt(const QPoint& APos) const {
  const QModelIndex index = indexAt(APos);
  return index.isValid() ? FModel->NodeOf(index) : nullptr;
}

QModelIndex TObjectTree::NodeToIndex(const TVirtualNode* ANode, int AColumn) const {
  return FModel->IndexOf(ANode, AColumn);
}

// An index of another model is refused, because its internal pointer would not be one of these
// nodes.
TVirtualNode* TObjectTree::IndexToNode(const QModelIndex& AIndex) const {
  return AIndex.isValid() && AIndex.model() == FModel ? FModel->NodeOf(AIndex) : nullptr;
}

void TObjectTree::ExpandAncestors(TVirtualNode* ANode) {
  if (!ANode) return;
  for (TVirtualNode* parent = ANode->Parent(); parent && !parent->IsRoot();
       parent = parent->Parent())
    expand(FModel->IndexOf(parent));
}

void TObjectTree::SetNodeExpanded(TVirtualNode* ANode, bool AExpanded) {
  if (!ANode || ANode->IsRoot()) return;
  setExpanded(FModel->IndexOf(ANode), AExpanded);
}

bool TObjectTree::NodeExpanded(TVirtualNode* ANode) const {
  return ANode && !ANode->IsRoot() && isExpanded(FModel->IndexOf(ANode));
}

TVirtualNode* TObjectTree::TopLevelNodeOf(TVirtualNode* ANode) const {
  if (!ANode || ANode->IsRoot()) return nullptr;
  TVirtualNode* node = ANode;
  while (node->Parent() && !node->Parent()->IsRoot())
    node = node->Parent();
  return node;
}

// The node's own ID comes first and the top-level ID last; FocusByID depends on this order.
QStringList TObjectTree::NodePath(TVirtualNode* ANode) const {
  QStringList path;
  for (TVirtualNode* node = ANode; node && !node->IsRoot(); node = node->Parent())
    path << NodeID(node);
  return path;
}

QString TObjectTree::NodeID(TVirtualNode* ANode) const {
  QString id;
  TObject* object = NodeToObject(ANode);
  if (object) const_cast<TObjectTree*>(this)->GetObjectID(object, id);
  return id;
}

// The test for an object matters when AID is empty: a node whose object has died yields an empty
// ID too and would otherwise count as a match.
bool TObjectTree::NodeCarriesID(TVirtualNode* ANode, const QString& AID) const {
  if (!ANode || ANode->IsRoot() || !NodeToObject(ANode)) return false;
  return NodeID(ANode) == AID;
}

// The nodes from a top-level node down to the one being expanded, and the object and tag of
// each as a counted set: a deep tree (a long chain of links) asks about its path once per node,
// which walked would cost the square of its depth.
struct TObjectTree::TBuildPath {
  using TKey = QPair<const TObject*, const TObject*>;
  std::vector<TVirtualNode*> Nodes;
  // Tells Enter at once whether a node is on the path, where a look through Nodes would take time
  // that grows with the depth.
  QSet<const TVirtualNode*> OnPath;
  QHash<TKey, int> Keys;

  const TVirtualNode* Top() const { return Nodes.empty() ? nullptr : Nodes.back(); }
  bool Holds(const TObject* AObject, const TObject* ATag) const {
    return Keys.contains(TKey(AObject, ATag));
  }
  void Push(TVirtualNode* ANode) {
    Nodes.push_back(ANode);
    OnPath.insert(ANode);
    ++Keys[TKey(ANode->Object(), ANode->Tag())];
  }
  void Pop() {
    TVirtualNode* node = Nodes.back();
    Nodes.pop_back();
    OnPath.remove(node);
    // Holds asks only whether the key exists, so a pair must leave the map when its last use on
    // the path ends. The count keeps it there while another node of the path has the same object
    // and tag.
    const auto key = Keys.find(TKey(node->Object(), node->Tag()));
    if (key != Keys.end() && --key.value() <= 0) Keys.erase(key);
  }
  // The path becomes the node's ancestors and the node. Ancestors that were never expanded (made
  // by the expansion that queued the node) join it on the way.
  void Enter(TVirtualNode* ANode) {
    // First climbs from the node to the nearest ancestor on the path, then drops what lies below
    // that one, then adds the skipped ancestors from the top down. With the path A, B, C and a
    // node D under A, C and B are taken off and D is added, which gives A, D. A new top-level node
    // meets no one and empties the path first.
    std::vector<TVirtualNode*> joining;
    TVirtualNode* joint = ANode->Parent();
    while (joint && !joint->IsRoot() && !OnPath.contains(joint)) {
      joining.push_back(joint);
      joint = joint->Parent();
    }
    while (!Nodes.empty() && Nodes.back() != joint)
      Pop();
    for (auto it = joining.rbegin(); it != joining.rend(); ++it)
      Push(*it);
    Push(ANode);
  }
  void Clear() {
    Nodes.clear();
    OnPath.clear();
    Keys.clear();
  }
};

namespace {
// Counts the steps up that IsRepeatedOnPath makes, for the trees together; it shows whether the
// set really spares the long walks.
quint64 ObjectTreePathNodesCompared = 0;
} // namespace

quint64 TObjectTree::PathNodesCompared() {
  return ObjectTreePathNodesCompared;
}

bool TObjectTree::IsRepeatedOnPath(TVirtualNode* ANode) const {
  TObject* object = NodeToObject(ANode);
  if (!object) return false;
  const TObject* tag = ANode->Tag();
  // While ExpandDepthFirst expands a node, a child just added to it has that node as its parent,
  // so the first step already reaches the set. Outside such a run the path is empty and top is
  // null; the loop then compares each ancestor up to the root, as the record tree's build does.
  const TVirtualNode* top = FPath ? FPath->Top() : nullptr;
  for (TVirtualNode* parent = ANode->Parent(); parent && !parent->IsRoot();
       parent = parent->Parent()) {
    ++ObjectTreePathNodesCompared;
    // The rest of the way up is the path's set.
    if (parent == top) return FPath->Holds(object, tag);
    if (parent->Object() == object && parent->Tag() == tag) return true;
  }
  return false;
}

// AExpand adds a node's children to the tree and puts those to be expanded in turn into the list
// it is given. A stack of pending nodes replaces recursion, so a long chain of links can't exhaust
// the call stack. A queue of A and B is pushed as B, A; A comes off first, and its children A1 and
// A2 go on top, which gives the order A, A1, A2, B.
void TObjectTree::ExpandDepthFirst(
    TVirtualNodePointerList& AQueue,
    const std::function<void(TVirtualNode*, TVirtualNodePointerList*)>& AExpand) {
  if (!FPath) FPath = std::make_unique<TBuildPath>();
  std::vector<TVirtualNode*> pending;
  // Taken backwards, so that siblings are expanded in their order.
  const auto take = [&pending](const TVirtualNodePointerList& AFrom) {
    for (qsizetype i = AFrom.Count() - 1; i >= 0; --i)
      pending.push_back(AFrom.GetNode(i));
  };
  take(AQueue);
  FPath->Clear();
  // One list for the children of every node, rather than one allocated per node.
  TVirtualNodePointerList queued;
  while (!pending.empty()) {
    TVirtualNode* node = pending.back();
    pending.pop_back();
    FPath->Enter(node);
    queued.Clear();
    AExpand(node, &queued);
    take(queued);
  }
  // The path holds node addresses, which the next clear hands to other objects, so it must not
  // outlast the run.
  FPath->Clear();
}

TObject* TObjectTree::GetFocusedObject() const {
  return NodeToObject(FocusedNode());
}

// Moves the focus to the first node that shows this very object. Neither the selection nor
// FActiveID is changed, and an object without a node changes nothing.
void TObjectTree::SetFocusedObject(TObject* AObject) {
  if (!AObject) return;
  const QList<TVirtualNode*> nodes = AllNodes();
  for (TVirtualNode* node : nodes)
    if (NodeToObject(node) == AObject) {
      SetFocusedNode(node);
      return;
    }
}

TObject* TObjectTree::GetFocusedTag() const {
  return NodeToTag(FocusedNode());
}

TObject* TObjectTree::GetFirstObject() const {
  return NodeToObject(RootNode()->FirstChild());
}

TObject* TObjectTree::NodeToObject(TVirtualNode* ANode) const {
  return ANode && !ANode->IsRoot() ? ANode->Object() : nullptr;
}

TObject* TObjectTree::NodeToTag(TVirtualNode* ANode) const {
  return ANode && !ANode->IsRoot() ? ANode->Tag() : nullptr;
}

// Looks up the QObject part of object and tag for the guards. Callers that already have the typed
// pointer, as for agents, use AddGuardedNode directly and save these casts for each node.
TVirtualNode* TObjectTree::AddObjectNode(TVirtualNode* AParent, TObject* AObject, TObject* ATag) {
  return AddGuardedNode(AParent, AObject, dynamic_cast<QObject*>(AObject), ATag,
                        dynamic_cast<QObject*>(ATag));
}

TVirtualNode* TObjectTree::AddGuardedNode(TVirtualNode* AParent, TObject* AObject,
                                          QObject* AObjectGuard, TObject* ATag,
                                          QObject* ATagGuard) {
  return FModel->AppendNode(AParent, AObject, AObjectGuard, ATag, ATagGuard, FUpdateCount == 0);
}

QString TObjectTree::CellText(TVirtualNode* ANode, int AColumn) {
  QString text;
  GetCellText(ANode, AColumn, text);
  return text;
}

void TObjectTree::GetCellText(TVirtualNode* ANode, int AColumn, QString& AText) {
  // Stays as the text when the method asked below doesn't set one. Column 0 is the caption and
  // column n shows field n - 1, so column 1 asks for field 0.
  AText = NAText;
  TObject* object = NodeToObject(ANode);
  if (AColumn >= 1)
    GetObjectColumnText(object, AColumn - 1, AText);
  else
    GetObjectCaption(object, NodeToTag(ANode), AText, ANode);
}

// The path is stored before the handlers are told, so a handler that focuses by ID already finds
// the new place. A lost focus comes here as null and leaves an empty path, and the handlers then
// get an empty ID and no object.
void TObjectTree::FocusChanged(TVirtualNode* ANode) {
  FFocusedPathIDs->Clear();
  FFocusedPathIDs->AddStrings(NodePath(ANode));
  ObjectSelected(NodeToObject(ANode));
}

void TObjectTree::CurrentChanged(const QModelIndex& ACurrent) {
  FocusChanged(ACurrent.isValid() ? FModel->NodeOf(ACurrent) : nullptr);
}

void TObjectTree::ObjectSelected(TObject* AObject) {
  if (!FOnObjectSelected) return;
  QString id;
  if (AObject) GetObjectID(AObject, id);
  FOnObjectSelected(id, AObject, GetSourceList());
}

// ---- services ----

TMessenger* TObjectTree::GetMessenger() const {
  // Only an owner that is a form agent has a messenger. For another owner, or one already
  // destroyed, the result is null, and the commands that need to send do nothing.
  auto* form = qobject_cast<TGUIFormAgent*>(FOwner.data());
  return form ? form->Messenger() : nullptr;
}

bool TObjectTree::GetEditable() const {
  return FOnGetEditable ? FOnGetEditable() : true;
}

void TObjectTree::RepaintNodes() {
  FModel->AllChanged();
  viewport()->update();
}

// Refreshes one node. The focused one is preferred, so an object that stands at several places is
// updated where the user is; otherwise it is the first node with the ID. An unknown ID ends in
// NodeChanged with null, which does nothing.
void TObjectTree::UpdateObject(const QString& AObjectID) {
  TVirtualNode* node = FocusedNode();
  if (!NodeCarriesID(node, AObjectID)) {
    node = nullptr;
    const QList<TVirtualNode*> nodes = AllNodes();
    for (TVirtualNode* candidate : nodes)
      if (NodeCarriesID(candidate, AObjectID)) {
        node = candidate;
        break;
      }
  }
  FModel->NodeChanged(node);
}

void TObjectTree::ShowFocusedNode() {
  TVirtualNode* focused = FocusedNode();
  if (!focused) return;
  ExpandAncestors(focused);
  SelectNode(focused, FIsSelecting);
  scrollTo(FModel->IndexOf(focused));
}

void TObjectTree::SetDetailsVisible(bool AValue) {
  if (AValue == FDetailsVisible) return;
  FDetailsVisible = AValue;
  Build();
}

void TObjectTree::SetTreeView(bool AValue) {
  if (AValue == FTreeView) return;
  FTreeView = AValue;
  setRootIsDecorated(FTreeView);
  Build();
}

void TObjectTree::GetRecordFieldText(TRecord* ARecord, int AFieldIndex, QString& AText) {
  AText.clear();
  if (!ARecord) return;
  TFieldDefinitionList* definitions = GetFieldDefinitions();
  TFieldDefinition* definition = definitions ? definitions->FieldDefinitions(AFieldIndex) : nullptr;
  if (!definition) return;
  const TRecordField* field = ARecord->Fields(AFieldIndex);
  const QString value = field ? field->StrValue() : QString();
  if (definition->FieldName() == QLatin1String("Password")) {
    // A password never shows, whatever the field holds.
    AText = QStringLiteral("*****");
    return;
  }
  // Such a field holds the ID of a record in another list, so the name of that record is shown.
  // When the list has no record with the ID, the ID itself appears rather than an empty cell.
  if (const TRecordList* lookup = definition->LookupRecords()) {
    const TRecord* record = lookup->GetByID(value);
    AText = record ? record->Name() : value;
    return;
  }
  AText = value;
}

// ---- columns and menu ----

void TObjectTree::BuildColumns() {
  TFieldDefinitionList* definitions = GetFieldDefinitions();
  if (!definitions || !FDetailsVisible) {
    HideHeaderColumns();
    return;
  }
  // The caption column comes first and the fields follow, which is why a field's column is its
  // index plus one. A width of 0 asks for no minimum.
  QStringList captions{QStringLiteral("Name")};
  QList<int> widths{200};
  for (qsizetype i = 0; i < definitions->Count(); ++i)
    if (const TFieldDefinition* definition = definitions->FieldDefinitions(i)) {
      captions << definition->FieldName();
      widths << 0;
    }
  SetHeaderColumns(captions, widths);
}

void TObjectTree::SetHeaderColumns(const QStringList& ACaptions, const QList<int>& AMinWidths) {
  FModel->SetColumns(ACaptions, FUpdateCount == 0);
  setHeaderHidden(ACaptions.isEmpty());
  // Columns are only ever widened: with a minimum of 200 a section of 100 becomes 200, while one
  // the user has pulled to 300 stays. A rebuild therefore keeps the widths chosen by hand.
  for (int i = 0; i < AMinWidths.size() && i < ACaptions.size(); ++i)
    if (AMinWidths.at(i) > 0 && header()->sectionSize(i) < AMinWidths.at(i))
      header()->resizeSection(i, AMinWidths.at(i));
}

void TObjectTree::HideHeaderColumns() {
  FModel->SetColumns({}, FUpdateCount == 0);
  setHeaderHidden(true);
}

QStringList TObjectTree::ColumnCaptions() const {
  return isHeaderHidden() ? QStringList() : FModel->Columns();
}

void TObjectTree::CreateMenu() {
  FMenu = new QMenu(this);
  FMenu->setSeparatorsCollapsible(true);
  // Texts, ticks and enabled states are set each time the menu opens, so nothing has to update
  // them when the selection changes.
  connect(FMenu, &QMenu::aboutToShow, this, [this] { MenuPopup(); });
}

void TObjectTree::BuildMenu() {
  FMenu->clear();
  FMITreeView = FMenu->addAction(QStringLiteral("Tree View"));
  FMITreeView->setCheckable(true);
  connect(FMITreeView, &QAction::triggered, this, [this] { ToggleTreeView(); });
  FMIShowDetails =
      AddMenuCommand(FMenu, QStringLiteral("Show Details"), this, [this] { ToggleDetails(); });
  FMenu->addSeparator();
}

void TObjectTree::MenuPopup() {
  FMITreeView->setChecked(FTreeView);
  FMIShowDetails->setText(FDetailsVisible ? QStringLiteral("Hide Details")
                                          : QStringLiteral("Show Details"));
}

// The result is an error text, and an empty one means success, as the record tree's version shows.
// The base tree has no export and returns this message without touching the file.
QString TObjectTree::SaveToFile(const QString& AFile, bool AFiltered) {
  Q_UNUSED(AFile)
  Q_UNUSED(AFiltered)
  return QStringLiteral("\"SaveToFile\" not implemented.");
}

// ---- keys, mouse, drag and drop ----

void TObjectTree::KeyPress(int& AKey) {
  if (AKey != ' ') return;
  if (TVirtualNode* focused = FocusedNode()) SetNodeExpanded(focused, !NodeExpanded(focused));
  // Zero tells keyPressEvent that the key is used up, so a space doesn't reach the view's own
  // handling as well. Overrides look at the key after this call and must expect 0.
  AKey = 0;
}

void TObjectTree::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() == Qt::Key_Shift || AEvent->key() == Qt::Key_Control) FIsSelecting = true;
  int key = 0;
  // Both Enter keys become 13, the value that overrides of KeyPress test for; other keys come as
  // the first character of their text. Keys without text, such as the arrows, leave key at 0 and
  // go straight to the view.
  if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter)
    key = 13;
  else if (!AEvent->text().isEmpty())
    key = AEvent->text().at(0).unicode();
  if (key != 0) {
    // The owner's handler comes first and can end the matter by returning true. A key that
    // KeyPress acts on without setting it to 0, as Enter in the agent tree, still goes on to the
    // view afterwards.
    if (OnTreeKeyPress && OnTreeKeyPress(this, key)) {
      AEvent->accept();
      return;
    }
    KeyPress(key);
    if (key == 0) {
      AEvent->accept();
      return;
    }
  }
  QTreeView::keyPressEvent(AEvent);
}

void TObjectTree::keyReleaseEvent(QKeyEvent* AEvent) {
  if (AEvent->key() == Qt::Key_Shift || AEvent->key() == Qt::Key_Control) FIsSelecting = false;
  QTreeView::keyReleaseEvent(AEvent);
}

// One entry for presses and double clicks, which derived trees override to add their own reaction.
// The order is: select by another button, let Qt handle the event, then tell OnTreeMouseDown, so
// the handler finds focus and selection up to date.
void TObjectTree::MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift,
                            const QPoint& APos, bool ADoubleClick) {
  // With FRightSelect a press of another button selects and focuses just the node under the mouse,
  // so that the menu speaks about that node. On an empty place it ends here, and OnTreeMouseDown
  // is not told.
  if (AButton != Qt::LeftButton && FRightSelect) {
    TVirtualNode* node = NodeAt(APos);
    if (!node) return;
    SelectNode(node, false);
    SetFocusedNode(node);
  }
  // The event waits in FMouseEvent because this method's parameters don't carry it. It is cleared
  // first, so the event reaches Qt once at most. Another button with FRightSelect isn't passed on:
  // Qt's own selection would change the one just made.
  if (QMouseEvent* event = FMouseEvent) {
    FMouseEvent = nullptr;
    if (ADoubleClick)
      QTreeView::mouseDoubleClickEvent(event);
    else if (AButton == Qt::LeftButton || !FRightSelect)
      QTreeView::mousePressEvent(event);
  }
  if (OnTreeMouseDown) OnTreeMouseDown(this, AButton, AShift, ADoubleClick);
}

void TObjectTree::mousePressEvent(QMouseEvent* AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  FDragArmed = AEvent->button() == Qt::LeftButton && NodeAt(pos);
  FDragStart = pos;
  // Puts the earlier pointer back on leaving, so no event address remains once Qt has finished
  // with the event.
  const QScopedValueRollback guard(FMouseEvent, AEvent);
  MouseDown(AEvent->button(), AEvent->modifiers(), pos, false);
}

void TObjectTree::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  const QScopedValueRollback guard(FMouseEvent, AEvent);
  MouseDown(AEvent->button(), AEvent->modifiers(), AEvent->position().toPoint(), true);
}

void TObjectTree::mouseMoveEvent(QMouseEvent* AEvent) {
  if (FDragArmed && (AEvent->buttons() & Qt::LeftButton) &&
      (AEvent->position().toPoint() - FDragStart).manhattanLength() >=
          QApplication::startDragDistance()) {
    // Disarmed before the drag starts, so that one press begins one drag at most. When StartDrag
    // has nothing to offer, the move goes on to the view as usual.
    FDragArmed = false;
    if (TDragObjectMimeData* data = StartDrag()) {
      auto* drag = new QDrag(this);
      // The QDrag takes over the data, so StartDrag's result must be newly made and not kept
      // elsewhere. exec() returns only when the drag is over; the tree may have been rebuilt by
      // then, so no node may be used after it.
      drag->setMimeData(data);
      drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
      return;
    }
  }
  QTreeView::mouseMoveEvent(AEvent);
}

TDragObjectMimeData* TObjectTree::StartDrag() {
  return nullptr;
}

void TObjectTree::contextMenuEvent(QContextMenuEvent* AEvent) {
  if (FMenu) FMenu->popup(AEvent->globalPos());
}

namespace {
const TDragObjectMimeData* TreeDragData(const QMimeData* AData) {
  return TDragObjectMimeData::From(AData);
}

// Entering and moving over a tree ask the same question: does the tree take what is dragged here.
void AnswerDragOver(const TEventTreeDragOver& AOnDragOver, QDragMoveEvent* AEvent) {
  const TDragObjectMimeData* data = TreeDragData(AEvent->mimeData());
  // Refused unless the handler says otherwise. Foreign data and a missing handler end in ignore()
  // as well. The handler gets the position, so the answer can change from node to node while the
  // mouse moves.
  bool accept = false;
  if (data && AOnDragOver) AOnDragOver(data, AEvent->position().toPoint(), accept);
  if (accept)
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}
} // namespace

void TObjectTree::dragEnterEvent(QDragEnterEvent* AEvent) {
  AnswerDragOver(OnDragOver, AEvent);
}

void TObjectTree::dragMoveEvent(QDragMoveEvent* AEvent) {
  AnswerDragOver(OnDragOver, AEvent);
}

// Qt sends a drop only after the last move over the tree was accepted, so whether the place fits
// was settled by OnDragOver. Here only the kind of data and the handler are checked again.
void TObjectTree::dropEvent(QDropEvent* AEvent) {
  const TDragObjectMimeData* data = TreeDragData(AEvent->mimeData());
  if (!data || !OnDragDrop) {
    AEvent->ignore();
    return;
  }
  OnDragDrop(data, AEvent->position().toPoint());
  AEvent->acceptProposedAction();
}

// ---- TTypedObjectTree ----

template <class TList, class TItem>
TTypedObjectTree<TList, TItem>::TTypedObjectTree(QWidget* AOwner, QWidget* AParent,
                                                 std::unique_ptr<TList> AFiltered)
    : TObjectTree(AOwner, AParent), FFilteredList(std::move(AFiltered)) {
  // Only the address is handed on; the typed tree owns the filtered list. That is why the derived
  // destructors take it back from a filter control before it goes.
  SetFilteredList(FFilteredList.get());
}

template <class TList, class TItem> TTypedObjectTree<TList, TItem>::~TTypedObjectTree() = default;

template <class TList, class TItem> TList* TTypedObjectTree<TList, TItem>::ShownTyped() const {
  return ShownListAs<TList>(GetShownList());
}

template <class TList, class TItem> TList* TTypedObjectTree<TList, TItem>::SourceTyped() const {
  return dynamic_cast<TList*>(GetSourceList());
}

template <class TList, class TItem>
TItem* TTypedObjectTree<TList, TItem>::NodeTyped(TVirtualNode* ANode) const {
  return dynamic_cast<TItem*>(NodeToObject(ANode));
}

// The template's methods are defined in a source file, so other files can link only to the two
// forms made here. A tree over another pair of types needs its own line.
template class TTypedObjectTree<TAgentList, TAgent>;
template class TTypedObjectTree<TRecordList, TRecord>;

// ---- TAgentTree ----

TAgentTree::TAgentTree(QWidget* AOwner, QWidget* AParent)
    : TTypedObjectTree(AOwner, AParent, std::make_unique<TAgentList>(false)) {}

// Released while the tree is still whole: the model asks the tree's own overrides.
TAgentTree::~TAgentTree() {
  ReleaseFilteredList(FilteredTyped());
}

void TAgentTree::SetSourceAgents(TAgentList* AList) {
  SetSourceList(AList);
}

TVirtualNode* TAgentTree::AddAgentNode(TVirtualNode* AParent, TAgent* AAgent, TAgent* ATag) {
  return AddGuardedNode(AParent, AAgent, AAgent, ATag, ATag);
}

// Without a messenger, or with an addressee that is null or no QObject, nothing is sent. Callers
// can therefore pass a node's tag without checking that it has one.
void TAgentTree::SendShowAgent(TObject* AAddressee) {
  TMessenger* messenger = GetMessenger();
  QObject* target = MessageTarget(AAddressee);
  if (messenger && target) messenger->Send(msgShowAgent, target);
}

void TAgentTree::ShowFocusedAgent() {
  if (!GetMessenger()) return;
  if (TAgent* agent = GetFocusedAgent()) SendShowAgent(agent);
}

void TAgentTree::MessageHandler(TAgentMessage& AMessage) {
  switch (AMessage.ID) {
  case msgAgentAdded:
  case msgAgentListChanged:
  case msgAgentDisconnected:
    // The control must run again, since the filtered list doesn't have the change yet; its handler
    // then builds. A renamed agent needs neither: the nodes stay and only their texts are fetched
    // anew.
    if (TFilterControl* control = FFilterControl.data())
      control->Execute();
    else
      Build();
    break;
  case msgAgentRenamed:
    RepaintNodes();
    break;
  default:
    break;
  }
}

void TAgentTree::WatchAgents() {
  auto watch = [this](const TListObject* AList) {
    const QList<TObject*> entries = ListObjects(AList);
    for (TObject* entry : entries) {
      // The dead are left out before the cast, which would read an agent that no longer exists.
      // FWatched makes sure that each agent is connected once, although every build comes by here.
      if (!entry || FWatched.contains(entry) || FDeadAgents.contains(entry)) continue;
      auto* agent = dynamic_cast<QObject*>(entry);
      if (!agent) continue;
      FWatched.insert(entry);
      connect(agent, &QObject::destroyed, this,
              [this, agent, entry] { AgentDestroyed(agent, entry); });
    }
  };
  watch(FSourceListObject.get());
  watch(FFilteredListObject.get());
}

// Called from the end of the agent's destruction, when nothing of the agent may be read any more.
// Leaving FWatched lets a new agent at the same address be connected again. Until the rebuild,
// nodes of the agent give null through their guards.
void TAgentTree::AgentDestroyed(const QObject* AAgent, const TObject* AEntry) {
  Q_UNUSED(AAgent)
  FWatched.remove(AEntry);
  // Only the address is used: the agent is gone.
  FilteredTyped()->Extract(const_cast<TObject*>(AEntry));
  // The source list belongs to others and is not changed here. While it still holds the address,
  // the address is marked dead, and each walk over the list skips it.
  if (ListIndexOf(FSourceListObject.get(), AEntry) >= 0) FDeadAgents.insert(AEntry);
  if (FRebuildQueued) return;
  // One rebuild is queued however many agents go at once. The timer fires when control is back in
  // the event loop, so the build doesn't run in the middle of a destructor.
  FRebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    FRebuildQueued = false;
    Build();
  });
}

QList<TAgent*> TAgentTree::ShownAgents(std::vector<const std::type_info*>* AClasses) const {
  QList<TAgent*> agents;
  TakeShownAgents(agents, AClasses, nullptr);
  return agents;
}

void TAgentTree::TakeShownAgents(QList<TAgent*>& AAgents,
                                 std::vector<const std::type_info*>* AClasses,
                                 const std::function<void(qsizetype, qsizetype)>* ARun) const {
  // Read as they stand: a loop over a list of its own would copy the entries first.
  const QList<TObject*> entries = ListObjects(GetShownList());
  AAgents.clear();
  AAgents.reserve(entries.size());
  if (AClasses) {
    AClasses->clear();
    AClasses->reserve(std::size_t(entries.size()));
  }
  // Each agent's class is read from the agent, and a long list's agents lie apart in memory: the
  // ones a few places ahead are asked for meanwhile.
  constexpr qsizetype ClassesAhead = 8;
  // The end of what ARun has been told so far. If a run were 100 agents and 250 were shown, the
  // calls would be (0, 100), (100, 200) and, after the loop, (200, 250). Indexes count the agents
  // taken, not the entries of the list.
  qsizetype told = 0;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    // Only a hint to the processor that can't fault, so even the address of a destroyed agent may
    // be given here, ahead of the test below.
    if (i + ClassesAhead < entries.size()) __builtin_prefetch(entries.at(i + ClassesAhead));
    TObject* entry = entries.at(i);
    if (!entry || FDeadAgents.contains(entry)) continue;
    if (auto* agent = CachedCast<TAgent>(entry)) {
      AAgents << agent;
      // The class list runs parallel to AAgents: entry i is the class of agent i. Both are filled
      // in this one branch, so skipped entries leave no gap in either.
      if (AClasses) AClasses->push_back(&typeid(*entry));
      if (ARun && AAgents.size() - told == BuildAgentsRun) {
        (*ARun)(told, AAgents.size());
        told = AAgents.size();
      }
    }
  }
  if (ARun && told < AAgents.size()) (*ARun)(told, AAgents.size());
}

namespace {

// The first slot to look in for an address, in a block of AMask + 1 slots: the bits of the address
// that vary from agent to agent, spread over the block.
std::size_t BuildIndexHome(const TObject* AAgent, std::size_t AMask) {
  // The address is used as a number and the agent isn't read. The low four bits hardly vary
  // between objects on the heap and are dropped; the upper half of the product is used because the
  // differences in the address spread upwards. AMask must be a power of two less one.
  const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(AAgent));
  return std::size_t(((address >> 4) * 0x9E3779B97F4A7C15ull) >> 32) & AMask;
}

} // namespace

void TAgentTree::IndexBuildAgents() {
  // At most half the slots taken, so that a look mostly ends in its first line.
  std::size_t size = 16;
  // Doubling from 16 keeps the size a power of two, as the mask needs: 5 agents stay at 16, and
  // 100 agents get 256, the first size not below 200. The free slots are also what ends the search
  // loops, which have no other limit.
  while (size < 2 * std::size_t(FBuildAgents.size()))
    size *= 2;
  if (FBuildIndex.size() < size) FBuildIndex.resize(size);
  // A smaller list than before keeps the room and uses its start.
  FBuildIndexUsed = size;
  // Slots beyond size may keep old addresses. The mask never leads there until a larger build
  // takes them in and clears them first.
  std::fill(FBuildIndex.begin(), FBuildIndex.begin() + std::ptrdiff_t(size), TBuildIndexSlot());
  const std::size_t mask = size - 1;
  for (qsizetype i = 0; i < FBuildAgents.size(); ++i) {
    const TObject* agent = FBuildAgents.at(i);
    // A taken slot sends the search on to the next one, round the end of the block. FindBuildIndex
    // must step in the same way, or it would miss agents that were pushed aside.
    for (std::size_t slot = BuildIndexHome(agent, mask);; slot = (slot + 1) & mask) {
      TBuildIndexSlot& at = FBuildIndex[slot];
      // An agent the list holds twice keeps its first place.
      if (at.Agent == agent) break;
      if (!at.Agent) {
        at = {agent, i};
        break;
      }
    }
  }
}

const TAgentTree::TBuildIndexSlot* TAgentTree::FindBuildIndex(const TObject* AAgent) const {
  // The index is good only while a build runs, since afterwards its addresses may be out of date.
  // The search ends at the first empty slot: entries are never removed singly, so an agent can't
  // lie beyond a gap.
  if (!FBuilding || !AAgent || FBuildIndexUsed == 0) return nullptr;
  const std::size_t mask = FBuildIndexUsed - 1;
  for (std::size_t slot = BuildIndexHome(AAgent, mask);; slot = (slot + 1) & mask) {
    const TBuildIndexSlot& at = FBuildIndex[slot];
    if (at.Agent == AAgent) return &at;
    if (!at.Agent) return nullptr;
  }
}

qsizetype TAgentTree::BuildIndexOf(const TObject* AAgent) const {
  const TBuildIndexSlot* slot = FindBuildIndex(AAgent);
  return slot ? slot->Index : -1;
}

bool TAgentTree::IsInShownList(const TObject* AAgent) const {
  // During a build one look at the index replaces a search through the list for each link. Dead
  // agents never came into the index, so this way needs no test for them.
  if (FBuilding) return FindBuildIndex(AAgent) != nullptr;
  return AAgent && !FDeadAgents.contains(AAgent) && ListContains(GetShownList(), AAgent);
}

void TAgentTree::AddTopLevelNodes(TVirtualNodePointerList* AQueue) {
  const QList<TObject*> entries = ListObjects(GetShownList());
  for (TObject* entry : entries) {
    if (!entry || FDeadAgents.contains(entry)) continue;
    if (!IsShownObject(entry)) continue;
    auto* agent = dynamic_cast<TAgent*>(entry);
    // In tree view an agent with a shown super agent is left to AddLinkedChildren, which puts it
    // under that one. An entry that is no agent has no links and stays at the top level.
    if (FTreeView && agent && HasLinkedAgents(agent)) continue;
    AQueue->AddNode(agent ? AddAgentNode(nullptr, agent) : AddObjectNode(nullptr, entry, nullptr));
  }
}

void TAgentTree::AddLinkedChildren(TVirtualNode* ANode, TVirtualNodePointerList* AQueue) {
  TAgent* agent = NodeToAgent(ANode);
  if (!agent || !agent->SubAgents()) return;
  const TAgentList* subs = agent->SubAgents();
  for (qsizetype i = 0; i < subs->Count(); ++i) {
    TObject* sub = subs->GetSafeObject(i);
    if (!sub || FDeadAgents.contains(sub) || !IsInShownList(sub)) continue;
    if (!IsShownObject(sub)) continue;
    // The child gets its node even when it repeats an ancestor; it is only not expanded again. If
    // T links to A, A to B and B back to A, the branch shows T, A, B, A and ends there.
    TVirtualNode* child = AddObjectNode(ANode, sub, nullptr);
    if (!IsRepeatedOnPath(child)) AQueue->AddNode(child);
  }
}

// Only super agents that are shown count. An agent whose super agents were all filtered away thus
// moves to the top level and doesn't vanish with them.
bool TAgentTree::HasLinkedAgents(TAgent* AAgent) {
  if (!AAgent || !AAgent->SuperAgents()) return false;
  const TAgentList* supers = AAgent->SuperAgents();
  for (qsizetype i = 0; i < supers->Count(); ++i) {
    TObject* super = supers->GetSafeObject(i);
    if (super && !FDeadAgents.contains(super) && IsInShownList(super)) return true;
  }
  return false;
}

// After the clear a hidden or unassigned tree stays empty. Otherwise the steps depend on each
// other: take the living agents, index them, set FBuilding so that lookups use the index, add the
// top level, then expand it. The focus comes back last, when the nodes are complete and the reset
// has ended.
void TAgentTree::Build() {
  TObjectTree::Build();
  const TListObject* shown = GetShownList();
  if (!shown || !shown->IsAssigned() || !IsTreeVisible()) return;
  // Addresses of freed agents that no list holds any more are forgotten.
  for (auto it = FDeadAgents.begin(); it != FDeadAgents.end();)
    if (!ListContains(FSourceListObject.get(), *it) && !ListContains(shown, *it))
      it = FDeadAgents.erase(it);
    else
      ++it;
  // Comes before BeginUpdate and may therefore make a reset of its own when the captions change.
  // That costs nothing, as the tree has no nodes at this point.
  BuildColumns();
  const QString active = FActiveID;
  {
    const TWaitCursor cursor;
    BeginUpdate();
    // Nodes ask whether their agents are shown: one look at the list for the whole build.
    const std::function<void(qsizetype, qsizetype)> run = [this](qsizetype AFirst, qsizetype AEnd) {
      BuildAgentsTaken(AFirst, AEnd);
    };
    TakeShownAgents(FBuildAgents, &FBuildClasses, &run);
    IndexBuildAgents();
    FBuilding = true;
    TVirtualNodePointerList queue;
    AddTopLevelNodes(&queue);
    if (FTreeView)
      ExpandDepthFirst(queue, [this](TVirtualNode* ANode, TVirtualNodePointerList* AQueue) {
        AddLinkedChildren(ANode, AQueue);
      });
    // Taken back before the update ends, since the view and the handlers may then ask about agents
    // at any time and must get the answer from the list itself.
    FBuilding = false;
    EndUpdate();
  }
  WatchAgents();
  // A fresh tree has no focused node: without an active ID there is nothing to focus again.
  bool contains = false;
  if (!active.isEmpty())
    for (TAgent* agent : FBuildAgents)
      if (agent->AgentIdentity() == active) {
        contains = true;
        break;
      }
  // Emptied before the focus is set: that calls the owner's handlers, which might start another
  // build, and nothing of this one is needed any more.
  FBuildAgents.clear();
  FBuildClasses.clear();
  if (contains) SetActiveID(active);
}

void TAgentTree::BuildMenu() {
  TObjectTree::BuildMenu();
  FMIShowAgent = new QAction(FMenu);
  FMIShowAgent->setToolTip(QStringLiteral("Show agent"));
  FMIShowAgent->setStatusTip(QStringLiteral("Show agent"));
  connect(FMIShowAgent, &QAction::triggered, this, [this] { ShowFocusedAgent(); });
  // The list is taken before the inserts, so value(0) is still "Tree View" in both of them. The
  // result is the agent's entry, a separator, then "Tree View". The entry has no text yet;
  // MenuPopup gives it the agent's name.
  const QList<QAction*> actions = FMenu->actions();
  FMenu->insertAction(actions.value(0), FMIShowAgent);
  FMenu->insertSeparator(actions.value(0));
}

void TAgentTree::MenuPopup() {
  TObjectTree::MenuPopup();
  TAgent* agent = GetFocusedAgent();
  if (agent) FMIShowAgent->setText(agent->Name());
  FMIShowAgent->setVisible(GetFocusedObject() != nullptr);
}

void TAgentTree::KeyPress(int& AKey) {
  TObjectTree::KeyPress(AKey);
  if (AKey == 13) ShowFocusedAgent();
}

TAgent* TAgentTree::GetDragAgent() {
  return GetFocusedAgent();
}

TDragObjectMimeData* TAgentTree::StartDrag() {
  TAgent* agent = GetDragAgent();
  if (!agent) return nullptr;
  auto* data = new TDragObjectMimeData;
  // Source lets the place of the drop tell which tree the agent came from. The data is passed to
  // the caller, which gives it to the QDrag.
  data->DragAgent = agent;
  data->Source = this;
  return data;
}

void TAgentTree::ObjectSelected(TObject* AObject) {
  TObjectTree::ObjectSelected(AObject);
  if (!FOnAgentSelected) return;
  auto* agent = dynamic_cast<TAgent*>(AObject);
  FOnAgentSelected(agent ? agent->AgentIdentity() : QString(), agent, GetSourceAgents());
}

// Both handlers must agree for an agent; an object that is no agent is judged by the general
// handler alone. The filter control asks through this method, so the agent handler works there
// too.
bool TAgentTree::IsValidObject(TObject* AObject) {
  const bool valid = TObjectTree::IsValidObject(AObject);
  auto* agent = dynamic_cast<TAgent*>(AObject);
  if (agent && FOnIsValidAgent) return valid && FOnIsValidAgent(agent);
  return valid;
}

bool TAgentTree::IsShownObject(TObject* AObject) {
  const bool shown = TObjectTree::IsShownObject(AObject);
  if (FFilterControl || !FOnIsValidAgent) return shown;
  auto* agent = dynamic_cast<TAgent*>(AObject);
  if (agent && FOnIsValidAgent) return shown && FOnIsValidAgent(agent);
  return shown;
}

void TAgentTree::GetObjectColumnText(TObject* AObject, int AFieldIndex, QString& AText) {
  AText.clear();
  if (auto* agent = dynamic_cast<TAgent*>(AObject))
    GetRecordFieldText(agent->Definition(), AFieldIndex, AText);
}

TFieldDefinitionList* TAgentTree::GetFieldDefinitions() {
  return FOnGetFieldDefinitions ? FOnGetFieldDefinitions() : nullptr;
}

void TAgentTree::GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                                  TVirtualNode* ANode) {
  Q_UNUSED(ATag)
  Q_UNUSED(ANode)
  AText.clear();
  auto* agent = dynamic_cast<TAgent*>(AObject);
  if (!agent) return;
  // The class of the source list decides, not that of the filtered one, so filtering doesn't
  // change how agents are named.
  AText = dynamic_cast<TUniformAgentList*>(GetSourceList()) ? agent->Name() : agent->Caption();
}

void TAgentTree::GetObjectID(TObject* AObject, QString& AText) {
  auto* agent = dynamic_cast<TAgent*>(AObject);
  AText = agent ? agent->AgentIdentity() : QString();
}

void TAgentTree::MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift,
                           const QPoint& APos, bool ADoubleClick) {
  TObjectTree::MouseDown(AButton, AShift, APos, ADoubleClick);
  if (!GetMessenger() || !ADoubleClick) return;
  // Looked up after the inherited call, because the handlers told there may have rebuilt the tree.
  // The view's own expanding by double click is turned off, so a node is opened or closed here,
  // once.
  TVirtualNode* node = NodeAt(APos);
  if (!node) return;
  if (node->ChildCount() > 0) SetNodeExpanded(node, !NodeExpanded(node));
  // A plain double click shows the node's object, one with Shift its tag. A node without a tag
  // then sends nothing.
  if (AButton == Qt::LeftButton)
    SendShowAgent((AShift & Qt::ShiftModifier) ? NodeToTag(node) : NodeToObject(node));
}

// ---- TCheckAgentTree ----

TCheckAgentTree::TCheckAgentTree(QWidget* AOwner, QWidget* AParent,
                                 TSlotFilterControl* AFilterControl)
    : TAgentTree(AOwner, AParent), FSlotFilterControl(AFilterControl) {
  // Presses of other buttons go to the view's own handling and not to the tree's select and focus.
  FRightSelect = false;
}

TSlotFilterControl* TCheckAgentTree::SlotFilterControl() const {
  return FSlotFilterControl.data();
}

// Shows the filtered list even when no filter control was set on the tree. Objects put into the
// source list alone therefore don't appear.
TListObject* TCheckAgentTree::GetShownList() const {
  return FFilteredListObject.get();
}

// ---- TRecordTree ----

TRecordTree::TRecordTree(QWidget* AOwner, QWidget* AParent)
    : TTypedObjectTree(AOwner, AParent, std::make_unique<TRecordList>(nullptr, false)) {}

TRecordTree::~TRecordTree() {
  ReleaseFilteredList(FilteredTyped());
}

void TRecordTree::SetSourceRecords(TRecordList* AList) {
  // The store goes to the filtered list first, because SetSourceList at once filters and builds. A
  // null list leaves the earlier store in place.
  if (AList) FilteredTyped()->SetProxy(AList->Proxy());
  SetSourceList(AList);
}

// Looks in the source and not in the shown records, so the active record is found even while a
// filter hides it.
TRecord* TRecordTree::GetActiveRecord() const {
  const TRecordList* source = GetSourceRecords();
  return source ? source->GetByID(FActiveID) : nullptr;
}

// The store comes from the owning form and not from the record list. MenuPopup compares the two,
// and the editing commands send to the form's store.
IRecordStore* TRecordTree::GetProxy() const {
  auto* form = dynamic_cast<IRecordStoreForm*>(OwnerWindow());
  return form ? form->FormRecordStore() : nullptr;
}

TRecord* TRecordTree::MasterRecordChecked() const {
  // The master is kept by reference only; one that left the shown records counts as gone.
  const TRecordList* source = GetSourceRecords();
  return FMasterRecord && source && source->IndexOf(FMasterRecord) >= 0 ? FMasterRecord : nullptr;
}

void TRecordTree::GetObjectID(TObject* AObject, QString& AText) {
  auto* record = dynamic_cast<TRecord*>(AObject);
  AText = record ? record->ID() : QString();
}

void TRecordTree::GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                                   TVirtualNode* ANode) {
  Q_UNUSED(ATag)
  Q_UNUSED(ANode)
  auto* record = dynamic_cast<TRecord*>(AObject);
  AText = record ? record->Caption() : QString();
}

void TRecordTree::GetObjectColumnText(TObject* AObject, int AFieldIndex, QString& AText) {
  AText.clear();
  if (auto* record = dynamic_cast<TRecord*>(AObject))
    GetRecordFieldText(record, AFieldIndex, AText);
}

TFieldDefinitionList* TRecordTree::GetFieldDefinitions() {
  const TRecordList* source = GetSourceRecords();
  return source ? source->GetFieldDefinitions() : nullptr;
}

void TRecordTree::SetActiveID(const QString& AID) {
  TObjectTree::SetActiveID(AID);
}

void TRecordTree::ObjectSelected(TObject* AObject) {
  TObjectTree::ObjectSelected(AObject);
  if (!FOnRecordSelected) return;
  auto* record = dynamic_cast<TRecord*>(AObject);
  FOnRecordSelected(record ? record->ID() : QString(), record, GetSourceRecords());
}

TDragObjectMimeData* TRecordTree::StartDrag() {
  TRecord* record = GetFocusedRecord();
  if (!record) return nullptr;
  auto* data = new TDragObjectMimeData;
  data->DragRecord = record;
  data->Source = this;
  return data;
}

void TRecordTree::Build() {
  TObjectTree::Build();
  TRecordList* shown = GetRecords();
  if (!shown || !IsTreeVisible()) return;
  BuildColumns();
  const QString active = FActiveID;
  {
    const TWaitCursor cursor;
    BeginUpdate();
    shown->Network();
    TVirtualNodePointerList queue;
    for (qsizetype i = 0; i < shown->Count(); ++i) {
      TRecord* record = shown->Records(i);
      if (!record || !IsShownObject(record)) continue;
      // In tree view a record with a super record is left for its parent to show.
      if (FTreeView && record->HasSuperRecord()) continue;
      queue.AddNode(AddObjectNode(nullptr, record, nullptr));
    }
    if (FTreeView)
      while (!queue.IsEmpty()) {
        // Works level by level: the first node is expanded, its children go to the end, and only
        // then does it leave the queue. With A and B on top and C under A, the order is A, B, C.
        // Siblings keep the order of the ID list.
        TVirtualNode* node = queue.GetNode(0);
        const TRecord* record = NodeToRecord(node);
        const QStringList ids = record ? ValueTextToEntries(record->TreeChilds()) : QStringList();
        for (const QString& id : ids) {
          // The IDs are looked up among the shown records, so a child that was filtered out is
          // left off together with what would hang under it.
          TRecord* child = shown->GetByID(id);
          if (!child || !IsShownObject(child)) continue;
          TVirtualNode* childNode = AddObjectNode(node, child, nullptr);
          // A cycle of sub-records shows the repeated record once and stops there.
          if (!IsRepeatedOnPath(childNode)) queue.AddNode(childNode);
        }
        queue.Delete(0);
      }
    EndUpdate();
  }
  if (shown->GetByID(active)) SetActiveID(active);
}

QString TRecordTree::NodeClassification(TVirtualNode* ANode) {
  TRecord* record = NodeToRecord(ANode);
  if (!record) return {};
  // The field's name is put together from the table's name: for a table DataItem it would be
  // DataItemClassificationID. A table without such a field has no classification. The text passes
  // through the lookup, so it is a name when the field refers to another list.
  const qsizetype index =
      record->FieldIndexByName(record->TableName() + QStringLiteral("ClassificationID"));
  if (index < 0 || record->TableName().isEmpty()) return {};
  QString text;
  GetRecordFieldText(record, int(index), text);
  return text;
}

void TRecordTree::GetCellText(TVirtualNode* ANode, int AColumn, QString& AText) {
  TObjectTree::GetCellText(ANode, AColumn, AText);
  if (!FTreeView || !NodeToRecord(ANode)) return;
  const QString classification = NodeClassification(ANode);
  if (classification.isEmpty()) return;
  TVirtualNode* top = TopLevelNodeOf(ANode);
  if (top == ANode) {
    AText += QStringLiteral(" (") + classification + QLatin1Char(')');
    return;
  }
  // Below the top level the classification appears only where it differs from that of the top
  // node. Under "A (X)", a record B of class X stays "B", while a record C of class Y becomes "C
  // (Y)".
  if (classification != NodeClassification(top))
    AText += QStringLiteral(" (") + classification + QLatin1Char(')');
}

void TRecordTree::BuildMenu() {
  TObjectTree::BuildMenu();
  FMIShowRecord = FMenu->addAction(QStringLiteral("Show Record"));
  FMIShowRecord->setToolTip(QStringLiteral("Show record in metadata definition table"));
  FMIShowRecord->setStatusTip(FMIShowRecord->toolTip());
  connect(FMIShowRecord, &QAction::triggered, this, [this] { ShowRecord(); });
  FMenu->addSeparator();
  FMIAddRecord = AddMenuCommand(FMenu, QStringLiteral("Add Record"), this, [this] { AddRecord(); });
  FMIAddChildRecord =
      AddMenuCommand(FMenu, QStringLiteral("Add Child Record"), this, [this] { AddChildRecord(); });
  FMenu->addSeparator();
  FMIDeleteRecord =
      AddMenuCommand(FMenu, QStringLiteral("Delete Record"), this, [this] { DeleteRecord(); });
  FMenu->addSeparator();
  FMIMarkAsMaster =
      AddMenuCommand(FMenu, QStringLiteral("Mark as Master"), this, [this] { MarkAsMaster(); });
  FMenu->addSeparator();
  FMIAddToMaster =
      AddMenuCommand(FMenu, QStringLiteral("Add to Master"), this, [this] { AddToMaster(); });
  FMIShiftToMaster =
      AddMenuCommand(FMenu, QStringLiteral("Shift to Master"), this, [this] { ShiftToMaster(); });
  FMenu->addSeparator();
  FMIRemoveFromParent = AddMenuCommand(FMenu, QStringLiteral("Remove from Parent"), this,
                                       [this] { RemoveFromParent(); });
}

void TRecordTree::MenuPopup() {
  TObjectTree::MenuPopup();
  FMIShowDetails->setVisible(GetFieldDefinitions() != nullptr);
  IRecordStore* proxy = GetProxy();
  // Editing needs a tree whose source is the very list of the form's store. A tree over another
  // list stays read-only, since the commands would reach a store that doesn't hold its records.
  const bool editable =
      GetEditable() && proxy && proxy->Records() == GetSourceRecords() && GetSourceRecords();
  const QList<TVirtualNode*> selected = SelectedNodes();
  const bool hasSelection = !selected.isEmpty();
  FMIShowRecord->setEnabled(hasSelection);
  FMIDeleteRecord->setText(selected.size() <= 1 ? QStringLiteral("Delete Record")
                                                : QStringLiteral("Delete Records"));
  const QList<QAction*> actions = FMenu->actions();
  // Counts on the order in BuildMenu: the places 0 to 3 are "Tree View", "Show Details", a
  // separator and "Show Record". All that follows is turned off and then allowed singly below. A
  // command put in before "Show Record" would shift these places.
  for (qsizetype i = 4; i < actions.size(); ++i)
    actions.at(i)->setEnabled(false);
  FMIAddRecord->setEnabled(editable);
  FMIDeleteRecord->setEnabled(editable && hasSelection);
  TRecord* master = MasterRecordChecked();
  FMIAddToMaster->setText(QStringLiteral("Add to Master"));
  FMIShiftToMaster->setText(QStringLiteral("Shift to Master"));
  if (master) {
    FMIAddToMaster->setText(QStringLiteral("Add to Master (") + master->Name() + QLatin1Char(')'));
    FMIShiftToMaster->setText(QStringLiteral("Shift to Master (") + master->Name() +
                              QLatin1Char(')'));
  }
  const TRecordList* source = GetSourceRecords();
  // The commands for parents and children make sense only where records have a Subs field. The
  // first selected node decides for them all, though most of them then work on the whole
  // selection.
  if (editable && source && source->IsValidFieldName(QStringLiteral("Subs")) && hasSelection) {
    const bool active = GetActiveRecord() != nullptr;
    FMIAddChildRecord->setEnabled(active);
    FMIAddRecord->setEnabled(active);
    TVirtualNode* first = selected.first();
    FMIRemoveFromParent->setEnabled(!first->Parent()->IsRoot());
    TRecord* record = NodeToRecord(first);
    FMIAddToMaster->setEnabled(master && record != master);
    FMIShiftToMaster->setEnabled(master && record != master);
    FMIMarkAsMaster->setEnabled(record != master);
  }
}

TRecord* TRecordTree::FirstSelectedRecord() const {
  const QList<TVirtualNode*> selected = SelectedNodes();
  return selected.isEmpty() ? nullptr : NodeToRecord(selected.first());
}

namespace {
QObject* StoreObject(IRecordStore* AStore) {
  return dynamic_cast<QObject*>(AStore);
}
} // namespace

void TRecordTree::ShowRecord() {
  TMessenger* messenger = GetMessenger();
  TRecord* record = FirstSelectedRecord();
  if (!messenger || !record || !record->RecordList()) return;
  // The message goes to the store of the record's own list, which need not be the store of the
  // form.
  QObject* store = StoreObject(record->RecordList()->Proxy());
  if (!store) return;
  messenger->Send(msgShowRecord, store, 0, 0, nullptr, record->ID());
}

void TRecordTree::AddRecord() {
  TMessenger* messenger = GetMessenger();
  QObject* store = StoreObject(GetProxy());
  if (!messenger || !store) return;
  QString parentID;
  const QList<TVirtualNode*> selected = SelectedNodes();
  const TRecordList* source = GetSourceRecords();
  // The new record becomes a sibling of the first selected one and so gets that one's parent. With
  // B under A selected, this sends A's ID, while AddChildRecord sends B's. A top-level node sends
  // an empty ID.
  if (!selected.isEmpty() && !selected.first()->Parent()->IsRoot() && source &&
      source->IsValidFieldName(QStringLiteral("Subs")))
    if (const TRecord* parent = NodeToRecord(selected.first()->Parent())) parentID = parent->ID();
  messenger->Send(msgAddRecord, store, 0, 0, nullptr, parentID);
}

void TRecordTree::AddChildRecord() {
  TMessenger* messenger = GetMessenger();
  QObject* store = StoreObject(GetProxy());
  const TRecord* record = FirstSelectedRecord();
  if (!messenger || !store || !record) return;
  messenger->Send(msgAddRecord, store, 0, 0, nullptr, record->ID());
}

void TRecordTree::DeleteRecord() {
  TMessenger* messenger = GetMessenger();
  const QList<TVirtualNode*> selected = SelectedNodes();
  if (!messenger || selected.isEmpty() || !NodeToRecord(selected.first())) return;
  // The IDs are collected before the question is asked: while the dialog is open the tree may be
  // rebuilt, and the nodes in "selected" would then stand for something else. After the dialog
  // only the IDs are used.
  QStringList ids;
  for (TVirtualNode* node : selected)
    if (const TRecord* record = NodeToRecord(node)) ids << record->ID();
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  if (selected.size() == 1) {
    dialog.Text().Add(QStringLiteral("Delete record from database?"));
    dialog.Text().Add(QStringLiteral("(") + NodeToRecord(selected.first())->Name() +
                      QLatin1Char(')'));
    dialog.TextYes().Add(QStringLiteral("Yes, delete record."));
    dialog.TextNo().Add(QStringLiteral("No, keep record."));
  } else {
    dialog.Text().Add(QStringLiteral("Delete selected records from database?"));
    dialog.TextYes().Add(QStringLiteral("Yes, delete these records."));
    dialog.TextNo().Add(QStringLiteral("No, keep all records."));
  }
  // Any answer but the first, a closed dialog too, leaves the records alone. The tree deletes
  // nothing itself; it sends the store one ID as it is, or several joined into one text.
  if (dialog.AskCancel(QStringLiteral("Confirmation")) != drFirst) return;
  QObject* store = StoreObject(GetProxy());
  if (!store) return;
  messenger->Send(msgDeleteRecord, store, 0, 0, nullptr,
                  ids.size() == 1 ? ids.first() : EntriesToValueText(ids));
}

void TRecordTree::MarkAsMaster() {
  if (TRecord* record = FirstSelectedRecord()) FMasterRecord = record;
}

// The records also stay under the parents they had, unlike in ShiftToMaster. They are gathered as
// records because Build discards the nodes, and the last one is then focused at its new place
// under the master.
void TRecordTree::AddToMaster() {
  TRecord* master = MasterRecordChecked();
  if (!master) return;
  QList<TRecord*> records;
  for (TVirtualNode* node : SelectedNodes())
    if (TRecord* record = NodeToRecord(node)) records << record;
  if (records.isEmpty()) return;
  for (TRecord* record : records)
    master->AddSubRecord(record);
  if (TRecordList* shown = GetRecords()) shown->Network();
  Build();
  SetActiveChildID(master->ID(), records.last()->ID());
}

void TRecordTree::ShiftToMaster() {
  TRecord* master = MasterRecordChecked();
  if (!master) return;
  QList<TRecord*> records;
  for (TVirtualNode* node : SelectedNodes()) {
    TRecord* record = NodeToRecord(node);
    if (!record) continue;
    // The record leaves its old parent before it joins the master. If the master is that parent
    // already, the other order would take away the link just made.
    if (!node->Parent()->IsRoot())
      if (TRecord* parent = NodeToRecord(node->Parent())) parent->RemoveSubRecord(record);
    master->AddSubRecord(record);
    records << record;
  }
  if (records.isEmpty()) return;
  if (TRecordList* shown = GetRecords()) shown->Network();
  Build();
  SetActiveChildID(master->ID(), records.last()->ID());
}

// Breaks only the link to the parent under which the record was selected; the record itself and
// its places under other parents remain. Top-level nodes are passed over, and nothing is rebuilt
// when no link was broken.
void TRecordTree::RemoveFromParent() {
  bool changed = false;
  for (TVirtualNode* node : SelectedNodes()) {
    if (node->Parent()->IsRoot()) continue;
    TRecord* record = NodeToRecord(node);
    TRecord* parent = NodeToRecord(node->Parent());
    if (!record || !parent) continue;
    parent->RemoveSubRecord(record);
    changed = true;
  }
  if (!changed) return;
  if (TRecordList* shown = GetRecords()) shown->Network();
  Build();
}

// Writes the source records, or the filtered ones, and returns an error text that is empty on
// success. The extension chooses the format: "csv" in upper or lower case is written as text,
// anything else as an Excel file.
QString TRecordTree::SaveToFile(const QString& AFile, bool AFiltered) {
  if (AFile.isEmpty()) return QStringLiteral("Missing file name.");
  TFieldDefinitionList* definitions = GetFieldDefinitions();
  if (!definitions || definitions->Count() == 0) return QStringLiteral("Missing FieldDefinitions.");
  TRecordList* records = AFiltered ? GetFilteredRecords() : GetSourceRecords();
  if (!records) return QStringLiteral("Missing Records.");
  // One step for the header and one for each record. There is no return between here and Stop();
  // one added later would have to stop the progress display first.
  Progress().Init(int(records->Count()) + 1, QStringLiteral("Export"), true,
                  QStringLiteral("Writing records to file"));
  TCSVFile table;
  if (const ISystemAgent* system = Services().SystemAgent) {
    table.SetDelimiter(system->GetDelimiter());
    table.SetDecimalSeparator(system->GetDecimalSeparator());
  }
  TCSVLine* header = table.AddLine();
  header->Clear();
  QList<bool> passwords;
  for (qsizetype i = 0; i < definitions->Count(); ++i) {
    // A missing definition still gets an empty header cell and a flag, so that the columns of the
    // header, the flags and the record lines keep the same index.
    const TFieldDefinition* definition = definitions->FieldDefinitions(i);
    const QString name = definition ? definition->FieldName() : QString();
    header->Add(name);
    passwords << (name == QLatin1String("Password"));
  }
  Progress().Inc();
  for (qsizetype r = 0; r < records->Count(); ++r) {
    const TRecord* record = records->Records(r);
    if (!record) continue;
    TCSVLine* line = table.AddLine();
    line->Clear();
    for (qsizetype i = 0; i < definitions->Count(); ++i) {
      // The export shows what the tree shows: a password is never written.
      if (passwords.value(i)) {
        line->Add(QStringLiteral("*****"));
        continue;
      }
      const TRecordField* field = record->Fields(i);
      line->Add(field ? field->StrValue() : QString());
    }
    Progress().Inc();
  }
  QString error;
  const QString extension = QFileInfo(AFile).suffix().toLower();
  if (extension == QLatin1String("csv")) {
    if (!table.SaveToFile(AFile, true))
      error = table.LastError().isEmpty() ? QStringLiteral("Unable to write ") + AFile
                                          : table.LastError();
  } else if (!table.SaveToExcelFile(AFile, true, QString(), error) && error.isEmpty()) {
    // Used only when the writer failed without saying why, so a failure never comes back as the
    // empty text that means success.
    error = QStringLiteral("Unable to write ") + AFile;
  }
  Progress().Stop();
  return error;
}

// ---- TCheckRecordTree ----

TCheckRecordTree::TCheckRecordTree(QWidget* AOwner, QWidget* AParent,
                                   TSlotFilterControl* AFilterControl)
    : TRecordTree(AOwner, AParent), FSlotFilterControl(AFilterControl) {
  FRightSelect = false;
}

TSlotFilterControl* TCheckRecordTree::SlotFilterControl() const {
  return FSlotFilterControl.data();
}

// The fields come from the records the slot can take and not from the tree's source. While
// control, slot or list is missing there are no columns.
TFieldDefinitionList* TCheckRecordTree::GetFieldDefinitions() {
  const TSlotFilterControl* control = FSlotFilterControl.data();
  const TSlot* slot = control ? control->Slot() : nullptr;
  const TRecordList* records = slot ? slot->RecordValueList() : nullptr;
  return records ? records->GetFieldDefinitions() : nullptr;
}

TListObject* TCheckRecordTree::GetShownList() const {
  return FFilteredListObject.get();
}

void TCheckRecordTree::GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                                        TVirtualNode* ANode) {
  TRecordTree::GetObjectCaption(AObject, ATag, AText, ANode);
  const TSlotFilterControl* control = FSlotFilterControl.data();
  // The handler gets the usual caption to start from and may change or replace it.
  if (control && control->OnGetSlotObjectCaption)
    control->OnGetSlotObjectCaption(control->Slot(), AObject, AText);
}

// ---- TCSVTree ----

TCSVTree::TCSVTree(QWidget* AOwner, QWidget* AParent)
    : TObjectTree(AOwner, AParent), FCSVFile(std::make_unique<TCSVFile>()) {
  FDetailsVisible = true;
}

TCSVTree::~TCSVTree() = default;

// Only stores the name; the next Build reads the file.
void TCSVTree::SetFileName(const QString& AValue) {
  if (AValue != FFileName) FFileName = AValue;
}

TCSVLine* TCSVTree::GetActiveLine() const {
  return dynamic_cast<TCSVLine*>(GetFocusedObject());
}

void TCSVTree::Build() {
  TObjectTree::Build();
  const bool exists = !FFileName.isEmpty() && QFileInfo(FFileName).isFile();
  SetTreeVisible(exists);
  if (!exists) return;
  // The file is read when its name differs from the one loaded. A rebuild for another reason, such
  // as showing details or a new font, uses the lines already in memory.
  if (FCSVFile->Filename() != FFileName) {
    FCSVFile->SetFilename(FFileName);
    // The owner (the file view) sets the file's reading options (rows or columns, delimiter).
    FCSVFile->LoadFromFile(FFileName, FCSVFile->DataInRows(), true);
  }
  BeginUpdate();
  BuildColumns();
  for (qsizetype i = 1; i < FCSVFile->Count(); ++i)
    AddObjectNode(nullptr, FCSVFile->GetLine(i));
  EndUpdate();
}

void TCSVTree::BuildColumns() {
  const TCSVLine* header = FCSVFile->GetLine(0);
  if (!header || !FDetailsVisible) {
    HideHeaderColumns();
    return;
  }
  QStringList captions{QStringLiteral("Name")};
  QList<int> widths{200};
  // Cell 0 of the header is left out because the first column carries the fixed caption "Name".
  // Cell i then heads column i.
  for (qsizetype i = 1; i < header->Count(); ++i) {
    captions << header->Strings(i);
    widths << 0;
  }
  SetHeaderColumns(captions, widths);
}

// The ID is the line's place in the file's list, so the first data line has "1". It belongs to the
// place and not to the content: after another file is loaded the same ID means another line.
void TCSVTree::GetObjectID(TObject* AObject, QString& AText) {
  auto* line = dynamic_cast<TCSVLine*>(AObject);
  const qsizetype index = line ? FCSVFile->IndexOf(line) : -1;
  AText = index >= 0 ? QString::number(index) : QString();
}

void TCSVTree::GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                                TVirtualNode* ANode) {
  Q_UNUSED(ATag)
  Q_UNUSED(ANode)
  auto* line = dynamic_cast<TCSVLine*>(AObject);
  AText = line ? line->GetSafeString(0) : QString();
}

void TCSVTree::GetObjectColumnText(TObject* AObject, int AFieldIndex, QString& AText) {
  auto* line = dynamic_cast<TCSVLine*>(AObject);
  // Cell 0 is the caption, hence the one added: tree column 2 asks for field 1 and shows cell 2,
  // under the header taken from cell 2.
  AText = line ? line->GetSafeString(AFieldIndex + 1) : QString();
}

// ---- TTimeDataPatchTree ----

TTimeDataPatchTree::TTimeDataPatchTree(QWidget* AOwner, QWidget* AParent)
    : TObjectTree(AOwner, AParent) {
  FDetailsVisible = true;
  SetSourcePatches(nullptr);
}

TTimeDataPatchList* TTimeDataPatchTree::SourcePatches() const {
  return dynamic_cast<TTimeDataPatchList*>(GetSourceList());
}

void TTimeDataPatchTree::SetSourcePatches(TTimeDataPatchList* AList) {
  SetSourceList(AList);
}

void TTimeDataPatchTree::Build() {
  TObjectTree::Build();
  TTimeDataPatchList* patches = SourcePatches();
  SetTreeVisible(patches != nullptr);
  if (!patches) return;
  BeginUpdate();
  BuildColumns();
  for (qsizetype i = 0; i < patches->Count(); ++i) {
    TTimeDataPatch* patch = patches->Patches(i);
    // This tree works from its source without a filtered list, so it asks the handler for each
    // patch itself.
    if (FOnIsValidObject && !FOnIsValidObject(patch)) continue;
    AddObjectNode(nullptr, patch);
  }
  EndUpdate();
}

void TTimeDataPatchTree::BuildColumns() {
  if (!FDetailsVisible) {
    HideHeaderColumns();
    return;
  }
  // The order must match the cases in GetObjectColumnText: "Item" is the caption, "State" is field
  // 0 and "Frequencies" field 4.
  SetHeaderColumns({QStringLiteral("Item"), QStringLiteral("State"), QStringLiteral("Time Span"),
                    QStringLiteral("CSA Types"), QStringLiteral("Series Types"),
                    QStringLiteral("Frequencies")},
                   {200, 60, 60, 60, 60, 60});
}

namespace {
IRecordStore* StoreOfTable(const QString& ATableName) {
  IStoreDirectory* stores = Services().Stores;
  return stores ? stores->GetProxyAllByTable(ATableName) : nullptr;
}
} // namespace

void TTimeDataPatchTree::GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                                          TVirtualNode* ANode) {
  Q_UNUSED(ATag)
  Q_UNUSED(ANode)
  auto* patch = dynamic_cast<TTimeDataPatch*>(AObject);
  if (!patch) {
    AText = QStringLiteral("Unknown");
    return;
  }
  // The patch knows only the ID of its item; the caption comes from the item's record. Without a
  // store the ID is shown, so that patches can still be told apart.
  if (IRecordStore* store = StoreOfTable(QStringLiteral("DataItem")))
    AText = store->RecordCaptionByID(patch->ItemID());
  else
    AText = QStringLiteral("Unknown DataItem ID (") + patch->ItemID() + QLatin1Char(')');
}

void TTimeDataPatchTree::GetObjectColumnText(TObject* AObject, int AFieldIndex, QString& AText) {
  AText.clear();
  auto* patch = dynamic_cast<TTimeDataPatch*>(AObject);
  if (!patch) return;
  const TTimeDataPatchParams* params = patch->Params();
  switch (AFieldIndex) {
  case 0:
    AText = patch->Exogenous() ? QStringLiteral("Exogenous") : QStringLiteral("Endogenous");
    break;
  case 1: {
    // Stays when the store, its records, the parameters or the matching record are missing.
    AText = QStringLiteral("<none>");
    IRecordStore* store = StoreOfTable(QStringLiteral("TimeSpan"));
    const TRecordList* records = store ? store->Records() : nullptr;
    if (const TRecord* record =
            records && params ? records->GetByIDInt(params->TimeSpan()) : nullptr)
      AText = record->Code();
    break;
  }
  case 2:
    AText = params ? params->CSATypes()->CodeString() : QString();
    break;
  case 3:
    AText = params ? params->SeriesTypes()->CodeString() : QString();
    break;
  case 4:
    AText = params ? params->Frequencies()->CodeString() : QString();
    break;
  default:
    break;
  }
}

void TTimeDataPatchTree::MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift,
                                   const QPoint& APos, bool ADoubleClick) {
  TObjectTree::MouseDown(AButton, AShift, APos, ADoubleClick);
  TMessenger* messenger = GetMessenger();
  if (!messenger || !ADoubleClick) return;
  TVirtualNode* node = NodeAt(APos);
  if (!node) return;
  if (node->ChildCount() > 0) SetNodeExpanded(node, !NodeExpanded(node));
  if (AButton != Qt::LeftButton) return;
  auto* patch = dynamic_cast<TTimeDataPatch*>(NodeToObject(node));
  if (!patch) return;
  // Shows the agent of the patch's item, since the patch is no agent itself. Shift makes no
  // difference here, and a patch without an agent sends nothing.
  if (TAgent* agent = patch->ItemAgent()) messenger->Send(msgShowAgent, agent);
}
