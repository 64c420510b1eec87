// The correl device's window (TGUIFormCorrelDevice): the overlay chart of the device's series on
// its Chart page, which takes data items and data links dropped onto it.
#pragma once

#include "analysis/devices/vqn_GUIFormDeviceAgent.h"

class QLabel;
class TCorrelDevice;

class TGUIFormCorrelDevice : public TGUIFormDeviceAgent {
  Q_OBJECT

public:
  explicit TGUIFormCorrelDevice(TAgent* AAgent);

  // The window of a correl device, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QWidget* PageChart() const { return FPageChart; }
  QLabel* LabelDragItems() const { return FLabelDragItems; }
  // A data item or a data link can be dropped here.
  static bool IsDroppable(const TObject* AObject);

protected:
  TSeriesChart* CreateSeriesChart() override;
  void CompileDataSeries(TSeriesChart* AChart, TTaggedSeriesList* AList) override;
  QWidget* GetDefaultPage() const override { return FPageChart; }
  QWidget* GetPageToolbar(QWidget* APage) const override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  void SlotsRefreshed() override;
  void SlotsReloaded() override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TCorrelDevice* Device() const;
  // The chart shows once the device has a series block; it is drawn anew.
  void RebuildChart();

  QWidget* FPageChart{nullptr};
  QLabel* FLabelDragItems{nullptr};
};
