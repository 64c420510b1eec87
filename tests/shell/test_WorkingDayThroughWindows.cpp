// A working day on the example the program ships, from a fresh data folder: item windows stay on
// top of the main window, an item's table offers the item's commands on a right click, whatever
// changes the project's values makes it unsaved, "Clear All Values" asks first, and a save with
// derived lines older than a typed value says so; the caption marks what no save has written, and
// no window shows a text a user should not meet.
#include "../gui/SeriesCellTyping.h"
#include "MainWindowFixture.h"

#include "analysis/devices/vqn_DeviceManager.h"
#include "analysis/devices/vqn_GUIFormSplitterDevice.h"
#include "analysis/devices/vqn_SplitterDevice.h"
#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/macros/vqn_MacroAgent.h"
#include "analysis/macros/vqn_MacroManager.h"
#include "analysis/models/vqn_ModelManager.h"
#include "core/bus/vqn_Infos.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/all_System.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_GUIFormDataItem.h"
#include "data/links/vqn_GUIFormLinkAgent.h"
#include "data/links/vqn_LinkManager.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/themes/vqn_ThemeManager.h"
#include "gui/dialogs/vqn_FormModalDialog.h"
#include "gui/forms/vqn_GUIFormAgentManager.h"
#include "gui/series/vqn_GUITimeDataTables.h"
#include "shell/vqn_DefaultTool.h"
#include "shell/vqn_GUIFormInfo.h"
#include "storage/vqn_SystemAgent.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Each test drives the running program on its shipped example and reads the outcome from the live
// objects. The helpers turn short text into those objects: an item's ID gives the item, its window
// or one of its series, and a time code gives a period index. FindCell then leads from a series
// and a period to the table cell that RightClick presses. Item and series pointers belong to one
// run of the program, so a test that restarts it fetches them again.
class TWorkingDayTest : public TExampleThroughMenusTest {
protected:
  // Looked up anew on each call, so it also serves after a restart. The cast gives null where the
  // agent is not a data item; callers that use the result at once rely on the example's IDs "1" to
  // "3".
  TDataItem* Item(const char* AID) const {
    return dynamic_cast<TDataItem*>(TDataItemManager::Instance()->Agents()->GetAgentByID(Q(AID)));
  }
  // AItem must not be null, as its GUI() is read after the message. The events are processed
  // first, so that the window is laid out and painted before a test measures or clicks it. Null
  // where the item has no window of this class.
  TGUIFormDataItem* OpenWindow(TDataItem* AItem) {
    Main->Messenger()->Send(msgShowAgent, TContact(AItem));
    QApplication::processEvents();
    return qobject_cast<TGUIFormDataItem*>(AItem->GUI());
  }
  // The series is taken from the item's active package in the item's own series type, so a test
  // names just the frequency and, for an index line, the display type. Null for an unknown item.
  TSeries* Series(const char* AItem, int AFrequency, int ADisplayType = DisplayTypeAbs) const {
    const TDataItem* item = Item(AItem);
    return item ? item->ItemTimeData()->ActivePackage()->FetchSeries(
                      0, item->DefSeriesType(), ADisplayType, AFrequency, QString())
                : nullptr;
  }
  // An index counts periods of one frequency: "2021" serves with a yearly series, "2021-Q1" with a
  // quarterly one. Mixing them would address another period.
  static int Period(const char* ACode) {
    return TTimeAgent::Instance()->Axis()->TimeCodeToTimeIndex(Q(ACode));
  }
  // The table's row and column of the cell that shows a series' period.
  static bool FindCell(TSeriesTable* ATable, const TSeries* ASeries, int APeriod, int& ARow,
                       int& ACol) {
    // A cell matches only when it shows this very series object and this period; cells without a
    // series are passed over. The first match wins.
    for (int r = 0; r < ATable->Model()->rowCount(); ++r)
      for (int k = 0; k < ATable->Model()->columnCount(); ++k)
        if (const TSeriesCell cell = ATable->SeriesCellAt(r, k);
            cell && cell.Series() == ASeries && cell.TimeIndex() == APeriod) {
          ARow = r;
          ACol = k;
          return true;
        }
    // ARow and ACol are left as they were, which is why callers start them at -1 and assert the
    // result before using them.
    return false;
  }
  // A right click on a cell, as the mouse gives it: the press, then the context menu request.
  static void RightClick(TSeriesTable* ATable, int ARow, int ACol) {
    // Scrolling comes first: visualRect gives viewport coordinates, and for a cell outside the
    // visible part the click would miss the table.
    ATable->scrollTo(ATable->model()->index(ARow, ACol));
    const QPoint pos = ATable->visualRect(ATable->model()->index(ARow, ACol)).center();
    QTest::mouseClick(ATable->viewport(), Qt::RightButton, {}, pos);
    // QTest's click on a widget sends a press and a release but no context menu event, so that is
    // sent by hand. It needs both positions: the local one to find the cell, the global one to
    // place the menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, ATable->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(ATable->viewport(), &event);
  }
  // An entry of a menu as the user finds it on opening the menu.
  static QAction* Entry(QMenu* AMenu, const QString& ACaption) {
    // The signal is emitted without opening the menu, so that slots which fill or enable entries
    // on opening have run before the search. The caption must match exactly, with any ampersand in
    // it.
    Q_EMIT AMenu->aboutToShow();
    for (QAction* action : AMenu->actions())
      if (action->text() == ACaption) return action;
    // Null tells the caller that no entry has this caption; a hidden or disabled entry is still
    // returned, so visibility and state are checked separately.
    return nullptr;
  }
  // "Links" › "New Equation": output as employment times prices (an index).
  TEquationLink* OutputLink() {
    TModelManager::Instance()
        ->Slots()
        ->GetSlotByName(ModelManagerSlot::ActiveModelClass)
        ->SetValue(Q("2"));
    // The name has to be queued before the trigger, since the command asks for it while it runs.
    Scripted.Answer(Q("Output"));
    Main->Action(Q("ActionNewEquation"))->trigger();
    // The new link is taken to be the last one in the manager's list, so nothing else may add a
    // link in between.
    TAgentList* links = TDataLinkManager::Instance()->Agents();
    auto* link = dynamic_cast<TEquationLink*>(links->GetAgent(links->Count() - 1));
    if (!link) return nullptr;
    // The equation goes first because its text makes the term blocks. They count from 0: GDP is 0,
    // EMP is 1 and CPI is 2, so block 2 is the one set to an index.
    Main->Messenger()->Send(msgEquationCommand, link, 0, 0, nullptr, Q("GDP = EMP * CPI"));
    link->TermBlocks()
        ->GetTermBlock(2)
        ->GetSlotByName(TermSlot::DisplayType)
        ->SetVIDInt(DisplayTypeIndex);
    // A link that cannot work is returned as null too, so one ASSERT_NE in the caller covers both
    // a link that was not made and one that is unusable.
    return link->GetWorkable() ? link : nullptr;
  }
};

