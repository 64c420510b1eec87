// Devices and tablets as a user reaches them from a fresh data folder: the example project opened
// and loaded, "Tools" › "Tablets" › "Manage" makes a tablet that "Tools" › "Tablets" opens with the
// example items' numbers in its grid, and "Tools" › "Devices" › "Manage" makes a correl device
// that "Tools" › "Devices" opens, takes an item dropped on its chart and draws it.
#include "MainWindowFixture.h"

#include "all_Text.h"
#include "vqn_CorrelDevice.h"
#include "vqn_DataItem.h"
#include "vqn_DataItemManager.h"
#include "vqn_DeviceManager.h"
#include "vqn_GUIFormCorrelDevice.h"
#include "vqn_GUIFormTabletAgent.h"
#include "vqn_GUISlotListEditor.h"
#include "vqn_GUITabletGrid.h"
#include "vqn_GUITimeDataCharts.h"
#include "vqn_ProjectAgent.h"
#include "vqn_ProjectManager.h"
#include "vqn_Series.h"
#include "vqn_ShippedExample.h"
#include "vqn_TabletAgent.h"
#include "vqn_TabletManager.h"

#include <QDropEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TDevicesAndTabletsTest : public TMainWindowTest {
protected:
  void TearDown() override {
    TProjectManager::SetFileDialog({});
    TMainWindowTest::TearDown();
  }
  // "File" › "Open ..." on the example's project, then "Load All Resources".
  void OpenExample() {
    TProjectManager::SetFileDialog([](bool, const QString& AFolder, const QString&) {
      return QDir(AFolder).filePath(ShippedExample::ProjectFileName);
    });
    Main->Action(Q("ActionOpenProject"))->trigger();
    Main->Action(Q("ActionLoadAllResources"))->trigger();
  }
  QStringList Entries(const char* AMenu) {
    QStringList texts;
    for (const QAction* action : Main->Menu(Q(AMenu))->actions())
      if (!action->isSeparator()) texts << action->text().remove(QLatin1Char('&'));
    return texts;
  }
  static void Set(TAgent* AAgent, const QString& AName, const QString& AValue) {
    TSlot* slot = AAgent->Slots()->GetSlotByName(AName);
    ASSERT_NE(slot, nullptr) << AName.toStdString();
    slot->SetValue(AValue);
  }
  // Answers the name and type questions of "New ...".
  TScriptedDialog Scripted;
};

