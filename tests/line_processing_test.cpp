// One step of the transmission: which command each line of the file becomes,
// in each mode, and what the step answers its caller.

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace {

using enum LineResult;

constexpr const char* kDataB = "42 03 00 10 00 01 02 03 E7 0D";
constexpr const char* kDataV = "56 03 00 10 00 01 02 03 E7 0D";
const std::string kSound = ":03001000010203E7\r\n";
const std::string kEnd = ":00000001FF\r\n";
constexpr const char* kExtAddr = "41 02 00 00 02 F0 00 0C 0D";
constexpr const char* kUnlock = "55 4E 4C 4F 43 4B 42 4F 4F 54 0D";

// Starts an operation on the file in the mode given and forgets the version
// query, so that the next command sent is the file's.
void StartOn(EngineFixture& f, std::int32_t mode, std::string_view file) {
  f.ChooseFile("720-lines.ruf", file);
  if (mode == kModeProgram) f.w.OnUpdateRadio();
  if (mode == kModeVerify) f.w.OnVerifyProgram();
  if (mode == kModeTest) f.w.OnTestMode();
  ASSERT_EQ(f.TakeSent(), std::vector<std::string>{"3F 56 0D"}) << f.host.logView;
}

struct LineProcessingTest : ::testing::Test, EngineFixture {
  void Start(std::int32_t mode, std::string_view file) { StartOn(*this, mode, file); }
};

struct Step {
  bool resend;  // the line is asked for again (a mismatch or a time-out)
  LineResult result;
  std::vector<std::string> sent;
};

struct LineCase {
  const char* name;
  std::int32_t mode;
  std::int32_t personality;
  std::string file;
  std::vector<Step> steps;
  std::uint32_t linesProcessed;
  int expectedChecksum;  // -1: not looked at
};

TEST_F(LineProcessingTest, CommandTable) {
  const LineCase cases[] = {
      {"data record, program", kModeProgram, 0, kSound + kEnd, {{false, Wait, {kDataB}}}, 1, 0xE7},
      {"data record, verify", kModeVerify, 0, kSound + kEnd, {{false, Wait, {kDataV}}}, 1, 0xE7},
      {"data record, test", kModeTest, 0, kSound + kEnd, {{false, Wait, {"99 03 00 10 00 01 02 03 E7 0D"}}}, 1, 0xE7},
      {"end-of-file record: counted, not sent", kModeProgram, 0, kEnd + kSound + kEnd, {{false, Next, {}}}, 1, -1},
      {"extended address: first sent, same again skipped, sent again after a repeat", kModeProgram, 0,
       ":02000002F0000C\r\n:02000002F0000C\r\n:03001000010203E7\r\n:02000002F0000C\r\n" + kEnd,
       {{false, Wait, {kExtAddr}},
        {false, Next, {}},
        {false, Wait, {kDataB}},
        {true, Wait, {kDataB}},
        {false, Wait, {kExtAddr}}},
       4, 0x0C},
      {"extended address: a repeat of the address record itself", kModeProgram, 0,
       ":02000002F0000C\r\n" + kSound + kEnd, {{false, Wait, {kExtAddr}}, {true, Wait, {kExtAddr}}}, 1, 0x0C},
      {"extended address: the first is sent whatever its value", kModeProgram, 0, ":020000025AA5FD\r\n" + kSound + kEnd,
       {{false, Wait, {"41 02 00 00 02 5A A5 FD 0D"}}}, 1, 0xFD},
      // A resend must not make the next segment look like the one the radio holds.
      {"a resend never hides the next segment, 0000 then 0001", kModeProgram, 0,
       ":020000020000FC\r\n" + kSound + ":020000020001FB\r\n" + kSound + kEnd,
       {{false, Wait, {"41 02 00 00 02 00 00 FC 0D"}},
        {false, Wait, {kDataB}},
        {true, Wait, {kDataB}},
        {false, Wait, {"41 02 00 00 02 00 01 FB 0D"}},
        {false, Wait, {kDataB}}},
       4, 0xE7},
      {"a resend never hides the next segment, 0001 then 0000", kModeProgram, 0,
       ":020000020001FB\r\n" + kSound + ":020000020000FC\r\n" + kSound + kEnd,
       {{false, Wait, {"41 02 00 00 02 00 01 FB 0D"}},
        {true, Wait, {"41 02 00 00 02 00 01 FB 0D"}},
        {false, Wait, {kDataB}},
        {false, Wait, {"41 02 00 00 02 00 00 FC 0D"}}},
       3, 0xFC},
      {"slot 3: no extended address, E names the slot", kModeProgram, 3,
       ":02000002F0000C\r\n#E010203\r\n" + kSound + kEnd,
       {{false, Next, {}}, {false, Wait, {"45 03 00 00 FD 0D"}}}, 2, -1},
      {"E and G, program", kModeProgram, 0, "#E010203\r\n#G00010203\r\n#G05010203\r\n" + kSound + kEnd,
       {{false, Wait, {"45 01 02 03 FA 0D"}},
        {false, Wait, {"47 00 01 02 03 F9 0D"}},
        {false, Wait, {"47 05 01 02 03 F9 0D"}}},  // the first byte is not in the sum
       3, -1},
      {"E and G, test", kModeTest, 0, "#E010203\r\n#G00010203\r\n" + kSound + kEnd,
       {{false, Wait, {"45 01 02 03 FA 0D"}}, {false, Wait, {"47 00 01 02 03 F9 0D"}}}, 2, -1},
      {"E counted and G not, neither sent, verify", kModeVerify, 0, "#E010203\r\n#G00010203\r\n" + kSound + kEnd,
       {{false, Next, {}}, {false, Next, {}}}, 1, -1},
      {"raw command: the text with its line end, then a carriage return", kModeVerify, 0, "#>AB\r\n" + kSound + kEnd,
       {{false, Next, {"41 42 0D 0A", "0D"}}}, 0, -1},
      {"raw command of a file with CR line ends", kModeVerify, 0, "#>AB\r" + kSound + kEnd,
       {{false, Next, {"41 42 0D", "0D"}}}, 0, -1},
      {"unlock, program: nine characters compared", kModeProgram, 0,
       kSound + "#UNLOCKBOOT\r\n#UNLOCKBOOX\r\n#UNLOCK\r\n" + kEnd,
       {{false, Wait, {kDataB}}, {false, Next, {kUnlock}}, {false, Next, {kUnlock}}, {false, Next, {}}}, 1, 0},
      {"unlock, verify: never sent", kModeVerify, 0, "#UNLOCKBOOT\r\n" + kSound + kEnd, {{false, Next, {}}}, 0, -1},
      {"S3 record", kModeProgram, 0, "S30800001000AABBCCB6\r\nS9030000FC\r\n",
       {{false, Wait, {"53 08 00 00 10 00 AA BB CC B6 0D"}}}, 1, 0xB6},
      {"S9 is sent and ends the file", kModeProgram, 0, "S30800001000AABBCCB6\r\nS9030000FC\r\n; never read\r\n",
       {{false, Wait, {"53 08 00 00 10 00 AA BB CC B6 0D"}}, {false, Wait, {"53 03 00 00 FC 0D"}}, {false, EndOfFile, {}}},
       2, 0xFC},
      {"S0 and S7 skipped uncounted", kModeProgram, 0,
       "S00600004844521B\r\nS30800001000AABBCCB6\r\nS70500000000FA\r\n",
       {{false, Next, {}}, {false, Wait, {"53 08 00 00 10 00 AA BB CC B6 0D"}}, {false, Next, {}},
        {false, EndOfFile, {}}},
       1, 0xB6},
      // Programming refuses a file with lines that mean nothing; a verify
      // passes over them.
      {"unrecognised and blank lines are passed over", kModeVerify, 0,
       kSound + "\r\n\n#Q junk\r\nX\r\n :03001000010203E7\r\n" + kEnd,
       {{false, Wait, {kDataV}},
        {false, Next, {}},
        {false, Next, {}},
        {false, Next, {}},
        {false, Next, {}},
        {false, Next, {}},
        {false, Next, {}},
        {false, EndOfFile, {}}},
       2, 0xE7},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    StartOn(f, c.mode, c.file);
    if (HasFatalFailure()) return;
    f.w.updateSession.personality = c.personality;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "step " << i + 1);
      if (c.steps[i].resend) f.w.updateSession.resendLine = 1;
      EXPECT_EQ(f.w.ProcessLine(), c.steps[i].result);
      EXPECT_EQ(f.TakeSent(), c.steps[i].sent);
    }
    EXPECT_EQ(f.w.updateSession.linesProcessed, c.linesProcessed);
    if (c.expectedChecksum >= 0) {
      EXPECT_EQ(f.w.updateSession.expectedChecksum, c.expectedChecksum);
    }
  }
}

