// The depot on the shared database: library files zipped alone into the "File" column, the 5 MB
// limit to the byte, "modified only", download by another user, names and archives from other
// users' rows kept inside the library folder, deletion, and the server's refusals told.
#include "../../gui/FormFakes.h"
#include "RemoteFixture.h"

#include "core/agents/vqn_AgentManager.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "gui/forms/vqn_GUIAgentWindowFactory.h"
#include "storage/admin/vqn_DepotAgent.h"
#include "storage/admin/vqn_DepotArchive.h"
#include "storage/admin/vqn_GUIFormDepotAgent.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A library agent of the test: its folder slot as the real libraries name it; a project group
// keeps its files in time-code sub-folders.
class TDepotTestLibrary : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TDepotTestLibrary(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  // CreateSlots takes no arguments from the test, so the slot name and folder for the next library
  // travel through these two statics. Both must be set before the library is made.
  static inline QString NextFolderSlot;
  static inline QString NextFolder;
  // Only the project group's library has the slot "Folder", and it accepts the single sub-folder
  // "2013-Q2". The resource library accepts no sub-folder.
  bool IsValidLibrarySubFolder(const QString& AFolder) const override {
    return FFolderSlot == QLatin1String("Folder") && AFolder == QLatin1String("2013-Q2");
  }
  // The resource library takes files of whatever name. The project group's takes only names ending
  // in ".plx", compared case-sensitively.
  bool IsValidLibraryFile(const QString& AFileName) const override {
    return FFolderSlot != QLatin1String("Folder") || AFileName.endsWith(QLatin1String(".plx"));
  }

protected:
  void CreateSlots() override {
    TAgent::CreateSlots();
    // Each library keeps its own copy of the slot name, because the static changes with the next
    // library made. After MakeDepot it says "Folder", while the resource library must still answer
    // as "Resource Folder".
    FFolderSlot = NextFolderSlot;
    FSlots->AddSlotFolder(FFolderSlot, FFolderSlot, NextFolder, true);
  }

private:
  QString FFolderSlot;
};

inline const TAgentClass* TDepotTestLibrary::StaticAgentClass() {
  // The local static makes the registration run once, on the first call. Later calls return the
  // same class.
  static const TAgentClass* cls = RegisterAgentClass<TDepotTestLibrary, TAgent>();
  return cls;
}

// The managers the depot looks for, by the class names of the real ones.
template <int AKind> class TDepotTestManager : public TAgentManager {
  PEMLA_AGENT_CLASS
public:
  explicit TDepotTestManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

protected:
  void InitializeProperties() override {
    // The base goes first, so the table and root class set below are what remains.
    TAgentManager::InitializeProperties();
    FDefTable = AKind == 0 ? QStringLiteral("Resource") : QStringLiteral("ProjectGroup");
    FRootClass = TDepotTestLibrary::StaticAgentClass();
  }
  // Both managers write the same static, so the slot name is set anew for every definition,
  // directly before the library that will read it in CreateSlots.
  TAgent* CreateAgent(TRecord* ADefinition) override {
    TDepotTestLibrary::NextFolderSlot =
        AKind == 0 ? QStringLiteral("Resource Folder") : QStringLiteral("Folder");
    return ::MakeAgent<TDepotTestLibrary>(DefinitionArgs(ADefinition));
  }
};

template <int AKind> const TAgentClass* TDepotTestManager<AKind>::StaticAgentClass() {
  // Two classes are registered for each AKind: the real name with an empty maker, and below it a
  // class that can be made. For AKind 0 these are "TResourceManager" and
  // "TResourceManagerOfTheDepotTest". The second has the first as its parent, so it can be found
  // as a descendant of the real name. Each template instance has its own static, so the two kinds
  // register separately.
  static const TAgentClass* cls = [] {
    const QString real =
        AKind == 0 ? QStringLiteral("TResourceManager") : QStringLiteral("TProjectGroupManager");
    AgentClasses().Register(real, TAgentManager::StaticAgentClass()->Name(), {});
    return AgentClasses().Register(
        real + QStringLiteral("OfTheDepotTest"), real,
        [](const TAgentCreateArgs& AArgs) -> TAgent* { return new TDepotTestManager(AArgs); });
  }();
  return cls;
}

