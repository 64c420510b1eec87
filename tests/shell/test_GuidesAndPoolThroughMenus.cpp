// Guides and the pool as a user reaches them from a fresh data folder: "Tools" › "Guides" ›
// "Manage" makes an MCM guide that, as the main guide, docks as the guide tool with its tree
// pane; the pool tool lists the example's data items by name and never a hidden agent.
#include "MainWindowFixture.h"

#include "analysis/guides/vqn_GUIFormGuideTool.h"
#include "analysis/guides/vqn_GuideManager.h"
#include "analysis/guides/vqn_MCMGuide.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/projects/vqn_ProjectManager.h"
#include "shell/vqn_GUIFormPoolTool.h"
#include "shell/vqn_PoolTool.h"
#include "shell/vqn_ToolManager.h"
#include "storage/vqn_ShippedExample.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

class TGuidesAndPoolTest : public TMainWindowTest {
protected:
  void TearDown() override {
    TProjectManager::SetFileDialog({});
    TMainWindowTest::TearDown();
  }
  void OpenExample() {
    TProjectManager::SetFileDialog([](bool, const QString& AFolder, const QString&) {
      return QDir(AFolder).filePath(ShippedExample::ProjectFileName);
    });
    Main->Action(Q("ActionOpenProject"))->trigger();
  }
  TScriptedDialog Scripted;
};

TEST_F(TGuidesAndPoolTest, APoolListsDataItemsByNameAndANewGuideDocksAsTheGuideTool) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();

  // The pool: at start the data items, by name.
  TPoolTool* pool = TPoolTool::Instance();
  ASSERT_NE(pool, nullptr);
  auto* poolWindow = qobject_cast<TGUIFormPoolTool*>(pool->ToolWindow());
  ASSERT_NE(poolWindow, nullptr);
  EXPECT_EQ(poolWindow->Category(), 6);
  poolWindow->Refill();
  QStringList names;
  for (const TAgent* agent : poolWindow->ListedAgents()) {
    EXPECT_TRUE(dynamic_cast<const TDataItem*>(agent));
    names << agent->Name();
  }
  QStringList items;
  for (const TAgent* agent : TDataItemManager::Instance()->Agents()->AgentsInOrder())
    if (!agent->Hidden()) items << agent->Name();
  EXPECT_FALSE(items.isEmpty());
  for (int i = 0; i < poolWindow->PoolAgentTree()->topLevelItemCount(); ++i)
    EXPECT_EQ(poolWindow->PoolAgentTree()->topLevelItem(i)->text(0), names.value(i));
  names.sort();
  items.sort();
  EXPECT_EQ(names, items);
  // Every category leaves hidden agents out; managers show by name, all agents by caption.
  int count = 0;
  const TPoolCategory* categories = PoolCategories(count);
  for (int c = 0; c < count; ++c) {
    poolWindow->SelectCategory(categories[c].Tag);
    for (const TAgent* agent : poolWindow->ListedAgents()) EXPECT_FALSE(agent->Hidden()) << agent->Identity().toStdString();
  }
  poolWindow->SelectCategory(10);
  EXPECT_TRUE(poolWindow->ListedAgents().contains(TGuideManager::Instance()));
  EXPECT_EQ(PoolAgentText(10, TGuideManager::Instance()), Q("Guide Manager"));
  poolWindow->SelectCategory(77);
  EXPECT_TRUE(poolWindow->ListedAgents().isEmpty());
  poolWindow->SelectCategory(6);
  // Return in the filter opens the first listed item.
  QTest::keyClicks(poolWindow->FilterControl(), items.first());
  QTest::keyClick(poolWindow->FilterControl(), Qt::Key_Return);
  EXPECT_NE(poolWindow->ListedAgents().value(0), nullptr);
  EXPECT_NE(poolWindow->ListedAgents().value(0)->GUI(), nullptr);

  // "Tools" › "Guides" › "Manage" › "New ...": an MCM guide.
  TGuideManager* guides = TGuideManager::Instance();
  ASSERT_NE(guides, nullptr);
  QAction* newGuide = nullptr;
  for (QAction* action : Main->Menu(Q("ActionMenuManageGuides"))->actions())
    if (action->text().startsWith(Q("New "))) newGuide = action;
  ASSERT_NE(newGuide, nullptr);
  Scripted.Answer(Q("Monitor"), 0);
  newGuide->trigger();
  ASSERT_EQ(guides->Agents()->Count(), 1);
  auto* guide = dynamic_cast<TMCMGuide*>(guides->Agents()->GetAgent(0));
  ASSERT_NE(guide, nullptr);
  QStringList shown;
  for (const QAction* action : Main->Menu(Q("ActionMenuShowGuides"))->actions()) shown << action->text();
  EXPECT_TRUE(shown.join(Q("|")).contains(Q("Monitor"))) << shown.join(Q("|")).toStdString();

  // As the main guide it docks at the guide position, its pane showing the empty tree.
  guides->Slots()->GetSlotByName(Q("Main Agent"))->SetVAgent(guide);
  QCoreApplication::processEvents();
  EXPECT_EQ(TGuideManager::MainGuide(), guide);
  TToolManager* tools = TToolManager::Instance();
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(TToolManager::PositionOf(tools->Slots()->GetSlotByName(Q("GuideTool"))), 3);
  auto* guideWindow = qobject_cast<TGUIFormGuideTool*>(guide->ToolWindow());
  ASSERT_NE(guideWindow, nullptr);
  EXPECT_TRUE(guideWindow->LabelNoBlocks()->isVisibleTo(guideWindow->PanelTool()));
  SaveShot(Main, Q("guides_and_pool.png"));
}

