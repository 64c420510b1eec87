/*
 * Turns dates, times, numbers and colours into texts or parts and back, with helpers for fonts and
 * lower case. Dates are doubles that count days from 1899-12-30, with the time of day as the
 * fraction, and the formatting and parsing both go through the same encode and decode functions.
 * The formatter classes add separators and patterns on top of the free functions: a value is
 * written with their first settings, while a text is read with the first settings and then with
 * the second. Number writing and reading each have a short path for plain decimals of up to 15
 * digits and a general path for the rest. Only the formatter objects hold state, so their setters
 * must run before the texts that depend on them are made.
 */
#include "core/system/all_Text.h"

#include "core/system/vqn_Services.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

// ---- rounding ----

double RoundHalfEven(double AValue) {
  // Follows the floating-point rounding mode in force; under the default mode a tie goes to the
  // even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  return std::nearbyint(AValue);
}

// Ties move away from zero whatever the rounding mode is: 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAwayFromZero(double AValue) {
  return std::round(AValue);
}

// The rounded value must fit a qint64, since the cast has no defined result for NaN or a larger
// magnitude. The same holds for the variant below.
qint64 RoundHalfEvenToInt(double AValue) {
  return qint64(RoundHalfEven(AValue));
}

qint64 RoundHalfAwayFromZeroToInt(double AValue) {
  return qint64(RoundHalfAwayFromZero(AValue));
}

// ---- dates ----

namespace {
// Subtracting this from a Julian day gives the day count of a TDateTime: 1900-01-01 is Julian day
// 2415021 and so day 2.
constexpr qint64 JulianDayOfEpoch = 2415019; // 1899-12-30
constexpr double MSecsPerDay = 86400000.0;
} // namespace

bool IsLeapYear(int AYear) {
  return QDate::isLeapYear(AYear);
}

// A month outside 1 to 12 gives 0, which makes the day check in IsValidDate fail for any day.
int DaysInMonth(int AYear, int AMonth) {
  if (AMonth < 1 || AMonth > 12) return 0;
  return QDate(AYear, AMonth, 1).daysInMonth();
}

bool IsValidDate(int AYear, int AMonth, int ADay) {
  return AYear >= 1 && AYear <= 9999 && AMonth >= 1 && AMonth <= 12 && ADay >= 1 &&
         ADay <= DaysInMonth(AYear, AMonth);
}

// ADate is written only on success, so a caller's earlier value survives a failed call.
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& ADate) {
  if (!IsValidDate(AYear, AMonth, ADay)) return false;
  ADate = double(QDate(AYear, AMonth, ADay).toJulianDay() - JulianDayOfEpoch);
  return true;
}

// An invalid date gives 0, which is also the value of 1899-12-30; callers that must tell the two
// apart need TryEncodeDate.
TDateTime EncodeDate(int AYear, int AMonth, int ADay) {
  TDateTime result = 0;
  return TryEncodeDate(AYear, AMonth, ADay, result) ? result : 0;
}

bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& ATime) {
  if (AHour < 0 || AHour > 23 || AMin < 0 || AMin > 59 || ASec < 0 || ASec > 59 || AMSec < 0 ||
      AMSec > 999)
    return false;
  // The 60.0 keeps the whole sum in double. 06:00 becomes 21600000 ms, and divided by the day's
  // 86400000 ms that is 0.25.
  ATime = (((AHour * 60.0 + AMin) * 60.0 + ASec) * 1000.0 + AMSec) / MSecsPerDay;
  return true;
}

// Invalid parts give 0, the same value as midnight.
TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec) {
  TDateTime result = 0;
  return TryEncodeTime(AHour, AMin, ASec, AMSec, result) ? result : 0;
}

// Truncates toward zero instead of rounding down, so the day is the integer part for negative
// values too: -1.25 belongs to day -1, which is 1899-12-29.
void DecodeDate(TDateTime ADate, int& AYear, int& AMonth, int& ADay) {
  // One conversion for the three parts (each of year(), month() and day() makes its own).
  QDate::fromJulianDay(qint64(std::trunc(ADate)) + JulianDayOfEpoch)
      .getDate(&AYear, &AMonth, &ADay);
}

void DecodeTime(TDateTime ATime, int& AHour, int& AMin, int& ASec, int& AMSec) {
  // The fraction counts forward from midnight even when the day is negative, so -1.25 reads as
  // 06:00 of day -1.
  const double fraction = std::fabs(ATime - std::trunc(ATime));
  qint64 ms = qint64(std::llround(fraction * MSecsPerDay));
  // Rounding can reach a full day: a fraction of 0.999999999 gives 86400000 ms, which would decode
  // as hour 24. The day part is decoded separately and takes no carry, so the time stops at
  // 23:59:59.999.
  ms = std::min<qint64>(ms, qint64(MSecsPerDay) - 1);
  AHour = int(ms / 3600000);
  AMin = int(ms / 60000 % 60);
  ASec = int(ms / 1000 % 60);
  AMSec = int(ms % 1000);
}

int YearOf(TDateTime ADate) {
  int y, m, d;
  DecodeDate(ADate, y, m, d);
  return y;
}

int MonthOf(TDateTime ADate) {
  int y, m, d;
  DecodeDate(ADate, y, m, d);
  return m;
}

int DayOf(TDateTime ADate) {
  int y, m, d;
  DecodeDate(ADate, y, m, d);
  return d;
}

TDateTime DateOf(TDateTime ADateTime) {
  return std::trunc(ADateTime);
}

TDateTime TimeOf(TDateTime ADateTime) {
  return std::fabs(ADateTime - std::trunc(ADateTime));
}

