// Slot blocks: repeated groups of an agent's slots (TSlotBlock), the agent's list of them
// (TSlotBlockList), and the block steps of an agent's build and block messages.
#pragma once

#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Classes.h"

#include <QString>

#include <functional>
#include <memory>

class TSlotBlockList;

// The slot that keeps the number of blocks in the agent's slot list.
inline QString BlockCountSlotName() {
  return QStringLiteral("Block Count");
}

class TSlotBlock : public TObject, public ISlotBlock {
public:
  // AIndex is the position the block will take; the base ignores it.
  TSlotBlock(TSlotBlockList* AOwner, int AIndex);
  ~TSlotBlock() override = default;

  // The block's slot of that name; nil in the base.
  virtual TSlot* GetSlotByName(const QString& ASlotName) const;
  // Adds the block's slots to the list as slot group AGroupIndex.
  virtual void CreateSlots(TSlotList* ASlotList, int AGroupIndex);
  void ReadSlot(TSlot* ASlot) override;
  virtual QString MakeCaption() const;

  // Makes ADstList the owner and appends the block to it; the old list still holds it.
  void MoveTo(TSlotBlockList* ADstList);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& AValue) { FCaption = AValue; }
  // Position in the owning list; -1 without one.
  int Index() const;
  // The list's block name, a blank and the index ("Block 0").
  QString Name() const;
  TSlot* SlotsByName(const QString& ASlotName) const { return GetSlotByName(ASlotName); }
  TSlotBlockList* Blocks() const { return FOwner; }
  ISlotAgent* Agent() const;
  TSlotList* Slots() const;

protected:
  // The first slot of the agent's list that belongs to this block and has that name base.
  TSlot* OwnSlot(const QString& ANameBase) const;

  QString FCaption;
  TSlotBlockList* FOwner{nullptr};
};

// Makes one block of a family for the list at the given position.
using TEventCreateSlotBlock =
    std::function<std::unique_ptr<TSlotBlock>(TSlotBlockList* AOwner, int AIndex)>;

// The blocks of one agent in order. "Block Count" in the agent's slot list follows every add,
// remove, clear and build, so the next build recreates as many blocks.
class TSlotBlockList : public TReportingObjectList {
public:
  TSlotBlockList(ISlotAgent* AAgent, TEventCreateSlotBlock AOnCreateSlotBlock);
  ~TSlotBlockList() override;
  TSlotBlockList(const TSlotBlockList&) = delete;
  TSlotBlockList& operator=(const TSlotBlockList&) = delete;

  // Frees every block, last first; then "Block Count" := 0 unless the program is closing.
  void Clear() override;
  virtual void BuildBlocks();
  virtual void SetBlockName(const QString& AValue);
  virtual int ReadBlockCount() const;
  virtual void Build() { BuildBlocks(); }

  TSlotBlock* GetBlock(int ABlockIndex) const;
  TSlotBlock* Blocks(int ABlockIndex) const { return GetBlock(ABlockIndex); }
  bool IsValidBlock(const TSlotBlock* ABlock) const;
  // An invalid index appends. Nil without factory.
  TSlotBlock* AddBlock(int ABlockIndex);
  void RemoveBlock(int ABlockIndex);
  // Hands the blocks over last first, so ADstList receives them in reverse order.
  void MoveBlocks(TSlotBlockList* ADstList);
  void CreateBlockSlots();

  ISlotAgent* Agent() const { return FAgent; }
  QString BlockName() const { return FBlockName; }
  QString BlocksName() const { return FBlocksName; }
  void SetBlocksName(const QString& AValue) { FBlocksName = AValue; }
  bool Editable() const { return FEditable; }
  void SetEditable(bool AValue) { FEditable = AValue; }
  int GroupStartIndex() const { return FGroupStartIndex; }
  const TEventCreateSlotBlock& OnCreateSlotBlock() const { return FOnCreateSlotBlock; }

protected:
  // Frees a block that is no longer in the list.
  void FreeBlock(TSlotBlock* ABlock);
  void SetBlockCount(int ACount) const;
  TSlot* BlockCountSlot() const;

  TEventCreateSlotBlock FOnCreateSlotBlock;
  QString FBlockName{QStringLiteral("Block")};
  ISlotAgent* FAgent{nullptr};
  QString FBlocksName{QStringLiteral("Blocks")};
  bool FEditable{false};
  qint32 FGroupStartIndex{0};
};

// The agent's side of its blocks, for the agent's build and its block messages.

// Appends the Integer slot "Block Count": no caption, not editable, initial 0.
TSlot* AddBlockCountSlot(TSlotList* ASlotList);
// Removes and frees every slot that belongs to a block, from the last slot to the first.
void RemoveBlockSlots(TSlotList* ASlotList);
// Adds a block at AIndex (-1 appends) and creates every block's slots again; the caller then
// asks its window to refresh the slots. Nil without factory.
TSlotBlock* AddSlotBlockAndSlots(TSlotBlockList* ABlocks, int AIndex);
// Deletes the block at AIndex, or every block for an invalid index after the user confirmed
// when AConfirmAll is set; then creates the remaining block slots again. False when the user
// kept the blocks (nothing changed); the caller refreshes its window only on true.
bool DeleteSlotBlockAndSlots(TSlotBlockList* ABlocks, int AIndex, bool AConfirmAll);
