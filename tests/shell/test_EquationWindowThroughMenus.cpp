// The equation window as a user reaches it from a fresh data folder: the example project opened
// and loaded, a new equation link from "Links", its window opened from the data-link manager's
// tree, its code typed over two lines and parsed, and "Aggregate" from its Run menu changing the
// target item's series as the item's window shows it.
#include "MainWindowFixture.h"

#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/equations/vqn_GUIFormEquationLink.h"
#include "analysis/models/vqn_ModelManager.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_GUIFormDataItem.h"
#include "data/links/vqn_GUIFormLinkManager.h"
#include "data/links/vqn_LinkManager.h"
#include "data/projects/vqn_ProjectManager.h"
#include "gui/select/vqn_GUISelect.h"
#include "gui/series/vqn_GUITimeDataTables.h"
#include "storage/vqn_ShippedExample.h"

#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class TEquationWindowThroughMenusTest : public TExampleThroughMenusTest {
protected:
  // The series at the frequency the item shows, which "Aggregate" computes up to.
  static TSeries* ShownSeries(const char* AItem, int ASeriesType, int ADisplayType,
                              int AFrequency) {
    const TDataItem* item = TDataItemManager::Instance()->GetDataItems()->GetDataItemByID(Q(AItem));
    const TSeriesPackage* package = item ? item->ItemTimeData()->ActivePackage() : nullptr;
    return package ? package->FetchSeries(item->ItemTimeData()->ActiveCSAType(), ASeriesType,
                                          ADisplayType, AFrequency, QString())
                   : nullptr;
  }
};

TEST_F(TEquationWindowThroughMenusTest, ANewEquationIsOpenedFromTheManagerParsedAndAggregated) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  // Series codes name items only under the ZAV model class, chosen in "Models" › "Manage".
  TModelManager::Instance()
      ->Slots()
      ->GetSlotByName(ModelManagerSlot::ActiveModelClass)
      ->SetValue(Q("2"));
  Scripted.Answer(Q("Output"));
  Main->Action(Q("ActionNewEquation"))->trigger();
  TDataLinkManager* manager = TDataLinkManager::Instance();
  ASSERT_EQ(manager->Agents()->Count(), 1);
  auto* link = dynamic_cast<TEquationLink*>(manager->Agents()->GetAgent(0));
  ASSERT_NE(link, nullptr);

  // "Links" › "Manager", the link's node, "Show".
  Main->Action(Q("ActionShowDataLinkManager"))->trigger();
  auto* managerWindow = qobject_cast<TGUIFormDataLinkManager*>(manager->GUI());
  ASSERT_NE(managerWindow, nullptr);
  TLinkAgentTree* tree = managerWindow->LinkAgentTree();
  TVirtualNode* node = nullptr;
  for (TVirtualNode* candidate : tree->AllNodes())
    if (tree->NodeToAgent(candidate) == link) node = candidate;
  ASSERT_NE(node, nullptr);
  tree->SetFocusedNode(node);
  tree->ShowFocusedAgent();
  QApplication::processEvents();
  QPointer<TGUIFormEquationLink> window = qobject_cast<TGUIFormEquationLink*>(link->GUI());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(window->GetActivePage(), window->PageDesign());
  EXPECT_EQ(window->EditEditorRegressand()->text(), Q("Regressand"));
  EXPECT_EQ(window->ExpressionTree()->topLevelItemCount(), 0);

  // The code, typed over two lines, and "Parse".
  QTextEdit* code = window->RichEditInfo();
  ASSERT_TRUE(code->isVisible());
  ASSERT_FALSE(code->isReadOnly());
  code->clear();
  code->setFocus();
  QTest::keyClicks(code, Q("GDP = EMP *"));
  QTest::keyClick(code, Qt::Key_Return);
  QTest::keyClicks(code, Q("CPI"));
  ASSERT_TRUE(window->ToolButtonParse()->isVisible());
  QTest::mouseClick(window->ToolButtonParse(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(link->TargetID(), Q("1"));
  EXPECT_EQ(link->OriginIDs(), Q("2,3"));
  ASSERT_EQ(window->ExpressionTree()->topLevelItemCount(), 2);
  EXPECT_NE(window->EditEditorRegressand()->text(), Q("Regressand"));
  // Prices are an index.
  window->SetBlockSlot(2, TermSlot::DisplayType, QString::number(DisplayTypeIndex));
  ASSERT_EQ(link->TermBlocks()->GetTermBlock(2)->DisplayType(), DisplayTypeIndex);

  // The navigator's "Total" span, then "Aggregate" from the Run menu; the item's window shows
  // the new values.
  auto* total = Main->findChild<QRadioButton*>(Q("RadioButtonTotalSpan"));
  ASSERT_NE(total, nullptr);
  QTest::mouseClick(total, Qt::LeftButton);
  QApplication::processEvents();
  TDataItem* gdp = TDataItemManager::Instance()->GetDataItems()->GetDataItemByID(Q("1"));
  ASSERT_NE(gdp, nullptr);
  const int frequency = gdp->ItemTimeData()->ActiveFrequency();
  TSeries* target = ShownSeries("1", SeriesTypeNominal, DisplayTypeAbs, frequency);
  TSeries* employment = ShownSeries("2", SeriesTypeVolume, DisplayTypeAbs, frequency);
  TSeries* prices = ShownSeries("3", SeriesTypePrice, DisplayTypeIndex, frequency);
  ASSERT_TRUE(target && employment && prices);
  // A period of the span the item shows, with values on both sides.
  const TTimeSpan* span = gdp->ItemTimeData()->ActiveTimeSpan();
  ASSERT_NE(span, nullptr);
  int t = -1;
  for (int i = span->BegIndex(frequency); i <= span->EndIndex(frequency) && t < 0; ++i)
    if (employment->Cells(i).Valid() && prices->Cells(i).Valid() && target->Cells(i).Valid()) t = i;
  ASSERT_GE(t, 0);
  const double expected = employment->Cells(t).Value() * prices->Cells(t).Value();
  ASSERT_NE(target->Cells(t).Value(), expected);
  window->ConfigureButtons();
  ASSERT_TRUE(window->MIRunAggregate()->isVisible());
  window->MIRunAggregate()->trigger();
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(target->Cells(t).Value(), expected);

  Main->Messenger()->Send(msgShowAgent, TContact(gdp));
  QApplication::processEvents();
  auto* itemWindow = qobject_cast<TGUIFormDataItem*>(gdp->GUI());
  ASSERT_NE(itemWindow, nullptr);
  TSeriesTable* table = itemWindow->SeriesTable();
  ASSERT_NE(table, nullptr);
  bool shown = false;
  for (int r = 0; r < table->Model()->rowCount() && !shown; ++r)
    for (int k = 0; k < table->Model()->columnCount() && !shown; ++k)
      if (const TSeriesCell cell = table->SeriesCellAt(r, k);
          cell.Valid() && qAbs(cell.Value() - expected) <= 1e-9 * qAbs(expected))
        shown = true;
  EXPECT_TRUE(shown) << "the aggregated value is not in the item's table";
}

} // namespace
