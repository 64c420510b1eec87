// Test doubles for the time-series model: code tables, a time-data host and a fixture with an axis.
#pragma once

#include "TestUtils.h"

#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/all_Text.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <limits>
#include <memory>

class TFakeCodeTables : public ICodeTables {
public:
  void Add(const QString& ATable, int AID, const TCodeRecord& ARecord) {
    // The number becomes text in the key, so table "Frequency" with ID 2 gives "Frequency#2", the
    // same key the text overload and FindCodeRecord build from "2". Adding the same key again
    // replaces the record.
    FRecords.insert(ATable + QLatin1Char('#') + QString::number(AID), ARecord);
    FTables.insert(ATable);
  }
  void Add(const QString& ATable, const QString& AID, const TCodeRecord& ARecord) {
    FRecords.insert(ATable + QLatin1Char('#') + AID, ARecord);
    FTables.insert(ATable);
  }
  bool FindCodeRecord(const QString& ATable, const QString& AID,
                      TCodeRecord& ARecord) const override {
    const auto it = FRecords.constFind(ATable + QLatin1Char('#') + AID);
    // A miss leaves ARecord as the caller passed it.
    if (it == FRecords.constEnd()) return false;
    ARecord = *it;
    return true;
  }
  // A table counts as loaded from its first Add on, even when the ID asked for later is not in it.
  bool IsTableLoaded(const QString& ATable) const override { return FTables.contains(ATable); }

  // The code tables with one record per code, captions and codes as the metadata holds them.
  void FillStandard() {
    const auto add = [this](const char* ATable, int AID, const char* ACaption, const char* ACode,
                            const char* ASymbol) {
      // The caption fills both the first and the third field; the order of the values here must
      // follow the fields of TCodeRecord.
      Add(QLatin1String(ATable), AID,
          {QLatin1String(ACaption), QLatin1String(ACode), QLatin1String(ACaption),
           QLatin1String(ASymbol)});
    };
    add("SeriesType", 1, "Nominal", "NOM", "nom");
    add("SeriesType", 2, "Volume", "VOL", "vol");
    add("SeriesType", 3, "Price", "PRC", "prc");
    add("DisplayType", 0, "Absolute", "ABS", "abs");
    add("DisplayType", 1, "Index", "IDX", "idx");
    add("DisplayType", 2, "Rate", "RAT", "%");
    add("DisplayType", 7, "Share", "SHR", "shr");
    add("DisplayType", 9, "Adjustment Factor", "ADJ", "fac");
    add("Frequency", 0, "Year", "Y", "y");
    add("Frequency", 2, "Quarter", "Q", "q");
    add("CSAType", 0, "Unadjusted", "U", "u");
    add("CSAType", 1, "Seasonally Adjusted", "S", "s");
    add("TimeSpan", 0, "Total", "TOT", "tot");
  }

private:
  QHash<QString, TCodeRecord> FRecords;
  QSet<QString> FTables;
};

class TFakeTimeDataHost : public ITimeDataHost {
public:
  explicit TFakeTimeDataHost(TTimeAxis* AAxis) : FAxis(AAxis) {}
  const TTimeDataSettings& TimeDataSettings() const override { return FSettings; }
  TTimeAxis* TimeAxis() const override { return FAxis; }
  void ReportFailed(const QString& AText, const QString& ADetail) const override {
    // Both lists grow together, so the text and the detail of one report have the same index.
    FFailures.append(AText);
    FDetails.append(ADetail);
  }
  bool ProjectExAnteBegDate(int AProjectIndex, TDateTime& ADate) const override {
    // With two dates, indexes 0 and 1 are answered; -1 and 2 return false and leave ADate
    // untouched.
    if (AProjectIndex < 0 || AProjectIndex >= FExAnteBegDates.size()) return false;
    ADate = FExAnteBegDates.at(AProjectIndex);
    return true;
  }

