// The shared administration as its users reach it from the main window against a private MariaDB
// server: memberships and the division window, downloads by division, file sharing and the code
// schemes on the shipped tables of a fresh data folder.
#include "MainWindowOnServerFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Variables.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "shell/vqn_GUIFormMain.h"
#include "storage/admin/vqn_CodeAgent.h"
#include "storage/admin/vqn_DepotAgent.h"
#include "storage/admin/vqn_DivisionAgent.h"
#include "storage/admin/vqn_DivisionManager.h"
#include "storage/admin/vqn_GUIFormCodeAgent.h"
#include "storage/admin/vqn_GUIFormDepotAgent.h"
#include "storage/admin/vqn_GUIFormDivisionAgent.h"
#include "storage/remote/vqn_RemoteConnection.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/vqn_SystemAgent.h"
#include "storage/vqn_UserAgent.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The tests trigger the main window's named actions, leave scripted replies for its dialogs, and
// read the outcome from the server by SQL or from the local stores. StartWithSharedDatabase ends
// offline, so a test logs in itself, and GoOffline has to come between two users.
class TAdministrationTest : public TMainWindowOnServerTest {
protected:
  // The program started on a fresh data folder; the server set up with its administrator and
  // the analyst Ana (user 5), the shared tables made, division 3 run by Ana.
  void StartWithSharedDatabase() {
    Main = MakeGUIForm<TGUIFormMain>();
    // The scripted presenter is in place before the window is shown, so dialogs from then on are
    // answered by Script.
    Services().DialogPresenter = &Script;
    Main->show();
    ASSERT_FALSE(Main->CriticalError());
    SetUpSharedDatabase();
    // A fatal assertion leaves just the function it stands in, so a failure inside
    // SetUpSharedDatabase has to be asked for here before going on.
    if (HasFatalFailure()) return;
    QString error;
    GoOnline(Q("admin@example.org"), Q("admin"));
    // This has to run before the INSERT below, which needs the shared Division table on the
    // server.
    Main->Action(Q("ActionUpdateRemoteTableDefinitions"))->trigger();
    QString output;
    ASSERT_TRUE(RemoteServer()->RunClient(
        Q("admin@example.org"), Q("admin"),
        Q("INSERT INTO Division (ID, Name_EN, AdminID) VALUES (3, 'Energy', '5');"), output))
        << output.toStdString();
    // Ana starts as an applicant: division 3 is in DivisionPend, not in DivisionConf. The
    // memberships test begins from this state; the download test overwrites it.
    ASSERT_TRUE(RemoteServer()->Exec(
        {Q("UPDATE pemla_secret.User SET DivisionPend='3' WHERE ID=5")}, &error))
        << error.toStdString();
    GoOffline();
  }
  // The replies are laid down before the trigger because the dialogs ask for them while the action
  // runs. The login is asserted here, so a refused account shows up at this point.
  void GoOnline(const QString& AAccount, const QString& APassword) {
    UseAccount(AAccount, APassword);
    Script.Answer(QString());
    Script.Login(AAccount, APassword);
    Main->Action(Q("ActionChangeNetworkConnection"))->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(TUserAgent::Instance()->GetLoggedIn());
  }
  // The same action connects and disconnects, so this must be called while online; offline it
  // would start a connection instead.
  void GoOffline() {
    Main->Action(Q("ActionChangeNetworkConnection"))->trigger();
    QApplication::processEvents();
  }
  // The entries of a menu as the user sees them on opening it.
  static QStringList Entries(QMenu* AMenu) {
    // The menu is not really opened, so the signal is sent by hand to let its handlers fill or
    // update the entries before they are read. A null menu gives an empty list.
    if (AMenu) Q_EMIT AMenu->aboutToShow();
    QStringList texts;
    for (QAction* action : AMenu ? AMenu->actions() : QList<QAction*>())
      if (action->isVisible() && !action->isSeparator()) texts << action->text();
    return texts;
  }
  // A file that is missing or can't be opened gives empty bytes, just like an empty file, so
  // compare the result with content that is not empty.
  static QByteArray FileBytesOf(const QString& AFile) {
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

// One division is seen through two accounts: the administrator finds it offered in the menus, then
// Ana accepts her own application in its window. The outcome is read from the user's row on the
// server, not from the window.
TEST_F(TAdministrationTest, MembershipsOpenTheDivisionWhereItsAdministratorAcceptsApplicants) {
  StartWithSharedDatabase();
  GoOnline(Q("admin@example.org"), Q("admin"));
  QMenu* memberships = Main->Menu(Q("ActionMenuShowMemberships"));
  ASSERT_NE(memberships, nullptr);
  EXPECT_TRUE(Main->Action(Q("ActionMenuShowMemberships"))->isEnabled());
  EXPECT_TRUE(Entries(memberships).contains(Q("Energy")))
      << Entries(memberships).join(Q(",")).toStdString();
  EXPECT_TRUE(Entries(Main->Menu(Q("ActionMenuDownloadByDivision"))).contains(Q("Energy")));
  GoOffline();

  // Ana administers division 3 without being its member: she sees it, and accepts herself.
  GoOnline(Q("ana@example.org"), Q("ana"));
  TDivisionAgent* energy =
      dynamic_cast<TDivisionAgent*>(TDivisionManager::Instance()->Agents()->GetAgentByID(Q("3")));
  ASSERT_NE(energy, nullptr);
  // Hidden does not mean absent: the manager still holds the agent, so it can be found by its ID
  // and shown.
  EXPECT_TRUE(energy->Hidden());
  energy->Show(0, false);
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormDivisionAgent*>(energy->GUI());
  ASSERT_NE(window, nullptr);
  // Nothing checked: both Run items are off.
  window->PopupMenuRun()->aboutToShow();
  EXPECT_FALSE(window->MIRunAcceptApplications()->isEnabled());
  EXPECT_FALSE(window->MIRunDenyApplications()->isEnabled());
  // 5 is Ana's user ID, the row to accept among the applicants.
  energy->Slots()->GetSlotByName(Q("Applicants"))->SetVIDChecked(Q("5"), true);
  // The slot was changed directly, so the window has to take over its value. Then aboutToShow is
  // sent again, as the Run items are brought up to date when their menu opens.
  window->RestoreSlots();
  window->PopupMenuRun()->aboutToShow();
  ASSERT_TRUE(window->MIRunAcceptApplications()->isEnabled());
  // Taken before the trigger, while the applicant is still checked.
  SaveShot(window, Q("division_window.png"));
  window->MIRunAcceptApplications()->trigger();
  QApplication::processEvents();
  // The division has moved from pending to confirmed, giving "0,3" before the bar and nothing
  // after it. IFNULL is needed because CONCAT returns NULL as soon as one argument is NULL, and a
  // cleared DivisionPend may be NULL or empty.
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT CONCAT(DivisionConf, '|', IFNULL(DivisionPend, '')) "
                                    "FROM pemla_secret.User WHERE ID=5")),
            QStringList{Q("0,3|")});

  // Logged out, no division is offered.
  Main->Action(Q("ActionLogout"))->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(Main->Action(Q("ActionMenuShowMemberships"))->isEnabled());
  EXPECT_EQ(Entries(Main->Menu(Q("ActionMenuDownloadByDivision"))), QStringList());
}

