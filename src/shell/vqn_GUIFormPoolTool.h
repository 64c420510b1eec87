// The pool tool's window (TGUIFormPoolTool) and its tree (TPoolAgentTree): the program's agent tree
// over the whole agent container, one category at a time, under the program's filter control.
#pragma once

#include "gui/forms/vqn_GUIFormToolAgent.h"
#include "gui/select/vqn_GUISelect.h"

#include <QPointer>

class QMenu;
class QToolButton;

class TPoolAgentTree : public TAgentTree {
  Q_OBJECT
public:
  TPoolAgentTree(QWidget* AOwner, QWidget* AParent);

  int Category() const { return FCategory; }
  // A new category is kept and the filter control refreshes the tree.
  void SetCategory(int AValue);
  // The filter control runs again over the source (in search mode the list is only renewed).
  void Refresh();

  bool GetDefaultTreeView() override { return false; }
  void GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                        TVirtualNode* ANode) override;
  // In "All" managed agents hang under their shown manager; the other categories follow the
  // sub-agent links.
  bool HasLinkedAgents(TAgent* AAgent) override;
  void AddLinkedChildren(TVirtualNode* ANode, TVirtualNodePointerList* AQueue) override;

private:
  int FCategory{-1};
};

class TGUIFormPoolTool : public TGUIFormToolAgent {
  Q_OBJECT
public:
  explicit TGUIFormPoolTool(TAgent* AAgent);
  ~TGUIFormPoolTool() override;

  int Category() const;
  // Nothing when the tree shows that category already; an unknown tag takes the last entry.
  void SelectCategory(int ATag);
  TPoolAgentTree* PoolAgentTree() const { return FPoolAgentTree.data(); }
  TFilterControl* FilterControl() const { return FFilterControl.data(); }
  QWidget* GridPanelFilter() const { return FGridPanelFilter; }
  QMenu* PopupMenuCategory() const { return FPopupMenuCategory; }
  QToolButton* ToolButtonCategory() const { return FToolButtonCategory; }
  // The agents of the tree's top-level nodes, in order.
  QList<TAgent*> ListedAgents() const;
  // Whether the category shows the agent (the tree's validity test).
  bool IsValidPoolAgent(TAgent* AAgent) const;
  // Return in the filter opens the first listed agent, unless the filter is searching.
  void FilterReturnPressed();

  // The tree takes the agent container as its source, then the filter runs.
  void UpdateContent();

protected:
  void CreateToolContent() override;
  void Response_AgentAdded(TAgentMessage& AMessage) override;
  void Response_AgentRenamed(TAgentMessage& AMessage) override;
  void Response_AgentRemoved(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
  void Response_LanguageChanged(TAgentMessage& AMessage) override;
  void ToolFontChanged() override;

private:
  void RefreshFilter();

  QWidget* FGridPanelFilter{nullptr};
  QPointer<TPoolAgentTree> FPoolAgentTree;
  QPointer<TFilterControl> FFilterControl;
  QMenu* FPopupMenuCategory{nullptr};
  QToolButton* FToolButtonCategory{nullptr};
};
