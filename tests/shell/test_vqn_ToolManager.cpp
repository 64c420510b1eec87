// The tool manager: positions and their panes, tabs, saving and restoring, detaching and
// attaching, bringing a tool forward, arranging, its window and a picture of docked tools.
#include "ToolFixture.h"

#include "gui/forms/vqn_GUIFormToolAgent.h"
#include "shell/vqn_DesktopTool.h"
#include "shell/vqn_GUIFormMain.h"
#include "shell/vqn_GUIFormPoolTool.h"
#include "shell/vqn_GUIFormToolManager.h"
#include "shell/vqn_MonitorTool.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ToolManagerTest : public TToolFixture {
protected:
  TToolAgent* Monitor() const { return Tool("TMonitorTool"); }
  TToolAgent* Pool() const { return Tool("TPoolTool"); }
  TToolAgent* Desktop() const { return Tool("TDesktopTool"); }
  QWidget* Part(TToolAgent* ATool) const { return ATool->MovableComponent(); }
  // The tasks and scheme tools leave the left and right panes to the tools a case places.
  void HideTasksAndScheme() {
    for (const char* tool : {"TTasksTool", "TSchemeTool"})
      Manager->ToolToSlot(Tool(tool))->SetValueIndex(0);
  }
};

TEST_F(ToolManagerTest, PositionsNameSixPlacesAroundTheDesktop) {
  const struct {
    int Position;
    const char* Name;
    int Strip;
    int Panel;
  } cases[] = {{0, "Invisible", -1, -1}, {1, "Left Top", 0, 1},     {2, "Left Bottom", 0, 2},
               {3, "Right Top", 1, 1},   {4, "Right Bottom", 1, 2}, {5, "Bottom Left", 2, 1},
               {6, "Bottom Right", 2, 2}};
  ASSERT_EQ(ToolPositionNames().size(), 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ToolPositionNames().at(c.Position), Q(c.Name));
    int strip = -1;
    int panel = -1;
    EXPECT_EQ(ToolPositionPlace(c.Position, strip, panel), c.Strip >= 0);
    if (c.Strip >= 0) {
      EXPECT_EQ(strip, c.Strip);
      EXPECT_EQ(panel, c.Panel);
    }
  }
  int strip = 0;
  int panel = 0;
  EXPECT_FALSE(ToolPositionPlace(7, strip, panel));
  EXPECT_FALSE(ToolPositionPlace(-1, strip, panel));

  // One position slot per tool but the desktop tool, captioned by the tool, at its default;
  // then the guide's.
  MakeToolManager();
  EXPECT_EQ(Manager->Name(), Q("Desktop Tool Manager"));
  EXPECT_EQ(PositionSlot(Desktop()), nullptr);
  const TSlot* monitor = PositionSlot(Monitor());
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->Caption(), Q("Messages"));
  EXPECT_EQ(monitor->Value(), Q("Bottom Left"));
  EXPECT_EQ(PositionSlot(Defaults)->Caption(), Q("Defaults"));
  EXPECT_EQ(Defaults->Manager(), Manager);
  const TSlot* guide = Manager->Slots()->GetSlotByName(Q("GuideTool"));
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->Caption(), Q("Guide"));
  EXPECT_EQ(TToolManager::PositionOf(guide), 0);
  EXPECT_FALSE(Manager->Slots()->GetSlotByName(Q("Agents"))->Enabled());
  // The desktop tool fills the desktop, not a pane.
  EXPECT_FALSE(Desktop()->Detached());
  EXPECT_TRUE(Host->Desktop->isAncestorOf(Part(Desktop())));
}

TEST_F(ToolManagerTest, EveryPositionDocksTheToolAndOnlyPanesWithToolsStayOpen) {
  MakeToolManager();
  HideTasksAndScheme();
  PositionSlot(Defaults)->SetValueIndex(0);
  PositionSlot(Pool())->SetValueIndex(0);
  EXPECT_EQ(PlaceOf(Defaults), 0);
  for (int position = 6; position >= 0; --position) {
    SCOPED_TRACE(position);
    PositionSlot(Monitor())->SetValueIndex(position);
    int strip = -1;
    int panel = -1;
    const bool docked = ToolPositionPlace(position, strip, panel);
    EXPECT_EQ(PlaceOf(Monitor()), docked ? (strip + 1) * 10 + panel : 0);
    EXPECT_EQ(Monitor()->Detached(), !docked);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Host->Actions.at(i)->isChecked(), docked && i == strip) << "pane " << i;
    if (docked) {
      const TToolStrip* holder = Manager->ToolStrips()->GetToolStrip(strip);
      const TToolPanel* place = panel == 1 ? holder->ToolPanel1() : holder->ToolPanel2();
      EXPECT_EQ(Part(Monitor())->parentWidget(), place);
      EXPECT_FALSE(place->isHidden());
      EXPECT_EQ((panel == 1 ? holder->ToolPanel2() : holder->ToolPanel1())->isHidden(), true);
    }
  }
}

