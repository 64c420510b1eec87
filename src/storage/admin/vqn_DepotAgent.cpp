/*
 * Shares library files through the remote "Depot" store: it zips local files into depot rows,
 * unpacks rows into library folders, and deletes on either side. Every library of the four library
 * managers gets a block holding one check list of remote files and one of local files.
 * FRemoteSource and FTransferMode pick which of the two lists is enabled, and Run turns the same
 * flags into upload, download or delete. The cached library definition decides what is enabled,
 * while transfers and remote deletion ask the server again per library. Blocks are rebuilt when
 * managers change, and remote lists are repointed when the connection changes.
 */
#include "storage/admin/vqn_DepotAgent.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_FileStamps.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "storage/admin/vqn_DepotArchive.h"
#include "storage/remote/vqn_Agents_RemoteProxy.h"
#include "storage/vqn_SystemAgent.h"
#include "storage/vqn_UserAgent.h"

namespace {

// The QPointer turns null when the agent is destroyed, so Instance returns null then instead of a
// dangling pointer.
QPointer<TDepotAgent> GDepotAgent;

// These texts are the keys for SlotByName and for the name comparisons in SlotValueChangedLogic
// and SlotGetEnabled, so a slot must be created and looked up through the same constant.
const QString DepotSlotSource = QStringLiteral("Source");
const QString DepotSlotAction = QStringLiteral("Action");
const QString DepotSlotModifiedOnly = QStringLiteral("Transfer Modified Only");
const QString DepotSlotSyncRead = QStringLiteral("Sync Reading Permission with Metadata");
const QString DepotSlotReadDomain = QStringLiteral("Reading Permission Domain");
const QString DepotSlotReadUser = QStringLiteral("Reading Permission User");
const QString DepotSlotSyncWrite = QStringLiteral("Sync Writing Permission with Metadata");
const QString DepotSlotWriteDomain = QStringLiteral("Writing Permission Domain");
const QString DepotSlotWriteUser = QStringLiteral("Writing Permission User");
// This and the next constant are only prefixes: RebuildLibraryBlocks appends a space and the block
// number, as in "Remote Files 0".
const QString DepotRemoteFiles = QStringLiteral("Remote Files");
const QString DepotLocalFiles = QStringLiteral("Local Files");
const QString DepotFileField = QStringLiteral("File");
const QString DepotExists =
    QStringLiteral("File already exists and mode set to \"modified only\".");

// Prefers the server's rows and falls back to the local store of the same table. The result is
// null when neither exists, and the slots are then created without a value list.
TRecordList* DepotMetadataRecords(const QString& ATable) {
  const IStoreDirectory* stores = Services().Stores;
  IRecordStore* store = stores ? stores->GetRemoteProxyByTable(ATable) : nullptr;
  if (!store && stores) store = stores->GetProxyAllByTable(ATable);
  return store ? store->Records() : nullptr;
}

} // namespace

// The function-local static registers the class once, on the first call, and later calls return
// the same pointer.
const TAgentClass* TDepotAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TDepotAgent, TAgent>();
  return cls;
}

TDepotAgent::TDepotAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TDepotAgent::~TDepotAgent() = default;

TDepotAgent* TDepotAgent::Instance() {
  return GDepotAgent.data();
}

// The position in this list is the manager number used everywhere else: in ManagerIndex, in
// Option1 of the task messages, and in FileFolder, which treats index 3 differently. Reordering or
// inserting entries changes all of these, and the range tests 0 to 3 have to follow the length.
QStringList TDepotAgent::LibraryManagerClasses() {
  return {QStringLiteral("TResourceManager"), QStringLiteral("TReportManager"),
          QStringLiteral("TModelManager"), QStringLiteral("TProjectGroupManager")};
}

// The agent makes itself reachable through Instance here; if a second one were composed, it would
// take the place of the first.
void TDepotAgent::ComposeIdentity() {
  TAgent::ComposeIdentity();
  FName = QStringLiteral("File Sharing");
  GDepotAgent = this;
}

void TDepotAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 6;
  FCanRefresh = true;
  FCanRun = true;
}

// The order of the entries matters: "Local" and "Delete" stand for false, "Remote" and "Transfer"
// for true, which is how FRemoteSource and FTransferMode read the slots. CreateSlots passes on raw
// pointers to both lists, so they must exist before it runs.
void TDepotAgent::CreateObjects() {
  TAgent::CreateObjects();
  FSVLSource = std::make_unique<TSafeStringList>();
  FSVLSource->Add(QStringLiteral("Local"));
  FSVLSource->Add(QStringLiteral("Remote"));
  FSVLAction = std::make_unique<TSafeStringList>();
  FSVLAction->Add(QStringLiteral("Delete"));
  FSVLAction->Add(QStringLiteral("Transfer"));
}

// Creates the fixed slots only. The "Library" header comes last because RebuildLibraryBlocks adds
// the check lists of the single libraries after it.
void TDepotAgent::CreateSlots() {
  TAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  l->AddSlotHeader(QStringLiteral("Header Mode"), QStringLiteral("Mode"));
  l->AddSlotBoolean(DepotSlotSource, QString(), FSVLSource.get(), true, true);
  l->AddSlotBoolean(DepotSlotAction, QString(), FSVLAction.get(), true, true);
  l->AddSlotBoolean(DepotSlotModifiedOnly, QStringLiteral("Modified Only"), true, true);
  // The reading and the writing check lists share these two record lists, so both offer the same
  // divisions and users.
  TRecordList* divisions = DepotMetadataRecords(QStringLiteral("Division"));
  TRecordList* users = DepotMetadataRecords(QStringLiteral("User"));
  l->AddSlotHeader(QStringLiteral("Header Reading Permission"),
                   QStringLiteral("Reading Permissions"));
  l->AddSlotBoolean(DepotSlotSyncRead, QStringLiteral("Sync with Metadata"), true, true);
  l->AddSlotCheckList(DepotSlotReadDomain, QStringLiteral("Division"), divisions, QString(), true)
      ->SetInitSavable(false);
  l->AddSlotCheckList(DepotSlotReadUser, QStringLiteral("User"), users, QString(), true)
      ->SetInitSavable(false);
  l->AddSlotHeader(QStringLiteral("Header Writing Permission"),
                   QStringLiteral("Writing Permissions"));
  l->AddSlotBoolean(DepotSlotSyncWrite, QStringLiteral("Sync with Metadata"), true, true);
  l->AddSlotCheckList(DepotSlotWriteDomain, QStringLiteral("Division"), divisions, QString(), true)
      ->SetInitSavable(false);
  l->AddSlotCheckList(DepotSlotWriteUser, QStringLiteral("User"), users, QString(), true)
      ->SetInitSavable(false);
  l->AddSlotHeader(QStringLiteral("Header Library"), QStringLiteral("Library"));
}

