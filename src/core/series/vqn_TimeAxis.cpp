/*
 * Maps calendar dates to period numbers and back, for years, half-years, quarters and months, with
 * period 0 at the begin of the total span. TTimeAxis creates the total span first and keeps a
 * registry of spans, and a span adds and removes itself there. A span stores its dates together
 * with the indices worked out from them, so moving the total span's begin makes the indices of the
 * other spans stale. SetTotalSpan therefore re-indexes the registry before it moves the two
 * forecast spans. Index to date, year and code conversions build on TimeIndexToBegDate, date to
 * index ones on YearMonthToTimeIndex.
 */
#include "core/series/vqn_TimeAxis.h"

#include "core/series/vqn_Series.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

#include <cmath>

namespace {

// Division that rounds down where C++ rounds toward zero: -1 by 4 gives -1, not 0.
// TimeIndexToBegDate needs this so that a period before the axis begins falls in the year before.
int FloorDiv(int A, int B) {
  int q = A / B;
  if ((A % B != 0) && ((A < 0) != (B < 0))) --q;
  return q;
}

// The first day of a month, remembered for the month asked last: every series made takes the date
// of its first cell, by the thousand and nearly always the same one.
TDateTime AxisMonthBegDate(int AYear, int AMonth) {
  // Thread-local, so threads share no remembered date and need no lock.
  thread_local int year = 0, month = 0; // month 0: nothing remembered yet
  thread_local TDateTime date = 0;
  if (AMonth != month || AYear != year) {
    date = EncodeDate(AYear, AMonth, 1);
    year = AYear;
    month = AMonth;
  }
  return date;
}

} // namespace

// ---- TTimeSpan ----

TTimeSpan::TTimeSpan(TObject* AOwner, int AID, TTimeAxis* AAxis)
    : TOwnedObject(AOwner), FIsMaster(AAxis && AOwner == AAxis && AID == 0), FID(AID),
      FAxis(AAxis) {
  // Registration order matters: the total span is the first to be made and so takes position 0,
  // which BuildNonMasterIndices skips.
  if (FAxis) FAxis->RegisterTimeSpan(this);
}

TTimeSpan::~TTimeSpan() {
  // FAxis is null here once the axis has gone first and called DetachAxis.
  if (FAxis) FAxis->UnregisterTimeSpan(this);
}

// The dates may come in either order; the earlier becomes the begin. Returns true when at least
// one end moved.
bool TTimeSpan::SetSpan(TDateTime AStart, TDateTime AFinish) {
  const TDateTime begDate = std::min(AStart, AFinish);
  const TDateTime endDate = std::max(AStart, AFinish);
  const bool changed = begDate != FBegDate || endDate != FEndDate;
  // Both ends at once: each date is taken apart once and the end indices are built once, where
  // one end after the other would build them for the old end first (a load sets a span per series).
  if (begDate != FBegDate) {
    FBegDate = begDate;
    DecodeDate(begDate, FBegYear, FBegMonth, FBegDay);
    BuildBegIndices(FBegYear, FBegMonth);
  }
  if (endDate != FEndDate) {
    FEndDate = endDate;
    DecodeDate(endDate, FEndYear, FEndMonth, FEndDay);
  }
  // A moved begin alone also calls for new end indices, because the master's are counted from its
  // begin.
  if (changed) BuildEndIndices(FEndYear, FEndMonth);
  return changed;
}

bool TTimeSpan::SetSpan(int ABegYear, int AEndYear) {
  return SetSpan(EncodeDate(ABegYear, 1, 1), EncodeDate(AEndYear, 12, 31));
}

bool TTimeSpan::SetSpan(const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) return false;
  return SetSpan(ATimeSpan->BegDate(), ATimeSpan->EndDate());
}

// Rebuilds both sides, since the master's end indices depend on its begin. Unlike SetSpan it does
// not put the dates in order, and on the master it leaves the other spans' indices as they were;
// SetTotalSpan renews those.
void TTimeSpan::SetBegDate(TDateTime ADate) {
  if (ADate == FBegDate) return;
  FBegDate = ADate;
  DecodeDate(ADate, FBegYear, FBegMonth, FBegDay);
  BuildIndices();
}

void TTimeSpan::SetEndDate(TDateTime ADate) {
  if (ADate == FEndDate) return;
  FEndDate = ADate;
  DecodeDate(ADate, FEndYear, FEndMonth, FEndDay);
  BuildEndIndices(FEndYear, FEndMonth);
}

