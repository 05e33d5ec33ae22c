// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulated_radio.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr int kMaxPersonality = 6;
// Commands that put the segment base in force shift it by four bits, as
// Intel extended segment addresses do.
constexpr unsigned kSegmentShift = 4;
// S3 layout after the count byte: four address bytes, then the data.
constexpr std::size_t kSRecordAddressLength = 4;
constexpr std::size_t kSRecordMinimumCount = kSRecordAddressLength + 1;
constexpr std::uint8_t kDamageMask = 0xFF;

unsigned Sum(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return sum;
}

std::uint8_t IntelChecksum(unsigned sum) { return static_cast<std::uint8_t>(0u - sum); }
std::uint8_t MotorolaChecksum(unsigned sum) { return static_cast<std::uint8_t>(sum ^ 0xFFu); }

RadioReply TextReply(std::string_view text) { return {{text.begin(), text.end()}, 0, {}}; }

RadioReply ChecksumReply(std::uint8_t checksum) {
  char text[8];
  const int n = std::snprintf(text, sizeof text, ":%02X\r", checksum);
  return TextReply({text, static_cast<std::size_t>(n)});
}

constexpr std::size_t kGarbageBytes = 20;
constexpr std::size_t kFloodBytes = 3000;
constexpr std::size_t kLongReplyBytes = std::size_t{10} * 1024;

bool IsRecord(CommandKind kind) {
  return kind == CommandKind::DataRecord || kind == CommandKind::ExtendedAddress || kind == CommandKind::SRecord;
}

// Delays that each reach the largest count must not wrap round to a short one.
unsigned AddDelay(unsigned delayMs, unsigned moreMs) {
  return moreMs > std::numeric_limits<unsigned>::max() - delayMs ? std::numeric_limits<unsigned>::max()
                                                                 : delayMs + moreMs;
}

}  // namespace

SimulatedRadio::SimulatedRadio(const RadioConfig& config)
    : config_(config), random_(config.seed), noise_(config.seed) {}

std::vector<RadioReply> SimulatedRadio::ReceiveStream(std::span<const std::uint8_t> bytes) {
  std::vector<RadioReply> replies;
  for (const CommandBytes& command : framer_.Feed(bytes)) {
    if (auto reply = HandleCommand(command)) replies.push_back(std::move(*reply));
  }
  return replies;
}

std::vector<RadioReply> SimulatedRadio::FlushStalledInput() {
  std::vector<RadioReply> replies;
  for (const CommandBytes& command : framer_.FlushStalled()) {
    if (auto reply = HandleCommand(command)) replies.push_back(std::move(*reply));
  }
  return replies;
}

std::optional<RadioReply> SimulatedRadio::ReceiveDatagram(std::span<const std::uint8_t> command) {
  const bool onlyLineEnds =
      std::all_of(command.begin(), command.end(), [](std::uint8_t b) { return b == '\r' || b == '\n'; });
  if (onlyLineEnds) return std::nullopt;
  return HandleCommand(command);
}

std::vector<CommandBytes> SimulatedRadio::TakeCommandLog() { return std::exchange(log_, {}); }

std::optional<RadioReply> SimulatedRadio::HandleCommand(std::span<const std::uint8_t> command) {
  ++counters_.commands;
  if (config_.keepCommandLog) log_.emplace_back(command.begin(), command.end());
  const RadioFaults& faults = config_.faults;
  // A dead radio neither answers nor acts.
  if (faults.silent) return std::nullopt;
  if (faults.silentAfter != 0 && counters_.commands > faults.silentAfter) return std::nullopt;
  if (faults.silentAfterGo && goReceived_) return std::nullopt;

  const CommandKind kind = ClassifyCommand(command);
  if (!ExpectsReply(kind)) return std::nullopt;
  ++answerableCommands_;
  // The record faults count sendings as they arrive, whatever becomes of them.
  bool arrivedDamaged = false;
  bool restarts = false;
  unsigned heldMs = 0;
  if (IsRecord(kind)) {
    if (++recordsReceived_ == faults.holdRecord) heldMs = faults.holdRecordMs;
    restarts = recordsReceived_ == faults.restartAtRecord;
    // A record lost to the restart never reached the receiving logic, so it
    // does not count among the distinct records either.
    if (!restarts) arrivedDamaged = IsFirstSendingOfDamagedRecord(command);
  }
  std::optional<RadioReply> reply;
  if (restarts)
    reply = Restart();
  else if (IsEvery(faults.zReplyEvery, answerableCommands_))
    reply = TextReply("Z\r");  // a refused command leaves the flash as it was
  else
    reply = Execute(kind, command, arrivedDamaged);
  if (!reply) return std::nullopt;
  // A lost reply is lost on the way back: the radio has acted on the command.
  if (LosesReply()) {
    ++counters_.repliesDropped;
    return std::nullopt;
  }
  // On top of the time the command itself took (an erase).
  reply->delayMs = AddDelay(AddDelay(reply->delayMs, faults.replyDelayMs), heldMs);
  ++counters_.replies;
  if (answerableCommands_ == faults.longReplyAt) reply->bytes = Noise(kLongReplyBytes);
  if (IsEvery(faults.floodEvery, counters_.replies))
    reply->noiseBefore = Noise(kFloodBytes);
  else if (IsEvery(faults.garbageEvery, counters_.replies))
    reply->noiseBefore = Noise(kGarbageBytes);
  return reply;
}

