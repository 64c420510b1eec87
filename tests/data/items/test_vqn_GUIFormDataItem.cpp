// The data item's window: its pages, a value edited in the table and seen in the chart, the
// commands it sends to the item, and the Resources page with the resource file of a locator.
#include "../../gui/SeriesCellTyping.h"
#include "../gui/FormFakes.h"
#include "../gui/GridWheel.h"
#include "ItemFixture.h"

#include "data/items/vqn_GUIFormDataItem.h"
#include "gui/forms/vqn_GUIAgentWindowFactory.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/select/vqn_GUISelect.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/series/vqn_GUITimeDataTables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

namespace {

// A data item that notes the messages it receives, as the window's commands send them.
class TRecordingItem : public TDataItem {
  // Declares StaticAgentClass, which is defined below the class.
  PEMLA_AGENT_CLASS
public:
  using TDataItem::TDataItem;
  // Notes the message before passing it on. Anything the base class sends to the item while
  // handling it is therefore appended later, and the command's own message stays first in the
  // list.
  void MessageHandler(TAgentMessage& AMessage) override {
    Received << std::make_tuple(AMessage.ID, AMessage.Option1, AMessage.Option2, AMessage.Text1);
    TDataItem::MessageHandler(AMessage);
  }
  // Message ID, Option1, Option2 and Text1, in order of arrival. The tests clear it before each
  // command.
  QList<std::tuple<qint32, qint32, qint32, QString>> Received;
};

const TAgentClass* TRecordingItem::StaticAgentClass() {
  // The local static registers the class once, on the first call, with TDataItem as its parent
  // class.
  static const TAgentClass* cls = RegisterAgentClass<TRecordingItem, TDataItem>();
  return cls;
}

// Adds to the item fixture what a window needs: a factory that can make it, a main window and a
// desktop tool. The services hold plain pointers to these members, so the agents and their windows
// must be gone before the fixture is destroyed; TearDown sees to that.
class TDataItemWindowTest : public TItemFixture {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    ApplicationClosing = false;
    // Lets the factory make the data item's window when an item gets msgShowAgent; Open depends on
    // it.
    Factory.RegisterWindow(&TGUIFormDataItem::MakeWindow);
    Services().AgentWindowFactory = &Factory;
    Services().MainWindow = &Main;
    Services().DesktopTool = &DesktopTool;
    Main.setGeometry(0, 0, 1280, 900);
    // Larger than the window sizes the tests ask for (1100 x 650 and 700 x 420).
    Main.Desktop = QRect(0, 0, 1280, 900);
    BuildMonthlyLibrary();
  }
  void TearDown() override {
    // The agents go first, while the factory, main window and desktop tool still exist.
    Container.reset();
    // Objects released with deleteLater would otherwise wait for an event loop that does not run
    // here. The null receiver delivers the pending deletions of all objects now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TItemFixture::TearDown();
  }
  // Shows the item through its own message, as the program does, and lets pending events run
  // before the window is read. The result is null if the item has no window or one of another
  // class, so callers assert on it.
  TGUIFormDataItem* Open(TAgent* AItem) {
    Send(AItem, msgShowAgent);
    QApplication::processEvents();
    return qobject_cast<TGUIFormDataItem*>(AItem->GUI());
  }
  // ASSERT_NE needs a function returning void. When it fails it leaves only this helper, with the
  // failure noted under the slot's name; the calling test runs on.
  static void SetSlot(TAgent* AAgent, const char* AName, const QString& AValue) {
    TSlot* slot = AAgent->Slots()->GetSlotByName(QLatin1String(AName));
    ASSERT_NE(slot, nullptr) << AName;
    slot->SetValue(AValue);
  }

  TGUIAgentWindowFactory Factory;
  TFakeMainWindow Main;
  TFakeDesktopTool DesktopTool;
};

