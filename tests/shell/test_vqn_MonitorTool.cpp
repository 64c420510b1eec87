// The monitor tool: the notifications with their senders, clearing them by kind, the sender
// found from the caret, and the view kept at its newest line.
#include "ToolFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "shell/vqn_GUIFormMonitorTool.h"
#include "shell/vqn_MonitorTool.h"

#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Raises notifications through a probe agent and reads back what the monitor form makes of them:
// its plain text, character formats, scroll position and menu entries. SetUp makes the reporting
// agent, the tool manager and the shown window in that order, and leaves Reporter and Form for the
// tests. Notices enter through an agent's Informer, while rebuilding, clearing and the popup
// handler are called on the form directly. Results are also checked in the count of InfoCenter and
// in the messages a fake agent window received.
class MonitorToolTest : public TToolFixture {
protected:
  void SetUp() override {
    TToolFixture::SetUp();
    Services().AgentWindowFactory = &Windows;
    Reporter = Make<TProbeAgent>({.IntraClassName = Q("Loader")});
    MakeToolManager();
    Host->Window.show();
    // A fatal failure in SetUp keeps the test body from running, so the tests use Form without
    // checking it.
    Form = qobject_cast<TGUIFormMonitorTool*>(Tool("TMonitorTool")->GUI());
    ASSERT_NE(Form, nullptr);
  }
  QString Text() const { return Form->RichEditTool()->toPlainText(); }
  // Places the caret in the first line that holds the text.
  void CaretAt(const QString& AText) {
    // The search starts at the top of the document and returns a null cursor without a match. The
    // assertion then leaves only this helper: the calling test runs on with the caret unmoved.
    QTextCursor cursor = Form->RichEditTool()->document()->find(AText);
    ASSERT_FALSE(cursor.isNull());
    Form->RichEditTool()->setTextCursor(cursor);
  }
  bool AtEnd() const {
    const QScrollBar* bar = Form->RichEditTool()->verticalScrollBar();
    return bar->value() == bar->maximum();
  }

  TProbeAgent* Reporter{nullptr};
  TGUIFormMonitorTool* Form{nullptr};
};

TEST_F(MonitorToolTest, NotificationsAreListedWithTheirSendersAndReplaceTheNoneNote) {
  EXPECT_EQ(Text(), Q("No active notifications."));
  const QTextCharFormat note =
      Form->RichEditTool()->document()->firstBlock().begin().fragment().charFormat();
  EXPECT_TRUE(note.fontItalic());
  EXPECT_EQ(note.foreground().color(), QColor(128, 128, 128));

  Reporter->Informer()->NotifyFailed(Q("a.csv"), Q("File missing"));
  EXPECT_FALSE(Text().contains(Q("No active notifications.")));
  EXPECT_TRUE(Text().startsWith(Q("<SenderID>") + Reporter->Identity() + Q("\n")));
  EXPECT_TRUE(Text().contains(Q("a.csv")));
  // The marker is white; the notice in the colour of its kind.
  const QTextBlock marker = Form->RichEditTool()->document()->firstBlock();
  EXPECT_EQ(marker.begin().fragment().charFormat().foreground().color(), QColor(Qt::white));

  // AtEnd() also holds when nothing needs scrolling, so it says something only once the text is
  // longer than the view.
  for (int i = 0; i < 40; ++i)
    Reporter->Informer()->NotifyDone(Q("Step %1").arg(i), Q("Read"));
  EXPECT_TRUE(Text().contains(Q("Step 39")));
  EXPECT_TRUE(AtEnd());
  // A rebuild lists the same, in order, and ends at the newest.
  const QString before = Text();
  Form->Rebuild();
  EXPECT_EQ(Text(), before);
  EXPECT_TRUE(AtEnd());
}

