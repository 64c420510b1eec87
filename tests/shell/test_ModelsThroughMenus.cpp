// Models as a user reaches them from a fresh data folder: the example project opened, "Models" ›
// "Show Model" opens the shipped trial model in its window, and "Models" › "Run Model" copies its
// template into the project's model folder and runs the modelling program (a stand-in) on it.
#include "MainWindowFixture.h"

#include "analysis/models/vqn_GUIFormModelAgent.h"
#include "analysis/models/vqn_GUIFormModelManager.h"
#include "analysis/models/vqn_ModelAgent.h"
#include "analysis/models/vqn_ModelManager.h"
#include "analysis/models/vqn_NolVekModel.h"
#include "core/bus/vqn_Infos.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "storage/vqn_SystemAgent.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Agrees to every foreign template and keeps what it was shown.
class TAgreeingTemplateConfirmation : public ITemplateConfirmation {
public:
  bool ConfirmForeignTemplate(const QString& ATemplateFile, const QString&,
                              const QString&) override {
    Shown << ATemplateFile;
    return true;
  }
  QStringList Shown;
};

class TModelsThroughMenusTest : public TExampleThroughMenusTest {
protected:
  void TearDown() override {
    TModelAgent::SetTemplateConfirmation(nullptr);
    TExampleThroughMenusTest::TearDown();
  }
  // "Models" › "Manage": the manager's window; null where the menu is empty or no window opens.
  TGUIFormModelManager* OpenManagerWindow() {
    const QList<QAction*> manage = Main->Menu(Q("ActionMenuManageModels"))->actions();
    if (manage.isEmpty()) return nullptr;
    manage.first()->trigger();
    return qobject_cast<TGUIFormModelManager*>(TModelManager::Instance()->GUI());
  }
  TAgreeingTemplateConfirmation Confirmation;
};

TEST_F(TModelsThroughMenusTest, TheTrialModelIsShownAndRunFromTheModelsMenu) {
  ASSERT_NO_FATAL_FAILURE(StartOnExampleProject());
  TModelAgent::SetTemplateConfirmation(&Confirmation);
  TModelManager* manager = TModelManager::Instance();
  ASSERT_NE(manager, nullptr);
  TModelAgent* model = manager->GetModels()->GetModelByID(Q("0"));
  ASSERT_NE(model, nullptr);
  // "Models" › "Manage" opens the manager's window with the program file of each software.
  TGUIFormModelManager* managerWindow = OpenManagerWindow();
  ASSERT_NE(managerWindow, nullptr);
  ASSERT_NE(manager->Slots()->GetSlotByName(Q("Program File1")), nullptr);
  managerWindow->resize(900, 640);
  QTest::qWait(50);
  SaveShot(managerWindow, Q("model_manager.png"));

  QAction* show = MenuEntryContaining("ActionMenuShowModels", Q("Trial Model"));
  ASSERT_NE(show, nullptr);
  show->trigger();
  auto* window = qobject_cast<TGUIFormModelAgent*>(model->GUI());
  ASSERT_NE(window, nullptr);

  // The stand-in for the modelling program does what the model program asks.
  Set(manager, Q("Program File1"), Q(PEMLA_EVIEWS_STANDIN));
  Set(model, ModelSlot::ModeCalculate, Q("1"));
  Set(model, ModelSlot::Software, Q("1"));
  Set(model, ModelSlot::TemplateFolderName, Q("Trial"));
  const QString templateFile = Get(model, ModelSlot::TemplateFile);
  EXPECT_EQ(templateFile, manager->LibraryFolder() + Q("/Trial (ID0)/Model.prg"));
  Write(templateFile, "wfcreate q 2000q1 2012q4\nwfsave ran\nexit\n");
  window->resize(900, 640);
  QTest::qWait(50);
  SaveShot(window, Q("model_trial.png"));

  QAction* run = MenuEntryContaining("ActionMenuExecuteModels", Q("Trial Model"));
  ASSERT_NE(run, nullptr);
  run->trigger();
  QTest::qWait(50);
  const QString modelFile = Get(model, ModelSlot::ModelFile);
  EXPECT_TRUE(modelFile.startsWith(Get(Project(), ProjectSlot::SlotModelFolder)))
      << modelFile.toStdString();
  EXPECT_TRUE(QFileInfo::exists(modelFile));
  EXPECT_TRUE(QFileInfo::exists(QFileInfo(modelFile).path() + Q("/ran.wf1")));
}

