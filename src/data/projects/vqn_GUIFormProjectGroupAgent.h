// The project group's window (TGUIFormProjectGroupAgent): the agent window as it stands.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class TGUIFormProjectGroupAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormProjectGroupAgent(TAgent* AAgent);

  // The window of a project group, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);
};
