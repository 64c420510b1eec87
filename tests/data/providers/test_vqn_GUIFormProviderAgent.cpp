// The provider windows: the Run commands and when they may run, the Bundesbank's series panel, and
// a Compile from the window that brings a new edition into the resource library (with pictures).
#include "ProviderFixture.h"
#include "WindowWorld.h"

#include "data/providers/vqn_GUIFormBbkProvider.h"
#include "data/providers/vqn_GUIFormProviderAgent.h"
#include "data/resources/vqn_GUIFormResourceAgent.h"
#include "gui/grids/vqn_GUICellEditors.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/select/vqn_GUISelect.h"
#include "gui/support/vqn_GUIClasses.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The share of a picture's pixels that are dark: text and lines on a light window.
double DarkShare(const QImage& AImage) {
  // The count is 64 bits wide so that a large grab cannot overflow it. A null image has no width
  // or height, so the loops do not run and the test on isNull() at the end keeps the division from
  // being 0 by 0. For example, 10 dark pixels in a 100 x 50 picture give 10 / 5000 = 0.002, which
  // the tests' "greater than 0.002" just refuses.
  qint64 dark = 0;
  for (int y = 0; y < AImage.height(); ++y)
    for (int x = 0; x < AImage.width(); ++x)
      if (qGray(AImage.pixel(x, y)) < 100) ++dark;
  return AImage.isNull() ? 0 : double(dark) / (double(AImage.width()) * AImage.height());
}

// Puts a world of windows on top of the provider fixture. A test makes a provider, changes its
// slots through Set, and opens the window on it with Open. The window works on its own copy of the
// slots, so a change made on the provider's side is normally followed by ReloadSlots before the
// window is asked about it.
class TProviderWindowTest : public TProviderFixture {
protected:
  void SetUp() override {
    TProviderFixture::SetUp();
    // Flag and user are set before any window is made, so each test starts from the same state
    // whatever ran before it.
    ApplicationClosing = false;
    User.UserID = QStringLiteral("1");
    // Makers for the three window classes that the tests below open.
    Windows.Install({&TGUIFormBbkProvider::MakeWindow, &TGUIFormProviderAgent::MakeWindow,
                     &TGUIFormResourceAgent::MakeWindow});
  }
  void TearDown() override {
    // Teardown runs against the order of SetUp: container first, then the closed windows, and the
    // base fixture last, after everything that was built on top of it.
    Container.reset();
    Windows.FreeClosedWindows();
    TProviderFixture::TearDown();
  }
  // T is the window class the test expects. The result may be null, so the tests assert on it
  // before they use it.
  template <class T> T* Open(TAgent* AAgent) { return Windows.Open<T>(AAgent); }

  TWindowWorld Windows;
};

