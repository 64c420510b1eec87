// Guides and the pool as a user reaches them from a fresh data folder: "Tools" › "Guides" ›
// "Manage" makes an MCM guide that, as the main guide, docks as the guide tool with its tree
// pane; the pool tool lists the example's data items by name and never a hidden agent.
#include "MainWindowFixture.h"

#include "analysis/devices/vqn_CorrelDevice.h"
#include "analysis/devices/vqn_DeviceManager.h"
#include "analysis/devices/vqn_GUIFormCorrelDevice.h"
#include "analysis/guides/vqn_GUIFormGuideTool.h"
#include "analysis/guides/vqn_GuideManager.h"
#include "analysis/guides/vqn_MCMGuide.h"
#include "analysis/reports/vqn_FreestyleReport.h"
#include "analysis/reports/vqn_GUIFormReportAgent.h"
#include "analysis/reports/vqn_ReportAgent.h"
#include "analysis/reports/vqn_ReportManager.h"
#include "core/agents/vqn_AgentManager.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/projects/vqn_ProjectManager.h"
#include "shell/vqn_GUIFormPoolTool.h"
#include "shell/vqn_PoolTool.h"
#include "shell/vqn_ToolManager.h"
#include "storage/vqn_Agents_Proxy.h"
#include "storage/vqn_ShippedExample.h"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Each test first runs Start, which the helpers need because they go through Main. It then puts
// Scripted in as the dialog presenter and opens the example. Nothing here does this in a SetUp, so
// a new test has to repeat these steps in that order.
class TGuidesAndPoolTest : public TMainWindowTest {
protected:
  // The file dialog function is set on the class, not on an object, so the one OpenExample puts in
  // would outlast the test. An empty function takes it out before the base class tears down.
  void TearDown() override {
    TProjectManager::SetFileDialog({});
    TMainWindowTest::TearDown();
  }
  // Answers the file dialog with the example's project file in whatever folder the program
  // proposes, so the menu action runs its normal path without waiting for a user. The function has
  // to be in place before the action is triggered.
  void OpenExample() {
    TProjectManager::SetFileDialog([](bool, const QString& AFolder, const QString&) {
      return QDir(AFolder).filePath(ShippedExample::ProjectFileName);
    });
    Main->Action(Q("ActionOpenProject"))->trigger();
  }
  // Gives null both when there is no pool and when its window is of another class, so callers
  // assert the result before using it.
  TGUIFormPoolTool* PoolWindow() const {
    TPoolTool* pool = TPoolTool::Instance();
    return pool ? qobject_cast<TGUIFormPoolTool*>(pool->ToolWindow()) : nullptr;
  }
  // "New ..." of a "Manage" menu of "Tools", named and of the class at AClass in the type list.
  void NewFromMenu(const char* AMenu, const QString& AName, int AClass) {
    QAction* entry = nullptr;
    // The loop does not stop at a match: if several entries begin with "New ", the last one is
    // taken.
    for (QAction* action : Main->Menu(Q(AMenu))->actions())
      if (action->text().startsWith(Q("New "))) entry = action;
    // A failed ASSERT leaves only this helper and not the test that called it. Callers therefore
    // still check the agent they expect to have been made.
    ASSERT_NE(entry, nullptr) << AMenu;
    // The answer is laid ready before the trigger, because the dialog asks for it while the action
    // runs.
    Scripted.Answer(AName, AClass);
    entry->trigger();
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
  // Tag 6 is the data items' category, 10 the managers' and 1 the one with all agents.
  EXPECT_EQ(poolWindow->Category(), 6);
  poolWindow->UpdateContent();
  QStringList names;
  for (const TAgent* agent : poolWindow->ListedAgents()) {
    EXPECT_TRUE(dynamic_cast<const TDataItem*>(agent));
    names << agent->Name();
  }
  QStringList items;
  // The expected names come from the item manager itself, so the pool is measured against a source
  // other than its own list.
  for (const TAgent* agent : TDataItemManager::Instance()->Agents()->AgentsInOrder())
    if (!agent->Hidden()) items << agent->Name();
  // Without this, two empty lists would compare equal below and the test would show nothing.
  EXPECT_FALSE(items.isEmpty());
  TPoolAgentTree* tree = poolWindow->PoolAgentTree();
  // The rows are compared while names still has the order of the list. The equal count is asserted
  // first so that each row has a name to be held against.
  ASSERT_EQ(tree->TopLevelCount(), names.size());
  for (int i = 0; i < tree->TopLevelCount(); ++i)
    EXPECT_EQ(tree->CellText(tree->RootNode()->Child(i), 0), names.value(i));
  // The manager's order need not be the pool's, so both are sorted. Duplicates stay in the lists,
  // so an item listed twice would still make them differ.
  names.sort();
  items.sort();
  EXPECT_EQ(names, items);
  // Every category leaves hidden agents out; managers show by name, all agents by caption.
  int count = 0;
  // PoolCategories returns the array and writes its length to count, so a category added to it is
  // covered here without a change to the test.
  const TPoolCategory* categories = PoolCategories(count);
  for (int c = 0; c < count; ++c) {
    poolWindow->SelectCategory(categories[c].Tag);
    for (const TAgent* agent : poolWindow->ListedAgents())
      EXPECT_FALSE(agent->Hidden()) << agent->Identity().toStdString();
  }
  poolWindow->SelectCategory(10);
  EXPECT_TRUE(poolWindow->ListedAgents().contains(TGuideManager::Instance()));
  EXPECT_EQ(PoolAgentText(10, TGuideManager::Instance()), Q("Guide Manager"));
  // Tag 77 has to give an empty list, not leave the managers of the previous selection standing.
  poolWindow->SelectCategory(77);
  EXPECT_TRUE(poolWindow->ListedAgents().isEmpty());
  // Back to the data items, since the text typed next is the name of one.
  poolWindow->SelectCategory(6);
  // Return in the filter opens the first listed item.
  QLineEdit* filter = poolWindow->FilterControl()->MainFilter()->Edit();
  // items is sorted by now, so this is the first name in sort order, whichever row the pool shows
  // it in.
  QTest::keyClicks(filter, items.first());
  QTest::keyClick(filter, Qt::Key_Return);
  EXPECT_NE(poolWindow->ListedAgents().value(0), nullptr);
  // An agent has a GUI once its window is made, which is how the test sees that Return opened it.
  EXPECT_NE(poolWindow->ListedAgents().value(0)->GUI(), nullptr);

  // "Tools" › "Guides" › "Manage" › "New ...": an MCM guide.
  TGuideManager* guides = TGuideManager::Instance();
  ASSERT_NE(guides, nullptr);
  QAction* newGuide = nullptr;
  for (QAction* action : OpenedMenu("ActionMenuManageGuides"))
    if (action->text().startsWith(Q("New "))) newGuide = action;
  ASSERT_NE(newGuide, nullptr);
  Scripted.Answer(Q("Monitor"), 0);
  newGuide->trigger();
  // The data folder is fresh, so the only guide is the one just made and index 0 is safe to take
  // for it.
  ASSERT_EQ(guides->Agents()->Count(), 1);
  auto* guide = dynamic_cast<TMCMGuide*>(guides->Agents()->GetAgent(0));
  ASSERT_NE(guide, nullptr);
  QStringList shown;
  for (const QAction* action : OpenedMenu("ActionMenuShowGuides"))
    shown << action->text();
  EXPECT_TRUE(shown.join(Q("|")).contains(Q("Monitor"))) << shown.join(Q("|")).toStdString();

  // As the main guide it docks at the guide position, its pane showing the empty tree.
  guides->Slots()->GetSlotByName(Q("Main Agent"))->SetVAgent(guide);
  // Lets the events that the slot change posted run before the docking is looked at.
  QCoreApplication::processEvents();
  EXPECT_EQ(TGuideManager::MainGuide(), guide);
  TToolManager* tools = TToolManager::Instance();
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(TToolManager::PositionOf(tools->Slots()->GetSlotByName(Q("GuideTool"))), 3);
  auto* guideWindow = qobject_cast<TGUIFormGuideTool*>(guide->ToolWindow());
  ASSERT_NE(guideWindow, nullptr);
  // isVisibleTo asks whether the label would show if the panel did, so the check does not depend
  // on the panel itself being on the screen.
  EXPECT_TRUE(guideWindow->LabelNoBlocks()->isVisibleTo(guideWindow->PanelTool()));
  SaveShot(Main, Q("guides_and_pool.png"));
}

// Switches the category of all agents from the flat list to the tree and back. The children of the
// item manager's node are compared with the manager's own agents in between.
TEST_F(TGuidesAndPoolTest, ThePoolsTreeViewGroupsAllAgentsUnderTheirManagers) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  auto* poolWindow = qobject_cast<TGUIFormPoolTool*>(TPoolTool::Instance()->ToolWindow());
  ASSERT_NE(poolWindow, nullptr);
  TDataItemManager* items = TDataItemManager::Instance();
  // Kept in the manager's order and not sorted, because the children of its node are expected in
  // exactly this order.
  QList<const TAgent*> managed;
  for (const TAgent* agent : items->Agents()->AgentsInOrder())
    if (!agent->Hidden()) managed << agent;
  ASSERT_FALSE(managed.isEmpty());
  poolWindow->SelectCategory(1);
  TPoolAgentTree* tree = poolWindow->PoolAgentTree();
  EXPECT_FALSE(tree->TreeViewMode());
  const auto agentOf = [tree](TVirtualNode* ANode) { return tree->NodeToAgent(ANode); };
  // The flat list holds the data items at the top.
  EXPECT_TRUE(poolWindow->ListedAgents().contains(const_cast<TAgent*>(managed.first())));

