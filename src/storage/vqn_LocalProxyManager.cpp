/*
 * Runs databases that are folders of XML files, one file per table. A compile lists the folder
 * once, lets reader threads parse the files ahead, and then has the base class make the stores,
 * which fetch their content through TakeReadAhead; the listing and the read-ahead live only as
 * long as that compile. Saving, uploading and applying a profile go out as one message to the
 * managed stores, and a save is judged afterwards by what each store still reports. The system and
 * user managers supply the store class, folder slot and backup place, and enter themselves in the
 * shared directory, through which either finds the other's tables.
 */
#include "storage/vqn_LocalProxyManager.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "storage/vqn_Agents_LocalProxy.h"
#include "storage/vqn_Agents_LocalUserProxy.h"
#include "storage/vqn_ShippedExample.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// CreateSlots adds the slot under this name, and DatabaseFolder and SetDatabaseFolder look it up
// by the same one.
const QString SlotDatabaseFolder = QStringLiteral("Database Folder");

// The entries a table list looks at: files and whatever else stands under a table file's name.
constexpr QDir::Filters TableEntryFilters =
    QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot;

// Null when there is no directory or it is of another type, so callers check the result before
// use.
TStoreDirectory* Directory() {
  return dynamic_cast<TStoreDirectory*>(Services().Stores);
}

// The table a file of the database folder holds: its name without ".xml"; empty for other files.
QString TableOfFile(const QString& AFileName) {
  // The four characters dropped are the ending, in whatever case: "Unit.XML" gives "Unit". A file
  // named just ".xml" gives an empty name and is passed over like a file of another kind.
  return AFileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? AFileName.chopped(4)
                                                                        : QString();
}

// The tables whose files are among AFiles, in table order.
QStringList TablesOfFiles(const QStringList& AFiles) {
  QStringList tables;
  for (const QString& file : AFiles)
    if (const QString table = TableOfFile(file); !table.isEmpty()) tables << table;
  // Sorted without regard to case, so "alpha" comes before "Beta", where a plain sort would put
  // the capital first.
  tables.sort(Qt::CaseInsensitive);
  return tables;
}

// Lines end in CR LF, the last one too; an empty list therefore still writes a file, holding one
// line break.
bool WriteLines(const QString& AFileName, const QStringList& ALines, QString& AError) {
  return WriteFileAtomically(
      AFileName, (ALines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(), &AError);
}

} // namespace

// ---- TLocalProxyManager ----

const TAgentClass* TLocalProxyManager::StaticAgentClass() {
  // The static registers the class on the first call only; later calls return the same pointer.
  static const TAgentClass* cls = RegisterAgentClass<TLocalProxyManager, TProxyManager>();
  return cls;
}

// ---- reading ahead ----

TTableReadAhead::TTableReadAhead(const QStringList& AFiles, int AReaders) : FFiles(AFiles) {
  // Every file has its entry before a reader starts, so Take can tell a file still to come from
  // one never listed. No lock is needed yet, as no other thread runs.
  for (const QString& file : AFiles)
    FEntries.insert(file, TEntry());
  // Each reader allocates in memory of its own that it touches first: a few share the work, in
  // file order, so that they keep ahead of the stores that take the files.
  const int suited = std::clamp(ParallelCores() - 1, 1, 4);
  // Never more readers than files, and none for an empty list. With 8 cores, 7 is clamped to 4,
  // and 3 files bring that down to 3; a single core still gets one reader.
  const qsizetype readers = std::min<qsizetype>(AFiles.size(), AReaders > 0 ? AReaders : suited);
  for (qsizetype i = 0; i < readers; ++i) {
    {
      // Counted here and not by the thread itself: a Take that came before the thread got going
      // would otherwise see no readers and give up at once.
      const std::lock_guard lock(FMutex);
      ++FReaders;
    }
    try {
      FReading.Start([this] {
        // Runs even when Run throws. Without it the count would stay up, and a Take waiting for
        // the failed reader's file would never wake.
        const auto done = qScopeGuard([this] {
          {
            const std::lock_guard lock(FMutex);
            --FReaders;
          }
          FReady.notify_all();
        });
        Run();
      });
    } catch (const std::system_error&) {
      // Fewer readers, or none: the stores read the files themselves.
      const std::lock_guard lock(FMutex);
      // The thread never started, so its guard will not lower the count. Nobody needs waking,
      // since Take cannot be called before the constructor is through.
      --FReaders;
      break;
    }
  }
}

