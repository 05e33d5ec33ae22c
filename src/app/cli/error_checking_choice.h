// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a run of ruf-flash checks the radio's answers, where that came
// from, and the texts that say so when it does not.

#include <cstdint>
#include <string>

#include "engine/session_events.h"

// What turned error checking off, so that the texts name the one thing to
// change back.
enum class ErrorCheckingSource {
  Option,        // --ignore-errors or --check-errors
  SettingsFile,  // STOP ON ERRORS in update.ini
};

struct ErrorCheckingChoice {
  ErrorChecking checking = ErrorChecking::Checked;
  ErrorCheckingSource source = ErrorCheckingSource::SettingsFile;
  std::int32_t stopOnErrors = 0;  // the number update.ini or the option stands for
};

// The first line on standard error of a run with error checking off.
std::string ErrorCheckingOffWarning(const ErrorCheckingChoice& choice);
// A refusal of what needs error checking while it is off; what names it:
// "Verifying", "--slot".
std::string NeedsErrorCheckingText(const std::string& what, const ErrorCheckingChoice& choice);
