// What the resource benchmarks share: resource files of monthly series along rows, a fixed clock
// and a project's edition of a resource.
#pragma once

#include "all_Text.h"
#include "vqn_ResourceAgent.h"
#include "vqn_Services.h"

#include <QByteArray>
#include <QFile>
#include <QString>

class TFixedClock : public IClock {
public:
  TDateTime Now() const override { return EncodeDate(2024, 6, 15); }
};

class TEdition : public IResourceEdition {
public:
  QString FullFileName() const override { return File; }
  TVersionBlock* Version() const override { return VersionBlock; }
  QString EditionCode() const override { return QStringLiteral("2024-M05"); }
  QString File;
  TVersionBlock* VersionBlock{nullptr};
};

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
