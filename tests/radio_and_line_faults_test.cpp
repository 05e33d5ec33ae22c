// SPDX-License-Identifier: GPL-3.0-or-later
// Whole operations against a radio that restarts and a line that asks
// twice, copies answers or garbles the version reply, over files whose
// segments must all land where they belong: run in virtual time, judged by
// what the simulated flash holds.

#include <gtest/gtest.h>

#include "engine/failed_ranges.h"
#include "support/simulated_line.h"
#include "support/text_count.h"

namespace {

using ByteList = std::vector<std::uint8_t>;

// An erase, a segment with two records, then a second segment with two more.
constexpr std::string_view kTwoSegments =
    "#E010203\r\n"
    ":02000002F0000C\r\n"
    ":03001000010203E7\r\n"
    ":040020001122334432\r\n"
    ":020000021000EC\r\n"
    ":03003000070809B5\r\n"
    ":030040000A0B0C9C\r\n"
    ":00000001FF\r\n";

constexpr const char* kSegmentF000 = "R< 41 02 00 00 02 f0 00 0c 0d";
constexpr const char* kSegment1000 = "R< 41 02 00 00 02 10 00 ec 0d";

void ExpectTwoSegmentsInFlash(const SimulatedLine& line) {
  EXPECT_EQ(line.FlashBytes(0, 0xF0010, 3), (ByteList{0x01, 0x02, 0x03}));
  EXPECT_EQ(line.FlashBytes(0, 0xF0020, 4), (ByteList{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(line.FlashBytes(0, 0x10030, 3), (ByteList{0x07, 0x08, 0x09}));
  EXPECT_EQ(line.FlashBytes(0, 0x10040, 3), (ByteList{0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(line.radio.Image(0).WrittenByteCount(), 13u) << "bytes landed outside the file's segments";
}

// A bootloader that uses segments followed by an image that starts with a
// linear address of 0: what follows goes to the bottom, as every HEX reader
// puts it, so the radio is told segment 0.
TEST(SegmentFaults, LinearAddressZeroAfterASegmentPutsWhatFollowsAtTheBottom) {
  SessionRig r;
  SimulatedLine line(r, RadioConfig{});
  const std::string file =
      ":020000021000EC\r\n:03001000010203E7\r\n:020000040000FA\r\n:03002000040506CE\r\n:00000001FF\r\n";
  EXPECT_EQ(line.Run("720-boot.ruf", file, Mode::Program), "program succeeded");
  EXPECT_EQ(line.FlashBytes(0, 0x10010, 3), (ByteList{0x01, 0x02, 0x03}));
  EXPECT_EQ(line.FlashBytes(0, 0x00020, 3), (ByteList{0x04, 0x05, 0x06}));
  EXPECT_EQ(line.radio.Image(0).WrittenByteCount(), 6u);
  EXPECT_EQ(CountOf(r.TrafficLog(), "R< 41 02 00 00 02 00 00 fc 0d"), 1);
  EXPECT_EQ(line.Run("720-boot.ruf", file, Mode::Verify), "verify succeeded");
}

// A radio that restarts forgets its segment. One that says so with its
// version reply ends the run: its erase may be undone. One that says
// nothing gets the record again behind its segment command, so the record
// can never land in another segment.
TEST(SegmentFaults, RadioThatRestartsMidFlash) {
  for (LinkKind kind : {LinkKind::Serial, LinkKind::Udp}) {
    SCOPED_TRACE(kind == LinkKind::Serial ? "serial" : "udp");
    {
      SessionRig r;
      r.request.link.kind = kind;
      RadioConfig config;
      config.faults.restartAtRecord = 4;  // the second segment's first record
      SimulatedLine line(r, config);
      EXPECT_EQ(line.Run("720-two.ruf", kTwoSegments, Mode::Program), "comm failure");
      EXPECT_NE(r.seen.log.find(" The radio restarted (it sent its version reply while it was being updated)"),
                std::string::npos)
          << r.seen.log;
      EXPECT_NE(r.TrafficLog().find("[[Radio Restarted "), std::string::npos);
    }
    {
      SessionRig r;
      r.request.link.kind = kind;
      RadioConfig config;
      config.faults.restartAtRecord = 5;  // the second segment's first record, after its segment command
      config.faults.restartSilent = true;
      SimulatedLine line(r, config);
      EXPECT_EQ(line.Run("720-two.ruf", kTwoSegments, Mode::Program), "program succeeded");
      ExpectTwoSegmentsInFlash(line);
      EXPECT_EQ(CountOf(r.TrafficLog(), kSegmentF000), 1);
      EXPECT_EQ(CountOf(r.TrafficLog(), kSegment1000), 2) << "the record went out again without its segment";
    }
  }
}

// Noise in front of the version reply is no version reply: the radio is
// asked again after the usual silence, and the run goes on.
TEST(SegmentFaults, GarbledVersionReplyIsAskedAgain) {
  SessionRig r;
  r.Start("720-x.ruf", kTwoRecords);
  r.Reply("\x01\x7FVER 1234 720\r");
  EXPECT_EQ(r.seen.panes[1], "");
  EXPECT_TRUE(r.seen.messages.empty()) << r.seen.messages[0];
  r.loop.Advance(5000);
  EXPECT_EQ(r.TakeSent(), (std::vector<std::string>{"3F 56 0D", "3F 56 0D"}));
  r.PassIdentification();
  EXPECT_EQ(r.LastSent(), kRecord1Command);
}

// A line that delivers every answer twice (a serial line repeating it 35 ms
// later, a network delivering a datagram twice) programs the radio with no
// error counted: a copy is never taken for the next record's answer.
TEST(SegmentFaults, CopiedAnswersCountNoError) {
  for (const std::int64_t copyAfter : {35, 0}) {
    SCOPED_TRACE(copyAfter);
    SessionRig r;
    SimulatedLine line(r, RadioConfig{});
    line.copyAfterMs = copyAfter;
    EXPECT_EQ(line.Run("720-two.ruf", kTwoSegments, Mode::Program), "program succeeded");
    EXPECT_EQ(r.seen.results.back().checksumErrors, 0);
    ExpectTwoSegmentsInFlash(line);
    EXPECT_EQ(line.Run("720-two.ruf", kTwoSegments, Mode::Verify), "verify succeeded");
  }
}

}  // namespace

namespace {

// A verify of a radio whose flash differs in two places says exactly where:
// the address ranges, merged, and the file's lines.
TEST(VerifyReport, NamesTheRangesThatDiffer) {
  SessionRig r;
  SimulatedLine line(r, RadioConfig{});
  const std::string programmed =
      ":02000002F0000C\r\n"
      ":1001000000112233445566778899AABBCCDDEEFFF7\r\n"
      ":1001100000112233445566778899AABBCCDDEEFFE7\r\n"
      ":1001200000112233445566778899AABBCCDDEEFFD7\r\n"
      ":1001300000112233445566778899AABBCCDDEEFFC7\r\n"
      ":00000001FF\r\n";
  // Lines 2 and 3 changed (one range of two records), and line 5.
  const std::string file =
      ":02000002F0000C\r\n"
      ":1001000001112233445566778899AABBCCDDEEFFF6\r\n"
      ":1001100001112233445566778899AABBCCDDEEFFE6\r\n"
      ":1001200000112233445566778899AABBCCDDEEFFD7\r\n"
      ":1001300001112233445566778899AABBCCDDEEFFC6\r\n"
      ":00000001FF\r\n";
  ASSERT_EQ(line.Run("720-a.ruf", programmed, Mode::Program), "program succeeded");
  ASSERT_EQ(line.Run("720-a.ruf", file, Mode::Verify), "verify failed");
  const std::vector<FailedRecord>& failed = r.seen.results.back().failedRecords;
  EXPECT_EQ(DescribeFailedRanges(MergeFailedRecords(failed)),
            (std::vector<std::string>{"0x0F0100\u20130x0F011F (lines 2\u20133)", "0x0F0130\u20130x0F013F (line 5)"}));
}

TEST(VerifyReport, ListsTwentyRangesThenACount) {
  std::vector<FailedRecord> records;
  records.reserve(23);
  for (int i = 0; i < 23; ++i) records.push_back({i + 1, static_cast<std::uint32_t>(0x100 * i), 16});
  const std::vector<std::string> lines = DescribeFailedRanges(MergeFailedRecords(records));
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "0x000000\u20130x00000F (line 1)");
  EXPECT_EQ(lines[20], "... and 3 more ranges");
}

// Asking for the version only: nothing else goes out, and the radio's model
// and extended memory are told.
TEST(Identify, AsksTheVersionAndNothingElse) {
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended);
    SessionRig r;
    RadioConfig config;
    config.extendedMemory = extended;
    SimulatedLine line(r, config);
    r.request.mode = Mode::Identify;
    ASSERT_TRUE(r.session.Start(r.request));
    ASSERT_TRUE(r.loop.RunUntil([&] { return !r.seen.results.empty(); }));
    EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"identified"});
    EXPECT_EQ(r.TakeSent(), std::vector<std::string>{"3F 56 0D"});
    ASSERT_TRUE(r.seen.identified);
    EXPECT_EQ(r.seen.identified->model, 720);
    EXPECT_EQ(r.seen.identified->modelName, "Merrow 720");
    EXPECT_EQ(r.seen.identified->dspVersion, 1234u);
    EXPECT_EQ(r.seen.identified->extendedMemory, extended);
  }
  // A silent radio, and one whose every answer comes behind line noise, so
  // that none reads as a version reply: the query is asked again, and again
  // only, until the operation gives up.
  for (const bool noisy : {false, true}) {
    SCOPED_TRACE(noisy);
    SessionRig r;
    RadioConfig config;
    config.faults.silent = !noisy;
    config.faults.garbageEvery = noisy ? 1 : 0;
    SimulatedLine line(r, config);
    r.request.mode = Mode::Identify;
    ASSERT_TRUE(r.session.Start(r.request));
    ASSERT_TRUE(r.loop.RunUntil([&] { return !r.seen.results.empty(); }));
    EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"comm failure"});
    const std::vector<std::string> sent = r.TakeSent();
    EXPECT_GT(sent.size(), 1u);
    for (const std::string& command : sent) EXPECT_EQ(command, "3F 56 0D");
  }
}

}  // namespace
