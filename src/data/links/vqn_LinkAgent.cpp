/*
 * Keeps a link's items and models in step with its slots and with the agents around it.
 * SlotValueChangedBasic caches the IDs in "Target" and "Origins"; IsNetworkCandidate then decides
 * by these IDs which agents enter the role lists, and SlotValueChangedLogic refreshes the lists
 * after an edit. Whether the link can run depends on the cached IDs, on the agents actually listed
 * and on the active origin, so a change to one of these is reported to the data-link manager. The
 * manager's class, read in InitializeProperties, settles whether the link is a data link, and the
 * item table, item class and model lists follow from it.
 */
#include "data/links/vqn_LinkAgent.h"

#include <algorithm>
#include <atomic>

#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkManager.h"

namespace {

const QString SlotTarget = QStringLiteral("Target");
const QString SlotOrigins = QStringLiteral("Origins");
const QString SlotActiveOrigin = QStringLiteral("Active Origin");

// A plain tally shared by all links; relaxed order is enough because no other data is published
// through it.
std::atomic<quint64> GWorkabilityChecks{0};

} // namespace

// ---- TLinkAgentList ----

TLinkAgent* TLinkAgentList::GetLinkAgent(qsizetype AIndex) const {
  return dynamic_cast<TLinkAgent*>(GetAgent(AIndex));
}

TLinkAgent* TLinkAgentList::GetLinkAgentByID(const QString& AID) const {
  return dynamic_cast<TLinkAgent*>(GetAgentByID(AID));
}

// ---- TLinkAgent ----

const TAgentClass* TLinkAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TLinkAgent, TAbstractLinkAgent>();
  return cls;
}

TLinkAgent::TLinkAgent(const TAgentCreateArgs& AArgs) : TAbstractLinkAgent(AArgs) {}

TLinkAgent::~TLinkAgent() {
  // Once a base destructor runs, this override can no longer be reached, so the lists are released
  // here. Resetting an empty unique_ptr does nothing, so a repeated call does not hurt these four
  // lists.
  TLinkAgent::FreeNetworkLists();
}

void TLinkAgent::InitializeProperties() {
  TAbstractLinkAgent::InitializeProperties();
  // Must be known before the item table, the item class or the network lists are asked for. With a
  // manager of neither class both flags stay false, and the link then uses the reasoning table and
  // icon 14.
  FIsDataLink = dynamic_cast<const TDataLinkManager*>(FManager.data()) != nullptr;
  FIsReasLink = dynamic_cast<const TReasLinkManager*>(FManager.data()) != nullptr;
  FIconIndex = FIsDataLink ? 8 : 14;
  FAutomaticNaming = true;
}

QString TLinkAgent::ItemTable() const {
  return FIsDataLink ? QStringLiteral("DataItem") : QStringLiteral("ReasItem");
}

const TAgentClass* TLinkAgent::ItemClass() const {
  // The class decides which agents IsOrigin and IsTarget accept, and which ones the role lists are
  // made for.
  if (FIsDataLink) return TDataItem::StaticAgentClass();
  // Reasoning items live in a library above this one; until it registers them, any item counts.
  const TAgentClass* reasoning = AgentClasses().Find(QStringLiteral("TReasItem"));
  return reasoning ? reasoning : TItemAgent::StaticAgentClass();
}

TAgent* TLinkAgent::ItemManager() const {
  if (FIsDataLink) return TDataItemManager::Instance();
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  if (!container) return nullptr;
  // There is no fixed instance to ask for reasoning items, so the manager is recognised by the
  // definition table it serves.
  for (TAgent* agent : container->Managers().AgentsInOrder())
    if (const auto* manager = dynamic_cast<const TAgentManager*>(agent);
        manager && manager->DefTable() == ItemTable())
      return agent;
  return nullptr;
}

