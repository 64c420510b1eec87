// The manager windows on real managers of the fake families, opened through the window factory.
#include "FakeManagers.h"
#include "FormFakes.h"

#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIAgentWindowFactory.h"
#include "gui/forms/vqn_GUIFormAdminManager.h"
#include "gui/forms/vqn_GUIFormAgentManager.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/select/vqn_GUISelect.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Runs the manager windows against managers built over in-memory record stores, with dialogs,
// desktop tool and main window replaced by fakes. A test first adds records and sets the user and
// online flags, then calls ShownManager, which fills Manager and Window; the helpers below
// dereference these two, so calling them earlier would crash. From there a test triggers window
// actions or sends messages to the manager. It then reads the result back from the window's slots,
// the dialog record, the log or the store.
class GUIFormAgentManagerTest : public TManagerFixture {
protected:
  void SetUp() override {
    TManagerFixture::SetUp();
    // These two values live outside the fixture, so they are put back before each test and one
    // test cannot affect the next.
    ApplicationClosing = false;
    Progress().SetBreakPosition(-1);
    // Services receives addresses of fixture members. GoogleTest builds a new fixture object for
    // each test, so the pointers have to be set again every time.
    Services().DesktopTool = &DesktopTool;
    Services().MainWindow = &Main;
    Services().AgentWindowFactory = &Factory;
    Main.setGeometry(100, 100, 1000, 700);
    // The field order here is the order in which AddWidget passes its values. The number 201 comes
    // back in slot names such as "Download Records201" and as the id in "Exchange Categories".
    FWidgets = MakeUserStore(
        Q("Widget"), 201,
        {"ID", "ClassID", "Name_EN", "Registry", "PermRead", "PermWrite", "Modified"});
  }
  void TearDown() override {
    Container.reset();
    // No event loop runs here, so objects released through deleteLater would stay alive. The flush
    // comes after the container reset, to catch deletions posted by it, and before the base class
    // takes its part down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TManagerFixture::TearDown();
  }

  void AddWidget(const char* AID, const char* AName) {
    FWidgets->AddRecord({AID, "", AName, "", ",", ",", "2024-01-02 03-04-05"});
  }
  // The widget manager over the records so far, its agents compiled and its window shown.
  TWidgetManager* ShownManager() {
    Manager = MakeManager<TWidgetManager>();
    Manager->Finalize();
    Send(Manager, msgConsolidateDefinitions);
    Manager->Show(0, false);
    // The cast gives null if the manager opened another kind of window. The first test asserts on
    // this; the others use Window directly.
    Window = qobject_cast<TGUIFormAgentManager*>(Manager->GUI());
    return Manager;
  }
  // Looks in the window's own slot list, not in the manager. Tests that change a setting of the
  // manager itself go through Manager->Slot instead.
  TSlot* Copy(const QString& AName) const { return Window->Slots()->GetSlotByName(AName); }
  // Looks the agent up afresh on each call and gives null when no agent has that name, which the
  // rename check relies on.
  TAgent* Widget(const char* AName) const { return Manager->Agents()->GetByName(Q(AName)); }
  // Whether the grid lists a slot of the section (or the slot of that name) on the active page.
  bool Listed(const QString& ASectionOrSlot) const {
    const TSlotList* list = Window->Slots();
    for (qsizetype i = 0; i < list->Count(); ++i) {
      const TSlot* slot = list->GetSlot(int(i));
      if (slot->Section() != ASectionOrSlot && slot->Name() != ASectionOrSlot) continue;
      // A header slot bears the name of its section and must not count as proof by itself. For
      // "Header Edit" the slot of that name is skipped, and another slot whose Section() is
      // "Header Edit" has to have a row.
      if (slot->Name() == ASectionOrSlot && slot->Name().startsWith(Q("Header "))) continue;
      // A slot can be in the list and still have no row on the active page, which shows as a
      // negative row. The loop then goes on, because a later slot of the same section may be
      // listed.
      if (Window->SlotListEditor()->RowOfSlot(slot) >= 0) return true;
    }
    return false;
  }
  QStringList TabCaptions() const {
    QStringList captions;
    for (int i = 0; i < Window->TabControlPages()->count(); ++i)
      captions << Window->TabControlPages()->tabText(i);
    return captions;
  }
  // Online brings the Download page and LoggedIn the Upload page, so both are needed for the full
  // exchange set.
  void ExchangeOn() {
    System.Online = true;
    User.LoggedIn = true;
  }