// Takes one manager window and one item window through the same checks, as both must behave alike:
// type and parent on the Qt widget, then the transient parent on the native window behind it.
TEST_F(TWorkingDayTest, AgentWindowsStayOnTopOfTheMainWindowWithTheButtonsOfAWindow) {
  StartOnExample();
  Main->Action(Q("ActionShowItemManager"))->trigger();
  QApplication::processEvents();
  // The list may hold a null where a window did not open; the loop asserts each entry before it
  // touches it.
  const QList<QWidget*> windows{qobject_cast<QWidget*>(TDataItemManager::Instance()->GUI()),
                                OpenWindow(Item("1"))};
  for (QWidget* window : windows) {
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(window->windowTitle().toStdString());
    ASSERT_TRUE(window->isVisible());
    // A tool window is transient for its parent (for the program's group under X11): a window
    // manager keeps it above the main window.
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_EQ(window->parentWidget(), Main.data());
    // A widget has no window handle until its native window exists, so this is asserted before the
    // handle is asked for its transient parent.
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), Main->windowHandle());
    for (const Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowMinimizeButtonHint,
                                      Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
      EXPECT_TRUE(window->windowFlags().testFlag(hint)) << int(hint);
  }
}

// On the smallest screen an agent window covers the main window's status bar and Messages pane:
// what became of a command started in it shows on its own status line, within the screen.
TEST_F(TWorkingDayTest, ACommandStartedInAWindowOverTheStatusBarTellsItsOutcomeThere) {
  StartOnExample();
  TGUIFormDataItem* window = OpenWindow(Item("1"));
  ASSERT_NE(window, nullptr);
  // As large as the screen lets it be, as the user found it.
  window->setGeometry(window->screen()->availableGeometry().adjusted(8, 82, -8, -8));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  // Mapped to screen coordinates, because the frame geometry of a top-level window is given in
  // them and the two rectangles are compared below.
  const QRect statusBar(Main->PanelStatus()->mapToGlobal(QPoint(0, 0)),
                        Main->PanelStatus()->size());
  // A precondition of the test: if the window left the status bar free, the line in the window
  // would not be needed and the checks below would show nothing.
  ASSERT_TRUE(window->frameGeometry().intersects(statusBar));
  Main->Action(Q("ActionSaveProject"))->trigger();
  QApplication::processEvents();
  QLabel* line = window->LabelStatus();
  EXPECT_TRUE(line->text().contains(Q("Project saved: ") + Project()->ProjectFile()))
      << line->text().toStdString();
  ASSERT_TRUE(line->isVisible());
  // The label's own geometry is relative to its parent, so it is mapped to the screen before it is
  // compared with the available area.
  const QRect shown(line->mapToGlobal(QPoint(0, 0)), line->size());
  EXPECT_TRUE(window->screen()->availableGeometry().contains(shown));
  // A notice of the window's item, such as a skipped command, in its colour.
  Item("1")->Informer()->NotifySkipped(Q("Aggregate"), Q("No quarters to aggregate."));
  EXPECT_TRUE(line->text().contains(Q("Aggregate"))) << line->text().toStdString();
  // The colour tells a skipped notice apart; the text alone would also match if the notice were
  // shown as an ordinary message.
  EXPECT_EQ(line->palette().color(QPalette::WindowText), QColor(128, 0, 128));
}

// A skipped command's notice names a long series: its reason comes first and shows in full on a
// status line as wide as the window, as on a 1024 pixel wide screen.
TEST_F(TWorkingDayTest, AWindowsStatusLineShowsTheReasonOfANoticeAcrossItsWidth) {
  StartOnExample();
  TGUIFormDataItem* window = OpenWindow(Item("1"));
  ASSERT_NE(window, nullptr);
  // 1008 is what a 1024 pixel wide screen leaves with a margin of 8 on either side, the margin the
  // test above uses: 1024 - 8 - 8.
  window->resize(1008, 600);
  QApplication::processEvents();
  const QString source =
      Q("Source: Nominal,Absolute Values,Quarter,Unadjusted,") + Item("1")->Caption();
  const QString reason = Q("No value aggregated in the time span 1991-Q1 to 1994-Q4: the source "
                           "series has no values there.");
  // The notice is put straight into the info center with the long source and the reason as
  // separate parts, so the status line itself has to decide their order.
  InfoCenter().AddInfo(Item("1"), itSkipped, msgCalcLowerFrequencies, source, QString(), reason,
                       QString());
  QApplication::processEvents();
  QLabel* line = window->LabelStatus();
  const QString text = line->text();
  ASSERT_TRUE(text.contains(reason)) << text.toStdString();
  // This also requires the source to be in the text: if it were absent, indexOf would give -1 and
  // no position is less than that.
  EXPECT_LT(text.indexOf(reason), text.indexOf(source)) << text.toStdString();
  // At a window width of 1008 the line must be at least 907 pixels wide (1008 * 9 / 10 in whole
  // numbers), which leaves a tenth for margins and the frame.
  EXPECT_GE(line->width(), window->width() * 9 / 10);
  // Only the text up to the end of the reason is measured. The source after it may run past the
  // edge, and the tooltip checked below must then still hold it.
  const QString upToReason = text.left(text.indexOf(reason) + reason.size());
  EXPECT_LE(line->fontMetrics().horizontalAdvance(upToReason), line->contentsRect().width())
      << text.toStdString();
  EXPECT_TRUE(line->toolTip().contains(source));
}

