/*
 * Checks slot lists, slot value texts and the stored lines of slot values against exact expected
 * results. The list tests cover naming, look-up, order, groups and change handlers on the
 * fixture's own list. Long random runs are compared with a second way of getting the answer: a
 * full naming pass over the list, or a regular expression for the lines. The registry tests send
 * values from slots to lines to one text, then back through lines into a second list built with
 * the same slots.
 */
#include "FakeServices.h"
#include "FakeSlotAgents.h"
#include "TestUtils.h"

#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"

#include <QRegularExpression>

#include <random>

namespace {

// GoogleTest builds a new fixture object for every test, so FList starts empty each time and no
// slot or handler carries over from one test to the next.
class TSlotListTest : public TPemlaTest {
protected:
  // Reads the names through Strings by index rather than through the slots, so a comparison checks
  // the order and the list's own answer for each place together.
  QStringList Names() const {
    QStringList names;
    for (qsizetype i = 0; i < FList.Count(); ++i)
      names << FList.Strings(i);
    return names;
  }
  TSlotList FList;
};

// ---- names and look-ups ----

TEST_F(TSlotListTest, RepeatedNameBasesAreNamedByInstance) {
  TSlot* first = FList.AddSlotText(Q("Block Caption"), Q("Caption"), Q("a"), true);
  EXPECT_EQ(first->Name(), Q("Block Caption"));
  TSlot* second = FList.AddSlotText(Q("Block Caption"), Q("Caption"), Q("b"), true);
  // The second slot of a base renames the first one too. A lone slot bears the bare base; from two
  // on, the name is the instance, a dash and the base.
  EXPECT_EQ(first->Name(), Q("0-Block Caption"));
  EXPECT_EQ(second->Name(), Q("1-Block Caption"));
  EXPECT_EQ(second->Instance(), 1);
  EXPECT_EQ(Names(), (QStringList{Q("0-Block Caption"), Q("1-Block Caption")}));
  // This look-up takes base and instance apart, while GetSlotByName wants the whole name. No slot
  // is called plain Block Caption any more, so the latter finds nothing.
  EXPECT_EQ(FList.GetSlotByInstanceName(Q("Block Caption"), 1), second);
  EXPECT_EQ(FList.GetSlotByName(Q("Block Caption")), nullptr);

  // With one slot of the base left, the number has no use: the survivor gets back the bare name,
  // and its instance and index both drop from 1 to 0.
  FList.RemoveSlot(0);
  EXPECT_EQ(second->Name(), Q("Block Caption"));
  EXPECT_EQ(second->Instance(), 0);
  EXPECT_EQ(second->Index(), 0);
  EXPECT_EQ(Names(), QStringList{Q("Block Caption")});

  FList.Clear();
  // Twelve slots have 11 as their highest instance, which takes two digits, so the lower instances
  // are padded with a zero to the same width.
  for (int i = 0; i < 12; ++i)
    FList.AddSlotText(Q("Row"), Q("Row"), QString(), true);
  EXPECT_EQ(FList.GetSlot(0)->Name(), Q("00-Row"));
  EXPECT_EQ(FList.GetSlot(11)->Name(), Q("11-Row"));
  EXPECT_EQ(FList.GetSlot(11)->Index(), 11);
  // Eleven slots remain and the highest instance is 10, so two digits are still needed. The next
  // removal is the one that narrows the names.
  FList.RemoveSlot(5);
  EXPECT_EQ(FList.GetSlot(10)->Name(), Q("10-Row"));
  FList.RemoveSlot(0);
  EXPECT_EQ(FList.GetSlot(0)->Name(), Q("0-Row")); // ten slots need one digit
  EXPECT_EQ(FList.GetSlot(9)->Name(), Q("9-Row"));
}

// The slots of the base just added are named as a pass over the whole list names them, and every
// slot knows its place, whatever adds, inserts, removes, moves and renames came before, on lists
// filled by turns.
void ExpectNamedAsAFullPass(const TSlotList& AList, const QString& ABase) {
  // Places of the slots with this base, in list order. The position of a slot within this
  // collection is the instance it should have.
  QList<qsizetype> same;
  for (qsizetype i = 0; i < AList.Count(); ++i) {
    const TSlot* slot = AList.GetSlot(int(i));
    // A failed ASSERT returns from this helper only, which must be void for that. The calling test
    // goes on to its next step.
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Index(), i);
    if (slot->NameBase() == ABase) same << i;
  }
  // The width comes from the highest instance, not from the count: 10 slots end at 9 and need one
  // digit, 11 slots end at 10 and need two.
  const int digits = int(QString::number(same.size() - 1).size());
  for (qsizetype k = 0; k < same.size(); ++k) {
    const TSlot* slot = AList.GetSlot(int(same[k]));
    // With twelve slots of Row, k = 3 gives 03-Row; with a single one the name is just Row.
    const QString name = same.size() == 1
                             ? ABase
                             : QString::number(k).rightJustified(digits, QLatin1Char('0')) +
                                   QLatin1Char('-') + ABase;
    EXPECT_EQ(slot->Name(), name);
    EXPECT_EQ(slot->Instance(), same.size() == 1 ? 0 : int(k));
    // The list's own string at that place must agree with the slot's name, so a rename that
    // reaches only one of the two is caught.
    EXPECT_EQ(AList.Strings(same[k]), name);
  }
}

// Each step changes one of two lists at random, then adds a slot of the chosen base and checks
// that base. Other bases are not checked in that step, as their names may wait until a slot of
// theirs is added.
TEST_F(TSlotListTest, NamesAfterManyChangesMatchAFullPass) {
  // Enough bases, and short enough lists, that a base is often held by one slot or none.
  const QStringList bases{Q("Row"),  Q("Col"),  Q("Header Passport"), Q("Items"), Q("Name"),
                          Q("Info"), Q("Code"), Q("SYSTEM Modified"), Q("Level"), Q("Label")};
  // Two lists take turns, so whatever one list may remember about its last addition must not be
  // applied to the other.
  TSlotList lists[2];
  // A fixed seed makes the run repeatable. The engine's numbers are the same everywhere, but the
  // distribution's mapping may differ between standard libraries, so a step number from a failure
  // holds for one library.
  std::mt19937 random(76);
  // Gives an index from 0 to ACount - 1. ACount must be at least 1, since the distribution is
  // undefined for an upper bound below the lower one; hence the checks for an empty list around
  // its calls.
  const auto pick = [&random](qsizetype ACount) {
    return qsizetype(std::uniform_int_distribution<qsizetype>(0, ACount - 1)(random));
  };
  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE(step);
    TSlotList& list = lists[pick(2)];
    const QString base = bases[pick(bases.size())];
    const qsizetype count = list.Count();
    switch (pick(8)) {
    case 0: // put in between
      // An empty list has no place to pick, so 0 stands in and the slot becomes the first one.
      list.AddSlotText(base, base, QString(), true, count > 0 ? int(pick(count)) : 0);
      break;
    case 1: // taken out with its name updated, or deleted outright
      if (count > 0) {
        if (pick(2) == 0)
          list.RemoveSlot(int(pick(count)));
        else
          list.Delete(pick(count));
      }
      break;
    case 2: // another base
      // Changing the base can leave a gap in the numbering of the old base and a clash in the new
      // one.
      if (count > 0) list.GetSlot(int(pick(count)))->SetNameBase(base);
      break;
    case 3: // moved, an only slot of its base so its name stays its base
      if (count > 0)
        if (TSlot* slot = list.GetSlot(int(pick(count))); slot->Name() == slot->NameBase())
          list.MoveSlot(slot, int(pick(count)));
      break;
    case 4:
      // Clearing only above twelve slots keeps the lists short without emptying them too often.
      if (count > 12) list.Clear();
      break;
    // pick(8) gives 0 to 7, so 5, 6 and 7 land here: three steps in eight append.
    default: // appended, the common case
      list.AddSlotText(base, base, QString(), true);
      break;
    }
    // Names are brought up to date as a slot of the base is added.
    list.AddSlotBoolean(base, base, false, true);
    ExpectNamedAsAFullPass(list, base);
  }
}

