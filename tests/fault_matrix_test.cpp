// SPDX-License-Identifier: GPL-3.0-or-later
// A radio that misbehaves, over a pseudo-terminal and over UDP loopback: each
// case ends as it should, no case hangs, and a case that reports success
// leaves the radio's flash equal to the file. Every case runs on the real
// links against the simulated radio in this process, on the test clock, so
// that its time-outs pass in moments; a few run in real time as well, with
// the real ruf-flash and radio-sim programs.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "engine/flash_session.h"
#include "links/serial/serial_link.h"
#include "links/udp/udp_link.h"
#include "sim_options.h"
#include "support/cli_bench.h"
#include "support/in_process_radio.h"
#include "support/session_rig.h"
#include "support/test_loop.h"

namespace {

// A file of ten records in one segment, an erase and a go: long enough for
// the faults to strike, short enough that each one costs seconds at most.
std::string TenRecords(bool withEraseAndGo = true, bool withSegment = true) {
  std::string file = std::string(withEraseAndGo ? "#E010203\r\n" : "") + (withSegment ? ":02000002F0000C\r\n" : "");
  for (unsigned r = 0; r < 10; ++r) {
    const unsigned address = r * 16;
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    std::string line = Format(":10%04X00", address);
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned byte = (r * 37 + i * 11 + 5) & 0xFF;
      sum += byte;
      line += Format("%02X", byte);
    }
    file += line + Format("%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
  }
  return file + (withEraseAndGo ? "#G00010203\r\n" : "") + ":00000001FF\r\n";
}

constexpr const char* kOneRecord = ":03001000010203E7\r\n:00000001FF\r\n";

// An erase waits 40 s for its lost answer, a go 10 s: the records alone keep
// a case that loses many answers to seconds.
enum class File { Ten, RecordsOnly, One, EraseThenRecords };
enum class On { Both, PtyOnly, UdpOnly };

struct MatrixCase {
  const char* name;
  On on;
  std::vector<std::string> radioArgs;
  File file;
  int status;             // the exit status ruf-flash must end with
  const char* stderrHas;  // a text its standard error must hold
  bool stranger = false;  // datagrams from another address during the run
  // Whether the case runs in real time too: only cases of a moment do.
  bool realTime = false;
};

const std::vector<MatrixCase>& Cases() {
  static const std::vector<MatrixCase> cases = {
      {"EveryThirdReplyLost", On::Both, {"--drop-every", "3"}, File::RecordsOnly, 0, kUpdateDone},
      {"EveryFifthRecordDamaged", On::Both, {"--bad-checksum-every", "5"}, File::Ten, 0, kUpdateDone, false, true},
      {"ZAnswers", On::Both, {"--reply-z-every", "4"}, File::Ten, 0, kUpdateDone},
      {"RepliesJustInTime", On::Both, {"--delay-ms", "4900"}, File::One, 0, kUpdateDone},
      {"RepliesJustTooLate", On::Both, {"--delay-ms", "5100"}, File::One, 0, kUpdateDone},
      {"GarbageBetweenReplies", On::Both, {"--garbage-every", "5"}, File::Ten, 0, kUpdateDone},
      {"FloodsBetweenReplies", On::Both, {"--flood-every", "6"}, File::Ten, 0, kUpdateDone},
      {"ReplyOf10kBWithoutCarriageReturn", On::Both, {"--long-reply-at", "5"}, File::Ten, 0, kUpdateDone},
      {"CablePulledMidUpdate", On::Both, {"--hangup-after", "8"}, File::Ten, 2, kCommFailure},
      {"DatagramsFromAStranger", On::UdpOnly, {}, File::Ten, 0, kUpdateDone, true, true},
      {"TenPercentOfDatagramsLost", On::UdpOnly, {"--drop-percent", "10", "--seed", "7"}, File::Ten, 0, kUpdateDone},
      // A radio that restarts forgets its segment: one that says so ends the
      // run; one that says nothing gets its record again behind the segment.
      {"RadioRestartsAndSaysSo", On::Both, {"--restart-at", "5"}, File::Ten, 2, kCommFailure, false, true},
      {"RadioRestartsSilently", On::Both, {"--restart-at", "5", "--restart-silent"}, File::Ten, 0, kUpdateDone},
      {"CrLfLineEnds", On::Both, {"--crlf"}, File::Ten, 0, kUpdateDone, false, true},
      // A reply held for the next one comes only with the answer to the
      // next sending, after a silence: each costs two periods.
      {"TwoRepliesInOneWrite", On::Both, {"--glue-every", "4"}, File::RecordsOnly, 0, kUpdateDone},
      {"EveryAnswerTwice", On::Both, {"--duplicate-every", "1"}, File::Ten, 0, kUpdateDone, false, true},
      // The copy of the start command's READY must not answer the erase: the
      // radio writes nothing it is sent while it erases.
      {"EveryAnswerTwiceAndASlowErase",
       On::Both,
       {"--duplicate-every", "1", "--erase-ms", "3000", "--erase-loses-writes"},
       File::EraseThenRecords,
       0,
       kUpdateDone,
       false,
       true},
      {"AnswersOutOfOrder", On::UdpOnly, {"--swap-every", "4"}, File::RecordsOnly, 0, kUpdateDone},
  };
  return cases;
}

std::string CaseFile(File file) {
  switch (file) {
    case File::One:
      return kOneRecord;
    case File::RecordsOnly:
      return TenRecords(false);
    case File::EraseThenRecords:
      return TenRecords(true, false);
    case File::Ten:
      break;
  }
  return TenRecords();
}

// Each case on each link it applies to; only the real-time ones when asked.
std::vector<std::tuple<Wire, std::size_t>> Runs(bool realTimeOnly) {
  std::vector<std::tuple<Wire, std::size_t>> runs;
  for (Wire wire : {Wire::Pty, Wire::Udp})
    for (std::size_t i = 0; i < Cases().size(); ++i)
      if ((Cases()[i].on == On::Both || (Cases()[i].on == On::PtyOnly) == (wire == Wire::Pty)) &&
          (!realTimeOnly || Cases()[i].realTime))
        runs.emplace_back(wire, i);
  return runs;
}

std::string RunName(const ::testing::TestParamInfo<std::tuple<Wire, std::size_t>>& info) {
  return LinkName(std::get<0>(info.param)) + "_" + Cases()[std::get<1>(info.param)].name;
}

// The outcome a case's exit status stands for.
std::string OutcomeOfStatus(int status) { return status == 0 ? "program succeeded" : "comm failure"; }

class FaultMatrixOnTheClock : public ::testing::TestWithParam<std::tuple<Wire, std::size_t>> {};

TEST_P(FaultMatrixOnTheClock, EndsAsItShouldAndNeverSucceedsWithAWrongFlash) {
  const auto [wire, index] = GetParam();
  const MatrixCase& c = Cases()[index];
  std::vector<std::string> args = c.radioArgs;
  args.insert(args.end(), {wire == Wire::Pty ? "--pty" : "--udp", wire == Wire::Pty ? "radio" : "127.0.0.2:1"});
  std::string error;
  const std::optional<SimOptions> options = ParseSimOptions(args, error);
  ASSERT_TRUE(options) << error;

  TempDir dir;
  const std::string file = dir.Write("720-case.ruf", CaseFile(c.file));
  TestLoop loop;
  // A pseudo-terminal hands bytes over a moment after they are written.
  loop.SetDescriptorSettle(wire == Wire::Pty ? 20ms : 2ms);
  InProcessRadio radio(loop, wire == Wire::Pty ? InProcessRadio::Wire::Pty : InProcessRadio::Wire::Udp, options->radio,
                       options->delivery);
  ASSERT_TRUE(radio.IsReady());
  if (c.stranger) radio.StartStranger();
  SerialLink serial(loop);
  UdpLink udp(loop);
  RecordingObserver seen;
  FlashSession session(loop, serial, udp, seen, dir / "comms.txt");
  FlashRequest request;
  request.filePath = file;
  request.link = radio.Link();
  ASSERT_TRUE(session.Start(request));
  // Ten minutes of the clock: far more than six retries of every line.
  ASSERT_TRUE(loop.RunUntil([&] { return !session.IsRunning(); }, 600000)) << "the operation did not end";

  ASSERT_EQ(seen.results.size(), 1u);
  const std::string comms = ReadFileBytes(dir / "comms.txt");
  EXPECT_EQ(Describe(seen.results[0]), OutcomeOfStatus(c.status)) << comms;
  EXPECT_TRUE(ParseTraffic(comms).wellFormed) << comms;
  if (seen.results[0].outcome == Outcome::Completed) {
    const std::vector<std::uint8_t> flash = radio.radio.Image().Dump();
    EXPECT_TRUE(std::string(flash.begin(), flash.end()) == ExpectedFlashImage(file))
        << "success reported with a flash that differs from the file";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultMatrixOnTheClock, ::testing::ValuesIn(Runs(false)), RunName);

class FaultMatrix : public ::testing::TestWithParam<std::tuple<Wire, std::size_t>> {};

TEST_P(FaultMatrix, EndsAsItShouldAndNeverSucceedsWithAWrongFlash) {
  const auto [wire, index] = GetParam();
  const MatrixCase& c = Cases()[index];
  Bench bench(wire);
  const std::string file = bench.Write("720-case.ruf", CaseFile(c.file));
  std::vector<std::string> radioArgs = c.radioArgs;
  radioArgs.insert(radioArgs.end(), {"--dump", (bench.Dir() / "flash.bin").string()});
  ASSERT_TRUE(bench.StartRadio(radioArgs));

  std::atomic<bool> done = false;
  std::thread stranger;
  if (c.stranger) {
    stranger = std::thread([&] {
      PlainSocket socket("127.0.0.3", bench.UdpPort());
      while (!done) {
        socket.SendTo(kProgramAddress, bench.UdpPort(),
                      {'V', 'E', 'R', ' ', '9', '9', '9', '9', ' ', '7', '4', '0', '\r'});
        socket.SendTo(kProgramAddress, bench.UdpPort(), {':', '0', '0', '\r'});
        std::this_thread::sleep_for(5ms);
      }
    });
  }
  const FlashRun run = bench.Flash({"program", file, "--check-errors"});
  done = true;
  if (stranger.joinable()) stranger.join();

  ASSERT_TRUE(run.status.has_value()) << "ruf-flash did not end";
  EXPECT_EQ(*run.status, c.status) << run.err << run.out;
  EXPECT_TRUE(Contains(run.err, c.stderrHas)) << run.err;
  EXPECT_TRUE(run.comms.wellFormed);
  bench.StopRadio();
  if (*run.status == 0) {
    EXPECT_TRUE(ReadFileBytes(bench.Dir() / "flash.bin") == ExpectedFlashImage(file))
        << "success reported with a flash that differs from the file";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultMatrix, ::testing::ValuesIn(Runs(true)), RunName);

// A pulled cable ends the run at once, not after the retries, and the trace
// says why; a port that another program holds is refused before anything is
// sent, and its trace is left alone.
TEST(FaultMatrixSerial, CablePulledEndsAtOnceAndSaysWhy) {
  Bench bench(Wire::Pty);
  ASSERT_TRUE(bench.StartRadio({"--hangup-after", "8"}));
  const auto started = std::chrono::steady_clock::now();
  const FlashRun run = bench.Flash({"program", bench.Write("720-case.ruf", TenRecords()), "--check-errors"});
  EXPECT_EQ(run.status, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << "it waited for the retries";
  EXPECT_TRUE(Contains(run.out, " The connection to the radio closed: ")) << run.out;
  ASSERT_FALSE(run.comms.events.empty());
  EXPECT_TRUE(StartsWith(run.comms.events.back(), "Link Lost The connection to the radio closed"))
      << run.comms.events.back();
}

TEST(FaultMatrixSerial, PortHeldByAnotherProgramIsRefused) {
  Bench bench(Wire::Pty);
  ASSERT_TRUE(bench.StartRadio({"--delay-ms", "300"}));
  // The first ruf-flash holds the port while it waits for a slow radio.
  const std::string file = bench.Write("720-case.ruf", TenRecords());
  std::unique_ptr<ChildProcess> first = bench.StartFlash({"program", file, "--check-errors"});
  ASSERT_TRUE(WaitForFile(
      bench.Dir() / "comms.txt", [](const std::string& t) { return Contains(t, " R< "); }, kStartBound));
  const std::string firstTrace = ReadFileBytes(bench.Dir() / "comms.txt");
  ChildProcess second;
  std::vector<std::string> argv{kRufFlash.string(), "program", file, "--check-errors"};
  for (const std::string& a : bench.LinkArgs()) argv.push_back(a);
  ASSERT_TRUE(second.Start(argv, {bench.Dir(), ChildProcess::Sink::Buffer(), ChildProcess::Sink::Buffer()}));
  const std::optional<int> status = second.Wait(kRunBound);
  EXPECT_EQ(status, 3) << second.ErrorOutput();
  // Every process with the port open is named: radio-sim keeps it open too.
  EXPECT_TRUE(Contains(second.ErrorOutput(), "another program holds the port), held by radio-sim (pid "))
      << second.ErrorOutput();
  EXPECT_TRUE(Contains(second.ErrorOutput(), " and ruf-flash (pid ")) << second.ErrorOutput();
  EXPECT_TRUE(StartsWith(ReadFileBytes(bench.Dir() / "comms.txt"), firstTrace))
      << "the first run's trace was overwritten";
  first->Stop(SIGINT, kRunBound);
}

// Whoever starts ruf-flash may have closed its standard descriptors: it
// still works, and says nothing into a port or pipe that took their place.
TEST(FaultMatrixProcess, ClosedStandardDescriptorsChangeNothing) {
  Bench bench(Wire::Pty);
  ASSERT_TRUE(bench.StartRadio());
  std::string command = "exec 0<&- 1>&- 2>&- " + kRufFlash.string() + " program " + kDemo + " --check-errors";
  for (const std::string& a : bench.LinkArgs()) command += " " + a;
  ChildProcess shell;
  ASSERT_TRUE(shell.Start({"/bin/sh", "-c", command},
                          {bench.Dir(), ChildProcess::Sink::Buffer(), ChildProcess::Sink::Buffer()}));
  EXPECT_EQ(shell.Wait(kRunBound), 0);
  EXPECT_TRUE(Contains(ReadFileBytes(bench.Dir() / "comms.txt"), "END OF ACTION FailureFlag=0 Total Errors=0"));
}

// An update file that is a FIFO must not block the program, and a settings
// file that is no settings file is not read.
TEST(FaultMatrixProcess, FifoUpdateFileAndAStrangeUpdateIniAreRefusedWithoutBlocking) {
  Bench bench(Wire::Pty);
  const fs::path fifo = bench.Dir() / "720-fifo.ruf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", bench.Dir() / "update.ini");
  const FlashRun run = bench.Flash({"program", fifo.string(), "--check-errors", "--port", "/dev/null"}, false);
  EXPECT_EQ(run.status, 3);
  EXPECT_TRUE(Contains(run.err, "update.ini is not read (Invalid argument): the defaults are used.")) << run.err;
  EXPECT_TRUE(Contains(run.err, "Unable to open file")) << run.err;
}

}  // namespace