// Option1 carries the manager number: 0 to 3 limits the task to that manager's libraries, and a
// value outside that range means all of them. DownloadAllFiles takes no number and covers every
// library.
void TDepotAgent::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  // The message numbered for deleting depot files carries this name among the message IDs.
  FTaskEvents->AddTask(msgDeleteDepotFiles,
                       [this](TAgentMessage& AMessage) { DeleteFiles(AMessage.Option1); });
  FTaskEvents->AddTask(msgDepotDownload,
                       [this](TAgentMessage& AMessage) { DownloadFiles(AMessage.Option1); });
  FTaskEvents->AddTask(msgSelectRefreshDownload, [this](TAgentMessage&) { DownloadAllFiles(); });
  FTaskEvents->AddTask(msgDepotSelectAll,
                       [this](TAgentMessage& AMessage) { SelectAll(AMessage.Option1, true); });
  FTaskEvents->AddTask(msgDepotUnselectAll,
                       [this](TAgentMessage& AMessage) { SelectAll(AMessage.Option1, false); });
  FTaskEvents->AddTask(msgUploadRecords,
                       [this](TAgentMessage& AMessage) { UploadFiles(AMessage.Option1); });
}

// The first set of blocks is built after the base class has finished. Managers that join or change
// later bring about a rebuild through the responses at the end.
void TDepotAgent::DoFinalize() {
  TAgent::DoFinalize();
  RebuildLibraryBlocks();
}

// ---- libraries ----

TAgent* TDepotAgent::LibraryManager(int AIndex) const {
  // An index out of range, an owner that is no TAgentContainer and a manager that is not there all
  // give null. With several matching agents the first in the container's order wins.
  const QStringList classes = LibraryManagerClasses();
  if (AIndex < 0 || AIndex >= classes.size()) return nullptr;
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  if (!container) return nullptr;
  for (TAgent* agent : container->Managers().AgentsInOrder())
    if (agent && agent->AgentClass()->InheritsFrom(classes.at(AIndex))) return agent;
  return nullptr;
}

// The null test is needed because LibraryManager returns null for an absent manager, and a null
// sender would otherwise compare equal to it.
bool TDepotAgent::IsLibraryManager(const QObject* AObject) const {
  for (int i = 0; i < LibraryManagerClasses().size(); ++i)
    if (AObject && LibraryManager(i) == AObject) return true;
  return false;
}

// The first of the three slots that exists decides, even if its folder is empty; the later names
// are not tried after that. An empty result means the library has no usable folder.
QString TDepotAgent::LibraryFolder(const TAgent* ALibrary) {
  if (!ALibrary || !ALibrary->Slots()) return {};
  for (const char* name : {"Resource Folder", "Template Folder", "Folder"})
    if (const TSlot* slot = ALibrary->Slots()->GetSlotByName(QLatin1String(name)))
      return NormalizeSeparators(slot->VFolder());
  return {};
}

// Works out where a file of the block belongs from its name alone. Upload, download and delete all
// use it, so they agree on the path, and they treat an empty result as a refusal. A name that is
// not plain is turned down before any path is put together.
QString TDepotAgent::FileFolder(const TLibraryBlock& ABlock, const QString& AName) const {
  if (!IsPlainFileName(AName)) return {};
  const QString folder = LibraryFolder(ABlock.Library.data());
  // Only libraries of manager 3, the project groups, sort files into subfolders. For the others
  // the library folder is the final answer, whatever the name looks like.
  if (folder.isEmpty() || ABlock.ManagerIndex != 3) return folder;
  const QString code = FileNameTimeCode(AName);
  // A project group file whose name yields no time code lies directly in the library folder.
  if (code.isEmpty()) return folder;
  return JoinUnderRoot(folder, code);
}

// Looked up anew on each call, because the remote store can come and go with the connection.
// Callers have to expect null.
TRemoteProxy* TDepotAgent::DepotStore() const {
  const IStoreDirectory* stores = Services().Stores;
  return stores
             ? dynamic_cast<TRemoteProxy*>(stores->GetRemoteProxyByTable(QStringLiteral("Depot")))
             : nullptr;
}

// Starts over completely: the old slots go, then the blocks, then both are made again, so earlier
// file selections are lost. Numbering restarts at 0 and runs on across managers: two resource
// libraries and one report library get the numbers 0, 1 and 2.
void TDepotAgent::RebuildLibraryBlocks() {
  // The slots are removed before FBlocks is cleared because each local slot shows the LocalFiles
  // list its block owns. The index is looked up afresh for every name, since a removal shifts the
  // slots behind it.
  for (const auto& block : FBlocks)
    for (const QString& name : {block->RemoteSlot, block->LocalSlot})
      if (const qsizetype index = FSlots->IndexOfName(name); index >= 0)
        FSlots->RemoveSlot(int(index));
  FBlocks.clear();
  WatchDepot();
  // May be null while there is no connection. The remote slots are then created without a list,
  // and Response_RemoteConnectionNotify fills them in later.
  TRemoteProxy* depot = DepotStore();
  int number = 0;
  for (int m = 0; m < LibraryManagerClasses().size(); ++m) {
    const auto* manager = dynamic_cast<const TAgentManager*>(LibraryManager(m));
    const TUniformAgentList* agents = manager ? manager->Agents() : nullptr;
    for (qsizetype i = 0; agents && i < agents->Count(); ++i) {
      // The library is not owned by the block and may vanish before it, which is why the other
      // methods test block->Library before they use it.
      TAgent* library = agents->GetAgent(i);
      if (!library) continue;
      auto block = std::make_unique<TLibraryBlock>();
      block->Library = library;
      block->ManagerIndex = m;
      const IRecordStore* store = library->DefinitionProxy();
      // Kept as text because it is compared with the table ID field of the depot rows, which is
      // read as a string.
      block->TableID = store ? QString::number(store->TableID()) : QString();
      block->LocalFiles = std::make_unique<TFileRecordList>(nullptr, true);
      block->RemoteSlot = DepotRemoteFiles + QLatin1Char(' ') + QString::number(number);
      block->LocalSlot = DepotLocalFiles + QLatin1Char(' ') + QString::number(number);
      // All remote slots show the same depot rows; IsValidSlotRecord narrows each one down to the
      // rows of its own library.
      TSlot* remote = FSlots->AddSlotCheckList(block->RemoteSlot, library->Caption(),
                                               depot ? depot->Records() : nullptr, QString(), true);
      remote->SetInitSavable(false);
      remote->SetInstance(number);
      TSlot* local = FSlots->AddSlotCheckList(block->LocalSlot, library->Caption(),
                                              block->LocalFiles.get(), QString(), true);
      local->SetInitSavable(false);
      local->SetInstance(number);
      ScanLocalFiles(*block);
      // Moving the unique_ptr leaves the block at its heap address, so the list pointer already
      // given to the local slot stays valid. The local variable is null afterwards, so the scan
      // has to come first.
      FBlocks.push_back(std::move(block));
      ++number;
    }
  }
  MessageToGUI(msgRefreshSlots);
}

