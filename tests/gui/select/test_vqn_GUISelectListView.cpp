// The agent list view: styles, columns, sorting, opening and its messages.
#include "SelectFixture.h"

#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Every test gets its own view, wired to the members below: the column callback reads Columns, the
// text callback reads Levels, and a build reads Listed. A test therefore fills these members first
// and then calls Build, or sends a message that rebuilds.
class GUISelectListViewTest : public TSelectFixture {
protected:
  void SetUp() override {
    TSelectFixture::SetUp();
    Beta = Probe(Q("Beta"));
    // By character code a lower-case "alpha" sorts after "Beta" and "Gamma", yet the sort test
    // expects this agent's caption first.
    Alpha = Probe(Q("alpha"));
    Gamma = Probe(Q("Gamma"));
    View = new TAgentListView(
        Panel, [this](QStringList& AColumns) { AColumns << Columns; },
        [this](TAgentListItem* AItem) {
          // An item without sub-items is skipped because index 0 would lie outside its list. An
          // agent missing from Levels gets an empty text, since QHash::value returns a
          // default-made string.
          if (AItem->SubItems().size() > 0)
            AItem->SubItems()[0] = Levels.value(AItem->Agent()->Name());
        });
    View->OnBuildAgentList = [this](TAgentList* AList) {
      // Listed is read through the captured fixture at each build, so an agent appended later
      // shows up with the next rebuild.
      for (TAgent* agent : Listed)
        AList->AddAgent(agent);
    };
  }
  // Reads the captions in item order, which makes the result a check of sorting and moving as well
  // as of content.
  QStringList Captions() const {
    QStringList captions;
    for (int i = 0; i < View->ItemCount(); ++i)
      captions << View->Item(i)->Caption();
    return captions;
  }

  TProbeAgent* Beta{nullptr};
  TProbeAgent* Alpha{nullptr};
  TProbeAgent* Gamma{nullptr};
  QStringList Columns{Q("Level")};
  QHash<QString, QString> Levels;
  QList<TAgent*> Listed;
  TAgentListView* View{nullptr};
};

TEST_F(GUISelectListViewTest, ANewViewUsesListColumnsStyle) {
  EXPECT_EQ(View->ViewStyleID(), 1);
  EXPECT_EQ(View->ToolkitViewStyle(), 1);
  EXPECT_TRUE(View->MIViewStyleListCols()->isChecked());
  EXPECT_FALSE(View->MIViewStyleReport()->isChecked());
  EXPECT_EQ(View->ActiveView(), View->IconView());
  EXPECT_EQ(View->IconView()->viewMode(), QListView::ListMode);
  // The column callback adds just "Level"; "Name" comes from the view itself and stands first.
  EXPECT_EQ(View->ColumnCaptions(), (QStringList{Q("Name"), Q("Level")}));
  EXPECT_EQ(View->PopupMenu()->objectName(), Q("PopupMenuShowAgents"));
  QStringList items;
  // Separators are actions of the menu too and would put extra texts into the list.
  for (QAction* item : View->PopupMenu()->actions())
    if (!item->isSeparator()) items << item->text();
  EXPECT_EQ(items, (QStringList{Q("Report"), Q("List (Columns)"), Q("List (Rows Only)"), Q("Icons"),
                                Q("Open"), Q("Sort"), Q("Mark as Unvisited"), Q("Re-submit")}));
}

TEST_F(GUISelectListViewTest, BuildShowsTheAgentsWithTheirColumns) {
  Listed = {Beta, Alpha, Gamma};
  Levels.insert(Alpha->Name(), Q("3"));
  Levels.insert(Beta->Name(), Q("1"));
  // The model check is in place before Build, so the rebuild runs under it. Its failures are read
  // through a static function at the end.
  TModelCheck check(View->ReportView()->model());
  View->Build();
  EXPECT_EQ(Captions(), (QStringList{Beta->Caption(), Alpha->Caption(), Gamma->Caption()}));
  EXPECT_EQ(View->Item(1)->SubItems(), QStringList{Q("3")});
  EXPECT_EQ(View->Item(1)->Agent(), Alpha);
  EXPECT_EQ(View->AgentList()->Count(), 3);
  // Model column 0 is the caption, so sub-item 0 of an item is found in column 1. Row 1 is Alpha,
  // because a build keeps the order of Listed until a column is clicked.
  EXPECT_EQ(View->ReportView()->model()->data(View->ReportView()->model()->index(1, 1)).toString(),
            Q("3"));
  EXPECT_EQ(View->ItemHint(1), Alpha->Caption() + Q(", Level: 3"));
  EXPECT_TRUE(TModelCheck::Failures().isEmpty());
}

