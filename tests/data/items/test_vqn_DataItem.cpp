// The data item: its type, its derivations over a span and the split of the first forecast period.
#include "ItemFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/series/vqn_MacroPatches.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TDataItemTypeTest, ActivityAndDeflatorGiveTheTimeDataType) {
  const struct {
    int Activity;
    int Deflator;
    int TimeDataType;
    int SeriesType;
  } cases[] = {{0, 0, 2, 1}, {0, 1, 1, 2}, {0, 2, 3, 2}, {1, 0, 3, 2}, {1, 2, 3, 2},
               {2, 0, 4, 3}, {2, 1, 4, 3}, {2, 2, 3, 2}, {3, 1, 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(
        QStringLiteral("activity %1, deflator %2").arg(c.Activity).arg(c.Deflator).toStdString());
    EXPECT_EQ(TDataItem::TimeDataTypeOf(c.Activity, c.Deflator), c.TimeDataType);
    EXPECT_EQ(TimeDataTypeToDefSeriesType(c.TimeDataType), c.SeriesType);
  }
}

class TDataItemTest : public TItemFixture {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    DefineTradeItem();
    BuildMonthlyLibrary({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")});
    Project = OpenMonthlyProject();
    Outside->Send(msgLoadResources, Project, -1, -1);
  }
  TProjectAgent* Project{nullptr};
};

// A unit change the user may not write into the item's record is refused: the slot shows the
// record's unit again instead of one that was never stored.
TEST_F(TDataItemTest, ARefusedUnitChangePutsTheRecordsUnitBack) {
  class TRefusingUser : public TFakeUserAgent {
  public:
    bool CanWriteRecord(const TRecord*) const override { return false; }
  };
  TDataItem* item = Item("1");
  ASSERT_NE(item, nullptr);
  TSlot* unit = item->Slots()->GetSlotByName(QStringLiteral("TimeData Unit"));
  ASSERT_NE(unit, nullptr);
  const TRecord* record = Items->Records()->GetByID(QStringLiteral("1"));
  ASSERT_NE(record, nullptr);
  unit->SetValue(QStringLiteral("3"));
  ASSERT_EQ(record->StrValuesByName(QStringLiteral("UnitID")), QStringLiteral("3"));

  TRefusingUser refusing;
  IUserAgent* own = Services().UserAgent;
  Services().UserAgent = &refusing;
  unit->SetValue(QStringLiteral("4"));
  Services().UserAgent = own;
  EXPECT_EQ(unit->Value(), QStringLiteral("3"));
  EXPECT_EQ(record->StrValuesByName(QStringLiteral("UnitID")), QStringLiteral("3"));
  EXPECT_TRUE(InfoTexts()
                  .join(QLatin1Char('\n'))
                  .contains(QStringLiteral("No permission to change the item's record.")));
}

TEST_F(TDataItemTest, AnEditedPeriodIsDerivedWithItsPartner) {
  TSeries* abs = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  TSeries* index = Series("1", SeriesTypeNominal, DisplayTypeIndex, FrequencyQuarter);
  const int first = Time->Axis()->TimeCodeToTimeIndex(QStringLiteral("2011-Q1"));
  for (const int edited : {5, 6}) {
    SCOPED_TRACE(edited);
    index->Invalidate(nullptr);
    Outside->Send(msgSeriesValuesEdited, Item("1"), 1, -1, abs, QString::number(first + edited));
    const int pair = edited - edited % 2;
    for (int t = 3; t <= 8; ++t)
      EXPECT_EQ(index->Cells(first + t).Valid(), t == pair || t == pair + 1) << t;
  }
}

TEST_F(TDataItemTest, TheFirstForecastPeriodIsSplitAfterItsHistory) {
  // The forecast begins in July 2012: the year 2012 is split over its second half.
  const struct {
    const char* Item;
    int SeriesType;
    double SecondHalf;
  } cases[] = {{"1", SeriesTypeNominal, 60}, {"2", SeriesTypeVolume, 160}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Item);
    Cell(Series(c.Item, c.SeriesType, DisplayTypeAbs, FrequencyYear), "2012").SetValue(100);
    Cell(Series(c.Item, c.SeriesType, DisplayTypeAbs, FrequencyHalfYear), "2012-H1").SetValue(40);
    Outside->Send(msgCalcDifferentialIndices, Item(c.Item), FrequencyYear);
    EXPECT_DOUBLE_EQ(
        Cell(Series(c.Item, c.SeriesType, DisplayTypeAbs, FrequencyHalfYear), "2012-H2").Value(),
        c.SecondHalf);
    EXPECT_DOUBLE_EQ(
        Cell(Series(c.Item, c.SeriesType, DisplayTypeAbs, FrequencyHalfYear), "2012-H1").Value(),
        40);
  }
}

