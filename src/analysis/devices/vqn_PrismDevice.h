// The prism device (TPrismDevice): a master data item seen through its signed components, with
// their shares in its nominal level, their contributions to its volume growth and what they leave
// unexplained; on request the residual data item and the master's implied deflator.
#pragma once

#include "vqn_DeviceAgent.h"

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

private:
  void Response_CalcShares(TAgentMessage& AMessage);
  void Response_CalcGrowthShares(TAgentMessage& AMessage);
  void Response_CalcResidual(TAgentMessage& AMessage);
  void Response_CalcMasterDeflator(TAgentMessage& AMessage);

  TAgent* ItemAgentOfSlot(const QString& ASlotName) const;
  // The time agent's span of an index; the time data's active span for an index without one.
  const TTimeSpan* SpanOf(int AIndex) const;
  const TTimeSpan* TotalSpan() const;
};