// Follows one value through both views: 2011-Q2 is 15 when loaded, is typed over with 777 in the
// table, and must then be 777 in the series and in the chart.
TEST_F(TDataItemWindowTest, AValueEditedInTheTableIsDrawnInTheChart) {
  TProjectAgent* project = OpenMonthlyProject();
  // Loads the resources first, so the series have values before the window opens.
  Outside->Send(msgLoadResources, project, -1, -1);
  TDataItem* exports = Item("1");
  // The chart draws the quarterly absolute values.
  SetSlot(exports, "TimeData Chart Display Types", QStringLiteral("0"));
  SetSlot(exports, "TimeData Chart Frequency", QString::number(FrequencyQuarter));
  TGUIFormDataItem* window = Open(exports);
  ASSERT_NE(window, nullptr);
  window->resize(1100, 650);
  window->show();
  EXPECT_EQ(window->GetActivePage(), window->PageTable());
  EXPECT_EQ(window->windowTitle().contains(QStringLiteral("Exports")), true);
  for (QWidget* page :
       {window->PageTable(), window->PageChart(), window->PageResources(), window->PageDesign()})
    EXPECT_TRUE(window->PageTabVisible(page));
  EXPECT_LT(window->PageIndexOf(window->PageResources()),
            window->PageIndexOf(window->PageDesign()));

  auto* table = qobject_cast<TItemSeriesTable*>(window->SeriesTable());
  TSeriesChart* chart = window->SeriesChart();
  ASSERT_NE(table, nullptr);
  ASSERT_NE(chart, nullptr);
  // The table is the active page, so the chart is built explicitly before its series are read.
  chart->Build();
  ASSERT_EQ(chart->ChartSeries().size(), 1u);
  TSeries* quarters = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  // Compares pointers: the chart has to draw the item's own series, not another one with equal
  // values.
  EXPECT_EQ(chart->ChartSeries().front()->Series(), quarters);
  // Looks the points up anew on each call, so the same lambda serves before and after the edit.
  // Null points are skipped, as their value means nothing, and values are compared with a
  // tolerance of 1e-9. It reads the first chart series, which the size check above guarantees.
  const auto charted = [chart](double AValue) {
    const TVQNChartSeries* series = chart->ChartSeries().front().get();
    for (const TChartPoint& point : series->Points)
      if (!point.Null && std::abs(point.Value - AValue) < 1e-9) return true;
    return false;
  };
  EXPECT_TRUE(charted(15)) << "2011-Q2 as loaded";
  EXPECT_FALSE(charted(777));

  // The table's cell of 2011-Q2 in the quarterly absolute values.
  const TSeriesCell target = Cell(quarters, "2011-Q2");
  // A row of -1 means "not found yet". It also ends the search: the break leaves only the column
  // loop, and the outer loop stops because row is no longer negative.
  int row = -1;
  int col = -1;
  for (int r = 0; r < table->Model()->RowCount() && row < 0; ++r)
    for (int c = 0; c < table->Model()->ColCount(); ++c)
      if (table->SeriesCellAt(r, c) == target) {
        row = r;
        col = c;
        break;
      }
  ASSERT_GE(row, 0) << "the table shows the quarterly values";
  TypeIntoSeriesCell(table, row, col, QStringLiteral("777"));
  EXPECT_DOUBLE_EQ(Cell(quarters, "2011-Q2").Value(), 777);
  EXPECT_TRUE(charted(777)) << "the chart shows the edited value";
  // The old value has to disappear as well, so the edit replaced the point and did not add one.
  EXPECT_FALSE(charted(15));
}

