// The pool tool's window (TGUIFormPoolTool): a filter line over the list of the pool's agents of
// one category.
#pragma once

#include "vqn_GUIFormToolAgent.h"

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
  // The agents listed now, in order.
  QList<TAgent*> ListedAgents() const;
  void Refill();
  // Return in the filter shows the first listed agent.
  void FilterReturnPressed();

  void UpdateContent();
  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void CreateToolContent() override;

private:
  int FCategory{-1};
  QTreeWidget* FPoolAgentTree{nullptr};
  QLineEdit* FFilterControl{nullptr};
  QMenu* FPopupMenuCategory{nullptr};
  QToolButton* FToolButtonCategory{nullptr};
};
