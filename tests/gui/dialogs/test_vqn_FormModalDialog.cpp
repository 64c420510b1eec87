/*
 * Runs the shared dialog controller against its real window and checks layout, answers and what is
 * kept between questions. A question such as Ask calls ShowModal on the presenter, which builds
 * the window, shows it and hands it to Act, where the test looks at it and plays the user. No
 * event loop runs there, so Act must be set before the question is asked, and it stays set for
 * later questions until replaced. Once the question returns the window is gone, and the answer is
 * read from the controller. The last test swaps in the real presenter and its modal loop.
 */
#include "TestUtils.h"

#include "gui/dialogs/vqn_FormModalDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Delivers the press synchronously to the given widget, whatever has the focus; no release
// follows.
void PressKey(QWidget* AWidget, int AKey) {
  QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &press);
}

void ClickRow(QWidget* ARow) {
  const QPointF at(10, 10);
  QMouseEvent press(QEvent::MouseButtonPress, at, ARow->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(ARow, &press);
  // The button is already up when a release is reported, so the held buttons are NoButton while
  // the button that changed is still the left one.
  QMouseEvent release(QEvent::MouseButtonRelease, at, ARow->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(ARow, &release);
}

// Builds the real window for each dialog and lets the test act on it as the user.
class TActingPresenter : public IDialogPresenter {
public:
  // The window lives on the stack and dies on return, so Act must not keep pointers to it for use
  // after the question. It is shown before Act runs because isVisible is false for children of a
  // hidden window.
  void ShowModal(TModalDialog& AControler) override {
    TFormModalDialog form(&AControler);
    form.show();
    if (Act) Act(form);
  }
  // May be left empty: the window is then only shown and destroyed, with no user action.
  std::function<void(TFormModalDialog&)> Act;
};

class FormModalDialogTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    Services().DialogPresenter = &FPresenter;
  }

  TModalDialog FDialog;
  TActingPresenter FPresenter;
};

TEST_F(FormModalDialogTest, OneAnswerShowsOneRowAndClosingTheWindowGivesTwo) {
  FDialog.Clear();
  FDialog.TextYes().Add(QStringLiteral("Go ahead."));
  FPresenter.Act = [](TFormModalDialog& AForm) {
    EXPECT_TRUE(AForm.PanelOption(0)->isVisible());
    EXPECT_FALSE(AForm.PanelOption(1)->isVisible());
    EXPECT_FALSE(AForm.PanelOption(2)->isVisible());
    EXPECT_EQ(AForm.PanelOptionText(0)->text(), QStringLiteral("Go ahead."));
    EXPECT_FALSE(AForm.PanelEdit1()->isVisible());
    EXPECT_FALSE(AForm.GridPanelHoriz()->isVisible());
    EXPECT_EQ(AForm.windowTitle(), QStringLiteral("Confirmation"));
    EXPECT_EQ(AForm.LabelText()->text(), QStringLiteral("Proceed?\nReally?"));
    // 75 for the text, then rows of 53 + 2, 0 + 2, 0 + 2 and a border of 2 on each side.
    EXPECT_EQ(AForm.GridPanelVert()->height(), 63);
    EXPECT_EQ(AForm.DialogHeight(), 138);
    // No row is picked here, so the 2 expected from Ask comes from closing the window, although
    // only row 0 is on show.
    AForm.close();
  };
  EXPECT_EQ(FDialog.Ask(QString(), QStringLiteral("Proceed?\nReally?")), 2);
}

TEST_F(FormModalDialogTest, RowsAnswerWithTheirTagAndAskYesNoDropsTheThirdRow) {
  FDialog.Init(false);
  FPresenter.Act = [](TFormModalDialog& AForm) {
    EXPECT_TRUE(AForm.PanelOption(2)->isVisible());
    // The row's index is the answer: row 2 gives 2 here, and row 1 gives 1 below.
    ClickRow(AForm.PanelOption(2));
  };
  EXPECT_EQ(FDialog.AskCancel(QString(), QStringLiteral("Save?")), 2);
  FPresenter.Act = [](TFormModalDialog& AForm) {
    EXPECT_FALSE(AForm.PanelOption(2)->isVisible());
    ClickRow(AForm.PanelOption(1));
  };
  EXPECT_EQ(FDialog.AskYesNo(QString(), QStringLiteral("Save?")), 1);
  // No() reads the answer left on the controller by the question just asked.
  EXPECT_TRUE(FDialog.No());
}