  QAction* treeView = tree->MITreeView();
  ASSERT_NE(treeView, nullptr);
  EXPECT_EQ(treeView->text(), Q("Tree View"));
  treeView->trigger();
  ASSERT_TRUE(tree->TreeViewMode());
  TVirtualNode* managerNode = nullptr;
  // The node is found by the agent behind it and not by its text, so a changed caption does not
  // matter here.
  for (TVirtualNode* node : tree->AllNodes())
    if (agentOf(node) == items) managerNode = node;
  ASSERT_NE(managerNode, nullptr);
  QList<const TAgent*> children;
  for (int i = 0; i < managerNode->ChildCount(); ++i)
    children << agentOf(managerNode->Child(i));
  EXPECT_EQ(children, managed);
  // This category shows captions, while the data items' category shows names.
  EXPECT_EQ(tree->CellText(managerNode->Child(0), 0), managed.first()->Caption());
  // With the tree on, the managed items are reached through their manager's node and must no
  // longer be among the listed agents.
  for (const TAgent* agent : poolWindow->ListedAgents())
    EXPECT_NE(agent->Manager(), items) << agent->Identity().toStdString();

  treeView->trigger();
  EXPECT_FALSE(tree->TreeViewMode());
  EXPECT_TRUE(poolWindow->ListedAgents().contains(const_cast<TAgent*>(managed.first())));
}

