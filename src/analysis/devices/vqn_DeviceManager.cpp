#include "vqn_DeviceManager.h"

#include <QPointer>

#include "vqn_CorrelDevice.h"
#include "vqn_DeviceAgent.h"
#include "vqn_Records.h"

namespace {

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
  if (Current() == this) Current() = nullptr;
}

TDeviceManager* TDeviceManager::Instance() {
  return Current().data();
}

const TAgentClass* TDeviceManager::DeviceClass(int AClassID) {
  // The classes register themselves when first asked for; the correl device is asked here, the
  // others by their own units.
  TCorrelDevice::StaticAgentClass();
  static const char* const Names[] = {"TPrismDevice", "TSplitterDevice", "TCorrelDevice"};
  if (AClassID < 1 || AClassID > 3) return nullptr;
  const TAgentClass* cls = AgentClasses().Find(QLatin1String(Names[AClassID - 1]));
  return cls && !cls->IsAbstract() && cls->InheritsFrom(TDeviceAgent::StaticAgentClass()) ? cls
                                                                                          : nullptr;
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
  return cls ? cls->CreateAgent(DefinitionArgs(ADefinition)) : nullptr;
}