TEST_F(TProviderWindowTest, CompileFromTheWindowBringsANewEditionIntoTheLibrary) {
  StartServer();
  Serve(QStringLiteral("namq_gdp.tsv.gz"),
        Gzip(ReadBytes(FixturePath(QStringLiteral("tsv_eurostat_quarterly.tsv"))),
             {{}, "namq_gdp.tsv"}));
  // The provider starts without a Resource. The checks on the Assign and Load commands below
  // depend on that.
  auto* provider = MakeProvider<TEurostatProvider>("4", 2);
  Set(provider, "Edition", QStringLiteral("2012-Q3"));
  Set(provider, "Server File", QStringLiteral("namq_gdp.tsv.gz"));
  Set(provider, "Output File Type", QStringLiteral("1"));
  auto* window = Open<TGUIFormProviderAgent>(provider);
  ASSERT_NE(window, nullptr);
  // A Eurostat provider gets the general window, not the Bundesbank's special one, although both
  // makers are installed.
  EXPECT_EQ(qobject_cast<TGUIFormBbkProvider*>(window), nullptr);

  // Assign and Load only for a provider that serves a resource; nothing runs over invalid values.
  Set(provider, "Output Folder", HomePath() + QStringLiteral("/no such folder"));
  // The order matters: the window first takes over the provider's changed slots, then works out
  // from them which commands are shown and which are enabled.
  window->ReloadSlots();
  window->ConfigureButtons();
  EXPECT_TRUE(window->MIRunCompile()->isVisible());
  // The two states are separate: a missing output folder only disables Compile, while a missing
  // resource hides the Assign command altogether.
  EXPECT_FALSE(window->MIRunCompile()->isEnabled());
  EXPECT_FALSE(window->MIRunCompileAndAssign()->isVisible());
  // Naming a resource is enough to make Compile runnable again, though the test never takes back
  // the missing output folder. The new file is then looked for in the resource's own folder.
  Set(provider, "Resource", QStringLiteral("7"));
  window->ReloadSlots();
  window->ConfigureButtons();
  EXPECT_TRUE(window->MIRunCompileAndLoad()->isVisible());
  ASSERT_TRUE(window->MIRunCompile()->isEnabled());

  window->MIRunCompile()->trigger();
  // Nothing waits between the trigger and the checks, so the compile has to be finished, file and
  // notice included, when trigger() returns.
  TResourceAgent* resource = Resource(QStringLiteral("7"));
  // The name is put together as edition, "=", the served name without its ".gz", and the extension
  // of the output type: "2012-Q3" + "=" + "namq_gdp.tsv" + ".csv".
  const QString name = QStringLiteral("2012-Q3=namq_gdp.tsv.csv");
  ASSERT_TRUE(QFileInfo::exists(resource->Folder() + QLatin1Char('/') + name))
      << Notices().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(HasNotice(itDone));

  // The resource shows the new edition.
  VersionSlot(resource, QStringLiteral("Resource File Type"))->SetValue(QStringLiteral("1"));
  // The resource works out its file name from its slots. Once type, orientation and edition are
  // set, it must arrive at the very name the compile wrote, or the library would not find the new
  // file.
  VersionSlot(resource, QStringLiteral("Resource Orientation"))->SetValue(QStringLiteral("1"));
  resource->Slots()
      ->GetSlotByName(QStringLiteral("Resource Edition"))
      ->SetValue(QStringLiteral("2012-Q3"));
  EXPECT_EQ(resource->Slots()->GetSlotByName(QStringLiteral("Resource File Name"))->Value(), name);
  auto* library = Open<TGUIFormResourceAgent>(resource);
  ASSERT_NE(library, nullptr);
  library->resize(1100, 620);
  library->FileView()->LoadFile();
  EXPECT_TRUE(library->FileView()->Open()) << library->FileView()->LastError().toStdString();
  window->resize(900, 640);
  window->show();
  library->show();
  // Runs the event loop for a moment so that both windows are laid out and painted before they are
  // grabbed.
  QTest::qWait(50);
  const QImage picture = window->grab().toImage();
  EXPECT_TRUE(picture.save(QDir::tempPath() + QStringLiteral("/pemla-provider-eurostat.png")));
  // Saving a picture succeeds for a blank window too. The dark share shows that the grid really
  // drew text: more than two pixels in a thousand must be dark.
  EXPECT_GT(DarkShare(window->SlotListEditor()->grab().toImage()), 0.002);
  EXPECT_TRUE(library->grab().toImage().save(QDir::tempPath() +
                                             QStringLiteral("/pemla-provider-new-edition.png")));
  EXPECT_GT(DarkShare(library->FileView()->grab().toImage()), 0.002);
}

