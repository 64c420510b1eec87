// The text rules of equation texts: nesting depth, enclosing parentheses, top-level splits,
// parameter references, numbers and calls such as d(...). Each routine reads its text once, and
// the pieces it answers are views into that text.
#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QStringView>

namespace EquationText {

// "(" raises the depth and ")" lowers it; the ")" that brings the depth back to where it was
// before the "(" at AOpen closes it. -1 when it is never closed.
qsizetype MatchingParenthesis(QStringView AText, qsizetype AOpen);
// The text between the first "(" and the ")" that closes it; empty when there is no "(" or it is
// never closed.
QStringView InnerText(QStringView AText);
// Removes enclosing parentheses while the first "(" closes at the last character: ((a)) gives a,
// (a)*(b) stays.
QStringView StripParentheses(QStringView AText);
// Splits at the operators AOperator1 and AOperator2 at depth 0. Every piece after the first
// begins with its operator; empty pieces are left out, so a leading sign makes no empty piece in
// front. The sign of a number's exponent (1E-7) is no operator. A text without such an operator
// yields no pieces at all.
QList<QStringView> SplitTopLevel(QStringView AText, QChar AOperator1, QChar AOperator2);
// Splits at "=" at depth 0 and drops the "=" itself and empty pieces; no pieces without one.
QList<QStringView> SplitTopLevelEquals(QStringView AText);
// The text holds "+", "-", "*" or "/" at depth 0.
bool HasTopLevelOperator(QStringView AText);
// Exactly one character in front of the first "(", a non-empty inner text that reads as an
// integer other than -1: C(1), C(12). x(-1) is a lag, not a reference.
bool IsParameterReference(QStringView AText);
// A floating-point number with "." as decimal separator, whatever the locale.
bool ReadNumber(QStringView AText, double& AValue);
// An optional sign and decimal digits that fit an int; nothing else.
bool ReadInteger(QStringView AText, int& AValue);
// The text is AName, "(", an inner text and the ")" that closes that "(" as its last character;
// AInner gets the inner text.
bool IsCall(QStringView AText, QLatin1StringView AName, QStringView& AInner);

} // namespace EquationText
