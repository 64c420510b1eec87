// Object trees (agents, records, CSV lines, time-data patches), the filter engine above them, the
// slot filter controls of list slots and the agent list view.
#pragma once

#include "core/system/vqn_Object.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <cstddef>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

class QAction;
class QColor;
class QFont;
class QIcon;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QStackedLayout;
class QToolButton;
class IRecordStore;
class TAgent;
class TAgentList;
class TCSVFile;
class TCSVLine;
class TDragObjectMimeData;
class TFieldDefinitionList;
class TFilterControl;
class TListObject;
class TMessenger;
class TObjectTreeModel;
class TAgentListModel;
class TAgentListView;
class TRecord;
class TRecordList;
class TSafeStringList;
class TSlot;
class TSlotFilterControl;
class TSlotValues;
class TTimeDataPatch;
class TTimeDataPatchList;
struct TAgentMessage;

// A window that shows one record store (the proxy window of the storage layer implements it);
// a record tree inside it adds, deletes and shows the store's records.
class IRecordStoreForm {
public:
  virtual ~IRecordStoreForm() = default;
  virtual IRecordStore* FormRecordStore() const = 0;
};

// ---- tree nodes ----

// One node of an object tree: the node's object and a tag object. Objects that are QObjects
// (agents) are held weakly, so a freed agent reads as nil, never as a dangling pointer.
class TVirtualNode {
public:
  TVirtualNode() = default;
  TVirtualNode(const TVirtualNode&) = delete;
  TVirtualNode& operator=(const TVirtualNode&) = delete;

  // Nil for a freed agent.
  TObject* Object() const;
  TObject* Tag() const;
  TVirtualNode* Parent() const { return FParent; }
  bool IsRoot() const { return FParent == nullptr; }
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  // Nil outside the children.
  TVirtualNode* Child(int AIndex) const;
  TVirtualNode* FirstChild() const { return Child(0); }
  // Position among the parent's children; 0 for the root.
  int Index() const;
  // Depth below the root: top-level nodes have level 0, the root -1.
  int Level() const;
  // How often nodes began to watch an object for being freed, in every tree together.
  static quint64 GuardsTaken();

private:
  friend class TObjectTree;
  friend class TObjectTreeModel;
  // AGuard is the object as a QObject, nil for none.
  void SetObject(TObject* AObject, QObject* AGuard);
  void SetTag(TObject* ATag, QObject* AGuard);
  // Empty again, ready to be used for another node.
  void Reset();

  TObject* FObject{nullptr};
  QPointer<QObject> FObjectGuard;
  bool FObjectGuarded{false};
  TObject* FTag{nullptr};
  QPointer<QObject> FTagGuard;
  bool FTagGuarded{false};
  TVirtualNode* FParent{nullptr};
  int FIndex{0};
  // Owned by the tree's model, which keeps its nodes side by side and reuses them build after
  // build.
  std::vector<TVirtualNode*> FChildren;
};

using PVirtualNode = TVirtualNode*;

// The work queue of the descendants' Build.
class TVirtualNodePointerList {
public:
  void AddNode(TVirtualNode* ANode) { FNodes.append(ANode); }
  // Nil outside the list.
  TVirtualNode* GetNode(qsizetype AIndex) const {
    return AIndex >= 0 && AIndex < FNodes.size() ? FNodes.at(AIndex) : nullptr;
  }
  TVirtualNode* Nodes(qsizetype AIndex) const { return GetNode(AIndex); }
  qsizetype Count() const { return FNodes.size(); }
  bool IsEmpty() const { return FNodes.isEmpty(); }
  void Delete(qsizetype AIndex) {
    if (AIndex >= 0 && AIndex < FNodes.size()) FNodes.removeAt(AIndex);
  }
  // Empty, keeping its room for the next nodes.
  void Clear() { FNodes.clear(); }

private:
  QList<TVirtualNode*> FNodes;
};

// ---- object tree ----

using TEventObjectSelected =
    std::function<void(const QString& AObjectID, TObject* AObject, TObject* ASourceList)>;
using TEventIsValidObject = std::function<bool(TObject* AObject)>;
using TEventGetEditable = std::function<bool()>;
using TEventTreeDragOver =
    std::function<void(const TDragObjectMimeData* AData, const QPoint& APos, bool& AAccept)>;
using TEventTreeDragDrop =
    std::function<void(const TDragObjectMimeData* AData, const QPoint& APos)>;

// The base of every tree and list of objects: a source list and a filtered list, an optional
// filter control, nodes found and focused by object ID, optional detail columns and a popup menu.
// Made by MakeObjectTree, which runs AfterConstruction after the constructor.
class TObjectTree : public QTreeView {
  Q_OBJECT

public:
  // AOwner is the window the tree belongs to (its messenger sends the tree's messages); the tree
  // fills AParent.
  TObjectTree(QWidget* AOwner, QWidget* AParent);
  ~TObjectTree() override;
  Q_DISABLE_COPY(TObjectTree)

  // The overridable construction steps: menu, tree-view default, font (which builds).
  virtual void AfterConstruction();

  virtual void Build();
  void UpdateFont();
  // The node height for a font height (negative: a pixel height): |h| * 1.25, halves to
  // the even neighbour.
  static int NodeHeightForFontHeight(int AFontHeight);
  int DefaultNodeHeight() const { return FDefaultNodeHeight; }

  // Lists.
  void SetSourceList(TObject* AList);
  void SetFilteredList(TObject* AList);
  // For a tree's destructor: unbinds its own filtered list from a control that outlives it.
  void ReleaseFilteredList(const TObject* AList);
  TObject* GetSourceList() const;
  TObject* GetFilteredList() const;
  // The list the tree shows (filtered with a filter control, else the source).
  TObject* GetList() const;
  TListObject* SourceListObject() const { return FSourceListObject.get(); }
  TListObject* FilteredListObject() const { return FFilteredListObject.get(); }

  // Filter control.
  TFilterControl* FilterControl() const { return FFilterControl.data(); }
  void SetFilterControl(TFilterControl* AControl);
  void FilterControlAfterFilter();
  void FilterControlAfterSearch(TObject* AFoundObject);
  TObject* GetSearchStartObject() const { return GetFocusedObject(); }

  // Focus by ID.
  QString ActiveID() const { return FActiveID; }
  virtual void SetActiveID(const QString& AID);
  void SetActiveChildID(const QString& AParentID, const QString& AValue);
  const TSlotValues* FocusedPathIDs() const { return FFocusedPathIDs.get(); }
  bool IsSelecting() const { return FIsSelecting; }

