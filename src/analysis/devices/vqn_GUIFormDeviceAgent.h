// The devices' window base (TGUIFormDeviceAgent): the agent window whose Run menu builds and
// calculates the device.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class TGUIFormDeviceAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormDeviceAgent(TAgent* AAgent);

  // The window of a device, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QAction* MIRunBuild() const { return FMIRunBuild; }
  QAction* MIRunCalc() const { return FMIRunCalc; }

protected:
  // For a device window whose own Run items stand in for "Build" and "Calc".
  void HideDeviceRunItems();

private:
  QAction* FMIRunBuild{nullptr};
  QAction* FMIRunSeparator{nullptr};
  QAction* FMIRunCalc{nullptr};
};
