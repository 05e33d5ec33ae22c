// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fault_schedule.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "base/text.h"
#include "radio/reply.h"
#include "simulated_radio.h"
#include "support/session_rig.h"

namespace {

using Rng = std::mt19937_64;

bool Chance(Rng& rng, double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
int Between(Rng& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// A random update file, and the flash it must leave: every byte by its
// address (the full address, or the 16-bit one a stored program has).
struct RandomFile {
  std::string text;
  std::map<std::uint32_t, std::uint8_t> image;
  int records = 0;
};

std::string IntelRecord(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  std::string line = Format(":%02zX%04X%02X", data.size(), address, type);
  for (std::uint8_t b : data) {
    line += Format("%02X", b);
    sum += b;
  }
  return line + Format("%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

std::uint8_t IntelChecksum(std::uint16_t address, const std::vector<std::uint8_t>& data) {
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF);
  for (std::uint8_t b : data) sum += b;
  return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

// Segments, records that often end in the checksum of the record before,
// and now and then a linear address of 0 that puts the data back at the
// bottom. A file for a stored program never fills one 16-bit address twice.
RandomFile MakeFile(Rng& rng, bool forSlot) {
  RandomFile f;
  f.text = "#E010203\r\n";
  std::uint32_t base = 0;
  bool segmentSet = false;
  auto slotCursor = static_cast<std::uint16_t>(Between(rng, 0, 0x100) * 16);
  std::optional<std::uint8_t> lastChecksum;
  const int blocks = Between(rng, 1, 3);
  for (int block = 0; block < blocks; ++block) {
    if (Chance(rng, 0.8)) {
      static constexpr std::uint16_t kSegments[] = {0x0000, 0x1000, 0xF000, 0x0010, 0x2345, 0x8000};
      const std::uint16_t segment = kSegments[Between(rng, 0, 5)];
      f.text += IntelRecord(0x02, 0, {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)});
      base = std::uint32_t{segment} << 4;
      segmentSet = true;
    } else if (segmentSet && Chance(rng, 0.5)) {
      f.text += IntelRecord(0x04, 0, {0x00, 0x00});
      base = 0;
    }
    std::uint16_t address = forSlot ? slotCursor : static_cast<std::uint16_t>(Between(rng, 0, 0x300) * 16);
    const int records = Between(rng, 2, 9);
    for (int r = 0; r < records; ++r) {
      std::vector<std::uint8_t> data(static_cast<std::size_t>(Between(rng, 1, 16)));
      for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(rng());
      // Often the same checksum as the record before: an echo of one looks
      // like the other's.
      if (lastChecksum && Chance(rng, 0.3)) {
        data.back() = 0;
        data.back() = static_cast<std::uint8_t>(IntelChecksum(address, data) - *lastChecksum);
      }
      if (address > 0xFFFF - data.size()) break;
      // Every address filled once, so that the flash the file makes does not
      // depend on the order its records are written in.
      const std::uint32_t first = (forSlot ? 0 : base) + address;
      if (f.image.lower_bound(first) != f.image.lower_bound(first + static_cast<std::uint32_t>(data.size()))) {
        address = static_cast<std::uint16_t>(address + data.size());
        continue;
      }
      f.text += IntelRecord(0x00, address, data);
      lastChecksum = IntelChecksum(address, data);
      ++f.records;
      for (std::size_t i = 0; i < data.size(); ++i)
        f.image[(forSlot ? 0 : base) + address + static_cast<std::uint32_t>(i)] = data[i];
      address = static_cast<std::uint16_t>(address + data.size() + (Chance(rng, 0.3) ? Between(rng, 1, 40) : 0));
    }
    if (forSlot) slotCursor = static_cast<std::uint16_t>(address + 16);
  }
  if (Chance(rng, 0.7)) f.text += "#G00010203\r\n";
  f.text += ":00000001FF\r\n";
  return f;
}

// How the line between the session and the radio misbehaves: each answer
// meets each fault with its own chance.
struct LineFaults {
  double lose = 0;
  double late = 0;
  double copy = 0;
  double swap = 0;  // datagrams only
  double glue = 0;
  double damageAnswer = 0;
  double damageRecord = 0;  // a record command damaged on its way to the radio
  bool crlf = false;

  std::string Words() const {
    return Format("lose %.2f late %.2f copy %.2f swap %.2f glue %.2f damage answer %.2f record %.2f%s", lose, late,
                  copy, swap, glue, damageAnswer, damageRecord, crlf ? " crlf" : "");
  }
};

// An echo (":XX"), read as the session reads it: the checksum it carries,
// or none for an echo that lost a digit. nullopt for any other answer.
std::optional<std::optional<std::uint8_t>> EchoOf(const std::string& text) {
  if (text.empty() || text[0] != ':') return std::nullopt;
  return ReadReplyChecksum(text);
}

LineFaults DrawFaults(Rng& rng, bool datagrams) {
  const auto rate = [&](double most) {
    return Chance(rng, 0.6) ? std::uniform_real_distribution<double>(0, most)(rng) : 0.0;
  };
  LineFaults f;
  f.lose = rate(0.15);
  f.late = rate(0.1);
  f.copy = rate(0.2);
  f.swap = datagrams ? rate(0.15) : 0;
  f.glue = datagrams ? 0 : rate(0.2);
  f.damageAnswer = rate(0.1);
  f.damageRecord = rate(0.15);
  f.crlf = Chance(rng, 0.3);
  return f;
}

// A record of one data byte is seven bytes long: its command byte, length,
// address, type, the byte, its checksum and the carriage return.
bool IsRecordCommand(const Bytes& command) {
  if (command.size() < 7 || command.back() != '\r') return false;
  const std::uint8_t first = command[0];
  return first == 'B' || first == 'V' || first == 'A' || first == 'S';
}

bool IsHexDigit(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Carries commands to the radio and its answers back, on the loop's clock.
class FaultyLine {
 public:
  FaultyLine(TestLoop& loop, FakeLink& link, bool datagrams, SimulatedRadio& radio, Rng& rng)
      : loop_(loop), link_(link), datagrams_(datagrams), radio_(radio), rng_(rng) {
    link_.onSend = [this](const Bytes& command) { Carry(command); };
  }
  ~FaultyLine() { link_.onSend = nullptr; }
  void SetFaults(const LineFaults& faults) { faults_ = faults; }
  // What the line did to each command and answer, for a schedule replayed.
  std::string story;
  // Whether the session has seen this link copy an answer.
  std::function<bool()> copiesShown;
  // A copy of an echo, before the session had seen the link copy one,
  // arrived while a record awaiting that echo was owed (or was of a
  // mismatch): taken for the record's answer.
  bool firstCopyTakenForAnAnswer = false;

 private:
  void Carry(Bytes command) {
    story += Format("%lld: command %s", static_cast<long long>(loop_.NowMs()), Hex(command).substr(0, 14).c_str());
    const bool record = IsRecordCommand(command);
    const std::uint8_t echo = record ? command[command.size() - 2] : 0;
    if (record && Chance(rng_, faults_.damageRecord)) {
      // One byte of the record's address or data changed: the radio's
      // checksum tells it. (A changed length or type would leave a radio
      // waiting for bytes that never come, answering nothing in time.)
      std::size_t at;
      do at = static_cast<std::size_t>(Between(rng_, 2, static_cast<int>(command.size()) - 3));
      while (at == 4 && command[0] != 'S');
      command[at] = static_cast<std::uint8_t>(command[at] ^ (1u << Between(rng_, 0, 7)));
      story += " damaged";
    }
    story += "\n";
    std::vector<RadioReply> replies;
    if (datagrams_) {
      if (auto reply = radio_.ReceiveDatagram(command)) replies.push_back(*reply);
    } else {
      replies = radio_.ReceiveStream(command);
    }
    if (record) lastRecord_ = SentRecord{loop_.NowMs(), echo, std::nullopt};
    for (const RadioReply& reply : replies) {
      const std::optional<std::int64_t> due = Answer(reply);
      if (record && due) lastRecord_->answerDue = std::min(lastRecord_->answerDue.value_or(*due), *due);
    }
  }

  // When the answer reaches the session: nullopt when it never does, the
  // longest it may be held when it waits for the next.
  std::optional<std::int64_t> Answer(const RadioReply& reply) {
    std::string text(reply.bytes.begin(), reply.bytes.end());
    story += "  answer " + Hex(ToBytes(text));
    if (Chance(rng_, faults_.lose)) {
      story += " lost\n";
      return std::nullopt;
    }
    const bool echo = EchoOf(text).has_value();
    if (!text.empty() && text[0] == ':' && Chance(rng_, faults_.damageAnswer)) {
      // A character changed on the way, never into a digit: the checksum an
      // echo carries is never turned into another one.
      const auto at = static_cast<std::size_t>(Between(rng_, 0, static_cast<int>(text.size()) - 2));
      std::uint8_t c;
      do c = static_cast<std::uint8_t>(rng_());
      while (IsHexDigit(c) || c == '\r' || c == '\n');
      text[at] = static_cast<char>(c);
    }
    if (faults_.crlf) text += "\n";
    std::int64_t delay = reply.delayMs;
    if (Chance(rng_, faults_.late)) {
      delay = std::min<std::int64_t>(delay + Between(rng_, 1, 2 * kCheckedResponseTimeoutMs),
                                     2 * kCheckedResponseTimeoutMs - 1);
      story += Format(" late %lld", static_cast<long long>(delay));
    }
    std::int64_t due = loop_.NowMs() + delay;
    // A serial line keeps the radio's answers in their order.
    if (!datagrams_) due = std::max(due, lastDue_);
    if (glued_) {
      text = *glued_ + text;
      glued_.reset();
    } else if (!datagrams_ && Chance(rng_, faults_.glue)) {
      glued_ = text;  // goes out with the next answer
      story += " glued to the next\n";
      HoldNoLongerThanItMayBeLate(glued_);
      return loop_.NowMs() + 2 * std::int64_t{kCheckedResponseTimeoutMs};
    }
    if (swapped_) {
      // The answer held back goes just after this one.
      story += Format(" (the one held back at %lld)", static_cast<long long>(due) + 1);
      Deliver(*swapped_, due + 1);
      swapped_.reset();
    } else if (datagrams_ && Chance(rng_, faults_.swap)) {
      swapped_ = text;
      story += " swapped with the next\n";
      HoldNoLongerThanItMayBeLate(swapped_);
      return loop_.NowMs() + 2 * std::int64_t{kCheckedResponseTimeoutMs};
    }
    lastDue_ = due;
    story += Format(" at %lld", static_cast<long long>(due));
    Deliver(text, due);
    if (Chance(rng_, faults_.copy)) {
      const std::int64_t copyDue = due + (datagrams_ ? Between(rng_, 0, 1) : Between(rng_, 30, 40));
      story += Format(", a copy at %lld", static_cast<long long>(copyDue));
      if (const std::optional<std::optional<std::uint8_t>> echo = EchoOf(text)) {
        // A copy of a mismatch is no sign of copies either: like a record's
        // answer that is not its echo, it is taken for one.
        const bool confirms = lastRecord_ && *echo == lastRecord_->echo;
        loop_.At(copyDue, [this, value = *echo, answeredAt = due, confirms] {
          if (copiesShown && copiesShown()) return;
          // The record sent since the copied answer came is owed: the copy
          // is taken for its answer when it awaits the same echo, or when
          // the copy is of a mismatch; and when it is like the confirmation
          // it copies but the record's own answer does not follow within a
          // copy window, for the record's mismatch.
          const bool owed = lastRecord_ && lastRecord_->sentAt >= answeredAt;
          const std::int64_t window = CopyWindowMs(datagrams_ ? LinkKind::Udp : LinkKind::Serial);
          const bool ownAnswerFollows = owed && lastRecord_->answerDue &&
                                        *lastRecord_->answerDue <= loop_.NowMs() + window + 1;
          if (owed && (value == lastRecord_->echo || !confirms || !ownAnswerFollows)) firstCopyTakenForAnAnswer = true;
        });
      }
      Deliver(text, copyDue);
    }
    story += "\n";
    // An echo damaged into no echo answers nothing.
    if (echo && !EchoOf(text)) return std::nullopt;
    return due;
  }

  // An answer held for the next one goes out on its own when no next one
  // comes while it may still be late: the radio's answers are late by two
  // response periods at most.
  void HoldNoLongerThanItMayBeLate(std::optional<std::string>& held) {
    const std::uint64_t hold = ++holds_;
    loop_.At(loop_.NowMs() + 2 * std::int64_t{kCheckedResponseTimeoutMs} - 1, [this, &held, hold] {
      if (!held || holds_ != hold) return;
      story += Format("%lld: the answer held goes alone\n", static_cast<long long>(loop_.NowMs()));
      const std::string text = std::move(*held);
      held.reset();  // before the session answers it and sends again
      link_.DeliverRaw(text);
    });
  }

  void Deliver(const std::string& text, std::int64_t due) {
    if (!datagrams_ && faults_.crlf && Chance(rng_, 0.5)) {
      // The line feed written apart.
      loop_.At(due, [this, head = text.substr(0, text.size() - 1)] { link_.DeliverRaw(head); });
      loop_.At(due + Between(rng_, 1, 5), [this] { link_.DeliverRaw("\n"); });
      return;
    }
    loop_.At(due, [this, text] { link_.DeliverRaw(text); });
  }

  TestLoop& loop_;
  FakeLink& link_;
  bool datagrams_;
  SimulatedRadio& radio_;
  Rng& rng_;
  LineFaults faults_;
  std::int64_t lastDue_ = 0;
  std::optional<std::string> glued_;
  std::optional<std::string> swapped_;
  std::uint64_t holds_ = 0;
  // The record command carried last: when, and the echo it awaits.
  struct SentRecord {
    std::int64_t sentAt;
    std::uint8_t echo;
    std::optional<std::int64_t> answerDue;  // when the radio's answer reaches the session
  };
  std::optional<SentRecord> lastRecord_;
};

// Checks the radio's flash against the file: every byte where the file puts
// it, and nothing anywhere else.
std::string CompareFlash(const FlashImage& flash, const std::map<std::uint32_t, std::uint8_t>& expected) {
  for (const auto& [address, byte] : expected)
    if (!flash.IsWritten(address) || flash.Read(address) != byte)
      return Format("the flash at %08X holds %02X, the file %02X", address, flash.Read(address), byte);
  if (flash.WrittenByteCount() != expected.size())
    return Format("the flash holds %zu bytes, the file %zu", flash.WrittenByteCount(), expected.size());
  return {};
}

constexpr std::int64_t kLongestRunMs = std::int64_t{4} * 3600 * 1000;

}  // namespace

ScheduleRun RunFaultSchedule(std::uint64_t seed, const std::filesystem::path& dir, bool keepTrace) {
  Rng rng(seed);
  ScheduleRun run;
  const bool datagrams = Chance(rng, 0.4);
  const bool verifying = Chance(rng, 0.25);
  RadioConfig config;
  config.extendedMemory = Chance(rng, 0.2);
  config.seed = static_cast<std::uint32_t>(rng());
  const int slot = config.extendedMemory ? Between(rng, 1, 6) : 0;
  const RandomFile file = MakeFile(rng, slot != 0);
  const std::filesystem::path path = dir / "720-random.ruf";
  std::ofstream(path, std::ios::binary) << file.text;

  TestLoop loop;
  FakeLink serial(LinkKind::Serial);
  FakeLink udp(LinkKind::Udp);
  RecordingObserver seen;
  const std::filesystem::path tracePath = keepTrace ? dir / "comms.txt" : std::filesystem::path("/dev/null");
  FlashSession session(loop, serial, udp, seen, tracePath.string());
  seen.onSlotQuestion = [&] { session.ChooseSlot(slot); };
  SimulatedRadio radio(config);
  radio.SetClock([&loop] { return loop.NowMs(); });
  FaultyLine line(loop, datagrams ? udp : serial, datagrams, radio, rng);
  line.copiesShown = [&session] { return session.LinkHasShownCopies(); };

  FlashRequest request;
  request.filePath = path.string();
  request.link.kind = datagrams ? LinkKind::Udp : LinkKind::Serial;
  const auto operate = [&](Mode mode) -> std::string {
    request.mode = mode;
    const std::size_t before = seen.results.size();
    if (!session.Start(request)) return "refused";
    if (!loop.RunUntil([&] { return seen.results.size() > before; }, kLongestRunMs)) return "";
    const SessionResult& result = seen.results.back();
    return (result.followsProgram ? "read back, " : "") + Describe(result);
  };

  // A verify meets a radio loaded cleanly, with the file or with one byte of
  // it changed.
  bool flashHoldsFile = true;
  if (verifying) {
    std::string loaded = file.text;
    if (Chance(rng, 0.5)) {
      const std::size_t at = loaded.find("\r\n:", loaded.find("\r\n:") + 3);
      if (at != std::string::npos && loaded.compare(at + 9, 2, "00") == 0) {
        // The first data byte of a record, and its checksum to match.
        const std::size_t byte = at + 11;
        const std::size_t end = loaded.find("\r\n", byte);
        const unsigned old = std::stoul(loaded.substr(byte, 2), nullptr, 16);
        const unsigned sum = std::stoul(loaded.substr(end - 2, 2), nullptr, 16);
        loaded.replace(byte, 2, Format("%02X", (old + 1) & 0xFF));
        loaded.replace(end - 2, 2, Format("%02X", (sum + 0xFF) & 0xFF));
        flashHoldsFile = false;
      }
    }
    std::ofstream(path, std::ios::binary) << loaded;
    const std::string programmed = operate(Mode::Program);
    std::ofstream(path, std::ios::binary) << file.text;
    if (programmed != "program succeeded") {
      run.violation = "the clean load failed: " + programmed;
      return run;
    }
    if (flashHoldsFile && !CompareFlash(radio.Image(slot), file.image).empty()) {
      run.violation = "the clean load left a flash that differs: " + CompareFlash(radio.Image(slot), file.image);
      return run;
    }
    if (!flashHoldsFile && CompareFlash(radio.Image(slot), file.image).empty()) {
      run.violation = "the clean load of the changed file left the file's flash";
      return run;
    }
  }

  LineFaults faults = DrawFaults(rng, datagrams);
  line.SetFaults(faults);
  RadioFaults radioFaults;
  if (Chance(rng, 0.2)) {
    radioFaults.restartAtRecord = static_cast<unsigned>(radio.RecordsReceived()) +
                                  static_cast<unsigned>(Between(rng, 1, file.records + 4));
    radioFaults.restartSilent = Chance(rng, 0.5);
  }
  // A radio that answers its erase late and writes nothing it is sent
  // meanwhile: a copy of the start command's READY must not let the file go.
  if (Chance(rng, 0.2)) {
    radioFaults.eraseMs = static_cast<unsigned>(Between(rng, 300, 4000));
    radioFaults.eraseLosesWrites = true;
  }
  radio.SetFaults(radioFaults);
  run.schedule = Format("%s %s%s, %d records, slot %d; ", datagrams ? "udp" : "serial",
                        verifying ? "verify" : "program",
                        verifying && !flashHoldsFile ? " of a flash that differs" : "", file.records, slot) +
                 faults.Words() +
                 (radioFaults.restartAtRecord ? Format("; restart at record %u%s", radioFaults.restartAtRecord,
                                                       radioFaults.restartSilent ? " (silent)" : "")
                                              : "") +
                 (radioFaults.eraseMs ? Format("; erase %u ms, writing nothing meanwhile", radioFaults.eraseMs) : "");

  // A third of the programs are read back, as both front ends do by
  // default; chosen by the seed, so that the draws above stay as they were.
  const bool readBack = !verifying && seed % 3 == 0;
  request.verifyAfterProgram = readBack;
  if (readBack) run.schedule += "; read back";
  const std::uint64_t restartsBefore = radio.Counters().restarts;
  run.outcome = operate(verifying ? Mode::Verify : Mode::Program);
  run.restarted = radio.Counters().restarts > restartsBefore;
  if (keepTrace) run.trace = line.story + ReadFileBytes(dir / "comms.txt");
  if (run.outcome.empty()) {
    run.violation = "the operation never ended";
  } else if (run.outcome == "program succeeded" || run.outcome == "read back, verify succeeded") {
    run.violation = CompareFlash(radio.Image(slot), file.image);
    if (run.violation.empty() && slot != 0 && !radio.Image(0).IsEmpty())
      run.violation = "the radio's main program was written";
  } else if (run.outcome == "verify succeeded" && !flashHoldsFile) {
    run.violation = "verify succeeded on a flash that differs from the file";
  }
  run.residual = !run.violation.empty() && line.firstCopyTakenForAnAnswer;
  return run;
}
