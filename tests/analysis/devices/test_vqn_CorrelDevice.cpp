// The correl device: its series blocks and their captions, the blocks a dropped item or link adds,
// the device's settings that set every block, and its window, whose chart draws each series at
// its lag and whose Run menu builds and calculates the device.
#include "LinkFixture.h"
#include "RunCheck.h"

#include "analysis/devices/vqn_CorrelDevice.h"
#include "analysis/devices/vqn_GUIFormCorrelDevice.h"
#include "analysis/devices/vqn_GUIFormDeviceAgent.h"
#include "core/bus/vqn_Infos.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/series/vqn_GUITimeDataCharts.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

class TCorrelDeviceTest : public TLinkWindowFixture {
protected:
  void SetUp() override {
    TLinkWindowFixture::SetUp();
    Windows.Install({&TGUIFormDeviceAgent::MakeWindow, &TGUIFormCorrelDevice::MakeWindow});
  }
  TCorrelDevice* MakeDevice() {
    return ::MakeAgent<TCorrelDevice>(
        {.Owner = Container.get(), .IntraClassName = QStringLiteral("Overlay")});
  }
  static TCorrelBlock* Block(const TCorrelDevice* ADevice, int AIndex) {
    return ADevice->CorrelBlocks()->GetCorrelBlock(AIndex);
  }
  static QStringList BlockItems(const TCorrelDevice* ADevice) {
    QStringList ids;
    for (int i = 0; i < ADevice->CorrelBlocks()->Count(); ++i)
      ids << Block(ADevice, i)->DataItemID();
    return ids;
  }
  static QString BlockValue(const TCorrelDevice* ADevice, int AIndex, const QString& ASlot) {
    const TSlot* slot = Block(ADevice, AIndex)->GetSlotByName(ASlot);
    return slot ? slot->Value() : QStringLiteral("<no slot>");
  }
  QString ItemCaption(const char* AID) const {
    return Items->Records()->GetByID(QLatin1String(AID))->Caption();
  }
  // A drag of the program's agent objects let go over a widget.
  static bool Drop(QWidget* ATarget, TObject* AAgent) {
    TDragObjectMimeData data;
    data.DragAgent = AAgent;
    const QPointF at(ATarget->width() / 2.0, ATarget->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ATarget, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ATarget, &drop);
    return drop.isAccepted();
  }
};

TEST_F(TCorrelDeviceTest, ABlockIsCaptionedByItsTypesItsLagAndItsItem) {
  TCorrelDevice* device = MakeDevice();
  Send(device, msgCollectCorrelItems, 0, QString(), Item("1"));
  ASSERT_EQ(device->CorrelBlocks()->Count(), 1);
  ASSERT_TRUE(ItemCaption("1").endsWith(QStringLiteral("Exports")));
  // A new block takes the device's types: unadjusted volume indices.
  EXPECT_EQ(BlockValue(device, 0, CorrelSlot::BlockCaption),
            QStringLiteral("[U,V,I,L(0)] ") + ItemCaption("1"));
  EXPECT_EQ(Block(device, 0)->GetSlotByName(CorrelSlot::BlockCaption)->Caption(),
            QStringLiteral("Series 0"));

  Block(device, 0)->GetSlotByName(CorrelSlot::BlockLag)->SetVInteger(-2);
  EXPECT_EQ(BlockValue(device, 0, CorrelSlot::BlockCaption),
            QStringLiteral("[U,V,I,L(-2)] ") + ItemCaption("1"));
  EXPECT_EQ(Block(device, 0)->ChartCaption(), BlockValue(device, 0, CorrelSlot::BlockCaption));
  // An ID that names no record.
  Block(device, 0)->GetSlotByName(CorrelSlot::BlockDataItem)->SetValue(QStringLiteral("99"));
  EXPECT_EQ(BlockValue(device, 0, CorrelSlot::BlockCaption),
            QStringLiteral("[U,V,I,L(-2)] <none>"));
}

