#include "core/system/all_Memory.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <set>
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

// ---- TPageRegions ----

namespace {

// The figures suit the cells of the series, the regions' main users: a package's cells fill a few
// hundred kilobytes, and the cells of thousands of items are written once right after they are
// made.
constexpr std::size_t PageRegionSize = std::size_t(64) << 20;
// How far workers map the pages of a region ahead of the blocks carved from it (at most; no further
// than a sixteenth of the blocks already held, and no less than a quarter of a huge page, so that
// pages mapped and not yet used stay a small share of the memory: mapping them is most of what
// the blocks cost), and in what steps. A job is one huge page: the pages ahead are shared among
// the workers rather than mapped by one while the others sleep, and the three stay ahead of the
// thread that fills the blocks, which otherwise waits for them at every step.
constexpr std::size_t PageRegionLookahead = std::size_t(16) << 20;
constexpr std::size_t PageRegionLeastLookahead = MemoryHugePage / 4;
constexpr std::size_t PageRegionLookaheadShare = 16;
constexpr std::size_t PageRegionPrefaultStep = MemoryHugePage;
// The first region starts in small pages, mapped in small steps: where there are few blocks, they
// take little more than they fill.
constexpr std::size_t PageRegionSmallPagesFirst = std::size_t(16) << 20;
constexpr std::size_t PageRegionSmallStep = std::size_t(64) << 10;

} // namespace

// The regions, their blocks and the workers' jobs, all behind one lock.
class TPageRegions::TState {
public:
  // AFresh tells whether the block lies wholly where no block has been before: the system's pages
  // there are still all zero.
  std::byte* Allocate(std::size_t ABytes, bool& AFresh) {
    const std::size_t bytes = TPageRegions::Rounded(ABytes);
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
        region = &NewRegion(std::max(PageRegionSize, MemoryRoundUp(bytes, MemoryHugePage)));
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
    const std::size_t bytes = TPageRegions::Rounded(ABytes);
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

    // The first free run that holds ABytes.
    std::byte* Carve(std::size_t ABytes) {
      const auto it = std::find_if(Free.begin(), Free.end(),
                                   [ABytes](const auto& ARun) { return ARun.second >= ABytes; });
      if (it == Free.end()) return nullptr;
      const std::size_t offset = it->first;
      CarveAt(offset, ABytes);
      return Base + offset;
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
    const std::size_t small = FRegions.empty() ? std::min(PageRegionSmallPagesFirst, ASize) : 0;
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
    const std::size_t ahead =
        std::clamp(FLive / PageRegionLookaheadShare, PageRegionLeastLookahead, PageRegionLookahead);
    const std::size_t wanted = AUsedEnd + ahead;
    const std::size_t step = wanted <= ARegion.SmallPages ? PageRegionSmallStep : MemoryHugePage;
    // What is wanted past the end of the region being filled goes to the next one, made now:
    // otherwise each new region would start with the thread that fills the cells waiting for the
    // workers to map its first pages.
    if (wanted > ARegion.Size && &ARegion == FFilling && !FNextRegion) {
      TRegion& next = NewRegion(PageRegionSize);
      FNextRegion = next.Base;
      next.Prefaulted = std::min(next.Size, MemoryRoundUp(wanted - ARegion.Size, MemoryHugePage));
      QueueJobs(next.Base, 0, next.Prefaulted);
    }
    // Asked for as soon as a whole step more is wanted, so that the workers keep busy side by side
    // (and always when the block reaches past what was asked for).
    if (ARegion.Prefaulted >= ARegion.Size ||
        (AUsedEnd <= ARegion.Prefaulted && wanted < ARegion.Prefaulted + step))
      return;
    // From where the last request ended: the pages come in order, so that Ready can follow them.
    const std::size_t begin = ARegion.Prefaulted;
    const std::size_t end = std::min(ARegion.Size, MemoryRoundUp(wanted, step));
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
    for (std::size_t at = ABegin; at < AEnd; at += PageRegionPrefaultStep, ++jobs)
      FJobs.push_back({ABase, at, std::min(PageRegionPrefaultStep, AEnd - at), 0});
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

TPageRegions::TPageRegions() : FState(new TState) {}

std::byte* TPageRegions::Allocate(std::size_t ABytes, bool& AFresh) {
  return FState->Allocate(ABytes, AFresh);
}

bool TPageRegions::Extend(std::byte* AEnd, std::size_t ABytes, bool& AFresh) {
  return FState->Extend(AEnd, ABytes, AFresh);
}

void TPageRegions::Free(std::byte* ABlock, std::size_t ABytes) {
  FState->Free(ABlock, ABytes);
}

void TPageRegions::PopulateByWorkers(std::byte* ABase, std::size_t ABytes) {
  FState->PopulateByWorkers(ABase, ABytes);
}

void TPageRegions::PrefaultLater(std::byte* ABase, std::size_t ABytes) {
  FState->PrefaultLater(ABase, ABytes);
}
