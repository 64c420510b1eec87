/*
 * Tests the progress window in two ways: alone, through its setters and key events sent to it, and
 * under a TProgress controller that shows it, counts steps and checks for a break. Questions the
 * window asks go to a presenter that answers at once, so no test waits for a user. Tests with a
 * controller call SetGUI, SetEnabled and Init before the first Inc, and end the run with Stop. The
 * last two tests check what a run means for other windows: their input is held back meanwhile, and
 * the keyboard returns to them afterwards.
 */
#include "TestUtils.h"

#include "core/system/vqn_ModalDialog.h"
#include "gui/dialogs/vqn_FormProgress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// Takes the place of the modal dialog: it records the question and sets the result before
// ShowModal returns. Result is read anew at each question, so a test can change it between two key
// presses.
class TAnswer : public IDialogPresenter {
public:
  void ShowModal(TModalDialog& AControler) override {
    ++Asked;
    Question = AControler.Text().ToStringList();
    AControler.SetDialogResult(Result);
  }
  // With 1 the operation goes on, with 0 it breaks off, so by default a cancel is declined.
  int Result{1};
  int Asked{0};
  QStringList Question;
};

class FormProgressTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    // The services hold a plain pointer, so the presenter is a member of the fixture and outlives
    // the form that asks through it.
    Services().DialogPresenter = &FAnswer;
    FForm = std::make_unique<TFormProgress>();
  }
  void TearDown() override {
    // The form goes while the base fixture is still set up. If a test has already freed it, this
    // reset does nothing.
    FForm.reset();
    TPemlaTest::TearDown();
  }
  // sendEvent returns after the handler has run, so a test can check the outcome on its next line.
  // It needs no focus and reaches a hidden form as well.
  void PressEscape() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(FForm.get(), &press);
  }
  // The clock counts in days, hence the division by the 86400000 milliseconds of a day: 600 ms
  // adds about 0.0000069.
  void Advance(qint64 AMSecs) { FClock.Set(FClock.Now() + double(AMSecs) / 86400000.0); }

  TAnswer FAnswer;
  std::unique_ptr<TFormProgress> FForm;
};

