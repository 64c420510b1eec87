// The data file a model hands the econometric program: one series a line, its code and then the
// value of each period in the storage form ("." before decimals), empty where a value is missing.
#pragma once

#include <QByteArray>
#include <QString>

// The storage form of a number (15 significant digits, "." before decimals, "E" and at least
// two exponent digits beyond 15 integer digits or below 1E-5), written at ABuffer (room for 32
// characters); returns its length. Missing and non-finite values give no characters.
int FormatDataFileFloat(double AValue, char* ABuffer);

class TModelDataWriter {
public:
  // Lines end with CR LF, as the program's text tables do.
  void Reserve(qsizetype ASeries, qsizetype APeriods);
  // A NaN is a missing value. False (nothing added) for a code that is empty, holds the
  // delimiter, a quote, a blank or a control character, or that Windows-1252 cannot hold.
  bool AddSeries(const QString& ACode, const double* AValues, qsizetype ACount);
  const QByteArray& Bytes() const { return FBytes; }
  // Through a temporary file renamed over the old one; false with the reason.
  bool Save(const QString& AFileName, QString* AError = nullptr) const;

private:
  QByteArray FBytes;
};
