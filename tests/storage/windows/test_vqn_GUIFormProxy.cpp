// The proxy windows on the shipped tables: pages and commands by store and user, deleting with a
// confirmation, importing pasted rows, duplicating with overrides, field commands, export,
// structuring by drops, the record grid itself and the remote window's registry tool.
#include "ProxyWindowFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/system/vqn_ModalDialog.h"
#include "gui/grids/vqn_GUIGridModel.h"
#include "gui/select/vqn_GUISelect.h"
#include "storage/admin/vqn_CodeAgent.h"
#include "storage/remote/vqn_Agents_RemoteProxy.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Drives the store windows the way a user does, through pages, slots, menu actions and drops, and
// then checks the store, the record tree and the dialogs shown. The tests on this class work on
// the shipped databases; those on ProxyStructureTest write small tables of their own or fill a
// remote store by hand. Rights follow User.UserID, which a test changes before it opens a window
// or refreshes a menu. Commands are refreshed through ConfigureButtons or the slot menu's
// aboutToShow before their state is read, and answers to a confirmation are queued in Script
// before the action that asks.
class ProxyWindowTest : public TProxyWindowTest {};

// Opens the same window code for different tables and users and reads back what it offers.
// Frequency appears twice, so the two cases differ in nothing but the user: "5" sees two pages and
// no record commands, "1" sees five pages and all three commands.
TEST_F(ProxyWindowTest, PagesAndRecordCommandsFollowTheStoreAndTheUser) {
  OpenDatabases();
  struct TCase {
    const char* Table;
    const char* User;
    const char* WindowClass;
    QStringList Tabs;
    // Stands for four checks at once: the editable tree and the three commands that add or delete
    // records.
    bool RecordCommands;
  };
  const TCase cases[] = {
      // The user's own tables: editable, shared by upload while he is logged in.
      {"Theme",
       "5",
       "TGUIFormLocalUserProxy",
       {Q("Edit"), Q("Duplicate"), Q("Import"), Q("Upload"), Q("Design")},
       true},
      // A system table: the user may only look.
      {"Frequency", "5", "TGUIFormLocalProxy", {Q("Edit"), Q("Design")}, false},
      {"Frequency",
       "1",
       "TGUIFormLocalProxy",
       {Q("Edit"), Q("Duplicate"), Q("Import"), Q("Design"), Q("Admin")},
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Table) + "/" + c.User);
    User.UserID = Q(c.User);
    auto* proxy = dynamic_cast<TProxy*>(Directory.GetProxyAllByTable(Q(c.Table)));
    ASSERT_NE(proxy, nullptr);
    auto* window = Show<TGUIFormProxy>(proxy);
    ASSERT_NE(window, nullptr);
    // Show casts to the base class, so the class name is what tells which window the factory
    // really made.
    EXPECT_EQ(window->metaObject()->className(), std::string(c.WindowClass));
    EXPECT_EQ(window->FormRecordStore(), proxy);
    EXPECT_EQ(window->GetActivePage(), window->PageEdit());
    EXPECT_EQ(TabCaptions(window), c.Tabs);
    EXPECT_FALSE(window->PageTabVisible(window->PageTable()));
    EXPECT_EQ(window->RecordTree()->Editable(), c.RecordCommands);
    const QStringList run = VisibleItems(window, window->PopupMenuRun());
    EXPECT_EQ(run.contains(Q("Add Record")), c.RecordCommands);
    EXPECT_EQ(run.contains(Q("Delete Record")), c.RecordCommands);
    EXPECT_EQ(run.contains(Q("Delete Records")), c.RecordCommands);
    // Records of the table are listed in the tree.
    EXPECT_EQ(window->RecordTree()->FilteredRecords()->Count(), proxy->Records()->Count());
    // The window has to be gone before the next case: Frequency is opened again for another user
    // and must get a window built for him. Sending the deferred deletes by hand replaces the event
    // loop, which does not run here.
    proxy->CloseGUI();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Runs through all four combinations of connection and login: the Download page follows Online
// alone and the Upload page follows LoggedIn alone. The second half then visits both pages and
// checks that each swaps the buttons of the one toolbar they share.
TEST_F(ProxyWindowTest, UserTableExchangePagesFollowTheConnectionAndShareTheExchangeToolbar) {
  OpenDatabases();
  TProxy* themes = UserManager->GetProxyByTable(Q("Theme"));
  auto* window = Show<TGUIFormLocalUserProxy>(themes);
  ASSERT_NE(window, nullptr);
  struct TCase {
    bool Online;
    bool LoggedIn;
    bool Download;
    bool Upload;
  };
  const TCase cases[] = {
      {true, true, true, true},
      {true, false, true, false},
      {false, true, false, true},
      {false, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Online) + "/" + std::to_string(c.LoggedIn));
    System.Online = c.Online;
    User.LoggedIn = c.LoggedIn;
    window->UpdatePages();
    EXPECT_EQ(window->PageTabVisible(window->PageDownload()), c.Download);
    EXPECT_EQ(window->PageTabVisible(window->PageUpload()), c.Upload);
    // The two pages stand in for the Exchange page.
    EXPECT_FALSE(window->PageTabVisible(window->PageExchange()));
  }

  // Each page shows its own buttons on the exchange tool bar, enabled once records are chosen.
  System.Online = true;
  User.LoggedIn = true;
  window->UpdatePages();
  struct TPageCase {
    QWidget* Page;
    // The slot holding the record IDs chosen on the page; its being filled or empty is what
    // enables the button.
    const char* Slot;
    QToolButton* Shown;
    QToolButton* Hidden;
    // The snap button belongs to the Download page and is hidden on Upload.
    bool Snap;
  };
  const TPageCase pages[] = {
      {window->PageDownload(), "Download Records", window->ToolButtonExchangeDownload(),
       window->ToolButtonExchangeUpload(), true},
      {window->PageUpload(), "Upload Records", window->ToolButtonExchangeUpload(),
       window->ToolButtonExchangeDownload(), false},
  };
  for (const TPageCase& c : pages) {
    SCOPED_TRACE(c.Slot);
    window->SetActivePage(c.Page);
    window->UpdateHeader();
    EXPECT_EQ(window->PageControlToolbars()->currentWidget(), window->ToolbarPageExchange());
    EXPECT_FALSE(c.Shown->isHidden());
    EXPECT_TRUE(c.Hidden->isHidden());
    EXPECT_EQ(window->ToolButtonExchangeSnap()->isHidden(), !c.Snap);
    EXPECT_FALSE(c.Shown->isEnabled());
    // "0" is a record ID here, not an empty choice, so the button must become enabled; the empty
    // string further down disables it again.
    Copy(window, Q(c.Slot))->SetValue(Q("0"));
    window->UpdateHeader();
    EXPECT_TRUE(c.Shown->isEnabled());
    Copy(window, Q(c.Slot))->SetValue(QString());
    window->UpdateHeader();
    EXPECT_FALSE(c.Shown->isEnabled());
  }
}