namespace {

class DepotAgentTest : public TRemoteTest {
protected:
  void SetUp() override {
    TRemoteTest::SetUp();
    ASSERT_TRUE(Folders.isValid());
  }
  // Creates the folder if it is missing. The same name gives the same folder again, with whatever
  // files an earlier step left in it.
  QString Folder(const QString& AName) const {
    const QString folder = Folders.path() + QLatin1Char('/') + AName;
    QDir().mkpath(folder);
    return folder;
  }
  // Anna's resource 5-1 and project group 5-2, readable by everybody, on the server and in the
  // local tables, and the depot made for the user logged in.
  void SetUpLibraries() {
    SetUpTeam();
    bool ok = false;
    // Account 5 inserts the rows itself, so they are written with Anna's rights. Permission lists
    // are enclosed in commas, as in ",U5,".
    const QString output =
        AsAccount(Q("5"),
                  Q("INSERT INTO Resource (ID, Name_EN, PermRead, PermWrite, PermWriteLib) VALUES "
                    "('5-1', 'Energy', ',D0,', ',U5,', ',U5,'); INSERT INTO ProjectGroup (ID, "
                    "Name_EN, PermRead, PermWrite, PermWriteLib) VALUES ('5-2', 'Outlook', ',D0,', "
                    "',U5,', ',U5,');"),
                  &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    // The tests store archives in this column, so the set-up stops here if the server's table
    // lacks it.
    ASSERT_NE(RemoteServer()->Query(Q("SHOW COLUMNS FROM pemla_data.Depot LIKE 'File'")),
              QStringList());
    // The same two libraries go into the local tables, from which the depot's managers build their
    // agents. Server and local rights are separate copies, and a test that changes a right has to
    // decide whether to change one or both.
    for (const auto& [table, id, name] :
         {std::tuple{"Resource", "5-1", "Energy"}, {"ProjectGroup", "5-2", "Outlook"}}) {
      TRecord* record = AddRecord(Local(Q(table)), Q(id), Q(name), Q(",U5,"));
      record->SetValuesByName(Q("PermWriteLib"), Q(",U5,"));
    }
  }
  // The tests call this after Become. The user's name becomes part of the folder names, "res-anna"
  // and "group-anna", so another name gives new and empty library folders. The managers must have
  // compiled their definitions before the depot rebuilds its blocks, since the blocks refer to the
  // libraries made there.
  void MakeDepot(const QString& AUser) {
    TDepotTestLibrary::NextFolder = Folder(Q("res-") + AUser);
    MakeAgent<TDepotTestManager<0>>({.Owner = Container.get()})->CompileDefinitions();
    // The folder static is changed only after the first manager has made its library, otherwise
    // both libraries would share one folder.
    TDepotTestLibrary::NextFolder = Folder(Q("group-") + AUser);
    MakeAgent<TDepotTestManager<1>>({.Owner = Container.get()})->CompileDefinitions();
    Depot = MakeAgent<TDepotAgent>({.Owner = Container.get()});
    ASSERT_NE(Depot, nullptr);
    Depot->RebuildLibraryBlocks();
    // One block for the resource and one for the project group are the least that is needed. Block
    // also relies on this when it falls back to the first one.
    ASSERT_GE(Depot->Blocks().size(), 2u);
  }
  // Anna's resource, or the library the test names, and her project group.
  const TLibraryBlock& Block(int AManager) const {
    // Manager index 3 means the project group. Every other index leads to ResourceID, and the
    // tests use 0 for it.
    const QString id = AManager == 3 ? Q("5-2") : ResourceID;
    for (const auto& block : Depot->Blocks())
      if (block->ManagerIndex == AManager && block->Library && block->Library->ID() == id)
        return *block;
    // A reference has to be returned even when nothing matches, so a test that depends on a
    // particular library should check its ID.
    return *Depot->Blocks().front();
  }
  QString LibraryFolder(int AManager) const {
    return TDepotAgent::LibraryFolder(Block(AManager).Library.data());
  }
  // The two switches give four modes. (false, true) uploads local files, (true, true) downloads
  // from the server, (true, false) deletes on the server and (false, false) deletes local files.
  void SetMode(bool ARemote, bool ATransfer, bool AModifiedOnly = true) {
    Set(Depot, Q("Source"), TSlot::BoolToValue(ARemote));
    Set(Depot, Q("Action"), TSlot::BoolToValue(ATransfer));
    Set(Depot, Q("Transfer Modified Only"), TSlot::BoolToValue(AModifiedOnly));
  }
  // A block names two file slots of the depot, one for the files on the server and one for those
  // in the library folder. The mode set in the depot does not matter here.
  TSlot* FilesSlot(int AManager, bool ARemote) const {
    const TLibraryBlock& block = Block(AManager);
    return Depot->Slots()->GetSlotByName(ARemote ? block.RemoteSlot : block.LocalSlot);
  }
  // Checks the local files of that name as the last scan found them.
  void CheckLocal(int AManager, const QStringList& ANames) {
    const TLibraryBlock& block = Block(AManager);
    // RefreshUpload must have run before, because LocalFiles holds what that scan found. A name
    // that is not in it is passed over silently, which is why the tests compare CountSelectedFiles
    // afterwards.
    TSlot* slot = FilesSlot(AManager, false);
    for (qsizetype i = 0; i < block.LocalFiles->Count(); ++i)
      if (ANames.contains(block.LocalFiles->Records(i)->StrValuesByName(Q("Name"))))
        slot->SetVIDChecked(block.LocalFiles->Records(i)->ID(), true);
  }
  void CheckRemote(int AManager, const QStringList& ANames) {
    // The rows are read from the server first, so that files uploaded a moment ago are found. The
    // search runs over the whole depot table by name and does not look at the library a row
    // belongs to.
    Server(Q("Depot"))->ReadRecords();
    TSlot* slot = FilesSlot(AManager, true);
    const TRecordList* records = Server(Q("Depot"))->Records();
    for (qsizetype i = 0; i < records->Count(); ++i)
      if (ANames.contains(records->Records(i)->StrValuesByName(Q("Name"))))
        slot->SetVIDChecked(records->Records(i)->ID(), true);
  }
  // The texts come in the order of the info center and pile up until it is cleared. A test that
  // repeats an action clears it first, so that older notices are not counted again.
  static QStringList Notices(int AType) {
    QStringList texts;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == AType)
        texts << info->FreeText();
    return texts;
  }
  static void Write(const QString& AFile, const QByteArray& ABytes) {
    // Opening for writing only empties an existing file, so shorter content leaves no old tail.
    // The file is closed when the function returns, and the bytes are then there for the next
    // reader.
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
  }
  // A file of random bytes whose archive has exactly ASize bytes; its name.
  QString FileZippingTo(const QString& AFolder, const QString& AStem, qint64 ASize) {
    // The size serves as seed, so each run gets the same bytes. Random bytes hardly compress, so
    // the archive is only a little larger than the file and its size follows the file's length
    // closely.
    QRandomGenerator random{quint32(ASize)};
    QByteArray bytes(ASize, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
      bytes[i] = char(random.bounded(256));
    // The trial archive lies beside the library folders, not in one, so a scan does not find it.
    const QString archive = Folders.path() + Q("/probe.zip");
    // Some sizes may not be reached by changing the length alone. A longer name shifts the total,
    // since a zip archive stores the entry name twice: each added "x" makes it two bytes larger,
    // as from "exact.bin" to "exactx.bin".
    for (int pad = 0; pad < 8; ++pad) {
      const QString name = AStem + QString(pad, QLatin1Char('x')) + Q(".bin");
      const QString file = AFolder + QLatin1Char('/') + name;
      // The first guess leaves 300 bytes for what the archive adds to the content.
      qint64 length = ASize - 300;
      for (int round = 0; round < 6; ++round) {
        Write(file, bytes.left(length));
        QString error;
        if (!ZipSingleFile(file, archive, error)) return {};
        const qint64 size = QFileInfo(archive).size();
        if (size == ASize) return name;
        // The length is corrected by what is missing or too much. If an archive of 5242880 bytes
        // is wanted and the first came to 5242790, the next file is 90 bytes longer.
        length += ASize - size;
      }
      // A file that did not reach the size must go, or the scan of the library folder would find
      // it beside the right one.
      QFile::remove(file);
    }
    // An empty name means that no combination hit the size, and the caller has to check for it.
    return {};
  }

  QTemporaryDir Folders;
  TDepotAgent* Depot{nullptr};
  // The library that Block returns for the resource manager. A test that wants another one sets
  // this before it first asks for the block.
  QString ResourceID{Q("5-1")};
};

TEST_F(DepotAgentTest, TheDefinitionUpdateGivesAnOlderDepotItsFileColumn) {
  SetUpTeam();
  QString error;
  ASSERT_TRUE(RemoteServer()->Exec({Q("ALTER TABLE pemla_data.Depot DROP COLUMN File")}, &error))
      << error.toStdString();
  // Without this check the test could pass although the column had never been dropped and the
  // update had done nothing.
  ASSERT_EQ(RemoteServer()->Query(Q("SHOW COLUMNS FROM pemla_data.Depot LIKE 'File'")),
            QStringList());
  ASSERT_TRUE(Remote->UpdateDefinition(Local(Q("Depot"))));
  EXPECT_EQ(RemoteServer()->Query(Q("SHOW COLUMNS FROM pemla_data.Depot LIKE 'File'")),
            QStringList{Q("File")});
  // Through the view as well, where the accounts reach it.
  EXPECT_EQ(RemoteServer()->Query(Q("SHOW COLUMNS FROM pemla.Depot LIKE 'File'")),
            QStringList{Q("File")});
}

TEST_F(DepotAgentTest, AnArchiveOfFiveMegabytesGoesUpAndOneByteMoreIsRefused) {
  SetUpLibraries();
  Become(Q("5"));
  MakeDepot(Q("anna"));
  const QString exact = FileZippingTo(LibraryFolder(0), Q("exact"), TDepotAgent::MaxArchiveSize);
  // The limit is 5 * 1024 * 1024 = 5242880 bytes, so this archive has 5242881. The limit counts
  // the archive, not the file in it.
  const QString over = FileZippingTo(LibraryFolder(0), Q("over"), TDepotAgent::MaxArchiveSize + 1);
  ASSERT_FALSE(exact.isEmpty());
  ASSERT_FALSE(over.isEmpty());
  SetMode(false, true);
  Depot->RefreshUpload();
  CheckLocal(0, {exact, over});
  // Both files can be selected. The size is judged only during the upload, when the archive
  // exists.
  ASSERT_EQ(Depot->CountSelectedFiles(0), 2);
  Depot->UploadFiles(0);
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT CONCAT(Name, ':', LENGTH(File)) FROM "
                                    "pemla_data.Depot ORDER BY Name")),
            QStringList{exact + Q(":5242880")});
  // Exceeding the limit counts as skipped, not as failed, and the other file still goes up.
  EXPECT_EQ(Notices(itSkipped), QStringList{Q("Compressed data volume exceeds limit of 5 MB.")});
  EXPECT_EQ(Notices(itFailed), QStringList());
}

