/*
 * Merges the items of the active themes, and on request those at both ends of the data links, into
 * one sorted text in "Consolidated Definitions", from which IsActiveItem answers.
 * ConsolidateDefinitions rebuilds that text at the end of creation, when "Include All Linked
 * Items" changes and when the link manager reports a changed network. If the text differs after
 * creation, msgConsolidateDefinitions is queued to the data item manager, unless one is already
 * waiting. Separately, items of the current user that no theme lists are found and reported.
 */
#include "data/themes/vqn_ThemeManager.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Memory.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/themes/vqn_ThemeAgent.h"

namespace {

const QString SlotIncludeLinked = QStringLiteral("Include All Linked Items");
const QString SlotConsolidated = QStringLiteral("Consolidated Definitions");
const QString ThemeManagerSlotActiveAgents = QStringLiteral("Active Agents");
// Fewer fit in the heap's usual steps.
constexpr qsizetype ThemesForHeapRoom = 1000;

// The static is made at first use, and as a QPointer it reads nil once the manager it points to is
// gone.
QPointer<TThemeManager>& ThemeManagerCurrent() {
  static QPointer<TThemeManager> current;
  return current;
}

// Whether the slot text holds the entry, letter case ignored, as a check list's slot answers it:
// through a set of its entries rather than a pass over the text, since each of thousands of items
// asks. The set is made again for another text; the copy kept with it holds the text's buffer, so
// the same buffer means the same text.
bool HoldsEntry(const QString& AValue, const QString& AEntry) {
  thread_local struct {
    QString Value;
    QSet<QString> Entries;
  } cache;
  if (cache.Value.constData() != AValue.constData() || cache.Value.size() != AValue.size()) {
    cache.Value = AValue;
    cache.Entries.clear();
    // Without quotes every comma separates, and a trailing comma ends in an empty entry.
    const QStringList entries = AValue.contains(QLatin1Char('"')) ? ValueTextToEntries(AValue)
                                : AValue.isEmpty()                ? QStringList()
                                                                  : AValue.split(QLatin1Char(','));
    for (const QString& entry : entries)
      cache.Entries.insert(entry.toCaseFolded());
  }
  return cache.Entries.contains(AEntry.toCaseFolded());
}

// Some queued package carries the message to the addressee.
bool Queued(qint32 AMessageID, const QObject* AAddressee) {
  // Looks through the waiting packages one by one and stops at the first with both the message and
  // the addressee, so a package for other addressees does not count.
  const TMessageCenter& center = MessageCenter();
  for (qsizetype i = 0; i < center.Count(); ++i) {
    const TMessagePackage* package = center.GetMessagePackage(i);
    if (!package || package->Msg.ID != AMessageID) continue;
    for (qsizetype k = 0; k < package->Count(); ++k)
      if (package->Addressee(k) == AAddressee) return true;
  }
  return false;
}

} // namespace

const TAgentClass* TThemeManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TThemeManager, TAdminManager>();
  return cls;
}

TThemeManager::TThemeManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TThemeManager::~TThemeManager() {
  // A QPointer lets go only when the QObject base is destroyed; clearing it here makes Instance
  // answer nil before the base classes are torn down. The test spares the entry of a manager that
  // has since taken this one's place.
  if (ThemeManagerCurrent() == this) ThemeManagerCurrent() = nullptr;
}

TThemeManager* TThemeManager::Instance() {
  return ThemeManagerCurrent().data();
}

void TThemeManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Theme Manager");
  ThemeManagerCurrent() = this;
}

void TThemeManager::InitializeProperties() {
  TAdminManager::InitializeProperties();
  FDefTable = QStringLiteral("Theme");
  FRootClass = TThemeAgent::StaticAgentClass();
  FCanActivateAgents = true;
}

void TThemeManager::CreateObjects() {
  TAdminManager::CreateObjects();
  IRecordStore* items = UserOrAnyStore(QStringLiteral("DataItem"));
  FConsolProxy = items;
}

void TThemeManager::CreateAgentList() {
  FAgents = std::make_unique<TThemeAgentList>(false, FDefProxy.Get());
}

