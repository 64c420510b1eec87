/*
 * Shows an agent of whatever class in a new TGUIFormAgent.
 */
#include "vqn_GUIAgentWindowFactory.h"

#include "vqn_GUIFormAgent.h"

QObject* TGUIAgentWindowFactory::CreateAgentWindow(TAgent* AAgent) {
  if (!AAgent) return nullptr;
  return MakeGUIForm<TGUIFormAgent>(AAgent);
}
