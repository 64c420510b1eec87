/*
 * Drives a slot block list against a fake agent and checks that blocks, their caption slots and
 * the "Block Count" slot stay in step. Registry lines give the count, the list's factory makes
 * that many blocks, each block gets a caption slot, and a change of that slot's value reaches the
 * block. Adding, deleting, clearing and moving blocks are then checked from three sides: the
 * blocks, the slots and a log of what was made and freed. The count slot has to be in the agent's
 * list before blocks are built or added.
 */
#include "FakeServices.h"
#include "FakeSlotAgents.h"
#include "TestUtils.h"

#include "core/bus/vqn_Infos.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Variables.h"

#include <QScopedValueRollback>

namespace {

// A family block that logs its making and freeing.
class TLoggingBlock : public TSlotBlock {
public:
  // A new block has no caption yet, so its making is logged by the index the factory was given,
  // while its freeing is logged by caption. Tests can thus tell which block went, even after
  // renumbering.
  TLoggingBlock(TSlotBlockList* AOwner, int AIndex, QStringList* ALog)
      : TSlotBlock(AOwner, AIndex), FLog(ALog) {
    FLog->append(Q("make ") + QString::number(AIndex));
  }
  // The base class members are still alive while this body runs, so the caption can be read.
  ~TLoggingBlock() override { FLog->append(Q("free ") + FCaption); }

private:
  // Not owned; the string list has to outlive the blocks.
  QStringList* FLog;
};

// Answers the modal dialog with a fixed result and keeps what it showed.
class TAnswering : public IDialogPresenter {
public:
  // Copies the texts while the dialog is at hand, trimmed so that only the words are compared,
  // then sets the result at once instead of waiting for a user.
  void ShowModal(TModalDialog& AControler) override {
    ++Shown;
    Caption = AControler.Caption();
    Text = AControler.Text().Text().trimmed();
    Yes = AControler.TextYes().Text().trimmed();
    No = AControler.TextNo().Text().trimmed();
    AControler.SetDialogResult(Result);
  }
  int Result{drFirst};
  int Shown{0};
  QString Caption, Text, Yes, No;
};

class TSlotBlockTest : public TPemlaTest {
protected:
  // Records the name of each slot whose change triggers the logic callback. Tests use it to show
  // that the block count changes without triggering it.
  void SetUp() override {
    TPemlaTest::SetUp();
    Slots()->SetOnSlotValueChangedLogic([this](TSlot* ASlot) { FLogic << ASlot->Name(); });
  }

  TSlotList* Slots() const { return FAgent.AgentSlots(); }

  // The agent's part of its build: the list, "Block Count", the blocks, their slots, the registry.
  void BuildAgentBlocks() {
    // Assigning a new list frees the former one with its blocks, and their "free" lines go to the
    // log. Tests that build more than once therefore clear the log after building.
    FBlocks = std::make_unique<TSlotBlockList>(&FAgent, [this](TSlotBlockList* AOwner, int AIndex) {
      return std::make_unique<TLoggingBlock>(AOwner, AIndex, &FLog);
    });
    // Comes first because BuildBlocks writes the count into this slot. ReadFromRegistry comes last
    // because the caption slots it fills exist only after CreateBlockSlots.
    AddBlockCountSlot(Slots());
    FBlocks->BuildBlocks();
    FBlocks->CreateBlockSlots();
    Slots()->ReadFromRegistry();
  }

  // Replaces all stored lines. In each line sn holds the slot name, si the instance, which is the
  // block index for block slots, and sv the value.
  void SetRegistry(const QStringList& ALines) {
    FAgent.Registry.Clear();
    for (const QString& line : ALines)
      FAgent.Registry.Add(line);
  }

