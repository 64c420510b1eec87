/*
 * Tests a grid that shows an agent's slots one to a row and edits each value in an editor chosen
 * by data type. The fixture fills an agent with sample slots, clones them into a working copy and
 * builds the grid over that copy, so edits land in the copy while the agent's slots stay as they
 * were. A typical test shows the grid, opens a slot's value cell by name, works the editor's
 * controls with simulated keys and clicks, and presses Enter. It then compares the slot's stored
 * value with the text in the cell, which are often formatted differently. Two name lists let a
 * test make slots read-only or invalid while it runs.
 */
#include "gui/grids/vqn_GUISlotListEditor.h"

#include "FakeServices.h"
#include "FakeSlotAgents.h"
#include "TestUtils.h"

#include "core/series/vqn_Series.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The agent window's side of the working copy: the list's owner that names the agent.
class TWindowOwner : public ISlotListOwner {
public:
  // Keeps the pointer without owning the agent. The fixture declares the agent before this owner,
  // so the agent outlives it.
  explicit TWindowOwner(ISlotAgent* AAgent) : FAgent(AAgent) {}
  ISlotAgent* SlotListAgent() const override { return FAgent; }

private:
  ISlotAgent* FAgent{nullptr};
};

// An agent with a slot of every data type, a group, a read-only and a system slot, its
// window's working copy of them, and the grid over that copy.
class TSlotListEditorTest : public TPemlaTest {
protected:
  // Builds from the bottom up: code tables and sample lists, then the agent's slots, then the
  // copy, then the grid.
  void SetUp() override {
    TPemlaTest::SetUp();
    MakeCodeTables();
    FValues.Fill();
    FAgent.Directory = &FDirectory;
    FDirectory.Agents << &FSource;

    // The order of the slots gives the order of the rows, and tests count on it: the first five
    // are the system slot, a header, Title, Folder and File, and the last is Target, the child of
    // a collapsed group.
    TSlotList* l = FAgent.Slots.get();
    l->AddSlotText(Q("SYSTEM Identity"), Q("Identity"), Q("Model-ID-1"), false)->SetSystem(true);
    l->AddSlotHeader(Q("Header General"), Q("General"));
    l->AddSlotText(Q("Title"), Q("Title"), Q("GDP report"), true);
    l->AddSlotFolder(Q("Folder"), Q("Input folder"), Q("/tmp/in"), true);
    l->AddSlotFile(Q("File"), Q("Input file"), Q("/tmp/in/a.csv"), true);
    l->AddSlotDate(Q("Start"), Q("Start date"), EncodeDate(2012, 3, 5), true);
    l->AddSlotDate(Q("End"), Q("End date"), 0, true);
    l->AddSlotInteger(Q("Year"), Q("Base year"), 2010, true)->SetLimits(2000, 2030, false);
    l->AddSlotFloat(Q("Factor"), Q("Factor"), 0.25, true);
    l->AddSlotBoolean(Q("Active"), Q("Active"), true, true);
    l->AddSlotSelectList(Q("Choice"), Q("Choice"), &FValues.Strings, Q("y"), true);
    l->AddSlotSelectListID(Q("Unit"), Q("Unit"), FValues.Units.Records(), 3, true)
        ->SetAllowNA(true);
    l->AddSlotCheckList(Q("Items"), Q("Items"), &FValues.Letters, Q("a,c"), true);
    l->AddSlotAgent(Q("Source"), Q("Source"), &FSource, true);
    l->AddSlotListCount(Q("Count"), Q("Units"), FValues.Units.Records());
    l->AddSlotDateTime(Q("Stamp"), Q("Stamp"), EncodeDate(2012, 3, 5) + EncodeTime(10, 0, 0), true);
    l->AddSlotOrderedList(Q("Order"), Q("Order"), FValues.Items.Records(), Q("3,1,2"), true);
    l->AddSlotHeader(Q("Header Output"), Q("Output"));
    l->AddSlotFileName(Q("Output"), Q("Output file"), Q("out.csv"), true);
    l->AddSlotTime(Q("At"), Q("Run at"), EncodeTime(10, 30, 0), true);
    l->AddSlotColor(Q("Colour"), Q("Colour"), 255, true);
    l->AddSlotSeriesKey(Q("Key"), Q("Series"), Q("NAQU"), true);
    l->AddSlotText(Q("Fixed"), Q("Fixed"), Q("cannot change"), false);
    // Slots with the same group index form a group whose first slot is the master row: Detailed
    // leads Depth and Note, and Export leads Target.
    l->AddSlotBoolean(Q("Detailed"), Q("Detailed"), false, true)->SetGroupIndex(0);
    l->AddSlotInteger(Q("Depth"), Q("Depth"), 2, true)->SetGroupIndex(0);
    l->AddSlotText(Q("Note"), Q("Note"), Q("none"), true)->SetGroupIndex(0);
    l->AddSlotBoolean(Q("Export"), Q("Export"), false, true)->SetGroupIndex(1);
    l->AddSlotText(Q("Target"), Q("Target"), Q("x.csv"), true)->SetGroupIndex(1);

    // Cloned once the agent's list is complete. The two lists have to match, since the grid does
    // not build over a copy that differs from its agent.
    FCopy.Clone(l);
    // The callbacks look into the name lists when they are called, so a test can add a name later.
    // The cells show the change after UpdateSlot or Build.
    FCopy.SetOnSlotGetEditable([this](TSlot* ASlot) {
      return !FReadOnly.contains(ASlot->Name()) && ASlot->InitEditable();
    });
    FCopy.SetOnSlotGetValid([this](TSlot* ASlot, const QString& AValue, TObject*) {
      return !FInvalid.contains(ASlot->Name()) && AValue != SlotNAText();
    });
    FGrid = std::make_unique<TSlotListEditor>(&FAgent, &FCopy);
    FGrid->Init();
    // Set before Build, which fills in the cell texts; set later, it takes UpdateSlotValueTexts to
    // show.
    FGrid->SetOnGetSlotValueText([](TSlot* ASlot) { return SlotValueDisplayText(ASlot); });
    FGrid->Build();
  }

  // The grid goes first, while the copy and the stores it works with are still there. The global
  // pointer to the stores is then cleared, because they end with the fixture.
  void TearDown() override {
    FGrid.reset();
    Services().Stores = nullptr;
    TPemlaTest::TearDown();
  }

