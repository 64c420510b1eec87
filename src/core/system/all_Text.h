// Number, date and time texts (screen and storage forms), rounding, colour and font routines.
#pragma once

#include "core/system/vqn_Object.h"

#include <QChar>
#include <QString>

#include <stdexcept>

class QDateTime;
class QFont;
#include <QStringList>

// A text that no format setting reads as a number.
class EConvertError : public std::runtime_error {
public:
  explicit EConvertError(const QString& AMessage)
      : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}
  const QString& Message() const { return FMessage; }

private:
  QString FMessage;
};

// Rounding helpers, named for what they do.
double RoundHalfEven(double AValue);
double RoundHalfAwayFromZero(double AValue);
qint64 RoundHalfEvenToInt(double AValue);
qint64 RoundHalfAwayFromZeroToInt(double AValue);

// TDateTime arithmetic (epoch 1899-12-30).
bool IsValidDate(int AYear, int AMonth, int ADay);
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& ADate);
TDateTime EncodeDate(int AYear, int AMonth, int ADay); // 0 for an invalid date
bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& ATime);
TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec = 0);
void DecodeDate(TDateTime ADate, int& AYear, int& AMonth, int& ADay);
void DecodeTime(TDateTime ATime, int& AHour, int& AMin, int& ASec, int& AMSec);
int YearOf(TDateTime ADate);
int MonthOf(TDateTime ADate);
int DayOf(TDateTime ADate);
int DaysInMonth(int AYear, int AMonth);
bool IsLeapYear(int AYear);
TDateTime DateOf(TDateTime ADateTime); // fraction cut off
TDateTime TimeOf(TDateTime ADateTime); // fraction only
TDateTime QDateTimeToDateTime(const QDateTime& AValue);
QDateTime DateTimeToQDateTime(TDateTime AValue);

// Number text building blocks; no printf %g form reaches a file.
// General form: the shorter of fixed and scientific with APrecision significant digits,
// trailing zeros dropped; scientific when the exponent exceeds the precision or |v| < 1e-5.
// A positive exponent has no "+"; the exponent has at least AExpDigits digits.
QString FormatFloatGeneral(double AValue, int APrecision, int AExpDigits, QChar ADecimalSeparator);
// The same on characters, into AText of at least FormatFloatGeneralRoom; returns the length, or -1
// for a value that is no finite number (written as a word by the text form).
constexpr int FormatFloatGeneralRoom = 40;
int FormatFloatGeneralChars(double AValue, int APrecision, int AExpDigits, char ADecimalSeparator,
                            char* AText);
// Scientific form: one digit, separator, APrecision - 1 digits, "E", sign, >= AExpDigits digits.
QString FormatFloatExponent(double AValue, int APrecision, int AExpDigits, QChar ADecimalSeparator);
// Fixed form with ADecimals decimals.
QString FormatFloatFixed(double AValue, int ADecimals, QChar ADecimalSeparator);
// Strict read: optional blanks around, sign, digits with ADecimalSeparator, exponent; no thousands.
bool TryTextToFloat(QStringView AText, QChar ADecimalSeparator, double& AValue);
// The same for text kept as Latin-1.
bool TryTextToFloat(QLatin1StringView AText, QChar ADecimalSeparator, double& AValue);
// A number text (C form, "." before decimals) that names a value beyond the largest double by no
// more than its rounding to 15 or 16 digits does (as other writers round it): the largest double
// with its sign. False for any other text.
bool RoundedPastLargestDouble(const char* AText, double& AValue);

// The formatting record of one locale-like setting.
struct TFormatSettings {
  QChar DecimalSeparator{QLatin1Char('.')};
  QChar DateSeparator{QLatin1Char('/')};
  QChar TimeSeparator{QLatin1Char(':')};
  QString ShortDateFormat{QStringLiteral("dd/mm/yyyy")};
  QString ShortTimeFormat{QStringLiteral("hh:mm")};
  QString LongTimeFormat{QStringLiteral("hh:mm:ss")};
};

