/*
 * Keeps, for one item, the links that enter and leave it and the items found at their other ends.
 * RefreshLogicLists is the centre: it brings the incoming and outgoing link lists up to date, then
 * either rebuilds the linked origins and targets, when a link has left, or merges in those of the
 * links that joined. Merging keeps the cost of a new link independent of how many links the item
 * already has. The item also fills its classification slots from its definition record, the same
 * record that the classification comparison reads field by field.
 */
#include "data/items/vqn_ItemAgent.h"

#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Services.h"

#include <QSet>

#include <atomic>

namespace {

// Adds or removes an agent so that the list holds it exactly when AWanted; true on a change.
bool Follow(TAgentList* AList, TAgent* AAgent, bool AWanted) {
  // A null list or agent counts as no change, so callers can pass LinkedOrigins or LinkedTargets
  // without a test of their own.
  if (!AList || !AAgent) return false;
  const bool listed = AList->ContainsAgent(AAgent);
  if (listed == AWanted) return false;
  if (AWanted)
    AList->AddAgent(AAgent);
  else
    AList->RemoveAgent(AAgent);
  return true;
}

// Makes AList hold exactly the agents of AWanted, each once; true on a change.
bool Reconcile(TAgentList* AList, const QList<TAgent*>& AWanted) {
  if (!AList) return false;
  bool changed = false;
  // The set makes the test below one lookup per listed agent instead of a scan of AWanted.
  const QSet<TAgent*> wanted(AWanted.cbegin(), AWanted.cend());
  // Runs backwards, since removing an entry moves the later ones down and a forward pass would
  // skip the next agent.
  for (qsizetype i = AList->Count() - 1; i >= 0; --i)
    if (TAgent* agent = AList->GetAgent(i); !wanted.contains(agent)) {
      AList->RemoveAgent(agent);
      changed = true;
    }
  for (TAgent* agent : AWanted)
    if (agent && !AList->ContainsAgent(agent)) {
      AList->AddAgent(agent);
      changed = true;
    }
  return changed;
}

const IItemLink* LinkOf(const TAgent* AAgent) {
  // Gives null for an agent that does not implement IItemLink; the callers use that as their test
  // for a link.
  return dynamic_cast<const IItemLink*>(AAgent);
}

// One counter shared by all items. It orders no other memory, so relaxed access is enough even if
// several threads refresh items.
std::atomic<quint64> GLinksReadForLinkedItems{0};

} // namespace

// ---- TItemAgentList ----

TObject* TItemAgentList::GetSafeObject(qsizetype AIndex) const {
  return GetItem(AIndex);
}

TItemAgent* TItemAgentList::GetItem(qsizetype AIndex) const {
  // The base is named explicitly: a plain GetSafeObject call would land in the override above,
  // which calls GetItem, and recurse without end. An entry of another class gives null.
  return dynamic_cast<TItemAgent*>(TUniformAgentList::GetSafeObject(AIndex));
}

// ---- TItemAgent ----

const TAgentClass* TItemAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TItemAgent, TAgent>();
  return cls;
}

TItemAgent::TItemAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TItemAgent::~TItemAgent() {
  // Named with its class because a virtual call in a destructor does not reach a derived override
  // anyway.
  TItemAgent::FreeNetworkLists();
}

const QStringList& TItemAgent::ClassificationFieldNames() {
  // Expands the shared item field table into names, so a field added there also enters the
  // comparison in MatchesClassification.
  static const QStringList names{
#define PEMLA_FIELD_TEXT(AName, AKind) QString(ItemField::AName),
      PEMLA_ITEM_FIELDS(PEMLA_FIELD_TEXT)
#undef PEMLA_FIELD_TEXT
  };
  return names;
}

bool TItemAgent::IsDataItem() const {
  return FDefinition && FDefinition->TableName() == QLatin1String("DataItem");
}

bool TItemAgent::IsReasItem() const {
  return FDefinition && FDefinition->TableName() == QLatin1String("ReasItem");
}

