// The time agent: the program's one time axis with its frequency, spans, forecast, active period
// and labels.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/series/vqn_TimeAxis.h"

#include <QString>

#include <memory>
#include <optional>

class ICodeTables;
class TTextValueList;
class TTextValueListContainer;

class TTimeAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TTimeAgent(const TAgentCreateArgs& AArgs);
  ~TTimeAgent() override;
  // Its network lists take no agent.
  bool HeedsNetwork() const override { return false; }

  // The live time agent (the registry's entry); nil when there is none.
  static TTimeAgent* Instance();

  TTimeAxis* Axis() const { return FAxis.get(); }
  TDateTime ActiveDate() const { return FActiveDate; }
  // The value index of "Active Period".
  int ActivePeriod() const;
  TTimeSpan* ExAnteSpan() const { return FAxis ? FAxis->ExAnteSpan() : nullptr; }
  TTimeSpan* ExPostSpan() const { return FAxis ? FAxis->ExPostSpan() : nullptr; }
  TTimeSpan* TotalSpan() const { return FAxis ? FAxis->TotalSpan() : nullptr; }
  TTimeSpan* VisibleSpan() const { return FAxis ? FAxis->VisibleSpan() : nullptr; }
  TTimeSpanList* RegTimeSpans() const { return FAxis ? FAxis->RegTimeSpans() : nullptr; }
  // The value of "Forecast Date" and the value index of "Forecast Line".
  TDateTime ForecastDate() const;
  int ForecastLine() const;
  int Frequency() const { return FAxis ? FAxis->Frequency() : FrequencyQuarter; }
  TSafeStringList* VisibleTimeLabels() const { return FVisibleTimeLabelList.get(); }
  TTextValueListContainer* TimeLabelLists() const { return FTimeLabelLists.get(); }
  // The label list at a record position of the "Frequency" table; nil outside.
  TTextValueList* TimeLabelList(int AIndex) const;

  // Conversions on the axis: time indices count from the total span's begin.
  int DateToTimeIndex(int AFrequency, TDateTime ADate) const {
    return FAxis->DateToTimeIndex(AFrequency, ADate);
  }
  int DateToTimeIndex(TDateTime ADate) const { return FAxis->DateToTimeIndex(ADate); }
  TDateTime TimeIndexToBegDate(int AFrequency, int ATimeIndex) const {
    return FAxis->TimeIndexToBegDate(AFrequency, ATimeIndex);
  }
  TDateTime TimeIndexToEndDate(int AFrequency, int ATimeIndex) const {
    return FAxis->TimeIndexToEndDate(AFrequency, ATimeIndex);
  }
  QString TimeIndexToTimeCode(int AFrequency, int ATimeIndex, bool AIncludeYear) const {
    return FAxis->TimeIndexToTimeCode(AFrequency, ATimeIndex, AIncludeYear);
  }
  int TimeIndexToYear(int AFrequency, int ATimeIndex) const {
    return FAxis->TimeIndexToYear(AFrequency, ATimeIndex);
  }
  int TimeIndexToYearIndex(int AFrequency, int ATimeIndex) const {
    return FAxis->TimeIndexToYearIndex(AFrequency, ATimeIndex);
  }
  int YearToTimeIndex(int AYear, int AFrequency) const {
    return FAxis->YearToTimeIndex(AYear, AFrequency);
  }
  bool ContainsDate(int AFrequency, int ATimeIndex, TDateTime ADate) const {
    return FAxis->ContainsDate(AFrequency, ATimeIndex, ADate);
  }
  bool IsFirstInYear(int AFrequency, int ATimeIndex) const {
    return FAxis->IsFirstInYear(AFrequency, ATimeIndex);
  }
  int VisibleTimeIndexToTimeIndex(int AFrequency, int AVisibleTimeIndex) const {
    return FAxis->VisibleTimeIndexToTimeIndex(AFrequency, AVisibleTimeIndex);
  }
  TDateTime VisibleTimeIndexToDate(int AFrequency, int AVisibleTimeIndex) const {
    return FAxis->VisibleTimeIndexToDate(AFrequency, AVisibleTimeIndex);
  }
  int VisibleTimeIndexToYear(int AFrequency, int AVisibleTimeIndex) const {
    return FAxis->VisibleTimeIndexToYear(AFrequency, AVisibleTimeIndex);
  }
  int TimeCodeToTimeIndex(const QString& ATimeCode) const {
    return FAxis->TimeCodeToTimeIndex(ATimeCode);
  }
  TDateTime TimeCodeToFinishDate(const QString& ATimeCode) const {
    return FAxis->TimeCodeToFinishDate(ATimeCode);
  }
  TTimeSpan* GetTimeSpan(int ATimeSpanIndex) const { return FAxis->GetTimeSpan(ATimeSpanIndex); }
  void RegisterTimeSpan(TTimeSpan* ATimeSpan) { FAxis->RegisterTimeSpan(ATimeSpan); }
  void UnregisterTimeSpan(TTimeSpan* ATimeSpan) { FAxis->UnregisterTimeSpan(ATimeSpan); }
  // Periods between "Start Date" and "Finish Date".
  int CountObservations(int AFrequency) const;
  // The time index of a code with year whose period lies on the total span. False with the
  // reason in AError for a code that does not read or names a period off the axis; since -1
  // is also the period before the span, callers that must tell the two apart use this.
  bool TimeCodeToAxisIndex(const QString& ATimeCode, int& ATimeIndex, QString& AError) const;

  // What the user sets in the agent's window is kept in its settings at once.
  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void TaskCompleting() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void InitializeProperties() override;
  void ApplyAllSlots() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void ComposeIdentity() override;
  // The window and the lists read as the menu command that opens it; the name stays "Time".
  QString GetCaption() const override { return QStringLiteral("Time Range"); }
  void Response_ActiveProjectChanged(TAgentMessage& AMessage) override;
  bool SlotGetEditable(TSlot* ASlot) override;

  void Response_NavigateTime(TAgentMessage& AMessage);
  void Response_SetTotalTimeSpan(TAgentMessage& AMessage);
  void Response_ProjectSettingsChanged(TAgentMessage& AMessage);

