// Divisions on the shared database: the division's administrator and the system administrator
// accept, deny and edit members, the server refuses everybody else and a right withdrawn on the
// server since the list was read, and the server's account rows are read back as its
// administrator.
#include "RemoteFixture.h"

#include "storage/admin/vqn_DivisionAgent.h"
#include "storage/admin/vqn_DivisionManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class DivisionAgentTest : public TRemoteTest {
protected:
  // Division 3 administered by Anna (5); Ben (7) applied; Rita (9), already a member, applied
  // again.
  void SetUpDivisions() {
    SetUpTeam();
    bool ok = false;
    const QString output = AsAccount(
        Q("1"), Q("INSERT INTO Division (ID, Name_EN, AdminID) VALUES (3, 'Energy', '5')"), &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    QString error;
    ASSERT_TRUE(RemoteServer()->Exec(
        {Q("UPDATE pemla_secret.User SET DivisionPend='3' WHERE ID=7"),
         Q("UPDATE pemla_secret.User SET DivisionConf='0,3', DivisionPend='3' WHERE ID=9")},
        &error))
        << error.toStdString();
  }
  // The user's confirmed divisions as his login reads them from his account row.
  void ReadOwnAccount() {
    Set(User, Q("DivisionConf"), Memberships(User->GetUserID()).section(Q("|"), 0, 0));
  }
  void MakeManager() {
    ReadOwnAccount();
    Divisions = MakeAgent<TDivisionManager>({.Owner = Container.get()});
    ASSERT_NE(Divisions, nullptr);
  }
  TDivisionAgent* Division(const QString& AID) const {
    return Divisions ? dynamic_cast<TDivisionAgent*>(Divisions->Agents()->GetAgentByID(AID))
                     : nullptr;
  }
  // "DivisionConf|DivisionPend" of an account as the server holds it.
  static QString Memberships(const QString& AID) {
    const QStringList values = RemoteServer()->Query(
        Q("SELECT CONCAT(IFNULL(DivisionConf,''), '|', IFNULL(DivisionPend,'')) FROM "
          "pemla_secret.User WHERE ID=") +
        AID);
    return values.isEmpty() ? Q("<none>") : values.first();
  }
  static int FailedNotices() {
    int count = 0;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == itFailed) ++count;
    return count;
  }
  static TSlot* SlotOf(TAgent* AAgent, const char* AName) {
    return AAgent->Slots()->GetSlotByName(QLatin1String(AName));
  }

  TDivisionManager* Divisions{nullptr};
};

TEST_F(DivisionAgentTest, TheDivisionsAdministratorAcceptsAndDeniesOnTheServer) {
  SetUpDivisions();
  Become(Q("5"));
  MakeManager();
  TDivisionAgent* energy = Division(Q("3"));
  ASSERT_NE(energy, nullptr);
  EXPECT_EQ(energy->GetAdminID(), Q("5"));
  EXPECT_TRUE(energy->Slots()->GetSlotByName(Q("Members"))->VIDChecked(Q("9")));
  EXPECT_FALSE(energy->Slots()->GetSlotByName(Q("Members"))->VIDChecked(Q("7")));
  ASSERT_EQ(energy->Applicants()->Count(), 2);
  TSlot* applicants = SlotOf(energy, "Applicants");
  applicants->SetVIDChecked(Q("7"), true);
  applicants->SetVIDChecked(Q("9"), true);
  ASSERT_TRUE(energy->AcceptApplications());
  EXPECT_EQ(Memberships(Q("7")), Q("0,3|"));
  // A member already: his one entry stays one.
  EXPECT_EQ(Memberships(Q("9")), Q("0,3|"));
  // Reloaded from the server: both members, nobody applying.
  EXPECT_TRUE(SlotOf(energy, "Members")->VIDChecked(Q("7")));
  EXPECT_EQ(energy->Applicants()->Count(), 0);
  EXPECT_EQ(FailedNotices(), 0);

  // Ben applies again and is denied: only his application goes.
  ASSERT_TRUE(
      RemoteServer()->Exec({Q("UPDATE pemla_secret.User SET DivisionPend='3' WHERE ID=7")}));
  Server(Q("User"))->ReadRecords();
  energy->LoadCommunity();
  ASSERT_EQ(energy->Applicants()->Count(), 1);
  SlotOf(energy, "Applicants")->SetVIDChecked(Q("7"), true);
  ASSERT_TRUE(energy->DenyApplications());
  EXPECT_EQ(Memberships(Q("7")), Q("0,3|"));
  EXPECT_EQ(FailedNotices(), 0);
}