TEST_F(DepotAgentTest, FilesTravelToAnotherUserAndModifiedOnlySkipsWhatIsThere) {
  SetUpLibraries();
  Become(Q("5"));
  MakeDepot(Q("anna"));
  const QByteArray table = "Year;Value\r\n2023;1,5\r\n";
  Write(LibraryFolder(0) + Q("/2023-Q4=energy.csv"), table);
  // The project group's file lies one level down, in the sub-folder that IsValidLibrarySubFolder
  // accepts, so the scan has to descend to find it.
  QDir().mkpath(LibraryFolder(3) + Q("/2013-Q2"));
  Write(LibraryFolder(3) + Q("/2013-Q2/2013-Q2=Outlook.plx"), "project");
  SetMode(false, true);
  Depot->RefreshUpload();
  CheckLocal(0, {Q("2023-Q4=energy.csv")});
  CheckLocal(3, {Q("2013-Q2=Outlook.plx")});
  // With -1 the files of all managers are uploaded in one call.
  Depot->UploadFiles(-1);
  EXPECT_EQ(Notices(itFailed), QStringList());
  // Each row leads back to its library by table and record: 49 with 5-1 is the resource, 69 with
  // 5-2 the project group. PermRead equals the reading permission of the library.
  EXPECT_EQ(
      RemoteServer()->Query(Q("SELECT CONCAT(Name, ':', TableID, ':', RecordID, ':', "
                              "UserID, ':', PermRead) FROM pemla_data.Depot ORDER BY Name")),
      (QStringList{Q("2013-Q2=Outlook.plx:69:5-2:5:,D0,"), Q("2023-Q4=energy.csv:49:5-1:5:,D0,")}));
  // Again with "modified only": skipped.
  InfoCenter().ClearInfos(nullptr, -1);
  CheckLocal(0, {Q("2023-Q4=energy.csv")});
  Depot->UploadFiles(0);
  EXPECT_EQ(Notices(itSkipped),
            QStringList{Q("File already exists and mode set to \"modified only\".")});

  // Ben downloads both into his own folders, the group's file into its period's sub-folder.
  Become(Q("7"));
  // Ben's folders are new and empty, so "modified only" has nothing to skip in the first download.
  MakeDepot(Q("ben"));
  SetMode(true, true);
  CheckRemote(0, {Q("2023-Q4=energy.csv")});
  CheckRemote(3, {Q("2013-Q2=Outlook.plx")});
  ASSERT_EQ(Depot->CountSelectedFiles(-1), 2);
  Depot->DownloadFiles(-1);
  EXPECT_EQ(Notices(itFailed), QStringList());
  EXPECT_EQ(FileBytes(LibraryFolder(0) + Q("/2023-Q4=energy.csv")), table);
  EXPECT_EQ(FileBytes(LibraryFolder(3) + Q("/2013-Q2/2013-Q2=Outlook.plx")), QByteArray("project"));
  // A file that is there is not fetched again with "modified only".
  Write(LibraryFolder(0) + Q("/2023-Q4=energy.csv"), "mine");
  InfoCenter().ClearInfos(nullptr, -1);
  CheckRemote(0, {Q("2023-Q4=energy.csv")});
  Depot->DownloadFiles(0);
  // The local content differs from the server's and is still kept: here the mere presence of the
  // file is enough to skip it.
  EXPECT_EQ(FileBytes(LibraryFolder(0) + Q("/2023-Q4=energy.csv")), QByteArray("mine"));
  EXPECT_EQ(Notices(itSkipped),
            QStringList{Q("File already exists and mode set to \"modified only\".")});
}

