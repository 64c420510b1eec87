// The parser of equation texts: the text into blocks (TTermBlockList::ParseCode), and each block's
// piece of text into its fields and sub-blocks (TTermBlock::Parse).
#include "analysis/equations/vqn_TermBlocks.h"

#include <QList>

#include <limits>
#include <vector>

#include "analysis/equations/vqn_EquationText.h"
#include "core/bus/vqn_Infos.h"
#include "core/series/vqn_Series.h"

using namespace EquationText;

namespace {

// Turns an equation text into a flat list of blocks: block 0 holds the left-hand side, the later
// ones the terms, with FLevel as the nesting depth. ParseCode cuts the text at "=" and at the
// top-level operators, then runs ParseAt over the blocks one level at a time. ParseAt fills a
// block's fields and, through AddSubBlocks, inserts deeper blocks right behind it, which the next
// pass parses. What a leading operator means depends on the parent's function type, so a parent
// must be parsed before its sub-blocks.
constexpr QChar Plus{u'+'};
constexpr QChar Minus{u'-'};
constexpr QChar Times{u'*'};
constexpr QChar Divide{u'/'};

// The integer after the last "," of AInner: on success AValue takes it and AInner loses the comma
// and what follows; otherwise both stay.
void TakeTrailingNumber(QStringView& AInner, int& AValue, bool ANonNegative) {
  // The last comma decides: "x,4" gives 4 and leaves "x", while "a,b,4" leaves "a,b". With
  // ANonNegative, "x,-1" stays whole and the caller's default stands.
  const qsizetype comma = AInner.lastIndexOf(QLatin1Char(','));
  int number = 0;
  if (comma < 0 || !ReadInteger(AInner.mid(comma + 1), number) || (ANonNegative && number < 0))
    return;
  AValue = number;
  AInner = AInner.left(comma);
}

} // namespace

// ---- one term ----

void TTermBlock::Parse() {
  // A negative index means that the block has no place in a list, so nothing is parsed. The
  // parent's function type is asked for here, whereas ParseCode hands ParseAt the types it
  // collected for a whole level.
  const int index = Index();
  if (index >= 0) ParseAt(index, ParentFunctionType());
}

// The message reads as block name, index, colon, text. Without a host or an informer the failure
// is dropped silently.
void TTermBlock::TellFailure(int AIndex, const QString& AText) const {
  const IEquationHost* host = Host();
  TInformer* informer = host ? host->EquationInformer() : nullptr;
  if (!informer) return;
  const TTermBlockList* blocks = TermBlocks();
  informer->NotifyFailed((blocks ? blocks->BlockName() : QString()) + QLatin1Char(' ') +
                         QString::number(AIndex) + QStringLiteral(": ") + AText);
}

// The left-hand side names the one series the equation explains: a sum, a product, a sign or a
// coefficient there would turn into right-hand-side terms or vanish.
void TTermBlock::RefuseLeftHandSide() {
  // The series code goes, so that the block names no series, while FParsedCode stays for the
  // message and for the user to correct.
  FSeriesCode.clear();
  TellFailure(0, QStringLiteral("The left-hand side \"") + FParsedCode +
                     QStringLiteral("\" holds operators; it must name one item."));
  SetCaption(MakeCaption());
}

void TTermBlock::AddSubBlocks(int AIndex, const QList<QStringView>& APieces) {
  TTermBlockList* blocks = TermBlocks();
  if (!blocks) return;
  // The level stops at the largest int, since adding 1 to it would be an undefined signed
  // overflow.
  const int level = FLevel < std::numeric_limits<int>::max() ? FLevel + 1 : FLevel;
  for (qsizetype k = 0; k < APieces.size(); ++k) {
    // Piece k lands at AIndex + 1 + k, so the pieces stand behind their parent in text order.
    // ParseCode relies on this when it looks for a block's parent.
    auto* block = static_cast<TTermBlock*>(blocks->AddBlock(AIndex + 1 + int(k)));
    if (!block) return;
    block->FLevel = level;
    // The pieces are views into the parent's text; each block needs a copy of its own that
    // outlives them.
    block->FParsedCode = APieces.at(k).toString();
  }
}

