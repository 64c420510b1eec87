/*
 * Exercises slots, named and typed values that live in a slot list, by driving them through the
 * list's Add calls and checking what they then answer. The fixture's list writes its basic, sync
 * and logic notices to one log, so the cases can check which notices an assignment raises and in
 * what order. The earlier cases cover how a value is stored as text, read by type, limited, chosen
 * from a value list and displayed. The later ones cover groups, copies, type changes and registry
 * reads. The last cases watch the definitions that slots made alike share, by comparing definition
 * addresses and by taking differences of running counters. Fake stores, agents and directories
 * stand in for the real ones, and several must outlive the slots that look things up in them.
 */
#include "FakeServices.h"
#include "FakeSlotAgents.h"
#include "TestUtils.h"

#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A record store that is also an object, as the real stores (agents) are.
class TStoreObject : public TObject, public TFakeRecordStore {
public:
  // Both arguments go on to the fake store. The TObject base is what lets the address of the whole
  // store be passed as a value source, in place of its record list.
  TStoreObject(const QString& ATableName, qint32 ATableID)
      : TFakeRecordStore(ATableName, ATableID) {}
};

// Gives each test an empty list with its handlers attached. GoogleTest builds a new fixture object
// per test, so neither slots nor logged events carry over from one test to the next.
class TSlotTest : public TPemlaTest {
protected:
  // The base set-up runs first, then the three value handlers are attached. Slots added later in a
  // test need no wiring of their own, since the notices go through the owner list.
  void SetUp() override {
    TPemlaTest::SetUp();
    // A log entry is a tag plus the slot's name. With all three handlers writing to the same log,
    // its order shows the order of the calls: an assignment to the slot Name reads basic:Name,
    // sync:Name, logic:Name.
    FList.SetOnSlotValueChangedBasic(
        [this](TSlot* ASlot) { FEvents << QStringLiteral("basic:") + ASlot->Name(); });
    FList.SetOnSlotValueChangedSync(
        [this](TSlot* ASlot) { FEvents << QStringLiteral("sync:") + ASlot->Name(); });
    FList.SetOnSlotValueChangedLogic(
        [this](TSlot* ASlot) { FEvents << QStringLiteral("logic:") + ASlot->Name(); });
  }

  // The tests keep plain pointers to the slots that the Add calls return and never delete them. A
  // pointer is of no use after RemoveSlot, so the table loops fetch a new one in each round.
  TSlotList FList;
  // Grows until a test clears it. A test that wants the events of one step alone has to clear it
  // just before that step.
  QStringList FEvents;
};

// ---- the value text ----

TEST_F(TSlotTest, ValueTextRulesRoundTrip) {
  // Holds the text given to both slots, the text the check list must give back, and the entries it
  // must have read from it.
  struct TCase {
    const char* Assigned;
    const char* ValueText;
    QStringList Entries;
  };
  // Quotes are written only where they are needed. The entry x loses them, an entry holding a
  // comma keeps them, and a quote inside an entry is doubled. One empty entry alone has to be
  // written as two quotes, because an empty text means no entries. Beside another entry it needs
  // none, so the last case ends in a bare comma.
  const TCase cases[] = {
      {"a,b", "a,b", {Q("a"), Q("b")}},
      {"a, b", "a, b", {Q("a"), Q(" b")}},
      {"ab\"c", "\"ab\"\"c\"", {Q("ab\"c")}},
      {"\"x\"", "x", {Q("x")}},
      {"\"\"", "\"\"", {QString()}},
      {"", "", {}},
      {"a,", "a,", {Q("a"), QString()}},
      {",", ",", {QString(), QString()}},
      {"\"a,b\",c", "\"a,b\",c", {Q("a,b"), Q("c")}},
      {"\"a\"\"b\",\"\"", "\"a\"\"b\",", {Q("a\"b"), QString()}},
  };
  // A list's value is a value text; a plain text is kept as given (see the registry tests).
  TSlot* slot = FList.AddSlotCheckList(Q("List"), Q("List"), nullptr, QString(), true);
  // Serves as the contrast to the check list: given the same input, it must not normalise
  // anything.
  TSlot* text = FList.AddSlotText(Q("Text"), Q("Text"), QString(), true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Assigned);
    text->SetValue(Q(c.Assigned));
    EXPECT_EQ(text->Value(), Q(c.Assigned));
    // For ab"c the text slot above still holds ab"c, while the check list rewrites it with outer
    // quotes and the inner quote doubled.
    slot->SetValue(Q(c.Assigned));
    EXPECT_EQ(slot->Value(), Q(c.ValueText));
    EXPECT_EQ(slot->Values()->ToStringList(), c.Entries);
    // The value text reads back to itself.
    TSlotValues values;
    // Feeds in the normalised text, not the assigned one. This proves the written form stable:
    // reading it and writing it again changes nothing, even where the first assignment did change
    // the text.
    values.SetValue(slot->Value());
    EXPECT_EQ(values.Value(), slot->Value());
  }
}

// Takes one slot through a chain of assignments. Each step relies on the value and flags the step
// before left behind, so steps can't be moved or dropped alone.
TEST_F(TSlotTest, AssignmentRaisesBasicSyncLogicOnlyOnChange) {
  TSlot* slot = FList.AddSlotText(Q("Name"), Q("Name"), Q("a"), true);
  EXPECT_FALSE(slot->Modified());
  EXPECT_FALSE(slot->ModifiedAfterReset());

  // A real change from a to b raises the three events in their fixed order, keeps a as the
  // previous value and sets both flags.
  slot->SetValue(Q("b"));
  EXPECT_EQ(FEvents, (QStringList{Q("basic:Name"), Q("sync:Name"), Q("logic:Name")}));
  EXPECT_EQ(slot->AnteValue(), Q("a"));
  EXPECT_TRUE(slot->Modified());
  EXPECT_TRUE(slot->ModifiedAfterReset());

  // The same value again: no event, Modified false, ModifiedAfterReset untouched.
  FEvents.clear();
  slot->SetValue(Q("b"));
  EXPECT_TRUE(FEvents.isEmpty());
  // Modified speaks of the last assignment, which changed nothing here. ModifiedAfterReset gathers
  // changes until Reset, so it still remembers the step from a to b.
  EXPECT_FALSE(slot->Modified());
  EXPECT_TRUE(slot->ModifiedAfterReset());

  // LogicOff mutes the logic part of exactly one assignment.
  slot->LogicOff();
  slot->SetValue(Q("c"));
  EXPECT_EQ(FEvents, (QStringList{Q("basic:Name"), Q("sync:Name")}));
  // The assignment of c has used up the mute, so the logic is on again without a call to switch it
  // on. The assignment of d below therefore raises all three events.
  EXPECT_TRUE(slot->ExecuteLogic());
  FEvents.clear();
  slot->SetValue(Q("d"));
  EXPECT_EQ(FEvents.size(), 3);

  // Quotes make another text: a change, kept as typed.
  slot->SetValue(Q("x"));
  FEvents.clear();
  // For a text slot, x with quotes and x without are different values. A check list would read
  // both as the same single entry.
  slot->SetValue(Q("\"x\""));
  EXPECT_EQ(slot->Value(), Q("\"x\""));
  EXPECT_EQ(FEvents.size(), 3);

  // Reset clears the gathered flag and brings the previous value up to the current one. Before
  // this call the previous value was the bare x, after it both are the quoted x.
  slot->Reset();
  EXPECT_FALSE(slot->ModifiedAfterReset());
  EXPECT_EQ(slot->AnteValue(), Q("\"x\""));

  FEvents.clear();
  // The argument leaves out the logic event, so clearing logs basic and sync only. An empty value
  // counts as not available too.
  slot->Clear(true);
  EXPECT_TRUE(slot->Empty());
  EXPECT_TRUE(slot->IsNA());
  // Invalidating is not the same as clearing: it stores the text <NA>, and the slot then reports
  // itself as not valid.
  slot->Invalidate();
  EXPECT_EQ(slot->Value(), Q("<NA>"));
  EXPECT_FALSE(slot->Valid());
  // The five entries come from two calls: the first two from Clear(true), which leaves the logic
  // out, the last three from Invalidate, which raises the full set.
  EXPECT_EQ(FEvents, (QStringList{Q("basic:Name"), Q("sync:Name"), Q("basic:Name"), Q("sync:Name"),
                                  Q("logic:Name")}));
}

// Creates one slot per case and checks that value and initial value both hold the normalised text.
// If only one were normalised, a new slot could look changed before anyone touched it.
TEST_F(TSlotTest, InitialValuesAreNormalisedByType) {
  struct TCase {
    int DataType;
    const char* Init;
    const char* Value;
  };
  // Text that can't be read as its type becomes that type's zero: 1.5 as an integer gives 0, not
  // 1, and a bad date gives 1899-12-30, which is day 0. Floats accept a point or a comma and are
  // stored with a comma. Dates are padded, so 2012-3-5 becomes 2012-03-05, and a date with time
  // drops the time at midnight.
  const TCase cases[] = {
      {sviSlotDataType_Text, " a ", " a "},
      {sviSlotDataType_Date, "", "1899-12-30"},
      {sviSlotDataType_Date, "2012-3-5", "2012-03-05"},
      {sviSlotDataType_Date, "nonsense", "1899-12-30"},
      {sviSlotDataType_Integer, "12", "12"},
      {sviSlotDataType_Integer, "1.5", "0"},
      {sviSlotDataType_Integer, "", "0"},
      {sviSlotDataType_Float, "3.5", "3,5"},
      {sviSlotDataType_Float, "-0,25", "-0,25"},
      {sviSlotDataType_Float, "abc", "0"},
      {sviSlotDataType_Float, "", "0"},
      {sviSlotDataType_DateTime, "2013-01-01 14-30-05", "2013-01-01 14-30-05"},
      {sviSlotDataType_DateTime, "2013-01-01 00-00-00", "2013-01-01"},
      {sviSlotDataType_DateTime, "", "1899-12-30"},
      {sviSlotDataType_Time, "", "00-00-00"},
      {sviSlotDataType_Time, "14-30-05", "14-30-05"},
      {sviSlotDataType_Boolean, "1", "1"},
      {sviSlotDataType_Header, "", ""},
      {sviSlotDataType_Color, "255", "255"},
      {sviSlotDataType_SeriesKey, "NAQU", "NAQU"},
  };
  for (const TCase& c : cases) {
    // Puts type and input into the failure message, since several cases share the same input, such
    // as the empty text.
    SCOPED_TRACE(QStringLiteral("%1 '%2'").arg(c.DataType).arg(Q(c.Init)).toStdString());
    TSlot* slot = FList.AddSlot(Q("S"), Q("S"), c.DataType, nullptr, Q(c.Init), true);
    EXPECT_EQ(slot->Value(), Q(c.Value));
    EXPECT_EQ(slot->InitValue(), Q(c.Value));
    EXPECT_FALSE(slot->Modified());
    // Keeps the list empty between cases, so the next slot is again at index 0 and keeps the plain
    // name S. A second slot of the same name in a list gets a prefixed name.
    FList.RemoveSlot(0);
  }
  // Covers the whole loop: neither making a slot with an initial value nor removing it counts as
  // an assignment.
  EXPECT_TRUE(FEvents.isEmpty());
  EXPECT_TRUE(FList.AddSlotHeader(Q("Header A"), Q("A"))->Editable() == false);
  // HighSlot is the slot added last, here the header from the line above. The order of these two
  // checks matters for that reason.
  EXPECT_FALSE(FList.HighSlot()->Savable());
  EXPECT_TRUE(FList.AddSlotText(Q("T"), Q("T"), QString(), true)->Savable());
}

