/*
 * Shows a depot agent's libraries on four category pages with one shared toolbar and starts a
 * deletion, an upload or a download, depending on the agent's mode. The position of the active
 * page, taken from LibraryPageIndex, ties the parts together: it goes to the agent with the
 * commands, decides which library slots are visible and selects the counts that enable the
 * buttons. Selecting a slot updates the folder link, while a changed slot value sets up the run
 * button and the toolbar again.
 */
#include "storage/admin/vqn_GUIFormDepotAgent.h"

#include <QAction>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_SafeLists.h"
#include "storage/admin/vqn_DepotAgent.h"

namespace {

// The order carries meaning: a caption's position becomes its page's index, which IsVisibleSlot
// compares with a block's ManagerIndex. The constructor's array of object names runs parallel to
// this list, so a new caption needs a name there too.
const QStringList DepotPageCaptions{QStringLiteral("Resources"), QStringLiteral("Reports"),
                                    QStringLiteral("Models"), QStringLiteral("Projects")};

} // namespace

TGUIFormDepotAgent::TGUIFormDepotAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormDepotAgent"));
  const char* names[] = {"PageResources", "PageReports", "PageModels", "PageProjects"};
  for (int i = 0; i < DepotPageCaptions.size(); ++i) {
    auto* page = new QWidget(PageControlPages());
    page->setObjectName(QLatin1String(names[i]));
    InsertPage(i, page, DepotPageCaptions.at(i));
    FPages << page;
  }
  FToolbarPageDepot = new QWidget(PageControlToolbars());
  FToolbarPageDepot->setObjectName(QStringLiteral("ToolbarPageDepot"));
  auto* column = new QVBoxLayout(FToolbarPageDepot);
  column->setContentsMargins(2, 0, 2, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  const auto button = [this, row](const char* AName, const QString& ACaption, const QString& AHint,
                                  qint32 AMessage) {
    auto* b = new QToolButton(FToolbarPageDepot);
    b->setObjectName(QLatin1String(AName));
    b->setText(ACaption);
    b->setToolTip(AHint);
    b->setAutoRaise(true);
    row->addWidget(b);
    // The page index is read at the moment of the click, not when the button is made, so one pair
    // of buttons serves all four pages.
    connect(b, &QToolButton::clicked, this,
            [this, AMessage] { SendToAgent(AMessage, LibraryPageIndex()); });
    return b;
  };
  FSelectAll =
      button("ToolButtonSelectAll", QStringLiteral("Select All"),
             QStringLiteral("Select all available files in actice category"), msgDepotSelectAll);
  FUnselectAll =
      button("ToolButtonUnselectAll", QStringLiteral("Unselect All"),
             QStringLiteral("Unselect all files in active category"), msgDepotUnselectAll);
  row->addStretch(1);
  column->addLayout(row);
  auto* panel = new QWidget(FToolbarPageDepot);
  panel->setObjectName(QStringLiteral("PanelLibraryFolder"));
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(4, 0, 4, 0);
  FLibraryFolderHyperlink = new QLabel(QStringLiteral("No active library"), panel);
  FLibraryFolderHyperlink->setObjectName(QStringLiteral("LibraryFolderHyperlink"));
  FLibraryFolderHyperlink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // UpdateFolderLink writes a plain folder path into the link, so it is turned into a file URL
  // here instead of being parsed as one.
  connect(FLibraryFolderHyperlink, &QLabel::linkActivated, this,
          [](const QString& ALink) { QDesktopServices::openUrl(QUrl::fromLocalFile(ALink)); });
  panelLayout->addWidget(FLibraryFolderHyperlink);
  column->addWidget(panel);
  AddPageToolbar(FToolbarPageDepot);
  // Done last, when the pages and their toolbar exist.
  SetActivePage(FPages.value(0));
}

QObject* TGUIFormDepotAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TDepotAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormDepotAgent>(AAgent);
}

TDepotAgent* TGUIFormDepotAgent::Depot() const {
  return dynamic_cast<TDepotAgent*>(Agent());
}

// Gives 0 to 3 for the depot pages, so 1 while "Reports" is active, and -1 for a page of the base
// class. Callers test for the negative value before they use it as a category.
int TGUIFormDepotAgent::LibraryPageIndex() const {
  return int(FPages.indexOf(GetActivePage()));
}

QWidget* TGUIFormDepotAgent::GetPageToolbar(QWidget* APage) const {
  if (APage && FPages.contains(APage)) return FToolbarPageDepot;
  return TGUIFormAgent::GetPageToolbar(APage);
}

int TGUIFormDepotAgent::GetPageToolbarHeight(QWidget* AToolbarPage) const {
  if (AToolbarPage && AToolbarPage == FToolbarPageDepot) return FontHeight(55);
  return TGUIFormAgent::GetPageToolbarHeight(AToolbarPage);
}

void TGUIFormDepotAgent::ConfigurePageToolbar(QWidget* AToolbarPage) {
  TGUIFormAgent::ConfigurePageToolbar(AToolbarPage);
  if (AToolbarPage != FToolbarPageDepot) return;
  const TDepotAgent* depot = Depot();
  const int page = LibraryPageIndex();
  // The page test comes before the count, so the agent is never asked about category -1. One
  // enabled library on the page is enough for both buttons.
  const bool enabled = depot && page >= 0 && depot->CountEnabledLibraries(page) > 0;
  FSelectAll->setEnabled(enabled);
  FUnselectAll->setEnabled(enabled);
}

