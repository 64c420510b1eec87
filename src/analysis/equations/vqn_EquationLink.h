// Equation links (TEquationLink): a data link whose target and origins are the items of an
// equation's term blocks, with the equation's settings as slots, the editing of its blocks by
// message, and the computation of its target (Aggregate) or of one origin (Disaggregate).
#pragma once

#include "analysis/equations/vqn_TermBlocks.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/series/vqn_MacroPatches.h"
#include "data/links/vqn_LinkAgent.h"

#include <QLocale>
#include <QStringList>

#include <memory>
#include <vector>

class TCSATypeBundle;
class TDataItem;
class TTimeDataPatchList;
class TTimeDataPatchParams;
class TTimeSpan;

// The editing messages of the equation window, by what they do to the blocks.
inline constexpr qint32 msgEquationTermAddSum = msgEquationTermReset;
inline constexpr qint32 msgEquationTermAddProd = msgEquationTermRebuild;
inline constexpr qint32 msgEquationTermAddFunction = msgEquationTermMove;

// The link's own slots.
namespace EquationSlot {
inline const QString ShowItems = QStringLiteral("Equation Show Items");
inline const QString Type = QStringLiteral("Equation Type");
inline const QString Scope = QStringLiteral("Equation Scope");
inline const QString TotalFunctionType = QStringLiteral("Equation Total Funtion Type");
inline const QString ErrorCorrection = QStringLiteral("Error Correction");
inline const QString CointegrationMethod = QStringLiteral("Equation Cointegration Method");
inline const QString LongRun = QStringLiteral("Equation Long Run");
inline const QString ParameterVectorName = QStringLiteral("Equation Parameter Vector Name");
inline const QString DLogs = QStringLiteral("Convert Growth Rates to DLogs");
inline const QString DefaultLogarithm = QStringLiteral("Equation Default Logarithm");
inline const QString DefaultDisplayType = QStringLiteral("Equation Default Display Type");
inline const QString ActiveFrequency = QStringLiteral("TimeData Active Frequency");
inline const QString ActiveCSAType = QStringLiteral("TimeData Active CSA Type");
inline const QString ActiveSeriesType = QStringLiteral("TimeData Active Series Type");
inline const QString ActiveDisplayType = QStringLiteral("TimeData Active Display Type");
inline const QString Regressand = QStringLiteral("Regressand");
inline const QString Regressors = QStringLiteral("Regressors");
} // namespace EquationSlot

class TEquationLink : public TLinkAgent, public IEquationHost, public IEquationProperties {
  PEMLA_AGENT_CLASS
public:
  explicit TEquationLink(const TAgentCreateArgs& AArgs);
  ~TEquationLink() override;

  TTermBlockList* TermBlocks() const;
  // The data item among the origins at that position; nil when none.
  TDataItem* GetOriginItem(int AIndex) const;
  // Block 0's series code.
  QString EndogSeriesCode() const;
  QString EquationName() const;
  QString ResidualName() const;
  // The equation's program code, generated afresh.
  QString SourceCode();
  int Scope() const { return EquationScope(); }
  int FunctionType() const { return TotalFunctionType(); }
  // The series type of the first block with that item; 2 when none.
  int SeriesTypeByItemID(const QString& AItemID) const;
  bool IsEquationType(int AValue) const { return EquationType() == AValue; }
  bool IsCointegrationMethod(int AValue) const { return CointegrationMethod() == AValue; }
  // The other link's definition is the item of one of this link's (residual) blocks.
  bool IsLongRunComponent(const TEquationLink* ALink) const;
  // The parameters of the last computation.
  TTimeDataPatchParams* PatchParams() const { return FPatchParams.get(); }
  // Numbers of the equation are read and written with "." as decimal separator.
  const QLocale& ModelNumberFormat() const { return FModelNumberFormat; }
  // The default series type of a "DataItem" record: 2 unless its activity says otherwise.
  static int DefaultSeriesTypeOf(const QString& AItemID);
  // Codes as the model programs write them (the item's code, "jp" + code for prices, "r" before
  // the first "_" for volumes); the model class that names its series so answers with it. An
  // item's own code stands for series type 1 on a combined item, else for its default series
  // type; nothing found gives series type 2 and no item.
  static const ISeriesCodeResolver& ModelCodeResolver();
  // The model programs' country part of a series code: the code up to its first "_" and the
  // part after it up to the next "_" (lower case); false without a country.
  static bool StripCountryFromModelCode(const QString& ASeriesCode, QString& AResidualCode,
                                        QString& ACountryCode);
  // The item code a volume series code names: the "r" at the end of the part before the first
  // "_" dropped, the country kept ("cpr_de_x" names "cp_de"); empty when there is no such "r".
  static QString VolumeItemCode(const QString& ASeriesCode);

