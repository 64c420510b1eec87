/*
 * Builds a window for managing a list of agents on top of the generic agent window: extra pages,
 * menu items and a filterable tree. The constructor makes the pages and menus; AfterConstruction
 * then sets the captions and makes the tree and its filter, because it needs the agent and calls a
 * virtual method. A selection in the tree is stored in the "Agents" slot, from which the clone
 * command reads it. Commands leave as messages to the agent, and the Response_ methods bring
 * slots, filter and tree up to date afterwards.
 */
#include "gui/forms/vqn_GUIFormAgentManager.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/agents/vqn_AgentManager.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "gui/support/vqn_GUIFonts.h"

namespace {

// These spellings must match the slots: SlotAgents is looked up with GetSlotByName, the other two
// are compared with IDNameBase in IsVisibleSlot. With a different spelling the lookup or
// comparison quietly fails.
const QString SlotAgents = QStringLiteral("Agents");
const QString DownloadRecords = QStringLiteral("Download Records");
const QString UploadRecords = QStringLiteral("Upload Records");

QAction* FormAgentManagerAddItem(QMenu* AMenu, const char* AName, const QString& ACaption) {
  QAction* item = AMenu->addAction(ACaption);
  item->setObjectName(QString::fromLatin1(AName));
  return item;
}

QVBoxLayout* TightVBox(QWidget* AWidget) {
  auto* layout = new QVBoxLayout(AWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// The match is exact and case-sensitive. ASlot must not be null; IsVisibleSlot tests that before
// calling.
bool InSection(const TSlot* ASlot, std::initializer_list<const char*> ASections) {
  for (const char* section : ASections)
    if (ASlot->Section() == QLatin1String(section)) return true;
  return false;
}

} // namespace

TGUIFormAgentManager::TGUIFormAgentManager(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormAgentManager"));
  BuildManagerPages();
  BuildManagerMenus();
}

// The filter control goes first because it was given the tree's FilteredAgents list. Either
// pointer may be null here, and delete then does nothing.
TGUIFormAgentManager::~TGUIFormAgentManager() {
  delete FFilterControl.data();
  delete FManagedAgentTree.data();
}

void TGUIFormAgentManager::BuildManagerPages() {
  FPageAgents = new QWidget(PageControlPages());
  FPageAgents->setObjectName(QStringLiteral("PageAgents"));
  FPanelAgents = new QFrame(FPageAgents);
  FPanelAgents->setObjectName(QStringLiteral("PanelAgents"));
  TightVBox(FPageAgents)->addWidget(FPanelAgents);
  auto* agentsLayout = TightVBox(FPanelAgents);
  FGridPanelFilter = new QFrame(FPanelAgents);
  FGridPanelFilter->setObjectName(QStringLiteral("GridPanelFilter"));
  agentsLayout->addWidget(FGridPanelFilter);
  FPanelTree = new QFrame(FPanelAgents);
  FPanelTree->setObjectName(QStringLiteral("PanelTree"));
  // The tree panel and the "No entries" label both have stretch 1, but AfterConstruction shows
  // just one of them, which then fills the space below the filter row.
  agentsLayout->addWidget(FPanelTree, 1);
  FLabelNoEntries = new QLabel(QStringLiteral("No entries to display"), FPanelAgents);
  FLabelNoEntries->setObjectName(QStringLiteral("LabelNoEntries"));
  FLabelNoEntries->setAlignment(Qt::AlignCenter);
  agentsLayout->addWidget(FLabelNoEntries, 1);

  FPageDownload = new QWidget(PageControlPages());
  FPageDownload->setObjectName(QStringLiteral("PageDownload"));
  FPageUpload = new QWidget(PageControlPages());
  FPageUpload->setObjectName(QStringLiteral("PageUpload"));
  // In place of the Design and Exchange pages, ahead of Admin.
  const int at = PageIndexOf(PageExchange()) + 1;
  // The three pages take consecutive places right after Exchange: with Exchange at index 4,
  // General gets 5, Download 6 and Upload 7.
  InsertPage(at, FPageAgents, QStringLiteral("General"));
  InsertPage(at + 1, FPageDownload, QStringLiteral("Download"));
  InsertPage(at + 2, FPageUpload, QStringLiteral("Upload"));
  SetExchangePages(FPageDownload, FPageUpload);
}

void TGUIFormAgentManager::BuildManagerMenus() {
  PopupMenuData()->addSeparator();
  FMIDataSaveManagedAgents = FormAgentManagerAddItem(PopupMenuData(), "MIDataSaveManagedAgents",
                                                     QStringLiteral("Save Managed Agents"));
  connect(FMIDataSaveManagedAgents, &QAction::triggered, this, [this] { SaveManagedAgents(); });

  QMenu* run = PopupMenuRun();
  // The captions end in a space because the category word is added in AfterConstruction. Without a
  // manager they stay as they are here.
  FMIRunMakeAgent = FormAgentManagerAddItem(run, "MIRunMakeAgent", QStringLiteral("New "));
  FMIRunCloneAgent = FormAgentManagerAddItem(run, "MIRunCloneAgent", QStringLiteral("Clone "));
  FMIRunRenameAgent = FormAgentManagerAddItem(run, "MIRunRenameAgent", QStringLiteral("Rename "));
  FMIRunEraseAgent = FormAgentManagerAddItem(run, "MIRunEraseAgent", QStringLiteral("Erase "));
  connect(FMIRunMakeAgent, &QAction::triggered, this, [this] { MakeAgent(); });
  connect(FMIRunCloneAgent, &QAction::triggered, this, [this] { CloneAgent(); });
  connect(FMIRunRenameAgent, &QAction::triggered, this, [this] { RenameAgent(); });
  connect(FMIRunEraseAgent, &QAction::triggered, this, [this] { EraseAgent(); });

  SetButtonHint(hbRefresh, QStringLiteral("Compile managed agents"));
  SetButtonStatusTip(hbRefresh, QStringLiteral("Compile managed agents"));

  // This window's own HelpFile replaces the generic one.
  disconnect(ToolButtonAdminHelpFile(), &QToolButton::clicked, this, nullptr);
  connect(ToolButtonAdminHelpFile(), &QToolButton::clicked, this, [this] { AdminHelpFile(); });
}

// The order matters. The tree must exist before the filter control, which takes its FilteredAgents
// list, and the callbacks and the filter are set before the source agents are handed over.
void TGUIFormAgentManager::AfterConstruction() {
  TGUIFormAgent::AfterConstruction();
  if (const TAgentManager* manager = Agent()) {
    const QString category = manager->CategoryCaption();
    FMIRunMakeAgent->setText(QStringLiteral("New ") + category);
    FMIRunCloneAgent->setText(QStringLiteral("Clone ") + category);
    FMIRunRenameAgent->setText(QStringLiteral("Rename ") + category);
    FMIRunEraseAgent->setText(QStringLiteral("Erase ") + category);
  }
  CreateAgentTree();
  FFilterControl = new TFilterControl(
      FGridPanelFilter, FManagedAgentTree ? FManagedAgentTree->FilteredAgents() : nullptr);
  FFilterControl->OnReturnPressed = [this](TFilter*) { FilterReturnPressed(); };
  FLabelNoEntries->setVisible(FManagedAgentTree.isNull());
  FPanelTree->setVisible(!FManagedAgentTree.isNull());
  // CreateAgentTree may be overridden and leave no tree. The filter control then works without a
  // list, the label is visible, and there is nothing more to connect.
  if (!FManagedAgentTree) return;
  FManagedAgentTree->SetOnIsValidAgent([this](TAgent* AAgent) { return IsValidAgent(AAgent); });
  FManagedAgentTree->SetOnAgentSelected(
      [this](const QString&, TAgent* AAgent, TAgentList*) { AgentSelected(AAgent); });
  FManagedAgentTree->SetFilterControl(FFilterControl);
  TAgentManager* manager = Agent();
  if (!manager) return;
  // The tree goes on using the manager's own list, hence the connection below that clears it. The
  // tree is the context of that connection, so the captured pointer is not used once the tree is
  // gone.
  FManagedAgentTree->SetSourceAgents(manager->Agents());
  // The manager's list dies with it while the closing window may live on a little.
  connect(manager, &QObject::destroyed, FManagedAgentTree,
          [tree = FManagedAgentTree.data()] { tree->SetSourceAgents(nullptr); });
}

TAgentManager* TGUIFormAgentManager::Agent() const {
  // The qualified call is needed, as a plain Agent() would call this method again. The cast gives
  // null for no agent or one of another class, and callers test for that.
  return dynamic_cast<TAgentManager*>(TGUIFormAgent::Agent());
}

// -- the tree --

void TGUIFormAgentManager::CreateAgentTree() {
  FManagedAgentTree = MakeObjectTree<TManagedAgentTree>(this, FPanelTree);
  PlaceTree(FManagedAgentTree);
}

// May be called repeatedly: the layout is made on the first call, and a tree already in it is not
// added again.
void TGUIFormAgentManager::PlaceTree(QWidget* ATree) {
  if (!ATree) return;
  QLayout* layout = FPanelTree->layout();
  if (!layout) layout = TightVBox(FPanelTree);
  if (layout->indexOf(ATree) < 0) layout->addWidget(ATree);
}

// Accepts every agent. A derived window can override it to narrow the tree, which asks through the
// callback set in AfterConstruction.
bool TGUIFormAgentManager::IsValidAgent(TAgent* AAgent) {
  Q_UNUSED(AAgent)
  return true;
}

// Shared by the added, removed and list-changed responses: the slots are restored first, then the
// filter is refreshed.
void TGUIFormAgentManager::AgentListChanged() {
  RestoreSlots();
  if (FFilterControl) FFilterControl->Refresh();
}

// Enter opens the first agent in the tree, but not in search mode. An empty tree sends nothing.
void TGUIFormAgentManager::FilterReturnPressed() {
  if (!FFilterControl || FFilterControl->SearchMode() || !FManagedAgentTree) return;
  if (TAgent* first = AgentOf(FManagedAgentTree->FirstObject()))
    Messenger()->Send(msgShowAgent, TContact(first));
}

// The slot, not the tree, holds the selection: SelectedAgent reads it back from there. Without
// slots or without an "Agents" slot the selection is dropped.
void TGUIFormAgentManager::AgentSelected(TAgent* AAgent) {
  if (TSlot* slot = Slots() ? Slots()->GetSlotByName(SlotAgents) : nullptr) slot->SetVAgent(AAgent);
}

TAgent* TGUIFormAgentManager::SelectedAgent() const {
  const TSlot* slot = Slots() ? Slots()->GetSlotByName(SlotAgents) : nullptr;
  return slot ? AgentOf(slot->VObject()) : nullptr;
}

// -- commands --

void TGUIFormAgentManager::MakeAgent() {
  SendToAgent(msgMakeAgent);
}

void TGUIFormAgentManager::CloneAgent() {
  // The agent to copy travels with the message, so nothing is sent without a selection. Rename and
  // Erase send the bare message instead.
  if (TAgent* agent = SelectedAgent()) SendToAgent(msgCloneAgent, 0, 0, agent);
}

void TGUIFormAgentManager::RenameAgent() {
  SendToAgent(msgRenameAgent);
}

void TGUIFormAgentManager::EraseAgent() {
  SendToAgent(msgEraseAgent);
}

void TGUIFormAgentManager::SaveManagedAgents() {
  SendToAgent(msgSaveManagedAgents);
}

void TGUIFormAgentManager::AdminHelpFile() {
  const TAgentManager* manager = Agent();
  // Writes one class name per line into the Admin memo; without a manager the memo is emptied.
  MemoAdmin()->setPlainText(manager ? manager->ClassNames().join(QLatin1Char('\n')) : QString());
}

// -- pages, menus and tool bars --

void TGUIFormAgentManager::ConfigurePage(QWidget* APage) {
  TGUIFormAgent::ConfigurePage(APage);
  // Runs after the inherited method so that hiding the Design tab has the last word.
  if (APage == PageDesign()) SetPageTabVisible(APage, false);
}

void TGUIFormAgentManager::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  // The items are null until BuildManagerMenus has run, which is after the pages were inserted.
  // One test covers the four, as they are made together.
  if (!FMIRunMakeAgent) return;
  const bool general = GetActivePage() == FPageAgents;
  for (QAction* item : {FMIRunMakeAgent, FMIRunCloneAgent, FMIRunRenameAgent, FMIRunEraseAgent})
    item->setVisible(general);
  // New and Clone need a named user. Rename and Erase depend on the list instead: a count of 0
  // disables them, 1 is enough to enable them.
  const IUserAgent* user = Services().UserAgent;
  const bool named = user && !user->GetIsAnonymous();
  FMIRunMakeAgent->setEnabled(named);
  FMIRunCloneAgent->setEnabled(named);
  const TAgentManager* manager = Agent();
  const bool hasAgents = manager && manager->Agents() && manager->Agents()->Count() > 0;
  FMIRunRenameAgent->setEnabled(hasAgents);
  FMIRunEraseAgent->setEnabled(hasAgents);
}

// -- slots --

bool TGUIFormAgentManager::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (TGUIFormAgent::GetMustShowExternalEditor(ASlot, APage)) return true;
  // The null test matters as long as the page fields are still null themselves, since a null APage
  // would then compare equal to them.
  if (APage && (APage == FPageDownload || APage == FPageUpload)) return true;
  return ASlot && (ASlot->Name() == QLatin1String("Definition Count") ||
                   ASlot->Name() == QLatin1String("Consolidated Definitions"));
}

