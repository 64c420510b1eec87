#include "gui/select/vqn_GUISelect.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QActionGroup>
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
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

namespace {

// The object at a position of any list the trees and filters show: records, agents (as their
// TObject part), the objects of other object lists and of string lists.
// The entry is read as stored, without a typed look at it: an agent list may still hold the address
// of an agent freed a moment ago, which the agent tree skips by address.
TObject* ListObjectAt(const TListObject* AList, qsizetype AIndex) {
  if (!AList) return nullptr;
  TObject* list = AList->List();
  if (auto* objects = dynamic_cast<TSafeObjectList*>(list))
    return objects->IsValidIndex(AIndex) ? objects->Objects().at(AIndex) : nullptr;
  if (auto* strings = dynamic_cast<TSafeStringList*>(list)) return strings->GetSafeObject(AIndex);
  return nullptr;
}

qsizetype ListCount(const TListObject* AList) {
  return AList ? AList->Count() : 0;
}

qsizetype ListIndexOf(const TListObject* AList, const TObject* AObject) {
  if (!AList || !AObject) return -1;
  if (auto* objects = dynamic_cast<TSafeObjectList*>(AList->List()))
    return objects->IndexOf(AObject);
  if (auto* strings = dynamic_cast<TSafeStringList*>(AList->List()))
    return strings->IndexOfObject(AObject);
  return -1;
}

bool ListContains(const TListObject* AList, const TObject* AObject) {
  return ListIndexOf(AList, AObject) >= 0;
}

// Appends (AIndex -1) or inserts an object into a filtered list: records and plain objects as
// they are, agents through the agent list.
void ListInsert(TListObject* AList, TObject* AObject, qsizetype AIndex = -1) {
  if (!AList || !AObject) return;
  TObject* list = AList->List();
  if (auto* agents = dynamic_cast<TAgentList*>(list)) {
    if (auto* agent = dynamic_cast<TAgent*>(AObject)) agents->InsertAgent(AIndex, agent);
    return;
  }
  if (auto* objects = dynamic_cast<TSafeObjectList*>(list)) objects->SafeInsert(AIndex, AObject);
}

void ListRemove(TListObject* AList, TObject* AObject) {
  if (!AList || !AObject) return;
  if (auto* agents = dynamic_cast<TAgentList*>(AList->List())) {
    agents->Extract(AObject);
    return;
  }
  if (auto* objects = dynamic_cast<TSafeObjectList*>(AList->List())) objects->Extract(AObject);
}

void ListClear(TListObject* AList) {
  if (!AList || !AList->IsAssigned()) return;
  // Filtered lists own nothing: their entries go without being freed.
  if (auto* objects = dynamic_cast<TSafeObjectList*>(AList->List())) {
    const bool owns = objects->OwnsObjects();
    objects->SetOwnsObjects(false);
    objects->Clear();
    objects->SetOwnsObjects(owns);
    return;
  }
  AList->Clear();
}

// Restores the cursor even when the work raises.
class TWaitCursor {
public:
  TWaitCursor() {
    if (QGuiApplication::instance()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TWaitCursor() {
    if (QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
  }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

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

// The object a node's object or tag stands for when it is sent a message.
QObject* MessageTarget(TObject* AObject) {
  return dynamic_cast<QObject*>(AObject);
}

const QString NAText = QStringLiteral("<NA>");

} // namespace

// ---- TVirtualNode ----

TObject* TVirtualNode::Object() const {
  if (FObjectGuarded && FObjectGuard.isNull()) return nullptr;
  return FObject;
}

TObject* TVirtualNode::Tag() const {
  if (FTagGuarded && FTagGuard.isNull()) return nullptr;
  return FTag;
}

TVirtualNode* TVirtualNode::Child(int AIndex) const {
  return AIndex >= 0 && AIndex < ChildCount() ? FChildren.at(AIndex).get() : nullptr;
}

int TVirtualNode::Index() const {
  return FParent ? FIndex : 0;
}

int TVirtualNode::Level() const {
  int level = -1;
  for (const TVirtualNode* p = FParent; p; p = p->FParent)
    ++level;
  return level;
}

void TVirtualNode::SetObject(TObject* AObject) {
  FObject = AObject;
  auto* object = dynamic_cast<QObject*>(AObject);
  FObjectGuarded = object != nullptr;
  FObjectGuard = object;
}

void TVirtualNode::SetTag(TObject* ATag) {
  FTag = ATag;
  auto* object = dynamic_cast<QObject*>(ATag);
  FTagGuarded = object != nullptr;
  FTagGuard = object;
}

// ---- the model of an object tree ----

// Adapts the tree's nodes to the view: texts come from the tree's cell-text operation; nodes are
// owned here and live until the next clear.
class TObjectTreeModel : public QAbstractItemModel {
public:
  explicit TObjectTreeModel(TObjectTree* ATree)
      : QAbstractItemModel(ATree), FTree(ATree), FRoot(std::make_unique<TVirtualNode>()) {}

  TVirtualNode* Root() const { return FRoot.get(); }
  TVirtualNode* NodeOf(const QModelIndex& AIndex) const {
    return AIndex.isValid() ? static_cast<TVirtualNode*>(AIndex.internalPointer()) : FRoot.get();
  }
  QModelIndex IndexOf(const TVirtualNode* ANode, int AColumn = 0) const {
    if (!ANode || ANode->IsRoot()) return {};
    return createIndex(ANode->FIndex, AColumn, const_cast<TVirtualNode*>(ANode));
  }

  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override {
    const TVirtualNode* parent = NodeOf(AParent);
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
    case Qt::FontRole:
    case Qt::ForegroundRole: {
      QFont font = FTree->font();
      QColor colour;
      FTree->PaintNodeText(node, AIndex.column(), font, colour);
      if (ARole == Qt::ForegroundRole)
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
      return font == FTree->font() ? QVariant() : QVariant(font);
    }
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
    if (!AIndex.isValid() || ARole != Qt::EditRole || !(flags(AIndex) & Qt::ItemIsEditable))
      return false;
    FTree->NewText(NodeOf(AIndex), AIndex.column(), AValue.toString());
    emit dataChanged(AIndex, AIndex);
    return true;
  }

  const QStringList& Columns() const { return FColumns; }
  void SetColumns(const QStringList& AColumns, bool AReset) {
    if (AColumns == FColumns) return;
    if (AReset) beginResetModel();
    FColumns = AColumns;
    if (AReset) endResetModel();
  }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void ClearNodes() { FRoot->FChildren.clear(); }
  TVirtualNode* AppendNode(TVirtualNode* AParent, TObject* AObject, TObject* ATag, bool ANotify) {
    TVirtualNode* parent = AParent ? AParent : FRoot.get();
    const int row = parent->ChildCount();
    if (ANotify) beginInsertRows(IndexOf(parent), row, row);
    auto node = std::make_unique<TVirtualNode>();
    node->FParent = parent;
    node->FIndex = row;
    node->SetObject(AObject);
    node->SetTag(ATag);
    TVirtualNode* result = node.get();
    parent->FChildren.push_back(std::move(node));
    if (ANotify) endInsertRows();
    return result;
  }
  void NodeChanged(TVirtualNode* ANode) {
    if (!ANode || ANode->IsRoot()) return;
    emit dataChanged(IndexOf(ANode, 0), IndexOf(ANode, columnCount() - 1));
  }
  void AllChanged() {
    if (FRoot->ChildCount() == 0) return;
    emit dataChanged(index(0, 0), index(FRoot->ChildCount() - 1, columnCount() - 1));
  }

private:
  TObjectTree* FTree{nullptr};
  std::unique_ptr<TVirtualNode> FRoot;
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
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& ACurrent) { CurrentChanged(ACurrent); });
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformRowHeights(true);
  setExpandsOnDoubleClick(false);
  setMouseTracking(true);
  setAcceptDrops(true);
  setAllColumnsShowFocus(true);
  setHeaderHidden(true);
  header()->setStretchLastSection(true);
}

TObjectTree::~TObjectTree() {
  // Nothing answers for the tree while it goes.
  if (selectionModel()) selectionModel()->disconnect(this);
}

void TObjectTree::AfterConstruction() {
  FTreeView = GetDefaultTreeView();
  setRootIsDecorated(FTreeView);
  CreateMenu();
  BuildMenu();
  UpdateFont();
}

int TObjectTree::NodeHeightForFontHeight(int AFontHeight) {
  return static_cast<int>(RoundHalfEvenToInt(std::abs(AFontHeight) * 1.25));
}

void TObjectTree::UpdateFont() {
  const QFontInfo info(font());
  FDefaultNodeHeight = NodeHeightForFontHeight(info.pixelSize());
  Build();
}

void TObjectTree::Build() {
  ClearNodes();
}

void TObjectTree::BeginUpdate() {
  if (FUpdateCount++ == 0) FModel->BeginReset();
}

void TObjectTree::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) FModel->EndReset();
}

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
  if (AList == FSourceListObject->List()) return;
  FSourceListObject->SetList(AList);
  BuildColumns();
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

TListObject* TObjectTree::GetShownList() const {
  return FFilterControl ? FFilteredListObject.get() : FSourceListObject.get();
}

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
  AControl->SetSourceList(GetSourceList());
  AControl->SetFilteredList(GetFilteredList());
  AControl->SetFieldDefinitions(GetFieldDefinitions());
  AControl->OnIsValidObject = [self](TObject* AObject) {
    return self ? self->IsValidObject(AObject) : false;
  };
  AControl->Build();
}

void TObjectTree::FilterControlAfterFilter() {
  Build();
}

void TObjectTree::FilterControlAfterSearch(TObject* AFoundObject) {
  if (!IsTreeVisible()) return;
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
  return !(testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden));
}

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
    for (qsizetype level = path.size() - 1; level >= 0 && parent; --level) {
      TVirtualNode* match = nullptr;
      for (int i = 0; i < parent->ChildCount() && !match; ++i)
        if (NodeID(parent->Child(i)) == path.at(level)) match = parent->Child(i);
      parent = match;
      if (level == 0) found = match;
    }
  }
  if (!found) {
    const QList<TVirtualNode*> nodes = AllNodes();
    for (TVirtualNode* node : nodes)
      if (NodeCarriesID(node, AID)) {
        found = node;
        break;
      }
  }
  if (!NodeCarriesID(found, AID)) return false;
  ExpandAncestors(found);
  SelectNode(found, FIsSelecting);
  SetFocusedNode(found);
  return true;
}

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

bool TObjectTree::NodeCarriesID(TVirtualNode* ANode, const QString& AID) const {
  if (!ANode || ANode->IsRoot() || !NodeToObject(ANode)) return false;
  return NodeID(ANode) == AID;
}

bool TObjectTree::IsRepeatedOnPath(TVirtualNode* ANode) const {
  TObject* object = NodeToObject(ANode);
  if (!object) return false;
  for (TVirtualNode* parent = ANode->Parent(); parent && !parent->IsRoot();
       parent = parent->Parent())
    if (parent->Object() == object && parent->Tag() == ANode->Tag()) return true;
  return false;
}

TObject* TObjectTree::GetFocusedObject() const {
  return NodeToObject(FocusedNode());
}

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

TVirtualNode* TObjectTree::AddObjectNode(TVirtualNode* AParent, TObject* AObject, TObject* ATag) {
  return FModel->AppendNode(AParent, AObject, ATag, FUpdateCount == 0);
}

QString TObjectTree::CellText(TVirtualNode* ANode, int AColumn) {
  QString text;
  GetCellText(ANode, AColumn, text);
  return text;
}

void TObjectTree::GetCellText(TVirtualNode* ANode, int AColumn, QString& AText) {
  AText = NAText;
  TObject* object = NodeToObject(ANode);
  if (AColumn >= 1)
    GetObjectColumnText(object, AColumn - 1, AText);
  else
    GetObjectCaption(object, NodeToTag(ANode), AText, ANode);
}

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
  connect(FMenu, &QMenu::aboutToShow, this, [this] { MenuPopup(); });
}

void TObjectTree::BuildMenu() {
  FMenu->clear();
  FMITreeView = FMenu->addAction(QStringLiteral("Tree View"));
  FMITreeView->setCheckable(true);
  connect(FMITreeView, &QAction::triggered, this, [this] { ToggleTreeView(); });
  FMIShowDetails = FMenu->addAction(QStringLiteral("Show Details"));
  connect(FMIShowDetails, &QAction::triggered, this, [this] { ToggleDetails(); });
  FMenu->addSeparator();
}

void TObjectTree::MenuPopup() {
  FMITreeView->setChecked(FTreeView);
  FMIShowDetails->setText(FDetailsVisible ? QStringLiteral("Hide Details")
                                          : QStringLiteral("Show Details"));
}

