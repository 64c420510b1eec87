/*
 * Supplies the window of the project group manager: the admin manager window under its own object
 * name, refused to agents of other classes.
 */
#include "data/projects/vqn_GUIFormProjectGroupManager.h"

#include "data/projects/vqn_ProjectGroupManager.h"

TGUIFormProjectGroupManager::TGUIFormProjectGroupManager(TAgent* AAgent)
    : TGUIFormAdminManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormProjectGroupManager"));
}

QObject* TGUIFormProjectGroupManager::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TProjectGroupManager*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormProjectGroupManager>(AAgent);
}