bool TGUIFormAgentManager::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  const bool inherited = TGUIFormAgent::GetDefaultShowExternalEditor(ASlot, APage);
  // The extra rule, caption elements with a value list, holds for the General page; other pages
  // keep the inherited answer.
  if (APage != FPageAgents) return inherited;
  return inherited || (ASlot && ASlot->Section() == QLatin1String("Header Caption Elements") &&
                       ASlot->HasValueList());
}

// The first matching test decides, and the inherited rule is asked only when none matches. So
// "Exchange Refresh Only" stays on Download even if its section is one of the exchange sections,
// which would show it on Upload as well.
bool TGUIFormAgentManager::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  const QWidget* page = GetActivePage();
  if (InSection(ASlot, {"Header Edit", "Header Status", "Header Caption Elements"}))
    return page == FPageAgents;
  if (ASlot->IDNameBase() == DownloadRecords ||
      ASlot->Name() == QLatin1String("Exchange Refresh Only"))
    return page == FPageDownload;
  if (ASlot->IDNameBase() == UploadRecords ||
      InSection(ASlot, {"Header Reading Permission", "Header Writing Permission"}))
    return page == FPageUpload;
  if (InSection(ASlot,
                {"Header Exchange Mode", "Header Exchange Filter", "Header Exchange Select"}))
    return page == FPageDownload || page == FPageUpload;
  return TGUIFormAgent::IsVisibleSlot(ASlot);
}