QString TObjectTree::SaveToFile(const QString& AFile, bool AFiltered) {
  Q_UNUSED(AFile)
  Q_UNUSED(AFiltered)
  return QStringLiteral("\"SaveToFile\" not implemented.");
}

// ---- keys, mouse, drag and drop ----

void TObjectTree::KeyPress(int& AKey) {
  if (AKey != ' ') return;
  if (TVirtualNode* focused = FocusedNode()) SetNodeExpanded(focused, !NodeExpanded(focused));
  AKey = 0;
}

void TObjectTree::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() == Qt::Key_Shift || AEvent->key() == Qt::Key_Control) FIsSelecting = true;
  int key = 0;
  if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter)
    key = 13;
  else if (!AEvent->text().isEmpty())
    key = AEvent->text().at(0).unicode();
  if (key != 0) {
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

void TObjectTree::MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift,
                            const QPoint& APos, bool ADoubleClick) {
  if (AButton != Qt::LeftButton && FRightSelect) {
    TVirtualNode* node = NodeAt(APos);
    if (!node) return;
    SelectNode(node, false);
    SetFocusedNode(node);
  }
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
    FDragArmed = false;
    if (TDragObjectMimeData* data = StartDrag()) {
      auto* drag = new QDrag(this);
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
} // namespace

void TObjectTree::dragEnterEvent(QDragEnterEvent* AEvent) {
  const TDragObjectMimeData* data = TreeDragData(AEvent->mimeData());
  bool accept = false;
  if (data && OnDragOver) OnDragOver(data, AEvent->position().toPoint(), accept);
  if (accept)
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TObjectTree::dragMoveEvent(QDragMoveEvent* AEvent) {
  const TDragObjectMimeData* data = TreeDragData(AEvent->mimeData());
  bool accept = false;
  if (data && OnDragOver) OnDragOver(data, AEvent->position().toPoint(), accept);
  if (accept)
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TObjectTree::dropEvent(QDropEvent* AEvent) {
  const TDragObjectMimeData* data = TreeDragData(AEvent->mimeData());
  if (!data || !OnDragDrop) {
    AEvent->ignore();
    return;
  }
  OnDragDrop(data, AEvent->position().toPoint());
  AEvent->acceptProposedAction();
}

// ---- TAgentTree ----

TAgentTree::TAgentTree(QWidget* AOwner, QWidget* AParent)
    : TObjectTree(AOwner, AParent), FFilteredAgents(std::make_unique<TAgentList>(false)) {
  SetFilteredList(FFilteredAgents.get());
}

TAgentTree::~TAgentTree() { ReleaseFilteredList(FFilteredAgents.get()); }

TAgentList* TAgentTree::GetAgents() const {
  const TListObject* shown = GetShownList();
  return shown ? dynamic_cast<TAgentList*>(shown->List()) : nullptr;
}

TAgentList* TAgentTree::GetSourceAgents() const {
  return dynamic_cast<TAgentList*>(GetSourceList());
}

void TAgentTree::SetSourceAgents(TAgentList* AList) {
  SetSourceList(AList);
}

TAgent* TAgentTree::GetFocusedAgent() const {
  return NodeToAgent(FocusedNode());
}

TAgent* TAgentTree::NodeToAgent(TVirtualNode* ANode) const {
  return dynamic_cast<TAgent*>(NodeToObject(ANode));
}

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
    for (qsizetype i = 0; i < ListCount(AList); ++i) {
      TObject* entry = ListObjectAt(AList, i);
      if (!entry || FDeadAgents.contains(entry)) continue;
      auto* agent = dynamic_cast<QObject*>(entry);
      if (!agent || FWatched.contains(agent)) continue;
      FWatched.insert(agent);
      connect(agent, &QObject::destroyed, this,
              [this, agent, entry] { AgentDestroyed(agent, entry); });
    }
  };
  watch(FSourceListObject.get());
  watch(FFilteredListObject.get());
}

void TAgentTree::AgentDestroyed(const QObject* AAgent, const TObject* AEntry) {
  FWatched.remove(AAgent);
  // Only the address is used: the agent is gone.
  FFilteredAgents->Extract(const_cast<TObject*>(AEntry));
  if (ListIndexOf(FSourceListObject.get(), AEntry) >= 0) FDeadAgents.insert(AEntry);
  if (FRebuildQueued) return;
  FRebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    FRebuildQueued = false;
    Build();
  });
}

QList<TAgent*> TAgentTree::ShownAgents() const {
  QList<TAgent*> agents;
  const TListObject* shown = GetShownList();
  for (qsizetype i = 0; i < ListCount(shown); ++i) {
    TObject* entry = ListObjectAt(shown, i);
    if (!entry || FDeadAgents.contains(entry)) continue;
    if (auto* agent = dynamic_cast<TAgent*>(entry)) agents << agent;
  }
  return agents;
}

bool TAgentTree::IsInShownList(const TObject* AAgent) const {
  return AAgent && !FDeadAgents.contains(AAgent) && ListContains(GetShownList(), AAgent);
}

void TAgentTree::AddTopLevelNodes(TVirtualNodePointerList* AQueue) {
  const TListObject* shown = GetShownList();
  for (qsizetype i = 0; i < ListCount(shown); ++i) {
    TObject* entry = ListObjectAt(shown, i);
    if (!entry || FDeadAgents.contains(entry)) continue;
    if (!IsShownObject(entry)) continue;
    auto* agent = dynamic_cast<TAgent*>(entry);
    if (FTreeView && agent && HasLinkedAgents(agent)) continue;
    AQueue->AddNode(AddObjectNode(nullptr, entry, nullptr));
  }
}

void TAgentTree::AddLinkedChildren(TVirtualNode* ANode, TVirtualNodePointerList* AQueue) {
  TAgent* agent = NodeToAgent(ANode);
  if (!agent || !agent->SubAgents()) return;
  const TListObject* shown = GetShownList();
  const TAgentList* subs = agent->SubAgents();
  for (qsizetype i = 0; i < subs->Count(); ++i) {
    TObject* sub = subs->GetSafeObject(i);
    if (!sub || FDeadAgents.contains(sub) || !ListContains(shown, sub)) continue;
    if (!IsShownObject(sub)) continue;
    TVirtualNode* child = AddObjectNode(ANode, sub, nullptr);
    if (!IsRepeatedOnPath(child)) AQueue->AddNode(child);
  }
}

bool TAgentTree::HasLinkedAgents(TAgent* AAgent) {
  if (!AAgent || !AAgent->SuperAgents()) return false;
  const TListObject* shown = GetShownList();
  const TAgentList* supers = AAgent->SuperAgents();
  for (qsizetype i = 0; i < supers->Count(); ++i) {
    TObject* super = supers->GetSafeObject(i);
    if (super && !FDeadAgents.contains(super) && ListContains(shown, super)) return true;
  }
  return false;
}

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
  BuildColumns();
  const QString active = FActiveID;
  {
    const TWaitCursor cursor;
    BeginUpdate();
    TVirtualNodePointerList queue;
    AddTopLevelNodes(&queue);
    if (FTreeView)
      while (!queue.IsEmpty()) {
        AddLinkedChildren(queue.GetNode(0), &queue);
        queue.Delete(0);
      }
    EndUpdate();
  }
  WatchAgents();
  bool contains = false;
  for (qsizetype i = 0; i < ListCount(shown) && !contains; ++i) {
    TObject* entry = ListObjectAt(shown, i);
    if (!entry || FDeadAgents.contains(entry)) continue;
    if (auto* agent = dynamic_cast<TAgent*>(entry)) contains = agent->AgentIdentity() == active;
  }
  if (contains) SetActiveID(active);
}

void TAgentTree::BuildMenu() {
  TObjectTree::BuildMenu();
  FMIShowAgent = new QAction(FMenu);
  FMIShowAgent->setToolTip(QStringLiteral("Show agent"));
  FMIShowAgent->setStatusTip(QStringLiteral("Show agent"));
  connect(FMIShowAgent, &QAction::triggered, this, [this] { ShowFocusedAgent(); });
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

bool TAgentTree::IsValidObject(TObject* AObject) {
  const bool valid = TObjectTree::IsValidObject(AObject);
  auto* agent = dynamic_cast<TAgent*>(AObject);
  if (agent && FOnIsValidAgent) return valid && FOnIsValidAgent(agent);
  return valid;
}

bool TAgentTree::IsShownObject(TObject* AObject) {
  const bool shown = TObjectTree::IsShownObject(AObject);
  if (FFilterControl) return shown;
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
  TVirtualNode* node = NodeAt(APos);
  if (!node) return;
  if (node->ChildCount() > 0) SetNodeExpanded(node, !NodeExpanded(node));
  if (AButton == Qt::LeftButton)
    SendShowAgent((AShift & Qt::ShiftModifier) ? NodeToTag(node) : NodeToObject(node));
}

// ---- TCheckAgentTree ----

TCheckAgentTree::TCheckAgentTree(QWidget* AOwner, QWidget* AParent,
                                 TSlotFilterControl* AFilterControl)
    : TAgentTree(AOwner, AParent), FSlotFilterControl(AFilterControl) {
  FRightSelect = false;
}

TSlotFilterControl* TCheckAgentTree::SlotFilterControl() const {
  return FSlotFilterControl.data();
}

TListObject* TCheckAgentTree::GetShownList() const {
  return FFilteredListObject.get();
}

// ---- TRecordTree ----

TRecordTree::TRecordTree(QWidget* AOwner, QWidget* AParent)
    : TObjectTree(AOwner, AParent),
      FFilteredRecords(std::make_unique<TRecordList>(nullptr, false)) {
  SetFilteredList(FFilteredRecords.get());
}

TRecordTree::~TRecordTree() { ReleaseFilteredList(FFilteredRecords.get()); }

TRecordList* TRecordTree::GetRecords() const {
  const TListObject* shown = GetShownList();
  return shown ? dynamic_cast<TRecordList*>(shown->List()) : nullptr;
}

TRecordList* TRecordTree::GetSourceRecords() const {
  return dynamic_cast<TRecordList*>(GetSourceList());
}

void TRecordTree::SetSourceRecords(TRecordList* AList) {
  if (AList) FFilteredRecords->SetProxy(AList->Proxy());
  SetSourceList(AList);
}

TRecord* TRecordTree::NodeToRecord(TVirtualNode* ANode) const {
  return dynamic_cast<TRecord*>(NodeToObject(ANode));
}

TRecord* TRecordTree::GetFocusedRecord() const {
  return NodeToRecord(FocusedNode());
}

TRecord* TRecordTree::GetActiveRecord() const {
  const TRecordList* source = GetSourceRecords();
  return source ? source->GetByID(FActiveID) : nullptr;
}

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
      if (FTreeView && record->HasSuperRecord()) continue;
      queue.AddNode(AddObjectNode(nullptr, record, nullptr));
    }
    if (FTreeView)
      while (!queue.IsEmpty()) {
        TVirtualNode* node = queue.GetNode(0);
        const TRecord* record = NodeToRecord(node);
        const QStringList ids = record ? ValueTextToEntries(record->TreeChilds()) : QStringList();
        for (const QString& id : ids) {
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
  FMIAddRecord = FMenu->addAction(QStringLiteral("Add Record"));
  connect(FMIAddRecord, &QAction::triggered, this, [this] { AddRecord(); });
  FMIAddChildRecord = FMenu->addAction(QStringLiteral("Add Child Record"));
  connect(FMIAddChildRecord, &QAction::triggered, this, [this] { AddChildRecord(); });
  FMenu->addSeparator();
  FMIDeleteRecord = FMenu->addAction(QStringLiteral("Delete Record"));
  connect(FMIDeleteRecord, &QAction::triggered, this, [this] { DeleteRecord(); });
  FMenu->addSeparator();
  FMIMarkAsMaster = FMenu->addAction(QStringLiteral("Mark as Master"));
  connect(FMIMarkAsMaster, &QAction::triggered, this, [this] { MarkAsMaster(); });
  FMenu->addSeparator();
  FMIAddToMaster = FMenu->addAction(QStringLiteral("Add to Master"));
  connect(FMIAddToMaster, &QAction::triggered, this, [this] { AddToMaster(); });
  FMIShiftToMaster = FMenu->addAction(QStringLiteral("Shift to Master"));
  connect(FMIShiftToMaster, &QAction::triggered, this, [this] { ShiftToMaster(); });
  FMenu->addSeparator();
  FMIRemoveFromParent = FMenu->addAction(QStringLiteral("Remove from Parent"));
  connect(FMIRemoveFromParent, &QAction::triggered, this, [this] { RemoveFromParent(); });
}

void TRecordTree::MenuPopup() {
  TObjectTree::MenuPopup();
  FMIShowDetails->setVisible(GetFieldDefinitions() != nullptr);
  IRecordStore* proxy = GetProxy();
  const bool editable =
      GetEditable() && proxy && proxy->Records() == GetSourceRecords() && GetSourceRecords();
  const QList<TVirtualNode*> selected = SelectedNodes();
  const bool hasSelection = !selected.isEmpty();
  FMIShowRecord->setEnabled(hasSelection);
  FMIDeleteRecord->setText(selected.size() <= 1 ? QStringLiteral("Delete Record")
                                                : QStringLiteral("Delete Records"));
  const QList<QAction*> actions = FMenu->actions();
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
  if (dialog.AskCancel(QStringLiteral("Confirmation")) != drFirst) return;
  QObject* store = StoreObject(GetProxy());
  if (!store) return;
  messenger->Send(msgDeleteRecord, store, 0, 0, nullptr,
                  ids.size() == 1 ? ids.first() : EntriesToValueText(ids));
}

void TRecordTree::MarkAsMaster() {
  if (TRecord* record = FirstSelectedRecord()) FMasterRecord = record;
}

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

QString TRecordTree::SaveToFile(const QString& AFile, bool AFiltered) {
  if (AFile.isEmpty()) return QStringLiteral("Missing file name.");
  TFieldDefinitionList* definitions = GetFieldDefinitions();
  if (!definitions || definitions->Count() == 0) return QStringLiteral("Missing FieldDefinitions.");
  TRecordList* records = AFiltered ? GetFilteredRecords() : GetSourceRecords();
  if (!records) return QStringLiteral("Missing Records.");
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

TFieldDefinitionList* TCheckRecordTree::GetFieldDefinitions() {
  const TSlotFilterControl* control = FSlotFilterControl.data();
  const TSlot* slot = control ? control->Slot() : nullptr;
  const TRecordList* records = slot ? slot->RecordValueList() : nullptr;
  return records ? records->GetFieldDefinitions() : nullptr;
}

TListObject* TCheckRecordTree::GetShownList() const {
  return FFilteredListObject.get();
}

// ---- TCSVTree ----

TCSVTree::TCSVTree(QWidget* AOwner, QWidget* AParent)
    : TObjectTree(AOwner, AParent), FCSVFile(std::make_unique<TCSVFile>()) {
  FDetailsVisible = true;
}

TCSVTree::~TCSVTree() = default;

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
  for (qsizetype i = 1; i < header->Count(); ++i) {
    captions << header->Strings(i);
    widths << 0;
  }
  SetHeaderColumns(captions, widths);
}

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
  if (TAgent* agent = patch->ItemAgent()) messenger->Send(msgShowAgent, agent);
}

