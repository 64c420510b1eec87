// The project manager: the open projects and the active one, opening, copies and the limit,
// clearing and closing, and the recent projects.
#include "../gui/FormFakes.h"
#include "ProjectFixture.h"

#include "gui/support/vqn_GUIActionHost.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Drives the project manager with the messages it handles and reads back its projects, the active
// one, the window caption and the dialogs shown. Tests copy a fixture under a name of their own,
// open it with a message, and check the result straight after sending. Answers are queued in
// Dialog before the message that asks, and Dialog.Shown is emptied between steps so that it holds
// just the latest questions. Items made by MakeItem log what they are told and can write a line or
// run code during a save.
class TProjectManagerTest : public TProjectFixture {
protected:
  void SetUp() override {
    TProjectFixture::SetUp();
    // The services get the address of a fixture member, so TearDown has to take it out again
    // before Main is destroyed.
    Services().MainWindow = &Main;
    MakeProjectManager();
  }
  void TearDown() override {
    // The base tears down first, while the main window is still registered; the pointer is reset
    // only afterwards.
    TProjectFixture::TearDown();
    Services().MainWindow = nullptr;
  }
  // The copies have the same content and differ in their path, so tests can tell projects apart by
  // file name alone.
  QString ProjectFile(const char* AName) {
    return CopyFixture(QStringLiteral("plx_project_with_editions_and_series.plx"),
                       QLatin1String(AName));
  }
  void Open(const QString& AFile) { Send(ProjectManager, msgOpenProject, 0, AFile); }
  // Lists identities in index order, which shows whether the numbers still match the positions
  // after a project is closed.
  QStringList Identities() const {
    QStringList names;
    for (int i = 0; i < ProjectManager->ProjectCount(); ++i)
      names << ProjectManager->Project(i)->Identity();
    return names;
  }

  // The main window as far as the manager writes its caption.
  TFakeMainWindow Main;
};

TEST_F(TProjectManagerTest, TheFirstFileGoesIntoTheEmptyProjectAndTheNextIntoANewActiveOne) {
  // The manager starts with one project that has no file loaded, and the first file goes into it
  // without raising the count.
  ASSERT_EQ(ProjectManager->ProjectCount(), 1);
  EXPECT_EQ(ProjectManager->ActiveProjectIndex(), 0);
  EXPECT_FALSE(Active()->Loaded());
  const QString a = ProjectFile("a.plx");
  const QString b = ProjectFile("b.plx");
  Open(a);
  ASSERT_EQ(ProjectManager->ProjectCount(), 1);
  EXPECT_TRUE(Active()->Loaded());
  Open(b);
  ASSERT_EQ(ProjectManager->ProjectCount(), 2);
  EXPECT_EQ(ProjectManager->ActiveProjectIndex(), 1);
  EXPECT_EQ(Active()->ProjectFile(), b);
  EXPECT_TRUE(Active()->Loaded());
  EXPECT_EQ(ProjectManager->Project(0)->ProjectFile(), a);
  EXPECT_EQ(Identities(), (QStringList{QStringLiteral("ProjectAgent-IX-0"),
                                       QStringLiteral("ProjectAgent-IX-1")}));
  EXPECT_EQ(Main.windowTitle(), QStringLiteral("PEMLA - [Project 1] b"));
  EXPECT_EQ(Value(ProjectManager, QStringLiteral("Agent Count")), QStringLiteral("2"));
  // Each project compares itself with the other.
  EXPECT_EQ(ProjectManager->Project(0)->ReferenceProjectIndex(), 1);
  EXPECT_EQ(ProjectManager->Project(1)->ReferenceProjectIndex(), 0);
  // The select menu's command makes another project active.
  Send(ProjectManager, msgManagerCommand, 0);
  EXPECT_EQ(ProjectManager->ActiveProject(), ProjectManager->Project(0));
  EXPECT_EQ(Main.windowTitle(), QStringLiteral("PEMLA - [Project 0] a"));
  // The newest file comes first. Making project 0 active again does not move a ahead of b.
  EXPECT_EQ(ProjectManager->RecentProjects()->ToStringList(), (QStringList{b, a}));
}

