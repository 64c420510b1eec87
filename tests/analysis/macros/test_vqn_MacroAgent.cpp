// Macros replaying their tasks through the message center: each task after the whole cascade of
// the one before, called macros in place (a circle of calls stops), blocks that cannot run
// skipped with their notices, options as the addressees receive them, a new message clearing a
// block, and the automatic tasks along a model's links.
#include "MacroFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/slots/vqn_SlotLists.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The tests write macro records, make the manager from them, run a macro by message and compare
// two traces: the log that the noting agents A, B and C share, and the notices in the info center.
// Records come before the manager in each test, and the manager before any lookup of a macro. Both
// traces add up, so a test that runs more than once clears them in between. The automatic tests at
// the end run nothing; they read the job blocks that a walk along the links has written.
class TMacroAgentTest : public TMacroFixture {
protected:
  void SetUp() override {
    TMacroFixture::SetUp();
    A = Noting("A");
    B = Noting("B");
    C = Noting("C");
    // The info center is global; what the setup has told so far must not count as a notice of the
    // run.
    InfoCenter().ClearInfos(nullptr, -1);
  }
  // The tests read the log right after this call, so the whole run has to be over when Send
  // returns.
  void Run(TMacroAgent* AMacro) { Outside->Send(msgRunMacro, AMacro); }
  QString Id(const TAgent* AAgent) const { return AAgent->AgentIdentity(); }

  TMacroTestAgent* A{nullptr};
  TMacroTestAgent* B{nullptr};
  TMacroTestAgent* C{nullptr};
};

TEST_F(TMacroAgentTest, EachTaskRunsAfterTheWholeCascadeOfTheTaskBefore) {
  DefineMacro("1", "Order",
              {{msgDevelopData, {Id(A)}, "", "", "first", Id(B)},
               {msgCalcLowerFrequencies, {Id(C), Id(A)}, "1", "2", "second", ""}});
  MakeMacroManager();
  Run(Macro("1"));
  // In the log 32891 is msgDevelopData, 32943 msgShowAgent and 33076 msgCalcLowerFrequencies. A
  // finds B's identity in Text2 and sends it a show message with the options 7 and 7; B's line has
  // to stand before the second task, which reaches C and A in the order of its address list.
  EXPECT_EQ(Log,
            (QStringList{"A:32891:-1:-1:first:" + Id(B) + ":Order", "B:32943:7:7:::" + A->Name(),
                         "C:33076:1:2:second::Order", "A:33076:1:2:second::Order"}));
  EXPECT_TRUE(Notices(itSkipped).isEmpty())
      << Notices(itSkipped).join(QLatin1Char(' ')).toStdString();
}

TEST_F(TMacroAgentTest, CalledMacrosRunInPlaceAndACircleOfCallsStops) {
  DefineMacro(
      "1", "Outer",
      {{msgDevelopData, {Id(A)}},
       {msgRunMacro, {QStringLiteral("MacroAgent-ID-2"), QStringLiteral("MacroAgent-ID-3")}},
       {msgCalcLowerFrequencies, {Id(C)}}});
  DefineMacro("2", "Second", {{msgDevelopData, {Id(B)}}});
  // The third calls the first again, which is running: that call is left out.
  DefineMacro(
      "3", "Third",
      {{msgCalcLowerFrequencies, {Id(A)}}, {msgRunMacro, {QStringLiteral("MacroAgent-ID-1")}}});
  MakeMacroManager();
  // The records above had to spell out identities before there were agents, so the form they use
  // is checked here first.
  ASSERT_EQ(Macro("1")->AgentIdentity(), QStringLiteral("MacroAgent-ID-1"));
  Run(Macro("1"));
  // The lines of the second and third macro stand between the two tasks of the first, and each
  // line names Outer as sender, the macro that was started, not the one holding the block.
  EXPECT_EQ(Log, (QStringList{"A:32891:-1:-1:::Outer", "B:32891:-1:-1:::Outer",
                              "A:33076:-1:-1:::Outer", "C:33076:-1:-1:::Outer"}));
  // The notice names the macro that was called, and Task 1 is the calling block, counted from 0.
  EXPECT_EQ(Notices(itSkipped), QStringList{"MacroAgent-ID-1|Macro already running: Task 1"});
}

