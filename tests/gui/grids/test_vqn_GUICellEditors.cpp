/*
 * Tests the cell editors one by one, without a grid around them. A test makes a slot, opens an
 * editor on it, plays the user's part with key presses, clicks or direct calls to the inner
 * control, and leaves the cell. What counts is then read from the editor: ValueOnExit gives the
 * text to be stored and ValueHasChanged tells whether the visit altered anything. Dialogs, record
 * stores, agents and the clock are replaced by fakes or callbacks, which are set up before the
 * step that needs them.
 */
#include "gui/grids/vqn_GUICellEditors.h"

#include "FakeServices.h"
#include "FakeSlotAgents.h"
#include "TestUtils.h"

#include "core/series/vqn_Series.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The editors sit in a plain host widget here; the grid's part is the slot-list editor's test.
class TCellEditorTest : public TPemlaTest {
protected:
  // The host has to be shown, because child widgets count as visible only when their parents are.
  void SetUp() override {
    TPemlaTest::SetUp();
    FHost = std::make_unique<QWidget>();
    FHost->resize(400, 120);
    FHost->show();
  }

  // The host is the parent and deletes the editor, so tests keep the plain pointer and never free
  // it. Editors made in the same test lie on top of each other at the same place.
  template <typename TEditor> TEditor* Make() {
    auto* editor = new TEditor(FHost.get(), nullptr);
    editor->setGeometry(0, 0, 300, 22);
    editor->show();
    return editor;
  }

  // Loads a slot as the grid does: bind, enter.
  static void Open(TCustomCellEditor* AEditor, TSlot* ASlot) {
    // The slot has to be bound first, since entering loads the value of the bound slot into the
    // control.
    AEditor->SetSlot(ASlot);
    AEditor->DoEnter();
  }

  // Declared before the host, so it is destroyed after it: the editors go while the slots they
  // were bound to still exist.
  TSlotList FList;
  std::unique_ptr<QWidget> FHost;
};

// ---- the shared protocol ----

TEST_F(TCellEditorTest, EscapeRestoresTheValueOnEnterAndNothingCountsAsChanged) {
  TSlot* slot = FList.AddSlotText(Q("Title"), Q("Title"), Q("old"), true);
  auto* editor = Make<TCellEditorText>();
  Open(editor, slot);
  // With everything selected, the typed text replaces "old" instead of being added to it.
  editor->Edit()->selectAll();
  QTest::keyClicks(editor->Edit(), Q("new"));
  EXPECT_EQ(editor->Caption(), Q("new")); // the edit box mirrors its text in the caption
  // The key alone both cancels and leaves the cell; no DoExit follows, yet the editor must report
  // itself as exited.
  QTest::keyClick(editor->Edit(), Qt::Key_Escape);
  EXPECT_TRUE(editor->Canceled());
  EXPECT_TRUE(editor->Exited());
  EXPECT_FALSE(editor->ValueHasChanged());
  EXPECT_EQ(editor->Edit()->text(), Q("old"));

  // Entering again clears the cancel flag; Enter leaves with the typed text.
  Open(editor, slot);
  editor->Edit()->selectAll();
  QTest::keyClicks(editor->Edit(), Q("new"));
  QTest::keyClick(editor->Edit(), Qt::Key_Return);
  EXPECT_TRUE(editor->ValueHasChanged());
  EXPECT_EQ(editor->ValueOnExit(), Q("new"));
  // Only a plain key is the editor's: Shift+Escape is left to the control.
  int key = Qt::Key_Escape;
  // The key goes in as a variable and is compared afterwards, so the check is that the call leaves
  // it unaltered.
  editor->ControlKeyDown(key, Qt::ShiftModifier);
  EXPECT_EQ(key, int(Qt::Key_Escape));
}