// Readers look at FStop only when they pick their next file, so this blocks until the files under
// way are parsed.
TTableReadAhead::~TTableReadAhead() {
  {
    const std::lock_guard lock(FMutex);
    FStop = true;
  }
  // An exception that left a destructor would end the program, so whatever Wait throws stops here.
  try {
    FReading.Wait();
  } catch (...) {
    // A reader that failed read nothing the stores took: they read its files themselves.
  }
}

// Claims a file under the lock, parses it without the lock, and stores the result under the lock
// again. Holding the lock while parsing would make the readers work one at a time and block Take.
void TTableReadAhead::Run() {
  for (;;) {
    QString file;
    {
      const std::lock_guard lock(FMutex);
      // One taken (or given up) before its turn is not read again.
      while (!FStop && FNext < FFiles.size()) {
        // Moving FNext on under the lock is what claims the file: no other reader gets the same
        // position.
        const QString& next = FFiles.at(FNext++);
        if (const auto it = FEntries.constFind(next); it != FEntries.constEnd() && !it->Done) {
          file = next;
          break;
        }
      }
      // Still empty means that the list is used up or that FStop was set; either way this reader
      // is finished.
      if (file.isEmpty()) return;
    }
    TEntry entry;
    // Noted before reading: a change while reading shows as one afterwards.
    entry.Stamp = TFileStamp::Of(file);
    entry.Ok = TMemoryDataSet::ReadXMLFile(file, entry.Content, &entry.Error);
    // A failed read is done as well: Take then passes on its error instead of waiting longer.
    entry.Done = true;
    {
      const std::lock_guard lock(FMutex);
      // A name listed twice can be read by two readers. The first result stays; the later one
      // finds the entry done or already taken and is dropped.
      if (const auto it = FEntries.find(file); it != FEntries.end() && !it->Done)
        *it = std::move(entry);
    }
    FReady.notify_all();
  }
}

TTableReadAhead::TFileStamp TTableReadAhead::TFileStamp::Of(const QString& AFileName) {
  struct stat status {};
  // A file that cannot be looked at gives the default stamp. Two such stamps are equal, so a file
  // missing both before reading and at Take counts as unchanged, and the read error reaches the
  // store.
  if (::stat(QFile::encodeName(AFileName).constData(), &status) != 0) return {};
  return {true, qint64(status.st_size), qint64(status.st_mtim.tv_sec),
          qint64(status.st_mtim.tv_nsec)};
}

// Waits for the entry, moves it out under the lock, and compares the stamps after releasing it, so
// that readers are not held up by a look at the disk.
bool TTableReadAhead::Take(const QString& AFileName, TMemoryTableContent& AContent,
                           QString& AError) {
  TEntry entry;
  {
    std::unique_lock lock(FMutex);
    // The iterator is kept across the wait. Readers fill entries but neither insert nor erase
    // them; only Take erases, and it counts FTaken outside the lock, so its calls belong on one
    // thread.
    const auto it = FEntries.find(AFileName);
    if (it == FEntries.end()) return false;
    // The reader count covers a file whose reader failed. With two readers, one of which threw,
    // the wait lasts until the other reaches the end of the list; then the count is 0 and the
    // entry still not done.
    FReady.wait(lock, [&] { return it->Done || FStop || FReaders == 0; });
    if (!it->Done) return false;
    entry = std::move(*it);
    // Erased even if the stamp check below turns the content down, so a second Take of the same
    // file returns false.
    FEntries.erase(it);
  }
  if (TFileStamp::Of(AFileName) != entry.Stamp) return false;
  AContent = std::move(entry.Content);
  // True says that the file was read ahead, not that it was read well: a filled AError marks the
  // failure.
  AError = entry.Ok ? QString() : entry.Error;
  ++FTaken;
  return true;
}

// ---- manager ----

TLocalProxyManager::TLocalProxyManager(const TAgentCreateArgs& AArgs) : TProxyManager(AArgs) {}

TLocalProxyManager::~TLocalProxyManager() = default;