TDateTime QDateTimeToDateTime(const QDateTime& AValue) {
  const QTime time = AValue.time();
  return double(AValue.date().toJulianDay() - JulianDayOfEpoch) +
         time.msecsSinceStartOfDay() / MSecsPerDay;
}

// Goes through DecodeTime, so the time is rounded to whole milliseconds and stays below 24:00, as
// QTime requires for a valid time.
QDateTime DateTimeToQDateTime(TDateTime AValue) {
  int h, n, s, z;
  DecodeTime(AValue, h, n, s, z);
  return QDateTime(QDate::fromJulianDay(qint64(std::trunc(AValue)) + JulianDayOfEpoch),
                   QTime(h, n, s, z));
}

// ---- number texts ----

namespace {

struct TDecimalDigits {
  QString Digits;  // significant digits, no leading zero
  int Exponent{0}; // value = D.DDD x 10^Exponent
  bool Negative{false};
};

// The value rounded to APrecision significant digits.
TDecimalDigits ToDecimalDigits(double AValue, int APrecision) {
  TDecimalDigits result;
  // 17 significant digits are enough to tell any two doubles apart, so more would add nothing.
  APrecision = std::clamp(APrecision, 1, 17);
  char buffer[64];
  // One digit stands before the point, so APrecision - 1 decimals give APrecision digits in all.
  // 1234.56 at precision 4 prints as "1.235e+03", which splits into Digits "1235" and Exponent 3.
  std::snprintf(buffer, sizeof buffer, "%.*e", APrecision - 1, AValue);
  const QString text = QString::fromLatin1(buffer);
  qsizetype pos = 0;
  if (text.startsWith(QLatin1Char('-'))) {
    result.Negative = true;
    pos = 1;
  }
  const qsizetype e = text.indexOf(QLatin1Char('e'));
  QString mantissa = text.mid(pos, e - pos);
  mantissa.remove(QLatin1Char('.'));
  result.Digits = mantissa;
  result.Exponent = text.mid(e + 1).toInt();
  return result;
}

// AExpDigits is a minimum width, never a limit: 5 with width 2 and a forced sign gives "+05",
// while -123 stays "-123".
QString ExponentText(int AExponent, int AExpDigits, bool AAlwaysSign) {
  QString digits = QString::number(std::abs(AExponent));
  while (digits.size() < AExpDigits)
    digits.prepend(QLatin1Char('0'));
  if (AExponent < 0) return QLatin1Char('-') + digits;
  return AAlwaysSign ? QLatin1Char('+') + digits : digits;
}

// AText is set only when the result is true. NaN is reported without a sign, infinity with one
// when negative.
bool IsNonFinite(double AValue, QString& AText) {
  if (std::isnan(AValue)) {
    AText = QStringLiteral("NAN");
    return true;
  }
  if (std::isinf(AValue)) {
    AText = AValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return true;
  }
  return false;
}

// The digits and exponent of a value that is a decimal of at most APrecision (at most 15)
// digits, found without a general conversion: the first count of decimals d at which the value
// times 10^d rounds to an integer r below 10^APrecision with r / 10^d (exact integers, so one
// correctly rounded division) the value itself. Then r is the value rounded to the precision: a
// decimal of up to 15 digits that reads back as a normal double is the only one of its length
// that does. False for any other value, which takes the general conversion.
bool FloatGeneralShortDigits(double AValue, int APrecision, char* ADigits, int& ACount,
                             int& AExponent) {
  // The table ends at 1e22 because that is the last power of ten a double holds exactly; the exact
  // division check below depends on it.
  static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Expects a value without sign. isnormal turns away zero, subnormals, infinities and NaN, and
  // the precision test comes first so that the index into Powers stays within the table.
  if (APrecision > 15 || !std::isnormal(AValue) || AValue >= Powers[APrecision]) return false;
  const double limit = Powers[APrecision];
  for (int d = 0; d <= 22; ++d) {
    const double scaled = AValue * Powers[d];
    // Reaching the limit means the value needs more digits than the precision allows, and a larger
    // d would only need more still.
    if (scaled >= limit) return false;
    const double r = std::nearbyint(scaled);
    // The product above may itself be rounded, so only the division back proves r. For 0.125 at
    // precision 3, r is 0, 1 and 12 for the first three counts and fails each time; at d = 3 it is
    // 125, and 125 / 1000 is the value.
    if (r == 0 || r / Powers[d] != AValue) continue;
    char text[24];
    const int length =
        int(std::to_chars(text, text + sizeof text, static_cast<long long>(r)).ptr - text);
    std::copy(text, text + length, ADigits);
    ACount = length;
    // Turns the count of decimals into the exponent of the first digit: "125" with d = 3 gives 3 -
    // 1 - 3 = -1, for 1.25 x 10^-1.
    AExponent = length - 1 - d;
    return true;
  }
  return false;
}

} // namespace

