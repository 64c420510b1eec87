/*
 * Exercises an object list, a string list and a pair of functions that turn a value text into
 * entries and back. The object list tests watch ownership through objects that report their own
 * destruction to a counter or a log held by the test. The string list tests fill a list, read it
 * back by index, name or whole text, and pin down what bad indexes, letter case and quoting do.
 * Expected indexes depend on the order of the preceding calls, so a statement moved within a test
 * changes the numbers after it.
 */
#include "TestUtils.h"

#include "core/system/all_Text.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_SafeLists.h"

namespace {

// Reports its destruction by raising the caller's counter, so a test can tell a freed object from
// one merely taken off the list. The counter is only pointed to and must still exist when the
// object dies.
class TCounted : public TObject {
public:
  explicit TCounted(int* ACounter) : FCounter(ACounter) {}
  ~TCounted() override { ++*FCounter; }

private:
  int* FCounter;
};

TEST(SafeObjectList, BadIndexesReadNilAndInsertsAppend) {
  TSafeObjectList list(true);
  int freed = 0;
  auto* a = new TCounted(&freed);
  auto* b = new TCounted(&freed);
  list.AddObject(a);
  // With one entry, both -1 and 1 lie outside the list; 1 is the first index past the end.
  EXPECT_EQ(list.SafeObjects(-1), nullptr);
  EXPECT_EQ(list.SafeObjects(1), nullptr);
  EXPECT_EQ(list.SafeObjects(0), a);
  // An index equal to the count means the end, so b gets index 1, which is also the return value.
  EXPECT_EQ(list.SafeInsert(list.Count(), b), 1);
  auto* c = new TCounted(&freed);
  // A negative index appends as well: c lands behind a and b at index 2, not at the front.
  list.InsertObject(-5, c);
  EXPECT_EQ(list.SafeObjects(2), c);
  EXPECT_EQ(list.IndexOfAssigned(nullptr), -1);
  EXPECT_TRUE(list.Contains(b));
  // The list holds three objects, so index 4 has none, and the name is built from the index alone.
  EXPECT_EQ(list.ObjectNames(4), QStringLiteral("Object4"));
  list.Delete(7); // ignored
  // Frees a, which makes the counter 1; the later Clear frees b and c and brings it to 3. The
  // ignored Delete(7) adds nothing.
  list.Delete(0);
  EXPECT_EQ(freed, 1);
  list.Clear();
  EXPECT_EQ(freed, 3);
}

// Differs from its base in type only, which gives the typed reads a derived class to tell apart.
class TCountedMore : public TCounted {
public:
  using TCounted::TCounted;
};

// A typed read answers as a cast: the class itself, a class derived from it, another class of
// the list, a bad index, and each again after the others.
TEST(SafeObjectList, TypedReadsAnswerAsTheCast) {
  TSafeObjectList list(true);
  int freed = 0;
  auto* plain = new TCounted(&freed);
  auto* more = new TCountedMore(&freed);
  // A list is itself a TObject, so it can serve as the entry that has nothing to do with TCounted.
  auto* other = new TSafeObjectList(true);
  // The casts give the braced list one common element type; without them the loop would not
  // compile.
  for (TObject* object :
       {static_cast<TObject*>(plain), static_cast<TObject*>(more), static_cast<TObject*>(other)})
    list.AddObject(object);
  // Each index is asked for different classes in turn, so an answer remembered for the index
  // without its class would come back wrong here.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(list.SafeAs<TCounted>(0), plain);
    // A plain TCounted is not a TCountedMore: the read goes down to derived classes no further
    // than a dynamic cast would.
    EXPECT_EQ(list.SafeAs<TCountedMore>(0), nullptr);
    EXPECT_EQ(list.SafeAs<TCounted>(1), more);
    EXPECT_EQ(list.SafeAs<TCountedMore>(1), more);
    EXPECT_EQ(list.SafeAs<TCounted>(2), nullptr);
    EXPECT_EQ(list.SafeAs<TSafeObjectList>(2), other);
    EXPECT_EQ(list.SafeAs<TSafeObjectList>(0), nullptr);
    EXPECT_EQ(list.SafeAs<TCounted>(3), nullptr);
  }
}