TEST_F(TDataItemWindowTest, AWheelStepOverAnyPartOfTheSeriesTableScrollsItOnce) {
  TProjectAgent* project = OpenMonthlyProject();
  Outside->Send(msgLoadResources, project, -1, -1);
  TDataItem* exports = Item("1");
  // Everything is checked before the window opens, to give the table more rows and columns than
  // fit into the small window below.
  for (const char* name : {"TimeData Table Display Types", "TimeData Table Frequencies"})
    exports->Slots()->GetSlotByName(QLatin1String(name))->CheckAll();
  TGUIFormDataItem* window = Open(exports);
  ASSERT_NE(window, nullptr);
  window->resize(700, 420);
  window->show();
  QApplication::processEvents();
  TSeriesTable* table = window->SeriesTable();
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->isVisible());
  ASSERT_TRUE(table->FrozenCornerView()->isVisible());
  // Every display type and frequency: the table scrolls both ways.
  QScrollBar* rows = table->verticalScrollBar();
  // Three notches must fit without reaching the end. With a step of 20, say, the maximum has to
  // exceed 60, or the third notch would be cut short and the test would fail for the wrong reason.
  ASSERT_GT(rows->maximum(), 3 * GridWheelStep(rows));
  ASSERT_GT(table->horizontalScrollBar()->maximum(), GridWheelStep(table->horizontalScrollBar()));

  // Three notches down over the values, one step each.
  rows->setValue(0);
  // Ten pixels past the frozen column and row, so the point lies over the scrolling values.
  const QPoint inValues(table->FrozenWidth() + 10, table->FrozenHeight() + 10);
  for (int notch = 1; notch <= 3; ++notch) {
    SCOPED_TRACE(notch);
    const TGridWheel wheel = SendGridWheel(table, table->viewport(), inValues, Qt::Vertical, -1);
    EXPECT_EQ(wheel.Moved, GridWheelStep(rows));
    // Checked next to the distance, so that a single notch is not passed on and handled a second
    // time.
    EXPECT_EQ(wheel.Deliveries, 1);
  }
  const struct {
    const char* Name;
    QTableView* View;
    // The frozen size tells the parts apart: x = 5 lies in the frozen periods on the left, y = 5
    // in the frozen series names at the top, and (5, 5) in the corner where both meet.
    QPoint Pos;
  } parts[] = {
      {"values", table, inValues},
      {"periods", table->FrozenColsView(), QPoint(5, table->FrozenHeight() + 10)},
      {"series names", table->FrozenRowsView(), QPoint(table->FrozenWidth() + 10, 5)},
      {"corner", table->FrozenCornerView(), QPoint(5, 5)},
  };
  // Four parts in two directions make eight checks. The pointer is over a different view each
  // time, but it is always the one table that has to scroll.
  for (const auto& part : parts) {
    SCOPED_TRACE(part.Name);
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal})
      ExpectOneWheelStepFromEitherEnd(table, part.View->viewport(), part.Pos, orientation);
  }
}

