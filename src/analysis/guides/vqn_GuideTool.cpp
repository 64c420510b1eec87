/*
 * Turns an ordered list of reasoning links into a tree of nodes with slots of their own, and keeps
 * the chosen subject and the sample years of a guide. Ticks in the link check lists flow through
 * the order lists into "Links", and a change of "Links" rebuilds the tree. Nodes live in one flat
 * list in which a parent stands directly before its whole subtree, and the searches and insertions
 * rely on that order. Slot changes arrive in SlotValueChangedLogic, which writes further slots or
 * sends messages, and those messages are queued while a task is active.
 */
#include "analysis/guides/vqn_GuideTool.h"

#include <algorithm>

#include "analysis/guides/vqn_GUIFormGuideTool.h"
#include "analysis/guides/vqn_GuideManager.h"
#include "analysis/guides/vqn_ReasItem.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/links/vqn_LinkAgent.h"
#include "data/links/vqn_LinkManager.h"

using namespace GuideSlot;

namespace {

QString ValueText(const QStringList& AEntries) {
  return EntriesToValueText(AEntries);
}

// The target and the origins of a reasoning link record; false without record.
bool ReadLinkRecord(const QString& AID, QString& ATarget, QStringList& AOrigins) {
  // A missing table, an empty ID and an unknown ID all end as "no record", and the output
  // arguments then stay untouched.
  const TRecordList* links = MetadataRecords(QStringLiteral("ReasLink"));
  const TRecord* record = links && !AID.isEmpty() ? links->GetByID(AID) : nullptr;
  if (!record) return false;
  ATarget = record->StrValuesByName(QStringLiteral("ItemID"));
  // The origins are not a field of the record: they sit in its registry text, which has to be
  // parsed into slots first.
  TXMLSlotList registry;
  registry.SetText(record->Registry());
  AOrigins = ValueTextToEntries(registry.SlotValue(QStringLiteral("Origins")));
  return true;
}

} // namespace

// Both ends count, hence the + 1: year 2020 with length 5 gives 2016 to 2020. A length below 1 is
// taken as 1, so the first year never passes the last.
void MovingSampleWindow(int AYear, int ALength, int& AFirst, int& ALast) {
  ALast = AYear;
  AFirst = AYear - std::max(ALength, 1) + 1;
}

// ALast is read as well as written, so the caller passes the present period in. With 1991 to 2000,
// a start of 2005 gives 2005 to 2006, while a start of 1995 leaves the end at 2000.
void SampleWithStart(int AStart, int& AFirst, int& ALast) {
  ALast = std::max(AStart + 1, ALast);
  AFirst = AStart;
}

// The mirror of SampleWithStart: with 1998 to 2010, an end of 1995 pulls the start back to 1994,
// so the period keeps at least two years.
void SampleWithEnd(int AEnd, int& AFirst, int& ALast) {
  AFirst = std::min(AFirst, AEnd - 1);
  ALast = AEnd;
}

// ---- TReasBlock ----

TReasItem* TReasBlock::ReasItem() const {
  const TReasItemManager* manager = TReasItemManager::Instance();
  return manager && !FItemID.isEmpty() ? manager->ReasItems()->GetReasItemByID(FItemID) : nullptr;
}

// Nil when the node has no reasoning item or when the item has no sensor, so callers must test the
// result.
TDataItem* TReasBlock::DataItem() const {
  const TReasItem* item = ReasItem();
  return item ? item->Sensor() : nullptr;
}

// The in-links are compared as a list, so their order counts: {L1, L2} and {L2, L1} are different
// nodes.
bool TReasBlock::IsNode(const QString& AItemID, const QString& AOutLinkID,
                        const QStringList& AInLinkIDs) const {
  return FItemID == AItemID && FOutLinkID == AOutLinkID && FInLinkIDs == AInLinkIDs;
}

bool TReasBlock::IsDescendant(const TReasBlock* AAncestor) const {
  // Without an ancestor the question becomes whether this node is a root.
  if (!AAncestor) return FParent == nullptr;
  for (const TReasBlock* p = FParent; p; p = p->FParent)
    if (p == AAncestor) return true;
  return false;
}

// Looks at direct children only and runs to the end of the list, because the subtrees of earlier
// children lie between them.
TReasBlock* TReasBlock::LastChild() const {
  const auto* list = dynamic_cast<const TReasBlockList*>(Blocks());
  if (!list) return nullptr;
  TReasBlock* last = nullptr;
  for (int i = Index() + 1; i < list->Count(); ++i)
    if (TReasBlock* block = list->GetReasBlock(i); block && block->FParent == this) last = block;
  return last;
}

