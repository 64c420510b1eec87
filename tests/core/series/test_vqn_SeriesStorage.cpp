#include "FakeTimeData.h"

#include "core/series/vqn_Series.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PEMLA_STORAGE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEMLA_STORAGE_TEST_ASAN 1
#endif
#endif

namespace {

// The fixture's axis runs from 2000 to 2010: 11 years, 44 quarters.
class SeriesStorageTest : public TTimeDataTest {};

const std::uint64_t* Words(const TSeries* ASeries) {
  return reinterpret_cast<const std::uint64_t*>(ASeries->CellView().V);
}

// Every cell of a series as its bits and whether it is there, closed by a mark, so that two runs
// compare bit for bit.
void AppendCellBits(const TSeries* ASeries, std::vector<std::uint64_t>& ACells) {
  const TCellView view = ASeries->CellView();
  for (int t = 0; view.V && t < view.N; ++t) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &view.V[t], sizeof bits);
    ACells.push_back(view.Ok(t) ? bits : 0);
    ACells.push_back(view.Ok(t));
  }
  ACells.push_back(~std::uint64_t(0));
}

TEST_F(SeriesStorageTest, PackageCellsFillOneBlockOnTheFirstWrite) {
  std::vector<TSeries*> series;
  for (int f = FrequencyYear; f <= FrequencyMonth; ++f)
    for (int d : {DisplayTypeAbs, DisplayTypeIndex, DisplayTypeRate})
      series.push_back(NewSeries(1, d, f));
  for (const TSeries* s : series)
    EXPECT_EQ(s->CellMemory(), 0u);
  series.back()->Cells(3).SetValue(7);
  // Each series' cells follow those of the series before it.
  for (std::size_t i = 1; i < series.size(); ++i)
    EXPECT_EQ(Words(series[i]), Words(series[i - 1]) + TCellStore::WordsFor(series[i - 1]->Count()))
        << i;
  for (std::size_t i = 0; i + 1 < series.size(); ++i)
    EXPECT_TRUE(series[i]->IsNA(nullptr)) << i;
  EXPECT_TRUE(CellIs(series.back()->Cells(3), 7));
  EXPECT_EQ(series.back()->Cells(2).Value(), 0);
  // A series added later still gets cells of its own.
  TSeries* late = NewSeries(2, DisplayTypeAbs, FrequencyQuarter);
  Fill(late, 0, {1, 2});
  EXPECT_TRUE(CellIs(late->Cells(1), 2));
  EXPECT_TRUE(CellIs(series.back()->Cells(3), 7));
}

TEST_F(SeriesStorageTest, OnlyTheWrittenAdjustmentTakesCells) {
  TSeries* abs = NewSeries(1, DisplayTypeAbs, FrequencyQuarter);
  TSeries* rate = NewSeries(1, DisplayTypeRate, FrequencyQuarter);
  TSeries* adjustedAbs = NewSeries(1, DisplayTypeAbs, FrequencyQuarter, 1);
  TSeries* adjustedRate = NewSeries(1, DisplayTypeRate, FrequencyQuarter, 1);
  TSeries* factors = NewSeries(1, DisplayTypeAdjFactor, FrequencyQuarter, 1);
  FPackage->Build();
  factors->PasteConstantValue(1);
  EXPECT_EQ(adjustedAbs->CellMemory(), 0u);
  Fill(abs, 0, {100, 110});
  // Rates are computed from the levels when read: until then they hold no cells.
  EXPECT_EQ(rate->CellMemory(), 0u);
  // Rates of the adjusted series from nothing: they stay without cells and read as missing.
  TSeriesTypeBundle* adjusted = FPackage->BundleByCSAType(CSATypeSeasonal)->BySeriesType(1);
  adjusted->CalcRate(FrequencyQuarter, FAxis->TotalSpan());
  EXPECT_EQ(adjustedAbs->CellMemory() + adjustedRate->CellMemory(), 0u);
  EXPECT_TRUE(adjustedRate->Cells(1).Invalid());
  FPackage->BundleByCSAType(CSATypeUnadjusted)
      ->BySeriesType(1)
      ->CalcRate(FrequencyQuarter, FAxis->TotalSpan());
  EXPECT_TRUE(CellIs(rate->Cells(1), 0.1));
  EXPECT_GT(rate->CellMemory(), 0u);
  Fill(adjustedAbs, 0, {200, 220});
  adjusted->CalcRate(FrequencyQuarter, FAxis->TotalSpan());
  EXPECT_TRUE(CellIs(adjustedRate->Cells(1), 0.1));
  EXPECT_TRUE(CellIs(factors->Cells(1), 1));
}