// Two themes on the server differ just in their reading permission. Ana can read both, but the
// download by division 3 must bring the first and leave the second.
TEST_F(TAdministrationTest, DownloadByDivisionBringsWhatTheDivisionMayRead) {
  StartWithSharedDatabase();
  // Ana is a member of division 3; the administrator shares one theme with it and one with
  // everybody.
  QString error;
  // Replaces the pending application from the set-up with a confirmed membership in divisions 0
  // and 3.
  ASSERT_TRUE(RemoteServer()->Exec(
      {Q("UPDATE pemla_secret.User SET DivisionConf='0,3', DivisionPend='' WHERE ID=5")}, &error))
      << error.toStdString();
  QString output;
  // A permission names a division as D and its ID between commas: ',D3,' opens 1-900 to division 3
  // and ',D0,' opens 1-901 to division 0. Ana belongs to both.
  ASSERT_TRUE(RemoteServer()->RunClient(
      Q("admin@example.org"), Q("admin"),
      Q("INSERT INTO Theme (ID, Name_EN, PermRead) VALUES ('1-900', 'Grid', ',D3,'), "
        "('1-901', 'Weather', ',D0,');"),
      output))
      << output.toStdString();

  GoOnline(Q("ana@example.org"), Q("ana"));
  IRecordStore* themes = Services().Stores->GetUserProxyByTable(Q("Theme"));
  ASSERT_NE(themes, nullptr);
  // The theme must be absent before the download; otherwise finding it afterwards would prove
  // nothing about the menu entry.
  ASSERT_EQ(themes->Records()->GetByID(Q("1-900")), nullptr);
  QAction* energy = Entry(Main->Menu(Q("ActionMenuDownloadByDivision")), Q("Energy"));
  ASSERT_NE(energy, nullptr);
  energy->trigger();
  QApplication::processEvents();
  // Asserted rather than expected, because the next line dereferences the record.
  ASSERT_NE(themes->Records()->GetByID(Q("1-900")), nullptr);
  EXPECT_EQ(themes->Records()->GetByID(Q("1-900"))->Name(), Q("Grid"));
  // Readable by her, but not shared with the division: left where it is.
  EXPECT_EQ(themes->Records()->GetByID(Q("1-901")), nullptr);
}

