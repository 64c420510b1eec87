/*
 * Works the editors that the agent window shows for the active slot, using typed text, clicks,
 * steps and focus changes. Activating a slot picks one editor page by the slot's data type, and
 * the same few widgets serve all slots of that kind. What an editor accepts goes into the window's
 * copy of the slot, read back with Copy(), while the agent's own slot waits for the window's Ok.
 * The tests therefore call Edit() first, act on the widgets and then compare values. Refused or
 * adjusted input is checked through the recorded dialogs.
 */
#include "AgentWindowFixture.h"

#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Variables.h"
#include "gui/select/vqn_GUISelect.h"

#include <QCalendarWidget>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

class GUIFormAgentEditorsTest : public TAgentWindowFixture {
protected:
  // The base class has to prepare its members before the window is made. Each test thus starts
  // with a shown window and no editor chosen by the test itself.
  void SetUp() override {
    TAgentWindowFixture::SetUp();
    MakeShown();
  }
  // The widgets are shared between slots: EditNumericEditor, for example, serves Year, Share and
  // Factor in turn. What they contain depends on the last slot passed to Edit().
  TExternalSlotEditorWidgets& W() const { return Window->ExternalEditors(); }
  TExternalSlotEditorControl* Control() const { return Window->ExternalSlotEditorControl(); }
  // The page control keeps a current page even while its panel is hidden, so the panel is asked
  // first and a hidden one gives null.
  QWidget* ShownPage() const {
    return W().PanelExternalSlotEditors->isHidden()
               ? nullptr
               : W().PageControlExternalSlotEditors->currentWidget();
  }
  // Makes the slot active and its editor shown.
  void Edit(const char* AName) {
    Activate(AName);
    // A failed ASSERT leaves only this helper, not the test that called it. The test goes on with
    // its own checks.
    ASSERT_EQ(Control()->Slot(), Copy(AName));
    // Files and folders do not show their editor by default. The user's wish to see it is set
    // here, so that callers need not know which slots are affected.
    if (!Control()->IsShown()) Control()->SetOptionalShow(true);
    ASSERT_NE(ShownPage(), nullptr);
  }
  static void Key(QWidget* AWidget, Qt::Key AKey) { QTest::keyClick(AWidget, AKey); }
  // The text is sent key by key, so the field's key checks and change handling run as for a user.
  // The field is emptied first, as typing would otherwise add to the old text.
  static void Type(QLineEdit* AEdit, const QString& AText) {
    AEdit->clear();
    QTest::keyClicks(AEdit, AText);
  }
};

TEST_F(GUIFormAgentEditorsTest, EverySlotDataTypeHasItsEditorPage) {
  const TExternalSlotEditorWidgets& w = W();
  // Several data types share a page, such as a date and a date-time, or whole and decimal numbers.
  // Letters and Source have no editor and get the page that just shows a note.
  const std::pair<const char*, QWidget*> cases[] = {
      {"Title", w.TabEditorText},
      {"At", w.TabEditorText},
      {"Colour", w.TabEditorText},
      {"Folder", w.TabEditorFolder},
      {"File", w.TabEditorFile},
      {"Start", w.TabEditorDate},
      {"Stamp", w.TabEditorDate},
      {"Year", w.TabEditorNumeric},
      {"Factor", w.TabEditorNumeric},
      {"Active", w.TabEditorBoolean},
      {"Choice", w.TabEditorSmplSelectList},
      {"Unit", w.TabEditorSelectList},
      {"Count", w.TabEditorSelectList},
      {"Items", w.TabEditorCheckList},
      {"Letters", w.TabEditorNone},
      {"Source", w.TabEditorNone},
      {"Order", w.TabEditorOrderedList},
      {"Output", w.TabEditorFileName},
  };
  for (const auto& [name, page] : cases) {
    SCOPED_TRACE(name);
    Edit(name);
    EXPECT_EQ(ShownPage(), page);
    // The header reads 100 while an editor is shown and 0 while it is hidden, as the next test
    // checks.
    EXPECT_EQ(Window->PagesHeaderPercent(), 100);
  }
  // Without a slot the page with the note is chosen as well, so null is a valid argument here.
  EXPECT_EQ(Control()->EditorPage(nullptr), w.TabEditorNone);
  EXPECT_EQ(w.TabEditorNone->findChild<QLabel*>()->text(), Q("No values to display"));
}

