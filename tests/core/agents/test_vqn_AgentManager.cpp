/*
 * Exercises an agent manager against an in-memory definition table. The fixture builds the table,
 * a manager reads it, and msgConsolidateDefinitions turns its records into agents. Tests then send
 * further messages and compare the agent list, the manager's slots, the table's received messages
 * and the agents' log. Dialogs are answered from a script, so an answer has to be queued before
 * the message that opens the dialog. TWidgetManager::Next holds the settings for managers still to
 * be made, so a test changes it before calling MakeManager. Two small fakes, a progress window and
 * a clock, make it possible to interrupt compiling at a chosen check.
 */
#include "AgentFakes.h"
#include "FakeManagers.h"

#include "core/system/vqn_Progress.h"

#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

class AgentManagerTest : public TManagerFixture {
protected:
  // Progress() is reached through a free function and not through the fixture, so a break position
  // could outlast the test that set it. The value -1 stands for no break, as in
  // TBreakingWindow::BreakPosition.
  void SetUp() override {
    TManagerFixture::SetUp();
    Progress().SetBreakPosition(-1);
  }
  // The "Widget" definition table, a local user store.
  TMemoryStore* Widgets() {
    // Made on first use, so a test that never calls Widgets() runs without the table. Later calls
    // return the same store, which lets AddWidget, CompiledManager and the checks share one set of
    // records.
    if (!FWidgets)
      FWidgets = MakeUserStore(
          QStringLiteral("Widget"), 201,
          {"ID", "ClassID", "Name_EN", "Name_DE", "Registry", "PermRead", "PermWrite", "Modified"});
    return FWidgets;
  }
  // The values follow the field order given in Widgets(): the class and the German name stay
  // empty, and the two single commas are permission lists without an entry.
  TRecord* AddWidget(const char* AID, const char* AName, const char* ARegistry = "") {
    return Widgets()->AddRecord({AID, "", AName, "", ARegistry, ",", ",", "2024-01-02 03-04-05"});
  }
  // A finalised widget manager over the records so far, its agents compiled.
  TWidgetManager* CompiledManager() {
    // Makes sure the table exists even if the test added no record, since the manager built next
    // looks for it.
    Widgets();
    auto* manager = MakeManager<TWidgetManager>();
    manager->Finalize();
    // Agents come from this message and not from Finalize. A test that wants to prepare something
    // between the two steps has to build the manager itself, as the ESC test does.
    Send(manager, msgConsolidateDefinitions);
    return manager;
  }
  // Log lines have the form name, then '<', then the message number. Matching up to and including
  // '<' keeps a longer name apart: "Alpha" finds "Alpha<33005" but not "Alpha 2<33005".
  QStringList LogOf(const QString& AName) const {
    QStringList result;
    for (const QString& line : Log)
      if (line.startsWith(AName + QLatin1Char('<'))) result << line;
    return result;
  }

  // Null until the first call of Widgets().
  TMemoryStore* FWidgets{nullptr};
};

// The manager is neither finalised nor sent a message here, so what is checked has to hold right
// after MakeManager.
TEST_F(AgentManagerTest, IdentityCategoryAndClassNames) {
  auto* classes = MakeStore(QStringLiteral("WidgetClass"), 301, TMemoryStore::TKind::Local,
                            {"ID", "DefCode", "Name_EN"});
  classes->AddRecord({"1", "Basic", "Plain"});
  classes->AddRecord({"2", "Fast", "Quick"});
  Stores.SystemStores.insert(QStringLiteral("WidgetClass"), classes);
  // Has to be set before MakeManager, because the class slot checked below depends on the class
  // table.
  TWidgetManager::Next.ClassTable = QStringLiteral("WidgetClass");
  Widgets();
  auto* manager = MakeManager<TWidgetManager>();

  EXPECT_EQ(manager->Identity(), QStringLiteral("WidgetManager-IN-0"));
  EXPECT_EQ(manager->CategoryName(), QStringLiteral("Widget"));
  EXPECT_EQ(manager->CategoryCaption(), QStringLiteral("Widget"));
  EXPECT_EQ(manager->IconIndex(), 12);
  EXPECT_EQ(manager->ClassNames(),
            (QStringList{QStringLiteral("WidgetAgent"), QStringLiteral("FastWidget")}));
  EXPECT_EQ(manager->ClassRecords(), classes->Records());
  EXPECT_EQ(manager->DefRecords(), Widgets()->Records());
  // Written in lower case on purpose: class names are matched regardless of case.
  EXPECT_TRUE(manager->IsManagedClass(QStringLiteral("fastwidget")));
  EXPECT_FALSE(manager->IsManagedClass(QStringLiteral("GadgetManager")));
  EXPECT_TRUE(manager->IsManagedClass(TFastWidget::StaticAgentClass()));
  EXPECT_FALSE(manager->IsManagedClass(TAgent::StaticAgentClass()));
  // A null class is a permitted question and gets the answer false. The cast selects the overload
  // that takes a class pointer instead of a name.
  EXPECT_FALSE(manager->IsManagedClass(static_cast<const TAgentClass*>(nullptr)));
  // The index counts in the order of ClassNames(), from zero, so FastWidget is 1.
  EXPECT_EQ(manager->IndexOfClass(TFastWidget::StaticAgentClass()), 1);
  EXPECT_EQ(manager->ExecuteMessage(), msgRunAgent);
  EXPECT_EQ(manager->StatusAction(), nullptr);
  EXPECT_TRUE(Container->Managers().ContainsAgent(manager));
  EXPECT_EQ(Container->ClassNameToManager(QStringLiteral("FastWidget")), manager);
  // Two classes: the class slot is enabled; the counts slot is, since there is a table.
  EXPECT_TRUE(manager->Slot(QStringLiteral("Agent Class"))->Enabled());
  EXPECT_TRUE(manager->Slot(QStringLiteral("Definition Count"))->Enabled());
  EXPECT_EQ(manager->Slot(QStringLiteral("Agents"))->Caption(), QStringLiteral("Focused Widget"));
  EXPECT_EQ(manager->Slot(QStringLiteral("Agent Class"))->Caption(),
            QStringLiteral("Widget Class"));
}