TEST_F(ToolManagerTest, ToolsOfOnePanelShareItAsTabsAndTheLastOneLeftIsDockedDirectly) {
  MakeToolManager();
  // Both start at "Bottom Left".
  TToolPanel* panel = Manager->ToolStrips()->GetToolStrip(2)->ToolPanel1();
  ASSERT_EQ(panel->Tools()->Count(), 2);
  QTabWidget* tabs = panel->PageControl();
  EXPECT_FALSE(tabs->isHidden());
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), Q("Messages"));
  EXPECT_EQ(tabs->tabText(1), Q("Defaults"));
  EXPECT_TRUE(Monitor()->Tabbed());
  EXPECT_TRUE(Defaults->Tabbed());
  EXPECT_EQ(panel->SheetToTool(tabs->widget(1)), Defaults);
  EXPECT_EQ(Part(Defaults), Defaults->ToolWindow()->PanelSlotListEditor());
  EXPECT_TRUE(tabs->widget(1)->isAncestorOf(Part(Defaults)));

  PositionSlot(Defaults)->SetValueIndex(0);
  EXPECT_TRUE(tabs->isHidden());
  EXPECT_EQ(tabs->count(), 0);
  EXPECT_FALSE(Monitor()->Tabbed());
  EXPECT_EQ(Part(Monitor())->parentWidget(), panel);
  // The defaults tool's part is back in its window.
  EXPECT_TRUE(Defaults->ToolWindow()->isAncestorOf(Part(Defaults)));
  EXPECT_TRUE(Defaults->Detached());

  // Beside each other in one pane: both panels show, split in halves.
  PositionSlot(Defaults)->SetValueIndex(6);
  const TToolStrip* bottom = Manager->ToolStrips()->GetToolStrip(2);
  EXPECT_FALSE(bottom->ToolPanel1()->isHidden());
  EXPECT_FALSE(bottom->ToolPanel2()->isHidden());
  const QList<int> sizes = bottom->Splitter()->sizes();
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_LE(qAbs(sizes.at(0) - sizes.at(1)), 1);
}

// A panel's tabs, made with its second tool or when asked for, sit first in its layout and right
// after the panel in the Tab order, where the panel made them; with one tool they stay hidden and
// the panel looks the same.
TEST_F(ToolManagerTest, APanelsTabsMadeLateSitFirstInItsLayoutAndTabOrder) {
  MakeToolManager();
  const auto placed = [](TToolPanel* APanel) {
    QTabWidget* tabs = APanel->PageControl();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(APanel->PageControl(), tabs);
    EXPECT_EQ(APanel->layout()->itemAt(0)->widget(), tabs);
    EXPECT_EQ(APanel->nextInFocusChain(), tabs);
    EXPECT_TRUE(tabs->isAncestorOf(tabs->nextInFocusChain()));
    EXPECT_EQ(tabs->font(), APanel->font());
  };
  TToolStrip* bottom = Manager->ToolStrips()->GetToolStrip(2);
  // Made with the second tool.
  placed(bottom->ToolPanel1());
  EXPECT_FALSE(bottom->ToolPanel1()->PageControl()->isHidden());

  // Asked for on a panel with one tool.
  PositionSlot(Defaults)->SetValueIndex(6);
  QApplication::processEvents();
  TToolPanel* single = bottom->ToolPanel2();
  ASSERT_EQ(single->Tools()->Count(), 1);
  const QImage before = single->grab().toImage();
  placed(single);
  EXPECT_TRUE(single->PageControl()->isHidden());
  EXPECT_EQ(Part(Defaults)->parentWidget(), single);
  EXPECT_EQ(single->grab().toImage(), before);
}

