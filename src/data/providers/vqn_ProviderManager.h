// The provider manager: one provider agent per record of the "Provider" table, of the class its
// "ClassID" names, and the look-up of the provider that fills a resource.
#pragma once

#include "core/agents/vqn_AdminManager.h"

#include <QString>

class TProviderAgent;

class TProviderManager : public TAdminManager {
  PEMLA_AGENT_CLASS
public:
  explicit TProviderManager(const TAgentCreateArgs& AArgs);
  ~TProviderManager() override;

  // The live provider manager; nil when there is none.
  static TProviderManager* Instance();

  // The first provider, in list order, whose "Resource" names the resource; nil for an empty ID
  // or when none does.
  TProviderAgent* GetProviderByResourceID(const QString& AResourceID) const;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void BuildExchangeTables() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
};