TEST_F(GUISelectListViewTest, AddAgentLinkTakesEachAgentOnce) {
  View->AddAgentLink(Alpha);
  // Four calls leave one item: the second Alpha is a duplicate, the string list is no agent, and
  // null is ignored.
  View->AddAgentLink(Alpha);
  TSafeStringList record;
  View->AddAgentLink(&record);
  View->AddAgentLink(nullptr);
  EXPECT_EQ(View->ItemCount(), 1);
  EXPECT_EQ(View->IndexOfAgent(Alpha), 0);
  EXPECT_EQ(View->IndexOfAgent(Beta), -1);
  EXPECT_EQ(View->IndexOfAgent(nullptr), -1);
  EXPECT_EQ(TAgentListView::LinkToAgent(&record), nullptr);
  View->RemoveAgent(Alpha);
  EXPECT_EQ(View->ItemCount(), 0);
}

TEST_F(GUISelectListViewTest, ClickingTheNameHeaderTwiceSortsDescending) {
  Listed = {Beta, Alpha, Gamma};
  View->Build();
  View->ColumnClicked(0);
  EXPECT_EQ(Captions(), (QStringList{Alpha->Caption(), Beta->Caption(), Gamma->Caption()}));
  // A second click on the same column turns the direction from 1 to -1.
  View->ColumnClicked(0);
  EXPECT_EQ(Captions(), (QStringList{Gamma->Caption(), Beta->Caption(), Alpha->Caption()}));
  EXPECT_EQ(View->ColumnSortDirection(), -1);
  Levels.insert(Alpha->Name(), Q("2"));
  Levels.insert(Beta->Name(), Q("1"));
  Levels.insert(Gamma->Name(), Q("3"));
  // The new levels reach the items through the text callback, so a build has to come before the
  // sort by level.
  View->Build();
  // Another column starts ascending again, although the last direction was -1. Levels 1, 2 and 3
  // give Beta, Alpha, Gamma.
  View->ColumnClicked(1);
  EXPECT_EQ(View->ColumnToSort(), 1);
  EXPECT_EQ(View->ColumnSortDirection(), 1);
  EXPECT_EQ(Captions(), (QStringList{Beta->Caption(), Alpha->Caption(), Gamma->Caption()}));
  // The Sort command applies the current column and direction once more. If it acted like a header
  // click, the order would turn round here.
  View->MISort()->trigger();
  EXPECT_EQ(Captions(), (QStringList{Beta->Caption(), Alpha->Caption(), Gamma->Caption()}));
}

TEST_F(GUISelectListViewTest, ReportColumnsShareTheClientWidth) {
  View->SetViewStyleID(0);
  View->SetClientWidthOverride(300);
  View->SetColumnMaxWidth(0, 250);
  View->SetColumnMaxWidth(1, 100);
  View->SetColumnWidth(1, 100);
  // Column 1 keeps its 100 of the 300 pixels and column 0 gets the remaining 200, below its
  // maximum of 250. With 400 pixels both maxima fit, 250 + 100 = 350, and the other 50 stay
  // unused.
  View->UpdateColumnWidths();
  EXPECT_EQ(View->ColumnWidth(0), 200);
  EXPECT_EQ(View->ColumnWidth(1), 100);
  View->SetClientWidthOverride(400);
  View->UpdateColumnWidths();
  EXPECT_EQ(View->ColumnWidth(0), 250) << "room for every maximum";
  EXPECT_EQ(View->ColumnWidth(1), 100);
}

