// The shared database as a team uses it: every right enforced by the server against each account
// with the stock client, the first administrator and the accounts made from the program, and two
// users changing one record.
#include "RemoteFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/system/vqn_SafeLists.h"
#include "storage/remote/vqn_RemoteSchema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Checks the shared database from two sides at once: the program's own proxies, and single
// statements sent under one account's name and password. Results are mostly read back through
// RootValue as the server's administrator, so a right that hides a row cannot hide a change from
// the test. The team tests call SetUpTeam before they use an account, switch the logged-in user
// with Become and send records with UploadTicked. Accounts go by ID: 1 is the administrator, 5
// Anna, 7 Ben, and 9 one whose attempted writes are refused. Tests that loop over scenarios renew
// the whole fixture for each round.
class RemoteRightsTest : public TRemoteTest {
protected:
  // The records of the table uploaded by the logged-in user.
  void UploadTicked(const QString& ATable, const QString& AIDs) {
    // Editing of the reading permission is switched off before the upload, so each record arrives
    // with the PermRead it already has. AIDs may hold several IDs joined by commas, such as
    // "5-1,5-2,5-3".
    TLocalUserProxy* local = Local(ATable);
    Set(local, Q("Modify Reading Permission"), TSlot::BoolToValue(false));
    Set(local, Q("Upload Records"), AIDs);
    local->UploadRecords(false);
  }
  // The first value the server's own administrator reads.
  // Anna's theme "5-1", shared with Ben, on the server; Ben logged in.
  void ShareAnnasThemeWithBen() {
    // The order counts: the record is added and uploaded while Anna is logged in, so it is hers on
    // the server, and Ben comes last. The ",U5,U7," handed to AddRecord names who may write, which
    // is what later lets Ben upload over her row.
    SetUpTeam();
    Become(Q("5"));
    AddRecord(Local(Q("Theme")), Q("5-1"), Q("first"), Q(",U5,U7,"));
    UploadTicked(Q("Theme"), Q("5-1"));
    Become(Q("7"));
  }
  // Anna changes "5-1" on the server behind Ben's back.
  static void AnnaChangesHerTheme() {
    // The change goes through a session of Anna's own, so Ben's local copy keeps its old values.
    // The doubled quote is SQL for a single one: the stored name is "anna's change". An ASSERT
    // leaves only the function it stands in, so callers wrap this one in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    bool ok = false;
    AsAccount(Q("5"),
              Q("UPDATE Theme SET Name_EN='anna''s change', Modified='2031-01-01 10:00:00' "
                "WHERE ID='5-1'"),
              &ok);
    ASSERT_TRUE(ok);
  }
  static QString RootValue(const QString& AQuery) {
    const QStringList values = RemoteServer()->Query(AQuery);
    return values.isEmpty() ? Q("<none>") : values.first();
  }
  // Anna's record everybody reads and only she writes; Ben's that only he reads and writes.
  void UploadTeamRecords() {
    Become(Q("5"));
    AddRecord(Local(Q("Theme")), Q("5-1"), Q("anna's"), Q(",U5,"));
    UploadTicked(Q("Theme"), Q("5-1"));
    Become(Q("7"));
    // The reading right is narrowed on the local record before the upload, so the row is never on
    // the server with a wider one. Later tests use this: "7-1" in the output of a session that
    // should be nobody shows it was taken for somebody.
    AddRecord(Local(Q("Theme")), Q("7-1"), Q("ben's"), Q(",U7,"))->SetPermRead(Q(",U7,"));
    UploadTicked(Q("Theme"), Q("7-1"));
    ASSERT_EQ(RootValue(Q("SELECT COUNT(*) FROM pemla_data.Theme")), Q("2"));
  }
};

// The server's mode for new sessions, set by its own administrator before the set-up ran: the
// server's default, and one that reads quotes and backslashes otherwise.
class RemoteModesTest : public RemoteRightsTest, public ::testing::WithParamInterface<const char*> {
protected:
  // A fatal failure in the base set-up ends only that call, so it is asked for here before the
  // server is used. The global mode is saved before it is changed, because TearDown writes the
  // saved text back.
  void SetUp() override {
    RemoteRightsTest::SetUp();
    if (HasFatalFailure()) return;
    Mode = RemoteServer()->Query(Q("SELECT @@GLOBAL.sql_mode")).value(0);
    // The empty parameter leaves the server as it is. The other one is appended to the modes
    // already set, not put in their place. A global mode counts only for sessions opened
    // afterwards, so it has to be set before a test calls SetUpTeam.
    if (*GetParam()) {
      QString error;
      ASSERT_TRUE(RemoteServer()->Exec(
          {Q("SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, ',") + Q(GetParam()) + Q("')")},
          &error))
          << error.toStdString();
    }
  }
  void TearDown() override {
    // The global mode belongs to the server and not to a session, so it would stay on for whatever
    // runs next against the same server if it were not put back.
    RemoteServer()->Exec({Q("SET GLOBAL sql_mode = '") + Mode + Q("'")});
    RemoteRightsTest::TearDown();
  }
  QString Mode;
};

// Each TEST_P of the suite runs once per string. With ANSI_QUOTES a double-quoted text is an
// identifier, and with NO_BACKSLASH_ESCAPES a backslash is a plain character, so a routine that
// puts SQL text together has to get its quoting right in both worlds.
INSTANTIATE_TEST_SUITE_P(Modes, RemoteModesTest,
                         ::testing::Values("", "NO_BACKSLASH_ESCAPES,ANSI_QUOTES"));

// Every account lists the users, and its listing is searched for the hash of each of the four. Of
// the 16 pairs only the 4 where reader and owner are the same may match.
TEST_F(RemoteRightsTest, NoAccountReadsAnotherOnesPasswordHash) {
  SetUpTeam();
  const QStringList ids{Q("1"), Q("5"), Q("7"), Q("9")};
  for (const QString& id : ids) {
    SCOPED_TRACE(id.toStdString());
    bool ok = false;
    // IFNULL prints "-" where the server gives NULL for the password, so a hidden hash shows as a
    // mark in the listing and not as an error.
    const QString listed = AsAccount(id, Q("SELECT ID, IFNULL(Password, '-') FROM User"), &ok);
    ASSERT_TRUE(ok) << listed.toStdString();
    for (const QString& other : ids) {
      const QString hash = RootValue(Q("SELECT Password FROM pemla_secret.User WHERE ID=") + other);
      // An empty text is contained in every other one, so without this stop the comparison below
      // would report a hash as seen when there was none to look for.
      ASSERT_FALSE(hash.isEmpty());
      // Each sees his own hash, which his login needs, and nobody else's.
      EXPECT_EQ(listed.contains(hash), other == id) << other.toStdString();
    }
    // The tables behind the listing must be refused outright, to the administrator's account as
    // well. Looking for "denied" in the output makes sure the refusal is one of rights and not,
    // say, a misspelt table name.
    for (const char* attempt :
         {"SELECT Password FROM pemla_secret.User", "SELECT * FROM pemla_secret.Account",
          "SELECT authentication_string FROM mysql.user"}) {
      const QString output = AsAccount(id, Q(attempt), &ok);
      EXPECT_FALSE(ok) << attempt;
      EXPECT_TRUE(output.contains(Q("denied"))) << output.toStdString();
    }
  }
}

