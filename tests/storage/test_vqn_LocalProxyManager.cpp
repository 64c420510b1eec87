// The managers of the local databases: connecting to a folder, the table list, look-ups across
// databases, saving, backups, copies to another folder, new tables, menus by table type and the
// structure update of the user database.
#include "DatabaseFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "gui/support/vqn_GUIActionHost.h"
#include "storage/vqn_SystemAgent.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class LocalProxyManagerTest : public TDatabaseTest {
protected:
  void WriteFile(const QString& AFile, const QByteArray& AData = "x") {
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AData);
  }
};

TEST_F(LocalProxyManagerTest, BothDatabasesOpenFromTheShippedTablesAndAnswerLookUps) {
  TSystemProxyManager* system = OpenSystem();
  TUserProxyManager* user = OpenUser();
  ASSERT_TRUE(system->Connected());
  ASSERT_TRUE(user->Connected());
  EXPECT_EQ(system->ConnectionError(), QString());
  // The shipped tables are brought to the current structure and written: nothing waits for a save.
  EXPECT_EQ(user->UpdateVersion(), QString());
  for (TAgent* agent : user->Proxies()->AgentsInOrder()) {
    const auto* proxy = dynamic_cast<TProxy*>(agent);
    EXPECT_FALSE(proxy->FieldDefinitions()->Modified() || proxy->Records()->Modified())
        << agent->Name().toStdString();
  }
  QStringList userTables = ShippedTableNames(TLocalDatabase::User);
  userTables.sort(Qt::CaseInsensitive);
  EXPECT_EQ(TableList(user), userTables);
  EXPECT_EQ(user->Proxies()->Count(), userTables.size());
  EXPECT_EQ(system->Proxies()->Count(), ShippedTableNames(TLocalDatabase::System).size());
  // Every table file was read ahead of its store.
  EXPECT_EQ(user->TablesReadAhead(), user->Proxies()->Count());
  EXPECT_EQ(system->TablesReadAhead(), system->Proxies()->Count());
  EXPECT_NE(dynamic_cast<TLocalUserProxy*>(user->GetProxyByTable(Q("DataItem"))), nullptr);
  EXPECT_EQ(dynamic_cast<TLocalUserProxy*>(system->GetProxyByTable(Q("Frequency"))), nullptr);

  // Names are found without letter case; across databases the system one comes first.
  EXPECT_EQ(user->GetProxyByTable(Q("dataitem"))->TableName(), Q("DataItem"));
  EXPECT_EQ(user->GetProxyByTable(QString()), nullptr);
  EXPECT_EQ(user->GetProxyAllByTable(Q("Frequency")), system->GetProxyByTable(Q("Frequency")));
  EXPECT_EQ(Directory.GetUserProxyByTable(Q("theme")), user->GetProxyByTable(Q("Theme")));
  EXPECT_EQ(Directory.GetSystemProxyByTable(Q("frequency")), nullptr);
  EXPECT_EQ(Directory.LocalStore(Q("Language"))->Records()->Count(), 3);
  const struct {
    const char* Field;
    TProxy* Expected;
  } fields[] = {{"UnitID", system->GetProxyByTable(Q("Unit"))},
                {"ThemeID", user->GetProxyByTable(Q("Theme"))},
                {"ID", nullptr},
                {"Name_EN", nullptr},
                {"Unit1ID", nullptr},
                {"IDUnit", nullptr}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.Field);
    EXPECT_EQ(user->GetRecordListByFieldname(Q(f.Field)),
              f.Expected ? f.Expected->Records() : nullptr);
  }
  // The "Table" table types the stores; a user table is shown to everybody.
  TProxy* items = user->GetProxyByTable(Q("DataItem"));
  EXPECT_EQ(items->TableTypeID(), 2);
  EXPECT_EQ(items->ClassCaption(), Q("Metadata"));
  EXPECT_EQ(user->GetProxyByTable(Q("User"))->TableTypeID(), 3);
  items->Finalize();
  EXPECT_FALSE(items->Hidden());
  // The shipped records are protected, others are not.
  TProxy* activities = user->GetProxyByTable(Q("Activity"));
  EXPECT_EQ(activities->EraseRecord(Q("748")),
            Q("Record is protected for system integrity (ID = 748)"));
  EXPECT_EQ(user->GetProxyByTable(Q("Theme"))->EraseRecord(Q("0")), QString());
}

