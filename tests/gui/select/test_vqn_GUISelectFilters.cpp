// Filters above the trees and the slot filter controls of list slots.
#include "SelectFixture.h"

#include "FakeSlotAgents.h"
#include "core/slots/vqn_SlotLists.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The fixture pairs a tree of four series with a filter control. The series refer to three
// frequencies by FrequencyID, so one of the four detail filters works on referenced records and
// the others on plain text. The expected name lists in the tests follow from the records added
// here.
class GUISelectFilterTest : public TSelectFixture {
protected:
  // The base SetUp runs first because Store, Stores, Grid and Panel are used right after it. The
  // frequency store is registered before the control learns any fields, since the FrequencyID
  // filter takes its record list from there. The source records come last, when tree and control
  // are already joined.
  void SetUp() override {
    TSelectFixture::SetUp();
    Frequencies = Store("Frequency", 12, {"ID", "Name", "Code"});
    Frequencies->Store().AddRecord({"0", "Yearly", "Y"});
    Frequencies->Store().AddRecord({"2", "Quarterly", "Q"});
    Frequencies->Store().AddRecord({"3", "Monthly", "M"});
    Stores.SystemStores.insert(Q("Frequency"), Frequencies);
    Series = Store("DataItem", 43, {"ID", "Name", "Code", "FrequencyID", "Registry"});
    // The rows give four values for five fields, so Registry stays without one. By frequency,
    // "alpha beta" is yearly (0), "alpha" and "delta" are quarterly (2) and "gamma" is monthly
    // (3).
    Series->Store().AddRecord({"1", "alpha beta", "AB", "0"});
    Series->Store().AddRecord({"2", "alpha", "A", "2"});
    Series->Store().AddRecord({"3", "gamma", "G", "3"});
    Series->Store().AddRecord({"4", "delta", "DE", "2"});
    Tree = MakeObjectTree<TRecordTree>(nullptr, Panel);
    Control = new TFilterControl(Grid, Tree->FilteredRecords());
    Tree->SetFilterControl(Control);
    Tree->SetSourceRecords(Series->Records());
  }
  // Reads column 0 of the nodes in tree order, so a comparison with this list checks the order of
  // the entries as well as which ones passed.
  QStringList Shown() const {
    QStringList names;
    for (TVirtualNode* node : Tree->AllNodes())
      names << Tree->CellText(node, 0);
    return names;
  }
  TMainFilter* Main() const { return Control->MainFilter(); }

  TStoreAgent* Frequencies{nullptr};
  TStoreAgent* Series{nullptr};
  TRecordTree* Tree{nullptr};
  TFilterControl* Control{nullptr};
};

// Registry is a field of the store but gets no detail filter, which leaves four. FrequencyID
// differs from the other three: its caption loses the ID and its record list is that of the
// frequency store. The height goes from 20 when compact to 19 * 3 + 2 = 59 when expanded.
TEST_F(GUISelectFilterTest, DetailFiltersFollowTheFilterableFields) {
  EXPECT_EQ(Control->Details(), (QStringList{Q("ID"), Q("Name"), Q("Code"), Q("FrequencyID")}));
  ASSERT_NE(Main(), nullptr);
  EXPECT_EQ(Control->DetailFilters().Count(), 4);
  EXPECT_EQ(Control->GetFilterByName(Q("ID"))->Caption(), Q("ID"));
  EXPECT_EQ(Control->GetFilterByName(Q("FrequencyID"))->Caption(), Q("Frequency"));
  EXPECT_EQ(Control->GetFilterByName(Q("FrequencyID"))->RecordList(), Frequencies->Records());
  EXPECT_TRUE(Control->Compact());
  EXPECT_EQ(Grid->height(), 20);
  Main()->ToggleCompact();
  EXPECT_EQ(Grid->height(), 19 * 3 + 2);
  EXPECT_EQ(Main()->DetailButton()->text(), Q("-"));
}

TEST_F(GUISelectFilterTest, ATreeWithRecordsBuildsTheFiltersOfANewControlOnce) {
  // The tree knows its fields already: the new control makes its filters once, and none made on
  // the way is thrown away again (a window with a tree of many fields paid that twice).
  struct TRemovals : QObject {
    int Count{0};
    // Returning false lets the event go on to the grid, so counting does not change what is being
    // measured.
    bool eventFilter(QObject*, QEvent* AEvent) override {
      if (AEvent->type() == QEvent::ChildRemoved) ++Count;
      return false;
    }
  } removals;
  QWidget grid;
  auto* control = new TFilterControl(&grid, Tree->FilteredRecords());
  // Installed after the control is constructed, so the count covers just what SetFilterControl
  // does. A filter that was made and then deleted would reach the grid as a ChildRemoved event.
  grid.installEventFilter(&removals);
  Tree->SetFilterControl(control);
  EXPECT_EQ(removals.Count, 0);
  EXPECT_EQ(control->Details(), Control->Details());
  EXPECT_EQ(control->DetailFilters().Count(), 4);
  ASSERT_NE(control->MainFilter(), nullptr);
  // One main filter plus four detail filters. They exist although the grid is never shown.
  EXPECT_EQ(grid.findChildren<TFilter*>(Qt::FindDirectChildrenOnly).size(), 5);
}

