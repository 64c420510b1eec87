// What the benchmarks measure of their own process (resident memory, CPU and wall time) and the
// figures every benchmark prints the same way: ratios, growth and the load of the machine.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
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

// User and system time of the child processes waited for so far.
inline double ChildrenCPUMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& ATime) {
    return double(ATime.tv_sec) * 1e3 + double(ATime.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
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

// The wall and CPU time of each measured pass of one piece of work.
struct TPassTimes {
  std::vector<double> Wall;
  std::vector<double> CPU;
  void Add(double AWall, double ACPU) {
    Wall.push_back(AWall);
    CPU.push_back(ACPU);
  }
  void Add(const TPassTimes& AOther) {
    Wall.insert(Wall.end(), AOther.Wall.begin(), AOther.Wall.end());
    CPU.insert(CPU.end(), AOther.CPU.begin(), AOther.CPU.end());
  }
  double MedianWall() const { return Median(Wall); }
  double MedianCPU() const { return Median(CPU); }
  bool Empty() const { return Wall.empty(); }
};

// Times APasses passes of AWork, each on its own.
template <class TWork> TPassTimes MeasuredPasses(int APasses, TWork AWork) {
  TPassTimes times;
  for (int pass = 0; pass < APasses; ++pass) {
    const double cpu = CPUMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    AWork();
    times.Add(Milliseconds(start), CPUMilliseconds() - cpu);
  }
  return times;
}

// Times AWork as warm peers are timed: one pass first that is not counted (it touches fresh
// memory and fills the caches), then APasses passes, each measured on its own.
template <class TWork> TPassTimes WarmPasses(int APasses, TWork AWork) {
  AWork();
  return MeasuredPasses(APasses, AWork);
}

// The machine's load when the figures were taken: shared machines make timings indicative only.
inline std::string LoadAverage() {
  std::string text;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, file)) text = line;
    std::fclose(file);
  }
  // The three averages only (1, 5 and 15 minutes).
  std::string averages;
  std::size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    const std::size_t begin = text.find_first_not_of(" \n", at);
    if (begin == std::string::npos) break;
    at = text.find_first_of(" \n", begin);
    averages += (averages.empty() ? "" : " ") + text.substr(begin, at - begin);
  }
  return averages.empty() ? std::string("unknown") : averages;
}

inline void PrintLoad() {
  std::printf("load average (1, 5, 15 min): %s\n", LoadAverage().c_str());
}

// One line of ratios ours / peer in wall and CPU time; a peer's figure of 0 or less prints "-".
inline void PrintRatios(const char* AWhat, double AOursWall, double AOursCPU, double APeerWall,
                        double APeerCPU, const char* ATarget = nullptr) {
  const auto ratio = [](double AOurs, double APeer, char* AText, std::size_t ASize) {
    if (APeer > 0)
      std::snprintf(AText, ASize, "%.3f", AOurs / APeer);
    else
      std::snprintf(AText, ASize, "-");
  };
  char wall[32], cpu[32];
  ratio(AOursWall, APeerWall, wall, sizeof wall);
  ratio(AOursCPU, APeerCPU, cpu, sizeof cpu);
  std::printf("ratio %s: wall %s, CPU %s%s%s%s\n", AWhat, wall, cpu, ATarget ? " (target " : "",
              ATarget ? ATarget : "", ATarget ? ")" : "");
}

