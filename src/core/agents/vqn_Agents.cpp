/*
 * Keeps a run-time registry of agent classes and implements the base agent: its slots, settings,
 * window, messages and links to other agents. A class's factory builds an agent and SetUp then
 * creates its identity, helper objects, message table and slots before Build fills the slots from
 * the settings text and the definition record. After that, work arrives through MessageHandler,
 * which runs a registered handler as a task; slot changes flow from the Basic to the Logic and
 * Sync reactions, into the definition, the manager and the window. Agents of one owner list find
 * each other through EnterNetwork and let go through ExitNetwork, each side recording who lists
 * it. The creating, building and finalized flags decide at each step whether a change counts as an
 * edit and whether others hear of it.
 */
#include "core/agents/vqn_Agents.h"

#include <QAction>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Encoding.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

namespace {

// The longest line of an ini file taken as settings: its values become captions, names and fonts,
// and a huge one stalls every window that shows it.
constexpr qsizetype MaxSettingsLineLength = 65536;

// Why the bytes of an ini file are no settings: control characters other than line ends and tabs
// (a binary file), a line longer than settings are, or text without a single slot line. Empty when
// they are fine.
QString SettingsFileProblem(const QByteArray& ABytes) {
  // Counts the bytes since the last line end. Either line-end byte resets the count, so a CR LF
  // pair needs no case of its own. The limit applies to bytes before decoding: 65536 in a row
  // pass, the next one refuses the file.
  qsizetype line = 0;
  for (const char c : ABytes) {
    // Plain char may be signed: without the cast, a byte such as 0xE9 would be negative, fall
    // below 0x20 and make a text with accented letters look binary.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\r' && b != '\n')
      return QStringLiteral("The file holds binary data.");
    line = b == '\r' || b == '\n' ? 0 : line + 1;
    if (line > MaxSettingsLineLength)
      return QStringLiteral("A line of the file is longer than %1 bytes.")
          .arg(MaxSettingsLineLength);
  }
  const QString text = DecodeUtf8OrWindows1252(ABytes);
  // A blank file counts as fine and simply yields no settings. Only text that has content but no
  // slot tag is refused.
  if (text.trimmed().isEmpty() || text.contains(QStringLiteral("<sn>"))) return {};
  return QStringLiteral("The file holds no settings.");
}

// Slots are found by these exact texts, on this agent and also on its manager or its record store,
// which are agents too. A name changed here alone would make those look-ups return nil, and most
// callers then skip the step silently.
const QString SlotSystemIdentity = QStringLiteral("SYSTEM Identity");
const QString SlotSystemIntraClassIndex = QStringLiteral("SYSTEM IntraClassIndex");
const QString SlotSystemName = QStringLiteral("SYSTEM Name");
const QString SlotSystemModified = QStringLiteral("SYSTEM Modified");
const QString SlotManagedVisible = QStringLiteral("Managed Visible");
const QString SlotManagedActive = QStringLiteral("Managed Active");
const QString SlotReadDomain = QStringLiteral("Reading Permission Domain");
const QString SlotReadUser = QStringLiteral("Reading Permission User");
const QString SlotWriteDomain = QStringLiteral("Writing Permission Domain");
const QString SlotWriteUser = QStringLiteral("Writing Permission User");
const QString SlotLibDomain = QStringLiteral("Library Writing Permission Domain");
const QString SlotLibUser = QStringLiteral("Library Writing Permission User");
const QString SlotModifyRead = QStringLiteral("Modify Reading Permission");
const QString SlotModifyWrite = QStringLiteral("Modify Writing Permission");
const QString SlotReadableByDomain = QStringLiteral("Exchange Select Readable By Domain");
const QString SlotReadableByUser = QStringLiteral("Exchange Select Readable By User");
const QString SlotWritableByDomain = QStringLiteral("Exchange Select Writable By Domain");
const QString SlotWritableByUser = QStringLiteral("Exchange Select Writable By User");
const QString SlotAuthoredByUser = QStringLiteral("Exchange Select Authored By User");
const QString SlotFullSelection = QStringLiteral("Exchange Full Selection");
const QString AgentsSlotModifiedOnly = QStringLiteral("Exchange Modified Only");
const QString SlotLocalVersion = QStringLiteral("Exchange Local Version");
const QString SlotRemoteVersion = QStringLiteral("Exchange Remote Version");
const QString AgentsSlotDownloadRecords = QStringLiteral("Download Records");
const QString AgentsSlotUploadRecords = QStringLiteral("Upload Records");

bool IsPermissionSlotName(const QString& AName) {
  return AName == SlotReadDomain || AName == SlotReadUser || AName == SlotWriteDomain ||
         AName == SlotWriteUser || AName == SlotLibDomain || AName == SlotLibUser;
}

// A store is an agent like any other addressee; plain stores cannot be addressed.
QObject* AgentsStoreObject(IRecordStore* AStore) {
  // A cross cast between two unrelated bases of one object, which only works at run time. Callers
  // test the result, since a store that is no QObject gives nil.
  return dynamic_cast<QObject*>(AStore);
}

IRecordStore* StoreOf(QObject* AObject) {
  return dynamic_cast<IRecordStore*>(AObject);
}

QStringList Entries(const TSlot* ASlot) {
  return ASlot ? ValueTextToEntries(ASlot->Value()) : QStringList();
}

// The modification stamp of a record of a store; 0 without one.
TDateTime RecordStamp(const TRecord* ARecord) {
  return ARecord && ARecord->ModifiedField() ? ARecord->VModified() : 0;
}

TDateTime StoreRecordStamp(const IRecordStore* AStore, const QString& AID) {
  const TRecordList* records = AStore ? AStore->Records() : nullptr;
  return RecordStamp(records ? records->GetByID(AID) : nullptr);
}

// Whether a field name is a language variant of a multilingual base ("Name_EN").
bool IsLanguageVariant(const QString& ABase, const QString& AFieldName) {
  return TRecord::IsMLFieldName(ABase, AFieldName);
}

// True when AFileName is a file of exactly ABytes.
bool AgentIniFileHolds(const QString& AFileName, const QByteArray& ABytes) {
  // The size is compared first, so a file of another length is not read. A file that cannot be
  // opened counts as different, which makes the caller go on to write it.
  QFile file(AFileName);
  return file.open(QIODevice::ReadOnly) && file.size() == ABytes.size() && file.readAll() == ABytes;
}

} // namespace

// ---- agent classes ----

TAgentClass::TAgentClass(const QString& AName, const QString& AParentName, TAgentFactory AFactory,
                         TMacroEnabledMessageTest AMacroEnabledMessage)
    : FName(AName), FParentName(AParentName), FFactory(std::move(AFactory)),
      FMacroEnabledMessage(std::move(AMacroEnabledMessage)) {}

// The parent is looked up by name on demand, not at registration, so classes may register in any
// order. Until the parent is registered the result is nil and the next call searches again.
const TAgentClass* TAgentClass::Parent() const {
  if (FParent || FParentName.isEmpty()) return FParent;
  const TAgentClass* parent = AgentClasses().Find(FParentName);
  // Kept only when found by its full name: a class registered later could take the place of one
  // found without its leading "T".
  if (parent && parent->Name().compare(FParentName, Qt::CaseInsensitive) == 0) FParent = parent;
  return parent;
}

// A class counts as inheriting from itself, because the walk starts at this class. Identity is
// compared by pointer, which works because the registry keeps one object per name.
bool TAgentClass::InheritsFrom(const TAgentClass* AClass) const {
  if (!AClass) return false;
  for (const TAgentClass* cls = this; cls; cls = cls->Parent())
    if (cls == AClass) return true;
  return false;
}

bool TAgentClass::InheritsFrom(const QString& AClassName) const {
  if (AClassName.isEmpty()) return false;
  const TAgentClass* cls = this;
  // Bounded, in case two registered classes name each other as parent.
  for (int depth = 0; cls && depth < 64; ++depth) {
    // The parent's name is compared as well as the class's own, so the answer is right even when
    // the parent itself is not registered and Parent() would return nil.
    if (cls->Name() == AClassName || cls->ParentName() == AClassName) return true;
    cls = cls->Parent();
  }
  return false;
}

// Construction has two phases. SetUp calls virtual steps such as CreateSlots, and inside a
// constructor those would reach only the base versions; here the object is already of its full
// class. A class without a factory yields nil, so callers must test the result.
TAgent* TAgentClass::CreateAgent(const TAgentCreateArgs& AArgs) const {
  if (!FFactory) return nullptr;
  TAgent* agent = FFactory(AArgs);
  if (agent) agent->SetUp();
  return agent;
}

// One test in the chain that says yes is enough. A derived class can therefore add messages open
// to macros but cannot take away one its parent allows.
bool TAgentClass::IsMacroEnabledMessage(qint32 AMessageID) const {
  for (const TAgentClass* cls = this; cls; cls = cls->Parent())
    if (cls->FMacroEnabledMessage && cls->FMacroEnabledMessage(AMessageID)) return true;
  return false;
}

QString TAgentClass::ComposeIdentityByIntraClassID(const QString& AIntraClassID) const {
  return TAgent::ComposeIdentityByIntraClassID(FName, AIntraClassID);
}

TAgentClassRegistry::~TAgentClassRegistry() {
  qDeleteAll(FClasses);
}

// The first registration of a name wins: a second call returns the existing class and drops the
// factory and test passed with it. Classes are only appended and are deleted with the registry, so
// the returned pointer may be kept until then.
const TAgentClass* TAgentClassRegistry::Register(const QString& AName, const QString& AParentName,
                                                 TAgentFactory AFactory,
                                                 TMacroEnabledMessageTest AMacroEnabledMessage) {
  for (const TAgentClass* cls : FClasses)
    if (cls->Name() == AName) return cls;
  auto* cls =
      new TAgentClass(AName, AParentName, std::move(AFactory), std::move(AMacroEnabledMessage));
  FClasses.append(cls);
  return cls;
}

const TAgentClass* TAgentClassRegistry::Find(const QString& AName) const {
  if (AName.isEmpty()) return nullptr;
  // Letter case is folded character by character: names of other lengths never match, and most
  // names of the registry have another length than the one asked for.
  for (const TAgentClass* cls : FClasses)
    if (const QString& name = cls->Name();
        name.size() == AName.size() && name.compare(AName, Qt::CaseInsensitive) == 0)
      return cls;
  // Runs only after no full name matched in the whole registry, so a full name beats a shortened
  // one whatever the order of registration. The first character is skipped without being checked:
  // "agent" finds "TAgent", with 5 letters against 6.
  for (const TAgentClass* cls : FClasses)
    if (const QString& name = cls->Name();
        name.size() == AName.size() + 1 &&
        QStringView(name).sliced(1).compare(AName, Qt::CaseInsensitive) == 0)
      return cls;
  return nullptr;
}

QList<const TAgentClass*> TAgentClassRegistry::Classes() const {
  QList<const TAgentClass*> result;
  for (const TAgentClass* cls : FClasses)
    result << cls;
  return result;
}

TAgentClassRegistry& AgentClasses() {
  // Created on the first call, so a class may register from a static initializer in any source
  // file without depending on the order in which those run.
  static TAgentClassRegistry registry;
  return registry;
}

namespace {
// The agent whose managed flag is taking its manager's word (see Response_ManagedSetChanged).
const TAgent*& AgentsFollowingManager() {
  // Returned by reference so that the caller can set the marker and put the former one back. One
  // marker per thread keeps handlers on different threads apart.
  thread_local const TAgent* agent = nullptr;
  return agent;
}
} // namespace

TAgent* AgentOf(const QObject* AObject) {
  return dynamic_cast<TAgent*>(const_cast<QObject*>(AObject));
}

TAgent* AgentOf(const TObject* AObject) {
  return CachedCast<TAgent>(const_cast<TObject*>(AObject));
}

// ---- TAgent: construction ----

TAgent::TAgent(const TAgentCreateArgs& AArgs)
    : TOwnedObject(AArgs.Owner), FDefinition(AArgs.Definition), FManager(AArgs.Manager),
      FIntraClassName(AArgs.IntraClassName),
      FIntraClassID(AArgs.Definition ? AArgs.Definition->ID() : AArgs.IntraClassID),
      FIntraClassIndex(AArgs.IntraClassIndex) {}

// The function's static runs the registration once, on the first call. The empty parent name makes
// this class the end of every walk up the parents that reaches it.
const TAgentClass* TAgent::StaticAgentClass() {
  // Only the show message is open to macros in the base; families add theirs.
  static const TAgentClass* cls = AgentClasses().Register(
      QStringLiteral("TAgent"), QString(),
      [](const TAgentCreateArgs& AArgs) -> TAgent* { return new TAgent(AArgs); },
      [](qint32 AMessageID) { return AMessageID == msgShowAgent; });
  return cls;
}

namespace {
// How many slots the agent of each class last set up came to hold: the next agents of the class
// mostly hold as many, and a list with room for them from the start is not grown step by step
// (thousands of agents a download brings made that a good part of their cost).
QHash<const TAgentClass*, qsizetype>& AgentSlotCountHints() {
  static QHash<const TAgentClass*, qsizetype> hints;
  return hints;
}
} // namespace

// The order matters. The owner list comes first because ComposeIdentity counts the instances in
// it; the identity comes before the slots that store it; the registry object and the event table
// exist before Build and RegisterTaskEvents use them; and the slots get their event receiver
// before the first is made. While FCreating is set, nothing is sent to a window and slot values
// are not applied. A second call does nothing.
void TAgent::SetUp() {
  if (FSetUp) return;
  FSetUp = true;
  if (TAgentList* owner = OwnerList()) owner->AddAgent(this);
  FGUI = nullptr;
  FCreating = true;
  FFinalized = false;
  ComposeIdentity();
  InitializeProperties();
  CreateObjects();
  FTask = std::make_unique<TTask>(this);
  FTaskEvents = std::make_unique<TTaskEventList>(this);
  RegisterTaskEvents();
  FTaskEvents->ShareRegistrations();
  FSlotBlocks.reset();
  FSlots = std::make_unique<TSlotList>(this);
  const TAgentClass* cls = AgentClass();
  if (const qsizetype hint = AgentSlotCountHints().value(cls); hint > 0) FSlots->Reserve(hint);
  FSlots->SetEvents(this);
  CreateSlots();
  Build();
  // Taken after Build, so the number includes the block slots and those made by the family, not
  // just the ones from CreateSlots.
  AgentSlotCountHints().insert(cls, FSlots->Count());
  FCreating = false;
}

