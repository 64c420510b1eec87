/*
 * Checks the progress controller against a fake window and a clock that moves only when a test
 * advances it, so time limits can be tested to the millisecond. Init starts a run, Inc and Update
 * move it, Stop ends it, and the window records what it was told to show. Repainting and looking
 * for the ESC key are both limited by the time passed, so several tests differ only in how far the
 * clock is moved between calls.
 */
#include "BusFakes.h"
#include "TestUtils.h"

#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"

namespace {

class ProgressTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    FProgress.SetGUI(&FWindow);
    FProgress.SetEnabled(true);
  }
  // The clock counts in days, hence the division by the 86400000 milliseconds of a day.
  void Advance(qint64 AMSecs) { FClock.Set(FClock.Now() + double(AMSecs) / 86400000.0); }

  TProgress FProgress;
  TFakeProgressWindow FWindow;
};

// Step counts below 1 are raised to 1. With the automatic mode on, Init sets the texts and starts
// the run but leaves the window hidden.
TEST_F(ProgressTest, InitTakesAtLeastOneStepAndShowsAtOnceUnlessAutoShow) {
  for (int steps : {-3, 0, 1}) {
    SCOPED_TRACE(steps);
    FProgress.Init(steps);
    EXPECT_EQ(FProgress.MaxPosition(), 1);
    EXPECT_EQ(FWindow.Maximum, 1);
  }
  EXPECT_TRUE(FWindow.Showing);
  EXPECT_TRUE(FWindow.WaitCursor);
  EXPECT_EQ(FWindow.Caption, QStringLiteral("Progress"));
  FProgress.Stop();
  EXPECT_FALSE(FWindow.Showing);
  EXPECT_FALSE(FWindow.WaitCursor);
  EXPECT_FALSE(FProgress.InProgress());
  FProgress.Init(5, QStringLiteral("Import"), true, QStringLiteral("Reading"));
  EXPECT_FALSE(FWindow.Showing);
  EXPECT_EQ(FWindow.Caption, QStringLiteral("Import"));
  EXPECT_EQ(FWindow.WaitText, QStringLiteral("Reading"));
  EXPECT_EQ(FProgress.Position(), 0);
  EXPECT_TRUE(FProgress.InProgress());
}

// The first step's time is multiplied by the number of steps, and the window appears only if that
// exceeds 1000 ms: 10 ms for each of 100 steps gives exactly 1000 and stays hidden, 11 ms gives
// 1100 and shows.
TEST_F(ProgressTest, AutoShowWaitsForAProjectedSecond) {
  const struct {
    qint64 FirstStepMSecs;
    bool Shown;
  } cases[] = {{20, true}, {10, false}, {11, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FirstStepMSecs);
    // An earlier case may have left the window showing, which would hide a wrong answer in this
    // one.
    FWindow.Showing = false;
    FProgress.Init(100, QString(), true);
    Advance(c.FirstStepMSecs);
    FProgress.Inc();
    EXPECT_EQ(FWindow.Showing, c.Shown) << "projected " << c.FirstStepMSecs * 100 << " ms";
  }
}

// With the clock standing still, only the start, the first step and the last one are painted.
// Steps 101 ms apart are all painted, and one coming after 50 ms is skipped.
TEST_F(ProgressTest, RepaintsOnlyFirstStepsAndLastWithin100Milliseconds) {
  FProgress.Init(10);
  for (int i = 0; i < 10; ++i)
    FProgress.Inc();
  EXPECT_EQ(FWindow.Painted, (QList<int>{0, 1, 10}));
  FWindow.Painted.clear();
  FProgress.Init(10);
  for (int i = 0; i < 4; ++i) {
    Advance(101);
    FProgress.Inc();
  }
  EXPECT_EQ(FWindow.Painted, (QList<int>{0, 1, 2, 3, 4}));
  Advance(50);
  FProgress.Inc();
  EXPECT_EQ(FWindow.Painted.size(), 5);
}

// The limit must be passed, not just reached: 500 ms after Init is too early, 501 ms is enough.
// The look at the window starts the wait anew, so the call right after it does not look again.
TEST_F(ProgressTest, ChecksForEscapeAtMostEvery500Milliseconds) {
  FProgress.Init(10);
  EXPECT_FALSE(FProgress.CheckBreakByUser());
  Advance(500);
  EXPECT_FALSE(FProgress.CheckBreakByUser());
  EXPECT_EQ(FWindow.Processed, 0);
  Advance(1);
  EXPECT_FALSE(FProgress.CheckBreakByUser());
  EXPECT_FALSE(FProgress.CheckBreakByUser());
  EXPECT_EQ(FWindow.Processed, 1);
}

