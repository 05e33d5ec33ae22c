// One step of a transmission: one line of the file becomes at most one radio
// command. Then the continuation that runs the steps, and the end.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "engine/flash_session.h"
#include "ruf/ruf_line.h"

namespace {

constexpr std::string_view kUnlockCommand = "UNLOCKBOOT\r";
// Only this many characters of a '#U' line are compared with the unlock word.
constexpr std::size_t kUnlockCompareLength = 9;
constexpr std::uint32_t kProgressEveryLine = 50;
constexpr std::uint32_t kProgressInterval = 10;

// The text of a line as the log and the radio see it: it ends at a zero byte.
std::string_view TextOf(std::string_view line) { return line.substr(0, line.find('\0')); }

// The command byte of data records.
std::uint8_t RecordCommandByte(Mode mode) {
  switch (mode) {
    case Mode::Program: return 'B';
    case Mode::Verify: return 'V';
    case Mode::Test: break;
  }
  return 0x99;
}

}  // namespace

FlashSession::LineResult FlashSession::ProcessLine() {
  Operation& s = *op_;
  s.responseTimeoutMs = kDefaultResponseTimeoutMs;
  s.longPeriodAsked = false;

  bool repeat = false;
  if (s.resendLine && s.repeatStartCommand) {
    s.resendLine = false;
    s.awaiting = Awaiting::GoOn;
    SendCommand("ZZ\r");
    return LineResult::Wait;
  }
  if (s.resendLine && s.awaiting == Awaiting::VersionReply) {
    // No line has been read yet: the question still open is the radio's version.
    s.resendLine = false;
    SendVersionQuery();
    return LineResult::Wait;
  }
  if (s.resendLine) {
    s.lineBuffer = s.savedLine;
    s.resendLine = false;
    // Whatever the radio made of the commands since, the next extended
    // address goes out again, so no record can land in a stale segment.
    s.segmentSent.reset();
    repeat = true;
    if (s.resendByTimer) {
      // After a silence the sending that went unanswered may still be
      // answered, late: the next one is another command to the judge, so
      // that such an answer can never be taken for it.
      s.lineKey = ++s.lastKey;
      s.restoreKey = 0;
    }
  } else {
    if (!s.file.ReadLine(s.lineBuffer)) {
      EndOfFileChecks();
      AppendLog(" End Of Code Processing, Please Standby!\r\n");
      return LineResult::EndOfFile;
    }
    if (IsDataLine(s.lineBuffer)) ++s.dataLinesRead;
    s.checksumRetries = 0;
    s.timeoutRetries = 0;
    s.lineKey = ++s.lastKey;
    s.restoreKey = 0;
  }

  if (s.linesProcessed <= kProgressEveryLine || s.linesProcessed % kProgressInterval == 0)
    ShowStatus(0, Format("%d of %d Lines Processed", static_cast<int>(s.linesProcessed), s.totalLines));

  s.savedLine = s.lineBuffer;
  const std::string_view line = s.lineBuffer;
  const auto countLine = [&] {
    if (!repeat) ++s.linesProcessed;
    observer_.OnProgress(s.linesProcessed, s.totalLines);
  };

  switch (ClassifyLine(line)) {
    case RufLineKind::IntelHex:
      countLine();
      return ProcessIntelHexLine();
    case RufLineKind::SRecordSkipped:
      return LineResult::Next;
    case RufLineKind::SRecord:
      countLine();
      return ProcessSRecordLine();
    case RufLineKind::Comment:
      AppendLog(" ");
      AppendLog(TextOf(line.substr(1)));
      return LineResult::Next;
    case RufLineKind::EraseDirective:
      countLine();
      return ProcessDirectiveLine();
    case RufLineKind::GoDirective:
      if (s.request.mode != Mode::Verify) countLine();
      return ProcessDirectiveLine();
    case RufLineKind::RawCommand:
    case RufLineKind::RadioLine:
    case RufLineKind::UnlockDirective:
    case RufLineKind::FormatVersion:
      return ProcessDirectiveLine();
    case RufLineKind::Unrecognised:
      break;
  }
  // A line that means nothing is passed over. Only the replay of the empty
  // saved line (a repeat asked for before any line was read) waits: the radio
  // has not been identified yet, so the file's first record must not follow.
  return repeat && line.empty() ? LineResult::Wait : LineResult::Next;
}