void TTimeSpan::BuildIndices() {
  // Each date is taken apart once for every frequency.
  int year = 0, month = 0, day = 0;
  // Year and month may stay 0 for the master or a span without axis, as the index builders then
  // ignore them.
  if (!FIsMaster && FAxis) DecodeDate(FBegDate, year, month, day);
  BuildBegIndices(year, month);
  if (!FIsMaster && FAxis) DecodeDate(FEndDate, year, month, day);
  BuildEndIndices(year, month);
}

void TTimeSpan::BuildBegIndices(int AYear, int AMonth) {
  for (int f = 0; f < 4; ++f)
    FBegIndices[f] = FIsMaster || !FAxis ? 0 : FAxis->YearMonthToTimeIndex(f, AYear, AMonth);
}

void TTimeSpan::BuildEndIndices(int AYear, int AMonth) {
  for (int f = 0; f < 4; ++f) {
    if (FIsMaster) {
      // The master cannot look itself up on the axis it defines, so its last index is its number
      // of periods less one.
      FEndIndices[f] = ::CountObservations(f, FEndDate, FBegDate) - 1;
    } else if (FAxis) {
      const int index = FAxis->YearMonthToTimeIndex(f, AYear, AMonth);
      // A last period that the span cuts short does not count. With the axis from January 1991 and
      // an end on 15 May 2020, the quarter index is 117, but that quarter runs to 30 June, so the
      // end index becomes 116.
      FEndIndices[f] = FAxis->TimeIndexToEndDate(f, index) > FEndDate ? index - 1 : index;
    } else {
      FEndIndices[f] = 0;
    }
  }
}

bool TTimeSpan::Contains(const TSeriesCell& ACell) const {
  if (!ACell) return false;
  const TDateTime date = ACell.Date();
  const TDateTime endDate = ACell.EndDate();
  // True on any overlap, even of one day: the cell lies inside, runs across the end, or runs
  // across the begin. The last case also covers a cell longer than the whole span.
  return (date >= FBegDate && endDate <= FEndDate) || (date <= FEndDate && endDate >= FEndDate) ||
         (date <= FBegDate && endDate >= FBegDate);
}

bool TTimeSpan::FullyContains(const TSeriesCell& ACell) const {
  return ACell && ACell.Date() >= FBegDate && ACell.EndDate() <= FEndDate;
}

bool TTimeSpan::FullyContains(int AFrequency, int AIndex) const {
  // Without an axis an index has no dates to compare, so the answer is false.
  if (!FAxis) return false;
  return FAxis->TimeIndexToBegDate(AFrequency, AIndex) >= FBegDate &&
         FAxis->TimeIndexToEndDate(AFrequency, AIndex) <= FEndDate;
}

bool TTimeSpan::FullyContainsYear(int AYear) const {
  return EncodeDate(AYear, 1, 1) >= FBegDate && EncodeDate(AYear, 12, 31) <= FEndDate;
}

QString TTimeSpan::Text() const {
  return ALTFormatText().DateToText(FBegDate) + QLatin1Char(':') +
         ALTFormatText().DateToText(FEndDate);
}

QString TTimeSpan::Caption() const {
  TCodeRecord record;
  if (FAxis && FAxis->CodeTables() &&
      FAxis->CodeTables()->FindCodeRecord(QStringLiteral("TimeSpan"), QString::number(FID), record))
    return record.Caption + QStringLiteral(" (") + Text() + QLatin1Char(')');
  return Text();
}

QString TTimeSpan::Code() const {
  TCodeRecord record;
  if (FAxis && FAxis->CodeTables() &&
      FAxis->CodeTables()->FindCodeRecord(QStringLiteral("TimeSpan"), QString::number(FID), record))
    return record.Code;
  return QString();
}

// ---- TTimeSpanList ----

void TTimeSpanList::AddTimeSpan(TTimeSpan* ATimeSpan) {
  if (ATimeSpan) Add(ATimeSpan);
}

void TTimeSpanList::RemoveTimeSpan(TTimeSpan* ATimeSpan) {
  if (ATimeSpan) Remove(ATimeSpan);
}

void TTimeSpanList::BuildNonMasterIndices() {
  // Starts at 1 because position 0 holds the total span, whose own setters keep its indices.
  for (qsizetype i = 1; i < Count(); ++i)
    if (TTimeSpan* span = TimeSpans(i)) span->BuildIndices();
}

// ---- TTimeAxis ----

TTimeAxis::TTimeAxis(const ICodeTables* ACodeTables) : FCodeTables(ACodeTables) {
  // Must come first: it takes position 0 in the registry, and the indices of the other spans are
  // counted from its begin.
  FTotalSpan = new TTimeSpan(this, 0, this);
  // Sets the span directly, as SetTotalSpan would reach for forecast spans that do not exist yet.
  FTotalSpan->SetSpan(EncodeDate(1991, 1, 1), EncodeDate(YearOf(Now()) + 1, 12, 31));
  FExAnteSpan = new TTimeSpan(this, 2, this);
  FExPostSpan = new TTimeSpan(this, 1, this);
  FVisibleSpan = new TTimeSpan(this, -1, this);
  FForecastDate = DefaultForecastDate(Now());
  UpdateForecastSpans();
  FVisibleSpan->SetSpan(2000, FTotalSpan->EndYear());
}