// Triggers the window's menu actions and compares the first message that reaches the item with the
// expected ID and options.
TEST_F(TDataItemWindowTest, CommandsSendTheItemsMessages) {
  TRecord* definition = Items->Records()->GetByID(QStringLiteral("4"));
  // Made directly from record "4", because the item has to be of the recording class. It still
  // gets the item manager as its manager and the container as its owner.
  auto* item = ::MakeAgent<TRecordingItem>(
      {.Owner = Container.get(), .Manager = ItemManager, .Definition = definition});
  OpenMonthlyProject();
  // The active span, not the frequency, goes where the item reads a span.
  SetSlot(item, "TimeData Active Time Span", QStringLiteral("1"));
  TGUIFormDataItem* window = Open(item);
  ASSERT_NE(window, nullptr);
  const struct {
    const char* Caption;
    qint32 Message;
    qint32 Option1;
    qint32 Option2;
  } cases[] = {
      {"Clear Active Time Span", msgInvalidateTimeSpan, -1, -1},
      {"Calculate Differentials", msgCalcDifferentials, 0, 0},
      {"Calculate Indices", msgCalcIndices, 0, 0},
      {"Calculate Price Indices", msgCalcPriceIndices, 1, -1},
      {"Develop Data", msgDevelopData, -1, -1},
      {"Completely Convert Active CSA-Type", msgFullyConvertCSAType, -1, -1},
      {"Load Project Data", msgOpenProject, 0, 0},
      {"Load FA Ex-post Resources", msgLoadExPostData, 3, 0},
      {"Load CSA Factor Resources", msgLoadCSAFactorResources, 0, 0},
      {"Load Ex-ante Resources", msgLoadResources, -1, 2},
      {"Load All Resources", msgLoadResources, -1, -1},
      {"Write Transfer File (Ex post)", msgExportTransferFile, 1, 0},
      {"Write Transfer File (Total)", msgExportTransferFile, 0, 0},
      {"Read Transfer File (Ex ante)", msgImportTransferFile, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    QAction* action = window->MenuItem(QLatin1String(c.Caption));
    ASSERT_NE(action, nullptr);
    // Drops what opening the window or the previous command left behind, so the first entry
    // belongs to this action.
    item->Received.clear();
    action->trigger();
    // Has to be fatal, as first() must not be called on an empty list.
    ASSERT_FALSE(item->Received.isEmpty());
    EXPECT_EQ(item->Received.first(), std::make_tuple(c.Message, c.Option1, c.Option2, QString()));
  }
  // "Convert" > "SA-Type to" > "CA": the target as text, the source as Option2.
  QAction* convert = window->MenuItem(QStringLiteral("Convert"));
  ASSERT_NE(convert, nullptr);
  QMenu* fromSA = nullptr;
  // "CA" is looked up only inside the "SA-Type to" submenu, because the source type is part of the
  // message: the same target under another source would be a different command.
  for (QAction* action : convert->menu()->actions())
    if (action->text() == QLatin1String("SA-Type to")) fromSA = action->menu();
  ASSERT_NE(fromSA, nullptr);
  item->Received.clear();
  for (QAction* action : fromSA->actions())
    if (action->text() == QLatin1String("CA")) action->trigger();
  ASSERT_FALSE(item->Received.isEmpty());
  EXPECT_EQ(item->Received.first(), std::make_tuple(msgConvertCSAType, -1, 1, QStringLiteral("2")));

  // The table's resource command opens the block's slots; block commands name that block.
  TAgentMessage command;
  command.ID = msgSeriesTableCommand;
  command.Option1 = 0;
  // Handed straight to the window, as if it came from the table. Option1 = 0 names the block,
  // which comes back below as slot instance 0.
  window->MessageHandler(command);
  EXPECT_EQ(window->GetActivePage(), window->PageResources());
  ASSERT_NE(window->GetActiveSlot(), nullptr);
  EXPECT_EQ(window->GetActiveSlot()->Name(), QStringLiteral("Resource Series Caption"));
  EXPECT_EQ(window->GetActiveSlot()->Instance(), 0);
  // The menu is never opened here, so its signal is sent by hand to bring the actions up to date
  // before their state is read.
  emit window->PopupMenuSlot()->aboutToShow();
  QAction* import = window->MenuItem(QStringLiteral("Import Resource Series (Active Time Span)"));
  ASSERT_NE(import, nullptr);
  EXPECT_TRUE(import->isEnabled());
  item->Received.clear();
  import->trigger();
  ASSERT_FALSE(item->Received.isEmpty());
  // Option1 is the block 0 opened above, and Option2 equals the active time span "1" set at the
  // start of the test.
  EXPECT_EQ(item->Received.first(), std::make_tuple(msgImportResourceSeries, 0, 1, QString()));
}

TEST_F(TDataItemWindowTest, WithoutTimeDataTheWindowOpensOnDesignWithEmptyRunAndDataMenus) {
  OpenMonthlyProject();
  TDataItem* exports = Item("1");
  // Set before the window opens, as the test is about the page it starts on.
  SetSlot(exports, "TimeData Enabled", QStringLiteral("0"));
  TGUIFormDataItem* window = Open(exports);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetActivePage(), window->PageDesign());
  for (QWidget* page : {window->PageTable(), window->PageChart(), window->PageResources()})
    EXPECT_FALSE(window->PageTabVisible(page));
  // Sends aboutToShow first, as a real opening would, so the menu can update its actions; then
  // collects the captions of visible entries without separators.
  const auto visibleItems = [](QMenu* AMenu) {
    emit AMenu->aboutToShow();
    QStringList captions;
    for (QAction* action : AMenu->actions())
      if (action->isVisible() && !action->isSeparator()) captions << action->text();
    return captions;
  };
  window->SetActivePage(window->PageDesign());
  EXPECT_FALSE(window->MenuItem(QStringLiteral("Develop Data"))->isVisible());
  EXPECT_FALSE(window->MenuItem(QStringLiteral("Load All Resources"))->isVisible());
  // "Run" is the one caption that may be left; a menu with no visible entry passes too.
  for (const QString& caption : visibleItems(window->PopupMenuRun()))
    EXPECT_EQ(caption, QStringLiteral("Run")) << caption.toStdString();

  // Switching the time data on brings the series pages back.
  SetSlot(exports, "TimeData Enabled", QStringLiteral("1"));
  // Gives pending events their turn before the tab is checked.
  QApplication::processEvents();
  EXPECT_TRUE(window->PageTabVisible(window->PageTable()));
}