TEST_F(DepotAgentTest, NamesAndArchivesFromAnotherUsersRowStayInTheLibraryFolder) {
  SetUpLibraries();
  // Ben, whom Anna lets write her resource's library, puts rows there that try to reach out of
  // her folder.
  bool ok = false;
  AsAccount(Q("5"), Q("UPDATE Resource SET PermWriteLib=',U5,U7,' WHERE ID='5-1'"), &ok);
  ASSERT_TRUE(ok);
  // The right is added to the local table as well, so that both copies agree and the refusals
  // below can only come from the names and archives.
  Local(Q("Resource"))
      ->Records()
      ->GetByID(Q("5-1"))
      ->SetValuesByName(Q("PermWriteLib"), Q(",U5,U7,"));
  Become(Q("7"));
  // The archive is prepared in a folder that belongs to no library.
  const QString staging = Folder(Q("staging"));
  Write(staging + Q("/evil.csv"), "evil");
  QString error;
  ASSERT_TRUE(ZipSingleFile(staging + Q("/evil.csv"), staging + Q("/evil.zip"), error));
  TRemoteProxy* depot = Server(Q("Depot"));
  ASSERT_NE(depot, nullptr);
  // The first three names point to a parent folder, an absolute path and a sub-folder. The last is
  // a plain name, and its refusal has to come from the archive's content.
  for (const char* name : {"../evil.csv", "/tmp/evil.csv", "sub/evil.csv", "honest.csv"}) {
    // The rows are written directly through the proxy and not with UploadFiles, because a scan of
    // a folder would not yield such names.
    TRecord row(nullptr, depot->FieldDefinitions());
    row.Build();
    row.SetValuesByName(Q("Name"), QLatin1String(name));
    row.SetValuesByName(Q("TableID"), Q("49"));
    row.SetValuesByName(Q("RecordID"), Q("5-1"));
    row.SetValuesByName(Q("UserID"), Q("7"));
    row.SetPermRead(Q(",D0,"));
    row.SetPermWrite(Q(",U7,"));
    QString id;
    // An empty result means success. The ID filled in here is needed to write the archive into the
    // row's "File" column.
    ASSERT_EQ(depot->InsertNew(&row, id), QString());
    // "honest.csv" travels as an archive whose only entry is "evil.csv".
    ASSERT_EQ(depot->WriteFileToField(id, Q("File"), staging + Q("/evil.zip")), QString());
  }
  Become(Q("5"));
  MakeDepot(Q("anna"));
  // "Modified only" is off, so no file can be left out merely because one of that name exists.
  SetMode(true, true, false);
  CheckRemote(0, {Q("../evil.csv"), Q("/tmp/evil.csv"), Q("sub/evil.csv"), Q("honest.csv")});
  ASSERT_EQ(Depot->CountSelectedFiles(0), 4);
  Depot->DownloadFiles(0);
  EXPECT_EQ(Notices(itFailed).size(), 4);
  EXPECT_EQ(Notices(itDone), QStringList());
  // From the library folder "res-anna", the name "../evil.csv" would lead to this path.
  EXPECT_FALSE(QFileInfo::exists(Folders.path() + Q("/evil.csv")));
  // Another program may own a file of that name in the shared folder, so its presence alone does
  // not fail the test. Only the content "evil" does.
  EXPECT_FALSE(QFileInfo::exists(Q("/tmp/evil.csv")) &&
               FileBytes(Q("/tmp/evil.csv")) == QByteArray("evil"));
  EXPECT_EQ(QDir(LibraryFolder(0)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList());
}

TEST_F(DepotAgentTest, DeletionAsksTheServerAndTellsItsRefusal) {
  SetUpLibraries();
  Become(Q("5"));
  MakeDepot(Q("anna"));
  for (const char* name : {"a.csv", "b.csv", "c.csv"})
    Write(LibraryFolder(0) + QLatin1Char('/') + QLatin1String(name), name);
  SetMode(false, true);
  Depot->RefreshUpload();
  CheckLocal(0, {Q("a.csv"), Q("b.csv"), Q("c.csv")});
  Depot->UploadFiles(0);
  ASSERT_EQ(RemoteServer()->Query(Q("SELECT COUNT(*) FROM pemla_data.Depot")), QStringList{Q("3")});
  // Switching to deletion leaves nothing checked.
  SetMode(true, true);
  CheckRemote(0, {Q("a.csv"), Q("b.csv")});
  ASSERT_EQ(Depot->CountSelectedFiles(0), 2);
  SetMode(true, false);
  EXPECT_EQ(Depot->CountSelectedFiles(-1), 0);
  // The slot itself is asked too, since a count of zero could also come from leaving checked
  // entries out in this mode.
  EXPECT_EQ(FilesSlot(0, true)->VCheckedCount(), 0);

  // Ben may read but not delete Anna's files: the server refuses, and he is told.
  Become(Q("7"));
  MakeDepot(Q("ben"));
  SetMode(true, false);
  Server(Q("Depot"))->ReadRecords();
  const TRecordList* rows = Server(Q("Depot"))->Records();
  ASSERT_EQ(rows->Count(), 3);
  // Ben is not in the library's PermWriteLib, neither here nor on the server, so the depot does
  // not offer him the row for deletion.
  EXPECT_FALSE(Depot->IsValidSlotRecord(FilesSlot(0, true), rows->Records(0)));
  // His right on the library is his own business: he writes it on the server now.
  bool ok = false;
  AsAccount(Q("5"), Q("UPDATE Resource SET PermWriteLib=',U5,U7,' WHERE ID='5-1'"), &ok);
  ASSERT_TRUE(ok);
  Local(Q("Resource"))
      ->Records()
      ->GetByID(Q("5-1"))
      ->SetValuesByName(Q("PermWriteLib"), Q(",U5,U7,"));
  // With the library right in place, the row is checked by its ID. Which of the three it is does
  // not matter, since Anna uploaded them all.
  FilesSlot(0, true)->SetVIDChecked(rows->Records(0)->ID(), true);
  Depot->DeleteFiles(0);
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT COUNT(*) FROM pemla_data.Depot")), QStringList{Q("3")});
  // The row count shows that the server kept the file, and the single notice shows that the
  // refusal was told.
  EXPECT_EQ(Notices(itFailed).size(), 1);

  // Anna deletes two of hers.
  Become(Q("5"));
  // Another name than before gives Anna empty folders, so only the rows on the server are in play.
  MakeDepot(Q("anna2"));
  SetMode(true, false);
  CheckRemote(0, {Q("a.csv"), Q("b.csv")});
  Depot->DeleteFiles(0);
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT Name FROM pemla_data.Depot")), QStringList{Q("c.csv")});
}

TEST_F(DepotAgentTest, ALocalFileWhoseNameIsNotPlainIsRefusedAndNothingElseIsDeleted) {
  SetUpLibraries();
  Become(Q("5"));
  MakeDepot(Q("anna"));
  // The file system takes a colon, a tab and a quotation mark in a name, so such files can really
  // lie in a library folder.
  const QStringList odd{Q("a:b.csv"), Q("tab\tname.csv"), Q("quote\".csv")};
  for (const QString& name : odd + QStringList{Q("plain.csv")})
    Write(LibraryFolder(0) + QLatin1Char('/') + name, name.toUtf8());
  SetMode(false, false);
  Depot->RefreshUpload();
  CheckLocal(0, odd + QStringList{Q("plain.csv")});
  // The odd names are found and can be checked like the plain one. They are refused only when the
  // deletion runs.
  ASSERT_EQ(Depot->CountSelectedFiles(0), 4);
  InfoCenter().Clear();
  Depot->DeleteFiles(0);
  // One notice is expected for each odd name, and none for "plain.csv", which is deleted.
  EXPECT_EQ(Notices(itFailed), QStringList(odd.size(), Q("Invalid file name.")));
  QStringList left = QDir(LibraryFolder(0)).entryList(QDir::Files);
  // Both lists are sorted, because the order of the folder listing need not be that of the list
  // above.
  left.sort();
  QStringList expected = odd;
  expected.sort();
  EXPECT_EQ(left, expected);
}

TEST_F(DepotAgentTest, ALibraryRightWithdrawnOnTheServerSkipsTheLibrary) {
  SetUpLibraries();
  // The administrator's resource 12, whose library Anna may write as her tables last said; the
  // server has withdrawn it since.
  bool ok = false;
  AsAccount(Q("1"),
            Q("INSERT INTO Resource (ID, Name_EN, PermRead, PermWrite, PermWriteLib) "
              "VALUES ('12', 'Prices', ',D0,', ',U1,', ',U1,')"),
            &ok);
  ASSERT_TRUE(ok);
  // Here the two copies differ on purpose: the local table names U5 in PermWriteLib, the server
  // only U1. The file can therefore be selected, and only a question to the server can stop the
  // upload.
  AddRecord(Local(Q("Resource")), Q("12"), Q("Prices"), Q(",U1,"))
      ->SetValuesByName(Q("PermWriteLib"), Q(",U5,"));
  ResourceID = Q("12");
  Become(Q("5"));
  MakeDepot(Q("anna"));
  // Block would return the first block if library 12 were missing, and the test would then run on
  // the wrong one.
  ASSERT_EQ(Block(0).Library->ID(), Q("12"));
  Write(LibraryFolder(0) + Q("/a.csv"), "a");
  SetMode(false, true);
  Depot->RefreshUpload();
  CheckLocal(0, {Q("a.csv")});
  ASSERT_EQ(Depot->CountSelectedFiles(0), 1);
  Depot->UploadFiles(0);
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT COUNT(*) FROM pemla_data.Depot")), QStringList{Q("0")});
  EXPECT_EQ(Notices(itSkipped), QStringList{Q("Writing permissions expired.")});
}

TEST_F(DepotAgentTest, AFileSharedWithAnotherUserOnlyStaysItsOwners) {
  SetUpLibraries();
  Become(Q("5"));
  MakeDepot(Q("anna"));
  Write(LibraryFolder(0) + Q("/for-ben.csv"), "x");
  SetMode(false, true);
  // With the synchronisation on, the file would take over the library's own ",D0,". Switched off,
  // the user chosen in the next line is used and becomes ",U7,".
  Set(Depot, Q("Sync Reading Permission with Metadata"), TSlot::BoolToValue(false));
  Set(Depot, Q("Reading Permission User"), Q("7"));
  Depot->RefreshUpload();
  CheckLocal(0, {Q("for-ben.csv")});
  Depot->UploadFiles(0);
  EXPECT_EQ(Notices(itFailed), QStringList());
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT CONCAT(Name, ':', PermRead, ':', LENGTH(File) > 0) "
                                    "FROM pemla_data.Depot")),
            QStringList{Q("for-ben.csv:,U7,:1")});
  // Anna still finds her own file, though only Ben may read it.
  Server(Q("Depot"))->ReadRecords();
  // The row names only Ben as reader, so Anna gets it because she is its owner.
  EXPECT_EQ(Server(Q("Depot"))->Records()->Count(), 1);
}