void TLinkAgent::CreateNetworkLists() {
  TAbstractLinkAgent::CreateNetworkLists();
  IRecordStore* items = Services().Stores ? Services().Stores->LocalStore(ItemTable()) : nullptr;
  FOrigins = std::make_unique<TUniformAgentList>(false, ItemClass(), items);
  FTargets = std::make_unique<TUniformAgentList>(false, ItemClass(), items);
  // The network collections get bare pointers; the unique_ptr members remain the owners.
  FNetworkLogicLists->AddAgentList(FOrigins.get());
  FNetworkLogicLists->AddAgentList(FTargets.get());
  // Reasoning links leave both model lists nil, so code that uses them tests FIsDataLink or the
  // pointer first.
  if (!FIsDataLink) return;
  FActiveModels = std::make_unique<TAgentList>(false);
  FInactiveModels = std::make_unique<TAgentList>(false);
  FNetworkAdminLists->AddAgentList(FActiveModels.get());
  FNetworkAdminLists->AddAgentList(FInactiveModels.get());
}

void TLinkAgent::FreeNetworkLists() {
  FOrigins.reset();
  FTargets.reset();
  FActiveModels.reset();
  FInactiveModels.reset();
  TAbstractLinkAgent::FreeNetworkLists();
}

void TLinkAgent::CreateSlots() {
  TAbstractLinkAgent::CreateSlots();
  // Link managers are no admin managers: the definition slots come here.
  if (!SlotByName(QStringLiteral("Header Passport"))) CreateDefinitionSlots();
  TRecordList* items = MetadataRecords(ItemTable());
  FSlots->AddSlotHeader(QStringLiteral("Header References"), QStringLiteral("References"));
  FSlots->AddSlotSelectList(SlotTarget, SlotTarget, items, QString(), true);
  FSlots->AddSlotCheckList(SlotOrigins, SlotOrigins, items, QString(), true);
  FSlots->AddSlotSelectList(SlotActiveOrigin, SlotActiveOrigin, items, QString(), true);
}

void TLinkAgent::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  // The casts turn members of TLinkAgent into members of TAgent, which is valid as long as they
  // are called on a TLinkAgent, as they are when the link registers them for itself.
  AddTask(msgAggregate, static_cast<THandler>(&TLinkAgent::Response_Aggregate));
  AddTask(msgDisaggregate, static_cast<THandler>(&TLinkAgent::Response_Disaggregate));
  AddTask(msgSetActiveOrigin, static_cast<THandler>(&TLinkAgent::Response_SetActiveOrigin));
  AddTask(msgModelActiveChanged, static_cast<THandler>(&TLinkAgent::Response_ModelChanged));
  AddTask(msgModelLinksChanged, static_cast<THandler>(&TLinkAgent::Response_ModelChanged));
  TAbstractLinkAgent::RegisterTaskEvents();
}

void TLinkAgent::ApplyAllSlots() {
  TAbstractLinkAgent::ApplyAllSlots();
  // The derived classes' hooks run after the base has applied the slots, so what they set from the
  // definition comes last.
  DeriveOrigins();
  DeriveTarget();
}

void TLinkAgent::UpdateSystemName() {
  if (!FDefinition) return;
  TSlot* slot = SlotByName(QStringLiteral("SYSTEM Name"));
  if (!slot) return;
  // During creation the name is set with the slot's logic off. A caption "X" gives "lnk_X", or
  // "rlnk_X" for a reasoning link.
  if (FCreating) slot->LogicOff();
  slot->SetValue((FIsReasLink ? QStringLiteral("rlnk_") : QStringLiteral("lnk_")) +
                 FDefinition->Caption());
  slot->LogicOn();
}

// ---- roles ----

TAgent* TLinkAgent::GetTarget() const {
  return FTargets && FTargets->Count() > 0 ? FTargets->GetAgent(0) : nullptr;
}

QString TLinkAgent::GetActiveOriginID() const {
  const TSlot* active = SlotByName(SlotActiveOrigin);
  return active ? active->Value() : QString();
}

TAgent* TLinkAgent::GetActiveOrigin() const {
  const QString id = GetActiveOriginID();
  if (!FOrigins || id.isEmpty()) return nullptr;
  // Only origins present as agents are searched, so an active origin ID whose agent is missing
  // gives nil.
  for (TAgent* agent : FOrigins->AgentsInOrder())
    if (agent && agent->ID() == id) return agent;
  return nullptr;
}

bool TLinkAgent::HasAllOrigins() const {
  // Comparing counts is enough because IsNetworkCandidate admits only agents whose ID is listed.
  // Three IDs with two agents give false; no IDs and no agents give true, which is why IsWorkable
  // tests for empty origins first.
  return FOrigins && FOrigins->Count() == FOriginIDCount;
}