// Takes one block through three states: a resource whose file opens, an unknown resource, and no
// block at all.
TEST_F(TDataItemWindowTest, TheResourcesPageShowsTheLocatorsResourceFile) {
  OpenMonthlyProject();
  TDataItem* exports = Item("1");
  TGUIFormDataItem* window = Open(exports);
  ASSERT_NE(window, nullptr);
  window->SetActivePage(window->PageResources());
  TResourceBlock* block = exports->ResourceBlocks()->GetResourceBlock(0);
  ASSERT_NE(block, nullptr);
  window->ShowBlock(0);
  EXPECT_EQ(window->ShownBlockIndex(), 0);
  // The page must agree with the block itself, so the expected file and agent are read from it and
  // not written out here.
  EXPECT_EQ(window->ResourceFileHyperlink()->FileName(), block->ResourceFile());
  EXPECT_TRUE(window->ResourceFileHyperlink()->Active());
  EXPECT_EQ(window->ResourceAgentHyperlink()->Agent(), block->ResourceAgent());
  EXPECT_TRUE(window->ResourceFileView()->Open())
      << window->ResourceFileView()->LastError().toStdString();
  EXPECT_TRUE(window->ButtonSelect()->isEnabled());
  EXPECT_TRUE(window->ResourceEditSearch()->isEnabled());

  // A resource the resource manager does not know: no file, no file buttons.
  block->SetResourceID(QStringLiteral("77"));
  window->ShowBlock(0);
  // An unknown resource leaves no block shown, hence -1, although block 0 still exists. A known
  // resource whose file is missing keeps index 0, as the next test shows.
  EXPECT_EQ(window->ShownBlockIndex(), -1);
  EXPECT_EQ(window->ResourceFileHyperlink()->Text(), QStringLiteral("No valid resource file"));
  EXPECT_FALSE(window->ResourceFileHyperlink()->Active());
  for (QWidget* control : std::initializer_list<QWidget*>{
           window->ButtonSelect(), window->ButtonFocus(), window->ButtonSnapPos(),
           window->ButtonSnapCode(), window->ButtonUnHide(), window->CheckBoxSearchAll(),
           window->ResourceEditSearch()})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();

  // "Deactivate All" leaves no block; the locator table's changes enable "Save".
  window->ActivateAllLocators(false);
  // The blocks are gone from here on, so the block pointer taken above must not be used again.
  EXPECT_EQ(exports->ResourceBlocks()->Count(), 0);
  window->ActivateAllLocators(true);
  EXPECT_EQ(exports->ResourceBlocks()->Count(), 1);
}