// A tool behind a tab that is not shown gets its window when the tab is first shown; its part
// then sits in the tab's sheet, its title hidden as for every tab.
TEST_F(ToolManagerTest, AToolBehindATabNotShownGetsItsWindowWhenTheTabIsFirstShown) {
  MakeToolManager();
  QTabWidget* tabs = Manager->ToolStrips()->GetToolStrip(2)->ToolPanel1()->PageControl();
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_NE(Monitor()->GUI(), nullptr);
  EXPECT_EQ(Defaults->GUI(), nullptr);
  EXPECT_FALSE(Defaults->Detached());
  EXPECT_TRUE(Defaults->Tabbed());
  tabs->setCurrentIndex(1);
  auto* window = qobject_cast<TGUIFormToolAgent*>(Defaults->GUI());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(tabs->widget(1)->isAncestorOf(window->PanelSlotListEditor()));
  EXPECT_TRUE(window->PanelToolTitle()->isHidden());
  EXPECT_FALSE(window->isVisible());
}

// Moved while its window waits, a tool gets it where it goes.
TEST_F(ToolManagerTest, AToolMovedWhileItsWindowWaitsIsMadeWhereItGoes) {
  MakeToolManager();
  ASSERT_EQ(Defaults->GUI(), nullptr);
  PositionSlot(Defaults)->SetValueIndex(6);
  ASSERT_NE(Defaults->GUI(), nullptr) << "alone in its panel, it shows at once";
  EXPECT_EQ(Part(Defaults)->parentWidget(), Manager->ToolStrips()->GetToolStrip(2)->ToolPanel2());
  EXPECT_FALSE(Defaults->Tabbed());
  EXPECT_FALSE(Defaults->ToolWindow()->PanelToolTitle()->isHidden());
}

TEST_F(ToolManagerTest, PositionsAreSavedAndRestored) {
  const struct {
    int Monitor;
    int Defaults;
  } cases[] = {{1, 4}, {0, 6}, {5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Monitor << "/" << c.Defaults);
    Container = std::make_unique<TAgentContainer>();
    MessageCenter().SetDirectory(Container.get());
    Defaults = nullptr;
    MakeToolManager();
    PositionSlot(Monitor())->SetValueIndex(c.Monitor);
    PositionSlot(Defaults)->SetValueIndex(c.Defaults);
    SendTo(Manager, msgSaveAgent);
    EXPECT_TRUE(QFileInfo::exists(Manager->IniFile()));
    // A new session: new agents read what was saved.
    Container = std::make_unique<TAgentContainer>();
    MessageCenter().SetDirectory(Container.get());
    Defaults = nullptr;
    MakeToolManager();
    EXPECT_EQ(TToolManager::PositionOf(PositionSlot(Monitor())), c.Monitor);
    EXPECT_EQ(TToolManager::PositionOf(PositionSlot(Defaults)), c.Defaults);
    int strip = 0;
    int panel = 0;
    EXPECT_EQ(PlaceOf(Monitor()),
              ToolPositionPlace(c.Monitor, strip, panel) ? (strip + 1) * 10 + panel : 0);
    EXPECT_EQ(PlaceOf(Defaults),
              ToolPositionPlace(c.Defaults, strip, panel) ? (strip + 1) * 10 + panel : 0);
  }
}

TEST_F(ToolManagerTest, ADetachedToolFloatsAndAttachesAtItsFormerPlace) {
  MakeToolManager();
  // The pool and the scheme leave the right pane to the monitor.
  HideTasksAndScheme();
  PositionSlot(Pool())->SetValueIndex(0);
  PositionSlot(Monitor())->SetValueIndex(3);
  SendTo(Manager, msgDetachTool, static_cast<TObject*>(Monitor()));
  EXPECT_EQ(TToolManager::PositionOf(PositionSlot(Monitor())), 0);
  EXPECT_EQ(PlaceOf(Monitor()), 0);
  EXPECT_TRUE(Monitor()->Detached());
  ASSERT_NE(Monitor()->ToolWindow(), nullptr);
  EXPECT_TRUE(Monitor()->ToolWindow()->isVisible());
  EXPECT_TRUE(Monitor()->ToolWindow()->isAncestorOf(Part(Monitor())));
  // The right pane emptied and closed.
  EXPECT_FALSE(Host->Actions.at(1)->isChecked());

  // "Attach" in the window's Manage menu.
  Monitor()->ToolWindow()->ManageAttach();
  EXPECT_EQ(TToolManager::PositionOf(PositionSlot(Monitor())), 3);
  EXPECT_EQ(PlaceOf(Monitor()), 21);
  EXPECT_FALSE(Monitor()->ToolWindow()->isVisible());
  EXPECT_TRUE(Host->Actions.at(1)->isChecked());

  // A tool asked to show itself while docked is detached instead.
  SendTo(Monitor(), msgShowAgent);
  EXPECT_TRUE(Monitor()->Detached());
  EXPECT_EQ(PlaceOf(Monitor()), 0);

  // A tag that names no managed tool is ignored.
  TSlot* stray = PositionSlot(Defaults);
  SendTo(Manager, msgDetachTool, stray);
  EXPECT_EQ(PlaceOf(Defaults), 31);
}

