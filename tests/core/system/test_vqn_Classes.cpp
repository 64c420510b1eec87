/*
 * Checks a number object that can be invalid, the named text value lists, the reporting base
 * classes, and the lists that hold numbers or split at a bar. The number tests run operations on
 * fresh objects and look at validity and value together, since an invalid object must read 0. The
 * text value lists and the info center are reached through global functions, so tests that report
 * a defect read the newest info and then clear it.
 */
#include "TestUtils.h"

#include "core/bus/vqn_Infos.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_Variables.h"

#include <functional>

namespace {

class ValueObjectTest : public TPemlaTest {};

// Valid from construction, because SetValue is what makes a fresh object valid. This lets the
// tests declare constant operands in one line.
struct TValid : TValueObject {
  explicit TValid(double AValue) { SetValue(AValue); }
};

TEST_F(ValueObjectTest, NewObjectIsInvalidZero) {
  TValueObject v;
  EXPECT_FALSE(v.Valid());
  EXPECT_EQ(v.Value(), 0);
  EXPECT_EQ(v.ValueText(), QString());
}

// One row of the table below: Apply runs on a fresh object, which gets Start only if StartValid is
// set. Rows that expect an invalid outcome give 0 as Result, the value an invalid object reads.
struct TArithmeticCase {
  const char* Name;
  std::function<void(TValueObject&)> Apply;
  bool StartValid;
  double Start;
  bool Valid;
  double Result;
};

// An invalid or null operand makes the result invalid, and so does an invalid start. The flag for
// ignoring NAs skips the operand instead: 3 plus an invalid object stays 3. Maximum differs from
// Add on an invalid start, as it takes over its argument and becomes valid.
TEST_F(ValueObjectTest, ArithmeticPropagatesInvalidity) {
  const TValueObject invalid;
  const TValid two(2);
  const TValid zero(0);
  const TArithmeticCase cases[] = {
      {"add number to invalid", [](TValueObject& v) { v.Add(5.0); }, false, 0, false, 0},
      {"add invalid object", [&](TValueObject& v) { v.Add(&invalid); }, true, 3, false, 0},
      {"add invalid ignoring NAs", [&](TValueObject& v) { v.Add(&invalid, true); }, true, 3, true,
       3},
      {"add nil", [](TValueObject& v) { v.Add(nullptr); }, true, 3, false, 0},
      {"subtract object", [&](TValueObject& v) { v.Subtract(&two); }, true, 3, true, 1},
      {"multiply ignoring NAs", [&](TValueObject& v) { v.Multiply(&two, true); }, true, 3, true, 6},
      {"divide by number 0", [](TValueObject& v) { v.Divide(0.0); }, true, 3, false, 0},
      {"divide by zero object", [&](TValueObject& v) { v.Divide(&zero); }, true, 3, false, 0},
      {"divide by invalid", [&](TValueObject& v) { v.Divide(&invalid); }, true, 3, false, 0},
      {"divide", [&](TValueObject& v) { v.Divide(&two); }, true, 3, true, 1.5},
      {"invert 0", [](TValueObject& v) { v.Invert(); }, true, 0, false, 0},
      {"invert", [](TValueObject& v) { v.Invert(); }, true, 4, true, 0.25},
      {"grow by rate",
       [&](TValueObject& v) {
         // The rate is a fraction, not a percentage: 100 grown by 0.1 comes to 110, and the
         // comparison in the loop allows for rounding in the last digits.
         const TValid rate(0.1);
         v.Grow(&rate);
       },
       true, 100, true, 110.00000000000001},
      {"grow by invalid", [&](TValueObject& v) { v.Grow(&invalid); }, true, 100, false, 0},
      {"square root of -4", [](TValueObject& v) { v.SquareRoot(); }, true, -4, false, 0},
      {"square root of 9", [](TValueObject& v) { v.SquareRoot(); }, true, 9, true, 3},
      {"power -2 of 2", [](TValueObject& v) { v.RaiseToPower(-2); }, true, 2, true, 0.25},
      {"power 0", [](TValueObject& v) { v.RaiseToPower(0); }, true, 7, true, 1},
      {"power -1 of 0", [](TValueObject& v) { v.RaiseToPower(-1); }, true, 0, false, 0},
      {"maximum on invalid", [](TValueObject& v) { v.Maximum(3); }, false, 0, true, 3},
      {"minimum keeps smaller", [](TValueObject& v) { v.Minimum(3); }, true, 2, true, 2},
      {"flip sign", [](TValueObject& v) { v.FlipSign(); }, true, 2, true, -2},
      {"square", [](TValueObject& v) { v.Square(); }, true, -3, true, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TValueObject v;
    // An invalid start must stay as constructed, because setting even 0 would make the object
    // valid.
    if (c.StartValid) v.SetValue(c.Start);
    c.Apply(v);
    EXPECT_EQ(v.Valid(), c.Valid);
    // Checked for invalid outcomes too, so a leftover number is noticed: 3 divided by 0 must read
    // 0 afterwards, not 3.
    EXPECT_DOUBLE_EQ(v.Value(), c.Result);
  }
}

// Each comparison is false as soon as one side is invalid, so a false IsGreater does not imply a
// true IsLessOrEqual: 2 against an invalid object fails both.
TEST_F(ValueObjectTest, ComparisonsNeedBothSidesValid) {
  const TValueObject invalid;
  const TValid one(1), two(2);
  EXPECT_TRUE(two.IsGreater(&one));
  EXPECT_FALSE(invalid.IsGreater(&one));
  EXPECT_FALSE(two.IsGreater(&invalid));
  EXPECT_FALSE(two.IsLessOrEqual(&invalid));
  EXPECT_TRUE(one.IsLessOrEqual(&one));
  // An invalid object reads 0, and 0 is greater than -1, so this is false only because validity
  // counts before the number.
  EXPECT_FALSE(invalid.IsGreater(-1.0));
}

// The text form has a decimal comma. Empty and blank texts stand for a missing value and make the
// object invalid, while other text that is no number throws EConvertError.
TEST_F(ValueObjectTest, ValueTextUsesStorageForm) {
  TValueObject v;
  v.SetValueText(QStringLiteral("1,5"));
  EXPECT_EQ(v.ValueText(), QStringLiteral("1,5"));
  v.SetValueText(QStringLiteral("0"));
  EXPECT_TRUE(v.Zero());
  v.SetValueText(QString());
  EXPECT_FALSE(v.Valid());
  // Made valid again first, so that the blank text is what turns it invalid.
  v.SetValue(1);
  v.SetValueText(QStringLiteral(" "));
  EXPECT_FALSE(v.Valid());
  EXPECT_THROW(v.SetValueText(QStringLiteral("n/a")), EConvertError);
  v.Assign(nullptr);
  EXPECT_FALSE(v.Valid());
}

// The limits are those of a signed 32-bit integer: -2147483648 is the lowest one accepted, and
// 2147483648 lies one above the highest.
TEST(ValueObject, IsIntegerAcceptsOnly32BitIntegers) {
  EXPECT_TRUE(TValueObject::IsInteger(QStringLiteral("-2147483648")));
  EXPECT_FALSE(TValueObject::IsInteger(QStringLiteral("2147483648")));
  EXPECT_FALSE(TValueObject::IsInteger(QStringLiteral("1.5")));
  EXPECT_FALSE(TValueObject::IsInteger(QString()));
}

// Pins the number of lists and the places of chosen lists and entries, so an insertion before one
// of them shows up here. Positions count from 0: custom3 at 31 is the last of 32 lists, and
// OraInterval at 38 the last of 39 field types.
TEST(TextValueLists, ProgramListsKeepTheirPositions) {
  TTextValueListContainer& lists = TextValueLists();
  EXPECT_EQ(lists.Count(), 32);
  EXPECT_EQ(lists.Name(), QStringLiteral("NA"));
  TTextValueList* noYes = SVLNoYes();
  ASSERT_NE(noYes, nullptr);
  EXPECT_EQ(noYes->Index(), 0);
  EXPECT_EQ(noYes->ToStringList(), (QStringList{QStringLiteral("no"), QStringLiteral("yes")}));
  EXPECT_EQ(noYes->PointerVariable(), QStringLiteral("SVLNoYes"));
  EXPECT_EQ(noYes->ListIdentity(), QStringLiteral("TTextValueList | NoYes"));
  EXPECT_EQ(SVLFieldType()->Count(), 39);
  EXPECT_EQ(SVLFieldType()->SafeStrings(38), QStringLiteral("OraInterval"));
  EXPECT_EQ(SVLSlotDataType()->SafeStrings(17), QStringLiteral("SeriesKey"));
  EXPECT_EQ(SVL(QStringLiteral("custom3"))->Index(), 31);
  EXPECT_EQ(SVL(QStringLiteral("ANPBasicQualifiers"))->SafeStrings(0), QStringLiteral("extremley"));
}

// AddListValue fills the list made last, so x lands in A and y in B. Names are found regardless of
// case, a position past the end gives null, and deleting an unknown name changes nothing. A list
// without a container has index -1.
TEST(TextValueLists, ContainerAddsFindsAndDeletes) {
  TTextValueListContainer container;
  TTextValueList free(nullptr, QStringLiteral("Free"));
  EXPECT_EQ(free.Index(), -1);
  container.NewList(QStringLiteral("A"));
  container.AddListValue(QStringLiteral("x"));
  container.NewList(QStringLiteral("B"));
  container.AddListValue(QStringLiteral("y"));
  EXPECT_EQ(container.ListsByName(QStringLiteral("a"))->SafeStrings(0), QStringLiteral("x"));
  EXPECT_EQ(container.Lists(1)->Index(), 1);
  EXPECT_EQ(container.Lists(5), nullptr);
  container.DeleteList(QStringLiteral("missing"));
  EXPECT_EQ(container.Count(), 2);
  container.DeleteList(QStringLiteral("A"));
  EXPECT_EQ(container.Count(), 1);
  EXPECT_EQ(container.ListsByName(QStringLiteral("A")), nullptr);
}

// Names that differ only in case count as the same, yet the second list is still added: the clash
// is reported as a defect and does not stop the caller.
TEST(TextValueLists, RedeclaredNameIsAReportedDefect) {
  TTextValueListContainer container;
  // The info center is shared, so only the increase from here on is compared.
  const int defects = InfoCenter().DefectCount();
  container.NewList(QStringLiteral("A"));
  container.NewList(QStringLiteral("a"));
  EXPECT_EQ(container.Count(), 2);
  ASSERT_EQ(InfoCenter().DefectCount(), defects + 1);
  const TInfo* info = InfoCenter().Infos(InfoCenter().Count() - 1);
  EXPECT_EQ(info->Argument1(), QStringLiteral("TTextValueListContainer"));
  EXPECT_EQ(info->Argument2(), QStringLiteral("SlotValueList identifier redeclared: a"));
  InfoCenter().ClearInfos(nullptr, -1);
}

// The identity is the class name until one is set. A reported defect carries the class name of the
// reporting object in its first argument and the message in its second.
TEST(ReportingObjects, IdentityDefaultsToClassName) {
  TReportingObject object;
  EXPECT_EQ(object.Identity(), QStringLiteral("TReportingObject"));
  object.SetIdentity(QStringLiteral("Agent-ID-1"));
  EXPECT_EQ(object.Identity(), QStringLiteral("Agent-ID-1"));
  TOwnedObject owned(&object);
  EXPECT_EQ(owned.Owner(), &object);
  TReportingStringList list;
  list.ReportDefect(QStringLiteral("broken"));
  const TInfo* info = InfoCenter().Infos(InfoCenter().Count() - 1);
  EXPECT_EQ(info->Argument1(), QStringLiteral("Reporting class: TReportingStringList"));
  EXPECT_EQ(info->Argument2(), QStringLiteral("broken"));
  InfoCenter().ClearInfos(nullptr, -1);
}

} // namespace

// ---- numeric and partition lists ----

class NumericListTest : public TPemlaTest {};

TEST_F(NumericListTest, ReadsAndWritesNumbersInStorageForm) {
  TNumericList list;
  list.AddStrings(QStringList{QStringLiteral("2,5"), QStringLiteral("3,5"), QStringLiteral("-2,5"),
                              QStringLiteral("x")});
  struct TCase {
    qsizetype Index;
    double Float;
    int Integer;
  };
  // Halves go to the even neighbour; bad positions and texts that are no number read 0.
  for (const TCase& c : {TCase{0, 2.5, 2}, TCase{1, 3.5, 4}, TCase{2, -2.5, -2}, TCase{3, 0, 0},
                         TCase{-1, 0, 0}, TCase{4, 0, 0}}) {
    SCOPED_TRACE(c.Index);
    EXPECT_DOUBLE_EQ(list.FloatValues(c.Index), c.Float);
    EXPECT_EQ(list.IntegerValues(c.Index), c.Integer);
  }
  // Writes outside the list are ignored and do not lengthen it.
  list.SetFloatValues(-1, 7);
  list.SetIntegerValues(9, 7);
  EXPECT_EQ(list.Count(), 4);
  list.SetFloatValues(3, 1.25);
  EXPECT_EQ(list.Strings(3), QStringLiteral("1,25"));
  EXPECT_DOUBLE_EQ(list.FloatValues(3), 1.25);
  list.SetIntegerValues(3, 12);
  EXPECT_EQ(list.Strings(3), QStringLiteral("12"));
}

// The bar alone separates items here: an item with a space is quoted when written, while a comma
// is ordinary text, so "x|y,z" gives two items.
TEST(PartitionList, DelimitsWithABar) {
  TPartitionList list;
  list.Add(QStringLiteral("a b"));
  list.Add(QStringLiteral("c"));
  EXPECT_EQ(list.DelimitedText(), QStringLiteral("\"a b\"|c"));
  list.SetDelimitedText(QStringLiteral("x|y,z"));
  EXPECT_EQ(list.ToStringList(), (QStringList{QStringLiteral("x"), QStringLiteral("y,z")}));
}