TEST_F(TProjectManagerTest, TheTimeFrameFollowsTheActiveProject) {
  Open(ProjectFile("a.plx"));
  Open(ProjectFile("b.plx"));
  // The pointer is kept because Active() returns another project once the command below has
  // switched.
  TProjectAgent* second = Active();
  // The slot takes the frequency's ID as text: 3 is read back from the time frame as
  // FrequencyMonth.
  Slot(second, QStringLiteral("Frequency"))->SetValue(QStringLiteral("3"));
  Slot(second, QStringLiteral("Forecast Date"))->SetValue(QStringLiteral("2023-08-01"));
  EXPECT_EQ(Time->Frequency(), FrequencyMonth);
  EXPECT_EQ(Time->ForecastDate(), EncodeDate(2023, 8, 1));
  // A project that is not active leaves the time frame alone.
  Slot(ProjectManager->Project(0), QStringLiteral("Forecast Date"))
      ->SetValue(QStringLiteral("2023-02-15"));
  EXPECT_EQ(Time->ForecastDate(), EncodeDate(2023, 8, 1));
  Send(ProjectManager, msgManagerCommand, 0);
  // Activating project 0 brings in both its values: its own quarterly frequency and the February
  // date that was stored while it was not active.
  EXPECT_EQ(Time->Frequency(), FrequencyQuarter);
  EXPECT_EQ(Time->ForecastDate(), EncodeDate(2023, 2, 15));
  // The other project keeps its own.
  EXPECT_EQ(Value(second, QStringLiteral("Forecast Date")), QStringLiteral("2023-08-01"));
}