TEST_F(GUIFormAgentEditorsTest, ShowingFollowsThePageAndTheUser) {
  QToolButton* button = Window->SpeedButtonShowExternalSlotEditor();
  TLinkLabel* link = Window->HyperlinkShowExternalTextEditor();
  // Design: forced for most slots, so the button cannot hide it.
  Activate("Title");
  EXPECT_TRUE(Control()->IsShown());
  EXPECT_TRUE(button->isChecked());
  // The button shows its pressed state but is disabled, because on this page the editor of a text
  // slot cannot be switched off.
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(link->text(), Q("No available editor."));
  EXPECT_FALSE(link->Active());
  // Files and folders are not shown by default; the link and the button show them.
  Activate("Folder");
  EXPECT_FALSE(Control()->IsShown());
  EXPECT_TRUE(W().PanelExternalSlotEditors->isHidden());
  EXPECT_EQ(Window->PagesHeaderPercent(), 0);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(button->isChecked());
  EXPECT_EQ(link->text(), Q("Show Editor"));
  EXPECT_TRUE(link->Active());
  // Emitting the signal stands in for a click on the link. The link and the button set the same
  // wish, so the button can hide what the link has shown.
  emit link->clicked();
  EXPECT_TRUE(Control()->IsShown());
  EXPECT_EQ(ShownPage(), W().TabEditorFolder);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(Control()->IsShown());
  // A right click into the value column switches it.
  Window->SlotValueClick(Copy("Folder"), TShiftState{Qt::NoModifier, Qt::RightButton, false});
  EXPECT_TRUE(Control()->IsShown());
  // Another page resets the wish to that page's default.
  Window->SetActivePage(Window->PageAdmin());
  // The same text slot that had to show its editor on the Design page starts without one here, and
  // the button can be used.
  Activate("Title");
  EXPECT_FALSE(Control()->IsShown());
  EXPECT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(Control()->IsShown());
  // Going to another page and back is enough to lose the wish made with the button, even though
  // the active slot has not been changed by the test.
  Window->SetActivePage(Window->PageDesign());
  Window->SetActivePage(Window->PageAdmin());
  EXPECT_FALSE(Control()->IsShown());
}

// ---- text ----

TEST_F(GUIFormAgentEditorsTest, TheMemoWritesOnOkAndEnterAndEscRestoresIt) {
  Edit("Title");
  QPlainTextEdit* memo = W().MemoTextEditor;
  EXPECT_EQ(memo->toPlainText(), Q("GDP report"));
  // The button is enabled only while the memo differs from the slot, so it is off at the start and
  // again after each write.
  EXPECT_FALSE(W().SpeedButtonTextEditor->isEnabled());
  memo->setPlainText(Q("GDP report 2"));
  EXPECT_TRUE(W().SpeedButtonTextEditor->isEnabled());
  QTest::mouseClick(W().SpeedButtonTextEditor, Qt::LeftButton);
  EXPECT_EQ(Copy("Title")->Value(), Q("GDP report 2"));
  EXPECT_FALSE(W().SpeedButtonTextEditor->isEnabled());
  memo->setPlainText(Q("typed"));
  Key(memo, Qt::Key_Escape);
  // Esc goes back to the value last written to the copy, "GDP report 2", and not to the one the
  // test started with.
  EXPECT_EQ(memo->toPlainText(), Q("GDP report 2"));
  memo->setPlainText(Q("entered"));
  Key(memo, Qt::Key_Return);
  EXPECT_EQ(Copy("Title")->Value(), Q("entered"));
  // Return is taken as the command to write and must not leave a line break in the memo.
  EXPECT_EQ(memo->toPlainText(), Q("entered"));
  // Only the copy changed; the window waits for Ok.
  EXPECT_EQ(Own("Title")->Value(), Q("GDP report"));
  EXPECT_TRUE(Window->ToolButtonOk()->isEnabled());
  // A read-only slot cannot be typed into.
  Edit("Fixed");
  // All text slots use the same memo, so it has to be disabled anew whenever a read-only slot
  // becomes active.
  EXPECT_FALSE(memo->isEnabled());
}

// ---- numbers ----

