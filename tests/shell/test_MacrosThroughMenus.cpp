// Macros as a user reaches them from a fresh data folder: the example project opened, two
// equation links made, "Tools" › "Manage" › "New Macro ..." makes a macro whose two tasks
// aggregate the links, the main window's main-macro button runs it and the items change; its
// window shows the patches of the run on the Analytics page.
#include "MainWindowFixture.h"

#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/macros/vqn_GUIFormMacroAgent.h"
#include "analysis/macros/vqn_MacroAgent.h"
#include "analysis/macros/vqn_MacroManager.h"
#include "analysis/models/vqn_ModelAgent.h"
#include "analysis/models/vqn_ModelManager.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkManager.h"
#include "gui/select/vqn_GUISelect.h"
#include "shell/vqn_ToolManager.h"

#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Both tests build their network through the same helper: a scripted dialog answer, a menu action,
// then a message that carries the equation. Values are read straight from the items' series, so a
// check sees what a run wrote and not what a window shows.
class TMacrosThroughMenusTest : public TExampleThroughMenusTest {
protected:
  // Gives null when the item is missing or has no active package, so callers must check the
  // pointer before reading cells. The series is looked up under the item's own active CSA type;
  // the caller chooses just the series type and display type.
  static TSeries* Quarterly(const char* AItem, int ASeriesType, int ADisplayType) {
    const TDataItem* item = TDataItemManager::Instance()->GetDataItems()->GetDataItemByID(Q(AItem));
    const TSeriesPackage* package = item ? item->ItemTimeData()->ActivePackage() : nullptr;
    return package ? package->FetchSeries(item->ItemTimeData()->ActiveCSAType(), ASeriesType,
                                          ADisplayType, FrequencyQuarter, QString())
                   : nullptr;
  }
  // The name has to be queued before the action is triggered, because the dialog takes it while
  // trigger() runs. The new link is then taken as the last agent in the list, which relies on new
  // links being appended at the end. The result is null if that agent is no equation link, and
  // then no equation is sent.
  TEquationLink* NewEquation(const QString& AName, const QString& AEquation) {
    Scripted.Answer(AName);
    Main->Action(Q("ActionNewEquation"))->trigger();
    TAgentList* links = TDataLinkManager::Instance()->Agents();
    auto* link = dynamic_cast<TEquationLink*>(links->GetAgent(links->Count() - 1));
    if (link) Main->Messenger()->Send(msgEquationCommand, link, 0, 0, nullptr, AEquation);
    return link;
  }
};