// The menu is first checked entry by entry, then used: a quarter is typed, the year is shown to
// lag behind, and "Develop Data" from the same menu brings it up to date.
TEST_F(TWorkingDayTest, ARightClickOnAValueOffersTheItemsCommandsAndTheyWork) {
  StartOnExample();
  TGUIFormDataItem* window = OpenWindow(Item("1"));
  ASSERT_NE(window, nullptr);
  window->resize(1000, 600);
  TSeriesTable* table = window->SeriesTable();
  ASSERT_TRUE(table->isVisible());
  TSeries* quarters = Series("1", FrequencyQuarter);
  ASSERT_NE(quarters, nullptr);
  int row = -1;
  int col = -1;
  ASSERT_TRUE(FindCell(table, quarters, Period("2021-Q1"), row, col));
  RightClick(table, row, col);
  QMenu* menu = table->PopupMenu();
  ASSERT_TRUE(menu->isVisible());
  struct TCase {
    const char* Caption;
    bool Enabled;
  } cases[] = {{"Adjust Series Type", true}, {"Develop Data", true},
               {"Aggregate Timewise", true}, {"Show Resource", true},
               {"Import Resource", true},    {"Edit Resource", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    QAction* action = Entry(menu, Q(c.Caption));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(action->isEnabled(), c.Enabled);
  }
  // The resource the series comes from is named in the resource entries.
  auto* itemTable = dynamic_cast<TItemSeriesTable*>(table);
  // The resource submenu is reached through the item's own table class, so a window that used a
  // plain series table would stop the test here.
  ASSERT_NE(itemTable, nullptr);
  QMenu* show = itemTable->MIShowResource();
  QStringList resources;
  // Hidden and disabled entries are left out, so the comparison covers just what a user could
  // choose.
  for (const QAction* action : show->actions())
    if (action->isVisible() && action->isEnabled()) resources << action->text();
  EXPECT_EQ(resources, QStringList{Q("Example quarterly")});
  // An open popup takes the keyboard input in Qt, so it is closed before a value is typed into the
  // table.
  menu->hide();

  // A typed quarter leaves its year behind until "Develop Data" from its menu.
  TSeries* years = Series("1", FrequencyYear);
  ASSERT_NE(years, nullptr);
  const double year = years->Cells(Period("2021")).Value();
  TypeIntoSeriesCell(table, row, col, Q("1000"));
  ASSERT_DOUBLE_EQ(quarters->Cells(Period("2021-Q1")).Value(), 1000);
  // Typing alone must not recalculate the year. Without this check the comparison after "Develop
  // Data" could pass although the command did nothing.
  EXPECT_DOUBLE_EQ(years->Cells(Period("2021")).Value(), year);
  RightClick(table, row, col);
  Entry(menu, Q("Develop Data"))->trigger();
  menu->hide();
  // A flow: the year sums its quarters.
  double sum = 0;
  for (const char* code : {"2021-Q1", "2021-Q2", "2021-Q3", "2021-Q4"})
    sum += quarters->Cells(Period(code)).Value();
  // Compared with a tolerance, as adding the four quarters in another order can differ in the last
  // digits.
  EXPECT_NEAR(years->Cells(Period("2021")).Value(), sum, 1e-6);
  // Guards against a typed value that happens to leave the sum as it was, in which case the check
  // above would prove nothing.
  EXPECT_NE(years->Cells(Period("2021")).Value(), year);
}

// Each case runs on a program of its own: start on the example, save, run one command, see the
// project unsaved, then let the exit ask and cancel it. The cases differ only in how the change
// comes about.
TEST_F(TWorkingDayTest, ValuesChangedByMenuCommandsMakeTheProjectUnsavedAndExitAsks) {
  struct TCase {
    const char* Name;
    // The command under test has to be the last change Run makes. Where the preparation itself
    // touches the project, Run saves and asserts a clean state before it triggers the command. An
    // ASSERT that fails in Run leaves only Run, not the test.
    std::function<void()> Run;
    // Agents made on the way leave the local database unsaved: its question comes first.
    bool AsksDatabase{false};
  } cases[] = {
      {"Resources > Load All Resources",
       [this] { Main->Action(Q("ActionLoadAllResources"))->trigger(); }},
      {"Items > Clear All Values",
       [this] {
         // The answer is queued before the trigger, because the command asks for confirmation
         // while it runs. The first button is the one that agrees.
         Scripted.Answers << TScriptedDialog::TAnswer{drFirst};
         Main->Action(Q("ActionClearActiveTimeSpan"))->trigger();
       }},
      {"Run > Develop Data of an item's window",
       [this] {
         TGUIFormDataItem* window = OpenWindow(Item("1"));
         ASSERT_NE(window, nullptr);
         QAction* develop = window->MenuItem(Q("Develop Data"));
         ASSERT_NE(develop, nullptr);
         develop->trigger();
       }},
      {"Run > Aggregate of a link's window",
       [this] {
         TEquationLink* link = OutputLink();
         ASSERT_NE(link, nullptr);
         link->Show(0, false);
         auto* window = qobject_cast<TGUIFormLinkAgent*>(link->GUI());
         ASSERT_NE(window, nullptr);
         // Employment and prices in the active span, the forecast year after the example's data:
         // without them there is nothing to aggregate.
         const TTimeSpan* span = Item("1")->ItemTimeData()->ActiveTimeSpan();
         ASSERT_NE(span, nullptr);
         // The display types follow the terms of OutputLink: employment (item 2) in absolute
         // values, prices (item 3) as an index. Filling another display type would leave the
         // link's operands empty.
         for (const auto& [item, display] :
              {std::pair{"2", DisplayTypeAbs}, {"3", DisplayTypeIndex}})
           for (int f = FrequencyYear; f <= FrequencyQuarter; ++f) {
             TSeries* series = Series(item, f, display);
             ASSERT_NE(series, nullptr);
             // The span can begin before the series or end after it, so both bounds are cut to
             // valid cells, from 0 to Count() - 1.
             for (int t = std::max(span->BegIndex(f), 0);
                  t <= std::min(span->EndIndex(f), series->Count() - 1); ++t)
               series->Cells(t).SetValue(2);
           }
         // Saved after the link is made and its operands are filled, so that the only change left
         // for the check is the one the aggregation makes.
         Main->Action(Q("ActionSaveProject"))->trigger();
         ASSERT_FALSE(Project()->HasUnsavedChanges());
         window->MIRunAggregate()->trigger();
       },
       true},
      {"a macro aggregating a link, run by the main macro button",
       [this] {
         TEquationLink* link = OutputLink();
         ASSERT_NE(link, nullptr);
         TMacroAgent* macro = NewMacro(Scripted, Q("Aggregates"));
         ASSERT_NE(macro, nullptr);
         // The macro's first job block is made by this message and fetched afterwards as block 0;
         // it is asserted because the next lines write into its slots.
         Main->Messenger()->Send(msgAddSlotBlock, macro, -1);
         TJobBlock* job = macro->JobBlocks()->GetJobBlock(0);
         ASSERT_NE(job, nullptr);
         // The job is kept as text in slots: the number of the message to send, the identity of
         // the link that receives it, and the two options that go with it.
         job->GetSlotByName(MacroSlot::Message)->SetValue(QString::number(msgAggregate));
         job->GetSlotByName(MacroSlot::Address)->SetValue(link->AgentIdentity());
         job->GetSlotByName(MacroSlot::Option1)->SetValue(Q("0"));
         job->GetSlotByName(MacroSlot::Option2)->SetValue(QString::number(FrequencyQuarter));
         // The main macro button runs the agent named in this slot, so the macro's ID has to be
         // there before "ActionExecuteMainMacro" is triggered.
         TMacroManager::Instance()->Slots()->GetSlotByName(Q("Main Agent"))->SetValue(macro->ID());
         // Saving the new link and macro is the local database's affair: the project starts clean.
         Main->Action(Q("ActionSaveProject"))->trigger();
         ASSERT_FALSE(Project()->HasUnsavedChanges());
         Main->Action(Q("ActionExecuteMainMacro"))->trigger();
       },
       true},
      {"Run > Split Series of a splitter device's window",
       [this] {
         QAction* newDevice = MenuEntryStartingWith("ActionMenuManageDevices", Q("New "));
         ASSERT_NE(newDevice, nullptr);
         // The second argument is a position in the list of classes, counted from 0, so 1 picks
         // the second class. The cast below confirms that it was the splitter.
         Scripted.Answer(Q("Quarters"), 1);
         newDevice->trigger();
         TSplitterDevice* splitter = nullptr;
         for (TAgent* agent : TDeviceManager::Instance()->Agents()->AgentsInOrder())
           if (agent->Name() == Q("Quarters")) splitter = dynamic_cast<TSplitterDevice*>(agent);
         ASSERT_NE(splitter, nullptr);
         // The shares are taken from years (0) and quarters (2) of 2020 to 2022 and applied to
         // 2023, so the base and the split spans do not overlap.
         for (const auto& [slot, value] : {std::pair{"Source Frequency", "0"},
                                           {"Destination Frequency", "2"},
                                           {"Items", "1"},
                                           {"Base Start Period", "2020"},
                                           {"Base End Period", "2022"},
                                           {"Split Start Period", "2023"},
                                           {"Split End Period", "2023"}})
           Set(splitter, QLatin1String(slot), QLatin1String(value));
         splitter->Show(0, false);
         auto* window = qobject_cast<TGUIFormSplitterDevice*>(splitter->GUI());
         ASSERT_NE(window, nullptr);
         // The shares are calculated first, since splitting 2023 uses them, and before the save,
         // so that they do not count as the change under test.
         window->MIRunCalcShares()->trigger();
         Main->Action(Q("ActionSaveProject"))->trigger();
         ASSERT_FALSE(Project()->HasUnsavedChanges());
         // One quarter of the split year is emptied after the save. That it is valid again after
         // the command shows that the split wrote it and did not merely run.
         Series("1", FrequencyQuarter)->Cells(Period("2023-Q4")).Invalidate();
         window->MIRunSplitSeries()->trigger();
         ASSERT_TRUE(Series("1", FrequencyQuarter)->Cells(Period("2023-Q4")).Valid());
       },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    StartOnExample();
    TProjectAgent* project = Project();
    ASSERT_NE(project, nullptr);
    // Saved as loaded: nothing is pending.
    Main->Action(Q("ActionSaveProject"))->trigger();
    ASSERT_FALSE(project->HasUnsavedChanges());
    Scripted.Shown.clear();
    c.Run();
    EXPECT_TRUE(project->HasUnsavedChanges());
    // Exit asks; Cancel keeps the program.
    Scripted.Shown.clear();
    Scripted.Answers.clear();
    // Answers are taken in order, so they must follow the order of the questions: first the one
    // about the database, declined with the second button, then the one about the project,
    // cancelled with the third.
    if (c.AsksDatabase) Scripted.Answers << TScriptedDialog::TAnswer{drSecond};
    Scripted.Answers << TScriptedDialog::TAnswer{drThird};
    Main->Action(Q("ActionExit"))->trigger();
    // The exact count matters: one question too many would use up the answer meant for the next,
    // and one too few would mean that unsaved work was passed over.
    ASSERT_EQ(Scripted.Shown.size(), c.AsksDatabase ? 2 : 1);
    EXPECT_EQ(Scripted.Last().Caption, Q("Exit"));
    EXPECT_TRUE(Scripted.Last().Text.join(Q(" ")).contains(Q("unsaved changes")))
        << Scripted.Last().Text.join(Q("|")).toStdString();
    // The agents are still there, so the cancelled exit has not begun to take the program down.
    EXPECT_NE(Main->AgentContainer(), nullptr);
    Scripted.Answers.clear();
    // The next case starts a new main window, so this one goes first. Objects released with
    // deleteLater would wait for an event loop, so their deletion is forced on the next line.
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // This flag outlives the main window; left set, it would make the next case start in a program
    // that counts as closing.
    ApplicationClosing = false;
  }
}

// Checks three ways for a value to enter: editing a cell outside the project's years is refused, a
// paste across the border keeps only the part inside, and a value typed inside survives a save and
// a restart.
TEST_F(TWorkingDayTest, PeriodsOutsideTheProjectsYearsAreNotEditableSayWhyAndWhatIsTypedIsSaved) {
  StartOnExample();
  // The data range runs a year past the example's 2020 to 2025, the navigator shows a year on
  // either side.
  for (const auto& [slot, value] : {std::pair{"Finish Year", "2026"},
                                    {"Visible Start Year", "2019"},
                                    {"Visible Finish Year", "2026"}})
    Main->Messenger()->Send(msgSetSlotValue, TContact(TTimeAgent::Instance()), 0, 0, nullptr,
                            QLatin1String(slot), QLatin1String(value));
  // The settings above are saved now, so that the later check for unsaved changes speaks only of
  // the refused cells.
  Main->Action(Q("ActionSaveProject"))->trigger();
  TGUIFormDataItem* window = OpenWindow(Item("1"));
  ASSERT_NE(window, nullptr);
  window->resize(1000, 600);
  TSeriesTable* table = window->SeriesTable();
  TSeries* quarters = Series("1", FrequencyQuarter);
  ASSERT_NE(quarters, nullptr);
  for (const char* code : {"2019-Q4", "2026-Q1"}) {
    SCOPED_TRACE(code);
    int row = -1;
    int col = -1;
    // Found only because the visible years were widened: 2019-Q4 and 2026-Q1 lie just outside 2020
    // to 2025 but are on the time axis and in the table.
    ASSERT_TRUE(FindCell(table, quarters, Period(code), row, col));
    EXPECT_TRUE(table->Model()->IsCellReadOnly(row, col));
    EXPECT_TRUE(table->Model()->CellHint(row, col).contains(Q("2020 to 2025")))
        << table->Model()->CellHint(row, col).toStdString();
    EXPECT_FALSE(table->EditCell(row, col));
    EXPECT_FALSE(quarters->Cells(Period(code)).Valid());
  }
  // The refused edits must leave no trace: an attempt that changes no value may not mark the
  // project unsaved.
  EXPECT_FALSE(Project()->HasUnsavedChanges());

  // Pasted from the last quarter on: the quarter inside takes its value, the one after keeps none.
  int row = -1;
  int col = -1;
  ASSERT_TRUE(FindCell(table, quarters, Period("2025-Q4"), row, col));
  EXPECT_FALSE(table->Model()->IsCellReadOnly(row, col));
  table->SetCurrentCell(row, col);
  // Two lines for two periods: 112 falls on 2025-Q4, the current cell, and 700 on the following
  // 2026-Q1, which is read-only and must stay empty.
  QApplication::clipboard()->setText(Q("112\r\n700\r\n"));
  table->MIPastePassive()->trigger();
  EXPECT_DOUBLE_EQ(quarters->Cells(Period("2025-Q4")).Value(), 112);
  EXPECT_FALSE(quarters->Cells(Period("2026-Q1")).Valid());
  EXPECT_TRUE(Project()->HasUnsavedChanges());

  // A typed value inside is saved, and there again after a restart.
  ASSERT_TRUE(FindCell(table, quarters, Period("2024-Q4"), row, col));
  TypeIntoSeriesCell(table, row, col, Q("111"));
  Main->Action(Q("ActionSaveProject"))->trigger();
  // Copied before the restart, because the project agent that holds the path does not outlive it.
  const QString file = Project()->ProjectFile();
  Restart();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  // The dialog function is static and is called after this statement, so the lambda holds its own
  // copy of the path. It stands in for the user's choice of file.
  TProjectManager::SetFileDialog([file](bool, const QString&, const QString&) { return file; });
  Main->Action(Q("ActionOpenProject"))->trigger();
  ASSERT_EQ(Project()->ProjectFile(), file);
  // Fetched again, as the pointer from before the restart belongs to a package that is gone.
  quarters = Series("1", FrequencyQuarter);
  ASSERT_NE(quarters, nullptr);
  EXPECT_DOUBLE_EQ(quarters->Cells(Period("2024-Q4")).Value(), 111);
}

// The window's slots are a working copy that DoOk hands to the project. The "No" case has to come
// first: after "Yes" the method is already 2, and setting 2 again would be no change to ask about.
TEST_F(TWorkingDayTest, ANewPriceAdjustmentMethodAsksFirstNamingTheItemsItClearsAndReloadsOnYes) {
  StartOnExample();
  TSeries* employment = Series("2", FrequencyQuarter);
  ASSERT_NE(employment, nullptr);
  const int period = Period("2021-Q3");
  ASSERT_TRUE(employment->Cells(period).Valid());
  // Kept to compare after both answers: "No" must not touch the value, and "Yes" must bring the
  // same one back from the resource after clearing it.
  const double loaded = employment->Cells(period).Value();
  Main->Action(Q("ActionShowActiveProject"))->trigger();
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormAgent*>(Project()->GUI());
  ASSERT_NE(window, nullptr);
  const QString slot = Q("Price Adjustment Method");
  ASSERT_EQ(Project()->Slots()->GetSlotByName(slot)->Value(), Q("1"));
  const struct {
    const char* Name;
    int Answer;
    const char* Method;
  } cases[] = {{"No keeps the method and the values", drSecond, "1"},
               {"Yes takes the method and loads the resources again", drFirst, "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Scripted.Shown.clear();
    Scripted.Answers.clear();
    Scripted.Answers << TScriptedDialog::TAnswer{c.Answer};
    window->Slots()->GetSlotByName(slot)->SetValue(Q("2"));
    window->DoOk();
    QApplication::processEvents();
    ASSERT_EQ(Scripted.Shown.size(), 1);
    EXPECT_EQ(Scripted.Last().Caption, Q("Confirmation"));
    // The volumes of employment and the prices go; the nominal product stays.
    const QString question = Scripted.Last().Text.join(Q(" "));
    EXPECT_TRUE(question.contains(Item("2")->Caption())) << question.toStdString();
    EXPECT_TRUE(question.contains(Item("3")->Caption())) << question.toStdString();
    EXPECT_FALSE(question.contains(Item("1")->Caption())) << question.toStdString();
    EXPECT_EQ(Project()->Slots()->GetSlotByName(slot)->Value(), Q(c.Method));
    // After "No" the window's copy has to go back to 1 as well; otherwise it would show a method
    // the project does not use and offer it again at the next Ok.
    EXPECT_EQ(window->Slots()->GetSlotByName(slot)->Value(), Q(c.Method));
    // The same series pointer is used after the reload, so this also requires that clearing and
    // loading keep the series object and replace just its values.
    ASSERT_TRUE(employment->Cells(period).Valid());
    EXPECT_DOUBLE_EQ(employment->Cells(period).Value(), loaded);
  }
}

// Runs the command twice on the same values, once declined and once confirmed, and watches one
// cell inside the span and one just before it.
TEST_F(TWorkingDayTest, ClearAllValuesNamesTheSpanAndTheItemsAndClearsOnlyWhenConfirmed) {
  StartOnExample();
  Main->Action(Q("ActionLoadAllResources"))->trigger();
  TSeries* quarters = Series("1", FrequencyQuarter);
  ASSERT_NE(quarters, nullptr);
  // The defaults tool's span is the forecast year after the example's data: a forecast value
  // there, the last loaded value before it.
  const int period = Period("2024-Q1");
  const int kept = Period("2023-Q4");
  // The example has no data in 2024, so a value is put there; without it the cell would be empty
  // from the start and clearing it could not be seen.
  quarters->Cells(period).SetValue(4711);
  ASSERT_TRUE(quarters->Cells(period).Valid());
  ASSERT_TRUE(quarters->Cells(kept).Valid());

  // "No" leaves every value.
  Scripted.Shown.clear();
  Scripted.Cancel();
  Main->Action(Q("ActionClearActiveTimeSpan"))->trigger();
  ASSERT_EQ(Scripted.Shown.size(), 1);
  const QString question = Scripted.Last().Text.join(Q(" "));
  EXPECT_EQ(Scripted.Last().Caption, Q("Confirmation"));
  EXPECT_TRUE(question.contains(Q("3 items"))) << question.toStdString();
  // The expected span is read from the defaults tool instead of being written out, so the question
  // is held to the span the program would really use.
  const auto* tool = dynamic_cast<IDefaultTool*>(Services().DefaultTool);
  ASSERT_NE(tool, nullptr);
  ASSERT_NE(tool->GetTimeSpan(), nullptr);
  EXPECT_TRUE(question.contains(tool->GetTimeSpan()->Caption())) << question.toStdString();
  EXPECT_TRUE(quarters->Cells(period).Valid());

  // "Yes" clears.
  Scripted.Answers << TScriptedDialog::TAnswer{drFirst};
  Main->Action(Q("ActionClearActiveTimeSpan"))->trigger();
  EXPECT_FALSE(quarters->Cells(period).Valid());
  // 2023-Q4 is the neighbour of the cleared 2024-Q1, so a span that began one quarter early would
  // show here.
  EXPECT_TRUE(quarters->Cells(kept).Valid());
}

// A typed quarter makes two kinds of derived lines old: the year that sums it and the index built
// on it. The test saves before and after "Develop Data" and expects the message only the first
// time.
TEST_F(TWorkingDayTest, ASaveWithDerivedLinesOlderThanATypedValueSaysSoUntilDevelopDataRuns) {
  StartOnExample();
  TGUIFormDataItem* window = OpenWindow(Item("1"));
  ASSERT_NE(window, nullptr);
  window->resize(1000, 600);
  TSeriesTable* table = window->SeriesTable();
  TSeries* quarters = Series("1", FrequencyQuarter);
  TSeries* years = Series("1", FrequencyYear);
  TSeries* index = Series("1", FrequencyQuarter, DisplayTypeIndex);
  ASSERT_TRUE(quarters && years && index);
  int row = -1;
  int col = -1;
  ASSERT_TRUE(FindCell(table, quarters, Period("2022-Q3"), row, col));
  const double year = years->Cells(Period("2022")).Value();
  TypeIntoSeriesCell(table, row, col, Q("2000"));

  Scripted.Shown.clear();
  Main->Action(Q("ActionSaveProject"))->trigger();
  ASSERT_EQ(Scripted.Shown.size(), 1);
  EXPECT_EQ(Scripted.Last().Caption, Q("Save Project"));
  EXPECT_TRUE(Scripted.Last().Text.join(Q(" ")).contains(Item("1")->Caption()));
  // The message informs and does not stop the save: the project is written with its old derived
  // lines and counts as saved.
  EXPECT_FALSE(Project()->HasUnsavedChanges());

  // "Develop Data" of the cell's menu brings the year and the index up to date; the next save
  // says nothing.
  const double indexBefore = index->Cells(Period("2022-Q3")).Value();
  // The row and column found before still hold, as typing and saving have not moved the cell.
  RightClick(table, row, col);
  QAction* develop = Entry(table->PopupMenu(), Q("Develop Data"));
  ASSERT_NE(develop, nullptr);
  ASSERT_TRUE(develop->isEnabled());
  develop->trigger();
  table->PopupMenu()->hide();
  double sum = 0;
  for (const char* code : {"2022-Q1", "2022-Q2", "2022-Q3", "2022-Q4"})
    sum += quarters->Cells(Period(code)).Value();
  EXPECT_NEAR(years->Cells(Period("2022")).Value(), sum, 1e-6);
  // Together with the sum above this shows that the year was recalculated; a year that had never
  // changed would fail here.
  EXPECT_NE(years->Cells(Period("2022")).Value(), year);
  EXPECT_NE(index->Cells(Period("2022-Q3")).Value(), indexBefore);
  Scripted.Shown.clear();
  Main->Action(Q("ActionSaveProject"))->trigger();
  EXPECT_TRUE(Scripted.Shown.isEmpty());
  // The save has its word in the status bar.
  EXPECT_TRUE(Main->StatusHintText().contains(Q("Project saved: ") + Project()->ProjectFile()))
      << Main->StatusHintText().toStdString();
}

// The exit names the records it would save, and a save on the way out gives no advice that
// needs another save: the program is ending.
TEST_F(TWorkingDayTest, TheExitNamesTheUnsavedRecordsAndItsSaveAdvisesNothingForLater) {
  StartOnExample();
  TGUIFormDataItem* window = OpenWindow(Item("1"));
  ASSERT_NE(window, nullptr);
  window->resize(1000, 600);
  int row = -1;
  int col = -1;
  ASSERT_TRUE(
      FindCell(window->SeriesTable(), Series("1", FrequencyQuarter), Period("2022-Q3"), row, col));
  TypeIntoSeriesCell(window->SeriesTable(), row, col, Q("2000"));
  ASSERT_TRUE(Project()->HasUnsavedChanges());
  TAgent* theme = TThemeManager::Instance()->Agents()->GetAgent(0);
  ASSERT_NE(theme, nullptr);
  // Renaming a theme changes a record of the local database and not the project, so the exit has
  // two separate things to ask about.
  Main->Messenger()->Send(msgSetAgentName, TContact(theme), 0, 0, nullptr, Q("Prices Renamed"));
  QApplication::processEvents();

  const QString file = Project()->ProjectFile();
  // Taken before the exit, so that the comparison at the end shows that the project file was
  // really written.
  const QByteArray before = ReadBytes(file);

  Scripted.Shown.clear();
  // One answer for the database and one for the project, both the first button, which saves.
  Scripted.Answers = {{drFirst}, {drFirst}};
  Main->Action(Q("ActionExit"))->trigger();
  // At least two dialogs are required here so that the texts can be examined. The exact number is
  // checked after the loop, when any surplus dialog has already been tested for the unwanted
  // advice.
  ASSERT_GE(Scripted.Shown.size(), 2);
  const QStringList database = Scripted.Shown.first().Text;
  EXPECT_EQ(database.value(0), Q("There are unsaved items in the local database."));
  EXPECT_TRUE(database.contains(Q("Theme: \"Prices Renamed\"")))
      << database.join(Q(" | ")).toStdString();
  for (const TScriptedDialog::TShown& shown : Scripted.Shown)
    EXPECT_FALSE(shown.Text.join(Q(" ")).contains(Q("save again")))
        << shown.Text.join(Q(" ")).toStdString();
  EXPECT_EQ(Scripted.Shown.size(), 2);
  EXPECT_NE(ReadBytes(file), before);
  // What the file holds is still told, as a notice.
  bool told = false;
  // The words may stand in the action text or in the comment of a notice, so both are searched,
  // over the whole list, since other notices may follow it.
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i))
      told = told || (info->ActionText() + info->Comment()).contains(Q("Derived lines are older"));
  EXPECT_TRUE(told);
}

// "Delete Theme ..." preselects a theme: Ok there names it and asks, and only a Yes deletes it.
TEST_F(TWorkingDayTest, DeleteThemeNamesTheChosenThemeAndDeletesOnlyOnYes) {
  StartOnExample();
  TAgentList* themes = TThemeManager::Instance()->Agents();
  ASSERT_GT(themes->Count(), 0);
  // A QPointer becomes null when the agent is deleted, so it can be asked afterwards whether this
  // very theme is gone.
  const QPointer<TAgent> first = themes->GetAgent(0);
  const qsizetype count = themes->Count();
  QAction* erase = MenuEntryStartingWith("ActionMenuManageThemes", Q("Delete "));
  ASSERT_NE(erase, nullptr);
  // Two dialogs come each time: the first answer accepts the preselected theme, the second
  // declines the question with the second or the third button. Both must leave the list as it was.
  for (const int answer : {drSecond, drThird}) {
    Scripted.Shown.clear();
    Scripted.Answers = {{drFirst}, {answer}};
    erase->trigger();
    ASSERT_EQ(Scripted.Shown.size(), 2);
    EXPECT_TRUE(Scripted.Last().Text.join(Q(" ")).contains(Q("\"") + first->Name() + Q("\"")))
        << Scripted.Last().Text.join(Q(" ")).toStdString();
    EXPECT_EQ(themes->Count(), count);
  }
  Scripted.Answers = {{drFirst}, {drFirst}};
  erase->trigger();
  EXPECT_TRUE(first.isNull());
  // Exactly one theme less: the chosen one went and took no other with it.
  EXPECT_EQ(themes->Count(), count - 1);
}

// The setting is changed in the window's copy, taken with Ok, looked for in the file while the
// program still runs, and then read back by a second start on the same data folder.
TEST_F(TWorkingDayTest, ManagerSettingsTakenWithOkAreInTheirFileBeforeTheExit) {
  Start();
  TModelManager* models = TModelManager::Instance();
  ASSERT_NE(models, nullptr);
  Main->Messenger()->Send(msgShowAgent, TContact(models));
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormAgent*>(models->GUI());
  ASSERT_NE(window, nullptr);
  // Asks for the manager on each call and holds no pointer, as it is used again after the restart,
  // when the first manager no longer exists.
  const auto activeClass = [] {
    return TModelManager::Instance()->Slots()->GetSlotByName(Q("Active Model Class"))->VIDInt();
  };
  // The value must differ from the 2 set below; if it started as 2, neither the file nor the
  // restart would prove anything.
  ASSERT_EQ(activeClass(), 1);
  window->Slots()->GetSlotByName(Q("Active Model Class"))->SetVIDInt(2);
  window->DoOk();
  ASSERT_EQ(activeClass(), 2);
  // Read while the program runs: a crash now loses nothing.
  const QByteArray ini = ReadBytes(models->IniFile());
  EXPECT_TRUE(ini.contains("<sn>Active Model Class</sn>")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("<sv>2</sv>")) << ini.toStdString();

  // The next start takes it.
  delete Main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Start();
  EXPECT_EQ(activeClass(), 2);
}

// Goes twice from changed to saved, first with loaded values and then with a typed one, so the
// mark has to come back after it was removed.
TEST_F(TWorkingDayTest, TheCaptionMarksChangesNoSaveHasWritten) {
  StartOnExample();
  const QString name = Q("PEMLA - ") + Project()->Name();
  // The example's values were loaded after the file was read.
  EXPECT_EQ(Main->windowTitle(), name + Q("*"));
  Main->Action(Q("ActionSaveProject"))->trigger();
  EXPECT_EQ(Main->windowTitle(), name);
  TGUIFormDataItem* window = OpenWindow(Item("1"));
  ASSERT_NE(window, nullptr);
  window->resize(1000, 600);
  int row = -1;
  int col = -1;
  ASSERT_TRUE(
      FindCell(window->SeriesTable(), Series("1", FrequencyQuarter), Period("2021-Q2"), row, col));
  TypeIntoSeriesCell(window->SeriesTable(), row, col, Q("1234"));
  // Compared right after the typing, with no events processed in the test in between: the mark has
  // to follow the change at once.
  EXPECT_EQ(Main->windowTitle(), name + Q("*"));
  Main->Action(Q("ActionSaveProject"))->trigger();
  EXPECT_EQ(Main->windowTitle(), name);
}

TEST_F(TWorkingDayTest, NoWindowShowsAPreviewUnderConstruction) {
  StartOnExample();
  TResourceManager* resources = TResourceManager::Instance();
  ASSERT_GT(resources->Agents()->Count(), 0);
  const QList<TAgent*> agents{Project(), Item("1"), resources->Agents()->GetAgent(0)};
  for (TAgent* agent : agents) {
    ASSERT_NE(agent, nullptr);
    Main->Messenger()->Send(msgShowAgent, TContact(agent));
    QApplication::processEvents();
    auto* window = qobject_cast<QWidget*>(agent->GUI());
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(window->windowTitle().toStdString());
    // The texts are gathered over all children at any depth, so pages that are not in front are
    // covered as well as the visible one.
    QStringList texts;
    for (const QGroupBox* box : window->findChildren<QGroupBox*>())
      texts << box->title();
    for (const QLabel* label : window->findChildren<QLabel*>())
      texts << label->text();
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
      texts << button->text();
    for (const QAction* action : window->findChildren<QAction*>())
      texts << action->text();
    // Tab captions belong to the tab widget and not to a child with a text of its own, so they are
    // read by index.
    for (const QTabWidget* tabs : window->findChildren<QTabWidget*>())
      for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    for (const QString& text : texts)
      EXPECT_FALSE(text.contains(Q("under construction"))) << text.toStdString();
  }
  // The windows that show a resource's file call that view a preview.
  auto* item = qobject_cast<QWidget*>(Item("1")->GUI());
  // Found by its object name, so the check of the title below does not depend on the text it
  // tests.
  const auto* panel = item->findChild<QGroupBox*>(Q("PanelPreview"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->title(), Q("Preview"));
}

// Just loaded, the example's resource window and the item's Resources page show the file the
// values came from.
TEST_F(TWorkingDayTest, TheFileJustLoadedIsWhatTheResourceWindowAndTheItemsResourcesPageShow) {
  StartOnExample();
  // The part before the equals sign is the edition: from "2023-Q4=example.csv" the edition slot
  // checked below must read "2023-Q4".
  const QString file = Q("2023-Q4=example.csv");
  TAgent* resource = TResourceManager::Instance()->Agents()->GetAgent(0);
  ASSERT_NE(resource, nullptr);
  Main->Messenger()->Send(msgShowAgent, TContact(resource));
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormAgent*>(resource->GUI());
  ASSERT_NE(window, nullptr);
  const TSlot* fileName = window->Slots()->GetSlotByName(Q("Resource File Name"));
  ASSERT_NE(fileName, nullptr);
  EXPECT_EQ(fileName->Value(), file);
  EXPECT_TRUE(fileName->Valid());
  const TSlot* edition = window->Slots()->GetSlotByName(Q("Resource Edition"));
  ASSERT_NE(edition, nullptr);
  // SlotValueToText gives the text a user would see. It takes a non-const slot, hence the cast.
  EXPECT_EQ(resource->SlotValueToText(const_cast<TSlot*>(edition)), Q("2023-Q4"));

  TGUIFormDataItem* item = OpenWindow(Item("1"));
  ASSERT_NE(item, nullptr);
  item->SetActivePage(item->PageResources());
  QApplication::processEvents();
  // The hyperlink may hold a full path, which depends on the test's data folder, so only the file
  // name is compared.
  EXPECT_EQ(QFileInfo(item->ResourceFileHyperlink()->FileName()).fileName(), file);
}

// F9 opens the window its menu command names, under that name.
TEST_F(TWorkingDayTest, TheTimeRangeWindowIsCaptionedAsItsMenuCommand) {
  StartOnExample();
  Main->activateWindow();
  // Qt matches shortcuts in the active window, so F9 sent before the window is active could go
  // nowhere.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.data()));
  QTest::keyClick(Main.data(), Qt::Key_F9);
  QApplication::processEvents();
  auto* window = qobject_cast<QWidget*>(TTimeAgent::Instance()->GUI());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  // The ampersand marks the menu's access key and is not part of the name, so it is removed before
  // the comparison with the window title.
  const QString command = Main->Action(Q("ActionShowTimeAgent"))->text().remove(QLatin1Char('&'));
  EXPECT_EQ(command, Q("Time Range"));
  EXPECT_EQ(window->windowTitle(), command);
}

// The titles of the tools beside the desktop ("Desktop", "Pool") show in full at the start.
TEST_F(TWorkingDayTest, TheToolTitlesShowTheirWholeNames) {
  StartOnExample();
  QApplication::processEvents();
  QStringList titles;
  for (const QLabel* title : Main->findChildren<QLabel*>(Q("PanelToolTitle"))) {
    // Hidden and empty titles have no width to judge and would fail or pass without meaning.
    if (!title->isVisible() || title->text().isEmpty()) continue;
    titles << title->text();
    EXPECT_GE(title->contentsRect().width(), title->fontMetrics().horizontalAdvance(title->text()))
        << title->text().toStdString();
  }
  // These two checks also make sure that the loop has met the titles at all; with none found it
  // would pass without testing anything.
  EXPECT_TRUE(titles.contains(Q("Desktop"))) << titles.join(Q(", ")).toStdString();
  EXPECT_TRUE(titles.contains(Q("Pool"))) << titles.join(Q(", ")).toStdString();
}

// The page is asked for twice, by the menu command and by the credit line in the About box. Each
// time no browser starts, so each adds one scripted dialog.
TEST_F(TWorkingDayTest, TheWebPageWithoutABrowserSaysWhereItIsAndTheAboutBoxRunsToTheBuildsYear) {
  StartOnExample();
  // The headless platform starts no browser.
  Scripted.Shown.clear();
  Main->Action(Q("ActionWebCenter"))->trigger();
  ASSERT_EQ(Scripted.Shown.size(), 1);
  EXPECT_EQ(Scripted.Last().Caption, Q("WebCenter"));
  EXPECT_EQ(Scripted.Last().Text, (QStringList{Q("No web browser could be started."),
                                               Q("The web page is ") + TGUIFormInfo::WebPage()}));

  QString credit;
  // Stays -1 if the look at the box never happens, so the last check fails then too.
  int shown = -1;
  // Queued before the command, because the box keeps the trigger waiting until it is closed. The
  // timer fires in the box's own event loop, and the click on Ok lets the test go on.
  QTimer::singleShot(0, Main, [&] {
    TGUIFormInfo* info = TGUIFormInfo::Instance();
    ASSERT_NE(info, nullptr);
    credit = info->LabelAction()->text();
    // The credit line is a link to the same page.
    QTest::mouseClick(info->LabelAction(), Qt::LeftButton);
    // Counted before Ok is clicked: one dialog from the menu command and one from the link make 2.
    shown = int(Scripted.Shown.size());
    QTest::mouseClick(info->ButtonOk(), Qt::LeftButton);
  });
  Main->Action(Q("ActionInfo"))->trigger();
  EXPECT_EQ(credit, Q("PEMLA developers, 2005-") + GetBuildDate().left(4));
  EXPECT_EQ(shown, 2);
}

// Shows the dialog whose text holds the given words in the program's own window and looks at it;
// the other dialogs take their scripted answers.
class TLookAtDialog : public IDialogPresenter {
public:
  // ACaption is compared with the dialog's text, not its title. The scripted dialog is held by
  // reference and the owner by pointer, so both must outlive this presenter.
  TLookAtDialog(TScriptedDialog& AScripted, QString ACaption, QWidget* AOwner,
                std::function<void(TFormModalDialog&)> ALook)
      : FScripted(AScripted), FCaption(std::move(ACaption)), FOwner(AOwner),
        FLook(std::move(ALook)) {}
  void ShowModal(TModalDialog& AControler) override {
    // Only the first matching dialog is shown in a real window; a later one goes to the script
    // like all others, so the look runs once.
    if (!AControler.Text().ToStringList().join(QLatin1Char(' ')).contains(FCaption) || Looked) {
      FScripted.ShowModal(AControler);
      return;
    }
    Looked = true;
    // The form is shown without a modal loop, so control stays here: the processed events lay it
    // out, the look measures it, and the third button then closes it.
    TFormModalDialog form(&AControler, FOwner);
    form.show();
    QApplication::processEvents();
    FLook(form);
    form.ClickButton(drThird);
    // The caller reads its answer from the controller, so the result is set there explicitly,
    // whatever the form has done with the click.
    AControler.SetDialogResult(drThird);
  }
  bool Looked{false};

private:
  TScriptedDialog& FScripted;
  QString FCaption;
  QWidget* FOwner;
  std::function<void(TFormModalDialog&)> FLook;
};

// The message is put together here, so no save has to fail and the long folder need not exist.
// What is tested is how the real dialog window lays out such a text.
TEST_F(TWorkingDayTest, ASaveFailureNamingALongPathWrapsItsTextWithinTheScreen) {
  StartOnExample();
  const QRect screen = Main->screen()->availableGeometry();
  // A project deep in folders: its file's name alone is wider than the screen.
  QString folder = HomePath();
  // Each round adds 28 characters, and the loop ends once the path has 400 or more, whatever the
  // length of the data folder's own path.
  while (folder.size() < 400)
    folder += Q("/Quarterly national accounts");
  const QString file = folder + Q("/2023-Q4=Example.plx");
  TLookAtDialog look(Scripted, Q("could not be saved"), Main, [&](TFormModalDialog& AForm) {
    const QLabel* text = AForm.LabelText();
    // A precondition: if the path fitted on one line, the dialog would stay within the screen
    // without any wrapping.
    ASSERT_GT(text->fontMetrics().horizontalAdvance(file), screen.width());
    EXPECT_LE(AForm.frameGeometry().width(), screen.width());
    EXPECT_TRUE(text->wordWrap());
    // Every line shows: the label is as tall as its wrapped text.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    SaveShot(&AForm, Q("save_failure_long_path.png"));
  });
  Services().DialogPresenter = &look;
  TModalDialog& dialog = ModalDialog();
  // Cleared first, as lines left from an earlier question would otherwise stand before the new
  // ones.
  dialog.Clear();
  dialog.Text().Add(Q("The project \"Example\" could not be saved:"));
  dialog.Text().Add(file + Q(": File too large"));
  dialog.Text().Add(Q("Exit without saving it?"));
  dialog.Ask(Q("Exit"));
  // The checks stand in the lambda; this one makes sure that it ran and that the dialog was not
  // passed on to the script.
  EXPECT_TRUE(look.Looked);
  // The presenter is a local object, so the pointer to it is replaced before it goes out of scope;
  // later dialogs would otherwise reach a destroyed object.
  Services().DialogPresenter = &Scripted;
}

} // namespace
