// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated radio: what it answers, what lands in its flash, how it cuts a
// serial stream into commands, and the faults it is asked to show.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "datagram_passcode.h"
#include "reply_queue.h"
#include "sim_options.h"
#include "simulated_radio.h"
#include "support/loopback_udp.h"
#include "support/radio_sim_process.h"
#include "support/temp_files.h"

// The same alias as the fake link's, at the same scope: the two may meet.
using Bytes = std::vector<std::uint8_t>;

namespace {

// Copies the characters byte for byte with no terminator, so Text("?V\r") is the three bytes '?',
// 'V' and 0x0D.
Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }

// The inverse of Text: each byte becomes one char, so CR, LF and binary bytes survive and can be
// compared as strings in the expectation tables.
std::string AsString(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// An unanswered command (an empty optional) becomes "", which is how the tables below write "no
// reply"; a reply whose bytes were empty would read the same.
std::string ReplyText(const std::optional<RadioReply>& reply) { return reply ? AsString(reply->bytes) : ""; }

// Joins the parts in the order given; it builds datagrams (passcode bytes, then the command) and
// serial streams out of separate pieces.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A data record command as the update program builds it from a ':' line,
// carrying the line's checksum (correct unless told otherwise).
Bytes DataRecord(std::uint8_t command, std::uint16_t address, const Bytes& data, int checksumError = 0) {
  // The layout is: command byte, data length, address high byte, address low byte, a zero byte,
  // the data, the checksum, CR. The length is cast to one byte, so data longer than 255 bytes
  // would wrap.
  Bytes out = {command, static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
               static_cast<std::uint8_t>(address), 0x00};
  out.insert(out.end(), data.begin(), data.end());
  unsigned sum = 0;
  // The sum starts at index 1, so the command byte is left out of the checksum. For 'B' at 0x10
  // with data 1, 2, 3 the sum is 0x03 + 0x00 + 0x10 + 0x00 + 1 + 2 + 3 = 0x19.
  for (std::size_t i = 1; i < out.size(); ++i) sum += out[i];
  // This is the two's complement of the sum, cut to one byte: 0 - 0x19 gives 0xE7, the checksum in
  // kProgram10. A nonzero checksumError shifts it (1 gives 0xE8), which makes a damaged record
  // whose other bytes are intact.
  out.push_back(static_cast<std::uint8_t>(0u - sum + static_cast<unsigned>(checksumError)));
  out.push_back(0x0D);
  return out;
}

// Builds the echo expected for an intact record. It takes the record's own checksum byte, the one
// just before the trailing CR, and formats it as ":XX\r" in upper-case hex.
std::string ChecksumReplyOf(const Bytes& record) {
  // ":XX\r" plus the terminator needs five chars, so eight leaves room.
  char text[8];
  std::snprintf(text, sizeof text, ":%02X\r", record[record.size() - 2]);
  return text;
}

// From the lines :03001000010203E7, :02000002F0000C and S30800001000AABBCCB6.
const Bytes kProgram10 = {'B', 0x03, 0x00, 0x10, 0x00, 0x01, 0x02, 0x03, 0xE7, 0x0D};
// This has the same payload as kProgram10 under the letter 'V'. Since the checksum leaves out the
// command byte, 0xE7 fits all three of these records.
const Bytes kVerify10 = {'V', 0x03, 0x00, 0x10, 0x00, 0x01, 0x02, 0x03, 0xE7, 0x0D};
// With 0x99 as the command, the echo table below expects the checksum back but nothing in the
// flash.
const Bytes kTest10 = {0x99, 0x03, 0x00, 0x10, 0x00, 0x01, 0x02, 0x03, 0xE7, 0x0D};
// The two data bytes 0xF0 0x00 give segment 0xF000, and the tests expect a base of 0xF000 × 16 =
// 0xF0000. The checksum works out as 0x02 + 0x02 + 0xF0 = 0xF4, then 0 - 0xF4 = 0x0C.
const Bytes kSegmentF000 = {'A', 0x02, 0x00, 0x00, 0x02, 0xF0, 0x00, 0x0C, 0x0D};
// After 'S' come a count (0x08: four address bytes, three data bytes and the checksum), the 32-bit
// address 0x00001000, the data and the checksum. The bytes after 'S' sum to 0x249, and 0xFF - 0x49
// = 0xB6, so this checksum is a one's complement, unlike the ':' records.
const Bytes kS3At1000 = {'S', 0x08, 0x00, 0x00, 0x10, 0x00, 0xAA, 0xBB, 0xCC, 0xB6, 0x0D};
// The bytes after 'E' sum to zero modulo 256: 0x01 + 0x02 + 0x03 + 0xFA = 0x100.
const Bytes kEraseFromFile = {'E', 0x01, 0x02, 0x03, 0xFA, 0x0D};
const Bytes kGo = {'G', 0x00, 0x01, 0x02, 0x03, 0xF9, 0x0D};

// Erases one stored program. The slot byte is followed by two zeros and 256 - slot, so the four
// bytes sum to zero modulo 256; slot 3 gives 0xFD. Slot 0 would give 256, which the cast turns
// into 0.
Bytes EraseSlot(std::uint8_t slot) { return {'E', slot, 0x00, 0x00, static_cast<std::uint8_t>(256 - slot), 0x0D}; }

// Sends each command through HandleCommand in order on the same radio, so state such as the
// segment base, the active slot and the fault counters carries from one command to the next. It
// returns one reply text per command, "" where none came.
std::vector<std::string> SendAll(SimulatedRadio& radio, const std::vector<Bytes>& commands) {
  std::vector<std::string> replies;
  replies.reserve(commands.size());
  for (const Bytes& command : commands) replies.push_back(ReplyText(radio.HandleCommand(command)));
  return replies;
}

// Reads count bytes one address at a time through FlashImage::Read, so addresses never written
// come back as whatever Read gives for them. The echo and dump tests below expect 0xFF there.
Bytes ImageBytes(const FlashImage& image, std::uint32_t address, std::size_t count) {
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(image.Read(address + static_cast<std::uint32_t>(i)));
  return out;
}

// ---------------------------------------------------------------------------
// The version reply: the update program reads it at fixed offsets.

struct VersionCase {
  const char* name;
  int model;
  bool extended;
  unsigned dsp;
  char separator;
  // The number strtol finds at offset 9 of the reply; it is 0 for the 710 case.
  long modelField;
};

class VersionReplyTest : public ::testing::TestWithParam<VersionCase> {};

// Builds a radio from the case's settings and reads the version reply the way the update program
// does, at fixed offsets: "VER" at 0, a separator at 3, the DSP number from 4, the model from 9,
// and CR last.
TEST_P(VersionReplyTest, FieldsSitAtTheirOffsets) {
  const VersionCase& c = GetParam();
  RadioConfig config;
  config.model = c.model;
  config.extendedMemory = c.extended;
  config.dspVersion = c.dsp;
  SimulatedRadio radio(config);

  const std::string reply = ReplyText(radio.HandleCommand(Text("?V\r")));
  // At least ten bytes, so that offset 9 exists before strtol reads there.
  ASSERT_GE(reply.size(), 10u) << reply;
  EXPECT_EQ(reply.substr(0, 3), "VER");
  EXPECT_EQ(reply[3], c.separator);
  // strtol skips leading whitespace and stops at the first non-digit, so each field only has to
  // begin at its offset; a DSP number of 7 and one of 9999 must both leave the model at offset 9.
  EXPECT_EQ(std::strtol(reply.c_str() + 4, nullptr, 10), static_cast<long>(c.dsp));
  // In "VER 1234 720\r", offset 4 starts "1234", offset 8 is a space and offset 9 starts "720".
  EXPECT_EQ(std::strtol(reply.c_str() + 9, nullptr, 10), c.modelField);
  EXPECT_EQ(reply.back(), '\r');
}

// The separator after "VER" is '-' with extended memory and ' ' without it. Model 710 is expected
// to give 0 at offset 9, which is also what strtol returns when no digits start there.
INSTANTIATE_TEST_SUITE_P(Radios, VersionReplyTest,
                         ::testing::Values(VersionCase{"Plain720", 720, false, 1234, ' ', 720},
                                           VersionCase{"Extended720", 720, true, 1234, '-', 720},
                                           VersionCase{"ShortDsp740", 740, false, 7, ' ', 740},
                                           VersionCase{"LongestDsp781", 781, false, 9999, ' ', 781},
                                           VersionCase{"TalvoHasNoModelNumber", 710, false, 1234, ' ', 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Checksum echoes: the radio sums what it received, or for verification what
// its flash holds.

struct EchoCase {
  const char* name;
  // Commands sent first to set up the flash; their replies are ignored.
  std::vector<Bytes> before;
  Bytes command;
  std::string reply;
  bool written;  // the record's bytes are in the flash afterwards
};

class ChecksumEchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(ChecksumEchoTest, AnswersAndFlash) {
  const EchoCase& c = GetParam();
  SimulatedRadio radio;
  SendAll(radio, c.before);
  EXPECT_EQ(ReplyText(radio.HandleCommand(c.command)), c.reply);
  // Only the three bytes at 0x10 are compared, so the segment and S3 records, which write nothing
  // there, count as not written.
  EXPECT_EQ(ImageBytes(radio.Image(), 0x10, 3) == Bytes({1, 2, 3}), c.written);
}

// The verify cases echo what the flash holds. With 1, 2, 4 stored, the sum is 0x1A and the echo
// 0xE6. On erased flash that reads 0xFF, the sum is 0x03 + 0x10 + 3 × 0xFF = 0x310, and 0 - 0x10
// gives 0xF0. The damaged record carries 0xE8 yet is echoed ":E7", because the echo is the sum of
// the bytes that arrived, not a copy of the checksum byte.
INSTANTIATE_TEST_SUITE_P(
    Records, ChecksumEchoTest,
    ::testing::Values(
        EchoCase{"IntactProgramRecordEchoesItsChecksum", {}, kProgram10, ":E7\r", true},
        EchoCase{"VerifyOfTheSameDataEchoesItsChecksum", {kProgram10}, kVerify10, ":E7\r", true},
        EchoCase{
            "VerifyOfOtherDataEchoesAnotherChecksum", {DataRecord('B', 0x10, {1, 2, 4})}, kVerify10, ":E6\r", false},
        EchoCase{"VerifyOfErasedFlashFails", {}, kVerify10, ":F0\r", false},
        EchoCase{"TestRecordEchoesButWritesNothing", {}, kTest10, ":E7\r", false},
        EchoCase{
            "DamagedRecordEchoesWhatArrivedAndIsNotWritten", {}, DataRecord('B', 0x10, {1, 2, 3}, 1), ":E7\r", false},
        EchoCase{"ExtendedAddressEchoesItsChecksum", {}, kSegmentF000, ":0C\r", false},
        EchoCase{"SRecordEchoesItsChecksum", {}, kS3At1000, ":B6\r", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Where the bytes land.

struct AddressCase {
  const char* name;
  // Sent in order on one radio.
  std::vector<Bytes> commands;
  std::uint32_t address;
  // The bytes expected at address, and also every byte the image may hold.
  Bytes bytes;
};

class FlashAddressTest : public ::testing::TestWithParam<AddressCase> {};

// Every command must be answered. The image must then hold exactly these bytes at this address:
// WrittenByteCount pins that nothing else was written, and LowestAddress that nothing lies below.
TEST_P(FlashAddressTest, BytesLandAtTheirAddress) {
  const AddressCase& c = GetParam();
  SimulatedRadio radio;
  const std::vector<std::string> replies = SendAll(radio, c.commands);
  for (std::size_t i = 0; i < replies.size(); ++i) EXPECT_FALSE(replies[i].empty()) << "command " << i;
  const FlashImage& image = radio.Image();
  EXPECT_EQ(ImageBytes(image, c.address, c.bytes.size()), c.bytes);
  EXPECT_EQ(image.WrittenByteCount(), c.bytes.size());
  EXPECT_EQ(image.LowestAddress(), c.address);
}

// Segment 0xF000 moves the record at 0x10 to 0xF0000 + 0x10 = 0xF0010. An erase in between puts
// the base back to segment zero. An S3 record ignores the segment and lands at its own 32-bit
// address, 0x1000.
INSTANTIATE_TEST_SUITE_P(
    Addressing, FlashAddressTest,
    ::testing::Values(
        AddressCase{"PlainRecord", {kProgram10}, 0x10, {1, 2, 3}},
        AddressCase{"SegmentIsValueTimesSixteen", {kSegmentF000, kProgram10}, 0xF0010, {1, 2, 3}},
        AddressCase{"EraseStartsAgainAtSegmentZero", {kSegmentF000, kEraseFromFile, kProgram10}, 0x10, {1, 2, 3}},
        AddressCase{"S3RecordCarriesAThirtyTwoBitAddress", {kSegmentF000, kS3At1000}, 0x1000, {0xAA, 0xBB, 0xCC}}),
    [](const auto& info) { return std::string(info.param.name); });

// Verify reads through the segment base in force. After segment 0xF000 the data sits at 0xF0010
// and is echoed intact; once segment 0 is set, the same verify reads the erased 0x10 and echoes
// something else.
TEST(FlashAddressTest, VerifyReadsThroughTheSegment) {
  SimulatedRadio radio;
  SendAll(radio, {kSegmentF000, kProgram10});
  EXPECT_EQ(ReplyText(radio.HandleCommand(kVerify10)), ":E7\r");
  // A segment record with data 0x00 0x00: 0x02 + 0x02 = 0x04, and 0 - 4 gives the checksum 0xFC.
  SendAll(radio, {{'A', 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFC, 0x0D}});  // segment 0
  EXPECT_NE(ReplyText(radio.HandleCommand(kVerify10)), ":E7\r");
}

// ---------------------------------------------------------------------------
// Erase and the stored programs of the extended memory.

struct SlotCase {
  const char* name;
  bool extended;
  std::vector<Bytes> commands;
  // The slot ActiveSlot must report after the commands.
  int activeSlot;
  // Slots whose image is not empty, in ascending order, as the scan below collects them.
  std::vector<int> slotsHoldingData;
};

class EraseAndSlotTest : public ::testing::TestWithParam<SlotCase> {};

// Every command must be answered. The test then checks the active slot and scans all kSlotCount
// images for data.
TEST_P(EraseAndSlotTest, WritesGoToTheSelectedProgram) {
  const SlotCase& c = GetParam();
  RadioConfig config;
  config.extendedMemory = c.extended;
  SimulatedRadio radio(config);
  for (const std::string& reply : SendAll(radio, c.commands)) EXPECT_FALSE(reply.empty());
  EXPECT_EQ(radio.ActiveSlot(), c.activeSlot);
  std::vector<int> holding;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!radio.Image(slot).IsEmpty()) holding.push_back(slot);
  }
  EXPECT_EQ(holding, c.slotsHoldingData);
}

// In SlotEraseLeavesOtherSlots, slot 3 gets the record, then slot 5 gets it, then erasing slot 3
// again empties it: only 5 holds data, and 3 is active. A file erase returns to slot 0 and leaves
// slot 6 alone. Without extended memory, EraseSlot(3) is still answered, but the writes stay in
// slot 0 and the active slot stays 0.
INSTANTIATE_TEST_SUITE_P(
    Programs, EraseAndSlotTest,
    ::testing::Values(SlotCase{"EraseEmptiesTheImage", false, {kProgram10, kEraseFromFile}, 0, {}},
                      SlotCase{"WritesAfterEraseStay", false, {kProgram10, kEraseFromFile, kProgram10}, 0, {0}},
                      SlotCase{"SlotEraseSelectsTheSlot", true, {kProgram10, EraseSlot(3), kProgram10}, 3, {0, 3}},
                      SlotCase{"SlotEraseLeavesOtherSlots",
                               true,
                               {EraseSlot(3), kProgram10, EraseSlot(5), kProgram10, EraseSlot(3)},
                               3,
                               {5}},
                      SlotCase{"FileEraseGoesBackToTheMainProgram",
                               true,
                               {EraseSlot(6), kProgram10, kEraseFromFile, kProgram10},
                               0,
                               {0, 6}},
                      SlotCase{"PlainRadioHasNoSlots", false, {kProgram10, EraseSlot(3), kProgram10}, 0, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The other commands, and those that are never answered.

TEST(CommandAnswerTest, EachCommandGetsItsAnswer) {
  // One radio answers all of these in turn, so each expectation holds after the commands before
  // it.
  SimulatedRadio radio;
  // "ZZ" and "XX" are both expected to get READY, both erase forms get "E\r" and go gets "G\r".
  // "P0", UNLOCKBOOT and raw text get no answer.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {Text("ZZ\r"), "READY\r"},
      {Text("XX\r"), "READY\r"},
      {kEraseFromFile, "E\r"},
      {EraseSlot(2), "E\r"},
      {kGo, "G\r"},
      {Text("P0\r"), ""},
      {Text("UNLOCKBOOT\r"), ""},
      {Text("Any raw text\r\n"), ""},
  };
  for (const auto& [command, reply] : cases) {
    EXPECT_EQ(ReplyText(radio.HandleCommand(command)), reply) << AsString(command);
  }
}

// ---------------------------------------------------------------------------
// Faults.

struct FaultCase {
  const char* name;
  RadioFaults faults;
  std::vector<Bytes> commands;
  std::vector<std::string> replies;  // "" where nothing comes back
  bool written;                      // the record at 0x10 reached the flash
};

// Starts from a default RadioFaults and lets a captureless lambda, which converts to this function
// pointer, set the fields a case needs, so the tables can be written inline.
RadioFaults Faults(void (*set)(RadioFaults&)) {
  RadioFaults f;
  set(f);
  return f;
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

// Each case checks the replies, whether 1, 2, 3 reached 0x10, and that the command counter counts
// every command sent, including those silenced, dropped, refused or answered with a restart.
TEST_P(FaultTest, RepliesAndFlash) {
  const FaultCase& c = GetParam();
  RadioConfig config;
  config.faults = c.faults;
  SimulatedRadio radio(config);
  EXPECT_EQ(SendAll(radio, c.commands), c.replies);
  EXPECT_EQ(ImageBytes(radio.Image(), 0x10, 3) == Bytes({1, 2, 3}), c.written);
  EXPECT_EQ(radio.Counters().commands, c.commands.size());
}

const Bytes kVersion = Text("?V\r");
const Bytes kStart = Text("ZZ\r");
const Bytes kUnlock = Text("UNLOCKBOOT\r");

// The record counters of badChecksumEvery, damageFirst, holdRecord and restartAtRecord count
// segment and S3 records alongside data records, but no other commands. In
// BadChecksumEverySecondRecord, the segment is record 1 and kProgram10 is record 2, so it gets
// ":18", the bitwise complement of 0xE7. The version query is skipped, S3 is record 3, and the
// resent kProgram10 is record 4, bad again, so nothing reaches 0x10. With dropEveryReply 2, the
// second and fourth replies are dropped after the radio has acted, so the record is still written.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"None", {}, {kVersion, kStart, kProgram10}, {"VER 1234 720\r", "READY\r", ":E7\r"}, true},
        FaultCase{"SilentNeitherAnswersNorWrites",
                  Faults([](RadioFaults& f) { f.silent = true; }),
                  {kVersion, kStart, kProgram10},
                  {"", "", ""},
                  false},
        FaultCase{"SilentAfterTwoCommands",
                  Faults([](RadioFaults& f) { f.silentAfter = 2; }),
                  {kVersion, kUnlock, kStart, kProgram10},
                  {"VER 1234 720\r", "", "", ""},
                  false},
        FaultCase{"DropEverySecondReplyAfterActing",
                  Faults([](RadioFaults& f) { f.dropEveryReply = 2; }),
                  {kVersion, kProgram10, kStart, kProgram10},
                  {"VER 1234 720\r", "", "READY\r", ""},
                  true},
        FaultCase{"BadChecksumEverySecondRecord",
                  Faults([](RadioFaults& f) { f.badChecksumEvery = 2; }),
                  {kSegmentF000, kProgram10, kVersion, kS3At1000, kProgram10},
                  {":0C\r", ":18\r", "VER 1234 720\r", ":B6\r", ":18\r"},
                  false},
        FaultCase{"BadChecksumRecordIsResentIntact",
                  Faults([](RadioFaults& f) { f.badChecksumEvery = 2; }),
                  {kS3At1000, kProgram10, kProgram10},
                  {":B6\r", ":18\r", ":E7\r"},
                  true},
        FaultCase{"ZToEveryCommandThatIsAnswered",
                  Faults([](RadioFaults& f) { f.zReplyEvery = 1; }),
                  {kVersion, kUnlock, kStart, kProgram10, kEraseFromFile},
                  {"Z\r", "", "Z\r", "Z\r", "Z\r"},
                  false},
        FaultCase{"ZToEveryThirdCommand",
                  Faults([](RadioFaults& f) { f.zReplyEvery = 3; }),
                  {kVersion, kStart, kProgram10, kProgram10},
                  {"VER 1234 720\r", "READY\r", "Z\r", ":E7\r"},
                  true},
        FaultCase{"SlowEraseStillErases",
                  Faults([](RadioFaults& f) { f.eraseMs = 3000; }),
                  {kProgram10, kEraseFromFile},
                  {":E7\r", "E\r"},
                  false},
        FaultCase{"HeldRecordIsWrittenAtOnce",
                  Faults([](RadioFaults& f) {
                    // Record 1 is held 2000 ms, yet its bytes are expected in the flash at once;
                    // only the reply waits.
                    f.holdRecord = 1;
                    f.holdRecordMs = 2000;
                  }),
                  {kProgram10},
                  {":E7\r"},
                  true},
        FaultCase{"DamageFirstCountsDistinctRecordsNotResends",
                  Faults([](RadioFaults& f) { f.damageFirst = 2; }),
                  {kS3At1000, kS3At1000, kProgram10},
                  {":B6\r", ":B6\r", ":18\r"},
                  false},
        FaultCase{"DamageFirstLetsTheResendThrough",
                  Faults([](RadioFaults& f) { f.damageFirst = 2; }),
                  {kS3At1000, kProgram10, kProgram10},
                  {":B6\r", ":18\r", ":E7\r"},
                  true},
        // The damaged segment is not put in force, so the record lands at 0x10.
        FaultCase{"DamageFirstOnASegmentKeepsTheOldBase",
                  Faults([](RadioFaults& f) { f.damageFirst = 1; }),
                  {kSegmentF000, kProgram10},
                  {":F3\r", ":E7\r"},
                  true},
        FaultCase{"RecordReplyAnswersEveryRecordAndWritesNothing",
                  Faults([](RadioFaults& f) { f.recordReply = "OK"; }),
                  {kVersion, kStart, kEraseFromFile, kSegmentF000, kProgram10, kS3At1000, kGo},
                  {"VER 1234 720\r", "READY\r", "E\r", "OK\r", "OK\r", "OK\r", "G\r"},
                  false},
        FaultCase{"RestartAnswersTheRecordWithTheBannerAndDropsIt",
                  Faults([](RadioFaults& f) { f.restartAtRecord = 1; }),
                  {kProgram10},
                  {"VER 1234 720\r"},
                  false},
        // Without the restart the resend would land at 0xF0010.
        FaultCase{"RestartPutsTheSegmentBackToZero",
                  Faults([](RadioFaults& f) { f.restartAtRecord = 2; }),
                  {kSegmentF000, kProgram10, kProgram10},
                  {":0C\r", "VER 1234 720\r", ":E7\r"},
                  true},
        FaultCase{"RestartCountsResendsAndSRecordsButNoOtherCommands",
                  Faults([](RadioFaults& f) { f.restartAtRecord = 3; }),
                  {kProgram10, kVersion, kProgram10, kEraseFromFile, kS3At1000, kProgram10},
                  {":E7\r", "VER 1234 720\r", ":E7\r", "E\r", "VER 1234 720\r", ":E7\r"},
                  true},
        FaultCase{"SilentRestartAnswersNothing",
                  Faults(
                      [](RadioFaults& f) {
                        // The first record restarts the radio without any reply, and the resend
                        // after it is answered and written.
                        f.restartAtRecord = 1;
                        f.restartSilent = true;
                      }),
                  {kProgram10, kProgram10},
                  {"", ":E7\r"},
                  true},
        // The restart happens before the radio looks at the command at all.
        FaultCase{"RestartComesBeforeARefusal",
                  Faults(
                      [](RadioFaults& f) {
                        // The first record restarts the radio and gets the banner, not Z. The
                        // second is refused with Z and not written, so 0x10 stays empty.
                        f.restartAtRecord = 1;
                        f.zReplyEvery = 1;
                      }),
                  {kProgram10, kProgram10},
                  {"VER 1234 720\r", "Z\r"},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// A restart is no power cycle of the flash: the program being loaded and
// what it holds stay, and the banner is the radio's own.
TEST(FaultTest, RestartKeepsTheStoredProgramAndItsFlash) {
  // restartAtRecord 3 counts kProgram10 as 1, the segment as 2 and the 0x20 record as 3; that
  // record gets the banner and is dropped. The restart puts the segment back to zero, so the last
  // kProgram10 lands at 0x10 again, in slot 3, which is still active.
  RadioConfig config;
  config.extendedMemory = true;
  config.faults.restartAtRecord = 3;
  SimulatedRadio radio(config);
  // The extended-memory banner has '-' after VER. It is kept so that the restart's reply can be
  // compared with it.
  const std::string banner = ReplyText(radio.HandleCommand(kVersion));
  ASSERT_EQ(banner, "VER-1234 720\r");
  EXPECT_EQ(SendAll(radio, {EraseSlot(3), kProgram10, kSegmentF000, DataRecord('B', 0x20, {9}), kProgram10}),
            (std::vector<std::string>{"E\r", ":E7\r", ":0C\r", banner, ":E7\r"}));
  EXPECT_EQ(radio.ActiveSlot(), 3);
  EXPECT_EQ(ImageBytes(radio.Image(3), 0x10, 3), Bytes({1, 2, 3}));
  EXPECT_EQ(radio.Image(3).WrittenByteCount(), 3u);  // neither the dropped record nor anything at 0xF0010
  EXPECT_TRUE(radio.Image(0).IsEmpty());
  EXPECT_EQ(radio.Counters().restarts, 1u);
}

// Every answered reply carries the configured delay in its delayMs field.
TEST(FaultTest, DelayTravelsWithEveryReply) {
  RadioConfig config;
  config.faults.replyDelayMs = 250;
  SimulatedRadio radio(config);
  for (const Bytes& command : {kVersion, kStart, kProgram10}) {
    const auto reply = radio.HandleCommand(command);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->delayMs, 250u);
  }
}

// Replies that come late: an erase takes its time, a held reply waits.
struct DelayCase {
  const char* name;
  RadioFaults faults;
  std::vector<Bytes> commands;
  std::vector<unsigned> delaysMs;  // every command here is answered
};

class FaultDelayTest : public ::testing::TestWithParam<DelayCase> {};

// Every command here must be answered, so a missing reply stops the test before delayMs is read.
TEST_P(FaultDelayTest, EachReplyCarriesItsDelay) {
  const DelayCase& c = GetParam();
  RadioConfig config;
  config.faults = c.faults;
  SimulatedRadio radio(config);
  std::vector<unsigned> delays;
  for (const Bytes& command : c.commands) {
    const auto reply = radio.HandleCommand(command);
    ASSERT_TRUE(reply) << AsString(command);
    delays.push_back(reply->delayMs);
  }
  EXPECT_EQ(delays, c.delaysMs);
}

INSTANTIATE_TEST_SUITE_P(Delays, FaultDelayTest,
                         ::testing::Values(DelayCase{"EraseTakesItsTimeOnTopOfTheDelay",
                                                     Faults([](RadioFaults& f) {
                                                       // Erase replies carry 3000 + 250 = 3250 ms, file
                                                       // erase and slot erase alike; the other replies
                                                       // carry only 250.
                                                       f.eraseMs = 3000;
                                                       f.replyDelayMs = 250;
                                                     }),
                                                     {kVersion, kEraseFromFile, kProgram10, EraseSlot(2)},
                                                     {250, 3250, 250, 3250}},
                                           DelayCase{"HoldCountsResendsAndSRecordsButNoOtherCommands",
                                                     Faults([](RadioFaults& f) {
                                                       // kProgram10 is record 1, the resent kProgram10
                                                       // record 2 and kS3At1000 record 3, so only the S3
                                                       // reply is held, for 1500 ms. The erase and go
                                                       // commands are not counted.
                                                       f.holdRecord = 3;
                                                       f.holdRecordMs = 1500;
                                                     }),
                                                     {kProgram10, kEraseFromFile, kProgram10, kGo, kS3At1000,
                                                      kProgram10},
                                                     {0, 0, 0, 0, 1500, 0}},
                                           DelayCase{"HoldOfASegmentIsOnTopOfTheDelay",
                                                     Faults([](RadioFaults& f) {
                                                       // The first segment is record 1 and waits 1500 + 100
                                                       // = 1600 ms. The second is record 2 and gets only
                                                       // the 100 ms reply delay.
                                                       f.holdRecord = 1;
                                                       f.holdRecordMs = 1500;
                                                       f.replyDelayMs = 100;
                                                     }),
                                                     {kSegmentF000, kSegmentF000},
                                                     {1600, 100}},
                                           DelayCase{"HugeDelaysStopAtTheLargest",
                                                     Faults([](RadioFaults& f) {
                                                       // The maximum plus 5 would wrap in unsigned
                                                       // arithmetic; the sum is expected to stay at the
                                                       // maximum.
                                                       f.eraseMs = 5;
                                                       f.replyDelayMs = std::numeric_limits<unsigned>::max();
                                                     }),
                                                     {kEraseFromFile},
                                                     {std::numeric_limits<unsigned>::max()}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same seed must reproduce the drop pattern over 200 identical commands, and seeds 7 and 8
// must give different patterns. At 30%, both replies and drops must occur.
TEST(FaultTest, RandomLossFollowsTheSeed) {
  const auto lossPattern = [](std::uint32_t seed) {
    RadioConfig config;
    config.faults.dropPercent = 30;
    config.seed = seed;
    SimulatedRadio radio(config);
    std::string pattern;
    // '.' marks an answered command, 'x' a dropped one.
    for (int i = 0; i < 200; ++i) pattern += radio.HandleCommand(kStart) ? '.' : 'x';
    return pattern;
  };
  const std::string first = lossPattern(7);
  EXPECT_EQ(first, lossPattern(7));
  EXPECT_NE(first, lossPattern(8));
  EXPECT_NE(first.find('x'), std::string::npos);
  EXPECT_NE(first.find('.'), std::string::npos);
}

// ---------------------------------------------------------------------------
// A serial stream: binary records hold CR bytes; raw text lines come with
// their own line end and a lone CR.

// LL 0x0D, CR data bytes, and a checksum that is 0x0D itself.
Bytes RecordFullOfCarriageReturns() {
  // Thirteen data bytes make the length byte 0x0D, and the address 0x0D0D puts CR in both address
  // bytes. The checksum works out as 0x0D + 0x0D + 0x0D + 0 + 0x30 + 12 × 0x0D = 0xF3, then 0 -
  // 0xF3 = 0x0D.
  Bytes data(13, 0x0D);
  data[0] = 0x30;  // makes the checksum come out as 0x0D
  return DataRecord('B', 0x0D0D, data);
}

struct StreamCase {
  const char* name;
  std::size_t chunk;  // bytes per read
};

class StreamFramingTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamFramingTest, CommandsComeOutWholeHoweverTheBytesArrive) {
  // CR sits in the length, the address, the data and the checksum, so the framer cannot end this
  // command at its first CR.
  const Bytes crRecord = RecordFullOfCarriageReturns();
  ASSERT_EQ(crRecord[crRecord.size() - 2], 0x0D);
  // The data is "\r\n?V\r": a version query inside a record's data must land in the flash at 0x100
  // and not be answered.
  const Bytes secondRecord = DataRecord('B', 0x0100, {'\r', '\n', '?', 'V', '\r'});
  // Raw text sits between the records: the "\r\n" after the query, "AB\r\n" with a lone "\r" after
  // it, and a bare "\n".
  const Bytes stream = Concat({kVersion, Text("\r\n"), crRecord, Text("AB\r\n"), Text("\r"), kUnlock, kSegmentF000,
                               kEraseFromFile, Text("\n"), secondRecord, kGo});

  SimulatedRadio radio;
  std::vector<std::string> replies;
  // Feeds the stream in pieces of chunk bytes, the last piece possibly shorter, and gathers the
  // replies of all calls in order.
  for (std::size_t at = 0; at < stream.size(); at += GetParam().chunk) {
    const std::size_t n = std::min(GetParam().chunk, stream.size() - at);
    for (const RadioReply& reply : radio.ReceiveStream({stream.data() + at, n}))
      replies.push_back(AsString(reply.bytes));
  }

  // The log drops the stray "\r\n" and "\n", and keeps "AB\r" without its LF and the lone CR. "AB"
  // starts with 'A' like a segment record, yet it must stay text.
  const std::vector<Bytes> expectedLog = {kVersion,     crRecord,       Text("AB\r"), kUnlock,
                                          kSegmentF000, kEraseFromFile, secondRecord, kGo};
  EXPECT_EQ(radio.CommandLog(), expectedLog);
  // "AB" and UNLOCKBOOT get no reply, so eight logged commands give six replies.
  EXPECT_EQ(replies, (std::vector<std::string>{"VER 1234 720\r", ":0D\r", ":0C\r", "E\r", ChecksumReplyOf(secondRecord),
                                               "G\r"}));
  // Nothing may be left half-framed once the whole stream is in, however it was cut.
  EXPECT_FALSE(radio.HasPendingInput());
  EXPECT_EQ(ImageBytes(radio.Image(), 0x100, 5), Text("\r\n?V\r"));
}

// 1000 is more than the stream's length, so "Whole" is a single call; pieces of 1, 3 and 7 bytes
// cut records and text at many different places.
INSTANTIATE_TEST_SUITE_P(Chunks, StreamFramingTest,
                         ::testing::Values(StreamCase{"Whole", 1000}, StreamCase{"ByteByByte", 1},
                                           StreamCase{"ThreeAtATime", 3}, StreamCase{"SevenAtATime", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamFramingTest, RawLineThatLooksBinaryIsRecoveredWhenInputStalls) {
  SimulatedRadio radio;
  // 'S' then 'x' reads as an S-record of 0x78 bytes: it swallows what follows.
  EXPECT_TRUE(radio.ReceiveStream(Concat({Text("Sx\r\n"), Text("\r"), kVersion})).empty());
  // Until this call, the framer is still waiting for the 0x78 bytes the supposed record needs.
  // Flushing takes "Sx\r" as a raw line, drops the LF and the lone CR, and answers the version
  // query that follows.
  const std::vector<RadioReply> replies = radio.FlushStalledInput();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(AsString(replies[0].bytes), "VER 1234 720\r");
  EXPECT_EQ(radio.CommandLog(), (std::vector<Bytes>{Text("Sx\r"), kVersion}));
}

TEST(StreamFramingTest, RawLinesBeginningLikeBinaryCommandsAreText) {
  SimulatedRadio radio;
  // Each raw line with its lone CR must give no reply and leave nothing pending, so the version
  // query sent next is answered in the same call.
  for (const char* raw : {"AB\r\n", "Exit\r\n", "Go on!\r\n", "B\r\n\r\n\r\n\r\n"}) {
    EXPECT_TRUE(radio.ReceiveStream(Concat({Text(raw), Text("\r")})).empty()) << raw;
  }
  // at(0) turns a missing reply into an exception instead of undefined behaviour.
  EXPECT_EQ(ReplyText(radio.ReceiveStream(kVersion).at(0)), "VER 1234 720\r");
  EXPECT_EQ(radio.Counters().commands, 5u);  // the empty lines after "B" are no commands
}

// ---------------------------------------------------------------------------
// Datagrams.

TEST(DatagramTest, PasscodeIsCheckedHighByteFirst) {
  const Bytes command = kVersion;
  struct Case {
    Bytes datagram;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {Concat({{0x12, 0x34}, command}), true},
      {Concat({{0x34, 0x12}, command}), false},
      {Concat({{0x00, 0x00}, command}), false},
      {{0x12}, false},
  };
  for (const Case& c : cases) {
    const auto opened = OpenDatagram(c.datagram, 0x1234);
    ASSERT_EQ(opened.has_value(), c.accepted);
    if (opened) {
      // What follows the two passcode bytes is the command, unchanged.
      EXPECT_EQ(Bytes(opened->begin(), opened->end()), command);
    }
  }
}

// Datagrams bypass stream framing: each datagram is one command as it stands. CR bytes inside the
// record do not cut it, and the raw line, LF included, is a single command.
TEST(DatagramTest, OneDatagramIsOneCommand) {
  SimulatedRadio radio;
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {kVersion, "VER 1234 720\r"},
      {RecordFullOfCarriageReturns(), ":0D\r"},
      {Text("B stands for nothing here\r\n"), ""},  // a raw line
      {Text("\r"), ""},                             // the CR after it
      {kGo, "G\r"},
  };
  for (const auto& [datagram, reply] : cases) {
    EXPECT_EQ(ReplyText(radio.ReceiveDatagram(datagram)), reply) << AsString(datagram);
  }
  EXPECT_EQ(radio.CommandLog().size(), 4u);  // the lone CR is no command
}

// ---------------------------------------------------------------------------
// The dump: lowest to highest address written, gaps erased.

struct DumpCase {
  const char* name;
  std::vector<std::pair<std::uint32_t, Bytes>> writes;
  // Checked only when the image is not empty.
  std::uint32_t lowest;
  Bytes dump;
};

class FlashDumpTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(FlashDumpTest, GapsAreErasedBytes) {
  FlashImage image;
  // Writes are applied in table order, so a later write replaces earlier bytes at the same
  // address.
  for (const auto& [address, bytes] : GetParam().writes) image.Write(address, bytes);
  EXPECT_EQ(image.Dump(), GetParam().dump);
  EXPECT_EQ(image.DumpSize(), GetParam().dump.size());
  if (!image.IsEmpty()) {
    EXPECT_EQ(image.LowestAddress(), GetParam().lowest);
  }
}

// In GapInside, writes at 0x100–0x101 and at 0x104 give a five-byte dump with 0xFF at 0x102 and
// 0x103, even though 0x104 was written first. In WrittenFFIsKept, a written 0xFF at 0x20 still
// counts as written, so the dump starts there. In AcrossPages, the two bytes straddle 0x1000. In
// OverwriteKeepsTheLast, 0x11 first holds 2, then 9.
INSTANTIATE_TEST_SUITE_P(
    Images, FlashDumpTest,
    ::testing::Values(DumpCase{"Empty", {}, 0, {}},
                      DumpCase{"GapInside", {{0x104, {5}}, {0x100, {1, 2}}}, 0x100, {1, 2, 0xFF, 0xFF, 5}},
                      DumpCase{"WrittenFFIsKept", {{0x20, {0xFF}}, {0x22, {0}}}, 0x20, {0xFF, 0xFF, 0}},
                      DumpCase{"AcrossPages", {{0x0FFF, {1}}, {0x1001, {3}}}, 0x0FFF, {1, 0xFF, 3}},
                      DumpCase{"OverwriteKeepsTheLast", {{0x10, {1, 2, 3}}, {0x11, {9}}}, 0x10, {1, 9, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// The records land at 0xF0010–0xF0012 and at 0xF0020, so the dump runs from 0xF0010 for 0x20 -
// 0x10 + 1 = 0x11 bytes, with 0xFF in between.
TEST(FlashDumpTest, RadioDumpFollowsTheSegment) {
  SimulatedRadio radio;
  SendAll(radio, {kSegmentF000, kProgram10, DataRecord('B', 0x0020, {4})});
  const FlashImage& image = radio.Image();
  EXPECT_EQ(image.LowestAddress(), 0xF0010u);
  Bytes expected(0x11, 0xFF);
  expected[0] = 1;
  expected[1] = 2;
  expected[2] = 3;
  expected[0x10] = 4;
  EXPECT_EQ(image.Dump(), expected);
}

// ---------------------------------------------------------------------------
// The radio-sim command line: the faults that take a value of their own shape.

struct SimOptionCase {
  const char* name;
  std::vector<std::string> args;      // after the link
  std::optional<RadioFaults> faults;  // nullopt: refused
  // Delivery faults expected after parsing; none unless a case sets them.
  DeliveryFaults delivery = {};
};

class SimOptionTest : public ::testing::TestWithParam<SimOptionCase> {};

// Prefixes a UDP link, parses the arguments, and compares both the radio faults and the delivery
// faults. An accepted option must also appear in the usage text; a refused one must be named in
// the error.
TEST_P(SimOptionTest, FaultOptions) {
  const SimOptionCase& c = GetParam();
  std::vector<std::string> args = {"--udp", "127.0.0.1:0"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::string error;
  const std::optional<SimOptions> options = ParseSimOptions(args, error);
  ASSERT_EQ(options.has_value(), c.faults.has_value()) << error;
  if (options) {
    EXPECT_EQ(options->radio.faults, *c.faults);
    EXPECT_EQ(options->delivery, c.delivery);
    // An option left out of --help is an option nobody finds.
    EXPECT_NE(std::string_view(kSimUsage).find("  " + c.args[0] + " "), std::string_view::npos);
  } else {
    EXPECT_NE(error.find(c.args[0]), std::string::npos) << error;
  }
}

// --hold-record takes N:ms with N at least 1 and exactly one non-negative time. --damage-first and
// --restart-at refuse 0. --restart-silent needs --restart-at and may come before it. An empty
// --record-reply is accepted. The delivery options leave RadioFaults at its defaults.
INSTANTIATE_TEST_SUITE_P(
    Options, SimOptionTest,
    ::testing::Values(
        SimOptionCase{"EraseMs", {"--erase-ms", "2500"}, Faults([](RadioFaults& f) { f.eraseMs = 2500; })},
        SimOptionCase{"HoldRecord", {"--hold-record", "5:1200"}, Faults([](RadioFaults& f) {
                        f.holdRecord = 5;
                        f.holdRecordMs = 1200;
                      })},
        SimOptionCase{"DamageFirst", {"--damage-first", "3"}, Faults([](RadioFaults& f) { f.damageFirst = 3; })},
        SimOptionCase{"RecordReply", {"--record-reply", "ERR 7"}, Faults([](RadioFaults& f) {
                        f.recordReply = "ERR 7";
                      })},
        SimOptionCase{"EmptyRecordReplyIsABareCarriageReturn", {"--record-reply", ""}, Faults([](RadioFaults& f) {
                        f.recordReply = "";
                      })},
        SimOptionCase{"EraseMsNotANumber", {"--erase-ms", "2s"}, std::nullopt},
        SimOptionCase{"HoldRecordWithoutTime", {"--hold-record", "5"}, std::nullopt},
        SimOptionCase{"HoldRecordZero", {"--hold-record", "0:100"}, std::nullopt},
        SimOptionCase{"HoldRecordEmptyTime", {"--hold-record", "5:"}, std::nullopt},
        SimOptionCase{"HoldRecordWithoutRecord", {"--hold-record", ":100"}, std::nullopt},
        SimOptionCase{"HoldRecordTwoTimes", {"--hold-record", "5:100:7"}, std::nullopt},
        SimOptionCase{"HoldRecordNegativeTime", {"--hold-record", "5:-100"}, std::nullopt},
        SimOptionCase{"DamageFirstZero", {"--damage-first", "0"}, std::nullopt},
        SimOptionCase{"RestartAt", {"--restart-at", "7"}, Faults([](RadioFaults& f) { f.restartAtRecord = 7; })},
        SimOptionCase{"RestartSilent", {"--restart-silent", "--restart-at", "7"}, Faults([](RadioFaults& f) {
                        f.restartAtRecord = 7;
                        f.restartSilent = true;
                      })},
        SimOptionCase{"RestartAtZero", {"--restart-at", "0"}, std::nullopt},
        SimOptionCase{"RestartSilentWithoutRestart", {"--restart-silent"}, std::nullopt},
        SimOptionCase{"CrLf", {"--crlf"}, RadioFaults{}, {.crlf = true}},
        SimOptionCase{"GlueEvery", {"--glue-every", "3"}, RadioFaults{}, {.glueEvery = 3}},
        SimOptionCase{"DuplicateEvery", {"--duplicate-every", "4"}, RadioFaults{}, {.duplicateEvery = 4}},
        SimOptionCase{"SwapEvery", {"--swap-every", "2"}, RadioFaults{}, {.swapEvery = 2}},
        SimOptionCase{"DuplicateEveryNegative", {"--duplicate-every", "-1"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Options that only make sense on one kind of link.
TEST(SimOptionTest, LinkBoundOptionsNeedTheirLink) {
  // --swap-every is refused with a pty in either order, but accepted there with 0. --baud is
  // refused on UDP. A pty takes --baud, --crlf and --duplicate-every together.
  struct Case {
    std::vector<std::string> args;
    const char* refusedFor;  // nullptr: accepted
  };
  const std::vector<Case> cases = {
      {{"--pty", "/tmp/radio", "--swap-every", "2"}, "--swap-every"},
      {{"--swap-every", "2", "--pty", "/tmp/radio"}, "--swap-every"},
      {{"--pty", "/tmp/radio", "--swap-every", "0"}, nullptr},
      {{"--udp", "127.0.0.1:0", "--baud", "9600"}, "--baud"},
      {{"--pty", "/tmp/radio", "--baud", "9600", "--crlf", "--duplicate-every", "2"}, nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    const bool accepted = ParseSimOptions(c.args, error).has_value();
    // Every case has at least three words, so c.args[2] is there for the failure message.
    EXPECT_EQ(accepted, c.refusedFor == nullptr) << c.args[2];
    if (c.refusedFor != nullptr) {
      EXPECT_NE(error.find(c.refusedFor), std::string::npos) << error;
    }
  }
}

// The forms of the command line besides "--name VALUE".
TEST(SimOptionTest, CommandLineForms) {
  // A value may follow "="; any word after an option is its value, even one
  // that begins with "--".
  std::string error;
  const std::optional<SimOptions> options =
      ParseSimOptions({"--udp=127.0.0.1:0", "--erase-ms=2500", "--record-reply", "--crlf"}, error);
  ASSERT_TRUE(options.has_value()) << error;
  EXPECT_EQ(options->udpEndpoint, "127.0.0.1:0");
  EXPECT_EQ(options->radio.faults.eraseMs, 2500u);
  EXPECT_EQ(options->radio.faults.recordReply, "--crlf");
  EXPECT_FALSE(options->delivery.crlf);

  // The last word after a link, and what is said of it.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"--erase-ms", "--erase-ms needs a value"},
      {"--crlf=yes", "--crlf takes no value"},
      {"--frobnicate", "unknown option --frobnicate"},
      {"radio", "unknown option radio"},
      {"-h", "unknown option -h"},
  };
  // Each refused word is the only word after the link, and the error text must match its message
  // exactly.
  for (const auto& [word, message] : refused) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(ParseSimOptions({"--udp", "127.0.0.1:0", word}, error).has_value());
    EXPECT_EQ(error, message);
  }
}

// ---------------------------------------------------------------------------
// The reply queue of the radio-sim program: a reply never overtakes an
// earlier one, and a paced line adds the time the bytes take.

struct QueuedReply {
  int atMs;  // when the command came in
  // Added to atMs to give the reply's own time.
  unsigned delayMs;
  std::string text;
};

struct QueueCase {
  const char* name;
  unsigned baud;
  std::vector<QueuedReply> replies;  // in the order they are scheduled
  std::vector<long> dueMs;           // when each goes out
};

class SimReplyQueueTest : public ::testing::TestWithParam<QueueCase> {};

// Schedules each reply atMs after a zero time point and takes everything due within an hour. The
// replies must come out in scheduling order, with the expected due times.
TEST_P(SimReplyQueueTest, RepliesGoOutInOrderAtTheirTime) {
  const QueueCase& c = GetParam();
  // A value-initialized time_point is the clock's epoch; only differences from it are measured.
  const SimClock::time_point start{};
  ReplyQueue queue(c.baud);
  for (const QueuedReply& r : c.replies) {
    // The reply's bytes and delay; the third field is left value-initialized.
    queue.Schedule({Text(r.text), r.delayMs, {}}, start + std::chrono::milliseconds(r.atMs));
  }
  std::vector<std::string> texts;
  std::vector<long> dueMs;
  for (const ScheduledReply& sent : queue.TakeDue(start + std::chrono::hours(1))) {
    texts.push_back(AsString(sent.bytes));
    dueMs.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(sent.due - start).count()));
  }
  std::vector<std::string> scheduled;
  for (const QueuedReply& r : c.replies) scheduled.push_back(r.text);
  EXPECT_EQ(texts, scheduled);
  // In ShortDelayWaitsBehindALongOne, ":E7" is due at 10 but waits for "E" at 3000. Equal delays
  // keep their own times: 250, and 100 + 250 = 350. At 1000 baud, "E\r" takes 2 × 10 = 20 ms and
  // "READY\r" six bytes more, so 20 + 60 = 80. Behind a 3000 ms delay, the times become 3000 + 20
  // = 3020, then 3040.
  EXPECT_EQ(dueMs, c.dueMs);
}

// At 1000 baud a byte takes 10 ms.
INSTANTIATE_TEST_SUITE_P(
    Queue, SimReplyQueueTest,
    ::testing::Values(QueueCase{"ShortDelayWaitsBehindALongOne", 0, {{0, 3000, "E\r"}, {10, 0, ":E7\r"}}, {3000, 3000}},
                      QueueCase{"EqualDelaysKeepTheirOwnTimes", 0, {{0, 250, "E\r"}, {100, 250, "G\r"}}, {250, 350}},
                      QueueCase{"PacedLineSendsOneAfterTheOther", 1000, {{0, 0, "E\r"}, {0, 0, "READY\r"}}, {20, 80}},
                      QueueCase{"PacedLineKeepsTheOrderToo", 1000, {{0, 3000, "E\r"}, {10, 0, "G\r"}}, {3020, 3040}}),
    [](const auto& info) { return std::string(info.param.name); });

// Delivery faults in the queue: each entry is one write or datagram, at its
// time, in the order taken.
struct DeliveryCase {
  const char* name;
  // Whether each write is a serial write or a datagram.
  ReplyLink link;
  unsigned baud;
  DeliveryFaults faults;
  std::vector<QueuedReply> replies;
  std::vector<std::pair<long, std::string>> writes;  // when (ms), what
};

class SimDeliveryQueueTest : public ::testing::TestWithParam<DeliveryCase> {};

// Takes everything due within an hour and records each write as milliseconds after start, with its
// text.
std::vector<std::pair<long, std::string>> AllWrites(ReplyQueue& queue, SimClock::time_point start) {
  std::vector<std::pair<long, std::string>> writes;
  for (const ScheduledReply& sent : queue.TakeDue(start + std::chrono::hours(1))) {
    writes.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(sent.due - start).count(),
                        AsString(sent.bytes));
  }
  return writes;
}

TEST_P(SimDeliveryQueueTest, WritesAndTheirTimes) {
  const DeliveryCase& c = GetParam();
  const SimClock::time_point start{};
  // Unlike the two-argument form above, this queue also knows its link and the delivery faults.
  ReplyQueue queue(c.baud, c.link, c.faults);
  for (const QueuedReply& r : c.replies) {
    queue.Schedule({Text(r.text), r.delayMs, {}}, start + std::chrono::milliseconds(r.atMs));
  }
  // Gluing holds every Nth reply and sends it in one write with the next: with glueEvery 2, B goes
  // out with C at 20 and D with E at 40; with 1, E has no partner and never leaves. Swapping sends
  // every Nth reply after the next; with swapEvery 1 and CRLF, A follows B at 10, each with its
  // own LF, and C is never sent.
  EXPECT_EQ(AllWrites(queue, start), c.writes);
}

// Five replies 10 ms apart, none delayed.
const std::vector<QueuedReply> kFiveReplies = {
    {0, 0, "A\r"}, {10, 0, "B\r"}, {20, 0, "C\r"}, {30, 0, "D\r"}, {40, 0, "E\r"}};

// On a serial line the LF follows its CR 5 ms later, and "G\r", scheduled at 1, waits for that LF.
// At 1000 baud, "E\r" arrives at 20 and its LF at 20 + 5 + 10 = 35. Over datagrams the LF is its
// own datagram, sent at the same time. A reply without a final CR gets no LF.
INSTANTIATE_TEST_SUITE_P(Delivery, SimDeliveryQueueTest,
                         ::testing::Values(
                             // The next reply waits behind the LF of the one before.
                             DeliveryCase{"CrLfOnASerialLineWritesTheLineFeedLater",
                                          ReplyLink::Serial,
                                          0,
                                          {.crlf = true},
                                          {{0, 0, "E\r"}, {1, 0, "G\r"}},
                                          {{0, "E\r"}, {5, "\n"}, {5, "G\r"}, {10, "\n"}}},
                             // At 1000 baud a byte takes 10 ms.
                             DeliveryCase{"CrLfOnAPacedLineAddsTheLineFeedsTime",
                                          ReplyLink::Serial,
                                          1000,
                                          {.crlf = true},
                                          {{0, 0, "E\r"}},
                                          {{20, "E\r"}, {35, "\n"}}},
                             DeliveryCase{"CrLfOverDatagramsSendsTheLineFeedApart",
                                          ReplyLink::Datagrams,
                                          0,
                                          {.crlf = true},
                                          {{0, 0, "E\r"}, {1, 0, "G\r"}},
                                          {{0, "E\r"}, {0, "\n"}, {1, "G\r"}, {1, "\n"}}},
                             DeliveryCase{"CrLfLeavesWhatDoesNotEndInCarriageReturn",
                                          ReplyLink::Serial,
                                          0,
                                          {.crlf = true},
                                          {{0, 0, "noise"}},
                                          {{0, "noise"}}},
                             DeliveryCase{"GlueEverySecondGoesOutWithTheNext",
                                          ReplyLink::Serial,
                                          0,
                                          {.glueEvery = 2},
                                          kFiveReplies,
                                          {{0, "A\r"}, {20, "B\rC\r"}, {40, "D\rE\r"}}},
                             // Every reply glued to the next would never go out at all.
                             DeliveryCase{"GlueEveryOneSendsPairs",
                                          ReplyLink::Datagrams,
                                          0,
                                          {.glueEvery = 1},
                                          kFiveReplies,
                                          {{10, "A\rB\r"}, {30, "C\rD\r"}}},
                             DeliveryCase{"GlueNeverGoesOutBeforeTheHeldReplyIsReady",
                                          ReplyLink::Serial,
                                          0,
                                          {.glueEvery = 1},
                                          {{0, 3000, "E\r"}, {10, 0, "G\r"}},
                                          {{3000, "E\rG\r"}}},
                             DeliveryCase{"GlueTakesTheHeldLineFeedAlong",
                                          ReplyLink::Serial,
                                          0,
                                          {.crlf = true, .glueEvery = 1},
                                          {{0, 0, "E\r"}, {10, 0, "G\r"}},
                                          {{10, "E\r\nG\r"}, {15, "\n"}}},
                             DeliveryCase{"DuplicateOverDatagramsFollowsAtOnce",
                                          ReplyLink::Datagrams,
                                          0,
                                          {.duplicateEvery = 2},
                                          {{0, 0, "A\r"}, {10, 0, "B\r"}, {20, 0, "C\r"}},
                                          {{0, "A\r"}, {10, "B\r"}, {10, "B\r"}, {20, "C\r"}}},
                             DeliveryCase{"SwapEverySecondComesAfterTheNext",
                                          ReplyLink::Datagrams,
                                          0,
                                          {.swapEvery = 2},
                                          kFiveReplies,
                                          {{0, "A\r"}, {20, "C\r"}, {20, "B\r"}, {40, "E\r"}, {40, "D\r"}}},
                             DeliveryCase{"SwapEveryOneSwapsPairs",
                                          ReplyLink::Datagrams,
                                          0,
                                          {.crlf = true, .swapEvery = 1},
                                          {{0, 0, "A\r"}, {10, 0, "B\r"}, {20, 0, "C\r"}},
                                          {{10, "B\r"}, {10, "\n"}, {10, "A\r"}, {10, "\n"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// On a serial line the copy comes 30 to 40 ms later, LF apart like the
// first, and later replies do not wait for it; the gaps follow the seed.
TEST(SimDeliveryQueueTest, SerialDuplicatesComeLaterAtGapsFromTheSeed) {
  const SimClock::time_point start{};
  const auto copyGaps = [&](std::uint32_t seed) {
    // Every reply is duplicated, with CRLF, on a serial line, and the seed decides the copy gaps.
    ReplyQueue queue(0, ReplyLink::Serial, {.crlf = true, .duplicateEvery = 1}, seed);
    // Eight replies 100 ms apart. Since the copy and its LF come within 45 ms, each reply's four
    // writes are over before the next begins.
    for (int i = 0; i < 8; ++i) queue.Schedule({Text("E\r"), 0, {}}, start + std::chrono::milliseconds(100 * i));
    const auto writes = AllWrites(queue, start);
    std::vector<long> gaps;
    // Four writes per reply: the original, its LF, the copy and the copy's LF.
    EXPECT_EQ(writes.size(), 8u * 4);
    for (std::size_t i = 0; i + 3 < writes.size(); i += 4) {
      const long first = writes[i].first;
      EXPECT_EQ(writes[i].second, "E\r");
      EXPECT_EQ(writes[i + 1], std::make_pair(first + 5, std::string("\n")));
      EXPECT_EQ(writes[i + 2].second, "E\r");
      EXPECT_EQ(writes[i + 3], std::make_pair(writes[i + 2].first + 5, std::string("\n")));
      // The gap runs from the original's CR to the copy's CR.
      gaps.push_back(writes[i + 2].first - first);
    }
    return gaps;
  };
  const std::vector<long> gaps = copyGaps(7);
  for (long gap : gaps) {
    EXPECT_GE(gap, 30);
    EXPECT_LE(gap, 40);
  }
  EXPECT_EQ(gaps, copyGaps(7));
  EXPECT_NE(gaps, copyGaps(8));

  // Without CRLF, and with all three replies scheduled at the same instant, the copy of B comes
  // after C: later replies do not wait for a copy.
  ReplyQueue queue(0, ReplyLink::Serial, {.duplicateEvery = 2});
  for (const char* text : {"A\r", "B\r", "C\r"}) queue.Schedule({Text(text), 0, {}}, start);
  std::vector<std::string> order;
  for (const auto& [ms, text] : AllWrites(queue, start)) order.push_back(text);
  EXPECT_EQ(order, (std::vector<std::string>{"A\r", "B\r", "C\r", "B\r"}));
}

// One direction of a paced line: bytes handed over together arrive with the
// last of them, and never before the bytes handed over earlier.
struct PaceCase {
  const char* name;
  unsigned baud;
  std::vector<std::pair<int, std::size_t>> handed;  // when (ms), how many bytes
  std::vector<long> arrivedMs;
};

class SimLinePaceTest : public ::testing::TestWithParam<PaceCase> {};

// Carry returns the time at which the last of the count bytes arrives.
TEST_P(SimLinePaceTest, BytesCrossTheLineOneAfterTheOther) {
  const PaceCase& c = GetParam();
  const SimClock::time_point start{};
  LinePace line(c.baud);
  std::vector<long> arrivedMs;
  for (const auto& [atMs, count] : c.handed) {
    const SimClock::time_point arrived = line.Carry(count, start + std::chrono::milliseconds(atMs));
    arrivedMs.push_back(
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(arrived - start).count()));
  }
  // At 1000 baud, 3 bytes handed at 0 arrive at 30. On an idle line, 2 bytes at 100 arrive at 120;
  // at 10, with the line busy until 30, they arrive at 50. Baud 0 adds no time, but bytes handed
  // at 10 still cannot arrive before those of 50. At 57600, 23 bytes take 230/57600 s ≈ 3.99 ms;
  // keeping fractions gives 3.99, 7.99 and 11.98, truncated to 3, 7 and 11, where whole
  // milliseconds per hand-over would give 3, 6 and 9.
  EXPECT_EQ(arrivedMs, c.arrivedMs);
}

// At 1000 baud a byte takes 10 ms.
INSTANTIATE_TEST_SUITE_P(
    Pace, SimLinePaceTest,
    ::testing::Values(PaceCase{"AnIdleLineTakesTheBytesAtOnce", 1000, {{0, 3}, {100, 2}}, {30, 120}},
                      PaceCase{"ABusyLineTakesThemAfterThoseBefore", 1000, {{0, 3}, {10, 2}}, {30, 50}},
                      PaceCase{"AnUnpacedLineOnlyKeepsTheOrder", 0, {{50, 3}, {10, 2}}, {50, 50}},
                      PaceCase{"FastLinesKeepFractionsOfAMillisecond", 57600, {{0, 23}, {0, 23}, {0, 23}}, {3, 7, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The radio-sim program over UDP on the loopback, one exchange.

class RadioSimProgramTest : public ::testing::Test {
 protected:
  // A guard against a hung program, not a measure of speed.
  static constexpr int kGuardMs = 10000;

  // The radio-sim program run as a child process for this test.
  RadioSimProcess radio_;
};

TEST_F(RadioSimProgramTest, AnswersTheVersionQueryOverUdp) {
  if (!RadioSimProcess::IsBuilt()) GTEST_SKIP() << "radio-sim is not built at " << RadioSimProcess::ProgramPath();
  // 4660 is 0x1234 in decimal, so datagrams must begin 0x12 0x34, and model 740 should show in the
  // banner. Port 0 lets the program pick a port, which is then read back from the ready line.
  ASSERT_TRUE(radio_.Start({"--udp", "127.0.0.1:0", "--passcode", "4660", "--model", "740"},
                           std::chrono::milliseconds(kGuardMs)));
  const std::string& ready = radio_.ReadyLine();
  const std::string prefix = "radio-sim ready: udp 127.0.0.1:";
  ASSERT_EQ(ready.rfind(prefix, 0), 0u) << ready;
  // atoi stops at the first non-digit after the prefix, so anything after the port number is
  // ignored.
  const int port = std::atoi(ready.c_str() + prefix.size());
  ASSERT_GT(port, 0);

  // The test's own socket, bound to a loopback port chosen by the system.
  const PlainSocket program("127.0.0.1", 0);
  ASSERT_TRUE(program.IsBound());
  // A wrong passcode first: a radio ignores it, so the only reply is to the second.
  for (const Bytes& datagram : {Concat({{0x00, 0x01}, Text("ZZ\r")}), Concat({{0x12, 0x34}, kVersion})})
    ASSERT_NO_FATAL_FAILURE(program.SendTo("127.0.0.1", port, datagram));
  // Waits at most kGuardMs; the refused first datagram must produce nothing, so this is the reply
  // to the query.
  const std::optional<Bytes> reply = program.Receive(kGuardMs);
  ASSERT_TRUE(reply.has_value()) << "no reply";
  EXPECT_EQ(AsString(*reply), "VER 1234 740\r");
  // The program must exit with status 0 when stopped.
  EXPECT_EQ(radio_.Stop(std::chrono::milliseconds(kGuardMs)), 0);
}

// ---------------------------------------------------------------------------
// Delivery faults as a program sees them on the real links: the bytes that
// arrive, and how they are cut into reads or datagrams.

// The program's end of the simulated radio's pseudo-terminal.
class PtyClient {
 public:
  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal, and
  // O_NONBLOCK keeps write and read from blocking.
  explicit PtyClient(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  bool IsOpen() const { return static_cast<bool>(fd_); }
  // True only when one write call took every byte; a partial write counts as a failure.
  bool Write(const Bytes& bytes) const {
    return ::write(fd_.Get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // One read of what has come, waiting at most waitMs for it.
  std::optional<Bytes> Read(int waitMs) const {
    pollfd p{fd_.Get(), POLLIN, 0};
    // poll returns 1 when the one descriptor is readable; a timeout (0) or an error (-1) gives
    // nullopt.
    if (::poll(&p, 1, waitMs) != 1) return std::nullopt;
    // At most 4096 bytes per read; anything more waits for the next call, as a separate piece.
    Bytes bytes(4096);
    const ssize_t n = ::read(fd_.Get(), bytes.data(), bytes.size());
    // End of file (0) and a read error both give nullopt, like a timeout.
    if (n <= 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
  }

 private:
  UniqueFd fd_;
};

class SimDeliveryTest : public ::testing::Test {
 protected:
  // A guard against a hung program, not a measure of speed.
  static constexpr int kGuardMs = 10000;
  // Longer than the latest a repeated reply comes after the first.
  static constexpr int kQuietMs = 80;

  // Every test of this fixture is skipped when the program has not been built.
  void SetUp() override {
    if (!RadioSimProcess::IsBuilt()) GTEST_SKIP() << "radio-sim is not built at " << RadioSimProcess::ProgramPath();
  }

  // Starts radio-sim on a pseudo-terminal, or over UDP, with the fault args.
  void Start(bool pty, std::vector<std::string> args) {
    // The pseudo-terminal's path lies in the test's temporary directory; UDP uses port 0 and reads
    // the chosen port from the ready line.
    const std::vector<std::string> link = pty ? std::vector<std::string>{"--pty", dir_ / "radio"}
                                              : std::vector<std::string>{"--udp", "127.0.0.1:0"};
    args.insert(args.begin(), link.begin(), link.end());
    ASSERT_TRUE(radio_.Start(args, std::chrono::milliseconds(kGuardMs)));
    if (pty) {
      // The client end is opened only after the program has started on that path.
      pty_.emplace(dir_ / "radio");
      ASSERT_TRUE(pty_->IsOpen());
    } else {
      const std::string prefix = "radio-sim ready: udp 127.0.0.1:";
      ASSERT_EQ(radio_.ReadyLine().rfind(prefix, 0), 0u) << radio_.ReadyLine();
      port_ = std::atoi(radio_.ReadyLine().c_str() + prefix.size());
    }
  }

  // Sends one command and returns each read or datagram that comes back:
  // until `bytes` bytes are in, then until the link stays quiet.
  std::vector<std::string> Exchange(const Bytes& command, std::size_t bytes) {
    // On the pty the command goes out raw; over UDP two bytes are put in front of it, where the
    // passcode goes.
    if (pty_) {
      EXPECT_TRUE(pty_->Write(command));
    } else {
      socket_.SendTo("127.0.0.1", port_, Concat({{0x00, 0x00}, command}));
    }
    std::vector<std::string> pieces;
    std::size_t received = 0;
    for (;;) {
      // Until bytes bytes have arrived, the wait is kGuardMs; after that, only kQuietMs, so late
      // extras such as a duplicate are still caught. With bytes 0, even the first wait is the
      // quiet one, so a held reply shows as no pieces.
      const int waitMs = received < bytes ? kGuardMs : kQuietMs;
      const std::optional<Bytes> piece = pty_ ? pty_->Read(waitMs) : socket_.Receive(waitMs);
      // Stops at the first wait that brings nothing.
      if (!piece) break;
      received += piece->size();
      pieces.push_back(AsString(*piece));
    }
    return pieces;
  }

  void TearDown() override {
    // Start may have failed or been skipped, so the program is stopped only when it runs.
    if (radio_.Running()) {
      EXPECT_EQ(radio_.Stop(std::chrono::milliseconds(kGuardMs)), 0);
    }
  }

  TempDir dir_;
  RadioSimProcess radio_;
  std::optional<PtyClient> pty_;
  // Bound at construction, on pty runs too.
  PlainSocket socket_{"127.0.0.1", 0};
  // Filled in by Start from the ready line on UDP runs only.
  int port_ = 0;
};

using Pieces = std::vector<std::string>;

struct DeliveryExchange {
  Bytes command;
  Pieces pieces;  // each read or datagram, in order; none: the reply is held back
};

struct LinkDeliveryCase {
  const char* name;
  bool pty;
  std::vector<std::string> args;
  std::vector<DeliveryExchange> exchanges;
};

class SimLinkDeliveryTest : public SimDeliveryTest, public ::testing::WithParamInterface<LinkDeliveryCase> {};

// Runs each exchange in order against one program, so the fault counters carry across exchanges.
TEST_P(SimLinkDeliveryTest, ReadsAndDatagramsAsTheyCome) {
  const LinkDeliveryCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(c.pty, c.args));
  for (std::size_t i = 0; i < c.exchanges.size(); ++i) {
    std::size_t bytes = 0;
    // The expected byte count is the total size of the expected pieces; it is 0 for a held reply.
    for (const std::string& piece : c.exchanges[i].pieces) bytes += piece.size();
    EXPECT_EQ(Exchange(c.exchanges[i].command, bytes), c.exchanges[i].pieces) << "exchange " << i;
  }
}

// With glue every 2, READY (the second reply) is held and leaves with "G\r" in one read or
// datagram. With duplicate every 2, READY arrives twice, as separate pieces. With swap every 2,
// READY is held and comes after G. Over UDP with CRLF, the LF comes as a datagram of its own.
INSTANTIATE_TEST_SUITE_P(
    Links, SimLinkDeliveryTest,
    ::testing::Values(LinkDeliveryCase{"UdpCrLf", false, {"--crlf"}, {{kVersion, {"VER 1234 720\r", "\n"}}}},
                      LinkDeliveryCase{"PtyGlue",
                                       true,
                                       {"--glue-every", "2"},
                                       {{kVersion, {"VER 1234 720\r"}}, {kStart, {}}, {kGo, {"READY\rG\r"}}}},
                      LinkDeliveryCase{"UdpGlue",
                                       false,
                                       {"--glue-every", "2"},
                                       {{kVersion, {"VER 1234 720\r"}}, {kStart, {}}, {kGo, {"READY\rG\r"}}}},
                      LinkDeliveryCase{"PtyDuplicate",
                                       true,
                                       {"--duplicate-every", "2"},
                                       {{kVersion, {"VER 1234 720\r"}}, {kStart, {"READY\r", "READY\r"}}}},
                      LinkDeliveryCase{"UdpDuplicate",
                                       false,
                                       {"--duplicate-every", "2"},
                                       {{kVersion, {"VER 1234 720\r"}}, {kStart, {"READY\r", "READY\r"}}}},
                      LinkDeliveryCase{"UdpSwap",
                                       false,
                                       {"--swap-every", "2"},
                                       {{kVersion, {"VER 1234 720\r"}}, {kStart, {}}, {kGo, {"G\r", "READY\r"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A few milliseconds part the CR from its LF on the pseudo-terminal: a reader
// that wakes up in time reads them apart. One that was kept from running
// meanwhile reads both at once, so one parted pair of a few is proof enough;
// a LF written together with its CR would never be parted.
TEST_F(SimDeliveryTest, PtyCrLfWritesTheLineFeedApart) {
  ASSERT_NO_FATAL_FAILURE(Start(true, {"--crlf"}));
  int parted = 0;
  // At most five tries, ending at the first exchange whose CR and LF arrive apart.
  for (int i = 0; i < 5 && parted == 0; ++i) {
    // 14 bytes: the 13 of "VER 1234 720\r" plus the LF.
    const Pieces pieces = Exchange(kVersion, 14);
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    // However the reads fall, the bytes together must be the reply with its LF.
    EXPECT_EQ(joined, "VER 1234 720\r\n");
    if (pieces == Pieces{"VER 1234 720\r", "\n"}) ++parted;
  }
  // The loop ends at the first parted pair, so exactly one means some try parted them.
  EXPECT_EQ(parted, 1);
}

// Line noise holds no carriage return, so it can only glue itself to the
// reply after it; a long reply is all noise; the line dies after N commands.
TEST(LineFaultTest, NoiseLongRepliesAndHangUp) {
  // Counts CR bytes; none may appear in the noise or in the long reply.
  const auto noCarriageReturn = [](const Bytes& b) { return std::count(b.begin(), b.end(), 0x0D) == 0; };
  RadioConfig config;
  // Every second reply gets noise, every third a flood of it, the fourth reply is long, and the
  // line hangs up after five commands.
  config.faults.garbageEvery = 2;
  config.faults.floodEvery = 3;
  config.faults.longReplyAt = 4;
  config.faults.hangupAfter = 5;
  SimulatedRadio radio(config);
  std::vector<RadioReply> replies;
  replies.reserve(4);
  // All four queries must be answered, since each optional is dereferenced directly.
  for (int i = 0; i < 4; ++i) replies.push_back(*radio.HandleCommand(Text("?V\r")));
  EXPECT_TRUE(replies[0].noiseBefore.empty());
  // The second reply has 20 noise bytes before it; the third, hit by the flood, has 3000.
  EXPECT_EQ(replies[1].noiseBefore.size(), 20u);
  EXPECT_EQ(replies[2].noiseBefore.size(), 3000u);
  // The fourth reply is 10 × 1024 bytes of noise in place of the version text.
  EXPECT_EQ(replies[3].bytes.size(), 10u * 1024);
  for (const RadioReply& r : replies) EXPECT_TRUE(noCarriageReturn(r.noiseBefore));
  EXPECT_TRUE(noCarriageReturn(replies[3].bytes));
  EXPECT_FALSE(radio.HasHungUp());
  // The fifth command is the one after which the radio reports a hang-up.
  radio.HandleCommand(Text("?V\r"));
  EXPECT_TRUE(radio.HasHungUp());
}

}  // namespace
