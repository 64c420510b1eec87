// Work done in the windows of analysis agents, as a user reaches them from a fresh data folder:
// what nobody saved is asked about at the exit; a spooled frequency line writes each item's own
// values; a prism keeps its master and components from its residual; the first equation says what
// to change; report entries offer the agents they can write.
#include "MainWindowFixture.h"

#include "WorkbookPeer.h"

#include "analysis/devices/vqn_DeviceManager.h"
#include "analysis/devices/vqn_GUIFormPrismDevice.h"
#include "analysis/devices/vqn_PrismDevice.h"
#include "analysis/devices/vqn_TabletAgent.h"
#include "analysis/devices/vqn_TabletManager.h"
#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/equations/vqn_TermBlocks.h"
#include "analysis/macros/vqn_MacroAgent.h"
#include "analysis/macros/vqn_MacroManager.h"
#include "analysis/models/vqn_ModelAgent.h"
#include "analysis/models/vqn_ModelManager.h"
#include "analysis/reports/vqn_FreestyleReport.h"
#include "analysis/reports/vqn_GUIFormReportAgent.h"
#include "analysis/reports/vqn_ReportAgent.h"
#include "analysis/reports/vqn_ReportManager.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkManager.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/grids/vqn_GUISlotListEditor.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString UnsavedQuestion = QStringLiteral("There are unsaved items in the local database.");

class TAnalysisWorkTest : public TExampleThroughMenusTest {
protected:
  // The "New ..." entry of a "Manage" menu, answered with a name and a class.
  TAgent* MakeThroughMenu(const char* AMenu, TAgentManager* AManager, const QString& AName,
                          int AClass = -1) {
    QAction* entry = MenuEntryStartingWith(AMenu, Q("New "));
    if (!entry) return nullptr;
    Scripted.Answers.clear();
    Scripted.Answer(AName, AClass);
    entry->trigger();
    return Named(AManager, AName);
  }
  static TAgent* Named(const TAgentManager* AManager, const QString& AName) {
    for (TAgent* agent : AManager->Agents()->AgentsInOrder())
      if (agent->Name() == AName ||
          (agent->Definition() && agent->Definition()->MLValue(Q("Name"), true) == AName))
        return agent;
    return nullptr;
  }
  // Exits by the menu with one answer to every question; the first lines of the questions.
  QStringList ExitAnswering(int AAnswer) {
    Scripted.Shown.clear();
    Scripted.Answers.clear();
    for (int i = 0; i < 4; ++i)
      Scripted.Answers << TScriptedDialog::TAnswer{AAnswer};
    Main->Action(Q("ActionExit"))->trigger();
    QStringList questions;
    for (const auto& shown : Scripted.Shown)
      questions << shown.Text.value(0);
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return questions;
  }
  // The notices of a type, "argument|text" each.
  static QStringList Notices(int AInfoType) {
    QStringList notices;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info->InfoType() == AInfoType)
        notices << info->Argument1() + Q("|") + info->FreeText();
    return notices;
  }
  static TSeries* Quarters(const char* AItem, int ASeriesType) {
    const TDataItem* item = TDataItemManager::Instance()->GetDataItems()->GetDataItemByID(Q(AItem));
    const TSeriesPackage* package = item ? item->ItemTimeData()->ActivePackage() : nullptr;
    return package ? package->FetchSeries(item->ItemTimeData()->ActiveCSAType(), ASeriesType,
                                          DisplayTypeAbs, FrequencyQuarter, QString())
                   : nullptr;
  }
  void StartScripted() {
    Start();
    ASSERT_FALSE(Main->CriticalError());
    Services().DialogPresenter = &Scripted;
  }
};

