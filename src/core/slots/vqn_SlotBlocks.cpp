/*
 * Keeps an agent's list of slot blocks, the slots those blocks contribute and the stored block
 * count in step. A build reads the count from the agent's registry and has the factory make that
 * many blocks; the slots follow in a separate pass, CreateBlockSlots. Slot names contain the
 * block's position, so the agent-side functions at the end drop all block slots and create them
 * anew after an insert or delete. Slots hold plain pointers to their blocks, so a block is
 * unhooked from them before it is freed.
 */
#include "core/slots/vqn_SlotBlocks.h"

#include "core/bus/vqn_Infos.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Variables.h"

#include <algorithm>

namespace {

// Stands in for a freed block in slots that still name it, so a later change of such a slot
// reads into nothing instead of freed memory, while the slot still counts as a block slot.
class TDetachedSlotBlock : public ISlotBlock {
public:
  void ReadSlot(TSlot*) override {}
};

TDetachedSlotBlock& DetachedSlotBlock() {
  static TDetachedSlotBlock block;
  return block;
}

TSlotList* AgentSlotList(const ISlotAgent* AAgent) {
  return AAgent ? AAgent->AgentSlots() : nullptr;
}

// Only the first answer counts as consent; any other result of the dialog keeps the blocks.
bool ConfirmDeleteAllBlocks(const QString& ABlocksName) {
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("Really delete all ") + ABlocksName + QStringLiteral("?"));
  dialog.TextYes().Add(QStringLiteral("Yes, delete them all."));
  dialog.TextNo().Add(QStringLiteral("No, keep them."));
  return dialog.Ask(QStringLiteral("Confirmation"), QString()) == drFirst;
}

} // namespace

// ---- TSlotBlock ----

TSlotBlock::TSlotBlock(TSlotBlockList* AOwner, int /*AIndex*/) : FOwner(AOwner) {}

TSlot* TSlotBlock::GetSlotByName(const QString& /*ASlotName*/) const {
  return nullptr;
}

// Blocks of one list can have slots with the same name base, such as "Block Caption", so the block
// pointer must match as well.
TSlot* TSlotBlock::OwnSlot(const QString& ANameBase) const {
  const TSlotList* slotList = Slots();
  for (qsizetype i = 0; slotList && i < slotList->Count(); ++i)
    if (TSlot* slot = slotList->GetSlot(int(i));
        slot && slot->Block() == this && slot->NameBase() == ANameBase)
      return slot;
  return nullptr;
}

void TSlotBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  if (!ASlotList) return;
  TSlot* slot = ASlotList->AddSlotText(QStringLiteral("Block Caption"), Name(), FCaption, true);
  slot->SetGroupIndex(AGroupIndex);
  slot->SetBlock(this);
}

void TSlotBlock::ReadSlot(TSlot* ASlot) {
  if (ASlot && ASlot->NameBase() == QLatin1String("Block Caption")) FCaption = ASlot->Value();
}

QString TSlotBlock::MakeCaption() const {
  return QStringLiteral("Block ") + QString::number(Index());
}

void TSlotBlock::MoveTo(TSlotBlockList* ADstList) {
  if (!ADstList) return;
  FOwner = ADstList;
  ADstList->Add(this);
}

// Looked up on each call, so it follows inserts and removals. While the factory is still making a
// block, the list does not hold it yet; that is why the factory is given the position.
int TSlotBlock::Index() const {
  return FOwner ? int(FOwner->IndexOf(this)) : -1;
}

QString TSlotBlock::Name() const {
  return (FOwner ? FOwner->BlockName() : QString()) + QLatin1Char(' ') + QString::number(Index());
}

ISlotAgent* TSlotBlock::Agent() const {
  return FOwner ? FOwner->Agent() : nullptr;
}

TSlotList* TSlotBlock::Slots() const {
  return AgentSlotList(Agent());
}

// ---- TSlotBlockList ----