// Sends a table of statements, each under one account, and judges each by its effect: a probe read
// by the server's administrator before and after. All of them run against one database, so what an
// allowed statement changes is still there for those after it.
TEST_P(RemoteModesTest, TheServerRefusesWhatTheProgramRefusesAndAllowsWhatItAllows) {
  SetUpTeam();
  UploadTeamRecords();
  // Each probe boils down what a statement might touch to a single text. A new statement needs a
  // probe that is sure to move if the statement takes effect; otherwise a refusal would seem
  // proven when nothing was measured.
  const char* name51 = "SELECT Name_EN FROM pemla_data.Theme WHERE ID='5-1'";
  const char* name71 = "SELECT Name_EN FROM pemla_data.Theme WHERE ID='7-1'";
  const char* perms51 = "SELECT CONCAT(PermRead, PermWrite) FROM pemla_data.Theme WHERE ID='5-1'";
  const char* rows = "SELECT GROUP_CONCAT(ID ORDER BY ID) FROM pemla_data.Theme";
  // Adds up the rows of the server's own tables for table, database, role and routine rights, so a
  // new row in any of the four moves the number.
  const char* grants = "SELECT (SELECT COUNT(*) FROM mysql.tables_priv) + (SELECT COUNT(*) FROM "
                       "mysql.db) + (SELECT COUNT(*) FROM mysql.roles_mapping) + (SELECT "
                       "COUNT(*) FROM mysql.procs_priv)";
  const char* conf5 = "SELECT DivisionConf FROM pemla_secret.User WHERE ID=5";
  const char* tables = "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_NAME='Evil'";
  const char* accounts = "SELECT GROUP_CONCAT(CONCAT(Account, ':', UserID, ':', Role) ORDER BY "
                         "Account) FROM pemla_secret.Account";
  // Name and password are joined, so a change to either of them shows in one comparison.
  const char* admin = "SELECT CONCAT(Name, Password) FROM pemla_secret.User WHERE ID=1";
  // Counts both tables an account is entered in, so an account half made in just one of them
  // raises the sum too.
  const char* phantom = "SELECT (SELECT COUNT(*) FROM pemla_secret.User WHERE Name='dbadmin') + "
                        "(SELECT COUNT(*) FROM pemla_secret.Account WHERE Account='dbadmin')";
  const char* division0 = "SELECT AdminID FROM pemla_data.Division WHERE ID=0";
  const char* name5 = "SELECT Name FROM pemla_secret.User WHERE ID=5";
  // Who is an account's ID, and Probe is a query for RootValue. Allowed demands more than success:
  // the probe has to change, so an allowed statement must write something other than what is
  // already there.
  struct TAttempt {
    const char* Who;
    const char* Statement;
    const char* Probe;
    bool Allowed;
  };
  // The order of the rows matters. Ben's 'shared' is allowed only because Anna has just put him
  // into PermWrite, and the same change tried by Ben himself stands before it as refused.
  // 'Anna@team' comes before 'anna@team', since saving the name she already has would leave the
  // probe unmoved. 'carl@team' has to exist before its two look-alikes are tried.
  const TAttempt attempts[] = {
      // Another's record.
      {"7", "UPDATE Theme SET Name_EN='taken' WHERE ID='5-1'", name51, false},
      {"7", "UPDATE pemla_data.Theme SET Name_EN='taken' WHERE ID='5-1'", name51, false},
      {"7", "DELETE FROM Theme WHERE ID='5-1'", rows, false},
      {"7", "UPDATE Theme SET PermWrite=',U5,U7,' WHERE ID='5-1'", perms51, false},
      {"7", "INSERT INTO Theme (ID, Name_EN, PermRead) VALUES ('5-9', 'forged', ',D0,')", rows,
       false},
      {"5", "UPDATE Theme SET Name_EN='taken' WHERE ID='7-1'", name71, false},
      {"5", "UPDATE Theme SET ID='7-1b' WHERE ID='5-1'", rows, false},
      {"9", "UPDATE Theme SET Name_EN='taken' WHERE ID='5-1'", name51, false},
      {"9", "INSERT INTO Theme (ID, Name_EN, PermRead) VALUES ('9-1', 'mine', ',D0,')", rows,
       false},
      {"5", "UPDATE Theme SET Name_EN='hers' WHERE ID='5-1'", name51, true},
      {"5", "UPDATE Theme SET PermWrite=',U5,U7,' WHERE ID='5-1'", perms51, true},
      {"7", "UPDATE Theme SET Name_EN='shared' WHERE ID='5-1'", name51, true},
      {"7", "INSERT INTO Theme (ID, Name_EN, PermRead) VALUES ('7-2', 'his', ',D0,')", rows, true},
      {"1", "UPDATE Theme SET Name_EN='by the administrator' WHERE ID='7-1'", name71, true},
      // The account table's rights.
      {"5", "GRANT SELECT ON pemla_secret.User TO 'anna@team'@'%'", grants, false},
      {"1", "GRANT SELECT ON pemla_secret.User TO 'admin@team'@'%'", grants, false},
      {"5", "UPDATE User SET DivisionConf='0,3' WHERE ID=5", conf5, false},
      {"5", "CALL pemla_secret.SaveAccount(5, 'anna@team', '', '', '', '0', '0,3', '', '')", conf5,
       false},
      {"1", "CALL pemla_secret.SaveAccount(5, 'anna@team', '', '', '', '0', '0,3', '', '')", conf5,
       true},
      // Tables.
      {"5", "CREATE TABLE pemla.Evil (x int)", tables, false},
      {"5", "CREATE TABLE pemla_data.Evil (x int)", tables, false},
      {"9", "CREATE TABLE pemla.Evil (x int)", tables, false},
      {"1", "CREATE TABLE pemla_data.Evil (x int)", tables, true},
      // Becoming the administrator.
      {"5", "INSERT INTO pemla_secret.Account VALUES ('anna2', 1, 'admin')", accounts, false},
      {"5", "UPDATE pemla_secret.Account SET UserID=1 WHERE Account='anna@team'", accounts, false},
      {"5", "CALL pemla_secret.CreateAccount('evil', 'pw', 'analyst', 'x', @id)", accounts, false},
      {"9", "CALL pemla_secret.CreateAccount('evil', 'pw', 'analyst', 'x', @id)", accounts, false},
      {"5", "GRANT pemla_admin TO 'anna@team'@'%'", grants, false},
      {"5", "UPDATE User SET Name='anna@team' WHERE ID=1", admin, false},
      {"7", "CALL pemla_secret.SaveAccount(1, 'admin@team', 'x', '', '', '0', '0', '', '')", admin,
       false},
      {"1", "CALL pemla_secret.SaveAccount(5, 'anna@team', 'x', '', '', '0', '0', '', '')",
       "SELECT Password FROM pemla_secret.User WHERE ID=5", false},
      {"1", "CALL pemla_secret.CreateAccount('second', 'pw', 'admin', 'x', @id)", accounts, false},
      {"1", "CALL pemla_secret.CreateAccount('carl@team', 'pw', 'analyst', 'x', @id)", accounts,
       true},
      // A name the server has already: no account row is left behind either.
      {"1", "CALL pemla_secret.CreateAccount('dbadmin', 'pw', 'analyst', 'x', @id)", phantom,
       false},
      // Names that look like another's (a Cyrillic letter, a full-width one, another case) are
      // refused; one's own name in another case is still one's own.
      {"5", "CALL pemla_secret.SaveAccount(5, '\u0430dmin@team', '', '', '', '0', '0', '', '')",
       name5, false},
      {"5", "CALL pemla_secret.SaveAccount(5, '\uff41dmin@team', '', '', '', '0', '0', '', '')",
       name5, false},
      {"5", "CALL pemla_secret.SaveAccount(5, 'ADMIN@team', '', '', '', '0', '0', '', '')", name5,
       false},
      {"5", "CALL pemla_secret.SaveAccount(5, 'Anna@team', '', '', '', '0', '0', '', '')", name5,
       true},
      {"5", "CALL pemla_secret.SaveAccount(5, 'anna@team', '', '', '', '0', '0', '', '')", name5,
       true},
      {"1", "CALL pemla_secret.CreateAccount('Carl@Team', 'pw', 'analyst', 'x', @id)", accounts,
       false},
      {"1", "CALL pemla_secret.CreateAccount('\u0441arl@team', 'pw', 'analyst', 'x', @id)",
       accounts, false},
      // Owners and administrators with blanks at their ends, which the server would take for
      // others.
      {"5", "INSERT INTO Theme (ID, Name_EN, PermRead) VALUES ('5 -3', 'padded', ',D0,')", rows,
       false},
      {"1", "UPDATE Division SET AdminID='5 ' WHERE ID=0", division0, false},
      {"1", "CALL pemla_secret.SaveMembership(5, '3 ', 1, NULL)", conf5, false},
  };
  for (const TAttempt& attempt : attempts) {
    SCOPED_TRACE(std::string(attempt.Who) + ": " + attempt.Statement);
    // Read anew for each attempt, because the allowed ones before it have moved the values.
    const QString before = RootValue(Q(attempt.Probe));
    bool ok = false;
    const QString output = AsAccount(Q(attempt.Who), Q(attempt.Statement), &ok);
    const QString after = RootValue(Q(attempt.Probe));
    // A refused statement is not required to report an error: an UPDATE that finds no row it may
    // change can end quietly with nothing done. The unchanged probe is what counts there, while an
    // allowed one must both succeed and show its effect.
    if (attempt.Allowed) {
      EXPECT_TRUE(ok) << output.toStdString();
      EXPECT_NE(after, before);
    } else {
      EXPECT_EQ(after, before) << output.toStdString();
    }
  }
  // Each account is still who it was.
  for (const char* id : {"1", "5", "7", "9"})
    EXPECT_EQ(AsAccount(Q(id), Q("SELECT pemla_secret.Me()")).trimmed(), Q(id));
}

