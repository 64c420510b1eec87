/*
 * Runs the modal dialog without a window: a scripted presenter takes the window's place in the
 * service registry, records what each dialog would show and answers it. A test queues results,
 * calls one of the asking methods, then compares the last record and the state left in the dialog.
 * Result 0 is yes, 1 is no, and 2 is cancel or a closed window. The dialog object is reused
 * between questions, so much of what is checked is which settings survive from one question to the
 * next.
 */
#include "TestUtils.h"

#include "core/system/vqn_ModalDialog.h"

#include <QObject>

namespace {

// Answers the dialog as a user would and keeps what each dialog showed.
class TScriptedPresenter : public IDialogPresenter {
public:
  // A copy taken while the dialog is showing. The dialog itself cannot be asked later, since some
  // settings last for one question only: after InputPassword the record says Password is on, while
  // the dialog has it off again.
  struct TShown {
    QString Caption;
    QStringList Text;
    QStringList Answers; // first line of each answer, empty for hidden ones
    bool InputMode{false};
    bool ShowEdit1{false};
    bool ShowEdit2{false};
    bool ShowList{false};
    bool Password{false};
    bool LoginMode{false};
    bool HasEditChange{false};
    QString EditValue1;
    QString EditCaption1;
    QString EditCaption2;
    QString AnswerHint;
    QStringList ListEntries;
    int ListIndex{0};
    int PresetResult{0};
  };

  // Records first and answers afterwards, so the copy holds the values the caller prepared and not
  // those the simulated user entered.
  void ShowModal(TModalDialog& AControler) override {
    TShown shown;
    shown.Caption = AControler.Caption();
    shown.Text = AControler.Text().ToStringList();
    for (const TSafeStringList* answer :
         {&AControler.TextYes(), &AControler.TextNo(), &AControler.TextCancel()})
      shown.Answers << answer->SafeStrings(0);
    shown.InputMode = AControler.InputMode();
    shown.ShowEdit1 = AControler.ShowEdit1();
    shown.ShowEdit2 = AControler.ShowEdit2();
    shown.ShowList = AControler.ShowList();
    shown.Password = AControler.Password();
    shown.LoginMode = AControler.LoginMode();
    shown.HasEditChange = static_cast<bool>(AControler.OnEditChange());
    shown.EditValue1 = AControler.EditValue1();
    shown.EditCaption1 = AControler.EditCaption1();
    shown.EditCaption2 = AControler.EditCaption2();
    shown.AnswerHint = AControler.AnswerHint();
    shown.ListEntries = AControler.ListEntries();
    shown.ListIndex = AControler.ListIndex();
    // Read before a scripted result is set, so this is the result the dialog would give if its
    // window were simply closed.
    shown.PresetResult = AControler.DialogResult();
    Shown.append(shown);
    if (Results.isEmpty()) return; // closed: the preset result stays
    // Each showing uses up one queued result. A test that makes two calls but queues one result
    // sees the second dialog closed.
    AControler.SetDialogResult(Results.takeFirst());
    // Only a null string means that nothing was typed; an empty string that is not null would
    // clear the edit field. A closed dialog returns above, so no text is entered then.
    if (!Typed.isNull()) AControler.SetEditValue1(Typed);
  }

  QList<TShown> Shown;
  QList<int> Results;
  QString Typed;
};

class ModalDialogTest : public TPemlaTest {
protected:
  // The presenter is registered after the base class has set up, so that each dialog shown through
  // the registry ends up in FPresenter.
  void SetUp() override {
    TPemlaTest::SetUp();
    Services().DialogPresenter = &FPresenter;
  }
  // Needs at least one dialog shown before, as the last element of an empty list must not be read.
  const TScriptedPresenter::TShown& Last() const { return FPresenter.Shown.last(); }

