/*
 * Turns series of doubles into the comma-separated text of a data file and saves it.
 * TModelDataWriter collects the lines in one byte buffer: AddSeries checks and encodes the code,
 * then has FormatDataFileFloat write each value straight behind its comma, and Save hands the
 * finished buffer to an atomic file write.
 */
#include "analysis/models/vqn_ModelDataFile.h"

#include "core/system/all_Encoding.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"

#include <charconv>
#include <cmath>
#include <cstring>

int FormatDataFileFloat(double AValue, char* ABuffer) {
  if (!std::isfinite(AValue)) return 0;
  // Negative zero compares equal as well, so it is written as 0 without a sign.
  if (AValue == 0) {
    ABuffer[0] = '0';
    return 1;
  }
  // At the top of the range 15 digits would round past the largest double: the general form
  // keeps every digit there.
  if (std::fabs(AValue) > 1e308) return FormatFloatGeneralChars(AValue, 15, 2, '.', ABuffer);
  // The correctly rounded 15 digits, then laid out as the storage form lays them out.
  char scientific[40];
  const auto result = std::to_chars(scientific, scientific + sizeof scientific, AValue,
                                    std::chars_format::scientific, 14);
  const char* p = scientific;
  const char* end = result.ptr;
  char* out = ABuffer;
  if (*p == '-') {
    *out++ = '-';
    ++p;
  }
  char digits[16];
  int count = 0;
  digits[count++] = *p++;
  if (*p == '.') ++p;
  while (p < end && *p != 'e')
    digits[count++] = *p++;
  int exponent = 0;
  // from_chars takes a minus but no plus, so a plus is stepped over: e+05 gives 5, e-07 gives -7.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  // Only significant digits stay: 1500 becomes 15 with exponent 3, and the integer branch puts the
  // two zeros back.
  while (count > 1 && digits[count - 1] == '0')
    --count;
  if (exponent >= 15 || exponent < -5) {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, count - 1);
      out += count - 1;
    }
    *out++ = 'E';
    int magnitude = exponent;
    if (exponent < 0) {
      *out++ = '-';
      magnitude = -exponent;
    }
    if (magnitude < 10) *out++ = '0';
    out = std::to_chars(out, out + 4, magnitude).ptr;
  } else if (exponent >= 0) {
    for (int i = 0; i <= exponent; ++i)
      *out++ = i < count ? digits[i] : '0';
    if (count > exponent + 1) {
      *out++ = '.';
      std::memcpy(out, digits + exponent + 1, count - exponent - 1);
      out += count - exponent - 1;
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    // 0.00012 has exponent -4: three zeros follow the point, then the digits 12.
    for (int i = 0; i < -exponent - 1; ++i)
      *out++ = '0';
    std::memcpy(out, digits, count);
    out += count;
  }
  return int(out - ABuffer);
}

void TModelDataWriter::Reserve(qsizetype ASeries, qsizetype APeriods) {
  FBytes.reserve(FBytes.size() + ASeries * (24 + APeriods * 18));
}

bool TModelDataWriter::AddSeries(const QString& ACode, const double* AValues, qsizetype ACount) {
  if (ACode.isEmpty()) return false;
  for (const QChar c : ACode)
    if (c == QLatin1Char(',') || c == QLatin1Char('"') || c.isSpace() ||
        c.category() == QChar::Other_Control)
      return false;
  QByteArray code;
  // Checks and encoding come before the first append, so a refused code leaves the buffer as it
  // was.
  if (!TryEncodeWindows1252(ACode, code)) return false;
  FBytes += code;
  char buffer[FormatFloatGeneralRoom + 1];
  for (qsizetype i = 0; i < ACount; ++i) {
    // A value without characters still gets its comma, which keeps later periods in their columns.
    buffer[0] = ',';
    const int length = FormatDataFileFloat(AValues[i], buffer + 1);
    FBytes.append(buffer, length + 1);
  }
  FBytes += "\r\n";
  return true;
}

bool TModelDataWriter::Save(const QString& AFileName, QString* AError) const {
  return WriteFileAtomically(AFileName, FBytes, AError);
}