// ---- TFilterList ----

TFilter* TFilterList::GetFilter(qsizetype AIndex) const {
  return AIndex >= 0 && AIndex < FFilters.size() ? FFilters.at(AIndex).data() : nullptr;
}

void TFilterList::Configure() {
  for (const QPointer<TFilter>& filter : FFilters)
    if (filter) filter->Configure();
}

bool TFilterList::GetActive() const {
  for (const QPointer<TFilter>& filter : FFilters)
    if (filter && filter->Active()) return true;
  return false;
}

// ---- TFilterControl ----

TFilterControl::TFilterControl(QWidget* AGridPanel, TObject* AFilteredList)
    : QObject(AGridPanel), FGridPanel(AGridPanel), FDetails(std::make_unique<TSafeStringList>()),
      FDetailFilters(std::make_unique<TFilterList>()),
      FFilteredListObject(std::make_unique<TListObject>()),
      FSourceListObject(std::make_unique<TListObject>()) {
  FFilteredListObject->SetList(AFilteredList);
  if (AGridPanel && !AGridPanel->layout()) {
    auto* grid = new QGridLayout(AGridPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
  }
  FMenu = new QMenu(AGridPanel);
  FMenuItemExecute = FMenu->addAction(QStringLiteral("Filter"));
  FMenuItemAutoFilter = FMenu->addAction(QStringLiteral("Auto"));
  FMenuItemAutoFilter->setCheckable(true);
  FMenuItemAutoFilter->setChecked(true);
  FMenu->addSeparator();
  FMenuItemClear = FMenu->addAction(QStringLiteral("Clear"));
  FMenuItemClearAll = FMenu->addAction(QStringLiteral("Clear All"));
  FMenu->addSeparator();
  FMenuItemAND = FMenu->addAction(QStringLiteral("AND"));
  FMenuItemAND->setCheckable(true);
  FMenuItemOR = FMenu->addAction(QStringLiteral("OR"));
  FMenuItemOR->setCheckable(true);
  connect(FMenuItemExecute, &QAction::triggered, this, [this] {
    if (TFilter* filter = FMenuFilter.data(); filter && filter->OnExecute) filter->OnExecute();
  });
  connect(FMenuItemClear, &QAction::triggered, this, [this] {
    if (TFilter* filter = FMenuFilter.data()) filter->ClearFilter();
  });
  connect(FMenuItemClearAll, &QAction::triggered, this, [this] { Clear(); });
  // The checked one of AND and OR does nothing; the other toggles the mode.
  connect(FMenuItemAND, &QAction::triggered, this, [this] {
    TFilter* filter = FMenuFilter.data();
    if (filter && !filter->Exclusive()) filter->ToggleExclusive();
    if (filter) BindMenu(filter);
  });
  connect(FMenuItemOR, &QAction::triggered, this, [this] {
    TFilter* filter = FMenuFilter.data();
    if (filter && filter->Exclusive()) filter->ToggleExclusive();
    if (filter) BindMenu(filter);
  });
}

TFilterControl::~TFilterControl() {
  delete FMenu;
}

TObject* TFilterControl::GetSourceList() const {
  return FSourceListObject->List();
}

void TFilterControl::SetSourceList(TObject* AList) {
  FSourceListObject->SetList(AList);
  if (auto* records = dynamic_cast<TRecordList*>(AList))
    SetFieldDefinitions(records->GetFieldDefinitions());
  else if (!AList)
    SetFieldDefinitions(nullptr);
}

TObject* TFilterControl::GetFilteredList() const {
  return FFilteredListObject->List();
}

void TFilterControl::SetFilteredList(TObject* AList) {
  FFilteredListObject->SetList(AList);
}

void TFilterControl::SetFieldDefinitions(TFieldDefinitionList* ADefinitions) {
  if (ADefinitions == FFieldDefinitions) return;
  FFieldDefinitions = ADefinitions;
  FDetails->Clear();
  for (qsizetype i = 0; ADefinitions && i < ADefinitions->Count(); ++i) {
    const TFieldDefinition* definition = ADefinitions->FieldDefinitions(i);
    if (!definition) continue;
    const QString name = definition->FieldName();
    if (IsValidFilter(name) && !FDetails->ToStringList().contains(name)) FDetails->Add(name);
  }
  Build();
}

QStringList TFilterControl::Details() const {
  return FDetails->ToStringList();
}

bool TFilterControl::IsValidFilter(const QString& AFieldName) {
  if (!TRecord::IsDesignField(AFieldName)) return false;
  return OnIsValidFilter ? OnIsValidFilter(AFieldName) : true;
}

bool TFilterControl::IsValidObject(TObject* AObject) {
  if (OnIsValidObject) return OnIsValidObject(AObject);
  return AObject != nullptr;
}

TMainFilter* TFilterControl::MainFilter() const {
  return FMainFilter.data();
}

void TFilterControl::Build() {
  FDetailFilters->Clear();
  QWidget* panel = FGridPanel.data();
  if (!panel) return;
  auto* grid = qobject_cast<QGridLayout*>(panel->layout());
  // A host that brought a layout of another kind gets the filters one below the other.
  QLayout* other = grid ? nullptr : panel->layout();
  const QList<TFilter*> old = panel->findChildren<TFilter*>(Qt::FindDirectChildrenOnly);
  for (qsizetype i = old.size() - 1; i >= 0; --i) {
    if (panel->layout()) panel->layout()->removeWidget(old.at(i));
    delete old.at(i);
  }
  FMenuFilter = nullptr;
  const QPointer<TFilterControl> self(this);
  auto execute = [self] {
    if (self) self->Execute();
  };
  auto* main = new TMainFilter(panel, QStringLiteral("Filter"), this);
  FMainFilter = main;
  main->FinalizeCreate();
  main->OnExecute = execute;
  main->setFixedHeight(19);
  if (grid)
    grid->addWidget(main, 0, 0, 1, 2);
  else if (other)
    other->addWidget(main);
  for (qsizetype i = 0; i < FDetails->Count(); ++i) {
    auto* filter = new TFilter(panel, FDetails->Strings(i), int(i), this);
    filter->FinalizeCreate();
    filter->OnExecute = execute;
    filter->setFixedHeight(19);
    if (OnConfigureFilter) OnConfigureFilter(filter);
    if (grid)
      grid->addWidget(filter, 1 + int(i) / 2, int(i) % 2);
    else if (other)
      other->addWidget(filter);
    FDetailFilters->Add(filter);
  }
  UpdateHeight();
}

void TFilterControl::UpdateHeight() {
  QWidget* panel = FGridPanel.data();
  if (!panel) return;
  const int rows = FMainFilter ? 1 + int((FDetails->Count() + 1) / 2) : 0;
  for (qsizetype i = 0; i < FDetailFilters->Count(); ++i)
    if (TFilter* filter = FDetailFilters->GetFilter(i)) filter->setVisible(!FCompact);
  int height = 0;
  if (rows > 0) height = FCompact ? 20 : 19 * rows + 2;
  panel->setFixedHeight(height);
  panel->setMinimumWidth(50);
}

void TFilterControl::SetCompact(bool AValue) {
  FCompact = AValue;
  UpdateHeight();
}

void TFilterControl::SetMainFilterOnly(bool AValue) {
  FMainFilterOnly = AValue;
  FDetailFilters->Configure();
  if (FMainFilter) FMainFilter->Configure();
}

void TFilterControl::SetSearchMode(bool AValue) {
  if (AValue == FSearchMode) return;
  FSearchMode = AValue;
  FMenuItemExecute->setText(AValue ? QStringLiteral("Search") : QStringLiteral("Filter"));
  if (AValue) CopyValidObjects();
  if (FMainFilter) FMainFilter->Configure();
  Execute();
}

void TFilterControl::Execute() {
  if (FSearchMode)
    RunSearch();
  else
    RunFilter();
}

void TFilterControl::Refresh() {
  if (FSearchMode) CopyValidObjects();
  Execute();
}

void TFilterControl::Clear() {
  FCanFilter = false;
  if (QWidget* panel = FGridPanel.data()) {
    const QList<TFilter*> filters = panel->findChildren<TFilter*>(Qt::FindDirectChildrenOnly);
    for (TFilter* filter : filters)
      filter->Clear();
  }
  FCanFilter = true;
  Execute();
}

TFilter* TFilterControl::GetFilterByName(const QString& AName) const {
  QWidget* panel = FGridPanel.data();
  if (!panel) return nullptr;
  TFilter* found = nullptr;
  const QList<TFilter*> filters = panel->findChildren<TFilter*>(Qt::FindDirectChildrenOnly);
  for (TFilter* filter : filters)
    if (filter->FilterName() == AName) found = filter;
  return found;
}

bool TFilterControl::HasDetails() const {
  return !FMainFilterOnly && FDetails->Count() > 0;
}

bool TFilterControl::GetAutoFilter() const {
  return FMenuItemAutoFilter->isChecked();
}

void TFilterControl::SetAutoFilter(bool AValue) {
  FMenuItemAutoFilter->setChecked(AValue);
}

void TFilterControl::UpdateDetailButton() {
  TMainFilter* main = FMainFilter.data();
  if (!main || !main->DetailButton()) return;
  QFont font = main->DetailButton()->font();
  font.setBold(FDetailFilters->Active());
  main->DetailButton()->setFont(font);
}

void TFilterControl::BindMenu(TFilter* AFilter) {
  FMenuFilter = AFilter;
  if (!AFilter) return;
  FMenuItemExecute->setEnabled(bool(AFilter->OnExecute));
  const bool checked = !AFilter->CheckedIDs().isEmpty();
  FMenuItemAND->setChecked(AFilter->Exclusive());
  FMenuItemOR->setChecked(!AFilter->Exclusive());
  FMenuItemAND->setEnabled(!checked);
  FMenuItemOR->setEnabled(!checked);
}

void TFilterControl::CopyValidObjects() {
  if (!FFilteredListObject->IsAssigned()) return;
  ListClear(FFilteredListObject.get());
  for (qsizetype i = 0; i < ListCount(FSourceListObject.get()); ++i) {
    TObject* object = ListObjectAt(FSourceListObject.get(), i);
    if (IsValidObject(object)) ListInsert(FFilteredListObject.get(), object);
  }
}

bool TFilterControl::DetailFiltersPass(TRecord* ARecord) const {
  if (!ARecord) return true;
  for (qsizetype i = 0; i < FDetailFilters->Count(); ++i) {
    const TFilter* filter = FDetailFilters->GetFilter(i);
    if (!filter || !filter->Active()) continue;
    if (!filter->Passed(ARecord->StrValuesByName(filter->FilterName()))) return false;
  }
  return true;
}

bool TFilterControl::PassesFilters(const QString& ANameText, TRecord* ARecord) const {
  if (const TMainFilter* main = FMainFilter.data(); main && main->Active())
    if (!main->Passed(ANameText)) return false;
  return DetailFiltersPass(ARecord);
}

namespace {
// The record, caption, name and code an object is filtered by: a record, or an agent and its
// definition record (an agent without one goes by its name).
struct TFilterTexts {
  TRecord* Record{nullptr};
  QString Caption;
  QString Name;
  QString Code;
};

TFilterTexts FilterTextsOf(TObject* AObject) {
  TFilterTexts texts;
  if (auto* record = dynamic_cast<TRecord*>(AObject)) {
    texts.Record = record;
  } else if (auto* agent = dynamic_cast<TAgent*>(AObject)) {
    texts.Record = agent->Definition();
    if (!texts.Record) {
      texts.Caption = agent->Name();
      texts.Name = agent->Name();
    }
  }
  if (texts.Record) {
    texts.Caption = texts.Record->Caption();
    texts.Name = texts.Record->Name();
    texts.Code = texts.Record->Code();
  }
  return texts;
}
} // namespace

void TFilterControl::RunFilter() {
  TListObject* source = FSourceListObject.get();
  TListObject* filtered = FFilteredListObject.get();
  ListClear(filtered);
  if (!source->IsAssigned() || source->Count() == 0) {
    if (OnAfterFilter) OnAfterFilter();
    return;
  }
  if (!FCanFilter) return;
  const bool detailActive = FDetailFilters->Active();
  const TMainFilter* main = FMainFilter.data();
  Progress().Init(int(source->Count()), QStringLiteral("Filtering"), true);
  for (qsizetype i = 0; i < source->Count(); ++i) {
    if (Progress().IncCheckBreakByUser()) break;
    TObject* object = ListObjectAt(source, i);
    if (!object || !IsValidObject(object)) continue;
    const TFilterTexts texts = FilterTextsOf(object);
    if (main && main->Active() && !main->Passed(texts.Caption) && !main->Passed(texts.Code))
      continue;
    if (detailActive && texts.Record && !DetailFiltersPass(texts.Record)) continue;
    ListInsert(filtered, object);
  }
  Progress().Stop();
  if (OnAfterFilter) OnAfterFilter();
}

void TFilterControl::RunSearch() {
  TListObject* source = FSourceListObject.get();
  TListObject* filtered = FFilteredListObject.get();
  if (!source->IsAssigned() || source->Count() == 0 || !FCanFilter) return;
  const qsizetype count = ListCount(filtered);
  qsizetype start = 0;
  if (OnGetSearchStartObject) {
    const qsizetype index = ListIndexOf(filtered, OnGetSearchStartObject());
    if (index >= 0) start = index + 1;
  }
  const bool detailActive = FDetailFilters->Active();
  const TMainFilter* main = FMainFilter.data();
  TObject* found = nullptr;
  for (qsizetype k = 0; k < count && !found; ++k) {
    TObject* object = ListObjectAt(filtered, (start + k) % count);
    if (!object) continue;
    const TFilterTexts texts = FilterTextsOf(object);
    if (main && main->Active() && !main->Passed(texts.Name) && !main->Passed(texts.Code)) continue;
    if (detailActive && texts.Record && !DetailFiltersPass(texts.Record)) continue;
    found = object;
  }
  if (OnAfterSearch) OnAfterSearch(found);
}

// ---- TFilter ----

namespace {
const QString LongEditHint = QStringLiteral(
    "Double click clears filter, \";\" separates individual filter entries, right click switches "
    "between exclusive (AND) and inclusive (OR) mode");

QString FilterCaption(const QString& AName) {
  const qsizetype at = AName.indexOf(QStringLiteral("ID"));
  if (AName != QLatin1String("ID") && at >= 0 && at == AName.size() - 2) return AName.left(at);
  return AName;
}
} // namespace

TFilter::TFilter(QWidget* AOwner, const QString& AName, int ATag, TFilterControl* AFilterControl)
    : QFrame(AOwner), FFilterName(AName), FIDList(std::make_unique<TSafeStringList>()),
      FFilterControl(AFilterControl), FCheckedIDList(std::make_unique<TSlotValues>()),
      FCaption(FilterCaption(AName)), FTag(ATag) {
  setFrameShape(QFrame::NoFrame);
  if (ATag != -1) FRecordList = TRecord::FieldNameToRecordList(AName);
  FValueMenu = new QMenu(this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
}

TFilter::~TFilter() = default;

void TFilter::FinalizeCreate() {
  FButton = new QToolButton(this);
  FButton->setAutoRaise(true);
  FButton->setText(FCaption);
  FButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  FButton->installEventFilter(this);
  connect(FButton, &QToolButton::clicked, this, [this] { ShowFilterMenu(); });
  FEdit = new QLineEdit(this);
  FEdit->setFrame(false);
  FEdit->setToolTip(LongEditHint);
  FEdit->installEventFilter(this);
  connect(FEdit, &QLineEdit::textChanged, this, [this] { EditChanged(); });
  layout()->addWidget(FButton);
  layout()->addWidget(FEdit);
  if (FRecordList && FRecordList->Count() < 20) {
    for (qsizetype i = 0; i < FRecordList->Count(); ++i) {
      const TRecord* record = FRecordList->Records(i);
      QAction* item = FValueMenu->addAction(record ? record->Name() : QString());
      item->setCheckable(true);
      SetActionTag(item, int(i));
      connect(item, &QAction::triggered, this, [this, i] { ValueMenuClick(int(i)); });
    }
    FEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FEdit, &QLineEdit::customContextMenuRequested, this, [this](const QPoint& APos) {
      UpdateValueMenu();
      FValueMenu->popup(FEdit->mapToGlobal(APos));
    });
  } else {
    // The right click toggles AND/OR instead of a context menu.
    FEdit->setContextMenuPolicy(Qt::NoContextMenu);
  }
  Configure();
  ResizeControls();
}

void TFilter::Configure() {
  if (FButton)
    FButton->setToolTip(
        FFilterControl && FFilterControl->HasDetails()
            ? QStringLiteral("Right click switches between filter and search function")
            : QString());
  if (FEdit)
    FEdit->setToolTip(
        !FValueMenu->isEmpty()
            ? QStringLiteral("Double click clears filter, right click shows alternative values")
            : LongEditHint);
}

QString TFilter::Text() const {
  return FEdit ? FEdit->text() : QString();
}

void TFilter::SetText(const QString& AText) {
  if (FEdit) FEdit->setText(AText);
}

QStringList TFilter::Fractions() const {
  return FFractions;
}

QStringList TFilter::IDList() const {
  return FIDList->ToStringList();
}

QString TFilter::CheckedIDs() const {
  return FCheckedIDList->Value();
}

bool TFilter::Passed(const QString& AItem) const {
  if (FFractions.isEmpty()) return true;
  if (FRecordList) return FIDList->ToStringList().contains(AItem);
  const QString item = AItem.toLower();
  bool matched = false;
  bool onlyEmpty = true;
  for (const QString& fraction : FFractions) {
    if (fraction.isEmpty()) continue;
    onlyEmpty = false;
    const bool match = item.contains(fraction);
    if (FExclusive && !match) return false;
    if (!FExclusive && match) return true;
    matched = matched || match;
  }
  if (FExclusive) return true;
  return onlyEmpty || matched;
}

void TFilter::BuildIDList() {
  FIDList->Clear();
  if (FFractions.isEmpty() || !FRecordList) return;
  if (FCheckedIDList->Count() > 0) {
    FIDList->AddStrings(FCheckedIDList->ToStringList());
    return;
  }
  for (qsizetype i = 0; i < FRecordList->Count(); ++i) {
    const TRecord* record = FRecordList->Records(i);
    if (!record) continue;
    const QString caption = record->Caption().toLower();
    const QString code = record->Code().toLower();
    auto matches = [&](const QString& AFraction) {
      return !AFraction.isEmpty() && (caption.contains(AFraction) || code.contains(AFraction));
    };
    bool passes = FExclusive;
    for (const QString& fraction : FFractions) {
      const bool match = matches(fraction);
      if (FExclusive && !match) {
        passes = false;
        break;
      }
      if (!FExclusive && match) {
        passes = true;
        break;
      }
    }
    if (passes && !FIDList->Contains(record->ID())) FIDList->Add(record->ID());
  }
}

void TFilter::EditChanged() {
  const QString text = Text().toLower();
  FFractions = text.isEmpty() ? QStringList() : text.split(QLatin1Char(';'));
  FActive = !FFractions.isEmpty();
  if (FActive && FRecordList && FCheckedIDList->Count() > 0) {
    bool all = true;
    for (qsizetype i = 0; i < FRecordList->Count() && all; ++i)
      if (const TRecord* record = FRecordList->Records(i))
        all = FCheckedIDList->IndexOf(record->ID()) >= 0;
    if (all) FActive = false;
  }
  BuildIDList();
  QString caption = FCaption;
  if (FFractions.size() >= 2)
    caption += FExclusive ? QStringLiteral(" (AND)") : QStringLiteral(" (OR)");
  if (FButton && FButton->text() != caption) {
    FButton->setText(caption);
    ResizeControls();
  }
  if (FEdit) {
    QPalette palette = FEdit->palette();
    palette.setColor(QPalette::Text, FCheckedIDList->Count() > 0 ? Qt::gray : Qt::black);
    FEdit->setPalette(palette);
  }
  if (FTag != -1 && FFilterControl) FFilterControl->UpdateDetailButton();
  if (FFilterControl && FFilterControl->GetAutoFilter() && OnExecute) {
    const QPointer<TFilter> self(this);
    OnExecute();
    if (!self) return;
  }
  if (FEdit && FEdit->isVisible()) FEdit->setFocus();
}

void TFilter::UpdateValueMenu() {
  const QList<QAction*> items = FValueMenu->actions();
  for (QAction* item : items) {
    const TRecord* record = FRecordList ? FRecordList->Records(ActionTag(item)) : nullptr;
    item->setChecked(record && FCheckedIDList->IndexOf(record->ID()) >= 0);
  }
}

void TFilter::ValueMenuClick(int AIndex) {
  const TRecord* record = FRecordList ? FRecordList->Records(AIndex) : nullptr;
  if (!record) return;
  const qsizetype index = FCheckedIDList->IndexOf(record->ID());
  if (index >= 0)
    FCheckedIDList->Delete(index);
  else
    FCheckedIDList->Add(record->ID());
  ShowCheckedCodes();
}

void TFilter::ShowCheckedCodes() {
  QStringList codes;
  for (qsizetype i = 0; i < FCheckedIDList->Count(); ++i)
    if (const TRecord* record =
            FRecordList ? FRecordList->GetByID(FCheckedIDList->Strings(i)) : nullptr)
      codes << record->Code();
  if (FCheckedIDList->Count() > 0) FExclusive = false;
  const QString text = codes.join(QLatin1Char(';'));
  if (Text() == text)
    EditChanged();
  else
    SetText(text);
}

void TFilter::SetCheckedIDs(const QString& AValue) {
  if (AValue == FCheckedIDList->Value()) return;
  FCheckedIDList->SetValue(AValue);
  ShowCheckedCodes();
  if (OnExecute) OnExecute();
}

void TFilter::Clear() {
  if (!FEditable) return;
  FCheckedIDList->Clear();
  SetText(QString());
}

void TFilter::ClearFilter() {
  if (Text().isEmpty()) return;
  Clear();
  if (OnExecute) OnExecute();
}

void TFilter::SetEditable(bool AValue) {
  FEditable = AValue;
  if (FEdit) FEdit->setEnabled(AValue);
  if (FButton) FButton->setEnabled(AValue);
}

void TFilter::ToggleExclusive() {
  FExclusive = !FExclusive;
  EditChanged();
  ResizeControls();
}

void TFilter::ShowFilterMenu() {
  if (!FFilterControl) return;
  FFilterControl->BindMenu(this);
  FFilterControl->Menu()->popup(FButton->mapToGlobal(FButton->rect().bottomLeft()));
}

void TFilter::ResizeControls() {
  if (!FEdit || !FButton) return;
  const QFontMetrics metrics(FButton->font());
  FEdit->setFixedWidth(std::max(20, width() - metrics.horizontalAdvance(FButton->text()) - 8));
}

void TFilter::resizeEvent(QResizeEvent* AEvent) {
  QFrame::resizeEvent(AEvent);
  ResizeControls();
}

bool TFilter::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FEdit) {
    switch (AEvent->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(AEvent);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const QPointer<TFilter> self(this);
        if (OnExecute) OnExecute();
        if (!self) return true;
        if (FFilterControl && FFilterControl->OnReturnPressed)
          FFilterControl->OnReturnPressed(this);
        if (self && FEdit) FEdit->setFocus();
        return true;
      }
      // While records are checked the text is theirs.
      if (FCheckedIDList->Count() > 0 && !key->text().isEmpty()) return true;
      if (FCheckedIDList->Count() > 0 &&
          (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete))
        return true;
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(AEvent);
      if (mouse->button() == Qt::RightButton && FValueMenu->isEmpty()) {
        ToggleExclusive();
        return true;
      }
      if (mouse->button() == Qt::LeftButton && FEditable && FCheckedIDList->Count() > 0 &&
          !FValueMenu->isEmpty()) {
        UpdateValueMenu();
        FValueMenu->popup(FEdit->mapToGlobal(mouse->position().toPoint()));
        return true;
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      ClearFilter();
      return true;
    default:
      break;
    }
  } else if (AWatched == FButton && AEvent->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(AEvent);
    if (mouse->button() == Qt::RightButton && FFilterControl) {
      FFilterControl->SetSearchMode(!FFilterControl->SearchMode());
      return true;
    }
  }
  return QFrame::eventFilter(AWatched, AEvent);
}