TAgent::~TAgent() {
  // The window goes first, while the slots and the messenger it may still use exist. The rest
  // follows roughly in reverse order of creation, so that each part is freed before the helpers it
  // was made after.
  CloseGUI();
  FTimeData.reset();
  FSlotBlocks.reset();
  // Nothing answers for the agent while its slots go.
  if (FSlots) FSlots->SetEvents(nullptr);
  FSlots.reset();
  FLinkingAgents.reset();
  // Only the base's lists here: a family frees its own lists in its destructor.
  TAgent::FreeNetworkLists();
  FNetworkAdminLists.reset();
  FNetworkLogicLists.reset();
  FNetworkLists.reset();
  FTaskEvents.reset();
  FTask.reset();
  FRegistry.reset();
  FInformer.reset();
  FMessenger.reset();
}

// Deleting an agent whose own handler is on the call stack would leave that handler running on
// freed memory. It is only marked then, and the outermost MessageHandler call deletes it on its
// way out. In both cases the caller must treat the pointer as gone.
void TAgent::FreeAgent(TAgent* AAgent) {
  if (!AAgent) return;
  if (AAgent->HandlingMessage()) {
    AAgent->FFreeWhenIdle = true;
    return;
  }
  delete AAgent;
}

// Defaults for the flags of a family. An override has to call this before it sets its own values,
// otherwise they are reset.
void TAgent::InitializeProperties() {
  FSysAdminOnly = false;
  FAutomaticNaming = false;
  FIconIndex = 0;
  FCanRefresh = false;
  FCanRun = false;
  FEnteringNetwork = false;
  FExitingNetwork = false;
  FRefreshingNetwork = false;
}

void TAgent::CreateObjects() {
  FMessenger = std::make_unique<TAgentMessenger>(this);
  FInformer = std::make_unique<TInformer>(this);
  FRegistry = std::make_unique<TXMLSlotList>();
  FNetworkLists = std::make_unique<TAgentListContainer>();
  FNetworkAdminLists = std::make_unique<TAgentListContainer>();
  FNetworkLogicLists = std::make_unique<TAgentListContainer>();
  // Both callbacks must be in place before CreateNetworkLists: they copy each list added to the
  // admin or logic container into FNetworkLists. A list missing there would get no handlers below,
  // would not be searched by InNetworkLists and would not be emptied by ExitNetwork.
  FNetworkAdminLists->OnAddAgentList = [this](TAgentList* AList) {
    FNetworkLists->AddAgentList(AList);
  };
  FNetworkLogicLists->OnAddAgentList = [this](TAgentList* AList) {
    FNetworkLists->AddAgentList(AList);
  };
  CreateNetworkLists();
  for (qsizetype i = 0; i < FNetworkLists->Count(); ++i)
    BindNetworkList(FNetworkLists->GetAgentList(i));
  FTimeData = CreateTimeData();
}

// Fills in only the handlers a list lacks. A family that sets its own candidate test or notice
// while making the list keeps it, and binding a list twice changes nothing.
void TAgent::BindNetworkList(TAgentList* AList) {
  if (!AList) return;
  if (!AList->OnAgentAdded())
    AList->SetOnAgentAdded(
        [this](TAgentList* AOwner, TAgent* AAgent) { NetworkAgentAdded(AOwner, AAgent); });
  if (!AList->OnAgentRemoved())
    AList->SetOnAgentRemoved(
        [this](TAgentList* AOwner, TAgent* AAgent) { NetworkAgentRemoved(AOwner, AAgent); });
  if (!AList->OnIsCandidate())
    AList->SetOnIsCandidate(
        [this](TAgentList* AOwner, TAgent* AAgent) { return IsNetworkCandidate(AOwner, AAgent); });
}

void TAgent::CreateNetworkLists() {
  FSubAgents = CreateSubAgentList();
  FNetworkLogicLists->AddAgentList(FSubAgents.get());
  FSuperAgents = CreateSuperAgentList();
  FNetworkLogicLists->AddAgentList(FSuperAgents.get());
}

std::unique_ptr<TAgentList> TAgent::CreateSubAgentList() {
  return std::make_unique<TAgentList>(false);
}

std::unique_ptr<TAgentList> TAgent::CreateSuperAgentList() {
  return std::make_unique<TAgentList>(false);
}

void TAgent::FreeNetworkLists() {
  FSubAgents.reset();
  FSuperAgents.reset();
}

std::unique_ptr<TSlotBlockList> TAgent::CreateSlotBlockList() {
  // Nil means the agent has no repeating blocks: BuildSlotBlocks then makes nothing, and the
  // messages that add or delete a block are ignored.
  return nullptr;
}

std::unique_ptr<TSlotBlock> TAgent::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TSlotBlock>(AOwner, AIndex);
}

void TAgent::AddTask(qint32 AMessageID, void (TAgent::*AHandler)(TAgentMessage&)) {
  FTaskEvents->AddHandler(AMessageID, AHandler);
}

// A family adds its own entries after calling this. Where a response is virtual, the member
// pointer still calls the override, so a family that only changes a response need not register it
// again. An entry also makes IsExecutable answer true for its message, while messages without one
// reach only the window commands in MessageHandler.
void TAgent::RegisterTaskEvents() {
  AddTask(msgBringChildWindowToFront, &TAgent::Response_BringChildWindowToFront);
  AddTask(msgApplyActiveAgents, &TAgent::Response_ApplyActiveAgents);
  AddTask(msgActiveDateChanged, &TAgent::Response_ActiveDateChanged);
  AddTask(msgActiveProjectChanged, &TAgent::Response_ActiveProjectChanged);
  AddTask(msgAddSlotBlock, &TAgent::Response_AddSlotBlock);
  AddTask(msgAgentAdded, &TAgent::Response_AgentAdded);
  AddTask(msgAgentDisconnected, &TAgent::Response_AgentDisconnected);
  AddTask(msgAgentRenamed, &TAgent::Response_AgentRenamed);
  AddTask(msgAgentListChanged, &TAgent::Response_AgentListChanged);
  AddTask(msgManagedAgentsCompiled, &TAgent::Response_ManagedAgentsCompiled);
  AddTask(msgCalculateDevice, &TAgent::Response_CalculateDevice);
  AddTask(msgSetManagedActive, &TAgent::Response_SetManagedActive);
  AddTask(msgSetAgentName, &TAgent::Response_SetAgentName);
  AddTask(msgSetSlotValue, &TAgent::Response_SetSlotValue);
  AddTask(msgCleanRegistry, &TAgent::Response_CleanRegistry);
  AddTask(msgClearInfos, &TAgent::Response_ClearInfos);
  AddTask(msgClearProject, &TAgent::Response_ClearProject);
  AddTask(msgCloseProject, &TAgent::Response_CloseProject);
  AddTask(msgCodesChanged, &TAgent::Response_CodesChanged);
  AddTask(msgApplyDefaultSetting, &TAgent::Response_ApplyDefaultSetting);
  AddTask(msgExchangeRefreshSelection, &TAgent::Response_ExchangeRefreshSelection);
  AddTask(msgExchangeDownload, &TAgent::Response_ExchangeDownload);
  AddTask(msgExchangeUpload, &TAgent::Response_ExchangeUpload);
  AddTask(msgForecastChanged, &TAgent::Response_ForecastChanged);
  AddTask(msgAdoptEditedSlots, &TAgent::AdoptEditedSlots);
  AddTask(msgAdoptSlotContent, &TAgent::Response_AdoptSlotContent);
  AddTask(msgLanguageChanged, &TAgent::Response_LanguageChanged);
  AddTask(msgHeaderCommand, &TAgent::Response_HeaderCommand);
  AddTask(msgUserProfileChanged, &TAgent::Response_UserProfileChanged);
  AddTask(msgModifiedChanged, &TAgent::Response_ModifiedChanged);
  AddTask(msgOpenProject, &TAgent::Response_OpenProject);
  AddTask(msgProjectTimeSpanChanged, &TAgent::Response_ProjectTimeSpanChanged);
  AddTask(msgDefinitionsReloaded, &TAgent::Response_DefinitionsReloaded);
  AddTask(msgAgentNotify85, &TAgent::Response_AgentNotify);
  AddTask(msgRecordModified, &TAgent::Response_RecordModified);
  AddTask(msgRefreshDefinition, &TAgent::Response_RefreshDefinition);
  AddTask(msgTableRecordsSaved, &TAgent::Response_TableRecordsSaved);
  AddTask(msgBaselineProjectChanged, &TAgent::Response_BaselineProjectChanged);
  AddTask(msgRefresh, &TAgent::Response_Refresh);
  AddTask(msgRemoteConnectionNotify, &TAgent::Response_RemoteConnectionNotify);
  AddTask(msgExchangeSnap, &TAgent::Response_ExchangeSnap);
  AddTask(msgDeleteSlotBlock, &TAgent::Response_DeleteSlotBlock);
  AddTask(msgChangeValueList, &TAgent::Response_ChangeValueList);
  AddTask(msgRunAgent, &TAgent::Response_RunAgent);
  AddTask(msgSaveAgent, &TAgent::Response_SaveAgent);
  AddTask(msgSystemSettingsSaved, &TAgent::Response_SystemSettingsSaved);
  AddTask(msgSaveSlot, &TAgent::Response_SaveSlot);
  AddTask(msgShowAgent, &TAgent::Response_ShowAgent);
  AddTask(msgLibraryFolderChanged, &TAgent::Response_LibraryFolderChanged);
  AddTask(msgSynchronizeDownstream, &TAgent::Response_SynchronizeDownstream);
  AddTask(msgSynchronizeSubs, &TAgent::Response_SynchronizeSubs);
  AddTask(msgTimeDataRebuilt, &TAgent::Response_TimeDataRebuilt);
  AddTask(msgTimeDataValuesChanged, &TAgent::Response_TimeDataValuesChanged);
  AddTask(msgTotalTimeSpanChanged, &TAgent::Response_TotalTimeSpanChanged);
  AddTask(msgRecomputeSlots, &TAgent::Response_RecomputeSlots);
  AddTask(msgUserChanged, &TAgent::Response_UserChanged);
  AddTask(msgTimeSpanChanged, &TAgent::Response_TimeSpanChanged);
  AddTask(msgManagedSetChanged, &TAgent::Response_ManagedSetChanged);
  AddTask(msgWashSlot, &TAgent::Response_WashSlot);
}

void TAgent::CreateSlots() {
  // System slots describe the agent and are not settings: ApplyAllSlots passes over them, and
  // without the savable mark SlotGetSavable answers false for them.
  const auto addSystem = [](TSlot* ASlot) {
    ASlot->SetSystem(true);
    ASlot->SetInitSavable(false);
  };
  addSystem(FSlots->AddSlotText(SlotSystemIdentity, QString(), Identity(), false));
  addSystem(FSlots->AddSlotText(QStringLiteral("SYSTEM ClassName"), QString(), ClassName(), false));
  addSystem(FSlots->AddSlotInteger(SlotSystemIntraClassIndex, QString(), FIntraClassIndex, false));
  addSystem(
      FSlots->AddSlotText(QStringLiteral("SYSTEM IntraClassID"), QString(), FIntraClassID, false));
  addSystem(FSlots->AddSlotText(QStringLiteral("SYSTEM IntraClassName"), QString(), FIntraClassName,
                                false));
  addSystem(FSlots->AddSlotInteger(QStringLiteral("SYSTEM AuthorID"), QString(), -1, false));
  // One reading of the clock for both: a download makes thousands of agents, and the two texts
  // differ in nothing coarser than a second anyway.
  const QString now = TSlotList::StorageDateTimeText(Now());
  addSystem(FSlots->AddSlot(QStringLiteral("SYSTEM FirstCreated"), QString(),
                            sviSlotDataType_DateTime, nullptr, now, false));
  addSystem(FSlots->AddSlot(QStringLiteral("SYSTEM LastModified"), QString(),
                            sviSlotDataType_DateTime, nullptr, now, false));
  // The name starts as the identity. For an agent with a definition, UpdateSystemName replaces it
  // with the record's caption at the end of Build.
  addSystem(FSlots->AddSlotText(SlotSystemName, QString(), Identity(), false));
  addSystem(FSlots->AddSlotBoolean(SlotSystemModified, QString(), false, false));
  CreateLeadingSlots();
  const IAgentManager* manager = ManagerInterface();
  // The flags mirror the check lists of an admin manager and are worked out from them here, so
  // they are not saved with the agent. A manager without such a list leaves the flag false. The
  // passport slots of the definition are also made only under an admin manager.
  if (manager && manager->IsAdminManager()) {
    const TSlot* visible = FManager->SlotByName(QStringLiteral("Visible Agents"));
    FSlots
        ->AddSlotBoolean(SlotManagedVisible, SlotManagedVisible,
                         visible && visible->VAgentChecked(this), false)
        ->SetInitSavable(false);
    if (manager->CanActivateAgents()) {
      const TSlot* active = FManager->SlotByName(QStringLiteral("Active Agents"));
      FSlots
          ->AddSlotBoolean(SlotManagedActive, SlotManagedActive,
                           active && active->VAgentChecked(this), false)
          ->SetInitSavable(false);
    }
    CreateDefinitionSlots();
  }
  if (CanExchange()) CreateExchangeSlots();
}