TEST(SafeObjectList, UpdateCounterNeverGoesBelowZero) {
  TSafeObjectList list(false);
  // An end without a begin leaves the counter at 0. Had it dropped to -1, the next BeginUpdate
  // would reach only 0 and Updating would stay false.
  list.EndUpdate();
  EXPECT_EQ(list.UpdateCount(), 0);
  EXPECT_FALSE(list.Updating());
  list.BeginUpdate();
  EXPECT_EQ(list.UpdateCount(), 1);
  EXPECT_TRUE(list.Updating());
}

TEST(SafeObjectList, NonOwningListLeavesObjectsAlive) {
  int freed = 0;
  // Lives on the stack, so a list that deleted it would corrupt the program. The counter is
  // checked while this object is still alive, before its own destructor raises it.
  TCounted kept(&freed);
  {
    TSafeObjectList list(false);
    list.Add(&kept);
    list.Clear();
  }
  EXPECT_EQ(freed, 0);
}

// An owning list frees its objects last to first, whether cleared or destroyed; each object, as
// it goes, finds the list already empty.
TEST(SafeObjectList, OwnedObjectsGoLastFirstFromAnEmptiedList) {
  // Logs its number and the list's count at the moment it is destroyed. It reaches the list
  // through the address of the test's pointer, so that pointer has to stay valid until the last
  // object is gone.
  class TWatched : public TObject {
  public:
    TWatched(int AId, const TSafeObjectList* const* AList, QList<int>* AOrder,
             QList<qsizetype>* ASeen)
        : FId(AId), FList(AList), FOrder(AOrder), FSeen(ASeen) {}
    ~TWatched() override {
      *FOrder << FId;
      *FSeen << (*FList)->Count();
    }

  private:
    int FId;
    const TSafeObjectList* const* FList;
    QList<int>* FOrder;
    QList<qsizetype>* FSeen;
  };
  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "cleared");
    QList<int> order;
    QList<qsizetype> seen;
    auto* list = new TSafeObjectList(true);
    const TSafeObjectList* watched = list;
    for (int id = 0; id < 40; ++id)
      list->Add(new TWatched(id, &watched, &order, &seen));
    if (destroyed) {
      delete list;
    } else {
      list->Clear();
      EXPECT_EQ(list->Count(), 0);
      // A cleared list takes new objects as before.
      list->Add(new TWatched(99, &watched, &order, &seen));
      EXPECT_EQ(list->Count(), 1);
      delete list;
    }
    QList<int> expected;
    // Objects were added as 0 to 39, so freeing from the back logs 39 first and 0 last.
    for (int id = 39; id >= 0; --id)
      expected << id;
    // In the cleared case object 99 joins after the other 40 are gone and dies with the list, so
    // it ends the log.
    if (!destroyed) expected << 99;
    EXPECT_EQ(order, expected);
    // One zero is expected for each destroyed object: 40 when the list is deleted directly, 41
    // when it is cleared first.
    EXPECT_EQ(seen, QList<qsizetype>(expected.size(), 0));
  }
}

class SafeStringListTest : public TPemlaTest {};

