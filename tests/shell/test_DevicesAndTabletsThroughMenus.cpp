// Devices and tablets as a user reaches them from a fresh data folder: the example project opened
// and loaded, "Tools" › "Tablets" › "Manage" makes a tablet that "Tools" › "Tablets" opens with the
// example items' numbers in its grid, and "Tools" › "Devices" › "Manage" makes a correl device
// that "Tools" › "Devices" opens, takes an item dropped on its chart and draws it.
#include "MainWindowFixture.h"

#include "analysis/devices/vqn_CorrelDevice.h"
#include "analysis/devices/vqn_DeviceManager.h"
#include "analysis/devices/vqn_GUIFormCorrelDevice.h"
#include "analysis/devices/vqn_GUIFormPrismDevice.h"
#include "analysis/devices/vqn_GUIFormSplitterDevice.h"
#include "analysis/devices/vqn_GUIFormTabletAgent.h"
#include "analysis/devices/vqn_GUITabletGrid.h"
#include "analysis/devices/vqn_PrismDevice.h"
#include "analysis/devices/vqn_SplitterDevice.h"
#include "analysis/devices/vqn_TabletAgent.h"
#include "analysis/devices/vqn_TabletManager.h"
#include "core/series/vqn_Series.h"
#include "core/system/all_Text.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/series/vqn_GUITimeDataTables.h"
#include "storage/vqn_ShippedExample.h"

#include <QDropEvent>
#include <QMenu>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {

class TDevicesAndTabletsTest : public TExampleThroughMenusTest {};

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
  ExpectFramedWithinScreen(tabletWindow);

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
  ExpectFramedWithinScreen(deviceWindow);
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

// The nominal level series of an item's active package at a frequency.
TSeries* LevelSeriesOf(const TDataItem* AItem, int AFrequency) {
  const TTimeData* data = AItem ? AItem->ItemTimeData() : nullptr;
  const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  return package ? package->FetchSeries(CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs,
                                        AFrequency, QString())
                 : nullptr;
}

TSeriesCell CellAt(TSeries* ASeries, const char* ATimeCode) {
  return ASeries
             ? ASeries->Cells(Services().TimeAxis->TimeCodeToTimeIndex(QLatin1String(ATimeCode)))
             : TSeriesCell();
}

// A device's own series of a reference item ("" for the residual) in its active package.
TSeries* PrismSeriesOf(const TPrismDevice* ADevice, int ADisplayType, const QString& ARefItemID) {
  const TSeriesPackage* package = ADevice->PrismTimeData()->ActivePackage();
  for (qsizetype i = 0; package && i < package->Count(); ++i) {
    TSeries* series = package->Series(i);
    if (series->RefItemID() == ARefItemID && series->DisplayType() == ADisplayType &&
        series->Frequency() == FrequencyQuarter && series->CSAType() == CSATypeUnadjusted)
      return series;
  }
  return nullptr;
}