TEST_F(TGuidesAndPoolTest, ThePoolsTreeViewGroupsAllAgentsUnderTheirManagers) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  auto* poolWindow = qobject_cast<TGUIFormPoolTool*>(TPoolTool::Instance()->ToolWindow());
  ASSERT_NE(poolWindow, nullptr);
  TDataItemManager* items = TDataItemManager::Instance();
  QList<const TAgent*> managed;
  for (const TAgent* agent : items->Agents()->AgentsInOrder())
    if (!agent->Hidden()) managed << agent;
  ASSERT_FALSE(managed.isEmpty());
  poolWindow->SelectCategory(1);
  EXPECT_FALSE(poolWindow->TreeView());
  const auto agentOf = [](const QTreeWidgetItem* AItem) { return AgentOf(AItem->data(0, Qt::UserRole + 1).value<QObject*>()); };
  // The flat list holds the data items at the top.
  EXPECT_TRUE(poolWindow->ListedAgents().contains(const_cast<TAgent*>(managed.first())));

  QAction* treeView = poolWindow->PopupMenuTree()->findChild<QAction*>(Q("MITreeView"));
  ASSERT_NE(treeView, nullptr);
  EXPECT_EQ(treeView->text(), Q("Tree View"));
  treeView->trigger();
  ASSERT_TRUE(poolWindow->TreeView());
  const QTreeWidgetItem* managerNode = nullptr;
  for (QTreeWidgetItemIterator it(poolWindow->PoolAgentTree()); *it; ++it)
    if (agentOf(*it) == items) managerNode = *it;
  ASSERT_NE(managerNode, nullptr);
  QList<const TAgent*> children;
  for (int i = 0; i < managerNode->childCount(); ++i) children << agentOf(managerNode->child(i));
  EXPECT_EQ(children, managed);
  EXPECT_EQ(managerNode->child(0)->text(0), managed.first()->Caption());
  for (const TAgent* agent : poolWindow->ListedAgents())
    EXPECT_NE(agent->Manager(), items) << agent->Identity().toStdString();

  treeView->trigger();
  EXPECT_FALSE(poolWindow->TreeView());
  EXPECT_TRUE(poolWindow->ListedAgents().contains(const_cast<TAgent*>(managed.first())));
}

} // namespace
