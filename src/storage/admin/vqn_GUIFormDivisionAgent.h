// The division's window (TGUIFormDivisionAgent): members and applicants, and the Run items that
// accept or deny the checked applicants.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class QAction;

class TGUIFormDivisionAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormDivisionAgent(TAgent* AAgent);

  // The window of a division, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QAction* MIRunAcceptApplications() const { return FMIRunAccept; }
  QAction* MIRunDenyApplications() const { return FMIRunDeny; }

protected:
  void ConfigureManageMenu() override;
  void ConfigureRunMenu() override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;

private:
  QAction* FMIRunAccept{nullptr};
  QAction* FMIRunDeny{nullptr};
};