TEST_F(DepotAgentTest, TheServerTakesALibrarysFilesOnlyFromThoseWhoMayWriteIt) {
  SetUpLibraries();
  // Division 3, which Ben belongs to.
  bool ok = false;
  const QString made = AsAccount(Q("1"),
                                 Q("INSERT INTO Division (ID, Name_EN, AdminID, Modified) "
                                   "VALUES (3, 'Team', '1', NOW()); CALL "
                                   "pemla_secret.SaveMembership(7, '3', 1, NULL);"),
                                 &ok);
  ASSERT_TRUE(ok) << made.toStdString();
  // The probe puts the whole table into one string, so a new, changed, moved or deleted row shows
  // as a difference. After Anna's first insert it reads "a.csv:5:5-1:-", where "-" stands for a
  // missing file. An empty table gives an empty string.
  const char* files = "SELECT IFNULL(GROUP_CONCAT(CONCAT(Name, ':', UserID, ':', RecordID, ':', "
                      "IFNULL(File, '-')) ORDER BY Name), '') FROM pemla_data.Depot";
  const char* library = "SELECT PermWriteLib FROM pemla_data.Resource WHERE ID='5-1'";
  // Who is the account that runs Statement, and Probe is the query whose result must change if the
  // attempt is allowed and stay the same if it is not.
  struct TAttempt {
    const char* Who;
    const char* Statement;
    const char* Probe;
    bool Allowed;
  };
  // The attempts build on each other and must keep their order. The rows "a.csv" and "b.csv" have
  // to exist before Ben tries to change them, and the right on 5-2 is given for one attempt and
  // taken back afterwards. Library 5-99 does not exist, and even Anna, whose prefix it bears, may
  // not add files to it.
  const TAttempt attempts[] = {
      {"7",
       "INSERT INTO Depot (Name, TableID, RecordID, UserID, PermRead, PermWrite) VALUES "
       "('planted.csv', '49', '5-1', '7', ',D0,', ',U7,')",
       files, false},
      {"7",
       "INSERT INTO Depot (Name, TableID, RecordID, UserID, PermRead, PermWrite) VALUES "
       "('planted.csv', '69', '5-2', '7', ',D0,', ',U7,')",
       files, false},
      {"7",
       "INSERT INTO Depot (Name, TableID, RecordID, UserID, PermRead, PermWrite) VALUES "
       "('nowhere.csv', '49', '5-99', '7', ',D0,', ',U7,')",
       files, false},
      {"5",
       "INSERT INTO Depot (Name, TableID, RecordID, UserID, PermRead, PermWrite) VALUES "
       "('nowhere.csv', '49', '5-99', '5', ',D0,', ',U5,')",
       files, false},
      {"5",
       "INSERT INTO Depot (Name, TableID, RecordID, UserID, PermRead, PermWrite) VALUES "
       "('a.csv', '49', '5-1', '5', ',D0,', ',U5,U7,')",
       files, true},
      // Anna's file, which she lets Ben write, in a library he may not write: neither changed
      // nor deleted.
      {"7", "UPDATE Depot SET File='bens' WHERE Name='a.csv'", files, false},
      {"7", "DELETE FROM Depot WHERE Name='a.csv'", files, false},
      // The administrator's file there, which he lets Ben write.
      {"1",
       "INSERT INTO Depot (Name, TableID, RecordID, UserID, PermRead, PermWrite) VALUES "
       "('b.csv', '49', '5-1', '1', ',D0,', ',U1,U7,')",
       files, true},
      {"7", "UPDATE Depot SET File='bens' WHERE Name='b.csv'", files, false},
      {"7", "DELETE FROM Depot WHERE Name='b.csv'", files, false},
      // Nor moved out of her library into one he may write, where he could delete it: his own,
      // which he lets her write, or another of hers whose library right names him.
      {"7",
       "INSERT INTO Resource (ID, Name_EN, PermRead, PermWrite, PermWriteLib) VALUES "
       "('7-1', 'Ben', ',D0,', ',U7,', ',U7,U5,')",
       "SELECT COUNT(*) FROM pemla_data.Resource", true},
      {"7", "UPDATE Depot SET RecordID='7-1' WHERE Name='a.csv'", files, false},
      {"5", "UPDATE ProjectGroup SET PermWriteLib=',U5,U7,' WHERE ID='5-2'",
       "SELECT PermWriteLib FROM pemla_data.ProjectGroup WHERE ID='5-2'", true},
      {"7", "UPDATE Depot SET TableID='69', RecordID='5-2' WHERE Name='a.csv'", files, false},
      {"5", "UPDATE ProjectGroup SET PermWriteLib=',U5,' WHERE ID='5-2'",
       "SELECT PermWriteLib FROM pemla_data.ProjectGroup WHERE ID='5-2'", true},
      // Anna lets his division write her library.
      {"5", "UPDATE Resource SET PermWriteLib=',U5,D3,' WHERE ID='5-1'", library, true},
      {"7", "UPDATE Depot SET File='bens' WHERE Name='a.csv'", files, true},
      {"7",
       "INSERT INTO Depot (Name, TableID, RecordID, UserID, PermRead, PermWrite) VALUES "
       "('planted.csv', '49', '5-1', '7', ',D0,', ',U7,')",
       files, true},
      {"7", "DELETE FROM Depot WHERE Name='b.csv'", files, true},
      // Not another's library for that.
      {"7",
       "INSERT INTO Depot (Name, TableID, RecordID, UserID, PermRead, PermWrite) VALUES "
       "('other.csv', '69', '5-2', '7', ',D0,', ',U7,')",
       files, false},
  };
  const auto value = [](const char* AProbe) {
    const QStringList values = RemoteServer()->Query(Q(AProbe));
    return values.isEmpty() ? Q("<none>") : values.first();
  };
  for (const TAttempt& attempt : attempts) {
    // A failed check inside the loop then names the account and the statement it belongs to.
    SCOPED_TRACE(std::string(attempt.Who) + ": " + attempt.Statement);
    const QString before = value(attempt.Probe);
    const QString output = AsAccount(Q(attempt.Who), Q(attempt.Statement), &ok);
    const QString after = value(attempt.Probe);
    if (attempt.Allowed) {
      EXPECT_TRUE(ok) << output.toStdString();
      // Success alone is not enough, since an UPDATE or DELETE that finds no row also ends without
      // an error. The probe must show an effect.
      EXPECT_NE(after, before);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(after, before) << output.toStdString();
    }
  }
}

