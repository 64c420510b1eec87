// The correl device (TCorrelDevice): series of data items laid over each other in one chart, each
// shifted by its own lag or lead and drawn with its own chart type and axis, one slot block
// (TCorrelBlock) per series.
#pragma once

#include "core/slots/vqn_SlotBlocks.h"
#include "data/items/vqn_DeviceAgent.h"
#include "gui/series/vqn_GUITimeDataCharts.h"

#include <QString>

class TCorrelDevice;
class TSeries;

namespace CorrelSlot {
inline const QString HeaderView = QStringLiteral("Header View");
inline const QString Frequency = QStringLiteral("Correl Frequency");
inline const QString CSAType = QStringLiteral("Correl CSA Type");
inline const QString SeriesType = QStringLiteral("Correl Series Type");
inline const QString DisplayType = QStringLiteral("Correl Display Type");
inline const QString ChartType = QStringLiteral("Correl Chart Type");
inline const QString SecondaryAxis = QStringLiteral("Correl Secondary Axis");
inline const QString HeaderSeries = QStringLiteral("Header Series");
inline const QString BlockCaption = QStringLiteral("Block Caption");
inline const QString BlockDataItem = QStringLiteral("Correl Block Data Item");
inline const QString BlockCSAType = QStringLiteral("Correl Block CSA Type");
inline const QString BlockSeriesType = QStringLiteral("Correl Block Series Type");
inline const QString BlockDisplayType = QStringLiteral("Correl Block Display Type");
inline const QString BlockLag = QStringLiteral("Correl Block Lag");
inline const QString BlockChartType = QStringLiteral("Correl Block Chart Type");
inline const QString BlockSecondaryAxis = QStringLiteral("Correl Block Secondary Axis");
} // namespace CorrelSlot

// One series of the device. A new block takes its types, chart type and axis from the device.
class TCorrelBlock : public TSlotBlock, public IChartSeriesBlock {
public:
  TCorrelBlock(TSlotBlockList* AOwner, int AIndex);

  QString DataItemID() const { return FDataItemID; }
  void SetDataItemID(const QString& AID) { FDataItemID = AID; }
  int CSAType() const { return FCSAType; }
  int SeriesType() const { return FSeriesType; }
  int DisplayType() const { return FDisplayType; }
  int Lag() const { return FLag; }
  bool SecondAxis() const { return FSecondAxis; }

  // "[" CSA type, series type and display type key letters, "L(" lag ")] " and the caption of the
  // item's record ("<none>" without one).
  QString MakeCaption() const override;
  // The block's slot of that name base; nil when it has none.
  TSlot* GetSlotByName(const QString& ANameBase) const override;
  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  void ReadSlot(TSlot* ASlot) override;
  // The live data item's series of the block's types at the device's frequency, from its active
  // package; nil when there is none. Looked up anew at each call: packages are rebuilt.
  TSeries* Series() const;

  // IChartSeriesBlock
  int ChartType() const override { return FChartType; }
  QString ChartCaption() const override { return FCaption; }
  bool ChartSecondAxis() const override { return FSecondAxis; }
  int ChartLag() const override { return FLag; }
  int ChartBlockIndex() const override { return Index(); }

private:
  const TCorrelDevice* Device() const;

  QString FDataItemID;
  int FCSAType{0};
  int FSeriesType{2};
  int FDisplayType{1};
  int FLag{0};
  int FChartType{0};
  bool FSecondAxis{false};
};

class TCorrelBlockList : public TSlotBlockList {
public:
  explicit TCorrelBlockList(TCorrelDevice* ADevice);
  TCorrelBlock* GetCorrelBlock(int AIndex) const;
  TCorrelDevice* Device() const { return FDevice; }
  // Only live data items make series.
  static bool IsAcceptable(const TAgent* AAgent);

private:
  TCorrelDevice* FDevice{nullptr};
};

class TCorrelDevice : public TDeviceAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TCorrelDevice(const TAgentCreateArgs& AArgs);

  TCorrelBlockList* CorrelBlocks() const;
  // The frequency of "Correl Frequency".
  int Frequency() const;
  // One block for a data item; for a data link one for its target, then one for each origin.
  // Returns the number of blocks added; the window is asked to refresh its slots.
  int CollectItems(TAgent* AAgent);

protected:
  void InitializeProperties() override;
  void CreateSlots() override;
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void RegisterTaskEvents() override;
  void ReadSlotsFromRegistry() override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void Response_TimeSpanChanged(TAgentMessage& AMessage) override;
  // The device computes no value of its own: Calc draws the blocks' series anew and says which of
  // them have no values to draw.
  void Response_CalculateDevice(TAgentMessage& AMessage) override;

private:
  void Response_CollectCorrelItems(TAgentMessage& AMessage);
  // Every block's slot of that name base takes the value.
  void SetBlockSlots(const QString& ANameBase, const QString& AValue);
  // The block's caption into its "Block Caption", without slot logic.
  static void ShowCaption(TCorrelBlock* ABlock);
};
