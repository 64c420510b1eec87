/*
 * Makes the window for links that are TAbstractLinkAgent but not TLinkAgent.
 */
#include "data/links/vqn_GUIFormAbstractLinkAgent.h"

#include "data/links/vqn_AbstractLinkAgent.h"
#include "data/links/vqn_LinkAgent.h"

TGUIFormAbstractLinkAgent::TGUIFormAbstractLinkAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormAbstractLinkAgent"));
}

QObject* TGUIFormAbstractLinkAgent::MakeWindow(TAgent* AAgent) {
  // A TLinkAgent also passes the first cast, so the second test must turn it away.
  if (!dynamic_cast<TAbstractLinkAgent*>(AAgent) || dynamic_cast<TLinkAgent*>(AAgent))
    return nullptr;
  return MakeGUIForm<TGUIFormAbstractLinkAgent>(AAgent);
}
