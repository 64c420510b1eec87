#include "vqn_GUIFormPoolTool.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "vqn_Messages.h"
#include "vqn_MessageIDs.h"
#include "vqn_PoolTool.h"

namespace {

constexpr int AgentRole = Qt::UserRole + 1;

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

void TGUIFormPoolTool::Refill() {
  FPoolAgentTree->clear();
  const IMessageDirectory* directory = MessageCenter().Directory();
  if (!directory) return;
  const QString filter = FFilterControl->text().trimmed();
  for (QObject* object : directory->Agents()) {
    const TAgent* agent = AgentOf(object);
    if (!IsPoolCategoryAgent(FCategory, agent)) continue;
    const QString text = PoolAgentText(FCategory, agent);
    if (!filter.isEmpty() && !text.contains(filter, Qt::CaseInsensitive)) continue;
    auto* node = new QTreeWidgetItem(FPoolAgentTree, {text});
    node->setData(0, AgentRole, QVariant::fromValue(object));
  }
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