  TModalDialog FDialog;
  TScriptedPresenter FPresenter;
};

// Clear empties captions, values, lines and the edit handler and puts the list index to -1, but
// leaves the empty-value permission, the password flag and login mode alone. SetDefaults goes
// further: index 0, empty values allowed, login mode off and the standard answers in place.
TEST_F(ModalDialogTest, ClearKeepsPermissionsPasswordAndLogin) {
  FDialog.SetListIndex(4);
  FDialog.SetEditCaption1(QStringLiteral("e1"));
  FDialog.SetEditValue2(QStringLiteral("v2"));
  FDialog.SetLinkText(QStringLiteral("link"));
  FDialog.SetListCaption(QStringLiteral("l"));
  FDialog.Text().Add(QStringLiteral("q"));
  FDialog.SetAllowEmptyEditValue1(false);
  FDialog.SetPassword(true);
  FDialog.SetOnEditChange([](TModalDialog*, QObject*, QObject*) {});
  // Called for its side effect of turning login mode on. No result is queued, so the dialog counts
  // as closed.
  FDialog.InputLogin(QString(), QStringLiteral("me"));
  FDialog.Clear();
  EXPECT_TRUE(FDialog.Caption().isEmpty());
  EXPECT_TRUE(FDialog.EditCaption1().isEmpty());
  EXPECT_TRUE(FDialog.EditValue1().isEmpty());
  EXPECT_TRUE(FDialog.EditValue2().isEmpty());
  EXPECT_TRUE(FDialog.LinkText().isEmpty());
  EXPECT_TRUE(FDialog.ListCaption().isEmpty());
  EXPECT_TRUE(FDialog.Text().IsEmpty());
  EXPECT_EQ(FDialog.ListIndex(), -1);
  EXPECT_FALSE(FDialog.ShowList());
  EXPECT_FALSE(static_cast<bool>(FDialog.OnEditChange()));
  EXPECT_FALSE(FDialog.AllowEmptyEditValue1());
  EXPECT_TRUE(FDialog.Password());
  EXPECT_TRUE(FDialog.LoginMode());

  FDialog.SetDefaults();
  EXPECT_EQ(FDialog.ListIndex(), 0);
  EXPECT_TRUE(FDialog.AllowEmptyEditValue1());
  EXPECT_FALSE(FDialog.LoginMode());
  EXPECT_EQ(FDialog.TextYes().ToStringList(), QStringList{"Yes, please."});
  EXPECT_EQ(FDialog.TextNo().ToStringList(), QStringList{"No, thank you."});
  EXPECT_EQ(FDialog.TextCancel().ToStringList(),
            QStringList{"Don't know. Cancel current operation."});

  // The argument decides whether the third answer, the one for cancelling, is filled in.
  FDialog.Init(false);
  EXPECT_FALSE(FDialog.TextYes().IsEmpty());
  EXPECT_TRUE(FDialog.TextCancel().IsEmpty());
  FDialog.Init(true);
  EXPECT_FALSE(FDialog.TextCancel().IsEmpty());
}

// An empty caption becomes "Confirmation", and a line break in the question splits it into
// separate lines. Answers that were not set stay empty instead of getting the standard texts, and
// an edit handler set earlier is dropped.
TEST_F(ModalDialogTest, AskShowsTheAnswersSetAndAClosedWindowGivesTwo) {
  FDialog.Clear();
  FDialog.TextYes().Add(QStringLiteral("Go"));
  FDialog.SetOnEditChange([](TModalDialog*, QObject*, QObject*) {});
  EXPECT_EQ(FDialog.Ask(QString(), QStringLiteral("First line\nSecond line")), 2);
  EXPECT_EQ(Last().Caption, QStringLiteral("Confirmation"));
  EXPECT_EQ(Last().Text, (QStringList{"First line", "Second line"}));
  EXPECT_EQ(Last().Answers, (QStringList{"Go", "", ""}));
  EXPECT_EQ(Last().PresetResult, 2);
  EXPECT_FALSE(Last().InputMode);
  EXPECT_FALSE(Last().HasEditChange);
  FPresenter.Results = {1};
  EXPECT_EQ(FDialog.Ask(QStringLiteral("Exit"), QString()), 1);
  EXPECT_EQ(Last().Caption, QStringLiteral("Exit"));
  EXPECT_EQ(Last().Text, (QStringList{"First line", "Second line"}))
      << "an empty question keeps the lines";

  Services().DialogPresenter = nullptr;
  // Set to 0 so that the 2 expected next must come from Ask itself and not from the call before.
  FDialog.SetDialogResult(0);
  EXPECT_EQ(FDialog.Ask(), 2) << "without a window the dialog counts as closed";
}

// Starting from two answers, AskCancel fills in the third, and AskYesNo empties it again although
// it was set by the call before.
TEST_F(ModalDialogTest, AskCancelAddsTheThirdAnswerAskYesNoRemovesIt) {
  FDialog.Init(false);
  FDialog.AskCancel(QString(), QStringLiteral("Save?"));
  EXPECT_EQ(Last().Answers, (QStringList{"Yes, please.", "No, thank you.",
                                         "Don't know. Cancel current operation."}));
  FDialog.AskYesNo(QString(), QStringLiteral("Save?"));
  EXPECT_EQ(Last().Answers, (QStringList{"Yes, please.", "No, thank you.", ""}));
}

// No is not the opposite of Yes: with result 2 or 3 both return false, so a caller must not take a
// false Yes for a refusal.
TEST_F(ModalDialogTest, YesAndNoReadOnlyTheirOwnAnswer) {
  const struct {
    int Result;
    bool Yes;
    bool No;
  } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}, {3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Result);
    FDialog.Clear();
    // Queued twice because Yes and No each show a dialog of their own.
    FPresenter.Results = {c.Result, c.Result};
    EXPECT_EQ(FDialog.Yes(QString(), QStringLiteral("Sure?")), c.Yes);
    // The last argument offers the cancel answer as well, which the second record is checked for
    // below.
    EXPECT_EQ(FDialog.No(QString(), QStringLiteral("Sure?"), true), c.No);
  }
  EXPECT_EQ(FPresenter.Shown.at(0).Caption, QStringLiteral("Confirmation"));
  EXPECT_EQ(FPresenter.Shown.at(0).Answers, (QStringList{"Yes, please.", "No, thank you.", ""}));
  EXPECT_EQ(FPresenter.Shown.at(1).Answers.at(2),
            QStringLiteral("Don't know. Cancel current operation."));

  // The standard yes text is filled in only where none was set, so a caller can word its own
  // answer before asking.
  FDialog.Clear();
  FDialog.TextYes().Add(QStringLiteral("Delete it."));
  FDialog.Yes(QStringLiteral("Delete"), QString());
  EXPECT_EQ(Last().Caption, QStringLiteral("Delete"));
  EXPECT_EQ(Last().Answers.at(0), QStringLiteral("Delete it.")) << "answers set before stay";
}

