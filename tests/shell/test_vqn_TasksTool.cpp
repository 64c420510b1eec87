// The tasks tool as a user meets it from a fresh data folder: docked at the left, it shows the
// model, provider, report and theme families first; a click on a task opens the agent; the
// families chosen in its menu come back after "Save Desktop" and a restart.
#include "MainWindowFixture.h"

#include "data/themes/vqn_ThemeManager.h"
#include "gui/grids/vqn_GUITaskGrid.h"
#include "shell/vqn_GUIFormTasksTool.h"
#include "shell/vqn_TasksTool.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TTasksToolTest : public TMainWindowTest {
protected:
  TGUIFormTasksTool* TasksWindow() const {
    TTasksTool* tool = TTasksTool::Instance();
    return tool ? qobject_cast<TGUIFormTasksTool*>(tool->ToolWindow()) : nullptr;
  }
  static QStringList Captions(const TGUIFormTasksTool* AWindow) {
    QStringList captions;
    for (const TAdminManagerTaskGrid* grid : AWindow->TaskGrids())
      captions << grid->Caption();
    return captions;
  }
  static QStringList Lines(const TAdminManagerTaskGrid* AGrid) {
    QStringList lines;
    for (int i = 0; i < AGrid->TaskItems()->Count(); ++i)
      lines << AGrid->TaskItems()->TaskItems(i)->Caption();
    return lines;
  }
  static QAction* MenuEntry(const TGUIFormTasksTool* AWindow, const QString& ACaption) {
    for (QAction* action : AWindow->PopupMenuTool()->actions())
      if (action->text() == ACaption) return action;
    return nullptr;
  }
};

TEST_F(TTasksToolTest, TheFirstStartShowsFourFamiliesAndTheChosenOnesSurviveARestart) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  TGUIFormTasksTool* window = TasksWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(Main->PanelToolsLeft()->isAncestorOf(window->PanelTool()));
  EXPECT_EQ(Captions(window), (QStringList{"Providers", "Themes", "Models", "Reports"}));
  // The menu offers every family, checked as shown; divisions are no task.
  QAction* models = MenuEntry(window, Q("Models"));
  QAction* devices = MenuEntry(window, Q("Devices"));
  ASSERT_NE(models, nullptr);
  QStringList entries;
  for (QAction* action : window->PopupMenuTool()->actions())
    entries << action->text();
  ASSERT_NE(devices, nullptr) << entries.join(Q(", ")).toStdString();
  EXPECT_TRUE(models->isChecked());
  EXPECT_FALSE(devices->isChecked());
  EXPECT_EQ(MenuEntry(window, Q("Divisions")), nullptr);

  // The example's theme is listed and active; a click opens it.
  TAdminManagerTaskGrid* themes = window->TaskGrids().value(1);
  ASSERT_NE(themes, nullptr);
  TTaskItem* theme = themes->TaskItems()->TaskItems(0);
  ASSERT_NE(theme, nullptr);
  TAgent* example = theme->TagAgent();
  ASSERT_NE(example, nullptr);
  EXPECT_TRUE(theme->CheckBox());
  EXPECT_TRUE(theme->Checked());
  EXPECT_EQ(themes->TaskItems()->HighTaskItem()->Caption(), Q("More ..."));
  QStringList listed;
  for (TAgent* agent : TThemeManager::Instance()->Agents()->AgentsInOrder())
    if (agent->ManagedVisible()) listed << agent->IntraCategoryCaption();
  listed << Q("More ...");
  QStringList lines;
  for (int i = 0; i < themes->TaskItems()->Count(); ++i)
    lines << themes->TaskItems()->TaskItems(i)->Caption();
  EXPECT_EQ(lines, listed);
  int row = 0;
  int col = 0;
  ASSERT_TRUE(themes->GetTextCell(0, row, col));
  QTest::mouseClick(themes->viewport(), Qt::LeftButton, Qt::NoModifier,
                    themes->CellRect(row, col).center());
  EXPECT_NE(example->GUI(), nullptr);
  EXPECT_TRUE(qobject_cast<QWidget*>(example->GUI())->isVisible());

  // Switched off in the family's manager: the box follows (the lines may have been made anew).
  TSlot* active = TThemeManager::Instance()->Slots()->GetSlotByName(Q("Active Agents"));
  for (const bool on : {false, true}) {
    active->SetVAgentChecked(example, on);
    const TTaskItem* line = themes->TaskItems()->TaskItems(0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->TagAgent(), example);
    EXPECT_EQ(line->Checked(), on);
    EXPECT_FALSE(themes->CheckBoxRect(0).isEmpty());
  }

  // Devices instead of models, saved with the desktop.
  models->trigger();
  devices->trigger();
  EXPECT_EQ(Captions(window), (QStringList{"Providers", "Themes", "Devices", "Reports"}));
  Main->Action(Q("ActionSaveDesktop"))->trigger();
  Restart();
  ASSERT_FALSE(Main->CriticalError());
  window = TasksWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Captions(window), (QStringList{"Providers", "Themes", "Devices", "Reports"}));
}

// A run of changes to a family's visible set (a download, a long task) builds its grid once, when
// the window's events run, and the grid then lists what a full rebuild lists.
TEST_F(TTasksToolTest, ARunOfVisibleSetChangesBuildsTheFamilyOnce) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  TGUIFormTasksTool* window = TasksWindow();
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  TAdminManagerTaskGrid* themes = window->FamilyGrid(TThemeManager::Instance());
  ASSERT_NE(themes, nullptr);
  TAgent* example = TThemeManager::Instance()->Agents()->AgentsInOrder().value(0);
  ASSERT_NE(example, nullptr);
  TSlot* visible = TThemeManager::Instance()->Slots()->GetSlotByName(Q("Visible Agents"));
  ASSERT_NE(visible, nullptr);
  // A refresh of the window amid the changes builds every family once, that one included.
  struct TCase {
    int Changes;
    bool LastVisible;
    bool Refresh;
  };
  for (const TCase c : {TCase{7, false, false}, TCase{6, true, true}, TCase{1, false, false}}) {
    const quint64 before = window->GridBuilds();
    // Flipped back and forth, ending as the case says.
    for (int i = c.Changes - 1; i >= 0; --i) {
      visible->SetVAgentChecked(example, i % 2 == 0 ? c.LastVisible : !c.LastVisible);
      if (c.Refresh && i == c.Changes / 2) window->UpdateContent();
    }
    EXPECT_EQ(window->GridBuilds(), before) << c.Changes;
    QApplication::processEvents();
    EXPECT_EQ(window->GridBuilds(), before + (c.Refresh ? quint64(window->TaskGrids().size()) : 1))
        << c.Changes;
    EXPECT_EQ(example->ManagedVisible(), c.LastVisible);
    QStringList listed;
    for (TAgent* agent : TThemeManager::Instance()->Agents()->AgentsInOrder())
      if (agent->ManagedVisible()) listed << agent->IntraCategoryCaption();
    listed << Q("More ...");
    const QStringList shown = Lines(themes);
    EXPECT_EQ(shown, listed) << c.Changes;
    window->RebuildGrids();
    EXPECT_EQ(Lines(window->FamilyGrid(TThemeManager::Instance())), shown) << c.Changes;
  }
}

} // namespace
