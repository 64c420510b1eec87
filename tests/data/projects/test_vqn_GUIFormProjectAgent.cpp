// The windows of projects: a project's pages, what each shows and its edition commands, with a
// screenshot of an opened project; the project manager's window and its history command.
#include "../gui/FormFakes.h"
#include "ProjectFixture.h"

#include "data/projects/vqn_GUIFormProjectAgent.h"
#include "data/projects/vqn_GUIFormProjectManager.h"
#include "gui/forms/vqn_GUIAgentWindowFactory.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Runs the project windows against a real project manager and a copy of the fixture project, with
// a fake main window and desktop tool. SetUp opens the project by message through the manager;
// each test then sends msgShowAgent to an agent and works on the window found behind its GUI().
// Commands are refreshed by ConfigureButtons, so the tests call it after a change of page or
// history and before they look at a command's state.
class TProjectWindowTest : public TProjectFixture {
protected:
  void SetUp() override {
    TProjectFixture::SetUp();
    ApplicationClosing = false;
    User.UserID = QStringLiteral("1");
    Factory.RegisterWindow(&TGUIFormProjectAgent::MakeWindow);
    Factory.RegisterWindow(&TGUIFormProjectManager::MakeWindow);
    Services().AgentWindowFactory = &Factory;
    Services().MainWindow = &Main;
    Services().DesktopTool = &DesktopTool;
    Main.setGeometry(0, 0, 1280, 900);
    Main.Desktop = QRect(0, 0, 1280, 900);
    // The files are written before the project manager makes its first project, so the edition
    // blocks have files to choose from. Each resource gets an older and a newer edition. The
    // fixture project names the older ones, 2022-Q3 and 2022-M11, which leaves the newer ones for
    // the command that picks the most recent.
    AddResourceFiles(QStringLiteral("7"), {QStringLiteral("2022-Q3=bbk=2022-10-05 14-30-00.xls"),
                                           QStringLiteral("2022-Q4=bbk.xls")});
    AddResourceFiles(QStringLiteral("9"),
                     {QStringLiteral("2022-M11=ifo.xls"), QStringLiteral("2022-M12=ifo.xls")});
    MakeProjectManager();
    const QString file = CopyFixture(QStringLiteral("plx_project_with_editions_and_series.plx"),
                                     QStringLiteral("2022-Q4=Frühjahr=2023-02-01 09-15-00.plx"));
    Send(ProjectManager, msgOpenProject, 0, file);
  }
  void TearDown() override {
    // The agents go first, then whatever was released with deleteLater: no event loop runs between
    // tests, so those deletions are delivered by hand. Both happen while the factory and the fakes
    // below still exist.
    Container.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TProjectFixture::TearDown();
  }
  // Gives null when the agent has no window or one of another class, so callers assert before
  // using it. Events are processed first because a child widget reports itself visible only once
  // its window is shown.
  template <class T> T* Open(TAgent* AAgent) {
    Send(AAgent, msgShowAgent);
    QApplication::processEvents();
    return qobject_cast<T*>(AAgent->GUI());
  }
  static bool Shown(TGUIFormAgent* AWindow, const char* ASlot) {
    return AWindow->SlotListEditor()->SlotIsShown(
        AWindow->Slots()->GetSlotByName(QLatin1String(ASlot)));
  }

  // Services() is handed the addresses of these three, so they must outlive every window opened in
  // the test.
  TGUIAgentWindowFactory Factory;
  TFakeMainWindow Main;
  TFakeDesktopTool DesktopTool;
};

TEST_F(TProjectWindowTest, TheResourcesPageShowsTheEditionsAndChoosesThem) {
  TProjectAgent* project = Active();
  auto* window = Open<TGUIFormProjectAgent>(project);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->PageIndexOf(window->PageResources()),
            window->PageIndexOf(window->PageDesign()) + 1);
  EXPECT_EQ(window->PageCaption(window->PageResources()), QStringLiteral("Resources"));
  EXPECT_TRUE(window->PanelPreview()->title().isEmpty());
  EXPECT_EQ(window->ToolButtonRefresh()->toolTip(),
            QStringLiteral("Scan resource libraries for relevant files"));

  // Design: the settings without the resource files; Resources: the files and the forecast.
  const struct {
    const char* Slot;
    bool Design;
    bool Resources;
  } cases[] = {
      {"Project Label", true, false},
      {"Base Year", true, false},
      {"Start Year", true, false},
      {"Forecast Date", true, true},
      {"Frequency", true, true},
      {"Resource File Name7", false, true},
      {"Resource File Name9", false, true},
  };
  // The Resources page comes second and stays active after the loop, where the edition command
  // that belongs to it is triggered.
  for (QWidget* page : {window->PageDesign(), window->PageResources()}) {
    window->SetActivePage(page);
    QApplication::processEvents();
    const bool design = page == window->PageDesign();
    for (const auto& c : cases)
      EXPECT_EQ(Shown(window, c.Slot), design ? c.Design : c.Resources) << c.Slot;
    window->ConfigureButtons();
    EXPECT_EQ(window->MIRunUseMostRecentEditions()->isVisible(), !design);
    EXPECT_EQ(window->ToolButtonRefresh()->isVisible(), !design);
  }
  // The file exists and its folder too: both data commands.
  window->ConfigureButtons();
  EXPECT_TRUE(window->MIDataLoad()->isVisible());
  EXPECT_TRUE(window->MIDataSave()->isEnabled());

  // Resource 7 moves from 2022-Q3 to 2022-Q4 and resource 9 from 2022-M11 to 2022-M12, the newest
  // files in their folders.
  window->MIRunUseMostRecentEditions()->trigger();
  QApplication::processEvents();
  EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("7"))->FileName(),
            QStringLiteral("2022-Q4=bbk.xls"));
  EXPECT_EQ(project->ResourceEditionByID(QStringLiteral("9"))->FileName(),
            QStringLiteral("2022-M12=ifo.xls"));
}

