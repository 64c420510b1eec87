// The EViews code of equations: each term's code, the series codes of items, numbers, and the
// lines of identities, estimated and long-run equations.
#include "EquationFixture.h"

#include "analysis/equations/vqn_TermBlocks.h"
#include "core/series/vqn_Series.h"

#include <QLocale>

#include <clocale>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Builds equations in a fake host, term by term or by parsing text, and compares the code written
// for them. Lines() gives that code with "|" at the end of each line, while SourceCode() has
// "\r\n" there. Terms are added in writing order, and a level 2 term belongs to the compound term
// ahead of it, so the order of the calls shapes the expression. Options such as Scope, Type and
// Cointegration sit on the host and stay set until changed, so they are set before the code is
// read.
class TermCodeTest : public TEquationTest {
protected:
  // A right-hand-side term with a fixed coefficient, as in an identity.
  TTermBlock* Fixed(int ALevel, const char* ACode = "", double ACoefficient = 1) {
    // Restricted terms write their own number where others write C(1), C(2) and so on. A
    // coefficient of 1 is left out before an item, and a term without an item is the number alone.
    TTermBlock* block = AddTerm(ALevel, ACode);
    block->SetRestricted(true);
    block->SetCoefficient(ACoefficient);
    return block;
  }
  // Adds the outer term only; its arguments have to follow as level 2 terms. AParam1 is the
  // exponent of a power or the length of a moving average.
  TTermBlock* Compound(int AFunctionType, double AParam1 = 0) {
    TTermBlock* block = Fixed(1);
    block->SetFunctionType(AFunctionType);
    block->SetParam1(AParam1);
    return block;
  }
};