  // Nodes and objects.
  TVirtualNode* RootNode() const;
  TVirtualNode* FocusedNode() const;
  void SetFocusedNode(TVirtualNode* ANode);
  QList<TVirtualNode*> SelectedNodes() const;
  int SelectedCount() const { return SelectedNodes().size(); }
  void SelectNode(TVirtualNode* ANode, bool AAdd);
  void ClearFocusAndSelection();
  // Every node in tree order (depth first).
  QList<TVirtualNode*> AllNodes() const;
  // Nodes not inside a collapsed parent count as visible here as in the original: every node.
  int VisibleCount() const;
  int TopLevelCount() const;
  TVirtualNode* NodeAt(const QPoint& APos) const;
  QModelIndex NodeToIndex(const TVirtualNode* ANode, int AColumn = 0) const;
  TVirtualNode* IndexToNode(const QModelIndex& AIndex) const;
  void ExpandAncestors(TVirtualNode* ANode);
  void SetNodeExpanded(TVirtualNode* ANode, bool AExpanded);
  bool NodeExpanded(TVirtualNode* ANode) const;
  TVirtualNode* TopLevelNodeOf(TVirtualNode* ANode) const;
  // IDs of the node and its ancestors up to its top-level node, the node's own first.
  QStringList NodePath(TVirtualNode* ANode) const;
  QString NodeID(TVirtualNode* ANode) const;
  bool NodeCarriesID(TVirtualNode* ANode, const QString& AID) const;
  // Whether an ancestor shows the node's object with its tag. While a build expands depth first,
  // the ancestors above the node being expanded are asked of a set, not walked.
  bool IsRepeatedOnPath(TVirtualNode* ANode) const;
  // How many ancestors IsRepeatedOnPath has compared, in every tree together; an answer of the
  // path's set counts one.
  static quint64 PathNodesCompared();

  TObject* GetFocusedObject() const;
  TObject* FocusedObject() const { return GetFocusedObject(); }
  void SetFocusedObject(TObject* AObject);
  TObject* GetFocusedTag() const;
  TObject* FocusedTag() const { return GetFocusedTag(); }
  TObject* GetFirstObject() const;
  TObject* FirstObject() const { return GetFirstObject(); }
  TObject* NodeToObject(TVirtualNode* ANode) const;
  TObject* NodeToTag(TVirtualNode* ANode) const;
  TVirtualNode* AddObjectNode(TVirtualNode* AParent, TObject* AObject, TObject* ATag = nullptr);

  // The text a cell shows (as the view's model reads it).
  QString CellText(TVirtualNode* ANode, int AColumn);

  TMessenger* GetMessenger() const;
  QWidget* OwnerWindow() const { return FOwner.data(); }
  bool GetEditable() const;
  bool Editable() const { return GetEditable(); }
  void RepaintNodes();
  void UpdateObject(const QString& AObjectID);
  void ShowFocusedNode();

  bool DetailsVisible() const { return FDetailsVisible; }
  void SetDetailsVisible(bool AValue);
  bool TreeViewMode() const { return FTreeView; }
  void SetTreeView(bool AValue);
  void ToggleDetails() { SetDetailsVisible(!FDetailsVisible); }
  void ToggleTreeView() { SetTreeView(!FTreeView); }
  bool RightSelect() const { return FRightSelect; }
  void SetRightSelect(bool AValue) { FRightSelect = AValue; }

  // Visible in the original's sense: not explicitly hidden.
  bool IsTreeVisible() const;
  void SetTreeVisible(bool AValue) { setHidden(!AValue); }

  void GetRecordFieldText(TRecord* ARecord, int AFieldIndex, QString& AText);

  QMenu* Menu() const { return FMenu; }
  QAction* MITreeView() const { return FMITreeView; }
  QAction* MIShowDetails() const { return FMIShowDetails; }
  // Runs the menu's opening handler (as the popup does before it shows).
  void PrepareMenu() { MenuPopup(); }
  // Header column captions (empty when the header is hidden).
  QStringList ColumnCaptions() const;

  const TEventObjectSelected& OnObjectSelected() const { return FOnObjectSelected; }
  void SetOnObjectSelected(TEventObjectSelected AValue) { FOnObjectSelected = std::move(AValue); }
  const TEventIsValidObject& OnIsValidObject() const { return FOnIsValidObject; }
  void SetOnIsValidObject(TEventIsValidObject AValue) { FOnIsValidObject = std::move(AValue); }
  const TEventGetEditable& OnGetEditable() const { return FOnGetEditable; }
  void SetOnGetEditable(TEventGetEditable AValue) { FOnGetEditable = std::move(AValue); }
  // Drops of the program's drag objects onto the tree.
  TEventTreeDragOver OnDragOver;
  TEventTreeDragDrop OnDragDrop;
  // Extra key and mouse hooks (the check-list control binds them); true swallows the event.
  std::function<bool(TObjectTree* ATree, int AKey)> OnTreeKeyPress;
  // Raised after the control's own mouse-down handling (not for a right click on empty space).
  std::function<void(TObjectTree* ATree, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift,
                     bool ADoubleClick)>
      OnTreeMouseDown;

  // Virtual operations.
  virtual void BuildColumns();
  virtual void BuildMenu();
  virtual void CreateMenu();
  virtual bool GetColumnEditable(TVirtualNode* ANode, int AColumn) { return false; }
  virtual QString GetCellHint(TVirtualNode* ANode, int AColumn) { return {}; }
  // The font and colour a cell's text is drawn in; AColor stays invalid for the palette's.
  virtual void PaintNodeText(TVirtualNode* ANode, int AColumn, QFont& AFont, QColor& AColor) {}
  // Handler of a typed character key (the space key toggles expansion).
  virtual void KeyPress(int& AKey);
  virtual void NewText(TVirtualNode* ANode, int AColumn, const QString& AText) {}
  // Creates the drag object of a drag that starts in the tree; nil in the base.
  virtual TDragObjectMimeData* StartDrag();
  virtual void MenuPopup();
  virtual void ObjectSelected(TObject* AObject);
  virtual void GetCellText(TVirtualNode* ANode, int AColumn, QString& AText);
  virtual bool IsValidObject(TObject* AObject);
  virtual void GetObjectColumnText(TObject* AObject, int AFieldIndex, QString& AText) {
    AText.clear();
  }
  virtual bool GetDefaultTreeView() { return true; }
  virtual TFieldDefinitionList* GetFieldDefinitions() { return nullptr; }
  virtual TListObject* GetShownList() const;
  virtual bool IsShownObject(TObject* AObject);
  virtual void GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                                TVirtualNode* ANode) {
    AText.clear();
  }
  virtual void GetObjectID(TObject* AObject, QString& AText) { AText.clear(); }
  virtual QString SaveToFile(const QString& AFile, bool AFiltered);
  // A mouse press (ADoubleClick for the second press of a double click).
  virtual void MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos,
                         bool ADoubleClick);
  virtual void FocusChanged(TVirtualNode* ANode);