// Long runs of one base gain a digit at 11 and 101 slots; slots renamed or renumbered from
// outside, or moved, are numbered again as the next slot of their base comes.
TEST_F(TSlotListTest, LongRunsAndOutsideRenamesMatchAFullPass) {
  // The check after each addition catches the moment at which the earlier names must be widened,
  // from 9-Value to 09-Value and later to 009-Value.
  for (int i = 0; i < 120; ++i) {
    SCOPED_TRACE(i);
    FList.AddSlotText(Q("Value"), Q("Value"), QString(), true);
    ExpectNamedAsAFullPass(FList, Q("Value"));
  }
  // The highest instance is 119, so three digits are used and instance 7 gets two zeros.
  EXPECT_EQ(FList.GetSlot(7)->Name(), Q("007-Value"));

  const QStringList bases{Q("Value"), Q("Row"), Q("Col")};
  std::mt19937 random(11);
  const auto pick = [&random](qsizetype ACount) {
    return qsizetype(std::uniform_int_distribution<qsizetype>(0, ACount - 1)(random));
  };
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    const QString base = bases[pick(bases.size())];
    const qsizetype count = FList.Count();
    // Picked anew in each step, because an earlier Clear may have taken away a slot remembered
    // from before.
    TSlot* some = count > 0 ? FList.GetSlot(int(pick(count))) : nullptr;
    switch (pick(6)) {
    case 0:
      if (some) some->SetName(Q("Renamed"));
      break;
    case 1:
      // The number may be one that another slot of the base already has, or one beyond the end of
      // the run.
      if (some) some->SetInstance(int(pick(30)));
      break;
    case 2:
      if (some) FList.MoveSlot(some, int(pick(count)));
      break;
    case 3:
      // The list starts this loop with 120 slots of one base. The high limit lets it stay long
      // enough for names of three digits.
      if (count > 150) FList.Clear();
      break;
    default: // a run of one base
      // The count is drawn once, in the loop's first part, and lies between 0 and 13. A run can
      // thus cross a digit limit before the next check.
      for (qsizetype n = pick(14); n > 0; --n)
        FList.AddSlotText(base, base, QString(), true);
      break;
    }
    FList.AddSlotText(base, base, QString(), true);
    ExpectNamedAsAFullPass(FList, base);
  }
}

// The three slots stand at 0, 1 and 2 in the order added, which the index checks below rely on.
TEST_F(TSlotListTest, LookupsByNameInstanceAndID) {
  FList.AddSlotText(Q("Start Year"), Q("Start"), Q("1991"), true);
  TSlot* records =
      FList.AddSlotCheckList(Q("Download Records12"), Q("Download"), nullptr, QString(), true);
  FList.AddSlotText(Q("End Year"), Q("End"), Q("2020"), true);

  EXPECT_EQ(FList.GetSlotByName(Q("start year")), nullptr); // exact
  EXPECT_EQ(FList.IndexOfName(Q("start year")), 0);         // letter case ignored
  // A part of a name is no match here; the whole name has to agree, apart from letter case.
  EXPECT_EQ(FList.IndexOfName(Q("Start")), -1);
  EXPECT_TRUE(FList.IsValidSlot(Q("END YEAR")));
  // Searches for a part of a name and returns the first slot that has it: Start Year at 0, though
  // End Year at 2 holds it too. Unlike IndexOfName, it minds letter case.
  EXPECT_EQ(FList.IndexOfFragName(Q("Year")), 0);
  EXPECT_EQ(FList.IndexOfFragName(Q("year")), -1);
  // Name and ID put together make up the slot's full name, Download Records followed by 12. The ID
  // may be given as text or as a number.
  EXPECT_EQ(FList.ByIDName(Q("Download Records"), Q("12")), records);
  EXPECT_EQ(FList.ByIDIntName(Q("Download Records"), 12), records);
  EXPECT_EQ(FList.ByInstanceName(Q("Start Year"), 0)->Value(), Q("1991"));
  // A base no slot has falls back to the full name.
  EXPECT_EQ(FList.GetSlotByInstanceName(Q("End Year"), 3)->Value(), Q("2020"));
  EXPECT_EQ(FList.GetSlotByInstanceName(Q("Nothing"), 0), nullptr);
  EXPECT_TRUE(FList.IsSlot(1, Q("Download Records12"), true));
  // An index past the end answers false instead of reaching outside the list.
  EXPECT_FALSE(FList.IsSlot(7, Q("Start Year"), false));
  // Places outside the list give null on both sides: -1 before the first slot and 3 just after the
  // last one.
  EXPECT_EQ(FList.GetSlot(-1), nullptr);
  EXPECT_EQ(FList.Slots(3), nullptr);
  EXPECT_EQ(FList.HighSlot()->Name(), Q("End Year"));
  EXPECT_TRUE(FList.IsInvalidSlot(3));
  EXPECT_EQ(TSlotList().HighSlot(), nullptr);
}

// Date-time slots of agents made one after another hold the storage text of their values; the
// text kept from the last value never stands for another.
TEST_F(TSlotListTest, DateTimeSlotsHoldTheStorageTextOfTheirOwnValue) {
  // The whole part of a date-time counts days and the fraction is the share of the day gone by: .5
  // is noon, .75 is 18:00 and .25 is 06:00.
  const TDateTime noon = 45000.5;
  const TDateTime evening = 45000.75;
  const TDateTime morning = 45001.25;
  // Values that come back after one or two others, as clock readings and record stamps do.
  const TDateTime values[] = {noon,    noon, evening, noon,    0.0,  -0.0,    45001.0,
                              evening, noon, evening, morning, noon, morning, evening};
  for (const TDateTime value : values) {
    SCOPED_TRACE(value);
    const TSlot* slot = FList.AddSlotDateTime(QStringLiteral("Stamp"), QString(), value, false);
    EXPECT_EQ(slot->Value(), ALTFormatText().DateTimeToText(value));
    // Asks at once for the value the slot has just been given, so a text kept from that call must
    // be the right one as well.
    EXPECT_EQ(TSlotList::StorageDateTimeText(value), ALTFormatText().DateTimeToText(value));
  }
  // Without this, the loop would also pass if the formatter gave one and the same text for
  // different times.
  EXPECT_NE(TSlotList::StorageDateTimeText(noon), TSlotList::StorageDateTimeText(evening));
}

// Clock readings a few milliseconds apart, as agents made one after another take them: those of
// one second show one text, and another second, another day or the bare date shows its own.
TEST_F(TSlotListTest, ClockReadingsShowTheTextOfTheirOwnSecond) {
  // A day has 86,400,000 milliseconds, and a date-time is counted in days.
  const TDateTime millisecond = 1.0 / 86400000.0;
  const TDateTime noon = 45000.5;
  // Each value sits close to one that must look different: 1000 ms is the next second, noon + 1
  // the same clock time a day later, noon less 1 ms the second before. 45000.0 is the bare date,
  // next to a reading 1 ms into that day. 999.6 ms tests the edge, as rounding it to whole
  // milliseconds would carry it into the next second.
  const TDateTime values[] = {
      noon + 1 * millisecond,    noon + 2 * millisecond, noon + 999 * millisecond,
      noon + 1000 * millisecond, noon + 3 * millisecond, noon + 1 + 3 * millisecond,
      noon + 4 * millisecond,    45000.0 + millisecond,  45000.0,
      45001.0 + millisecond,     noon - millisecond,     noon + 999.6 * millisecond,
      noon + 5 * millisecond};
  for (const TDateTime value : values) {
    SCOPED_TRACE(value);
    EXPECT_EQ(TSlotList::StorageDateTimeText(value), ALTFormatText().DateTimeToText(value));
    EXPECT_EQ(FList.AddSlotDateTime(Q("Created"), QString(), value, false)->Value(),
              ALTFormatText().DateTimeToText(value));
  }
}