// Matches by slot name, for the remote and the local slot alike. Null means the slot is one of the
// fixed ones.
TLibraryBlock* TDepotAgent::BlockOfSlot(const TSlot* ASlot) const {
  if (!ASlot) return nullptr;
  for (const auto& block : FBlocks)
    if (ASlot->Name() == block->RemoteSlot || ASlot->Name() == block->LocalSlot) return block.get();
  return nullptr;
}

// Fills the block's list from the disk. The list is emptied before the checks, so a library
// without a definition or with a missing folder ends up with no files rather than with outdated
// ones.
void TDepotAgent::ScanLocalFiles(TLibraryBlock& ABlock) {
  ABlock.LocalFiles->Clear();
  const TAgent* library = ABlock.Library.data();
  const QString root = LibraryFolder(library);
  if (!library || !library->HasDefinition() || root.isEmpty() || !QFileInfo(root).isDir()) return;
  // Holds the folders still to be read. Subfolders are put in front, so with "a" and "b" below the
  // root, the root's files are listed first, then those of "b", then those of "a".
  QStringList work{root};
  while (!work.isEmpty()) {
    const QString folder = work.takeFirst();
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
      // Links are passed over, files and folders alike, so the scan does not follow them out of
      // the library folder.
      if (entry.isSymLink()) continue;
      if (entry.isDir()) {
        // The test against root limits the depth to one level: a folder inside a subfolder is
        // never queued, even if its name would be valid.
        if (folder == root && library->IsValidLibrarySubFolder(entry.fileName()))
          work.prepend(entry.filePath());
      } else if (library->IsValidLibraryFile(entry.fileName())) {
        // The call passes only the bare name and not the subfolder, so later steps get the folder
        // back from the name through FileFolder.
        ABlock.LocalFiles->AddFileRecord(entry.fileName(), ABlock.TableID, library->ID(),
                                         entry.lastModified());
      }
    }
  }
}

// Rescans the libraries one by one and drops the local selections. If the user breaks off, the
// blocks not yet reached keep their old lists and selections.
void TDepotAgent::RefreshUpload() {
  Progress().Init(int(FBlocks.size()), QStringLiteral("Progress"), true);
  for (const auto& block : FBlocks) {
    if (Progress().IncCheckBreakByUser(QStringLiteral("Scanning local libraries ..."))) break;
    TSlot* local = SlotByName(block->LocalSlot);
    // Cleared before the scan because ScanLocalFiles empties the very list that the slot's checked
    // IDs refer to. The list is handed over again afterwards so that the slot takes up the new
    // records.
    if (local) local->Clear(true);
    ScanLocalFiles(*block);
    if (local) local->ChangeValueList(block->LocalFiles.get(), QString(), true);
  }
  Progress().Stop();
  MessageToGUI(msgRefreshSlots);
}

// ---- permissions ----

bool TDepotAgent::CanRead(const TLibraryBlock& ABlock) const {
  // Judges by the local copy of the definition, which is quick enough for enabling slots and
  // counting files. ConfirmPermission asks the server before anything is transferred.
  const TUserAgent* user = TUserAgent::Instance();
  const TAgent* library = ABlock.Library.data();
  return user && library && user->CanReadRecord(library->Definition());
}

bool TDepotAgent::CanWrite(const TLibraryBlock& ABlock) const {
  // Without a user agent or a library the answer is no. The right asked for is the one on the
  // library, which differs from the right to write a single depot row.
  const TUserAgent* user = TUserAgent::Instance();
  const TAgent* library = ABlock.Library.data();
  return user && library && user->CanWriteLibrary(library->Definition());
}

// Has three outcomes. False means the value could not be had, and a failed lookup has already been
// reported. True with AFound unset means there is no remote store and AValue comes from the local
// definition. True with AFound set means AValue is what the server holds now.
bool TDepotAgent::ServerPermission(const TLibraryBlock& ABlock, const QString& AField,
                                   QString& AValue, bool& AFound) {
  AValue.clear();
  AFound = false;
  const TAgent* library = ABlock.Library.data();
  const TRecord* definition = library ? library->Definition() : nullptr;
  if (!definition) return false;
  const IRecordStore* local = library->DefinitionProxy();
  const IStoreDirectory* stores = Services().Stores;
  auto* remote = dynamic_cast<TRemoteProxy*>(
      stores && local ? stores->GetRemoteProxyByTable(local->GetTableName()) : nullptr);
  if (!remote) {
    AValue = definition->StrValuesByName(AField);
    return true;
  }
  const QString error = remote->LookupValueByID(definition->ID(), AField, AValue);
  if (IsError(error)) {
    FInformer->NotifyDefect(library->Caption(),
                            QStringLiteral("Unable to retrieve exchange permissions: ") + error);
    return false;
  }
  AFound = true;
  return true;
}

