// Memory tuning: the heap's steps and room grown ahead, huge pages, regions of pages mapped ahead
// and the regions that blocks are carved from, with the workers that map their pages ahead.
// The one place that tunes the C library's allocator, maps memory or advises the system on pages.
#pragma once

#include <cstddef>

constexpr std::size_t MemoryHugePage = std::size_t(2) << 20;
// The step the heap grows by and keeps free at its top. Large steps keep changes to the process's
// mappings rare: each waits for any other under way (pages being mapped ahead among them).
constexpr std::size_t MemoryHeapStep = std::size_t(16) << 20;

// The heap grows in the usual step from now on.
void UseUsualHeapStep();

// Grows the heap once by ABytes (whole huge pages, given as such where the system gives them on
// request) and has a kept thread map them ahead of the work; the heap keeps growing by that
// step afterwards. Returns the room free at the top of the heap, 0 where it did not grow.
std::size_t MakeHeapRoom(std::size_t ABytes);

// Room on the heap for work about to take about ABytes in many small pieces (thousands of agents
// made at once). On a fresh heap each new 4 KB page costs a fault at its first touch; while the
// room lives the heap has grown once by ABytes, in huge pages where the system gives them on
// request, and a kept thread maps its pages ahead of the work. Afterwards the heap grows and
// shrinks in its usual step again, and gives back what the work left unused.
class THeapRoom {
public:
  explicit THeapRoom(std::size_t ABytes);
  ~THeapRoom();
  THeapRoom(const THeapRoom&) = delete;
  THeapRoom& operator=(const THeapRoom&) = delete;

  // The room free at the top of the heap once it grew; 0 where it did not (asked for nothing, or
  // another allocator).
  std::size_t Room() const { return FRoom; }

private:
  std::size_t FRoom{0};
  bool FPadded{false};
};

// A large buffer about to be written at once: in huge pages the system maps it in a few steps
// rather than one small page at a time, which costs far more than the bytes. Only the whole huge
// pages inside it are advised; the memory stays the allocator's.
void PreferHugePages(const void* AData, std::size_t ABytes);

// ---- regions of memory beside the heap ----

// ASize bytes (a multiple of the huge page) of fresh memory starting on a huge-page boundary, for
// huge pages unless AHugePages is off; throws std::bad_alloc where the system has none.
std::byte* MapRegion(std::size_t ASize, bool AHugePages);
// Gives a region, or a part of it, back to the system; it leaves no poison behind for whatever
// is mapped there next.
void UnmapRegion(void* AAddress, std::size_t ABytes);
// Asks for huge pages for a part of a region mapped in small ones.
void AdviseHugePages(void* AAddress, std::size_t ABytes);
// Whether pages can be mapped ahead of their first touch on this system.
bool CanMapPagesAhead();
// Maps the pages of a part of a region now, ready for writing; the work mapping them ahead does,
// on a thread of its own.
void MapPagesAhead(void* AAddress, std::size_t ABytes);

// ---- blocks carved from regions ----

// Memory for blocks that are written right after they are taken, many of them (the cells of
// thousands of series): regions aligned to huge pages let the system map them in large steps
// instead of one small page at a time. Blocks are carved first fit and given back into their
// region; an empty region goes back to the system. A few workers map the pages ahead of the blocks
// being carved, so that the thread that writes the blocks clears no pages itself.
class TPageRegions {
public:
  // The one set of regions of the process: a block may be freed during static destruction, so it
  // is kept to the very end. Asked for at every block: inline.
  static TPageRegions& Instance() {
    static auto* regions = new TPageRegions;
    return *regions;
  }

  // Blocks are carved in whole cache lines: a block of a few hundred kilobytes loses less than a
  // line to rounding.
  static constexpr std::size_t Granule = 64;
  // Bytes a block of ABytes takes.
  static std::size_t Rounded(std::size_t ABytes) {
    return ((ABytes == 0 ? 1 : ABytes) + Granule - 1) / Granule * Granule;
  }

  // A block of ABytes; AFresh tells whether it lies wholly where no block has been before: the
  // system's pages there are still all zero.
  std::byte* Allocate(std::size_t ABytes, bool& AFresh);
  // Carves ABytes (a multiple of the granule) right after the block that ends at AEnd, where they
  // are still free; AFresh as for Allocate.
  bool Extend(std::byte* AEnd, std::size_t ABytes, bool& AFresh);
  // Gives back ABytes from ABlock on (the whole block, or the unused end of one).
  void Free(std::byte* ABlock, std::size_t ABytes);
  // Has the workers map the pages of ABytes from ABase, which the caller keeps mapped, and waits
  // until they are done.
  void PopulateByWorkers(std::byte* ABase, std::size_t ABytes);
  // Has the workers map the pages of ABytes from ABase, which the caller keeps mapped, without
  // waiting for them.
  void PrefaultLater(std::byte* ABase, std::size_t ABytes);

private:
  class TState;

  TPageRegions();
  TState* FState;
};
