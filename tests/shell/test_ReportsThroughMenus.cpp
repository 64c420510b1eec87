// Reports as a user reaches them from a fresh data folder: the example project opened and loaded,
// "Tools" › "Reports" › "Manage" makes a tabular report that "Tools" › "Reports" opens, whose Run
// writes the example items' series into a workbook of the project's report folder, read here by
// another program; the data item window offers its "Write Report" and "Show Report".
#include "MainWindowFixture.h"

#include "WorkbookPeer.h"

#include "analysis/reports/vqn_FreestyleReport.h"
#include "analysis/reports/vqn_GUIFormReportAgent.h"
#include "analysis/reports/vqn_ReportManager.h"
#include "analysis/reports/vqn_TabularReport.h"
#include "core/bus/vqn_Infos.h"
#include "core/files/vqn_Workbook.h"
#include "core/system/vqn_Progress.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_GUIFormDataItem.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "storage/vqn_ShippedExample.h"

#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TReportsThroughMenusTest : public TExampleThroughMenusTest {
protected:
  // "Tools" › "Reports" › "Manage" › "New ..." makes a tabular report, "Tools" › "Reports" opens
  // its window; nil when either fails.
  TGUIFormTabularReport* NewTabularReport(const QString& AName) {
    QAction* newReport = nullptr;
    for (QAction* action : Main->Menu(Q("ActionMenuManageReports"))->actions())
      if (action->text().startsWith(Q("New "))) newReport = action;
    if (!newReport) return nullptr;
    Scripted.Answer(AName, 1);
    newReport->trigger();
    QAction* showReport = MenuEntry("ActionMenuShowReports", Q("[Tabular] ") + AName);
    if (!showReport) return nullptr;
    showReport->trigger();
    const auto* reports = TReportManager::Instance()->Agents();
    auto* report = dynamic_cast<TTabularReport*>(reports->GetAgent(reports->Count() - 1));
    return report ? qobject_cast<TGUIFormTabularReport*>(report->GUI()) : nullptr;
  }
};