TEST_F(TDevicesAndTabletsTest,
       APrismAndASplitterAreMadeFromTheToolsMenuAndCalculateInTheirWindows) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  const TDataItemList* items = TDataItemManager::Instance()->GetDataItems();
  TDataItem* gdp = items->GetDataItemByID(Q("1"));
  ASSERT_NE(gdp, nullptr);
  QAction* newDevice = nullptr;
  for (QAction* action : Main->Menu(Q("ActionMenuManageDevices"))->actions())
    if (action->text().startsWith(Q("New "))) newDevice = action;
  ASSERT_NE(newDevice, nullptr);
  const auto makeDevice = [&](const QString& AName, int AClassIndex,
                              const QString& AEntry) -> TAgent* {
    Scripted.Answer(AName, AClassIndex);
    newDevice->trigger();
    TAgent* made = nullptr;
    for (TAgent* agent : TDeviceManager::Instance()->Agents()->AgentsInOrder())
      if (agent->Name() == AName) made = agent;
    QAction* show = MenuEntry("ActionMenuShowDevices", AEntry);
    EXPECT_NE(show, nullptr) << Entries("ActionMenuShowDevices").join(Q(", ")).toStdString();
    if (show) show->trigger();
    return made;
  };

  // A prism of the product seen through itself: the example's other items have no nominal levels.
  auto* prism = dynamic_cast<TPrismDevice*>(makeDevice(Q("Parts"), 0, Q("[Prism] Parts")));
  ASSERT_NE(prism, nullptr);
  auto* prismWindow = qobject_cast<TGUIFormPrismDevice*>(prism->GUI());
  ASSERT_NE(prismWindow, nullptr);
  ExpectFramedWithinScreen(prismWindow);
  EXPECT_FALSE(prismWindow->MIRunBuild()->isVisible());
  EXPECT_FALSE(prismWindow->MIRunCalc()->isVisible());
  EXPECT_EQ(prismWindow->MIRunCalcShares()->text(), Q("Calc Shares"));
  EXPECT_EQ(prismWindow->MIRunCalcMasterDeflator()->text(), Q("Calc Master Deflator"));
  Set(prism, Q("Master Item"), Q("1"));
  Set(prism, Q("Positive Subs"), Q("1"));
  ASSERT_EQ(prism->SubAgents()->Count(), 1);
  TSeries* shares = PrismSeriesOf(prism, DisplayTypeShare, Q("1"));
  TSeries* rests = PrismSeriesOf(prism, DisplayTypeShare, QString());
  ASSERT_NE(shares, nullptr);
  ASSERT_NE(rests, nullptr);
  // A level of the product gone missing, then "Calc Shares": no share there, and no residual
  // either, since there is no whole to take shares of.
  CellAt(LevelSeriesOf(gdp, FrequencyQuarter), "2020-Q2").Invalidate();
  EXPECT_TRUE(CellAt(shares, "2020-Q2").Valid());
  prismWindow->MIRunCalcShares()->trigger();
  QApplication::processEvents();
  const struct {
    const char* Code;
    double Share; // NaN: invalid
    double Rest;
  } expected[] = {{"2020-Q1", 1, 0}, {"2020-Q2", std::nan(""), std::nan("")}, {"2023-Q4", 1, 0}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.Code);
    EXPECT_EQ(CellAt(shares, e.Code).Valid(), !std::isnan(e.Share));
    if (!std::isnan(e.Share)) EXPECT_DOUBLE_EQ(CellAt(shares, e.Code).Value(), e.Share);
    EXPECT_EQ(CellAt(rests, e.Code).Valid(), !std::isnan(e.Rest));
    if (!std::isnan(e.Rest)) EXPECT_NEAR(CellAt(rests, e.Code).Value(), e.Rest, 1e-12);
  }
  prismWindow->resize(1000, 560);
  prismWindow->show();
  QApplication::processEvents();
  EXPECT_EQ(prismWindow->GetActivePage(), prismWindow->PageTable());
  ASSERT_NE(prismWindow->SeriesTable(), nullptr);
  EXPECT_TRUE(prismWindow->SeriesTable()->isVisible());
  SaveShot(prismWindow, Q("prism_device_table.png"));
  // The chart of the shares and growth contributions.
  Set(prism, Q("TimeData Chart Display Types"), Q("7,8"));
  Set(prism, Q("TimeData Chart Frequency"), Q("2"));
  // Its Design page holds the frame and the network.
  prismWindow->SetActivePage(prismWindow->PageDesign());
  QApplication::processEvents();
  for (const auto& [name, shown] : {std::pair{"Master Item", true},
                                    {"Negative Subs", true},
                                    {"TimeData Top Frequency", true},
                                    {"ID", false}}) {
    SCOPED_TRACE(name);
    const TSlot* slot = prismWindow->Slots()->GetSlotByName(QLatin1String(name));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(prismWindow->SlotListEditor()->SlotIsShown(slot), shown);
  }
  prismWindow->SetActivePage(prismWindow->PageChart());
  prismWindow->SeriesChart()->Build();
  QApplication::processEvents();
  const auto& series = prismWindow->SeriesChart()->ChartSeries();
  ASSERT_FALSE(series.empty());
  // The residual's share and growth contribution first, then the component's; the legend cuts
  // the display type off.
  ASSERT_EQ(series.size(), 4u);
  EXPECT_EQ(series[0]->Title, Q("Rest"));
  EXPECT_EQ(series[2]->Title, Q("Gross domestic product (Share)"));
  EXPECT_EQ(series[2]->LegendTitle, Q("Gross domestic product "));
  EXPECT_EQ(prismWindow->SeriesColorIndex(series[0]->Series()), -1);
  EXPECT_EQ(prismWindow->SeriesColorIndex(series[2]->Series()), 0);
  QTest::qWait(50);
  SaveShot(prismWindow, Q("prism_device_example.png"));

  // A splitter of the product's years into quarters: learns the quarters' shares over 2020 to
  // 2022, then fills a quarter of 2023 that went missing.
  auto* splitter =
      dynamic_cast<TSplitterDevice*>(makeDevice(Q("Quarters"), 1, Q("[Splitter] Quarters")));
  ASSERT_NE(splitter, nullptr);
  auto* splitterWindow = qobject_cast<TGUIFormSplitterDevice*>(splitter->GUI());
  ASSERT_NE(splitterWindow, nullptr);
  for (const auto& [slot, value] : {std::pair{"Source Frequency", "0"},
                                    {"Destination Frequency", "2"},
                                    {"Items", "1"},
                                    {"Base Start Period", "2020"},
                                    {"Base End Period", "2022"},
                                    {"Split Start Period", "2023"},
                                    {"Split End Period", "2023"}})
    Set(splitter, QLatin1String(slot), QLatin1String(value));
  QApplication::processEvents();
  TSeries* years = LevelSeriesOf(gdp, FrequencyYear);
  TSeries* quarters = LevelSeriesOf(gdp, FrequencyQuarter);
  ASSERT_NE(years, nullptr);
  ASSERT_NE(quarters, nullptr);
  splitterWindow->MIRunCalcShares()->trigger();
  QApplication::processEvents();
  TSplitterBlock* block = splitter->SplitterBlocks()->BlockByItemID(Q("1"));
  ASSERT_NE(block, nullptr);
  // The example's quarters each hold about a quarter of their year.
  double sum = 0;
  for (int k = 0; k < 4; ++k) {
    const double value = block->Shares()->FloatValues(k);
    EXPECT_GT(value, 0.24) << k;
    EXPECT_LT(value, 0.26) << k;
    sum += value;
  }
  EXPECT_NEAR(sum, 1, 1e-12);
  const TSlot* firstShare = splitterWindow->Slots()->GetSlotByName(Q("ShareQ1_1"));
  ASSERT_NE(firstShare, nullptr);
  EXPECT_NEAR(firstShare->VFloat(), block->Shares()->FloatValues(0), 1e-12);
  CellAt(quarters, "2023-Q4").Invalidate();
  splitterWindow->MIRunSplitSeries()->trigger();
  QApplication::processEvents();
  // The missing quarter takes what the year leaves.
  ASSERT_TRUE(CellAt(quarters, "2023-Q4").Valid());
  EXPECT_NEAR(CellAt(quarters, "2023-Q4").Value(),
              CellAt(years, "2023").Value() - 952.0 - 960.4 - 968.1, 1e-9);
  EXPECT_NEAR(CellAt(quarters, "2023-Q4").Value(), 975.7, 1e-9);
  // The settings and the share blocks show on the Design page.
  splitterWindow->resize(1000, 560);
  splitterWindow->show();
  QApplication::processEvents();
  for (const char* name : {"Base Span", "Items", "Destination Frequency", "Block Caption1"}) {
    SCOPED_TRACE(name);
    const TSlot* slot = splitterWindow->Slots()->GetSlotByName(QLatin1String(name));
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(splitterWindow->SlotListEditor()->SlotIsShown(slot));
  }
  QTest::qWait(50);
  SaveShot(splitterWindow, Q("splitter_device_example.png"));
}

} // namespace