// ---- TMainFilter ----

TMainFilter::TMainFilter(QWidget* AOwner, const QString& AName, TFilterControl* AFilterControl)
    : TFilter(AOwner, AName, -1, AFilterControl) {}

void TMainFilter::FinalizeCreate() {
  FDetailButton = new QToolButton(this);
  FDetailButton->setAutoRaise(true);
  FDetailButton->setFixedWidth(20);
  FDetailButton->setText(QStringLiteral("+"));
  FDetailButton->setToolTip(QStringLiteral("Expand"));
  connect(FDetailButton, &QToolButton::clicked, this, [this] { ToggleCompact(); });
  layout()->addWidget(FDetailButton);
  TFilter::FinalizeCreate();
}

void TMainFilter::Configure() {
  TFilter::Configure();
  if (FDetailButton && FFilterControl) FDetailButton->setVisible(FFilterControl->HasDetails());
  if (FFilterControl) FFilterControl->UpdateDetailButton();
  FCaption = FFilterControl && FFilterControl->SearchMode() ? QStringLiteral("Search")
                                                            : QStringLiteral("Filter");
  if (FButton) {
    QString caption = FCaption;
    if (FFractions.size() >= 2)
      caption += FExclusive ? QStringLiteral(" (AND)") : QStringLiteral(" (OR)");
    FButton->setText(caption);
  }
  ResizeControls();
}