TEST_F(SeriesStorageTest, RatesPutOffBeforeTheirLevelsAreWrittenTakeCellsOnlyWhenReadFromThem) {
  TSeries* abs = NewSeries(1, DisplayTypeAbs, FrequencyQuarter);
  TSeries* rate = NewSeries(1, DisplayTypeRate, FrequencyQuarter);
  TSeries* diff = NewSeries(1, DisplayTypeDiff, FrequencyQuarter);
  NewSeries(1, DisplayTypeAbs, FrequencyYear);
  TSeries* yearly = NewSeries(1, DisplayTypeDiff, FrequencyYear);
  FPackage->Build();
  TSeriesTypeBundle* bundle = FPackage->BundleByCSAType(CSATypeUnadjusted)->BySeriesType(1);
  // Put off while the levels are empty; the first write of the levels runs them first, from
  // levels with no valid cell yet, and they stay without cells.
  bundle->CalcDifferentials(-1, FAxis->TotalSpan());
  Fill(abs, 0, {100, 110, 121});
  EXPECT_GT(abs->CellMemory(), 0u);
  EXPECT_EQ(rate->CellMemory() + diff->CellMemory() + yearly->CellMemory(), 0u);
  EXPECT_TRUE(rate->Cells(1).Invalid());
  // Put off again, now from the levels: read, they take their cells, those of the frequency read
  // together.
  bundle->CalcDifferentials(-1, FAxis->TotalSpan());
  EXPECT_EQ(rate->CellMemory() + diff->CellMemory(), 0u);
  EXPECT_TRUE(CellIs(rate->Cells(2), 0.1));
  EXPECT_GT(diff->CellMemory(), 0u);
  EXPECT_EQ(yearly->CellMemory(), 0u);
  EXPECT_TRUE(CellIs(diff->Cells(2), 11));
  EXPECT_TRUE(CellIs(diff->Cells(0), NA));
}

TEST_F(SeriesStorageTest, CellsMoveWithTheirSeries) {
  TSeriesPackage* second = FPackages->AddPackage();
  TSeries* moved =
      second->AddSeries(new TSeries(second, QStringLiteral("7"), {}, 2, 0, 2, 2000, 0, 0, 0));
  Fill(moved, 0, {1, NA, 3});
  moved->Transfer(second, FPackage);
  // The package the cells came from is gone with its storage.
  FPackages->RemovePackage(1);
  EXPECT_TRUE(CellIs(moved->Cells(0), 1));
  EXPECT_TRUE(CellIs(moved->Cells(1), NA));
  EXPECT_TRUE(CellIs(moved->Cells(2), 3));
  moved->Cells(43).SetValue(4);
  EXPECT_TRUE(CellIs(moved->Cells(43), 4));
}

