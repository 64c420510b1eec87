// What the resource benchmarks share: resource files of monthly series along rows.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Series S<first> on, one per line: the code, then one value per month from the first year on.
inline void WriteSeriesFile(const QString& AFile, int AFirst, int ACount, int AMonths) {
  QByteArray text;
  for (int s = AFirst; s < AFirst + ACount; ++s) {
    text += "S" + QByteArray::number(s) + ',';
    double value = 100.0 + s % 17;
    for (int m = 0; m < AMonths; ++m) {
      value *= 1.0 + 0.0007 * ((m + s) % 5 - 1);
      text += QByteArray::number(value, 'f', 4) + ',';
    }
    text += "\r\n";
  }
  QFile file(AFile);
  if (file.open(QIODevice::WriteOnly)) file.write(text);
}
