/*
 * Picks the window for an agent by asking the registered makers from newest to oldest and then
 * testing the agent's own class.
 */
#include "gui/forms/vqn_GUIAgentWindowFactory.h"

#include "core/agents/vqn_AdminManager.h"
#include "gui/forms/vqn_GUIFormAdminManager.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/forms/vqn_GUIFormAgentManager.h"

void TGUIAgentWindowFactory::RegisterWindow(TWindowMaker AMaker) {
  // An empty maker is dropped here: calling it in CreateAgentWindow would throw
  // std::bad_function_call.
  if (AMaker) FMakers.push_back(std::move(AMaker));
}

QObject* TGUIAgentWindowFactory::CreateAgentWindow(TAgent* AAgent) {
  if (!AAgent) return nullptr;
  for (auto maker = FMakers.rbegin(); maker != FMakers.rend(); ++maker)
    if (QObject* window = (*maker)(AAgent)) return window;
  // The most derived window class first.
  if (dynamic_cast<TAdminManager*>(AAgent)) return MakeGUIForm<TGUIFormAdminManager>(AAgent);
  if (dynamic_cast<TAgentManager*>(AAgent)) return MakeGUIForm<TGUIFormAgentManager>(AAgent);
  return MakeGUIForm<TGUIFormAgent>(AAgent);
}