TEST_F(SafeStringListTest, BadIndexesAreForgiving) {
  TSafeStringList list;
  list.Add(QStringLiteral("a"));
  EXPECT_EQ(list.SafeStrings(1), QString());
  EXPECT_EQ(list.SafeObjects(-1), nullptr);
  list.SetSafeString(1, QStringLiteral("x"));
  // The list merely serves as some object to pass; index 3 does not exist, so it is not stored.
  list.SetSafeObject(3, &list);
  list.SafeDelete(9);
  EXPECT_EQ(list.ToStringList(), QStringList{QStringLiteral("a")});
  // Index 5 is past the end, so "b" is appended at 1; the insert at 0 then pushes both entries
  // back, giving c, a, b.
  EXPECT_EQ(list.SafeInsert(5, QStringLiteral("b")), 1);
  EXPECT_EQ(list.SafeInsert(0, QStringLiteral("c")), 0);
  EXPECT_EQ(list.ToStringList(),
            (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(list.Delimiter(), QLatin1Char(','));
}

TEST_F(SafeStringListTest, AddUniqueAndContainsIgnoreCase) {
  TSafeStringList list;
  // Empty text is refused with -1 and leaves the list empty.
  EXPECT_EQ(list.AddUnique(QString()), -1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.AddUnique(QStringLiteral("Apple")), 0);
  // Returns the index of the entry already there, found without regard to case, rather than adding
  // a second one.
  EXPECT_EQ(list.AddUnique(QStringLiteral("apple")), 0);
  EXPECT_EQ(list.AddUnique(7), 1);
  EXPECT_TRUE(list.Contains(QStringLiteral("APPLE")));
  EXPECT_TRUE(list.Contains(7));
  EXPECT_FALSE(list.Contains(QString()));
  TSafeStringList other;
  // An empty list has no entry that could be missing, so it counts as contained, and a null list
  // is treated the same way. The cast on the null picks the overload.
  EXPECT_TRUE(list.Contains(&other));
  EXPECT_TRUE(list.Contains(static_cast<const TSafeStringList*>(nullptr)));
  // The number 7 was stored as text, so the text "7" matches it. Adding "pear", which is not in
  // the list, is enough to turn the answer to false.
  other.Add(QStringLiteral("7"));
  EXPECT_TRUE(list.Contains(&other));
  other.Add(QStringLiteral("pear"));
  EXPECT_FALSE(list.Contains(&other));
}

TEST_F(SafeStringListTest, IndexOfFindsTheFirstEntryUnderTheCaseRule) {
  struct TCase {
    const char* Sought;
    bool CaseSensitive;
    qsizetype Expected;
  };
  // The list holds "Modified", "modified", "Ära", "Straße", "" in that order.
  const TCase cases[] = {
      {"Modified", false, 0},   {"modified", false, 0}, {"MODIFIED", false, 0},
      {"modified", true, 1},    {"MODIFIED", true, -1}, {"Modifie", false, -1},
      {"Modifiedx", false, -1}, {"äRA", false, 2},      {"äRA", true, -1},
      {"STRASSE", false, -1},   {"STRAßE", false, 3},   {"", false, 4},
  };
  TSafeStringList list;
  for (const char* text : {"Modified", "modified", "Ära", "Straße", ""})
    list.Add(QString::fromUtf8(text));
  // Ignoring case, "modified" stops at entry 0; with case it passes "Modified" and answers 1.
  // "STRASSE" does not find "Straße", because one letter is never matched with two. Empty text
  // finds the empty entry at 4 and not the start of another.
  for (const TCase& entry : cases) {
    SCOPED_TRACE(entry.Sought);
    // The rule changes while the list is already filled, so a lookup has to follow the present
    // setting and not the one in force when the entries were added.
    list.SetCaseSensitive(entry.CaseSensitive);
    EXPECT_EQ(list.IndexOf(QString::fromUtf8(entry.Sought)), entry.Expected);
  }
}

TEST_F(SafeStringListTest, NumbersReadAndWriteInStorageForm) {
  TSafeStringList list;
  list.AddInt(12);
  list.Add(QStringLiteral("12a"));
  list.AddFloat(2.5);
  TValueObject value;
  EXPECT_EQ(list.AddFloat(&value), 3); // invalid: empty text
  // The list is an object but not a value, so it is answered with -1, unlike the invalid value
  // above, which takes index 3.
  EXPECT_EQ(list.AddFloat(static_cast<const TObject*>(&list)), -1);
  EXPECT_EQ(list.Integers(0), 12);
  // Text that is no number reads as 0 here, while Floats throws for the same entry. An index past
  // the end gives 0 in both.
  EXPECT_EQ(list.Integers(1), 0);
  EXPECT_EQ(list.Integers(99), 0);
  // The stored form has a decimal comma, and Floats reads that form back.
  EXPECT_EQ(list.SafeStrings(2), QStringLiteral("2,5"));
  EXPECT_DOUBLE_EQ(list.Floats(2), 2.5);
  EXPECT_DOUBLE_EQ(list.Floats(99), 0);
  EXPECT_THROW(list.Floats(1), EConvertError);
  list.SetFloat(0, 0.25);
  EXPECT_EQ(list.SafeStrings(0), QStringLiteral("0,25"));
}

TEST_F(SafeStringListTest, MatchValuesKeepsSurvivorsThenAddsNew) {
  TSafeStringList list, source;
  list.AddStrings(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")});
  source.AddStrings(QStringList{QStringLiteral("c"), QStringLiteral("B")});
  // "B" matches "b" without regard to case and the list keeps its own spelling. "a" and "d" are
  // not in the source and go; "c" is new and is appended. A null source changes nothing.
  list.MatchValues(&source);
  EXPECT_EQ(list.ToStringList(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
  list.MatchValues(nullptr);
  EXPECT_EQ(list.Count(), 2);
}

TEST_F(SafeStringListTest, RemoveBlanksAndNameValuePairs) {
  TSafeStringList list;
  list.Add(QStringLiteral(" a b "));
  list.Add(QStringLiteral("Key=Va lue"));
  // Blanks inside the text go too, not just those at the ends, and a value behind "=" is treated
  // alike.
  list.RemoveBlanks();
  EXPECT_EQ(list.SafeStrings(0), QStringLiteral("ab"));
  EXPECT_EQ(list.Values(QStringLiteral("key")), QStringLiteral("Value"));
}

TEST(SafeStringListText, LinesSplitAtAnyLineEnd) {
  TSafeStringList list;
  // The pair \r\n counts as one line end, so there are four lines. Written back, each ends in
  // \r\n, including the last, which had no line end.
  list.SetText(QStringLiteral("a\r\nb\nc\rd"));
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Text(), QStringLiteral("a\r\nb\r\nc\r\nd\r\n"));
}

TEST(SafeStringListText, DelimitedTextQuotesWhatNeedsIt) {
  TSafeStringList list;
  // In strict mode only the delimiter separates, so "a b" needs no quotes. A comma or a quote
  // inside an entry does, and inner quotes are doubled.
  list.SetStrictDelimiter(true);
  list.AddStrings(
      QStringList{QStringLiteral("a b"), QStringLiteral("x,y"), QStringLiteral("q\"r")});
  EXPECT_EQ(list.DelimitedText(), QStringLiteral("a b,\"x,y\",\"q\"\"r\""));
  TSafeStringList back;
  back.SetStrictDelimiter(true);
  back.SetDelimitedText(list.DelimitedText());
  EXPECT_TRUE(back.Equals(list));
  TSafeStringList loose;
  // Without strict mode a blank separates as well, so "a b,c" gives three entries.
  loose.SetCommaText(QStringLiteral("a b,c"));
  EXPECT_EQ(loose.Count(), 3);
}

// Text is what is read, Entries what it must yield, and Written what those entries give when
// written. Written differs from Text where the quotes were not needed.
struct TValueTextCase {
  const char* Text;
  QStringList Entries;
  const char* Written;
};

TEST(SlotValueText, EntriesRoundTrip) {
  const TValueTextCase cases[] = {
      {"", {}, ""},
      {"\"\"", {QString()}, "\"\""},
      {"a,b", {QStringLiteral("a"), QStringLiteral("b")}, "a,b"},
      {"a,", {QStringLiteral("a"), QString()}, "a,"},
      {"\"x\"", {QStringLiteral("x")}, "x"},
      {"\"a,b\",c", {QStringLiteral("a,b"), QStringLiteral("c")}, "\"a,b\",c"},
      {"\"ab\"\"c\"", {QStringLiteral("ab\"c")}, "\"ab\"\"c\""},
      {" a , b", {QStringLiteral(" a "), QStringLiteral(" b")}, " a , b"},
  };
  // Empty text means no entries, while a pair of quotes means one empty entry; mixing them up
  // would lose an entry. In "a," the comma already shows the empty second entry, so it stays
  // unquoted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ValueTextToEntries(QString::fromLatin1(c.Text)), c.Entries);
    EXPECT_EQ(EntriesToValueText(c.Entries), QString::fromLatin1(c.Written));
  }
}

} // namespace
