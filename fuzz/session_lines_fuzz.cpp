// SPDX-License-Identifier: GPL-3.0-or-later
// Whole operations on any file: the session judges and sends it, a fake radio
// answers every command (rightly, or as the input says: wrongly, late, twice,
// with noise or not at all), and the loop runs to the end. The invariants are
// the ones a user relies on: a refused file sends nothing; an operation that
// starts ends once and sends nothing after its end; a success means that the
// radio echoed every data record of the file correctly; and a sound file sent
// to a radio that answers everything rightly succeeds.

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "base/text.h"
#include "fuzz_check.h"
#include "ruf/ruf_line.h"
#include "ruf/ruf_survey.h"
#include "settings/settings.h"
#include "support/session_rig.h"

namespace {

// A radio of each kind that the start of an operation tells apart.
struct RadioVariant {
  const char* fileName;
  const char* versionReply;
};
constexpr RadioVariant kRadios[] = {
    {"720-x.ruf", "VER 1234 720\r"},
    {"720-x.ruf", "VER-1234 720\r"},  // extended memory: the slot question
    {"750-x.ruf", "VER 1234 750\r"},  // its start command is repeated
    {"710-x.ruf", "VER 1234\r"},      // names no model
};
constexpr Mode kModes[] = {Mode::Program, Mode::Verify, Mode::Test, Mode::Program};
constexpr std::int32_t kErrorChecking[] = {0, 0, 2, 1};
constexpr int kSlotAnswers[] = {1, 2, 6, -1};  // -1 cancels the question

// The first bytes of an input steer the run; the rest is the file.
struct Steering {
  Mode mode;
  std::int32_t errorChecking;
  RadioVariant radio;
  int slotAnswer;
  std::uint8_t faultRate;  // of 256 commands, how many meet a fault
  std::uint32_t seed;
};
constexpr std::size_t kSteeringBytes = 4;

Steering Steer(const std::uint8_t* data, std::size_t size) {
  const auto at = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
  const std::uint8_t flags = at(0);
  return {.mode = kModes[flags & 3],
          .errorChecking = kErrorChecking[flags >> 2 & 3],
          .radio = kRadios[flags >> 4 & 3],
          .slotAnswer = kSlotAnswers[flags >> 6],
          .faultRate = at(1),
          .seed = static_cast<std::uint32_t>(at(2) << 8 | at(3))};
}

constexpr std::int64_t kReplyDelayMs = 20;
constexpr std::int64_t kLateReplyMs = 7000;  // past the checked response period
// Far longer than the slowest operation on a file of fuzzer size, every
// command of it sent the most times at the longest period.
constexpr std::int64_t kRunLimitMs = 1'000'000'000;
constexpr std::int64_t kAfterEndMs = 100'000;

// xorshift32: the same faults on every run of an input.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : state_(seed * 2654435761u | 1u) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  std::uint32_t state_;
};

bool IsRecordCommand(const Bytes& c) {
  return c.size() >= 3 && (c[0] == 'B' || c[0] == 'V' || c[0] == 'S' || c[0] == 'A' || c[0] == 0x99);
}
std::string EchoOf(std::uint8_t checksum) { return Format(":%02X\r", checksum); }

// Replies that answer nothing that was sent, or answer it wrongly.
constexpr const char* kNoise[] = {"",        "\r",    "Z\r", "S\r",         ":\r", ": 5\r",
                                  "READY\r", "DSP\r", "E\r", "VER 1 720\r", "?\r"};

// The radio at the other end of the fake link: every command it hears is
// answered after a while on the loop's clock, in order, like a serial line.
class FakeRadio {
 public:
  FakeRadio(SessionRig& rig, const Steering& steering) : rig_(rig), steering_(steering), rng_(steering.seed) {
    rig_.serial.onSend = rig_.udp.onSend = [this](const Bytes& command) { Hear(command); };
  }
  ~FakeRadio() { rig_.serial.onSend = rig_.udp.onSend = nullptr; }
  FakeRadio(const FakeRadio&) = delete;
  FakeRadio& operator=(const FakeRadio&) = delete;

  // Record commands that the radio answered with their own checksum.
  const std::set<Bytes>& Echoed() const { return echoed_; }
  int SentAfterEnd() const { return sentAfterEnd_; }

 private:
  // What a radio that takes everything answers, if anything.
  std::optional<std::string> RightAnswer(const Bytes& c) const {
    if (c.empty() || c.back() != '\r') return std::nullopt;
    const std::string_view text = AsText(c);
    if (text == "?V\r") return steering_.radio.versionReply;
    if (text == "ZZ\r" || text == "XX\r") return "READY\r";
    if (c[0] == 'E' && c.size() == 6) return "E\r";
    if (c[0] == 'G' && c.size() == 7) return "G\r";
    if (IsRecordCommand(c)) return EchoOf(c[c.size() - 2]);
    return std::nullopt;  // the unlock word, P0, raw commands: nothing comes back
  }

