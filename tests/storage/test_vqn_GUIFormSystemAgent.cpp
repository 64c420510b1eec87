// The system agent's window: pages and their sections, the forced external editor, the Run menu
// and the cascade of folder defaults in the window's copy.
#include "../gui/FormFakes.h"
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_System.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIAgentWindowFactory.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "storage/vqn_GUIFormSystemAgent.h"
#include "storage/vqn_SystemAgent.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <optional>

namespace {

// Drives the real window of a system agent while fakes stand in for the dialogs, the desktop, the
// main window and the user. SetUp installs the fakes and Open builds a new agent with its window.
// The tests then edit the window's slots through Copy and compare them with the agent's slots
// through Own. An edit in the copy stays there until DoOk carries it over, so many checks look at
// both sides. Menu items and the header are refreshed by hand with PopupRun or UpdateHeader before
// their state is read.
class TSystemAgentWindowTest : public TPemlaTest {
protected:
  // The sandbox is built after the base fixture is up and dropped before the base fixture goes
  // down, so the two nest. The services must be in place before Open, because showing the agent
  // makes its window through the factory.
  void SetUp() override {
    TPemlaTest::SetUp();
    ApplicationClosing = false;
    FSandbox.emplace();
    Services().DialogPresenter = &Dialog;
    Services().DesktopTool = &DesktopTool;
    Services().MainWindow = &Main;
    Services().UserAgent = &User;
    // Open casts the agent's GUI to this window class, so the factory has to know how to make it
    // before the first Show.
    Factory.RegisterWindow(&TGUIFormSystemAgent::MakeWindow);
    Services().AgentWindowFactory = &Factory;
    Main.setGeometry(100, 100, 1000, 700);
  }
  // The order matters: the agent goes first, then the objects waiting for deletion, and the
  // sandbox after both, so that nothing still alive works on folders that are gone.
  void TearDown() override {
    Container.reset();
    // Objects released with deleteLater wait for a DeferredDelete event. No event loop runs
    // between tests, so the events are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // User is a member of this fixture and dies with it, so the services must not keep its
    // address.
    Services().UserAgent = nullptr;
    FSandbox.reset();
    TPemlaTest::TearDown();
  }

  // The system agent shown in its window.
  TGUIFormSystemAgent* Open() {
    // The former agent is removed completely, with its deferred deletions, before a new one is
    // made. Window, Agent and any slot or action taken from them are invalid after a second Open.
    Container.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Container = std::make_unique<TAgentContainer>();
    Agent = TSystemAgent::Create(Container.get());
    Agent->Finalize();
    Agent->Show(0, false);
    // The cast gives null when the agent has no window or one of another class, which is why tests
    // check the result before they use Window.
    Window = qobject_cast<TGUIFormSystemAgent*>(Agent->GUI());
    return Window;
  }
  // Slot of the window's own list: a value set here is an unconfirmed edit.
  TSlot* Copy(const char* AName) const { return Window->Slots()->GetSlotByName(Q(AName)); }
  // Slot of the agent itself: it shows what is really in force, whatever the window holds.
  TSlot* Own(const char* AName) const { return Agent->Slots()->GetSlotByName(Q(AName)); }
  // The section headers listed on the active page.
  QStringList ListedHeaders() const {
    // Walks the slot list and keeps the headers that have a row in the editor. The names therefore
    // come in slot order, and a header without a row (negative index) is left out.
    QStringList headers;
    const TSlotList* copy = Window->Slots();
    for (qsizetype i = 0; i < copy->Count(); ++i) {
      const TSlot* slot = copy->GetSlot(int(i));
      if (slot->IsDataType(sviSlotDataType_Header) &&
          Window->SlotListEditor()->RowOfSlot(slot) >= 0)
        headers << slot->Name();
    }
    return headers;
  }
  // Counts up through the visible tabs until no page is returned, so a hidden page leaves no gap
  // in the captions.
  QStringList VisibleTabs() const {
    QStringList captions;
    for (int i = 0; QWidget* page = Window->PageOfVisibleTab(i); ++i)
      captions << Window->PageCaption(page);
    return captions;
  }
  // Sends the signal QMenu gives before it opens, so the items are brought up to date without a
  // menu on the screen. Call it again after each change of the file association, before the items
  // are read.
  void PopupRun() const { emit Window->PopupMenuRun()->aboutToShow(); }

