/*
 * Expands a macro's task blocks into one flat stack, sends the tasks to the agents they address
 * and sorts those agents into the cast. A run plans first, expanding nested macros and checking
 * messages and addressees, then sends the plan while the message center is held, and ends in a
 * refresh. What a run found out is kept in FRun, and the next run reuses it if agents, blocks and
 * message records are unchanged. In automatic mode the blocks are derived from a model's links
 * instead, starting at a trigger item.
 */
#include "analysis/macros/vqn_MacroAgent.h"

#include <QPointer>
#include <QSet>

#include <vector>

#include "analysis/macros/vqn_MacroManager.h"
#include "analysis/models/vqn_ModelAgent.h"
#include "analysis/models/vqn_ModelManager.h"
#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_MessageRuns.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkAgent.h"
#include "data/links/vqn_LinkManager.h"

namespace McS = MacroSlot;

namespace {

// The order is fixed: a name's index here is its column in TMessageParameters and its place among
// the values in TJobBlock::CreateSlots. Text1, for example, is column 2.
const QString Parameters[] = {McS::Option1, McS::Option2, McS::Text1, McS::Text2};
// A parameter whose text is a series key, not a record.
const char* const SeriesKeyTable = "#";

// The meaning of each parameter per message: caption and table; empty for no meaning.
struct TMessageParameters {
  qint32 Message;
  // An empty caption marks the parameter as unused by the message, and TJobBlock::Parameter then
  // passes over the row for that column.
  const char* Caption[4];
  // An empty table leaves plain text, the series key mark makes a series key, and another name
  // becomes a select list over that metadata table. So Text1 is a data item for msgAggregate but a
  // series key for msgCalcLowerFrequencies.
  const char* Table[4];
};

// clang-format off
const TMessageParameters MessageParameters[] = {
  {msgDevelopData, {"Time Span", "CSA Type", "Frequency", ""}, {"TimeSpan", "CSAType", "Frequency", ""}},
  {msgCalcMasterDeflator, {"Time Span", "CSA Type", "Frequency", ""}, {"TimeSpan", "CSAType", "Frequency", ""}},
  {msgCalcResidual, {"Time Span", "CSA Type", "", ""}, {"TimeSpan", "CSAType", "", ""}},
  {msgCalcLowerFrequencies, {"Time Span", "Adjustable Series Type", "Source Series", ""}, {"TimeSpan", "SeriesType", SeriesKeyTable, ""}},
  {msgAggregate, {"Time Span", "Frequency", "Active Item", ""}, {"TimeSpan", "Frequency", "DataItem", ""}},
  {msgDisaggregate, {"Time Span", "Frequency", "Endogenous Item", ""}, {"TimeSpan", "Frequency", "DataItem", ""}},
  {msgSetActiveCSAType, {"Value", "", "", ""}, {"CSAType", "", "", ""}},
  {msgSetActiveFrequency, {"Value", "", "", ""}, {"Frequency", "", "", ""}},
  {msgSetActiveTimeSpan, {"Value", "", "", ""}, {"TimeSpan", "", "", ""}},
  {msgConvertCSAType, {"Time Span", "Source", "Destination", ""}, {"TimeSpan", "CSAType", "CSAType", ""}},
  {msgFullyConvertCSAType, {"Time Span", "Source", "", ""}, {"TimeSpan", "CSAType", "", ""}},
  {msgDataItemMacroTask1, {"Time Span", "Source", "Destination", "Frequency"}, {"TimeSpan", "CSAType", "CSAType", "Frequency"}},
  {msgDataItemMacroTask2, {"Time Span", "Source", "Destination", "Frequency"}, {"TimeSpan", "CSAType", "CSAType", "Frequency"}},
  {msgDataItemMacroTask3, {"Time Span", "", "Series", "Source Item"}, {"TimeSpan", "", SeriesKeyTable, "DataItem"}},
  {msgImportResourceData, {"CSA Type", "Time Span", "Resource", ""}, {"CSAType", "TimeSpan", "Resource", ""}},
};
// clang-format on

int ParameterIndex(const QString& AParameter) {
  // The bound is the length of Parameters. The result -1 tells IsParameterSlot and
  // TJobBlock::Parameter that the name is no parameter.
  for (int i = 0; i < 4; ++i)
    if (Parameters[i] == AParameter) return i;
  return -1;
}

QString ActiveNoneValue(const QString& ATable) {
  // Names what an empty parameter of the table stands for. Tables without an active value, such as
  // DataItem or Resource, fall through to the plain text at the end.
  if (ATable == QLatin1String("CSAType")) return QStringLiteral("Active CSA Type");
  if (ATable == QLatin1String("Frequency")) return QStringLiteral("Active Frequency");
  if (ATable == QLatin1String("SeriesType")) return QStringLiteral("Active Series Type");
  if (ATable == QLatin1String("TimeSpan")) return QStringLiteral("Active Time Span");
  return QStringLiteral("<none>");
}

// -1 for a text that is no whole number, as an empty option arrives.
qint32 OptionValue(const QString& AText) {
  // Blanks around the number are dropped, so " 12 " gives 12, while "12a" and a number too large
  // for an int give -1.
  bool number = false;
  const int value = AText.trimmed().toInt(&number);
  return number ? value : -1;
}

// The text after the identity's class part: the record ID, name, index or instance.
QString IdentityIdentifier(const QString& AIdentity, QString* AClassName) {
  // The separators are tried in this order, not by their position in the text. The underscore
  // comes last so that it does not cut an ID that contains one: X-ID-a_b gives class X and
  // identifier a_b.
  for (const char* separator : {"-ID-", "-IX-", "-IN-", "_"}) {
    const qsizetype at = AIdentity.indexOf(QLatin1String(separator));
    if (at < 0) continue;
    if (AClassName) *AClassName = AIdentity.left(at);
    return AIdentity.mid(at + qsizetype(qstrlen(separator)));
  }
  // Without a separator the whole text is the class and the identifier is empty. UpdateCast lists
  // such an identity as missing when no live agent bears it.
  if (AClassName) *AClassName = AIdentity;
  return {};
}

// The slot of a block in the list that holds ASlot (the agent's or a window's copy).
TSlot* SiblingSlot(const TSlot* ASlot, const QString& ANameBase) {
  const TSlotList* list = ASlot ? ASlot->Owner() : nullptr;
  // The block pointer has to match as well as the name base, because the blocks of a macro share
  // the same name bases. Searching the slot's own list keeps a window's copy apart from the
  // agent's slots.
  for (qsizetype i = 0; list && i < list->Count(); ++i)
    if (TSlot* slot = list->GetSlot(int(i));
        slot && slot->Block() == ASlot->Block() && slot->NameBase() == ANameBase)
      return slot;
  return nullptr;
}

TJobBlock* JobBlockOf(const TSlot* ASlot) {
  return ASlot ? dynamic_cast<TJobBlock*>(ASlot->Block()) : nullptr;
}

// Runs walk every block, and the macro's own factory makes plain job blocks.
TJobBlock* AsJobBlock(TObject* AObject) {
  return ObjectAs<TJobBlock>(AObject);
}

// Made, freed and changed job blocks; a refresh that finds the count as its run left it may keep
// the run's stack.
quint64 JobBlockEdits = 0;

bool IsParameterSlot(const TSlot* ASlot) {
  return ASlot && ASlot->IsBlockSlot() && ParameterIndex(ASlot->NameBase()) >= 0;
}

} // namespace

// ---- TJobBlock ----

TJobBlock::TJobBlock(TSlotBlockList* AOwner, int AIndex) : TSlotBlock(AOwner, AIndex) {
  ++JobBlockEdits;
  // The value -1 means nothing chosen. OptionValue gives the same for an empty slot, so a new
  // block and one read from empty slots hold the same message.
  FMessage.ID = -1;
  FMessage.Option1 = -1;
  FMessage.Option2 = -1;
  FMessage.TaskID = msgRunMacro;
  // A block whose agent is no macro keeps the sender and agent that the message starts with.
  if (TMacroAgent* macro = Macro()) {
    FMessage.Sender = macro;
    FMessage.Agent = macro;
  }
}

TJobBlock::~TJobBlock() {
  // A later block may be placed at the address of a freed one. Comparing the pointers of two
  // stacks would miss that, the counter does not.
  ++JobBlockEdits;
}

quint64 TJobBlock::Edits() {
  // The counter is shared by the blocks of all macros, because a stack also holds blocks of nested
  // macros. The price is that an edit in an unrelated macro makes the next run expand its stack
  // again.
  return JobBlockEdits;
}

TAgentMessage& TJobBlock::Message() {
  // The caller can change the message through the reference, so handing it out already counts as
  // an edit. A run reads its blocks as const and therefore does not come through here.
  ++JobBlockEdits;
  return FMessage;
}