// Adds a fresh record for each answer and triggers the delete command on it. The store and the
// tree's filtered list are checked together, since a record removed from one of them but not the
// other would leave the window out of step.
TEST_F(ProxyWindowTest, DeleteRecordAsksAndDeletesOnlyOnTheFirstAnswer) {
  OpenDatabases();
  TProxy* themes = UserManager->GetProxyByTable(Q("Theme"));
  auto* window = Show<TGUIFormProxy>(themes);
  ASSERT_NE(window, nullptr);
  struct TCase {
    int Answer;
    bool Deleted;
  };
  for (const TCase& c : {TCase{drSecond, false}, TCase{drThird, false}, TCase{drFirst, true}}) {
    SCOPED_TRACE(c.Answer);
    // A new record of the user's own: shipped records are protected.
    window->AddRecord();
    const QString id = Copy(window, Q("Field0"))->Value();
    ASSERT_NE(themes->Records()->GetByID(id), nullptr);
    EXPECT_EQ(window->RecordTree()->ActiveID(), id);
    // The name reappears in brackets in the question, which proves that the dialog speaks of this
    // record.
    themes->Records()->GetByID(id)->SetName(Q("Draft"));
    window->ConfigureButtons();
    EXPECT_TRUE(window->MIRunDeleteRecord()->isEnabled());
    // Emptied for each answer so that the count of 1 below covers this trigger and not the earlier
    // ones.
    Script.Shown.clear();
    Script.Answers << TScriptedDialog::TAnswer{c.Answer};
    window->MIRunDeleteRecord()->trigger();
    ASSERT_EQ(Script.Shown.size(), 1);
    EXPECT_EQ(Script.Last().Caption, Q("Confirmation"));
    EXPECT_EQ(Script.Last().Text, (QStringList{Q("Delete record from database?"), Q("(Draft)")}));
    EXPECT_EQ(themes->Records()->GetByID(id) == nullptr, c.Deleted);
    EXPECT_EQ(window->RecordTree()->FilteredRecords()->GetByID(id) == nullptr, c.Deleted);
  }
}