  // Optional, so that SetUp and TearDown choose the moment it is made and removed; a plain member
  // would live as long as the fixture.
  std::optional<TDesktopSandbox> FSandbox;
  TRecordingDialog Dialog;
  TFakeDesktopTool DesktopTool;
  TFakeMainWindow Main;
  // The user is the administrator unless a test changes UserID, which has to happen before Open.
  TFakeUserAgent User{Q("1")};
  TGUIAgentWindowFactory Factory;
  // Resetting the container ends the agent's life; Agent and Window below are plain pointers and
  // do not keep anything alive.
  std::unique_ptr<TAgentContainer> Container;
  TSystemAgent* Agent{nullptr};
  TGUIFormSystemAgent* Window{nullptr};

private:
};

// Each case names the headers of a page in order, one slot that must have a row there and one from
// another page that must not. "Delimiter", for example, is missing on Folders and listed on Other.
TEST_F(TSystemAgentWindowTest, EachPageListsItsOwnSections) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Window->HelpContext(), 1000013);
  // No exchange for this agent; Admin only for the system administrator.
  EXPECT_EQ(VisibleTabs(),
            (QStringList{Q("Folders"), Q("User Interface"), Q("Other"), Q("Admin")}));
  EXPECT_EQ(Window->GetActivePage(), Window->PageFolders());

  const struct {
    QWidget* Page;
    QStringList Headers;
    const char* Listed;
    const char* Unlisted;
  } cases[] = {
      {Window->PageFolders(),
       {Q("Header User Data"), Q("Header Libraries"), Q("Header Repositories"),
        Q("Header System Folders"), Q("Header Development")},
       "Project Library",
       "Delimiter"},
      {Window->PageUserInterface(),
       {Q("Header GUI Number Format"), Q("Header Font"), Q("Header International"),
        Q("Header AutoSaveUserInterface")},
       "Font Size",
       "Proxy Host"},
      {Window->PageOther(), {Q("Header Remote"), Q("Header CSV")}, "Delimiter", "Library Folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Window->PageCaption(c.Page).toStdString());
    Window->SetActivePage(c.Page);
    EXPECT_EQ(Window->GetTabCaption(Window->TabControlPages()->currentIndex()),
              Window->PageCaption(c.Page));
    EXPECT_EQ(Window->HeaderLineText(), QString()) << "the tab names the page once";
    EXPECT_EQ(ListedHeaders(), c.Headers);
    EXPECT_GE(Window->SlotListEditor()->RowOfSlot(Copy(c.Listed)), 0);
    EXPECT_LT(Window->SlotListEditor()->RowOfSlot(Copy(c.Unlisted)), 0);
  }
  // The Admin page keeps the inherited rule: every section.
  Window->SetActivePage(Window->PageAdmin());
  // The three pages above have 5, 4 and 2 headers, which makes 11 here. A new section on one of
  // them changes this number too.
  EXPECT_EQ(ListedHeaders().size(), 11);
}

// MustShow is the rule and IsShown its result. Both are checked, as a forced editor has to stay
// open even when the user's optional switch is off.
TEST_F(TSystemAgentWindowTest, ExternalEditorIsForcedOpenExceptOnFolders) {
  ASSERT_NE(Open(), nullptr);
  TExternalSlotEditorControl* editor = Window->ExternalSlotEditorControl();
  const struct {
    QWidget* Page;
    const char* Slot;
    bool Forced;
  } cases[] = {
      {Window->PageFolders(), "User Data Folder", false},
      {Window->PageFolders(), "Header Libraries", false},
      {Window->PageUserInterface(), "Font Size", true},
      {Window->PageUserInterface(), "Header Font", true},
      {Window->PageOther(), "Delimiter", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Slot);
    // The page is changed first, because the slot to be selected belongs to the list of that page.
    Window->SetActivePage(c.Page);
    Window->SetActiveSlot(Copy(c.Slot));
    EXPECT_EQ(editor->MustShow(), c.Forced);
    // On Folders not even a header opens it by default: it would have nothing to show.
    EXPECT_EQ(editor->IsShown(), c.Forced);
    // Switching the optional editor off leaves a forced one open.
    editor->SetOptionalShow(false);
    EXPECT_EQ(editor->IsShown(), c.Forced);
  }
}

