// The report manager and the report windows: which records make reports, the report library
// moving the template folders, the chart page of a tabular report with its drops and layout, and
// the data item window's "Write Report" and "Show Report".
#include "ReportFixture.h"
#include "WindowWorld.h"

#include "analysis/reports/vqn_FreestyleReport.h"
#include "analysis/reports/vqn_GUIFormReportAgent.h"
#include "analysis/vqn_Applications.h"
#include "data/items/vqn_GUIFormDataItem.h"
#include "gui/forms/vqn_GUIFormWorkbook.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "storage/vqn_SystemAgent.h"

#include <QDesktopServices>
#include <QDropEvent>
#include <QMenu>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A report that writes one file per item, as the freestyle report does while spooling.
class TItemFileReport : public TTabularReport {
  PEMLA_AGENT_CLASS
public:
  using TTabularReport::TTabularReport;
  bool CanExportItemReport() const override { return true; }
};

const TAgentClass* TItemFileReport::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TItemFileReport, TTabularReport>();
  return cls;
}

// The report manager with class ID 9 for item-file reports.
class TItemReportManager : public TReportManager {
  PEMLA_AGENT_CLASS
public:
  using TReportManager::TReportManager;

protected:
  TAgent* CreateAgent(TRecord* ADefinition) override {
    if (ADefinition && ADefinition->IntValuesByName(QStringLiteral("ClassID")) == 9)
      return ::MakeAgent<TItemFileReport>(DefinitionArgs(ADefinition));
    return TReportManager::CreateAgent(ADefinition);
  }
};

const TAgentClass* TItemReportManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TItemReportManager, TReportManager>();
  return cls;
}

// Records which URLs the desktop was asked to open.
class TReportUrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> Urls;
public slots:
  void Open(const QUrl& AUrl) { Urls << AUrl; }
};

class TReportWindowTest : public TReportFixture {
protected:
  void SetUp() override {
    TReportFixture::SetUp();
    Windows.Install({&TGUIFormDataItem::MakeWindow, &TGUIFormReportAgent::MakeWindow,
                     &TGUIFormTabularReport::MakeWindow, &TGUIFormFreestyleReport::MakeWindow,
                     &TGUIFormFreqLineReport::MakeWindow, &TGUIFormReportManager::MakeWindow});
  }
  void TearDown() override {
    Services().SpreadsheetViewer = nullptr;
    Container.reset();
    TWindowWorld::FreeClosedWindows();
    TReportFixture::TearDown();
  }
  // A report of the monthly project framed on the items AItems, writing to "Out", in its window.
  void OpenFramedReport(const QString& AItems, TReportAgent*& AReport,
                        TGUIFormTabularReport*& AWindow) {
    LoadMonthlyProject();
    AReport = MakeReport();
    ASSERT_NE(AReport, nullptr);
    Frame(AReport, HomePath() + QStringLiteral("/Out"), AItems);
    AWindow =
        qobject_cast<TGUIFormTabularReport*>(TWindowWorld::Open<TGUIFormReportAgent>(AReport));
    ASSERT_NE(AWindow, nullptr);
  }

  // The drop of a data item record onto a widget of the chart page; whether it was taken.
  static bool Drop(QWidget* ATarget, TRecord* ARecord) {
    TDragObjectMimeData data;
    data.DragRecord = ARecord;
    const QPoint at = ATarget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ATarget, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ATarget, &drop);
    return drop.isAccepted();
  }

  // The drop of an agent; whether it was taken.
  static bool DropAgent(QWidget* ATarget, TAgent* AAgent) {
    TDragObjectMimeData data;
    data.DragAgent = AAgent;
    const QPoint at = ATarget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ATarget, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ATarget, &drop);
    return drop.isAccepted();
  }

  TWindowWorld Windows;
};