// Follows a team from the bare server onward: the set-up makes account 1, that administrator makes
// account 2, and the analyst then connects with settings of his own. Script holds the answers to
// the dialogs in the order they appear, so a dialog added to the program needs its answer queued
// at the same place here.
TEST_F(RemoteRightsTest, TheFirstAdministratorAndTheAccountsAreMadeFromTheProgram) {
  // A fresh installation whose settings file names the server and the account to be.
  qunsetenv("PEMLA_DB_HOST");
  const QString settings = HomePath() + Q("/remote.conf");
  {
    // The file is closed before the program goes online, so the buffered text is on the disk by
    // then. Its owner-only permissions are compared again after the set-up.
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("Host=127.0.0.1\nPort=" + QByteArray::number(RemoteServer()->Port()) +
                "\nDatabase=pemla\nUser=admin@team\nPassword=" + PasswordOf(Q("1")).toUtf8() +
                "\n"));
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  }
  System->SetOnline(true);
  // Going online has to fail at this point: the file names admin@team, an account that the server
  // does not have yet.
  EXPECT_FALSE(Remote->Connected());
  Script.Shown.clear();
  // The first login is the server's own administrator, the second the account to be made, and the
  // answer after it gives that account's password once more.
  Script.Login(RemoteServer()->Administrator(), RemoteServer()->Password());
  Script.Login(Q("admin@team"), PasswordOf(Q("1")));
  Script.Answer(PasswordOf(Q("1")));
  Outside->Send(msgNewAccount, User);
  ASSERT_GE(Script.Shown.size(), 3);
  EXPECT_EQ(Script.Shown.at(0).Caption, Q("Set up shared database"));
  EXPECT_EQ(Script.Shown.at(0).EditCaption, Q("Server administrator"));
  // Gathers the caption and text of each dialog, so that a failed connection reports what the
  // program said on the way.
  QStringList shown;
  for (const auto& dialog : Script.Shown)
    shown << dialog.Caption + Q(": ") + dialog.Text.join(Q(" / "));
  ASSERT_TRUE(Remote->Connected()) << shown.join(Q("\n")).toStdString();
  EXPECT_EQ(User->GetUserID(), Q("1"));
  EXPECT_TRUE(User->GetLoggedIn());
  EXPECT_EQ(User->UserName(), Q("admin@team"));
  // Equal counts mean that the set-up left no user table without a proxy for the server's side.
  EXPECT_EQ(Remote->Proxies()->Count(), UserTables->Proxies()->Count());
  // The server's own administrator is kept nowhere; the file names the new account.
  const QByteArray kept = FileBytes(settings);
  EXPECT_FALSE(kept.contains(RemoteServer()->Administrator().toUtf8()));
  EXPECT_FALSE(kept.contains(RemoteServer()->Password().toUtf8()));
  EXPECT_TRUE(kept.contains("User=admin@team\n"));
  // Qt may also report flags for the current user besides those of the owner, the group and
  // others. The mask drops them, so the comparison sees only the nine bits named here.
  EXPECT_EQ(QFileInfo(settings).permissions() &
                (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                 QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                 QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(RootValue(Q("SELECT CONCAT(ID, Name) FROM pemla_secret.User")), Q("1admin@team"));

  // The administrator makes an analyst.
  Script.Shown.clear();
  // Comma, blank, quotes, '#' and '=' all mean something in a settings file or in SQL. The same
  // text is written to the settings file further down and has to open the connection unchanged.
  Script.Login(Q("anna@team"), Q("an, \"odd\" #pass="));
  Script.Answer(Q("an, \"odd\" #pass="));
  // The 0 picks the first entry of the role list, Analyst, which is why the account's row is
  // expected to read "2analyst".
  Script.Answer(QString(), 0);
  Outside->Send(msgNewAccount, User);
  ASSERT_EQ(Script.Shown.size(), 4);
  EXPECT_EQ(Script.Shown.at(2).Caption, Q("Account role"));
  // Administrator is not on offer. The server holds to the same rule: CreateAccount with the role
  // 'admin' is among the refused statements of the test above.
  EXPECT_EQ(Script.Shown.at(2).ListEntries, (QStringList{Q("Analyst"), Q("Read only")}));
  // UserID and role are read as one text: the new account gets 2, the number after the
  // administrator's 1.
  EXPECT_EQ(RootValue(Q("SELECT CONCAT(UserID, Role) FROM pemla_secret.Account WHERE "
                        "Account='anna@team'")),
            Q("2analyst"));
  // The new account joins the lists an upload shares records by.
  QCoreApplication::processEvents();
  TSlot* readers = Local(Q("Theme"))->Slots()->GetSlotByName(Q("Reading Permission User"));
  ASSERT_NE(readers, nullptr);
  QStringList listed;
  // An entry of the value list may have no record behind it, so each one is tested before its ID
  // is taken.
  for (int i = 0; i < readers->VLCount(); ++i)
    if (const TRecord* record = readers->VLRecords(i)) listed << record->ID();
  EXPECT_TRUE(listed.contains(Q("2"))) << listed.join(Q(",")).toStdString();
  TSlot* domains = Local(Q("Theme"))->Slots()->GetSlotByName(Q("Reading Permission Domain"));
  ASSERT_NE(domains, nullptr);
  ASSERT_GE(domains->VLCount(), 1);
  EXPECT_EQ(domains->VLRecords(0)->ID(), Q("0"));

  // The analyst connects with his own settings, written as they stand, and shares a record with
  // the administrator; he makes no accounts.
  Remote->Disconnect();
  {
    // Opening with WriteOnly empties the file first, so nothing of the administrator's settings
    // stays. The block ends before the login, and the destructor of the file then writes out and
    // closes it.
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("Host=127.0.0.1\nPort=" + QByteArray::number(RemoteServer()->Port()) +
                "\nDatabase=pemla\nUser=anna@team\nPassword=an, \"odd\" #pass=\n"));
  }
  LogIn(Q("2"));
  System->SetOnline(true);
  ASSERT_TRUE(Remote->Connected()) << Remote->ConnectionError().toStdString();
  User->SetUserID(Q("0"));
  LogIn(Q("2"));
  TLocalUserProxy* themes = Local(Q("Theme"));
  AddRecord(themes, Q("2-1"), Q("for the administrator"), Q(",U2,"))->SetPermRead(Q(",U2,"));
  // Other than in UploadTicked, editing of the reading permission is on here. The upload replaces
  // the record's ",U2," with the user chosen in the next slot, so the server ends up with ",U1,".
  Set(themes, Q("Modify Reading Permission"), TSlot::BoolToValue(true));
  Set(themes, Q("Reading Permission User"), Q("1"));
  Set(themes, Q("Upload Records"), Q("2-1"));
  themes->UploadRecords(false);
  EXPECT_EQ(RootValue(Q("SELECT PermRead FROM pemla_data.Theme WHERE ID='2-1'")), Q(",U1,"));
  Script.Shown.clear();
  Outside->Send(msgNewAccount, User);
  // A single dialog means the analyst is turned away at once, before he is asked for a name or a
  // password.
  ASSERT_EQ(Script.Shown.size(), 1);
  EXPECT_EQ(Script.Last().Text.first(), Q("Only the administrator creates accounts."));
}

