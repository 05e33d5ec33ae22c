// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The exit statuses of ruf-flash, and which one a run of several radios ends
// with.

#include <optional>
#include <span>

#include "engine/session_events.h"

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFlashFailed = 1,
  kExitCommFailure = 2,
  kExitRefused = 3,
  kExitUnjudged = 4,
  kExitUsage = 64,
  kExitInterrupted = 130,
};

// The exit status of an operation's result; nullopt: it never started.
int ExitStatusOf(const std::optional<SessionResult>& result);

// The status that tells the most about what went wrong among the radios of
// one run: an interrupted run, then a radio that stopped answering half-way
// (its flash is in an unknown state), a flash that failed or differs, a
// radio that was refused (nothing was written to it), one that was flashed
// with nothing judged, and success. Success when there is none.
int WorstExitStatus(std::span<const int> statuses);
