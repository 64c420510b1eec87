// Commands that compute, run from their windows on the example the program ships from a fresh data
// folder: each says done only for what it changed and changes only what it names. A chain-linked
// disaggregation of a sum of value items keeps the quarters of the origin that nobody changed; an
// "Aggregate Timewise" with nothing to aggregate leaves the project saved; a price adjustment
// method taken with its reload leaves no typed value behind for the save to warn about; a prism's
// residual has no value where a component has none.
#include "../gui/SeriesCellTyping.h"
#include "MainWindowFixture.h"

#include "analysis/devices/vqn_DeviceManager.h"
#include "analysis/devices/vqn_GUIFormPrismDevice.h"
#include "analysis/devices/vqn_PrismDevice.h"
#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/models/vqn_ModelManager.h"
#include "core/bus/vqn_Infos.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_GUIFormDataItem.h"
#include "data/links/vqn_GUIFormLinkAgent.h"
#include "data/links/vqn_LinkManager.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/series/vqn_GUITimeDataTables.h"
#include "shell/vqn_DefaultTool.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs computing commands the way a user does, through menus and windows, and checks both the
// cells they write and the notices they leave. Each test starts on the example, prepares slots and
// series cells, triggers a window's action, lets the events run and then reads the info center and
// the series again. Answers to dialogs must be queued in Scripted before the action that asks.
// Notices pile up in the info center, so it is cleared before a command whose notices are counted.
// The helpers that find things give null when there is nothing, and the tests assert on that
// before going on.
class TComputingCommandsTest : public TExampleThroughMenusTest {
protected:
  // Null both for an unknown ID and for an agent of another class, since the cast covers the two
  // cases.
  static TDataItem* Item(const QString& AID) {
    return dynamic_cast<TDataItem*>(TDataItemManager::Instance()->Agents()->GetAgentByID(AID));
  }
  // Fetches by the item's own active CSA type, so only series type, display type and frequency are
  // chosen here. A null item or one without time data gives null, which lets a test assert on
  // several series in one line.
  static TSeries* SeriesOf(const TDataItem* AItem, int ASeriesType, int ADisplayType,
                           int AFrequency) {
    const TItemTimeData* data = AItem ? AItem->ItemTimeData() : nullptr;
    return data ? data->ActivePackage()->FetchSeries(data->ActiveCSAType(), ASeriesType,
                                                     ADisplayType, AFrequency, QString())
                : nullptr;
  }
  // The form of the code has to suit the series the index is used on: "2021" for a yearly series,
  // "2021-Q3" for a quarterly one. An index made from one form is not meant for cells of the other
  // frequency.
  static int Period(const QString& ACode) {
    return TTimeAgent::Instance()->Axis()->TimeCodeToTimeIndex(ACode);
  }
  // The notices of a type, "argument|argument|text" each.
  static QStringList Notices(int AInfoType) {
    QStringList notices;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info->InfoType() == AInfoType)
        notices << info->Argument1() + Q("|") + info->Argument2() + Q("|") + info->FreeText();
    return notices;
  }
  // The project's "Price Adjustment Method" set in its window, the question answered.
  void SetPriceAdjustmentMethod(const char* AMethod, int AAnswer) {
    // The project's window has to be shown first, because its GUI is read right after the events
    // have run.
    Main->Action(Q("ActionShowActiveProject"))->trigger();
    QApplication::processEvents();
    auto* window = qobject_cast<TGUIFormAgent*>(Project()->GUI());
    ASSERT_NE(window, nullptr);
    // Queued before the value is set, so the answer is ready whichever of the following steps asks
    // the question.
    Scripted.Answers << TScriptedDialog::TAnswer{AAnswer};
    window->Slots()->GetSlotByName(Q("Price Adjustment Method"))->SetValue(Q(AMethod));
    window->DoOk();
    QApplication::processEvents();
    // The value was set on the window's slots; reading it from the project's slots shows that OK
    // took it over. A failed ASSERT leaves only this helper, and the calling test continues.
    ASSERT_EQ(Project()->Slots()->GetSlotByName(Q("Price Adjustment Method"))->Value(), Q(AMethod));
  }
  // "Items" › "New" › value flow with a generic deflator, named and coded AName.
  TDataItem* NewValueItem(const QString& AName) {
    // The action asks for the name, so the answer is queued first. The new item is then found by
    // that name among the definitions, and the definition's ID leads to the agent. If either step
    // finds nothing, the result is null and no code is set.
    Scripted.Answer(AName);
    Main->Action(Q("ActionNewValueItemFlowGenericDeflator"))->trigger();
    const TRecord* record =
        TDataItemManager::Instance()->DefRecords()->GetByActiveLanguageName(AName);
    TDataItem* item = record ? Item(record->ID()) : nullptr;
    // The code equals the name, which is what lets an equation such as "CT = CA + CB" refer to the
    // items.
    if (item) Set(item, Q("Code"), AName);
    return item;
  }
  // A cell's value, NaN where it has none.
  static double ValueAt(TSeries* ASeries, const QString& ACode) {
    // NaN compares equal to nothing, itself included, so callers that expect a missing value must
    // test with isnan. EXPECT_NEAR fails on it, which makes such a check also demand that the
    // value exists.
    const TSeriesCell cell = ASeries->Cells(Period(ACode));
    return cell.Valid() ? cell.Value() : std::nan("");
  }
  static void Put(TSeries* ASeries, const QString& ACode, double AValue) {
    ASeries->Cells(Period(ACode)).SetValue(AValue);
  }
  // A right click on the cell of a series' period in an item's table, as the mouse gives it.
  static bool RightClick(TSeriesTable* ATable, const TSeries* ASeries, int APeriod) {
    // Searches the table for the first position showing this series at this period; positions
    // without a series cell are passed over. False means that the table does not show the period
    // at all.
    for (int r = 0; r < ATable->Model()->rowCount(); ++r)
      for (int k = 0; k < ATable->Model()->columnCount(); ++k)
        if (const TSeriesCell cell = ATable->SeriesCellAt(r, k);
            cell && cell.Series() == ASeries && cell.TimeIndex() == APeriod) {
          // Scrolled into view first, as visualRect gives a place inside the viewport only for a
          // visible cell.
          ATable->scrollTo(ATable->model()->index(r, k));
          const QPoint pos = ATable->visualRect(ATable->model()->index(r, k)).center();
          QTest::mouseClick(ATable->viewport(), Qt::RightButton, {}, pos);
          // QTest::mouseClick sends just the press and the release. The context menu event
          // normally comes from the platform, so it is sent by hand with the same position.
          QContextMenuEvent event(QContextMenuEvent::Mouse, pos,
                                  ATable->viewport()->mapToGlobal(pos));
          QApplication::sendEvent(ATable->viewport(), &event);
          return true;
        }
    return false;
  }
  static QAction* Entry(QMenu* AMenu, const QString& ACaption) {
    // Qt emits this signal before it shows a menu, and a menu that fills or updates its entries
    // then would otherwise be searched in an old state. The caption has to match exactly; no match
    // gives null.
    Q_EMIT AMenu->aboutToShow();
    for (QAction* action : AMenu->actions())
      if (action->text() == ACaption) return action;
    return nullptr;
  }
};