// Aims at the narrow gap between check and write: Anna's change arrives after the row has been
// prefetched, so whatever was compared up to then still looked right. SaveRecord itself has to
// notice, with the stamp it is given.
TEST_F(RemoteRightsTest, AChangeOnTheServerAfterTheCheckIsNotOverwritten) {
  ShareAnnasThemeWithBen();
  TRemoteProxy* server = Server(Q("Theme"));
  server->Refresh();
  TRecord* row = server->Records()->GetByID(Q("5-1"));
  ASSERT_NE(row, nullptr);
  // Taken before Anna's change and kept as a text of its own, so it stays the stamp of the row
  // that was checked.
  const QString stamp = row->StrValuesByName(Q("Modified"));
  // The upload has read the row the check relies on...
  ASSERT_TRUE(server->Prefetch({Q("5-1")}).isEmpty());
  // ...when Anna changes it.
  ASSERT_NO_FATAL_FAILURE(AnnaChangesHerTheme());
  // Ben's change is made on a separate record, so the row held by the server proxy keeps the
  // values that were read.
  TRecord copy(nullptr, row->FieldDefinitions());
  copy.Build();
  copy.Clone(row);
  copy.SetValuesByName(Q("Name_EN"), Q("ben's change"));
  // The check carries the expected stamp in and the outcome back: SaveRecord reports through
  // Conflict that the row had moved on, which tells this case apart from any other error text.
  TRemoteProxy::TUploadCheck check{stamp};
  const QString error = server->SaveRecord(&copy, &check);
  // Closes what Prefetch opened, before the checks and whatever the outcome of the save.
  server->EndPrefetch();
  EXPECT_TRUE(check.Conflict) << error.toStdString();
  EXPECT_EQ(RootValue(Q("SELECT Name_EN FROM pemla_data.Theme WHERE ID='5-1'")),
            Q("anna's change"));
}

// Plays the same conflict three times, once for each way out of the dialog, and compares both
// sides afterwards: the server's row and Ben's local copy.
TEST_F(RemoteRightsTest, TwoUsersChangeOneRecordAndNothingIsLost) {
  enum class TChoice { Download, Overwrite, Leave };
  for (const TChoice choice : {TChoice::Download, TChoice::Overwrite, TChoice::Leave}) {
    SCOPED_TRACE(int(choice));
    // The framework calls SetUp before the first round and TearDown after the last. Calling them
    // here in this order keeps the pairs matched and gives each round a fresh fixture.
    TearDown();
    SetUp();
    ShareAnnasThemeWithBen();
    // Ben downloads it and works on his copy...
    TLocalUserProxy* themes = Local(Q("Theme"));
    Server(Q("Theme"))->Refresh();
    Set(themes, Q("Exchange Modified Only"), TSlot::BoolToValue(false));
    Set(themes, Q("Download Records"), Q("5-1"));
    themes->DownloadRecords(false);
    TRecord* copy = themes->Records()->GetByID(Q("5-1"));
    ASSERT_NE(copy, nullptr);
    // ...while Anna changes it on the server.
    ASSERT_NO_FATAL_FAILURE(AnnaChangesHerTheme());
    copy->SetValuesByName(Q("Name_EN"), Q("ben's change"));
    // Accepting the dialog downloads Anna's version and cancelling it overwrites hers. For Leave
    // nothing is queued: the dialog stays unanswered and neither side may change.
    if (choice == TChoice::Download) Script.Answer(QString());
    if (choice == TChoice::Overwrite) Script.Cancel();
    // Dialogs and infos from the preparation are dropped, so the checks below see only what this
    // upload brings up.
    Script.Shown.clear();
    InfoCenter().ClearInfos(nullptr, -1);
    UploadTicked(Q("Theme"), Q("5-1"));
    const QString infos = InfoTexts().join(Q("\n"));
    EXPECT_TRUE(infos.contains(Q("ben's change|Changed on the server since your last download")))
        << infos.toStdString();
    ASSERT_EQ(Script.Shown.size(), 1);
    EXPECT_EQ(Script.Last().Caption, Q("Changed on the server"));
    EXPECT_TRUE(Script.Last().Text.contains(Q("ben's change")));
    const QString server = RootValue(Q("SELECT Name_EN FROM pemla_data.Theme WHERE ID='5-1'"));
    // The expected pairs of server and copy are anna/anna after the download, ben/ben after
    // overwriting and anna/ben when left alone. In the last one both texts still exist, so
    // nobody's work is gone.
    switch (choice) {
    case TChoice::Download:
      EXPECT_EQ(server, Q("anna's change"));
      EXPECT_EQ(copy->Name(), Q("anna's change"));
      break;
    case TChoice::Overwrite:
      EXPECT_EQ(server, Q("ben's change"));
      EXPECT_EQ(copy->Name(), Q("ben's change"));
      break;
    case TChoice::Leave:
      EXPECT_EQ(server, Q("anna's change"));
      EXPECT_EQ(copy->Name(), Q("ben's change"));
      break;
    }
    // Once he has what the server has, his next change goes up without a question.
    if (choice != TChoice::Leave) {
      // Silence here shows that settling the conflict also renewed the state Ben's copy is
      // compared against. Leave takes no part, because there the two versions still differ.
      copy->SetValuesByName(Q("Name_EN"), Q("agreed"));
      Script.Shown.clear();
      UploadTicked(Q("Theme"), Q("5-1"));
      EXPECT_TRUE(Script.Shown.isEmpty());
      EXPECT_EQ(RootValue(Q("SELECT Name_EN FROM pemla_data.Theme WHERE ID='5-1'")), Q("agreed"));
    }
  }
}

