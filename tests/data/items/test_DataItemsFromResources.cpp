// Data items end to end: a theme selects items, the project loads all resources into them, the
// derived series hold the values worked out by hand, and the project file keeps them.
#include "ItemFixture.h"

#include <QFile>

#include <atomic>
#include <cmath>
#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {
// The status calls on one path (none while it is null); every call goes on to the C library.
std::atomic<const char*> StatusWatched{nullptr};
std::atomic<int> StatusCalls{0};
} // namespace

extern "C" int stat(const char* APath, struct stat* AStatus) noexcept {
  using TStat = int (*)(const char*, struct stat*);
  static const auto next = reinterpret_cast<TStat>(dlsym(RTLD_NEXT, "stat"));
  const char* watched = StatusWatched.load();
  if (watched && APath && std::strcmp(APath, watched) == 0) ++StatusCalls;
  return next(APath, AStatus);
}

namespace {

const QString ResourceFile = QStringLiteral("2012-M06=ifo.csv");
constexpr double NA = std::numeric_limits<double>::quiet_NaN();

class TDataItemsFromResourcesTest : public TItemFixture {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    DefineTradeItem();
    BuildMonthlyLibrary({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")});
  }
  // Each value of a series from the period of the time code on; NaN expects a missing value.
  void ExpectValues(TSeries* ASeries, const char* AFirst, std::initializer_list<double> AValues,
                    double ATolerance = 1e-12) const {
    ASSERT_NE(ASeries, nullptr);
    SCOPED_TRACE(TSeries::ComposeKey(ASeries->SeriesType(), ASeries->DisplayType(),
                                     ASeries->Frequency(), ASeries->CSAType())
                     .toStdString());
    int t = Time->Axis()->TimeCodeToTimeIndex(QLatin1String(AFirst));
    for (double expected : AValues) {
      SCOPED_TRACE(Time->Axis()->TimeIndexToTimeCode(ASeries->Frequency(), t, true).toStdString());
      const TSeriesCell cell = ASeries->Cells(t++);
      if (std::isnan(expected)) {
        EXPECT_TRUE(cell.Invalid()) << cell.Value();
      } else {
        ASSERT_TRUE(cell.Valid());
        EXPECT_NEAR(cell.Value(), expected, ATolerance);
      }
    }
  }
};

TEST_F(TDataItemsFromResourcesTest,
       LoadAllResourcesDerivesEveryFrequencyAndTheProjectKeepsTheSeries) {
  // The union of the active themes, each item once; the unused theme's item is not made.
  EXPECT_EQ(
      ThemeManager->Slots()->GetSlotByName(QStringLiteral("Consolidated Definitions"))->Value(),
      QStringLiteral("1,2,3,5"));
  ASSERT_EQ(ItemManager->Agents()->Count(), 4);
  EXPECT_EQ(Item("4"), nullptr);
  ASSERT_NE(Item("1"), nullptr);
  EXPECT_EQ(Item("1")->GetTimeDataType(), 2);
  EXPECT_EQ(Item("2")->GetTimeDataType(), 3);
  EXPECT_EQ(Item("3")->GetTimeDataType(), 4);
  EXPECT_EQ(Item("2")->GetStockFlowType(), 1);
  EXPECT_EQ(Item("5")->GetTimeDataType(), 1);

  QString file;
  TProjectAgent* project = OpenMonthlyProject(&file);
  ASSERT_TRUE(project->Loaded());
  // Every active locator is a block that finds the project's edition of the monthly resource.
  for (const char* id : {"1", "2", "3", "5"}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(Item(id)->ResourceBlocks()->Count(), QLatin1String(id) == QLatin1String("5") ? 2 : 1);
    const TResourceBlock* block = Item(id)->ResourceBlocks()->GetResourceBlock(0);
    EXPECT_EQ(block->ResourceFile(),
              Resource(QStringLiteral("9"))->Folder() + QLatin1Char('/') + ResourceFile);
    EXPECT_TRUE(block->Usable());
  }

  Outside->Send(msgLoadResources, project, -1, -1);
  // Rates and differences are computed when first read; until then they hold no cells.
  ASSERT_NE(Series("1", SeriesTypeNominal, DisplayTypeRate, FrequencyMonth), nullptr);
  EXPECT_EQ(Series("1", SeriesTypeNominal, DisplayTypeRate, FrequencyMonth)->CellMemory(), 0u);
  EXPECT_EQ(Series("1", SeriesTypeNominal, DisplayTypeDiffYear, FrequencyQuarter)->CellMemory(),
            0u);

  // Exports, a flow of nominal values: months as read, summed into quarters, halves and years.
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth), "2011-M01",
               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 2});
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter), "2011-Q1",
               {6, 15, 24, 33, 12, 30, 48, 66});
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyHalfYear), "2011-H1",
               {21, 57, 42, 114});
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear), "2011", {78, 156});
  // Indices on the mean of the base year 2011; rates and differences between periods and years.
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeIndex, FrequencyYear), "2011", {1, 2});
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeIndex, FrequencyQuarter), "2011-Q1",
               {6 / 19.5, 15 / 19.5, 24 / 19.5, 33 / 19.5, 12 / 19.5});
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeIndex, FrequencyMonth), "2011-M01",
               {1 / 6.5, 2 / 6.5});
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeRate, FrequencyQuarter), "2011-Q1",
               {NA, 1.5, 0.6, 33.0 / 24 - 1, 12.0 / 33 - 1});
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeRate, FrequencyYear), "2011", {NA, 1});
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeRateYear, FrequencyQuarter), "2011-Q1",
               {NA, NA, NA, NA, 1, 1, 1, 1});
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeDiff, FrequencyHalfYear), "2011-H1",
               {NA, 36, -15, 72});
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeDiffYear, FrequencyQuarter), "2011-Q1",
               {NA, NA, NA, NA, 6, 15, 24, 33});

  // Employment, a stock of volumes read in thousands: averages; the missing year stays missing.
  ExpectValues(Series("2", SeriesTypeVolume, DisplayTypeAbs, FrequencyMonth), "2011-M01",
               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, NA});
  ExpectValues(Series("2", SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter), "2011-Q1",
               {2, 5, 8, 11, NA});
  ExpectValues(Series("2", SeriesTypeVolume, DisplayTypeAbs, FrequencyHalfYear), "2011-H1",
               {3.5, 9.5, NA});
  ExpectValues(Series("2", SeriesTypeVolume, DisplayTypeAbs, FrequencyYear), "2011", {6.5, NA});
  ExpectValues(Series("2", SeriesTypeVolume, DisplayTypeIndex, FrequencyQuarter), "2011-Q1",
               {2 / 6.5, 5 / 6.5, 8 / 6.5, 11 / 6.5});

  // Export prices, an index on 2010 in percent: rebased to the project's base year 2011.
  ExpectValues(Series("3", SeriesTypePrice, DisplayTypeIndex, FrequencyMonth), "2011-M01",
               {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.1});
  ExpectValues(Series("3", SeriesTypePrice, DisplayTypeIndex, FrequencyQuarter), "2011-Q1",
               {1, 1, 1, 1, 1.1, 1.1, 1.1, 1.1});
  ExpectValues(Series("3", SeriesTypePrice, DisplayTypeIndex, FrequencyHalfYear), "2011-H1",
               {1, 1, 1.1, 1.1});
  ExpectValues(Series("3", SeriesTypePrice, DisplayTypeIndex, FrequencyYear), "2011", {1, 1.1});
  ExpectValues(Series("3", SeriesTypePrice, DisplayTypeRate, FrequencyYear), "2011", {NA, 0.1});

  // Trade, the combined item. By hand, with t the month of the year:
  //             2011 month  2012 month  2012-Q1  2011     2012
  //   nominal   t           2t          12       78       156
  //   volume    t           1.5t        9        78       117
  //   price     1           4/3         4/3      1        4/3   (nominal index / volume index,
  //                                                             both on the 2011 mean)
  // and the volume, derived again from nominal / price, stays as read.
  ExpectValues(Series("5", SeriesTypePrice, DisplayTypeIndex, FrequencyMonth), "2011-M12",
               {1, 4.0 / 3, 4.0 / 3});
  ExpectValues(Series("5", SeriesTypePrice, DisplayTypeIndex, FrequencyQuarter), "2011-Q4",
               {1, 4.0 / 3, 4.0 / 3, 4.0 / 3, 4.0 / 3});
  ExpectValues(Series("5", SeriesTypePrice, DisplayTypeIndex, FrequencyHalfYear), "2011-H1",
               {1, 1, 4.0 / 3, 4.0 / 3});
  ExpectValues(Series("5", SeriesTypePrice, DisplayTypeIndex, FrequencyYear), "2011", {1, 4.0 / 3});
  ExpectValues(Series("5", SeriesTypePrice, DisplayTypeRate, FrequencyYear), "2011", {NA, 1.0 / 3});
  ExpectValues(Series("5", SeriesTypeVolume, DisplayTypeAbs, FrequencyMonth), "2011-M12",
               {12, 1.5, 3});
  ExpectValues(Series("5", SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter), "2011-Q4",
               {33, 9, 22.5, 36, 49.5});
  ExpectValues(Series("5", SeriesTypeVolume, DisplayTypeAbs, FrequencyYear), "2011", {78, 117});
  ExpectValues(Series("5", SeriesTypeVolume, DisplayTypeRate, FrequencyYear), "2011", {NA, 0.5});
  ExpectValues(Series("5", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear), "2011", {78, 156});

  // Saved and read back: the same series, and the same bytes when saved again.
  Send(project, msgSaveProject);
  const QByteArray saved = ReadBytes(file);
  EXPECT_TRUE(
      saved.contains("\"1;;0;1;0;3\";1;2;3;4;5;6;7;8;9;10;11;12;2;4;6;8;10;12;14;16;18;20;22;24;"))
      << saved.constData();
  Outside->Send(msgClearProject, project);
  EXPECT_TRUE(Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear)
                  ->Cells(Time->Axis()->TimeCodeToTimeIndex(QStringLiteral("2011")))
                  .Invalid());
  Outside->Send(msgOpenProject, project, 0, 0, nullptr, file);
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear), "2011", {78, 156});
  ExpectValues(Series("2", SeriesTypeVolume, DisplayTypeAbs, FrequencyHalfYear), "2011-H1",
               {3.5, 9.5, NA});
  ExpectValues(Series("3", SeriesTypePrice, DisplayTypeIndex, FrequencyQuarter), "2011-Q1",
               {1, 1, 1, 1, 1.1, 1.1, 1.1, 1.1});
  // The project file keeps ten significant digits.
  ExpectValues(Series("5", SeriesTypePrice, DisplayTypeIndex, FrequencyYear), "2011", {1, 4.0 / 3},
               1e-9);
  ExpectValues(Series("5", SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter), "2012-Q1",
               {9, 22.5, 36, 49.5});
  Send(project, msgSaveProject);
  EXPECT_EQ(ReadBytes(file), saved);
}

