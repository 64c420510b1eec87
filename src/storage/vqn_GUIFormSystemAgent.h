// The system agent's window (TGUIFormSystemAgent): folders, user interface and other settings on
// their own pages, the project-file association and the cascade of folder defaults.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class TGUIFormSystemAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormSystemAgent(TAgent* AAgent);

  // The window of the system agent, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QWidget* PageFolders() const { return PageDesign(); }
  QWidget* PageUserInterface() const { return FPageUserInterface; }
  QWidget* PageOther() const { return FPageOther; }
  QAction* MIRunRegisterProjectFiles() const { return FMIRunRegisterProjectFiles; }
  QAction* MIRunUnregisterProjectFiles() const { return FMIRunUnregisterProjectFiles; }

  // The Run commands, public so that tests can drive them.
  void RegisterProjectFiles();
  void UnregisterProjectFiles();

protected:
  void InitHelpContext() override;
  void ConfigureRunMenu() override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;

private:
  void RunMenuPopup();

  QWidget* FPageUserInterface{nullptr};
  QWidget* FPageOther{nullptr};
  QAction* FMIRunRegisterProjectFiles{nullptr};
  QAction* FMIRunUnregisterProjectFiles{nullptr};
};