// A text slot whose type changes keeps the text as its initial value, shared with its new
// definition: initialized in the new type it reads as a slot made in that type, and it stays so.
TEST_F(TSlotTest, ASlotChangedToAnotherTypeReadsAsOneMadeInIt) {
  // Has the same shape as the table in the test before. A changed slot must end where a slot made
  // in that type would.
  struct TCase {
    int DataType;
    const char* Init;
    const char* Value;
  };
  // The first row shows the risk: the text slot holds 1.5, and after the change to integer both
  // value and initial value must read 0, with no trace of 1.5 left in either.
  const TCase cases[] = {
      {sviSlotDataType_Integer, "1.5", "0"},
      {sviSlotDataType_Integer, "12", "12"},
      {sviSlotDataType_Float, "3.5", "3,5"},
      {sviSlotDataType_Float, "abc", "0"},
      {sviSlotDataType_Date, "2012-3-5", "2012-03-05"},
      {sviSlotDataType_DateTime, "2013-01-01 00-00-00", "2013-01-01"},
      {sviSlotDataType_Time, "", "00-00-00"},
      {sviSlotDataType_Boolean, "1", "1"},
      {sviSlotDataType_Text, " a ", " a "},
      {sviSlotDataType_SeriesKey, "NAQU", "NAQU"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 '%2'").arg(c.DataType).arg(Q(c.Init)).toStdString());
    TSlot* slot = FList.AddSlotText(Q("Changing"), Q("Changing"), Q(c.Init), true);
    // Passes the original text again as the new initial value, so the change of type, not a
    // different text, must cause the normalising.
    slot->ChangeDataType(c.DataType, Q(c.Init), nullptr);
    EXPECT_EQ(slot->Value(), Q(c.Value));
    EXPECT_EQ(slot->InitValue(), Q(c.Value));
    // Initialize goes back to the initial value. Had the raw text been kept as initial value, it
    // would come back here, for example 3.5 instead of 3,5.
    slot->Initialize(true);
    EXPECT_EQ(slot->Value(), Q(c.Value));
    EXPECT_EQ(slot->InitValue(), Q(c.Value));
    FList.RemoveSlot(0);
  }
}

// ---- typed access ----

TEST_F(TSlotTest, IntegerAndBooleanReads) {
  // One text is read in three ways: as a number, as an ID and as a truth value.
  struct TCase {
    const char* Value;
    int VInteger;
    int VIDInt;
    bool VBoolean;
  };
  // Unreadable text gives 0 as a number but -1 as an ID, so an ID of 0 stays apart from no ID.
  // 99999999999 doesn't fit an int and counts as unreadable rather than wrapping. A leading space
  // is accepted in a number. For truth, 1, true and yes count in any letter case, but 42 doesn't,
  // nor does yes with a trailing space.
  const TCase cases[] = {
      {"42", 42, 42, false},  {" 7", 7, 7, false},   {"-3", -3, -3, false},
      {"x", 0, -1, false},    {"", 0, -1, false},    {"99999999999", 0, -1, false},
      {"1", 1, 1, true},      {"TRUE", 0, -1, true}, {"Yes", 0, -1, true},
      {"yes ", 0, -1, false}, {"0", 0, 0, false},    {"true1", 0, -1, false},
  };
  TSlot* text = FList.AddSlotText(Q("T"), Q("T"), QString(), true);
  TSlot* boolean = FList.AddSlotBoolean(Q("B"), Q("B"), false, true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    text->SetValue(Q(c.Value));
    EXPECT_EQ(text->VInteger(), c.VInteger);
    EXPECT_EQ(text->VIDInt(), c.VIDInt);
    EXPECT_EQ(text->VBoolean(), c.VBoolean);
    // The static helper has to follow the same rule as the slot's own read, so both are checked
    // against one column.
    EXPECT_EQ(TSlot::ValueToBool(Q(c.Value)), c.VBoolean);
    boolean->SetValue(Q(c.Value));
    // A Boolean slot's number follows its truth, not its digits. For Yes the text slot reads 0 and
    // this one 1, and for 42 it is 42 against 0.
    EXPECT_EQ(boolean->VInteger(), c.VBoolean ? 1 : 0);
  }
  boolean->SetVBoolean(true);
  EXPECT_EQ(boolean->Value(), Q("1"));
  boolean->Invert();
  EXPECT_EQ(boolean->Value(), Q("0"));
  // A double negative: setting false to false makes the slot true, so the value goes from 0 back
  // to 1.
  boolean->SetVFalse(false);
  EXPECT_EQ(boolean->Value(), Q("1"));
  // Starts from 1, so that an inversion, if it happened, would show as 0.
  text->SetValue(Q("1"));
  text->Invert(); // Boolean slots only
  EXPECT_EQ(text->Value(), Q("1"));
  // Only 1 counts as true here, unlike the language's own conversion, where 2 would be true as
  // well.
  EXPECT_TRUE(TSlot::IntegerToBool(1));
  EXPECT_FALSE(TSlot::IntegerToBool(2));
}

// Floats are stored as text with a decimal comma, whatever separator they were given with. The
// typed reads and writes convert at the edge.
TEST_F(TSlotTest, FloatReadsAndWritesTheStorageForm) {
  TSlot* slot = FList.AddSlotFloat(Q("F"), Q("F"), 0.5, true);
  EXPECT_EQ(slot->Value(), Q("0,5"));
  struct TCase {
    const char* Value;
    double Float;
  };
  // Both separators and an exponent are read. Text that isn't a number gives 0, and so does 1,5,5:
  // it is not cut to 1,5 at the second comma.
  const TCase cases[] = {{"3,5", 3.5}, {"3.5", 3.5}, {"-1,25E-7", -1.25e-7},
                         {"x", 0},     {"", 0},      {"1,5,5", 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    slot->SetValue(Q(c.Value));
    EXPECT_DOUBLE_EQ(slot->VFloat(), c.Float);
  }
  slot->SetVFloat(1234567.891);
  // The stored text keeps all three decimals and has no thousands separators. VNumericText cuts
  // the same number to two decimals for display, and VFloatToText writes it in full with the
  // separator asked for.
  EXPECT_EQ(slot->Value(), Q("1234567,891"));
  EXPECT_EQ(slot->VNumericText(), Q("1234567,89"));
  EXPECT_EQ(slot->VFloatToText(QLatin1Char('.')), Q("1234567.891"));
  slot->SetVFloat(1e20);
  // Very large numbers switch to the exponent form, written without a plus sign or padding.
  EXPECT_EQ(slot->VFloatToText(QLatin1Char(',')), Q("1E20"));

  // A value object that was never given a value counts as invalid, and the slot then takes <NA>
  // rather than 0. A null pointer, further down, has the same effect.
  TValueObject invalid;
  slot->SetVValueObject(&invalid);
  EXPECT_EQ(slot->Value(), Q("<NA>"));
  TValueObject valid;
  valid.SetValue(2.5);
  slot->SetVValueObject(&valid);
  EXPECT_EQ(slot->Value(), Q("2,5"));
  slot->SetVValueObject(nullptr);
  EXPECT_EQ(slot->Value(), Q("<NA>"));
  EXPECT_EQ(FList.AddSlotText(Q("T"), Q("T"), Q("3,50"), true)->VNumericText(), Q("3,50"));
}

// Dates are numbers of days with the time of day as the fraction, while the slots hold them as
// text with dashes. Both directions are checked for date, date with time, and time.
TEST_F(TSlotTest, DatesAndTimesReadAndWriteTheStorageForm) {
  TSlot* date = FList.AddSlotDate(Q("D"), Q("D"), EncodeDate(2012, 3, 5), true);
  EXPECT_EQ(date->Value(), Q("2012-03-05"));
  EXPECT_EQ(date->VDate(), EncodeDate(2012, 3, 5));
  EXPECT_TRUE(date->IsDate());
  date->SetVDate(EncodeDate(2011, 8, 15));
  EXPECT_EQ(date->Value(), Q("2011-08-15"));
  // AnteDate reads the previous value as a date, so it still gives the date from before the last
  // SetVDate.
  EXPECT_EQ(date->AnteDate(), EncodeDate(2012, 3, 5));
  // An assigned text is kept as given: the missing zero is not filled in. Initial values are
  // normalised, assigned ones are not.
  date->SetValue(Q("2011-8-15"));
  EXPECT_FALSE(date->IsDate()); // reads, but does not write back the same
  date->SetValue(Q("garbage"));
  EXPECT_EQ(date->VDate(), 0);

  // Adding works because the date is a whole number and the time a fraction. 14:30:05 is 52205 of
  // 86400 seconds, about 0.6042 of a day.
  const TDateTime stamp = EncodeDate(2013, 1, 1) + EncodeTime(14, 30, 5);
  TSlot* dateTime = FList.AddSlotDateTime(Q("DT"), Q("DT"), stamp, true);
  EXPECT_EQ(dateTime->Value(), Q("2013-01-01 14-30-05"));
  // Compared with a tolerance, because the fraction passes through text in whole seconds and may
  // come back with a different last bit. 1e-9 of a day is less than a tenth of a millisecond.
  EXPECT_NEAR(dateTime->VDateTime(), stamp, 1e-9);
  dateTime->SetVDateTime(EncodeDate(2013, 1, 1));
  // At midnight the time part is left out, so a date with time can look exactly like a plain date.
  EXPECT_EQ(dateTime->Value(), Q("2013-01-01"));

  // Times whose hours, minutes and seconds would also make a date stay times.
  struct TCase {
    int Hour, Minute, Second;
    const char* Text;
  };
  // The row 10-11-12 is the critical one, since read as a date it would be valid too. The last row
  // checks that midnight is written out in full in a time slot, unlike in a date with time.
  const TCase times[] = {{14, 30, 5, "14-30-05"},
                         {14, 5, 20, "14-05-20"},
                         {10, 11, 12, "10-11-12"},
                         {0, 0, 0, "00-00-00"}};
  TSlot* time = FList.AddSlotTime(Q("Tm"), Q("Tm"), 0, true);
  for (const TCase& c : times) {
    SCOPED_TRACE(c.Text);
    time->SetVTime(EncodeTime(c.Hour, c.Minute, c.Second));
    EXPECT_EQ(time->Value(), Q(c.Text));
    EXPECT_NEAR(time->VTime(), EncodeTime(c.Hour, c.Minute, c.Second), 1e-9);
  }

  // Reading a date from a text that also has a time drops the time. Unreadable text gives 0 in the
  // calls below.
  EXPECT_EQ(TSlot::ValueToDate(Q("2012-03-05 10-00-00")), EncodeDate(2012, 3, 5));
  EXPECT_EQ(TSlot::ValueToDateTime(Q("x")), 0);
  EXPECT_EQ(TSlot::ValueToTime(Q("x")), 0);
}

// Checks the quarter text of a date slot and, apart from any slot, the month helper.
TEST_F(TSlotTest, YearQuarterOfTheDate) {
  struct TCase {
    int Month;
    const char* Expected;
  };
  // Takes months on both sides of the quarter borders, such as 3 and 4 or 9 and 10, where an error
  // of one month would show.
  const TCase cases[] = {{1, "2011-Q1"}, {3, "2011-Q1"},  {4, "2011-Q2"}, {8, "2011-Q3"},
                         {9, "2011-Q3"}, {10, "2011-Q4"}, {12, "2011-Q4"}};
  TSlot* slot = FList.AddSlotDate(Q("D"), Q("D"), 0, true);
  // The slot was made with day 0, which is 30 December 1899, so an unset date still gives a
  // quarter.
  EXPECT_EQ(slot->VDateYearQuarter(), Q("1899-Q4"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Month);
    slot->SetVDate(EncodeDate(2011, c.Month, 15));
    EXPECT_EQ(slot->VDateYearQuarter(), Q(c.Expected));
  }
  // The month is the index, with 0 and 13 added as invalid neighbours that give quarter 0. The
  // array has 14 entries for the loop's 0 to 13, so the two must be changed together.
  const int quarters[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0};
  for (int month = 0; month <= 13; ++month)
    EXPECT_EQ(MonthToQuarter(month), quarters[month]) << month;
  EXPECT_EQ(MonthToQuarter(-1), 0);
}

TEST_F(TSlotTest, FolderFileAndColumnAccess) {
  struct TPathCase {
    const char* Value;
    const char* Folder;
    const char* FilePath;
  };
  // VFolder drops the trailing separator and VFilePath adds one, matching the kind the text uses:
  // the C: path gets a backslash. Two rows are special: an empty text stays empty, so it can't
  // turn into the root folder, and the root itself keeps its only separator.
  const TPathCase paths[] = {
      {"/data/pemla/", "/data/pemla", "/data/pemla/"},
      {"/data/pemla", "/data/pemla", "/data/pemla/"},
      {"C:\\pemla\\", "C:\\pemla", "C:\\pemla\\"},
      {"", "", ""},
      {"/", "/", "/"},
  };
  TSlot* folder = FList.AddSlotFolder(Q("Output Folder"), Q("Output"), QString(), true);
  for (const TPathCase& c : paths) {
    SCOPED_TRACE(c.Value);
    folder->SetValue(Q(c.Value));
    EXPECT_EQ(folder->VFolder(), Q(c.Folder));
    EXPECT_EQ(folder->VFilePath(), Q(c.FilePath));
    // SetVFolder stores the form without the trailing separator, whereas SetValue above keeps the
    // text as given.
    folder->SetVFolder(Q(c.Value));
    EXPECT_EQ(folder->Value(), Q(c.Folder));
  }

  struct TColumnCase {
    int Index;
    const char* Letters;
  };
  // Spreadsheet columns count from 0. 26 single letters take 0 to 25, the 676 pairs take 26 to
  // 701, so 702 is the first triple. The 17576 triples end at 18277. The rows sit on these
  // borders.
  const TColumnCase columns[] = {{0, "A"},    {25, "Z"},    {26, "AA"},
                                 {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"}};
  TSlot* column = FList.AddSlotText(Q("Column"), Q("Column"), QString(), true);
  // An empty text names no column and gives -1, not 0, which would mean column A.
  EXPECT_EQ(column->VExcelColIndex(), -1);
  for (const TColumnCase& c : columns) {
    SCOPED_TRACE(c.Letters);
    column->SetVExcelColIndex(c.Index);
    EXPECT_EQ(column->Value(), Q(c.Letters));
    EXPECT_EQ(column->VExcelColIndex(), c.Index);
  }

  // Relies on the loop above, whose last case left ZZZ in the slot. After Clear there is no
  // character, and the null character is given instead.
  EXPECT_EQ(column->VChar(), QLatin1Char('Z'));
  column->Clear();
  EXPECT_EQ(column->VChar(), QChar(0));
  column->SetVChar(QLatin1Char(';'));
  EXPECT_EQ(column->Value(), Q(";"));
}

// ---- limits ----

TEST_F(TSlotTest, LimitsClampExactlyAsSet) {
  // Without limits, the limiting calls hand values through unchanged and no value is out of range.
  TSlot* slot = FList.AddSlotInteger(Q("Month"), Q("Month"), 5, true);
  EXPECT_FALSE(slot->Limited());
  EXPECT_EQ(slot->LimitedIntValue(-5), -5);
  EXPECT_EQ(slot->LimitedFloatValue(1e9), 1e9);
  EXPECT_FALSE(slot->IsOutOfRangeValue(-5));

  int notices = 0;
  // Counts the notices, so that the effect of the third argument of SetLimits can be told from
  // that of an actual change.
  FList.SetOnSlotLimitsChanged([&notices](TSlot*) { ++notices; });
  slot->SetLimits(1, 12, true);
  slot->SetLimits(1, 12, true); // unchanged: no notice
  slot->SetLimits(1, 13, false);
  slot->SetLimits(1, 12, true);
  // Of the four calls, the first and the last are counted. The second changes nothing, and the
  // third does change the upper limit but passes false, which keeps it silent.
  EXPECT_EQ(notices, 2);

  struct TCase {
    int In;
    int Limited;
    bool OutOfRange;
  };
  // Both limits belong to the range, so 12 and 1 are in range and pass unchanged, while 13 and 0
  // move to the nearer limit.
  const TCase cases[] = {{13, 12, true}, {12, 12, false}, {1, 1, false},
                         {0, 1, true},   {-5, 1, true},   {7, 7, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(slot->LimitedIntValue(c.In), c.Limited);
    EXPECT_EQ(slot->IsOutOfRangeValue(c.In), c.OutOfRange);
  }

  // Rounded limits take halves to even.
  struct TRounding {
    double Min, Max;
    int IntMin, IntMax;
  };
  // 0.5 becomes 0, 1.5 and 2.5 both become 2, and 3.5 becomes 4, while 1.4 and 1.6 round to the
  // nearest as usual. The row with -0.5 and -2.5 has its lower limit above its upper one, and the
  // two are kept as given, not swapped.
  const TRounding roundings[] = {
      {0.5, 2.5, 0, 2}, {1.5, 3.5, 2, 4}, {-0.5, -2.5, 0, -2}, {1.4, 1.6, 1, 2}};
  for (const TRounding& r : roundings) {
    SCOPED_TRACE(r.Min);
    slot->SetLimits(r.Min, r.Max, false);
    EXPECT_EQ(slot->IntegerMin(), r.IntMin);
    EXPECT_EQ(slot->IntegerMax(), r.IntMax);
    EXPECT_EQ(slot->NumericIntMin(), r.IntMin);
  }
  slot->SetLimits(1.5, 3.5, false);
  // Integers are held between the rounded limits 2 and 4, floats between the exact 1.5 and 3.5.
  // The same input 1 therefore gives 2 here and 1.5 below.
  EXPECT_EQ(slot->LimitedIntValue(1), 2);
  EXPECT_EQ(slot->LimitedIntValue(5), 4);
  EXPECT_DOUBLE_EQ(slot->LimitedFloatValue(1), 1.5);
}

// LimitedIntValue and its float counterpart only answer a question. EnforceLimits writes the
// corrected value into the slot, as an assignment with events.
TEST_F(TSlotTest, EnforceLimitsCorrectsIntegerFloatAndDateSlots) {
  struct TCase {
    int DataType;
    const char* Value;
    double Min, Max;
    const char* Expected;
  };
  // Date limits are day numbers: 40000 is 2009-07-06 and 40500 is 2010-11-18, so a date from 2012
  // falls back to the upper one. Float limits are written in the storage form, 0.1 as 0,1. Text
  // slots are left alone, even with limits set.
  const TCase cases[] = {
      {sviSlotDataType_Integer, "20", 1, 12, "12"},
      {sviSlotDataType_Integer, "-3", 1, 12, "1"},
      {sviSlotDataType_Integer, "7", 1, 12, "7"},
      {sviSlotDataType_Integer, "7", 0, 0, "0"},     // unlimited slots are clamped to 0 too
      {sviSlotDataType_Integer, "5", 2.5, 4.5, "4"}, // rounded limits: 2 and 4
      {sviSlotDataType_Float, "0,05", 0.1, 0.9, "0,1"},
      {sviSlotDataType_Float, "2", 0.1, 0.9, "0,9"},
      {sviSlotDataType_Float, "0,5", 0.1, 0.9, "0,5"},
      {sviSlotDataType_Date, "2012-03-05", 40000, 40500, "2010-11-18"},
      {sviSlotDataType_Date, "2001-01-01", 40000, 40500, "2009-07-06"},
      {sviSlotDataType_Text, "abc", 1, 2, "abc"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    TSlot* slot = FList.AddSlot(Q("S"), Q("S"), c.DataType, nullptr, Q(c.Value), true);
    // The limits come after the slot is made, so the starting value may lie outside them. Passing
    // false keeps the change of limits silent.
    slot->SetLimits(c.Min, c.Max, false);
    FEvents.clear();
    // The argument leaves out the logic event, the same way as in Clear(true). Basic and sync
    // events are not looked at here.
    slot->EnforceLimits(true);
    EXPECT_EQ(slot->Value(), Q(c.Expected));
    EXPECT_FALSE(FEvents.contains(Q("logic:S")));
    FList.RemoveSlot(0);
  }
  TSlot* slot = FList.AddSlotInteger(Q("I"), Q("I"), 20, true);
  slot->SetLimits(1, 12, false);
  FEvents.clear();
  // Without the argument, the correction from 20 to 12 behaves like any assignment and raises the
  // three events in order.
  slot->EnforceLimits();
  EXPECT_EQ(FEvents, (QStringList{Q("basic:I"), Q("sync:I"), Q("logic:I")}));
}

// ---- value lists ----

TEST_F(TSlotTest, ValueListsAreClassifiedAndStoresStandForTheirRecords) {
  // These lists must outlive the slots that refer to them, since the slots work on the given list
  // itself and not on a copy, as the checks at the end show.
  TSafeStringList strings;
  TStoreObject store(Q("Frequency"), 5);
  store.DefineFields({"ID", "Name"});
  // The flag makes the list uniform or not. Slots over a uniform list store agent IDs, those over
  // another list store full identities.
  TFakeSlotAgentList agents(false);
  TFakeSlotAgentList uniform(true);
  TSafeObjectList other;
  TValueObject notAList;

  EXPECT_EQ(TSlot::ListValueType(&strings), vltStringList);
  EXPECT_EQ(TSlot::ListValueType(store.Records()), vltRecordList);
  EXPECT_EQ(TSlot::ListValueType(&agents), vltAgentList);
  EXPECT_EQ(TSlot::ListValueType(&uniform), vltUniformAgentList);
  // A plain object list isn't usable as a value list and is classified like an object that is no
  // list at all, or like null.
  EXPECT_EQ(TSlot::ListValueType(&other), vltNone);
  EXPECT_EQ(TSlot::ListValueType(&notAList), vltNone);
  EXPECT_EQ(TSlot::ListValueType(nullptr), vltNone);
  // A store is replaced by its record list, while a list is handed back as it is. Callers can
  // therefore pass either.
  EXPECT_EQ(TSlot::ValueSourceToList(&store), store.Records());
  EXPECT_EQ(TSlot::ValueSourceToList(&strings), &strings);

  TSlot* slot = FList.AddSlotSelectList(Q("Frequency"), Q("Frequency"), &store, QString(), true);
  // The store was given at creation, yet the slot answers with its records. Only the accessor that
  // fits the kind of list answers, the others give null.
  EXPECT_EQ(slot->RecordValueList(), store.Records());
  EXPECT_TRUE(slot->HasObjectValueList());
  EXPECT_EQ(slot->StringValueList(), nullptr);
  EXPECT_EQ(slot->AgentValueList(), nullptr);
  EXPECT_EQ(slot->ValueListObject()->List(), store.Records());

  // A string list given at creation is set to the slot value text form.
  strings.SetDelimiter(QLatin1Char(';'));
  FList.AddSlotSelectList(Q("Choice"), Q("Choice"), &strings, QString(), true);
  // The change is made in the caller's own list: the semicolon set just before is gone. A list
  // whose delimiter matters elsewhere shouldn't be shared with a slot.
  EXPECT_EQ(strings.Delimiter(), QLatin1Char(','));
  EXPECT_EQ(strings.QuoteChar(), QLatin1Char('"'));
  EXPECT_TRUE(strings.StrictDelimiter());
}

// The slot holds one entry's text, not its position. For strings that is the string, for records
// the ID, and for agents the ID or the identity, depending on the list.
TEST_F(TSlotTest, SelectListOverStringsRecordsAndAgents) {
  TSafeStringList strings;
  strings.AddStrings(QStringList{Q("Year"), Q("Quarter"), Q("Month")});
  // Index 1 is turned into the text Quarter at creation. Reading the index later means searching
  // for that text.
  TSlot* slot = FList.AddSlotSelectListIndex(Q("Frequency"), Q("Frequency"), &strings, 1, true);
  EXPECT_EQ(slot->Value(), Q("Quarter"));
  EXPECT_EQ(slot->ValueIndex(), 1);
  slot->SetValue(Q("MONTH"));
  EXPECT_EQ(slot->ValueIndex(), 2); // index look-ups ignore letter case
  EXPECT_TRUE(slot->IsValue(2));
  slot->SetValueIndex(0);
  EXPECT_EQ(slot->Value(), Q("Year"));
  // -1 means no choice and empties the slot. It is also what the index read gives when the value
  // is not found.
  slot->SetValueIndex(-1);
  EXPECT_EQ(slot->Value(), QString());
  EXPECT_EQ(slot->ValueIndex(), -1);
  // Validating an empty choice selects the first entry, so the slot goes from empty to Year.
  slot->Validate();
  EXPECT_EQ(slot->Value(), Q("Year"));
  EXPECT_EQ(slot->VLCount(), 3);
  EXPECT_EQ(slot->VLStrings(2), Q("Month"));
  // An index outside the list gives the text <NA> or a null object. No bounds check is needed
  // before these calls.
  EXPECT_EQ(slot->VLStrings(3), Q("<NA>"));
  EXPECT_EQ(slot->VLStrings(-1), Q("<NA>"));
  EXPECT_EQ(slot->VLObjects(5), nullptr);
  EXPECT_TRUE(slot->IsValidValueIndex(2));
  EXPECT_FALSE(slot->IsValidValueIndex(3));

  // The handler may replace a display string with a non-empty text only.
  FList.SetOnSlotGetVLString([](TSlot*, int AIndex, QString& AText) {
    // The handler renames entry 0 and empties entry 1. The first shows as Yearly, while the second
    // keeps Quarter, since an empty answer is ignored.
    if (AIndex == 0) AText = Q("Yearly");
    if (AIndex == 1) AText.clear();
  });
  EXPECT_EQ(slot->VLStrings(0), Q("Yearly"));
  EXPECT_EQ(slot->VLStrings(1), Q("Quarter"));

  TFakeRecordStore store(Q("Unit"), 7);
  store.DefineFields({"ID", "Name"});
  TRecord* euro = store.AddRecord({"3", "Euro"});
  // Record IDs are texts. 5-2 is not a number and must still work as an ID.
  store.AddRecord({"5-2", "Dollar"});
  // The argument 3 is a record ID here, not a position: the record with ID 3 is at index 0.
  TSlot* unit = FList.AddSlotSelectListID(Q("Unit"), Q("Unit"), store.Records(), 3, true);
  EXPECT_EQ(unit->VRecord(), euro);
  EXPECT_EQ(unit->VObject(), euro);
  EXPECT_EQ(unit->VLRecords(1)->ID(), Q("5-2"));
  EXPECT_EQ(unit->VLStrings(1), Q("Dollar"));
  EXPECT_EQ(unit->IndexOfValueObject(euro), 0);
  EXPECT_EQ(unit->ValueObjectToInternalEntry(euro), Q("3"));
  unit->SetVRecord(nullptr);
  EXPECT_TRUE(unit->Empty());
  EXPECT_EQ(unit->VRecord(), nullptr);
  unit->SetVRecord(euro);
  EXPECT_EQ(unit->Value(), Q("3"));

  // An empty function takes the handler away. Left in place, it would answer for the agent list as
  // well and turn Alpha at index 0 into Yearly.
  FList.SetOnSlotGetVLString({});
  TFakeSlotAgent a(Q("Project-ID-1"), Q("1"), Q("Alpha"));
  TFakeSlotAgent b(Q("Project-ID-2"), Q("2"), Q("Beta"));
  TFakeSlotAgentList agents(false);
  agents.Add(&a);
  agents.Add(&b);
  TSlot* pick = FList.AddSlotSelectListIndex(Q("Project"), Q("Project"), &agents, 1, true);
  // Here the argument is a position again. The agent at index 1 is stored by its full identity, as
  // the list is not uniform.
  EXPECT_EQ(pick->Value(), Q("Project-ID-2"));
  EXPECT_EQ(pick->VObject(), &b);
  EXPECT_EQ(pick->VLStrings(0), Q("Alpha"));
  EXPECT_EQ(pick->ValueObjectToInternalEntry(&a), Q("Project-ID-1"));

  TFakeSlotAgentList uniform(true);
  uniform.Add(&a);
  uniform.Add(&b);
  TSlot* byID = FList.AddSlotSelectListIndex(Q("Uniform"), Q("Uniform"), &uniform, 0, true);
  // The same two agents in a uniform list are stored by ID, so the value is just 1.
  EXPECT_EQ(byID->Value(), Q("1"));
  EXPECT_EQ(byID->VObject(), &a);
  EXPECT_EQ(byID->VAgent(), &a);
  byID->SetVAgent(&b);
  EXPECT_EQ(byID->Value(), Q("2"));
  TFakeSlotAgent refused(Q("Project-ID-x"), Q("x"), Q("Refused"));
  // An agent that is not accepted empties the slot. It does not leave the earlier choice, 2, in
  // place.
  byID->SetVAgent(&refused);
  EXPECT_TRUE(byID->Empty());
  EXPECT_EQ(byID->ValueObjectToInternalEntry(&b), Q("2"));

  // Only select lists answer VObject and ValueIndex.
  TSlot* check = FList.AddSlotCheckList(Q("Check"), Q("Check"), &strings, Q("Year"), true);
  EXPECT_EQ(check->VObject(), nullptr);
  EXPECT_EQ(check->ValueIndex(), -1);
}

// The slot stores the target's identity as text and looks the agent up anew on reading. No pointer
// is kept in the value, so an agent that can't be found simply reads as null.
TEST_F(TSlotTest, AgentSlotsFindLiveAgentsThroughTheDirectory) {
  TFakeSlotAgent owner(Q("Report-IN-0"), QString(), Q("Report"));
  TFakeSlotAgent target(Q("DataItem-ID-7"), Q("7"), Q("GDP"));
  TFakeAgentDirectory directory;
  directory.Agents << &target;
  // The slot is added to the owner agent's own list, because the look-up goes through the owner to
  // its directory. A slot in the fixture's list would have no agent to ask.
  TSlot* slot = owner.Slots->AddSlotAgent(Q("Target"), Q("Target"), &target, true);
  EXPECT_EQ(slot->Value(), Q("DataItem-ID-7"));
  EXPECT_EQ(slot->VAgent(), nullptr); // no directory yet
  // Giving the owner its directory is enough: the slot finds the target now, with no change to the
  // slot itself.
  owner.Directory = &directory;
  EXPECT_EQ(slot->VAgent(), &target);
  EXPECT_EQ(SlotValueDisplayText(slot), Q("GDP"));
  slot->SetVAgent(nullptr);
  EXPECT_TRUE(slot->Empty());
  EXPECT_EQ(SlotValueDisplayText(slot), Q("<none>"));
  slot->SetVAgent(&target);
  EXPECT_EQ(slot->Value(), Q("DataItem-ID-7"));
}

// ---- check lists ----

TEST_F(TSlotTest, CheckingKeepsOneEntryPerIDInCheckingOrder) {
  TSafeStringList strings;
  strings.AddStrings(QStringList{Q("a"), Q("b"), Q("c,d")});
  TSlot* slot = FList.AddSlotCheckList(Q("Items"), Q("Items"), &strings, QString(), true);
  // Entries are stored in the order they were checked: position 2 first, then 0. The entry with a
  // comma is quoted, so the comma is not taken for a separator.
  slot->SetVChecked(2, true);
  slot->SetVChecked(0, true);
  EXPECT_EQ(slot->Value(), Q("\"c,d\",a"));
  EXPECT_EQ(slot->AnteValue(), Q("\"c,d\""));

  FEvents.clear();
  // These three calls change nothing and must stay silent. Comparing letter case here would have
  // added A as a second entry.
  slot->SetVIDChecked(Q("a"), true); // already there
  slot->SetVIDChecked(Q("A"), true); // differs only in letter case
  slot->SetVChecked(7, true);        // outside the list
  EXPECT_TRUE(FEvents.isEmpty());
  EXPECT_EQ(slot->VCheckedCount(), 2);
  EXPECT_TRUE(slot->VChecked(0));
  EXPECT_FALSE(slot->VChecked(1));
  EXPECT_FALSE(slot->VChecked(9));
  // The ID is passed without quotes. Quoting belongs to the stored text only, and the search
  // compares whole entries without regard to letter case.
  EXPECT_TRUE(slot->VIDChecked(Q("C,D")));
  // An empty ID is never checked, so an entry left blank can't be mistaken for a choice.
  EXPECT_FALSE(slot->VIDChecked(QString()));
  EXPECT_FALSE(slot->FullyChecked());

  slot->LogicOff();
  // Unchecking ignores letter case as well, so A removes a. The events lack logic because of
  // LogicOff, and this one change has used the mute up.
  slot->SetVIDChecked(Q("A"), false);
  EXPECT_EQ(slot->Value(), Q("\"c,d\""));
  EXPECT_EQ(FEvents, (QStringList{Q("basic:Items"), Q("sync:Items")}));
  EXPECT_TRUE(slot->ExecuteLogic());

  // Checking everything writes the entries in list order, so the earlier checking order is lost:
  // c,d moves from the front to the end.
  slot->CheckAll();
  EXPECT_EQ(slot->Value(), Q("a,b,\"c,d\""));
  EXPECT_TRUE(slot->FullyChecked());
  slot->UnCheckAll();
  EXPECT_TRUE(slot->Empty());
  // Checking by ID does not ask the value list: 5 is not in it and is taken. Checking by position,
  // above, ignored 7 because there is no such position.
  slot->SetVIDIntChecked(5, true);
  EXPECT_TRUE(slot->VIDIntChecked(5));

  // A text slot has no check operations.
  TSlot* text = FList.AddSlotText(Q("T"), Q("T"), QString(), true);
  text->SetVIDChecked(Q("a"), true);
  EXPECT_TRUE(text->Empty());
}

// A long checked text answers as a short one does: letter case ignored, quoted entries whole, the
// first of repeated entries, and the text as it is after every change.
TEST_F(TSlotTest, LongCheckedTextsAnswerAsShortOnes) {
  TSlot* slot = FList.AddSlotCheckList(Q("Items"), Q("Items"), nullptr, QString(), true);
  QStringList many;
  // Makes a text of 400 entries, id0 to id399, more than 2000 characters long.
  for (int i = 0; i < 400; ++i)
    many << Q("id") + QString::number(i);
  const QString plain = many.join(QLatin1Char(','));
  // The rows guard against matching pieces of text. id3990 starts with the real entry id399, and c
  // is part of the quoted c,d. A trailing comma makes an empty entry, which still does not count
  // as checked.
  const struct {
    const char* Case;
    QString Value;
    const char* Entry;
    bool Checked;
  } cases[] = {
      {"first", plain, "id0", true},
      {"last", plain, "id399", true},
      {"letter case", plain, "ID17", true},
      {"a part of an entry", plain, "id3990", false},
      {"absent", plain, "x", false},
      {"empty entry after a trailing comma", plain + Q(","), "", false},
      {"quoted entry whole", plain + Q(",\"c,d\""), "C,D", true},
      {"quoted entry's part", plain + Q(",\"c,d\""), "c", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    slot->SetValue(c.Value);
    EXPECT_EQ(slot->VIDChecked(Q(c.Entry)), c.Checked);
  }
  // Changed in place, the text answers anew; a repeated entry goes with its first place.
  slot->SetValue(plain);
  // Asks once before the change, so that an answer remembered from the old text would be caught by
  // the check after it.
  ASSERT_TRUE(slot->VIDChecked(Q("id5")));
  slot->SetVIDChecked(Q("id5"), false);
  EXPECT_FALSE(slot->VIDChecked(Q("id5")));
  EXPECT_TRUE(slot->VIDChecked(Q("id6")));
  slot->SetVIDChecked(Q("new"), true);
  EXPECT_TRUE(slot->VIDChecked(Q("NEW")));
  // Expects id0 to id4, then id6 to id399, then the new entry: taking one out leaves the others in
  // order, and an added one goes to the end.
  EXPECT_EQ(slot->Value(),
            many.mid(0, 5).join(Q(",")) + Q(",") + many.mid(6).join(Q(",")) + Q(",new"));
  slot->SetValue(plain + Q(",id7"));
  slot->SetVIDChecked(Q("id7"), false);
  // The text held id7 twice, in its old place and at the end. The commas on both sides keep the
  // search from matching id70 and its neighbours.
  EXPECT_FALSE(slot->Value().contains(Q(",id7,")));
  EXPECT_TRUE(slot->Value().endsWith(Q(",id7")));
}

TEST_F(TSlotTest, CheckListEditabilityAndValidity) {
  TSafeStringList empty;
  TSlot* none = FList.AddSlotCheckList(Q("None"), Q("None"), &empty, QString(), true);
  EXPECT_FALSE(none->Editable());
  EXPECT_EQ(SlotValueDisplayText(none), Q("<no entries>"));
  TSlot* missing = FList.AddSlotCheckList(Q("Missing"), Q("Missing"), nullptr, QString(), true);
  // The handler says yes, but a check list without a value list can't be edited regardless.
  FList.SetOnSlotGetEditable([](TSlot*) { return true; });
  EXPECT_FALSE(missing->Editable());

  TSafeStringList strings;
  // The <NA> entry is part of the list but does not count as a valid choice, so 3 of the 4 entries
  // remain.
  strings.AddStrings(QStringList{Q("a"), Q("<NA>"), Q("b"), Q("c")});
  TSlot* slot = FList.AddSlotCheckList(Q("Items"), Q("Items"), &strings, Q("b,zz,a,<NA>"), true);
  EXPECT_TRUE(slot->Editable());
  EXPECT_EQ(slot->VValidListCount(), 3);
  // Removes zz, which is not in the list, and <NA>, which is not valid. What is left keeps its
  // order, b before a.
  slot->Validate();
  EXPECT_EQ(slot->Value(), Q("b,a"));
  slot->CheckAll();
  EXPECT_EQ(slot->Value(), Q("a,b,c"));
  // Fully checked is measured against the valid entries, so it holds with <NA> left out.
  EXPECT_TRUE(slot->FullyChecked());

  // Validity comes from the handler when one is set.
  FList.SetOnSlotGetValid([](TSlot*, const QString& AValue, TObject*) { return AValue != Q("b"); });
  // The count is 3 again, but of other entries: the handler refuses b and accepts <NA>, leaving a,
  // <NA> and c.
  EXPECT_EQ(slot->VValidListCount(), 3);
  slot->Validate();
  EXPECT_EQ(slot->Value(), Q("a,c"));

  TSlotValues merged;
  merged.SetValue(Q("C,d,\"e,f\""));
  // Merging appends what is missing. C matches the present c and is skipped, while d and the
  // quoted entry are added at the end.
  slot->MergeValues(&merged);
  EXPECT_EQ(slot->Value(), Q("a,c,d,\"e,f\""));
  TSlot* count = FList.AddSlotListCount(Q("Count"), Q("Count"), &strings);
  EXPECT_FALSE(count->InitEditable());
  // The count is not kept up to date by itself: a new count slot shows 0 until Update is called.
  // It then gives the 3 valid entries, not the 4 in the list.
  count->Update();
  EXPECT_EQ(count->VInteger(), 3);
}

TEST_F(TSlotTest, AgentCheckListsUseIDsOrIdentities) {
  TFakeSlotAgent a(Q("Item-ID-1"), Q("1"), Q("A"));
  TFakeSlotAgent refused(Q("Item-ID-x"), Q("x"), Q("X"));
  TFakeSlotAgentList uniform(true);
  uniform.Add(&a);
  TFakeSlotAgentList plain(false);
  plain.Add(&a);
  TSlot* byID = FList.AddSlotCheckList(Q("U"), Q("U"), &uniform, QString(), true);
  TSlot* byIdentity = FList.AddSlotCheckList(Q("P"), Q("P"), &plain, QString(), true);
  TSlot* noList = FList.AddSlotCheckList(Q("N"), Q("N"), nullptr, QString(), true);

  // Of the three calls, only the first has an effect: neither the refused agent nor the null
  // pointer adds an entry or disturbs the one already there.
  byID->SetVAgentChecked(&a, true);
  byID->SetVAgentChecked(&refused, true);
  byID->SetVAgentChecked(nullptr, true);
  EXPECT_EQ(byID->Value(), Q("1"));
  EXPECT_TRUE(byID->VAgentChecked(&a));
  EXPECT_FALSE(byID->VAgentChecked(&refused));
  byIdentity->SetVAgentChecked(&a, true);
  EXPECT_EQ(byIdentity->Value(), Q("Item-ID-1"));
  // With no value list the slot stays empty, since it is the list that decides between ID and
  // identity.
  noList->SetVAgentChecked(&a, true);
  EXPECT_TRUE(noList->Empty());
  byIdentity->SetVAgentChecked(&a, false);
  EXPECT_TRUE(byIdentity->Empty());
}

// Washing removes entries whose object is known to be gone. How that is known depends on the kind
// of value list, so each kind has its own part here.
TEST_F(TSlotTest, WashDropsEntriesWhoseObjectsAreGone) {
  TFakeRecordStore store(Q("Unit"), 7);
  store.DefineFields({"ID", "Name"});
  store.AddRecord({"1", "One"});
  store.AddRecord({"3", "Three"});
  TSlot* records = FList.AddSlotCheckList(Q("R"), Q("R"), store.Records(), Q("3,2,1"), true);
  // No record has the ID 2, so it goes. The others keep the order of the value, 3 before 1, not
  // that of the store.
  records->Wash();
  EXPECT_EQ(records->Value(), Q("3,1"));

  TFakeSlotAgent owner(Q("Report-IN-0"), QString(), Q("Report"));
  TFakeAgentDirectory directory;
  // Names the identity that the directory reports as no longer defined. What counts is this
  // answer, not membership in the agent list, which is empty: Item-ID-1 and Tool_x both stay.
  directory.Undefined << Q("Item-ID-9");
  owner.Directory = &directory;
  TFakeSlotAgentList agents(false);
  TSlot* identities =
      owner.Slots->AddSlotCheckList(Q("A"), Q("A"), &agents, Q("Item-ID-9,Item-ID-1,Tool_x"), true);
  identities->Wash();
  EXPECT_EQ(identities->Value(), Q("Item-ID-1,Tool_x"));

  TFakeSlotAgentList uniform(true);
  TSlot* ids = FList.AddSlotCheckList(Q("U"), Q("U"), &uniform, Q("1,2,3"), true);
  ids->Wash(); // not bound to a definition table: nothing happens
  EXPECT_EQ(ids->Value(), Q("1,2,3"));
  // With the definition table in place, the IDs can be checked against its records 1 and 3, and
  // the same call now drops the 2.
  uniform.Definitions = store.Records();
  ids->Wash();
  EXPECT_EQ(ids->Value(), Q("1,3"));

  TSafeStringList strings;
  TSlot* text = FList.AddSlotCheckList(Q("S"), Q("S"), &strings, Q("q"), true);
  // Plain strings have no objects behind them, so q stays although the list doesn't contain it.
  // Dropping such entries is the work of Validate.
  text->Wash();
  EXPECT_EQ(text->Value(), Q("q"));
}

TEST_F(TSlotTest, OrderedListsReorderTheirValueList) {
  TSafeStringList strings;
  strings.AddStrings(QStringList{Q("a"), Q("b"), Q("c")});
  // Making the slot already rearranges the caller's list to match the value. The string b is not
  // named in it and is gone from the list.
  TSlot* slot = FList.AddSlotOrderedList(Q("Order"), Q("Order"), &strings, Q("c,a"), true);
  EXPECT_EQ(strings.ToStringList(), (QStringList{Q("c"), Q("a")}));
  EXPECT_EQ(SlotValueDisplayText(slot), Q("2 entries"));
  // A registry read sets the order in the same way, and b comes back because the stored text names
  // it.
  slot->ReadRegistry(Q("b,c,a"));
  EXPECT_EQ(strings.ToStringList(), (QStringList{Q("b"), Q("c"), Q("a")}));
  EXPECT_EQ(slot->RegistryValue(), Q("b,c,a"));

  TFakeSlotAgentList agents(true);
  FList.AddSlotOrderedList(Q("Agents"), Q("Agents"), &agents, Q("2,1"), true);
  // The agent list is asked to sort itself and receives the value text. The fake keeps the texts
  // it was given, so one entry means exactly one request.
  EXPECT_EQ(agents.SortedBy, (QStringList{Q("2,1")}));

  TFakeRecordStore store(Q("Unit"), 7);
  store.DefineFields({"ID", "Name"});
  store.AddRecord({"3", "Three"});
  store.AddRecord({"5", "Five"});
  store.AddRecord({"7", "Seven"});
  // The named records move to the front in the order of the value, 7 before 3. The record 5, which
  // is not named, is not looked at here.
  FList.AddSlotOrderedList(Q("Records"), Q("Records"), store.Records(), Q("7,3"), true);
  EXPECT_EQ(store.Records()->Records(0)->ID(), Q("7"));
  EXPECT_EQ(store.Records()->Records(1)->ID(), Q("3"));
}

// ---- display texts ----

TEST_F(TSlotTest, DisplayTextsOfEveryDataType) {
  TFakeStoreDirectory stores;
  TFakeRecordStore seriesTypes(Q("SeriesType"), 1), displayTypes(Q("DisplayType"), 2),
      frequencies(Q("Frequency"), 3), csaTypes(Q("CSAType"), 4);
  // The stores are entered under their table names, by which the series key looks its names up
  // later.
  for (TFakeRecordStore* store : {&seriesTypes, &displayTypes, &frequencies, &csaTypes}) {
    store->DefineFields({"ID", "Name"});
    stores.LocalStores.insert(store->GetTableName(), store);
  }
  seriesTypes.AddRecord({"1", "Nominal"});
  displayTypes.AddRecord({"0", "Level"});
  frequencies.AddRecord({"2", "Quarter"});
  csaTypes.AddRecord({"0", "Unadjusted"});
  // Has to be set before a series key is displayed, because its four names come from these stores.
  Services().Stores = &stores;

  TSafeStringList noYes;
  noYes.AddStrings(QStringList{Q("off"), Q("on")});
  TSafeStringList strings;
  strings.AddStrings(QStringList{Q("x"), Q("y"), Q("z")});
  TFakeRecordStore units(Q("Unit"), 9);
  units.DefineFields({"ID", "Name"});
  units.AddRecord({"3", "Euro"});
  TFakeSlotAgent agent(Q("Item-ID-1"), Q("1"), Q("GDP"));
  TFakeSlotAgentList agents(false);
  agents.Add(&agent);

  // The slot is made by a function rather than held in the table, so that each one is created in
  // an empty list when its turn comes and can be removed again.
  struct TCase {
    std::function<TSlot*()> Make;
    const char* Expected;
  };
  TSlotList& l = FList;
  const TCase cases[] = {
      {[&] { return l.AddSlotText(Q("a"), Q("a"), Q("free text"), true); }, "free text"},
      {[&] { return l.AddSlotFolder(Q("a"), Q("a"), Q("/tmp/x/"), true); }, "/tmp/x/"},
      {[&] { return l.AddSlotFile(Q("a"), Q("a"), Q("/tmp/x.csv"), true); }, "/tmp/x.csv"},
      {[&] { return l.AddSlotDate(Q("a"), Q("a"), 0, true); }, "<none>"},
      {[&] { return l.AddSlotDate(Q("a"), Q("a"), EncodeDate(2012, 3, 5), true); }, "05.03.2012"},
      {[&] { return l.AddSlotInteger(Q("a"), Q("a"), -12, true); }, "-12"},
      {[&] { return l.AddSlotFloat(Q("a"), Q("a"), 0.25, true); }, "0,25"},
      {[&] { return l.AddSlotFloat(Q("a"), Q("a"), 0.5, true); }, "0,50"},
      {[&] { return l.AddSlotFloat(Q("a"), Q("a"), 1234567.891, true); }, "1234567,89"},
      {[&] { return l.AddSlotBoolean(Q("a"), Q("a"), true, true); }, "yes"},
      {[&] { return l.AddSlotBoolean(Q("a"), Q("a"), false, true); }, "no"},
      {[&] { return l.AddSlotBoolean(Q("a"), Q("a"), &noYes, true, true); }, "on"},
      {[&] { return l.AddSlotSelectList(Q("a"), Q("a"), &strings, Q("y"), true); }, "y"},
      {[&] { return l.AddSlotSelectList(Q("a"), Q("a"), &strings, Q("q"), true); }, "q"},
      {[&] { return l.AddSlotSelectListID(Q("a"), Q("a"), units.Records(), 3, true); }, "Euro"},
      {[&] { return l.AddSlotSelectListID(Q("a"), Q("a"), units.Records(), 4, true); }, "<none>"},
      {[&] { return l.AddSlotSelectList(Q("a"), Q("a"), &agents, Q("Item-ID-1"), true); }, "GDP"},
      {[&] { return l.AddSlotSelectList(Q("a"), Q("a"), &agents, QString(), true); }, "<none>"},
      {[&] { return l.AddSlotCheckList(Q("a"), Q("a"), &strings, Q("x"), true); },
       "1 checked entry"},
      {[&] { return l.AddSlotCheckList(Q("a"), Q("a"), &strings, Q("x,y,z"), true); },
       "3 checked entries"},
      {[&] { return l.AddSlotCheckList(Q("a"), Q("a"), &strings, QString(), true); },
       "0 checked entries"},
      {[&] { return l.AddSlotCheckList(Q("a"), Q("a"), nullptr, Q("x"), true); }, "<no entries>"},
      {[&] { return l.AddSlotAgent(Q("a"), Q("a"), Q("Item-ID-1"), true); },
       "<none>"}, // no directory
      {[&] { return l.AddSlotListCount(Q("a"), Q("a"), &strings); }, "0"},
      {[&] { return l.AddSlotDateTime(Q("a"), Q("a"), 0, true); }, "<none>"},
      {[&] {
         // Stored with dashes in both parts, but displayed with points in the date and colons in
         // the time.
         return l.AddSlotDateTime(Q("a"), Q("a"), EncodeDate(2013, 1, 1) + EncodeTime(14, 30, 5),
                                  true);
       },
       "01.01.2013 14:30:05"},
      {[&] { return l.AddSlotOrderedList(Q("a"), Q("a"), nullptr, QString(), true); }, "<empty>"},
      {[&] { return l.AddSlotOrderedList(Q("a"), Q("a"), nullptr, Q("k"), true); }, "1 entry"},
      {[&] { return l.AddSlotOrderedList(Q("a"), Q("a"), nullptr, Q("k,l,m"), true); },
       "3 entries"},
      {[&] { return l.AddSlotHeader(Q("a"), Q("Section")); }, ""},
      {[&] { return l.AddSlotFileName(Q("a"), Q("a"), Q("out.xlsx"), true); }, "out.xlsx"},
      {[&] { return l.AddSlotTime(Q("a"), Q("a"), 0, true); }, "<none>"},
      {[&] { return l.AddSlotTime(Q("a"), Q("a"), EncodeTime(14, 5, 20), true); }, "14:05:20"},
      {[&] { return l.AddSlotColor(Q("a"), Q("a"), int(RGBToColor(255, 0, 0)), true); }, "255"},
      {[&] { return l.AddSlotSeriesKey(Q("a"), Q("a"), Q("NAQU"), true); },
       "Nominal,Level,Quarter,Unadjusted"},
      {[&] { return l.AddSlotSeriesKey(Q("a"), Q("a"), Q("PJ"), true); },
       "<Series Type>,<Display Type>,<Frequency>,<CSA-Type>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    TSlot* slot = c.Make();
    EXPECT_EQ(SlotValueDisplayText(slot), Q(c.Expected));
    FList.RemoveSlot(0);
  }
  // A missing slot gives an empty text, so callers need no null check.
  EXPECT_EQ(SlotValueDisplayText(nullptr), QString());

  // A select list over strings shows the handler's text for its value when there is one.
  TSlot* slot = FList.AddSlotSelectList(Q("s"), Q("s"), &strings, Q("z"), true);
  FList.SetOnSlotGetVLString([](TSlot*, int AIndex, QString& AText) {
    // The value z is at position 2, and the handler is asked by position. That it renames nothing
    // else does not matter here.
    if (AIndex == 2) AText = Q("Zed");
  });
  EXPECT_EQ(SlotValueDisplayText(slot), Q("Zed"));
}

// Turns what a user typed into the stored form. It is stricter than reading a stored truth value,
// where TRUE in capitals counts as true.
TEST_F(TSlotTest, EnteredTextsBecomeValues) {
  TSafeStringList noYes;
  noYes.AddStrings(QStringList{Q("No"), Q("Yes")});
  TSlot* plain = FList.AddSlotBoolean(Q("b"), Q("b"), false, true);
  // The second entry of the list is the word for true, the first the word for false.
  TSlot* listed = FList.AddSlotBoolean(Q("l"), Q("l"), &noYes, false, true);
  TSlot* text = FList.AddSlotText(Q("t"), Q("t"), QString(), true);
  struct TCase {
    const char* Text;
    const char* Plain;
    const char* Listed;
  };
  // Without a list, the words 1, true and yes are taken in exactly this spelling, so Yes gives 0.
  // With a list, the second entry is compared without regard to letter case, and 1 and true mean
  // nothing. A text slot passes everything through.
  const TCase cases[] = {{"yes", "1", "1"},  {"Yes", "0", "1"}, {"1", "1", "0"}, {"true", "1", "0"},
                         {"TRUE", "0", "0"}, {"no", "0", "0"},  {"", "0", "0"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(SlotTextToValue(plain, Q(c.Text)), Q(c.Plain));
    EXPECT_EQ(SlotTextToValue(listed, Q(c.Text)), Q(c.Listed));
    EXPECT_EQ(SlotTextToValue(text, Q(c.Text)), Q(c.Text));
  }
  // A list of fewer than two entries is not taken.
  TSafeStringList one;
  one.Add(Q("only"));
  // With a single entry there would be no word for one of the two states, so the slot ends up
  // without a value list.
  EXPECT_FALSE(FList.AddSlotBoolean(Q("o"), Q("o"), &one, true, true)->HasValueList());
}

// ---- answers through the owner list ----

TEST_F(TSlotTest, HandlersAnswerForTheSlot) {
  // Made as not editable and without handlers, so the first checks show the slot's own answers.
  TSlot* slot = FList.AddSlotText(Q("Name"), QString(), Q("v"), false);
  EXPECT_EQ(slot->Caption(), Q("Name")); // an empty caption falls back to the name
  EXPECT_TRUE(slot->Enabled());
  EXPECT_FALSE(slot->Editable());
  EXPECT_TRUE(slot->Savable());
  EXPECT_TRUE(slot->AutoAccept());

  // Appends to the caption it is given. The result is just the exclamation mark, so the handler
  // receives the empty caption as set, not the name that stands in for it.
  FList.SetOnSlotGetCaption([](TSlot*, QString& ACaption) { ACaption += Q("!"); });
  FList.SetOnSlotGetEnabled([](TSlot*) { return true; });
  FList.SetOnSlotGetEditable([](TSlot*) { return true; });
  FList.SetOnSlotGetSavable([](TSlot*) { return false; });
  FList.SetOnSlotGetAutoAccept([](TSlot*) { return false; });
  EXPECT_EQ(slot->Caption(), Q("!"));
  EXPECT_TRUE(slot->Editable());
  EXPECT_FALSE(slot->Savable());
  EXPECT_FALSE(slot->AutoAccept());
  // Being hidden wins over the handler, which still says the slot is enabled.
  slot->SetHidden(true);
  EXPECT_FALSE(slot->Enabled());
  EXPECT_TRUE(slot->Disabled());

  FList.SetOnSlotGetSavable([](TSlot*) { return true; });
  // A definitional slot is not saved, even though the handler has just been set to allow it, and
  // so it doesn't count as changed against the registry either.
  slot->SetDefinitional(true);
  EXPECT_FALSE(slot->Savable());
  EXPECT_FALSE(slot->RegistryModified());
}

TEST_F(TSlotTest, CaptionChangesRedrawTheAgentRow) {
  TFakeSlotAgent agent(Q("A-IN-0"), QString(), Q("A"));
  // Takes index 0, so that the slot under test gets index 1 and a redraw of the wrong row would be
  // noticed.
  agent.Slots->AddSlotText(Q("x"), Q("X"), QString(), true);
  TSlot* slot = agent.Slots->AddSlotText(Q("y"), Q("Y"), QString(), true);
  // The same caption again must not cause a redraw. The list of redraws below holds a single 1,
  // the index of the slot, from the second call.
  slot->SetCaption(Q("Y"));
  slot->SetCaption(Q("Why"));
  EXPECT_EQ(slot->Caption(), Q("Why"));
  EXPECT_EQ(agent.CaptionRedraws, QList<int>{1});
  EXPECT_TRUE(slot->IsALTSlot());
  EXPECT_EQ(slot->Agent(), static_cast<ISlotAgent*>(&agent));
  // A slot in a list without an agent has no row to redraw.
  EXPECT_FALSE(FList.AddSlotText(Q("z"), Q("z"), QString(), true)->IsALTSlot());
}

// Keeps the value as it was at the time of each read, so the list shows how often the block was
// fed and with what.
class TRecordingBlock : public ISlotBlock {
public:
  void ReadSlot(TSlot* ASlot) override { Read << ASlot->Value(); }
  QStringList Read;
};

TEST_F(TSlotTest, OnlyAgentSlotsFeedTheirBlock) {
  TRecordingBlock block;
  TFakeSlotAgent agent(Q("A-IN-0"), QString(), Q("A"));
  TSlot* agentSlot = agent.Slots->AddSlotText(Q("Block Caption"), Q("Caption"), QString(), true);
  agentSlot->SetBlock(&block);
  // Feeds the block once, by the assignment. Attaching the block a line earlier did not feed it,
  // or the list would start with an empty text.
  agentSlot->SetValue(Q("one"));
  TSlot* windowSlot = FList.AddSlotText(Q("Block Caption"), Q("Caption"), QString(), true);
  windowSlot->SetBlock(&block);
  windowSlot->SetValue(Q("two"));
  EXPECT_EQ(block.Read, QStringList{Q("one")});
  EXPECT_TRUE(agentSlot->IsBlockSlot());
  // The slot outside an agent still belongs to its block and is found through it, although its
  // values are not passed on.
  EXPECT_EQ(FList.GetGroupMasterByBlock(&block), windowSlot);
}

// ---- names, groups, copies ----

TEST_F(TSlotTest, NameIDSplitsTheNameBase) {
  // The name ends in digits, but they aren't taken for an ID by themselves. Until an ID is set,
  // the whole name is the base and the ID reads -1.
  TSlot* slot =
      FList.AddSlotCheckList(Q("Download Records12"), Q("Download"), nullptr, QString(), true);
  EXPECT_EQ(slot->IDNameBase(), Q("Download Records12"));
  EXPECT_EQ(slot->NameIDInt(), -1);
  // Setting the ID tells the slot which ending of its name is the ID, and the base becomes the
  // name without it. The name itself stays the same.
  slot->SetNameID(Q("12"));
  EXPECT_EQ(slot->IDNameBase(), Q("Download Records"));
  EXPECT_EQ(slot->NameIDInt(), 12);
  EXPECT_TRUE(slot->IsIDSlot(Q("Download Records")));
  EXPECT_TRUE(slot->IsIDSlot(Q("Download Records"), 12));
  EXPECT_FALSE(slot->IsIDSlot(Q("Download Records"), 13));
  EXPECT_TRUE(slot->IsSlot(Q("Download Records12"), true));
  EXPECT_TRUE(slot->NameContains(Q("Records1")));
  slot->SetNameID(QString());
  EXPECT_EQ(slot->IDNameBase(), Q("Download Records")); // an empty ID leaves the base
}

TEST_F(TSlotTest, GroupMastersAndExpansion) {
  TSlot* master = FList.AddSlotText(Q("m"), Q("m"), QString(), true);
  // The first slot with a group index becomes the master, and later ones with the same index its
  // children. The order of adding therefore decides the roles.
  master->SetGroupIndex(0);
  TSlot* child1 = FList.AddSlotText(Q("c1"), Q("c1"), QString(), true);
  child1->SetGroupIndex(0);
  TSlot* child2 = FList.AddSlotText(Q("c2"), Q("c2"), QString(), true);
  child2->SetGroupIndex(0);
  TSlot* single = FList.AddSlotText(Q("s"), Q("s"), QString(), true);

  EXPECT_TRUE(master->IsGroupMaster());
  EXPECT_EQ(child1->GroupMaster(), master);
  // Children are counted from 0 without the master.
  EXPECT_EQ(child1->GroupChildIndex(), 0);
  EXPECT_EQ(child2->GroupChildIndex(), 1);
  EXPECT_TRUE(child2->IsGroupChild());
  EXPECT_FALSE(single->Grouped());
  EXPECT_TRUE(single->Expanded()); // no master: always expanded

  QList<TSlot*> changed;
  FList.SetOnSlotExpansionChanged([&changed](TSlot* ASlot) { changed << ASlot; });
  EXPECT_FALSE(child1->Expanded());
  child2->Expand(); // a child passes it to its master
  EXPECT_TRUE(master->Expanded());
  EXPECT_TRUE(child1->Expanded());
  master->Expand(); // unchanged: no event
  single->Collapse();
  // One event came from four steps that could have raised one: it names the master, although the
  // call was made on a child. The repeated Expand and the Collapse of a slot without a group are
  // silent.
  EXPECT_EQ(changed, QList<TSlot*>{master});

  // The handler's answer replaces the stored state while it is set. Taking it away brings the
  // stored state back, which the copy below relies on.
  FList.SetOnSlotGetExpanded([](TSlot*, bool) { return false; });
  EXPECT_FALSE(child1->Expanded());
  FList.SetOnSlotGetExpanded({});

  TSlotList copyList;
  // The copied children must point to the master in their own list, not to the one in the source.
  // The expanded state comes along.
  copyList.Clone(&FList);
  EXPECT_EQ(copyList.GetSlot(2)->GroupMaster(), copyList.GetSlot(0));
  EXPECT_TRUE(copyList.GetSlot(0)->Expanded());
  // A group index of -1 takes the slot out of its group.
  child1->SetGroupIndex(-1);
  EXPECT_EQ(child1->GroupMaster(), nullptr);
}

TEST_F(TSlotTest, CopiesTakeEverythingButTheRegistryValue) {
  TSafeStringList strings;
  strings.AddStrings(QStringList{Q("a"), Q("b")});
  TSlot* source = FList.AddSlotSelectList(Q("Pick"), Q("Pick it"), &strings, Q("a"), false);
  // Makes the value differ from the initial value, so the copy has to carry both, and the previous
  // value too.
  source->SetValue(Q("b"));
  // Set so that the empty registry value of the copy below proves something.
  source->SetRegistryValue(Q("a"));
  source->SetLimits(1, 5, false);
  source->SetNumericInc(0.5);
  source->SetSection(Q("Header Main"));
  source->SetSystem(true);
  source->SetAllowNA(true);
  source->SetInitSavable(false);

  TSlotList other;
  TSlot* copy = other.AddSlotCopy(Q("Pick"), source);
  EXPECT_EQ(copy->Value(), Q("b"));
  EXPECT_EQ(copy->AnteValue(), Q("a"));
  EXPECT_EQ(copy->InitValue(), Q("a"));
  EXPECT_EQ(copy->RegistryValue(), QString());
  EXPECT_EQ(copy->Caption(), Q("Pick it"));
  // The copy refers to the same list object. The list is not duplicated, so it must outlive both
  // slots.
  EXPECT_EQ(copy->ValueList(), &strings);
  EXPECT_FALSE(copy->InitEditable());
  EXPECT_FALSE(copy->InitSavable());
  EXPECT_TRUE(copy->System());
  EXPECT_TRUE(copy->AllowNA());
  EXPECT_EQ(copy->Section(), Q("Header Main"));
  EXPECT_EQ(copy->NumericMax(), 5);
  EXPECT_EQ(copy->NumericInc(), 0.5);
  // Holds although the registry values differ, so these don't take part in the comparison.
  EXPECT_TRUE(copy->Equals(source));
  copy->SetValue(Q("a"));
  EXPECT_FALSE(copy->Equals(source));
  EXPECT_FALSE(copy->Equals(nullptr));

  TSlot* adopted = other.AddSlotText(Q("Other"), Q("Other"), QString(), true);
  // Turns an existing text slot into what the source is, with type, value and limits, where
  // AddSlotCopy makes a new slot.
  adopted->AdoptContent(source);
  EXPECT_EQ(adopted->DataType(), sviSlotDataType_SelectList);
  EXPECT_EQ(adopted->Value(), Q("b"));
  EXPECT_EQ(adopted->NumericMin(), 1);
  // The cast picks the overload that takes a slot. A null source leaves the value as it was.
  adopted->AdoptValue(static_cast<const TSlot*>(nullptr));
  EXPECT_EQ(adopted->Value(), Q("b"));

  TFakeSlotAgent agent(Q("A-IN-0"), QString(), Q("A"));
  agent.Slots->AddSlotText(Q("Other"), Q("Other"), Q("from agent"), true);
  // Takes the value from the agent's slot of the same name, which is why that one is called Other
  // as well.
  adopted->AdoptValue(&agent, true);
  EXPECT_EQ(adopted->Value(), Q("from agent"));
  EXPECT_EQ(other.AddSlotCopy(Q("x"), nullptr), nullptr);
}

TEST_F(TSlotTest, ChangingListsAndTypes) {
  TSafeStringList first, second;
  first.AddStrings(QStringList{Q("a"), Q("b")});
  second.AddStrings(QStringList{Q("c"), Q("d")});
  TSlot* slot = FList.AddSlotSelectList(Q("Pick"), Q("Pick"), &first, Q("b"), true);
  int listChanges = 0;
  FList.SetOnSlotValueListChanged([&listChanges](TSlot*) { ++listChanges; });

  // Position 1 of the new list becomes the value, so b turns into d. With false as last argument
  // the change is announced.
  slot->ChangeValueList(&second, 1, false);
  EXPECT_EQ(slot->Value(), Q("d"));
  EXPECT_EQ(listChanges, 1);

  FEvents.clear();
  // With true as last argument neither the new list nor the emptied value is announced: the log
  // stays empty and the counter stays at 1.
  slot->ChangeValueList(&first, QString(),
                        true); // empty value: the select list forgets its initial value
  EXPECT_EQ(slot->InitValue(), QString());
  EXPECT_TRUE(slot->Empty());
  EXPECT_TRUE(FEvents.isEmpty());
  EXPECT_EQ(listChanges, 1);

  FList.BeginUpdate();
  // Would be announced outside an update. The missed notice is not made up for by EndUpdate.
  slot->ChangeValueList(&second, false);
  FList.EndUpdate();
  EXPECT_EQ(listChanges, 1); // silent while the list updates
  // The list is the same as before, and the notice comes all the same: it reports the call, not a
  // difference.
  slot->ChangeValueList(&second, false);
  EXPECT_EQ(listChanges, 2);

  TSlot* number = FList.AddSlotText(Q("n"), Q("n"), Q("x7"), true);
  // Given no new value, the change of type works on the present text. x7 is not a number, so the
  // result is 0.
  number->ChangeDataType(sviSlotDataType_Integer, nullptr);
  EXPECT_EQ(number->Value(), Q("0"));
  number->ChangeDataType(sviSlotDataType_Float, 3, nullptr);
  EXPECT_EQ(number->Value(), Q("3"));
  // An empty text becomes the zero date. The 3 from the step before is not read as a day number.
  number->ChangeDataType(sviSlotDataType_Date, QString(), nullptr);
  EXPECT_EQ(number->Value(), Q("1899-12-30"));
  EXPECT_EQ(number->DataType(), sviSlotDataType_Date);
}

TEST_F(TSlotTest, RegistryReadsOnlySavableSlots) {
  TSlot* saved = FList.AddSlotText(Q("a"), Q("a"), Q("init"), true);
  TSlot* header = FList.AddSlotHeader(Q("Header X"), Q("X"));
  // Sets both the value and the remembered registry value, so the slot does not count as changed
  // right after reading. The header ignores the same call, as it is not savable.
  saved->ReadRegistry(Q("stored"));
  header->ReadRegistry(Q("stored"));
  EXPECT_EQ(saved->Value(), Q("stored"));
  EXPECT_EQ(saved->RegistryValue(), Q("stored"));
  EXPECT_FALSE(saved->RegistryModified());
  EXPECT_TRUE(header->Empty());
  saved->SetValue(Q("new"));
  EXPECT_TRUE(saved->RegistryModified());
  // Takes the present value as the stored one, which is what makes the slot unchanged again after
  // a save. The call further down does the same for the initial value.
  saved->SnapRegistryValue();
  EXPECT_FALSE(saved->RegistryModified());
  saved->SnapInitValue();
  EXPECT_EQ(saved->InitValue(), Q("new"));
  saved->Reinitialize(Q("again"), true);
  EXPECT_EQ(saved->Value(), Q("again"));

  TFakeRecordStore store(Q("DataItem"), 50);
  store.DefineFields({"ID", "Code", "Registry"});
  TRecord* record = store.AddRecord({"1", "old", "r"});
  TSlot* code = FList.AddSlotText(Q("Code"), Q("Code"), Q("new"), true);
  TSlot* registry = FList.AddSlotText(Q("Registry"), Q("Registry"), Q("never"), true);
  // A slot belongs to a record when the record has a field of the slot's name. No field is called
  // a, so the first slot does not qualify.
  EXPECT_TRUE(code->IsFieldSlot(record));
  EXPECT_FALSE(saved->IsFieldSlot(record));
  code->WriteToRecord(record);
  // The field Registry is left out of the write even though a slot has that name, so the record
  // keeps its r.
  registry->WriteToRecord(record);
  code->WriteToRecord(nullptr);
  EXPECT_EQ(record->StrValuesByName(Q("Code")), Q("new"));
  EXPECT_EQ(record->StrValuesByName(Q("Registry")), Q("r"));
}

// ---- definitions shared by the slots made alike ----

TEST_F(TSlotTest, SlotsMadeAlikeShareOneDefinitionAndKeepTheirOwnValues) {
  TSafeStringList kinds;
  kinds.AddStrings(QStringList{Q("a"), Q("b")});
  // Two agents of one class make the same slots.
  const auto make = [&kinds](TSlotList& AList) {
    AList.AddSlotHeader(Q("Header Main"), Q("Main"));
    AList.AddSlotInteger(Q("Level"), Q("Level"), 3, true);
    AList.AddSlotSelectList(Q("Kind"), Q("Kind"), &kinds, Q("a"), true);
    AList.AddSlotFloat(Q("Block"), Q("Block"), 1.5, true);
    // The second slot of the same name is renamed 1-Block, so the two in one list have different
    // definitions, while the counterparts in the other list match.
    AList.AddSlotFloat(Q("Block"), Q("Block"), 1.5, true);
  };
  TSlotList first, second;
  make(first);
  make(second);
  for (int i = 0; i < first.Count(); ++i) {
    SCOPED_TRACE(i);
    // Compares addresses, not contents: equal facts in two separate objects would fail here.
    EXPECT_EQ(first.GetSlot(i)->Definition(), second.GetSlot(i)->Definition());
  }
  EXPECT_EQ(second.GetSlot(4)->Name(), Q("1-Block"));
  EXPECT_NE(second.GetSlot(3)->Definition(), second.GetSlot(4)->Definition());

  // A slot made with an initial value of its own (a record's) shares the definition all the same.
  TSlotList third;
  TSlot* own = third.AddSlotInteger(Q("Level"), Q("Level"), 9, true);
  EXPECT_EQ(own->Definition(), first.GetSlotByName(Q("Level"))->Definition());
  EXPECT_EQ(own->InitValue(), Q("9"));
  EXPECT_EQ(own->Value(), Q("9"));
  EXPECT_EQ(first.GetSlotByName(Q("Level"))->InitValue(), Q("3"));
  // Sets the initial value to that of the shared definition, then leaves the definition by a new
  // caption. On the way back the initial value is 4. Both moves must carry the slot's own initial
  // value along, and must not take over the 3 or change it for others.
  own->Reinitialize(Q("3"), true);
  own->SetCaption(Q("Depth"));
  EXPECT_EQ(own->InitValue(), Q("3"));
  own->Reinitialize(Q("4"), true);
  own->SetCaption(Q("Level"));
  EXPECT_EQ(own->Definition(), first.GetSlotByName(Q("Level"))->Definition());
  EXPECT_EQ(own->InitValue(), Q("4"));
  EXPECT_EQ(own->Value(), Q("4"));
  EXPECT_EQ(first.GetSlotByName(Q("Level"))->InitValue(), Q("3"));

  // A value is the slot's own.
  TSlot* level = first.GetSlotByName(Q("Level"));
  TSlot* other = second.GetSlotByName(Q("Level"));
  level->SetValue(Q("7"));
  EXPECT_EQ(other->Value(), Q("3"));
  EXPECT_EQ(level->Definition(), other->Definition());

  // A fact changed on one slot leaves the other as it was; changed back, they share again.
  struct TCase {
    const char* Label;
    std::function<void(TSlot*)> Change;
    std::function<void(TSlot*)> Undo;
    std::function<bool(const TSlot*)> Changed;
  };
  // The way back restores the state the slot was made with: limits 0 and 0 mean no limits, the
  // step is 1, and the instance is 0. With anything else, the two slots would not share again and
  // the next case would stop at its first check.
  const TCase cases[] = {
      {"caption", [](TSlot* A) { A->SetCaption(Q("Depth")); },
       [](TSlot* A) { A->SetCaption(Q("Level")); },
       [](const TSlot* A) { return A->Caption() == Q("Depth"); }},
      {"limits", [](TSlot* A) { A->SetLimits(1, 9, false); },
       [](TSlot* A) { A->SetLimits(0, 0, false); },
       [](const TSlot* A) { return A->NumericMax() == 9; }},
      {"step", [](TSlot* A) { A->SetNumericInc(2); }, [](TSlot* A) { A->SetNumericInc(1); },
       [](const TSlot* A) { return A->NumericInc() == 2; }},
      {"hidden", [](TSlot* A) { A->SetHidden(true); }, [](TSlot* A) { A->SetHidden(false); },
       [](const TSlot* A) { return !A->Enabled(); }},
      {"system", [](TSlot* A) { A->SetSystem(true); }, [](TSlot* A) { A->SetSystem(false); },
       [](const TSlot* A) { return A->System(); }},
      {"savable", [](TSlot* A) { A->SetInitSavable(false); },
       [](TSlot* A) { A->SetInitSavable(true); }, [](const TSlot* A) { return !A->Savable(); }},
      {"editable", [](TSlot* A) { A->SetInitEditable(false); },
       [](TSlot* A) { A->SetInitEditable(true); }, [](const TSlot* A) { return !A->Editable(); }},
      {"definitional", [](TSlot* A) { A->SetDefinitional(true); },
       [](TSlot* A) { A->SetDefinitional(false); },
       [](const TSlot* A) { return A->Definitional(); }},
      {"missing values", [](TSlot* A) { A->SetAllowNA(true); },
       [](TSlot* A) { A->SetAllowNA(false); }, [](const TSlot* A) { return A->AllowNA(); }},
      {"section", [](TSlot* A) { A->SetSection(Q("Header X")); },
       [](TSlot* A) { A->SetSection(QString()); },
       [](const TSlot* A) { return A->IsSection(Q("Header X")); }},
      {"name base", [](TSlot* A) { A->SetNameBase(Q("Depth")); },
       [](TSlot* A) { A->SetNameBase(Q("Level")); },
       [](const TSlot* A) { return A->NameBase() == Q("Depth"); }},
      {"instance", [](TSlot* A) { A->SetInstance(5); }, [](TSlot* A) { A->SetInstance(0); },
       [](const TSlot* A) { return A->Instance() == 5; }},
      {"data type", [](TSlot* A) { A->ChangeDataType(sviSlotDataType_Text, Q("3"), nullptr); },
       [](TSlot* A) { A->ChangeDataType(sviSlotDataType_Integer, Q("3"), nullptr); },
       [](const TSlot* A) { return A->DataType() == sviSlotDataType_Text; }},
  };
  // Brings the value back to 3 after the check above, so that value and initial value agree before
  // the facts are changed.
  level->SetValue(Q("3"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const TSlotDefinition* shared = other->Definition();
    // A full copy beside the pointer. The pointer shows whether the other slot was moved to
    // another definition, the copy shows whether the shared one was altered in place.
    const TSlotDefinition before = *shared;
    // Stops the test if the case before didn't lead back to sharing, since the checks below would
    // then prove nothing.
    ASSERT_EQ(level->Definition(), shared);
    c.Change(level);
    EXPECT_TRUE(c.Changed(level));
    EXPECT_FALSE(c.Changed(other));
    EXPECT_EQ(other->Definition(), shared);
    EXPECT_TRUE(*other->Definition() == before);
    // The changed slot must have left the shared definition. After the undo it has to find the
    // same one again, not an equal new one.
    EXPECT_NE(level->Definition(), shared);
    c.Undo(level);
    EXPECT_EQ(level->Definition(), other->Definition());
  }
}

// Agents of a class make their slots alike, each passing through the same definitions on the way
// to the final ones (made, then marked system or unsaved): once the first has made them, the
// others make none, however many there are.
TEST_F(TSlotTest, SlotsMadeAlikeAgainMakeNoDefinitionsAgain) {
  TSafeStringList kinds;
  kinds.AddStrings(QStringList{Q("a"), Q("b")});
  // Makes the slots of one agent. The instance number goes into initial values only, which don't
  // keep slots from sharing.
  const auto make = [&kinds](TSlotList& AList, int AInstance) {
    TSlot* identity = AList.AddSlotText(Q("SYSTEM Probe Identity"), QString(),
                                        Q("Probe-%1").arg(AInstance), false);
    identity->SetSystem(true);
    identity->SetInitSavable(false);
    AList.AddSlotHeader(Q("Header Probe"), Q("Probe"));
    AList.AddSlotText(Q("Probe ID"), Q("ID"), QString::number(AInstance), false)
        ->SetDefinitional(true);
    AList.AddSlotCheckList(Q("Probe Kinds"), Q("Kinds"), &kinds, Q("a"), true)
        ->SetInitSavable(false);
    // Puts the slots into the section of the header before them. This is one more change of facts
    // per slot, and so one more definition on the way.
    AList.UpdateSections();
  };
  constexpr int Count = 200;
  std::vector<std::unique_ptr<TSlotList>> lists;
  lists.push_back(std::make_unique<TSlotList>());
  // Makes the definitions before counting starts. The list stays in the vector, so the final ones
  // remain in use for the whole test.
  make(*lists.back(), 0);
  // The counter runs on across tests, so only the difference to this reading says something.
  const quint64 before = TSlot::DefinitionsMade();
  for (int i = 1; i < Count; ++i) {
    lists.push_back(std::make_unique<TSlotList>());
    make(*lists.back(), i);
  }
  EXPECT_EQ(TSlot::DefinitionsMade() - before, 0u);
  // Each keeps its own values beside the shared definitions.
  const TSlotList& last = *lists.back();
  // The last instance is 199. Its own value must be there although the definition was first made
  // for instance 0.
  EXPECT_EQ(last.GetSlotByName(Q("SYSTEM Probe Identity"))->Value(), Q("Probe-%1").arg(Count - 1));
  EXPECT_EQ(last.GetSlotByName(Q("Probe ID"))->InitValue(), QString::number(Count - 1));
  EXPECT_TRUE(last.GetSlotByName(Q("Probe ID"))->IsSection(Q("Header Probe")));
  EXPECT_EQ(last.GetSlotByName(Q("Probe ID"))->Definition(),
            lists.front()->GetSlotByName(Q("Probe ID"))->Definition());
}

// A slot made at the place of one made before from other texts, of another type or editable
// otherwise takes a definition of its own facts, never the one made before at its place.
TEST_F(TSlotTest, ASlotMadeUnlikeTheOneBeforeAtItsPlaceHasItsOwnFacts) {
  // Describes the second slot by all its facts. The first slot is the same in every case.
  struct TCase {
    const char* What;
    const char* Name;
    const char* Caption;
    int DataType;
    bool Editable;
  };
  // Each row differs from the first slot in one fact, so a shortcut that forgets to compare that
  // fact fails in exactly one row.
  const TCase cases[] = {
      {"name", "Place Other", "Place", sviSlotDataType_Text, true},
      {"caption", "Place Probe", "Other Place", sviSlotDataType_Text, true},
      {"type", "Place Probe", "Place", sviSlotDataType_Boolean, true},
      {"header", "Place Probe", "Place", sviSlotDataType_Header, true},
      {"editable", "Place Probe", "Place", sviSlotDataType_Text, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Stays alive until the end of the round. The definitions of both slots therefore exist at the
    // same time, and comparing their addresses is meaningful.
    TSlotList before;
    const TSlot* made =
        before.AddSlot(Q("Place Probe"), Q("Place"), sviSlotDataType_Text, nullptr, Q("1"), true);
    TSlotList after;
    const TSlot* slot =
        after.AddSlot(Q(c.Name), Q(c.Caption), c.DataType, nullptr, Q("1"), c.Editable);
    EXPECT_NE(slot->Definition(), made->Definition());
    EXPECT_EQ(slot->Name(), Q(c.Name));
    EXPECT_EQ(slot->NameBase(), Q(c.Name));
    EXPECT_EQ(slot->IDNameBase(), Q(c.Name));
    // Reads the caption from the definition itself, since the slot's own answer could come from a
    // fallback or a handler.
    EXPECT_EQ(slot->Definition()->Caption, Q(c.Caption));
    EXPECT_EQ(slot->DataType(), c.DataType);
    EXPECT_EQ(slot->InitEditable(), c.Editable);
    // Being savable is not passed in but follows from the type: headers are made as not savable,
    // the others as savable.
    EXPECT_EQ(slot->InitSavable(), c.DataType != sviSlotDataType_Header);
  }
}

// Each slot made alike is made from the same texts and changes the same facts the same way (marked
// system, unsaved, put in its section): the definitions are taken again without a search by every
// fact, and a definition dropped meanwhile is made anew rather than taken from a way to it.
TEST_F(TSlotTest, SlotsMadeAlikeAgainFindTheirDefinitionsWithoutASearch) {
  TSafeStringList kinds;
  kinds.AddStrings(QStringList{Q("a"), Q("b")});
  const auto make = [&kinds](TSlotList& AList, int AInstance) {
    // Every agent names its slots with the same texts.
    static const QString identityName = Q("SYSTEM Way Identity");
    // Static strings share their data in Qt, so each call hands over the same text data and not
    // just equal text.
    static const QString headerName = Q("Header Way");
    static const QString header = Q("Way");
    static const QString idName = Q("Way ID");
    static const QString id = Q("ID");
    static const QString kindsName = Q("Way Kinds");
    static const QString kindsCaption = Q("Kinds");
    TSlot* identity = AList.AddSlotText(identityName, QString(), Q("Way-%1").arg(AInstance), false);
    identity->SetSystem(true);
    identity->SetInitSavable(false);
    AList.AddSlotHeader(headerName, header);
    AList.AddSlotText(idName, id, QString::number(AInstance), false)->SetDefinitional(true);
    AList.AddSlotCheckList(kindsName, kindsCaption, &kinds, Q("a"), true)->SetInitSavable(false);
    AList.UpdateSections();
  };
  TSlotList first;
  // The first pass may search and make what it needs. The list stays alive, so the later passes
  // find the definitions still in use.
  make(first, 0);
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    TSlotList again;
    // Both counters are read anew in each round, so a search in one round is not hidden by the
    // rounds before.
    const quint64 sought = TSlot::DefinitionsSought();
    const quint64 made = TSlot::DefinitionsMade();
    make(again, i);
    // No search by every fact, neither as the slots are made nor as they change.
    EXPECT_EQ(TSlot::DefinitionsSought(), sought);
    EXPECT_EQ(TSlot::DefinitionsMade(), made);
    for (qsizetype k = 0; k < again.Count(); ++k)
      EXPECT_EQ(again.GetSlot(int(k))->Definition(), first.GetSlot(int(k))->Definition());
    // Finding the definition by a shortcut must not bring the initial value of the first slot
    // along: each round keeps its own number.
    EXPECT_EQ(again.GetSlotByName(Q("Way ID"))->InitValue(), QString::number(i));
    EXPECT_EQ(again.GetSlotByName(Q("Way Kinds"))->Value(), Q("a"));
  }

  // The way from a definition in use to one no slot holds any more, then many definitions left
  // at once, so that those no slot holds are dropped.
  TSlotList keeper;
  // Holds the visible definition for the rest of the test, so that this end of the way stays in
  // use.
  keeper.AddSlotText(Q("Way Probe"), QString(), QString(), true);
  {
    TSlotList passing;
    // Hiding the slot makes a second definition, and the way from the visible to the hidden one is
    // learnt. When the list goes, no slot holds the hidden one.
    passing.AddSlotText(Q("Way Probe"), QString(), QString(), true)->SetHidden(true);
  }
  {
    TSlotList many;
    // Makes 5000 different names and so 5000 definitions, which all lose their last slot at the
    // end of the block.
    for (int i = 0; i < 5000; ++i)
      many.AddSlotText(Q("Way Many %1").arg(i), QString(), QString(), true);
  }
  TSlotList later;
  TSlot* probe = later.AddSlotText(Q("Way Probe"), QString(), Q("x"), true);
  // The slot must start at the same definition as the keeper's, or hiding it would not take the
  // old way at all.
  ASSERT_EQ(probe->Definition(), keeper.GetSlot(0)->Definition());
  const quint64 made = TSlot::DefinitionsMade();
  probe->SetHidden(true);
  // Exactly one new definition shows that the hidden one had really been dropped and was made
  // again. The checks below make sure it has the right facts and not leftovers.
  EXPECT_EQ(TSlot::DefinitionsMade() - made, 1u);
  EXPECT_TRUE(probe->Definition()->Hidden);
  EXPECT_EQ(probe->Definition()->Name, Q("Way Probe"));
  EXPECT_EQ(probe->InitValue(), Q("x"));
  // The keeper's slot must not be hidden along with the probe.
  EXPECT_FALSE(keeper.GetSlot(0)->Definition()->Hidden);
}

// A slot whose shared initial value goes with it to a definition that another slot made with
// another initial value keeps its own, and the other keeps its.
TEST_F(TSlotTest, ASlotKeepsItsInitialValueWhereItsNewFactsAreSharedWithAnother) {
  TSlotList holder;
  TSlot* hidden = holder.AddSlotText(Q("Keep Probe"), QString(), Q("c"), true);
  // Moves the slot on, so that the hidden definition carries the initial value c and the visible
  // one is left without a slot.
  hidden->SetHidden(true);
  {
    // Many definitions left at once: the shown one made with "c" goes.
    TSlotList many;
    for (int i = 0; i < 5000; ++i)
      many.AddSlotText(Q("Keep Many %1").arg(i), QString(), QString(), true);
  }
  TSlotList later;
  TSlot* slot = later.AddSlotText(Q("Keep Probe"), QString(), Q("a"), true);
  // Makes sure of the starting point: the visible definition was made anew and has a as its shared
  // initial value, so the slot holds none of its own yet.
  ASSERT_EQ(slot->Definition()->InitValue, Q("a"));
  // Both slots now share the hidden definition, whose initial value is c. The slot has to start
  // keeping its a itself at this moment.
  slot->SetHidden(true);
  EXPECT_EQ(slot->Definition(), hidden->Definition());
  EXPECT_EQ(slot->InitValue(), Q("a"));
  EXPECT_EQ(slot->Value(), Q("a"));
  slot->SetValue(Q("z"));
  // Going back to the initial value is the real test: read from the shared definition, it would
  // give c.
  slot->Initialize(true);
  EXPECT_EQ(slot->Value(), Q("a"));
  EXPECT_EQ(hidden->InitValue(), Q("c"));
  EXPECT_EQ(hidden->Value(), Q("c"));
}

// Agents of a class make their slots alike, each with its record's values as initial values: a
// slot holds such an initial value as its value, making no side record for it, and keeps it when
// the value changes, so that changed flags, resets and saves answer as before.
TEST_F(TSlotTest, OwnInitialValuesMakeNoExtrasWhileTheyAreTheValue) {
  // Puts the instance number into the identity, the ID, the level and the date. These initial
  // values differ from those in the shared definitions, while the facts are the same.
  const auto make = [](TSlotList& AList, int AInstance) {
    TSlot* identity =
        AList.AddSlotText(Q("SYSTEM Probe Name"), QString(), Q("Probe-%1").arg(AInstance), false);
    identity->SetSystem(true);
    identity->SetInitSavable(false);
    AList.AddSlotHeader(Q("Header Probe"), Q("Probe"));
    AList.AddSlotText(Q("Probe ID"), Q("ID"), QString::number(AInstance), false)
        ->SetDefinitional(true);
    AList.AddSlotInteger(Q("Probe Level"), Q("Level"), AInstance, true);
    AList.AddSlotDate(Q("Probe Date"), Q("Date"), 40000 + AInstance, true);
    AList.UpdateSections();
  };
  TSlotList first;
  make(first, 0);
  // Read after the first list is made, so the counter's difference covers just the 50 lists that
  // follow.
  const quint64 before = TSlot::ExtrasMade();
  constexpr int Count = 50;
  std::vector<std::unique_ptr<TSlotList>> lists;
  for (int i = 1; i <= Count; ++i) {
    lists.push_back(std::make_unique<TSlotList>());
    make(*lists.back(), i);
  }
  // No extra record may be made in 50 lists, although the facts are changed after the slots are
  // made. A change of definition must not force one either.
  EXPECT_EQ(TSlot::ExtrasMade() - before, 0u);

  // The last list has the instance 50, so its level and its ID both start at 50, where the shared
  // ones start at 0.
  TSlotList& list = *lists.back();
  TSlot* level = list.GetSlotByName(Q("Probe Level"));
  TSlot* id = list.GetSlotByName(Q("Probe ID"));
  EXPECT_EQ(level->InitValue(), QString::number(Count));
  EXPECT_EQ(id->InitValue(), QString::number(Count));
  EXPECT_FALSE(level->Modified());
  // The value moves on; the initial value stays where it was.
  level->SetValue(Q("7"));
  EXPECT_EQ(level->InitValue(), QString::number(Count));
  EXPECT_TRUE(level->Modified());
  // Brings back 50, the slot's own initial value, not the 0 of the shared definition.
  level->Initialize(true);
  EXPECT_EQ(level->Value(), QString::number(Count));
  EXPECT_EQ(level->InitValue(), QString::number(Count));
  // Snapped, the value is the initial value again.
  id->SetValue(Q("x"));
  id->SnapInitValue();
  // Moves the value away from the snapped x. The initial value now has to be kept apart from the
  // value, so a snap that merely marked them as equal would give y.
  id->SetValue(Q("y"));
  EXPECT_EQ(id->InitValue(), Q("x"));
  // A copy keeps the initial value and the value apart too.
  TSlot copy(nullptr, id);
  // Checked at the one moment when the two differ, so a copy that took one for the other would be
  // noticed.
  EXPECT_EQ(copy.InitValue(), Q("x"));
  EXPECT_EQ(copy.Value(), Q("y"));
  // The first agent's slots keep theirs.
  EXPECT_EQ(first.GetSlotByName(Q("Probe Level"))->InitValue(), Q("0"));
  EXPECT_EQ(first.GetSlotByName(Q("Probe Level"))->Value(), Q("0"));
}

// Facts taken one after another (the system flag, the section, hiding, saving) leave a slot's
// initial value and value as they were, whether the initial value is the shared one, the slot's
// own and its value, or its own beside another value; the value then moves on and comes back.
TEST_F(TSlotTest, FactsLeaveInitialValueAndValueAlone) {
  struct TCase {
    const char* Name;
    // 3 equals the initial value in the shared definition, 8 does not and belongs to the slot
    // itself.
    int Init;
    // Empty: the value stays the initial value.
    const char* Value;
  };
  // Covers the combinations of shared or own initial value with a value that is equal to it or
  // different.
  const std::vector<TCase> cases{{"shared", 3, ""},
                                 {"own, as the value", 8, ""},
                                 {"own, beside another value", 8, "5"},
                                 {"shared, beside another value", 3, "6"}};
  TSlotList first;
  // Made first, so that the definition has 3 as its initial value, and kept for the whole test to
  // hold that definition.
  first.AddSlotInteger(Q("Fact Level"), Q("Level"), 3, true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSlotList list;
    TSlot* slot = list.AddSlotInteger(Q("Fact Level"), Q("Level"), c.Init, true);
    const QString init = QString::number(c.Init);
    // Tests the first character, so an empty text in the table means that no value is assigned and
    // the initial value is expected.
    const QString value = *c.Value ? Q(c.Value) : init;
    if (*c.Value) slot->SetValue(value);
    // The facts build on each other and are not undone, so each step starts from the definition
    // the step before led to. The last step takes back the one before the definitional one.
    const std::vector<std::pair<const char*, std::function<void()>>> facts{
        {"system", [slot] { slot->SetSystem(true); }},
        {"section", [slot] { slot->SetSection(Q("Header Facts")); }},
        {"hidden", [slot] { slot->SetHidden(true); }},
        {"not saved", [slot] { slot->SetInitSavable(false); }},
        {"definitional", [slot] { slot->SetDefinitional(true); }},
        {"saved again", [slot] { slot->SetInitSavable(true); }},
    };
    for (const auto& [fact, take] : facts) {
      SCOPED_TRACE(fact);
      // Initial value and value are checked after each step and not just at the end, where two
      // errors could cancel out.
      take();
      EXPECT_EQ(slot->InitValue(), init);
      EXPECT_EQ(slot->Value(), value);
    }
    // Moves the value away after all the changes of definition: the initial value must stay 3 or
    // 8, and Initialize must find it again.
    slot->SetValue(Q("11"));
    EXPECT_EQ(slot->InitValue(), init);
    slot->Initialize(true);
    EXPECT_EQ(slot->Value(), init);
    EXPECT_EQ(slot->InitValue(), init);
    // One more change of a fact while value and initial value are equal, followed by a new value.
    // This is the order in which an initial value held as the value could get lost.
    slot->SetSystem(false);
    slot->SetValue(Q("12"));
    EXPECT_EQ(slot->InitValue(), init);
    EXPECT_EQ(slot->Value(), Q("12"));
  }
  // The first slot must still have 3, although the slots made with 8 started from the same
  // definition.
  EXPECT_EQ(first.GetSlotByName(Q("Fact Level"))->InitValue(), Q("3"));
}

} // namespace