TMacroAgent* TJobBlock::Macro() const {
  return dynamic_cast<TMacroAgent*>(Agent());
}

void TJobBlock::SetAddressees(const QString& AValue) {
  // The text and the list split from it are replaced together: the text fills the address slot,
  // the list is what runs walk. Setting one alone would let the two drift apart.
  ++JobBlockEdits;
  FAddressees = AValue;
  FAddresseeList = ValueTextToEntries(AValue);
}

TJobParameter TJobBlock::Parameter(qint32 AMessageID, const QString& AParameter) {
  // Starts from defaults and lays the message's table row over them. For msgConvertCSAType and
  // Option2 it finds column 1 and returns the caption "Source", a select list over CSAType and the
  // empty text "Active CSA Type".
  TJobParameter result;
  result.Caption = AParameter;
  result.NoneValue = QStringLiteral("<none>");
  result.DataType = sviSlotDataType_Text;
  const int index = ParameterIndex(AParameter);
  if (index < 0) return result;
  for (const TMessageParameters& row : MessageParameters) {
    // If the row has no caption for this column, the caption stays the parameter's own name.
    // TMacroAgent::SlotGetEnabled takes that as the sign to disable the slot.
    if (row.Message != AMessageID || !*row.Caption[index]) continue;
    result.Caption = QLatin1String(row.Caption[index]);
    const QString table = QLatin1String(row.Table[index]);
    if (table == QLatin1String(SeriesKeyTable)) {
      result.DataType = sviSlotDataType_SeriesKey;
    } else if (!table.isEmpty()) {
      result.Table = table;
      result.DataType = sviSlotDataType_SelectList;
      result.NoneValue = ActiveNoneValue(table);
    }
    // These messages choose the active value themselves, so an empty value cannot stand for the
    // active one. The range test relies on msgSetActiveFrequency lying between the two IDs named
    // here.
    if (index == 0 && AMessageID >= msgSetActiveCSAType && AMessageID <= msgSetActiveTimeSpan)
      result.NoneValue = QStringLiteral("<none>");
    if (index == 1 && AMessageID == msgCalcLowerFrequencies)
      result.NoneValue = QStringLiteral("Default Series Type");
    break;
  }
  return result;
}

void TJobBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  if (!ASlotList) return;
  TSlotBlock::CreateSlots(ASlotList, AGroupIndex);
  // The block pointer set here is the way back from a slot to its block. Without it JobBlockOf and
  // SiblingSlot would not find the block or the other slots belonging to it.
  const auto bind = [this, AGroupIndex](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
    return ASlot;
  };
  const TMacroAgent* macro = Macro();
  // A message ID of -1 is written as an empty choice, and ReadSlot turns the empty choice back
  // into -1.
  bind(ASlotList->AddSlotSelectListID(
      McS::Message, QStringLiteral("Action"), MetadataRecords(QStringLiteral("Message")),
      FMessage.ID == -1 ? QString() : QString::number(FMessage.ID), true));
  bind(ASlotList->AddSlotCheckList(McS::Address, QStringLiteral("Address"),
                                   macro ? macro->OwnerList() : nullptr, FAddressees, true));
  // The options come from their stored texts, not from the message's numbers. A text that is no
  // whole number would be just -1 there and would be lost when the slots are made again.
  const QString values[] = {FOption1, FOption2, FMessage.Text1, FMessage.Text2};
  for (int i = 0; i < 4; ++i) {
    const TJobParameter parameter = Parameter(FMessage.ID, Parameters[i]);
    bind(ASlotList->AddSlot(Parameters[i], parameter.Caption, parameter.DataType,
                            parameter.Table.isEmpty() ? nullptr : MetadataRecords(parameter.Table),
                            values[i], true));
  }
}

void TJobBlock::ReadSlot(TSlot* ASlot) {
  if (!ASlot) return;
  // Counted even if the value turns out to be the same. That costs at most one needless expansion,
  // while a missed edit would let a run use an old stack.
  ++JobBlockEdits;
  TSlotBlock::ReadSlot(ASlot);
  const QString& name = ASlot->NameBase();
  if (name == McS::Message) {
    // Only the ID is taken here. The parameter slots get their new captions and data types from
    // TMacroAgent::SlotValueChangedLogic or ApplyParameterKinds.
    FMessage.ID = OptionValue(ASlot->Value());
  } else if (name == McS::Address) {
    SetAddressees(ASlot->Value());
  } else if (name == McS::Option1) {
    // Both forms are kept, the text for making the slot again and the number for sending.
    FOption1 = ASlot->Value();
    FMessage.Option1 = OptionValue(FOption1);
  } else if (name == McS::Option2) {
    FOption2 = ASlot->Value();
    FMessage.Option2 = OptionValue(FOption2);
  } else if (name == McS::Text1) {
    FMessage.Text1 = ASlot->Value();
  } else if (name == McS::Text2) {
    FMessage.Text2 = ASlot->Value();
  }
}

TSlot* TJobBlock::GetSlotByName(const QString& ASlotName) const {
  return OwnSlot(ASlotName);
}

void TJobBlock::ApplyParameterKinds() {
  // Brings slots that already exist in line with the block's message, handing each its present
  // value, whereas CreateSlots adds new ones. Parameters without a slot are passed over.
  for (const QString& name : Parameters) {
    TSlot* slot = OwnSlot(name);
    if (!slot) continue;
    const TJobParameter parameter = Parameter(FMessage.ID, name);
    slot->ChangeDataType(parameter.DataType, slot->Value(),
                         parameter.Table.isEmpty() ? nullptr : MetadataRecords(parameter.Table));
    slot->SetCaption(parameter.Caption);
  }
}

void TJobBlock::SetTask(const QString& ACaption, qint32 AMessageID, const QString& AText1,
                        const QString& AAddressee) {
  // Replaces the whole task, so no option or text of an earlier one stays behind. The slots are
  // not touched: BuildAutoTasks sets its tasks first and makes the block slots afterwards.
  FCaption = ACaption;
  FMessage.ID = AMessageID;
  FMessage.Option1 = -1;
  FMessage.Option2 = -1;
  FMessage.Text1 = AText1;
  FMessage.Text2.clear();
  FOption1.clear();
  FOption2.clear();
  // Splits the text back into the list that runs walk, and also counts the edit for the fields set
  // above.
  SetAddressees(EntriesToValueText({AAddressee}));
}

// ---- lists ----

TJobBlock* TJobBlockList::GetJobBlock(int AIndex) const {
  return AsJobBlock(GetBlock(AIndex));
}

void TJobBlockList::ObjectAdded(TObject* AObject) {
  TSlotBlockList::ObjectAdded(AObject);
  ++JobBlockEdits;
}

void TJobBlockList::ObjectRemoved(TObject* AObject) {
  TSlotBlockList::ObjectRemoved(AObject);
  ++JobBlockEdits;
}

void TJobBlockList::ObjectsReordered() {
  TSlotBlockList::ObjectsReordered();
  // A new order is an edit too, because the stack follows the order of the blocks and tasks are
  // sent in the order of the stack.
  ++JobBlockEdits;
}

TJobBlock* TJobBlockStack::GetJobBlock(qsizetype AIndex) const {
  return AsJobBlock(GetSafeObject(AIndex));
}

bool TJobBlockStack::AcceptsObject(const TObject* AObject) const {
  // Keeps objects other than job blocks out of the stack. The const is dropped only because the
  // cast helper takes a plain pointer; the object is not changed.
  return AsJobBlock(const_cast<TObject*>(AObject)) != nullptr;
}

int TJobBlockStack::ActiveAgentCalls(const TAgentList* AContainer) const {
  // Counts calls, not agents: an agent addressed by three blocks counts three times. Identities
  // the container does not know are left out, and without a container the result is 0.
  int calls = 0;
  for (qsizetype i = 0; AContainer && i < Count(); ++i)
    if (const TJobBlock* block = GetJobBlock(i))
      for (const QString& identity : block->AddresseeList())
        if (AContainer->GetByIdentity(identity)) ++calls;
  return calls;
}

TMacroAgent* TMacroAgentList::GetMacroByID(const QString& AID) const {
  return dynamic_cast<TMacroAgent*>(GetAgentByID(AID));
}

// ---- TMacroAgent ----

const TAgentClass* TMacroAgent::StaticAgentClass() {
  // The static local registers the class once, on the first call. The predicate accepts
  // msgRunMacro alone, the message with which one macro calls another.
  static const TAgentClass* cls = RegisterAgentClass<TMacroAgent, TAgent>(
      [](qint32 AMessageID) { return AMessageID == msgRunMacro; });
  return cls;
}

