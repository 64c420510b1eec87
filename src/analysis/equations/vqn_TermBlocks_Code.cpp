// The EViews code of term blocks: each term's code, and the equation's program lines.
#include "analysis/equations/vqn_TermBlocks.h"

#include <QList>
#include <QScopedValueRollback>

#include <vector>

#include "core/series/vqn_Series.h"
#include "core/system/all_Text.h"

// What a block's code needs of the blocks around it.
struct TTermCodeContext {
  // The list's link, looked up once for all blocks.
  const IEquationHost* Host{nullptr};
  bool LeftHandSide{false};
  int ParamIndex{0};
  int ParentFunctionType{FunctionTypeSum};
  // The next block when it is one level deeper.
  const TTermBlock* FirstChild{nullptr};
  QList<const TTermBlock*> Children;
};

namespace {

// Numbers in program files read the same on every machine: "." and at most 15 significant
// digits, the shortest form that holds them.
QString EquationNumber(double AValue) {
  return FormatFloatGeneral(AValue, 15, 0, QLatin1Char('.'));
}

// One allocation per wrapping: a long equation makes several per term.
QString Wrapped(const QString& AName, const QString& ABody) {
  QString result;
  result.reserve(AName.size() + ABody.size() + 2);
  result += AName;
  result += QLatin1Char('(');
  result += ABody;
  result += QLatin1Char(')');
  return result;
}

} // namespace

// ---- one term ----

QString TTermBlock::ResidBody(bool AShort) const {
  const IEquationHost* host = Host();
  const TRecord* definition = ItemRec();
  TTermBlockList* referenced =
      host && definition ? host->EquationOfDefinition(definition) : nullptr;
  if (!referenced) return QStringLiteral("resid()");
  if (AShort) {
    const IEquationHost* other = referenced->Host();
    return Wrapped(QStringLiteral("resid"), other ? other->EquationLinkName() : QString());
  }
  switch (host->CointegrationMethod()) {
  case 1: {
    // An equation whose code is being made already (itself, or one further up a circle of
    // residual terms) has no code to offer yet.
    if (referenced->FGenerating) return QStringLiteral("resid()");
    referenced->UpdateSourceCode();
    TEquation equation;
    referenced->AddSourceCodeTerms(equation, true);
    return Wrapped(QString(), equation.ImplicitForm());
  }
  case 2:
    return referenced->ResidualName();
  default:
    return {};
  }
}

QString TTermBlock::MakeBody(const TTermCodeContext& AContext, bool AShort) const {
  switch (FFunctionType) {
  case FunctionTypeItem:
    return FSeriesCode;
  case FunctionTypeSum: {
    if (AShort) return QStringLiteral("SUM(...)");
    QString joined;
    for (const TTermBlock* child : AContext.Children)
      joined += child->FTermCode;
    if (joined.startsWith(QLatin1Char('+'))) joined.remove(0, 1);
    return Wrapped(QString(), joined);
  }
  case FunctionTypeProd: {
    if (AShort) return QStringLiteral("PROD(...)");
    QString joined;
    for (const TTermBlock* child : AContext.Children)
      joined += child->FTermCode;
    if (joined.startsWith(QLatin1Char('/')))
      joined.prepend(QLatin1Char('1'));
    else if (joined.startsWith(QLatin1Char('*')))
      joined.remove(0, 1);
    return Wrapped(QString(), joined);
  }
  case FunctionTypePower: {
    QString base;
    if (AShort)
      base = QStringLiteral("(...)");
    else if (AContext.FirstChild)
      base = Wrapped(QString(), AContext.FirstChild->FTermCode);
    return base + QLatin1Char('^') + EquationNumber(FParam1);
  }
  case FunctionTypeTrend:
    return QStringLiteral("@trend");
  case FunctionTypeResid:
    return ResidBody(AShort);
  case FunctionTypeMovAv: {
    // Delphi's Round, to the even neighbour at a half.
    const QString width = QString::number(RoundHalfEvenToInt(FParam1));
    if (AShort) return QStringLiteral("@movav(...,") + width + QLatin1Char(')');
    const QString child = AContext.FirstChild ? AContext.FirstChild->FTermCode : QString();
    return Wrapped(QStringLiteral("@movav"), Wrapped(QString(), child) + QLatin1Char(',') + width);
  }
  default:
    return {};
  }
}

