/*
 * Keeps one table in an XML file in the database folder, as an in-memory data set (FVTable) beside
 * the live record lists. Opening reads the file, or builds a starter table without one, and the
 * records are filled from it; saves copy records back into rows and write the whole file. Savers
 * return an empty text for success, and a kept FLoadError makes them refuse, so an unreadable file
 * is not overwritten. While a save group is open, finished bytes wait in one shared list and go to
 * the disk together when the messages are idle; records are marked saved only by callbacks run
 * after that.
 */
#include "storage/vqn_Agents_LocalProxy.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_IdleActions.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/records/vqn_VirtualRecordTable.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Variables.h"
#include "storage/vqn_LocalProxyManager.h"

namespace {

const QString LocalProxyFieldID = QStringLiteral("ID");

// The records of the shipped default content, by table number.
QString BodyIDsOfTable(qint32 ATableID) {
  switch (ATableID) {
  case 35:
    return QStringLiteral("748,750,751,752,753,754,755,756,757");
  case 36:
    return QStringLiteral("4");
  case 39:
    return QStringLiteral("1");
  // Without listed IDs, SaveBody writes only its fixed rows and no records of the table.
  default:
    return {};
  }
}

void SetColumn(TMemoryDataSet* ATable, const QString& AName, const QString& AValue) {
  if (TMemoryField* field = ATable->FieldByName(AName)) field->SetAsString(AValue);
}

bool SameFolder(const QString& A, const QString& B) {
  const QFileInfo a(A);
  const QFileInfo b(B);
  // Canonical paths see through links and "..", but canonicalFilePath is empty for a missing path,
  // so two missing folders would compare equal. Only when both exist is it used; otherwise the
  // cleaned absolute paths decide.
  if (a.exists() && b.exists()) return a.canonicalFilePath() == b.canonicalFilePath();
  return QDir::cleanPath(a.absoluteFilePath()) == QDir::cleanPath(b.absoluteFilePath());
}

} // namespace

