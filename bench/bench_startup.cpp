// Start-up of PEMLA to its shown main window against a bare Qt window program (the peer), each
// started as a process of its own. First start: a fresh data folder each run; warm: one folder
// used again. For each it prints the wall time until the window is reported shown, the wall time
// to the end of the process and the CPU time (user and system, all threads) of the process; the
// ratios to the bare window come last.
//   bench_startup [--repeat=5] [--program=FILE] [--peer=FILE]
// Both programs report the shown window on stderr ("PEMLA start-up: main window shown after");
// PEMLA_STARTUP_TIME=quit has PEMLA close its window right after. The median of --repeat runs
// counts. Without a display the runs use Qt's offscreen platform.
// Exit code: 0 when every run showed its window and ended normally, 1 otherwise.
#include "BenchMeasures.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef PEMLA_PROGRAM
#define PEMLA_PROGRAM ""
#endif
#ifndef PEMLA_BARE_WINDOW
#define PEMLA_BARE_WINDOW ""
#endif

extern char** environ;

namespace {

constexpr const char* ShownLine = "PEMLA start-up: main window shown after";
constexpr int TimeoutSeconds = 120;

struct TRun {
  bool Ok{false};
  double ShownMs{0};
  double EndMs{0};
  double CPUMs{0};
  std::string Error;
};

double Milliseconds(const timeval& ATime) {
  return ATime.tv_sec * 1e3 + ATime.tv_usec / 1e3;
}

// Runs AProgram with AHome as PEMLA_HOME (none when empty), until it ends.
TRun RunOnce(const std::string& AProgram, const std::string& AHome) {
  TRun run;
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) {
    const std::string text = *variable;
    if (text.rfind("PEMLA_HOME=", 0) == 0 || text.rfind("PEMLA_STARTUP_TIME=", 0) == 0) continue;
    variables.push_back(text);
  }
  variables.emplace_back("PEMLA_STARTUP_TIME=quit");
  if (!AHome.empty()) variables.push_back("PEMLA_HOME=" + AHome);
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    variables.emplace_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> environment;
  for (std::string& variable : variables)
    environment.push_back(variable.data());
  environment.push_back(nullptr);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    run.Error = "no pipe";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = AProgram;
  char* arguments[] = {program.data(), nullptr};
  using TClock = std::chrono::steady_clock;
  const auto start = TClock::now();
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    run.Error = "cannot start " + AProgram + ": " + std::strerror(spawned);
    return run;
  }
  // The output is read as it comes; the report line is timed when it arrives.
  std::string output;
  bool shown = false;
  for (;;) {
    pollfd wait{pipeFds[0], POLLIN, 0};
    const double left = TimeoutSeconds * 1e3 -
                        std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    if (left <= 0 || poll(&wait, 1, int(left)) <= 0) {
      kill(pid, SIGKILL);
      run.Error = "no end within the time limit";
      break;
    }
    char buffer[4096];
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, std::size_t(got));
    if (!shown && output.find(ShownLine) != std::string::npos) {
      shown = true;
      run.ShownMs = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    }
  }
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.EndMs = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
  run.CPUMs = Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
  if (run.Error.empty() && !shown) run.Error = "no shown window reported";
  if (run.Error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    run.Error = "ended abnormally";
  run.Ok = run.Error.empty();
  if (!run.Ok)
    std::fprintf(stderr, "%s: %s\n%s", AProgram.c_str(), run.Error.c_str(), output.c_str());
  return run;
}

// The lower of the two middle values of an even count.
double LowerMedian(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[(AValues.size() - 1) / 2];
}

struct TSummary {
  double ShownMs, EndMs, CPUMs;
};

TSummary Summarize(const std::vector<TRun>& ARuns) {
  std::vector<double> shown, end, cpu;
  for (const TRun& run : ARuns) {
    shown.push_back(run.ShownMs);
    end.push_back(run.EndMs);
    cpu.push_back(run.CPUMs);
  }
  return {LowerMedian(shown), LowerMedian(end), LowerMedian(cpu)};
}

} // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  std::string program = PEMLA_PROGRAM;
  std::string peer = PEMLA_BARE_WINDOW;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--repeat=", 0) == 0) {
      repeat = std::atoi(argument.c_str() + 9);
    } else if (argument.rfind("--program=", 0) == 0) {
      program = argument.substr(10);
    } else if (argument.rfind("--peer=", 0) == 0) {
      peer = argument.substr(7);
    } else {
      std::fprintf(stderr, "unknown option %s\n", argument.c_str());
      return 1;
    }
  }
  if (repeat < 1 || program.empty() || peer.empty()) {
    std::fprintf(stderr, "--repeat needs a positive number; --program and --peer a file\n");
    return 1;
  }
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/bench_startup_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path folder = pattern;
  bool ok = true;
  std::vector<TRun> bare, first, warm;
  // One start of each beforehand, so that both programs' files are in the page cache.
  ok = RunOnce(peer, std::string()).Ok && ok;
  ok = RunOnce(program, (folder / "warm").string()).Ok && ok;
  for (int i = 0; ok && i < repeat; ++i) {
    bare.push_back(RunOnce(peer, std::string()));
    first.push_back(RunOnce(program, (folder / ("first" + std::to_string(i))).string()));
    warm.push_back(RunOnce(program, (folder / "warm").string()));
    for (const std::vector<TRun>* runs : {&bare, &first, &warm})
      ok = ok && runs->back().Ok;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (!ok) {
    std::printf("A START FAILED\n");
    return 1;
  }
  const TSummary b = Summarize(bare), f = Summarize(first), w = Summarize(warm);
  std::printf("median of %d runs      shown ms      end ms      CPU ms\n", repeat);
  for (const auto& [name, summary] :
       {std::pair{"bare Qt window", b}, {"PEMLA first start", f}, {"PEMLA warm", w}})
    std::printf("%-20s %11.1f %11.1f %11.1f\n", name, summary.ShownMs, summary.EndMs,
                summary.CPUMs);
  // Wall time to the shown window, CPU time of the whole run.
  PrintRatios("first start / bare window", f.ShownMs, f.CPUMs, b.ShownMs, b.CPUMs);
  PrintRatios("warm / bare window", w.ShownMs, w.CPUMs, b.ShownMs, b.CPUMs);
  // A start has no size to grow with; the nearest is what a fresh data folder adds.
  std::printf("growth: none, a start has one size (first start / warm: shown %.2f, CPU %.2f)\n",
              f.ShownMs / w.ShownMs, f.CPUMs / w.CPUMs);
  PrintLoad();
  return 0;
}