// The last node of the subtree at any depth, or nil for a node without children. BuildTree inserts
// behind this node to keep subtrees unbroken.
TReasBlock* TReasBlock::LastDesendant() const {
  const auto* list = dynamic_cast<const TReasBlockList*>(Blocks());
  if (!list) return nullptr;
  TReasBlock* last = nullptr;
  for (int i = Index() + 1; i < list->Count(); ++i) {
    TReasBlock* block = list->GetReasBlock(i);
    // The subtree is contiguous, so the first node outside it ends the search.
    if (!block || !block->IsDescendant(this)) break;
    last = block;
  }
  return last;
}

TSlot* TReasBlock::GetSlotByName(const QString& ANameBase) const {
  return OwnSlot(ANameBase);
}

// The caption comes from the record of the item, so it needs no live reasoning item; without a
// record the base class names the node.
QString TReasBlock::MakeCaption() const {
  const TRecordList* items = MetadataRecords(QStringLiteral("ReasItem"));
  const TRecord* record = items && !FItemID.isEmpty() ? items->GetByID(FItemID) : nullptr;
  return record ? record->Caption() : TSlotBlock::MakeCaption();
}

void TReasBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  if (!ASlotList) return;
  // Each slot gets the group of the node and a pointer back to it. Because of that pointer
  // RebuildTree removes the slots before it replaces the nodes.
  const auto bind = [this, AGroupIndex](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
    return ASlot;
  };
  // The caption is taken here, so the item ID must be set before the slots are made; NewNode does
  // that.
  FCaption = MakeCaption();
  bind(ASlotList->AddSlotText(QStringLiteral("Block Caption"), Name(), FCaption, false));
  bind(ASlotList->AddSlotSelectListID(BlockItem, QString(),
                                      MetadataRecords(QStringLiteral("ReasItem")), FItemID, false));
  TRecordList* links = MetadataRecords(QStringLiteral("ReasLink"));
  bind(ASlotList->AddSlotSelectListID(BlockOutLink, QString(), links, FOutLinkID, false));
  bind(ASlotList->AddSlotCheckList(BlockInLinks, QString(), links, ValueText(FInLinkIDs), false));
  bind(ASlotList->AddSlotSeriesKey(BlockSeriesKey, QStringLiteral("Series"), FSeriesKey, true));
  bind(ASlotList->AddSlotText(BlockNorm, QStringLiteral("Norm"), FNorm, true));
  bind(ASlotList->AddSlotSelectListID(BlockPattern, QStringLiteral("Pattern"),
                                      MetadataRecords(QStringLiteral("EvalPattern")),
                                      FEvalPatternID, true));
}

// Matches on the base name, the part that the slots of all nodes share. Names not known here go to
// the base class.
void TReasBlock::ReadSlot(TSlot* ASlot) {
  if (!ASlot) return;
  const QString name = ASlot->NameBase();
  if (name == BlockItem)
    FItemID = ASlot->Value();
  else if (name == BlockOutLink)
    FOutLinkID = ASlot->Value();
  else if (name == BlockInLinks)
    FInLinkIDs = ValueTextToEntries(ASlot->Value());
  else if (name == BlockSeriesKey)
    FSeriesKey = ASlot->Value();
  else if (name == BlockNorm)
    FNorm = ASlot->Value();
  else if (name == BlockPattern)
    FEvalPatternID = ASlot->VIDInt();
  else
    TSlotBlock::ReadSlot(ASlot);
}

// Copies only the series key, the pattern and the norm. The item, the links and the parent belong
// to the place in the tree and are set by BuildTree.
void TReasBlock::ReadBlock(const TReasBlock* ASrcBlock) {
  if (!ASrcBlock) return;
  FSeriesKey = ASrcBlock->FSeriesKey;
  FEvalPatternID = ASrcBlock->FEvalPatternID;
  FNorm = ASrcBlock->FNorm;
}

// ---- TReasBlockList ----

TReasBlockList::TReasBlockList(TGuideTool* AAgent, TEventCreateSlotBlock AOnCreate)
    : TSlotBlockList(AAgent, std::move(AOnCreate)), FGuide(AAgent) {
  SetEditable(false);
  SetBlockName(QStringLiteral("Node"));
}

TReasBlockList::TReasBlockList(TGuideTool* AAgent)
    : TReasBlockList(AAgent, [](TSlotBlockList* AOwner, int AIndex) -> std::unique_ptr<TSlotBlock> {
        return std::make_unique<TReasBlock>(AOwner, AIndex);
      }) {}

TReasBlock* TReasBlockList::GetReasBlock(int AIndex) const {
  return dynamic_cast<TReasBlock*>(GetBlock(AIndex));
}

int TReasBlockList::ReadBlockCount() const {
  // The nodes come from the links, never from a stored count.
  return 0;
}