// Return and Esc on the slot grid without an open editor keep the window open; its edits are
// kept as they are made.
TEST_F(TProviderWindowTest, ReturnAndEscOnTheSlotGridKeepTheWindowOpen) {
  auto* provider = MakeProvider<TEurostatProvider>("4", 2);
  // A QPointer becomes null when its window is deleted, so a key that closed and freed the window
  // shows up as a failed assertion in the loop instead of a stale pointer.
  const QPointer<TGUIFormProviderAgent> window = Open<TGUIFormProviderAgent>(provider);
  ASSERT_NE(window, nullptr);
  window->show();
  QApplication::processEvents();
  TSlotListEditor* grid = window->SlotListEditor();
  ASSERT_NE(grid, nullptr);
  // The window's copy may be made anew by a confirm or a restore.
  const auto serverFile = [&window] {
    return window->Slots()->GetSlotByName(QStringLiteral("Server File"));
  };
  ASSERT_NE(serverFile(), nullptr);
  // The cases build on each other, since nothing resets the provider between them. The two without
  // an edit must come first, while "Server File" is still empty; the last one then replaces
  // "a.tsv.gz" with "b.tsv.gz".
  const struct {
    const char* Case;
    const char* Edit; // nil: nothing edited
    Qt::Key Key;
    const char* Kept; // the provider's value afterwards
  } cases[] = {
      {"Return, nothing edited", nullptr, Qt::Key_Return, ""},
      {"Esc, nothing edited", nullptr, Qt::Key_Escape, ""},
      {"Return after an edit", "a.tsv.gz", Qt::Key_Return, "a.tsv.gz"},
      {"Esc after an edit", "b.tsv.gz", Qt::Key_Escape, "b.tsv.gz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // The edit goes into the window's copy only. That the provider has it afterwards, even after
    // Esc, shows that it was passed on and not taken back.
    if (c.Edit) serverFile()->SetValue(QLatin1String(c.Edit));
    // With the focus on the grid and no cell editor open, the key reaches the grid itself. An open
    // editor would take Return or Esc for its own edit.
    grid->setFocus();
    ASSERT_FALSE(grid->EditMode());
    QTest::keyClick(grid, c.Key);
    QApplication::processEvents();
    // Must stay fatal: the next lines go through the pointer.
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The provider must still know its window. A window that stayed visible but was cut off from
    // its agent would pass the check before this one.
    EXPECT_EQ(provider->GUI(), window.data());
    EXPECT_EQ(SlotOf(provider, "Server File")->Value(), QLatin1String(c.Kept));
    EXPECT_EQ(serverFile()->Value(), QLatin1String(c.Kept));
  }
}

// A value still in its editor counts before a Run command: the command runs on what the cell
// shows, not on the provider's old setting (only the new server file is served).
TEST_F(TProviderWindowTest, RunCommandsTakeTheOpenEditFirst) {
  StartServer();
  Serve(QStringLiteral("other.tsv.gz"),
        Gzip(ReadBytes(FixturePath(QStringLiteral("tsv_eurostat_quarterly.tsv"))),
             {{}, "other.tsv"}));
  // Two routes to the same command. The second opens no menu, so taking over the open edit cannot
  // depend on the menu being shown.
  const struct {
    const char* Case;
    std::function<void(TGUIFormProviderAgent*)> Run;
  } runs[] = {
      {"through the Run menu",
       [](TGUIFormProviderAgent* AWindow) {
         // popup() returns at once, unlike exec(), so the command can be triggered while the menu
         // is still open.
         AWindow->PopupMenuRun()->popup(QPoint(0, 0));
         QApplication::processEvents();
         AWindow->MIRunCompile()->trigger();
         AWindow->PopupMenuRun()->hide();
       }},
      {"by the command alone",
       [](TGUIFormProviderAgent* AWindow) { AWindow->MIRunCompile()->trigger(); }},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.Case);
    // Each pass sets the old server file again. Otherwise "other.tsv.gz" left by the first pass
    // could make the second succeed without its edit.
    auto* provider = MakeProvider<TEurostatProvider>("4", 2);
    Set(provider, "Edition", QStringLiteral("2012-Q3"));
    Set(provider, "Server File", QStringLiteral("namq_gdp.tsv.gz"));
    auto* window = Open<TGUIFormProviderAgent>(provider);
    ASSERT_NE(window, nullptr);
    window->show();
    window->ConfigureButtons();
    ASSERT_TRUE(window->MIRunCompile()->isEnabled());
    TSlotListEditor* grid = window->SlotListEditor();
    // The slot's group is opened before the row is asked for, as the cell must be on show to be
    // edited.
    grid->ExpandSlotGroup(window->Slots()->GetSlotByName(QStringLiteral("Server File")));
    const int row = grid->RowOfSlot(window->Slots()->GetSlotByName(QStringLiteral("Server File")));
    ASSERT_GE(row, 0);
    ASSERT_TRUE(grid->EditCell(row, TSlotListEditor::ColValue));
    auto* editor = qobject_cast<TCellEditorText*>(grid->GetActiveEditor());
    ASSERT_NE(editor, nullptr);
    // The text goes into the line edit, not into the slot, so the edit is still pending when the
    // command runs.
    editor->Edit()->setText(QStringLiteral("other.tsv.gz"));
    // The notices of the first pass remain in the centre. Reading only from this count on keeps
    // its "done" from passing for the second one's.
    const qsizetype before = InfoCenter().Count();
    run.Run(window);
    QApplication::processEvents();
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(SlotOf(provider, "Server File")->Value(), QStringLiteral("other.tsv.gz"));
    // Only the new file is served: the compile got it.
    QStringList ran;
    bool done = false;
    for (qsizetype i = before; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i)) {
        // The texts are collected only to explain a failure: they are printed when no "done"
        // notice turns up.
        ran << info->ActionText() + QLatin1Char(' ') + info->Argument1() + QLatin1Char(' ') +
                   info->Argument2();
        done = done || info->InfoType() == itDone;
      }
    EXPECT_TRUE(done) << ran.join(QLatin1Char('\n')).toStdString();
    window->close();
  }
}