namespace {
// The text of the record's field at that place: a record's field names are distinct, so the same
// as looking the name up, without the search.
QString FieldText(const TRecord* ARecord, qsizetype AIndex) {
  const TRecordField* field = ARecord->Fields(AIndex);
  return field ? field->StrValue() : QString();
}

// Where the passport's fields are in a record. It depends on the field names alone (and the
// language, and the record's rule of letter case), which every record of a table shares: taken
// once for thousands of agents rather than searching the names for each of them.
struct TPassportLayout {
  // The first three members are the key under which the places were taken. A place below zero
  // means that the record has no such field.
  QStringList Names;
  QString Language;
  bool CaseSensitive{false};
  qsizetype DefCode{-1};
  qsizetype Code{-1};
  qsizetype Authority{-1};
  // The name in the language, and the plain name, tried in that order.
  qsizetype NameVariant{-1};
  qsizetype NamePlain{-1};
  // The plain "Info" field, else the variants in the order they are tried.
  qsizetype InfoPlain{-1};
  QList<qsizetype> InfoVariants;
  bool HasInfo{false};
  // The fields that follow the "Name" and "Info" slots in their groups.
  QList<qsizetype> NameGroup;
  QList<qsizetype> InfoGroup;

  // The count is compared first, so the loop can index both lists by the same position. The order
  // of the names matters too: the same fields in another order do not fit, since the stored places
  // would point at the wrong ones.
  bool Fits(const TRecord* ARecord, const QString& ALanguage) const {
    if (ARecord->Count() != Names.size() || ARecord->CaseSensitive() != CaseSensitive ||
        ALanguage != Language)
      return false;
    for (qsizetype i = 0; i < Names.size(); ++i)
      if (ARecord->StringAt(i) != Names.at(i)) return false;
    return true;
  }

  // Starts from a blank layout because the names and the Info variants are appended to. Without
  // the reset, the places of two tables would mix.
  void Take(const TRecord* ARecord, const QString& ALanguage) {
    *this = TPassportLayout();
    for (qsizetype i = 0; i < ARecord->Count(); ++i)
      Names << ARecord->FieldNames(i);
    Language = ALanguage;
    CaseSensitive = ARecord->CaseSensitive();
    DefCode = ARecord->FieldIndexByName(QStringLiteral("DefCode"));
    Code = ARecord->FieldIndexByName(QStringLiteral("Code"));
    Authority = ARecord->FieldIndexByName(LibraryField::AuthorityID);
    NameVariant = ARecord->FieldIndexByName(QStringLiteral("Name_") + ALanguage);
    NamePlain = ARecord->FieldIndexByName(QStringLiteral("Name"));
    // As TRecord::MLValue tries them.
    InfoPlain = ARecord->FieldIndexByName(QStringLiteral("Info"));
    // The active language comes first, then the fixed three without repeating it. With "DE" active
    // the order is Info_DE, Info_EN, Info_FR; with a language outside the three, all three follow
    // it.
    InfoVariants << ARecord->FieldIndexByName(QStringLiteral("Info_") + ALanguage);
    for (const char* code : {"EN", "DE", "FR"})
      if (QLatin1String(code).compare(ALanguage, Qt::CaseInsensitive) != 0)
        InfoVariants << ARecord->FieldIndexByName(QStringLiteral("Info_") + QLatin1String(code));
    HasInfo = ARecord->HasMLField(QStringLiteral("Info"));
    // Collects the fields whose name starts with the base but is longer, in record order. With the
    // fields ID, Name, Name_EN, Name_DE the group of "Name" is 2 and 3. The first field is never
    // taken, and the match is by prefix alone, so any longer name that begins with the base joins
    // the group.
    const auto group = [this](const QString& ABase) {
      QList<qsizetype> members;
      // A plain field of the base's name is the group's own slot.
      for (qsizetype i = 1; i < Names.size(); ++i)
        if (Names.at(i).startsWith(ABase, Qt::CaseInsensitive) &&
            Names.at(i).compare(ABase, Qt::CaseInsensitive) != 0)
          members << i;
      return members;
    };
    NameGroup = group(QStringLiteral("Name"));
    InfoGroup = group(QStringLiteral("Info"));
  }

  // TRecord::MLName() in the language by the places taken.
  QString Name(const TRecord* ARecord) const {
    // The variant is used when the field exists, even if its text is empty; the plain name steps
    // in only for a record that has no such variant.
    return FieldText(ARecord, ARecord->Fields(NameVariant) ? NameVariant : NamePlain);
  }

  // TRecord::Info() by the places taken.
  QString Info(const TRecord* ARecord) const {
    // A plain "Info" field settles the matter even when it is empty. The variants are tried only
    // without one, and there the first with a text wins.
    if (ARecord->Fields(InfoPlain)) return FieldText(ARecord, InfoPlain);
    for (const qsizetype variant : InfoVariants)
      if (QString text = FieldText(ARecord, variant); !text.isEmpty()) return text;
    return {};
  }
};

const TPassportLayout& PassportLayout(const TRecord* ARecord) {
  // Only the last layout is kept per thread. A run of records from one table pays for the search
  // once, while switching between tables takes it anew each time. The returned reference shows
  // another layout after the next call with a record that does not fit.
  thread_local TPassportLayout layout;
  const QString language = TRecord::ActiveLanguageCode();
  if (!layout.Fits(ARecord, language)) layout.Take(ARecord, language);
  return layout;
}
} // namespace

// Works in two ways. During creation it makes the passport slots; on every later Build the slots
// exist and only their values are read again from the definition. Adding slots on a rebuild would
// double them.
void TAgent::CreateDefinitionSlots() {
  TRecord* definition = FDefinition;
  if (!definition) return;
  if (!FCreating) {
    FSlots->BeginUpdate();
    // The fields that are not design fields ("Subs", "Registry", permissions, "Modified").
    for (qsizetype i = 0; i < definition->Count(); ++i) {
      const QString field = definition->FieldNames(i);
      if (!TRecord::IsDesignField(field)) continue;
      if (TSlot* slot = SlotByName(field)) slot->SetValue(FieldText(definition, i));
    }
    // These two slots show the text in the active language, which need not be the content of a
    // field called "Name" or "Info". They are set after the loop so that this text is the one that
    // stays.
    if (TSlot* name = SlotByName(QStringLiteral("Name")))
      name->SetValue(definition->MLName(TRecord::ActiveLanguageCode()));
    if (TSlot* info = SlotByName(QStringLiteral("Info"))) info->SetValue(definition->Info());
    FSlots->EndUpdate();
    return;
  }
  // The mark tells SlotValueChangedBasic to compare the slot with the record's field, not with the
  // saved settings, when it decides whether the agent is modified.
  const auto definitional = [](TSlot* ASlot) {
    ASlot->SetDefinitional(true);
    return ASlot;
  };
  // A copy: making slots may take the layout of another record meanwhile.
  const TPassportLayout layout = PassportLayout(definition);
  FSlots->AddSlotHeader(QStringLiteral("Header Passport"), QStringLiteral("Passport"));
  definitional(
      FSlots->AddSlotText(QStringLiteral("ID"), QStringLiteral("ID"), definition->ID(), false));
  if (layout.DefCode >= 0)
    definitional(FSlots->AddSlotText(QStringLiteral("DefCode"), QStringLiteral("Alias (DefCode)"),
                                     FieldText(definition, layout.DefCode), true));
  if (layout.Code >= 0)
    definitional(FSlots->AddSlotText(QStringLiteral("Code"), QStringLiteral("Code"),
                                     FieldText(definition, layout.Code), true));
  // The variants of a multilingual field follow their slot in its group.
  const auto addGroup = [this, definition, &definitional](const QString& ABase,
                                                          const QString& AValue,
                                                          const QList<qsizetype>& AMembers) {
    // This slot carries no definitional mark and is not saved with the settings. An edit of it is
    // passed by SlotValueChangedLogic to the variant of the active language, and that slot writes
    // the field.
    TSlot* master = FSlots->AddSlotText(ABase, ABase, AValue, true);
    master->SetInitSavable(false);
    // One above the highest group so far, so each multilingual field gets a group of its own; its
    // variants then take the same number.
    master->SetGroupIndex(FSlots->GroupHigh() + 1);
    const int group = master->GroupIndex();
    for (const qsizetype i : AMembers)
      definitional(
          FSlots->AddSlotText(definition->FieldNames(i), QString(), FieldText(definition, i), true))
          ->SetGroupIndex(group);
  };
  addGroup(QStringLiteral("Name"), layout.Name(definition), layout.NameGroup);
  if (layout.Authority >= 0)
    definitional(FSlots->AddSlotSelectList(LibraryField::AuthorityID, QStringLiteral("Authority"),
                                           MetadataRecords(QStringLiteral("Authority")),
                                           FieldText(definition, layout.Authority), true));
  if (layout.HasInfo) addGroup(QStringLiteral("Info"), layout.Info(definition), layout.InfoGroup);
}

// An agent that exchanges many records gets mode switches, filters and selection lists. One that
// exchanges only its own record gets the two modification stamps to compare. Both kinds get the
// permission slots.
void TAgent::CreateExchangeSlots() {
  if (!CanExchange()) return;
  if (CanExchangeMultiple()) {
    CreateExchangeModeSlots();
    FSlots->AddSlotHeader(QStringLiteral("Header Exchange Filter"), QStringLiteral("Filter"));
    // The filter lists start without records to choose from. Response_RemoteConnectionNotify binds
    // them to the user and division tables.
    FSlots->AddSlotCheckList(SlotReadableByDomain, QStringLiteral("Published to Domain"), nullptr,
                             QString(), true);
    FSlots->AddSlotCheckList(SlotReadableByUser, QStringLiteral("Published to User"), nullptr,
                             QString(), true);
    FSlots->AddSlotCheckList(SlotWritableByDomain, QStringLiteral("Editable by Domain"), nullptr,
                             QString(), true);
    FSlots->AddSlotCheckList(SlotWritableByUser, QStringLiteral("Editable by User"), nullptr,
                             QString(), true);
    FSlots->AddSlotCheckList(SlotAuthoredByUser, QStringLiteral("Authored by"), nullptr, QString(),
                             true);
    CreateExchangeSelectSlots();
  } else {
    FSlots->AddSlotHeader(QStringLiteral("Header Exchange Version"), QStringLiteral("Version"));
    // A missing record or one without a modification field shows as stamp 0. Later changes come in
    // through SnapVersionSlot when a store reports the record.
    FSlots
        ->AddSlotDateTime(SlotLocalVersion, QStringLiteral("Local"), RecordStamp(FDefinition),
                          false)
        ->SetInitSavable(false);
    FSlots
        ->AddSlotDateTime(SlotRemoteVersion, QStringLiteral("Remote"),
                          RecordStamp(RemoteDefinition()), false)
        ->SetInitSavable(false);
  }
  CreatePermissionSlots();
}

void TAgent::CreateExchangeModeSlots() {
  FSlots->AddSlotHeader(QStringLiteral("Header Exchange Mode"), QStringLiteral("Mode"));
  FSlots->AddSlotBoolean(AgentsSlotModifiedOnly, QStringLiteral("Modified Only"), false, true);
  FSlots->AddSlotBoolean(QStringLiteral("Exchange Refresh Only"), QStringLiteral("Refresh Only"),
                         false, true);
  FSlots->AddSlotBoolean(SlotFullSelection, QStringLiteral("Full Selection"), false, true);
}

namespace {
// The users and divisions a record's permission field of one kind names. They follow from the
// field's text alone, which the records of a download mostly share: those of the last text of
// each kind are kept rather than taken apart again for each agent.
struct TPermissionIDs {
  QString Domains;
  QString Users;
};

enum class TPermissionKind { Read, Write, WriteLib };

// Reads the field's text and takes it apart only when it differs from the last one of the same
// kind. A nil record gives empty lists and leaves the cache alone.
TPermissionIDs PermissionIDsOf(const TRecord* ARecord, TPermissionKind AKind) {
  if (!ARecord) return {};
  struct TGetters {
    QString (TRecord::*Text)() const;
    QString (TRecord::*Domains)() const;
    QString (TRecord::*Users)() const;
  };
  // The entries stand in the order of TPermissionKind, because the enum value is used as the index
  // both here and in the cache. A new kind needs its row at the same position.
  static constexpr TGetters getters[] = {
      {&TRecord::PermRead, &TRecord::PermReadDomain, &TRecord::PermReadUser},
      {&TRecord::PermWrite, &TRecord::PermWriteDomain, &TRecord::PermWriteUser},
      {&TRecord::PermWriteLib, &TRecord::PermWriteLibDomain, &TRecord::PermWriteLibUser}};
  thread_local struct {
    QString Text;
    TPermissionIDs IDs;
    bool Known{false};
  } last[std::size(getters)];
  const TGetters& kind = getters[int(AKind)];
  auto& cache = last[int(AKind)];
  QString text = (ARecord->*kind.Text)();
  // Known keeps the first record with an empty text from matching a cache that was never filled.
  if (!cache.Known || cache.Text != text) {
    cache.IDs = {(ARecord->*kind.Domains)(), (ARecord->*kind.Users)()};
    cache.Text = std::move(text);
    cache.Known = true;
  }
  return cache.IDs;
}
} // namespace

