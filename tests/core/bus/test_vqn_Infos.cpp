/*
 * Tests the log of notices, the informers that fill it and the text a notice writes to a display.
 * An agent or window reports through its informer, which stores a notice in the info center, marks
 * the agent's task faulty for failures and defects, and sends a message to the agent's window.
 * During a delivery that message only queues, and the notice takes the number of the message being
 * served. That number leads to a message record, whose caption then names the action in the
 * notice's text. Later fixtures build on earlier ones, adding a linked agent and window, then a
 * message record and a fixed clock.
 */
#include "BusFixture.h"
#include "TestUtils.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"

#include <QObject>

#include <stdexcept>

namespace {

// Works on a center of its own, so these tests need neither agents nor messages.
class InfoCenterTest : public TPemlaTest {
protected:
  TInfoCenter FCenter;
};

TEST_F(InfoCenterTest, MaxInfoTypeFollowsTheMostSevereKind) {
  QList<int> changes;
  FCenter.SetOnAfterChangeMaxInfoType([&changes](int AType) { changes << AType; });
  // Setting the handler calls it at once with the current value, which is -1 for an empty log.
  EXPECT_EQ(changes, QList<int>{-1});
  FCenter.AddInfo(nullptr, itDone, -1, QString(), QString(), QStringLiteral("a"), QString());
  FCenter.AddInfo(nullptr, itDefect, -1, QString(), QString(), QStringLiteral("b"), QString());
  EXPECT_EQ(FCenter.MaxInfoType(), 4);
  EXPECT_TRUE(FCenter.ClearInfos(nullptr, itDefect));
  EXPECT_EQ(FCenter.MaxInfoType(), 1);
  FCenter.ClearInfos(nullptr, -1);
  // The handler's calls in order: -1 on being set, 1 for the done notice, 4 for the defect, 1
  // again once the defect is cleared, and -1 when the log is empty.
  EXPECT_EQ(changes, (QList<int>{-1, 1, 4, 1, -1}));
}

TEST_F(InfoCenterTest, ClearingWithoutMatchStillTellsTheHandler) {
  int cleared = 0;
  // The handler runs after each clear, matched or not. Two of the three clears below find nothing,
  // yet the count reaches 3; only the return value tells whether something was removed.
  FCenter.OnAfterClearInfos = [&cleared](QObject*, int) { ++cleared; };
  QObject sender;
  QObject other;
  FCenter.AddInfo(&sender, itFailed, -1, QString(), QString(), QStringLiteral("x"), QString());
  EXPECT_FALSE(FCenter.ClearInfos(nullptr, itDone));
  // A kind of -1 matches notices of any kind, so here it is the sender alone that rules out a
  // match.
  EXPECT_FALSE(FCenter.ClearInfos(&other, -1));
  EXPECT_TRUE(FCenter.ClearInfos(&sender, -1));
  EXPECT_EQ(cleared, 3);
  EXPECT_FALSE(FCenter.HasInfoType(itFailed));
  EXPECT_FALSE(FCenter.HasInfoType(9));
}

TEST_F(InfoCenterTest, LogIsBoundedAndCountsStayTrue) {
  // Adds one defect and then MaxInfos + 1 done notices. The log ends one short of what was added,
  // and the defect, being the oldest, is the one dropped. The counters and the highest kind must
  // follow that removal, so the highest kind falls back to 1.
  for (int i = 0; i < TInfoCenter::MaxInfos + 2; ++i)
    FCenter.AddInfo(nullptr, i == 0 ? itDefect : itDone, -1, QString(), QString(),
                    QStringLiteral("n"), QString());
  EXPECT_EQ(FCenter.Count(), TInfoCenter::MaxInfos + 1);
  EXPECT_EQ(FCenter.DefectCount(), 0);
  EXPECT_EQ(FCenter.DoneCount(), TInfoCenter::MaxInfos + 1);
  EXPECT_EQ(FCenter.MaxInfoType(), 1);
}

TEST_F(InfoCenterTest, ActionTextWithoutMessageRecord) {
  // Without a message record a process notice shows its free text unchanged.
  const TInfo* loading = FCenter.AddInfo(nullptr, itProcess, -1, QString(), QString(),
                                         QStringLiteral("Loading"), QString());
  EXPECT_EQ(loading->ActionText(), QStringLiteral("Loading"));
  const TInfo* failed =
      FCenter.AddInfo(nullptr, itFailed, -1, QString(), QString(), QString(), QString());
  // With neither a record nor any text, a general word stands in for the action.
  EXPECT_EQ(failed->ActionText(), QStringLiteral("Action failed."));
  EXPECT_FALSE(failed->HasComment());
  EXPECT_EQ(failed->TimeStamp(), FClock.Now());
  EXPECT_EQ(TInfo::InfoColor(itSkipped), RGBToColor(128, 0, 128));
}

TEST_F(InfoCenterTest, DefectTakesTheAddresseeBeingServed) {
  QObject addressee;
  // NotifyDefect takes no sender, so the center asks this callback who is being served and with
  // which message, and stores both in the notice.
  FCenter.DeliveryContext = [&addressee] { return TDeliveryContext{&addressee, 33000}; };
  const std::runtime_error error("boom");
  FCenter.NotifyDefect(QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("text"), &error);
  const TInfo* info = FCenter.Infos(0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Sender(), &addressee);
  EXPECT_EQ(info->MessageID(), 33000);
  EXPECT_EQ(info->ExceptionText(), QStringLiteral("boom"));
  EXPECT_EQ(info->ActionText(), QStringLiteral("text crashed. (SYSTEM DEFECT)"));
}

// ---- informers ----

class InformerTest : public TBusFixture {
protected:
  void SetUp() override {
    TBusFixture::SetUp();
    FAgent = Agent(QStringLiteral("A"));
    FWindow = Window(QStringLiteral("W"));
    // The link is needed in both directions: the agent's reports reach the window, and the
    // window's reports mark the agent's task.
    FAgent->Window = FWindow;
    FWindow->Agent = FAgent;
  }
  // New notices go to the end of the log. Callers must have recorded one first, or the index would
  // be -1.
  TInfo* LastInfo() const { return InfoCenter().Infos(InfoCenter().Count() - 1); }