// Goes through the depot window in two modes: it opens ready to download, then the slots switch it
// to deleting local files. The confirmation is cancelled, so the files must survive.
TEST_F(TAdministrationTest, FileSharingOpensOnTheResourcesAndAsksBeforeDeleting) {
  StartWithSharedDatabase();
  GoOnline(Q("admin@example.org"), Q("admin"));
  QAction* sharing = Main->Action(Q("ActionShowDepot"));
  ASSERT_TRUE(sharing->isEnabled());
  sharing->trigger();
  QApplication::processEvents();
  TDepotAgent* depot = TDepotAgent::Instance();
  ASSERT_NE(depot, nullptr);
  auto* window = qobject_cast<TGUIFormDepotAgent*>(depot->GUI());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetActivePage(), window->PageResources());
  EXPECT_EQ(window->ToolButtonRun()->text().trimmed(), Q("Download"));
  // The shipped example's resource is a library of its own.
  ASSERT_FALSE(depot->Blocks().empty());
  // front() needs at least one block, which the assertion before it ensures. Resources have
  // manager index 0, and the model test looks for index 2.
  EXPECT_EQ(depot->Blocks().front()->ManagerIndex, 0);
  SaveShot(window, Q("depot_resources.png"));

  // Three local files checked for deletion: the question counts them.
  const TLibraryBlock& block = *depot->Blocks().front();
  const QString folder = TDepotAgent::LibraryFolder(block.Library.data());
  ASSERT_FALSE(folder.isEmpty());
  const QStringList doomed{Q("2023-Q4=a.csv"), Q("2023-Q4=b.csv"), Q("2023-Q4=c.csv")};
  for (const QString& name : doomed) {
    // The file object ends with each pass of the loop, which closes the file, so all three are on
    // disk before RefreshUpload looks for them.
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  // Source false means the local side and true the server; Action false means delete and true
  // transfer. Both false therefore select deletion of local files, and the model test uses
  // false/true to upload and true/true to download.
  depot->Slots()->GetSlotByName(Q("Source"))->SetVBoolean(false);
  depot->Slots()->GetSlotByName(Q("Action"))->SetVBoolean(false);
  // Has to follow the writing of the files, since the loop below looks for them in the refreshed
  // LocalFiles.
  depot->RefreshUpload();
  // Files are checked by record ID; the names serve just to find the three rows among whatever
  // else the folder holds.
  TSlot* local = depot->Slots()->GetSlotByName(block.LocalSlot);
  for (qsizetype i = 0; i < block.LocalFiles->Count(); ++i)
    if (doomed.contains(block.LocalFiles->Records(i)->StrValuesByName(Q("Name"))))
      local->SetVIDChecked(block.LocalFiles->Records(i)->ID(), true);
  // The argument is the manager index, 0 for resources. Exactly three means that no other file of
  // the library is checked.
  ASSERT_EQ(depot->CountSelectedFiles(0), 3);
  // Carries the changed slots into the window, which turns the Run caption from Download to
  // Delete.
  window->RestoreSlots();
  EXPECT_EQ(window->ToolButtonRun()->text().trimmed(), Q("Delete"));
  // Emptied so that last() below can't find a dialog from an earlier step. The cancelling reply is
  // laid down before the trigger, as the question comes up during it.
  Script.Shown.clear();
  Script.Cancel();
  window->MIRunRun()->trigger();
  ASSERT_FALSE(Script.Shown.isEmpty());
  EXPECT_EQ(Script.Shown.last().Caption, Q("Confirmation"));
  EXPECT_TRUE(Script.Shown.last().Text.contains(Q("Really delete selected 3 files?")))
      << Script.Shown.last().Text.join(Q("/")).toStdString();
  // The cancelled question must leave the file in place.
  EXPECT_TRUE(QFileInfo::exists(folder + Q("/2023-Q4=a.csv")));

  // "Download All Files" from the menu takes every readable depot file (none yet).
  Main->Action(Q("ActionDepotDownloadAll"))->trigger();
  QApplication::processEvents();
  // The mode is what can be checked while the depot holds no files. Source was set to the local
  // side above, so the menu action has to switch it back.
  EXPECT_TRUE(depot->DownloadMode());
}