void TMainFilter::ToggleCompact() {
  if (!FFilterControl) return;
  FFilterControl->SetCompact(!FFilterControl->Compact());
  const bool compact = FFilterControl->Compact();
  FDetailButton->setText(compact ? QStringLiteral("+") : QStringLiteral("-"));
  FDetailButton->setToolTip(compact ? QStringLiteral("Expand") : QStringLiteral("Collapse"));
}

void TMainFilter::ResizeControls() {
  if (!FEdit || !FButton) return;
  const QFontMetrics metrics(FButton->font());
  int width = this->width() - metrics.horizontalAdvance(FButton->text()) - 8;
  if (FDetailButton && !FDetailButton->isHidden()) width -= FDetailButton->width();
  FEdit->setFixedWidth(std::max(20, width));
}

// ---- TSlotFilterControl ----

TSlotFilterControl::TSlotFilterControl(QWidget* AMainPanel, QWidget* AGridPanel)
    : TFilterControl(AGridPanel, nullptr), FSlotValue(std::make_unique<TSlotValues>()),
      FMainPanel(AMainPanel) {}

TSlotFilterControl::~TSlotFilterControl() = default;

void TSlotFilterControl::SetSlot(TSlot* ASlot) {
  FSlot = ASlot;
}

bool TSlotFilterControl::GetShown() const {
  return FMainPanel && !FMainPanel->isHidden();
}

void TSlotFilterControl::SetShown(bool AValue) {
  if (FMainPanel) FMainPanel->setVisible(AValue);
}

QString TSlotFilterControl::SlotValue() const {
  return FSlotValue->Value();
}

void TSlotFilterControl::BindTree(TObjectTree* ATree) {
  if (!ATree) return;
  const QPointer<TSlotFilterControl> self(this);
  const QPointer<TObjectTree> tree(ATree);
  ATree->OnDragDrop = [self, tree](const TDragObjectMimeData* AData, const QPoint& APos) {
    if (self && self->OnDragDropTree) self->OnDragDropTree(tree.data(), AData, APos);
  };
  ATree->OnDragOver = [self, tree](const TDragObjectMimeData* AData, const QPoint& APos,
                                   bool& AAccept) {
    if (self && self->OnDragOverTree) self->OnDragOverTree(tree.data(), AData, APos, AAccept);
  };
}

bool TSlotFilterControl::IsValidFilter(const QString& AFieldName) {
  if (!TFilterControl::IsValidFilter(AFieldName)) return false;
  return OnIsValidSlotFilter ? OnIsValidSlotFilter(FSlot, AFieldName) : true;
}

bool TSlotFilterControl::IsValidObject(TObject* AObject) {
  return OnIsValidSlotObject ? OnIsValidSlotObject(FSlot, AObject) : true;
}

namespace {
QString NormalizedValue(const QString& AValue) {
  return EntriesToValueText(ValueTextToEntries(AValue));
}
} // namespace

// ---- TSelectListSlotFilterControl ----

TSelectListSlotFilterControl::TSelectListSlotFilterControl(QWidget* AMainPanel, QWidget* AGridPanel,
                                                           QWidget* ATreePanel)
    : TSlotFilterControl(AMainPanel, AGridPanel), FTreePanel(ATreePanel) {}

TSelectListSlotFilterControl::~TSelectListSlotFilterControl() {
  if (FTree) FTree->SetOnObjectSelected({});
}

void TSelectListSlotFilterControl::SetSlot(TSlot* ASlot) {
  TSlot* old = FSlot;
  FSlot = ASlot;
  const bool shown = ASlot &&
                     (ASlot->IsDataType(sviSlotDataType_SelectList) ||
                      ASlot->IsDataType(sviSlotDataType_ListCount)) &&
                     ASlot->HasValueList();
  SetShown(shown);
  if (!shown) {
    FSlotValue->Clear();
    return;
  }
  if (FTree) FTree->SetOnObjectSelected({});
  QString focusValue;
  QWidget* owner = FMainPanel ? FMainPanel->window() : nullptr;
  if (TRecordList* records = ASlot->RecordValueList()) {
    if (FTree && !qobject_cast<TRecordTree*>(FTree.data())) delete FTree.data();
    if (!FTree) FTree = MakeObjectTree<TRecordTree>(owner, FTreePanel.data());
    if (OnGetDefaultTreeView) FTree->SetTreeView(OnGetDefaultTreeView(ASlot));
    static_cast<TRecordTree*>(FTree.data())->SetSourceRecords(records);
    focusValue = ASlot->VID();
  } else {
    if (FTree && !qobject_cast<TAgentTree*>(FTree.data())) delete FTree.data();
    if (!FTree) FTree = MakeObjectTree<TAgentTree>(owner, FTreePanel.data());
    if (OnGetDefaultTreeView) FTree->SetTreeView(OnGetDefaultTreeView(ASlot));
    static_cast<TAgentTree*>(FTree.data())
        ->SetSourceAgents(dynamic_cast<TAgentList*>(ASlot->ValueList()));
    if (const ISlotAgent* agent = AsSlotAgent(ASlot->VAgent())) focusValue = agent->AgentIdentity();
  }
  FTree->SetFilterControl(this);
  if (ASlot != old || NormalizedValue(ASlot->Value()) != FSlotValue->Value()) {
    FSlotValue->SetValue(ASlot->Value());
    Execute();
  }
  if (ASlot->IsDataType(sviSlotDataType_SelectList)) FTree->SetActiveID(focusValue);
  BindTree(FTree);
}

void TSelectListSlotFilterControl::BindTree(TObjectTree* ATree) {
  TSlotFilterControl::BindTree(ATree);
  if (!ATree) return;
  ATree->SetRightSelect(false);
  const QPointer<TSelectListSlotFilterControl> self(this);
  ATree->SetOnObjectSelected([self](const QString& AID, TObject* AObject, TObject* ASourceList) {
    if (self) self->SelectObject(AID, AObject, ASourceList);
  });
}

void TSelectListSlotFilterControl::SelectObject(const QString& AID, TObject* AObject,
                                                TObject* ASourceList) {
  Q_UNUSED(AID)
  Q_UNUSED(ASourceList)
  if (!FSlot || !FSlot->Editable() || !AObject) return;
  auto* record = dynamic_cast<TRecord*>(AObject);
  if (!record && !AsSlotAgent(AObject)) return;
  // The tree already shows the choice: the window's refresh after the write need not rebuild it.
  FSlotValue->SetValue(EntriesToValueText({FSlot->ValueObjectToInternalEntry(AObject)}));
  if (record)
    FSlot->SetVRecord(record);
  else
    FSlot->SetVAgent(AObject);
}

// ---- TCheckListSlotFilterControl ----

namespace {
QFrame* MakeFrame(QWidget* AParent, const char* AName) {
  auto* frame = new QFrame(AParent);
  frame->setObjectName(QString::fromLatin1(AName));
  frame->setFrameShape(QFrame::NoFrame);
  return frame;
}

QString GlyphText(int AIndex) {
  switch (AIndex) {
  case 25:
    return QStringLiteral("\u2039"); // out (column)
  case 26:
    return QStringLiteral("\u203A"); // in (column)
  case 27:
    return QStringLiteral("\u2191"); // out (row)
  case 28:
    return QStringLiteral("\u21CA"); // all in (row)
  case 29:
    return QStringLiteral("\u00AB"); // all out (column)
  case 30:
    return QStringLiteral("\u00BB"); // all in (column)
  case 31:
    return QStringLiteral("\u21C8"); // all out (row)
  case 32:
    return QStringLiteral("\u2193"); // in (row)
  default:
    return QString();
  }
}
} // namespace

TCheckListSlotFilterControl::TCheckListSlotFilterControl(QWidget* AMainPanel, QWidget* AGridPanel,
                                                         std::function<QIcon(int AIndex)> AImage)
    : TSlotFilterControl(AMainPanel, AGridPanel), FImage(std::move(AImage)) {
  QWidget* main = FMainPanel.data();
  FPanelContent = MakeFrame(main, "PanelContent");
  FillParent(FPanelContent, main);
  FPanelContent->installEventFilter(this);
  auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, FPanelContent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto makeSide = [this](const char* AName, const QString& ACaption, QLabel*& ACaptionPanel,
                         QFrame*& ABorder) {
    QFrame* side = MakeFrame(FPanelContent, AName);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    ACaptionPanel = new QLabel(ACaption, side);
    QFont bold = ACaptionPanel->font();
    bold.setBold(true);
    ACaptionPanel->setFont(bold);
    ACaptionPanel->setFixedHeight(21);
    ACaptionPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ACaptionPanel->setCursor(Qt::PointingHandCursor);
    ACaptionPanel->installEventFilter(this);
    ABorder = MakeFrame(side, "PanelBorder");
    sideLayout->addWidget(ACaptionPanel);
    sideLayout->addWidget(ABorder, 1);
    return side;
  };
  FPanelOut = makeSide("PanelOut", QStringLiteral(" Exclude"), FPanelCaptionOut, FPanelBorderOut);
  FPanelControl = MakeFrame(FPanelContent, "PanelControl");
  FPanelControl->setToolTip(QStringLiteral("Click to switch orientation"));
  FPanelControl->setFixedWidth(34);
  FPanelControl->installEventFilter(this);
  FPanelIn = makeSide("PanelIn", QStringLiteral(" Include"), FPanelCaptionIn, FPanelBorderIn);
  layout->addWidget(FPanelOut);
  layout->addWidget(FPanelControl);
  layout->addWidget(FPanelIn, 1);
  FPanelOut->setFixedWidth(50);
  auto makeButton = [this](const char* AName) {
    auto* button = new QToolButton(FPanelControl);
    button->setObjectName(QString::fromLatin1(AName));
    button->setAutoRaise(true);
    button->setFixedSize(23, 22);
    connect(button, &QToolButton::clicked, this, [this, button] { ButtonClick(button); });
    return button;
  };
  FButtonAllIn = makeButton("ButtonAllIn");
  FButtonIn = makeButton("ButtonIn");
  FButtonOut = makeButton("ButtonOut");
  FButtonAllOut = makeButton("ButtonAllOut");
  ArrangeButtons();
  FFilterIn = false;
  FFilterOut = true;
  SetShown(false);
}