TEST_F(TReportsThroughMenusTest, ATabularReportIsMadeOpenedAndRunFromTheToolsMenu) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  ASSERT_NE(TReportManager::Instance(), nullptr);
  OpenExample();
  const TDataItemList* items = TDataItemManager::Instance()->GetDataItems();
  ASSERT_NE(items->GetDataItemByID(Q("1")), nullptr);

  // "Tools" › "Reports" › "Manage" › "New ...": a name and the class, the second of three.
  QAction* newReport = nullptr;
  for (QAction* action : Main->Menu(Q("ActionMenuManageReports"))->actions())
    if (action->text().startsWith(Q("New "))) newReport = action;
  ASSERT_NE(newReport, nullptr) << Entries("ActionMenuManageReports").join(Q(", ")).toStdString();
  Scripted.Answer(Q("Example Table"), 1);
  newReport->trigger();
  EXPECT_EQ(Scripted.Last().ListEntries.size(), 3);
  ASSERT_EQ(TReportManager::Instance()->Agents()->Count(), 1);
  auto* report = dynamic_cast<TTabularReport*>(TReportManager::Instance()->Agents()->GetAgent(0));
  ASSERT_NE(report, nullptr);
  // Listed with its class.
  QAction* showReport = MenuEntry("ActionMenuShowReports", Q("[Tabular] Example Table"));
  ASSERT_NE(showReport, nullptr) << Entries("ActionMenuShowReports").join(Q(", ")).toStdString();
  showReport->trigger();
  auto* window = qobject_cast<TGUIFormTabularReport*>(report->GUI());
  ASSERT_NE(window, nullptr);
  ExpectFramedWithinScreen(window);

  // The three example items, years and quarters, into the project's report folder.
  Set(report, ReportSlot::Items, Q("1,2,3"));
  Set(report, ReportSlot::MetadataName, Q("1"));
  Set(report, ReportSlot::FileName, Q("Example.xlsx"));
  Set(report, ReportSlot::DefaultFrequency, Q("0,2"));
  Set(report, ReportSlot::ClearFile, Q("1"));
  Set(report, ReportSlot::DefaultOrientation, Q("1"));
  Set(report, ReportSlot::StartDate, Q("2020-01-01"));
  Set(report, ReportSlot::EndDate, Q("2023-12-31"));
  const QString folder = report->Slots()->GetSlotByName(ReportSlot::Folder)->Value();
  EXPECT_EQ(folder, TProjectManager::Instance()
                        ->ActiveProject()
                        ->Slots()
                        ->GetSlotByName(Q("Report Folder"))
                        ->Value());
  window->MIRunRun()->trigger();
  const QString file = folder + Q("/Example.xlsx");
  ASSERT_TRUE(QFileInfo::exists(file));
  const TCellMap cells = PeerCells(file);
  EXPECT_EQ(cells.value(CellKey(Q("Quarter-Data"), 0, 0)), Q("t:Name"));
  EXPECT_EQ(cells.value(CellKey(Q("Quarter-Data"), 0, 1)), Q("t:2020-Q1"));
  EXPECT_EQ(cells.value(CellKey(Q("Year-Data"), 0, 1)), NumberText(2020));
  EXPECT_EQ(cells.value(CellKey(Q("Quarter-Data"), 1, 0)),
            Q("t:") + items->GetDataItemByID(Q("1"))->Name());
  EXPECT_EQ(cells.value(CellKey(Q("Quarter-Data"), 1, 1)), NumberText(850.2));
  // The chart page draws a block per item.
  window->RebuildChartGrid();
  EXPECT_EQ(window->SeriesChartGrid()->BlockList()->Count(), 3);

  // The item window offers the reports that write item files; a tabular report writes one
  // table of all its items and is not among them.
  TDataItem* item = items->GetDataItemByID(Q("1"));
  Main->Messenger()->Send(msgShowAgent, item, 1);
  auto* itemWindow = qobject_cast<TGUIFormDataItem*>(item->GUI());
  ASSERT_NE(itemWindow, nullptr);
  itemWindow->ConfigureButtons();
  EXPECT_EQ(itemWindow->MenuItem(Q("Write Report")), itemWindow->MIDataWriteReport()->menuAction());
  EXPECT_EQ(itemWindow->MenuItem(Q("Show Report")), itemWindow->MIDataShowReport()->menuAction());
  EXPECT_TRUE(itemWindow->MIDataWriteReport()->actions().isEmpty());
  EXPECT_FALSE(itemWindow->MIDataWriteReport()->isEnabled());
}

TEST_F(TReportsThroughMenusTest,
       ANewWorkbookHoldsOnlyItsDataSheetsAndAWriteLackingAnInputWritesNothing) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  TGUIFormTabularReport* window = NewTabularReport(Q("Sheets"));
  ASSERT_NE(window, nullptr);
  TAgent* report = window->Agent();
  Set(report, ReportSlot::Items, Q("1"));
  Set(report, ReportSlot::DefaultFrequency, Q("0"));
  Set(report, ReportSlot::ClearFile, Q("0"));
  Set(report, ReportSlot::StartDate, Q("2020-01-01"));
  Set(report, ReportSlot::EndDate, Q("2023-12-31"));
  const QString folder = report->Slots()->GetSlotByName(ReportSlot::Folder)->Value();
  for (const char* name : {"Fresh.xlsx", "Fresh.xls"}) {
    SCOPED_TRACE(name);
    const QString file = folder + Q("/") + QLatin1String(name);
    Set(report, ReportSlot::FileName, QLatin1String(name));
    window->MIRunRun()->trigger();
    ASSERT_TRUE(QFileInfo::exists(file));
    TWorkbook book;
    ASSERT_TRUE(book.LoadFromFile(file));
    EXPECT_EQ(book.SheetNames(), QStringList{Q("Year-Data")});
    // Esc in the window of a finished run has no operation to cancel.
    Scripted.Shown.clear();
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Escape);
    for (const auto& shown : Scripted.Shown)
      EXPECT_FALSE(shown.Text.contains(Q("Cancel current operation?")));
    EXPECT_FALSE(Progress().InProgress());

    // An empty input and a missing one: a skipped notice names it, the report stays.
    const QByteArray written = ReadBytes(file);
    for (const char* items : {"", "1,9999"}) {
      SCOPED_TRACE(items);
      InfoCenter().ClearInfos(nullptr, -1);
      Set(report, ReportSlot::Items, QLatin1String(items));
      window->MIRunRun()->trigger();
      EXPECT_EQ(ReadBytes(file), written);
      EXPECT_EQ(FindNotice(itDone, file), nullptr);
      EXPECT_NE(FindNotice(itSkipped, *items ? Q("Data item 9999") : Q("Items")), nullptr)
          << InfoTexts().join(Q("\n")).toStdString();
    }
    Set(report, ReportSlot::Items, Q("1"));
  }
}

