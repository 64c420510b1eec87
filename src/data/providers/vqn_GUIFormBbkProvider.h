// The Bundesbank provider's window (TGUIFormBbkProvider): the "Series" check list in a panel of its
// own, filtered by the provider's content slots, and the Run command "Verify Series Codes".
#pragma once

#include "data/providers/vqn_GUIFormProviderAgent.h"

class QGroupBox;

class TGUIFormBbkProvider : public TGUIFormProviderAgent {
  Q_OBJECT

public:
  explicit TGUIFormBbkProvider(TAgent* AAgent);

  // The window of a Bundesbank provider, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  TSlotCheckListBoxes* SeriesEditor() const { return FSeriesEditor; }
  QGroupBox* PanelSeries() const { return FPanelSeries; }
  QAction* MIRunVerifySeriesCodes() const { return FMIRunVerifySeriesCodes; }

  // The series editor shows the copy's "Series"; its filters take the content slots' checks.
  void RefreshSeriesEditor();

protected:
  void ConfigureRunMenu() override;
  void SlotsRefreshed() override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  // The provider changed a slot itself (a new Resource brings its frequency).
  void DoUpdateSlot(TSlot* ASlot, bool ARefresh) override;
  bool GetAllowShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;

private:
  void ApplyFilters();
  // "<content slot> hides <n>" for each content slot whose ticks hide series codes the provider
  // would take.
  QStringList HiddenSeriesCounts();

  QGroupBox* FPanelSeries{nullptr};
  TSlotCheckListBoxes* FSeriesEditor{nullptr};
  QAction* FMIRunVerifySeriesCodes{nullptr};
};
