// Task grids: a press that moves at most five pixels is a click (Ctrl+click runs the right side),
// more starts a drag of the line's agent and its release runs nothing; the caption collapses the
// grid; a family grid lists the managed-visible agents with "More ..." last and check boxes only
// where the family has active agents, painted by the grid (no widget per line) and flipped by a
// click or Space; a grid that uses action images shows them in the icon cells.
#include "FakeManagers.h"
#include "QtMessages.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "gui/forms/vqn_GUIForm.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/grids/vqn_GUITaskGrid.h"

#include <QAction>
#include <QHelpEvent>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// A grid that notes the drags it would run instead of running them.
class TDragNotingTaskGrid : public TAdminManagerTaskGrid {
public:
  using TAdminManagerTaskGrid::TAdminManagerTaskGrid;
  // Agents in the order their drags came; the tests clear the list between cases and compare it as
  // a whole, so an extra drag fails too.
  QList<TObject*> Dragged;

protected:
  // The override owns AData and must free it. The agent pointer is copied out first, because AData
  // is gone after the delete.
  void ExecuteDrag(TDragObjectMimeData* AData) override {
    Dragged << AData->DragAgent;
    delete AData;
  }
};

// A grid with one line per action, each running it on a click.
class TActionLinesTaskGrid : public TTaskGrid {
public:
  using TTaskGrid::TTaskGrid;
  QList<QAction*> Actions;

protected:
  void FillTaskItems() override {
    TTaskGrid::FillTaskItems();
    for (QAction* action : std::as_const(Actions))
      Add(action->text(), {}, {})->SetActionLeft(action);
  }
};

// Sets up a store of three gadgets and an empty window. The manager is left to FamilyGrid, so that
// a test can still change TGadgetManager::Next before the manager is made.
class TaskGridTest : public TManagerFixture {
protected:
  void SetUp() override {
    TManagerFixture::SetUp();
    Gadgets = MakeUserStore(QStringLiteral("Gadget"), 210,
                            {"ID", "Name_EN", "Registry", "PermRead", "PermWrite", "Modified"});
    // The IDs matter to the tests: the agent slots hold them as comma-separated text, so "1,3"
    // means Alpha and Gamma, and "2" means Beta.
    for (const auto& [id, name] : {std::pair{"1", "Alpha"}, {"2", "Beta"}, {"3", "Gamma"}})
      Gadgets->AddRecord({id, name, "", ",", ",", "2024-01-02 03-04-05"});
    Window.reset(MakeGUIForm<TGUIForm>());
  }
  // The window goes first and takes its grids with it, while the manager they were built on still
  // exists.
  void TearDown() override {
    Window.reset();
    TManagerFixture::TearDown();
  }
  // The gadget family with Alpha and Gamma visible, Gamma active; its grid in the window.
  TDragNotingTaskGrid* FamilyGrid(bool ACanActivate) {
    // Next has to be set before MakeManager. Just this one member is written here, so other
    // settings a test made in Next beforehand stay in force.
    TGadgetManager::Next.CanActivate = ACanActivate;
    Manager = MakeManager<TGadgetManager>();
    Manager->Finalize();
    Manager->Slot(QStringLiteral("Visible Agents"))->SetValue(QStringLiteral("1,3"));
    if (ACanActivate) Manager->Slot(QStringLiteral("Active Agents"))->SetValue(QStringLiteral("3"));
    // The window is the grid's parent and frees it, unless a test deletes the grid earlier itself.
    auto* grid = new TDragNotingTaskGrid(Window.get(), Manager, Window.get());
    grid->Initialize();
    grid->Build();
    // Sets just the width and keeps the height that Build gave the grid, which a test later
    // compares with the sum of the rows.
    grid->resize(240, grid->height());
    Window->resize(240, 300);
    Window->show();
    return grid;
  }
  // Goes through Manager, so FamilyGrid must have run before the first call.
  TAgent* Gadget(const char* AName) const {
    return Manager->Agents()->GetByName(QLatin1String(AName));
  }
  // The centre of a line's text cell in viewport coordinates, ready for QTest mouse calls. A
  // missing cell marks the test as failed but does not stop it; the point then comes from whatever
  // row and col hold.
  static QPoint TextPoint(TTaskGrid* AGrid, int AIndex) {
    int row = 0;
    int col = 0;
    EXPECT_TRUE(AGrid->GetTextCell(AIndex, row, col));
    return AGrid->CellRect(row, col).center();
  }
  static QStringList Lines(const TTaskGrid* AGrid) {
    QStringList lines;
    for (int i = 0; i < AGrid->TaskItems()->Count(); ++i)
      lines << AGrid->TaskItems()->TaskItems(i)->Caption();
    return lines;
  }
  // The messages of a number the gadgets logged, as "name<number".
  int Logged(const char* AName, qint32 AMessageID) const {
    return int(Log.count(QLatin1String(AName) + QLatin1Char('<') + QString::number(AMessageID)));
  }

