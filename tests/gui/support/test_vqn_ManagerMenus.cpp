// Component and menu lists on real controls, and the menus the managers fill with them.
#include "FakeManagers.h"
#include "core/system/vqn_Classes.h"
#include "gui/support/vqn_GUIActionHost.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The entries as the user sees them: the menu is about to show first.
QStringList Texts(QMenu& AMenu) {
  Q_EMIT AMenu.aboutToShow();
  QStringList texts;
  for (const QAction* action : AMenu.actions())
    texts << action->text();
  return texts;
}

QAction* ActionNamed(QMenu& AMenu, const QString& AText) {
  Q_EMIT AMenu.aboutToShow();
  for (QAction* action : AMenu.actions())
    if (action->text() == AText) return action;
  return nullptr;
}

void FreeDeferred() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(GUIComponentList, HoldsControlsWeaklyAndChecksRadioButtonsByTag) {
  TGUIComponentList list;
  EXPECT_EQ(list.Add(nullptr), -1);
  EXPECT_EQ(list.AddControl(nullptr), -1);
  EXPECT_EQ(list.Count(), 0);

  QWidget parent;
  QRadioButton first(&parent);
  QRadioButton second(&parent);
  QPushButton other(&parent);
  auto* gone = new QRadioButton(&parent);
  SetComponentTag(&first, 1);
  SetComponentTag(&second, 2);
  SetComponentTag(&other, 2);
  EXPECT_EQ(list.Add(&first), 0);
  list.Add(&second);
  list.Add(&other);
  list.Add(gone);
  delete gone;
  EXPECT_EQ(list.Components(1), &second);
  EXPECT_EQ(list.Components(3), nullptr);
  EXPECT_EQ(list.Components(9), nullptr);
  EXPECT_EQ(list.Controls(0), nullptr);

  struct TCase {
    int Tag;
    bool First;
    bool Second;
  };
  // A tag no button carries unchecks them all, even in an exclusive group.
  for (const TCase& c : {TCase{2, false, true}, TCase{7, false, false}, TCase{1, true, false}}) {
    SCOPED_TRACE(c.Tag);
    list.RadioButtonCheckByTag(c.Tag);
    EXPECT_EQ(first.isChecked(), c.First);
    EXPECT_EQ(second.isChecked(), c.Second);
    EXPECT_TRUE(first.autoExclusive());
  }
}

TEST(GUIComponentList, MouseDownReachesTheRadioButtonsOnly) {
  QWidget parent;
  QRadioButton radio(&parent);
  QPushButton push(&parent);
  TGUIComponentList list;
  list.Add(&radio);
  list.Add(&push);
  QList<QObject*> first;
  QList<QObject*> second;
  list.RadioButtonAssignOnMouseDown([&first](QObject* ASender) { first << ASender; });
  QTest::mousePress(&radio, Qt::LeftButton);
  QTest::mousePress(&push, Qt::LeftButton);
  EXPECT_EQ(first, QList<QObject*>{&radio});
  // A new handler replaces the old one.
  list.RadioButtonAssignOnMouseDown([&second](QObject* ASender) { second << ASender; });
  QTest::mousePress(&radio, Qt::LeftButton);
  EXPECT_EQ(first.size(), 1);
  EXPECT_EQ(second, QList<QObject*>{&radio});
}

