// Keys and edits a user makes in the windows of the example the program ships, from a fresh data
// folder: keys land in the cell or editor he chose, or nowhere, never in another value, and never
// close his window; the example's locators are his to change, and an edit the program refuses is
// undone wherever it shows; at every font the windows open within the screen, below the menus.
#include "MainWindowFixture.h"
#include "VirtualDisplay.h"

#include "core/bus/vqn_Infos.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_GUIFormDataItem.h"
#include "data/items/vqn_ResourceBlock.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/series/vqn_GUITimeDataTables.h"
#include "storage/vqn_GUIFormSystemAgent.h"
#include "storage/vqn_SystemAgent.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class TKeysThroughWindowsTest : public TExampleThroughMenusTest {
protected:
  TDataItem* Item(const char* AID) const {
    return dynamic_cast<TDataItem*>(TDataItemManager::Instance()->Agents()->GetAgentByID(Q(AID)));
  }
  TGUIFormDataItem* OpenWindow(TDataItem* AItem) {
    Main->Messenger()->Send(msgShowAgent, TContact(AItem));
    QApplication::processEvents();
    auto* window = qobject_cast<TGUIFormDataItem*>(AItem->GUI());
    if (window) {
      window->resize(1000, 600);
      window->activateWindow();
      QApplication::processEvents();
    }
    return window;
  }
  static int Period(const char* ACode) {
    return TTimeAgent::Instance()->Axis()->TimeCodeToTimeIndex(Q(ACode));
  }
  static bool FindCell(TSeriesTable* ATable, const TSeries* ASeries, int APeriod, int& ARow,
                       int& ACol) {
    for (int r = 0; r < ATable->Model()->rowCount(); ++r)
      for (int k = 0; k < ATable->Model()->columnCount(); ++k)
        if (const TSeriesCell cell = ATable->SeriesCellAt(r, k);
            cell && cell.Series() == ASeries && cell.TimeIndex() == APeriod) {
          ARow = r;
          ACol = k;
          return true;
        }
    return false;
  }
};

// The grey periods before the project's years take no keys: what is typed there neither jumps to
// a value that starts with the same digit nor opens an editor on it, and the save keeps it.
TEST_F(TKeysThroughWindowsTest, KeysTypedOnAGreyPeriodChangeNoValueAndMoveNowhere) {
  StartOnExample();
  Main->Action(Q("ActionSaveProject"))->trigger();
  ASSERT_FALSE(Project()->HasUnsavedChanges());
  TGUIFormDataItem* window = OpenWindow(Item("1"));
  ASSERT_NE(window, nullptr);
  TSeriesTable* table = window->SeriesTable();
  TSeries* quarters = Item("1")->ItemTimeData()->ActivePackage()->FetchSeries(
      0, Item("1")->DefSeriesType(), DisplayTypeAbs, FrequencyQuarter, QString());
  ASSERT_NE(quarters, nullptr);
  ASSERT_DOUBLE_EQ(quarters->Cells(Period("2020-Q2")).Value(), 790.5);
  int row = -1;
  int col = -1;
  ASSERT_TRUE(FindCell(table, quarters, Period("2019-Q4"), row, col));
  ASSERT_TRUE(table->Model()->IsCellReadOnly(row, col));
  table->scrollTo(table->model()->index(row, col));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->CellRect(row, col).center());
  ASSERT_EQ(table->CurrentRow(), row);
  ASSERT_EQ(table->CurrentCol(), col);
  ASSERT_TRUE(table->hasFocus());

  QTest::keyClicks(table, Q("700"));
  // At most the cell says why it takes nothing.
  if (QToolTip::isVisible())
    EXPECT_TRUE(QToolTip::text().contains(Q("2020 to 2025"))) << QToolTip::text().toStdString();
  QTest::keyClick(table, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(table->CurrentRow(), row);
  EXPECT_EQ(table->CurrentCol(), col);
  EXPECT_EQ(table->ActiveEditor(), nullptr);
  EXPECT_DOUBLE_EQ(quarters->Cells(Period("2020-Q2")).Value(), 790.5);
  EXPECT_FALSE(quarters->Cells(Period("2019-Q4")).Valid());
  EXPECT_FALSE(Project()->HasUnsavedChanges());
  Main->Action(Q("ActionSaveProject"))->trigger();
  EXPECT_TRUE(ReadBytes(Project()->ProjectFile()).contains(";790,5;")) << "the saved value is gone";
}

