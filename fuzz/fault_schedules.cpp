// SPDX-License-Identifier: GPL-3.0-or-later
// Runs random fault schedules against the session and the simulated radio,
// as many as asked, and stops at the first operation that reports success
// with a flash that differs from its file, or that never ends; such runs of
// the residual class (tests/support/fault_schedule.h) are counted instead,
// and the first seeds of them listed.
//   fault_schedules [--from SEED] [--count N]   run N schedules from SEED
//   fault_schedules --seed SEED --trace         one schedule, with its traffic log
// Exit status 0 when every schedule held, 1 otherwise.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "support/fault_schedule.h"
#include "support/temp_files.h"

int main(int argc, char** argv) {
  std::uint64_t from = 1;
  std::uint64_t count = 100000;
  bool trace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--from" && hasValue) {
      from = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--count" && hasValue) {
      count = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--seed" && hasValue) {
      from = std::strtoull(argv[++i], nullptr, 10);
      count = 1;
    } else if (arg == "--trace") {
      trace = true;
    } else {
      std::fprintf(stderr, "usage: fault_schedules [--from SEED] [--count N] | --seed SEED [--trace]\n");
      return 64;
    }
  }
  TempDir dir;
  std::map<std::string, std::uint64_t> outcomes;
  std::uint64_t restarted = 0;
  std::uint64_t residual = 0;
  std::string residualSeeds;
  const auto started = std::chrono::steady_clock::now();
  for (std::uint64_t seed = from; seed < from + count; ++seed) {
    const ScheduleRun run = RunFaultSchedule(seed, dir.path(), trace);
    ++outcomes[run.outcome];
    restarted += run.restarted;
    if (trace) std::printf("%s\n%s\n", run.schedule.c_str(), run.trace.c_str());
    if (run.residual) {
      if (++residual <= 20) residualSeeds += " " + std::to_string(seed);
      if (trace) std::printf("residual class: %s\n", run.violation.c_str());
      continue;
    }
    if (!run.violation.empty()) {
      std::printf("seed %llu: %s\n  %s\n  outcome %s\n", static_cast<unsigned long long>(seed), run.violation.c_str(),
                  run.schedule.c_str(), run.outcome.c_str());
      return 1;
    }
    const std::uint64_t done = seed - from + 1;
    if (done % 100000 == 0) std::fprintf(stderr, "%llu schedules\n", static_cast<unsigned long long>(done));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "%llu schedules from seed %llu in %.0f s, no success with a flash that differs outside the residual class, every "
      "run ended\n",
      static_cast<unsigned long long>(count), static_cast<unsigned long long>(from), seconds);
  for (const auto& [outcome, n] : outcomes)
    std::printf("%10llu %s\n", static_cast<unsigned long long>(n), outcome.c_str());
  std::printf("%10llu with a radio that restarted\n", static_cast<unsigned long long>(restarted));
  std::printf("%10llu in the residual class (a copy taken for a record's answer before the link had shown one)%s%s\n",
              static_cast<unsigned long long>(residual), residual ? ", seeds" : "", residualSeeds.c_str());
  return 0;
}