std::vector<std::uint8_t> SimulatedRadio::Noise(std::size_t count) {
  std::vector<std::uint8_t> noise(count);
  // Its own generator, so that noise leaves the other random faults as they were.
  for (std::uint8_t& b : noise) {
    do b = static_cast<std::uint8_t>(noise_());
    while (b == kCommandEnd);
  }
  return noise;
}

std::optional<RadioReply> SimulatedRadio::Execute(CommandKind kind, std::span<const std::uint8_t> command,
                                                  bool arrivedDamaged) {
  if (IsRecord(kind) && config_.faults.recordReply) return TextReply(*config_.faults.recordReply + "\r");
  switch (kind) {
    case CommandKind::DataRecord:
      return AnswerDataRecord(command, TakesNextRecordAsDamaged() || arrivedDamaged);
    case CommandKind::ExtendedAddress:
      return AnswerExtendedAddress(command, TakesNextRecordAsDamaged() || arrivedDamaged);
    case CommandKind::SRecord:
      return AnswerSRecord(command, TakesNextRecordAsDamaged() || arrivedDamaged);
    case CommandKind::Erase:
      return AnswerErase(command);
    case CommandKind::Go:
      return AnswerGo();
    case CommandKind::VersionQuery:
      return AnswerVersion();
    case CommandKind::StartCommand:
      return TextReply("READY\r");
    default:
      return std::nullopt;
  }
}

void SimulatedRadio::WriteFlash(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  const std::optional<std::uint32_t> stuck = config_.faults.stuckCell;
  if (!stuck || *stuck < address || *stuck - address >= bytes.size()) return ActiveImage().Write(address, bytes);
  const std::size_t at = *stuck - address;
  ActiveImage().Write(address, bytes.first(at));
  ActiveImage().Write(*stuck + 1, bytes.subspan(at + 1));
}

RadioReply SimulatedRadio::AnswerGo() {
  goReceived_ = true;
  if (const std::optional<std::uint32_t> flip = config_.faults.flipAfterGo) {
    const std::uint8_t changed = ActiveImage().Read(*flip) ^ 0x01;
    ActiveImage().Write(*flip, std::span(&changed, 1));
  }
  return TextReply("G\r");
}

bool SimulatedRadio::TakesNextRecordAsDamaged() { return IsEvery(config_.faults.badChecksumEvery, ++recordCommands_); }

bool SimulatedRadio::IsFirstSendingOfDamagedRecord(std::span<const std::uint8_t> command) {
  const unsigned nth = config_.faults.damageFirst;
  if (nth == 0 || damagedFirstSending_) return false;
  if (!distinctRecords_.emplace(command.begin(), command.end()).second) return false;  // a resend
  if (distinctRecords_.size() < nth) return false;
  // Every later sending, of this record or any other, arrives intact.
  damagedFirstSending_ = true;
  distinctRecords_.clear();
  return true;
}

bool SimulatedRadio::LosesReply() {
  const RadioFaults& faults = config_.faults;
  if (IsEvery(faults.dropEveryReply, ++repliesMade_)) return true;
  // Draw only when asked to, so that other faults stay independent of the seed.
  return faults.dropPercent != 0 && random_() % 100 < faults.dropPercent;
}