  TMemoryStore* Gadgets{nullptr};
  // Null until FamilyGrid runs, and replaced by each further call.
  TGadgetManager* Manager{nullptr};
  std::unique_ptr<TGUIForm> Window;
};

// Both kinds of family go through the same checks in one test, so each pass has to remove its own
// grid and manager at the end.
TEST_F(TaskGridTest, AFamilyListsItsVisibleAgentsThenMoreWithBoxesOnlyForActiveFamilies) {
  for (const bool canActivate : {true, false}) {
    SCOPED_TRACE(canActivate);
    TTaskGrid* grid = FamilyGrid(canActivate);
    EXPECT_EQ(grid->Caption(), Manager->CategoryCaption() + QStringLiteral("s"));
    EXPECT_EQ(Lines(grid), (QStringList{"Alpha", "Gamma", "More ..."}));
    EXPECT_EQ(grid->TaskItems()->HighTaskItem()->Tag(), static_cast<TObject*>(Manager));
    for (int i = 0; i < 3; ++i) {
      const bool box = canActivate && i < 2;
      EXPECT_EQ(grid->TaskItems()->TaskItems(i)->CheckBox(), box) << i;
      EXPECT_EQ(!grid->CheckBoxRect(i).isEmpty(), box) << i;
    }
    if (canActivate) {
      EXPECT_TRUE(grid->TaskItems()->TaskItems(1)->Checked());
      EXPECT_FALSE(grid->TaskItems()->TaskItems(0)->Checked());
      // The box switches the agent active through the window.
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                        grid->CheckBoxRect(1).center());
      EXPECT_FALSE(Gadget("Gamma")->ManagedActive());
      // Gamma was the sole active agent, so unchecking it must leave the slot empty.
      EXPECT_EQ(Manager->Slot(QStringLiteral("Active Agents"))->Value(), QString());
    }
    // The grids stack without scroll bars of their own: the height holds every row.
    int rows = 0;
    // Each row takes one pixel more than its own height, so the sum has to add 1 per row to match
    // the grid.
    for (int row = 0; row < grid->Model()->RowCount(); ++row)
      rows += grid->RowHeight(row) + 1;
    EXPECT_EQ(grid->height(), rows);
    // Three lines plus four rows that are not lines.
    EXPECT_EQ(grid->Model()->RowCount(), 3 + 4);
    // The grid holds on to the manager, so it is deleted before the manager leaves the container.
    delete grid;
    Container->RemoveAgent(Manager);
  }
}