// Compares two ways to the same result: the fixture's control makes its detail filters when it is
// expanded, while atOnce is expanded first and makes them as its fields arrive. Captions, menus,
// geometry, tool tips and tab order have to agree, so a property set up on one path alone shows up
// here.
TEST_F(GUISelectFilterTest, DetailFiltersMadeOnExpandingEqualThoseMadeAtOnce) {
  ShowHost();
  // The next widget that Tab reaches.
  auto nextTabStop = [](QWidget* AWidget) {
    // The focus chain is a ring, so the walk ends at AWidget itself if nothing else accepts Tab.
    // It looks at the focus policy alone and does not skip hidden widgets.
    QWidget* next = AWidget->nextInFocusChain();
    while (next != AWidget && !(next->focusPolicy() & Qt::TabFocus))
      next = next->nextInFocusChain();
    return next;
  };
  // Compact, only the main filter is made; Tab leads from it to what follows the control, here an
  // edit made after it.
  EXPECT_EQ(Grid->findChildren<TFilter*>(Qt::FindDirectChildrenOnly).size(), 1);
  // Created after the control, so it follows the main filter in the focus chain. It needs its own
  // show() because a child added to a visible parent stays hidden until then.
  auto* below = new QLineEdit(Panel);
  below->show();
  QWidget* afterMain = nextTabStop(Main()->Edit());
  EXPECT_EQ(afterMain, below);

  // A control expanded before its fields come makes its filters with them, in a host alike.
  QWidget host;
  // Takes the size of the fixture's host, as filter widths and positions are compared further down
  // and depend on the room available.
  host.resize(Host->size());
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QWidget(&host);
  layout->addWidget(grid);
  layout->addWidget(new QWidget(&host), 1);
  auto* atOnce = new TFilterControl(grid, nullptr);
  // Has to come before SetFieldDefinitions: the control is then already expanded when the fields
  // arrive, which is the case to compare with.
  atOnce->SetCompact(false);
  atOnce->SetFieldDefinitions(Control->FieldDefinitions());
  host.show();

  Main()->ToggleCompact();
  // Lets pending layout and resize events run, so that the geometries read below are final.
  QCoreApplication::processEvents();
  EXPECT_EQ(Main()->DetailButton()->text(), Q("-"));
  EXPECT_EQ(Grid->height(), grid->height());
  // These are references to the controls' own lists. The same reference is used again after the
  // control is collapsed, where the filters are expected to exist still and just be hidden.
  const TFilterList& late = Control->DetailFilters();
  const TFilterList& early = atOnce->DetailFilters();
  ASSERT_EQ(late.Count(), 4);
  ASSERT_EQ(early.Count(), late.Count());
  auto menu = [](const TFilter* AFilter) {
    QStringList texts;
    for (const QAction* item : AFilter->ValueMenu()->actions())
      texts << item->text();
    return texts;
  };
  QWidget* previous = Main()->Edit();
  // The filters are paired by index, so the two lists must also agree in order.
  for (qsizetype i = 0; i < late.Count(); ++i) {
    const TFilter* made = late.Filters(i);
    const TFilter* expected = early.Filters(i);
    SCOPED_TRACE(expected->FilterName().toStdString());
    EXPECT_EQ(made->FilterName(), expected->FilterName());
    EXPECT_EQ(made->Caption(), expected->Caption());
    EXPECT_EQ(made->RecordList(), expected->RecordList());
    EXPECT_EQ(menu(made), menu(expected));
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->geometry(), expected->geometry());
    EXPECT_EQ(made->Edit()->width(), expected->Edit()->width());
    EXPECT_EQ(made->Button()->text(), expected->Button()->text());
    EXPECT_EQ(made->Button()->toolTip(), expected->Button()->toolTip());
    EXPECT_EQ(made->Edit()->toolTip(), expected->Edit()->toolTip());
    // In the tab order where filters made with the control stand: after the main filter.
    EXPECT_EQ(nextTabStop(previous), made->Button());
    EXPECT_EQ(nextTabStop(made->Button()), made->Edit());
    previous = made->Edit();
  }
  // Closes the chain: main edit, then button and edit of each detail filter, then the edit made
  // before them. Filters merely appended to the focus chain would come after that edit and fail
  // here.
  EXPECT_EQ(nextTabStop(previous), afterMain);

  // And they filter as before.
  QTest::keyClicks(Control->GetFilterByName(Q("FrequencyID"))->Edit(), Q("q"));
  EXPECT_EQ(Shown(), (QStringList{Q("alpha"), Q("delta")}));
  EXPECT_TRUE(Main()->DetailButton()->font().bold());
  Main()->ToggleCompact();
  EXPECT_FALSE(late.Filters(0)->isVisible());
  EXPECT_EQ(Grid->height(), 20);
}