TEST_F(GUISelectListViewTest, ViewStylesSwitchTheToolkitView) {
  // A new view starts in style 1, so that style is tried last and each trigger is a real change.
  // Styles 1 and 2 share ListMode and are told apart by the style number alone.
  const std::tuple<QAction*, int, QListView::ViewMode> cases[] = {
      {View->MIViewStyleIcons(), 3, QListView::IconMode},
      {View->MIViewStyleListRows(), 2, QListView::ListMode},
      {View->MIViewStyleListCols(), 1, QListView::ListMode}};
  for (const auto& [item, style, mode] : cases) {
    SCOPED_TRACE(style);
    item->trigger();
    EXPECT_EQ(View->ViewStyleID(), style);
    EXPECT_EQ(View->ActiveView(), View->IconView());
    EXPECT_EQ(View->IconView()->viewMode(), mode);
    View->PopupMenuPopup();
    EXPECT_TRUE(item->isChecked());
  }
  View->MIViewStyleReport()->trigger();
  EXPECT_EQ(View->ActiveView(), View->ReportView());
}

TEST_F(GUISelectListViewTest, EnterAndDoubleClickOpenTheAgent) {
  Listed = {Alpha, Beta};
  View->Build();
  // The host must be shown before keys and clicks are sent, because the item rectangle used below
  // comes from the laid-out view.
  ShowHost();
  View->SelectItem(1);
  EXPECT_EQ(View->SelectedItemAgent(), Beta);
  QTest::keyClick(View->ActiveView(), Qt::Key_Return);
  EXPECT_NE(Beta->GUI(), nullptr);
  EXPECT_EQ(Alpha->GUI(), nullptr);
  const QRect first = View->ActiveView()->visualRect(View->ActiveView()->model()->index(0, 0));
  // Item views take mouse events on their viewport, and visualRect is in viewport coordinates. Row
  // 0 opens although row 1 is still the selected one.
  QTest::mouseDClick(View->ActiveView()->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_NE(Alpha->GUI(), nullptr);
}

TEST_F(GUISelectListViewTest, SelectingRaisesTheEventAndTheSelectedAgentIsBold) {
  Listed = {Alpha, Beta};
  View->Build();
  QList<TAgent*> selected;
  View->OnSelectAgent = [&](TAgent* AAgent) { selected << AAgent; };
  View->SelectItem(1);
  EXPECT_EQ(selected, QList<TAgent*>{Beta});
  EXPECT_EQ(View->FocusedAgent(), Beta);
  // The bold mark follows SetSelectedAgent and not the selection in the list: item 1 was selected
  // above and is still not bold.
  View->SetSelectedAgent(Alpha);
  EXPECT_TRUE(View->ItemBold(0));
  EXPECT_FALSE(View->ItemBold(1));
  EXPECT_TRUE(View->ReportView()
                  ->model()
                  ->data(View->ReportView()->model()->index(0, 0), Qt::FontRole)
                  .value<QFont>()
                  .bold());
}

TEST_F(GUISelectListViewTest, MenuCommandsFollowTheVisitedState) {
  Listed = {Alpha};
  View->Build();
  // PopupMenuPopup brings the commands in line with the selection and the agent's state, so it is
  // called before each group of checks.
  View->PopupMenuPopup();
  EXPECT_FALSE(View->MIOpen()->isEnabled());
  View->SelectItem(0);
  Alpha->SetVisited(true);
  View->PopupMenuPopup();
  EXPECT_TRUE(View->MIOpen()->isEnabled());
  EXPECT_TRUE(View->MIMarkAsUnvisited()->isVisible());
  EXPECT_TRUE(View->MIReSubmit()->isVisible());
  View->MIReSubmit()->trigger();
  EXPECT_TRUE(Alpha->ReSubmitted());
  View->PopupMenuPopup();
  EXPECT_FALSE(View->MIReSubmit()->isVisible());
  View->MIMarkAsUnvisited()->trigger();
  EXPECT_FALSE(Alpha->Visited());
  View->PopupMenuPopup();
  EXPECT_FALSE(View->MIMarkAsUnvisited()->isVisible());
}

TEST_F(GUISelectListViewTest, MessagesRebuildAndRename) {
  Listed = {Alpha};
  View->Build();
  Listed << Beta;
  TAgentMessage message;
  message.ID = msgAgentAdded;
  // Listed has already grown, but the item count is checked after the message, which makes the
  // view ask for its agents again.
  View->MessageHandler(message);
  EXPECT_EQ(View->ItemCount(), 2);
  Listed << Gamma;
  message.ID = msgAgentListChanged;
  View->MessageHandler(message);
  EXPECT_EQ(View->ItemCount(), 3);
  // Renamed from an agent without an item: nothing changes.
  TProbeAgent* other = Probe(Q("Other"));
  message.ID = msgAgentRenamed;
  message.Sender = other;
  View->MessageHandler(message);
  EXPECT_EQ(Captions(), (QStringList{Alpha->Caption(), Beta->Caption(), Gamma->Caption()}));
  // A wrong caption is planted so that the rename message has something to correct; without it the
  // check would pass even if the message did nothing.
  View->Item(0)->SetCaption(Q("stale"));
  message.Sender = Alpha;
  View->MessageHandler(message);
  EXPECT_EQ(View->Item(0)->Caption(), Alpha->Caption());
}

TEST_F(GUISelectListViewTest, AnAgentFreedWhileListedLeavesTheView) {
  Listed = {Alpha, Beta};
  View->Build();
  TModelCheck check(View->ReportView()->model());
  // Listed still holds Alpha after this, so a further Build here would hand the removed agent back
  // to the view.
  Container->RemoveAgent(Alpha);
  EXPECT_EQ(View->ItemCount(), 1);
  EXPECT_EQ(View->Item(0)->Agent(), Beta);
  EXPECT_EQ(View->AgentList()->Count(), 1);
  EXPECT_TRUE(TModelCheck::Failures().isEmpty());
}

TEST_F(GUISelectListViewTest, ItemsMoveWithinTheIconViews) {
  Listed = {Alpha, Beta, Gamma};
  View->Build();
  View->SetViewStyleID(3);
  // The item leaves position 0 and ends at position 2, the two others move up, and the selection
  // goes with the moved item.
  View->MoveItem(0, 2);
  EXPECT_EQ(Captions(), (QStringList{Beta->Caption(), Gamma->Caption(), Alpha->Caption()}));
  EXPECT_EQ(View->SelectedItemAgent(), Alpha);
}

TEST_F(GUISelectListViewTest, TheReportViewMadeWhenFirstShownTakesTheListsState) {
  Listed = {Beta, Alpha, Gamma};
  View->Build();
  View->SetColumnWidth(1, 77);
  View->SelectItem(1);
  for (int style : {3, 2, 1})
    View->SetViewStyleID(style);
  ShowHost();
  // This is asked before the first call of ReportView(), which other tests use without having
  // switched to the report style.
  EXPECT_FALSE(View->HasReportView()) << "the list styles need no report view";

  View->MIViewStyleReport()->trigger();
  ASSERT_TRUE(View->HasReportView());
  QTreeView* report = View->ReportView();
  EXPECT_EQ(View->ActiveView(), report);
  EXPECT_TRUE(report->isVisible());
  EXPECT_FALSE(View->IconView()->isVisible());
  // Both views share one model and one selection model, which is why a row selected in one is
  // current in the other.
  EXPECT_EQ(report->model(), View->IconView()->model());
  EXPECT_EQ(report->selectionModel(), View->IconView()->selectionModel());
  EXPECT_EQ(report->currentIndex().row(), 1);
  for (int i = 0; i < View->ColumnCount(); ++i)
    EXPECT_EQ(report->header()->sectionSize(i), View->ColumnWidth(i)) << i;

  // In the Tab order it sits where it sits when made with the list view: before it.
  EXPECT_EQ(View->nextInFocusChain(), report);
  QWidget* after = report->nextInFocusChain();
  // The report view's own children, such as its header, may follow it in the focus chain and are
  // passed over to reach the next separate widget.
  while (report->isAncestorOf(after))
    after = after->nextInFocusChain();
  EXPECT_EQ(after, View->IconView());

  // Its header sorts, Enter opens the selected agent, and a selection shows in either view.
  emit report->header()->sectionClicked(0);
  // The order changed through the header's signal alone, so the header made late is connected to
  // the sorting.
  EXPECT_EQ(Captions(), (QStringList{Alpha->Caption(), Beta->Caption(), Gamma->Caption()}));
  View->SelectItem(2);
  QTest::keyClick(report, Qt::Key_Return);
  EXPECT_NE(Gamma->GUI(), nullptr);
  View->SetViewStyleID(1);
  EXPECT_EQ(View->IconView()->currentIndex().row(), 2);
}

} // namespace