// Repeats the permission check against the server's current text, since the local definition may
// be out of date. It is called once per library, before the first file is touched.
bool TDepotAgent::ConfirmPermission(const TLibraryBlock& ABlock, bool AWriting) {
  const TUserAgent* user = TUserAgent::Instance();
  const TAgent* library = ABlock.Library.data();
  const TRecord* definition = library ? library->Definition() : nullptr;
  if (!user || !definition) return false;
  QString value;
  bool found = false;
  if (!ServerPermission(ABlock,
                        AWriting ? QStringLiteral("PermWriteLib") : QStringLiteral("PermRead"),
                        value, found))
    return false;
  // Without a remote store of the definitions there is nothing to confirm against.
  if (!found) return true;
  // Only the permission text comes from the server; the owner is taken from the local definition.
  return user->CanReadWrite(definition->UserID(), value, definition);
}

// Decides for another account, the uploader of a file, whether its rights cover the library.
// Example: user 7 with the confirmed divisions 3 and 5 has the tokens U7, D0, D3 and D5; the
// permissions "U2,D5" let him through by D5, while "U2,D4" do not.
bool TDepotAgent::MayWriteLibraryAs(const QString& AUserID, const QString& AOwner,
                                    const QString& APermissions) {
  // An unknown uploader must be refused first, because the owner is empty too when the library has
  // no definition and the two would then compare equal.
  if (AUserID.isEmpty()) return false;
  if (AUserID == QLatin1String("1") || AUserID == AOwner) return true;
  // The uploader's tokens as the account table names them: his own, the common division's and
  // his confirmed divisions'.
  QStringList tokens{QStringLiteral("U") + AUserID, QStringLiteral("D0")};
  const IStoreDirectory* stores = Services().Stores;
  const IRecordStore* accounts =
      stores ? stores->GetRemoteProxyByTable(QStringLiteral("User")) : nullptr;
  const TRecord* account =
      accounts && accounts->Records() ? accounts->Records()->GetByID(AUserID) : nullptr;
  // An account that the server's user table does not show cannot be checked, so it counts as not
  // permitted.
  if (!account) return false;
  QString confirmed = account->StrValuesByName(QStringLiteral("DivisionConf"));
  // The quotes are stripped before splitting, so that "3","5" becomes the tokens D3 and D5.
  confirmed.remove(QLatin1Char('"'));
  for (const QString& division : confirmed.split(QLatin1Char(','), Qt::SkipEmptyParts))
    tokens << QStringLiteral("D") + division.trimmed();
  const QStringList granted = APermissions.split(QLatin1Char(','), Qt::SkipEmptyParts);
  return std::any_of(tokens.cbegin(), tokens.cend(),
                     [&granted](const QString& AToken) { return granted.contains(AToken); });
}

// At most one list of a block is enabled, since one needs FRemoteSource set and the other needs it
// unset. Downloading requires the reading right, while uploading and remote deletion require the
// writing right.
bool TDepotAgent::BlockSlotEnabled(const TLibraryBlock& ABlock, bool ARemote) const {
  if (ARemote)
    return FRemoteSource &&
           ((FTransferMode && CanRead(ABlock)) || (!FTransferMode && CanWrite(ABlock)));
  // Deleting local files asks for no library right, as it changes nothing on the server.
  return !FRemoteSource && ((FTransferMode && CanWrite(ABlock)) || !FTransferMode);
}

// Filters the depot rows shared by all remote slots. A row belongs to the library only if both
// table ID and record ID match, because record IDs of different tables may coincide. Local slots
// and the fixed ones are left to the base class.
bool TDepotAgent::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  const TLibraryBlock* block = BlockOfSlot(ASlot);
  if (!block || !ARecord || ASlot->Name() != block->RemoteSlot)
    return TAgent::IsValidSlotRecord(ASlot, ARecord);
  if (ARecord->StrValuesByName(DepotField::TableID) != block->TableID) return false;
  if (!block->Library || ARecord->StrValuesByName(DepotField::RecordID) != block->Library->ID())
    return false;
  if (FTransferMode) return true;
  // Reached only in delete mode: a row is offered for deletion only if the user may write that
  // very row.
  const TUserAgent* user = TUserAgent::Instance();
  return user && user->CanWriteRecord(ARecord);
}

// No file is counted twice, because BlockSlotEnabled accepts at most one of the two lists of a
// block. A manager number outside 0 to 3 counts all libraries.
int TDepotAgent::CountSelectedFiles(int AManager) const {
  int count = 0;
  for (const auto& block : FBlocks) {
    if (AManager >= 0 && AManager <= 3 && block->ManagerIndex != AManager) continue;
    for (const bool remote : {true, false}) {
      const TSlot* slot = SlotByName(remote ? block->RemoteSlot : block->LocalSlot);
      if (slot && BlockSlotEnabled(*block, remote)) count += slot->VCheckedCount();
    }
  }
  return count;
}

// A library adds one at most, as its remote and local lists are never enabled together.
int TDepotAgent::CountEnabledLibraries(int AManager) const {
  int count = 0;
  for (const auto& block : FBlocks) {
    if (AManager >= 0 && AManager <= 3 && block->ManagerIndex != AManager) continue;
    for (const bool remote : {true, false})
      if (BlockSlotEnabled(*block, remote)) ++count;
  }
  return count;
}

// ---- slots ----

void TDepotAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  // Read before the flags change, so that leaving delete mode is noticed as well as entering it.
  // Going from "Delete" to "Transfer" clears the selection because of wasDelete; the other way
  // round, the new value of FTransferMode does it. Changing the source in transfer mode keeps both
  // selections.
  const bool wasDelete = !FTransferMode;
  if (name == DepotSlotSource) {
    FRemoteSource = ASlot->VBoolean();
  } else if (name == DepotSlotAction) {
    FTransferMode = ASlot->VBoolean();
  } else if (name == DepotSlotModifiedOnly) {
    FTransferModifiedOnly = ASlot->VBoolean();
    // This switch does not affect which files may be selected, so the selection stays.
    return;
  } else {
    return;
  }
  // Nothing stays selected for deletion.
  if (wasDelete || !FTransferMode) UncheckFiles(true, true);
}

// The two flags pick the lists to clear, so that a logout can drop the local selection alone.
void TDepotAgent::UncheckFiles(bool ARemote, bool ALocal) {
  for (const auto& block : FBlocks) {
    if (TSlot* slot = ARemote ? SlotByName(block->RemoteSlot) : nullptr) slot->UnCheckAll(true);
    if (TSlot* slot = ALocal ? SlotByName(block->LocalSlot) : nullptr) slot->UnCheckAll(true);
  }
  MessageToGUI(msgRefreshSlots);
}