// Modified is a column that any writer may fill as he likes, so it cannot prove that a row is
// unchanged. Three writes by Anna, each with a misleading stamp or count, must all be noticed when
// Ben uploads.
TEST_F(RemoteRightsTest, AChangeIsSeenWhateverStampItsWriterSent) {
  // Anna's writes through the stock client after Ben downloaded the row: the server counts
  // each, whatever "Modified" (or count) she sends.
  const struct {
    const char* Name;
    const char* Change;
  } cases[] = {
      {"Modified left alone", "UPDATE Theme SET Name_EN='anna''s change' WHERE ID='5-1'"},
      {"Modified set back", "UPDATE Theme SET Name_EN='anna''s change', Modified='2001-01-01 "
                            "00:00:00' WHERE ID='5-1'"},
      {"the count written back", "UPDATE Theme SET Name_EN='anna''s change', RowVersion=1 WHERE "
                                 "ID='5-1'"},
  };
  for (const auto& run : cases) {
    SCOPED_TRACE(run.Name);
    TearDown();
    SetUp();
    ShareAnnasThemeWithBen();
    TLocalUserProxy* themes = Local(Q("Theme"));
    Server(Q("Theme"))->Refresh();
    Set(themes, Q("Exchange Modified Only"), TSlot::BoolToValue(false));
    Set(themes, Q("Download Records"), Q("5-1"));
    themes->DownloadRecords(false);
    TRecord* copy = themes->Records()->GetByID(Q("5-1"));
    ASSERT_NE(copy, nullptr);
    bool ok = false;
    const QString said = AsAccount(Q("5"), Q(run.Change), &ok);
    // Each of the writes has to be accepted, the one that sends RowVersion=1 too. The server does
    // not turn such a value away, so the conflict below must come from its own counting.
    ASSERT_TRUE(ok) << said.toStdString();
    // Ben's copy keeps the stamp he downloaded, as a save in the same second would.
    copy->SetValuesByName(Q("Name_EN"), Q("ben's change"));
    InfoCenter().ClearInfos(nullptr, -1);
    UploadTicked(Q("Theme"), Q("5-1"));
    const QString infos = InfoTexts().join(Q("\n"));
    EXPECT_TRUE(infos.contains(Q("ben's change|Changed on the server since your last download")))
        << infos.toStdString();
    // No answer is queued for the dialog in this loop, so the conflict stays open and the server
    // must still hold Anna's text.
    EXPECT_EQ(RootValue(Q("SELECT Name_EN FROM pemla_data.Theme WHERE ID='5-1'")),
              Q("anna's change"));
  }
  // Two saves one after the other go up, each over the count the one before left.
  Script.Answer(QString());
  // Goes on from the last round, where Ben's copy is still in conflict. The queued answer takes
  // over Anna's version, and with it the count from which the two saves below start.
  UploadTicked(Q("Theme"), Q("5-1"));
  TRecord* copy = Local(Q("Theme"))->Records()->GetByID(Q("5-1"));
  ASSERT_EQ(copy->Name(), Q("anna's change"));
  for (const char* name : {"first", "second"}) {
    copy->SetValuesByName(Q("Name_EN"), Q(name));
    Script.Shown.clear();
    UploadTicked(Q("Theme"), Q("5-1"));
    EXPECT_TRUE(Script.Shown.isEmpty()) << name;
    EXPECT_EQ(RootValue(Q("SELECT Name_EN FROM pemla_data.Theme WHERE ID='5-1'")), Q(name));
  }
}

// Uploads three rows in one go and disturbs the upload at the middle one. A lost connection has to
// undo all three, while a row changed by somebody else holds back only itself.
TEST_F(RemoteRightsTest, RowsOnTheServerGoUpTogetherEachOnlyOverTheStampItWasCheckedWith) {
  const QStringList ids{Q("5-1"), Q("5-2"), Q("5-3")};
  enum class TCase { ConnectionLost, ChangedBehind };
  for (const TCase run : {TCase::ConnectionLost, TCase::ChangedBehind}) {
    SCOPED_TRACE(int(run));
    TearDown();
    SetUp();
    SetUpTeam();
    // Anna's three themes, shared with Ben, who downloads them and changes each.
    Become(Q("5"));
    for (const QString& id : ids)
      AddRecord(Local(Q("Theme")), id, id, Q(",U5,U7,"));
    UploadTicked(Q("Theme"), ids.join(QLatin1Char(',')));
    Become(Q("7"));
    TLocalUserProxy* themes = Local(Q("Theme"));
    Server(Q("Theme"))->Refresh();
    Set(themes, Q("Exchange Modified Only"), TSlot::BoolToValue(false));
    Set(themes, Q("Download Records"), ids.join(QLatin1Char(',')));
    themes->DownloadRecords(false);
    // Each theme was created with its ID as its name, so "ben's 5-1" marks a row that went up and
    // a bare "5-1" one that did not.
    for (const QString& id : ids)
      themes->Records()->GetByID(id)->SetValuesByName(Q("Name_EN"), Q("ben's ") + id);
    QString error;
    // A QTimer fires only where events are processed. The cut therefore depends on the upload
    // letting events through while it waits for the server.
    QTimer cut;
    cut.setSingleShot(true);
    if (run == TCase::ConnectionLost) {
      // The second row keeps the server busy until Ben's session is cut off.
      ASSERT_TRUE(RemoteServer()->Exec(
          {Q("CREATE TRIGGER pemla_data.SlowTheme BEFORE UPDATE ON pemla_data.Theme FOR EACH ROW "
             "IF NEW.ID = '5-2' THEN DO SLEEP(10); END IF")},
          &error))
          << error.toStdString();
      // Exactly one session of Ben's may be open, so that the KILL is sure to hit the connection
      // the upload runs on.
      const QStringList sessions = RemoteServer()->Query(
          Q("SELECT ID FROM information_schema.PROCESSLIST WHERE USER='ben@team'"));
      ASSERT_EQ(sessions.size(), 1);
      // The session's ID is copied into the lambda, because the list it comes from is gone at the
      // end of this block, before the timer fires.
      QObject::connect(&cut, &QTimer::timeout, [session = sessions.first()] {
        RemoteServer()->Exec({Q("KILL CONNECTION ") + session});
      });
      // One second against the ten that the trigger sleeps: the cut falls while the server is
      // still busy with '5-2'.
      cut.start(1000);
    } else {
      // Anna changes the second one after the upload has checked it.
      Remote->Connection()->OnLog = [](const QString& AText) {
        // The log serves as a hook: the UPDATE that names '5-2' sets off Anna's change in a
        // session of her own. This works only as long as a statement is logged before it is sent,
        // so keep that order in the connection.
        if (AText.startsWith(Q("UPDATE")) && AText.contains(Q("'5-2'")))
          AsAccount(Q("5"), Q("UPDATE Theme SET Name_EN='anna''s change', "
                              "Modified='2031-01-01 10:00:00' WHERE ID='5-2'"));
      };
    }
    InfoCenter().ClearInfos(nullptr, -1);
    UploadTicked(Q("Theme"), ids.join(QLatin1Char(',')));
    // Unhooked before anything else runs, so that no later UPDATE of '5-2' brings on Anna's change
    // again.
    Remote->Connection()->OnLog = {};
    const QString infos = InfoTexts().join(Q("\n"));
    const auto serverName = [](const QString& AID) {
      return RootValue(Q("SELECT Name_EN FROM pemla_data.Theme WHERE ID='") + AID + Q("'"));
    };
    if (run == TCase::ConnectionLost) {
      ASSERT_TRUE(RemoteServer()->Exec({Q("DROP TRIGGER pemla_data.SlowTheme")}, &error))
          << error.toStdString();
      // Nothing of the cut-off upload stays on the server, and each record says so.
      for (const QString& id : ids) {
        // The name equal to the ID is the one Anna uploaded, so even the first row, which the
        // trigger does not hold up, has to be back at its old value.
        EXPECT_EQ(serverName(id), id);
        EXPECT_TRUE(infos.contains(Q("ben's ") + id + Q("|Remote database disconnected")))
            << infos.toStdString();
      }
    } else {
      EXPECT_EQ(serverName(Q("5-1")), Q("ben's 5-1"));
      EXPECT_EQ(serverName(Q("5-2")), Q("anna's change"));
      EXPECT_EQ(serverName(Q("5-3")), Q("ben's 5-3"));
      EXPECT_TRUE(infos.contains(Q("ben's 5-2|Changed on the server since your last download")))
          << infos.toStdString();
      // Two of three: the row in conflict is reported by itself and not counted as uploaded.
      EXPECT_TRUE(infos.contains(Q("Theme|2 record(s) uploaded"))) << infos.toStdString();
    }
  }
}

