// Work side by side and work put off, on threads the process keeps: the one place that starts
// threads.
#pragma once

#include <functional>
#include <memory>

// Every call here has one way with failures: a part that throws does not end the process. The
// first failure is kept, every part that started is waited for, and then the failure is thrown
// to the caller, who reports it (through its informer, or as the error its call returns).

// How many threads the machine runs at once, at least 1; asked of the system once.
int ParallelCores();

// AWork(part) for parts 0 to AParts - 1 side by side, part 0 on the calling thread; returns once
// every part is done. A part no thread took by the time the caller is done with its own runs on
// the caller, so a part must not wait for another. Once a part failed, parts not started yet are
// left out.
void RunSideBySide(int AParts, const std::function<void(int)>& AWork);

// AWork on the calling thread and on up to AHelpers helpers at once; each run takes its share of
// a common stock until none is left. A helper that has not started by the time the caller's own
// run ends is left out, since the stock is empty then. Returns once every run is done.
void RunShared(int AHelpers, const std::function<void()>& AWork);

// Work put off to the kept threads; the caller goes on meanwhile. Going, the group waits for its
// work (a failure nobody asked for goes with it).
class TLaterWork {
public:
  TLaterWork();
  ~TLaterWork();
  TLaterWork(const TLaterWork&) = delete;
  TLaterWork& operator=(const TLaterWork&) = delete;

  // Puts AWork off to a kept thread; throws std::system_error, with nothing put off, where no
  // thread can be had.
  void Start(std::function<void()> AWork);
  // Work started and not finished yet.
  int Running() const;
  // Waits for all work started; throws the first failure of the work since the last wait.
  void Wait();

  struct TState;

private:
  std::shared_ptr<TState> FState;
};