TEST_F(MonitorToolTest, ADockedOrFloatingPaneKeepsShowingNoticesAfterALogin) {
  TToolAgent* tool = Tool("TMonitorTool");
  for (const bool docked : {true, false}) {
    SCOPED_TRACE(docked);
    if (docked)
      tool->Attach();
    else
      tool->Detach();
    // A login tells every agent that the user and his profile changed.
    SendTo(tool, msgUserChanged);
    SendTo(tool, msgUserProfileChanged);
    // Asked for anew in each pass, so the check reads the form the tool has after the move and
    // both messages.
    auto* form = qobject_cast<TGUIFormMonitorTool*>(tool->GUI());
    ASSERT_NE(form, nullptr);
    // The texts differ because the first pass's notice may still be listed and would satisfy the
    // second check.
    const QString notice = docked ? Q("uploaded while docked") : Q("uploaded while floating");
    Reporter->Informer()->NotifyDone(Q("Theme"), notice);
    EXPECT_TRUE(form->RichEditTool()->toPlainText().contains(notice));
  }
}

TEST_F(MonitorToolTest, ClearingAKindDeletesItsNotificationsAndTellsTheOtherWindows) {
  Reporter->Show(0, false);
  TFakeAgentWindow* other = Windows.Last();
  ASSERT_NE(other, nullptr);
  // The cases build on each other and on three notices, one each of done, failed and defect.
  // Skipped matches none and leaves 3, failed leaves 2, done leaves 1, and -1 takes the remaining
  // defect, leaving 0.
  const struct {
    int Kind;
    bool Deletes;
    int Left;
  } cases[] = {{itSkipped, false, 3}, {itFailed, true, 2}, {itDone, true, 1}, {-1, true, 0}};
  Reporter->Informer()->NotifyDone(Q("Done once"));
  Reporter->Informer()->NotifyFailed(Q("Failed once"));
  Reporter->Informer()->NotifyDefect(Q("Defect once"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    other->Received.clear();
    QAction* item = Form->MIMonitorClear(c.Kind);
    ASSERT_NE(item, nullptr);
    Form->PopupMenuMonitorPopup();
    EXPECT_EQ(item->isEnabled(), c.Deletes);
    // Called even when the entry is disabled, which shows that a kind without notices deletes
    // nothing and sends no message.
    Form->ClearInfos(item);
    EXPECT_EQ(InfoCenter().Count(), c.Left);
    bool told = false;
    for (const TAgentMessage& message : other->Received)
      told = told || (message.ID == msgInfosCleared && message.Option1 == c.Kind);
    EXPECT_EQ(told, c.Deletes);
  }
  EXPECT_EQ(Text(), Q("No active notifications."));
  EXPECT_EQ(Form->MIMonitorClear(itProcess)->text(), Q("Clear \"Process\""));
  EXPECT_EQ(Form->MIMonitorClear(-1)->text(), Q("Clear All"));
}

TEST_F(MonitorToolTest, TheSenderAboveTheCaretCanBeShownWhileItLives) {
  Reporter->Informer()->NotifyFailed(Q("Reporter's notice"));
  TProbeAgent* gone = Make<TProbeAgent>({.IntraClassName = Q("Gone")});
  gone->Informer()->NotifyFailed(Q("Gone's notice"));

  CaretAt(Q("Reporter's notice"));
  Form->PopupMenuMonitorPopup();
  EXPECT_EQ(Form->SenderIdentity(), Reporter->Identity());
  EXPECT_TRUE(Form->MIMonitorShowSender()->isEnabled());
  Services().AgentWindowFactory = &Windows;
  Form->MIMonitorShowSender()->trigger();
  EXPECT_EQ(Reporter->GUI(), Windows.Last());

  // The notice outlasts its agent: its sender can still be named from the caret, but the entry
  // that shows the sender is disabled.
  Container->RemoveAgent(gone);
  CaretAt(Q("Gone's notice"));
  Form->PopupMenuMonitorPopup();
  EXPECT_EQ(Form->SenderIdentity(), Q("ProbeAgent_Gone"));
  EXPECT_FALSE(Form->MIMonitorShowSender()->isEnabled());
}

} // namespace
