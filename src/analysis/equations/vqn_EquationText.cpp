/*
 * Scans equation texts from left to right with one parenthesis counter and answers positions,
 * flags or pieces. InnerText and IsCall build on MatchingParenthesis, IsParameterReference on
 * InnerText and ReadInteger, and SplitTopLevel asks IsExponentSign before it cuts at a sign. No
 * state is kept between calls. Failure shows as -1, an empty view, an empty list or false, and
 * because the pieces are views, the caller's text must outlive them.
 */
#include "analysis/equations/vqn_EquationText.h"

#include <QVarLengthArray>

#include <limits>

#include "core/system/all_Text.h"

namespace EquationText {

namespace {

constexpr char16_t Open = u'(';
constexpr char16_t Close = u')';

bool IsDigit(char16_t AChar) {
  return AChar >= u'0' && AChar <= u'9';
}

// The sign at AIndex belongs to the exponent of a number such as 1E-7 (as the code writes tiny
// coefficients): it follows "E" or "e" behind digits with at most one ".", which start the text
// or follow an operator, a parenthesis or a comma.
bool IsExponentSign(QStringView AText, qsizetype AIndex) {
  if (AIndex < 2 ||
      (AText[AIndex - 1] != QLatin1Char('E') && AText[AIndex - 1] != QLatin1Char('e')))
    return false;
  // Walks back from the character before the E. In 2*1.5E-7 it passes 5, "." and 1 and stops at
  // "*", so the sign belongs to the number. In A1E-7 it stops at A, so the sign is an operator.
  qsizetype j = AIndex - 2;
  int digits = 0;
  int dots = 0;
  for (; j >= 0; --j) {
    const char16_t c = AText[j].unicode();
    if (IsDigit(c))
      ++digits;
    else if (c == u'.')
      ++dots;
    else
      break;
  }
  if (digits == 0 || dots > 1) return false;
  if (j < 0) return true;
  const char16_t before = AText[j].unicode();
  return before == u'+' || before == u'-' || before == u'*' || before == u'/' || before == u'=' ||
         before == Open || before == Close || before == u',';
}

} // namespace

qsizetype MatchingParenthesis(QStringView AText, qsizetype AOpen) {
  if (AOpen < 0 || AOpen >= AText.size() || AText[AOpen] != Open) return -1;
  qsizetype depth = 0;
  for (qsizetype i = AOpen; i < AText.size(); ++i) {
    const char16_t c = AText[i].unicode();
    if (c == Open) {
      // The scan starts on the "(" at AOpen, so the depth is 1 before the first ")" can lower it.
      ++depth;
    } else if (c == Close && --depth == 0) {
      return i;
    }
  }
  return -1;
}

QStringView InnerText(QStringView AText) {
  const qsizetype open = AText.indexOf(QChar(Open));
  // Without a "(" the position is -1, which MatchingParenthesis rejects, so the one check below
  // covers both failures.
  const qsizetype close = MatchingParenthesis(AText, open);
  if (close < 0) return {};
  return AText.mid(open + 1, close - open - 1);
}

QStringView StripParentheses(QStringView AText) {
  const qsizetype n = AText.size();
  qsizetype opens = 0;
  while (opens < n && AText[opens] == Open)
    ++opens;
  // No leading "(" also covers the empty text, so the last character is read only where there is
  // one.
  if (opens == 0 || AText[n - 1] != Close) return AText;
  // One pass finds where each leading "(" closes (closing[d] for the one at depth d), instead of
  // one scan per layer, so deep nests stay linear.
  QVarLengthArray<qsizetype, 32> closing(opens, -1);
  qsizetype depth = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = AText[i].unicode();
    if (c == Open) {
      ++depth;
    } else if (c == Close) {
      --depth;
      // Only the first close at a depth counts: in (a)*(b) depth 0 closes at 2, and the later
      // close at 6 must not replace it.
      if (depth >= 0 && depth < opens && closing[depth] < 0) closing[depth] = i;
    }
  }
  qsizetype layers = 0;
  // Layer d encloses the text only if it closes at n - 1 - d. ((a)+(b)) has n = 9 and closes at 8
  // and 3: 8 fits, 3 is not 7, so one layer goes.
  while (layers < opens && closing[layers] == n - 1 - layers)
    ++layers;
  return AText.mid(layers, n - 2 * layers);
}

