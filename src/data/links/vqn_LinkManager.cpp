/*
 * Manages the agents made from link records: a shared base builds the agent list, picks each
 * link's class and composes captions, and two descendants serve data links and reasoning links
 * from their own tables. The data-link side keeps a tally of which links can run, filled by a full
 * count and then adjusted link by link, and writes it to slots and the status action. It also
 * gathers the links' target and origin IDs into slots and announces network changes.
 * ComposeIdentity enters each descendant as the current instance, so Instance gives null before
 * that call.
 */
#include "data/links/vqn_LinkManager.h"

#include <QAction>
#include <QPointer>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkAgent.h"
#include "data/themes/vqn_ThemeManager.h"
#include "storage/vqn_Agents_Proxy.h"

using namespace DataLinkSlot;

namespace {

// Returned by reference, so that one function serves both reading and assigning. The QPointer
// turns null by itself once its object is destroyed.
QPointer<TDataLinkManager>& CurrentData() {
  static QPointer<TDataLinkManager> current;
  return current;
}

QPointer<TReasLinkManager>& CurrentReas() {
  static QPointer<TReasLinkManager> current;
  return current;
}

// Finds a sibling manager through the list that owns the agent, by class name, so no header of
// that class is needed. Null when there is no agent, when the owner is not a container, or when
// the container has no such manager.
TAgent* ManagerOfClass(const TAgent* AAgent, const char* AClassName) {
  const auto* container =
      AAgent ? dynamic_cast<const TAgentContainer*>(AAgent->OwnerList()) : nullptr;
  return container ? container->Managers().FirstAgentOfClass(QLatin1String(AClassName)) : nullptr;
}

} // namespace

// ---- TLinkManager ----

const TAgentClass* TLinkManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TLinkManager, TAgentManager>();
  return cls;
}

TLinkManager::TLinkManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

TLinkManager::~TLinkManager() {
  // The callback set in CreateObjects captures this manager, so it has to leave the proxy before
  // the manager goes; a proxy that outlives it would call a dead object.
  if (auto* proxy = dynamic_cast<TProxy*>(FDefProxy.Get())) proxy->SetOnGetRecordCaption({});
}

void TLinkManager::InitializeProperties() {
  TAgentManager::InitializeProperties();
  // Set after the base call, so that these values stand whatever the base assigned.
  // CreateAgentList and CreateAgentList's users rely on FRootClass being set by then.
  FClassTable = QStringLiteral("LinkClass");
  FRootClass = TLinkAgent::StaticAgentClass();
}

void TLinkManager::CreateObjects() {
  TAgentManager::CreateObjects();
  // A link's caption needs the item table as well as its own record, so the proxy asks the manager
  // for it. A definition proxy of another class gets no callback.
  if (auto* proxy = dynamic_cast<TProxy*>(FDefProxy.Get()))
    proxy->SetOnGetRecordCaption(
        [this](const TRecord* ARecord) { return ComposeLinkCaption(ARecord); });
}

void TLinkManager::CreateAgentList() {
  // GetLinks casts FAgents to this list class, so a descendant that makes another kind of list
  // would leave it with null.
  FAgents = std::make_unique<TLinkAgentList>(false, FRootClass, FDefProxy.Get());
}

TLinkAgentList* TLinkManager::GetLinks() const {
  return dynamic_cast<TLinkAgentList*>(FAgents.get());
}

TAgent* TLinkManager::CreateAgent(TRecord* ADefinition) {
  // Equation links belong to the analysis library, which registers their class.
  if (ADefinition && ADefinition->IntValuesByName(DataLinkField::ClassID) == 1)
    if (const TAgentClass* equation = AgentClasses().Find(QStringLiteral("TEquationLink"));
        equation && equation->InheritsFrom(TLinkAgent::StaticAgentClass()))
      return equation->CreateAgent(DefinitionArgs(ADefinition));
  // Reached for other class IDs, for a null definition, and also for ClassID 1 while no suitable
  // equation class is registered, so a record still gets a link agent.
  return ::MakeAgent<TLinkAgent>(DefinitionArgs(ADefinition));
}

// With an item captioned "Price" and a link named "Trend" the result is "Price: Trend". If item 7
// has no record it is "ItemID_7: Trend", without any item ID it is "Trend", and with neither ID
// nor name it is the bare "ItemID_". Only a null record gives an empty caption.
QString TLinkManager::ComposeLinkCaption(const TRecord* ARecord) const {
  if (!ARecord) return {};
  const QString itemID = ARecord->StrValuesByName(DataLinkField::ItemID);
  const TRecordList* items = MetadataRecords(FItemTable);
  const TRecord* item = items && !itemID.isEmpty() ? items->GetByID(itemID) : nullptr;
  // A new link has no target yet: its name alone, without an empty item reference in front.
  QString caption = item               ? item->Caption()
                    : itemID.isEmpty() ? QString()
                                       : QStringLiteral("ItemID_") + itemID;
  if (const QString name = ARecord->MLValue(QStringLiteral("Name"), true); !name.isEmpty())
    caption += caption.isEmpty() ? name : QStringLiteral(": ") + name;
  return caption.isEmpty() ? QStringLiteral("ItemID_") : caption;
}

