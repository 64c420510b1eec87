// What the benchmarks measure of their own process: resident memory and CPU time.
#pragma once

#include <cstdio>
#include <ctime>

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
