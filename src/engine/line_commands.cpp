// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/line_commands.h"

#include <algorithm>

#include "base/text.h"
#include "ruf/ruf_line.h"

namespace {

constexpr std::string_view kUnlockCommand = "UNLOCKBOOT\r";
// Only this many characters of a '#U' line are compared with the unlock word.
constexpr std::size_t kUnlockCompareLength = 9;
constexpr std::uint8_t kCarriageReturn = 0x0D;
// The segment command for segment 0, for a linear address of 0.
constexpr std::array<std::uint8_t, 9> kSegmentZero{'A', 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFC, kCarriageReturn};

// The text of a line as the log and the radio see it: it ends at a zero byte.
std::string_view TextOf(std::string_view line) { return line.substr(0, line.find('\0')); }

std::string_view TextFrom(std::string_view line, std::size_t offset) {
  return offset < line.size() ? line.substr(offset) : std::string_view{};
}

// Text of the file as the log shows it: its own line end kept, and what
// comes before escaped, so that a line of the file can neither clear a
// terminal nor fake a line of the log.
std::string LogText(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  return EscapeControlCharacters(text.substr(0, end)) + std::string(text.substr(end));
}

// The command byte of data records.
std::uint8_t RecordCommandByte(Mode mode) {
  switch (mode) {
    case Mode::Program:
      return 'B';
    case Mode::Verify:
      return 'V';
    case Mode::Test:
    case Mode::Identify:
      break;
  }
  return 0x99;
}

// A record's command: its first byte, the bytes the record sends and sums,
// the file's checksum byte, and the carriage return.
std::vector<std::uint8_t> Framed(std::uint8_t first, const DecodedRecord& record) {
  std::vector<std::uint8_t> command;
  command.reserve(record.byteCount + kRecordCommandFraming);
  command.push_back(first);
  command.insert(command.end(), record.bytes.begin(),
                 record.bytes.begin() + static_cast<std::ptrdiff_t>(record.byteCount));
  command.push_back(record.fileChecksum);
  command.push_back(kCarriageReturn);
  return command;
}

}  // namespace

LineStep LineCommands::Make(std::string_view line, bool repeat) {
  // Whatever the radio made of the commands since, the next extended
  // address goes out again after a resend, so no record can land in a
  // stale segment.
  if (repeat) segmentSent_.reset();
  switch (ClassifyLine(line)) {
    case RufLineKind::IntelHex: {
      LineStep step = IntelHex(line);
      step.counted = true;
      return step;
    }
    case RufLineKind::SRecord: {
      LineStep step = SRecord(line);
      step.counted = true;
      return step;
    }
    case RufLineKind::Comment: {
      LineStep step;
      step.log = " " + LogText(TextOf(line.substr(1)));
      return step;
    }
    case RufLineKind::EraseDirective:
    case RufLineKind::GoDirective:
    case RufLineKind::RawCommand:
    case RufLineKind::RadioLine:
    case RufLineKind::UnlockDirective:
    case RufLineKind::FormatVersion:
      return Directive(TextOf(line));
    case RufLineKind::SRecordSkipped:
    case RufLineKind::Unrecognised:
      break;
  }
  return {};
}

LineStep LineCommands::SegmentCommand(std::int32_t segment, std::vector<std::uint8_t> command, std::uint8_t expected) {
  LineStep step;
  step.kind = LineStep::Kind::Segment;
  step.command = std::move(command);
  step.expected = expected;
  step.segment = segment;
  return step;
}

LineStep LineCommands::IntelHex(std::string_view line) {
  const DecodedRecord record = DecodeIntelHex(line);
  LineStep skip;
  if (record.length == 0) return skip;
  if (!record.fits) {
    // The record is cut short: there are no bytes to send, and the file is bad.
    skip.damaged = true;
    skip.checksumError = {record.computedChecksum, record.fileChecksum};
    return skip;
  }
  const bool checksumError = !record.ChecksumMatches();
  const auto marked = [&](LineStep step) {
    if (checksumError) {
      step.damaged = true;
      step.checksumError = {record.computedChecksum, record.fileChecksum};
    }
    return step;
  };
  switch (record.type) {
    case 0x00: {
      // After a silence the radio may have forgotten its segment: the record
      // goes out behind it, and is made again once it is confirmed.
      if (judged_ && !slot_ && fileSegment_ && radioSegment_ != fileSegment_) {
        LineStep restore = SegmentCommand(*fileSegment_, fileSegmentCommand_, fileSegmentCommand_[7]);
        restore.restore = true;
        return marked(std::move(restore));
      }
      LineStep step;
      step.kind = LineStep::Kind::Record;
      step.command = Framed(RecordCommandByte(mode_), record);
      step.expected = record.fileChecksum;
      step.address = (slot_ ? 0u : static_cast<std::uint32_t>(fileSegment_.value_or(0)) << 4) + record.address;
      step.length = record.length;
      return marked(std::move(step));
    }
    case 0x02: {
      // A stored program takes no extended address.
      if (slot_) return marked(skip);
      const std::int32_t segment = DecodeExtendedAddress(line);
      std::vector<std::uint8_t> command = Framed('A', record);
      fileSegment_ = segment;
      fileSegmentCommand_ = command;
      if (segmentSent_ == segment) return marked(skip);
      segmentSent_ = segment;
      return marked(SegmentCommand(segment, std::move(command), record.fileChecksum));
    }
    case 0x04: {
      // A linear address of 0 after a segment puts what follows at the
      // bottom again, as every HEX reader does: the radio is told segment 0.
      // (Any other linear address is refused before anything is sent.)
      if (slot_ || !fileSegment_ || record.byteCount != 6) return marked(skip);
      fileSegment_ = 0;
      fileSegmentCommand_.assign(kSegmentZero.begin(), kSegmentZero.end());
      if (segmentSent_ == 0) return marked(skip);
      segmentSent_ = 0;
      return marked(SegmentCommand(0, fileSegmentCommand_, kSegmentZero[7]));
    }
    default:
      return marked(skip);
  }
}

