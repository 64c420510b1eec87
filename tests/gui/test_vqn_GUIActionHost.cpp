/*
 * Fills a menu from a list through a host and checks which actions appear, which tag each carries
 * and whether the menu is enabled. Filling again replaces the earlier actions, so one host serves
 * repeated calls.
 */
#include "vqn_GUIActionHost.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

class THidingList : public TSafeStringList {
public:
  bool IsVisibleEntry(qsizetype AIndex) const override { return AIndex != 1; }
};

TEST(PopulateControl, MenuGetsOneActionPerVisibleEntryAndIsReplacedNotAdded) {
  QMenu menu;
  TMenuActionHost host(&menu);
  THidingList list;
  list.AddStrings(QStringList{QStringLiteral("Alpha"), QStringLiteral("Hidden"), QStringLiteral("Gamma")});
  int picked = -1;
  list.PopulateControl(&host, [&picked](QAction* AAction) { picked = ActionTag(AAction); });
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions().at(1)->text(), QStringLiteral("Gamma"));
  menu.actions().at(1)->trigger();
  // Gamma is the second action but the third entry: the tag is the list index 2, not the menu
  // position 1, so skipped entries don't shift it.
  EXPECT_EQ(picked, 2);
  EXPECT_TRUE(menu.isEnabled());
  list.PopulateControl(&host, {});
  EXPECT_EQ(menu.actions().size(), 2);
}

TEST(PopulateControl, AllEntriesHiddenByCallbackLeaveADisabledMenu) {
  QMenu menu;
  TMenuActionHost host(&menu);
  TSafeObjectList list(true);
  for (int i = 0; i < 3; ++i) list.Add(new TObject);
  list.PopulateControl(&host, {}, [](QAction* AAction) { AAction->setVisible(false); });
  // Actions hidden by the callback stay in the menu, so the count is still 3; with none visible
  // the menu is disabled.
  EXPECT_EQ(menu.actions().size(), 3);
  EXPECT_FALSE(menu.isEnabled());
  list.PopulateControl(&host, {}, {});
  EXPECT_EQ(menu.actions().size(), 3);
  EXPECT_TRUE(menu.isEnabled());
  EXPECT_EQ(ActionTag(menu.actions().at(2)), 2);
}

TEST(PopulateControl, NilControlDoesNothing) {
  TSafeStringList list;
  list.Add(QStringLiteral("x"));
  list.PopulateControl(nullptr, {});
  list.UnpopulateControl(nullptr);
  SUCCEED();
}

} // namespace