TEST_F(TDataItemsFromResourcesTest, ALoadLooksAtTheResourceFileOnceForAllTheSeriesItReads) {
  TProjectAgent* project = OpenMonthlyProject(nullptr);
  ASSERT_NE(Item("5"), nullptr);
  const QString path = Item("1")->ResourceBlocks()->GetResourceBlock(0)->ResourceFile();
  Outside->Send(msgLoadResources, project, -1, -1);
  const QByteArray watched = QFile::encodeName(path);
  StatusCalls = 0;
  StatusWatched = watched.constData();
  const auto unwatch = qScopeGuard([] { StatusWatched = nullptr; });
  // Five series of four items, the file unchanged.
  Outside->Send(msgLoadResources, project, -1, -1);
  EXPECT_EQ(StatusCalls.load(), 1);

  // Rewritten between two loads, the file is read again.
  QByteArray text = ReadBytes(path);
  text.replace("EXP,1,2,3,", "EXP,5,2,3,");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    ASSERT_TRUE(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(10),
                                 QFileDevice::FileModificationTime));
  }
  Outside->Send(msgLoadResources, project, -1, -1);
  ExpectValues(Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth), "2011-M01",
               {5, 2, 3});
  ExpectValues(Series("5", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth), "2011-M01",
               {5, 2, 3});
}

