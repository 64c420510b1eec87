// The windows of reasoning items (TGUIFormReasItem, the item window) and of their manager
// (TGUIFormReasItemManager, the agent manager window).
#pragma once

#include "data/items/vqn_GUIFormItemAgent.h"
#include "gui/forms/vqn_GUIFormAgentManager.h"

class TGUIFormReasItem : public TGUIFormItemAgent {
  Q_OBJECT

public:
  explicit TGUIFormReasItem(TAgent* AAgent);
  // The window of a reasoning item; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);
};

class TGUIFormReasItemManager : public TGUIFormAgentManager {
  Q_OBJECT

public:
  explicit TGUIFormReasItemManager(TAgent* AAgent);
  // The window of the reasoning item manager; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);
};
