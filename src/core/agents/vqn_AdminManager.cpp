/*
 * Adds visible, active and main agents to a manager, through check and select slots laid over its
 * list of managed agents. A changed slot runs the slot logic, which queues messages to the managed
 * agents and refills the menus, while messages coming from those agents write their flags back
 * into the same slots. A download first compiles the new agents, then lists their records as
 * visible, and the refresh after it makes the menus once. The family's two flags must be set
 * before the objects and slots are made, because both steps read them.
 */
#include "core/agents/vqn_AdminManager.h"

#include <QAction>
#include <QScopedValueRollback>
#include <QSet>

#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_Services.h"

namespace {

// These names are the keys for finding the slots as well as the text sent with msgSaveSlot, so a
// changed name would no longer match a slot saved under the old one.
const QString SlotVisibleAgents = QStringLiteral("Visible Agents");
const QString SlotActiveAgents = QStringLiteral("Active Agents");
const QString SlotMainAgent = QStringLiteral("Main Agent");
// Must stay the same text as the slot name in the agent manager, which creates this slot; here it
// is only looked up.
const QString AdminManagerSlotAgents = QStringLiteral("Agents");

// Gives the tool as a message addressee. The result is nil when there is no tool or it is no
// QObject, which QueueTo accepts by sending nothing.
QObject* TasksTool() {
  return dynamic_cast<QObject*>(Services().TasksTool);
}

} // namespace

TAdminManager::TAdminManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

TAdminManager::~TAdminManager() {
  FGUIComponentsExecuteMain.reset();
}

// The class is registered by the first call only; later calls return the same pointer.
const TAgentClass* TAdminManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TAdminManager, TAgentManager>();
  return cls;
}

TGUIComponentList* TAdminManager::GUIComponentList(const QString& AName) const {
  if (AName == QLatin1String("GUIComponentsExecuteMain")) return FGUIComponentsExecuteMain.get();
  return TAgentManager::GUIComponentList(AName);
}

// ---- set-up ----

void TAdminManager::InitializeProperties() {
  TAgentManager::InitializeProperties();
  FCanActivateAgents = false;
  FHasMainAgent = false;
}

// The execute list exists only for a family with a main agent. Elsewhere it stays nil, which
// UpdateExecuteMainActions takes as nothing to do.
void TAdminManager::CreateObjects() {
  TAgentManager::CreateObjects();
  if (FHasMainAgent) FGUIComponentsExecuteMain = std::make_unique<TGUIComponentList>();
}

// The numbers of this class go in before those of the base, because the first registration of a
// number wins.
void TAdminManager::RegisterTaskEvents() {
  AddManagerTask(msgSetMainAgent, &TAdminManager::Response_SetMainAgent);
  AddManagerTask(msgExecuteMainAgent, &TAdminManager::Response_ExecuteMainAgent);
  AddManagerTask(msgManagedActiveChanged, &TAdminManager::Response_ManagedActiveChanged);
  AddManagerTask(msgManagedVisibleChanged, &TAdminManager::Response_ManagedVisibleChanged);
  AddManagerTask(msgManagedAgentModified, &TAdminManager::Response_ManagedAgentModified);
  TAgentManager::RegisterTaskEvents();
}

// The slots take their entries from FAgents, so the agent list has to exist by now. Captions are
// made from the category: "Report" would give "Visible Reports" and "Main Report".
void TAdminManager::AddConfigureSlots() {
  FSlots->AddSlotHeader(QStringLiteral("Header Configure"), QStringLiteral("Configure"));
  FSlots->AddSlotCheckList(SlotVisibleAgents,
                           QStringLiteral("Visible ") + FCategoryCaption + QLatin1Char('s'),
                           FAgents.get(), QString(), true);
  // "0" is the default; it names no agent unless a managed agent has the ID "0".
  if (FCanActivateAgents)
    FSlots->AddSlotCheckList(SlotActiveAgents,
                             QStringLiteral("Active ") + FCategoryCaption + QLatin1Char('s'),
                             FAgents.get(), QStringLiteral("0"), true);
  if (FHasMainAgent)
    FSlots->AddSlotSelectList(SlotMainAgent, QStringLiteral("Main ") + FCategoryCaption,
                              FAgents.get(), QString(), true);
}

void TAdminManager::NotifyBuilt() {
  TAgentManager::NotifyBuilt();
  // Every compilable definition has its agent when construction ends.
  if (!Creating() || FCompiledOnCreation) return;
  // Set before compiling, so that a further notification during the compilation does not start a
  // second one.
  FCompiledOnCreation = true;
  CompileDefinitions();
}