namespace {

// ATableName's file: the one of the exact name, else one among AFiles (listed when first asked).
template <class TFiles>
QString FindTableFile(const QString& AFolder, const QString& ATableName, TFiles AFiles) {
  // The prefix and the equal length together leave room only for the extension, whose case may
  // differ: for "Theme", "Theme.XML" is found, while "ThemeOld.xml" is too long and "theme.xml"
  // has the wrong prefix. Without any match the exact name comes back, so a caller that saves has
  // a path to create.
  const QDir folder(AFolder);
  const QString name = ATableName + QStringLiteral(".xml");
  if (QFileInfo::exists(folder.filePath(name))) return folder.filePath(name);
  for (const QString& entry : AFiles())
    if (entry.size() == name.size() && entry.startsWith(ATableName) &&
        entry.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
      return folder.filePath(entry);
  return folder.filePath(name);
}

// A table file that waits for the group it belongs to; AWritten runs once it is on the disk.
struct TWaitingFile {
  // Becomes null when the store is destroyed before the write; its file is then dropped from the
  // group.
  QPointer<TLocalProxy> Proxy;
  QString File;
  QByteArray Bytes;
  // One entry for each save that waited: the bytes are replaced, but every save has its own
  // records to mark as saved, so its callback must survive.
  QList<std::function<void()>> Written;
};

struct TWaitingSaves {
  // Set by the first group and cleared by WriteWaiting, not by the end of the group. Saves made
  // between the group's end and the idle moment therefore still join the list.
  bool Open{false};
  QList<TWaitingFile> Files;
};

// One state for all stores, which is what lets files of different tables be written together.
TWaitingSaves& WaitingSaves() {
  static TWaitingSaves saves;
  return saves;
}

// A later save of the same file replaces the bytes (the data set holds the earlier changes too)
// and keeps the place of the first.
void WaitSave(TLocalProxy* AProxy, const QString& AFile, QByteArray ABytes,
              std::function<void()> AWritten) {
  QList<TWaitingFile>& files = WaitingSaves().Files;
  auto file = std::find_if(files.begin(), files.end(), [&AFile](const TWaitingFile& AWaiting) {
    return AWaiting.File == AFile;
  });
  if (file == files.end()) file = files.insert(files.end(), TWaitingFile{AProxy, AFile, {}, {}});
  file->Bytes = std::move(ABytes);
  if (AWritten) file->Written.append(std::move(AWritten));
}

} // namespace

// ---- TTableSaveGroup ----

TTableSaveGroup::TTableSaveGroup() {
  // Held, the queue delivers the messages sent meanwhile only when this one ends; the saves they
  // set off all wait.
  MessageCenter().Hold();
  TWaitingSaves& saves = WaitingSaves();
  // A further group joins the one already open, so WriteWaiting is scheduled once. It has still
  // taken its own hold, which its destructor gives back.
  if (saves.Open) return;
  saves.Open = true;
  WhenMessagesIdle(&TTableSaveGroup::WriteWaiting);
}

// Writes nothing itself. Releasing the queue lets the held messages run, and the saves they cause
// still reach the list before WriteWaiting empties it at idle.
TTableSaveGroup::~TTableSaveGroup() {
  MessageCenter().Release();
}

bool TTableSaveGroup::Waiting() {
  return WaitingSaves().Open;
}

void TTableSaveGroup::WriteWaiting() {
  TWaitingSaves& saves = WaitingSaves();
  // The list is taken over and the group closed before anything is written. A save set off by a
  // callback below then goes straight to the disk instead of into a list nobody is scheduled to
  // write.
  QList<TWaitingFile> files = std::move(saves.Files);
  saves.Files.clear();
  saves.Open = false;
  files.removeIf([](const TWaitingFile& AFile) { return AFile.Proxy.isNull(); });
  if (files.isEmpty()) return;
  // A later save may name the records of an earlier one (the theme names the new item): renamed
  // first, a cut between the renames leaves a name without its record, never a record that
  // nothing names.
  std::reverse(files.begin(), files.end());
  QList<QPair<QString, QByteArray>> contents;
  for (const TWaitingFile& file : std::as_const(files))
    contents.append({file.File, file.Bytes});
  QString error;
  qsizetype failed = -1;
  qsizetype written = 0;
  // The first written entries of the reversed list are on the disk, even when ok is false. With an
  // item saved first and the theme second, contents is theme, item; if written is 1 and failed is
  // 1, the theme's callbacks run and the item is reported with the error itself. If failed is 0
  // and written is 0, the theme gets the error and the item is told that it goes together with the
  // theme's file.
  const bool ok = WriteFilesAtomically(contents, &error, &failed, &written);
  for (qsizetype i = 0; i < files.size(); ++i) {
    const TWaitingFile& file = files.at(i);
    // Checked again although null entries were removed above: callbacks and failure notices of
    // earlier files may destroy a store. The callbacks hold a bare this, so the pointer is tested
    // before each of them too.
    if (!file.Proxy) continue;
    if (i < written) {
      for (const std::function<void()>& done : file.Written)
        if (file.Proxy) done();
      continue;
    }
    if (ok) continue;
    // Still modified: the next save tries again.
    QString text = QStringLiteral("Unable to save ") + file.File + QStringLiteral(": ");
    text += i == failed
                ? error
                : QStringLiteral("it goes to the disk together with ") + files.value(failed).File +
                      QStringLiteral(" (") + error + QLatin1Char(')');
    file.Proxy->FInformer->NotifyFailed(file.Proxy->TableName(), text);
  }
}

// Folders and system entries are listed as well, so that OpenTable meets a folder with the table's
// name in another spelling and refuses it instead of taking the table for missing.
QString TableFileIn(const QString& AFolder, const QString& ATableName) {
  return FindTableFile(AFolder, ATableName, [&AFolder] {
    return QDir(AFolder).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
  });
}

// Uses a listing the caller already has, so looking up many tables need not read the folder once
// for each. The lambda returns a reference to avoid copying the list.
QString TableFileIn(const QString& AFolder, const QString& ATableName, const QStringList& AFiles) {
  return FindTableFile(AFolder, ATableName, [&AFiles]() -> const QStringList& { return AFiles; });
}

const TAgentClass* TLocalProxy::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TLocalProxy, TProxy>();
  return cls;
}

TLocalProxy::TLocalProxy(const TAgentCreateArgs& AArgs) : TProxy(AArgs) {}

TLocalProxy::~TLocalProxy() = default;

void TLocalProxy::ComposeIdentity() {
  TProxy::ComposeIdentity();
  if (IStoreDirectory* stores = Services().Stores) stores->RegisterLocalStore(this);
}

void TLocalProxy::CreateObjects() {
  TProxy::CreateObjects();
  FVTable = std::make_unique<TVirtualRecordTable>(this);
  FBodyIDs = std::make_unique<TSafeStringList>();
  // Depends on FTableID, which must be set before the objects are created.
  FBodyIDs->SetDelimitedText(BodyIDsOfTable(FTableID));
}

void TLocalProxy::CreateTable() {
  TProxy::CreateTable();
  ReadRecords();
  FRecords->Network();
  UpdateModified();
}

