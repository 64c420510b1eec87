/*
 * Opens a provider window for ifo providers only and adds one Run command, which sends its message
 * to the agent and is enabled under the same condition as the inherited compile commands.
 */
#include "data/providers/vqn_GUIFormIfoProvider.h"

#include <QAction>

#include "core/bus/vqn_MessageIDs.h"
#include "data/providers/vqn_IfoProvider.h"

TGUIFormIfoProvider::TGUIFormIfoProvider(TAgent* AAgent) : TGUIFormProviderAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormIfoProvider"));
  FMIRunUpdateSeriesCodes = AddRunCommand(
      "MIRunUpdateSeriesCodes", QStringLiteral("Update Series Codes"), msgUpdateSeriesCodes);
}

QObject* TGUIFormIfoProvider::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TIfoProvider*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormIfoProvider>(AAgent);
}

void TGUIFormIfoProvider::ConfigureRunMenu() {
  TGUIFormProviderAgent::ConfigureRunMenu();
  FMIRunUpdateSeriesCodes->setEnabled(Provider() && CanRunCommands());
}