// Formats a date-time by a pattern of the setting ("dd/mm/yyyy", "hh:mm:ss").
QString FormatDateTimePattern(const QString& APattern, TDateTime AValue,
                              const TFormatSettings& ASettings);
// AValue appended with at least AWidth digits, leading zeros filling up.
void AppendPadded(QString& AText, int AValue, int AWidth);
// Reads a date, a time, or a date and a blank and a time; false when it does not read.
bool TryTextToDateTimeWith(const QString& AText, const TFormatSettings& ASettings,
                           TDateTime& AValue);

class TFormatText : public TObject {
public:
  TFormatText();

  int Precision() const { return FPrecision; }
  void SetPrecision(int AValue) { FPrecision = AValue; }
  int Digits() const { return FDigits; }
  void SetDigits(int AValue) { FDigits = AValue; }
  const TFormatSettings& FormatSettings1() const { return FFormatSettings1; }
  const TFormatSettings& FormatSettings2() const { return FFormatSettings2; }

  QString DateTimeToText(TDateTime ADateTime) const;
  QString DateToText(TDateTime ADate) const;
  QString TimeToText(TDateTime ATime) const;
  TDateTime TextToDateTime(const QString& AText) const;
  TDateTime TextToDate(const QString& AText) const;
  TDateTime TextToTime(const QString& AText) const;
  // Empty text and a single blank give 0; raises EConvertError when neither setting reads it.
  double TextToFloat(const QString& AText) const;
  bool IsValidFloat(const QString& AText) const;
  virtual QString FloatToText(double AValue) const = 0;

protected:
  TFormatSettings FFormatSettings1;
  TFormatSettings FFormatSettings2;
  int FPrecision{15};
  int FDigits{2};
};

// The screen form.
class TGUIFormatText : public TFormatText {
public:
  TGUIFormatText();

  QChar DecimalSeparator() const { return FFormatSettings1.DecimalSeparator; }
  void SetDecimalSeparator(QChar AValue);
  int FixDecimalDigits() const { return FFixDecimalDigits; }
  void SetFixDecimalDigits(int AValue);
  int MaxIntegerDigits() const { return FMaxIntegerDigits; }
  void SetMaxIntegerDigits(int AValue);

  QString FloatToText(double AValue) const override;
  QString FloatToTextVarDecimalDigits(double AValue) const;

private:
  int FFixDecimalDigits{2};
  int FMaxIntegerDigits{7};
};

// The storage form: settings, project files, slot values, file-name stamps.
class TALTFormatText : public TFormatText {
public:
  TALTFormatText();
  QString FloatToText(double AValue) const override;
};

// Project-file values: general form, 10 significant digits, "," before decimals.
QString ProjectFileFloatToText(double AValue);

// Colours keep red in the lowest byte, then green, then blue.
using TColor = quint32;
TColor RGBToColor(int ARed, int AGreen, int ABlue);
void SplitColorRGB(TColor AColor, int& ARed, int& AGreen, int& ABlue);
TColor HSVToColor(int AHue, int ASaturation, int AValue);
void ColorToHSV(TColor AColor, int& AHue, int& ASaturation, int& AValue);
void RGBToHSV(int ARed, int AGreen, int ABlue, int& AValue, int& ASaturation, int& AHue);

// Font families of the desktop, each once (needs a QGuiApplication).
void ListFontFamilies(QStringList* AList);
void CopyFontAttributes(const QFont& ASource, QFont& ADest);
QString RemoveAllBlanks(const QString& AText);
// An ASCII character in lower case; others as they are.
constexpr char16_t AsciiLowered(char16_t AChar) {
  return AChar >= u'A' && AChar <= u'Z' ? char16_t(AChar + 32) : AChar;
}
// AText.toLower() == ALowered, without the lowered copy for a Latin-1 text (look-ups by name
// compare so many times).
bool EqualsLowered(const QString& AText, const QString& ALowered);
// AText.toLower(), with ASCII lowered without the Unicode tables.
QString LoweredText(const QString& AText);