TEST_F(LocalProxyManagerTest, TablesAreListedFromTheXmlFilesOfTheFolder) {
  QDir().mkpath(UserFolder);
  for (const char* name : {"b.xml", "A.xml", "c.txt", "d.XML"})
    WriteFile(UserFolder + QLatin1Char('/') + Q(name));
  TUserProxyManager* user = OpenUser(false);
  EXPECT_TRUE(user->Connected());
  EXPECT_EQ(TableList(user), (QStringList{Q("A"), Q("b"), Q("d")}));

  // A table whose file ends in ".XML" is read from that file and saved back into it; no second
  // file of the same table appears.
  const QString upper = HomePath() + Q("/upper");
  ASSERT_EQ(InstallShippedTables(upper, TLocalDatabase::User), QString());
  ASSERT_TRUE(QFile::rename(upper + Q("/Theme.xml"), upper + Q("/Theme.XML")));
  TUserProxyManager* renamed = OpenManager<TUserProxyManager>(upper);
  EXPECT_FALSE(QFileInfo::exists(upper + Q("/Theme.xml")));
  TProxy* themes = renamed->GetProxyByTable(Q("Theme"));
  ASSERT_NE(themes, nullptr);
  ASSERT_NE(themes->Records()->GetByID(Q("0")), nullptr);
  themes->Records()->GetByID(Q("0"))->SetName(Q("Renamed"));
  EXPECT_EQ(themes->SaveTable(), QString());
  EXPECT_TRUE(FileBytes(upper + Q("/Theme.XML")).contains("Renamed"));
  EXPECT_FALSE(QFileInfo::exists(upper + Q("/Theme.xml")));

  // A missing folder: not connected, told why, and no table list.
  auto* missing = ::MakeAgent<TSystemProxyManager>({.Owner = Container.get()});
  missing->SetDatabaseFolder(HomePath() + Q("/none"));
  missing->Connect();
  EXPECT_FALSE(missing->Connected());
  EXPECT_EQ(missing->ConnectionError(), Q("Directory not found: ") + HomePath() + Q("/none"));
  InfoCenter().ClearInfos(nullptr, -1);
  missing->BuildTableList();
  EXPECT_TRUE(
      InfoTexts()
          .join(QLatin1Char('\n'))
          .contains(Q("Local database not found (systemXML): Unable to build table list.")));
}

// A compile lists the folder once for the files it reads ahead and for its table list: the list
// is the one the table list makes by itself, whatever stands under a table file's name.
TEST_F(LocalProxyManagerTest, ACompileListsTheTablesAsTheTableListDoesItself) {
  QDir().mkpath(UserFolder);
  const auto path = [this](const char* AName) { return UserFolder + QLatin1Char('/') + Q(AName); };
  for (const char* name : {"b.xml", "A.xml", "c.txt", "d.XML", ".hidden.xml"})
    WriteFile(path(name));
  ASSERT_TRUE(QDir().mkpath(path("E.xml")));
  ASSERT_TRUE(QFile::link(path("b.xml"), path("f.xml")));
  ASSERT_TRUE(QFile::link(path("none.xml"), path("g.xml")));
  ASSERT_EQ(::mkfifo(path("h.xml").toLocal8Bit().constData(), 0600), 0);
  TUserProxyManager* user = OpenUser(false);
  const QStringList compiled = TableList(user);
  EXPECT_EQ(compiled, (QStringList{Q("A"), Q("b"), Q("d"), Q("E"), Q("f"), Q("g"), Q("h")}));
  user->BuildTableList();
  EXPECT_EQ(TableList(user), compiled);
  // Only files were read ahead; the others are tables that cannot be read.
  EXPECT_EQ(user->TablesReadAhead(), 4);
}

TEST_F(LocalProxyManagerTest, AFolderNamedLikeATableFileIsAnUnreadableTable) {
  ASSERT_NE(OpenUser(), nullptr);
  const QString items = UserFolder + Q("/DataItem.xml");
  ASSERT_TRUE(QFile::remove(items));
  ASSERT_TRUE(QDir().mkpath(items));
  TUserProxyManager* user = OpenManager<TUserProxyManager>(UserFolder);
  EXPECT_TRUE(TableList(user).contains(Q("DataItem")));
  EXPECT_EQ(user->UnreadableTables(),
            QStringList{items + Q(" (Unable to read ") + items + Q(": Not a file)")});
  EXPECT_TRUE(QFileInfo(items).isDir());
}