TEST_F(TSlotListTest, AddingMovingAndRemovingPositions) {
  FList.AddSlotText(Q("a"), Q("a"), QString(), true);
  FList.AddSlotText(Q("b"), Q("b"), QString(), true);
  FList.AddSlotText(Q("c"), Q("c"), QString(), true);
  TSlot* d = FList.AddSlotText(Q("d"), Q("d"), QString(), true, 5); // beyond the end: appended
  EXPECT_EQ(FList.GetSlot(3), d);
  // Inserting at 1 pushes b, c and d up by one, so d, added at 3, must report index 4 afterwards.
  TSlot* e = FList.AddSlotText(Q("e"), Q("e"), QString(), true, 1);
  EXPECT_EQ(Names(), (QStringList{Q("a"), Q("e"), Q("b"), Q("c"), Q("d")}));
  EXPECT_EQ(e->Index(), 1);
  EXPECT_EQ(d->Index(), 4);

  // The target is the index the slot has after the move: e goes from 1 to 4, the last of five
  // places, and the slots between close up.
  FList.MoveSlot(e, 4);
  EXPECT_EQ(Names(), (QStringList{Q("a"), Q("b"), Q("c"), Q("d"), Q("e")}));
  EXPECT_EQ(e->Index(), 4);
  FList.MoveSlot(e, 0);
  EXPECT_EQ(FList.GetSlot(0), e);
  // A null slot is ignored; the count below shows that nothing was lost or added.
  FList.MoveSlot(nullptr, 0);
  EXPECT_EQ(FList.Count(), 5);

  FList.SetResultSlot(d);
  EXPECT_TRUE(d->IsResult());
  // Taking out the result slot must also clear the list's pointer to it, or ResultSlot would hand
  // out a slot that is gone.
  FList.RemoveSlot(FList.IndexOfName(Q("d")));
  EXPECT_EQ(FList.ResultSlot(), nullptr);
  FList.RemoveSlot(42); // invalid: nothing
  EXPECT_EQ(FList.Count(), 4);

  TSafeStringList strings;
  strings.AddStrings(QStringList{Q("x"), Q("y")});
  // The last number picks the entry of the string list that becomes the value. Index 5 is outside
  // the two strings and gives an empty value, while index 1 gives y.
  EXPECT_EQ(FList.AddSlotSelectListIndex(Q("s"), Q("s"), &strings, 5, true)->Value(), QString());
  EXPECT_EQ(FList.AddSlotSelectListIndex(Q("t"), Q("t"), &strings, 1, true)->Value(), Q("y"));
}

// The first slot of a group is its master, and the others refer to it. Removing the master has to
// cut that link in the children that stay.
TEST_F(TSlotListTest, FreedMastersAreForgotten) {
  TSlot* master = FList.AddSlotText(Q("m"), Q("m"), QString(), true);
  master->SetGroupIndex(0);
  TSlot* child = FList.AddSlotText(Q("c"), Q("c"), QString(), true);
  child->SetGroupIndex(0);
  FList.RemoveSlot(0);
  EXPECT_EQ(child->GroupMaster(), nullptr);
  // With no master left to fold it away, the child counts as expanded.
  EXPECT_TRUE(child->Expanded());
  child->Collapse(); // must not reach the freed master
  EXPECT_EQ(FList.Count(), 1);
}

// ---- whole-list operations and handlers ----

TEST_F(TSlotListTest, UpdatingListsRaiseOnlyTheBasicHandler) {
  // The handlers write down their names as they are called, so the tests can compare both which
  // ones ran and in which order.
  QStringList events;
  FList.SetOnSlotValueChangedBasic([&events](TSlot*) { events << Q("basic"); });
  FList.SetOnSlotValueChangedSync([&events](TSlot*) { events << Q("sync"); });
  FList.SetOnSlotValueChangedLogic([&events](TSlot*) { events << Q("logic"); });
  FList.SetOnSlotValueListChanged([&events](TSlot*) { events << Q("list"); });
  TSlot* slot = FList.AddSlotText(Q("a"), Q("a"), QString(), true);

  // While the list is updating, a changed value reaches the basic handler alone, and asking for
  // the list handler yields none. EndUpdate gives the handler back but does not make up for the
  // sync and logic calls left out: the events still hold one entry.
  FList.BeginUpdate();
  slot->SetValue(Q("1"));
  EXPECT_FALSE(FList.OnSlotValueListChanged());
  FList.EndUpdate();
  EXPECT_EQ(events, QStringList{Q("basic")});
  EXPECT_TRUE(FList.OnSlotValueListChanged());

  events.clear();
  slot->SetValue(Q("2"));
  // Outside an update the order is basic, sync, logic. The list handler stays silent, as setting a
  // value is not what raises it.
  EXPECT_EQ(events, (QStringList{Q("basic"), Q("sync"), Q("logic")}));
  FList.SlotValueChangedBasic(nullptr); // nil slots raise nothing
  EXPECT_EQ(events.size(), 3);
}

// A window adopts a changed slot at once, and the agent's answer makes the window's copy again:
// the slot whose change is being told goes with it. It lives on to the end of its change and
// hears no more; its successor stays untouched.
TEST_F(TSlotListTest, ASlotMadeAgainByItsOwnChangeIsNotFreedUnderIt) {
  // Stands for the agent's own slots, from which FList is copied as the window's version.
  TSlotList source;
  source.AddSlotText(Q("a"), Q("a"), Q("agent"), true);
  source.AddSlotText(Q("b"), Q("b"), Q("other"), true);
  FList.Clone(&source);
  QStringList events;
  // Runs in the middle of the slot's own change: it passes the value to the source, then clones
  // the source, which replaces the slots of FList, the calling one included.
  FList.SetOnSlotValueChangedSync([&](TSlot* ASlot) {
    events << Q("sync ") + ASlot->Value();
    source.GetSlot(ASlot->Index())->SetValue(ASlot->Value());
    FList.Clone(&source);
  });
  FList.SetOnSlotValueChangedLogic([&](TSlot* ASlot) { events << Q("logic ") + ASlot->Value(); });
  TSlot* old = FList.GetSlot(0);
  // The old slot is replaced during the sync call, so the logic handler, next in turn, is not
  // called for it: one event is recorded, not two.
  old->SetValue(Q("typed"));
  EXPECT_EQ(events, QStringList{Q("sync typed")});
  ASSERT_EQ(FList.Count(), 2);
  // Only the address of the old slot is compared. It is out of the list by now and must not be
  // read through this pointer.
  EXPECT_NE(FList.GetSlot(0), old);
  EXPECT_EQ(FList.GetSlot(0)->Value(), Q("typed"));
  // The list works on as before; a slot set now is told in full.
  events.clear();
  // A new sync handler that no longer clones, so the slot stays in the list through its change and
  // the logic handler follows.
  FList.SetOnSlotValueChangedSync([&](TSlot* ASlot) { events << Q("sync ") + ASlot->Value(); });
  FList.GetSlot(1)->SetValue(Q("next"));
  EXPECT_EQ(events, (QStringList{Q("sync next"), Q("logic next")}));
  FList.Clear();
  EXPECT_EQ(FList.Count(), 0);
}

TEST_F(TSlotListTest, CompletenessAndModificationMarkers) {
  TSlot* a = FList.AddSlotText(Q("a"), Q("a"), Q("x"), true);
  TSlot* b = FList.AddSlotText(Q("b"), Q("b"), Q("y"), true);
  // An empty list has no slot that could be invalid, so it counts as complete.
  EXPECT_TRUE(TSlotList().Complete());
  EXPECT_TRUE(FList.Complete());
  b->Invalidate();
  EXPECT_FALSE(FList.Complete());
  b->SetHidden(true); // the only invalid slot is disabled
  EXPECT_TRUE(FList.Complete());
  b->SetHidden(false);

  // After these two calls the present values are the ones to compare with, so the invalidated b no
  // longer counts as a change. One new value in a then turns on all three markers.
  FList.Reset();
  FList.SnapRegistry();
  EXPECT_FALSE(FList.Modified());
  EXPECT_FALSE(FList.ModifiedAfterReset());
  EXPECT_FALSE(FList.RegistryModified());
  a->SetValue(Q("z"));
  EXPECT_TRUE(FList.Modified());
  EXPECT_TRUE(FList.ModifiedAfterReset());
  EXPECT_TRUE(FList.RegistryModified());

  // Takes the present values as the initial ones, to which Initialize later returns: a goes from w
  // back to z, not to its first x. As b was invalidated above, it comes back as <NA> and not as y.
  FList.Reinitialize(true);
  EXPECT_EQ(a->InitValue(), Q("z"));
  a->SetValue(Q("w"));
  FList.Initialize();
  EXPECT_EQ(a->Value(), Q("z"));
  EXPECT_EQ(b->Value(), Q("<NA>"));

  FList.GetSlot(0)->SetSystem(true);
  EXPECT_EQ(FList.SystemSlotCount(), 1);
  FList.GetSlot(1)->SetSystem(true);
  FList.AddSlotText(Q("c"), Q("c"), QString(), true);
  FList.AddSlotText(Q("d"), Q("d"), QString(), true)->SetSystem(true);
  // Counts the unbroken run of system slots at the head of the list: a and b are system slots, c
  // is not, so d behind it is left out.
  EXPECT_EQ(FList.SystemSlotCount(), 2);
}