// Both users work in the same data folder of one running program. The second one's machine is
// imitated by removing the local file between the upload and the download.
TEST_F(TAdministrationTest, AModelTemplateGoesUpFromOneUserAndComesDownToAnother) {
  StartWithSharedDatabase();
  // The shipped trial model, readable by everybody here and on the server.
  QString output;
  // The server row gets ID 0, the RecordID expected in the depot row after the upload.
  ASSERT_TRUE(RemoteServer()->RunClient(
      Q("admin@example.org"), Q("admin"),
      Q("INSERT INTO Model (ID, Name_EN, PermRead) VALUES ('0', 'Trial Model', ',D0,');"), output))
      << output.toStdString();
  GoOnline(Q("admin@example.org"), Q("admin"));
  TDepotAgent* depot = TDepotAgent::Instance();
  ASSERT_NE(depot, nullptr);
  // Looks the block up anew on each call, because a refresh or a new login may change the depot's
  // blocks. The result belongs to the depot and is null when there is no model library.
  const auto modelBlock = [depot]() -> const TLibraryBlock* {
    for (const auto& block : depot->Blocks())
      if (block->ManagerIndex == 2) return block.get();
    return nullptr;
  };
  ASSERT_NE(modelBlock(), nullptr);
  TAgent* model = modelBlock()->Library.data();
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->Definition(), nullptr);
  model->Definition()->SetPermRead(Q(",D0,"));
  // The template folder lies in the model library of the settings.
  const QString folder = TDepotAgent::LibraryFolder(model);
  ASSERT_FALSE(folder.isEmpty());
  // The folder must lie below the one set in the "Model Library" slot; a path elsewhere would fail
  // here before anything is written.
  ASSERT_TRUE(
      folder.startsWith(model->Manager()->Slots()->GetSlotByName(Q("Model Library"))->VFolder()))
      << folder.toStdString();
  // mkpath also succeeds when the folder already exists.
  ASSERT_TRUE(QDir().mkpath(folder));
  // The CRLF line ends are kept as they are because the file is opened without text mode, so the
  // final comparison is byte for byte.
  const QByteArray program = "' trial model\r\nequation eq_y.ls y c\r\n";
  {
    // The inner block closes the file, which puts its content on disk before RefreshUpload reads
    // the folder.
    QFile file(folder + Q("/trial.prg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(program);
  }
  TSlotList* depotSlots = depot->Slots();
  depotSlots->GetSlotByName(Q("Source"))->SetVBoolean(false);
  depotSlots->GetSlotByName(Q("Action"))->SetVBoolean(true);
  depotSlots->GetSlotByName(Q("Sync Reading Permission with Metadata"))->SetVBoolean(false);
  // Domain 0 corresponds to the ',D0,' expected in the depot row.
  depotSlots->GetSlotByName(Q("Reading Permission Domain"))->SetValue(Q("0"));
  depot->RefreshUpload();
  const TLibraryBlock* block = modelBlock();
  // The new template must be the only local file, as the next step checks the record at index 0
  // without looking at its name.
  ASSERT_EQ(block->LocalFiles->Count(), 1);
  depotSlots->GetSlotByName(block->LocalSlot)
      ->SetVIDChecked(block->LocalFiles->Records(0)->ID(), true);
  InfoCenter().ClearInfos(nullptr, -1);
  // 2 is the manager index of the models. The upload is called on the agent itself, without the
  // window or its Run item.
  depot->UploadFiles(2);
  // Name, record ID and permission are joined by colons: "trial.prg", "0" and ",D0," give
  // "trial.prg:0:,D0,". A list of one also shows that exactly one row was written.
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT CONCAT(Name, ':', RecordID, ':', PermRead) FROM "
                                    "pemla_data.Depot")),
            QStringList{Q("trial.prg:0:,D0,")});

  // Ana, with the template gone from her folder, takes it down from the depot.
  GoOffline();
  // Without this the last comparison would succeed on the file the upload left behind, even if the
  // download did nothing.
  ASSERT_TRUE(QFile::remove(folder + Q("/trial.prg")));
  GoOnline(Q("ana@example.org"), Q("ana"));
  Main->Action(Q("ActionRemoteSnapshot"))->trigger();
  QApplication::processEvents();
  depotSlots->GetSlotByName(Q("Source"))->SetVBoolean(true);
  depotSlots->GetSlotByName(Q("Action"))->SetVBoolean(true);
  // Fetched again because the user has changed since the pointer was taken.
  block = modelBlock();
  ASSERT_NE(block, nullptr);
  TSlot* remote = depotSlots->GetSlotByName(block->RemoteSlot);
  ASSERT_TRUE(remote->Enabled());
  remote->CheckAll();
  // CheckAll took everything on offer, so a count of 1 shows that the depot offers Ana just the
  // uploaded template.
  ASSERT_EQ(depot->CountSelectedFiles(2), 1);
  depot->DownloadFiles(2);
  // A file that did not arrive reads as empty bytes and so differs from the program text.
  EXPECT_EQ(FileBytesOf(folder + Q("/trial.prg")), program);
}