TEST_F(TMacroAgentTest, BlocksThatCannotRunAreSkippedWithTheirNoticesAndTheRestRuns) {
  DefineMacro("1", "Faulty",
              {{99999, {Id(A)}}, // no message record
               {msgCalcLowerFrequencies,
                {QStringLiteral("MacroTestAgent_Gone"), Id(B)}}, // one addressee gone
               {msgSaveAgent, {Id(A)}},                          // a record, not for macros
               {msgCalculateDevice, {Id(A)}},                    // A's class does not take it
               {msgDevelopData, {Id(C)}},
               {-1, {Id(A)}}}); // no task chosen yet
  MakeMacroManager();
  Run(Macro("1"));
  // B still gets the message although the other addressee of its block is gone: a missing agent
  // costs only its own delivery.
  EXPECT_EQ(Log, (QStringList{"B:33076:-1:-1:::Faulty", "C:32891:-1:-1:::Faulty"}));
  // The numbers count over two lists. A block without a valid message is told with its own index,
  // here 0 and 5, and drops out; the others are then numbered anew from 0, so the block with the
  // missing agent, index 1 in the record, is told as Task 0. The notices for dropped blocks also
  // come first, even that of the last block.
  EXPECT_EQ(Notices(itSkipped),
            (QStringList{"99999|Invalid message ID: Task 0", "|No task chosen: Task 5",
                         "MacroTestAgent_Gone|Missing/invalid agent identity: Task 0"}));
  // Numbered without the dropped first block as well: the blocks with index 2 and 3 are told as
  // Task 1 and Task 2.
  EXPECT_EQ(Notices(itFailed),
            (QStringList{QString::number(msgSaveAgent) + "|Message not open to macros: Task 1",
                         Id(A) + "|Message not accepted from macros: Task 2"}));
}

// A macro run again after a change between the runs, by the index of the change.
class TMacroRunAgainTest : public TMacroAgentTest, public testing::WithParamInterface<int> {};

TEST_P(TMacroRunAgainTest, SendsWhatTheBlocksHoldThenAndTellsTheSkippedBlocksAgain) {
  // One block calls the inner macro and the outer one itself, so each run has a call that works
  // and one that is left out.
  DefineMacro(
      "1", "Outer",
      {{msgDevelopData, {Id(A)}},
       {msgRunMacro, {QStringLiteral("MacroAgent-ID-2"), QStringLiteral("MacroAgent-ID-1")}},
       {99999, {Id(A)}},
       {msgCalcLowerFrequencies, {QStringLiteral("MacroTestAgent_Gone"), Id(C)}}});
  DefineMacro("2", "Inner", {{msgDevelopData, {Id(B)}}});
  MakeMacroManager();
  // The log line of a message without options and texts. The sender is fixed to Outer, which also
  // holds for the task of the inner macro.
  const auto line = [](const TAgent* AAgent, qint32 AMessage) {
    return QStringLiteral("%1:%2:-1:-1:::Outer").arg(AAgent->IntraClassName()).arg(AMessage);
  };
  const QString gone = QStringLiteral("MacroTestAgent_Gone|Missing/invalid agent identity: Task ");
  // These two notices are the same in each case, as no change moves or edits the blocks 1 and 2.
  // Only the number after the missing agent differs.
  const QStringList told{"MacroAgent-ID-1|Macro already running: Task 1",
                         "99999|Invalid message ID: Task 2"};
  // Edits the block of the living macro, not its record, so the next run has to read the blocks
  // anew.
  const auto setTask = [this](const char* AMacro, int ABlock, const TAgent* AAddressee) {
    Macro(AMacro)->JobBlocks()->GetJobBlock(ABlock)->SetTask(
        QStringLiteral("Again"), msgDevelopData, QString(), Id(AAddressee));
  };
  // The missing agent's number is the place among the tasks that are left, with the inner macro's
  // task in place of its call: A's task is 0, B's is 1 and the last block, index 3, becomes 2.
  // After blocks 0 and 3 change places it is 0, while the invalid message keeps its index 2.
  const struct {
    const char* Change;
    std::function<void()> Make;
    QStringList Log;
    QStringList Skipped;
  } cases[] = {
      {"nothing",
       [] {},
       {line(A, msgDevelopData), line(B, msgDevelopData), line(C, msgCalcLowerFrequencies)},
       told + QStringList{gone + "2"}},
      {"the first block's addressee",
       [&] { setTask("1", 0, C); },
       {line(C, msgDevelopData), line(B, msgDevelopData), line(C, msgCalcLowerFrequencies)},
       told + QStringList{gone + "2"}},
      {"the order of the blocks",
       [this] { Macro("1")->JobBlocks()->Exchange(0, 3); },
       {line(C, msgCalcLowerFrequencies), line(B, msgDevelopData), line(A, msgDevelopData)},
       told + QStringList{gone + "0"}},
      {"a block of the called macro",
       [&] { setTask("2", 0, A); },
       {line(A, msgDevelopData), line(A, msgDevelopData), line(C, msgCalcLowerFrequencies)},
       told + QStringList{gone + "2"}},
  };
  const auto& c = cases[GetParam()];
  SCOPED_TRACE(c.Change);
  Run(Macro("1"));
  // The change has not been made yet, so the first run must give the result of the unchanged case
  // whichever case is tested.
  EXPECT_EQ(Log, cases[0].Log);
  EXPECT_EQ(Notices(itSkipped), cases[0].Skipped);
  c.Make();
  // Both traces start empty again, so the skipped blocks have to be told a second time and not
  // just once per macro.
  Log.clear();
  InfoCenter().ClearInfos(nullptr, -1);
  Run(Macro("1"));
  EXPECT_EQ(Log, c.Log);
  EXPECT_EQ(Notices(itSkipped), c.Skipped);
}

