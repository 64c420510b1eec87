// Models as a user reaches them from a fresh data folder: the example project opened, "Models" ›
// "Show Model" opens the shipped trial model in its window, and "Models" › "Run Model" copies its
// template into the project's model folder and runs the modelling program (a stand-in) on it.
#include "MainWindowFixture.h"

#include "vqn_GUIFormModelAgent.h"
#include "vqn_ModelAgent.h"
#include "vqn_ModelManager.h"
#include "vqn_ProjectAgent.h"
#include "vqn_ProjectManager.h"
#include "vqn_ShippedExample.h"

#include <QFileDevice>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Agrees to every foreign template and keeps what it was shown.
class TAgreeingTemplateConfirmation : public ITemplateConfirmation {
public:
  bool ConfirmForeignTemplate(const QString& ATemplateFile, const QString&, const QString&) override {
    Shown << ATemplateFile;
    return true;
  }
  QStringList Shown;
};

class TModelsThroughMenusTest : public TMainWindowTest {
protected:
  void TearDown() override {
    TModelAgent::SetTemplateConfirmation(nullptr);
    TProjectManager::SetFileDialog({});
    TMainWindowTest::TearDown();
  }
  QAction* EntryContaining(const char* AMenu, const QString& AText) {
    for (QAction* action : Main->Menu(Q(AMenu))->actions())
      if (action->text().remove(QLatin1Char('&')).contains(AText)) return action;
    return nullptr;
  }
  static void Set(TAgent* AAgent, const QString& AName, const QString& AValue) {
    TSlot* slot = AAgent->Slots()->GetSlotByName(AName);
    ASSERT_NE(slot, nullptr) << AName.toStdString();
    slot->SetValue(AValue);
  }
  static QString Get(const TAgent* AAgent, const QString& AName) {
    const TSlot* slot = AAgent->Slots()->GetSlotByName(AName);
    return slot ? slot->Value() : QString();
  }
  static void Write(const QString& AFile, const QByteArray& AText) {
    QDir().mkpath(QFileInfo(AFile).path());
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AText);
  }
  TAgreeingTemplateConfirmation Confirmation;
};

TEST_F(TModelsThroughMenusTest, TheTrialModelIsShownAndRunFromTheModelsMenu) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  TModelAgent::SetTemplateConfirmation(&Confirmation);
  TModelManager* manager = TModelManager::Instance();
  ASSERT_NE(manager, nullptr);
  TProjectManager::SetFileDialog([](bool, const QString& AFolder, const QString&) {
    return QDir(AFolder).filePath(ShippedExample::ProjectFileName);
  });
  Main->Action(Q("ActionOpenProject"))->trigger();
  ASSERT_NE(TProjectManager::Instance()->ActiveProject(), nullptr);
  TModelAgent* model = manager->GetModels()->GetModelByID(Q("0"));
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(Main->Menu(Q("ActionMenuManageModels"))->actions().isEmpty());

  QAction* show = EntryContaining("ActionMenuShowModels", Q("Trial Model"));
  ASSERT_NE(show, nullptr);
  show->trigger();
  auto* window = qobject_cast<TGUIFormModelAgent*>(model->GUI());
  ASSERT_NE(window, nullptr);

  // A stand-in for the modelling program writes beside the program it runs.
  const QString program = HomePath() + Q("/bin/standin");
  Write(program, "#!/bin/sh\necho \"ran $1\" > \"$(dirname \"$1\")/ran.txt\"\n");
  QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
  Set(manager, Q("Program File1"), program);
  Set(model, ModelSlot::ModeCalculate, Q("1"));
  Set(model, ModelSlot::Software, Q("1"));
  Set(model, ModelSlot::TemplateFolderName, Q("Trial"));
  const QString templateFile = Get(model, ModelSlot::TemplateFile);
  EXPECT_EQ(templateFile, manager->LibraryFolder() + Q("/Trial (ID0)/Model.prg"));
  Write(templateFile, "wfcreate q 2000q1 2012q4\nexit\n");
  window->resize(900, 640);
  QTest::qWait(50);
  SaveShot(window, Q("model_trial.png"));

  QAction* run = EntryContaining("ActionMenuExecuteModels", Q("Trial Model"));
  ASSERT_NE(run, nullptr);
  run->trigger();
  QTest::qWait(50);
  const QString modelFile = Get(model, ModelSlot::ModelFile);
  EXPECT_TRUE(modelFile.startsWith(Get(TProjectManager::Instance()->ActiveProject(), ProjectSlot::SlotModelFolder)))
      << modelFile.toStdString();
  QFile ran(QFileInfo(modelFile).path() + Q("/ran.txt"));
  ASSERT_TRUE(ran.open(QIODevice::ReadOnly)) << ran.fileName().toStdString();
  EXPECT_EQ(ran.readAll(), "ran " + modelFile.toUtf8() + "\n");
}

} // namespace
