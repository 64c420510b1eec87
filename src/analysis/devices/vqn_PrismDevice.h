// The prism device (TPrismDevice): a master data item seen through its signed components, with
// their shares in its nominal level, their contributions to its volume growth and what they leave
// unexplained; on request the residual data item and the master's implied deflator.
#pragma once

#include "data/items/vqn_DeviceAgent.h"

#include <initializer_list>
#include <vector>

class TCSATypeBundle;
class TPrismTimeData;
class TSeriesPackage;
class TTimeSpan;

class TPrismDevice : public TDeviceAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TPrismDevice(const TAgentCreateArgs& AArgs);

  TPrismTimeData* PrismTimeData() const;
  // The live data items chosen in "Master Item" and "Residual Item"; nil when none is loaded.
  TAgent* MasterAgent() const;
  TAgent* ResidualAgent() const;
  // +1 for a component checked in "Positive Subs", else -1.
  int ComponentSign(const TAgent* AComponent) const;

  // The calculations on one CSA-type bundle of the device's time data (its project and CSA
  // type) over a span; each leaves things as they are when something it needs is missing.
  void CalcShares(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan);
  void CalcGrowthShares(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan);
  void CalcResidual(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan);
  void CalcMasterDeflator(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan, int AFrequency);
  // Shares and growth contributions of every CSA type over the total span: what the time data
  // runs for each package it calculates.
  void CalcPackage(TSeriesPackage* APackage);

  // Recalculates the active project's package.
  void NotifyValuesChanged() override;

protected:
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  std::unique_ptr<IAgentTimeData> CreateTimeData() override;
  bool IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) override;
  void LogicNetworkChanged() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;

private:
  // A sub-agent with its reference ID in the device's series, its sign and, when known, its
  // package of the project calculated.
  struct TComponent {
    TAgent* Agent;
    QString ID;
    double Sign;
    const TSeriesPackage* Package;
    bool DataItem;
    // Its time data is active and of type 1: it has nominal, volume and price series.
    bool Combined;
  };
  // The sub-agents in order; ANegativeSigns gives the signs of the deflator (-1 for the
  // components checked in "Negative Subs") in place of those of the shares. With APackage each
  // knows its package of that package's project.
  std::vector<TComponent> Components(bool ANegativeSigns = false,
                                     const TSeriesPackage* APackage = nullptr) const;
  // The component's bundle of ABundle's CSA type and project; nil when it has none.
  static const TCSATypeBundle* ComponentBundle(const TComponent& AComponent,
                                               const TCSATypeBundle* ABundle);
  // The device's share and growth-contribution series of a package.
  class TSeriesIndex;
  // What the calculations read of a component, by CSA type: its bundle, its series and its share
  // and growth series in the device's package.
  struct TComponentSeries;
  // Those of every component (in the order of AComponents) for the CSA types of ABundles.
  std::vector<TComponentSeries>
  ComponentSeries(const std::vector<TComponent>& AComponents, const TSeriesIndex& AIndex,
                  std::initializer_list<const TCSATypeBundle*> ABundles) const;
  // From AFirstFrequency on: the seasonally and fully adjusted bundles share their yearly series
  // with the unadjusted and calendar-adjusted ones, which a package calculation has just computed.
  void CalcShares(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan, const TAgent* AMaster,
                  const TSeriesIndex& AIndex, const std::vector<TComponent>& AComponents,
                  const std::vector<TComponentSeries>& ASeries, int AFirstFrequency);
  void CalcGrowthShares(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan, const TAgent* AMaster,
                        const TSeriesIndex& AIndex, const std::vector<TComponent>& AComponents,
                        const std::vector<TComponentSeries>& ASeries, int AFirstFrequency);

  void Response_CalcShares(TAgentMessage& AMessage);
  void Response_CalcGrowthShares(TAgentMessage& AMessage);
  void Response_CalcResidual(TAgentMessage& AMessage);
  void Response_CalcMasterDeflator(TAgentMessage& AMessage);

  TAgent* ItemAgentOfSlot(const QString& ASlotName) const;
  // The time agent's span of an index; the time data's active span for an index without one.
  const TTimeSpan* SpanOf(int AIndex) const;
  const TTimeSpan* TotalSpan() const;
};