bool TLinkAgent::IsOriginID(const QString& AItemID) const {
  return !AItemID.isEmpty() && FOriginIDList.contains(AItemID);
}

bool TLinkAgent::IsOrigin(const TAgent* AItem) const {
  return AItem && AItem->AgentClass() && AItem->AgentClass()->InheritsFrom(ItemClass()) &&
         IsOriginID(AItem->ID());
}

bool TLinkAgent::IsTarget(const TAgent* AItem) const {
  // Without the test for an empty target ID, an item with no ID would match a link with no target.
  return AItem && AItem->AgentClass() && AItem->AgentClass()->InheritsFrom(ItemClass()) &&
         !FTargetID.isEmpty() && AItem->ID() == FTargetID;
}

QList<TAgent*> TLinkAgent::OriginItems() const {
  return FOrigins ? FOrigins->AgentsInOrder() : QList<TAgent*>();
}

QList<TAgent*> TLinkAgent::TargetItems() const {
  return FTargets ? FTargets->AgentsInOrder() : QList<TAgent*>();
}

QString TLinkAgent::ItemCaption(const QString& AID) const {
  const TRecordList* items = MetadataRecords(ItemTable());
  const TRecord* record = items && !AID.isEmpty() ? items->GetByID(AID) : nullptr;
  return record ? record->Caption() : AID;
}

quint64 TLinkAgent::WorkabilityChecks() {
  return GWorkabilityChecks.load(std::memory_order_relaxed);
}

bool TLinkAgent::IsWorkable(const QString& AActiveOriginID, bool ANotify) {
  // Counted before the tests, so failed checks count as well.
  GWorkabilityChecks.fetch_add(1, std::memory_order_relaxed);
  QString trouble;
  // The first trouble found ends the chain. An empty FTargets means either that no target was
  // chosen or that the chosen one has no agent here, and the two are told apart by FTargetID. An
  // empty active origin is accepted; one that is given must be among the origins.
  if (!FTargets || FTargets->Count() == 0)
    trouble = FTargetID.isEmpty()
                  ? QStringLiteral("No defined target item.")
                  : QStringLiteral("Missing target item: ") + ItemCaption(FTargetID);
  else if (FOriginIDs.isEmpty())
    trouble = QStringLiteral("No defined origin item(s).");
  else if (!HasAllOrigins())
    trouble = QStringLiteral("Missing/invalid origin item(s).");
  else if (!AActiveOriginID.isEmpty() && !IsOriginID(AActiveOriginID))
    trouble = QStringLiteral("Invalid active origin item: ") + ItemCaption(AActiveOriginID);
  if (trouble.isEmpty()) return true;
  if (ANotify) FInformer->NotifySkipped(Caption(), trouble);
  return false;
}

bool TLinkAgent::IsWorkableTask(const TAgentMessage& AMessage, bool ANotify) {
  if (!TAbstractLinkAgent::IsWorkableTask(AMessage, ANotify)) return false;
  // For these two tasks the message's Text1 is checked as the active origin, not the slot's value.
  if (AMessage.ID == msgAggregate || AMessage.ID == msgDisaggregate)
    return IsWorkable(AMessage.Text1, ANotify);
  return true;
}

// ---- the network ----

const TAgentClass* TLinkAgent::NetworkInterest() const {
  // Items become origins and targets, but a data link also lists the models that hold it, and
  // items and models share no class short of the agent's.
  return nullptr;
}

QStringList TLinkAgent::NetworkInterests() const {
  // The models live in a library above this one, which registers their class when it first makes
  // one.
  static const QStringList interests{QStringLiteral("TModelAgent")};
  return interests;
}

TAgent::TNetworkInterestIDs TLinkAgent::NetworkInterestIDs() const {
  // Any item class, as the link's own is known only once its manager is.
  QStringList ids = FOriginIDList;
  ids << FTargetID;
  return {TItemAgent::StaticAgentClass()->Name(), ids};
}

// The agents of the class that live with the link, in their order; false when the list cannot
// tell (the class unknown, an agent listed twice).
static bool AgentsLivingWith(const TAgent* ALink, const TAgentClass* AClass,
                             QList<TAgent*>& AAgents) {
  const TAgentList* owner = ALink->OwnerList();
  return owner && AClass && owner->AgentsOfClass(AClass, AAgents);
}