QString TTermBlock::MakeCode(const TTermCodeContext& AContext, bool AShort,
                             bool AIgnoreCoefficient) const {
  const IEquationHost* host = AContext.Host;
  const bool growthAsDLogs =
      host && host->ConvertGrowthRatesToDLogs() && FDisplayType == DisplayTypeRate;
  // A constant has no body to lag, log or difference.
  const auto transformed = [&](QString ABody) {
    if (ABody.isEmpty()) return ABody;
    if (growthAsDLogs) return Wrapped(QStringLiteral("d"), Wrapped(QStringLiteral("log"), ABody));
    if (FLogarithm) ABody = Wrapped(QStringLiteral("log"), ABody);
    if (FDifference == 1)
      ABody = Wrapped(QStringLiteral("d"), ABody);
    else if (FDifference > 1)
      ABody = Wrapped(QStringLiteral("d"), ABody + QLatin1Char(',') + QString::number(FDifference));
    return ABody;
  };
  const auto lagged = [&](const QString& ABody, bool AItemTerm) {
    if (FLag == 0 || ABody.isEmpty()) return ABody;
    if (AItemTerm) return ABody + Wrapped(QString(), QString::number(-qint64(FLag)));
    return Wrapped(QStringLiteral("@lag"), ABody + QLatin1Char(',') + QString::number(FLag));
  };

  if (AContext.LeftHandSide) return transformed(lagged(FSeriesCode, true));

  const QString body =
      transformed(lagged(MakeBody(AContext, AShort), FFunctionType == FunctionTypeItem));
  QString coefficient;
  if (!AIgnoreCoefficient) {
    if (!FRestricted) {
      coefficient = Wrapped(host ? host->ParameterVectorName() : QString(),
                            QString::number(AContext.ParamIndex));
    } else if (FCoefficient != 1 || body.isEmpty()) {
      coefficient = EquationNumber(FCoefficient);
      if (FCoefficient < 0) coefficient = Wrapped(QString(), coefficient);
    }
  }
  if (coefficient.isEmpty() && body.isEmpty()) return {};
  // The sign, the coefficient and the body, written once into room for all three.
  QString term;
  term.reserve(coefficient.size() + body.size() + 2);
  if (AContext.ParentFunctionType == FunctionTypeSum)
    term += FInv ? QLatin1Char('-') : QLatin1Char('+');
  else if (AContext.ParentFunctionType == FunctionTypeProd)
    term += FInv ? QLatin1Char('/') : QLatin1Char('*');
  term += coefficient;
  if (!coefficient.isEmpty() && !body.isEmpty()) term += QLatin1Char('*');
  term += body;
  return term;
}

QString TTermBlock::ExpressionCode() const {
  const TTermBlockList* blocks = TermBlocks();
  const int index = Index();
  if (!blocks || index < 0) return {};
  // The short form shows no child's code: the block's place in the list is all it needs.
  TTermCodeContext context;
  context.Host = blocks->Host();
  context.LeftHandSide = index == 0;
  context.ParentFunctionType = ParentFunctionType();
  context.ParamIndex = 1;
  for (int i = 1; i < index; ++i)
    if (!blocks->GetTermBlock(i)->FRestricted) ++context.ParamIndex;
  return MakeCode(context, true, false);
}

void TTermBlock::AddSourceCodeTerms(TEquation& AEquation, bool AIgnoreCoefficients) const {
  if (FLevel != 0 && FLevel != 1) return;
  const TTermBlockList* blocks = TermBlocks();
  const int index = Index();
  if (AIgnoreCoefficients && blocks && index >= 0)
    AEquation.Add(MakeCode(blocks->CodeContexts().at(index), false, true));
  else
    AEquation.Add(FTermCode);
}

// ---- the equation ----