TEST_F(TCellEditorTest, TextEditorGoesThroughTheAgentsConversionsAndHidesPasswords) {
  TSlot* slot = FList.AddSlotText(Q("Password"), Q("Password"), Q("secret"), true);
  auto* editor = Make<TCellEditorText>();
  // The two conversions mirror each other: "secret" is shown as "SECRET", and "OTHER" put into the
  // box leaves as "other". ValueOnExit is therefore in the slot's form, not in the one on screen.
  editor->SetOnSlotValueToEditText([](TSlot* ASlot) { return ASlot->Value().toUpper(); });
  editor->SetOnEditTextToSlotValue([](TSlot*, const QString& AText) { return AText.toLower(); });
  editor->SetPasswordChar(QLatin1Char('*'));
  Open(editor, slot);
  EXPECT_EQ(editor->Edit()->text(), Q("SECRET"));
  EXPECT_EQ(editor->Edit()->echoMode(), QLineEdit::Password);
  editor->Edit()->setText(Q("OTHER"));
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("other"));
  // A null character switches the hiding off again, on an editor that is already open.
  editor->SetPasswordChar(QChar());
  EXPECT_EQ(editor->Edit()->echoMode(), QLineEdit::Normal);
}

TEST_F(TCellEditorTest, FolderAndFileEditorsTakeWhatTheBrowserChose) {
  TSlot* folder = FList.AddSlotFolder(Q("In"), Q("In"), Q("/tmp/a"), true);
  auto* editor = Make<TCellEditorFolder>();
  QString startedAt;
  // The callback stands in for the browse dialog. The path comes in holding the current text, goes
  // out holding the choice, and the result tells whether a choice was made.
  editor->SetOnBrowse([&startedAt](QWidget*, QString& APath) {
    startedAt = APath;
    APath = Q("/data/series");
    return true;
  });
  Open(editor, folder);
  QTest::mouseClick(editor->ButtonBrowse(), Qt::LeftButton);
  EXPECT_EQ(startedAt, Q("/tmp/a"));
  // DoExit is not called here: the accepted choice already shows up in ValueOnExit.
  EXPECT_EQ(editor->ValueOnExit(), Q("/data/series"));

  // A browser closed without a choice leaves the text as it was.
  TSlot* file = FList.AddSlotFile(Q("File"), Q("File"), Q("/tmp/a/b.csv"), true);
  auto* fileEditor = Make<TCellEditorFile>();
  fileEditor->SetOnBrowse([](QWidget*, QString&) { return false; });
  Open(fileEditor, file);
  fileEditor->Browse();
  EXPECT_FALSE(fileEditor->ValueHasChanged());
}

// ---- numbers ----