// Each permission is shown as two check lists, one of divisions and one of users, although the
// record holds both in a single field. Without a definition the lists start unchecked.
void TAgent::CreatePermissionSlots() {
  const TRecord* definition = FDefinition;
  TRecordList* divisions = MetadataRecords(QStringLiteral("Division"));
  TRecordList* users = MetadataRecords(QStringLiteral("User"));
  const auto addCheckList = [this, divisions, users](const QString& AName, bool AUsers,
                                                     const QString& AChecked) {
    // Not saved with the settings, because permissions belong to the record: SlotValueChangedLogic
    // writes them into the definition's permission fields.
    FSlots
        ->AddSlotCheckList(AName, AUsers ? QStringLiteral("User") : QStringLiteral("Division"),
                           AUsers ? users : divisions, AChecked, true)
        ->SetInitSavable(false);
  };
  FSlots->AddSlotHeader(QStringLiteral("Header Reading Permission"),
                        QStringLiteral("Reading Permissions"));
  // The switch exists only where many records are exchanged. SlotGetEnabled disables the two lists
  // below while it is off and leaves them enabled where there is no switch.
  if (CanExchangeMultiple())
    FSlots->AddSlotBoolean(SlotModifyRead, QStringLiteral("Modify"), false, true);
  const TPermissionIDs read = PermissionIDsOf(definition, TPermissionKind::Read);
  addCheckList(SlotReadDomain, false, read.Domains);
  addCheckList(SlotReadUser, true, read.Users);
  FSlots->AddSlotHeader(QStringLiteral("Header Writing Permission"),
                        QStringLiteral("Writing Permissions"));
  if (CanExchangeMultiple())
    FSlots->AddSlotBoolean(SlotModifyWrite, QStringLiteral("Modify"), false, true);
  const TPermissionIDs write = PermissionIDsOf(definition, TPermissionKind::Write);
  addCheckList(SlotWriteDomain, false, write.Domains);
  addCheckList(SlotWriteUser, true, write.Users);
  // Only tables with a library permission field show this part, so later code must expect the two
  // slots to be missing.
  if (HasLibrary()) {
    FSlots->AddSlotHeader(QStringLiteral("Header Library Writing Permission"),
                          QStringLiteral("Library Writing Permissions"));
    const TPermissionIDs library = PermissionIDsOf(definition, TPermissionKind::WriteLib);
    addCheckList(SlotLibDomain, false, library.Domains);
    addCheckList(SlotLibUser, true, library.Users);
  }
}

void TAgent::RefreshPermissionSlots() {
  const TRecord* definition = FDefinition;
  if (!definition) return;
  // The logic is switched off before the value is set: these values come from the definition, and
  // handling them as edits would compose them straight back into it. Slots that do not exist are
  // passed over.
  const auto refresh = [this](const QString& AName, const QString& AValue) {
    if (TSlot* slot = SlotByName(AName)) {
      slot->LogicOff();
      slot->SetValue(AValue);
    }
  };
  refresh(SlotReadDomain, definition->PermReadDomain());
  refresh(SlotReadUser, definition->PermReadUser());
  refresh(SlotWriteDomain, definition->PermWriteDomain());
  refresh(SlotWriteUser, definition->PermWriteUser());
  refresh(SlotLibDomain, definition->PermWriteLibDomain());
  refresh(SlotLibUser, definition->PermWriteLibUser());
}

// ---- identity ----

QString TAgent::ComposeIdentityByIntraClassID(const QString& AClassName,
                                              const QString& AIntraClassID) {
  // Drops the first letter of the class name: "TAgent" with the ID "42" gives "Agent-ID-42".
  // ComposeIdentity builds the same form for an agent with an ID, so an agent can be looked up by
  // class and ID without having it at hand; the two must stay alike.
  return AClassName.mid(1) + QStringLiteral("-ID-") + AIntraClassID;
}

QString TAgent::ComposeIdentityByIntraClassID(const TAgentClass* AClass,
                                              const QString& AIntraClassID) {
  return AClass ? ComposeIdentityByIntraClassID(AClass->Name(), AIntraClassID) : QString();
}

QString TAgent::StampFolder(const QString& AFolder, const QString& AID) {
  // Trailing separators of either kind are cut so that the stamp joins the folder's own name and
  // does not become a subfolder: "Runs\" becomes "Runs", a space and the stamp. An empty folder,
  // or one of separators only, gives the stamp alone.
  QString folder = AFolder;
  while (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
    folder.chop(1);
  if (!folder.isEmpty()) folder += QLatin1Char(' ');
  return folder + IDStamp(AID);
}

// The first thing known decides the form. For a class TFoo that is "Foo-ID-7" with an ID,
// "Foo_Main" with a name, "Foo-IX-3" with an index, else "Foo-IN-" and a count. The name is set to
// the identity as well, so a definition's caption has to be put back afterwards by
// UpdateSystemName.
void TAgent::ComposeIdentity() {
  const QString base = ClassName().mid(1);
  QString identity;
  if (!FIntraClassID.isEmpty()) {
    identity = base + QStringLiteral("-ID-") + FIntraClassID;
  } else if (!FIntraClassName.isEmpty()) {
    identity = base + QLatin1Char('_') + FIntraClassName;
  } else if (FIntraClassIndex == -1) {
    // The agent is in its owner list already, so the first instance counts 0.
    const TAgentList* owner = OwnerList();
    // With two others of the class already listed, the count is 3 and the identity ends in 2.
    // Without an owner list it ends in 0, and the lower bound keeps a count of 0 from giving -1.
    const int instances = owner ? owner->CountInstances(ClassName()) : 1;
    identity = base + QStringLiteral("-IN-") + QString::number(std::max(instances - 1, 0));
  } else {
    identity = base + QStringLiteral("-IX-") + QString::number(FIntraClassIndex);
  }
  SetIdentity(identity);
  FClassCode.clear();
  const IAgentManager* manager = ManagerInterface();
  // The class code comes from the manager's class table, by the class ID in the definition. It
  // stays empty when any of these is missing, and it must be known before the class caption is
  // composed from it.
  if (FDefinition && manager)
    if (const TRecordList* classes = manager->ClassRecords())
      if (const TRecord* cls =
              classes->GetByID(FDefinition->StrValuesByName(QStringLiteral("ClassID"))))
        FClassCode = cls->DefCode();
  FName = identity;
  FClassCaption = ComposeClassCaption();
}

// The code is shown only where it tells agents apart. With the code "A" and the category "Report",
// a manager of one class gives "Report" and one of several gives "A Report"; if either text is
// empty, the other stands alone without a space.
QString TAgent::ComposeClassCaption() {
  const IAgentManager* manager = ManagerInterface();
  if (!manager) return FClassCode;
  const QString category = manager->CategoryCaption();
  if (manager->ManagedClassCount() < 2) return category;
  if (!FClassCode.isEmpty() && !category.isEmpty()) return FClassCode + QLatin1Char(' ') + category;
  return FClassCode + category;
}

// To be called when the agent's place in the manager's list has changed. The identity is composed
// again because it carries the index when the agent has neither ID nor name, and the slots that
// repeat it are set to match.
void TAgent::UpdateIntraClassIndex() {
  const IAgentManager* manager = ManagerInterface();
  const TAgentList* agents = manager ? manager->GetAgents() : nullptr;
  if (!agents) return;
  FIntraClassIndex = qint32(agents->IndexOf(this));
  ComposeIdentity();
  if (TSlot* slot = SlotByName(SlotSystemIdentity)) slot->SetValue(Identity());
  if (TSlot* slot = SlotByName(SlotSystemIntraClassIndex)) slot->SetVInteger(FIntraClassIndex);
  UpdateSystemName();
}

// ---- build ----

void TAgent::LoadRegistry() {
  // An agent with a definition keeps its settings in the record and never reads an ini file. For
  // the others a missing file is no failure and leaves the registry as it is.
  if (FDefinition) {
    FRegistry->SetText(FDefinition->Registry());
    return;
  }
  const QString fileName = IniFile();
  if (fileName.isEmpty() || !QFileInfo::exists(fileName)) return;
  QFile file(fileName);
  QString problem;
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    file.close();
    problem = SettingsFileProblem(bytes);
    if (problem.isEmpty()) {
      FRegistry->SetText(DecodeUtf8OrWindows1252(bytes));
      return;
    }
  } else {
    problem = file.errorString();
  }
  FRegistry->Clear();
  // Kept for the user to inspect; the next save would overwrite it.
  QString aside = fileName + QStringLiteral(".damaged");
  // Looks for the first free name, so earlier kept files are not overwritten: ".damaged", then
  // ".damaged-2", ".damaged-3" and so on. If the renaming fails, the notice just leaves out where
  // the file went.
  for (int i = 2; QFileInfo::exists(aside); ++i)
    aside = fileName + QStringLiteral(".damaged-") + QString::number(i);
  if (QFile::rename(fileName, aside))
    problem += QStringLiteral(" It is kept as ") + aside + QLatin1Char('.');
  FInformer->NotifyFailed(fileName, problem + QStringLiteral(" The default settings apply."),
                          QStringLiteral("Reading settings"));
}

// True means that the file now holds the settings, whether it was written or already did. An agent
// without a file name gets false with no notice; a failed write is reported to the user and
// returned in AError.
bool TAgent::SaveRegistryToIniFile(QString* AError) {
  const QString fileName = IniFile();
  if (fileName.isEmpty()) return false;
  // Compared and written in encoded form, since the comparison below is byte by byte. LoadRegistry
  // accepts either of the two encodings.
  const QByteArray bytes = EncodeWindows1252OrUtf8(RegistryFileText());
  // Most agents hold the same settings at every exit: a file that has them already is left as it
  // is rather than written again and waited for on the disk.
  if (AgentIniFileHolds(fileName, bytes)) return true;
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QString error;
  if (WriteFileAtomically(fileName, bytes, &error)) return true;
  FInformer->NotifyFailed(fileName, error, QStringLiteral("Saving settings"));
  if (AError) *AError = error;
  return false;
}

QString TAgent::RegistryFileText() const {
  return FRegistry->Text();
}

// Fills the slots in layers: first the values of Initialize, then the saved settings, then on a
// rebuild the definition, which wins where both name a slot. Block slots are taken out first on a
// rebuild because their number may have changed. The modified flag is worked out after all values
// are in. FBuilding keeps the loading from being counted as editing and is cleared before
// NotifyBuilt, so that overrides see a finished agent.
void TAgent::Build() {
  FBuilding = true;
  LoadRegistry();
  if (!FCreating) RemoveBlockSlots();
  BuildSlotBlocks();
  FSlots->UpdateSections();
  FSlots->Initialize();
  FVisited = false;
  FReSubmitted = false;
  ReadSlotsFromRegistry();
  if (!FCreating) {
    CreateDefinitionSlots();
    if (FDefinition && CanExchange()) RefreshPermissionSlots();
  }
  ApplyAllSlots();
  UpdateModified();
  UpdateSystemName();
  if (FTimeData) FTimeData->Build();
  // The slots are in place: thousands of agents would each keep room for more.
  FSlots->Squeeze();
  FBuilding = false;
  NotifyBuilt();
}

void TAgent::RemoveBlockSlots() {
  ::RemoveBlockSlots(FSlots.get());
}

void TAgent::BuildSlotBlocks() {
  // The block list and the slot that counts the blocks are made once. Later builds keep both and
  // only make the blocks and their slots again.
  if (!FSlotBlocks) {
    FSlotBlocks = CreateSlotBlockList();
    if (FSlotBlocks) AddBlockCountSlot(FSlots.get());
  }
  if (!FSlotBlocks) return;
  FSlotBlocks->BuildBlocks();
  FSlotBlocks->CreateBlockSlots();
}

void TAgent::ReadSlotsFromRegistry() {
  // With nothing saved, the slots keep the values that Initialize gave them.
  if (!CanSave() || FRegistry->IsEmpty()) return;
  FSlots->Reset();
  FSlots->BeginUpdate();
  FSlots->ReadFromRegistry();
  FSlots->EndUpdate();
}

void TAgent::ApplyAllSlots() {
  // During creation the values are only stored. On a rebuild each slot gets the Basic reaction
  // alone, so nothing is written to the definition or announced to other agents from here.
  if (FCreating) return;
  for (qsizetype i = 0; i < FSlots->Count(); ++i)
    if (TSlot* slot = FSlots->GetSlot(int(i)); slot && !slot->System()) SlotValueChangedBasic(slot);
}

void TAgent::SetSystemModified(bool AValue) {
  if (TSlot* slot = SlotByName(SlotSystemModified)) slot->SetVBoolean(AValue);
}

// The agent counts as modified when its slots differ from the saved settings or its record has
// unsaved changes. Everything is compared anew, so this can also clear the flag.
void TAgent::UpdateModified() {
  SetSystemModified(FSlots->RegistryModified() || (FDefinition && FDefinition->Modified()));
}

void TAgent::UpdateSystemName() {
  if (!FDefinition) return;
  TSlot* slot = SlotByName(SlotSystemName);
  if (!slot) return;
  // A first name is no renaming, so the slot's logic rests while the agent is being created. It is
  // switched on afterwards in any case, so that later renamings are announced.
  if (FCreating) slot->LogicOff();
  slot->SetValue(FDefinition->Caption());
  slot->LogicOn();
}

void TAgent::NotifyBuilt() {
  if (!FCreating) MessageToGUI(msgRefreshSlots);
}

// Reads the record again from its store and rebuilds the agent from it. A failure, or a record
// without a store, is reported, and the rebuild then goes on with the record as it stands in
// memory.
void TAgent::ReloadDefinition() {
  if (FDefinition) {
    IRecordStore* store = FDefinition->Proxy();
    const QString error =
        store ? store->LoadRecord(FDefinition) : QStringLiteral("Missing Definition Proxy.");
    if (IsError(error)) FInformer->NotifyFailed(error);
  }
  LoadRegistry();
  Build();
  FTask->MessagesToGUI()->AddMessage(msgRefreshSlots);
}

// Limited to the slots changed since the last Reset, so accepting a dialog with one edit does not
// run the logic of every slot.
void TAgent::ReapplyModifiedSlots() {
  for (qsizetype i = 0; i < FSlots->Count(); ++i) {
    TSlot* slot = FSlots->GetSlot(int(i));
    if (!slot || !slot->ModifiedAfterReset()) continue;
    SlotValueChangedLogic(slot);
    SlotValueChangedSync(slot);
  }
}

// The flag is set after DoFinalize: slot changes made in there do not yet mark the agent as
// modified or announce a new name. A second call does nothing.
void TAgent::Finalize() {
  if (FFinalized) return;
  DoFinalize();
  FFinalized = true;
}

// ---- window ----

QObject* TAgent::CreateGUI() {
  IAgentWindowFactory* factory = Services().AgentWindowFactory;
  return factory ? factory->CreateAgentWindow(this) : nullptr;
}

IAgentWindow* TAgent::Window() const {
  return dynamic_cast<IAgentWindow*>(FGUI.data());
}

