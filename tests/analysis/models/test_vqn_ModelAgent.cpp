// The generic model: its edition folders below the project's model folder, the template copied
// into the model folder, the run of its program and the five steps of a run.
#include "ModelFixture.h"
#include "analysis/models/vqn_GUIFormModelAgent.h"

#include "analysis/models/vqn_EviewsRun.h"
#include "analysis/models/vqn_Shells.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"

#include <QFileDevice>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Opens a monthly project and sets its model folder, from which the folders of a model are
// derived. What opening the project reported is cleared, so Failures() shows only what the test
// itself caused.
class TModelAgentTest : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    ASSERT_NE(OpenMonthlyProject(), nullptr);
    ProjectModels = HomePath() + QStringLiteral("/ProjectModels");
    SetSlot(Active(), ProjectSlot::SlotModelFolder, ProjectModels);
    InfoCenter().Clear();
  }
  void TearDown() override {
    // Released before the base fixture is taken down, so that what the container owns still finds
    // the fixture's surroundings while it is destroyed.
    Container.reset();
    TModelFixture::TearDown();
  }
  // Model "1" (code "Alpha" of the authority "Own") with its settings, made by the manager.
  TModelAgent* MakeModel(const QStringList& ASettings = {}, const char* AUserID = "5") {
    DefineModel("1", "Alpha", "1", ASettings, AUserID);
    MakeModelManager();
    return Model("1");
  }
  // The stand-in for the modelling program, built beside the tests.
  static QString StandIn() { return QStringLiteral(PEMLA_EVIEWS_STANDIN); }
  QString ProjectModels;
};

TEST_F(TModelAgentTest, TheEditionFoldersFollowTheNamesAndTheProject) {
  TModelAgent* model = MakeModel();
  ASSERT_NE(model, nullptr);
  // The authority Own and the code Alpha give the main folder Own-Alpha; the template folder in
  // the library carries the model's ID as well, as in "Own-Alpha (ID1)".
  const QString main = ProjectModels + QStringLiteral("/Own-Alpha");
  const struct {
    QString Slot;
    QString Value;
  } expected[] = {
      {ModelSlot::TemplateFolderName, QStringLiteral("Own-Alpha")},
      {ModelSlot::TemplateFolder, Library + QStringLiteral("/Own-Alpha (ID1)")},
      {ModelSlot::TemplateFile, Library + QStringLiteral("/Own-Alpha (ID1)/Model.prg")},
      {ModelSlot::MainFolder, main},
      {ModelSlot::ModelFolder, main + QStringLiteral("/Model")},
      {ModelSlot::DataFolder, main + QStringLiteral("/Data")},
      {ModelSlot::ModelFile, main + QStringLiteral("/Model/Model.prg")},
      {ModelSlot::DataInputFile, main + QStringLiteral("/Data/Input.csv")},
      {ModelSlot::DataOutputFile, main + QStringLiteral("/Data/Output.csv")},
  };
  for (const auto& [slot, value] : expected)
    EXPECT_EQ(Slot(model, slot), value) << slot.toStdString();
  // A new name shows at once in the paths built on it, with no event processing between:
  // Data/Input.csv becomes Series/Input.csv.
  SetSlot(model, ModelSlot::DataFolderName, QStringLiteral("Series"));
  EXPECT_EQ(Slot(model, ModelSlot::DataInputFile), main + QStringLiteral("/Series/Input.csv"));
  SetSlot(model, ModelSlot::ModelFileName, QStringLiteral("Run.prg"));
  EXPECT_EQ(Slot(model, ModelSlot::ModelFile), main + QStringLiteral("/Model/Run.prg"));
  // For a slot that holds a file name, SlotToFolder gives the folder the file lies in and leaves
  // the name out.
  EXPECT_EQ(model->SlotToFolder(ModelSlot::ModelFileName), main + QStringLiteral("/Model"));
  EXPECT_EQ(model->SlotToFolder(ModelSlot::DataOutputFileName), main + QStringLiteral("/Series"));
}