TEST_F(TProjectManagerTest, AFileAlreadyOpenIsOpenedAgainOnlyWhenTheUserSaysYes) {
  const QString a = ProjectFile("a.plx");
  Open(a);
  Open(ProjectFile("b.plx"));
  // No answer is queued for these two, so the question ends without a yes and the count stays at
  // 2.
  Open(a);
  Open(a);
  // Now projects 0 and 2 hold it; the question names the last.
  ASSERT_EQ(ProjectManager->ProjectCount(), 2);
  // The count carries over from row to row, so the row that adds a project has to come last: 2, 2,
  // then 3.
  const struct {
    const char* Answer;
    int Count;
  } cases[] = {{"none", 2}, {"No", 2}, {"Yes", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    Dialog.Shown.clear();
    // Comparing with a QByteArray compares the characters; two plain char pointers would compare
    // addresses.
    if (c.Answer == QByteArrayLiteral("Yes"))
      Dialog.Answers << TScriptedDialog::TAnswer{drFirst, {}, -1};
    if (c.Answer == QByteArrayLiteral("No")) Dialog.Cancel();
    Open(a);
    EXPECT_EQ(DialogTexts(),
              QStringList{QStringLiteral("File is already loaded (Project 0). Open a new copy?")});
    EXPECT_EQ(ProjectManager->ProjectCount(), c.Count);
  }
  // After the yes, projects 0 and 2 both hold the file, and the search returns the higher index.
  EXPECT_EQ(ProjectManager->IndexOfProjectFile(a), 2);
  // Names compare exactly.
  EXPECT_EQ(ProjectManager->IndexOfProjectFile(a.toUpper()), -1);
}

TEST_F(TProjectManagerTest, NoMoreThanTwentyProjects) {
  Open(ProjectFile("a.plx"));
  // Project 0 holds a.plx, so 19 new projects bring the count to 20.
  for (int i = 1; i < 20; ++i)
    Send(ProjectManager, msgNewProject);
  ASSERT_EQ(ProjectManager->ProjectCount(), 20);
  EXPECT_FALSE(ProjectManager->AllowMoreProjects());
  // The last is empty and takes the next file; then the limit holds.
  Open(ProjectFile("b.plx"));
  // The file went into the last new project, which was active and empty. Now no empty project is
  // left to take another file.
  ASSERT_TRUE(Active()->Loaded());
  Dialog.Shown.clear();
  Send(ProjectManager, msgNewProject);
  Open(ProjectFile("c.plx"));
  // One refusal for each message, in the order sent: the new project's text comes in two parts,
  // joined here by a bar, and the opened file's text in one.
  EXPECT_EQ(
      DialogTexts(),
      (QStringList{QStringLiteral("Too many projects.|Number of open projects is limited to 20."),
                   QStringLiteral("Too many projects. Number of open projects is limited to 20")}));
  EXPECT_EQ(ProjectManager->ProjectCount(), 20);
}

TEST_F(TProjectManagerTest, ClosingAsksAndOnlyAYesDiscardsTheProject) {
  QAction close;
  ProjectManager->SetCloseProjectAction(&close);
  // With a single project the action reads Clear, since the project is emptied and not removed. It
  // changes to Close once there are several.
  EXPECT_EQ(close.text(), QStringLiteral("Clear"));
  TProjectItem* item = MakeItem("12-345");
  Open(ProjectFile("a.plx"));
  // Emptied here so that the log compared below holds only what closing sends.
  item->Log.clear();
  const struct {
    const char* Answer;
    bool Cleared;
  } cases[] = {{"none", false}, {"No", false}, {"Yes", true}};
  // The first two rows must leave the project loaded for the next one; the yes row clears it and
  // therefore comes last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    Dialog.Shown.clear();
    if (c.Answer == QByteArrayLiteral("Yes"))
      Dialog.Answers << TScriptedDialog::TAnswer{drFirst, {}, -1};
    if (c.Answer == QByteArrayLiteral("No")) Dialog.Cancel();
    Send(ProjectManager, msgCloseProject);
    EXPECT_EQ(DialogTexts(), QStringList{QStringLiteral("Really clear current project?")});
    EXPECT_EQ(Active()->Loaded(), !c.Cleared);
    // The item hears of the clearing with the project's index, and hears nothing when the user
    // declines.
    EXPECT_EQ(item->Log, c.Cleared ? QStringList{QStringLiteral("clear|0")} : QStringList());
  }
  // Cleared, the project keeps its settings and takes the next file.
  EXPECT_EQ(Value(Active(), QStringLiteral("Project Label")), QStringLiteral("Frühjahr"));
  Open(ProjectFile("b.plx"));
  // The emptied project is used again for b.plx, so the count stays at 1.
  EXPECT_EQ(ProjectManager->ProjectCount(), 1);

  // Of three projects, closing project 0 renumbers the others and activates the new first.
  Open(ProjectFile("c.plx"));
  Open(ProjectFile("d.plx"));
  EXPECT_EQ(close.text(), QStringLiteral("Close"));
  // Opening d.plx made project 2 active, so project 0, which holds b.plx, has to be activated
  // before it can be closed.
  Send(ProjectManager, msgManagerCommand, 0);
  item->Log.clear();
  Dialog.Shown.clear();
  Dialog.Answers << TScriptedDialog::TAnswer{drFirst, {}, -1};
  Send(ProjectManager, msgCloseProject);
  EXPECT_EQ(DialogTexts(), QStringList{QStringLiteral("Really close active project?")});
  ASSERT_EQ(ProjectManager->ProjectCount(), 2);
  EXPECT_EQ(Identities(), (QStringList{QStringLiteral("ProjectAgent-IX-0"),
                                       QStringLiteral("ProjectAgent-IX-1")}));
  // The name is built from the current index: c moves from 1 to 0 and d from 2 to 1.
  EXPECT_EQ(ProjectManager->Project(0)->Name(), QStringLiteral("[Project 0] c"));
  EXPECT_EQ(ProjectManager->Project(1)->Name(), QStringLiteral("[Project 1] d"));
  EXPECT_EQ(ProjectManager->ActiveProject(), ProjectManager->Project(0));
  EXPECT_EQ(Main.windowTitle(), QStringLiteral("PEMLA - [Project 0] c"));
  // Removing a project is logged as close, unlike the clear logged when the only project is
  // emptied.
  EXPECT_EQ(item->Log, QStringList{QStringLiteral("close|0")});
  // The files stay where they are.
  EXPECT_TRUE(QFileInfo::exists(HomePath() + QStringLiteral("/Projects/b.plx")));
}