// Returns the first match in list order, or nil.
TReasBlock* TReasBlockList::GetByNode(const QString& AItemID, const QString& AOutLinkID,
                                      const QStringList& AInLinkIDs) const {
  for (int i = 0; i < Count(); ++i)
    if (TReasBlock* block = GetReasBlock(i);
        block && block->IsNode(AItemID, AOutLinkID, AInLinkIDs))
      return block;
  return nullptr;
}

// A nil parent searches the roots. Once a target is grouped, this finds the grouping node, since
// the alternatives have that node as their parent and no longer the original one.
TReasBlock* TReasBlockList::GetByParentedItemID(const TReasBlock* AParent,
                                                const QString& AItemID) const {
  for (int i = 0; i < Count(); ++i)
    if (TReasBlock* block = GetReasBlock(i);
        block && block->FParent == AParent && block->FItemID == AItemID)
      return block;
  return nullptr;
}

// The fields are filled in directly after the block is added, before slots exist. An index of -1
// is used by BuildTree for nodes of a new root, other indexes place the node inside the list.
TReasBlock* TReasBlockList::NewNode(int AIndex, const QString& AItemID, TReasBlock* AParent,
                                    const QString& AOutLinkID, const QStringList& AInLinkIDs) {
  auto* block = dynamic_cast<TReasBlock*>(AddBlock(AIndex));
  if (!block) return nullptr;
  block->FItemID = AItemID;
  block->FParent = AParent;
  block->FOutLinkID = AOutLinkID;
  block->FInLinkIDs = AInLinkIDs;
  return block;
}

// Each link explains its target by its origins. Example: L1 (A from B, C) makes root A with
// children B and C; L2 (B from D) then finds B below A and puts D under it. The list reads A, B,
// D, C. The order of the links therefore decides the shape of the tree.
void TReasBlockList::BuildTree(const QStringList& ALinkIDs) {
  // The old nodes wait in a holding list until their settings are taken over.
  TReasBlockList holding(nullptr, OnCreateSlotBlock());
  MoveBlocks(&holding);
  TReasBlock* cursor = nullptr;
  for (const QString& link : ALinkIDs) {
    QString target;
    QStringList origins;
    if (!ReadLinkRecord(link, target, origins)) {
      if (FGuide)
        FGuide->Informer()->NotifyDefect(
            QStringLiteral("Invalid ReasLinkID: ") + link,
            QStringLiteral("Unable to reconstruct reasoning structure."));
      // A bad link is reported and left out; the remaining links still build their part of the
      // tree.
      continue;
    }
    // Climbs from the node explained last to the nearest one that has the target among its
    // origins. If none has it, the cursor ends as nil and the target is looked up among the roots.
    while (cursor && !cursor->FOriginIDs.contains(target))
      cursor = cursor->FParent;
    TReasBlock* node = GetByParentedItemID(cursor, target);
    if (!node) {
      // No node waits for this target, so it starts a new tree at the end of the list, with its
      // origins as leaves.
      TReasBlock* root = NewNode(-1, target, nullptr, QString(), {link});
      root->FOriginIDs = origins;
      for (const QString& origin : origins)
        NewNode(-1, origin, root, link, {});
      cursor = root;
      continue;
    }
    // Example: A is explained by L1 and now comes L3 (A from E). A grouping node A with {L1, L3}
    // takes the place of the old A, which moves below it with {L1}; a second A with {L3} follows
    // behind the whole subtree of the first, and E goes below that.
    if (node->FInLinkIDs.size() == 1) {
      // The target is explained already: a grouping node takes the alternatives.
      TReasBlock* group =
          NewNode(node->Index(), node->FItemID, node->FParent, node->FOutLinkID, node->FInLinkIDs);
      // The new parent must be set before LastDesendant is asked, or the old node and its subtree
      // would not count as part of the group.
      node->FParent = group;
      group->FInLinkIDs.append(link);
      TReasBlock* after = group->LastDesendant();
      node = NewNode((after ? after->Index() : group->Index()) + 1, target, group,
                     group->FOutLinkID, {link});
    } else if (node->FInLinkIDs.size() >= 2) {
      // The node is already a grouping node, so it only gains one more in-link and one more
      // alternative at its end.
      node->FInLinkIDs.append(link);
      TReasBlock* group = node;
      TReasBlock* after = group->LastDesendant();
      node = NewNode((after ? after->Index() : group->Index()) + 1, target, group,
                     group->FOutLinkID, {link});
    } else {
      // A leaf without explanation simply becomes the explained node and needs no group.
      node->FInLinkIDs.append(link);
    }
    // Only explained nodes carry origins. A grouping node made above has none, so the climb for
    // the next link passes through it.
    node->FOriginIDs = origins;
    // The origins go directly behind their node and in their own order, which keeps the subtree
    // contiguous.
    int at = node->Index() + 1;
    for (const QString& origin : origins)
      NewNode(at++, origin, node, link, {});
    cursor = node;
  }
  // Settings are taken over only on an exact match of item, out-link and in-links. A leaf B that
  // gains the in-link L2 counts as a new node and starts with the default pattern 1 and an empty
  // norm and series key.
  for (int i = 0; i < Count(); ++i) {
    TReasBlock* block = GetReasBlock(i);
    if (const TReasBlock* old =
            holding.GetByNode(block->FItemID, block->FOutLinkID, block->FInLinkIDs))
      block->ReadBlock(old);
  }
}