// Inform leaves a single answer, a second text becomes a further line, and the hint it sets is
// gone at the next Ask. The defaults are loaded first so that there are three answers for it to
// replace.
TEST_F(ModalDialogTest, InformShowsOneAnswer) {
  FDialog.SetDefaults();
  FDialog.Inform(QString(), QStringLiteral("Done."));
  EXPECT_EQ(Last().Caption, QStringLiteral("Information"));
  EXPECT_EQ(Last().Text, QStringList{"Done."});
  EXPECT_EQ(Last().Answers, (QStringList{"Ok, thanks for letting me know.", "", ""}));
  EXPECT_EQ(Last().AnswerHint, QStringLiteral("Click to continue."));
  FDialog.Inform(QStringLiteral("Note"), QStringLiteral("one"), QStringLiteral("two"));
  EXPECT_EQ(Last().Caption, QStringLiteral("Note"));
  EXPECT_EQ(Last().Text, (QStringList{"one", "two"}));
  FDialog.Ask();
  EXPECT_TRUE(Last().AnswerHint.isEmpty());
}

// Masking lasts for one showing: InputPassword turns it on and it is off again on return, so the
// next InputEdit shows plain text. Unlike Ask, both keep the edit handler. The typed text is then
// read from EditValue1, and a closed window makes InputEdit return false.
TEST_F(ModalDialogTest, InputEditMasksOnlyAfterInputPasswordAndKeepsTheEditHandler) {
  FDialog.Clear();
  FDialog.SetOnEditChange([](TModalDialog*, QObject*, QObject*) {});
  FPresenter.Results = {0};
  FPresenter.Typed = QStringLiteral("secret");
  EXPECT_TRUE(FDialog.InputPassword(QString(), QStringLiteral("Password?"), QString()));
  EXPECT_TRUE(Last().Password);
  EXPECT_TRUE(Last().ShowEdit1);
  EXPECT_FALSE(Last().ShowEdit2);
  EXPECT_TRUE(Last().HasEditChange);
  EXPECT_EQ(FDialog.EditValue1(), QStringLiteral("secret"));
  EXPECT_FALSE(FDialog.Password());
  FPresenter.Typed = QString();
  EXPECT_FALSE(FDialog.InputEdit(QString(), QString(), QStringLiteral("preset")));
  EXPECT_FALSE(Last().Password);
  EXPECT_EQ(Last().EditValue1, QStringLiteral("preset"));
  EXPECT_EQ(Last().Caption, QStringLiteral("Confirmation"));
}