  void MakeCodeTables() {
    // The four tables share one layout and are registered under their table names. The directory
    // gets pointers to the fixture's own members.
    for (TFakeRecordStore* store : {&FSeriesTypes, &FDisplayTypes, &FFrequencies, &FCSATypes}) {
      store->DefineFields({"ID", "Name"});
      FStores.LocalStores.insert(store->GetTableName(), store);
    }
    FSeriesTypes.AddRecord({"1", "Nominal"});
    FSeriesTypes.AddRecord({"2", "Volume"});
    FDisplayTypes.AddRecord({"0", "Level"});
    FFrequencies.AddRecord({"0", "Year"});
    FFrequencies.AddRecord({"2", "Quarter"});
    FFrequencies.AddRecord({"3", "Month"});
    FCSATypes.AddRecord({"0", "Unadjusted"});
    Services().Stores = &FStores;
  }

  // Waits until the window is active and not merely visible, because Qt gives the keyboard focus
  // to widgets of the active window, and the tests find the editor's control through that focus.
  void Show(int AWidth = 520, int AHeight = 720) {
    FGrid->resize(AWidth, AHeight);
    FGrid->show();
    FGrid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FGrid.get()));
    FGrid->setFocus();
  }

  TSlot* Slot(const char* AName) const { return FCopy.GetSlotByName(Q(AName)); }
  // Negative when the slot has no row, for instance because the host hides it. A collapsed slot
  // does have a row, a hidden one.
  int Row(const char* AName) const { return FGrid->RowOfSlot(Slot(AName)); }
  // The text as displayed, which can differ from Slot(name)->Value(): 2020-02-01 is shown as
  // 01.02.2020.
  QString Shown(const char* AName) const {
    return FGrid->Model()->CellText(Row(AName), TSlotListEditor::ColValue);
  }

  // Opens the value cell of a slot the way a click does.
  TCustomCellEditor* Open(const char* AName) {
    const int row = Row(AName);
    FGrid->SetCurrentCell(row, TSlotListEditor::ColValue);
    // Null means that the grid refused to edit. One editor serves all slots of its kind, as Title
    // and Stamp both open the text editor, so a pointer from an earlier call may by now belong to
    // another slot.
    if (!FGrid->EditCell(row, TSlotListEditor::ColValue)) return nullptr;
    return FGrid->GetActiveEditor();
  }

  // Leaves the open editor with Enter, which commits it.
  void PressEnter() {
    // The key goes to the widget with the focus, since an editor is a panel whose inner control
    // takes the keys.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Return);
  }

  TFakeStoreDirectory FStores;
  TFakeRecordStore FSeriesTypes{Q("SeriesType"), 1};
  TFakeRecordStore FDisplayTypes{Q("DisplayType"), 2};
  TFakeRecordStore FFrequencies{Q("Frequency"), 3};
  TFakeRecordStore FCSATypes{Q("CSAType"), 4};
  TSampleValueLists FValues;
  TFakeAgentDirectory FDirectory;
  TFakeSlotAgent FSource{Q("Item-ID-9"), Q("9"), Q("GDP")};
  TFakeSlotAgent FAgent{Q("Model-ID-1"), Q("1"), Q("Model")};
  // The agent, this owner, the copy and the grid each point to the one before. Fields are
  // destroyed in reverse order, so that order must stay.
  TWindowOwner FOwner{&FAgent};
  TSlotList FCopy{&FOwner};
  // Names that the copy's callbacks treat as read-only, and below them those treated as invalid;
  // both start out empty.
  QStringList FReadOnly;
  QStringList FInvalid;
  std::unique_ptr<TSlotListEditor> FGrid;
};

// ---- editing every data type ----

