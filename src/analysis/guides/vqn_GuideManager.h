// The guide manager (TGuideManager): makes the guides from the "Guide" table, keeps the main
// guide that the tool manager docks, and keeps the union of the links the guides use.
#pragma once

#include "core/agents/vqn_AdminManager.h"
#include "gui/forms/vqn_ToolAgent.h"

class TGuideTool;
class TGuideToolList;

class TGuideManager : public TAdminManager, public IGuideToolSource {
  PEMLA_AGENT_CLASS
public:
  explicit TGuideManager(const TAgentCreateArgs& AArgs);
  ~TGuideManager() override;

  static TGuideManager* Instance();
  // The main guide of the live guide manager; nil when either is missing.
  static TGuideTool* MainGuide();

  TGuideToolList* Guides() const;
  TGuideTool* GetMainGuide() const;
  TToolAgent* MainGuideTool() const override;
  void ConsolidateLinks();
  void EnforceInference();

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateAgentList() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
  void NotifyBuilt() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void Response_ManagedAgentModified(TAgentMessage& AMessage) override;

private:
  bool FSetUpDone{false};
};