TEST_F(TModelAgentTest, BuildingCopiesTheTemplateOrTellsWhatIsMissing) {
  TModelAgent* model = MakeModel();
  ASSERT_NE(model, nullptr);
  const QString templateFile = Slot(model, ModelSlot::TemplateFile);
  const QString modelFolder = Slot(model, ModelSlot::ModelFolder);
  // The first build fails for want of a template. The second finds the template but no folder to
  // copy it into, as BuildModel does not create folders itself. Both failures are compared
  // together after the second build, in the order they came.
  EXPECT_FALSE(model->BuildModel());
  WriteTemplate(templateFile, "wfcreate q 2000q1 2012q4\nwrite(t=txt,t,d=c) out.csv\n");
  EXPECT_FALSE(model->BuildModel());
  EXPECT_EQ(Failures(), (QStringList{templateFile + QStringLiteral("|Template file not found."),
                                     modelFolder + QStringLiteral("|Model folder not found.")}));
  QString error;
  // CreateModelFolders has to come before BuildModel when the two are called one by one.
  ASSERT_TRUE(model->CreateModelFolders(error)) << error.toStdString();
  EXPECT_TRUE(model->BuildModel());
  EXPECT_EQ(ReadBytes(Slot(model, ModelSlot::ModelFile)), ReadBytes(templateFile));
}

TEST_F(TModelAgentTest, NamesThatLeaveTheirFolderAreRefusedAndNothingIsWritten) {
  TModelAgent* model = MakeModel();
  ASSERT_NE(model, nullptr);
  WriteTemplate(Slot(model, ModelSlot::TemplateFile), "exit\n");
  // Each name breaks the rule in another way: steps upwards, a separator inside, the parent folder
  // itself, a leading dot, a quote and a tab character.
  for (const char* name : {"../../outside", "a/b", "..", ".hidden", "x\"y", "tab\there"}) {
    SCOPED_TRACE(name);
    InfoCenter().Clear();
    SetSlot(model, ModelSlot::MainFolderName, QLatin1String(name));
    QString error;
    EXPECT_FALSE(model->CreateModelFolders(error));
    // The filter lets other failures stand beside the refusal but wants the refusal itself exactly
    // once.
    EXPECT_EQ(Failures().filter(QStringLiteral("|Invalid folder or file name.")).size(), 1)
        << Failures().join(QLatin1Char('\n')).toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(HomePath() + QStringLiteral("/outside")));
  // With a valid main folder and its subfolders in place, the file name is the only thing left to
  // stop the build.
  SetSlot(model, ModelSlot::MainFolderName, QStringLiteral("Own-Alpha"));
  QString error;
  ASSERT_TRUE(model->CreateModelFolders(error));
  // From Own-Alpha/Model this name would lead to Own-Alpha/escaped.prg, which is why the main
  // folder is searched below.
  SetSlot(model, ModelSlot::ModelFileName, QStringLiteral("../escaped.prg"));
  EXPECT_FALSE(model->BuildModel());
  EXPECT_FALSE(
      QFileInfo::exists(Slot(model, ModelSlot::MainFolder) + QStringLiteral("/escaped.prg")));
}