TEST_F(TSystemAgentWindowTest, ProjectFileItemsAreForTheAdministratorAndFollowTheRegistration) {
  const struct {
    const char* UserID;
    // The administrator comes last on purpose: the window of the final pass stays open and the
    // rest of the test works with it.
    bool Visible;
  } users[] = {{"2", false}, {"1", true}};
  for (const auto& u : users) {
    SCOPED_TRACE(u.UserID);
    User.UserID = Q(u.UserID);
    Open();
    PopupRun();
    EXPECT_EQ(Window->MIRunRegisterProjectFiles()->isVisible(), u.Visible);
    EXPECT_EQ(Window->MIRunUnregisterProjectFiles()->isVisible(), u.Visible);
  }
  // Taken after the loop, since each Open replaces the window and its actions.
  QAction* reg = Window->MIRunRegisterProjectFiles();
  QAction* unreg = Window->MIRunUnregisterProjectFiles();
  EXPECT_EQ(reg->statusTip(), Q("Connect *.plx files with PEMLA application"));
  EXPECT_EQ(unreg->statusTip(), Q("Disconnect *.plx files from PEMLA application"));
  // In a new sandbox nothing is registered for the extension, so connecting is offered and
  // disconnecting is not.
  EXPECT_TRUE(reg->isEnabled());
  EXPECT_FALSE(unreg->isEnabled());

  reg->trigger();
  EXPECT_EQ(GetFileAssociation(Q("plx")), Q("PEMLA Project File"));
  ASSERT_FALSE(Dialog.Texts.isEmpty());
  EXPECT_EQ(Dialog.Texts.last(), Q("PEMLA project files (*.plx) registered."));
  // The enabled states follow the registration when the menu is about to open, not when the action
  // has run.
  PopupRun();
  EXPECT_FALSE(reg->isEnabled());
  EXPECT_TRUE(unreg->isEnabled());

  unreg->trigger();
  EXPECT_TRUE(GetFileAssociation(Q("plx")).isEmpty());
  PopupRun();
  EXPECT_TRUE(reg->isEnabled());
  EXPECT_FALSE(unreg->isEnabled());

  // Another program's type under the extension is not ours to remove.
  ASSERT_TRUE(RegisterFileAssociation(Q(".plx"), Q("Other Project"), Q("Other Project"), 0, Q("%1"),
                                      Q("/usr/bin/other")));
  // Register stays available because the extension belongs to another type, and unregister is
  // closed for the same reason.
  PopupRun();
  EXPECT_TRUE(reg->isEnabled());
  EXPECT_FALSE(unreg->isEnabled());
}

// The action has two states to tell apart: hidden where creating folders makes no sense, and
// visible but disabled when no folder of the page is missing.
TEST_F(TSystemAgentWindowTest, CreateFoldersMakesMissingFoldersOfThePage) {
  ASSERT_NE(Open(), nullptr);
  QAction* create = Window->MIRunCreateFolders();
  const QString ini = Agent->IniFolder();
  const QString userXML = Agent->UserMetadataXMLFolder();
  // The agent makes its working folders at start, not the table folders; the unset development
  // folders count as none.
  ASSERT_FALSE(QFileInfo(userXML).isDir());
  // The state of the action is worked out here from the folders on disk. The test repeats the call
  // after each change, as it removes folders behind the window's back.
  Window->UpdateHeader();
  EXPECT_TRUE(create->isVisible());
  EXPECT_TRUE(create->isEnabled());
  create->trigger();
  EXPECT_TRUE(QFileInfo(userXML).isDir());
  EXPECT_TRUE(QFileInfo(Agent->SystemMetadataXMLFolder()).isDir());
  EXPECT_TRUE(Dialog.Texts.isEmpty());
  Window->UpdateHeader();
  EXPECT_TRUE(create->isVisible());
  EXPECT_FALSE(create->isEnabled());

  // A folder the agent had already made is taken away, so the action must notice a later loss as
  // well as folders that never existed.
  ASSERT_TRUE(QDir(ini).removeRecursively());
  Window->UpdateHeader();
  EXPECT_TRUE(create->isEnabled());
  // Not while the window holds unconfirmed values.
  Copy("Download Folder")->SetValue(HomePath() + Q("/Elsewhere"));
  Window->UpdateHeader();
  EXPECT_FALSE(create->isVisible());
  // Dropping the edit ends the unconfirmed state; the ini folder is still missing, so the action
  // comes back enabled.
  Window->RestoreSlots();
  Window->UpdateHeader();
  EXPECT_TRUE(create->isEnabled());
  create->trigger();
  EXPECT_TRUE(QFileInfo(ini).isDir());

  // No folder slots on the other pages.
  Window->SetActivePage(Window->PageUserInterface());
  Window->UpdateHeader();
  EXPECT_FALSE(create->isVisible());
}