TMacroAgent::TMacroAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TMacroAgent::~TMacroAgent() = default;

TJobBlockList* TMacroAgent::JobBlocks() const {
  return dynamic_cast<TJobBlockList*>(SlotBlocks());
}

bool TMacroAgent::IsValidMacroMessage(qint32 AMessageID) {
  // With a manager the answer is the manager's, otherwise it comes from the agent classes alone.
  // IsValidSlotRecord follows the same rule, so the messages offered for choice are judged like
  // those of a run.
  if (const TMacroManager* manager = TMacroManager::Instance())
    return manager->IsValidMacroMessage(QString::number(AMessageID));
  return TMacroManager::IsMacroEnabledByClasses(AMessageID);
}

void TMacroAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 4;
  FCanRefresh = true;
  FCanRun = true;
  // Mirrors the AutoMode slot, which also starts as false. SlotValueChangedBasic carries later
  // changes over.
  FAutomatic = false;
}

void TMacroAgent::CreateObjects() {
  TAgent::CreateObjects();
  FJobBlockStack = std::make_unique<TJobBlockStack>();
  // Has to exist before CreateSlots, which hands this list to the patch count slot.
  FTimeDataPatches = std::make_unique<TTimeDataPatchList>();
}

void TMacroAgent::CreateSlots() {
  TAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  const auto records = [](const char* ATable) { return MetadataRecords(QLatin1String(ATable)); };
  // For slots that show results, namely the patch count and the cast. A refresh works them out
  // again, so they are not saved.
  const auto fixed = [](TSlot* ASlot) {
    ASlot->SetInitSavable(false);
    return ASlot;
  };
  l->AddSlotHeader(QStringLiteral("Header Mode"), QStringLiteral("Mode"));
  l->AddSlotBoolean(McS::AutoMode, QStringLiteral("Automatic"), false, true);
  l->AddSlotSelectListID(McS::AutoModel, QStringLiteral("Model"), records("Model"), QString(),
                         true);
  // Offers the live data items when their manager exists and the item records otherwise. Both
  // sides are cast to TObject because the conditional needs one common type.
  TObject* items = TDataItemManager::Instance()
                       ? static_cast<TObject*>(TDataItemManager::Instance()->Agents())
                       : static_cast<TObject*>(records("DataItem"));
  l->AddSlotSelectListID(McS::AutoTriggerItem, QStringLiteral("Trigger Item"), items, QString(),
                         true);
  l->AddSlotSelectListID(McS::AutoTriggerLink, QStringLiteral("Trigger Link"), records("DataLink"),
                         QString(), true);
  l->AddSlotOrderedList(McS::AutoFixItems, QStringLiteral("Exogenous Items"), records("DataItem"),
                        QString(), false);
  l->AddSlotOrderedList(McS::AutoVarItems, QStringLiteral("Endogenous Items"), records("DataItem"),
                        QString(), false);
  l->AddSlotHeader(QStringLiteral("Header Coverage"), QStringLiteral("Coverage"));
  l->AddSlotCheckList(McS::CoverTimeSpan, QStringLiteral("Time Span"), records("TimeSpan"),
                      QString(), true);
  l->AddSlotCheckList(McS::CoverCSATypes, QStringLiteral("CSA Types"), records("CSAType"),
                      QString(), true);
  l->AddSlotCheckList(McS::CoverSeriesTypes, QStringLiteral("Series Types"), records("SeriesType"),
                      QString(), true);
  l->AddSlotCheckList(McS::CoverFrequencies, QStringLiteral("Frequencies"), records("Frequency"),
                      QString(), true);
  l->AddSlotBoolean(McS::CoverExogenous, QStringLiteral("Exogenous"), true, true);
  l->AddSlotBoolean(McS::CoverEndogenous, QStringLiteral("Endogenous"), true, true);
  fixed(l->AddSlotListCount(McS::CoverPatchCount, QStringLiteral("Number of Patches"),
                            FTimeDataPatches.get()));
  l->AddSlotHeader(QStringLiteral("Header Cast"), QStringLiteral("Cast"));
  // UpdateCast finds these slots by name, so its table of names has to change along with this one.
  // A null name only pads a shorter row. The "Missing" slots have no source, since their entries
  // are neither live agents nor known records.
  const struct {
    const char* Name;
    const char* Caption;
    TObject* Source;
  } rows[3][5] = {
      {{"Cast Links", "Links", records("DataLink")},
       {"Cast Active Workable Links", "Workable", records("DataLink")},
       {"Cast Active Unworkable Links", "Unworkable", records("DataLink")},
       {"Cast Inactive Links", "Inactive", records("DataLink")},
       {"Cast Missing Links", "Missing", nullptr}},
      {{"Cast Items", "Items", records("DataItem")},
       {"Cast Active Items", "Active", records("DataItem")},
       {"Cast Inactive Items", "Inactive", records("DataItem")},
       {"Cast Missing", "Missing", nullptr},
       {nullptr, nullptr, nullptr}},
      {{"Cast Other", "Other", OwnerList()},
       {"Cast Active Other", "Active", OwnerList()},
       {"Cast Inactive Other", "Inactive", OwnerList()},
       {"Cast Missing Other", "Missing", nullptr},
       {nullptr, nullptr, nullptr}},
  };
  for (const auto& row : rows) {
    // Read once, before the row's slots are added, so that they share one group. Read again for
    // each slot, it would have risen with the slot before and split the row.
    const int group = l->GroupHigh() + 1;
    for (const auto& slot : row)
      if (slot.Name)
        fixed(l->AddSlotOrderedList(QLatin1String(slot.Name), QLatin1String(slot.Caption),
                                    slot.Source, QString(), false))
            ->SetGroupIndex(group);
  }
  l->AddSlotHeader(QStringLiteral("Header Tasks"), QStringLiteral("Tasks"));
}

void TMacroAgent::RegisterTaskEvents() {
  const auto add = [this](qint32 AMessageID, void (TMacroAgent::*AHandler)(TAgentMessage&)) {
    FTaskEvents->AddTask(
        AMessageID, [this, AHandler](TAgentMessage& AMessage) { (this->*AHandler)(AMessage); });
  };
  add(msgRunMacro, &TMacroAgent::Response_RunMacro);
  add(msgBuildAutoTasks, &TMacroAgent::Response_BuildAutoTasks);
  add(msgAutoMacroLinkChanged, &TMacroAgent::Response_AutoMacroLinkChanged);
  add(msgSetAutoTrigger, &TMacroAgent::Response_SetAutoTrigger);
  TAgent::RegisterTaskEvents();
}

std::unique_ptr<TSlotBlockList> TMacroAgent::CreateSlotBlockList() {
  auto blocks = std::make_unique<TJobBlockList>(
      this, [this](TSlotBlockList* AOwner, int AIndex) { return CreateSlotBlock(AOwner, AIndex); });
  blocks->SetBlockName(QStringLiteral("Task"));
  blocks->SetEditable(true);
  return blocks;
}

void TMacroAgent::BuildSlotBlocks() {
  TAgent::BuildSlotBlocks();
  if (TSlot* count = SlotByName(BlockCountSlotName()))
    count->SetCaption(QStringLiteral("Number of Tasks"));
}

std::unique_ptr<TSlotBlock> TMacroAgent::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TJobBlock>(AOwner, AIndex);
}

void TMacroAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  ReapplyModifiedSlots();
}

void TMacroAgent::SlotValueChangedBasic(TSlot* ASlot) {
  TAgent::SlotValueChangedBasic(ASlot);
  if (ASlot && ASlot->Name() == McS::AutoMode) FAutomatic = ASlot->VBoolean();
}

void TMacroAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  // Gives the parameter slots of a block the meaning of its newly chosen message; other slots end
  // here. Old values are cleared first, but not while the agent is being built or created, when
  // the values set belong to the message being set.
  if (!ASlot || !ASlot->IsBlockSlot() || ASlot->NameBase() != McS::Message) return;
  TJobBlock* block = JobBlockOf(ASlot);
  if (!block) return;
  // A new message gives the old addressees and parameters no meaning.
  if (!Building() && !Creating())
    for (const QString& name : {McS::Address, McS::Option1, McS::Option2, McS::Text1, McS::Text2})
      if (TSlot* slot = SiblingSlot(ASlot, name)) slot->Clear();
  // Read from the slot, not from the block: if the slot is a window's copy, the block may still
  // hold the earlier message.
  const qint32 message = OptionValue(ASlot->Value());
  for (const QString& name : Parameters) {
    TSlot* slot = SiblingSlot(ASlot, name);
    if (!slot) continue;
    const TJobParameter parameter = TJobBlock::Parameter(message, name);
    slot->ChangeDataType(parameter.DataType, slot->Value(),
                         parameter.Table.isEmpty() ? nullptr : MetadataRecords(parameter.Table));
    slot->SetCaption(parameter.Caption);
    if (name == McS::Option1 && message >= msgSetActiveCSAType && message <= msgSetActiveTimeSpan)
      slot->Wash();
    // The index counts within the agent's own slot list, so it must not be used for a slot of a
    // window's copy.
    if (slot->Owner() == FSlots.get()) UpdateGUISlot(slot->Index(), true);
  }
}

