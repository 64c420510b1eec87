/*
 * Manages the macro agents and singles out one of them as the automatic macro. The choice is
 * stored as an ID in the "Auto Macro Agent" slot; FollowAutoMacroSlot turns that ID into a weak
 * pointer when the slot or the agent list changes, and the IsAuto questions and the forwarded link
 * message use the pointer. A second slot, "Macro Messages", is a check list worked out from the
 * message metadata and the classes that accept each message. The live manager is reached through a
 * file-local pointer, set in ComposeIdentity and given up in the destructor.
 */
#include "analysis/macros/vqn_MacroManager.h"

#include "analysis/devices/vqn_PrismDevice.h"
#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/macros/vqn_MacroAgent.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DeviceAgent.h"
#include "data/links/vqn_LinkAgent.h"
#include "data/resources/vqn_ResourceManager.h"

namespace MMS = MacroManagerSlot;

namespace {

// The function-local static is built on first use, so it does not depend on the initialization
// order of other source files.
QPointer<TMacroManager>& MacroManagerCurrent() {
  static QPointer<TMacroManager> current;
  return current;
}

} // namespace

const TAgentClass* TMacroManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TMacroManager, TAdminManager>();
  return cls;
}

TMacroManager::TMacroManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TMacroManager::~TMacroManager() {
  // Only the registered manager clears the pointer. If a newer one has already put itself there in
  // ComposeIdentity, destroying the older one must not unregister it.
  if (MacroManagerCurrent() == this) MacroManagerCurrent() = nullptr;
}

TMacroManager* TMacroManager::Instance() {
  return MacroManagerCurrent().data();
}

QList<const TAgentClass*> TMacroManager::MacroEnabledClasses() {
  // The defaults tool lives in the shell; it is registered before the manager is made.
  const TAgentClass* defaults = AgentClasses().Find(QStringLiteral("TDefaultTool"));
  // Null entries, such as a defaults class that Find did not return, are dropped in the loop, so
  // callers can use each element without a check.
  QList<const TAgentClass*> classes;
  for (const TAgentClass* cls :
       {TAgent::StaticAgentClass(), defaults, TDataItem::StaticAgentClass(),
        TMacroAgent::StaticAgentClass(), TLinkAgent::StaticAgentClass(),
        TEquationLink::StaticAgentClass(), TDeviceAgent::StaticAgentClass(),
        TPrismDevice::StaticAgentClass(), TResourceManager::StaticAgentClass()})
    if (cls) classes << cls;
  return classes;
}

bool TMacroManager::IsMacroEnabledByClasses(qint32 AMessageID) {
  return IsMacroEnabledByClasses(MacroEnabledClasses(), AMessageID);
}

// Calls through each entry unchecked, so AClasses must hold no nulls. The first class that accepts
// the message ends the search; an empty list gives false.
bool TMacroManager::IsMacroEnabledByClasses(const QList<const TAgentClass*>& AClasses,
                                            qint32 AMessageID) {
  for (const TAgentClass* cls : AClasses)
    if (cls->IsMacroEnabledMessage(AMessageID)) return true;
  return false;
}

TMacroAgentList* TMacroManager::GetMacros() const {
  return dynamic_cast<TMacroAgentList*>(FAgents.get());
}

TMacroAgent* TMacroManager::AutoMacroAgent() const {
  return FAutoMacroAgent.data();
}

// Automatic() is asked on each call, so a macro that changes its mode needs no notice to the
// manager.
TMacroAgent* TMacroManager::ActiveAutoMacroAgent() const {
  TMacroAgent* macro = FAutoMacroAgent.data();
  return macro && macro->Automatic() ? macro : nullptr;
}

bool TMacroManager::IsValidMacroMessage(const QString& AMessageID) const {
  const TSlot* slot = SlotByName(MMS::MacroMessages);
  return slot && !AMessageID.isEmpty() && slot->VIDChecked(AMessageID);
}

bool TMacroManager::IsAutoMacroLink(const TAgent* ALink) const {
  const TMacroAgent* macro = ActiveAutoMacroAgent();
  return macro && macro->IsAutoMacroLink(ALink);
}

bool TMacroManager::IsAutoVarItem(const TAgent* AItem) const {
  const TMacroAgent* macro = ActiveAutoMacroAgent();
  return macro && macro->IsAutoVarItem(AItem);
}

bool TMacroManager::IsAutoFixItem(const TAgent* AItem) const {
  const TMacroAgent* macro = ActiveAutoMacroAgent();
  return macro && macro->IsAutoFixItem(AItem);
}

bool TMacroManager::IsAutoTriggerItem(const TAgent* AItem) const {
  const TMacroAgent* macro = ActiveAutoMacroAgent();
  return macro && macro->IsAutoTriggerItem(AItem);
}

bool TMacroManager::IsAutoTriggerLink(const TAgent* ALink) const {
  const TMacroAgent* macro = ActiveAutoMacroAgent();
  return macro && macro->IsAutoTriggerLink(ALink);
}

void TMacroManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Macro Manager");
  MacroManagerCurrent() = this;
}

void TMacroManager::InitializeProperties() {
  TAdminManager::InitializeProperties();
  FDefTable = QStringLiteral("Macro");
  FClassTable = QStringLiteral("MacroClass");
  // CreateAgentList hands this class to the list, so it has to be set before the list is made.
  FRootClass = TMacroAgent::StaticAgentClass();
  FHasMainAgent = true;
  FExecuteMessage = msgRunMacro;
}

void TMacroManager::RegisterTaskEvents() {
  AddManagerTask(msgAutoMacroLinkChanged, &TMacroManager::Response_AutoMacroLinkChanged);
  TAdminManager::RegisterTaskEvents();
}

void TMacroManager::Response_AutoMacroLinkChanged(TAgentMessage& AMessage) {
  // Uses the plain pointer rather than ActiveAutoMacroAgent(), so a macro that is not in automatic
  // mode is told as well. Without a chosen macro the message is dropped.
  if (TMacroAgent* macro = FAutoMacroAgent.data()) FMessenger->Forward(AMessage, macro);
}

void TMacroManager::CreateAgentList() {
  // GetMacros() casts FAgents back to this list type and would return null for any other.
  FAgents = std::make_unique<TMacroAgentList>(false, FRootClass, FDefProxy.Get());
}

TAgent* TMacroManager::CreateAgent(TRecord* ADefinition) {
  return ADefinition ? ::MakeAgent<TMacroAgent>(DefinitionArgs(ADefinition)) : nullptr;
}

void TMacroManager::AddConfigureSlots() {
  TAdminManager::AddConfigureSlots();
  // The select list is given the raw list pointer, so CreateAgentList must have run by now.
  FSlots->AddSlotSelectList(MMS::AutoMacroAgent, QStringLiteral("Automatic Macro"), FAgents.get(),
                            QString(), true);
}

void TMacroManager::AddStatusSlots() {
  TAdminManager::AddStatusSlots();
  QStringList ticked;
  // The classes are looked up once for all the messages.
  const QList<const TAgentClass*> classes = MacroEnabledClasses();
  // Record IDs are text while the classes take numbers: a record with ID "140" is tested as 140,
  // and "140" is ticked if one class accepts it.
  if (const TRecordList* messages = MetadataRecords(QStringLiteral("Message")))
    for (qsizetype i = 0; i < messages->Count(); ++i)
      if (const TRecord* record = messages->Records(i);
          record && IsMacroEnabledByClasses(classes, record->ID().toInt()))
        ticked << record->ID();
  // The ticks are worked out afresh whenever the slots are built, hence not init-savable.
  FSlots
      ->AddSlotCheckList(MMS::MacroMessages, QString(), MetadataRecords(QStringLiteral("Message")),
                         EntriesToValueText(ticked), false)
      ->SetInitSavable(false);
}

void TMacroManager::AgentsChanged() {
  TAdminManager::AgentsChanged();
  // The stored ID may now belong to a new agent object or to none, so it is resolved again.
  FollowAutoMacroSlot();
}

void TMacroManager::FollowAutoMacroSlot() {
  const TSlot* slot = SlotByName(MMS::AutoMacroAgent);
  // A missing or empty slot, or an agent that is not a TMacroAgent, ends in a null pointer, which
  // means no automatic macro.
  TAgent* agent = slot && !slot->Empty() ? FAgents->GetAgentByID(slot->Value()) : nullptr;
  FAutoMacroAgent = dynamic_cast<TMacroAgent*>(agent);
}

void TMacroManager::SlotValueChangedBasic(TSlot* ASlot) {
  TAdminManager::SlotValueChangedBasic(ASlot);
  // Done without the Creating() and Building() test of SlotValueChangedLogic, so the pointer also
  // follows values set while the manager is being built.
  if (ASlot && ASlot->Name() == MMS::AutoMacroAgent) FollowAutoMacroSlot();
}

void TMacroManager::SlotValueChangedLogic(TSlot* ASlot) {
  TAdminManager::SlotValueChangedLogic(ASlot);
  // Only later changes are announced to the scheme tool, not the values set during creation or
  // building.
  if (!ASlot || ASlot->Name() != MMS::AutoMacroAgent || Creating() || Building()) return;
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  if (TAgent* scheme =
          container ? container->FirstAgentOfClass(QStringLiteral("TSchemeTool")) : nullptr)
    QueueTo(msgAutoMacroChanged, scheme);
}

bool TMacroManager::SlotGetEnabled(TSlot* ASlot) {
  if (ASlot && ASlot->Name() == MMS::MacroMessages) {
    const IUserAgent* user = Services().UserAgent;
    // The base class is not asked about this slot: without a user service, or for a user who is no
    // system administrator, it stays disabled.
    return user && user->GetIsSysAdmin();
  }
  return TAdminManager::SlotGetEnabled(ASlot);
}