  TFakeDesktopTool DesktopTool;
  TFakeMainWindow Main;
  TGUIAgentWindowFactory Factory;
  TMemoryStore* FWidgets{nullptr};
  TWidgetManager* Manager{nullptr};
  TGUIFormAgentManager* Window{nullptr};
};

TEST_F(GUIFormAgentManagerTest, ManagersOpenTheirOwnWindowsWithTheCategoryInTheRunItems) {
  AddWidget("1", "Alpha");
  ShownManager();
  ASSERT_NE(Window, nullptr);
  // The admin window derives from TGUIFormAgentManager, so the cast in ShownManager would accept
  // it too. This check rules it out.
  EXPECT_EQ(qobject_cast<TGUIFormAdminManager*>(Window), nullptr);
  EXPECT_EQ(Window->GetActivePage(), Window->PageAgents());
  EXPECT_EQ(Window->PageCaption(Window->PageAgents()), Q("General"));
  EXPECT_EQ(Window->MIRunMakeAgent()->text(), Q("New Widget"));
  EXPECT_EQ(Window->MIRunCloneAgent()->text(), Q("Clone Widget"));
  EXPECT_EQ(Window->MIRunRenameAgent()->text(), Q("Rename Widget"));
  EXPECT_EQ(Window->MIRunEraseAgent()->text(), Q("Erase Widget"));
  EXPECT_EQ(Window->MIDataSaveManagedAgents()->text(), Q("Save Managed Agents"));
  EXPECT_TRUE(Window->PopupMenuData()->actions().contains(Window->MIDataSaveManagedAgents()));
  EXPECT_EQ(Window->ToolButtonRefresh()->toolTip(), Q("Compile managed agents"));

  // A managed agent gets the generic window, an admin manager the admin window.
  Widget("Alpha")->Show(0, false);
  auto* agentWindow = qobject_cast<TGUIFormAgent*>(Widget("Alpha")->GUI());
  ASSERT_NE(agentWindow, nullptr);
  EXPECT_EQ(qobject_cast<TGUIFormAgentManager*>(agentWindow), nullptr);
  MakeUserStore(Q("Gadget"), 202, {"ID", "Name_EN", "Registry"});
  auto* gadgets = MakeManager<TGadgetManager>();
  gadgets->Finalize();
  gadgets->Show(0, false);
  EXPECT_NE(qobject_cast<TGUIFormAdminManager*>(gadgets->GUI()), nullptr);
}

TEST_F(GUIFormAgentManagerTest, DesignAndExchangeNeverShowAndTheExchangePagesFollowTheirDirection) {
  ShownManager();
  struct TCase {
    bool Online;
    bool LoggedIn;
    const char* User;
    QStringList Tabs; // in tab order
  };
  // Online adds Download, LoggedIn adds Upload, and user "1" adds Admin at the end. One window
  // serves all rows, so tabs must also disappear: the third row expects Download gone after the
  // second row showed it.
  const TCase cases[] = {
      {true, true, "5", {Q("General"), Q("Download"), Q("Upload")}},
      {true, false, "5", {Q("General"), Q("Download")}},
      {false, true, "5", {Q("General"), Q("Upload")}},
      {true, true, "1", {Q("General"), Q("Download"), Q("Upload"), Q("Admin")}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Tabs.join(QLatin1Char(',')).toStdString());
    System.Online = c.Online;
    User.LoggedIn = c.LoggedIn;
    User.UserID = Q(c.User);
    Window->UpdatePages();
    EXPECT_EQ(TabCaptions(), c.Tabs);
    EXPECT_FALSE(Window->PageTabVisible(Window->PageDesign()));
    EXPECT_FALSE(Window->PageTabVisible(Window->PageExchange()));
  }
  // General alone: neither tabs nor page list.
  System.Online = false;
  User.LoggedIn = false;
  User.UserID = Q("5");
  Window->UpdatePages();
  EXPECT_EQ(TabCaptions(), QStringList{Q("General")});
  // isHidden reports the widget's own hidden state, whereas isVisible would also be false merely
  // because a parent is not shown.
  EXPECT_TRUE(Window->TabControlPages()->isHidden());
  EXPECT_TRUE(Window->ToolBarPages()->isHidden());
}

