// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A radio that answers the flash update commands the way a real one does,
// with a flash image per stored program and faults to order. It does no I/O:
// the caller hands it bytes and sends back the replies it returns, after each
// reply's delay but never ahead of an earlier reply: the radio works through
// its commands one after the other.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <vector>

#include "command_framer.h"
#include "flash_image.h"
#include "radio_command.h"
#include "radio_config.h"

// Slot 0 is the radio's only program unless it has extended memory, which
// adds six stored programs (personalities) selected by the erase command.
inline constexpr int kSlotCount = 7;
// Input that stops in the middle of a command for this long was a short text
// line that looked like the start of a binary command.
inline constexpr unsigned kStalledInputMs = 300;
// A radio that restarts greets with its version once it has booted.
inline constexpr unsigned kRestartMs = 500;

struct RadioReply {
  std::vector<std::uint8_t> bytes;
  unsigned delayMs = 0;
  // Line noise that goes out just before the reply (over UDP as a datagram
  // of its own).
  std::vector<std::uint8_t> noiseBefore;
};

struct RadioCounters {
  std::uint64_t commands = 0;        // every command received, answered or not
  std::uint64_t replies = 0;         // replies handed back to be sent
  std::uint64_t repliesDropped = 0;  // replies lost to a fault
  std::uint64_t recordsWritten = 0;
  std::uint64_t damagedRecords = 0;  // records whose checksum did not match
  std::uint64_t erases = 0;
  std::uint64_t restarts = 0;
};

class SimulatedRadio {
 public:
  explicit SimulatedRadio(const RadioConfig& config = {});

  // Bytes from a serial line, cut into commands however they arrive.
  std::vector<RadioReply> ReceiveStream(std::span<const std::uint8_t> bytes);
  // The caller saw no input for a while with bytes still pending.
  std::vector<RadioReply> FlushStalledInput();
  bool HasPendingInput() const { return framer_.HasPending(); }
  // One datagram holds one command; the passcode is already checked and gone.
  // A datagram of nothing but line ends (the CR after a raw text line) is not
  // a command.
  std::optional<RadioReply> ReceiveDatagram(std::span<const std::uint8_t> command);
  // One whole command.
  std::optional<RadioReply> HandleCommand(std::span<const std::uint8_t> command);

  const FlashImage& Image(int slot = 0) const { return images_.at(static_cast<std::size_t>(slot)); }
  // A trial that first loads the radio cleanly, then lets it misbehave.
  void SetFaults(const RadioFaults& faults) { config_.faults = faults; }
  // The time in milliseconds, for the faults that last a while (an erase
  // that keeps the radio busy). Without it they take no time.
  void SetClock(std::function<std::int64_t()> nowMs) { nowMs_ = std::move(nowMs); }
  // Record commands received so far, every sending counted (as the record
  // faults count them).
  std::uint64_t RecordsReceived() const { return recordsReceived_; }
  int ActiveSlot() const { return activeSlot_; }
  const RadioConfig& Config() const { return config_; }
  const RadioCounters& Counters() const { return counters_; }
  const std::vector<CommandBytes>& CommandLog() const { return log_; }
  // The line has gone dead (the hang-up fault): the serving loop closes it.
  bool HasHungUp() const { return config_.faults.hangupAfter != 0 && counters_.commands >= config_.faults.hangupAfter; }
  // Hands the log over and starts a new one, for callers that write it out.
  std::vector<CommandBytes> TakeCommandLog();

 private:
  std::optional<RadioReply> Execute(CommandKind kind, std::span<const std::uint8_t> command, bool arrivedDamaged);
  RadioReply AnswerDataRecord(std::span<const std::uint8_t> command, bool damaged);
  RadioReply AnswerExtendedAddress(std::span<const std::uint8_t> command, bool damaged);
  RadioReply AnswerSRecord(std::span<const std::uint8_t> command, bool damaged);
  RadioReply AnswerErase(std::span<const std::uint8_t> command);
  RadioReply AnswerVersion() const;
  std::optional<RadioReply> Restart();
  bool TakesNextRecordAsDamaged();
  bool IsFirstSendingOfDamagedRecord(std::span<const std::uint8_t> command);
  bool LosesReply();
  // An erase is still keeping the radio busy: what it is sent now is lost.
  bool IsErasing() const;
  std::vector<std::uint8_t> Noise(std::size_t count);
  FlashImage& ActiveImage() { return images_[static_cast<std::size_t>(activeSlot_)]; }
  // A record's bytes into the active image, but for a stuck cell.
  void WriteFlash(std::uint32_t address, std::span<const std::uint8_t> bytes);
  RadioReply AnswerGo();

  RadioConfig config_;
  CommandFramer framer_;
  std::array<FlashImage, kSlotCount> images_;
  int activeSlot_ = 0;
  std::uint32_t segmentBase_ = 0;  // from the last extended-address command
  std::mt19937 random_;
  std::mt19937 noise_;
  RadioCounters counters_;
  std::uint64_t answerableCommands_ = 0;
  std::uint64_t recordCommands_ = 0;   // records acted on or spoiled, for badChecksumEvery
  std::uint64_t recordsReceived_ = 0;  // every sending of a record, refused or not
  // The distinct records met so far, kept only until the one to damage shows.
  std::set<CommandBytes> distinctRecords_;
  bool damagedFirstSending_ = false;
  bool goReceived_ = false;  // the go command has started the new program
  std::uint64_t repliesMade_ = 0;
  std::vector<CommandBytes> log_;
  std::function<std::int64_t()> nowMs_;
  std::int64_t erasingUntil_ = 0;
};