// A window that exists is brought back by RestoreForm or set to the state, but not for a hidden
// agent. Otherwise a window is made; without a window factory, or with an object that is no agent
// window, the agent stays without one. A hidden agent's new window is initialized but not
// displayed.
void TAgent::Show(int AWindowState, bool AAutomaticRestore) {
  if (IAgentWindow* window = Window()) {
    if (Hidden()) return;
    if (AAutomaticRestore)
      window->RestoreForm();
    else
      window->SetDisplayState(AWindowState);
    return;
  }
  FGUI = CreateGUI();
  IAgentWindow* window = Window();
  if (!window) {
    FGUI = nullptr;
    return;
  }
  window->Init();
  if (!Hidden()) window->SetDisplayState(AWindowState);
}

// The pointer is cleared before the form closes, so whatever the closing form triggers finds no
// window and cannot close it again or send to it.
void TAgent::CloseGUI() {
  IAgentWindow* window = Window();
  FGUI = nullptr;
  if (window) window->CloseForm();
}

void TAgent::UpdateGUISlot(int ASlotIndex, bool ARefresh) {
  if (IAgentWindow* window = Window()) window->UpdateSlot(ASlotIndex, ARefresh);
}

void TAgent::UpdateGUISlotCaption(int ASlotIndex) {
  if (IAgentWindow* window = Window()) window->UpdateSlotCaption(ASlotIndex);
}

void TAgent::ShowExcelRange(const QString& AFileName, const QString& ASheetName,
                            const QString& ARange) {
  // A missing file is told as such, whether or not a viewer is at hand.
  ISpreadsheetViewer* viewer = Services().SpreadsheetViewer;
  QString error;
  if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
    error = QStringLiteral("File not found: ") + AFileName;
  else if (viewer)
    error = viewer->Show(AFileName, ASheetName, ARange);
  else
    error = QStringLiteral(
        "Unable to access Excel as server application via OLE. Check Excel installation.");
  if (IsError(error)) FInformer->NotifyFailed(AFileName, error);
}

// ---- messages ----

void TAgent::MessageHandler(TAgentMessage& AMessage) {
  // The agent may be erased by its own handler; it is freed once the handler is done.
  struct TDepth {
    // Handlers can nest, as when an agent gets a message from within its own handler. The depth
    // goes 1, 2, 1, 0, and only the step to 0 may delete. The guard's destructor runs after the
    // last statement of the method, so nothing here touches the agent after it is freed.
    TAgent* Agent;
    explicit TDepth(TAgent* AAgent) : Agent(AAgent) { ++Agent->FHandlingDepth; }
    ~TDepth() {
      if (--Agent->FHandlingDepth == 0 && Agent->FFreeWhenIdle) delete Agent;
    }
  } depth(this);
  // A registered handler takes precedence over the window commands below, which run without a
  // task.
  if (const TTaskMethod method =
          FTaskEvents ? FTaskEvents->GetTaskMethod(AMessage.ID) : TTaskMethod()) {
    StartTask(*this, AMessage, method);
    return;
  }
  IAgentWindow* window = Window();
  switch (AMessage.ID) {
  case msgCloseAllWindows:
    if (!Hidden()) CloseGUI();
    break;
  case msgTileAllWindows:
    if (window && !Hidden()) window->SetDisplayState(2);
    break;
  case msgMinimizeAllWindows:
    if (window && !Hidden()) window->SetDisplayState(1);
    break;
  default:
    break;
  }
}

bool TAgent::IsExecutable(qint32 AMessageID) const {
  return FTaskEvents && FTaskEvents->IsHandledTaskEvent(AMessageID);
}

bool TAgent::IsMacroEnabledMessage(qint32 AMessageID) const {
  const TAgentClass* cls = AgentClass();
  return cls && cls->IsMacroEnabledMessage(AMessageID);
}

void TAgent::MessageToGUI(qint32 AMessageID, qint32 AOption1, qint32 AOption2, TObject* ATag,
                          const QString& AText1, const QString& AText2, qint32 AMode) {
  // Without a window, or before creation ends, the message is dropped and not kept for later.
  // While a task is active it joins the task's list for the window, otherwise it goes out at once;
  // the caller need not know which.
  if (FCreating || !FGUI) return;
  if (FTask && FTask->Active()) {
    FTask->MessagesToGUI()->AddMessage(AMessageID, AOption1, AOption2, ATag, AText1, AText2, AMode);
    return;
  }
  FMessenger->SendToGUI(AMessageID, AOption1, AOption2, ATag, AText1, AText2, AMode);
}

void TAgent::ForwardToGUI(const TAgentMessage& AMessage) {
  // Passes the received message on at once, even while a task is active, unlike MessageToGUI,
  // which builds a new one and may queue it.
  if (QObject* window = FGUI.data()) FMessenger->Forward(AMessage, window);
}

void TAgent::QueueForManager(qint32 AMessageID) {
  if (!FManager) return;
  // Handlers and slot reactions share this method: inside a task the message waits in the task's
  // list for the manager, outside it is sent directly. Without a manager nothing happens.
  if (FTask && FTask->Active())
    FTask->MessagesToManager()->AddMessage(AMessageID);
  else
    FMessenger->Send(AMessageID, FManager.data());
}

void TAgent::SendToDefinitionStore(qint32 AMessageID) {
  // The record travels as the tag, so the store knows which one is meant. A record without a
  // store, or a store that cannot be addressed, makes this do nothing.
  if (QObject* store = AgentsStoreObject(DefinitionProxy()))
    FMessenger->Send(AMessageID, store, 0, 0, FDefinition);
}

// ---- network ----

static bool ListsEmpty(const TAgentListContainer* ALists) {
  if (!ALists) return true;
  for (qsizetype i = 0; i < ALists->Count(); ++i)
    if (const TAgentList* list = ALists->GetAgentList(i); list && list->Count() > 0) return false;
  return true;
}

namespace {
std::atomic<quint64> GAgentNetworkCandidates{0};
} // namespace

quint64 TAgent::NetworkCandidatesOffered() {
  // Relaxed order is enough, because the number is a plain count that no other data depends on.
  return GAgentNetworkCandidates.load(std::memory_order_relaxed);
}

// Brings the membership of one agent up to date in each list: taken in when the list accepts it,
// removed when it no longer does, left alone otherwise. Adding and removing raise notices that may
// lead back here from the other agent; since a membership that is already right raises none, such
// a round comes to rest. The result says whether any list changed.
bool TAgent::RefreshLists(TAgentListContainer* ALists, TAgent* AAgent) {
  if (!ALists || !AAgent || AAgent == this) return false;
  GAgentNetworkCandidates.fetch_add(1, std::memory_order_relaxed);
  bool changed = false;
  for (qsizetype i = 0; i < ALists->Count(); ++i) {
    TAgentList* list = ALists->GetAgentList(i);
    if (!list) continue;
    // An agent on its way out is accepted by no list, so refreshing for it is also the way to drop
    // it.
    const bool accepted = !AAgent->ExitingNetwork() && list->IsCandidate(AAgent);
    if (list->ContainsAgent(AAgent)) {
      if (accepted) continue;
      list->RemoveAgent(AAgent);
      changed = true;
    } else if (accepted) {
      list->AddAgent(AAgent);
      changed = true;
    }
  }
  return changed;
}

bool TAgent::RefreshListsForAll(TAgentListContainer* ALists) {
  const TAgentList* owner = OwnerList();
  if (!owner || !HeedsNetwork()) return false;
  bool changed = false;
  // Empty lists that take agents of one class only need ask those.
  if (const TAgentClass* interest = NetworkInterest(); interest && ListsEmpty(ALists)) {
    QList<TAgent*> candidates;
    // This shortcut needs empty lists: a filled one may hold members that must leave, and the
    // search by class might not bring them up. If the owner cannot answer by class, the full pass
    // below does the work.
    if (owner->AgentsOfClass(interest, candidates)) {
      for (TAgent* agent : candidates)
        if (agent != this && RefreshLists(ALists, agent)) changed = true;
      return changed;
    }
  }
  // A shared copy: the owner's list may change meanwhile.
  const QList<TObject*> entries = owner->Objects();
  for (TObject* entry : entries)
    if (TAgent* agent = AgentOf(entry); agent && agent != this && RefreshLists(ALists, agent))
      changed = true;
  return changed;
}

bool TAgent::RefreshLogicLists(TAgent* AAgent) {
  // A nil agent means all agents of the owner list. The flag is up while the lists are being
  // changed and lets the notices raised by that tell a refresh from other changes.
  FRefreshingNetwork = true;
  const bool changed = AAgent ? RefreshLists(FNetworkLogicLists.get(), AAgent)
                              : RefreshListsForAll(FNetworkLogicLists.get());
  FRefreshingNetwork = false;
  return changed;
}

bool TAgent::RefreshAdminLists(TAgent* AAgent) {
  FRefreshingNetwork = true;
  const bool changed = AAgent ? RefreshLists(FNetworkAdminLists.get(), AAgent)
                              : RefreshListsForAll(FNetworkAdminLists.get());
  FRefreshingNetwork = false;
  return changed;
}

void TAgent::RefreshNetworkFor(TAgent* AAgent) {
  // Each hook is called only when its lists changed. The logic hook runs before the admin lists
  // are refreshed, so it must not count on those being up to date.
  if (RefreshLogicLists(AAgent)) LogicNetworkChanged();
  if (RefreshAdminLists(AAgent)) AdminNetworkChanged();
}

void TAgent::RefreshNetwork() {
  RefreshNetworkFor(nullptr);
}

void TAgent::RefreshAdminNetwork() {
  if (RefreshAdminLists(nullptr)) AdminNetworkChanged();
}

void TAgent::RefreshLogicNetwork() {
  if (RefreshLogicLists(nullptr)) LogicNetworkChanged();
}

const TAgentList* TAgent::LinkingAgents() const {
  // One shared empty list stands in for agents that nobody lists, so callers can count and loop
  // without testing for nil.
  static const TAgentList none(false);
  return FLinkingAgents ? FLinkingAgents.get() : &none;
}

bool TAgent::InNetworkLists(const TAgent* AAgent) const {
  return FNetworkLists && FNetworkLists->ContainsAgent(AAgent);
}

namespace {
std::atomic<quint64> GAgentNetworkNotices{0};
} // namespace

quint64 TAgent::NetworkNotices() {
  return GAgentNetworkNotices.load(std::memory_order_relaxed);
}

QStringList TAgent::NetworkInterests() const {
  const TAgentClass* interest = NetworkInterest();
  return interest ? QStringList{interest->Name()} : QStringList();
}

void TAgent::EnterNetwork() {
  // The agent fills its own lists before it tells the others. Each agent taken in learns of it at
  // once and may list this one in return, so some linking agents can be known already when the
  // notices go out.
  FEnteringNetwork = true;
  RefreshNetwork();
  // Only agents that may take this one need hear of it (by its class or its ID), and those that
  // list it already (its linking agents), which may have to let it go; else each new agent would
  // cost as much as all before it. When the owner cannot tell, all do, from a shared copy of its
  // entries.
  const auto tell = [this](TAgent* AAgent) {
    if (!AAgent || AAgent == this) return;
    GAgentNetworkNotices.fetch_add(1, std::memory_order_relaxed);
    AAgent->NotifyEnterNetwork(this);
  };
  QList<TAgent*> interested;
  if (const TAgentList* owner = OwnerList();
      owner && owner->AgentsInterestedIn(AgentClass(), interested, FLinkingAgents.get(), ID())) {
    for (TAgent* agent : std::as_const(interested))
      tell(agent);
  } else if (owner) {
    const QList<TObject*> entries = owner->Objects();
    for (TObject* entry : entries)
      tell(AgentOf(entry));
  }
  FEnteringNetwork = false;
}

void TAgent::NotifyEnterNetwork(TAgent* AEnteringAgent) {
  RefreshNetworkFor(AEnteringAgent);
}

void TAgent::NetworkAgentAdded(TAgentList*, TAgent* AAgent) {
  if (!AAgent) return;
  // Links are kept on both sides: this agent's list holds the other, and the other records this
  // one among its linking agents. ExitNetwork relies on that record to find everyone who still
  // lists it.
  AAgent->NotifyLink(this);
  MessageToGUI(msgLinksChanged);
}

void TAgent::NetworkAgentRemoved(TAgentList*, TAgent* AAgent) {
  if (!AAgent) return;
  // The agent may have left one list and still be in another. The link then stands and is only
  // checked again; the other drops this agent from its linking agents when the last list has let
  // it go.
  if (InNetworkLists(AAgent))
    AAgent->NotifyRefreshLink(this, false);
  else
    AAgent->NotifyUnlink(this);
  MessageToGUI(msgLinksChanged);
}

void TAgent::NotifyLink(TAgent* ALinkingAgent) {
  if (FExitingNetwork || !ALinkingAgent) return;
  // Made when first needed: most agents are never listed by another.
  if (!FLinkingAgents) FLinkingAgents = std::make_unique<TAgentList>(false);
  FLinkingAgents->AddAgent(ALinkingAgent);
  // Being listed can itself make the other agent a candidate here, so the own lists are checked
  // again for it.
  RefreshNetworkFor(ALinkingAgent);
}

void TAgent::NotifyRefreshLink(TAgent* ANotifyingAgent, bool) {
  if (FExitingNetwork || !ANotifyingAgent) return;
  RefreshNetworkFor(ANotifyingAgent);
}

void TAgent::NotifyUnlink(TAgent* AUnlinkingAgent) {
  if (FExitingNetwork || !AUnlinkingAgent) return;
  if (FLinkingAgents) FLinkingAgents->RemoveAgent(AUnlinkingAgent);
  // With the link gone, the other agent may no longer qualify for the lists here. If it is in none
  // of them there is nothing to take out.
  if (InNetworkLists(AUnlinkingAgent)) RefreshNetworkFor(AUnlinkingAgent);
}