TEST_F(GUIFormAgentEditorsTest, TheNumberFieldRefusesWhatTheSlotCannotTake) {
  struct TCase {
    const char* Slot;
    const char* Start; // text before, caret at its end
    const char* Typed;
    bool Taken;
  };
  // Year takes digits only. Factor has no limits and takes one comma and one leading minus, so a
  // second comma after "2,5" or a second minus after "-" is refused. Share is a decimal number
  // too, but it refuses a minus.
  const TCase cases[] = {
      {"Year", "20", "1", true},     {"Year", "20", ",", false}, {"Year", "20", "a", false},
      {"Year", "", "-", false},      {"Year", "20", "-", false}, {"Factor", "2", ",", true},
      {"Factor", "2,5", ",", false}, {"Factor", "", "-", true},  {"Factor", "-", "-", false},
      {"Share", "", "-", false},     {"Share", "", "7", true},   {"Share", "2", " ", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE((Q(c.Slot) + QLatin1Char('/') + Q(c.Typed)).toStdString());
    Edit(c.Slot);
    QLineEdit* edit = W().EditNumericEditor;
    // setText skips the key check, so even a start text such as "-" can be set directly. The caret
    // then goes to the end, because the typed key is inserted there and the expected text is start
    // plus key.
    edit->setText(Q(c.Start));
    edit->setCursorPosition(edit->text().size());
    QTest::keyClicks(edit, Q(c.Typed));
    EXPECT_EQ(edit->text(), c.Taken ? Q(c.Start) + Q(c.Typed) : Q(c.Start));
  }
}

TEST_F(GUIFormAgentEditorsTest, NumbersBeyondTheLimitsAreRefusedAndTheTrackBarFollows) {
  Edit("Year");
  const TExternalSlotEditorWidgets& w = W();
  EXPECT_EQ(w.EditNumericEditor->text(), Q("2010"));
  EXPECT_FALSE(w.SpeedButtonNumericEditor->isEnabled());
  EXPECT_TRUE(w.PanelNumericEditorTrackBar->isVisibleTo(Window));
  // For a whole number the bar runs over the values themselves, here 2000 to 2030, so position and
  // value are the same.
  EXPECT_EQ(w.TrackBarNumericEditor->minimum(), 2000);
  EXPECT_EQ(w.TrackBarNumericEditor->maximum(), 2030);
  EXPECT_EQ(w.LabelNumericEditorMin->text(), Q("2000"));
  EXPECT_EQ(w.LabelNumericEditorMax->text(), Q("2030"));
  // Typing moves the bar; Enter applies.
  Type(w.EditNumericEditor, Q("2020"));
  // The bar follows the typing, but the slot is not written until Enter.
  EXPECT_EQ(w.TrackBarNumericEditor->value(), 2020);
  EXPECT_TRUE(w.SpeedButtonNumericEditor->isEnabled());
  Key(w.EditNumericEditor, Qt::Key_Return);
  EXPECT_EQ(Copy("Year")->VInteger(), 2020);
  // A number beyond the limits is refused with its message, not bent to the nearest limit.
  Type(w.EditNumericEditor, Q("2100"));
  Key(w.EditNumericEditor, Qt::Key_Return);
  EXPECT_EQ(Copy("Year")->VInteger(), 2020);
  // After the refusal the field shows the slot's value again, so the rejected 2100 does not stay
  // visible.
  EXPECT_EQ(w.EditNumericEditor->text(), Q("2020"));
  // last() needs a list that is not empty, so the test stops here if no dialog was recorded.
  ASSERT_FALSE(Dialog.Texts.isEmpty());
  EXPECT_EQ(Dialog.Captions.last(), Q("Range Check"));
  EXPECT_EQ(Dialog.Texts.last(),
            Q("Value is out of range.|Allowed values: 2000 to 2030.|The former value is kept."));
  // Esc puts the value back.
  Type(w.EditNumericEditor, Q("2001"));
  Key(w.EditNumericEditor, Qt::Key_Escape);
  EXPECT_EQ(w.EditNumericEditor->text(), Q("2020"));
  // The bar and its steps write the edit; a label click moves to its limit.
  w.TrackBarNumericEditor->setValue(2005);
  EXPECT_EQ(w.EditNumericEditor->text(), Q("2005"));
  // The button at index 2 goes up by one, from 2005 to 2006.
  QTest::mouseClick(w.ButtonNumericEditorStep[2], Qt::LeftButton);
  EXPECT_EQ(w.EditNumericEditor->text(), Q("2006"));
  QTest::mouseClick(w.ButtonNumericEditorStep[1], Qt::LeftButton);
  // The button at index 1 goes down by a whole page but stops at the lower limit. With a page of
  // 10, 2006 would become 1996, so 2000 is expected.
  EXPECT_EQ(w.TrackBarNumericEditor->value(),
            std::max(2000, 2006 - w.TrackBarNumericEditor->pageStep()));
  QTest::mouseClick(w.LabelNumericEditorMin, Qt::LeftButton);
  EXPECT_EQ(w.EditNumericEditor->text(), Q("2000"));
  // Bar, steps and labels have changed only the field so far. It is this click that writes 2000 to
  // the slot.
  QTest::mouseClick(w.SpeedButtonNumericEditor, Qt::LeftButton);
  EXPECT_EQ(Copy("Year")->VInteger(), 2000);

  // Float slots run the bar from 0 to 100 over their limits.
  Edit("Share");
  EXPECT_EQ(w.TrackBarNumericEditor->maximum(), 100);
  EXPECT_EQ(w.TrackBarNumericEditor->value(), 25);
  // For a decimal number the position is a percentage of the range, so 50 is the middle of the
  // limits, 5. The field shows it with a comma and two decimals.
  w.TrackBarNumericEditor->setValue(50);
  EXPECT_EQ(w.EditNumericEditor->text(), Q("5,00"));
  Key(w.TrackBarNumericEditor, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(Copy("Share")->VFloat(), 5.0);
  // An unlimited slot has no bar; a text that is no number changes nothing.
  Edit("Factor");
  EXPECT_FALSE(w.PanelNumericEditorTrackBar->isVisibleTo(Window));
  // A lone minus is allowed while typing a negative number, but it is not a number yet. Enter must
  // then leave the slot at 0.25.
  w.EditNumericEditor->setText(Q("-"));
  Key(w.EditNumericEditor, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(Copy("Factor")->VFloat(), 0.25);
}

// ---- dates ----

TEST_F(GUIFormAgentEditorsTest, DateSteppersMoveByPeriodAndAdjustToItsEnds) {
  struct TCase {
    QDate From;
    int Option; // 0 none, 1 beginning, 2 end
    int Part;   // 0 year, 1 half-year, 2 quarter, 3 month
    int Tag;
    QDate To;
  };
  // The date is moved by the period first and then adjusted to the beginning or end of the period
  // it lands in. For 5 September 2012, half a year up gives 5 March 2013, and its half-year ends
  // on 30 June. For 5 February 2012, a quarter down gives 5 November 2011, whose quarter begins on
  // 1 October.
  const TCase cases[] = {
      {QDate(2012, 1, 31), 0, 3, 1, QDate(2012, 2, 29)}, // clamped into February
      {QDate(2012, 12, 15), 0, 3, 1, QDate(2013, 1, 15)},
      {QDate(2012, 1, 15), 1, 3, -1, QDate(2011, 12, 1)},
      {QDate(2012, 3, 5), 0, 1, -1, QDate(2011, 9, 5)}, // back from the first half-year
      {QDate(2012, 3, 5), 1, 1, -1, QDate(2011, 7, 1)},
      {QDate(2012, 9, 5), 2, 1, 1, QDate(2013, 6, 30)},
      {QDate(2012, 11, 5), 2, 2, 1, QDate(2013, 3, 31)},
      {QDate(2012, 2, 5), 1, 2, -1, QDate(2011, 10, 1)},
      {QDate(2012, 5, 20), 0, 2, 1, QDate(2012, 8, 20)},
      {QDate(2012, 5, 20), 2, 0, -1, QDate(2011, 12, 31)},
      {QDate(2012, 5, 20), 1, 0, 1, QDate(2013, 1, 1)},
  };
  const TExternalSlotEditorWidgets& w = W();
  QRadioButton* options[3] = {w.RadioButtonDateEditorNone, w.RadioButtonDateEditorBegin,
                              w.RadioButtonDateEditorEnd};
  // Part picks the row and the direction picks the column, with down at 0 and up at 1. The rows
  // must keep the order year, half-year, quarter, month given for Part.
  QToolButton* buttons[4][2] = {{w.ButtonDateEditorYearDown, w.ButtonDateEditorYearUp},
                                {w.ButtonDateEditorHalfYearDown, w.ButtonDateEditorHalfYearUp},
                                {w.ButtonDateEditorQuarterDown, w.ButtonDateEditorQuarterUp},
                                {w.ButtonDateEditorMonthDown, w.ButtonDateEditorMonthUp}};
  Edit("Start");
  for (const TCase& c : cases) {
    SCOPED_TRACE((c.From.toString(Qt::ISODate) + QLatin1Char(' ') + QString::number(c.Part) +
                  QLatin1Char('/') + QString::number(c.Tag))
                     .toStdString());
    // The start date is written to the slot directly, past the editor, so no case depends on the
    // result of the one before. The editor has to notice the change and step from the new date.
    Copy("Start")->SetVDate(QDateTimeToDateTime(QDateTime(c.From, QTime(0, 0))));
    options[c.Option]->setChecked(true);
    QTest::mouseClick(buttons[c.Part][c.Tag > 0 ? 1 : 0], Qt::LeftButton);
    EXPECT_EQ(DateTimeToQDateTime(Copy("Start")->VDate()).date(), c.To);
    // The calendar has to move along with the slot, including over a change of year.
    EXPECT_EQ(Control()->DateEditorMonthCalendar()->selectedDate(), c.To);
  }
  // Puts the option back to None, the choice that the next test expects to find checked.
  w.RadioButtonDateEditorNone->setChecked(true);
}

TEST_F(GUIFormAgentEditorsTest, TheDateEditorShowsPositionsAndTakesYearsAndCalendarClicks) {
  Edit("Start");
  const TExternalSlotEditorWidgets& w = W();
  EXPECT_EQ(w.EditDateEditorYear->text(), Q("2012"));
  // The labels give the position of 5 March 2012 within its year: first half, first quarter, third
  // month.
  EXPECT_EQ(w.LabelDateEditorHalfYear->text(), Q("Halfyear: 1"));
  EXPECT_EQ(w.LabelDateEditorQuarter->text(), Q("Quarter: 1"));
  EXPECT_EQ(w.LabelDateEditorMonth->text(), Q("Month: 3"));
  EXPECT_TRUE(w.RadioButtonDateEditorNone->isChecked());
  // The year edit takes digits only; Enter keeps month and day, or takes the period's end.
  Type(w.EditDateEditorYear, Q("20x19"));
  // The "x" is dropped and typing goes on, so "20x19" ends up as 2019.
  EXPECT_EQ(w.EditDateEditorYear->text(), Q("2019"));
  Key(w.EditDateEditorYear, Qt::Key_Return);
  // The slot held 5 March 2012, and only its year changes.
  EXPECT_EQ(Copy("Start")->VDate(), EncodeDate(2019, 3, 5));
  w.RadioButtonDateEditorEnd->setChecked(true);
  Type(w.EditDateEditorYear, Q("2018"));
  Key(w.EditDateEditorYear, Qt::Key_Return);
  // In the year field the end of the period means the end of the year, so month and day are
  // replaced by 31 December.
  EXPECT_EQ(Copy("Start")->VDate(), EncodeDate(2018, 12, 31));
  // An empty year changes nothing.
  w.EditDateEditorYear->clear();
  Key(w.EditDateEditorYear, Qt::Key_Return);
  EXPECT_EQ(Copy("Start")->VDate(), EncodeDate(2018, 12, 31));
  emit Control()->DateEditorMonthCalendar()->clicked(QDate(2014, 6, 1));
  // The option for the period's end is still checked here. A date clicked in the calendar is
  // nevertheless taken as it is and not moved to the end of a period.
  EXPECT_EQ(Copy("Start")->VDate(), EncodeDate(2014, 6, 1));
  // A date-time keeps its time of day.
  Edit("Stamp");
  emit Control()->DateEditorMonthCalendar()->clicked(QDate(2015, 1, 2));
  // Date and time of day can simply be added, since a date-time counts whole days and holds the
  // time as a fraction. The slot keeps its 10:00 and gets the new day.
  EXPECT_EQ(Copy("Stamp")->VDateTime(), EncodeDate(2015, 1, 2) + EncodeTime(10, 0, 0));
  w.RadioButtonDateEditorNone->setChecked(true);
}

TEST_F(GUIFormAgentEditorsTest, ADateOutOfRangeIsReportedAndClamped) {
  // The limits are set before the slot is activated, so the calendar has them when the editor
  // opens.
  Copy("Start")->SetLimits(EncodeDate(2000, 1, 1), EncodeDate(2012, 12, 31), true);
  Edit("Start");
  EXPECT_EQ(Control()->DateEditorMonthCalendar()->maximumDate(), QDate(2012, 12, 31));
  QTest::mouseClick(W().ButtonDateEditorYearUp, Qt::LeftButton);
  EXPECT_EQ(Dialog.Captions, QStringList{Q("Range Check")});
  EXPECT_EQ(Dialog.Texts, QStringList{Q("Date is out of range.|Setting nearest allowed value.")});
  // One year up from 5 March 2012 gives 5 March 2013, which is past the limit. A date is then set
  // to the nearest limit, whereas a number out of range keeps its former value.
  EXPECT_EQ(Copy("Start")->VDate(), EncodeDate(2012, 12, 31));
}

// ---- yes and no, lists ----

TEST_F(GUIFormAgentEditorsTest, BooleansAndPlainSelectListsWriteOnClick) {
  Edit("Active");
  const TExternalSlotEditorWidgets& w = W();
  // The captions come from the slot's own texts for true and false, so the test holds for any
  // wording of them.
  EXPECT_EQ(w.RadioButtonBooleanEditorYes->text(), Copy("Active")->BooleanToValueText(true));
  EXPECT_EQ(w.RadioButtonBooleanEditorNo->text(), Copy("Active")->BooleanToValueText(false));
  EXPECT_TRUE(w.RadioButtonBooleanEditorYes->isChecked());
  w.RadioButtonBooleanEditorNo->click();
  EXPECT_FALSE(Copy("Active")->VBoolean());
  w.RadioButtonBooleanEditorYes->click();
  EXPECT_TRUE(Copy("Active")->VBoolean());

  Edit("Choice");
  QListWidget* list = w.ListBoxSmplSelectListEditor;
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentRow(), 1);
  // Changing the current row is enough to write the value. This editor needs neither Enter nor a
  // button.
  list->setCurrentRow(2);
  EXPECT_EQ(Copy("Choice")->Value(), Q("z"));
  EXPECT_EQ(list->currentRow(), 2);
}

TEST_F(GUIFormAgentEditorsTest, ObjectSelectListsChooseARecord) {
  Edit("Unit");
  TSlotSelectListBox* box = Control()->SelectListEditor();
  ASSERT_TRUE(box->isVisibleTo(Window));
  TObjectTree* tree = box->Tree();
  ASSERT_NE(tree, nullptr);
  const QList<TVirtualNode*> nodes = tree->AllNodes();
  ASSERT_EQ(nodes.size(), 3);
  EXPECT_EQ(tree->CellText(nodes.at(0), 0), Q("Euro"));
  // The tree opens with the focus on the record that matches the slot's value, here the first one.
  EXPECT_EQ(tree->GetFocusedObject(), nodes.at(0)->Object());
  TObject* pound = nodes.at(2)->Object();
  tree->SelectNode(nodes.at(2), false);
  // Selecting and focusing a node from code stands in for a click on it. The chosen record's ID is
  // then the slot's value.
  tree->SetFocusedNode(nodes.at(2));
  EXPECT_EQ(Copy("Unit")->Value(), Q("7"));
  EXPECT_EQ(tree->GetFocusedObject(), pound);
  // The filter above the tree narrows the choice.
  box->Control()->MainFilter()->SetText(Q("ur"));
  // "ur" occurs in "Euro" but in neither of the other two names.
  EXPECT_EQ(tree->VisibleCount(), 1);
  // A list count only shows its list: choosing changes nothing.
  Edit("Count");
  // The same box now shows another slot's list, so its tree is asked for again instead of using
  // the pointer from before.
  TObjectTree* counted = box->Tree();
  ASSERT_NE(counted, nullptr);
  const QString before = Copy("Count")->Value();
  // value() gives null for an index outside the list instead of failing, and the check below stops
  // the test in that case.
  TVirtualNode* last = counted->AllNodes().value(counted->VisibleCount() - 1);
  ASSERT_NE(last, nullptr);
  counted->SelectNode(last, false);
  counted->SetFocusedNode(last);
  EXPECT_EQ(Copy("Count")->Value(), before);
}

TEST_F(GUIFormAgentEditorsTest, CheckListsMoveEntriesBetweenIncludeAndExclude) {
  Edit("Items");
  TSlotCheckListBoxes* boxes = Control()->CheckListEditor();
  ASSERT_TRUE(boxes->isVisibleTo(Window));
  // Collects the texts of the first column in the order of the tree, so the comparisons cover
  // order as well as content.
  auto names = [](TObjectTree* ATree) {
    QStringList texts;
    for (TVirtualNode* node : ATree->AllNodes())
      texts << ATree->CellText(node, 0);
    return texts;
  };
  ASSERT_NE(boxes->TreeIn(), nullptr);
  EXPECT_EQ(names(boxes->TreeIn()), QStringList{Q("One")});
  ASSERT_EQ(boxes->TreeOut()->VisibleCount(), 2);
  // The buttons that move everything need at least two entries on their side. Two are unchecked
  // and one is checked, so only All In is enabled.
  EXPECT_TRUE(boxes->ButtonAllIn()->isEnabled());
  EXPECT_FALSE(boxes->ButtonAllOut()->isEnabled());
  // The buttons show their arrow images rather than text.
  for (QToolButton* button :
       {boxes->ButtonAllIn(), boxes->ButtonIn(), boxes->ButtonOut(), boxes->ButtonAllOut()}) {
    // Counting opaque pixels shows that the icon really draws something. An icon without an image
    // would have none.
    EXPECT_GT(OpaquePixels(button->icon()), 20);
    EXPECT_TRUE(button->text().isEmpty());
  }
  // The order is the record list's, which the ordered list "Order" has rearranged.
  QTest::mouseClick(boxes->ButtonAllIn(), Qt::LeftButton);
  EXPECT_EQ(Copy("Items")->Value(), Q("1,3,2"));
  EXPECT_EQ(boxes->TreeOut()->VisibleCount(), 0);
  // With nothing left on the unchecked side, the button for a single entry is disabled too.
  EXPECT_EQ(boxes->ButtonIn()->isEnabled(), false);
  QTest::mouseClick(boxes->ButtonAllOut(), Qt::LeftButton);
  EXPECT_EQ(Copy("Items")->Value(), QString());
  EXPECT_EQ(boxes->TreeOut()->VisibleCount(), 3);
  TObjectTree* out = boxes->TreeOut();
  // The entry is found by its text, because its position depends on the order of the record list.
  for (TVirtualNode* node : out->AllNodes())
    if (out->CellText(node, 0) == Q("Three")) {
      out->SelectNode(node, false);
      out->SetFocusedNode(node);
    }
  QTest::mouseClick(boxes->ButtonIn(), Qt::LeftButton);
  EXPECT_EQ(Copy("Items")->Value(), Q("3"));
  EXPECT_EQ(boxes->TreeIn()->VisibleCount(), 1);
  // One entry left on a side: it moves alone, not with "all".
  EXPECT_FALSE(boxes->ButtonAllOut()->isEnabled());
  EXPECT_TRUE(boxes->ButtonOut()->isEnabled());
  EXPECT_EQ(names(boxes->TreeIn()), QStringList{Q("Three")});
}

TEST_F(GUIFormAgentEditorsTest, OrderedListsMoveTheSelectedEntry) {
  Edit("Order");
  const TExternalSlotEditorWidgets& w = W();
  QListWidget* list = w.ListBoxOrderedListEditor;
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), Q("Three"));
  struct TCase {
    int Row;
    bool Top, Up, Down, Bottom;
  };
  // Top needs an entry below the second, Bottom one above the last but one.
  const TCase states[] = {
      {0, false, false, true, true}, {1, false, true, true, false}, {2, true, true, false, false}};
  // The buttons at indexes 0 to 3 are Top, Up, Down and Bottom. For row 1 of three, Top is off
  // because Up does the same, and Bottom is off because Down does.
  for (const TCase& c : states) {
    SCOPED_TRACE(c.Row);
    list->setCurrentRow(c.Row);
    EXPECT_EQ(w.ButtonOrderedListEditor[0]->isEnabled(), c.Top);
    EXPECT_EQ(w.ButtonOrderedListEditor[1]->isEnabled(), c.Up);
    EXPECT_EQ(w.ButtonOrderedListEditor[2]->isEnabled(), c.Down);
    EXPECT_EQ(w.ButtonOrderedListEditor[3]->isEnabled(), c.Bottom);
  }
  // The loop left row 2 selected, which is "Two". Moving it to the top turns "3,1,2" into "2,3,1",
  // and the selection moves along to row 0.
  QTest::mouseClick(w.ButtonOrderedListEditor[0], Qt::LeftButton);
  EXPECT_EQ(Copy("Order")->Value(), Q("2,3,1"));
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(list->item(0)->text(), Q("Two"));
  // Down acts on the entry that was just moved and is still selected. It changes places with the
  // next one, which gives "3,2,1" and row 1.
  QTest::mouseClick(w.ButtonOrderedListEditor[2], Qt::LeftButton);
  EXPECT_EQ(Copy("Order")->Value(), Q("3,2,1"));
  EXPECT_EQ(list->currentRow(), 1);
}