bool TMacroAgent::SlotGetEnabled(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString name = ASlot->Name();
  if (name == McS::AutoModel || name == McS::AutoTriggerItem || name == McS::AutoFixItems ||
      name == McS::AutoVarItems) {
    // The mode is read from the list that holds the slot, so a window that switches the mode in
    // its copy sees these slots follow at once.
    const TSlot* mode = ASlot->Owner() ? ASlot->Owner()->GetSlotByName(McS::AutoMode) : nullptr;
    return mode && mode->VBoolean();
  }
  // TJobBlock::Parameter leaves the caption equal to the name when the message has no use for the
  // parameter. Text2 is therefore disabled under msgAggregate, and Text1 is enabled as "Active
  // Item".
  if (IsParameterSlot(ASlot)) return ASlot->Caption() != ASlot->NameBase();
  return TAgent::SlotGetEnabled(ASlot);
}

bool TMacroAgent::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (!TAgent::IsValidSlotRecord(ASlot, ARecord)) return false;
  if (ASlot && ARecord && ASlot->IsBlockSlot() && ASlot->NameBase() == McS::Message) {
    const TMacroManager* manager = TMacroManager::Instance();
    return manager ? manager->IsValidMacroMessage(ARecord->ID())
                   : TMacroManager::IsMacroEnabledByClasses(OptionValue(ARecord->ID()));
  }
  return true;
}

bool TMacroAgent::IsValidSlotAgent(TSlot* ASlot, TAgent* AAgent) {
  if (!TAgent::IsValidSlotAgent(ASlot, AAgent)) return false;
  if (!ASlot || !AAgent || !ASlot->IsBlockSlot() || ASlot->NameBase() != McS::Address) return true;
  // Which agents may be addressed depends on the message chosen in the same block, so the sibling
  // slot is read first. No choice gives -1.
  const TSlot* message = SiblingSlot(ASlot, McS::Message);
  const qint32 id = message ? OptionValue(message->Value()) : -1;
  // Keeps a macro from being chosen to run itself. Circles over several macros cannot be seen from
  // one block and are stopped by the path in PopulateJobBlockStack.
  if (id == msgRunMacro && AAgent == this) return false;
  return AAgent->IsMacroEnabledMessage(id);
}

QString TMacroAgent::SlotValueToText(TSlot* ASlot) {
  // An empty parameter shows what it stands for instead of a blank: an empty Option2 under
  // msgCalcResidual reads "Active CSA Type".
  if (IsParameterSlot(ASlot) && ASlot->Empty()) {
    const TSlot* message = SiblingSlot(ASlot, McS::Message);
    return TJobBlock::Parameter(message ? OptionValue(message->Value()) : -1, ASlot->NameBase())
        .NoneValue;
  }
  return TAgent::SlotValueToText(ASlot);
}

// ---- running ----

qsizetype TMacroAgent::LiveAgentAt(const QString& AIdentity) const {
  // Gives a place in FIndexedAgents, not an agent. Without an index the answer is -1 for any
  // identity, so use it only between switching the index on and off.
  if (!FLiveAgentsIndexed) return -1;
  const auto at = FLiveAgents.constFind(AIdentity);
  return at == FLiveAgents.constEnd() ? -1 : *at;
}

TAgent* TMacroAgent::LiveAgent(const QString& AIdentity) const {
  // With the index on, a miss is final and the container is not searched again, since the index
  // was filled from its whole list. Without an index the container is asked directly.
  if (FLiveAgentsIndexed) {
    const qsizetype at = LiveAgentAt(AIdentity);
    return at < 0 ? nullptr : FIndexedAgents.at(at);
  }
  const TAgentList* container = OwnerList();
  return container && !AIdentity.isEmpty() ? container->GetByIdentity(AIdentity) : nullptr;
}

bool TMacroAgent::IsMessageRecord(qint32 AMessageID) {
  // Answers are remembered only while the index is on. Outside that time each question goes to the
  // records, which may have changed in the meantime.
  if (FLiveAgentsIndexed)
    if (const auto known = FKnownMessages.constFind(AMessageID); known != FKnownMessages.constEnd())
      return *known;
  const TRecordList* messages = MetadataRecords(QStringLiteral("Message"));
  const bool result = messages && messages->GetByID(QString::number(AMessageID)) != nullptr;
  if (FLiveAgentsIndexed) FKnownMessages.insert(AMessageID, result);
  return result;
}

void TMacroAgent::IndexLiveAgents(bool AOn) {
  // Everything is emptied first, whether the index goes on or off, so no place from an older list
  // survives. If there is no container the index is on but empty, and each lookup misses.
  FLiveAgents.clear();
  FKnownMessages.clear();
  FIndexedAgents.clear();
  FIndexedIdentities.clear();
  FLiveAgentsIndexed = AOn;
  const TAgentList* container = OwnerList();
  if (!AOn || !container) return;
  FLiveAgents.reserve(container->Count());
  // The places stored in the index count in this list. A null agent keeps its place and gets an
  // empty identity, so agents and identities stay in step.
  FIndexedAgents = container->AgentsInOrder();
  FIndexedIdentities.reserve(FIndexedAgents.size());
  for (const TAgent* agent : std::as_const(FIndexedAgents))
    FIndexedIdentities << (agent ? agent->AgentIdentity() : QString());
  // The first of an identity wins, as the container's own search finds it: filled from the end,
  // an earlier agent overwrites a later one of its identity.
  for (qsizetype i = FIndexedAgents.size() - 1; i >= 0; --i)
    if (FIndexedAgents.at(i)) FLiveAgents.insert(FIndexedIdentities.at(i), i);
}

void TMacroAgent::TakeRunIndex(bool ASameAgents) {
  if (!ASameAgents) {
    IndexLiveAgents(true);
    return;
  }
  // Switching off clears what was there, then the kept lists are moved in and the flag is set by
  // hand, because no scan is needed. The known messages stay empty here; ExecuteMacro moves them
  // in itself when the stack stands.
  IndexLiveAgents(false);
  FLiveAgents = std::move(FRun.Index);
  FIndexedAgents = std::move(FRun.Agents);
  FIndexedIdentities = std::move(FRun.Identities);
  FLiveAgentsIndexed = true;
}

void TMacroAgent::KeepIndexForRun() {
  // The lists are moved out while the index flag stays on, so no lookup may follow until
  // IndexLiveAgents has been called. Both callers do this before they go on to other agents.
  FRun.Index = std::move(FLiveAgents);
  FRun.Agents = std::move(FIndexedAgents);
  FRun.Identities = std::move(FIndexedIdentities);
}

bool TMacroAgent::SameAgentsAsRun() const {
  const TAgentList* container = OwnerList();
  if (!FRun.Valid || !container) return false;
  const QList<TAgent*> agents = container->AgentsInOrder();
  // Order counts as well as membership, because resolved addressees are stored as places in this
  // list. Identities are compared afterwards, since an agent can keep its address and change its
  // identity.
  if (agents != FRun.Agents) return false;
  for (qsizetype i = 0; i < agents.size(); ++i)
    if (agents.at(i) && agents.at(i)->AgentIdentity() != FRun.Identities.at(i)) return false;
  return true;
}

bool TMacroAgent::SameStackAsRun() {
  // Checks blocks and message records but not agents, so callers ask SameAgentsAsRun first. The
  // counter catches edited blocks, the pointer list a stack that lost or gained some.
  if (!FRun.Valid || TJobBlock::Edits() != FRun.BlockEdits ||
      FJobBlockStack->Objects() != FRun.Stack)
    return false;
  for (auto known = FRun.Messages.cbegin(); known != FRun.Messages.cend(); ++known)
    if (IsMessageRecord(known.key()) != known.value()) return false;
  return true;
}

void TMacroAgent::Run() {
  // Sends the message instead of calling ExecuteMacro, so a run started here takes the same way as
  // one requested by another sender.
  FMessenger->Send(msgRunMacro, this);
}

void TMacroAgent::Response_RunMacro(TAgentMessage&) {
  ExecuteMacro();
}

