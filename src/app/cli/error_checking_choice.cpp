// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/error_checking_choice.h"

#include <cctype>

#include "base/text.h"

namespace {

// A choice from the option names the option; from the settings file it names the value read, e.g.
// "update.ini has STOP ON ERRORS=1".
std::string WhyOff(const ErrorCheckingChoice& choice) {
  switch (choice.source) {
    case ErrorCheckingSource::Option:
      return "--ignore-errors";
    case ErrorCheckingSource::SettingsFile:
      // Falls out of the switch so that the settings-file text also covers any other source value.
      break;
  }
  return Format("update.ini has STOP ON ERRORS=%d", choice.stopOnErrors);
}

std::string HowToTurnOn(const ErrorCheckingChoice& choice) {
  switch (choice.source) {
    case ErrorCheckingSource::Option:
      return "leave out --ignore-errors";
    case ErrorCheckingSource::SettingsFile:
      break;
  }
  return "add --check-errors, or set STOP ON ERRORS=0 in update.ini";
}

// The cast to unsigned char keeps toupper defined for bytes above 127; "leave out" becomes "Leave
// out", and an empty text is returned as it is.
std::string Capitalized(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

// The advice opens a sentence here, so it is capitalized; in NeedsErrorCheckingText it follows a
// colon and stays lower case.
std::string ErrorCheckingOffWarning(const ErrorCheckingChoice& choice) {
  return "Error checking is off (" + WhyOff(choice) +
         "): the radio's model and every answer go unchecked and the result cannot be judged. " +
         Capitalized(HowToTurnOn(choice)) + " to have them checked.";
}

std::string NeedsErrorCheckingText(const std::string& what, const ErrorCheckingChoice& choice) {
  return what + " needs error checking, and it is off (" + WhyOff(choice) + "): " + HowToTurnOn(choice) + ".";
}