// ---- TGuideTool ----

const TAgentClass* TGuideTool::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TGuideTool, TToolAgent>();
  return cls;
}

TGuideTool::TGuideTool(const TAgentCreateArgs& AArgs) : TToolAgent(AArgs) {}

// The call names its class because virtual calls in a destructor do not reach derived classes, and
// the base destructor could no longer reach this version.
TGuideTool::~TGuideTool() {
  TGuideTool::FreeNetworkLists();
}

QObject* TGuideTool::CreateGUI() {
  return TGUIFormGuideTool::MakeWindow(this);
}

TReasBlockList* TGuideTool::ReasBlocks() const {
  return dynamic_cast<TReasBlockList*>(SlotBlocks());
}

TReasBlock* TGuideTool::GetReasBlock(int AIndex) const {
  const TReasBlockList* blocks = ReasBlocks();
  return blocks ? blocks->GetReasBlock(AIndex) : nullptr;
}

// False for every guide when there is no manager or no main guide, since MainGuide is then nil.
bool TGuideTool::IsMainGuide() const {
  return TGuideManager::MainGuide() == this;
}

void TGuideTool::InitializeProperties() {
  TToolAgent::InitializeProperties();
  FDefaultPosition = 3;
  FCanRefresh = true;
  // Must be set before the slots are made: the default end year and the limits of both year slots
  // derive from it. In 2024 the default period is 1991 to 2023.
  FCurrentYear = DateToYear(Now());
  FSampleFirst = 1991;
  FSampleLast = FCurrentYear - 1;
}

void TGuideTool::CreateNetworkLists() {
  TToolAgent::CreateNetworkLists();
  // Prefers the local store of a table and falls back to the proxy. Without a store directory the
  // result is nil.
  const auto store = [](const QString& ATable) -> IRecordStore* {
    const IStoreDirectory* stores = Services().Stores;
    IRecordStore* local = stores ? stores->LocalStore(ATable) : nullptr;
    return local || !stores ? local : stores->GetProxyAllByTable(ATable);
  };
  FReasItems = std::make_unique<TReasItemList>(false, TReasItem::StaticAgentClass(),
                                               store(QStringLiteral("ReasItem")));
  FReasLinks = std::make_unique<TLinkAgentList>(false, TLinkAgent::StaticAgentClass(),
                                                store(QStringLiteral("ReasLink")));
  FNetworkAdminLists->AddAgentList(FReasLinks.get());
  FNetworkAdminLists->AddAgentList(FReasItems.get());
}

void TGuideTool::FreeNetworkLists() {
  FReasItems.reset();
  FReasLinks.reset();
  TToolAgent::FreeNetworkLists();
}

QStringList TGuideTool::NetworkInterests() const {
  return {TLinkAgent::StaticAgentClass()->Name(), TReasItem::StaticAgentClass()->Name()};
}

// Decides by the "Links" slot, not by the lists already filled: a link belongs when its ID is
// listed there, an item when at least one of its incoming or outgoing reasoning links is listed.
// Other lists are left to the base class.
bool TGuideTool::IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) {
  if (AList && AList == FReasLinks.get()) {
    const auto* link = dynamic_cast<const TLinkAgent*>(AAgent);
    const TSlot* links = SlotByName(Links);
    return link && link->IsReasLink() && links &&
           ValueTextToEntries(links->Value()).contains(link->ID());
  }
  if (AList && AList == FReasItems.get()) {
    const auto* item = dynamic_cast<const TReasItem*>(AAgent);
    const TSlot* links = SlotByName(Links);
    if (!item || !links) return false;
    const QStringList ids = ValueTextToEntries(links->Value());
    for (const TAgentList* list : {item->IncomingLinks(), item->OutgoingLinks()})
      for (TAgent* l : list ? list->AgentsInOrder() : QList<TAgent*>())
        if (const auto* link = dynamic_cast<const TLinkAgent*>(l);
            link && link->IsReasLink() && ids.contains(link->ID()))
          return true;
    return false;
  }
  return TToolAgent::IsNetworkCandidate(AList, AAgent);
}