// Writes into the caller's buffer without a terminating zero and returns the length, or -1 with
// nothing written for NaN and infinity. FormatFloatGeneral gives its buffer FormatFloatGeneralRoom
// characters.
int FormatFloatGeneralChars(double AValue, int APrecision, int AExpDigits, char ADecimalSeparator,
                            char* AText) {
  if (!std::isfinite(AValue)) return -1;
  // Catches negative zero as well, so it shows no sign.
  if (AValue == 0) {
    AText[0] = '0';
    return 1;
  }
  // On characters, without a string per step: tables and reports write millions of numbers.
  APrecision = std::clamp(APrecision, 1, 17);
  AExpDigits = std::clamp(AExpDigits, 0, 8);
  char* out = AText;
  if (AValue < 0) *out++ = '-';
  char digits[24];
  int count = 0;
  int exponent = 0;
  if (!FloatGeneralShortDigits(std::fabs(AValue), APrecision, digits, count, exponent)) {
    char buffer[64];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(AValue),
                                    std::chars_format::scientific, APrecision - 1)
                          .ptr;
    // Rounded up past the largest double, the text would read as no number: the values at the top
    // of the range keep every digit they need.
    if (std::fabs(AValue) > 1e308 && APrecision < 17) {
      // The largest double at 15 digits reads 1.79769313486232e+308, which is above the range.
      // Reading the text back shows this as an error, and the value is then written again with 17
      // digits.
      double back = 0;
      if (std::from_chars(buffer, end, back).ec != std::errc())
        end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(AValue),
                            std::chars_format::scientific, 16)
                  .ptr;
    }
    const char* p = buffer;
    for (; p < end && *p != 'e'; ++p)
      if (*p != '.') digits[count++] = *p;
    // from_chars accepts "-" but no "+", so a plus sign after the "e" is stepped over.
    std::from_chars(p + 1 + (p + 1 < end && p[1] == '+'), end, exponent);
  }
  // The general conversion pads to the full precision. Dropping the trailing zeros here makes both
  // paths give the same digits; at least one digit stays.
  while (count > 1 && digits[count - 1] == '0')
    --count;
  // Rounded magnitude below 1e-5, or more integer digits than the precision: scientific.
  if (exponent >= APrecision || exponent < -5) {
    *out++ = digits[0];
    // A single digit gets no separator: 1e-6 becomes "1E-6", while 1234567 at precision 5 becomes
    // "1.2346E6".
    if (count > 1) {
      *out++ = ADecimalSeparator;
      out = std::copy(digits + 1, digits + count, out);
    }
    *out++ = 'E';
    if (exponent < 0) *out++ = '-';
    const int magnitude = std::abs(exponent);
    // The starting width is the magnitude's own number of digits, so zeros are added only up to
    // AExpDigits and a longer exponent is kept whole.
    for (int width = magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1; width < AExpDigits; ++width)
      *out++ = '0';
    out = std::to_chars(out, out + 8, magnitude).ptr;
  } else if (exponent >= 0) {
    // The integer part takes exponent + 1 digits. With trailing zeros dropped there may be fewer,
    // and the loop below puts them back: digits "12" with exponent 3 give "1200".
    out = std::copy(digits, digits + std::min(count, exponent + 1), out);
    for (int i = count; i < exponent + 1; ++i)
      *out++ = '0';
    if (count > exponent + 1) {
      *out++ = ADecimalSeparator;
      out = std::copy(digits + exponent + 1, digits + count, out);
    }
  } else {
    *out++ = '0';
    *out++ = ADecimalSeparator;
    // Zeros between the separator and the first digit: 0.00125 has exponent -3, so two zeros go
    // before "125".
    for (int i = 0; i < -exponent - 1; ++i)
      *out++ = '0';
    out = std::copy(digits, digits + count, out);
  }
  return int(out - AText);
}

QString FormatFloatGeneral(double AValue, int APrecision, int AExpDigits, QChar ADecimalSeparator) {
  QString special;
  // Must come before the conversion, whose -1 for a non-finite value is no usable length.
  if (IsNonFinite(AValue, special)) return special;
  char text[FormatFloatGeneralRoom];
  const int length = FormatFloatGeneralChars(AValue, APrecision, AExpDigits, '.', text);
  QString result = QString::fromLatin1(text, length);
  // The digits hold no point of their own, so the separator is the only one.
  if (ADecimalSeparator != QLatin1Char('.')) result.replace(QLatin1Char('.'), ADecimalSeparator);
  return result;
}

// Unlike the general format, this keeps trailing zeros and always signs the exponent: 1500 at
// precision 4 with two exponent digits and a "." separator gives "1.500E+03".
QString FormatFloatExponent(double AValue, int APrecision, int AExpDigits,
                            QChar ADecimalSeparator) {
  QString special;
  if (IsNonFinite(AValue, special)) return special;
  TDecimalDigits d = ToDecimalDigits(AValue, APrecision);
  if (AValue == 0) d.Exponent = 0;
  QString mantissa = d.Digits.left(1);
  if (d.Digits.size() > 1) mantissa += ADecimalSeparator + d.Digits.mid(1);
  return (d.Negative ? QStringLiteral("-") : QString()) + mantissa + QLatin1Char('E') +
         ExponentText(d.Exponent, AExpDigits, true);
}

QString FormatFloatFixed(double AValue, int ADecimals, QChar ADecimalSeparator) {
  QString special;
  if (IsNonFinite(AValue, special)) return special;
  ADecimals = std::clamp(ADecimals, 0, 18);
  // Room for the longest case: a sign, the 309 integer digits of the largest double, the point, 18
  // decimals and the terminator make 330.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", ADecimals, AValue);
  QString text = QString::fromLatin1(buffer);
  // A value that rounds to zero shows no sign.
  if (text.startsWith(QLatin1Char('-'))) {
    // Looks at the rounded text, not at the value: -0.004 with two decimals prints as "-0.00" and
    // becomes "0.00".
    bool allZero = true;
    for (QChar c : text)
      if (c.isDigit() && c != QLatin1Char('0')) allZero = false;
    if (allZero) text.remove(0, 1);
  }
  text.replace(QLatin1Char('.'), ADecimalSeparator);
  return text;
}