TEST_F(DivisionAgentTest, OkWritesEveryAccountOnceAndUncheckedMembersLeave) {
  SetUpDivisions();
  Become(Q("5"));
  MakeManager();
  TDivisionAgent* energy = Division(Q("3"));
  ASSERT_NE(energy, nullptr);
  SlotOf(energy, "Members")->SetVIDChecked(Q("9"), false);
  SlotOf(energy, "Members")->SetVIDChecked(Q("5"), true);
  Remote->Connection()->ClearLog();
  ASSERT_TRUE(energy->ApplyMembers());
  EXPECT_EQ(Memberships(Q("9")), Q("0|3"));
  EXPECT_EQ(Memberships(Q("5")), Q("0,3|"));
  // Ben's application is not the members' matter.
  EXPECT_EQ(Memberships(Q("7")), Q("0|3"));
  int calls = 0;
  for (const QString& line : Remote->Connection()->StatementLog())
    if (line.startsWith(Q("CALL SaveMembership("))) ++calls;
  EXPECT_EQ(calls, 4);
}

TEST_F(DivisionAgentTest, ARightWithdrawnOnTheServerStopsTheWrite) {
  SetUpDivisions();
  Become(Q("5"));
  MakeManager();
  TDivisionAgent* energy = Division(Q("3"));
  ASSERT_NE(energy, nullptr);
  // The system administrator hands the division to Ben after Anna read it.
  bool done = false;
  AsAccount(Q("1"), Q("UPDATE Division SET AdminID='7' WHERE ID=3"), &done);
  ASSERT_TRUE(done);
  EXPECT_EQ(energy->GetAdminID(), Q("5"));
  SlotOf(energy, "Applicants")->SetVIDChecked(Q("7"), true);
  EXPECT_FALSE(energy->AcceptApplications());
  EXPECT_EQ(Memberships(Q("7")), Q("0|3"));
  EXPECT_GE(FailedNotices(), 1);

  // Nor does the server take it from an account that goes round the program.
  bool ok = true;
  const QString output =
      AsAccount(Q("5"), Q("CALL pemla_secret.SaveMembership(7, '3', 1, 0)"), &ok);
  EXPECT_FALSE(ok) << output.toStdString();
  EXPECT_EQ(Memberships(Q("7")), Q("0|3"));
  AsAccount(Q("9"), Q("CALL pemla_secret.SaveMembership(9, '0', 0, NULL)"), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Memberships(Q("9")), Q("0,3|3"));
  // The new administrator may.
  AsAccount(Q("7"), Q("CALL pemla_secret.SaveMembership(7, '3', 1, 0)"), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Memberships(Q("7")), Q("0,3|"));
}

TEST_F(DivisionAgentTest, TheSystemAdministratorSetsTheAdministratorAndSeesTheCommonDivision) {
  SetUpDivisions();
  Become(Q("1"));
  MakeManager();
  TDivisionAgent* common = Division(Q("0"));
  ASSERT_NE(common, nullptr);
  for (const char* id : {"1", "5", "7", "9"})
    EXPECT_TRUE(SlotOf(common, "Members")->VIDChecked(QLatin1String(id))) << id;
  TDivisionAgent* energy = Division(Q("3"));
  ASSERT_NE(energy, nullptr);
  EXPECT_TRUE(SlotOf(energy, "AdminID")->Editable());
  SlotOf(energy, "AdminID")->SetValue(Q("9"));
  Outside->Send(msgAdoptEditedSlots, energy);
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT AdminID FROM pemla_data.Division WHERE ID=3")),
            QStringList{Q("9")});
  EXPECT_EQ(FailedNotices(), 0);
  // Rows read anew from the server make the agents anew over them.
  Server(Q("Division"))->Refresh();
  QCoreApplication::processEvents();
  ASSERT_NE(Division(Q("3")), nullptr);
  EXPECT_EQ(Division(Q("3"))->GetAdminID(), Q("9"));
}

TEST_F(DivisionAgentTest, OnlyMembersAndTheAdministratorSeeADivisionAndNobodyLoggedOut) {
  SetUpDivisions();
  Become(Q("9"));
  MakeManager();
  ASSERT_NE(Division(Q("3")), nullptr);
  EXPECT_FALSE(Division(Q("3"))->Hidden());
  Become(Q("7"));
  MakeManager();
  ASSERT_NE(Division(Q("3")), nullptr);
  EXPECT_TRUE(Division(Q("3"))->Hidden());
  EXPECT_FALSE(Division(Q("0"))->Hidden());
  User->SetLoggedIn(false);
  for (qsizetype i = 0; i < Divisions->Agents()->Count(); ++i)
    EXPECT_TRUE(Divisions->Agents()->GetAgent(i)->Hidden());
}

} // namespace