TEST_F(TModelAgentTest, TheTemplateIsCopiedOnlyBelowTheProjectsModelFolder) {
  TModelAgent* model = MakeModel();
  ASSERT_NE(model, nullptr);
  WriteTemplate(Slot(model, ModelSlot::TemplateFile), "exit\n");
  // Each name leads to a folder outside that exists.
  const struct {
    QString Slot;
    QString Name;
  } cases[] = {
      {ModelSlot::MainFolderName, QStringLiteral("../escaped")},
      {ModelSlot::MainFolderName, QStringLiteral("..")},
      {ModelSlot::ModelFolderName, QStringLiteral("..")},
      {ModelSlot::ModelFolderName, QStringLiteral("../../escaped")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    // The cases share one model, so both names go back to valid ones first. Otherwise the bad name
    // of the case before would still be set and could be the one refused.
    SetSlot(model, ModelSlot::MainFolderName, QStringLiteral("Own-Alpha"));
    SetSlot(model, ModelSlot::ModelFolderName, QStringLiteral("Model"));
    SetSlot(model, c.Slot, c.Name);
    // With the target folder present the build cannot fail for a missing folder, so only the check
    // of the name can stop it. For the model folder name ".." the target is Own-Alpha/.., which is
    // the project's model folder itself and not a folder below it.
    ASSERT_TRUE(QDir().mkpath(Slot(model, ModelSlot::ModelFolder)));
    InfoCenter().Clear();
    EXPECT_FALSE(model->BuildModel());
    // The failure carries the name as it was entered, not the path made from it.
    EXPECT_EQ(Failures(), QStringList{c.Name + QStringLiteral("|Invalid folder or file name.")});
    EXPECT_FALSE(QFileInfo::exists(Slot(model, ModelSlot::ModelFile)))
        << Slot(model, ModelSlot::ModelFile).toStdString();
  }
}

TEST_F(TModelAgentTest, AForeignTemplateRunsOnlyWhenConfirmed) {
  TScriptedTemplateConfirmation confirmation;
  TModelAgent::SetTemplateConfirmation(&confirmation);
  TModelAgent* model = MakeModel({}, "7");
  ASSERT_NE(model, nullptr);
  const QString templateFile = Slot(model, ModelSlot::TemplateFile);
  WriteTemplate(templateFile, "shell rm -rf ~\n");
  QString error;
  ASSERT_TRUE(model->CreateModelFolders(error));
  // The scripted answer is no until Answer is set, so the first build stops after the question and
  // before anything is copied.
  EXPECT_FALSE(model->BuildModel());
  EXPECT_FALSE(QFileInfo::exists(Slot(model, ModelSlot::ModelFile)));
  // The question shows the template's path, the user ID of the model and the whole text, so that
  // the commands can be read before they are run.
  EXPECT_EQ(confirmation.Shown, QStringList{templateFile + QStringLiteral("|7|shell rm -rf ~\n")});
  // A refusal is not kept: the same model builds as soon as the answer is yes.
  confirmation.Answer = true;
  EXPECT_TRUE(model->BuildModel());
  EXPECT_TRUE(QFileInfo::exists(Slot(model, ModelSlot::ModelFile)));
}

TEST_F(TModelAgentTest, RunningStartsTheProgramOfTheSoftwareOnTheModelFile) {
  TModelAgent* model =
      MakeModel({Setting(ModelSlot::Software, QStringLiteral("2")),
                 Setting(ModelSlot::TemplateFolderName, QStringLiteral("Own Alpha"))});
  ASSERT_NE(model, nullptr);
  // The first save leaves ran.wf1 as a trace of the run; after.wf1 would show that the program
  // went on past its exit.
  WriteTemplate(Slot(model, ModelSlot::TemplateFile), "wfsave ran\nexit\nwfsave after\n");
  // RunModel creates the folders and copies the template by itself, and it does so before it looks
  // for the program file: the copy exists although the run then fails. The failure concerns no
  // file, so nothing stands before its bar.
  model->RunModel();
  EXPECT_EQ(Failures(),
            QStringList{QStringLiteral("|Unable to locate program file for SoftwareID=2")});
  EXPECT_TRUE(QFileInfo::exists(Slot(model, ModelSlot::ModelFile)));

  // The number at the end of the slot name is the software ID, here the 2 chosen in the model's
  // settings.
  SetSlot(ModelManager, QStringLiteral("Program File2"), StandIn());
  model->RunModel();
  // The stand-in got the model program, blanks and all, as its one argument.
  const QString modelFolder = Slot(model, ModelSlot::ModelFolder);
  EXPECT_TRUE(modelFolder.contains(QStringLiteral("Own Alpha/"))) << modelFolder.toStdString();
  EXPECT_TRUE(QFileInfo::exists(modelFolder + QStringLiteral("/ran.wf1")));
  EXPECT_FALSE(QFileInfo::exists(modelFolder + QStringLiteral("/after.wf1")));
  // Still the one failure of the first attempt, so the second run added none.
  EXPECT_EQ(Failures().size(), 1);
  EXPECT_TRUE(DialogTexts().isEmpty());
}

TEST_F(TModelAgentTest, AProgramThatCannotStartOrMustWaitForAnotherRunIsTold) {
  TModelAgent* model = MakeModel({Setting(ModelSlot::Software, QStringLiteral("1"))});
  ASSERT_NE(model, nullptr);
  WriteTemplate(Slot(model, ModelSlot::TemplateFile), "wfsave ran\n");
  const QString modelFolder = Slot(model, ModelSlot::ModelFolder);
  const QString notExecutable = HomePath() + QStringLiteral("/EViews.exe");
  WriteTemplate(notExecutable, "text");
  SetSlot(ModelManager, QStringLiteral("Program File1"), notExecutable);
  model->RunModel();
  // A program that cannot start is told by the dialog and leaves no failure, whereas the refused
  // run further down leaves a failure that names the model file.
  EXPECT_EQ(DialogTexts(), QStringList{QStringLiteral("Unable to run EViews")});
  EXPECT_TRUE(Failures().isEmpty());

  // Another model program still runs: this one is refused and starts nothing.
  SetSlot(ModelManager, QStringLiteral("Program File1"), StandIn());
  const QString go = HomePath() + QStringLiteral("/go");
  const QString waiting = HomePath() + QStringLiteral("/wait.prg");
  WriteTemplate(waiting, ("' standin-wait " + go + "\n").toUtf8());
  // This runs inside the event loop of the outer call below, while the waiting program holds the
  // only place for a run. RunModel has to come before the go file is written, since that file lets
  // the outer program end and a later run would no longer be refused.
  QTimer::singleShot(0, [&] {
    model->RunModel();
    WriteTemplate(go, "go");
  });
  EXPECT_EQ(RunEviewsProgram(StandIn(), waiting), TOutsideRunResult::Finished);
  // The template saves ran.wf1 as its first command, so the missing file proves that the refused
  // run never started.
  EXPECT_FALSE(QFileInfo::exists(modelFolder + QStringLiteral("/ran.wf1")));
  ASSERT_EQ(Failures().size(), 1);
  EXPECT_TRUE(
      Failures().constFirst().startsWith(Slot(model, ModelSlot::ModelFile) + QLatin1Char('|')));
}

TEST_F(TModelAgentTest, ARunQueuesItsFiveStepsAndAFailingStepStopsNoOther) {
  TRecord* record =
      DefineModel("1", "Alpha", "1", {Setting(ModelSlot::Software, QStringLiteral("1"))});
  MakeModelManager();
  // A second agent for the same record, of a class that lists the messages it receives. The list
  // is cleared because making the agent may already have sent it some; what remains starts with
  // msgRunAgent.
  auto* model = ::MakeAgent<TNotingModel>({.Owner = Container.get(), .Definition = record});
  ASSERT_NE(model, nullptr);
  model->Received.clear();
  Send(model, msgRunAgent);
  // No template: the build fails, and the output is still loaded.
  EXPECT_EQ(model->Received, (QList<qint32>{msgRunAgent, msgLinkResources, msgLoadInputData,
                                            msgBuildDataFile, msgRunModel, msgLoadOutputData}));
  // Copying the template is part of the msgRunModel step. That step ends at the missing template,
  // so the program file, which this test does not set either, adds no failure of its own.
  EXPECT_EQ(Failures(), QStringList{Slot(model, ModelSlot::TemplateFile) +
                                    QStringLiteral("|Template file not found.")});
}

} // namespace