TEST_F(TSlotListEditorTest, EditsEveryDataTypeInItsOwnEditor) {
  Show();
  // Takes the place of a folder dialog: it sets the path and returns true, as if the user had
  // confirmed.
  FGrid->SlotEditorFolder()->SetOnBrowse([](QWidget*, QString& APath) {
    APath = Q("/data/series");
    return true;
  });
  // One row per data type: the slot, the editor it must open, the action in that editor, the
  // stored value and the cell text. A null Shown leaves the cell text unchecked.
  struct TCase {
    const char* Slot;
    std::function<TCustomCellEditor*(TSlotListEditor&)> Editor;
    std::function<void(TCustomCellEditor*)>
        Edit; // ends with the edit still open, or commits itself
    const char* Value;
    const char* Shown;
  };
  // Sends real key strokes, so the control's own input rules apply. Selecting the text first makes
  // them replace the old value.
  auto typeInto = [](QLineEdit* AEdit, const char* AText) {
    AEdit->selectAll();
    QTest::keyClicks(AEdit, Q(AText));
  };
  const TCase cases[] = {
      {"Title", &TSlotListEditor::SlotEditorText,
       [&](TCustomCellEditor* E) {
         typeInto(static_cast<TCellEditorText*>(E)->Edit(), "Budget 2025");
       },
       "Budget 2025", "Budget 2025"},
      {"Folder", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorFolder(); },
       [](TCustomCellEditor* E) {
         QTest::mouseClick(static_cast<TCellEditorFolder*>(E)->ButtonBrowse(), Qt::LeftButton);
       },
       "/data/series", "/data/series"},
      {"File", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorFile(); },
       [&](TCustomCellEditor* E) {
         typeInto(static_cast<TCellEditorFile*>(E)->Edit(), "/tmp/b.csv");
       },
       "/tmp/b.csv", "/tmp/b.csv"},
      {"End", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorDate(); },
       [](TCustomCellEditor* E) {
         // The value is stored year first and shown day first.
         static_cast<TCellEditorDate*>(E)->Picker()->setDate(QDate(2020, 2, 1));
       },
       "2020-02-01", "01.02.2020"},
      {"Year", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorNumeric(); },
       [&](TCustomCellEditor* E) {
         typeInto(static_cast<TCellEditorNumeric*>(E)->EditNumeric(), "2015");
       },
       "2015", "2015"},
      {"Factor", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorNumeric(); },
       [&](TCustomCellEditor* E) {
         // The decimal comma is stored as it was typed.
         typeInto(static_cast<TCellEditorNumeric*>(E)->EditNumeric(), "3,75");
       },
       "3,75", "3,75"},
      {"Active", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorBoolean(); },
       [](TCustomCellEditor* E) {
         QTest::mouseClick(static_cast<TCellEditorBoolean*>(E)->RadioButtonNo(), Qt::LeftButton);
       },
       "0", "no"},
      {"Choice", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorSelectList(); },
       [](TCustomCellEditor* E) { static_cast<TCellEditorSelectList*>(E)->SetItemIndex(2); }, "z",
       "z"},
      {"Unit", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorSelectList(); },
       [](TCustomCellEditor* E) { static_cast<TCellEditorSelectList*>(E)->SetItemIndex(2); }, "5",
       "Dollar"},
      {"Items", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorCheckList(); },
       [](TCustomCellEditor* E) {
         // The slot starts as "a,c". The newly checked b goes to the end, so the value keeps the
         // order of checking and not that of the list.
         static_cast<TCellEditorCheckList*>(E)->CheckListBox()->item(1)->setCheckState(Qt::Checked);
       },
       "a,c,b", "3 checked entries"},
      {"Stamp", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorText(); },
       [&](TCustomCellEditor* E) {
         // A date with a time is edited as text in its stored form, with hyphens in the time as
         // well; the cell shows colons.
         typeInto(static_cast<TCellEditorText*>(E)->Edit(), "2013-01-02 08-00-00");
       },
       "2013-01-02 08-00-00", "02.01.2013 08:00:00"},
      {"Order", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorOrderedList(); },
       [](TCustomCellEditor* E) {
         auto* editor = static_cast<TCellEditorOrderedList*>(E);
         // Item 1 of 3,1,2 is the 1; moved to the top it gives 1,3,2.
         editor->SetItemIndex(1);
         editor->UpdateMenuItems();
         editor->MenuItemTop()->trigger();
       },
       "1,3,2", "3 entries"},
      {"Output", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorText(); },
       [&](TCustomCellEditor* E) {
         typeInto(static_cast<TCellEditorText*>(E)->Edit(), "result.csv");
       },
       "result.csv", "result.csv"},
      {"At", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorDate(); },
       [](TCustomCellEditor* E) {
         // Times share the date editor, whose picker takes a time here in place of a date.
         static_cast<TCellEditorDate*>(E)->Picker()->setTime(QTime(8, 15, 0));
       },
       "08-15-00", "08:15:00"},
      {"Colour", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorColor(); },
       [](TCustomCellEditor* E) {
         // Blue is stored as 16711680, which is 255 times 65536: blue sits in the high byte and
         // red in the low one. The cell shows the plain number.
         QComboBox* box = static_cast<TCellEditorColor*>(E)->ColorBox();
         box->setCurrentIndex(box->findText(Q("Blue")));
       },
       "16711680", "16711680"},
      {"Key", [](TSlotListEditor& G) -> TCustomCellEditor* { return G.SlotEditorSeriesKey(); },
       [](TCustomCellEditor* E) {
         // The panels count from 0, so this one holds the third part of the key: Month in place of
         // Quarter turns NAQU into NAMU.
         QComboBox* frequency = static_cast<TCellEditorSeriesKey*>(E)->Panel(2)->ComboBox();
         frequency->setCurrentIndex(frequency->findText(Q("Month")));
       },
       "NAMU", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Slot);
    TCustomCellEditor* editor = Open(c.Slot);
    ASSERT_NE(editor, nullptr);
    // Compares pointers: the slot must open the grid's one editor of that kind and not a second
    // one like it.
    EXPECT_EQ(editor, c.Editor(*FGrid));
    EXPECT_EQ(editor->Slot(), Slot(c.Slot));
    // The editor has to cover the value cell exactly, or parts of the old text would show beside
    // it.
    EXPECT_EQ(editor->geometry(), FGrid->CellRect(Row(c.Slot), TSlotListEditor::ColValue));
    c.Edit(editor);
    // Some edits, such as choosing a folder, may commit by themselves. Enter is sent only while an
    // editor is open; otherwise it would go to the grid.
    if (FGrid->IsEditing()) PressEnter();
    EXPECT_FALSE(FGrid->IsEditing());
    EXPECT_EQ(Slot(c.Slot)->Value(), Q(c.Value));
    if (c.Shown) EXPECT_EQ(Shown(c.Slot), Q(c.Shown));
    EXPECT_TRUE(FGrid->IsNewValue(Slot(c.Slot)));
    // The agent's own slot stays as it was until the host confirms the copy.
    EXPECT_NE(FAgent.Slots->GetSlotByName(Q(c.Slot))->Value(), Q(c.Value));
  }
  // Key is the last case, so this editor still holds its result.
  EXPECT_EQ(FGrid->SlotEditorSeriesKey()->Caption(), Q("NAMU"));
}

TEST_F(TSlotListEditorTest, SlotsWithoutEditorOrRightsOpenNothing) {
  Show();
  // ListCount slots are never editable, nor are read-only slots; headers are one merged cell.
  for (const char* name : {"Count", "Fixed"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Open(name), nullptr);
    EXPECT_TRUE(FGrid->Model()->IsCellReadOnly(Row(name), TSlotListEditor::ColValue));
    // The hint that invites a click is left out where a click would do nothing.
    EXPECT_EQ(FGrid->Model()->CellHint(Row(name), TSlotListEditor::ColValue), QString());
  }
  const int header = Row("Header Output");
  ASSERT_GE(header, 0);
  // The rectangle is column, row, columns, rows: the header's merge starts in column 1 and takes
  // four columns. Its text and bold style sit in ColSpacer.
  EXPECT_EQ(FGrid->Model()->SpanAt(header, TSlotListEditor::ColValue), QRect(1, header, 4, 1));
  EXPECT_EQ(FGrid->Model()->CellText(header, TSlotListEditor::ColSpacer), Q("Output"));
  EXPECT_TRUE(FGrid->Model()->CellStyle(header, TSlotListEditor::ColSpacer).Bold);
  // The value column lies under the merge, so a header opens nothing there either.
  EXPECT_FALSE(FGrid->EditCell(header, TSlotListEditor::ColValue));
}

