// The splitter device (TSplitterDevice): fills the missing sub-periods of its items' series (say
// quarters) from the periods that hold them (say half-years), by the average share each sub-period
// had in its period over a base span; one block of share slots per item (TSplitterBlock).
#pragma once

#include "core/slots/vqn_SlotBlocks.h"
#include "core/system/vqn_Classes.h"
#include "data/items/vqn_DeviceAgent.h"

#include <memory>

class TSeries;
class TSplitterBlockList;
class TTimeSpan;

// The shares of one item: one per sub-period of a year in the destination frequency, the first
// sub-period at index 0, with the number of observations each average was taken over.
class TSplitterBlock : public TSlotBlock {
public:
  TSplitterBlock(TSlotBlockList* AOwner, int AIndex);

  QString ItemID() const { return FItemID; }
  void SetItemID(const QString& AValue) { FItemID = AValue; }
  TNumericList* Shares() { return &FShares; }
  TNumericList* Observations() { return &FObservations; }
  // Every share and every count 0, as many as the destination frequency has sub-periods a year.
  void Initialize();

  // "Block Caption" and the item ID, then one "Share" slot per sub-period; nothing for an item
  // without record.
  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  void ReadSlot(TSlot* ASlot) override;

private:
  int DstFrequency() const;

  QString FItemID;
  TNumericList FShares;
  TNumericList FObservations;
};

// One block per item checked in "Items", in the order of the "DataItem" table.
class TSplitterBlockList : public TSlotBlockList {
public:
  TSplitterBlockList(ISlotAgent* AAgent, TEventCreateSlotBlock AOnCreateSlotBlock);

  int SrcFrequency() const { return FSrcFrequency; }
  int DstFrequency() const { return FDstFrequency; }
  // A change of either frequency initialises every block.
  void SetFrequencies(int ASrcFrequency, int ADstFrequency);

  TSplitterBlock* SplitterBlock(int AIndex) const;
  // Adds (when absent, at the end and initialised), removes and finds the block of an item; nil
  // when absent.
  TSplitterBlock* AddItemBlock(const QString& AItemID);
  void RemoveItemBlock(const QString& AItemID);
  TSplitterBlock* BlockByItemID(const QString& AItemID) const;
  // The blocks follow "Items"; then the frequencies are taken from the slots.
  void Update();
  // From the saved settings: "Items" and the frequencies first, then Update.
  void BuildBlocks() override;

private:
  int FSrcFrequency{-1};
  int FDstFrequency{-1};
};

class TSplitterDevice : public TDeviceAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TSplitterDevice(const TAgentCreateArgs& AArgs);
  ~TSplitterDevice() override;

  TSplitterBlockList* SplitterBlocks() const;
  // The data items checked in "Items".
  TAgentList* LinkedClients() const { return FLinkedClients.get(); }
  TTimeSpan* BaseTimeSpan() const { return FBaseTimeSpan.get(); }
  TTimeSpan* SplitTimeSpan() const { return FSplitTimeSpan.get(); }

  // Learns every item's shares over the base span.
  void CalcShares();
  // Splits every item's source periods over the split span onto their missing sub-periods.
  void SplitSeries();

  // "Destination Frequency" takes only frequencies above the source frequency.
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

protected:
  void CreateObjects() override;
  void CreateNetworkLists() override;
  void FreeNetworkLists() override;
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void BuildSlotBlocks() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  bool IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void Response_RecomputeSlots(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;

private:
  void Response_CalcShares(TAgentMessage& AMessage);
  void Response_SplitSeries(TAgentMessage& AMessage);
  void Response_CheckItems(TAgentMessage& AMessage);
  void Response_UpdateItems(TAgentMessage& AMessage);

  // Removes the block slots, updates the blocks and makes their slots again.
  void RebuildBlocks();
  // A period sets its date (1 January or 31 December); a date sets its period quietly and the
  // span's text in the frequency given.
  void PeriodChanged(const TSlot* APeriod, const QString& ADateSlot, bool AStart);
  void DateChanged(const TSlot* ADate, const QString& APeriodSlot, const QString& ASpanSlot,
                   const QString& AStartSlot, const QString& AEndSlot, int AFrequency);
  // Number of destination periods in one source period; 0 when the frequencies do not nest.
  int Multiplier() const;
  // The item's absolute series of the device's CSA and series type at a frequency.
  TSeries* ItemSeries(const TAgent* AItem, int AFrequency) const;
  void EnsureSpans();

  std::unique_ptr<TTimeSpan> FBaseTimeSpan;
  std::unique_ptr<TTimeSpan> FSplitTimeSpan;
  std::unique_ptr<TAgentList> FLinkedClients;
};
