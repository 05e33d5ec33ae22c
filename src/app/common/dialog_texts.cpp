// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/dialog_texts.h"

#include "base/text.h"
#include "engine/failed_ranges.h"

std::optional<int> OutcomeDialog(const SessionResult& result) {
  switch (result.outcome) {
    case Outcome::Completed:
      // A completed operation that was not judged gets dialog 120 in any mode, before the mode is
      // looked at.
      if (!result.judged) return kDialogNoErrorCheck;
      if (result.mode == Mode::Program) return result.Succeeded() ? kDialogUpdateDone : kDialogUpdateFailed;
      // An update read back ends as an update does when its flash holds the file.
      if (result.mode == Mode::Verify && result.followsProgram && result.Succeeded()) return kDialogUpdateDone;
      // A verify after an update that failed falls through to here and gets the verify-failed
      // dialog.
      if (result.mode == Mode::Verify) return result.Succeeded() ? kDialogVerifyDone : kDialogVerifyFailed;
      // A judged Test or Identify that completed ends without a dialog.
      return std::nullopt;
    case Outcome::CommFailure:
      return kDialogCommFailure;
    default:
      // Every outcome other than Completed and CommFailure ends without a dialog.
      return std::nullopt;
  }
}

std::string NoVersionReplyText(std::string_view radio) {
  // An empty radio leaves out the " on ..." part: "ttyUSB0" gives "No answer from the radio on
  // ttyUSB0 that reads as its version: ...".
  return "No answer from the radio" + (radio.empty() ? std::string() : " on " + std::string(radio)) +
         " that reads as its version: check that it is on, the cable or network, the port and, over UDP, the "
         "address, port and passcode.";
}

std::string OutcomeText(const SessionResult& result) {
  const std::optional<int> dialog = OutcomeDialog(result);
  if (!dialog) return {};
  // Only dialog 113 has texts of its own, checked in order: an identification first, then a verify
  // after an update, then a flash left as it was; any other case keeps 113's resource text.
  if (*dialog == kDialogCommFailure) {
    if (result.mode == Mode::Identify) return NoVersionReplyText();
    if (result.followsProgram) return std::string(kVerifyUnansweredText);
    if (result.left == LeftInRadio::AsItWas) return std::string(kCommFailureUntouchedText);
  }
  return std::string(DialogTextOf(*dialog).text);
}

std::optional<std::string_view> OutcomeAdvice(const SessionResult& result) {
  // Advice comes only for a communication failure where the radio never answered, in an operation
  // other than an identification or the verify after an update.
  if (result.outcome == Outcome::CommFailure && !result.radioAnswered && result.mode != Mode::Identify &&
      !result.followsProgram)
    return kNoAnswerText;
  return std::nullopt;
}

std::string SettingsNotReadText(const std::filesystem::path& path, std::error_code error) {
  // The path is escaped, since a path may hold control characters that would reach the terminal or
  // the log.
  return EscapeControlCharacters(path.string()) + " is not read (" + error.message() + "): the defaults are used.";
}

std::string SettingsNotSavedText(const std::filesystem::path& path, std::error_code error) {
  return "The settings cannot be saved to " + EscapeControlCharacters(path.string()) + " (" + error.message() +
         "): the port, the radio's address and error checking chosen in this run are lost.";
}

std::string StoppedText(std::string_view what, LeftInRadio left) {
  // LeftInRadio::AsItWas breaks out to the shared sentence after the switch, which also serves any
  // value outside the named ones.
  std::string text(what);
  switch (left) {
    case LeftInRadio::PartlyProgrammed:
      return text + " while the radio was being erased and programmed: it may not start until it is programmed again.";
    case LeftInRadio::Erased:
      return text + " after the radio's program area was erased: it may not start until it is programmed again.";
    case LeftInRadio::Programmed:
      return text +
             " while the update was being verified: the radio was programmed, but its flash was not read "
             "back to the end.";
    case LeftInRadio::AsItWas:
      break;
  }
  return text + " before anything was written: the radio's flash is as it was.";
}

std::string IdentifiedRadioText(const RadioIdentified& radio) {
  // The name is the model table's, as the status bar shows it.
  std::string text = !radio.modelName.empty()
                         ? radio.modelName
                         : Format("Radio model %d: a model this program does not know", radio.model);
  // The DSP version is split into thousands and a remainder padded to three digits: 2045 gives
  // "2.045", 2005 gives "2.005".
  text += Format("\r\nDSP version %u.%03u", radio.dspVersion / 1000, radio.dspVersion % 1000);
  // Lines are joined with "\r\n", the same line break as the texts around them.
  text += radio.extendedMemory ? "\r\nExtended memory: yes, six stored programs" : "\r\nExtended memory: no";
  return text;
}

std::string FailedRangesLogText(const SessionResult& result) {
  if (result.failedRecords.empty()) return {};
  // Only Verify takes the "differs" heading; every other mode takes the "did not take" one.
  std::string text = result.mode == Mode::Verify ? "\r\n The radio's flash differs from the file at:\r\n"
                                                 : "\r\n The radio did not take the file's records for:\r\n";
  // The records are merged into ranges first, and each range goes on a line of its own, indented
  // three spaces.
  for (const std::string& range : DescribeFailedRanges(MergeFailedRecords(result.failedRecords)))
    text += "   " + range + "\r\n";
  return text;
}

