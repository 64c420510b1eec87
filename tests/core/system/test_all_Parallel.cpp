/*
 * Exercises three ways to spread work over threads: RunSideBySide for numbered parts, RunShared
 * for one callable run by the caller and its helpers together, and TLaterWork for work started now
 * and waited for later. Progress is kept in atomics that outlive the work, and failures are thrown
 * inside the work to see them arrive at the caller. Where a part waits for another to start, a
 * ten-second limit turns a hang into a failed expectation.
 */
#include "core/system/all_Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A type of its own, so that EXPECT_THROW does not accept another runtime_error, such as the
// std::system_error of a thread that could not start.
struct TParallelFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(RunSideBySideTest, RunsEveryPartOnce) {
  for (const int parts : {0, 1, 2, 7, 40}) {
    SCOPED_TRACE(parts);
    // Sized up front, as atomics can be neither copied nor moved into a larger vector.
    std::vector<std::atomic<int>> runs(std::size_t(std::max(parts, 1)));
    RunSideBySide(parts, [&runs](int APart) { ++runs[std::size_t(APart)]; });
    for (int part = 0; part < parts; ++part)
      EXPECT_EQ(runs[std::size_t(part)].load(), 1) << part;
  }
}

TEST(RunSideBySideTest, PartsRunAtOnce) {
  // Each part waits until all have started: run one after the other they would time out.
  constexpr int Parts = 4;
  std::atomic<int> started{0};
  std::atomic<int> met{0};
  RunSideBySide(Parts, [&](int) {
    ++started;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (started < Parts && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    // Run one after the other, only the last part would see 4 here, and met would end at 1.
    if (started == Parts) ++met;
  });
  EXPECT_EQ(met.load(), Parts);
}

TEST(RunSideBySideTest, AFailingPartReachesTheCallerOnceEveryPartIsDone) {
  for (const int failing : {0, 1}) {
    SCOPED_TRACE(failing);
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    const auto work = [&](int APart) {
      if (APart == failing) {
        // It fails once another part runs: the wait for that part is what is checked.
        const auto until = std::chrono::steady_clock::now() + 10s;
        // The failing part does not count itself, so a nonzero count means another part is under
        // way.
        while (started == 0 && std::chrono::steady_clock::now() < until)
          std::this_thread::yield();
        throw TParallelFailure("part failed");
      }
      ++started;
      std::this_thread::sleep_for(50ms);
      ++finished;
    };
    EXPECT_THROW(RunSideBySide(3, work), TParallelFailure);
    // The parts that started were all done before the failure came back.
    const int seen = finished;
    // Twice as long as a part sleeps: one left running would finish meanwhile and change the
    // count.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(finished.load(), seen);
    EXPECT_GE(seen, 1);
  }
}

TEST(RunSideBySideTest, PartsMayRunSideBySideThemselves) {
  std::atomic<int> runs{0};
  // An outer part keeps its thread while it waits for its inner ones, so this could hang if those
  // needed a free thread.
  RunSideBySide(3, [&runs](int) { RunSideBySide(3, [&runs](int) { ++runs; }); });
  EXPECT_EQ(runs.load(), 9);
}

TEST(RunSharedTest, HelpersTakeTheirShareOfTheStock) {
  std::atomic<int> next{0};
  std::vector<std::atomic<int>> done(1000);
  // The callable gets no part number; next hands out each index once, and a thread stops at its
  // first index of 1000 or more.
  RunShared(3, [&] {
    for (int i = next++; i < 1000; i = next++)
      ++done[std::size_t(i)];
  });
  for (const std::atomic<int>& item : done)
    ASSERT_EQ(item.load(), 1);
}

TEST(RunSharedTest, TheCallersFailureWaitsForTheHelpersBeforeItsStateGoes) {
  // Caller and helpers run the same callable; only the thread id tells them apart.
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> helpersStarted{0};
  std::atomic<int> helpersDone{0};
  // A function of its own, so that the failure destroys state on its way out, before EXPECT_THROW
  // catches it.
  const auto run = [&] {
    // State of the caller's own that the helpers write to until they are done.
    std::vector<int> state(16, 0);
    RunShared(2, [&] {
      if (std::this_thread::get_id() == caller) {
        // The helpers are under way when the caller's own share fails.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (helpersStarted < 2 && std::chrono::steady_clock::now() < until)
          std::this_thread::yield();
        throw std::bad_alloc();
      }
      ++helpersStarted;
      std::this_thread::sleep_for(50ms);
      for (int& value : state)
        ++value;
      ++helpersDone;
    });
  };
  EXPECT_THROW(run(), std::bad_alloc);
  EXPECT_EQ(helpersDone.load(), helpersStarted.load());
  EXPECT_EQ(helpersStarted.load(), 2);
}

TEST(RunSharedTest, AHelpersFailureReachesTheCaller) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> helperFailed{false};
  const auto work = [&] {
    if (std::this_thread::get_id() != caller) {
      helperFailed = true;
      throw TParallelFailure("helper failed");
    }
    // The caller keeps its share until a helper has failed.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!helperFailed && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  };
  EXPECT_THROW(RunShared(1, work), TParallelFailure);
}

TEST(TLaterWorkTest, WaitHandsOnTheFirstFailureOnce) {
  TLaterWork later;
  std::atomic<bool> release{false};
  std::atomic<int> done{0};
  later.Start([&] {
    while (!release)
      std::this_thread::yield();
    ++done;
  });
  later.Start([] { throw TParallelFailure("put off and failed"); });
  // The second work may have failed and ended by now; only the one held by release is sure to be
  // unfinished.
  EXPECT_GE(later.Running(), 1);
  // Must come before Wait, which would otherwise wait for the held work forever.
  release = true;
  EXPECT_THROW(later.Wait(), TParallelFailure);
  EXPECT_EQ(done.load(), 1);
  EXPECT_EQ(later.Running(), 0);
  EXPECT_NO_THROW(later.Wait());
}

TEST(TLaterWorkTest, GoingWaitsForItsWork) {
  std::atomic<int> done{0};
  {
    // Nothing calls Wait: the destructor at the end of this block has to do the waiting. done
    // lives outside, so it outlasts the work.
    TLaterWork later;
    for (int i = 0; i < 3; ++i)
      later.Start([&done] {
        std::this_thread::sleep_for(30ms);
        ++done;
      });
  }
  EXPECT_EQ(done.load(), 3);
}

} // namespace
