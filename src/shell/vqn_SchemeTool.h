// The scheme tool (TSchemeTool): the desktop tool that shows how the data items are computed from
// one another, link by link.
#pragma once

#include "gui/forms/vqn_ToolAgent.h"

class TSchemeTool : public TToolAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TSchemeTool(const TAgentCreateArgs& AArgs);
  ~TSchemeTool() override;
  static TSchemeTool* Instance();

  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  QObject* CreateGUI() override;
  void InitializeProperties() override;
  void ComposeIdentity() override;
  void Response_AgentDisconnected(TAgentMessage& AMessage) override;
};
