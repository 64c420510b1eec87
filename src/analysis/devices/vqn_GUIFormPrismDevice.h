// The prism device's window (TGUIFormPrismDevice): the device's shares and growth contributions in
// a table and a stacked share chart, with the Run items of its calculations and View items that
// show its master, residual and components.
#pragma once

#include "analysis/devices/vqn_GUIFormDeviceAgent.h"

class TPrismDevice;
class TSeries;

class TGUIFormPrismDevice : public TGUIFormDeviceAgent {
  Q_OBJECT

public:
  explicit TGUIFormPrismDevice(TAgent* AAgent);

  // The window of a prism device, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QWidget* PageTable() const { return FPageTable; }
  QWidget* PageChart() const { return FPageChart; }
  QAction* MIRunCalcShares() const { return FMIRunCalcShares; }
  QAction* MIRunCalcGrowthShares() const { return FMIRunCalcGrowthShares; }
  QAction* MIRunCalcResidual() const { return FMIRunCalcResidual; }
  QAction* MIRunCalcMasterDeflator() const { return FMIRunCalcMasterDeflator; }
  QAction* MINaviMaster() const { return FMINaviMaster; }
  QAction* MINaviResidual() const { return FMINaviResidual; }
  QMenu* MINaviComponents() const { return FMINaviComponents; }
  // The chart's colour index of a device series: the reference item's place among the positive
  // components, else after them among the negative ones; -1 for the residual.
  int SeriesColorIndex(const TSeries* ASeries) const;

protected:
  TSeriesTable* CreateSeriesTable() override;
  TSeriesChart* CreateSeriesChart() override;
  void CompileDataSeries(TSeriesChart* AChart, TTaggedSeriesList* AList) override;
  QWidget* GetDefaultPage() const override { return FPageTable; }
  bool IsVisibleSlot(TSlot* ASlot) override;
  void ConfigureViewMenu() override;

private:
  TPrismDevice* Device() const;

  QWidget* FPageTable{nullptr};
  QWidget* FPageChart{nullptr};
  QAction* FMIRunCalcShares{nullptr};
  QAction* FMIRunCalcGrowthShares{nullptr};
  QAction* FMIRunCalcResidual{nullptr};
  QAction* FMIRunCalcMasterDeflator{nullptr};
  QAction* FMINaviMaster{nullptr};
  QAction* FMINaviResidual{nullptr};
  QMenu* FMINaviComponents{nullptr};
};
