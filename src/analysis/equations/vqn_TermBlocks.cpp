/*
 * Finds a term's place in its equation, turns its item record into a caption and a series code,
 * and joins finished term codes into one equation text. A block stores no link to its parent: the
 * tree is read from block order and levels, so moving a block or changing its level changes its
 * parent. Series codes are kept in the blocks, and the equation and residual names are built from
 * the left-hand side's stored code, so that code must be current before a name is asked for.
 * TEquation works on plain strings whose first entry is the left-hand side and whose later entries
 * carry their own leading sign.
 */
#include "analysis/equations/vqn_TermBlocks.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "core/bus/vqn_Infos.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_Series.h"
#include "core/system/vqn_Services.h"

namespace {

// "DeflatorTypeID" of an item whose volumes and prices carry their own series codes.
constexpr int DeflatorTypeGeneric = 1;

} // namespace

// ---- TTermBlock ----

TTermBlock::TTermBlock(TSlotBlockList* AOwner, int AIndex)
    : TSlotBlock(AOwner, AIndex), FLevel(AIndex == 0 ? 0 : 1) {}

// The cast yields null when the owner is not a term block list, so callers check the result before
// using it.
TTermBlockList* TTermBlock::TermBlocks() const {
  return dynamic_cast<TTermBlockList*>(FOwner);
}

IEquationHost* TTermBlock::Host() const {
  const TTermBlockList* blocks = TermBlocks();
  return blocks ? blocks->Host() : nullptr;
}

TRecord* TTermBlock::ItemRec() const {
  if (FItemID.isEmpty()) return nullptr;
  // The function type decides which table the ID is looked up in, so the same ID means another
  // record once a term becomes a residual term.
  const TRecordList* records = MetadataRecords(
      FFunctionType == FunctionTypeResid ? QStringLiteral("DataLink") : QStringLiteral("DataItem"));
  return records ? records->GetByID(FItemID) : nullptr;
}

QString TTermBlock::ItemName() const {
  const TRecord* record = ItemRec();
  return record ? record->Name() : QString();
}

QString TTermBlock::Hint() const {
  return FFunctionType == FunctionTypeResid ? QString() : ItemName();
}

TTermBlock* TTermBlock::NextBlock() const {
  const TTermBlockList* blocks = TermBlocks();
  return blocks ? blocks->GetTermBlock(Index() + 1) : nullptr;
}

TTermBlock* TTermBlock::ParentBlock() const {
  const TTermBlockList* blocks = TermBlocks();
  if (!blocks) return nullptr;
  // The search stops at block 1, so the left-hand side is never a parent. With levels 0, 1, 2, 2,
  // block 3 passes over block 2, which has the same level, and finds block 1.
  for (int i = Index() - 1; i >= 1; --i)
    if (TTermBlock* block = blocks->GetTermBlock(i); block->FLevel < FLevel) return block;
  return nullptr;
}

int TTermBlock::ParentFunctionType() const {
  if (Index() == 0) return FunctionTypeSum;
  // Level 1 has to be settled here: ParentBlock finds nothing for it, and the sum fallback below
  // would hide a product equation.
  if (FLevel == 1) {
    const IEquationHost* host = Host();
    return host ? host->TotalFunctionType() : FunctionTypeSum;
  }
  const TTermBlock* parent = ParentBlock();
  return parent ? parent->FFunctionType : FunctionTypeSum;
}

bool TTermBlock::HasSubBlocks() const {
  const TTermBlock* next = NextBlock();
  // Widened to 64 bits so that adding 1 to the largest int level cannot overflow.
  return next && qint64(next->FLevel) == qint64(FLevel) + 1;
}

QString TTermBlock::MakeCaption() const {
  return FFunctionType == FunctionTypeItem ? CaptionOfItem(ItemRec()) : CaptionOfFunction();
}

