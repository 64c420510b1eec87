/*
 * Ties a device agent to its messages: a build request, or a changed item list, rebuilds the
 * agent's time data, a calculate request recomputes its active package, and new project settings
 * just make the window show its values again.
 */
#include "data/items/vqn_DeviceAgent.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "data/items/vqn_DataItemManager.h"

const TAgentClass* TDeviceAgent::StaticAgentClass() {
  // The static is initialised on the first call, so the class is registered once; the lambda
  // accepts msgCalculateDevice alone.
  static const TAgentClass* cls = RegisterAgentClass<TDeviceAgent, TAgent>(
      [](qint32 AMessageID) { return AMessageID == msgCalculateDevice; });
  return cls;
}

TDeviceAgent::TDeviceAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

QString TDeviceAgent::MasterItemID() const {
  const TSlot* master = SlotByName(QStringLiteral("Master Item"));
  return master ? master->Value() : QString();
}

void TDeviceAgent::NotifyValuesChanged() {
  MessageToGUI(msgTimeDataValuesChanged);
}

void TDeviceAgent::SendToAgent(qint32 AMessageID, TAgent* AAgent) {
  if (!AAgent) return;
  if (FTask && FTask->Active())
    FTask->MessagesToAgents()->AddAddressedMessage(AMessageID, TContact(AAgent));
  else
    FMessenger->Send(AMessageID, AAgent);
}

void TDeviceAgent::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  AddTask(msgBuildDevice, static_cast<THandler>(&TDeviceAgent::Response_BuildDevice));
  AddTask(msgProjectSettingsChanged,
          static_cast<THandler>(&TDeviceAgent::Response_ProjectSettingsChanged));
  TAgent::RegisterTaskEvents();
}

void TDeviceAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  ReapplyModifiedSlots();
}

void TDeviceAgent::Response_BuildDevice(TAgentMessage&) {
  // The network is refreshed even when the agent has no time data; just the build is skipped then.
  RefreshNetwork();
  if (IAgentTimeData* data = TimeData()) data->Build();
}

void TDeviceAgent::Response_ProjectSettingsChanged(TAgentMessage&) {
  NotifyValuesChanged();
}

void TDeviceAgent::Response_AgentListChanged(TAgentMessage& AMessage) {
  TAgent::Response_AgentListChanged(AMessage);
  const TDataItemManager* items = TDataItemManager::Instance();
  // A list change from a sender other than the data item manager ends with the base handler.
  if (items && AMessage.Sender.data() == items)
    if (IAgentTimeData* data = TimeData()) data->Build();
}

void TDeviceAgent::Response_CalculateDevice(TAgentMessage&) {
  // The calculation needs the concrete TTimeData; with another kind, or none, the message has no
  // effect.
  if (auto* data = dynamic_cast<TTimeData*>(TimeData())) data->CalcActivePackage();
}