TCheckListSlotFilterControl::~TCheckListSlotFilterControl() {
  for (const QPointer<TObjectTree>& tree : {FTreeIn, FTreeOut})
    if (tree) {
      tree->OnTreeKeyPress = {};
      tree->OnTreeMouseDown = {};
    }
}

void TCheckListSlotFilterControl::ArrangeButtons() {
  const QList<QToolButton*> buttons{FButtonAllIn, FButtonIn, FButtonOut, FButtonAllOut};
  const QList<int> glyphs =
      FVerticalButtons ? QList<int>{30, 26, 25, 29} : QList<int>{28, 32, 27, 31};
  for (int i = 0; i < buttons.size(); ++i) {
    QToolButton* button = buttons.at(i);
    const int glyph = glyphs.at(i);
    FGlyphIndexes[i] = glyph;
    const QIcon icon = FImage ? FImage(glyph) : QIcon();
    if (!icon.isNull()) {
      button->setText(QString());
      button->setIcon(icon);
    } else {
      button->setIcon(QIcon());
      button->setText(GlyphText(glyph));
    }
    if (FVerticalButtons)
      button->move(6, 24 + 30 * i);
    else
      button->move(6 + 30 * i, 6);
  }
}

int TCheckListSlotFilterControl::ButtonGlyphIndex(QToolButton* AButton) const {
  const QList<QToolButton*> buttons{FButtonAllIn, FButtonIn, FButtonOut, FButtonAllOut};
  const qsizetype index = buttons.indexOf(AButton);
  return index >= 0 ? FGlyphIndexes.at(index) : -1;
}

void TCheckListSlotFilterControl::SwitchOrientation() {
  FVerticalButtons = !FVerticalButtons;
  RelayoutContent();
  ArrangeButtons();
  ResizeContent();
}

void TCheckListSlotFilterControl::RelayoutContent() {
  auto* layout = qobject_cast<QBoxLayout*>(FPanelContent->layout());
  if (!layout) return;
  layout->setDirection(FVerticalButtons ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  if (FVerticalButtons) {
    FPanelControl->setMinimumHeight(0);
    FPanelControl->setMaximumHeight(QWIDGETSIZE_MAX);
    FPanelControl->setFixedWidth(34);
    FPanelOut->setMinimumHeight(0);
    FPanelOut->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    FPanelControl->setMinimumWidth(0);
    FPanelControl->setMaximumWidth(QWIDGETSIZE_MAX);
    FPanelControl->setFixedHeight(34);
    FPanelOut->setMinimumWidth(0);
    FPanelOut->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

void TCheckListSlotFilterControl::ResizeContent() {
  if (FVerticalButtons)
    FPanelOut->setFixedWidth(std::max(0, (FPanelContent->width() - 34) / 2));
  else
    FPanelOut->setFixedHeight(std::max(0, (FPanelContent->height() - 34) / 2));
}

bool TCheckListSlotFilterControl::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FPanelContent && AEvent->type() == QEvent::Resize) {
    ResizeContent();
  } else if (AEvent->type() == QEvent::MouseButtonPress) {
    if (AWatched == FPanelCaptionIn) {
      ToggleSideFilter(true);
      return true;
    }
    if (AWatched == FPanelCaptionOut) {
      ToggleSideFilter(false);
      return true;
    }
    if (AWatched == FPanelControl) {
      SwitchOrientation();
      return true;
    }
  }
  return TSlotFilterControl::eventFilter(AWatched, AEvent);
}

void TCheckListSlotFilterControl::SetFilterIn(bool AValue) {
  FFilterIn = AValue;
  Execute();
}

void TCheckListSlotFilterControl::SetFilterOut(bool AValue) {
  FFilterOut = AValue;
  Execute();
}

void TCheckListSlotFilterControl::ToggleSideFilter(bool AInclude) {
  if (AInclude)
    SetFilterIn(!FFilterIn);
  else
    SetFilterOut(!FFilterOut);
}

void TCheckListSlotFilterControl::BindTree(TObjectTree* ATree) {
  TSlotFilterControl::BindTree(ATree);
  if (!ATree) return;
  const QPointer<TCheckListSlotFilterControl> self(this);
  ATree->OnTreeKeyPress = [self](TObjectTree* ATree, int AKey) {
    return self ? self->TreeKeyPress(ATree, AKey) : false;
  };
  ATree->OnTreeMouseDown = [self](TObjectTree* ATree, Qt::MouseButton AButton,
                                  Qt::KeyboardModifiers AShift, bool ADoubleClick) {
    if (self) self->TreeMouseDown(ATree, AButton, AShift, ADoubleClick);
  };
}

void TCheckListSlotFilterControl::SetSlot(TSlot* ASlot) {
  TSlot* old = FSlot;
  const int oldVisible =
      (FTreeIn ? FTreeIn->VisibleCount() : 0) + (FTreeOut ? FTreeOut->VisibleCount() : 0);
  FSlot = ASlot;
  const bool shown = ASlot && ASlot->IsDataType(sviSlotDataType_CheckList) && ASlot->HasValueList();
  SetShown(shown);
  if (!shown) {
    FSlotValue->Clear();
    return;
  }
  const bool records = ASlot->RecordValueList() != nullptr;
  for (QPointer<TObjectTree>* tree : {&FTreeIn, &FTreeOut}) {
    const bool isRecordTree = qobject_cast<TRecordTree*>(tree->data()) != nullptr;
    if (*tree && isRecordTree != records) delete tree->data();
  }
  auto makeTree = [this, records](QFrame* AParent) -> TObjectTree* {
    TObjectTree* tree =
        records
            ? static_cast<TObjectTree*>(MakeObjectTree<TCheckRecordTree>(nullptr, AParent, this))
            : static_cast<TObjectTree*>(MakeObjectTree<TCheckAgentTree>(nullptr, AParent, this));
    tree->SetFilterControl(this);
    BindTree(tree);
    return tree;
  };
  if (!FTreeIn) FTreeIn = makeTree(FPanelBorderIn);
  if (!FTreeOut) FTreeOut = makeTree(FPanelBorderOut);
  // Each side keeps its own filtered list; the control's own stays unset, so that entering
  // search mode copies nothing into one side.
  SetFilteredList(nullptr);
  SetSourceList(ASlot->ValueList());
  const bool same = ASlot == old && NormalizedValue(ASlot->Value()) == FSlotValue->Value() &&
                    oldVisible == ASlot->VLCount();
  if (!same) {
    FSlotValue->SetValue(ASlot->Value());
    Execute();
  }
}

namespace {
// What a check-list entry is filtered by: its record and name text.
struct TEntryTexts {
  TRecord* Record{nullptr};
  QString Name;
};

TEntryTexts EntryTextsOf(TObject* AObject) {
  TEntryTexts texts;
  if (auto* record = dynamic_cast<TRecord*>(AObject)) {
    texts.Record = record;
    texts.Name = record->Name();
  } else if (auto* agent = dynamic_cast<TAgent*>(AObject)) {
    texts.Record = agent->Definition();
    texts.Name = texts.Record ? texts.Record->Name() : agent->Name();
  } else if (const ISlotAgent* slotAgent = AsSlotAgent(AObject)) {
    texts.Name = slotAgent->AgentName();
  }
  return texts;
}

bool EntryChecked(const TSlot* ASlot, TObject* AObject) {
  if (const auto* record = dynamic_cast<const TRecord*>(AObject))
    return ASlot->VIDChecked(record->ID());
  return ASlot->VAgentChecked(AObject);
}
} // namespace

bool TCheckListSlotFilterControl::ObjectPasses(TObject* AObject) const {
  const TEntryTexts texts = EntryTextsOf(AObject);
  return PassesFilters(texts.Name, texts.Record);
}

void TCheckListSlotFilterControl::RunFilter() {
  FPanelCaptionOut->setText(QStringLiteral(" Exclude"));
  if (!FSlot || !FSlot->IsDataType(sviSlotDataType_CheckList) || !FSlot->HasValueList() ||
      !FCanFilter || !FTreeIn || !FTreeOut)
    return;
  TListObject* in = FTreeIn->FilteredListObject();
  TListObject* out = FTreeOut->FilteredListObject();
  ListClear(in);
  ListClear(out);
  TListObject values;
  values.SetList(FSlot->ValueList());
  const int count = FSlot->VLCount();
  Progress().Init(count, QStringLiteral("Filtering"), true);
  for (int i = 0; i < count; ++i) {
    if (Progress().IncCheckBreakByUser()) break;
    TObject* object = ListObjectAt(&values, i);
    if (!object || !IsValidObject(object)) continue;
    const bool checked = EntryChecked(FSlot, object);
    const bool filterSide = checked ? FFilterIn : FFilterOut;
    if (FilterMode() && filterSide && !ObjectPasses(object)) continue;
    ListInsert(checked ? in : out, object);
  }
  FTreeIn->Build();
  FTreeOut->Build();
  Progress().Stop();
}

void TCheckListSlotFilterControl::RunSearch() {
  if (!FSlot || !FSlot->IsDataType(sviSlotDataType_CheckList) || !FSlot->HasValueList() ||
      !FCanFilter || !FTreeIn || !FTreeOut)
    return;
  const int checked = FSlot->VCheckedCount();
  const int unchecked = FSlot->VLCount() - checked;
  if (FTreeIn->VisibleCount() != checked || FTreeOut->VisibleCount() != unchecked) RunFilter();
  if (FFilterOut) FocusNextPassing(FTreeOut);
  if (FFilterIn) FocusNextPassing(FTreeIn);
}

void TCheckListSlotFilterControl::FocusNextPassing(TObjectTree* ATree) {
  if (!ATree) return;
  const QList<TVirtualNode*> nodes = ATree->AllNodes();
  if (nodes.isEmpty()) return;
  TVirtualNode* focused = ATree->FocusedNode();
  const qsizetype start = focused ? std::max<qsizetype>(0, nodes.indexOf(focused)) : 0;
  for (qsizetype k = 0; k < nodes.size(); ++k) {
    TVirtualNode* node = nodes.at((start + k) % nodes.size());
    if (node == focused) continue;
    if (!ObjectPasses(ATree->NodeToObject(node))) continue;
    ATree->SelectNode(node, false);
    ATree->SetFocusedNode(node);
    return;
  }
}

void TCheckListSlotFilterControl::Execute() {
  TFilterControl::Execute();
  UpdateCaptions();
}

void TCheckListSlotFilterControl::UpdateCaptions() {
  if (!GetShown()) return;
  const bool editable = FSlot && FSlot->Editable();
  const int in = FTreeIn ? FTreeIn->VisibleCount() : 0;
  const int out = FTreeOut ? FTreeOut->VisibleCount() : 0;
  FButtonAllIn->setEnabled(editable && out > 1);
  FButtonAllOut->setEnabled(editable && in > 1);
  FButtonIn->setEnabled(editable && out > 0);
  FButtonOut->setEnabled(editable && in > 0);
  auto caption = [this](QLabel* ALabel, const QString& AText, int ACount, bool AFilter) {
    QString text = AText + QString::number(ACount);
    if (AFilter) {
      text += FilterMode() ? QStringLiteral(", filtered") : QStringLiteral(", searchable");
      ALabel->setToolTip(QStringLiteral("Click to deactivate Filter/Search mode"));
    } else {
      ALabel->setToolTip(QStringLiteral("Click to activate Filter/Search mode"));
    }
    ALabel->setText(text);
  };
  caption(FPanelCaptionOut, QStringLiteral(" Exclude: "), out, FFilterOut);
  caption(FPanelCaptionIn, QStringLiteral(" Include: "), in, FFilterIn);
}

void TCheckListSlotFilterControl::ButtonClick(QToolButton* AButton) {
  if (AButton == FButtonAllIn)
    MoveAll(FTreeOut);
  else if (AButton == FButtonAllOut)
    MoveAll(FTreeIn);
  else if (AButton == FButtonIn)
    MoveFocused(FTreeOut);
  else if (AButton == FButtonOut)
    MoveFocused(FTreeIn);
}

void TCheckListSlotFilterControl::MoveAll(TObjectTree* AFromTree) {
  if (!FSlot || !AFromTree || AFromTree->VisibleCount() == 0) return;
  TSlotValues values;
  values.SetValue(FSlot->Value());
  const bool out = AFromTree == FTreeIn.data();
  const QList<TVirtualNode*> nodes = AFromTree->AllNodes();
  for (TVirtualNode* node : nodes) {
    TObject* object = AFromTree->NodeToObject(node);
    if (!object) continue;
    const QString entry = FSlot->ValueObjectToInternalEntry(object);
    if (out)
      values.RemoveEntry(entry);
    else if (values.IndexOf(entry) < 0)
      values.Add(entry);
  }
  FSlot->SetValue(values.Value());
}

void TCheckListSlotFilterControl::MoveFocused(TObjectTree* AFromTree) {
  if (!FSlot || !AFromTree || AFromTree->VisibleCount() == 0) return;
  const QList<TVirtualNode*> nodes = AFromTree->AllNodes();
  TVirtualNode* node = AFromTree->FocusedNode() ? AFromTree->FocusedNode() : nodes.first();
  TObject* object = AFromTree->NodeToObject(node);
  if (!object) return;
  const qsizetype at = nodes.indexOf(node);
  TObject* refocus = nullptr;
  if (at + 1 < nodes.size())
    refocus = AFromTree->NodeToObject(nodes.at(at + 1));
  else if (at > 0)
    refocus = AFromTree->NodeToObject(nodes.at(at - 1));
  const bool toInclude = AFromTree == FTreeOut.data();
  TObjectTree* other = toInclude ? FTreeIn.data() : FTreeOut.data();
  if (!other) return;
  ListRemove(AFromTree->FilteredListObject(), object);
  const bool otherFilter = toInclude ? FFilterIn : FFilterOut;
  if (!otherFilter || ObjectPasses(object)) {
    // The value list's order holds on the other side too.
    TListObject values;
    values.SetList(FSlot->ValueList());
    const qsizetype position = ListIndexOf(&values, object);
    TListObject* target = other->FilteredListObject();
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < ListCount(target) && insertAt < 0; ++i)
      if (ListIndexOf(&values, ListObjectAt(target, i)) > position) insertAt = i;
    ListInsert(target, object, insertAt);
  }
  const QString entry = FSlot->ValueObjectToInternalEntry(object);
  if (toInclude) {
    if (FSlotValue->IndexOf(entry) < 0) FSlotValue->Add(entry);
  } else {
    FSlotValue->RemoveEntry(entry);
  }
  const QPointer<TCheckListSlotFilterControl> self(this);
  const QPointer<TObjectTree> from(AFromTree);
  FSlot->SetValue(FSlotValue->Value());
  if (!self || !from || !FTreeIn || !FTreeOut) return;
  FTreeIn->Build();
  FTreeOut->Build();
  if (refocus) {
    const QList<TVirtualNode*> rebuilt = from->AllNodes();
    for (TVirtualNode* candidate : rebuilt)
      if (from->NodeToObject(candidate) == refocus) {
        from->SelectNode(candidate, false);
        from->SetFocusedNode(candidate);
        break;
      }
  }
  UpdateCaptions();
}

