// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's dialogs: their resource ids and texts, and which one shows
// the result of an operation. Both front ends show them: the window as
// dialogs, the command line as lines.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/session_events.h"

enum DialogResource : int {
  kDialogCommFailure = 113,
  kDialogUpdateDone = 117,
  kDialogVerifyDone = 118,
  kDialogNoErrorCheck = 120,
  kDialogVerifyFailed = 121,
  kDialogUpdateFailed = 122,
  kDialogSetup = 123,
  kDialogAbout = 124,
  kDialogPersonality = 128,
};

inline constexpr std::string_view kCommFailureText =
    "Communication with the radio has failed. Since a programming operation was interrupted the radio may not "
    "function properly. Check for proper power and interface connections. Cycle the power on the radio and retry "
    "the programming operation.";
inline constexpr std::string_view kUpdateDoneText = "Flash Update Successfuly Completed !";
inline constexpr std::string_view kVerifyDoneText = "File and Firmware Sucessfully Verified";
inline constexpr std::string_view kNoErrorCheckText =
    "File Processing Complete! \r\n\r\nThere is no way to determine if Flash Updating was successful because error "
    "checking was turned off.";
inline constexpr std::string_view kVerifyFailedText =
    "The selected file does not match the contents of the radio's Flash Memory system. You may be using the wrong "
    "RUF file for comparison. Cycle the power on the radio and confirm the firmware revision and try again. You may "
    "want to reprogram and reverify.";
inline constexpr std::string_view kUpdateFailedText =
    "Unable to update the radio's Flash Memory with the selected file. Confirm that the radio is connected and "
    "powered and that the update file is a valid Rom Update File (RUF) for this radio.";
inline constexpr std::string_view kPersonalityText =
    "The Merrow with Extended Memory can store multiple radio programs onboard the radio. Please select which memory "
    "location you would like to use to store this program. Or you can press CANCEL to abort this update.";

// Every dialog's caption is the program's name, which only the window knows;
// what tells the dialogs apart is their text.
struct DialogText {
  std::string_view text;
};

constexpr DialogText DialogTextOf(int resourceId) {
  switch (resourceId) {
    case kDialogCommFailure:
      return {kCommFailureText};
    case kDialogUpdateDone:
      return {kUpdateDoneText};
    case kDialogVerifyDone:
      return {kVerifyDoneText};
    case kDialogNoErrorCheck:
      return {kNoErrorCheckText};
    case kDialogVerifyFailed:
      return {kVerifyFailedText};
    case kDialogUpdateFailed:
      return {kUpdateFailedText};
    case kDialogPersonality:
      return {kPersonalityText};
    default:
      return {""};
  }
}

// The dialog that ends an operation with this result, if any: none for a
// test run, nor for an operation that was refused or stopped (its message has
// been shown already).
std::optional<int> OutcomeDialog(const SessionResult& result);

// In place of 113's text when nothing that writes reached the radio: that
// text tells of an interrupted programming operation, and of a radio that may
// not work, where the radio's flash is as it was.
inline constexpr std::string_view kCommFailureUntouchedText =
    "Communication with the radio has failed before anything was written to it: the radio's flash is as it was. "
    "Check for proper power and interface connections. Cycle the power on the radio and retry the operation.";

// In place of 113's text when the update succeeded and its verify got no
// answer: the flash was written, but nothing proves it holds the file.
inline constexpr std::string_view kVerifyUnansweredText =
    "The radio was programmed, but the verify after it got no answer: its flash was not read back. Check for "
    "proper power and interface connections, cycle the power on the radio and verify it again.";

// What an identification that got no version reply says: it sent nothing but
// the question. radio, when given, names where it was asked ("ttyUSB0").
std::string NoVersionReplyText(std::string_view radio = {});

// The words of the dialog that ends an operation with this result (see
// OutcomeDialog): its resource's text, but words of their own for a
// communication failure that left the flash as it was, and for an
// identification that got no answer. Empty when no dialog ends it.
std::string OutcomeText(const SessionResult& result);

// Said before the communication failure when the radio never answered the
// version query: the operation never began, whatever that text says of an
// interrupted one.
inline constexpr std::string_view kNoAnswerText =
    "The radio did not answer: check its power, the cable and the port (ruf-flash identify); over UDP, the "
    "passcode.";

// What to do first after this result, said before its dialog's text: none
// when the dialog says it all, as an identification's does.
std::optional<std::string_view> OutcomeAdvice(const SessionResult& result);

// Why the settings file was passed over: the defaults stand in for it, and
// the file is never replaced.
std::string SettingsNotReadText(const std::filesystem::path& path, std::error_code error);

// Why the settings of this run were not kept: the file and the system's reason.
std::string SettingsNotSavedText(const std::filesystem::path& path, std::error_code error);

// Asked before the window closes while an update rewrites the flash.
inline constexpr std::string_view kCloseDuringUpdateText =
    "An update is running. Closing now stops it and may leave the radio without a working program. Close anyway?";
// Asked before another operation takes over from such an update.
inline constexpr std::string_view kReplaceDuringUpdateText =
    "An update is running. Starting another stops it and may leave the radio without a working program. Stop the "
    "update?";
// Asked before the Stop command stops such an update.
inline constexpr std::string_view kStopDuringUpdateText =
    "An update is running. Stopping it may leave the radio without a working program. Stop the update?";

// One sentence: what stopped the operation ("Interrupted", "Stopped by the
// user") and what that left in the radio, so that the person knows whether
// it must be programmed again.
std::string StoppedText(std::string_view what, LeftInRadio left);

// What an identification found, a line each: the model, the DSP version and
// the extended memory.
std::string IdentifiedRadioText(const RadioIdentified& radio);

// The log's lines after the summary of an operation that gave records up:
// where the flash differs from the file (a verify) or what the radio did not
// take (a program), as merged address ranges with their file lines. Empty
// when no record was given up.
std::string FailedRangesLogText(const SessionResult& result);

// One plain line that says how an operation ended and why, for the end of
// the window's log: "Update failed: the radio stopped answering after line
// 1,204 of 3,002 (8 tries)." totalLines: the data lines the file has.
std::string EndingSentence(const SessionResult& result, std::int32_t totalLines);

// A word or two for how an operation ended ("programmed and verified",
// "silent at line 1204", "no answer"): the summary of several radios' row,
// and the window's status bar until the next operation.
std::string OutcomeWord(const SessionResult& result);
