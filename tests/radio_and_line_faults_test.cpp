// Whole operations against a radio that restarts and a line that asks
// twice, copies answers or garbles the version reply, over files whose
// segments must all land where they belong: run in virtual time, judged by
// what the simulated flash holds.

#include <gtest/gtest.h>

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