bool TCheckListSlotFilterControl::TreeKeyPress(TObjectTree* ATree, int AKey) {
  if (AKey != ' ') return false;
  MoveFocused(ATree);
  return true;
}

void TCheckListSlotFilterControl::TreeMouseDown(TObjectTree* ATree, Qt::MouseButton AButton,
                                                Qt::KeyboardModifiers AShift, bool ADoubleClick) {
  if (!ADoubleClick || AButton != Qt::LeftButton) return;
  if (AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return;
  if (!FSlot || !FSlot->Editable()) return;
  // Raised after the tree's own handling of the click, so the tree may be rebuilt now.
  MoveFocused(ATree);
}

// ---- the agent list view ----

TAgent* TAgentListItem::Agent() const {
  return FAgent.isNull() ? nullptr : dynamic_cast<TAgent*>(FAgentObject);
}

int TAgentListItem::Index() const {
  if (!FView) return -1;
  for (int i = 0; i < FView->ItemCount(); ++i)
    if (FView->Item(i) == this) return i;
  return -1;
}

// Adapts the view's items: caption and icon in column 0, sub-items after it, bold for the
// selected agent.
class TAgentListModel : public QAbstractItemModel {
public:
  explicit TAgentListModel(TAgentListView* AView) : QAbstractItemModel(AView), FView(AView) {}

  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override {
    if (AParent.isValid() || ARow < 0 || ARow >= FView->ItemCount() || AColumn < 0 ||
        AColumn >= columnCount())
      return {};
    return createIndex(ARow, AColumn);
  }
  QModelIndex parent(const QModelIndex& AChild) const override {
    Q_UNUSED(AChild)
    return {};
  }
  int rowCount(const QModelIndex& AParent = {}) const override {
    return AParent.isValid() ? 0 : FView->ItemCount();
  }
  int columnCount(const QModelIndex& AParent = {}) const override {
    Q_UNUSED(AParent)
    return std::max(1, FView->ColumnCount());
  }
  QVariant data(const QModelIndex& AIndex, int ARole) const override {
    const TAgentListItem* item = AIndex.isValid() ? FView->Item(AIndex.row()) : nullptr;
    if (!item) return {};
    switch (ARole) {
    case Qt::DisplayRole:
      return AIndex.column() == 0 ? item->Caption() : item->SubItems().value(AIndex.column() - 1);
    case Qt::ToolTipRole:
      return FView->ItemHint(AIndex.row());
    case Qt::FontRole: {
      QFont font = FView->font();
      font.setBold(FView->ItemBold(AIndex.row()));
      return font;
    }
    default:
      return {};
    }
  }
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override {
    if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole)
      return FView->ColumnCaptions().value(ASection);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override {
    return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                            : Qt::ItemIsDropEnabled;
  }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void BeginInsert(int ARow) { beginInsertRows({}, ARow, ARow); }
  void EndInsert() { endInsertRows(); }
  void BeginRemove(int ARow) { beginRemoveRows({}, ARow, ARow); }
  void EndRemove() { endRemoveRows(); }
  void RowChanged(int ARow) {
    if (ARow >= 0 && ARow < rowCount())
      emit dataChanged(index(ARow, 0), index(ARow, columnCount() - 1));
  }
  void AllChanged() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }

private:
  TAgentListView* FView{nullptr};
};

TAgentListView::TAgentListView(QWidget* AOwner, TEventBuildColumnList AOnBuildColumnList,
                               TEventUpdateItem AOnUpdateItem)
    : QWidget(AOwner), FAgentList(std::make_unique<TAgentList>(false)) {
  FillParent(this, AOwner);
  FModel = new TAgentListModel(this);
  FStack = new QStackedLayout(this);
  FStack->setContentsMargins(0, 0, 0, 0);
  FReportView = new QTreeView(this);
  FReportView->setRootIsDecorated(false);
  FReportView->setUniformRowHeights(true);
  FReportView->setItemsExpandable(false);
  FReportView->setModel(FModel);
  FReportView->setSelectionMode(QAbstractItemView::SingleSelection);
  FReportView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FReportView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FReportView->setMouseTracking(true);
  FReportView->header()->setSectionsClickable(true);
  FReportView->header()->setStretchLastSection(false);
  FListView = new QListView(this);
  FListView->setModel(FModel);
  FListView->setSelectionModel(FReportView->selectionModel());
  FListView->setSelectionMode(QAbstractItemView::SingleSelection);
  FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FListView->setMouseTracking(true);
  FStack->addWidget(FReportView);
  FStack->addWidget(FListView);
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(FReportView), static_cast<QAbstractItemView*>(FListView)}) {
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& APos) {
      FPopupMenu->popup(view->viewport()->mapToGlobal(APos));
    });
  }
  connect(FReportView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& ACurrent) {
            if (ACurrent.isValid()) ItemSelected(ACurrent.row());
          });
  connect(FReportView->header(), &QHeaderView::sectionClicked, this,
          [this](int ASection) { ColumnClicked(ASection); });
  setToolTip(QStringLiteral("double click: show agent; right click: configure agent list view"));
  FToolkitStyle = 0;
  OnBuildColumnList = std::move(AOnBuildColumnList);
  CreateColumns();
  OnUpdateItem = std::move(AOnUpdateItem);
  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName(QStringLiteral("PopupMenuShowAgents"));
  connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
  auto* styles = new QActionGroup(this);
  auto addStyle = [this, styles](const QString& ACaption, int ATag) {
    QAction* item = FPopupMenu->addAction(ACaption);
    item->setCheckable(true);
    item->setActionGroup(styles);
    SetActionTag(item, ATag);
    connect(item, &QAction::triggered, this, [this, item] { ViewStyleClick(item); });
    return item;
  };
  FMIViewStyleReport = addStyle(QStringLiteral("Report"), 0);
  FMIViewStyleListCols = addStyle(QStringLiteral("List (Columns)"), 1);
  FMIViewStyleListCols->setChecked(true);
  FMIViewStyleListRows = addStyle(QStringLiteral("List (Rows Only)"), 2);
  FMIViewStyleIcons = addStyle(QStringLiteral("Icons"), 3);
  FPopupMenu->addSeparator();
  FMIOpen = FPopupMenu->addAction(QStringLiteral("Open"));
  connect(FMIOpen, &QAction::triggered, this, [this] { OpenSelected(); });
  FPopupMenu->addSeparator();
  FMISort = FPopupMenu->addAction(QStringLiteral("Sort"));
  connect(FMISort, &QAction::triggered, this, [this] { Sort(); });
  FPopupMenu->addSeparator();
  FMIMarkAsUnvisited = FPopupMenu->addAction(QStringLiteral("Mark as Unvisited"));
  connect(FMIMarkAsUnvisited, &QAction::triggered, this, [this] { MarkAsUnvisited(); });
  FMIReSubmit = FPopupMenu->addAction(QStringLiteral("Re-submit"));
  connect(FMIReSubmit, &QAction::triggered, this, [this] { ReSubmit(); });
  SetViewStyleID(1);
  FIsCreating = false;
  FColumnToSort = 0;
}

TAgentListView::~TAgentListView() {
  FIsDestroying = true;
  FReportView->selectionModel()->disconnect(this);
}

int TAgentListView::TextWidth(const QString& AText, bool ABold) const {
  QFont font = this->font();
  font.setBold(ABold);
  return QFontMetrics(font).horizontalAdvance(AText);
}

TAgentListItem* TAgentListView::Item(int AIndex) const {
  return AIndex >= 0 && AIndex < ItemCount() ? FItems.at(AIndex).get() : nullptr;
}

bool TAgentListView::ItemBold(int AIndex) const {
  const TAgentListItem* item = Item(AIndex);
  return item && !FSelectedAgent.isNull() && item->FAgent.data() == FSelectedAgent.data();
}

void TAgentListView::ResetModel() {
  FModel->BeginReset();
  FModel->EndReset();
}

void TAgentListView::Build() {
  const TWaitCursor cursor;
  FAgentList->Clear();
  SetSelectedAgent(nullptr);
  if (OnBuildAgentList) OnBuildAgentList(FAgentList.get());
  ReplaceAgents(FAgentList.get());
  SetSelectedAgent(FAgentList->SelectedAgent());
}

void TAgentListView::ReplaceAgents(TAgentList* AAgentList) {
  FModel->BeginReset();
  FItems.clear();
  FModel->EndReset();
  CreateColumns();
  for (int i = 0; i < ColumnCount(); ++i)
    SetColumnMaxWidth(i, TextWidth(FColumns.at(i)) + 15);
  AddAgents(AAgentList);
  UpdateColumnWidths();
}

void TAgentListView::AddAgents(TAgentList* AAgentList) {
  if (!AAgentList) return;
  setUpdatesEnabled(false);
  for (qsizetype i = 0; i < AAgentList->Count(); ++i)
    AddAgentLink(AAgentList->GetSafeObject(i));
  setUpdatesEnabled(true);
}

TAgent* TAgentListView::LinkToAgent(TObject* ALink) {
  return dynamic_cast<TAgent*>(ALink);
}

void TAgentListView::AddAgentLink(TObject* ALink) {
  TAgent* agent = LinkToAgent(ALink);
  if (!agent || IndexOfAgent(agent) >= 0) return;
  auto item = std::make_unique<TAgentListItem>();
  item->FView = this;
  item->FAgent = agent;
  item->FAgentObject = agent;
  item->FCaption = agent->Caption();
  item->FImageIndex = agent->IconIndex();
  for (int i = 1; i < ColumnCount(); ++i)
    item->FSubItems << QString();
  const int row = ItemCount();
  FModel->BeginInsert(row);
  FItems.push_back(std::move(item));
  FModel->EndInsert();
  // An agent freed while listed leaves the view and the list at once.
  TObject* entry = agent;
  connect(agent, &QObject::destroyed, this, [this, entry] {
    FAgentList->Extract(entry);
    for (int i = 0; i < ItemCount(); ++i)
      if (FItems.at(i)->FAgentObject == entry) {
        FModel->BeginRemove(i);
        FItems.erase(FItems.begin() + i);
        FModel->EndRemove();
        break;
      }
  });
  UpdateItem(Item(row));
}