void TLocalProxyManager::CreateSlots() {
  TProxyManager::CreateSlots();
  // The folder starts with the value the system agent's slot has now; later changes come through
  // Response_LibraryFolderChanged. Without that agent or slot it starts empty, which
  // ConnectDatabase reports as not found. FolderSlotName is pure in this class, so the slots
  // cannot be made from its constructor.
  const TSystemAgent* system = TSystemAgent::Instance();
  const TSlot* source =
      system && system->Slots() ? system->Slots()->GetSlotByName(FolderSlotName()) : nullptr;
  FSlots->AddSlotFolder(SlotDatabaseFolder, QString(), source ? source->Value() : QString(), false)
      ->SetInitSavable(false);
}

void TLocalProxyManager::RegisterTaskEvents() {
  AddManagerTask(msgMakeTable, &TLocalProxyManager::Response_MakeTable);
  TProxyManager::RegisterTaskEvents();
}

QString TLocalProxyManager::DatabaseFolder() const {
  // Cleaned on each read, because SetDatabaseFolder stores the value as given. Code that appends
  // "/" and a file name relies on this.
  const TSlot* slot = SlotByName(SlotDatabaseFolder);
  return RemoveTrailingBackslash(NormalizeSeparators(slot ? slot->Value() : QString()));
}

void TLocalProxyManager::SetDatabaseFolder(const QString& AFolder) {
  if (TSlot* slot = SlotByName(SlotDatabaseFolder)) slot->SetValue(AFolder);
}

TProxy* TLocalProxyManager::GetProxyAllByTable(const QString& ATableName) const {
  const TStoreDirectory* directory = Directory();
  if (!directory) return GetProxyByTable(ATableName);
  // The system database is asked first, so a table name present in both gives the system's table.
  // Without a directory only this manager's own tables are searched.
  for (const TProxyManager* manager : {directory->SystemManager(), directory->UserManager()})
    if (TProxy* proxy = manager ? manager->GetProxyByTable(ATableName) : nullptr) return proxy;
  return nullptr;
}

void TLocalProxyManager::ConnectDatabase() {
  const QString folder = DatabaseFolder();
  const bool exists = !folder.isEmpty() && QFileInfo(folder).isDir();
  SetConnectionError(exists ? QString() : QStringLiteral("Directory not found: ") + folder);
  SetConnected(exists);
}

// Looks at the folder afresh, so one that vanished or appeared since ConnectDatabase is noticed.
// Unlike ConnectDatabase, it leaves the error text as it was.
bool TLocalProxyManager::CheckConnected() {
  const QString folder = DatabaseFolder();
  SetConnected(!folder.isEmpty() && QFileInfo(folder).isDir());
  return Connected();
}

void TLocalProxyManager::BuildTableList() {
  // Returns before the list is cleared, so the tables of an earlier build stay in it.
  if (!Connected()) {
    FInformer->NotifyDefect(QStringLiteral("Local database not found (") + DatabaseCaption() +
                            QStringLiteral("): Unable to build table list."));
    return;
  }
  // Whatever bears a table file's name is the table: a folder or a device in its place is an
  // unreadable table, not a missing one.
  const std::optional<QStringList> listed = std::exchange(FListedTableEntries, std::nullopt);
  // The exchange above uses the compile's listing up: a further call, or one outside a compile,
  // lists the folder itself.
  const QStringList tables = TablesOfFiles(
      listed ? *listed
             : QDir(DatabaseFolder()).entryList({QStringLiteral("*.xml")}, TableEntryFilters));
  FTables->Clear();
  FTables->AddStrings(tables);
  if (TSlot* slot = SlotByName(QStringLiteral("Tables"))) {
    slot->ChangeValueList(FTables.get(), true);
    slot->SetValueIndex(0);
  }
}

QStringList TLocalProxyManager::TableFiles(const QString& AFolder, const QStringList& AFiles) {
  QStringList files;
  // A table whose name is no identifier has no file its store reads.
  for (const QString& table : TablesOfFiles(AFiles))
    if (IsSchemaIdentifier(table)) files << TableFileIn(AFolder, table, AFiles);
  return files;
}