bool TDepotAgent::SlotGetEnabled(TSlot* ASlot) {
  const bool result = TAgent::SlotGetEnabled(ASlot);
  // The base class has the last word on a refusal; the rules below can only disable further slots.
  if (!ASlot || !result) return result;
  const QString name = ASlot->Name();
  if (name == DepotSlotModifiedOnly) return FTransferMode;
  // The user and division lists count only for an upload whose permissions are not copied from the
  // library, so they are enabled only in upload mode with "Sync with Metadata" off.
  if (name == DepotSlotReadDomain || name == DepotSlotReadUser) {
    const TSlot* sync = SlotByName(DepotSlotSyncRead);
    return UploadMode() && sync && !sync->VBoolean();
  }
  if (name == DepotSlotWriteDomain || name == DepotSlotWriteUser) {
    const TSlot* sync = SlotByName(DepotSlotSyncWrite);
    return UploadMode() && sync && !sync->VBoolean();
  }
  if (name == DepotSlotSyncRead || name == DepotSlotSyncWrite) return UploadMode();
  if (const TLibraryBlock* block = BlockOfSlot(ASlot))
    return BlockSlotEnabled(*block, name == block->RemoteSlot);
  return result;
}

// Only a logged-in user may switch the source. Response_UserProfileChanged sets it to remote on
// logout, so it stays there until the next login.
bool TDepotAgent::SlotGetEditable(TSlot* ASlot) {
  const bool result = TAgent::SlotGetEditable(ASlot);
  if (ASlot && ASlot->Name() == DepotSlotSource) {
    const TUserAgent* user = TUserAgent::Instance();
    return result && user && user->GetLoggedIn();
  }
  return result;
}

// A system administrator sees the agent even offline. For the others it is hidden while the system
// is offline or when there is no system agent.
bool TDepotAgent::GetHidden() const {
  if (TAgent::GetHidden()) return true;
  const IUserAgent* user = Services().UserAgent;
  if (user && user->GetIsSysAdmin()) return false;
  const TSystemAgent* system = TSystemAgent::Instance();
  return !system || system->GetOffline();
}

// ---- transfers ----

QString TDepotAgent::Preconditions() {
  // Shared start of upload and download. An empty return value means failure, and the user has
  // already been told, so callers simply return.
  if (!DepotStore()) {
    FInformer->NotifyFailed(QStringLiteral("Remote database table \"Depot\" expired."));
    return {};
  }
  const TSystemAgent* system = TSystemAgent::Instance();
  const QString folder = system ? system->TemporaryFolder() : QString();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    FInformer->NotifyFailed(QStringLiteral("Temporary system folder not found: ") + folder);
    return {};
  }
  return folder;
}

// Gives the permission text to store with uploaded files. With syncing on, it is the definition's
// own PermRead or PermWrite; otherwise it is composed from the checked users and divisions. A
// missing sync slot counts as syncing on.
QString TDepotAgent::ComposedPerms(const TLibraryBlock& ABlock, bool AWriting) const {
  const TSlot* sync = SlotByName(AWriting ? DepotSlotSyncWrite : DepotSlotSyncRead);
  if (!sync || sync->VBoolean()) {
    const TRecord* definition = ABlock.Library ? ABlock.Library->Definition() : nullptr;
    return definition ? (AWriting ? definition->PermWrite() : definition->PermRead()) : QString();
  }
  const auto ids = [this](const QString& ASlotName) {
    const TSlot* slot = SlotByName(ASlotName);
    return slot ? ValueTextToEntries(slot->Value()) : QStringList();
  };
  return AWriting ? TRecord::ComposePerms(ids(DepotSlotWriteUser), ids(DepotSlotWriteDomain))
                  : TRecord::ComposePerms(ids(DepotSlotReadUser), ids(DepotSlotReadDomain));
}