QList<TTermCodeContext> TTermBlockList::CodeContexts() const {
  const int count = int(Count());
  QList<TTermCodeContext> contexts(count);
  const int totalFunctionType = FHost ? FHost->TotalFunctionType() : FunctionTypeSum;
  // The left-hand side counts as an estimated coefficient, as every equation made in the editor
  // has it, so that the first coefficient is C(1) also after parsing: EViews refuses C(0).
  int estimated = 1;
  // The blocks from index 1 on whose levels still lead down to the block at hand.
  std::vector<int> ancestors;
  for (int i = 0; i < count; ++i) {
    const TTermBlock* block = GetTermBlock(i);
    TTermCodeContext& context = contexts[i];
    context.Host = FHost;
    if (i + 1 < count && qint64(GetTermBlock(i + 1)->FLevel) == qint64(block->FLevel) + 1)
      context.FirstChild = GetTermBlock(i + 1);
    if (i == 0) {
      context.LeftHandSide = true;
      continue;
    }
    context.ParamIndex = estimated;
    if (!block->FRestricted) ++estimated;
    while (!ancestors.empty() && GetTermBlock(ancestors.back())->FLevel >= block->FLevel)
      ancestors.pop_back();
    const int parent = ancestors.empty() ? -1 : ancestors.back();
    if (block->FLevel == 1)
      context.ParentFunctionType = totalFunctionType;
    else if (parent >= 0)
      context.ParentFunctionType = GetTermBlock(parent)->FFunctionType;
    if (parent >= 0 && qint64(block->FLevel) == qint64(GetTermBlock(parent)->FLevel) + 1)
      contexts[parent].Children.append(block);
    ancestors.push_back(i);
  }
  return contexts;
}

void TTermBlockList::AddSourceCodeTerms(TEquation& AEquation, bool AIgnoreCoefficients) const {
  QList<TTermCodeContext> contexts;
  if (AIgnoreCoefficients) contexts = CodeContexts();
  for (int i = 0; i < Count(); ++i) {
    const TTermBlock* block = GetTermBlock(i);
    if (block->FLevel != 0 && block->FLevel != 1) continue;
    AEquation.Add(AIgnoreCoefficients ? block->MakeCode(contexts.at(i), false, true)
                                      : block->FTermCode);
  }
}

void TTermBlockList::UpdateSourceCode() {
  const QScopedValueRollback generating(FGenerating, true);
  const QList<TTermCodeContext> contexts = CodeContexts();
  // Children follow their parents: from the last block to the first, every child's code is
  // ready when its parent joins it.
  for (int i = int(Count()) - 1; i >= 0; --i) {
    TTermBlock* block = GetTermBlock(i);
    block->FParamIndex = contexts.at(i).ParamIndex;
    block->FTermCode = block->MakeCode(contexts.at(i), false, false);
  }
  FParamIndex = -1;
  FSourceCode.clear();
  if (Count() == 0) return;

  TEquation equation;
  AddSourceCodeTerms(equation, false);
  const int totalFunctionType = FHost ? FHost->TotalFunctionType() : FunctionTypeSum;
  const QLatin1StringView lineEnd("\r\n");
  // The explicit form goes straight into the program code: a long equation is not copied line
  // by line.
  if (!FHost || FHost->EquationType() == EquationTypeIdentity) {
    equation.AppendExplicitForm(FSourceCode, totalFunctionType);
    FSourceCode += lineEnd;
    return;
  }
  const QString name = EquationName();
  const QString residualName = FHost->LongRun() ? ResidualName() : QString();
  FSourceCode.reserve(3 * name.size() + residualName.size() + equation.JoinedLength() + 40);
  FSourceCode += QLatin1StringView("equation ");
  FSourceCode += name;
  FSourceCode += lineEnd;
  FSourceCode += name;
  FSourceCode += QLatin1StringView(".ls ");
  equation.AppendExplicitForm(FSourceCode, totalFunctionType);
  FSourceCode += lineEnd;
  if (FHost->LongRun()) {
    FSourceCode += name;
    FSourceCode += QLatin1StringView(".makeresids ");
    FSourceCode += residualName;
    FSourceCode += lineEnd;
  }
}
