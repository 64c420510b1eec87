// The remote database on a real server: table definitions made and altered from the local ones,
// records going up (new ones batch by batch) and down under the permissions, server numbers, the
// dump, a connection lost in the middle of an upload and an account that may only read.
#include "RemoteFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <signal.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

class RemoteProxyManagerTest : public TRemoteTest {
protected:
  QStringList SQLText() const {
    QStringList texts;
    for (qsizetype i = 0; i < Remote->SQLText()->Count(); ++i)
      texts << Remote->SQLText()->GetSafeString(i);
    return texts;
  }
  // Uploads the records as the logged-in user, new reading permissions for division 3 when asked.
  void Upload(const QString& ATable, const QString& AIDs, bool ANewReadingPermission = false) {
    TLocalUserProxy* local = Local(ATable);
    Set(local, Q("Modify Reading Permission"), TSlot::BoolToValue(ANewReadingPermission));
    Set(local, Q("Reading Permission Domain"), Q("3"));
    Set(local, Q("Upload Records"), AIDs);
    local->UploadRecords(false);
  }
  QString ServerValue(const QString& ATable, const QString& AID, const QString& AField) {
    const QStringList values = RemoteServer()->Query(
        QStringLiteral("SELECT `%1` FROM pemla_data.`%2` WHERE ID='%3'").arg(AField, ATable, AID));
    return values.isEmpty() ? Q("<none>") : values.first();
  }
};

TEST_F(RemoteProxyManagerTest, DefinitionsAreMadeFromTheLocalTablesAndASecondRunChangesNothing) {
  SetUpTeam(false);
  // The setup made the accounts' table; the administrator makes the others.
  EXPECT_EQ(Remote->Proxies()->Count(), 1);
  EXPECT_TRUE(System->GetOnline());
  Remote->UpdateTableDefinitions();
  const QStringList made = SQLText();
  ASSERT_EQ(made.size(), UserTables->Proxies()->Count() - 1);
  EXPECT_TRUE(
      made.contains(Q("-- Creating new table: Authority\nCREATE TABLE IF NOT EXISTS "
                      "Authority (\nID varchar(20),\nCode varchar(40),\nDefCode "
                      "varchar(40),\nName_EN varchar(200),\nName_DE varchar(200),\nName_FR "
                      "varchar(200),\nModified datetime,\nPermRead text,\nPermWrite "
                      "text,\nRowVersion bigint NOT NULL DEFAULT 0,\nPRIMARY KEY (ID)\n)")));
  // The server numbers accounts from 2 and keeps the depot's files beside their description.
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT EXTRA FROM information_schema.COLUMNS WHERE "
                                    "TABLE_SCHEMA='pemla_secret' AND TABLE_NAME='User' AND "
                                    "COLUMN_NAME='ID'")),
            QStringList{Q("auto_increment")});
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE "
                                    "TABLE_SCHEMA='pemla_data' AND TABLE_NAME='Depot' AND "
                                    "COLUMN_NAME='File'")),
            QStringList{Q("mediumblob")});

  Remote->UpdateTableDefinitions();
  EXPECT_EQ(SQLText(), made);

  // Connected anew, every table has its store and the same structure as the local one, so an
  // ordinary user stays connected.
  Remote->Disconnect();
  EXPECT_FALSE(System->GetOnline());
  Become(Q("5"));
  EXPECT_EQ(Remote->Proxies()->Count(), UserTables->Proxies()->Count());
  for (TAgent* agent : Remote->Proxies()->AgentsInOrder())
    EXPECT_TRUE(dynamic_cast<TRemoteProxy*>(agent)->EqualsLocalDefinition(QString()))
        << agent->Name().toStdString();
  EXPECT_EQ(Local(Q("Theme"))->RemoteProxy(), Server(Q("Theme")));
  EXPECT_EQ(Server(Q("theme"))->LocalProxy(), Local(Q("Theme")));
  EXPECT_TRUE(Server(Q("User"))->AutoID());
  EXPECT_FALSE(Server(Q("Theme"))->AutoID());
}