// ---- TDataLinkManager ----

const TAgentClass* TDataLinkManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TDataLinkManager, TLinkManager>();
  return cls;
}

TDataLinkManager::TDataLinkManager(const TAgentCreateArgs& AArgs) : TLinkManager(AArgs) {}

TDataLinkManager::~TDataLinkManager() {
  // Another manager may have become the current one since, and its entry must then stay.
  if (CurrentData() == this) CurrentData() = nullptr;
}

TDataLinkManager* TDataLinkManager::Instance() {
  return CurrentData().data();
}

void TDataLinkManager::ComposeIdentity() {
  TLinkManager::ComposeIdentity();
  FName = QStringLiteral("Data Link Manager");
  FCategoryCaption = QStringLiteral("Data Link");
  // The last manager to compose its identity becomes the one Instance returns.
  CurrentData() = this;
}

void TDataLinkManager::InitializeProperties() {
  TLinkManager::InitializeProperties();
  FDefTable = QStringLiteral("DataLink");
  // ComposeLinkCaption and AddConfigureSlots look up the items through this name, so it must be
  // set before either runs.
  FItemTable = QStringLiteral("DataItem");
}

void TDataLinkManager::AddStatusSlots() {
  TLinkManager::AddStatusSlots();
  // Both counts are worked out from the links by ShowLinkCounts, so they start at 0 and are not
  // marked for saving.
  FSlots->AddSlotInteger(SlotCompleteCount, QStringLiteral("... Complete"), 0, false)
      ->SetInitSavable(false);
  FSlots->AddSlotInteger(SlotIncompleteCount, QStringLiteral("... Incomplete"), 0, false)
      ->SetInitSavable(false);
}

void TDataLinkManager::AddConfigureSlots() {
  TLinkManager::AddConfigureSlots();
  TRecordList* items = MetadataRecords(FItemTable);
  FSlots->AddSlotHeader(QStringLiteral("Header Items"), QStringLiteral("Linked Items"));
  // Both check lists offer the same item records; RefreshItemSlots fills in which are checked, so
  // these values are derived too and need no saving.
  for (const auto& [name, caption] : {std::pair{SlotTargetItems, QStringLiteral("Targets")},
                                      std::pair{SlotOriginItems, QStringLiteral("Origins")}})
    FSlots->AddSlotCheckList(name, caption, items, QString(), false)->SetInitSavable(false);
  FSlots->AddSlotHeader(QStringLiteral("Header Equation Properties"),
                        QStringLiteral("Equation Properties"));
  // Gives the IDs of all records in a table as one value text, used as the default that starts
  // with every type checked. A missing table yields an empty list. The IDs are those present when
  // the slots are added.
  const auto allChecked = [](const QString& ATable) {
    QStringList ids;
    const TRecordList* records = MetadataRecords(ATable);
    for (qsizetype i = 0; records && i < records->Count(); ++i)
      if (const TRecord* record = records->Records(i)) ids << record->ID();
    return EntriesToValueText(ids);
  };
  FSlots->AddSlotCheckList(SlotEquationType, QStringLiteral("Equation Type"),
                           MetadataRecords(QStringLiteral("EquationType")),
                           allChecked(QStringLiteral("EquationType")), true);
  FSlots->AddSlotBoolean(SlotEquationShortRun, QStringLiteral("Short Run"), true, true);
  FSlots->AddSlotBoolean(SlotEquationLongRun, QStringLiteral("Long Run"), true, true);
  FSlots->AddSlotCheckList(SlotEquationSeriesType, QStringLiteral("Series Type"),
                           MetadataRecords(QStringLiteral("SeriesType")),
                           allChecked(QStringLiteral("SeriesType")), true);
}

// Looked up afresh on each call, so a model manager that comes or goes later is noticed. The cast
// goes across from the agent to the interface, and gives null if the class does not implement it.
const ILinkModels* TDataLinkManager::Models() const {
  return dynamic_cast<const ILinkModels*>(ManagerOfClass(this, "TModelManager"));
}

bool TDataLinkManager::CanCompile() {
  return Models() != nullptr;
}

// A link is compiled only while the model manager counts it as active; without a model manager
// none is.
bool TDataLinkManager::IsCompilable(const QString& AID) {
  const ILinkModels* models = Models();
  return models && models->IsActiveLink(AID);
}

