// The tool manager's window (TGUIFormToolManager): the six places around the desktop as panels
// that set the selected tool's position, and the command that detaches a docked tool.
#pragma once

#include "gui/forms/vqn_GUIFormAgentManager.h"

#include <QLabel>
#include <QList>

class QAction;
class TToolAgent;
class TToolManager;

class TGUIFormToolManager : public TGUIFormAgentManager {
  Q_OBJECT

public:
  explicit TGUIFormToolManager(TAgent* AAgent);

  TToolManager* ToolManager() const;
  QWidget* PageDesktop() const { return FPageDesktop; }
  // The panel of a position 1 to 6; nil for others.
  QLabel* PositionPanel(int APosition) const;
  QLabel* PanelDesktop() const { return FPanelDesktop; }
  QAction* MIRunDetach() const { return FMIRunDetach; }

  // A click on a position panel: the selected position slot takes its place, or "Invisible"
  // when it is already there.
  void PositionPanelClick(int APosition);
  // The panel of the selected slot's position gets a bold caption.
  void UpdatePositionPanels();
  // The docked tool of the selected position slot leaves its pane for its own window.
  void RunDetach();
  // The tool the selected slot places; nil for none.
  TToolAgent* SelectedTool() const;

protected:
  QWidget* GetDefaultPage() const override { return FPageDesktop; }
  void ConfigurePage(QWidget* APage) override;
  void ConfigureDataMenu() override;
  void ConfigureRunMenu() override;
  void SetButtonCaption(THeaderButton AButton, QAction* AItem) override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  void SlotSelected(TSlot* ASlot) override;
  void DoUpdateSlot(TSlot* ASlot, bool ARefresh) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  bool IsPositionSlot(const TSlot* ASlot) const;

  QWidget* FPageDesktop{nullptr};
  QList<QLabel*> FPositionPanels;
  QLabel* FPanelDesktop{nullptr};
  QAction* FMIRunDetach{nullptr};
};