// The range ends before 4 and gives the indexes 0 to 3, one for each row of the table; a further
// row needs a higher end or it is never run.
INSTANTIATE_TEST_SUITE_P(Changes, TMacroRunAgainTest, testing::Range(0, 4));

TEST_F(TMacroAgentTest, AnEmptyOptionArrivesAsMinusOneAndTextsAsTheyAre) {
  // An option that is no number, such as "no", counts as empty and arrives as -1, while "0" stays
  // 0. The blanks around x must survive.
  const struct {
    const char* ID;
    const char* Option1;
    const char* Option2;
    const char* Expected;
  } cases[] = {{"1", "", "", "A:33076:-1:-1: x :y:Opt"},
               {"2", "2", "", "A:33076:2:-1: x :y:Opt"},
               {"3", "", "0", "A:33076:-1:0: x :y:Opt"},
               {"4", "no", "3", "A:33076:-1:3: x :y:Opt"}};
  for (const auto& c : cases)
    DefineMacro(c.ID, "Opt",
                {{msgCalcLowerFrequencies,
                  {Id(A)},
                  QLatin1String(c.Option1),
                  QLatin1String(c.Option2),
                  " x ",
                  "y"}});
  MakeMacroManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    Log.clear();
    Run(Macro(c.ID));
    EXPECT_EQ(Log, QStringList{QLatin1String(c.Expected)});
  }
}

TEST_F(TMacroAgentTest, AnotherMessageClearsTheBlockButReadingTheSettingsDoesNot) {
  DefineMacro("1", "Edit", {{msgCalcLowerFrequencies, {Id(A)}, "1", "2", "21", ""}});
  MakeMacroManager();
  TMacroAgent* macro = Macro("1");
  TJobBlock* block = macro->JobBlocks()->GetJobBlock(0);
  ASSERT_NE(block, nullptr);
  // The message is among the settings loaded from the record, yet the values beside it are still
  // there: loading must not clear them as a later change does.
  EXPECT_EQ(block->Addressees(), Id(A));
  EXPECT_EQ(block->Message().Option1, 1);
  EXPECT_EQ(block->GetSlotByName(MacroSlot::Option1)->Caption(), QStringLiteral("Time Span"));
  EXPECT_EQ(block->GetSlotByName(MacroSlot::Text1)->Caption(), QStringLiteral("Source Series"));

  // The new message takes away everything that belonged to the old one, and the slots get the
  // captions of the new one.
  block->GetSlotByName(MacroSlot::Message)->SetValue(QString::number(msgSetActiveFrequency));
  EXPECT_TRUE(block->Addressees().isEmpty());
  EXPECT_EQ(block->Message().Option1, -1);
  EXPECT_TRUE(block->Message().Text1.isEmpty());
  EXPECT_EQ(block->GetSlotByName(MacroSlot::Option1)->Caption(), QStringLiteral("Value"));
  // This message has no use for Text1, so the slot falls back to its own name as caption and is
  // disabled.
  EXPECT_EQ(block->GetSlotByName(MacroSlot::Text1)->Caption(), MacroSlot::Text1);
  EXPECT_FALSE(block->GetSlotByName(MacroSlot::Text1)->Enabled());
  EXPECT_EQ(macro->SlotValueToText(block->GetSlotByName(MacroSlot::Option1)),
            QStringLiteral("<none>"));
}