TEST_F(TGuidesAndPoolTest, EachPoolCategoryListsEveryShownAgentOfItsKindOnce) {
  // The example open: each category, chosen one after the other and again, lists every agent of
  // the container that is of its kind and not hidden, each once, and no other.
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  TGUIFormPoolTool* poolWindow = PoolWindow();
  ASSERT_NE(poolWindow, nullptr);
  // The directory of the message center is walked as a plain agent list, which gives the expected
  // agents without asking the pool.
  auto* container = dynamic_cast<TAgentList*>(MessageCenter().Directory());
  ASSERT_NE(container, nullptr);
  // The kind is decided by the agent's class: a table, for instance, is whatever casts to TProxy.
  const struct {
    const char* Name;
    int Tag;
    std::function<bool(const TAgent*)> OfKind;
  } categories[] = {
      {"data items", 6,
       [](const TAgent* A) { return dynamic_cast<const TDataItem*>(A) != nullptr; }},
      {"tables", 2, [](const TAgent* A) { return dynamic_cast<const TProxy*>(A) != nullptr; }},
      {"managers", 10,
       [](const TAgent* A) { return dynamic_cast<const TAgentManager*>(A) != nullptr; }},
  };
  // The second round reaches each category from another state. Data items are already selected
  // when the first round begins, but follow the managers in the second, so leftovers of an earlier
  // selection would show.
  for (int round = 0; round < 2; ++round)
    for (const auto& category : categories) {
      SCOPED_TRACE(std::string(category.Name) + (round == 0 ? " first" : " again"));
      poolWindow->SelectCategory(category.Tag);
      QStringList expected;
      for (qsizetype i = 0; i < container->Count(); ++i)
        if (const TAgent* agent = container->GetAgent(i);
            agent && !agent->Hidden() && category.OfKind(agent))
          expected << agent->Identity();
      QStringList listed;
      for (const TAgent* agent : poolWindow->ListedAgents())
        listed << agent->Identity();
      EXPECT_FALSE(expected.isEmpty());
      // A set drops repeats: three listed identities of which two are equal give 3 against 2, and
      // the check fails.
      EXPECT_EQ(listed.size(), QSet<QString>(listed.cbegin(), listed.cend()).size());
      expected.sort();
      listed.sort();
      EXPECT_EQ(listed, expected);
    }
}

