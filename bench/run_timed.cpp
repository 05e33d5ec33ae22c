// SPDX-License-Identifier: GPL-3.0-or-later
// run-timed: runs commands side by side and measures each run as a whole
// process: wall time, processor time (user and system) and peak resident
// memory, the "Maximum resident set size" that /usr/bin/time -v reports
// (both take it from wait4). The runs of the commands take turns, so that a
// change in the machine's load meets all of them alike.
//
//   run-timed [--runs N] [--warmup N] CMD [ARGS...] [--vs CMD [ARGS...]]...
//
// One line per command, in the order given:
//   MEDIAN_WALL_MS BEST_WALL_MS MEDIAN_CPU_MS PEAK_RSS_KB LAST_EXIT_STATUS
// The commands' own output goes to /dev/null; their exit status is reported,
// not judged.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: run-timed [--runs N] [--warmup N] CMD [ARGS...] [--vs CMD [ARGS...]]...\n";
constexpr int kExecFailed = 127;
constexpr int kMaxRuns = 1000;

struct Measure {
  double wallMs = 0;
  double cpuMs = 0;
  long peakKb = 0;
  int status = 0;
};

struct Command {
  std::vector<std::string> argv;
  std::vector<Measure> runs;
};

double Milliseconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

bool Run(const Command& command, Measure& measure) {
  std::vector<char*> argv;
  for (const std::string& arg : command.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(kExecFailed);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return false;
  const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
  measure.wallMs = wall.count();
  measure.cpuMs = Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
  measure.peakKb = usage.ru_maxrss;
  measure.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return measure.status != kExecFailed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool ParseCount(std::string_view text, int low, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= kMaxRuns;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  int runs = 5;
  int warmup = 1;
  std::size_t i = 0;
  for (; i + 1 < args.size(); i += 2) {
    if (args[i] == "--runs") {
      if (!ParseCount(args[i + 1], 1, runs)) break;
    } else if (args[i] == "--warmup") {
      if (!ParseCount(args[i + 1], 0, warmup)) break;
    } else {
      break;
    }
  }
  std::vector<Command> commands(1);
  for (; i < args.size(); ++i) {
    if (args[i] == "--vs")
      commands.emplace_back();
    else
      commands.back().argv.emplace_back(args[i]);
  }
  if (std::any_of(commands.begin(), commands.end(), [](const Command& c) { return c.argv.empty(); })) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (int round = 0; round < warmup + runs; ++round) {
    for (Command& command : commands) {
      Measure measure;
      if (!Run(command, measure)) {
        std::fprintf(stderr, "run-timed: cannot run %s\n", command.argv[0].c_str());
        return 1;
      }
      if (round >= warmup) command.runs.push_back(measure);
    }
  }
  for (const Command& command : commands) {
    std::vector<double> wall;
    std::vector<double> cpu;
    long peak = 0;
    for (const Measure& m : command.runs) {
      wall.push_back(m.wallMs);
      cpu.push_back(m.cpuMs);
      peak = std::max(peak, m.peakKb);
    }
    std::printf("%.2f %.2f %.2f %ld %d\n", Median(wall), *std::min_element(wall.begin(), wall.end()), Median(cpu), peak,
                command.runs.back().status);
  }
  return 0;
}
