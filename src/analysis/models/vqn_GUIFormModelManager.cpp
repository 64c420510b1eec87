/*
 * Provides the model manager's window, which also looks after one slot that belongs to another
 * agent: the model library slot of the system agent. Save becomes available when that slot has an
 * unsaved change, and saving also asks the system agent to store it.
 */
#include "analysis/models/vqn_GUIFormModelManager.h"

#include <QAction>

#include "analysis/models/vqn_ModelManager.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Services.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// The system's own slot of the library, whose unsaved change the manager's Save also keeps.
bool SystemLibraryModified() {
  const TSystemAgent* system = TSystemAgent::Instance();
  const TSlot* library =
      system ? system->Slots()->GetSlotByName(ModelManagerSlot::ModelLibrary) : nullptr;
  return library && library->RegistryModified();
}

} // namespace

TGUIFormModelManager::TGUIFormModelManager(TAgent* AAgent) : TGUIFormAdminManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormModelManager"));
}

QObject* TGUIFormModelManager::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TModelManager*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormModelManager>(AAgent);
}

void TGUIFormModelManager::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormAdminManager::MessageHandler(AMessage);
  // Saving the settings can clear the library's modified state, so the menu is worked out again.
  if (AMessage.ID == msgSystemSettingsSaved) ConfigureDataMenu();
}

void TGUIFormModelManager::ConfigureDataMenu() {
  TGUIFormAdminManager::ConfigureDataMenu();
  // The base class decides first; this only ever turns Save on.
  if (SystemLibraryModified()) {
    MIDataSave()->setVisible(true);
    MIDataSave()->setEnabled(true);
  }
}

void TGUIFormModelManager::DoSave() {
  TGUIFormAdminManager::DoSave();
  // Sent whether or not the library was modified, and skipped when there is no system agent.
  if (auto* system = dynamic_cast<QObject*>(Services().SystemAgent))
    Messenger()->Send(msgSaveSlot, system, 0, 0, nullptr, ModelManagerSlot::ModelLibrary);
}

bool TGUIFormModelManager::IsVisibleSlot(TSlot* ASlot) {
  if (ASlot && (ASlot->Section() == QLatin1String("Header Modeling Software") ||
                ASlot->Section() == QLatin1String("Header Library")))
    return GetActivePage() == PageAgents();
  return TGUIFormAdminManager::IsVisibleSlot(ASlot);
}
