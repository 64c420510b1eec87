// Figures the heap is grown ahead by, held to what the work really keeps.
#pragma once

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>

// The bytes glibc's heap holds for the program now, large blocks included.
inline std::size_t HeapBytesHeld() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The bytes AWork left held, per one of AUnits.
template <class TWork> double HeapBytesKeptPer(double AUnits, TWork&& AWork) {
  const std::size_t start = HeapBytesHeld();
  AWork();
  const std::size_t end = HeapBytesHeld();
  return double(end - std::min(end, start)) / AUnits;
}

// The heap grows ahead by AFigure per unit: not short of what a unit keeps, nor far beyond.
inline void ExpectHeapFigureFits(double AKept, std::size_t AFigure) {
  EXPECT_LE(AKept, double(AFigure));
  EXPECT_GE(AKept, 0.85 * double(AFigure));
}
