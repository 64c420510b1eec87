/*
 * Gives reasoning items and their manager their windows: each MakeWindow checks the agent's type
 * by dynamic_cast, answers null if it does not fit, and otherwise has MakeGUIForm build the form,
 * whose constructor sets its object name.
 */
#include "analysis/guides/vqn_GUIFormReasItem.h"

#include "analysis/guides/vqn_ReasItem.h"

TGUIFormReasItem::TGUIFormReasItem(TAgent* AAgent) : TGUIFormItemAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormReasItem"));
}

QObject* TGUIFormReasItem::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TReasItem*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormReasItem>(AAgent);
}

TGUIFormReasItemManager::TGUIFormReasItemManager(TAgent* AAgent) : TGUIFormAgentManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormReasItemManager"));
}

QObject* TGUIFormReasItemManager::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TReasItemManager*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormReasItemManager>(AAgent);
}