// The erase and the go command ask for longer than the radio's usual answer
// time, and keep it when errors are checked: a second erase sent behind a
// slow first one would wipe the records that follow it.
TEST(LineProcessing, EraseAndGoKeepTheirLongerPeriods) {
  const struct {
    std::int32_t ignoreErrors;
    unsigned erase, go, record;
  } cases[] = {{0, 40000, 10000, 5000}, {1, 40000, 10000, 10000}, {2, 40000, 10000, 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ignoreErrors);
    EngineFixture f;
    f.w.commSettings.ignoreErrors = c.ignoreErrors;
    StartOn(f, kModeProgram, "#E010203\r\n#G00010203\r\n" + kSound + kEnd);
    f.w.ProcessLine();
    EXPECT_EQ(f.host.TimerPeriod(kResponseTimerId), c.erase);
    f.w.ProcessLine();
    EXPECT_EQ(f.host.TimerPeriod(kResponseTimerId), c.go);
    f.w.ProcessLine();
    EXPECT_EQ(f.host.TimerPeriod(kResponseTimerId), c.record);
  }
  // A radio slower than 5 s to erase gets the erase once.
  EngineFixture f;
  StartOn(f, kModeProgram, "#E010203\r\n" + kSound + kEnd);
  f.PassIdentification();
  EXPECT_EQ(f.TakeSent(), (std::vector<std::string>{"5A 5A 0D", "45 01 02 03 FA 0D"}));
  f.host.Advance(39999);
  EXPECT_TRUE(f.TakeSent().empty());
  f.Reply("E\r");
  EXPECT_EQ(f.TakeSent(), std::vector<std::string>{kDataB});
}