void TGuideTool::CreateSlots() {
  TToolAgent::CreateSlots();
  // The definition slots are added only if the base class has not made them, which the passport
  // header shows.
  if (FDefinition && !SlotByName(QStringLiteral("Header Passport"))) CreateDefinitionSlots();
  FSlots->AddSlotHeader(QStringLiteral("Header GUI Settings"), QStringLiteral("GUI Settings"));
  FSlots->AddSlotBoolean(ActiveNodeSlotsOnly, QString(), true, true);
  CreateSubjectSlots();
  CreateEvaluateSlots();
  CreateReasoningSlots();
}

void TGuideTool::CreateSubjectSlots() {
  TRecordList* subjects = MetadataRecords(QStringLiteral("Subject"));
  FSlots->AddSlotHeader(QStringLiteral("Header Configure"), QStringLiteral("Configure"));
  FSlots->AddSlotCheckList(Subjects, QStringLiteral("Subjects"), subjects, QString(), true);
  FSlots->AddSlotSelectListID(Subject, QStringLiteral("Subject"), subjects, QString(), true);
}

void TGuideTool::CreateEvaluateSlots() {
  // The slot below receives a plain pointer to this list, so the guide keeps it as a member.
  FSampleModes = std::make_unique<TSafeStringList>();
  // Entries "0" and "1", shown by their names.
  FSampleModes->AddStrings(QStringList{QStringLiteral("0"), QStringLiteral("1")});
  FSlots->AddSlotHeader(QStringLiteral("Header Evaluate"), QStringLiteral("Evaluate"));
  FSlots->AddSlotSelectListIndex(SampleMode, QStringLiteral("Sample Mode"), FSampleModes.get(),
                                 FSampleIntervalMode, true);
  TSlot* length = FSlots->AddSlotInteger(SampleLength, QStringLiteral("Sample Years"), 10, true);
  length->SetLimits(1, 100, false);
  const int group = FSlots->GroupCount();
  TSlot* interval = FSlots->AddSlotText(
      SampleInterval, QStringLiteral("Sample Period"),
      ValueText({QString::number(FSampleFirst), QString::number(FSampleLast)}), false);
  TSlot* beg = FSlots->AddSlotInteger(SampleBeg, QStringLiteral("Start year"), FSampleFirst, true);
  // The two ranges are shifted by one year, so every allowed start leaves room for a later end:
  // the latest start is the year before the current one.
  beg->SetLimits(1900, FCurrentYear - 1, false);
  TSlot* end = FSlots->AddSlotInteger(SampleEnd, QStringLiteral("End year"), FSampleLast, true);
  end->SetLimits(1901, FCurrentYear, false);
  for (TSlot* slot : {interval, beg, end})
    slot->SetGroupIndex(group);
}

void TGuideTool::CreateReasoningSlots() {
  TRecordList* links = MetadataRecords(QStringLiteral("ReasLink"));
  FSlots->AddSlotHeader(QStringLiteral("Header Reasoning"), QStringLiteral("Reasoning"));
  const int group = FSlots->GroupCount();
  TSlot* grouped[] = {
      FSlots->AddSlotOrderedList(Links, QString(), links, QString(), false),
      FSlots->AddSlotCheckList(GuidedLinks, QString(), links, QString(), true),
      FSlots->AddSlotOrderedList(GuidedLinksOrder, QStringLiteral("Guided Order"), links, QString(),
                                 true),
      FSlots->AddSlotCheckList(CustomLinks, QString(), links, QString(), true),
      FSlots->AddSlotOrderedList(CustomLinksOrder, QStringLiteral("Custom Order"), links, QString(),
                                 true),
  };
  for (TSlot* slot : grouped)
    slot->SetGroupIndex(group);
  // These two slots show the live agent lists, so CreateNetworkLists has to run before the slots
  // are made.
  FSlots->AddSlotSelectList(LinkAgents, QString(), FReasLinks.get(), QString(), true);
  FSlots->AddSlotSelectList(ItemAgents, QString(), FReasItems.get(), QString(), true);
}

std::unique_ptr<TSlotBlockList> TGuideTool::CreateSlotBlockList() {
  return std::make_unique<TReasBlockList>(this);
}

std::unique_ptr<TSlotBlock> TGuideTool::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TReasBlock>(AOwner, AIndex);
}

void TGuideTool::BuildSlotBlocks() {
  TToolAgent::BuildSlotBlocks();
  RebuildTree();
}

void TGuideTool::RebuildTree() {
  TReasBlockList* blocks = ReasBlocks();
  // A rebuild writes slots and may be asked for again from within; such a nested call is dropped.
  if (!blocks || FRebuilding) return;
  FRebuilding = true;
  // The order matters: old slots go while their nodes still exist, then the tree is built, then
  // the new nodes get slots. The window is told last, when nodes and slots agree again.
  RemoveBlockSlots();
  const TSlot* links = SlotByName(Links);
  blocks->BuildTree(links ? ValueTextToEntries(links->Value()) : QStringList());
  blocks->CreateBlockSlots();
  FRebuilding = false;
  MessageToGUI(msgRefreshSlots);
}