  // IEquationHost and IEquationProperties
  int EquationType() const override;
  void SetEquationType(int AValue) override;
  int TotalFunctionType() const override;
  void SetTotalFunctionType(int AValue) override;
  int EquationScope() const override;
  bool LongRun() const override;
  int CointegrationMethod() const override;
  QString ParameterVectorName() const override;
  bool ConvertGrowthRatesToDLogs() const override;
  QString EquationLinkName() const override;
  TInformer* EquationInformer() const override;
  const ISeriesCodeResolver* SeriesCodeResolver() const override;
  TTermBlockList* EquationOfDefinition(const TRecord* ADefinition) const override;
  int DefaultDisplayType() const override;
  bool DefaultLogarithm() const override;
  int SeriesType() const override;

  // IItemLink: a data item that a block from 1 on names (residual terms name links, not items).
  bool IsOrigin(const TAgent* AItem) const override;
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

protected:
  void Aggregate() override;
  void Disaggregate() override;
  void DeriveOrigins() override;
  void DeriveTarget() override;

  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void RegisterTaskEvents() override;
  void UpdateSystemName() override;
  void Refresh() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEditable(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void SlotGetCaption(TSlot* ASlot, QString& ACaption) override;
  void Response_AddSlotBlock(TAgentMessage& AMessage) override;
  void Response_DeleteSlotBlock(TAgentMessage& AMessage) override;
  void Response_TimeSpanChanged(TAgentMessage& AMessage) override;

private:
  void Response_EquationTermAdd(TAgentMessage& AMessage);
  void Response_AddEndogenousRegressor(TAgentMessage& AMessage);
  void Response_EquationTermAddProd(TAgentMessage& AMessage);
  void Response_EquationTermAddSum(TAgentMessage& AMessage);
  void Response_EquationTermAddFunction(TAgentMessage& AMessage);
  void Response_ConfigureTerm(TAgentMessage& AMessage);
  void Response_EquationTermEdit(TAgentMessage& AMessage);
  void Response_EquationCommand(TAgentMessage& AMessage);

  // The editing frame: the block slots go, AChange changes the blocks, the slots come anew and
  // the window refreshes them.
  template <class TChange> void EditBlocks(TChange AChange);
  // A block with the link's defaults at AIndex (0 or less appends); it takes the level of the
  // block it is inserted before, unless that is block 0.
  TTermBlock* AddConfiguredBlock(int AIndex);
  // A copy of ASource's fields onto ACopy.
  static void CopyBlock(const TTermBlock* ASource, TTermBlock* ACopy, bool AFull);

  int IntSlot(const QString& AName, int ADefault) const;
  bool BoolSlot(const QString& AName) const;
  void SetSlot(const QString& AName, const QString& AValue);
  // The term block that a block slot belongs to; nil for the link's own slots.
  TTermBlock* BlockOfSlot(const TSlot* ASlot) const;
  void BlockFunctionTypeChanged(TTermBlock* ABlock, TSlot* ASlot);
  void BlockItemChanged(TTermBlock* ABlock);
  void EquationTypeChanged();
  // Sets a block slot without its logic and reads it into the block.
  static void SetBlockSlot(TTermBlock* ABlock, const QString& AName, const QString& AValue);

  // ---- the computation ----
  struct TRun;
  // The base test, then the time data of target and origins; with ANotify a failed notice.
  bool IsWorkableWithTimeData(const QString& AActiveOriginID, bool ANotify);
  // Span, top frequency and the patch parameters from the task message; false when the target
  // has no active CSA bundle (after telling).
  bool PrepareRun(TRun& ARun);
  // The number of values written.
  int AggregateSeriesType(const TRun& ARun, int ASeriesType);
  // True when the origin's values were computed (a failure is told).
  bool DisaggregateSeriesType(const TRun& ARun, TDataItem* AOrigin, int ASeriesType);
  // The input series of a run of one series type (AOrigin: the disaggregated origin, nil for an
  // aggregation) that have no value in the run's span, as "item: series" texts.
  QStringList EmptyInputs(const TRun& ARun, int ASeriesType, const TDataItem* AOrigin) const;
  // The same for every series type the run computes, each input once.
  QStringList EmptyInputsOfRun(const TRun& ARun, const TDataItem* AOrigin) const;
  // Whether the run chain-links volumes: a sum into a combined item that computes them.
  bool ChainsVolumes(const TRun& ARun, const std::vector<int>& ASeriesTypes) const;
  // The origin bundle of each block from 1 on (nil for a block without origin) in block order.
  std::vector<TCSATypeBundle*> OriginBundles(const TRun& ARun) const;
  // Fails with the compact notice when a series is missing; true when all are there.
  bool CheckSeries(const QString& AOperation, TCSATypeBundle* ABundle, int ASeriesType,
                   int ADisplayType, int AFrequency, const TTermBlock* ATerm = nullptr);
  // The series types a sum or product computes, by the target's type and the scope.
  std::vector<int> SeriesTypesToCompute(const TDataItem* ATarget) const;
  void RecordPatches(const QString& AEndogenous, bool AAllOriginsExogenous);
  void QueueValuesChanged(TAgent* AItem);

  QLocale FModelNumberFormat;
  std::unique_ptr<TTimeDataPatchParams> FPatchParams;
};