void TLocalProxyManager::CompileProxies() {
  // One listing of the folder gives its files and the entries of the table list, in the order
  // each listing of its own gives them (a part of the same sorted entries).
  const QString folder = DatabaseFolder();
  QStringList files;
  QStringList tableEntries;
  for (const QFileInfo& entry : QDir(folder).entryInfoList(TableEntryFilters)) {
    // A file "A.xml" goes into both lists, a folder "B.xml" only into the table entries, and
    // "notes.txt" only into the files, where TableFiles drops it. So "B.xml" shows up as a table
    // but is never read ahead.
    const QString name = entry.fileName();
    if (entry.isFile()) files << name;
    // As the name filter "*.xml" of the table list matches.
    if (name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) tableEntries << name;
  }
  // The files are read and parsed beside the making of the stores, which takes longer.
  FReadAhead = std::make_unique<TTableReadAhead>(TableFiles(folder, files));
  FListedTableEntries = std::move(tableEntries);
  TProxyManager::CompileProxies();
  // Dropped in case the compile built no table list; a later BuildTableList would otherwise take
  // an outdated listing for the folder's present state.
  FListedTableEntries.reset();
  // Fetched before the reset, which destroys the count along with the read-ahead, waits for its
  // readers and frees content no store took.
  FTablesReadAhead = FReadAhead->Taken();
  FReadAhead.reset();
}

bool TLocalProxyManager::TakeReadAhead(const QString& AFileName, TMemoryTableContent& AContent,
                                       QString& AError) {
  // Outside a compile there is no read-ahead, and false tells the store to read its file itself.
  return FReadAhead && FReadAhead->Take(AFileName, AContent, AError);
}

QString TLocalProxyManager::InstallShippedTables() {
  const QString folder = DatabaseFolder();
  if (folder.isEmpty()) return QStringLiteral("No database folder.");
  // Only something other than a folder under this name is refused; a missing folder passes and is
  // made later.
  if (QFileInfo::exists(folder) && !QFileInfo(folder).isDir())
    return QStringLiteral("Not a folder: ") + folder;
  QString error;
  std::vector<TShippedTable> tables = MissingShippedTables(folder, Database(), &error);
  if (!error.isEmpty()) return error;
  // Only a database without a single table of its own is new; one that has some is the user's.
  // The example's records join its tables before they are written.
  QStringList missing;
  for (const TShippedTable& table : tables)
    missing << table.Name;
  // The lists are compared in order, so MissingShippedTables has to keep the order of
  // ShippedTableNames. If ten tables are shipped, ten missing make the database new; nine missing
  // mean it is in use, and it gets those nine without the example's records.
  const bool fresh =
      Database() == TLocalDatabase::User && missing == ShippedTableNames(TLocalDatabase::User);
  if (fresh) error = ShippedExample::AddRecords(tables);
  // When adding the records failed nothing is written, so the next call finds the same tables
  // missing and the database still new.
  if (error.isEmpty()) error = WriteShippedTables(tables);
  // Set by each call that gets this far: a second one, finding the tables in place, turns it back
  // to false.
  FExampleInstalled = fresh && error.isEmpty();
  return error;
}

QStringList TLocalProxyManager::UnreadableTables() const {
  QStringList tables;
  // Uses the cause each store kept from loading; no file is opened again. Agents that are not
  // local stores are skipped.
  for (TAgent* agent : FAgents->AgentsInOrder())
    if (const auto* proxy = dynamic_cast<const TLocalProxy*>(agent);
        proxy && !proxy->LoadError().isEmpty())
      tables << proxy->TableFileName() + QStringLiteral(" (") + proxy->LoadError() +
                    QLatin1Char(')');
  return tables;
}

QStringList TLocalProxyManager::SaveDatabase(bool AShowProgress) {
  FMessenger->Compose(msgSaveRecords);
  FMessenger->AddressManagedAgents(this);
  if (AShowProgress)
    FMessenger->SetProgressText(QStringLiteral("Saving tables of database ") + DatabaseCaption());
  // The check below goes by the state of the stores, so it relies on their having handled the
  // message when Send returns.
  FMessenger->Send();
  // A store that failed stays modified and keeps the cause its save gave.
  QStringList failures;
  for (TAgent* agent : FAgents->AgentsInOrder()) {
    const auto* proxy = dynamic_cast<const TLocalProxy*>(agent);
    if (!proxy || !proxy->Modified()) continue;
    failures << proxy->TableName() + QStringLiteral(": ") +
                    (proxy->SaveError().isEmpty() ? QStringLiteral("not saved.")
                                                  : proxy->SaveError());
  }
  return failures;
}