// The manager's slot wins whenever it exists, even with an empty value; FDatabaseFolder counts
// only without that slot. Separators are normalized first, so that a trailing one is recognized in
// either spelling.
QString TLocalProxy::DatabaseFolder() const {
  const TAgent* manager = Manager();
  const TSlot* slot = manager && manager->Slots()
                          ? manager->Slots()->GetSlotByName(QStringLiteral("Database Folder"))
                          : nullptr;
  return RemoveTrailingBackslash(NormalizeSeparators(slot ? slot->Value() : FDatabaseFolder));
}

// Empty without a folder or with a name that is no identifier. The savers test for this and answer
// with RefusalText, so a table name cannot lead out of the folder through separators or dots.
QString TLocalProxy::TableFileName() const {
  const QString folder = DatabaseFolder();
  // The table name becomes a file name: only a plain identifier does.
  if (folder.isEmpty() || !IsSchemaIdentifier(TableName())) return {};
  return TableFileIn(folder, TableName());
}

QString TLocalProxy::RefusalText() const {
  if (!FLoadError.isEmpty())
    return QStringLiteral("The table file could not be read and is not written over (") +
           FLoadError + QLatin1Char(')');
  return QStringLiteral("Invalid table name \"") + TableName() + QStringLiteral("\".");
}

// ---- reading ----

QString TLocalProxy::OpenTable() {
  // Must come before the name check: RefusalText would otherwise report the error of the previous
  // attempt.
  FLoadError.clear();
  // As TableFileName finds the file, with one look at the file of the exact name answering
  // whether it is there and what it is; another spelling is sought only without it.
  const QString folder = DatabaseFolder();
  if (folder.isEmpty() || !IsSchemaIdentifier(TableName())) {
    FLoadError = RefusalText();
    return FLoadError;
  }
  QFileInfo info(QDir(folder).filePath(TableName() + QStringLiteral(".xml")));
  const bool exact = info.exists();
  const QString file = exact ? info.filePath() : TableFileIn(folder, TableName());
  if (!exact) info = QFileInfo(file);
  if (!info.exists()) {
    // A missing file is no error. Nothing is written here either; FNewTable marks the table as
    // modified, so that a later save creates the file.
    BuildStandardTable();
    return {};
  }
  // A folder (or a device) under the table's name is no missing table: taking it for one would
  // start with an empty table and write the records over it.
  if (!info.isFile()) {
    FLoadError = QStringLiteral("Unable to read ") + file + QStringLiteral(": Not a file");
    // A failed load is not a new table. Left true from an earlier attempt, the flag would report
    // the table as modified although its saves are refused.
    FNewTable = false;
    return FLoadError;
  }
  QString error;
  TMemoryTableContent content;
  auto* manager = dynamic_cast<TLocalProxyManager*>(Manager());
  // The manager may have read this file already; then content and error come from it, and an empty
  // error means success. Under another kind of manager the cast gives null and the file is read
  // here.
  const bool read = (manager && manager->TakeReadAhead(file, content, error))
                        ? error.isEmpty()
                        : TMemoryDataSet::ReadXMLFile(file, content, &error);
  // A damaged file leaves the table as it was: nothing read, nothing written over.
  if (!read) {
    FLoadError = error;
  } else {
    FVTable->SetContent(std::move(content));
    AddMissingColumns();
  }
  FNewTable = false;
  return FLoadError;
}

void TLocalProxy::AddMissingColumns() {
  // A file of an earlier version lacks the fields added since: they join it empty, and the
  // columns it has stay as they are. The next save writes them.
  const TMemoryFieldDefs& defs = FVTable->FieldDefs();
  for (const TMemoryFieldDef& column : TableFieldColumns(TableName())) {
    bool present = false;
    // Names that fold alike have the same length: the length sorts out most at once, and the
    // file mostly spells a name as the program does.
    for (qsizetype i = 0; i < defs.Count() && !present; ++i) {
      const QString& name = defs.Items(i)->Name;
      present = name.size() == column.Name.size() &&
                (name == column.Name || name.compare(column.Name, Qt::CaseInsensitive) == 0);
    }
    if (!present) FVTable->AppendColumn(column.Name, column.DataType, column.Size);
  }
}