TEST_F(TDataItemTest, TheCombinedItemConvertsBetweenNominalVolumeAndPrice) {
  // Trade as read: 2012-M06 nominal 12, volume 9, price index 4/3; 2012-M07 nominal 14, volume
  // 10.5. Nominal values are recomputed (volume x price) over the forecast from July 2012 only;
  // price indices (nominal index / volume index) over the span and frequency asked for.
  const struct {
    const char* Name;
    qint32 Message;
    int Option1;
    int Option2;
    int SeriesType;
    int DisplayType;
    int Frequency;
    const char* Changed;
    double Expected;
    const char* Kept;
    const char* Done;
  } cases[] = {
      {"nominal", msgCalcNominalValues, 0, 0, SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth,
       "2012-M07", 14, "2012-M06", nullptr},
      {"price", msgCalcPriceIndices, 1, FrequencyQuarter, SeriesTypePrice, DisplayTypeIndex,
       FrequencyQuarter, "2011-Q2", 1, "2012-Q4", "Frequency: "},
      {"price, all", msgCalcPriceIndices, 0, -1, SeriesTypePrice, DisplayTypeIndex, FrequencyMonth,
       "2012-M12", 4.0 / 3, nullptr, "Frequency: All"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSeries* series = Series("5", c.SeriesType, c.DisplayType, c.Frequency);
    ASSERT_NE(series, nullptr);
    const double kept = c.Kept ? Cell(series, c.Kept).Value() : 0;
    Cell(series, c.Changed).SetValue(0);
    if (c.Kept) Cell(series, c.Kept).SetValue(kept + 1);
    Outside->Send(c.Message, Item("5"), c.Option1, c.Option2);
    EXPECT_NEAR(Cell(series, c.Changed).Value(), c.Expected, 1e-12);
    if (c.Kept) {
      EXPECT_DOUBLE_EQ(Cell(series, c.Kept).Value(), kept + 1);
      Cell(series, c.Kept).SetValue(kept);
    }
    if (c.Done) EXPECT_TRUE(InfoTexts().join(QLatin1Char('\n')).contains(QLatin1String(c.Done)));
  }
}

TEST_F(TDataItemTest, DevelopingPricesOfTypedNominalValuesKeepsTheTypedVolumes) {
  // Trade's months of 2011 and 2012 typed, nominal and volume, their indices never derived; then
  // "Develop Data" › "Adjust Price Values" on the nominal line, under either price adjustment
  // method. The volumes stay as typed; prices follow from them.
  for (const char* method : {"1", "2"}) {
    SCOPED_TRACE(method);
    Project->Slots()
        ->GetSlotByName(QStringLiteral("Price Adjustment Method"))
        ->SetValue(QLatin1String(method));
    TSeries* nominal = Series("5", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth);
    TSeries* volume = Series("5", SeriesTypeVolume, DisplayTypeAbs, FrequencyMonth);
    TSeries* volumeIndex = Series("5", SeriesTypeVolume, DisplayTypeIndex, FrequencyMonth);
    TSeries* prices = Series("5", SeriesTypePrice, DisplayTypeIndex, FrequencyMonth);
    TSeries* years = Series("5", SeriesTypeVolume, DisplayTypeAbs, FrequencyYear);
    ASSERT_TRUE(nominal && volume && volumeIndex && prices && years);
    volumeIndex->Invalidate(nullptr);
    const int first = Time->Axis()->TimeCodeToTimeIndex(QStringLiteral("2011-M01"));
    const auto typedVolume = [](int AMonth) { return 100.0 + 2 * AMonth; };
    for (int m = 0; m < 24; ++m) {
      nominal->Cells(first + m).SetValue(120 + m);
      volume->Cells(first + m).SetValue(typedVolume(m));
    }
    Outside->Send(msgSeriesValuesEdited, Item("5"), 3, SeriesTypePrice, nominal);
    double sum = 0;
    for (int m = 0; m < 24; ++m) {
      SCOPED_TRACE(m);
      ASSERT_TRUE(volume->Cells(first + m).Valid());
      EXPECT_DOUBLE_EQ(volume->Cells(first + m).Value(), typedVolume(m));
      ASSERT_TRUE(prices->Cells(first + m).Valid());
      // Plain prices are nominal over volume values, on the base year's level; chain-linked ones
      // also lean on the year before.
      if (QLatin1String(method) == QLatin1String("1"))
        EXPECT_NEAR(prices->Cells(first + m).Value() * typedVolume(m) / (120.0 + m),
                    prices->Cells(first).Value() * typedVolume(0) / 120.0, 1e-12);
      if (m >= 12) sum += typedVolume(m);
    }
    ASSERT_TRUE(Cell(years, "2012").Valid());
    EXPECT_DOUBLE_EQ(Cell(years, "2012").Value(), sum);
  }
}

TEST_F(TDataItemTest, SavingTheDataNeedsTheProjectsFile) {
  Send(Item("1"), msgSaveProjectData);
  EXPECT_TRUE(QFile::exists(Project->ProjectFile()));
  QFile::remove(Project->ProjectFile());
  Send(Item("1"), msgSaveProjectData);
  EXPECT_TRUE(
      InfoTexts().join(QLatin1Char('\n')).contains(QStringLiteral("Project file not found.")));
  EXPECT_FALSE(QFile::exists(Project->ProjectFile()));
}

TEST_F(TDataItemTest, ItemsShareTheDefinitionsOfTheirSlotsAndKeepTheirOwnValues) {
  const TDataItem* exports = Item("1");
  const TDataItem* employment = Item("2");
  // Both items have their resource block; each slot is one definition for both, though the
  // record fields and the block settings start from each item's own values.
  int shared = 0;
  for (int i = 0; i < exports->Slots()->Count(); ++i) {
    const TSlot* slot = exports->Slots()->GetSlot(i);
    const TSlot* other = employment->Slots()->GetSlotByName(slot->Name());
    ASSERT_NE(other, nullptr) << slot->Name().toStdString();
    EXPECT_EQ(slot->Definition(), other->Definition()) << slot->Name().toStdString();
    if (slot->Definition() == other->Definition()) ++shared;
  }
  EXPECT_EQ(shared, exports->Slots()->Count());
  for (const QString& name : {QStringLiteral("Name_EN"), ResourceBlockSlot::SlotSeriesCode}) {
    SCOPED_TRACE(name.toStdString());
    const TSlot* slot = exports->Slots()->GetSlotByName(name);
    const TSlot* other = employment->Slots()->GetSlotByName(name);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(slot->Value(), other->Value());
    EXPECT_NE(slot->InitValue(), other->InitValue());
  }
}

} // namespace

