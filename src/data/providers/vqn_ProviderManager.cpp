/*
 * Creates provider agents from definition records and finds the one that serves a given resource.
 * The base manager is extended step by step: the properties name the tables and the root class,
 * and CreateAgent picks the C++ class from a record's "ClassID". A single file-wide pointer, set
 * when the identity is composed and cleared on destruction, lets other code reach the live manager
 * through Instance.
 */
#include "data/providers/vqn_ProviderManager.h"

#include <QPointer>

#include "core/agents/vqn_Containers.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "data/providers/vqn_BbkProvider.h"
#include "data/providers/vqn_EurostatProvider.h"
#include "data/providers/vqn_IfoProvider.h"
#include "data/providers/vqn_ProviderAgent.h"
#include "data/providers/vqn_ZAVProvider.h"

namespace {

// The QPointer turns null by itself once the manager is destroyed, so Instance does not hand out a
// dangling pointer.
QPointer<TProviderManager>& ProviderManagerCurrent() {
  static QPointer<TProviderManager> current;
  return current;
}

// Takes the arguments by value, so resetting the index changes a copy and the caller's arguments
// stay as they are.
template <class T> TAgent* MakeProvider(TAgentCreateArgs AArgs) {
  AArgs.IntraClassIndex = 0;
  return ::MakeAgent<T>(AArgs);
}

} // namespace

const TAgentClass* TProviderManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TProviderManager, TAdminManager>();
  return cls;
}

TProviderManager::TProviderManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TProviderManager::~TProviderManager() {
  // Clears the pointer only if it still refers to this object; a manager registered later stays
  // current.
  if (ProviderManagerCurrent() == this) ProviderManagerCurrent() = nullptr;
}

TProviderManager* TProviderManager::Instance() {
  return ProviderManagerCurrent().data();
}

void TProviderManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Provider Manager");
  // Registration happens here and not in the constructor, so Instance does not return this manager
  // before its identity is composed.
  ProviderManagerCurrent() = this;
}

void TProviderManager::InitializeProperties() {
  TAdminManager::InitializeProperties();
  FDefTable = QStringLiteral("Provider");
  FClassTable = QStringLiteral("ProviderClass");
  FRootClass = TProviderAgent::StaticAgentClass();
}

void TProviderManager::BuildExchangeTables() {
  TAdminManager::BuildExchangeTables();
  // Adds to the base's list and skips names already in it, so no table is listed twice.
  for (const char* table : {"Source", "SeriesCode", "SeriesTag"})
    if (!FExchangeTableNames.contains(QLatin1String(table)))
      FExchangeTableNames << QLatin1String(table);
}

TAgent* TProviderManager::CreateAgent(TRecord* ADefinition) {
  if (!ADefinition) return nullptr;
  const TAgentCreateArgs args = DefinitionArgs(ADefinition);
  // The case numbers are matched against stored records, so renumbering them would turn existing
  // definitions into other classes. An ID outside 1 to 5 yields no agent.
  switch (ADefinition->IntValuesByName(QStringLiteral("ClassID"))) {
  case 1:
    return MakeProvider<TProviderAgent>(args);
  case 2:
    return MakeProvider<TEurostatProvider>(args);
  case 3:
    return MakeProvider<TBbkProvider>(args);
  case 4:
    return MakeProvider<TIfoProvider>(args);
  case 5:
    return MakeProvider<TZAVProvider>(args);
  default:
    return nullptr;
  }
}

TProviderAgent* TProviderManager::GetProviderByResourceID(const QString& AResourceID) const {
  if (AResourceID.isEmpty() || !FAgents) return nullptr;
  for (TAgent* agent : FAgents->AgentsInOrder()) {
    auto* provider = dynamic_cast<TProviderAgent*>(agent);
    // An agent that is no provider, or one without the slot, is passed over.
    const TSlot* resource =
        provider ? provider->Slots()->GetSlotByName(QStringLiteral("Resource")) : nullptr;
    if (resource && resource->Value() == AResourceID) return provider;
  }
  return nullptr;
}
