/*
 * Builds the project manager's window: the agent manager window without its make, clone, rename
 * and erase commands, but with one that clears the recent projects. It also looks after the
 * project library, a slot of the system agent: while that slot is modified the save command is
 * offered, and saving here asks the system agent to store it.
 */
#include "data/projects/vqn_GUIFormProjectManager.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "data/projects/vqn_ProjectManager.h"
#include "storage/vqn_SystemAgent.h"

namespace {

const QString FormProjectManagerSlotProjectLibrary = QStringLiteral("Project Library");

// False also when there is no system agent or it has no such slot, so the save command is then
// left to the base.
bool LibraryModified() {
  const TSystemAgent* system = TSystemAgent::Instance();
  const TSlot* library =
      system ? system->Slots()->GetSlotByName(FormProjectManagerSlotProjectLibrary) : nullptr;
  return library && library->RegistryModified();
}

} // namespace

TGUIFormProjectManager::TGUIFormProjectManager(TAgent* AAgent) : TGUIFormAgentManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormProjectManager"));
  FMIRunClearHistory = PopupMenuRun()->addAction(QStringLiteral("Clear History"));
  FMIRunClearHistory->setObjectName(QStringLiteral("MIRunClearHistory"));
  FMIRunClearHistory->setToolTip(QStringLiteral(
      "ClearHistory|Clear list of recent projects (physical files remain unchanged)"));
  FMIRunClearHistory->setStatusTip(FMIRunClearHistory->toolTip());
  connect(FMIRunClearHistory, &QAction::triggered, this, [this] { SendToAgent(msgClearHistory); });
}

QObject* TGUIFormProjectManager::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TProjectManager*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormProjectManager>(AAgent);
}

void TGUIFormProjectManager::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormAgentManager::MessageHandler(AMessage);
  if (AMessage.ID == msgProjectSettingsChanged && FFilterControl) FFilterControl->Refresh();
}

void TGUIFormProjectManager::ConfigureRunMenu() {
  TGUIFormAgentManager::ConfigureRunMenu();
  // Done after the base has set up the menu, so that its own choice cannot bring these commands
  // back.
  for (QAction* item : {MIRunMakeAgent(), MIRunCloneAgent(), MIRunRenameAgent(), MIRunEraseAgent()})
    if (item) item->setVisible(false);
  const TProjectManager* manager = dynamic_cast<TProjectManager*>(Agent());
  FMIRunClearHistory->setVisible(true);
  // The command stays in view but can be used only while the recent list has entries.
  FMIRunClearHistory->setEnabled(manager && manager->RecentProjects()->Count() > 0);
}

void TGUIFormProjectManager::SetButtonCaption(THeaderButton AButton, QAction* AItem) {
  // The run button gets the short "Clear" instead of the caption the base would choose for this
  // action.
  if (AButton == hbRun && AItem == FMIRunClearHistory) {
    SetButtonText(AButton, QStringLiteral("Clear"));
    return;
  }
  TGUIFormAgentManager::SetButtonCaption(AButton, AItem);
}

void TGUIFormProjectManager::ConfigureDataMenu() {
  TGUIFormAgentManager::ConfigureDataMenu();
  // This only ever turns saving on; with an unmodified library the state set by the base remains.
  if (LibraryModified()) {
    MIDataSave()->setVisible(true);
    MIDataSave()->setEnabled(true);
  }
}

void TGUIFormProjectManager::DoSave() {
  TGUIFormAgentManager::DoSave();
  // The project library is a setting of the system agent, which keeps it.
  if (auto* system = TSystemAgent::Instance())
    Messenger()->Send(msgSaveSlot, system, 0, 0, nullptr, FormProjectManagerSlotProjectLibrary);
}