// A load goes through the pairs of CSA type and time span that a block of the item is for: blocks
// of different time spans are each read by their own pair.
class TDataItemsTwoSpansTest : public TDataItemsFromResourcesTest {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    DefineItem("6", "Real trade", "1", "1",
               Setting(QStringLiteral("TimeData Top Frequency"), QStringLiteral("3")));
    DefineLocator("17", "6", "9", FrequencyMonth, QStringLiteral("0,0,2,0,1,VOL,,0,0,0,0"));
    DefineLocator("18", "6", "9", FrequencyMonth, QStringLiteral("1,0,1,0,1,EXP,,0,0,0,0"));
    DefineTheme("5", "Real", QStringLiteral("6"));
    BuildMonthlyLibrary({QStringLiteral("5")});
  }
};

TEST_F(TDataItemsTwoSpansTest, EachBlockIsReadByThePairOfItsTimeSpan) {
  TProjectAgent* project = OpenMonthlyProject(nullptr);
  ASSERT_NE(Item("6"), nullptr);
  ASSERT_EQ(Item("6")->ResourceBlocks()->Count(), 2);
  EXPECT_EQ(Item("6")->ResourceBlocks()->GetResourceBlock(1)->TimeSpanID(), 1);
  Outside->Send(msgLoadResources, project, -1, -1);
  // The nominal values up to the edition's last month, ex post.
  ExpectValues(Series("6", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth), "2011-M01",
               {1, 2, 3});
  ExpectValues(Series("6", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth), "2012-M06", {12});
}