// A round trip: CT is aggregated from CA and CB, CB is spoiled in 2022 and computed back from CT
// and CA, then CT is aggregated once more. At the end CA is emptied to see the same command refuse
// its work.
TEST_F(TComputingCommandsTest,
       AChainLinkedDisaggregationKeepsTheQuartersNobodyChangedAndAggregatesBack) {
  StartOnExample();
  SetPriceAdjustmentMethod("2", drFirst);
  // The commands work on the quarters of the whole time axis.
  TDefaultTool::Instance()
      ->Slots()
      ->GetSlotByName(Q("TimeData Active Time Span"))
      ->SetValue(Q("0"));
  TDefaultTool::Instance()
      ->Slots()
      ->GetSlotByName(Q("TimeData Active Frequency"))
      ->SetValue(Q("2"));
  TDefaultTool::Instance()->Slots()->GetSlotByName(Q("Theme"))->SetValue(Q("0"));
  TDataItem* a = NewValueItem(Q("CA"));
  TDataItem* b = NewValueItem(Q("CB"));
  TDataItem* total = NewValueItem(Q("CT"));
  ASSERT_TRUE(a && b && total);
  // Quarterly nominal values and volumes of 2020 to 2022, and their years, as typed and developed:
  // a's prices rise by 10 % a year, b's by 5 %.
  const QStringList years{Q("2020"), Q("2021"), Q("2022")};
  for (const auto& [item, volume, growth] : {std::tuple{a, 100.0, 0.10}, {b, 50.0, 0.05}}) {
    TSeries* nominalY = SeriesOf(item, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear);
    TSeries* volumeY = SeriesOf(item, SeriesTypeVolume, DisplayTypeAbs, FrequencyYear);
    TSeries* nominalQ = SeriesOf(item, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
    TSeries* volumeQ = SeriesOf(item, SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter);
    ASSERT_TRUE(nominalY && volumeY && nominalQ && volumeQ);
    for (int y = 0; y < years.size(); ++y) {
      // The growth is added, not compounded: CA's price is 1.00, 1.10 and 1.20 in the three years.
      // In 2020 the price is 1 for both items, so nominal values and volumes are the same there.
      const double price = 1 + growth * y;
      double quarters = 0;
      for (int q = 1; q <= 4; ++q) {
        const QString code = years[y] + Q("-Q") + QString::number(q);
        // Every quarter gets a different volume within its item, so a mix-up of periods would
        // show. For CA in 2021 they are 103, 104, 105 and 106, together 418, which at the price of
        // 1.10 makes 459.8 nominal for the year.
        const double quarter = volume + q + 2 * y;
        Put(volumeQ, code, quarter);
        Put(nominalQ, code, quarter * price);
        quarters += quarter;
      }
      // The yearly cells are filled from the same sums because Put writes one cell and nothing
      // else. As the price is constant within a year, the nominal year equals the sum of its
      // nominal quarters.
      Put(volumeY, years[y], quarters);
      Put(nominalY, years[y], quarters * price);
    }
  }

  // The identity and Run › Aggregate in its window.
  TModelManager::Instance()
      ->Slots()
      ->GetSlotByName(ModelManagerSlot::ActiveModelClass)
      ->SetValue(Q("2"));
  Scripted.Answer(Q("U Chain"));
  Main->Action(Q("ActionNewEquation"))->trigger();
  TAgentList* links = TDataLinkManager::Instance()->Agents();
  // The new link is taken from the end of the list. The check of its target after the equation has
  // been sent confirms that it is the right one.
  auto* link = dynamic_cast<TEquationLink*>(links->GetAgent(links->Count() - 1));
  ASSERT_NE(link, nullptr);
  // The codes can be resolved because the active model class was set beforehand; on a fresh data
  // folder they name no items.
  Main->Messenger()->Send(msgEquationCommand, link, 0, 0, nullptr, Q("CT = CA + CB"));
  ASSERT_EQ(link->TargetID(), total->ID());
  link->Show(0, false);
  auto* window = qobject_cast<TGUIFormLinkAgent*>(link->GUI());
  ASSERT_NE(window, nullptr);
  InfoCenter().ClearInfos(nullptr, -1);
  window->MIRunAggregate()->trigger();
  QApplication::processEvents();
  ASSERT_EQ(Notices(itDone).size(), 1) << InfoTexts().join(Q("\n")).toStdString();
  TSeries* totalQ = SeriesOf(total, SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter);
  TSeries* bQ = SeriesOf(b, SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter);
  ASSERT_TRUE(totalQ && bQ);
  QList<double> aggregated;
  for (const QString& year : years)
    for (int q = 1; q <= 4; ++q)
      aggregated << ValueAt(totalQ, year + Q("-Q") + QString::number(q));
  // Quarters without a value are accepted in the later comparison, so a target that stayed wholly
  // empty would pass it. Requiring the last quarter rules that out.
  ASSERT_FALSE(std::isnan(aggregated.last()));

  // B made endogenous, four quarters of 2022 typed over, and the disaggregation to it.
  QList<double> typed;
  // Read before CB is overwritten, in the order year by year and quarter by quarter that the later
  // loop counts through with i. The last four entries, for 2022, are 55 to 58.
  for (const QString& year : years)
    for (int q = 1; q <= 4; ++q)
      typed << ValueAt(bQ, year + Q("-Q") + QString::number(q));
  // The active origin is the item that the disaggregation computes; the other origin, CA, serves
  // as input.
  Main->Messenger()->Send(msgSetActiveOrigin, link, 0, 0, nullptr, b->ID());
  ASSERT_EQ(link->GetActiveOriginID(), b->ID());
  // 1 is far from the original 55 to 58, so a disaggregation that wrote nothing could not pass.
  for (int q = 1; q <= 4; ++q)
    Put(bQ, Q("2022-Q") + QString::number(q), 1);
  InfoCenter().ClearInfos(nullptr, -1);
  window->MIRunDisaggregate()->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Notices(itDone).size(), 1) << InfoTexts().join(Q("\n")).toStdString();
  // Every quarter that the target's volumes give comes back as it was typed; the quarters of the
  // base year, without a year before them to link to, keep their values.
  int i = 0;
  for (const QString& year : years)
    for (int q = 1; q <= 4; ++q, ++i) {
      const QString code = year + Q("-Q") + QString::number(q);
      SCOPED_TRACE(code.toStdString());
      EXPECT_NEAR(ValueAt(bQ, code), typed[i], 1e-6);
    }

  // Aggregated again, the target has the values it had.
  InfoCenter().ClearInfos(nullptr, -1);
  window->MIRunAggregate()->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Notices(itDone).size(), 1) << InfoTexts().join(Q("\n")).toStdString();
  i = 0;
  for (const QString& year : years)
    for (int q = 1; q <= 4; ++q, ++i) {
      const QString code = year + Q("-Q") + QString::number(q);
      SCOPED_TRACE(code.toStdString());
      const double value = ValueAt(totalQ, code);
      // A quarter that had no value must still have none, which needs isnan, as a difference of
      // two NaNs is never below the tolerance. A value that got lost fails too, since its
      // difference is NaN.
      EXPECT_TRUE(std::isnan(aggregated[i]) ? std::isnan(value)
                                            : std::fabs(value - aggregated[i]) < 1e-6)
          << value << " against " << aggregated[i];
    }

  // With the other origin emptied the disaggregation names it and changes nothing.
  TSeries* aQ = SeriesOf(a, SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter);
  // Quarters and years of CA's volumes are both emptied, so no volume of either frequency is left
  // to compute from.
  for (int t = 0; t < aQ->Count(); ++t)
    aQ->Cells(t).Invalidate();
  SeriesOf(a, SeriesTypeVolume, DisplayTypeAbs, FrequencyYear)->Invalidate(nullptr);
  // Saved after the emptying, so that an unsaved change found below can only come from the
  // disaggregation.
  Main->Action(Q("ActionSaveProject"))->trigger();
  ASSERT_FALSE(Project()->HasUnsavedChanges());
  const double kept = ValueAt(bQ, Q("2021-Q3"));
  InfoCenter().ClearInfos(nullptr, -1);
  window->MIRunDisaggregate()->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(Notices(itDone).isEmpty()) << InfoTexts().join(Q("\n")).toStdString();
  ASSERT_EQ(Notices(itSkipped).size(), 1) << InfoTexts().join(Q("\n")).toStdString();
  EXPECT_TRUE(Notices(itSkipped).first().contains(a->Name() + Q(": ")))
      << Notices(itSkipped).first().toStdString();
  EXPECT_DOUBLE_EQ(ValueAt(bQ, Q("2021-Q3")), kept);
  EXPECT_FALSE(Project()->HasUnsavedChanges());
}

