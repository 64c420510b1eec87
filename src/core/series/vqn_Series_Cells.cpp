// Cell storage of the series: blocks shared by the series of a package, carved from large regions.
#include "core/series/vqn_Series.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "core/system/all_Memory.h"
#include "core/system/all_Parallel.h"
#include "core/system/all_Sanitizer.h"

namespace {

constexpr std::size_t HugePage = MemoryHugePage;
constexpr std::size_t RegionSize = std::size_t(64) << 20;
// Blocks are carved in whole cache lines: a package's block loses less than a line to rounding.
constexpr std::size_t Granule = 64;
constexpr std::size_t SlabsMappedAtOnce = 16;
// How far workers map the pages of a region ahead of the blocks carved from it (at most; no further
// than a sixteenth of the cells already held, and no less than a quarter of a huge page, so that
// pages mapped and not yet used stay a small share of the memory: mapping them is most of what
// the cells cost), and in what steps. A job is one huge page: the pages ahead are shared among the
// workers rather than mapped by one while the others sleep, and the three stay ahead of the thread
// that fills the cells, which otherwise waits for them at every step.
constexpr std::size_t Lookahead = std::size_t(16) << 20;
constexpr std::size_t LeastLookahead = HugePage / 4;
constexpr std::size_t LookaheadShare = 16;
constexpr std::size_t PrefaultStep = HugePage;
// The first region starts in small pages, mapped in small steps: where there are few cells, they
// take little more than they fill.
constexpr std::size_t SmallPagesFirst = std::size_t(16) << 20;
constexpr std::size_t SmallStep = std::size_t(64) << 10;

std::size_t RoundUp(std::size_t AValue, std::size_t AStep) {
  return (AValue + AStep - 1) / AStep * AStep;
}

// Memory for the cell blocks. A package's cells fill a few hundred kilobytes, and the cells of
// thousands of items are written once right after they are made: regions aligned to huge pages
// let the system map them in large steps instead of one small page at a time. Blocks are carved
// first fit and given back into their region; an empty region goes back to the system.
class TCellMemory {
public:
  static TCellMemory& Instance() {
    // Kept to the very end: a package may be freed during static destruction.
    static auto* memory = new TCellMemory;
    return *memory;
  }

  // AFresh tells whether the block lies wholly where no block has been before: the system's pages
  // there are still all zero.
  std::byte* Allocate(std::size_t ABytes, bool& AFresh) {
    const std::size_t bytes = RoundUp(std::max<std::size_t>(ABytes, 1), Granule);
    std::byte* block = nullptr;
    {
      std::unique_lock<std::mutex> lock(FLock);
      // The region being filled first: one made ahead waits until this one is full.
      TRegion* region = FFilling;
      if (region) block = region->Carve(bytes);
      for (auto it = FRegions.begin(); !block && it != FRegions.end(); ++it) {
        block = it->second.Carve(bytes);
        region = &it->second;
      }
      if (!block) {
        region = &NewRegion(std::max(RegionSize, RoundUp(bytes, HugePage)));
        block = region->Carve(bytes);
      }
      FFilling = region;
      if (region->Base == FNextRegion) FNextRegion = nullptr;
      FLive += bytes;
      const std::size_t end = std::size_t(block - region->Base) + bytes;
      AFresh = region->HandOut(std::size_t(block - region->Base), end);
      PrefaultAhead(*region, end);
      WaitUntilReady(lock, *region, end);
    }
    UnpoisonMemory(block, ABytes);
    return block;
  }

  // Carves ABytes (a multiple of the granule) right after the block that ends at AEnd, where they
  // are still free; AFresh as for Allocate.
  bool Extend(std::byte* AEnd, std::size_t ABytes, bool& AFresh) {
    std::unique_lock<std::mutex> lock(FLock);
    auto it = FRegions.upper_bound(AEnd - 1);
    if (it == FRegions.begin()) return false;
    TRegion& region = std::prev(it)->second;
    const std::size_t offset = std::size_t(AEnd - region.Base);
    if (!region.CarveAt(offset, ABytes)) return false;
    FLive += ABytes;
    AFresh = region.HandOut(offset, offset + ABytes);
    PrefaultAhead(region, offset + ABytes);
    WaitUntilReady(lock, region, offset + ABytes);
    return true;
  }