// Sends the enter and drop events straight to the target widget, with the data the pool's tree
// makes for a drag, so no mouse or system drag loop is involved.
TEST_F(TGuidesAndPoolTest, AnItemDraggedFromThePoolIsAddedByTheWindowItIsDroppedOn) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  TGUIFormPoolTool* poolWindow = PoolWindow();
  ASSERT_NE(poolWindow, nullptr);
  TPoolAgentTree* tree = poolWindow->PoolAgentTree();
  TDataItem* item = TDataItemManager::Instance()->GetDataItems()->GetDataItemByID(Q("1"));
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(poolWindow->ListedAgents().contains(item));

  // Both functions run only when the loop below calls them. Added looks the agent up in its
  // manager on each call, so the same function serves before and after the drop.
  const struct {
    const char* Window;
    // Opens the window and gives the widget that takes drops.
    std::function<QWidget*()> Open;
    // The identities of the agents the window's agent holds.
    std::function<QStringList()> Added;
  } cases[] = {
      {"correl device chart",
       [this]() -> QWidget* {
         NewFromMenu("ActionMenuManageDevices", Q("Overlay"), 2);
         auto* device =
             dynamic_cast<TCorrelDevice*>(TDeviceManager::Instance()->Agents()->GetAgent(0));
         // A null from here is turned into a failure by the loop's ASSERT on the target.
         if (!device) return nullptr;
         Set(device, CorrelSlot::SeriesType, Q("1"));
         // The message makes the device's window, so GUI is read only after it.
         Main->Messenger()->Send(msgShowAgent, device, 1);
         auto* window = qobject_cast<TGUIFormCorrelDevice*>(device->GUI());
         return window ? window->PageChart() : nullptr;
       },
       [] {
         QStringList added;
         const auto* device =
             dynamic_cast<TCorrelDevice*>(TDeviceManager::Instance()->Agents()->GetAgent(0));
         const TDataItemList* items = TDataItemManager::Instance()->GetDataItems();
         // A missing device ends the loop at once and gives an empty list. The blocks hold item
         // IDs, which are turned into identities so that both cases can be compared with the same
         // value.
         for (int i = 0; device && i < device->CorrelBlocks()->Count(); ++i)
           if (const TAgent* agent =
                   items->GetDataItemByID(device->CorrelBlocks()->GetCorrelBlock(i)->DataItemID()))
             added << agent->Identity();
         return added;
       }},
      {"freestyle report content",
       [this]() -> QWidget* {
         NewFromMenu("ActionMenuManageReports", Q("Sheet"), 0);
         auto* report =
             dynamic_cast<TFreestyleReport*>(TReportManager::Instance()->Agents()->GetAgent(0));
         if (!report) return nullptr;
         Main->Messenger()->Send(msgShowAgent, report, 1);
         auto* window = qobject_cast<TGUIFormFreestyleReport*>(report->GUI());
         if (!window) return nullptr;
         window->SetActivePage(window->PageContent());
         window->WorkingSlots()->GetSlotByName(ReportSlot::DragAndDrop)->SetValueIndex(0);
         return window->PanelContentDrop();
       },
       [] {
         QStringList added;
         const auto* report =
             dynamic_cast<TFreestyleReport*>(TReportManager::Instance()->Agents()->GetAgent(0));
         for (int i = 0; report && i < report->Entries()->Count(); ++i)
           added << report->Entries()->Entry(i)->FAgentID;
         return added;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Window);
    QWidget* target = c.Open();
    ASSERT_NE(target, nullptr);
    QApplication::processEvents();
    // The window's agent must start out empty, or an entry found later could not be put down to
    // the drop.
    ASSERT_TRUE(c.Added().isEmpty());
    // The drag the pool's tree starts for its focused item.
    tree->SetFocusedObject(item);
    ASSERT_EQ(tree->FocusedAgent(), item);
    // The test owns the drag data. The two events only borrow it, so it has to live until the drop
    // is handled.
    std::unique_ptr<TDragObjectMimeData> data(tree->StartDrag());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->DragAgent, item);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Qt delivers a drop only to a widget that accepted the drag. sendEvent goes past that rule,
    // so the test checks it itself.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // Comparing the whole list also fails if one drop adds the item twice.
    EXPECT_EQ(c.Added(), QStringList{item->Identity()});
  }
}