TEST_F(TComputingCommandsTest, AnAggregateTimewiseWithNothingToAggregateLeavesTheProjectSaved) {
  StartOnExample();
  TDataItem* gdp = Item(Q("1"));
  ASSERT_NE(gdp, nullptr);
  Main->Messenger()->Send(msgShowAgent, TContact(gdp));
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormDataItem*>(gdp->GUI());
  ASSERT_NE(window, nullptr);
  // A fixed size keeps the click independent of the size the window happened to open with.
  window->resize(1000, 600);
  TSeriesTable* table = window->SeriesTable();
  TSeries* quarters = SeriesOf(gdp, gdp->DefSeriesType(), DisplayTypeAbs, FrequencyQuarter);
  ASSERT_NE(quarters, nullptr);
  // The active span is the forecast year after the example's data: nothing there to aggregate.
  const TTimeSpan* span = gdp->ItemTimeData()->ActiveTimeSpan();
  ASSERT_NE(span, nullptr);
  // The start is held at 0, since a span may begin before the first period of the axis and a
  // negative index names no cell.
  for (int t = std::max(span->BegIndex(FrequencyQuarter), 0); t <= span->EndIndex(FrequencyQuarter);
       ++t)
    quarters->Cells(t).Invalidate();
  // Emptying the cells is itself a change, so the project is saved before the command runs;
  // otherwise the last check would say nothing about the command.
  Main->Action(Q("ActionSaveProject"))->trigger();
  ASSERT_FALSE(Project()->HasUnsavedChanges());
  ASSERT_TRUE(RightClick(table, quarters, Period(Q("2021-Q1"))));
  QAction* aggregate = Entry(table->PopupMenu(), Q("Aggregate Timewise"));
  ASSERT_NE(aggregate, nullptr);
  InfoCenter().ClearInfos(nullptr, -1);
  aggregate->trigger();
  // Triggering an action from code does not close the popup that the right click opened.
  table->PopupMenu()->hide();
  QApplication::processEvents();
  EXPECT_TRUE(Notices(itDone).isEmpty()) << InfoTexts().join(Q("\n")).toStdString();
  // Nothing for the exit to ask about.
  EXPECT_FALSE(Project()->HasUnsavedChanges());
}