void TAgentListView::CreateColumns() {
  FColumns = {QStringLiteral("Name")};
  if (OnBuildColumnList) OnBuildColumnList(FColumns);
  while (FColumnMaxWidths.size() < FColumns.size())
    FColumnMaxWidths << 0;
  while (FColumnWidths.size() < FColumns.size())
    FColumnWidths << 50;
  FColumnMaxWidths.resize(FColumns.size());
  FColumnWidths.resize(FColumns.size());
  for (TAgentListItem* item : [this] {
         QList<TAgentListItem*> items;
         for (const auto& entry : FItems)
           items << entry.get();
         return items;
       }()) {
    while (item->FSubItems.size() < FColumns.size() - 1)
      item->FSubItems << QString();
    item->FSubItems.resize(std::max<qsizetype>(0, FColumns.size() - 1));
  }
  ResetModel();
  for (int i = 0; i < ColumnCount(); ++i)
    FReportView->header()->resizeSection(i, FColumnWidths.at(i));
  UpdateColumnWidths();
}

void TAgentListView::UpdateItem(TAgentListItem* AListItem) {
  if (!AListItem) return;
  if (OnUpdateItem) OnUpdateItem(AListItem);
  FModel->RowChanged(AListItem->Index());
  if (ColumnCount() > 0)
    SetColumnMaxWidth(0, std::max(ColumnMaxWidth(0), TextWidth(AListItem->Caption()) + 40));
  for (int i = 1; i < ColumnCount(); ++i)
    SetColumnMaxWidth(
        i, std::max(ColumnMaxWidth(i), TextWidth(AListItem->SubItems().value(i - 1)) + 20));
}

void TAgentListView::RemoveAgent(TAgent* AAgent) {
  const int index = IndexOfAgent(AAgent);
  if (index < 0) return;
  FModel->BeginRemove(index);
  FItems.erase(FItems.begin() + index);
  FModel->EndRemove();
  ActiveView()->doItemsLayout();
}

int TAgentListView::IndexOfAgent(TAgent* AAgent) const {
  if (!AAgent) return -1;
  const TObject* entry = AAgent;
  for (int i = 0; i < ItemCount(); ++i)
    if (FItems.at(i)->FAgentObject == entry && !FItems.at(i)->FAgent.isNull()) return i;
  return -1;
}

TAgentListItem* TAgentListView::GetItemByAgent(TAgent* AAgent) const {
  return Item(IndexOfAgent(AAgent));
}

int TAgentListView::SelectedIndex() const {
  const QModelIndexList rows = FReportView->selectionModel()->selectedRows(0);
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TAgentListView::SelectItem(int AIndex) {
  const QModelIndex index = FModel->index(AIndex, 0);
  FReportView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
}

TAgent* TAgentListView::GetFocusedAgent() const {
  const QModelIndex current = FReportView->selectionModel()->currentIndex();
  const TAgentListItem* item = current.isValid() ? Item(current.row()) : nullptr;
  return item ? item->Agent() : nullptr;
}

TAgent* TAgentListView::SelectedItemAgent() const {
  const TAgentListItem* item = Item(SelectedIndex());
  return item ? item->Agent() : nullptr;
}

TAgent* TAgentListView::SelectedAgent() const {
  return dynamic_cast<TAgent*>(FSelectedAgent.data());
}

void TAgentListView::SetSelectedAgent(TAgent* AAgent) {
  FSelectedAgent = AAgent;
  FModel->AllChanged();
  ActiveView()->viewport()->update();
}

void TAgentListView::MessageHandler(TAgentMessage& AMessage) {
  switch (AMessage.ID) {
  case msgAgentAdded:
  case msgAgentListChanged:
    Build();
    break;
  case msgAgentRenamed: {
    auto* agent = dynamic_cast<TAgent*>(AMessage.Sender.data());
    if (TAgentListItem* item = GetItemByAgent(agent)) {
      item->SetCaption(agent->Caption());
      FModel->RowChanged(item->Index());
    }
    break;
  }
  default:
    break;
  }
}

// ---- columns ----

int TAgentListView::ColumnWidth(int AColumn) const {
  return FColumnWidths.value(AColumn);
}

void TAgentListView::SetColumnWidth(int AColumn, int AWidth) {
  if (AColumn < 0 || AColumn >= FColumnWidths.size()) return;
  FColumnWidths[AColumn] = AWidth;
  FReportView->header()->resizeSection(AColumn, AWidth);
}

int TAgentListView::ColumnMaxWidth(int AColumn) const {
  return FColumnMaxWidths.value(AColumn);
}

void TAgentListView::SetColumnMaxWidth(int AColumn, int AWidth) {
  if (AColumn >= 0 && AColumn < FColumnMaxWidths.size()) FColumnMaxWidths[AColumn] = AWidth;
}

int TAgentListView::ClientWidth() const {
  return FClientWidthOverride >= 0 ? FClientWidthOverride : FReportView->viewport()->width();
}

void TAgentListView::UpdateColumnWidths() {
  if (FToolkitStyle != 0 || FIsCreating || FIsUpdatingColumnWidths || ColumnCount() == 0) return;
  const QScopedValueRollback guard(FIsUpdatingColumnWidths, true);
  const int client = ClientWidth();
  int sumMax = 0;
  for (int i = 0; i < ColumnCount(); ++i)
    sumMax += ColumnMaxWidth(i);
  if (client >= sumMax) {
    for (int i = 0; i < ColumnCount(); ++i)
      SetColumnWidth(i, ColumnMaxWidth(i));
    return;
  }
  const int share = client / ColumnCount();
  int wide = 0;
  int space = client;
  for (int i = 0; i < ColumnCount(); ++i) {
    if (ColumnMaxWidth(i) > share)
      ++wide;
    else
      space -= ColumnWidth(i);
  }
  for (int i = 0; i < ColumnCount() && wide > 0; ++i)
    if (ColumnMaxWidth(i) > share) SetColumnWidth(i, std::min(ColumnMaxWidth(i), space / wide));
  int sum = 0;
  for (int i = 0; i < ColumnCount(); ++i)
    sum += ColumnWidth(i);
  SetColumnWidth(0, std::min(ColumnWidth(0) + client - sum, ColumnMaxWidth(0)));
}

// ---- styles, sorting, commands ----

QAbstractItemView* TAgentListView::ActiveView() const {
  return FToolkitStyle == 0 ? static_cast<QAbstractItemView*>(FReportView)
                            : static_cast<QAbstractItemView*>(FListView);
}

void TAgentListView::SetViewStyleID(int AValue) {
  if (AValue < 0 || AValue > 3) return;
  FViewStyleID = AValue;
  const QList<QAction*> items{FMIViewStyleReport, FMIViewStyleListCols, FMIViewStyleListRows,
                              FMIViewStyleIcons};
  for (QAction* item : items)
    if (item) item->setChecked(ActionTag(item) == AValue);
  FToolkitStyle = AValue;
  switch (AValue) {
  case 0:
    FStack->setCurrentWidget(FReportView);
    break;
  case 1:
    FListView->setViewMode(QListView::ListMode);
    FListView->setFlow(QListView::TopToBottom);
    FListView->setWrapping(true);
    FListView->setMovement(QListView::Static);
    FStack->setCurrentWidget(FListView);
    break;
  case 2:
    FListView->setViewMode(QListView::ListMode);
    FListView->setFlow(QListView::LeftToRight);
    FListView->setWrapping(true);
    FListView->setMovement(QListView::Static);
    FStack->setCurrentWidget(FListView);
    break;
  default:
    FListView->setViewMode(QListView::IconMode);
    FListView->setMovement(QListView::Static);
    FStack->setCurrentWidget(FListView);
    break;
  }
  UpdateColumnWidths();
}

void TAgentListView::ViewStyleClick(QAction* AAction) {
  SetViewStyleID(ActionTag(AAction));
  const int selected = SelectedIndex();
  if (selected >= 0) ActiveView()->scrollTo(FModel->index(selected, 0));
}

void TAgentListView::ColumnClicked(int AColumn) {
  if (AColumn == FLastClickedColumn) {
    FColumnSortDirection = -FColumnSortDirection;
  } else {
    FColumnToSort = AColumn;
    FColumnSortDirection = 1;
    FLastClickedColumn = AColumn;
  }
  Sort();
}

void TAgentListView::Sort() {
  const int column = FColumnToSort;
  const int direction = FColumnSortDirection;
  auto key = [column](const std::unique_ptr<TAgentListItem>& AItem) {
    return column == 0 ? AItem->Caption() : AItem->SubItems().value(column - 1);
  };
  TAgentListItem* selected = Item(SelectedIndex());
  FModel->BeginReset();
  std::stable_sort(
      FItems.begin(), FItems.end(),
      [&](const std::unique_ptr<TAgentListItem>& A, const std::unique_ptr<TAgentListItem>& B) {
        return QString::compare(key(A), key(B), Qt::CaseInsensitive) * direction < 0;
      });
  FModel->EndReset();
  if (selected) SelectItem(selected->Index());
}

void TAgentListView::OpenItem(int AIndex) {
  const TAgentListItem* item = Item(AIndex);
  if (TAgent* agent = item ? item->Agent() : nullptr) agent->Show(wsNormal, true);
}

void TAgentListView::OpenSelected() {
  OpenItem(SelectedIndex());
}

void TAgentListView::MarkAsUnvisited() {
  if (TAgent* agent = SelectedItemAgent()) agent->SetVisited(false);
}

void TAgentListView::ReSubmit() {
  if (TAgent* agent = SelectedItemAgent()) agent->SetReSubmitted(true);
}

void TAgentListView::ItemSelected(int AIndex) {
  const TAgentListItem* item = Item(AIndex);
  if (!item) return;
  const QString hint = ItemHint(AIndex);
  ActiveView()->setToolTip(hint);
  if (OnSelectAgent) OnSelectAgent(item->Agent());
}

QString TAgentListView::ItemHint(int AIndex) const {
  const TAgentListItem* item = Item(AIndex);
  if (!item) return {};
  QString text = item->Caption();
  if (!item->SubItems().isEmpty())
    for (int i = 1; i < ColumnCount(); ++i)
      text += QStringLiteral(", ") + FColumns.at(i) + QStringLiteral(": ") +
              item->SubItems().value(i - 1);
  if (FToolkitStyle == 0 && TextWidth(item->Caption()) < ColumnWidth(0))
    return QLatin1Char('|') + text;
  return text;
}

void TAgentListView::PopupMenuPopup() {
  const QList<QAction*> items{FMIViewStyleReport, FMIViewStyleListCols, FMIViewStyleListRows,
                              FMIViewStyleIcons};
  for (QAction* item : items)
    item->setChecked(ActionTag(item) == FToolkitStyle);
  TAgent* agent = SelectedItemAgent();
  FMIOpen->setEnabled(SelectedIndex() >= 0);
  FMIMarkAsUnvisited->setVisible(agent && agent->Visited());
  FMIReSubmit->setVisible(agent && agent->Visited() && !agent->ReSubmitted());
  if (OnPopupMenuPopup) OnPopupMenuPopup();
}

void TAgentListView::MoveItem(int AFrom, int ATo) {
  if (!Item(AFrom) || ATo < 0 || ATo >= ItemCount() || AFrom == ATo) return;
  FModel->BeginReset();
  auto item = std::move(FItems[AFrom]);
  FItems.erase(FItems.begin() + AFrom);
  FItems.insert(FItems.begin() + ATo, std::move(item));
  FModel->EndReset();
  SelectItem(ATo);
}

bool TAgentListView::eventFilter(QObject* AWatched, QEvent* AEvent) {
  const bool view = AWatched == FReportView || AWatched == FListView;
  const bool viewport = AWatched == FReportView->viewport() || AWatched == FListView->viewport();
  if (view && AEvent->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      OpenSelected();
      return true;
    }
  }
  if (viewport && AEvent->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(AEvent);
    const QModelIndex index = ActiveView()->indexAt(mouse->position().toPoint());
    if (mouse->button() == Qt::LeftButton && index.isValid()) {
      SelectItem(index.row());
      OpenItem(index.row());
      return true;
    }
  }
  if (viewport && (FToolkitStyle == 2 || FToolkitStyle == 3)) {
    switch (AEvent->type()) {
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(AEvent);
      TAgent* agent = SelectedItemAgent();
      if ((mouse->buttons() & Qt::LeftButton) && agent) {
        auto* data = new TDragObjectMimeData;
        data->DragAgent = agent;
        data->Source = this;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
        return true;
      }
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(AEvent);
      const auto* data = TDragObjectMimeData::From(drag->mimeData());
      TAgent* agent = SelectedItemAgent();
      if (data && data->Source == this && agent && data->DragAgent == agent)
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(AEvent);
      const auto* data = TDragObjectMimeData::From(drop->mimeData());
      if (!data || data->Source != this) return false;
      const QModelIndex target = FListView->indexAt(drop->position().toPoint());
      MoveItem(SelectedIndex(), target.isValid() ? target.row() : ItemCount() - 1);
      drop->acceptProposedAction();
      return true;
    }
    default:
      break;
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

void TAgentListView::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  if (FToolkitStyle == 0)
    UpdateColumnWidths();
  else
    FListView->doItemsLayout();
}