TEST_F(TProjectWindowTest, SettingsEditedInTheWindowAreUnsavedUntilTheProjectIsSaved) {
  TProjectAgent* project = Active();
  const QString file = project->ProjectFile();
  EXPECT_FALSE(project->HasUnsavedChanges());
  // What the program adjusts by itself does not count.
  Send(project, msgUseMostRecentEditions);
  // The date stays in 2023-Q1, the quarter after edition 2022-Q4, so the edition, and with it the
  // code in the file name, does not change here.
  Slot(project, QStringLiteral("Forecast Date"))->SetValue(QStringLiteral("2023-02-15"));
  EXPECT_FALSE(project->HasUnsavedChanges());

  auto* window = Open<TGUIFormProjectAgent>(project);
  ASSERT_NE(window, nullptr);
  // The value goes into the window's slot; the project is checked for it only after DoOk has
  // applied the edit.
  window->Slots()
      ->GetSlotByName(QStringLiteral("Project Label"))
      ->SetValue(QStringLiteral("Herbst"));
  window->DoOk();
  QApplication::processEvents();
  EXPECT_EQ(Value(project, QStringLiteral("Project Label")), QStringLiteral("Herbst"));
  EXPECT_TRUE(project->HasUnsavedChanges());

  // The label renamed the file: the save asks where to put it.
  ASSERT_NE(project->ProjectFile(), file);
  // The scripted file dialog returns this name. Left empty it would count as a cancelled dialog,
  // and the changes would stay unsaved.
  NextDialogFile = project->ProjectFile();
  Send(project, msgSaveProject);
  EXPECT_FALSE(project->HasUnsavedChanges());
  EXPECT_TRUE(ReadBytes(NextDialogFile).contains("<sv>Herbst</sv>"));
}

TEST_F(TProjectWindowTest, ScreenshotOfAnOpenedProject) {
  auto* window = Open<TGUIFormProjectAgent>(Active());
  ASSERT_NE(window, nullptr);
  window->resize(1120, 680);
  window->SetActivePage(window->PageResources());
  // The external editor, always shown here, offers the files of the resource's folder.
  window->SetActiveSlot(window->Slots()->GetSlotByName(QStringLiteral("Resource File Name7")));
  QApplication::processEvents();
  const QImage image = window->grab().toImage();
  // The pictures are written only when the variable names a folder. The image checked below was
  // grabbed before this, and the Resources page is set again afterwards so that the window matches
  // it.
  if (const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR"); !folder.isEmpty()) {
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/project_window.png"));
    window->SetActivePage(window->PageDesign());
    QApplication::processEvents();
    window->grab().save(folder + QStringLiteral("/project_window_design.png"));
    window->SetActivePage(window->PageResources());
  }
  // The slot list holds the editions as text: dark pixels on its light ground.
  QWidget* editor = window->SlotListEditor();
  // The editor's rectangle in window coordinates serves as pixel coordinates of the image, which
  // fits at a device pixel ratio of 1.
  const QRect area(editor->mapTo(window, QPoint(0, 0)), editor->size());
  ASSERT_TRUE(image.rect().contains(area));
  int dark = 0;
  int light = 0;
  // Every second pixel in both directions is sampled, about a quarter of the area, so 200 dark
  // samples stand for some 800 dark pixels. Grays from 100 to 200, such as smoothed letter edges,
  // count as neither.
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2) {
      const int gray = qGray(image.pixel(x, y));
      if (gray < 100) ++dark;
      if (gray > 200) ++light;
    }
  EXPECT_GT(dark, 200);
  EXPECT_GT(light, dark);
}

TEST_F(TProjectWindowTest, TheManagerWindowClearsTheHistory) {
  auto* window = Open<TGUIFormProjectManager>(ProjectManager);
  ASSERT_NE(window, nullptr);
  window->ConfigureButtons();
  for (QAction* item : {window->MIRunMakeAgent(), window->MIRunCloneAgent(),
                        window->MIRunRenameAgent(), window->MIRunEraseAgent()})
    EXPECT_FALSE(item->isVisible());
  // Triggering a disabled action does nothing, so the test stops here if the history opened by
  // SetUp did not enable the command.
  ASSERT_TRUE(window->MIRunClearHistory()->isEnabled());
  EXPECT_EQ(window->MIRunClearHistory()->toolTip(),
            QStringLiteral(
                "ClearHistory|Clear list of recent projects (physical files remain unchanged)"));
  window->MIRunClearHistory()->trigger();
  QApplication::processEvents();
  EXPECT_EQ(ProjectManager->RecentProjects()->Count(), 0);
  // The emptied list shows in the command only after this refresh.
  window->ConfigureButtons();
  EXPECT_FALSE(window->MIRunClearHistory()->isEnabled());
}

} // namespace
