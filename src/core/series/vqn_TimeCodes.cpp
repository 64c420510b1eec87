/*
 * Converts between dates, period numbers and time codes such as "2012", "2012-H2", "2012-Q3" and
 * "2012-M03", and looks up code records in the local stores. FrequencyFactor, the number of
 * periods in a year, underlies code lengths, range checks and index conversion. Reading a code
 * takes two independent steps, TimeCodeToFrequency for the kind of period and TimeCodeToDate for
 * its first day. Unreadable text gives date 0, while a readable code with an impossible month or
 * year raises EConvertError, so callers have to handle both.
 */
#include "core/series/vqn_TimeCodes.h"

#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"

#include <algorithm>
#include <charconv>

namespace {

// Failure leaves AValue at 0, not at its former value, so callers must test the result.
bool ReadInt(const QString& AText, int& AValue) {
  bool ok = false;
  AValue = AText.toInt(&ok);
  return ok;
}

// Writes the part of a code within its year ("H2", "Q3", "M03"; nothing for other frequencies) at
// AAt, short of ALimit, and returns its end. Time codes are made by the thousand (the labels of
// every time axis at start-up): written out in place, a code becomes a text once.
char* WriteSubYearPart(char* AAt, char* ALimit, int AFrequency, int AMonth) {
  int number = 0;
  switch (AFrequency) {
  case FrequencyHalfYear:
    *AAt++ = 'H';
    // Months 1 to 6 divide to 0 and 7 to 12 divide to 1, giving half-years 1 and 2.
    number = AMonth / 7 + 1;
    break;
  case FrequencyQuarter:
    *AAt++ = 'Q';
    number = (AMonth - 1) / 3 + 1;
    break;
  case FrequencyMonth:
    *AAt++ = 'M';
    // std::to_chars writes no leading zero; months need two digits because TimeCodeToDate reads
    // the last two characters.
    if (AMonth <= 9) *AAt++ = '0';
    number = AMonth;
    break;
  default:
    return AAt;
  }
  return std::to_chars(AAt, ALimit, number).ptr;
}

} // namespace

// Returns 0 for an unknown frequency, so a caller that divides by the result must test it first.
int FrequencyFactor(int AFrequency) {
  switch (AFrequency) {
  case FrequencyYear:
    return 1;
  case FrequencyHalfYear:
    return 2;
  case FrequencyQuarter:
    return 4;
  case FrequencyMonth:
    return 12;
  default:
    return 0;
  }
}

// How many high-frequency periods fit in one of the other: 12 / 4 = 3 months per quarter. An
// unknown AFrequency gives 1 instead of a division by zero.
int FrequencyMultiplier(int AHighFrequency, int AFrequency) {
  const int factor = FrequencyFactor(AFrequency);
  if (factor == 0) return 1;
  return FrequencyFactor(AHighFrequency) / factor;
}

QString SubYearSymbol(int AFrequency) {
  switch (AFrequency) {
  case FrequencyHalfYear:
    return QStringLiteral("H");
  case FrequencyQuarter:
    return QStringLiteral("Q");
  case FrequencyMonth:
    return QStringLiteral("M");
  default:
    return QString();
  }
}

// The index counts from 0, so 8 gives "M09" and 9 gives "M10"; DateToIntraYearIndex counts from 1.
QString TimeSymbol(int AFrequency, int ASubYearIndex) {
  const QString number = QString::number(ASubYearIndex + 1);
  switch (AFrequency) {
  case FrequencyHalfYear:
    return QStringLiteral("H") + number;
  case FrequencyQuarter:
    return QStringLiteral("Q") + number;
  case FrequencyMonth:
    return (ASubYearIndex <= 8 ? QStringLiteral("M0") : QStringLiteral("M")) + number;
  default:
    return QString();
  }
}

int TimeCodeLength(int AFrequency) {
  if (AFrequency == FrequencyYear) return 4;
  // Four year digits, hyphen and letter make 6, plus the digits of the highest period number: 7
  // for half-years and quarters, 8 for months.
  return 6 + int(QString::number(FrequencyFactor(AFrequency)).size());
}

int DateToYear(TDateTime ADate) {
  return YearOf(ADate);
}

TDateTime YearToDate(int AYear) {
  return EncodeDate(AYear, 1, 1);
}

int DateToIntraYearIndex(int AFrequency, TDateTime ADate) {
  const int month = MonthOf(ADate);
  switch (AFrequency) {
  case FrequencyHalfYear:
    return month / 7 + 1;
  case FrequencyQuarter:
    return (month - 1) / 3 + 1;
  case FrequencyMonth:
    return month;
  default:
    return 0;
  }
}

int QuarterToMonth(int AQuarter, bool AEndOfQuarter) {
  // Quarter 2 gives month 6 for its end and month 4 for its start.
  return AEndOfQuarter ? 3 * AQuarter : 3 * AQuarter - 2;
}