TEST_F(TCellEditorTest, NumericKeyFilterTakesOnlyWhatTheSlotCanHold) {
  TSlot* integer = FList.AddSlotInteger(Q("Year"), Q("Year"), 0, true);
  TSlot* number = FList.AddSlotFloat(Q("Factor"), Q("Factor"), 0, true);
  auto* editor = Make<TCellEditorNumeric>();
  struct TCase {
    TSlot* Slot;
    double Min;
    double Max;
    const char* Typed;
    const char* Shown;
  };
  // Both limits at 0 mean that there is no range: "-7" is kept whole under 0 and 0, but loses its
  // sign under 0 and 100, where no negative number could be valid.
  const TCase cases[] = {
      {integer, 0, 0, "12,5", "125"},  // no separator in an integer
      {integer, 0, 0, "-7", "-7"},     // a sign in front, without a range
      {integer, 0, 0, "7-", "7"},      // but only in front
      {integer, 0, 100, "-7", "7"},    // a range from 0 up takes no sign
      {number, 0, 0, "1,2,5", "1,25"}, // one separator only
      {number, 0, 0, "3.5x", "35"},    // "." is not the screen separator; letters never
      {number, -5, 5, "--1", "-1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    editor->SetValueMin(c.Min);
    editor->SetValueMax(c.Max);
    Open(editor, c.Slot);
    // Opening has put the slot's value into the box; without clearing it, the typed characters
    // would join that text.
    editor->EditNumeric()->clear();
    // Sent as single key presses on purpose, because setText would bypass the key filter under
    // test.
    QTest::keyClicks(editor->EditNumeric(), Q(c.Typed));
    EXPECT_EQ(editor->EditNumeric()->text(), Q(c.Shown));
  }
  // Clipboard shortcuts are refused too.
  editor->EditNumeric()->setText(Q("12"));
  QTest::keyClick(editor->EditNumeric(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editor->EditNumeric()->text(), Q("12"));
}

TEST_F(TCellEditorTest, NumericValuesRoundRefuseWhatLiesBeyondTheRangeAndSurviveAnUntouchedVisit) {
  TSlot* integer = FList.AddSlotInteger(Q("Year"), Q("Year"), 0, true);
  TSlot* number = FList.AddSlotFloat(Q("Factor"), Q("Factor"), 1234567.891, true);
  auto* editor = Make<TCellEditorNumeric>();
  struct TCase {
    const char* Stored;
    const char* Shown;
  };
  // Integer slots round halves to the even neighbour.
  for (const TCase& c : {TCase{"2,5", "2"}, TCase{"3,5", "4"}, TCase{"x", "0"}}) {
    SCOPED_TRACE(c.Stored);
    integer->SetValue(Q(c.Stored));
    Open(editor, integer);
    EXPECT_EQ(editor->EditNumeric()->text(), Q(c.Shown));
  }

  // Merely visiting a number shown with fewer decimals writes nothing.
  Open(editor, number);
  EXPECT_EQ(editor->EditNumeric()->text(), Q("1234567,89"));
  // The slot holds 1234567.891 but the box shows two decimals. Taking the shown text as the new
  // value would cut the number to 1234567,89 just by passing through the cell.
  editor->DoExit();
  EXPECT_FALSE(editor->ValueHasChanged());
  editor->EditNumeric()->setText(Q("0,5"));
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("0,5"));

  // A typed value beyond the range is refused: the value stays and the user is told once the
  // cell is left.
  TRecordingDialog dialog;
  // Records captions and texts instead of showing a message. It is a local object, so the service
  // pointer is reset at the end of the test.
  Services().DialogPresenter = &dialog;
  editor->SetValueMin(0);
  editor->SetValueMax(100);
  integer->SetValue(Q("50"));
  Open(editor, integer);
  editor->EditNumeric()->setText(Q("250"));
  editor->DoExit();
  EXPECT_FALSE(editor->ValueHasChanged());
  EXPECT_EQ(editor->EditNumeric()->text(), Q("50"));
  // The message must wait for the event loop: right after DoExit nothing has been shown, and only
  // processEvents brings it up. The old value, however, is back in the box at once.
  EXPECT_TRUE(dialog.Texts.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.Captions, QStringList{Q("Range Check")});
  EXPECT_EQ(
      dialog.Texts,
      QStringList{Q("Value is out of range.|Allowed values: 0 to 100.|The former value is kept.")});
  // Within the range it is taken.
  Open(editor, integer);
  // 100 is the upper limit itself, so this also shows that the range includes its ends.
  editor->EditNumeric()->setText(Q("100"));
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("100"));
  Services().DialogPresenter = nullptr;
}