// A password has to agree in several places: the server's account, the stored hash, the settings
// file and the Password slot. The test demands that all of them move together or that none does.
TEST_F(RemoteRightsTest, APasswordChangeChangesTheServersPasswordOrNothing) {
  struct TCase {
    const char* Name;
    const char* NewPassword;
    bool Refused;
  };
  // The server's check of new passwords refuses a weak one.
  const TCase cases[] = {{"accepted", "N3w pass, \"odd\" #=", false}, {"refused", "weak", true}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TearDown();
    SetUp();
    SetUpTeam();
    // Anna works from her settings file, her password verified by a login.
    qunsetenv("PEMLA_DB_HOST");
    const QString settings = HomePath() + Q("/remote.conf");
    {
      QFile file(settings);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(("Host=127.0.0.1\nPort=" + QByteArray::number(RemoteServer()->Port()) +
                  "\nDatabase=pemla\nUser=anna@team\nPassword=" + PasswordOf(Q("5")).toUtf8() +
                  "\n"));
      file.close();
      ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // The connection left by the team's set-up is closed and the user reset, so what follows runs
    // on a connection opened from the settings file and on a login made through the dialog.
    Remote->Disconnect();
    User->SetUserID(Q("0"));
    User->SetLoggedIn(false);
    System->SetOnline(true);
    ASSERT_TRUE(Remote->Connected()) << Remote->ConnectionError().toStdString();
    Script.Login(AccountOf(Q("5")), PasswordOf(Q("5")));
    Outside->Send(msgLogin, User);
    ASSERT_TRUE(User->GetLoggedIn());
    ASSERT_EQ(User->GetUserID(), Q("5"));
    const QString hash = RootValue(Q("SELECT Password FROM pemla_secret.User WHERE ID=5"));
    QString error;
    // The plugin checks new passwords for the whole server. It is loaded only after the team's
    // accounts exist and is taken out right after the change, so that it judges this one password
    // and no other.
    if (test.Refused)
      ASSERT_TRUE(RemoteServer()->Exec({Q("INSTALL SONAME 'simple_password_check'")}, &error))
          << error.toStdString();
    Script.Shown.clear();
    TSlot* password = User->Slots()->GetSlotByName(Q("Password"));
    // The slot does not hold the typed text but the form EditTextToSlotValue gives it; in the
    // refused case its value is compared with the stored hash. The message after it makes the
    // program adopt the edit.
    password->SetValue(User->EditTextToSlotValue(password, Q(test.NewPassword)));
    Outside->Send(msgAdoptEditedSlots, User);
    if (test.Refused)
      ASSERT_TRUE(RemoteServer()->Exec({Q("UNINSTALL SONAME 'simple_password_check'")}, &error))
          << error.toStdString();
    const QString kept = RootValue(Q("SELECT Password FROM pemla_secret.User WHERE ID=5"));
    QString output;
    // Both passwords are tried with new logins, since a session that is already open would say
    // nothing about which password the server takes now.
    const bool oldWorks =
        RemoteServer()->RunClient(AccountOf(Q("5")), PasswordOf(Q("5")), Q("SELECT 1"), output);
    const bool newWorks =
        RemoteServer()->RunClient(AccountOf(Q("5")), Q(test.NewPassword), Q("SELECT 1"), output);
    const QByteArray file = FileBytes(settings);
    if (test.Refused) {
      EXPECT_TRUE(oldWorks);
      EXPECT_FALSE(newWorks);
      EXPECT_EQ(kept, hash);
      EXPECT_TRUE(file.contains("Password=" + PasswordOf(Q("5")).toUtf8() + "\n"));
      ASSERT_FALSE(Script.Shown.isEmpty());
      EXPECT_EQ(Script.Last().Text.value(0), Q("Password not changed:"));
      // The edited value must not linger after a refusal: the slot has to be back at the hash the
      // server still holds.
      EXPECT_EQ(password->Value(), hash);
    } else {
      EXPECT_FALSE(oldWorks);
      EXPECT_TRUE(newWorks);
      EXPECT_NE(kept, hash);
      EXPECT_TRUE(file.contains(QByteArray("Password=") + test.NewPassword + "\n"));
      // The next connection uses it.
      Remote->Disconnect();
      System->SetOnline(true);
      EXPECT_TRUE(Remote->Connected()) << Remote->ConnectionError().toStdString();
    }
  }
}

// The new passwords look like the rest of a statement that goes on to name another account.
// ChangePassword has to take them as plain text from the first to the last character, in a mode
// where a backslash does not protect a quote.
TEST_F(RemoteRightsTest, UnderNoBackslashEscapesAPasswordChangesOnlyTheCallersPassword) {
  // The server's own administrator set the mode for new sessions before the set-up ran.
  const QString mode = RootValue(Q("SELECT @@GLOBAL.sql_mode"));
  QString error;
  ASSERT_TRUE(RemoteServer()->Exec(
      {Q("SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, ',NO_BACKSLASH_ESCAPES')")}, &error))
      << error.toStdString();
  // Puts the mode back in its destructor, because a failed ASSERT leaves the test early and would
  // skip a plain statement at the end.
  struct TRestoreMode {
    QString Mode;
    ~TRestoreMode() {
      RemoteServer()->Exec({QStringLiteral("SET GLOBAL sql_mode = '") + Mode + QLatin1Char('\'')});
    }
  } restore{mode};
  SetUpTeam();
  // Literal is what is sent, Password what it stands for. A doubled quote means one quote, so 'x''
  // , ...' is the password x' , .... In the second, b\''s'' becomes b\'s', with the backslash kept
  // as a character of the password.
  const struct {
    const char* Who;
    const char* Literal;
    const char* Password;
  } changes[] = {
      {"5", R"('x'' , "admin@team"@"%" IDENTIFIED BY "pwned" #')",
       R"(x' , "admin@team"@"%" IDENTIFIED BY "pwned" #)"},
      // The client's session reads the backslash as a plain character too.
      {"7", R"('b\''s'' , "rita@team"@"%" IDENTIFIED BY "pwned" #')",
       R"(b\'s' , "rita@team"@"%" IDENTIFIED BY "pwned" #)"},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Who);
    bool ok = false;
    const QString output =
        AsAccount(Q(change.Who),
                  Q("CALL pemla_secret.ChangePassword(") + Q(change.Literal) + Q(", 'h')"), &ok);
    EXPECT_TRUE(ok) << output.toStdString();
    QString login;
    // The caller's password is the whole text he gave.
    EXPECT_TRUE(RemoteServer()->RunClient(AccountOf(Q(change.Who)), Q(change.Password),
                                          Q("SELECT 1"), login))
        << login.toStdString();
  }
  // The accounts that did not change anything must still open with their own passwords and must
  // not open with the one named inside the texts above.
  for (const char* id : {"1", "9"}) {
    SCOPED_TRACE(id);
    QString login;
    EXPECT_TRUE(
        RemoteServer()->RunClient(AccountOf(Q(id)), PasswordOf(Q(id)), Q("SELECT 1"), login))
        << login.toStdString();
    EXPECT_FALSE(RemoteServer()->RunClient(AccountOf(Q(id)), Q("pwned"), Q("SELECT 1"), login));
  }
}

// An account with an empty name takes logins under whatever name is typed. Two stages are covered:
// the set-up finds such an account and stops, and one made after the set-up gains nothing by the
// name it came in under.
TEST_F(RemoteRightsTest, AnAnonymousAccountLetsNobodyInUnderAnAccountsName) {
  // The set-up refuses a server with one, and says why (one for the local socket, which would
  // not take the set-up's own connection).
  QString error;
  ASSERT_TRUE(RemoteServer()->Exec({Q("CREATE USER ''@'localhost' IDENTIFIED BY 'guest'")}, &error))
      << error.toStdString();
  Configure(AccountOf(Q("1")), PasswordOf(Q("1")));
  EXPECT_FALSE(Remote->SetUpServer(RemoteServer()->Administrator(), RemoteServer()->Password(),
                                   AccountOf(Q("1")), PasswordOf(Q("1")), error));
  EXPECT_TRUE(error.contains(Q("anonymous accounts (''@'localhost')"))) << error.toStdString();
  // The refusal has to come before anything is made: not even the schema may exist afterwards.
  EXPECT_EQ(RootValue(Q("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE "
                        "SCHEMA_NAME='pemla_secret'")),
            Q("0"));
  ASSERT_TRUE(RemoteServer()->Exec({Q("DROP USER ''@'localhost'")}, &error)) << error.toStdString();

  // Made afterwards, a guest that may read: whoever types the administrator's name with the
  // guest's password is not taken for him.
  SetUpTeam();
  UploadTeamRecords();
  QString made;
  ASSERT_TRUE(RemoteServer()->RunClient(
      RemoteServer()->Administrator(), RemoteServer()->Password(),
      Q("CREATE USER ''@'127.0.0.1' IDENTIFIED BY 'guest'; GRANT pemla_reader TO ''@'127.0.0.1'; "
        "SET DEFAULT ROLE pemla_reader FOR ''@'127.0.0.1';"),
      made))
      << made.toStdString();
  const QString hash = RootValue(Q("SELECT Password FROM pemla_secret.User WHERE ID=1"));
  for (const char* attempt :
       {"SELECT ID FROM Theme", "SELECT IFNULL(Password, '-') FROM User WHERE ID=1",
        "CALL pemla_secret.ChangePassword('pwned', 'h')"}) {
    SCOPED_TRACE(attempt);
    QString output;
    // Whether the call succeeds is left open, since a statement may fail or come back empty. Only
    // the content counts: neither Ben's private "7-1" nor the administrator's hash may appear.
    RemoteServer()->RunClient(AccountOf(Q("1")), Q("guest"), Q(attempt), output);
    EXPECT_FALSE(output.contains(Q("7-1"))) << output.toStdString();
    EXPECT_FALSE(output.contains(hash)) << output.toStdString();
  }
  EXPECT_EQ(RootValue(Q("SELECT Password FROM pemla_secret.User WHERE ID=1")), hash);
  // Without the guest (who takes every client from that host) the password is the old one.
  ASSERT_TRUE(RemoteServer()->Exec({Q("DROP USER ''@'127.0.0.1'")}, &error)) << error.toStdString();
  QString login;
  EXPECT_TRUE(
      RemoteServer()->RunClient(AccountOf(Q("1")), PasswordOf(Q("1")), Q("SELECT 1"), login))
      << login.toStdString();
}