const TRecord* TTermBlock::ResolveItem(int AIndex, const QString& ACode) {
  const IEquationHost* host = Host();
  const ISeriesCodeResolver* resolver = host ? host->SeriesCodeResolver() : nullptr;
  QString residual;
  QString itemID;
  int seriesType = SeriesTypeVolume;
  // The resolver writes into locals, so a code it can't resolve leaves FItemID and FSeriesType as
  // they were.
  if (resolver && resolver->StripSeriesTypeFromSeriesCode(ACode, residual, itemID, seriesType)) {
    FItemID = itemID;
    FSeriesType = seriesType;
    const TRecord* item = ItemRec();
    UpdateSeriesCode(item);
    return item;
  }
  FSeriesCode.clear();
  const QString hint = resolver ? resolver->UnresolvedCodeHint() : QString();
  TellFailure(AIndex, QStringLiteral("Unable to retrieve Item and SeriesType from \"") + ACode +
                          QStringLiteral("\".") +
                          (hint.isEmpty() ? QString() : QLatin1Char(' ') + hint));
  return nullptr;
}

void TTermBlock::ParseAt(int AIndex, int AParentFunctionType) {
  const bool leftHandSide = AIndex == 0;
  // Views into FParsedCode, which stays as it is while the block parses.
  QStringView s = StripParentheses(FParsedCode);
  if (leftHandSide && HasTopLevelOperator(s)) {
    RefuseLeftHandSide();
    return;
  }

  // Under a sum the leading sign belongs to this block: "-b" gives FInv = true and goes on as "b".
  // Under a product "/c" does the same, and under any other parent nothing is stripped.
  if (AParentFunctionType == FunctionTypeSum) {
    FInv = s.startsWith(Minus);
    if (s.startsWith(Minus) || s.startsWith(Plus)) s = s.mid(1);
  } else if (AParentFunctionType == FunctionTypeProd) {
    FInv = s.startsWith(Divide);
    if (s.startsWith(Divide) || s.startsWith(Times)) s = s.mid(1);
  } else {
    FInv = false;
  }
  if (s.isEmpty()) return;

  double number = 0;
  QList<QStringView> pieces = SplitTopLevel(s, Times, Divide);
  if (!pieces.isEmpty()) {
    // The first factor may be the coefficient. A parameter reference is dropped and makes the term
    // unrestricted; a number is a fixed coefficient: "2*x" gives FCoefficient = 2 and leaves "*x",
    // which then loses its "*".
    FRestricted = !IsParameterReference(pieces.first());
    if (!FRestricted) {
      pieces.removeFirst();
    } else if (ReadNumber(pieces.first(), number)) {
      FCoefficient = number;
      pieces.removeFirst();
    }
    if (pieces.size() == 1 && pieces.first().startsWith(Times))
      pieces.first() = pieces.first().mid(1);
    // What is left after the coefficient is a true product, as in "2*x*y": "*x" and "*y" become
    // sub-blocks, which strip their own operator. Clearing the pieces skips the item part below.
    if (pieces.size() > 1) {
      FFunctionType = FunctionTypeProd;
      AddSubBlocks(AIndex, pieces);
      pieces.clear();
    }
  } else {
    pieces = SplitTopLevel(s, Plus, Minus);
    // No operator at all: a lone parameter or number is a term without an item, so the pieces stay
    // empty; anything else goes on as the one piece.
    if (pieces.isEmpty()) {
      FRestricted = true;
      if (IsParameterReference(s))
        FRestricted = false;
      else if (ReadNumber(s, number))
        FCoefficient = number;
      else
        pieces.append(s);
    }
    if (pieces.size() > 1) {
      FFunctionType = FunctionTypeSum;
      AddSubBlocks(AIndex, pieces);
      pieces.clear();
    }
  }

  // A single piece is unwrapped from outside in: difference, logarithm, inner sum or product,
  // moving average, lag. For "d(log(x(-1)),2)" this gives FDifference = 2, FLogarithm = true, FLag
  // = 1 and the code "x".
  s = pieces.size() == 1 ? pieces.first() : QStringView();
  if (!s.isEmpty()) {
    QStringView inner;
    s = StripParentheses(s);
    FDifference = 0;
    if (IsCall(s, QLatin1StringView("d"), inner) && !inner.isEmpty()) {
      // A plain "d(x)" means a first difference; "d(x,2)" overwrites the 1 with 2.
      FDifference = 1;
      TakeTrailingNumber(inner, FDifference, true);
      s = inner;
    }

    s = StripParentheses(s);
    FLogarithm = IsCall(s, QLatin1StringView("log"), inner);
    if (FLogarithm) s = inner;

    s = StripParentheses(s);
    QList<QStringView> subPieces = SplitTopLevel(s, Plus, Minus);
    int functionType = FunctionTypeSum;
    if (subPieces.isEmpty()) {
      subPieces = SplitTopLevel(s, Times, Divide);
      functionType = FunctionTypeProd;
    }
    if (!subPieces.isEmpty()) {
      // The check at the top sees only operators outside a call. In "log(a+b)" they come to light
      // here, after the call has been opened.
      if (leftHandSide) {
        RefuseLeftHandSide();
        return;
      }
      FFunctionType = functionType;
      AddSubBlocks(AIndex, subPieces);
      s = {};
    }

    FParam1 = 0;
    if (IsCall(s, QLatin1StringView("@movav"), inner) && !inner.isEmpty()) {
      if (leftHandSide) {
        RefuseLeftHandSide();
        return;
      }
      // The width is 2 unless the call names one. The averaged expression always becomes one
      // sub-block, even when it is a single item.
      int width = 2;
      TakeTrailingNumber(inner, width, false);
      FParam1 = width;
      FFunctionType = FunctionTypeMovAv;
      AddSubBlocks(AIndex, {inner});
      s = {};
    }

    FLag = 0;
    // Four characters are the shortest code with a lag, as "x(1)". For "x(-2)" the number between
    // the brackets is -2, FLag becomes 2 and "x" remains. Brackets that hold no integer stay part
    // of the code.
    if (s.size() >= 4 && s.endsWith(QLatin1Char(')'))) {
      const qsizetype open = s.lastIndexOf(QLatin1Char('('));
      int lag = 0;
      // A lead of 2^31 periods has no lag to stand for.
      if (open >= 0 && ReadInteger(s.mid(open + 1, s.size() - open - 2), lag) &&
          lag != std::numeric_limits<int>::min()) {
        FLag = -lag;
        s = s.left(open);
      }
    }

    if (!s.isEmpty()) {
      // The caption needs the record the resolver just led to; one look-up serves both.
      const TRecord* item = ResolveItem(AIndex, s.toString());
      if (item && FFunctionType == FunctionTypeItem) {
        SetCaption(CaptionOfItem(item));
        return;
      }
    }
  }
  SetCaption(MakeCaption());
}