TEST_F(TReportWindowTest, OnlyTheReportClassesMakeReports) {
  BuildMonthlyLibrary();
  const struct {
    const char* ID;
    const char* ClassID;
    const char* Class; // empty for none
  } records[] = {{"1", "3", "TTabularReport"}, {"2", "1", ""}, {"3", "5", ""}, {"4", "", ""}};
  for (const auto& record : records)
    Reports->AddRecord({record.ID, "", "", record.ID, record.ClassID, "", "5"});
  ReportManager = MakeManager<TReportManager>();
  EXPECT_EQ(ReportManager->Name(), QStringLiteral("Report Manager"));
  EXPECT_EQ(TReportManager::Instance(), ReportManager);
  for (const auto& record : records) {
    SCOPED_TRACE(record.ID);
    const TAgent* agent = ReportManager->Agents()->GetAgentByID(QLatin1String(record.ID));
    EXPECT_EQ(agent ? agent->AgentClass()->Name() : QString(), QLatin1String(record.Class));
  }
  // The freestyle and frequency-line reports are found by their class names once registered.
  EXPECT_EQ(TReportManager::ReportClass(3), TTabularReport::StaticAgentClass());
  for (int id : {1, 5})
    EXPECT_EQ(TReportManager::ReportClass(id), nullptr);
  auto* window = TWindowWorld::Open<TGUIFormReportManager>(ReportManager);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(qobject_cast<TGUIFormTabularReport*>(TWindowWorld::Open<TGUIFormReportAgent>(
                ReportManager->Agents()->GetAgentByID(QStringLiteral("1")))),
            nullptr);
}

TEST_F(TReportWindowTest, TheReportLibraryMovesTheTemplateFoldersWithIt) {
  LoadMonthlyProject();
  TReportAgent* report = MakeReport();
  ASSERT_NE(report, nullptr);
  const TSlot* folder = report->Slots()->GetSlotByName(ReportSlot::TemplateFolder);
  EXPECT_EQ(folder->Value(), SystemAgent->ReportLibrary() + QStringLiteral("/Exports (ID1)"));
  const QString moved = HomePath() + QStringLiteral("/Elsewhere");
  Set(ReportManager, QStringLiteral("Report Library"), moved);
  EXPECT_EQ(folder->Value(), moved + QStringLiteral("/Exports (ID1)"));
  EXPECT_EQ(SystemAgent->Slots()->GetSlotByName(QStringLiteral("Report Library"))->VFolder(),
            moved);
}

TEST_F(TReportWindowTest, RefreshRebuildsTheChartsAfterTheAgentsOwnRefresh) {
  TReportAgent* report = nullptr;
  TGUIFormTabularReport* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFramedReport(QStringLiteral("1,2"), report, window));
  window->show();
  ASSERT_EQ(window->SeriesChartGrid()->BlockList()->Count(), 2);
  Set(report, ReportSlot::Items, QStringLiteral("1"));
  ASSERT_EQ(window->SeriesChartGrid()->BlockList()->Count(), 2);
  window->ToolButtonRefresh()->click();
  EXPECT_EQ(window->SeriesChartGrid()->BlockList()->Count(), 1);
}

TEST_F(TReportWindowTest, DroppedItemsExtendTheChartPageByTheDropChoice) {
  TReportAgent* report = nullptr;
  TGUIFormTabularReport* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFramedReport(QStringLiteral("1,2"), report, window));
  window->resize(1000, 640);
  window->show();
  // No Scan on the tabular window: it reads no sheets.
  EXPECT_FALSE(window->ToolButtonRefresh()->isVisible());
  window->RebuildChartGrid();
  TSeriesChartGrid* grid = window->SeriesChartGrid();
  ASSERT_EQ(grid->BlockList()->Count(), 2);
  EXPECT_EQ(grid->BlockList()->GetBlock(0)->HeaderText(), QStringLiteral("Exports"));
  EXPECT_FALSE(grid->BlockList()->GetBlock(0)->SeriesChart()->DataSeriesList()->Count() == 0);

  TSlot* items = window->WorkingSlots()->GetSlotByName(ReportSlot::Items);
  TSlot* choice = window->WorkingSlots()->GetSlotByName(ReportSlot::DragAndDrop);
  const auto record = [this](const char* AID) {
    return Items->Records()->GetByID(QLatin1String(AID));
  };
  // An item already in the report is refused during the drag.
  EXPECT_FALSE(Drop(window->PageChart(), record("1")));
  const struct {
    int Choice; // index of "ListOperation": 0 append, 1 insert, 2 replace
    int Block;  // the block dropped on, -1 the page
    const char* Item;
    const char* Items;
  } cases[] = {
      {0, 0, "3", "1,2,3"},
      {1, 1, "4", "1,4,2,3"},
      {2, 0, "17", "17,4,2,3"},
  };
  DefineItem("17", "Exports again", "1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Items);
    choice->SetValueIndex(c.Choice);
    QWidget* target =
        c.Block < 0 ? window->PageChart() : grid->BlockList()->GetBlock(c.Block)->Content();
    EXPECT_TRUE(Drop(target, record(c.Item)));
    EXPECT_EQ(items->Value(), QLatin1String(c.Items));
    EXPECT_EQ(grid->BlockList()->Count(), ValueTextToEntries(items->Value()).size());
  }
  // Removing a block unchecks its item.
  window->RemoveChartBlock(grid->BlockList()->GetBlock(1));
  EXPECT_EQ(items->Value(), QStringLiteral("17,2,3"));
  // Without spooling nothing is taken.
  window->WorkingSlots()->GetSlotByName(ReportSlot::Spooling)->SetVBoolean(false);
  EXPECT_FALSE(Drop(window->PageChart(), record("4")));
  EXPECT_EQ(items->Value(), QStringLiteral("17,2,3"));
}

