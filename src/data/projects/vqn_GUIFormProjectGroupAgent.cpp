/*
 * Supplies the window of a project group: the general agent window under its own object name, made
 * for no other class of agent.
 */
#include "data/projects/vqn_GUIFormProjectGroupAgent.h"

#include "data/projects/vqn_ProjectGroupAgent.h"

TGUIFormProjectGroupAgent::TGUIFormProjectGroupAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormProjectGroupAgent"));
}

QObject* TGUIFormProjectGroupAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TProjectGroupAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormProjectGroupAgent>(AAgent);
}