namespace {
// Scanned in place into a small buffer: resource files hand this millions of entries.
template <class TView> bool TryViewToFloat(TView AText, QChar ADecimalSeparator, double& AValue) {
  const TView text = AText.trimmed();
  const qsizetype n = text.size();
  // Holds a plain copy of the number, with "." as the separator, that from_chars and strtod can
  // read. Each character taken uses up one from the text, so n plus one for the terminator is
  // enough room; longer texts move to the byte array.
  std::array<char, 96> small{};
  QByteArray large;
  char* canonical = small.data();
  if (n + 1 > qsizetype(small.size())) {
    large.resize(n + 1);
    canonical = large.data();
  }
  qsizetype length = 0;
  qsizetype i = 0;
  const auto isDigit = [&text](qsizetype AIndex) {
    // Compares with '0' to '9' directly because QChar::isDigit also accepts digits of other
    // scripts, which the cast to char would spoil.
    const char16_t c = text.at(AIndex).unicode();
    return c >= u'0' && c <= u'9';
  };
  const auto take = [&](char ACharacter) { canonical[length++] = ACharacter; };
  if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
    take(char(text.at(i++).unicode()));
  int digits = 0;
  int decimals = 0;
  while (i < n && isDigit(i)) {
    take(char(text.at(i++).unicode()));
    ++digits;
  }
  // Only the given separator counts. With "," the text "1.5" stops at the point and is refused by
  // the check for leftover characters.
  if (i < n && text.at(i) == ADecimalSeparator) {
    take('.');
    ++i;
    while (i < n && isDigit(i)) {
      take(char(text.at(i++).unicode()));
      ++digits;
      ++decimals;
    }
  }
  // One digit on either side is enough, so "5," and ",5" pass, while a lone sign or separator does
  // not.
  if (digits == 0) return false;
  // Up to 15 digits without exponent, as tables hold their numbers: the digits as an integer are
  // exact in a double, and so is a power of ten up to 1e22, so their one correctly rounded
  // quotient is what the general reading gives.
  if (i == n && digits <= 15) {
    static constexpr double Powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // The sign and the point are skipped and the decimals are made up by the division: "12,50"
    // gives 1250 / 100 = 12.5. Leading zeros count toward the 15 digits as well.
    std::int64_t mantissa = 0;
    for (qsizetype k = 0; k < length; ++k)
      if (canonical[k] >= '0' && canonical[k] <= '9')
        mantissa = mantissa * 10 + (canonical[k] - '0');
    const double value = double(mantissa) / Powers[decimals];
    // The sign is applied last and from the text, since a mantissa of 0 cannot carry it: "-0"
    // gives negative zero.
    AValue = canonical[0] == '-' ? -value : value;
    return true;
  }
  if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
    take('e');
    ++i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
      take(char(text.at(i++).unicode()));
    int expDigits = 0;
    while (i < n && isDigit(i)) {
      take(char(text.at(i++).unicode()));
      ++expDigits;
    }
    // An "e" with no digits after it makes the whole text invalid, rather than a number with
    // something left over.
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  // strtod and strtold below stop at this terminator.
  canonical[length] = '\0';
  // from_chars reads no sign "+"; out of range it gives up where strtod still answers.
  const char* first = canonical[0] == '+' ? canonical + 1 : canonical;
  double value = 0;
  const auto [end, error] = std::from_chars(first, canonical + length, value);
  if (error == std::errc::result_out_of_range || end != canonical + length) {
    // Tiny values such as "1e-400" end here and are accepted as what strtod returns, zero or a
    // subnormal. Values too large come back infinite and face the next check.
    char* stop = nullptr;
    value = std::strtod(canonical, &stop);
    if (!stop || *stop != '\0') return false;
  } else if (error != std::errc()) {
    return false;
  }
  // An infinite result is refused unless the text is only the largest double rounded up in its
  // last digits; in that case the call replaces the infinity with the largest double.
  if (!std::isfinite(value) && !RoundedPastLargestDouble(canonical, value)) return false;
  AValue = value;
  return true;
}
} // namespace

// Accepts a text only when its magnitude lies above the largest double and not above the bound
// below, and gives the largest double with the text's sign. AValue is left alone otherwise. This
// needs a long double with a wider range than double; without one the text reads as infinite and
// the result is false.
bool RoundedPastLargestDouble(const char* AText, double& AValue) {
  // The 15-digit rounding is the widest: 1.79769313486232E308.
  constexpr long double widest = 1.79769313486232e308L;
  char* stop = nullptr;
  const long double value = std::strtold(AText, &stop);
  if (!stop || stop == AText || *stop != '\0' || !std::isfinite(value)) return false;
  const long double magnitude = std::fabs(value);
  if (magnitude <= std::numeric_limits<double>::max() || magnitude > widest) return false;
  AValue = std::copysign(std::numeric_limits<double>::max(), double(value));
  return true;
}

bool TryTextToFloat(QStringView AText, QChar ADecimalSeparator, double& AValue) {
  return TryViewToFloat(AText, ADecimalSeparator, AValue);
}

bool TryTextToFloat(QLatin1StringView AText, QChar ADecimalSeparator, double& AValue) {
  return TryViewToFloat(AText, ADecimalSeparator, AValue);
}

// ---- date texts ----

// The digits are set down directly: every date and time a slot shows or a table saves passes here.
void AppendPadded(QString& AText, int AValue, int AWidth) {
  // A minus sign or a width beyond the ten-character buffer goes through arg. Any other int has at
  // most ten digits and fits.
  if (AValue < 0 || AWidth > 10) {
    AText += QStringLiteral("%1").arg(AValue, AWidth, 10, QLatin1Char('0'));
    return;
  }
  char16_t digits[10];
  int count = 0;
  // Fills the buffer from its end, lowest digit first. The test for count == 0 lets 0 produce one
  // digit.
  for (unsigned value = unsigned(AValue); value != 0 || count == 0; value /= 10)
    digits[9 - count++] = char16_t(u'0' + value % 10);
  // AWidth is a minimum: 7 with width 2 gives "07", and 2025 with width 2 stays "2025".
  while (count < AWidth)
    digits[9 - count++] = u'0';
  AText.append(reinterpret_cast<const QChar*>(digits + 10 - count), count);
}