void TMacroAgent::PopulateJobBlockStack(TJobBlockStack* AStack, QList<const TMacroAgent*>& APath,
                                        bool ANotify) {
  // Makes this macro the top one, whose index and record cache serve the whole expansion. Skipped
  // blocks are not collected in this form.
  PopulateJobBlockStack(AStack, APath, ANotify, *this, nullptr);
}

void TMacroAgent::PopulateJobBlockStack(TJobBlockStack* AStack, QList<const TMacroAgent*>& APath,
                                        bool ANotify, TMacroAgent& ATop,
                                        std::vector<TSkippedBlock>* ASkipped) {
  // Expands depth first in block order. If a macro has task 1, a call of another macro and task 2,
  // and the other has tasks 3 and 4, the stack becomes 1, 3, 4, 2. The top macro is handed down so
  // that nested macros use its index and message cache instead of making their own.
  const TJobBlockList* blocks = JobBlocks();
  if (!AStack || !blocks) return;
  // The path holds the macros being expanded right now. This one is taken off again at the end, so
  // it may be called twice in a row, but not from within itself.
  APath.append(this);
  // Blocks in a row mostly send one message: its record is looked up once for them.
  bool looked = false;
  qint32 lastID = 0;
  bool lastIsRecord = false;
  for (int i = 0; i < blocks->Count(); ++i) {
    TJobBlock* block = blocks->GetJobBlock(i);
    if (!block) continue;
    const auto task = [i] { return QStringLiteral("Task ") + QString::number(i); };
    if (!looked || block->MessageID() != lastID) {
      looked = true;
      lastID = block->MessageID();
      lastIsRecord = ATop.IsMessageRecord(lastID);
    }
    const auto skip = [&](const QString& AText, const QString& AReason) {
      // The notice comes from the macro that owns the block, not from the top one. That macro is
      // stored with the reason so that a later run on the same stack can repeat it.
      if (ANotify) FInformer->NotifySkipped(AText, AReason);
      if (ASkipped) ASkipped->push_back({this, AText, AReason});
    };
    if (block->MessageID() < 0) {
      // A block the user added but gave no task yet: its place, not a number, tells which.
      skip(QString(), QStringLiteral("No task chosen: ") + task());
      continue;
    }
    if (!lastIsRecord) {
      skip(QString::number(block->MessageID()), QStringLiteral("Invalid message ID: ") + task());
      continue;
    }
    if (block->MessageID() != msgRunMacro) {
      AStack->Add(block);
      continue;
    }
    for (const QString& identity : block->AddresseeList()) {
      auto* macro = dynamic_cast<TMacroAgent*>(ATop.LiveAgent(identity));
      if (!macro) continue;
      // Macros calling each other in a circle would expand without end.
      if (APath.contains(macro)) {
        skip(identity, QStringLiteral("Macro already running: ") + task());
        continue;
      }
      // The nested tasks go straight onto the same stack at this point, so they keep their place
      // among the caller's own.
      macro->PopulateJobBlockStack(AStack, APath, ANotify, ATop, ASkipped);
    }
  }
  APath.removeLast();
}

void TMacroAgent::ExecuteMacro() {
  // The stack the last run or refresh left stands while no block and no agent changed: it is
  // not expanded again, its skipped blocks are told again, and the live agents its addressees
  // were found to be are taken as they were.
  const bool sameAgents = SameAgentsAsRun();
  // Must be asked before TakeRunIndex switches the index on. With it off, SameStackAsRun looks the
  // message records up anew instead of asking the cache.
  const bool again = sameAgents && SameStackAsRun();
  // The live agent of each addressee of the stack, for the refresh that ends the run; taken over
  // from the last run and updated in place when the stack stands.
  std::vector<TResolvedAddressee> resolved;
  std::vector<TSkippedBlock> skipped;
  if (again) {
    // Moved out because FRun is reset further down. The entries count blocks of the stack and
    // places of agents, so they are of use only if both are unchanged.
    resolved = std::move(FRun.Addressees);
    skipped = std::move(FRun.Skipped);
  } else {
    FJobBlockStack->Clear();
  }
  // Cleared before the windows are told, so they show an empty tree while the run is on.
  FTimeDataPatches->Clear();
  FMessenger->SendToGUI(msgMacroRunning);
  TakeRunIndex(sameAgents);
  // Records may have changed when the stack did.
  if (again) FKnownMessages = std::move(FRun.Messages);
  // TakeRunIndex has already moved the index out of FRun, so the order of these steps matters.
  // From here until the plan is complete FRun is invalid and no reuse can start from it.
  FRun = TRunResolution();
  if (again) {
    for (const TSkippedBlock& block : skipped)
      if (block.Macro) block.Macro->FInformer->NotifySkipped(block.Text, block.Reason);
  } else {
    QList<const TMacroAgent*> path;
    PopulateJobBlockStack(FJobBlockStack.get(), path, true, *this, &skipped);
  }
  // Three stores spare repeated questions: this one per message, `accepted` per class and message,
  // and `takesByMessage` per agent and message.
  QHash<qint32, bool> validMessages;
  // Macro records may come from other users: a block sends only what macros may send, and only
  // to an agent whose class takes it from a macro.
  // Nothing runs between planning and sending, so the addressees are held plainly. The first
  // task is sent as a message; the others are planned straight into the tasks that follow it.
  TAgent* firstAgent = nullptr;
  const TJobBlock* firstBlock = nullptr;
  std::vector<TRunTask> tasks = RunTaskStorage();
  tasks.reserve(std::size_t(FJobBlockStack->Count()));
  if (!again) resolved.reserve(std::size_t(FJobBlockStack->Count()));
  // Per live agent, by its place: its addressee, made once, and per message whether its class
  // takes the message (-1 not yet asked).
  std::vector<TAddressee> live(std::size_t(FIndexedAgents.size()));
  QHash<qint32, std::vector<signed char>> takesByMessage;
  QHash<QPair<const TAgentClass*, qint32>, bool> accepted;
  // The answers for the message of the block before, which the next block mostly sends too.
  qint32 lastID = 0;
  bool lastValid = false;
  std::vector<signed char>* lastTakes = nullptr;
  std::size_t nextKnown = 0;
  for (qsizetype i = 0; i < FJobBlockStack->Count(); ++i) {
    const TJobBlock* block = FJobBlockStack->GetJobBlock(i);
    if (!block) continue;
    const auto task = [i] { return QStringLiteral("Task ") + QString::number(i); };
    // The block's addressees as the last run found them, when known: the block's own list is
    // read only for one that was not found.
    const std::size_t firstKnown = nextKnown;
    // Entries were written in stack order, so those of one block lie together. With entries for
    // blocks 0, 0 and 2, block 1 gets a count of 0 and the position waits at the third entry for
    // block 2.
    if (again)
      while (nextKnown < resolved.size() && resolved[nextKnown].Block == i)
        ++nextKnown;
    const qsizetype count =
        again ? qsizetype(nextKnown - firstKnown) : block->AddresseeList().size();
    // An entry is recorded for each addressee, even if it is not found or not sent to. UpdateCast
    // counts entries to get an addressee's position in its block, so a gap would shift the ones
    // after it.
    const auto resolve = [&](qsizetype AIndex, qsizetype AAgent) {
      if (again)
        resolved[firstKnown + std::size_t(AIndex)].Agent = AAgent;
      else
        resolved.push_back({i, AAgent});
    };
    const qint32 id = block->MessageID();
    // The null test is needed for the first block, whose ID could equal the starting value of
    // lastID.
    if (!lastTakes || id != lastID) {
      auto valid = validMessages.constFind(id);
      if (valid == validMessages.constEnd())
        valid = validMessages.insert(id, IsValidMacroMessage(id));
      lastID = id;
      lastValid = *valid;
      // Points into the hash, which may move its values when it grows. This is the only place that
      // inserts, and the pointer is set anew with it, so it stays good until the next change of
      // message.
      lastTakes = &takesByMessage[id];
      if (lastTakes->empty()) lastTakes->assign(live.size(), -1);
    }
    if (!lastValid) {
      FInformer->NotifyFailed(QString::number(id),
                              QStringLiteral("Message not open to macros: ") + task());
      // Recorded as -1 without a lookup. UpdateCast then looks up the identities itself, so agents
      // addressed with a refused message still appear in the cast.
      for (qsizetype k = 0; k < count; ++k)
        resolve(k, -1);
      continue;
    }
    std::vector<signed char>& takesOf = *lastTakes;
    for (qsizetype k = 0; k < count; ++k) {
      const auto identity = [block, k] { return block->AddresseeList().at(k); };
      // A place known from the last run spares the lookup. An entry left at -1, such as one for a
      // refused message, is looked up by its identity again.
      qsizetype at = again ? resolved[firstKnown + std::size_t(k)].Agent : -1;
      if (at < 0) at = LiveAgentAt(identity());
      TAgent* agent = at < 0 ? nullptr : FIndexedAgents.at(at);
      resolve(k, agent ? at : -1);
      if (!agent) {
        FInformer->NotifySkipped(identity(),
                                 QStringLiteral("Missing/invalid agent identity: ") + task());
        continue;
      }
      signed char& takesHere = takesOf[std::size_t(at)];
      if (takesHere < 0) {
        // Keyed by class, as the answer is taken to hold for all agents of one class. A hundred
        // agents of one class that get the same message cost one question.
        const QPair<const TAgentClass*, qint32> key{agent->AgentClass(), id};
        auto takes = accepted.constFind(key);
        if (takes == accepted.constEnd())
          takes = accepted.insert(key, agent->IsMacroEnabledMessage(id));
        takesHere = *takes ? 1 : 0;
      }
      // Only the sending is dropped. The agent stays recorded as found and is sorted into the cast
      // like the others.
      if (!takesHere) {
        FInformer->NotifyFailed(identity(),
                                QStringLiteral("Message not accepted from macros: ") + task());
        continue;
      }
      if (!firstAgent) {
        firstAgent = agent;
        firstBlock = block;
        continue;
      }
      const TAgentMessage& m = block->Message();
      TAddressee& addressee = live[std::size_t(at)];
      if (!addressee.Key()) addressee = TAddressee::Live(agent);
      tasks.push_back({m.ID, m.Option1, m.Option2, m.Text1, m.Text2, addressee});
    }
  }
  FRun.Valid = true;
  KeepIndexForRun();
  FRun.Messages = std::move(FKnownMessages);
  // Read after planning and before the first send. An edit made by one of the sent tasks raises
  // the counter above this value, and the stack then counts as changed.
  FRun.BlockEdits = TJobBlock::Edits();
  FRun.Stack = FJobBlockStack->Objects();
  FRun.Addressees = std::move(resolved);
  FRun.Skipped = std::move(skipped);
  // Switched off before anything is sent, because the tasks may add or free agents that the index
  // still names.
  IndexLiveAgents(false);
  // Held, the sends only queue, so no cascade changes the blocks or frees an addressee before
  // the last is sent.
  MessageCenter().Hold();
  // The first task is not part of `tasks`, so it is added. With three accepted addressees `tasks`
  // holds two, and three calls are registered.
  MessageCenter().RegisterMacroCalls(int(tasks.size()) + (firstAgent ? 1 : 0), this);
  // Each task straight to its addressee: the messenger's composed message and addressees are
  // left alone, which spares a copy of both per task.
  const auto send = [this](qint32 AID, qint32 AOption1, qint32 AOption2, const QString& AText1,
                           const QString& AText2, QObject* AAddressee) {
    TAgentMessage message;
    message.ID = AID;
    message.Option1 = AOption1;
    message.Option2 = AOption2;
    message.Text1 = AText1;
    message.Text2 = AText2;
    FMessenger->SendTo(message, AAddressee);
  };
  if (firstAgent) {
    TMessageCenter& center = MessageCenter();
    // Shows whether the first send really queued a package. Only then is the last package in the
    // queue the first task, which the others can be tied to.
    const qsizetype before = center.Count();
    const TAgentMessage& m = firstBlock->Message();
    send(m.ID, m.Option1, m.Option2, m.Text1, m.Text2, firstAgent);
    // The others follow the first into the queue one by one, so a long run holds few packages
    // at a time. A record of the queue shows every task as queued.
    const bool follow = !tasks.empty() && !MessageRecorder().Active() && center.Count() > before &&
                        FollowPackage(center, center.GetMessagePackage(center.Count() - 1), tasks);
    // The fallback sends the remaining tasks one by one in the same order, for instance while
    // messages are being recorded.
    if (!follow)
      for (const TRunTask& t : tasks)
        send(t.ID, t.Option1, t.Option2, t.Text1, t.Text2, t.Addressee.Object());
  }
  MessageCenter().Release();
  // Sent behind the tasks. The refresh takes up what was stored in FRun, and the message after it
  // lets the window rebuild its patch tree for the finished run.
  FMessenger->Send(msgRefresh, this);
  FMessenger->SendToGUI(msgMacroRunning);
}