TEST_F(TCellEditorTest, PlusAndMinusStepRepeatAndStopAtTheLimits) {
  TSlot* integer = FList.AddSlotInteger(Q("Count"), Q("Count"), 3, true);
  auto* editor = Make<TCellEditorNumeric>();
  editor->SetValueMin(0);
  editor->SetValueMax(100);
  // The whole run, in steps of 2 from 3: minus gives 1, a tick stops at 0, plus with Shift adds 10
  // times 2 for 20, and plus with Ctrl adds a single step for 22.
  editor->SetIncrement(2);
  Open(editor, integer);
  EXPECT_EQ(editor->ControlPanel()->width(), 47);

  // Pressing steps once immediately and starts the timer that repeats the step while the button is
  // held.
  QTest::mousePress(editor->ButtonMinus(), Qt::LeftButton);
  EXPECT_EQ(editor->EditNumeric()->text(), Q("1"));
  EXPECT_TRUE(editor->Timer()->isActive());
  EXPECT_EQ(editor->Timer()->interval(), 120);
  // Called directly so that the test need not wait for the timer. A full step from 1 would give
  // -1; the lower limit cuts it to 0 and ends the repeating.
  editor->StepValue(); // a timer tick: holding minus counts down to 0 and stops there
  EXPECT_EQ(editor->EditNumeric()->text(), Q("0"));
  EXPECT_FALSE(editor->Timer()->isActive());
  QTest::mouseRelease(editor->ButtonMinus(), Qt::LeftButton);

  QTest::mousePress(editor->ButtonPlus(), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(editor->EditNumeric()->text(), Q("20")); // Shift steps ten increments
  QTest::mouseRelease(editor->ButtonPlus(), Qt::LeftButton);
  EXPECT_FALSE(editor->Timer()->isActive());
  // Ctrl changes only the pace, from 120 to 60 milliseconds; the step stays at one increment.
  QTest::mousePress(editor->ButtonPlus(), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(editor->Timer()->interval(), 60); // Ctrl repeats faster
  QTest::mouseRelease(editor->ButtonPlus(), Qt::LeftButton, Qt::ControlModifier);
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("22"));
}

// ---- yes/no, dates, colours, series keys, clickers ----

TEST_F(TCellEditorTest, BooleanEditorShowsTheSlotsOwnWordsAndWritesOneOrZero) {
  TSafeStringList offOn;
  // The position in the list is the stored value: entry 0 labels the "no" button and entry 1 the
  // "yes" button.
  offOn.AddStrings(QStringList{Q("off"), Q("on")});
  TSlot* plain = FList.AddSlotBoolean(Q("Active"), Q("Active"), true, true);
  TSlot* worded = FList.AddSlotBoolean(Q("Mode"), Q("Mode"), &offOn, false, true);
  auto* editor = Make<TCellEditorBoolean>();

  Open(editor, plain);
  EXPECT_EQ(editor->RadioButtonYes()->text(), Q("yes"));
  EXPECT_TRUE(editor->RadioButtonYes()->isChecked());
  QTest::mouseClick(editor->RadioButtonNo(), Qt::LeftButton);
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("0"));

  Open(editor, worded);
  EXPECT_EQ(editor->RadioButtonYes()->text(), Q("on"));
  EXPECT_EQ(editor->RadioButtonNo()->text(), Q("off"));
  EXPECT_TRUE(editor->RadioButtonNo()->isChecked());
  // Wide enough: both buttons side by side, centred with 14 pixels between them.
  EXPECT_LT(editor->RadioButtonYes()->geometry().right(), editor->RadioButtonNo()->x());
  // QRect::right() is the last pixel inside the button, hence the extra 1: with the left button
  // ending at 99 and the other starting at 114, the gap is 114 - 99 - 1 = 14.
  EXPECT_EQ(editor->RadioButtonNo()->x() - editor->RadioButtonYes()->geometry().right() - 1, 14);
}

TEST_F(TCellEditorTest, DateEditorPicksDatesOrTimesInTheStorageForm) {
  TSlot* none = FList.AddSlotDate(Q("End"), Q("End"), 0, true);
  TSlot* time = FList.AddSlotTime(Q("At"), Q("At"), EncodeTime(10, 30, 0), true);
  auto* editor = Make<TCellEditorDate>();

  // Day 0 is no date: the picker starts at today, and a visit leaves the value as it was.
  FClock.Set(D(2024, 5, 17) + 0.25);
  // Runs once with the form in which the slot stores day 0 and once with no text; neither is a
  // date.
  for (const QString& value : {none->Value(), QString()}) {
    SCOPED_TRACE(value.toStdString());
    none->SetValue(value);
    Open(editor, none);
    EXPECT_FALSE(editor->Picker()->IsTimeKind());
    EXPECT_FALSE(editor->ControlPanel()->isHidden());
    // Today comes from the fixed clock set above, so the expected day does not depend on when the
    // test runs.
    EXPECT_EQ(editor->Picker()->date(), QDate(2024, 5, 17));
    // Today is only a starting point for the picker; leaving without an edit must not turn it into
    // the slot's value.
    editor->DoExit();
    EXPECT_FALSE(editor->ValueHasChanged());
  }
  Open(editor, none);
  editor->Picker()->setDate(QDate(2024, 5, 18));
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("2024-05-18"));
  Open(editor, none);
  editor->Picker()->setDate(QDate(2020, 2, 1));
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("2020-02-01"));
  QTest::mouseClick(editor->ButtonDropDown(), Qt::LeftButton);
  ASSERT_NE(editor->Picker()->calendarWidget(), nullptr);
  EXPECT_TRUE(editor->Picker()->calendarWidget()->isVisible());
  // The calendar is a popup window of its own and is closed here so that it does not stay open
  // during the rest of the test.
  editor->Picker()->calendarWidget()->window()->hide();

  // A Time slot gets a time picker without the drop-down button.
  Open(editor, time);
  EXPECT_TRUE(editor->Picker()->IsTimeKind());
  EXPECT_TRUE(editor->ControlPanel()->isHidden());
  EXPECT_EQ(editor->Picker()->time(), QTime(10, 30, 0));
  editor->Picker()->setTime(QTime(8, 15, 0));
  editor->DoExit();
  // Times are stored with hyphens between hours, minutes and seconds, whatever the picker
  // displays.
  EXPECT_EQ(editor->ValueOnExit(), Q("08-15-00"));
}