// IDs keep the order in which they are first met, and empty ones are skipped. Two links to target
// 5 with origins 1, 2 and 2, 3 give the targets 5 and the origins 1, 2, 3. Without links both
// slots are set to an empty list, which clears old entries.
void TDataLinkManager::RefreshItemSlots() {
  QStringList targets;
  QStringList origins;
  const TLinkAgentList* links = GetLinks();
  for (qsizetype i = 0; links && i < links->Count(); ++i) {
    const TLinkAgent* link = links->GetLinkAgent(i);
    if (!link) continue;
    if (!link->TargetID().isEmpty() && !targets.contains(link->TargetID()))
      targets << link->TargetID();
    for (const QString& id : ValueTextToEntries(link->OriginIDs()))
      if (!id.isEmpty() && !origins.contains(id)) origins << id;
  }
  if (TSlot* slot = SlotByName(SlotTargetItems)) slot->SetValue(EntriesToValueText(targets));
  if (TSlot* slot = SlotByName(SlotOriginItems)) slot->SetValue(EntriesToValueText(origins));
}

void TDataLinkManager::AnnounceNetworkChange() {
  TThemeManager* themes = TThemeManager::Instance();
  // Until the manager is finalized the message goes straight to the theme manager alone, and
  // nowhere if there is none. Afterwards it is queued: for the theme manager only when that
  // includes all linked items, otherwise for everyone.
  if (!Finalized()) {
    if (themes) FMessenger->Send(msgNetworkChanged, themes);
    return;
  }
  if (themes && themes->GetIncludeAllLinkedItems())
    QueueTo(msgNetworkChanged, themes);
  else
    QueueForAll(msgNetworkChanged);
}

void TDataLinkManager::LinkRolesChanged() {
  // The slots come first, so that whoever hears the announcement finds the new lists in them.
  // AgentsChanged and AfterNetworkRefreshed keep the same order.
  RefreshItemSlots();
  AnnounceNetworkChange();
}

void TDataLinkManager::AgentsChanged() {
  TLinkManager::AgentsChanged();
  RefreshItemSlots();
  AnnounceNetworkChange();
}

void TDataLinkManager::AfterNetworkRefreshed() {
  TLinkManager::AfterNetworkRefreshed();
  RefreshItemSlots();
  AnnounceNetworkChange();
}

void TDataLinkManager::AdoptAgent(TAgent* AAgent) {
  TLinkManager::AdoptAgent(AAgent);
  const auto* defaults = dynamic_cast<const TAgent*>(Services().DefaultTool);
  // Links adopted while the manager is being created are left as they are; only later ones with a
  // definition are put into a model, and only if there is a defaults tool.
  if (Creating() || !AAgent || !AAgent->Definition() || !defaults) return;
  // The new link joins the defaults tool's model.
  const auto* models = dynamic_cast<const TAgentManager*>(ManagerOfClass(this, "TModelManager"));
  // The tool's "Model" slot holds the definition ID of a model, which is matched against the model
  // manager's agents. If none matches, no message is sent and the link joins no model.
  const TSlot* model = defaults->Slots()->GetSlotByName(QStringLiteral("Model"));
  TAgent* agent = models && model ? models->Agents()->GetByDefinitionID(model->Value()) : nullptr;
  if (agent) FMessenger->Send(msgIncludeAgent, agent, 1, 0, nullptr, AAgent->Definition()->ID());
}

void TDataLinkManager::Response_AgentListChanged(TAgentMessage& AMessage) {
  TLinkManager::Response_AgentListChanged(AMessage);
  // A change in the list of data items calls for a full recount, as it is not tied to a single
  // link. The test for a null sender keeps it from matching an item manager that does not exist.
  if (Finalized() && AMessage.Sender && AMessage.Sender.data() == TDataItemManager::Instance())
    UpdateCounts();
}

// Rebuilds the tally from nothing. Afterwards FCompleteLinks equals the number of true entries in
// FCountedLinks and FIncompleteLinks the number of false ones; the other methods that touch the
// tally must keep the sums and the table in step.
void TDataLinkManager::UpdateCounts() {
  TLinkManager::UpdateCounts();
  FCountedLinks.clear();
  FCompleteLinks = 0;
  FIncompleteLinks = 0;
  const TLinkAgentList* links = GetLinks();
  for (qsizetype i = 0; links && i < links->Count(); ++i)
    if (TLinkAgent* link = links->GetLinkAgent(i)) {
      const bool workable = link->GetWorkable();
      FCountedLinks.insert(link, workable);
      ++(workable ? FCompleteLinks : FIncompleteLinks);
    }
  // From here on UpdateCountsFor may adjust the sums instead of counting everything again.
  FLinksCounted = true;
  ShowLinkCounts();
}