void TGuideTool::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  AddTask(msgEnforceInference, static_cast<THandler>(&TGuideTool::Response_EnforceInference));
  AddTask(msgAdminNetworkRefreshed,
          static_cast<THandler>(&TGuideTool::Response_AdminNetworkRefreshed));
  AddTask(msgSubjectsChanged, static_cast<THandler>(&TGuideTool::Response_SubjectsChangedSelf));
  TToolAgent::RegisterTaskEvents();
}

void TGuideTool::ApplyAllSlots() {
  TToolAgent::ApplyAllSlots();
  // Mode first, then the stored period, then the moving window, which overrides the stored years.
  // An index below 0, for no choice, counts as mode 0, the fixed interval.
  if (const TSlot* mode = SlotByName(SampleMode))
    FSampleIntervalMode = std::max(mode->ValueIndex(), 0);
  if (const TSlot* interval = SlotByName(SampleInterval)) {
    const QStringList years = ValueTextToEntries(interval->Value());
    if (years.size() == 2) SetSampleInterval(years.at(0).toInt(), years.at(1).toInt());
  }
  if (FSampleIntervalMode == 1) ApplyMovingWindow();
  // The span is still nil when no valid period was stored; this makes it from the default years,
  // provided there is a time axis.
  if (!FSampleSpan) SetSampleInterval(FSampleFirst, FSampleLast);
  if (Creating()) {
    // The links are read only now: the tree is built from them, and the nodes take their saved
    // settings.
    RebuildTree();
    FSlots->ReadFromRegistry();
  }
}

bool TGuideTool::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  // A subject type of -1 switches this filter off. Otherwise both subject slots offer only records
  // of that type.
  if (ASlot && ARecord && FSubjectTypeID >= 0 &&
      (ASlot->Name() == Subjects || ASlot->Name() == Subject) &&
      ARecord->IntValuesByName(QStringLiteral("SubjectTypeID")) != FSubjectTypeID)
    return false;
  // The single subject can only be chosen among the subjects ticked in the check list.
  if (ASlot && ARecord && ASlot->Name() == Subject) {
    const TSlot* subjects = SlotByName(Subjects);
    if (subjects && !subjects->VIDChecked(ARecord->ID())) return false;
  }
  return TToolAgent::IsValidSlotRecord(ASlot, ARecord);
}

// Mode 1 computes the years from the length, so only the length can be edited; mode 0 is the
// reverse.
bool TGuideTool::SlotGetEnabled(TSlot* ASlot) {
  if (ASlot) {
    if (ASlot->Name() == SampleLength) return FSampleIntervalMode == 1;
    if (ASlot->Name() == SampleBeg || ASlot->Name() == SampleEnd) return FSampleIntervalMode == 0;
  }
  return TToolAgent::SlotGetEnabled(ASlot);
}

// The one place where the period changes: it sets the two years, the span and the three slots
// together, so they cannot drift apart. It does not check the order of the years; callers do that
// with the Sample functions.
void TGuideTool::SetSampleInterval(int AFirst, int ALast) {
  FSampleFirst = AFirst;
  FSampleLast = ALast;
  // Made on first use and then only moved, so the span object stays the same for its users.
  if (!FSampleSpan && Services().TimeAxis)
    FSampleSpan = std::make_unique<TTimeSpan>(this, 9, Services().TimeAxis);
  if (FSampleSpan) FSampleSpan->SetSpan(AFirst, ALast);
  const auto quiet = [this](const QString& AName, const QString& AValue) {
    TSlot* slot = SlotByName(AName);
    if (!slot || slot->Value() == AValue) return;
    // A change of these slots leads SlotValueChangedLogic back to this method, so their logic is
    // off during the write.
    slot->LogicOff();
    slot->SetValue(AValue);
    slot->LogicOn();
  };
  quiet(SampleInterval, ValueText({QString::number(AFirst), QString::number(ALast)}));
  quiet(SampleBeg, QString::number(AFirst));
  quiet(SampleEnd, QString::number(ALast));
}

void TGuideTool::ApplyMovingWindow() {
  const TSlot* length = SlotByName(SampleLength);
  const TTimeAgent* time = TTimeAgent::Instance();
  // The window ends in the year of the active date; the year noted at the start is used only
  // without a time agent.
  const int year = time ? DateToYear(time->ActiveDate()) : FCurrentYear;
  int first = 0;
  int last = 0;
  MovingSampleWindow(year, length ? length->VInteger() : 10, first, last);
  SetSampleInterval(first, last);
}