namespace {

enum class TDatePart { Year, Month, Day };

// The order of year, month and day in a short date format.
QList<TDatePart> DateOrder(const QString& AFormat) {
  QList<TDatePart> order;
  for (QChar c : AFormat.toLower()) {
    TDatePart part;
    if (c == QLatin1Char('y'))
      part = TDatePart::Year;
    else if (c == QLatin1Char('m'))
      part = TDatePart::Month;
    else if (c == QLatin1Char('d'))
      part = TDatePart::Day;
    else
      continue;
    // Only the first appearance of a letter counts, so "dd/mm/yyyyy" gives day, month, year.
    if (!order.contains(part)) order << part;
  }
  // A format that lacks one of the three parts falls back to day, month, year, so callers can rely
  // on three entries.
  if (order.size() != 3) order = {TDatePart::Day, TDatePart::Month, TDatePart::Year};
  return order;
}

// Reads an unsigned number; ADigits gets the number of digits read.
bool ScanNumber(const QString& AText, qsizetype& APos, int& AValue, int& ADigits) {
  ADigits = 0;
  qint64 value = 0;
  while (APos < AText.size() && AText.at(APos).isDigit() && AText.at(APos).unicode() < 128) {
    value = value * 10 + AText.at(APos).digitValue();
    // Stops before the value can overflow. APos is then left inside the number, so a caller that
    // wants another attempt must reset it.
    if (value > 99999) return false;
    ++APos;
    ++ADigits;
  }
  AValue = int(value);
  return ADigits > 0;
}

// Reads two or three numbers joined by the date separator and gives them meaning by the order of
// the short date format. APos is moved even on failure.
bool ScanDate(const QString& AText, qsizetype& APos, const TFormatSettings& ASettings,
              TDateTime& ADate) {
  int numbers[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int count = 0;
  while (count < 3) {
    if (!ScanNumber(AText, APos, numbers[count], digits[count])) return false;
    ++count;
    if (APos < AText.size() && AText.at(APos) == ASettings.DateSeparator)
      ++APos;
    else
      break;
  }
  // A single number is no date.
  if (count < 2) return false;
  const QList<TDatePart> order = DateOrder(ASettings.ShortDateFormat);
  int year = 0, month = 0, day = 0;
  int yearDigits = 4;
  if (count == 3) {
    for (int i = 0; i < 3; ++i) {
      switch (order.at(i)) {
      case TDatePart::Year:
        year = numbers[i];
        // The number of digits typed, not the value, decides about the century: "25" is expanded
        // below, while "0025" stays the year 25.
        yearDigits = digits[i];
        break;
      case TDatePart::Month:
        month = numbers[i];
        break;
      case TDatePart::Day:
        day = numbers[i];
        break;
      }
    }
  } else {
    // Two numbers: month and day in the format's order, in the current year.
    int k = 0;
    for (TDatePart part : order) {
      if (part == TDatePart::Year) continue;
      (part == TDatePart::Month ? month : day) = numbers[k++];
    }
    // With day before month in the format, "30.6" is 30 June of the current year.
    year = YearOf(Now());
  }
  if (yearDigits <= 2 && count == 3) {
    // Two-digit years fall in the 100 years around today.
    const int currentYear = YearOf(Now());
    // The window starts 50 years back. In 2025 it runs from 1975 to 2074: 80 becomes 1980, while
    // 25 becomes 1925, lies before the window and moves on to 2025.
    const int centuryBase = currentYear - 50;
    year += centuryBase / 100 * 100;
    if (year < centuryBase) year += 100;
  }
  return TryEncodeDate(year, month, day, ADate);
}

// Hours and minutes are required, seconds are optional, and a fraction is read only after seconds.
bool ScanTime(const QString& AText, qsizetype& APos, const TFormatSettings& ASettings,
              TDateTime& ATime) {
  int parts[3] = {0, 0, 0};
  int digits = 0;
  int count = 0;
  while (count < 3) {
    if (!ScanNumber(AText, APos, parts[count], digits)) return false;
    ++count;
    if (APos < AText.size() && AText.at(APos) == ASettings.TimeSeparator)
      ++APos;
    else
      break;
  }
  if (count < 2) return false;
  int msec = 0;
  if (count == 3 && APos < AText.size() && AText.at(APos) == ASettings.DecimalSeparator) {
    ++APos;
    int ms = 0, msDigits = 0;
    if (!ScanNumber(AText, APos, ms, msDigits) || msDigits > 3) return false;
    // The digits are a decimal fraction, so they are scaled to three places: ",5" means 500 ms and
    // ",05" means 50 ms. More than three digits are refused.
    while (msDigits++ < 3)
      ms *= 10;
    msec = ms;
  }
  return TryEncodeTime(parts[0], parts[1], parts[2], msec, ATime);
}

void SkipBlanks(const QString& AText, qsizetype& APos) {
  while (APos < AText.size() && AText.at(APos) == QLatin1Char(' '))
    ++APos;
}

} // namespace

namespace {

// FormatDateTimePattern onto the end of a text.
void AppendDateTimePattern(QString& AResult, const QString& APattern, TDateTime AValue,
                           const TFormatSettings& ASettings) {
  // Walks the pattern in runs of one repeated letter, regardless of case. The run length chooses
  // the form, and characters with no meaning are copied.
  int year, month, day, hour, minute, second, msec;
  DecodeDate(AValue, year, month, day);
  DecodeTime(AValue, hour, minute, second, msec);
  // "mm" right after an hour stands for minutes.
  QChar lastToken;
  qsizetype i = 0;
  while (i < APattern.size()) {
    const QChar c = APattern.at(i);
    const QChar lower = c.toLower();
    qsizetype run = 1;
    while (i + run < APattern.size() && APattern.at(i + run).toLower() == lower)
      ++run;
    // A single letter writes the number without padding, two or more pad it to AWidth: for day 7,
    // "d" gives "7" and "dd" gives "07".
    const auto number = [run, &AResult](int ANumber, int AWidth) {
      AppendPadded(AResult, ANumber, run >= 2 ? AWidth : 1);
    };
    const auto repeat = [run, &AResult](QChar AChar) {
      for (qsizetype k = 0; k < run; ++k)
        AResult += AChar;
    };
    if (lower == QLatin1Char('y'))
      run > 2 ? AppendPadded(AResult, year, 4) : AppendPadded(AResult, year % 100, 2);
    else if (lower == QLatin1Char('m'))
      lastToken == QLatin1Char('h') ? number(minute, 2) : number(month, 2);
    else if (lower == QLatin1Char('n'))
      number(minute, 2);
    else if (lower == QLatin1Char('d'))
      number(day, 2);
    else if (lower == QLatin1Char('h'))
      number(hour, 2);
    else if (lower == QLatin1Char('s'))
      number(second, 2);
    else if (lower == QLatin1Char('z'))
      AppendPadded(AResult, msec, run >= 3 ? 3 : 1);
    else if (c == QLatin1Char('/'))
      repeat(ASettings.DateSeparator);
    else if (c == QLatin1Char(':'))
      repeat(ASettings.TimeSeparator);
    else
      repeat(c);
    // Separators do not count as tokens, so in "hh:mm" the "h" is still the last one when "mm"
    // comes and minutes are written. In "dd/mm" the last one is "d", so the month is.
    if (QLatin1StringView("ymndhsz").contains(lower)) lastToken = lower;
    i += run;
  }
}

} // namespace

QString FormatDateTimePattern(const QString& APattern, TDateTime AValue,
                              const TFormatSettings& ASettings) {
  QString result;
  result.reserve(APattern.size() + 4);
  AppendDateTimePattern(result, APattern, AValue, ASettings);
  return result;
}

// Tries a date with an optional time, then a time alone, and requires the whole trimmed text to be
// used up. A text that fits both, possible when the two separators are equal, is read as a date.
// AValue changes only on success.
bool TryTextToDateTimeWith(const QString& AText, const TFormatSettings& ASettings,
                           TDateTime& AValue) {
  const QString text = AText.trimmed();
  if (text.isEmpty()) return false;
  qsizetype pos = 0;
  TDateTime date = 0;
  if (ScanDate(text, pos, ASettings, date)) {
    SkipBlanks(text, pos);
    if (pos == text.size()) {
      AValue = date;
      return true;
    }
    TDateTime time = 0;
    if (ScanTime(text, pos, ASettings, time)) {
      SkipBlanks(text, pos);
      if (pos == text.size()) {
        AValue = date + time;
        return true;
      }
    }
  }
  // The failed date attempt has moved the position, so the time is read from the start again.
  pos = 0;
  TDateTime time = 0;
  if (ScanTime(text, pos, ASettings, time)) {
    SkipBlanks(text, pos);
    if (pos == text.size()) {
      AValue = time;
      return true;
    }
  }
  return false;
}

// ---- formatters ----

TFormatText::TFormatText() = default;

QString TFormatText::DateTimeToText(TDateTime ADateTime) const {
  int h, n, s, z;
  DecodeTime(ADateTime, h, n, s, z);
  // One text for both parts: thousands of agents made at once show a date-time each.
  QString text;
  text.reserve(FFormatSettings1.ShortDateFormat.size() + FFormatSettings1.LongTimeFormat.size() +
               4);
  AppendDateTimePattern(text, FFormatSettings1.ShortDateFormat, ADateTime, FFormatSettings1);
  // At midnight the date stands alone. Milliseconds are not looked at, so 00:00:00.500 shows no
  // time either.
  if (h != 0 || n != 0 || s != 0) {
    text += QLatin1Char(' ');
    AppendDateTimePattern(text, FFormatSettings1.LongTimeFormat, ADateTime, FFormatSettings1);
  }
  return text;
}

QString TFormatText::DateToText(TDateTime ADate) const {
  return FormatDateTimePattern(FFormatSettings1.ShortDateFormat, ADate, FFormatSettings1);
}

QString TFormatText::TimeToText(TDateTime ATime) const {
  return FormatDateTimePattern(FFormatSettings1.LongTimeFormat, ATime, FFormatSettings1);
}

// A text that neither settings can read gives 0, the same value as 1899-12-30 at midnight.
TDateTime TFormatText::TextToDateTime(const QString& AText) const {
  TDateTime value = 0;
  if (TryTextToDateTimeWith(AText, FFormatSettings1, value)) return value;
  if (TryTextToDateTimeWith(AText, FFormatSettings2, value)) return value;
  return 0;
}

TDateTime TFormatText::TextToDate(const QString& AText) const {
  return std::trunc(TextToDateTime(AText));
}

// Parses the text twice and keeps what the date part leaves, so a text with only a date gives 0.
TDateTime TFormatText::TextToTime(const QString& AText) const {
  return TextToDateTime(AText) - TextToDate(AText);
}

double TFormatText::TextToFloat(const QString& AText) const {
  // Only the empty text and a single blank count as zero; two blanks reach the parser, fail and
  // throw.
  if (AText.isEmpty() || AText == QLatin1String(" ")) return 0;
  double value = 0;
  if (TryTextToFloat(AText, FFormatSettings1.DecimalSeparator, value)) return value;
  // When the two settings hold different separators, as the derived constructors set them, both
  // "1,5" and "1.5" are read.
  if (TryTextToFloat(AText, FFormatSettings2.DecimalSeparator, value)) return value;
  throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(AText));
}

