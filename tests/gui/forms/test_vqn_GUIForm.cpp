/*
 * Tests the base window TGUIForm through a subclass that overrides its hooks and logs the calls.
 * Bus messages go out from a separate messenger addressed to the form and arrive in its Response
 * methods, while Init and the display states are driven by direct calls. The order of the log
 * entries matters, as the tests compare whole lists.
 */
#include "FormFakes.h"

#include "core/bus/vqn_MessageIDs.h"
#include "gui/forms/vqn_GUIForm.h"

#include <QEvent>

#include <memory>

namespace {

// Logs what the base window calls, and whether Init was running at the time.
class TLoggingForm : public TGUIForm {
public:
  // The star marks a call made while Init runs, so the same hook logs "content*" during Init and
  // "content" later.
  void UpdateContent() override {
    Log << (Initializing() ? QStringLiteral("content*") : QStringLiteral("content"));
  }
  // The base call has to stay, since the font test also checks the font that the form ends up
  // with.
  void UpdateFont() override {
    TGUIForm::UpdateFont();
    Log << (Initializing() ? QStringLiteral("font*") : QStringLiteral("font"));
  }
  QStringList Log;

protected:
  void InitIcon() override {
    Log << (Initializing() ? QStringLiteral("icon*") : QStringLiteral("icon"));
  }
  void Response_LanguageChanged(TAgentMessage& AMessage) override {
    Log << QStringLiteral("language ") + QString::number(AMessage.Option1);
  }
  // The entry is made before the base call, which leads to UpdateContent; that gives the order
  // user, content in the log.
  void Response_UserChanged(TAgentMessage& AMessage) override {
    Log << QStringLiteral("user");
    TGUIForm::Response_UserChanged(AMessage);
  }
  void Response_CompactViewChanged(TAgentMessage& AMessage) override {
    Log << QStringLiteral("compact ") + QString::number(AMessage.Option1);
  }
};

// Holds the form under test and a messenger on an object of its own, so that messages reach the
// form from outside.
class GUIFormTest : public TFormTest {
protected:
  void SetUp() override {
    TFormTest::SetUp();
    FForm.reset(MakeGUIForm<TLoggingForm>());
    FSenderObject = std::make_unique<QObject>();
    FSender = std::make_unique<TMessenger>(FSenderObject.get());
  }
  void TearDown() override {
    FForm.reset();
    // The messenger goes before the object it was made on, which lives until the fixture itself is
    // destroyed.
    FSender.reset();
    TFormTest::TearDown();
  }
  void Send(qint32 AMessageID, qint32 AOption1 = 0) {
    FSender->Send(AMessageID, TContact(FForm.get()), AOption1);
  }