TEST_F(TCorrelDeviceTest, ADroppedLinkGivesItsTargetThenItsOriginsAndAnItemOneBlock) {
  TCorrelDevice* device = MakeDevice();
  TLinkAgent* link = MakeLink("1", "Trade", "1", QStringLiteral("2,3"));
  ASSERT_NE(link, nullptr);
  Send(device, msgCollectCorrelItems, 0, QString(), link);
  EXPECT_EQ(BlockItems(device),
            (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
  Send(device, msgCollectCorrelItems, 0, QString(), Item("2"));
  EXPECT_EQ(device->CorrelBlocks()->Count(), 4);
  // Neither a manager nor an item that is not made (item 4: no active theme lists it) makes one.
  Send(device, msgCollectCorrelItems, 0, QString(), ThemeManager);
  Send(device, msgCollectCorrelItems, 0, QString(),
       MakeLink("2", "Imports", "2", QStringLiteral("4,1")));
  EXPECT_EQ(BlockItems(device),
            (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("1")}));
  EXPECT_EQ(BlockValue(device, 5, CorrelSlot::BlockDataItem), QStringLiteral("1"));

  // The blocks are kept with the device's settings.
  Send(device, msgSaveAgent);
  device->Build();
  EXPECT_EQ(BlockItems(device).size(), 6);
  EXPECT_EQ(BlockValue(device, 2, CorrelSlot::BlockCaption),
            QStringLiteral("[U,V,I,L(0)] ") + ItemCaption("3"));
}

TEST_F(TCorrelDeviceTest, TheDeviceSettingsSetEveryBlockAndEachBlockCanDifferAfterwards) {
  TCorrelDevice* device = MakeDevice();
  Send(device, msgCollectCorrelItems, 0, QString(),
       MakeLink("1", "Trade", "1", QStringLiteral("2,3")));
  ASSERT_EQ(device->CorrelBlocks()->Count(), 3);
  Block(device, 1)->GetSlotByName(CorrelSlot::BlockDisplayType)->SetVIDInt(DisplayTypeAbs);
  const struct {
    QString Device;
    QString Block;
    QString Value;
  } settings[] = {
      {CorrelSlot::CSAType, CorrelSlot::BlockCSAType, QStringLiteral("1")},
      {CorrelSlot::SeriesType, CorrelSlot::BlockSeriesType, QStringLiteral("1")},
      {CorrelSlot::DisplayType, CorrelSlot::BlockDisplayType, QStringLiteral("2")},
      {CorrelSlot::ChartType, CorrelSlot::BlockChartType, QStringLiteral("Bar")},
      {CorrelSlot::SecondaryAxis, CorrelSlot::BlockSecondaryAxis, QStringLiteral("1")},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.Device.toStdString());
    device->Slots()->GetSlotByName(setting.Device)->SetValue(setting.Value);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(BlockValue(device, i, setting.Block), setting.Value) << i;
  }
  EXPECT_EQ(Block(device, 2)->ChartType(), 1);
  EXPECT_TRUE(Block(device, 2)->ChartSecondAxis());
  EXPECT_EQ(BlockValue(device, 0, CorrelSlot::BlockCaption),
            QStringLiteral("[S,N,R,L(0)] ") + ItemCaption("1"));

  Block(device, 0)->GetSlotByName(CorrelSlot::BlockDisplayType)->SetVIDInt(DisplayTypeDiff);
  EXPECT_EQ(Block(device, 0)->DisplayType(), DisplayTypeDiff);
  EXPECT_EQ(Block(device, 1)->DisplayType(), DisplayTypeRate);
  EXPECT_EQ(Block(device, 2)->DisplayType(), DisplayTypeRate);
  EXPECT_EQ(BlockValue(device, 0, CorrelSlot::BlockCaption),
            QStringLiteral("[S,N,D,L(0)] ") + ItemCaption("1"));
}