// The line an item writes for values the user typed, as the project file holds it.
const QString TypedLine = QStringLiteral("\"12-345;;0;1;0;0\";1;2;42;4;");

TEST_F(TProjectManagerTest, UnsavedChangesAreSavedDiscardedOrKeptWhenTheProjectIsCleared) {
  TProjectItem* item = MakeItem("12-345");
  // The item adds this line whenever the project is saved, so finding it in the file shows that a
  // save took place.
  item->WriteOnSave = TypedLine;
  // Closing the dialog counts as cancel. The second answer discards the changes, the first saves
  // them, and both then clear the project.
  const struct {
    const char* Name;
    QList<int> Answers; // none: the dialog is closed
    bool Saved;
    bool Cleared;
  } cases[] = {
      {"closed", {}, false, false},
      {"cancel", {drThird}, false, false},
      {"no", {drSecond}, false, true},
      {"yes", {drFirst}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString file = ProjectFile("a.plx");
    // The first two rows leave the project loaded, so a file is opened only for the first row and
    // for the yes row, which follows the clearing by no.
    if (!Active()->Loaded()) {
      Open(file);
      EXPECT_FALSE(Active()->HasUnsavedChanges());
    }
    ASSERT_TRUE(Active()->Loaded());
    // Marks the project as changed without any real input; this is what makes closing ask about
    // saving.
    Active()->SeriesValuesEdited();
    Dialog.Shown.clear();
    for (const int answer : c.Answers)
      Dialog.Answers << TScriptedDialog::TAnswer{answer};
    Send(ProjectManager, msgCloseProject);
    // The save question takes the place of the plain one.
    ASSERT_EQ(Dialog.Shown.size(), 1);
    EXPECT_EQ(Dialog.Last().Caption, QStringLiteral("Clear Project"));
    EXPECT_EQ(Dialog.Last().Text,
              (QStringList{QStringLiteral("The project \"a\" has unsaved changes."),
                           QStringLiteral("Save them before clearing it?")}));
    EXPECT_EQ(ReadBytes(file).contains(TypedLine.toLatin1()), c.Saved);
    EXPECT_EQ(Active()->Loaded(), !c.Cleared);
    // The mark goes together with the content: it is gone after no as well as after yes, and it
    // stays after a cancel.
    EXPECT_EQ(Active()->HasUnsavedChanges(), !c.Cleared);
  }
}

TEST_F(TProjectManagerTest, ASaveThatFailsWhileClosingIsShownAndClosesOnlyWhenTheUserSaysSo) {
  TProjectItem* item = MakeItem("12-345");
  item->WriteOnSave = TypedLine;
  Open(ProjectFile("a.plx"));
  const QString b = ProjectFile("b.plx");
  Open(b);
  ASSERT_EQ(ProjectManager->ProjectCount(), 2);
  TProjectAgent* project = Active();
  project->SeriesValuesEdited();
  // While the items write, a folder takes the file's place: the file cannot be replaced.
  item->OnSave = [&b] {
    // The path itself becomes a folder with another one inside. A file cannot be renamed over a
    // folder that is not empty.
    QFile::remove(b);
    QDir().mkpath(b + QStringLiteral("/in the way"));
  };
  // The first answer says yes to saving; the second cancels the question that follows the failed
  // save.
  Dialog.Answers << TScriptedDialog::TAnswer{drFirst} << TScriptedDialog::TAnswer{drThird};
  Send(ProjectManager, msgCloseProject);
  ASSERT_EQ(Dialog.Shown.size(), 2);
  EXPECT_EQ(Dialog.Shown.at(0).Caption, QStringLiteral("Close Project"));
  EXPECT_EQ(Dialog.Shown.at(0).Text.value(1), QStringLiteral("Save them before closing it?"));
  // A reference into Dialog.Shown, valid until the list is cleared further down.
  const TScriptedDialog::TShown& failure = Dialog.Shown.at(1);
  EXPECT_EQ(failure.Caption, QStringLiteral("Close Project"));
  ASSERT_EQ(failure.Text.size(), 3);
  EXPECT_EQ(failure.Text.at(0), QStringLiteral("The project \"b\" could not be saved:"));
  EXPECT_TRUE(failure.Text.at(1).startsWith(b + QStringLiteral(": ")))
      << failure.Text.at(1).toStdString();
  // The path stands in front of the reason and must not be repeated within it.
  EXPECT_EQ(failure.Text.at(1).count(b), 1);
  EXPECT_EQ(failure.Text.at(2), QStringLiteral("Close it without saving?"));
  // Cancelled: the project stays open with its changes.
  EXPECT_EQ(ProjectManager->ProjectCount(), 2);
  EXPECT_EQ(Active(), project);
  EXPECT_TRUE(project->HasUnsavedChanges());

  // Saving again fails again; this time the user closes it without saving.
  ASSERT_TRUE(QDir(b).removeRecursively());
  ProjectFile("b.plx");
  Dialog.Shown.clear();
  // The same answer means two things here: save in the first dialog, close without saving in the
  // second.
  Dialog.Answers << TScriptedDialog::TAnswer{drFirst} << TScriptedDialog::TAnswer{drFirst};
  Send(ProjectManager, msgCloseProject);
  EXPECT_EQ(Dialog.Shown.size(), 2);
  EXPECT_EQ(ProjectManager->ProjectCount(), 1);
}

TEST_F(TProjectManagerTest, OpeningAFileIntoAProjectWithUnsavedChangesAsksToSaveThemFirst) {
  TProjectItem* item = MakeItem("12-345");
  item->WriteOnSave = TypedLine;
  const QString a = ProjectFile("a.plx");
  const QString typed = HomePath() + QStringLiteral("/Projects/typed.plx");
  TProjectAgent* project = Active();
  ASSERT_FALSE(project->Loaded());
  // A project without a file can have unsaved changes too, and then it is not simply filled with
  // the next file.
  project->SeriesValuesEdited();

  // Cancel opens nothing.
  Dialog.Answers << TScriptedDialog::TAnswer{drThird};
  Open(a);
  ASSERT_EQ(Dialog.Shown.size(), 1);
  EXPECT_EQ(Dialog.Last().Caption, QStringLiteral("Open Project"));
  EXPECT_EQ(Dialog.Last().Text.value(1),
            QStringLiteral("Save them before opening another project into it?"));
  // Nothing has changed after the cancel, so the second half goes on from the same project without
  // setting it up again.
  EXPECT_FALSE(project->Loaded());
  EXPECT_TRUE(project->HasUnsavedChanges());

  // Yes saves the new project under the file chosen, then reads the other file into it.
  NextDialogFile = typed;
  // The project has no file of its own yet, so saving asks for one and the file dialog returns
  // typed.plx.
  Dialog.Answers << TScriptedDialog::TAnswer{drFirst};
  Open(a);
  EXPECT_TRUE(ReadBytes(typed).contains(TypedLine.toLatin1()));
  EXPECT_EQ(ProjectManager->ProjectCount(), 1);
  EXPECT_TRUE(project->Loaded());
  // The project ends up with the opened file and not with typed.plx, because the save is finished
  // before a.plx is read.
  EXPECT_EQ(project->ProjectFile(), a);
  EXPECT_FALSE(project->HasUnsavedChanges());
}

TEST_F(TProjectManagerTest, RecentProjectsCompareNamesExactlyAndKeepTheirLength) {
  TSafeStringList* recent = ProjectManager->RecentProjects();
  QMenu reopen;
  ProjectManager->GUIComponentsRecentProjects()->AddControl(
      std::make_unique<TMenuActionHost>(&reopen));
  // The list grows to b, A, a; adding a again moves it to the front and gives a, b, A. The name in
  // capitals keeps its own entry.
  for (const char* file : {"/p/a.plx", "/p/A.plx", "/p/b.plx", "/p/a.plx"})
    ProjectManager->AddRecentProject(QLatin1String(file));
  EXPECT_EQ(recent->ToStringList(),
            (QStringList{QStringLiteral("/p/a.plx"), QStringLiteral("/p/b.plx"),
                         QStringLiteral("/p/A.plx")}));
  // The head again leaves the list as it is, even when it is too long.
  Slot(ProjectManager, QStringLiteral("Number of Recent Projects"))->LogicOff();
  // With the slot's logic off the new limit does not trim, which leaves three entries under a
  // limit of 2.
  Slot(ProjectManager, QStringLiteral("Number of Recent Projects"))->SetVInteger(2);
  ProjectManager->AddRecentProject(QStringLiteral("/p/a.plx"));
  EXPECT_EQ(recent->Count(), 3);
  // A lower number trims at once.
  Slot(ProjectManager, QStringLiteral("Number of Recent Projects"))->SetVInteger(1);
  // A limit of 1 keeps the head, the most recent file, and drops the rest.
  EXPECT_EQ(recent->ToStringList(), QStringList{QStringLiteral("/p/a.plx")});
  EXPECT_EQ(Value(ProjectManager, QStringLiteral("Recent Projects")), QStringLiteral("/p/a.plx"));

  // Reopen lists them; a click opens the file through the manager.
  const QString b = ProjectFile("b.plx");
  // The limit is still 1, so b.plx pushes out the entry before it and the menu shows a single
  // action.
  ProjectManager->AddRecentProject(b);
  // The menu is filled when it is about to show. It is never opened here, so the signal is sent by
  // hand.
  Q_EMIT reopen.aboutToShow();
  ASSERT_EQ(reopen.actions().size(), 1);
  EXPECT_EQ(reopen.actions().value(0)->text(), b);
  reopen.actions().value(0)->trigger();
  EXPECT_EQ(Active()->ProjectFile(), b);
  EXPECT_TRUE(Active()->Loaded());

  Send(ProjectManager, msgClearHistory);
  EXPECT_EQ(recent->Count(), 0);
  // Clearing the history empties the menu at once, without another aboutToShow.
  EXPECT_TRUE(reopen.actions().isEmpty());
}

TEST_F(TProjectManagerTest, OpenWithoutANameAsksForTheFile) {
  const QString a = ProjectFile("a.plx");
  // The empty project asks itself, in the library when its folder is not there.
  Send(ProjectManager, msgOpenProject);
  // The log entry holds the kind of dialog and its start folder; the last part is empty. No file
  // was set for the dialog, so it counts as cancelled.
  EXPECT_EQ(FileDialogs, QStringList{QStringLiteral("open|") + ProjectManager->LibraryFolder() +
                                     QLatin1Char('|')});
  EXPECT_FALSE(Active()->Loaded());
  NextDialogFile = a;
  Send(ProjectManager, msgOpenProject);
  EXPECT_TRUE(Active()->Loaded());
  // The chosen file went into the empty project, as it does when the message names the file.
  EXPECT_EQ(ProjectManager->ProjectCount(), 1);
  // A loaded project leaves the question to the manager; Cancel makes no project.
  FileDialogs.clear();
  NextDialogFile.clear();
  Send(ProjectManager, msgOpenProject);
  // The dialog starts in the same library folder as before, although a project with a file of its
  // own is now active.
  EXPECT_EQ(FileDialogs, QStringList{QStringLiteral("open|") + ProjectManager->LibraryFolder() +
                                     QLatin1Char('|')});
  EXPECT_EQ(ProjectManager->ProjectCount(), 1);
}

} // namespace
