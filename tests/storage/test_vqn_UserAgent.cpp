// The user agent: permission questions, the condition of readable remote records, the identity
// restored at start, and login, logout and new accounts through the scripted dialog.
#include "FakeManagers.h"
#include "ProxyFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/system/all_Passwords.h"
#include "storage/vqn_UserAgent.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The password of both accounts of the fixture "xmltable_user_two_accounts.xml".
const char* FixturePassword = "demo";

// A stand-in for the remote account table: numeric IDs from the server, look-ups by field and
// written records kept.
class TAccountStore : public TLocalProxy {
  // The macro declares StaticAgentClass, whose definition below the class registers the type; the
  // two belong together.
  PEMLA_AGENT_CLASS
public:
  using TLocalProxy::TLocalProxy;
  // The new record starts from the table's default values and lives in Records(). Its ID comes
  // from the counter, raised before use, so the first record gets "41". The empty return means no
  // error.
  QString NewRecord(TRecord*& ARecord) override {
    ARecord = Records()->AddRecordCopy(FieldDefinitions()->Defaults());
    ARecord->SetID(QString::number(++FNextID));
    return {};
  }
  // An unknown name is no error: AID comes back empty together with an empty return. A non-empty
  // return is kept for a look-up that could not be made.
  QString LookupID(const QString& AField, const QString& AValue, QString& AID) override {
    const TRecord* record = Records()->GetRecordByFieldValue(AField, AValue);
    AID = record ? record->ID() : QString();
    return {};
  }
  // The line "ID:Name" is noted before the stored record is sought, so the note is kept even when
  // no record has this ID. The values go into the stored record and ARecord itself is left as it
  // is.
  QString UpdateRecord(TRecord* ARecord) override {
    Written << ARecord->ID() + QLatin1Char(':') + ARecord->StrValuesByName(QStringLiteral("Name"));
    if (TRecord* stored = Records()->GetByID(ARecord->ID())) stored->AdoptValues(ARecord);
    return {};
  }
  QStringList Written;

private:
  // The last number given out. It starts well above the fixture's account 2, so a new ID is easily
  // told from a loaded one.
  int FNextID{40};
};

const TAgentClass* TAccountStore::StaticAgentClass() {
  // The static local registers the class on the first call; later calls return the same pointer.
  static const TAgentClass* cls = RegisterAgentClass<TAccountStore, TLocalProxy>();
  return cls;
}

class UserAgentTest : public TProxyTest {
protected:
  // The base is set up first, and the presenter is in place before the agent exists, so a dialog
  // opened by the agent goes to Script.
  void SetUp() override {
    TProxyTest::SetUp();
    Services().DialogPresenter = &Script;
    Agent = MakeAgent<TUserAgent>({.Owner = Container.get()});
  }
  // The accounts of the fixture as the "User" table.
  TLocalProxy* OpenAccounts() {
    // QFile::copy does not overwrite, so this works once per test, and it must come before Open
    // for the table to be found. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    EXPECT_TRUE(
        QFile::copy(FixturePath(Q("xmltable_user_two_accounts.xml")), TableFile(Q("User"))));
    return Open(Q("User"));
  }
  // The message comes from another sender, so login and logout run through the agent's message
  // handling and not through direct calls.
  void Send(qint32 AMessageID) { Outside->Send(AMessageID, Agent); }
  // A user with these confirmed divisions, the password verified or not.
  void Become(const char* AUserID, const char* ADivisions, bool ALoggedIn) {
    // The identity is written straight into the agent, with no dialog and no account table.
    // ALoggedIn alone separates a verified user from one who is merely named.
    Agent->SetUserID(Q(AUserID));
    Agent->Slots()->GetSlotByName(Q("DivisionConf"))->SetValue(Q(ADivisions));
    Agent->SetLoggedIn(ALoggedIn);
  }
  QString Slot(const char* AName) const { return Value(Agent, Q(AName)); }

  // Answers are queued before the message is sent and used up in order; Shown grows with each
  // dialog. Tests clear Shown between steps so that their indexes start at 0 again.
  TScriptedDialog Script;
  TUserAgent* Agent{nullptr};
};