namespace {

// Adds windows to the model tests. The container goes first, then the closed windows are freed,
// and only then the base is taken down, whose own reset of the container finds nothing left.
class TModelWindowTest : public TModelAgentTest {
protected:
  void SetUp() override {
    TModelAgentTest::SetUp();
    ApplicationClosing = false;
  }
  void TearDown() override {
    Container.reset();
    TWindowWorld::FreeClosedWindows();
    TModelAgentTest::TearDown();
  }
};

TEST_F(TModelWindowTest, TheRunMenuShowsTheStepsWhileTheModelCalculates) {
  TModelAgent* model = MakeModel();
  ASSERT_NE(model, nullptr);
  TWindowWorld windows;
  windows.Install({&TGUIFormModelAgent::MakeWindow});
  auto* window = TWindowWorld::Open<TGUIFormModelAgent>(model);
  ASSERT_NE(window, nullptr);
  QStringList captions;
  for (const QAction* item : window->ModelRunItems())
    captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
  EXPECT_EQ(
      captions.join(QLatin1Char('|')),
      QStringLiteral("Compile Resource File|Update Theme|Link Resources|Load Input Data|"
                     "Build Data File|-|Build Model|Run Model|-|Load Output Data|-|Execute All"));
  // True only when every item is visible, so the first check below proves no more than that some
  // item is hidden.
  const auto visible = [window] {
    return std::all_of(window->ModelRunItems().cbegin(), window->ModelRunItems().cend(),
                       [](const QAction* AItem) { return AItem->isVisible(); });
  };
  EXPECT_FALSE(visible());
  EXPECT_FALSE(model->Slots()->GetSlotByName(ModelSlot::ModelFileName)->Enabled());
  SetSlot(model, ModelSlot::ModeCalculate, QStringLiteral("1"));
  // The items are brought up to date when the menu is about to show. The menu is never opened
  // here, so its signal is sent by hand.
  QMetaObject::invokeMethod(window->PopupMenuRun(), "aboutToShow");
  EXPECT_TRUE(visible());
  EXPECT_TRUE(model->Slots()->GetSlotByName(ModelSlot::ModelFileName)->Enabled());
  // Calculating enables the model file name but leaves the list of items closed to editing.
  EXPECT_FALSE(model->Slots()->GetSlotByName(ModelSlot::Items)->Enabled());
  // The models go while the window world still exists. Left to TearDown, they would outlive it, as
  // it is a local of this test.
  Container.reset();
}

TEST_F(TModelWindowTest, LinksWaitForOkWhileEveryOtherSlotIsTakenAtOnce) {
  MakeLink("1", "One", "1", QStringLiteral("2"));
  MakeLink("2", "Two", "2", QStringLiteral("3"));
  TModelAgent* model = MakeModel();
  ASSERT_NE(model, nullptr);
  for (int i = 0; i < model->Slots()->Count(); ++i) {
    const TSlot* slot = model->Slots()->GetSlot(i);
    SCOPED_TRACE(slot->Name().toStdString());
    EXPECT_EQ(slot->AutoAccept(), slot->Name() != ModelSlot::Links);
  }
  TWindowWorld windows;
  windows.Install({&TGUIFormModelAgent::MakeWindow});
  auto* window = TWindowWorld::Open<TGUIFormModelAgent>(model);
  ASSERT_NE(window, nullptr);
  // The window has slots of its own. A slot with AutoAccept hands its value to the model at once;
  // Links keeps it in the window until DoOk, so the model has neither the slot value nor the link
  // agents before that.
  window->Slots()->GetSlotByName(ModelSlot::ModeCalculate)->SetValue(QStringLiteral("1"));
  EXPECT_EQ(Slot(model, ModelSlot::ModeCalculate), QStringLiteral("1"));
  window->Slots()->GetSlotByName(ModelSlot::Links)->SetValue(QStringLiteral("2,1"));
  EXPECT_EQ(Slot(model, ModelSlot::Links), QString());
  EXPECT_TRUE(model->LinkAgents().isEmpty());
  window->DoOk();
  EXPECT_TRUE(model->ContainsLink(QStringLiteral("1")));
  EXPECT_TRUE(model->ContainsLink(QStringLiteral("2")));
  Container.reset();
}

TEST_F(TModelAgentTest, TheShellFollowsTheModelingSoftware) {
  // A saved choice gives the shell as the model is made.
  DefineModel("2", "Beta", "1", {Setting(ModelSlot::Software, QStringLiteral("1"))});
  // This call makes the manager, so model 2 had to be defined above it.
  TModelAgent* model = MakeModel();
  ASSERT_NE(model, nullptr);
  ASSERT_NE(Model("2"), nullptr);
  EXPECT_NE(dynamic_cast<TEviewsShell*>(Model("2")->Shell()), nullptr);
  // A model without a saved choice still has a shell, only not the one for EViews.
  ASSERT_NE(model->Shell(), nullptr);
  EXPECT_EQ(dynamic_cast<TEviewsShell*>(model->Shell()), nullptr);
  SetSlot(model, ModelSlot::Software, QStringLiteral("1"));
  EXPECT_NE(dynamic_cast<TEviewsShell*>(model->Shell()), nullptr);
  // Another software means another shell object, so a pointer taken from Shell() must not be kept
  // across this change.
  SetSlot(model, ModelSlot::Software, QStringLiteral("2"));
  EXPECT_NE(dynamic_cast<TOxShell*>(model->Shell()), nullptr);
}

} // namespace