// Gives a table without a file its basic columns and two rows: "_1", the Defaults row whose ID
// carries the counter, and "1", a first record. The Defaults row must come first, because
// WriteCounterRow looks for it only there.
void TLocalProxy::BuildStandardTable() {
  FVTable->ClearFieldDefs();
  FVTable->AddFieldDef(QStringLiteral("ID"), ftString, 20);
  FVTable->AddFieldDef(QStringLiteral("Code"), ftString, 40);
  FVTable->AddFieldDef(QStringLiteral("DefCode"), ftString, 40);
  for (const char* name : {"Name_EN", "Name_DE", "Name_FR"})
    FVTable->AddFieldDef(QString::fromLatin1(name), ftString, 200);
  FVTable->AddFieldDef(QStringLiteral("Modified"), ftDateTime, 0);
  // Permission columns exist only for tables that use them; Response_AddPermissionFields can bring
  // the fields in later.
  if (HasPermissionFields()) {
    FVTable->AddFieldDef(QStringLiteral("PermRead"), ftMemo, 0);
    FVTable->AddFieldDef(QStringLiteral("PermWrite"), ftMemo, 0);
  }
  const TDateTime now = Now();
  for (const char* id : {"_1", "1"}) {
    FVTable->Append();
    FVTable->Fields(0)->SetAsString(QString::fromLatin1(id));
    FVTable->FieldByName(QStringLiteral("Modified"))->SetAsDateTime(now);
    FVTable->Post();
  }
  FNewTable = true;
}

void TLocalProxy::ReadFieldDefinitions() {
  TProxy::ReadFieldDefinitions();
  FVTable->FillFieldDefinitions(FFieldDefinitions.get());
  FVTable->BuildActiveRecord();
}

// The defaults and the list are filled inside update brackets, so the changes count as one. Saved
// comes last, since setting the ID would otherwise leave freshly loaded defaults looking modified.
void TLocalProxy::ReadRecords() {
  TProxy::ReadRecords();
  TRecord* defaults = FFieldDefinitions->Defaults();
  defaults->BeginUpdate();
  defaults->SetID(QStringLiteral("0"));
  defaults->EndUpdate();
  FRecords->BeginUpdate();
  FVTable->FillRecords(FRecords.get());
  FRecords->EndUpdate();
  defaults->Saved();
}

TMemoryDataSet* TLocalProxy::GetDataSet() const {
  return FVTable.get();
}

// Copies the first row whose field equals AValue exactly into ARecord. The returned text names
// only a wrong call; a value that is not found gives an empty text with ADone false, so callers
// must test both. The search reads FVTable, not the live records, so unsaved changes are not seen,
// and it moves the table's current row.
QString TLocalProxy::LookupRec(const QString& AFieldName, const QString& AValue, TRecord* ARecord,
                               bool& ADone) {
  ADone = false;
  // The row is copied field by field, so the record must have been made with the same field
  // definitions.
  if (!ARecord || ARecord->Count() != FFieldDefinitions->Count())
    return QStringLiteral("Invalid Lookup Record.");
  const TMemoryField* field = FVTable->FieldByName(AFieldName);
  if (!field || !FFieldDefinitions->IsValidField(AFieldName))
    return QStringLiteral("Invalid field name \"") + AFieldName + QStringLiteral("\".");
  for (FVTable->First(); !FVTable->Eof(); FVTable->Next()) {
    // The Defaults row holds the counter and preset values and is never a result.
    if (TVirtualRecordTable::IsDefaultRecord(FVTable->Fields(0)->AsString())) continue;
    if (field->AsString() != AValue) continue;
    FVTable->WriteTableToRecord(ARecord);
    ADone = true;
    break;
  }
  return {};
}

// ---- records ----

QString TLocalProxy::NewRecord(TRecord*& ARecord) {
  ARecord = nullptr;
  TRecord* defaults = FFieldDefinitions->Defaults();
  if (defaults && defaults->IDField()) {
    const IUserAgent* user = Services().UserAgent;
    const QString userID = user ? user->GetUserID() : QStringLiteral("0");
    // The counter lives in the ID of the defaults. At 7 the first candidate is 8; if a live or
    // deleted record already has that ID, 9 is tried. Deleted records count too, because their
    // rows can still be in the file.
    int counter = std::max(defaults->IntraUserIDInt(), 0);
    // A counter behind the records (a file edited by hand) must not hand out an ID twice.
    QString id;
    do
      id = TRecord::ComposeID(userID, ++counter);
    while (FRecords->Contains(id) || FDeletedRecords->Contains(id));
    // Does two things: it stores the advanced counter for the next call and gives the copy made on
    // the next line its ID. The counter reaches the disk with the next save.
    defaults->SetID(id);
    ARecord = FRecords->AddRecordCopy(defaults);
  }
  return ARecord ? QString() : QStringLiteral("Unable to create new record.");
}

// Only moves the record to the deleted list. Its row stays in FVTable until the whole table is
// rebuilt or Response_StoreResourceRecords removes it.
QString TLocalProxy::DeleteRecord(const QString& ARecordID) {
  if (!FRecords->MoveRecord(ARecordID, FDeletedRecords.get()))
    return QStringLiteral("Unable to delete record ") + IDText(ARecordID);
  UpdateModified();
  return {};
}