bool TGUIFormDepotAgent::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage && FPages.contains(APage)) return true;
  return TGUIFormAgent::GetMustShowExternalEditor(ASlot, APage);
}

// A slot the base class hides stays hidden. A library's remote or local slot then shows only on
// the page of its ManagerIndex: with 2 that is "Models" and nowhere else.
bool TGUIFormDepotAgent::IsVisibleSlot(TSlot* ASlot) {
  if (!TGUIFormAgent::IsVisibleSlot(ASlot)) return false;
  const int page = LibraryPageIndex();
  const TDepotAgent* depot = Depot();
  if (!depot || !ASlot) return true;
  for (const auto& block : depot->Blocks())
    if (ASlot->Name() == block->RemoteSlot || ASlot->Name() == block->LocalSlot)
      return page == block->ManagerIndex;
  // Tested after the library slots, so those stay off the base class's pages while other slots
  // keep the base class's answer there.
  if (page < 0) return true;
  // On a depot page these are the only slots shown besides the libraries, matched by section or by
  // name so that a header appears along with its slots.
  static const QStringList everywhere{
      QStringLiteral("Header Mode"), QStringLiteral("Header Reading Permission"),
      QStringLiteral("Header Writing Permission"), QStringLiteral("Header Library")};
  return everywhere.contains(ASlot->Section()) || everywhere.contains(ASlot->Name());
}

// Finds the library block whose remote or local slot is the given one. A null slot, or one that
// belongs to no block, gives "No active library"; a remote source gives plain text, as only a
// local folder can be opened.
void TGUIFormDepotAgent::UpdateFolderLink(TSlot* ASlot) {
  const TDepotAgent* depot = Depot();
  if (!depot || !FLibraryFolderHyperlink) return;
  const TLibraryBlock* selected = nullptr;
  for (const auto& block : depot->Blocks())
    if (ASlot && (ASlot->Name() == block->RemoteSlot || ASlot->Name() == block->LocalSlot))
      selected = block.get();
  if (!selected) {
    FLibraryFolderHyperlink->setText(QStringLiteral("No active library"));
  } else if (depot->RemoteSource()) {
    FLibraryFolderHyperlink->setText(QStringLiteral("Remote library"));
  } else {
    const QString folder = TDepotAgent::LibraryFolder(selected->Library.data());
    // The path is escaped in both places because a character such as the ampersand in "R&D" would
    // otherwise be read as part of the HTML.
    FLibraryFolderHyperlink->setText(QStringLiteral("<a href=\"") + folder.toHtmlEscaped() +
                                     QStringLiteral("\">") + folder.toHtmlEscaped() +
                                     QStringLiteral("</a>"));
  }
}

void TGUIFormDepotAgent::SlotSelected(TSlot* ASlot) {
  TGUIFormAgent::SlotSelected(ASlot);
  UpdateFolderLink(ASlot);
}

void TGUIFormDepotAgent::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  // The changed slot may have switched the mode or the choice of files, on which the run button
  // and the toolbar depend.
  ConfigureRunButton();
  ConfigurePageToolbar(FToolbarPageDepot);
}

void TGUIFormDepotAgent::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  const TDepotAgent* depot = Depot();
  if (!depot || !MIRunRun()) return;
  const int page = LibraryPageIndex();
  // Running needs a depot page and at least one file selected on it.
  MIRunRun()->setEnabled(page >= 0 && depot->CountSelectedFiles(page) > 0);
}

void TGUIFormDepotAgent::SetButtonCaption(THeaderButton AButton, QAction* AItem) {
  TGUIFormAgent::SetButtonCaption(AButton, AItem);
  const TDepotAgent* depot = Depot();
  if (!depot || AButton != hbRun || AItem != MIRunRun()) return;
  // Deletion is tested before upload, and download is what remains. DoRun tests in the same order,
  // so the caption names what the button will do; keep the two in step.
  SetButtonText(AButton, depot->DeleteMode()   ? QStringLiteral("Delete")
                         : depot->UploadMode() ? QStringLiteral("Upload")
                                               : QStringLiteral("Download"));
}

void TGUIFormDepotAgent::DoRun() {
  TDepotAgent* depot = Depot();
  const int page = LibraryPageIndex();
  if (!depot || page < 0) return;
  if (depot->DeleteMode()) {
    // A count of 1 asks "Really delete selected file?" and a count of 3 asks "Really delete
    // selected 3 files?". Zero would take the singular form as well.
    const int count = depot->CountSelectedFiles(page);
    TModalDialog& dialog = ModalDialog();
    // The texts are added to whatever the dialog already holds, so it is emptied first.
    dialog.Clear();
    dialog.Text().Add(
        QStringLiteral("Really delete selected ") +
        (count <= 1 ? QStringLiteral("file") : QString::number(count) + QStringLiteral(" files")) +
        QLatin1Char('?'));
    dialog.TextYes().Add(count <= 1 ? QStringLiteral("Yes, permanently delete it")
                                    : QStringLiteral("Yes, permanently delete them"));
    dialog.TextNo().Add(QStringLiteral("No, keep all files"));
    // Any result other than drFirst ends the run before a message is sent, so no file is deleted
    // without a clear yes.
    if (dialog.AskYesNo(QStringLiteral("Confirmation")) != drFirst) return;
    SendToAgent(msgDeleteDepotFiles, page, -1);
  } else if (depot->UploadMode()) {
    SendToAgent(msgUploadRecords, page, -1);
  } else {
    SendToAgent(msgDepotDownload, page, -1);
  }
}