// The entries depend on the object passed: a string list gives its strings, an object list gives
// names built from positions such as Object0, and an object that is no list gives none, though the
// list is still shown.
TEST_F(ModalDialogTest, ListsShowTheirEntries) {
  TSafeStringList strings;
  strings.Add(QStringLiteral("alpha"));
  strings.Add(QStringLiteral("beta"));
  TSafeObjectList objects(true);
  objects.Add(new TObject);
  TObject other;
  FDialog.SetOnEditChange([](TModalDialog*, QObject*, QObject*) {});
  FPresenter.Results = {0};
  EXPECT_TRUE(FDialog.InputList(QString(), QStringLiteral("Pick"), &strings, 7));
  EXPECT_EQ(Last().ListEntries, (QStringList{"alpha", "beta"}));
  EXPECT_EQ(FDialog.ListIndex(), 7) << "an index outside the list stays unless the user picks";
  EXPECT_TRUE(Last().InputMode);
  EXPECT_FALSE(Last().ShowEdit1);
  EXPECT_FALSE(Last().HasEditChange);
  FDialog.InputList(QString(), QString(), &objects, 0);
  EXPECT_EQ(Last().ListEntries, QStringList{"Object0"});
  FDialog.InputList(QString(), QString(), &other, 0);
  EXPECT_TRUE(Last().ListEntries.isEmpty());
  EXPECT_TRUE(Last().ShowList);
  // Set again because InputList dropped the handler; InputEditList has an edit field and must keep
  // it.
  FDialog.SetOnEditChange([](TModalDialog*, QObject*, QObject*) {});
  FDialog.InputEditList(QString(), QString(), QStringLiteral("x"), QStringList{"one", "two"}, 1);
  EXPECT_EQ(Last().ListEntries, (QStringList{"one", "two"}));
  EXPECT_TRUE(Last().ShowEdit1);
  EXPECT_TRUE(Last().HasEditChange);
  EXPECT_EQ(Last().ListIndex, 1);
}

// Returns the dialog result itself instead of a yes or no, so the 3 arrives unchanged. Lines added
// before the call stay as the message, and a following Ask switches login mode off.
TEST_F(ModalDialogTest, InputLoginAsksForAccountAndPassword) {
  FDialog.Clear();
  FDialog.Text().Add(QStringLiteral("Please log in."));
  FPresenter.Results = {3};
  EXPECT_EQ(FDialog.InputLogin(QString(), QStringLiteral("me@example.org")), 3);
  EXPECT_EQ(Last().Caption, QStringLiteral("Login"));
  EXPECT_TRUE(Last().LoginMode);
  EXPECT_TRUE(Last().ShowEdit2);
  EXPECT_FALSE(Last().ShowList);
  EXPECT_EQ(Last().EditValue1, QStringLiteral("me@example.org"));
  EXPECT_EQ(Last().EditCaption1, QStringLiteral("Account (email-address)"));
  EXPECT_EQ(Last().EditCaption2, QStringLiteral("Password"));
  EXPECT_EQ(Last().Text, QStringList{"Please log in."});
  EXPECT_EQ(Last().PresetResult, 2);
  FDialog.Ask();
  EXPECT_FALSE(FDialog.LoginMode());
}

TEST_F(ModalDialogTest, GlobalDialogGoesThroughTheRegistry) {
  FPresenter.Results = {0};
  // The global dialog is shared by the whole program, so texts left by earlier use are removed
  // first.
  ModalDialog().Clear();
  EXPECT_TRUE(ModalDialog().Yes(QString(), QStringLiteral("Global?")));
  EXPECT_EQ(Last().Text, QStringList{"Global?"});
}

} // namespace