// Sends three rows through the clipboard into the import grid and from there into the store. Row
// "78" carries nothing but an ID, and as IDs are dropped it counts as empty: four grid rows with
// the header, yet two new records.
TEST_F(ProxyWindowTest, PastedRowsAreImportedExceptEmptyOnes) {
  OpenDatabases();
  TProxy* themes = UserManager->GetProxyByTable(Q("Theme"));
  auto* window = Show<TGUIFormProxy>(themes);
  ASSERT_NE(window, nullptr);
  window->SetActivePage(window->PageImport());
  TRecordProfGrid* grid = window->ImportProfGrid();
  // isVisibleTo asks whether the grid would show along with its window, so the answer does not
  // depend on the window being on the screen.
  ASSERT_TRUE(grid->isVisibleTo(window));
  EXPECT_EQ(grid->Model()->CellText(0, 1),
            themes->FieldDefinitions()->FieldDefinitions(1)->FieldName());
  // The header row is drawn where the grid has it, the fields named in it.
  const QTableView* header = grid->FrozenRowsView();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(QSize(header->columnWidth(1), header->rowHeight(0)),
            QSize(grid->columnWidth(1), grid->rowHeight(0)));
  window->ConfigureButtons();
  EXPECT_TRUE(window->MIRunImportRecords()->isVisible());
  EXPECT_FALSE(window->MIRunImportRecords()->isEnabled());

  // Rows as the table lays them out, ID first: the IDs are ignored, the empty row is skipped.
  const qsizetype name = themes->FieldDefinitions()->IndexOfFieldName(Q("Name_EN"));
  // Column 0 is the ID, so the name must lie further right; this also rules out -1 for a missing
  // field.
  ASSERT_GT(name, 0);
  const auto row = [name](const char* AID, const char* AName) {
    // The row ends at the name column: index name is the last cell, hence name + 1 cells, and the
    // ones between stay empty.
    QStringList cells(int(name) + 1);
    cells[0] = Q(AID);
    cells[name] = Q(AName);
    return cells;
  };
  QApplication::clipboard()->setText(
      GridRowsToTsv({row("77", "Imported One"), row("78", ""), row("", "Imported Two")}));
  const qsizetype before = themes->Records()->Count();
  // The right click that opens the menu on the third cell leaves it current; the rows still
  // start at the ID column.
  grid->SetCurrentCell(1, 2);
  window->MIImportPaste()->trigger();
  EXPECT_EQ(grid->Model()->RowCount(), 4);
  // The pasted "77" does not reach the grid, although the cells to its right do.
  EXPECT_EQ(grid->Model()->CellText(1, 0), QString());
  EXPECT_FALSE(grid->Empty());
  window->ConfigureButtons();
  ASSERT_TRUE(window->MIRunImportRecords()->isEnabled());
  window->MIRunImportRecords()->trigger();

  EXPECT_EQ(themes->ImportRecordList()->Count(), 2);
  ASSERT_EQ(themes->Records()->Count(), before + 2);
  QStringList names;
  // New records are appended, so those from index before onwards are the imported ones, in the
  // order they were pasted.
  for (qsizetype i = before; i < themes->Records()->Count(); ++i) {
    const TRecord* record = themes->Records()->Records(i);
    names << record->Name();
    EXPECT_NE(record->ID(), Q("77"));
  }
  EXPECT_EQ(names, (QStringList{Q("Imported One"), Q("Imported Two")}));

  // Clear leaves the header and one empty row.
  window->MIImportClear()->trigger();
  EXPECT_EQ(grid->Model()->RowCount(), 2);
  EXPECT_TRUE(grid->Empty());
  EXPECT_EQ(grid->Model()->CellText(0, name), Q("Name_EN"));
}

// The paste names the IDs it does not read, and the import says how many new records it made and
// which DefCodes the table now holds twice.
TEST_F(ProxyWindowTest, PasteNamesTheIgnoredIDsAndImportNamesTheDuplicateDefCodes) {
  OpenDatabases();
  TProxy* themes = UserManager->GetProxyByTable(Q("Theme"));
  auto* window = Show<TGUIFormProxy>(themes);
  ASSERT_NE(window, nullptr);
  window->SetActivePage(window->PageImport());
  const TRecord* held = themes->Records()->GetByID(Q("0"));
  ASSERT_NE(held, nullptr);
  // Gives a shipped record the code that the first pasted row repeats. That covers a clash with
  // the table, while NEW, pasted twice, covers a clash among the new rows.
  const_cast<TRecord*>(held)->SetValuesByName(Q("DefCode"), Q("HELD"));
  const qsizetype code = themes->FieldDefinitions()->IndexOfFieldName(Q("DefCode"));
  const qsizetype name = themes->FieldDefinitions()->IndexOfFieldName(Q("Name_EN"));
  ASSERT_GT(code, 0);
  ASSERT_GT(name, 0);
  const auto row = [code, name](const char* AID, const char* ACode, const char* AName) {
    // Either field may come last in the table, so the larger index decides the length of the row.
    QStringList cells(int(std::max(code, name)) + 1);
    cells[0] = Q(AID);
    cells[code] = Q(ACode);
    cells[name] = Q(AName);
    return cells;
  };
  // Collects the notices of one type as "argument|text", for example "Theme|1 record(s) imported
  // as new records.", so that one comparison covers both the table named and the wording.
  const auto notices = [](int AType) {
    QStringList texts;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == AType)
        texts << info->Argument1() + Q("|") + info->FreeText();
    return texts;
  };
  const struct {
    const char* Case;
    QList<QStringList> Rows;
    // Empty when no notice is expected; in the first case the IDs 0 and 78 are named, while the
    // blank ID of the third row is not.
    QStringList Skipped;
    const char* Done;
  } cases[] = {
      {"IDs and a held DefCode",
       {row("0", "HELD", "Again"), row("78", "NEW", "New one"), row("", "NEW", "New twice")},
       {Q("Theme|IDs are assigned on import: the ID column is not read. Not read: 0, 78")},
       "Theme|3 record(s) imported as new records. DefCodes held twice now: HELD, NEW"},
      {"no IDs, new DefCodes",
       {row("", "FRESH", "Fresh")},
       {},
       "Theme|1 record(s) imported as new records."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    window->MIImportClear()->trigger();
    // Cleared after the grid is reset and before the paste, so the notices compared below come
    // from this case alone.
    InfoCenter().Clear();
    QApplication::clipboard()->setText(GridRowsToTsv(c.Rows));
    window->MIImportPaste()->trigger();
    EXPECT_EQ(notices(itSkipped), c.Skipped);
    const qsizetype before = themes->Records()->Count();
    window->ConfigureButtons();
    window->MIRunImportRecords()->trigger();
    // Duplicate codes are reported but do not hold a row back, so the table grows by the full
    // number of rows.
    EXPECT_EQ(themes->Records()->Count(), before + c.Rows.size());
    EXPECT_EQ(notices(itDone), QStringList{Q(c.Done)});
  }
}