// Each file passes the same steps in turn: zip, size limit, search for an existing row, permission
// on that row, description, content. A failure ends the work on that file only, and the loop goes
// on with the next one.
void TDepotAgent::UploadFiles(int AManager) {
  const QString temporary = Preconditions();
  if (temporary.isEmpty()) return;
  TRemoteProxy* depot = DepotStore();
  const TUserAgent* user = TUserAgent::Instance();
  // Table, library and name together identify a file in the depot, so files of the same name in
  // different libraries get rows of their own.
  const QStringList keys{DepotField::TableID, DepotField::RecordID, DepotField::Name};
  const bool all = AManager < 0 || AManager > 3;
  // Counted ahead for the progress bar from the cached rights. Libraries refused by the server
  // later are still included, so the bar may stop short of its end.
  int total = 0;
  for (const auto& block : FBlocks)
    if ((all || block->ManagerIndex == AManager) && CanWrite(*block))
      if (const TSlot* slot = SlotByName(block->LocalSlot)) total += slot->VCheckedCount();
  Progress().Init(total, QStringLiteral("File Sharing: Upload"), true);
  Progress().UpdateInfo(QStringLiteral("Initializing ..."));
  // One archive path serves all files, so a file has to be sent before the next one is zipped.
  const QString archive = temporary + QStringLiteral("/upload.zip");
  bool stopped = false;
  for (const auto& block : FBlocks) {
    if (stopped) break;
    if (!all && block->ManagerIndex != AManager) continue;
    TAgent* library = block->Library.data();
    if (!library || !library->HasDefinition() || !CanWrite(*block)) continue;
    const TSlot* slot = SlotByName(block->LocalSlot);
    if (!slot || slot->VCheckedCount() == 0) continue;
    // Asked after the test for selected files, which saves the server a query for libraries that
    // have nothing to send.
    if (!ConfirmPermission(*block, true)) {
      FInformer->NotifySkipped(QStringLiteral("Library: ") + library->Caption(),
                               QStringLiteral("Writing permissions expired."));
      continue;
    }
    const QString permRead = ComposedPerms(*block, false);
    const QString permWrite = ComposedPerms(*block, true);
    for (qsizetype i = 0; i < block->LocalFiles->Count(); ++i) {
      TRecord* file = block->LocalFiles->Records(i);
      if (!file || !slot->VIDChecked(file->ID())) continue;
      const QString name = file->StrValuesByName(DepotField::Name);
      const QString folder = FileFolder(*block, name);
      const QString path = folder + QLatin1Char('/') + name;
      if (Progress().IncCheckBreakByUser(library->ClassCaption() + QStringLiteral(": ") + name +
                                         QStringLiteral(" ..."))) {
        // The break leaves only the loop over the files; the flag ends the loop over the
        // libraries. Files sent before this stay in the depot.
        stopped = true;
        break;
      }
      QString error;
      // An empty folder means FileFolder refused the name. It is tested first, so the incomplete
      // path is never opened.
      if (folder.isEmpty() || !ZipSingleFile(path, archive, error)) {
        FInformer->NotifyFailed(path, QStringLiteral("Unable to zip file. ") + error);
        continue;
      }
      // The limit applies to the zipped size, so a larger file passes if it compresses well
      // enough.
      if (QFileInfo(archive).size() > MaxArchiveSize) {
        FInformer->NotifySkipped(path,
                                 QStringLiteral("Compressed data volume exceeds limit of 5 MB."));
        continue;
      }
      QString id;
      error = depot->LookupID(keys, file, id);
      if (IsError(error)) {
        FInformer->NotifyFailed(path, error);
        continue;
      }
      // A fresh row for each file, built on the depot's own field definitions, so no value of the
      // previous file can carry over.
      TRecord row(nullptr, depot->FieldDefinitions());
      row.Build();
      // An empty ID after a lookup without error means the depot does not have this file yet.
      const bool found = !id.isEmpty();
      if (found) {
        // Existence alone decides here; the time stamps of the two files are not compared.
        if (FTransferModifiedOnly) {
          FInformer->NotifySkipped(path, DepotExists);
          continue;
        }
        // The existing row is fetched for two reasons: its own permissions are checked as the
        // server has them now, and the update starts from its current values.
        bool done = false;
        error = depot->LookupRec(QStringLiteral("ID"), id, &row, done);
        if (IsError(error) || !done) {
          FInformer->NotifyFailed(path, IsError(error) ? error
                                                       : QStringLiteral("Remote file not found."));
          continue;
        }
        // The right to write the library is not enough to replace a file; the row found must be
        // writable for the user as well.
        if (!user || !user->CanWriteRecord(&row)) {
          FInformer->NotifySkipped(path, QStringLiteral("Writing permissions expired."));
          continue;
        }
      }
      file->SetPermRead(permRead);
      file->SetPermWrite(permWrite);
      // Only fields the depot table knows are copied, so a field missing there is left out instead
      // of failing. The permissions are not in this list and are set separately below.
      for (const QString& field :
           QStringList{DepotField::Name, DepotField::TableID, DepotField::RecordID,
                       DepotField::Edition, DepotField::ReleaseStamp, DepotField::FileStamp,
                       DepotField::UserID, QStringLiteral("Modified")})
        if (row.IsValidField(field)) row.SetValuesByName(field, file->StrValuesByName(field));
      row.SetPermRead(permRead);
      row.SetPermWrite(permWrite);
      if (found) {
        error = depot->UpdateRecord(&row);
      } else {
        error = depot->InsertNew(&row, id);
        // The content is written by row ID, so an insertion that reports no error but gives no ID
        // has to count as failed.
        if (IsNotError(error) && id.isEmpty()) error = QStringLiteral("Remote file not created.");
      }
      if (IsError(error)) {
        FInformer->NotifyFailed(path, QStringLiteral("Unable to update remote file description: ") +
                                          error);
        continue;
      }
      // The description comes first because the content goes into a field of that row and needs
      // its ID, which for a new file exists only after the insertion.
      error = depot->WriteFileToField(id, DepotFileField, archive);
      if (IsError(error))
        FInformer->NotifyFailed(path,
                                QStringLiteral("Unable to update remote file content: ") + error);
    }
  }
  Progress().Stop();
  // Asks the depot store to refresh so that the remote lists can show the new rows. This also
  // happens after the user has broken off, since some files may have been sent by then.
  FMessenger->Send(msgRefresh, depot);
}

// Checks two parties: the current user must be allowed to read the library, and the uploader of
// each file must be allowed to write it. All checks on a row come before its content is fetched.
void TDepotAgent::DownloadFiles(int AManager) {
  const QString temporary = Preconditions();
  if (temporary.isEmpty()) return;
  TRemoteProxy* depot = DepotStore();
  const bool all = AManager < 0 || AManager > 3;
  int total = 0;
  for (const auto& block : FBlocks)
    if ((all || block->ManagerIndex == AManager) && CanRead(*block))
      if (const TSlot* slot = SlotByName(block->RemoteSlot)) total += slot->VCheckedCount();
  Progress().Init(total, QStringLiteral("File Sharing: Download"), true);
  Progress().UpdateInfo(QStringLiteral("Initializing ..."));
  const QString archive = temporary + QStringLiteral("/download.zip");
  bool stopped = false;
  for (const auto& block : FBlocks) {
    if (stopped) break;
    if (!all && block->ManagerIndex != AManager) continue;
    TAgent* library = block->Library.data();
    if (!library || !CanRead(*block)) continue;
    const TSlot* slot = SlotByName(block->RemoteSlot);
    if (!slot || slot->VCheckedCount() == 0) continue;
    if (!ConfirmPermission(*block, false)) {
      FInformer->NotifySkipped(QStringLiteral("Library: ") + library->Caption(),
                               QStringLiteral("Reading permission expired."));
      continue;
    }
    // Files only from those who may write the library, as its row on the server says now:
    // a row another account put there is no file of this library.
    QString writers;
    bool found = false;
    // A failed lookup has already been reported by ServerPermission, so the library is just passed
    // over. The value of found is not examined: without a remote store, the local definition's
    // PermWriteLib decides.
    if (!ServerPermission(*block, QStringLiteral("PermWriteLib"), writers, found)) continue;
    // Stays empty without a definition and then matches nobody, as MayWriteLibraryAs turns down an
    // empty uploader beforehand.
    const QString owner = library->Definition() ? library->Definition()->UserID() : QString();
    const TRecordList* records = depot->Records();
    for (qsizetype i = 0; records && i < records->Count(); ++i) {
      const TRecord* file = records->Records(i);
      if (!file || !slot->VIDChecked(file->ID())) continue;
      // Only the rows of this library, whatever the selection says.
      if (file->StrValuesByName(DepotField::TableID) != block->TableID ||
          file->StrValuesByName(DepotField::RecordID) != library->ID())
        continue;
      const QString name = file->StrValuesByName(DepotField::Name);
      if (Progress().IncCheckBreakByUser(library->ClassCaption() + QStringLiteral(": ") + name +
                                         QStringLiteral(" ..."))) {
        stopped = true;
        break;
      }
      // The name comes from the depot row, so it has to pass FileFolder before it becomes part of
      // a local path.
      const QString folder = FileFolder(*block, name);
      if (folder.isEmpty()) {
        FInformer->NotifyFailed(name, QStringLiteral("Invalid file name in the depot."));
        continue;
      }
      const QString target = folder + QLatin1Char('/') + name;
      const QString uploader = file->StrValuesByName(DepotField::UserID);
      if (!MayWriteLibraryAs(uploader, owner, writers)) {
        FInformer->NotifySkipped(target, QStringLiteral("Not taken: uploaded by user ") +
                                             (uploader.isEmpty() ? QStringLiteral("?") : uploader) +
                                             QStringLiteral(", who may not write this library."));
        continue;
      }
      // An existing local file is kept whatever its age; with the switch off, the download goes
      // ahead over it.
      if (FTransferModifiedOnly && QFileInfo::exists(target)) {
        FInformer->NotifySkipped(target, DepotExists);
        continue;
      }
      QString error = depot->ReadFileFromField(file->ID(), DepotFileField, archive);
      if (IsError(error)) {
        FInformer->NotifyFailed(target, QStringLiteral("Unable to transfer remote file: ") + error);
        continue;
      }
      if (!ExtractSingleEntry(archive, name, folder, error)) {
        FInformer->NotifyFailed(target, QStringLiteral("Unable to unzip file: ") + archive +
                                            QStringLiteral(" (") + error + QLatin1Char(')'));
        continue;
      }
      FInformer->NotifyDone(target, QStringLiteral("Downloaded."));
    }
  }
  Progress().Stop();
  // Rescans the folders so that the new files appear in the local lists. This also drops the local
  // selections.
  RefreshUpload();
}