// Ticked entries keep their place, unticked ones drop out and new ones go to the end. Order C, A,
// B with ticks A, C, D becomes C, A, D. Duplicates are removed on the way.
void TGuideTool::FollowChecks(const TSlot* AChecks, TSlot* AOrder) {
  if (!AChecks || !AOrder) return;
  const QStringList ticked = ValueTextToEntries(AChecks->Value());
  QStringList kept;
  for (const QString& id : ValueTextToEntries(AOrder->Value()))
    if (ticked.contains(id) && !kept.contains(id)) kept << id;
  for (const QString& id : ticked)
    if (!kept.contains(id)) kept << id;
  const QString value = ValueText(kept);
  if (AOrder->Value() != value) AOrder->SetValue(value);
}

// The mode is noted here because SlotValueChangedLogic and SlotGetEnabled read the field, not the
// slot.
void TGuideTool::SlotValueChangedBasic(TSlot* ASlot) {
  TToolAgent::SlotValueChangedBasic(ASlot);
  if (ASlot && ASlot->Name() == SampleMode) FSampleIntervalMode = std::max(ASlot->ValueIndex(), 0);
}

void TGuideTool::SlotValueChangedLogic(TSlot* ASlot) {
  TToolAgent::SlotValueChangedLogic(ASlot);
  // While the guide is being created, ApplyAllSlots brings fields and tree in line, so the chain
  // below stays off.
  if (!ASlot || Creating()) return;
  const QString name = ASlot->Name();
  if (name == GuidedLinks) {
    FollowChecks(ASlot, SlotByName(GuidedLinksOrder));
  } else if (name == CustomLinks) {
    FollowChecks(ASlot, SlotByName(CustomLinksOrder));
  } else if (name == GuidedLinksOrder || name == CustomLinksOrder) {
    // Guided links come first, then custom ones, and a link in both keeps its guided place: guided
    // L1, L2 and custom L2, L3 give L1, L2, L3.
    QStringList links;
    for (const QString& order : {GuidedLinksOrder, CustomLinksOrder})
      if (const TSlot* slot = SlotByName(order))
        for (const QString& id : ValueTextToEntries(slot->Value()))
          if (!links.contains(id)) links << id;
    if (TSlot* slot = SlotByName(Links); slot && slot->Value() != ValueText(links))
      slot->SetValue(ValueText(links));
  } else if (name == Links) {
    RebuildTree();
    // The manager keeps the union of the links of its guides and so must hear of the change.
    if (TAgent* manager = TGuideManager::Instance())
      SendToObject(msgManagedAgentModified, manager, this);
  } else if (name == Subjects) {
    TSlot* subject = SlotByName(Subject);
    // When the chosen subject is no longer ticked, the first ticked one replaces it; with nothing
    // ticked the subject becomes empty.
    if (subject && (subject->Empty() || !ASlot->VIDChecked(subject->Value()))) {
      const QStringList ticked = ValueTextToEntries(ASlot->Value());
      subject->SetValue(ticked.value(0));
    }
  } else if (name == Subject) {
    // Only the main guide passes its subject on, so a change in another guide does not disturb the
    // sensors. The message to itself leads to Evaluate.
    if (IsMainGuide()) {
      SendToReasItems(msgSubjectsChanged, ASlot->Value());
      SendToSelf(msgSubjectsChanged);
    }
  } else if (name == SampleMode || name == SampleLength) {
    if (FSampleIntervalMode == 1) ApplyMovingWindow();
  } else if (name == SampleInterval) {
    const QStringList years = ValueTextToEntries(ASlot->Value());
    if (years.size() == 2) SetSampleInterval(years.at(0).toInt(), years.at(1).toInt());
  } else if (name == SampleBeg) {
    // Works on copies, since SampleWithStart may move the other end too; SetSampleInterval then
    // writes both years.
    int first = FSampleFirst;
    int last = FSampleLast;
    SampleWithStart(ASlot->VInteger(), first, last);
    SetSampleInterval(first, last);
  } else if (name == SampleEnd) {
    int first = FSampleFirst;
    int last = FSampleLast;
    SampleWithEnd(ASlot->VInteger(), first, last);
    SetSampleInterval(first, last);
  }
}

void TGuideTool::SlotGetVLString(TSlot* ASlot, int AValueIndex, QString& AText) {
  TToolAgent::SlotGetVLString(ASlot, AValueIndex, AText);
  if (ASlot && ASlot->Name() == SampleMode && (AValueIndex == 0 || AValueIndex == 1))
    AText = AValueIndex == 0 ? QStringLiteral("Fix Interval") : QStringLiteral("Moving Window");
}