RadioReply SimulatedRadio::AnswerDataRecord(std::span<const std::uint8_t> command, bool damaged) {
  const std::size_t length = command[1];
  const std::span<const std::uint8_t> header = command.subspan(1, 4);  // LL, address, type
  const std::span<const std::uint8_t> data = command.subspan(5, length);
  const std::uint8_t received = command[5 + length];
  const std::uint32_t address = segmentBase_ + (std::uint32_t{command[2]} << 8 | command[3]);

  std::uint8_t checksum = 0;
  if (command[0] == kVerifyRecordByte) {
    // Verification sums what the flash holds, so a different image shows. A
    // command that arrived damaged (its own checksum wrong: the address it
    // names may be another) compares nothing: the radio answers with the
    // checksum of what it received, as it does for any damaged record.
    const std::uint8_t ofCommand = IntelChecksum(Sum(header) + Sum(data));
    if (ofCommand != received) {
      ++counters_.damagedRecords;
      return ChecksumReply(ofCommand);
    }
    unsigned sum = Sum(header);
    for (std::size_t i = 0; i < length; ++i) sum += ActiveImage().Read(address + static_cast<std::uint32_t>(i));
    checksum = IntelChecksum(sum);
  } else {
    checksum = IntelChecksum(Sum(header) + Sum(data));
    const bool intact = !damaged && checksum == received;
    if (!intact) ++counters_.damagedRecords;
    if (intact && command[0] == kProgramRecordByte && !IsErasing()) {
      WriteFlash(address, data);
      ++counters_.recordsWritten;
    }
  }
  return ChecksumReply(damaged ? checksum ^ kDamageMask : checksum);
}

RadioReply SimulatedRadio::AnswerExtendedAddress(std::span<const std::uint8_t> command, bool damaged) {
  const std::uint8_t checksum = IntelChecksum(Sum(command.subspan(1, 6)));
  if (!damaged && checksum == command[7]) {
    segmentBase_ = (std::uint32_t{command[5]} << 8 | command[6]) << kSegmentShift;
  } else {
    ++counters_.damagedRecords;
  }
  return ChecksumReply(damaged ? checksum ^ kDamageMask : checksum);
}

RadioReply SimulatedRadio::AnswerSRecord(std::span<const std::uint8_t> command, bool damaged) {
  const std::size_t count = command[1];
  const std::uint8_t checksum = MotorolaChecksum(Sum(command.subspan(1, count)));
  const bool intact = !damaged && checksum == command[1 + count];
  if (!intact) ++counters_.damagedRecords;
  // The S-record type is not sent; every record is taken in the S3 layout.
  if (intact && count >= kSRecordMinimumCount && !IsErasing()) {
    const std::uint32_t address = std::uint32_t{command[2]} << 24 | std::uint32_t{command[3]} << 16 |
                                  std::uint32_t{command[4]} << 8 | command[5];
    WriteFlash(address, command.subspan(2 + kSRecordAddressLength, count - kSRecordMinimumCount));
    ++counters_.recordsWritten;
  }
  return ChecksumReply(damaged ? checksum ^ kDamageMask : checksum);
}

RadioReply SimulatedRadio::AnswerErase(std::span<const std::uint8_t> command) {
  // An erase naming a stored program is the slot number followed by two zeros;
  // anything else erases the radio's main program.
  const int slot = command[1];
  const bool namesSlot = config_.extendedMemory && command[2] == 0 && command[3] == 0 && slot >= 1 &&
                         slot <= kMaxPersonality;
  activeSlot_ = namesSlot ? slot : 0;
  ActiveImage().Erase();
  // A new program load starts at the bottom of the image until told otherwise.
  segmentBase_ = 0;
  ++counters_.erases;
  if (nowMs_) erasingUntil_ = nowMs_() + config_.faults.eraseMs;
  RadioReply reply = TextReply("E\r");
  reply.delayMs = config_.faults.eraseMs;
  return reply;
}

bool SimulatedRadio::IsErasing() const { return config_.faults.eraseLosesWrites && nowMs_ && nowMs_() < erasingUntil_; }

std::optional<RadioReply> SimulatedRadio::Restart() {
  ++counters_.restarts;
  // Power-up state: the program and its flash live through a restart, the
  // segment register does not.
  segmentBase_ = 0;
  if (config_.faults.restartSilent) return std::nullopt;
  RadioReply greeting = AnswerVersion();
  greeting.delayMs = kRestartMs;
  return greeting;
}

RadioReply SimulatedRadio::AnswerVersion() const {
  const char separator = config_.extendedMemory ? '-' : ' ';
  const int model = config_.model == kTalvoModel ? 0 : config_.model;
  // The DSP version fills offsets 4 to 8 so that the model begins at offset 9.
  const unsigned dsp = std::min(config_.dspVersion, kMaxDspVersion);
  char text[32];
  const int n = std::snprintf(text, sizeof text, "VER%c%-4u %d\r", separator, dsp, model);
  return TextReply({text, static_cast<std::size_t>(n)});
}
