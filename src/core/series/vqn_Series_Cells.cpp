// Cell storage of the series: blocks shared by the series of a package, carved from large regions.
#include "core/series/vqn_Series.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "core/system/all_Memory.h"
#include "core/system/all_Sanitizer.h"

namespace {

constexpr std::size_t HugePage = MemoryHugePage;
constexpr std::size_t SlabsMappedAtOnce = 16;

// Slots of equal size for objects that come and go by the thousand with the packages (the series
// and their bundles), in slabs of one huge page each: a slab is found from an object's address,
// used again slot by slot and given back to the system once it is empty. Once a third slab is
// needed, the workers prepare the next one while the last quarter of the current one fills.
template <std::size_t TSlotSize> class TObjectSlabs {
public:
  static constexpr std::size_t SlotSize = TSlotSize;

  static TObjectSlabs& Instance() {
    static auto* slabs = new TObjectSlabs;
    return *slabs;
  }

  // A slot for an object of ABytes (at most SlotSize); the rest of the slot stays poisoned.
  void* Allocate(std::size_t ABytes) {
    const std::lock_guard<std::mutex> lock(FLock);
    TSlab* slab = FPartial;
    if (!slab) slab = NewSlab();
    void* object = nullptr;
    if (slab->Free) {
      object = slab->Free;
      UnpoisonMemory(object, sizeof(TSlot));
      slab->Free = slab->Free->Next;
      PoisonMemory(object, SlotSize);
    } else {
      object = reinterpret_cast<std::byte*>(slab) + SlotSize * slab->Untouched++;
      // The next slab is prepared once this one is mostly used, not as soon as it is started:
      // pages prepared and not yet used count as memory taken.
      if (slab->Untouched == SlotsPerSlab * 3 / 4 && FSlabs > 2 && !FNext) {
        FNext = MapSlab();
        TPageRegions::Instance().PrefaultLater(FNext, HugePage);
      }
    }
    UnpoisonMemory(object, ABytes);
    if (++slab->Used == SlotsPerSlab) Unlink(slab);
    return object;
  }

  void Free(void* AObject) {
    const std::lock_guard<std::mutex> lock(FLock);
    auto* slab =
        reinterpret_cast<TSlab*>(reinterpret_cast<std::uintptr_t>(AObject) & ~(HugePage - 1));
    auto* slot = static_cast<TSlot*>(AObject);
#ifdef PEMLA_MEMORY_POISONED
    // Pointers left in a freed slot would hide leaks from the leak checker, which scans the slabs.
    UnpoisonMemory(slot, SlotSize);
    std::memset(static_cast<void*>(slot), 0, SlotSize);
#endif
    slot->Next = slab->Free;
    slab->Free = slot;
    PoisonMemory(slot, SlotSize);
    if (slab->Used-- == SlotsPerSlab) Link(slab);
    if (slab->Used > 0) return;
    // One empty slab stays for the next package.
    if (FSpare && FSpare != slab && FSpare->Used == 0) {
      Unlink(FSpare);
      UnmapSlab(FSpare);
    }
    FSpare = slab;
  }

private:
  struct TSlot {
    TSlot* Next;
  };
  // Kept in the slab's first slot.
  struct TSlab {
    TSlot* Free{nullptr};
    std::size_t Used{0};
    std::size_t Untouched{1};
    TSlab* Previous{nullptr};
    TSlab* Next{nullptr};
  };
  static_assert(sizeof(TSlab) <= SlotSize);
  static constexpr std::size_t SlotsPerSlab = HugePage / SlotSize - 1;

  // Slabs are mapped many at a time: every change to the mappings waits for the workers' page
  // preparation under way. Called with the lock held.
  std::byte* MapSlab() {
    if (FMappedLeft == 0) {
      FMapped = MapRegion(SlabsMappedAtOnce * HugePage, true);
      FMappedLeft = SlabsMappedAtOnce;
    }
    --FMappedLeft;
    return std::exchange(FMapped, FMapped + HugePage);
  }

  TSlab* NewSlab() {
    std::byte* base = FNext;
    FNext = nullptr;
    if (FSlabs < 2) {
      // The first two slabs take their pages one by one as their slots are used: where a class has
      // few objects, it holds little more than they need.
      base = MapRegion(HugePage, false);
    } else {
      if (!base) base = MapSlab();
      // Mapped by the workers (already, for the one prepared ahead).
      TPageRegions::Instance().PopulateByWorkers(base, HugePage);
    }
    ++FSlabs;
    auto* slab = new (base) TSlab;
    // Only the header is in use. The slab may hold the only pointers to heap objects (those that
    // the series and bundles own), so the leak checker scans it.
    PoisonMemory(base + sizeof(TSlab), HugePage - sizeof(TSlab));
#ifdef PEMLA_MEMORY_POISONED
    __lsan_register_root_region(base, HugePage);
#endif
    Link(slab);
    return slab;
  }

  static void UnmapSlab(TSlab* ASlab) {
#ifdef PEMLA_MEMORY_POISONED
    __lsan_unregister_root_region(ASlab, HugePage);
#endif
    UnmapRegion(ASlab, HugePage);
  }

  // The list of slabs with a free slot.
  void Link(TSlab* ASlab) {
    ASlab->Previous = nullptr;
    ASlab->Next = FPartial;
    if (FPartial) FPartial->Previous = ASlab;
    FPartial = ASlab;
  }
  void Unlink(TSlab* ASlab) {
    if (ASlab->Previous) ASlab->Previous->Next = ASlab->Next;
    if (ASlab->Next) ASlab->Next->Previous = ASlab->Previous;
    if (FPartial == ASlab) FPartial = ASlab->Next;
    ASlab->Previous = ASlab->Next = nullptr;
  }

  std::mutex FLock;
  TSlab* FPartial{nullptr};
  TSlab* FSpare{nullptr};
  std::byte* FNext{nullptr};   // mapped, its pages prepared by the workers
  std::size_t FSlabs{0};       // slabs taken into use so far
  std::byte* FMapped{nullptr}; // mapped and not yet handed out as slabs
  std::size_t FMappedLeft{0};
};

// The slot sizes: the bundles of a package and its series.
using TSmallSlabs = TObjectSlabs<64>;
using TMediumSlabs = TObjectSlabs<128>;
using TLargeSlabs = TObjectSlabs<208>;

} // namespace