// While the manager is being created the slot logic is left out, since its agents are compiled
// only at the end of construction. Afterwards the logic of each slot that is not a system slot
// runs again, even where the value is unchanged.
void TAdminManager::ApplyAllSlots() {
  TAgentManager::ApplyAllSlots();
  if (Creating()) return;
  // Visibility and activity reach the agents after every build.
  for (qsizetype i = 0; i < FSlots->Count(); ++i)
    if (TSlot* slot = FSlots->GetSlot(int(i)); slot && !slot->System()) SlotValueChangedLogic(slot);
}

// ---- properties ----

TAgent* TAdminManager::GetMainAgent() const {
  // The chosen agent is checked against the managed list as well, so a slot that still refers to
  // an agent no longer managed gives nil.
  if (!FHasMainAgent) return nullptr;
  const TSlot* slot = ManagerSlot(SlotMainAgent);
  TAgent* agent = slot ? AgentOf(slot->VAgent()) : nullptr;
  return agent && FAgents->ContainsAgent(agent) ? agent : nullptr;
}

// Walks the managed agents and asks the slot about each. The result therefore has the order of the
// agent list, and checked entries that belong to no managed agent drop out.
QList<TAgent*> TAdminManager::CheckedAgents(const QString& ASlotName) const {
  QList<TAgent*> result;
  const TSlot* slot = ManagerSlot(ASlotName);
  if (!slot) return result;
  for (TAgent* agent : FAgents->AgentsInOrder())
    if (slot->VAgentChecked(agent)) result << agent;
  return result;
}

QString TAdminManager::SlotValueToText(TSlot* ASlot) {
  // Entries that name no managed agent (such as the default "0") are not counted as agents.
  if (ASlot && (ASlot->Name() == SlotVisibleAgents || ASlot->Name() == SlotActiveAgents) &&
      ASlot->VLCount() > 0) {
    // Counts agents, not entries: a value of "0" without an agent of that ID reads "0 checked
    // entries", and one checked agent reads "1 checked entry".
    const qsizetype count = CheckedAgents(ASlot->Name()).size();
    return QString::number(count) + QLatin1String(" checked ") +
           (count == 1 ? QLatin1String("entry") : QLatin1String("entries"));
  }
  return TAgentManager::SlotValueToText(ASlot);
}

// ---- the manager's steps ----

void TAdminManager::AgentsChanged() {
  // The base sorts the list and refills the menus first. Then the focused and the main agent fall
  // back to index 0 if their slot no longer leads to an agent, both within one slot update.
  TAgentManager::AgentsChanged();
  FSlots->Reset();
  FSlots->BeginUpdate();
  if (TSlot* agents = ManagerSlot(AdminManagerSlotAgents); agents && !AgentOf(agents->VObject()))
    agents->SetValueIndex(0);
  if (FHasMainAgent)
    if (TSlot* main = ManagerSlot(SlotMainAgent); main && !GetMainAgent()) main->SetValueIndex(0);
  FSlots->EndUpdate();
  ReapplyModifiedSlots();
}

// A newly adopted agent is checked as visible, since IsVisibleAgent would otherwise keep it out of
// the show and execute menus. Only this one slot is saved, named in the message text.
void TAdminManager::AdoptAgent(TAgent* AAgent) {
  TAgentManager::AdoptAgent(AAgent);
  if (!AAgent) return;
  if (TSlot* visible = ManagerSlot(SlotVisibleAgents)) visible->SetVAgentChecked(AAgent, true);
  FMessenger->Send(msgSaveSlot, this, -1, -1, nullptr, SlotVisibleAgents);
}

// After the base has made the agents, the IDs of the downloaded new records are appended to
// "Visible Agents". With 3 and 5 listed and 5 and 7 downloaded, the value becomes 3, 5, 7. Stores
// other than the definition table's are ignored.
void TAdminManager::CompileNewAgents(IRecordStore* AProxy) {
  TAgentManager::CompileNewAgents(AProxy);
  if (!AProxy || AProxy != DefProxy()) return;
  TSlot* visible = ManagerSlot(SlotVisibleAgents);
  const TRecordList* downloaded = AProxy->DownloadedNewRecords();
  if (!visible || !downloaded) return;
  QStringList entries = ValueTextToEntries(visible->Value());
  // A set beside the list: thousands of downloaded records each ask whether they are listed.
  QSet<QString> listed(entries.cbegin(), entries.cend());
  for (qsizetype i = 0; i < downloaded->Count(); ++i)
    if (const TRecord* record = downloaded->Records(i); record && !listed.contains(record->ID())) {
      listed.insert(record->ID());
      entries << record->ID();
    }
  {
    // The menus hold an entry per agent: made once, by the refresh that follows the download.
    const QScopedValueRollback listing(FListingDownloaded, true);
    visible->SetValue(EntriesToValueText(entries));
  }
  FMessenger->Send(msgSaveAgent, this);
}