TDateTime DateToPeriodStartDate(int AFrequency, TDateTime ADate) {
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  switch (AFrequency) {
  case FrequencyYear:
    return EncodeDate(year, 1, 1);
  case FrequencyHalfYear:
    return EncodeDate(year, month <= 6 ? 1 : 7, 1);
  case FrequencyQuarter:
    // The integer division drops the place within the quarter: for August 7 / 3 = 2, and 2 * 3 + 1
    // = 7, so 1 July.
    return EncodeDate(year, (month - 1) / 3 * 3 + 1, 1);
  case FrequencyMonth:
    return EncodeDate(year, month, 1);
  default:
    return 0;
  }
}

TDateTime DateToPeriodFinishDate(int AFrequency, TDateTime ADate) {
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  int lastMonth = 0;
  switch (AFrequency) {
  case FrequencyYear:
    lastMonth = 12;
    break;
  case FrequencyHalfYear:
    lastMonth = month <= 6 ? 6 : 12;
    break;
  case FrequencyQuarter:
    lastMonth = (month - 1) / 3 * 3 + 3;
    break;
  case FrequencyMonth:
    lastMonth = month;
    break;
  default:
    return 0;
  }
  // The year is passed on so that a February end falls on the 29th in leap years.
  return EncodeDate(year, lastMonth, DaysInMonth(year, lastMonth));
}

QString DateToTimeCode(int AFrequency, bool AIncludeYear, TDateTime ADate) {
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  // "2012-M03", "Q3", "2012".
  char text[48];
  // An int takes at most 11 characters, so 48 bytes hold two of them with the hyphen, letter and
  // zero.
  char* const limit = text + sizeof text;
  char* end = text;
  // An annual code is nothing but its year, so AIncludeYear does not matter for it.
  if (AIncludeYear || AFrequency == FrequencyYear) end = std::to_chars(end, limit, year).ptr;
  if (AFrequency != FrequencyYear) {
    if (AIncludeYear) *end++ = '-';
    end = WriteSubYearPart(end, limit, AFrequency, month);
  }
  // No code at all (another frequency without its year) stays a null text.
  return end == text ? QString() : QString::fromLatin1(text, end - text);
}

// Same parts as DateToTimeCode but with the year in front in every case and no hyphen: "2012Q3",
// "2012M03".
QString DateToEViewsTimeCode(int AFrequency, TDateTime ADate) {
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  char text[48];
  char* const limit = text + sizeof text;
  char* const end =
      WriteSubYearPart(std::to_chars(text, limit, year).ptr, limit, AFrequency, month);
  return QString::fromLatin1(text, end - text);
}

// Relies on the frequency constants rising from year to month, and on index 0 starting on the same
// day in both. Going finer gives the first sub-period, year 2 becoming quarter 8; going coarser
// gives the period around it, quarter 9 becoming 9 / 4 = year 2.
int TimeIndexToTimeIndex(int ASrcIndex, int ASrcFrequency, int ADstFrequency) {
  if (ASrcFrequency == ADstFrequency) return ASrcIndex;
  if (ASrcFrequency < ADstFrequency)
    return ASrcIndex * FrequencyMultiplier(ADstFrequency, ASrcFrequency);
  return ASrcIndex / FrequencyMultiplier(ASrcFrequency, ADstFrequency);
}

// Divides by the average period length, 365.25 days over the periods in a year, and rounds to the
// nearest whole count. Less than half a period therefore counts as 0.
int DaysToTimeCount(int AFrequency, double ADays) {
  double days = 0;
  switch (AFrequency) {
  case FrequencyYear:
    days = 365.25;
    break;
  case FrequencyHalfYear:
    days = 182.625;
    break;
  case FrequencyQuarter:
    days = 91.3125;
    break;
  case FrequencyMonth:
    days = 30.4375;
    break;
  default:
    return 0;
  }
  return int(RoundHalfEvenToInt(ADays / days));
}

int CountObservations(int AFrequency, TDateTime AFinishDate, TDateTime AStartDate) {
  // The difference is a day short of the closed range, which the rounding absorbs: 1 January to 31
  // December 2000 is 365 days, and 365 / 30.4375 = 11.99 gives 12 months. The finish date is the
  // first of the two arguments.
  return DaysToTimeCount(AFrequency, AFinishDate - AStartDate);
}

// Builds a date from out-of-range parts by moving them to the nearest limit instead of failing.
TDateTime ComposeDate(int AYear, int AMonth, int ADay) {
  const int year = std::clamp(AYear, 1, 9999);
  const int month = std::clamp(AMonth, 1, 12);
  int day = std::clamp(ADay, 1, 31);
  // Steps back to the month's last day, so 31 February 2023 becomes the 28th. It ends at 28 at the
  // latest, a day that each month has.
  while (!IsValidDate(year, month, day))
    --day;
  return EncodeDate(year, month, day);
}