TEST_F(FormModalDialogTest, KeysActAsOkAndCancelWhateverHasTheFocus) {
  FDialog.Init(true);
  const struct {
    int Key;
    int Result;
  } cases[] = {{Qt::Key_Return, 0}, {Qt::Key_Enter, 0}, {Qt::Key_Escape, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    // Capturing c by reference is enough, because Act runs inside Ask, within the same turn of the
    // loop.
    FPresenter.Act = [&c](TFormModalDialog& AForm) { PressKey(&AForm, c.Key); };
    // Starts from 1, which no case expects, so a key that did nothing could not pass on a result
    // left by the turn before.
    FDialog.SetDialogResult(1);
    EXPECT_EQ(FDialog.Ask(), c.Result);
  }
}

TEST_F(FormModalDialogTest, InformShowsTheSingleThankYouAnswer) {
  FDialog.SetDefaults();
  FPresenter.Act = [](TFormModalDialog& AForm) {
    // An empty caption falls back to one that fits the kind of question: Information for Inform,
    // Confirmation for Ask.
    EXPECT_EQ(AForm.windowTitle(), QStringLiteral("Information"));
    EXPECT_EQ(AForm.PanelOptionText(0)->text(), QStringLiteral("Ok, thanks for letting me know."));
    EXPECT_FALSE(AForm.PanelOption(1)->isVisible());
    EXPECT_FALSE(AForm.PanelOption(2)->isVisible());
    EXPECT_EQ(AForm.GridPanelVert()->toolTip(), QStringLiteral("Click to continue."));
    ClickRow(AForm.PanelOption(0));
  };
  FDialog.Inform(QString(), QStringLiteral("Done."));
  EXPECT_EQ(FDialog.DialogResult(), 0);
}

TEST_F(FormModalDialogTest, EnterConfirmsAnEmptyEditEvenWhenOkIsDisabled) {
  FDialog.Clear();
  // With empty values disallowed, the Ok button follows the edit: disabled at first, enabled by
  // "x", disabled again once cleared.
  FDialog.SetAllowEmptyEditValue1(false);
  FDialog.SetEditCaption1(QStringLiteral("Name"));
  FPresenter.Act = [](TFormModalDialog& AForm) {
    EXPECT_TRUE(AForm.PanelEdit1()->isVisible());
    EXPECT_FALSE(AForm.GridPanelVert()->isVisible());
    EXPECT_FALSE(AForm.SpeedButtonOk()->isEnabled());
    AForm.Edit1()->setText(QStringLiteral("x"));
    EXPECT_TRUE(AForm.SpeedButtonOk()->isEnabled());
    AForm.Edit1()->clear();
    EXPECT_FALSE(AForm.SpeedButtonOk()->isEnabled());
    // Sent to the edit, not the window, as when the user presses Enter while typing. The disabled
    // button does not hold it back: the question is confirmed with result 0 and an empty value.
    PressKey(AForm.Edit1(), Qt::Key_Return);
  };
  EXPECT_TRUE(FDialog.InputEdit(QString(), QStringLiteral("Name?"), QString()));
  EXPECT_EQ(FDialog.DialogResult(), 0);
  EXPECT_TRUE(FDialog.EditValue1().isEmpty());
}

TEST_F(FormModalDialogTest, PasswordMasksOnlyOnce) {
  QList<QLineEdit::EchoMode> modes;
  // One Act serves both questions and records one echo mode for each, so the final list shows that
  // the masking of the first does not carry over to the second.
  FPresenter.Act = [&modes](TFormModalDialog& AForm) {
    modes << AForm.Edit1()->echoMode();
    AForm.Edit1()->setText(QStringLiteral("typed"));
    AForm.SpeedButtonOk()->click();
  };
  EXPECT_TRUE(FDialog.InputPassword(QString(), QStringLiteral("Password?"), QString()));
  EXPECT_EQ(FDialog.EditValue1(), QStringLiteral("typed"));
  EXPECT_TRUE(FDialog.InputEdit(QString(), QStringLiteral("Name?"), QString()));
  EXPECT_EQ(modes, (QList<QLineEdit::EchoMode>{QLineEdit::Password, QLineEdit::Normal}));
}

TEST_F(FormModalDialogTest, ListOutsideTheIndexShowsNoSelectionUntilTheUserPicks) {
  TSafeStringList list;
  list.Add(QStringLiteral("alpha"));
  list.Add(QStringLiteral("beta"));
  FPresenter.Act = [](TFormModalDialog& AForm) {
    EXPECT_EQ(AForm.ComboBox1()->count(), 2);
    // Index 7 lies outside the two entries, so the combo box starts at -1, with nothing selected.
    EXPECT_EQ(AForm.ComboBox1()->currentIndex(), -1);
    EXPECT_FALSE(AForm.PanelEdit1()->isVisible());
    AForm.SpeedButtonCancel()->click();
  };
  EXPECT_FALSE(FDialog.InputList(QString(), QStringLiteral("Pick one"), &list, 7));
  // Cancelling writes nothing back: the index passed in stays, even though it is out of range.
  EXPECT_EQ(FDialog.ListIndex(), 7);
  FPresenter.Act = [](TFormModalDialog& AForm) {
    AForm.ComboBox1()->setCurrentIndex(1);
    AForm.SpeedButtonOk()->click();
  };
  EXPECT_TRUE(FDialog.InputList(QString(), QStringLiteral("Pick one"), &list, 7));
  EXPECT_EQ(FDialog.ListIndex(), 1);
}

TEST_F(FormModalDialogTest, AListAfterAnEditThatMustNotBeEmptyIsConfirmedWithOk) {
  // The shared dialog asked for an account first; its choice of a role follows.
  FDialog.Clear();
  // Both edits must be filled for the login. The list question that follows shows no such demand,
  // and its Ok button has to be enabled from the start.
  FDialog.SetAllowEmptyEditValue1(false);
  FDialog.SetAllowEmptyEditValue2(false);
  FPresenter.Act = [](TFormModalDialog& AForm) { AForm.SpeedButtonCancel()->click(); };
  FDialog.InputLogin(QStringLiteral("Create user account"), QString());
  FDialog.Clear();
  FPresenter.Act = [](TFormModalDialog& AForm) {
    EXPECT_TRUE(AForm.SpeedButtonOk()->isEnabled());
    AForm.ComboBox1()->setCurrentIndex(1);
    // A click on a disabled button does nothing, so InputList can return true only if Ok was
    // really enabled.
    AForm.SpeedButtonOk()->click();
  };
  EXPECT_TRUE(FDialog.InputList(QStringLiteral("Account role"), QStringLiteral("Choose"),
                                QStringList{QStringLiteral("Analyst"), QStringLiteral("Read only")},
                                0));
  EXPECT_EQ(FDialog.ListIndex(), 1);
}

TEST_F(FormModalDialogTest, LinkTakesRoomFromTheTextAndAnswersThree) {
  FDialog.Init(false);
  FDialog.SetLinkText(QStringLiteral("Forgot your password?"));
  FPresenter.Act = [](TFormModalDialog& AForm) {
    // The link's 24 come out of the text panel's usual 75, which leaves 51; the window does not
    // grow for it.
    EXPECT_EQ(AForm.PanelText()->height(), 51);
    EXPECT_EQ(AForm.PanelLink()->height(), 24);
    EXPECT_TRUE(AForm.PanelLink()->isVisible());
    // Activates the link by its signal, without having to hit its text with the mouse.
    emit AForm.LabelLink()->linkActivated(QStringLiteral("#"));
  };
  // Yes is true only for its own answer; the link's 3 counts as neither yes nor a failure to
  // answer, so the result is checked separately.
  EXPECT_FALSE(FDialog.Yes(QString(), QStringLiteral("Log in?")));
  EXPECT_EQ(FDialog.DialogResult(), 3);
  FDialog.SetLinkText(QString());
  FPresenter.Act = [](TFormModalDialog& AForm) {
    // With the link text emptied, the next window gives the text panel its full 75 again.
    EXPECT_EQ(AForm.PanelText()->height(), 75);
    EXPECT_FALSE(AForm.PanelLink()->isVisible());
    AForm.close();
  };
  FDialog.Ask();
}

TEST_F(FormModalDialogTest, EmptyCaptionsShrinkTheirPanels) {
  const struct {
    const char* EditCaption;
    const char* ListCaption;
    int EditHeight;
    int ListHeight;
  } cases[] = {{"Value", "Entries", 50, 51}, {"", "", 34, 35}};
  QStringList entries{QStringLiteral("a")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.EditHeight);
    FDialog.Clear();
    FDialog.SetEditCaption1(QLatin1String(c.EditCaption));
    FDialog.SetListCaption(QLatin1String(c.ListCaption));
    FPresenter.Act = [&c](TFormModalDialog& AForm) {
      EXPECT_EQ(AForm.PanelEdit1()->height(), c.EditHeight);
      EXPECT_EQ(AForm.PanelList()->height(), c.ListHeight);
      // Text, edit, list, one answer row and 4 for borders: 75 + 50 + 51 + 53 + 4 = 233 with
      // captions, 201 without.
      EXPECT_EQ(AForm.DialogHeight(), 75 + c.EditHeight + c.ListHeight + 53 + 4);
      AForm.close();
    };
    FDialog.InputEditList(QString(), QString(), QStringLiteral("x"), entries, 0);
  }
}

