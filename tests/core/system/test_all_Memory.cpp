#include "core/system/all_Memory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define PEMLA_MEMORY_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEMLA_MEMORY_TEST_ASAN 1
#endif
#endif

namespace {

// Thousands of agents made at once take their pieces from room the heap made beforehand in one
// step, rather than growing it as they go; nothing is asked for, nothing is made.
TEST(THeapRoomTest, TheHeapGrowsOnceForThePiecesToCome) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the heap is glibc's own here only";
#else
  EXPECT_EQ(THeapRoom(0).Room(), 0u);
  constexpr std::size_t Room = std::size_t(64) << 20;
  std::vector<void*> pieces;
  {
    const THeapRoom room(Room);
    ASSERT_GE(room.Room(), Room);
    const void* const top = sbrk(0);
    // Half the room in agent-sized pieces.
    for (std::size_t taken = 0; taken < Room / 2; taken += 8 << 10)
      pieces.push_back(std::malloc(8 << 10));
    EXPECT_EQ(sbrk(0), top);
  }
  for (void* piece : pieces)
    std::free(piece);
#endif
}

// A region starts on a huge page in either kind of page, and pages mapped ahead hold zeros that
// may be written at once.
TEST(MapRegionTest, RegionsStartOnAHugePageAndTakeWrites) {
  for (const bool huge : {true, false}) {
    SCOPED_TRACE(huge);
    constexpr std::size_t Size = 2 * MemoryHugePage;
    std::byte* region = MapRegion(Size, huge);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region) % MemoryHugePage, 0u);
    MapPagesAhead(region, MemoryHugePage);
    EXPECT_EQ(region[0], std::byte{0});
    EXPECT_EQ(region[Size - 1], std::byte{0});
    std::memset(region, 0x5A, Size);
    EXPECT_EQ(region[Size - 1], std::byte{0x5A});
    UnmapRegion(region, Size);
  }
}

// Blocks that fill several regions are taken and given back in turn while the pages after them are
// being prepared: none may lose its contents or be given back to the system while in use.
TEST(PageRegionsTest, BlocksKeepTheirContentsWhileRegionsComeAndGo) {
  constexpr std::size_t Words = std::size_t(1) << 18; // 2 MB
  struct THeld {
    std::uint64_t* Data{nullptr};
    std::uint64_t Mark{0};
  };
  TPageRegions& regions = TPageRegions::Instance();
  const auto take = [&regions] {
    bool fresh = false;
    return THeld{
        reinterpret_cast<std::uint64_t*>(regions.Allocate(Words * sizeof(std::uint64_t), fresh))};
  };
  const auto give = [&regions](THeld& AHeld) {
    regions.Free(reinterpret_cast<std::byte*>(AHeld.Data), Words * sizeof(std::uint64_t));
    AHeld.Data = nullptr;
  };
  auto fill = [](THeld& AHeld, std::uint64_t AMark) {
    AHeld.Mark = AMark;
    for (std::size_t w = 0; w < Words; w += 509)
      AHeld.Data[w] = AMark + w;
    AHeld.Data[Words - 1] = ~AMark;
  };
  auto intact = [](const THeld& AHeld) {
    for (std::size_t w = 0; w < Words; w += 509)
      if (AHeld.Data[w] != AHeld.Mark + w) return false;
    return AHeld.Data[Words - 1] == ~AHeld.Mark;
  };
  std::vector<THeld> held;
  std::uint64_t mark = 1;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 40; ++i) {
      THeld block = take();
      fill(block, mark++ << 32);
      held.push_back(block);
    }
    for (const THeld& block : held)
      ASSERT_TRUE(intact(block)) << round;
    // Every other block goes, then all but a few, so that whole regions empty out.
    for (std::size_t i = 0; i < held.size(); i += 2)
      give(held[i]);
    std::erase_if(held, [](const THeld& AHeld) { return AHeld.Data == nullptr; });
    while (held.size() > 3) {
      give(held.back());
      held.pop_back();
    }
    for (const THeld& block : held)
      ASSERT_TRUE(intact(block)) << round;
  }
  for (THeld& block : held)
    give(block);
}