  // Has the workers map the pages of ABytes from ABase, which the caller keeps mapped, and waits
  // until they are done: the thread that computes the cells clears no pages itself.
  void PopulateByWorkers(std::byte* ABase, std::size_t ABytes) {
    if (!CanMapPagesAhead()) return;
    std::unique_lock<std::mutex> lock(FLock);
    const std::uint64_t ticket = ++FTickets;
    FJobs.push_front({ABase, 0, ABytes, ticket});
    StartWorkers();
    FWake.notify_one();
    FReady.wait(lock, [this, ticket] { return FTicketsDone.contains(ticket); });
    FTicketsDone.erase(ticket);
  }

  // Gives back ABytes from ABlock on (the whole block, or the unused end of one).
  void Free(std::byte* ABlock, std::size_t ABytes) {
    const std::size_t bytes = RoundUp(std::max<std::size_t>(ABytes, 1), Granule);
    PoisonMemory(ABlock, bytes);
    const std::lock_guard<std::mutex> lock(FLock);
    auto it = FRegions.upper_bound(ABlock);
    if (it == FRegions.begin()) return;
    --it;
    TRegion& region = it->second;
    region.Return(std::size_t(ABlock - region.Base), bytes);
    FLive -= bytes;
    GiveBackIfUnused(it);
  }

  // Has the workers map the pages of ABytes from ABase, which the caller keeps mapped.
  void PrefaultLater(std::byte* ABase, std::size_t ABytes) {
    if (!CanMapPagesAhead()) return;
    const std::lock_guard<std::mutex> lock(FLock);
    QueueJobs(ABase, 0, ABytes);
  }

  // Bytes a block of ABytes takes.
  static std::size_t Rounded(std::size_t ABytes) {
    return RoundUp(std::max<std::size_t>(ABytes, 1), Granule);
  }

private:
  struct TJob {
    std::byte* Base;
    std::size_t Offset;
    std::size_t Bytes;
    std::uint64_t Ticket{0}; // someone waits for it (PopulateByWorkers); 0 for pages of a region
  };

  struct TRegion {
    std::byte* Base{nullptr};
    std::size_t Size{0};
    std::size_t Live{0};
    std::size_t Prefaulted{0}; // offset up to which workers have been asked to map the pages
    std::size_t Ready{0};      // offset up to which they have mapped them
    std::size_t SmallPages{0}; // offset up to which the region takes small pages
    std::map<std::size_t, std::size_t> Mapped; // pages mapped beyond Ready: offset -> end
    std::map<std::size_t, std::size_t> Free;   // offset -> length, neighbours merged
    // Offset from which no block has been handed out yet. Blocks come mostly from the end of what
    // is in use, so this is where nearly all of them start.
    std::size_t Untouched{0};

    // Notes a block from AOffset to AEnd handed out; true when it starts where none has been.
    bool HandOut(std::size_t AOffset, std::size_t AEnd) {
      const bool fresh = AOffset >= Untouched;
      Untouched = std::max(Untouched, AEnd);
      return fresh;
    }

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

    bool CarveAt(std::size_t AOffset, std::size_t ABytes) {
      auto it = Free.find(AOffset);
      if (it == Free.end() || it->second < ABytes) return false;
      const std::size_t rest = it->second - ABytes;
      Free.erase(it);
      if (rest > 0) Free.emplace(AOffset + ABytes, rest);
      Live += ABytes;
      return true;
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
    const std::size_t small = FRegions.empty() ? std::min(SmallPagesFirst, ASize) : 0;
    std::byte* base = MapRegion(ASize, small == 0);
    if (small != 0 && small < ASize) AdviseHugePages(base + small, ASize - small);
    TRegion& region = FRegions[base];
    region.SmallPages = small;
    region.Base = base;
    region.Size = ASize;
    region.Free.emplace(0, ASize);
    PoisonMemory(base, ASize);
    return region;
  }