// ---- the whole equation ----

void TTermBlockList::ParseCode(const QString& AText) {
  // Removing from the end keeps the lower indexes valid. Block 0 is reused, not made anew.
  for (int i = int(Count()) - 1; i >= 1; --i)
    RemoveBlock(i);
  if (Count() == 0) AddBlock(0);
  TTermBlock* lhs = LHSBlock();
  if (!lhs) return;
  lhs->FLevel = 0;

  int equationType = EquationTypeIdentity;
  qsizetype start = 0;
  if (AText.startsWith(QLatin1StringView("ls "))) {
    equationType = EquationTypeEstimated;
    start = 3;
  } else if (const qsizetype ls = AText.indexOf(QLatin1StringView(".ls ")); ls >= 0) {
    // "eq_y.ls y=...": the name in front is the equation's own, made anew from block 0.
    equationType = EquationTypeEstimated;
    // The start is the blank that ends ".ls ", which the copy below drops: for "eq_y.ls y=a" the
    // match is at 4 and the start is 7.
    start = ls + 3;
  }
  // ConfigureBlock reads the equation type for FRestricted, so it is set before the right-hand
  // side's blocks are added.
  if (FHost) FHost->SetEquationType(equationType);
  // The text without its spaces, copied once.
  QString text;
  text.reserve(AText.size() - start);
  for (qsizetype from = start; from < AText.size();) {
    qsizetype space = AText.indexOf(QLatin1Char(' '), from);
    if (space < 0) space = AText.size();
    text += QStringView(AText).mid(from, space - from);
    from = space + 1;
  }

  const qsizetype equals = text.indexOf(QLatin1Char('='));
  if (equals >= 0) {
    lhs->FParsedCode = StripParentheses(QStringView(text).left(equals)).toString();
    const QStringView rhs = StripParentheses(QStringView(text).mid(equals + 1));
    // The right-hand side is tried as a chain of equations first, then as a sum, then as a
    // product. An undivided one such as "y=x" counts as a sum with one term.
    int totalFunctionType = FunctionTypeEquals;
    QList<QStringView> pieces = SplitTopLevelEquals(rhs);
    if (pieces.isEmpty()) {
      totalFunctionType = FunctionTypeSum;
      pieces = SplitTopLevel(rhs, Plus, Minus);
      if (pieces.isEmpty()) {
        pieces = SplitTopLevel(rhs, Times, Divide);
        if (!pieces.isEmpty()) totalFunctionType = FunctionTypeProd;
      }
    }
    if (FHost) FHost->SetTotalFunctionType(totalFunctionType);
    if (pieces.isEmpty() && !rhs.isEmpty()) pieces.append(rhs);
    for (const QStringView piece : pieces) {
      auto* block = static_cast<TTermBlock*>(AddBlock(-1));
      if (!block) break;
      block->FLevel = 1;
      block->FParsedCode = piece.toString();
    }
  } else {
    lhs->FParsedCode = text;
  }

  lhs->ParseAt(0, FunctionTypeSum);

  // Level by level, each block from the last to the first, so that the sub-blocks a block inserts
  // behind itself never move the blocks still to parse.
  const int totalFunctionType = FHost ? FHost->TotalFunctionType() : FunctionTypeSum;
  std::vector<int> parentFunctionTypes;
  int highest = HighestLevel();
  for (;;) {
    const int count = int(Count());
    // The parents' types are collected before any block of this level is parsed, because the
    // inserted sub-blocks shift the indexes. The parent is the nearest earlier block of a lower
    // level: with levels 0, 1, 2, 2 blocks 2 and 3 both take the type of block 1.
    parentFunctionTypes.assign(size_t(count), FunctionTypeSum);
    int lastLower = -1;
    for (int i = 1; i < count; ++i) {
      const TTermBlock* block = GetTermBlock(i);
      if (block->FLevel == highest)
        parentFunctionTypes[size_t(i)] = highest == 1     ? totalFunctionType
                                         : lastLower >= 1 ? GetTermBlock(lastLower)->FFunctionType
                                                          : FunctionTypeSum;
      if (block->FLevel < highest) lastLower = i;
    }
    for (int i = count - 1; i >= 1; --i)
      if (TTermBlock* block = GetTermBlock(i); block->FLevel == highest)
        block->ParseAt(i, parentFunctionTypes[size_t(i)]);
    const int after = HighestLevel();
    // The pass added nothing deeper, so every term is parsed down to its items.
    if (after == highest) break;
    highest = after;
  }
}
