// The text rules the equation parser reads with: parentheses, top-level splits, parameter
// references and numbers.
#include "TestUtils.h"

#include "analysis/equations/vqn_EquationText.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace EquationText;

// Feeds short texts to the equation parser's text functions and compares each result with a table
// row. Both tests run the same calls on each row, so a row also states what a text must not be:
// one that is no number, reference or call has to be refused by those checks. Pieces come back as
// views into the text, which PieceTexts() turns into strings that can be compared.
QStringList PieceTexts(const QList<QStringView>& APieces) {
  QStringList texts;
  for (const QStringView piece : APieces)
    texts << piece.toString();
  return texts;
}

TEST(EquationText, ParenthesesAndTopLevelSplits) {
  struct TCase {
    const char* Text;
    const char* Stripped;
    QStringList Sums;
    QStringList Products;
    QStringList Equations;
  };
  // An empty list means that no separator stands at the top level: "a" expects no pieces, not one.
  // "*a" has such a sign and gives one piece. SplitTopLevelEquals() drops empty pieces, so
  // "a=b==c=" gives three.
  const TCase cases[] = {
      {"((a))", "a", {}, {}, {}},
      {"(a)*(b)", "(a)*(b)", {}, {Q("(a)"), Q("*(b)")}, {}},
      {"((a)+(b))", "(a)+(b)", {}, {}, {}},
      {"((a)", "((a)", {}, {}, {}},
      {"()", "", {}, {}, {}},
      {"a+b-c", "a+b-c", {Q("a"), Q("+b"), Q("-c")}, {}, {}},
      // A leading sign leaves no empty piece in front.
      {"-a+b", "-a+b", {Q("-a"), Q("+b")}, {}, {}},
      {"*a", "*a", {}, {Q("*a")}, {}},
      {"a*(b+c)/d", "a*(b+c)/d", {}, {Q("a"), Q("*(b+c)"), Q("/d")}, {}},
      {"a)+(b", "a)+(b", {}, {}, {}},
      {"a=b==c=", "a=b==c=", {}, {}, {Q("a"), Q("b"), Q("c")}},
      {"(a=b)", "a=b", {}, {}, {}},
      // The sign of an exponent belongs to its number.
      {"1.5E-3*x-2e+2",
       "1.5E-3*x-2e+2",
       {Q("1.5E-3*x"), Q("-2e+2")},
       {Q("1.5E-3"), Q("*x-2e+2")},
       {}},
      {"xE-3+(1e-3)", "xE-3+(1e-3)", {Q("xE"), Q("-3"), Q("+(1e-3)")}, {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // The views returned below point into this string, so it has to outlive them.
    const QString text = Q(c.Text);
    EXPECT_EQ(StripParentheses(text).toString(), Q(c.Stripped));
    EXPECT_EQ(PieceTexts(SplitTopLevel(text, QLatin1Char('+'), QLatin1Char('-'))), c.Sums);
    EXPECT_EQ(PieceTexts(SplitTopLevel(text, QLatin1Char('*'), QLatin1Char('/'))), c.Products);
    EXPECT_EQ(PieceTexts(SplitTopLevelEquals(text)), c.Equations);
  }
}

TEST(EquationText, ReferencesNumbersAndCalls) {
  struct TCase {
    const char* Text;
    bool Reference;
    bool IsNumber;
    double Number;
    const char* DInner; // the inner text of d(...), or nullptr when it is no such call
  };
  // 99999999999 exceeds an int and 1e999 exceeds a double, so both are refused instead of being
  // cut to a limit.
  const TCase cases[] = {
      {"C(1)", true, false, 0, nullptr},
      {"C(12)", true, false, 0, nullptr},
      {"x(-2)", true, false, 0, nullptr},
      {"x(-1)", false, false, 0, nullptr},
      {"CC(1)", false, false, 0, nullptr},
      {"C()", false, false, 0, nullptr},
      {"C(a)", false, false, 0, nullptr},
      {"C(1.5)", false, false, 0, nullptr},
      {"C(99999999999)", false, false, 0, nullptr},
      {"0.5", false, true, 0.5, nullptr},
      {"-1.5E-3", false, true, -0.0015, nullptr},
      {".5", false, true, 0.5, nullptr},
      {"0,5", false, false, 0, nullptr},
      {"1e999", false, false, 0, nullptr},
      {"d(x)", false, false, 0, "x"},
      {"d(x,2)", false, false, 0, "x,2"},
      {"d()", false, false, 0, ""},
      {"d(x)+d(y)", false, false, 0, nullptr},
      {"dd(x)", false, false, 0, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const QString text = Q(c.Text);
    EXPECT_EQ(IsParameterReference(text), c.Reference);
    double number = 0;
    EXPECT_EQ(ReadNumber(text, number), c.IsNumber);
    // After a refused read the content of number is left unchecked.
    if (c.IsNumber) EXPECT_DOUBLE_EQ(number, c.Number);
    QStringView inner;
    EXPECT_EQ(IsCall(text, QLatin1StringView("d"), inner), c.DInner != nullptr);
    // "d()" is a call with an empty inner text, which differs from nullptr, no call at all.
    if (c.DInner) EXPECT_EQ(inner.toString(), Q(c.DInner));
  }

  int value = 0;
  EXPECT_TRUE(ReadInteger(u"-2147483648", value));
  // The literal 2147483648 does not fit an int, so the smallest int is written as a difference.
  EXPECT_EQ(value, -2147483647 - 1);
  EXPECT_TRUE(ReadInteger(u"+7", value));
  EXPECT_EQ(value, 7);
  // The first text is one above the largest int.
  for (const char16_t* text : {u"2147483648", u"", u"-", u"1.0", u" 1", u"0x1"})
    EXPECT_FALSE(ReadInteger(text, value));
}

} // namespace