TItemAgentList* TItemAgent::SubItems() const {
  return dynamic_cast<TItemAgentList*>(SubAgents());
}

TItemAgentList* TItemAgent::SuperItems() const {
  return dynamic_cast<TItemAgentList*>(SuperAgents());
}

bool TItemAgent::HasSubItems() const {
  return SubAgents() && SubAgents()->Count() > 0;
}

IRecordStore* TItemAgent::ItemDefinitionProxy() const {
  return FDefinition ? FDefinition->Proxy() : nullptr;
}

TAgent* TItemAgent::LinkManager() const {
  if (!FLinkProxy) return nullptr;
  // An item outside a container has no managers to search; it gets no link manager, and
  // RefreshLogicLists then does nothing.
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  if (!container) return nullptr;
  // Managers are matched by table name in the container's order, and the first match wins.
  const QString table = FLinkProxy->GetTableName();
  for (TAgent* agent : container->Managers().AgentsInOrder())
    if (const auto* manager = dynamic_cast<const TAgentManager*>(agent);
        manager && manager->DefTable() == table)
      return agent;
  return nullptr;
}

// With "SideID" as the wildcard, two items that differ in side alone match, while two that also
// differ in area do not. A wildcard that is no classification field leaves every field compared.
bool TItemAgent::MatchesClassification(const TItemAgent* AItem, const QString& AWildcard) const {
  const TRecord* own = FDefinition;
  const TRecord* other = AItem ? AItem->Definition() : nullptr;
  if (!own || !other) return false;
  for (const QString& field : ClassificationFieldNames()) {
    if (field == AWildcard) continue;
    if (own->StrValuesByName(field) != other->StrValuesByName(field)) return false;
  }
  return true;
}

// ---- set-up ----

void TItemAgent::CreateNetworkLists() {
  // The base goes first. FNetworkLogicLists gets plain pointers to the two lists below, while the
  // unique pointers here keep the ownership.
  TAgent::CreateNetworkLists();
  FIncomingLinks = std::make_unique<TAgentList>(false);
  FOutgoingLinks = std::make_unique<TAgentList>(false);
  FNetworkLogicLists->AddAgentList(FIncomingLinks.get());
  FNetworkLogicLists->AddAgentList(FOutgoingLinks.get());
}

void TItemAgent::FreeNetworkLists() {
  FIncomingLinks.reset();
  FOutgoingLinks.reset();
  TAgent::FreeNetworkLists();
}

std::unique_ptr<TAgentList> TItemAgent::CreateSubAgentList() {
  return std::make_unique<TItemAgentList>(false, TItemAgent::StaticAgentClass(),
                                          ItemDefinitionProxy());
}

std::unique_ptr<TAgentList> TItemAgent::CreateSuperAgentList() {
  return std::make_unique<TItemAgentList>(false, TItemAgent::StaticAgentClass(),
                                          ItemDefinitionProxy());
}

void TItemAgent::CreateSlots() {
  TAgent::CreateSlots();
  CreateItemSlots();
}

void TItemAgent::CreateItemSlots() {
  // An admin manager's agents have them already.
  if (SlotByName(QStringLiteral("Header Passport"))) return;
  CreateDefinitionSlots();
}

void TItemAgent::CreateDefinitionSlots() {
  TAgent::CreateDefinitionSlots();
  // The base's slots are made in either case; those below read their starting values from the
  // definition record and are added during creation alone.
  if (!FDefinition || !Creating()) return;
  CreateConfigureSlots();
  FSlots->AddSlotHeader(QStringLiteral("Header Classification"), QStringLiteral("Classify"));
  static constexpr struct {
    QLatin1StringView Field;
    const char* Caption;
    const char* Table;
  } fields[] = {
      {ItemField::ActivityID, "Activity", "Activity"},
      {ItemField::ConceptID, "Concept", "Concept"},
      {ItemField::SideID, "Side", "Side"},
      {ItemField::Area1ID, "Area", "Area"},
      {ItemField::Area2ID, "Corresp. Area", "Area"},
      {ItemField::Sector1ID, "Sector", "Sector"},
      {ItemField::Sector2ID, "Corresp. Sector", "Sector"},
      {ItemField::Industry1ID, "Industry", "Industry"},
      {ItemField::Industry2ID, "Corresp. Industry", "Industry"},
      {ItemField::Product1ID, "Product", "Product"},
      {ItemField::Product2ID, "Corresp. Product", "Product"},
  };
  // One select list per classification field. Paired fields draw on the same table: Area1ID and
  // Area2ID both offer the records of "Area".
  for (const auto& field : fields) {
    const QString name = field.Field;
    FSlots
        ->AddSlotSelectList(name, QLatin1String(field.Caption),
                            MetadataRecords(QLatin1String(field.Table)),
                            FDefinition->StrValuesByName(name), true)
        ->SetDefinitional(true);
  }
}