void TMacroAgent::Refresh() {
  // A run ends in a refresh: what the run resolved stands while the container holds the same
  // agents, and its stack while no block changed; both are kept for the next run.
  const bool sameAgents = SameAgentsAsRun();
  // As in ExecuteMacro, this is asked while the index is still off, so records are looked up anew.
  // If the agents differ, the stack is not asked about at all.
  const bool sameStack = sameAgents && SameStackAsRun();
  TakeRunIndex(sameAgents);
  if (!sameStack) {
    FJobBlockStack->Clear();
    QList<const TMacroAgent*> path;
    // The run's skipped blocks were told as it started.
    PopulateJobBlockStack(FJobBlockStack.get(), path, false);
  }
  // The resolved addressees are handed over only if the stack stands, because they name blocks and
  // agents by position. Otherwise UpdateCast reads the blocks' own lists.
  UpdateCast(sameStack ? &FRun.Addressees : nullptr);
  if (sameStack) {
    // The next run may take the stack as it stands.
    KeepIndexForRun();
  } else {
    // A stack expanded by a refresh has no resolved addressees, so nothing is left for reuse and
    // the next run has to expand and look up by itself.
    FRun = TRunResolution();
  }
  IndexLiveAgents(false);
  if (TSlot* count = SlotByName(McS::CoverPatchCount)) {
    // The count is a result, not an entry by the user, so the slot's logic is off while it is
    // written.
    count->LogicOff();
    count->SetVInteger(int(FTimeDataPatches->Count()));
    count->LogicOn();
  }
  MessageToGUI(msgRefreshSlots);
}

void TMacroAgent::Response_AgentListChanged(TAgentMessage&) {
  MessageToGUI(msgRefreshSlots);
}

// ---- cast ----

void TMacroAgent::UpdateCast() {
  UpdateCast(nullptr);
}

