/*
 * Builds the window of a project: the general agent window with a Resources page and three run
 * commands that send the choice of editions to the agent. What is shown depends on the active
 * page: a page change sets up the refresh and run buttons anew, and the slot filter keeps the
 * resource files off the Design page. The data menu follows whether the project's file and folder
 * exist.
 */
#include "data/projects/vqn_GUIFormProjectAgent.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "data/projects/vqn_ProjectAgent.h"

using namespace ProjectSlot;

namespace {

// The menu owns the new action. The object name is fixed and separate from the caption, so the
// item can be found whatever its caption says.
QAction* FormProjectAgentAddItem(QMenu* AMenu, const char* AName, const QString& ACaption) {
  QAction* item = AMenu->addAction(ACaption);
  item->setObjectName(QString::fromLatin1(AName));
  return item;
}

void SetHint(QAction* AItem, const QString& AHint) {
  AItem->setToolTip(AHint);
  AItem->setStatusTip(AHint);
}

} // namespace

TGUIFormProjectAgent::TGUIFormProjectAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormProjectAgent"));
  FPageResources = new QWidget(PageControlPages());
  FPageResources->setObjectName(QStringLiteral("PageResources"));
  auto* layout = new QVBoxLayout(FPageResources);
  layout->setContentsMargins(0, 0, 0, 0);
  // The page's room below the resource settings; it previews nothing, so it claims no caption.
  FPanelPreview = new QGroupBox(FPageResources);
  FPanelPreview->setObjectName(QStringLiteral("PanelPreview"));
  // The stretch of 1 gives the group box the height that the page's other contents leave over.
  layout->addWidget(FPanelPreview, 1);
  // Between Design and Exchange.
  InsertPage(PageIndexOf(PageDesign()) + 1, FPageResources, QStringLiteral("Resources"));

  SetButtonHint(hbRefresh, QStringLiteral("Scan resource libraries for relevant files"));
  SetButtonStatusTip(hbRefresh, QStringLiteral("Scan resource libraries for relevant files"));
  SetHint(MIDataLoad(), QStringLiteral("Load project data from file"));
  SetHint(MIDataSave(), QStringLiteral("Save project data to file"));
  FMIRunMostRecent = FormProjectAgentAddItem(PopupMenuRun(), "MIRunUseMostRecentEditions",
                                             QStringLiteral("Use Most Recent Editions"));
  FMIRunMatchingOrEarlier =
      FormProjectAgentAddItem(PopupMenuRun(), "MIRunUseMatchingOrEarlierEditions",
                              QStringLiteral("Use Matching or Earlier Editions"));
  FMIRunMatchingOnly = FormProjectAgentAddItem(PopupMenuRun(), "MIRunUseMatchingEditionsOnly",
                                               QStringLiteral("Use Matching Editions Only"));
  // The three commands only send a message; the agent carries out the choice. With the window as
  // context, the connections end when it is destroyed.
  connect(FMIRunMostRecent, &QAction::triggered, this,
          [this] { SendToAgent(msgUseMostRecentEditions); });
  connect(FMIRunMatchingOrEarlier, &QAction::triggered, this,
          [this] { SendToAgent(msgUseMatchingOrEarlierEditions); });
  connect(FMIRunMatchingOnly, &QAction::triggered, this,
          [this] { SendToAgent(msgUseMatchingEditionsOnly); });
  resize(1120, 680);
}

QObject* TGUIFormProjectAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TProjectAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormProjectAgent>(AAgent);
}

// Null when the window's agent is not a project, so callers test the result.
TProjectAgent* TGUIFormProjectAgent::Project() const {
  return dynamic_cast<TProjectAgent*>(Agent());
}

void TGUIFormProjectAgent::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormAgent::MessageHandler(AMessage);
  // A save may have produced the file that ConfigureDataMenu requires for loading, so the data
  // button is set up again.
  if (AMessage.ID == msgProjectFileSaved) ConfigureDataButton();
}

void TGUIFormProjectAgent::ConfigureDataMenu() {
  TGUIFormAgent::ConfigureDataMenu();
  const TProjectAgent* project = Project();
  const TSlot* folder = Slots() ? Slots()->GetSlotByName(ProjectSlot::SlotFolder) : nullptr;
  // Loading is hidden without a project file, while saving stays in view and is merely disabled
  // when the folder does not exist. A new project with a folder but no file therefore offers Save
  // alone.
  MIDataLoad()->setVisible(project && project->ProjectFileExists());
  MIDataLoad()->setEnabled(true);
  MIDataSave()->setVisible(true);
  MIDataSave()->setEnabled(folder && QFileInfo(folder->VFolder()).isDir());
}

void TGUIFormProjectAgent::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  const bool resources = GetActivePage() == FPageResources;
  // This only hides the command on pages other than Design; on Design the base's choice stands.
  if (GetActivePage() != PageDesign() && MIRunCreateFolders())
    MIRunCreateFolders()->setVisible(false);
  for (QAction* item : {FMIRunMostRecent, FMIRunMatchingOrEarlier, FMIRunMatchingOnly}) {
    item->setVisible(resources);
    item->setEnabled(resources);
  }
}

void TGUIFormProjectAgent::ConfigureRefreshButton() {
  TGUIFormAgent::ConfigureRefreshButton();
  // Refresh scans the resource libraries, so it belongs to the Resources page. There the base's
  // decision is kept.
  if (GetActivePage() != FPageResources) SetButtonVisible(hbRefresh, false);
}

void TGUIFormProjectAgent::ActivePageChanged() {
  TGUIFormAgent::ActivePageChanged();
  // Both buttons depend on GetActivePage, so they are set up again after each change of page;
  // otherwise they would still fit the page just left.
  ConfigureRefreshButton();
  ConfigureRunButton();
}

bool TGUIFormProjectAgent::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  // The null test keeps a missing page from matching FPageResources while that is itself unset.
  if (APage && APage == FPageResources) return true;
  return TGUIFormAgent::GetDefaultShowExternalEditor(ASlot, APage);
}

bool TGUIFormProjectAgent::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage && APage == FPageResources) return true;
  return TGUIFormAgent::GetMustShowExternalEditor(ASlot, APage);
}

bool TGUIFormProjectAgent::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString section = ASlot->Section();
  // On the Resources page the answer is final and the base is not asked: the whole resource files
  // section shows, and from the time frame section only its header and three settings, which would
  // otherwise have no place beside the files.
  if (GetActivePage() == FPageResources) {
    if (section == SlotHeaderResourceFiles) return true;
    if (section != SlotHeaderTimeFrame) return false;
    const QString name = ASlot->Name();
    // The header is a slot of its own whose name is also the section's name, so it has to be let
    // through here for the settings to have a heading.
    return name == SlotHeaderTimeFrame || name == ProjectSlot::SlotFrequency ||
           name == SlotForecastLine || name == SlotForecastDate;
  }
  // These settings have their own page, so Design leaves them out; for the remaining slots the
  // base decides.
  if (GetActivePage() == PageDesign() && section == SlotHeaderResourceFiles) return false;
  return TGUIFormAgent::IsVisibleSlot(ASlot);
}