// ---- writing ----

bool TLocalProxy::WriteRow(const TRecord* ARecord) {
  // Tested before the first field is written, so a record of another shape leaves the row
  // untouched. The caller must have put the table into edit or append mode and posts or cancels
  // afterwards.
  if (!ARecord || ARecord->Count() != FVTable->FieldCount()) return false;
  // With FAutoID the first column is left alone, as the ID is not copied from the record.
  for (qsizetype i = FAutoID ? 1 : 0; i < FVTable->FieldCount(); ++i)
    TVirtualRecordTable::WriteRecordFieldToTableField(ARecord->Fields(i), FVTable->Fields(i));
  return true;
}

// Writes just the ID of the Defaults row, which carries the counter, and stays on that row;
// SaveRecord and Response_StoreResourceRecords step on from there to the records. False means that
// the first row is no Defaults row, and the callers then save the whole table, which puts one
// there.
bool TLocalProxy::WriteCounterRow() {
  TRecord* defaults = FFieldDefinitions->Defaults();
  FVTable->First();
  if (FVTable->Eof() || !TVirtualRecordTable::IsDefaultRecord(FVTable->Fields(0)->AsString()))
    return false;
  FVTable->Edit();
  FVTable->Fields(0)->SetAsString(TVirtualRecordTable::EncodeDefaultRecordID(defaults->ID()));
  FVTable->Post();
  // Other preset values may have changed as well and are not written here. The defaults count as
  // saved only when the row already equals them.
  if (FVTable->ValuesEqual(defaults, false)) defaults->Saved();
  return true;
}

// An empty result means written, or, in a group, only queued: the disk error then arrives later
// through NotifyFailed. AWritten runs only after the file is on the disk, so whatever marks
// records as saved belongs there and not after this call.
QString TLocalProxy::SaveFile(std::function<void()> AWritten) {
  const QString file = TableFileName();
  QString error;
  if (TTableSaveGroup::Waiting()) {
    // The bytes are made now, so the file gets the rows as they are at this moment, whatever
    // changes before the group is written, unless another save of the file replaces them.
    QByteArray bytes = FVTable->SaveToXML(&error);
    if (bytes.isEmpty())
      return QStringLiteral("Unable to save ") + file + QStringLiteral(": ") + error;
    WaitSave(this, file, std::move(bytes), std::move(AWritten));
    return {};
  }
  if (!FVTable->SaveToXMLFile(file, &error)) return error;
  if (AWritten) AWritten();
  return {};
}

QString TLocalProxy::SaveRecord(TRecord* ARecord) {
  if (!ARecord || !ARecord->Modified()) return {};
  if (!FLoadError.isEmpty() || TableFileName().isEmpty()) return RefusalText();
  // Without a Defaults row to carry the counter the whole table is written.
  if (!WriteCounterRow()) return SaveTable();
  const QString id = ARecord->ID();
  FVTable->Next();
  while (!FVTable->Eof() && FVTable->Fields(0)->AsString() != id)
    FVTable->Next();
  // No row with that ID means a record not yet in the table, and it gets a row at the end.
  if (FVTable->Eof())
    FVTable->Append();
  else
    FVTable->Edit();
  if (!WriteRow(ARecord)) {
    // Leaves the edit or the appended row without a trace; posting it would put an empty row into
    // the next written file.
    FVTable->Cancel();
    return QStringLiteral("Record ") + IDText(id) +
           QStringLiteral(" does not match the fields of the table.");
  }
  FVTable->Post();
  // A save that waits finds its record again when it is written.
  TRecord* record = TTableSaveGroup::Waiting() ? nullptr : ARecord;
  return SaveFile([this, id, record] {
    if (TRecord* saved = record ? record : FRecords->GetByID(id)) saved->Saved();
    NotifySaved(id);
  });
}

QString TLocalProxy::SaveTable() {
  return SaveWholeTable({});
}