// ---- the link network ----

bool TItemAgent::RefreshLogicLists(TAgent* AAgent) {
  // Without a link manager there are no links to settle, and leaving here keeps FRefreshingNetwork
  // untouched.
  const auto* links = dynamic_cast<const IAgentManager*>(LinkManager());
  if (!links) return false;
  FRefreshingNetwork = true;
  // Links that joined add their items to the linked ones; one that left means listing them again.
  QList<TAgent*> joined;
  bool left = false;
  // Settles one link against both lists. The two roles are tested apart, so a link that has the
  // item as origin and as target stands in both lists but is noted in joined once.
  const auto classify = [this, &joined, &left](TAgent* ALink) {
    const IItemLink* link = LinkOf(ALink);
    if (!link) return;
    // A leaving link is wanted in neither list, which makes Follow take it out.
    const bool staying = !ALink->ExitingNetwork();
    for (const auto& [list, wanted] :
         {std::pair{FOutgoingLinks.get(), staying && link->IsOrigin(this)},
          std::pair{FIncomingLinks.get(), staying && link->IsTarget(this)}})
      if (Follow(list, ALink, wanted)) {
        if (!wanted)
          left = true;
        else if (!joined.contains(ALink))
          joined << ALink;
      }
  };
  // A null agent asks for a full pass over the links; with an agent, just that one is settled.
  if (!AAgent) {
    const TUniformAgentList* all = links->GetAgents();
    // Only the links that name the item and those it lists can take it or let it go: these, in
    // the manager's order, rather than every link, or each new item would cost as much as all
    // links. When the lists cannot tell, every link.
    QList<TAgent*> current;
    const TAgentList* owner = OwnerList();
    bool narrowed = false;
    if (all && owner && owner->AgentsInterestedIn(AgentClass(), current, nullptr, ID())) {
      // Agents that are no links are dropped from the answer. The links listed at present are then
      // added, so that one which no longer names the item is still examined and let go.
      current.removeIf([](const TAgent* AAgent) { return !LinkOf(AAgent); });
      for (const TAgentList* list : {FIncomingLinks.get(), FOutgoingLinks.get()})
        current << list->AgentsInOrder();
      narrowed = all->KeepListed(current);
    }
    if (!narrowed) current = all ? all->AgentsInOrder() : QList<TAgent*>();
    const QSet<TAgent*> listed(current.cbegin(), current.cend());
    // Links the manager no longer lists have left.
    for (TAgentList* list : {FIncomingLinks.get(), FOutgoingLinks.get()})
      for (qsizetype i = list->Count() - 1; i >= 0; --i)
        if (TAgent* link = list->GetAgent(i); !listed.contains(link)) {
          list->RemoveAgent(link);
          left = true;
        }
    for (TAgent* link : current)
      classify(link);
  } else if (LinkOf(AAgent)) {
    classify(AAgent);
  }
  // Taken from the links alone: a link that joined or left counts as a change even if the linked
  // items come out the same.
  bool changed = left || !joined.isEmpty();
  if (left)
    RebuildLinkedItems();
  else
    for (TAgent* link : std::as_const(joined))
      MergeLinkedItems(link);

  // Here an item, not a link, set off the refresh. The item itself and items of another agent
  // class are passed over.
  auto* item = dynamic_cast<TItemAgent*>(AAgent);
  if (item && item != this && AgentClass() && item->AgentClass() == AgentClass()) {
    if (item->ExitingNetwork()) {
      if (Follow(LinkedOrigins(), item, false)) changed = true;
      if (Follow(LinkedTargets(), item, false)) changed = true;
    } else {
      // A present item is added where a listed link names it, as target of an outgoing link or
      // origin of an incoming one. Finding no such link removes nothing here.
      bool target = false;
      for (TAgent* link : FOutgoingLinks->AgentsInOrder())
        if (const IItemLink* l = LinkOf(link); l && l->IsTarget(item)) target = true;
      bool origin = false;
      for (TAgent* link : FIncomingLinks->AgentsInOrder())
        if (const IItemLink* l = LinkOf(link); l && l->IsOrigin(item)) origin = true;
      if (target && Follow(LinkedTargets(), item, true)) changed = true;
      if (origin && Follow(LinkedOrigins(), item, true)) changed = true;
    }
  }
  FRefreshingNetwork = false;
  return changed;
}