TEST_F(RemoteProxyManagerTest, AChangedTableIsAlteredAndWhatLosesDataIsAskedFirst) {
  SetUpTeam(false);
  ASSERT_TRUE(
      RemoteServer()->Exec({Q("CREATE TABLE pemla_data.Source (ID varchar(20), Name_EN "
                              "varchar(100), Old varchar(10), PRIMARY KEY (ID))"),
                            Q("CREATE VIEW pemla.Source AS SELECT * FROM pemla_data.Source")}));
  // The local table with the fields ID, Code and Name_EN.
  TFieldDefinitionList* fields = Local(Q("Source"))->FieldDefinitions();
  fields->DeleteFieldDefinition(2);
  while (fields->Count() > 3)
    fields->DeleteFieldDefinition(3);
  fields->FieldDefinitions(2)->SetFieldSize(200);
  Become(Q("1"));
  // Connected while the structures differ: the administrator stays.
  ASSERT_NE(Server(Q("Source")), nullptr);
  EXPECT_FALSE(Server(Q("Source"))->EqualsLocalDefinition(QString()));

  Script.Cancel();
  EXPECT_TRUE(Remote->UpdateDefinition(Local(Q("Source"))));
  // The server's count of each row's writes comes with it.
  EXPECT_EQ(SQLText(), (QStringList{Q("ALTER TABLE Source\nADD Code varchar(40) AFTER ID,\nADD "
                                      "RowVersion bigint NOT NULL DEFAULT 0"),
                                    Q("ALTER TABLE Source\nCHANGE Name_EN Name_EN varchar(200)")}));
  ASSERT_EQ(Script.Shown.size(), 1);
  EXPECT_EQ(Script.Last().Caption, Q("Confirmation"));
  EXPECT_TRUE(Script.Last().Text.contains(Q("DROP Old")));
  EXPECT_TRUE(InfoTexts().contains(Q("Source|Not applied: DROP Old")));

  Script.Answer(QString());
  EXPECT_TRUE(Remote->UpdateDefinition(Local(Q("Source"))));
  EXPECT_EQ(SQLText().last(), Q("ALTER TABLE Source\nDROP Old"));
  // The view follows the table; the count stays, though no local field names it.
  for (const char* schema : {"pemla_data", "pemla"})
    EXPECT_EQ(RemoteServer()->Query(Q("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                                      "TABLE_SCHEMA='") +
                                    Q(schema) +
                                    Q("' AND TABLE_NAME='Source' ORDER BY ORDINAL_POSITION")),
              (QStringList{Q("ID"), Q("Code"), Q("Name_EN"), Q("RowVersion")}));
  const qsizetype sent = SQLText().size();
  Remote->UpdateDefinition(Local(Q("Source")));
  EXPECT_EQ(SQLText().size(), sent);

  // A narrower type is asked too; refused, nothing is sent.
  fields->FieldDefinitions(2)->SetFieldSize(40);
  Script.Cancel();
  Remote->UpdateDefinition(Local(Q("Source")));
  EXPECT_EQ(SQLText().size(), sent);
  EXPECT_TRUE(Script.Last().Text.contains(Q("CHANGE Name_EN Name_EN varchar(40)")));

  // Only the administrator changes the server's tables.
  LogIn(Q("5"));
  EXPECT_FALSE(Remote->UpdateDefinition(Local(Q("Source"))));
  EXPECT_EQ(SQLText().size(), sent);
}

TEST_F(RemoteProxyManagerTest, RecordsGoUpAndDownUnderTheReadingAndWritingPermissions) {
  SetUpTeam();
  Become(Q("5"));
  TLocalUserProxy* themes = Local(Q("Theme"));
  AddRecord(themes, Q("5-1"), Q("a\\b'c"), Q(",U5,"));
  AddRecord(themes, Q("5-2"), Q("private"), Q(",U5,"))->SetPermRead(Q(",U5,"));
  Upload(Q("Theme"), Q("5-1,5-2"));
  EXPECT_TRUE(InfoTexts().contains(Q("Theme|2 record(s) uploaded")));
  // Bound, not quoted into the statement: the value arrives as it was; the log shows it quoted.
  EXPECT_EQ(ServerValue(Q("Theme"), Q("5-1"), Q("Name_EN")), Q("a\\b'c"));
  EXPECT_TRUE(Remote->Connection()->StatementLog().join(Q("\n")).contains(Q("'a\\\\b''c'")));
  // Uploading does not save the local table.
  EXPECT_TRUE(themes->Modified());

  // User 7 reads what is published to everybody, and may not write what is not his.
  Become(Q("7"));
  TRemoteProxy* server = Server(Q("Theme"));
  server->Refresh();
  EXPECT_EQ(server->Records()->Count(), 1);
  ASSERT_NE(server->Records()->GetByID(Q("5-1")), nullptr);
  Set(themes, Q("Download Records"), Q("5-1"));
  Set(themes, Q("Exchange Modified Only"), TSlot::BoolToValue(false));
  themes->Records()->RemoveRecordByID(Q("5-1"));
  themes->DownloadRecords(false);
  ASSERT_NE(themes->Records()->GetByID(Q("5-1")), nullptr);
  EXPECT_EQ(themes->Records()->GetByID(Q("5-1"))->Name(), Q("a\\b'c"));

  TRecord* copy = themes->Records()->GetByID(Q("5-1"));
  copy->SetValuesByName(Q("Name_EN"), Q("changed by 7"));
  copy->SetPermWrite(Q(",U5,U7,"));
  InfoCenter().ClearInfos(nullptr, -1);
  Upload(Q("Theme"), Q("5-1"));
  EXPECT_TRUE(
      InfoTexts().contains(Q("changed by 7|No writing permission for ID = 5-1 (changed by 7)")))
      << InfoTexts().join(Q("\n")).toStdString();
  EXPECT_EQ(ServerValue(Q("Theme"), Q("5-1"), Q("Name_EN")), Q("a\\b'c"));

  // Once user 5 lets him write, the same upload goes through.
  Become(Q("5"));
  TRecord* own = themes->Records()->GetByID(Q("5-1"));
  own->SetValuesByName(Q("Name_EN"), Q("granted"));
  own->SetPermWrite(Q(",U5,U7,"));
  Upload(Q("Theme"), Q("5-1"));
  EXPECT_EQ(ServerValue(Q("Theme"), Q("5-1"), Q("Name_EN")), Q("granted"));
  Become(Q("7"));
  own->SetValuesByName(Q("Name_EN"), Q("changed by 7"));
  Upload(Q("Theme"), Q("5-1"));
  EXPECT_EQ(ServerValue(Q("Theme"), Q("5-1"), Q("Name_EN")), Q("changed by 7"));

  // Download by the exchange modes: a newer local record stays, refresh only adds nothing.
  server = Server(Q("Theme"));
  server->Refresh();
  own->SetValuesByName(Q("Name_EN"), Q("newer here"));
  themes->Records()->RemoveRecordByID(Q("5-2"));
  Set(themes, Q("Exchange Modified Only"), TSlot::BoolToValue(true));
  Set(themes, Q("Exchange Refresh Only"), TSlot::BoolToValue(true));
  Set(themes, Q("Download Records"), Q("5-1"));
  themes->DownloadRecords(false);
  EXPECT_EQ(own->Name(), Q("newer here"));
  EXPECT_EQ(themes->DownloadedModifiedRecords()->Count(), 0);
}

TEST_F(RemoteProxyManagerTest, NewIDsComeFromTheServer) {
  SetUpTeam();
  // Accounts: the server's numbers, after the last one; only the administrator makes them.
  QString id;
  QString error;
  EXPECT_TRUE(Remote->CreateAccount(Q("new@team"), Q("pw"), Q("analyst"), id, error))
      << error.toStdString();
  EXPECT_EQ(id, Q("10"));
  TRecord* account = nullptr;
  EXPECT_NE(Server(Q("User"))->NewRecord(account), QString());
  EXPECT_EQ(account, nullptr);
  bool ok = true;
  AsAccount(Q("1"),
            Q("INSERT INTO Theme (ID, PermRead) VALUES ('5-3', ''), ('5-12', ''), "
              "('5', ''), ('50-99', '')"),
            &ok);
  ASSERT_TRUE(ok);
  TLocalUserProxy* themes = Local(Q("Theme"));
  AddRecord(themes, Q("5-1"), Q("one"), QString());
  AddRecord(themes, Q("5-4"), Q("four"), QString());
  // Logging in raises the user's counters to what the server has seen of him.
  Become(Q("5"));
  int counter = -1;
  EXPECT_EQ(Server(Q("Theme"))->RetrieveIDCounter(counter), QString());
  EXPECT_EQ(counter, 12);
  EXPECT_EQ(themes->FieldDefinitions()->Defaults()->ID(), Q("5-12"));
  EXPECT_TRUE(FileBytes(UserTables->DatabaseFolder() + Q("/Theme.xml")).contains("_5-12"));
  TRecord* made = nullptr;
  EXPECT_EQ(Server(Q("Theme"))->NewRecord(made), QString());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ID(), Q("5-13"));
  EXPECT_EQ(ServerValue(Q("Theme"), Q("5-13"), Q("ID")), Q("5-13"));
}