TEST_F(TAnalysisWorkTest, EditsOfAnalysisAgentsAreAskedAboutAtExitKeptOnYesAndDroppedOnNo) {
  StartScripted();
  TModelManager::Instance()
      ->Slots()
      ->GetSlotByName(ModelManagerSlot::ActiveModelClass)
      ->SetValue(Q("2"));
  // Each made through its menu (and saved as it is made), then changed as its window does.
  Main->Action(Q("ActionNewEquation"))->trigger();
  auto* link =
      dynamic_cast<TEquationLink*>(Named(TDataLinkManager::Instance(), Q("New Data Link")));
  ASSERT_NE(link, nullptr);
  Main->Messenger()->Send(msgEquationCommand, link, 0, 0, nullptr, Q("GDP = EMP * CPI"));
  ASSERT_EQ(link->TermBlocks()->Count(), 3);

  TMacroAgent* macro = NewMacro(Scripted, Q("Jobs"));
  ASSERT_NE(macro, nullptr);
  Main->Messenger()->Send(msgAddSlotBlock, macro, -1);
  ASSERT_EQ(macro->JobBlocks()->Count(), 1);
  macro->JobBlocks()
      ->GetJobBlock(0)
      ->GetSlotByName(MacroSlot::Message)
      ->SetValue(QString::number(msgAggregate));

  TAgent* tablet =
      MakeThroughMenu("ActionMenuManageTablets", TTabletManager::Instance(), Q("Overview"));
  ASSERT_NE(tablet, nullptr);
  Set(tablet, TabletSlot::StartYear, Q("2021"));
  Main->Messenger()->Send(msgAddSlotBlock, tablet, -1);

  TAgent* report =
      MakeThroughMenu("ActionMenuManageReports", TReportManager::Instance(), Q("Table"), 1);
  ASSERT_NE(report, nullptr);
  Set(report, ReportSlot::FileName, Q("Example.xlsx"));

  TModelAgent* model = TModelManager::Instance()->GetModels()->GetModelByID(Q("0"));
  ASSERT_NE(model, nullptr);
  Set(model, ModelSlot::ModeCalculate, Q("1"));
  Set(model, ModelSlot::Software, Q("1"));

  EXPECT_EQ(ExitAnswering(drFirst).value(0), UnsavedQuestion);

  // Kept by the answer Yes.
  StartScripted();
  link = dynamic_cast<TEquationLink*>(Named(TDataLinkManager::Instance(), Q("New Data Link")));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->TermBlocks()->Count(), 3);
  macro = dynamic_cast<TMacroAgent*>(Named(TMacroManager::Instance(), Q("Jobs")));
  ASSERT_NE(macro, nullptr);
  ASSERT_EQ(macro->JobBlocks()->Count(), 1);
  EXPECT_EQ(macro->JobBlocks()->GetJobBlock(0)->GetSlotByName(MacroSlot::Message)->Value(),
            QString::number(msgAggregate));
  tablet = Named(TTabletManager::Instance(), Q("Overview"));
  ASSERT_NE(tablet, nullptr);
  EXPECT_EQ(Get(tablet, TabletSlot::StartYear), Q("2021"));
  EXPECT_NE(dynamic_cast<TTabletAgent*>(tablet)->GetTabletBlock(0), nullptr);
  report = Named(TReportManager::Instance(), Q("Table"));
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(Get(report, ReportSlot::FileName), Q("Example.xlsx"));
  model = TModelManager::Instance()->GetModels()->GetModelByID(Q("0"));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(Get(model, ModelSlot::ModeCalculate), Q("1"));

  // A change alone is asked about too; the answer No drops it.
  Set(model, ModelSlot::QuietMode, Q("0"));
  EXPECT_EQ(ExitAnswering(drSecond).value(0), UnsavedQuestion);
  StartScripted();
  model = TModelManager::Instance()->GetModels()->GetModelByID(Q("0"));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(Get(model, ModelSlot::QuietMode), Q("1"));
  EXPECT_EQ(Get(model, ModelSlot::ModeCalculate), Q("1"));
  // Nothing changed: nothing to ask.
  EXPECT_TRUE(ExitAnswering(drThird).isEmpty());
}