// ---- TCellView, TCellArrays ----

namespace {
// The bits of a cell's word from the cell on, and up to and including it.
std::uint64_t BitsFrom(int t) {
  return ~std::uint64_t(0) << (t & 63);
}
std::uint64_t BitsTo(int t) {
  return ~std::uint64_t(0) >> (63 - (t & 63));
}
} // namespace

bool TCellView::AllValid(int AFirst, int ALast) const {
  if (AFirst > ALast) return true;
  if (AFirst < 0 || ALast >= N) return false;
  const int firstWord = AFirst >> 6, lastWord = ALast >> 6;
  if (firstWord == lastWord) {
    const std::uint64_t mask = BitsFrom(AFirst) & BitsTo(ALast);
    return (K[firstWord] & mask) == mask;
  }
  if ((K[firstWord] & BitsFrom(AFirst)) != BitsFrom(AFirst)) return false;
  for (int w = firstWord + 1; w < lastWord; ++w)
    if (K[w] != ~std::uint64_t(0)) return false;
  return (K[lastWord] & BitsTo(ALast)) == BitsTo(ALast);
}

void TCellArrays::SetValid(int AFirst, int ALast) {
  if (AFirst > ALast) return;
  const int firstWord = AFirst >> 6, lastWord = ALast >> 6;
  if (firstWord == lastWord) {
    K[firstWord] |= BitsFrom(AFirst) & BitsTo(ALast);
    return;
  }
  K[firstWord] |= BitsFrom(AFirst);
  for (int w = firstWord + 1; w < lastWord; ++w)
    K[w] = ~std::uint64_t(0);
  K[lastWord] |= BitsTo(ALast);
}

// Storage words of many series; freed with its last reference.
class TCellBlock {
public:
  explicit TCellBlock(std::size_t AWords)
      // Left as it comes: each series clears its own validity bits (unless the block is fresh) and
      // writes a value before it reads it.
      : Data(TPageRegions::Instance().Allocate(AWords * sizeof(std::uint64_t), Fresh)),
        Capacity(AWords), Room(AWords) {
    // Poisoned until taken, so that a read past the last series' cells is caught.
    PoisonMemory(Data, Capacity * sizeof(std::uint64_t));
  }
  ~TCellBlock() { TPageRegions::Instance().Free(Data, Capacity * sizeof(std::uint64_t)); }
  TCellBlock(const TCellBlock&) = delete;
  TCellBlock& operator=(const TCellBlock&) = delete;