// Does not use Preconditions, because deletion needs no temporary folder and local files can be
// deleted without a depot. The remote branch tests for the store itself.
void TDepotAgent::DeleteFiles(int AManager) {
  TRemoteProxy* depot = DepotStore();
  const bool all = AManager < 0 || AManager > 3;
  Progress().Init(CountSelectedFiles(all ? -1 : AManager), QStringLiteral("File Sharing: Delete"),
                  true);
  Progress().UpdateInfo(QStringLiteral("Initializing ..."));
  bool stopped = false;
  for (const auto& block : FBlocks) {
    if (stopped) break;
    if (!all && block->ManagerIndex != AManager) continue;
    TAgent* library = block->Library.data();
    if (!library) continue;
    const bool localEnabled = BlockSlotEnabled(*block, false);
    const bool remoteEnabled = BlockSlotEnabled(*block, true);
    if (!localEnabled && !remoteEnabled) continue;
    // Only one of the two lists can be enabled, so this picks the one the current source stands
    // for.
    TSlot* slot = SlotByName(localEnabled ? block->LocalSlot : block->RemoteSlot);
    if (!slot || slot->VCheckedCount() == 0) continue;
    if (localEnabled) {
      for (qsizetype i = 0; i < block->LocalFiles->Count(); ++i) {
        const TRecord* file = block->LocalFiles->Records(i);
        if (!file || !slot->VIDChecked(file->ID())) continue;
        const QString name = file->StrValuesByName(DepotField::Name);
        const QString folder = FileFolder(*block, name);
        const QString path = folder + QLatin1Char('/') + name;
        if (Progress().IncCheckBreakByUser(name)) {
          stopped = true;
          break;
        }
        // A name that is not plain has no folder: it is refused as the upload refuses it.
        if (folder.isEmpty())
          FInformer->NotifyFailed(name, QStringLiteral("Invalid file name."));
        else if (!QFile::remove(path))
          FInformer->NotifyFailed(path,
                                  QStringLiteral("File might be in use by another application."));
      }
      // Unchecked before the scan, as the checked IDs belong to records that the scan throws away.
      // The rescan reads the disk again, so files that could not be removed show up once more.
      slot->UnCheckAll(true);
      ScanLocalFiles(*block);
      slot->ChangeValueList(block->LocalFiles.get(), QString(), true);
      continue;
    }
    if (!depot) continue;
    if (!ConfirmPermission(*block, true)) {
      FInformer->NotifySkipped(QStringLiteral("Library: ") + library->Caption(),
                               QStringLiteral("Writing permissions expired."));
      continue;
    }
    // The IDs are collected first, because erasing may change the very list this loop walks
    // through. Table and record ID are compared again, so a checked ID from another library is not
    // erased.
    QStringList ids;
    const TRecordList* records = depot->Records();
    for (qsizetype i = 0; records && i < records->Count(); ++i)
      if (const TRecord* file = records->Records(i);
          file && slot->VIDChecked(file->ID()) &&
          file->StrValuesByName(DepotField::TableID) == block->TableID &&
          file->StrValuesByName(DepotField::RecordID) == library->ID())
        ids << file->ID();
    for (const QString& id : std::as_const(ids)) {
      if (Progress().IncCheckBreakByUser(id)) {
        stopped = true;
        break;
      }
      // The name is read before the row is erased, as it is needed for the failure message. If the
      // row is already gone, its ID stands in.
      const QString name = depot->Records()->GetByID(id)
                               ? depot->Records()->GetByID(id)->StrValuesByName(DepotField::Name)
                               : id;
      if (const QString error = depot->EraseRecord(id); IsError(error))
        FInformer->NotifyFailed(name, error);
    }
    slot->UnCheckAll(true);
  }
  Progress().Stop();
  MessageToGUI(msgRefreshSlots);
}