void FlashSession::EndOfFileChecks() {
  Operation& s = *op_;
  // A file that stops reading half-way, or that changed since it was
  // counted, was not all sent: never a success.
  if (const int error = s.file.ReadError()) {
    s.failureFlag = 1;
    AppendLog(Format(" Unable to read the update file: %s\r\n", std::strerror(error)));
  } else if (s.dataLinesRead != s.linesToSend) {
    s.failureFlag = 1;
    AppendLog(Format(" The update file changed while it was being sent: %d of its %d data lines were read\r\n",
                     s.dataLinesRead, s.linesToSend));
  }
}

bool FlashSession::RepliesJudged() const {
  return op_->request.mode != Mode::Test && !op_->request.errorChecking.Ignored();
}

std::int64_t FlashSession::AnswerDeadline() const {
  const Operation& s = *op_;
  const std::int64_t period =
      s.request.errorChecking.Full() && !s.longPeriodAsked ? kCheckedResponseTimeoutMs : s.responseTimeoutMs;
  return loop_.SteadyMs() + kLateAnswerPeriods * period;
}

void FlashSession::SendEchoCommand(std::span<const std::uint8_t> command, CommandKey key, std::uint8_t expected) {
  Operation& s = *op_;
  s.expectedChecksum = expected;
  if (RepliesJudged()) {
    if (const auto until = s.judge.HoldUntil(key, expected, loop_.SteadyMs())) {
      // Answers owed to the command before may still come, and one of them
      // could look like this record's own: it waits until they have come or
      // can no longer come.
      LogEvent("serial response parser", " Record held until the answers owed to the command before have come ");
      if (s.resendByTimer) {
        // A resend after a silence: the response timer runs on, and its next
        // expiry tries the line again, as it would after another silence.
        // Meanwhile the late answer of the unanswered sending is still its
        // own: it may yet confirm it.
        s.resendLine = true;
        return;
      }
      s.awaiting = Awaiting::Nothing;
      s.held = HeldCommand{{command.begin(), command.end()}, key, expected};
      KillResponseTimer();  // nothing is awaited until it goes
      holdTimer_->Start(std::chrono::milliseconds(std::max<std::int64_t>(0, *until - loop_.SteadyMs())));
      return;
    }
    s.judge.Sent(key, expected, loop_.SteadyMs(), AnswerDeadline());
  }
  s.awaiting = Awaiting::RecordEcho;
  s.awaitedKey = key;
  SendCommand(command);
}

void FlashSession::SendHeldCommand() {
  Operation& s = *op_;
  if (!running_ || !s.held) return;
  if (s.judge.HoldUntil(s.held->key, s.held->expected, loop_.SteadyMs())) return;  // still waiting
  holdTimer_->Stop();
  const HeldCommand held = std::move(*s.held);
  s.held.reset();
  SendEchoCommand(held.bytes, held.key, held.expected);
}

// A data record goes to the segment the file set for it. After a silence the
// radio may have restarted and forgotten its segment: the record then goes
// out behind its segment command, so it can never land in another segment.
bool FlashSession::NeedsSegmentRestore() const {
  const Operation& s = *op_;
  return RepliesJudged() && !s.slot && s.fileSegment && s.radioSegment != s.fileSegment->value;
}

FlashSession::LineResult FlashSession::RestoreSegment() {
  Operation& s = *op_;
  if (s.restoreKey == 0) s.restoreKey = ++s.lastKey;
  s.restoringSegment = true;
  s.segmentAwaited = s.fileSegment->value;
  const auto& command = s.fileSegment->command;
  SendEchoCommand(command, s.restoreKey, command[7]);
  return LineResult::Wait;
}

void FlashSession::LogFileChecksumError(std::uint8_t computed, std::uint8_t inFile) {
  if (!trafficLog_.IsOpen()) return;
  Trace(" File CheckSum Error ");
  Trace(Format("Calc Checksum %02X Line Checksum %02X\n", computed, inFile));
  Trace("\n");
  Trace(op_->lineBuffer);
  Trace("\n");
}