TEST_F(ToolManagerTest, BringingAnInvisibleToolForwardDocksItAtItsDefaultAndOpensItsPane) {
  MakeToolManager();
  PositionSlot(Monitor())->SetValueIndex(0);
  PositionSlot(Defaults)->SetValueIndex(5);
  Host->Actions.at(2)->trigger();
  ASSERT_FALSE(Host->Actions.at(2)->isChecked());
  // As the status LED does it: to the tool, which passes it on.
  SendTo(Monitor(), msgBringToolToFront);
  EXPECT_EQ(TToolManager::PositionOf(PositionSlot(Monitor())), 5);
  EXPECT_EQ(PlaceOf(Monitor()), 31);
  EXPECT_TRUE(Host->Actions.at(2)->isChecked());
  TToolPanel* panel = Manager->ToolStrips()->GetToolStrip(2)->ToolPanel1();
  EXPECT_EQ(panel->SheetToTool(panel->PageControl()->currentWidget()), Monitor());
  SendTo(Defaults, msgBringToolToFront);
  EXPECT_EQ(panel->SheetToTool(panel->PageControl()->currentWidget()), Defaults);
}

TEST_F(ToolManagerTest, ArrangeSizesOpenPanesFromTheWindowAndLeavesClosedOnes) {
  MakeToolManager();
  // The right pane stays closed: the pool and the scheme are not placed.
  HideTasksAndScheme();
  PositionSlot(Pool())->SetValueIndex(0);
  PositionSlot(Monitor())->SetValueIndex(1);
  PositionSlot(Defaults)->SetValueIndex(2);
  Host->Window.resize(1000, 1500);
  Host->Left->setFixedWidth(50);
  Host->Right->setFixedWidth(70);
  SendTo(Manager, msgArrangeTools);
  EXPECT_EQ(Host->Left->width(), 200);
  // Closed: left as it was.
  EXPECT_EQ(Host->Right->maximumWidth(), 70);
  const QList<int> sizes = Manager->ToolStrips()->GetToolStrip(0)->Splitter()->sizes();
  EXPECT_LE(qAbs(sizes.at(0) - sizes.at(1)), 1);
  // The bottom pane's height is a fifth of the window, at most 200.
  PositionSlot(Defaults)->SetValueIndex(6);
  SendTo(Manager, msgArrangeTools);
  EXPECT_EQ(Host->Bottom->maximumHeight(), 200);
}

TEST_F(ToolManagerTest, TheManagersWindowPlacesTheSelectedToolAndDetachesIt) {
  MakeToolManager();
  SendTo(Manager, msgShowAgent);
  auto* window = qobject_cast<TGUIFormToolManager*>(Manager->GUI());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetActivePage(), window->PageDesktop());
  for (int i = 0; i < window->PageCount(); ++i)
    EXPECT_EQ(window->PageTabVisible(window->GetPage(i)),
              window->GetPage(i) == window->PageDesktop());
  window->SetActiveSlot(window->Slots()->GetSlotByName(PositionSlot(Monitor())->Name()));
  EXPECT_TRUE(window->PositionPanel(5)->font().bold());
  EXPECT_FALSE(window->PositionPanel(1)->font().bold());
  window->ConfigureButtons();
  EXPECT_EQ(window->ToolButtonRun()->text(), Q("Detach"));
  EXPECT_TRUE(window->MIRunDetach()->isEnabled());

  QTest::mouseClick(window->PositionPanel(1), Qt::LeftButton);
  EXPECT_EQ(TToolManager::PositionOf(PositionSlot(Monitor())), 1);
  EXPECT_EQ(PlaceOf(Monitor()), 11);
  EXPECT_TRUE(window->PositionPanel(1)->font().bold());
  // The place it already has makes it invisible.
  QTest::mouseClick(window->PositionPanel(1), Qt::LeftButton);
  EXPECT_EQ(TToolManager::PositionOf(PositionSlot(Monitor())), 0);
  EXPECT_EQ(PlaceOf(Monitor()), 0);
  window->ConfigureButtons();
  EXPECT_FALSE(window->MIRunDetach()->isEnabled());

  QTest::mouseClick(window->PositionPanel(4), Qt::LeftButton);
  window->ConfigureButtons();
  ASSERT_TRUE(window->MIRunDetach()->isEnabled());
  window->MIRunDetach()->trigger();
  EXPECT_TRUE(Monitor()->Detached());
  EXPECT_TRUE(Monitor()->ToolWindow()->isVisible());
}