// Runs without StartWithSharedDatabase and without a login: the scheme is made, filled and applied
// on the local tables alone.
TEST_F(TAdministrationTest, CodeSchemesShowTheShippedActivitiesAndApplyAScheme) {
  Main = MakeGUIForm<TGUIFormMain>();
  Services().DialogPresenter = &Script;
  Main->show();
  ASSERT_FALSE(Main->CriticalError());
  Main->Action(Q("ActionShowCodeSchemes"))->trigger();
  QApplication::processEvents();
  TCodeAgent* codes = TCodeAgent::Instance();
  ASSERT_NE(codes, nullptr);
  auto* window = qobject_cast<TGUIFormCodeAgent*>(codes->GUI());
  ASSERT_NE(window, nullptr);
  // The same category number, 35, is passed to UpdateCode below.
  EXPECT_EQ(codes->CategoryID(), 35);
  IRecordStore* activities = codes->CategoryStore();
  ASSERT_NE(activities, nullptr);
  // At least two activities are needed: one gets a code in the scheme and the other does not.
  ASSERT_GT(activities->Records()->Count(), 1);
  ASSERT_NE(window->CodeTree()->Records(), nullptr);
  // Just the first two columns are compared, so further ones may follow.
  EXPECT_EQ(window->CodeTree()->ColumnCaptions().mid(0, 2),
            (QStringList{Q("Scheme Code"), Q("Name")}));
  EXPECT_EQ(window->GetActivePage(), window->PageEditor());
  EXPECT_FALSE(window->PageTabVisible(window->PageDesign()));
  EXPECT_EQ(window->ToolButtonRun()->text().trimmed(), Q("Apply"));
  SaveShot(window, Q("code_schemes.png"));

  // A scheme with a code for the first activity.
  IStoreDirectory* stores = Services().Stores;
  IRecordStore* schemes = stores->GetProxyAllByTable(Q("CodeScheme"));
  ASSERT_NE(schemes, nullptr);
  TRecord* scheme = nullptr;
  QString error;
  // MakeRecord hands the new record back through the second argument and the reason for a failure
  // through the third.
  ASSERT_TRUE(schemes->MakeRecord(nullptr, scheme, error)) << error.toStdString();
  scheme->SetValuesByName(Q("Name_EN"), Q("National"));
  // UpdateCode takes no scheme, so the one to write to has to be chosen in this slot first.
  codes->Slots()->GetSlotByName(Q("Scheme"))->SetVRecord(scheme);
  ASSERT_EQ(codes->SchemeID(), scheme->ID());
  TRecord* first = activities->Records()->Records(0);
  TRecord* second = activities->Records()->Records(1);
  codes->UpdateCode(first, 35, Q("N-01"));
  // Counted after the first call, so that the repeated call below can be shown to add no row.
  const qsizetype made = stores->GetProxyAllByTable(Q("Code"))->Records()->Count();
  // The same code again sends nothing and makes nothing.
  codes->UpdateCode(first, 35, Q("N-01"));
  EXPECT_EQ(stores->GetProxyAllByTable(Q("Code"))->Records()->Count(), made);
  // A stale code on an activity the scheme says nothing about. Applying the scheme must clear it,
  // while the first activity gets N-01.
  second->SetValuesByName(Q("Code"), Q("old"));
  window->MIRunApplyScheme()->trigger();
  QApplication::processEvents();
  EXPECT_EQ(first->StrValuesByName(Q("Code")), Q("N-01"));
  EXPECT_EQ(second->StrValuesByName(Q("Code")), QString());
}