TEST_F(TMacrosThroughMenusTest, AMacroAggregatingTwoLinksRunsFromTheMainWindowAndTheItemsChange) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  TModelManager::Instance()
      ->Slots()
      ->GetSlotByName(ModelManagerSlot::ActiveModelClass)
      ->SetValue(Q("2"));
  TMacroManager* manager = TMacroManager::Instance();
  ASSERT_NE(manager, nullptr);
  // Macros may send just the messages that some class takes from them.
  QStringList open =
      ValueTextToEntries(manager->Slots()->GetSlotByName(MacroManagerSlot::MacroMessages)->Value());
  // Sorting makes the comparison independent of the order the slot keeps. Sorting as text gives
  // numeric order here because every expected code has five digits.
  std::sort(open.begin(), open.end());
  EXPECT_EQ(open.join(Q(",")),
            Q("32887,32891,32897,32899,32943,33073,33076,33278,33279,33296,33297,"
              "33298,33299,33300,33308,33309,33310,33322"));
  // Compares the first three entries only, so entries further down the menu may change without
  // breaking this test.
  EXPECT_EQ(Entries("MenuTools").mid(0, 3),
            (QStringList{Q("Show Macro"), Q("Run Macro"), Q("Manage")}));
  QAction* mainMacro = Main->Action(Q("ActionExecuteMainMacro"));
  ASSERT_NE(mainMacro, nullptr);
  EXPECT_FALSE(mainMacro->isEnabled()) << "no macro yet";

  // Output as employment times prices (an index), prices as output times employment.
  TEquationLink* output = NewEquation(Q("Output"), Q("GDP = EMP * CPI"));
  ASSERT_NE(output, nullptr);
  // Term blocks count from the left side of the equation: in GDP = EMP * CPI, block 0 is GDP, 1 is
  // EMP and 2 is CPI, the term to be read as an index.
  output->TermBlocks()
      ->GetTermBlock(2)
      ->GetSlotByName(TermSlot::DisplayType)
      ->SetVIDInt(DisplayTypeIndex);
  TEquationLink* prices = NewEquation(Q("Prices"), Q("CPI = GDP * EMP"));
  ASSERT_NE(prices, nullptr);
  // In CPI = GDP * EMP the prices stand on the left side, so the same setting goes to block 0
  // here.
  prices->TermBlocks()
      ->GetTermBlock(0)
      ->GetSlotByName(TermSlot::DisplayType)
      ->SetVIDInt(DisplayTypeIndex);
  ASSERT_TRUE(output->GetWorkable() && prices->GetWorkable());

  // "Tools" › "Manage" › "New Macro ..." with a name.
  QAction* newMacro = MenuEntryContaining("ActionMenuManageMacros", Q("New Macro ..."));
  ASSERT_NE(newMacro, nullptr);
  // Clearing first leaves the macro's name as the one answer waiting for the next dialog.
  Scripted.Answers.clear();
  Scripted.Answer(Q("Aggregates"));
  newMacro->trigger();
  // The dialog offers the shipped macro type.
  EXPECT_EQ(Scripted.Last().ListCaption, Q("Type"));
  EXPECT_EQ(Scripted.Last().ListEntries, QStringList{Q("Macro")});
  // Exactly one macro may exist now, which is what makes agent 0 the one just created.
  ASSERT_EQ(manager->Agents()->Count(), 1);
  auto* macro = dynamic_cast<TMacroAgent*>(manager->Agents()->GetAgent(0));
  ASSERT_NE(macro, nullptr);
  // Two tasks, each aggregating one link over the total span up to quarters.
  for (TEquationLink* link : {output, prices}) {
    Main->Messenger()->Send(msgAddSlotBlock, macro, -1);
    TJobBlock* block = macro->JobBlocks()->GetJobBlock(macro->JobBlocks()->Count() - 1);
    ASSERT_NE(block, nullptr);
    block->GetSlotByName(MacroSlot::Message)->SetValue(QString::number(msgAggregate));
    block->GetSlotByName(MacroSlot::Address)->SetValue(link->AgentIdentity());
    block->GetSlotByName(MacroSlot::Option1)->SetValue(Q("0"));
    block->GetSlotByName(MacroSlot::Option2)->SetValue(QString::number(FrequencyQuarter));
  }
  ASSERT_EQ(macro->JobBlocks()->Count(), 2);

  // Chosen as the main macro in the manager, the button runs it and says so.
  manager->Slots()->GetSlotByName(Q("Main Agent"))->SetValue(macro->ID());
  EXPECT_TRUE(mainMacro->isEnabled());
  EXPECT_EQ(mainMacro->toolTip(), Q("Execute Aggregates"));
  EXPECT_NE(MenuEntryContaining("ActionMenuExecuteMacros", Q("Aggregates")), nullptr);

  TSeries* gdp = Quarterly("1", SeriesTypeNominal, DisplayTypeAbs);
  TSeries* emp = Quarterly("2", SeriesTypeVolume, DisplayTypeAbs);
  TSeries* cpi = Quarterly("3", SeriesTypePrice, DisplayTypeIndex);
  ASSERT_TRUE(gdp && emp && cpi);
  // One index, taken from the GDP axis, addresses the same quarter in all three series.
  const int t = gdp->TimeAxis()->TimeCodeToTimeIndex(Q("2021-Q3"));
  ASSERT_TRUE(emp->Cells(t).Valid() && cpi->Cells(t).Valid());
  const double output0 = gdp->Cells(t).Value();
  // The expected GDP is worked out before the run because the second task overwrites CPI. With EMP
  // 50 and CPI 2, for example, GDP must become 100. It must also differ from the present GDP, or a
  // run that did nothing would pass.
  const double output1 = emp->Cells(t).Value() * cpi->Cells(t).Value();
  ASSERT_NE(output0, output1);
  const double prices0 = cpi->Cells(t).Value();

  mainMacro->trigger();
  EXPECT_DOUBLE_EQ(gdp->Cells(t).Value(), output1);
  QStringList notes;
  // Gathers the messages of type itSkipped and above, printed only if the price check below fails,
  // to show why a task left the prices alone.
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i); info->InfoType() >= itSkipped)
      notes << info->Argument1() + Q("|") + info->FreeText();
  EXPECT_NE(cpi->Cells(t).Value(), prices0) << notes.join(Q("\n")).toStdString();
  EXPECT_GT(macro->TimeDataPatches()->Count(), 0);
  // The closing refresh casts the two links as workable.
  for (const char* cast : {"Cast Links", "Cast Active Workable Links"})
    EXPECT_EQ(ValueTextToEntries(macro->Slots()->GetSlotByName(Q(cast))->Value()),
              (QStringList{output->ID(), prices->ID()}))
        << cast;

  // "Tools" › "Show Macro": the Analytics page lists the patches of the run.
  QAction* show = MenuEntryContaining("ActionMenuShowMacros", Q("Aggregates"));
  ASSERT_NE(show, nullptr);
  show->trigger();
  auto* window = qobject_cast<TGUIFormMacroAgent*>(macro->GUI());
  ASSERT_NE(window, nullptr);
  window->resize(1000, 700);
  EXPECT_FALSE(window->MIRunBuildAutoTasks()->isVisible());
  window->SetActivePage(window->PageAnalytics());
  window->RebuildPatchTree();
  // The tree must hold one node per patch, with no extra nodes for grouping.
  const qsizetype all = window->PatchTree()->AllNodes().size();
  EXPECT_EQ(all, macro->TimeDataPatches()->Count());
  // The nodes are counted again without another RebuildPatchTree(), so changing the slot must
  // refresh the tree by itself. Some patches have to remain and some have to go.
  window->Slots()->GetSlotByName(MacroSlot::CoverEndogenous)->SetVBoolean(false);
  const qsizetype exogenous = window->PatchTree()->AllNodes().size();
  EXPECT_GT(exogenous, 0);
  EXPECT_LT(exogenous, all);
  // Lets the event loop run so that the page is laid out and painted before the picture is taken.
  QTest::qWait(50);
  SaveShot(window, Q("macro_analytics.png"));
  window->SetActivePage(window->PageDesign());
  QTest::qWait(50);
  SaveShot(window, Q("macro_design.png"));
}