TEST_F(TDevicesAndTabletsTest, ATabletAndACorrelDeviceAreMadeAndOpenedFromTheToolsMenu) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  ASSERT_NE(TDeviceManager::Instance(), nullptr);
  ASSERT_NE(TTabletManager::Instance(), nullptr);
  OpenExample();
  const TDataItemList* items = TDataItemManager::Instance()->GetDataItems();
  ASSERT_NE(items->GetDataItemByID(Q("1")), nullptr);

  // "Tools" › "Tablets" › "Manage" › "New ...": a name, and the tablet is there to open.
  QAction* newTablet = nullptr;
  for (QAction* action : Main->Menu(Q("ActionMenuManageTablets"))->actions())
    if (action->text().startsWith(Q("New "))) newTablet = action;
  ASSERT_NE(newTablet, nullptr) << Entries("ActionMenuManageTablets").join(Q(", ")).toStdString();
  Scripted.Answer(Q("Overview"));
  newTablet->trigger();
  ASSERT_EQ(TTabletManager::Instance()->Agents()->Count(), 1);
  auto* tablet = dynamic_cast<TTabletAgent*>(TTabletManager::Instance()->Agents()->GetAgent(0));
  ASSERT_NE(tablet, nullptr);
  QAction* showTablet = MenuEntry("ActionMenuShowTablets", Q("Overview"));
  ASSERT_NE(showTablet, nullptr) << Entries("ActionMenuShowTablets").join(Q(", ")).toStdString();
  showTablet->trigger();
  auto* tabletWindow = qobject_cast<TGUIFormTabletAgent*>(tablet->GUI());
  ASSERT_NE(tabletWindow, nullptr);

  // The example's quarters of 2020 to 2023, yearly and quarterly, of all three items.
  Set(tablet, TabletSlot::StartYear, Q("2020"));
  Set(tablet, TabletSlot::EndYear, Q("2023"));
  Set(tablet, TabletSlot::Frequencies, Q("0,2"));
  Main->Messenger()->Send(msgAddSlotBlock, tablet, -1);
  TTabletBlock* section = tablet->GetTabletBlock(0);
  ASSERT_NE(section, nullptr);
  section->GetSlotByName(TabletSlot::SeriesType)->SetVIDInt(SeriesTypeNominal);
  section->GetSlotByName(TabletSlot::DisplayType)->SetVIDInt(DisplayTypeAbs);
  section->GetSlotByName(TabletSlot::Items)->SetValue(Q("1,2,3"));
  tabletWindow->MIRunRun()->trigger();
  TGUITabletGrid* grid = tabletWindow->TabletGrid();
  ASSERT_TRUE(grid->isVisible());
  EXPECT_EQ(grid->ColCount(), 1 + 4 + 16);
  EXPECT_EQ(grid->RowCount(), 1 + 3 + 1);
  EXPECT_EQ(grid->Text(0, 5), Q("2020-Q1"));
  EXPECT_EQ(grid->Text(2, 5), GUIFormatText().FloatToText(850.2));
  EXPECT_EQ(grid->CellAgent(2, 0), items->GetDataItemByID(Q("1")));
  tabletWindow->resize(1100, 520);
  QTest::qWait(50);
  SaveShot(tabletWindow, Q("tablet_example.png"));

  // A click on a name opens the item.
  QTest::mouseClick(grid->NameColumn(), Qt::LeftButton, {}, grid->NameRect(2).center());
  EXPECT_NE(items->GetDataItemByID(Q("1"))->GUI(), nullptr);

  // "Tools" › "Devices" › "Manage" › "New ...": the type list names the three classes; a correl
  // device.
  QAction* newDevice = nullptr;
  for (QAction* action : Main->Menu(Q("ActionMenuManageDevices"))->actions())
    if (action->text().startsWith(Q("New "))) newDevice = action;
  ASSERT_NE(newDevice, nullptr);
  Scripted.Answer(Q("Overlay"), 2);
  newDevice->trigger();
  EXPECT_EQ(Scripted.Last().ListEntries.size(), 3);
  ASSERT_EQ(TDeviceManager::Instance()->Agents()->Count(), 1);
  auto* device = dynamic_cast<TCorrelDevice*>(TDeviceManager::Instance()->Agents()->GetAgent(0));
  ASSERT_NE(device, nullptr);
  // Listed with its class.
  QAction* showDevice = MenuEntry("ActionMenuShowDevices", Q("[Correl] Overlay"));
  ASSERT_NE(showDevice, nullptr) << Entries("ActionMenuShowDevices").join(Q(", ")).toStdString();
  showDevice->trigger();
  auto* deviceWindow = qobject_cast<TGUIFormCorrelDevice*>(device->GUI());
  ASSERT_NE(deviceWindow, nullptr);
  EXPECT_EQ(deviceWindow->MIRunBuild()->text(), Q("Build"));
  EXPECT_EQ(deviceWindow->MIRunCalc()->text(), Q("Calc"));

  // The item's nominal levels, dropped onto the chart page.
  Set(device, CorrelSlot::SeriesType, Q("1"));
  Set(device, CorrelSlot::DisplayType, Q("0"));
  deviceWindow->resize(1000, 560);
  deviceWindow->show();
  QApplication::processEvents();
  TDragObjectMimeData data;
  data.DragAgent = items->GetDataItemByID(Q("1"));
  QWidget* page = deviceWindow->PageChart();
  const QPoint at = page->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(page, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(page, &drop);
  ASSERT_EQ(device->CorrelBlocks()->Count(), 1);
  QApplication::processEvents();
  ASSERT_TRUE(deviceWindow->SeriesChart()->isVisible());
  ASSERT_EQ(deviceWindow->SeriesChart()->ChartSeries().size(), 1u);
  EXPECT_TRUE(
      deviceWindow->SeriesChart()->ChartSeries().front()->Title.startsWith(Q("[U,N,A,L(0)] ")));
  QTest::qWait(50);
  SaveShot(deviceWindow, Q("correl_device_example.png"));
}

} // namespace
