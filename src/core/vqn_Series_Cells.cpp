// Cell storage of the series: blocks shared by the series of a package, carved from large regions.
#include "vqn_Series.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PEMLA_CELLS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEMLA_CELLS_ON_HEAP 1
#endif
#endif

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
constexpr std::size_t RegionSize = std::size_t(64) << 20;
constexpr std::size_t Granule = 256;

std::size_t RoundUp(std::size_t AValue, std::size_t AStep) { return (AValue + AStep - 1) / AStep * AStep; }

// Maps the pages of a block that is about to be written, in one call instead of one fault per page:
// where the system cannot hand out a huge page at once, the small pages it falls back to would
// otherwise cost a fault each. The contents stay as they are; without the call (older systems)
// the pages come with the first writes as before.
void Populate(std::byte* ABlock, std::size_t ABytes) {
#ifdef MADV_POPULATE_WRITE
  static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(ABlock) & ~(page - 1);
  madvise(reinterpret_cast<void*>(first), reinterpret_cast<std::uintptr_t>(ABlock) + ABytes - first,
          MADV_POPULATE_WRITE);
#else
  (void)ABlock;
  (void)ABytes;
#endif
}

// Memory for the cell blocks. A package's cells fill a few hundred kilobytes, and the cells of
// thousands of items are written once right after they are made: regions aligned to huge pages
// let the system map them in large steps instead of one small page at a time. Blocks are carved
// first fit and given back into their region; an empty region goes back to the system.
// Under the address sanitizer every block comes from the heap, so that its bounds are checked.
class TCellMemory {
public:
  static TCellMemory& Instance() {
    // Kept to the very end: a package may be freed during static destruction.
    static auto* memory = new TCellMemory;
    return *memory;
  }

  std::byte* Allocate(std::size_t ABytes) {
#ifdef PEMLA_CELLS_ON_HEAP
    return new std::byte[ABytes];
#else
    const std::size_t bytes = RoundUp(std::max<std::size_t>(ABytes, 1), Granule);
    const std::lock_guard<std::mutex> lock(FLock);
    std::byte* block = nullptr;
    for (auto it = FRegions.begin(); !block && it != FRegions.end(); ++it) block = it->second.Carve(bytes);
    if (!block) block = NewRegion(std::max(RegionSize, RoundUp(bytes, HugePage))).Carve(bytes);
    Populate(block, bytes);
    return block;
#endif
  }

  // Gives back ABytes from ABlock on (the whole block, or the unused end of one).
  void Free(std::byte* ABlock, std::size_t ABytes) {
#ifdef PEMLA_CELLS_ON_HEAP
    delete[] ABlock;
#else
    const std::size_t bytes = RoundUp(std::max<std::size_t>(ABytes, 1), Granule);
    const std::lock_guard<std::mutex> lock(FLock);
    auto it = FRegions.upper_bound(ABlock);
    if (it == FRegions.begin()) return;
    --it;
    TRegion& region = it->second;
    region.Return(std::size_t(ABlock - region.Base), bytes);
    if (region.Live == 0) {
      munmap(region.Base, region.Size);
      FRegions.erase(it);
    }
#endif
  }

  // Bytes a block of ABytes takes.
  static std::size_t Rounded(std::size_t ABytes) {
#ifdef PEMLA_CELLS_ON_HEAP
    return ABytes;
#else
    return RoundUp(std::max<std::size_t>(ABytes, 1), Granule);
#endif
  }

private:
  struct TRegion {
    std::byte* Base{nullptr};
    std::size_t Size{0};
    std::size_t Live{0};
    std::map<std::size_t, std::size_t> Free; // offset -> length, neighbours merged

    std::byte* Carve(std::size_t ABytes) {
      for (auto it = Free.begin(); it != Free.end(); ++it) {
        if (it->second < ABytes) continue;
        const std::size_t offset = it->first;
        const std::size_t rest = it->second - ABytes;
        Free.erase(it);
        if (rest > 0) Free.emplace(offset + ABytes, rest);
        Live += ABytes;
        return Base + offset;
      }
      return nullptr;
    }

    void Return(std::size_t AOffset, std::size_t ABytes) {
      Live -= ABytes;
      auto next = Free.lower_bound(AOffset);
      std::size_t offset = AOffset, length = ABytes;
      if (next != Free.end() && offset + length == next->first) {
        length += next->second;
        next = Free.erase(next);
      }
      if (next != Free.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
          offset = previous->first;
          length += previous->second;
          Free.erase(previous);
        }
      }
      Free.emplace(offset, length);
    }
  };

  TRegion& NewRegion(std::size_t ASize) {
    // Over-allocated by one huge page so that the region can start on a huge-page boundary.
    const std::size_t mapped = ASize + HugePage;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    auto* raw = static_cast<std::byte*>(memory);
    auto* base = reinterpret_cast<std::byte*>(RoundUp(reinterpret_cast<std::uintptr_t>(raw), HugePage));
    if (base > raw) munmap(raw, std::size_t(base - raw));
    if (base + ASize < raw + mapped) munmap(base + ASize, std::size_t(raw + mapped - (base + ASize)));
    madvise(base, ASize, MADV_HUGEPAGE);
    TRegion& region = FRegions[base];
    region.Base = base;
    region.Size = ASize;
    region.Free.emplace(0, ASize);
    return region;
  }

  std::mutex FLock;
  std::map<std::byte*, TRegion> FRegions; // by base address
};

// Slots of equal size for objects that come and go by the thousand with the packages (the series
// themselves), in slabs of one huge page each: a slab is found from an object's address, used
// again slot by slot and given back to the system once it is empty.
class TObjectSlabs {
public:
  static constexpr std::size_t SlotSize = 192;