// A frequency line spooled into one workbook: the placeholder entry stands for each item in turn,
// so every item's sheet holds that item's years and half-years.
TEST_F(TAnalysisWorkTest, ASpooledFrequencyLineWritesEachItemsOwnValuesOnItsSheet) {
  StartScripted();
  OpenExample();
  auto* report = dynamic_cast<TFreqLineReport*>(
      MakeThroughMenu("ActionMenuManageReports", TReportManager::Instance(), Q("Lines"), 2));
  ASSERT_NE(report, nullptr);
  Main->Messenger()->Send(msgShowAgent, report, 1);
  auto* window = qobject_cast<TGUIFormFreestyleReport*>(report->GUI());
  ASSERT_NE(window, nullptr);
  Set(report, ReportSlot::FileName, Q("Lines.xlsx"));
  Set(report, ReportSlot::DateStamp, Q("0"));
  Set(report, ReportSlot::TimeStamp, Q("0"));
  Set(report, ReportSlot::StartDate, Q("2020-01-01"));
  Set(report, ReportSlot::EndDate, Q("2021-12-31"));
  Set(report, ReportSlot::Spooling, Q("1"));
  Set(report, ReportSlot::SingleFile, Q("1"));
  Set(report, ReportSlot::Items, Q("1,2"));
  Main->Messenger()->Send(msgAddSlotBlock, report, -1);
  ASSERT_EQ(report->Entries()->Count(), 1);
  TFreestyleReportSlotBlock* entry = report->Entries()->Entry(0);
  for (const auto& [name, value] :
       {std::pair{FreestyleSlot::EntryType, Q("2")}, std::pair{FreestyleSlot::Scaled, Q("0")},
        std::pair{FreestyleSlot::Col, Q("B")}, std::pair{FreestyleSlot::Row, Q("2")}}) {
    TSlot* slot = entry->GetSlotByName(name);
    ASSERT_NE(slot, nullptr) << name.toStdString();
    slot->SetValue(value);
  }
  ASSERT_EQ(entry->FEntryType, TFreestyleReportSlotBlock::EntryPlaceholder);
  window->MIRunRun()->trigger();

  const QString file = Get(report, ReportSlot::Folder) + Q("/Lines.xlsx");
  ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
  const TCellMap cells = PeerCells(file);
  // The item's series as the entry names it, else its default series type.
  const auto series = [&](const char* AItem, int AFrequency) -> TSeries* {
    const TDataItem* item = TDataItemManager::Instance()->GetDataItems()->GetDataItemByID(Q(AItem));
    const TSeriesPackage* package = item ? item->ItemTimeData()->ActivePackage() : nullptr;
    if (!package) return nullptr;
    TSeries* found = package->FetchSeries(entry->FCSAType, entry->FSeriesType, entry->FDisplayType,
                                          AFrequency, QString());
    return found ? found
                 : package->FetchSeries(entry->FCSAType, package->DefSeriesType(),
                                        entry->FDisplayType, AFrequency, QString());
  };
  for (const char* item : {"1", "2"}) {
    SCOPED_TRACE(item);
    const QString sheet = Q("ID") + Q(item);
    TSeries* years = series(item, FrequencyYear);
    TSeries* halves = series(item, FrequencyHalfYear);
    ASSERT_TRUE(years && halves);
    const struct {
      TSeries* Series;
      const char* Code;
      int Col;
    } cases[] = {
        {years, "2020", 1}, {years, "2021", 2}, {halves, "2020-H1", 3}, {halves, "2021-H2", 6}};
    for (const auto& c : cases) {
      const TSeriesCell cell =
          c.Series->Cells(c.Series->TimeAxis()->TimeCodeToTimeIndex(Q(c.Code)));
      ASSERT_TRUE(cell.Valid()) << c.Code;
      EXPECT_EQ(cells.value(CellKey(sheet, 1, c.Col)), NumberText(cell.Value())) << c.Code;
    }
  }
  EXPECT_NE(cells.value(CellKey(Q("ID1"), 1, 1)), cells.value(CellKey(Q("ID2"), 1, 1)));
}