// Return on the item's settings, with no editor open, opens the row's editor or does nothing:
// the window stays open with everything as it was.
TEST_F(TKeysThroughWindowsTest, ReturnOnAnItemsSlotListKeepsTheWindowOpen) {
  StartOnExample();
  QPointer<TGUIFormDataItem> window = OpenWindow(Item("1"));
  ASSERT_NE(window, nullptr);
  window->SetActivePage(window->PageDesign());
  QApplication::processEvents();
  TSlotListEditor* list = window->SlotListEditor();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  list->setFocus();
  ASSERT_FALSE(list->EditMode());
  QTest::keyClick(list, Qt::Key_Return);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Item("1")->GUI(), window.data());
}

// Working offline, the newcomer changes the example's locators as his own; a change the program
// refuses (another user's locator) is undone in the window's cell and in the item alike, and the
// next load still reads the item's series.
TEST_F(TKeysThroughWindowsTest, TheExamplesLocatorsAreTheUsersAndARefusedChangeIsUndoneEverywhere) {
  StartOnExample();
  TDataItem* gdp = Item("1");
  TGUIFormDataItem* window = OpenWindow(gdp);
  ASSERT_NE(window, nullptr);
  window->SetActivePage(window->PageResources());
  QApplication::processEvents();
  TResourceBlock* block = gdp->ResourceBlocks()->GetResourceBlock(0);
  ASSERT_NE(block, nullptr);
  TRecord* locator = block->SeriesLocator();
  ASSERT_NE(locator, nullptr);
  // An edit in the window's slot list, confirmed with Ok.
  const auto edit = [&](const QString& ANameBase, const QString& AValue) {
    const TSlot* own = block->GetSlotByName(ANameBase);
    ASSERT_NE(own, nullptr);
    TSlot* copy = window->Slots()->GetSlot(own->Index());
    ASSERT_NE(copy, nullptr);
    copy->SetValue(AValue);
    window->DoOk();
    QApplication::processEvents();
  };
  const auto cell = [&](const QString& ANameBase) {
    TSlotListEditor* list = window->SlotListEditor();
    const TSlot* copy = window->Slots()->GetSlot(block->GetSlotByName(ANameBase)->Index());
    const int row = list->RowOfSlot(copy);
    return row < 0 ? QString() : list->Model()->CellText(row, TSlotListEditor::ColValue);
  };
  using namespace ResourceBlockSlot;

  InfoCenter().ClearInfos(nullptr, -1);
  edit(SlotSeriesCode, Q("EX.GDPX"));
  EXPECT_TRUE(locator->Registry().contains(Q("EX.GDPX"))) << locator->Registry().toStdString();
  EXPECT_EQ(InfoCenter().FailedCount(), 0) << InfoTexts().join(Q("\n")).toStdString();
  edit(SlotSeriesCode, Q("EX.GDP"));
  ASSERT_TRUE(locator->Registry().contains(Q("EX.GDP,"))) << locator->Registry().toStdString();

  // Another user's locator: the frequency stays a quarter wherever it shows.
  locator->SetValuesByName(Q("PermWrite"), QString());
  const QString quarter = cell(SlotFrequency);
  ASSERT_FALSE(quarter.isEmpty());
  edit(SlotFrequency, QString::number(FrequencyMonth));
  EXPECT_TRUE(InfoTexts().join(Q("\n")).contains(Q("No permission to write the series locator.")));
  EXPECT_EQ(block->Frequency(), FrequencyQuarter);
  EXPECT_EQ(block->GetSlotByName(SlotFrequency)->VIDInt(), FrequencyQuarter);
  EXPECT_EQ(window->Slots()->GetSlot(block->GetSlotByName(SlotFrequency)->Index())->VIDInt(),
            FrequencyQuarter);
  EXPECT_EQ(cell(SlotFrequency), quarter);
  EXPECT_EQ(locator->IntValuesByName(Q("FrequencyID")), FrequencyQuarter);

  InfoCenter().ClearInfos(nullptr, -1);
  Main->Action(Q("ActionLoadAllResources"))->trigger();
  EXPECT_EQ(InfoCenter().FailedCount(), 0) << InfoTexts().join(Q("\n")).toStdString();
  TSeries* quarters = gdp->ItemTimeData()->ActivePackage()->FetchSeries(
      0, gdp->DefSeriesType(), DisplayTypeAbs, FrequencyQuarter, QString());
  ASSERT_NE(quarters, nullptr);
  EXPECT_DOUBLE_EQ(quarters->Cells(Period("2020-Q2")).Value(), 790.5);
}

