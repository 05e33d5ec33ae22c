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

namespace {

// The window's last line of an operation: how it ended and why, in one
// sentence, the counts grouped as a person reads them.
TEST(OutcomeTexts, EndingSentenceSaysHowAndWhy) {
  const struct {
    Mode mode;
    EndCause cause;
    int silentLine;
    int errors;
    std::string detail;
    const char* sentence;
  } cases[] = {
      {Mode::Program, EndCause::Completed, 0, 0, "", "Update succeeded: the radio confirmed every record."},
      {Mode::Verify, EndCause::Completed, 0, 0, "", "Verify succeeded: the radio's flash holds the file."},
      {Mode::Program, EndCause::RadioSilent, 1204, 0, "",
       "Update failed: the radio stopped answering after line 1,204 of 3,002 (8 tries)."},
      {Mode::Program, EndCause::RadioSilent, 0, 0, "",
       "Update failed: the radio stopped answering before the file's first line (8 tries)."},
      {Mode::Program, EndCause::LinkLost, 0, 0, "No such device",
       "Update failed: the connection to the radio closed (No such device)."},
      {Mode::Program, EndCause::RecordsGivenUp, 0, 1500, "", "Update failed: the radio did not take 1,500 records."},
      {Mode::Verify, EndCause::FlashDiffers, 0, 3, "", "Verify failed: 3 records differ from the file."},
      {Mode::Verify, EndCause::FlashDiffers, 0, 1, "", "Verify failed: 1 record differs from the file."},
      {Mode::Program, EndCause::FileRefused, 0, 0, "The file cannot be opened: it does not exist",
       "Update refused: The file cannot be opened: it does not exist"},
      {Mode::Program, EndCause::ErrorsIgnored, 0, 0, "", "Update done with error checking off: nothing was judged."},
      {Mode::Test, EndCause::TestRun, 0, 0, "", "Test run done: no answer was judged."},
  };
  for (const auto& c : cases) {
    SessionResult result;
    result.mode = c.mode;
    result.cause = c.cause;
    result.silentLine = c.silentLine;
    result.tries = 8;
    result.checksumErrors = c.errors;
    result.causeDetail = c.detail;
    EXPECT_EQ(EndingSentence(result, 3002), c.sentence);
  }
}

// The verify that reads an update back ends the update: success says both
// halves, and a failure names the half that failed. The box and the command
// line's words follow from the same result.
TEST(OutcomeTexts, AnUpdateReadBackEndsAsBothHalves) {
  const struct {
    Outcome outcome;
    EndCause cause;
    int errors;
    const char* sentence;
    std::optional<int> dialog;
  } cases[] = {
      {Outcome::Completed, EndCause::Completed, 0, "Update succeeded and verified: the radio's flash holds the file.",
       kDialogUpdateDone},
      {Outcome::Completed, EndCause::FlashDiffers, 2,
       "The verify after the update failed: 2 records differ from the file.", kDialogVerifyFailed},
      {Outcome::CommFailure, EndCause::NoVersionReply, 0,
       "The verify after the update failed: the radio never answered.", kDialogCommFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    SessionResult result;
    result.outcome = c.outcome;
    result.mode = Mode::Verify;
    result.followsProgram = true;
    result.cause = c.cause;
    result.checksumErrors = c.errors;
    result.failed = c.errors > 0;
    result.radioAnswered = c.outcome == Outcome::Completed;
    EXPECT_EQ(EndingSentence(result, 57), c.sentence);
    EXPECT_EQ(OutcomeDialog(result), c.dialog);
    // The flash was written: a silent verify never says it is as it was, nor
    // sends the person to the cable as a radio that never answered would.
    if (c.outcome == Outcome::CommFailure) {
      EXPECT_EQ(OutcomeText(result), kVerifyUnansweredText);
      EXPECT_EQ(OutcomeAdvice(result), std::nullopt);
    }
  }
}

}  // namespace