// Checks that the slots on the Duplicate page are overrides for the copy: an empty slot means that
// the source value is carried over, a filled one replaces it. The name is overridden and Info_EN
// is not, so the copy shows both outcomes.
TEST_F(ProxyWindowTest, DuplicateOverridesOnlyTheCopiesAndKeepsTheSource) {
  OpenDatabases();
  TProxy* themes = UserManager->GetProxyByTable(Q("Theme"));
  auto* window = Show<TGUIFormProxy>(themes);
  ASSERT_NE(window, nullptr);
  const TRecord* source = themes->Records()->GetByID(Q("0"));
  ASSERT_NE(source, nullptr);
  const QString info = Q("Kept info");
  const_cast<TRecord*>(source)->SetValuesByName(Q("Info_EN"), info);
  Copy(window, Q("Field0"))->SetValue(Q("0"));
  // Making the record current is not the same as choosing it: the copy command works on the
  // records checked in this slot.
  Copy(window, Q("Records"))->SetVIDChecked(Q("0"), true);
  window->SetActivePage(window->PageDuplicate());
  window->ConfigureButtons();
  EXPECT_TRUE(window->MIRunDuplicateRecords()->isVisible());
  EXPECT_TRUE(window->MIRunDuplicateRecords()->isEnabled());
  EXPECT_FALSE(window->MIRunAddRecord()->isVisible());

  // Marking every value as unchanged and setting one: the source record keeps its values.
  window->MarkAllAsUnchanged();
  TSlot* name = FieldSlot(window, themes, Q("Name_EN"));
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->Empty());
  name->SetValue(Q("Copy of the Trial Theme"));
  // Read before the command runs, to show that typing an override does not write through to the
  // current record as it does on the Edit page.
  EXPECT_EQ(source->Name(), Q("Trial Theme"));
  EXPECT_EQ(source->StrValuesByName(Q("Info_EN")), info);

  const qsizetype before = themes->Records()->Count();
  window->MIRunDuplicateRecords()->trigger();
  ASSERT_EQ(themes->Records()->Count(), before + 1);
  const TRecord* copy = themes->Records()->Records(before);
  EXPECT_EQ(copy->Name(), Q("Copy of the Trial Theme"));
  EXPECT_EQ(copy->StrValuesByName(Q("Info_EN")), info);
  EXPECT_EQ(themes->Records()->GetByID(Q("0"))->Name(), Q("Trial Theme"));
}

// Sets one field in every filtered record after a confirmation. The slot edit itself already
// changes the current record, so a refusal leaves one record named "Same" and not none; consent
// raises that to the full count.
TEST_F(ProxyWindowTest, ApplyToAllFilteredRecordsAsksAndSetsTheFieldOfEach) {
  OpenDatabases();
  User.UserID = Q("1");
  TProxy* frequencies = SystemManager->GetProxyByTable(Q("Frequency"));
  auto* window = Show<TGUIFormProxy>(frequencies);
  ASSERT_NE(window, nullptr);
  const qsizetype count = window->RecordTree()->FilteredRecords()->Count();
  // With a single record, refusal and consent would give the same result.
  ASSERT_GT(count, 1);
  TSlot* name = FieldSlot(window, frequencies, Q("Name_EN"));
  ASSERT_NE(name, nullptr);
  window->SetActiveSlot(name);
  ASSERT_EQ(window->GetActiveSlot(), name);
  name->SetValue(Q("Same"));
  // The slot menu sets the state of its items when it is about to show; emitting the signal does
  // that without opening a popup.
  emit window->PopupMenuSlot()->aboutToShow();
  ASSERT_TRUE(window->MISlotApplyToAll()->isVisible());
  ASSERT_TRUE(window->MISlotApplyToAll()->isEnabled());
  const auto named = [frequencies] {
    qsizetype same = 0;
    for (qsizetype i = 0; i < frequencies->Records()->Count(); ++i)
      if (frequencies->Records()->Records(i)->Name() == Q("Same")) ++same;
    return same;
  };
  for (const int answer : {drSecond, drFirst}) {
    SCOPED_TRACE(answer);
    Script.Shown.clear();
    Script.Answers << TScriptedDialog::TAnswer{answer};
    window->MISlotApplyToAll()->trigger();
    ASSERT_EQ(Script.Shown.size(), 1);
    EXPECT_EQ(Script.Last().Caption, Q("Confirmation"));
    EXPECT_EQ(Script.Last().Text,
              (QStringList{Q("Setting Name_EN to "), Q("Same"),
                           Q("for all ") + QString::number(count) + Q(" records?")}));
    EXPECT_EQ(named(), answer == drFirst ? count : 1);
  }
}