// Items 1 "Exports" (X), 2 "Employment" (Y), 3 "Export prices" (T) and 4 "Imports"; link L1 has
// the target T and the origins X and Y; model 1 holds the links.
class TAutoMacroTest : public TMacroFixture {
protected:
  // The links named in AModelLinks beyond L1 must be made before this call. The model is made
  // active before the macro manager is there, because a walk accepts only an active model.
  TMacroAgent* MakeAuto(const QString& AActiveOrigin,
                        const QString& AModelLinks = QStringLiteral("1"),
                        const QStringList& AMore = {}) {
    MakeLink("1", "L1", "3", QStringLiteral("1,2"), AActiveOrigin);
    DefineModel("1", "Alpha", "1", {Setting(ModelSlot::Links, AModelLinks)});
    MakeModelManager();
    SetSlot(ModelManager, QStringLiteral("Active Agents"), QStringLiteral("1"));
    DefineMacro("1", "Auto", {},
                QStringList{Setting(MacroSlot::AutoMode, QStringLiteral("1")),
                            Setting(MacroSlot::AutoModel, QStringLiteral("1")),
                            Setting(MacroSlot::AutoTriggerItem, QStringLiteral("1")),
                            Setting(MacroSlot::AutoTriggerLink, QStringLiteral("1"))} +
                    AMore);
    MakeMacroManager();
    InfoCenter().ClearInfos(nullptr, -1);
    return Macro("1");
  }
  // One line per block, "caption [message text1 addressees]"; an empty Text1 leaves two blanks in
  // a row.
  static QStringList Tasks(const TMacroAgent* AMacro) {
    QStringList tasks;
    for (int i = 0; i < AMacro->JobBlocks()->Count(); ++i) {
      const TJobBlock* block = AMacro->JobBlocks()->GetJobBlock(i);
      tasks << QStringLiteral("%1 [%2 %3 %4]")
                   .arg(block->Caption())
                   .arg(block->MessageID())
                   .arg(block->Message().Text1, block->Addressees());
    }
    return tasks;
  }
};

TEST_F(TAutoMacroTest, TheWalkFromTheTriggerDisaggregatesTheActiveOriginElseAggregatesTheTarget) {
  TMacroAgent* macro = MakeAuto(QStringLiteral("2"));
  ASSERT_TRUE(macro && macro->Automatic());
  Outside->Send(msgBuildAutoTasks, macro);
  // Item 1 is the trigger and item 2 the active origin of L1, so item 2 is worked out from the
  // target 3 and the other origin 1. The task carries the origin's ID 2 as Text1.
  EXPECT_EQ(Tasks(macro),
            QStringList{"Employment (Disaggregate: lnk_L1) [33279 2 LinkAgent-ID-1]"});
  EXPECT_EQ(Slot(macro, MacroSlot::AutoVarItems), QStringLiteral("2"));
  EXPECT_EQ(Slot(macro, MacroSlot::AutoFixItems), QStringLiteral("1,3"));

  // Without an active origin the target is computed from the origins; the link tells the
  // automatic macro.
  SetSlot(MacroManager, MacroManagerSlot::AutoMacroAgent, QStringLiteral("1"));
  TLinkAgent* link =
      dynamic_cast<TLinkAgent*>(LinkManager->Agents()->GetAgentByID(QStringLiteral("1")));
  ASSERT_NE(link, nullptr);
  SetSlot(link, QStringLiteral("Active Origin"), QString());
  // No build message is sent here: the change of the link's slot alone has to bring the new task.
  // Aggregating names no origin, hence the empty Text1.
  EXPECT_EQ(Tasks(macro), QStringList{"Export prices (Aggregate: lnk_L1) [33278  LinkAgent-ID-1]"})
      << "a change of the active origin rebuilds the tasks";
  EXPECT_EQ(Slot(macro, MacroSlot::AutoVarItems), QStringLiteral("3"));
  EXPECT_EQ(Slot(macro, MacroSlot::AutoFixItems), QStringLiteral("1,2"));
  EXPECT_TRUE(macro->IsAutoMacroLink(link));
  EXPECT_TRUE(macro->IsAutoVarItem(Item("3")));
  EXPECT_TRUE(macro->IsAutoTriggerItem(Item("1")));
  EXPECT_TRUE(MacroManager->IsAutoMacroLink(link));
  // The manager answers for the macro named in this slot, so with the slot empty no link belongs
  // to an automatic macro.
  SetSlot(MacroManager, MacroManagerSlot::AutoMacroAgent, QString());
  EXPECT_FALSE(MacroManager->IsAutoMacroLink(link));
}

