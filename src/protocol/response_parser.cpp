// Interpreting the radio's replies.

#include <algorithm>
#include <optional>

#include "engine/main_window.h"
#include "ruf/ruf_line.h"
#include "protocol/reply_text.h"

std::string RenderHexUpper(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
    out += ' ';
  }
  return out;
}

namespace {

// The hexadecimal number of at most two digits after the colon of a checksum
// reply, white space before it skipped.
std::optional<std::uint8_t> ReadReplyChecksum(std::string_view text) {
  std::size_t i = 1;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  std::optional<std::uint8_t> value;
  for (std::size_t end = i + 2; i < end && i < text.size(); ++i) {
    const std::optional<std::uint8_t> digit = HexDigitValue(text[i]);
    if (!digit) break;
    value = static_cast<std::uint8_t>(value.value_or(0) << 4 | *digit);
  }
  return value;
}

enum class ReplyRule { Ready, Checksum, Refused, Accepted, LeftToTimer, Dsp, Version, Unknown };

// The first rule that matches, in this order: a text anywhere, or a first byte.
ReplyRule ClassifyReply(std::span<const std::uint8_t> reply) {
  const std::string_view text = ReplyText(reply);
  const int first = reply.empty() ? -1 : reply[0];
  if (text.find("READY") != std::string_view::npos) return ReplyRule::Ready;
  if (first == ':') return ReplyRule::Checksum;
  if (first == 'Z') return ReplyRule::Refused;
  if (first == 'E' || first == 'G' || first == 'A') return ReplyRule::Accepted;
  if (first == 'S') return ReplyRule::LeftToTimer;
  if (text.find("DSP") != std::string_view::npos) return ReplyRule::Dsp;
  if (text.find("VER") != std::string_view::npos) return ReplyRule::Version;
  return ReplyRule::Unknown;
}

}  // namespace

void CMainWindow::ParseReply(std::span<const std::uint8_t> reply) {
  UpdateSession& s = updateSession;
  s.repeatStartCommand = 0;
  // Whatever the interface, an answer means the radio is there.
  host_.KillTimer(kVersionReplyTimerId);

  const bool examine = s.mode != kModeTest && commSettings.ignoreErrors != 1;
  if (!operationRunning_ || choosingSlot_) {
    // A late reply of a stopped operation must not send anything more, nor
    // may a reply while the user still chooses the slot.
    LogReceived(RenderHexUpper(reply) + "\r");
    return;
  }
  if (!examine) {
    ContinueProcessing();
    return;
  }
  LogReceived(RenderHexUpper(reply) + "\r");

  const ReplyRule rule = ClassifyReply(reply);
  switch (rule) {
    case ReplyRule::Ready:
    case ReplyRule::Accepted:
    case ReplyRule::Dsp:
      // Only the start command, E and G are answered this way: a record is
      // never taken as written on such a reply.
      if (awaiting_ != Awaiting::GoOn) return LeaveToTimer();
      awaiting_ = Awaiting::Nothing;
      // The radio works in order: every earlier echo has come or is lost.
      s.lateEchoesExpected = 0;
      ContinueProcessing();
      break;
    case ReplyRule::Checksum:
      if (awaiting_ != Awaiting::RecordEcho) return LeaveToTimer();
      HandleChecksumReply(ReadReplyChecksum(ReplyText(reply)));
      break;
    case ReplyRule::Refused:      // the response timer leads to a resend
    case ReplyRule::LeftToTimer:
      break;
    case ReplyRule::Version:
      // Once the radio is identified a second version reply changes nothing:
      // the slot and the model are settled.
      if (awaiting_ != Awaiting::VersionReply) return LeaveToTimer();
      awaiting_ = Awaiting::Nothing;
      HandleVersionReply(reply);
      break;
    case ReplyRule::Unknown:
      LogEvent("serial response parser", " I didn't understand the response ");
      break;
  }
}

void CMainWindow::LeaveToTimer() {
  LogEvent("serial response parser", " Reply does not answer the command sent, left to the timer ");
}

void CMainWindow::HandleChecksumReply(std::optional<std::uint8_t> reported) {
  UpdateSession& s = updateSession;
  if (reported) receivedChecksum = *reported;
  const bool matches = reported && *reported == s.expectedChecksum;
  // After a resend the record before may still have echoes on their way. One
  // that cannot be told from this record's own is taken as the late one: a
  // record is never confirmed by an answer that may not be its own, and the
  // worst that follows is one more sending of it.
  if (s.lateEchoesExpected > 0 && (!matches || *reported == s.lateEchoChecksum)) {
    --s.lateEchoesExpected;
    LogEvent("serial response parser", " Late answer to the record before, ignored ");
    return;
  }
  s.lateEchoesExpected = 0;  // in order: the late ones that did not come are lost
  ++s.recordAnswers;
  // A reply without digits confirms nothing, whatever an earlier one said.
  if (matches) {
    ConfirmRecord();
    ContinueProcessing();
  } else if (++s.checksumRetries <= kMaxChecksumRetries) {
    s.resendLine = 1;
    ContinueProcessing();
  } else {
    s.resendLine = 0;
    s.checksumRetries = 0;
    ++s.checksumErrors;
    s.failureFlag = 1;
    KillResponseTimer();
    ConfirmRecord();
    ContinueProcessing();
  }
}

// The record is done with; the answers still owed to its sendings may yet
// arrive while the next record waits for its own.
void CMainWindow::ConfirmRecord() {
  UpdateSession& s = updateSession;
  awaiting_ = Awaiting::Nothing;
  s.lateEchoesExpected = std::max(0, s.recordSendings - s.recordAnswers);
  s.lateEchoChecksum = s.expectedChecksum;
}
