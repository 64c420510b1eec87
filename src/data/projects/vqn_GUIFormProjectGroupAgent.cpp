#include "vqn_GUIFormProjectGroupAgent.h"

#include "vqn_ProjectGroupAgent.h"

TGUIFormProjectGroupAgent::TGUIFormProjectGroupAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormProjectGroupAgent"));
}

QObject* TGUIFormProjectGroupAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TProjectGroupAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormProjectGroupAgent>(AAgent);
}