TEST_F(SeriesStorageTest, ATotalSpanChangeKeepsValuesAtTheirPeriods) {
  TSeries* quarters = NewSeries(2, DisplayTypeAbs, FrequencyQuarter);
  TSeries* years = NewSeries(2, DisplayTypeAbs, FrequencyYear);
  TSeries* untouched = NewSeries(2, DisplayTypeIndex, FrequencyYear);
  Fill(quarters, 0, {1, 2, NA, 4});
  Fill(years, 10, {11});
  FAxis->SetTotalSpan(EncodeDate(1999, 1, 1), EncodeDate(2011, 12, 31));
  FPackages->AdjustTimeSpan(Total());
  ASSERT_EQ(quarters->Count(), 52);
  for (int t = 0; t < 4; ++t)
    EXPECT_TRUE(CellIs(quarters->Cells(t), NA)) << t;
  EXPECT_TRUE(CellIs(quarters->Cells(4), 1));
  EXPECT_TRUE(CellIs(quarters->Cells(6), NA));
  EXPECT_TRUE(CellIs(quarters->Cells(7), 4));
  EXPECT_TRUE(CellIs(years->Cells(11), 11));
  EXPECT_TRUE(CellIs(years->Cells(12), NA));
  EXPECT_TRUE(untouched->IsNA(nullptr));
  // The moved cells are laid out in one new block.
  EXPECT_EQ(Words(years), Words(quarters) + TCellStore::WordsFor(quarters->Count()));
  FAxis->SetTotalSpan(EncodeDate(2000, 1, 1), EncodeDate(2010, 12, 31));
  FPackages->AdjustTimeSpan(Total());
  EXPECT_TRUE(CellIs(quarters->Cells(0), 1));
  EXPECT_TRUE(CellIs(quarters->Cells(3), 4));
  EXPECT_TRUE(CellIs(years->Cells(10), 11));
}

// Under the address sanitizer the slabs and regions are the same as elsewhere, and what they have
// not handed out is poisoned: the sanitizer reports each of these uses.
TEST_F(SeriesStorageTest, TheSanitizerCatchesUsesOfMemoryNotHandedOut) {
#ifndef PEMLA_STORAGE_TEST_ASAN
  GTEST_SKIP() << "Needs AddressSanitizer.";
#else
  // The cell workers' threads make a forked child unsafe; the child runs the test afresh instead.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct TUse {
    const char* Name;
    std::function<void()> Run;
  };
  const TUse uses[] = {
      {"a freed series' slot",
       [] {
         void* series = AllocatePackageObject(sizeof(TSeries));
         FreePackageObject(series, sizeof(TSeries));
         (void)*static_cast<volatile std::uint64_t*>(series);
       }},
      {"past a package object in its slot",
       [] {
         auto* object = static_cast<volatile std::byte*>(AllocatePackageObject(56));
         (void)object[56];
       }},
      {"past the package's last series' cells",
       [this] {
         TSeries* series = NewSeries(2, DisplayTypeAbs, FrequencyQuarter);
         series->Cells(0).SetValue(1);
         const TCellView cells = series->CellView();
         (void)static_cast<volatile const std::uint64_t*>(cells.K)[(cells.N + 63) / 64];
       }},
      {"a freed block of cells",
       [] {
         TCellStore keeper;
         TCellBlock* freed = nullptr;
         TCellBlock* kept = nullptr;
         volatile std::uint64_t* cells = nullptr;
         {
           TCellStore store;
           cells = reinterpret_cast<std::uint64_t*>(store.Take(16, freed));
           // A block after it keeps their region mapped.
           keeper.Take(16, kept);
         }
         TCellStore::ReleaseBlock(freed);
         (void)cells[0];
       }},
  };
  for (const TUse& use : uses) {
    SCOPED_TRACE(use.Name);
    EXPECT_DEATH(use.Run(), "AddressSanitizer: use-after-poison");
  }
  GTEST_FLAG_SET(death_test_style, style);
#endif
}

TEST_F(SeriesStorageTest, ANewFrequencyStartsWithMissingCells) {
  TSeries* series = NewSeries(2, DisplayTypeAbs, FrequencyQuarter);
  series->PasteConstantValue(5);
  series->SetFrequency(FrequencyMonth);
  ASSERT_EQ(series->Count(), 132);
  EXPECT_TRUE(series->IsNA(nullptr));
  series->Cells(131).SetValue(2);
  EXPECT_TRUE(CellIs(series->Cells(131), 2));
  EXPECT_TRUE(CellIs(series->Cells(130), NA));
}