// ---- files and folders ----

TEST_F(GUIFormAgentEditorsTest, FolderAndFileEditorsWriteTheirEdits) {
  const QString home = HomePath();
  // The folders have to exist on disk, since the folder tree further down can select only what is
  // there.
  ASSERT_TRUE(QDir(home).mkpath(Q("data/in")));
  Edit("Folder");
  const TExternalSlotEditorWidgets& w = W();
  EXPECT_EQ(w.EditFolderEditor->text(), Q("/tmp"));
  Type(w.EditFolderEditor, home + Q("/data/"));
  Key(w.EditFolderEditor, Qt::Key_Return);
  // The slash typed at the end is not kept in the value.
  EXPECT_EQ(Copy("Folder")->Value(), home + Q("/data"));
  // The folder tree writes what it selects.
  w.ShellTreeViewFolderEditor->setCurrentIndex(w.FolderModel->index(home + Q("/data/in")));
  EXPECT_EQ(Copy("Folder")->Value(), home + Q("/data/in"));

  Edit("File");
  // The slot holds one path, which the editor splits into folder and name. Enter joins the two
  // fields again.
  EXPECT_EQ(w.EditFileEditorFolder->text(), Q("/tmp"));
  EXPECT_EQ(w.EditFileEditorFileName->text(), Q("in.csv"));
  Type(w.EditFileEditorFolder, home + Q("/data"));
  Type(w.EditFileEditorFileName, Q("series.csv"));
  Key(w.EditFileEditorFileName, Qt::Key_Return);
  EXPECT_EQ(Copy("File")->Value(), home + Q("/data/series.csv"));
  // A file picked in the list gives folder and name.
  QFile file(home + Q("/data/in/picked.csv"));
  // The file is created before the list is asked for it, because the model has no valid index for
  // a path that does not exist.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  w.ShellListViewFileEditor->setCurrentIndex(w.FileModel->index(home + Q("/data/in/picked.csv")));
  EXPECT_EQ(Copy("File")->Value(), home + Q("/data/in/picked.csv"));
  EXPECT_EQ(w.EditFileEditorFileName->text(), Q("picked.csv"));
  // The view menu switches the list's look.
  w.PopupMenuShellListView->actions().at(0)->trigger();
  // The first entry of the menu is a look with a header, and the second one hides it again.
  EXPECT_FALSE(w.ShellListViewFileEditor->isHeaderHidden());
  w.PopupMenuShellListView->actions().at(1)->trigger();
  EXPECT_TRUE(w.ShellListViewFileEditor->isHeaderHidden());
}