// Stricter than TextToFloat: only the first separator is accepted, and an empty text is not valid
// although TextToFloat reads it as 0.
bool TFormatText::IsValidFloat(const QString& AText) const {
  double value = 0;
  return !AText.isEmpty() && TryTextToFloat(AText, FFormatSettings1.DecimalSeparator, value);
}

TGUIFormatText::TGUIFormatText() {
  for (TFormatSettings* s : {&FFormatSettings1, &FFormatSettings2}) {
    s->DateSeparator = QLatin1Char('.');
    s->TimeSeparator = QLatin1Char(':');
    // "/" is replaced by the date separator and a run of more than two "y" writes four digits, so
    // a date shows as "30.06.2025".
    s->ShortDateFormat = QStringLiteral("dd/mm/yyyyy");
    s->ShortTimeFormat = QStringLiteral("hh:mm:ss");
    s->LongTimeFormat = QStringLiteral("hh:mm:ss");
  }
  FFormatSettings1.DecimalSeparator = QLatin1Char(',');
  FFormatSettings2.DecimalSeparator = QLatin1Char('.');
  FPrecision = 9;
}

void TGUIFormatText::SetDecimalSeparator(QChar AValue) {
  FFormatSettings1.DecimalSeparator = AValue;
  // The second settings take the other of the two common separators, so that TextToFloat keeps
  // reading both after a change.
  FFormatSettings2.DecimalSeparator =
      AValue == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
}