private:
  void AdoptProjectSettings();
  void BuildTimeLabelLists();
  void BuildVisibleTimeLabels();
  void UpdateTimeSpans();
  // Step 1 of UpdateTimeSpans: the total span from "Start Date" and "Finish Date".
  void UpdateTotalSpan();
  void UpdateVisibleLimits();
  void UpdateObservationCounts();
  // Queues in the running task; sends at once outside a task; nothing while being created.
  void QueueToAllAgents(qint32 AMessageID);
  void QueueToMainGUI(qint32 AMessageID);
  void QueueToAgent(qint32 AMessageID, QObject* AAgent);
  TSlot* Slot(const QString& AName) const;
  TDateTime SlotDate(const QString& AName) const;
  int SlotInteger(const QString& AName) const;
  void SetQuietly(const QString& AName, int AValue);

  TDateTime FActiveDate{0};
  std::unique_ptr<TTimeAxis> FAxis;
  std::unique_ptr<TTextValueListContainer> FTimeLabelLists;
  std::unique_ptr<TSafeStringList> FVisibleTimeLabelList;
  // What the period labels were last made from: the first year of the total span and the
  // "Start Date" and "Finish Date" slots. Building an agent applies both dates, each asking for
  // the labels again; unchanged, they stay.
  struct TLabelSource {
    int BegYear = 0;
    TDateTime StartDate = 0;
    TDateTime FinishDate = 0;
    bool operator==(const TLabelSource&) const = default;
  };
  std::optional<TLabelSource> FTimeLabelSource;
  std::unique_ptr<ICodeTables> FCodeTables;
};