// "Calc Residual" writes master minus components into the residual item: a residual item that is
// the master or a component is refused before anything is written.
TEST_F(TAnalysisWorkTest, PrismCalcResidualRefusesTheMasterOrAComponentAsResidualItem) {
  StartScripted();
  OpenExample();
  auto* prism = dynamic_cast<TPrismDevice*>(
      MakeThroughMenu("ActionMenuManageDevices", TDeviceManager::Instance(), Q("Parts"), 0));
  ASSERT_NE(prism, nullptr);
  Main->Messenger()->Send(msgShowAgent, prism, 1);
  auto* window = qobject_cast<TGUIFormPrismDevice*>(prism->GUI());
  ASSERT_NE(window, nullptr);
  const TRecordList* records = MetadataRecords(Q("DataItem"));
  ASSERT_NE(records, nullptr);
  // Only the product has nominal levels: as the master it would be written over itself, as a
  // component it would lose its own levels.
  const struct {
    const char* Name;
    const char* MasterID;
    const char* Positive;
    const char* ResidualID;
  } cases[] = {{"the master", "1", "", "1"}, {"a component", "2", "1", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    prism->Slots()->GetSlotByName(Q("Master Item"))->SetVRecord(records->GetByID(Q(c.MasterID)));
    Set(prism, Q("Positive Subs"), Q(c.Positive));
    prism->Slots()
        ->GetSlotByName(Q("Residual Item"))
        ->SetVRecord(records->GetByID(Q(c.ResidualID)));
    TAgent* residual = prism->ResidualAgent();
    ASSERT_NE(residual, nullptr);
    const QString id = residual->ID();
    ASSERT_EQ(id, Q(c.ResidualID));
    TSeries* levels = Quarters(id.toLatin1().constData(), SeriesTypeNominal);
    ASSERT_NE(levels, nullptr);
    QList<double> before;
    for (int t = 0; t < levels->Count(); ++t)
      before << (levels->Cells(t).Valid() ? levels->Cells(t).Value() : -1);
    InfoCenter().ClearInfos(nullptr, -1);
    window->MIRunCalcResidual()->trigger();
    QCoreApplication::processEvents();
    QList<double> after;
    for (int t = 0; t < levels->Count(); ++t)
      after << (levels->Cells(t).Valid() ? levels->Cells(t).Value() : -1);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(Notices(itDone).isEmpty()) << Notices(itDone).join(Q("\n")).toStdString();
    EXPECT_EQ(Notices(itFailed).size(), 1);
  }
}

// The README's first equation on a fresh data folder: under the first model class the codes name
// no items, and the failure says what to change; changed, the same text makes the link.
TEST_F(TAnalysisWorkTest, TheFirstEquationSaysWhatToChangeWhenItsCodesNameNoItems) {
  StartScripted();
  // Without a project open the new link takes its default name.
  Main->Action(Q("ActionNewEquation"))->trigger();
  auto* link =
      dynamic_cast<TEquationLink*>(Named(TDataLinkManager::Instance(), Q("New Data Link")));
  ASSERT_NE(link, nullptr);
  // Without a target yet it is called by its name.
  EXPECT_EQ(link->Definition()->Caption(), Q("New Data Link"));
  InfoCenter().ClearInfos(nullptr, -1);
  Main->Messenger()->Send(msgEquationCommand, link, 0, 0, nullptr, Q("GDP = EMP * CPI"));
  const QStringList failures = Notices(itFailed);
  ASSERT_FALSE(failures.isEmpty());
  EXPECT_TRUE(failures.first().endsWith(Q("Unable to retrieve Item and SeriesType from \"GDP\". "
                                          "Series codes name items only while the model "
                                          "manager's \"Active Model Class\" is \"ZAV Model\" "
                                          "(\"Links\" › \"Manage\" › \"Model Manager\").")))
      << failures.join(Q("\n")).toStdString();

  TModelManager::Instance()
      ->Slots()
      ->GetSlotByName(ModelManagerSlot::ActiveModelClass)
      ->SetValue(Q("2"));
  InfoCenter().ClearInfos(nullptr, -1);
  Main->Messenger()->Send(msgEquationCommand, link, 0, 0, nullptr, Q("GDP = EMP * CPI"));
  EXPECT_TRUE(Notices(itFailed).isEmpty()) << Notices(itFailed).join(Q("\n")).toStdString();
  EXPECT_EQ(link->TargetID(), Q("1"));
  // A code that names nothing under the ZAV model has nothing to change in the manager.
  Main->Messenger()->Send(msgEquationCommand, link, 0, 0, nullptr, Q("GDP = NOSUCH"));
  ASSERT_FALSE(Notices(itFailed).isEmpty());
  EXPECT_TRUE(Notices(itFailed).first().endsWith(
      Q("Unable to retrieve Item and SeriesType from \"NOSUCH\".")))
      << Notices(itFailed).join(Q("\n")).toStdString();
}

// The README's example computed on the example's numbers: the price factor's item keeps an index
// only, and the failure says which term and what to switch.
TEST_F(TAnalysisWorkTest, TheExamplesProductNamesItsPriceTermAndWhatToSwitchWhenItCannotRun) {
  StartScripted();
  TModelManager::Instance()
      ->Slots()
      ->GetSlotByName(ModelManagerSlot::ActiveModelClass)
      ->SetValue(Q("2"));
  OpenExample();
  Main->Action(Q("ActionNewEquation"))->trigger();
  auto* link =
      dynamic_cast<TEquationLink*>(Named(TDataLinkManager::Instance(), Q("New Data Link")));
  ASSERT_NE(link, nullptr);
  Main->Messenger()->Send(msgEquationCommand, link, 0, 0, nullptr, Q("GDP = EMP * CPI"));
  ASSERT_EQ(link->TermBlocks()->Count(), 3);
  InfoCenter().ClearInfos(nullptr, -1);
  Main->Messenger()->Send(msgAggregate, link, 0, -1);
  const QStringList failures = Notices(itFailed);
  ASSERT_EQ(failures.size(), 1) << failures.join(Q("\n")).toStdString();
  for (const char* part :
       {"Invalid series ", "of term \"CPI\"", "Switch on \"Absolute Price\" of the item",
        "\"Equation Scope\" to \"Single Series\""})
    EXPECT_TRUE(failures.first().contains(Q(part)))
        << part << " in " << failures.first().toStdString();
}

// Return in the value editor of a text slot takes the typed text over and leaves the analysis
// window open, in each window a user edits.
TEST_F(TAnalysisWorkTest, ReturnInASlotValueEditorKeepsTheWindowAndTheEdit) {
  StartScripted();
  OpenExample();
  Main->Action(Q("ActionNewEquation"))->trigger();
  TAgent* link = Named(TDataLinkManager::Instance(), Q("New Data Link"));
  TAgent* macro = NewMacro(Scripted, Q("Jobs"));
  TAgent* report =
      MakeThroughMenu("ActionMenuManageReports", TReportManager::Instance(), Q("Table"), 1);
  TModelAgent* model = TModelManager::Instance()->GetModels()->GetModelByID(Q("0"));
  ASSERT_TRUE(link && macro && report && model);
  Set(model, ModelSlot::ModeCalculate, Q("1"));
  for (TAgent* agent : {link, macro, report, static_cast<TAgent*>(model)}) {
    SCOPED_TRACE(agent->Caption().toStdString());
    agent->Show(0, false);
    QPointer<TGUIFormAgent> window = qobject_cast<TGUIFormAgent*>(agent->GUI());
    ASSERT_FALSE(window.isNull());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    // The first text slot the user may edit.
    TSlotListEditor* grid = window->SlotListEditor();
    ASSERT_NE(grid, nullptr);
    TSlot* slot = nullptr;
    for (qsizetype i = 0; i < window->Slots()->Count() && !slot; ++i)
      if (TSlot* candidate = window->Slots()->GetSlot(int(i));
          candidate->IsDataType(sviSlotDataType_Text) && candidate->Editable() &&
          candidate->Enabled() && grid->RowOfSlot(candidate) >= 0)
        slot = candidate;
    ASSERT_NE(slot, nullptr);
    SCOPED_TRACE(slot->Name().toStdString());
    const int row = grid->RowOfSlot(slot);
    grid->SetCurrentCell(row, TSlotListEditor::ColValue);
    ASSERT_TRUE(grid->EditCell(row, TSlotListEditor::ColValue));
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr) << (QApplication::focusWidget()
                                     ? QApplication::focusWidget()->metaObject()->className()
                                     : "none");
    edit->selectAll();
    QTest::keyClicks(edit, Q("Typed"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull()) << "the window closed";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Slots()->GetSlotByName(slot->Name())->Value(), Q("Typed"));
    window->close();
  }
}