  // Gives the unused end back, and the room it might have grown into.
  void Trim() {
    if (Used == 0) return;
    Room = Capacity;
    const std::size_t kept = TPageRegions::Rounded(Used * sizeof(std::uint64_t));
    const std::size_t held = TPageRegions::Rounded(Capacity * sizeof(std::uint64_t));
    if (kept >= held) return;
    TPageRegions::Instance().Free(Data + kept, held - kept);
    Room = Capacity = kept / sizeof(std::uint64_t);
  }

  // Grows the block in place to hold AWords more, within its room and where the memory after it is
  // still free.
  bool Grow(std::size_t AWords) {
    const std::size_t words = Used + AWords;
    if (words > Room) return false;
    const std::size_t held = TPageRegions::Rounded(Capacity * sizeof(std::uint64_t));
    const std::size_t needed = TPageRegions::Rounded(words * sizeof(std::uint64_t));
    bool fresh = true;
    if (needed > held && !TPageRegions::Instance().Extend(Data + held, needed - held, fresh))
      return false;
    // Words taken from here on may reach into memory used before.
    Fresh = Fresh && fresh;
    Capacity = std::max(Capacity, words);
    return true;
  }

  // Every word not taken yet is zero, as the system gave it: the validity words need no clearing.
  // Declared before Data, which its constructor sets with it.
  bool Fresh{false};
  std::byte* Data{nullptr};
  std::size_t Capacity{0};
  std::size_t Used{0};
  // Words the block may grow to in place: the room kept for series added later is taken only when
  // they come, so that while it is not, the next block starts right after this one's cells.
  std::size_t Room{0};
  int References{1};
};

TCellStore::~TCellStore() {
  ReleaseBlock(FCurrent);
}

void TCellStore::Reserve(std::size_t AWords, std::size_t ACapacity) {
  if (FCurrent && (FCurrent->Capacity - FCurrent->Used >= AWords || FCurrent->Grow(AWords))) return;
  Trim();
  ReleaseBlock(FCurrent);
  FCurrent = new TCellBlock(AWords);
  FCurrent->Room = std::max(AWords, ACapacity);
}

std::byte* TCellStore::Take(std::size_t AWords, TCellBlock*& ABlock, bool* AZeroed) {
  Reserve(AWords, AWords);
  if (AZeroed) *AZeroed = FCurrent->Fresh;
  std::byte* slice = FCurrent->Data + FCurrent->Used * sizeof(std::uint64_t);
  UnpoisonMemory(slice, AWords * sizeof(std::uint64_t));
  FCurrent->Used += AWords;
  ++FCurrent->References;
  ABlock = FCurrent;
  return slice;
}

void TCellStore::Trim() {
  if (FCurrent) FCurrent->Trim();
}

void TCellStore::ReleaseBlock(TCellBlock*& ABlock) {
  if (ABlock && --ABlock->References == 0) delete ABlock;
  ABlock = nullptr;
}

void* AllocatePackageObject(std::size_t ASize) {
  if (ASize <= TSmallSlabs::SlotSize) return TSmallSlabs::Instance().Allocate(ASize);
  if (ASize <= TMediumSlabs::SlotSize) return TMediumSlabs::Instance().Allocate(ASize);
  if (ASize <= TLargeSlabs::SlotSize) return TLargeSlabs::Instance().Allocate(ASize);
  return ::operator new(ASize);
}

void FreePackageObject(void* AObject, std::size_t ASize) {
  if (ASize <= TSmallSlabs::SlotSize) return TSmallSlabs::Instance().Free(AObject);
  if (ASize <= TMediumSlabs::SlotSize) return TMediumSlabs::Instance().Free(AObject);
  if (ASize <= TLargeSlabs::SlotSize) return TLargeSlabs::Instance().Free(AObject);
  ::operator delete(AObject);
}

static_assert(sizeof(TSeries) <= TLargeSlabs::SlotSize, "a series no longer fits its slab slot");

void* TSeries::operator new(std::size_t ASize) {
  return AllocatePackageObject(ASize);
}

void TSeries::operator delete(void* AObject, std::size_t ASize) {
  FreePackageObject(AObject, ASize);
}