TEST_F(TSlotListTest, AdoptContentAndClone) {
  TSlotList source;
  source.AddSlotInteger(Q("i"), Q("i"), 5, true)->SetLimits(1, 9, false);
  source.AddSlotText(Q("t"), Q("t"), Q("copied"), true);
  // These pointers are used again after AdoptContent, which fills the slots that are there instead
  // of replacing them.
  TSlot* i = FList.AddSlotInteger(Q("i"), Q("i"), 0, true);
  TSlot* t = FList.AddSlotText(Q("t"), Q("t"), QString(), true);
  TSlot* extra = FList.AddSlotText(Q("x"), Q("x"), Q("kept"), true);
  QStringList events;
  FList.SetOnSlotValueChangedLogic([&events](TSlot* ASlot) { events << ASlot->Name(); });

  // Slots are matched with those of the source and take over the value and also the limits, here
  // the maximum of 9. A slot the source lacks keeps its value, and the logic handler is not
  // called.
  FList.AdoptContent(&source, true);
  EXPECT_EQ(i->Value(), Q("5"));
  EXPECT_EQ(i->NumericMax(), 9);
  EXPECT_EQ(t->Value(), Q("copied"));
  EXPECT_EQ(extra->Value(), Q("kept"));
  EXPECT_TRUE(events.isEmpty());

  source.AddSlotText(Q("t"), Q("t"), QString(), true); // a second "t": 0-t and 1-t
  TSlotList clone;
  clone.AddSlotText(Q("gone"), Q("gone"), QString(), true);
  // In contrast to AdoptContent, a clone gives up what it had: the slot gone is dropped, and
  // names, instances, limits and places are those of the source.
  clone.Clone(&source);
  EXPECT_EQ(clone.Count(), 3);
  EXPECT_EQ(clone.GetSlot(2)->Name(), Q("1-t"));
  EXPECT_EQ(clone.GetSlot(2)->Instance(), 1);
  EXPECT_EQ(clone.GetSlot(1)->Value(), Q("copied"));
  EXPECT_EQ(clone.GetSlot(0)->NumericMin(), 1);
  EXPECT_EQ(clone.GetSlot(2)->Index(), 2);
}

TEST_F(TSlotListTest, SectionsAndGroups) {
  // The places used below are: before 0, Header Time 1, Start 2, End 3, Header Output 4, Folder 5,
  // File 6.
  FList.AddSlotText(Q("before"), Q("before"), QString(), true);
  FList.AddSlotHeader(Q("Header Time"), Q("Time"));
  TSlot* start = FList.AddSlotInteger(Q("Start"), Q("Start"), 0, true);
  TSlot* end = FList.AddSlotInteger(Q("End"), Q("End"), 0, true);
  FList.AddSlotHeader(Q("Header Output"), Q("Output"));
  TSlot* folder = FList.AddSlotFolder(Q("Folder"), Q("Folder"), QString(), true);
  TSlot* file = FList.AddSlotFile(Q("File"), Q("File"), QString(), true);
  // Gives each slot the name of the nearest header above it, and a header its own name. The slot
  // ahead of the first header has an empty section.
  FList.UpdateSections();
  EXPECT_EQ(FList.GetSlot(0)->Section(), QString());
  EXPECT_EQ(FList.GetSlot(1)->Section(), Q("Header Time"));
  EXPECT_EQ(end->Section(), Q("Header Time"));
  EXPECT_TRUE(file->IsSection(Q("Header Output")));

  EXPECT_EQ(FList.GroupCount(), 0);
  EXPECT_EQ(FList.GroupHigh(), -1);
  // The numbers 4 and 7 leave gaps on purpose: two groups are counted, while the highest number is
  // 7.
  start->SetGroupIndex(4);
  end->SetGroupIndex(4);
  folder->SetGroupIndex(7);
  file->SetGroupIndex(7);
  EXPECT_EQ(FList.GroupCount(), 2);
  EXPECT_EQ(FList.GroupHigh(), 7);
  // The master is the first slot of its group, so Start at 2 is one and End at 3 is not. A slot
  // outside any group is no master either.
  EXPECT_TRUE(FList.IsGroupMasterSlot(2));
  EXPECT_FALSE(FList.IsGroupMasterSlot(3));
  EXPECT_FALSE(FList.IsGroupMasterSlot(0));

  // Closes the gaps in order of appearance, 4 becoming 0 and 7 becoming 1. Children are numbered
  // from 0 within their group, and -1 marks the master.
  FList.UpdateGroupIndexes();
  EXPECT_EQ(start->GroupIndex(), 0);
  EXPECT_EQ(start->GroupChildIndex(), -1);
  EXPECT_EQ(end->GroupChildIndex(), 0);
  EXPECT_EQ(folder->GroupIndex(), 1);
  EXPECT_EQ(file->GroupMaster(), folder);
  EXPECT_EQ(FList.GroupMasters(1), folder);
  EXPECT_EQ(FList.GroupMasters(-1), nullptr);

  // Groups start collapsed. Opening one through its number also expands its children.
  EXPECT_FALSE(FList.GroupExpansion(0));
  FList.SetGroupExpansion(0, true);
  EXPECT_TRUE(FList.GroupExpansion(0));
  EXPECT_TRUE(end->Expanded());
  EXPECT_FALSE(FList.GroupExpansion(5));
  // The master is not counted, so a group of two slots has one child. Hiding that child leaves
  // none, and a group number that does not exist gives 0 too.
  EXPECT_EQ(FList.EnabledGroupChildCount(1), 1);
  file->SetHidden(true);
  EXPECT_EQ(FList.EnabledGroupChildCount(1), 0);
  EXPECT_EQ(FList.EnabledGroupChildCount(9), 0);
  FList.SetGroupExpansion(1, true);
  FList.CollapseAll();
  EXPECT_FALSE(FList.GroupExpansion(0));
  EXPECT_FALSE(FList.GroupExpansion(1));
}

TEST_F(TSlotListTest, WriteToRecordSkipsTheRegistryField) {
  TFakeRecordStore store(Q("DataItem"), 50);
  store.DefineFields({"ID", "Code", "Registry", "Name"});
  // The values go in the order of the fields defined above, so this record has the ID 1 and keep
  // as its Registry text.
  TRecord* record = store.AddRecord({"1", "old", "keep", "Item"});
  FList.AddSlotText(Q("Code"), Q("Code"), Q("GDP"), true);
  FList.AddSlotText(Q("Registry"), Q("Registry"), Q("lost"), true);
  FList.AddSlotText(Q("Other"), Q("Other"), Q("nowhere"), true);
  // Slots are written to the fields of the same name. Registry is passed over although a slot
  // bears that name, Other has no field and goes nowhere, and the field Name, which has no slot,
  // keeps its text.
  FList.WriteToRecord(record);
  FList.WriteToRecord(nullptr);
  EXPECT_EQ(record->StrValuesByName(Q("Code")), Q("GDP"));
  EXPECT_EQ(record->StrValuesByName(Q("Registry")), Q("keep"));
  EXPECT_EQ(record->StrValuesByName(Q("Name")), Q("Item"));
}

// ---- slot values ----

TEST_F(TSlotListTest, SlotValuesBuildAndSplitValueTexts) {
  TSlotValues values;
  values.Add(Q("a"));
  values.Add(Q("b, c"));
  // Entries are joined with commas. One that holds a comma itself is put in quotes, so that the
  // text can be split again into the same entries.
  EXPECT_EQ(values.Value(), Q("a,\"b, c\""));
  values.Add(Q("12"));
  EXPECT_EQ(values.IntEntries(2), 12);
  // An entry that is no number reads as 0, and an index past the end gives an empty text.
  EXPECT_EQ(values.IntEntries(0), 0);
  EXPECT_EQ(values.Entries(7), QString());
  values.SetEntry(0, Q("A"));
  // Writing to a place that does not exist neither extends the list nor fails.
  values.SetEntry(9, Q("ignored"));
  // Removal by text ignores letter case, so B, C takes out the entry b, c. The text is one whole
  // entry and is not split at its comma.
  values.RemoveEntry(Q("B, C"));
  EXPECT_EQ(values.Value(), Q("A,12"));
  // The cast makes it plain that the number is an index and not an entry text. After this removal
  // one entry is left, so index 5 below does nothing.
  values.RemoveEntry(qsizetype(0));
  values.RemoveEntry(qsizetype(5));
  EXPECT_EQ(values.Value(), Q("12"));
  // Inside a quoted entry a doubled quote stands for a single one, so the second entry is y, a
  // quote and z.
  values.SetValue(Q("x,\"y\"\"z\""));
  EXPECT_EQ(values.ToStringList(), (QStringList{Q("x"), Q("y\"z")}));
  EXPECT_EQ(values.ValueList(), nullptr);
  EXPECT_EQ(values.Delimiter(), QLatin1Char(','));
  EXPECT_TRUE(values.StrictDelimiter());
}