// One edit runs down several levels: the data folder sets the repository folder, this sets the
// metadata folder, and this the XML folder, as in /Data/Repositories/Metadata/userXML.
TEST_F(TSystemAgentWindowTest, NewUserDataFolderMovesTheUserTreeInTheCopyUntilOk) {
  ASSERT_NE(Open(), nullptr);
  const QString home = HomePath();
  const QString data = home + Q("/Data");
  const QString formerLibrary = Own("Library Folder")->Value();
  // The trailing slash is part of the test: the expected values have a single separator, so
  // "/Data/" must give "/Data/Libraries" and not "/Data//Libraries".
  Copy("User Data Folder")->SetValue(data + Q("/"));

  const struct {
    const char* Slot;
    const char* Folder;
  } cases[] = {
      {"Library Folder", "/Libraries"},
      {"Project Library", "/Libraries/Projects"},
      {"Resource Library", "/Libraries/Resources"},
      {"Report Library", "/Libraries/Reports"},
      {"Model Library", "/Libraries/Models"},
      {"Repository Folder", "/Repositories"},
      {"User Metadata Folder", "/Repositories/Metadata"},
      {"User Metadata XML Folder", "/Repositories/Metadata/userXML"},
      {"User Metadata Backup Folder", "/Repositories/Metadata/Backups"},
      {"Ini Folder", "/Repositories/Ini"},
      {"Download Folder", "/Repositories/Downloads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Slot);
    EXPECT_EQ(Copy(c.Slot)->Value(), data + Q(c.Folder));
  }
  // Neither the system folders nor the agent follow yet.
  EXPECT_EQ(Copy("System Metadata Folder")->Value(), home + Q("/_system/Metadata"));
  EXPECT_EQ(Own("Library Folder")->Value(), formerLibrary);
  EXPECT_TRUE(Window->HasNewValues());

  // Ok hands the copied values to the agent. The folders of the new tree are then expected on disk
  // too, not merely in the slots.
  Window->DoOk();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Slot);
    EXPECT_EQ(Own(c.Slot)->Value(), data + Q(c.Folder));
  }
  EXPECT_EQ(Agent->IniFolder(), data + Q("/Repositories/Ini"));
  EXPECT_TRUE(QFileInfo(data + Q("/Repositories/Ini")).isDir());
  EXPECT_TRUE(QFileInfo(data + Q("/Repositories/Metadata/userXML")).isDir());
}

