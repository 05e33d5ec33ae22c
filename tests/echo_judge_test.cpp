// Which command an echo answers, and when the next may go: sequences of
// sendings, echoes and questions, each with what the judge must say.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/echo_judge.h"

namespace {

struct JudgeStep {
  enum Kind { Send, Echo, Refuse, Hold } kind;
  std::int64_t at;
  CommandKey key = 0;                                // Send, Hold: the command; Echo: the one awaited (0: none)
  std::optional<std::uint8_t> value = std::nullopt;  // Send, Hold: expected; Echo: reported
  EchoVerdict verdict = EchoVerdict::Confirmed;      // Echo
  std::optional<std::int64_t> until = std::nullopt;  // Hold
};

constexpr std::int64_t kDeadline = 10000;  // two response periods
constexpr std::int64_t kWindow = EchoJudge::kRepeatWindowMs;

JudgeStep Send(std::int64_t at, CommandKey key, std::uint8_t expected) { return {JudgeStep::Send, at, key, expected}; }
JudgeStep Echo(std::int64_t at, CommandKey awaited, std::optional<std::uint8_t> value, EchoVerdict verdict) {
  return {JudgeStep::Echo, at, awaited, value, verdict};
}
JudgeStep Refuse(std::int64_t at) { return {JudgeStep::Refuse, at}; }
JudgeStep Hold(std::int64_t at, CommandKey key, std::uint8_t expected, std::optional<std::int64_t> until) {
  return {JudgeStep::Hold, at, key, expected, EchoVerdict::Confirmed, until};
}

using V = EchoVerdict;

TEST(EchoJudge, Sequences) {
  const struct {
    const char* name;
    std::vector<JudgeStep> steps;
  } cases[] = {
      {"its own echo confirms a record", {Send(0, 1, 0xE7), Echo(1, 1, 0xE7, V::Confirmed)}},
      {"another checksum is a mismatch, and the resend waits out any copy",
       {Send(0, 1, 0xE7), Echo(1, 1, 0x3B, V::Mismatch), Hold(1, 1, 0xE7, 1 + kWindow + 1)}},
      {"an echo without digits confirms nothing", {Send(0, 1, 0xE7), Echo(1, 1, std::nullopt, V::Mismatch)}},
      // The session awaits no echo while the start command, an erase or a
      // go waits for its answer: an echo then is no record's.
      {"an echo while nothing is owed is unexpected", {Echo(0, 0, 0xE7, V::Unexpected)}},
      {"an echo while no echo is awaited is a late one",
       {Send(0, 1, 0xE7), Echo(6000, 0, 0xE7, V::Late)}},
      // After a mismatch the resend is the only sending owed: its echo
      // confirms, and the next record goes at once.
      {"a mismatch is an answer: the resend alone is owed",
       {Send(0, 1, 0xE7), Echo(1, 1, 0x3B, V::Mismatch), Send(102, 1, 0xE7), Echo(103, 1, 0xE7, V::Confirmed),
        Hold(104, 2, 0xCE, std::nullopt), Send(104, 2, 0xCE), Echo(105, 2, 0xCE, V::Confirmed)}},
      // A mismatch answers the oldest sending alone: after a resend on
      // silence and one on the mismatch, one answer is still owed when the
      // record is confirmed, and the next record waits for it.
      {"a mismatch leaves the other sendings owed",
       {Send(0, 1, 0xE7), Send(5000, 1, 0xE7), Echo(5001, 1, 0x3B, V::Mismatch), Send(5102, 1, 0xE7),
        Echo(5103, 1, 0xE7, V::Confirmed), Hold(5104, 2, 0xCE, 5102 + kDeadline), Echo(5200, 0, 0xE7, V::Late),
        Hold(5200, 2, 0xCE, std::nullopt)}},
      // A resend just before an erase or a go: the next record's echo after
      // it is that record's own.
      {"the echo after an erase that followed a resend is the next record's",
       {Send(0, 1, 0xE7), Echo(1, 1, 0x3B, V::Mismatch), Send(102, 1, 0xE7), Echo(103, 1, 0xE7, V::Confirmed),
        Send(40200, 2, 0xCE), Echo(40201, 2, 0xCE, V::Confirmed)}},
      {"a silence holds another command until the unanswered answer can no longer come",
       {Send(0, 1, 0xE7), Hold(5000, 2, 0xCE, kDeadline), Hold(kDeadline, 2, 0xCE, std::nullopt)}},
      {"the late answer ends the wait",
       {Send(0, 1, 0xE7), Hold(5000, 2, 0xCE, kDeadline), Echo(6000, 0, 0xE7, V::Late),
        Hold(6000, 2, 0xCE, std::nullopt)}},
      {"a refusal answers the sending", {Send(0, 1, 0xE7), Refuse(1), Hold(5000, 2, 0xCE, std::nullopt)}},
      {"an answer later than its deadline is lost", {Send(0, 1, 0xE7), Echo(kDeadline + 1, 1, 0xE7, V::Unexpected)}},
      // A copy of an echo comes within the window: a record whose echo looks
      // the same waits it out, and the copy finds nothing owed.
      {"a record that looks like the last echo waits out its copy",
       {Send(0, 1, 0xE7), Echo(1, 1, 0xE7, V::Confirmed), Hold(2, 2, 0xE7, 1 + kWindow + 1),
        Echo(35, 0, 0xE7, V::Repeat), Send(1 + kWindow + 1, 2, 0xE7), Echo(1 + kWindow + 2, 2, 0xE7, V::Confirmed)}},
      {"a copy that meets a record is left alone",
       {Send(0, 1, 0xE7), Echo(1, 1, 0xE7, V::Confirmed), Send(2, 2, 0xCE), Echo(35, 2, 0xE7, V::Repeat),
        Echo(36, 2, 0xCE, V::Confirmed)}},
      {"a late answer of another command is no answer of this one",
       {Send(0, 1, 0xE7), Send(5000, 2, 0xCE), Echo(6000, 2, 0xE7, V::Late), Echo(6001, 2, 0xCE, V::Confirmed)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EchoJudge judge;
    int index = 0;
    for (const JudgeStep& step : c.steps) {
      SCOPED_TRACE(testing::Message() << "step " << ++index);
      switch (step.kind) {
        case JudgeStep::Send:
          judge.Sent(step.key, *step.value, step.at, step.at + kDeadline);
          break;
        case JudgeStep::Echo:
          EXPECT_EQ(judge.Judge(step.value, step.key ? std::optional(step.key) : std::nullopt, step.at),
                    step.verdict);
          break;
        case JudgeStep::Refuse:
          judge.Refused(step.at);
          break;
        case JudgeStep::Hold:
          EXPECT_EQ(judge.HoldUntil(step.key, *step.value, step.at), step.until);
          break;
      }
    }
  }
}

}  // namespace