void TMacroAgent::UpdateCast(const std::vector<TResolvedAddressee>* AResolved) {
  // Sorts each addressee into a row by its manager's table and into a column by its state, with
  // column 0 listing the whole row. A live link that cannot work its block's message, for example,
  // goes into columns 0 and 2 of the link row.
  FSlots->Reset();
  enum TRow { Links, Items, Other };
  // Per row: all, active, unworkable (links only), inactive, missing.
  const QString names[3][5] = {
      {QStringLiteral("Cast Links"), QStringLiteral("Cast Active Workable Links"),
       QStringLiteral("Cast Active Unworkable Links"), QStringLiteral("Cast Inactive Links"),
       QStringLiteral("Cast Missing Links")},
      {QStringLiteral("Cast Items"), QStringLiteral("Cast Active Items"), QString(),
       QStringLiteral("Cast Inactive Items"), QStringLiteral("Cast Missing")},
      {QStringLiteral("Cast Other"), QStringLiteral("Cast Active Other"), QString(),
       QStringLiteral("Cast Inactive Other"), QStringLiteral("Cast Missing Other")}};
  QStringList entries[3][5];
  QSet<QString> present[3][5];
  const auto add = [&](int ARow, int AColumn, const QString& AEntry) {
    // The set answers whether an entry is there already, the list keeps the order in which entries
    // were first met. An agent addressed by many blocks is therefore listed once.
    if (present[ARow][AColumn].contains(AEntry)) return;
    present[ARow][AColumn].insert(AEntry);
    entries[ARow][AColumn] << AEntry;
  };
  // What an identity is does not change within one refresh; only whether a link can work a
  // block's message does.
  struct TPlace {
    int Row;
    int Column;
    QString Entry;
    TLinkAgent* Link;
    // The columns the entry went into already: later blocks to the same identity skip the sets.
    bool Added[5]{};
  };
  QHash<QString, TPlace> places;
  // Addressees the run resolved, by their agent's place: an agent has one identity.
  std::vector<TPlace> agentPlaces;
  // Maps an agent's place to an index in agentPlaces, with -1 for not yet made. An index is kept
  // rather than a pointer because that vector moves its elements as it grows.
  std::vector<qsizetype> placeOfAgent(AResolved ? std::size_t(FIndexedAgents.size()) : 0, -1);
  QHash<QString, TAgentManager*> managers;
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  const auto placeOf = [&](const QString& AIdentity, TAgent* agent) {
    QString className;
    const QString identifier = IdentityIdentifier(AIdentity, &className);
    // A live agent knows its manager; for any other the class part of the identity tells.
    auto known = managers.constFind(className);
    if (auto* own = agent ? dynamic_cast<TAgentManager*>(agent->Manager()) : nullptr)
      known = managers.insert(className, own);
    if (known == managers.constEnd()) {
      TAgentManager* found = nullptr;
      if (container)
        for (TAgent* candidate : container->Managers().AgentsInOrder())
          if (auto* m = dynamic_cast<TAgentManager*>(candidate);
              m && m->IsManagedClass(className)) {
            found = m;
            break;
          }
      // A class without a manager is stored as null as well, so the managers are searched for it
      // once and not for each of its identities.
      known = managers.insert(className, found);
    }
    TAgentManager* manager = *known;
    const QString table = manager ? manager->DefTable() : QString();
    // An identity without a manager has an empty table and so falls into the last row.
    const TRow row = table == QLatin1String("DataItem")   ? Items
                     : table == QLatin1String("DataLink") ? Links
                                                          : Other;
    // Items and links are entered by record ID, because their slots choose from record tables, and
    // the rest by full identity, because theirs choose from the agent list. Column 1, active,
    // holds unless a case below changes it.
    TPlace place{row, 1, row == Other ? AIdentity : identifier, nullptr, {}};
    if (agent) {
      if (row == Links) place.Link = dynamic_cast<TLinkAgent*>(agent);
    } else {
      const TRecordList* records = manager ? manager->DefRecords() : nullptr;
      // Without a live agent the records decide. An identity with identifier 7 is inactive if its
      // manager has a record 7, and missing if not or if the identifier is empty.
      place.Column = !identifier.isEmpty() && records && records->GetByID(identifier) ? 3 : 4;
    }
    return place;
  };
  const auto identityPlace = [&](const QString& AIdentity) {
    auto known = places.find(AIdentity);
    if (known == places.end())
      known = places.insert(AIdentity, placeOf(AIdentity, LiveAgent(AIdentity)));
    // The pointer into the hash is good only until the next insertion, so callers pass it to
    // `enter` at once.
    return &*known;
  };
  const auto enter = [&](TPlace* APlace, const TJobBlock* ABlock) {
    // Judged per block, since it depends on the message. One link can thus stand under both
    // workable and unworkable if two blocks send it different messages. Without a live link the
    // column found before stays.
    const bool unworkable =
        APlace->Link && ABlock && !APlace->Link->IsWorkableTask(ABlock->Message(), false);
    for (const int column : {0, unworkable ? 2 : APlace->Column}) {
      if (APlace->Added[column]) continue;
      APlace->Added[column] = true;
      add(APlace->Row, column, APlace->Entry);
    }
  };
  if (AResolved) {
    // A block is read only for what the run did not resolve and for a link, whose workability
    // depends on the block's message: thousands of blocks are not walked again.
    qsizetype lastBlock = -1;
    qsizetype inBlock = 0;
    for (const TResolvedAddressee& entry : *AResolved) {
      // Rebuilds the position within the block from runs of equal block numbers: entries for
      // blocks 4, 4 and 7 get positions 0, 1 and 0. This rests on ExecuteMacro recording one entry
      // per addressee, in order.
      inBlock = entry.Block == lastBlock ? inBlock + 1 : 0;
      lastBlock = entry.Block;
      TPlace* place = nullptr;
      if (entry.Agent >= 0 && std::size_t(entry.Agent) < placeOfAgent.size()) {
        qsizetype& known = placeOfAgent[std::size_t(entry.Agent)];
        if (known < 0) {
          known = qsizetype(agentPlaces.size());
          agentPlaces.push_back(
              placeOf(FIndexedIdentities.at(entry.Agent), FIndexedAgents.at(entry.Agent)));
        }
        place = &agentPlaces[std::size_t(known)];
        // Only a link needs the block, to test its message. For other agents null is passed and
        // the block is not fetched.
        enter(place, place->Link ? FJobBlockStack->GetJobBlock(entry.Block) : nullptr);
        continue;
      }
      // The run left no agent for this entry, so the identity is read from the block by the
      // position counted above and looked up now.
      const TJobBlock* block = FJobBlockStack->GetJobBlock(entry.Block);
      if (block && inBlock < block->AddresseeList().size())
        enter(identityPlace(block->AddresseeList().at(inBlock)), block);
    }
  } else {
    for (qsizetype i = 0; i < FJobBlockStack->Count(); ++i)
      if (const TJobBlock* block = FJobBlockStack->GetJobBlock(i))
        for (const QString& identity : block->AddresseeList())
          enter(identityPlace(identity), block);
  }
  // Slots are also written when their list is empty, which removes the entries of an earlier run.
  // Items and others have no unworkable slot, hence the empty names.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 5; ++column)
      if (TSlot* slot = names[row][column].isEmpty() ? nullptr : SlotByName(names[row][column]))
        slot->SetValue(EntriesToValueText(entries[row][column]));
  ReapplyModifiedSlots();
}

// ---- automatic mode ----

TAgent* TMacroAgent::AutoModel() const {
  const TModelManager* models = TModelManager::Instance();
  const TSlot* slot = SlotByName(McS::AutoModel);
  return models && slot && !slot->Empty() ? models->GetModels()->GetModelByID(slot->Value())
                                          : nullptr;
}

bool TMacroAgent::SlotHoldsID(const QString& ASlotName, const TAgent* AAgent) const {
  const TSlot* slot = SlotByName(ASlotName);
  // The value is split and compared entry by entry, so ID 1 is not found in a list that holds only
  // 12.
  return AAgent && slot && ValueTextToEntries(slot->Value()).contains(AAgent->ID());
}

bool TMacroAgent::IsAutoMacroLink(const TAgent* ALink) const {
  // Outside automatic mode no link counts, so the model is not even looked up. In that mode the
  // link must belong to the chosen model, and the model must be active.
  if (!ALink || !FAutomatic) return false;
  const auto* model = dynamic_cast<const TModelAgent*>(AutoModel());
  return model && model->ManagedActive() && model->ContainsLink(ALink->ID());
}

bool TMacroAgent::IsAutoTriggerItem(const TAgent* AItem) const {
  const TSlot* slot = SlotByName(McS::AutoTriggerItem);
  return AItem && slot && slot->Value() == AItem->ID();
}

bool TMacroAgent::IsAutoTriggerLink(const TAgent* ALink) const {
  const TSlot* slot = SlotByName(McS::AutoTriggerLink);
  return ALink && slot && slot->Value() == ALink->ID();
}

bool TMacroAgent::IsAutoFixItem(const TAgent* AItem) const {
  return SlotHoldsID(McS::AutoFixItems, AItem);
}

bool TMacroAgent::IsAutoVarItem(const TAgent* AItem) const {
  return SlotHoldsID(McS::AutoVarItems, AItem);
}

void TMacroAgent::Response_BuildAutoTasks(TAgentMessage&) {
  BuildAutoTasks();
}

void TMacroAgent::Response_AutoMacroLinkChanged(TAgentMessage& AMessage) {
  const auto* link = dynamic_cast<const TLinkAgent*>(AgentOf(AMessage.Sender.data()));
  if (FAutomatic && link && IsAutoMacroLink(link)) BuildAutoTasks();
}

void TMacroAgent::Response_SetAutoTrigger(TAgentMessage& AMessage) {
  // Both slots are written before building, because BuildAutoTasks reads its trigger from them.
  // The item must be live, while the link is only a preference: one that cannot be used is
  // replaced by another link of the item.
  if (TSlot* item = SlotByName(McS::AutoTriggerItem)) item->SetValue(AMessage.Text1);
  if (TSlot* link = SlotByName(McS::AutoTriggerLink)) link->SetValue(AMessage.Text2);
  BuildAutoTasks();
}

void TMacroAgent::SendAutoMacroChanged() {
  const TAgentList* container = OwnerList();
  if (TAgent* scheme =
          container ? container->FirstAgentOfClass(QStringLiteral("TSchemeTool")) : nullptr)
    FMessenger->Send(msgAutoMacroChanged, scheme);
}

