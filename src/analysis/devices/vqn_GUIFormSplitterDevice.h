// The splitter device's window (TGUIFormSplitterDevice): the agent window whose Run menu learns the
// items' shares and splits their series; the share blocks follow "Items", not the block commands.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class TGUIFormSplitterDevice : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormSplitterDevice(TAgent* AAgent);

  // The window of a splitter device, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QAction* MIRunCalcShares() const { return FMIRunCalcShares; }
  QAction* MIRunSplitSeries() const { return FMIRunSplitSeries; }

protected:
  bool IsVisibleSlot(TSlot* ASlot) override;

private:
  QAction* FMIRunCalcShares{nullptr};
  QAction* FMIRunSplitSeries{nullptr};
};
