// The window layer's agent-window factory: the window class an agent is shown in.
#pragma once

#include "vqn_Services.h"

class TGUIAgentWindowFactory : public IAgentWindowFactory {
public:
  // The manager windows for managers, else the generic agent window (TGUIFormAgent); constructed
  // and not yet initialised; nil for nil.
  QObject* CreateAgentWindow(TAgent* AAgent) override;
};