// The "Data Agent" of a freestyle or frequency-line entry offers the container's agents that have
// time data: the example's items, not the report itself.
TEST_F(TAnalysisWorkTest, TheDataAgentOfAnEntryListsTheAgentsWithTimeData) {
  StartScripted();
  OpenExample();
  const TDataItem* gdp = TDataItemManager::Instance()->GetDataItems()->GetDataItemByID(Q("1"));
  ASSERT_NE(gdp, nullptr);
  const struct {
    const char* Name;
    int Class;
  } cases[] = {{"Sheet", 0}, {"Lines", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* report = dynamic_cast<TFreestyleReport*>(
        MakeThroughMenu("ActionMenuManageReports", TReportManager::Instance(), Q(c.Name), c.Class));
    ASSERT_NE(report, nullptr);
    Main->Messenger()->Send(msgShowAgent, report, 1);
    auto* window = qobject_cast<TGUIFormFreestyleReport*>(report->GUI());
    ASSERT_NE(window, nullptr);
    Main->Messenger()->Send(msgAddSlotBlock, report, -1);
    ASSERT_EQ(report->Entries()->Count(), 1);
    TSlot* slot = report->Entries()->Entry(0)->GetSlotByName(FreestyleSlot::DataAgent);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->HasObjectValueList());
    const auto* agents = dynamic_cast<const TSafeObjectList*>(slot->ValueList());
    ASSERT_NE(agents, nullptr);
    QStringList offered;
    for (TObject* object : agents->Objects())
      if (report->IsValidSlotObject(slot, object))
        if (const TAgent* agent = AgentOf(object)) {
          EXPECT_TRUE(agent->HasTimeData()) << agent->Name().toStdString();
          offered << agent->AgentIdentity();
        }
    EXPECT_TRUE(offered.contains(gdp->AgentIdentity()));
    EXPECT_FALSE(offered.contains(report->AgentIdentity()));
    // Chosen from the list, the entry writes that agent.
    slot->SetValue(gdp->AgentIdentity());
    EXPECT_EQ(report->Entries()->Entry(0)->FAgentID, gdp->AgentIdentity());
  }
}

} // namespace
