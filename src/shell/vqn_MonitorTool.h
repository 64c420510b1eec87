// The monitor tool (TMonitorTool): the desktop tool that lists the info center's notifications.
#pragma once

#include "gui/forms/vqn_ToolAgent.h"

class TInfo;

class TMonitorTool : public TToolAgent {
  PEMLA_AGENT_CLASS
public:
  // Listens to the info center from here on.
  explicit TMonitorTool(const TAgentCreateArgs& AArgs);
  ~TMonitorTool() override;

  // The info center's events, passed to the window.
  void InfoAdded(TInfo* AInfo);
  void InfosCleared(QObject* ASender, int AInfoType);

protected:
  QObject* CreateGUI() override;
  void ComposeIdentity() override;
  void InitializeProperties() override;
};