TEST_F(TermCodeTest, EachTermIsWrittenByItsFunctionTransformationCoefficientAndSign) {
  struct TCase {
    const char* Name;
    // Kept as a function because it may run only after the loop has reset the blocks and the host.
    std::function<void()> Build;
    const char* Code;
  };
  const TCase cases[] = {
      {"fixed coefficient below zero", [&] { Fixed(1, "x", -0.5); }, "y=(-0.5)*x|"},
      {"fixed coefficient one", [&] { Fixed(1, "x"); }, "y=x|"},
      {"fixed constant", [&] { Fixed(1, "", 2); }, "y=2|"},
      {"estimated coefficients",
       [&] {
         // Estimated terms are numbered in order under this name, and a constant is its
         // coefficient alone, beta(2).
         Link->VectorName = Q("beta");
         AddTerm(1, "x");
         AddTerm(1);
       },
       "y=beta(1)*x+beta(2)|"},
      {"item lagged", [&] { Fixed(1, "x")->SetLag(1); }, "y=x(-1)|"},
      {"item led", [&] { Fixed(1, "x")->SetLag(-2); }, "y=x(2)|"},
      {"sum lagged",
       [&] {
         // An item carries its lag in its own brackets, as in x(-1). A sum has no such place, so
         // the whole of it goes into @lag.
         Compound(FunctionTypeSum)->SetLag(1);
         Fixed(2, "a");
         Fixed(2, "b");
       },
       "y=@lag((a+b),1)|"},
      {"product of an inverse and a plain factor",
       [&] {
         Compound(FunctionTypeProd);
         Fixed(2, "a")->SetInv(true);
         Fixed(2, "b");
       },
       "y=(1/a*b)|"},
      {"power",
       [&] {
         Compound(FunctionTypePower, 0.5);
         Fixed(2, "x");
       },
       "y=(x)^0.5|"},
      {"trend", [&] { Compound(FunctionTypeTrend); }, "y=@trend|"},
      {"moving average",
       [&] {
         Compound(FunctionTypeMovAv, 3);
         Fixed(2, "x")->SetLag(1);
       },
       "y=@movav((x(-1)),3)|"},
      {"residual of a missing equation", [&] { Compound(FunctionTypeResid); }, "y=resid()|"},
      {"logarithm and second difference",
       [&] {
         // The logarithm is applied first and the difference around it. An order of 2 is written
         // out, while an order of 1 gives plain d(...).
         TTermBlock* block = Fixed(1, "x");
         block->SetLogarithm(true);
         block->SetDifference(2);
       },
       "y=d(log(x),2)|"},
      {"growth rates as dlogs",
       [&] {
         // With DLogs on, a term shown as a rate is written as d(log(...)) and its own difference
         // of 3 does not appear. The term z is not shown as a rate and keeps just its logarithm.
         Link->DLogs = true;
         Blocks()->LHSBlock()->SetDisplayType(DisplayTypeRate);
         TTermBlock* block = Fixed(1, "x");
         block->SetDisplayType(DisplayTypeRate);
         block->SetDifference(3);
         Fixed(1, "z")->SetLogarithm(true);
       },
       "d(log(y))=d(log(x))+log(z)|"},
      {"left-hand side lagged, logged and differenced",
       [&] {
         TTermBlock* lhs = Blocks()->LHSBlock();
         lhs->SetLag(1);
         lhs->SetLogarithm(true);
         lhs->SetDifference(1);
         Fixed(1, "x");
       },
       "d(log(y(-1)))=x|"},
      // A constant's coefficient carries no body to take the logarithm of.
      {"constant with logarithm set",
       [&] {
         Link->DLogs = true;
         TTermBlock* block = Fixed(1, "", 2);
         block->SetLogarithm(true);
         block->SetDisplayType(DisplayTypeRate);
       },
       "y=2|"},
      {"signs in a product",
       [&] {
         // Neighbouring inverse factors share one denominator: x/(z*a).
         Link->TotalFunction = FunctionTypeProd;
         Fixed(1, "x");
         Fixed(1, "z")->SetInv(true);
         Fixed(1, "a")->SetInv(true);
       },
       "y=x/(z*a)|"},
      {"signs in a sum",
       [&] {
         // In a sum the same flag means a minus sign, not a reciprocal.
         Fixed(1, "x")->SetInv(true);
         Fixed(1, "z");
       },
       "y=-x+z|"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cases change the host's options, so each one starts from cleared blocks and the same
    // defaults.
    Blocks()->Clear();
    Link->VectorName = Q("C");
    Link->DLogs = false;
    Link->TotalFunction = FunctionTypeSum;
    SetLeftHandSide("y");
    c.Build();
    EXPECT_EQ(Lines(), Q(c.Code));
  }
}

TEST_F(TermCodeTest, TheShortCodeShowsCompoundBodiesAsPlaceholders) {
  TFakeEquationHost wages(Q("Wages"));
  TRecord* wagesDefinition = Links.AddRecord({"31", "w", "w", "Wages"});
  // Lets the residual term find the equation behind record 31, whose caption then shows in
  // resid(Wages).
  Link->Definitions.insert(wagesDefinition, wages.Blocks.get());

  SetLeftHandSide("y");
  AddTerm(1)->SetFunctionType(FunctionTypeSum);
  Fixed(2, "a");
  Fixed(2, "b")->SetInv(true);
  Compound(FunctionTypeProd);
  Fixed(2, "a");
  Compound(FunctionTypePower, 2)->SetInv(true);
  Fixed(2, "x");
  Compound(FunctionTypeMovAv, 3)->SetLag(2);
  Fixed(2, "x");
  TTermBlock* resid = Compound(FunctionTypeResid);
  resid->SetItemID(Q("31"));
  QStringList codes;
  for (int i = 0; i < Blocks()->Count(); ++i)
    codes << Blocks()->GetTermBlock(i)->ExpressionCode();
  // Sub-terms carry the sign of their parent: plus or minus in a sum, "*" in a product. The
  // left-hand side and the single argument of a power or moving average have none.
  EXPECT_EQ(codes, (QStringList{Q("y"), Q("+C(1)*SUM(...)"), Q("+a"), Q("-b"), Q("+PROD(...)"),
                                Q("*a"), Q("-(...)^2"), Q("x"), Q("+@lag(@movav(...,3),2)"), Q("x"),
                                Q("+resid(Wages)")}));
}

// Scope 1 writes the volumes and prices of an item with a generic deflator under codes of their
// own; other scopes and deflators keep the item's code.
TEST_F(TermCodeTest, SeriesCodesCarryTheSeriesTypeForSingleSeriesOfDeflatedItems) {
  struct TCase {
    int Scope;
    int Deflator;
    int SeriesType;
    const char* Code;
    const char* SeriesCode;
  };
  // In scope 1 with deflator 1 a volume puts "r" ahead of the first underscore, so cp_de_x becomes
  // cpr_de_x, and a price puts "jp" in front. Without an underscore the "r" goes to the end.
  const TCase cases[] = {
      {1, 1, SeriesTypeNominal, "cp_de", "cp_de"},     {1, 1, SeriesTypeVolume, "cp_de", "cpr_de"},
      {1, 1, SeriesTypePrice, "cp_de", "jpcp_de"},     {1, 1, SeriesTypeVolume, "cp", "cpr"},
      {1, 1, SeriesTypeVolume, "cp_de_x", "cpr_de_x"}, {3, 1, SeriesTypeVolume, "cp_de", "cp_de"},
      {2, 1, SeriesTypePrice, "cp_de", "cp_de"},       {1, 0, SeriesTypeVolume, "cp_de", "cp_de"},
      {1, 2, SeriesTypePrice, "cp_de", "cp_de"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Code) + " scope " + std::to_string(c.Scope) + " deflator " +
                 std::to_string(c.Deflator) + " type " + std::to_string(c.SeriesType));
    Link->Scope = c.Scope;
    TRecord* item = AddItem(c.Code, "Consumption", c.Deflator);
    TTermBlock* block = AddTerm(1);
    block->SetItemID(item->ID());
    block->SetSeriesType(c.SeriesType);
    // The code depends on scope, item and series type, so it is updated after all three are set.
    block->UpdateSeriesCode();
    EXPECT_EQ(block->SeriesCode(), Q(c.SeriesCode));
  }

  // An item without "Code" and "DefCode" goes by its caption; a residual term has no series code.
  TTermBlock* block = AddTerm(1);
  block->SetItemID(AddItem("", "Private consumption")->ID());
  block->UpdateSeriesCode();
  EXPECT_EQ(block->SeriesCode(), Q("[Private consumption]"));
  block->SetFunctionType(FunctionTypeResid);
  block->UpdateSeriesCode();
  EXPECT_EQ(block->SeriesCode(), QString());

  // What the parser resolves gets the same codes.
  TRecord* consumption = AddItem("cp_de", "Consumption", 1, SeriesTypeNominal);
  // Both spellings lead to one item and differ only in series type. Scope 1 writes them apart
  // again, while in scope 3 all three fall back to cp_de, in the equation's name too.
  Link->Resolver.Add(Q("cpr_de"), consumption->ID(), SeriesTypeVolume);
  Link->Resolver.Add(Q("jpcp_de"), consumption->ID(), SeriesTypePrice);
  Link->Scope = 1;
  Blocks()->ParseCode(Q("ls cpr_de = jpcp_de*cp_de"));
  EXPECT_EQ(Lines(), Q("equation eq_cpr_de|eq_cpr_de.ls cpr_de=jpcp_de*cp_de|"));
  Link->Scope = 3;
  Blocks()->ParseCode(Q("ls cpr_de = jpcp_de*cp_de"));
  EXPECT_EQ(Lines(), Q("equation eq_cp_de|eq_cp_de.ls cp_de=cp_de*cp_de|"));
}

