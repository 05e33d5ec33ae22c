// Whole operations against the simulated radio on the serial line, run in
// virtual time: programming, verifying, and what the radio's flash ends up
// holding.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulated_radio.h"
#include "support/protocol_rig.h"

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

// The simulated radio behind the fake serial link: every write is fed to it
// and each of its replies arrives as the line would bring it, in order, after
// the time the radio takes over it (on the virtual clock).
class SimulatedLine {
 public:
  SimulatedLine(ProtocolRig& r, RadioConfig config) : radio(config), rig_(r) {
    r.serial.onWrite = [this](const Bytes& bytes) {
      for (const RadioReply& reply : radio.ReceiveStream(bytes)) {
        const std::string text(reinterpret_cast<const char*>(reply.bytes.data()), reply.bytes.size());
        lastDue_ = std::max(lastDue_, rig_.host.NowMs() + reply.delayMs);
        rig_.host.At(lastDue_, [this, text] { rig_.serial.Deliver(text); });
      }
    };
  }
  ~SimulatedLine() { rig_.serial.onWrite = nullptr; }

  // Runs one mode command on a file until its outcome dialog; the dialog's id.
  int Run(const std::string& fileName, std::string_view content, void (CMainWindow::*modeCommand)()) {
    rig_.host.dialogs.clear();
    rig_.Start(fileName, content, modeCommand);
    if (!rig_.host.RunUntil([&] { return !rig_.host.dialogs.empty(); })) return 0;
    EXPECT_FALSE(rig_.w.IsOperationRunning());
    return rig_.host.dialogs.back();
  }

  std::vector<std::uint8_t> FlashBytes(int slot, std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(radio.Image(slot).Read(address + static_cast<std::uint32_t>(i)));
    return out;
  }

  CSimulatedRadio radio;

 private:
  ProtocolRig& rig_;
  std::int64_t lastDue_ = 0;
};

using ByteList = std::vector<std::uint8_t>;

