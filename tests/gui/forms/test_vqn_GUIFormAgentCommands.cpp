/*
 * Drives the agent window's menus, tool bars, keys, double clicks and drags the way a user would,
 * then checks item states, slot values, recorded dialogs and the messages sent. Two sets of slots
 * matter throughout: Copy() gives the window's slot, which takes edits first, and Own() gives the
 * agent's slot, which changes when an edit is adopted. Tests set up stores, lists and flags, show
 * the agent, activate a slot if the command depends on one, and trigger the command. The reaction
 * is then looked up by message ID with SentMessage(). The block tests bring their own agent,
 * window and window factory, because they need editable slot blocks and a tool bar for them.
 */
#include "AgentWindowFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GUIFormAgentCommandsTest : public TAgentWindowFixture {
protected:
  // A definition may be a record of a store that is a local variable of the test body, and such a
  // store is already destroyed when TearDown runs. The agent therefore lets go of its definition
  // before the base class takes the rest apart. The check covers a test that stops before Agent is
  // set.
  void TearDown() override {
    if (Agent) Agent->SetDefinition(nullptr);
    TAgentWindowFixture::TearDown();
  }
  // Sends a drag of the data over the value cell of a slot, then drops it when asked.
  bool DragOnto(const char* AName, TDragObjectMimeData* AData, bool ADrop) {
    // The events go to the grid's viewport, so the position is the centre of the cell in the
    // viewport's own coordinates. The slot needs a row in the grid, since Row() is negative for a
    // slot that is not shown.
    const QPoint pos = Grid()->CellRect(Row(AName), TSlotListEditor::ColCaption).center();
    QDragEnterEvent enter(pos, Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Grid()->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Grid()->viewport(), &move);
    // The answer is read from the move, before any drop. Unlike in a real drag, the drop below is
    // sent even if the move was refused, so a caller that drops must check the returned value too.
    const bool accepted = move.isAccepted();
    if (ADrop) {
      QDropEvent drop(pos, Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(Grid()->viewport(), &drop);
    }
    return accepted;
  }
  // Hidden items are left out and disabled ones get " (off)", so one comparison covers visibility,
  // state and text. The result keeps the order of the arguments, so expected lists must use that
  // order: a read-only slot with just a disabled Wash gives {"Wash (off)"}.
  static QStringList Visible(std::initializer_list<QAction*> AItems) {
    QStringList shown;
    for (QAction* item : AItems)
      if (item->isVisible()) shown << item->text() + (item->isEnabled() ? QString() : Q(" (off)"));
    return shown;
  }
};

// ---- Manage ----

