// The provider manager's window (TGUIFormProviderManager): the admin manager window as it stands.
#pragma once

#include "gui/forms/vqn_GUIFormAdminManager.h"

class TGUIFormProviderManager : public TGUIFormAdminManager {
  Q_OBJECT

public:
  explicit TGUIFormProviderManager(TAgent* AAgent);

  // The window of the provider manager, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);
};
