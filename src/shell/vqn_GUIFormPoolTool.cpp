/*
 * Fills a tool window with a tree of the agent container's agents, narrowed by a category and a
 * filter. The tree holds the category and calls back into the window to test an agent, and the
 * window reads the category from the tree for that test. Messages about added, removed or
 * reordered agents lead to TPoolAgentTree::Refresh, while a rename updates one entry. The tree
 * must let go of the container before the container's list is freed, which both the agent's
 * destroyed signal and the window's destructor see to.
 */
#include "shell/vqn_GUIFormPoolTool.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Agents.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/system/vqn_Variables.h"
#include "gui/support/vqn_GUIFonts.h"
#include "shell/vqn_PoolTool.h"

namespace {

// The agent container, as the message center knows it; nil while there is none.
TAgentList* PoolSource() {
  // The cast also gives nil when the directory is some other kind than a TAgentList, so callers
  // have one case to test.
  return dynamic_cast<TAgentList*>(MessageCenter().Directory());
}

} // namespace

// ---- TPoolAgentTree ----

TPoolAgentTree::TPoolAgentTree(QWidget* AOwner, QWidget* AParent) : TAgentTree(AOwner, AParent) {
  setObjectName(QStringLiteral("PoolAgentTree"));
  setUniformRowHeights(true);
}

void TPoolAgentTree::SetCategory(int AValue) {
  if (FCategory == AValue) return;
  // Stored before the refresh, because the validity test and the captions read the category while
  // the tree is renewed.
  FCategory = AValue;
  Refresh();
}

void TPoolAgentTree::Refresh() {
  TFilterControl* control = FilterControl();
  // Without a filter control there is nothing to execute, so the tree is built directly.
  if (!control) {
    Build();
    return;
  }
  // A search would move the focus, and ask the user when nothing matches: in search mode the
  // list is only renewed.
  if (control->SearchMode()) {
    // The valid objects are copied before the build, so that the tree is made from the renewed
    // list.
    control->CopyValidObjects();
    Build();
  } else {
    control->Execute();
  }
}

void TPoolAgentTree::GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                                      TVirtualNode* ANode) {
  Q_UNUSED(ATag)
  Q_UNUSED(ANode)
  AText = PoolAgentText(FCategory, dynamic_cast<TAgent*>(AObject));
}

bool TPoolAgentTree::HasLinkedAgents(TAgent* AAgent) {
  // In category 1 the tree follows management: an agent counts as linked when its manager is shown
  // as well. If A manages B, B is linked while A is listed, and no longer linked once the filter
  // drops A.
  if (FCategory != 1) return TAgentTree::HasLinkedAgents(AAgent);
  return AAgent && IsInShownList(AAgent->Manager());
}

void TPoolAgentTree::AddLinkedChildren(TVirtualNode* ANode, TVirtualNodePointerList* AQueue) {
  if (FCategory != 1) {
    TAgentTree::AddLinkedChildren(ANode, AQueue);
    return;
  }
  TAgent* manager = NodeToAgent(ANode);
  if (!manager) return;
  // In the manager's own order; what it manages outside its list comes last, in pool order.
  QList<TAgent*> children;
  // A manager that is no TAgentManager, or has no list, skips this step and gets its children from
  // the loop below.
  if (const auto* agentManager = dynamic_cast<const TAgentManager*>(manager);
      agentManager && agentManager->Agents())
    for (TAgent* agent : agentManager->Agents()->AgentsInOrder())
      if (agent->Manager() == manager && IsInShownList(agent)) children << agent;
  // The contains test keeps an agent from being added twice. With a manager's list of B, C and
  // shown agents C, D, B, all managed by it, the first loop gives B, C and this one adds only D.
  for (TAgent* agent : ShownAgents())
    if (agent->Manager() == manager && !children.contains(agent)) children << agent;
  for (TAgent* agent : children) {
    TVirtualNode* child = AddObjectNode(ANode, agent, nullptr);
    // A repeated agent still gets its node but is not queued, so it is not expanded again. If A
    // manages B and B manages A, the branch ends at A, B, A instead of growing without end.
    if (!IsRepeatedOnPath(child)) AQueue->AddNode(child);
  }
}