// What is typed into an editor's field is taken when the field is left, by Tab or by a click
// elsewhere, as by Return: a folder typed before Tab and a file name is not lost.
TEST_F(GUIFormAgentEditorsTest, TypedValuesAreTakenOnLeavingTheField) {
  Window->activateWindow();
  // Leaving a field is noticed through its loss of focus, which needs an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
  const QString home = HomePath();
  const TExternalSlotEditorWidgets& w = W();
  const struct {
    const char* Case;
    const char* Slot;
    QList<std::pair<QLineEdit*, QString>> Typed; // in order, each field left after typing
    QString Taken;
  } cases[] = {
      {"a folder", "Folder", {{w.EditFolderEditor, home + Q("/typed")}}, home + Q("/typed")},
      {"a file's folder, then its name",
       "File",
       {{w.EditFileEditorFolder, home + Q("/data")}, {w.EditFileEditorFileName, Q("series.csv")}},
       home + Q("/data/series.csv")},
      {"a file name", "Output", {{w.EditFileNameEditorFileName, Q("typed.csv")}}, Q("typed.csv")},
      {"a year", "Start", {{w.EditDateEditorYear, Q("2019")}}, QString()}, // a date: see below
      {"a number", "Year", {{w.EditNumericEditor, Q("2020")}}, Q("2020")},
  };
  // Each way of leaving is a function that gets the field. The first sends it the Tab key, and the
  // second gives the focus to the grid with the mouse as the reason. std::function lets one with a
  // capture and one without share the table.
  const std::pair<const char*, std::function<void(QWidget*)>> leaves[] = {
      {"Tab", [](QWidget* AField) { QTest::keyClick(AField, Qt::Key_Tab); }},
      {"a click elsewhere", [this](QWidget*) { Grid()->setFocus(Qt::MouseFocusReason); }},
  };
  for (const auto& [leaveName, leave] : leaves)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Case) + ", left by " + leaveName);
      // The copy is reset before each case. The second way of leaving uses the same texts as the
      // first, so without this its values would already be there and the check could not fail.
      Window->RestoreSlots();
      Edit(c.Slot);
      for (const auto& [field, text] : c.Typed) {
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(field->hasFocus());
        Type(field, text);
        leave(field);
        // Events still waiting are handled before the next field gets the focus or the value is
        // compared.
        QApplication::processEvents();
      }
      // Only the year was typed, so month and day come from the restored start value, 5 March. The
      // date itself is compared rather than its text.
      if (QLatin1String(c.Slot) == QLatin1String("Start"))
        EXPECT_EQ(Copy("Start")->VDate(), EncodeDate(2019, 3, 5));
      else
        EXPECT_EQ(Copy(c.Slot)->Value(), c.Taken);
    }
  // A field left untouched writes nothing.
  Window->RestoreSlots();
  Edit("Folder");
  w.EditFolderEditor->setFocus(Qt::MouseFocusReason);
  Grid()->setFocus(Qt::MouseFocusReason);
  // This asks for new values in any slot, so it depends on the copy having been restored just
  // before.
  EXPECT_FALSE(Window->HasNewValues());
}

