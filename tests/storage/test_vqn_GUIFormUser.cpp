// The login dialog as the user types in it, and the user agent's window: a new password is taken
// over only when confirmed, a new name only when the remote store allows it, withdrawals are asked.
#include "../gui/FormFakes.h"
#include "FakeManagers.h"
#include "ProxyFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/system/all_Passwords.h"
#include "gui/dialogs/vqn_FormModalDialog.h"
#include "gui/forms/vqn_GUIAgentWindowFactory.h"
#include "storage/vqn_GUIFormUser.h"
#include "storage/vqn_UserAgent.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds the real dialog window and lets the test act in it.
class TFormPresenter : public IDialogPresenter {
public:
  // The form lives for the length of this call, so Act must not hand out pointers to its widgets.
  // No modal loop is run: Act does what the user would do and the call returns after it.
  void ShowModal(TModalDialog& AControler) override {
    TFormModalDialog form(&AControler);
    if (Act) Act(form);
  }
  // Must be set before the message that opens the dialog; without it the dialog closes again
  // untouched.
  std::function<void(TFormModalDialog&)> Act;
};

// Works on a user agent backed by real table files, with scripted answers in place of a person at
// the dialogs. Answers are queued first, then the message or edit that raises the dialog is sent,
// since the dialog is answered inside that call. Script.Shown keeps what was asked.
class UserWindowTest : public TProxyTest {
protected:
  void SetUp() override {
    TProxyTest::SetUp();
    Services().DesktopTool = &DesktopTool;
    Services().MainWindow = &Main;
    Factory.RegisterWindow(&TGUIFormUser::MakeWindow);
    Services().AgentWindowFactory = &Factory;
    Services().DialogPresenter = &Script;
    Main.setGeometry(100, 100, 1000, 700);
    // The names behind the domain IDs; the last test reads them back as "All;Forecasts" and
    // "Banks".
    WriteTable(Q("Division"), {"ID", "Name_EN"},
               {{"_4", ""}, {"0", "All"}, {"3", "Forecasts"}, {"4", "Banks"}});
    Open(Q("Division"));
    ASSERT_TRUE(
        QFile::copy(FixturePath(Q("xmltable_user_two_accounts.xml")), TableFile(Q("User"))));
    Open(Q("User"));
    Agent = MakeAgent<TUserAgent>({.Owner = Container.get()});
  }
  void TearDown() override {
    // The agent and its window are released before the base fixture takes down what they work
    // with.
    Container.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TProxyTest::TearDown();
  }
  // Logged in as the fixture's user and shown in the window.
  TGUIFormUser* LoginAndShow() {
    // The answer has to wait in the script before msgLogin is sent, because the login dialog
    // appears during Send.
    Script.Login(Q("anna@example.org"), Q("demo"));
    Outside->Send(msgLogin, Agent);
    // EXPECT and not ASSERT, as a fatal assertion can return from void functions only.
    EXPECT_TRUE(Agent->GetLoggedIn());
    Outside->Send(msgShowAgent, Agent);
    Window = qobject_cast<TGUIFormUser*>(Agent->GUI());
    // Forgets the login dialog, so the tests count their own dialogs from zero.
    Script.Shown.clear();
    return Window;
  }
  TSlot* Copy(const char* AName) const { return Window->Slots()->GetSlotByName(Q(AName)); }
  QString Own(const char* AName) const { return Value(Agent, Q(AName)); }

  TScriptedDialog Script;
  TFakeDesktopTool DesktopTool;
  TFakeMainWindow Main;
  TGUIAgentWindowFactory Factory;
  TUserAgent* Agent{nullptr};
  TGUIFormUser* Window{nullptr};
};

TEST_F(UserWindowTest, TheAnonymousAccountTakesNoPassword) {
  TFormPresenter presenter;
  Services().DialogPresenter = &presenter;
  const QString hint = Q("no password required for anonymous login");
  // Goes from the anonymous account to a named one, to an empty name and back. An empty account
  // counts as anonymous, so the hint returns and the password is closed again.
  presenter.Act = [&](TFormModalDialog& AForm) {
    QLineEdit* account = AForm.Edit1();
    QLineEdit* password = AForm.Edit2();
    EXPECT_EQ(account->text(), Q("Anonymous"));
    EXPECT_FALSE(password->isEnabled());
    EXPECT_EQ(password->text(), hint);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(AForm.SpeedButtonOk()->isEnabled());

    account->setText(Q("anna@example.org"));
    EXPECT_TRUE(password->isEnabled());
    EXPECT_EQ(password->text(), QString());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // No empty password for an account.
    EXPECT_FALSE(AForm.SpeedButtonOk()->isEnabled());

    account->clear();
    EXPECT_FALSE(password->isEnabled());
    EXPECT_EQ(password->text(), hint);

    account->setText(Q("anna@example.org"));
    password->setText(Q("demo"));
    EXPECT_TRUE(AForm.SpeedButtonOk()->isEnabled());
    AForm.ClickButton(0);
  };
  // Act runs inside this call; afterwards the login it confirmed must be in force.
  Outside->Send(msgLogin, Agent);
  EXPECT_TRUE(Agent->GetLoggedIn());
  EXPECT_EQ(Agent->GetUserID(), Q("2"));
}