void TGUIFormatText::SetFixDecimalDigits(int AValue) {
  FFixDecimalDigits = AValue;
  // FPrecision is the sum of both counts, so each of the two setters has to renew it.
  FPrecision = FFixDecimalDigits + FMaxIntegerDigits;
}

void TGUIFormatText::SetMaxIntegerDigits(int AValue) {
  FMaxIntegerDigits = AValue;
  FPrecision = FFixDecimalDigits + FMaxIntegerDigits;
}

// Values with more integer digits than FMaxIntegerDigits switch to the exponent form. With 4
// integer and 2 decimal digits, 12345.6 becomes "1,23456E+04". NaN fails the comparison and gets
// its text from FormatFloatFixed.
QString TGUIFormatText::FloatToText(double AValue) const {
  const double limit = std::exp(FMaxIntegerDigits * std::log(10.0));
  if (std::fabs(AValue) >= limit)
    return FormatFloatExponent(AValue, FMaxIntegerDigits + FFixDecimalDigits, 2,
                               FFormatSettings1.DecimalSeparator);
  return FormatFloatFixed(AValue, FFixDecimalDigits, FFormatSettings1.DecimalSeparator);
}

QString TGUIFormatText::FloatToTextVarDecimalDigits(double AValue) const {
  const double magnitude = std::fabs(AValue);
  if (AValue != 0 && magnitude < 1 && magnitude > 1e-9) {
    QString text = FormatFloatFixed(AValue, FPrecision, FFormatSettings1.DecimalSeparator);
    // The 2 stands for the leading "0" and the separator, so trailing zeros go only down to the
    // fixed number of decimals. With FPrecision 9 and two fixed decimals, 0.5 gives "0,50" and
    // 0.12345 keeps "0,12345".
    while (text.size() > FFixDecimalDigits + 2 && text.endsWith(QLatin1Char('0')))
      text.chop(1);
    return text;
  }
  return FloatToText(AValue);
}

TALTFormatText::TALTFormatText() {
  for (TFormatSettings* s : {&FFormatSettings1, &FFormatSettings2}) {
    s->DateSeparator = QLatin1Char('-');
    // Dates and times share this separator: the patterns below write "2025-06-30" and "14-30-05".
    s->TimeSeparator = QLatin1Char('-');
    s->ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    s->ShortTimeFormat = QStringLiteral("hh:mm:ss");
    s->LongTimeFormat = QStringLiteral("hh:mm:ss");
  }
  FFormatSettings1.DecimalSeparator = QLatin1Char(',');
  FFormatSettings2.DecimalSeparator = QLatin1Char('.');
}

QString TALTFormatText::FloatToText(double AValue) const {
  return FormatFloatGeneral(AValue, FPrecision, FDigits, FFormatSettings1.DecimalSeparator);
}

// The separator is a comma whatever any formatter is set to, and only ten significant digits are
// kept: 1234.5 gives "1234,5" and 12345678901 gives "1,23456789E10".
QString ProjectFileFloatToText(double AValue) {
  return FormatFloatGeneral(AValue, 10, 0, QLatin1Char(','));
}

// ---- colours and fonts ----

TColor RGBToColor(int ARed, int AGreen, int ABlue) {
  // Red sits in the lowest byte and blue in the third: 255, 128, 0 gives 0x0080FF. The masks keep
  // only the low eight bits of each part, so 256 becomes 0.
  return TColor(ARed & 0xFF) | (TColor(AGreen & 0xFF) << 8) | (TColor(ABlue & 0xFF) << 16);
}

void SplitColorRGB(TColor AColor, int& ARed, int& AGreen, int& ABlue) {
  ARed = int(AColor & 0xFF);
  AGreen = int((AColor >> 8) & 0xFF);
  ABlue = int((AColor >> 16) & 0xFF);
}

