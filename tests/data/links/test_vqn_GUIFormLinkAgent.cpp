// The link window: the definition's caption as title, the hidden editor link and Run commands, the
// View menu that opens a link's items and (for data links) models, and its picture.
#include "LinkFixture.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

class TLinkWindowTest : public TLinkWindowFixture {
protected:
  // The buttons and menus are configured right after opening, so the tests see them as set up for
  // this link. The result is null when no window of this class came up, which callers must check.
  TGUIFormLinkAgent* Open(TAgent* ALink) {
    auto* window = Windows.Open<TGUIFormLinkAgent>(ALink);
    if (window) window->ConfigureButtons();
    return window;
  }
  // A stand-in for a model that holds the link.
  TAgent* Model(const char* AName) {
    // The container owns the model, so the test does not delete it; it goes when the fixture
    // resets the container.
    return ::MakeAgent<TWidgetAgent>({.Owner = Container.get(), .IntraClassName = AName});
  }
  // Lists only entries that carry a submenu and are visible, so plain commands and hidden submenus
  // do not disturb the comparison.
  static QStringList VisibleSubmenus(const TGUIFormLinkAgent* AWindow) {
    QStringList captions;
    for (const QAction* action : AWindow->PopupMenuNavi()->actions())
      if (action->menu() && action->isVisible()) captions << action->text();
    return captions;
  }
  static QStringList Captions(const TAgentList* AAgents) {
    QStringList captions;
    for (const TAgent* agent : AAgents->AgentsInOrder())
      captions << agent->Caption();
    return captions;
  }
  static QStringList Entries(const QMenu* AMenu) {
    QStringList captions;
    for (const QAction* action : AMenu->actions())
      captions << action->text();
    return captions;
  }
};

TEST_F(TLinkWindowTest, TheViewMenuListsTheLinksItemsAndModelsAndOpensThem) {
  // The origins are given as 3,2 and not in ascending order, so that a menu sorted by ID would
  // fail the checks below.
  TLinkAgent* data = MakeLink("1", "GDP", "1", QStringLiteral("3,2"));
  ASSERT_NE(data, nullptr);
  // The models are put straight into the link's lists, because the menu reads only these lists.
  data->ActiveModels()->AddAgent(Model("Trade model"));
  data->InactiveModels()->AddAgent(Model("Old trade model"));
  TReasLinkManager* reasoning = MakeReasLinkManager({{"1", "Outlook", "1", "2"}});
  TLinkAgent* reas = reasoning->GetLinks()->GetLinkAgent(0);
  ASSERT_NE(reas, nullptr);

  // A reasoning link has no models to offer, so it is expected to show only the first two of these
  // captions, taken with mid(0, 2).
  const QStringList all{QStringLiteral("Origin Items"), QStringLiteral("Target Items"),
                        QStringLiteral("Active Models"), QStringLiteral("Inactive Models")};
  const struct {
    const char* Case;
    TLinkAgent* Link;
    QStringList Submenus;
  } cases[] = {{"data link", data, all}, {"reasoning link", reas, all.mid(0, 2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TGUIFormLinkAgent* window = Open(c.Link);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), c.Link->Definition()->Caption());
    // isHidden() reports that the panel itself was hidden, whereas isVisible() would also be false
    // just because a parent is not shown.
    EXPECT_TRUE(window->PanelDesignShowEditor()->isHidden());
    EXPECT_EQ(VisibleSubmenus(window), c.Submenus);
  }

  // Each entry of the data link's submenus shows its agent, in the order of the link's lists.
  TGUIFormLinkAgent* window = Open(data);
  const std::pair<QMenu*, TAgentList*> menus[] = {
      {window->MINaviOriginItems(), data->Origins()},
      {window->MINaviTargetItems(), data->Targets()},
      {window->MINaviActiveModels(), data->ActiveModels()},
      {window->MINaviInactiveModels(), data->InactiveModels()}};
  for (const auto& [menu, agents] : menus) {
    SCOPED_TRACE(menu->title().toStdString());
    // An empty list would make the comparison pass without proving anything, and last() must not
    // be called on it.
    ASSERT_FALSE(agents->AgentsInOrder().isEmpty());
    EXPECT_EQ(Entries(menu), Captions(agents));
    TAgent* last = agents->AgentsInOrder().last();
    // The agent must have no window yet, or the check after the trigger would prove nothing. The
    // last entries are item 2, item 1 and the two models, all different, so no menu opens the
    // agent of a later one.
    ASSERT_EQ(last->GUI(), nullptr);
    menu->actions().last()->trigger();
    // Pending events are handled first, so an opening that is posted rather than done directly
    // counts as well.
    QApplication::processEvents();
    EXPECT_NE(last->GUI(), nullptr) << "the entry opens its agent";
  }
  EXPECT_EQ(Captions(data->Origins()), (QStringList{Item("3")->Caption(), Item("2")->Caption()}));
}

TEST_F(TLinkWindowTest, AggregateAndDisaggregateAreHiddenAndSendTheirMessages) {
  TFakeEquationLink* link = MakeEquation("1", "Trade", 2, false, 1);
  ASSERT_NE(link, nullptr);
  TGUIFormLinkAgent* window = Open(link);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->MIRunAggregate()->isVisible());
  EXPECT_FALSE(window->MIRunDisaggregate()->isVisible());
  // Opening the window may already have sent messages to the link; they are dropped so that only
  // those of the two commands are searched.
  link->Received.clear();
  // The hidden entries cannot be clicked, so they are triggered directly to show that they are
  // still connected.
  window->MIRunAggregate()->trigger();
  window->MIRunDisaggregate()->trigger();
  EXPECT_TRUE(link->Received.contains(std::make_tuple(msgAggregate, -1, -1)));
  EXPECT_TRUE(link->Received.contains(std::make_tuple(msgDisaggregate, -1, -1)));
}

TEST_F(TLinkWindowTest, TheWindowShowsTheLinksSlotsWithoutTheEditorLink) {
  TLinkAgent* link = MakeLink("1", "GDP", "1", QStringLiteral("2,3"));
  TGUIFormLinkAgent* window = Open(link);
  ASSERT_NE(window, nullptr);
  // DarkPixels resizes and shows the window before it grabs the picture, so the visibility checks
  // below apply to a window that is on screen.
  const QList<int> dark =
      DarkPixels(window, QStringLiteral("link_window.png"), {window->SlotListEditor()});
  // The slot grid lists the link's slots; the editor link above the pages is gone.
  ASSERT_TRUE(window->SlotListEditor()->isVisible());
  // A pixel counts as dark when its grey value is below 100. An empty grid would stay under the
  // limit of 300, while rows of text and lines exceed it.
  EXPECT_GT(dark.at(0), 300);
  EXPECT_FALSE(window->PanelDesignShowEditor()->isVisible());
  EXPECT_FALSE(window->LabelNoSlots()->isVisible());
}

} // namespace