quint64 TItemAgent::LinksReadForLinkedItems() {
  return GLinksReadForLinkedItems.load(std::memory_order_relaxed);
}

void TItemAgent::RebuildLinkedItems() {
  // With 3 incoming and 2 outgoing links this adds 5, where MergeLinkedItems adds 1 for its single
  // link.
  GLinksReadForLinkedItems.fetch_add(quint64(FIncomingLinks->Count() + FOutgoingLinks->Count()),
                                     std::memory_order_relaxed);
  // Each agent once, in the order first met; a target may have thousands of incoming links.
  QList<TAgent*> origins;
  QSet<TAgent*> seen;
  for (TAgent* link : FIncomingLinks->AgentsInOrder())
    if (const IItemLink* l = LinkOf(link); l && !link->ExitingNetwork())
      for (TAgent* origin : l->OriginItems())
        if (origin && origin != this && !seen.contains(origin)) {
          seen.insert(origin);
          origins << origin;
        }
  QList<TAgent*> targets;
  // Cleared between the passes, as the same item may be both an origin and a target.
  seen.clear();
  for (TAgent* link : FOutgoingLinks->AgentsInOrder())
    if (const IItemLink* l = LinkOf(link); l && !link->ExitingNetwork())
      for (TAgent* target : l->TargetItems())
        if (target && target != this && !seen.contains(target)) {
          seen.insert(target);
          targets << target;
        }
  // Applies just the differences, so items that stay are not taken out and added again. The
  // results can be dropped because the caller has already counted the departed link as a change.
  Reconcile(LinkedOrigins(), origins);
  Reconcile(LinkedTargets(), targets);
}

void TItemAgent::MergeLinkedItems(TAgent* ALink) {
  const IItemLink* link = LinkOf(ALink);
  if (!link || ALink->ExitingNetwork()) return;
  GLinksReadForLinkedItems.fetch_add(1, std::memory_order_relaxed);
  // A link that stands in both lists goes through both branches. The item itself is left out, so a
  // link back to it does not make it its own origin or target.
  if (FIncomingLinks->ContainsAgent(ALink))
    for (TAgent* origin : link->OriginItems())
      if (origin && origin != this) LinkedOrigins()->AddAgent(origin);
  if (FOutgoingLinks->ContainsAgent(ALink))
    for (TAgent* target : link->TargetItems())
      if (target && target != this) LinkedTargets()->AddAgent(target);
}

void TItemAgent::LinkRolesGrew(TAgent* ALink) {
  // An item that is leaving the network takes in no more linked items.
  if (!FExitingNetwork) MergeLinkedItems(ALink);
}

void TItemAgent::NotifyEnterNetwork(TAgent* AEnteringAgent) {
  // AdminNetworkChanged follows only a refresh that reports a change; the link lists are left to
  // RefreshLogicLists.
  if (RefreshAdminLists(AEnteringAgent)) AdminNetworkChanged();
}
