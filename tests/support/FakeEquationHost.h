// An equation link as its term blocks see it: an agent with "Block Count", the link's equation
// settings as plain fields, an informer, and a series-code resolver that reads a table.
// Header only, on core and the equation engine, so the fuzz targets and benchmarks use it too.
#pragma once

#include "FakeSlotAgents.h"
#include "analysis/equations/vqn_TermBlocks.h"
#include "core/bus/vqn_Infos.h"
#include "core/slots/vqn_SlotBlocks.h"

#include <QHash>
#include <QObject>
#include <QPair>

#include <memory>

// Series codes and the item ID and series type each stands for.
class TTableSeriesCodeResolver : public ISeriesCodeResolver {
public:
  bool StripSeriesTypeFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                     QString& AItemID, int& ASeriesType) const override {
    const auto found = Items.constFind(ASeriesCode);
    if (found == Items.cend()) return false;
    AResidualCode = ASeriesCode;
    AItemID = found->first;
    ASeriesType = found->second;
    return true;
  }
  void Add(const QString& ACode, const QString& AItemID, int ASeriesType = 2) {
    Items.insert(ACode, {AItemID, ASeriesType});
  }

  QHash<QString, QPair<QString, int>> Items;
};

class TFakeEquationHost : public TFakeSlotAgent, public IEquationHost {
public:
  explicit TFakeEquationHost(const QString& AName = QStringLiteral("Equation"))
      : TFakeSlotAgent(QStringLiteral("EquationLink_") + AName, QString(), AName),
        Informer(&InformerOwner) {
    AddBlockCountSlot(Slots.get());
    Blocks = std::make_unique<TTermBlockList>(this, this);
  }

  int EquationType() const override { return Type; }
  void SetEquationType(int AValue) override { Type = AValue; }
  int TotalFunctionType() const override { return TotalFunction; }
  void SetTotalFunctionType(int AValue) override { TotalFunction = AValue; }
  int EquationScope() const override { return Scope; }
  bool LongRun() const override { return IsLongRun; }
  int CointegrationMethod() const override { return Cointegration; }
  QString ParameterVectorName() const override { return VectorName; }
  bool ConvertGrowthRatesToDLogs() const override { return DLogs; }
  QString EquationLinkName() const override { return Name; }
  TInformer* EquationInformer() const override { return const_cast<TInformer*>(&Informer); }
  const ISeriesCodeResolver* SeriesCodeResolver() const override {
    return HasResolver ? &Resolver : nullptr;
  }
  TTermBlockList* EquationOfDefinition(const TRecord* ADefinition) const override {
    return Definitions.value(ADefinition);
  }

  int Type{EquationTypeIdentity};
  int TotalFunction{FunctionTypeSum};
  int Scope{3};
  bool IsLongRun{false};
  int Cointegration{1};
  QString VectorName{QStringLiteral("C")};
  bool DLogs{false};
  bool HasResolver{true};
  TTableSeriesCodeResolver Resolver;
  // The equations other links' "DataLink" records define, for residual terms.
  QHash<const TRecord*, TTermBlockList*> Definitions;
  QObject InformerOwner;
  TInformer Informer;
  // Freed first: the blocks leave the slots alone.
  std::unique_ptr<TTermBlockList> Blocks;
};
