// SPDX-License-Identifier: GPL-3.0-or-later
// Whole operations against the simulated radio on the serial line, run in
// virtual time: programming, verifying, and what the radio's flash ends up
// holding.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/simulated_line.h"
#include "support/text_count.h"

namespace {

// Erase, an extended address, two data records and a go command.
constexpr std::string_view kImage =
    "#V  1.00\r\n"
    ";Test image\r\n"
    "#E010203\r\n"
    ":02000002F0000C\r\n"
    ":03001000010203E7\r\n"
    ":040020001122334432\r\n"
    "#G00010203\r\n"
    ":00000001FF\r\n";
// The same image with one data byte changed (03 to 04 at 0x0012).
constexpr std::string_view kOtherImage =
    "#E010203\r\n"
    ":02000002F0000C\r\n"
    ":03001000010204E6\r\n"
    ":040020001122334432\r\n"
    ":00000001FF\r\n";

using ByteList = std::vector<std::uint8_t>;

TEST(ProtocolEndToEnd, ProgramThenVerifyThenVerifyAnotherImage) {
  SessionRig r;
  SimulatedLine line(r, RadioConfig{});

  EXPECT_EQ(line.Run("720-image.ruf", kImage, Mode::Program), "program succeeded");
  EXPECT_EQ(line.FlashBytes(0, 0xF0010, 3), (ByteList{0x01, 0x02, 0x03}));
  EXPECT_EQ(line.FlashBytes(0, 0xF0020, 4), (ByteList{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(line.radio.Image(0).WrittenByteCount(), 7u);
  EXPECT_EQ(r.seen.panes[1], "Merrow 720");
  EXPECT_EQ(r.seen.results.back().checksumErrors, 0);

  EXPECT_EQ(line.Run("720-image.ruf", kImage, Mode::Verify), "verify succeeded");
  EXPECT_EQ(r.seen.results.back().checksumErrors, 0);

  EXPECT_EQ(line.Run("720-other.ruf", kOtherImage, Mode::Verify), "verify failed");
  EXPECT_EQ(r.seen.results.back().checksumErrors, 1);
  EXPECT_NE(r.TrafficLog().find("FailureFlag=1 Total Errors=1"), std::string::npos);
  // Verification neither erases nor writes.
  EXPECT_EQ(line.radio.Counters().erases, 1u);
  EXPECT_EQ(line.FlashBytes(0, 0xF0010, 3), (ByteList{0x01, 0x02, 0x03}));
}

TEST(ProtocolEndToEnd, LostRepliesAndDamagedRecordsAreRetriedToASoundImage) {
  SessionRig r;
  RadioConfig config;
  config.faults.dropEveryReply = 3;
  config.faults.badChecksumEvery = 5;
  SimulatedLine line(r, config);

  EXPECT_EQ(line.Run("720-image.ruf", kImage, Mode::Program), "program succeeded");
  EXPECT_GT(line.radio.Counters().repliesDropped, 0u);
  EXPECT_GT(line.radio.Counters().damagedRecords, 0u);
  EXPECT_EQ(line.FlashBytes(0, 0xF0010, 3), (ByteList{0x01, 0x02, 0x03}));
  EXPECT_EQ(line.FlashBytes(0, 0xF0020, 4), (ByteList{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(r.seen.results.back().checksumErrors, 0);
}

TEST(ProtocolEndToEnd, ChosenSlotOfTheExtendedMemoryIsProgrammed) {
  SessionRig r;
  RadioConfig config;
  config.extendedMemory = true;
  SimulatedLine line(r, config);
  r.slotChoice = 4;

  EXPECT_EQ(line.Run("720-image.ruf", kImage, Mode::Program), "program succeeded");
  EXPECT_EQ(line.radio.ActiveSlot(), 4);
  // A stored program takes no extended address.
  EXPECT_EQ(line.FlashBytes(4, 0x0010, 3), (ByteList{0x01, 0x02, 0x03}));
  EXPECT_TRUE(line.radio.Image(0).IsEmpty());
}

TEST(ProtocolEndToEnd, RadioThatFallsSilentEndsInTheFailureDialog) {
  SessionRig r;
  RadioConfig config;
  config.faults.silentAfter = 4;  // version, start, erase, extended address
  SimulatedLine line(r, config);

  EXPECT_EQ(line.Run("720-image.ruf", kImage, Mode::Program), "comm failure");
  // The erase went once no copy of READY could come.
  EXPECT_EQ(r.loop.NowMs(), 40000 + kSerialCopyWindowMs + 1);
  EXPECT_EQ(r.seen.done, 3);  // the erase, the address, the first record
}

// Seven records; the fifth and the sixth end in the same checksum (A7).
constexpr std::string_view kSevenRecords =
    ":03001000010203E7\r\n"
    ":03002000040506CE\r\n"
    ":03003000070809B5\r\n"
    ":030040000A0B0C9C\r\n"
    ":03005000010203A7\r\n"
    ":03006000505056A7\r\n"
    ":030070000D0E0F63\r\n"
    ":00000001FF\r\n";

// The answer to record 5 comes after the response period, so record 5 goes
// out again; the late answer lets record 6 follow, and the answer to the
// resend of 5 carries the checksum record 6 awaits. Record 6 arrived damaged:
// only its own answer may decide about it, and it must be written.
TEST(ProtocolEndToEnd, LateEchoOfTheRecordBeforeNeverConfirmsARecord) {
  SessionRig r;
  RadioConfig config;
  config.faults.holdRecord = 5;
  config.faults.holdRecordMs = 5600;
  config.faults.damageFirst = 6;
  SimulatedLine line(r, config);

  EXPECT_EQ(line.Run("720-seven.ruf", kSevenRecords, Mode::Program), "program succeeded");
  EXPECT_EQ(line.radio.Counters().damagedRecords, 1u);
  EXPECT_EQ(line.FlashBytes(0, 0x50, 3), (ByteList{0x01, 0x02, 0x03}));
  EXPECT_EQ(line.FlashBytes(0, 0x60, 3), (ByteList{0x50, 0x50, 0x56}));
  EXPECT_EQ(line.FlashBytes(0, 0x70, 3), (ByteList{0x0D, 0x0E, 0x0F}));
  // The late answer was record 5's own: it confirmed record 5 while its
  // resend waited, so record 5 went out once.
  EXPECT_EQ(CountOf(r.TrafficLog(), "R< 42 03 00 50 00 01 02 03 a7 0d"), 1);
}

// A lost answer: record 5 goes out again once its first answer can no
// longer come (two periods), and the next record, whose echo looks the same,
// is confirmed by its own. It goes at once: this link has shown no copy. On
// a link that has, it waits out any copy of record 5's echo.
TEST(ProtocolEndToEnd, LostEchoBeforeARecordOfTheSameChecksum) {
  for (const bool copies : {false, true}) {
    SCOPED_TRACE(copies ? "a link that has copied an answer" : "a link that has not");
    SessionRig r;
    RadioConfig config;
    config.faults.dropEveryReply = 7;  // the version, the start command, records 1 to 4, then record 5's answer
    SimulatedLine line(r, config);
    // The first record's echo twice, the copy before the second record's
    // own echo: left alone, and once that echo follows, a sign of copies.
    if (copies) line.CopyAnswer(3, 0);
    EXPECT_EQ(line.Run("720-seven.ruf", kSevenRecords, Mode::Program), "program succeeded");
    EXPECT_EQ(r.loop.NowMs(), 10000 + (copies ? kSerialCopyWindowMs + 1 : 0));
    EXPECT_EQ(line.FlashBytes(0, 0x60, 3), (ByteList{0x50, 0x50, 0x56}));
  }
}

// A radio slower than five seconds to erase is not sent a second erase,
// which would wipe what follows it.
TEST(ProtocolEndToEnd, SlowEraseIsSentOnce) {
  SessionRig r;
  RadioConfig config;
  config.faults.eraseMs = 7000;
  SimulatedLine line(r, config);
  EXPECT_EQ(line.Run("720-image.ruf", kImage, Mode::Program), "program succeeded");
  EXPECT_EQ(line.radio.Counters().erases, 1u);
  EXPECT_EQ(line.FlashBytes(0, 0xF0010, 3), (ByteList{0x01, 0x02, 0x03}));
}

// A radio that answers records with anything but their echo has written
// nothing: the run ends in a communication failure, never in success.
TEST(ProtocolEndToEnd, RadioThatAnswersRecordsOutOfStepNeverSucceeds) {
  for (const char* answer : {"E", "READY", "DSP", "A"}) {
    SCOPED_TRACE(answer);
    SessionRig r;
    RadioConfig config;
    config.faults.recordReply = answer;
    SimulatedLine line(r, config);
    EXPECT_EQ(line.Run("720-image.ruf", kImage, Mode::Program), "comm failure");
    EXPECT_TRUE(line.radio.Image(0).IsEmpty());
  }
}

}  // namespace