TEST(ProtocolEndToEnd, ProgramThenVerifyThenVerifyAnotherImage) {
  ProtocolRig r;
  SimulatedLine line(r, RadioConfig{});

  EXPECT_EQ(line.Run("720-image.ruf", kImage, &CMainWindow::OnUpdateRadio), kDialogUpdateDone);
  EXPECT_EQ(line.FlashBytes(0, 0xF0010, 3), (ByteList{0x01, 0x02, 0x03}));
  EXPECT_EQ(line.FlashBytes(0, 0xF0020, 4), (ByteList{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(line.radio.Image(0).WrittenByteCount(), 7u);
  EXPECT_EQ(r.host.panes[1], "Merrow 720");
  EXPECT_EQ(r.w.updateSession.checksumErrors, 0);

  EXPECT_EQ(line.Run("720-image.ruf", kImage, &CMainWindow::OnVerifyProgram), kDialogVerifyDone);
  EXPECT_EQ(r.w.updateSession.checksumErrors, 0);

  EXPECT_EQ(line.Run("720-other.ruf", kOtherImage, &CMainWindow::OnVerifyProgram), kDialogVerifyFailed);
  EXPECT_EQ(r.w.updateSession.checksumErrors, 1);
  EXPECT_NE(r.TrafficLog().find("FailureFlag=1 Total Errors=1"), std::string::npos);
  // Verification neither erases nor writes.
  EXPECT_EQ(line.radio.Counters().erases, 1u);
  EXPECT_EQ(line.FlashBytes(0, 0xF0010, 3), (ByteList{0x01, 0x02, 0x03}));
}

TEST(ProtocolEndToEnd, LostRepliesAndDamagedRecordsAreRetriedToASoundImage) {
  ProtocolRig r;
  RadioConfig config;
  config.faults.dropEveryReply = 3;
  config.faults.badChecksumEvery = 2;
  SimulatedLine line(r, config);

  EXPECT_EQ(line.Run("720-image.ruf", kImage, &CMainWindow::OnUpdateRadio), kDialogUpdateDone);
  EXPECT_GT(line.radio.Counters().repliesDropped, 0u);
  EXPECT_GT(line.radio.Counters().damagedRecords, 0u);
  EXPECT_EQ(line.FlashBytes(0, 0xF0010, 3), (ByteList{0x01, 0x02, 0x03}));
  EXPECT_EQ(line.FlashBytes(0, 0xF0020, 4), (ByteList{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(r.w.updateSession.checksumErrors, 0);
}

TEST(ProtocolEndToEnd, ChosenSlotOfTheExtendedMemoryIsProgrammed) {
  ProtocolRig r;
  RadioConfig config;
  config.extendedMemory = true;
  SimulatedLine line(r, config);
  r.host.personalityChoice = 4;

  EXPECT_EQ(line.Run("720-image.ruf", kImage, &CMainWindow::OnUpdateRadio), kDialogUpdateDone);
  EXPECT_EQ(line.radio.ActiveSlot(), 4);
  // A stored program takes no extended address.
  EXPECT_EQ(line.FlashBytes(4, 0x0010, 3), (ByteList{0x01, 0x02, 0x03}));
  EXPECT_TRUE(line.radio.Image(0).IsEmpty());
}

TEST(ProtocolEndToEnd, RadioThatFallsSilentEndsInTheFailureDialog) {
  ProtocolRig r;
  RadioConfig config;
  config.faults.silentAfter = 4;  // version, start, erase, extended address
  SimulatedLine line(r, config);

  EXPECT_EQ(line.Run("720-image.ruf", kImage, &CMainWindow::OnUpdateRadio), kDialogCommFailure);
  EXPECT_EQ(r.host.NowMs(), 40000);
  EXPECT_EQ(r.w.updateSession.linesProcessed, 3u);  // the erase, the address, the first record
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
  ProtocolRig r;
  RadioConfig config;
  config.faults.holdRecord = 5;
  config.faults.holdRecordMs = 5600;
  config.faults.damageFirst = 6;
  SimulatedLine line(r, config);

  EXPECT_EQ(line.Run("720-seven.ruf", kSevenRecords, &CMainWindow::OnUpdateRadio), kDialogUpdateDone);
  EXPECT_EQ(line.radio.Counters().damagedRecords, 1u);
  EXPECT_EQ(line.FlashBytes(0, 0x50, 3), (ByteList{0x01, 0x02, 0x03}));
  EXPECT_EQ(line.FlashBytes(0, 0x60, 3), (ByteList{0x50, 0x50, 0x56}));
  EXPECT_EQ(line.FlashBytes(0, 0x70, 3), (ByteList{0x0D, 0x0E, 0x0F}));
  EXPECT_NE(r.TrafficLog().find("[[serial response parser  Late answer to the record before, ignored ]]"),
            std::string::npos);
}

// A lost answer leaves one sending unanswered; the next record, whose echo
// looks the same, costs one period more and is still confirmed by its own.
TEST(ProtocolEndToEnd, LostEchoBeforeARecordOfTheSameChecksumCostsOnePeriod) {
  ProtocolRig r;
  RadioConfig config;
  config.faults.dropEveryReply = 7;  // the version, the start command, records 1 to 4, then record 5's answer
  SimulatedLine line(r, config);
  EXPECT_EQ(line.Run("720-seven.ruf", kSevenRecords, &CMainWindow::OnUpdateRadio), kDialogUpdateDone);
  EXPECT_EQ(r.host.NowMs(), 10000);
  EXPECT_EQ(line.FlashBytes(0, 0x60, 3), (ByteList{0x50, 0x50, 0x56}));
}

// A radio slower than five seconds to erase is not sent a second erase,
// which would wipe what follows it.
TEST(ProtocolEndToEnd, SlowEraseIsSentOnce) {
  ProtocolRig r;
  RadioConfig config;
  config.faults.eraseMs = 7000;
  SimulatedLine line(r, config);
  EXPECT_EQ(line.Run("720-image.ruf", kImage, &CMainWindow::OnUpdateRadio), kDialogUpdateDone);
  EXPECT_EQ(line.radio.Counters().erases, 1u);
  EXPECT_EQ(line.FlashBytes(0, 0xF0010, 3), (ByteList{0x01, 0x02, 0x03}));
}

// A radio that answers records with anything but their echo has written
// nothing: the run ends in a communication failure, never in success.
TEST(ProtocolEndToEnd, RadioThatAnswersRecordsOutOfStepNeverSucceeds) {
  for (const char* answer : {"E", "READY", "DSP", "A"}) {
    SCOPED_TRACE(answer);
    ProtocolRig r;
    RadioConfig config;
    config.faults.recordReply = answer;
    SimulatedLine line(r, config);
    EXPECT_EQ(line.Run("720-image.ruf", kImage, &CMainWindow::OnUpdateRadio), kDialogCommFailure);
    EXPECT_TRUE(line.radio.Image(0).IsEmpty());
  }
}

}  // namespace