TEST_F(ProgressTest, BreakStaysUntilTheNextInit) {
  FProgress.Init(10);
  FProgress.Inc();
  FProgress.Inc();
  FWindow.PendingBreak = true;
  EXPECT_FALSE(FProgress.CheckBreakByUser()) << "too soon: the key waits";
  Advance(600);
  // Steps first and checks afterwards, so the break is recorded at position 3 and not 2.
  EXPECT_TRUE(FProgress.IncCheckBreakByUser());
  EXPECT_EQ(FProgress.BreakPosition(), 3);
  const int processed = FWindow.Processed;
  EXPECT_TRUE(FProgress.CheckBreakByUser());
  EXPECT_EQ(FWindow.Processed, processed) << "a recorded break answers at once";
  FProgress.Stop();
  EXPECT_TRUE(FProgress.Canceled());
  FProgress.Init(3);
  EXPECT_FALSE(FProgress.Canceled());
  // Nor does a break outlive switching the controller off.
  FProgress.SetBreakPosition(1);
  // Init forgets a recorded break even while the controller is disabled.
  FProgress.SetEnabled(false);
  FProgress.Init(3);
  EXPECT_FALSE(FProgress.CheckBreakByUser());
}

TEST_F(ProgressTest, DisabledControllerDoesNothing) {
  FProgress.SetEnabled(false);
  FProgress.Init(10);
  EXPECT_EQ(FProgress.Inc(), 0);
  EXPECT_EQ(FProgress.Update(4), 0);
  FProgress.Stop();
  EXPECT_EQ(FProgress.Position(), -1);
  EXPECT_EQ(FWindow.Inits, 0);
  // Well past the 500 ms limit, so the false below comes from the controller being off and not
  // from asking too early.
  Advance(1000);
  EXPECT_FALSE(FProgress.CheckBreakByUser());
  FProgress.SetBreakPosition(2);
  EXPECT_TRUE(FProgress.CheckBreakByUser());
}

// Empty texts mean no change, both in Update and in UpdateInfo, so a caption or info cannot be
// erased this way.
TEST_F(ProgressTest, UpdatesCaptionMaximumAndInfoOfAVisibleWindow) {
  FProgress.Init(10, QStringLiteral("First"));
  FProgress.Update(20, 5, QStringLiteral("Second"), QStringLiteral("Halfway"));
  EXPECT_EQ(FProgress.MaxPosition(), 20);
  EXPECT_EQ(FWindow.Maximum, 20);
  EXPECT_EQ(FWindow.Caption, QStringLiteral("Second"));
  EXPECT_EQ(FProgress.Position(), 5);
  FProgress.Update(1, 0, QString(), QString());
  EXPECT_EQ(FProgress.MaxPosition(), 1) << "no lower bound here";
  EXPECT_EQ(FWindow.Caption, QStringLiteral("Second"));
  FProgress.UpdateInfo(QStringLiteral("Almost"));
  EXPECT_EQ(FProgress.Info(), QStringLiteral("Almost"));
  EXPECT_EQ(FWindow.WaitText, QStringLiteral("Almost"));
  FProgress.UpdateInfo(QString());
  EXPECT_EQ(FProgress.Info(), QStringLiteral("Almost"));
}

// Deleting a window that is a QObject sets the controller's pointer to null, and the run then goes
// on counting without a window.
TEST_F(ProgressTest, WindowIsHeldWeakly) {
  struct TObjectWindow : QObject, TFakeProgressWindow {};
  auto* objectWindow = new TObjectWindow;
  FProgress.SetGUI(objectWindow);
  EXPECT_EQ(FProgress.GUI(), objectWindow);
  delete objectWindow;
  EXPECT_EQ(FProgress.GUI(), nullptr);
  FProgress.Init(3);
  EXPECT_EQ(FProgress.Inc(), 1);
}

// The question the progress window asks on ESC.
class TAnsweringPresenter : public IDialogPresenter {
public:
  // Question and answers are joined in one list in the order shown, so a single comparison also
  // proves that no third answer is offered.
  void ShowModal(TModalDialog& AControler) override {
    Caption = AControler.Caption();
    Lines = AControler.Text().ToStringList() + AControler.TextYes().ToStringList() +
            AControler.TextNo().ToStringList() + AControler.TextCancel().ToStringList();
    AControler.SetDialogResult(Answer);
  }
  int Answer{1};
  QString Caption;
  QStringList Lines;
};

// Only an explicit yes, result 0, breaks off. A no and a closed window, results 1 and 2, let the
// operation continue.
TEST_F(ProgressTest, EscapeAsksBeforeBreakingOff) {
  TAnsweringPresenter presenter;
  Services().DialogPresenter = &presenter;
  for (int answer : {1, 2, 0}) {
    SCOPED_TRACE(answer);
    presenter.Answer = answer;
    EXPECT_EQ(ConfirmBreakByUser(), answer == 0);
  }
  EXPECT_EQ(presenter.Caption, QStringLiteral("Confirmation"));
  EXPECT_EQ(presenter.Lines,
            (QStringList{"Cancel current operation?", "Yes, cancel current operation",
                         "No, continue current operation"}));
}

} // namespace
