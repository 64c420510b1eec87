// The equation link's window: drops on the expression tree and the regressand box, the Delete
// key, "Parse" over the code editor's lines, the long-run panel and the tree's menu.
#include "EquationLinkFixture.h"
#include "WindowWorld.h"

#include "analysis/equations/vqn_GUIFormEquationLink.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Variables.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/select/vqn_GUISelect.h"
#include "gui/series/vqn_GUITimeDataCharts.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <array>

namespace {

// Drives the window of an equation link with drag, key, click and slot events, and checks that the
// link's term blocks and the widgets agree afterwards. The first fixture opens windows and holds
// the helpers, and the second builds one equation with a term of several function types for the
// drop, key and menu tests. Many checks compare Terms(), a one-line text of the blocks, before and
// after an action. The window maker has to be installed before a window is opened, and closed
// windows are freed before the base fixture is torn down.
class TEquationWindowTest : public TEquationLinkFixture {
protected:
  // ApplicationClosing is set to false so that a test does not depend on what an earlier one left
  // there. Open() needs the maker that is installed here.
  void SetUp() override {
    TEquationLinkFixture::SetUp();
    ApplicationClosing = false;
    Windows.Install({&TGUIFormEquationLink::MakeWindow});
  }
  // Runs against the order of set-up: the container goes first, then the windows closed by then
  // are freed, and the base fixture comes last.
  void TearDown() override {
    Container.reset();
    Windows.FreeClosedWindows();
    TEquationLinkFixture::TearDown();
  }
  // Gives nullptr when no window came up, so the tests assert on the result before using it. The
  // size is fixed and the window really shown because later checks read node positions, visibility
  // and the share of the space a panel takes.
  TGUIFormEquationLink* Open(TEquationLink* ALink) {
    auto* window = TWindowWorld::Open<TGUIFormEquationLink>(ALink);
    if (window) {
      window->resize(1000, 700);
      window->show();
    }
    return window;
  }
  // Each block from 1 on as "level:function:item ID".
  static QString Terms(const TEquationLink* ALink) {
    QStringList parts;
    const TTermBlockList* blocks = ALink->TermBlocks();
    // Block 0 is the left-hand side and is left out. "T = A" gives "1:0:22", and a term without an
    // item ends in its second colon, as the sum does in "1:1:".
    for (int i = 1; i < blocks->Count(); ++i) {
      const TTermBlock* block = blocks->GetTermBlock(i);
      parts << QString::number(block->Level()) + QLatin1Char(':') +
                   QString::number(block->FunctionType()) + QLatin1Char(':') + block->ItemID();
    }
    return parts.join(QLatin1Char(' '));
  }
  // Drags the data over a point of the widget and drops it there; whether the drop was taken.
  static bool DragAndDrop(QWidget* ATarget, const QPoint& APos, const QMimeData* AData) {
    // The events go out in the order of a real drag: enter, move, drop. The enter event's own
    // answer is not looked at here.
    QDragEnterEvent enter(APos, Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ATarget, &enter);
    QDragMoveEvent move(APos, Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ATarget, &move);
    const bool accepted = move.isAccepted();
    // The drop is sent even after a refused move, so that the drop handler has to refuse by itself
    // and cannot lean on the move.
    QDropEvent drop(QPointF(APos), Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ATarget, &drop);
    EXPECT_EQ(drop.isAccepted(), accepted) << "the move and the drop agree";
    return accepted && drop.isAccepted();
  }
  // The rectangle is in viewport coordinates, so events for this point go to the tree's viewport.
  // A block without a node gives the point (0, 0), which is why the caller checks the block under
  // the point before it drops.
  static QPoint NodePoint(TExpressionTreeView* ATree, int ABlock) {
    QTreeWidgetItem* node = ATree->NodeOfBlock(ABlock);
    return node ? ATree->visualItemRect(node).center() : QPoint();
  }
  // The code as the editor holds it: lines end in a line feed.
  static QString Lines(QString ACode) {
    // The parameter is taken by value, so the replacement leaves the caller's code as it is.
    return ACode.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }
  // A point below every node.
  static QPoint EmptyPoint(TExpressionTreeView* ATree) {
    // Five pixels above the lower edge, which is empty only as long as the nodes do not fill the
    // viewport.
    return {10, ATree->viewport()->height() - 5};
  }
  TGUIFormEquationLink* Window{nullptr};
  TWindowWorld Windows;
};

// T = A + SUM(B) + POWER + TREND + RESID + MOVAV (blocks 1 to 6), its window open.
class TEquationDropTest : public TEquationWindowTest {
protected:
  void SetUp() override {
    TEquationWindowTest::SetUp();
    Link = MakeEquationLink("1", "Total");
    Other = MakeEquationLink("2", "Other");
    // A bare record made without MakeEquationLink(), for the case in which a residual term has to
    // refuse what is dragged.
    Basic = Links->AddRecord({QStringLiteral("3"), QString(), QStringLiteral("Plain"),
                              QStringLiteral("0"), QString(), QString(), QString(), QString()});
    SetEquation(Link, "T = A");
    for (const int type : {FunctionTypeSum, FunctionTypePower, FunctionTypeTrend, FunctionTypeResid,
                           FunctionTypeMovAv})
      Post(Link, msgEquationTermAddFunction, -1, type);
    // Block 2 is the sum. Giving it item 23 inserts a sub-term as block 3, so power, trend,
    // residual and moving average move on to blocks 4 to 7.
    Post(Link, msgConfigureTerm, 2, 0, QStringLiteral("23"));
    Window = Open(Link);
  }
  TEquationLink* Link{nullptr};
  TEquationLink* Other{nullptr};
  TRecord* Basic{nullptr};
};

// Each case rebuilds the same equation, drops one kind of data on one node or on empty space, and
// compares all terms. A refused drop has to leave the terms exactly as they were.
TEST_F(TEquationDropTest, DropsOnTheTreeFollowTheNodeTheyLandOn) {
  ASSERT_NE(Window, nullptr);
  const QString start = Terms(Link);
  // Reads as item 22, the sum with its sub-term 23 at level 2, then power (3), trend (4), residual
  // (5) and moving average (6), which have no item yet.
  ASSERT_EQ(start, QStringLiteral("1:0:22 1:1: 2:0:23 1:3: 1:4: 1:5: 1:6:"));
  TExpressionTreeView* tree = Window->ExpressionTree();
  // Seven terms make six top-level nodes, because the sub-term is a child of the sum.
  ASSERT_EQ(tree->topLevelItemCount(), 6);
  EXPECT_EQ(tree->NodeOfBlock(3)->parent(), tree->NodeOfBlock(2))
      << "a sub-term hangs under its sum";

  struct TCase {
    const char* Name;
    const char* Dragged; // "item", "item agent", "link", "link agent", "basic link", "text"
    int Block;           // -1: empty space
    bool Accepted;
    // Stays nullptr for a refused drop, where the starting terms are expected instead.
    const char* Terms; // after the drop
  };
  // New blocks land in different places: on empty space behind the last term, on a sum as its
  // first sub-term (24 ahead of 23), and on a power right behind it at level 2. Item nodes and
  // residuals take the dropped ID themselves, so their block count stays the same.
  const TCase cases[] = {
      {"an item on empty space adds a last term", "item", -1, true,
       "1:0:22 1:1: 2:0:23 1:3: 1:4: 1:5: 1:6: 1:0:24"},
      {"a dragged item agent on empty space brings its record", "item agent", -1, true,
       "1:0:22 1:1: 2:0:23 1:3: 1:4: 1:5: 1:6: 1:0:31"},
      {"an item on an item node sets its item", "item", 1, true,
       "1:0:24 1:1: 2:0:23 1:3: 1:4: 1:5: 1:6:"},
      {"an item on a sum adds a sub-term", "item", 2, true,
       "1:0:22 1:1: 2:0:24 2:0:23 1:3: 1:4: 1:5: 1:6:"},
      {"an item on a power without argument adds its argument", "item", 4, true,
       "1:0:22 1:1: 2:0:23 1:3: 2:0:24 1:4: 1:5: 1:6:"},
      {"an equation link on a power is refused", "link", 4, false, nullptr},
      {"an item on a trend is refused", "item", 5, false, nullptr},
      {"an equation link on a trend is refused", "link", 5, false, nullptr},
      {"an equation link on a residual sets the equation", "link", 6, true,
       "1:0:22 1:1: 2:0:23 1:3: 1:4: 1:5:2 1:6:"},
      {"a dragged equation link agent on a residual brings its record", "link agent", 6, true,
       "1:0:22 1:1: 2:0:23 1:3: 1:4: 1:5:2 1:6:"},
      {"a link of another class on a residual is refused", "basic link", 6, false, nullptr},
      {"an item on a residual is refused", "item", 6, false, nullptr},
      {"an equation link on empty space is refused", "link", -1, false, nullptr},
      {"an equation link on an item node is refused", "link", 1, false, nullptr},
      {"plain text is refused", "text", -1, false, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // An accepted drop of the case before has changed the equation, so it is built anew while the
    // window stays open. The assertion below makes sure that each case starts from the same
    // blocks.
    SetEquation(Link, "T = A");
    for (const int type : {FunctionTypeSum, FunctionTypePower, FunctionTypeTrend, FunctionTypeResid,
                           FunctionTypeMovAv})
      Post(Link, msgEquationTermAddFunction, -1, type);
    Post(Link, msgConfigureTerm, 2, 0, QStringLiteral("23"));
    ASSERT_EQ(Terms(Link), start);
    const QString dragged = QLatin1String(c.Dragged);
    TDragObjectMimeData data;
    QMimeData text;
    // The text is the ID of an existing item, so the refusal comes from the kind of data and not
    // from an unknown ID.
    text.setText(QStringLiteral("24"));
    if (dragged == QLatin1String("item"))
      data.DragRecord = Items->Records()->GetByID(QStringLiteral("24"));
    else if (dragged == QLatin1String("item agent"))
      data.DragAgent = Item("31");
    else if (dragged == QLatin1String("link"))
      data.DragRecord = Other->Definition();
    else if (dragged == QLatin1String("link agent"))
      data.DragAgent = Other;
    else if (dragged == QLatin1String("basic link"))
      data.DragRecord = Basic;
    const QMimeData* mime = dragged == QLatin1String("text") ? &text : &data;
    // Worked out only after the rebuild, since the nodes and their places may have changed with
    // it.
    const QPoint pos = c.Block < 0 ? EmptyPoint(tree) : NodePoint(tree, c.Block);
    // Stops the test when the point misses its node. Otherwise a drop beside the target could pass
    // for a correct refusal.
    ASSERT_EQ(tree->BlockIndexAt(pos), c.Block);
    EXPECT_EQ(DragAndDrop(tree->viewport(), pos, mime), c.Accepted);
    EXPECT_EQ(Terms(Link), c.Accepted ? QLatin1String(c.Terms) : start);
  }
}

// A refused equation link has to leave the target at item 21, and an accepted item has to change
// both the link's target and the text in the box.
TEST_F(TEquationDropTest, TheRegressandBoxTakesAnItemForTheLeftHandSideOnly) {
  ASSERT_NE(Window, nullptr);
  QLineEdit* box = Window->EditEditorRegressand();
  EXPECT_EQ(box->text(), Link->TermBlocks()->LHSBlock()->Caption());
  // Rules out that the box and the block agree only because both show the bare word.
  EXPECT_NE(box->text(), QStringLiteral("Regressand"));
  TDragObjectMimeData link;
  link.DragRecord = Other->Definition();
  EXPECT_FALSE(DragAndDrop(box, box->rect().center(), &link));
  EXPECT_EQ(Link->TargetID(), QStringLiteral("21"));
  TDragObjectMimeData item;
  item.DragAgent = Item("33");
  EXPECT_TRUE(DragAndDrop(box, box->rect().center(), &item));
  EXPECT_EQ(Link->TargetID(), QStringLiteral("33"));
  EXPECT_EQ(box->text(), Link->TermBlocks()->LHSBlock()->Caption());
}

TEST_F(TEquationDropTest, DragsAreTakenOnlyWithTheProgramsOwnType) {
  ASSERT_NE(Window, nullptr);
  QWidget* target = Window->ExpressionTree()->viewport();
  // Sends the enter event alone, so the answer shows what is decided before any move or drop.
  const auto entered = [target](const QMimeData* AData) {
    QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, AData, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    return enter.isAccepted();
  };
  TDragObjectMimeData ours;
  ours.DragAgent = Item("33");
  EXPECT_TRUE(ours.hasFormat(QString::fromLatin1(PemlaAgentMimeType)));
  EXPECT_TRUE(entered(&ours));
  QMimeData text;
  text.setText(QStringLiteral("33"));
  EXPECT_FALSE(entered(&text));
  // The object still carries its agent after this. That it is refused now shows that the MIME type
  // decides, not the class of the data.
  ours.removeFormat(QString::fromLatin1(PemlaAgentMimeType));
  EXPECT_FALSE(entered(&ours));
}

TEST_F(TEquationDropTest, TheDeleteKeyRemovesTheSelectedTermAndNothingWithoutSelection) {
  ASSERT_NE(Window, nullptr);
  TExpressionTreeView* tree = Window->ExpressionTree();
  tree->setFocus();
  tree->clearSelection();
  QTest::keyClick(tree, Qt::Key_Delete);
  // Seven terms and the left-hand side.
  EXPECT_EQ(Link->TermBlocks()->Count(), 8) << "nothing selected, nothing deleted";
  // Block 4 is the power. It has no argument, so exactly one block goes and "1:3:" vanishes from
  // the terms.
  tree->SelectBlock(4);
  ASSERT_EQ(tree->SelectedBlockIndex(), 4);
  QTest::keyClick(tree, Qt::Key_Delete);
  EXPECT_EQ(Terms(Link), QStringLiteral("1:0:22 1:1: 2:0:23 1:4: 1:5: 1:6:"));
  // The tree follows the blocks.
  EXPECT_EQ(tree->topLevelItemCount(), 5);
  // The selection must not slip to the term that moved up into place 4, or a second Delete would
  // remove that one too.
  EXPECT_EQ(tree->SelectedBlockIndex(), -1);
}

// The menu takes its texts and enabled states from the selection when PreparePopupMenu() runs, so
// the test calls it again after each change of the selection.
TEST_F(TEquationDropTest, TheMenuFollowsTheSelectedTerm) {
  ASSERT_NE(Window, nullptr);
  TExpressionTreeView* tree = Window->ExpressionTree();
  tree->clearSelection();
  tree->PreparePopupMenu();
  // Without a selection the constant is added; with a term selected the same menu item reads
  // "Insert Constant".
  EXPECT_EQ(tree->MenuItem("MITreeExpression_AddConstant")->text(), QStringLiteral("Add Constant"));
  for (const char* name : {"MITreeExpression_DuplicateLagged", "MITreeExpression_Lag",
                           "MITreeExpression_Logarithm", "MITreeExpression_AddArgument"})
    EXPECT_FALSE(tree->MenuItem(name)->isEnabled()) << name;
  // Add Argument: a sum always, a power or moving average only without its argument, never an
  // item or a trend.
  const std::pair<int, bool> argument[] = {{1, false}, {2, true}, {4, true},
                                           {5, false}, {6, true}, {7, true}};
  // The numbers are block indexes, not node positions: 1 is the item, 2 the sum, 4 the power, 5
  // the trend, 6 the residual and 7 the moving average. The residual is expected to offer the
  // command as well.
  for (const auto& [block, enabled] : argument) {
    tree->SelectBlock(block);
    tree->PreparePopupMenu();
    EXPECT_EQ(tree->MenuItem("MITreeExpression_AddArgument")->isEnabled(), enabled) << block;
    EXPECT_EQ(tree->MenuItem("MITreeExpression_AddConstant")->text(),
              QStringLiteral("Insert Constant"));
  }
  // Gives the moving average its argument. The new sub-term follows its parent, so the moving
  // average itself is still block 7.
  Post(Link, msgConfigureTerm, 7, 0, QStringLiteral("24"));
  tree->SelectBlock(7);
  tree->PreparePopupMenu();
  EXPECT_FALSE(tree->MenuItem("MITreeExpression_AddArgument")->isEnabled())
      << "a moving average that has its argument";
  // The lag radio item sets the block's lag through the window.
  tree->SelectBlock(1);
  tree->PreparePopupMenu();
  auto* lags = tree->PopupMenu()->findChild<QMenu*>(QStringLiteral("MITreeExpression_Lag"));
  ASSERT_NE(lags, nullptr);
  // The position in the submenu is the lag: action 0 is ticked for a term without lag, and action
  // 3 sets a lag of 3.
  EXPECT_TRUE(lags->actions().at(0)->isChecked());
  lags->actions().at(3)->trigger();
  EXPECT_EQ(Link->TermBlocks()->GetTermBlock(1)->Lag(), 3);
}

// The code is broken at places where a separator would change its meaning, so the right result can
// come only from lines joined directly.
TEST_F(TEquationWindowTest, ParseJoinsTheCodeLinesWithoutSeparator) {
  TEquationLink* link = MakeEquationLink("1", "Total");
  SetEquation(link, "T = A + B");
  Window = Open(link);
  ASSERT_NE(Window, nullptr);
  // The code shows at once, editable, in a fixed-pitch font, with "Refresh" and "Parse".
  QTextEdit* code = Window->RichEditInfo();
  EXPECT_EQ(Window->DisplayControl()->State(), 1);
  EXPECT_TRUE(Window->DisplayControl()->Visible());
  EXPECT_EQ(Window->RadioButtonDisplayCustom()->text(), QStringLiteral("Code"));
  // The link's code ends its lines with "\r\n" while the editor gives "\n", hence the conversion
  // before comparing.
  EXPECT_EQ(code->toPlainText(), Lines(link->SourceCode()));
  EXPECT_FALSE(code->isReadOnly());
  EXPECT_TRUE(QFontInfo(code->font()).fixedPitch()) << code->font().family().toStdString();
  EXPECT_TRUE(Window->ToolButtonParse()->isVisibleTo(Window));
  EXPECT_TRUE(Window->ToolButtonDisplayRefresh()->isVisibleTo(Window));

  // The line equation, then its estimation broken in the middle of ".ls" and of a term: only
  // the lines joined as they stand read as the estimated equation t = c(1)*a + c(2)*b.
  code->setPlainText(QStringLiteral("eq_t\neq_t.l\ns t=C(1)*a+C(2)*\nb"));
  // The parser gets "eq_teq_t.ls t=C(1)*a+C(2)*b". A blank between the lines would tear ".ls" into
  // ".l s", and the equation would no longer read as an estimated one.
  Window->ToolButtonParse()->click();
  EXPECT_EQ(link->EquationType(), EquationTypeEstimated);
  // Items 22 and 23 are A and B, both plain terms at level 1. The names were typed in lower case
  // and are still found.
  EXPECT_EQ(Terms(link), QStringLiteral("1:0:22 1:0:23"));
  EXPECT_EQ(link->TargetID(), QStringLiteral("21"));
  // The code display shows the link's code anew.
  EXPECT_EQ(code->toPlainText(), Lines(link->SourceCode()));
  // The code keeps its lines; the notices shown in its place wrap at the pane's edge.
  EXPECT_EQ(code->lineWrapMode(), QTextEdit::NoWrap);
  Window->RadioButtonDisplayMonitor()->click();
  // State 0 is the monitor and state 1 the code, as checked above.
  EXPECT_EQ(Window->DisplayControl()->State(), 0);
  EXPECT_EQ(code->lineWrapMode(), QTextEdit::WidgetWidth);
}

// The list has to hold the long-run equations for the same left-hand side only, and its panel has
// to come and go with the error correction slot.
TEST_F(TEquationWindowTest, TheLongRunListShowsOnlyWithErrorCorrection) {
  TEquationLink* link = MakeEquationLink("1", "Short run");
  TEquationLink* longRun = MakeEquationLink("2", "Long run");
  TEquationLink* elsewhere = MakeEquationLink("3", "Other item");
  SetEquation(link, "ls T = A");
  SetEquation(longRun, "ls T = B");
  SetEquation(elsewhere, "ls V = B");
  // Both equations are marked as long-run ones, so only the left-hand side, T or V, can tell them
  // apart in the list.
  for (TEquationLink* other : {longRun, elsewhere})
    other->Slots()->GetSlotByName(EquationSlot::LongRun)->SetValue(TSlot::BoolToValue(true));
  Window = Open(link);
  ASSERT_NE(Window, nullptr);
  EXPECT_FALSE(Window->PanelEditorRegressorsLR()->isVisible());
  // Switched on in the window's slot list, which passes it on to the link.
  Window->Slots()->GetSlotByName(EquationSlot::ErrorCorrection)->SetValue(TSlot::BoolToValue(true));
  EXPECT_TRUE(link->Slots()->GetSlotByName(EquationSlot::ErrorCorrection)->VBoolean());
  EXPECT_TRUE(Window->PanelEditorRegressorsLR()->isVisible());
  // Lets the layout settle, as the widths measured next may still be the old ones right after the
  // panel is shown.
  QApplication::processEvents();
  // Half the regressors' width.
  const int total = Window->PanelEditorRegressorsLR()->width() +
                    Window->ExpressionTree()->parentWidget()->width();
  // The tolerance of 8 pixels leaves room for a splitter handle and rounding.
  EXPECT_NEAR(Window->PanelEditorRegressorsLR()->width(), total / 2, 8);
  QListWidget* list = Window->LongRunList();
  ASSERT_EQ(list->count(), 1) << "only the long-run equation of the same item";
  EXPECT_EQ(list->item(0)->text(), longRun->Caption());
  Window->Slots()
      ->GetSlotByName(EquationSlot::ErrorCorrection)
      ->SetValue(TSlot::BoolToValue(false));
  EXPECT_FALSE(Window->PanelEditorRegressorsLR()->isVisible());
}

// Walks through one open window in steps that build on each other: the active slot, the shown
// items and the active page stay as the step before left them.
TEST_F(TEquationWindowTest, PagesToolBarsAndMenusOfTheWindow) {
  TEquationLink* link = MakeEquationLink("1", "Total");
  SetEquation(link, "V = X + Y");
  Window = Open(link);
  ASSERT_NE(Window, nullptr);
  Window->ConfigureButtons();
  EXPECT_TRUE(Window->MIRunAggregate()->isVisible());
  EXPECT_TRUE(Window->MIRunDisaggregate()->isVisible());
  EXPECT_EQ(Window->GetActivePage(), Window->PageDesign());
  // Hidden on the design page; the same button is expected again once the chart page is active.
  EXPECT_FALSE(Window->ToolButtonRefresh()->isVisibleTo(Window));
  // The slot-block tool bar: block 0 is neither inserted before nor deleted.
  const auto select = [&](int ABlock) {
    // The block is expanded before its slot is made active, and the assertion below confirms that
    // the slot was really taken.
    Window->ExpandBlock(ABlock);
    Window->SetActiveSlot(Window->BlockSlot(ABlock, TermSlot::Item));
    // A failed ASSERT leaves only this lambda, not the test, and it compiles here because the
    // lambda returns nothing.
    ASSERT_EQ(Window->GetActiveSlot(), Window->BlockSlot(ABlock, TermSlot::Item));
  };
  select(0);
  EXPECT_FALSE(Window->ToolButtonBlockDelete()->isEnabled());
  EXPECT_FALSE(Window->ToolButtonBlockInsert()->isEnabled());
  EXPECT_TRUE(Window->ToolButtonBlockDeleteAll()->isEnabled());
  select(2);
  EXPECT_TRUE(Window->ToolButtonBlockDelete()->isEnabled());
  // The selection runs from the slot list to the tree, without a click on the tree.
  EXPECT_EQ(Window->ExpressionTree()->SelectedBlockIndex(), 2) << "the slot selects its node";

  // "Show Available Items" shows the item tree and ticks itself.
  EXPECT_FALSE(Window->PanelEditorItems()->isVisible());
  Window->MIOptionsShowItems()->trigger();
  EXPECT_TRUE(Window->PanelEditorItems()->isVisible());
  // The new height is reliable only after the pending layout events have run.
  QApplication::processEvents();
  EXPECT_NEAR(Window->PanelEditorItems()->height(), Window->PanelEditor()->height() / 2, 8);
  // The menu item works through the link's slot, so the choice is kept with the link and not just
  // in the window.
  EXPECT_TRUE(link->Slots()->GetSlotByName(EquationSlot::ShowItems)->VBoolean());
  EXPECT_TRUE(Window->MIOptionsShowItems()->isChecked());
  EXPECT_GT(Window->ItemsTree()->VisibleCount(), 0);

  // The chart page draws the terms' series and shows the header's "Refresh".
  Window->SetActivePage(Window->PageChart());
  EXPECT_TRUE(Window->ToolButtonRefresh()->isVisibleTo(Window));
  ASSERT_NE(Window->SeriesChart(), nullptr);
  EXPECT_TRUE(Window->SeriesChart()->isVisibleTo(Window));
}

// Compares the captions in the window's slot list, looked up by slot name, since that is where a
// user reads them.
TEST_F(TEquationWindowTest, TheLinksOwnSlotsWearTheirCaptions) {
  TEquationLink* link = MakeEquationLink("1", "Total");
  Window = Open(link);
  ASSERT_NE(Window, nullptr);
  const std::pair<QString, const char*> captions[] = {
      {EquationSlot::ShowItems, "Show Available Regressors"},
      {EquationSlot::TotalFunctionType, "Function Type"},
      {EquationSlot::DefaultDisplayType, "Default Display Type"},
      {EquationSlot::ActiveCSAType, "CSA Type"},
      {EquationSlot::ActiveSeriesType, "Series Type"},
      {EquationSlot::ActiveDisplayType, "Display Type"}};
  for (const auto& [name, caption] : captions)
    EXPECT_EQ(Window->Slots()->GetSlotByName(name)->Caption(), QLatin1String(caption))
        << name.toStdString();
}

TEST_F(TEquationWindowTest, SavedLevelsOutsideTheListAreToldAndTheWindowStillOpens) {
  // T = A + B as three saved blocks; the left-hand side stands at level 0, the terms from 1 up
  // to the number of blocks.
  const struct {
    const char* What;
    // The saved level texts of blocks 0 to 2, in that order.
    std::array<const char*, 3> Saved;
    // The levels the blocks must hold after loading. An invalid one becomes 0 for the left-hand
    // side and 1 for a term. With three blocks a term may go up to 3, so "3" stays while "4" turns
    // into 1.
    const char* Levels;
    // How many failure notices the load must leave: one for each level that was replaced, none
    // when all were valid.
    int Told;
  } cases[] = {
      {"as written", {"0", "1", "1"}, "0 1 1", 0},
      {"a sub-term", {"0", "1", "2"}, "0 1 2", 0},
      {"deepest a list allows", {"0", "1", "3"}, "0 1 3", 0},
      {"left-hand side below 0", {"-1", "1", "1"}, "0 1 1", 1},
      {"left-hand side as a term", {"1", "1", "1"}, "0 1 1", 1},
      {"term below 0", {"0", "-1", "1"}, "0 1 1", 1},
      {"term far below 0", {"0", "1", "-2147483648"}, "0 1 1", 1},
      {"term at the left-hand side's level", {"0", "0", "1"}, "0 1 1", 1},
      {"term deeper than the list", {"0", "1", "4"}, "0 1 1", 1},
      {"huge level", {"0", "1", "200000000"}, "0 1 1", 1},
  };
  // Raised before use, so the ten cases get links 11 to 20 and none meets the record of another.
  int id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Without this the notices of earlier cases would be counted again below.
    InfoCenter().Clear();
    // Writes one saved slot as its name, block index and value.
    const auto block = [](const char* AName, int AIndex, const QString& AValue) {
      return QStringLiteral("<sn>%1</sn><si>%2</si><sv>%3</sv>")
          .arg(QLatin1String(AName))
          .arg(AIndex)
          .arg(AValue);
    };
    // The number of blocks comes first, followed by the item and the level of each block.
    QStringList settings{Setting(BlockCountSlotName(), QStringLiteral("3"))};
    const char* items[] = {"21", "22", "23"};
    for (int i = 0; i < 3; ++i)
      settings << block("Equation Item", i, QLatin1String(items[i]))
               << block("Equation Level", i, QLatin1String(c.Saved[i]));
    const QByteArray linkID = QByteArray::number(++id);
    TEquationLink* link = MakeEquationLink(linkID.constData(), "Saved", settings);
    ASSERT_NE(link, nullptr);
    QStringList levels, slotLevels;
    for (int i = 0; i < link->TermBlocks()->Count(); ++i) {
      const TTermBlock* term = link->TermBlocks()->GetTermBlock(i);
      levels << QString::number(term->Level());
      // Read from the slot as well as from the block, because the two could differ after a
      // correction.
      slotLevels << term->GetSlotByName(TermSlot::Level)->Value();
    }
    EXPECT_EQ(levels.join(QLatin1Char(' ')), QLatin1String(c.Levels));
    // The slot shows what the block took, so that saving mends the record.
    EXPECT_EQ(slotLevels, levels);
    // Other notices may be present, so only failures that speak of an invalid level count.
    int told = 0;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i);
          info->InfoType() == itFailed &&
          info->FreeText().contains(QStringLiteral("Invalid level")))
        ++told;
    EXPECT_EQ(told, c.Told);
    TGUIFormEquationLink* window = Open(link);
    ASSERT_NE(window, nullptr);
    int nodes = 0;
    // The iterator visits nodes at any depth, so a sub-term counts too. The left-hand side has no
    // node, which leaves two for three blocks.
    for (QTreeWidgetItemIterator it(window->ExpressionTree()); *it; ++it)
      ++nodes;
    EXPECT_EQ(nodes, 2);
    // Closed and freed within the loop, so that the next case starts without this window.
    window->close();
    Windows.FreeClosedWindows();
  }
}

} // namespace
