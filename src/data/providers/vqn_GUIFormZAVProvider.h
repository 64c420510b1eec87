// The ZAV provider's window (TGUIFormZAVProvider): the provider window as it stands.
#pragma once

#include "data/providers/vqn_GUIFormProviderAgent.h"

class TGUIFormZAVProvider : public TGUIFormProviderAgent {
  Q_OBJECT

public:
  explicit TGUIFormZAVProvider(TAgent* AAgent);

  // The window of a ZAV provider, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);
};