TEST_F(FormProgressTest, LayoutAndWindowKind) {
  EXPECT_EQ(FForm->size(), QSize(431, 146));
  EXPECT_TRUE(FForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(FForm->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Progress"));
  EXPECT_EQ(FForm->toolTip(), QStringLiteral("Press ESC to cancel operation"));
  EXPECT_EQ(FForm->LabelWait()->text(), QStringLiteral("Please wait ..."));
  EXPECT_EQ(FForm->ProgressBar()->geometry(), QRect(22, 80, 385, 17));
}

TEST_F(FormProgressTest, PositionShowsStepsAndTheHintAtTheEnds) {
  FForm->SetMaximum(10);
  FForm->SetPosition(3);
  EXPECT_EQ(FForm->LabelStep()->text(), QStringLiteral("3 of 10"));
  EXPECT_EQ(FForm->ProgressBar()->value(), 3);
  FForm->SetPosition(10);
  EXPECT_TRUE(FForm->LabelCancel()->text().isEmpty());
  FForm->SetPosition(0);
  EXPECT_EQ(FForm->LabelCancel()->text(), QStringLiteral("Press ESC to cancel "));
  // Past the maximum the label shows the number as it is, while the bar stays at its end: 12 of
  // 10, but a bar value of 10.
  FForm->SetPosition(12);
  EXPECT_EQ(FForm->LabelStep()->text(), QStringLiteral("12 of 10"));
  EXPECT_EQ(FForm->ProgressBar()->value(), 10);
}

TEST_F(FormProgressTest, WaitTextFallsBackAndFinalizesPastTheEnd) {
  // InitWindow replaces empty texts with defaults, whereas an empty text given to SetWaitText
  // leaves the label as it was.
  FForm->InitWindow(QString(), QString());
  EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Progress"));
  EXPECT_EQ(FForm->LabelWait()->text(), QStringLiteral("Processing ..."));
  FForm->SetWaitText(QStringLiteral("Reading"));
  FForm->SetWaitText(QString());
  EXPECT_EQ(FForm->LabelWait()->text(), QStringLiteral("Reading"));
  FForm->SetMaximum(2);
  // Position 3 of 2 is past the end, so the text passed next gives way to the finalizing text.
  FForm->SetPosition(3);
  FForm->SetWaitText(QStringLiteral("Reading"));
  EXPECT_EQ(FForm->LabelWait()->text(), QStringLiteral("Finalizing ... (please wait)"));
  FForm->InitWindow(QStringLiteral("Export"), QStringLiteral("Writing"));
  EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Export"));
  EXPECT_EQ(FForm->LabelWait()->text(), QStringLiteral("Writing"));
  // InitWindow also takes the position back from 3 to 0, so a new run does not start past the end.
  EXPECT_EQ(FForm->Position(), 0);
}

TEST_F(FormProgressTest, EscapeAsksAndOnlyYesBreaksOff) {
  FForm->SetMaximum(10);
  FForm->SetPosition(4);
  // Hidden, after its run, the window may still hold the keys: there is nothing to cancel.
  PressEscape();
  EXPECT_EQ(FAnswer.Asked, 0);
  FForm->ShowWindow();
  FAnswer.Result = 1;
  PressEscape();
  EXPECT_EQ(FAnswer.Question, QStringList{"Cancel current operation?"});
  EXPECT_EQ(FForm->BreakPosition(), -1);
  // Another key asks nothing, so the count stays at the 1 from the Escape before it.
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(FForm.get(), &other);
  EXPECT_EQ(FAnswer.Asked, 1);
  FAnswer.Result = 0;
  PressEscape();
  // The break keeps the position reached, here 4; before, -1 stood for no break.
  EXPECT_EQ(FForm->BreakPosition(), 4);
  EXPECT_EQ(FForm->LabelWait()->text(), QStringLiteral("Finalizing ..."));
  EXPECT_TRUE(FForm->LabelCancel()->text().isEmpty());
}

TEST_F(FormProgressTest, ControllerDrivesTheRealWindow) {
  TProgress progress;
  progress.SetGUI(FForm.get());
  progress.SetEnabled(true);
  progress.Init(10, QStringLiteral("Import"), false, QStringLiteral("Reading"));
  EXPECT_TRUE(FForm->isVisible());
  // overrideCursor is null when none is set; the arrow shape then makes the comparison fail
  // instead of a null pointer being read.
  EXPECT_EQ(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape()
                                              : Qt::ArrowCursor,
            Qt::WaitCursor);
  progress.Inc();
  EXPECT_EQ(FForm->LabelStep()->text(), QStringLiteral("1 of 10"));
  // ESC pressed on the window waits in the event queue until the next check.
  FAnswer.Result = 0;
  QCoreApplication::postEvent(FForm.get(),
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  Advance(600);
  // The check delivers the waiting key, the window asks, and the answer 0 confirms the break at
  // position 1, after one Inc.
  EXPECT_TRUE(progress.CheckBreakByUser());
  EXPECT_EQ(progress.BreakPosition(), 1);
  progress.Stop();
  EXPECT_FALSE(FForm->isVisible());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(progress.Canceled());
  // The window may go before its controller, which must then hold null and not a dangling pointer.
  FForm.reset();
  EXPECT_EQ(progress.GUI(), nullptr);
}

TEST_F(FormProgressTest, WhileALoopRunsOnlyTheProgressWindowTakesInput) {
  QWidget owner;
  owner.setWindowTitle(QStringLiteral("Owner of the loop"));
  auto* erase = new QPushButton(QStringLiteral("Erase"), &owner);
  int erased = 0;
  QObject::connect(erase, &QPushButton::clicked, &owner, [&erased] { ++erased; });
  owner.show();
  QCoreApplication::processEvents();
  // The close event below is posted to the native window, which exists only once show has created
  // it.
  ASSERT_NE(owner.windowHandle(), nullptr);

  TProgress progress;
  progress.SetGUI(FForm.get());
  progress.SetEnabled(true);
  progress.Init(10, QStringLiteral("Loop"), false);
  progress.Inc();
  // While the loop runs the user closes the owning window, by its frame and by a queued call,
  // clicks one of its buttons, and then presses Esc on the progress window.
  QCoreApplication::postEvent(owner.windowHandle(), new QCloseEvent);
  QMetaObject::invokeMethod(&owner, &QWidget::close, Qt::QueuedConnection);
  const QPointF centre = QRectF(erase->rect()).center();
  // A click needs press and release; at the release no button is down any more, hence NoButton.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(
        erase, new QMouseEvent(type, centre, erase->mapToGlobal(centre), Qt::LeftButton,
                               type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                               Qt::NoModifier));
  FAnswer.Result = 0;
  QCoreApplication::postEvent(FForm.get(),
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  Advance(600);
  EXPECT_TRUE(progress.CheckBreakByUser()) << "Esc on the progress window still breaks off";
  EXPECT_EQ(FAnswer.Asked, 1);
  EXPECT_TRUE(owner.isVisible());
  EXPECT_EQ(erased, 0);
  progress.Stop();

  // Once the loop is over the window takes input again.
  erase->click();
  // This 1 comes from the direct click alone; the press and release posted earlier have added
  // nothing.
  EXPECT_EQ(erased, 1);
  EXPECT_TRUE(owner.close());
  EXPECT_FALSE(owner.isVisible());
}

// A Run started in a window hands the keyboard back to that window when the progress window
// goes: what the user types next lands where he typed before, not nowhere.
TEST_F(FormProgressTest, WhenItGoesTheWindowThatWasActiveTakesTheKeysAgain) {
  QWidget owner;
  owner.setWindowTitle(QStringLiteral("Provider"));
  auto* edit = new QLineEdit(&owner);
  owner.show();
  owner.activateWindow();
  // The focus checks mean nothing unless the platform really activates the window, so a failed
  // wait ends the test here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  edit->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), edit);

  TProgress progress;
  progress.SetGUI(FForm.get());
  progress.SetEnabled(true);
  progress.Init(3, QStringLiteral("Create Folders"), false);
  QCoreApplication::processEvents();
  ASSERT_TRUE(FForm->isVisible());
  progress.Inc();
  progress.Stop();
  ASSERT_FALSE(FForm->isVisible());
  // Activation can come back with a delay, so this waits up to a second while events are
  // processed.
  EXPECT_TRUE(QTest::qWaitFor([&owner] { return owner.isActiveWindow(); }, 1000));
  ASSERT_EQ(QApplication::focusWidget(), edit);
  // Keys go where the application sends them: to the focus widget.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2012"));
  EXPECT_EQ(edit->text(), QStringLiteral("2012"));
}

} // namespace
