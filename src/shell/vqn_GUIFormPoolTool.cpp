#include "shell/vqn_GUIFormPoolTool.h"

#include <QHBoxLayout>
#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Agents.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "shell/vqn_PoolTool.h"

namespace {

constexpr int AgentRole = Qt::UserRole + 1;

// The agents a refill shows, in pool order, and the shown agents of each shown manager.
struct TPoolShown {
  int Category{-1};
  bool TreeView{false};
  QList<TAgent*> Order;
  QSet<const TAgent*> Set;
  QHash<const TAgent*, QList<TAgent*>> Managed;
};

TAgent* ListAgent(const TAgentList* AList, qsizetype AIndex) {
  return dynamic_cast<TAgent*>(AList->GetSafeObject(AIndex));
}

// Whether an agent hangs under another shown agent in the tree view, so that it is no root: "All"
// groups agents under their managers, the other categories follow the sub-agent links.
bool IsLinkedPoolAgent(const TAgent* AAgent, const TPoolShown& AShown) {
  if (AShown.Category == 1) return AShown.Set.contains(AAgent->Manager());
  const TAgentList* supers = AAgent->SuperAgents();
  for (qsizetype i = 0; supers && i < supers->Count(); ++i)
    if (AShown.Set.contains(ListAgent(supers, i))) return true;
  return false;
}

// The nodes under ANode for AAgent's children (the roots for nil); a link back to an agent on the
// path is listed but not followed.
void AddPoolNodes(QTreeWidget* ATree, QTreeWidgetItem* ANode, const TAgent* AAgent, const TPoolShown& AShown) {
  QList<TAgent*> children;
  if (!AAgent) {
    for (TAgent* agent : AShown.Order)
      if (!AShown.TreeView || !IsLinkedPoolAgent(agent, AShown)) children << agent;
  } else if (AShown.Category == 1) {
    // In the manager's own order; what it manages outside its list comes last.
    const QList<TAgent*> managed = AShown.Managed.value(AAgent);
    QSet<const TAgent*> rest(managed.cbegin(), managed.cend());
    if (const auto* manager = dynamic_cast<const TAgentManager*>(AAgent); manager && manager->Agents())
      for (TAgent* agent : manager->Agents()->AgentsInOrder())
        if (rest.remove(agent)) children << agent;
    for (TAgent* agent : managed)
      if (rest.contains(agent)) children << agent;
  } else if (const TAgentList* subs = AAgent->SubAgents()) {
    for (qsizetype i = 0; i < subs->Count(); ++i)
      if (TAgent* agent = ListAgent(subs, i); agent && AShown.Set.contains(agent)) children << agent;
  }
  for (TAgent* agent : children) {
    const QStringList text{PoolAgentText(AShown.Category, agent)};
    auto* node = ANode ? new QTreeWidgetItem(ANode, text) : new QTreeWidgetItem(ATree, text);
    node->setData(0, AgentRole, QVariant::fromValue(static_cast<QObject*>(agent)));
    if (!AShown.TreeView) continue;
    bool repeated = false;
    for (const QTreeWidgetItem* up = ANode; up && !repeated; up = up->parent())
      repeated = up->data(0, AgentRole).value<QObject*>() == agent;
    if (!repeated) AddPoolNodes(ATree, node, agent, AShown);
  }
}

} // namespace