// Fresh cell memory comes zeroed from the system, so its validity words are left as they are;
// memory that held the cells of a freed package is not, and a series that takes it starts with
// every cell missing all the same.
TEST_F(SeriesStorageTest, CellsOnMemoryUsedBeforeStartMissing) {
  // A block after the freed one keeps their region mapped, so that the next block is carved where
  // the freed one was.
  TCellStore keeper;
  TCellBlock* kept = nullptr;
  {
    TCellBlock* block = nullptr;
    std::byte* freed = nullptr;
    {
      TCellStore store;
      bool zeroed = false;
      freed = store.Take(64, block, &zeroed);
      if (zeroed)
        for (std::size_t i = 0; i < 64 * sizeof(std::uint64_t); ++i)
          ASSERT_EQ(freed[i], std::byte{0}) << i;
      std::memset(freed, 0xff, 64 * sizeof(std::uint64_t));
      keeper.Take(16, kept);
    }
    TCellStore::ReleaseBlock(block);
    TCellStore store;
    bool zeroed = true;
    EXPECT_EQ(store.Take(64, block, &zeroed), freed);
    EXPECT_FALSE(zeroed);
    TCellStore::ReleaseBlock(block);
  }
  const auto monthly = [](TSeriesPackage* APackage) {
    return APackage->AddSeries(new TSeries(APackage, QStringLiteral("7"), QString(),
                                           SeriesTypeVolume, DisplayTypeAbs, FrequencyMonth,
                                           APackage->BaseYear(), 0, 0, 0));
  };
  const std::uint64_t* used = nullptr;
  TCellBlock* keptAfterPackage = nullptr;
  {
    TSeriesPackageList packages(FHost.get());
    TSeries* series = monthly(packages.AddPackage());
    series->PasteConstantValue(5);
    used = Words(series);
    keeper.Take(16, keptAfterPackage);
  }
  TSeriesPackageList packages(FHost.get());
  TSeries* series = monthly(packages.AddPackage());
  series->Cells(131).SetValue(2);
  EXPECT_EQ(Words(series), used);
  for (int t = 0; t < 131; ++t)
    EXPECT_TRUE(CellIs(series->Cells(t), NA)) << t;
  EXPECT_TRUE(CellIs(series->Cells(131), 2));
  TCellStore::ReleaseBlock(kept);
  TCellStore::ReleaseBlock(keptAfterPackage);
}