TEST_F(GUIFormAgentCommandsTest, ManageItemsFollowTheDefinitionTheUserAndTheNaming) {
  auto* manager = Make<TProbeManager>({.IntraClassName = Q("Probes")});
  TFakeRecordStore local(Q("ModelDef"), 40, TFakeRecordStore::TKind::LocalUser);
  TFakeRecordStore shared(Q("ModelDef"), 40, TFakeRecordStore::TKind::Local);
  // Both stores get the same record, so any difference between their menus comes from the kind of
  // store and not from its content.
  for (TFakeRecordStore* store : {&local, &shared}) {
    store->DefineFields({"ID", "Name"});
    store->AddRecord({"7", "Model"});
  }
  MakeShown(Q("Model"), manager);
  struct TCase {
    TFakeRecordStore* Store;
    const char* User;
    bool AutomaticNaming;
    QStringList Shown;
  };
  // The first menu item carries the manager's own name as its text, so the expected text is read
  // from the manager rather than written out.
  const QString managerName = manager->Name();
  // Each row changes one condition against the first. Automatic naming takes away Rename alone,
  // while user "0" or the shared store takes away Rename, Clone and Erase together. Metadata is
  // asked for in each case but expected in none, since neither store here belongs to a store
  // agent.
  const TCase cases[] = {
      {&local,
       "5",
       false,
       {managerName, Q("Rename ..."), Q("Clone ..."), Q("Erase ..."), Q("Visible"), Q("Active")}},
      {&local, "5", true, {managerName, Q("Clone ..."), Q("Erase ..."), Q("Visible"), Q("Active")}},
      {&local, "0", false, {managerName, Q("Visible"), Q("Active")}},
      {&shared, "5", false, {managerName, Q("Visible"), Q("Active")}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE((Q(c.User) + (c.AutomaticNaming ? Q(" automatic") : QString())).toStdString());
    // All three conditions are set before UpdateHeader, so that the items are worked out from the
    // complete case and not from a mix with the one before.
    Agent->SetDefinition(c.Store->Records()->Records(0));
    User.UserID = Q(c.User);
    Agent->SetAutomaticNaming(c.AutomaticNaming);
    Window->UpdateHeader();
    EXPECT_EQ(Visible({Window->MIManageManager(), Window->MIManageMetadata(),
                       Window->MIManageRename(), Window->MIManageClone(), Window->MIManageErase(),
                       Window->MIManageVisible(), Window->MIManageActive()}),
              c.Shown);
  }
  EXPECT_EQ(Window->MIManageManager()->statusTip(), Q("Show agent manager"));
  EXPECT_EQ(Window->MIManageErase()->statusTip(),
            Q("Destroy agent and delete its metadata definition in local database"));

  // The last case left the shared record as the definition, for which Rename, Clone and Erase are
  // hidden. The local record and user "5" bring them back, and automatic naming is still off from
  // that last case.
  Agent->SetDefinition(local.Records()->Records(0));
  User.UserID = Q("5");
  Window->UpdateHeader();
  Sent();
  Window->MIManageManager()->trigger();
  EXPECT_EQ(SentMessage(msgShowAgent).To, manager);
  Window->MIManageRename()->trigger();
  TSentMessage rename = SentMessage(msgRenameAgent);
  EXPECT_EQ(rename.To, manager);
  // Rename names the agent by its ID in Text1, while Clone and Erase pass the agent object itself
  // in Tag.
  EXPECT_EQ(rename.Text1, Agent->ID());
  Window->MIManageClone()->trigger();
  TSentMessage clone = SentMessage(msgCloneAgent);
  EXPECT_EQ(clone.To, manager);
  EXPECT_EQ(clone.Tag, static_cast<TObject*>(Agent));

  // Erase asks first; only the first answer erases.
  Dialog.Result = drSecond;
  Window->MIManageErase()->trigger();
  // Looking up a message that was not sent gives an entry with ID 0. This is how the test shows
  // that the second answer keeps the agent.
  EXPECT_EQ(SentMessage(msgDeleteAgent).ID, 0);
  EXPECT_EQ(Dialog.Captions, QStringList{Q("Confirmation")});
  EXPECT_EQ(Dialog.Texts,
            QStringList{Q("Destroy this agent and delete its local metadata definition?")});
  // Both answers are recorded as one string with a slash between them. drFirst stands for the part
  // before the slash, which erases, and drSecond for the part after it.
  EXPECT_EQ(Dialog.Answers,
            QStringList{Q("Yes, remove this agent from local database./No, keep this agent.")});
  Dialog.Result = drFirst;
  Window->MIManageErase()->trigger();
  const TSentMessage erase = SentMessage(msgDeleteAgent);
  EXPECT_EQ(erase.To, manager);
  EXPECT_EQ(erase.Tag, static_cast<TObject*>(Agent));
}

// The two items write the window's copy, and that edit sends msgAdoptSlotContent to the agent. The
// agent takes the value over straight away, so its own slot follows without a click on Ok.
TEST_F(GUIFormAgentCommandsTest, VisibleAndActiveChangeTheCopyLikeAnyEdit) {
  auto* manager = Make<TProbeManager>({.IntraClassName = Q("Probes")});
  MakeShown(Q("Model"), manager);
  EXPECT_FALSE(Window->MIManageVisible()->isChecked());
  Sent();
  Window->MIManageVisible()->trigger();
  EXPECT_TRUE(Copy("Managed Visible")->VBoolean());
  // The agent accepts these slots at once.
  const TSentMessage adopt = SentMessage(msgAdoptSlotContent);
  EXPECT_EQ(adopt.To, Agent);
  // The message names the slot by its index in the copy, not by its name.
  EXPECT_EQ(adopt.Option1, Copy("Managed Visible")->Index());
  EXPECT_TRUE(Own("Managed Visible")->VBoolean());
  Window->UpdateHeader();
  EXPECT_TRUE(Window->MIManageVisible()->isChecked());
  Window->MIManageActive()->trigger();
  EXPECT_TRUE(Copy("Managed Active")->VBoolean());
  EXPECT_TRUE(Own("Managed Active")->VBoolean());
}

TEST_F(GUIFormAgentCommandsTest, MetadataAndShowRecordProxyAddressTheStoreAgent) {
  TStoreAgent* store = MakeStore(Q("Unit"), 9);
  store->Store().DefineFields({"ID", "Name"});
  store->Store().AddRecord({"3", "Euro"});
  store->Store().AddRecord({"12", "Model"});
  // Set ahead of MakeShown, so that the window opens with Unit already choosing from the store
  // agent's records. The proxy command below needs such an agent as its receiver.
  FLists.Units = store->Records();
  MakeShown();
  // Index 1 is the record with ID "12". Being a record of a store agent, it makes the Metadata
  // item visible, which plain stores do not.
  Agent->SetDefinition(store->Records()->Records(1));
  Window->UpdateHeader();
  EXPECT_TRUE(Window->MIManageMetadata()->isVisible());
  Sent();
  Window->MIManageMetadata()->trigger();
  TSentMessage show = SentMessage(msgShowRecord);
  EXPECT_EQ(show.To, store);
  EXPECT_EQ(show.Text1, Agent->ID());
  EXPECT_EQ(show.Option1, -1);
  EXPECT_EQ(show.Option2, -1);

  Activate("Unit");
  Window->PopupMenuSlotPopup();
  EXPECT_TRUE(Window->MISlotShowRecordProxy()->isVisible());
  Window->MISlotShowRecordProxy()->trigger();
  show = SentMessage(msgShowRecord);
  EXPECT_EQ(show.To, store);
  // Here the ID comes from the value of the active slot, "3", and no longer from the agent's
  // definition.
  EXPECT_EQ(show.Text1, Q("3"));
  // With an empty value there is no record to show, so the same command now asks the store agent
  // to show itself.
  Copy("Unit")->SetValue(QString());
  Window->MISlotShowRecordProxy()->trigger();
  EXPECT_EQ(SentMessage(msgShowAgent).To, store);
}

// ---- Data, Run, Refresh, Options ----

TEST_F(GUIFormAgentCommandsTest, SaveAndLoadFollowTheAgentAndItsIniFile) {
  MakeShown();
  ASSERT_TRUE(Agent->HasIniFile());
  // Saved, the agent is no longer modified; its ini file is gone again.
  Agent->Messenger()->Send(msgSaveAgent, TContact(Agent));
  ASSERT_FALSE(Agent->Modified());
  // Removing the file leaves an agent that is neither modified nor has anything to load, which is
  // the starting point for both items.
  QFile::remove(Agent->IniFile());
  EXPECT_EQ(Window->MIDataSave()->statusTip(), Q("Save current agent settings to local ini file"));
  EXPECT_EQ(Window->MIDataLoad()->statusTip(), Q("Load former agent settings from local ini file"));
  EXPECT_TRUE(Window->MIDataSave()->isVisible());
  // Save stays visible but is disabled, because an unmodified agent has nothing to write.
  EXPECT_FALSE(Window->MIDataSave()->isEnabled());
  EXPECT_EQ(Window->ToolButtonData()->text(), Q("Storage"));
  // The agent turns modified: Save may run, Load not while the ini file is missing.
  Own("Title")->SetValue(Q("modified"));
  // UpdateHeader is not called here: a change of the agent's own slot has to reach the menu items
  // by itself.
  EXPECT_TRUE(Agent->Modified());
  EXPECT_TRUE(Window->MIDataSave()->isEnabled());
  EXPECT_TRUE(Window->MIDataLoad()->isVisible());
  EXPECT_FALSE(Window->MIDataLoad()->isEnabled());
  // Ctrl+S in the grid saves, which writes the ini file.
  Sent();
  QTest::keyClick(Grid(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(SentMessage(msgSaveAgent).To, Agent);
  // Saving clears the modified state, which disables Save again.
  EXPECT_FALSE(Window->MIDataSave()->isEnabled());
  ASSERT_TRUE(QFile::exists(Agent->IniFile()));
  Own("Title")->SetValue(Q("modified again"));
  // Load now has both things it needs: an ini file on disk and an agent that has changed since it
  // was written.
  EXPECT_TRUE(Window->MIDataLoad()->isEnabled());
  Window->MIDataLoad()->trigger();
  // Load travels as msgHeaderCommand, while Save has a message of its own.
  EXPECT_EQ(SentMessage(msgHeaderCommand).To, Agent);
}

TEST_F(GUIFormAgentCommandsTest, CreateFoldersMakesTheMissingFolders) {
  MakeShown();
  const QString home = HomePath();
  QAction* create = Window->MIRunCreateFolders();
  EXPECT_EQ(create->text(), Q("Create Folders"));
  EXPECT_EQ(create->statusTip(), Q("Create missing folder(s)"));
  EXPECT_TRUE(create->isVisible());
  // With no folder missing, the item stays visible but disabled. The tool button takes over both
  // its text and its disabled state as long as the agent cannot run.
  EXPECT_FALSE(create->isEnabled());
  EXPECT_EQ(Window->ToolButtonRun()->text().trimmed(), Q("Create"));
  EXPECT_FALSE(Window->ToolButtonRun()->isEnabled());

  // Two levels are missing here, "made" and "deep" below it, so creating only the last one would
  // not be enough.
  Own("Folder")->SetValue(home + Q("/made/deep"));
  EXPECT_TRUE(create->isEnabled());
  // Not while the copy holds unconfirmed values.
  Copy("Title")->SetValue(Q("unconfirmed"));
  // Unconfirmed values hide the item instead of disabling it. Cancel then drops the typed title
  // but leaves the agent's own Folder value alone, so the item comes back enabled.
  EXPECT_FALSE(create->isVisible());
  QTest::mouseClick(Window->ToolButtonCancel(), Qt::LeftButton);
  EXPECT_TRUE(create->isEnabled());
  // While Create Folders is the only command on offer, a click on the tool button carries it out
  // directly, without opening a menu.
  QTest::mouseClick(Window->ToolButtonRun(), Qt::LeftButton);
  EXPECT_TRUE(QDir(home + Q("/made/deep")).exists());
  EXPECT_FALSE(create->isEnabled());
  EXPECT_TRUE(Dialog.Captions.isEmpty());

  // A folder that cannot be made is reported.
  QFile blocker(home + Q("/blocker"));
  // A plain file now sits where a folder would be needed, so "blocker/sub" cannot be created. For
  // the File slot it is the folder part of the path that counts, not "a.csv".
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Own("File")->SetValue(home + Q("/blocker/sub/a.csv"));
  ASSERT_TRUE(create->isEnabled());
  create->trigger();
  EXPECT_EQ(Dialog.Captions, QStringList{Q("Problem")});
  EXPECT_EQ(Dialog.Texts, QStringList{Q("Failed to create all folders.")});

  // A runnable agent adds Run, and the button opens the menu.
  Agent->SetCanRun(true);
  Window->UpdateHeader();
  EXPECT_TRUE(Window->MIRunRun()->isVisible());
  EXPECT_EQ(Window->ToolButtonRun()->text().trimmed(), Q("Run"));
}

TEST_F(GUIFormAgentCommandsTest, RefreshAndOptionsFollowTheAgentAndTheGrid) {
  MakeShown();
  // isHidden() tells whether the button itself was hidden. isVisible() would also depend on its
  // parents being on screen.
  EXPECT_TRUE(Window->ToolButtonRefresh()->isHidden());
  Agent->SetCanRefresh(true);
  Window->UpdateHeader();
  EXPECT_FALSE(Window->ToolButtonRefresh()->isHidden());
  Sent();
  QTest::mouseClick(Window->ToolButtonRefresh(), Qt::LeftButton);
  EXPECT_EQ(SentMessage(msgRefresh).To, Agent);

  EXPECT_FALSE(Window->MIOptionsAutoResize()->isVisible());
  EXPECT_EQ(Window->MIOptionsAutoExpandSlots()->statusTip(),
            Q("Expanding a slot group collapses all others (one expanded slot group only)"));
  Window->MIOptionsTotalExpandSlots()->trigger();
  EXPECT_TRUE(Grid()->TotalExpandSlotGroups());
  EXPECT_TRUE(Grid()->SlotIsShown(Copy("Verbose")));
  // The signal is emitted by hand in place of opening the menu, since the check marks are brought
  // up to date at that moment.
  emit Window->PopupMenuOptions()->aboutToShow();
  // Auto expand keeps a single group open, which cannot hold while all groups are expanded, so its
  // mark has to be off.
  EXPECT_FALSE(Window->MIOptionsAutoExpandSlots()->isChecked());
  // Row() is negative as long as the slot has no row in the grid, and becomes zero or more once
  // system slots are shown.
  EXPECT_LT(Row("SYSTEM Name"), 0);
  Window->MIOptionsShowSystemSlots()->trigger();
  EXPECT_GE(Row("SYSTEM Name"), 0);
}

// ---- the slot menu ----

TEST_F(GUIFormAgentCommandsTest, TheSlotMenuFollowsTheActiveSlot) {
  MakeShown();
  // The path must not exist yet, because Create Folder is offered for a missing folder.
  const QString missing = HomePath() + Q("/missing");
  Own("Folder")->SetValue(missing);
  struct TCase {
    const char* Slot;
    QStringList Shown;
  };
  // Wash appears in each row, but the read-only slot shows it disabled and has nothing else. A
  // check list gets Check All and Uncheck All in place of Clear, and the ordered list adds Paste.
  // The block items are asked for as well and must stay hidden for this agent.
  const TCase cases[] = {
      {"Title", {Q("Clear"), Q("Wash")}},
      {"Items", {Q("Check All"), Q("Uncheck All"), Q("Wash")}},
      {"Order", {Q("Clear"), Q("Paste from Clipboard"), Q("Wash")}},
      {"Folder", {Q("Clear"), Q("Create Folder"), Q("Wash")}},
      {"Fixed", {Q("Wash (off)")}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Slot);
    // The slot has to be active before PopupMenuSlotPopup runs, since that call sets up the items
    // for the active slot. Without it the items would still describe the slot of the previous
    // case.
    Activate(c.Slot);
    Window->PopupMenuSlotPopup();
    EXPECT_EQ(Visible({Window->MISlotClear(), Window->MISlotCheckAll(), Window->MISlotUncheckAll(),
                       Window->MISlotPaste(), Window->MISlotShowRecordProxy(),
                       Window->MISlotCreateFolder(), Window->MISlotWash(), Window->MISlotAddBlock(),
                       Window->MISlotRemoveAllBlocks()}),
              c.Shown);
    // Without sub-agents there is nothing to synchronise.
    EXPECT_FALSE(Window->MISlotSynchronizeSubs()->isEnabled());
  }
  // The loop ended on the read-only slot, so the folder slot is made active again before its
  // command is triggered.
  Activate("Folder");
  Window->PopupMenuSlotPopup();
  Window->MISlotCreateFolder()->trigger();
  EXPECT_TRUE(QDir(missing).exists());

  Activate("Items");
  Window->PopupMenuSlotPopup();
  Window->MISlotCheckAll()->trigger();
  EXPECT_TRUE(Copy("Items")->FullyChecked());
  Window->MISlotUncheckAll()->trigger();
  // A check list with nothing checked has an empty value, just like a cleared text.
  EXPECT_EQ(Copy("Items")->Value(), QString());
  Activate("Title");
  Window->PopupMenuSlotPopup();
  Window->MISlotClear()->trigger();
  EXPECT_EQ(Copy("Title")->Value(), QString());
  Sent();
  Window->MISlotWash()->trigger();
  const TSentMessage wash = SentMessage(msgWashSlot);
  EXPECT_EQ(wash.To, Agent);
  // The message names the slot in Text1, unlike msgAdoptSlotContent, which carries an index.
  EXPECT_EQ(wash.Text1, Q("Title"));
  EXPECT_EQ(wash.Option1, -1);
  EXPECT_EQ(wash.Option2, -1);
}

TEST_F(GUIFormAgentCommandsTest, SynchronizeGoesToTheSubAgentsWithTheAgentsOwnSlot) {
  MakeShown();
  auto* sub = Make<TEditAgent>({.IntraClassName = Q("Sub")});
  // The sub-agent joins after the window is shown. Opening the menu is what finds it, so the popup
  // call has to come later.
  Agent->SubAgents()->AddAgent(sub);
  Activate("Title");
  Window->PopupMenuSlotPopup();
  EXPECT_TRUE(Window->MISlotSynchronizeSubs()->isEnabled());
  Sent();
  Window->MISlotSynchronizeDownstream()->trigger();
  const TSentMessage message = SentMessage(msgSynchronizeDownstream);
  // The command skips the agent itself and addresses its sub-agent. Tag holds the agent's own slot
  // rather than the window's copy, so the sub-agent gets a confirmed value.
  EXPECT_EQ(message.To, sub);
  EXPECT_EQ(message.Tag, static_cast<TObject*>(Own("Title")));
  // A new value in the copy must be confirmed first.
  Copy("Title")->SetValue(Q("new"));
  Window->PopupMenuSlotPopup();
  EXPECT_FALSE(Window->MISlotSynchronizeSubs()->isEnabled());
  // The two agents are parted again before the fixture takes them down.
  Agent->SubAgents()->RemoveAgent(sub);
}

// ---- slot blocks ----

// An agent whose blocks ("Terms") the user may edit, and a window that shows their tool bar.
class TBlockAgent : public TEditAgent {
  PEMLA_AGENT_CLASS
public:
  using TEditAgent::TEditAgent;

protected:
  // The base slots come first, so the header added here ends the list and the slots of the blocks
  // can follow below it.
  void CreateSlots() override {
    TEditAgent::CreateSlots();
    // The blocks' slots follow in a section of their own.
    FSlots->AddSlotHeader(Q("Header Terms"), Q("Terms"));
  }
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override {
    // The list calls this function for each new block and passes itself as the owner together with
    // the block's index.
    auto blocks = std::make_unique<TSlotBlockList>(this, [](TSlotBlockList* AOwner, int AIndex) {
      return std::make_unique<TSlotBlock>(AOwner, AIndex);
    });
    // The menu texts are built from this name, such as "Add Term" and "Delete All Terms".
    // SetEditable is what lets the user add and delete blocks.
    blocks->SetBlockName(Q("Term"));
    blocks->SetEditable(true);
    return blocks;
  }
};

// The local static registers the class on the first call only. Later calls return the same class
// object.
inline const TAgentClass* TBlockAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TBlockAgent, TEditAgent>();
  return cls;
}

class TBlocksWindow : public TGUIFormAgent {
public:
  using TGUIFormAgent::TGUIFormAgent;

protected:
  // Puts the block tool bar on the Design page and leaves the other pages to the base class.
  QWidget* GetPageToolbar(QWidget* APage) const override {
    return APage == PageDesign() ? ToolbarPageSlotBlocks() : TGUIFormAgent::GetPageToolbar(APage);
  }
};

class TBlocksWindowFactory : public IAgentWindowFactory {
public:
  // The test casts the result to TGUIFormAgent, so whatever is made here must derive from that
  // class.
  QObject* CreateAgentWindow(TAgent* AAgent) override { return MakeGUIForm<TBlocksWindow>(AAgent); }
};

TEST_F(GUIFormAgentCommandsTest, BlockCommandsGoToTheAgentAndFollowTheBlocks) {
  TBlocksWindowFactory factory;
  // Services keeps only the address of the factory. It has to be set before Show, which is when
  // the agent gets its window.
  Services().AgentWindowFactory = &factory;
  auto* agent = Make<TBlockAgent>({.IntraClassName = Q("Blocks")});
  agent->Finalize();
  agent->Show(0, false);
  // The agent was made by hand instead of through MakeShown, so the fixture's two members are set
  // here. Helpers such as Activate, and TearDown as well, work on them.
  Agent = agent;
  Window = qobject_cast<TGUIFormAgent*>(agent->GUI());
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(Window->LabelSlotBlocks()->text(), Q("Terms"));
  Activate("Title");
  Window->PopupMenuSlotPopup();
  EXPECT_EQ(Visible({Window->MISlotAddBlock(), Window->MISlotInsertBlock(),
                     Window->MISlotRemoveBlock(), Window->MISlotRemoveAllBlocks()}),
            (QStringList{Q("Add Term"), Q("Insert Term"), Q("Delete Term"),
                         Q("Delete All Terms (off)")}));
  // Without any block there is nothing to delete and no place to insert. The tool bar disables
  // Insert here, although the menu of the Title slot above offers it.
  EXPECT_FALSE(Window->ToolButtonBlockDeleteAll()->isEnabled());
  EXPECT_FALSE(Window->ToolButtonBlockInsert()->isEnabled());

  Sent();
  QTest::mouseClick(Window->ToolButtonBlockAdd(), Qt::LeftButton);
  TSentMessage add = SentMessage(msgAddSlotBlock);
  EXPECT_EQ(add.To, agent);
  // Add sends -1 instead of a block index. Insert further down sends the index of the active
  // block, which is 0.
  EXPECT_EQ(add.Option1, -1);
  ASSERT_EQ(agent->SlotBlocks()->Count(), 1);
  // The window's copy must gain the same slots as the agent, or indexes would no longer match
  // between the two lists.
  ASSERT_EQ(Window->Slots()->Count(), agent->Slots()->Count());
  // One block: the tool bar may delete all, the menu needs two.
  Window->SetActiveSlotIndex(Window->Slots()->IndexOfFragName(Q("Block Caption")));
  // Insert and Delete act on the block of the active slot, so the test stops if no block slot
  // could be made active.
  ASSERT_NE(Window->GetActiveSlot(), nullptr);
  EXPECT_TRUE(Window->ToolButtonBlockDeleteAll()->isEnabled());
  EXPECT_TRUE(Window->ToolButtonBlockDelete()->isEnabled());
  Window->PopupMenuSlotPopup();
  EXPECT_FALSE(Window->MISlotRemoveAllBlocks()->isEnabled());
  QTest::mouseClick(Window->ToolButtonBlockInsert(), Qt::LeftButton);
  add = SentMessage(msgAddSlotBlock);
  EXPECT_EQ(add.Option1, 0);
  ASSERT_EQ(agent->SlotBlocks()->Count(), 2);
  // The insertion changed the slot list, so the active slot is looked up again. Two blocks now
  // have such a slot and the search takes the first, hence index 0 in the delete message.
  Window->SetActiveSlotIndex(Window->Slots()->IndexOfFragName(Q("Block Caption")));
  QTest::mouseClick(Window->ToolButtonBlockDelete(), Qt::LeftButton);
  const TSentMessage remove = SentMessage(msgDeleteSlotBlock);
  EXPECT_EQ(remove.To, agent);
  EXPECT_EQ(remove.Option1, 0);
  EXPECT_EQ(agent->SlotBlocks()->Count(), 1);
}

// ---- exchange and admin ----

TEST_F(GUIFormAgentCommandsTest, TheExchangeToolBarSendsTheExchangeMessages) {
  // NextExchange is a static switch, so it has to be set before MakeShown creates the agent. The
  // system is put online ahead of that too.
  TEditAgent::NextExchange = true;
  System.Online = true;
  MakeShown();
  Window->SetActivePage(Window->PageExchange());
  EXPECT_FALSE(Window->ToolbarPageExchange()->isHidden());
  EXPECT_TRUE(Window->ToolButtonExchangeSnap()->isEnabled());
  // No remote record and no record to write.
  EXPECT_FALSE(Window->ToolButtonExchangeDownload()->isEnabled());
  EXPECT_FALSE(Window->ToolButtonExchangeUpload()->isEnabled());
  EXPECT_EQ(Window->ToolButtonExchangeSnap()->toolTip(), Q("Remote snapshot"));
  struct TCase {
    QToolButton* Button;
    qint32 ID;
    const char* Text1;
  };
  // Only the refresh message carries a text, the name of the slot that holds the selection. The
  // others are expected with an empty Text1.
  const TCase cases[] = {
      {Window->ToolButtonExchangeSnap(), msgExchangeSnap, ""},
      {Window->ToolButtonExchangeRefresh(), msgExchangeRefreshSelection, "Exchange Full Selection"},
      {Window->ToolButtonExchangeDownload(), msgExchangeDownload, ""},
      {Window->ToolButtonExchangeUpload(), msgExchangeUpload, ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ID);
    Sent();
    // click() does nothing on a disabled button, and Download and Upload are disabled in this
    // state. Enabling each button by hand lets its message be checked all the same.
    c.Button->setEnabled(true);
    c.Button->click();
    const TSentMessage message = SentMessage(c.ID);
    EXPECT_EQ(message.To, Agent);
    EXPECT_EQ(message.Text1, Q(c.Text1));
  }
}

TEST_F(GUIFormAgentCommandsTest, TheAdminToolBarFillsTheMemo) {
  MakeShown();
  Window->SetActivePage(Window->PageAdmin());
  EXPECT_FALSE(Window->ToolbarPageAdmin()->isHidden());
  Window->ToolButtonAdminSlotsToXML()->click();
  const QStringList lines = Window->MemoAdmin()->toPlainText().split(QLatin1Char('\n'));
  // The memo holds one line of XML for each slot of the window's copy.
  EXPECT_EQ(lines.size(), Window->Slots()->Count());
  EXPECT_TRUE(lines.contains(Copy("Title")->XML()));
  // The registry lists what the agent saved; HelpFile lists what changed since.
  Own("Title")->SetValue(Q("saved"));
  // The save has to come before the next change: it puts "saved" into the registry, which is then
  // the value that later changes are compared with.
  Agent->Messenger()->Send(msgSaveAgent, TContact(Agent));
  Window->ToolButtonAdminRegistry()->click();
  EXPECT_TRUE(Window->MemoAdmin()->toPlainText().contains(Q("saved")));
  Own("Title")->SetValue(Q("changed"));
  Window->ToolButtonAdminHelpFile()->click();
  // The line reads name, current value, bar, saved value. The whole memo is compared, so no slot
  // other than Title may be listed as changed.
  EXPECT_EQ(Window->MemoAdmin()->toPlainText(), Q("Title: changed | saved"));
}

// ---- keys, clicks and drags ----

TEST_F(GUIFormAgentCommandsTest, KeysInTheGridConfirmRestoreAndOnlyEscCloses) {
  MakeShown();
  Window->activateWindow();
  // Focus and keys work reliably only in the active window, so the test stops here if the window
  // does not become active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
  Activate("Title");
  Grid()->setFocus();
  // Space opens the editor.
  QTest::keyClick(Grid(), Qt::Key_Space);
  EXPECT_TRUE(Grid()->EditMode());
  // The editor is closed again, so that the next keys reach the grid and not the open editor.
  Grid()->SetEditMode(false);
  // Esc restores unconfirmed values, Enter confirms them.
  Copy("Title")->SetValue(Q("typed"));
  QTest::keyClick(Grid(), Qt::Key_Escape);
  EXPECT_EQ(Copy("Title")->Value(), Q("GDP report"));
  Copy("Title")->SetValue(Q("typed"));
  Sent();
  QTest::keyClick(Grid(), Qt::Key_Return);
  EXPECT_EQ(SentMessage(msgAdoptEditedSlots).To, Agent);
  EXPECT_EQ(Own("Title")->Value(), Q("typed"));
  // With nothing to confirm, Enter opens the row's editor, on a read-only row nothing; the
  // window stays either way.
  EXPECT_EQ(Window->ToolButtonCancel()->text(), Q("Close"));
  // A QPointer turns null when its object is deleted, so it can tell whether the window still
  // exists without touching a dangling pointer.
  QPointer<TGUIFormAgent> window = Window;
  for (const auto& [name, opens] : {std::pair{"Fixed", false}, {"Title", true}}) {
    SCOPED_TRACE(name);
    Activate(name);
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_Return);
    // Windows closed with deleteLater go away only when such events are handled. Sending them now
    // makes a window that wrongly closed on Enter show up in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(Agent->GUI(), Window);
    EXPECT_EQ(Grid()->EditMode(), opens);
    EXPECT_EQ(Copy(name)->Value(), Own(name)->Value());
    Grid()->SetEditMode(false);
  }
  // Esc closes it through its agent.
  Grid()->setFocus();
  QTest::keyClick(Grid(), Qt::Key_Escape);
  // The agent forgets its window at once, while the window object itself lives on until the
  // deferred delete is sent below.
  EXPECT_EQ(Agent->GUI(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

TEST_F(GUIFormAgentCommandsTest, ADoubleClickFlipsAnEditableBooleanButNotAGroupMaster) {
  MakeShown();
  Window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
  auto doubleClick = [this](const char* AName) {
    const QRect cell = Grid()->CellRect(Row(AName), TSlotListEditor::ColCaption);
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  };
  // Active starts as true, so one flip gives false. Detailed heads a group, and the double click
  // must leave it at false.
  doubleClick("Active");
  EXPECT_FALSE(Copy("Active")->VBoolean());
  doubleClick("Detailed");
  EXPECT_FALSE(Copy("Detailed")->VBoolean());
}

TEST_F(GUIFormAgentCommandsTest, DropsOntoSlotsTakeMatchingSlotsRecordsAndAgents) {
  MakeShown();
  // An agent of the same class has slots with the same names and lists, so its Title fits this
  // agent's Title. Output differs in name and refuses it.
  auto* other = Make<TEditAgent>({.IntraClassName = Q("Other")});
  other->Slot(Q("Title"))->SetValue(Q("from the other"));
  // A slot of the same name and list gives its value.
  auto slotDrag = std::make_unique<TDragObjectMimeData>();
  slotDrag->DragSlot = other->Slot(Q("Title"));
  EXPECT_TRUE(DragOnto("Title", slotDrag.get(), true));
  EXPECT_EQ(Copy("Title")->Value(), Q("from the other"));
  EXPECT_FALSE(DragOnto("Output", slotDrag.get(), false));
  // A record of the slot's list becomes its value, or is checked in a check list.
  auto recordDrag = std::make_unique<TDragObjectMimeData>();
  // The record at index 2 has the ID "7", and the ID is what becomes the slot's value.
  recordDrag->DragRecord = FValues.Units.Records()->Records(2);
  EXPECT_TRUE(DragOnto("Unit", recordDrag.get(), true));
  EXPECT_EQ(Copy("Unit")->Value(), Q("7"));
  auto itemDrag = std::make_unique<TDragObjectMimeData>();
  itemDrag->DragRecord = FValues.Items.Records()->GetByID(Q("3"));
  // In a check list the record is added to what is already checked: "1" becomes "1,3", where Unit
  // above had its value replaced.
  EXPECT_TRUE(DragOnto("Items", itemDrag.get(), true));
  EXPECT_EQ(Copy("Items")->Value(), Q("1,3"));
  // The check-list editor's sides check and uncheck.
  Window->CheckListDragDrop(Copy("Items"), false, FValues.Items.Records()->GetByID(Q("1")),
                            nullptr);
  // The false passed to the drop stands for the side of unchecked entries, so record 1 is taken
  // out of "1,3".
  EXPECT_EQ(Copy("Items")->Value(), Q("3"));
  // A record of another list is refused, and merely dragging it over the list must not change the
  // value.
  EXPECT_FALSE(
      Window->CheckListDragOver(Copy("Items"), FValues.Units.Records()->Records(0), nullptr));
  EXPECT_EQ(Copy("Items")->Value(), Q("3"));
}

} // namespace
