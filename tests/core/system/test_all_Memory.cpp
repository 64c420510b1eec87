#include "core/system/all_Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <unistd.h>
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

} // namespace