  void Hear(const Bytes& command) {
    if (!rig_.seen.results.empty()) ++sentAfterEnd_;
    std::optional<std::string> answer = RightAnswer(command);
    const std::uint32_t r = rng_.Next();
    std::int64_t delay = kReplyDelayMs;
    int copies = 1;
    if ((r & 0xFF) < steering_.faultRate) {
      switch (r >> 8 & 7) {
        case 0:
        case 1:
          answer.reset();  // silence
          break;
        case 2:
          if (answer && IsRecordCommand(command))
            answer = EchoOf(static_cast<std::uint8_t>(command[command.size() - 2] ^ (1 + (r >> 16) % 255)));
          else if (answer)
            answer = "Z\r";
          break;
        case 3:
          delay = kLateReplyMs + (r >> 16) % 40000;
          break;
        case 4:
          copies = 2;
          break;
        default:
          answer = kNoise[(r >> 16) % std::size(kNoise)];
          break;
      }
    }
    if (!answer) return;
    const bool rightEcho = IsRecordCommand(command) && *answer == EchoOf(command[command.size() - 2]);
    for (int i = 0; i < copies; ++i) {
      lastDue_ = std::max(lastDue_, rig_.loop.NowMs() + delay);
      rig_.loop.At(lastDue_, [this, reply = *answer, command, rightEcho] {
        if (rightEcho) echoed_.insert(command);
        rig_.Link().Deliver(reply);
      });
    }
  }

  SessionRig& rig_;
  Steering steering_;
  Rng rng_;
  std::int64_t lastDue_ = 0;
  std::set<Bytes> echoed_;
  int sentAfterEnd_ = 0;
};

Bytes CommandOf(std::uint8_t lead, const DecodedRecord& r) {
  Bytes command(r.byteCount + 3);
  command[0] = lead;
  std::copy_n(r.bytes.begin(), r.byteCount, command.begin() + 1);
  command[r.byteCount + 1] = r.fileChecksum;
  command[r.byteCount + 2] = '\r';
  return command;
}

// The commands of the file's data records, as far as the file is read.
struct FileView {
  std::vector<Bytes> dataCommands;
  bool hasRawCommands = false;  // those the file's author answers for, not the session
};

FileView ViewFile(const std::string& path, Mode mode) {
  FileView view;
  RufFile file;
  FUZZ_CHECK(file.Open(path));
  std::string line;
  bool ended = false;
  while (file.ReadLine(line)) {
    switch (ClassifyLine(line)) {
      case RufLineKind::IntelHex:
        if (const DecodedRecord r = DecodeIntelHex(line); !ended && r.length != 0 && r.type == 0)
          view.dataCommands.push_back(CommandOf(mode == Mode::Program ? 'B' : 'V', r));
        break;
      case RufLineKind::SRecord:
        if (const DecodedRecord r = DecodeSRecord(line); !ended && r.length != 0) {
          if (r.type == 3) view.dataCommands.push_back(CommandOf('S', r));
          ended = r.type != 1 && r.type != 3;
        }
        break;
      case RufLineKind::RawCommand:
        view.hasRawCommands = true;
        break;
      default:
        break;
    }
  }
  return view;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Steering steering = Steer(data, size);
  const std::size_t skip = std::min(size, kSteeringBytes);
  const std::string_view content(reinterpret_cast<const char*>(data) + skip, size - skip);

  SessionRig rig;
  rig.request.errorChecking = ErrorCheckingOf(steering.errorChecking);
  rig.slotChoice = steering.slotAnswer;
  FakeRadio radio(rig, steering);
  const bool started = rig.Start(steering.radio.fileName, content, steering.mode);

  RufFile file;
  FUZZ_CHECK(file.Open(rig.request.filePath));
  const RufSurvey survey = SurveyRufFile(file);
  const bool refused = survey.readError != 0 || survey.Refusal(steering.mode != Mode::Test);
  FUZZ_CHECK(started == !refused);
  if (!started) {
    FUZZ_CHECK(rig.serial.sent.empty() && rig.udp.sent.empty());
    FUZZ_CHECK(rig.seen.results.size() == 1 && rig.seen.results[0].outcome == Outcome::Refused);
    return 0;
  }

  // Only the slot question, left unanswered, may keep an operation waiting.
  if (!rig.loop.RunUntil([&] { return !rig.seen.results.empty(); }, kRunLimitMs)) {
    FUZZ_CHECK(rig.session.IsChoosingSlot());
    return 0;
  }
  rig.loop.RunUntil([] { return false; }, kAfterEndMs);  // late replies, timers left running
  FUZZ_CHECK(rig.seen.results.size() == 1);
  FUZZ_CHECK(radio.SentAfterEnd() == 0);
  FUZZ_CHECK(!rig.session.IsRunning());

  const SessionResult& result = rig.seen.results.front();
  const bool judged = result.judged && steering.mode != Mode::Test;
  const FileView view = ViewFile(rig.request.filePath, steering.mode);
  if (judged && result.Succeeded())
    for (const Bytes& command : view.dataCommands) FUZZ_CHECK(radio.Echoed().contains(command));

  const bool slotAsked = std::string_view(steering.radio.versionReply).starts_with("VER-");
  const bool slotRefuses = slotAsked && (steering.slotAnswer < 0 || survey.slotOverlap);
  if (judged && steering.faultRate == 0 && survey.IsSound() && !view.hasRawCommands && !slotRefuses)
    FUZZ_CHECK(result.Succeeded());
  return 0;
}
