// The project group manager's window (TGUIFormProjectGroupManager): the admin manager window as it
// stands.
#pragma once

#include "gui/forms/vqn_GUIFormAdminManager.h"

class TGUIFormProjectGroupManager : public TGUIFormAdminManager {
  Q_OBJECT

public:
  explicit TGUIFormProjectGroupManager(TAgent* AAgent);

  // The window of the project group manager, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);
};