TEST_F(TReportWindowTest, TheFreestyleWindowTakesDataAgentsAsEntries) {
  LoadMonthlyProject();
  auto* report = dynamic_cast<TFreestyleReport*>(MakeReport(QString(), "2"));
  ASSERT_NE(report, nullptr);
  Frame(report, HomePath() + QStringLiteral("/Out"), QString());
  Set(report, ReportSlot::Spooling, QStringLiteral("0"));
  auto* window =
      qobject_cast<TGUIFormFreestyleReport*>(TWindowWorld::Open<TGUIFormReportAgent>(report));
  ASSERT_NE(window, nullptr);
  window->show();
  // Both pages carry the entries' tool bar; the content page also the entries and the drop choice.
  for (QWidget* page : {window->PageContent(), window->PageChart()}) {
    window->SetActivePage(page);
    EXPECT_TRUE(window->ToolbarPageSlotBlocks()->isVisible());
  }
  window->SetActivePage(window->PageContent());
  TSlot* choice = window->WorkingSlots()->GetSlotByName(ReportSlot::DragAndDrop);
  EXPECT_TRUE(window->SlotListEditor()->SlotIsShown(choice));
  EXPECT_FALSE(DropAgent(window->PanelContentDrop(), ReportManager));

  // Append: a new entry shows the agent.
  choice->SetValueIndex(0);
  EXPECT_TRUE(DropAgent(window->PanelContentDrop(), Item("1")));
  TFreestyleReportSlotBlockList* entries = report->Entries();
  ASSERT_EQ(entries->Count(), 1);
  EXPECT_EQ(entries->Entry(0)->FAgentID, Item("1")->Identity());
  const QString caption =
      QLatin1Char('[') + Item("1")->ClassCaption() + QStringLiteral("] Exports");
  EXPECT_EQ(entries->Entry(0)->GetSlotByName(FreestyleSlot::BlockCaption)->Value(), caption);

  // Without spooling the chart draws a block per entry, and a drop on a block inserts before it.
  window->SetActivePage(window->PageChart());
  window->RebuildChartGrid();
  TSeriesChartGrid* grid = window->SeriesChartGrid();
  ASSERT_EQ(grid->BlockList()->Count(), 1);
  EXPECT_NE(grid->BlockList()->GetBlock(0)->SeriesChart()->DataSeriesList()->Count(), 0);
  window->WorkingSlots()->GetSlotByName(ReportSlot::DragAndDrop)->SetValueIndex(1);
  EXPECT_TRUE(DropAgent(grid->BlockList()->GetBlock(0)->Content(), Item("2")));
  ASSERT_EQ(entries->Count(), 2);
  EXPECT_EQ(entries->Entry(0)->FAgentID, Item("2")->Identity());
  window->RebuildChartGrid();
  ASSERT_EQ(grid->BlockList()->Count(), 2);

  // A click opens the block's entry at its row; removing the block deletes the entry.
  window->ChartBlockClick(grid->BlockList()->GetBlock(1));
  const TSlot* active = window->GetActiveSlot();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->NameBase(), FreestyleSlot::Row);
  EXPECT_EQ(active->Block(), static_cast<const ISlotBlock*>(entries->Entry(1)));
  window->RemoveChartBlock(grid->BlockList()->GetBlock(0));
  ASSERT_EQ(entries->Count(), 1);
  EXPECT_EQ(entries->Entry(0)->FAgentID, Item("1")->Identity());
}