  // Fresh pages cost the system far more than the cells written into them (it clears them, and a
  // virtual machine may first have to get them from its host). Workers map the pages ahead of
  // the blocks being carved, so that while the cells of one package are computed the pages of the
  // next are being prepared. Called with the lock held.
  void PrefaultAhead(TRegion& ARegion, std::size_t AUsedEnd) {
    if (!CanMapPagesAhead()) return;
    const std::size_t ahead = std::clamp(FLive / LookaheadShare, LeastLookahead, Lookahead);
    const std::size_t wanted = AUsedEnd + ahead;
    const std::size_t step = wanted <= ARegion.SmallPages ? SmallStep : HugePage;
    // What is wanted past the end of the region being filled goes to the next one, made now:
    // otherwise each new region would start with the thread that fills the cells waiting for the
    // workers to map its first pages.
    if (wanted > ARegion.Size && &ARegion == FFilling && !FNextRegion) {
      TRegion& next = NewRegion(RegionSize);
      FNextRegion = next.Base;
      next.Prefaulted = std::min(next.Size, RoundUp(wanted - ARegion.Size, HugePage));
      QueueJobs(next.Base, 0, next.Prefaulted);
    }
    // Asked for as soon as a whole step more is wanted, so that the workers keep busy side by side
    // (and always when the block reaches past what was asked for).
    if (ARegion.Prefaulted >= ARegion.Size ||
        (AUsedEnd <= ARegion.Prefaulted && wanted < ARegion.Prefaulted + step))
      return;
    // From where the last request ended: the pages come in order, so that Ready can follow them.
    const std::size_t begin = ARegion.Prefaulted;
    const std::size_t end = std::min(ARegion.Size, RoundUp(wanted, step));
    ARegion.Prefaulted = end;
    QueueJobs(ARegion.Base, begin, end);
  }

  // Waits until the workers have mapped the pages of ARegion up to AEnd (asked for already).
  void WaitUntilReady(std::unique_lock<std::mutex>& ALock, TRegion& ARegion, std::size_t AEnd) {
    if (!CanMapPagesAhead()) return;
    FReady.wait(ALock, [&ARegion, AEnd] { return ARegion.Ready >= AEnd; });
  }

  // A job done: the pages of a region follow on from Ready, or wait in Mapped for those before.
  // Called with the lock held.
  void JobDone(const TJob& AJob) {
    if (AJob.Ticket != 0) FTicketsDone.insert(AJob.Ticket);
    if (auto it = FRegions.find(AJob.Base); AJob.Ticket == 0 && it != FRegions.end()) {
      TRegion& region = it->second;
      region.Mapped[AJob.Offset] = AJob.Offset + AJob.Bytes;
      for (auto next = region.Mapped.find(region.Ready); next != region.Mapped.end();
           next = region.Mapped.find(region.Ready)) {
        region.Ready = next->second;
        region.Mapped.erase(next);
      }
    }
    FReady.notify_all();
  }

  // The pages from ABegin to AEnd of ABase, in steps, for the workers. Called with the lock held.
  void QueueJobs(std::byte* ABase, std::size_t ABegin, std::size_t AEnd) {
    std::size_t jobs = 0;
    for (std::size_t at = ABegin; at < AEnd; at += PrefaultStep, ++jobs)
      FJobs.push_back({ABase, at, std::min(PrefaultStep, AEnd - at), 0});
    StartWorkers();
    // As many workers as there are jobs: the others would wake only to wait again.
    if (jobs == 1)
      FWake.notify_one();
    else if (jobs > 1)
      FWake.notify_all();
  }

  // Called with the lock held.
  void StartWorkers() {
    if (FWorkers != 0) return;
    // A few: clearing pages scales little beyond that, and the cells are computed meanwhile.
    FWorkers = std::clamp(ParallelCores() - 1, 1, 3);
    // While the workers map pages, every change to the process's mappings waits for the one under
    // way, and the heap grows by such changes: growing it in large steps keeps the waits rare.
    // The pages stay unused until the heap needs them.
    UseUsualHeapStep();
    for (int i = 0; i < FWorkers; ++i)
      FWorkerRuns.Start([this] { PrefaultWork(); });
  }