// Consolidates before the base refills the menus, so that the menus are made from the agents that
// remain after it.
void TAdminManager::RefreshAfterDownload(IRecordStore* AProxy) {
  if (AProxy && AProxy == DefProxy()) ConsolidateDefinitions();
  TAgentManager::RefreshAfterDownload(AProxy);
}

// The slot is reset first, so that ModifiedAfterReset tells whether this very removal changed it.
// An agent that was not checked ends the method there; otherwise consolidating and refilling the
// menus is done here, once.
void TAdminManager::AgentRemoved(TAgentList* ASender, TAgent* AAgent) {
  TAgentManager::AgentRemoved(ASender, AAgent);
  TSlot* visible = ManagerSlot(SlotVisibleAgents);
  if (!visible || !AAgent) return;
  visible->Reset();
  if (visible->VAgentChecked(AAgent)) {
    visible->LogicOff();
    visible->SetVAgentChecked(AAgent, false);
  }
  if (!visible->ModifiedAfterReset()) return;
  ConsolidateDefinitions();
  DoFinalize();
}

// Also refuses a name that a definition record already has, even if no agent was compiled from it.
// Without a definition table only the base rule counts.
bool TAdminManager::IsValidAgentName(const QString& AName) {
  if (!TAgentManager::IsValidAgentName(AName)) return false;
  const TRecordList* definitions = DefRecords();
  return !definitions || !definitions->GetByActiveLanguageName(AName);
}

// An agent shows only if the base does not hide it and it is checked. Without the slot no agent is
// visible.
bool TAdminManager::IsVisibleAgent(TAgent* AAgent) {
  const TSlot* visible = ManagerSlot(SlotVisibleAgents);
  return TAgentManager::IsVisibleAgent(AAgent) && visible && visible->VAgentChecked(AAgent);
}

// ---- slots ----

void TAdminManager::SlotValueChangedBasic(TSlot* ASlot) {
  TAgentManager::SlotValueChangedBasic(ASlot);
  // The execute actions carry the main agent's name and are disabled without one, so they follow
  // each change of this slot.
  if (ASlot && ASlot->Name() == SlotMainAgent) UpdateExecuteMainActions();
}

void TAdminManager::SlotValueChangedLogic(TSlot* ASlot) {
  TAgentManager::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotVisibleAgents) {
    // The agents and the tasks tool hear of the new visible set at once or with the active task.
    // The menus are refilled only after the manager was finalised, and not while a download is
    // being listed.
    QueueForManaged(msgManagedSetChanged);
    QueueTo(msgManagedSetChanged, TasksTool());
    if (Finalized() && !FListingDownloaded) DoFinalize();
  } else if (name == SlotActiveAgents) {
    // Definitions are consolidated before the message is queued, so it is addressed to the agents
    // that exist under the new setting.
    ConsolidateDefinitions();
    QueueForManaged(msgApplyActiveAgents);
    if (Finalized()) DoFinalize();
  }
}

bool TAdminManager::SlotGetEnabled(TSlot* ASlot) {
  // Overrides the base, which would enable this slot whenever there is a definition table.
  if (ASlot && ASlot->Name() == QLatin1String("Definition Count")) return false;
  return TAgentManager::SlotGetEnabled(ASlot);
}

bool TAdminManager::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  // The value offered is not looked at: the focus slot counts as valid as soon as the manager
  // holds an agent.
  if (ASlot && ASlot->Name() == AdminManagerSlotAgents) return FAgents && FAgents->Count() > 0;
  return TAgentManager::SlotGetValid(ASlot, AValue, AValueObject);
}

// ---- menus ----

void TAdminManager::DoFinalize() {
  TAgentManager::DoFinalize();
  // Follows the base because a rename or removal reaches this point too, and the hint may then
  // name a different main agent.
  UpdateExecuteMainActions();
  QueueTo(msgManagedSetChanged, TasksTool());
}