TEST_F(LineProcessingTest, RepeatOfTheStartCommandReadsNoLine) {
  Start(kModeProgram, kSound + kEnd);
  w.updateSession.repeatStartCommand = 1;
  w.updateSession.resendLine = 1;
  EXPECT_EQ(w.ProcessLine(), Wait);
  EXPECT_EQ(TakeSent(), std::vector<std::string>{"5A 5A 0D"});
  EXPECT_EQ(w.ProcessLine(), Wait);
  EXPECT_EQ(TakeSent(), std::vector<std::string>{kDataB});
}

TEST_F(LineProcessingTest, HeaderLinesGoToTheLog) {
  Start(kModeProgram, ";built 2024\r\n#M Merrow 720\r\n#V100Format 2\r\n" + kSound + kEnd);
  const std::size_t before = host.logView.size();
  EXPECT_EQ(w.ContinueProcessing(), Wait);
  EXPECT_EQ(host.logView.substr(before),
            " built 2024\r\n"
            " Radio Update File for  Merrow 720\r\n\r\n"
            " Flash Rom Update File Format Version Format 2\r\n\r\n");
  EXPECT_EQ(TakeSent(), std::vector<std::string>{kDataB});
}

// Every line while few are done, then every tenth; the count shown excludes
// the line in hand.
TEST_F(LineProcessingTest, ProgressText) {
  std::string comments;
  for (int i = 0; i < 8; ++i) comments += ";\n";
  Start(kModeProgram, comments + kSound + kEnd);
  w.updateSession.totalLines = 300;
  const struct {
    std::uint32_t done;
    bool shown;
  } cases[] = {{0, true}, {50, true}, {51, false}, {59, false}, {60, true}, {61, false}, {70, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.done);
    host.panes[0] = "untouched";
    w.updateSession.linesProcessed = c.done;
    EXPECT_EQ(w.ProcessLine(), Next);
    EXPECT_EQ(host.panes[0], c.shown ? std::to_string(c.done) + " of 300 Lines Processed" : "untouched");
  }
}

TEST_F(LineProcessingTest, MismatchesResendTheRecordWhichIsCountedOnce) {
  Start(kModeProgram, kSound + kEnd);
  PassIdentification();
  EXPECT_EQ(TakeSent(), (std::vector<std::string>{"5A 5A 0D", kDataB}));
  for (int i = 0; i < 3; ++i) Reply(":E8\r");
  Reply(":E7\r");
  EXPECT_EQ(TakeSent(), (std::vector<std::string>{kDataB, kDataB, kDataB}));
  EXPECT_EQ(w.updateSession.linesProcessed, 2u);
  EXPECT_EQ(w.updateSession.checksumErrors, 0);
  EXPECT_EQ(host.dialogs, std::vector<int>{kDialogUpdateDone});
}

// A blank line between two records must not stall a healthy update: the next
// record follows the accepted reply at once, with no time-out.
TEST_F(LineProcessingTest, BlankLineDoesNotStallAnUpdate) {
  Start(kModeProgram, kSound + "\r\n" + kSound + kEnd);
  PassIdentification();
  EXPECT_EQ(TakeSent(), (std::vector<std::string>{"5A 5A 0D", kDataB}));
  Reply(":E7\r");
  EXPECT_EQ(TakeSent(), std::vector<std::string>{kDataB});
  Reply(":E7\r");
  EXPECT_EQ(host.dialogs, std::vector<int>{kDialogUpdateDone});
  EXPECT_EQ(host.NowMs(), 0);
}

// A time-out before the radio has answered the version query replays the
// empty saved line: nothing is sent (least of all the file's first record to
// a radio not yet identified), and the operation still waits.
TEST_F(LineProcessingTest, RepeatBeforeAnyLineWasReadSendsNothingAndWaits) {
  Start(kModeProgram, kSound + kEnd);
  host.Advance(5000);  // the response timer of "?V\r" expires first
  EXPECT_EQ(w.updateSession.timeoutRetries, 1);
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_EQ(w.updateSession.linesProcessed, 0u);
  PassIdentification();
  EXPECT_EQ(TakeSent(), (std::vector<std::string>{"5A 5A 0D", kDataB}));
}

}  // namespace