TEST_F(FormModalDialogTest, EditChangesReachTheHandlerWithWindowAndEdit) {
  QList<QObject*> senders;
  QObject* window = nullptr;
  FDialog.Clear();
  FDialog.SetOnEditChange([&](TModalDialog* AControler, QObject* AForm, QObject* ASender) {
    EXPECT_EQ(AControler, &FDialog);
    window = AForm;
    senders << ASender;
  });
  FPresenter.Act = [&](TFormModalDialog& AForm) {
    // The handler has already run by the time Act starts, once for each edit. Setting an empty
    // text on a new QLineEdit emits no textChanged, so the window has to start this first handling
    // itself.
    EXPECT_EQ(window, &AForm);
    EXPECT_EQ(senders, (QList<QObject*>{AForm.Edit1(), AForm.Edit2()}))
        << "empty presets run the handling once";
    AForm.Edit2()->setText(QStringLiteral("pw"));
    // Two calls from opening the window plus one for the text just set.
    EXPECT_EQ(senders.size(), 3);
    EXPECT_EQ(AForm.windowTitle(), QStringLiteral("Login"));
    AForm.SpeedButtonOk()->click();
  };
  // Keeps the second preset empty too, so that both edits open without a text change.
  FDialog.SetEditValue2(QString());
  EXPECT_EQ(FDialog.InputLogin(QString(), QString()), 0);
  EXPECT_EQ(FDialog.EditValue2(), QStringLiteral("pw"));
}