void TAgent::ExitNetwork() {
  // Set before anything is removed: from here on link notices to this agent return at once, and
  // RefreshLists in other agents refuses it. The flag is not cleared here.
  FExitingNetwork = true;
  for (qsizetype i = 0; i < FNetworkLists->Count(); ++i) {
    TAgentList* list = FNetworkLists->GetAgentList(i);
    if (!list) continue;
    // Last first; a removal notice may change the list, so the end is looked up each time.
    while (TAgent* member = list->GetAgent(list->Count() - 1)) {
      // A member is told by the removal notice that follows, so it is taken off the linking agents
      // first; the loop at the end then reaches only those that list this agent without being
      // listed by it.
      if (FLinkingAgents) FLinkingAgents->RemoveAgent(member);
      // A negative result means that nothing was removed. The last member would then be the same
      // again and the loop would never end.
      if (list->RemoveAgent(member) < 0) break;
    }
  }
  // Works on a copy, because the agents told may change the list of linking agents meanwhile.
  const QList<TAgent*> linking =
      FLinkingAgents ? FLinkingAgents->AgentsInOrder() : QList<TAgent*>();
  for (auto it = linking.crbegin(); it != linking.crend(); ++it)
    (*it)->NotifyUnlink(this);
}

// ---- slot answers ----

TSlot* TAgent::SlotByName(const QString& AName) const {
  if (!FSlots) return nullptr;
  TSlot* slot = FSlots->GetSlotByName(AName);
  // A family can put off making some slots. The first name that is not found makes them and is
  // looked up again; after that a miss costs one search.
  if (slot || !FSlotsPutOff) return slot;
  MakePutOffSlots();
  return FSlots->GetSlotByName(AName);
}

void TAgent::MakePutOffSlots() const {
  // Asked for through const look-ups; agents are never made const.
  auto* agent = const_cast<TAgent*>(this);
  // Cleared before the slots are made, since making them may look up slots by name and would
  // otherwise end up here again without end.
  agent->FSlotsPutOff = false;
  agent->MakeDeferredSlots();
}

bool TAgent::IsBlockSlot(const TSlot* ASlot) {
  return ASlot && ASlot->IsBlockSlot();
}

bool TAgent::SlotGetSavable(TSlot* ASlot) {
  return ASlot && ASlot->InitSavable();
}

bool TAgent::SlotGetEnabled(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString name = ASlot->Name();
  // These two show the manager's choice and cannot be set by hand in the agent, so the time data
  // is not even asked about them.
  if (name == SlotManagedVisible || name == SlotManagedActive) return false;
  bool result = true;
  if (name == SlotReadDomain || name == SlotReadUser) {
    const TSlot* modify = SlotByName(SlotModifyRead);
    result = !modify || modify->VBoolean();
  } else if (name == SlotWriteDomain || name == SlotWriteUser) {
    const TSlot* modify = SlotByName(SlotModifyWrite);
    result = !modify || modify->VBoolean();
  }
  // The time data is asked last, with the answer reached so far.
  if (FTimeData) FTimeData->DoSlotGetEnabled(ASlot, result);
  return result;
}

bool TAgent::SlotGetEditable(TSlot* ASlot) {
  if (!ASlot) return false;
  // Who may edit the permissions of a record is decided by the user's rights and not by how the
  // slot was made. Without a user agent nobody may.
  if (FDefinition && IsPermissionSlotName(ASlot->Name())) {
    const IUserAgent* user = Services().UserAgent;
    return user && user->CanChangePermission(FDefinition);
  }
  return ASlot->InitEditable();
}

bool TAgent::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  if (!ASlot) return false;
  bool result = true;
  // A value that stands for an object is judged as that object; the text is looked at only when
  // there is none.
  if (AValueObject) {
    result = IsValidSlotObject(ASlot, AValueObject);
  } else {
    switch (ASlot->DataType()) {
    case sviSlotDataType_Folder:
      result = !AValue.isEmpty() && QFileInfo(NormalizeSeparators(AValue)).isDir();
      break;
    case sviSlotDataType_File:
      result = !AValue.isEmpty() && QFileInfo(NormalizeSeparators(AValue)).isFile();
      break;
    case sviSlotDataType_Agent: {
      const IAgentDirectory* directory = AgentDirectory();
      result = directory && directory->AgentByIdentity(AValue);
      break;
    }
    // For all other types only the text for "not available" is refused.
    default:
      result = AValue != SlotNAText();
      break;
    }
  }
  if (FTimeData) FTimeData->DoSlotGetValid(ASlot, AValue, AValueObject, result);
  return result;
}

// Runs through the same cases as SlotGetValid, so a rule changed there needs its words here. A
// slot that holds a record or an agent gets its reason by kind, without any test, so the text
// means something only for a slot already found invalid.
QString TAgent::SlotInvalidReason(const TSlot* ASlot) const {
  if (!ASlot) return {};
  const QString value = ASlot->Value();
  if (TObject* object = ASlot->VObject()) {
    if (dynamic_cast<TRecord*>(object)) return QStringLiteral("The record is not valid here.");
    if (AgentOf(object)) return QStringLiteral("The agent is not valid here.");
    return {};
  }
  switch (ASlot->DataType()) {
  case sviSlotDataType_Folder:
    if (value.isEmpty()) return QStringLiteral("No folder is given.");
    if (!QFileInfo(NormalizeSeparators(value)).isDir())
      return QStringLiteral("The folder does not exist.");
    break;
  case sviSlotDataType_File:
    if (value.isEmpty()) return QStringLiteral("No file is given.");
    if (!QFileInfo(NormalizeSeparators(value)).isFile())
      return QStringLiteral("The file does not exist.");
    break;
  case sviSlotDataType_Agent: {
    if (value.isEmpty()) return QStringLiteral("No agent is given.");
    const IAgentDirectory* directory = AgentDirectory();
    if (!directory || !directory->AgentByIdentity(value))
      return QStringLiteral("The agent does not exist.");
    break;
  }
  default:
    if (value == SlotNAText()) return QStringLiteral("No value is given.");
    break;
  }
  // A rule of a derived agent that has no words of its own still gets its marker explained.
  return ASlot->Valid() ? QString() : QStringLiteral("The value is not valid here.");
}

// An object that is neither a record nor an agent has no rule in the base and passes.
bool TAgent::IsValidSlotObject(TSlot* ASlot, TObject* AObject) {
  if (auto* record = CachedCast<TRecord>(AObject)) return IsValidSlotRecord(ASlot, record);
  if (TAgent* agent = AgentOf(AObject)) return IsValidSlotAgent(ASlot, agent);
  return true;
}

bool TAgent::IsValidSlotAgent(TSlot* ASlot, TAgent* AAgent) {
  const TSafeObjectList* agents = ASlot ? ASlot->AgentValueList() : nullptr;
  if (!agents || !AAgent) return false;
  // Counting the valid entries of a long agent list asks this of each of them.
  if (const auto* list = CachedCast<const TAgentList>(agents)) return list->ContainsAgent(AAgent);
  return agents->Contains(AAgent);
}

bool TAgent::IsExchangeFilterSlot(const TSlot* ASlot) const {
  if (!ASlot) return false;
  const QString name = ASlot->Name();
  return name == SlotReadableByDomain || name == SlotReadableByUser ||
         name == SlotWritableByDomain || name == SlotWritableByUser || name == SlotAuthoredByUser;
}

// The record must come from the table of the slot's value list. For agents that exchange many
// records, an upload list also asks for the right to write the record, the two division filters
// offer only the user's own divisions, and only the download and upload lists are narrowed by the
// filters.
bool TAgent::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (!ASlot || !ARecord) return false;
  const TRecordList* records = ASlot->RecordValueList();
  if (!records || ARecord->TableName() != records->TableName()) return false;
  bool result = true;
  if (FTimeData) FTimeData->IsValidSlotRecord(ASlot, ARecord, result);
  if (!CanExchangeMultiple()) return result;
  const IUserAgent* user = Services().UserAgent;
  const QString base = ASlot->IDNameBase();
  if (base == AgentsSlotUploadRecords && !(user && user->CanWriteRecord(ARecord))) return false;
  const QString name = ASlot->Name();
  if (name == SlotReadableByDomain || name == SlotWritableByDomain)
    result = user && user->IsMember(ARecord->ID());
  if (base != AgentsSlotDownloadRecords && base != AgentsSlotUploadRecords) return result;
  // Each filter passes when it has no entries or one of them matches.
  const auto passes = [this, ARecord](const QString& AFilter,
                                      const std::function<bool(const QString&)>& AMatch) {
    const QStringList entries = Entries(SlotByName(AFilter));
    return entries.isEmpty() || std::any_of(entries.cbegin(), entries.cend(), AMatch);
  };
  // The filters all have to pass, while within one filter a single match is enough. With "readable
  // by user" set to A and B and "authored by" set to C, a record passes if A or B can read it and
  // C wrote it. With no filter set, every record passes.
  return passes(SlotReadableByDomain,
                [ARecord](const QString& AID) { return ARecord->ReadableByDomain(AID); }) &&
         passes(SlotReadableByUser,
                [ARecord](const QString& AID) { return ARecord->ReadableByUser(AID); }) &&
         passes(SlotWritableByDomain,
                [ARecord](const QString& AID) { return ARecord->WritableByDomain(AID); }) &&
         passes(SlotWritableByUser,
                [ARecord](const QString& AID) { return ARecord->WritableByUser(AID); }) &&
         passes(SlotAuthoredByUser,
                [ARecord](const QString& AID) { return ARecord->UserID() == AID; });
}

QString TAgent::SlotValueToText(TSlot* ASlot) {
  if (!ASlot) return {};
  QString text = SlotValueDisplayText(ASlot);
  // Says what an empty filter does: it lets every record through.
  if (IsExchangeFilterSlot(ASlot) && ASlot->Empty()) text = QStringLiteral("ignore");
  if (FTimeData) FTimeData->SlotValueToText(ASlot, text);
  return text;
}

QString TAgent::TextToSlotValue(int ASlotIndex, const QString& AText) {
  return SlotTextToValue(FSlots->GetSlot(ASlotIndex), AText);
}

QString TAgent::SlotValueToEditText(TSlot* ASlot) {
  return ASlot ? ASlot->Value() : QString();
}

// ---- slot reactions ----

void TAgent::SlotValueChangedBasic(TSlot* ASlot) {
  if (!ASlot) return;
  // Only changes made after the agent is complete and outside a build count as edits; values
  // loaded from the settings or the record do not.
  if (!FCreating && !FBuilding && FFinalized) {
    const QString name = ASlot->Name();
    if (ASlot->Savable()) {
      // A slot that differs settles the question at once. One that has returned to its saved value
      // does not, because another slot may still differ, so everything is compared again: with A
      // and B edited and A put back, the agent stays modified.
      if (ASlot->Value() != ASlot->RegistryValue())
        SetSystemModified(true);
      else
        UpdateModified();
    } else if (ASlot->Definitional() && FDefinition && FDefinition->IsValidField(name) &&
               FDefinition->IsEditableField(name)) {
      if (ASlot->Value() != FDefinition->StrValuesByName(name))
        SetSystemModified(true);
      else
        UpdateModified();
    }
  }
  // Keeps the name field in step in every phase, also during creation and builds.
  if (ASlot->Name() == SlotSystemName) FName = ASlot->Value();
  if (FTimeData) FTimeData->DoSlotValueChangedBasic(ASlot);
}

void TAgent::SlotValueChangedLogic(TSlot* ASlot) {
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotSystemModified) {
    if (FManager) FMessenger->Send(msgModifiedChanged, FManager.data());
    MessageToGUI(msgModifiedChanged);
  }
  // Name and colour changes go out to all agents, so they are held back until the agent is
  // finalized; before that they are part of its making.
  if (FFinalized) {
    if (name == SlotSystemName) {
      FMessenger->Compose(msgAgentRenamed);
      FMessenger->AddressAll();
      FMessenger->Send();
    } else if (name == QLatin1String("Agent Color")) {
      FMessenger->Compose(msgAgentColorChanged);
      FMessenger->AddressAll();
      FMessenger->Send();
    }
  }
  if (name == SlotManagedVisible) {
    // While the agent is taking over the manager's list, the manager is not told of the change.
    // The window still is.
    if (AgentsFollowingManager() != this) QueueForManager(msgManagedVisibleChanged);
    MessageToGUI(msgManagedVisibleChanged);
  } else if (name == SlotManagedActive) {
    QueueForManager(msgManagedActiveChanged);
    MessageToGUI(msgManagedActiveChanged);
    if (QObject* tasks = dynamic_cast<QObject*>(Services().TasksTool))
      FMessenger->Send(msgManagedActiveChanged, tasks);
  }
  if (FTimeData) FTimeData->DoSlotValueChangedLogic(ASlot);
  if (TRecord* definition = FDefinition) {
    // This is where an edit reaches the record. During a build the write is bracketed as an update
    // and the store is not told; otherwise the store gets a message with the record's ID through
    // the running task.
    if (definition->IsValidField(name) && definition->IsEditableField(name)) {
      if (FBuilding) definition->BeginUpdate();
      definition->SetValuesByName(name, ASlot->Value());
      // A changed language variant can change the text shown under the plain name, so that slot is
      // worked out again from the record.
      if (IsLanguageVariant(QStringLiteral("Name"), name)) {
        if (TSlot* slot = SlotByName(QStringLiteral("Name")))
          slot->SetValue(definition->MLName(TRecord::ActiveLanguageCode()));
      } else if (IsLanguageVariant(QStringLiteral("Info"), name)) {
        if (TSlot* slot = SlotByName(QStringLiteral("Info"))) slot->SetValue(definition->Info());
      }
      if (FBuilding) {
        definition->EndUpdate();
      } else if (QObject* store = AgentsStoreObject(definition->Proxy())) {
        FTask->MessagesToAgents()->AddAddressedMessage(msgRecordChanged, store, -1, -1, nullptr,
                                                       definition->ID());
      }
    }
    // The other direction: what is typed into the plain slot goes to the slot of the active
    // language, which writes the field. The agent's displayed name follows from the record after
    // that.
    if (name == QLatin1String("Name")) {
      if (TSlot* slot =
              SlotByName(TRecord::MakeActiveMultilingualFieldName(QStringLiteral("Name"))))
        slot->SetValue(ASlot->Value());
      UpdateSystemName();
    } else if (name == QLatin1String("Info")) {
      if (TSlot* slot =
              SlotByName(TRecord::MakeActiveMultilingualFieldName(QStringLiteral("Info"))))
        slot->SetValue(ASlot->Value());
    }
    // Users and divisions share one permission field, so both lists are read whichever of them
    // changed. Composing from the changed one alone would wipe out the other half.
    const auto compose = [this](const QString& AUsers, const QString& ADomains) {
      return TRecord::ComposePerms(Entries(SlotByName(AUsers)), Entries(SlotByName(ADomains)));
    };
    if (name == SlotReadUser || name == SlotReadDomain) {
      definition->SetPermRead(compose(SlotReadUser, SlotReadDomain));
      UpdateModified();
    } else if (name == SlotWriteUser || name == SlotWriteDomain) {
      definition->SetPermWrite(compose(SlotWriteUser, SlotWriteDomain));
      UpdateModified();
    } else if (name == SlotLibUser || name == SlotLibDomain) {
      definition->SetPermWriteLib(compose(SlotLibUser, SlotLibDomain));
      UpdateModified();
    }
  }
  if (CanExchangeMultiple()) {
    const bool filter = IsExchangeFilterSlot(ASlot);
    const bool fullSelection = name == SlotFullSelection && ASlot->VBoolean();
    // Switching the full selection off changes nothing: the records checked so far stay checked.
    if (!filter && !fullSelection) return;
    const TSlot* full = SlotByName(SlotFullSelection);
    const bool checkAll = full && full->VBoolean();
    for (qsizetype i = 0; i < FSlots->Count(); ++i) {
      TSlot* slot = FSlots->GetSlot(int(i));
      if (!slot || (slot->IDNameBase() != AgentsSlotDownloadRecords &&
                    slot->IDNameBase() != AgentsSlotUploadRecords))
        continue;
      // A changed filter makes the selection lists judge their records anew. While the full
      // selection is on, they are then checked again; switching it on does the checking only.
      if (filter) slot->Validate(true);
      if (checkAll) slot->CheckAll(true);
    }
  }
}

