// The window layer's agent-window factory: the window class an agent is shown in.
#pragma once

#include "core/system/vqn_Services.h"

#include <functional>
#include <vector>

class TGUIAgentWindowFactory : public IAgentWindowFactory {
public:
  // Makes the window of one kind of agent; nil when the agent is not of its kind.
  using TWindowMaker = std::function<QObject*(TAgent* AAgent)>;

  // Window classes of the libraries above this one; the newest maker is tried first, before
  // the built-in ones.
  void RegisterWindow(TWindowMaker AMaker);

  // A registered window, else the manager windows for managers, else the generic agent window
  // (TGUIFormAgent); constructed and not yet initialised; nil for nil.
  QObject* CreateAgentWindow(TAgent* AAgent) override;

private:
  std::vector<TWindowMaker> FMakers;
};
