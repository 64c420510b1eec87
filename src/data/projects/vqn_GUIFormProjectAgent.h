// The project's window (TGUIFormProjectAgent): its settings, and a page of the resource editions
// with the commands that choose them.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class QGroupBox;
class TProjectAgent;

class TGUIFormProjectAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormProjectAgent(TAgent* AAgent);

  // The window of a project, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QWidget* PageResources() const { return FPageResources; }
  QGroupBox* PanelPreview() const { return FPanelPreview; }
  QAction* MIRunUseMostRecentEditions() const { return FMIRunMostRecent; }
  QAction* MIRunUseMatchingOrEarlierEditions() const { return FMIRunMatchingOrEarlier; }
  QAction* MIRunUseMatchingEditionsOnly() const { return FMIRunMatchingOnly; }

  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void ConfigureDataMenu() override;
  void ConfigureRunMenu() override;
  void ConfigureRefreshButton() override;
  void ActivePageChanged() override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool IsVisibleSlot(TSlot* ASlot) override;

private:
  TProjectAgent* Project() const;

  QWidget* FPageResources{nullptr};
  QGroupBox* FPanelPreview{nullptr};
  QAction* FMIRunMostRecent{nullptr};
  QAction* FMIRunMatchingOrEarlier{nullptr};
  QAction* FMIRunMatchingOnly{nullptr};
};
