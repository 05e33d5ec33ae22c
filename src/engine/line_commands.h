// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command each line of a RUF file makes: its bytes, what it waits for
// and how long, and whether the line counts as processed. It keeps the
// segment bookkeeping of an operation, since which extended-address command
// goes out depends on the ones before: one equal to the last sent is not sent
// again until a resend; a data record goes out only behind the segment the
// file set for it once the radio may have forgotten it (a silence: it may have
// restarted). A stored program takes no segments at all.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/operation_policy.h"
#include "engine/session_events.h"

struct LineStep {
  enum class Kind {
    Skip,     // nothing is sent; the next line follows at once
    Record,   // a data record or S-record: its echo is awaited
    Segment,  // an extended-address command: its echo is awaited
    Erase,    // E: a go-on answer is awaited
    Go,       // G: a go-on answer is awaited
    Raw,      // the text of a "#>" line, then a lone carriage return; nothing is awaited
    Unlock,   // "UNLOCKBOOT\r"; nothing is awaited
  };
  Kind kind = Kind::Skip;
  std::vector<std::uint8_t> command;
  std::uint8_t expected = 0;  // the echo a record or segment command awaits
  std::int32_t periodMs = kDefaultResponseTimeoutMs;
  bool longPeriod = false;              // the period holds even when answers are checked
  std::optional<std::int32_t> segment;  // the segment a segment command sets
  bool restore = false;                 // a segment command sent before the line's record
  bool counted = false;                 // the line counts as processed
  bool endsFile = false;                // no line after it is read
  bool damaged = false;                 // the line is broken: the operation fails
  // A data record's bytes: where the first goes (its segment included) and
  // how many.
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  // A ':' record whose checksum is wrong or that is cut short: the
  // traffic log tells the computed and the file's checksum.
  std::optional<std::array<std::uint8_t, 2>> checksumError;
  std::string log;  // text for the operation's log
};

class LineCommands {
 public:
  // judged: the radio's answers are examined (not a test run, not ignored).
  LineCommands(Mode mode, bool judged) : mode_(mode), judged_(judged) {}
  // The stored program chosen: E names it, and no segment command goes out.
  void SetSlot(int slot) { slot_ = slot; }

  // The step of a line; repeat when the line is sent again.
  LineStep Make(std::string_view line, bool repeat);

  // What the radio did with the segment commands.
  void SegmentConfirmed(std::int32_t segment) { radioSegment_ = segment; }
  // Silence: the radio may have restarted, and its segment is not known.
  void RadioMayHaveRestarted() { radioSegment_.reset(); }

 private:
  LineStep IntelHex(std::string_view line);
  LineStep SRecord(std::string_view line);
  LineStep Directive(std::string_view line);
  LineStep SegmentCommand(std::int32_t segment, std::vector<std::uint8_t> command, std::uint8_t expected);

  Mode mode_;
  bool judged_;
  std::optional<int> slot_;
  // The segment last sent, while no resend has come since.
  std::optional<std::int32_t> segmentSent_;
  // The segment the file's records go to, once it has set one, and the
  // command that sets it.
  std::optional<std::int32_t> fileSegment_;
  std::vector<std::uint8_t> fileSegmentCommand_;
  // The segment the radio is known to hold.
  std::optional<std::int32_t> radioSegment_;
};
