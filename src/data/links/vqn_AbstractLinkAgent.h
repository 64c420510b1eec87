// The common root of links (TAbstractLinkAgent): an agent that joins items.
#pragma once

#include "core/agents/vqn_Agents.h"

class TAbstractLinkAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TAbstractLinkAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
};