TEST_F(DepotAgentTest, ADownloadTakesNoFileFromOneWhoMayNotWriteTheLibrary) {
  SetUpLibraries();
  // Anna lets Ben write her resource's library; he uploads a file of the name of hers.
  bool ok = false;
  AsAccount(Q("5"), Q("UPDATE Resource SET PermWriteLib=',U5,U7,' WHERE ID='5-1'"), &ok);
  ASSERT_TRUE(ok);
  // The record stays in use across both changes of user, and its right is withdrawn through the
  // same pointer further down.
  TRecord* resource = Local(Q("Resource"))->Records()->GetByID(Q("5-1"));
  resource->SetValuesByName(Q("PermWriteLib"), Q(",U5,U7,"));
  Become(Q("7"));
  MakeDepot(Q("ben"));
  Write(LibraryFolder(0) + Q("/report.csv"), "ben's");
  SetMode(false, true);
  Depot->RefreshUpload();
  CheckLocal(0, {Q("report.csv")});
  Depot->UploadFiles(0);
  ASSERT_EQ(Notices(itFailed), QStringList());
  // Anna's own file goes up too; then she withdraws Ben's right.
  Become(Q("5"));
  MakeDepot(Q("anna"));
  Write(LibraryFolder(0) + Q("/mine.csv"), "anna's own");
  SetMode(false, true);
  Depot->RefreshUpload();
  CheckLocal(0, {Q("mine.csv")});
  Depot->UploadFiles(0);
  ASSERT_EQ(RemoteServer()->Query(Q("SELECT GROUP_CONCAT(CONCAT(Name, ':', UserID) ORDER BY Name) "
                                    "FROM pemla_data.Depot")),
            QStringList{Q("mine.csv:5,report.csv:7")});
  // Withdrawing the right leaves Ben's row in the depot. The download therefore has to compare the
  // uploader, user 7, with the library's present rights.
  AsAccount(Q("5"), Q("UPDATE Resource SET PermWriteLib=',U5,' WHERE ID='5-1'"), &ok);
  ASSERT_TRUE(ok);
  resource->SetValuesByName(Q("PermWriteLib"), Q(",U5,"));
  // Anna's file is removed locally, so finding it again proves that the download brought it.
  // "report.csv" gets content of its own, so that overwriting it would show.
  QFile::remove(LibraryFolder(0) + Q("/mine.csv"));
  Write(LibraryFolder(0) + Q("/report.csv"), "anna's");
  InfoCenter().ClearInfos(nullptr, -1);
  // With "modified only" on, the existing "report.csv" would be skipped for that reason, and the
  // uploader's right would not be tested.
  SetMode(true, true, false);
  CheckRemote(0, {Q("report.csv"), Q("mine.csv")});
  ASSERT_EQ(Depot->CountSelectedFiles(0), 2);
  Depot->DownloadFiles(0);
  EXPECT_EQ(FileBytes(LibraryFolder(0) + Q("/report.csv")), QByteArray("anna's"));
  EXPECT_EQ(FileBytes(LibraryFolder(0) + Q("/mine.csv")), QByteArray("anna's own"));
  // The expected text holds the full path of the local file before the reason, so it is searched
  // for in the joined texts of all infos.
  const QString skipped = InfoTexts().join(Q("\n"));
  EXPECT_TRUE(skipped.contains(LibraryFolder(0) + Q("/report.csv|Not taken: uploaded by user 7")))
      << skipped.toStdString();
  EXPECT_EQ(Notices(itFailed), QStringList());
}

} // namespace

