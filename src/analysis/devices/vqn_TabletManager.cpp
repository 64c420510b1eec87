/*
 * Builds TTabletAgent objects from definition records of the "Tablet" table, and publishes the
 * manager that last composed its identity as the one Instance() returns.
 */
#include "analysis/devices/vqn_TabletManager.h"

#include <QPointer>

#include "analysis/devices/vqn_TabletAgent.h"

namespace {

QPointer<TTabletManager>& TabletManagerCurrent() {
  static QPointer<TTabletManager> current;
  return current;
}

} // namespace

const TAgentClass* TTabletManager::StaticAgentClass() {
  // The static local makes the registration run once, on the first call; later calls return the
  // same class.
  static const TAgentClass* cls = RegisterAgentClass<TTabletManager, TAdminManager>();
  return cls;
}

TTabletManager::TTabletManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TTabletManager::~TTabletManager() {
  // Cleared only if still this one, so destroying an older manager leaves a newer one's entry, and
  // before the base destructors run, earlier than QPointer would clear itself.
  if (TabletManagerCurrent() == this) TabletManagerCurrent() = nullptr;
}

TTabletManager* TTabletManager::Instance() {
  return TabletManagerCurrent().data();
}

void TTabletManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Tablet Manager");
  TabletManagerCurrent() = this;
}

void TTabletManager::InitializeProperties() {
  TAdminManager::InitializeProperties();
  FDefTable = QStringLiteral("Tablet");
  FRootClass = TTabletAgent::StaticAgentClass();
}

TAgent* TTabletManager::CreateAgent(TRecord* ADefinition) {
  return ADefinition ? ::MakeAgent<TTabletAgent>(DefinitionArgs(ADefinition)) : nullptr;
}