TEST_F(LocalProxyManagerTest, TheReadAheadGivesEachFileOnceAsReadingItWould) {
  const QString folder = HomePath() + Q("/ahead");
  ASSERT_EQ(InstallShippedTables(folder, TLocalDatabase::User), QString());
  const QString theme = folder + Q("/Theme.xml");
  const QString model = folder + Q("/Model.xml");
  const QString broken = folder + Q("/Broken.xml");
  WriteFile(broken, "<xml");
  TMemoryTableContent direct;
  ASSERT_TRUE(TMemoryDataSet::ReadXMLFile(theme, direct));
  ASSERT_FALSE(direct.Rows.isEmpty());
  QString brokenError;
  TMemoryTableContent none;
  ASSERT_FALSE(TMemoryDataSet::ReadXMLFile(broken, none, &brokenError));

  const QString same = folder + Q("/Same.xml");
  ASSERT_TRUE(QFile::copy(theme, same));

  // One reader, so that the files are read in order.
  TTableReadAhead ahead({theme, same, model, broken, folder + Q("/Missing.xml")}, 1);
  TMemoryTableContent content;
  QString error;
  ASSERT_TRUE(ahead.Take(theme, content, error));
  EXPECT_EQ(error, QString());
  EXPECT_EQ(content.Rows, direct.Rows);
  ASSERT_EQ(content.FieldDefs.size(), direct.FieldDefs.size());
  EXPECT_EQ(content.FieldDefs.last().Name, direct.FieldDefs.last().Name);
  EXPECT_FALSE(ahead.Take(theme, content, error)); // only once
  EXPECT_FALSE(ahead.Take(folder + Q("/Other.xml"), content, error));
  // A damaged file gives the error reading it gives.
  ASSERT_TRUE(ahead.Take(broken, content, error));
  EXPECT_EQ(error, brokenError);
  // The model's file, and the copy before it, are read by now. Changed since, it is refused and
  // the caller reads it itself.
  WriteFile(model, FileBytes(model) + "\n");
  EXPECT_FALSE(ahead.Take(model, content, error));
  // At the same size, a later time of change tells of a change as well.
  {
    QFile file(same);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime changed = file.fileTime(QFileDevice::FileModificationTime).addSecs(5);
    ASSERT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
  }
  EXPECT_FALSE(ahead.Take(same, content, error));
  EXPECT_EQ(ahead.Taken(), 2);
  // What was not taken goes with the read-ahead.
}

TEST_F(LocalProxyManagerTest, SavingWritesTheModifiedTablesAndTheManagerKeepsTrack) {
  TUserProxyManager* user = OpenUser();
  TProxy* themes = user->GetProxyByTable(Q("Theme"));
  EXPECT_FALSE(user->HasModifiedProxies());
  TRecord* record = nullptr;
  ASSERT_EQ(themes->MakeRecord(nullptr, record), QString());
  record->SetName(Q("Energy"));
  EXPECT_TRUE(themes->Modified());
  EXPECT_TRUE(user->HasModifiedProxies());
  EXPECT_EQ(user->ModifiedProxies()->GetAgent(0), themes);

  Outside->Send(msgSaveMetadata, user);
  EXPECT_FALSE(themes->Modified());
  EXPECT_FALSE(user->HasModifiedProxies());
  Folder = UserFolder;
  EXPECT_TRUE(FileBytes(TableFile(Q("Theme"))).contains("Energy"));
}