// At every font an item window and Configuration open within the smallest screen with room for
// a window manager's frame, and below the main window's menu bar, whose menus stay in reach.
TEST_F(TKeysThroughWindowsTest, AtEveryFontWindowsOpenWithinTheScreenBelowTheMenus) {
  StartOnExample();
  ASSERT_EQ(Main->screen()->geometry().size(), QSize(1024, 768));
  TSlot* size = TSystemAgent::Instance()->Slots()->GetSlotByName(Q("Font Size"));
  ASSERT_NE(size, nullptr);
  for (const int points : {9, 14, 72}) {
    SCOPED_TRACE(points);
    size->SetVInteger(points);
    QApplication::processEvents();
    const int menusEnd = Main->MainMenu()->mapToGlobal(QPoint(0, Main->MainMenu()->height())).y();
    QAction* configuration = MenuEntry("MenuOptions", Q("Configuration"));
    ASSERT_NE(configuration, nullptr);
    configuration->trigger();
    QApplication::processEvents();
    Main->Messenger()->Send(msgShowAgent, TContact(Item("1")));
    QApplication::processEvents();
    // As they opened: neither resized nor moved.
    const QList<QWidget*> windows{qobject_cast<QWidget*>(Item("1")->GUI()),
                                  qobject_cast<QWidget*>(TSystemAgent::Instance()->GUI())};
    for (QWidget* window : windows) {
      ASSERT_NE(window, nullptr);
      ExpectFramedWithinScreen(window);
      EXPECT_GE(window->frameGeometry().top(), menusEnd) << window->metaObject()->className();
      window->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QApplication::processEvents();
    }
  }
}

// Where a window manager frames them: at every font an item window and Configuration open with
// the whole frame, title bar included, within the screen and below the main window's menu bar.
// The test runs this program again on a virtual display with a window manager, where the same
// test reads the frames it drew.
TEST_F(TKeysThroughWindowsTest, UnderAWindowManagerWindowsOpenFramedWithinTheScreenBelowTheMenus) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    TVirtualDisplay::RunTestOnNewDisplay(
        true, Q("TKeysThroughWindowsTest."
                "UnderAWindowManagerWindowsOpenFramedWithinTheScreenBelowTheMenus"));
    return;
  }
  // Mapped, framed and left where the window manager put it.
  const auto settled = [](const QWidget* AWindow) {
    QRect last;
    int still = 0;
    return QTest::qWaitFor(
        [&] {
          const QWindow* handle = AWindow->windowHandle();
          const QRect frame = AWindow->frameGeometry();
          const bool framed = handle && handle->isExposed() && frame != AWindow->geometry();
          still = framed && frame == last ? still + 1 : 0;
          last = frame;
          return still >= 5;
        },
        5000);
  };
  StartOnExample();
  ASSERT_TRUE(settled(Main));
  const QRect area = Main->screen()->availableGeometry();
  ASSERT_EQ(Main->screen()->geometry().size(), QSize(1024, 768));
  TSlot* size = TSystemAgent::Instance()->Slots()->GetSlotByName(Q("Font Size"));
  ASSERT_NE(size, nullptr);
  for (const int points : {9, 14, 72}) {
    SCOPED_TRACE(points);
    size->SetVInteger(points);
    QApplication::processEvents();
    ASSERT_TRUE(settled(Main));
    const int menusEnd = Main->MainMenu()->mapToGlobal(QPoint(0, Main->MainMenu()->height())).y();
    QAction* configuration = MenuEntry("MenuOptions", Q("Configuration"));
    ASSERT_NE(configuration, nullptr);
    configuration->trigger();
    Main->Messenger()->Send(msgShowAgent, TContact(Item("1")));
    const QList<QWidget*> windows{qobject_cast<QWidget*>(Item("1")->GUI()),
                                  qobject_cast<QWidget*>(TSystemAgent::Instance()->GUI())};
    for (QWidget* window : windows) {
      ASSERT_NE(window, nullptr);
      SCOPED_TRACE(window->metaObject()->className());
      ASSERT_TRUE(settled(window));
      const QRect frame = window->frameGeometry();
      EXPECT_LT(frame.top(), window->geometry().top()) << "no title bar";
      EXPECT_TRUE(area.contains(frame))
          << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
      EXPECT_GE(frame.top(), menusEnd);
      window->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QApplication::processEvents();
    }
  }
}

} // namespace
