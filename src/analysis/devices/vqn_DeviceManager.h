// The device manager (TDeviceManager): one device per record of the "Device" table, of the class
// its "ClassID" names (1 prism, 2 splitter, 3 correl).
#pragma once

#include "core/agents/vqn_AdminManager.h"

class TDeviceManager : public TAdminManager {
  PEMLA_AGENT_CLASS
public:
  explicit TDeviceManager(const TAgentCreateArgs& AArgs);
  ~TDeviceManager() override;

  // The live device manager; nil when there is none.
  static TDeviceManager* Instance();
  // The device class a record's class ID names; nil for any other ID.
  static const TAgentClass* DeviceClass(int AClassID);

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
};
