// The window layer's agent-window factory: the generic agent window for every agent.
#pragma once

#include "vqn_Services.h"

class TGUIAgentWindowFactory : public IAgentWindowFactory {
public:
  // A generic agent window (TGUIFormAgent), constructed and not yet initialised; nil for nil.
  QObject* CreateAgentWindow(TAgent* AAgent) override;
};
