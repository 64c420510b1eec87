// The project manager's window (TGUIFormProjectManager): the open projects, the active one, the
// recent files and the defaults, with the command that clears the recent list.
#pragma once

#include "gui/forms/vqn_GUIFormAgentManager.h"

class TGUIFormProjectManager : public TGUIFormAgentManager {
  Q_OBJECT

public:
  explicit TGUIFormProjectManager(TAgent* AAgent);

  // The window of the project manager, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QAction* MIRunClearHistory() const { return FMIRunClearHistory; }
  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void ConfigureRunMenu() override;
  void ConfigureDataMenu() override;
  void SetButtonCaption(THeaderButton AButton, QAction* AItem) override;
  void DoSave() override;

private:
  QAction* FMIRunClearHistory{nullptr};
};
