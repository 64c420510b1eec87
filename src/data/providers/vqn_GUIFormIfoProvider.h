// The ifo provider's window (TGUIFormIfoProvider): the provider window with the Run command
// "Update Series Codes".
#pragma once

#include "data/providers/vqn_GUIFormProviderAgent.h"

class TGUIFormIfoProvider : public TGUIFormProviderAgent {
  Q_OBJECT

public:
  explicit TGUIFormIfoProvider(TAgent* AAgent);

  // The window of an ifo provider, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QAction* MIRunUpdateSeriesCodes() const { return FMIRunUpdateSeriesCodes; }

protected:
  void ConfigureRunMenu() override;

private:
  QAction* FMIRunUpdateSeriesCodes{nullptr};
};