protected:
  void BeginUpdate();
  void EndUpdate();
  // AddObjectNode with the object and the tag as QObjects (nil for none) already at hand: a long
  // build spares two casts per node.
  TVirtualNode* AddGuardedNode(TVirtualNode* AParent, TObject* AObject, QObject* AObjectGuard,
                               TObject* ATag, QObject* ATagGuard);
  // Removes every node.
  void ClearNodes();
  bool FocusByID(const QString& AID);
  void SetHeaderColumns(const QStringList& ACaptions, const QList<int>& AMinWidths);
  // Expands the queued nodes and all they queue in turn, depth first: AExpand adds a node's
  // children and queues those to expand. The tree comes out as a breadth-first pass makes it.
  void
  ExpandDepthFirst(TVirtualNodePointerList& AQueue,
                   const std::function<void(TVirtualNode*, TVirtualNodePointerList*)>& AExpand);
  void HideHeaderColumns();

  void keyPressEvent(QKeyEvent* AEvent) override;
  void keyReleaseEvent(QKeyEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

  std::unique_ptr<TListObject> FSourceListObject;
  std::unique_ptr<TListObject> FFilteredListObject;
  QPointer<TFilterControl> FFilterControl;
  QString FActiveID;
  bool FIsSelecting{false};
  QMenu* FMenu{nullptr};
  TEventIsValidObject FOnIsValidObject;
  TEventObjectSelected FOnObjectSelected;
  TEventGetEditable FOnGetEditable;
  std::unique_ptr<TSlotValues> FFocusedPathIDs;
  bool FDetailsVisible{false};
  bool FRightSelect{true};
  bool FTreeView{true};
  QAction* FMITreeView{nullptr};
  QAction* FMIShowDetails{nullptr};

private:
  friend class TObjectTreeModel;
  struct TBuildPath;
  void CurrentChanged(const QModelIndex& ACurrent);

  QPointer<QWidget> FOwner;
  TObjectTreeModel* FModel{nullptr};
  int FDefaultNodeHeight{18};
  int FUpdateCount{0};
  bool FSettingFocus{false};
  QPoint FDragStart;
  bool FDragArmed{false};
  QMouseEvent* FMouseEvent{nullptr};
  // The nodes from the top down to the one being expanded, while ExpandDepthFirst runs.
  std::unique_ptr<TBuildPath> FPath;
};

// Makes a tree and runs its construction steps.
template <class TTree, class... TArgs> TTree* MakeObjectTree(TArgs&&... AArgs) {
  auto* tree = new TTree(std::forward<TArgs>(AArgs)...);
  tree->AfterConstruction();
  return tree;
}

// ---- agent trees ----

using TEventGetFieldDefinitions = std::function<TFieldDefinitionList*()>;
using TEventAgentSelected =
    std::function<void(const QString& AAgentIdentity, TAgent* AAgent, TAgentList* AAgentList)>;
using TEventIsValidAgent = std::function<bool(TAgent* AAgent)>;

// What agent and record trees share: the filtered list each owns, and the shown and source lists
// and the nodes' objects as the classes of its kind. Made for those two kinds alone.
template <class TList, class TItem> class TTypedObjectTree : public TObjectTree {
protected:
  TTypedObjectTree(QWidget* AOwner, QWidget* AParent, std::unique_ptr<TList> AFiltered);
  ~TTypedObjectTree() override;
  TList* ShownTyped() const;
  TList* SourceTyped() const;
  TItem* NodeTyped(TVirtualNode* ANode) const;
  TList* FilteredTyped() const { return FFilteredList.get(); }

private:
  std::unique_ptr<TList> FFilteredList;
};

extern template class TTypedObjectTree<TAgentList, TAgent>;
extern template class TTypedObjectTree<TRecordList, TRecord>;

// Agents as a flat list or along their sub-agent links. Nodes hold the agents weakly; an agent
// freed while shown leaves the filtered list at once and the tree rebuilds.
class TAgentTree : public TTypedObjectTree<TAgentList, TAgent> {
  Q_OBJECT

public:
  TAgentTree(QWidget* AOwner, QWidget* AParent);
  ~TAgentTree() override;

  TAgentList* GetAgents() const { return ShownTyped(); }
  TAgentList* Agents() const { return GetAgents(); }
  TAgentList* GetSourceAgents() const { return SourceTyped(); }
  TAgentList* SourceAgents() const { return GetSourceAgents(); }
  void SetSourceAgents(TAgentList* AList);
  TAgentList* GetFilteredAgents() const { return FilteredTyped(); }
  TAgentList* FilteredAgents() const { return GetFilteredAgents(); }
  TAgent* GetFocusedAgent() const { return NodeTyped(FocusedNode()); }
  TAgent* FocusedAgent() const { return GetFocusedAgent(); }
  TAgent* NodeToAgent(TVirtualNode* ANode) const { return NodeTyped(ANode); }
  void ShowFocusedAgent();
  QAction* MIShowAgent() const { return FMIShowAgent; }

  // Messages the owner window passes on: agent added (32877), agent list changed (32879) and
  // agent disconnected (33235) rebuild; agent renamed (33023) repaints.
  virtual void MessageHandler(TAgentMessage& AMessage);

  const TEventGetFieldDefinitions& OnGetFieldDefinitions() const { return FOnGetFieldDefinitions; }
  void SetOnGetFieldDefinitions(TEventGetFieldDefinitions AValue) {
    FOnGetFieldDefinitions = std::move(AValue);
  }
  const TEventAgentSelected& OnAgentSelected() const { return FOnAgentSelected; }
  void SetOnAgentSelected(TEventAgentSelected AValue) { FOnAgentSelected = std::move(AValue); }
  const TEventIsValidAgent& OnIsValidAgent() const { return FOnIsValidAgent; }
  void SetOnIsValidAgent(TEventIsValidAgent AValue) { FOnIsValidAgent = std::move(AValue); }

  // Virtual operations introduced.
  virtual void AddTopLevelNodes(TVirtualNodePointerList* AQueue);
  virtual void AddLinkedChildren(TVirtualNode* ANode, TVirtualNodePointerList* AQueue);
  virtual bool HasLinkedAgents(TAgent* AAgent);
  virtual TAgent* GetDragAgent();