LineStep LineCommands::SRecord(std::string_view line) {
  const DecodedRecord record = DecodeSRecord(line);
  LineStep step;
  if (record.length == 0) return step;
  // Types other than 1 and 3 end the file: no line after them is read.
  step.endsFile = record.type != 1 && record.type != 3;
  if (!record.fits) {
    step.damaged = true;
    step.checksumError = {record.computedChecksum, record.fileChecksum};
    return step;
  }
  step.damaged = !record.ChecksumMatches();
  if (record.type == 1) return step;
  step.kind = LineStep::Kind::Record;
  step.command = Framed('S', record);
  step.expected = record.fileChecksum;
  if (record.type == 3 && record.length > 5) {
    const auto& b = record.bytes;
    step.address = std::uint32_t{b[1]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 8 | b[4];
    step.length = record.length - 5u;
  }
  return step;
}

LineStep LineCommands::Directive(std::string_view line) {
  LineStep step;
  const bool verifying = mode_ == Mode::Verify;
  const auto byteAt = [&](std::size_t offset) { return DecodeHexByte(line, offset); };
  switch (line[1]) {
    case '>': {
      step.kind = LineStep::Kind::Raw;
      const std::string_view text = TextFrom(line, 2);
      step.command.assign(text.begin(), text.end());
      return step;
    }
    case 'E': {
      step.counted = true;
      if (verifying) return step;
      if (!DirectiveBytesValid(line)) break;
      step.kind = LineStep::Kind::Erase;
      step.periodMs = kEraseResponseTimeoutMs;
      step.longPeriod = true;
      if (slot_) {
        step.command = {'E', static_cast<std::uint8_t>(*slot_),       0,
                        0,   static_cast<std::uint8_t>(256 - *slot_), kCarriageReturn};
      } else {
        const std::array<std::uint8_t, 3> b{byteAt(2), byteAt(4), byteAt(6)};
        step.command = {'E', b[0], b[1], b[2], static_cast<std::uint8_t>(0u - (b[0] + b[1] + b[2])), kCarriageReturn};
      }
      // An erase starts a new program load at the bottom of the image: the
      // segment the radio held before is not to be relied on.
      radioSegment_.reset();
      return step;
    }
    case 'G': {
      if (verifying) return step;
      step.counted = true;
      if (!DirectiveBytesValid(line)) break;
      step.kind = LineStep::Kind::Go;
      step.longPeriod = true;
      const std::array<std::uint8_t, 4> b{byteAt(2), byteAt(4), byteAt(6), byteAt(8)};
      // The radio sums the second byte twice and leaves the first out.
      step.command = {
          'G', b[0], b[1], b[2], b[3], static_cast<std::uint8_t>(0u - (2u * b[1] + b[2] + b[3])), kCarriageReturn};
      return step;
    }
    case 'M':
      step.log = " Radio Update File for " + LogText(TextFrom(line, 2)) + "\r\n";
      return step;
    case 'U':
      if (verifying) return step;
      if (line.substr(1, kUnlockCompareLength) == kUnlockCommand.substr(0, kUnlockCompareLength)) {
        step.kind = LineStep::Kind::Unlock;
        step.command.assign(kUnlockCommand.begin(), kUnlockCommand.end());
      }
      return step;
    case 'V':
      step.log = " Flash Rom Update File Format Version " + LogText(TextFrom(line, 5)) + "\r\n";
      return step;
    default:
      return step;
  }
  // An erase or go whose bytes are letters would send bytes nobody chose; a
  // file with one is refused before programming, so only a test run meets it.
  step.damaged = true;
  step.log = " " + std::string(line.substr(0, 2)) + " line not sent: its bytes are not hexadecimal\r\n";
  return step;
}