// ---- TGUIFormPoolTool ----

TGUIFormPoolTool::TGUIFormPoolTool(TAgent* AAgent) : TGUIFormToolAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormPoolTool"));
  FPopupMenuCategory = new QMenu(this);
  FPopupMenuCategory->setObjectName(QStringLiteral("PopupMenuCategory"));
  int count = 0;
  const TPoolCategory* categories = PoolCategories(count);
  for (int i = 0; i < count; ++i) {
    QAction* entry = FPopupMenuCategory->addAction(QString::fromLatin1(categories[i].Caption));
    entry->setData(categories[i].Tag);
    // The handler uses the category button, which is created further down; that works because it
    // runs only when the entry is triggered.
    connect(entry, &QAction::triggered, this, [this, entry] {
      FToolButtonCategory->setDefaultAction(entry);
      SelectCategory(entry->data().toInt());
    });
    if (categories[i].SeparatorAfter) FPopupMenuCategory->addSeparator();
  }
  // The filter and the category button stand where the tool's title would.
  FGridPanelFilter = new QFrame(PanelToolControl());
  FGridPanelFilter->setObjectName(QStringLiteral("GridPanelFilter"));
  FToolButtonCategory = new QToolButton(PanelToolControl());
  FToolButtonCategory->setObjectName(QStringLiteral("ToolButtonCategory"));
  FToolButtonCategory->setText(QStringLiteral("Visited"));
  FToolButtonCategory->setPopupMode(QToolButton::InstantPopup);
  FToolButtonCategory->setMenu(FPopupMenuCategory);
  // The default action gives the button its text, replacing the one set above. value(0) yields nil
  // for an empty menu, and then the earlier text stays.
  FToolButtonCategory->setDefaultAction(FPopupMenuCategory->actions().value(0));
  // Only the category set here is in use: the button stays hidden.
  FToolButtonCategory->hide();
  // The filter takes the row's width but the button's; the row's spacer gives way.
  if (auto* row = qobject_cast<QBoxLayout*>(PanelToolControl()->layout())) {
    // With the spacers at stretch 0 and the filter at 1, the spare width goes to the filter.
    for (int i = 0; i < row->count(); ++i)
      if (row->itemAt(i)->spacerItem()) row->setStretch(i, 0);
    row->addWidget(FGridPanelFilter, 1);
    row->addWidget(FToolButtonCategory);
  }

  auto* layout = new QVBoxLayout(PanelToolContent());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* panelTree = new QFrame(PanelToolContent());
  panelTree->setObjectName(QStringLiteral("PanelTree"));
  auto* treeLayout = new QVBoxLayout(panelTree);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panelTree, 1);
  FPoolAgentTree = MakeObjectTree<TPoolAgentTree>(this, panelTree);
  // Adds the tree only if MakeObjectTree has not already placed it in this layout.
  if (treeLayout->indexOf(FPoolAgentTree) < 0) treeLayout->addWidget(FPoolAgentTree);
  // The validity test and the filter are set before the source, so both are in place when the
  // agents arrive. The filter control works on the tree's own FilteredAgents list and therefore
  // needs the tree first.
  FPoolAgentTree->SetOnIsValidAgent([this](TAgent* AAgent) { return IsValidPoolAgent(AAgent); });
  FFilterControl = new TFilterControl(FGridPanelFilter, FPoolAgentTree->FilteredAgents());
  FFilterControl->OnReturnPressed = [this](TFilter*) { FilterReturnPressed(); };
  FPoolAgentTree->SetFilterControl(FFilterControl);
  FPoolAgentTree->SetSourceAgents(PoolSource());
  // The container frees its tools before the rest of its agents and its list, and this window
  // may go later than its tool: the tree lets go of the container with the tool.
  if (AAgent)
    connect(AAgent, &QObject::destroyed, FPoolAgentTree.data(),
            [tree = FPoolAgentTree.data()] { tree->SetSourceAgents(nullptr); });
  // Comes last because a change of category refreshes the tree, which needs its test, filter and
  // source by then.
  SelectCategory(6);
}

TGUIFormPoolTool::~TGUIFormPoolTool() {
  // The tree lets go of the container before the filter and the tree go.
  if (TPoolAgentTree* tree = FPoolAgentTree.data()) tree->SetSourceAgents(nullptr);
}