namespace {

// 1204 as "1,204": a person reads a long count more easily in groups.
std::string Grouped(std::int64_t number) {
  // The sign is set aside, so that the commas count digits only; they go in from the right every
  // three digits: "1234567" takes a comma at 4, then at 1, giving "1,234,567".
  std::string digits = std::to_string(number < 0 ? -number : number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return (number < 0 ? "-" : "") + digits;
}

std::string_view OperationWord(Mode mode) {
  switch (mode) {
    case Mode::Program:
      return "Update";
    case Mode::Verify:
      return "Verify";
    case Mode::Test:
      return "Test run";
    case Mode::Identify:
      return "Identification";
  }
  // Reached only for a Mode value outside the four named.
  return "Update";
}

}  // namespace

std::string EndingSentence(const SessionResult& result, std::int32_t totalLines) {
  // The verify after an update is named as such, whatever its mode.
  const std::string what = result.followsProgram ? "The verify after the update"
                                                 : std::string(OperationWord(result.mode));
  // One gives "1 record"; any other count is plural and grouped: 1204 gives "1,204 records".
  const bool one = result.checksumErrors == 1;
  const std::string records = Grouped(result.checksumErrors) + (one ? " record" : " records");
  switch (result.cause) {
    case EndCause::Completed:
      // A completed verify after an update speaks for both halves, the programming and the
      // read-back.
      if (result.followsProgram) return "Update succeeded and verified: the radio's flash holds the file.";
      return what + (result.mode == Mode::Verify ? " succeeded: the radio's flash holds the file."
                                                 : " succeeded: the radio confirmed every record.");
    case EndCause::Identified:
      return what + " succeeded.";
    case EndCause::FileRefused:
    case EndCause::LinkNotOpened:
      return what + " refused: " + result.causeDetail;
    case EndCause::OtherModel:
      return what + " refused: the file is for another model than the radio.";
    case EndCause::UnknownModel:
      return what + " refused: the radio named a model this program does not know.";
    case EndCause::SlotNotChosen:
      return what + " cancelled: no stored program was chosen.";
    case EndCause::NoVersionReply:
      if (!result.causeDetail.empty()) return what + " failed: the radio never answered: " + result.causeDetail + ".";
      return what + " failed: the radio never answered.";
    case EndCause::RadioSilent:
      if (result.silentLine == 0)
        return Format("%s failed: the radio stopped answering before the file's first line (%d tries).", what.c_str(),
                      result.tries);
      return Format("%s failed: the radio stopped answering after line %s of %s (%d tries).", what.c_str(),
                    Grouped(result.silentLine).c_str(), Grouped(totalLines).c_str(), result.tries);
    case EndCause::RadioRestarted:
      return what + " failed: the radio restarted half-way.";
    case EndCause::LinkLost:
      return what + " failed: the connection to the radio closed (" + result.causeDetail + ").";
    case EndCause::RecordsGivenUp:
      return what + " failed: the radio did not take " + records + ".";
    case EndCause::FlashDiffers:
      return what + " failed: " + records + (one ? " differs" : " differ") + " from the file.";
    case EndCause::FileFailed:
      return what + " failed: " + result.causeDetail;
    case EndCause::Interrupted:
      return what + " stopped: " + result.causeDetail;
    case EndCause::TestRun:
      return what + " done: no answer was judged.";
    case EndCause::ErrorsIgnored:
      return what + " done with error checking off: nothing was judged.";
  }
  // Reached only for a cause outside the enumerators.
  return what + " ended.";
}

std::string OutcomeWord(const SessionResult& result) {
  if (result.followsProgram) {
    if (result.cause == EndCause::Completed) return "programmed and verified";
    // The verify half's word comes from a copy with followsProgram cleared, which ends the
    // recursion after one step: FlashDiffers gives "programmed, verify differs".
    SessionResult verifyHalf = result;
    verifyHalf.followsProgram = false;
    return "programmed, verify " + OutcomeWord(verifyHalf);
  }
  switch (result.cause) {
    case EndCause::Completed:
      // A completed operation reads "programmed" in any mode but Verify.
      return result.mode == Mode::Verify ? "verified" : "programmed";
    case EndCause::Identified:
      return "identified";
    case EndCause::FileRefused:
    case EndCause::LinkNotOpened:
      return "refused";
    case EndCause::OtherModel:
      return "wrong model";
    case EndCause::UnknownModel:
      return "unknown model";
    case EndCause::SlotNotChosen:
      return "no slot chosen";
    case EndCause::NoVersionReply:
      return "no answer";
    case EndCause::RadioSilent:
      return result.silentLine > 0 ? Format("silent at line %d", result.silentLine) : "stopped answering";
    case EndCause::RadioRestarted:
      return "restarted";
    case EndCause::LinkLost:
      return "link lost";
    case EndCause::RecordsGivenUp:
      return "failed";
    case EndCause::FlashDiffers:
      return "differs";
    case EndCause::FileFailed:
      // A test run's file failure reads "damaged file"; any other mode's reads "file failed".
      return result.mode == Mode::Test ? "damaged file" : "file failed";
    case EndCause::Interrupted:
      return "interrupted";
    case EndCause::TestRun:
      return "sent (test)";
    case EndCause::ErrorsIgnored:
      return "sent, unjudged";
  }
  // Reached only for a cause outside the enumerators.
  return "refused";
}