TSlotBlockList::TSlotBlockList(ISlotAgent* AAgent, TEventCreateSlotBlock AOnCreateSlotBlock)
    : TReportingObjectList(false), FOnCreateSlotBlock(std::move(AOnCreateSlotBlock)),
      FAgent(AAgent) {
  // Groups already in the slot list come first: with 3 of them, blocks 0 and 1 get groups 3 and 4.
  if (const TSlotList* slotList = AgentSlotList(AAgent)) FGroupStartIndex = slotList->GroupCount();
}

TSlotBlockList::~TSlotBlockList() {
  // The agent frees its slots next; its "Block Count" is left alone and no slot is touched.
  const QList<TObject*> blocks = Objects();
  // The qualified call avoids this class's Clear, which would write to the agent's slots. The copy
  // taken above keeps the pointers for deletion.
  TReportingObjectList::Clear();
  for (auto it = blocks.crbegin(); it != blocks.crend(); ++it)
    delete *it;
}

void TSlotBlockList::FreeBlock(TSlotBlock* ABlock) {
  if (!ABlock) return;
  // The selection and the slots must let go of the block before the delete below, or they would
  // keep a dangling pointer.
  if (SelectedObject() == ABlock) SetSelectedObject(nullptr);
  if (const TSlotList* slotList = AgentSlotList(FAgent))
    for (qsizetype i = 0; i < slotList->Count(); ++i)
      if (TSlot* slot = slotList->GetSlot(int(i)); slot && slot->Block() == ABlock)
        slot->SetBlock(&DetachedSlotBlock());
  delete ABlock;
}

TSlot* TSlotBlockList::BlockCountSlot() const {
  const TSlotList* slotList = AgentSlotList(FAgent);
  return slotList ? slotList->GetSlotByName(BlockCountSlotName()) : nullptr;
}

void TSlotBlockList::SetBlockCount(int ACount) const {
  TSlot* slot = BlockCountSlot();
  if (!slot) {
    // The agent adds the slot together with the list; a family that skipped it is at fault.
    InfoCenter().NotifyDefect(ClassName(), FAgent ? FAgent->AgentIdentity() : QString(),
                              QStringLiteral("Missing slot \"Block Count\"."));
    return;
  }
  slot->LogicOff();
  slot->SetVInteger(ACount);
}

void TSlotBlockList::Clear() {
  while (Count() > 0) {
    auto* block = static_cast<TSlotBlock*>(Items(Count() - 1));
    Delete(Count() - 1);
    FreeBlock(block);
  }
  TReportingObjectList::Clear();
  if (!ApplicationClosing && FAgent) SetBlockCount(0);
}

// Clear sets the slot to 0, but the count survives because ReadBlockCount reads the registry, not
// the slot.
void TSlotBlockList::BuildBlocks() {
  Clear();
  // A negative stored count would leave "Block Count" disagreeing with the blocks.
  const int count = std::max(0, ReadBlockCount());
  SetBlockCount(count);
  // Snapped while the slot holds the full count: with 3 stored, the AddBlock calls below rewrite
  // it as 1, 2, 3.
  if (TSlot* slot = BlockCountSlot()) slot->SnapInitValue();
  for (int i = 0; i < count; ++i)
    AddBlock(-1);
}

// "Entry" gives "Entries" and "Block" gives "Blocks"; an empty name or one ending in "s" leaves
// the plural as it was.
void TSlotBlockList::SetBlockName(const QString& AValue) {
  FBlockName = AValue;
  if (AValue.endsWith(QLatin1Char('y')))
    FBlocksName = AValue.chopped(1) + QStringLiteral("ies");
  else if (!AValue.isEmpty() && !AValue.endsWith(QLatin1Char('s')))
    FBlocksName = AValue + QLatin1Char('s');
}

// A missing registry or a value that is not an integer counts as no blocks.
int TSlotBlockList::ReadBlockCount() const {
  const TXMLSlotList* registry = FAgent ? FAgent->AgentRegistry() : nullptr;
  if (!registry) return 0;
  int count = 0;
  const QString value = registry->EntryByTaggedEntry(QStringLiteral("sn"), BlockCountSlotName(),
                                                     QStringLiteral("sv"));
  return TSlot::TryValueToInteger(value, count) ? count : 0;
}

