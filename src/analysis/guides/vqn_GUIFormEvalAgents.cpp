/*
 * Gives data evaluators and the evaluation manager their windows: each MakeWindow tests the
 * agent's type with a dynamic_cast and answers null for a mismatch, otherwise MakeGUIForm builds
 * the form, whose constructor sets its object name.
 */
#include "analysis/guides/vqn_GUIFormEvalAgents.h"

#include "analysis/guides/vqn_EvalAgents.h"

TGUIFormDataEval::TGUIFormDataEval(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormDataEval"));
}

QObject* TGUIFormDataEval::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TDataEval*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormDataEval>(AAgent);
}

TGUIFormEvalManager::TGUIFormEvalManager(TAgent* AAgent) : TGUIFormAgentManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormEvalManager"));
}

QObject* TGUIFormEvalManager::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TEvalManager*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormEvalManager>(AAgent);
}