bool TLocalProxyManager::SaveToZip(const QString& AZipFile, QString* AError) {
  return ZipFolder(DatabaseFolder(), AZipFile, AError);
}

void TLocalProxyManager::BackupDatabase() {
  const QString folder = RemoveTrailingBackslash(BackupFolder());
  // Put together before the folder is checked, because the failure notice names the file too.
  const QString file =
      folder + QLatin1Char('/') + TSystemAgent::TimeStampBackupFileName(BackupFileName());
  QString error;
  if (folder.isEmpty() || !QDir().mkpath(folder)) error = QStringLiteral("Folder not available.");
  if (error.isEmpty() && SaveToZip(file, &error)) {
    FInformer->NotifyDone(QStringLiteral("Backup file: ") + file);
    return;
  }
  // The informer takes its cause as an exception, so the text is wrapped in one that is never
  // thrown.
  const std::runtime_error cause(error.toStdString());
  FInformer->NotifyFailed(file, QStringLiteral("Unable to write backup file."), &cause);
}

QString TLocalProxyManager::SaveToFolder(const QString& AFolder) {
  const QString target = RemoveTrailingBackslash(NormalizeSeparators(AFolder));
  const QString source = DatabaseFolder();
  // Resolves links, so a link to the database folder counts as that folder. A path that does not
  // exist has no canonical form and is compared by its cleaned absolute path.
  const auto canonical = [](const QString& APath) {
    const QFileInfo info(APath);
    return info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
  };
  // No target, or the database's own folder, counts as success with nothing to copy.
  if (target.isEmpty() || canonical(target) == canonical(source)) return {};
  if (!QDir().mkpath(target)) return QStringLiteral("Unable to create the folder ") + target;
  // Only a folder of this database's own tables may be written over.
  QStringList ownFiles;
  // Built from the table list and not from the files in the source folder, so a stray file there
  // does not count as a table.
  for (qsizetype i = 0; i < FTables->Count(); ++i)
    ownFiles << QFileInfo(TableFileIn(source, FTables->GetSafeString(i))).fileName();
  QStringList foreign;
  // Checked in full before the first copy, so a refusal leaves the files there untouched. Hidden
  // files count as foreign too, subfolders do not, and names are compared with their case.
  for (const QString& file : QDir(target).entryList(QDir::Files | QDir::Hidden))
    if (!ownFiles.contains(file)) foreign << file;
  if (!foreign.isEmpty())
    return QStringLiteral("The folder ") + target +
           QStringLiteral(" holds files that are no tables of this database (") +
           foreign.join(QStringLiteral(", ")) + QStringLiteral("); nothing was copied.");
  QStringList failures;
  for (const QString& name : std::as_const(ownFiles)) {
    const QString file = source + QLatin1Char('/') + name;
    // A table made in this run has no file yet; its first save writes it in the new folder.
    if (!QFileInfo::exists(file)) continue;
    try {
      // Copied through a temporary file: the table it replaces stays until the copy is whole.
      CopyFileTo(file, target + QLatin1Char('/') + name);
    } catch (const std::exception& exception) {
      FInformer->NotifyFailed(QStringLiteral("File: ") + file, QStringLiteral("Folder: ") + target,
                              QStringLiteral("Unable to copy database file to folder."),
                              &exception);
      // The loop goes on, so one table that fails does not keep the others from being copied.
      failures << name;
    }
  }
  return failures.isEmpty() ? QString()
                            : QStringLiteral("Unable to copy database file to folder: ") +
                                  failures.join(QStringLiteral(", "));
}

QString TLocalProxyManager::SaveBodyToFolder(const QString& AFolder) {
  QStringList failures;
  // Each store writes its own file, and a failure does not stop the ones after it.
  for (TAgent* agent : FAgents->AgentsInOrder())
    if (auto* proxy = dynamic_cast<TLocalProxy*>(agent))
      if (const QString failure = proxy->SaveBody(AFolder); !failure.isEmpty()) failures << failure;
  return failures.join(QStringLiteral("; "));
}