FlashSession::LineResult FlashSession::ProcessIntelHexLine() {
  Operation& s = *op_;
  auto& command = s.commandBuffer;
  const DecodedRecord record = DecodeIntelHex(s.lineBuffer);
  command[0] = RecordCommandByte(s.request.mode);
  if (record.length == 0) return LineResult::Next;
  if (!record.fits) {
    // The record is cut short: there are no bytes to send, and the file is bad.
    LogFileChecksumError(record.computedChecksum, record.fileChecksum);
    s.failureFlag = 1;
    return LineResult::Next;
  }
  std::copy_n(record.bytes.begin(), record.byteCount, command.begin() + 1);
  const std::size_t length = record.byteCount + 3;  // LL + 7
  command[record.byteCount + 1] = record.fileChecksum;
  command[record.byteCount + 2] = 0x0D;
  if (!record.ChecksumMatches()) {
    LogFileChecksumError(record.computedChecksum, record.fileChecksum);
    s.failureFlag = 1;
  }
  s.segmentAwaited.reset();
  s.restoringSegment = false;
  switch (record.type) {
    case 0x00:
      if (NeedsSegmentRestore()) return RestoreSegment();
      break;
    case 0x02: {
      // A stored program takes no extended address.
      if (s.slot) return LineResult::Next;
      const std::int32_t segment = DecodeExtendedAddress(s.lineBuffer);
      command[0] = 'A';
      s.fileSegment = Segment{segment, {}};
      std::copy_n(command.begin(), s.fileSegment->command.size(), s.fileSegment->command.begin());
      if (s.segmentSent == segment) return LineResult::Next;
      s.segmentSent = segment;
      s.segmentAwaited = segment;
      break;
    }
    case 0x04: {
      // A linear address of 0 after a segment puts what follows at the
      // bottom again, as every HEX reader does: the radio is told segment 0.
      // (Any other linear address is refused before anything is sent.)
      if (s.slot || !s.fileSegment || record.byteCount != 6) return LineResult::Next;
      s.fileSegment = Segment{0, {'A', 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFC, 0x0D}};
      if (s.segmentSent == 0) return LineResult::Next;
      s.segmentSent = 0;
      s.segmentAwaited = 0;
      const auto& zero = s.fileSegment->command;
      SendEchoCommand(zero, s.lineKey, zero[7]);
      return LineResult::Wait;
    }
    default:
      return LineResult::Next;
  }
  SendEchoCommand(std::span<const std::uint8_t>(command.data(), length), s.lineKey, record.fileChecksum);
  return LineResult::Wait;
}

FlashSession::LineResult FlashSession::ProcessSRecordLine() {
  Operation& s = *op_;
  auto& command = s.commandBuffer;
  const DecodedRecord record = DecodeSRecord(s.lineBuffer);
  command[0] = 'S';
  if (record.length == 0) return LineResult::Next;
  // Types other than 1 and 3 end the file: no line after them is read.
  const bool endsFile = record.type != 1 && record.type != 3;
  if (!record.fits) {
    LogFileChecksumError(record.computedChecksum, record.fileChecksum);
    s.failureFlag = 1;
    if (endsFile) s.file.Close();
    return LineResult::Next;
  }
  std::copy_n(record.bytes.begin(), record.byteCount, command.begin() + 1);
  const std::size_t length = record.byteCount + 3;  // NN + 3
  command[record.byteCount + 1] = record.fileChecksum;
  command[record.byteCount + 2] = 0x0D;
  if (!record.ChecksumMatches()) s.failureFlag = 1;
  if (record.type == 1) return LineResult::Next;
  if (endsFile) s.file.Close();
  s.segmentAwaited.reset();
  s.restoringSegment = false;
  SendEchoCommand(std::span<const std::uint8_t>(command.data(), length), s.lineKey, record.fileChecksum);
  return LineResult::Wait;
}

// An erase or go whose bytes are letters would send bytes nobody chose; a
// file with one is refused before programming, so only a test run meets it.
FlashSession::LineResult FlashSession::SkipDamagedDirective() {
  op_->failureFlag = 1;
  AppendLog(" " + std::string(TextOf(op_->lineBuffer).substr(0, 2)) + " line not sent: its bytes are not hexadecimal\r\n");
  return LineResult::Next;
}

