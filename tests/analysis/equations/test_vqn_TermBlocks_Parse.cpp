// The equation parser: texts into term blocks, and the blocks back into explicit and implicit
// forms; what it tells about terms it cannot read, and texts that must neither crash nor hang it.
#include "EquationFixture.h"

#include "analysis/equations/vqn_TermBlocks.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Reduces each parsed block to one line of words, so that a whole parse can be compared as a list
// of strings. The tests send a text through Parse into the block list of the link, then look at
// the blocks, at Lines() for the code written from them and at Implicit() for the form with all
// terms on one side. Link, blocks and collected notices are shared by the cases of a loop, so
// whatever a case must not inherit is reset before it.
QString DescribeParsedTerm(const TTermBlock* ABlock) {
  static const char* const functions[] = {"", "sum", "prod", "power", "trend", "resid", "movav"};
  QStringList parts{QString::number(ABlock->Level()), ABlock->ParsedCode()};
  // The range check keeps the index inside the array; a type outside 1 to 6 adds no word, so a
  // plain series term shows none.
  if (ABlock->FunctionType() > 0 && ABlock->FunctionType() <= 6)
    parts << QString::fromLatin1(functions[ABlock->FunctionType()]);
  if (ABlock->Inv()) parts << Q("inv");
  parts << (ABlock->Restricted() ? Q("fixed") : Q("est"));
  // A coefficient is shown for fixed terms alone, and just when it differs from 1: 0.5*x gives
  // "fixed coef=0.5", while +z gives "fixed".
  if (ABlock->Restricted() && ABlock->Coefficient() != 1)
    parts << Q("coef=") + QString::number(ABlock->Coefficient());
  if (ABlock->Difference() != 0) parts << Q("d") + QString::number(ABlock->Difference());
  if (ABlock->Logarithm()) parts << Q("log");
  // Lags count backwards as positive numbers, so x(-1) is described as lag1.
  if (ABlock->Lag() != 0) parts << Q("lag") + QString::number(ABlock->Lag());
  // For a moving average Param1 holds the width; @movav(x) names none and is described with
  // width=2.
  if (ABlock->FunctionType() == FunctionTypeMovAv)
    parts << Q("width=") + QString::number(ABlock->Param1());
  // Constants, groups and terms without an item have an empty series code and therefore no
  // brackets.
  if (!ABlock->SeriesCode().isEmpty()) parts << Q("[") + ABlock->SeriesCode() + Q("]");
  parts << Q("\"") + ABlock->Caption() + Q("\"");
  return parts.join(QLatin1Char(' '));
}

class TermBlockParseTest : public TEquationTest {
protected:
  // The parse itself changes TotalFunction: y=C(1)*x leaves 2 and y=a=b leaves -1. Starting from a
  // sum each time keeps one case from passing its value on to the next.
  void Parse(const QString& AText) {
    Link->TotalFunction = FunctionTypeSum;
    Blocks()->ParseCode(AText);
  }
  // The order is that of the block list, where a group stands before its members: d(a-b) at level
  // 1 is followed by a and b at level 2.
  QStringList Described() const {
    QStringList terms;
    for (int i = 0; i < Blocks()->Count(); ++i)
      terms << DescribeParsedTerm(Blocks()->GetTermBlock(i));
    return terms;
  }
  // The equation is local to the call, so no terms of an earlier parse can mix into the form.
  QString Implicit() const {
    TEquation equation;
    Blocks()->AddSourceCodeTerms(equation, false);
    return equation.ImplicitForm();
  }
};

