/*
 * Checks the data file writer from a single number up to the saved file. FormatDataFileFloat has
 * to give the same text as FormatFloatGeneral, first for chosen values and then for random ones.
 * TModelDataWriter then takes series one by one, and its bytes are compared in memory and again
 * after saving.
 */
#include "analysis/models/vqn_ModelDataFile.h"

#include "TestUtils.h"

#include "core/system/all_Text.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The formatter returns the length of its text, which bounds what is read from the buffer; a
// length of 0 gives an empty text.
QString DataFileFloatText(double AValue) {
  char buffer[40];
  return QString::fromLatin1(buffer, FormatDataFileFloat(AValue, buffer));
}

} // namespace

TEST(ModelDataFileTest, NumbersTakeTheStorageForm) {
  // The list holds both signs of zero, the largest and the smallest positive double, and values
  // around a change of form: with 15 digits 999999999999999.9 rounds up to 1e15.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.5,
                           100.0,
                           0.1,
                           1.0 / 3.0,
                           -2.0 / 3.0,
                           123456789012345.0,
                           999999999999999.9,
                           1e15,
                           1.5e15,
                           1e-5,
                           9.99999999999999e-6,
                           1e-6,
                           0.000123,
                           -1.2345678901234567e-7,
                           1e100,
                           1.7976931348623157e308,
                           4.9e-324,
                           2.5e-300,
                           12.5,
                           1234.5678,
                           0.5,
                           99.99999999999999};
  for (const double value : values) {
    SCOPED_TRACE(value);
    EXPECT_EQ(DataFileFloatText(value), FormatFloatGeneral(value, 15, 2, QLatin1Char('.')));
  }
  // The fixed seed gives the same values in each run, so a mismatch can be repeated.
  QRandomGenerator random(42);
  for (int i = 0; i < 20000; ++i) {
    // Subtracting 0.5 gives both signs; the exponent runs from -12 to 19, as the upper bound is
    // left out.
    const double value = (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-12, 20));
    ASSERT_EQ(DataFileFloatText(value), FormatFloatGeneral(value, 15, 2, QLatin1Char('.')))
        << value;
  }
  EXPECT_EQ(DataFileFloatText(std::numeric_limits<double>::quiet_NaN()), QString());
  EXPECT_EQ(DataFileFloatText(std::numeric_limits<double>::infinity()), QString());
}

TEST(ModelDataFileTest, OneSeriesALineWithMissingValuesEmpty) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double first[] = {1.5, nan, 250.0};
  const double second[] = {nan, -0.25};
  TModelDataWriter writer;
  EXPECT_TRUE(writer.AddSeries(Q("GDP_Q"), first, 3));
  EXPECT_TRUE(writer.AddSeries(Q("jpGDP"), second, 2));
  // A null pointer is accepted with a count of 0, and the line then holds the name without a
  // comma.
  EXPECT_TRUE(writer.AddSeries(Q("empty"), nullptr, 0));
  // A code that would shift the table's entries or that the code page lacks is refused.
  for (const char* code : {"", "a,b", "a\"b", "a b", "a\nb", "Ω"})
    EXPECT_FALSE(writer.AddSeries(Q(code), first, 3)) << code;
  const QByteArray expected("GDP_Q,1.5,,250\r\njpGDP,,-0.25\r\nempty\r\n");
  EXPECT_EQ(writer.Bytes(), expected);

  QTemporaryDir dir;
  const QString file = dir.filePath(Q("data.csv"));
  ASSERT_TRUE(writer.Save(file));
  EXPECT_EQ(ReadBytes(file), expected);
  QString error;
  // Save does not create a missing folder; it fails and fills the error text.
  EXPECT_FALSE(writer.Save(dir.filePath(Q("missing/data.csv")), &error));
  EXPECT_FALSE(error.isEmpty());
}