TTimeAxis::~TTimeAxis() {
  // The axis's own spans go while the registry is still alive, since their destructors take them
  // out of it. What then remains belongs to others.
  delete FVisibleSpan;
  delete FExPostSpan;
  delete FExAnteSpan;
  delete FTotalSpan;
  // Spans of other owners may outlive the axis; they must not call back into it.
  for (qsizetype i = 0; i < FRegTimeSpans.Count(); ++i)
    if (TTimeSpan* span = FRegTimeSpans.TimeSpans(i)) span->DetachAxis();
}

bool TTimeAxis::SetTotalSpan(TDateTime AStartDate, TDateTime AFinishDate) {
  const bool changed = FTotalSpan->SetSpan(AStartDate, AFinishDate);
  // Has to run before the forecast spans are set. When the total begin alone moves, the ex-ante
  // dates stay the same and its SetSpan does nothing, so its indices are renewed here.
  if (changed) FRegTimeSpans.BuildNonMasterIndices();
  UpdateForecastSpans();
  return changed;
}

void TTimeAxis::SetForecastDate(TDateTime ADate) {
  FForecastDate = ADate;
  UpdateForecastSpans();
}

void TTimeAxis::UpdateForecastSpans() {
  // Ending the day before keeps the two spans from sharing a day: a forecast date of 1 April ends
  // ex post on 31 March.
  FExPostSpan->SetSpan(FTotalSpan->BegDate(), FForecastDate - 1);
  FExAnteSpan->SetSpan(FForecastDate, FTotalSpan->EndDate());
}

bool TTimeAxis::SetVisibleYears(int AStartYear, int AFinishYear) {
  return FVisibleSpan->SetSpan(AStartYear, AFinishYear);
}

TDateTime TTimeAxis::DefaultForecastDate(TDateTime ANow) {
  // The floor drops the time of day. On 20 May 2024 the day 50 days back is 31 March, giving 1
  // January; on 21 May it is 1 April, giving 1 April.
  return DateToPeriodStartDate(FrequencyQuarter, std::floor(ANow) - 50);
}

int TTimeAxis::DateToTimeIndex(int AFrequency, TDateTime ADate) const {
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  return YearMonthToTimeIndex(AFrequency, year, month);
}

int TTimeAxis::YearMonthToTimeIndex(int AFrequency, int AYear, int AMonth) const {
  if (AFrequency == FrequencyYear) return AYear - FTotalSpan->BegYear();
  // Months since the total span's first month, then divided into periods. From January 1991,
  // August 2000 is 9 * 12 + 7 = 115 months, so quarter 115 / 3 = 38 and half-year 19.
  const int months = (AYear - FTotalSpan->BegYear()) * 12 + AMonth - FTotalSpan->BegMonth();
  switch (AFrequency) {
  case FrequencyHalfYear:
    return months / 6;
  case FrequencyQuarter:
    return months / 3;
  case FrequencyMonth:
    return months;
  default:
    return 0;
  }
}

// Counts from January of the total span's begin year, so it mirrors YearMonthToTimeIndex for a
// total span that begins in January. An unknown frequency gives 0.
TDateTime TTimeAxis::TimeIndexToBegDate(int AFrequency, int ATimeIndex) const {
  const int begYear = FTotalSpan->BegYear();
  if (AFrequency == FrequencyYear) return AxisMonthBegDate(begYear + ATimeIndex, 1);
  const int factor = FrequencyFactor(AFrequency);
  if (factor == 0) return 0;
  const int years = FloorDiv(ATimeIndex, factor);
  // With begin year 1991, quarter 5 gives one year and month (5 - 4) * 3 + 1 = 4, so 1 April 1992.
  // Quarter -1 gives year -1 and month 10, so 1 October 1990.
  return AxisMonthBegDate(begYear + years, (ATimeIndex - years * factor) * (12 / factor) + 1);
}

TDateTime TTimeAxis::TimeIndexToEndDate(int AFrequency, int ATimeIndex) const {
  // The day before the next period, which settles month lengths and leap years without a table.
  return TimeIndexToBegDate(AFrequency, ATimeIndex + 1) - 1;
}

QString TTimeAxis::TimeIndexToTimeCode(int AFrequency, int ATimeIndex, bool AIncludeYear) const {
  return DateToTimeCode(AFrequency, AIncludeYear, TimeIndexToBegDate(AFrequency, ATimeIndex));
}