QString TTermBlock::CaptionOfItem(const TRecord* AItem) {
  if (!AItem) return QStringLiteral("Constant");
  const QString code = AItem->Code();
  const QString caption = AItem->Caption();
  if (!code.isEmpty() && !caption.isEmpty()) return code + QStringLiteral(" : ") + caption;
  // At least one of the two is empty here, so joining them gives the other without a separator.
  return code + caption;
}

QString TTermBlock::CaptionOfFunction() const {
  switch (FFunctionType) {
  case FunctionTypeSum:
    return QStringLiteral("Sum(...)");
  case FunctionTypeProd:
    return QStringLiteral("Prod(...)");
  case FunctionTypePower:
    return QStringLiteral("(...)^Power");
  case FunctionTypeTrend:
    return QStringLiteral("Trend");
  case FunctionTypeResid:
    return QStringLiteral("Resid(...)");
  case FunctionTypeMovAv:
    return QStringLiteral("Moving Average");
  default:
    return FCaption;
  }
}

void TTermBlock::UpdateSeriesCode() {
  UpdateSeriesCode(FFunctionType == FunctionTypeResid ? nullptr : ItemRec());
}

void TTermBlock::UpdateSeriesCode(const TRecord* AItem) {
  // Cleared first, so a residual term or a missing record leaves an empty code rather than that of
  // an earlier item.
  FSeriesCode.clear();
  const TRecord* record = FFunctionType == FunctionTypeResid ? nullptr : AItem;
  if (!record) return;
  QString code = record->Code();
  if (code.isEmpty()) code = QLatin1Char('[') + record->Caption() + QLatin1Char(']');
  const IEquationHost* host = Host();
  if (host && host->EquationScope() == EquationScopeSeries &&
      record->IntValuesByName(DataItemField::DeflatorTypeID) == DeflatorTypeGeneric) {
    // The mark goes before the first underscore: "gdp_us" becomes "gdpr_us", and "gdp" without one
    // becomes "gdpr". A price code is prefixed instead, "jpgdp_us".
    if (FSeriesType == SeriesTypeVolume) {
      const qsizetype underscore = code.indexOf(QLatin1Char('_'));
      if (underscore < 0)
        code += QLatin1Char('r');
      else
        code.insert(underscore, QLatin1Char('r'));
    } else if (FSeriesType == SeriesTypePrice) {
      code.prepend(QStringLiteral("jp"));
    }
  }
  FSeriesCode = code;
}

// ---- TTermBlockList ----

TTermBlockList::TTermBlockList(ISlotAgent* AAgent, IEquationHost* AHost)
    : TSlotBlockList(AAgent,
                     [](TSlotBlockList* AOwner, int AIndex) -> std::unique_ptr<TSlotBlock> {
                       // GetTermBlock casts statically and relies on this factory making nothing
                       // but TTermBlock.
                       return std::make_unique<TTermBlock>(AOwner, AIndex);
                     }),
      FHost(AHost) {
  SetBlockName(QStringLiteral("Term"));
  SetEditable(true);
}

int TTermBlockList::ReadBlockCount() const {
  // A stored count of 0 still yields one block, the left-hand side.
  return std::max(1, TSlotBlockList::ReadBlockCount());
}

TTermBlock* TTermBlockList::GetTermBlock(int AIndex) const {
  return static_cast<TTermBlock*>(GetBlock(AIndex));
}

TTermBlock* TTermBlockList::GetByItemID(const QString& AItemID) const {
  // Block 0 is searched too, so an item on both sides is found on the left; an empty ID matches
  // the first block without an item.
  for (int i = 0; i < Count(); ++i)
    if (TTermBlock* block = GetTermBlock(i); block->FItemID == AItemID) return block;
  return nullptr;
}

int TTermBlockList::HighestLevel() const {
  // An empty list returns this lowest int, not 0.
  int highest = std::numeric_limits<int>::min();
  for (int i = 0; i < Count(); ++i)
    highest = std::max(highest, GetTermBlock(i)->FLevel);
  return highest;
}

QString TTermBlockList::EquationName() const {
  const TTermBlock* lhs = LHSBlock();
  return (FHost && FHost->LongRun() ? QStringLiteral("eql_") : QStringLiteral("eq_")) +
         (lhs ? lhs->FSeriesCode : QString());
}