  // Reads the blocks themselves and not their slots, so a test sees whether a slot value has
  // arrived.
  QStringList Captions() const {
    QStringList captions;
    for (int i = 0; i < FBlocks->Count(); ++i)
      captions << FBlocks->GetBlock(i)->Caption();
    return captions;
  }
  QStringList SlotNames() const {
    QStringList names;
    for (qsizetype i = 0; i < Slots()->Count(); ++i)
      names << Slots()->Strings(i);
    return names;
  }
  // Reads the slot, not the list, so the two counts can be checked against each other. The slot
  // must exist.
  int BlockCount() const { return Slots()->GetSlotByName(BlockCountSlotName())->VInteger(); }
  // Gives the blocks their captions through their slots, as the user would.
  void NameBlocks(const QStringList& ACaptions) {
    for (int i = 0; i < ACaptions.size(); ++i)
      Slots()->GetSlotByInstanceName(Q("Block Caption"), i)->SetValue(ACaptions[i]);
  }

  // The log outlives the blocks that write to it.
  QStringList FLog;
  QStringList FLogic;
  TFakeSlotAgent FAgent{Q("Agent_A"), QString(), Q("A")};
  // Declared after the agent and the log, so it is destroyed before them; the list points to the
  // agent and its blocks write to the log.
  std::unique_ptr<TSlotBlockList> FBlocks;
};

// ---- building ----

TEST_F(TSlotBlockTest, BuildReadsTheCountAndTheCaptionsFromTheRegistry) {
  // The header stands before the block slots in the list, so it becomes their section.
  Slots()->AddSlotHeader(Q("Header Blocks"), Q("Blocks"));
  SetRegistry({Q("<sn>Block Count</sn><si>0</si><sv>2</sv>"),
               Q("<sn>Block Caption</sn><si>0</si><sv>GDP</sv>"),
               Q("<sn>Block Caption</sn><si>1</si><sv>Prices</sv>")});
  BuildAgentBlocks();

  ASSERT_EQ(FBlocks->Count(), 2);
  EXPECT_EQ(FLog, (QStringList{Q("make 0"), Q("make 1")}));
  EXPECT_EQ(SlotNames(), (QStringList{Q("Header Blocks"), Q("Block Count"), Q("0-Block Caption"),
                                      Q("1-Block Caption")}));
  TSlot* count = Slots()->GetSlotByName(BlockCountSlotName());
  EXPECT_EQ(count->Value(), Q("2"));
  // The initial value moves along with the value when the list sets the count.
  EXPECT_EQ(count->InitValue(), Q("2"));
  EXPECT_EQ(count->Caption(), Q("Block Count")); // no caption of its own
  EXPECT_FALSE(count->Editable());
  EXPECT_FALSE(count->IsBlockSlot());
  EXPECT_FALSE(FLogic.contains(Q("Block Count")));
  EXPECT_EQ(Captions(), (QStringList{Q("GDP"), Q("Prices")}));

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TSlot* slot = Slots()->GetSlotByInstanceName(Q("Block Caption"), i);
    // The slot's caption is its label and comes from the block's number; the block's caption, such
    // as "GDP", is the slot's value.
    EXPECT_EQ(slot->Caption(), Q("Block ") + QString::number(i));
    EXPECT_EQ(slot->Block(), FBlocks->GetBlock(i));
    EXPECT_EQ(slot->GroupIndex(), FBlocks->GroupStartIndex() + i);
    EXPECT_TRUE(slot->Editable());
    EXPECT_EQ(slot->Section(), Q("Header Blocks"));
  }
}