TEST_F(TaskGridTest, ABoxFlipsOnAClickOrSpaceOverItAndShowsItsItemsState) {
  TDragNotingTaskGrid* grid = FamilyGrid(true);
  QList<std::pair<QString, bool>> changes;
  grid->OnTaskCheckedChange = [&changes](TTaskItem* AItem, bool AChecked) {
    changes << std::pair{AItem->Caption(), AChecked};
  };
  QWidget* view = grid->viewport();
  // Taken once and used for all cases, which holds as long as nothing rebuilds the grid or moves
  // its lines.
  const QPoint box = grid->CheckBoxRect(0).center();
  const auto shot = [grid] { return grid->viewport()->grab(grid->CheckBoxRect(0)).toImage(); };
  // Alpha starts inactive, so this first picture is the reference for an empty box. Later shots
  // are compared with it pixel for pixel, so anything else painted into that rectangle would break
  // the test.
  const QImage unchecked = shot();
  const auto click = [&] { QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, box); };
  const struct {
    const char* Way;
    std::function<void()> Act;
    bool Flips;
  } cases[] = {
      {"click", click, true},
      // The click makes the box the one Space flips.
      {"Space after a click", [&] { QTest::keyClick(grid, Qt::Key_Space); }, true},
      {"right click", [&] { QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, box); },
       false},
      {"press on the box, release on the text",
       [&] {
         QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, box);
         QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, TextPoint(grid, 0));
       },
       false},
      {"click on the text",
       [&] { QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, TextPoint(grid, 0)); }, false},
  };
  // The cases share one grid and the state carries over, so each one is judged against the state
  // just before it and not against a fixed value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Way);
    // Space needs a box that was clicked before. The extra click runs ahead of reading the old
    // state and clearing the changes, so it does not count as part of the case.
    if (std::string_view(c.Way).starts_with("Space")) click();
    const bool before = Gadget("Alpha")->ManagedActive();
    changes.clear();
    c.Act();
    // Unequal means flipped: before = true with Flips = true expects false, while Flips = false
    // expects the old value again.
    EXPECT_EQ(Gadget("Alpha")->ManagedActive(), before != c.Flips);
    EXPECT_EQ(grid->TaskItems()->TaskItems(0)->Checked(), before != c.Flips);
    // A flip must report exactly one change, carrying the new state; the other cases must report
    // none.
    EXPECT_EQ(changes, c.Flips ? (QList<std::pair<QString, bool>>{{"Alpha", !before}})
                               : (QList<std::pair<QString, bool>>{}));
    // The painted box is the item's state.
    EXPECT_EQ(shot() == unchecked, !grid->TaskItems()->TaskItems(0)->Checked());
  }
  // A state set from outside shows as well.
  grid->TaskItems()->TaskItems(0)->SetChecked(false);
  // The cases leave Alpha checked, so setting false is a real change, and it has to show without a
  // Build.
  EXPECT_EQ(shot(), unchecked);
  grid->TaskItems()->TaskItems(0)->SetChecked(true);
  EXPECT_NE(shot(), unchecked);
}

TEST_F(TaskGridTest, AGridOfManyBoxedLinesHoldsNoWidgetPerLine) {
  // A widget per line would cost every paint and event of the window a step per line.
  const auto count = [this](int ALines) {
    class TBoxLinesTaskGrid : public TTaskGrid {
    public:
      using TTaskGrid::TTaskGrid;
      int Lines{0};

    protected:
      void FillTaskItems() override {
        TTaskGrid::FillTaskItems();
        for (int i = 0; i < Lines; ++i)
          Add(QString::number(i), {}, {})->SetCheckBox(true);
      }
    };
    // Lives on the stack although the window is its parent: it is destroyed when the lambda
    // returns, before the window, and so leaves the window's children by itself.
    TBoxLinesTaskGrid grid(Window.get(), Window.get());
    grid.Lines = ALines;
    grid.Initialize();
    grid.Build();
    // Proves that the boxes are really there, since a grid without any would pass the widget count
    // as well. ALines must be at least 1.
    EXPECT_FALSE(grid.CheckBoxRect(ALines - 1).isEmpty());
    return grid.findChildren<QWidget*>().size();
  };
  // Compares two sizes instead of naming a number, so the grid may own some fixed widgets as long
  // as they do not grow with the lines.
  EXPECT_EQ(count(500), count(2));
}

