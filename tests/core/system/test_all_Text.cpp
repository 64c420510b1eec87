/*
 * Checks the conversions between values and text, with colour, font and lower-case helpers beside
 * them. Number tests go through the storage formatter, the screen formatter or the free functions
 * below them, comparing fixed tables first and then thousands of generated values against the C
 * library. The generators have fixed seeds, so that a failure comes back on the next run. Date
 * tests rest on a day count whose fraction is the time of day. The two formatters are reached
 * through functions that return shared objects, so a setting changed on one stays in force for the
 * calls that follow.
 */
#include "TestUtils.h"

#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"

#include <QFont>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives these tests their own suite name on top of the shared fixture; a plain TEST would run
// without that fixture's set-up.
class FormatTextTest : public TPemlaTest {};

// The text belongs to the formatter under test, not to the value alone: 0.0000015 is "1,5E-06" in
// storage and "1,5E-6" in a project file.
struct TNumberCase {
  double Value;
  const char* Text;
};

// Fifteen significant digits are kept. Fixed notation holds up to 1e14 and down to 0.00001; 1e15
// and 0.0000015 lie beyond it. The padding to two exponent digits shows in "E-06".
TEST_F(FormatTextTest, StorageNumbersUseGeneralFormWithCommaAndTwoDigitExponent) {
  const TNumberCase cases[] = {
      {0, "0"},
      {1, "1"},
      {-2.5, "-2,5"},
      {1234.5, "1234,5"},
      {0.1, "0,1"},
      {1.0 / 3, "0,333333333333333"},
      {0.0001, "0,0001"},
      {0.00001, "0,00001"},
      {0.0000015, "1,5E-06"},
      {-0.0000015, "-1,5E-06"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {123456789012345678.0, "1,23456789012346E17"},
      {100, "100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ALTFormatText().FloatToText(c.Value), QString::fromLatin1(c.Text));
  }
}

// The layout is chosen after rounding: 999999999999999.9 becomes 1000000000000000 at 15 digits,
// which has 16 digits before the point and so is written as 1E15. Likewise 0.1 + 0.2 loses its
// trailing 4 and gives 0.3.
TEST_F(FormatTextTest, GeneralFormOfTableEntries) {
  const TNumberCase cases[] = {
      {0.1 + 0.2, "0.3"},
      {299.86, "299.86"},
      {-1e-7, "-1E-7"},
      {1e300, "1E300"},
      {999999999999999.9, "1E15"},
      {5e-324, "4.94065645841247E-324"},
      {-123.456, "-123.456"},
      {0.000012345678901234567, "0.0000123456789012346"},
      {1.5, "1.5"},
      {120, "120"},
      // Rounded to 15 digits the largest doubles would pass the range: they keep all 17.
      {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157E308"},
      {1.7976931348623e308, "1.7976931348623E308"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const QString text = FormatFloatGeneral(c.Value, 15, 0, QLatin1Char('.'));
    EXPECT_EQ(text, QString::fromLatin1(c.Text));
    double back = 0;
    EXPECT_TRUE(TryTextToFloat(text, QLatin1Char('.'), back));
    // Smaller values may lose digits and read back changed, as 0.1 + 0.2 does, so equality is
    // asked just of the rows near the end of the range.
    if (std::fabs(c.Value) > 1e308) EXPECT_EQ(back, c.Value);
  }
  EXPECT_EQ(FormatFloatGeneral(std::nan(""), 15, 0, QLatin1Char('.')), QStringLiteral("NAN"));
  // The separator is a whole QChar and may lie beyond Latin-1.
  EXPECT_EQ(FormatFloatGeneral(-1.25, 15, 0, QChar(0x2396)),
            QString(QStringLiteral("-1")) + QChar(0x2396) + QStringLiteral("25"));
}

// A number's text as sign, significant digits and the exponent of the first digit, whatever its
// layout: "-1.2300E2" and "-123" both give "-123e2".
std::string DigitsAndExponent(const std::string& AText) {
  // Collects the digits without the point and remembers where it stood. "-0.0150E3" gives the
  // digits "00150", the point after one digit and the exponent 3; the first digit that is not zero
  // has index 2, so the exponent becomes 3 + 1 - 2 - 1 = 1 and the result is "-15e1".
  std::string digits;
  int pointAt = -1;
  int exponent = 0;
  std::size_t i = 0;
  const bool negative = !AText.empty() && AText[0] == '-';
  if (negative) ++i;
  for (; i < AText.size() && AText[i] != 'e' && AText[i] != 'E'; ++i)
    if (AText[i] == '.')
      pointAt = int(digits.size());
    else
      digits += AText[i];
  // std::stoi takes a sign and leading zeros, so "e+02" and "E2" both give 2.
  if (i < AText.size()) exponent = std::stoi(AText.substr(i + 1));
  // Without a point the number ends after its last digit: "-123" has the point at 3, hence the
  // exponent 3 - 0 - 1 = 2.
  if (pointAt < 0) pointAt = int(digits.size());
  const std::size_t first = digits.find_first_not_of('0');
  // Zero has no first significant digit. Its sign is dropped, so "-0" and "0" compare equal.
  if (first == std::string::npos) return "0";
  exponent += pointAt - int(first) - 1;
  digits = digits.substr(first);
  // printf pads to the full precision while the general form drops trailing zeros, so both are cut
  // to the same digits.
  digits.erase(digits.find_last_not_of('0') + 1);
  return (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
}

TEST_F(FormatTextTest, GeneralFormHasTheDigitsOfTheValueRoundedToThePrecision) {
  // Edges of the range and of rounding, then random bit patterns over every magnitude (subnormal
  // ones among them) and decimals of one to seventeen digits as tables hold them, each with its
  // neighbours.
  std::vector<double> values = {1,
                                -1,
                                0.1,
                                0.1 + 0.2,
                                1.0 / 3,
                                2.0 / 3,
                                0.5,
                                9.5,
                                0.95,
                                999999999.95,
                                1e15,
                                1e16,
                                123456789012345678.0,
                                5e-324,
                                2.2250738585072014e-308,
                                1.7976931348623157e308,
                                0.00001,
                                0.0000099999999999,
                                299.86,
                                4.35,
                                1234.5,
                                1e-7,
                                9007199254740993.0};
  std::mt19937_64 random(20261218);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value = 0;
    // Copies the bytes, because reading the integer through a double pointer would break the
    // aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    // Patterns with all exponent bits set are infinities or NaN, which have no digits to compare.
    if (std::isfinite(value)) values.push_back(value);
    const int digits = 1 + i % 17;
    // A whole number below 10 to the power of digits, so it may have fewer digits: for i = 2 it
    // lies between 0 and 999. The next line scales it by a power of ten from -30 to 9.
    const double mantissa = double(random() % std::uint64_t(std::pow(10.0, digits)));
    const double decimal = mantissa * std::pow(10.0, int(random() % 40) - 30);
    // The neighbours lie one step towards zero and one step up, where a rounding can tip over. For
    // a decimal of 0 the upper one is the smallest subnormal number.
    for (double near : {decimal, std::nextafter(decimal, 0.0), std::nextafter(decimal, 1e308)})
      values.push_back(near);
  }
  for (double value : values)
    for (int precision : {1, 2, 4, 6, 10, 14, 15, 16, 17}) {
      char text[FormatFloatGeneralRoom];
      const int length = FormatFloatGeneralChars(value, precision, 0, '.', text);
      char reference[64];
      // The precision of "%e" counts the digits after the point, hence the minus one. For 299.86
      // and four digits it writes "2.999e+02", which matches "299.9" once both are reduced to
      // "2999e2".
      std::snprintf(reference, sizeof reference, "%.*e", precision - 1, value);
      // A rounding that passes the largest double would read back as no number: all digits stay.
      if (!std::isfinite(std::strtod(reference, nullptr)))
        std::snprintf(reference, sizeof reference, "%.16e", value);
      // The text is taken by its length, and a negative length counts as empty.
      const std::string ours(text, std::size_t(std::max(length, 0)));
      if (DigitsAndExponent(ours) == DigitsAndExponent(reference)) continue;
      ADD_FAILURE() << "value " << reference << " precision " << precision << ": " << ours;
      // Stops at the first mismatch; one wrong rounding rule could otherwise report thousands of
      // values.
      return;
    }
}

// Ten integer digits still fit the fixed form. With eleven, 12345678901 is rounded to
// 1,234567890E10 and loses its last zero.
TEST_F(FormatTextTest, ProjectFileNumbersUseTenDigitsAndShortExponent) {
  const TNumberCase cases[] = {
      {1234.5, "1234,5"},
      {0.0000015, "1,5E-6"},
      {0.00000015, "1,5E-7"},
      {1.0 / 3, "0,3333333333"},
      {12345678901.0, "1,23456789E10"},
      {1234567890.0, "1234567890"},
      {-7, "-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ProjectFileFloatToText(c.Value), QString::fromLatin1(c.Text));
  }
}

// Seven integer digits stay fixed and eight switch to scientific form with nine significant
// digits. A negative value that rounds to zero shows no minus sign.
TEST_F(FormatTextTest, ScreenNumbersSwitchToScientificBeyondMaxIntegerDigits) {
  const TNumberCase cases[] = {
      {1234567.891, "1234567,89"},
      {12345678.0, "1,23456780E+07"},
      {-12345678.0, "-1,23456780E+07"},
      {0.005, "0,01"},
      {-0.001, "0,00"},
      {2, "2,00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(GUIFormatText().FloatToText(c.Value), QString::fromLatin1(c.Text));
  }
  GUIFormatText().SetMaxIntegerDigits(5);
  // Five integer digits and two decimals make seven, which is also the number of significant
  // digits in "1,234560E+05".
  EXPECT_EQ(GUIFormatText().Precision(), 7);
  EXPECT_EQ(GUIFormatText().FloatToText(123456.0), QStringLiteral("1,234560E+05"));
  EXPECT_EQ(GUIFormatText().FloatToText(12345.0), QStringLiteral("12345,00"));
}

// Two decimals are usual, but 0.0001234 would then show as 0,00 and keeps its digits instead. The
// sign matters as well: 0.5 gives "0,50" and -0.5 gives "-0,5".
TEST_F(FormatTextTest, VarDecimalDigitsKeepsSignificantSmallDecimals) {
  const TNumberCase cases[] = {
      {0.25, "0,25"},           {0.5, "0,50"},     {-0.5, "-0,5"},
      {0.0001234, "0,0001234"}, {3.14159, "3,14"}, {0, "0,00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(GUIFormatText().FloatToTextVarDecimalDigits(c.Value), QString::fromLatin1(c.Text));
  }
}

TEST_F(FormatTextTest, TextToFloatReadsBothSeparatorsAndRejectsTheRest) {
  for (TFormatText* f : std::initializer_list<TFormatText*>{&ALTFormatText(), &GUIFormatText()}) {
    EXPECT_DOUBLE_EQ(f->TextToFloat(QStringLiteral("3,5")), 3.5);
    EXPECT_DOUBLE_EQ(f->TextToFloat(QStringLiteral("3.5")), 3.5);
    EXPECT_DOUBLE_EQ(f->TextToFloat(QStringLiteral("1,5E-6")), 1.5e-6);
    EXPECT_DOUBLE_EQ(f->TextToFloat(QStringLiteral("-2")), -2);
    EXPECT_DOUBLE_EQ(f->TextToFloat(QString()), 0);
    EXPECT_DOUBLE_EQ(f->TextToFloat(QStringLiteral(" ")), 0);
    // There is no grouping of thousands, so a point before a comma and a blank between digits are
    // errors too.
    for (const char* bad : {"abc", "1.000,5", "1,2,3", "12a", "--1", "1E", ",", "1 000"}) {
      SCOPED_TRACE(bad);
      EXPECT_THROW(f->TextToFloat(QString::fromLatin1(bad)), EConvertError);
    }
  }
  // Only the primary setting counts for IsValidFloat.
  EXPECT_TRUE(ALTFormatText().IsValidFloat(QStringLiteral("3,5")));
  EXPECT_FALSE(ALTFormatText().IsValidFloat(QStringLiteral("3.5")));
  // Empty and blank texts are not valid here although TextToFloat reads them as 0, so one call
  // does not foretell the other.
  EXPECT_FALSE(ALTFormatText().IsValidFloat(QString()));
  EXPECT_FALSE(ALTFormatText().IsValidFloat(QStringLiteral(" ")));
}

TEST(TryTextToFloat, DecimalsOfEveryLengthReadAsTheCLibraryReadsThem) {
  // Signs, leading and trailing zeros, and one to nineteen digits on both sides of the separator,
  // each against strtod of the same text with a point, bit for bit.
  std::mt19937_64 random(181226);
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "00012",
                                    "-000,000",
                                    "999999999999999",
                                    "9999999999999999",
                                    "0,000000000000001",
                                    "123456789012345,6",
                                    "4,35",
                                    "0,1",
                                    "1234,5"};
  for (int i = 0; i < 20000; ++i) {
    const int whole = int(random() % 10);
    const int decimals = int(random() % 10);
    std::string text = random() % 3 == 0 ? "-" : "";
    for (int k = 0; k < whole; ++k)
      text += char('0' + random() % 10);
    // A text without whole digits gets a separator and at least one decimal, so each generated
    // text holds a digit.
    if (decimals > 0 || whole == 0) {
      text += ',';
      for (int k = 0; k < std::max(decimals, 1); ++k)
        text += char('0' + random() % 10);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    std::string pointed = text;
    for (char& c : pointed)
      if (c == ',') c = '.';
    const double expected = std::strtod(pointed.c_str(), nullptr);
    // A start value that makes a call which reports success without storing a result stand out.
    double value = 42;
    const bool read = TryTextToFloat(QString::fromStdString(text), QLatin1Char(','), value);
    // Compares bytes because == takes -0 and 0 for the same, and the sign of "-0" and "-000,000"
    // must survive.
    if (read && std::memcmp(&value, &expected, sizeof value) == 0) continue;
    ADD_FAILURE() << text << " read "
                  << (read ? "as " + std::to_string(value) : std::string("not at all"));
    return;
  }
}

TEST(TryTextToFloat, ReadsSignsBlanksLongTextsAndTheEdgesOfTheRange) {
  // Longer than the reader's own buffer.
  const QString longText =
      QStringLiteral("0,") + QString(150, QLatin1Char('0')) + QStringLiteral("1e150");
  // The two ends of the range differ: 1e-400 is read as 0, while 1e400 is refused. Slightly above
  // the largest double, 1,79769313486232E308 is still taken as that double, but the next 15-digit
  // step is not.
  const struct {
    QString Text;
    bool Read;
    double Value;
  } cases[] = {
      {QStringLiteral("+2,5"), true, 2.5},
      {QStringLiteral(" -0,25 "), true, -0.25},
      {QStringLiteral(",5"), true, 0.5},
      {QStringLiteral("7,"), true, 7},
      {QStringLiteral("1e-400"), true, 0},
      {QStringLiteral("1e400"), false, 0},
      {QStringLiteral("inf"), false, 0},
      {QStringLiteral("+-1"), false, 0},
      {QString::fromUtf8("\u0661\u0662"), false, 0},
      {longText, true, 1e-1},
      // The largest double as writers of 15 or 16 digits round it, and just beyond that.
      {QStringLiteral("1,79769313486232E308"), true, std::numeric_limits<double>::max()},
      {QStringLiteral("-1,797693134862316e+308"), true, -std::numeric_limits<double>::max()},
      {QStringLiteral("1,79769313486233E308"), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    double value = -1;
    EXPECT_EQ(TryTextToFloat(c.Text, QLatin1Char(','), value), c.Read);
    if (c.Read) EXPECT_DOUBLE_EQ(value, c.Value);
  }
}

TEST_F(FormatTextTest, StorageDateTimesWriteAndReadBack) {
  // Days and time of day simply add up, since a time is a fraction of one day.
  const TDateTime afternoon = EncodeDate(2013, 1, 1) + EncodeTime(14, 30, 5);
  const TDateTime midnight = EncodeDate(2013, 1, 1);
  EXPECT_EQ(ALTFormatText().DateTimeToText(afternoon), QStringLiteral("2013-01-01 14-30-05"));
  // A time of midnight is left out, and a text without a time reads as midnight.
  EXPECT_EQ(ALTFormatText().DateTimeToText(midnight), QStringLiteral("2013-01-01"));
  // The tolerance is in days: 1e-9 is about 0.09 milliseconds.
  EXPECT_NEAR(ALTFormatText().TextToDateTime(QStringLiteral("2013-01-01 14-30-05")), afternoon,
              1e-9);
  EXPECT_DOUBLE_EQ(ALTFormatText().TextToDateTime(QStringLiteral("2013-01-01")), midnight);
  EXPECT_EQ(ALTFormatText().TimeToText(afternoon), QStringLiteral("14-30-05"));
  EXPECT_NEAR(ALTFormatText().TextToTime(QStringLiteral("14-30-05")), EncodeTime(14, 30, 5), 1e-9);
  EXPECT_DOUBLE_EQ(ALTFormatText().TextToDate(QStringLiteral("2013-01-01 14-30-05")), midnight);
}

TEST_F(FormatTextTest, ScreenDatesUseDotsAndDayFirst) {
  const TDateTime date = EncodeDate(2012, 3, 5);
  EXPECT_EQ(GUIFormatText().DateToText(date), QStringLiteral("05.03.2012"));
  EXPECT_EQ(GUIFormatText().TimeToText(EncodeTime(9, 5, 7)), QStringLiteral("09:05:07"));
  EXPECT_DOUBLE_EQ(GUIFormatText().TextToDate(QStringLiteral("05.03.2012")), date);
  EXPECT_DOUBLE_EQ(GUIFormatText().TextToDate(QStringLiteral("5.3.2012")), date);
}

// Bad texts give 0 and do not throw. A valid date with an impossible time is rejected as a whole.
// Since 0 is also the value of 1899-12-30, a caller cannot tell that day from an error.
TEST_F(FormatTextTest, BadDateTextsReadAsZero) {
  for (const char* bad :
       {"", "2013-13-01", "2013-02-30", "yesterday", "2013-01-01 25-00-00", "31.02.2012 x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ALTFormatText().TextToDateTime(QString::fromLatin1(bad)), 0);
  }
  EXPECT_EQ(GUIFormatText().TextToDateTime(QStringLiteral("31.02.2012")), 0);
}

TEST_F(FormatTextTest, DateEpochIsDecember30th1899) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  int y, m, d;
  DecodeDate(36526.75, y, m, d);
  // Packs the three parts into one number, so a single check covers them: 2000 * 10000 + 1 * 100 +
  // 1.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20000101);
  int h, n, s, z;
  DecodeTime(36526.75, h, n, s, z);
  // The fraction 0.75 of 24 hours is 18 hours; the whole days have no part in it.
  EXPECT_EQ(h, 18);
  EXPECT_EQ(DateTimeToQDateTime(36526.75).toString(Qt::ISODate),
            QStringLiteral("2000-01-01T18:00:00"));
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(DateTimeToQDateTime(36526.75)), 36526.75);
}

// Half-even goes to the even neighbour, so 2.5 falls and 3.5 rises; the other helper moves both
// signs outwards.
TEST_F(FormatTextTest, RoundingHelpersDifferOnHalves) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfAwayFromZero(2.5), 3);
  EXPECT_EQ(RoundHalfAwayFromZero(-2.5), -3);
}

// The hue is in degrees; saturation, value and the colour parts run from 0 to 255.
struct THSVCase {
  int H, S, V, R, G, B;
};

TEST(ColorRoutines, HsvAndRgbConvertBothWays) {
  const THSVCase cases[] = {
      {0, 0, 200, 200, 200, 200}, {0, 255, 255, 255, 0, 0},    {120, 255, 255, 0, 255, 0},
      {240, 255, 255, 0, 0, 255}, {60, 255, 255, 255, 255, 0}, {300, 255, 128, 128, 0, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.H);
    int r, g, b;
    SplitColorRGB(HSVToColor(c.H, c.S, c.V), r, g, b);
    EXPECT_EQ((QList<int>{r, g, b}), (QList<int>{c.R, c.G, c.B}));
    int h, s, v;
    ColorToHSV(RGBToColor(c.R, c.G, c.B), h, s, v);
    // Grey has no hue, so it is expected back as 0 whatever the row says.
    EXPECT_EQ((QList<int>{h, s, v}), (QList<int>{c.S == 0 ? 0 : c.H, c.S, c.V}));
  }
  // Red sits in the lowest byte: 1 + 2 * 256 + 3 * 65536 is 0x030201.
  EXPECT_EQ(RGBToColor(1, 2, 3), 0x030201u);
}

// A font takes every attribute of another, the pitch among them; a font given the ones it has
// already stays the same font to Qt, so that a widget wearing it is told of no change and its
// face is not loaded once more under another key.
TEST(FontAttributes, CopyingTakesEveryAttributeAndLeavesAFontThatHasThemEqual) {
  const struct {
    const char* Family;
    qreal Points;
    // A size above 0 is used instead of Points, since a QFont holds its size in one of the two
    // units.
    int Pixels;
    bool FixedPitch, PitchSet, Bold, Italic, Underline, StrikeOut;
  } cases[] = {
      {"Tahoma", 9, 0, false, false, false, false, false, false},
      {"Tahoma", 14.5, 0, false, true, true, true, false, false},
      {"Courier New", 10, 0, true, true, false, false, true, false},
      {"DejaVu Sans Mono", 0, 15, false, false, false, false, false, true},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.Family);
    QFont source(QString::fromLatin1(entry.Family));
    if (entry.Pixels > 0)
      source.setPixelSize(entry.Pixels);
    else
      source.setPointSizeF(entry.Points);
    if (entry.PitchSet) source.setFixedPitch(entry.FixedPitch);
    source.setBold(entry.Bold);
    source.setItalic(entry.Italic);
    source.setUnderline(entry.Underline);
    source.setStrikeOut(entry.StrikeOut);

    QFont same = source;
    // The target already equals the source, and setting the same attributes again must not make
    // them differ.
    CopyFontAttributes(source, same);
    EXPECT_EQ(same, source);

    // Both starting pitches are tried, because a copy that skipped the pitch would pass by chance
    // with one of them.
    for (const bool otherPitch : {false, true}) {
      SCOPED_TRACE(otherPitch);
      QFont other(QStringLiteral("Other"));
      other.setPointSizeF(31);
      other.setFixedPitch(otherPitch);
      other.setBold(!entry.Bold);
      other.setItalic(!entry.Italic);
      other.setUnderline(!entry.Underline);
      other.setStrikeOut(!entry.StrikeOut);
      CopyFontAttributes(source, other);
      EXPECT_EQ(other.family(), source.family());
      // Qt reports -1 for the unit that was not used, so these two checks also show that the unit
      // was taken over.
      EXPECT_EQ(other.pointSizeF(), source.pointSizeF());
      EXPECT_EQ(other.pixelSize(), source.pixelSize());
      EXPECT_EQ(other.fixedPitch(), entry.FixedPitch);
      EXPECT_EQ(other.bold(), entry.Bold);
      EXPECT_EQ(other.italic(), entry.Italic);
      EXPECT_EQ(other.underline(), entry.Underline);
      EXPECT_EQ(other.strikeOut(), entry.StrikeOut);
    }
  }
}

TEST(TextRoutines, RemoveAllBlanksKeepsOtherWhitespace) {
  EXPECT_EQ(RemoveAllBlanks(QStringLiteral(" a b\tc ")), QStringLiteral("ab\tc"));
}

TEST(LoweredNames, EqualsLoweredMatchesTheLowerCaseOfTheWholeText) {
  // The texts are UTF-8. Some literals are split after an escape because a following "e" or "E"
  // would be read as another hex digit.
  const struct {
    const char* Text;
    const char* Lowered;
    bool Equal;
  } cases[] = {{"SeriesType", "seriestype", true},
               {"seriestype", "seriestype", true},
               {"SeriesType", "seriestyp", false},
               {"SeriesTypes", "seriestype", false},
               {"", "", true},
               {"\xc3\x84hre", "\xc3\xa4hre", true},
               {"STRA\xc3\x9f"
                "E",
                "stra\xc3\x9f"
                "e",
                true},
               // Beyond Latin-1 the lower case may be longer than the text.
               {"\xc4\xb0x", "i\xcc\x87x", true},
               {"\xce\xa3\xce\xb1", "\xcf\x83\xce\xb1", true},
               {"\xce\xa3\xce\xb1", "\xcf\x82\xce\xb1", false},
               // A difference or an end before the first character beyond Latin-1 decides.
               {"A\xc4\xb0", "ai\xcc\x87", true},
               {"A\xc4\xb0", "bi\xcc\x87", false},
               {"Ab\xc4\xb0", "a", false},
               {"A", "a\xc4\xb0", false},
               {"Ab", "abc", false},
               {"\xc3\x84", "a", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const QString text = QString::fromUtf8(c.Text);
    const QString lowered = QString::fromUtf8(c.Lowered);
    // Checks the row itself against Qt's lower case, so a mistake in the table is not blamed on
    // EqualsLowered.
    EXPECT_EQ(text.toLower() == lowered, c.Equal) << "the case itself";
    EXPECT_EQ(EqualsLowered(text, lowered), c.Equal);
  }
}

// The row "@[`{" holds the direct neighbours of A to Z and a to z, where a range check off by one
// would alter a character.
TEST(LoweredNames, LoweredTextIsTheLowerCase) {
  // ASCII in every mix, letters beyond it (one whose lower case is ASCII), and none at all.
  const char* const texts[] = {"SeriesType",
                               "seriestype",
                               "SERIES_TYPE2",
                               "@[`{",
                               "Ab9 Z\t",
                               "\xc3\x84hre",
                               "Stra\xc3\x9f"
                               "e",
                               "\xe2\x84\xaa"
                               "elvin",
                               "\xc4\xb0x",
                               "abc\xc3\x89",
                               ""};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const QString source = QString::fromUtf8(text);
    EXPECT_EQ(LoweredText(source), source.toLower());
  }
  // QString's == treats null and empty as equal, so the loop cannot see the difference and it is
  // checked here.
  EXPECT_TRUE(LoweredText(QString()).isNull());
  EXPECT_FALSE(LoweredText(QStringLiteral("")).isNull());
}

} // namespace