TEST_F(GUISelectFilterTest, AHostThatConfiguresItsFiltersGetsThemWithTheControl) {
  // The host may give a filter a value, which counts before the control is ever expanded.
  QWidget grid;
  auto* control = new TFilterControl(&grid, nullptr);
  QStringList configured;
  // Set before the fields arrive, because that is when the control has to know whether a host
  // wants to configure its filters.
  control->OnConfigureFilter = [&configured](TFilter* AFilter) {
    configured << AFilter->FilterName();
  };
  control->SetFieldDefinitions(Control->FieldDefinitions());
  EXPECT_TRUE(control->Compact());
  // The callback ran once for each detail filter, in field order, and not for the main filter. The
  // five children are there although the control is compact; without a callback the compact
  // control of the test above has one.
  EXPECT_EQ(configured, control->Details());
  EXPECT_EQ(grid.findChildren<TFilter*>(Qt::FindDirectChildrenOnly).size(), 5);
}

TEST_F(GUISelectFilterTest, CaptionDropsATrailingID) {
  // The ID goes only from the end and only if something remains: "Area1ID" gives "Area1", while
  // "ID" alone and the leading ID of "IDCode" stay.
  const std::pair<const char*, const char*> cases[] = {{"ID", "ID"},
                                                       {"Area1ID", "Area1"},
                                                       {"FrequencyID", "Frequency"},
                                                       {"IDCode", "IDCode"},
                                                       {"Name", "Name"}};
  for (const auto& [name, caption] : cases) {
    SCOPED_TRACE(name);
    TFilter filter(Grid, Q(name), 0, Control);
    EXPECT_EQ(filter.Caption(), Q(caption));
  }
}

TEST_F(GUISelectFilterTest, MainFilterMatchesFractionsInAndOrMode) {
  EXPECT_EQ(Shown().size(), 4);
  // A semicolon separates fractions. In AND mode a record needs both, which leaves "alpha beta";
  // in OR mode one is enough, so "alpha" joins it.
  Main()->SetText(Q("alpha;beta"));
  EXPECT_EQ(Shown(), QStringList{Q("alpha beta")});
  EXPECT_EQ(Main()->Button()->text(), Q("Filter (AND)"));
  Main()->ToggleExclusive();
  EXPECT_EQ(Shown(), (QStringList{Q("alpha beta"), Q("alpha")}));
  EXPECT_EQ(Main()->Button()->text(), Q("Filter (OR)"));
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive);
    // ToggleExclusive can only flip the mode, so the current one is checked first.
    if (Main()->Exclusive() != exclusive) Main()->ToggleExclusive();
    // The empty fraction after the semicolon matters most in OR mode: taken as a text to look for,
    // it would occur in any name and let all four records through.
    Main()->SetText(Q("alpha;"));
    EXPECT_EQ(Shown(), (QStringList{Q("alpha beta"), Q("alpha")}))
        << "the empty fraction is skipped";
  }
  // The code counts too: "de" is delta's code.
  Main()->SetText(Q("DE"));
  EXPECT_EQ(Shown(), QStringList{Q("delta")});
  // An empty text makes the filter inactive, which means no restriction and not an empty result.
  Main()->SetText(QString());
  EXPECT_FALSE(Main()->Active());
  EXPECT_EQ(Shown().size(), 4);
}

TEST_F(GUISelectFilterTest, PassedFollowsTheMatchRules) {
  // One row of the table: the filter text, AND (true) or OR (false), the text to test and whether
  // it should pass.
  struct TCase {
    const char* Text;
    bool Exclusive;
    const char* Item;
    bool Passes;
  };
  // "ab;cd" passes "xxABxxCD" because case does not count. ";" has no fraction left after the
  // empty ones are skipped, so it restricts nothing and "zz" passes, while "ab;" still has "ab"
  // and rejects "zz". "a b" is found as it stands within "xa bx".
  const TCase cases[] = {
      {"", true, "anything", true},   {"ab;cd", true, "xxABxxCD", true},
      {"ab;cd", true, "xxab", false}, {"ab;cd", false, "xxab", true},
      {"ab;cd", false, "zz", false},  {";", false, "zz", true},
      {"ab;", false, "zz", false},    {"a b", true, "xa bx", true},
  };
  TFilter filter(Grid, Q("Name"), 0, Control);
  // The filter is built directly and not by the control, so the test completes its creation itself
  // before using it.
  filter.FinalizeCreate();
  // Without Auto, changing text and mode does not start a run of the control. The cases call
  // Passed directly.
  Control->SetAutoFilter(false);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " / " + c.Item);
    if (filter.Exclusive() != c.Exclusive) filter.ToggleExclusive();
    filter.SetText(Q(c.Text));
    EXPECT_EQ(filter.Passed(Q(c.Item)), c.Passes);
  }
}

TEST_F(GUISelectFilterTest, LookupDetailFilterMatchesTheReferencedRecords) {
  TFilter* frequency = Control->GetFilterByName(Q("FrequencyID"));
  ASSERT_NE(frequency, nullptr);
  // "ly" occurs in Yearly, Quarterly and Monthly, so the filter holds the IDs of all three. The
  // text is matched against the referenced records, and a series then passes if its FrequencyID is
  // among the IDs found.
  frequency->SetText(Q("ly"));
  EXPECT_EQ(frequency->IDList(), (QStringList{Q("0"), Q("2"), Q("3")}));
  frequency->SetText(Q("q"));
  EXPECT_EQ(frequency->IDList(), QStringList{Q("2")});
  EXPECT_EQ(Shown(), (QStringList{Q("alpha"), Q("delta")}));
  EXPECT_TRUE(Control->DetailFilters().Active());
  EXPECT_TRUE(Main()->DetailButton()->font().bold());
  // No frequency contains both "mon" and "yea", so the mode has to become OR: Monthly gives ID 3
  // and Yearly ID 0. The series appear in tree order, not in the order of the fractions.
  frequency->SetText(Q("mon;yea"));
  frequency->ToggleExclusive();
  EXPECT_EQ(Shown(), (QStringList{Q("alpha beta"), Q("gamma")}));
}

