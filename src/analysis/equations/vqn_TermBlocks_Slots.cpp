// The slots of a term block: made as one group, read back into the fields.
#include "analysis/equations/vqn_TermBlocks.h"

#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

namespace S = TermSlot;

// Carries a term block's state between its fields and the slots the user edits. CreateSlots lays
// the slots out as one run and binds them to the block and its group; ReadSlot takes a slot back
// into its field, with ReadLevel checking the level on the way. The TermSlot names join the two
// directions, so a slot that is to be read back needs its name in both. ConfigureBlock gives a
// block its starting values from the host.
void TTermBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  if (!ASlotList) return;
  // Block 0 goes under "Regressand", the others after the last block before "Block Count".
  const QString before = Index() == 0 ? S::Regressors : BlockCountSlotName();
  // This stays -1 when the anchor slot is missing; bind then leaves it alone, and every slot is
  // added with -1 as its position.
  int at = -1;
  if (const TSlot* anchor = ASlotList->GetSlotByName(before))
    at = int(ASlotList->IndexOfObject(anchor));
  // Each slot is inserted at the current position before bind runs, and bind then moves the
  // position on. With the anchor at 5 the caption goes to 5 and the parsed code to 6, and the
  // anchor is pushed along. Without the step the slots would stand in reverse order.
  const auto bind = [&](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
    if (at >= 0) ++at;
    return ASlot;
  };
  const bool resid = FFunctionType == FunctionTypeResid;
  // A residual block picks its item from the data links, any other block from the data items.
  TRecordList* items =
      MetadataRecords(resid ? QStringLiteral("DataLink") : QStringLiteral("DataItem"));
  bind(ASlotList->AddSlotText(S::BlockCaption, Name(), FCaption, true, at));
  bind(
      ASlotList->AddSlotText(S::ParsedCode, QStringLiteral("Parsed Code"), FParsedCode, false, at));
  bind(ASlotList->AddSlotSelectListID(S::FunctionType, QStringLiteral("Function"),
                                      MetadataRecords(QStringLiteral("FunctionType")),
                                      FFunctionType, true, at));
  bind(ASlotList->AddSlotFloat(S::Param1, QStringLiteral("Paramter 1"), FParam1, true, at));
  bind(ASlotList->AddSlotInteger(S::Level, QStringLiteral("Level"), FLevel, true, at));
  bind(ASlotList->AddSlotBoolean(S::Inv, QStringLiteral("Inverse"), FInv, true, at));
  bind(ASlotList->AddSlotSelectListID(S::Item, QStringLiteral("Item"), items, FItemID, true, at));
  bind(ASlotList->AddSlotInteger(S::Lag, QStringLiteral("Lag"), FLag, true, at));
  bind(ASlotList->AddSlotSelectListID(S::CSAType, QStringLiteral("CSA Type"),
                                      MetadataRecords(QStringLiteral("CSAType")), FCSAType, true,
                                      at));
  bind(ASlotList->AddSlotSelectListID(S::SeriesType, QStringLiteral("Series Type"),
                                      MetadataRecords(QStringLiteral("SeriesType")), FSeriesType,
                                      true, at));
  bind(ASlotList->AddSlotSelectListID(S::DisplayType, QStringLiteral("Display Type"),
                                      MetadataRecords(QStringLiteral("DisplayType")), FDisplayType,
                                      true, at));
  bind(ASlotList->AddSlotBoolean(S::Logarithm, QStringLiteral("Logarithm"), FLogarithm, true, at));
  bind(ASlotList->AddSlotInteger(S::Difference, QStringLiteral("Difference"), FDifference, true,
                                 at));
  bind(ASlotList->AddSlotBoolean(S::Restricted, QStringLiteral("Restricted"), FRestricted, true,
                                 at));
  bind(ASlotList->AddSlotFloat(S::Coefficient, QStringLiteral("Coefficient"), FCoefficient, true,
                               at));
  bind(ASlotList->AddSlotSelectListID(S::ChartCSAType, QStringLiteral("CSA Type"),
                                      MetadataRecords(QStringLiteral("CSAType")), 0, true, at));
  bind(ASlotList->AddSlotSelectListID(S::ChartSeriesType, QStringLiteral("Series Type"),
                                      MetadataRecords(QStringLiteral("SeriesType")),
                                      FChartSeriesType, true, at));
  bind(ASlotList->AddSlotSelectListID(S::ChartDisplayType, QStringLiteral("Display Type"),
                                      MetadataRecords(QStringLiteral("DisplayType")),
                                      FChartDisplayType, true, at));
  // The chart type is kept as a position in its list, not as a record ID, so ReadSlot reads it
  // with ValueIndex() where the record lists use VIDInt().
  bind(ASlotList->AddSlotSelectListIndex(S::ChartType, QStringLiteral("Chart Type"), SVLChartType(),
                                         FChartType, true, at));
  bind(ASlotList->AddSlotBoolean(S::ChartLeftAxis, QStringLiteral("Left Axis"), FChartLeftAxis,
                                 true, at));
}