TEST_F(RemoteProxyManagerTest, TheDumpIsForItsOwnerAndRestoresTheDatabase) {
  SetUpTeam();
  Become(Q("5"));
  AddRecord(Local(Q("Theme")), Q("5-1"), Q("kept"), Q(",U5,"));
  Upload(Q("Theme"), Q("5-1"));
  Become(Q("1"));
  Remote->BackupDatabase();
  const QString dump = Remote->LastBackupFile();
  ASSERT_FALSE(dump.isEmpty()) << InfoTexts().join(Q("\n")).toStdString();
  EXPECT_EQ(QFileInfo(dump).fileName(), TSystemAgent::TimeStampBackupFileName(Q("remote.sql")));
  EXPECT_EQ(QFileInfo(dump).absolutePath(), System->SystemMetadataBackupFolder());
  EXPECT_EQ(QFileInfo(dump).permissions() &
                (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                 QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                 QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_TRUE(InfoTexts().contains(Q("|Backup file: ") + dump));

  // No password hash leaves the server with it.
  const QStringList hashes = RemoteServer()->Query(Q("SELECT Password FROM pemla_secret.User"));
  ASSERT_EQ(hashes.size(), 4);
  for (const QString& hash : hashes)
    EXPECT_FALSE(FileBytes(dump).contains(hash.toUtf8()));
  ASSERT_TRUE(RemoteServer()->Exec({Q("DROP TABLE pemla_data.Theme")}));
  QString error;
  ASSERT_TRUE(RemoteServer()->RunFile(dump, &error)) << error.toStdString();
  EXPECT_EQ(ServerValue(Q("Theme"), Q("5-1"), Q("Name_EN")), Q("kept"));
  // The restored table is guarded as before.
  bool ok = true;
  AsAccount(Q("7"), Q("UPDATE Theme SET Name_EN='taken' WHERE ID='5-1'"), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ServerValue(Q("Theme"), Q("5-1"), Q("Name_EN")), Q("kept"));
}

TEST_F(RemoteProxyManagerTest, AConnectionLostDuringAnUploadLeavesTheLocalRecordsAsTheyWere) {
  SetUpTeam();
  Become(Q("5"));
  TLocalUserProxy* themes = Local(Q("Theme"));
  for (const char* id : {"5-1", "5-2", "5-3"})
    AddRecord(themes, Q(id), Q(id), Q(",U5,"));
  const QStringList sessions = RemoteServer()->Query(
      Q("SELECT ID FROM information_schema.PROCESSLIST WHERE USER='anna@team'"));
  ASSERT_EQ(sessions.size(), 1);
  bool killed = false;
  Remote->Connection()->OnLog = [&](const QString& AText) {
    if (killed || !AText.contains(Q("'5-2'"))) return;
    killed = true;
    RemoteServer()->Exec({Q("KILL CONNECTION ") + sessions.first()});
  };
  // New records go up together: the statement that carries them is the one cut off.
  Upload(Q("Theme"), Q("5-1,5-2,5-3"), true);
  EXPECT_TRUE(killed);
  // The manager goes offline once the upload is done.
  QCoreApplication::processEvents();
  EXPECT_FALSE(Remote->Connected());
  EXPECT_FALSE(System->GetOnline());
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT COUNT(*) FROM pemla_data.Theme")), QStringList{Q("0")});
  for (const char* id : {"5-1", "5-2", "5-3"})
    EXPECT_EQ(themes->Records()->GetByID(Q(id))->PermRead(), Q(",D0,"));
  const QString infos = InfoTexts().join(Q("\n"));
  EXPECT_TRUE(infos.contains(Q("Connection to remote database lost"))) << infos.toStdString();
  for (const char* id : {"5-1", "5-2", "5-3"})
    EXPECT_TRUE(infos.contains(Q(id) + Q("|Remote database disconnected"))) << infos.toStdString();
  Remote->Connection()->OnLog = {};
}

TEST_F(RemoteProxyManagerTest, NewRowsAStalledServerFinishesLateAreNotKeptWhenReportedLost) {
  SetUpTeam();
  qputenv("PEMLA_DB_TIMEOUT", "1");
  Become(Q("5"));
  TLocalUserProxy* themes = Local(Q("Theme"));
  for (const char* id : {"5-1", "5-2", "5-3"})
    AddRecord(themes, Q(id), Q(id), Q(",U5,"));
  // The server takes longer over the second row than the program waits.
  QString error;
  ASSERT_TRUE(RemoteServer()->Exec(
      {Q("CREATE TRIGGER pemla_data.SlowNewTheme BEFORE INSERT ON pemla_data.Theme FOR EACH ROW "
         "IF NEW.ID = '5-2' THEN DO SLEEP(2); END IF")},
      &error))
      << error.toStdString();
  Upload(Q("Theme"), Q("5-1,5-2,5-3"));
  const QString infos = InfoTexts().join(Q("\n"));
  for (const char* id : {"5-1", "5-2", "5-3"})
    EXPECT_TRUE(infos.contains(Q(id) + Q("|Remote database disconnected"))) << infos.toStdString();
  // Once the server is done with the statement, what was reported is what is there. (The
  // trigger runs as its definer, under whose name the session is listed meanwhile.)
  const auto busy = [] {
    return RemoteServer()->Query(Q("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                   "ID <> CONNECTION_ID() AND COMMAND <> 'Sleep'"));
  };
  const QDeadlineTimer deadline(15000);
  while (busy() != QStringList{Q("0")} && !deadline.hasExpired())
    QThread::msleep(20);
  ASSERT_EQ(busy(), QStringList{Q("0")});
  ASSERT_TRUE(RemoteServer()->Exec({Q("DROP TRIGGER pemla_data.SlowNewTheme")}, &error))
      << error.toStdString();
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT COUNT(*) FROM pemla_data.Theme")), QStringList{Q("0")});
}

TEST_F(RemoteProxyManagerTest, NewRowsGoUpBatchByBatchOnOneKeptStatementAndARefusedBatchRowByRow) {
  SetUpTeam();
  Become(Q("5"));
  TLocalUserProxy* themes = Local(Q("Theme"));
  // Two full batches and two rows more, the last of which the server refuses.
  const qsizetype count = 2 * Server(Q("Theme"))->RowsPerInsert() + 2;
  QStringList ids;
  for (qsizetype i = 1; i <= count; ++i) {
    ids << Q("5-") + QString::number(i);
    AddRecord(themes, ids.back(), ids.back(), Q(",U5,"));
  }
  QString error;
  ASSERT_TRUE(RemoteServer()->Exec(
      {Q("CREATE TRIGGER pemla_data.RefusedTheme BEFORE INSERT ON pemla_data.Theme FOR EACH ROW "
         "IF NEW.ID = '%1' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Not this one.'; "
         "END IF")
           .arg(ids.back()),
       Q("SET GLOBAL log_output = 'TABLE'"), Q("SET GLOBAL general_log = 1")},
      &error))
      << error.toStdString();
  // With a new reading permission: the local records take it as their rows are written.
  Upload(Q("Theme"), ids.join(QLatin1Char(',')), true);
  const auto logged = [](const char* ACommand, const char* AText) {
    return RemoteServer()->Query(
        Q("SELECT COUNT(*) FROM mysql.general_log WHERE command_type = '%1' AND argument LIKE "
          "'%2' AND user_host LIKE 'anna@team%'")
            .arg(Q(ACommand), Q(AText)));
  };
  const QStringList prepared = logged("Prepare", "INSERT INTO `Theme`%),(%");
  const QStringList commits = logged("Query", "COMMIT");
  ASSERT_TRUE(RemoteServer()->Exec(
      {Q("SET GLOBAL general_log = 0"), Q("SET GLOBAL log_output = 'FILE'"),
       Q("TRUNCATE TABLE mysql.general_log"), Q("DROP TRIGGER pemla_data.RefusedTheme")},
      &error))
      << error.toStdString();
  // Each batch in a transaction of its own; the statement of the full batches prepared once,
  // that of the last two rows once.
  EXPECT_EQ(commits, QStringList{Q("3")});
  EXPECT_EQ(prepared, QStringList{Q("2")});
  // The refused batch went row by row, its other row in, while the others went whole.
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT COUNT(*) FROM pemla_data.Theme")),
            QStringList{QString::number(count - 1)});
  EXPECT_EQ(ServerValue(Q("Theme"), ids.back(), Q("ID")), Q("<none>"));
  EXPECT_EQ(ServerValue(Q("Theme"), ids.at(count - 2), Q("ID")), ids.at(count - 2));
  const QStringList infos = InfoTexts();
  EXPECT_TRUE(std::any_of(infos.cbegin(), infos.cend(), [count](const QString& AText) {
    return AText.startsWith(Q("5-") + QString::number(count) + Q("|Not this one."));
  })) << infos.join(Q("\n")).toStdString();
  EXPECT_TRUE(infos.contains(Q("Theme|") + QString::number(count - 1) + Q(" record(s) uploaded")))
      << infos.join(Q("\n")).toStdString();
  // Each written row's record, of the first batch, the second and the row by row, holds what the
  // server holds; the refused one kept its own.
  for (const qsizetype at : {qsizetype(0), count - 3, count - 2}) {
    const QString held = ServerValue(Q("Theme"), ids.at(at), Q("PermRead"));
    EXPECT_NE(held, Q(",D0,"));
    EXPECT_EQ(themes->Records()->GetByID(ids.at(at))->PermRead(), held) << at;
  }
  EXPECT_EQ(themes->Records()->GetByID(ids.back())->PermRead(), Q(",D0,"));
}

TEST_F(RemoteProxyManagerTest, ManyNewRowsGoUpOnTwoSessionsInTurnAndARefusedBatchThereRowByRow) {
  SetUpTeam();
  Become(Q("5"));
  TLocalUserProxy* themes = Local(Q("Theme"));
  // Four batches, the last of one row; the server refuses a row of the second, which the second
  // session takes while the first works on the first batch.
  const qsizetype perInsert = Server(Q("Theme"))->RowsPerInsert();
  const qsizetype count = 3 * perInsert + 1;
  QStringList ids;
  for (qsizetype i = 1; i <= count; ++i) {
    ids << Q("5-") + QString::number(i);
    AddRecord(themes, ids.back(), ids.back(), Q(",U5,"));
  }
  const QString refused = ids.at(perInsert + 10);
  QString error;
  ASSERT_TRUE(RemoteServer()->Exec(
      {Q("CREATE TRIGGER pemla_data.RefusedTheme BEFORE INSERT ON pemla_data.Theme FOR EACH ROW "
         "IF NEW.ID = '%1' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Not this one.'; "
         "END IF")
           .arg(refused),
       Q("SET GLOBAL log_output = 'TABLE'"), Q("SET GLOBAL general_log = 1")},
      &error))
      << error.toStdString();
  Remote->Connection()->ClearLog();
  Upload(Q("Theme"), ids.join(QLatin1Char(',')), true);
  const auto logged = [](const QString& AWhat, const char* ACommand, const QString& AText) {
    return RemoteServer()->Query(
        Q("SELECT %1 FROM mysql.general_log WHERE command_type = '%2' AND argument LIKE '%3' AND "
          "user_host LIKE 'anna@team%'")
            .arg(AWhat, Q(ACommand), AText));
  };
  const QString batches = Q("INSERT INTO `Theme`%),(%");
  const QStringList sessions = logged(Q("COUNT(DISTINCT thread_id)"), "Execute", batches);
  const QStringList firstSession = logged(Q("thread_id"), "Execute", batches + Q("'5-1'%"));
  const QStringList refusedSession =
      logged(Q("thread_id"), "Execute", batches + Q("'") + refused + Q("'%"));
  const QStringList prepared = logged(Q("COUNT(*)"), "Prepare", batches);
  const QStringList commits = logged(Q("COUNT(*)"), "Query", Q("COMMIT"));
  const QStringList open = RemoteServer()->Query(
      Q("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER='anna@team'"));
  ASSERT_TRUE(RemoteServer()->Exec(
      {Q("SET GLOBAL general_log = 0"), Q("SET GLOBAL log_output = 'FILE'"),
       Q("TRUNCATE TABLE mysql.general_log"), Q("DROP TRIGGER pemla_data.RefusedTheme")},
      &error))
      << error.toStdString();
  // Both sessions took batches, the refused one the second; each batch a transaction of its
  // own, the full batches' statement prepared once on each session.
  EXPECT_EQ(sessions, QStringList{Q("2")});
  ASSERT_EQ(firstSession.size(), 1);
  ASSERT_EQ(refusedSession.size(), 1);
  EXPECT_NE(firstSession, refusedSession);
  EXPECT_EQ(commits, QStringList{Q("4")});
  EXPECT_EQ(prepared, QStringList{Q("2")});
  // The second session goes with the upload.
  EXPECT_EQ(open, QStringList{Q("1")});
  // The refused batch went row by row: all its rows in but the refused one.
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT COUNT(*) FROM pemla_data.Theme")),
            QStringList{QString::number(count - 1)});
  EXPECT_EQ(ServerValue(Q("Theme"), refused, Q("ID")), Q("<none>"));
  const QStringList infos = InfoTexts();
  EXPECT_TRUE(std::any_of(infos.cbegin(), infos.cend(), [&refused](const QString& AText) {
    return AText.startsWith(refused + Q("|Not this one."));
  })) << infos.join(Q("\n")).toStdString();
  EXPECT_TRUE(infos.contains(Q("Theme|") + QString::number(count - 1) + Q(" record(s) uploaded")))
      << infos.join(Q("\n")).toStdString();
  // Each written row's record, of every batch, holds what the server holds.
  for (const qsizetype at :
       {qsizetype(0), perInsert + 9, perInsert + 11, 2 * perInsert, count - 1}) {
    const QString held = ServerValue(Q("Theme"), ids.at(at), Q("PermRead"));
    EXPECT_NE(held, Q(",D0,"));
    EXPECT_EQ(themes->Records()->GetByID(ids.at(at))->PermRead(), held) << at;
  }
  EXPECT_EQ(themes->Records()->GetByID(refused)->PermRead(), Q(",D0,"));
  // The log of written statements tells every row sent together once, whichever session took it,
  // as the builder writes it.
  QStringList written;
  for (const QString& text : Remote->Connection()->StatementLog())
    if (text.startsWith(Q("INSERT INTO Theme"))) written << text.split(Q(";\n"));
  EXPECT_EQ(written.size(), count + perInsert);
  for (const qsizetype at : {qsizetype(0), qsizetype(1), 2 * perInsert + 5})
    EXPECT_EQ(written.count(Server(Q("Theme"))
                                ->SQL()
                                ->Insert(themes->Records()->GetByID(ids.at(at)), false, false)),
              1)
        << at;
}

TEST_F(RemoteProxyManagerTest, AwkwardTextsAndStampsOfEveryBatchArriveAndAreLoggedAsTheyWere) {
  SetUpTeam();
  Become(Q("5"));
  TLocalUserProxy* themes = Local(Q("Theme"));
  // Three full batches, the third on the session that took the first, and two rows more.
  const qsizetype perInsert = Server(Q("Theme"))->RowsPerInsert();
  const qsizetype count = 3 * perInsert + 2;
  const QString awkward[] = {Q("O'Brien"),        Q("back\\slash"), Q("\\'"),  Q("''"),
                             Q("ends in \\"),     Q("Ä€ü ß"),       Q("a\"b"), Q("%_"),
                             Q("tab\tand\nline"), Q("\\\\''\\")};
  // Stamps shared by neighbours and changing between them.
  const QString stamps[] = {Q("2023-03-15 12-00-00"), Q("2024-02-29 23-59-58"),
                            Q("2001-01-01 00-00-01")};
  QStringList ids;
  QSet<QString> sent;
  for (qsizetype i = 1; i <= count; ++i) {
    ids << Q("5-") + QString::number(i);
    const QString name = QString::number(i) + awkward[i % std::size(awkward)];
    const QString stamp = stamps[(i / 2) % std::size(stamps)];
    AddRecord(themes, ids.back(), name, Q(",U5,"))->SetValuesByName(Q("Modified"), stamp);
    sent << ids.back() + Q("=") + QString::fromLatin1(name.toUtf8().toHex().toUpper()) + Q("=") +
                stamp;
  }
  Remote->Connection()->ClearLog();
  Upload(Q("Theme"), ids.join(QLatin1Char(',')));
  const QStringList held = RemoteServer()->Query(
      Q("SELECT CONCAT(ID, '=', HEX(Name_EN), '=', DATE_FORMAT(Modified, '%Y-%m-%d %H-%i-%s')) "
        "FROM pemla_data.Theme WHERE ID LIKE '5-%'"));
  EXPECT_EQ(QSet<QString>(held.cbegin(), held.cend()), sent);
  EXPECT_EQ(held.size(), count);
  // The log tells each row as the builder writes it, once.
  QStringList written;
  for (const QString& text : Remote->Connection()->StatementLog())
    if (text.startsWith(Q("INSERT INTO Theme"))) written << text.split(Q(";\n"));
  QStringList expected;
  for (const QString& id : std::as_const(ids))
    expected << Server(Q("Theme"))->SQL()->Insert(themes->Records()->GetByID(id), false, false);
  written.sort();
  expected.sort();
  EXPECT_EQ(written.size(), expected.size());
  const auto differs =
      std::mismatch(written.cbegin(), written.cend(), expected.cbegin(), expected.cend());
  if (differs.first != written.cend() && differs.second != expected.cend())
    ADD_FAILURE() << differs.first->toStdString() << "\ninstead of\n"
                  << differs.second->toStdString();
}

TEST_F(RemoteProxyManagerTest, EscWhileTwoSessionsWorkLeavesWholeBatchesAndTellsWhatIsThere) {
  SetUpTeam();
  Become(Q("5"));
  TLocalUserProxy* themes = Local(Q("Theme"));
  const qsizetype perInsert = Server(Q("Theme"))->RowsPerInsert();
  const qsizetype count = 4 * perInsert;
  QStringList ids;
  for (qsizetype i = 1; i <= count; ++i) {
    ids << Q("5-") + QString::number(i);
    AddRecord(themes, ids.back(), ids.back(), Q(",U5,"));
  }
  // The server is slow over a row of the third batch; Esc comes once the fourth is sent too.
  const QString slow = ids.at(2 * perInsert + perInsert / 2);
  QString error;
  ASSERT_TRUE(RemoteServer()->Exec(
      {Q("CREATE TRIGGER pemla_data.SlowTheme BEFORE INSERT ON pemla_data.Theme FOR EACH ROW "
         "IF NEW.ID = '%1' THEN DO SLEEP(1); END IF")
           .arg(slow)},
      &error))
      << error.toStdString();
  bool fourthSent = false;
  const QString fourth = Q("'") + ids.at(3 * perInsert) + Q("'");
  Remote->Connection()->OnLog = [&](const QString& AText) {
    if (AText.contains(fourth)) fourthSent = true;
  };
  QTimer timer;
  timer.setInterval(50);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (fourthSent) Progress().SetBreakPosition(0);
  });
  timer.start();
  Upload(Q("Theme"), ids.join(QLatin1Char(',')), true);
  timer.stop();
  Progress().SetBreakPosition(-1);
  Remote->Connection()->OnLog = {};
  EXPECT_TRUE(fourthSent);
  EXPECT_TRUE(
      InfoTexts().join(Q("\n")).contains(Q("Cancelled: the remote server did not answer.")));
  // Once the server has ended the cut sessions, whole batches are there, and the local records
  // that took the new permission are exactly those whose rows are there.
  QElapsedTimer clock;
  clock.start();
  while (RemoteServer()->Query(Q("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                 "USER='anna@team'")) != QStringList{Q("0")} &&
         clock.elapsed() < 10000)
    QThread::msleep(50);
  ASSERT_TRUE(RemoteServer()->Exec({Q("DROP TRIGGER pemla_data.SlowTheme")}, &error))
      << error.toStdString();
  const QStringList there = RemoteServer()->Query(Q("SELECT ID FROM pemla_data.Theme"));
  EXPECT_EQ(there.size() % perInsert, 0) << there.size();
  EXPECT_FALSE(there.contains(slow));
  const QSet<QString> held(there.cbegin(), there.cend());
  qsizetype mismatched = 0;
  for (const QString& id : std::as_const(ids))
    if ((themes->Records()->GetByID(id)->PermRead() != Q(",D0,")) != held.contains(id))
      ++mismatched;
  EXPECT_EQ(mismatched, 0);
}

TEST_F(RemoteProxyManagerTest, AnUploadReadsTheServersRowsPieceByPieceOnOnePreparedStatement) {
  SetUpTeam();
  Become(Q("5"));
  // Three pieces of the upload's read: two full, one short; a row on the server in the first
  // and in the last.
  constexpr int Count = 1201;
  bool ok = false;
  const QString output = AsAccount(
      Q("5"),
      Q("INSERT INTO Theme (ID, Name_EN, PermRead, PermWrite, Modified) VALUES "
        "('5-1', 'first', ',D0,', ',U5,', NOW()), ('5-%1', 'last', ',D0,', ',U5,', NOW())")
          .arg(Count),
      &ok);
  ASSERT_TRUE(ok) << output.toStdString();
  TRemoteProxy* server = Server(Q("Theme"));
  QStringList ids;
  for (int i = 1; i <= Count; ++i)
    ids << Q("5-") + QString::number(i);
  QString error;
  ASSERT_TRUE(RemoteServer()->Exec(
      {Q("SET GLOBAL log_output = 'TABLE'"), Q("SET GLOBAL general_log = 1")}, &error))
      << error.toStdString();
  const QString prefetch = server->Prefetch(ids);
  const QStringList prepared = RemoteServer()->Query(
      Q("SELECT COUNT(*) FROM mysql.general_log WHERE command_type = 'Prepare' AND argument "
        "LIKE 'SELECT %`ID` IN (%' AND user_host LIKE 'anna@team%'"));
  ASSERT_TRUE(
      RemoteServer()->Exec({Q("SET GLOBAL general_log = 0"), Q("SET GLOBAL log_output = 'FILE'"),
                            Q("TRUNCATE TABLE mysql.general_log")},
                           &error))
      << error.toStdString();
  ASSERT_TRUE(prefetch.isEmpty()) << prefetch.toStdString();
  // The statement of the full pieces prepared once, that of the short one once.
  EXPECT_EQ(prepared, QStringList{Q("2")});
  // Every piece read: the rows on the server are known as such, the others as new.
  TRecord row(nullptr, server->FieldDefinitions());
  row.Build();
  for (const int at : {1, 2, 600, 1000, Count - 1, Count}) {
    row.SetID(Q("5-") + QString::number(at));
    EXPECT_EQ(server->CanInsertTogether(&row), at != 1 && at != Count) << at;
  }
  server->EndPrefetch();
}

TEST_F(RemoteProxyManagerTest, AReadCutShortAfterTheRowsStartedKeepsTheTableAndGoesOffline) {
  SetUpTeam();
  qputenv("PEMLA_DB_TIMEOUT", "1");
  Become(Q("5"));
  ASSERT_NO_FATAL_FAILURE(MakeManyThemesOfUser5(3000));
  // The server stalls on one of the rows of its answer: a table read again is read in two
  // halves, the lower on the first session ("5-1000") and the upper on the second ("5-999");
  // either one cut short fails the read as one session would.
  for (const char* stalled : {"5-999", "5-1000"}) {
    SCOPED_TRACE(stalled);
    const auto stallAt = [](const QString& AID) {
      QString error;
      ASSERT_TRUE(RemoteServer()->Exec(
          {Q("CREATE OR REPLACE SQL SECURITY DEFINER VIEW pemla.Theme AS SELECT * FROM "
             "pemla_data.Theme WHERE IF(ID = '%1', SLEEP(3), 0) = 0")
               .arg(AID)},
          &error))
          << error.toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(stallAt(Q("none")));
    Become(Q("5"));
    TRemoteProxy* themes = Server(Q("Theme"));
    themes->Refresh();
    ASSERT_EQ(themes->Records()->Count(), 3000);
    ASSERT_NO_FATAL_FAILURE(stallAt(Q(stalled)));
    InfoCenter().ClearInfos(nullptr, -1);
    themes->Refresh();
    EXPECT_EQ(themes->Records()->Count(), 3000);
    EXPECT_EQ(themes->Records()->GetByID(Q("5-2500"))->Name(), QString(150, QLatin1Char('x')));
    const QString infos = InfoTexts().join(Q("\n"));
    EXPECT_TRUE(infos.contains(Q("Unable to select remote records."))) << infos.toStdString();
    EXPECT_TRUE(infos.contains(Q("The server did not answer within 1 seconds.")))
        << infos.toStdString();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Remote->Connected());
    EXPECT_FALSE(System->GetOnline());
  }
}

TEST_F(RemoteProxyManagerTest, AnAccountThatMayOnlyReadWritesNothing) {
  SetUpTeam();
  Become(Q("9"));
  AddRecord(Local(Q("Theme")), Q("9-1"), Q("mine"), Q(",U9,"));
  Upload(Q("Theme"), Q("9-1"), true);
  EXPECT_TRUE(InfoTexts().join(Q("\n")).contains(Q("denied")))
      << InfoTexts().join(Q("\n")).toStdString();
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT COUNT(*) FROM pemla_data.Theme")), QStringList{Q("0")});
  EXPECT_EQ(Local(Q("Theme"))->Records()->GetByID(Q("9-1"))->PermRead(), Q(",D0,"));
}

// SIGSTOP reaches the server's threads each in its own time: one still running could answer the
// query about to be sent, so the stall waits until every thread has stopped.
void StopEveryThreadOf(pid_t APid) {
  ::kill(APid, SIGSTOP);
  const QString tasks = QStringLiteral("/proc/%1/task").arg(APid);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 5000) {
    bool stopped = true;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray line = stat.readAll();
      const qsizetype close = line.lastIndexOf(')');
      const char state = close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 'T';
      if (state != 'T' && state != 't') stopped = false;
    }
    if (stopped) return;
    QThread::msleep(5);
  }
}

