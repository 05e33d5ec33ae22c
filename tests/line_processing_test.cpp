// SPDX-License-Identifier: GPL-3.0-or-later
// One step of the transmission: which command each line of the file becomes,
// in each mode, as the radio's answers move the file on.

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "support/ruf_lines.h"
#include "support/session_rig.h"
#include "support/simulated_line.h"

namespace {

constexpr const char* kDataB = "42 03 00 10 00 01 02 03 E7 0D";
constexpr const char* kDataV = "56 03 00 10 00 01 02 03 E7 0D";
constexpr const char* kDataTest = "99 03 00 10 00 01 02 03 E7 0D";
constexpr const char* kExtAddr = "41 02 00 00 02 F0 00 0C 0D";
constexpr const char* kUnlock = "55 4E 4C 4F 43 4B 42 4F 4F 54 0D";

// The radio has identified itself and taken the start command (for a test
// run: answered the version query, which nobody examines).
constexpr const char* kIdentified = "";

struct Step {
  std::string reply;              // what the radio answers the last command
  std::vector<std::string> sent;  // what goes out then
};

struct LineCase {
  const char* name;
  Mode mode;
  int slot;  // 0: a radio without extended memory
  std::string file;
  std::vector<Step> steps;
  std::int64_t linesProcessed;  // when the steps are done
};

void Identify(SessionRig& r, Mode mode, int slot) {
  if (mode == Mode::Test) return r.Reply("VER 1234 720\r");
  r.slotChoice = slot;
  r.Reply(slot != 0 ? "VER-1234 720\r" : "VER 1234 720\r");
  r.Reply("READY\r");
}

TEST(LineProcessing, CommandTable) {
  const LineCase cases[] = {
      {"data record, program", Mode::Program, 0, kSoundLine + kEndLine, {{kIdentified, {kDataB}}}, 1},
      {"data record, verify", Mode::Verify, 0, kSoundLine + kEndLine, {{kIdentified, {kDataV}}}, 1},
      {"data record, test", Mode::Test, 0, kSoundLine + kEndLine, {{kIdentified, {kDataTest}}}, 1},
      {"end-of-file record: counted, not sent",
       Mode::Program,
       0,
       kSoundLine + kEndLine,
       {{kIdentified, {kDataB}}, {":E7\r", {}}},
       2},
      {"extended address: first sent, same again skipped, sent again after a repeat",
       Mode::Program,
       0,
       ":02000002F0000C\r\n:02000002F0000C\r\n" + kSoundLine + ":02000002F0000C\r\n" + kEndLine,
       {{kIdentified, {kExtAddr}}, {":0C\r", {kDataB}}, {":00\r", {kDataB}}, {":E7\r", {kExtAddr}}},
       4},
      {"extended address: a repeat of the address record itself",
       Mode::Program,
       0,
       ":02000002F0000C\r\n" + kSoundLine + kEndLine,
       {{kIdentified, {kExtAddr}}, {":00\r", {kExtAddr}}, {":0C\r", {kDataB}}},
       2},
      {"extended address: the first is sent whatever its value",
       Mode::Program,
       0,
       ":020000025AA5FD\r\n" + kSoundLine + kEndLine,
       {{kIdentified, {"41 02 00 00 02 5A A5 FD 0D"}}},
       1},
      // A resend must not make the next segment look like the one the radio holds.
      {"a resend never hides the next segment, 0000 then 0001",
       Mode::Program,
       0,
       ":020000020000FC\r\n" + kSoundLine + ":020000020001FB\r\n" + kSoundLine + kEndLine,
       {{kIdentified, {"41 02 00 00 02 00 00 FC 0D"}},
        {":FC\r", {kDataB}},
        {":00\r", {kDataB}},
        {":E7\r", {"41 02 00 00 02 00 01 FB 0D"}},
        {":FB\r", {kDataB}}},
       4},
      {"a resend never hides the next segment, 0001 then 0000",
       Mode::Program,
       0,
       ":020000020001FB\r\n" + kSoundLine + ":020000020000FC\r\n" + kSoundLine + kEndLine,
       {{kIdentified, {"41 02 00 00 02 00 01 FB 0D"}},
        {":00\r", {"41 02 00 00 02 00 01 FB 0D"}},
        {":FB\r", {kDataB}},
        {":E7\r", {"41 02 00 00 02 00 00 FC 0D"}}},
       3},
      {"slot 3: no extended address, E names the slot",
       Mode::Program,
       3,
       ":02000002F0000C\r\n#E010203\r\n" + kSoundLine + kEndLine,
       {{kIdentified, {"45 03 00 00 FD 0D"}}, {"E\r", {kDataB}}},
       3},
      {"E and G, program",
       Mode::Program,
       0,
       "#E010203\r\n#G00010203\r\n#G05010203\r\n" + kSoundLine + kEndLine,
       {{kIdentified, {"45 01 02 03 FA 0D"}},
        {"E\r", {"47 00 01 02 03 F9 0D"}},
        {"G\r", {"47 05 01 02 03 F9 0D"}},  // the first byte is not in the sum
        {"G\r", {kDataB}}},
       4},
      {"E and G, test",
       Mode::Test,
       0,
       "#E010203\r\n#G00010203\r\n" + kSoundLine + kEndLine,
       {{kIdentified, {"45 01 02 03 FA 0D"}}, {"?\r", {"47 00 01 02 03 F9 0D"}}, {"?\r", {kDataTest}}},
       3},
      {"E counted and G not, neither sent, verify",
       Mode::Verify,
       0,
       "#E010203\r\n#G00010203\r\n" + kSoundLine + kEndLine,
       {{kIdentified, {kDataV}}},
       2},
      {"raw command: the text with its line end, then a carriage return",
       Mode::Verify,
       0,
       "#>AB\r\n" + kSoundLine + kEndLine,
       {{kIdentified, {"41 42 0D 0A", "0D", kDataV}}},
       1},
      {"raw command of a file with CR line ends",
       Mode::Verify,
       0,
       "#>AB\r" + kSoundLine + kEndLine,
       {{kIdentified, {"41 42 0D", "0D", kDataV}}},
       1},
      {"unlock, program: nine characters compared",
       Mode::Program,
       0,
       kSoundLine + "#UNLOCKBOOT\r\n#UNLOCKBOOX\r\n#UNLOCK\r\n" + kEndLine,
       {{kIdentified, {kDataB}}, {":E7\r", {kUnlock, kUnlock}}},
       2},
      {"unlock, verify: never sent",
       Mode::Verify,
       0,
       "#UNLOCKBOOT\r\n" + kSoundLine + kEndLine,
       {{kIdentified, {kDataV}}},
       1},
      {"S3 record; S9 is sent and ends the file",
       Mode::Program,
       0,
       "S30800001000AABBCCB6\r\nS9030000FC\r\n; never read\r\n",
       {{kIdentified, {"53 08 00 00 10 00 AA BB CC B6 0D"}}, {":B6\r", {"53 03 00 00 FC 0D"}}, {":FC\r", {}}},
       2},
      {"S0 and S7 skipped uncounted",
       Mode::Program,
       0,
       "S00600004844521B\r\nS30800001000AABBCCB6\r\nS70500000000FA\r\n",
       {{kIdentified, {"53 08 00 00 10 00 AA BB CC B6 0D"}}, {":B6\r", {}}},
       1},
      // Programming and verifying refuse a file with lines that mean
      // nothing; a test run passes over them.
      {"unrecognised and blank lines are passed over",
       Mode::Test,
       0,
       kSoundLine + "\r\n\n#Q junk\r\nX\r\n :03001000010203E7\r\n" + kEndLine,
       {{kIdentified, {kDataTest}}, {"?\r", {}}},
       2},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig r;
    ASSERT_TRUE(r.Start("720-lines.ruf", c.file, c.mode)) << r.seen.log;
    ASSERT_EQ(r.TakeSent(), std::vector<std::string>{"3F 56 0D"});
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "step " << i + 1);
      if (c.steps[i].reply.empty())
        Identify(r, c.mode, c.slot);
      else
        r.Reply(c.steps[i].reply);
      // A record whose echo equals one just heard waits out any copy of it.
      r.loop.Advance(kSerialCopyWindowMs + 1);
      std::vector<std::string> sent = r.TakeSent();
      if (i == 0 && c.mode != Mode::Test) sent.erase(sent.begin());  // the start command
      EXPECT_EQ(sent, c.steps[i].sent);
    }
    EXPECT_EQ(r.seen.done, c.linesProcessed);
  }
}