TEST_F(TaskGridTest, APressThatMovesFivePixelsIsAClickAndMoreDragsTheAgent) {
  TDragNotingTaskGrid* grid = FamilyGrid(true);
  QWidget* view = grid->viewport();
  // The cases sit on both sides of the limit and in both directions: 5 and -5 are still clicks, 6
  // and -6 are drags. Ctrl turns a click from showing into running but makes no difference to a
  // drag.
  const struct {
    int Dx;
    Qt::KeyboardModifiers Keys;
    int Shows;
    int Runs;
    bool Drags;
  } cases[] = {
      {0, Qt::NoModifier, 1, 0, false},      {5, Qt::NoModifier, 1, 0, false},
      {0, Qt::ControlModifier, 0, 1, false}, {-5, Qt::ControlModifier, 0, 1, false},
      {6, Qt::NoModifier, 0, 0, true},       {-6, Qt::ControlModifier, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Dx << "/" << int(c.Keys));
    // Building the grid and the earlier cases may have logged messages, so the counts start from
    // zero for each case.
    Log.clear();
    grid->Dragged.clear();
    const QPoint at = TextPoint(grid, 0);
    QTest::mousePress(view, Qt::LeftButton, c.Keys, at);
    // The move comes as an event of its own between press and release, since the drag has to start
    // while the button is down.
    QTest::mouseMove(view, at + QPoint(c.Dx, 0));
    QTest::mouseRelease(view, Qt::LeftButton, c.Keys, at + QPoint(c.Dx, 0));
    // For a drag both counts are zero, which shows that the release does not act as a click as
    // well.
    EXPECT_EQ(Logged("Alpha", msgShowAgent), c.Shows);
    EXPECT_EQ(Logged("Alpha", msgRunAgent), c.Runs);
    EXPECT_EQ(grid->Dragged, c.Drags ? QList<TObject*>{Gadget("Alpha")} : QList<TObject*>{});
  }
}

TEST_F(TaskGridTest, ACtrlClickOnAFamilyWithoutARunCommandSaysItRunsNothing) {
  // Set before FamilyGrid makes the manager; -1 gives the family no run command.
  TGadgetManager::Next.ExecuteMessage = -1;
  TDragNotingTaskGrid* grid = FamilyGrid(true);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, TextPoint(grid, 0));
  EXPECT_EQ(Logged("Alpha", msgRunAgent), 0);
  QStringList notices;
  // Picks out the skipped notices, so other entries in the info centre do not disturb the test.
  // Comparing the whole list then also proves that there was just one.
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i); info->InfoType() == itSkipped)
      notices << info->ActionText() + QLatin1Char('|') + info->Argument1();
  EXPECT_EQ(notices,
            QStringList{QStringLiteral("Running Alpha skipped.|Ctrl+click runs only models and "
                                       "macros; a gadget has nothing to run from here.")});
}

TEST_F(TaskGridTest, TheCaptionCollapsesTheGridAndExpandingFillsItAnew) {
  TDragNotingTaskGrid* family = FamilyGrid(true);
  Manager->Slots()->GetSlotByName(QStringLiteral("Visible Agents"))->SetValue(QStringLiteral("2"));
  family->Build();
  EXPECT_EQ(Lines(family), (QStringList{"Beta", "More ..."}));
  const int expanded = family->height();
  int row = 0;
  int col = 0;
  // The grid has two lines here, so index 5 lies past the end and must be refused.
  EXPECT_FALSE(family->GetTextCell(5, row, col));
  QTest::mouseClick(family->viewport(), Qt::LeftButton, Qt::NoModifier,
                    family->CellRect(TTaskGrid::RowCaption, TTaskGrid::ColText).center());
  EXPECT_TRUE(family->Collapsed());
  // An expanded grid has four rows besides its lines; a collapsed one keeps three rows in all.
  EXPECT_EQ(family->Model()->RowCount(), 3);
  EXPECT_LT(family->height(), expanded);
  // Expanding fills the lines anew from the manager.
  Manager->Slots()
      ->GetSlotByName(QStringLiteral("Visible Agents"))
      ->SetValue(QStringLiteral("1,2"));
  QTest::mouseClick(family->viewport(), Qt::LeftButton, Qt::NoModifier,
                    family->CellRect(TTaskGrid::RowCaption, TTaskGrid::ColText).center());
  EXPECT_FALSE(family->Collapsed());
  EXPECT_EQ(Lines(family), (QStringList{"Alpha", "Beta", "More ..."}));
}