TEST_F(RemoteProxyManagerTest, AStalledServerTimesOutWhileTheWindowsStayLiveAndEscCancels) {
  SetUpTeam();
  qputenv("PEMLA_DB_TIMEOUT", "3");
  Become(Q("5"));
  AddRecord(Local(Q("Theme")), Q("5-1"), Q("kept"), Q(",U5,"));
  Upload(Q("Theme"), Q("5-1"));
  const qint64 server = RemoteServer()->ProcessId();
  ASSERT_GT(server, 0);
  // The server stops answering as the download reads the table.
  bool stopped = false;
  Remote->Connection()->OnLog = [&](const QString& AText) {
    if (stopped || !AText.startsWith(Q("SELECT")) || !AText.contains(Q("FROM Theme"))) return;
    stopped = true;
    StopEveryThreadOf(pid_t(server));
  };
  int ticks = 0;
  bool escape = false;
  QTimer timer;
  timer.setInterval(100);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    if (escape && ticks == 3) Progress().SetBreakPosition(0);
  });
  struct TCase {
    bool Escape;
    const char* Text;
    qint64 AtLeastMs;
    qint64 AtMostMs;
  };
  for (const TCase& run : {TCase{false, "The server did not answer within 3 seconds.", 2500, 4500},
                           TCase{true, "Cancelled: the remote server did not answer.", 0, 1500}}) {
    SCOPED_TRACE(run.Text);
    stopped = false;
    escape = run.Escape;
    ticks = 0;
    InfoCenter().ClearInfos(nullptr, -1);
    timer.start();
    QElapsedTimer clock;
    clock.start();
    Server(Q("Theme"))->Refresh();
    const qint64 elapsed = clock.elapsed();
    timer.stop();
    ::kill(pid_t(server), SIGCONT);
    Progress().SetBreakPosition(-1);
    EXPECT_TRUE(stopped);
    const QString infos = InfoTexts().join(Q("\n"));
    EXPECT_TRUE(infos.contains(Q(run.Text))) << infos.toStdString();
    EXPECT_GE(elapsed, run.AtLeastMs);
    EXPECT_LE(elapsed, run.AtMostMs);
    // The windows were served meanwhile.
    EXPECT_GE(ticks, 2);
    // The lost session is closed; connecting anew reads the table cleanly.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Remote->Connected());
    Become(Q("5"));
    stopped = true;
    Server(Q("Theme"))->Refresh();
    EXPECT_NE(Server(Q("Theme"))->Records()->GetByID(Q("5-1")), nullptr);
  }
  Remote->Connection()->OnLog = {};
}

