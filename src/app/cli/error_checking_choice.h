#pragma once
// Whether a run of ruf-flash checks the radio's answers, where that came
// from, and the texts that say so when it does not.

#include <string>

#include "app/cli/cli_options.h"
#include "engine/session_events.h"
#include "settings/settings.h"

// What turned error checking off, so that the texts name the one thing to
// change back.
enum class ErrorCheckingSource {
  Option,        // --ignore-errors or --check-errors
  SettingsFile,  // STOP ON ERRORS in update.ini
};

struct ErrorCheckingChoice {
  ErrorChecking checking;
  ErrorCheckingSource source;
  std::int32_t stopOnErrors;  // the number update.ini or the option stands for
};

// The options win over update.ini, whose missing key means checked.
ErrorCheckingChoice ChooseErrorChecking(const CliOptions& options, const Settings& settings);

// The first line on standard error of a run with error checking off.
std::string ErrorCheckingOffWarning(const ErrorCheckingChoice& choice);
// A refusal of what needs error checking while it is off; what names it:
// "Verifying", "--slot".
std::string NeedsErrorCheckingText(const std::string& what, const ErrorCheckingChoice& choice);