bool TLocalProxyManager::IsMenuAgentVisible(int AIndex, TObject* AEntry, IActionHost* AControl) {
  if (!TProxyManager::IsMenuAgentVisible(AIndex, AEntry, AControl)) return false;
  // A menu lists the tables of one type: the type is the tag of the menu's own item.
  const auto* menu = AControl ? qobject_cast<QMenu*>(AControl->ActionParent()) : nullptr;
  const int type = menu ? ActionTag(menu->menuAction()) : -1;
  const auto* proxy = dynamic_cast<const TProxy*>(FAgents->GetAgent(AIndex));
  // Without a menu the type is -1 and every agent the base class admits is shown. In a menu tagged
  // 3, only tables whose type is 3 appear, and agents that are no tables are hidden.
  return type < 0 || (proxy && proxy->TableTypeID() == type);
}

void TLocalProxyManager::Response_LibraryFolderChanged(TAgentMessage& AMessage) {
  const TAgent* sender = AgentOf(AMessage.Sender.data());
  // Both managers may hear of a change to either folder; the slot name in Text1 keeps the system
  // manager from taking the user database's folder, and the other way round.
  if (!sender || sender != TSystemAgent::Instance() || AMessage.Text1 != FolderSlotName()) return;
  if (const TSlot* source = sender->Slots()->GetSlotByName(FolderSlotName()))
    SetDatabaseFolder(source->Value());
}

void TLocalProxyManager::Response_MakeTable(TAgentMessage& AMessage) {
  const QString table = AMessage.Text1;
  // An empty name or a table that already exists is passed over without a notice.
  if (table.isEmpty() || GetProxyByTable(table)) return;
  TProxy* proxy = CreateProxy(table);
  if (!proxy) return;
  FAgents->AddAgent(proxy);
  // SaveToFolder takes this database's own files from this list. If the name were missing, the new
  // table's file would count as foreign there and block the copy.
  FTables->Add(table);
  proxy->EnterNetwork();
  AgentsChanged();
  QueueTo(msgShowAgent, proxy);
}

// ---- TSystemProxyManager ----

namespace {

// Position i means the same file here, in IncludeFileNames and in the contents array of
// BuildCodeConstants. The loops run to a fixed 4, so another file needs an entry in all three and
// a new bound.
const char* const IncludeFileSlots[] = {
    "Include File Const Database", "Include File Proxy TableNameToID",
    "Include File LocalProxy Identify", "Include File Var LocalProxies"};
const char* const IncludeFileNames[] = {
    "vqn_ConstantsConst-Database.inc", "vqn_AgentsTProxy-TableNameToID.inc",
    "vqn_AgentsTLocalProxy-Identify.inc", "vqn_AgentsVar-LocalProxies.inc"};

} // namespace

const TAgentClass* TSystemProxyManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TSystemProxyManager, TLocalProxyManager>();
  return cls;
}

TSystemProxyManager::TSystemProxyManager(const TAgentCreateArgs& AArgs)
    : TLocalProxyManager(AArgs) {}

void TSystemProxyManager::ComposeIdentity() {
  TLocalProxyManager::ComposeIdentity();
  FName = QStringLiteral("System Metadata Manager");
  // From here on GetProxyAllByTable finds this manager's tables, from the user manager as well.
  if (TStoreDirectory* directory = Directory()) directory->SetSystemManager(this);
}

void TSystemProxyManager::InitializeProperties() {
  TLocalProxyManager::InitializeProperties();
  FRootClass = TLocalProxy::StaticAgentClass();
}

void TSystemProxyManager::CreateSlots() {
  TLocalProxyManager::CreateSlots();
  const QString folder = TSystemAgent::ApplicationFolder() + QStringLiteral("/include/");
  for (int i = 0; i < 4; ++i)
    FSlots->AddSlotFile(QString::fromLatin1(IncludeFileSlots[i]), QString(),
                        folder + QString::fromLatin1(IncludeFileNames[i]), true);
}

void TSystemProxyManager::RegisterTaskEvents() {
  // The result is dropped, since BuildCodeConstants reports each file it could not write to the
  // informer.
  FTaskEvents->AddTask(msgBuildCodeConstants, [this](TAgentMessage&) { BuildCodeConstants(); });
  TLocalProxyManager::RegisterTaskEvents();
}