TEST_F(TComputingCommandsTest,
       AMethodChangeTakenWithItsReloadLeavesNoTypedValueForTheSaveToWarnAbout) {
  StartOnExample();
  TDataItem* employment = Item(Q("2"));
  ASSERT_NE(employment, nullptr);
  Main->Messenger()->Send(msgShowAgent, TContact(employment));
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormDataItem*>(employment->GUI());
  ASSERT_NE(window, nullptr);
  window->resize(1000, 600);
  TSeriesTable* table = window->SeriesTable();
  TSeries* quarters =
      SeriesOf(employment, employment->DefSeriesType(), DisplayTypeAbs, FrequencyQuarter);
  ASSERT_NE(quarters, nullptr);
  const int period = Period(Q("2021-Q3"));
  const double loaded = quarters->Cells(period).Value();
  int row = -1;
  int col = -1;
  // The condition on row ends the outer loop once the inner one has found the cell; typing needs
  // its row and column, not just the series.
  for (int r = 0; r < table->Model()->rowCount() && row < 0; ++r)
    for (int k = 0; k < table->Model()->columnCount(); ++k)
      if (const TSeriesCell cell = table->SeriesCellAt(r, k);
          cell && cell.Series() == quarters && cell.TimeIndex() == period) {
        row = r;
        col = k;
        break;
      }
  ASSERT_GE(row, 0);
  // Typed through the table's editor rather than set on the series, so the value takes a user's
  // path. The next check makes sure it arrived, else the later comparison with the loaded value
  // would prove nothing.
  TypeIntoSeriesCell(table, row, col, Q("4711"));
  ASSERT_DOUBLE_EQ(quarters->Cells(period).Value(), 4711);

  SetPriceAdjustmentMethod("2", drFirst);
  QApplication::processEvents();
  // The reload brought the resource's value back: the typed one is gone.
  ASSERT_TRUE(quarters->Cells(period).Valid());
  EXPECT_DOUBLE_EQ(quarters->Cells(period).Value(), loaded);
  // The question about the price adjustment method is recorded here as well and has to go before
  // the dialogs of the save are looked at.
  Scripted.Shown.clear();
  Main->Action(Q("ActionSaveProject"))->trigger();
  // The loop comes first for its message, which gives the text of a save warning; the check after
  // it rejects any other dialog too.
  for (const auto& shown : Scripted.Shown)
    EXPECT_NE(shown.Caption, Q("Save Project")) << shown.Text.join(Q(" ")).toStdString();
  EXPECT_TRUE(Scripted.Shown.isEmpty());
}

