// What the benchmarks measure of their own process: resident memory, CPU and wall time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include <unistd.h>

// Resident memory of the process in bytes.
inline double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// CPU time of the process (all its threads).
inline double CPUMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall time since AStart.
inline double Milliseconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - AStart)
      .count();
}

// The middle value; of an even count the upper of the two in the middle.
inline double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues.empty() ? 0 : AValues[AValues.size() / 2];
}

// The best wall and CPU time of repeated runs of one piece of work.
struct TTiming {
  double Wall{1e300};
  double CPU{1e300};
  template <class TWork> void Measure(TWork AWork) {
    const double cpu = CPUMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    AWork();
    Wall = std::min(Wall, Milliseconds(start));
    CPU = std::min(CPU, CPUMilliseconds() - cpu);
  }
};