TEST_F(GUISelectFilterTest, CheckedLookupValuesShowTheirCodesGreyAndIgnoreTyping) {
  TFilter* frequency = Control->GetFilterByName(Q("FrequencyID"));
  ASSERT_EQ(frequency->ValueMenu()->actions().size(), 3);
  // The menu index follows the order of the frequency records: 0 is Yearly, 1 Quarterly and 2
  // Monthly.
  frequency->ValueMenuClick(1);
  EXPECT_EQ(frequency->Text(), Q("Q"));
  EXPECT_FALSE(frequency->Exclusive()) << "checked values switch to OR";
  EXPECT_EQ(Shown(), (QStringList{Q("alpha"), Q("delta")}));
  EXPECT_EQ(frequency->Edit()->palette().color(QPalette::Text), QColor(Qt::gray));
  frequency->ValueMenuClick(0);
  frequency->ValueMenuClick(2);
  // The codes stand in the order of the clicks (1, 0, 2), not in record order.
  EXPECT_EQ(frequency->Text(), Q("Q;Y;M"));
  EXPECT_FALSE(frequency->Active()) << "all chosen means no restriction";
  EXPECT_EQ(Shown().size(), 4);
  frequency->UpdateValueMenu();
  for (QAction* item : frequency->ValueMenu()->actions())
    EXPECT_TRUE(item->isChecked());
  // While values are checked the text merely displays their codes, so typed keys must not alter
  // it.
  QTest::keyClicks(frequency->Edit(), Q("xyz"));
  EXPECT_EQ(frequency->Text(), Q("Q;Y;M"));
  // Replaces the checked set instead of adding to it: the text falls from three codes to "M".
  frequency->SetCheckedIDs(Q("3"));
  EXPECT_EQ(frequency->Text(), Q("M"));
  EXPECT_EQ(Shown(), QStringList{Q("gamma")});
  // Clear has to drop the checked IDs together with the text, because the text is derived from
  // them.
  Control->Clear();
  EXPECT_EQ(frequency->Text(), QString());
  EXPECT_EQ(frequency->CheckedIDs(), QString());
  EXPECT_EQ(Shown().size(), 4);
}

TEST_F(GUISelectFilterTest, EnterRunsTheFilterAndTellsTheControl) {
  Control->SetAutoFilter(false);
  QList<TFilter*> returns;
  Control->OnReturnPressed = [&](TFilter* AFilter) { returns << AFilter; };
  QTest::keyClicks(Main()->Edit(), Q("gam"));
  EXPECT_EQ(Shown().size(), 4) << "no run without Auto";
  QTest::keyClick(Main()->Edit(), Qt::Key_Return);
  EXPECT_EQ(Shown(), QStringList{Q("gamma")});
  EXPECT_EQ(returns, QList<TFilter*>{Main()});
  // A double click empties the edit and filters again at once, even with Auto off.
  QTest::mouseDClick(Main()->Edit(), Qt::LeftButton);
  EXPECT_EQ(Main()->Text(), QString());
  EXPECT_EQ(Shown().size(), 4);
}

TEST_F(GUISelectFilterTest, FilterMenuIsBoundToItsFilter) {
  Main()->SetText(Q("alpha;beta"));
  // The menu belongs to the control and acts on the filter bound last, so its enabled and checked
  // states are read after binding.
  Control->BindMenu(Main());
  EXPECT_TRUE(Control->MenuItemExecute()->isEnabled());
  EXPECT_TRUE(Control->MenuItemAND()->isChecked());
  EXPECT_FALSE(Control->MenuItemOR()->isChecked());
  // AND is the current mode. An item that toggled without looking at the mode would switch to OR
  // here.
  Control->MenuItemAND()->trigger();
  EXPECT_TRUE(Main()->Exclusive()) << "the checked item does nothing";
  Control->MenuItemOR()->trigger();
  EXPECT_FALSE(Main()->Exclusive());
  EXPECT_EQ(Shown(), (QStringList{Q("alpha beta"), Q("alpha")}));
  Control->MenuItemClear()->trigger();
  EXPECT_EQ(Main()->Text(), QString());
  EXPECT_EQ(Shown().size(), 4);
}