QString TLocalProxy::SaveWholeTable(std::function<void()> AWritten) {
  if (!FLoadError.isEmpty() || TableFileName().isEmpty()) return RefusalText();
  TRecord* defaults = FFieldDefinitions->Defaults();
  // Every row must fit before the table is rebuilt, so that a refusal changes nothing.
  for (qsizetype i = 0; i < FRecords->Count(); ++i)
    if (const TRecord* record = FRecords->Records(i);
        record && record->Count() != FFieldDefinitions->Count())
      return QStringLiteral("Record ") + IDText(record->ID()) +
             QStringLiteral(" does not match the fields of the table.");
  FVTable->BuildFields();
  FVTable->Append();
  // The row's ID is set separately afterwards: the plain ID of the defaults must be encoded, or
  // the row would be read back as an ordinary record and the counter lost.
  WriteRow(defaults);
  FVTable->Fields(0)->SetAsString(TVirtualRecordTable::EncodeDefaultRecordID(defaults->ID()));
  FVTable->Post();
  for (qsizetype i = 0; i < FRecords->Count(); ++i) {
    FVTable->Append();
    WriteRow(FRecords->Records(i));
    FVTable->Post();
  }
  // Runs after the write, so a failure leaves the records modified and the deleted list filled,
  // and the next save can repeat everything. Until then NewRecord also keeps avoiding the deleted
  // IDs.
  return SaveFile([this, AWritten = std::move(AWritten)] {
    FFieldDefinitions->Defaults()->Saved();
    FRecords->Saved();
    FDeletedRecords->Clear();
    FNewTable = false;
    if (AWritten) AWritten();
  });
}

QString TLocalProxy::SaveIDCounter() {
  if (!FLoadError.isEmpty() || TableFileName().isEmpty()) return RefusalText();
  if (!WriteCounterRow()) return SaveTable();
  // WriteCounterRow has left the Defaults row current. Its encoded ID is copied now, because the
  // current row may have moved by the time a waiting save is written.
  const QString rowID = FVTable->Fields(0)->AsString();
  return SaveFile([this, rowID] { NotifySaved(rowID); });
}

void TLocalProxy::NotifySaved(const QString& ARecordID) {
  TProxy::NotifySaved(ARecordID);
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  if (!container) return;
  for (TAgent* manager : container->Managers().AgentsInOrder()) {
    const IAgentManager* family = manager ? manager->ManagerInterface() : nullptr;
    // Several managers may show records, but only those working on this very list are concerned.
    // The message goes to the agents they manage; its text is the saved ID, or empty when more
    // than a single record was saved.
    if (!family || family->DefRecords() != FRecords.get()) continue;
    FMessenger->Compose(msgTableRecordsSaved, 0, 0, nullptr, ARecordID);
    FMessenger->AddressManagedAgents(manager);
    FMessenger->Send();
  }
}

// A table built without a file has no changed record, yet must be offered for saving; FNewTable
// stands in for that until SaveWholeTable has written it.
bool TLocalProxy::GetTableModified() const {
  return FNewTable || TProxy::GetTableModified();
}

// Exports the default content to another folder: the Defaults row, a trial row for two of the
// tables, and those records of FBodyIDs that exist. The database folder itself is refused, since
// this reduced table would replace the user's file there.
QString TLocalProxy::SaveBody(const QString& AFolder) {
  if (!QFileInfo(AFolder).isDir()) return QStringLiteral("Folder not found: ") + AFolder;
  if (SameFolder(RemoveTrailingBackslash(AFolder), DatabaseFolder())) {
    const QString problem = QStringLiteral("Folder for saving xml body equals database folder.");
    FInformer->NotifyFailed(AFolder, problem);
    return problem;
  }
  const QString file = IsSchemaIdentifier(TableName())
                           ? RemoveTrailingBackslash(NormalizeSeparators(AFolder)) +
                                 QLatin1Char('/') + TableName() + QStringLiteral(".xml")
                           : QString();
  TVirtualRecordTable body(this);
  body.BuildFields();
  // Leaves the new row open, so that the caller can still overwrite fields before posting. A
  // record with another number of fields adds only the empty row.
  const auto append = [&body](const TRecord* ARecord) {
    body.Append();
    if (ARecord && ARecord->Count() == body.FieldCount())
      for (qsizetype i = 0; i < body.FieldCount(); ++i)
        TVirtualRecordTable::WriteRecordFieldToTableField(ARecord->Fields(i), body.Fields(i));
  };
  append(FFieldDefinitions->Defaults());
  // Replaces the live counter, so the exported content starts with the same Defaults ID as a table
  // from BuildStandardTable.
  body.Fields(0)->SetAsString(QStringLiteral("_1"));
  body.Post();
  if (TableName() == QLatin1String("Theme") || TableName() == QLatin1String("Model")) {
    const bool model = TableName() == QLatin1String("Model");
    body.Append();
    body.Fields(0)->SetAsString(QStringLiteral("0"));
    SetColumn(&body, QStringLiteral("Name_EN"),
              model ? QStringLiteral("Trial Model") : QStringLiteral("Trial Theme"));
    if (model) {
      SetColumn(&body, QStringLiteral("ClassID"), QStringLiteral("1"));
      SetColumn(&body, LibraryField::FrequencyID, QStringLiteral("2"));
    }
    body.Post();
  }
  for (qsizetype i = 0; i < FBodyIDs->Count(); ++i)
    if (const TRecord* record = FRecords->GetByID(FBodyIDs->GetSafeString(i))) {
      append(record);
      body.Post();
    }
  QString error;
  if (file.isEmpty() || !body.SaveToXMLFile(file, &error)) {
    const QString argument = file.isEmpty() ? TableName() : file;
    // Must stay in scope until NotifyFailed returns, as it is passed by address. For an invalid
    // table name no save was tried, error is empty, and no cause is passed.
    const std::runtime_error cause(error.toStdString());
    FInformer->NotifyFailed(argument, QStringLiteral("Unable to save xml body."),
                            error.isEmpty() ? nullptr : &cause);
    return argument + (error.isEmpty() ? QString() : QStringLiteral(": ") + error);
  }
  return {};
}

