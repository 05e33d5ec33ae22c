// SPDX-License-Identifier: GPL-3.0-or-later
// Which command an echo answers, and when the next may go: sequences of
// sendings, echoes and questions, each with what the judge must say; on a
// link that has shown no copy yet, and on one that has.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/echo_judge.h"
#include "links/link.h"

namespace {

struct JudgeStep {
  enum Kind { Send, Echo, Refuse, Hold, Copies, Resolve } kind;
  std::int64_t at;
  CommandKey key = 0;                                // Send, Hold: the command; Echo: the one awaited (0: none)
  std::optional<std::uint8_t> value = std::nullopt;  // Send, Hold: expected; Echo: reported
  EchoVerdict verdict = EchoVerdict::Confirmed;      // Echo
  std::optional<std::int64_t> until = std::nullopt;  // Hold
  bool seen = false;                                 // Copies: whether the link has shown one;
                                                     // Resolve: whether the echo left alone was the answer
};

constexpr std::int64_t kDeadline = 10000;  // two response periods
constexpr std::int64_t kWindow = kSerialCopyWindowMs;
// When the link has shown its first copy, in the cases that begin with one.
constexpr std::int64_t kAfterCopy = 1000;

JudgeStep Send(std::int64_t at, CommandKey key, std::uint8_t expected) { return {JudgeStep::Send, at, key, expected}; }
JudgeStep Echo(std::int64_t at, CommandKey awaited, std::optional<std::uint8_t> value, EchoVerdict verdict) {
  return {JudgeStep::Echo, at, awaited, value, verdict};
}
JudgeStep Refuse(std::int64_t at) { return {JudgeStep::Refuse, at}; }
JudgeStep Copies(bool seen) {
  return {JudgeStep::Copies, 0, 0, std::nullopt, EchoVerdict::Confirmed, std::nullopt, seen};
}
// The suspicion of a copy ends at ends (nullopt: none), and is resolved then.
JudgeStep Resolve(std::optional<std::int64_t> ends, bool answer) {
  return {JudgeStep::Resolve, ends.value_or(0), 0, std::nullopt, EchoVerdict::Confirmed, ends, answer};
}
JudgeStep Hold(std::int64_t at, CommandKey key, std::uint8_t expected, std::optional<std::int64_t> until) {
  return {JudgeStep::Hold, at, key, expected, EchoVerdict::Confirmed, until};
}

using V = EchoVerdict;

// A record confirmed and its echo's copy, well before kAfterCopy: from then
// on the link is one that copies answers.
std::vector<JudgeStep> CopiesShown(std::vector<JudgeStep> then) {
  std::vector<JudgeStep> steps = {Send(0, 99, 0x11), Echo(1, 99, 0x11, V::Confirmed),
                                  Echo(31, 0, 0x11, V::FirstRepeat)};
  steps.insert(steps.end(), then.begin(), then.end());
  return steps;
}

void Play(EchoJudge& judge, const std::vector<JudgeStep>& steps) {
  int index = 0;
  for (const JudgeStep& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << ++index);
    switch (step.kind) {
      case JudgeStep::Send:
        judge.Sent(step.key, *step.value, step.at, step.at + kDeadline);
        break;
      case JudgeStep::Echo:
        EXPECT_EQ(judge.Judge(step.value, step.key ? std::optional(step.key) : std::nullopt, step.at), step.verdict);
        break;
      case JudgeStep::Refuse:
        judge.Refused(step.at);
        break;
      case JudgeStep::Hold:
        EXPECT_EQ(judge.HoldUntil(step.key, *step.value, step.at), step.until);
        break;
      case JudgeStep::Copies:
        EXPECT_EQ(judge.CopiesSeen(), step.seen);
        break;
      case JudgeStep::Resolve:
        EXPECT_EQ(judge.SuspicionEndsAt(), step.until);
        EXPECT_EQ(judge.ResolveSuspicion(step.at), step.seen);
        break;
    }
  }
}