TEST_F(TProviderWindowTest, BundesbankWindowEditsItsSeriesInAPanelAndVerifies) {
  auto* provider = MakeProvider<TBbkProvider>("3", 3);
  // The slot holds the chosen series as IDs separated by commas, so two series start on the chosen
  // side, TreeIn.
  Set(provider, "Series", QStringLiteral("11,12"));
  auto* window = Open<TGUIFormBbkProvider>(provider);
  ASSERT_NE(window, nullptr);
  window->RefreshSeriesEditor();
  TSlotCheckListBoxes* editor = window->SeriesEditor();
  // The panel edits the window's copy of the slot, not the provider's.
  ASSERT_EQ(editor->Slot(), window->Slots()->GetSlotByName(QStringLiteral("Series")));
  // Only the Bundesbank's quarterly codes: two chosen, two more offered.
  EXPECT_EQ(editor->TreeIn()->VisibleCount(), 2);
  EXPECT_EQ(editor->TreeOut()->VisibleCount(), 2);
  EXPECT_EQ(window->PanelSeries()->title(), QStringLiteral("Series"));
  // The source is no filter the user could change, and the frequency filter, where there is one,
  // is locked: both follow from the provider.
  EXPECT_EQ(editor->Control()->FilterByName(QStringLiteral("SourceID")), nullptr);
  if (TFilter* frequency = editor->Control()->FilterByName(QStringLiteral("FrequencyID")))
    EXPECT_FALSE(frequency->Editable());
  window->ConfigureButtons();
  EXPECT_TRUE(window->MIRunVerifySeriesCodes()->isVisible());
  EXPECT_TRUE(window->MIRunVerifySeriesCodes()->isEnabled());
  // Yearly series there are none.
  Set(provider, "Frequency", QString::number(FrequencyYear));
  // Reload before refresh: the panel is filled from the window's copy, which does not yet have the
  // new frequency.
  window->ReloadSlots();
  window->RefreshSeriesEditor();
  EXPECT_EQ(window->PanelSeries()->title(), QStringLiteral("No visible series"));
}