// Time per unit of work at each size; prints how much it grew from the smallest size to the
// largest (1 is linear).
class TGrowth {
public:
  void Add(double ASize, double AWall, double ACPU) {
    FPoints.push_back({ASize, AWall / ASize, ACPU / ASize});
  }
  // The per-unit time at the largest size over that at the smallest; 0 with fewer than two sizes.
  double WallGrowth() const { return Span(&TPoint::Wall); }
  double CPUGrowth() const { return Span(&TPoint::CPU); }
  void Print(const char* AWhat, const char* AUnit, const char* ATarget = nullptr) const {
    if (FPoints.size() < 2) {
      std::printf("growth of %s: one size only, give two or more to see it\n", AWhat);
      return;
    }
    const TPoint& low = Smallest();
    const TPoint& high = Largest();
    std::printf(
        "growth of %s: time per %s at %.0f / at %.0f = %.2f wall, %.2f CPU (1 is linear%s%s)\n",
        AWhat, AUnit, high.Size, low.Size, WallGrowth(), CPUGrowth(), ATarget ? "; target " : "",
        ATarget ? ATarget : "");
  }

private:
  struct TPoint {
    double Size, Wall, CPU;
  };
  const TPoint& Smallest() const {
    return *std::min_element(FPoints.begin(), FPoints.end(),
                             [](const TPoint& A, const TPoint& B) { return A.Size < B.Size; });
  }
  const TPoint& Largest() const {
    return *std::max_element(FPoints.begin(), FPoints.end(),
                             [](const TPoint& A, const TPoint& B) { return A.Size < B.Size; });
  }
  double Span(double TPoint::*AField) const {
    if (FPoints.size() < 2 || Smallest().*AField <= 0) return 0;
    return Largest().*AField / Smallest().*AField;
  }
  std::vector<TPoint> FPoints;
};

// The line a run of one size ends with, for the parent that ran it (see RunSizesApart).
inline void PrintFigures(double AWall, double ACPU) {
  std::printf("figures: %.17g %.17g\n", AWall, ACPU);
}

// Runs this program once per size, each in a process of its own so that no size finds what another
// left, with AOptions and ASizeOption followed by the size; passes their output on, and prints the
// growth from the "figures:" line each ends with. The exit code of the first run that failed, or 0.
// With ARounds above 1 the sizes run that many times, one after the other in turn, and the growth
// takes each size's fastest process: on a shared machine a process may run at half the speed of
// the next one with the same work, whatever its size.
inline int RunSizesApart(const char* ASizeOption, std::vector<int> ASizes,
                         const std::vector<std::string>& AOptions, const char* AWhat,
                         const char* AUnit, const char* ATarget = nullptr, int ARounds = 1) {
  std::sort(ASizes.begin(), ASizes.end());
  const int rounds = std::max(ARounds, 1);
  std::vector<double> bestWall(ASizes.size(), 1e300), bestCPU(ASizes.size(), 1e300);
  for (std::size_t run = 0; run < std::size_t(rounds) * ASizes.size(); ++run) {
    const std::size_t s = run % ASizes.size();
    const int size = ASizes[s];
    std::vector<std::string> arguments{"/proc/self/exe"};
    arguments.insert(arguments.end(), AOptions.begin(), AOptions.end());
    arguments.push_back(std::string(ASizeOption) + std::to_string(size));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    int channel[2];
    if (pipe(channel) != 0) return 1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      dup2(channel[1], STDOUT_FILENO);
      close(channel[0]);
      close(channel[1]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(channel[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) != 0;) {
      if (got < 0) {
        if (errno == EINTR) continue;
        break;
      }
      output.append(buffer, std::size_t(got));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::fputs(output.c_str(), stdout);
    std::fflush(stdout);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (code != 0) return code;
    const std::size_t at = output.rfind("figures: ");
    double wall = 0, cpu = 0;
    if (at == std::string::npos ||
        std::sscanf(output.c_str() + at, "figures: %lf %lf", &wall, &cpu) != 2) {
      std::fprintf(stderr, "no figures from the run at %d\n", size);
      return 1;
    }
    bestWall[s] = std::min(bestWall[s], wall);
    bestCPU[s] = std::min(bestCPU[s], cpu);
  }
  TGrowth growth;
  for (std::size_t s = 0; s < ASizes.size(); ++s)
    growth.Add(ASizes[s], bestWall[s], bestCPU[s]);
  if (rounds > 1) std::printf("fastest of %d processes per size, run in turn:\n", rounds);
  growth.Print(AWhat, AUnit, ATarget);
  return 0;
}
