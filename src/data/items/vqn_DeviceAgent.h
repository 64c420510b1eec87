// The device agent base (TDeviceAgent): agents that compute into their own time data or into data
// items and tell the windows of what they changed.
#pragma once

#include "core/agents/vqn_Agents.h"

class TDeviceAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TDeviceAgent(const TAgentCreateArgs& AArgs);

  // The data item a device works for (its "Master Item"); empty when it has none.
  QString MasterItemID() const;
  // Tells the device's window that its values changed.
  virtual void NotifyValuesChanged();

protected:
  // A message to an agent whose values the device changed: queued while a task runs, else sent.
  void SendToAgent(qint32 AMessageID, TAgent* AAgent);

  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
  void Response_CalculateDevice(TAgentMessage& AMessage) override;

private:
  void Response_BuildDevice(TAgentMessage& AMessage);
  void Response_ProjectSettingsChanged(TAgentMessage& AMessage);
};
