// The window of the links' root class (TGUIFormAbstractLinkAgent): the agent window as it stands.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class TGUIFormAbstractLinkAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormAbstractLinkAgent(TAgent* AAgent);

  // The window of a link of the root class alone, made for the window factory; nil for any other
  // agent.
  static QObject* MakeWindow(TAgent* AAgent);
};