void TGUIFormAgentManager::SlotsRefreshed() {
  TGUIFormAgent::SlotsRefreshed();
  // In filter mode the filter is run again, because its result was worked out before the slots
  // were refreshed.
  if (FFilterControl && FFilterControl->FilterMode()) FFilterControl->Execute();
}

// -- messages --

void TGUIFormAgentManager::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormAgent::MessageHandler(AMessage);
  // The inherited handler has already dealt with the message; a finished compile can change what
  // the filter matches.
  if (AMessage.ID == msgManagedAgentsCompiled && FFilterControl) FFilterControl->Refresh();
}

void TGUIFormAgentManager::Response_AgentAdded(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  AgentListChanged();
}

void TGUIFormAgentManager::Response_AgentRemoved(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  AgentListChanged();
}

void TGUIFormAgentManager::Response_AgentListChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  AgentListChanged();
}

void TGUIFormAgentManager::Response_AgentRenamed(TAgentMessage& AMessage) {
  // The sender is the renamed agent, so updating its own node is enough and the slots are not
  // restored.
  const TAgent* sender = AgentOf(AMessage.Sender.data());
  if (sender && FManagedAgentTree) FManagedAgentTree->UpdateObject(sender->Identity());
}

void TGUIFormAgentManager::UpdateFont() {
  TGUIFormAgent::UpdateFont();
  // The null tests allow a font change before the panel or the tree has been made.
  if (FPanelAgents) FPanelAgents->setFont(DesktopFont(GlobalFont()));
  if (FManagedAgentTree) FManagedAgentTree->UpdateFont();
}

// -- managed agent tree --

TManagedAgentTree::TManagedAgentTree(QWidget* AOwner, QWidget* AParent)
    : TAgentTree(AOwner, AParent) {}

// Finds the definitions through the owner window, not the parent panel. Each link from window to
// manager to records may be missing, and the result is then null.
TFieldDefinitionList* TManagedAgentTree::GetFieldDefinitions() {
  const auto* window = qobject_cast<TGUIFormAgentManager*>(OwnerWindow());
  const TAgentManager* manager = window ? window->Agent() : nullptr;
  const TRecordList* records = manager ? manager->DefRecords() : nullptr;
  return records ? records->GetFieldDefinitions() : nullptr;
}