TEST_F(TCellEditorTest, DateTypedWithSeparatorsIsReadAsTyped) {
  TSlot* slot = FList.AddSlotDate(Q("End"), Q("End"), 0, true);
  auto* editor = Make<TCellEditorDate>();
  // The expected texts are built with the separator in use, so the first three cases hold under
  // any setting of it.
  const QChar sep = GUIFormatText().FormatSettings1().DateSeparator;
  const QString own = QString(sep);
  // The day is typed first: "3/4/2021" is the third of April and is stored as 2021-04-03. Single
  // digits count as well, so 1, 2 and 2020 become 2020-02-01.
  const struct {
    QString Typed;
    const char* Stored;
  } cases[] = {
      // A full day or month moves on by itself; the separator after it stays in place.
      {Q("01") + own + Q("01") + own + Q("2020"), "2020-01-01"},
      {Q("1") + own + Q("2") + own + Q("2020"), "2020-02-01"},
      {Q("15") + own + Q("03") + own + Q("1999"), "1999-03-15"},
      // Other punctuation is read as the separator.
      {Q("01.01.2020"), "2020-01-01"},
      {Q("3/4/2021"), "2021-04-03"},
      {Q("31.12.2023"), "2023-12-31"},
  };
  // Typed from the day section, or over the whole text after Ctrl+A.
  for (const bool selectAll : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Typed.toStdString() + (selectAll ? " after Ctrl+A" : ""));
      Open(editor, slot);
      editor->Picker()->setFocus();
      // The two starting points differ in what the first digit replaces: the whole text after
      // Ctrl+A, otherwise just the day section.
      if (selectAll)
        QTest::keyClick(editor->Picker(), Qt::Key_A, Qt::ControlModifier);
      else
        editor->Picker()->setSelectedSection(QDateTimeEdit::DaySection);
      QTest::keyClicks(editor->Picker(), c.Typed);
      editor->DoExit();
      EXPECT_EQ(editor->ValueOnExit(), QLatin1String(c.Stored));
    }
}

TEST_F(TCellEditorTest, ColorEditorWritesTheColourNumberAndTakesCustomColours) {
  // 255 is expected to show as Red, so red occupies the lowest byte of the colour number.
  TSlot* slot = FList.AddSlotColor(Q("Colour"), Q("Colour"), 255, true);
  auto* editor = Make<TCellEditorColor>();
  // Takes the place of the colour dialog: it fills in the colour by reference, and true means that
  // the user accepted it.
  editor->ColorBox()->OnPickCustomColor = [](QWidget*, quint32& AColor) {
    AColor = RGBToColor(1, 2, 3);
    return true;
  };
  Open(editor, slot);
  EXPECT_EQ(editor->ColorBox()->currentText(), Q("Red"));
  editor->ColorBox()->setCurrentIndex(editor->ColorBox()->findText(Q("Blue")));
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), QString::number(RGBToColor(0, 0, 255)));

  // A number outside the list is held by the custom entry; text that is no number is black,
  // and entering rewrites the value on enter so that does not count as a change.
  slot->SetValue(QString::number(RGBToColor(10, 20, 30)));
  Open(editor, slot);
  EXPECT_EQ(editor->ColorBox()->currentText(), Q("Custom..."));
  slot->SetValue(Q("abc"));
  Open(editor, slot);
  EXPECT_EQ(editor->ColorBox()->currentText(), Q("Black"));
  editor->DoExit();
  EXPECT_FALSE(editor->ValueHasChanged());

  const int custom = editor->ColorBox()->findText(Q("Custom..."));
  editor->ColorBox()->setCurrentIndex(custom);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // sends it itself to reach the colour callback.
  emit editor->ColorBox()->activated(custom);
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), QString::number(RGBToColor(1, 2, 3)));
}

