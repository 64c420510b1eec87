// The scheme tool's window (TGUIFormSchemeTool) and its tree (TSchemeAgentTree): each data item
// expanded into the items it is computed from, link by link.
#pragma once

#include "gui/forms/vqn_GUIFormToolAgent.h"
#include "gui/select/vqn_GUISelect.h"

#include <QPointer>
#include <QSet>

#include <memory>

class QActionGroup;
class QLabel;
class TDataItem;
class TLinkAgent;

class TSchemeAgentTree : public TAgentTree {
  Q_OBJECT
public:
  TSchemeAgentTree(QWidget* AOwner, QWidget* AParent);
  ~TSchemeAgentTree() override;

  // How often a build has looked into an item for its links, in every scheme tree together: once
  // per shown item and build, however often the item shows.
  static quint64 ItemsRead();
  // How often a build has looked into a link for a shown target, in every scheme tree together:
  // once per link and build, however many shown items it computes from.
  static quint64 LinkTargetsRead();
  // How often a build has read a link that an item's list names, in every scheme tree together:
  // once per link and build, whatever it is to however many shown items.
  static quint64 LinksRead();
  // The link a node's item is computed through; nil for none.
  TLinkAgent* NodeToLink(TVirtualNode* ANode) const;
  // The link of the nearest ancestor that has one.
  TLinkAgent* ParentLink(TVirtualNode* ANode) const;
  bool DragItem() const;
  void ExpandNode(TVirtualNode* ANode, bool AExpand);

  // Menu commands.
  void ShowLinkTargetOf();
  void ShowLinkOriginOf();
  void ToggleActiveOrigin();
  void MakeTrigger();
  void Aggregate();
  void DisaggregateTo(const QString& AOriginID);
  void DisaggregateToActiveOrigin();

  QAction* MIShowLinkTargetOf() const { return FMIShowLinkTargetOf; }
  QAction* MIShowLinkOriginOf() const { return FMIShowLinkOriginOf; }
  QAction* MIMakeTrigger() const { return FMIMakeTrigger; }
  QAction* MIRegisterAsActiveOrigin() const { return FMIRegisterAsActiveOrigin; }
  QAction* MIAggregate() const { return FMIAggregate; }
  QMenu* MIDisaggregateToOrigin() const { return FMIDisaggregateToOrigin; }
  QAction* MIDisaggregateToActiveOrigin() const { return FMIDisaggregateToActiveOrigin; }
  QAction* MIFullExpandNode() const { return FMIFullExpandNode; }
  QAction* MIFullCollapseNode() const { return FMIFullCollapseNode; }
  QMenu* MIMenuOptions() const { return FMIMenuOptions; }
  QAction* MIDragItem() const { return FMIDragItem; }
  QAction* MIDragLink() const { return FMIDragLink; }

  void AddTopLevelNodes(TVirtualNodePointerList* AQueue) override;
  void AddLinkedChildren(TVirtualNode* ANode, TVirtualNodePointerList* AQueue) override;
  bool HasLinkedAgents(TAgent* AAgent) override;
  TAgent* GetDragAgent() override;
  void Build() override;
  void BuildMenu() override;
  void MenuPopup() override;
  void GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                        TVirtualNode* ANode) override;
  TFieldDefinitionList* GetFieldDefinitions() override;
  void PaintNodeText(TVirtualNode* ANode, int AColumn, QFont& AFont, QColor& AColor) override;

private:
  struct TBuildFacts;
  // The items of a run of the shown list and their link lists, as the build takes them.
  void BuildAgentsTaken(qsizetype AFirst, qsizetype AEnd) override;
  // A pass over the links of the shown items' lists gathers the rest of what the build needs.
  void GatherBuildFacts();
  // The item of a row of the facts under a parent (nil: a root): one node through its only
  // incoming link, or a plain node with one child per incoming link; nodes that do not repeat go
  // into AQueue.
  void AddItemNodes(qsizetype ARow, TVirtualNode* AParent, TVirtualNodePointerList* AQueue);
  void SendToLink(qint32 AMessageID, TLinkAgent* ALink, const QString& AText1, qint32 AOption1,
                  qint32 AOption2);

  QAction* FMIShowLinkTargetOf{nullptr};
  QAction* FMIShowLinkOriginOf{nullptr};
  QAction* FMIMakeTrigger{nullptr};
  QAction* FMIRegisterAsActiveOrigin{nullptr};
  QAction* FMIAggregate{nullptr};
  QMenu* FMIDisaggregateToOrigin{nullptr};
  QAction* FMIDisaggregateToActiveOrigin{nullptr};
  QAction* FMIFullExpandNode{nullptr};
  QAction* FMIFullCollapseNode{nullptr};
  QMenu* FMIMenuOptions{nullptr};
  QAction* FMIDragItem{nullptr};
  QAction* FMIDragLink{nullptr};
  // Kept from build to build: a rebuild fills the room it used before.
  std::unique_ptr<TBuildFacts> FFacts;
};

class TGUIFormSchemeTool : public TGUIFormToolAgent {
  Q_OBJECT
public:
  explicit TGUIFormSchemeTool(TAgent* AAgent);
  ~TGUIFormSchemeTool() override;

  TSchemeAgentTree* SchemeAgentTree() const { return FSchemeAgentTree.data(); }
  TFilterControl* FilterControl() const { return FFilterControl.data(); }
  QWidget* PanelTree() const { return FPanelTree; }
  // "No entries to display", shown while the tree has no node.
  QLabel* LabelNoEntries() const { return FLabelNoEntries; }

  // The tree takes the data-item manager's list; the same list only refreshes the filter.
  void UpdateSource();
  // Return in the filter opens the tree's first item.
  void FilterReturnPressed();
  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void Response_AgentRenamed(TAgentMessage& AMessage) override;
  void Response_AgentRemoved(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
  void Response_AgentColorChanged(TAgentMessage& AMessage) override;
  void Response_LanguageChanged(TAgentMessage& AMessage) override;
  void ToolFontChanged() override;

private:
  void UpdateEmptyNote();

  QWidget* FGridPanelFilter{nullptr};
  QWidget* FPanelTree{nullptr};
  QLabel* FLabelNoEntries{nullptr};
  QPointer<TSchemeAgentTree> FSchemeAgentTree;
  QPointer<TFilterControl> FFilterControl;
  QMetaObject::Connection FManagerGone;
};
