// The program's time axis: time spans, the span registry and the axis's date and index conversions.
#pragma once

#include "core/series/vqn_TimeCodes.h"
#include "core/system/vqn_Classes.h"

#include <QString>
#include <QStringList>

class TTimeAxis;
class TSeriesCell;

// A closed range of days that knows, per frequency, the time indices of its first and last
// period on the time axis. Registers itself with the axis it is given.
class TTimeSpan : public TOwnedObject {
public:
  // AID: 0 total, 1 ex post, 2 ex ante, -1 visible; other creators pass their own kind.
  TTimeSpan(TObject* AOwner, int AID, TTimeAxis* AAxis);
  ~TTimeSpan() override;

  bool SetSpan(TDateTime AStart, TDateTime AFinish);
  bool SetSpan(int ABegYear, int AEndYear);
  bool SetSpan(const TTimeSpan* ATimeSpan);

  TDateTime BegDate() const { return FBegDate; }
  TDateTime EndDate() const { return FEndDate; }
  void SetBegDate(TDateTime ADate);
  void SetEndDate(TDateTime ADate);
  int BegIndex(int AFrequency) const { return FBegIndices[AFrequency]; }
  int EndIndex(int AFrequency) const { return FEndIndices[AFrequency]; }
  int BegDay() const { return FBegDay; }
  int BegMonth() const { return FBegMonth; }
  int BegYear() const { return FBegYear; }
  int EndDay() const { return FEndDay; }
  int EndMonth() const { return FEndMonth; }
  int EndYear() const { return FEndYear; }
  int ID() const { return FID; }
  bool IsMaster() const { return FIsMaster; }
  TTimeAxis* Axis() const { return FAxis; }

  int Count(int AFrequency) const { return EndIndex(AFrequency) - BegIndex(AFrequency) + 1; }
  bool Contains(int AFrequency, int AIndex) const {
    return BegIndex(AFrequency) <= AIndex && AIndex <= EndIndex(AFrequency);
  }
  bool Contains(const TSeriesCell& ACell) const;
  bool FullyContains(const TSeriesCell& ACell) const;
  bool FullyContains(int AFrequency, int AIndex) const;
  bool FullyContainsYear(int AYear) const;

  // Storage-form begin date, ":", storage-form end date.
  QString Text() const;
  // The "TimeSpan" record's caption with the text in brackets; the text alone without record.
  QString Caption() const;
  QString Code() const;

  // Recomputes the indices from the dates (after the master span moved).
  void BuildIndices();
  // The axis is going away: the span keeps its dates and indices but no longer registers.
  void DetachAxis() { FAxis = nullptr; }

private:
  // The indices of the begin or end date, taken apart into AYear and AMonth.
  void BuildBegIndices(int AYear, int AMonth);
  void BuildEndIndices(int AYear, int AMonth);

  TDateTime FEndDate{0};
  int FEndIndices[4]{0, 0, 0, 0};
  TDateTime FBegDate{0};
  int FBegIndices[4]{0, 0, 0, 0};
  int FBegYear{0};
  int FBegMonth{0};
  int FBegDay{0};
  int FEndDay{0};
  int FEndMonth{0};
  int FEndYear{0};
  bool FIsMaster{false};
  int FID{0};
  TTimeAxis* FAxis{nullptr};
};

// The spans registered with the axis, the total span first; does not own them.
class TTimeSpanList : public TSafeObjectList {
public:
  TTimeSpanList() : TSafeObjectList(false) {}
  void AddTimeSpan(TTimeSpan* ATimeSpan);
  void RemoveTimeSpan(TTimeSpan* ATimeSpan);
  TTimeSpan* TimeSpans(qsizetype AIndex) const { return SafeAs<TTimeSpan>(AIndex); }
  // Every span from the second on; the first is the master, re-indexed by its own setters.
  void BuildNonMasterIndices();
};

// What the time-series model needs of the time agent: the total, ex-post, ex-ante and visible
// spans, the forecast date, the frequency in force and the conversions between dates, time
// indices and time codes, all counted from the total span's begin. The time agent owns one.
class TTimeAxis : public TReportingObject {
public:
  // Total span 1 January 1991 to 31 December of the year after "now", forecast date at the
  // default, visible span 2000 to the total span's end year.
  explicit TTimeAxis(const ICodeTables* ACodeTables = nullptr);
  ~TTimeAxis() override;

