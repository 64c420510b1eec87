/*
 * Manages the project groups and gives the program one current instance of their manager. The
 * instance is registered when its identity is composed and withdrawn when it is destroyed.
 * InitializeProperties sets the table and root class, which must be done before CreateAgentList
 * uses the class.
 */
#include "data/projects/vqn_ProjectGroupManager.h"

#include <QPointer>

#include "data/projects/vqn_ProjectGroupAgent.h"

namespace {

QPointer<TProjectGroupManager>& ProjectGroupManagerCurrent() {
  static QPointer<TProjectGroupManager> current;
  return current;
}

} // namespace

const TAgentClass* TProjectGroupManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TProjectGroupManager, TAdminManager>();
  return cls;
}

TProjectGroupManager::TProjectGroupManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TProjectGroupManager::~TProjectGroupManager() {
  // Only the registered manager clears the entry, so destroying an older one leaves its successor
  // in place.
  if (ProjectGroupManagerCurrent() == this) ProjectGroupManagerCurrent() = nullptr;
}

TProjectGroupManager* TProjectGroupManager::Instance() {
  return ProjectGroupManagerCurrent().data();
}

TProjectGroupAgentList* TProjectGroupManager::GroupAgents() const {
  // The unchecked cast relies on CreateAgentList, which makes exactly this list type; before that
  // the result is null.
  return static_cast<TProjectGroupAgentList*>(FAgents.get());
}

void TProjectGroupManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Project Group Manager");
  FCategoryCaption = QStringLiteral("Project Group");
  ProjectGroupManagerCurrent() = this;
}

void TProjectGroupManager::InitializeProperties() {
  TAdminManager::InitializeProperties();
  FDefTable = QStringLiteral("ProjectGroup");
  FRootClass = TProjectGroupAgent::StaticAgentClass();
}

void TProjectGroupManager::CreateAgentList() {
  FAgents = std::make_unique<TProjectGroupAgentList>(FRootClass, FDefProxy.Get());
}

TAgent* TProjectGroupManager::CreateAgent(TRecord* ADefinition) {
  return ::MakeAgent<TProjectGroupAgent>(DefinitionArgs(ADefinition));
}