TEST_F(TCellEditorTest, SeriesKeyEditorRewritesOneLetterPerCombo) {
  TFakeStoreDirectory stores;
  TFakeRecordStore seriesTypes(Q("SeriesType"), 1), displayTypes(Q("DisplayType"), 2),
      frequencies(Q("Frequency"), 3), csaTypes(Q("CSAType"), 4);
  // Each store is registered under its own table name, the key by which it can be looked up.
  for (TFakeRecordStore* store : {&seriesTypes, &displayTypes, &frequencies, &csaTypes}) {
    store->DefineFields({"ID", "Name"});
    stores.LocalStores.insert(store->GetTableName(), store);
  }
  seriesTypes.AddRecord({"1", "Nominal"});
  displayTypes.AddRecord({"0", "Level"});
  frequencies.AddRecord({"0", "Year"});
  frequencies.AddRecord({"2", "Quarter"});
  csaTypes.AddRecord({"0", "Unadjusted"});
  // Has to be in place before the editor opens, as its combos offer the records of these stores.
  Services().Stores = &stores;

  TSlot* slot = FList.AddSlotSeriesKey(Q("Key"), Q("Key"), Q("NA"), true);
  auto* editor = Make<TCellEditorSeriesKey>();
  Open(editor, slot);
  TSeriesKeyComboBox* frequency = editor->Panel(2)->ComboBox();
  EXPECT_EQ(editor->Panel(0)->ComboBox()->currentText(), Q("Nominal"));
  EXPECT_EQ(frequency->currentText(), Q("<none>")); // a missing letter chooses no record
  EXPECT_EQ(frequency->count(), 3);

  frequency->setCurrentIndex(frequency->findText(Q("Quarter")));
  // The key began as "NA", so positions three and four were missing. Choosing Quarter, the record
  // with ID 2, puts its letter third, and the fourth place, still without a choice, is filled with
  // X.
  EXPECT_EQ(editor->Caption(), Q("NA") + TSeries::FrequencyToKey(2) + Q("X"));
  frequency->setCurrentIndex(frequency->findText(Q("<none>")));
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("NAXX"));
  EXPECT_EQ(editor->Panel(0)->width(), editor->width() / 4);
  // The four panels share the width: at 300 pixels each takes 75, and the last one ends at pixel
  // 299.
  EXPECT_EQ(editor->Panel(3)->geometry().right(), editor->width() - 1);
}

TEST_F(TCellEditorTest, AgentClickerShowsTheNamedAgent) {
  TFakeAgentDirectory directory;
  TFakeSlotAgent owner(Q("Model-ID-1"), Q("1"), Q("Model"));
  TFakeSlotAgent item(Q("Item-ID-9"), Q("9"), Q("GDP"));
  // The slot belongs to this owner, and the owner's directory is where the item is listed; both
  // are linked before the slot is made.
  owner.Directory = &directory;
  directory.Agents << &item;
  TSlot* slot = owner.Slots->AddSlotAgent(Q("Source"), Q("Source"), &item, true);
  auto* editor = Make<TCellClickerShowSubject>();
  TObject* shown = nullptr;
  editor->SetOnShowAgent([&shown](TObject* AAgent) { shown = AAgent; });
  Open(editor, slot);
  EXPECT_EQ(editor->Caption(), Q("Item-ID-9"));
  QTest::mouseClick(editor, Qt::LeftButton);
  // The callback must receive the item object itself, not merely its ID, which is what the caption
  // shows.
  EXPECT_EQ(shown, &item);
  // A clicker has no inner control to type into, which is why the click above goes to the editor
  // itself.
  EXPECT_EQ(editor->InputControl(), nullptr);
}

// ---- list editors ----

class TListEditorTest : public TCellEditorTest {
protected:
  // The value lists are filled before the test body runs, since the tests hand them to their
  // slots.
  void SetUp() override {
    TCellEditorTest::SetUp();
    FValues.Fill();
  }
  TSampleValueLists FValues;
};

