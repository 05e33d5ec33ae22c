#include "app/cli/error_checking_choice.h"

#include <cctype>

#include "base/text.h"

namespace {

std::string WhyOff(const ErrorCheckingChoice& choice) {
  switch (choice.source) {
    case ErrorCheckingSource::Option:
      return "--ignore-errors";
    case ErrorCheckingSource::SettingsFile:
      return Format("update.ini has STOP ON ERRORS=%d", choice.stopOnErrors);
    case ErrorCheckingSource::TestDefault:
      break;
  }
  return "update.ini has STOP ON ERRORS=1, or there is no update.ini";
}

std::string HowToTurnOn(const ErrorCheckingChoice& choice) {
  switch (choice.source) {
    case ErrorCheckingSource::Option:
      return "leave out --ignore-errors";
    case ErrorCheckingSource::SettingsFile:
      return "add --check-errors, or set STOP ON ERRORS=0 in update.ini";
    case ErrorCheckingSource::TestDefault:
      break;
  }
  return "add --check-errors";
}

std::string Capitalized(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

Settings CommandLineDefaults(CliCommand command) {
  Settings defaults;
  if (command == CliCommand::Program || command == CliCommand::Verify) defaults.stopOnErrors = kStopOnErrorsChecked;
  return defaults;
}

ErrorCheckingChoice ChooseErrorChecking(const CliOptions& options, const Settings& settings) {
  if (options.ignoreErrors)
    return {ErrorCheckingOf(*options.ignoreErrors), ErrorCheckingSource::Option, *options.ignoreErrors};
  // A program or verify run is off only by the file's own key; a test run
  // may be off by the default the key stands for.
  const bool testRun = options.command == CliCommand::Test;
  return {settings.Checking(), testRun ? ErrorCheckingSource::TestDefault : ErrorCheckingSource::SettingsFile,
          settings.stopOnErrors};
}

std::string ErrorCheckingOffWarning(const ErrorCheckingChoice& choice) {
  return "Error checking is off (" + WhyOff(choice) +
         "): the radio's model and every answer go unchecked and the result cannot be judged. " +
         Capitalized(HowToTurnOn(choice)) + " to have them checked.";
}

std::string NeedsErrorCheckingText(const std::string& what, const ErrorCheckingChoice& choice) {
  return what + " needs error checking, and it is off (" + WhyOff(choice) + "): " + HowToTurnOn(choice) + ".";
}