  std::unique_ptr<TLoggingForm> FForm;
  std::unique_ptr<QObject> FSenderObject;
  std::unique_ptr<TMessenger> FSender;
};

TEST_F(GUIFormTest, MadeWithClassIdentityHelpContextAndNormalState) {
  // The logging subclass brings no identity of its own, so the name of the base window is
  // expected.
  EXPECT_EQ(FForm->Identity(), QStringLiteral("TGUIForm"));
  EXPECT_EQ(FForm->WindowIdentity(), FForm->Identity());
  EXPECT_EQ(FForm->HelpContext(), 1000000);
  EXPECT_EQ(FForm->DisplayState(), wsNormal);
  EXPECT_NE(FForm->Messenger(), nullptr);
  EXPECT_NE(FForm->Informer(), nullptr);
  EXPECT_EQ(FForm->DefaultControl(), nullptr);
}

TEST_F(GUIFormTest, InitRunsIconFontContentOnceWhileInitializing) {
  FForm->Init();
  EXPECT_EQ(FForm->Log, (QStringList{QStringLiteral("icon*"), QStringLiteral("font*"),
                                     QStringLiteral("content*")}));
  EXPECT_FALSE(FForm->Initializing());
}

TEST_F(GUIFormTest, BusMessagesReachTheirResponses) {
  struct TCase {
    qint32 ID;
    QStringList Log;
  };
  // Each message is sent with 7 as its first option, so "language 7" also proves that the option
  // came through. A profile change takes the same path as a user change, and an empty list means
  // that none of the logging hooks ran.
  const TCase cases[] = {
      {msgLanguageChanged, {QStringLiteral("language 7")}},
      {msgUserChanged, {QStringLiteral("user"), QStringLiteral("content")}},
      {msgUserProfileChanged, {QStringLiteral("user"), QStringLiteral("content")}},
      {msgViewCompact, {QStringLiteral("compact 7")}},
      {msgRefresh, {}},
      {msgInfoAdded, {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.ID);
    FForm->Log.clear();
    Send(test.ID, 7);
    EXPECT_EQ(FForm->Log, test.Log);
  }
}

TEST_F(GUIFormTest, LeftoverToolkitEventOfAMessageNumberReachesTheHandler) {
  // A plain event has no options, so the handler sees 0 here and not a 7 as in the message test.
  QEvent language(static_cast<QEvent::Type>(msgLanguageChanged));
  QCoreApplication::sendEvent(FForm.get(), &language);
  EXPECT_EQ(FForm->Log, QStringList{QStringLiteral("language 0")});
}

TEST_F(GUIFormTest, FontMessageAppliesTheGlobalFontOnlyWhenItDiffers) {
  // The global font is set before Init, so window and global font agree at first and the first
  // message has nothing to apply.
  GlobalFont() = QFont(QStringLiteral("Tahoma"), 9);
  FForm->Init();
  FForm->Log.clear();
  Send(msgFontChanged);
  EXPECT_TRUE(FForm->Log.isEmpty()) << "same name, size and style";

  GlobalFont().setBold(true);
  Send(msgFontChanged);
  EXPECT_EQ(FForm->Log, QStringList{QStringLiteral("font")});
  EXPECT_TRUE(FForm->font().bold());

  FForm->Log.clear();
  GlobalFont().setPointSize(14);
  Send(msgFontChanged);
  EXPECT_EQ(FForm->Log, QStringList{QStringLiteral("font")});
  EXPECT_EQ(FForm->font().pointSize(), 14);
}

// A second minimise must not overwrite the remembered state: after maximised, minimised, minimised
// the window returns to maximised. A normal state set in between does replace it, so maximised,
// normal, minimised returns to normal.
TEST_F(GUIFormTest, RestoreReturnsToTheStateBeforeTheFirstMinimise) {
  struct TCase {
    const char* Name;
    QList<int> States;
    int Restored;
  };
  const TCase cases[] = {
      {"never minimised", {}, wsNormal},
      {"maximised, minimised", {wsMaximized, wsMinimized}, wsMaximized},
      {"maximised, minimised twice", {wsMaximized, wsMinimized, wsMinimized}, wsMaximized},
      {"maximised, normal, minimised", {wsMaximized, wsNormal, wsMinimized}, wsNormal},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // Each case gets a new form, so no state remembered in one case carries over to the next.
    std::unique_ptr<TGUIForm> form(MakeGUIForm<TGUIForm>());
    for (int state : test.States)
      form->SetDisplayState(state);
    form->RestoreForm();
    EXPECT_EQ(form->DisplayState(), test.Restored);
  }
}

TEST_F(GUIFormTest, BringToTopRestoresOnlyAMinimisedWindow) {
  FForm->SetDisplayState(wsMaximized);
  FForm->BringToTop();
  EXPECT_EQ(FForm->DisplayState(), wsMaximized);
  FForm->SetDisplayState(wsMinimized);
  FForm->BringToTop();
  // The window returns to maximised, the state it had before it was minimised, and not simply to
  // normal.
  EXPECT_EQ(FForm->DisplayState(), wsMaximized);
}

TEST_F(GUIFormTest, MessagesSentByAWindowCarryItAsSenderAndNoTask) {
  FForm->Messenger()->Send(msgRefresh, TContact(&Subject));
  ASSERT_EQ(Subject.Received.size(), 1);
  EXPECT_EQ(Subject.Received.at(0).Sender.data(), FForm.get());
  // The sender here is a window and not an agent, so the agent stays null and the task number is
  // -1.
  EXPECT_EQ(Subject.Received.at(0).Agent.data(), nullptr);
  EXPECT_EQ(Subject.Received.at(0).TaskID, -1);
}

} // namespace
