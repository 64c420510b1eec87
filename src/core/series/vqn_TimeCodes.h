// Frequencies, time codes and the calendar arithmetic of periods, and the code tables that name
// them.
#pragma once

#include "core/system/vqn_Object.h"

#include <QString>

// Frequencies: 0 year, 1 half-year, 2 quarter, 3 month.
inline constexpr int FrequencyYear = 0;
inline constexpr int FrequencyHalfYear = 1;
inline constexpr int FrequencyQuarter = 2;
inline constexpr int FrequencyMonth = 3;

// Periods per year: 1, 2, 4, 12; 0 for any other frequency.
int FrequencyFactor(int AFrequency);
// Periods of AHighFrequency in one period of AFrequency; 1 when AFrequency has no factor.
int FrequencyMultiplier(int AHighFrequency, int AFrequency);
// "H", "Q", "M"; empty for the year and any other frequency.
QString SubYearSymbol(int AFrequency);
// The code part of the ASubYearIndex-th (from 0) period of a year: "H2", "Q3", "M04".
QString TimeSymbol(int AFrequency, int ASubYearIndex);
// Length of a time code with year: 4 for years, else 6 plus the digits of the factor.
int TimeCodeLength(int AFrequency);

int DateToYear(TDateTime ADate);
// 1 January of the year.
TDateTime YearToDate(int AYear);
// 1-based number of the period within its year; 0 for years and other frequencies.
int DateToIntraYearIndex(int AFrequency, TDateTime ADate);
int QuarterToMonth(int AQuarter, bool AEndOfQuarter);
// First and last day of the period that holds the date; 0 for another frequency.
TDateTime DateToPeriodStartDate(int AFrequency, TDateTime ADate);
TDateTime DateToPeriodFinishDate(int AFrequency, TDateTime ADate);
// "2012", "2012-H2", "2012-Q3", "2012-M04"; without the year only the part after the hyphen.
QString DateToTimeCode(int AFrequency, bool AIncludeYear, TDateTime ADate);
// "2012Q3", "2012M04", "2012H2".
QString DateToEViewsTimeCode(int AFrequency, TDateTime ADate);
// Converts a time index between frequencies; towards a lower one by truncating division.
int TimeIndexToTimeIndex(int ASrcIndex, int ASrcFrequency, int ADstFrequency);
// Periods in a number of days, rounded half to even; 0 for another frequency.
int DaysToTimeCount(int AFrequency, double ADays);
int CountObservations(int AFrequency, TDateTime AFinishDate, TDateTime AStartDate);
// A valid date from clamped parts: the day is lowered until the date exists.
TDateTime ComposeDate(int AYear, int AMonth, int ADay);
bool IsValidTimeCode(const QString& ATimeCode, int AFrequency);
// 1 for a code with "H", 2 with "Q", 3 with "M", else 0.
int TimeCodeToFrequency(const QString& ATimeCode);
// First day of the period named by a code with year; 0 when a part does not read as a number.
// Raises EConvertError when the parts name no date (2012-Q5, 2012-M13, year 0).
TDateTime TimeCodeToDate(const QString& ATimeCode);

// A record of one of the code tables ("TimeSpan", "SeriesType", "DisplayType", "Frequency",
// "CSAType", "CSAMethod", "PAMethod", "DataItem"), as the time-series model names things by it.
struct TCodeRecord {
  QString Caption;
  QString Code;
  QString Name;
  QString Symbol; // in the language in force
};

// The metadata look-ups of the time-series model; the stores implement it.
class ICodeTables {
public:
  virtual ~ICodeTables() = default;
  // False when the table is not loaded or holds no record with that ID.
  virtual bool FindCodeRecord(const QString& ATable, const QString& AID,
                              TCodeRecord& ARecord) const = 0;
  virtual bool IsTableLoaded(const QString& ATable) const = 0;
  // One field of a record (an empty text when there is none); series names ask for thousands.
  virtual QString CodeRecordField(const QString& ATable, const QString& AID,
                                  QString TCodeRecord::*AField, bool* AFound = nullptr) const;
};

// The code tables as the local stores of the service registry hold them.
class TStoreCodeTables : public ICodeTables {
public:
  bool FindCodeRecord(const QString& ATable, const QString& AID,
                      TCodeRecord& ARecord) const override;
  bool IsTableLoaded(const QString& ATable) const override;
  QString CodeRecordField(const QString& ATable, const QString& AID, QString TCodeRecord::*AField,
                          bool* AFound = nullptr) const override;
};