bool TLinkAgent::RefreshLogicLists(TAgent* AAgent) {
  // The logic lists take only the items named by the link's target and origins, and those listed
  // now: with no agent named, these are looked up by ID in their manager's list rather than every
  // item asked, or each new link would cost as much as all the items.
  const auto* manager = AAgent ? nullptr : dynamic_cast<const TAgentManager*>(ItemManager());
  if (const TUniformAgentList* all = manager ? manager->Agents() : nullptr) {
    QList<TAgent*> candidates;
    const auto add = [this, &candidates](TAgent* AItem) {
      // An item that is named and already listed, or named in both roles, is asked once.
      if (AItem && AItem != this && !candidates.contains(AItem)) candidates << AItem;
    };
    if (!FTargetID.isEmpty()) add(all->GetAgentByID(FTargetID));
    for (const QString& id : std::as_const(FOriginIDList))
      add(all->GetAgentByID(id));
    // Items listed now are asked again even when no longer named; otherwise an item dropped from
    // "Origins" would stay in the list.
    for (const TAgentList* list : {FTargets.get(), FOrigins.get()})
      for (TAgent* listed : list ? list->AgentsInOrder() : QList<TAgent*>())
        add(listed);
    bool changed = false;
    // Each candidate is refreshed even after one has reported a change, as stopping early would
    // leave the others out of date.
    for (TAgent* item : std::as_const(candidates))
      if (TAbstractLinkAgent::RefreshLogicLists(item)) changed = true;
    return changed;
  }
  QList<TAgent*> items;
  // With an agent named, or when the owner cannot list the item class, the base does the refresh.
  // Otherwise each item living with the link is refreshed singly.
  if (AAgent || !AgentsLivingWith(this, ItemClass(), items))
    return TAbstractLinkAgent::RefreshLogicLists(AAgent);
  bool changed = false;
  for (TAgent* item : items)
    if (item != this && TAbstractLinkAgent::RefreshLogicLists(item)) changed = true;
  return changed;
}

bool TLinkAgent::RefreshAdminLists(TAgent* AAgent) {
  // The same for the model lists, which take models only.
  QList<TAgent*> models;
  const TAgentClass* modelClass = AgentClasses().Find(QStringLiteral("TModelAgent"));
  // Before the model class is known no model can have been made: there is nothing to take, and
  // asking every agent would make each new link cost as much as all the links before it.
  if (!AAgent && FIsDataLink && !modelClass && FActiveModels->Count() == 0 &&
      FInactiveModels->Count() == 0)
    return false;
  // Same fallback as for the logic lists, with the model class in place of the item class.
  if (AAgent || !FIsDataLink || !AgentsLivingWith(this, modelClass, models))
    return TAbstractLinkAgent::RefreshAdminLists(AAgent);
  bool changed = false;
  for (TAgent* model : models)
    if (model != this && TAbstractLinkAgent::RefreshAdminLists(model)) changed = true;
  return changed;
}

void TLinkAgent::NotifyEnterNetwork(TAgent* AEnteringAgent) {
  // Another link, or any agent that is neither an item nor a model, can never join the lists.
  const TAgentClass* cls = AEnteringAgent ? AEnteringAgent->AgentClass() : nullptr;
  // Models are recognised by the interface, as their class may not be registered yet. An agent
  // that is nil or has no class goes on to the base.
  if (cls && !cls->InheritsFrom(ItemClass()) && !dynamic_cast<const ILinkModel*>(AEnteringAgent))
    return;
  TAbstractLinkAgent::NotifyEnterNetwork(AEnteringAgent);
}

bool TLinkAgent::IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) {
  // The test for a nil list matters: a reasoning link's model lists are nil, and a nil AList would
  // otherwise count as one of them.
  if (AList && AList == FOrigins.get()) return IsOrigin(AAgent);
  if (AList && AList == FTargets.get()) return IsTarget(AAgent);
  if (AList && (AList == FActiveModels.get() || AList == FInactiveModels.get())) {
    const auto* model = dynamic_cast<const ILinkModel*>(AAgent);
    // A model holding the link fits exactly one of the two lists: when ManagedActive is true, the
    // comparison is true == true for the active list and true == false for the inactive one.
    return model && model->ContainsLink(ID()) &&
           AAgent->ManagedActive() == (AList == FActiveModels.get());
  }
  return TAbstractLinkAgent::IsNetworkCandidate(AList, AAgent);
}

