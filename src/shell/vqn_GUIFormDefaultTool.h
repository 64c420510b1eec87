// The defaults tool's window (TGUIFormDefaultTool): its settings by category, and commands that
// add and delete named views and announce a setting again.
#pragma once

#include "gui/forms/vqn_GUIFormToolAgent.h"

class QAction;
class TDefaultTool;

class TGUIFormDefaultTool : public TGUIFormToolAgent {
  Q_OBJECT

public:
  explicit TGUIFormDefaultTool(TAgent* AAgent);

  TDefaultTool* DefaultTool() const;
  QAction* MISlotAddView() const { return FMISlotAddView; }
  QAction* MISlotDeleteView() const { return FMISlotDeleteView; }
  QAction* MISlotRestoreCurrentValue() const { return FMISlotRestoreCurrentValue; }

  // The commands of the slot menu, as its items run them, for the selected slot.
  void AddView();
  void DeleteView();
  void RestoreCurrentValue();
  // Shows and enables the three entries for the selected slot, as the menu's popup does.
  void UpdateViewItems();

protected:
  bool GetAllowShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;

private:
  // The tool's own slot behind the window's copy of the selected one.
  TSlot* SelectedToolSlot() const;

  QAction* FMISlotAddView{nullptr};
  QAction* FMISlotDeleteView{nullptr};
  QAction* FMISlotRestoreCurrentValue{nullptr};
};