// Keys typed on a read-only slot's value change nothing and move nowhere: another slot whose
// value starts with what was typed keeps its row and its value.
TEST_F(TSlotListEditorTest, KeysTypedOnAReadOnlySlotMoveNowhere) {
  Show();
  FGrid->SetActiveSlotIndex(Slot("Fixed")->Index());
  FGrid->SetCurrentCell(Row("Fixed"), TSlotListEditor::ColValue);
  FGrid->setFocus();
  // Output holds "out.csv", so a search for the typed letters would jump to its row.
  QTest::keyClicks(FGrid.get(), Q("out"));
  QTest::keyClick(FGrid.get(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(FGrid->CurrentRow(), Row("Fixed"));
  EXPECT_FALSE(FGrid->EditMode());
  EXPECT_EQ(Slot("Output")->Value(), Q("out.csv"));
  EXPECT_EQ(Slot("Fixed")->Value(), Q("cannot change"));
}

TEST_F(TSlotListEditorTest, AgentClickerShowsTheAgentAndWritesNothing) {
  Show();
  TObject* shown = nullptr;
  // The host's callback receives the agent; the editor itself has nothing to write.
  FGrid->SetOnShowAgent([&shown](TObject* AAgent) { shown = AAgent; });
  TCustomCellEditor* editor = Open("Source");
  ASSERT_EQ(editor, FGrid->SlotEditorShowAgent());
  EXPECT_EQ(editor->palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(Shown("Source"), Q("GDP"));
  // A single click hands over the agent and ends the edit, leaving the slot without a new value.
  QTest::mouseClick(editor, Qt::LeftButton);
  EXPECT_EQ(shown, &FSource);
  EXPECT_FALSE(FGrid->IsEditing());
  EXPECT_FALSE(FGrid->IsNewValue(Slot("Source")));
}

// The editors are made when first opened: a conversion reaches an editor made before it was set
// as well as one made after.
TEST_F(TSlotListEditorTest, ConversionsReachEditorsMadeBeforeAndAfter) {
  Show();
  // Makes the text editor before the conversion is set; the folder editor is made after it, in the
  // loop.
  ASSERT_NE(Open("Title"), nullptr);
  FGrid->EndEdit(false);
  FGrid->SetOnSlotValueToEditText([](TSlot* ASlot) { return Q("<") + ASlot->Value() + Q(">"); });
  for (const char* name : {"Title", "Folder"}) {
    SCOPED_TRACE(name);
    // The cast has to succeed for Folder too, whose editor is a kind of text editor with a button.
    auto* text = qobject_cast<TCellEditorText*>(Open(name));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Edit()->text(), Q("<") + Slot(name)->Value() + Q(">"));
    // Cancelled, because a commit would write the text with its brackets into the slot.
    FGrid->EndEdit(false);
  }
}

// ---- keys, cancelling, refusing ----

TEST_F(TSlotListEditorTest, KeysMoveTheEditorCancelAndCommit) {
  Show();
  auto* text = static_cast<TCellEditorText*>(Open("Title"));
  ASSERT_NE(text, nullptr);
  text->Edit()->selectAll();
  QTest::keyClicks(text->Edit(), Q("changed"));
  // Esc drops the typed text and closes the editor.
  QTest::keyClick(text->Edit(), Qt::Key_Escape);
  EXPECT_FALSE(FGrid->IsEditing());
  EXPECT_EQ(Slot("Title")->Value(), Q("GDP report"));

  // Down writes and opens the editor of the next row.
  text = static_cast<TCellEditorText*>(Open("Title"));
  text->Edit()->setText(Q("first"));
  // The key is sent to the line edit, so the editor has to pass it on to the grid, which commits,
  // moves down and opens the next editor.
  QTest::keyClick(text->Edit(), Qt::Key_Down);
  EXPECT_EQ(Slot("Title")->Value(), Q("first"));
  ASSERT_TRUE(FGrid->IsEditing());
  EXPECT_EQ(FGrid->CurrentRow(), Row("Folder"));
  EXPECT_EQ(FGrid->GetActiveEditor(), FGrid->SlotEditorFolder());
  EXPECT_EQ(FGrid->ActiveSlot(), Slot("Folder"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(FGrid->CurrentRow(), Row("Title"));
  EXPECT_EQ(FGrid->GetActiveEditor(), FGrid->SlotEditorText());

  // Down on the last row ends the edit and opens the editor again on the same row.
  PressEnter();
  const int last = Row("Export");
  ASSERT_EQ(last, FGrid->Model()->RowCount() - 2); // its collapsed child is the hidden last row
  // Below Export there is just a hidden row, so Down finds no row to move to.
  ASSERT_NE(Open("Export"), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(FGrid->CurrentRow(), last);
  EXPECT_EQ(FGrid->GetActiveEditor(), FGrid->SlotEditorBoolean());
  PressEnter();
  EXPECT_FALSE(FGrid->IsEditing());
}

TEST_F(TSlotListEditorTest, LeavingTheGridForAnotherControlCommits) {
  QWidget window;
  QLineEdit other(&window);
  FGrid->setParent(&window);
  FGrid->setGeometry(0, 30, 500, 600);
  window.resize(500, 640);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* text = static_cast<TCellEditorText*>(Open("Title"));
  ASSERT_NE(text, nullptr);
  // Checked first, since the commit below is set off by the focus leaving the editor.
  ASSERT_TRUE(text->Edit()->hasFocus());
  text->Edit()->setText(Q("left behind"));
  other.setFocus(Qt::MouseFocusReason);
  EXPECT_FALSE(FGrid->IsEditing());
  EXPECT_EQ(Slot("Title")->Value(), Q("left behind"));
  // A QWidget deletes its children. The grid belongs to the fixture's unique_ptr, so it must leave
  // the window before the window is destroyed, or it would be deleted twice.
  FGrid->setParent(nullptr);
}

TEST_F(TSlotListEditorTest, RefusesWhatASlotCannotTake) {
  Show();
  QSignalSpy rejected(FGrid.get(), &TGrid::editRejected);
  // The numeric editor refuses characters, and a value beyond the range with its message.
  TRecordingDialog dialog;
  // Records the messages in place of showing dialogs, which would wait for an answer. The pointer
  // is cleared below, before the recorder goes out of scope.
  Services().DialogPresenter = &dialog;
  auto* numeric = static_cast<TCellEditorNumeric*>(Open("Year"));
  ASSERT_NE(numeric, nullptr);
  EXPECT_EQ(numeric->ValueMin(), 2000);
  EXPECT_EQ(numeric->ValueMax(), 2030);
  numeric->EditNumeric()->selectAll();
  // The minus, the comma and the x are refused as they are typed, which leaves 2999. That is made
  // of valid characters but lies above the limit of 2030, so it is stopped on Enter.
  QTest::keyClicks(numeric->EditNumeric(), Q("-2,9x99"));
  EXPECT_EQ(numeric->EditNumeric()->text(), Q("2999"));
  PressEnter();
  QCoreApplication::processEvents();
  EXPECT_EQ(Slot("Year")->Value(), Q("2010"));
  EXPECT_EQ(dialog.Captions, QStringList{Q("Range Check")});
  Services().DialogPresenter = nullptr;

  // The select-only combo takes no typed text.
  auto* select = static_cast<TCellEditorSelectList*>(Open("Choice"));
  ASSERT_NE(select, nullptr);
  EXPECT_FALSE(select->ComboBox()->isEditable());
  PressEnter();
  EXPECT_EQ(Slot("Choice")->Value(), Q("y"));

  // A slot that turned read-only while its editor was open keeps its value.
  auto* text = static_cast<TCellEditorText*>(Open("Title"));
  text->Edit()->setText(Q("late"));
  // The callback is asked again on commit, so the name added now locks the slot although its
  // editor is already open.
  FReadOnly << Q("Title");
  PressEnter();
  EXPECT_EQ(Slot("Title")->Value(), Q("GDP report"));
  // The spy has been watching since the start of the test, so the range check above did not come
  // through this signal; argument 0 is the row.
  ASSERT_EQ(rejected.count(), 1);
  EXPECT_EQ(rejected.at(0).at(0).toInt(), Row("Title"));
  EXPECT_EQ(Shown("Title"), Q("GDP report"));
}

TEST_F(TSlotListEditorTest, WritesAValueEqualToTheShownText) {
  Show();
  // The cell shows a masked text; a new value that happens to read like it is still written.
  FGrid->SetOnGetSlotValueText([](TSlot* ASlot) {
    return ASlot->Name() == Q("Title") ? Q("*****") : SlotValueDisplayText(ASlot);
  });
  // The cell texts were made by Build with the earlier callback and have to be made again.
  FGrid->UpdateSlotValueTexts();
  auto* text = static_cast<TCellEditorText*>(Open("Title"));
  ASSERT_NE(text, nullptr);
  // The same as the masked cell text, but not the same as the slot's value, "GDP report".
  // Comparing with the cell would take this for no change and lose the edit.
  text->Edit()->setText(Q("*****"));
  PressEnter();
  EXPECT_EQ(Slot("Title")->Value(), Q("*****"));
}

TEST_F(TSlotListEditorTest, AHostThatRebuildsOnEveryChangeSeesOneWrite) {
  Show();
  QStringList changes;
  FCopy.SetOnSlotValueChangedSync([this, &changes](TSlot* ASlot) {
    changes << ASlot->Name() + Q("=") + ASlot->Value();
    // Rebuilds the grid in the middle of the commit, while the editor is still closing and the
    // move to the next row is still to come.
    FGrid->Build();
  });
  auto* text = static_cast<TCellEditorText*>(Open("Title"));
  ASSERT_NE(text, nullptr);
  text->Edit()->setText(Q("rebuilt"));
  QTest::keyClick(text->Edit(), Qt::Key_Down);
  // One entry means that the rebuild did not cause the closing editor to write a second time. The
  // move to Folder must outlast it too.
  EXPECT_EQ(changes, QStringList{Q("Title=rebuilt")});
  EXPECT_EQ(Shown("Title"), Q("rebuilt"));
  EXPECT_EQ(FGrid->CurrentRow(), Row("Folder"));
  EXPECT_TRUE(FGrid->IsEditing());
}

TEST_F(TSlotListEditorTest, CtrlXClearsAnEditableSlotOtherKeysGoToTheHost) {
  Show();
  QList<int> previewed;
  // The key comes by reference, and setting it to 0 tells the grid that the host has dealt with
  // it. Control itself is left out, because QTest sends the modifier as a key of its own.
  FGrid->SetOnKeyPreview([&previewed](QObject*, int& AKey, Qt::KeyboardModifiers) {
    if (AKey != Qt::Key_Control) previewed << AKey;
    if (AKey == Qt::Key_S) AKey = 0;
  });
  FGrid->SetActiveSlotIndex(Slot("Title")->Index());
  FGrid->SetCurrentCell(Row("Title"), TSlotListEditor::ColCaption);
  // No editor is open and the caption column is current, so the grid itself clears the active
  // slot's value.
  QTest::keyClick(FGrid.get(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Slot("Title")->Value(), QString());
  EXPECT_EQ(Shown("Title"), QString());
  // A key the grid has used is not offered to the host.
  EXPECT_TRUE(previewed.isEmpty());

  FGrid->SetActiveSlotIndex(Slot("Fixed")->Index());
  QTest::keyClick(FGrid.get(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Slot("Fixed")->Value(), Q("cannot change"));
  QTest::keyClick(FGrid.get(), Qt::Key_S, Qt::ControlModifier);
  // On the read-only slot Ctrl+X has no use for the grid, so it goes on to the host, followed by
  // Ctrl+S.
  EXPECT_EQ(previewed, (QList<int>{Qt::Key_X, Qt::Key_S}));
}

// ---- rows, groups, states ----

TEST_F(TSlotListEditorTest, GroupsExpandAndCollapseThroughTheirMasterRow) {
  Show();
  const int master = Row("Detailed");
  const int other = Row("Export");
  ASSERT_GE(master, 0);
  // A collapsed child keeps its row and is only hidden, so its row number can be found.
  ASSERT_GE(Row("Depth"), 0);
  EXPECT_FALSE(FGrid->Model()->IsRowShown(Row("Depth"))); // groups start collapsed
  EXPECT_EQ(FGrid->Model()->CellText(master, TSlotListEditor::ColExpander), Q("+"));
  const int collapsed = FGrid->VisibleCount();

  // CellRect gives viewport coordinates, so the click is sent to the viewport.
  const QPoint expander = FGrid->CellRect(master, TSlotListEditor::ColExpander).center();
  QTest::mouseClick(FGrid->viewport(), Qt::LeftButton, Qt::NoModifier, expander);
  EXPECT_TRUE(Slot("Detailed")->Expanded());
  EXPECT_TRUE(FGrid->Model()->IsRowShown(Row("Depth")));
  EXPECT_FALSE(FGrid->isRowHidden(Row("Note")));
  EXPECT_EQ(FGrid->Model()->CellText(master, TSlotListEditor::ColExpander), Q("-"));
  // The two new rows are Depth and Note.
  EXPECT_EQ(FGrid->VisibleCount(), collapsed + 2);
  EXPECT_EQ(FGrid->Model()->CellStyle(Row("Depth"), TSlotListEditor::ColCaption).BorderLeft.Width,
            1);

  // Expanding another group collapses this one.
  QTest::mouseClick(FGrid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    FGrid->CellRect(other, TSlotListEditor::ColExpander).center());
  EXPECT_TRUE(Slot("Export")->Expanded());
  EXPECT_FALSE(Slot("Detailed")->Expanded());
  EXPECT_TRUE(FGrid->isRowHidden(Row("Depth")));
  EXPECT_FALSE(FGrid->isRowHidden(Row("Target")));

  // A press on the caption of the current row toggles as well; expansion survives a build.
  QTest::mouseClick(FGrid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    FGrid->CellRect(other, TSlotListEditor::ColCaption).center());
  EXPECT_FALSE(Slot("Export")->Expanded());
  // Takes a child of the group: asking for Note opens its master, Detailed.
  FGrid->ExpandSlotGroup(Slot("Note"));
  EXPECT_TRUE(Slot("Detailed")->Expanded());
  EXPECT_FALSE(FGrid->isRowHidden(Row("Note")));
  FGrid->Build();
  EXPECT_FALSE(FGrid->isRowHidden(Row("Note")));
}

TEST_F(TSlotListEditorTest, ValueStatesShowInSymbolColourAndHint) {
  Show();
  FInvalid << Q("File") << Q("Folder");
  // Set directly on the copy, past the grid, so a build is needed to show it. It makes Folder both
  // new and invalid.
  Slot("Folder")->SetValue(Q("/elsewhere"));
  FGrid->Build();
  struct TCase {
    const char* Slot;
    const char* Text;
    QColor Colour;
    const char* Symbol;
  };
  // Each state has its own text and colour: grey and red for unchanged values, orange for a new
  // invalid one. A read-only slot with a valid value shows no symbol.
  const TCase cases[] = {
      {"Fixed", "read only slot", QColor(Qt::black), ""},
      {"Title", "unchanged valid value", QColor(128, 128, 128), "\u25A0"},
      {"File", "unchanged invalid value", QColor(255, 0, 0), "\u25A0"},
      {"Folder", "new invalid value", QColor(255, 128, 0), "\u25A0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Slot);
    const int row = Row(c.Slot);
    // The spacer and the state column carry the same hint, so the state can be read from either.
    EXPECT_EQ(FGrid->Model()->CellHint(row, TSlotListEditor::ColSpacer),
              Q("Value state: ") + Q(c.Text));
    EXPECT_EQ(FGrid->Model()->CellHint(row, TSlotListEditor::ColState),
              Q("Value state: ") + Q(c.Text));
    EXPECT_EQ(FGrid->Model()->CellStyle(row, TSlotListEditor::ColState).TextColor, c.Colour);
    EXPECT_EQ(FGrid->Model()->CellText(row, TSlotListEditor::ColState), Q(c.Symbol));
  }
  EXPECT_EQ(FGrid->Model()->CellStyle(Row("Title"), TSlotListEditor::ColState).FontSize, 6);
  EXPECT_EQ(FGrid->Model()->CellHint(Row("Title"), TSlotListEditor::ColValue),
            Q("Click to edit slot value"));
  EXPECT_TRUE(FGrid->HasInvalidValues());
  EXPECT_TRUE(FGrid->HasNewValues());

  // An edit turns the symbol lime: a new valid value.
  auto* text = static_cast<TCellEditorText*>(Open("Title"));
  text->Edit()->setText(Q("edited"));
  PressEnter();
  EXPECT_EQ(FGrid->Model()->CellStyle(Row("Title"), TSlotListEditor::ColState).TextColor,
            QColor(0, 255, 0));
  EXPECT_EQ(FGrid->Model()->CellHint(Row("Title"), TSlotListEditor::ColState),
            Q("Value state: new valid value"));
  // A read-only slot with an invalid value shows the red lozenge.
  FInvalid << Q("Fixed");
  FGrid->UpdateSlot(Slot("Fixed"));
  EXPECT_EQ(FGrid->Model()->CellText(Row("Fixed"), TSlotListEditor::ColState), Q("\u29EB"));
  EXPECT_EQ(FGrid->Model()->CellStyle(Row("Fixed"), TSlotListEditor::ColState).TextColor,
            QColor(255, 0, 0));
}

// Starts without showing the grid, since rows, texts and styles are ready after Build.
TEST_F(TSlotListEditorTest, BuildShowsWhatTheHostAndTheSlotsAllow) {
  // The system slot only on request; the first header is the first row but two headers show.
  EXPECT_LT(Row("SYSTEM Identity"), 0);
  EXPECT_EQ(Row("Header General"), 0);
  EXPECT_EQ(FGrid->Model()->CellText(Row("Title"), TSlotListEditor::ColCaption), Q("Title"));
  EXPECT_EQ(Shown("Start"), Q("05.03.2012"));
  EXPECT_EQ(Shown("End"), Q("<none>"));
  FGrid->SetShowSystemSlots(true);
  FGrid->Build();
  // The system slot comes first in the list, so it takes row 0 and pushes the others down. Its
  // caption uses the fixed-width font.
  EXPECT_EQ(Row("SYSTEM Identity"), 0);
  EXPECT_EQ(FGrid->Model()->CellStyle(0, TSlotListEditor::ColCaption).FontName,
            QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

  // A lone header that opens the page gets no row.
  FGrid->SetShowSystemSlots(false);
  // Lets through the system slot, the first header, Title, Folder and File. The system slot is
  // switched off and the lone header is dropped, which leaves three rows.
  FGrid->SetOnIsVisibleSlot([](TSlot* ASlot) { return ASlot->Index() < 5; });
  FGrid->Build();
  EXPECT_LT(Row("Header General"), 0);
  EXPECT_EQ(FGrid->VisibleCount(), 3);

  // A hidden slot asked for activates the host's default slot, else the first row.
  QList<TSlot*> selected;
  FGrid->SetOnSlotSelected([&selected](TSlot* ASlot) { selected << ASlot; });
  // Year is filtered out. Without a default from the host the first row, Title, becomes active;
  // with the callback set below, File does.
  FGrid->SetActiveSlotIndex(Slot("Year")->Index());
  EXPECT_EQ(FGrid->ActiveSlot(), Slot("Title"));
  FGrid->SetOnGetDefaultSlot([this]() { return Slot("File"); });
  FGrid->SetActiveSlotIndex(Slot("Year")->Index());
  EXPECT_EQ(FGrid->ActiveSlot(), Slot("File"));
  EXPECT_EQ(FGrid->CurrentRow(), Row("File"));
  EXPECT_EQ(FGrid->Model()->CellStyle(Row("File"), TSlotListEditor::ColCaption).Background,
            QColor(226, 226, 226));
  // The highlight has to leave the row that was active before.
  EXPECT_EQ(FGrid->Model()->CellStyle(Row("Title"), TSlotListEditor::ColCaption).Background,
            QColor(Qt::white));
  ASSERT_FALSE(selected.isEmpty());
  EXPECT_EQ(selected.last(), Slot("File"));

  // Nothing to show: the panel around the grid hides (its window stays) and no slot is active.
  QWidget window;
  QWidget panel(&window);
  FGrid->setParent(&panel);
  window.show();
  FGrid->SetOnIsVisibleSlot([](TSlot*) { return false; });
  FGrid->Build();
  EXPECT_EQ(FGrid->VisibleCount(), 0);
  EXPECT_FALSE(panel.isVisible());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(FGrid->ActiveSlot(), nullptr);
  // Taking the filter away brings the rows back, and the panel with them.
  FGrid->SetOnIsVisibleSlot(nullptr);
  FGrid->Build();
  EXPECT_TRUE(panel.isVisible());
  // Taken out before the panel and the window end, since they would delete the grid as their
  // child.
  FGrid->setParent(nullptr);

  // A working copy that no longer matches its agent is not built.
  const int rows = FGrid->Model()->RowCount();
  // Added to the copy alone, so the copy no longer matches the agent. Build then leaves the rows
  // as they were, and the new slot gets none.
  FCopy.AddSlotText(Q("Extra"), Q("Extra"), QString(), true);
  FGrid->Build();
  EXPECT_EQ(FGrid->Model()->RowCount(), rows);
  EXPECT_LT(Row("Extra"), 0);
}

TEST_F(TSlotListEditorTest, ListEditorsFollowTheHostsFilterAndSorting) {
  Show();
  // Filters by position, so it hides the first entry of each list: Euro for Unit and a for Items.
  FGrid->SetOnIsValidListValue([](TSlot*, int AIndex, TObject*) { return AIndex != 0; });
  FGrid->SetOnIsSortedSlot([](TSlot* ASlot) { return ASlot->Name() == Q("Unit"); });
  auto* select = static_cast<TCellEditorSelectList*>(Open("Unit"));
  ASSERT_NE(select, nullptr);
  // "<none>", then Dollar and Pound sorted; Euro (the value) is filtered out.
  ASSERT_EQ(select->ComboBox()->count(), 3);
  EXPECT_EQ(select->ComboBox()->itemText(1), Q("Dollar"));
  EXPECT_EQ(select->ComboBox()->currentText(), Q("<none>"));
  PressEnter();
  EXPECT_EQ(Slot("Unit")->Value(), QString());
  EXPECT_EQ(Shown("Unit"), Q("<none>"));

  auto* check = static_cast<TCellEditorCheckList*>(Open("Items"));
  ASSERT_NE(check, nullptr);
  ASSERT_EQ(check->CheckListBox()->count(), 2); // a is hidden and stays checked
  // While the editor is open, its row grows to the height that the list needs.
  EXPECT_GE(FGrid->RowHeight(Row("Items")), check->MinHeight());
  // With a hidden, b is entry 0 and c is entry 1. Unchecking c turns "a,c" into "a", and the
  // hidden entry survives.
  check->CheckListBox()->item(1)->setCheckState(Qt::Unchecked);
  PressEnter();
  EXPECT_EQ(Slot("Items")->Value(), Q("a"));
  EXPECT_LT(FGrid->RowHeight(Row("Items")), check->MinHeight()); // the row shrinks back
}

// A select list that offers no "<none>" entry but whose value names no record shows "<none>": a
// click in and out, Enter or Esc leaves it so; only a picked entry is written.
TEST_F(TSlotListEditorTest, ASelectListOnNoneKeepsItUntilAnEntryIsPicked) {
  Show();
  TSlot* unit = Slot("Unit");
  unit->SetAllowNA(false);
  const struct {
    // An empty value and an ID without a record look the same in the grid but must be kept as they
    // are: 99 must not turn into an empty text.
    const char* Case;
    const char* Value;
  } values[] = {{"no record", ""}, {"a record that is gone", "99"}};
  const struct {
    const char* Case;
    std::function<void()> Leave;
  } leaves[] = {
      {"Enter", [this] { PressEnter(); }},
      {"Esc", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
      {"another cell", [this] { FGrid->SetCurrentCell(Row("Title"), TSlotListEditor::ColValue); }},
  };
  // Two values with three ways of leaving make six rounds, each starting from a freshly set value.
  for (const auto& value : values)
    for (const auto& leave : leaves) {
      SCOPED_TRACE(std::string(value.Case) + ", left by " + leave.Case);
      unit->SetValue(Q(value.Value));
      FGrid->Build();
      ASSERT_EQ(Shown("Unit"), Q("<none>"));
      auto* select = static_cast<TCellEditorSelectList*>(Open("Unit"));
      ASSERT_NE(select, nullptr);
      EXPECT_EQ(select->ComboBox()->currentIndex(), -1);
      EXPECT_EQ(select->ComboBox()->placeholderText(), Q("<none>"));
      // Nothing was picked, so leaving must not write, even by Enter, which otherwise commits.
      leave.Leave();
      QCoreApplication::processEvents();
      EXPECT_FALSE(FGrid->IsEditing());
      EXPECT_EQ(unit->Value(), Q(value.Value));
      EXPECT_EQ(Shown("Unit"), Q("<none>"));
    }
  // A picked entry is written.
  auto* select = static_cast<TCellEditorSelectList*>(Open("Unit"));
  ASSERT_NE(select, nullptr);
  select->SetItemIndex(select->ComboBox()->findText(Q("Dollar")));
  PressEnter();
  EXPECT_EQ(Shown("Unit"), Q("Dollar"));
  EXPECT_EQ(unit->Value(), Q("5"));
}

// The first select list a new grid opens, however it is opened, has the keys: its list opens by
// the arrow, Alt+Down, Space or a first letter, the pick is written and the row stays.
TEST_F(TSlotListEditorTest, AFirstSelectListTakesTheKeysAndKeepsThePick) {
  // The value before the edit, the entry to pick and the value that must be stored for it: Pound
  // is record 7 and Dollar is record 5.
  const struct {
    const char* Case;
    const char* Slot;
    bool AllowNA;
    const char* Value; // before
    const char* Pick;  // the entry chosen
    const char* Written;
  } lists[] = {
      {"a string list", "Choice", false, "y", "z", "z"},
      {"a record list with <none>", "Unit", true, "3", "Pound", "7"},
      {"a record list on <none>", "Unit", false, "", "Dollar", "5"},
  };
  // Three ways to open the editor and four to open its list, tried on three slots, make 36 rounds.
  enum class TOpen { Click, Space, Typing };
  enum class TChoose { Arrow, AltDown, Space, FirstLetter };
  const std::pair<TOpen, const char*> opens[] = {
      {TOpen::Click, "click"}, {TOpen::Space, "Space"}, {TOpen::Typing, "typing"}};
  const std::pair<TChoose, const char*> chooses[] = {{TChoose::Arrow, "arrow"},
                                                     {TChoose::AltDown, "Alt+Down"},
                                                     {TChoose::Space, "Space"},
                                                     {TChoose::FirstLetter, "first letter"}};
  for (const auto& slot : lists)
    for (const auto& [open, openName] : opens)
      for (const auto& [choose, chooseName] : chooses) {
        SCOPED_TRACE(std::string(slot.Case) + ", opened by " + openName + ", chosen by " +
                     chooseName);
        // A new grid each time: the first editor of its kind is the one made on the way.
        FGrid = std::make_unique<TSlotListEditor>(&FAgent, &FCopy);
        // The same order as in SetUp. The callbacks on the copy stay in place, as only the grid is
        // replaced.
        FGrid->Init();
        FGrid->SetOnGetSlotValueText([](TSlot* ASlot) { return SlotValueDisplayText(ASlot); });
        TSlot* edited = Slot(slot.Slot);
        // Earlier rounds have written to the copy, so the slot is put back to its starting state
        // before the build.
        edited->SetAllowNA(slot.AllowNA);
        edited->SetValue(Q(slot.Value));
        FGrid->Build();
        Show();
        const int row = Row(slot.Slot);
        // Taken after the grid is shown, when the rows and columns have their final places.
        const QPoint cell = FGrid->CellRect(row, TSlotListEditor::ColValue).center();
        switch (open) {
        case TOpen::Click:
          QTest::mouseClick(FGrid->viewport(), Qt::LeftButton, {}, cell);
          break;
        case TOpen::Space:
          FGrid->SetCurrentCell(row, TSlotListEditor::ColValue);
          QTest::keyClick(FGrid.get(), Qt::Key_Space);
          break;
        case TOpen::Typing:
          FGrid->SetCurrentCell(row, TSlotListEditor::ColValue);
          // Typing begins with the first letter of the entry to be picked, sent to the grid and
          // not to an editor.
          QTest::keyClick(FGrid.get(), Q(slot.Pick).at(0).toLatin1());
          break;
        }
        QApplication::processEvents();
        auto* select = qobject_cast<TCellEditorSelectList*>(FGrid->GetActiveEditor());
        ASSERT_NE(select, nullptr);
        TComboBoxCombo* combo = select->ComboBox();
        // The key that opened the editor may have opened its list too.
        EXPECT_TRUE(combo->hasFocus() || combo->view()->hasFocus())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "no focus");
        EXPECT_EQ(FGrid->CurrentRow(), row);
        // Closes a list that the opening key brought up, so that the ways of opening it below all
        // start from a closed one.
        if (combo->view()->isVisible()) combo->hidePopup();
        QApplication::processEvents();
        ASSERT_TRUE(FGrid->IsEditing());
        ASSERT_TRUE(combo->hasFocus());
        const QString pick = Q(slot.Pick);
        switch (choose) {
        case TChoose::Arrow:
          QTest::mouseClick(select->ButtonDropDown(), Qt::LeftButton);
          break;
        case TChoose::AltDown:
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
          break;
        case TChoose::Space:
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
          break;
        case TChoose::FirstLetter:
          // Sent to the combo box this time and no longer to the grid; the letter has to open the
          // list, not change the row.
          QTest::keyClick(QApplication::focusWidget(), pick.at(0).toLatin1());
          break;
        }
        QApplication::processEvents();
        ASSERT_TRUE(combo->view()->isVisible());
        EXPECT_EQ(FGrid->CurrentRow(), row);
        // The rounds end alike: the entry is selected in the open list and confirmed with Enter.
        // The steps above thus test how the list opens, not how an entry is found.
        combo->view()->setCurrentIndex(combo->model()->index(combo->findText(pick), 0));
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(combo->view()->isVisible());
        EXPECT_EQ(edited->Value(), Q(slot.Written));
        EXPECT_EQ(Shown(slot.Slot), pick);
        EXPECT_EQ(FGrid->CurrentRow(), row);
        // Whether the pick also closes the editor is left open here; if it is still there it is
        // cancelled, as the value has already been checked.
        if (FGrid->IsEditing()) FGrid->EndEdit(false);
        FGrid->hide();
      }
}

TEST_F(TSlotListEditorTest, DragsOfSlotsLandOnlyOnOtherEditableSlots) {
  Show();
  QList<TSlot*> dropped;
  // The host accepts whatever comes from a slot, so the refusals below are the grid's own.
  FGrid->SetOnSlotDragOver([](TSlot*, TSlot* ADragSlot, TRecord*, TObject*, bool& AAccept) {
    AAccept = ADragSlot != nullptr;
  });
  FGrid->SetOnSlotDragDrop(
      [&dropped](TSlot* ASlot, TSlot*, TRecord*, TObject*) { dropped << ASlot; });
  TDragObjectMimeData data;
  // The dragged slot travels as a pointer in the mime data, which works because source and target
  // are in one process.
  data.DragSlot = Slot("Title");
  auto over = [&](const char* ATarget) {
    const QPoint at = FGrid->CellRect(Row(ATarget), TSlotListEditor::ColCaption).center();
    // Sends enter, move and drop by hand in the order Qt would. The drop is sent even when the
    // move was refused, so the grid has to check again when dropping.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FGrid->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FGrid->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FGrid->viewport(), &drop);
    return move.isAccepted();
  };
  EXPECT_FALSE(over("Title")); // onto itself
  EXPECT_FALSE(over("Fixed")); // onto a read-only slot
  EXPECT_TRUE(over("Folder"));
  // Three drops were sent and one reached the host.
  EXPECT_EQ(dropped, (QList<TSlot*>{Slot("Folder")}));
}

TEST_F(TSlotListEditorTest, RendersAsASettingsGrid) {
  Show(520, 760);
  FGrid->HeaderResized(200);
  FGrid->ExpandSlotGroup(Slot("Detailed"));
  // The steps up to the open editor bring a new value, an invalid one, an expanded group and an
  // active row into one picture.
  Slot("Title")->SetValue(Q("GDP report, revised"));
  FGrid->UpdateSlot(Slot("Title"));
  FInvalid << Q("File");
  FGrid->UpdateSlot(Slot("File"));
  Open("Unit");
  const QImage image = FGrid->grab().toImage();
  ASSERT_FALSE(image.isNull());
  const QString path = QDir::tempPath() + Q("/pemla_slot_list_editor.png");
  EXPECT_TRUE(image.save(path));
  // The active row is grey, the others white.
  const QRect active = FGrid->CellRect(Row("Unit"), TSlotListEditor::ColCaption);
  const QRect plain = FGrid->CellRect(Row("Title"), TSlotListEditor::ColCaption);
  // CellRect counts from the viewport and the picture from the widget's corner, so the viewport's
  // position is added.
  const QPoint offset = FGrid->viewport()->pos();
  // Reads a pixel near the top right corner of the caption cell, 3 to the left and 2 down, to get
  // the cell's background.
  EXPECT_EQ(QColor(image.pixel(active.topRight() + offset + QPoint(-3, 2))), QColor(226, 226, 226));
  EXPECT_EQ(QColor(image.pixel(plain.topRight() + offset + QPoint(-3, 2))), QColor(Qt::white));
}

} // namespace