// The administrator uploads a scheme from one page and Ana downloads it from another. In between,
// the local schemes and codes are removed, so what she ends up with must come from the server.
TEST_F(TAdministrationTest, CodeSchemesGoUpAndComeDownOnTheirOwnPages) {
  StartWithSharedDatabase();
  Main->Action(Q("ActionShowCodeSchemes"))->trigger();
  QApplication::processEvents();
  TCodeAgent* codes = TCodeAgent::Instance();
  ASSERT_NE(codes, nullptr);
  // The window is kept across a logout and a new login. QPointer turns null if it is deleted
  // meanwhile, which is asserted before the window is used again.
  QPointer<TGUIFormCodeAgent> window = qobject_cast<TGUIFormCodeAgent*>(codes->GUI());
  ASSERT_NE(window, nullptr);
  // Offline nothing is exchanged.
  EXPECT_FALSE(window->PageTabVisible(window->PageDownload()));
  EXPECT_FALSE(window->PageTabVisible(window->PageUpload()));
  EXPECT_FALSE(window->PageTabVisible(window->PageExchange()));

  GoOnline(Q("admin@example.org"), Q("admin"));
  IStoreDirectory* stores = Services().Stores;
  IRecordStore* schemes = stores->GetUserProxyByTable(Q("CodeScheme"));
  IRecordStore* codeRows = stores->GetUserProxyByTable(Q("Code"));
  ASSERT_TRUE(schemes && codeRows);
  TRecord* scheme = nullptr;
  QString error;
  ASSERT_TRUE(schemes->MakeRecord(nullptr, scheme, error)) << error.toStdString();
  scheme->SetValuesByName(Q("Name_EN"), Q("National"));
  // Copied because the record itself is removed below, while its ID is still needed to find the
  // scheme on the server and after the download.
  const QString schemeID = scheme->ID();
  codes->Slots()->GetSlotByName(Q("Scheme"))->SetVRecord(scheme);
  const TRecord* activity = codes->CategoryStore()->Records()->Records(0);
  const QString activityID = activity->ID();
  codes->UpdateCode(activity, 35, Q("N-01"));
  // These slots are set on the agent before RestoreSlots, which brings the window up to date with
  // them.
  codes->Slots()->GetSlotByName(Q("Upload Records"))->SetValue(schemeID);
  codes->Slots()->GetSlotByName(Q("Modify Reading Permission"))->SetVBoolean(true);
  codes->Slots()->GetSlotByName(Q("Reading Permission Domain"))->SetValue(Q("0"));
  window->RestoreSlots();
  window->SetActivePage(window->PageUpload());
  QApplication::processEvents();
  EXPECT_TRUE(window->PageTabVisible(window->PageDownload()));
  EXPECT_TRUE(window->PageTabVisible(window->PageUpload()));
  // The permissions sent along are set on this page only.
  const auto listed = [&window](const char* ASlot) {
    const TSlot* slot = window->Slots()->GetSlotByName(QLatin1String(ASlot));
    return slot && window->SlotListEditor()->RowOfSlot(slot) >= 0;
  };
  EXPECT_TRUE(listed("Header Reading Permission"));
  EXPECT_TRUE(listed("Upload Records"));
  EXPECT_FALSE(listed("Download Records"));
  EXPECT_FALSE(listed("Header View"));
  // The exchange buttons follow the page: here the download button is hidden and the upload button
  // shown.
  EXPECT_FALSE(window->ToolButtonExchangeDownload()->isVisible());
  ASSERT_TRUE(window->ToolButtonExchangeUpload()->isVisible());
  // click() does nothing on a disabled button, so this is asserted first; otherwise the failure
  // would appear later as missing rows on the server.
  ASSERT_TRUE(window->ToolButtonExchangeUpload()->isEnabled());
  SaveShot(window, Q("code_schemes_upload.png"));
  window->ToolButtonExchangeUpload()->click();
  QApplication::processEvents();
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT Name_EN FROM pemla_data.CodeScheme")),
            QStringList{Q("National")});
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT Code FROM pemla_data.Code")), QStringList{Q("N-01")});

  // Ana, on a machine without the scheme, takes it down from the Download page.
  GoOffline();
  // Takes the record at index 0 until the store is empty, since removing one moves the next to the
  // front.
  for (IRecordStore* store : {codeRows, schemes})
    while (store->Records()->Count() > 0)
      store->Records()->RemoveRecord(store->Records()->Records(0));
  GoOnline(Q("ana@example.org"), Q("ana"));
  ASSERT_NE(window, nullptr);
  window->SetActivePage(window->PageDownload());
  QApplication::processEvents();
  // Snap reads the server's schemes and codes; she checks the one she wants.
  ASSERT_TRUE(window->ToolButtonExchangeSnap()->isVisible());
  window->ToolButtonExchangeSnap()->click();
  QApplication::processEvents();
  const TSlot* offered = codes->Slots()->GetSlotByName(Q("Download Records"));
  ASSERT_NE(offered->RecordValueList(), nullptr);
  // After Snap the scheme must be among the records on offer, though it is gone from the local
  // store.
  ASSERT_NE(offered->RecordValueList()->GetByID(schemeID), nullptr);
  codes->Slots()->GetSlotByName(Q("Download Records"))->SetValue(schemeID);
  window->RestoreSlots();
  QApplication::processEvents();
  ASSERT_TRUE(window->ToolButtonExchangeDownload()->isVisible());
  ASSERT_TRUE(window->ToolButtonExchangeDownload()->isEnabled());
  // The permission row listed on the Upload page must be gone on this one.
  EXPECT_FALSE(listed("Header Reading Permission"));
  SaveShot(window, Q("code_schemes_download.png"));
  window->ToolButtonExchangeDownload()->click();
  QApplication::processEvents();
  ASSERT_NE(schemes->Records()->GetByID(schemeID), nullptr);
  // Just the scheme was chosen, yet its code must have come along: the lookup by scheme, category
  // 35 and activity gives N-01.
  EXPECT_EQ(codes->SchemeCode(schemeID, 35, activityID), Q("N-01"));
}