TEST_F(TSlotListTest, SlotValuesResolveObjectsOfTheirList) {
  TFakeRecordStore store(Q("Unit"), 7);
  store.DefineFields({"ID", "Name"});
  TRecord* euro = store.AddRecord({"3", "Euro"});
  TFakeSlotAgent a(Q("Item-ID-1"), Q("1"), Q("GDP"));
  // The same agent goes into both lists; the flag decides whether an entry names it by its full
  // identity or by its short ID.
  TFakeSlotAgentList plain(false), uniform(true);
  plain.Add(&a);
  uniform.Add(&a);

  TSlotValues records(store.Records());
  // Only record 3 exists. Entry 4 therefore has no object, and its string falls back to the entry
  // text, so the user still sees something.
  records.SetValue(Q("3,4"));
  EXPECT_EQ(records.GetValueObjectByIndex(0), euro);
  EXPECT_EQ(records.GetValueRecordByIndex(0), euro);
  EXPECT_EQ(records.GetValueObjectByIndex(1), nullptr);
  EXPECT_EQ(records.GetValueStringByIndex(0), Q("Euro"));
  EXPECT_EQ(records.GetValueStringByIndex(1), Q("4"));
  EXPECT_EQ(records.GetValueObjectByEntry(QString()), nullptr);

  TSlotValues identities(&plain);
  EXPECT_EQ(identities.GetValueObjectByEntry(Q("Item-ID-1")), &a);
  EXPECT_EQ(identities.GetValueObjectByEntry(Q("1")), nullptr);
  EXPECT_EQ(identities.GetValueStringByEntry(Q("Item-ID-1")), Q("GDP"));
  // The entry does find an object, but that object is an agent and no record, so the record
  // look-up gives null.
  EXPECT_EQ(identities.GetValueRecordByEntry(Q("Item-ID-1")), nullptr);
  TSlotValues ids(&uniform);
  EXPECT_EQ(ids.GetValueObjectByEntry(Q("1")), &a);

  // A store given as list stands for its records.
  struct TStoreObject : public TObject, public TFakeRecordStore {
    TStoreObject() : TFakeRecordStore(Q("Unit"), 7) {}
  } storeObject;
  storeObject.DefineFields({"ID", "Name"});
  TRecord* pound = storeObject.AddRecord({"9", "Pound"});
  TSlotValues fromStore(&storeObject);
  EXPECT_EQ(fromStore.GetValueObjectByEntry(Q("9")), pound);
  // Without a list behind the values there is nothing to search, and the answer is null.
  EXPECT_EQ(TSlotValues().GetValueObjectByEntry(Q("9")), nullptr);

  // Bound to a slot, the slot's list counts and Write/ReadSlot move the text.
  TSlot* slot = FList.AddSlotCheckList(Q("Units"), Q("Units"), store.Records(), Q("3"), true);
  TSlotValues bound(slot);
  EXPECT_EQ(bound.ValueList(), store.Records());
  bound.ReadSlot();
  EXPECT_EQ(bound.Value(), Q("3"));
  // The store has no record 9, yet the entry is kept and written: moving the text to the slot does
  // not check it against the list.
  bound.Add(Q("9"));
  bound.WriteSlot();
  EXPECT_EQ(slot->Value(), Q("3,9"));
}

// ---- the registry ----

class TRegistryTest : public TSlotListTest {
protected:
  // One slot of every data type, repeated and ID slots, empty values and quotes.
  void Fill(TSlotList& AList, bool AWithValues) {
    // Lets the same additions build the filled list and the empty one. Both then have the same
    // slots in the same order, so a test can compare them by index.
    const auto v = [AWithValues](const char* AValue) {
      return AWithValues ? Q(AValue) : QString();
    };
    AList.AddSlotText(Q("Title"), Q("Title"), v("He said \"hi\", then left"), true);
    AList.AddSlotText(Q("Quote"), Q("Quote"), v("\"say \"\"hi\"\", then\""), true);
    AList.AddSlotText(Q("Empty"), Q("Empty"), QString(), true);
    AList.AddSlotText(Q("One Empty Entry"), Q("One"), v("\"\""), true);
    AList.AddSlotFolder(Q("Output Folder"), Q("Output"), v("/data/out"), true);
    AList.AddSlotFile(Q("Input File"), Q("Input"), v("/data/in, 2.csv"), true);
    AList.AddSlotDate(Q("Forecast Date"), Q("Forecast"), AWithValues ? EncodeDate(2012, 3, 5) : 0,
                      true);
    AList.AddSlotInteger(Q("Start Year"), Q("Start"), AWithValues ? 1991 : 0, true);
    AList.AddSlotFloat(Q("Factor"), Q("Factor"), AWithValues ? -3.25 : 0, true);
    AList.AddSlotBoolean(Q("Active"), Q("Active"), AWithValues, true);
    AList.AddSlotSelectList(Q("Frequency"), Q("Frequency"), &FStrings, v("b"), true);
    AList.AddSlotCheckList(Q("Items"), Q("Items"), &FStrings, v("a,\"c,d\""), true);
    AList.AddSlotAgent(Q("Target"), Q("Target"), v("DataItem-ID-3-17"), true);
    AList.AddSlotListCount(Q("Item Count"), Q("Count"), &FStrings);
    AList.AddSlotDateTime(Q("Stamp"), Q("Stamp"),
                          AWithValues ? EncodeDate(2013, 1, 1) + EncodeTime(14, 30, 5) : 0, true);
    AList.AddSlotOrderedList(Q("Order"), Q("Order"), nullptr, v("y,x"), true);
    // A header is not saved: the expected lines go straight from Order to File Name.
    AList.AddSlotHeader(Q("Header Output"), Q("Output"));
    AList.AddSlotFileName(Q("File Name"), Q("File"), v("out file.xlsx"), true);
    AList.AddSlotTime(Q("Run Time"), Q("Run"), AWithValues ? EncodeTime(14, 5, 20) : 0, true);
    AList.AddSlotColor(Q("Agent Color"), Q("Color"), AWithValues ? 16711680 : 0, true);
    AList.AddSlotSeriesKey(Q("Key"), Q("Key"), v("NAQU"), true);
    AList.AddSlotText(Q("Block Caption"), Q("Caption"), v("first"), true);
    AList.AddSlotText(Q("Block Caption"), Q("Caption"), v("second <b>"), true);
    // The ID set here is split off when the line is written: the name entry holds Download Records
    // and a separate sid entry holds 12.
    AList.AddSlotCheckList(Q("Download Records12"), Q("Download"), &FStrings, v("a"), true)
        ->SetNameID(Q("12"));
    TSlot* definitional = AList.AddSlotText(Q("Code"), Q("Code"), v("GDP"), true);
    // A definitional slot is not saved, so Code has no line among the expected ones even though it
    // has a value.
    definitional->SetDefinitional(true);
  }

  // Handed to the select, check and count slots by address, so those slots refer to this one
  // object and not to the texts it held when they were made.
  TSafeStringList FStrings;

  void SetUp() override {
    TSlotListTest::SetUp();
    // The last entry holds a comma, so a checked value that contains it has to be quoted, as in
    // the Items slot of Fill.
    FStrings.AddStrings(QStringList{Q("a"), Q("b"), Q("c,d")});
  }
};

