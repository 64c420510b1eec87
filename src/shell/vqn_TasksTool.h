// The tasks tool (TTasksTool): the desktop tool that lists the agents of the chosen family
// managers as clickable tasks, one collapsible grid per family.
#pragma once

#include "core/system/vqn_Services.h"
#include "gui/forms/vqn_ToolAgent.h"

#include <memory>

class TAgentList;

class TTasksTool : public TToolAgent, public ITasksTool {
  PEMLA_AGENT_CLASS
public:
  static const QString SlotVisibleTasks;

  explicit TTasksTool(const TAgentCreateArgs& AArgs);
  ~TTasksTool() override;
  static TTasksTool* Instance();

  // The family managers offered, in the container's order.
  TAgentList* AdminManagers() const { return FAdminManagers.get(); }
  // The offered managers checked in "Visible Tasks", in the list's order.
  QList<TAgent*> VisibleManagers() const;
  void SetManagerVisible(TAgent* AManager, bool AVisible);

  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  QObject* CreateGUI() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void InitializeProperties() override;
  void ComposeIdentity() override;
  void DoFinalize() override;
  void Response_AgentAdded(TAgentMessage& AMessage) override;
  void Response_AgentDisconnected(TAgentMessage& AMessage) override;
  void Response_ManagedSetChanged(TAgentMessage& AMessage) override;

private:
  bool IsAdminManagerSender(const TAgentMessage& AMessage) const;

  std::unique_ptr<TAgentList> FAdminManagers;
};