void TLinkAgent::NetworkAgentAdded(TAgentList* AList, TAgent* AAgent) {
  TAbstractLinkAgent::NetworkAgentAdded(AList, AAgent);
  // Models play no part in the roles or in whether the link can run.
  if (AList != FOrigins.get() && AList != FTargets.get()) return;
  // The items in the other role hear of the newcomer, so that each lists the items it is linked
  // with without going through all of its links again.
  if (auto* item = dynamic_cast<TItemAgent*>(AAgent))
    for (TAgent* other : (AList == FOrigins.get() ? FTargets : FOrigins)->AgentsInOrder())
      if (auto* partner = dynamic_cast<TItemAgent*>(other); partner && partner != item)
        partner->LinkRolesGrew(this);
  if (AList == FOrigins.get() && HasAllOrigins()) {
    // Once complete, the origins follow the order of "Origins".
    QList<TAgent*> ordered = FOrigins->AgentsInOrder();
    std::stable_sort(ordered.begin(), ordered.end(), [this](const TAgent* A, const TAgent* B) {
      return FOriginIDList.indexOf(A->ID()) < FOriginIDList.indexOf(B->ID());
    });
    // Walks from the front, so positions before i are already settled and each move brings an item
    // forward. With "Origins" naming B, A, C and arrivals A, C, B, moving B to 0 gives B, A, C,
    // and the next two positions already match.
    if (ordered != FOrigins->AgentsInOrder())
      for (qsizetype i = 0; i < ordered.size(); ++i)
        if (FOrigins->GetAgent(i) != ordered.at(i))
          FOrigins->Move(FOrigins->IndexOf(ordered.at(i)), i);
  }
  // Told after the reordering, so that the manager meets the list in its final order.
  WorkabilityChanged();
}

void TLinkAgent::NetworkAgentRemoved(TAgentList* AList, TAgent* AAgent) {
  TAbstractLinkAgent::NetworkAgentRemoved(AList, AAgent);
  if (AList == FOrigins.get() || AList == FTargets.get()) WorkabilityChanged();
}

void TLinkAgent::WorkabilityChanged() {
  // A link leaving the network loses its items one by one; these losses are not reported to the
  // manager.
  if (!FIsDataLink || FExitingNetwork) return;
  if (auto* manager = dynamic_cast<TDataLinkManager*>(Manager()))
    manager->LinkWorkabilityChanged(this);
}

// ---- slots ----

void TLinkAgent::SlotValueChangedBasic(TSlot* ASlot) {
  // Keeps the cached IDs equal to the slots. It does so also while the link is being built, when
  // the logic step below returns early.
  TAbstractLinkAgent::SlotValueChangedBasic(ASlot);
  if (!ASlot) return;
  if (ASlot->Name() == SlotTarget) {
    FTargetID = ASlot->Value();
  } else if (ASlot->Name() == SlotOrigins) {
    // Text, list and count are set together, because IsWorkable reads the text, IsOriginID the
    // list and HasAllOrigins the count.
    FOriginIDs = ASlot->Value();
    FOriginIDList = ValueTextToEntries(FOriginIDs);
    FOriginIDCount = int(FOriginIDList.size());
  } else if (ASlot->Name() != SlotActiveOrigin) {
    // "Active Origin" passes this point without a cached copy: it names no new item to listen for,
    // but it can change whether the link can run.
    return;
  }
  // Items entering hereafter are news to the link when it names them.
  if (ASlot->Name() != SlotActiveOrigin)
    if (TAgentList* owner = OwnerList()) owner->NetworkInterestsChanged(this);
  WorkabilityChanged();
}

void TLinkAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAbstractLinkAgent::SlotValueChangedLogic(ASlot);
  // While the link is being built or created, the network refresh, the record and the messages
  // below are left alone.
  if (!ASlot || Building() || Creating()) return;
  if (ASlot->Name() == SlotTarget || ASlot->Name() == SlotOrigins) {
    // The lists of the items in each role follow at once.
    RefreshLogicNetwork();
    // The system name is renewed only when the definition holds the new target; a refused write
    // leaves the name as it was.
    if (ASlot->Name() == SlotTarget && WriteTargetToDefinition()) UpdateSystemName();
    // A manager that is not yet finalized is not told of the changed roles.
    if (auto* manager = dynamic_cast<TDataLinkManager*>(Manager()); manager && manager->Finalized())
      manager->LinkRolesChanged();
  } else if (ASlot->Name() == SlotActiveOrigin) {
    // The automatic macro follows the active origins; without a macro manager nobody listens.
    const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
    if (TAgent* macros =
            container ? container->Managers().FirstAgentOfClass(QStringLiteral("TMacroManager"))
                      : nullptr)
      FMessenger->Send(msgAutoMacroLinkChanged, macros, 0, 0, nullptr, ASlot->Value());
  }
}

bool TLinkAgent::WriteTargetToDefinition() {
  // Having no definition, or one that already holds this target, counts as success, with no
  // permission asked and no message sent.
  if (!FDefinition || FDefinition->StrValuesByName(DataLinkField::ItemID) == FTargetID) return true;
  const IUserAgent* user = Services().UserAgent;
  if (!user || !user->CanWriteRecord(FDefinition)) {
    FInformer->NotifyFailed(Caption(),
                            QStringLiteral("No permission to change the link's record."));
    return false;
  }
  FDefinition->SetValuesByName(DataLinkField::ItemID, FTargetID);
  // The change is announced to the record's store, which can be addressed only when it is a
  // QObject.
  if (auto* store = dynamic_cast<QObject*>(FDefinition->Proxy()))
    FMessenger->Send(msgRecordChanged, store, -1, -1, nullptr, FDefinition->ID());
  return true;
}

bool TLinkAgent::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (!TAbstractLinkAgent::IsValidSlotRecord(ASlot, ARecord)) return false;
  // Narrows what the base accepts: with origins A and B checked, record C is refused as active
  // origin.
  if (ASlot && ARecord && ASlot->Name() == SlotActiveOrigin) return IsOriginID(ARecord->ID());
  return true;
}

// ---- messages ----

void TLinkAgent::Response_ModelChanged(TAgentMessage& AMessage) {
  TAgent* model = AgentOf(AMessage.Sender.data());
  // The cast also turns away a sender that is no agent, as casting nil gives nil.
  if (!FIsDataLink || !dynamic_cast<const ILinkModel*>(model)) return;
  // Only the sending model is judged again. When it switches from active to inactive,
  // IsNetworkCandidate refuses it for the one list and accepts it for the other.
  if (RefreshAdminLists(model)) AdminNetworkChanged();
}

void TLinkAgent::Response_Aggregate(TAgentMessage&) {
  Aggregate();
}

void TLinkAgent::Response_Disaggregate(TAgentMessage&) {
  Disaggregate();
}

void TLinkAgent::Response_SetActiveOrigin(TAgentMessage& AMessage) {
  TSlot* active = SlotByName(SlotActiveOrigin);
  const QString id = AMessage.Text1;
  // Setting the same ID again ends here, without a notice or another change of the slot.
  if (!active || id == active->Value()) return;
  const TRecordList* items = MetadataRecords(ItemTable());
  if (id.isEmpty()) {
    // Looked up before the slot is cleared, since the slot's value is the only source of the
    // previous ID here.
    const TRecord* previous = items ? items->GetByID(active->Value()) : nullptr;
    active->SetValue(QString());
    if (previous)
      FInformer->NotifyDone(previous->Name() + QStringLiteral(" unregistered as active origin"));
    else
      FInformer->NotifyDone(QStringLiteral("Active origin cleared."));
    return;
  }
  const TRecord* record = items ? items->GetByID(id) : nullptr;
  // Only an item checked in "Origins" can become the active origin.
  if (!record || !IsOriginID(id)) {
    FInformer->NotifyFailed(QStringLiteral("New active origin ID not found: ") + id);
    return;
  }
  active->SetValue(id);
  FInformer->NotifyDone(QStringLiteral("New active origin: ") + record->Name());
}