void TMacroAgent::BuildAutoTasks() {
  // Walks the model's links outward from the trigger item and makes a task for each item to be
  // computed. Items taken as given collect in `fix`, computed ones in `var`. If trigger T is the
  // target of a link with origins A and B, and A is the active one, then T and B become fixed, A
  // becomes variable and a disaggregation for A is added.
  if (!FAutomatic) return;
  TSlot* fixSlot = SlotByName(McS::AutoFixItems);
  TSlot* varSlot = SlotByName(McS::AutoVarItems);
  // Old results go before the checks, so a build that stops at one of them leaves no tasks or item
  // lists from an earlier model or trigger.
  if (fixSlot) fixSlot->Clear(true);
  if (varSlot) varSlot->Clear(true);
  // The block slots point to their blocks, so they are removed before the blocks are cleared.
  RemoveBlockSlots();
  TJobBlockList* blocks = JobBlocks();
  if (blocks) blocks->Clear();

  const auto* model = dynamic_cast<const TModelAgent*>(AutoModel());
  if (!model || !model->ManagedActive()) {
    FInformer->NotifySkipped(QStringLiteral("Model invalid or not active."));
    return;
  }
  const TDataItemManager* itemManager = TDataItemManager::Instance();
  const TSlot* triggerItemSlot = SlotByName(McS::AutoTriggerItem);
  auto* trigger = dynamic_cast<TItemAgent*>(
      itemManager && triggerItemSlot ? itemManager->Agents()->GetAgentByID(triggerItemSlot->Value())
                                     : nullptr);
  if (!trigger) {
    FInformer->NotifySkipped(QStringLiteral("No active trigger item."));
    return;
  }
  const auto usable = [model](TAgent* AAgent) -> TLinkAgent* {
    auto* link = dynamic_cast<TLinkAgent*>(AAgent);
    // Each link has to pass this test before it enters the walk: it belongs to the model and is
    // workable. Anything else, including null, gives null.
    return link && model->ContainsLink(link->ID()) && link->GetWorkable() ? link : nullptr;
  };
  const auto linksOf = [](const TAgentList* AList) {
    return AList ? AList->AgentsInOrder() : QList<TAgent*>();
  };
  const QList<TAgent*> triggerIn = linksOf(trigger->IncomingLinks());
  const QList<TAgent*> triggerOut = linksOf(trigger->OutgoingLinks());

  const TDataLinkManager* linkManager = TDataLinkManager::Instance();
  TSlot* triggerLinkSlot = SlotByName(McS::AutoTriggerLink);
  TLinkAgent* triggerLink = usable(
      linkManager && triggerLinkSlot ? linkManager->Agents()->GetAgentByID(triggerLinkSlot->Value())
                                     : nullptr);
  // A chosen link that does not touch the trigger item cannot start the walk, so it is dropped and
  // the search below picks one.
  if (triggerLink && !triggerIn.contains(triggerLink) && !triggerOut.contains(triggerLink))
    triggerLink = nullptr;
  // Takes the first usable link of the trigger, incoming ones before outgoing ones.
  if (!triggerLink)
    for (const QList<TAgent*>& candidates : {triggerIn, triggerOut}) {
      for (TAgent* candidate : candidates)
        if ((triggerLink = usable(candidate))) break;
      if (triggerLink) break;
    }
  if (!triggerLink) {
    FInformer->NotifySkipped(QStringLiteral("No valid active trigger link."));
    return;
  }
  if (triggerLinkSlot && triggerLinkSlot->Value() != triggerLink->ID()) {
    triggerLinkSlot->LogicOff();
    triggerLinkSlot->SetValue(triggerLink->ID());
  }

  QList<TLinkAgent*> incoming;
  QList<TLinkAgent*> outgoing;
  QList<const TAgent*> visited;
  // Links are remembered once worked, so a network with a cycle ends.
  QList<const TLinkAgent*> done;
  QStringList fix;
  QStringList var;
  const auto queued = [&](const TLinkAgent* ALink) {
    return incoming.contains(ALink) || outgoing.contains(ALink) || done.contains(ALink);
  };
  const auto append = [&](QList<TLinkAgent*>& AQueue, const QList<TAgent*>& ALinks) {
    for (TAgent* agent : ALinks)
      if (TLinkAgent* link = usable(agent); link && !queued(link)) AQueue.append(link);
  };
  // New links go ahead of waiting ones, so the walk follows the item just settled before it
  // returns to older links. Inserting each at the front turns their order round: links 1 and 2 put
  // before 9 give 2, 1, 9.
  const auto toFront = [&](QList<TLinkAgent*>& AQueue, const QList<TAgent*>& ALinks,
                           const TLinkAgent* AExcept) {
    for (TAgent* agent : ALinks)
      if (TLinkAgent* link = usable(agent); link && link != AExcept && !queued(link))
        AQueue.insert(0, link);
  };
  struct TTask {
    QString Caption;
    qint32 Message;
    QString Text1;
    QString Addressee;
  };
  QList<TTask> tasks;

  // The trigger link is put first so that it is worked before the trigger's other links on its
  // side. If it is both incoming and outgoing it enters the incoming queue only.
  if (triggerIn.contains(triggerLink)) incoming.append(triggerLink);
  append(incoming, triggerIn);
  if (triggerOut.contains(triggerLink) && !queued(triggerLink)) outgoing.append(triggerLink);
  append(outgoing, triggerOut);
  fix << trigger->ID();
  visited << trigger;

  while (!incoming.isEmpty() || !outgoing.isEmpty()) {
    // Incoming links go first, and outgoing ones wait until no incoming link is left. Since new
    // incoming links can turn up at each step, this is decided anew every time.
    const bool fromIncoming = !incoming.isEmpty();
    TLinkAgent* link = fromIncoming ? incoming.takeFirst() : outgoing.takeFirst();
    // Noted before more links are queued below, so the link cannot be queued again through its own
    // target or origins.
    done << link;
    auto* target = dynamic_cast<TItemAgent*>(link->GetTarget());
    const QList<TAgent*> origins = link->OriginItems();
    TAgent* firstFree = nullptr;
    // The first origin not settled yet stands in when the active origin is settled already.
    for (TAgent* origin : origins)
      if (origin && !visited.contains(origin)) {
        firstFree = origin;
        break;
      }
    TAgent* active = link->GetActiveOrigin();
    TAgent* free = nullptr;
    if (fromIncoming) {
      // The origin to be computed is the active one if it is still open, otherwise the first open
      // one. If no origin is open this gives null, and the link has nothing left to adjust.
      free = active && !visited.contains(active) ? active : firstFree;
    } else {
      if (target) {
        // The target's other links are queued here, whether the link is then solved for an origin
        // or for the target.
        toFront(incoming, linksOf(target->IncomingLinks()), link);
        toFront(outgoing, linksOf(target->OutgoingLinks()), link);
      }
      // Without an active origin the link is solved for its target, so no origin is freed. With
      // one, an open origin is computed instead, even though the link was reached from the origin
      // side.
      free = !active ? nullptr : !visited.contains(active) ? active : firstFree;
    }
    for (TAgent* origin : origins)
      if (origin && !visited.contains(origin)) {
        // Settles the remaining open origins in one step: the freed one becomes variable, the
        // others are taken as given. Being visited, none of them is entered in either list again.
        visited << origin;
        (origin == free ? var : fix) << origin->ID();
      }
    if (free) {
      // A link solved for an origin needs its target as a given value, so a target not met before
      // joins the fixed items.
      if (!fromIncoming && target && !visited.contains(target)) fix << target->ID();
      tasks.append(
          {free->Name() + QStringLiteral(" (Disaggregate: ") + link->Name() + QLatin1Char(')'),
           msgDisaggregate, free->ID(), link->AgentIdentity()});
      // The item just freed now counts as settled, so its other links come next in the walk.
      if (auto* item = dynamic_cast<TItemAgent*>(free)) {
        toFront(incoming, linksOf(item->IncomingLinks()), link);
        toFront(outgoing, linksOf(item->OutgoingLinks()), link);
      }
    } else if (!fromIncoming && target && !visited.contains(target)) {
      // No origin was freed and the target is still open, so the target itself is computed from
      // the origins by aggregation.
      var << target->ID();
      tasks.append(
          {target->Name() + QStringLiteral(" (Aggregate: ") + link->Name() + QLatin1Char(')'),
           msgAggregate, QString(), link->AgentIdentity()});
    } else if (fromIncoming) {
      // Reached when all origins of an incoming link are settled. The link then gets no task, and
      // the notice tells the user which one.
      FInformer->NotifySkipped(QStringLiteral("Unable to disaggregate link: ") + link->Caption(),
                               QStringLiteral("No degrees of freedom."));
    }
    // Marked only now, because the branches above have to tell a target met for the first time
    // from one settled earlier.
    if (target && !visited.contains(target)) visited << target;
  }

  if (blocks) {
    // Each task is set on its block before CreateBlockSlots runs, because TJobBlock::CreateSlots
    // fills the slots from the block's fields.
    for (const TTask& task : tasks)
      if (auto* block = dynamic_cast<TJobBlock*>(blocks->AddBlock(-1)))
        block->SetTask(task.Caption, task.Message, task.Text1, task.Addressee);
    blocks->CreateBlockSlots();
  }
  if (fixSlot) fixSlot->SetValue(EntriesToValueText(fix));
  if (varSlot) varSlot->SetValue(EntriesToValueText(var));
  MessageToGUI(msgRefreshSlots);
  SendAutoMacroChanged();
}
