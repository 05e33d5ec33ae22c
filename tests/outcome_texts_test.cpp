// SPDX-License-Identifier: GPL-3.0-or-later
// The words that end an operation, as both front ends show them: a
// communication failure says what it left in the radio, and an
// identification that got no answer says so in words of its own.

#include <gtest/gtest.h>

#include "app/common/dialog_texts.h"

namespace {

TEST(OutcomeTexts, ACommunicationFailureSaysWhatItLeftInTheRadio) {
  const std::string noVersion = NoVersionReplyText();
  const struct {
    const char* what;
    Mode mode;
    bool answered;
    LeftInRadio left;
    std::string text;
    std::optional<std::string_view> advice;
  } cases[] = {
      {"an update that stopped answering after its erase", Mode::Program, true, LeftInRadio::PartlyProgrammed,
       std::string(kCommFailureText), std::nullopt},
      {"an update that stopped before anything was written", Mode::Program, true, LeftInRadio::AsItWas,
       std::string(kCommFailureUntouchedText), std::nullopt},
      {"a radio that never answered", Mode::Program, false, LeftInRadio::AsItWas,
       std::string(kCommFailureUntouchedText), kNoAnswerText},
      {"a verify, which writes nothing", Mode::Verify, true, LeftInRadio::AsItWas,
       std::string(kCommFailureUntouchedText), std::nullopt},
      {"a test run after its erase", Mode::Test, true, LeftInRadio::Erased, std::string(kCommFailureText),
       std::nullopt},
      // Its own words say what to check: no advice to run an identification.
      {"an identification", Mode::Identify, false, LeftInRadio::AsItWas, noVersion, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SessionResult result;
    result.outcome = Outcome::CommFailure;
    result.mode = c.mode;
    result.radioAnswered = c.answered;
    result.left = c.left;
    EXPECT_EQ(OutcomeDialog(result), kDialogCommFailure);
    EXPECT_EQ(OutcomeText(result), c.text);
    EXPECT_EQ(OutcomeAdvice(result), c.advice);
  }
}

TEST(OutcomeTexts, OtherOutcomesKeepTheirDialogsText) {
  SessionResult result;
  result.outcome = Outcome::Completed;
  result.left = LeftInRadio::PartlyProgrammed;
  EXPECT_EQ(OutcomeText(result), kUpdateDoneText);
  result.failed = true;
  EXPECT_EQ(OutcomeText(result), kUpdateFailedText);
  result.outcome = Outcome::ModelRefused;  // its message has said it all
  EXPECT_EQ(OutcomeText(result), "");
}

TEST(OutcomeTexts, NoVersionReplyNamesWhereItWasAsked) {
  EXPECT_EQ(NoVersionReplyText("ttyUSB0"),
            "No answer from the radio on ttyUSB0 that reads as its version: check that it is on, the cable or "
            "network, the port and, over UDP, the address, port and passcode.");
  EXPECT_EQ(NoVersionReplyText().rfind("No answer from the radio that reads as its version: ", 0), 0u);
}

}  // namespace