// A new NolVek model's first "Execute All" from its own window, without an input resource: the run
// says so at "Build Data File" and stops there, with no folder made and no program written or run.
TEST_F(TModelsThroughMenusTest, ANewNolVekModelsFirstExecuteAllStopsWhereItsInputIsMissing) {
  ASSERT_NO_FATAL_FAILURE(StartOnExampleProject());
  TModelManager* manager = TModelManager::Instance();
  ASSERT_NE(manager, nullptr);
  IRecordStore* store = manager->DefRecords() ? manager->DefRecords()->Proxy() : nullptr;
  ASSERT_NE(store, nullptr);
  TRecord* record = nullptr;
  QString error;
  ASSERT_TRUE(store->MakeRecord(nullptr, record, error)) << error.toStdString();
  record->SetValuesByName(Q("ClassID"), Q("3"));
  record->SetValuesByName(Q("DefCode"), Q("NV"));
  record->SetName(Q("Survey Model"));
  auto* model = dynamic_cast<TNolVekModel*>(manager->AddDefinitionAgent(record));
  ASSERT_NE(model, nullptr);
  Set(manager, Q("Program File1"), Q(PEMLA_EVIEWS_STANDIN));
  Set(model, ModelSlot::ModeCalculate, Q("1"));
  Set(model, ModelSlot::Software, Q("1"));
  const QString main = Get(model, ModelSlot::MainFolder);
  ASSERT_FALSE(main.isEmpty());
  ASSERT_FALSE(QFileInfo::exists(main));

  Main->Messenger()->Send(msgShowAgent, model, 1);
  auto* window = qobject_cast<TGUIFormModelAgent*>(model->GUI());
  ASSERT_NE(window, nullptr);
  QAction* executeAll = nullptr;
  for (QAction* item : window->ModelRunItems())
    if (item->text().remove(QLatin1Char('&')) == Q("Execute All")) executeAll = item;
  ASSERT_NE(executeAll, nullptr);
  InfoCenter().ClearInfos(nullptr, -1);
  executeAll->trigger();
  QTest::qWait(50);
  EXPECT_EQ(FailedNotices(),
            QStringList{Q("Input Resource|No input resource with a version in the active "
                          "project: no series merged.")});
  EXPECT_FALSE(QFileInfo::exists(main));
}

TEST_F(TModelsThroughMenusTest, TheModelManagersWindowKeepsTheModelLibraryInTheSettings) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  TModelManager* manager = TModelManager::Instance();
  ASSERT_NE(manager, nullptr);
  TGUIFormModelManager* window = OpenManagerWindow();
  ASSERT_NE(window, nullptr);
  // The programs and the library are general settings, shown on the General page only.
  for (QWidget* page : {window->PageAgents(), window->PageDesign()}) {
    window->SetActivePage(page);
    window->RestoreSlots();
    for (const char* name : {"Program File1", "Model Library"}) {
      SCOPED_TRACE(name);
      const TSlot* copy = window->Slots()->GetSlotByName(Q(name));
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(window->SlotListEditor()->SlotIsShown(copy), page == window->PageAgents());
    }
  }

  // An unsaved library of the system's settings enables Save, which keeps it in them.
  window->SetActivePage(window->PageAgents());
  const QString library = HomePath() + Q("/Other Models");
  ASSERT_TRUE(QDir().mkpath(library));
  TSystemAgent* system = TSystemAgent::Instance();
  TSlot* systemLibrary = system->Slots()->GetSlotByName(ModelManagerSlot::ModelLibrary);
  ASSERT_NE(systemLibrary, nullptr);
  systemLibrary->LogicOff();
  systemLibrary->SetValue(library);
  systemLibrary->LogicOn();
  ASSERT_TRUE(systemLibrary->RegistryModified());
  window->ConfigureButtons();
  ASSERT_TRUE(window->MIDataSave()->isVisible());
  ASSERT_TRUE(window->MIDataSave()->isEnabled());
  window->MIDataSave()->trigger();
  EXPECT_FALSE(systemLibrary->RegistryModified());
  QFile ini(HomePath() + Q("/pemla.ini"));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_TRUE(ini.readAll().contains("Other Models"));
}

} // namespace