// The erase and the go command ask for longer than the radio's usual answer
// time, and keep it when errors are checked: a second erase sent behind a
// slow first one would wipe the records that follow it.
TEST(LineProcessing, EraseAndGoKeepTheirLongerPeriods) {
  const struct {
    std::int32_t stopOnErrors;
    std::int64_t erase, go, record;
  } cases[] = {{0, 40000, 10000, 5000}, {1, 40000, 10000, 10000}, {2, 40000, 10000, 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopOnErrors);
    SessionRig r;
    r.request.errorChecking = ErrorCheckingOf(c.stopOnErrors);
    r.Start("720-x.ruf", "#E010203\r\n#G00010203\r\n" + kSoundLine + kEndLine);
    const auto period = [&] { return r.loop.NextDue().value_or(-1) - r.loop.NowMs(); };
    if (c.stopOnErrors == 1) {
      r.Reply("?\r");
    } else {
      r.PassIdentification();
    }
    EXPECT_EQ(period(), c.erase);
    r.Reply("E\r");
    EXPECT_EQ(period(), c.go);
    r.Reply("G\r");
    EXPECT_EQ(period(), c.record);
  }
}

// A radio slower than 5 s to erase gets the erase once.
TEST(LineProcessing, SlowEraseIsNotSentAgain) {
  SessionRig r;
  r.Start("720-x.ruf", "#E010203\r\n" + kSoundLine + kEndLine);
  r.PassIdentification();
  EXPECT_EQ(r.TakeSent(), (std::vector<std::string>{"3F 56 0D", "5A 5A 0D", "45 01 02 03 FA 0D"}));
  r.loop.Advance(39999);
  EXPECT_TRUE(r.TakeSent().empty());
  r.Reply("E\r");
  EXPECT_EQ(r.TakeSent(), std::vector<std::string>{kDataB});
}

