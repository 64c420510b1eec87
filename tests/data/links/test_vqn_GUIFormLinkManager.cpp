// The link managers' windows: the window class of each manager, the data-link manager's own slots
// and forced editors, its equation filter, and its picture.
#include "LinkFixture.h"

#include "gui/select/vqn_GUISelect.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

class TLinkManagerWindowTest : public TLinkWindowFixture {
protected:
  // Gives the IDs in the order of the tree's nodes, so a test checks the filter and the order
  // together. Nodes that stand for no agent are skipped.
  static QStringList ShownIDs(const TGUIFormLinkManager* AWindow) {
    QStringList ids;
    TLinkAgentTree* tree = AWindow->LinkAgentTree();
    for (TVirtualNode* node : tree->AllNodes())
      if (const TAgent* agent = tree->NodeToAgent(node)) ids << agent->ID();
    return ids;
  }
};

TEST_F(TLinkManagerWindowTest, EachManagerGetsItsWindowAndTheDataLinksShowTheirOwnSlots) {
  // No reasoning links are defined, so this window also has to show the label for an empty list.
  TReasLinkManager* reasoning = MakeReasLinkManager({});
  auto* reasWindow = TWindowWorld::Open<TGUIFormReasLinkManager>(reasoning);
  ASSERT_NE(reasWindow, nullptr);
  ASSERT_NE(reasWindow->LinkAgentTree(), nullptr);
  EXPECT_EQ(reasWindow->LabelNoEntries()->text(), QStringLiteral("No entries to display"));

  User.UserID = QStringLiteral("1"); // the administrator sees the Admin page with every section
  auto* window = TWindowWorld::Open<TGUIFormDataLinkManager>(LinkManager);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->LinkAgentTree(), nullptr);
  // With all groups expanded, a slot without a row is one the page leaves out, not one in a folded
  // group.
  window->SlotListEditor()->SetTotalExpandSlotGroups(true);
  // The list is built again on every call because the active page changes between calls and the
  // rows would otherwise be those of the earlier page.
  const auto listed = [window](const TSlot* ASlot) {
    window->SlotListEditor()->Build();
    return window->SlotListEditor()->RowOfSlot(ASlot) >= 0;
  };
  // All of them belong to the General page alone.
  const struct {
    // The flag tells whether the external editor must show for the slot: the two item lists and
    // the two counts force it, the equation filters do not.
    const char* Slot;
    bool ForcedEditor;
  } cases[] = {
      {"Target Items", true},        {"Origin Items", true},       {"Equation Type", false},
      {"Equation Short Run", false}, {"Equation Long Run", false}, {"Equation Series Type", false},
      {"Complete Count", true},      {"Incomplete Count", true},
  };
  TExternalSlotEditorControl* editor = window->ExternalSlotEditorControl();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Slot);
    TSlot* slot = window->Slots()->GetSlotByName(QLatin1String(c.Slot));
    ASSERT_NE(slot, nullptr);
    window->SetActivePage(window->PageAgents());
    EXPECT_TRUE(listed(slot));
    // The slot is handed over while the General page is active, before the switch to the Admin
    // page, where it must not be listed.
    editor->SetSlot(slot);
    EXPECT_EQ(editor->MustShow(), c.ForcedEditor);
    window->SetActivePage(window->PageAdmin());
    EXPECT_FALSE(listed(slot));
  }
}

TEST_F(TLinkManagerWindowTest, EquationLinksShowOnlyWithTheirPropertiesChecked) {
  // One plain link and three equations that differ in type, run and series type, so each filter
  // removes a different set. The properties are set after each link is made, hence the window is
  // opened only afterwards.
  MakeLink("1", "Plain", "1", QStringLiteral("2"));
  MakeEquation("2", "Identity", 1, false, 1);
  MakeEquation("3", "Long run", 2, true, 2);
  MakeEquation("4", "Short run", 2, false, 3);
  auto* window = TWindowWorld::Open<TGUIFormDataLinkManager>(LinkManager);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ShownIDs(window), (QStringList{"1", "2", "3", "4"}));

  // An equation must pass all three filters at once. With series types 1 and 3 checked, for
  // example, link 3 drops out for its series type 2 although its type and run are checked. Link 1
  // has no such properties and stays in every case.
  const struct {
    const char* Case;
    const char* Types;
    bool ShortRun;
    bool LongRun;
    const char* SeriesTypes;
    QStringList Shown;
  } cases[] = {
      {"everything checked", "1,2", true, true, "1,2,3", {"1", "2", "3", "4"}},
      {"estimations only", "2", true, true, "1,2,3", {"1", "3", "4"}},
      {"no short run", "1,2", false, true, "1,2,3", {"1", "3"}},
      {"no long run", "1,2", true, false, "1,2,3", {"1", "2", "4"}},
      {"nominal and prices", "1,2", true, true, "1,3", {"1", "2", "4"}},
      {"nothing checked: plain links remain", "", false, false, "", {"1"}},
  };
  // The filter is set through the window's own slots, not through those of the manager.
  TSlotList* copy = window->Slots();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Each change filters again at once.
    copy->GetSlotByName(QStringLiteral("Equation Type"))->SetValue(QLatin1String(c.Types));
    copy->GetSlotByName(QStringLiteral("Equation Short Run"))->SetVBoolean(c.ShortRun);
    copy->GetSlotByName(QStringLiteral("Equation Long Run"))->SetVBoolean(c.LongRun);
    copy->GetSlotByName(QStringLiteral("Equation Series Type"))
        ->SetValue(QLatin1String(c.SeriesTypes));
    EXPECT_EQ(ShownIDs(window), c.Shown);
  }
}

TEST_F(TLinkManagerWindowTest, TheTreeShowsTheLinks) {
  MakeLink("1", "GDP", "1", QStringLiteral("2,3"));
  MakeLink("2", "Jobs", "2", QStringLiteral("1,4"));
  auto* window = TWindowWorld::Open<TGUIFormDataLinkManager>(LinkManager);
  ASSERT_NE(window, nullptr);
  TLinkAgentTree* tree = window->LinkAgentTree();
  // The picture covers the whole window, but only the tree's area is counted, so text elsewhere
  // cannot make the test pass.
  const QList<int> dark = DarkPixels(window, QStringLiteral("data_link_manager.png"), {tree});
  ASSERT_TRUE(tree->isVisible());
  // The label for an empty list must give way once there are links to show.
  EXPECT_FALSE(window->LabelNoEntries()->isVisible());
  // The tree's rows carry the links' captions: dark text on the light tree.
  EXPECT_GT(dark.at(0), 100);
}

} // namespace
