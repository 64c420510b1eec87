/*
 * Creates device agents from definition records by mapping the record's class ID to an agent
 * class, and gives access to the current manager. The manager makes itself current in
 * ComposeIdentity() and withdraws in its destructor, so Instance() is null before and after.
 */
#include "analysis/devices/vqn_DeviceManager.h"

#include <QPointer>

#include "analysis/devices/vqn_CorrelDevice.h"
#include "analysis/devices/vqn_PrismDevice.h"
#include "analysis/devices/vqn_SplitterDevice.h"
#include "core/records/vqn_Records.h"
#include "data/items/vqn_DeviceAgent.h"

namespace {

// A QPointer turns null by itself when its object is destroyed, so no dangling manager is handed
// out.
QPointer<TDeviceManager>& Current() {
  static QPointer<TDeviceManager> current;
  return current;
}

} // namespace

const TAgentClass* TDeviceManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TDeviceManager, TAdminManager>();
  return cls;
}

TDeviceManager::TDeviceManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TDeviceManager::~TDeviceManager() {
  // Clears only its own entry: a manager composed later may have taken the place already.
  if (Current() == this) Current() = nullptr;
}

TDeviceManager* TDeviceManager::Instance() {
  return Current().data();
}

const TAgentClass* TDeviceManager::DeviceClass(int AClassID) {
  // Named here, so that the linker keeps the device units of the static library.
  switch (AClassID) {
  case 1:
    return TPrismDevice::StaticAgentClass();
  case 2:
    return TSplitterDevice::StaticAgentClass();
  case 3:
    return TCorrelDevice::StaticAgentClass();
  default:
    return nullptr;
  }
}

void TDeviceManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Device Manager");
  Current() = this;
}

void TDeviceManager::InitializeProperties() {
  TAdminManager::InitializeProperties();
  FDefTable = QStringLiteral("Device");
  FClassTable = QStringLiteral("DeviceClass");
  FRootClass = TDeviceAgent::StaticAgentClass();
}

TAgent* TDeviceManager::CreateAgent(TRecord* ADefinition) {
  if (!ADefinition) return nullptr;
  const TAgentClass* cls = DeviceClass(ADefinition->IntValuesByName(QStringLiteral("ClassID")));
  // An unknown class ID, such as 4, yields no agent. A new device class needs a case in
  // DeviceClass() first.
  return cls ? cls->CreateAgent(DefinitionArgs(ADefinition)) : nullptr;
}
