/*
 * Keeps a theme's selection in one check list slot, "Items", which changes through the slot itself
 * or, one entry at a time, through msgIncludeAgent. ItemIDs reads the slot back as a list, from
 * which the theme manager merges the active themes. A change of the slot sends
 * msgManagedAgentModified to the live manager. The list class at the end hands out the agents
 * already cast to themes.
 */
#include "data/themes/vqn_ThemeAgent.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "data/themes/vqn_ThemeManager.h"

namespace {

const QString SlotItems = QStringLiteral("Items");

} // namespace

const TAgentClass* TThemeAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TThemeAgent, TAgent>();
  return cls;
}

TThemeAgent::TThemeAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

// The slot's value is one text, split into its entries anew on each call; a missing slot gives an
// empty list.
QStringList TThemeAgent::ItemIDs() const {
  const TSlot* items = SlotByName(SlotItems);
  return items ? ValueTextToEntries(items->Value()) : QStringList();
}

void TThemeAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 5;
}

void TThemeAgent::CreateSlots() {
  TAgent::CreateSlots();
  FSlots->AddSlotHeader(QStringLiteral("Header Select"), QStringLiteral("Select"));
  FSlots->AddSlotCheckList(SlotItems, SlotItems, MetadataRecords(QStringLiteral("DataItem")),
                           QString(), true);
}

void TThemeAgent::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  AddTask(msgIncludeAgent, static_cast<THandler>(&TThemeAgent::Response_IncludeAgent));
  TAgent::RegisterTaskEvents();
}

void TThemeAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  ReapplyModifiedSlots();
}

bool TThemeAgent::SlotGetAutoAccept(TSlot* ASlot) {
  // A selection of many items is taken over as a whole.
  if (ASlot && ASlot->Name() == SlotItems) return false;
  return TAgent::SlotGetAutoAccept(ASlot);
}

TObject* TThemeAgent::GetResults() const {
  return SlotByName(SlotItems);
}

void TThemeAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot || ASlot->Name() != SlotItems) return;
  if (QObject* themes = TThemeManager::Instance())
    FMessenger->Send(msgManagedAgentModified, themes);
}

void TThemeAgent::Response_IncludeAgent(TAgentMessage& AMessage) {
  TSlot* items = SlotByName(SlotItems);
  // Text1 is the entry to change: Option1 of 1 checks it, any other value unchecks it. With an
  // empty Text1 nothing is changed or saved.
  if (!items || AMessage.Text1.isEmpty()) return;
  if (AMessage.Option2 == 1) items->LogicOff();
  items->SetVIDChecked(AMessage.Text1, AMessage.Option1 == 1);
  items->LogicOn();
  FMessenger->Send(msgSaveAgent, this);
}

// ---- TThemeAgentList ----

TThemeAgentList::TThemeAgentList(bool AOwnsAgents, IRecordStore* ADefinitionProxy)
    : TUniformAgentList(AOwnsAgents, TThemeAgent::StaticAgentClass(), ADefinitionProxy) {}

TObject* TThemeAgentList::GetSafeObject(qsizetype AIndex) const {
  return GetTheme(AIndex);
}

TThemeAgent* TThemeAgentList::GetTheme(qsizetype AIndex) const {
  // The base class is named in the call because GetSafeObject of this class leads back to
  // GetTheme, and the two would call each other without end.
  return CachedCast<TThemeAgent>(TUniformAgentList::GetSafeObject(AIndex));
}