QString TLocalProxy::GetClassCaption() const {
  switch (TableTypeID()) {
  case 0:
  case 2:
    return QStringLiteral("Metadata");
  case 1:
  case 3:
    return QStringLiteral("Vaduroza");
  default:
    return QStringLiteral("Local Proxy");
  }
}

// ---- tasks ----

void TLocalProxy::RegisterTaskEvents() {
  TProxy::RegisterTaskEvents();
  // Member handlers, as the agent's own: no bound method per store, and the registrations of
  // all stores alike are shared.
  const auto add = [this](qint32 AMessageID, void (TLocalProxy::*AHandler)(TAgentMessage&)) {
    // The cast handler may only be called on a TLocalProxy; it is added to this object's own
    // tasks.
    AddTask(AMessageID, static_cast<void (TAgent::*)(TAgentMessage&)>(AHandler));
  };
  add(msgSaveRecords, &TLocalProxy::Response_SaveRecords);
  add(msgAddPermissionFields, &TLocalProxy::Response_AddPermissionFields);
  add(msgStoreResourceRecords, &TLocalProxy::Response_StoreResourceRecords);
  add(msgStructureRecords, &TLocalProxy::Response_StructureRecords);
}

void TLocalProxy::Response_SaveRecords(TAgentMessage&) {
  if (!Modified()) return;
  // The slot is reset in the callback, not after the call, because in a group the file is not yet
  // on the disk when SaveWholeTable returns.
  const QString error = SaveWholeTable([this] {
    if (TSlot* slot = SlotByName(QStringLiteral("SYSTEM Modified"))) slot->SetVBoolean(false);
    NotifySaved(QString());
  });
  FSaveError = error;
  // Still modified: the next save tries again.
  if (IsError(error)) FInformer->NotifyFailed(TableName(), error);
}

void TLocalProxy::Response_AddPermissionFields(TAgentMessage&) {
  bool added = false;
  for (const QString& name : {QStringLiteral("PermRead"), QStringLiteral("PermWrite")}) {
    if (FFieldDefinitions->IsValidField(name)) continue;
    FFieldDefinitions->AddFieldDefinition(name, ftWideString, 0);
    // Definitions and records must keep the same number of fields, or SaveWholeTable refuses the
    // records. Deleted records get the field as well, so both lists keep one shape.
    for (TRecordList* list : {FRecords.get(), FDeletedRecords.get()})
      for (qsizetype i = 0; i < list->Count(); ++i)
        if (TRecord* record = list->Records(i)) record->AddField(name);
    added = true;
  }
  if (!added) return;
  BuildRecordSlots();
  MessageToGUI(msgRefreshSlots);
  MessageToGUI(msgFieldsChanged);
}