TEST_F(TaskGridTest, TheHintOfTheCellUnderTheMouseShowsAsItsTooltip) {
  TDragNotingTaskGrid* grid = FamilyGrid(true);
  grid->TaskItems()->TaskItems(0)->SetHint(QStringLiteral("Show Alpha"));
  grid->TaskItems()->TaskItems(1)->SetHint(QStringLiteral("Show Gamma"));
  QWidget* view = grid->viewport();
  const struct {
    QPoint At;
    const char* Tip;
  } cases[] = {
      {grid->CellRect(TTaskGrid::RowCaption, TTaskGrid::ColText).center(),
       "Click to collapse/expand task view"},
      {TextPoint(grid, 0), "Show Alpha"},
      {TextPoint(grid, 1), "Show Gamma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tip);
    // The hint depends on the cell the mouse is over, so a move is sent ahead of each tooltip
    // event. Both go through sendEvent, which returns after handling, so the text can be read at
    // once.
    QMouseEvent move(QEvent::MouseMove, QPointF(c.At), QPointF(view->mapToGlobal(c.At)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QHelpEvent help(QEvent::ToolTip, c.At, view->mapToGlobal(c.At));
    QCoreApplication::sendEvent(view, &help);
    EXPECT_EQ(QToolTip::text(), QLatin1String(c.Tip));
  }
  // The tooltip is shared by the whole application and would otherwise stay up for the next test.
  QToolTip::hideText();
}

TEST_F(TaskGridTest, TheIconCellShowsTheLeftActionsImageOnlyWhenTheGridUsesActionImages) {
  QPixmap red(16, 16);
  red.fill(Qt::red);
  QAction pictured(QIcon(red), QStringLiteral("Pictured"));
  QAction plain(QStringLiteral("Plain"));
  auto* grid = new TActionLinesTaskGrid(Window.get(), Window.get());
  grid->Initialize();
  Window->resize(240, 300);
  Window->show();
  grid->resize(240, grid->height());
  // Red pixels drawn in the icon cell of a line.
  const auto redPixels = [grid](int AIndex) {
    int row = 0;
    int col = 0;
    // With no icon cell the result is -1, which fails both the "more than 50" and the "equal to 0"
    // checks, so a missing cell cannot pass for an empty one.
    if (!grid->GetIconCell(AIndex, row, col)) return -1;
    const QImage shot = grid->viewport()->grab(grid->CellRect(row, col)).toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixelColor(x, y) == QColor(Qt::red)) ++count;
    return count;
  };
  grid->Actions = {&pictured, &plain};
  // The last false checks that switching the images off again removes one that was already shown.
  for (const bool use : {false, true, false}) {
    SCOPED_TRACE(use);
    grid->SetUseActionImages(use);
    grid->Build();
    if (use)
      EXPECT_GT(redPixels(0), 50);
    else
      EXPECT_EQ(redPixels(0), 0);
    EXPECT_EQ(redPixels(1), 0);
  }
  // Fewer lines: the row that closes the grid now shows no image of the line it was.
  grid->SetUseActionImages(true);
  // Two pictured lines put an image in row FirstItemRow + 1. With one line left, that same row
  // lies below the lines and must have dropped it.
  grid->Actions = {&pictured, &pictured};
  grid->Build();
  grid->Actions = {&plain};
  grid->Build();
  EXPECT_TRUE(grid->Model()->CellImage(TTaskGrid::FirstItemRow + 1, TTaskGrid::ColIcon).isNull());
}

} // namespace