TEST_F(UserAgentTest, PermissionQuestionsFollowOwnerTokensAndVerification) {
  // Records of a local and of a remote store with the permission fields, and one without them.
  TFakeRecordStore local(Q("Unit"), 31);
  // AddRecord takes its values in the order of these names, so the rows below must give ID, read,
  // write and library in this order.
  local.DefineFields({"ID", "PermRead", "PermWrite", "PermWriteLib"});
  TFakeRecordStore remote(Q("Unit"), 31, TFakeRecordStore::TKind::Remote);
  remote.DefineFields({"ID", "PermRead", "PermWrite", "PermWriteLib"});
  TFakeRecordStore plain(Q("Area"), 37);
  plain.DefineFields({"ID", "Name_EN"});
  const TRecord* bare = plain.AddRecord({"7-1", "x"});

  // One row holds the user's state, the record's ID and three token lists, and the four expected
  // answers. The number before the dash in an ID is the owner: "12-5" belongs to user 12.
  struct TCase {
    const char* User;
    const char* Divisions;
    bool LoggedIn;
    bool Remote;
    const char* ID;
    const char* Read;
    const char* Write;
    const char* Lib;
    bool CanRead, CanWrite, CanLib, CanChange;
  };
  // In the second row user 12 with divisions 0 and 3 reads by U12 and writes by D3, but D4 is not
  // his, so the library is closed. Changing permissions stays false because the record belongs to
  // user 7. An ID without a dash, as "4", counts as the administrator's. An unverified user meets
  // a remote record as the anonymous user would: U12 and D3 no longer help him, while D0 still
  // does.
  const TCase cases[] = {
      // the owner
      {"12", "0,3", true, false, "12-5", "", "", "", true, true, true, true},
      // tokens of the user and the divisions, never a part of one
      {"12", "0,3", true, false, "7-1", ",U12,", ",D3,", ",D4,", true, true, false, false},
      {"12", "0,3", true, false, "7-1", ",U123,", ",U1,", "", false, false, false, false},
      {"12", "0,3", true, false, "7-1", ",D0,", "", ",D0,", true, false, true, false},
      // a record of the administrator
      {"12", "0,3", true, false, "4", ",U7,", ",D5,", ",D5,", false, false, false, false},
      // the administrator, verified, may do all; unverified he is a user like others
      {"1", "0", true, false, "7-1", "", "", "", true, true, true, true},
      {"1", "0", true, true, "7-1", "", "", "", true, true, true, true},
      {"1", "0", false, false, "7-1", ",U7,", "", "", false, false, false, false},
      {"1", "0", false, false, "4", "", "", "", true, true, true, true},
      // a restored identity owns its local records, not its remote ones
      {"12", "0,3", false, false, "12-5", "", "", "", true, true, true, true},
      {"12", "0,3", false, true, "12-5", "", "", "", false, false, false, false},
      {"12", "0,3", false, true, "7-1", ",U12,D3,", ",D0,", "", false, true, false, false},
      {"12", "0,3", true, true, "7-1", ",U12,D3,", ",D0,", "", true, true, false, false},
      // the anonymous user
      {"0", "", false, false, "7-1", ",D0,", ",U12,", "", true, false, false, false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    // The trace gives the row's number, counted from 0, since many rows share the same record ID.
    SCOPED_TRACE(n++);
    Become(c.User, c.Divisions, c.LoggedIn);
    // Both stores have the same fields, so a different answer for the same values comes from the
    // store's kind alone.
    TFakeRecordStore& store = c.Remote ? remote : local;
    const TRecord* record = store.AddRecord({c.ID, c.Read, c.Write, c.Lib});
    EXPECT_EQ(Agent->CanReadRecord(record), c.CanRead);
    EXPECT_EQ(Agent->CanWriteRecord(record), c.CanWrite);
    EXPECT_EQ(Agent->CanWriteLibrary(record), c.CanLib);
    EXPECT_EQ(Agent->CanChangePermission(record), c.CanChange);
    // Without permission fields everyone reads and writes; nil is never allowed.
    EXPECT_TRUE(Agent->CanReadRecord(bare));
    EXPECT_TRUE(Agent->CanWriteRecord(bare));
    // These checks run in each row, so nil is refused even to the verified administrator, who may
    // otherwise do everything.
    EXPECT_FALSE(Agent->CanReadRecord(nullptr));
    EXPECT_FALSE(Agent->CanWriteRecord(nullptr));
    EXPECT_FALSE(Agent->CanWriteLibrary(nullptr));
    EXPECT_FALSE(Agent->CanChangePermission(nullptr));
  }
  // The owner's token in the user's list lets him change another's permissions.
  Become("12", "0", true);
  // This puts U7 into the list of user 12. Record "7-9" is owned by 7, so its owner's token is
  // found there, although its permission fields are empty.
  Agent->Permissions()->AddUser(Q("7"));
  EXPECT_TRUE(Agent->CanChangePermission(local.AddRecord({"7-9", "", "", ""})));
}

TEST_F(UserAgentTest, ReadableRemoteRecordsAreSelectedByTheUsersTokens) {
  // The terms are the own records, the user's token, then one term per division. D0 is present
  // even when the list is only "3". An empty condition means no restriction. The dash in '12-%'
  // keeps records of user 123 out, as the commas do for the tokens. In the last row the middle
  // entry is no number and is dropped, leaving D0 and D4.
  const struct {
    const char* User;
    const char* Divisions;
    bool LoggedIn;
    const char* Condition;
  } cases[] = {
      {"12", "0,3", true,
       "(ID like '12-%') OR (PermRead like '%,U12,%') OR (PermRead like '%,D0,%') OR (PermRead "
       "like '%,D3,%')"},
      {"12", "3", true,
       "(ID like '12-%') OR (PermRead like '%,U12,%') OR (PermRead like '%,D0,%') OR (PermRead "
       "like '%,D3,%')"},
      {"1", "0", true, ""},
      // unverified users read as the anonymous user does
      {"1", "0", false, "(ID like '0-%') OR (PermRead like '%,U0,%') OR (PermRead like '%,D0,%')"},
      {"12", "0,3", false,
       "(ID like '0-%') OR (PermRead like '%,U0,%') OR (PermRead like '%,D0,%')"},
      {"0", "", false, "(ID like '0-%') OR (PermRead like '%,U0,%') OR (PermRead like '%,D0,%')"},
      // only division numbers become tokens
      {"12", "0,\"3' OR '1'='1\",4", true,
       "(ID like '12-%') OR (PermRead like '%,U12,%') OR (PermRead like '%,D0,%') OR (PermRead "
       "like '%,D4,%')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Condition);
    Become(c.User, c.Divisions, c.LoggedIn);
    // The text is compared as a whole, so the order of the terms counts too.
    EXPECT_EQ(Agent->SQLPermRead(), Q(c.Condition));
  }
  // A user ID is digits, or the user is anonymous.
  Agent->SetUserID(Q("12' OR '1'='1"));
  // The ID is not cut down to its leading digits: the result is "0", not "12". This matters
  // because the ID becomes part of the SQL condition.
  EXPECT_EQ(Agent->GetUserID(), Q("0"));
  EXPECT_EQ(Slot("Name"), Q("Anonymous"));
}

TEST_F(UserAgentTest, MembershipIsTheConfirmedDivisionsOnly) {
  // Divisions 0 and 3 are confirmed, so 4 is the counterexample.
  Become("12", "0,3", true);
  EXPECT_TRUE(Agent->IsMember(Q("0")));
  EXPECT_TRUE(Agent->IsMember(Q("3")));
  EXPECT_FALSE(Agent->IsMember(Q("4")));
  // The anonymous user belongs nowhere, though his list holds "D0".
  Agent->SetUserID(Q("0"));
  // D0 in the permission list opens public records to the anonymous user, but it does not make him
  // a member of division 0.
  EXPECT_FALSE(Agent->IsMember(Q("0")));
  EXPECT_TRUE(Agent->Permissions()->Contains(Q("D0")));
}

TEST_F(UserAgentTest, TheLastIdentityComesBackWithoutItsPassword) {
  // The info is "ID:name", split at the first colon, so "12:anna:x" gives the name "anna:x". With
  // automatic login off, an ID that is not all digits, or no colon, the user is anonymous.
  const struct {
    const char* Automatic;
    const char* Info;
    const char* UserID;
    const char* Name;
  } cases[] = {
      {"1", "12:anna:x", "12", "anna:x"},
      {"0", "12:anna", "0", "Anonymous"},
      {"1", "12' OR 1=1:mallory", "0", "Anonymous"},
      {"1", "no colon", "0", "Anonymous"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Info);
    // The agent reads its file when it is made. So the old agent goes first, then the file is
    // written, and the new one is made last; Agent must not be used in between.
    Container->RemoveAgent(Agent);
    QFile ini(System.Folder + Q("/UserAgent-IN-0.ini"));
    // Opening a file for writing does not create its folder.
    ASSERT_TRUE(QDir().mkpath(System.Folder));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Each setting is one line with the name in sn and the value in sv.
    ini.write(QByteArray("<sn>Automatic Login</sn><sv>") + c.Automatic +
              "</sv>\r\n<sn>Automatic Login Info</sn><sv>" + c.Info + "</sv>\r\n");
    // Closing writes out what is still buffered, so that the agent finds the complete file.
    ini.close();
    Agent = MakeAgent<TUserAgent>({.Owner = Container.get()});
    // This shows that the agent uses the file just written. Without it the anonymous rows would
    // also pass if the file were never read.
    EXPECT_EQ(Agent->IniFile(), ini.fileName());
    EXPECT_EQ(Agent->GetUserID(), Q(c.UserID));
    EXPECT_EQ(Agent->UserName(), Q(c.Name));
    // Only the name and ID are restored. The user is unverified, and the agent stays hidden until
    // a login.
    EXPECT_FALSE(Agent->GetLoggedIn());
    EXPECT_FALSE(Agent->GetIsSysAdmin());
    EXPECT_TRUE(Agent->Hidden());
    EXPECT_TRUE(Agent->Permissions()->Contains(Q("U") + Q(c.UserID)));
  }
}

TEST_F(UserAgentTest, WithoutAnAccountTableThereIsNoLogin) {
  Send(msgLogin);
  Send(msgNewAccount);
  EXPECT_TRUE(Script.Shown.isEmpty());
  // Each of the two messages leaves its own info, and neither gets as far as a dialog.
  EXPECT_EQ(InfoTexts().count(Q("|UserProxy not found.")), 2);
}

TEST_F(UserAgentTest, LoginWithAccountAndPassword) {
  OpenAccounts();
  QStringList profile;
  Script.Login(Q("anna@example.org"), Q(FixturePassword));
  Send(msgLogin);
  ASSERT_EQ(Script.Shown.size(), 1);
  // The reference is used only before the next message: another dialog appends to the list and may
  // move its entries.
  const TScriptedDialog::TShown& shown = Script.Shown.first();
  EXPECT_EQ(shown.Caption, Q("Login"));
  EXPECT_EQ(shown.Text, QStringList{"Please enter your PEMLA account and password"});
  EXPECT_TRUE(shown.LoginMode);
  EXPECT_EQ(shown.EditCaption, Q("Account (email)"));
  EXPECT_EQ(shown.EditCaption2, Q("Password"));
  EXPECT_EQ(shown.EditValue, Q("Anonymous"));
  // An empty account is accepted because it means the anonymous user; an empty password is not.
  EXPECT_TRUE(shown.AllowEmpty);
  EXPECT_FALSE(shown.AllowEmpty2);
  EXPECT_EQ(shown.LinkText, Q("Create new account"));
  EXPECT_FALSE(shown.Password);

  EXPECT_TRUE(Agent->GetLoggedIn());
  EXPECT_EQ(Agent->GetUserID(), Q("2"));
  EXPECT_EQ(Slot("Name"), Q("anna@example.org"));
  // The two escaped bytes are the UTF-8 form of one letter. The r after them is no hex digit, so
  // the escape ends there.
  EXPECT_EQ(Slot("FirstName"), Q("J\xc3\xbcrgen"));
  EXPECT_EQ(Slot("DivisionConf"), Q("0,3"));
  // This is the "ID:name" form from which the identity is restored at the next start.
  EXPECT_EQ(Slot("Automatic Login Info"), Q("2:anna@example.org"));
  EXPECT_EQ(Agent->Caption(), Q("[User] anna@example.org"));
  EXPECT_FALSE(Agent->Hidden());
  // The slot holds a hash and not the typed word, and the text for display gives away neither of
  // them.
  EXPECT_TRUE(IsPasswordHash(Slot("Password")));
  EXPECT_EQ(Agent->SlotValueToText(Agent->Slots()->GetSlotByName(Q("Password"))), Q("*****"));

  // Logged in, the dialog offers a change of login.
  Send(msgLogin);
  // No answer is queued for this second dialog, so it closes without input and the login stays as
  // it was.
  ASSERT_EQ(Script.Shown.size(), 2);
  EXPECT_EQ(Script.Last().Caption, Q("Change login"));
  EXPECT_EQ(Script.Last().EditValue, QString());
  EXPECT_EQ(Script.Last().Text,
            (QStringList{"Please enter your PEMLA account and password",
                         "(Your are currently logged in as \"anna@example.org\")"}));
  EXPECT_TRUE(Agent->GetLoggedIn());

  // Logout keeps who the user is.
  Send(msgLogout);
  // Only the verification is lost. With the ID kept, the user still owns his local records.
  EXPECT_FALSE(Agent->GetLoggedIn());
  EXPECT_EQ(Agent->GetUserID(), Q("2"));
  EXPECT_EQ(Slot("Name"), Q("anna@example.org"));
  EXPECT_TRUE(Agent->Hidden());
}

TEST_F(UserAgentTest, TheAdministratorLogsInLikeAnyone) {
  OpenAccounts();
  Script.Login(Q("admin@example.org"), Q(FixturePassword));
  Send(msgLogin);
  // The rights follow from the account found in the table; the dialog has no separate way in for
  // the administrator.
  EXPECT_TRUE(Agent->GetIsSysAdmin());
  EXPECT_EQ(Agent->SQLPermRead(), QString());
}

TEST_F(UserAgentTest, FailedLoginsSayWhyAndAskAgain) {
  OpenAccounts();
  // The first row differs from the right password only in the case of one letter. An unknown
  // account is told apart from a wrong password, with its own caption and text.
  const struct {
    const char* Account;
    const char* Password;
    const char* Caption;
    QStringList Lines;
  } cases[] = {
      {"anna@example.org",
       "Demo",
       "Login failed",
       {"Wrong password for:", "anna@example.org", "Please try again."}},
      {"bert@example.org",
       "demo",
       "Error",
       {"Account \"bert@example.org\" does not exist.", "Please enter a valid account name."}},
      // an account whose stored password is no hash never logs in
      {"legacy@example.org",
       "demo",
       "Login failed",
       {"Wrong password for:", "legacy@example.org", "Please try again."}},
  };
  TProxy* store = Agent->UserStore();
  TRecord* legacy = nullptr;
  // MakeRecord hands the record back through its second argument. It has to be saved, because the
  // login looks accounts up in this same store.
  store->MakeRecord(nullptr, legacy);
  legacy->SetValuesByName(Q("Name"), Q("legacy@example.org"));
  legacy->SetValuesByName(Q("Password"), Q("k3vGbw=="));
  ASSERT_EQ(store->SaveRecord(legacy), QString());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Account);
    Script.Shown.clear();
    Script.Login(Q(c.Account), Q(c.Password));
    Send(msgLogin);
    // The message, then the login dialog again (closed here).
    ASSERT_EQ(Script.Shown.size(), 3);
    EXPECT_EQ(Script.Shown.at(1).Caption, Q(c.Caption));
    EXPECT_EQ(Script.Shown.at(1).Text, c.Lines);
    EXPECT_EQ(Script.Shown.at(2).Caption, Q("Login"));
    EXPECT_FALSE(Agent->GetLoggedIn());
    EXPECT_EQ(Agent->GetUserID(), Q("0"));
  }
}