TSlot* TTermBlock::GetSlotByName(const QString& ASlotName) const {
  return OwnSlot(ASlotName);
}

void TTermBlock::ReadSlot(TSlot* ASlot) {
  // The base class sees every slot first; a name that matches nothing below gets no further
  // handling here.
  TSlotBlock::ReadSlot(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->NameBase();
  if (name == S::FunctionType)
    FFunctionType = ASlot->VIDInt();
  else if (name == S::CSAType)
    FCSAType = ASlot->VIDInt();
  else if (name == S::SeriesType) {
    // The field is set before the call, because UpdateSeriesCode() is given no value and has to
    // work from the block itself. The item branch below keeps the same order.
    FSeriesType = ASlot->VIDInt();
    UpdateSeriesCode();
  } else if (name == S::DisplayType)
    FDisplayType = ASlot->VIDInt();
  else if (name == S::ChartCSAType)
    FChartCSAType = ASlot->VIDInt();
  else if (name == S::ChartSeriesType)
    FChartSeriesType = ASlot->VIDInt();
  else if (name == S::ChartDisplayType)
    FChartDisplayType = ASlot->VIDInt();
  else if (name == S::Param1)
    FParam1 = ASlot->VFloat();
  else if (name == S::Coefficient)
    FCoefficient = ASlot->VFloat();
  else if (name == S::Level)
    ReadLevel(ASlot);
  else if (name == S::Lag)
    FLag = ASlot->VInteger();
  else if (name == S::Difference)
    FDifference = ASlot->VInteger();
  else if (name == S::Inv)
    FInv = ASlot->VBoolean();
  else if (name == S::Logarithm)
    FLogarithm = ASlot->VBoolean();
  else if (name == S::Restricted)
    FRestricted = ASlot->VBoolean();
  else if (name == S::ChartLeftAxis)
    FChartLeftAxis = ASlot->VBoolean();
  else if (name == S::ChartType)
    FChartType = ASlot->ValueIndex();
  else if (name == S::Item) {
    FItemID = ASlot->Value();
    UpdateSeriesCode();
  }
}

void TTermBlock::ReadLevel(TSlot* ASlot) {
  const int level = ASlot->VInteger();
  const TTermBlockList* blocks = TermBlocks();
  // The index decides which rule holds: block 0 has to be at level 0, any other block at level 1
  // or deeper.
  const int index = Index();
  // The left-hand side stands alone; a term lies at most one level below the one before it, so no
  // level exceeds the number of blocks.
  const bool valid = index == 0 ? level == 0 : level >= 1 && (!blocks || level <= blocks->Count());
  // With 4 blocks, a term may take the levels 1 to 4; 0 and 5 are refused. Without a block list
  // there is no upper limit to check against.
  if (valid) {
    FLevel = level;
    return;
  }
  // The nearest plain value is taken: 0 for the left-hand side, and 1 for a term, which makes it a
  // direct part of the right-hand side.
  FLevel = index == 0 ? 0 : 1;
  TellFailure(index, QStringLiteral("Invalid level ") + QString::number(level) +
                         QStringLiteral(", taken as ") + QString::number(FLevel) +
                         QLatin1Char('.'));
  // The corrected level goes back into the slot; otherwise it would go on showing a value that the
  // block doesn't hold.
  ASlot->SetVInteger(FLevel);
}

void TTermBlock::ConfigureBlock() {
  const IEquationHost* host = Host();
  if (!host) return;
  // Without a host the fields keep the values they were made with.
  FDisplayType = host->DefaultDisplayType();
  FLogarithm = host->DefaultLogarithm();
  // Terms of an identity start restricted, those of an estimated equation free. ParseAt sets the
  // flag anew for a product, a lone number, a parameter or an item, but leaves it alone when the
  // term splits into a sum.
  FRestricted = host->EquationType() == EquationTypeIdentity;
}