TEST_F(TermCodeTest, NumbersAreWrittenWithADotAndAtMostFifteenDigitsInAnyLocale) {
  const QLocale savedLocale;
  // German writes a decimal comma. Both Qt's default locale and the C library's are switched,
  // since number code could follow either one.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Copied into a string because a later setlocale() call may overwrite the text behind the
  // returned pointer.
  const std::string savedC = std::setlocale(LC_ALL, nullptr);
  // The name of the locale differs between systems, so the first that works is taken. When none is
  // installed, the Qt locale alone is German.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
    if (std::setlocale(LC_ALL, name)) break;

  struct TCase {
    double Value;
    const char* Code;
  };
  // Fifteen digits hide the rounding of binary fractions: 0.1 + 0.2 is stored as slightly more
  // than 0.3 and is written as 0.3. Negative numbers get brackets.
  const TCase cases[] = {
      {0.5, "y=0.5*x|"},
      {0.1 + 0.2, "y=0.3*x|"},
      {1.0 / 3, "y=0.333333333333333*x|"},
      {2.0 / 3, "y=0.666666666666667*x|"},
      {1234567.25, "y=1234567.25*x|"},
      {123456789012345678.0, "y=1.23456789012346E17*x|"},
      {1e-7, "y=1E-7*x|"},
      {-2.5, "y=(-2.5)*x|"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    Blocks()->Clear();
    SetLeftHandSide("y");
    Fixed(1, "x", c.Value);
    EXPECT_EQ(Lines(), Q(c.Code));
  }
  // And they read back whatever the locale.
  Blocks()->ParseCode(Q("y=0.333333333333333*x+1.5E-3*z"));
  EXPECT_EQ(Lines(), Q("y=0.333333333333333*x+0.0015*z|"));

  // The checks above are EXPECTs, so a failed one still reaches this point and later tests get
  // their locales back.
  std::setlocale(LC_ALL, savedC.c_str());
  QLocale::setDefault(savedLocale);
}

TEST_F(TermCodeTest, IdentitiesEstimatedAndLongRunEquationsWriteTheirLines) {
  SetLeftHandSide("y");
  Fixed(1, "x");
  Fixed(1, "z");
  EXPECT_EQ(Lines(), Q("y=x+z|"));
  EXPECT_EQ(Blocks()->SourceCode(), Q("y=x+z\r\n"));

  Blocks()->Clear();
  SetLeftHandSide("y");
  AddTerm(1, "x")->SetLogarithm(true);
  AddTerm(1, "z")->SetDifference(1);
  // An identity is one line; an estimated equation first declares its name, built from the
  // left-hand side as eq_y.
  Link->Type = EquationTypeEstimated;
  EXPECT_EQ(Lines(), Q("equation eq_y|eq_y.ls y=C(1)*log(x)+C(2)*d(z)|"));
  EXPECT_EQ(Blocks()->SourceCode(), Q("equation eq_y\r\neq_y.ls y=C(1)*log(x)+C(2)*d(z)\r\n"));

  // The blocks stay as they are. The flag alone changes the prefix to eql_ and adds the line that
  // stores the residuals.
  Link->IsLongRun = true;
  EXPECT_EQ(Lines(), Q("equation eql_y|eql_y.ls y=C(1)*log(x)+C(2)*d(z)|eql_y.makeresids rsl_y|"));
  EXPECT_EQ(Blocks()->EquationName(), Q("eql_y"));
  EXPECT_EQ(Blocks()->ResidualName(), Q("rsl_y"));
}

// A residual term writes the long-run equation it refers to, in implicit form without
// coefficients or as that equation's residual series; circles of such terms end.
TEST_F(TermCodeTest, AResidualTermWritesTheLongRunEquationItRefersTo) {
  TFakeEquationHost longRun(Q("Exports long run"));
  longRun.Resolver = Link->Resolver;
  longRun.Type = EquationTypeEstimated;
  longRun.IsLongRun = true;
  longRun.Blocks->ParseCode(Q("ls x = C(1)*a + b"));
  TRecord* longRunDefinition = Links.AddRecord({"31", "x", "x", "Exports long run"});
  TRecord* ownDefinition = Links.AddRecord({"32", "y", "y", "Output"});
  Link->Definitions.insert(longRunDefinition, longRun.Blocks.get());
  // Links the two equations in both directions, which the circle further down needs.
  longRun.Definitions.insert(ownDefinition, Blocks());

  SetLeftHandSide("y");
  AddTerm(1, "z");
  TTermBlock* resid = Compound(FunctionTypeResid);
  resid->SetItemID(Q("31"));
  Link->Type = EquationTypeEstimated;
  // With 1 the long-run equation x = C(1)*a + b is written in place as left-hand side minus terms,
  // coefficients dropped: (x-a-b). With 2 only the name of its residual series, rsl_x, appears.
  Link->Cointegration = 1;
  EXPECT_EQ(Lines(), Q("equation eq_y|eq_y.ls y=C(1)*z+(x-a-b)|"));
  Link->Cointegration = 2;
  EXPECT_EQ(Lines(), Q("equation eq_y|eq_y.ls y=C(1)*z+rsl_x|"));

  // The long-run equation refers back to this one.
  TTermBlock* back = static_cast<TTermBlock*>(longRun.Blocks->AddBlock(-1));
  back->SetFunctionType(FunctionTypeResid);
  back->SetRestricted(true);
  back->SetItemID(Q("32"));
  Link->Cointegration = 1;
  longRun.Cointegration = 1;
  // The way leads from y into the long-run equation and back to y. There the circle is noticed and
  // an empty resid() is written in place of another round.
  EXPECT_EQ(Lines(), Q("equation eq_y|eq_y.ls y=C(1)*z+(x-a-b-resid())|"));
  // Started from the other side, the circle ends in the same way, one step into y.
  longRun.Blocks->UpdateSourceCode();
  EXPECT_EQ(longRun.Blocks->SourceCode(),
            Q("equation eql_x\r\neql_x.ls x=C(1)*a+b+(y-z-resid())\r\neql_x.makeresids rsl_x\r\n"));
}

} // namespace