void TDataLinkManager::UpdateCountsFor(TAgent* AAgent) {
  auto* link = dynamic_cast<TLinkAgent*>(AAgent);
  // Adding one link is right only on top of a finished full count and for a link not yet in it;
  // otherwise it would be counted twice or on a wrong base. CountAddedAgent stands last, so it
  // runs only once the other conditions hold.
  if (!FLinksCounted || !link || FCountedLinks.contains(link) || !CountAddedAgent(AAgent)) {
    UpdateCounts();
    return;
  }
  const bool workable = link->GetWorkable();
  FCountedLinks.insert(link, workable);
  ++(workable ? FCompleteLinks : FIncompleteLinks);
  ShowLinkCounts();
}

void TDataLinkManager::ExitAgent(TAgent* AAgent) {
  // The lookup follows the base call, since a recount during it would rebuild the table. The entry
  // must go because the keys are plain pointers: a later link at the same address would pass for
  // one already counted.
  TLinkManager::ExitAgent(AAgent);
  // A link leaving is no longer counted, whatever its lists did on the way out.
  if (const auto it = FCountedLinks.constFind(AAgent); it != FCountedLinks.cend()) {
    // The stored flag tells which sum the link was added to, so it is read before the erase makes
    // the iterator invalid.
    --(*it ? FCompleteLinks : FIncompleteLinks);
    FCountedLinks.erase(it);
  }
}

void TDataLinkManager::LinkWorkabilityChanged(TLinkAgent* ALink) {
  const auto it = FCountedLinks.find(ALink);
  // Null is never a key, so a null link returns here before it is used. A link on its way out is
  // left to ExitAgent.
  if (it == FCountedLinks.end() || ALink->ExitingNetwork()) return;
  // The iterator is still used below, so nothing called in between may alter FCountedLinks.
  const bool workable = ALink->GetWorkable();
  if (workable == *it) return;
  *it = workable;
  // The link moves from one sum to the other and their total stays the same: 4 complete and 1
  // incomplete become 3 and 2 when one link can no longer run.
  FCompleteLinks += workable ? 1 : -1;
  FIncompleteLinks += workable ? -1 : 1;
  ShowLinkCounts();
}

void TDataLinkManager::ShowLinkCounts() {
  // Copied first, so that both slots and the status text show the same state even if setting a
  // slot leads to another count.
  const int complete = FCompleteLinks;
  const int incomplete = FIncompleteLinks;
  if (TSlot* slot = SlotByName(SlotCompleteCount)) slot->SetVInteger(complete);
  if (TSlot* slot = SlotByName(SlotIncompleteCount)) slot->SetVInteger(incomplete);
  QAction* status = StatusAction();
  if (!status) return;
  const TSlot* definitions = SlotByName(QStringLiteral("Definition Count"));
  QString text = QString::number(complete);
  QString hint = QStringLiteral("Number of compiled (available) links");
  if (incomplete > 0) {
    text += QLatin1Char('+') + QString::number(incomplete);
    hint += QStringLiteral(": complete + incomplete");
  }
  // With 4 complete, 1 incomplete and a definition count of 9 the text is "4+1 (9)"; with none
  // incomplete it is "4 (9)". A missing definition slot reads as 0.
  status->setText(text + QStringLiteral(" (") +
                  (definitions ? definitions->Value() : QStringLiteral("0")) + QLatin1Char(')'));
  status->setToolTip(hint);
}

// ---- TReasLinkManager ----

const TAgentClass* TReasLinkManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TReasLinkManager, TLinkManager>();
  return cls;
}

TReasLinkManager::TReasLinkManager(const TAgentCreateArgs& AArgs) : TLinkManager(AArgs) {}

TReasLinkManager::~TReasLinkManager() {
  if (CurrentReas() == this) CurrentReas() = nullptr;
}

TReasLinkManager* TReasLinkManager::Instance() {
  return CurrentReas().data();
}

void TReasLinkManager::ComposeIdentity() {
  TLinkManager::ComposeIdentity();
  FName = QStringLiteral("Reasoning Link Manager");
  FCategoryCaption = QStringLiteral("Reasoning Link");
  CurrentReas() = this;
}

void TReasLinkManager::InitializeProperties() {
  TLinkManager::InitializeProperties();
  FDefTable = QStringLiteral("ReasLink");
  FItemTable = QStringLiteral("ReasItem");
}

void TReasLinkManager::NotifyBuilt() {
  TLinkManager::NotifyBuilt();
  // Every reasoning link counts as active: all are compiled as the manager is made.
  if (!Creating() || FCompiledOnCreation) return;
  // Set before compiling, so that a further NotifyBuilt raised by the compilation returns at once
  // and the definitions are compiled here a single time.
  FCompiledOnCreation = true;
  CompileDefinitions();
}
