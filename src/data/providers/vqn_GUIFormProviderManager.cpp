/*
 * Opens the admin manager window for a provider manager and gives nullptr for other agents; only
 * the object name differs.
 */
#include "data/providers/vqn_GUIFormProviderManager.h"

#include "data/providers/vqn_ProviderManager.h"

TGUIFormProviderManager::TGUIFormProviderManager(TAgent* AAgent) : TGUIFormAdminManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormProviderManager"));
}

QObject* TGUIFormProviderManager::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TProviderManager*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormProviderManager>(AAgent);
}
