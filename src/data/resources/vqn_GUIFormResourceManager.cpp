/*
 * Extends the administration window with three library-wide Run commands, each sent to the agent
 * as a message. The library folder slot belongs to the system agent, so its unsaved state and its
 * saving are handled here beside the manager's own: ConfigureDataMenu offers Save for it, and
 * DoSave asks the system agent to store it.
 */
#include "data/resources/vqn_GUIFormResourceManager.h"

#include <QAction>
#include <QMenu>

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Services.h"
#include "data/resources/vqn_ResourceManager.h"
#include "storage/vqn_SystemAgent.h"

namespace {

const QString FormResourceManagerSlotLibrary = QStringLiteral("Resource Library");

QAction* FormResourceManagerAddItem(QMenu* AMenu, const char* AName, const QString& ACaption) {
  QAction* item = AMenu->addAction(ACaption);
  item->setObjectName(QString::fromLatin1(AName));
  return item;
}

// Without a system agent or a library slot there is nothing to save, and the answer is false.
bool SystemLibraryModified() {
  const TSystemAgent* system = TSystemAgent::Instance();
  const TSlot* library =
      system ? system->Slots()->GetSlotByName(FormResourceManagerSlotLibrary) : nullptr;
  return library && library->RegistryModified();
}

} // namespace

TGUIFormResourceManager::TGUIFormResourceManager(TAgent* AAgent) : TGUIFormAdminManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormResourceManager"));
  QMenu* run = PopupMenuRun();
  run->addSeparator();
  FMIRunBuildResourceSheets = FormResourceManagerAddItem(run, "MIRunBuildResourceSheets",
                                                         QStringLiteral("Build Resource Sheets"));
  FMIRunUpdateSeriesLocatorNames = FormResourceManagerAddItem(
      run, "MIRunUpdateSeriesLocatorNames", QStringLiteral("Update Series Locator Names"));
  FMIRunWashSeriesLocators = FormResourceManagerAddItem(run, "MIRunWashSeriesLocators",
                                                        QStringLiteral("Wash Series Locators"));
  connect(FMIRunBuildResourceSheets, &QAction::triggered, this,
          [this] { SendToAgent(msgBuildResourceSheets); });
  connect(FMIRunUpdateSeriesLocatorNames, &QAction::triggered, this,
          [this] { SendToAgent(msgUpdateSeriesLocatorNames); });
  connect(FMIRunWashSeriesLocators, &QAction::triggered, this,
          [this] { SendToAgent(msgWashSeriesLocators); });
}

QObject* TGUIFormResourceManager::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TResourceManager*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormResourceManager>(AAgent);
}

void TGUIFormResourceManager::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormAdminManager::MessageHandler(AMessage);
  // Saving the system settings can change whether the library slot is still unsaved, so the Save
  // item is judged again.
  if (AMessage.ID == msgSystemSettingsSaved) ConfigureDataMenu();
}

void TGUIFormResourceManager::ConfigureRunMenu() {
  TGUIFormAdminManager::ConfigureRunMenu();
  if (!FMIRunBuildResourceSheets) return;
  const IUserAgent* user = Services().UserAgent;
  // Two of the commands need both the agents page and a system administrator; Wash Series Locators
  // is not touched here.
  const bool general = GetActivePage() == PageAgents() && user && user->GetIsSysAdmin();
  FMIRunBuildResourceSheets->setVisible(general);
  FMIRunUpdateSeriesLocatorNames->setVisible(general);
}

void TGUIFormResourceManager::ConfigureDataMenu() {
  TGUIFormAdminManager::ConfigureDataMenu();
  // This step can switch Save on but not off: the base class's decision stands unless the library
  // slot has a change of its own.
  if (SystemLibraryModified()) {
    MIDataSave()->setVisible(true);
    MIDataSave()->setEnabled(true);
  }
}

void TGUIFormResourceManager::DoSave() {
  TGUIFormAdminManager::DoSave();
  // The message is addressed to an object, so the interface is cast to QObject; without a system
  // agent the cast yields null and nothing is sent.
  if (auto* system = dynamic_cast<QObject*>(Services().SystemAgent))
    Messenger()->Send(msgSaveSlot, system, 0, 0, nullptr, FormResourceManagerSlotLibrary);
}

bool TGUIFormResourceManager::IsVisibleSlot(TSlot* ASlot) {
  // These two sections are decided by the page alone, without asking the base class.
  if (ASlot && (ASlot->Section() == QLatin1String("Header Library") ||
                ASlot->Section() == QLatin1String("Header Package Options")))
    return GetActivePage() == PageAgents();
  return TGUIFormAdminManager::IsVisibleSlot(ASlot);
}