TEST_F(ToolManagerTest, AToolFreedWhileDockedLeavesItsPanel) {
  TProbeToolManager::Probes = {{Q("First Probe"), 1}, {Q("Second Probe"), 1}};
  MakeToolManager<TProbeToolManager>();
  HideTasksAndScheme();
  TToolPanel* panel = Manager->ToolStrips()->GetToolStrip(0)->ToolPanel1();
  ASSERT_EQ(panel->Tools()->Count(), 2);
  auto* scheme = dynamic_cast<TToolAgent*>(Container->GetByName(Q("First Probe")));
  auto* pool = dynamic_cast<TToolAgent*>(Container->GetByName(Q("Second Probe")));
  ASSERT_NE(scheme, nullptr);
  Container->RemoveAgent(scheme);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(panel->Tools()->Count(), 1);
  EXPECT_TRUE(panel->PageControl()->isHidden());
  EXPECT_EQ(Part(pool)->parentWidget(), panel);
  Container->RemoveAgent(pool);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(panel->Tools()->Count(), 0);
  EXPECT_FALSE(Host->Actions.at(0)->isChecked());
}

TEST_F(ToolManagerTest, ThePoolsTreeLetsGoOfTheAgentContainerWithItsTool) {
  MakeToolManager();
  auto* window = qobject_cast<TGUIFormPoolTool*>(Pool()->ToolWindow());
  ASSERT_NE(window, nullptr);
  const QPointer<TPoolAgentTree> tree = window->PoolAgentTree();
  ASSERT_EQ(tree->SourceAgents(), Container.get());
  // The container goes while the tool's window waits to be freed, its tree's rebuilds queued.
  Container.reset();
  if (tree) EXPECT_EQ(tree->SourceAgents(), nullptr);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A guide manager of the guide family: its main guide's tool is the guide tool.
class TGuideManagerProbe : public TProbeAgent, public IGuideToolSource {
public:
  explicit TGuideManagerProbe(const TAgentCreateArgs& AArgs) : TProbeAgent(AArgs) {}
  const TAgentClass* AgentClass() const override {
    return AgentClasses().Register(Q("TGuideManagerProbe"), Q("TGuideManager"), {});
  }
  TToolAgent* MainGuideTool() const override { return Main; }
  TToolAgent* Main{nullptr};
};

class TGuideToolProbe : public TProbeTool {
public:
  using TProbeTool::TProbeTool;
  const TAgentClass* AgentClass() const override {
    return AgentClasses().Register(Q("TGuideToolProbe"), Q("TGuideTool"), {});
  }
};

TEST_F(ToolManagerTest, ANewMainGuideTakesThePlaceOfTheOldOne) {
  auto* guides = Make<TGuideManagerProbe>({.IntraClassName = Q("Guides")});
  const auto guide = [this](const char* AName, int ADefault) {
    TProbeTool::NextPosition = ADefault;
    return MakeAgent<TGuideToolProbe>({.Owner = Container.get(), .IntraClassName = Q(AName)});
  };
  guides->Main = guide("First", 3);
  MakeToolManager();
  TSlot* slot = Manager->Slots()->GetSlotByName(Q("GuideTool"));
  EXPECT_EQ(TToolManager::PositionOf(slot), 3);
  EXPECT_EQ(Manager->ToolToSlot(guides->Main), slot);
  EXPECT_EQ(PlaceOf(guides->Main), 21);

  const struct {
    const char* Name;
    int Default;
    int SlotBefore;
    int Place;
  } cases[] = {
      {"Second", 6, -1, 21}, // where the old one was
      {"Third", 6, 0, 21},   // invisible just now: where it was before
      {"Fourth", 5, -2, 31}, // invisible for longer: its own default
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TToolAgent* old = guides->Main;
    if (c.SlotBefore == 0) slot->SetValueIndex(0);
    if (c.SlotBefore == -2) {
      slot->SetValueIndex(0);
      slot->SetValueIndex(0);
    }
    guides->Main = guide(c.Name, c.Default);
    // Only the guide manager's word counts.
    Outside->Send(msgGuideChanged, Manager);
    EXPECT_EQ(PlaceOf(guides->Main), 0);
    guides->Messenger()->Send(msgGuideChanged, Manager);
    EXPECT_EQ(PlaceOf(old), 0);
    EXPECT_EQ(PlaceOf(guides->Main), c.Place);
  }
}

// Tools docked in all three panes of the main window and one in its own window.
TEST_F(ToolManagerTest, ToolsDockedInAllThreePanesAndOneDetached) {
  TDesktopSandbox sandbox;
  TProbeToolManager::Probes = {{Q("Tasks"), 1}, {Q("Scheme"), 3}, {Q("Pool"), 4}, {Q("Guide"), 6}};
  QPointer<TGUIFormMain> main = MakeGUIForm<TGUIFormMain>();
  main->setWindowState(Qt::WindowNoState);
  main->resize(1400, 860);
  for (const TToolPane pane : {TToolPane::Left, TToolPane::Right})
    main->SetPaneSize(pane, 260);
  main->SetPaneSize(TToolPane::Bottom, 170);
  if (!Defaults) MakeDefaultTool();
  auto* manager = MakeAgent<TProbeToolManager>({.Owner = Container.get()});
  Manager = manager;
  manager->AddDesktopPane(main->GUIDesktop());
  manager->AddToolPane(main->PanelToolsLeft(), main->Action(Q("ActionShowDesktopToolPaneLeft")),
                       true);
  manager->AddToolPane(main->PanelToolsRight(), main->Action(Q("ActionShowDesktopToolPaneRight")),
                       true);
  manager->AddToolPane(main->PanelToolsBottom(), main->Action(Q("ActionShowDesktopToolPaneBottom")),
                       false);
  manager->ShowTools();
  // The probes stand in the left and right panes alone.
  HideTasksAndScheme();
  InfoCenter().AddInfo(nullptr, itFailed, -1, Q("Loading"), QString(), Q("Resource file missing"),
                       QString());
  auto* guide = dynamic_cast<TToolAgent*>(Container->GetByName(Q("Guide")));
  ASSERT_NE(guide, nullptr);
  SendTo(manager, msgDetachTool, guide);
  QCoreApplication::processEvents();

  const QImage shot = main->grab().toImage();
  const QImage floating = guide->ToolWindow()->grab().toImage();
  if (const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR"); !folder.isEmpty()) {
    QDir().mkpath(folder);
    shot.save(folder + Q("/tool_panes.png"));
    floating.save(folder + Q("/tool_detached.png"));
  }
  const auto regionOf = [&main](QWidget* AWidget) {
    return QRect(AWidget->mapTo(main.data(), QPoint(0, 0)), AWidget->size());
  };
  // The probes paint their names on yellow: each pane shows at least one.
  const auto yellow = [&shot](const QRect& ARect) {
    int count = 0;
    for (int y = ARect.top(); y <= ARect.bottom(); y += 2)
      for (int x = ARect.left(); x <= ARect.right(); x += 2)
        if (shot.pixelColor(x, y) == QColor(255, 230, 160)) ++count;
    return count;
  };
  EXPECT_GT(yellow(regionOf(main->PanelToolsLeft())), 500);
  EXPECT_GT(yellow(regionOf(main->PanelToolsRight())), 500);
  EXPECT_TRUE(main->PanelToolsBottom()->isAncestorOf(Part(Monitor())));
  EXPECT_EQ(regionOf(main->PanelToolsBottom()).height(), 170);
  EXPECT_EQ(PlaceOf(guide), 0);
  EXPECT_TRUE(guide->ToolWindow()->isVisible());
  int floatingYellow = 0;
  for (int y = 0; y < floating.height(); y += 2)
    for (int x = 0; x < floating.width(); x += 2)
      if (floating.pixelColor(x, y) == QColor(255, 230, 160)) ++floatingYellow;
  EXPECT_GT(floatingYellow, 500);

  Container.reset();
  delete main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ApplicationClosing = false;
}

} // namespace
