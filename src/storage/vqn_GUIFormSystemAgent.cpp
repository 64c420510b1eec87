/*
 * Turns the system agent's slots into pages and keeps dependent folders in step. A slot's section
 * decides which of the three pages set up here lists it; other pages keep the inherited choice,
 * and the active page also decides whether an external editor opens. A changed folder slot is
 * looked up in a cascade table, and the folders below it are rewritten through their slots, which
 * can set off the next level. Two Run menu commands send the agent one message with 1 or 0; they
 * show for system administrators only, and the current file association decides which is enabled.
 */
#include "storage/vqn_GUIFormSystemAgent.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_System.h"
#include "core/system/vqn_Services.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// Compared exactly, letter case included, with the type the system reports for plx; any other
// answer counts as not registered.
const QString FormSystemAgentProjectFileType = QStringLiteral("PEMLA Project File");

// The three lists are matched against a slot's whole section name, case-sensitively. A slot whose
// section is in none of them appears on none of these three pages.
const QStringList FolderSections = {
    QStringLiteral("Header User Data"), QStringLiteral("Header Libraries"),
    QStringLiteral("Header Repositories"), QStringLiteral("Header System Folders"),
    QStringLiteral("Header Development")};
const QStringList UserInterfaceSections = {
    QStringLiteral("Header GUI Number Format"), QStringLiteral("Header Font"),
    QStringLiteral("Header International"), QStringLiteral("Header AutoSaveUserInterface")};
const QStringList OtherSections = {QStringLiteral("Header Remote"), QStringLiteral("Header CSV")};

// The folders that follow an edited folder: slot name and the name below the edited folder.
struct TFolderDefault {
  // Null marks an unused entry of a cascade row and ends the walk over it.
  const char* Slot{nullptr};
  const char* Name{nullptr};
};

// Each row rewrites up to four slots, and a rewritten slot may be the edited one of another row,
// as "Library Folder" is. Rows must not lead back to a folder above them, or an edit would keep
// setting itself off.
const struct {
  const char* Edited;
  TFolderDefault Rewritten[4];
} FolderCascade[] = {
    {"User Data Folder", {{"Library Folder", "Libraries"}, {"Repository Folder", "Repositories"}}},
    {"Library Folder",
     {{"Project Library", "Projects"},
      {"Resource Library", "Resources"},
      {"Report Library", "Reports"},
      {"Model Library", "Models"}}},
    {"Repository Folder",
     {{"User Metadata Folder", "Metadata"},
      {"Ini Folder", "Ini"},
      {"Download Folder", "Downloads"}}},
    {"User Metadata Folder",
     {{"User Metadata XML Folder", "userXML"}, {"User Metadata Backup Folder", "Backups"}}},
    {"System Metadata Folder",
     {{"System Metadata XML Folder", "systemXML"}, {"System Metadata Backup Folder", "Backups"}}},
};

// The menu owns the action, so callers keep the pointer without freeing it.
QAction* AddItem(QMenu* AMenu, const char* AName, const QString& ACaption, const QString& AHint) {
  QAction* item = AMenu->addAction(ACaption);
  item->setObjectName(QString::fromLatin1(AName));
  item->setToolTip(AHint);
  item->setStatusTip(AHint);
  return item;
}

bool ProjectFilesRegistered() {
  return GetFileAssociation(QStringLiteral("plx")) == FormSystemAgentProjectFileType;
}

} // namespace

TGUIFormSystemAgent::TGUIFormSystemAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormSystemAgent"));
  SetPageCaption(PageDesign(), QStringLiteral("Folders"));
  FPageUserInterface = new QWidget(PageControlPages());
  FPageUserInterface->setObjectName(QStringLiteral("PageUserInterface"));
  FPageOther = new QWidget(PageControlPages());
  FPageOther->setObjectName(QStringLiteral("PageOther"));
  // Right after "Folders", ahead of the inherited Exchange and Admin pages.
  const int folders = PageIndexOf(PageDesign());
  // The second index counts on the first page being in place: with Folders at 0, these two land at
  // 1 and 2.
  InsertPage(folders + 1, FPageUserInterface, QStringLiteral("User Interface"));
  InsertPage(folders + 2, FPageOther, QStringLiteral("Other"));

  QMenu* run = PopupMenuRun();
  FMIRunRegisterProjectFiles =
      AddItem(run, "MIRunRegisterProjectFiles", QStringLiteral("Register Project Files"),
              QStringLiteral("Connect *.plx files with PEMLA application"));
  FMIRunUnregisterProjectFiles =
      AddItem(run, "MIRunUnregisterProjectFiles", QStringLiteral("Unregister Project Files"),
              QStringLiteral("Disconnect *.plx files from PEMLA application"));
  // Both stay hidden until ConfigureRunMenu finds a system administrator.
  FMIRunRegisterProjectFiles->setVisible(false);
  FMIRunUnregisterProjectFiles->setVisible(false);
  connect(FMIRunRegisterProjectFiles, &QAction::triggered, this,
          [this] { RegisterProjectFiles(); });
  connect(FMIRunUnregisterProjectFiles, &QAction::triggered, this,
          [this] { UnregisterProjectFiles(); });
  // The association can change while the window is open, so it is asked for again each time the
  // menu opens.
  connect(run, &QMenu::aboutToShow, this, [this] { RunMenuPopup(); });

  // Room for full folder paths in the value column.
  resize(1120, 620);
  SplitterContent()->setSizes({600, 520});
}