TEST_F(TReportWindowTest, ShowAllWithSymmetricMakesTheGridSquareAndWritesTheColumnsBack) {
  TReportAgent* report = nullptr;
  TGUIFormTabularReport* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFramedReport(QStringLiteral("1,2,3"), report, window));
  window->show();
  window->RebuildChartGrid();
  TSlot* columns = window->WorkingSlots()->GetSlotByName(ReportSlot::ChartColCount);
  TSlot* rows = window->WorkingSlots()->GetSlotByName(ReportSlot::ChartVisibleRows);
  window->WorkingSlots()->GetSlotByName(ReportSlot::ChartSymmetric)->SetVBoolean(true);
  window->WorkingSlots()->GetSlotByName(ReportSlot::ChartShowAll)->SetVBoolean(true);
  // Three blocks: the rounded square root, 2 columns, and the rows that show them all.
  EXPECT_EQ(window->SeriesChartGrid()->ColCount(), 2);
  EXPECT_EQ(columns->VInteger(), 2);
  EXPECT_EQ(rows->VInteger(), 2);
  EXPECT_FALSE(columns->Editable());
  EXPECT_FALSE(rows->Editable());
}

TEST_F(TReportWindowTest, TheItemWindowWritesAndShowsItemReports) {
  LoadMonthlyProject();
  Reports->AddRecord({"1", "Table", "", "Table", "3", "", "5"});
  Reports->AddRecord({"2", "Items", "", "Item files", "9", "", "5"});
  ReportManager = MakeManager<TItemReportManager>();
  auto* itemReport =
      dynamic_cast<TReportAgent*>(ReportManager->Agents()->GetAgentByID(QStringLiteral("2")));
  ASSERT_NE(itemReport, nullptr);
  const QString folder = HomePath() + QStringLiteral("/Out");
  Frame(itemReport, folder, QStringLiteral("1"));
  Set(itemReport, ReportSlot::FileName, QStringLiteral("Items.xlsx"));
  for (TAgent* report : ReportManager->Agents()->AgentsInOrder())
    Set(report, QStringLiteral("Managed Visible"), QStringLiteral("1"));

  auto* window = TWindowWorld::Open<TGUIFormDataItem>(Item("1"));
  ASSERT_NE(window, nullptr);
  window->ConfigureButtons();
  // Only the report that writes item files is offered.
  for (QMenu* menu : {window->MIDataWriteReport(), window->MIDataShowReport()}) {
    QStringList entries;
    for (const QAction* action : menu->actions())
      entries << action->text();
    EXPECT_EQ(entries, QStringList{itemReport->Caption()});
  }
  const QString file = folder + QStringLiteral("/Items-Exports (ID1).xlsx");
  window->MIDataWriteReport()->actions().first()->trigger();
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(PeerCells(file).value(CellKey(QStringLiteral("Y-Data"), 0, 0)), NumberText(2011));

  // Shown in the program's workbook window when there is one, else by the desktop.
  TExcelApplicationShow viewer;
  Services().SpreadsheetViewer = &viewer;
  QFile::remove(file);
  window->MIDataShowReport()->actions().first()->trigger();
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_NE(viewer.WindowOf(file), nullptr);
  viewer.Close();
  Services().SpreadsheetViewer = nullptr;
  TReportUrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
  window->MIDataShowReport()->actions().first()->trigger();
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_EQ(catcher.Urls, QList<QUrl>{QUrl::fromLocalFile(file)});
}

} // namespace

#include "test_vqn_GUIFormReportAgent.moc"