void TAdminManager::UpdateExecuteMainActions() {
  if (!FGUIComponentsExecuteMain) return;
  const TAgent* main = GetMainAgent();
  // A main agent called "Sales" gives "Execute Sales"; without one the hint is "Execute Main " and
  // the category.
  const QString hint = main ? QStringLiteral("Execute ") + main->Name()
                            : QStringLiteral("Execute Main ") + FCategoryCaption;
  for (qsizetype i = 0; i < FGUIComponentsExecuteMain->Count(); ++i) {
    auto* action = qobject_cast<QAction*>(FGUIComponentsExecuteMain->GetComponent(i));
    // The list may hold components that are no actions; they are passed over.
    if (!action) continue;
    action->setEnabled(main != nullptr);
    action->setStatusTip(hint);
    action->setToolTip(hint);
  }
}

void TAdminManager::BuildManageMenus() {
  // Caption and message of each menu entry, in menu order. The message -1 marks the separator and
  // is not sent.
  const QList<QPair<QString, qint32>> commands{
      {Caption(), msgShowAgent},
      {QStringLiteral("-"), -1},
      {QStringLiteral("New ") + FCategoryCaption + QStringLiteral(" ..."), msgMakeAgent},
      {QStringLiteral("Delete ") + FCategoryCaption + QStringLiteral(" ..."), msgEraseAgent},
      {QStringLiteral("Rename ") + FCategoryCaption + QStringLiteral(" ..."), msgRenameAgent}};
  for (qsizetype i = 0; i < FManageControls->Count(); ++i) {
    IActionHost* control = FManageControls->GetControl(i);
    if (!control || !control->CanHoldItems()) continue;
    // Emptied before filling, so that building the menu again does not double its entries.
    control->ClearSubItems();
    for (const auto& command : commands) {
      const QString& caption = command.first;
      const qint32 message = command.second;
      // A separator shows no text: the desktop style would draw the "-" beside its line.
      auto* action = new QAction(message == -1 ? QString() : caption, control->ActionParent());
      if (message == -1) {
        action->setSeparator(true);
      } else {
        SetActionTag(action, message);
        // The manager may go before the menu; then the click does nothing.
        QObject::connect(action, &QAction::triggered, this,
                         [this, message] { FMessenger->Send(message, this); });
      }
      control->AppendAction(action);
    }
  }
}

// ---- messages ----

void TAdminManager::Response_SetMainAgent(TAgentMessage& AMessage) {
  if (!FHasMainAgent) return;
  // Resolved through the managed list, so a tag that is not a managed agent leaves the main agent
  // as it is.
  TAgent* agent = ManagedAgentOfTag(AMessage.Tag);
  if (TSlot* main = ManagerSlot(SlotMainAgent); main && agent) main->SetVAgent(agent);
}

void TAdminManager::Response_ExecuteMainAgent(TAgentMessage&) {
  TAgent* main = GetMainAgent();
  // A family that has set no execute message, so that it is still -1, runs nothing here.
  if (main && FExecuteMessage != -1) FMessenger->Send(FExecuteMessage, main);
}

// Writes a flag reported by an agent into the check list. Senders that this manager does not hold
// or accept are ignored, because such a message may come from an agent of another family.
void TAdminManager::FollowManagedFlag(TAgentMessage& AMessage, const QString& ASlotName,
                                      bool AChecked) {
  TAgent* sender = AgentOf(AMessage.Sender.data());
  if (!sender || !FAgents->ContainsAgent(sender) || !FAgents->IsAcceptable(sender)) return;
  if (TSlot* slot = ManagerSlot(ASlotName)) slot->SetVAgentChecked(sender, AChecked);
}

void TAdminManager::Response_ManagedActiveChanged(TAgentMessage& AMessage) {
  const TAgent* sender = AgentOf(AMessage.Sender.data());
  // A nil sender yields false here, but FollowManagedFlag returns for it before the flag is used.
  FollowManagedFlag(AMessage, SlotActiveAgents, sender && sender->ManagedActive());
}

void TAdminManager::Response_ManagedVisibleChanged(TAgentMessage& AMessage) {
  const TAgent* sender = AgentOf(AMessage.Sender.data());
  FollowManagedFlag(AMessage, SlotVisibleAgents, sender && sender->ManagedVisible());
}

void TAdminManager::Response_ManagedAgentModified(TAgentMessage&) {
  ConsolidateDefinitions();
}