// Only a program run's erase or record changes the flash: from then on a
// stop may leave the radio without a working program.
TEST(LineProcessing, FlashIsRewrittenFromAProgramsEraseOn) {
  const struct {
    Mode mode;
    std::string file;
    bool afterFirstCommand;
  } cases[] = {
      {Mode::Program, "#E010203\r\n" + kSoundLine + kEndLine, true},
      {Mode::Program, kSoundLine + kEndLine, true},
      {Mode::Program, "#UNLOCKBOOT\r\n; a comment\r\n:02000002F0000C\r\n" + kSoundLine + kEndLine, false},
      {Mode::Verify, "#E010203\r\n" + kSoundLine + kEndLine, false},
      {Mode::Test, "#E010203\r\n" + kSoundLine + kEndLine, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    SessionRig r;
    r.Start("720-x.ruf", c.file, c.mode);
    EXPECT_FALSE(r.session.IsRewritingFlash());
    Identify(r, c.mode, 0);
    EXPECT_EQ(r.session.IsRewritingFlash(), c.afterFirstCommand);
    r.session.Abort("test");
    EXPECT_FALSE(r.session.IsRewritingFlash());
  }
}

TEST(LineProcessing, HeaderLinesGoToTheLog) {
  SessionRig r;
  r.Start("720-x.ruf", ";built 2024\r\n#M Merrow 720\r\n#V100Format 2\r\n" + kSoundLine + kEndLine);
  r.Reply("VER 1234 720\r");
  const std::size_t before = r.seen.log.size();
  r.Reply("READY\r");
  EXPECT_EQ(r.seen.log.substr(before),
            " built 2024\r\n"
            " Radio Update File for  Merrow 720\r\n\r\n"
            " Flash Rom Update File Format Version Format 2\r\n\r\n");
  EXPECT_EQ(r.TakeSent().back(), kDataB);
}

// Every line while few are done, then every tenth; the count shown excludes
// the line in hand.
TEST(LineProcessing, ProgressText) {
  std::string file;
  for (int i = 0; i < 75; ++i) file += kSoundLine;
  SessionRig r;
  SimulatedLine line(r, RadioConfig{});
  EXPECT_EQ(line.Run("720-x.ruf", file + kEndLine, Mode::Program), "program succeeded");
  const std::vector<std::string>& shown = r.seen.progressTexts;
  const auto was = [&](int done) {
    return std::find(shown.begin(), shown.end(), std::to_string(done) + " of 76 Lines Processed") != shown.end();
  };
  for (int done : {1, 49, 50, 60, 70}) EXPECT_TRUE(was(done)) << done;
  for (int done : {51, 59, 61, 75}) EXPECT_FALSE(was(done)) << done;
  EXPECT_EQ(shown.back(), "");  // emptied at the end
}

TEST(LineProcessing, MismatchesResendTheRecordWhichIsCountedOnce) {
  SessionRig r;
  r.Start("720-x.ruf", kSoundLine + kEndLine);
  r.PassIdentification();
  EXPECT_EQ(r.TakeSent(), (std::vector<std::string>{"3F 56 0D", "5A 5A 0D", kDataB}));
  for (int i = 0; i < 3; ++i) {
    r.Reply(":E8\r");
    r.Settle();
  }
  r.Reply(":E7\r");
  EXPECT_EQ(r.TakeSent(), (std::vector<std::string>{kDataB, kDataB, kDataB}));
  EXPECT_EQ(r.seen.done, 2);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"program succeeded"});
}