  TFakeAgent* FAgent{nullptr};
  TFakeWindow* FWindow{nullptr};
};

TEST_F(InformerTest, EmptyReportRecordsNothingAndSendsNothing) {
  // A report with no text and no exception is dropped whole: no notice, no window message and,
  // even for a failure, no faulty task.
  FAgent->Informer()->NotifyDone(QString());
  FAgent->Informer()->NotifyFailed(QString(), QString(), QString());
  EXPECT_EQ(InfoCenter().Count(), 0);
  EXPECT_TRUE(FWindow->Received.isEmpty());
  EXPECT_TRUE(FAgent->Task()->NotFaulty());
  const std::runtime_error error("disk full");
  // An exception alone is enough to make a report worth recording, even with empty text.
  FAgent->Informer()->NotifySkipped(QString(), &error);
  ASSERT_EQ(InfoCenter().Count(), 1);
  EXPECT_EQ(LastInfo()->ExceptionText(), QStringLiteral("disk full"));
}

TEST_F(InformerTest, OnlyFailuresAndDefectsFlagTheTaskEvenWhenIdle) {
  struct TCase {
    // A plain function pointer, so the lambdas in the table cannot capture and are handed the
    // informer instead.
    void (*Report)(TInformer*);
    int Kind;
    bool Flags;
  };
  const TCase cases[] = {
      {[](TInformer* AInformer) { AInformer->NotifyFree(QStringLiteral("x")); }, itProcess, false},
      {[](TInformer* AInformer) {
         AInformer->NotifyDone(QStringLiteral("a"), QStringLiteral("x"));
       },
       itDone, false},
      {[](TInformer* AInformer) { AInformer->NotifySkipped(QStringLiteral("x")); }, itSkipped,
       false},
      {[](TInformer* AInformer) {
         AInformer->NotifyFailed(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x"));
       },
       itFailed, true},
      {[](TInformer* AInformer) { AInformer->NotifyDefect(QStringLiteral("x")); }, itDefect, true},
      {[](TInformer* AInformer) {
         AInformer->NotifyFailedCompact(QStringLiteral("c"), QStringLiteral("m"), QString());
       },
       itFailed, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    // Lowered before each case so that a raised flag can only come from that case's own report.
    // Otherwise the defect case would pass on the flag left by the failure before it.
    FAgent->Task()->SetFaulty(false);
    c.Report(FAgent->Informer());
    // No message is being delivered, so the task is inactive and the notice gets message ID -1.
    // The fault flag is raised all the same.
    EXPECT_FALSE(FAgent->Task()->Active());
    EXPECT_EQ(FAgent->Task()->Faulty(), c.Flags);
    EXPECT_EQ(LastInfo()->InfoType(), c.Kind);
    EXPECT_EQ(LastInfo()->Sender(), FAgent);
    EXPECT_EQ(LastInfo()->SenderIdentity(), QStringLiteral("FakeAgent_A"));
    EXPECT_EQ(LastInfo()->MessageID(), -1);
  }
}

TEST_F(InformerTest, AgentReportTellsItsWindowWithTheNoticeAsTag) {
  FAgent->Informer()->NotifyDone(QStringLiteral("file.csv"), QStringLiteral("Loaded"));
  ASSERT_EQ(FWindow->Received.size(), 1);
  const TAgentMessage& told = FWindow->Received.at(0);
  EXPECT_EQ(told.ID, msgInfoAdded);
  // The tag is the address of the logged notice itself, so the window reads the same object the
  // center holds.
  EXPECT_EQ(told.Tag, LastInfo());
  EXPECT_EQ(told.Sender.data(), FAgent);
  EXPECT_EQ(LastInfo()->Argument1(), QStringLiteral("file.csv"));
  EXPECT_EQ(LastInfo()->FreeText(), QStringLiteral("Loaded"));
}

TEST_F(InformerTest, ReportDuringDeliveryTakesThePackageNumberAndTellsTheWindowAfterwards) {
  QStringList windowAtReport;
  FAgent->On(5, [this, &windowAtReport](TAgentMessage&) {
    FAgent->Informer()->NotifyFailed(QStringLiteral("bad"));
    // Copies the log while the handler still runs. It holds only the agent's own entry, which
    // proves that the window is told later.
    windowAtReport = Log;
  });
  Send(QString(), 5, {"A"});
  EXPECT_EQ(LastInfo()->MessageID(), 5);
  EXPECT_TRUE(FAgent->Task()->Faulty());
  EXPECT_EQ(windowAtReport, QStringList{"A<5"}) << "the window message only queues during delivery";
  EXPECT_EQ(Log, (QStringList{"A<5", "W<33271"}));
  // The window message carries the number of the task in which the report was made. Reports made
  // outside a delivery carry -1.
  EXPECT_EQ(FWindow->Received.at(0).TaskID, 5);
}

// With no agent behind it, the window is still kept as the sender, but the identity stays empty,
// the caption falls back to "Application" and no task is marked.
TEST_F(InformerTest, WindowWithoutAgentRecordsButTellsNoOne) {
  TFakeWindow* lonely = Window(QStringLiteral("Lonely"));
  lonely->Informer()->NotifyFailed(QStringLiteral("x"));
  EXPECT_EQ(LastInfo()->Sender(), lonely);
  EXPECT_TRUE(LastInfo()->SenderIdentity().isEmpty());
  EXPECT_EQ(LastInfo()->SenderCaption(), QStringLiteral("Application"));
  EXPECT_TRUE(Log.isEmpty());
  EXPECT_TRUE(FAgent->Task()->NotFaulty());
}

// The window is the sender of both the notice and the message it receives, while the fault lands
// on its agent's task. The caption is the agent's name with "(GUI)" added.
TEST_F(InformerTest, AgentWindowReportsForItsAgent) {
  FWindow->Informer()->NotifyDefect(QStringLiteral("x"));
  EXPECT_TRUE(FAgent->Task()->Faulty());
  EXPECT_EQ(LastInfo()->Sender(), FWindow);
  EXPECT_EQ(LastInfo()->SenderCaption(), QStringLiteral("A (GUI)"));
  ASSERT_EQ(FWindow->Received.size(), 1);
  EXPECT_EQ(FWindow->Received.at(0).Sender.data(), FWindow);
  EXPECT_EQ(FWindow->Received.at(0).TaskID, -1);
}

TEST_F(InformerTest, ClearingTellsTheWindowOnlyWhenSomethingWentAway) {
  Agent(QStringLiteral("B"))->Informer()->NotifyFailed(QStringLiteral("other"));
  FAgent->Informer()->NotifyDone(QStringLiteral("x"));
  FAgent->Informer()->NotifyFailed(QStringLiteral("y"));
  // The two reports above have already sent messages to the window. Dropping them leaves only
  // those caused by clearing.
  FWindow->Received.clear();
  FAgent->Informer()->ClearInfos(itFailed);
  ASSERT_EQ(FWindow->Received.size(), 1);
  EXPECT_EQ(FWindow->Received.at(0).ID, msgInfosCleared);
  EXPECT_EQ(FWindow->Received.at(0).Option1, itFailed);
  // No failure of this agent is left, so the window gets no second message. B's failure stays,
  // because an informer clears only its own agent's notices: of three notices, two remain, one of
  // them failed.
  FAgent->Informer()->ClearInfos(itFailed);
  EXPECT_EQ(FWindow->Received.size(), 1);
  EXPECT_EQ(InfoCenter().Count(), 2);
  EXPECT_EQ(InfoCenter().FailedCount(), 1);
  // Takes A's done notice too, leaving B's failure as the single entry and the highest kind.
  FAgent->Informer()->ClearInfos(-1);
  EXPECT_EQ(InfoCenter().Count(), 1);
  EXPECT_EQ(InfoCenter().MaxInfoType(), itFailed);
}

TEST_F(InformerTest, NoticeOutlivesItsSender) {
  Agent(QStringLiteral("Gone"))->Informer()->NotifyDone(QStringLiteral("x"));
  const TInfo* info = LastInfo();
  Free(QStringLiteral("Gone"));
  // The sender pointer goes null with the agent, but the identity text was stored and survives.
  // The caption depends on the living sender and falls back to "Application".
  EXPECT_EQ(info->Sender(), nullptr);
  EXPECT_EQ(info->SenderIdentity(), QStringLiteral("FakeAgent_Gone"));
  EXPECT_EQ(info->SenderCaption(), QStringLiteral("Application"));
  EXPECT_EQ(info->ActionText(), QStringLiteral("x done."));
}

TEST(InformerCompactText, JoinsComponentMessageAndTrouble) {
  struct TCase {
    const char* Component;
    const char* Message;
    const char* Trouble;
    const char* Expected;
  };
  // A colon joins component and message only when both are present, and the trouble follows in
  // parentheses. The closing full stop is added even when all three parts are empty.
  const TCase cases[] = {
      {"Loader", "file missing", "a.csv", "Loader: file missing (a.csv)."},
      {"Loader", "", "a.csv", "Loader (a.csv)."},
      {"", "file missing", "", "file missing."},
      {"", "", "", "."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(TInformer::CompactText(QLatin1String(c.Component), QLatin1String(c.Message),
                                     QLatin1String(c.Trouble)),
              QLatin1String(c.Expected));
  }
}

// ---- the log line ----

class TRecordingDisplay : public IRichTextDisplay {
public:
  // Recorded as a run of its own, so the tests can check that the caret moves to the end before
  // the first text is inserted.
  void MoveCaretToEnd() override { Runs << QStringLiteral("[end]"); }
  void SetInsertBold(bool ABold) override { FBold = ABold; }
  void SetInsertColor(TColor AColor) override { FColor = AColor; }
  // Bold and colour stay in force until changed, as in a text editor, so each run is stored with
  // the state at its insertion. Bold green "x" becomes "B 0,128,0|x".
  void InsertText(const QString& AText) override {
    int r = 0, g = 0, b = 0;
    SplitColorRGB(FColor, r, g, b);
    // The text is filled in last, so a percent sequence inside it cannot be taken for a
    // placeholder by a later arg call.
    Runs << QStringLiteral("%1%2,%3,%4|%5")
                .arg(FBold ? QStringLiteral("B ") : QString())
                .arg(r)
                .arg(g)
                .arg(b)
                .arg(AText);
  }
  QStringList Runs;

private:
  bool FBold{false};
  TColor FColor{0};
};

class WriteToDisplayTest : public InformerTest {
protected:
  void SetUp() override {
    InformerTest::SetUp();
    // Gives message 33000 the caption "Download", which notices made while serving it use as the
    // name of the action.
    AddMessageRecord("33000", "msgDownload", "Download");
    // The clock counts in days, so the time of day is a fraction: 14:03:07 is 50587 seconds, and
    // 50587 / 86400 is about 0.5855.
    FClock.Set(45000.0 + (14 * 3600 + 3 * 60 + 7) / 86400.0);
  }
};

TEST_F(WriteToDisplayTest, DoneNoticeWithSenderAndMessageRecord) {
  TFakeAgent* prices = Agent(QStringLiteral("Prices"));
  // The report must be made inside the handler, since only then does the notice get message 33000
  // and its record.
  prices->On(33000, [prices](TAgentMessage&) {
    prices->Informer()->NotifyDone(QStringLiteral("file.csv"), QString());
  });
  Send(QString(), 33000, {"Prices"});
  TRecordingDisplay display;
  // The flag adds the sender: an identity line in white, and the caption before the action. With
  // false, both are left out and the other lines stay the same.
  LastInfo()->WriteToDisplay(&display, true);
  EXPECT_EQ(display.Runs,
            (QStringList{"[end]", "255,255,255|<SenderID>FakeAgent_Prices\n",
                         "B 0,128,0|14:03:07 Prices | Download done.\n", "B 0,128,0|file.csv\n"}));
  display.Runs.clear();
  LastInfo()->WriteToDisplay(&display, false);
  EXPECT_EQ(display.Runs,
            (QStringList{"[end]", "B 0,128,0|14:03:07 Download done.\n", "B 0,128,0|file.csv\n"}));
}

TEST_F(WriteToDisplayTest, CommentAndExceptionGetLinesOfTheirOwn) {
  const std::runtime_error error("no space");
  FAgent->On(33000, [this, &error](TAgentMessage&) {
    FAgent->Informer()->NotifyFailed(QString(), QString(), QStringLiteral("while saving"), &error);
  });
  Send(QString(), 33000, {"A"});
  const TInfo* info = LastInfo();
  // The record supplies the action, so the free text is not used up and becomes a separate comment
  // line. The exception follows as a third line.
  EXPECT_EQ(info->ActionText(), QStringLiteral("Download failed."));
  EXPECT_EQ(info->Comment(), QStringLiteral("while saving"));
  TRecordingDisplay display;
  info->WriteToDisplay(&display, false);
  EXPECT_EQ(display.Runs, (QStringList{"[end]", "B 255,0,0|14:03:07 Download failed.\n",
                                       "B 255,0,0|while saving\n", "B 255,0,0|Error: no space\n"}));
}

TEST_F(WriteToDisplayTest, ProcessNoticeWithMessageRecord) {
  FAgent->On(33000,
             [this](TAgentMessage&) { FAgent->Informer()->NotifyFree(QStringLiteral("Loading")); });
  Send(QString(), 33000, {"A"});
  EXPECT_EQ(LastInfo()->ActionText(), QStringLiteral("Processing Download."));
  EXPECT_EQ(LastInfo()->Comment(), QStringLiteral("Loading"));
  // The same report outside a delivery has no record, so "Loading" moves from the comment to the
  // action text.
  FAgent->Informer()->NotifyFree(QStringLiteral("Loading"));
  EXPECT_EQ(LastInfo()->ActionText(), QStringLiteral("Loading"));
  EXPECT_EQ(LastInfo()->MessageRec(), nullptr);
}

TEST_F(WriteToDisplayTest, NoticeKeepsNoStaleRecordWhenTheTableGoes) {
  FAgent->On(33000,
             [this](TAgentMessage&) { FAgent->Informer()->NotifyDone(QStringLiteral("x")); });
  Send(QString(), 33000, {"A"});
  ASSERT_NE(LastInfo()->MessageRec(), nullptr);
  // The notice must not keep pointing into the dropped table. Its record reads as null afterwards,
  // and the action text is built from the free text instead.
  DropMessageTable();
  EXPECT_EQ(LastInfo()->MessageRec(), nullptr);
  EXPECT_EQ(LastInfo()->ActionText(), QStringLiteral("x done."));
}

TEST_F(WriteToDisplayTest, UncompletedTaskIsNamedByItsMessageRecord) {
  // The exception leaves the task unfinished. Once the next message has been handled, the newest
  // notice names that task by the record's caption, not by its number.
  FAgent->On(33000, [](TAgentMessage&) { throw std::runtime_error("boom"); });
  FAgent->On(1, [](TAgentMessage&) {});
  Send(QString(), 33000, {"A"});
  Send(QString(), 1, {"A"});
  EXPECT_EQ(LastInfo()->FreeText(),
            QStringLiteral("Execution of task \"Download\" remained uncompleted."));
}

} // namespace