int TGUIFormPoolTool::Category() const {
  return FPoolAgentTree ? FPoolAgentTree->Category() : -1;
}

void TGUIFormPoolTool::SelectCategory(int ATag) {
  if (!FPoolAgentTree || FPoolAgentTree->Category() == ATag) return;
  QAction* chosen = nullptr;
  // Ends at the entry with the tag, or at the last entry when none has it. With entries tagged 2,
  // 5 and 7, tag 5 stops at the second, while tag 4 runs through and leaves 7 chosen.
  for (QAction* entry : FPopupMenuCategory->actions())
    if (!entry->isSeparator()) {
      chosen = entry;
      if (entry->data().toInt() == ATag) break;
    }
  if (chosen && FToolButtonCategory->defaultAction() != chosen)
    FToolButtonCategory->setDefaultAction(chosen);
  FPoolAgentTree->SetCategory(ATag);
}

QList<TAgent*> TGUIFormPoolTool::ListedAgents() const {
  QList<TAgent*> agents;
  const TVirtualNode* root = FPoolAgentTree ? FPoolAgentTree->RootNode() : nullptr;
  // Takes the direct children of the root, so agents nested under another agent are not in the
  // result. Without a tree or a root the list is empty.
  for (int i = 0; root && i < root->ChildCount(); ++i)
    if (TAgent* agent = FPoolAgentTree->NodeToAgent(root->Child(i))) agents << agent;
  return agents;
}

bool TGUIFormPoolTool::IsValidPoolAgent(TAgent* AAgent) const {
  // The category is read at each call, so the callback given to the tree stays right after a
  // change of category.
  return IsPoolCategoryAgent(Category(), AAgent);
}

void TGUIFormPoolTool::FilterReturnPressed() {
  // Return opens an agent only while filtering; in search mode this handler leaves the key alone.
  if (!FFilterControl || FFilterControl->SearchMode() || !FPoolAgentTree) return;
  if (TAgent* first = AgentOf(FPoolAgentTree->FirstObject()))
    Messenger()->Send(msgShowAgent, TContact(first));
}

void TGUIFormPoolTool::RefreshFilter() {
  // Nothing is renewed while the application closes, when agents leave one after another.
  if (!ApplicationClosing && FPoolAgentTree) FPoolAgentTree->Refresh();
}

void TGUIFormPoolTool::CreateToolContent() {
  UpdateContent();
}

void TGUIFormPoolTool::UpdateContent() {
  if (ApplicationClosing || !FPoolAgentTree) return;
  // The container is asked for again at each update, since it may have come, gone or changed. A
  // different one is handed to the tree, nil included; the same one only needs a refresh.
  TAgentList* source = PoolSource();
  if (FPoolAgentTree->GetSourceList() != source)
    FPoolAgentTree->SetSourceAgents(source);
  else
    RefreshFilter();
}

void TGUIFormPoolTool::Response_AgentAdded(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  RefreshFilter();
}

void TGUIFormPoolTool::Response_AgentRenamed(TAgentMessage& AMessage) {
  // A rename updates the one entry by identity and does not run the filter. A message whose sender
  // is no agent is ignored.
  const TAgent* agent = AgentOf(AMessage.Sender.data());
  if (FPoolAgentTree && agent) FPoolAgentTree->UpdateObject(agent->AgentIdentity());
}

void TGUIFormPoolTool::Response_AgentRemoved(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  RefreshFilter();
}

void TGUIFormPoolTool::Response_AgentListChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  RefreshFilter();
}

void TGUIFormPoolTool::Response_LanguageChanged(TAgentMessage& AMessage) {
  TGUIFormToolAgent::Response_LanguageChanged(AMessage);
  if (FPoolAgentTree) FPoolAgentTree->RepaintNodes();
}

void TGUIFormPoolTool::ToolFontChanged() {
  if (!FPoolAgentTree) return;
  FPoolAgentTree->setFont(DesktopFont(GlobalFont()));
  // Follows setFont, so that the tree adjusts itself to the new font and not the old one.
  FPoolAgentTree->UpdateFont();
}