TSlotBlock* TSlotBlockList::GetBlock(int ABlockIndex) const {
  return IsValidIndex(ABlockIndex) ? static_cast<TSlotBlock*>(Items(ABlockIndex)) : nullptr;
}

bool TSlotBlockList::IsValidBlock(const TSlotBlock* ABlock) const {
  return ABlock && IndexOf(ABlock) >= 0;
}

TSlotBlock* TSlotBlockList::AddBlock(int ABlockIndex) {
  if (!FOnCreateSlotBlock) return nullptr;
  const int index = IsValidIndex(ABlockIndex) ? ABlockIndex : int(Count());
  std::unique_ptr<TSlotBlock> block = FOnCreateSlotBlock(this, index);
  if (!block) return nullptr;
  // From here the list owns the block and frees it through FreeBlock.
  TSlotBlock* result = block.release();
  Insert(index, result);
  SetBlockCount(int(Count()));
  return result;
}

void TSlotBlockList::RemoveBlock(int ABlockIndex) {
  TSlotBlock* block = GetBlock(ABlockIndex);
  if (!block) return;
  Delete(ABlockIndex);
  FreeBlock(block);
  SetBlockCount(int(Count()));
}

void TSlotBlockList::MoveBlocks(TSlotBlockList* ADstList) {
  // Moving a list onto itself would append each block and then delete that same last entry, so the
  // loop would never end.
  if (!ADstList || ADstList == this) return;
  while (Count() > 0) {
    auto* block = static_cast<TSlotBlock*>(Items(Count() - 1));
    block->MoveTo(ADstList);
    Delete(Count() - 1);
  }
}

void TSlotBlockList::CreateBlockSlots() {
  TSlotList* slotList = AgentSlotList(FAgent);
  if (!slotList) return;
  for (int i = 0; i < Count(); ++i)
    GetBlock(i)->CreateSlots(slotList, FGroupStartIndex + i);
  slotList->UpdateSections();
}

// ---- the agent's side ----

TSlot* AddBlockCountSlot(TSlotList* ASlotList) {
  return ASlotList ? ASlotList->AddSlotInteger(BlockCountSlotName(), QString(), 0, false) : nullptr;
}

void RemoveBlockSlots(TSlotList* ASlotList) {
  if (!ASlotList) return;
  // Runs backwards so that a removal does not shift the slots still to be visited.
  for (int i = int(ASlotList->Count()) - 1; i >= 0; --i) {
    const TSlot* slot = ASlotList->GetSlot(i);
    if (slot && slot->IsBlockSlot()) ASlotList->RemoveSlot(i);
  }
}

TSlotBlock* AddSlotBlockAndSlots(TSlotBlockList* ABlocks, int AIndex) {
  if (!ABlocks) return nullptr;
  TSlotBlock* block = ABlocks->AddBlock(AIndex);
  // Inserting at 1 turns the old block 1 into block 2, so the slots of existing blocks are renewed
  // too.
  RemoveBlockSlots(AgentSlotList(ABlocks->Agent()));
  ABlocks->CreateBlockSlots();
  return block;
}

bool DeleteSlotBlockAndSlots(TSlotBlockList* ABlocks, int AIndex, bool AConfirmAll) {
  if (!ABlocks) return false;
  const bool valid = ABlocks->GetBlock(AIndex) != nullptr;
  if (!valid && AConfirmAll && !ConfirmDeleteAllBlocks(ABlocks->BlocksName())) return false;
  // Nothing is changed before the question is answered. The slots go first, while their blocks
  // still exist; "Block Count" belongs to no block and stays to receive the new count.
  RemoveBlockSlots(AgentSlotList(ABlocks->Agent()));
  if (valid)
    ABlocks->RemoveBlock(AIndex);
  else
    ABlocks->Clear();
  ABlocks->CreateBlockSlots();
  return true;
}