TEST_F(GUIFormAgentManagerTest, RunItemsFollowThePageTheUserAndTheAgentCount) {
  AddWidget("1", "Alpha");
  ExchangeOn();
  ShownManager();
  struct TCase {
    const char* User;
    bool Download; // on the Download page instead of General
    bool EraseAll;
    bool MakeClone;
    bool RenameErase;
  };
  // The erasing row has to come last, because the only agent is not restored afterwards. With no
  // agent left, Rename and Erase go off while New and Clone stay enabled; user "0" gets the
  // opposite.
  const TCase cases[] = {
      {"5", false, false, true, true},
      {"0", false, false, false, true},
      {"5", true, false, true, true},
      {"5", false, true, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(
        QString::fromLatin1("%1/%2/%3").arg(c.User).arg(c.Download).arg(c.EraseAll).toStdString());
    User.UserID = Q(c.User);
    if (c.EraseAll) Send(Manager, msgDeleteAgent, 0, Q("1"));
    Window->SetActivePage(c.Download ? Window->PageDownload() : Window->PageAgents());
    // User, agent count and page are all set by now, so the buttons are worked out from the
    // complete state of the row.
    Window->ConfigureButtons();
    for (QAction* item : {Window->MIRunMakeAgent(), Window->MIRunCloneAgent(),
                          Window->MIRunRenameAgent(), Window->MIRunEraseAgent()})
      EXPECT_EQ(item->isVisible(), !c.Download) << item->text().toStdString();
    // A hidden action reads as disabled.
    if (c.Download) continue;
    EXPECT_EQ(Window->MIRunMakeAgent()->isEnabled(), c.MakeClone);
    EXPECT_EQ(Window->MIRunCloneAgent()->isEnabled(), c.MakeClone);
    EXPECT_EQ(Window->MIRunRenameAgent()->isEnabled(), c.RenameErase);
    EXPECT_EQ(Window->MIRunEraseAgent()->isEnabled(), c.RenameErase);
  }
}

TEST_F(GUIFormAgentManagerTest, RunCommandsAskThroughTheManagerAndTheCopyFollowsTheAgentList) {
  AddWidget("1", "Alpha");
  AddWidget("2", "Beta");
  ShownManager();

  // The answer is queued before the trigger, because the dialog opens and is answered while the
  // trigger call is still running.
  Dialog.Answer(Q("Zeta"));
  Window->MIRunMakeAgent()->trigger();
  EXPECT_EQ(Dialog.Last().Caption, Q("Create Widget"));
  ASSERT_NE(Widget("Zeta"), nullptr);
  EXPECT_EQ(Copy(Q("Agent Count"))->VInteger(), 3);

  // The second argument is the position of the agent to choose: 0 picks Alpha, which becomes
  // Omega.
  Dialog.Answer(Q("Omega"), 0);
  Window->MIRunRenameAgent()->trigger();
  EXPECT_EQ(Dialog.Last().Caption, Q("Rename Widget"));
  EXPECT_EQ(Widget("Alpha"), nullptr);
  EXPECT_NE(Widget("Omega"), nullptr);

  // A QPointer turns null when its object is destroyed, so the later check proves that Beta was
  // deleted and not just taken off the list.
  const QPointer<TAgent> beta = Widget("Beta");
  // Erasing asks twice, first for the agent and then for confirmation, so two answers are queued.
  // Beta's position is looked up because the list has changed since the start.
  Dialog.Answer(QString(), int(Manager->Agents()->IndexOfName(Q("Beta"))));
  Dialog.Answer(QString());
  Window->MIRunEraseAgent()->trigger();
  // The chooser is the last dialog but one, as the confirmation came after it.
  EXPECT_EQ(Dialog.Shown.value(Dialog.Shown.size() - 2).Caption, Q("Delete Widget"));
  EXPECT_EQ(Dialog.Last().Caption, Q("Confirmation"));
  EXPECT_TRUE(beta.isNull());
  EXPECT_EQ(FWidgets->Erased, QStringList{Q("2")});
  // Two agents at the start plus Zeta made three; the rename kept that number and erasing Beta
  // leaves two.
  EXPECT_EQ(Copy(Q("Agent Count"))->VInteger(), 2);

  // Emptied so that save messages logged by the earlier steps cannot satisfy the checks below.
  Log.clear();
  Window->MIDataSaveManagedAgents()->trigger();
  EXPECT_TRUE(Log.contains(Q("Omega<") + QString::number(msgSaveAgent)));
  EXPECT_TRUE(Log.contains(Q("Zeta<") + QString::number(msgSaveAgent)));
}

TEST_F(GUIFormAgentManagerTest, CloneSendsOnlyWithAnAgentInTheAgentsSlot) {
  AddWidget("1", "Alpha");
  AddWidget("2", "Beta");
  ShownManager();
  // With the slot empty the command must stop before any dialog opens, so no answer is queued.
  Copy(Q("Agents"))->SetVAgent(nullptr);
  Window->MIRunCloneAgent()->trigger();
  EXPECT_TRUE(Dialog.Shown.isEmpty());

  // Beta is not the first agent, so finding its name in the dialog text shows that the clone
  // source comes from the slot and not from the start of the list.
  Copy(Q("Agents"))->SetVAgent(Widget("Beta"));
  Dialog.Answer(Q("Gamma"));
  Window->MIRunCloneAgent()->trigger();
  ASSERT_EQ(Dialog.Shown.size(), 1);
  EXPECT_EQ(Dialog.Last().Caption, Q("Clone Widget"));
  EXPECT_TRUE(Dialog.Last().Text.value(0).contains(Q("\"Beta\"")));
  EXPECT_NE(Widget("Gamma"), nullptr);
}

TEST_F(GUIFormAgentManagerTest, EachPageListsItsSectionsAndTheExchangeButtonsFollowTheSelections) {
  AddWidget("5-1", "Own");
  // The remote store and its record are in place before the manager is created. The ids "7-1" and
  // "5-1" are the ones selected further down for download and upload.
  TMemoryStore* remote = MakeRemoteTwin(FWidgets);
  remote->AddRecord({"7-1", "", "Remote", "", ",", ",", "2024-01-02 03-04-05"});
  ExchangeOn();
  ShownManager();
  struct TCase {
    const char* Name;
    bool General;
    bool Download;
    bool Upload;
  };
  const TCase cases[] = {
      {"Header Edit", true, false, false},
      {"Header Status", true, false, false},
      {"Header Exchange Filter", false, true, true},
      {"Exchange Modified Only", false, true, true},
      {"Exchange Refresh Only", false, true, false},
      {"Download Records201", false, true, false},
      {"Upload Records201", false, false, true},
      {"Header Reading Permission", false, false, true},
      {"Header Writing Permission", false, false, true},
  };
  for (QWidget* page : {Window->PageAgents(), Window->PageDownload(), Window->PageUpload()}) {
    Window->SetActivePage(page);
    // All groups are expanded and the grid rebuilt on each page, so that a collapsed group is not
    // mistaken for a section the page leaves out.
    Window->SlotListEditor()->SetTotalExpandSlotGroups(true);
    Window->SlotListEditor()->Build();
    for (const TCase& c : cases) {
      SCOPED_TRACE((Q(c.Name) + QLatin1Char('/') + Window->PageCaption(page)).toStdString());
      const bool expected = page == Window->PageAgents()     ? c.General
                            : page == Window->PageDownload() ? c.Download
                                                             : c.Upload;
      EXPECT_EQ(Listed(Q(c.Name)), expected);
    }
  }

  // The exchange tool bar: Snap and Download on Download, Upload on Upload, each enabled by a
  // non-empty selection of its direction.
  Window->SetActivePage(Window->PageDownload());
  EXPECT_EQ(Window->PageControlToolbars()->currentWidget(), Window->ToolbarPageExchange());
  EXPECT_FALSE(Window->ToolButtonExchangeSnap()->isHidden());
  EXPECT_FALSE(Window->ToolButtonExchangeDownload()->isHidden());
  EXPECT_TRUE(Window->ToolButtonExchangeUpload()->isHidden());
  EXPECT_FALSE(Window->ToolButtonExchangeDownload()->isEnabled());
  Copy(Q("Download Records201"))->SetValue(Q("7-1"));
  // The test changes the slot directly, then calls UpdateHeader to have the button state worked
  // out again.
  Window->UpdateHeader();
  EXPECT_TRUE(Window->ToolButtonExchangeDownload()->isEnabled());
  Window->SetActivePage(Window->PageUpload());
  EXPECT_TRUE(Window->ToolButtonExchangeSnap()->isHidden());
  EXPECT_TRUE(Window->ToolButtonExchangeDownload()->isHidden());
  EXPECT_FALSE(Window->ToolButtonExchangeUpload()->isHidden());
  EXPECT_FALSE(Window->ToolButtonExchangeUpload()->isEnabled());
  Copy(Q("Upload Records201"))->SetValue(Q("5-1"));
  Window->UpdateHeader();
  EXPECT_TRUE(Window->ToolButtonExchangeUpload()->isEnabled());
  // A disabled selection does not count.
  Manager->Slot(Q("Exchange Categories"))->SetVIDChecked(Q("201"), false);
  Window->UpdateHeader();
  EXPECT_FALSE(Window->ToolButtonExchangeUpload()->isEnabled());
}

TEST_F(GUIFormAgentManagerTest, TheExternalEditorIsForcedOnTheExchangePagesAndForTheCounts) {
  ExchangeOn();
  ShownManager();
  struct TCase {
    const char* Slot;
    bool General;
    bool Download;
  };
  const TCase cases[] = {
      {"Agents", false, true},
      {"Definition Count", true, true},
      {"Exchange Refresh Only", false, true},
  };
  TExternalSlotEditorControl* editor = Window->ExternalSlotEditorControl();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Slot);
    Window->SetActivePage(Window->PageAgents());
    // The slot is set again after each page switch, so MustShow is judged for the page now active.
    // "Agents" gives false on General and true on Download.
    editor->SetSlot(Copy(Q(c.Slot)));
    EXPECT_EQ(editor->MustShow(), c.General);
    Window->SetActivePage(Window->PageDownload());
    editor->SetSlot(Copy(Q(c.Slot)));
    EXPECT_EQ(editor->MustShow(), c.Download);
  }
}