TEST_F(UserAgentTest, AnonymousLoginNeedsNoPassword) {
  OpenAccounts();
  Script.Login(Q("anna@example.org"), Q(FixturePassword));
  Send(msgLogin);
  // A real user is logged in before the first pass, so becoming anonymous is a visible change
  // there. The capitals show that the name is compared without regard to case.
  for (const char* account : {"ANONYMOUS", ""}) {
    SCOPED_TRACE(account);
    Script.Login(Q(account), Q("anything"));
    Send(msgLogin);
    EXPECT_EQ(Agent->GetUserID(), Q("0"));
    EXPECT_EQ(Slot("Name"), Q("Anonymous"));
    // The divisions of the former user must go too, or his tokens would remain with the anonymous
    // user.
    EXPECT_EQ(Slot("DivisionConf"), QString());
    EXPECT_FALSE(Agent->GetLoggedIn());
  }
  // Cancel changes nothing; the link opens the new account dialog.
  Script.Answers << TScriptedDialog::TAnswer{drThird};
  Send(msgLogin);
  EXPECT_EQ(Script.Last().Caption, Q("Login"));
  Script.Answers << TScriptedDialog::TAnswer{drLink};
  Send(msgLogin);
  EXPECT_EQ(Script.Last().Caption, Q("Create user account"));
}