// Deriving an item puts off the rates and differences of every adjustment, most of a package's
// series: the pool that holds them takes room for them once, not up to twice what it comes to hold
// after copying itself over at each doubling.
TEST_F(SeriesStorageTest, ComputationsPutOffTakeNoMoreRoomThanTheRatesAndDifferences) {
  Settings().FTimeDataType = 1;
  Settings().FTopFrequency = FrequencyQuarter;
  FPackage->AssignProject({2005, 4, 2});
  const QString item = QStringLiteral("7");
  for (int d = DisplayTypeAbs; d <= DisplayTypeDiffYear; ++d)
    FPackage->CreateCSASeries(item, SeriesTypeNominal, d, QString());
  for (int d = DisplayTypeAbs; d <= DisplayTypeRateYear; ++d)
    FPackage->CreateCSASeries(item, SeriesTypeVolume, d, QString());
  for (int d = DisplayTypeIndex; d <= DisplayTypeRateYear; ++d)
    FPackage->CreateCSASeries(item, SeriesTypePrice, d, QString());
  FPackage->CreateCSAFactors(item, CSATypeSeasonal, SeriesTypeVolume);
  FPackage->CreateCSAFactors(item, CSATypeSeasonal, SeriesTypePrice);
  FPackage->CreateCSAFactors(item, CSATypeCalendar, SeriesTypeVolume);
  FPackage->Build();
  TCSATypeBundle* unadjusted = FPackage->BundleUA();
  for (int t = 0; t < 44; ++t) {
    unadjusted->ValNom()->Abs()->Quarter()->Cells(t).SetValue(100 + t);
    unadjusted->ValVol()->Idx()->Quarter()->Cells(t).SetValue(1 + t / 100.0);
  }
  unadjusted->CalcDevelopFrequency(FrequencyQuarter, Total());
  for (int c : {CSATypeCalendar, CSATypeSeasonal, CSATypeFull})
    FPackage->BundleByCSAType(c)->CalcFromCSAType(CSATypeUnadjusted, Total());
  std::size_t differentials = 0;
  for (qsizetype s = 0; s < FPackage->SeriesCount(); ++s) {
    const int display = FPackage->Series(s)->DisplayType();
    if (display >= DisplayTypeRate && display <= DisplayTypeDiffYear) ++differentials;
  }
  const std::vector<TDeferredPool::TEntry>& entries = FPackage->DeferredPool().Entries();
  ASSERT_GT(entries.size(), differentials / 2);
  EXPECT_LE(entries.capacity(), differentials) << entries.size() << " entries put off";
  // What was put off still runs on the cells it would have read at once.
  EXPECT_TRUE(CellIs(unadjusted->ValNom()->Rate()->Quarter()->Cells(1), 0.01));

  // Once all have run the entries go, but their room stays: the package derived again puts off
  // as many in the same room, with no allocation.
  for (qsizetype s = 0; s < FPackage->SeriesCount(); ++s)
    FPackage->Series(s)->Settle();
  ASSERT_TRUE(entries.empty());
  const TDeferredPool::TEntry* room = entries.data();
  EXPECT_NE(room, nullptr);
  unadjusted->CalcDevelopFrequency(FrequencyQuarter, Total());
  for (int c : {CSATypeCalendar, CSATypeSeasonal, CSATypeFull})
    FPackage->BundleByCSAType(c)->CalcFromCSAType(CSATypeUnadjusted, Total());
  EXPECT_GT(entries.size(), differentials / 2);
  EXPECT_EQ(entries.data(), room);
  EXPECT_TRUE(CellIs(unadjusted->ValNom()->Rate()->Quarter()->Cells(1), 0.01));
}

// Items of a project are derived one after the other and their rates and differences read the same
// way; the packages waiting after the one read first run side by side on the machine's threads.
// Every cell must come out as on one thread, bit for bit, whatever the levels hold and whichever
// package is read first.
TEST_F(SeriesStorageTest, PackagesPutOffRunSideBySideAsOnOneThread) {
  struct TCase {
    const char* Name;
    bool Gaps;     // missing levels and zeros among them
    bool Backward; // the last package read first
  };
  const TCase cases[] = {{"full levels", false, false},
                         {"gaps and zeros", true, false},
                         {"gaps and zeros, last package first", true, true}};
  Settings().FTimeDataType = 1;
  Settings().FTopFrequency = FrequencyQuarter;
  constexpr int PackageCount = 240;
  const QString item = QStringLiteral("7");
  // Every cell of every series, values and validity bits, after reading them in the case's order.
  const auto cellsRead = [&](const TCase& ACase, int AThreads, bool& ARanAhead) {
    TDeferredPool::SetThreadCount(AThreads);
    TSeriesPackageList packages(FHost.get());
    for (int p = 0; p < PackageCount; ++p) {
      TSeriesPackage* package = packages.AddPackage();
      package->AssignProject({2005, 4, 2});
      for (int d = DisplayTypeAbs; d <= DisplayTypeDiffYear; ++d)
        package->CreateCSASeries(item, SeriesTypeNominal, d, QString());
      package->CreateCSAFactors(item, CSATypeSeasonal, SeriesTypeNominal);
      package->Build();
      TCSATypeBundle* unadjusted = package->BundleUA();
      for (int t = 0; t < 44; ++t) {
        TSeriesCell cell = unadjusted->ValNom()->Abs()->Quarter()->Cells(t);
        if (ACase.Gaps && (t + p) % 7 == 3)
          cell.Invalidate();
        else
          cell.SetValue(ACase.Gaps && (t * 3 + p) % 11 == 5 ? 0 : 100 + t * 0.37 + p / 3.0);
      }
      unadjusted->CalcDevelopFrequency(FrequencyQuarter, Total(), false);
      package->BundleSA()->CalcFromCSAType(CSATypeUnadjusted, Total());
      for (int c : {CSATypeUnadjusted, CSATypeSeasonal})
        package->BundleByCSAType(c)->CalcDifferentials(Total());
    }
    std::vector<std::uint64_t> cells;
    for (int k = 0; k < PackageCount; ++k) {
      const TSeriesPackage* package = packages.Packages(ACase.Backward ? PackageCount - 1 - k : k);
      for (qsizetype s = 0; s < package->SeriesCount(); ++s) {
        AppendCellBits(package->Series(s), cells);
      }
      if (k == 0) ARanAhead = packages.Packages(PackageCount / 4)->DeferredPool().Entries().empty();
    }
    TDeferredPool::SetThreadCount(0);
    return cells;
  };
  // Every core, beyond the few a batch takes by default.
  const int machine = std::max(int(std::thread::hardware_concurrency()), 1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool ranAhead = true;
    const std::vector<std::uint64_t> alone = cellsRead(c, 1, ranAhead);
    EXPECT_FALSE(ranAhead);
    for (int threads : {2, machine}) {
      const std::vector<std::uint64_t> shared = cellsRead(c, threads, ranAhead);
      EXPECT_TRUE(shared == alone) << threads << " threads";
      // Read first, the middle package was run with the first, unless only one thread is there.
      EXPECT_EQ(ranAhead, !c.Backward && machine > 1) << threads << " threads";
    }
  }
}