TEST_F(GUIFormAgentManagerTest, HelpFileListsTheManagersClassNames) {
  ShownManager();
  QTest::mouseClick(Window->ToolButtonAdminHelpFile(), Qt::LeftButton);
  EXPECT_EQ(Window->MemoAdmin()->toPlainText(), Manager->ClassNames().join(QLatin1Char('\n')));
  // Without this check the comparison above would also pass with both texts empty.
  EXPECT_FALSE(Window->MemoAdmin()->toPlainText().isEmpty());
}

QStringList TreeCaptions(TObjectTree* ATree) {
  QStringList captions;
  for (TVirtualNode* node : ATree->AllNodes())
    captions << ATree->CellText(node, 0);
  return captions;
}

TEST_F(GUIFormAgentManagerTest, TheTreeListsTheManagedAgentsAndReturnInTheFilterShowsTheFirst) {
  AddWidget("1", "Alpha");
  AddWidget("2", "Beta");
  AddWidget("3", "Gamma");
  ShownManager();
  TManagedAgentTree* tree = Window->ManagedAgentTree();
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(Window->LabelNoEntries()->isHidden());
  EXPECT_EQ(tree->FilterControl(), Window->FilterControl());
  EXPECT_EQ(TreeCaptions(tree), (QStringList{"Alpha", "Beta", "Gamma"}));
  // The tree filters on the fields of the manager's definition records.
  ASSERT_NE(tree->GetFieldDefinitions(), nullptr);
  EXPECT_EQ(tree->GetFieldDefinitions(), Manager->DefRecords()->GetFieldDefinitions());

  // Choosing an agent in the tree puts it into the copy's "Agents" slot.
  tree->SetFocusedObject(Widget("Gamma"));
  EXPECT_EQ(Window->SelectedAgent(), Widget("Gamma"));

  TFilter* filter = Window->FilterControl()->MainFilter();
  ASSERT_NE(filter, nullptr);
  // Both parts must match: Alpha and Beta contain an "a" but no "m", which leaves Gamma.
  filter->SetText(Q("a;m"));
  EXPECT_EQ(TreeCaptions(tree), QStringList{Q("Gamma")});
  // Return shows the first agent of the filtered tree.
  QTest::keyClick(filter->Edit(), Qt::Key_Return);
  EXPECT_NE(Widget("Gamma")->GUI(), nullptr);
  EXPECT_EQ(Widget("Alpha")->GUI(), nullptr);

  // In search mode Return only searches.
  Window->FilterControl()->SetSearchMode(true);
  filter->SetText(Q("beta"));
  QTest::keyClick(filter->Edit(), Qt::Key_Return);
  EXPECT_EQ(Widget("Alpha")->GUI(), nullptr);
  EXPECT_EQ(Widget("Beta")->GUI(), nullptr);
  // The search moves the focus to Beta and opens no window. Alpha is checked as well because it
  // comes first in the unfiltered tree.
  EXPECT_EQ(tree->FocusedObject(), Widget("Beta"));

  // A new agent reaches the tree; an erased one leaves it.
  Window->FilterControl()->SetSearchMode(false);
  filter->SetText(QString());
  Dialog.Answer(Q("Zeta"));
  Window->MIRunMakeAgent()->trigger();
  EXPECT_EQ(TreeCaptions(tree), (QStringList{"Alpha", "Beta", "Gamma", "Zeta"}));
  Send(Manager, msgDeleteAgent, 0, Q("2"));
  EXPECT_EQ(TreeCaptions(tree), (QStringList{"Alpha", "Gamma", "Zeta"}));
}