FlashSession::LineResult FlashSession::ProcessDirectiveLine() {
  Operation& s = *op_;
  const std::string_view line = TextOf(s.lineBuffer);
  auto& command = s.commandBuffer;
  const auto textFrom = [&](std::size_t offset) { return offset < line.size() ? line.substr(offset) : std::string_view{}; };
  const auto byteAt = [&](std::size_t offset) { return DecodeHexByte(line, offset); };
  const bool verifying = s.request.mode == Mode::Verify;

  switch (line[1]) {
    case '>':
      SendCommand(textFrom(2));
      SendCommand("\r");
      return LineResult::Next;

    case 'E': {
      if (verifying) return LineResult::Next;
      if (!DirectiveBytesValid(line)) return SkipDamagedDirective();
      s.responseTimeoutMs = kEraseResponseTimeoutMs;
      s.longPeriodAsked = true;
      // An erase starts a new program load at the bottom of the image: the
      // segment the radio held before is not to be relied on.
      s.radioSegment.reset();
      command[0] = 'E';
      if (s.slot) {
        command[1] = static_cast<std::uint8_t>(*s.slot);
        command[2] = 0;
        command[3] = 0;
        command[4] = static_cast<std::uint8_t>(256 - *s.slot);
      } else {
        command[1] = byteAt(2);
        command[2] = byteAt(4);
        command[3] = byteAt(6);
        command[4] = static_cast<std::uint8_t>(0u - (command[1] + command[2] + command[3]));
      }
      command[5] = 0x0D;
      s.awaiting = Awaiting::GoOn;
      SendCommand(std::span<const std::uint8_t>(command.data(), 6));
      return LineResult::Wait;
    }

    case 'G': {
      if (verifying) return LineResult::Next;
      if (!DirectiveBytesValid(line)) return SkipDamagedDirective();
      s.responseTimeoutMs = kDefaultResponseTimeoutMs;
      s.longPeriodAsked = true;
      command[0] = 'G';
      for (std::size_t i = 0; i < 4; ++i) command[1 + i] = byteAt(2 + 2 * i);
      // The radio sums the second byte twice and leaves the first out.
      command[5] = static_cast<std::uint8_t>(0u - (2u * command[2] + command[3] + command[4]));
      command[6] = 0x0D;
      s.awaiting = Awaiting::GoOn;
      SendCommand(std::span<const std::uint8_t>(command.data(), 7));
      return LineResult::Wait;
    }

    case 'M':
      AppendLog(" Radio Update File for " + std::string(textFrom(2)) + "\r\n");
      return LineResult::Next;

    case 'U':
      if (verifying) return LineResult::Next;
      if (line.substr(1, kUnlockCompareLength) == kUnlockCommand.substr(0, kUnlockCompareLength)) {
        SendCommand(kUnlockCommand);
        s.expectedChecksum = 0;
      }
      return LineResult::Next;

    case 'V':
      AppendLog(" Flash Rom Update File Format Version " + std::string(textFrom(5)) + "\r\n");
      return LineResult::Next;
  }
  return LineResult::Next;
}

void FlashSession::ContinueProcessing() {
  LineResult result;
  do {
    result = ProcessLine();
  } while (result == LineResult::Next);
  if (result == LineResult::EndOfFile) EndOfProcessing();
}

void FlashSession::EndOfProcessing() {
  Operation& s = *op_;
  ShowStatus(0, "");
  const int elapsed = static_cast<int>(loop_.WallSeconds() - s.startTime);
  AppendLog(Format("%d Lines Processed in %d Seconds\r\n", s.totalLines, elapsed));
  LogEvent("End of Processing",
           Format("%d Checksum Errors Encountered. Total time %d Seconds", s.checksumErrors, elapsed));
  LogEvent("END OF ACTION", Format("FailureFlag=%d Total Errors=%d", s.failureFlag, s.checksumErrors));
  KillResponseTimer();
  CloseConnection();
  Finish(Outcome::Completed);
}

void FlashSession::ShowCommFailure() {
  ShowStatus(0, "");
  observer_.OnBeep();
  Finish(Outcome::CommFailure);
}