// A blank line between two records must not stall a healthy update: the next
// record follows the accepted reply at once, with no time-out.
TEST(LineProcessing, BlankLineDoesNotStallAnUpdate) {
  SessionRig r;
  r.Start("720-x.ruf", kSoundLine + "\r\n:03002000040506CE\r\n" + kEndLine);
  r.PassIdentification();
  EXPECT_EQ(r.TakeSent(), (std::vector<std::string>{"3F 56 0D", "5A 5A 0D", kDataB}));
  r.Reply(":E7\r");
  EXPECT_EQ(r.TakeSent(), std::vector<std::string>{"42 03 00 20 00 04 05 06 CE 0D"});
  r.Reply(":CE\r");
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"program succeeded"});
  EXPECT_EQ(r.loop.NowMs(), 0);
}

// A time-out before the radio has answered the version query asks it again:
// nothing of the file goes out (least of all its first record to a radio not
// yet identified), and the operation still waits.
TEST(LineProcessing, RepeatBeforeAnyLineWasReadAsksTheVersionAgain) {
  SessionRig r;
  r.Start("720-x.ruf", kSoundLine + kEndLine);
  r.loop.Advance(5000);  // the response timer of "?V\r" expires first
  EXPECT_EQ(r.TakeSent(), (std::vector<std::string>{"3F 56 0D", "3F 56 0D"}));
  EXPECT_EQ(r.seen.done, 0);
  r.PassIdentification();
  EXPECT_EQ(r.TakeSent(), (std::vector<std::string>{"5A 5A 0D", kDataB}));
}

}  // namespace