// A series code whose CSA, display or series type field the provider's slots do not tick (an
// empty one included) is hidden by the panel's filters: its title says by which slot and how many.
TEST_F(TProviderWindowTest, BundesbankPanelSaysWhichContentSlotHidesHowManySeries) {
  // This table and the code tables below are put in place before the provider and its window are
  // made, so the panel is built on them from the start.
  TMemoryStore* codes = MakeStore(QStringLiteral("SeriesCode"), 80, TMemoryStore::TKind::Local,
                                  {"ID", "DefCode", "Name_EN", "SourceID", "FrequencyID",
                                   "CSATypeID", "DisplayTypeID", "SeriesTypeID"});
  // An ID of "0" is a real choice, not an empty field. With "0" ticked for the CSA type, 11 stays
  // visible while 12, whose field is empty, is hidden.
  codes->AddRecord({"11", "BBK01.FULL", "Every field", "1", "2", "0", "0", "1"});
  codes->AddRecord({"12", "BBK01.NOCSA", "No CSA type", "1", "2", "", "0", "1"});
  codes->AddRecord({"13", "BBK01.NONE", "No types", "1", "2", "", "", ""});
  codes->AddRecord({"14", "BBK01.MONTH", "Monthly", "1", "3", "", "", ""});
  Stores.LocalStores.insert(QStringLiteral("SeriesCode"), codes);
  // The filters read their choices from the code tables, as the shipped ones are.
  for (const auto& [table, id] :
       {std::pair{"CSAType", 7}, std::pair{"DisplayType", 9}, std::pair{"SeriesType", 26}}) {
    TMemoryStore* store = MakeStore(QLatin1String(table), id, TMemoryStore::TKind::Local,
                                    {"ID", "DefCode", "Name_EN", "Code"});
    for (const auto& row : {std::initializer_list<const char*>{"0", "ZERO", "Zero", "Z"},
                            {"1", "ONE", "One", "O"},
                            {"2", "TWO", "Two", "T"}})
      store->AddRecord(row);
    // The same store is entered in both maps, so a lookup through either one finds the same rows.
    Stores.LocalStores.insert(QLatin1String(table), store);
    Stores.SystemStores.insert(QLatin1String(table), store);
  }
  auto* provider = MakeProvider<TBbkProvider>("3", 3);
  Set(provider, "CSA Type", QStringLiteral("0"));
  Set(provider, "Display Type", QStringLiteral("0"));
  Set(provider, "Series Type", QStringLiteral("1"));
  auto* window = Open<TGUIFormBbkProvider>(provider);
  ASSERT_NE(window, nullptr);
  // Each slot is counted by itself, so a series can count more than once. In the first case CSA
  // Type hides 12 and 13, while Display Type and Series Type each hide 13: four in the title, but
  // only two series gone. With Series Type "2" no quarterly code matches, which makes its count 3.
  // The monthly 14 is in none of the counts, as the frequency already leaves it out.
  const struct {
    const char* SeriesType;
    int Visible;
    const char* Title;
  } cases[] = {
      {"1", 1, "Series (CSA Type hides 2, Display Type hides 1, Series Type hides 1)"},
      {"2", 0, "No visible series (CSA Type hides 2, Display Type hides 1, Series Type hides 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.SeriesType);
    Set(provider, "Series Type", QLatin1String(c.SeriesType));
    window->ReloadSlots();
    window->RefreshSeriesEditor();
    const TSlotCheckListBoxes* editor = window->SeriesEditor();
    ASSERT_NE(editor->Control()->FilterByName(QStringLiteral("CSATypeID")), nullptr);
    // Both lists are added up, so the check does not depend on whether a visible series is chosen
    // or only offered.
    EXPECT_EQ(editor->TreeIn()->VisibleCount() + editor->TreeOut()->VisibleCount(), c.Visible);
    EXPECT_EQ(window->PanelSeries()->title(), QLatin1String(c.Title));
  }
}

// A new Resource brings its frequency: the series panel offers that frequency's codes at once,
// whether the provider set it or the user chose it in the window.
TEST_F(TProviderWindowTest, BundesbankSeriesFollowTheFrequencyOfANewResource) {
  auto* provider = MakeProvider<TBbkProvider>("3", 3);
  auto* window = Open<TGUIFormBbkProvider>(provider);
  ASSERT_NE(window, nullptr);
  // Asks the window for its editor at each call and counts chosen and offered codes together.
  const auto visible = [window] {
    const TSlotCheckListBoxes* editor = window->SeriesEditor();
    return editor->TreeIn()->VisibleCount() + editor->TreeOut()->VisibleCount();
  };
  const struct {
    const char* Case;
    std::function<void()> Choose;
  } cases[] = {
      {"set by the provider", [provider] { Set(provider, "Resource", QStringLiteral("7")); }},
      {"chosen in the window",
       [window] {
         // The choice goes into the window's copy first; DoOk then hands it to the provider, which
         // brings the frequency.
         window->Slots()->GetSlotByName(QStringLiteral("Resource"))->SetValue(QStringLiteral("7"));
         window->DoOk();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // The resource is cleared before the frequency is set, because a resource brings its own
    // frequency. Both cases thus start from the one monthly code.
    Set(provider, "Resource", QString());
    Set(provider, "Frequency", QString::number(FrequencyMonth));
    window->ReloadSlots();
    window->RefreshSeriesEditor();
    ASSERT_EQ(visible(), 1) << "the monthly code";
    c.Choose();
    // No ReloadSlots or RefreshSeriesEditor is called here on purpose: the window has to follow
    // the new frequency by itself once events are handled.
    QApplication::processEvents();
    ASSERT_EQ(provider->Frequency(), FrequencyQuarter);
    EXPECT_EQ(visible(), 4) << "the Bundesbank's quarterly codes";
    EXPECT_EQ(window->PanelSeries()->title(), QStringLiteral("Series"));
  }
}

} // namespace