// A load puts off the indices and lower frequencies of the levels it reads, as it does their rates
// and differences: read later, on one thread or side by side, and after a write to the levels read
// in between, every cell comes out as derived at once, bit for bit.
TEST_F(SeriesStorageTest, LevelsPutOffComeOutAsDerivedAtOnce) {
  struct TCase {
    const char* Name;
    int StockFlow;     // 1 stock (means), 2 flow (sums)
    bool Gaps;         // missing levels and zeros among them, some in the base year
    bool IgnoreNA;     // cells keep their earlier values: nothing is put off
    bool Combined;     // nominal, volume and price series
    bool WriteBetween; // a level written again after the derivation, before the reads
    bool YearsFirst;   // the series read last in the package first
  };
  const TCase cases[] = {
      {"flows", 2, false, false, false, false, false},
      {"stocks", 1, false, false, false, false, true},
      {"gaps and zeros", 2, true, false, false, false, false},
      {"gaps and zeros, years first", 1, true, false, false, false, true},
      {"a level written before the reads", 2, true, false, false, true, true},
      {"ignore NA", 2, true, true, false, false, false},
      {"nominal, volume and price", 2, true, false, true, false, false},
  };
  constexpr int PackageCount = 200;
  const QString item = QStringLiteral("7");
  // Every cell of every series, values and validity bits, and whether an index was put off.
  const auto cellsRead = [&](const TCase& ACase, bool APutOff, int AThreads, bool& AIndexPutOff) {
    Settings().FStockFlowType = ACase.StockFlow;
    Settings().FIgnoreNACalc = ACase.IgnoreNA;
    Settings().FTimeDataType = ACase.Combined ? 1 : -1;
    Settings().FTopFrequency = FrequencyMonth;
    TDeferredPool::SetThreadCount(AThreads);
    TSeriesPackageList packages(FHost.get());
    AIndexPutOff = false;
    for (int p = 0; p < PackageCount; ++p) {
      TSeriesPackage* package = packages.AddPackage();
      package->AssignProject({2005, 4, 2});
      for (int d = DisplayTypeAbs; d <= DisplayTypeDiffYear; ++d)
        package->CreateCSASeries(item, SeriesTypeNominal, d, QString());
      package->Build();
      TCSATypeBundle* unadjusted = package->BundleUA();
      TSeriesTypeBundle* types = unadjusted->ValNom();
      TSeries* months = types->Abs()->Month();
      for (int t = 0; t < months->Count(); ++t) {
        TSeriesCell cell = months->Cells(t);
        if (ACase.Gaps && (t + p) % 13 == 5)
          cell.Invalidate();
        else
          cell.SetValue(ACase.Gaps && (t * 3 + p) % 17 == 4 ? 0 : 100 + t * 0.37 + p / 3.0);
      }
      {
        std::optional<TSeries::TLevelsPutOff> putOff;
        if (APutOff) putOff.emplace();
        types->CalcIndexFromAbs(FrequencyMonth, Total());
        months->CalcLowerFrequencies(Total(), false);
        unadjusted->CalcDifferentials(Total());
      }
      for (const TDeferredPool::TEntry& entry : package->DeferredPool().Entries())
        if (entry.Target && entry.Target->DisplayType() == DisplayTypeIndex) AIndexPutOff = true;
      if (ACase.WriteBetween) months->Cells(60 + p % 12).SetValue(250.5 + p);
    }
    std::vector<std::uint64_t> cells;
    for (int p = 0; p < PackageCount; ++p) {
      const TSeriesPackage* package = packages.Packages(p);
      const qsizetype count = package->SeriesCount();
      for (qsizetype k = 0; k < count; ++k) {
        AppendCellBits(package->Series(ACase.YearsFirst ? count - 1 - k : k), cells);
      }
    }
    TDeferredPool::SetThreadCount(0);
    return cells;
  };
  // Every core, beyond the few a batch takes by default.
  const int machine = std::max(int(std::thread::hardware_concurrency()), 1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool indexPutOff = false;
    const std::vector<std::uint64_t> atOnce = cellsRead(c, false, 1, indexPutOff);
    EXPECT_FALSE(indexPutOff);
    for (int threads : {1, 2, machine}) {
      const std::vector<std::uint64_t> later = cellsRead(c, true, threads, indexPutOff);
      EXPECT_TRUE(later == atOnce) << threads << " threads";
      EXPECT_EQ(indexPutOff, !c.IgnoreNA) << threads << " threads";
    }
  }
}

} // namespace

