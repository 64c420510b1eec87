// The resource manager's window (TGUIFormResourceManager): the library folder and the package
// options on the General page, the library-wide Run commands.
#pragma once

#include "gui/forms/vqn_GUIFormAdminManager.h"

class TGUIFormResourceManager : public TGUIFormAdminManager {
  Q_OBJECT

public:
  explicit TGUIFormResourceManager(TAgent* AAgent);

  // The window of the resource manager, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QAction* MIRunBuildResourceSheets() const { return FMIRunBuildResourceSheets; }
  QAction* MIRunUpdateSeriesLocatorNames() const { return FMIRunUpdateSeriesLocatorNames; }
  QAction* MIRunWashSeriesLocators() const { return FMIRunWashSeriesLocators; }

  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void ConfigureRunMenu() override;
  void ConfigureDataMenu() override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  void DoSave() override;

private:
  QAction* FMIRunBuildResourceSheets{nullptr};
  QAction* FMIRunUpdateSeriesLocatorNames{nullptr};
  QAction* FMIRunWashSeriesLocators{nullptr};
};