TEST(GUIMenuComponentList, EveryMenuShowsTheEntriesVisibleInIt) {
  QMenu all;
  QMenu some;
  TGUIMenuComponentList list;
  list.AddControl(std::make_unique<TMenuActionHost>(&all));
  list.AddControl(std::make_unique<TMenuActionHost>(&some));
  IActionHost* someHost = list.Controls(1);
  list.SetOnIsVisibleEntry([someHost](int AIndex, TObject*, IActionHost* AControl) {
    return AControl != someHost || AIndex != 1;
  });
  TSafeStringList entries;
  entries.AddStrings(QStringList{"a", "b", "c"});
  QStringList clicked;
  QStringList configured;
  list.PopulateControls(
      &entries, [&clicked](QAction* AAction) { clicked << AAction->text(); },
      [&configured](QAction* AAction) { configured << QString::number(ActionTag(AAction)); });

  EXPECT_EQ(Texts(all), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(Texts(some), (QStringList{"a", "c"}));
  EXPECT_TRUE(all.isEnabled());
  EXPECT_EQ(configured, (QStringList{"0", "1", "2"}));
  EXPECT_EQ(list.ActionCount(), 3);
  EXPECT_EQ(list.Actions(3), nullptr);
  all.actions().at(1)->trigger();
  EXPECT_EQ(clicked, QStringList{QStringLiteral("b")});

  // A second filling replaces the first: none of the first commands remains.
  const QPointer<QAction> old = list.Actions(0);
  TSafeStringList next;
  next.Add(QStringLiteral("x"));
  list.PopulateControls(&next, {});
  EXPECT_EQ(Texts(all), QStringList{QStringLiteral("x")});
  EXPECT_EQ(Texts(some), QStringList{QStringLiteral("x")});
  FreeDeferred();
  EXPECT_TRUE(old.isNull());

  // No entries: every menu is empty and disabled.
  TSafeStringList none;
  list.PopulateControls(&none, {});
  EXPECT_TRUE(all.actions().isEmpty());
  EXPECT_FALSE(all.isEnabled());
  EXPECT_FALSE(some.isEnabled());
}

class ManagerMenusTest : public TManagerFixture {
protected:
  void SetUp() override {
    TManagerFixture::SetUp();
    FGadgets = MakeUserStore(QStringLiteral("Gadget"), 210,
                             {"ID", "Name_EN", "Registry", "PermRead", "PermWrite", "Modified"});
  }
  void TearDown() override {
    TManagerFixture::TearDown();
    FreeDeferred();
  }
  void AddGadget(const char* AID, const char* AName) {
    FGadgets->AddRecord({AID, AName, "", ",", ",", "2024-01-02 03-04-05"});
  }
  // A gadget manager whose menus are registered before it is finalised, as the main window does.
  TGadgetManager* ManagerWithMenus() {
    auto* manager = MakeManager<TGadgetManager>();
    manager->GUIComponentsShow()->AddControl(std::make_unique<TMenuActionHost>(&Show));
    manager->GUIComponentsExecute()->AddControl(std::make_unique<TMenuActionHost>(&Execute));
    manager->GUIComponentsSelect()->AddControl(std::make_unique<TMenuActionHost>(&Select));
    manager->ManageControls()->AddControl(std::make_unique<TMenuActionHost>(&Manage));
    manager->GUIComponentsExecuteMain()->Add(&RunMain);
    manager->Finalize();
    return manager;
  }

  TMemoryStore* FGadgets{nullptr};
  QMenu Show;
  QMenu Execute;
  QMenu Select;
  QMenu Manage;
  QAction RunMain;
};

TEST_F(ManagerMenusTest, MenusShowRunAndSelectTheAgents) {
  AddGadget("1", "Alpha");
  AddGadget("2", "Beta");
  TGadgetManager* manager = ManagerWithMenus();

  // Nothing is visible yet; every agent can be selected, the focused one is checked.
  EXPECT_TRUE(Show.actions().isEmpty());
  EXPECT_FALSE(Show.isEnabled());
  EXPECT_FALSE(Execute.isEnabled());
  EXPECT_EQ(Texts(Select), (QStringList{"Alpha", "Beta"}));
  EXPECT_TRUE(Select.actions().at(0)->isChecked());
  EXPECT_FALSE(Select.actions().at(1)->isChecked());
  EXPECT_EQ(Texts(Manage), (QStringList{manager->Caption(), "", "New Gadget ...",
                                        "Delete Gadget ...", "Rename Gadget ..."}));
  // A separator with a text shows that text beside its line.
  EXPECT_TRUE(Manage.actions().at(1)->isSeparator());
  EXPECT_EQ(ActionTag(Manage.actions().at(2)), msgMakeAgent);

  manager->Slot(QStringLiteral("Visible Agents"))->SetValue(QStringLiteral("1,2"));
  EXPECT_EQ(Texts(Show), (QStringList{"Alpha", "Beta"}));
  EXPECT_EQ(Texts(Execute), (QStringList{"Alpha", "Beta"}));
  EXPECT_TRUE(Show.isEnabled());

  Log.clear();
  ActionNamed(Show, QStringLiteral("Beta"))->trigger();
  ActionNamed(Execute, QStringLiteral("Alpha"))->trigger();
  EXPECT_EQ(Log, (QStringList{QStringLiteral("Beta<32943"), QStringLiteral("Alpha<33091")}));
  ActionNamed(Select, QStringLiteral("Beta"))->trigger();
  EXPECT_EQ(manager->Slot(QStringLiteral("Agents"))->Value(), QStringLiteral("2"));

  // The manage menu makes and erases through the dialog; the menus follow at once.
  Dialog.Answer(QStringLiteral("Gizmo"));
  ActionNamed(Manage, QStringLiteral("New Gadget ..."))->trigger();
  EXPECT_EQ(Texts(Show), (QStringList{"Alpha", "Beta", "Gizmo"}));
  EXPECT_EQ(Texts(Select), (QStringList{"Alpha", "Beta", "Gizmo"}));
  // The pick, then the Yes to the question that names it.
  Dialog.Answer(QString(), 0);
  Dialog.Answer(QString());
  ActionNamed(Manage, QStringLiteral("Delete Gadget ..."))->trigger();
  EXPECT_EQ(Texts(Show), (QStringList{"Beta", "Gizmo"}));

  manager->Slot(QStringLiteral("Visible Agents"))->SetValue(QStringLiteral("5-1"));
  EXPECT_EQ(Texts(Show), QStringList{QStringLiteral("Gizmo")});
  EXPECT_EQ(Texts(Select), (QStringList{"Beta", "Gizmo"}));
}

TEST_F(ManagerMenusTest, ExecuteMainFollowsTheMainAgent) {
  TGadgetManager* manager = ManagerWithMenus();
  EXPECT_FALSE(RunMain.isEnabled());
  EXPECT_EQ(RunMain.statusTip(), QStringLiteral("Execute Main Gadget"));

  Dialog.Answer(QStringLiteral("Gizmo"));
  Send(manager, msgMakeAgent);
  TAgent* gizmo = manager->Agents()->GetByName(QStringLiteral("Gizmo"));
  Send(manager, msgSetMainAgent, 0, QString(), gizmo);
  EXPECT_TRUE(RunMain.isEnabled());
  EXPECT_EQ(RunMain.statusTip(), QStringLiteral("Execute Gizmo"));
  EXPECT_EQ(RunMain.toolTip(), QStringLiteral("Execute Gizmo"));

  manager->EraseAgent(gizmo);
  manager->Slot(QStringLiteral("Main Agent"))->SetValue(QString());
  EXPECT_FALSE(RunMain.isEnabled());
}

// Agents made one after another cost their menus nothing until a menu opens; then its entries are
// made once, whatever the number of agents made before.
TEST_F(ManagerMenusTest, MenusMakeTheirEntriesOnceWhenOpened) {
  for (int i = 1; i <= 30; ++i) {
    const QByteArray id = QByteArray::number(i);
    AddGadget(id.constData(), ("Gadget " + id).constData());
  }
  const quint64 before = TGUIMenuComponentList::ActionsMade();
  TGadgetManager* manager = ManagerWithMenus();
  for (const char* name : {"Gizmo", "Gear"}) {
    Dialog.Answer(QString::fromLatin1(name));
    Send(manager, msgMakeAgent);
  }
  EXPECT_EQ(TGUIMenuComponentList::ActionsMade() - before, 0U);
  EXPECT_TRUE(Select.actions().isEmpty());
  // Their enabled state shows before they open: the new agents are visible, any can be selected.
  EXPECT_TRUE(Select.isEnabled());
  EXPECT_TRUE(Show.isEnabled());

  const QStringList selectable = Texts(Select);
  ASSERT_EQ(selectable.size(), 32);
  EXPECT_EQ(selectable.first(), QStringLiteral("Gadget 1"));
  EXPECT_TRUE(selectable.contains(QStringLiteral("Gear")));
  EXPECT_EQ(TGUIMenuComponentList::ActionsMade() - before, 32U);
  EXPECT_EQ(Texts(Select), selectable);
  EXPECT_EQ(TGUIMenuComponentList::ActionsMade() - before, 32U);
  // The show menu makes the entries of its own list, once; only the visible ones show.
  EXPECT_EQ(Texts(Show).size(), 2);
  EXPECT_EQ(Texts(Show).size(), 2);
  EXPECT_EQ(TGUIMenuComponentList::ActionsMade() - before, 64U);
  ActionNamed(Select, QStringLiteral("Gizmo"))->trigger();
  EXPECT_EQ(
      manager->Agents()->GetAgent(manager->Slot(QStringLiteral("Agents"))->ValueIndex())->Name(),
      QStringLiteral("Gizmo"));

  // A renamed agent shows under its new name the next time the menu opens.
  TAgent* gear = manager->Agents()->GetByName(QStringLiteral("Gear"));
  ASSERT_NE(gear, nullptr);
  Dialog.Answer(QStringLiteral("Cog"));
  Send(manager, msgRenameAgent, 0, gear->ID());
  EXPECT_TRUE(Texts(Select).contains(QStringLiteral("Cog")));
  EXPECT_FALSE(Texts(Select).contains(QStringLiteral("Gear")));
}

// The status action the main window hands over is held weakly.
TEST_F(ManagerMenusTest, StatusActionIsHeldWeakly) {
  TGadgetManager* manager = ManagerWithMenus();
  auto* action = new QAction(QStringLiteral("status"));
  manager->SetStatusAction(action);
  EXPECT_EQ(manager->StatusAction(), action);
  delete action;
  EXPECT_EQ(manager->StatusAction(), nullptr);
}

} // namespace