// Locators are defined before their resource has files: the page shows that the file cannot be
// opened, once, and the window stays usable.
TEST_F(TDataItemWindowTest, ALocatorWhoseResourceFileIsMissingShowsOnceWithoutFileButtons) {
  OpenMonthlyProject();
  TDataItem* exports = Item("1");
  TGUIFormDataItem* window = Open(exports);
  ASSERT_NE(window, nullptr);
  window->SetActivePage(window->PageResources());
  TResourceBlock* block = exports->ResourceBlocks()->GetResourceBlock(0);
  ASSERT_NE(block, nullptr);
  // Kept now, because the first case moves the block to another resource and ResourceFile() would
  // then no longer name this file. The second case needs the path to remove it.
  const QString monthlyFile = block->ResourceFile();
  ASSERT_TRUE(QFileInfo(monthlyFile).isFile());
  const struct {
    const char* Case;
    const char* Resource;
    bool RemoveFile;
  } cases[] = {
      {"a resource without files", "7", false},
      {"an edition whose file is gone", "9", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Removed before the block is shown, so the page meets the missing file when it tries to open
    // it. This case comes last, as the file is not put back.
    if (c.RemoveFile) ASSERT_TRUE(QFile::remove(monthlyFile));
    block->SetResourceID(QLatin1String(c.Resource));
    // The resource itself is known; only its file is missing. That is why the block counts as
    // shown below while the file view stays closed.
    ASSERT_TRUE(block->IsValidResource());
    window->ShowBlock(0);
    EXPECT_EQ(window->ShownBlockIndex(), 0);
    EXPECT_FALSE(window->ResourceFileView()->Open());
    EXPECT_FALSE(window->ResourceFileView()->Loading());
    // isVisibleTo asks whether the link would be seen if the view were, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(
        window->ResourceFileView()->LoadFileLink()->isVisibleTo(window->ResourceFileView()));
    for (QWidget* control : std::initializer_list<QWidget*>{
             window->ButtonSelect(), window->ButtonFocus(), window->ButtonSnapPos(),
             window->ButtonSnapCode(), window->ButtonUnHide(), window->ResourceEditSearch()})
      EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // The file view's own link tries again, once.
    window->ResourceFileView()->LoadFile();
    // The second attempt fails like the first and must leave the view closed.
    EXPECT_FALSE(window->ResourceFileView()->Open());
    // Selecting the block's slot, as a click does, shows it again.
    TSlot* first = window->Slots()->GetSlotByInstanceName(ResourceBlockSlot::SlotSeriesCaption, 0);
    ASSERT_NE(first, nullptr);
    // Goes through the slot selection instead of calling ShowBlock, and has to end at the same
    // block 0.
    window->SetActiveSlot(first);
    EXPECT_EQ(window->ShownBlockIndex(), 0);
  }
}

// A locator whose resource is switched off stays on the Resources page, on the "Exclude" side and
// marked inactive, and shows again unmarked on the "Include" side once the resource is back on.
TEST_F(TDataItemWindowTest, ALocatorOfASwitchedOffResourceStaysListedMarkedInactive) {
  OpenMonthlyProject();
  TDataItem* exports = Item("1");
  TGUIFormDataItem* window = Open(exports);
  ASSERT_NE(window, nullptr);
  window->SetActivePage(window->PageResources());
  TSlot* locators = window->Slots()->GetSlotByName(QStringLiteral("Series Locators"));
  ASSERT_NE(locators, nullptr);
  // Selecting the slot brings up its check list editor; the check below makes sure the editor
  // really shows this slot before its trees are read.
  window->SetActiveSlot(locators);
  QApplication::processEvents();
  TSlotCheckListBoxes* boxes = window->ExternalSlotEditorControl()->CheckListEditor();
  ASSERT_EQ(boxes->Slot(), locators);
  // The texts of the first column of all nodes, read anew on each call.
  const auto captions = [](TObjectTree* ATree) {
    QStringList texts;
    for (TVirtualNode* node : ATree->AllNodes())
      texts << ATree->CellText(node, 0);
    return texts;
  };
  // value(0) gives an empty string for an empty tree instead of failing, and the next check
  // catches that. The caption is taken while the resource is on, so it is the unmarked form both
  // cases build on.
  const QString caption = captions(boxes->TreeIn()).value(0);
  ASSERT_FALSE(caption.isEmpty());
  TSlot* active = Manager->Slots()->GetSlotByName(QStringLiteral("Active Agents"));
  const struct {
    const char* Case;
    bool On;
    QStringList In, Out;
  } cases[] = {
      {"switched off", false, QStringList(), {caption + QStringLiteral(" (inactive)")}},
      {"switched on again", true, {caption}, QStringList()},
  };
  // The order matters: the second case switches on again what the first one switched off.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    active->SetVIDChecked(QStringLiteral("9"), c.On);
    // What the resource manager tells every data item once it is running.
    Send(exports, msgResourcesChanged);
    QApplication::processEvents();
    // While the resource is off the item has no block, yet its locator must still be listed on the
    // "Exclude" side. Both trees are compared in full, so the locator may not appear twice.
    EXPECT_EQ(exports->ResourceBlocks()->Count(), c.On ? 1 : 0);
    EXPECT_EQ(captions(boxes->TreeIn()), c.In);
    EXPECT_EQ(captions(boxes->TreeOut()), c.Out);
  }
}

} // namespace