// Saves only the records related to one agent, the one named in the message or else its sender,
// and leaves all other rows as they were. The first pass updates or deletes existing rows, the
// second appends records that have none, and one write follows.
void TLocalProxy::Response_StoreResourceRecords(TAgentMessage& AMessage) {
  const TAgent* agent = AgentOf(AMessage.Agent.data());
  if (!agent) agent = AgentOf(AMessage.Sender.data());
  if (!agent) return;
  if (!FLoadError.isEmpty() || TableFileName().isEmpty()) {
    FInformer->NotifyFailed(TableName(), RefusalText());
    return;
  }
  if (!WriteCounterRow()) {
    const QString error = SaveTable();
    if (IsError(error)) FInformer->NotifyFailed(TableName(), error);
    return;
  }
  QStringList written;
  FVTable->Next();
  while (!FVTable->Eof()) {
    const QString id = FVTable->Fields(0)->AsString();
    FVTable->SnapActiveRecord();
    if (!agent->IsRelatedRecord(FVTable->ActiveRecord(), this)) {
      FVTable->Next();
      continue;
    }
    TRecord* record = FRecords->GetByID(id);
    // A related row without a live record belongs to a deleted one.
    if (!record) {
      // Asked before Delete, which changes both numbers. RecNo counts from 0: of 5 rows the last
      // has 4. After deleting it there is no next row, and going on could visit a row already
      // handled.
      const bool last = FVTable->RecNo() == FVTable->RecordCount() - 1;
      // Delete makes the next row current.
      FVTable->Delete();
      FDeletedRecords->RemoveRecordByID(id);
      if (last) break;
      continue;
    }
    if (record->Modified()) {
      FVTable->Edit();
      WriteRow(record);
      FVTable->Post();
      written << id;
    }
    FVTable->Next();
  }
  for (qsizetype i = 0; i < FRecords->Count(); ++i) {
    const TRecord* record = FRecords->Records(i);
    // IDs updated in the first pass are skipped, so they do not get a second row.
    if (!record || !record->Modified() || written.contains(record->ID()) ||
        !agent->IsRelatedRecord(record, this))
      continue;
    FVTable->Append();
    WriteRow(record);
    FVTable->Post();
    written << record->ID();
  }
  // Keeps IDs instead of record pointers: a record may be gone when a waiting save is written, and
  // the lookup then simply finds none.
  const QString error = SaveFile([this, written] {
    for (const QString& id : written)
      if (TRecord* record = FRecords->GetByID(id)) record->Saved();
    NotifySaved(QString());
  });
  if (IsError(error)) FInformer->NotifyFailed(TableName(), error);
}

// Rebuilds the hierarchy of one classification from the lengths of the codes, in list order, so a
// parent must stand before its children. With "A", "AB", "AC", "B": "AB" and "AC" go under "A",
// and "B" replaces "A" as the latest record of the top level.
void TLocalProxy::Response_StructureRecords(TAgentMessage& AMessage) {
  const QString classification = AMessage.Text1;
  if (classification.isEmpty()) {
    FInformer->NotifySkipped(TableName(), QStringLiteral("No ClassificationID"));
    return;
  }
  const QString field = TableName() + QStringLiteral("ClassificationID");
  Progress().Init(int(FRecords->Count()), QString(), true);
  FRecords->BeginUpdate();
  // Level L - 1 holds the latest record whose DefCode has L characters.
  QList<TRecord*> levels;
  for (qsizetype i = 0; i < FRecords->Count(); ++i) {
    Progress().Inc();
    TRecord* record = FRecords->Records(i);
    if (!record || record->StrValuesByName(field) != classification) continue;
    const qsizetype length = record->DefCode().size();
    // An empty code would give level -1.
    if (length == 0) continue;
    // A code whose shorter level was never met takes the next free level.
    qsizetype level = length - 1;
    // After "A" alone, "ABCD" asks for level 3 while only level 0 is filled; it is appended as
    // level 1 and goes under "A". So levels has no gaps and level - 1 is always a valid index.
    if (level < levels.size()) {
      levels[level] = record;
    } else {
      levels.append(record);
      level = levels.size() - 1;
    }
    if (level > 0) levels.at(level - 1)->AddSubRecord(record);
  }
  FRecords->EndUpdate();
  Progress().Stop();
  FRecords->RecordsModified(QString());
  FRecords->Network();
}

// ---- reactions ----

TAgent* TLocalProxy::AgentOfClass(const QString& AClassName) const {
  const TAgentList* agents = OwnerList();
  return agents ? agents->FirstAgentOfClass(AClassName) : nullptr;
}

void TLocalProxy::SlotValueChangedLogic(TSlot* ASlot) {
  TProxy::SlotValueChangedLogic(ASlot);
  if (!ASlot || ASlot->Name() != QLatin1String("SYSTEM Modified")) return;
  // Table 58 tells one agent directly, table 76 all agents its manager holds; a change of the
  // modified state in other tables is not passed on here. Without the agent or manager in the
  // owner list nothing is sent.
  if (FTableID == 58) {
    if (TAgent* codes = AgentOfClass(QStringLiteral("TCodeAgent")))
      FMessenger->Send(msgModifiedChanged, codes);
  } else if (FTableID == 76) {
    if (TAgent* items = AgentOfClass(QStringLiteral("TDataItemManager"))) {
      FMessenger->Compose(msgModifiedChanged);
      FMessenger->AddressManagedAgents(items);
      FMessenger->Send();
    }
  }
}

void TLocalProxy::Response_CodesChanged(TAgentMessage& AMessage) {
  ForwardToGUI(AMessage);
  if (FTableID == 43) FTask->MessagesToAllAgents()->AddMessage(msgDefinitionsReloaded);
}
