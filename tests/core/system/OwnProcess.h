// Checks that run in a process of their own: a library once opened stays mapped, and other tests
// of the same program may have opened it before.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The checks of one such process; each that does not hold is named on the error output.
class TOwnProcessChecks {
public:
  void operator()(bool AHolds, const char* AWhat) {
    if (AHolds) return;
    std::fprintf(stderr, "does not hold: %s\n", AWhat);
    ++FFailed;
  }
  int Failed() const { return FFailed; }

private:
  int FFailed{0};
};

// Runs ABody(check) in a child process; the test fails unless every check there holds.
template <class TBody> void ExpectHoldsInOwnProcess(TBody&& ABody) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TOwnProcessChecks check;
        ABody(check);
        std::_Exit(check.Failed() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}