TEST_F(TComputingCommandsTest, APrismResidualHasNoValueWhereAComponentHasNone) {
  StartOnExample();
  TDefaultTool::Instance()
      ->Slots()
      ->GetSlotByName(Q("TimeData Active Time Span"))
      ->SetValue(Q("0"));
  TDefaultTool::Instance()->Slots()->GetSlotByName(Q("Theme"))->SetValue(Q("0"));
  TDataItem* whole = NewValueItem(Q("PW"));
  TDataItem* part = NewValueItem(Q("PP"));
  TDataItem* rest = NewValueItem(Q("PR"));
  ASSERT_TRUE(whole && part && rest);
  // A leftover answer would be used up by the dialog that asks for the device's name and class.
  Scripted.Answers.clear();
  QAction* newDevice = MenuEntryStartingWith("ActionMenuManageDevices", Q("New "));
  ASSERT_NE(newDevice, nullptr);
  Scripted.Answer(Q("Parts"), 0);
  newDevice->trigger();
  TPrismDevice* prism = nullptr;
  for (TAgent* agent : TDeviceManager::Instance()->Agents()->AgentsInOrder())
    if (agent->Name() == Q("Parts")) prism = dynamic_cast<TPrismDevice*>(agent);
  ASSERT_NE(prism, nullptr);
  const TRecordList* records = MetadataRecords(Q("DataItem"));
  ASSERT_NE(records, nullptr);
  prism->Slots()->GetSlotByName(Q("Master Item"))->SetVRecord(records->GetByID(whole->ID()));
  Set(prism, Q("Positive Subs"), part->ID());
  prism->Slots()->GetSlotByName(Q("Residual Item"))->SetVRecord(records->GetByID(rest->ID()));
  // The whole in every quarter of 2022, the part in all but the second.
  TSeries* master = SeriesOf(whole, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  TSeries* component = SeriesOf(part, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  TSeries* residual = SeriesOf(rest, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  ASSERT_TRUE(master && component && residual);
  for (const char* code : {"2022-Q1", "2022-Q2", "2022-Q3", "2022-Q4"}) {
    Put(master, Q(code), 100);
    // The residual starts with a value in each quarter, so an empty second quarter shows that the
    // command removed it and did not merely skip it.
    Put(residual, Q(code), 1);
  }
  for (const char* code : {"2022-Q1", "2022-Q3", "2022-Q4"})
    Put(component, Q(code), 30);
  Main->Messenger()->Send(msgShowAgent, prism, 1);
  auto* window = qobject_cast<TGUIFormPrismDevice*>(prism->GUI());
  ASSERT_NE(window, nullptr);
  const struct {
    const char* Name;
    bool IgnoreNA;
    double Residual;
  } cases[] = {{"a missing component leaves no residual", false, std::nan("")},
               {"\"Ignore NA Values\" counts it for nothing", true, 100}};
  // Both cases work on the same residual series, one after the other. The first quarter is 100 -
  // 30 = 70 either way. The second loses its 1 in the first case, and in the second case it must
  // be filled again with 100 - 0 = 100.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Set(prism, Q("TimeData Ignore NA Calc"), TSlot::BoolToValue(c.IgnoreNA));
    InfoCenter().ClearInfos(nullptr, -1);
    window->MIRunCalcResidual()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(Notices(itDone).size(), 1) << InfoTexts().join(Q("\n")).toStdString();
    EXPECT_NEAR(ValueAt(residual, Q("2022-Q1")), 70, 1e-9);
    const double second = ValueAt(residual, Q("2022-Q2"));
    EXPECT_TRUE(std::isnan(c.Residual) ? std::isnan(second) : second == c.Residual) << second;
  }
}

} // namespace