  // Overrides.
  void Build() override;
  void BuildMenu() override;
  void KeyPress(int& AKey) override;
  TDragObjectMimeData* StartDrag() override;
  void MenuPopup() override;
  void ObjectSelected(TObject* AObject) override;
  bool IsValidObject(TObject* AObject) override;
  void GetObjectColumnText(TObject* AObject, int AFieldIndex, QString& AText) override;
  TFieldDefinitionList* GetFieldDefinitions() override;
  bool IsShownObject(TObject* AObject) override;
  void GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                        TVirtualNode* ANode) override;
  void GetObjectID(TObject* AObject, QString& AText) override;
  void MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos,
                 bool ADoubleClick) override;

protected:
  // A node of an agent, tagged with another agent or nil.
  TVirtualNode* AddAgentNode(TVirtualNode* AParent, TAgent* AAgent, TAgent* ATag = nullptr);
  // The live agents of the shown list, in its order; with AClasses, the class of each too.
  QList<TAgent*> ShownAgents(std::vector<const std::type_info*>* AClasses = nullptr) const;
  // Whether a live agent is in the shown list; while a build runs, asked of the set it took.
  bool IsInShownList(const TObject* AAgent) const;
  // The live agents of the shown list as the running build took them, in its order (empty
  // outside a build).
  const QList<TAgent*>& BuildAgents() const { return FBuildAgents; }
  // The class of an entry of BuildAgents, as the build met it: a pass over the agents after it
  // need not look at each agent again to learn it.
  const std::type_info* BuildAgentClass(qsizetype AIndex) const {
    return FBuildClasses[std::size_t(AIndex)];
  }
  // Where a live agent first stands in BuildAgents; -1 for none or outside a build.
  qsizetype BuildIndexOf(const TObject* AAgent) const;
  // A build takes the shown agents in runs of BuildAgentsRun and tells each run here, entries
  // AFirst to AEnd of BuildAgents, before it takes the next: a tree that reads more of its agents
  // reads them while the memory of the run is still at hand (a large list's agents lie on many
  // pages, more than the processor keeps translated). BuildIndexOf and IsInShownList do not answer
  // yet.
  virtual void BuildAgentsTaken(qsizetype AFirst, qsizetype AEnd) {}
  static constexpr qsizetype BuildAgentsRun = 256;
  // Watches the agents of the shown lists: a freed one leaves the filtered list and the tree
  // rebuilds once the event loop runs again.
  void WatchAgents();
  void AgentDestroyed(const QObject* AAgent, const TObject* AEntry);
  void SendShowAgent(TObject* AAddressee);

  TEventGetFieldDefinitions FOnGetFieldDefinitions;
  TEventAgentSelected FOnAgentSelected;
  TEventIsValidAgent FOnIsValidAgent;
  QAction* FMIShowAgent{nullptr};

private:
  // The live agents of the shown list and their classes; with ARun, told run by run.
  void TakeShownAgents(QList<TAgent*>& AAgents, std::vector<const std::type_info*>* AClasses,
                       const std::function<void(qsizetype, qsizetype)>* ARun) const;
  // Watched agents by their entry in the list.
  QSet<const TObject*> FWatched;
  QList<TAgent*> FBuildAgents;
  std::vector<const std::type_info*> FBuildClasses;
  // Where each agent of BuildAgents first stands, by its address: open addressing in one block
  // that stays from build to build, asked for every origin and target a large tree shows. A hash
  // built anew for each build allocated its room again and took more work per look.
  struct TBuildIndexSlot {
    const TObject* Agent{nullptr};
    qsizetype Index{0};
  };
  std::vector<TBuildIndexSlot> FBuildIndex;
  // The slots of FBuildIndex the running build uses, from its start; a power of two.
  std::size_t FBuildIndexUsed{0};
  void IndexBuildAgents();
  const TBuildIndexSlot* FindBuildIndex(const TObject* AAgent) const;
  bool FBuilding{false};
  // Agents freed while a list still held them: skipped by address, never dereferenced.
  QSet<const TObject*> FDeadAgents;
  bool FRebuildQueued{false};
};

// The include or exclude list of a check-list slot filter control: flat, always the filtered list.
class TCheckAgentTree : public TAgentTree {
  Q_OBJECT

public:
  TCheckAgentTree(QWidget* AOwner, QWidget* AParent, TSlotFilterControl* AFilterControl);
  TSlotFilterControl* SlotFilterControl() const;
  bool GetDefaultTreeView() override { return false; }
  TListObject* GetShownList() const override;

private:
  QPointer<TSlotFilterControl> FSlotFilterControl;
};

// ---- record trees ----

using TEventRecordSelected =
    std::function<void(const QString& ARecordID, TRecord* ARecord, TRecordList* ARecordList)>;

// Metadata records as a flat list or along their "Subs" links, with detail columns, the record
// menu and export of the shown records.
class TRecordTree : public TTypedObjectTree<TRecordList, TRecord> {
  Q_OBJECT

public:
  TRecordTree(QWidget* AOwner, QWidget* AParent);
  ~TRecordTree() override;

  TRecordList* GetRecords() const { return ShownTyped(); }
  TRecordList* Records() const { return GetRecords(); }
  TRecordList* GetSourceRecords() const { return SourceTyped(); }
  TRecordList* SourceRecords() const { return GetSourceRecords(); }
  void SetSourceRecords(TRecordList* AList);
  TRecordList* GetFilteredRecords() const { return FilteredTyped(); }
  TRecordList* FilteredRecords() const { return GetFilteredRecords(); }
  TRecord* NodeToRecord(TVirtualNode* ANode) const { return NodeTyped(ANode); }
  TRecord* GetFocusedRecord() const { return NodeTyped(FocusedNode()); }
  TRecord* GetActiveRecord() const;
  IRecordStore* GetProxy() const;
  TRecord* MasterRecord() const { return MasterRecordChecked(); }

  const TEventRecordSelected& OnRecordSelected() const { return FOnRecordSelected; }
  void SetOnRecordSelected(TEventRecordSelected AValue) { FOnRecordSelected = std::move(AValue); }

  // Record menu commands.
  void ShowRecord();
  void AddRecord();
  void AddChildRecord();
  void DeleteRecord();
  void MarkAsMaster();
  void AddToMaster();
  void ShiftToMaster();
  void RemoveFromParent();

  QAction* MIShowRecord() const { return FMIShowRecord; }
  QAction* MIAddRecord() const { return FMIAddRecord; }
  QAction* MIAddChildRecord() const { return FMIAddChildRecord; }
  QAction* MIDeleteRecord() const { return FMIDeleteRecord; }
  QAction* MIMarkAsMaster() const { return FMIMarkAsMaster; }
  QAction* MIAddToMaster() const { return FMIAddToMaster; }
  QAction* MIShiftToMaster() const { return FMIShiftToMaster; }
  QAction* MIRemoveFromParent() const { return FMIRemoveFromParent; }