TColor HSVToColor(int AHue, int ASaturation, int AValue) {
  if (ASaturation == 0) return RGBToColor(AValue, AValue, AValue);
  // Multiplying by 6 keeps the position within a 60-degree sector in integers: hue 90 gives 540,
  // which is sector 1 with r = 180 of 360, halfway through. With saturation 255 and value 200, p
  // is 0 and q is 100, so the colour is 100, 200, 0.
  const int a = AHue * 6;
  const int r = a % 360;
  const int sector = a / 360;
  const double v = AValue, s = ASaturation;
  const int p = int(RoundHalfEven(v * (255 - s) / 255));
  const int q = int(RoundHalfEven((255 - s * r / 360) * v / 255));
  const int t = int(RoundHalfEven(v * (255 - (360 - r) * s / 360) / 255));
  switch (sector) {
  case 0:
    return RGBToColor(AValue, t, p);
  case 1:
    return RGBToColor(q, AValue, p);
  case 2:
    return RGBToColor(p, AValue, t);
  case 3:
    return RGBToColor(p, q, AValue);
  case 4:
    return RGBToColor(t, p, AValue);
  default:
    return RGBToColor(AValue, p, q);
  }
}

void RGBToHSV(int ARed, int AGreen, int ABlue, int& AValue, int& ASaturation, int& AHue) {
  const int maxC = std::max({ARed, AGreen, ABlue});
  const int minC = std::min({ARed, AGreen, ABlue});
  AValue = maxC;
  ASaturation = maxC == 0 ? 0 : int(RoundHalfAwayFromZero(double(maxC - minC) * 255.0 / maxC));
  // With parts from 0 to 255, saturation is 0 only when all three are equal, since a difference of
  // 1 already gives at least 1. Leaving here keeps the division by d below from dividing by zero.
  if (ASaturation == 0) {
    AHue = 0;
    return;
  }
  const float d = float(maxC - minC);
  // The hue in units of 60 degrees, counted from the strongest part: red at 0, green at 2, blue at
  // 4. A tie goes to the earlier one.
  float h;
  if (ARed == maxC)
    h = float(AGreen - ABlue) / d;
  else if (AGreen == maxC)
    h = 2.0f + float(ABlue - ARed) / d;
  else
    h = 4.0f + float(ARed - AGreen) / d;
  float hue = h * 60.0f;
  // Shades between magenta and red come out negative: 255, 0, 128 gives about -30.1, which becomes
  // 329.9 and rounds to 330.
  if (hue < 0) hue += 360.0f;
  AHue = int(RoundHalfEven(hue));
}

void ColorToHSV(TColor AColor, int& AHue, int& ASaturation, int& AValue) {
  int r, g, b;
  SplitColorRGB(AColor, r, g, b);
  // RGBToHSV takes its results in the order value, saturation, hue, the reverse of this function's
  // own parameters.
  RGBToHSV(r, g, b, AValue, ASaturation, AHue);
}

void ListFontFamilies(QStringList* AList) {
  if (!AList) return;
  AList->clear();
  for (const QString& family : QFontDatabase::families())
    if (!AList->contains(family)) AList->append(family);
}

// Copies only the attributes named here; whatever else ADest holds stays as it was.
void CopyFontAttributes(const QFont& ASource, QFont& ADest) {
  ADest.setFamily(ASource.family());
  // Qt gives a pixel size of -1 for a font set in points, so this test finds the unit the source
  // uses.
  if (ASource.pixelSize() > 0)
    ADest.setPixelSize(ASource.pixelSize());
  else
    ADest.setPointSizeF(ASource.pointSizeF());
  // A pitch set to the one the font has already makes Qt take it for another font: a widget
  // wearing it would be told of a change and measured again, and its face loaded once more.
  if (ADest.fixedPitch() != ASource.fixedPitch()) ADest.setFixedPitch(ASource.fixedPitch());
  ADest.setBold(ASource.bold());
  ADest.setItalic(ASource.italic());
  ADest.setUnderline(ASource.underline());
  ADest.setStrikeOut(ASource.strikeOut());
}

// Removes the plain space only; tabs and non-breaking spaces stay.
QString RemoveAllBlanks(const QString& AText) {
  QString text = AText;
  text.remove(QLatin1Char(' '));
  return text;
}

QString LoweredText(const QString& AText) {
  const char16_t* const text = reinterpret_cast<const char16_t*>(AText.constData());
  const qsizetype size = AText.size();
  // Names and codes are mostly ASCII: beyond it the tables decide.
  qsizetype first = 0;
  for (; first < size; ++first) {
    const char16_t c = text[first];
    if (c >= 0x80) return AText.toLower();
    if (c >= u'A' && c <= u'Z') break;
  }
  // Nothing to lower: the text itself, as toLower gives it.
  if (first == size) return AText;
  // The first loop has checked everything up to the first capital; the rest must also be ASCII
  // before the simple lowering may be used.
  for (qsizetype i = first + 1; i < size; ++i)
    if (text[i] >= 0x80) return AText.toLower();
  // The characters start out undefined, so the loop below has to write every one of them,
  // including those before the first capital.
  QString lowered(size, Qt::Uninitialized);
  char16_t* const out = reinterpret_cast<char16_t*>(lowered.data());
  for (qsizetype i = 0; i < size; ++i)
    out[i] = AsciiLowered(text[i]);
  return lowered;
}

// ALowered must be in lower case already, as it is compared without being changed: a capital ASCII
// letter in it never matches.
bool EqualsLowered(const QString& AText, const QString& ALowered) {
  const QChar* text = AText.constData();
  const qsizetype size = AText.size();
  const QChar* lowered = ALowered.constData();
  const qsizetype count = ALowered.size();
  // Beyond Latin-1 a lower case may differ in length; up to there each character lowers to one,
  // so a difference before decides (most names differ in their first letters).
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = text[i].unicode();
    if (c > 0xFF) return AText.toLower() == ALowered;
    // ASCII lowers without the table.
    const char16_t lower = c < 0x80 ? AsciiLowered(c) : text[i].toLower().unicode();
    if (i >= count || lower != lowered[i].unicode()) return false;
  }
  // Every character of AText has matched by now, but ALowered may go on: "abc" against "abcd" ends
  // here as unequal.
  return size == count;
}
