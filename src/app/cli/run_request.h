// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a run of ruf-flash on radios asks for, read once from the command line
// and update.ini: the request each radio's session gets, the radios, and
// where the error checking came from. The operation's policy decides the
// rest.

#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli_options.h"
#include "app/cli/error_checking_choice.h"
#include "engine/session_events.h"
#include "settings/settings.h"

struct RunRequest {
  // The link is update.ini's with the options' passcode and local address;
  // each radio's own interface and address go in as it starts.
  FlashRequest request;
  // In the order given; update.ini's one radio when none is named.
  std::vector<RadioTarget> radios;
  ErrorCheckingChoice errorChecking;
  std::optional<int> slot;  // 1..6, -1 for cancel
  std::string fileAsGiven;  // for the words of a refusal
  bool json = false;
  Verbosity verbosity = Verbosity::Normal;
};

RunRequest ReadRunRequest(const CliOptions& options, const Settings& settings);