TEST_F(UserAgentTest, ANewAccountIsMadeOnceItsPasswordIsConfirmed) {
  ASSERT_TRUE(QFile::copy(FixturePath(Q("xmltable_user_two_accounts.xml")), TableFile(Q("User"))));
  // The store is made after the fixture is copied, so that it finds the table. A plain local proxy
  // would not do, since creating an account needs LookupID.
  auto* store = TLocalProxy::Create<TAccountStore>(Container.get(), nullptr, Q("User"), Folder);

  // A taken name, then mismatching passwords, then a new account.
  Script.Login(Q("anna@example.org"), Q("pw"));
  Send(msgNewAccount);
  EXPECT_EQ(Script.Shown.at(0).Caption, Q("Create user account"));
  EXPECT_EQ(Script.Shown.at(0).Text, QStringList{"Please enter a new PEMLA account and password"});
  // Unlike at login, an empty name is not accepted here.
  EXPECT_FALSE(Script.Shown.at(0).AllowEmpty);
  EXPECT_FALSE(Script.Shown.at(0).AllowEmpty2);
  EXPECT_EQ(Script.Shown.at(1).Caption, Q("Error"));
  EXPECT_EQ(Script.Shown.at(1).Text,
            (QStringList{"Account \"anna@example.org\" already exists.",
                         "Please choose a different name for the new account."}));
  EXPECT_EQ(Script.Shown.at(2).Caption, Q("Create user account"));

  Script.Shown.clear();
  Script.Login(Q("new@example.org"), Q("pw1"));
  // The first answer fills the account dialog, this one the re-entry of the password.
  Script.Answer(Q("pw2"));
  Send(msgNewAccount);
  // The failure message is the last dialog: after mismatching passwords the account dialog does
  // not come back, as it does after a taken name.
  ASSERT_EQ(Script.Shown.size(), 3);
  EXPECT_EQ(Script.Shown.at(1).Caption, Q("Password check"));
  EXPECT_EQ(Script.Shown.at(1).Text, QStringList{"Please re-enter password for the new account"});
  EXPECT_TRUE(Script.Shown.at(1).Password);
  EXPECT_EQ(Script.Shown.at(2).Caption, Q("Account creation failed"));
  EXPECT_EQ(Script.Shown.at(2).Text, (QStringList{"Passwords do not match.", "Please try again."}));
  EXPECT_FALSE(Agent->GetLoggedIn());

  Script.Login(Q("new@example.org"), Q("pw1"));
  Script.Answer(Q("pw1"));
  Send(msgNewAccount);
  EXPECT_TRUE(Agent->GetLoggedIn());
  // The counter goes from 40 to 41 only now, so neither of the two failed attempts asked the store
  // for a record.
  EXPECT_EQ(Agent->GetUserID(), Q("41"));
  EXPECT_EQ(Slot("Name"), Q("new@example.org"));
  EXPECT_EQ(Slot("DivisionConf"), Q("0"));
  // One entry means that the account was written exactly once.
  EXPECT_EQ(store->Written, QStringList{"41:new@example.org"});
  const TRecord* made = store->Records()->GetByID(Q("41"));
  ASSERT_TRUE(made);
  // The stored value must match the password when verified and yet not contain it in the clear.
  EXPECT_TRUE(VerifyPassword(Q("pw1"), made->StrValuesByName(Q("Password"))));
  EXPECT_FALSE(made->StrValuesByName(Q("Password")).contains(Q("pw1")));
  // The account's settings are saved and its window asked for.
  EXPECT_TRUE(QFile::exists(Agent->IniFile()));

  // A store that cannot look names up says so.
  Container->RemoveAgent(store);
  // The plain local store takes the place of the removed one under the same table name. Its
  // look-up returns an error text, which must not be taken for "name is free".
  Open(Q("User"));
  Script.Shown.clear();
  Script.Login(Q("other@example.org"), Q("pw"));
  Send(msgNewAccount);
  ASSERT_EQ(Script.Shown.size(), 2);
  EXPECT_EQ(Script.Shown.at(1).Caption, Q("Remote server error"));
  EXPECT_EQ(Script.Shown.at(1).Text, (QStringList{"Unable to check User-Name.",
                                                  "\"LookupID\" not implemented in TLocalProxy"}));
}

TEST_F(UserAgentTest, ChangesOfTheUserAreAnnounced) {
  OpenAccounts();
  // Every agent hears of a new user and of a changed login.
  auto* listener =
      ::MakeAgent<TMemoryStore>({.Owner = Container.get(), .IntraClassName = Q("Listener")});
  Script.Login(Q("anna@example.org"), Q(FixturePassword));
  Send(msgLogin);
  // Other messages may arrive during a login, so only the presence of these two is asked for.
  EXPECT_TRUE(listener->Received.contains(QString::number(msgUserChanged)));
  EXPECT_TRUE(listener->Received.contains(QString::number(msgUserProfileChanged)));
  listener->Received.clear();
  Send(msgLogout);
  // The exact list shows that logout does not announce a new user: the ID is the same, only the
  // login state differs.
  EXPECT_EQ(listener->Received, QStringList{QString::number(msgUserProfileChanged)});
  // A logged-out user's agent shows no window.
  Outside->Send(msgShowAgent, Agent);
  EXPECT_EQ(Agent->GUI(), nullptr);
}

} // namespace