TEST_F(TAutoMacroTest, TheWalkEndsOnACircleOfLinks) {
  // L2 computes X from T and Y: with L1 a circle.
  MakeLink("2", "L2", "1", QStringLiteral("3,2"), QStringLiteral("3"));
  TMacroAgent* macro = MakeAuto(QStringLiteral("2"), QStringLiteral("1,2"));
  Outside->Send(msgBuildAutoTasks, macro);
  // A single task is left: L2 works out its active origin 3 from its target 1 and the origin 2.
  // Each item stands in just one of the two lists, computed or fixed.
  EXPECT_EQ(Tasks(macro),
            QStringList{"Export prices (Disaggregate: lnk_L2) [33279 3 LinkAgent-ID-2]"});
  EXPECT_EQ(Slot(macro, MacroSlot::AutoVarItems), QStringLiteral("3"));
  EXPECT_EQ(Slot(macro, MacroSlot::AutoFixItems), QStringLiteral("1,2"));
}

TEST_F(TAutoMacroTest, AWalkWithoutModelTriggerItemOrTriggerLinkWritesNoTaskAndSaysWhy) {
  TMacroAgent* macro = MakeAuto(QStringLiteral("2"));
  // Each case spoils one thing the walk needs and leaves the rest as it was.
  const struct {
    TAgent* Agent;
    QString Slot;
    QString Value;
    const char* Notice;
  } cases[] = {{macro, MacroSlot::AutoModel, QStringLiteral("9"), "Model invalid or not active."},
               {macro, MacroSlot::AutoTriggerItem, QString(), "No active trigger item."},
               {Model("1"), ModelSlot::Links, QString(), "No valid active trigger link."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Notice);
    Outside->Send(msgBuildAutoTasks, macro);
    // There must be a task to lose, otherwise the count of 0 below would prove nothing.
    ASSERT_EQ(macro->JobBlocks()->Count(), 1);
    InfoCenter().ClearInfos(nullptr, -1);
    const QString before = Slot(c.Agent, c.Slot);
    SetSlot(c.Agent, c.Slot, c.Value);
    Outside->Send(msgBuildAutoTasks, macro);
    EXPECT_EQ(macro->JobBlocks()->Count(), 0);
    EXPECT_EQ(Notices(itSkipped), QStringList{QStringLiteral("|") + QLatin1String(c.Notice)});
    // Put back so that the next case can build its task first.
    SetSlot(c.Agent, c.Slot, before);
  }
  // Out of automatic mode nothing is rebuilt.
  Outside->Send(msgBuildAutoTasks, macro);
  SetSlot(macro, MacroSlot::AutoMode, QStringLiteral("0"));
  SetSlot(macro, MacroSlot::AutoModel, QStringLiteral("9"));
  Outside->Send(msgBuildAutoTasks, macro);
  // The same invalid model emptied the list above; out of automatic mode the build message leaves
  // the last task standing.
  EXPECT_EQ(macro->JobBlocks()->Count(), 1);
}

} // namespace