// A long sum is written once into room made for it: code built by appending to a growing buffer
// holds up to twice its length, and copied that many times over, as the sum grows.
TEST_F(TermCodeTest, ALongSumIsWrittenIntoRoomForItselfOnly) {
  AddItem("y", "Y");
  AddItem("x", "X");
  const int terms = 2000;
  QString text = Q("ls y = C(1)*x");
  QString sum = Q("y=C(1)*x");
  for (int i = 2; i <= terms; ++i) {
    const QString term =
        Q("C(") + QString::number(i) + Q(")*log(x(-") + QString::number(i) + Q("))");
    // The parsed text has blanks around the plus and the expected code has none, so the code is
    // really written anew and not copied.
    text += Q(" + ") + term;
    sum += QLatin1Char('+') + term;
  }
  struct TCase {
    bool Estimated;
    bool LongRun;
    QString Code;
  };
  const TCase cases[] = {
      {false, false, sum + Q("\r\n")},
      {true, false, Q("equation eq_y\r\neq_y.ls ") + sum + Q("\r\n")},
      {true, true, Q("equation eql_y\r\neql_y.ls ") + sum + Q("\r\neql_y.makeresids rsl_y\r\n")},
  };
  for (const TCase& c : cases) {
    // The two flags add up to 0, 1 or 2, which is the index of the case.
    SCOPED_TRACE(c.Estimated + c.LongRun);
    Link->IsLongRun = c.LongRun;
    // Cutting off the first three characters, "ls ", makes the same text an identity.
    Blocks()->ParseCode(c.Estimated ? text : text.mid(3));
    ASSERT_EQ(Blocks()->Count(), terms + 1);
    Blocks()->UpdateSourceCode();
    // Copies of a QString share their buffer, so the capacity checked below belongs to the buffer
    // the code was written into.
    const QString code = Blocks()->SourceCode();
    EXPECT_EQ(code, c.Code);
    // One sign or bracket per term is all the room to spare.
    EXPECT_LE(code.capacity(), code.size() + terms + 64);
  }
  EXPECT_EQ(FailedNotices(), QStringList());
}