namespace {

// A macro as the items see it: the patches of its tasks go into its list.
class TConversionMacro : public TAgent, public IMacroPatches {
public:
  using TAgent::TAgent;
  bool IsMacroAgent() const override { return true; }
  TTimeDataPatchList* TimeDataPatches() override { return &Patches; }
  TTimeDataPatchList Patches;
};

TEST_F(TDataItemTest, AggregatingTimewiseSaysWhatItFilledOrWhyNothing) {
  const QString key =
      TSeries::ComposeKey(SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth, CSATypeUnadjusted);
  TSeries* months =
      Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth, CSATypeUnadjusted);
  ASSERT_NE(months, nullptr);
  const auto told = [](int AType, const QString& APart) {
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i);
          info && info->InfoType() == AType &&
          (info->FreeText() + info->Argument1()).contains(APart))
        return true;
    return false;
  };
  const TTimeSpan* total = Time->Axis()->TotalSpan();
  // With the resource's months the years follow, and the notice names the span it worked on.
  InfoCenter().Clear();
  Outside->Send(msgCalcLowerFrequencies, Item("1"), 0, -1, nullptr, key);
  EXPECT_TRUE(told(itDone, total->Caption()));
  EXPECT_FALSE(told(itSkipped, QStringLiteral("No value aggregated")));
  // A source without values fills nothing but NA: no "done", but why.
  months->Invalidate(nullptr);
  InfoCenter().Clear();
  Outside->Send(msgCalcLowerFrequencies, Item("1"), 0, -1, nullptr, key);
  EXPECT_FALSE(told(itDone, QStringLiteral("Source: ")));
  EXPECT_TRUE(told(itSkipped, QStringLiteral("No value aggregated in the time span ") +
                                  total->Caption() +
                                  QStringLiteral(": the source series has no values there.")));
  // The table's "Aggregate Timewise" on the same series, over the active span: aggregating
  // nothing leaves the project as it was.
  Send(Project, msgSaveAgent);
  ASSERT_FALSE(Project->HasUnsavedChanges());
  InfoCenter().Clear();
  Outside->Send(msgAggregateSeries, Item("1"), -1, -1, months);
  EXPECT_TRUE(told(itSkipped, QStringLiteral("No value aggregated in the time span ")));
  EXPECT_FALSE(Project->HasUnsavedChanges());
}