TEST_F(UserWindowTest, APasswordIsTypedMaskedAndKeptAsItsHash) {
  ASSERT_TRUE(LoginAndShow());
  TSlot* password = Copy("Password");
  // The edit starts empty although the slot holds a hash, so the stored value is not displayed.
  EXPECT_EQ(Agent->SlotValueToEditText(password), QString());
  // Typed text becomes a hash on its way to the slot, hence the check with VerifyPassword instead
  // of a comparison with the text.
  const QString hash = Agent->EditTextToSlotValue(password, Q("n3w"));
  EXPECT_TRUE(VerifyPassword(Q("n3w"), hash));
  // Leaving the edit empty changes nothing.
  EXPECT_EQ(Agent->EditTextToSlotValue(password, QString()), password->Value());
  EXPECT_FALSE(Window->ExternalSlotEditorControl()->AllowShow() &&
               Window->GetActiveSlot() == password);
  Window->SetActiveSlot(password);
  EXPECT_FALSE(Window->ExternalSlotEditorControl()->AllowShow());
}

// A wrong confirmation refuses the whole Ok, the last name included. A cancelled one drops the new
// password but lets the other changes through.
TEST_F(UserWindowTest, ANewPasswordNeedsItsConfirmation) {
  const struct {
    const char* Confirmation; // nullptr: the confirmation is cancelled
    bool Taken;
    bool RestTaken;
    QStringList Error;
  } cases[] = {
      {"n3w", true, true, {}},
      {"other", false, false, {"Password confirmation failed.", "Former password is restored."}},
      {nullptr, false, true, {}},
  };
  ASSERT_TRUE(LoginAndShow());
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Confirmation ? c.Confirmation : "cancelled");
    // A password of its own for each case; "n3w" stands for it in the confirmations.
    const QString typed = Q("n3w") + QString::number(n);
    const QString former = Own("Password");
    // The number makes password and name differ in each case: "n3w0" with "Last 0", then "n3w1"
    // with "Last 1". A value left from the case before cannot pass for a new one.
    const QString lastName = Q("Last ") + QString::number(n++);
    Copy("Password")->SetValue(HashPassword(typed));
    Copy("LastName")->SetValue(lastName);
    Script.Shown.clear();
    if (c.Confirmation)
      Script.Answer(QString::fromUtf8(c.Confirmation) == Q("n3w") ? typed : Q(c.Confirmation));
    else
      Script.Answers << TScriptedDialog::TAnswer{drThird};
    Window->DoOk();
    ASSERT_GE(Script.Shown.size(), 1);
    EXPECT_EQ(Script.Shown.at(0).Caption, Q("Confirmation"));
    EXPECT_EQ(Script.Shown.at(0).Text, QStringList{"Please enter new password again."});
    EXPECT_EQ(Script.Shown.at(0).EditCaption, Q("Password"));
    EXPECT_TRUE(Script.Shown.at(0).Password);
    if (c.Error.isEmpty()) {
      // Cancelling is no error: after the question no second dialog may follow.
      EXPECT_EQ(Script.Shown.size(), 1);
    } else {
      ASSERT_EQ(Script.Shown.size(), 2);
      EXPECT_EQ(Script.Shown.at(1).Caption, Q("Error"));
      EXPECT_EQ(Script.Shown.at(1).Text, c.Error);
    }
    EXPECT_EQ(VerifyPassword(typed, Own("Password")), c.Taken);
    if (!c.Taken) EXPECT_EQ(Own("Password"), former);
    EXPECT_EQ(Own("LastName") == lastName, c.RestTaken);
  }
}

// The first name is edited along with the account name to show that the refusal covers the whole
// edit.
TEST_F(UserWindowTest, ANewNameNeedsTheRemoteStore) {
  ASSERT_TRUE(LoginAndShow());
  Copy("Name")->SetValue(Q("anna@example.com"));
  Copy("FirstName")->SetValue(Q("Anna"));
  Window->DoOk();
  // Without a remote connection nothing is taken over.
  EXPECT_EQ(Own("Name"), Q("anna@example.org"));
  EXPECT_NE(Own("FirstName"), Q("Anna"));
}

TEST_F(UserWindowTest, WithdrawalsAreAskedAndLeaveTheMemberships) {
  ASSERT_TRUE(LoginAndShow());
  EXPECT_EQ(Copy("DivisionConf")->Value(), Q("0,3"));
  // Queued before the slot is set, because the question comes up while the value is being set and
  // not at Ok.
  Script.Answers << TScriptedDialog::TAnswer{drFirst};
  Copy("DivisionExit")->SetValue(Q("3"));
  ASSERT_EQ(Script.Shown.size(), 1);
  EXPECT_EQ(Script.Last().Caption, Q("Confirmation"));
  EXPECT_EQ(Script.Last().Text, QStringList{"Really withdraw from the selected domains?"});
  // Taking 3 out of "0,3" leaves "0", and the request is cleared once it has been carried out.
  EXPECT_EQ(Copy("DivisionConf")->Value(), Q("0"));
  EXPECT_EQ(Copy("DivisionExit")->Value(), QString());
  // Declined: memberships stay, the withdrawal is cleared all the same.
  Script.Answers << TScriptedDialog::TAnswer{drSecond};
  Copy("DivisionExit")->SetValue(Q("0"));
  EXPECT_EQ(Copy("DivisionConf")->Value(), Q("0"));
  EXPECT_EQ(Copy("DivisionExit")->Value(), QString());
  // Texts of the memberships and applications.
  EXPECT_EQ(Agent->SlotValueToText(Agent->Slots()->GetSlotByName(Q("DivisionConf"))),
            Q("All;Forecasts"));
  // These texts come from the agent's slots, not the copy. Ok was not pressed, so the agent still
  // has both memberships although the window is down to one.
  EXPECT_EQ(Agent->SlotValueToText(Agent->Slots()->GetSlotByName(Q("DivisionPend"))), Q("Banks"));
}

} // namespace