QString TGuideTool::SlotValueToText(TSlot* ASlot) {
  if (ASlot && ASlot->Name() == SampleMode)
    return ASlot->ValueIndex() == 1 ? QStringLiteral("Moving Window")
                                    : QStringLiteral("Fix Interval");
  if (ASlot && ASlot->Name() == SampleInterval) {
    // A stored value without exactly two entries falls through to the base class text.
    const QStringList years = ValueTextToEntries(ASlot->Value());
    if (years.size() == 2) return years.at(0) + QStringLiteral(" to ") + years.at(1);
  }
  if (ASlot && IsBlockSlot(ASlot) && ASlot->NameBase() == BlockNorm)
    return ValueTextToEntries(ASlot->Value()).join(QLatin1Char('|'));
  return TToolAgent::SlotValueToText(ASlot);
}

QString TGuideTool::SlotValueToEditText(TSlot* ASlot) {
  if (ASlot && IsBlockSlot(ASlot) && ASlot->NameBase() == BlockNorm)
    return ValueTextToEntries(ASlot->Value()).join(QLatin1Char('|'));
  return TToolAgent::SlotValueToEditText(ASlot);
}

QString TGuideTool::EditTextToSlotValue(TSlot* ASlot, const QString& AEditText) {
  // Splitting an empty text would give one empty entry, so it is mapped to an empty value. Empty
  // parts between bars are kept: "2||5" gives three entries.
  if (ASlot && IsBlockSlot(ASlot) && ASlot->NameBase() == BlockNorm)
    return AEditText.isEmpty() ? QString() : EntriesToValueText(AEditText.split(QLatin1Char('|')));
  return TToolAgent::EditTextToSlotValue(ASlot, AEditText);
}

// During an active task the message joins the task's queue, otherwise it goes out at once to the
// agents of the TReasItem class.
void TGuideTool::SendToReasItems(qint32 AMessageID, const QString& AText1) {
  if (FTask && FTask->Active()) {
    FTask->MessagesToAgents()->AddAddressedClassMessage<TReasItem>(AMessageID, 0, 0, nullptr,
                                                                   AText1);
    return;
  }
  FMessenger->Compose(AMessageID, 0, 0, nullptr, AText1);
  FMessenger->AddressClass<TReasItem>();
  FMessenger->Send();
}

void TGuideTool::SendToSelf(qint32 AMessageID, const QString& AText1) {
  if (FTask && FTask->Active())
    FTask->MessagesToSelf()->AddMessage(AMessageID, 0, 0, nullptr, AText1);
  else
    FMessenger->Send(AMessageID, this, 0, 0, nullptr, AText1);
}

void TGuideTool::SendToObject(qint32 AMessageID, QObject* AAddressee, TObject* ATag) {
  // A nil addressee is ignored, so callers may pass the instance of a manager that does not exist.
  if (!AAddressee) return;
  if (FTask && FTask->Active())
    FTask->MessagesToAgents()->AddAddressedMessage(AMessageID, AAddressee, 0, 0, ATag);
  else
    FMessenger->Send(AMessageID, AAddressee, 0, 0, ATag);
}

// The refresh of the item network is sent before the subject, and an absent subject slot is sent
// as an empty text.
void TGuideTool::ApplySubjects() {
  SendToObject(msgRefreshAdminNetwork, TReasItemManager::Instance());
  const TSlot* subject = SlotByName(Subject);
  SendToReasItems(msgSubjectsChanged, subject ? subject->Value() : QString());
}

void TGuideTool::Refresh() {
  ApplySubjects();
  TToolAgent::Refresh();
}

void TGuideTool::Attach() {
  if (IsMainGuide()) {
    TToolAgent::Attach();
    return;
  }
  // A guide that is not the main one does not attach itself but asks the manager to make it the
  // main guide.
  if (TAgent* manager = TGuideManager::Instance()) SendToObject(msgSetMainAgent, manager, this);
}

void TGuideTool::Response_EnforceInference(TAgentMessage&) {
  ApplySubjects();
}

void TGuideTool::Response_AdminNetworkRefreshed(TAgentMessage& AMessage) {
  ForwardToGUI(AMessage);
}

void TGuideTool::Response_SubjectsChangedSelf(TAgentMessage& AMessage) {
  // The same message ID also goes to the reasoning items, so only a message the guide sent itself
  // starts an evaluation.
  if (AMessage.Sender.data() == this) Evaluate();
}

void TGuideTool::Response_ActiveDateChanged(TAgentMessage& AMessage) {
  TToolAgent::Response_ActiveDateChanged(AMessage);
  // The base class handles the new date first; a fixed interval does not depend on it and stays as
  // it is.
  if (FSampleIntervalMode == 1) ApplyMovingWindow();
}

// ---- TCFDGuide and TGuideToolList ----

const TAgentClass* TCFDGuide::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TCFDGuide, TGuideTool>();
  return cls;
}

// Nil when the agent at this index is not a guide.
TGuideTool* TGuideToolList::GetGuide(qsizetype AIndex) const {
  return dynamic_cast<TGuideTool*>(GetAgent(AIndex));
}