TEST_F(TDataItemTest, ASaveWithDerivedLinesOlderThanTypedValuesIsDoneWithItsNote) {
  TSeries* abs = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  ASSERT_NE(abs, nullptr);
  abs->SeriesPackage()->ValuesTyped(abs);
  InfoCenter().Clear();
  Send(Project, msgSaveAgent);
  EXPECT_FALSE(Project->HasUnsavedChanges());
  bool noted = false;
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i) {
    const TInfo* info = InfoCenter().Infos(i);
    if (!info || !info->FreeText().contains(QStringLiteral("Derived lines are older"))) continue;
    noted = true;
    EXPECT_EQ(info->InfoType(), itDone) << "the file was written";
  }
  EXPECT_TRUE(noted);
}

TEST_F(TDataItemTest, ANewMethodThatClearsATypedSeriesTakesItsPendingDerivationsAlong) {
  // Trade's typed lines, then a price adjustment method that clears its volumes (not its nominal
  // values): only what is still typed is left to derive from.
  const struct {
    const char* Name;
    std::vector<int> Typed;
    bool Pending;
  } cases[] = {{"typed volumes, cleared", {SeriesTypeVolume}, false},
               {"typed nominal values, kept", {SeriesTypeNominal}, true},
               {"both", {SeriesTypeVolume, SeriesTypeNominal}, true}};
  int method = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSeries* volume = Series("5", SeriesTypeVolume, DisplayTypeAbs, FrequencyMonth);
    ASSERT_NE(volume, nullptr);
    TSeriesPackage* package = volume->SeriesPackage();
    package->DerivedFrom(nullptr);
    for (int type : c.Typed)
      package->ValuesTyped(Series("5", type, DisplayTypeAbs, FrequencyMonth));
    ASSERT_TRUE(package->HasStaleDerivations());
    method = 3 - method;
    Project->Slots()
        ->GetSlotByName(QStringLiteral("Price Adjustment Method"))
        ->SetValue(QString::number(method));
    ASSERT_EQ(package->PAMethod(), method);
    EXPECT_EQ(package->HasStaleDerivations(), c.Pending);
  }
}

TEST_F(TDataItemTest, ALoadWithoutTheResourceFileNamesTheResourceAndTheFileLookedFor) {
  TResourceAgent* resource = Resource(QStringLiteral("9"));
  ASSERT_TRUE(QDir(resource->Folder()).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(resource->Folder()));
  InfoCenter().Clear();
  Outside->Send(msgLoadResources, Project, -1, -1);
  const QString told = InfoTexts().join(QLatin1Char('\n'));
  // The item's locators have no name: the resource and the series code stand for them.
  EXPECT_TRUE(told.contains(QStringLiteral("Resource link: ") + resource->Name() +
                            QStringLiteral(" (EXP)|")))
      << told.toStdString();
  EXPECT_FALSE(told.contains(QStringLiteral("Resource link: |"))) << told.toStdString();
  // Nor is the folder named as the missing file.
  for (const QString& text : InfoTexts())
    EXPECT_FALSE(text.endsWith(resource->Folder() + QLatin1Char('/'))) << text.toStdString();
}

TEST_F(TDataItemTest, AConversionForAMacroRecordsWhatItReadAndWrote) {
  auto* macro = ::MakeAgent<TConversionMacro>(
      {.Owner = Container.get(), .IntraClassName = QStringLiteral("M")});
  // Unadjusted to seasonally adjusted over the total span, by the previous year, monthly.
  Outside->Send(msgDataItemMacroTask1, Item("1"), 0, 0, nullptr, QStringLiteral("1"),
                QStringLiteral("3"));
  EXPECT_EQ(macro->Patches.Count(), 0) << "a task of no macro records nothing";
  macro->Messenger()->Send(msgDataItemMacroTask1, Item("1"), 0, 0, nullptr, QStringLiteral("1"),
                           QStringLiteral("3"));
  ASSERT_EQ(macro->Patches.Count(), 2);
  const struct {
    bool Exogenous;
    QString CSAType;
  } expected[] = {{true, QStringLiteral("0")}, {false, QStringLiteral("1")}};
  for (qsizetype i = 0; i < 2; ++i) {
    const TTimeDataPatch* patch = macro->Patches.Patches(i);
    EXPECT_EQ(patch->ItemID(), QStringLiteral("1"));
    EXPECT_EQ(patch->Exogenous(), expected[i].Exogenous);
    EXPECT_EQ(patch->Params()->CSATypes()->ToStringList(), QStringList{expected[i].CSAType});
    EXPECT_EQ(patch->Params()->TimeSpan(), 0);
    EXPECT_EQ(patch->Params()->Frequencies()->ToStringList(), (QStringList{"0", "1", "2", "3"}));
  }
}

} // namespace