TProxy* TSystemProxyManager::CreateProxy(const QString& ATableName) {
  return TLocalProxy::Create<TLocalProxy>(OwnerList(), this, ATableName);
}

QString TSystemProxyManager::BackupFolder() const {
  const TSystemAgent* system = TSystemAgent::Instance();
  return system ? system->SystemMetadataBackupFolder() : QString();
}

// Gathers table and field constants from the stores of the owner list, then three lists from the
// records of the table "Table", and writes the four lists to the files named in the slots.
bool TSystemProxyManager::BuildCodeConstants() {
  Progress().Init(int(FAgents->Count()) + 1,
                  QStringLiteral("Creating source file for code constants ..."), true);
  QStringList main{QStringLiteral("//Database Tables Names and Constants")};
  QStringList fields;
  if (const TAgentList* agents = OwnerList())
    for (TAgent* agent : agents->AgentsInOrder()) {
      const auto* proxy = dynamic_cast<const TProxy*>(agent);
      if (!proxy) continue;
      if (Progress().IncCheckBreakByUser()) break;
      const QString table = proxy->TableName();
      // A table "Unit" gives the line dtnUnit = 'Unit'; and stores that share a table name give it
      // once.
      const QString line =
          QStringLiteral("dtn") + table + QStringLiteral(" = '") + table + QStringLiteral("';");
      if (!main.contains(line)) main << line;
      for (qsizetype i = 0; i < proxy->FieldDefinitions()->Count(); ++i) {
        const QString field = proxy->FieldDefinitions()->FieldDefinitions(i)->FieldName();
        const QString entry =
            QStringLiteral("dfn") + field + QStringLiteral(" = '") + field + QStringLiteral("';");
        // A field found in many tables is written once. Case is ignored because the generated
        // lines are Pascal, where dfnName and dfnNAME are the same identifier.
        if (!fields.contains(entry, Qt::CaseInsensitive)) fields << entry;
      }
      if (const QString constants = proxy->ConstantsCode(); !constants.isEmpty())
        main << constants.split(QLatin1Char('\n'));
    }
  fields.sort(Qt::CaseInsensitive);
  main << QString() << QStringLiteral("//Database Field Names") << fields;
  QStringList tableIDs;
  QStringList identify;
  QStringList variables;
  // Without this table the three lists stay empty, and their files get a single line break each.
  if (const TProxy* tables = GetProxyByTable(QStringLiteral("Table")))
    for (qsizetype i = 0; i < tables->Records()->Count(); ++i) {
      const TRecord* record = tables->Records()->Records(i);
      // For a code "Unit" with ID 7 the first list gets "if (ATableName = dtnUnit) then Result :=
      // 7;", the second assigns ProxyUnit, and the third names that variable.
      const QString code = record->DefCode();
      tableIDs << QStringLiteral("if (ATableName = dtn") + code +
                      QStringLiteral(") then Result := ") + record->ID() + QLatin1Char(';');
      identify << QStringLiteral("if (TableName = dtn") + code + QStringLiteral(") then Proxy") +
                      code + QStringLiteral(" := Self;");
      variables << QStringLiteral("Proxy") + code;
    }
  // Joins the names into one declaration: for A, B and C the lines are "ProxyA,", "ProxyB," and
  // "ProxyC : TProxy;".
  for (qsizetype i = 0; i < variables.size(); ++i)
    variables[i] += i + 1 < variables.size() ? QStringLiteral(",") : QStringLiteral(" : TProxy;");
  Progress().Stop();
  const QStringList* contents[] = {&main, &tableIDs, &identify, &variables};
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    const TSlot* slot = SlotByName(QString::fromLatin1(IncludeFileSlots[i]));
    const QString file = slot ? slot->Value() : QString();
    QString error;
    // A slot without a file name or a failed write is reported, and the remaining files are still
    // written.
    if (file.isEmpty() || !WriteLines(file, *contents[i], error)) {
      FInformer->NotifyFailed(file, error.isEmpty() ? QStringLiteral("No file name.") : error);
      ok = false;
    }
  }
  return ok;
}

// ---- TUserProxyManager ----