// A stored count that is absent, empty, not an integer or negative ends as 0, both in the list and
// in the slot. If the line is there twice, the first one counts: 3 and not 1.
TEST_F(TSlotBlockTest, StoredCountsThatAreNoCountBuildNoBlock) {
  struct TCase {
    const char* Name;
    QStringList Registry;
    int Blocks;
  };
  const TCase cases[] = {
      {"no line", {Q("<sn>Other</sn><si>0</si><sv>4</sv>")}, 0},
      {"not an integer", {Q("<sn>Block Count</sn><si>0</si><sv>two</sv>")}, 0},
      {"empty", {Q("<sn>Block Count</sn><si>0</si><sv></sv>")}, 0},
      {"negative", {Q("<sn>Block Count</sn><si>0</si><sv>-2</sv>")}, 0},
      {"first line",
       {Q("<sn>Block Count</sn><si>0</si><sv>3</sv>"),
        Q("<sn>Block Count</sn><si>0</si><sv>1</sv>")},
       3},
  };
  FBlocks = std::make_unique<TSlotBlockList>(&FAgent, [](TSlotBlockList* AOwner, int AIndex) {
    return std::make_unique<TSlotBlock>(AOwner, AIndex);
  });
  AddBlockCountSlot(Slots());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetRegistry(c.Registry);
    // Reads the stored count from the registry by itself, as nothing else here does. The same list
    // is rebuilt for each case, so the blocks of one case must not add to those of the next.
    FBlocks->BuildBlocks();
    EXPECT_EQ(FBlocks->Count(), c.Blocks);
    EXPECT_EQ(BlockCount(), c.Blocks);
    EXPECT_EQ(Slots()->GetSlotByName(BlockCountSlotName())->InitValue(), QString::number(c.Blocks));
  }
}

TEST_F(TSlotBlockTest, ARebuildReplacesTheBlocksAndTheGroupsStartAfterTheAgentsOwn) {
  TSlot* grouped = Slots()->AddSlotText(Q("Own"), Q("Own"), QString(), true);
  // The agent's own slot takes group 0, so the groups of the blocks start at 1.
  grouped->SetGroupIndex(0);
  SetRegistry({Q("<sn>Block Count</sn><si>0</si><sv>1</sv>")});
  BuildAgentBlocks();
  EXPECT_EQ(FBlocks->GroupStartIndex(), 1);
  EXPECT_EQ(Slots()->GetSlotByName(Q("Block Caption"))->GroupIndex(), 1);

  NameBlocks({Q("old")});
  SetRegistry({Q("<sn>Block Count</sn><si>0</si><sv>2</sv>")});
  FLog.clear();
  // The slots go before the blocks, because freeing a block does not take its slots out of the
  // list. The log below shows that the old block is freed before the new ones are made.
  RemoveBlockSlots(Slots());
  FBlocks->Build();
  FBlocks->CreateBlockSlots();
  EXPECT_EQ(FLog, (QStringList{Q("free old"), Q("make 0"), Q("make 1")}));
  EXPECT_EQ(SlotNames(),
            (QStringList{Q("Own"), Q("Block Count"), Q("0-Block Caption"), Q("1-Block Caption")}));
  EXPECT_EQ(BlockCount(), 2);
}

// ---- adding, deleting, renumbering ----

TEST_F(TSlotBlockTest, InsertingInFrontRenumbersTheSlotsAndKeepsTheCaptions) {
  SetRegistry({Q("<sn>Block Count</sn><si>0</si><sv>2</sv>")});
  BuildAgentBlocks();
  NameBlocks({Q("first"), Q("second")});
  // Kept to show that inserting moves the existing block object and does not make it anew; the log
  // has just one "make".
  TSlotBlock* oldFirst = FBlocks->GetBlock(0);
  FLog.clear();
  FLogic.clear();

  TSlotBlock* added = AddSlotBlockAndSlots(FBlocks.get(), 0);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(FLog, QStringList{Q("make 0")});
  EXPECT_EQ(FBlocks->GetBlock(0), added);
  EXPECT_EQ(oldFirst->Index(), 1);
  EXPECT_EQ(Captions(), (QStringList{QString(), Q("first"), Q("second")}));
  EXPECT_EQ(BlockCount(), 3);
  EXPECT_FALSE(FLogic.contains(Q("Block Count")));

  // The slot of the former block 0 is now found as instance 1, with name, label and block link
  // renumbered, and its caption serves as both initial and current value.
  TSlot* moved = Slots()->GetSlotByInstanceName(Q("Block Caption"), 1);
  EXPECT_EQ(moved->Name(), Q("1-Block Caption"));
  EXPECT_EQ(moved->Block(), oldFirst);
  EXPECT_EQ(moved->Caption(), Q("Block 1"));
  EXPECT_EQ(moved->InitValue(), Q("first"));
  EXPECT_EQ(moved->Value(), Q("first"));
  // The count slot and three caption slots.
  EXPECT_EQ(Slots()->Count(), 4);
}