TEST_F(TCorrelDeviceTest, TheWindowTakesDropsAndDrawsEachSeriesAtItsLag) {
  TProjectAgent* project = OpenMonthlyProject();
  Outside->Send(msgLoadResources, project, -1, -1);
  TCorrelDevice* device = MakeDevice();
  // Exports are nominal values: the device shows unadjusted nominal levels.
  device->Slots()->GetSlotByName(CorrelSlot::SeriesType)->SetVIDInt(SeriesTypeNominal);
  device->Slots()->GetSlotByName(CorrelSlot::DisplayType)->SetVIDInt(DisplayTypeAbs);
  auto* window = TWindowWorld::Open<TGUIFormCorrelDevice>(device);
  ASSERT_NE(window, nullptr);
  window->resize(900, 560);
  window->show();
  EXPECT_EQ(window->GetActivePage(), window->PageChart());
  EXPECT_TRUE(window->LabelDragItems()->isVisible());
  EXPECT_FALSE(window->SeriesChart()->isVisible());

  // The Run menu builds and calculates the device.
  QStringList run;
  for (const QAction* item : window->PopupMenuRun()->actions())
    if (item->isVisible()) run << (item->isSeparator() ? QStringLiteral("-") : item->text());
  EXPECT_EQ(run,
            (QStringList{QStringLiteral("Build"), QStringLiteral("-"), QStringLiteral("Calc")}));
  MessageRecorder().SetActive(true);
  window->MIRunBuild()->trigger();
  window->MIRunCalc()->trigger();
  QList<qint32> sent;
  for (qsizetype i = 0; i < MessageRecorder().Count(); ++i)
    if (const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
        package->Count() == 1 && package->Addressee(0) == device)
      sent << package->Msg.ID;
  MessageRecorder().SetActive(false);
  EXPECT_TRUE(sent.contains(msgBuildDevice));
  EXPECT_TRUE(sent.contains(msgCalculateDevice));

  // Exports onto the page, employment (volumes: no nominal series) onto the chart; a theme is
  // refused.
  EXPECT_TRUE(Drop(window->PageChart(), Item("1")));
  ASSERT_TRUE(window->SeriesChart()->isVisible());
  EXPECT_FALSE(window->LabelDragItems()->isVisible());
  EXPECT_TRUE(Drop(window->SeriesChart()->viewport(), Item("2")));
  EXPECT_FALSE(Drop(window->SeriesChart()->viewport(), ThemeManager->Agents()->GetAgent(0)));
  ASSERT_EQ(device->CorrelBlocks()->Count(), 2);
  // A block without such a series draws nothing.
  ASSERT_EQ(window->SeriesChart()->ChartSeries().size(), 1u);

  // A lead of four quarters draws each value four quarters later: 2011-Q1 (6) at 2012-Q1.
  Block(device, 0)->GetSlotByName(CorrelSlot::BlockLag)->SetVInteger(4);
  Block(device, 0)->GetSlotByName(CorrelSlot::BlockSecondaryAxis)->SetVBoolean(true);
  QCoreApplication::processEvents();
  const auto& series = window->SeriesChart()->ChartSeries();
  ASSERT_EQ(series.size(), 1u);
  const TVQNChartSeries* drawn = series.front().get();
  EXPECT_EQ(drawn->Title, BlockValue(device, 0, CorrelSlot::BlockCaption));
  EXPECT_EQ(drawn->Kind(), TChartSeriesKind::Line);
  EXPECT_EQ(window->SeriesChart()->Plan().Axes[2].Visible, true);
  QHash<QString, int> at;
  for (int i = 0; i < drawn->Count(); ++i)
    at.insert(drawn->Points[std::size_t(i)].Label, i);
  ASSERT_TRUE(at.contains(QStringLiteral("2012-Q1")));
  const TSeries* exports = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  const int first = Time->Axis()->TimeCodeToTimeIndex(QStringLiteral("2011-Q1"));
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const int point = at.value(QStringLiteral("2012-Q%1").arg(k + 1));
    ASSERT_FALSE(drawn->IsNull(point));
    EXPECT_DOUBLE_EQ(drawn->Value(point),
                     const_cast<TSeries*>(exports)->Cells(first + k).ScaledValue());
    // Four quarters earlier there is nothing to draw yet.
    EXPECT_TRUE(drawn->IsNull(at.value(QStringLiteral("2011-Q%1").arg(k + 1))));
  }
  EXPECT_DOUBLE_EQ(drawn->Value(at.value(QStringLiteral("2012-Q1"))), 6);
  if (const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR"); !folder.isEmpty())
    window->grab().save(folder + QStringLiteral("/correl_device_lag.png"));
}

// Calc of the device draws its series anew: without series, or with a series that has no values,
// the skipped notice names what is missing; with values for every series it says done. Neither
// changes a value or the project.
TEST_F(TCorrelDeviceTest, CalcNamesTheSeriesThatHaveNoValuesToDraw) {
  TProjectAgent* project = OpenMonthlyProject();
  Outside->Send(msgLoadResources, project, -1, -1);
  TCorrelDevice* device = MakeDevice();
  device->Slots()->GetSlotByName(CorrelSlot::SeriesType)->SetVIDInt(SeriesTypeNominal);
  device->Slots()->GetSlotByName(CorrelSlot::DisplayType)->SetVIDInt(DisplayTypeAbs);
  TSeries* exports = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  ASSERT_NE(exports, nullptr);
  const QString before = exports->TextValues(Time->TotalSpan());
  const bool unsaved = project->HasUnsavedChanges();
  const struct {
    const char* Case;
    const char* Added; // the item dropped before the run; "" for none
    int Type;
    QString Told;
  } cases[] = {
      {"no series", "", itSkipped, QStringLiteral("Nothing drawn: the device has no series.")},
      {"every series with values", "1", itDone, QStringLiteral("1 series drawn.")},
      // Employment counts persons: it has no nominal series.
      {"a series without values", "2", itSkipped, ItemCaption("2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    if (*c.Added) ASSERT_EQ(device->CollectItems(Item(c.Added)), 1);
    InfoCenter().ClearInfos(nullptr, -1);
    Outside->Send(msgCalculateDevice, device);
    ASSERT_NO_FATAL_FAILURE(ExpectOneDoneOrSkipped(c.Type, c.Told));
    EXPECT_EQ(exports->TextValues(Time->TotalSpan()), before);
    EXPECT_EQ(project->HasUnsavedChanges(), unsaved);
  }
}

} // namespace