TEST_F(GUISelectFilterTest, SearchModeFocusesTheNextMatch) {
  Control->SetSearchMode(true);
  EXPECT_EQ(Main()->Caption(), Q("Search"));
  EXPECT_EQ(Control->MenuItemExecute()->text(), Q("Search"));
  EXPECT_EQ(Shown().size(), 4) << "search mode shows every valid object";
  EXPECT_EQ(Tree->GetFocusedRecord(), Series->Records()->GetByID(Q("1")))
      << "entering search mode searches once: without a filter the first object matches";
  // With Auto off, SetText does not search by itself. Otherwise it could move the focus before the
  // Execute calls whose steps are checked below.
  Control->SetAutoFilter(false);
  Main()->SetText(Q("alpha"));
  // Entering search mode has already focused record 1. The focus is cleared so that the next
  // search begins at the top; starting from record 1 it would go on to record 2.
  Tree->ClearFocusAndSelection();
  Control->Execute();
  EXPECT_EQ(Tree->GetFocusedRecord(), Series->Records()->GetByID(Q("1"))) << "from the first";
  Control->Execute();
  EXPECT_EQ(Tree->GetFocusedRecord(), Series->Records()->GetByID(Q("2")));
  Control->Execute();
  EXPECT_EQ(Tree->GetFocusedRecord(), Series->Records()->GetByID(Q("1"))) << "wrapping around";
  // Remembers the number of dialogs so far, so that the failed search can be shown to add exactly
  // one. The focus stays on record 1 meanwhile.
  const qsizetype asked = Dialog.Captions.size();
  Main()->SetText(Q("omega"));
  Control->Execute();
  EXPECT_EQ(Tree->GetFocusedRecord(), Series->Records()->GetByID(Q("1")));
  ASSERT_EQ(Dialog.Captions.size(), asked + 1);
  EXPECT_EQ(Dialog.Captions.last(), Q("Search"));
  EXPECT_EQ(Dialog.Texts.last(), Q("No matching entries found."));
  // The text "omega" is still set. Search mode left the list whole; as a filter the same text
  // empties it.
  Control->SetFilterMode(true);
  EXPECT_EQ(Main()->Caption(), Q("Filter"));
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(GUISelectFilterTest, RightClickOnTheButtonSwitchesFilterAndSearch) {
  ShowHost();
  QTest::mouseClick(Main()->Button(), Qt::RightButton);
  EXPECT_TRUE(Control->SearchMode());
  QTest::mouseClick(Main()->Button(), Qt::RightButton);
  EXPECT_TRUE(Control->FilterMode());
}

// The break comes during the run, and the two series that had passed by then remain shown. The
// list is neither emptied nor put back to all four.
TEST_F(GUISelectFilterTest, ABreakByTheUserKeepsWhatPassedSoFar) {
  Services().Clock = &Stepping;
  Progress().SetGUI(&ProgressWindow);
  Progress().SetEnabled(true);
  ProgressWindow.BreakAt = 3;
  Control->Execute();
  EXPECT_EQ(Shown(), (QStringList{Q("alpha beta"), Q("alpha")}));
  Progress().SetEnabled(false);
}

// A run between BeginUpdate and EndUpdate yields no records. The condition accepts either an empty
// tree or an empty record list. After EndUpdate the test calls Execute itself and does not count
// on EndUpdate to filter.
TEST_F(GUISelectFilterTest, SuspendedRunsLeaveTheListEmpty) {
  Control->BeginUpdate();
  Control->Execute();
  EXPECT_TRUE(Shown().isEmpty() || Tree->FilteredRecords()->Count() == 0);
  Control->EndUpdate();
  Control->Execute();
  EXPECT_EQ(Shown().size(), 4);
}

// ---- slot filter controls ----

class GUISelectSlotFilterTest : public TSelectFixture {
protected:
  // Five items serve two list slots: Check has 2 and 4 chosen, Choice has the single value 3. Text
  // is a slot without a list, for the case where a control has nothing to offer.
  void SetUp() override {
    TSelectFixture::SetUp();
    MainPanel = new QWidget(Panel);
    auto* layout = new QVBoxLayout(Panel);
    layout->addWidget(MainPanel);
    Items = Store("Item", 11, {"ID", "Name", "Code"});
    Items->Store().AddRecord({"1", "One", "I"});
    Items->Store().AddRecord({"2", "Two", "II"});
    Items->Store().AddRecord({"3", "Three", "III"});
    Items->Store().AddRecord({"4", "Four", "IV"});
    Items->Store().AddRecord({"5", "Five", "V"});
    Owner = std::make_unique<TFakeSlotAgent>(Q("FakeAgent_x"), Q("x"), Q("x"));
    Check =
        Owner->Slots->AddSlotCheckList(Q("Items"), Q("Items"), Items->Records(), Q("2,4"), true);
    Choice = Owner->Slots->AddSlotSelectListID(Q("Unit"), Q("Unit"), Items->Records(), 3, true);
    Text = Owner->Slots->AddSlotText(Q("Title"), Q("Title"), Q("t"), true);
  }
  // The order matters: the widgets go first, as their controls keep hold of a slot, then the owner
  // with its slots, and last the base with the stores whose records the slots list.
  void TearDown() override {
    Host.reset();
    Owner.reset();
    TSelectFixture::TearDown();
  }
  TCheckListSlotFilterControl* CheckControl() {
    // The grid panel owns the control.
    return new TCheckListSlotFilterControl(MainPanel, Grid);
  }
  static QStringList Names(TObjectTree* ATree) {
    QStringList names;
    for (TVirtualNode* node : ATree->AllNodes())
      names << ATree->CellText(node, 0);
    return names;
  }

  QWidget* MainPanel{nullptr};
  TStoreAgent* Items{nullptr};
  std::unique_ptr<TFakeSlotAgent> Owner;
  // The three slots are owned by Owner->Slots. These pointers are valid until Owner is reset or
  // its slots are cleared.
  TSlot* Check{nullptr};
  TSlot* Choice{nullptr};
  TSlot* Text{nullptr};
};

// Counts the filter runs of a check-list control.
class TCountingCheckListControl : public TCheckListSlotFilterControl {
public:
  using TCheckListSlotFilterControl::TCheckListSlotFilterControl;
  // Counts and then runs the inherited filter, so the control behaves as usual. Runs started
  // within the base constructor are not counted, since virtual calls made there do not reach this
  // override.
  void RunFilter() override {
    ++Runs;
    TCheckListSlotFilterControl::RunFilter();
  }
  int Runs{0};
};

TEST_F(GUISelectSlotFilterTest, ATextSlotHidesTheControl) {
  TCheckListSlotFilterControl* control = CheckControl();
  control->SetSlot(Check);
  EXPECT_TRUE(control->GetShown());
  EXPECT_EQ(control->SlotValue(), Q("2,4"));
  // The control was showing a check list just before, so this also checks that the old value "2,4"
  // does not linger. The text slot's own value "t" is not reported either.
  control->SetSlot(Text);
  EXPECT_FALSE(control->GetShown());
  EXPECT_TRUE(MainPanel->isHidden());
  EXPECT_EQ(control->SlotValue(), QString());
  auto* select = new TSelectListSlotFilterControl(MainPanel, Grid, MainPanel);
  select->SetSlot(Text);
  EXPECT_FALSE(select->GetShown());
  EXPECT_EQ(select->SlotValue(), QString());
}

TEST_F(GUISelectSlotFilterTest, CheckListShowsCheckedAndUncheckedSides) {
  TCheckListSlotFilterControl* control = CheckControl();
  EXPECT_FALSE(control->GetShown());
  // The defaults, before any slot is set: the exclude side is filtered and the include side is
  // not. This is why the exclude caption below says "filtered" even though no filter text was
  // entered.
  EXPECT_FALSE(control->FilterIn());
  EXPECT_TRUE(control->FilterOut());
  control->SetSlot(Check);
  ASSERT_NE(control->TreeIn(), nullptr);
  EXPECT_NE(qobject_cast<TCheckRecordTree*>(control->TreeIn()), nullptr);
  EXPECT_EQ(Names(control->TreeIn()), (QStringList{Q("Two"), Q("Four")}));
  EXPECT_EQ(Names(control->TreeOut()), (QStringList{Q("One"), Q("Three"), Q("Five")}));
  EXPECT_EQ(control->PanelCaptionIn()->text(), Q(" Include: 2"));
  EXPECT_EQ(control->PanelCaptionOut()->text(), Q(" Exclude: 3, filtered"));
  EXPECT_TRUE(control->ButtonAllIn()->isEnabled());
  EXPECT_TRUE(control->ButtonOut()->isEnabled());
}

TEST_F(GUISelectSlotFilterTest, TheSameSlotAgainWithAnUnchangedValueDoesNotFilterAgain) {
  auto* control = new TCountingCheckListControl(MainPanel, Grid);
  control->SetSlot(Check);
  // The number of runs for a first slot is left open, at least one; the checks below are relative
  // to it.
  const int runs = control->Runs;
  EXPECT_GE(runs, 1);
  control->SetSlot(Check);
  EXPECT_EQ(control->Runs, runs);
  // The value is changed directly at the slot. RefreshSlot has to notice the difference and filter
  // exactly once more.
  Check->SetValue(Q("1"));
  control->RefreshSlot();
  EXPECT_EQ(control->Runs, runs + 1);
  EXPECT_EQ(Names(control->TreeIn()), QStringList{Q("One")});
}

TEST_F(GUISelectSlotFilterTest, InAndOutMoveTheFocusedEntryAndKeepTheOrder) {
  TCheckListSlotFilterControl* control = CheckControl();
  control->SetSlot(Check);
  TObjectTree* out = control->TreeOut();
  Focus(out, NodeOf(out, Items->Records()->GetByID(Q("3"))));
  control->ButtonIn()->click();
  // The value keeps the order of moving, the trees the order of the records: 3 is appended to
  // "2,4" but Three appears between Two and Four.
  EXPECT_EQ(Check->Value(), Q("2,4,3"));
  EXPECT_EQ(Names(control->TreeIn()), (QStringList{Q("Two"), Q("Three"), Q("Four")}));
  EXPECT_EQ(Names(out), (QStringList{Q("One"), Q("Five")}));
  EXPECT_EQ(out->GetFocusedObject(), Items->Records()->GetByID(Q("5"))) << "the next node";
  EXPECT_EQ(control->PanelCaptionIn()->text(), Q(" Include: 3"));
  // The last node moved: the one before it takes the focus.
  control->ButtonIn()->click();
  EXPECT_EQ(Names(out), QStringList{Q("One")});
  EXPECT_EQ(out->GetFocusedObject(), Items->Records()->GetByID(Q("1")));
  TObjectTree* in = control->TreeIn();
  Focus(in, NodeOf(in, Items->Records()->GetByID(Q("2"))));
  control->ButtonOut()->click();
  EXPECT_EQ(Names(out), (QStringList{Q("One"), Q("Two")}));
  // The value went from "2,4" over "2,4,3" and "2,4,3,5" to "4,3,5": taking an entry out leaves
  // the order of the others as it was.
  EXPECT_EQ(ValueTextToEntries(Check->Value()), (QStringList{Q("4"), Q("3"), Q("5")}));
}

TEST_F(GUISelectSlotFilterTest, MovingInIgnoresTheFilterOfTheSideLeft) {
  TCheckListSlotFilterControl* control = CheckControl();
  control->SetSlot(Check);
  // Of the excluded One, Three and Five only Five contains an "f". Four would match too, but it is
  // on the include side.
  control->MainFilter()->SetText(Q("f"));
  TObjectTree* out = control->TreeOut();
  EXPECT_EQ(Names(out), QStringList{Q("Five")}) << "the exclude side is filtered";
  EXPECT_EQ(Names(control->TreeIn()), (QStringList{Q("Two"), Q("Four")})) << "include is not";
  EXPECT_EQ(control->PanelCaptionOut()->text(), Q(" Exclude: 1, filtered"));
  control->ButtonIn()->click();
  EXPECT_EQ(Names(control->TreeIn()), (QStringList{Q("Two"), Q("Four"), Q("Five")}));
  EXPECT_TRUE(Names(out).isEmpty());
  EXPECT_EQ(control->PanelCaptionIn()->text(), Q(" Include: 3"));
  // The caption counts the entries shown. One and Three are still excluded, but they do not pass
  // "f".
  EXPECT_EQ(control->PanelCaptionOut()->text(), Q(" Exclude: 0, filtered"));
  // Out of the include side into the filtered exclude side: a failing entry is not shown there.
  Focus(control->TreeIn(), NodeOf(control->TreeIn(), Items->Records()->GetByID(Q("2"))));
  control->ButtonOut()->click();
  EXPECT_TRUE(Names(out).isEmpty());
  EXPECT_EQ(ValueTextToEntries(Check->Value()), (QStringList{Q("4"), Q("5")}));
  // The argument false stands for the exclude side. With its filter off, Two, which was moved
  // there unseen, appears together with One and Three.
  control->ToggleSideFilter(false);
  EXPECT_EQ(Names(out), (QStringList{Q("One"), Q("Two"), Q("Three")}));
  EXPECT_EQ(control->PanelCaptionOut()->text(), Q(" Exclude: 3"));
}

TEST_F(GUISelectSlotFilterTest, MoveAllWritesEverySideEntry) {
  TCheckListSlotFilterControl* control = CheckControl();
  control->SetSlot(Check);
  control->ButtonAllIn()->click();
  // The entries moved are appended in record order behind the existing 2 and 4.
  EXPECT_EQ(ValueTextToEntries(Check->Value()),
            (QStringList{Q("2"), Q("4"), Q("1"), Q("3"), Q("5")}));
  control->RefreshSlot();
  EXPECT_EQ(Names(control->TreeIn()).size(), 5);
  EXPECT_FALSE(control->ButtonAllIn()->isEnabled());
  control->ButtonAllOut()->click();
  EXPECT_EQ(Check->Value(), QString());
}

TEST_F(GUISelectSlotFilterTest, DoubleClickMovesButNotWithShift) {
  TCheckListSlotFilterControl* control = CheckControl();
  control->SetSlot(Check);
  ShowHost();
  TObjectTree* out = control->TreeOut();
  // The rectangle needs a tree that is laid out, hence ShowHost before it. It still holds for the
  // second double click, because the one with Shift moves nothing.
  const QRect one =
      out->visualRect(out->NodeToIndex(NodeOf(out, Items->Records()->GetByID(Q("1")))));
  // An item view receives its mouse events at the viewport, so the click goes there and not to the
  // tree itself.
  QTest::mouseDClick(out->viewport(), Qt::LeftButton, Qt::ShiftModifier, one.center());
  EXPECT_EQ(Check->Value(), Q("2,4"));
  QTest::mouseDClick(out->viewport(), Qt::LeftButton, {}, one.center());
  EXPECT_EQ(Check->Value(), Q("2,4,1"));
  // The space key moves the focused entry back.
  TObjectTree* in = control->TreeIn();
  Focus(in, NodeOf(in, Items->Records()->GetByID(Q("1"))));
  QTest::keyClick(in, Qt::Key_Space);
  EXPECT_EQ(Check->Value(), Q("2,4"));
}

TEST_F(GUISelectSlotFilterTest, SearchModeFocusesPassingEntriesOnTheFilteredSide) {
  TCheckListSlotFilterControl* control = CheckControl();
  control->SetSlot(Check);
  control->SetSearchMode(true);
  EXPECT_EQ(control->PanelCaptionOut()->text(), Q(" Exclude: 3, searchable"));
  // Auto goes off after search mode is entered and before the text is set: setting "e" must not
  // move the focus, so that each step below belongs to one Execute.
  control->SetAutoFilter(false);
  EXPECT_EQ(control->TreeOut()->GetFocusedObject(), Items->Records()->GetByID(Q("1")))
      << "entering search mode searches once";
  control->MainFilter()->SetText(Q("e"));
  // The search goes on from the focused One. "e" occurs in One, Three and Five, so the focus
  // visits 3, then 5, and wraps round to 1.
  control->Execute();
  EXPECT_EQ(control->TreeOut()->GetFocusedObject(), Items->Records()->GetByID(Q("3")));
  control->Execute();
  EXPECT_EQ(control->TreeOut()->GetFocusedObject(), Items->Records()->GetByID(Q("5")));
  control->Execute();
  EXPECT_EQ(control->TreeOut()->GetFocusedObject(), Items->Records()->GetByID(Q("1")));
  EXPECT_EQ(control->TreeIn()->GetFocusedObject(), nullptr) << "the include side is not searched";
  // Search mode leaves both sides whole; moving the found entry works as in filter mode.
  control->ButtonIn()->click();
  EXPECT_EQ(Names(control->TreeOut()), (QStringList{Q("Three"), Q("Five")}));
  EXPECT_EQ(Names(control->TreeIn()), (QStringList{Q("One"), Q("Two"), Q("Four")}));
}

TEST_F(GUISelectSlotFilterTest, SwitchingOrientationMovesTheButtons) {
  TCheckListSlotFilterControl* control = CheckControl();
  EXPECT_TRUE(control->VerticalButtons());
  // The position moves from (6, 54), lower down in a column, to (36, 6), further along in a row.
  // The glyphs have to change with it, as their arrows depend on the direction between the sides.
  EXPECT_EQ(control->ButtonIn()->pos(), QPoint(6, 54));
  EXPECT_EQ(control->ButtonGlyphIndex(control->ButtonAllIn()), 30);
  control->SwitchOrientation();
  EXPECT_FALSE(control->VerticalButtons());
  EXPECT_EQ(control->ButtonIn()->pos(), QPoint(36, 6));
  EXPECT_EQ(control->ButtonGlyphIndex(control->ButtonAllIn()), 28);
  EXPECT_EQ(control->ButtonGlyphIndex(control->ButtonAllOut()), 31);
}

TEST_F(GUISelectSlotFilterTest, SelectListFocusesTheValueAndChoosingSetsIt) {
  auto* control = new TSelectListSlotFilterControl(MainPanel, Grid, MainPanel);
  control->SetSlot(Choice);
  ASSERT_NE(control->Tree(), nullptr);
  EXPECT_TRUE(control->GetShown());
  EXPECT_EQ(control->Tree()->VisibleCount(), 5);
  // SetSlot puts the focus on the current value 3. Later a change of focus writes the slot, so
  // this first one has to be kept apart from a choice by the user.
  EXPECT_EQ(control->Tree()->GetFocusedObject(), Items->Records()->GetByID(Q("3")));
  EXPECT_EQ(Choice->Value(), Q("3")) << "focusing the value does not write it";
  EXPECT_FALSE(control->Tree()->RightSelect());
  Focus(control->Tree(), NodeOf(control->Tree(), Items->Records()->GetByID(Q("5"))));
  EXPECT_EQ(Choice->Value(), Q("5"));
  // "t" leaves Two and Three. The chosen Five is no longer in the list then.
  control->MainFilter()->SetText(Q("t"));
  EXPECT_EQ(Names(control->Tree()), (QStringList{Q("Two"), Q("Three")}));
}

TEST_F(GUISelectSlotFilterTest, SelectListOfAgentsSetsTheAgentValue) {
  TProbeAgent* a = Probe(Q("A"));
  TProbeAgent* b = Probe(Q("B"));
  TAgentList agents;
  agents.AddAgent(a);
  agents.AddAgent(b);
  // Set before the slot is added, as the slot's value is given as an agent's identity and not as a
  // pointer.
  Owner->Directory = Container.get();
  TSlot* slot =
      Owner->Slots->AddSlotSelectList(Q("Agent"), Q("Agent"), &agents, a->AgentIdentity(), true);
  auto* control = new TSelectListSlotFilterControl(MainPanel, Grid, MainPanel);
  control->SetSlot(slot);
  auto* tree = qobject_cast<TAgentTree*>(control->Tree());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->VisibleCount(), 2);
  EXPECT_EQ(tree->GetFocusedAgent(), a);
  Focus(tree, NodeOf(tree, b));
  EXPECT_EQ(slot->VAgent(), static_cast<TObject*>(b));
  // A record slot next replaces the agent tree by a record tree.
  control->SetSlot(Choice);
  EXPECT_NE(qobject_cast<TRecordTree*>(control->Tree()), nullptr);
  // agents is a local list that the slot was given by address, and it ends with this function,
  // before TearDown. The control therefore lets go of its slot first, and then the slots are
  // cleared while the list still exists.
  control->SetSlot(nullptr);
  Owner->Slots->Clear();
}

} // namespace