TEST_F(LocalProxyManagerTest, ABackupIsAStampedZipOfTheTableFiles) {
  TSystemAgent* system = TSystemAgent::Create(Container.get());
  const struct {
    TLocalProxyManager* Manager;
    TLocalDatabase Database;
    QString Folder;
    QString Name;
  } cases[] = {
      {OpenSystem(), TLocalDatabase::System, system->SystemMetadataBackupFolder(),
       Q("systemxml.zip")},
      {OpenUser(), TLocalDatabase::User, system->UserMetadataBackupFolder(), Q("userxml.zip")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    InfoCenter().ClearInfos(nullptr, -1);
    Outside->Send(msgBackupDatabase, c.Manager);
    const QString zip = c.Folder + Q("/") + TSystemAgent::TimeStampBackupFileName(c.Name);
    ASSERT_TRUE(QFileInfo(zip).isFile()) << InfoTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo(zip).fileName().endsWith(Q(" ") + c.Name));
    EXPECT_TRUE(InfoTexts().contains(Q("|Backup file: ") + zip));
    QProcess unzip;
    unzip.start(Q("unzip"), {Q("-l"), zip});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    for (const QString& table : ShippedTableNames(c.Database))
      EXPECT_TRUE(listing.contains(Q(" ") + table + Q(".xml\n"))) << table.toStdString();
  }

  // A backup that cannot be written says so and names the file.
  InfoCenter().ClearInfos(nullptr, -1);
  QDir(system->UserMetadataBackupFolder()).removeRecursively();
  WriteFile(system->UserMetadataBackupFolder());
  Outside->Send(msgBackupDatabase, cases[1].Manager);
  EXPECT_TRUE(InfoTexts().join(QLatin1Char('\n')).contains(Q("Unable to write backup file.")));
}

TEST_F(LocalProxyManagerTest, CopyingToAnotherFolderReplacesOnlyTableFiles) {
  TUserProxyManager* user = OpenUser();
  const QString target = HomePath() + Q("/copy");
  // The folder itself, with or without a trailing separator, changes nothing.
  for (const QString& same : {UserFolder, UserFolder + Q("/")})
    EXPECT_EQ(user->SaveToFolder(same), QString());

  // An older table there is replaced; the folder holds nothing else.
  QDir().mkpath(target);
  WriteFile(target + Q("/Theme.xml"), "old");
  ASSERT_EQ(user->SaveToFolder(target), QString());
  EXPECT_EQ(Files(target), Files(UserFolder));
  Folder = UserFolder;
  const QByteArray theme = FileBytes(TableFile(Q("Theme")));
  Folder = target;
  EXPECT_EQ(FileBytes(TableFile(Q("Theme"))), theme);

  // A folder with other files in it is not written to at all.
  const QString mixed = HomePath() + Q("/mixed");
  QDir().mkpath(mixed);
  WriteFile(mixed + Q("/thesis.docx"), "mine");
  WriteFile(mixed + Q("/Theme.xml"), "old");
  const QString error = user->SaveToFolder(mixed);
  EXPECT_TRUE(error.contains(Q("thesis.docx"))) << error.toStdString();
  EXPECT_EQ(Files(mixed), (QStringList{Q("Theme.xml"), Q("thesis.docx")}));
  Folder = mixed;
  EXPECT_EQ(FileBytes(TableFile(Q("Theme"))), QByteArray("old"));
}

TEST_F(LocalProxyManagerTest, ANewTableIsMadeShownAndWrittenAtItsFirstSave) {
  TUserProxyManager* user = OpenUser();
  const qsizetype before = user->Proxies()->Count();
  Outside->Send(msgMakeTable, user, 0, 0, Q("Sphere"));
  TProxy* sphere = user->GetProxyByTable(Q("Sphere"));
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(user->Proxies()->Count(), before + 1);
  EXPECT_TRUE(TableList(user).contains(Q("Sphere")));
  Folder = UserFolder;
  EXPECT_FALSE(QFileInfo::exists(TableFile(Q("Sphere"))));
  // Copying the database before that save takes the other tables and is no failure.
  const QString copy = HomePath() + Q("/copy");
  EXPECT_EQ(user->SaveToFolder(copy), QString());
  EXPECT_EQ(Files(copy), Files(UserFolder));
  Outside->Send(msgSaveMetadata, user);
  EXPECT_TRUE(QFileInfo::exists(TableFile(Q("Sphere"))));
  // A second table of that name is not made.
  Outside->Send(msgMakeTable, user, 0, 0, Q("sphere"));
  EXPECT_EQ(user->Proxies()->Count(), before + 1);
}