TEST_F(TListEditorTest, SelectListOverStringsAndRecordsWritesTheEntryOfTheChoice) {
  auto* editor = Make<TCellEditorSelectList>();
  TSlot* strings =
      FList.AddSlotSelectList(Q("Choice"), Q("Choice"), &FValues.Strings, Q("y"), true);
  Open(editor, strings);
  EXPECT_EQ(editor->ComboBox()->currentText(), Q("y"));
  EXPECT_EQ(editor->IndexOffset(), 0);
  editor->SetEditText(Q("q")); // not an entry: the combo keeps its text
  EXPECT_EQ(editor->ComboBox()->currentText(), Q("y"));
  editor->SetItemIndex(2);
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("z"));

  TSlot* records =
      FList.AddSlotSelectListID(Q("Unit"), Q("Unit"), FValues.Units.Records(), 5, true);
  records->SetAllowNA(true);
  Open(editor, records);
  EXPECT_EQ(editor->ComboBox()->itemText(0), Q("<none>"));
  EXPECT_EQ(editor->ComboBox()->currentText(), Q("Dollar"));
  editor->SetItemIndex(3);
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("7"));
  editor->SetItemIndex(0); // "<none>" writes the empty value
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), QString());

  // Typing drops the list down; a choice made in it ends the edit.
  Open(editor, records);
  QTest::keyClick(editor->ComboBox(), Qt::Key_P);
  ASSERT_TRUE(editor->ComboBox()->view()->isVisible());
  EXPECT_FALSE(editor->Exited());
  // The key goes to the dropped-down list, not to the combo. Choosing there closes the list and
  // leaves the cell, again without a DoExit call.
  QTest::keyClick(editor->ComboBox()->view(), Qt::Key_Return);
  EXPECT_FALSE(editor->ComboBox()->view()->isVisible());
  EXPECT_TRUE(editor->Exited());
  EXPECT_EQ(editor->ValueOnExit(), Q("7"));
}

TEST_F(TListEditorTest, SelectListFilteredAndSortedKeepsEachEntrysOwnElement) {
  auto* editor = Make<TCellEditorSelectList>();
  // The filter refuses Dollar, the slot's own value: the list opens on its first entry.
  editor->SetOnIsValidListValue([](TSlot*, int, TObject* AObject) {
    // An entry that is no record gives a null pointer here and is let through; only the record
    // with ID 5 is refused.
    const auto* record = dynamic_cast<const TRecord*>(AObject);
    return !record || record->ID() != Q("5");
  });
  TSlot* records =
      FList.AddSlotSelectListID(Q("Unit"), Q("Unit"), FValues.Units.Records(), 5, true);
  records->SetAllowNA(true);
  Open(editor, records);
  EXPECT_EQ(editor->ComboBox()->count(), 3);
  EXPECT_EQ(editor->ComboBox()->currentText(), Q("<none>"));
  records->SetAllowNA(false);
  Open(editor, records);
  EXPECT_EQ(editor->ComboBox()->currentText(), Q("Euro"));

  // Sorted, filtered strings still write their own entries.
  editor->SetOnIsValidListValue([](TSlot*, int AIndex, TObject*) { return AIndex != 0; });
  editor->SetSorted(true);
  TSafeStringList names;
  // The filter counts positions in this unsorted list: it hides "gamma" at 0. Counted after
  // sorting, position 0 would be "alpha", which the checks below expect to find.
  names.AddStrings(QStringList{Q("gamma"), Q("alpha"), Q("beta")});
  TSlot* strings = FList.AddSlotSelectList(Q("Name"), Q("Name"), &names, Q("beta"), true);
  Open(editor, strings);
  ASSERT_EQ(editor->ComboBox()->count(), 2);
  EXPECT_EQ(editor->ComboBox()->itemText(0), Q("alpha"));
  EXPECT_EQ(editor->ComboBox()->currentText(), Q("beta"));
  // Combo position 0 is entry 1 of the list, so writing "alpha" proves that the choice is traced
  // back to its own entry and not looked up by its position in the combo.
  editor->SetItemIndex(0);
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("alpha"));
}

