/*
 * Fills a QMenu from string and object lists through TMenuActionHost. PopulateControl replaces the
 * actions of an earlier fill, and the menu is enabled only if a visible action results. An
 * optional last callback can adjust each new action. ActionTag() gives the entry's index in the
 * list, which differs from the menu position once an entry is left out.
 */
#include "gui/support/vqn_GUIActionHost.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

class THidingList : public TSafeStringList {
public:
  // Hides by index, so the entry at 1 is skipped whatever its text.
  bool IsVisibleEntry(qsizetype AIndex) const override { return AIndex != 1; }
};

TEST(PopulateControl, MenuGetsOneActionPerVisibleEntryAndIsReplacedNotAdded) {
  QMenu menu;
  TMenuActionHost host(&menu);
  THidingList list;
  list.AddStrings(
      QStringList{QStringLiteral("Alpha"), QStringLiteral("Hidden"), QStringLiteral("Gamma")});
  int picked = -1;
  list.PopulateControl(&host, [&picked](QAction* AAction) { picked = ActionTag(AAction); });
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions().at(1)->text(), QStringLiteral("Gamma"));
  // Gamma is at menu position 1 but list index 2, so the handler must receive 2.
  menu.actions().at(1)->trigger();
  EXPECT_EQ(picked, 2);
  EXPECT_TRUE(menu.isEnabled());
  list.PopulateControl(&host, {});
  EXPECT_EQ(menu.actions().size(), 2);
}

TEST(PopulateControl, AllEntriesHiddenByCallbackLeaveADisabledMenu) {
  QMenu menu;
  TMenuActionHost host(&menu);
  TSafeObjectList list(true);
  for (int i = 0; i < 3; ++i)
    list.Add(new TObject);
  // An action hidden here still counts among the three, whereas an entry refused by
  // IsVisibleEntry() gets no action at all.
  list.PopulateControl(&host, {}, [](QAction* AAction) { AAction->setVisible(false); });
  EXPECT_EQ(menu.actions().size(), 3);
  EXPECT_FALSE(menu.isEnabled());
  list.PopulateControl(&host, {}, {});
  EXPECT_EQ(menu.actions().size(), 3);
  EXPECT_TRUE(menu.isEnabled());
  EXPECT_EQ(ActionTag(menu.actions().at(2)), 2);
}

TEST(PopulateControl, NilControlDoesNothing) {
  QMenu menu;
  TMenuActionHost host(&menu);
  TSafeStringList strings;
  strings.Add(QStringLiteral("x"));
  strings.PopulateControl(&host, {});
  TSafeObjectList objects(true);
  objects.Add(new TObject);
  int configured = 0;
  const auto count = [&configured](QAction*) { ++configured; };
  // Nil as the control touches neither the lists nor a menu they filled before.
  strings.PopulateControl(nullptr, {}, count);
  // The menu still holds "x" from the fill above, so an unpopulate that reached it would show in
  // the checks below.
  strings.UnpopulateControl(nullptr);
  objects.PopulateControl(nullptr, {}, count);
  EXPECT_EQ(configured, 0);
  EXPECT_EQ(strings.Count(), 1);
  EXPECT_EQ(objects.Count(), 1);
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("x"));
  EXPECT_TRUE(menu.isEnabled());
}

} // namespace
