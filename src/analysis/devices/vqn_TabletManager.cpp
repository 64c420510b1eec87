#include "analysis/devices/vqn_TabletManager.h"

#include <QPointer>

#include "analysis/devices/vqn_TabletAgent.h"

namespace {

QPointer<TTabletManager>& Current() {
  static QPointer<TTabletManager> current;
  return current;
}

} // namespace

const TAgentClass* TTabletManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TTabletManager, TAdminManager>();
  return cls;
}

TTabletManager::TTabletManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TTabletManager::~TTabletManager() {
  if (Current() == this) Current() = nullptr;
}

TTabletManager* TTabletManager::Instance() {
  return Current().data();
}

void TTabletManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Tablet Manager");
  Current() = this;
}

void TTabletManager::InitializeProperties() {
  TAdminManager::InitializeProperties();
  FDefTable = QStringLiteral("Tablet");
  FRootClass = TTabletAgent::StaticAgentClass();
}

TAgent* TTabletManager::CreateAgent(TRecord* ADefinition) {
  return ADefinition ? ::MakeAgent<TTabletAgent>(DefinitionArgs(ADefinition)) : nullptr;
}