// The list holds 1, 2 and 3 blocks when -1, 7 and 3 are passed. -1 and 7 are out of range and 3 is
// just past the end, so each call appends, and the factory is given the real position and not the
// index asked for.
TEST_F(TSlotBlockTest, AnInvalidIndexAppendsAndTheFactoryLearnsWhere) {
  SetRegistry({Q("<sn>Block Count</sn><si>0</si><sv>1</sv>")});
  BuildAgentBlocks();
  FLog.clear();
  for (int index : {-1, 7, 3})
    FBlocks->AddBlock(index);
  EXPECT_EQ(FLog, (QStringList{Q("make 1"), Q("make 2"), Q("make 3")}));
  EXPECT_EQ(BlockCount(), 4);
}

TEST_F(TSlotBlockTest, DeletingOneBlockRenumbersTheRest) {
  SetRegistry({Q("<sn>Block Count</sn><si>0</si><sv>3</sv>")});
  BuildAgentBlocks();
  NameBlocks({Q("a"), Q("b"), Q("c")});
  FLog.clear();

  // Only "b" is freed. "c" moves from index 2 to 1, and its slot takes the number and label of
  // that place.
  EXPECT_TRUE(DeleteSlotBlockAndSlots(FBlocks.get(), 1, true));
  EXPECT_EQ(FLog, QStringList{Q("free b")});
  EXPECT_EQ(Captions(), (QStringList{Q("a"), Q("c")}));
  EXPECT_EQ(BlockCount(), 2);
  TSlot* last = Slots()->GetSlotByInstanceName(Q("Block Caption"), 1);
  EXPECT_EQ(last->Value(), Q("c"));
  EXPECT_EQ(last->Caption(), Q("Block 1"));
  EXPECT_EQ(Slots()->Count(), 3);
}

// Index -1 stands for all blocks. The "agent" case holds the answer that would keep the blocks, so
// their deletion shows that no question was asked.
TEST_F(TSlotBlockTest, DeletingAllAsksOnlyWhenTheUserAsked) {
  struct TCase {
    const char* Name;
    bool ConfirmAll;
    int Answer;
    bool Deleted;
    int Questions;
  };
  const TCase cases[] = {
      {"window, confirmed", true, drFirst, true, 1},
      {"window, kept", true, drSecond, false, 1},
      {"window, cancelled", true, drThird, false, 1},
      {"agent", false, drSecond, true, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Empties the agent's list, so that the next build does not add a second count slot and more
    // caption slots.
    Slots()->Clear();
    SetRegistry({Q("<sn>Block Count</sn><si>0</si><sv>2</sv>")});
    BuildAgentBlocks();
    FBlocks->SetBlockName(Q("Term"));
    TAnswering presenter;
    presenter.Result = c.Answer;
    Services().DialogPresenter = &presenter;

    EXPECT_EQ(DeleteSlotBlockAndSlots(FBlocks.get(), -1, c.ConfirmAll), c.Deleted);
    // The presenter lives on this loop's stack, so the pointer is taken back before it goes. The
    // check in between is an EXPECT, so a failure there still reaches this line.
    Services().DialogPresenter = nullptr;
    EXPECT_EQ(presenter.Shown, c.Questions);
    if (c.Questions > 0) {
      EXPECT_EQ(presenter.Caption, Q("Confirmation"));
      EXPECT_EQ(presenter.Text, Q("Really delete all Terms?"));
      EXPECT_EQ(presenter.Yes, Q("Yes, delete them all."));
      EXPECT_EQ(presenter.No, Q("No, keep them."));
    }
    const int left = c.Deleted ? 0 : 2;
    EXPECT_EQ(FBlocks->Count(), left);
    EXPECT_EQ(BlockCount(), left);
    EXPECT_EQ(Slots()->Count(), 1 + left);
  }
}

// ---- the list ----

TEST_F(TSlotBlockTest, ClearFreesLastFirstAndZeroesTheCountUnlessClosing) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing);
    Slots()->Clear();
    SetRegistry({Q("<sn>Block Count</sn><si>0</si><sv>2</sv>")});
    BuildAgentBlocks();
    NameBlocks({Q("a"), Q("b")});
    FLog.clear();
    // The flag returns to its former value at the end of each pass. While it is true, Clear still
    // frees the blocks but leaves the count slot at 2.
    const QScopedValueRollback<bool> flag(ApplicationClosing, closing);
    FBlocks->Clear();
    EXPECT_EQ(FLog, (QStringList{Q("free b"), Q("free a")}));
    EXPECT_EQ(FBlocks->Count(), 0);
    EXPECT_EQ(BlockCount(), closing ? 2 : 0);
  }
}