  // Overrides.
  void Build() override;
  void BuildMenu() override;
  TDragObjectMimeData* StartDrag() override;
  void MenuPopup() override;
  void ObjectSelected(TObject* AObject) override;
  void SetActiveID(const QString& AID) override;
  void GetCellText(TVirtualNode* ANode, int AColumn, QString& AText) override;
  void GetObjectColumnText(TObject* AObject, int AFieldIndex, QString& AText) override;
  TFieldDefinitionList* GetFieldDefinitions() override;
  void GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                        TVirtualNode* ANode) override;
  void GetObjectID(TObject* AObject, QString& AText) override;
  QString SaveToFile(const QString& AFile, bool AFiltered) override;

protected:
  TRecord* FirstSelectedRecord() const;
  // The master record while the source records still hold it; nil otherwise.
  TRecord* MasterRecordChecked() const;
  QString NodeClassification(TVirtualNode* ANode);

  TEventRecordSelected FOnRecordSelected;
  TRecord* FMasterRecord{nullptr};
  QAction* FMIAddRecord{nullptr};
  QAction* FMIAddChildRecord{nullptr};
  QAction* FMIDeleteRecord{nullptr};
  QAction* FMIUpgrade{nullptr};
  QAction* FMIDowngrade{nullptr};
  QAction* FMIMarkAsMaster{nullptr};
  QAction* FMIAddToMaster{nullptr};
  QAction* FMIShiftToMaster{nullptr};
  QAction* FMIShowRecord{nullptr};
  QAction* FMIRemoveFromParent{nullptr};

private:
};

class TCheckRecordTree : public TRecordTree {
  Q_OBJECT

public:
  TCheckRecordTree(QWidget* AOwner, QWidget* AParent, TSlotFilterControl* AFilterControl);
  TSlotFilterControl* SlotFilterControl() const;
  bool GetDefaultTreeView() override { return false; }
  TFieldDefinitionList* GetFieldDefinitions() override;
  TListObject* GetShownList() const override;
  void GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                        TVirtualNode* ANode) override;

private:
  QPointer<TSlotFilterControl> FSlotFilterControl;
};

// ---- CSV and patch trees ----

// The lines of one CSV file, a flat list with one column per entry; line 0 is the header.
class TCSVTree : public TObjectTree {
  Q_OBJECT

public:
  TCSVTree(QWidget* AOwner, QWidget* AParent);
  ~TCSVTree() override;

  TCSVFile* CSVFile() const { return FCSVFile.get(); }
  QString FileName() const { return FFileName; }
  // Stores the name; Build loads it.
  void SetFileName(const QString& AValue);
  TCSVLine* GetActiveLine() const;
  TCSVLine* ActiveLine() const { return GetActiveLine(); }

  void Build() override;
  void BuildColumns() override;
  void GetObjectColumnText(TObject* AObject, int AFieldIndex, QString& AText) override;
  void GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                        TVirtualNode* ANode) override;
  void GetObjectID(TObject* AObject, QString& AText) override;

private:
  std::unique_ptr<TCSVFile> FCSVFile;
  QString FFileName;
};

// Time-data patches with six fixed columns.
class TTimeDataPatchTree : public TObjectTree {
  Q_OBJECT

public:
  TTimeDataPatchTree(QWidget* AOwner, QWidget* AParent);

  TTimeDataPatchList* SourcePatches() const;
  void SetSourcePatches(TTimeDataPatchList* AList);

  void Build() override;
  void BuildColumns() override;
  void GetObjectColumnText(TObject* AObject, int AFieldIndex, QString& AText) override;
  bool GetDefaultTreeView() override { return false; }
  void GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                        TVirtualNode* ANode) override;
  void MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos,
                 bool ADoubleClick) override;
};

// ---- filters ----

class TFilter;
class TMainFilter;

using TEventAfterFilter = std::function<void()>;
using TEventAfterSearch = std::function<void(TObject* AObject)>;
using TEventGetObject = std::function<TObject*()>;
using TEventIsValidFilter = std::function<bool(const QString& AFilterName)>;
using TEventConfigureFilter = std::function<void(TFilter* AFilter)>;
using TEventReturnPressed = std::function<void(TFilter* AFilter)>;

// The detail filters of a filter control, held without owning them (the grid panel owns them).
class TFilterList {
public:
  void Add(TFilter* AFilter) { FFilters.append(AFilter); }
  void Clear() { FFilters.clear(); }
  qsizetype Count() const { return FFilters.size(); }
  // Nil outside the list or for a freed filter.
  TFilter* GetFilter(qsizetype AIndex) const;
  TFilter* Filters(qsizetype AIndex) const { return GetFilter(AIndex); }
  void Configure();
  bool GetActive() const;
  bool Active() const { return GetActive(); }

private:
  QList<QPointer<TFilter>> FFilters;
};

// The filter engine above a tree: a main filter on caption or code and one detail filter per
// filterable record field, in filter mode (the filtered list gets what passes) or search mode
// (each run focuses the next passing object). Lives in its grid panel (a QObject child of it).
class TFilterControl : public QObject {
  Q_OBJECT

public:
  TFilterControl(QWidget* AGridPanel, TObject* AFilteredList);
  ~TFilterControl() override;
  Q_DISABLE_COPY(TFilterControl)

  QWidget* GridPanel() const { return FGridPanel.data(); }
  TObject* GetSourceList() const;
  TObject* SourceList() const { return GetSourceList(); }
  void SetSourceList(TObject* AList);
  TObject* GetFilteredList() const;
  TObject* FilteredList() const { return GetFilteredList(); }
  void SetFilteredList(TObject* AList);
  TListObject* SourceListObject() const { return FSourceListObject.get(); }
  TListObject* FilteredListObject() const { return FFilteredListObject.get(); }
  TFieldDefinitionList* FieldDefinitions() const { return FFieldDefinitions; }
  void SetFieldDefinitions(TFieldDefinitionList* ADefinitions);

  void Build();
  // The filters' rows and the grid panel take the height of the panel's font.
  void UpdateHeight();
  int RowHeight() const;
  void Refresh();
  void BeginUpdate() { FCanFilter = false; }
  void EndUpdate() { FCanFilter = true; }
  bool CanFilter() const { return FCanFilter; }
  void Clear();
  bool HasDetails() const;
  bool GetAutoFilter() const;
  void SetAutoFilter(bool AValue);
  void UpdateDetailButton();
  // Every object of the source list that IsValidObject accepts, into the filtered list.
  void CopyValidObjects();

