// What the resource benchmarks share: resource files of monthly series along rows, a fixed clock,
// a project's edition of a resource, a series locator in it and a time-data host.
#pragma once

#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "data/resources/vqn_ResourceAgent.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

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

// A series locator of one resource: the series of its code, one row per series.
class TBenchBlock : public IResourceBlock {
public:
  QString SeriesCode() const override { return Code; }
  QString SheetName() const override { return {}; }
  int Row() const override { return 1; }
  int Col() const override { return 0; }
  int Frequency() const override { return FrequencyOf; }
  double ScalingFactor() const override { return 1; }
  IResourceEdition* Edition() const override { return EditionOf; }
  bool LocateResourceSeries(const TWorksheet*) override { return true; }
  QString Code;
  int FrequencyOf{FrequencyMonth};
  IResourceEdition* EditionOf{nullptr};
};

// The host of time data read outside a project: failures go to stderr.
class TBenchTimeDataHost : public ITimeDataHost {
public:
  explicit TBenchTimeDataHost(TTimeAxis* AAxis) : FAxis(AAxis) {}
  const TTimeDataSettings& TimeDataSettings() const override { return FSettings; }
  TTimeAxis* TimeAxis() const override { return FAxis; }
  void ReportFailed(const QString& AText, const QString&) const override {
    std::fprintf(stderr, "failure: %s\n", qPrintable(AText));
  }
  bool ProjectExAnteBegDate(int, TDateTime&) const override { return false; }

private:
  TTimeDataSettings FSettings;
  TTimeAxis* FAxis{nullptr};
};

// The open project; resource "1" is read from Edition.
class TBenchProject : public IProjectAgent, public IResourceEditions {
public:
  int GetProjectIndex() const override { return 0; }
  int GetBaseYear() const override { return 2015; }
  int GetCSAMethod() const override { return 1; }
  int GetPAMethod() const override { return 1; }
  const TTimeSpan* GetTotalSpan() const override { return nullptr; }
  const TTimeSpan* GetExAnteSpan() const override { return nullptr; }
  bool GetLoaded() const override { return true; }
  IResourceEdition* ResourceEditionByID(const QString& AID) const override {
    return AID == QLatin1String("1") ? const_cast<TEdition*>(&Edition) : nullptr;
  }
  TEdition Edition;
};

class TBenchProjects : public IProjectManager {
public:
  int ActiveProjectIndex() const override { return 0; }
  int ProjectCount() const override { return 1; }
  IProjectAgent* ProjectAgent(int AIndex) const override {
    return AIndex == 0 ? const_cast<TBenchProject*>(&Project) : nullptr;
  }
  IProjectAgent* ActiveProjectAgent() const override {
    return const_cast<TBenchProject*>(&Project);
  }
  TBenchProject Project;
};