// The cast also turns a null agent into a nil answer, and accepts classes derived from
// TSystemAgent.
QObject* TGUIFormSystemAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TSystemAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormSystemAgent>(AAgent);
}

void TGUIFormSystemAgent::InitHelpContext() {
  SetHelpContext(1000013);
}

void TGUIFormSystemAgent::RegisterProjectFiles() {
  SendToAgent(msgRegisterProjectFiles, 1);
}

// The same message as for registering; only the 0 in place of 1 tells the agent to undo it.
void TGUIFormSystemAgent::UnregisterProjectFiles() {
  SendToAgent(msgRegisterProjectFiles, 0);
}

// Visibility has to be set before RunMenuPopup is called, because that method leaves at once while
// the register item is hidden. Without a user agent the user counts as no administrator.
void TGUIFormSystemAgent::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  if (!FMIRunRegisterProjectFiles) return;
  const IUserAgent* user = Services().UserAgent;
  const bool sysAdmin = user && user->GetIsSysAdmin();
  FMIRunRegisterProjectFiles->setVisible(sysAdmin);
  FMIRunUnregisterProjectFiles->setVisible(sysAdmin);
  RunMenuPopup();
}

// Looking at the register item alone is enough, as both items are shown and hidden together. Of
// the two, exactly one ends up enabled.
void TGUIFormSystemAgent::RunMenuPopup() {
  if (!FMIRunRegisterProjectFiles || !FMIRunRegisterProjectFiles->isVisible()) return;
  const bool registered = ProjectFilesRegistered();
  FMIRunRegisterProjectFiles->setEnabled(!registered);
  FMIRunUnregisterProjectFiles->setEnabled(registered);
}

bool TGUIFormSystemAgent::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  // Folders holds only folders and their headers: an editor opened by a header has nothing to
  // show and would come and go as the user moves between rows.
  if (APage && APage == PageDesign()) return false;
  return TGUIFormAgent::GetDefaultShowExternalEditor(ASlot, APage);
}

bool TGUIFormSystemAgent::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage && APage == PageDesign()) return false;
  // The page members start as null, so a null APage must not be compared with them: it could match
  // a page not yet made.
  if (APage && (APage == FPageUserInterface || APage == FPageOther)) return true;
  // The forced editor would cover the Admin page's memo; Exchange forces it anyway.
  return TGUIFormAgent::GetMustShowExternalEditor(ASlot, APage);
}

bool TGUIFormSystemAgent::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  const QWidget* page = GetActivePage();
  if (page == PageDesign()) return FolderSections.contains(ASlot->Section());
  if (page == FPageUserInterface) return UserInterfaceSections.contains(ASlot->Section());
  if (page == FPageOther) return OtherSections.contains(ASlot->Section());
  return TGUIFormAgent::IsVisibleSlot(ASlot);
}

// The inherited logic runs first, then at most one row applies, since slot names differ from row
// to row. Setting "Repository Folder" to "/r" gives "/r/Metadata", "/r/Ini" and "/r/Downloads";
// the first of these then gives "/r/Metadata/userXML" and "/r/Metadata/Backups". Folders the user
// had set separately below the edited one are overwritten.
void TGUIFormSystemAgent::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  if (!ASlot || !Slots()) return;
  for (const auto& cascade : FolderCascade) {
    if (ASlot->Name() != QLatin1String(cascade.Edited)) continue;
    const QString folder = RemoveTrailingBackslash(ASlot->Value());
    // A cleared folder would move the tree below it to the root folder.
    if (folder.isEmpty()) return;
    // Each rewritten slot runs this again, so an edit moves the whole tree below it.
    for (const TFolderDefault& rewritten : cascade.Rewritten) {
      if (!rewritten.Slot) break;
      // The value is set with the slot's logic on, which carries the change to the next row. A
      // slot missing from the list is skipped.
      if (TSlot* slot = Slots()->GetSlotByName(QLatin1String(rewritten.Slot)))
        slot->SetValue(folder + QLatin1Char('/') + QLatin1String(rewritten.Name));
    }
    return;
  }
}