// Each load takes the time spans as the code table holds them when it goes round the items: a span
// the table gained after an earlier load is read by the next.
TEST_F(TDataItemsTwoSpansTest, ALoadTakesTheTimeSpansTheCodeTableHoldsThen) {
  TProjectAgent* project = OpenMonthlyProject(nullptr);
  ASSERT_NE(Item("6"), nullptr);
  auto* spans = static_cast<TMemoryStore*>(Stores.LocalStores.value(QStringLiteral("TimeSpan")));
  ASSERT_NE(spans, nullptr);
  ASSERT_EQ(spans->Records()->Records(1)->IDInt(), 1);
  spans->Records()->Delete(1);
  Outside->Send(msgLoadResources, project, -1, -1);
  // No pair is for the ex-post block without its span.
  EXPECT_TRUE(
      Cell(Series("6", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth), "2011-M01").Invalid());

  spans->AddRecord({"1", "EXP", "Ex Post", ""});
  Outside->Send(msgLoadResources, project, -1, -1);
  ExpectValues(Series("6", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth), "2011-M01",
               {1, 2, 3});
}

// A combined item whose blocks supply only volumes runs no derivation after reading: the reading's
// own derivation gives its rates, computed once after the last block.
class TDataItemsVolumesOnlyTest : public TDataItemsFromResourcesTest {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    DefineItem("6", "Real trade", "1", "1",
               Setting(QStringLiteral("TimeData Top Frequency"), QStringLiteral("3")));
    DefineLocator("17", "6", "9", FrequencyMonth, QStringLiteral("0,0,2,0,1,VOL,,0,0,0,0"));
    DefineTheme("5", "Real", QStringLiteral("6"));
    BuildMonthlyLibrary({QStringLiteral("5")});
  }
};

TEST_F(TDataItemsVolumesOnlyTest, TheReadingsOwnDerivationGivesTheRates) {
  TProjectAgent* project = OpenMonthlyProject(nullptr);
  ASSERT_NE(Item("6"), nullptr);
  Outside->Send(msgLoadResources, project, -1, -1);
  ExpectValues(Series("6", SeriesTypeVolume, DisplayTypeAbs, FrequencyYear), "2011", {78, 117});
  ExpectValues(Series("6", SeriesTypeVolume, DisplayTypeRate, FrequencyYear), "2011", {NA, 0.5});
  ExpectValues(Series("6", SeriesTypeVolume, DisplayTypeRate, FrequencyMonth), "2012-M01",
               {1.5 / 12 - 1, 1});
  ExpectValues(Series("6", SeriesTypeVolume, DisplayTypeRateYear, FrequencyQuarter), "2012-Q1",
               {0.5, 0.5});
}

} // namespace