  const ICodeTables* CodeTables() const { return FCodeTables; }
  void SetCodeTables(const ICodeTables* ACodeTables) { FCodeTables = ACodeTables; }

  int Frequency() const { return FFrequency; }
  void SetFrequency(int AFrequency) { FFrequency = AFrequency; }
  TTimeSpan* TotalSpan() const { return FTotalSpan; }
  TTimeSpan* ExPostSpan() const { return FExPostSpan; }
  TTimeSpan* ExAnteSpan() const { return FExAnteSpan; }
  TTimeSpan* VisibleSpan() const { return FVisibleSpan; }
  TTimeSpanList* RegTimeSpans() { return &FRegTimeSpans; }
  TDateTime ForecastDate() const { return FForecastDate; }

  // Sets the total span; when it changed, re-indexes every other registered span. Then the
  // ex-post and ex-ante spans follow the new dates. True when the total span changed.
  bool SetTotalSpan(TDateTime AStartDate, TDateTime AFinishDate);
  // Ex post: from the total begin to the day before; ex ante: from the date to the total end.
  void SetForecastDate(TDateTime ADate);
  // 1 January of the first to 31 December of the last year; true when the span changed.
  bool SetVisibleYears(int AStartYear, int AFinishYear);
  // First day of the quarter that holds the day 50 days before ANow.
  static TDateTime DefaultForecastDate(TDateTime ANow);

  int DateToTimeIndex(int AFrequency, TDateTime ADate) const;
  int DateToTimeIndex(TDateTime ADate) const { return DateToTimeIndex(FFrequency, ADate); }
  // The same from a calendar year and month, for loops that avoid dates.
  int YearMonthToTimeIndex(int AFrequency, int AYear, int AMonth) const;
  TDateTime TimeIndexToBegDate(int AFrequency, int ATimeIndex) const;
  TDateTime TimeIndexToEndDate(int AFrequency, int ATimeIndex) const;
  QString TimeIndexToTimeCode(int AFrequency, int ATimeIndex, bool AIncludeYear) const;
  int TimeIndexToYear(int AFrequency, int ATimeIndex) const;
  int TimeIndexToYearIndex(int AFrequency, int ATimeIndex) const;
  int YearToTimeIndex(int AYear, int AFrequency) const;
  bool ContainsDate(int AFrequency, int ATimeIndex, TDateTime ADate) const;
  bool IsFirstInYear(int AFrequency, int ATimeIndex) const;
  int VisibleTimeIndexToTimeIndex(int AFrequency, int AVisibleTimeIndex) const;
  TDateTime VisibleTimeIndexToDate(int AFrequency, int AVisibleTimeIndex) const;
  int VisibleTimeIndexToYear(int AFrequency, int AVisibleTimeIndex) const;
  // Periods of the total span.
  int CountObservations(int AFrequency) const;
  // -1 for a code that does not convert (and for the period just before the total span).
  int TimeCodeToTimeIndex(const QString& ATimeCode) const;
  TDateTime TimeCodeToFinishDate(const QString& ATimeCode) const;
  // 0 total, 1 ex post, 2 ex ante; nil otherwise.
  TTimeSpan* GetTimeSpan(int ATimeSpanIndex) const;

  void RegisterTimeSpan(TTimeSpan* ATimeSpan) { FRegTimeSpans.AddTimeSpan(ATimeSpan); }
  void UnregisterTimeSpan(TTimeSpan* ATimeSpan) { FRegTimeSpans.RemoveTimeSpan(ATimeSpan); }

  // The time codes with year of every period of the total span, and of the visible span.
  QStringList TimeLabels(int AFrequency) const;
  QStringList VisibleTimeLabels(int AFrequency) const;

private:
  void UpdateForecastSpans();

  const ICodeTables* FCodeTables{nullptr};
  TTimeSpanList FRegTimeSpans;
  TTimeSpan* FTotalSpan{nullptr};
  TTimeSpan* FExAnteSpan{nullptr};
  TTimeSpan* FExPostSpan{nullptr};
  TTimeSpan* FVisibleSpan{nullptr};
  TDateTime FForecastDate{0};
  int FFrequency{FrequencyQuarter};
};