// Triggers the same "New Account" action in three situations: offline on an empty server, online
// as the new administrator, and offline again once the server is set up. The caption of the first
// dialog tells which way the action went.
TEST_F(TAdministrationTest, TheFirstAdministratorIsSetUpFromTheMenuOnAFreshServer) {
  // A fresh installation: the settings file names the server and the administrator to be, who
  // has no server account yet; the server holds nothing of PEMLA.
  for (const char* name :
       {"PEMLA_DB_HOST", "PEMLA_DB_PORT", "PEMLA_DB_NAME", "PEMLA_DB_USER", "PEMLA_DB_PASSWORD"})
    qunsetenv(name);
  // The environment variables are unset before the window is made, so that the settings file
  // written below decides which server is used.
  Main = MakeGUIForm<TGUIFormMain>();
  Services().DialogPresenter = &Script;
  Main->show();
  ASSERT_FALSE(Main->CriticalError());
  const QString settings = TRemoteSettings::ConfigFile();
  WriteBytes(settings, "Host=127.0.0.1\nPort=" + QByteArray::number(RemoteServer()->Port()) +
                           "\nDatabase=pemla\nUser=admin@example.org\nPassword=admin\n");
  // The file holds a password, so reading and writing are left to its owner alone.
  ASSERT_TRUE(QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  QApplication::processEvents();
  // Joins the dialogs shown so far, one to a line, as the message of a failing check. A streamed
  // message is evaluated just when its assertion fails.
  const auto shownText = [this] {
    QStringList shown;
    for (const auto& dialog : Script.Shown)
      shown << dialog.Caption + Q(": ") + dialog.Text.join(Q(" / "));
    return shown.join(Q("\n")).toStdString();
  };

  // Offline, "New Account" offers the set-up.
  QAction* newAccount = Main->Action(Q("ActionNewAccount"));
  ASSERT_FALSE(TSystemAgent::Instance()->GetOnline());
  ASSERT_TRUE(newAccount->isEnabled());
  Script.Shown.clear();
  // The replies stand in the order they are needed: first the login of the server's own
  // administrator, then the account of the administrator to be, and last that account's password
  // once more.
  Script.Login(RemoteServer()->Administrator(), RemoteServer()->Password());
  Script.Login(Q("admin@example.org"), Q("admin"));
  Script.Answer(Q("admin"));
  newAccount->trigger();
  QApplication::processEvents();
  ASSERT_FALSE(Script.Shown.isEmpty());
  EXPECT_EQ(Script.Shown.first().Caption, Q("Set up shared database")) << shownText();
  ASSERT_TRUE(Remote()->Connected()) << shownText();
  EXPECT_TRUE(TSystemAgent::Instance()->GetOnline());
  EXPECT_TRUE(TUserAgent::Instance()->GetLoggedIn());
  // The administrator made by the set-up is the first user, with ID 1.
  EXPECT_EQ(TUserAgent::Instance()->GetUserID(), Q("1"));
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT Name_EN FROM pemla_data.Division WHERE ID=0")),
            QStringList{Q("All users")});
  const QByteArray kept = ReadBytes(settings);
  EXPECT_TRUE(kept.contains("User=admin@example.org\n"));
  // The server administrator's password was typed in during the set-up and must not end up in the
  // settings file, which still names the account it started with.
  EXPECT_FALSE(kept.contains(RemoteServer()->Password().toUtf8()));

  // At once, the administrator makes a member's account: the set-up is not offered again.
  ASSERT_TRUE(newAccount->isEnabled());
  // Cleared so that first() below is the first dialog of this run and not the set-up dialog from
  // before.
  Script.Shown.clear();
  Script.Login(Q("ana@example.org"), Q("ana"));
  Script.Answer(Q("ana"));
  Script.Answer(QString(), 0);
  newAccount->trigger();
  QApplication::processEvents();
  ASSERT_FALSE(Script.Shown.isEmpty());
  EXPECT_EQ(Script.Shown.first().Caption, Q("Create user account")) << shownText();
  // The new account is looked up on the server, where it must have the role of an analyst.
  EXPECT_EQ(RemoteServer()->Query(
                Q("SELECT Role FROM pemla_secret.Account WHERE Account='ana@example.org'")),
            QStringList{Q("analyst")});

  // Offline on a server that is set up, nobody is asked for the server's administrator.
  GoOffline();
  ASSERT_FALSE(Remote()->Connected());
  ASSERT_TRUE(newAccount->isEnabled());
  // No replies are laid down this time, because just the caption of the first dialog matters.
  Script.Shown.clear();
  newAccount->trigger();
  QApplication::processEvents();
  ASSERT_FALSE(Script.Shown.isEmpty());
  EXPECT_NE(Script.Shown.first().Caption, Q("Set up shared database")) << shownText();
}

} // namespace