// Records are added as Beta, Alpha, Gamma and the agents are expected as Alpha, Beta, Gamma: the
// list is sorted by name and does not follow the order of the table.
TEST_F(AgentManagerTest, CompilingMakesOneAgentPerCompilableRecordAndRemovesTheRest) {
  AddWidget("1", "Beta");
  AddWidget("2", "Alpha");
  AddWidget("3", "Gamma");
  TWidgetManager* manager = CompiledManager();

  EXPECT_EQ(Names(manager->Agents()), (QStringList{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(manager->Slot(QStringLiteral("Definition Count"))->VInteger(), 3);
  EXPECT_EQ(manager->Slot(QStringLiteral("Agent Count"))->VInteger(), 3);
  // A QPointer turns null when its object is destroyed. That lets the check after the second
  // compile prove that the agent was deleted and not merely taken out of the list.
  const QPointer<TAgent> alpha = manager->Agents()->GetByName(QStringLiteral("Alpha"));
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->Manager(), manager);
  EXPECT_TRUE(alpha->Finalized());
  EXPECT_TRUE(Container->ContainsAgent(alpha));
  EXPECT_TRUE(LogOf(QStringLiteral("Alpha")).contains(QStringLiteral("Alpha<32879")));

  // Compiling again adds nothing; a record that no longer compiles loses its agent.
  manager->Compilable = [](const QString& AID) { return AID != QLatin1String("2"); };
  // Drops the messages of the first compile, so the log checks at the end see the second one
  // alone.
  Log.clear();
  Send(manager, msgConsolidateDefinitions);
  EXPECT_TRUE(alpha.isNull());
  EXPECT_EQ(Names(manager->Agents()), (QStringList{"Beta", "Gamma"}));
  // The two counts part here: record 2 is still in the table, so there are 3 definitions but only
  // 2 agents.
  EXPECT_EQ(manager->Slot(QStringLiteral("Agent Count"))->VInteger(), 2);
  EXPECT_EQ(manager->Slot(QStringLiteral("Definition Count"))->VInteger(), 3);
  // Compiling runs spooled: no disconnection notice per agent.
  EXPECT_FALSE(LogOf(QStringLiteral("Beta")).contains(QStringLiteral("Beta<33235")));
  EXPECT_TRUE(LogOf(QStringLiteral("Beta")).contains(QStringLiteral("Beta<32879")));
}

// Counts ESC checks and answers a break from a given check on.
class TBreakingWindow : public IProgressWindow {
public:
  // The argument is the number of the first ESC check that reports a break. InitWindow sets the
  // count back to zero, so it runs from the start of a progress display.
  explicit TBreakingWindow(int ABreakAtCheck) : FBreakAtCheck(ABreakAtCheck) {}
  void InitWindow(const QString&, const QString&) override { FChecks = 0; }
  void SetCaption(const QString&) override {}
  void SetMaximum(int) override {}
  void SetPosition(int) override {}
  void SetWaitText(const QString&) override {}
  bool IsShowing() const override { return false; }
  void ShowWindow() override {}
  void HideWindow() override {}
  void TakeFocus() override {}
  // With FBreakAtCheck at 2, the first check leaves this at -1, the second gives 2 and the third
  // gives 3. Once reached, the break therefore stays reported until InitWindow.
  int BreakPosition() const override { return FChecks >= FBreakAtCheck ? FChecks : -1; }
  // Stands for one ESC check. The count rises here and not in BreakPosition, so asking for the
  // position repeatedly changes nothing.
  void ProcessMessages() override { ++FChecks; }
  void SetWaitCursor(bool) override {}

private:
  int FBreakAtCheck;
  int FChecks{0};
};

// Every reading of the clock is a second later, so every ESC check is due.
class TRunningClock : public IClock {
public:
  // Time is counted in days, so 1.0 / 86400 is one second.
  TDateTime Now() const override { return FNow += 1.0 / 86400; }

private:
  // Mutable because Now() is const in the interface and yet has to move the time on.
  mutable TDateTime FNow{45000};
};

// Clock and window have to be in place before compiling starts, so the manager is made by hand and
// CompiledManager is not used.
TEST_F(AgentManagerTest, EscDuringCompilingKeepsTheAgentsMadeSoFar) {
  for (const char* id : {"1", "2", "3"})
    AddWidget(id, id);
  auto* manager = MakeManager<TWidgetManager>();
  TRunningClock clock;
  // The first check passes and the second one breaks. Of the records 1, 2 and 3, the expected
  // result is agent 1 alone: it is kept, and the remaining two are not made.
  TBreakingWindow window(2);
  Services().Clock = &clock;
  Progress().SetGUI(&window);
  Progress().SetEnabled(true);
  Send(manager, msgConsolidateDefinitions);
  Progress().SetEnabled(false);
  // The window lives on this test's stack, so Progress() has to let go of the pointer before the
  // test returns.
  Progress().SetGUI(nullptr);
  Progress().SetBreakPosition(-1);
  EXPECT_EQ(IDs(manager->Agents()), QStringList{QStringLiteral("1")});
}

// Covers the three ways out of the name dialog: a usable name, closing it, and an empty name.
TEST_F(AgentManagerTest, MakeAsksForANameThenSavesAnnouncesAndShowsTheAgent) {
  TWidgetManager* manager = CompiledManager();
  // Queues the answer for the next dialog. A dialog that opens with no answer queued counts as
  // closed by the user, which the second request below relies on.
  Dialog.Answer(QStringLiteral("Zeta"));
  Send(manager, msgMakeAgent);

  // A reference into the dialog's own records, so its fields are read before another dialog is
  // opened.
  const TScriptedDialog::TShown& shown = Dialog.Last();
  EXPECT_EQ(shown.Caption, QStringLiteral("Create Widget"));
  EXPECT_EQ(shown.Text, QStringList{QStringLiteral("Enter name of new Widget")});
  EXPECT_EQ(shown.EditCaption, QStringLiteral("Name"));
  EXPECT_FALSE(shown.AllowEmpty);
  EXPECT_TRUE(shown.ListEntries.isEmpty());

  TAgent* zeta = manager->Agents()->GetByName(QStringLiteral("Zeta"));
  ASSERT_NE(zeta, nullptr);
  // 5-1 is the ID the store gave the new record. The same ID turns up as the text of the message
  // the table received.
  TRecord* record = Widgets()->Records()->GetByID(QStringLiteral("5-1"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(zeta->Definition(), record);
  EXPECT_EQ(record->Name(), QStringLiteral("Zeta"));
  // The order is part of the check: the agent is saved, then announced, then shown. DeriveAgent
  // leaves out the first and last step, and its test expects 32877 alone.
  EXPECT_EQ(LogOf(QStringLiteral("Zeta")),
            (QStringList{QStringLiteral("Zeta<33005"), QStringLiteral("Zeta<32877"),
                         QStringLiteral("Zeta<32943")}));
  // Saving wrote the agent's registry lines into its record and asked the table to check it.
  EXPECT_TRUE(record->Registry().contains(QStringLiteral("<sn>Level</sn><si>0</si><sv>0</sv>")));
  // The store notes a message as its number, followed by a colon and the text if there is one.
  EXPECT_TRUE(Widgets()->Received.contains(QStringLiteral("33188:5-1")));
  EXPECT_EQ(manager->Slot(QStringLiteral("Agent Count"))->VInteger(), 1);

  // Closed without confirming: nothing is made.
  Send(manager, msgMakeAgent);
  // No answer was queued for this request, so the dialog counted as closed and the count stays at
  // the one agent made before.
  EXPECT_EQ(manager->Agents()->Count(), 1);

  // An empty name is refused with the error dialog.
  Dialog.Answer(QString());
  // The dialog was told not to allow an empty text, but the script returns one anyway. The manager
  // has to check the name itself and not rely on the dialog.
  Send(manager, msgMakeAgent);
  EXPECT_EQ(Dialog.Last().Caption, QStringLiteral("Error"));
  EXPECT_EQ(Dialog.Last().Text, (QStringList{QStringLiteral("Unable to create new Widget agent."),
                                             QStringLiteral("\"\" is not a valid name.")}));
  EXPECT_EQ(manager->Agents()->Count(), 1);
  // A refused name must not leave a record behind either: the table still holds Zeta's record
  // alone.
  EXPECT_EQ(Widgets()->Records()->Count(), 1);
}

// Follows one choice through the manager: list entry 1 is "Quick", its record has ID 2, that ID
// goes into the ClassID field, and the agent made is a TFastWidget.
TEST_F(AgentManagerTest, MakeWithAClassTableAsksForTheTypeAndSetsTheClass) {
  auto* classes = MakeStore(QStringLiteral("WidgetClass"), 301, TMemoryStore::TKind::Local,
                            {"ID", "DefCode", "Name_EN"});
  classes->AddRecord({"1", "Basic", "Plain"});
  classes->AddRecord({"2", "Fast", "Quick"});
  Stores.SystemStores.insert(QStringLiteral("WidgetClass"), classes);
  TWidgetManager::Next.ClassTable = QStringLiteral("WidgetClass");
  TWidgetManager* manager = CompiledManager();

  // The second argument is the zero-based list entry the user picks.
  Dialog.Answer(QStringLiteral("Rocket"), 1);
  Send(manager, msgMakeAgent);
  const TScriptedDialog::TShown& shown = Dialog.Last();
  EXPECT_EQ(shown.Text, QStringList{QStringLiteral("Select type and enter name of new Widget")});
  EXPECT_EQ(shown.ListCaption, QStringLiteral("Type"));
  // The list offers the readable names from Name_EN, while the agent's caption further down shows
  // the DefCode, "Fast".
  EXPECT_EQ(shown.ListEntries, (QStringList{QStringLiteral("Plain"), QStringLiteral("Quick")}));
  EXPECT_EQ(shown.ListIndex, 0);

  TAgent* rocket = manager->Agents()->GetByName(QStringLiteral("Rocket"));
  ASSERT_NE(rocket, nullptr);
  // The C++ type is checked as well as the field, because a ClassID of 2 alone would not prove
  // that the right class was created.
  EXPECT_NE(dynamic_cast<TFastWidget*>(rocket), nullptr);
  EXPECT_EQ(rocket->Definition()->StrValuesByName(QStringLiteral("ClassID")), QStringLiteral("2"));
  EXPECT_EQ(rocket->IntraCategoryCaption(), QStringLiteral("[Fast] Rocket"));
  EXPECT_EQ(manager->Slot(QStringLiteral("Agent Class"))->Value(), QStringLiteral("2"));

  // The next dialog preselects the class chosen last; focusing an agent shows its class.
  Send(manager, msgMakeAgent);
  // No answer was queued, so this dialog made nothing. It was opened only to read the preselected
  // entry.
  EXPECT_EQ(Dialog.Last().ListIndex, 1);
  Dialog.Answer(QStringLiteral("Cart"), 0);
  Send(manager, msgMakeAgent);
  // Focus moves to Rocket and then to Cart with no dialog in between, so the class slot can change
  // from 2 to 1 only by following the focused agent.
  manager->Slot(QStringLiteral("Agents"))->SetVAgent(rocket);
  EXPECT_EQ(manager->Slot(QStringLiteral("Agent Class"))->Value(), QStringLiteral("2"));
  manager->Slot(QStringLiteral("Agents"))
      ->SetVAgent(manager->Agents()->GetByName(QStringLiteral("Cart")));
  EXPECT_EQ(manager->Slot(QStringLiteral("Agent Class"))->Value(), QStringLiteral("1"));
}

// The source has Level 7 in its registry text. Finding 7 in the clone shows that the settings were
// carried over, as a newly made agent starts with 0.
TEST_F(AgentManagerTest, CloneKeepsTheSourceSettingsAndTakesTheTypedName) {
  AddWidget("1", "Alpha", "<sn>Level</sn><si>0</si><sv>7</sv>\r\n");
  TWidgetManager* manager = CompiledManager();
  TAgent* source = manager->Agents()->GetByName(QStringLiteral("Alpha"));
  ASSERT_NE(source, nullptr);

  Dialog.Answer(QStringLiteral("Alpha 2"));
  // The source travels as the message's tag, and the text stays empty.
  Send(manager, msgCloneAgent, 0, QString(), source);
  const TScriptedDialog::TShown& shown = Dialog.Last();
  EXPECT_EQ(shown.Caption, QStringLiteral("Clone Widget"));
  EXPECT_EQ(shown.Text, (QStringList{QStringLiteral("Creating new Widget based on \"Alpha\"."),
                                     QString(), QStringLiteral("Enter name of new Widget agent")}));
  EXPECT_TRUE(shown.AllowEmpty);

  auto* clone =
      dynamic_cast<TWidgetAgent*>(manager->Agents()->GetByName(QStringLiteral("Alpha 2")));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->Slot(QStringLiteral("Level"))->VInteger(), 7);
  // The clone has a record of its own, with a new ID, so the source's definition stays untouched.
  EXPECT_EQ(clone->ID(), QStringLiteral("5-1"));
  EXPECT_EQ(source->Name(), QStringLiteral("Alpha"));
  // The slot's value is the ID of the focused agent. It is still 1, so focus stays with the source
  // and does not move to the clone.
  EXPECT_EQ(manager->Slot(QStringLiteral("Agents"))->Value(), QStringLiteral("1"));

  // A tag that is no agent of the manager asks nothing.
  const qsizetype dialogs = Dialog.Shown.size();
  // The tag is a record here and not an agent, so the request has to end before a dialog is
  // opened.
  Send(manager, msgCloneAgent, 0, QString(), Widgets()->Records()->Records(0));
  EXPECT_EQ(Dialog.Shown.size(), dialogs);
}

// The text of msgRenameAgent selects the way: a definition ID renames that agent directly, an
// unknown ID does nothing, and no ID lets the user pick from a list.
TEST_F(AgentManagerTest, RenameTakesAValidNewNameOnly) {
  AddWidget("1", "Alpha");
  AddWidget("2", "Beta");
  TWidgetManager* manager = CompiledManager();
  TAgent* alpha = manager->Agents()->GetByName(QStringLiteral("Alpha"));

  Dialog.Answer(QStringLiteral("Zulu"));
  Send(manager, msgRenameAgent, 0, QStringLiteral("1"));
  const TScriptedDialog::TShown& shown = Dialog.Last();
  EXPECT_EQ(shown.Caption, QStringLiteral("Rename Widget"));
  EXPECT_EQ(shown.Text, (QStringList{QStringLiteral("Enter new name for "), QString(),
                                     QStringLiteral("\"Alpha\"")}));
  EXPECT_EQ(shown.EditCaption, QStringLiteral("New name"));
  EXPECT_EQ(shown.EditValue, QStringLiteral("Alpha"));
  EXPECT_FALSE(shown.AllowEmpty);
  // Agent and record have to change together. If the record kept the old name, the two would
  // disagree.
  EXPECT_EQ(alpha->Name(), QStringLiteral("Zulu"));
  EXPECT_EQ(alpha->Definition()->Name(), QStringLiteral("Zulu"));
  // The manager heard of the new name and sorted again.
  EXPECT_EQ(Names(manager->Agents()), (QStringList{"Beta", "Zulu"}));

  // The same name again: no message goes to the agent.
  Log.clear();
  Dialog.Answer(QStringLiteral("Zulu"));
  Send(manager, msgRenameAgent, 0, QStringLiteral("1"));
  EXPECT_TRUE(LogOf(QStringLiteral("Zulu")).isEmpty());

  // An empty name: the error, and the agent keeps its name.
  Dialog.Answer(QString());
  Send(manager, msgRenameAgent, 0, QStringLiteral("1"));
  EXPECT_EQ(Dialog.Last().Caption, QStringLiteral("Error"));
  EXPECT_EQ(Dialog.Last().Text, (QStringList{QStringLiteral("Unable to rename Widget agent."),
                                             QStringLiteral("\"\" is not a valid name.")}));
  EXPECT_EQ(alpha->Name(), QStringLiteral("Zulu"));

  // An unknown definition ID asks nothing.
  const qsizetype dialogs = Dialog.Shown.size();
  Send(manager, msgRenameAgent, 0, QStringLiteral("9"));
  EXPECT_EQ(Dialog.Shown.size(), dialogs);

  // Without ID the user picks the agent; the focused one is preselected.
  Dialog.Answer(QStringLiteral("Able"), 0);
  // Entry 0 of the sorted list is Beta, so Beta becomes Able and Zulu is left alone.
  Send(manager, msgRenameAgent);
  EXPECT_EQ(Dialog.Last().Text,
            QStringList{QStringLiteral("Select Widget agent and enter new name")});
  EXPECT_EQ(Dialog.Last().ListCaption, QStringLiteral("Widget"));
  EXPECT_EQ(Dialog.Last().ListEntries, (QStringList{"Beta", "Zulu"}));
  EXPECT_EQ(Names(manager->Agents()), (QStringList{"Able", "Zulu"}));
}

// Erasing takes two dialogs, a selection and a confirmation, so two answers have to be queued per
// request. Erasing by message or by EraseAgent needs none.
TEST_F(AgentManagerTest, EraseRemovesTheAgentAndItsRecordAndTellsEveryAgent) {
  AddWidget("1", "Alpha");
  AddWidget("2", "Beta");
  AddWidget("3", "Gamma");
  TWidgetManager* manager = CompiledManager();
  const QPointer<TAgent> beta = manager->Agents()->GetByName(QStringLiteral("Beta"));
  Log.clear();

  // Ok on the preselected entry alone erases nothing: the question that follows names the
  // agent, and only its first answer erases it.
  for (const int answer : {drSecond, drThird}) {
    // The first answer accepts the selection, with -1 leaving the preselected entry as it is. The
    // second declines the confirmation, once with each of the other two buttons.
    Dialog.Answers = {{drFirst, QString(), -1}, {answer, QString(), -1}};
    Send(manager, msgEraseAgent);
    EXPECT_EQ(Dialog.Last().Caption, QStringLiteral("Confirmation"));
    EXPECT_EQ(Dialog.Last().Text,
              QStringList{QStringLiteral(
                  "Destroy Widget \"Alpha\" and delete its local metadata definition?")});
  }
  EXPECT_EQ(Names(manager->Agents()), (QStringList{"Alpha", "Beta", "Gamma"}));
  // Checking the agents alone would not do: the record, too, must survive a declined confirmation.
  EXPECT_TRUE(Widgets()->Erased.isEmpty());

  // Dialogs shown in the loop would otherwise shift the positions 0 and 1 used below.
  Dialog.Shown.clear();
  // Entry 1 is Beta. The answer after it confirms the question.
  Dialog.Answer(QString(), 1);
  Dialog.Answer(QString());
  Send(manager, msgEraseAgent);
  // An ASSERT, because the lines below index both entries and would read past the end if a dialog
  // were missing.
  ASSERT_EQ(Dialog.Shown.size(), 2);
  EXPECT_EQ(Dialog.Shown[0].Caption, QStringLiteral("Delete Widget"));
  EXPECT_EQ(Dialog.Shown[0].Text, QStringList{QStringLiteral("Select Widget to delete")});
  EXPECT_EQ(Dialog.Shown[0].ListEntries, (QStringList{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(Dialog.Shown[0].ListIndex, 0);
  EXPECT_TRUE(Dialog.Shown[1].Text.value(0).contains(QStringLiteral("\"Beta\"")));
  EXPECT_TRUE(beta.isNull());
  EXPECT_EQ(Widgets()->Erased, QStringList{QStringLiteral("2")});
  EXPECT_EQ(Names(manager->Agents()), (QStringList{"Alpha", "Gamma"}));
  // An erased agent is announced to those that remain, with the same notice that the compile test
  // expects to be absent.
  EXPECT_TRUE(LogOf(QStringLiteral("Alpha")).contains(QStringLiteral("Alpha<33235")));
  EXPECT_EQ(manager->Slot(QStringLiteral("Agent Count"))->VInteger(), 2);

  // Deleting by message erases the record as well: by tag, or by definition ID.
  Send(manager, msgDeleteAgent, 0, QString(),
       manager->Agents()->GetByName(QStringLiteral("Gamma")));
  Send(manager, msgDeleteAgent, 0, QStringLiteral("1"));
  // The store lists erased IDs in the order of erasing: Beta by dialog, Gamma by tag, Alpha by
  // definition ID.
  EXPECT_EQ(Widgets()->Erased, (QStringList{"2", "3", "1"}));
  EXPECT_EQ(manager->Agents()->Count(), 0);
}

// Agent and record can part here: the store refuses to erase a protected record, but the agent is
// gone all the same and the refusal is reported.
TEST_F(AgentManagerTest, AProtectedRecordStaysWhenItsAgentGoes) {
  AddWidget("1", "Alpha");
  TWidgetManager* manager = CompiledManager();
  Widgets()->Protected << QStringLiteral("1");
  // A direct call, which skips both dialogs of msgEraseAgent.
  manager->EraseAgent(manager->Agents()->GetAgent(0));
  EXPECT_EQ(manager->Agents()->Count(), 0);
  EXPECT_EQ(Widgets()->Records()->Count(), 1);
  EXPECT_EQ(InfoTexts(),
            QStringList{QStringLiteral("|Record is protected for system integrity Alpha")});
}

TEST_F(AgentManagerTest, DerivedAgentIsAnnouncedButNeitherSavedNorShown) {
  AddWidget("1", "Alpha", "<sn>Level</sn><si>0</si><sv>4</sv>\r\n");
  TWidgetManager* manager = CompiledManager();
  Log.clear();
  // Takes the source, the field to change and its new value. Everything else comes from the
  // source, such as the Level of 4 checked below.
  TAgent* derived = manager->DeriveAgent(manager->Agents()->GetAgent(0), QStringLiteral("Name_EN"),
                                         QStringLiteral("Derived"));
  ASSERT_NE(derived, nullptr);
  EXPECT_EQ(derived->Name(), QStringLiteral("Derived"));
  EXPECT_EQ(static_cast<TWidgetAgent*>(derived)->Slot(QStringLiteral("Level"))->VInteger(), 4);
  EXPECT_EQ(LogOf(QStringLiteral("Derived")), QStringList{QStringLiteral("Derived<32877")});
  // A null source gives null and not an agent with default settings.
  EXPECT_EQ(manager->DeriveAgent(nullptr, QStringLiteral("Name_EN"), QStringLiteral("x")), nullptr);
}

// The name is built from the category, "New Widget", so nothing has to be asked.
TEST_F(AgentManagerTest, NewDefinitionNeedsNoQuestion) {
  TWidgetManager* manager = CompiledManager();
  Send(manager, msgNewDefinition);
  EXPECT_TRUE(Dialog.Shown.isEmpty());
  EXPECT_EQ(Names(manager->Agents()), QStringList{QStringLiteral("New Widget")});
}

// Two causes lead to the same result: MakeAgent returns null. Only the second one, a store that
// fails, leaves a message.
TEST_F(AgentManagerTest, NothingIsMadeWithoutTableOrRecord) {
  {
    SCOPED_TRACE("no definition table");
    // An empty table name, set before MakeManager, gives a manager that has no records and a
    // disabled count slot.
    TWidgetManager::Next.DefTable.clear();
    auto* manager = MakeManager<TWidgetManager>();
    manager->Finalize();
    EXPECT_EQ(manager->DefRecords(), nullptr);
    EXPECT_FALSE(manager->Slot(QStringLiteral("Definition Count"))->Enabled());
    EXPECT_EQ(manager->MakeAgent(QStringLiteral("x"), nullptr, -1), nullptr);
    Send(manager, msgNewDefinition);
    EXPECT_EQ(manager->Agents()->Count(), 0);
  }
  {
    SCOPED_TRACE("the store makes no record");
    // Puts back the name emptied above, so that the second manager has a table and fails for the
    // other reason.
    TWidgetManager::Next.DefTable = QStringLiteral("Widget");
    Widgets()->FailMakeRecord = true;
    auto* manager = MakeManager<TWidgetManager>();
    EXPECT_EQ(manager->MakeAgent(QStringLiteral("x"), nullptr, -1), nullptr);
    EXPECT_EQ(InfoTexts(), QStringList{QStringLiteral("Widget|No record factory.")});
  }
}

TEST_F(AgentManagerTest, SaveAllSavesEachAgentAndThenTheTable) {
  AddWidget("1", "Alpha");
  AddWidget("2", "Beta");
  TWidgetManager* manager = CompiledManager();
  Log.clear();
  Send(manager, msgSaveManagedAgents);
  // The whole log is compared, so a further message to an agent, or a different order, fails the
  // test.
  EXPECT_EQ(Log, (QStringList{QStringLiteral("Alpha<33005"), QStringLiteral("Beta<33005")}));
  EXPECT_TRUE(Widgets()->Received.contains(QStringLiteral("33006")));
}

// The index counts in the sorted agent list from zero: 1 is Beta, whose definition ID is 2.
TEST_F(AgentManagerTest, ManagerCommandFocusesTheAgentAtTheIndex) {
  AddWidget("1", "Alpha");
  AddWidget("2", "Beta");
  TWidgetManager* manager = CompiledManager();
  Send(manager, msgManagerCommand, 1);
  EXPECT_EQ(manager->Slot(QStringLiteral("Agents"))->Value(), QStringLiteral("2"));
}

// The manager receives two messages after its window is open, and exactly one of them may arrive
// there.
TEST_F(AgentManagerTest, OnlyItsOwnListNoticesReachItsWindow) {
  TFakeWindowFactory windows;
  Services().AgentWindowFactory = &windows;
  AddWidget("1", "Alpha");
  TWidgetManager* manager = CompiledManager();
  manager->Show(0, false);
  ASSERT_NE(windows.Last(), nullptr);
  // Opening the window may already have sent it messages, so the count starts here.
  windows.Last()->Received.clear();

  Send(manager, msgAgentListChanged);
  Send(manager, msgConsolidateDefinitions);
  QList<qint32> received;
  for (const TAgentMessage& message : windows.Last()->Received)
    received << message.ID;
  EXPECT_EQ(received, QList<qint32>{msgAgentListChanged});
  EXPECT_EQ(windows.Last()->Received.first().Sender.data(), manager);
  // The factory is a local object while the manager lives on in the fixture, so the window is
  // closed before the factory goes.
  manager->CloseGUI();
}

// Numbers run on from one manager to the next: the first has 3 agents with numbers 0 to 2, the
// second has 4 with numbers 3 to 6. Number 5 is therefore entry 5 - 3 = 2 of the second.
TEST_F(AgentManagerTest, ManagedAgentsAreNumberedAcrossManagers) {
  for (const char* id : {"1", "2", "3"})
    AddWidget(id, id);
  TWidgetManager* first = CompiledManager();
  auto* sprockets = MakeUserStore(QStringLiteral("Sprocket"), 202, {"ID", "Name_EN"});
  for (const char* id : {"a", "b", "c", "d"})
    sprockets->AddRecord({id, id});
  TWidgetManager::Next.DefTable = QStringLiteral("Sprocket");
  auto* second = MakeManager<TWidgetManager>();
  Send(second, msgConsolidateDefinitions);

  TAgentManagerList managers;
  managers.AddAgent(first);
  managers.AddAgent(second);
  // A store is an agent but not a manager. It takes position 2 in the list, where Managers(2)
  // answers null, and adds nothing to the total of 7.
  managers.AddAgent(sprockets);
  EXPECT_EQ(managers.Managers(1), second);
  EXPECT_EQ(managers.Managers(2), nullptr);
  EXPECT_EQ(managers.ManagedAgentCount(), 7);
  EXPECT_EQ(managers.ManagedAgents(5), second->Agents()->GetAgent(2));
  EXPECT_EQ(managers.ManagedAgents(0), first->Agents()->GetAgent(0));
  // 7 is the total and thus one past the last valid number. Numbers outside the range give null.
  EXPECT_EQ(managers.ManagedAgents(7), nullptr);
  EXPECT_EQ(managers.ManagedAgents(-1), nullptr);
}

// Each pair names a command sent to the manager and the notice that has to reach an ordinary agent
// afterwards.
TEST_F(AgentManagerTest, RefreshAndLanguageCommandsEndWithANoticeToEveryAgent) {
  AddWidget("1", "Alpha");
  TWidgetManager* manager = CompiledManager();
  struct TCase {
    qint32 Command;
    qint32 Notice;
  };
  for (const TCase& c : {TCase{msgRefreshAdminNetwork, msgAdminNetworkRefreshed},
                         TCase{msgRefreshLinkNetwork, msgNetworkRefreshed},
                         TCase{msgLanguageChanged, msgManagedAgentsCompiled}}) {
    SCOPED_TRACE(c.Command);
    Log.clear();
    Send(manager, c.Command);
    EXPECT_TRUE(Log.contains(QStringLiteral("Alpha<") + QString::number(c.Notice)));
  }
}

// The sender decides: the same msgProxySynchronized is ignored when it comes from the test's Send
// and empties the list when it comes from the table's messenger.
TEST_F(AgentManagerTest, OnlyTheManagerOrItsTableTakeAllAgentsOut) {
  AddWidget("1", "Alpha");
  TWidgetManager* manager = CompiledManager();
  Send(manager, msgManagerRefresh);
  Send(manager, msgProxySynchronized);
  EXPECT_EQ(manager->Agents()->Count(), 1);

  Widgets()->Messenger()->Send(msgProxySynchronized, manager);
  EXPECT_EQ(manager->Agents()->Count(), 0);
  // Fills the list again, so that ResetValueLists has an agent to take out.
  Send(manager, msgConsolidateDefinitions);
  Log.clear();
  manager->ResetValueLists();
  EXPECT_EQ(manager->Agents()->Count(), 0);
  EXPECT_TRUE(Log.contains(QStringLiteral("Alpha<33211")));
}

// The manager is not asked to delete anything. It has to notice the removal by the container, or
// its list would keep an agent that is gone.
TEST_F(AgentManagerTest, AnAgentFreedElsewhereLeavesTheList) {
  AddWidget("1", "Alpha");
  AddWidget("2", "Beta");
  TWidgetManager* manager = CompiledManager();
  Container->RemoveAgent(manager->Agents()->GetByName(QStringLiteral("Alpha")));
  EXPECT_EQ(Names(manager->Agents()), QStringList{QStringLiteral("Beta")});
}

} // namespace