// The desktop's tools shown (as at start-up) rebuild the automatic macro's tasks from the network
// as it stands: a task left from before gives way to the disaggregation of the trigger's link.
TEST_F(TMacrosThroughMenusTest, ShowingTheToolsRebuildsTheAutomaticMacrosTasks) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  OpenExample();
  TModelManager::Instance()
      ->Slots()
      ->GetSlotByName(ModelManagerSlot::ActiveModelClass)
      ->SetValue(Q("2"));
  TEquationLink* output = NewEquation(Q("Output"), Q("GDP = EMP * CPI"));
  ASSERT_NE(output, nullptr);
  output->TermBlocks()
      ->GetTermBlock(2)
      ->GetSlotByName(TermSlot::DisplayType)
      ->SetVIDInt(DisplayTypeIndex);
  ASSERT_TRUE(output->GetWorkable());
  QAction* newModel = MenuEntryStartingWith("ActionMenuManageModels", Q("New "));
  ASSERT_NE(newModel, nullptr);
  Scripted.Answers.clear();
  Scripted.Answer(Q("Alpha"), 0);
  newModel->trigger();
  TModelManager* models = TModelManager::Instance();
  TAgent* model = nullptr;
  // Looked up by name rather than by position, so models already in the project do not matter.
  for (TAgent* agent : models->Agents()->AgentsInOrder())
    if (agent->Name() == Q("Alpha")) model = agent;
  ASSERT_NE(model, nullptr);
  Set(model, ModelSlot::Links, output->ID());
  Set(models, Q("Active Agents"), model->ID());
  ASSERT_TRUE(model->ManagedActive());

  TMacroAgent* macro = NewMacro(Scripted, Q("Auto"));
  ASSERT_NE(macro, nullptr);
  TMacroManager* macros = TMacroManager::Instance();
  Main->Messenger()->Send(msgAddSlotBlock, macro, -1);
  // The leftover task addresses the same link the rebuild will choose and differs in its message,
  // so finding msgDisaggregate afterwards shows that it was replaced. The task count is 1 before
  // and after and proves nothing alone.
  TJobBlock* stale = macro->JobBlocks()->GetJobBlock(0);
  ASSERT_NE(stale, nullptr);
  stale->GetSlotByName(MacroSlot::Message)->SetValue(QString::number(msgAggregate));
  stale->GetSlotByName(MacroSlot::Address)->SetValue(output->AgentIdentity());
  Set(macro, MacroSlot::AutoMode, Q("1"));
  Set(macro, MacroSlot::AutoModel, model->ID());
  // Item 1 is GDP, the left side of the output equation, and output is the only link given to the
  // model.
  Set(macro, MacroSlot::AutoTriggerItem, Q("1"));
  Set(macros, MacroManagerSlot::AutoMacroAgent, macro->ID());
  ASSERT_EQ(macros->ActiveAutoMacroAgent(), macro);
  ASSERT_EQ(macro->JobBlocks()->Count(), 1);

  TToolManager::Instance()->ShowTools();
  ASSERT_EQ(macro->JobBlocks()->Count(), 1);
  const TJobBlock* task = macro->JobBlocks()->GetJobBlock(0);
  EXPECT_EQ(task->MessageID(), msgDisaggregate);
  EXPECT_EQ(task->AddresseeList(), QStringList{output->AgentIdentity()});
  // The test sets the trigger item but never this slot, so the program must have found the link
  // from the item and the model.
  EXPECT_EQ(macro->Slots()->GetSlotByName(MacroSlot::AutoTriggerLink)->Value(), output->ID());
}

} // namespace