// A block grows in place only into memory given back right after it, and memory used before is
// not reported as fresh from the system.
TEST(PageRegionsTest, ABlockGrowsInPlaceOnlyIntoFreeMemory) {
  constexpr std::size_t Bytes = std::size_t(1) << 20;
  TPageRegions& regions = TPageRegions::Instance();
  bool fresh = false;
  std::byte* block = regions.Allocate(Bytes, fresh);
  std::memset(block, 0x5A, Bytes);
  // Its own second half is still in use.
  EXPECT_FALSE(regions.Extend(block + Bytes / 2, Bytes / 2, fresh));
  regions.Free(block + Bytes / 2, Bytes / 2);
  fresh = true;
  ASSERT_TRUE(regions.Extend(block + Bytes / 2, Bytes / 2, fresh));
  EXPECT_FALSE(fresh);
  EXPECT_EQ(TPageRegions::Rounded(0), TPageRegions::Granule);
  EXPECT_EQ(TPageRegions::Rounded(TPageRegions::Granule + 1), 2 * TPageRegions::Granule);
  regions.Free(block, Bytes);
}

// The pages of a new block are cleared by the workers beside the thread that takes the block; it
// only waits for them. 72 MB take a region of their own.
TEST(PageRegionsTest, TheThreadThatTakesABlockClearsNoPages) {
#ifdef PEMLA_MEMORY_TEST_ASAN
  // The sanitizer's shadow of the block is mapped by whichever thread first checks it.
  GTEST_SKIP() << "The sanitizer maps shadow pages on the checking thread.";
#endif
  constexpr std::size_t Bytes = std::size_t(72) << 20;
  const auto faults = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
  };
  TPageRegions& regions = TPageRegions::Instance();
  bool fresh = false;
  // Starting the workers touches their stacks and thread blocks from this thread; that is not
  // clearing pages of a block, so a first small block starts them before the count.
  std::byte* first = regions.Allocate(4096, fresh);
  std::memset(first, 1, 4096);
  regions.Free(first, 4096);
  const long before = faults();
  std::byte* block = regions.Allocate(Bytes, fresh);
  std::memset(block, 1, Bytes);
  EXPECT_LT(faults() - before, 8);
  EXPECT_EQ(block[Bytes - 1], std::byte{1});
  regions.Free(block, Bytes);
}

// Bytes of the process's memory in huge pages; -1 where the system does not tell.
long long HugePageBytes() {
  std::FILE* file = std::fopen("/proc/self/smaps_rollup", "r");
  if (!file) return -1;
  long long kilobytes = -1;
  char line[256];
  while (std::fgets(line, sizeof line, file))
    if (std::sscanf(line, "AnonHugePages: %lld kB", &kilobytes) == 1) break;
  std::fclose(file);
  return kilobytes < 0 ? -1 : kilobytes * 1024;
}

// Fresh pages cost the system far more than the bytes written into them, and a huge page less than
// the small pages it replaces: a large block comes in huge pages where the system gives them on
// request (all but the small pages the first region starts with).
TEST(PageRegionsTest, ALargeBlockTakesHugePages) {
  std::string mode;
  if (std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
    char text[128] = {};
    if (std::fgets(text, sizeof text, file)) mode = text;
    std::fclose(file);
  }
  if (mode.find("[always]") == std::string::npos && mode.find("[madvise]") == std::string::npos)
    GTEST_SKIP() << "The system gives no huge pages on request.";
  const long long before = HugePageBytes();
  if (before < 0) GTEST_SKIP() << "The system does not tell the memory in huge pages.";
  constexpr std::size_t Bytes = std::size_t(72) << 20;
  bool fresh = false;
  std::byte* block = TPageRegions::Instance().Allocate(Bytes, fresh);
  std::memset(block, 1, Bytes);
  // Half is enough to tell huge pages from small ones: a system short of huge pages may hand out a
  // few small ones instead.
  EXPECT_GE(HugePageBytes() - before, static_cast<long long>(Bytes / 2));
  EXPECT_EQ(block[Bytes - 1], std::byte{1});
  TPageRegions::Instance().Free(block, Bytes);
}

} // namespace
