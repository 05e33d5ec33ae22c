// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the simulated radio is, and how it misbehaves when a trial asks it to.

#include <cstdint>
#include <optional>
#include <string>

inline constexpr int kDefaultModel = 720;
inline constexpr unsigned kDefaultDspVersion = 1234;
// The version reply has four characters for the DSP version before the model
// field; a longer number would push the model off its place.
inline constexpr unsigned kMaxDspVersion = 9999;
// The Talvo predates the model field of the version reply: it answers with 0
// there, which is how a radio without a model number is recognised.
inline constexpr int kTalvoModel = 710;

// Whether the countth event is one of those an "every N" count names.
constexpr bool IsEvery(unsigned every, std::uint64_t count) { return every != 0 && count % every == 0; }

// Every "every N" count is off at 0; 1 means every time. The record faults
// that name one record by its place count from 1, and are off at 0.
struct RadioFaults {
  bool silent = false;            // never answer, never act
  unsigned dropEveryReply = 0;    // the reply is lost after the radio acted
  unsigned badChecksumEvery = 0;  // the record arrives damaged: not written, wrong checksum echoed
  unsigned zReplyEvery = 0;       // the radio refuses the command with "Z"
  unsigned replyDelayMs = 0;      // how long the radio thinks before each reply
  unsigned silentAfter = 0;       // commands answered before the radio goes dead
  unsigned dropPercent = 0;       // replies lost at random, drawn from the seed
  unsigned eraseMs = 0;           // how long an erase keeps the radio busy before its reply
  // Records that arrive while an erase keeps the radio busy are answered as
  // usual but not written (the radio needs a clock for it: SetClock).
  bool eraseLosesWrites = false;
  // The reply to this record command, counting every sending as it arrives,
  // comes holdRecordMs late; the record itself is acted on at once.
  unsigned holdRecord = 0;
  unsigned holdRecordMs = 0;
  // This distinct record (by its bytes, in order of first arrival) arrives
  // damaged the first time only, so that a resend gets through.
  unsigned damageFirst = 0;
  // A radio out of step answers every record with this line instead of its
  // checksum, and acts on none.
  std::optional<std::string> recordReply;
  // Line noise: before every Nth reply, bytes that are no reply and hold no
  // carriage return (a few, or a flood of them).
  unsigned garbageEvery = 0;
  unsigned floodEvery = 0;
  // The answer to this command (counting the ones that get an answer) is a
  // run of 10 kB without a carriage return instead of its reply.
  unsigned longReplyAt = 0;
  // After this many commands the line goes dead: a serial cable pulled out,
  // a socket closed. The program runs on to its end without the radio.
  unsigned hangupAfter = 0;
  // The radio restarts when this record command arrives (every sending
  // counted): it does not act on it, its segment base is 0 again as after
  // power-up, the stored program and the flash stay, and it announces itself
  // with its version banner, or with nothing at all when restartSilent.
  unsigned restartAtRecord = 0;
  bool restartSilent = false;
  // Flash that does not hold what the radio echoed: a cell that keeps its
  // value whatever is written to it, and a byte whose lowest bit flips when
  // the go command starts the new program.
  std::optional<std::uint32_t> stuckCell;
  std::optional<std::uint32_t> flipAfterGo;
  // The program started by the go command never answers: the radio is silent
  // after its reply to G.
  bool silentAfterGo = false;

  bool operator==(const RadioFaults&) const = default;
};

struct RadioConfig {
  int model = kDefaultModel;
  bool extendedMemory = false;  // the Merrow with six stored programs
  unsigned dspVersion = kDefaultDspVersion;
  RadioFaults faults;
  std::uint32_t seed = 1;
  // A long benchmark run need not keep every command it ever received.
  bool keepCommandLog = true;
};
