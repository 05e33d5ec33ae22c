// SPDX-License-Identifier: GPL-3.0-or-later
// Any sequence of replies, at any pace, to an operation on a small sound file.
// The input is cut into replies after each carriage return; the first byte of
// each piece says how long the radio takes before the rest arrives. The
// session must end at most once, send nothing after its end, never wait with
// nothing armed, and, while it checks answers, send nothing but the version
// query before a version reply and nothing of the file before the start
// command is answered.

#include <string>

#include "fuzz_check.h"
#include "radio/reply.h"
#include "settings/settings.h"
#include "support/session_rig.h"

namespace {

// An erase, a segment, two records, a go and the end record: every kind of
// command that waits for an answer.
constexpr std::string_view kFile =
    "#E010203\r\n:02000002F0000C\r\n:03001000010203E7\r\n#G00010203\r\n:03002000040506CE\r\n:00000001FF\r\n";

constexpr const char* kFileNames[] = {"720-x.ruf", "750-x.ruf", "710-x.ruf", "740-x.ruf"};
constexpr Mode kModes[] = {Mode::Program, Mode::Verify, Mode::Test, Mode::Program};
constexpr std::int32_t kErrorChecking[] = {0, 0, 2, 1};
constexpr int kSlotAnswers[] = {0, 1, 6, -1};  // 0 leaves the question open, -1 cancels it

constexpr std::int64_t kDelayStepMs = 40;  // a byte's worth spans every response period
constexpr std::int64_t kRunLimitMs = 10'000'000;

bool BeforeTheFile(std::string_view command) {
  return command == "?V\r" || command == "ZZ\r" || command == "XX\r" || command == "P0\r";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t flags = size > 0 ? data[0] : 0;
  const Mode mode = kModes[flags & 3];
  SessionRig rig;
  rig.request.errorChecking = ErrorCheckingOf(kErrorChecking[flags >> 2 & 3]);
  rig.slotChoice = kSlotAnswers[flags >> 6];
  const bool checked = mode != Mode::Test && !(rig.request.errorChecking == ErrorChecking::Ignored);

  bool versionHeard = false;
  bool goOnHeard = false;
  std::size_t commandsChecked = 0;
  const auto checkCommands = [&] {
    const std::vector<Bytes>& sent = rig.serial.sent;
    for (; commandsChecked < sent.size(); ++commandsChecked) {
      const std::string_view command = AsText(sent[commandsChecked]);
      if (checked && !versionHeard) FUZZ_CHECK(command == "?V\r");
      if (checked && !goOnHeard) FUZZ_CHECK(BeforeTheFile(command));
    }
  };
  int sentAfterEnd = 0;
  rig.serial.onSend = [&](const Bytes&) { sentAfterEnd += rig.seen.results.empty() ? 0 : 1; };

  if (!rig.Start(kFileNames[flags >> 4 & 3], kFile, mode)) return 0;
  checkCommands();

  std::size_t at = 1;
  while (at < size) {
    const std::int64_t delayMs = data[at] * kDelayStepMs;
    ++at;
    std::size_t end = at;
    while (end < size && data[end] != '\r') ++end;
    if (end < size) ++end;  // the carriage return ends the reply
    const std::string reply(reinterpret_cast<const char*>(data) + at, end - at);
    at = end;

    rig.loop.Advance(delayMs);
    checkCommands();
    const ReplyKind kind = ClassifyReply(std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));
    // What the reply lets go out, it may let go out at once.
    if (kind == ReplyKind::Version) versionHeard = true;
    if (versionHeard && IsGoOn(kind)) goOnHeard = true;
    rig.Reply(reply);
    checkCommands();
    FUZZ_CHECK(rig.seen.results.size() <= 1);
  }

  // The radio falls silent: the timers must end the operation, unless the
  // user has yet to answer the slot question.
  const bool finished = rig.loop.RunUntil([&] { return !rig.seen.results.empty(); }, kRunLimitMs);
  checkCommands();
  FUZZ_CHECK(rig.seen.results.size() <= 1);
  FUZZ_CHECK(sentAfterEnd == 0);
  if (!finished) FUZZ_CHECK(rig.session.IsChoosingSlot() && rig.slotChoice == 0);
  return 0;
}