// The edit is taken over as a whole or not at all. One refused main folder brings back the twelve
// folders with a single message, not one for each folder.
TEST_F(TSystemAgentWindowTest,
       AMainFolderThatCannotBeMadeKeepsEveryFolderOfTheEditAtItsFormerPlace) {
  ASSERT_NE(Open(), nullptr);
  // A file where the new tree would need a folder: nothing below it can be made.
  const QString blocker = HomePath() + Q("/NotAFolder");
  {
    // A regular file in the path stops the creation whatever rights the user has; a folder without
    // write permission would not stop root.
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The edited folder comes first, followed by the eleven that the cascade fills from it. The
  // former values below are kept in the same order and compared by index.
  const char* folders[] = {"User Data Folder",
                           "Library Folder",
                           "Project Library",
                           "Resource Library",
                           "Report Library",
                           "Model Library",
                           "Repository Folder",
                           "User Metadata Folder",
                           "User Metadata XML Folder",
                           "User Metadata Backup Folder",
                           "Ini Folder",
                           "Download Folder"};
  QStringList former;
  for (const char* folder : folders)
    former << Own(folder)->Value();
  const QString formerIni = Agent->IniFolder();

  Copy("User Data Folder")->SetValue(blocker + Q("/Data"));
  // Makes sure the cascade reached the copy before Ok. Otherwise the former values found
  // afterwards would prove nothing.
  ASSERT_EQ(Copy("Download Folder")->Value(), blocker + Q("/Data/Repositories/Downloads"));
  // Cleared so that the count below covers the messages of DoOk alone.
  Dialog.Texts.clear();
  Window->DoOk();
  ASSERT_EQ(Dialog.Texts.size(), 1) << Dialog.Texts.join(Q("\n")).toStdString();
  EXPECT_TRUE(Dialog.Texts.first().endsWith(Q("The former setting will be restored.")))
      << Dialog.Texts.first().toStdString();
  for (int i = 0; i < int(std::size(folders)); ++i) {
    SCOPED_TRACE(folders[i]);
    EXPECT_EQ(Own(folders[i])->Value(), former[i]);
    // The copy goes back as well, so the window does not offer the refused folders for another Ok.
    EXPECT_EQ(Copy(folders[i])->Value(), former[i]);
  }
  EXPECT_EQ(Agent->IniFolder(), formerIni);
  // Nothing of the refused place reached the settings file.
  QFile ini(Agent->IniFile());
  // The settings file need not exist at this point; without it there is nothing to search.
  if (ini.open(QIODevice::ReadOnly)) EXPECT_FALSE(ini.readAll().contains("NotAFolder"));
}

// The cascade goes downwards from the edited folder: its parent keeps its value, as the repository
// folder does when the metadata folder is moved.
TEST_F(TSystemAgentWindowTest, FolderCascadeStartsAtTheEditedFolder) {
  ASSERT_NE(Open(), nullptr);
  const QString home = HomePath();
  const QString system = home + Q("/Sys");
  Copy("System Metadata Folder")->SetValue(system);
  EXPECT_EQ(Copy("System Metadata XML Folder")->Value(), system + Q("/systemXML"));
  EXPECT_EQ(Copy("System Metadata Backup Folder")->Value(), system + Q("/Backups"));

  const QString metadata = home + Q("/Meta");
  const QString repository = Copy("Repository Folder")->Value();
  Copy("User Metadata Folder")->SetValue(metadata);
  EXPECT_EQ(Copy("User Metadata XML Folder")->Value(), metadata + Q("/userXML"));
  EXPECT_EQ(Copy("Repository Folder")->Value(), repository);

  // A cleared folder leaves the folders below it alone.
  const QString library = Copy("Library Folder")->Value();
  Copy("User Data Folder")->SetValue(QString());
  EXPECT_EQ(Copy("Library Folder")->Value(), library);
}

TEST_F(TSystemAgentWindowTest, ConfigurationFitsTheScreenAndStaysResizableAtTheLargestFont) {
  ASSERT_NE(Open(), nullptr);
  // The available area leaves out panels and docks, so it can be smaller than the screen.
  const QRect area = Window->screen()->availableGeometry();
  // Made for a main window that reaches beyond the screen, it opens wholly inside the free area.
  Main.setGeometry(area.adjusted(-200, -100, 200, 100));
  {
    // A second window for the same agent, made directly and not through Show. The QPointer turns
    // null if the window is destroyed on its own, and deleting null does nothing.
    QPointer<QWidget> fresh = qobject_cast<QWidget*>(TGUIFormSystemAgent::MakeWindow(Agent));
    ASSERT_NE(fresh, nullptr);
    fresh->show();
    EXPECT_TRUE(area.contains(fresh->geometry()))
        << fresh->x() << "," << fresh->y() << " " << fresh->width() << "x" << fresh->height();
    delete fresh.data();
  }
  const auto fits = [&] {
    EXPECT_LE(Window->width(), area.width());
    EXPECT_LE(Window->height(), area.height());
    // The minimum must be strictly smaller than the area, so that there is room left to resize;
    // the size itself may fill the area.
    EXPECT_LT(Window->minimumWidth(), area.width());
    EXPECT_LT(Window->minimumHeight(), area.height());
  };
  fits();
  // The largest allowed font reaches the window: it keeps its size and the user can resize it.
  Own("Font Size")->SetVInteger(72);
  TAgentMessage message;
  message.ID = msgFontChanged;
  Window->MessageHandler(message);
  // Layout and resize events are still queued after the message. Without this the sizes would be
  // read too early.
  QCoreApplication::processEvents();
  EXPECT_EQ(Window->font().pointSize(), 72);
  fits();
  // A window that takes exactly its minimum size is neither fixed nor held larger by its contents.
  Window->resize(Window->minimumSize());
  EXPECT_EQ(Window->size(), Window->minimumSize());
}

TEST_F(TSystemAgentWindowTest, TheFontCellsShowTheFontInForceAfterAFontCommand) {
  ASSERT_NE(Open(), nullptr);
  Window->SetActivePage(Window->PageUserInterface());
  Window->SetActiveSlot(Copy("Font Size"));
  QLineEdit* edit = Window->ExternalEditors().EditNumericEditor;
  edit->clear();
  QTest::keyClicks(edit, Q("72"));
  QTest::keyClick(edit, Qt::Key_Return);
  // Return puts the size into the agent at once, without DoOk. Starting from 72 points, both
  // commands below are real changes: 72 to 9, then 9 to 14.
  ASSERT_EQ(Own("Font Size")->VInteger(), 72);
  const struct {
    int Option;
    int Size;
  } cases[] = {{0, 9}, {1, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Option);
    TAgentMessage message;
    message.ID = msgFontChanged;
    message.Option1 = c.Option;
    // The command goes to the agent, which sets its font; the open window has to follow without a
    // message from the test.
    Agent->MessageHandler(message);
    QCoreApplication::processEvents();
    const TSlotListEditor* editor = Window->SlotListEditor();
    const int row = editor->RowOfSlot(Copy("Font Size"));
    EXPECT_EQ(editor->Model()->CellText(row, TSlotListEditor::ColValue), QString::number(c.Size));
    // Nothing waits for Ok: the cells are no new values.
    EXPECT_FALSE(Window->HasNewValues());
    EXPECT_EQ(Copy("Font Name")->Value(), Own("Font Name")->Value());
  }
}

TEST_F(TSystemAgentWindowTest, UnderThePresentationFontEveryNameFitsItsColumnAndTheWindowGrows) {
  ASSERT_NE(Open(), nullptr);
  Main.setGeometry(Window->screen()->availableGeometry());
  Window->resize(600, 400);
  const QSize standard = Window->size();
  TAgentMessage message;
  message.ID = msgFontChanged;
  // Option1 = 1 asks the agent for the 14 point font. The second message, with 0, goes to the
  // window alone and tells it to adapt; sent to the agent, it would bring back 9 points.
  message.Option1 = 1;
  Agent->MessageHandler(message);
  message.Option1 = 0;
  Window->MessageHandler(message);
  QCoreApplication::processEvents();
  ASSERT_EQ(Window->font().pointSize(), 14);
  EXPECT_GT(Window->width(), standard.width());
  EXPECT_GT(Window->height(), standard.height());
  const TSlotListEditor* editor = Window->SlotListEditor();
  for (QWidget* page : {Window->PageFolders(), Window->PageUserInterface(), Window->PageOther()}) {
    Window->SetActivePage(page);
    QCoreApplication::processEvents();
    // Read again for each page, as the names and with them the needed width differ.
    const int column = editor->ColWidth(TSlotListEditor::ColCaption);
    for (int row = 0; row < editor->Model()->RowCount(); ++row) {
      const TSlot* slot = editor->SlotOfRow(row);
      if (!slot || slot->IsDataType(sviSlotDataType_Header)) continue;
      SCOPED_TRACE(slot->Name().toStdString());
      // Strictly smaller, so a name that fills its column to the last pixel already fails.
      EXPECT_LT(editor->fontMetrics().horizontalAdvance(
                    editor->Model()->CellText(row, TSlotListEditor::ColCaption)),
                column);
    }
  }
}

TEST_F(TSystemAgentWindowTest, AListNarrowedByHandWidensUnderALargerFontAsFarAsItsNamesAsk) {
  ASSERT_NE(Open(), nullptr);
  Main.setGeometry(Window->screen()->availableGeometry());
  Window->resize(700, 400);
  QCoreApplication::processEvents();
  QSplitter* content = Window->SplitterContent();
  // The new sizes add up to the old total. QSplitter spreads any difference over its panes, and
  // the left one would not get its 150 pixels.
  const int total = content->sizes().value(0) + content->sizes().value(1);
  content->setSizes({150, total - 150});
  TAgentMessage message;
  message.ID = msgFontChanged;
  message.Option1 = 1;
  Agent->MessageHandler(message);
  message.Option1 = 0;
  Window->MessageHandler(message);
  QCoreApplication::processEvents();
  ASSERT_EQ(Window->font().pointSize(), 14);
  // Scaled with the font alone it would stay too narrow for the names.
  EXPECT_GT(Window->PanelContentLeft()->width(), 150 * Window->FontScale() + 2);
  const TSlotListEditor* editor = Window->SlotListEditor();
  const int column = editor->ColWidth(TSlotListEditor::ColCaption);
  for (int row = 0; row < editor->Model()->RowCount(); ++row) {
    const TSlot* slot = editor->SlotOfRow(row);
    if (!slot || slot->IsDataType(sviSlotDataType_Header)) continue;
    SCOPED_TRACE(slot->Name().toStdString());
    EXPECT_LT(editor->fontMetrics().horizontalAdvance(
                  editor->Model()->CellText(row, TSlotListEditor::ColCaption)),
              column);
  }
}

// The first pass opens the window at the standard font and takes it to 72 points and back. The
// second opens it at 72, so its first step changes nothing and the way down is what counts.
TEST_F(TSystemAgentWindowTest, AWindowLeftOpenThroughTheLargestFontComesBackAsItWas) {
  // Read before the first change; each pass ends by setting this size again, so the next one
  // starts from it.
  const int standard = GlobalFont().pointSize();
  for (const bool openedLarge : {false, true}) {
    SCOPED_TRACE(openedLarge);
    if (openedLarge) GlobalFont().setPointSize(72);
    ASSERT_NE(Open(), nullptr);
    Main.setGeometry(Window->screen()->availableGeometry());
    Window->resize(700, 400);
    QCoreApplication::processEvents();
    const TSlotListEditor* editor = Window->SlotListEditor();
    const int row = editor->RowOfSlot(Copy("Project Library"));
    ASSERT_GE(row, 0);
    TAgentMessage message;
    message.ID = msgFontChanged;
    int rowHeight = editor->RowHeight(row);
    for (const int size : {72, standard}) {
      // At the second step the rows still have their height for 72 points, the one the final check
      // compares with.
      if (size == standard) rowHeight = editor->RowHeight(row);
      GlobalFont().setPointSize(size);
      Window->MessageHandler(message);
      QCoreApplication::processEvents();
    }
    // It keeps the size it had, not what the screen left of the large font's size scaled down.
    if (!openedLarge) {
      EXPECT_EQ(Window->height(), 400);
      EXPECT_GE(Window->width(), 700);
    }
    // Back at the standard font the rows are as low as a window opened there has them.
    EXPECT_LT(editor->RowHeight(row), rowHeight / 2);
  }
}

TEST_F(TSystemAgentWindowTest, TypedFontSizeOutsideTheLimitsIsRefusedWithItsMessage) {
  ASSERT_NE(Open(), nullptr);
  Window->SetActivePage(Window->PageUserInterface());
  Window->SetActiveSlot(Copy("Font Size"));
  const int size = Own("Font Size")->VInteger();
  QLineEdit* edit = Window->ExternalEditors().EditNumericEditor;
  const struct {
    const char* Typed;
    int Size;
    // The refused values, above 72 and below 8, come first because they expect the size from
    // before the typing. The accepted 12 replaces it and has to be last.
    bool Refused;
  } cases[] = {{"200", size, true}, {"6", size, true}, {"12", 12, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    Dialog.Texts.clear();
    edit->clear();
    QTest::keyClicks(edit, Q(c.Typed));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Own("Font Size")->VInteger(), c.Size);
    // The agent's slot and the global font are checked together: a refused value must not get
    // through to either.
    EXPECT_EQ(GlobalFont().pointSize(), c.Size);
    EXPECT_EQ(
        Dialog.Texts,
        c.Refused
            ? QStringList{Q(
                  "Value is out of range.|Allowed values: 8 to 72.|The former value is kept.")}
            : QStringList());
  }
}

} // namespace