const TAgentClass* TUserProxyManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TUserProxyManager, TLocalProxyManager>();
  return cls;
}

TUserProxyManager::TUserProxyManager(const TAgentCreateArgs& AArgs) : TLocalProxyManager(AArgs) {}

void TUserProxyManager::ComposeIdentity() {
  TLocalProxyManager::ComposeIdentity();
  FName = QStringLiteral("User Metadata Manager");
  // Makes this manager the second one GetProxyAllByTable asks, after the system's.
  if (TStoreDirectory* directory = Directory()) directory->SetUserManager(this);
}

void TUserProxyManager::InitializeProperties() {
  TLocalProxyManager::InitializeProperties();
  FRootClass = TLocalUserProxy::StaticAgentClass();
}

void TUserProxyManager::CreateSlots() {
  TLocalProxyManager::CreateSlots();
  FSlots->AddSlotHeader(QStringLiteral("Header Exchange"), QStringLiteral("Exchange"));
  // Response_UploadRecords reads this slot and the next by these exact names; a name changed only
  // here would make its flag 0.
  FSlots->AddSlotBoolean(QStringLiteral("Exchange Total Content"), QStringLiteral("Total Content"),
                         true, true);
  FSlots->AddSlotBoolean(QStringLiteral("Exchange Newer Content Only"),
                         QStringLiteral("Newer Content Only"), true, true);
}

void TUserProxyManager::RegisterTaskEvents() {
  AddManagerTask(msgUploadRecords, &TUserProxyManager::Response_UploadRecords);
  TLocalProxyManager::RegisterTaskEvents();
}

TProxy* TUserProxyManager::CreateProxy(const QString& ATableName) {
  return TLocalProxy::Create<TLocalUserProxy>(OwnerList(), this, ATableName);
}

QString TUserProxyManager::BackupFolder() const {
  const TSystemAgent* system = TSystemAgent::Instance();
  return system ? system->UserMetadataBackupFolder() : QString();
}

QString TUserProxyManager::UpdateVersion() {
  FMessenger->SendToGUIMain(msgStatusText, 0, 0, nullptr,
                            QStringLiteral("Updating local user database ..."));
  // Tables updated before the failing one keep their new structure, and those after it are not
  // touched.
  for (TAgent* agent : FAgents->AgentsInOrder())
    if (auto* proxy = dynamic_cast<TLocalUserProxy*>(agent))
      if (const QString error = proxy->UpdateVersion(); !error.isEmpty()) return error;
  return {};
}

void TUserProxyManager::Response_UploadRecords(TAgentMessage&) {
  const auto flag = [this](const QString& AName) {
    const TSlot* slot = SlotByName(AName);
    // A missing slot counts as switched off.
    return slot && slot->VBoolean() ? 1 : 0;
  };
  FMessenger->Compose(msgUploadRecords, flag(QStringLiteral("Exchange Total Content")),
                      flag(QStringLiteral("Exchange Newer Content Only")));
  FMessenger->AddressManagedAgents(this);
  FMessenger->SetProgressText(QStringLiteral("Uploading Proxies"));
  FMessenger->Send();
}

// Both user handlers end here, and whichever first sees a logged-in user sends the message.
// Logging out does not clear the ID: the same user coming back gets no second message, while user
// A, then B, then A again makes three.
void TUserProxyManager::ApplyUserProfile() {
  const IUserAgent* user = Services().UserAgent;
  if (!user || !user->GetLoggedIn() || user->GetUserID() == FAppliedUserID) return;
  // Noted before sending, so a user message handled while the stores are at work does not start
  // the same round again.
  FAppliedUserID = user->GetUserID();
  FMessenger->Compose(msgApplyUserProfile);
  FMessenger->AddressManagedAgents(this);
  FMessenger->SetProgressText(QStringLiteral("Applying user profile ... "));
  FMessenger->Send();
}

void TUserProxyManager::Response_UserChanged(TAgentMessage& AMessage) {
  TLocalProxyManager::Response_UserChanged(AMessage);
  ApplyUserProfile();
}

void TUserProxyManager::Response_UserProfileChanged(TAgentMessage& AMessage) {
  TLocalProxyManager::Response_UserProfileChanged(AMessage);
  ApplyUserProfile();
}