  // Handed out by reference, so a change a test makes through the fixture's Settings() shows at
  // the next TimeDataSettings() call.
  TTimeDataSettings FSettings;
  QList<TDateTime> FExAnteBegDates;
  // Mutable because ReportFailed is const in the interface but has to record what it was told.
  mutable QStringList FFailures;
  mutable QStringList FDetails;

private:
  TTimeAxis* FAxis{nullptr};
};

// An axis from 1 January 2000 to 31 December 2010 (the clock says 15 March 2023), a host with
// default settings and one package in its list.
class TTimeDataTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    // The base set-up comes first so that the fixed clock is already in place when the model is
    // built.
    FAxis = std::make_unique<TTimeAxis>(&FTables);
    FAxis->SetTotalSpan(EncodeDate(2000, 1, 1), EncodeDate(2010, 12, 31));
    FHost = std::make_unique<TFakeTimeDataHost>(FAxis.get());
    FPackages = std::make_unique<TSeriesPackageList>(FHost.get());
    FPackage = FPackages->AddPackage();
  }
  void TearDown() override {
    // The users go before what they use: the list was given the host's pointer and the host holds
    // the axis's. The base tear-down comes last, so the test's services are still there while the
    // model is destroyed.
    FPackages.reset();
    FHost.reset();
    FAxis.reset();
    TPemlaTest::TearDown();
  }

  TTimeDataSettings& Settings() { return FHost->FSettings; }
  TTimeSpan* Total() const { return FAxis->TotalSpan(); }
  // A series of the package, already added.
  TSeries* NewSeries(int ASeriesType, int ADisplayType, int AFrequency, int ASAID = 0,
                     int ACAID = 0) {
    return FPackage->AddSeries(new TSeries(FPackage, QStringLiteral("7"), QString(), ASeriesType,
                                           ADisplayType, AFrequency, FPackage->BaseYear(), 0, ASAID,
                                           ACAID));
  }
  // Writes values from position AFirst on; NaN stands for a missing value.
  static void Fill(TSeries* ASeries, int AFirst, std::initializer_list<double> AValues) {
    // Fill(series, 3, {1.5, NA, 2}) sets position 3 to 1.5, invalidates 4 and sets 5 to 2.
    // Positions are not checked here against the length of the series.
    int t = AFirst;
    for (double value : AValues) {
      TSeriesCell cell = ASeries->Cells(t++);
      if (std::isnan(value))
        cell.Invalidate();
      else
        cell.SetValue(value);
    }
  }

  // Declared before FAxis, which gets its address, so it is destroyed after the axis.
  TFakeCodeTables FTables;
  std::unique_ptr<TTimeAxis> FAxis;
  std::unique_ptr<TFakeTimeDataHost> FHost;
  std::unique_ptr<TSeriesPackageList> FPackages;
  // Belongs to the model behind FPackages; use it only between SetUp and TearDown.
  TSeriesPackage* FPackage{nullptr};
};

inline constexpr double NA = std::numeric_limits<double>::quiet_NaN();

// Compares a cell with an expected value; NaN expects an invalid cell.
inline ::testing::AssertionResult CellIs(const TSeriesCell& ACell, double AExpected,
                                         double ATolerance = 1e-12) {
  // NaN has to be handled first: a difference with NaN is NaN, and the tolerance test below would
  // fail even for a missing value that was expected.
  if (std::isnan(AExpected)) {
    if (ACell.Invalid()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected NA, got " << ACell.Value();
  }
  if (ACell.Invalid())
    return ::testing::AssertionFailure() << "expected " << AExpected << ", got NA";
  // The tolerance is absolute, not relative. Neighbouring doubles above 8192 lie more than 1e-12
  // apart, so for such values the default asks for exact equality; pass a wider one for large
  // computed figures.
  if (std::fabs(ACell.Value() - AExpected) <= ATolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << AExpected << ", got " << ACell.Value();
}