// After a write the keys are the report window's again, whether the progress window came or not:
// Esc there closes the window and asks nothing, as no operation runs.
TEST_F(TReportsThroughMenusTest, EscAfterAFinishedWriteGoesToTheReportWindowAndAsksNothing) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  TGUIFormTabularReport* window = NewTabularReport(Q("Keys"));
  ASSERT_NE(window, nullptr);
  TAgent* report = window->Agent();
  Set(report, ReportSlot::Items, Q("1"));
  Set(report, ReportSlot::DefaultFrequency, Q("0"));
  Set(report, ReportSlot::StartDate, Q("2020-01-01"));
  Set(report, ReportSlot::EndDate, Q("2023-12-31"));
  Set(report, ReportSlot::FileName, Q("Keys.xlsx"));
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "progress window shown" : "progress window not shown");
    QAction* showReport = MenuEntry("ActionMenuShowReports", Q("[Tabular] Keys"));
    ASSERT_NE(showReport, nullptr);
    showReport->trigger();
    window = qobject_cast<TGUIFormTabularReport*>(report->GUI());
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    QApplication::processEvents();
    // A write long enough to show its progress window from the start.
    if (shown) Progress().Init(2, Q("Writing"), false);
    window->MIRunRun()->trigger();
    if (shown) Progress().Stop();
    QApplication::processEvents();
    EXPECT_FALSE(Progress().InProgress());
    QWidget* keys =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->window(), window) << keys->window()->metaObject()->className();
    Scripted.Shown.clear();
    QTest::keyClick(keys, Qt::Key_Escape);
    for (const auto& asked : Scripted.Shown)
      EXPECT_FALSE(asked.Text.contains(Q("Cancel current operation?")));
  }
}

TEST_F(TReportsThroughMenusTest, FreestyleAndFrequencyLineReportsOpenTheirOwnWindows) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  QAction* newReport = nullptr;
  for (QAction* action : Main->Menu(Q("ActionMenuManageReports"))->actions())
    if (action->text().startsWith(Q("New "))) newReport = action;
  ASSERT_NE(newReport, nullptr);
  const struct {
    const char* Name;
    int Class; // position in the class list: freestyle, tabular, frequency line
    const char* AgentClass;
    const char* Window;
  } cases[] = {{"Example Sheet", 0, "TFreestyleReport", "TGUIFormFreestyleReport"},
               {"Example Lines", 2, "TFreqLineReport", "TGUIFormFreqLineReport"}};
  TDataItem* item = TDataItemManager::Instance()->GetDataItems()->GetDataItemByID(Q("1"));
  ASSERT_NE(item, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Scripted.Answer(Q(c.Name), c.Class);
    newReport->trigger();
    TFreestyleReport* report = nullptr;
    for (TAgent* agent : TReportManager::Instance()->Agents()->AgentsInOrder())
      if (agent->AgentClass()->Name() == QLatin1String(c.AgentClass))
        report = dynamic_cast<TFreestyleReport*>(agent);
    ASSERT_NE(report, nullptr);
    Main->Messenger()->Send(msgShowAgent, report, 1);
    auto* window = qobject_cast<TGUIFormFreestyleReport*>(report->GUI());
    ASSERT_NE(window, nullptr);
    ExpectFramedWithinScreen(window);
    EXPECT_STREQ(window->metaObject()->className(), c.Window);

    // An example item dropped onto the content page becomes the report's first entry.
    window->SetActivePage(window->PageContent());
    window->WorkingSlots()->GetSlotByName(ReportSlot::DragAndDrop)->SetValueIndex(0);
    TDragObjectMimeData data;
    data.DragAgent = item;
    QWidget* panel = window->PanelContentDrop();
    const QPoint at = panel->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &drop);
    ASSERT_EQ(report->Entries()->Count(), 1);
    EXPECT_EQ(report->Entries()->Entry(0)->FAgentID, item->Identity());
  }
}

} // namespace
