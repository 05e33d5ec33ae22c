// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/radio_sim_process.h"

#include <signal.h>
#include <unistd.h>

#include "support/built_program.h"

namespace {
constexpr const char* kReadyPrefix = "radio-sim ready: ";
}

// The path of radio-sim in this build's output.
std::string RadioSimProcess::ProgramPath() { return BuiltProgram("tools/radio-sim"); }

// Tests can skip when radio-sim is absent or not executable.
bool RadioSimProcess::IsBuilt() { return ::access(ProgramPath().c_str(), X_OK) == 0; }

::testing::AssertionResult RadioSimProcess::Start(const std::vector<std::string>& args, std::chrono::milliseconds bound,
                                                  ChildProcess::Options options) {
  // Cleared first so that a failed start leaves no ready line from an earlier run.
  readyLine_.clear();
  std::vector<std::string> argv{ProgramPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Standard output is always buffered here, whatever options say, so that WaitForLine can find
  // the ready line.
  options.out = ChildProcess::Sink::Buffer();
  if (!process_.Start(argv, options)) return ::testing::AssertionFailure() << process_.StartError();
  // A program that ends before it is ready ends its output too: no waiting
  // for the bound then.
  const std::optional<std::string> ready = process_.WaitForLine(kReadyPrefix, bound);
  // The failure carries whatever radio-sim printed before it ended or the bound passed.
  if (!ready) return ::testing::AssertionFailure() << "radio-sim not ready; its output: " << process_.Output();
  readyLine_ = *ready;
  return ::testing::AssertionSuccess();
}

std::optional<int> RadioSimProcess::Stop(std::chrono::milliseconds bound) { return process_.Stop(SIGTERM, bound); }

// The exit status is not wanted here, only that the program is gone.
void RadioSimProcess::Kill(std::chrono::milliseconds bound) { process_.Stop(SIGKILL, bound); }