TEST_F(TGuidesAndPoolTest, ThePoolsSearchModeFocusesTheMatchingItemAndKeepsTheList) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  TGUIFormPoolTool* poolWindow = PoolWindow();
  ASSERT_NE(poolWindow, nullptr);
  TPoolAgentTree* tree = poolWindow->PoolAgentTree();
  const QList<TAgent*> listed = poolWindow->ListedAgents();
  // The search below stops before index 0, so it needs at least a second item to choose from.
  ASSERT_GE(listed.size(), 2);
  // An item further down whose name no other listed name holds.
  TAgent* wanted = nullptr;
  // Goes from the end upwards and leaves out the first item, which might have the focus without a
  // search. Of "Exports" and "Exports of goods" only the second would do, since the first name is
  // also part of the other.
  for (qsizetype i = listed.size() - 1; i > 0 && !wanted; --i) {
    bool unique = true;
    for (const TAgent* other : listed)
      if (other != listed.at(i) &&
          other->Name().contains(listed.at(i)->Name(), Qt::CaseInsensitive))
        unique = false;
    if (unique) wanted = listed.at(i);
  }
  ASSERT_NE(wanted, nullptr);
  // No window may be open yet, or the same check after Return would not show that searching opens
  // nothing.
  for (const TAgent* agent : listed)
    ASSERT_EQ(agent->GUI(), nullptr) << agent->Name().toStdString();

  // A right click on the filter's button switches it to searching.
  TMainFilter* filter = poolWindow->FilterControl()->MainFilter();
  QTest::mouseClick(filter->Button(), Qt::RightButton);
  ASSERT_TRUE(poolWindow->FilterControl()->SearchMode());
  filter = poolWindow->FilterControl()->MainFilter();
  EXPECT_EQ(filter->Button()->text(), Q("Search"));
  // Typed in lower case, so the search has to match without regard to case.
  QTest::keyClicks(filter->Edit(), wanted->Name().toLower());
  EXPECT_EQ(tree->FocusedAgent(), wanted);
  EXPECT_EQ(poolWindow->ListedAgents(), listed);
  // Return searches on and opens nothing.
  QTest::keyClick(filter->Edit(), Qt::Key_Return);
  // Only one name matches, so searching on has to end at the same item again.
  EXPECT_EQ(tree->FocusedAgent(), wanted);
  for (const TAgent* agent : listed)
    EXPECT_EQ(agent->GUI(), nullptr) << agent->Name().toStdString();
  EXPECT_TRUE(Scripted.Shown.isEmpty());

  // Back in filter mode the same text leaves only the match.
  QTest::mouseClick(filter->Button(), Qt::RightButton);
  ASSERT_FALSE(poolWindow->FilterControl()->SearchMode());
  EXPECT_EQ(poolWindow->ListedAgents(), QList<TAgent*>{wanted});
}

} // namespace