// Reuses the helpers for an admin manager. ShownAdmin sets Window but leaves Manager null, so Copy
// and Listed work here while Widget must not be called.
class GUIFormAdminManagerTest : public GUIFormAgentManagerTest {
protected:
  TGUIFormAdminManager* ShownAdmin() {
    auto* store = MakeUserStore(Q("Gadget"), 202, {"ID", "Name_EN", "Registry"});
    store->AddRecord({"1", "First", ""});
    store->AddRecord({"2", "Second", ""});
    Gadgets = MakeManager<TGadgetManager>();
    Gadgets->Finalize();
    Gadgets->Show(0, false);
    auto* window = qobject_cast<TGUIFormAdminManager*>(Gadgets->GUI());
    Window = window;
    return window;
  }
  TGadgetManager* Gadgets{nullptr};
};

TEST_F(GUIFormAdminManagerTest, HeaderConfigureBelongsToTheGeneralPageOnly) {
  // The user is set before the window opens, since the test makes no UpdatePages call of its own
  // afterwards.
  User.UserID = Q("1"); // the system administrator sees the Admin page, which lists every section
  TGUIFormAdminManager* window = ShownAdmin();
  ASSERT_NE(window, nullptr);
  window->SlotListEditor()->SetTotalExpandSlotGroups(true);
  window->SlotListEditor()->Build();
  EXPECT_TRUE(Listed(Q("Header Configure")));
  EXPECT_TRUE(Listed(Q("Visible Agents")));
  window->SetActivePage(window->PageAdmin());
  EXPECT_FALSE(Listed(Q("Header Configure")));

  // On General the external editor opens by default exactly for the configure settings.
  window->SetActivePage(window->PageAgents());
  TExternalSlotEditorControl* editor = window->ExternalSlotEditorControl();
  editor->SetSlot(Copy(Q("Visible Agents")));
  EXPECT_TRUE(editor->DefaultShow());
  editor->SetSlot(Copy(Q("Agents")));
  EXPECT_FALSE(editor->DefaultShow());
}

TEST_F(GUIFormAdminManagerTest, OpeningTheRunMenuDisablesCloneWithoutAnAgent) {
  TGUIFormAdminManager* window = ShownAdmin();
  ASSERT_NE(window, nullptr);
  window->ConfigureButtons();
  // Emitting the signal by hand runs the connected handlers without popping up a real menu.
  emit window->PopupMenuRun()->aboutToShow();
  EXPECT_TRUE(window->MIRunCloneAgent()->isEnabled());
  Copy(Q("Agents"))->SetVAgent(nullptr);
  // ConfigureButtons is not called again, so the change in Clone has to come from the menu's
  // signal. New needs no agent and stays enabled.
  emit window->PopupMenuRun()->aboutToShow();
  EXPECT_FALSE(window->MIRunCloneAgent()->isEnabled());
  EXPECT_TRUE(window->MIRunMakeAgent()->isEnabled());
}

} // namespace
