// Equation links as a user reaches them from a fresh data folder: the example project opened and
// loaded, "Links" › "New Equation" makes an equation link that the data-link manager lists and
// filters by its properties, its equation is set through the link's command and "Aggregate"
// computes the target item's series from the origins'.
#include "MainWindowFixture.h"

#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/models/vqn_ModelManager.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_GUIFormLinkAgent.h"
#include "data/links/vqn_GUIFormLinkManager.h"
#include "data/links/vqn_LinkManager.h"
#include "data/projects/vqn_ProjectManager.h"
#include "gui/select/vqn_GUISelect.h"
#include "storage/vqn_ShippedExample.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace {

class TEquationLinksTest : public TExampleThroughMenusTest {
protected:
  static QStringList Shown(const TGUIFormLinkManager* AWindow) {
    QStringList ids;
    TLinkAgentTree* tree = AWindow->LinkAgentTree();
    for (TVirtualNode* node : tree->AllNodes())
      if (const TAgent* agent = tree->NodeToAgent(node)) ids << agent->ID();
    return ids;
  }
  static TSeries* Nominal(const char* AItem, int ASeriesType, int ADisplayType) {
    const TDataItem* item = TDataItemManager::Instance()->GetDataItems()->GetDataItemByID(Q(AItem));
    const TSeriesPackage* package = item ? item->ItemTimeData()->ActivePackage() : nullptr;
    return package ? package->FetchSeries(item->ItemTimeData()->ActiveCSAType(), ASeriesType,
                                          ADisplayType, FrequencyQuarter, QString())
                   : nullptr;
  }
};

TEST_F(TEquationLinksTest, ANewEquationIsListedSetByItsCommandAndAggregatesItsTarget) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  // Series codes name items only under the ZAV model class, chosen in "Models" › "Manage".
  TModelManager::Instance()
      ->Slots()
      ->GetSlotByName(ModelManagerSlot::ActiveModelClass)
      ->SetValue(Q("2"));
  TDataLinkManager* manager = TDataLinkManager::Instance();
  ASSERT_NE(manager, nullptr);

  // "Links" › "New Equation": a name, and an equation link is there.
  QAction* newEquation = Main->Action(Q("ActionNewEquation"));
  ASSERT_NE(newEquation, nullptr);
  Scripted.Answer(Q("Output"));
  newEquation->trigger();
  ASSERT_EQ(manager->Agents()->Count(), 1);
  auto* link = dynamic_cast<TEquationLink*>(manager->Agents()->GetAgent(0));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Definition()->IntValuesByName(Q("ClassID")), 1);

  // The equation by the link's command: output as employment times prices (an index).
  Main->Messenger()->Send(msgEquationCommand, link, 0, 0, nullptr, Q("GDP = EMP * CPI"));
  EXPECT_EQ(link->TargetID(), Q("1"));
  EXPECT_EQ(link->OriginIDs(), Q("2,3"));
  ASSERT_EQ(link->TermBlocks()->Count(), 3);
  link->TermBlocks()
      ->GetTermBlock(2)
      ->GetSlotByName(TermSlot::DisplayType)
      ->SetVIDInt(DisplayTypeIndex);
  ASSERT_TRUE(link->GetWorkable());

  // "Links" › "Manager" lists it; its properties filter it.
  Main->Action(Q("ActionShowDataLinkManager"))->trigger();
  auto* window = qobject_cast<TGUIFormDataLinkManager*>(manager->GUI());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Shown(window), QStringList{link->ID()});
  window->Slots()->GetSlotByName(Q("Equation Type"))->SetValue(Q("2"));
  EXPECT_TRUE(Shown(window).isEmpty());
  window->Slots()->GetSlotByName(Q("Equation Type"))->SetValue(Q("1,2"));
  window->Slots()->GetSlotByName(Q("Equation Series Type"))->SetValue(Q("2,3"));
  EXPECT_TRUE(Shown(window).isEmpty()) << "its target is a nominal value";
  window->Slots()->GetSlotByName(Q("Equation Series Type"))->SetValue(Q("1,2,3"));
  EXPECT_EQ(Shown(window), QStringList{link->ID()});

  // Its window's "View" menu opens its items.
  link->Show(0, false);
  auto* linkWindow = qobject_cast<TGUIFormLinkAgent*>(link->GUI());
  ASSERT_NE(linkWindow, nullptr);
  ExpectFramedWithinScreen(linkWindow);
  QStringList viewed;
  for (const QAction* action : linkWindow->MINaviOriginItems()->actions())
    viewed << action->text().remove(QLatin1Char('&'));
  EXPECT_EQ(viewed.size(), 2) << viewed.join(Q(", ")).toStdString();

  // "Aggregate" computes the target's values of the quarters.
  TSeries* target = Nominal("1", SeriesTypeNominal, DisplayTypeAbs);
  TSeries* employment = Nominal("2", SeriesTypeVolume, DisplayTypeAbs);
  TSeries* prices = Nominal("3", SeriesTypePrice, DisplayTypeIndex);
  ASSERT_TRUE(target && employment && prices);
  const int t = target->TimeAxis()->TimeCodeToTimeIndex(Q("2021-Q3"));
  ASSERT_TRUE(employment->Cells(t).Valid() && prices->Cells(t).Valid());
  const double expected = employment->Cells(t).Value() * prices->Cells(t).Value();
  ASSERT_NE(target->Cells(t).Value(), expected);
  Main->Messenger()->Send(msgAggregate, link, 0, FrequencyQuarter);
  EXPECT_DOUBLE_EQ(target->Cells(t).Value(), expected);
}

} // namespace