TGUIFormPoolTool::TGUIFormPoolTool(TAgent* AAgent) : TGUIFormToolAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormPoolTool"));
  auto* layout = new QVBoxLayout(PanelToolContent());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* filter = new QWidget(PanelToolContent());
  filter->setObjectName(QStringLiteral("GridPanelFilter"));
  auto* row = new QHBoxLayout(filter);
  row->setContentsMargins(2, 2, 2, 2);
  FFilterControl = new QLineEdit(filter);
  FFilterControl->setObjectName(QStringLiteral("FilterControl"));
  FFilterControl->setClearButtonEnabled(true);
  FToolButtonCategory = new QToolButton(filter);
  FToolButtonCategory->setObjectName(QStringLiteral("ToolButtonCategory"));
  FToolButtonCategory->setText(QStringLiteral("Visited"));
  FToolButtonCategory->setPopupMode(QToolButton::InstantPopup);
  FPopupMenuCategory = new QMenu(this);
  FPopupMenuCategory->setObjectName(QStringLiteral("PopupMenuCategory"));
  int count = 0;
  const TPoolCategory* categories = PoolCategories(count);
  for (int i = 0; i < count; ++i) {
    QAction* entry = FPopupMenuCategory->addAction(QString::fromLatin1(categories[i].Caption));
    entry->setData(categories[i].Tag);
    connect(entry, &QAction::triggered, this, [this, entry] {
      FToolButtonCategory->setDefaultAction(entry);
      SelectCategory(entry->data().toInt());
    });
    if (categories[i].SeparatorAfter) FPopupMenuCategory->addSeparator();
  }
  FToolButtonCategory->setMenu(FPopupMenuCategory);
  // Only the category set here is in use: the button stays hidden.
  FToolButtonCategory->hide();
  row->addWidget(FFilterControl, 1);
  row->addWidget(FToolButtonCategory);
  FPoolAgentTree = new QTreeWidget(PanelToolContent());
  FPoolAgentTree->setObjectName(QStringLiteral("PoolAgentTree"));
  FPoolAgentTree->setHeaderHidden(true);
  FPoolAgentTree->setRootIsDecorated(false);
  layout->addWidget(filter);
  layout->addWidget(FPoolAgentTree, 1);
  FPoolAgentTree->setContextMenuPolicy(Qt::CustomContextMenu);
  FPopupMenuTree = new QMenu(this);
  FPopupMenuTree->setObjectName(QStringLiteral("PopupMenuPoolAgentTree"));
  QAction* treeView = FPopupMenuTree->addAction(QStringLiteral("Tree View"));
  treeView->setObjectName(QStringLiteral("MITreeView"));
  treeView->setCheckable(true);
  connect(FPopupMenuTree, &QMenu::aboutToShow, treeView, [this, treeView] { treeView->setChecked(FTreeView); });
  connect(treeView, &QAction::triggered, this, [this](bool AChecked) { SetTreeView(AChecked); });
  connect(FPoolAgentTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& APosition) {
    FPopupMenuTree->popup(FPoolAgentTree->viewport()->mapToGlobal(APosition));
  });
  connect(FFilterControl, &QLineEdit::textChanged, this, [this] { Refill(); });
  connect(FFilterControl, &QLineEdit::returnPressed, this, &TGUIFormPoolTool::FilterReturnPressed);
  connect(FPoolAgentTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* AItem) {
    if (TAgent* agent = AgentOf(AItem->data(0, AgentRole).value<QObject*>()))
      Messenger()->Send(msgShowAgent, TContact(agent));
  });
  SelectCategory(6);
}

void TGUIFormPoolTool::SelectCategory(int ATag) {
  if (FCategory == ATag) return;
  QAction* chosen = nullptr;
  for (QAction* entry : FPopupMenuCategory->actions())
    if (!entry->isSeparator()) {
      chosen = entry;
      if (entry->data().toInt() == ATag) break;
    }
  if (chosen && FToolButtonCategory->defaultAction() != chosen) FToolButtonCategory->setDefaultAction(chosen);
  FCategory = ATag;
  Refill();
}

QList<TAgent*> TGUIFormPoolTool::ListedAgents() const {
  QList<TAgent*> agents;
  for (int i = 0; i < FPoolAgentTree->topLevelItemCount(); ++i)
    if (TAgent* agent = AgentOf(FPoolAgentTree->topLevelItem(i)->data(0, AgentRole).value<QObject*>()))
      agents << agent;
  return agents;
}

void TGUIFormPoolTool::SetTreeView(bool AValue) {
  if (FTreeView == AValue) return;
  FTreeView = AValue;
  FPoolAgentTree->setRootIsDecorated(AValue);
  Refill();
}

void TGUIFormPoolTool::Refill() {
  FPoolAgentTree->clear();
  const IMessageDirectory* directory = MessageCenter().Directory();
  if (!directory) return;
  const QString filter = FFilterControl->text().trimmed();
  TPoolShown shown;
  shown.Category = FCategory;
  shown.TreeView = FTreeView;
  for (QObject* object : directory->Agents()) {
    TAgent* agent = AgentOf(object);
    if (!IsPoolCategoryAgent(FCategory, agent)) continue;
    const QString text = PoolAgentText(FCategory, agent);
    if (!filter.isEmpty() && !text.contains(filter, Qt::CaseInsensitive)) continue;
    shown.Order << agent;
    shown.Set.insert(agent);
  }
  for (TAgent* agent : shown.Order)
    if (const TAgent* manager = agent->Manager(); manager && shown.Set.contains(manager))
      shown.Managed[manager] << agent;
  AddPoolNodes(FPoolAgentTree, nullptr, nullptr, shown);
  if (FTreeView) FPoolAgentTree->expandToDepth(0);
}


void TGUIFormPoolTool::FilterReturnPressed() {
  const QList<TAgent*> agents = ListedAgents();
  if (!agents.isEmpty()) Messenger()->Send(msgShowAgent, TContact(agents.first()));
}

void TGUIFormPoolTool::CreateToolContent() {
  UpdateContent();
}

void TGUIFormPoolTool::UpdateContent() {
  Refill();
}

void TGUIFormPoolTool::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormToolAgent::MessageHandler(AMessage);
  switch (AMessage.ID) {
  case msgAgentAdded:
  case msgAgentDisconnected:
  case msgAgentListChanged:
  case msgAgentRenamed:
    Refill();
    break;
  default:
    break;
  }
}
