// The project group manager: one project group agent per record of the "ProjectGroup" table.
#pragma once

#include "core/agents/vqn_AdminManager.h"

class TProjectGroupAgent;
class TProjectGroupAgentList;

class TProjectGroupManager : public TAdminManager {
  PEMLA_AGENT_CLASS
public:
  explicit TProjectGroupManager(const TAgentCreateArgs& AArgs);
  ~TProjectGroupManager() override;

  // The live project group manager; nil when there is none.
  static TProjectGroupManager* Instance();

  TProjectGroupAgentList* GroupAgents() const;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateAgentList() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
};