  bool Compact() const { return FCompact; }
  void SetCompact(bool AValue);
  bool MainFilterOnly() const { return FMainFilterOnly; }
  void SetMainFilterOnly(bool AValue);
  bool SearchMode() const { return FSearchMode; }
  bool FilterMode() const { return !FSearchMode; }
  void SetFilterMode(bool AValue) { SetSearchMode(!AValue); }
  // The filter panel of that name (the last in child order); nil when none.
  TFilter* GetFilterByName(const QString& AName) const;
  TFilter* FilterByName(const QString& AName) const { return GetFilterByName(AName); }
  TMainFilter* MainFilter() const;
  const TFilterList& DetailFilters() const {
    EnsureDetailFilters();
    return *FDetailFilters;
  }
  // The detail filters of a compact control are made when it expands or one is asked for: most
  // trees never show them.
  void EnsureDetailFilters() const;
  QStringList Details() const;

  QMenu* Menu() const { return FMenu; }
  QAction* MenuItemExecute() const { return FMenuItemExecute; }
  QAction* MenuItemAutoFilter() const { return FMenuItemAutoFilter; }
  QAction* MenuItemClear() const { return FMenuItemClear; }
  QAction* MenuItemClearAll() const { return FMenuItemClearAll; }
  QAction* MenuItemAND() const { return FMenuItemAND; }
  QAction* MenuItemOR() const { return FMenuItemOR; }
  // Binds the shared menu to a filter, as opening it below the filter's button does.
  void BindMenu(TFilter* AFilter);
  TFilter* MenuFilter() const { return FMenuFilter.data(); }

  TEventAfterFilter OnAfterFilter;
  TEventAfterSearch OnAfterSearch;
  TEventConfigureFilter OnConfigureFilter;
  TEventGetObject OnGetSearchStartObject;
  TEventIsValidFilter OnIsValidFilter;
  TEventIsValidObject OnIsValidObject;
  TEventReturnPressed OnReturnPressed;

  // Virtual operations.
  virtual void RunFilter();
  virtual void RunSearch();
  virtual void SetSearchMode(bool AValue);
  virtual bool IsValidFilter(const QString& AFieldName);
  virtual bool IsValidObject(TObject* AObject);
  virtual void Execute();

protected:
  // The main filter passes the name (the code is not tried); then every active detail filter
  // passes the record's field value.
  bool PassesFilters(const QString& ANameText, TRecord* ARecord) const;
  bool DetailFiltersPass(TRecord* ARecord) const;

  QPointer<QWidget> FGridPanel;
  bool FCompact{true};
  std::unique_ptr<TSafeStringList> FDetails;
  QPointer<TMainFilter> FMainFilter;
  bool FCanFilter{true};
  std::unique_ptr<TFilterList> FDetailFilters;
  bool FMainFilterOnly{false};
  QMenu* FMenu{nullptr};
  QAction* FMenuItemExecute{nullptr};
  QAction* FMenuItemClear{nullptr};
  QAction* FMenuItemClearAll{nullptr};
  QAction* FMenuItemAND{nullptr};
  QAction* FMenuItemOR{nullptr};
  bool FSearchMode{false};
  std::unique_ptr<TListObject> FFilteredListObject;
  std::unique_ptr<TListObject> FSourceListObject;
  TFieldDefinitionList* FFieldDefinitions{nullptr};
  QAction* FMenuItemAutoFilter{nullptr};
  QPointer<TFilter> FMenuFilter;

private:
  void BuildDetailFilters();
  mutable bool FDetailFiltersPending{false};
};

// One filter panel: a flat button with the caption and a text box; for a lookup field ("...ID")
// the text matches the lookup records' captions or codes, and a value menu offers them when the
// table has fewer than 20 records.
class TFilter : public QFrame {
  Q_OBJECT

public:
  TFilter(QWidget* AOwner, const QString& AName, int ATag, TFilterControl* AFilterControl);
  ~TFilter() override;

  virtual void FinalizeCreate();
  virtual void Configure();

  bool Passed(const QString& AItem) const;
  void Clear();
  void ClearFilter();
  bool Active() const { return FActive; }
  QString FilterName() const { return FFilterName; }
  QString Caption() const { return FCaption; }
  int Tag() const { return FTag; }
  bool Exclusive() const { return FExclusive; }
  void ToggleExclusive();
  QString CheckedIDs() const;
  void SetCheckedIDs(const QString& AValue);
  bool Editable() const { return FEditable; }
  void SetEditable(bool AValue);
  QString Text() const;
  void SetText(const QString& AText);
  QStringList Fractions() const;
  QStringList IDList() const;
  TRecordList* RecordList() const { return FRecordList; }
  TFilterControl* FilterControl() const { return FFilterControl.data(); }

  QLineEdit* Edit() const { return FEdit; }
  QToolButton* Button() const { return FButton; }
  QMenu* ValueMenu() const { return FValueMenu; }
  // The value menu's item click (the record at that index checked or unchecked).
  void ValueMenuClick(int AIndex);
  void UpdateValueMenu();
  // The button's click: binds and opens the control's shared menu.
  void ShowFilterMenu();

  std::function<void()> OnExecute;

protected:
  void EditChanged();
  void BuildIDList();
  void ShowCheckedCodes();
  virtual void ResizeControls();
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

  QLineEdit* FEdit{nullptr};
  QString FFilterName;
  QStringList FFractions;
  bool FExclusive{true};
  QToolButton* FButton{nullptr};
  TRecordList* FRecordList{nullptr};
  std::unique_ptr<TSafeStringList> FIDList;
  QPointer<TFilterControl> FFilterControl;
  bool FActive{false};
  std::unique_ptr<TSlotValues> FCheckedIDList;
  QMenu* FValueMenu{nullptr};
  bool FEditable{true};
  QString FCaption;
  int FTag{-1};
  QString FLastButtonCaption;
};

class TMainFilter : public TFilter {
  Q_OBJECT

public:
  TMainFilter(QWidget* AOwner, const QString& AName, TFilterControl* AFilterControl);
  void FinalizeCreate() override;
  void Configure() override;
  void ToggleCompact();
  QToolButton* DetailButton() const { return FDetailButton; }

protected:
  void ResizeControls() override;

private:
  QToolButton* FDetailButton{nullptr};
};

// ---- slot filter controls ----

using TEventDragOverTree = std::function<void(TObjectTree* ATree, const TDragObjectMimeData* AData,
                                              const QPoint& APos, bool& AAccept)>;
using TEventDragDropTree =
    std::function<void(TObjectTree* ATree, const TDragObjectMimeData* AData, const QPoint& APos)>;
using TEventIsValidSlotObject = std::function<bool(TSlot* ASlot, TObject* AObject)>;
using TEventIsValidSlotFilter = std::function<bool(TSlot* ASlot, const QString& AFieldName)>;
using TEventSlotDefaultTreeView = std::function<bool(TSlot* ASlot)>;
// Amends the caption a check-list tree shows for an object of the slot's value list.
using TEventSlotObjectCaption = std::function<void(TSlot* ASlot, TObject* AObject, QString& AText)>;