namespace {

// Objects of each size fill more slabs than are mapped at once, half of them go, and as many come
// back into the freed slots: no object may overlap another or lose its contents.
TEST(CellMemoryTest, PackageObjectsKeepTheirContentsAcrossSlabs) {
  struct TObjectRun {
    std::size_t Size;
    int Count;
  };
  // 20 slabs of the largest size, more than one mapping of slabs holds.
  for (const TObjectRun run :
       {TObjectRun{56, 40000}, TObjectRun{88, 40000}, TObjectRun{192, 20 * 10922}}) {
    std::vector<std::pair<std::byte*, unsigned char>> live;
    auto make = [&](unsigned char AMark) {
      auto* object = static_cast<std::byte*>(AllocatePackageObject(run.Size));
      std::memset(object, AMark, run.Size);
      live.emplace_back(object, AMark);
    };
    for (int i = 0; i < run.Count; ++i)
      make(static_cast<unsigned char>(i));
    for (std::size_t i = 0; i < live.size(); i += 2)
      FreePackageObject(std::exchange(live[i].first, nullptr), run.Size);
    std::erase_if(live, [](const auto& AObject) { return AObject.first == nullptr; });
    for (int i = 0; i < run.Count / 2; ++i)
      make(static_cast<unsigned char>(i + 7));
    std::vector<std::byte*> addresses;
    for (const auto& [object, mark] : live) {
      addresses.push_back(object);
      const bool intact = std::all_of(
          object, object + run.Size, [m = mark](std::byte AByte) { return AByte == std::byte(m); });
      ASSERT_TRUE(intact) << run.Size;
    }
    std::sort(addresses.begin(), addresses.end());
    for (std::size_t i = 1; i < addresses.size(); ++i)
      ASSERT_GE(std::size_t(addresses[i] - addresses[i - 1]), run.Size) << run.Size;
    for (const auto& [object, mark] : live)
      FreePackageObject(object, run.Size);
  }
}

} // namespace
