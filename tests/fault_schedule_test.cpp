// SPDX-License-Identifier: GPL-3.0-or-later
// The session against the simulated radio over a line that misbehaves at
// random: lost, late, copied, swapped, glued, damaged and CR LF-ended
// answers, records damaged on the way, radios that restart and radios slow
// to erase, over random files. Every operation ends, and one that reports
// success leaves the simulated flash equal to the file, but in the residual
// class (fault_schedule.h), which is counted. A fixed slice of seeds runs
// here; fuzz/fault_schedules runs as many as it is asked to
// (docs/FUZZING.md).

#include <gtest/gtest.h>

#include <map>

#include "support/fault_schedule.h"
#include "support/temp_files.h"

namespace {

// Seeds 1 to 1500, in slices that run side by side.
constexpr std::uint64_t kSlices = 5;
constexpr std::uint64_t kSchedules = 300;  // in each slice

class FaultSchedules : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(FaultSchedules, NoSuccessWithAFlashThatDiffersAndNoRunWithoutEnd) {
  TempDir dir;
  std::map<std::string, int> outcomes;
  int restarted = 0;
  int violations = 0;
  int residual = 0;
  const std::uint64_t first = GetParam() * kSchedules + 1;
  for (std::uint64_t seed = first; seed < first + kSchedules; ++seed) {
    const ScheduleRun run = RunFaultSchedule(seed, dir.path());
    ++outcomes[run.outcome];
    restarted += run.restarted;
    if (run.residual) {
      ++residual;
      continue;
    }
    if (!run.violation.empty() && ++violations <= 5)
      ADD_FAILURE() << "seed " << seed << ": " << run.violation << "\n  " << run.schedule << "\n  outcome "
                    << run.outcome << "\n  replay: fault_schedules --seed " << seed << " --trace";
  }
  EXPECT_EQ(violations, 0);
  // The slice reaches what it is for: successes under faults, failures of
  // every kind, and radios that restart.
  EXPECT_GT(outcomes["program succeeded"], static_cast<int>(kSchedules) / 4);
  EXPECT_GT(outcomes["verify succeeded"], 0);
  EXPECT_GT(outcomes["verify failed"], 0);
  EXPECT_GT(outcomes["comm failure"], 0);
  EXPECT_GT(restarted, 0);
  for (const auto& [outcome, count] : outcomes) std::printf("%6d %s\n", count, outcome.c_str());
  std::printf("%6d in the residual class\n", residual);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FaultSchedules, ::testing::Range<std::uint64_t>(0, kSlices));

}  // namespace
