/*
 * Opens the common provider window for ZAV providers only, adding nothing to it but an object name
 * of its own.
 */
#include "data/providers/vqn_GUIFormZAVProvider.h"

#include "data/providers/vqn_ZAVProvider.h"

TGUIFormZAVProvider::TGUIFormZAVProvider(TAgent* AAgent) : TGUIFormProviderAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormZAVProvider"));
}

QObject* TGUIFormZAVProvider::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TZAVProvider*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormZAVProvider>(AAgent);
}