// Follows an edited activity code into the chosen code scheme. The record takes the new code
// whatever the answer is, and the answer decides about the scheme's entry alone. Later parts cover
// the edits that must not ask: another field, a value set outside the window's slot, and no scheme
// chosen.
TEST_F(ProxyWindowTest, AnEditedCodeAsksWhetherTheCodeSchemesEntryFollows) {
  OpenDatabases();
  User.UserID = Q("1");
  auto* codes = ::MakeAgent<TCodeAgent>({.Owner = Container.get()});
  ASSERT_NE(codes, nullptr);
  IRecordStore* schemes = Directory.GetProxyAllByTable(Q("CodeScheme"));
  TRecord* scheme = nullptr;
  QString error;
  ASSERT_TRUE(schemes->MakeRecord(nullptr, scheme, error)) << error.toStdString();
  codes->Slots()->GetSlotByName(Q("Scheme"))->SetVRecord(scheme);
  ASSERT_EQ(codes->SchemeID(), scheme->ID());
  const QStringList question{Q("Update entry for code scheme \"") + codes->SchemeText() + Q("\"?")};

  auto* activities = dynamic_cast<TProxy*>(Directory.GetProxyAllByTable(Q("Activity")));
  ASSERT_NE(activities, nullptr);
  const TRecord* activity = activities->Records()->Records(0);
  ASSERT_NE(activity, nullptr);
  auto* window = Show<TGUIFormProxy>(activities);
  ASSERT_NE(window, nullptr);
  Copy(window, Q("Field0"))->SetValue(activity->ID());
  TSlot* code = FieldSlot(window, activities, Q("Code"));
  ASSERT_NE(code, nullptr);
  struct TCase {
    int Answer;
    const char* Code;
    const char* SchemeCode; // the scheme's entry afterwards
  };
  // The order carries state: refusing Z8 leaves the entry empty, accepting Z9 fills it, and
  // accepting an empty code clears the Z9 again. Without the second case the third would prove
  // nothing.
  for (const TCase& c :
       {TCase{drSecond, "Z8", ""}, TCase{drFirst, "Z9", "Z9"}, TCase{drFirst, "", ""}}) {
    SCOPED_TRACE(c.Code);
    Script.Shown.clear();
    // The answer must be queued first, because setting the slot value brings up the question at
    // once.
    Script.Answers << TScriptedDialog::TAnswer{c.Answer};
    code->SetValue(Q(c.Code));
    EXPECT_EQ(activity->StrValuesByName(Q("Code")), Q(c.Code));
    ASSERT_EQ(Script.Shown.size(), 1);
    EXPECT_EQ(Script.Last().Text, question);
    EXPECT_EQ(codes->SchemeCode(scheme->ID(), activities->TableID(), activity->ID()),
              Q(c.SchemeCode));
  }
  // Another field, or a code set by the program rather than the user, asks nothing.
  Script.Shown.clear();
  FieldSlot(window, activities, Q("Name_EN"))->SetValue(Q("Renamed"));
  const_cast<TRecord*>(activity)->SetValuesByName(Q("Code"), Q("Q1"));
  // Goes to the slot of the store's own agent, not to the window's slot of the same name; the
  // question hangs on the latter.
  activities->Slots()
      ->GetSlotByName(FieldSlot(window, activities, Q("Code"))->Name())
      ->SetValue(Q("Q2"));
  EXPECT_TRUE(Script.Shown.isEmpty());
  // Without a chosen scheme there is nothing to ask, and no code record of no scheme is written.
  codes->Slots()->GetSlotByName(Q("Scheme"))->SetVRecord(nullptr);
  ASSERT_TRUE(codes->SchemeID().isEmpty());
  code->SetValue(Q("Z7"));
  EXPECT_EQ(activity->StrValuesByName(Q("Code")), Q("Z7"));
  EXPECT_TRUE(Script.Shown.isEmpty());
  EXPECT_TRUE(codes->SchemeCode(QString(), activities->TableID(), activity->ID()).isEmpty());
}

