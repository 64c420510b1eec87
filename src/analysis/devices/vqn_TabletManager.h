// The tablet manager (TTabletManager): one tablet per record of the "Tablet" table.
#pragma once

#include "core/agents/vqn_AdminManager.h"

class TTabletManager : public TAdminManager {
  PEMLA_AGENT_CLASS
public:
  explicit TTabletManager(const TAgentCreateArgs& AArgs);
  ~TTabletManager() override;

  // The live tablet manager; nil when there is none.
  static TTabletManager* Instance();

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
};
