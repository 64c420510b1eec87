// The tablet's window (TGUIFormTabletAgent): the tablet's grid on the Design page beside the
// tablet's settings, built anew whenever the tablet or its project change.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class QFrame;
class QLabel;
class TGUITabletGrid;
class TTabletAgent;

class TGUIFormTabletAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormTabletAgent(TAgent* AAgent);

  // The window of a tablet, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  TGUITabletGrid* TabletGrid() const { return FTabletGrid; }
  QFrame* PanelView() const { return FPanelView; }
  // Fills the grid from the tablet; the grid shows only with a section, a period and an item or
  // section row.
  void BuildGrid();

  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void SlotsRefreshed() override;
  QWidget* GetPageToolbar(QWidget* APage) const override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;

private:
  TTabletAgent* Tablet() const;

  QFrame* FPanelView{nullptr};
  QLabel* FLabelNoData{nullptr};
  TGUITabletGrid* FTabletGrid{nullptr};
};