QString TTermBlockList::ResidualName() const {
  const TTermBlock* lhs = LHSBlock();
  return (FHost && FHost->LongRun() ? QStringLiteral("rsl_") : QStringLiteral("rs_")) +
         (lhs ? lhs->FSeriesCode : QString());
}

// ---- TEquation ----

QString TEquation::ExplicitForm(int AFunctionType) const {
  QString result;
  AppendExplicitForm(result, AFunctionType);
  return result;
}

qsizetype TEquation::JoinedLength() const {
  // Every code, and one sign, "=" or bracket per code: enough for every form.
  qsizetype length = 4;
  for (const QString& code : FCodes)
    length += code.size() + 1;
  return length;
}

void TEquation::AppendExplicitForm(QString& ATarget, int AFunctionType) const {
  if (FCodes.isEmpty()) return;
  // Leaves before anything is appended, so the target does not even get the left-hand side.
  if (AFunctionType != FunctionTypeSum && AFunctionType != FunctionTypeProd) return;
  // A long equation is written once into room made for all of it, not copied as it grows.
  ATarget.reserve(ATarget.size() + JoinedLength());
  ATarget += FCodes.first();
  ATarget += QLatin1Char('=');
  if (AFunctionType == FunctionTypeSum) {
    for (qsizetype i = 1; i < FCodes.size(); ++i) {
      const QString& code = FCodes.at(i);
      // The first term needs no leading sign but keeps a minus; later terms without a sign get a
      // plus. The codes "y", "+a", "-b", "c" give "y=a-b+c".
      if (i == 1 && (code.startsWith(QLatin1Char('+')) || code.startsWith(QLatin1Char('*')))) {
        ATarget += QStringView(code).mid(1);
      } else {
        if (i > 1 && !code.startsWith(QLatin1Char('+')) && !code.startsWith(QLatin1Char('-')))
          ATarget += QLatin1Char('+');
        ATarget += code;
      }
    }
    return;
  }
  // Factors are gathered on two sides, so that "y", "*a", "/b", "/c" become "y=a/(b*c)".
  QString numerator;
  QString denominator;
  for (qsizetype i = 1; i < FCodes.size(); ++i) {
    const QString& code = FCodes.at(i);
    if (code.startsWith(QLatin1Char('*')))
      numerator += code;
    else if (code.startsWith(QLatin1Char('/')))
      denominator += QLatin1Char('*') + code.mid(1);
  }
  if (numerator.startsWith(QLatin1Char('*'))) numerator.remove(0, 1);
  if (denominator.startsWith(QLatin1Char('*'))) denominator.remove(0, 1);
  // With divisors alone, "y" and "/b" give "y=1/b".
  if (numerator.isEmpty()) numerator = QStringLiteral("1");
  // A single divisor may hold a product itself: "/C(2)*b" must become "/(C(2)*b)", or b would
  // multiply instead of divide.
  if (denominator.contains(QLatin1Char('*')))
    denominator = QLatin1Char('(') + denominator + QLatin1Char(')');
  ATarget += numerator;
  if (!denominator.isEmpty()) {
    ATarget += QLatin1Char('/');
    ATarget += denominator;
  }
}

QString TEquation::ImplicitForm() const {
  if (FCodes.isEmpty()) return {};
  QString result;
  result.reserve(JoinedLength());
  result += FCodes.first();
  // Moving a term across the equals sign flips it: "y", "+a", "-b" give "y-a+b". A code without a
  // sign counts as positive.
  for (qsizetype i = 1; i < FCodes.size(); ++i) {
    const QString& code = FCodes.at(i);
    if (code.startsWith(QLatin1Char('-'))) {
      result += QLatin1Char('+');
      result += QStringView(code).mid(1);
    } else {
      result += QLatin1Char('-');
      result += code.startsWith(QLatin1Char('+')) ? QStringView(code).mid(1) : QStringView(code);
    }
  }
  return result;
}