// The progress window of a run over many stores, as the user sees it: Esc is pressed once it
// shows.
class TSnapshotProgressWindow : public IProgressWindow {
public:
  void InitWindow(const QString&, const QString&) override {}
  void SetCaption(const QString&) override {}
  void SetMaximum(int) override {}
  void SetPosition(int) override {}
  void SetWaitText(const QString&) override {}
  bool IsShowing() const override { return Shown; }
  void ShowWindow() override { Shown = true; }
  void HideWindow() override { Shown = false; }
  void TakeFocus() override {}
  int BreakPosition() const override { return Break; }
  void ProcessMessages() override {
    if (Shown && Escape) Break = 0;
  }
  void SetWaitCursor(bool) override {}
  bool Shown{false};
  bool Escape{false};
  int Break{-1};
};

TEST_F(RemoteProxyManagerTest, AStalledSnapshotShowsItsProgressAndEscCancelsIt) {
  SetUpTeam();
  qputenv("PEMLA_DB_TIMEOUT", "5");
  Become(Q("5"));
  AddRecord(Local(Q("Theme")), Q("5-1"), Q("kept"), Q(",U5,"));
  Upload(Q("Theme"), Q("5-1"));
  const qint64 server = RemoteServer()->ProcessId();
  ASSERT_GT(server, 0);
  bool stopped = false;
  Remote->Connection()->OnLog = [&](const QString& AText) {
    if (stopped || !AText.startsWith(Q("SELECT")) || !AText.contains(Q("FROM Theme"))) return;
    stopped = true;
    StopEveryThreadOf(pid_t(server));
  };
  TSnapshotProgressWindow window;
  // The progress paces itself on the wall clock here, as in the program.
  IClock* clock0 = Services().Clock;
  Services().Clock = nullptr;
  const bool enabled = Progress().Enabled();
  Progress().SetEnabled(true);
  Progress().SetGUI(&window);
  window.Escape = true;
  InfoCenter().ClearInfos(nullptr, -1);
  // The snapshot's own progress, shown only as its steps advance, is running.
  Progress().Init(40, QString(), true, Q("Remote snapshot for Remote Metadata Manager"));
  QElapsedTimer clock;
  clock.start();
  Server(Q("Theme"))->Refresh();
  const qint64 elapsed = clock.elapsed();
  ::kill(pid_t(server), SIGCONT);
  const bool shown = window.Shown || window.Break == 0;
  Progress().Stop();
  Progress().SetGUI(nullptr);
  Progress().SetBreakPosition(-1);
  Progress().SetEnabled(enabled);
  Services().Clock = clock0;
  Remote->Connection()->OnLog = {};
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(shown);
  EXPECT_LT(elapsed, 4000);
  const QString infos = InfoTexts().join(Q("\n"));
  EXPECT_TRUE(infos.contains(Q("Cancelled: the remote server did not answer.")))
      << infos.toStdString();
}

TEST_F(RemoteProxyManagerTest, GoingOnlineAndOfflineThroughTheSystemAgent) {
  // Offline by choice: no attempt at all.
  System->SetOnline(false);
  Remote->Connect();
  EXPECT_FALSE(Remote->Connected());
  EXPECT_EQ(Remote->ConnectionError(), QString());

  // The system agent's switch connects; a successful connection asks the user to log in.
  System->SetOnline(true);
  EXPECT_TRUE(Remote->Connected());
  ASSERT_FALSE(Script.Shown.isEmpty());
  EXPECT_EQ(Script.Shown.last().Caption, Q("Login"));
  const qsizetype dialogs = Script.Shown.size();

  // Disconnecting by message: offline, and no login.
  Outside->Send(msgConnectRemote, Remote, 0);
  EXPECT_FALSE(Remote->Connected());
  EXPECT_FALSE(System->GetOnline());
  EXPECT_EQ(Script.Shown.size(), dialogs);
}

} // namespace