void TAgent::SlotValueChangedSync(TSlot* ASlot) {
  if (!ASlot) return;
  // Inside a task the window is told through the task's list, and only if there is one and
  // creation is over. Outside a task the slot is updated directly.
  if (FTask && FTask->Active()) {
    if (FGUI && !FCreating) FTask->MessagesToGUI()->AddMessage(msgSlotChanged, ASlot->Index());
    return;
  }
  UpdateGUISlot(ASlot->Index(), false);
}

void TAgent::SlotValueListChanged(TSlot* ASlot) {
  if (ASlot) UpdateGUISlot(ASlot->Index(), true);
}

void TAgent::SlotLimitsChanged(TSlot* ASlot) {
  if (ASlot) MessageToGUI(msgSlotLimitsChanged, ASlot->Index());
}

// ---- message handlers ----

void TAgent::Response_BringChildWindowToFront(TAgentMessage& AMessage) {
  ForwardToGUI(AMessage);
}

void TAgent::Response_ApplyActiveAgents(TAgentMessage& AMessage) {
  // Only the agent's own manager is heeded; another manager's list says nothing about this agent.
  if (!FManager || AMessage.Sender.data() != FManager.data()) return;
  TSlot* slot = SlotByName(SlotManagedActive);
  if (!slot) return;
  const TSlot* active = FManager->SlotByName(QStringLiteral("Active Agents"));
  slot->SetVBoolean(active && active->VAgentChecked(this));
}

void TAgent::Response_ActiveDateChanged(TAgentMessage& AMessage) {
  if (FTimeData) ForwardToGUI(AMessage);
}

void TAgent::Response_ActiveProjectChanged(TAgentMessage& AMessage) {
  if (FTimeData) FTimeData->Response_ActiveProjectChanged(AMessage);
}

void TAgent::Response_AddSlotBlock(TAgentMessage& AMessage) {
  if (!FSlotBlocks) return;
  AddSlotBlockAndSlots(FSlotBlocks.get(), AMessage.Option1);
  FTask->MessagesToGUI()->AddMessage(msgRefreshSlots);
}

void TAgent::Response_AgentAdded(TAgentMessage& AMessage) {
  // Cast to QObject before comparing with the sender: with several bases, the interface pointer
  // can have another address than the QObject part of the same object.
  QObject* projectManager = dynamic_cast<QObject*>(Services().ProjectManager);
  if (FTimeData && projectManager && AMessage.Sender.data() == projectManager)
    FTimeData->NewPackage();
}

void TAgent::Response_AgentRenamed(TAgentMessage& AMessage) {
  // Only an agent that lists the renamed one can be showing its name.
  if (InNetworkLists(AgentOf(AMessage.Sender.data()))) ForwardToGUI(AMessage);
}

void TAgent::Response_SetManagedActive(TAgentMessage& AMessage) {
  if (TSlot* slot = SlotByName(SlotManagedActive)) slot->SetVBoolean(AMessage.Option1 == 1);
}

void TAgent::Response_SetAgentName(TAgentMessage& AMessage) {
  // An empty name is ignored, and so is the present one, which saves a needless announcement.
  if (AMessage.Text1.isEmpty() || AMessage.Text1 == Name()) return;
  if (FDefinition) {
    // Through the "Name" slot, so that the agent's window shows the new name at once.
    if (TSlot* slot = SlotByName(QStringLiteral("Name"))) slot->SetValue(AMessage.Text1);
    // Covers agents without a "Name" slot, and any case in which setting the slot did not bring
    // the text into the record.
    if (FDefinition->Name() != AMessage.Text1) FDefinition->SetName(AMessage.Text1);
    UpdateSystemName();
  } else if (TSlot* slot = SlotByName(SlotSystemName)) {
    slot->SetValue(AMessage.Text1);
  }
}

void TAgent::Response_SetSlotValue(TAgentMessage& AMessage) {
  if (TSlot* slot = SlotByName(AMessage.Text1))
    slot->SetValue(AMessage.Text2);
  else
    FInformer->NotifyFailed(AMessage.Text1, QStringLiteral("Invalid slot name."));
}

void TAgent::Response_CleanRegistry(TAgentMessage&) {
  if (!CanSave()) return;
  // Writes the settings anew from the slots that exist now. This happens in memory: the record is
  // updated where there is one, but nothing is sent to the store, no ini file is written, and the
  // saved state is not moved forward.
  FSlots->WriteToText(FRegistry.get());
  if (!FDefinition) return;
  FDefinition->SetRegistry(FRegistry->Text());
  FSlots->WriteToRecord(FDefinition);
}

void TAgent::Response_ClearInfos(TAgentMessage& AMessage) {
  FInformer->ClearInfos(AMessage.Option1);
}

void TAgent::Response_ClearProject(TAgentMessage& AMessage) {
  if (FTimeData) FTimeData->Response_ClearProject(AMessage);
}

void TAgent::Response_CloseProject(TAgentMessage& AMessage) {
  if (FTimeData) FTimeData->Response_CloseProject(AMessage);
}

void TAgent::Response_CodesChanged(TAgentMessage&) {
  if (!FDefinition || !FDefinition->Modified()) return;
  if (TSlot* slot = SlotByName(QStringLiteral("Code"))) slot->SetValue(FDefinition->Code());
}

void TAgent::Response_ApplyDefaultSetting(TAgentMessage& AMessage) {
  const auto* source = dynamic_cast<const TSlot*>(AMessage.Tag);
  TSlot* slot = source ? SlotByName(source->Name()) : nullptr;
  if (!slot) return;
  if (slot->IsDataType(sviSlotDataType_SelectList)) {
    // The matching slot is found by name. Record lists take over the ID, other lists the position,
    // and a list slot without a value list is left as it is.
    if (!slot->HasValueList()) return;
    slot->LogicOff();
    if (slot->RecordValueList())
      slot->SetValue(source->VID());
    else
      slot->SetValueIndex(source->ValueIndex());
  } else {
    slot->LogicOff();
    slot->SetValue(source->Value());
  }
  // Called directly because the slot's own reaction was switched off. The effects thus follow
  // once, even if the value was already the same.
  SlotValueChangedLogic(slot);
}

void TAgent::Response_ExchangeRefreshSelection(TAgentMessage& AMessage) {
  // Runs the reaction with the value unchanged, which revalidates the selection lists for a filter
  // slot and checks them again for the full selection.
  if (TSlot* slot = SlotByName(AMessage.Text1)) SlotValueChangedLogic(slot);
}

void TAgent::Response_ExchangeDownload(TAgentMessage&) {
  if (EnabledExchangeDownload()) DownloadOwnRecord();
}

void TAgent::Response_ExchangeUpload(TAgentMessage&) {
  if (EnabledExchangeUpload()) UploadOwnRecord();
}

void TAgent::Response_ForecastChanged(TAgentMessage& AMessage) {
  if (FTimeData) ForwardToGUI(AMessage);
}

void TAgent::AdoptEditedSlots(TAgentMessage&) {
  const IAgentWindow* window = Window();
  const TSlotList* copy = window ? window->WorkingSlots() : nullptr;
  // Reset sets the point from which changes count, so that ReapplyModifiedSlots below picks out
  // just what the dialog changed. The copy is matched by position, not by name: the window's
  // working slots must have the same order as the agent's.
  FSlots->Reset();
  FSlots->BeginUpdate();
  if (copy)
    for (qsizetype i = 0; i < FSlots->Count(); ++i)
      if (const TSlot* source = copy->GetSlot(int(i)))
        FSlots->GetSlot(int(i))->AdoptContent(source);
  FSlots->EndUpdate();
  ReapplyModifiedSlots();
  MessageToGUI(msgSlotValuesChanged);
  AfterAcceptSlots();
}

void TAgent::Response_AdoptSlotContent(TAgentMessage& AMessage) {
  const IAgentWindow* window = Window();
  const TSlotList* copy = window ? window->WorkingSlots() : nullptr;
  TSlot* slot = FSlots->GetSlot(AMessage.Option1);
  // Takes over the content only; unlike AdoptEditedSlots, it does not run the slot's reactions
  // from here.
  if (copy && slot) slot->AdoptContent(copy->GetSlot(AMessage.Option1));
}

void TAgent::Response_LanguageChanged(TAgentMessage& AMessage) {
  if (FDefinition) {
    if (TSlot* slot = SlotByName(QStringLiteral("Name"))) {
      // The language has already changed here. With the logic on, the text loaded for display
      // would be treated as typed in and sent to the variant of the new language.
      slot->LogicOff();
      slot->SetValue(FDefinition->MLName(TRecord::ActiveLanguageCode()));
    }
    if (TSlot* slot = SlotByName(QStringLiteral("Info"))) {
      slot->LogicOff();
      slot->SetValue(FDefinition->Info());
    }
    UpdateSystemName();
  }
  if (FTimeData) FTimeData->Response_LanguageChanged(AMessage);
  MessageToGUI(msgLanguageChanged);
}

void TAgent::Response_HeaderCommand(TAgentMessage&) {
  ReloadDefinition();
}

void TAgent::ForwardOrCloseForUser(TAgentMessage& AMessage) {
  // A change of user can make the agent hidden, since some agents are for system administrators
  // only. Its open window must then go rather than be refreshed.
  if (Hidden())
    CloseGUI();
  else
    ForwardToGUI(AMessage);
}

void TAgent::Response_UserProfileChanged(TAgentMessage& AMessage) {
  ForwardOrCloseForUser(AMessage);
}

void TAgent::Response_UserChanged(TAgentMessage& AMessage) {
  ForwardOrCloseForUser(AMessage);
}

void TAgent::Response_OpenProject(TAgentMessage& AMessage) {
  if (FTimeData) FTimeData->Response_OpenProject(AMessage);
}

void TAgent::Response_ProjectTimeSpanChanged(TAgentMessage& AMessage) {
  if (FTimeData) FTimeData->Response_ProjectTimeSpanChanged(AMessage);
}

void TAgent::Response_DefinitionsReloaded(TAgentMessage& AMessage) {
  IRecordStore* store = DefinitionProxy();
  if (store && StoreOf(AMessage.Sender.data()) == store) UpdateSystemName();
  ForwardToGUI(AMessage);
}

void TAgent::SnapVersionSlot(const QString& ASlotName, const TRecord* ARecord) {
  TSlot* slot = SlotByName(ASlotName);
  if (!slot) return;
  // A nil record sets the stamp to 0, so the slot does not go on showing the version of a record
  // that is gone.
  slot->SetVDateTime(RecordStamp(ARecord));
  slot->SnapInitValue();
}

void TAgent::Response_RecordModified(TAgentMessage& AMessage) {
  const IRecordStore* sender = StoreOf(AMessage.Sender.data());
  // Stores are matched by table name and not by identity, because both the local and the remote
  // store of a table report here. The kind of store then picks the slot to update.
  if (!sender || !FDefinition || sender->GetTableName() != FDefinition->TableName()) return;
  if (AMessage.Text1 != FDefinition->ID()) return;
  const TRecordList* records = sender->Records();
  SnapVersionSlot(sender->IsRemoteStore() ? SlotRemoteVersion : SlotLocalVersion,
                  records ? records->GetByID(AMessage.Text1) : nullptr);
}

void TAgent::Response_RefreshDefinition(TAgentMessage& AMessage) {
  IRecordStore* sender = StoreOf(AMessage.Sender.data());
  if (!sender) return;
  TRecordList* records = sender->Records();
  // Binds each list drawn from the sender's records to the same records again with its value kept,
  // so that the list follows their new content.
  for (qsizetype i = 0; records && i < FSlots->Count(); ++i) {
    TSlot* slot = FSlots->GetSlot(int(i));
    if (slot && slot->RecordValueList() == records)
      slot->ChangeValueList(records, slot->Value(), false);
  }
  if (AMessage.Sender.data() == this) MessageToGUI(msgRefreshDefinition);
  if (FDefinition && sender->IsRemoteStore() && sender->GetTableName() == FDefinition->TableName())
    SnapVersionSlot(SlotRemoteVersion, records ? records->GetByID(FDefinition->ID()) : nullptr);
}