TEST_F(TListEditorTest, CheckListKeepsEntriesTheFilterHidesAndGrowsWithItsEntries) {
  TSafeStringList letters;
  letters.AddStrings(QStringList{Q("a"), Q("b"), Q("c"), Q("d")});
  TSlot* slot = FList.AddSlotCheckList(Q("Items"), Q("Items"), &letters, Q("a,c"), true);
  auto* editor = Make<TCellEditorCheckList>();
  editor->SetOnIsValidListValue(
      [](TSlot*, int AIndex, TObject*) { return AIndex != 2; }); // hides c
  Open(editor, slot);
  QListWidget* box = editor->CheckListBox();
  ASSERT_EQ(box->count(), 3);
  // One letter for each visible entry, in order: a is checked, b and d are not. The hidden c has
  // no letter, although it is part of the value.
  EXPECT_EQ(editor->CheckValue(), Q("tff"));
  EXPECT_GE(editor->MinHeight(), 3 * box->sizeHintForRow(0) + 1);

  box->item(0)->setCheckState(Qt::Unchecked);
  box->item(2)->setCheckState(Qt::Checked); // d
  EXPECT_EQ(editor->CheckValue(), Q("fft"));
  editor->DoExit();
  // a was unchecked and d checked, while c could not be seen and so could not be unchecked; it
  // stays in the value, and the result follows the order of the list.
  EXPECT_EQ(editor->ValueOnExit(), Q("c,d"));

  // A check list with no value list has nothing to offer.
  TSlot* empty = FList.AddSlotCheckList(Q("None"), Q("None"), nullptr, QString(), true);
  // The same list box is used again, so the three entries of the former slot have to be cleared
  // away.
  Open(editor, empty);
  EXPECT_EQ(box->count(), 0);
}

TEST_F(TListEditorTest, OrderedListMovesEntriesAndWritesTheNewOrder) {
  TFakeRecordStore items(Q("Item"), 11);
  items.DefineFields({"ID", "Name"});
  items.AddRecord({"1", "One"});
  items.AddRecord({"2", "Two"});
  items.AddRecord({"3", "Three"});
  // The value is a list of record IDs in their chosen order, so the box shows Three, One, Two
  // whatever the order in the store.
  TSlot* slot = FList.AddSlotOrderedList(Q("Order"), Q("Order"), items.Records(), Q("3,1,2"), true);
  auto* editor = Make<TCellEditorOrderedList>();
  QList<QPair<int, int>> moves;
  // Receives the old and the new position of each move, which also lets the test see that a
  // refused move reports nothing.
  editor->SetOnMoveListItem([&moves](int ACur, int ANew) { moves.append({ACur, ANew}); });
  Open(editor, slot);
  ASSERT_EQ(editor->ListBox()->count(), 3);
  EXPECT_EQ(editor->ListBox()->item(0)->text(), Q("Three"));
  EXPECT_TRUE(editor->MovingEnabled());
  EXPECT_GE(editor->MinHeight(), 55);

  // "move up" on the first and "move down" on the last do nothing.
  editor->SetItemIndex(0);
  editor->UpdateMenuItems();
  EXPECT_FALSE(editor->MenuItemUp()->isEnabled());
  EXPECT_TRUE(editor->MenuItemDown()->isEnabled());
  // Triggering a disabled QAction has no effect, so the first entry stays where it is.
  editor->MenuItemUp()->trigger();
  editor->SetItemIndex(2);
  // UpdateMenuItems has not been called since the choice moved to the last entry, so the move must
  // be refused even if the menu item is still enabled from before.
  editor->MenuItemDown()->trigger();
  EXPECT_TRUE(moves.isEmpty());

  editor->UpdateMenuItems();
  EXPECT_FALSE(editor->MenuItemDown()->isEnabled());
  // Takes the order from 3,1,2 to 2,3,1, and the selection follows the moved entry to position 0.
  editor->MenuItemTop()->trigger();
  EXPECT_EQ(moves, (QList<QPair<int, int>>{{2, 0}}));
  EXPECT_EQ(editor->ItemIndex(), 0);
  editor->SetItemIndex(1);
  editor->UpdateMenuItems();
  // Entry 1 is now ID 3; sending it to the bottom turns 2,3,1 into 2,1,3.
  editor->MenuItemBottom()->trigger();
  editor->DoExit();
  EXPECT_EQ(editor->ValueOnExit(), Q("2,1,3"));
  // Separators are actions as well, so they count in the size and in the positions used below.
  ASSERT_EQ(editor->PopupMenuMove()->actions().size(), 6);
  EXPECT_EQ(editor->PopupMenuMove()->actions().at(0)->text(), Q("send to top"));
  EXPECT_TRUE(editor->PopupMenuMove()->actions().at(1)->isSeparator());
  EXPECT_EQ(editor->PopupMenuMove()->actions().at(5)->text(), Q("send to bottom"));
}

} // namespace