TEST_F(LocalProxyManagerTest, MenusListTheTablesOfTheirType) {
  OpenSystem();
  TUserProxyManager* user = OpenUser();
  QMenu defined;
  QMenu orgadata;
  SetActionTag(defined.menuAction(), 2);
  SetActionTag(orgadata.menuAction(), 3);
  user->GUIComponentsShow()->AddControl(std::make_unique<TMenuActionHost>(&defined));
  user->GUIComponentsShow()->AddControl(std::make_unique<TMenuActionHost>(&orgadata));
  User.UserID = Q("1");
  user->Finalize();
  // As the user opens them.
  Q_EMIT orgadata.aboutToShow();
  Q_EMIT defined.aboutToShow();
  QStringList shown;
  for (const QAction* action : orgadata.actions())
    if (action->isVisible()) shown << action->text();
  EXPECT_EQ(shown, (QStringList{Q("Depot"), Q("Division"), Q("User")}));
  shown.clear();
  for (const QAction* action : defined.actions())
    if (action->isVisible()) shown << action->text();
  EXPECT_TRUE(shown.contains(Q("DataItem")));
  EXPECT_FALSE(shown.contains(Q("User")));
}

TEST_F(LocalProxyManagerTest, TheStructureUpdateMigratesSeriesLocatorsAndReportsAFailedSave) {
  QDir().mkpath(UserFolder);
  Folder = UserFolder;
  const QString registry = Q("<sn>Resource Column</sn><si>0</si><sv>C</sv>\r\n"
                             "<sn>Resource Col Shift</sn><si>0</si><sv>2</sv>\r\n"
                             "<sn>Resource Row</sn><si>0</si><sv>7</sv>\r\n"
                             "<sn>Resource Scaling Factor</sn><si>0</si><sv>1000</sv>\r\n"
                             "<sn>Resource CSA Type</sn><si>0</si><sv>1</sv>\r\n"
                             "<sn>Resource Display Type</sn><si>0</si><sv>2</sv>\r\n"
                             "<sn>Resource Series Type</sn><si>0</si><sv>3</sv>\r\n"
                             "<sn>Resource Time Span</sn><si>0</si><sv>1</sv>\r\n"
                             "<sn>Resource Sheet</sn><si>0</si><sv>Data, 2015</sv>\r\n");
  WriteTable(
      Q("SeriesLocator"), {Q("ID"), Q("Version"), Q("Registry")},
      {{Q("_0"), Q("0"), QString()}, {Q("1"), Q("0"), registry}, {Q("2"), Q("1"), Q("kept")}});
  TUserProxyManager* user = OpenUser();
  ASSERT_EQ(user->UpdateVersion(), QString());
  TProxy* locators = user->GetProxyByTable(Q("SeriesLocator"));
  // No row shift in the registry: 0; a sheet name with a comma is quoted.
  EXPECT_EQ(locators->Records()->GetByID(Q("1"))->Registry(),
            Q("1,1,3,2,1000,,\"Data, 2015\",2,2,7,0"));
  EXPECT_EQ(locators->Records()->GetByID(Q("1"))->StrValuesByName(Q("Version")), Q("1"));
  EXPECT_EQ(locators->Records()->GetByID(Q("2"))->Registry(), Q("kept"));
  EXPECT_EQ(locators->FieldDefinitions()->Defaults()->StrValuesByName(Q("Version")), Q("1"));
  EXPECT_FALSE(locators->Modified());
  EXPECT_TRUE(FileBytes(TableFile(Q("SeriesLocator"))).contains("Data, 2015"));
  EXPECT_EQ(EncodeSeriesLocator({Q("0"), Q("0"), Q("2"), Q("0"), Q("1"), Q("BBK01"), Q("S"), Q("4"),
                                 Q("1"), Q("9"), Q("1")}),
            Q("0,0,2,0,1,BBK01,S,0,0,0,0"));

  // A migrated table that cannot be written fails the update with its name.
  locators->Records()->GetByID(Q("2"))->SetValuesByName(Q("Version"), Q("0"));
  ASSERT_TRUE(QFile::remove(TableFile(Q("SeriesLocator"))));
  ASSERT_TRUE(QDir().mkpath(TableFile(Q("SeriesLocator"))));
  const QString error = user->UpdateVersion();
  EXPECT_TRUE(error.startsWith(Q("SeriesLocator("))) << error.toStdString();
}

} // namespace