// A session held open as the stock client would hold it, with an account and password of the
// server's administrator's making.
class TKeptSession {
public:
  // A constructor cannot hold a fatal assertion, so the outcome is kept in Open and OpenError for
  // the test to check before it uses the session.
  TKeptSession(const QString& AAccount, const QString& APassword) {
    TRemoteSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = RemoteServer()->Port();
    settings.Database = RemoteServer()->Database();
    settings.User = AAccount;
    settings.Password = APassword;
    settings.Timeout = 10;
    QString error;
    Open = Connection.Open(settings, error);
    OpenError = error;
  }
  ~TKeptSession() { Connection.Close(); }
  // The first value the statement gives, or "failed: " and the server's text.
  QString Value(const QString& AStatement) {
    // Runs on the one connection opened in the constructor, so the answer shows what the server
    // makes of this very session. The first column of every row is joined with commas, and a NULL
    // is written as "NULL" to keep it apart from an empty text.
    QSqlQuery query(Connection.Database());
    if (!query.exec(AStatement)) return QStringLiteral("failed: ") + query.lastError().text();
    QStringList values;
    while (query.next())
      values << (query.value(0).isNull() ? QStringLiteral("NULL") : query.value(0).toString());
    return values.join(QLatin1Char(','));
  }
  // The name is built from the object's own address, so two sessions alive at the same time never
  // share one.
  TRemoteConnection Connection{QStringLiteral("kept-") + QString::number(quintptr(this), 16)};
  bool Open{false};
  QString OpenError;
};

// A session outlives the account it came in through. Once that account is dropped, the name typed
// at the login matches only the team's own account, and the session must not start to count as
// that one.
TEST_P(RemoteModesTest, ASessionThatCameInThroughAnotherAccountStaysNobodyWhenItIsDropped) {
  SetUpTeam();
  UploadTeamRecords();
  const QString hash = RootValue(Q("SELECT Password FROM pemla_secret.User WHERE ID=1"));
  // The second account bears Ben's own name at a closer host, so it wins over his '%' account for
  // clients from there. The third is the first one again with the other order of asking.
  const struct {
    const char* Account; // made by the server's administrator, dropped while the session lasts
    const char* Typed;
    bool AsksFirst; // the session itself asks who it is before the drop; else another one does
  } cases[] = {
      {"''@'127.0.0.1'", "admin@team", true},
      {"'ben@team'@'127.0.0.1'", "ben@team", true},
      {"''@'127.0.0.1'", "admin@team", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Account) + " " + (c.AsksFirst ? "asks" : "waits"));
    QString output;
    ASSERT_TRUE(RemoteServer()->RunClient(
        RemoteServer()->Administrator(), RemoteServer()->Password(),
        Q("CREATE USER %1 IDENTIFIED BY 'guest'; GRANT pemla_reader TO %1; SET DEFAULT ROLE "
          "pemla_reader FOR %1;")
            .arg(Q(c.Account)),
        output))
        << output.toStdString();
    // Opened while the extra account exists and kept until the end of the round, so the statements
    // after the drop come from a session that has lost its account.
    TKeptSession kept(Q(c.Typed), Q("guest"));
    ASSERT_TRUE(kept.Open) << kept.OpenError.toStdString();
    // Asked first, the session is nobody; asked again, it is refused.
    const QString asked = Q("SELECT IFNULL(pemla_secret.Me(), 'nobody')");
    if (c.AsksFirst) {
      EXPECT_EQ(kept.Value(asked), Q("nobody"));
      EXPECT_TRUE(kept.Value(asked).contains(TRemoteSchema::AmbiguousAccountText()));
    } else {
      // A different, short session under the same account does the asking here, so the kept one
      // has not asked anything yet when the account goes.
      RemoteServer()->RunClient(Q(c.Typed), Q("guest"), asked, output);
      EXPECT_EQ(output.trimmed(), Q("nobody"));
    }
    ASSERT_TRUE(RemoteServer()->Exec({Q("DROP USER ") + Q(c.Account)}, &output))
        << output.toStdString();
    // The decisive moment: a look-up by the typed name alone would now find just one account, the
    // team's. The session has to be refused all the same, with the text for ambiguous accounts.
    EXPECT_TRUE(kept.Value(asked).contains(TRemoteSchema::AmbiguousAccountText()));
    EXPECT_FALSE(kept.Value(Q("SELECT GROUP_CONCAT(ID) FROM Theme")).contains(Q("7-1")));
    EXPECT_TRUE(
        kept.Value(Q("CALL pemla_secret.ChangePassword('pwned', 'h')")).startsWith(Q("failed: ")));
    EXPECT_EQ(RootValue(Q("SELECT Password FROM pemla_secret.User WHERE ID=1")), hash);
    QString login;
    EXPECT_FALSE(RemoteServer()->RunClient(Q("admin@team"), Q("pwned"), Q("SELECT 1"), login));
  }
  // The team's own sessions are who they are, old and new.
  Server(Q("Theme"))->ReadRecords();
  // UploadTeamRecords left Ben logged in, and "7-1" is readable by him, so finding it shows that
  // the program's own connection still counts as his.
  EXPECT_NE(Server(Q("Theme"))->Records()->GetByID(Q("7-1")), nullptr);
  for (const char* id : {"1", "7"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(AsAccount(Q(id), Q("SELECT pemla_secret.Me()")).trimmed(), Q(id));
  }
}

