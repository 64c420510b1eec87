// The ZAV and NolVek models as a user reaches them from a fresh data folder: "Models" › "Manage" ›
// "New ..." makes each kind; "Models" › "Run Model" refuses a ZAV model without output series, and
// for the NolVek model writes its program into the project's model folder and runs the modelling
// program (a stand-in) on it.
#include "MainWindowFixture.h"

#include "analysis/models/vqn_GUIFormModelAgent.h"
#include "analysis/models/vqn_ModelManager.h"
#include "analysis/models/vqn_NolVekModel.h"
#include "analysis/models/vqn_ZAVModel.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TModelKindsThroughMenusTest : public TExampleThroughMenusTest {
protected:
  // "Models" › "Manage" › "New ...", answered with the name and the class's place in the list.
  TModelAgent* MakeModel(const QString& AName, int AClassIndex) {
    QAction* make = MenuEntryStartingWith("ActionMenuManageModels", Q("New "));
    if (!make) return nullptr;
    Scripted.Answer(AName, AClassIndex);
    make->trigger();
    const TModelAgentList* models = TModelManager::Instance()->GetModels();
    for (qsizetype i = 0; i < models->Count(); ++i)
      if (TModelAgent* model = models->GetSafeAgent(i); model && model->Name() == AName)
        return model;
    return nullptr;
  }
};

TEST_F(TModelKindsThroughMenusTest, BothKindsAreMadeFromManageAndRunFromRunModel) {
  ASSERT_NO_FATAL_FAILURE(StartOnExampleProject());
  Services().DialogPresenter = &Scripted;
  TModelManager* manager = TModelManager::Instance();
  ASSERT_NE(manager, nullptr);
  // The stand-in for the modelling program does what the model programs ask.
  Set(manager, Q("Program File1"), Q(PEMLA_EVIEWS_STANDIN));

  TModelAgent* zav = MakeModel(Q("ZAVModel"), 1);
  ASSERT_NE(dynamic_cast<TZAVModel*>(zav), nullptr);
  TModelAgent* nolvek = MakeModel(Q("NolVekModel"), 2);
  ASSERT_NE(dynamic_cast<TNolVekModel*>(nolvek), nullptr);
  for (TModelAgent* model : {zav, nolvek}) {
    Set(model, ModelSlot::ModeCalculate, Q("1"));
    Set(model, ModelSlot::Software, Q("1"));
    Set(model, Q("DefCode"), model == zav ? Q("ZAV") : Q("NV"));
  }
  Write(Get(zav, ModelSlot::TemplateFile),
        "include pemla_workfile.prg\r\ninclude pemla_outputexit.prg\r\n");

  QAction* runZAV = MenuEntryContaining("ActionMenuExecuteModels", Q("ZAVModel"));
  ASSERT_NE(runZAV, nullptr);
  runZAV->trigger();
  QTest::qWait(50);
  // None of its items has a series of the output resource: the run says so and writes nothing, so
  // no program would write an empty results file.
  EXPECT_EQ(FailedNotices(),
            QStringList{Q("Output Resource|No item of the model has a series of the output "
                          "resource: the model is not run and the results file stays. Link "
                          "Resources first.")});
  const QString zavFolder = Get(zav, ModelSlot::ModelFolder);
  EXPECT_TRUE(zavFolder.endsWith(Q("/1_model"))) << zavFolder.toStdString();
  for (const char* name : {"pemla_workfile.prg", "pemla_policysettings.prg",
                           "pemla_lsequations.prg", "pemla_zav.dbl", "pemla_outputexit.prg"})
    EXPECT_FALSE(QFileInfo::exists(zavFolder + QLatin1Char('/') + QLatin1String(name))) << name;
  EXPECT_FALSE(QFileInfo::exists(Get(zav, ModelSlot::DataOutputFile)));
  QAction* showZAV = MenuEntryContaining("ActionMenuShowModels", Q("ZAVModel"));
  ASSERT_NE(showZAV, nullptr);
  showZAV->trigger();
  auto* window = qobject_cast<TGUIFormModelAgent*>(zav->GUI());
  ASSERT_NE(window, nullptr);
  window->resize(900, 640);
  QTest::qWait(50);
  SaveShot(window, Q("model_zav.png"));

  QAction* runNolVek = MenuEntryContaining("ActionMenuExecuteModels", Q("NolVekModel"));
  ASSERT_NE(runNolVek, nullptr);
  runNolVek->trigger();
  QTest::qWait(50);
  const QString nolvekFolder = Get(nolvek, ModelSlot::ModelFolder);
  const QString nolvekProgram = nolvekFolder + QLatin1Char('/') + Get(nolvek, ModelSlot::ModelFile);
  EXPECT_TRUE(Get(nolvek, ModelSlot::ModelFile).contains(Q("-Prog_")))
      << nolvekProgram.toStdString();
  EXPECT_TRUE(ReadBytes(nolvekProgram).contains("NolVek Data Preprocessing"));
  EXPECT_EQ(QDir(nolvekFolder).entryList({Q("NV*.wf1")}).size(), 1)
      << QDir(nolvekFolder).entryList().join(Q(" ")).toStdString();
  EXPECT_TRUE(QFileInfo::exists(
      nolvekFolder + Q("/") + QFileInfo(Get(nolvek, ModelSlot::DataOutputFile)).completeBaseName() +
      Q("_RE.csv")));
}

} // namespace