TEST_F(TRegistryTest, EveryDataTypeRoundTripsByteForByte) {
  Fill(FList, true);
  TXMLSlotList registry;
  // WriteToText starts afresh, so this line must not show up among the lines compared below.
  registry.Add(Q("a line that has no slot"));
  FList.WriteToText(&registry);
  const QString text = registry.Text();
  // The 25 slots of Fill give 23 lines, in list order, each with name base, instance, an ID where
  // one is set, and value. Stored forms differ from what is shown elsewhere: -3.25 has a decimal
  // comma, times have dashes between their parts, and true is 1.
  const QStringList expected = {
      // A text is kept as it was typed, quotes and commas too.
      Q("<sn>Title</sn><si>0</si><sv>He said \"hi\", then left</sv>"),
      Q("<sn>Quote</sn><si>0</si><sv>\"say \"\"hi\"\", then\"</sv>"),
      Q("<sn>Empty</sn><si>0</si><sv></sv>"),
      Q("<sn>One Empty Entry</sn><si>0</si><sv>\"\"</sv>"),
      Q("<sn>Output Folder</sn><si>0</si><sv>/data/out</sv>"),
      Q("<sn>Input File</sn><si>0</si><sv>/data/in, 2.csv</sv>"),
      Q("<sn>Forecast Date</sn><si>0</si><sv>2012-03-05</sv>"),
      Q("<sn>Start Year</sn><si>0</si><sv>1991</sv>"),
      Q("<sn>Factor</sn><si>0</si><sv>-3,25</sv>"),
      Q("<sn>Active</sn><si>0</si><sv>1</sv>"),
      Q("<sn>Frequency</sn><si>0</si><sv>b</sv>"),
      Q("<sn>Items</sn><si>0</si><sv>a,\"c,d\"</sv>"),
      Q("<sn>Target</sn><si>0</si><sv>DataItem-ID-3-17</sv>"),
      Q("<sn>Item Count</sn><si>0</si><sv>0</sv>"),
      Q("<sn>Stamp</sn><si>0</si><sv>2013-01-01 14-30-05</sv>"),
      Q("<sn>Order</sn><si>0</si><sv>y,x</sv>"),
      Q("<sn>File Name</sn><si>0</si><sv>out file.xlsx</sv>"),
      Q("<sn>Run Time</sn><si>0</si><sv>14-05-20</sv>"),
      Q("<sn>Agent Color</sn><si>0</si><sv>16711680</sv>"),
      Q("<sn>Key</sn><si>0</si><sv>NAQU</sv>"),
      Q("<sn>Block Caption</sn><si>0</si><sv>first</sv>"),
      Q("<sn>Block Caption</sn><si>1</si><sv>second <b></sv>"),
      Q("<sn>Download Records</sn><si>0</si><sid>12</sid><sv>a</sv>"),
  };
  // Stops here if the counts differ, since the loop below takes indexes from the expected lines
  // and uses them on the registry.
  ASSERT_EQ(registry.Count(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i)
    EXPECT_EQ(registry.Strings(i), expected.at(i)) << i;
  // Every line ends with a carriage return and line feed, the last one included.
  EXPECT_EQ(text, expected.join(Q("\r\n")) + Q("\r\n"));

  // Stored and read back, into agentSlots that start from their empty initial values.
  TXMLSlotList stored;
  stored.SetText(text);
  EXPECT_EQ(stored.ToStringList(), expected);
  TSlotList reread;
  Fill(reread, false);
  // The slots were made empty, so a value found in them afterwards must have come from the lines.
  reread.ReadFromRegistry(stored);
  for (qsizetype i = 0; i < FList.Count(); ++i) {
    SCOPED_TRACE(FList.Strings(i).toStdString());
    const TSlot* original = FList.GetSlot(int(i));
    const TSlot* copy = reread.GetSlot(int(i));
    if (original->Savable()) {
      EXPECT_EQ(copy->Value(), original->Value());
      EXPECT_EQ(copy->RegistryValue(), original->Value());
    } else {
      // The header and the definitional slot have no line to read, so they stay as the empty fill
      // left them.
      EXPECT_TRUE(copy->Value().isEmpty());
    }
  }
  TXMLSlotList rewritten;
  reread.WriteToText(&rewritten);
  // Writing what was read must give the same bytes again, so that saving twice does not change the
  // store. Reading also sets the base for RegistryModified, which is false afterwards.
  EXPECT_EQ(rewritten.Text(), text);
  EXPECT_FALSE(reread.RegistryModified());
}

TEST_F(TRegistryTest, StoredTextsSplitAtAnyLineBreak) {
  TXMLSlotList stored;
  // The three lines end in a line feed, a carriage return and both together. The pair must count
  // as one break, or an empty fourth line would appear.
  stored.SetText(Q("<sn>a</sn><si>0</si><sv>1</sv>\n<sn>b</sn><si>0</si><sv>2</sv>\r<sn>c</"
                   "sn><si>0</si><sv></sv>\r\n"));
  EXPECT_EQ(stored.Count(), 3);
  FList.AddSlotText(Q("a"), Q("a"), QString(), true);
  FList.AddSlotText(Q("b"), Q("b"), QString(), true);
  FList.AddSlotText(Q("c"), Q("c"), Q("init"), true);
  FList.ReadFromRegistry(stored);
  EXPECT_EQ(FList.GetSlot(0)->Value(), Q("1"));
  EXPECT_EQ(FList.GetSlot(1)->Value(), Q("2"));
  // An empty value in a line is still a value: it replaces init instead of being passed over as
  // missing.
  EXPECT_EQ(FList.GetSlot(2)->Value(), QString());
  // Whatever the breaks were on reading, the text is written with the same pair after each line.
  EXPECT_EQ(stored.Text(), Q("<sn>a</sn><si>0</si><sv>1</sv>\r\n<sn>b</sn><si>0</si><sv>2</sv>\r\n"
                             "<sn>c</sn><si>0</si><sv></sv>\r\n"));
}

TEST_F(TRegistryTest, ReadingMatchesLinesToSlotsByHead) {
  TSlot* caption = FList.AddSlotText(Q("Block Caption"), Q("Caption"), QString(), true);
  TSlot* records =
      FList.AddSlotCheckList(Q("Download Records12"), Q("Download"), &FStrings, QString(), true);
  records->SetNameID(Q("12"));
  TSlot* plain = FList.AddSlotText(Q("Plain"), Q("Plain"), Q("init"), true);
  TSlot* unsaved = FList.AddSlotText(Q("Unsaved"), Q("Unsaved"), Q("init"), true);
  // Keeps the slot out of the registry in both directions; here its line is present but must not
  // be taken over.
  unsaved->SetInitSavable(false);

  TXMLSlotList registry;
  for (const char* line : {
           "<sn>Block Caption</sn><si>0</si><sv>zero</sv>",
           "<sn>Block Caption</sn><si>1</si><sv>one</sv>", // no instance 1: the full name, later
                                                           // line wins
           "<sn>Download Records</sn><si>0</si><sid>12</sid><sv>b</sv>",
           "<sn>Download Records</sn><si>0</si><sid>13</sid><sv>a</sv>", // no such ID: skipped
           "<sn>Plain</sn><sv>no instance</sv>",                         // missing "si" reads as 0
           "<sn>Plain</sn><si>x</si><sv>bad instance</sv>",              // unreadable "si" too
           "<sn>Unsaved</sn><si>0</si><sv>never</sv>",
           "<sv>no name</sv>",
           "garbage",
       })
    registry.Add(Q(line));
  // Lines are applied in order, so where two reach the same slot the later one stays: caption gets
  // zero and then one, plain gets no instance and then bad instance. Lines without a usable head
  // are skipped and do not stop the reading.
  FList.ReadFromRegistry(registry);
  EXPECT_EQ(caption->Value(), Q("one"));
  EXPECT_EQ(records->Value(), Q("b"));
  EXPECT_EQ(plain->Value(), Q("bad instance"));
  EXPECT_EQ(unsaved->Value(), Q("init"));
}

TEST_F(TRegistryTest, TypedTextsComeBackExactlyAndEarlierLinesReadAsBefore) {
  // Every text a user can type, through the line form and the stored text.
  const struct {
    // A text goes into sv as it is, unless it holds a line break or one of the line's own tags.
    // Then it goes into sve with breaks, angle brackets and ampersands written as entities. An
    // entity typed by the user stays unchanged in sv, because sv is not decoded on reading.
    const char* Typed;
    const char* Entry; // the value entry written
  } typed[] = {
      {"plain text", "<sv>plain text</sv>"},
      {"a\"b", "<sv>a\"b</sv>"},
      {"\"quoted\"", "<sv>\"quoted\"</sv>"},
      {"x,\"y\",z", "<sv>x,\"y\",z</sv>"},
      {"\"", "<sv>\"</sv>"},
      {"a < b > c & d", "<sv>a < b > c & d</sv>"},
      {"&lt;&amp;", "<sv>&lt;&amp;</sv>"},
      {"C:\\data\\in.csv\tÄ€", "<sv>C:\\data\\in.csv\tÄ€</sv>"},
      {"cut</sv>here", "<sve>cut&lt;/sv&gt;here</sve>"},
      {"<sid>9</sid>", "<sve>&lt;sid&gt;9&lt;/sid&gt;</sve>"},
      {"<sn>Other</sn>", "<sve>&lt;sn&gt;Other&lt;/sn&gt;</sve>"},
      {"line one\r\nline two\nthree\r", "<sve>line one&#13;&#10;line two&#10;three&#13;</sve>"},
      {"& <sve>\n", "<sve>&amp; &lt;sve&gt;&#10;</sve>"},
  };
  TSlot* slot = FList.AddSlotText(Q("Note"), Q("Note"), QString(), true);
  FList.AddSlotText(Q("Other"), Q("Other"), Q("o"), true);
  for (const auto& c : typed) {
    SCOPED_TRACE(c.Typed);
    // The table holds characters beyond ASCII in narrow strings, so they are read as UTF-8
    // explicitly.
    slot->SetValue(QString::fromUtf8(c.Typed));
    EXPECT_EQ(slot->Value(), QString::fromUtf8(c.Typed));
    TXMLSlotList registry;
    FList.WriteToText(&registry);
    // Note was added first, so its line is at 0; the entry follows directly after the head with
    // name and instance.
    EXPECT_EQ(registry.Strings(0), Q("<sn>Note</sn><si>0</si>") + QString::fromUtf8(c.Entry));
    EXPECT_TRUE(TXMLSlotList::IsRegistryLine(registry.Strings(0)));
    TXMLSlotList stored;
    stored.SetText(registry.Text());
    // Two slots, two lines: a line break in the typed text must not cut its own line in two.
    ASSERT_EQ(stored.Count(), 2);
    EXPECT_EQ(stored.SlotValue(Q("Note")), QString::fromUtf8(c.Typed));
    // The typed text may contain the name tag of Other, which must not be taken for that slot's
    // line.
    EXPECT_EQ(stored.SlotValue(Q("Other")), Q("o"));
    TSlotList reread;
    TSlot* note = reread.AddSlotText(Q("Note"), Q("Note"), Q("init"), true);
    TSlot* other = reread.AddSlotText(Q("Other"), Q("Other"), QString(), true);
    reread.ReadFromRegistry(stored);
    EXPECT_EQ(note->Value(), QString::fromUtf8(c.Typed));
    EXPECT_EQ(other->Value(), Q("o"));
  }

  // Lines written before read back to the values they always gave.
  const struct {
    // Content of sv is taken literally: entities and quotes stay as they are, and a nested sve is
    // plain text. The value ends at the first closing tag, so the last case gives cut and drops
    // the rest.
    const char* Line;
    const char* Value;
  } earlier[] = {
      {"<sn>Note</sn><si>0</si><sv>\"say \"\"hi\"\"\"</sv>", "\"say \"\"hi\"\"\""},
      {"<sn>Note</sn><si>0</si><sv>&lt;&#10;</sv>", "&lt;&#10;"},
      {"<sn>Note</sn><si>0</si><sv>a<sve>b</sve></sv>", "a<sve>b</sve>"},
      {"<sn>Note</sn><si>0</si><sv>cut</sv>here</sv>", "cut"},
  };
  for (const auto& c : earlier) {
    SCOPED_TRACE(c.Line);
    TXMLSlotList stored;
    stored.Add(Q(c.Line));
    TSlotList reread;
    TSlot* note = reread.AddSlotText(Q("Note"), Q("Note"), Q("init"), true);
    reread.ReadFromRegistry(stored);
    EXPECT_EQ(note->Value(), Q(c.Value));
    EXPECT_EQ(stored.SlotValue(Q("Note")), Q(c.Value));
  }
}

TEST_F(TRegistryTest, ReplacingAndQueryingLines) {
  TSlot* start = FList.AddSlotInteger(Q("Start Year"), Q("Start"), 1991, true);
  TSlot* end = FList.AddSlotInteger(Q("End Year"), Q("End"), 2020, true);
  TXMLSlotList registry;
  // Starts with the words of the slot's name. A search by bare beginning would stop at this line,
  // so the head has to match up to its closing tags.
  registry.Add(Q("<sn>Start Year Offset</sn><si>0</si><sv>4</sv>"));
  registry.AddSlot(start);
  registry.Add(Q("<sn>Lost</sn><si>0</si><sv>kept</sv>"));
  // A null slot adds no line.
  registry.AddSlot(nullptr);
  EXPECT_EQ(registry.IndexOfSlot(start), 1);
  EXPECT_EQ(registry.IndexOfSlot(end), -1);
  EXPECT_EQ(registry.IndexOfSlot(nullptr), -1);

  start->SetVInteger(1995);
  // The line is found by its head, not by its value, which has changed from 1991 to 1995 since it
  // was added. It keeps its place, so the other lines do not move.
  registry.ReplaceSlot(start); // in place
  registry.ReplaceSlot(end);   // appended
  registry.ReplaceSlot(nullptr);
  EXPECT_EQ(registry.ToStringList(),
            (QStringList{Q("<sn>Start Year Offset</sn><si>0</si><sv>4</sv>"),
                         Q("<sn>Start Year</sn><si>0</si><sv>1995</sv>"),
                         Q("<sn>Lost</sn><si>0</si><sv>kept</sv>"),
                         Q("<sn>End Year</sn><si>0</si><sv>2020</sv>")}));
  EXPECT_EQ(registry.SlotValue(Q("Start Year")), Q("1995"));
  EXPECT_EQ(registry.SlotValue(Q("Start")), QString());
  EXPECT_EQ(registry.VIntegerByName(Q("End Year"), -1), 2020);
  // The default is returned both when the line exists but its value is no number, as here, and
  // when no line has the name, as below.
  EXPECT_EQ(registry.VIntegerByName(Q("Lost"), -1), -1);
  EXPECT_EQ(registry.VIntegerByName(Q("Missing"), 7), 7);

  // Writing all agentSlots rebuilds the registry: lines without a slot go.
  FList.WriteToText(&registry);
  // The rebuild leaves the lines of the two slots; Start Year Offset and Lost, which ReplaceSlot
  // had kept, are gone.
  EXPECT_EQ(registry.Count(), 2);
  FList.WriteToText(nullptr);
  // The header is the part of a line ahead of the value, which is what the look-ups compare.
  EXPECT_EQ(start->XMLHeader(), Q("<sn>Start Year</sn><si>0</si>"));
}

TEST(TXMLSlotListLines, RegistryLinesAreToldFromOtherText) {
  // The form the lines were always checked by; the cases below must agree with it.
  const QRegularExpression form(
      Q("^<sn>.*</sn><si>-?[0-9]+</si>(<sid>.*</sid>)?(<sv>.*</sv>|<sve>[^<]*</sve>)$"));
  // Some results follow from the expression's own rules. The dollar sign also matches before one
  // final line feed, so one is accepted and two are not. The dot does not match a line feed, but
  // [^<] does, so a break may stand inside sve and not inside sn. A greedy .* may also run on to a
  // later closing tag.
  const struct {
    const char16_t* Line;
    bool Registry;
  } cases[] = {
      {u"<sn>Start Year</sn><si>0</si><sv>1995</sv>", true},
      {u"<sn></sn><si>-12</si><sv></sv>", true},
      {u"<sn>Note</sn><si>0</si><sve>a &lt;b&gt;&#10;</sve>", true},
      {u"<sn>Note</sn><si>0</si><sve></sve>", true},
      {u"<sn>Col</sn><si>3</si><sid>ID7</sid><sv>x</sv>", true},
      {u"<sn>Col</sn><si>3</si><sid></sid><sve>x</sve>", true},
      {u"<sn>a</sn><si>1</si><sv>b</sn><si>2</si><sv>c</sv>", true},
      {u"<sn>a</sn><si>x</si><sv>b</sn><si>2</si><sv>c</sv>", true},  // a later "</sn><si>"
      {u"<sn>a</sn><si>1</si><sid>b</sid>c</sid><sve>d</sve>", true}, // a later "</sid>"
      {u"<sn>a</sn><si>1</si><sv></sv></sv>", true},
      {u"<sn>Grüße €</sn><si>0</si><sv>ä</sv>", true},
      {u"<sn>a</sn><si>1</si><sve>a<b</sve>", false},
      {u"<sn>a</sn><si>1</si><sv>b</sve>", false},
      {u"<sn>a</sn><si>1</si><sv></sv", false},
      {u"<sn>a</sn><si>1</si><sv>", false},
      {u"<sn>a</sn><si>1</si><sve>", false},
      {u"<sn>a</sn><si>1</si><sve></sv>", false},
      {u"<sn>a</sn><si></si><sv>b</sv>", false},
      {u"<sn>a</sn><si>-</si><sv>b</sv>", false},
      {u"<sn>a</sn><si>--1</si><sv>b</sv>", false},
      {u"<sn>a</sn><si>+1</si><sv>b</sv>", false},
      {u"<sn>a</sn><si>1 </si><sv>b</sv>", false},
      {u"<sn>a</sn><si>1</si><sid>b</sid>", false},
      {u"<sn>a</sn><si>1</si><sid>b<sv>c</sv>", false},
      {u"<sn>a</sn><si>1</si> <sv>b</sv>", false},
      {u"<sn>a</sn><si>1</si><sv>b</sv> ", false},
      {u" <sn>a</sn><si>1</si><sv>b</sv>", false},
      {u"<SN>a</SN><si>1</si><sv>b</sv>", false},
      {u"<sn>a<si>1</si><sv>b</sv>", false},
      {u"", false},
      {u"plain text", false},
      // Line breaks and surrogates.
      {u"<sn>a</sn><si>1</si><sv>b</sv>\n", true},
      {u"<sn>a</sn><si>1</si><sv>b</sv>\n\n", false},
      {u"<sn>a\nb</sn><si>1</si><sv>c</sv>", false},
      {u"<sn>a</sn><si>1</si><sve>b\nc</sve>", true},
      {u"<sn>a</sn><si>1</si><sv>b\rc</sv>", true},
      {u"<sn>a</sn><si>1</si><sv>\U0001F600</sv>", true},
  };
  for (const auto& c : cases) {
    const QString line = QString::fromUtf16(c.Line);
    SCOPED_TRACE(line.toStdString());
    // The table is held against the expression too, so a wrong expectation shows up here and is
    // not blamed on IsRegistryLine.
    EXPECT_EQ(form.match(line).hasMatch(), c.Registry);
    EXPECT_EQ(TXMLSlotList::IsRegistryLine(line), c.Registry);
  }
  // Lines pieced together from the parts of the form, most of them a little wrong.
  const QStringList parts{Q("<sn>"), Q("</sn>"), Q("<si>"),  Q("</si>"),  Q("<sid>"), Q("</sid>"),
                          Q("<sv>"), Q("</sv>"), Q("<sve>"), Q("</sve>"), Q("<"),     Q("-"),
                          Q("1"),    Q("x"),     Q(" "),     Q("\n")};
  std::mt19937 random(20261217);
  std::uniform_int_distribution<qsizetype> part(0, parts.size() - 1);
  std::uniform_int_distribution<int> length(0, 12);
  const QString head = Q("<sn>a</sn><si>1</si>");
  // Every odd line starts with a valid head. Pieces drawn from scratch would seldom form one, and
  // the rules for the value part would hardly be reached.
  for (int n = 0; n < 20000; ++n) {
    QString line = n % 2 ? head : QString();
    for (int k = length(random); k > 0; --k)
      line += parts[part(random)];
    SCOPED_TRACE(line.toStdString());
    // Stops at the first difference, with the line itself in the trace, instead of reporting
    // thousands of them.
    ASSERT_EQ(TXMLSlotList::IsRegistryLine(line), form.match(line).hasMatch());
  }
}

TEST(TXMLSlotListLines, OnlyTextsThatWouldBreakTheLineAreEscaped) {
  // A value is escaped when it holds a line break or one of the line's tags, as this form finds.
  const QRegularExpression lineTag(Q("</?s(n|i|id|v|ve)>"));
  // The slower but plain statement of the rule, used to judge the result of ValueEntry.
  const auto escapedByForm = [&lineTag](const QString& AValue) {
    return AValue.contains(QLatin1Char('\n')) || AValue.contains(QLatin1Char('\r')) ||
           AValue.contains(lineTag);
  };
  // Reads the decision off the result: the entry opens with sve when the text was escaped and with
  // sv when not.
  const auto escaped = [](const QString& AValue) {
    return TXMLSlotList::ValueEntry(AValue).startsWith(Q("<sve>"));
  };
  // The false cases come close to a tag: wrong letter case, a missing end bracket or an extra
  // letter. In <<sv> the tag begins at the second bracket, so a search must not skip that one
  // after failing at the first.
  const struct {
    const char16_t* Value;
    bool Escaped;
  } cases[] = {
      {u"", false},           {u"plain", false},  {u"a < b > c", false},
      {u"<s>", false},        {u"<sx>", false},   {u"</s>", false},
      {u"<SN>", false},       {u"<sn", false},    {u"<", false},
      {u"<sn>", true},        {u"x</sn>y", true}, {u"<si>", true},
      {u"<sid>", true},       {u"</sid>", true},  {u"<sv>", true},
      {u"a</sve>", true},     {u"<<sv>", true},   {u"<</sv>", true},
      {u"<sve", false},       {u"</ssv>", false}, {u"Grüße <sv>", true},
      {u"line\nbreak", true}, {u"\r", true},      {u"\U0001F600<sv>", true},
  };
  for (const auto& c : cases) {
    const QString value = QString::fromUtf16(c.Value);
    SCOPED_TRACE(value.toStdString());
    EXPECT_EQ(escapedByForm(value), c.Escaped);
    EXPECT_EQ(escaped(value), c.Escaped);
  }
  // Single characters and short beginnings of tags, so that whole tags and near misses both turn
  // up often in texts of up to eight pieces.
  const QStringList parts{Q("<"), Q("/"), Q("s"), Q("n"), Q("i"),  Q("d"),
                          Q("v"), Q("e"), Q(">"), Q("x"), Q("<s"), Q("</s")};
  std::mt19937 random(1217);
  std::uniform_int_distribution<qsizetype> part(0, parts.size() - 1);
  std::uniform_int_distribution<int> length(0, 8);
  for (int n = 0; n < 20000; ++n) {
    QString value;
    for (int k = length(random); k > 0; --k)
      value += parts[part(random)];
    SCOPED_TRACE(value.toStdString());
    ASSERT_EQ(escaped(value), escapedByForm(value));
  }
}

TEST_F(TRegistryTest, AgentsReadTheirOwnRegistryInsideAnUpdate) {
  TFakeSlotAgent agent(Q("Report-IN-0"), QString(), Q("Report"));
  TSlotList& agentSlots = *agent.Slots;
  QStringList events;
  agentSlots.SetOnSlotValueChangedBasic(
      [&events](TSlot* ASlot) { events << Q("basic:") + ASlot->Name(); });
  agentSlots.SetOnSlotValueChangedLogic(
      [&events](TSlot* ASlot) { events << Q("logic:") + ASlot->Name(); });
  agentSlots.AddSlotText(Q("Title"), Q("Title"), Q("init"), true);
  // Put into the agent's own registry, where ReadFromRegistry without an argument looks.
  agent.Registry.Add(Q("<sn>Title</sn><si>0</si><sv>saved</sv>"));

  agentSlots.Reset();
  // The update keeps the sync and logic handlers quiet while saved values come in. The basic
  // handler still hears of the change, which is the one event expected below.
  agentSlots.BeginUpdate();
  agentSlots.ReadFromRegistry();
  agentSlots.EndUpdate();
  EXPECT_EQ(agentSlots.ByName(Q("Title"))->Value(), Q("saved"));
  EXPECT_EQ(events, QStringList{Q("basic:Title")});

  TSlotList orphan; // no agent: nothing to read
  orphan.AddSlotText(Q("Title"), Q("Title"), Q("init"), true);
  orphan.ReadFromRegistry();
  EXPECT_EQ(orphan.ByName(Q("Title"))->Value(), Q("init"));
}

// A new drag object points to no slot and no source, so code can test both for null before
// anything has been dragged.
TEST(SlotDragObject, StartsEmpty) {
  TSlotDragObject drag;
  EXPECT_EQ(drag.DragSlot, nullptr);
  EXPECT_EQ(drag.Source, nullptr);
}

} // namespace