TEST_F(FormModalDialogTest, RowsReactToTheMouse) {
  FDialog.Init(false);
  FPresenter.Act = [](TFormModalDialog& AForm) {
    QFrame* row = AForm.PanelOption(0);
    // Enter and leave are sent straight to the row, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
    EXPECT_EQ(row->frameShadow(), QFrame::Raised);
    EXPECT_TRUE(AForm.PanelOptionText(0)->font().bold());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    // Leaving has to undo both marks of the hover, the raised frame and the bold text.
    EXPECT_EQ(row->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(AForm.PanelOptionText(0)->font().bold());
    AForm.close();
  };
  FDialog.Ask();
}

TEST_F(FormModalDialogTest, WindowWidensToTheWidestQuestionLine) {
  FDialog.Init(false);
  FPresenter.Act = [](TFormModalDialog& AForm) {
    // 402 is the normal width; a line of 200 wide letters needs more.
    EXPECT_GT(AForm.width(), 402);
    AForm.close();
  };
  FDialog.Ask(QString(), QString(200, QLatin1Char('W')));
  FPresenter.Act = [](TFormModalDialog& AForm) {
    // The width is worked out anew for each window, so the long question before leaves no trace.
    EXPECT_EQ(AForm.width(), 402);
    AForm.close();
  };
  FDialog.Ask(QString(), QStringLiteral("Short?"));
}

TEST_F(FormModalDialogTest, TextPanelGrowsUntilEveryLineOfALongMessageShows) {
  const struct {
    int Lines;
    bool Link;
  } cases[] = {{2, false}, {6, false}, {6, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Lines << " lines, link " << c.Link);
    FDialog.Clear();
    // Fills the controller's text directly; Inform below passes only a caption, so these lines are
    // what the window shows.
    for (int line = 1; line <= c.Lines; ++line)
      FDialog.Text().Add(QStringLiteral("Line %1 of the message").arg(line));
    if (c.Link) FDialog.SetLinkText(QStringLiteral("Details"));
    FPresenter.Act = [&c](TFormModalDialog& AForm) {
      const QLabel* label = AForm.LabelText();
      EXPECT_EQ(label->text().split(QLatin1Char('\n')).size(), c.Lines);
      // The label as laid out holds the height its text needs: no line is cut off.
      EXPECT_GE(label->height(), label->sizeHint().height());
      // Two lines still fit the standard panel, so growth may begin only beyond that.
      if (c.Lines == 2) EXPECT_EQ(AForm.PanelText()->height(), 75);
      // The window grows with the text; the single answer row stays whole below it.
      EXPECT_EQ(AForm.DialogHeight(),
                AForm.PanelText()->height() + (c.Link ? 24 : 0) + AForm.GridPanelVert()->height());
      // The real window must match the computed height, or the layout would squeeze or stretch the
      // panels.
      EXPECT_EQ(AForm.height(), AForm.DialogHeight());
    };
    FDialog.Inform(QStringLiteral("Critical Error"));
  }
}

TEST_F(FormModalDialogTest, PresenterRunsTheWindowModally) {
  TFormModalDialogPresenter presenter;
  // Replaces the acting presenter from SetUp, so this question goes through the real modal run.
  Services().DialogPresenter = &presenter;
  bool seen = false;
  // Queued before Yes, which blocks until the window closes; the timer fires in the modal loop.
  // Finding the form as the active modal widget shows that it really runs modally.
  QTimer::singleShot(0, [&seen] {
    auto* form = qobject_cast<TFormModalDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    seen = true;
    PressKey(form, Qt::Key_Return);
  });
  FDialog.Init(true);
  EXPECT_TRUE(FDialog.Yes(QString(), QStringLiteral("Modal?")));
  // Proves that the callback found the window and answered it, so the result did not come about
  // some other way.
  EXPECT_TRUE(seen);
}

} // namespace
