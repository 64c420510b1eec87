/*
 * Manages the guides as agents, creates them by class and keeps one of them as the main guide. The
 * manager announces itself as the current instance while composing its identity, so the static
 * accessors answer null before that. After the first build it merges the links of its guides into
 * one slot and queues inference for the main guide; later changes of a guide or of the main agent
 * repeat the part they affect.
 */
#include "analysis/guides/vqn_GuideManager.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "analysis/guides/vqn_GuideTool.h"
#include "analysis/guides/vqn_MCMGuide.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"

namespace {

// A weak pointer, so it turns null by itself when the manager is destroyed.
QPointer<TGuideManager>& CurrentGuideManager() {
  static QPointer<TGuideManager> current;
  return current;
}

const QString SlotMainAgent = QStringLiteral("Main Agent");

} // namespace

const TAgentClass* TGuideManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TGuideManager, TAdminManager>();
  return cls;
}

TGuideManager::TGuideManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TGuideManager::~TGuideManager() {
  // Clears the entry only if it still names this manager; one that registered later stays current.
  if (CurrentGuideManager() == this) CurrentGuideManager() = nullptr;
}

TGuideManager* TGuideManager::Instance() {
  return CurrentGuideManager().data();
}

TGuideTool* TGuideManager::MainGuide() {
  const TGuideManager* manager = Instance();
  return manager ? manager->GetMainGuide() : nullptr;
}

TGuideToolList* TGuideManager::Guides() const {
  return dynamic_cast<TGuideToolList*>(FAgents.get());
}

TGuideTool* TGuideManager::GetMainGuide() const {
  return dynamic_cast<TGuideTool*>(GetMainAgent());
}

TToolAgent* TGuideManager::MainGuideTool() const {
  return GetMainGuide();
}

void TGuideManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Guide Manager");
  FCategoryCaption = QStringLiteral("Guide");
  CurrentGuideManager() = this;
}

void TGuideManager::InitializeProperties() {
  TAdminManager::InitializeProperties();
  FDefTable = QStringLiteral("Guide");
  FClassTable = QStringLiteral("GuideClass");
  FRootClass = TGuideTool::StaticAgentClass();
  const IStoreDirectory* stores = Services().Stores;
  IRecordStore* links = stores ? stores->LocalStore(QStringLiteral("ReasLink")) : nullptr;
  // The local store is preferred, and the proxy is asked only if there is none. Without a store
  // directory the reference is made from null.
  if (!links && stores) links = stores->GetProxyAllByTable(QStringLiteral("ReasLink"));
  FConsolProxy = TStoreRef(links);
  FHasMainAgent = true;
}

void TGuideManager::CreateAgentList() {
  FAgents = std::make_unique<TGuideToolList>(false, FRootClass, FDefProxy.Get());
}

// The definition's ClassID picks the type: 1 makes a TMCMGuide, 2 a TCFDGuide. Any other value,
// like a missing definition, gives null.
TAgent* TGuideManager::CreateAgent(TRecord* ADefinition) {
  if (!ADefinition) return nullptr;
  switch (ADefinition->IntValuesByName(QStringLiteral("ClassID"))) {
  case 1:
    return ::MakeAgent<TMCMGuide>(DefinitionArgs(ADefinition));
  case 2:
    return ::MakeAgent<TCFDGuide>(DefinitionArgs(ADefinition));
  default:
    return nullptr;
  }
}

void TGuideManager::NotifyBuilt() {
  TAdminManager::NotifyBuilt();
  // The set up runs once, at the first notice that comes during creation. FSetUpDone is set before
  // the work, so a nested notice does not start it again.
  if (!Creating() || FSetUpDone) return;
  FSetUpDone = true;
  ConsolidateLinks();
  EnforceInference();
}

// Collects each link ID once, in the order first met: guides with the links A, B and B, C give A,
// B, C.
void TGuideManager::ConsolidateLinks() {
  QStringList links;
  for (TAgent* agent : FAgents->AgentsInOrder())
    if (const TSlot* slot = agent->Slots()->GetSlotByName(GuideSlot::Links))
      for (const QString& id : ValueTextToEntries(slot->Value()))
        if (!links.contains(id)) links << id;
  if (TSlot* slot = SlotByName(QStringLiteral("Consolidated Definitions")))
    slot->SetValue(EntriesToValueText(links));
}

// Tells the first visible about window, if there is one, and then queues the request for the main
// guide. Without a main guide nothing is queued.
void TGuideManager::EnforceInference() {
  // The about window stands as the splash screen only during the start.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->inherits("TGUIFormInfo") && window->isVisible()) {
      FMessenger->Send(msgStatusText, window, 0, 0, nullptr,
                       QStringLiteral("Enforcing inference mode ..."));
      break;
    }
  if (TGuideTool* guide = GetMainGuide()) QueueTo(msgEnforceInference, guide);
}

void TGuideManager::SlotValueChangedLogic(TSlot* ASlot) {
  TAdminManager::SlotValueChangedLogic(ASlot);
  // During creation a new main agent is ignored here, because NotifyBuilt enforces inference once
  // the guides are built.
  if (!ASlot || ASlot->Name() != SlotMainAgent || Creating()) return;
  EnforceInference();
  QueueTo(msgGuideChanged, TToolAgent::ToolManagerObject());
}

// A modified guide may have other links, so the merged list is computed afresh.
void TGuideManager::Response_ManagedAgentModified(TAgentMessage& AMessage) {
  TAdminManager::Response_ManagedAgentModified(AMessage);
  ConsolidateLinks();
}