bool IsValidTimeCode(const QString& ATimeCode, int AFrequency) {
  if (ATimeCode.size() != TimeCodeLength(AFrequency)) return false;
  int number = 0;
  if (!ReadInt(ATimeCode.left(4), number)) return false;
  if (AFrequency == FrequencyYear) return true;
  // The hyphen and letter must stand right after the four year digits, which fixes where the
  // number starts for the read at position 6.
  if (ATimeCode.indexOf(QLatin1Char('-') + SubYearSymbol(AFrequency)) != 4) return false;
  if (!ReadInt(ATimeCode.mid(6), number)) return false;
  // "2012-Q5" fails here because 5 exceeds the 4 quarters. An unknown frequency has factor 0, so
  // no number passes.
  return number > 0 && number <= FrequencyFactor(AFrequency);
}

// Goes by the capital letter alone and checks nothing else; text without H, Q or M counts as
// annual. IsValidTimeCode does the checking.
int TimeCodeToFrequency(const QString& ATimeCode) {
  if (ATimeCode.contains(QLatin1Char('H'))) return FrequencyHalfYear;
  if (ATimeCode.contains(QLatin1Char('Q'))) return FrequencyQuarter;
  if (ATimeCode.contains(QLatin1Char('M'))) return FrequencyMonth;
  return FrequencyYear;
}

TDateTime TimeCodeToDate(const QString& ATimeCode) {
  int year = 0;
  int month = 1;
  const qsizetype hyphen = ATimeCode.indexOf(QLatin1Char('-'));
  if (hyphen < 0) {
    // Without a hyphen the whole text has to be the year, and the month stays January.
    if (!ReadInt(ATimeCode, year)) return 0;
  } else {
    if (!ReadInt(ATimeCode.left(hyphen), year)) return 0;
    int number = 0;
    if (ATimeCode.contains(QLatin1Char('H'))) {
      if (!ReadInt(ATimeCode.right(1), number)) return 0;
      month = number == 2 ? 7 : 1;
    }
    if (ATimeCode.contains(QLatin1Char('Q'))) {
      if (!ReadInt(ATimeCode.right(1), number)) return 0;
      // Q3 gives 3 * 3 - 2 = 7. Q5 gives 13, which is not caught here but by TryEncodeDate below.
      month = 3 * number - 2;
    }
    if (ATimeCode.contains(QLatin1Char('M')) && !ReadInt(ATimeCode.right(2), month)) return 0;
  }
  // A period that names no month (2012-Q5, 2012-M13) is no date at all; 0 would be one.
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, 1, date))
    throw EConvertError(QStringLiteral("TimeCodeToDate: \"") + ATimeCode +
                        QStringLiteral("\" names no month of a year from 1 to 9999"));
  return date;
}

namespace {

// Null when the directory, the store or its record list is missing, which callers treat as no
// record found.
TRecordList* LocalRecords(const QString& ATable) {
  IStoreDirectory* stores = Services().Stores;
  IRecordStore* store = stores ? stores->LocalStore(ATable) : nullptr;
  return store ? store->Records() : nullptr;
}

} // namespace

bool TStoreCodeTables::FindCodeRecord(const QString& ATable, const QString& AID,
                                      TCodeRecord& ARecord) const {
  const TRecordList* records = LocalRecords(ATable);
  const TRecord* record = records ? records->GetByID(AID) : nullptr;
  // Leaves ARecord untouched when nothing is found.
  if (!record) return false;
  ARecord.Caption = record->Caption();
  ARecord.Code = record->Code();
  ARecord.Name = record->Name();
  ARecord.Symbol = record->MLValue(SymbolField::Symbol, true);
  return true;
}

QString ICodeTables::CodeRecordField(const QString& ATable, const QString& AID,
                                     QString TCodeRecord::*AField, bool* AFound) const {
  // The general way: fetches the whole record and picks the field through the member pointer.
  // AFound may be null; when given, it tells an empty field from a missing record.
  TCodeRecord record;
  const bool found = FindCodeRecord(ATable, AID, record);
  if (AFound) *AFound = found;
  return found ? record.*AField : QString();
}

// Only the field asked for is read: a record's texts are looked up by language.
QString TStoreCodeTables::CodeRecordField(const QString& ATable, const QString& AID,
                                          QString TCodeRecord::*AField, bool* AFound) const {
  const TRecordList* records = LocalRecords(ATable);
  const TRecord* record = records ? records->GetByID(AID) : nullptr;
  if (AFound) *AFound = record != nullptr;
  if (!record) return QString();
  // Member pointers are compared one by one and whatever is left counts as Symbol, so a field
  // added to TCodeRecord needs its own line here.
  if (AField == &TCodeRecord::Caption) return record->Caption();
  if (AField == &TCodeRecord::Code) return record->Code();
  if (AField == &TCodeRecord::Name) return record->Name();
  return record->MLValue(SymbolField::Symbol, true);
}

bool TStoreCodeTables::IsTableLoaded(const QString& ATable) const {
  // A table whose list exists but is empty counts as loaded.
  return LocalRecords(ATable) != nullptr;
}
