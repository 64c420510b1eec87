// The pool tool's window (TGUIFormPoolTool): a filter line over the list of the pool's agents of
// one category.
#pragma once

#include "gui/forms/vqn_GUIFormToolAgent.h"

class QLineEdit;
class QMenu;
class QToolButton;
class QTreeWidget;

class TGUIFormPoolTool : public TGUIFormToolAgent {
  Q_OBJECT
public:
  explicit TGUIFormPoolTool(TAgent* AAgent);

  int Category() const { return FCategory; }
  // Nothing when the list shows that category already; an unknown tag takes the last entry.
  void SelectCategory(int ATag);
  QTreeWidget* PoolAgentTree() const { return FPoolAgentTree; }
  QLineEdit* FilterControl() const { return FFilterControl; }
  QMenu* PopupMenuCategory() const { return FPopupMenuCategory; }
  QToolButton* ToolButtonCategory() const { return FToolButtonCategory; }
  // The top-level agents listed now, in order.
  QList<TAgent*> ListedAgents() const;
  // Off: a flat list. On: managed agents under their manager in "All", sub-agents under their
  // super-agents in the other categories.
  bool TreeView() const { return FTreeView; }
  void SetTreeView(bool AValue);
  QMenu* PopupMenuTree() const { return FPopupMenuTree; }
  void Refill();
  // Return in the filter shows the first listed agent.
  void FilterReturnPressed();

  void UpdateContent();
  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void CreateToolContent() override;

private:
  int FCategory{-1};
  bool FTreeView{false};
  QMenu* FPopupMenuTree{nullptr};
  QTreeWidget* FPoolAgentTree{nullptr};
  QLineEdit* FFilterControl{nullptr};
  QMenu* FPopupMenuCategory{nullptr};
  QToolButton* FToolButtonCategory{nullptr};
};