  void PrefaultWork() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      FWake.wait(lock, [this] { return !FJobs.empty(); });
      const TJob job = FJobs.front();
      FJobs.pop_front();
      // A region given back takes its jobs with it, so this one is still there; a slab's pages are
      // asked for before the slab is taken into use.
      ++FPrefaulting[job.Base];
      lock.unlock();
      MapPagesAhead(job.Base + job.Offset, job.Bytes);
      lock.lock();
      JobDone(job);
      if (--FPrefaulting[job.Base] == 0) FPrefaulting.erase(job.Base);
      if (auto it = FRegions.find(job.Base); it != FRegions.end()) GiveBackIfUnused(it);
    }
  }

  // An empty region goes back to the system with its pending jobs; one being mapped stays until the
  // workers are done with it, and is used again or given back then. Called with the lock held.
  void GiveBackIfUnused(std::map<std::byte*, TRegion>::iterator ARegion) {
    std::byte* base = ARegion->second.Base;
    if (ARegion->second.Live != 0 || base == FNextRegion) return;
    // Kept while mapped pages are asked for: its jobs stay, so that Ready follows them should the
    // region be used again.
    if (FPrefaulting.contains(base)) return;
    std::erase_if(FJobs, [base](const TJob& AJob) { return AJob.Base == base; });
    if (FFilling == &ARegion->second) FFilling = nullptr;
    UnmapRegion(base, ARegion->second.Size);
    FRegions.erase(ARegion);
  }

  std::mutex FLock;
  std::map<std::byte*, TRegion> FRegions; // by base address
  TRegion* FFilling{nullptr};             // the region the last block was carved from
  std::byte* FNextRegion{nullptr}; // made ahead of the one being filled, nothing carved from it yet
  std::deque<TJob> FJobs;
  std::condition_variable FWake;
  std::condition_variable FReady; // a job is done
  std::uint64_t FTickets{0};
  std::set<std::uint64_t> FTicketsDone;
  std::size_t FLive{0}; // bytes of all blocks
  int FWorkers{0};
  TLaterWork FWorkerRuns; // the workers' loops, kept as long as the process
  std::map<const std::byte*, int>
      FPrefaulting; // regions being mapped, with their number of workers
};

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
        TCellMemory::Instance().PrefaultLater(FNext, HugePage);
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
      TCellMemory::Instance().PopulateByWorkers(base, HugePage);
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
      : Data(TCellMemory::Instance().Allocate(AWords * sizeof(std::uint64_t), Fresh)),
        Capacity(AWords), Room(AWords) {
    // Poisoned until taken, so that a read past the last series' cells is caught.
    PoisonMemory(Data, Capacity * sizeof(std::uint64_t));
  }
  ~TCellBlock() { TCellMemory::Instance().Free(Data, Capacity * sizeof(std::uint64_t)); }
  TCellBlock(const TCellBlock&) = delete;
  TCellBlock& operator=(const TCellBlock&) = delete;

  // Gives the unused end back, and the room it might have grown into.
  void Trim() {
    if (Used == 0) return;
    Room = Capacity;
    const std::size_t kept = TCellMemory::Rounded(Used * sizeof(std::uint64_t));
    const std::size_t held = TCellMemory::Rounded(Capacity * sizeof(std::uint64_t));
    if (kept >= held) return;
    TCellMemory::Instance().Free(Data + kept, held - kept);
    Room = Capacity = kept / sizeof(std::uint64_t);
  }

  // Grows the block in place to hold AWords more, within its room and where the memory after it is
  // still free.
  bool Grow(std::size_t AWords) {
    const std::size_t words = Used + AWords;
    if (words > Room) return false;
    const std::size_t held = TCellMemory::Rounded(Capacity * sizeof(std::uint64_t));
    const std::size_t needed = TCellMemory::Rounded(words * sizeof(std::uint64_t));
    bool fresh = true;
    if (needed > held && !TCellMemory::Instance().Extend(Data + held, needed - held, fresh))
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