TAgent* TThemeManager::CreateAgent(TRecord* ADefinition) {
  return ::MakeAgent<TThemeAgent>(DefinitionArgs(ADefinition));
}

void TThemeManager::CompileAgents(TRecordList* ARecords) {
  const qsizetype count = ARecords ? ARecords->Count() : 0;
  // Named, so that it lives until the base class has compiled the agents. 999 records ask for 0
  // bytes, 1000 records for 1000 times BytesPerAgent; the count is widened to size_t before it is
  // multiplied.
  const THeapRoom room(count >= ThemesForHeapRoom ? std::size_t(count) * BytesPerAgent : 0);
  TAdminManager::CompileAgents(ARecords);
}

TThemeAgentList* TThemeManager::GetThemes() const {
  return dynamic_cast<TThemeAgentList*>(FAgents.get());
}

void TThemeManager::AddConfigureSlots() {
  TAdminManager::AddConfigureSlots();
  if (TSlot* visible = SlotByName(QStringLiteral("Visible Agents")))
    visible->Reinitialize(QStringLiteral("0"), true);
  FSlots->AddSlotBoolean(SlotIncludeLinked, SlotIncludeLinked, false, true);
}

void TThemeManager::RegisterTaskEvents() {
  AddManagerTask(msgNetworkChanged, &TThemeManager::Response_NetworkChanged);
  TAdminManager::RegisterTaskEvents();
}

void TThemeManager::NotifyBuilt() {
  TAdminManager::NotifyBuilt();
  // The data items are compiled once the themes are there.
  if (!Creating() || FConsolidatedOnCreation) return;
  // ConsolidateDefinitions queues nothing during creation, so the message is queued here
  // explicitly, even when the merged text came out unchanged. The flag keeps a further NotifyBuilt
  // from repeating this.
  FConsolidatedOnCreation = true;
  ConsolidateDefinitions();
  QueueConsolidation();
}

bool TThemeManager::IsActiveItem(const QString& AItemID) const {
  const TSlot* consolidated = SlotByName(SlotConsolidated);
  // The empty ID is refused first because the set may hold an empty entry: "A,B," is split into
  // "A", "B" and "", and an item without an ID would pass as active.
  return consolidated && !AItemID.isEmpty() && HoldsEntry(consolidated->Value(), AItemID);
}

bool TThemeManager::GetIncludeAllLinkedItems() const {
  const TSlot* linked = SlotByName(SlotIncludeLinked);
  return linked && linked->VBoolean();
}

// The link manager is recognised by its definition table, not by its class or name; the first
// match in order is taken. Nil when the owner is no agent container or no manager has that table,
// so callers test the result.
TAgent* TThemeManager::DataLinkManager() const {
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  if (!container) return nullptr;
  for (TAgent* agent : container->Managers().AgentsInOrder())
    if (const auto* manager = dynamic_cast<const TAgentManager*>(agent);
        manager && manager->DefTable() == QLatin1String("DataLink"))
      return agent;
  return nullptr;
}

// Takes each ID once and sorts the result, so the same selection gives the same text whatever the
// order of the themes. Themes with C,A and B,A collect C, A, B and become A, B, C; with the themes
// swapped the text is equal, and the comparison ends the method before anything is written or
// queued.
void TThemeManager::ConsolidateDefinitions() {
  TSlot* consolidated = SlotByName(SlotConsolidated);
  if (!consolidated) return;
  QStringList ids;
  QSet<QString> taken;
  const auto take = [&ids, &taken](const QStringList& AIDs) {
    for (const QString& id : AIDs)
      if (!id.isEmpty() && !taken.contains(id)) {
        taken.insert(id);
        ids << id;
      }
  };
  for (TAgent* agent : CheckedAgents(ThemeManagerSlotActiveAgents))
    if (const auto* theme = dynamic_cast<const TThemeAgent*>(agent)) take(theme->ItemIDs());
  if (GetIncludeAllLinkedItems())
    if (const TAgent* links = DataLinkManager())
      for (const char* name : {"Target Items", "Origin Items"})
        if (const TSlot* slot = links->Slots()->GetSlotByName(QLatin1String(name)))
          take(ValueTextToEntries(slot->Value()));
  std::sort(ids.begin(), ids.end());
  const QString value = EntriesToValueText(ids);
  if (value == consolidated->Value()) return;
  // The text is set between LogicOff and LogicOn, and the data item manager is told by the
  // explicit queueing below. During creation that is left to NotifyBuilt.
  consolidated->LogicOff();
  consolidated->SetValue(value);
  consolidated->LogicOn();
  if (!Creating()) QueueConsolidation();
}

