#include "core/system/all_Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <system_error>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/system/all_Parallel.h"
#include "core/system/all_Sanitizer.h"

namespace {

// mallopt takes an int.
constexpr std::size_t HeapRoomMost = std::size_t(1) << 30;
// Below the size glibc maps on its own, so that the pieces come from the heap.
constexpr std::size_t HeapRoomPiece = std::size_t(64) << 10;

std::uintptr_t MemoryRoundUp(std::uintptr_t AValue, std::uintptr_t AStep) {
  return (AValue + AStep - 1) / AStep * AStep;
}

void SetHeapPad(std::size_t ABytes) {
#if defined(__GLIBC__) && defined(M_TOP_PAD)
  mallopt(M_TOP_PAD, int(std::min(ABytes, HeapRoomMost)));
#else
  (void)ABytes;
#endif
}

// The pages of heap room are mapped on a kept thread while the work goes on.
TLaterWork& HeapRoomMapping() {
  // Kept to the very end: the mapping may still run when the program ends.
  static auto* mapping = new TLaterWork;
  return *mapping;
}

} // namespace

void UseUsualHeapStep() {
  SetHeapPad(MemoryHeapStep);
}

std::size_t MakeHeapRoom(std::size_t ABytes) {
#if defined(__GLIBC__) && defined(M_TOP_PAD)
  if (ABytes == 0) return 0;
  const std::size_t bytes =
      std::min(std::size_t(MemoryRoundUp(ABytes, MemoryHugePage)), HeapRoomMost);
  // The heap keeps this much above its top when it grows or gives back.
  SetHeapPad(bytes);
  const struct mallinfo2 info = mallinfo2();
  if (info.keepcost >= bytes) return 0;
  // Pieces taken until the free memory is used up and the heap grows by the pad, then given back:
  // the room stays free at the top.
  char* const before = static_cast<char*>(sbrk(0));
  std::vector<void*> pieces;
  const std::size_t most = info.fordblks / HeapRoomPiece + 2;
  while (pieces.size() < most && static_cast<char*>(sbrk(0)) == before)
    if (void* piece = std::malloc(HeapRoomPiece))
      pieces.push_back(piece);
    else
      break;
  for (void* piece : pieces)
    std::free(piece);
  char* const after = static_cast<char*>(sbrk(0));
  if (before == reinterpret_cast<char*>(-1) || after <= before) return 0;
  const std::size_t room = mallinfo2().keepcost;
  const std::uintptr_t first =
      MemoryRoundUp(reinterpret_cast<std::uintptr_t>(before), MemoryHugePage);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(after) & ~(MemoryHugePage - 1);
  if (last > first) AdviseHugePages(reinterpret_cast<void*>(first), last - first);
  if (CanMapPagesAhead()) {
    // Mapping leaves the contents alone, so the work may take pieces of the room meanwhile; should
    // the heap shrink first, the call fails harmlessly.
    try {
      HeapRoomMapping().Start(
          [before, after] { MapPagesAhead(before, std::size_t(after - before)); });
    } catch (const std::system_error&) {
      // Without a thread the pages are mapped at their first touch, as ever.
    }
  }
  return room;
#else
  (void)ABytes;
  return 0;
#endif
}

THeapRoom::THeapRoom(std::size_t ABytes) {
  if (ABytes == 0) return;
  FRoom = MakeHeapRoom(ABytes);
  FPadded = true;
}

THeapRoom::~THeapRoom() {
  if (FPadded) UseUsualHeapStep();
}

void PreferHugePages(const void* AData, std::size_t ABytes) {
  if (ABytes < 2 * MemoryHugePage) return;
  const std::uintptr_t begin =
      MemoryRoundUp(reinterpret_cast<std::uintptr_t>(AData), MemoryHugePage);
  const std::uintptr_t end =
      (reinterpret_cast<std::uintptr_t>(AData) + ABytes) & ~(MemoryHugePage - 1);
  if (end > begin) AdviseHugePages(reinterpret_cast<void*>(begin), end - begin);
}

std::byte* MapRegion(std::size_t ASize, bool AHugePages) {
  // Over-allocated by one huge page so that the mapping can start on a boundary.
  const std::size_t mapped = ASize + MemoryHugePage;
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  auto* raw = static_cast<std::byte*>(memory);
  auto* base = reinterpret_cast<std::byte*>(
      MemoryRoundUp(reinterpret_cast<std::uintptr_t>(raw), MemoryHugePage));
  if (base > raw) munmap(raw, std::size_t(base - raw));
  if (base + ASize < raw + mapped) munmap(base + ASize, std::size_t(raw + mapped - (base + ASize)));
  if (AHugePages) AdviseHugePages(base, ASize);
  return base;
}

void UnmapRegion(void* AAddress, std::size_t ABytes) {
  UnpoisonMemory(AAddress, ABytes);
  munmap(AAddress, ABytes);
}

void AdviseHugePages(void* AAddress, std::size_t ABytes) {
#ifdef MADV_HUGEPAGE
  madvise(AAddress, ABytes, MADV_HUGEPAGE);
#else
  (void)AAddress;
  (void)ABytes;
#endif
}

bool CanMapPagesAhead() {
#ifdef MADV_POPULATE_WRITE
  return true;
#else
  return false;
#endif
}

void MapPagesAhead(void* AAddress, std::size_t ABytes) {
#ifdef MADV_POPULATE_WRITE
  madvise(AAddress, ABytes, MADV_POPULATE_WRITE);
#else
  (void)AAddress;
  (void)ABytes;
#endif
}