TEST_F(DepotAgentTest, ChangedLibraryRightsReachTheOpenDepotWindow) {
  SetUpLibraries();
  Become(Q("5"));
  MakeDepot(Q("anna"));
  TFakeDesktopTool desktop;
  TFakeMainWindow main;
  TGUIAgentWindowFactory factory;
  factory.RegisterWindow(&TGUIFormDepotAgent::MakeWindow);
  // The services only point to these local objects. They must be reset before the test ends and
  // the objects go.
  Services().DesktopTool = &desktop;
  Services().MainWindow = &main;
  Services().AgentWindowFactory = &factory;
  Depot->Show(0, false);
  const QObject* window = Depot->GUI();
  ASSERT_NE(window, nullptr);
  MessageRecorder().SetActive(true);
  // Counts the messages sent to this window since the last call, then empties the recorder, so
  // that each call covers only the step before it.
  const auto filesChanged = [window] {
    int count = 0;
    for (qsizetype i = 0; i < MessageRecorder().Count(); ++i)
      if (const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
          package->Msg.ID == msgFilesChanged && package->Addressee(0) == window)
        ++count;
    MessageRecorder().Clear();
    return count;
  };
  // Opening the window may have sent messages of its own, which must not be counted.
  MessageRecorder().Clear();
  // A table without library rights changes nothing there.
  TLocalUserProxy* themes = Local(Q("Theme"));
  // The step proves something only if this table really has no column for library rights.
  ASSERT_EQ(themes->FieldDefinitions()->ByName(Q("PermWriteLib")), nullptr);
  themes->Records()->Records(0)->SetName(Q("Renamed"));
  themes->Records()->RecordsModified(QString());
  EXPECT_EQ(filesChanged(), 0);
  // New rights on a library: the window asks the libraries again, without a restart.
  TLocalUserProxy* resources = Local(Q("Resource"));
  TRecord* energy = resources->Records()->GetByID(Q("5-1"));
  ASSERT_NE(energy, nullptr);
  energy->SetValuesByName(Q("PermWriteLib"), Q(",U5,U7,"));
  // Changing the value tells nobody. The message goes out with RecordsModified, here with the ID
  // of the one changed record.
  resources->Records()->RecordsModified(energy->ID());
  EXPECT_EQ(filesChanged(), 1);
  MessageRecorder().SetActive(false);
  MessageRecorder().Clear();
  // The order matters: the container goes first, then the deletions Qt has put off are carried
  // out, since no event loop runs here to do it. Only then are the services taken away, as the
  // window may still need them while it is destroyed.
  Container.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Services().AgentWindowFactory = nullptr;
  Services().MainWindow = nullptr;
  Services().DesktopTool = nullptr;
}