TEST_F(GUIFormAgentEditorsTest, FileNamesLiveInTheFolderTheAgentGives) {
  const QString home = HomePath();
  QFile file(home + Q("/table.csv"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  Edit("Output");
  const TExternalSlotEditorWidgets& w = W();
  // The folder comes from the agent and is only displayed. The slot itself holds a bare file name,
  // so picking a file from the list gives "table.csv" without its path.
  EXPECT_EQ(w.EditFileNameEditorFolder->text(), home);
  EXPECT_TRUE(w.ShellListViewFileNameEditor->isVisibleTo(Window));
  EXPECT_FALSE(w.LabelFileNameEditorNoFiles->isVisibleTo(Window));
  EXPECT_EQ(w.EditFileNameEditorFileName->text(), Q("out.csv"));
  w.ShellListViewFileNameEditor->setCurrentIndex(w.FileNameModel->index(home + Q("/table.csv")));
  EXPECT_EQ(Copy("Output")->Value(), Q("table.csv"));
  Type(w.EditFileNameEditorFileName, Q("typed.csv"));
  Key(w.EditFileNameEditorFileName, Qt::Key_Return);
  EXPECT_EQ(Copy("Output")->Value(), Q("typed.csv"));
  // Without its folder the list gives way to a note.
  FLists.OutputFolder = home + Q("/missing");
  // The slot is left and activated again, so that the editor asks for the folder once more and
  // finds that it is missing.
  Edit("Title");
  Edit("Output");
  EXPECT_FALSE(w.ShellListViewFileNameEditor->isVisibleTo(Window));
  EXPECT_TRUE(w.LabelFileNameEditorNoFiles->isVisibleTo(Window));
  EXPECT_EQ(w.LabelFileNameEditorNoFiles->text(), Q("No files to display (invalid folder)"));
}

} // namespace