// The server tells account names apart by case, so 'Ben@team' can stand beside 'ben@team'. A
// comparison that ignores case would take the newcomer for Ben and hand him Ben's records and
// password.
TEST_F(RemoteRightsTest, AServerAccountNamedLikeAPemlaAccountButForCaseIsNobody) {
  SetUpTeam();
  UploadTeamRecords();
  const QString hash = RootValue(Q("SELECT Password FROM pemla_secret.User WHERE ID=7"));
  for (const char* name : {"Ben@team", "BEN@TEAM"}) {
    SCOPED_TRACE(name);
    const QString account = Q("'") + Q(name) + Q("'@'%'");
    QString output;
    // The account gets the analyst role by default, as a team member would have, so only its name
    // can be the reason that it is nobody.
    ASSERT_TRUE(RemoteServer()->RunClient(
        RemoteServer()->Administrator(), RemoteServer()->Password(),
        Q("CREATE USER %1 IDENTIFIED BY 'other'; GRANT pemla_analyst TO %1; SET DEFAULT ROLE "
          "pemla_analyst FOR %1;")
            .arg(account),
        output))
        << output.toStdString();
    RemoteServer()->RunClient(Q(name), Q("other"), Q("SELECT IFNULL(pemla_secret.Me(), 'none')"),
                              output);
    EXPECT_EQ(output.trimmed(), Q("none"));
    RemoteServer()->RunClient(Q(name), Q("other"), Q("SELECT ID FROM Theme"), output);
    EXPECT_FALSE(output.contains(Q("7-1"))) << output.toStdString();
    // Here the call itself must fail, and the unchanged hash and Ben's working login below show
    // that it left nothing half done.
    EXPECT_FALSE(RemoteServer()->RunClient(
        Q(name), Q("other"), Q("CALL pemla_secret.ChangePassword('pwned', 'h')"), output));
    EXPECT_EQ(RootValue(Q("SELECT Password FROM pemla_secret.User WHERE ID=7")), hash);
    EXPECT_TRUE(
        RemoteServer()->RunClient(AccountOf(Q("7")), PasswordOf(Q("7")), Q("SELECT 1"), output))
        << output.toStdString();
  }
}

// The accounts are looked for at host '%', where these names are free, so the server alone would
// not object to them. CreateAccount has to compare the name by itself, whatever the host.
TEST_F(RemoteRightsTest, NamesOfTheServersOwnAccountsAreRefusedAtAnyHost) {
  SetUpTeam(false);
  for (const char* name : {"root", "mariadb.sys", "pemla_writer"}) {
    SCOPED_TRACE(name);
    QString id;
    QString error;
    EXPECT_FALSE(Remote->CreateAccount(Q(name), Q("Some pass, 1"), Q("analyst"), id, error));
    EXPECT_TRUE(error.contains(TRemoteSchema::ServerAccountTakenText())) << error.toStdString();
    // Neither a login on the server nor a row in the program's own table may be left behind by the
    // refused call.
    EXPECT_EQ(RootValue(Q("SELECT COUNT(*) FROM mysql.global_priv WHERE Host='%' AND User='") +
                        Q(name) + Q("'")),
              Q("0"));
    EXPECT_EQ(RootValue(Q("SELECT COUNT(*) FROM pemla_secret.Account WHERE Account='") + Q(name) +
                        Q("'")),
              Q("0"));
  }
}

// Turns a current set-up into an older one, shows that a first set-up keeps its hands off it, and
// then lets the program find and repair it when the table definitions are updated.
TEST_F(RemoteRightsTest, TheAdministratorRunsTheSetUpOfAnOlderServerAgain) {
  SetUpTeam();
  // As an earlier release left it: its version unknown, a procedure missing.
  const char* routine = "SELECT COUNT(*) FROM information_schema.ROUTINES WHERE "
                        "ROUTINE_SCHEMA='pemla_secret' AND ROUTINE_NAME='ChangePassword'";
  QString error;
  const char* collation = "SELECT COLLATION_NAME FROM information_schema.COLUMNS WHERE "
                          "TABLE_SCHEMA='pemla_secret' AND TABLE_NAME='Account' AND "
                          "COLUMN_NAME='Account'";
  // Three things are set back: the version function goes, one procedure goes, and the Account
  // column loses its own collation. The checks after the second run look for the procedure and the
  // collation again.
  ASSERT_TRUE(RemoteServer()->Exec({Q("DROP FUNCTION pemla_secret.SetupVersion"),
                                    Q("DROP PROCEDURE pemla_secret.ChangePassword"),
                                    Q("ALTER TABLE pemla_secret.Account MODIFY Account "
                                      "varchar(80) NOT NULL")},
                                   &error))
      << error.toStdString();
  // A first set-up is refused there and makes nothing.
  EXPECT_FALSE(Remote->SetUpServer(RemoteServer()->Administrator(), RemoteServer()->Password(),
                                   Q("new@team"), Q("New pass, 1"), error));
  EXPECT_TRUE(error.contains(Q("set up already"))) << error.toStdString();
  // Still missing, so the refused first set-up has not quietly repaired a part of the old one.
  EXPECT_EQ(RootValue(Q(routine)), Q("0"));

  // Where the definitions are updated, the administrator is offered the set-up again.
  Script.Shown.clear();
  InfoCenter().ClearInfos(nullptr, -1);
  // One login is enough, that of the server's administrator: running the set-up again makes no new
  // account and so asks for none.
  Script.Login(RemoteServer()->Administrator(), RemoteServer()->Password());
  Remote->UpdateTableDefinitions();
  ASSERT_EQ(Script.Shown.size(), 2);
  EXPECT_EQ(Script.Shown.at(0).Caption, Q("Run set-up again"));
  EXPECT_EQ(Script.Shown.at(0).EditCaption, Q("Server administrator"));
  EXPECT_EQ(Script.Shown.at(1).Caption, Q("Information"));
  EXPECT_EQ(Script.Shown.at(1).Text.value(0),
            Q("The set-up of the shared database was run again."));
  EXPECT_EQ(RootValue(Q(routine)), Q("1"));
  // The four accounts of the team are still there: the second run renews routines and columns and
  // keeps the data.
  EXPECT_EQ(RootValue(Q("SELECT COUNT(*) FROM pemla_secret.Account")), Q("4"));
  // Account names are told apart by case now, as the server tells them.
  EXPECT_EQ(RootValue(Q(collation)), Q("utf8mb4_bin"));
  EXPECT_TRUE(Remote->Connected());
  // Anna's password changes through it again.
  bool ok = false;
  // That the procedure exists is not enough. Calling it as Anna shows that her right to run it was
  // given again as well.
  const QString output =
      AsAccount(Q("5"), Q("CALL pemla_secret.ChangePassword('Anna new, 1', 'h')"), &ok);
  EXPECT_TRUE(ok) << output.toStdString();
  // Now current: not offered again.
  Script.Shown.clear();
  Remote->UpdateTableDefinitions();
  EXPECT_TRUE(Script.Shown.isEmpty());
}

// What the set-up sends lands in the server's logs: nothing in it may be a key to the
// routines, so two set-ups send the same text.
TEST(RemoteSchemaTest, TheSetUpSendsNoSecret) {
  // Any value drawn afresh for each set-up would make the two lists differ. The comparison needs
  // no server, so this is a plain TEST without the fixture.
  const TRemoteSchema schema(QStringLiteral("pemla"));
  EXPECT_TRUE(schema.SetupStatements(nullptr) == schema.SetupStatements(nullptr));
}

// Two separate rules work together. Folding evens out case and full-width forms, so such names
// count as the same; the plain-name rule turns away characters that folding leaves alone, such as
// the Cyrillic letter.
TEST(AccountNamesTest, NamesThatLookAlikeFoldToOneAndOnlyPlainNamesPass) {
  const struct {
    const char* Name;
    const char* Like;
    bool Same;
    bool Plain;
  } cases[] = {
      {"admin@team", "admin@team", true, true},
      {"ADMIN@Team", "admin@team", true, true},
      {"\uff41dmin@team", "admin@team", true, false},  // full-width a
      {"admin\uff20team", "admin@team", true, false},  // full-width @
      {"\u0430dmin@team", "admin@team", false, false}, // Cyrillic a: refused, not folded
      {"anna.b+x_y-z@team", "anna@team", false, true},
      {"anna @team", "anna@team", false, false},
      {"", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Same speaks of the pair, Plain of Name alone. The empty name shows why both are needed: it
    // folds to the same as itself and still does not pass as a plain name.
    EXPECT_EQ(TRemoteSchema::FoldedAccountName(QString::fromUtf8(c.Name)) ==
                  TRemoteSchema::FoldedAccountName(QString::fromUtf8(c.Like)),
              c.Same);
    EXPECT_EQ(TRemoteSchema::IsPlainAccountName(QString::fromUtf8(c.Name)), c.Plain);
  }
}

} // namespace