// A filter control whose source list is a list slot's value list, shown in a main panel only
// for a suitable slot.
class TSlotFilterControl : public TFilterControl {
  Q_OBJECT

public:
  TSlotFilterControl(QWidget* AMainPanel, QWidget* AGridPanel);
  ~TSlotFilterControl() override;

  TSlot* Slot() const { return FSlot; }
  virtual void SetSlot(TSlot* ASlot);
  virtual void BindTree(TObjectTree* ATree);
  bool GetShown() const;
  void SetShown(bool AValue);
  QWidget* MainPanel() const { return FMainPanel.data(); }
  // The slot value text the trees were last built for.
  QString SlotValue() const;

  TEventDragOverTree OnDragOverTree;
  TEventDragDropTree OnDragDropTree;
  TEventIsValidSlotObject OnIsValidSlotObject;
  TEventIsValidSlotFilter OnIsValidSlotFilter;
  TEventSlotObjectCaption OnGetSlotObjectCaption;

  bool IsValidFilter(const QString& AFieldName) override;
  bool IsValidObject(TObject* AObject) override;

protected:
  std::unique_ptr<TSlotValues> FSlotValue;
  QPointer<QWidget> FMainPanel;
  TSlot* FSlot{nullptr};
};

// Select-list (7) and list-count (10) slots: one tree of the value list; choosing an object sets
// the slot's value.
class TSelectListSlotFilterControl : public TSlotFilterControl {
  Q_OBJECT

public:
  TSelectListSlotFilterControl(QWidget* AMainPanel, QWidget* AGridPanel, QWidget* ATreePanel);
  ~TSelectListSlotFilterControl() override;

  TObjectTree* Tree() const { return FTree.data(); }
  QWidget* TreePanel() const { return FTreePanel.data(); }
  void SetSlot(TSlot* ASlot) override;
  void BindTree(TObjectTree* ATree) override;
  // Called when the edited slot's value changed (the external editor's refresh).
  void RefreshSlot() { SetSlot(FSlot); }
  void SelectObject(const QString& AID, TObject* AObject, TObject* ASourceList);

  TEventSlotDefaultTreeView OnGetDefaultTreeView;

private:
  QPointer<TObjectTree> FTree;
  QPointer<QWidget> FTreePanel;
};

// Check-list (8) slots: "Include" (checked) and "Exclude" (unchecked) trees with buttons and
// gestures that move entries between them, and a filter switch per side.
class TCheckListSlotFilterControl : public TSlotFilterControl {
  Q_OBJECT

public:
  // AImage gives the glyph of an image-list index (25 to 32); without it the buttons show arrows.
  TCheckListSlotFilterControl(QWidget* AMainPanel, QWidget* AGridPanel,
                              std::function<QIcon(int AIndex)> AImage = {});
  ~TCheckListSlotFilterControl() override;

  TObjectTree* TreeIn() const { return FTreeIn.data(); }
  TObjectTree* TreeOut() const { return FTreeOut.data(); }
  bool FilterIn() const { return FFilterIn; }
  void SetFilterIn(bool AValue);
  bool FilterOut() const { return FFilterOut; }
  void SetFilterOut(bool AValue);

  void SetSlot(TSlot* ASlot) override;
  void BindTree(TObjectTree* ATree) override;
  void RunFilter() override;
  void RunSearch() override;
  void Execute() override;
  // Called when the edited slot's value changed (the external editor's refresh).
  void RefreshSlot() { SetSlot(FSlot); }

  // Commands.
  void ButtonClick(QToolButton* AButton);
  void MoveAll(TObjectTree* AFromTree);
  void MoveFocused(TObjectTree* AFromTree);
  void ToggleSideFilter(bool AInclude);
  void SwitchOrientation();
  void UpdateCaptions();

  QToolButton* ButtonAllIn() const { return FButtonAllIn; }
  QToolButton* ButtonAllOut() const { return FButtonAllOut; }
  QToolButton* ButtonIn() const { return FButtonIn; }
  QToolButton* ButtonOut() const { return FButtonOut; }
  QLabel* PanelCaptionIn() const { return FPanelCaptionIn; }
  QLabel* PanelCaptionOut() const { return FPanelCaptionOut; }
  QFrame* PanelIn() const { return FPanelIn; }
  QFrame* PanelOut() const { return FPanelOut; }
  QFrame* PanelControl() const { return FPanelControl; }
  QFrame* PanelContent() const { return FPanelContent; }
  // True while the buttons stand in a column (button panel aligned left).
  bool VerticalButtons() const { return FVerticalButtons; }
  // The image-list index the button's glyph was taken from.
  int ButtonGlyphIndex(QToolButton* AButton) const;

protected:
  void ArrangeButtons();
  void ResizeContent();
  void FocusNextPassing(TObjectTree* ATree);
  bool TreeKeyPress(TObjectTree* ATree, int AKey);
  void TreeMouseDown(TObjectTree* ATree, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift,
                     bool ADoubleClick);
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  bool ObjectPasses(TObject* AObject) const;
  void RelayoutContent();

  QToolButton* FButtonAllIn{nullptr};
  QToolButton* FButtonAllOut{nullptr};
  QToolButton* FButtonIn{nullptr};
  QToolButton* FButtonOut{nullptr};
  QFrame* FPanelIn{nullptr};
  QFrame* FPanelOut{nullptr};
  QLabel* FPanelCaptionIn{nullptr};
  QLabel* FPanelCaptionOut{nullptr};
  QFrame* FPanelBorderIn{nullptr};
  QFrame* FPanelBorderOut{nullptr};
  QPointer<TObjectTree> FTreeIn;
  QPointer<TObjectTree> FTreeOut;
  bool FFilterIn{false};
  bool FFilterOut{true};
  QFrame* FPanelContent{nullptr};
  std::function<QIcon(int AIndex)> FImage;
  QFrame* FPanelControl{nullptr};
  bool FVerticalButtons{true};
  QList<int> FGlyphIndexes{0, 0, 0, 0};
};

// ---- agent list view ----

// One item of the agent list view: the agent (held weakly), its caption, icon and sub-items.
class TAgentListItem {
public:
  TAgent* Agent() const;
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& AValue) { FCaption = AValue; }
  int ImageIndex() const { return FImageIndex; }
  QStringList& SubItems() { return FSubItems; }
  const QStringList& SubItems() const { return FSubItems; }
  int Index() const;

private:
  friend class TAgentListView;
  QPointer<QObject> FAgent;
  TObject* FAgentObject{nullptr};
  QString FCaption;
  int FImageIndex{0};
  QStringList FSubItems;
  TAgentListView* FView{nullptr};
};