void TAgent::Response_TableRecordsSaved(TAgentMessage& AMessage) {
  IRecordStore* store = DefinitionProxy();
  if (!store || StoreOf(AMessage.Sender.data()) != store) return;
  // An empty text stands for the whole table, otherwise it names the one record that was saved.
  if (AMessage.Text1.isEmpty() || AMessage.Text1 == ID()) UpdateModified();
}

void TAgent::Response_BaselineProjectChanged(TAgentMessage& AMessage) {
  if (FTimeData) ForwardToGUI(AMessage);
}

void TAgent::Response_RemoteConnectionNotify(TAgentMessage&) {
  // The record list is fetched again and the slot's value is kept. Slots the agent does not have
  // are passed over, so the library lists need no test.
  const auto rebind = [this](const QString& ASlotName, const QString& ATable) {
    if (TSlot* slot = SlotByName(ASlotName))
      slot->ChangeValueList(MetadataRecords(ATable), slot->Value(), false);
  };
  const QString user = QStringLiteral("User");
  const QString division = QStringLiteral("Division");
  rebind(SlotReadUser, user);
  rebind(SlotWriteUser, user);
  rebind(SlotLibUser, user);
  rebind(SlotReadDomain, division);
  rebind(SlotWriteDomain, division);
  rebind(SlotLibDomain, division);
  if (!CanExchangeMultiple()) return;
  rebind(SlotReadableByUser, user);
  rebind(SlotWritableByUser, user);
  rebind(SlotAuthoredByUser, user);
  rebind(SlotReadableByDomain, division);
  rebind(SlotWritableByDomain, division);
}

void TAgent::Response_ExchangeSnap(TAgentMessage&) {
  if (EnabledExchangeDownload()) TakeRemoteSnapshot();
}

void TAgent::Response_DeleteSlotBlock(TAgentMessage& AMessage) {
  if (!FSlotBlocks) return;
  // Only a user's command (from a window, not from an agent) asks before deleting all blocks.
  const bool fromUser = !AgentOf(AMessage.Sender.data());
  if (DeleteSlotBlockAndSlots(FSlotBlocks.get(), AMessage.Option1, fromUser))
    FTask->MessagesToGUI()->AddMessage(msgRefreshSlots);
}

void TAgent::Response_ChangeValueList(TAgentMessage& AMessage) {
  IRecordStore* store = CachedCast<IRecordStore>(AMessage.Tag);
  if (!store || AgentOf(AMessage.Tag) == this) return;
  const TRecordList* records = store->Records();
  if (!records) return;
  // Slots that choose from the records of the store named in the tag let go of them but keep their
  // value. The store's own agent has returned above.
  for (qsizetype i = 0; i < FSlots->Count(); ++i) {
    TSlot* slot = FSlots->GetSlot(int(i));
    if (slot && slot->RecordValueList() == records)
      slot->ChangeValueList(nullptr, slot->Value(), false);
  }
}

void TAgent::Response_SaveAgent(TAgentMessage& AMessage) {
  if (!CanSave()) return;
  // The settings text is rewritten only when a savable slot changed, but the record's fields are
  // written on every save. Option1 other than 0 keeps the definition's store from being told here.
  const bool changes = FSlots->RegistryModified();
  if (changes) FSlots->WriteToText(FRegistry.get());
  if (FDefinition) {
    if (changes) FDefinition->SetRegistry(FRegistry->Text());
    FSlots->WriteToRecord(FDefinition);
    if (AMessage.Option1 == 0) SendToDefinitionStore(msgCheckDefinition);
  } else if (!SaveRegistryToIniFile()) {
    return; // still unsaved: a later save tries again
  }
  // Comes after a successful save only. Moving the saved state forward earlier would make the
  // agent look unmodified while its file still holds the old settings.
  FSlots->SnapRegistry();
  UpdateModified();
}

void TAgent::Response_SaveSlot(TAgentMessage& AMessage) {
  TSlot* slot = SlotByName(AMessage.Text1);
  if (!slot) return;
  // Replaces just this slot's entry, so other unsaved edits do not reach the stored settings. They
  // stay marked, because only this slot takes its value as saved below.
  if (slot->Savable()) FRegistry->ReplaceSlot(slot);
  if (FDefinition) {
    FDefinition->SetRegistry(FRegistry->Text());
    slot->WriteToRecord(FDefinition);
    SendToDefinitionStore(msgCheckDefinition);
  } else if (!SaveRegistryToIniFile()) {
    return; // still unsaved: a later save tries again
  }
  slot->SnapRegistryValue();
  UpdateModified();
}

void TAgent::Response_ShowAgent(TAgentMessage& AMessage) {
  // Any other state is ignored. With automatic restoring on, the number matters only when the
  // window is made now.
  if (AMessage.Option1 >= 0 && AMessage.Option1 <= 2) Show(AMessage.Option1, true);
}

void TAgent::Response_SynchronizeDownstream(TAgentMessage& AMessage) {
  if (const auto* source = dynamic_cast<const TSlot*>(AMessage.Tag)) {
    if (TSlot* slot = SlotByName(source->Name())) slot->AdoptValue(source);
    // Passed on even when this agent has no such slot, so an agent in between does not cut off
    // those below it. Response_SynchronizeSubs differs in stopping here.
    FTask->MessagesToSubAgents()->AddMessage(AMessage);
  }
}

void TAgent::Response_SynchronizeSubs(TAgentMessage& AMessage) {
  if (const auto* source = dynamic_cast<const TSlot*>(AMessage.Tag))
    if (TSlot* slot = SlotByName(source->Name())) slot->AdoptValue(source);
}

void TAgent::Response_TimeDataRebuilt(TAgentMessage& AMessage) {
  if (FTimeData) ForwardToGUI(AMessage);
}

void TAgent::Response_TimeDataValuesChanged(TAgentMessage& AMessage) {
  if (FTimeData) ForwardToGUI(AMessage);
}

void TAgent::Response_TotalTimeSpanChanged(TAgentMessage& AMessage) {
  if (FTimeData) FTimeData->Response_TotalTimeSpanChanged(AMessage);
}

void TAgent::Response_TimeSpanChanged(TAgentMessage& AMessage) {
  if (FTimeData) ForwardToGUI(AMessage);
}

void TAgent::Response_ManagedSetChanged(TAgentMessage& AMessage) {
  if (!FManager || AMessage.Sender.data() != FManager.data()) return;
  TSlot* slot = SlotByName(SlotManagedVisible);
  if (!slot) return;
  const TSlot* visible = FManager->SlotByName(QStringLiteral("Visible Agents"));
  // The flag takes the manager's word: told back, the manager would only set its list to what
  // it holds, once for each of thousands of agents a download makes.
  const TAgent* const outer = std::exchange(AgentsFollowingManager(), this);
  slot->SetVBoolean(visible && visible->VAgentChecked(this));
  // Put back to what it was and not just cleared, because setting the flag can reach another agent
  // that is in the middle of the same step on this thread.
  AgentsFollowingManager() = outer;
}

void TAgent::Response_WashSlot(TAgentMessage& AMessage) {
  TSlot* slot = SlotByName(AMessage.Text1);
  if (slot && slot->Editable() && slot->HasValueList()) slot->Wash();
}

void TAgent::Refresh() {
  MessageToGUI(msgRefreshWindow);
}

// ---- exchange of the own record ----

void TAgent::DownloadOwnRecord() {
  IRecordStore* store = DefinitionProxy();
  // Only a local user store exchanges records. A store also implies a definition, so the
  // definition is used below without a test.
  if (!store || !store->IsLocalUserStore()) return;
  if (TAgent* storeAgent = dynamic_cast<TAgent*>(store)) {
    // The store downloads what its own slots select, so the selection is set to this one record
    // and the limit to modified records is lifted, which could leave it out. Both stay set
    // afterwards. Build then reads the fresh record into the slots.
    if (TSlot* slot = storeAgent->SlotByName(AgentsSlotDownloadRecords))
      slot->SetValue(FDefinition->ID());
    if (TSlot* slot = storeAgent->SlotByName(AgentsSlotModifiedOnly)) slot->SetVBoolean(false);
  }
  store->DownloadRecords(true);
  Build();
  FTask->MessagesToGUI()->AddMessage(msgRefreshSlots);
}

void TAgent::UploadOwnRecord() {
  IRecordStore* store = DefinitionProxy();
  if (!store || !store->IsLocalUserStore()) return;
  if (TAgent* storeAgent = dynamic_cast<TAgent*>(store)) {
    if (TSlot* slot = storeAgent->SlotByName(AgentsSlotUploadRecords))
      slot->SetValue(FDefinition->ID());
    // With the two switches off, the permission lists of the store agent are disabled (see
    // SlotGetEnabled). No rebuild follows, as sending the record leaves the slots as they are.
    for (const QString& name : {AgentsSlotModifiedOnly, SlotModifyRead, SlotModifyWrite})
      if (TSlot* slot = storeAgent->SlotByName(name)) slot->SetVBoolean(false);
  }
  store->UploadRecords(true);
}

void TAgent::TakeRemoteSnapshot() {
  if (FDefinition) SendToDefinitionStore(msgTakeRemoteSnapshot);
}

// ---- properties ----

TAgentList* TAgent::OwnerList() const {
  return CachedCast<TAgentList>(FOwner);
}

IAgentDirectory* TAgent::AgentDirectory() const {
  return dynamic_cast<IAgentDirectory*>(FOwner);
}

IAgentManager* TAgent::ManagerInterface() const {
  return CachedCast<IAgentManager>(FManager.data());
}

TSafeObjectList* TAgent::SuperAgentList() const {
  return FSuperAgents.get();
}

TSafeObjectList* TAgent::SubAgentList() const {
  return FSubAgents.get();
}

bool TAgent::CanSave() const {
  // Settings live either in the definition or in an ini file; an agent with neither ignores saving
  // and cleaning.
  return FDefinition || !IniFile().isEmpty();
}

IRecordStore* TAgent::DefinitionProxy() const {
  return FDefinition ? FDefinition->Proxy() : nullptr;
}

TRecord* TAgent::RemoteDefinition() const {
  return FDefinition ? FDefinition->Remote() : nullptr;
}

bool TAgent::EnabledExchangeDownload() const {
  const ISystemAgent* system = Services().SystemAgent;
  // Downloading asks only for a connection, uploading for a user who is logged in.
  return CanExchange() && system && system->GetOnline();
}

bool TAgent::EnabledExchangeUpload() const {
  const IUserAgent* user = Services().UserAgent;
  return CanExchange() && user && user->GetLoggedIn();
}

bool TAgent::HasLibrary() const {
  return FDefinition && FDefinition->IsValidField(QStringLiteral("PermWriteLib"));
}

bool TAgent::GetHidden() const {
  if (!FSysAdminOnly) return false;
  const IUserAgent* user = Services().UserAgent;
  // A missing user agent counts as no administrator, so a restricted agent is hidden in doubt.
  return !user || !user->GetIsSysAdmin();
}

bool TAgent::Modified() const {
  const TSlot* slot = SlotByName(SlotSystemModified);
  return slot && slot->VBoolean();
}

bool TAgent::ManagedVisible() const {
  const TSlot* slot = SlotByName(SlotManagedVisible);
  return slot && slot->VBoolean();
}

bool TAgent::ManagedActive() const {
  const TSlot* slot = SlotByName(SlotManagedActive);
  return slot && slot->VBoolean();
}

QString TAgent::GetCaption() const {
  const QString classCaption = ClassCaption();
  if (classCaption.isEmpty()) return FName;
  // In one piece: sorting thousands of agents asks each for its caption.
  QString caption;
  // The 3 is for the brackets and the space: "A Report" and "Sales" give "[A Report] Sales", 8 + 5
  // + 3 = 16 characters, so the text is never enlarged while it is put together.
  caption.reserve(classCaption.size() + FName.size() + 3);
  caption.append(QLatin1Char('[')).append(classCaption).append(QLatin1String("] ")).append(FName);
  return caption;
}

QString TAgent::GetCode() const {
  return FDefinition ? FDefinition->Code() : QString();
}

// A shorter caption for lists within one category: the class code is shown without the category,
// and only when the manager has more than one class.
QString TAgent::IntraCategoryCaption() const {
  const IAgentManager* manager = ManagerInterface();
  if (manager && manager->ManagedClassCount() > 1 && !FClassCode.isEmpty())
    return QLatin1Char('[') + FClassCode + QStringLiteral("] ") + FName;
  return FName;
}

QString TAgent::GetIniFile() const {
  // Empty for an agent with a definition, whose settings are in the record. LoadRegistry, CanSave
  // and the saving handlers rely on the empty text to tell the two kinds apart.
  if (FDefinition) return {};
  const ISystemAgent* system = Services().SystemAgent;
  const QString folder = system ? system->IniFolder() : QString();
  if (folder.isEmpty()) return {};
  // An identity is outside text for the file system: one component, kept inside the folder.
  return JoinUnderRoot(folder, Identity() + QStringLiteral(".ini"));
}

bool TAgent::IsMissing(const void* AObject, const QString& AText) const {
  if (AObject) return false;
  if (!AText.isEmpty()) FInformer->NotifyFailed(AText);
  return true;
}

bool TAgent::IsRelatedRecord(const TRecord* ARecord, const IRecordStore*) const {
  return ARecord && ARecord == FDefinition;
}

void TAgent::SetVisited(bool AValue) {
  if (Hidden()) return;
  if (AValue != FVisited) {
    FVisited = AValue;
    FMessenger->SendToGUIMain(msgVisitedChanged, AValue ? 1 : 0);
  }
  // Runs even if the agent was visited before, because a visit answers a later resubmission too.
  // Setting visited to false leaves that mark alone.
  if (FVisited) SetReSubmitted(false);
}

void TAgent::SetReSubmitted(bool AValue) {
  if (AValue == FReSubmitted) return;
  FReSubmitted = AValue;
  FMessenger->SendToGUIMain(msgReSubmittedChanged, AValue ? 1 : 0);
}
