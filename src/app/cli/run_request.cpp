// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/run_request.h"

#include <filesystem>

#include "app/cli/radio_targets.h"

namespace {

Mode ModeOf(CliCommand command) {
  switch (command) {
    case CliCommand::Program:
      return Mode::Program;
    case CliCommand::Verify:
      return Mode::Verify;
    case CliCommand::Identify:
      return Mode::Identify;
    // Every command other than program, verify and identify reads as Test; main handles help,
    // version, check and ports itself before it runs on radios.
    default:
      return Mode::Test;
  }
}

// The options win over update.ini, whose missing key means checked.
ErrorCheckingChoice ChooseErrorChecking(const CliOptions& options, const Settings& settings) {
  // An option given either way wins over update.ini; the value each source gave is kept beside the
  // checking and its source.
  if (options.ignoreErrors)
    return {ErrorCheckingOf(*options.ignoreErrors), ErrorCheckingSource::Option, *options.ignoreErrors};
  return {settings.Checking(), ErrorCheckingSource::SettingsFile, settings.stopOnErrors};
}

}  // namespace

RunRequest ReadRunRequest(const CliOptions& options, const Settings& settings) {
  RunRequest run;
  run.request.mode = ModeOf(options.command);
  std::error_code ec;
  // Identify reads no file, so its path stays empty; when absolute() fails it sets ec and the path
  // comes back empty.
  if (run.request.mode != Mode::Identify) run.request.filePath = std::filesystem::absolute(options.file, ec).string();
  run.errorChecking = ChooseErrorChecking(options, settings);
  run.request.errorChecking = run.errorChecking.checking;
  run.request.verifyAfterProgram = !options.noVerify;
  run.request.link = settings.Link();
  if (options.passcode) run.request.link.passcode = *options.passcode;
  if (options.bindAddress) run.request.link.bindAddress = *options.bindAddress;
  // With no radio named, the one target is update.ini's link, the same link the request carries,
  // so the passcode and local address options reach every radio either way.
  run.radios = options.radios.empty() ? std::vector<RadioTarget>{TargetOf(settings.Link())} : options.radios;
  run.slot = options.slot;
  run.fileAsGiven = options.file;
  run.json = options.json;
  run.verbosity = options.verbosity;
  return run;
}