TEST_F(TermBlockParseTest, ExamplesGoFromTextToBlocksToForms) {
  struct TCase {
    const char* Text;
    int EquationType;
    int TotalFunctionType;
    QStringList Terms;
    const char* Code;
    const char* Implicit;
  };
  // The left-hand side is always the same block here: level 0, fixed, item y.
  const QString y = Q("0 y fixed [y] \"y : Output\"");
  // In the first row two terms are added, so each C(n) belongs to its series term. In the second,
  // C(1)*x is the whole right side and becomes a product (2): C(1) is then a constant block and x
  // a fixed factor beside it. Rows beginning with ls or a name and .ls give equation type 2 and an
  // extra "equation eq_y" line. A second equals sign gives -1, for which there is no explicit
  // form, just the implicit one.
  const TCase cases[] = {
      {"y=C(1)*x+C(2)*z",
       1,
       1,
       {y, Q("1 C(1)*x est [x] \"x : Exports\""), Q("1 +C(2)*z est [z] \"z : Imports\"")},
       "y=C(1)*x+C(2)*z|",
       "y-C(1)*x-C(2)*z"},
      {"y=C(1)*x",
       1,
       2,
       {y, Q("1 C(1) est \"Constant\""), Q("1 *x fixed [x] \"x : Exports\"")},
       "y=C(1)*x|",
       "y-*C(1)-*x"},
      {"eq_y.ls y = C(1)*x",
       2,
       2,
       {y, Q("1 C(1) est \"Constant\""), Q("1 *x fixed [x] \"x : Exports\"")},
       "equation eq_y|eq_y.ls y=C(1)*x|",
       "y-*C(1)-*x"},
      {"ls y = 0.5*x + z",
       2,
       1,
       {y, Q("1 0.5*x fixed coef=0.5 [x] \"x : Exports\""), Q("1 +z fixed [z] \"z : Imports\"")},
       "equation eq_y|eq_y.ls y=0.5*x+z|",
       "y-0.5*x-z"},
      {"y=d(log(x))",
       1,
       1,
       {y, Q("1 d(log(x)) fixed d1 log [x] \"x : Exports\"")},
       "y=d(log(x))|",
       "y-d(log(x))"},
      {"y=C(1)*d(a-b)+z",
       1,
       1,
       {y, Q("1 C(1)*d(a-b) sum est d1 \"Sum(...)\""), Q("2 a fixed [a] \"a : Alpha\""),
        Q("2 -b inv fixed [b] \"b : Beta\""), Q("1 +z fixed [z] \"z : Imports\"")},
       "y=C(1)*d((a-b))+z|",
       "y-C(1)*d((a-b))-z"},
      {"y=@movav(x(-1),4)",
       1,
       1,
       {y, Q("1 @movav(x(-1),4) movav fixed width=4 \"Moving Average\""),
        Q("2 x(-1) fixed lag1 [x] \"x : Exports\"")},
       "y=@movav((x(-1)),4)|",
       "y-@movav((x(-1)),4)"},
      {"y=@movav(x)",
       1,
       1,
       {y, Q("1 @movav(x) movav fixed width=2 \"Moving Average\""),
        Q("2 x fixed [x] \"x : Exports\"")},
       "y=@movav((x),2)|",
       "y-@movav((x),2)"},
      // x(1) reads as a parameter reference, x(-1) as x lagged by one period.
      {"y=x(1)+x(-1)",
       1,
       1,
       {y, Q("1 x(1) est \"Constant\""), Q("1 +x(-1) fixed lag1 [x] \"x : Exports\"")},
       "y=C(1)+x(-1)|",
       "y-C(1)-x(-1)"},
      {"y=a=b",
       1,
       -1,
       {y, Q("1 a fixed [a] \"a : Alpha\""), Q("1 b fixed [b] \"b : Beta\"")},
       "|",
       "y-a-b"},
      {"y", 1, 1, {y}, "y=|", "y"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // 0 is none of the expected types, so the type checked below must come from this parse and not
    // from the case before.
    Link->Type = 0;
    Parse(Q(c.Text));
    EXPECT_EQ(Link->Type, c.EquationType);
    EXPECT_EQ(Link->TotalFunction, c.TotalFunctionType);
    EXPECT_EQ(Described(), c.Terms);
    // The code is written anew from the blocks, not copied from the text: spaces vanish, a group
    // inside a function gets its own parentheses, and @movav(x) comes back with its width as
    // @movav((x),2).
    EXPECT_EQ(Lines(), Q(c.Code));
    EXPECT_EQ(Implicit(), Q(c.Implicit));
  }
  // Checked once after the loop, which covers all rows: none of them, not even y=a=b, may raise a
  // notice.
  EXPECT_EQ(FailedNotices(), QStringList());
}

// Works on TEquation directly, without parser or blocks; the first code added is the left-hand
// side.
TEST(EquationForms, TermCodesJoinIntoExplicitAndImplicitForms) {
  struct TCase {
    QStringList Codes;
    int FunctionType;
    const char* Explicit;
    const char* Implicit;
  };
  // In a sum a leading plus is dropped and a code without a sign gets one: -a and b give -a+b. In
  // a product the divisors are gathered, so *a, /b, /c become a/(b*c), and with divisors alone the
  // numerator is 1. The implicit form turns each sign after the first code: +C(1)*x becomes
  // -C(1)*x and -z becomes +z.
  const TCase cases[] = {
      {{Q("y"), Q("+C(1)*x"), Q("-z")}, 1, "y=C(1)*x-z", "y-C(1)*x+z"},
      {{Q("y"), Q("-a"), Q("b")}, 1, "y=-a+b", "y+a-b"},
      {{Q("y"), Q("*a"), Q("/b"), Q("/c")}, 2, "y=a/(b*c)", "y-*a-/b-/c"},
      {{Q("y"), Q("/b"), Q("x")}, 2, "y=1/b", "y-/b-x"},
      {{Q("y"), Q("+a"), Q("-b")}, -1, "", "y-a+b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Codes.join(QLatin1Char(' ')).toStdString());
    TEquation equation;
    for (const QString& code : c.Codes)
      equation.Add(code);
    // Only the explicit form depends on the function type; the implicit form puts a minus even
    // before product codes, as in y-*a-/b.
    EXPECT_EQ(equation.ExplicitForm(c.FunctionType), Q(c.Explicit));
    EXPECT_EQ(equation.ImplicitForm(), Q(c.Implicit));
  }
}

TEST_F(TermBlockParseTest, ATermThatNamesNoItemIsToldAndTheOthersAreStillRead) {
  Parse(Q("y = x + q(-1) + log(z)"));
  // Terms are numbered from 0 with the left-hand side as term 0, which makes q term 2.
  EXPECT_EQ(FailedNotices(),
            QStringList{Q("Term 2: Unable to retrieve Item and SeriesType from \"q\".")});
  // The unread term keeps its block, so y, x, q and z make four; the lines below index up to 3 and
  // need that count.
  ASSERT_EQ(Blocks()->Count(), 4);
  EXPECT_EQ(Blocks()->GetTermBlock(1)->SeriesCode(), Q("x"));
  EXPECT_EQ(Blocks()->GetTermBlock(2)->SeriesCode(), QString());
  // The lag comes from the text and does not depend on finding the item.
  EXPECT_EQ(Blocks()->GetTermBlock(2)->Lag(), 1);
  EXPECT_EQ(Blocks()->GetTermBlock(3)->SeriesCode(), Q("z"));

  // Without a model class that resolves codes, no term names an item.
  InfoCenter().ClearInfos(nullptr, -1);
  // Both names were resolved in the first parse, so the two notices below result from this switch
  // alone.
  Link->HasResolver = false;
  Parse(Q("y=x"));
  EXPECT_EQ(FailedNotices(),
            (QStringList{Q("Term 0: Unable to retrieve Item and SeriesType from \"y\"."),
                         Q("Term 1: Unable to retrieve Item and SeriesType from \"x\".")}));
}

// A sign in front of the first term used to leave an empty piece before it, which became a
// constant with an estimated coefficient of its own.
TEST_F(TermBlockParseTest, ALeadingSignMakesNoConstantOfItsOwn) {
  struct TCase {
    const char* Text;
    int BlockCount;
    const char* Code;
  };
  // The counts include y. In y=(-a+b)*x the five blocks are y, the group, a, b and x, with none
  // for the sign; in y=a==b the empty piece between the equals signs adds none either.
  const TCase cases[] = {
      {"y=-0.5*x", 2, "y=-0.5*x|"},
      {"y=(-a+b)*x", 5, "y=C(1)*(-a+b)*x|"},
      {"y=d(-x)+z", 4, "y=d((-x))+z|"},
      {"y=a==b", 3, "|"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    Parse(Q(c.Text));
    EXPECT_EQ(Blocks()->Count(), c.BlockCount) << Described().join(Q(" / ")).toStdString();
    EXPECT_EQ(Lines(), Q(c.Code));
  }
  EXPECT_EQ(FailedNotices(), QStringList());
}

// The left-hand side used to be parsed like any term: y*z=x made y and z level-1 blocks, that is
// right-hand-side terms, and a sign or coefficient there was dropped without a word.
TEST_F(TermBlockParseTest, ALeftHandSideWithOperatorsIsRefused) {
  // Operators count wherever they stand on the left: between items, in front, or inside a
  // function, as in log(y/z).
  const char* const texts[] = {"y*z=x",    "y+z=x",      "-y=x",         "2*y=x",
                               "d(y-z)=x", "log(y/z)=x", "@movav(y,2)=x"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // The notices are compared for each text, so those of the text before have to go first.
    InfoCenter().ClearInfos(nullptr, -1);
    Parse(Q(text));
    // The refused left side stays one block without an item, and the right side is still read: two
    // blocks in all.
    ASSERT_EQ(Blocks()->Count(), 2) << Described().join(Q(" / ")).toStdString();
    EXPECT_EQ(Blocks()->GetTermBlock(1)->ParsedCode(), Q("x"));
    EXPECT_EQ(Blocks()->LHSBlock()->SeriesCode(), QString());
    EXPECT_EQ(FailedNotices(),
              QStringList{Q("Term 0: The left-hand side \"") + Blocks()->LHSBlock()->ParsedCode() +
                          Q("\" holds operators; it must name one item.")});
  }
  // Lags, logarithms and differences of one item stay allowed.
  InfoCenter().ClearInfos(nullptr, -1);
  // Neither the minus of the lag nor the order 2 after the comma counts as an operator, and the
  // whole left side is written back unchanged.
  Parse(Q("d(log(y(-1)),2)=x"));
  EXPECT_EQ(FailedNotices(), QStringList());
  EXPECT_EQ(Lines(), Q("d(log(y(-1)),2)=x|"));
}

// The parser leaves block 0 restricted, which used to number the first coefficient C(0); an
// equation built in the editor starts at C(1), and EViews counts from 1.
TEST_F(TermBlockParseTest, AParsedEquationNumbersItsCoefficientsAsTheEditorDoes) {
  // The numbers 7, 9 and 3 are not kept; coefficients are numbered in the order of their terms, so
  // C(3), standing last, gets 3 by position.
  Parse(Q("ls y = C(7)*x + C(9)*log(z) + C(3)"));
  EXPECT_EQ(Lines(), Q("equation eq_y|eq_y.ls y=C(1)*x+C(2)*log(z)+C(3)|"));
  EXPECT_EQ(Blocks()->GetTermBlock(1)->ParamIndex(), 1);

  // The same equation made term by term.
  Blocks()->Clear();
  SetLeftHandSide("y");
  AddTerm(1, "x");
  AddTerm(1, "z")->SetLogarithm(true);
  // A term without an item is the constant, written as C(3) alone.
  AddTerm(1);
  EXPECT_EQ(Lines(), Q("equation eq_y|eq_y.ls y=C(1)*x+C(2)*log(z)+C(3)|"));
}

TEST_F(TermBlockParseTest, NoTextCrashesOrHangsTheParser) {
  // Besides unbalanced and empty pieces there are numbers at the edge of their types: 2147483648
  // is one more than a signed 32-bit integer holds, -2147483648 cannot be negated in one, and
  // 1e999 is beyond a double.
  QStringList texts{Q(""),
                    Q("="),
                    Q("=="),
                    Q("ls "),
                    Q(".ls "),
                    Q("((("),
                    Q(")))"),
                    Q("()"),
                    Q("y=()"),
                    Q("y=+"),
                    Q("y=-"),
                    Q("y=*/"),
                    Q("y=+-*/"),
                    Q("y=x("),
                    Q("y=x)"),
                    Q("y=123)"),
                    Q("y=d("),
                    Q("y=d()"),
                    Q("y=d(x,)"),
                    Q("y=d(x,-3)"),
                    Q("y=log()"),
                    Q("y=@movav("),
                    Q("y=@movav()"),
                    Q("y=@movav(,)"),
                    Q("y=x(2147483648)"),
                    Q("y=x(-2147483648)"),
                    Q("y=C(2147483647)*x"),
                    Q("y=1e999*x"),
                    Q("y=(a)(b)"),
                    Q("y=)a+b("),
                    Q("y=a+(b"),
                    Q("y=\t\n\u00e9\u20ac")};
  // Deep and wide texts.
  QString deep = Q("y=");
  for (int i = 0; i < 2000; ++i)
    deep += Q("(a+");
  deep += Q("b") + QString(2000, QLatin1Char(')'));
  QString wide = Q("y=a");
  for (int i = 0; i < 5000; ++i)
    wide += Q("+C(1)*x(-1)");
  QString nested = Q("y=");
  // Three functions in each of 500 rounds nest 1500 deep; each ",3)))" later gives the moving
  // average its width and closes all three.
  for (int i = 0; i < 500; ++i)
    nested += Q("d(log(@movav(");
  nested += Q("x");
  for (int i = 0; i < 500; ++i)
    nested += Q(",3)))");
  texts << deep << wide << nested << QString(4000, QLatin1Char('('));
  for (const QString& text : texts) {
    SCOPED_TRACE(text.left(40).toStdString());
    Parse(text);
    // Even an empty text must leave block 0, the left-hand side.
    ASSERT_GE(Blocks()->Count(), 1);
    Blocks()->UpdateSourceCode();
    // The code is written a second time as an estimated long-run equation, to take the same blocks
    // through that path too; the results are not compared, the calls just have to return.
    Link->Type = EquationTypeEstimated;
    Link->IsLongRun = true;
    Blocks()->UpdateSourceCode();
    // Reset so that the first UpdateSourceCode of the next text does not run as long-run.
    Link->IsLongRun = false;
    for (int i = 0; i < Blocks()->Count(); ++i)
      Blocks()->GetTermBlock(i)->ExpressionCode();
  }
  // The loop ended with another text, so the wide one is parsed again: y, a and 5000 added terms
  // make 5002 blocks.
  Parse(wide);
  EXPECT_EQ(Blocks()->Count(), 5002);
}

// The code an equation writes reads back into the same equation.
TEST_F(TermBlockParseTest, GeneratedCodeReadsBackIntoTheSameCode) {
  // The last text has a very small and a very large coefficient, whose written form must still
  // read back as one number.
  const char* const texts[] = {"y=C(1)*d(a-b)+z",
                               "y=0.25*x/z*a",
                               "y=@movav(x(-1),4)-(a-b)*z",
                               "y=-1.5*d(log(x),2)+log(z(2))",
                               "y=(a+b)*(x-z)",
                               "y=0.0000001*x-2.5E20*z"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Parse(Q(text));
    // The first output is the reference, not the text itself, because writing changes the form,
    // for example by adding parentheses.
    const QString first = Lines();
    // Lines() ends each line with a bar, which is not part of the equation. These texts give a
    // single line, so removing the last character is enough.
    Parse(first.chopped(1));
    EXPECT_EQ(Lines(), first);
  }
  EXPECT_EQ(FailedNotices(), QStringList());
}

} // namespace