// The mode is set before the selection is made: leaving delete mode unchecks the lists, and
// IsValidSlotRecord judges rows by FTransferMode. "Modified Only" is switched on, so files already
// present locally are left as they are.
void TDepotAgent::DownloadAllFiles() {
  if (TSlot* source = SlotByName(DepotSlotSource)) source->SetVBoolean(true);
  if (TSlot* action = SlotByName(DepotSlotAction)) action->SetVBoolean(true);
  if (TSlot* modified = SlotByName(DepotSlotModifiedOnly)) modified->SetVBoolean(true);
  for (const auto& block : FBlocks)
    if (TSlot* slot = SlotByName(block->RemoteSlot)) {
      // Slot logic is held back while many rows are checked one after the other. Each LogicOff
      // needs its LogicOn, so no early exit may be put between them.
      slot->LogicOff();
      slot->UnCheckAll(true);
      const TRecordList* records = slot->RecordValueList();
      for (qsizetype i = 0; records && i < records->Count(); ++i)
        if (TRecord* record = records->Records(i); record && IsValidSlotRecord(slot, record))
          slot->SetVIDChecked(record->ID(), true);
      slot->LogicOn();
    }
  // Libraries the user may not read can have checked rows at this point; DownloadFiles passes them
  // over.
  DownloadFiles(-1);
}

// Works on the list of the current source only and leaves the other one untouched. The list is
// always cleared first, so unselecting is the same path without the second half.
void TDepotAgent::SelectAll(int AManager, bool AChecked) {
  for (const auto& block : FBlocks) {
    if (AManager >= 0 && AManager <= 3 && block->ManagerIndex != AManager) continue;
    TSlot* slot = SlotByName(FRemoteSource ? block->RemoteSlot : block->LocalSlot);
    if (!slot) continue;
    slot->LogicOff();
    slot->UnCheckAll(true);
    // A disabled list is cleared but not filled, so nothing gets checked that the user could not
    // check by hand.
    if (AChecked && BlockSlotEnabled(*block, FRemoteSource)) {
      const TRecordList* records = slot->RecordValueList();
      for (qsizetype i = 0; records && i < records->Count(); ++i)
        if (TRecord* record = records->Records(i); record && IsValidSlotRecord(slot, record))
          slot->SetVIDChecked(record->ID(), true);
    }
    slot->LogicOn();
  }
  MessageToGUI(msgRefreshSlots);
}

// With the local source the folders are scanned again; with the remote source the depot store is
// asked to refresh, and without a connection nothing further happens.
void TDepotAgent::Refresh() {
  TAgent::Refresh();
  if (!FRemoteSource) {
    RefreshUpload();
    return;
  }
  if (TRemoteProxy* depot = DepotStore()) FMessenger->Send(msgRefresh, depot);
}

void TDepotAgent::Run() {
  // Deletion is tested first and covers both sources. What is neither deletion nor upload is a
  // download. The -1 stands for the libraries of all managers.
  if (DeleteMode())
    DeleteFiles(-1);
  else if (UploadMode())
    UploadFiles(-1);
  else
    DownloadFiles(-1);
}

// ---- responses ----

void TDepotAgent::Response_AgentAdded(TAgentMessage& AMessage) {
  TAgent::Response_AgentAdded(AMessage);
  // A rebuild drops all file selections, so it is limited to the library managers and not done for
  // other agents.
  if (IsLibraryManager(AMessage.Sender.data())) RebuildLibraryBlocks();
}

void TDepotAgent::Response_AgentDisconnected(TAgentMessage& AMessage) {
  TAgent::Response_AgentDisconnected(AMessage);
  if (IsLibraryManager(AMessage.Sender.data())) RebuildLibraryBlocks();
}

void TDepotAgent::Response_AgentListChanged(TAgentMessage& AMessage) {
  TAgent::Response_AgentListChanged(AMessage);
  if (IsLibraryManager(AMessage.Sender.data())) RebuildLibraryBlocks();
}

void TDepotAgent::Response_UserProfileChanged(TAgentMessage& AMessage) {
  TAgent::Response_UserProfileChanged(AMessage);
  const TUserAgent* user = TUserAgent::Instance();
  // Only the logged-out state needs action. The local selection is dropped and the source set to
  // remote, because SlotGetEditable would no longer let the user change it back.
  if (user && user->GetLoggedIn()) return;
  UncheckFiles(false, true);
  if (TSlot* source = SlotByName(DepotSlotSource)) source->SetVBoolean(true);
}

void TDepotAgent::Response_UserChanged(TAgentMessage& AMessage) {
  // Cleared before the base class reacts, so that files picked under the previous user are not
  // carried over to the next one.
  UncheckFiles(true, true);
  TAgent::Response_UserChanged(AMessage);
}

void TDepotAgent::Response_RefreshDefinition(TAgentMessage& AMessage) {
  TAgent::Response_RefreshDefinition(AMessage);
  // A library's writing rights may have changed: the window asks the blocks again.
  const auto* store = dynamic_cast<const IRecordStore*>(AMessage.Sender.data());
  // Only local stores whose table has a "PermWriteLib" field matter, since CanWrite reads the
  // local definitions. For a sender that is no store, fields stays null and nothing is sent.
  const TFieldDefinitionList* fields =
      store && !store->IsRemoteStore() ? store->FieldDefinitions() : nullptr;
  if (fields && fields->ByName(QStringLiteral("PermWriteLib"))) MessageToGUI(msgFilesChanged);
}

// Moves the watch to the current depot store. The former store's callback is withdrawn first, so
// this can be called on each rebuild and each connection notice.
void TDepotAgent::WatchDepot() {
  if (FWatchedDepot) FWatchedDepot->WhenRowsGo(this, {});
  FWatchedDepot = DepotStore();
  if (!FWatchedDepot) return;
  // The file lists show the store's rows: they let go of them before the rows go.
  FWatchedDepot->WhenRowsGo(this, [this](bool AStoreGoes) {
    // The lists let go only when the store itself goes. If just its rows go, the slots keep the
    // store's list.
    if (!AStoreGoes) return;
    for (const auto& block : FBlocks)
      if (TSlot* slot = SlotByName(block->RemoteSlot))
        slot->ChangeValueList(nullptr, QString(), true);
  });
}

void TDepotAgent::Response_RemoteConnectionNotify(TAgentMessage& AMessage) {
  TAgent::Response_RemoteConnectionNotify(AMessage);
  // The watch is renewed first, then the remote slots are pointed at the rows of the current
  // store, or at no list when there is none. Passing the slot's own value back in hands the
  // present selection over to the new list.
  WatchDepot();
  TRemoteProxy* depot = DepotStore();
  for (const auto& block : FBlocks)
    if (TSlot* slot = SlotByName(block->RemoteSlot))
      slot->ChangeValueList(depot ? depot->Records() : nullptr, slot->Value(), true);
}