// Goes by all themes in the list, active or not, so an item of an inactive theme is not reported.
// IDs are compared with letter case ignored: "ab1" in a theme covers item "AB1". Items of other
// users are passed over, and the result is empty when the items, the themes or the user agent are
// missing.
QStringList TThemeManager::ItemsOutsideEveryTheme() const {
  const TRecordList* items = MetadataRecords(QStringLiteral("DataItem"));
  const TThemeAgentList* themes = GetThemes();
  const IUserAgent* user = Services().UserAgent;
  if (!items || !themes || !user) return {};
  QSet<QString> listed;
  for (qsizetype i = 0; i < themes->Count(); ++i)
    if (const TThemeAgent* theme = themes->GetTheme(i))
      for (const QString& id : theme->ItemIDs())
        listed.insert(id.toCaseFolded());
  const QString userID = user->GetUserID();
  QStringList outside;
  for (qsizetype i = 0; i < items->Count(); ++i) {
    const TRecord* item = items->Records(i);
    if (item && item->UserID() == userID && !listed.contains(item->ID().toCaseFolded()))
      outside << item->ID();
  }
  return outside;
}

void TThemeManager::NoticeItemsOutsideEveryTheme() {
  const TRecordList* items = MetadataRecords(QStringLiteral("DataItem"));
  const TDataItemManager* captions = TDataItemManager::Instance();
  for (const QString& id : ItemsOutsideEveryTheme()) {
    const TRecord* item = items ? items->GetByID(id) : nullptr;
    // Without a data item manager, or with an empty caption, the notice shows the bare ID instead.
    const QString caption = captions ? captions->ComposeItemCaption(item) : QString();
    FInformer->NotifySkipped(caption.isEmpty() ? id : caption, QStringLiteral("ID ") + id,
                             QStringLiteral("No theme lists this item, so it is not made; check it "
                                            "in a theme's \"Items\"."));
  }
}

// Several changes in a row lead to one rebuild: while a message waits for the data item manager,
// no second is queued. Without that manager nothing is queued.
void TThemeManager::QueueConsolidation() {
  QObject* items = TDataItemManager::Instance();
  if (!items || Queued(msgConsolidateDefinitions, items)) return;
  QueueTo(msgConsolidateDefinitions, items);
}

void TThemeManager::SlotValueChangedLogic(TSlot* ASlot) {
  TAdminManager::SlotValueChangedLogic(ASlot);
  if (!ASlot || ASlot->Name() != SlotIncludeLinked) return;
  // The merged list is brought up to date first, so it already fits the new setting when the main
  // window gets the message with the slot's name and value.
  ConsolidateDefinitions();
  FMessenger->SendToGUIMain(msgLibraryFolderChanged, 0, 0, nullptr, SlotIncludeLinked,
                            ASlot->Value());
}

bool TThemeManager::SlotGetEnabled(TSlot* ASlot) {
  if (ASlot && (ASlot->Name() == ThemeManagerSlotActiveAgents || ASlot->Name() == SlotConsolidated))
    return true;
  return TAdminManager::SlotGetEnabled(ASlot);
}

void TThemeManager::Response_NetworkChanged(TAgentMessage& AMessage) {
  const TAgent* links = DataLinkManager();
  // Only a message sent by the link manager matters, and only while linked items are included;
  // otherwise the links have no part in the merged list.
  if (!links || AMessage.Sender.data() != links || !GetIncludeAllLinkedItems()) return;
  ConsolidateDefinitions();
  // A changed list has normally queued a consolidation by now, and that suffices. If none is
  // waiting, for example because the changed links name the same items as before,
  // msgNetworkChanged is queued for all instead.
  if (!Queued(msgConsolidateDefinitions, TDataItemManager::Instance()))
    QueueForAll(msgNetworkChanged);
}
