// The admin manager (TAdminManager): the manager of a family the user administers and runs from
// the main window, with visible, active and main agents and the manage menu.
#pragma once

#include "core/agents/vqn_AgentManager.h"

class TGUIComponentList;

// A family sets CanActivateAgents and HasMainAgent in InitializeProperties, after the admin
// manager's. The manager compiles all its agents at the end of its construction.
class TAdminManager : public TAgentManager {
  PEMLA_AGENT_CLASS
public:
  explicit TAdminManager(const TAgentCreateArgs& AArgs);
  ~TAdminManager() override;

  bool IsAdminManager() const override { return true; }
  bool CanActivateAgents() const override { return FCanActivateAgents; }
  bool HasMainAgent() const { return FHasMainAgent; }
  // The actions that run the main agent; nil for a family without main agent.
  TGUIComponentList* GUIComponentsExecuteMain() const { return FGUIComponentsExecuteMain.get(); }
  TGUIComponentList* GUIComponentList(const QString& AName) const override;
  // The agent chosen in "Main Agent"; nil without main agent or when it names no managed agent.
  TAgent* MainAgent() const { return GetMainAgent(); }
  TAgent* GetMainAgent() const;
  // The managed agents checked in a check list of the manager ("Visible Agents", "Active Agents").
  QList<TAgent*> CheckedAgents(const QString& ASlotName) const;

  void AgentsChanged() override;
  void CompileNewAgents(IRecordStore* AProxy) override;
  void RefreshAfterDownload(IRecordStore* AProxy) override;
  void AdoptAgent(TAgent* AAgent) override;
  bool IsValidAgentName(const QString& AName) override;
  bool IsVisibleAgent(TAgent* AAgent) override;
  QString SlotValueToText(TSlot* ASlot) override;

protected:
  void InitializeProperties() override;
  void CreateObjects() override;
  void RegisterTaskEvents() override;
  void NotifyBuilt() override;
  void ApplyAllSlots() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void DoFinalize() override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;
  void AddConfigureSlots() override;
  void AgentRemoved(TAgentList* ASender, TAgent* AAgent) override;
  void BuildManageMenus() override;

  void Response_SetMainAgent(TAgentMessage& AMessage);
  void Response_ExecuteMainAgent(TAgentMessage& AMessage);
  void Response_ManagedActiveChanged(TAgentMessage& AMessage);
  void Response_ManagedVisibleChanged(TAgentMessage& AMessage);
  virtual void Response_ManagedAgentModified(TAgentMessage& AMessage);

  std::unique_ptr<TGUIComponentList> FGUIComponentsExecuteMain;
  bool FCanActivateAgents{false};
  bool FHasMainAgent{false};

private:
  void UpdateExecuteMainActions();
  void FollowManagedFlag(TAgentMessage& AMessage, const QString& ASlotName, bool AChecked);

  bool FCompiledOnCreation{false};
  // Set while a download's new agents are listed as visible; the refresh after it makes the menus.
  bool FListingDownloaded{false};
};