// Adds, inserts and deletes field definitions through the slot menu and follows their count: count
// + 1 after adding, count + 2 after inserting, count + 1 after deleting. Before the user becomes
// "1" the add command is shown but disabled.
TEST_F(ProxyWindowTest, FieldCommandsAreTheAdministratorsAndAddAtTheEnd) {
  OpenDatabases();
  TProxy* themes = UserManager->GetProxyByTable(Q("Theme"));
  auto* window = Show<TGUIFormProxy>(themes);
  ASSERT_NE(window, nullptr);
  window->SetActivePage(window->PageDesign());
  emit window->PopupMenuSlot()->aboutToShow();
  EXPECT_TRUE(window->MISlotAddField()->isVisible());
  EXPECT_FALSE(window->MISlotAddField()->isEnabled());

  User.UserID = Q("1");
  const qsizetype count = themes->FieldDefinitions()->Count();
  // The change of user reaches the menu items with this signal; the state read before it belongs
  // to the former user.
  emit window->PopupMenuSlot()->aboutToShow();
  EXPECT_TRUE(window->MISlotAddField()->isEnabled());
  window->MISlotAddField()->trigger();
  ASSERT_EQ(themes->FieldDefinitions()->Count(), count + 1);
  EXPECT_EQ(themes->FieldDefinitions()->FieldDefinitions(0)->FieldName(), Q("ID"));

  // An ID field in front of the selected definition, then that one deleted.
  window->SetActiveSlot(Copy(window, Q("Field Name2")));
  ASSERT_EQ(window->GetActiveSlot(), Copy(window, Q("Field Name2")));
  emit window->PopupMenuSlot()->aboutToShow();
  ASSERT_TRUE(window->MISlotInsertIDField()->isEnabled());
  // Remembered because the insert moves this field from index 2 to 3, and the delete has to bring
  // it back to 2.
  const QString second = themes->FieldDefinitions()->FieldDefinitions(2)->FieldName();
  window->MISlotInsertIDField()->trigger();
  ASSERT_EQ(themes->FieldDefinitions()->Count(), count + 2);
  EXPECT_EQ(themes->FieldDefinitions()->FieldDefinitions(2)->FieldSize(), 20);
  EXPECT_EQ(themes->FieldDefinitions()->FieldDefinitions(3)->FieldName(), second);
  // Selected anew after the insert: the same slot name now stands for the inserted ID field, so
  // that one is deleted and not the field that was selected before.
  window->SetActiveSlot(Copy(window, Q("Field Name2")));
  window->MISlotDeleteField()->trigger();
  EXPECT_EQ(themes->FieldDefinitions()->Count(), count + 1);
  EXPECT_EQ(themes->FieldDefinitions()->FieldDefinitions(2)->FieldName(), second);
  // The import grid follows the definitions.
  EXPECT_EQ(window->ImportProfGrid()->Model()->ColCount(), count + 1);
}

// Puts a lambda in place of the save dialog, so the test chooses the file and sees what the window
// proposed. Written file, failed write and cancelled dialog are told apart by the file on disk and
// by whether an error was shown.
TEST_F(ProxyWindowTest, ExportSavesTheShownRecordsUnderTheChosenName) {
  OpenDatabases();
  TProxy* themes = UserManager->GetProxyByTable(Q("Theme"));
  auto* window = Show<TGUIFormProxy>(themes);
  ASSERT_NE(window, nullptr);
  QStringList asked;
  QString answer;
  // The handler is static and refers to two locals of this test; TearDown of the fixture sets an
  // empty one, so it does not stay for later tests.
  TGUIFormProxy::SetSaveDialog(
      [&asked, &answer](const QString& AFolder, const QString& AFile, const QString& AExtension) {
        asked << AFolder << AFile << AExtension;
        return answer;
      });
  window->ConfigureButtons();
  QAction* csv = nullptr;
  for (QAction* action : window->MenuDataExport()->actions())
    if (action->text() == Q("CSV File")) csv = action;
  ASSERT_NE(csv, nullptr);
  EXPECT_FALSE(window->MIDataSave()->isVisible());

  struct TCase {
    QString File;
    bool Written;
  };
  // The second path lies in a folder that does not exist, which makes the write fail without
  // touching any permissions.
  for (const TCase& c : {TCase{HomePath() + Q("/themes.csv"), true},
                         TCase{HomePath() + Q("/missing/themes.csv"), false}}) {
    SCOPED_TRACE(c.File.toStdString());
    asked.clear();
    Script.Shown.clear();
    answer = c.File;
    csv->trigger();
    // One call of the dialog adds three strings, so 3 also proves that it was asked exactly once.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked.at(1), Q("Theme-Records.csv"));
    EXPECT_EQ(asked.at(2), Q("csv"));
    EXPECT_EQ(QFile::exists(c.File), c.Written);
    if (c.Written) {
      EXPECT_TRUE(FileBytes(c.File).startsWith("ID;"));
      EXPECT_TRUE(FileBytes(c.File).contains("Trial Theme"));
      EXPECT_TRUE(Script.Shown.isEmpty());
    } else {
      ASSERT_EQ(Script.Shown.size(), 1);
      EXPECT_EQ(Script.Last().Caption, Q("Error"));
      EXPECT_EQ(Script.Last().Text.value(0), Q("Unable to save records to ") + c.File);
    }
  }
  // Cancelled: nothing is written, nothing is said.
  answer.clear();
  Script.Shown.clear();
  csv->trigger();
  EXPECT_TRUE(Script.Shown.isEmpty());
}