using TEventBuildColumnList = std::function<void(QStringList& AColumnList)>;
using TEventBuildAgentList = std::function<void(TAgentList* AAgentList)>;
using TEventUpdateItem = std::function<void(TAgentListItem* AListItem)>;
using TEventPopupMenuPopup = std::function<void()>;
using TEventSelectAgent = std::function<void(TAgent* AAgent)>;

// A list view of agents with four view styles (report, list, small and large icons), sorting by
// column, opening by double click or Enter, and moving items in the icon views.
class TAgentListView : public QWidget {
  Q_OBJECT

public:
  TAgentListView(QWidget* AOwner, TEventBuildColumnList AOnBuildColumnList,
                 TEventUpdateItem AOnUpdateItem);
  ~TAgentListView() override;

  void Build();
  void ReplaceAgents(TAgentList* AAgentList);
  void AddAgents(TAgentList* AAgentList);
  void AddAgentLink(TObject* ALink);
  void CreateColumns();
  void RemoveAgent(TAgent* AAgent);
  int IndexOfAgent(TAgent* AAgent) const;
  TAgentListItem* GetItemByAgent(TAgent* AAgent) const;
  TAgentListItem* ItemsByAgent(TAgent* AAgent) const { return GetItemByAgent(AAgent); }
  static TAgent* LinkToAgent(TObject* ALink);
  TAgent* GetFocusedAgent() const;
  TAgent* FocusedAgent() const { return GetFocusedAgent(); }
  TAgent* SelectedItemAgent() const;
  TAgent* SelectedAgent() const;
  void SetSelectedAgent(TAgent* AAgent);
  TAgentList* AgentList() const { return FAgentList.get(); }
  virtual void MessageHandler(TAgentMessage& AMessage);
  virtual void UpdateItem(TAgentListItem* AListItem);
  virtual void PopupMenuPopup();

  // Items and columns.
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  TAgentListItem* Item(int AIndex) const;
  QStringList ColumnCaptions() const { return FColumns; }
  int ColumnCount() const { return FColumns.size(); }
  int ColumnWidth(int AColumn) const;
  void SetColumnWidth(int AColumn, int AWidth);
  int ColumnMaxWidth(int AColumn) const;
  void SetColumnMaxWidth(int AColumn, int AWidth);
  void UpdateColumnWidths();
  // The width the columns share (the report view's viewport); tests may fix it.
  int ClientWidth() const;
  void SetClientWidthOverride(int AWidth) { FClientWidthOverride = AWidth; }
  void SelectItem(int AIndex);
  int SelectedIndex() const;

  // View style 0 report, 1 list (columns), 2 list (rows only, small icons), 3 icons.
  int ViewStyleID() const { return FViewStyleID; }
  void SetViewStyleID(int AValue);
  // The toolkit view the style uses: 0 report, 1 list, 2 small icons, 3 large icons.
  int ToolkitViewStyle() const { return FToolkitStyle; }
  // Sorting.
  int ColumnToSort() const { return FColumnToSort; }
  int ColumnSortDirection() const { return FColumnSortDirection; }
  void ColumnClicked(int AColumn);
  void Sort();
  // Opening and commands.
  void OpenItem(int AIndex);
  void OpenSelected();
  void MarkAsUnvisited();
  void ReSubmit();
  // The hint of an item: caption and, per further column, ", column: text".
  QString ItemHint(int AIndex) const;
  // Moves an item to another position (a drop in the icon views).
  void MoveItem(int AFrom, int ATo);
  bool ItemBold(int AIndex) const;

  QMenu* PopupMenu() const { return FPopupMenu; }
  QAction* MIViewStyleReport() const { return FMIViewStyleReport; }
  QAction* MIViewStyleListRows() const { return FMIViewStyleListRows; }
  QAction* MIViewStyleListCols() const { return FMIViewStyleListCols; }
  QAction* MIViewStyleIcons() const { return FMIViewStyleIcons; }
  QAction* MIMarkAsUnvisited() const { return FMIMarkAsUnvisited; }
  QAction* MIOpen() const { return FMIOpen; }
  QAction* MISort() const { return FMISort; }
  QAction* MIReSubmit() const { return FMIReSubmit; }
  // Made when first asked for or shown.
  QTreeView* ReportView() const {
    MakeReportView();
    return FReportView;
  }
  bool HasReportView() const { return FReportView != nullptr; }
  QListView* IconView() const { return FListView; }
  // The view the current style shows.
  QAbstractItemView* ActiveView() const;

  TEventBuildAgentList OnBuildAgentList;
  TEventPopupMenuPopup OnPopupMenuPopup;
  TEventSelectAgent OnSelectAgent;
  TEventUpdateItem OnUpdateItem;
  TEventBuildColumnList OnBuildColumnList;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  // The report view was just made, set up as the list view it sits beside.
  virtual void SetUpReportView(QTreeView* AView) { Q_UNUSED(AView); }
  // Whether AWatched is the viewport of a view of this list.
  bool IsViewport(const QObject* AWatched) const;

private:
  friend class TAgentListModel;
  friend class TAgentListItem;
  void SetUpView(QAbstractItemView* AView);
  void MakeReportView() const;
  void BuildReportView();
  void ItemSelected(int AIndex);
  void ViewStyleClick(QAction* AAction);
  void ResetModel();
  int TextWidth(const QString& AText, bool ABold = false) const;

  std::unique_ptr<TAgentList> FAgentList;
  QPointer<QObject> FSelectedAgent;
  int FViewStyleID{1};
  int FToolkitStyle{0};
  QMenu* FPopupMenu{nullptr};
  QAction* FMIViewStyleReport{nullptr};
  QAction* FMIViewStyleListRows{nullptr};
  QAction* FMIViewStyleListCols{nullptr};
  QAction* FMIViewStyleIcons{nullptr};
  QAction* FMIMarkAsUnvisited{nullptr};
  QAction* FMIOpen{nullptr};
  QAction* FMISort{nullptr};
  QAction* FMIReSubmit{nullptr};
  int FColumnToSort{0};
  int FColumnSortDirection{1};
  int FLastClickedColumn{-1};
  bool FIsCreating{true};
  bool FIsDestroying{false};
  bool FIsUpdatingColumnWidths{false};
  std::vector<std::unique_ptr<TAgentListItem>> FItems;
  QStringList FColumns;
  QList<int> FColumnMaxWidths;
  QList<int> FColumnWidths;
  int FClientWidthOverride{-1};
  TAgentListModel* FModel{nullptr};
  QTreeView* FReportView{nullptr};
  QListView* FListView{nullptr};
  QStackedLayout* FStack{nullptr};
};