TEST_F(TSlotBlockTest, SlotsOfAFreedBlockStayBlockSlotsWithoutReachingIt) {
  SetRegistry({Q("<sn>Block Count</sn><si>0</si><sv>1</sv>")});
  BuildAgentBlocks();
  // Serves only for comparing addresses after the block is gone.
  const ISlotBlock* freed = FBlocks->GetBlock(0);
  FBlocks->Clear();
  TSlot* stale = Slots()->GetSlotByName(Q("Block Caption"));
  ASSERT_NE(stale, nullptr);
  EXPECT_TRUE(stale->IsBlockSlot());
  EXPECT_NE(stale->Block(), freed);
  // A late edit has to stay in the slot, as its block no longer exists. The slot still counts as a
  // block slot, so RemoveBlockSlots takes it out afterwards.
  stale->SetValue(Q("late edit"));
  RemoveBlockSlots(Slots());
  EXPECT_EQ(SlotNames(), QStringList{Q("Block Count")});
}

TEST_F(TSlotBlockTest, OnlyTheAgentsOwnSlotsFeedTheBlock) {
  SetRegistry({Q("<sn>Block Count</sn><si>0</si><sv>1</sv>")});
  BuildAgentBlocks();
  TSlotList working; // a window's copy: no agent behind it
  // The copy has the same slots but no agent, so an edit in it does not reach the block until the
  // value is set in the agent's own list.
  working.Clone(Slots());
  working.GetSlotByName(Q("Block Caption"))->SetValue(Q("edited in window"));
  EXPECT_EQ(FBlocks->GetBlock(0)->Caption(), QString());
  Slots()->GetSlotByName(Q("Block Caption"))->SetValue(Q("taken over"));
  EXPECT_EQ(FBlocks->GetBlock(0)->Caption(), Q("taken over"));
}

TEST_F(TSlotBlockTest, MoveBlocksHandsThemOverInReverseOrder) {
  SetRegistry({Q("<sn>Block Count</sn><si>0</si><sv>3</sv>")});
  BuildAgentBlocks();
  NameBlocks({Q("A"), Q("B"), Q("C")});
  // Has neither agent nor factory: it can take over finished blocks but not make any.
  TSlotBlockList destination(nullptr, {});
  FBlocks->MoveBlocks(&destination);
  // Tries a null destination, with the source already empty.
  FBlocks->MoveBlocks(nullptr);
  EXPECT_EQ(FBlocks->Count(), 0);
  ASSERT_EQ(destination.Count(), 3);
  QStringList captions;
  for (int i = 0; i < 3; ++i) {
    captions << destination.GetBlock(i)->Caption();
    // A moved block has to point to its new list and carry its index there, not the one it had in
    // the source.
    EXPECT_EQ(destination.GetBlock(i)->Blocks(), &destination);
    EXPECT_EQ(destination.GetBlock(i)->Index(), i);
  }
  EXPECT_EQ(captions, (QStringList{Q("C"), Q("B"), Q("A")}));
  EXPECT_EQ(BlockCount(), 3); // the source count is the caller's to settle
  FLog.clear();
  destination.Clear(); // no agent: nothing to count
  // The order is now C, B, A, and clearing starts from the end, so A is freed first.
  EXPECT_EQ(FLog, (QStringList{Q("free A"), Q("free B"), Q("free C")}));
}