TEST(EchoJudge, Sequences) {
  constexpr std::int64_t t = kAfterCopy;
  const struct {
    const char* name;
    std::vector<JudgeStep> steps;
  } cases[] = {
      {"its own echo confirms a record", {Send(0, 1, 0xE7), Echo(1, 1, 0xE7, V::Confirmed)}},
      {"an echo without digits confirms nothing", {Send(0, 1, 0xE7), Echo(1, 1, std::nullopt, V::Mismatch)}},
      // The session awaits no echo while the start command, an erase or a
      // go waits for its answer: an echo then is no record's.
      {"an echo while nothing is owed is unexpected", {Echo(0, 0, 0xE7, V::Unexpected)}},
      {"an echo while no echo is awaited is a late one", {Send(0, 1, 0xE7), Echo(6000, 0, 0xE7, V::Late)}},
      // After a mismatch the resend is the only sending owed: its echo
      // confirms, and the next record goes at once.
      {"a mismatch is an answer: the resend alone is owed",
       {Send(0, 1, 0xE7), Echo(1, 1, 0x3B, V::Mismatch), Send(2, 1, 0xE7), Echo(3, 1, 0xE7, V::Confirmed),
        Hold(4, 2, 0xCE, std::nullopt), Send(4, 2, 0xCE), Echo(5, 2, 0xCE, V::Confirmed)}},
      // A mismatch answers the oldest sending alone: after a resend on
      // silence and one on the mismatch, one answer is still owed when the
      // record is confirmed, and the next record waits for it.
      {"a mismatch leaves the other sendings owed",
       {Send(0, 1, 0xE7), Send(5000, 1, 0xE7), Echo(5001, 1, 0x3B, V::Mismatch), Send(5002, 1, 0xE7),
        Echo(5003, 1, 0xE7, V::Confirmed), Hold(5004, 2, 0xCE, 5002 + kDeadline), Echo(5200, 0, 0xE7, V::Late),
        Hold(5200, 2, 0xCE, std::nullopt)}},
      {"a silence holds another command until the unanswered answer can no longer come",
       {Send(0, 1, 0xE7), Hold(5000, 2, 0xCE, kDeadline), Hold(kDeadline, 2, 0xCE, std::nullopt)}},
      {"the late answer ends the wait",
       {Send(0, 1, 0xE7), Hold(5000, 2, 0xCE, kDeadline), Echo(6000, 0, 0xE7, V::Late),
        Hold(6000, 2, 0xCE, std::nullopt)}},
      {"a refusal answers the sending", {Send(0, 1, 0xE7), Refuse(1), Hold(5000, 2, 0xCE, std::nullopt)}},
      {"an answer later than its deadline is lost", {Send(0, 1, 0xE7), Echo(kDeadline + 1, 1, 0xE7, V::Unexpected)}},
      {"a late answer of another command is no answer of this one",
       {Send(0, 1, 0xE7), Send(5000, 2, 0xCE), Echo(6000, 2, 0xE7, V::Late), Echo(6001, 2, 0xCE, V::Confirmed)}},

      // A link that has shown no copy: nothing waits for one, and an echo
      // like the one before is the answer owed when it can be.
      {"no copy shown: the resend after a mismatch goes at once",
       {Send(0, 1, 0xE7), Echo(1, 1, 0x3B, V::Mismatch), Hold(1, 1, 0xE7, std::nullopt)}},
      {"no copy shown: a record like the last echo goes at once, and its own echo confirms it",
       {Send(0, 1, 0xE7), Echo(1, 1, 0xE7, V::Confirmed), Hold(2, 2, 0xE7, std::nullopt), Send(2, 2, 0xE7),
        Echo(3, 2, 0xE7, V::Confirmed)}},
      // Like a mismatch it is no copy: a radio that compares another image
      // answers every resend of a record with the same wrong checksum.
      {"no copy shown: a resend's answer that repeats its mismatch is its own",
       {Send(0, 1, 0xE7), Echo(1, 1, 0x3B, V::Mismatch), Send(2, 1, 0xE7), Echo(3, 1, 0x3B, V::Mismatch),
        Hold(3, 1, 0xE7, std::nullopt)}},
      {"no copy shown: an echo like another record's mismatch is the answer owed",
       {Send(0, 1, 0xE7), Echo(1, 1, 0x3B, V::Mismatch), Send(2, 1, 0xE7), Echo(3, 1, 0xE7, V::Confirmed),
        Send(4, 2, 0xCE), Echo(5, 2, 0x3B, V::Mismatch), Echo(6, 0, 0x3B, V::Unexpected)}},
      // The evidence that the link copies answers, each kind: the echo is
      // left alone, and from then on the waits apply.
      {"first copy: like the last echo while nothing is owed",
       {Send(0, 1, 0xE7), Echo(1, 1, 0xE7, V::Confirmed), Copies(false), Echo(35, 0, 0xE7, V::FirstRepeat),
        Copies(true), Hold(36, 2, 0xE7, 1 + kWindow + 1)}},
      // Unlike what the sending owed expects, it may be that sending's
      // mismatch: it is left alone, and shows a copy once the sending's own
      // answer comes too.
      {"first copy: like the last echo, unlike what the sending owed expects, and its own answer follows",
       {Send(0, 1, 0xE7), Echo(1, 1, 0xE7, V::Confirmed), Send(2, 2, 0xCE), Echo(35, 2, 0xE7, V::Repeat), Copies(false),
        Echo(36, 2, 0xCE, V::Confirmed), Copies(true), Resolve(std::nullopt, false),
        Hold(37, 3, 0xE7, 1 + kWindow + 1)}},
      // No answer follows within a copy window: it was the record's own
      // mismatch (a radio that compares another image).
      {"no copy: like the last echo, unlike what the sending owed expects, and no answer follows",
       {Send(0, 1, 0xE7), Echo(1, 1, 0xE7, V::Confirmed), Send(2, 2, 0xCE), Echo(3, 2, 0xE7, V::Repeat),
        Resolve(3 + kWindow + 1, true), Copies(false), Hold(3 + kWindow + 1, 2, 0xCE, std::nullopt)}},
      {"first copy: a second equal echo after one confirmed the sending owed",
       {Send(0, 1, 0xE7), Echo(1, 1, 0xE7, V::Confirmed), Send(2, 2, 0xE7), Echo(3, 2, 0xE7, V::Confirmed),
        Echo(33, 0, 0xE7, V::FirstRepeat)}},
      // The window's edges: an equal echo at its last moment may still be a
      // copy; one moment later it cannot.
      {"first copy: at the window's last moment",
       {Send(0, 1, 0xE7), Echo(1, 1, 0xE7, V::Confirmed), Echo(1 + kWindow, 0, 0xE7, V::FirstRepeat)}},
      {"no copy: one moment after the window",
       {Send(0, 1, 0xE7), Echo(1, 1, 0xE7, V::Confirmed), Echo(1 + kWindow + 1, 0, 0xE7, V::Unexpected),
        Hold(1 + kWindow + 2, 2, 0xE7, std::nullopt)}},

      // A link that has shown a copy: every equal echo of the window is one,
      // and the waits apply.
      {"copies shown: another checksum is a mismatch, and the resend waits out any copy",
       CopiesShown({Send(t, 1, 0xE7), Echo(t + 1, 1, 0x3B, V::Mismatch), Hold(t + 1, 1, 0xE7, t + 1 + kWindow + 1)})},
      {"copies shown: a record that looks like the last echo waits out its copy, to the window's last moment",
       CopiesShown({Send(t, 1, 0xE7), Echo(t + 1, 1, 0xE7, V::Confirmed), Hold(t + 2, 2, 0xE7, t + 1 + kWindow + 1),
                    Echo(t + 35, 0, 0xE7, V::Repeat), Hold(t + 1 + kWindow, 2, 0xE7, t + 1 + kWindow + 1),
                    Hold(t + 1 + kWindow + 1, 2, 0xE7, std::nullopt), Send(t + 1 + kWindow + 1, 2, 0xE7),
                    Echo(t + 1 + kWindow + 2, 2, 0xE7, V::Confirmed)})},
      {"copies shown: an equal echo at the window's last moment is a copy, even one the sending owed expects",
       CopiesShown({Send(t, 1, 0xE7), Echo(t + 1, 1, 0xE7, V::Confirmed), Send(t + 2, 2, 0xE7),
                    Echo(t + 1 + kWindow, 2, 0xE7, V::Repeat), Echo(t + 1 + kWindow + 1, 2, 0xE7, V::Confirmed)})},
      {"copies shown: a copy that meets a record is left alone",
       CopiesShown({Send(t, 1, 0xE7), Echo(t + 1, 1, 0xE7, V::Confirmed), Send(t + 2, 2, 0xCE),
                    Echo(t + 35, 2, 0xE7, V::Repeat), Echo(t + 36, 2, 0xCE, V::Confirmed)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EchoJudge judge(kWindow);
    Play(judge, c.steps);
  }
}

// Copies of READY, E, G and the like: one equal to a go-on reply of the
// window is a copy, always; a command that awaits a go-on reply goes once the
// last one's window has passed.
TEST(EchoJudge, GoOnReplies) {
  EchoJudge judge(kWindow);
  EXPECT_EQ(judge.GoOnHoldUntil(0), std::nullopt);
  EXPECT_FALSE(judge.IsGoOnCopy("READY\r", 100));
  EXPECT_EQ(judge.GoOnHoldUntil(100), 100 + kWindow + 1);
  EXPECT_EQ(judge.GoOnHoldUntil(100 + kWindow), 100 + kWindow + 1);
  EXPECT_EQ(judge.GoOnHoldUntil(100 + kWindow + 1), std::nullopt);
  EXPECT_TRUE(judge.IsGoOnCopy("READY\r", 100 + kWindow));
  EXPECT_FALSE(judge.IsGoOnCopy("E\r", 100 + kWindow)) << "another reply is no copy";
  EXPECT_TRUE(judge.IsGoOnCopy("E\r", 100 + 2 * kWindow)) << "within the window of the E";
  EXPECT_FALSE(judge.IsGoOnCopy("READY\r", 100 + 2 * kWindow)) << "the window of the first READY has passed";
}

}  // namespace