// ---- outside the managers: tables written for the case ----

class ProxyStructureTest : public TProxyWindowTest {};

// Tries drops on a table of areas: Europe on itself is refused, Japan on Asia is refused because
// Asia lists it already, and Japan on Europe is accepted and gives Europe the sub-record 3.
TEST_F(ProxyStructureTest, DropsAddSubRecordsOnlyWhereNewAndNotOnThemselves) {
  User.UserID = Q("1");
  WriteTable(Q("Area"), {"ID", "Name_EN", "Subs"},
             {{"1", "Europe", ""}, {"2", "Asia", ",3"}, {"3", "Japan", ""}});
  WriteTable(Q("Unit"), {"ID", "Name_EN", "AreaID"}, {{"9", "Yen", "3"}});
  TLocalProxy* areas = Open(Q("Area"));
  TLocalProxy* units = Open(Q("Unit"));
  auto* window = Show<TGUIFormProxy>(areas);
  ASSERT_NE(window, nullptr);
  // A unit stands for its area.
  EXPECT_EQ(window->DragRecordID(units->Records()->GetByID(Q("9")), nullptr), Q("3"));
  EXPECT_EQ(window->DragRecordID(areas->Records()->GetByID(Q("1")), nullptr), Q("1"));
  struct TCase {
    const char* Dragged;
    const char* Target;
    bool Dropped;
    QStringList Subs; // of the target afterwards
  };
  const TCase cases[] = {
      {"1", "1", false, {}}, {"3", "2", false, {Q("3")}}, {"3", "1", true, {Q("3")}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Dragged) + " on " + c.Target);
    TRecord* target = areas->Records()->GetByID(Q(c.Target));
    // Asked before dropping, since a successful drop makes the record a sub-record and the same
    // question would then be answered with no.
    EXPECT_EQ(window->CanDropOn(Q(c.Dragged), target), c.Dropped);
    EXPECT_EQ(window->DropOn(Q(c.Dragged), target), c.Dropped);
    QStringList subs = ValueTextToEntries(target->Subs());
    // The list may carry an empty entry, as in the ",3" of Asia; without removing it the
    // comparison would depend on the leading comma.
    subs.removeAll(QString());
    EXPECT_EQ(subs, c.Subs);
  }
  EXPECT_EQ(window->RecordTree()->ActiveID(), Q("3"));
  // Nobody but the administrator structures a table outside the user's database.
  User.UserID = Q("5");
  // Asia is neither Europe itself nor among its sub-records, so it is the user alone that makes
  // this drop fail.
  EXPECT_FALSE(window->CanDropOn(Q("2"), areas->Records()->GetByID(Q("1"))));
}

