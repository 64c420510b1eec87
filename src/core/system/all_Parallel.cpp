#include "core/system/all_Parallel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One run of parts side by side or shared: what its tasks report to. Guarded by the pool's lock.
struct TParallelRun {
  int Busy{0}; // tasks started and not finished
  bool Failed{false};
  std::exception_ptr Failure;
  std::condition_variable Done;

  void Fail(std::exception_ptr AFailure) {
    if (Failed) return;
    Failed = true;
    Failure = std::move(AFailure);
  }
};

// The threads the process keeps. A task waits in the queue only until a thread is free: the pool
// starts one whenever more tasks wait than threads do, so that parts side by side run at once.
// Threads are started once and kept: starting one costs about what a small part takes.
class TParallelPool {
public:
  static TParallelPool& Instance() {
    // Kept to the very end: its threads wait on it until the process ends.
    static auto* pool = new TParallelPool;
    return *pool;
  }

  std::mutex& Lock() { return FLock; }

  // Queues ATask for AOwner (to withdraw it by) and AOwnerRun (counted busy while it runs).
  // Called with the lock held. False, with nothing queued, where the task has no thread to run
  // on and none can be started.
  bool Post(const void* AOwner, TParallelRun* ARun, std::function<void()> ATask) {
    FQueue.push_back({AOwner, ARun, std::move(ATask)});
    if (long(FQueue.size()) > FWaiting + FStarting) {
      try {
        std::thread([this] { Serve(); }).detach();
        ++FStarting;
      } catch (const std::system_error&) {
        if (FWaiting + FStarting + FRunning == 0) {
          FQueue.pop_back();
          return false;
        }
        // The threads there are take it in turn.
      }
    }
    FWake.notify_one();
    return true;
  }

  // Takes back the tasks of AOwner that no thread took yet. Called with the lock held.
  std::vector<std::function<void()>> Withdraw(const void* AOwner) {
    std::vector<std::function<void()>> taken;
    for (auto it = FQueue.begin(); it != FQueue.end();)
      if (it->Owner == AOwner) {
        taken.push_back(std::move(it->Work));
        it = FQueue.erase(it);
      } else {
        ++it;
      }
    return taken;
  }

private:
  struct TTask {
    const void* Owner;
    TParallelRun* Run;
    std::function<void()> Work;
  };

  void Serve() {
    std::unique_lock<std::mutex> lock(FLock);
    --FStarting;
    for (;;) {
      if (FQueue.empty()) {
        ++FWaiting;
        FWake.wait(lock, [this] { return !FQueue.empty(); });
        --FWaiting;
      }
      TTask task = std::move(FQueue.front());
      FQueue.pop_front();
      if (task.Run) ++task.Run->Busy;
      ++FRunning;
      lock.unlock();
      std::exception_ptr failure;
      try {
        task.Work();
      } catch (...) {
        failure = std::current_exception();
      }
      // Whatever the task held goes before the caller hears it is done.
      task.Work = nullptr;
      lock.lock();
      --FRunning;
      if (TParallelRun* run = task.Run) {
        if (failure) run->Fail(std::move(failure));
        // Told with the lock held: the run lives on the caller's stack until it is told.
        if (--run->Busy == 0) run->Done.notify_all();
      }
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<TTask> FQueue;
  long FWaiting{0};  // threads waiting for a task
  long FStarting{0}; // threads started that have not looked for a task yet
  long FRunning{0};  // threads running a task
};

// Waits, with the pool's lock held, until every task of ARun that started is done.
void ParallelWaitFor(std::unique_lock<std::mutex>& ALock, TParallelRun& ARun) {
  ARun.Done.wait(ALock, [&ARun] { return ARun.Busy == 0; });
}

} // namespace

int ParallelCores() {
  static const int cores = std::max(int(std::thread::hardware_concurrency()), 1);
  return cores;
}

void RunSideBySide(int AParts, const std::function<void(int)>& AWork) {
  if (AParts <= 1) {
    if (AParts == 1) AWork(0);
    return;
  }
  TParallelPool& pool = TParallelPool::Instance();
  TParallelRun run;
  {
    const std::lock_guard<std::mutex> lock(pool.Lock());
    for (int part = 1; part < AParts; ++part)
      if (!pool.Post(&run, &run, [&AWork, part] { AWork(part); })) break;
  }
  std::exception_ptr failure;
  try {
    AWork(0);
  } catch (...) {
    failure = std::current_exception();
  }
  // The parts no thread took run here; after a failure they are left out.
  std::vector<std::function<void()>> left;
  {
    const std::lock_guard<std::mutex> lock(pool.Lock());
    left = pool.Withdraw(&run);
  }
  for (std::function<void()>& part : left) {
    if (failure) break;
    try {
      part();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  std::unique_lock<std::mutex> lock(pool.Lock());
  ParallelWaitFor(lock, run);
  // The caller's own failure came first to it; a helper's otherwise.
  if (failure) std::rethrow_exception(failure);
  if (run.Failure) std::rethrow_exception(run.Failure);
}

void RunShared(int AHelpers, const std::function<void()>& AWork) {
  if (AHelpers <= 0) {
    AWork();
    return;
  }
  TParallelPool& pool = TParallelPool::Instance();
  TParallelRun run;
  {
    const std::lock_guard<std::mutex> lock(pool.Lock());
    for (int i = 0; i < AHelpers; ++i)
      if (!pool.Post(&run, &run, [&AWork] { AWork(); })) break;
  }
  std::exception_ptr failure;
  try {
    AWork();
  } catch (...) {
    failure = std::current_exception();
  }
  std::unique_lock<std::mutex> lock(pool.Lock());
  pool.Withdraw(&run);
  // Helpers still running use what the caller holds: they finish before it goes.
  ParallelWaitFor(lock, run);
  if (failure) std::rethrow_exception(failure);
  if (run.Failure) std::rethrow_exception(run.Failure);
}

// ---- TLaterWork ----

struct TLaterWork::TState {
  mutable std::mutex Lock;
  std::condition_variable Done;
  int Running{0};
  std::exception_ptr Failure;
};

TLaterWork::TLaterWork() : FState(std::make_shared<TState>()) {}

TLaterWork::~TLaterWork() {
  std::unique_lock<std::mutex> lock(FState->Lock);
  FState->Done.wait(lock, [this] { return FState->Running == 0; });
}

void TLaterWork::Start(std::function<void()> AWork) {
  {
    const std::lock_guard<std::mutex> lock(FState->Lock);
    ++FState->Running;
  }
  TParallelPool& pool = TParallelPool::Instance();
  bool posted = false;
  {
    const std::lock_guard<std::mutex> lock(pool.Lock());
    // The task holds the state: it reports there even should the group be gone by then.
    posted = pool.Post(this, nullptr, [state = FState, work = std::move(AWork)]() mutable {
      std::exception_ptr failure;
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      work = nullptr;
      const std::lock_guard<std::mutex> lock(state->Lock);
      if (failure && !state->Failure) state->Failure = std::move(failure);
      if (--state->Running == 0) state->Done.notify_all();
    });
  }
  if (!posted) {
    const std::lock_guard<std::mutex> lock(FState->Lock);
    --FState->Running;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
}

int TLaterWork::Running() const {
  const std::lock_guard<std::mutex> lock(FState->Lock);
  return FState->Running;
}

void TLaterWork::Wait() {
  std::unique_lock<std::mutex> lock(FState->Lock);
  FState->Done.wait(lock, [this] { return FState->Running == 0; });
  if (std::exception_ptr failure = std::exchange(FState->Failure, nullptr))
    std::rethrow_exception(failure);
}