QList<QStringView> SplitTopLevel(QStringView AText, QChar AOperator1, QChar AOperator2) {
  QList<QStringView> pieces;
  qsizetype depth = 0;
  qsizetype start = 0;
  bool found = false;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    if (c == QChar(Open)) {
      ++depth;
    } else if (c == QChar(Close)) {
      --depth;
    } else if (depth == 0 && (c == AOperator1 || c == AOperator2) && !IsExponentSign(AText, i)) {
      found = true;
      if (i > start) pieces.append(AText.mid(start, i - start));
      // The next piece starts on the operator itself. For -a+b the sign at 0 adds nothing, the "+"
      // at 2 adds -a, and the rest is +b.
      start = i;
    }
  }
  if (!found) return {};
  pieces.append(AText.mid(start));
  return pieces;
}

QList<QStringView> SplitTopLevelEquals(QStringView AText) {
  QList<QStringView> pieces;
  qsizetype depth = 0;
  qsizetype start = 0;
  bool found = false;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i].unicode();
    if (c == Open) {
      ++depth;
    } else if (c == Close) {
      --depth;
    } else if (depth == 0 && c == u'=') {
      found = true;
      if (i > start) pieces.append(AText.mid(start, i - start));
      start = i + 1;
    }
  }
  if (!found) return {};
  // A trailing "=" leaves start at the end of the text, so a= gives just a.
  if (start < AText.size()) pieces.append(AText.mid(start));
  return pieces;
}

bool HasTopLevelOperator(QStringView AText) {
  qsizetype depth = 0;
  for (const QChar ch : AText) {
    const char16_t c = ch.unicode();
    if (c == Open)
      ++depth;
    else if (c == Close)
      --depth;
    else if (depth == 0 && (c == u'+' || c == u'-' || c == u'*' || c == u'/'))
      return true;
  }
  return false;
}

bool IsParameterReference(QStringView AText) {
  if (AText.size() < 4 || AText.indexOf(QChar(Open)) != 1) return false;
  const QStringView inner = InnerText(AText);
  int number = 0;
  return !inner.isEmpty() && ReadInteger(inner, number) && number != -1;
}

bool ReadNumber(QStringView AText, double& AValue) {
  return TryTextToFloat(AText, QLatin1Char('.'), AValue);
}

bool ReadInteger(QStringView AText, int& AValue) {
  qsizetype i = 0;
  bool negative = false;
  if (i < AText.size() && (AText[i] == QLatin1Char('+') || AText[i] == QLatin1Char('-')))
    negative = AText[i++] == QLatin1Char('-');
  if (i == AText.size()) return false;
  qint64 value = 0;
  for (; i < AText.size(); ++i) {
    const char16_t c = AText[i].unicode();
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
    // Checked in the loop so that long digit strings cannot overflow the qint64. It lets
    // 2147483648 pass because that is valid behind a minus; the range check below rejects it
    // without one.
    if (value > qint64(std::numeric_limits<int>::max()) + 1) return false;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    return false;
  // AValue is written only on success; a caller's default survives a failed read.
  AValue = int(value);
  return true;
}

bool IsCall(QStringView AText, QLatin1StringView AName, QStringView& AInner) {
  const qsizetype open = AName.size();
  if (AText.size() < open + 2 || !AText.startsWith(AName) || AText[open] != Open) return false;
  // d(a)+d(b) starts like a call of d, but its first "(" closes at 3 and not at 8, the last
  // character.
  if (MatchingParenthesis(AText, open) != AText.size() - 1) return false;
  AInner = AText.mid(open + 1, AText.size() - open - 2);
  return true;
}

} // namespace EquationText