// Uses the grid without a window, on one record that may be edited (5-1) and one that may not
// (7-1). Edits pass through three stages: committed to the cell, counted as modified when the cell
// is left, and written to the record by Commit or dropped by Rollback.
TEST_F(ProxyStructureTest, TheRecordGridEditsCommitsAndRollsBackOwnRecordsOnly) {
  WriteTable(Q("Unit"), {"ID", "Name_EN", "Registry"},
             {{"5-1", "Mine", "a=b"}, {"7-1", "Theirs", ""}});
  TLocalProxy* units = Open(Q("Unit"));
  QStringList selected;
  int changes = 0;
  TRecordProfGrid grid(nullptr, units->FieldDefinitions(), units->Records(),
                       [&selected](const QString& AID) { selected << AID; });
  grid.SetOnModifiedChanged([&changes] { ++changes; });
  TGridModel* model = grid.Model();
  // The header row and two records, so record rows start at index 1.
  ASSERT_EQ(model->RowCount(), 3);
  EXPECT_EQ(model->CellText(0, 1), Q("Name_EN"));
  EXPECT_EQ(model->CellText(2, 0), Q("7-1"));
  // The record holds "a=b" in this column, yet the grid shows nothing; the check after Commit
  // relies on that.
  EXPECT_EQ(model->CellText(1, 2), QString());
  // The ID is locked even on the editable record.
  EXPECT_TRUE(model->IsCellReadOnly(1, 0));
  EXPECT_FALSE(model->IsCellReadOnly(1, 1));
  EXPECT_TRUE(model->IsCellReadOnly(2, 1));
  EXPECT_FALSE(grid.CommitCellText(2, 1, Q("Changed"), TGrid::TEditSource::Editor));
  // Keys typed on another user's record neither move to the own record whose name starts with
  // them nor open an editor there.
  grid.resize(400, 200);
  grid.show();
  grid.SetCurrentCell(2, 1);
  grid.setFocus();
  // The text starts like the name "Mine" in row 1, so a keyboard search would jump there; the
  // checks below make sure that the current row stays 2.
  QTest::keyClicks(&grid, Q("Mine2"));
  QTest::keyClick(&grid, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(grid.CurrentRow(), 2);
  EXPECT_FALSE(grid.IsEditing());
  EXPECT_EQ(model->CellText(1, 1), Q("Mine"));
  EXPECT_FALSE(grid.Modified());
  grid.hide();

  // An edit counts once the cell is left; Rollback takes it back.
  grid.SetCurrentCell(1, 1);
  ASSERT_TRUE(grid.CommitCellText(1, 1, Q("Edited"), TGrid::TEditSource::Editor));
  EXPECT_FALSE(grid.Modified());
  // Moving to another cell is what turns the edit into a modification; the callback has then run
  // once.
  grid.SetCurrentCell(2, 1);
  EXPECT_TRUE(grid.Modified());
  EXPECT_EQ(changes, 1);
  grid.Rollback();
  EXPECT_FALSE(grid.Modified());
  EXPECT_EQ(model->CellText(1, 1), Q("Mine"));

  grid.RowClicked(1);
  EXPECT_EQ(grid.ActiveRecordID(), Q("5-1"));
  EXPECT_TRUE(model->CellStyle(1, 0).Bold);
  EXPECT_FALSE(model->CellStyle(2, 0).Bold);
  // Same edit as before, and again the cell is left before Commit, so that the change is counted
  // and gets written.
  grid.CommitCellText(1, 1, Q("Edited"), TGrid::TEditSource::Editor);
  grid.SetCurrentCell(2, 1);
  grid.Commit();
  EXPECT_FALSE(grid.Modified());
  EXPECT_EQ(units->Records()->GetByID(Q("5-1"))->Name(), Q("Edited"));
  // Columns the grid leaves empty are not written back.
  EXPECT_EQ(units->Records()->GetByID(Q("5-1"))->Registry(), Q("a=b"));
  EXPECT_EQ(selected, (QStringList{Q("5-1"), Q("5-1")}));

  EXPECT_FALSE(grid.Empty());
  grid.Clear();
  // The header and one empty row remain, the same state that clearing the import page gives.
  EXPECT_EQ(model->RowCount(), 2);
  EXPECT_TRUE(grid.Empty());
  // Without field definitions there is no grid to show.
  TRecordProfGrid none(nullptr, nullptr, units->Records());
  EXPECT_TRUE(none.isHidden());
}

// Drives the search and replace tool of the remote window, which reads the search text from the
// first line of the memo and the replacement from the second. The cases run from a store without
// fields through an empty search text to a real replacement.
TEST_F(ProxyStructureTest, ModifyRegistriesReplacesTheFirstMatchOfEachLine) {
  User.UserID = Q("1");
  auto* remote = TProxy::Create<TRemoteProxy>(Container.get(), nullptr, Q("Unit"));
  InfoCenter().ClearInfos(nullptr, -1);
  auto* window = Show<TGUIFormRemoteProxy>(remote);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(VisibleItems(window, window->PopupMenuRun()).contains(Q("Retieve ID Counter")), true);

  struct TCase {
    QString Memo;
    bool Registry;
    QString Said;
  };
  const TCase cases[] = {
      {Q("a\nb"), false, Q("No REGISTRY field")},
      {Q("\nb"), true, Q("Nothing to search for")},
      {Q("a\nb"), true, Q("Number of replacements: 2")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Said.toStdString());
    // The fields and the record are added once, at the first case that needs them; the case before
    // has to meet a store without a Registry field.
    if (c.Registry && remote->FieldDefinitions()->Count() == 0) {
      remote->FieldDefinitions()->AddFieldDefinition(Q("ID"), ftString, 20);
      remote->FieldDefinitions()->AddFieldDefinition(Q("Registry"), ftMemo, 0);
      auto* record = new TRecord(remote->Records());
      record->Build();
      record->SetID(Q("1"));
      // Searching for "a" and putting "b", the line "xa a" becomes "xb a" since its second match
      // stays, "bb" has no match and "a" becomes "b": two replacements.
      record->SetRegistry(Q("xa a\nbb\na"));
      remote->Records()->AddRecord(record);
    }
    window->MemoAdmin()->setPlainText(c.Memo);
    Script.Shown.clear();
    window->ToolButtonAdminModifyRegistries()->click();
    ASSERT_EQ(Script.Shown.size(), 1);
    EXPECT_EQ(Script.Last().Text, QStringList{c.Said});
  }
  EXPECT_EQ(remote->Records()->GetByID(Q("1"))->Registry(), Q("xb a\nbb\nb"));
}

} // namespace