int TTimeAxis::TimeIndexToYear(int AFrequency, int ATimeIndex) const {
  return YearOf(TimeIndexToBegDate(AFrequency, ATimeIndex));
}

int TTimeAxis::TimeIndexToYearIndex(int AFrequency, int ATimeIndex) const {
  return DateToTimeIndex(FrequencyYear, TimeIndexToBegDate(AFrequency, ATimeIndex));
}

// The index of the period that holds January of the year. The year comes first here, unlike the
// frequency-first order of the other conversions.
int TTimeAxis::YearToTimeIndex(int AYear, int AFrequency) const {
  return YearMonthToTimeIndex(AFrequency, AYear, 1);
}

bool TTimeAxis::ContainsDate(int AFrequency, int ATimeIndex, TDateTime ADate) const {
  // Compares with the next period's begin rather than this one's end date, so a time of day on the
  // last day still belongs to the period.
  return TimeIndexToBegDate(AFrequency, ATimeIndex) <= ADate &&
         ADate < TimeIndexToBegDate(AFrequency, ATimeIndex + 1);
}

bool TTimeAxis::IsFirstInYear(int AFrequency, int ATimeIndex) const {
  const TDateTime begDate = TimeIndexToBegDate(AFrequency, ATimeIndex);
  // True when the day before the period lies in an earlier year, thus for each period that begins
  // on 1 January.
  return YearOf(begDate - 1) < YearOf(begDate);
}

int TTimeAxis::VisibleTimeIndexToTimeIndex(int AFrequency, int AVisibleTimeIndex) const {
  // With the total span from 1991 and the visible one from 2000, visible quarter 0 is time index
  // 36.
  return AVisibleTimeIndex + FVisibleSpan->BegIndex(AFrequency);
}

TDateTime TTimeAxis::VisibleTimeIndexToDate(int AFrequency, int AVisibleTimeIndex) const {
  return TimeIndexToBegDate(AFrequency, VisibleTimeIndexToTimeIndex(AFrequency, AVisibleTimeIndex));
}

int TTimeAxis::VisibleTimeIndexToYear(int AFrequency, int AVisibleTimeIndex) const {
  return YearOf(VisibleTimeIndexToDate(AFrequency, AVisibleTimeIndex));
}

int TTimeAxis::CountObservations(int AFrequency) const {
  return ::CountObservations(AFrequency, FTotalSpan->EndDate(), FTotalSpan->BegDate());
}

int TTimeAxis::TimeCodeToTimeIndex(const QString& ATimeCode) const {
  TDateTime date = 0;
  try {
    // Bad codes come back in two ways, an exception for a month that does not exist and 0 for text
    // that is no number; both become -1.
    date = TimeCodeToDate(ATimeCode);
  } catch (const EConvertError&) {
    return -1;
  }
  if (date == 0) return -1;
  return DateToTimeIndex(TimeCodeToFrequency(ATimeCode), date);
}

TDateTime TTimeAxis::TimeCodeToFinishDate(const QString& ATimeCode) const {
  const int index = TimeCodeToTimeIndex(ATimeCode);
  // The period just before the total span also has index -1 and so gets 0 as well.
  if (index == -1) return 0;
  return TimeIndexToBegDate(TimeCodeToFrequency(ATimeCode), index + 1) - 1;
}

TTimeSpan* TTimeAxis::GetTimeSpan(int ATimeSpanIndex) const {
  // The numbers match the IDs given in the constructor; the visible span, ID -1, is not reached
  // this way.
  switch (ATimeSpanIndex) {
  case 0:
    return FTotalSpan;
  case 1:
    return FExPostSpan;
  case 2:
    return FExAnteSpan;
  default:
    return nullptr;
  }
}

QStringList TTimeAxis::TimeLabels(int AFrequency) const {
  QStringList labels;
  const int count = CountObservations(AFrequency);
  labels.reserve(count);
  // Starts at 0, so a label's position in the list equals its time index.
  for (int i = 0; i < count; ++i)
    labels.append(TimeIndexToTimeCode(AFrequency, i, true));
  return labels;
}

QStringList TTimeAxis::VisibleTimeLabels(int AFrequency) const {
  QStringList labels;
  const int first = DateToTimeIndex(AFrequency, FVisibleSpan->BegDate());
  // Looked up from the date rather than taken from EndIndex, so a last period cut short by the
  // span's end still gets its label.
  const int last = DateToTimeIndex(AFrequency, FVisibleSpan->EndDate());
  for (int i = first; i <= last; ++i)
    labels.append(TimeIndexToTimeCode(AFrequency, i, true));
  return labels;
}