  static TObjectSlabs& Instance() {
    static auto* slabs = new TObjectSlabs;
    return *slabs;
  }

  void* Allocate() {
    const std::lock_guard<std::mutex> lock(FLock);
    TSlab* slab = FPartial;
    if (!slab) slab = NewSlab();
    void* object = nullptr;
    if (slab->Free) {
      object = slab->Free;
      slab->Free = slab->Free->Next;
    } else {
      object = reinterpret_cast<std::byte*>(slab) + SlotSize * slab->Untouched++;
    }
    if (++slab->Used == SlotsPerSlab) Unlink(slab);
    return object;
  }

  void Free(void* AObject) {
    const std::lock_guard<std::mutex> lock(FLock);
    auto* slab = reinterpret_cast<TSlab*>(reinterpret_cast<std::uintptr_t>(AObject) & ~(HugePage - 1));
    auto* slot = static_cast<TSlot*>(AObject);
    slot->Next = slab->Free;
    slab->Free = slot;
    if (slab->Used-- == SlotsPerSlab) Link(slab);
    if (slab->Used > 0) return;
    // One empty slab stays for the next package.
    if (FSpare && FSpare != slab && FSpare->Used == 0) {
      Unlink(FSpare);
      munmap(FSpare, HugePage);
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

  TSlab* NewSlab() {
    void* memory = mmap(nullptr, 2 * HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    auto* raw = static_cast<std::byte*>(memory);
    auto* base = reinterpret_cast<std::byte*>(RoundUp(reinterpret_cast<std::uintptr_t>(raw), HugePage));
    if (base > raw) munmap(raw, std::size_t(base - raw));
    munmap(base + HugePage, std::size_t(raw + 2 * HugePage - (base + HugePage)));
    madvise(base, HugePage, MADV_HUGEPAGE);
    Populate(base, HugePage);
    auto* slab = new (base) TSlab;
    Link(slab);
    return slab;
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
};

} // namespace

// ---- TCellView, TCellArrays ----

namespace {
// The bits from AFirst to ALast of word w.
std::uint64_t WordMask(int w, int AFirst, int ALast) {
  const int low = std::max(AFirst - w * 64, 0);
  const int high = std::min(ALast - w * 64, 63);
  const std::uint64_t upTo = high == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (high + 1)) - 1;
  return upTo & ~((std::uint64_t(1) << low) - 1);
}
} // namespace

bool TCellView::AllValid(int AFirst, int ALast) const {
  if (AFirst > ALast) return true;
  if (AFirst < 0 || ALast >= N) return false;
  for (int w = AFirst >> 6; w <= ALast >> 6; ++w) {
    const std::uint64_t mask = WordMask(w, AFirst, ALast);
    if ((K[w] & mask) != mask) return false;
  }
  return true;
}

void TCellArrays::SetValid(int AFirst, int ALast) {
  for (int w = AFirst >> 6; AFirst <= ALast && w <= ALast >> 6; ++w) K[w] |= WordMask(w, AFirst, ALast);
}

// Storage words of many series; freed with its last reference.
class TCellBlock {
public:
  explicit TCellBlock(std::size_t AWords)
      // Left as it comes: each series clears its own validity bits and writes a value before it
      // reads it.
      : Data(TCellMemory::Instance().Allocate(AWords * sizeof(std::uint64_t))), Capacity(AWords) {}
  ~TCellBlock() { TCellMemory::Instance().Free(Data, Capacity * sizeof(std::uint64_t)); }
  TCellBlock(const TCellBlock&) = delete;
  TCellBlock& operator=(const TCellBlock&) = delete;

  // Gives the unused end back.
  void Trim() {
#ifndef PEMLA_CELLS_ON_HEAP
    const std::size_t kept = TCellMemory::Rounded(Used * sizeof(std::uint64_t));
    const std::size_t held = TCellMemory::Rounded(Capacity * sizeof(std::uint64_t));
    if (Used == 0 || kept >= held) return;
    TCellMemory::Instance().Free(Data + kept, held - kept);
    Capacity = kept / sizeof(std::uint64_t);
#endif
  }

  std::byte* Data{nullptr};
  std::size_t Capacity{0};
  std::size_t Used{0};
  int References{1};
};

TCellStore::~TCellStore() { ReleaseBlock(FCurrent); }

void TCellStore::Reserve(std::size_t AWords, std::size_t ACapacity) {
  if (FCurrent && FCurrent->Capacity - FCurrent->Used >= AWords) return;
  Trim();
  ReleaseBlock(FCurrent);
  FCurrent = new TCellBlock(std::max(AWords, ACapacity));
}

std::byte* TCellStore::Take(std::size_t AWords, TCellBlock*& ABlock) {
  Reserve(AWords, AWords);
  std::byte* slice = FCurrent->Data + FCurrent->Used * sizeof(std::uint64_t);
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

static_assert(sizeof(TSeries) <= TObjectSlabs::SlotSize, "a series no longer fits its slab slot");

void* TSeries::operator new(std::size_t ASize) {
#ifndef PEMLA_CELLS_ON_HEAP
  if (ASize <= TObjectSlabs::SlotSize) return TObjectSlabs::Instance().Allocate();
#endif
  return ::operator new(ASize);
}

void TSeries::operator delete(void* AObject, std::size_t ASize) {
#ifndef PEMLA_CELLS_ON_HEAP
  if (ASize <= TObjectSlabs::SlotSize) return TObjectSlabs::Instance().Free(AObject);
#endif
  ::operator delete(AObject);
}