TEST(SlotBlockList, BlockNameGivesThePlural) {
  struct TCase {
    const char* Name;
    const char* Plural;
  };
  const TCase cases[] = {
      {"Library", "Libraries"}, {"Term", "Terms"}, {"Series", "Keep"}, {"", "Keep"},
      {"Entry", "Entries"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSlotBlockList list(nullptr, {});
    EXPECT_EQ(list.BlockName(), Q("Block"));
    EXPECT_EQ(list.BlocksName(), Q("Blocks"));
    // Sets a known plural first, to show whether SetBlockName replaces it. "Library" turns its y
    // into "ies" and "Term" gets an s, while "Series", which already ends in s, and the empty name
    // leave "Keep" in place.
    list.SetBlocksName(Q("Keep"));
    list.SetBlockName(Q(c.Name));
    EXPECT_EQ(list.BlockName(), Q(c.Name));
    EXPECT_EQ(list.BlocksName(), Q(c.Plural));
  }
}

// Without an agent or a factory each call has to return an empty result or do nothing: no block is
// made, counts are 0 and removing from the empty list has no effect.
TEST(SlotBlockList, WithoutFactoryOrAgentNothingHappens) {
  TSlotBlockList list(nullptr, {});
  EXPECT_EQ(list.AddBlock(-1), nullptr);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GroupStartIndex(), 0);
  EXPECT_FALSE(list.Editable());
  EXPECT_EQ(list.ReadBlockCount(), 0);
  list.BuildBlocks();
  list.CreateBlockSlots();
  list.RemoveBlock(0);
  EXPECT_EQ(list.GetBlock(-1), nullptr);
  EXPECT_FALSE(list.IsValidBlock(nullptr));
  // Names this list as its owner and carries index 0 but was never added, so validity depends on
  // being in the list and not on what the block says of itself.
  TSlotBlock foreign(&list, 0);
  EXPECT_FALSE(list.IsValidBlock(&foreign));
}

TEST_F(TSlotBlockTest, BlockNamesCaptionsAndTheBaseSlotByName) {
  FBlocks = std::make_unique<TSlotBlockList>(&FAgent, [](TSlotBlockList* AOwner, int AIndex) {
    return std::make_unique<TSlotBlock>(AOwner, AIndex);
  });
  AddBlockCountSlot(Slots());
  FBlocks->SetBlockName(Q("Term"));
  FBlocks->AddBlock(-1);
  TSlotBlock* second = FBlocks->AddBlock(-1);
  // The name follows the list's block name, while MakeCaption of the base class keeps the word
  // "Block". The label of the caption slot below uses the name, "Term 1".
  EXPECT_EQ(second->Name(), Q("Term 1"));
  EXPECT_EQ(second->MakeCaption(), Q("Block 1"));
  EXPECT_EQ(second->Agent(), &FAgent);
  EXPECT_EQ(second->Slots(), Slots());
  FBlocks->CreateBlockSlots();
  EXPECT_EQ(Slots()->GetSlotByInstanceName(Q("Block Caption"), 1)->Caption(), Q("Term 1"));
  // The base class finds no slot by name, even though the caption slot exists.
  EXPECT_EQ(second->SlotsByName(Q("Block Caption")), nullptr);
}

TEST_F(TSlotBlockTest, AMissingBlockCountSlotIsADefectNotACrash) {
  FBlocks = std::make_unique<TSlotBlockList>(&FAgent, [](TSlotBlockList* AOwner, int AIndex) {
    return std::make_unique<TSlotBlock>(AOwner, AIndex);
  });
  // Defects may have been counted before, so only the increase is checked. The block is added
  // although its count has no slot to go to.
  const int defects = InfoCenter().DefectCount();
  EXPECT_NE(FBlocks->AddBlock(-1), nullptr);
  EXPECT_EQ(FBlocks->Count(), 1);
  EXPECT_GT(InfoCenter().DefectCount(), defects);
  // Clears the defect provoked here, so that it is not left behind.
  InfoCenter().ClearInfos(nullptr, -1);
}

} // namespace
