// SPDX-License-Identifier: GPL-3.0-or-later
// The real ruf-flash program against the simulated radio, on a
// pseudo-terminal and over UDP on loopback: exit status, the log on standard
// output, the one-line messages on standard error, "comms.txt", and what the
// radio received and holds afterwards.

#include <gtest/gtest.h>

#include "base/text.h"
#include "base/version.h"
#include "support/cli_bench.h"

namespace {

struct RadioCase {
  std::string name;
  std::vector<std::string> radioArgs;
  std::vector<std::vector<std::string>> before;  // runs that must succeed first
  std::vector<std::string> args;
  int status;
  std::string err;  // standard error, exactly
  std::function<void(const Bench&, const FlashRun&)> check;
};

const std::vector<RadioCase>& RadioCases() {
  static const std::vector<RadioCase> cases = {
      // A program is read back at once: the verify half asks the radio's
      // version again, compares every record, and goes on in the same log
      // and trace.
      {"Program",
       {"--dump", "flash.bin"},
       {},
       kProgram,
       0,
       std::string(kUpdateDone) + "\n" + kProgrammedAndVerified + "\n",
       [](const Bench& bench, const FlashRun& run) {
         const std::string readBack =
             " Update complete: the radio's flash is now read back and compared with the file.\r\n";
         EXPECT_TRUE(InOrder(run.out, {"\r\n Flash Rom Update File - " + kDemo + "\r\n\r\n",
                                       " Please be patient while your radio is being updated.\r\n\r\n",
                                       " 57 total data lines in file.\r\n", InterfaceLine(bench.GetLink()),
                                       " Radio Update File for Merrow 720",
                                       " End Of Code Processing, Please Standby!\r\n", "57 Lines Processed in ",
                                       readBack, " Please be patient while your radio is being verified.\r\n\r\n",
                                       InterfaceLine(bench.GetLink()), "57 Lines Processed in "}));
         // The log goes out once, as it grows, with nothing of stderr in it.
         EXPECT_EQ(CountOf(run.out, "Flash Rom Update File - "), 2);
         EXPECT_FALSE(Contains(run.out, kUpdateDone));
         const Traffic& t = run.comms;
         EXPECT_EQ(t.halves, 2);
         ASSERT_GE(t.sent.size(), 3u);
         EXPECT_EQ(t.sent[0], "3f 56 0d");                                          // ?V
         EXPECT_EQ(t.sent[1], "5a 5a 0d");                                          // ZZ, the Merrow's start command
         EXPECT_EQ(StartingWith(t.sent, "42 ").size(), DataRecords(kDemo).size());  // 'B' records
         const auto go = std::find(t.sent.begin(), t.sent.end(), "47 00 01 02 03 f9 0d");  // the go command
         ASSERT_NE(go, t.sent.end());
         ASSERT_NE(go + 1, t.sent.end());
         EXPECT_EQ(go[1], "3f 56 0d");  // the verify half begins as every operation does
         EXPECT_EQ(StartingWith(t.sent, "56 ").size(), DataRecords(kDemo).size());  // 'V' records
         EXPECT_TRUE(StartsWith(t.received.at(0), "56 45 52"));
         ExpectEndOfAction(t, 0, 0);
         ExpectWireMatchesTrace(bench, t);
         EXPECT_TRUE(ReadFileBytes(bench.Dir() / "flash.bin") == ExpectedFlashImage(kDemo));
       }},
      {"ProgramWithoutVerify",
       {},
       {},
       {"program", kDemo, "--no-verify"},
       0,
       std::string(kUpdateDone) + "\n",
       [](const Bench& bench, const FlashRun& run) {
         EXPECT_EQ(CountOf(run.out, "Flash Rom Update File - "), 1);
         const Traffic& t = run.comms;
         EXPECT_EQ(t.halves, 1);
         ASSERT_FALSE(t.sent.empty());
         EXPECT_EQ(t.sent.back(), "47 00 01 02 03 f9 0d");  // nothing after the go command
         EXPECT_TRUE(StartingWith(t.sent, "56 ").empty());
         ExpectEndOfAction(t, 0, 0);
         ExpectWireMatchesTrace(bench, t);
       }},
      // Radios whose flash does not hold what they echoed: every echo of the
      // program half matched, and only the verify half can tell.
      {"StuckFlashCellCaughtByTheVerify",
       {"--stuck-cell", "0x0F0003"},
       {},
       kProgram,
       1,
       "The radio's flash differs from the file at:\n"
       "  0x0F0000\u20130x0F000F (line 10)\n" +
           std::string(kVerifyFailed) + "\n",
       [](const Bench& bench, const FlashRun& run) {
         EXPECT_EQ(run.comms.halves, 2);
         ExpectEndOfAction(run.comms, 1, 1);
         ExpectWireMatchesTrace(bench, run.comms);
       }},
      {"ByteChangedAfterGoCaughtByTheVerify",
       {"--flip-after-go", "0x0F0011"},
       {},
       kProgram,
       1,
       "The radio's flash differs from the file at:\n"
       "  0x0F0010\u20130x0F0023 (line 11)\n" +
           std::string(kVerifyFailed) + "\n",
       [](const Bench&, const FlashRun& run) { ExpectEndOfAction(run.comms, 1, 1); }},
      // The new program never answers: the radio holds the file as far as
      // its echoes tell, but nothing read it back.
      {"SilentAfterGo",
       {"--silent-after-go"},
       {},
       kProgram,
       2,
       "The radio was programmed, but the verify after it got no answer: its flash was not read back. Check for "
       "proper power and interface connections, cycle the power on the radio and verify it again.\n",
       [](const Bench&, const FlashRun& run) {
         EXPECT_EQ(run.comms.halves, 2);
         EXPECT_EQ(run.comms.sent.back(), "3f 56 0d");
       }},
      // Over UDP the passcode leads every datagram, and a radio drops
      // datagrams with another; on the serial line it plays no part.
      {"ProgramWithPasscode",
       {"--passcode", "4660"},
       {},
       {"program", kDemo, "--check-errors", "--passcode", "4660"},
       0,
       std::string(kUpdateDone) + "\n" + kProgrammedAndVerified + "\n",
       [](const Bench& bench, const FlashRun& run) {
         EXPECT_EQ(StartingWith(run.comms.sent, "42 ").size(), DataRecords(kDemo).size());
         ExpectEndOfAction(run.comms, 0, 0);
         ExpectWireMatchesTrace(bench, run.comms);
       }},
      // A test run accepts every reply and ends without an outcome; it runs
      // only when the user agrees that the radio is erased, and says so first.
      {"TestMode",
       {},
       {},
       {"test", kDemo, "--check-errors", "--erase"},
       0,
       "Test mode: the radio's program area is erased and the file sent without checking any answer; nothing is "
       "known of the result.\n",
       [](const Bench& bench, const FlashRun& run) {
         EXPECT_TRUE(Contains(run.out, " End Of Code Processing, Please Standby!\r\n"));
         EXPECT_FALSE(Contains(run.out, "Please be patient"));
         const Traffic& t = run.comms;
         EXPECT_TRUE(t.received.empty());  // replies are not examined, so not traced
         EXPECT_TRUE(StartingWith(t.sent, "5a 5a").empty());
         EXPECT_EQ(StartingWith(t.sent, "99 ").size(), DataRecords(kDemo).size());
         ExpectEndOfAction(t, 0, 0);
         ExpectWireMatchesTrace(bench, t);
       }},
      {"VerifyAfterProgram",
       {},
       {kProgram},
       kVerify,
       0,
       std::string(kVerifyDone) + "\n",
       [](const Bench& bench, const FlashRun& run) {
         EXPECT_TRUE(
             InOrder(run.out, {" Please be patient while your radio is being verified.\r\n\r\n",
                               InterfaceLine(bench.GetLink()), " End Of Code Processing, Please Standby!\r\n"}));
         const Traffic& t = run.comms;
         EXPECT_EQ(StartingWith(t.sent, "56 ").size(), DataRecords(kDemo).size());  // 'V' records
         // Verifying writes nothing: no erase, no go, no unlock, no 'B' record.
         for (const char* command : {"42 ", "45 ", "47 ", "55 4e 4c"})
           EXPECT_TRUE(StartingWith(t.sent, command).empty()) << command;
         ExpectEndOfAction(t, 0, 0);
         ExpectWireMatchesTrace(bench, t);
       }},
      // Every record of the other image differs: the list names both of its
      // segments, each whole, before the outcome.
      {"VerifyOtherImage",
       {},
       {kProgram},
       {"verify", kOther, "--check-errors"},
       1,
       "The radio's flash differs from the file at:\n"
       "  0x0F0000\u20130x0F02FF (lines 10\u201343)\n"
       "  0x0F1000\u20130x0F11FF (lines 46\u201365)\n" +
           std::string(kVerifyFailed) + "\n",
       [](const Bench& bench, const FlashRun& run) {
         const std::vector<std::string> mine = DataRecords(kDemo);
         const std::vector<std::string> other = DataRecords(kOther);
         ASSERT_EQ(mine.size(), other.size());
         int differing = 0;
         for (std::size_t i = 0; i < mine.size(); ++i) differing += mine[i] != other[i];
         ASSERT_GT(differing, 0);
         EXPECT_TRUE(Contains(run.out, " End Of Code Processing, Please Standby!\r\n"));
         ExpectEndOfAction(run.comms, 1, differing);
         ExpectWireMatchesTrace(bench, run.comms);
       }},
      {"ModelMismatch",
       {},
       {},
       {"program", kDemo740, "--check-errors"},
       3,
       std::string(kNotForThisRadio) + kNotForThisRadioWhy + "\n",
       [](const Bench& bench, const FlashRun& run) {
         EXPECT_TRUE(InOrder(run.out, {" 44 total data lines in file.\r\n", InterfaceLine(bench.GetLink())}));
         ExpectStoppedAfterVersion(bench, run, {"3f 56 0d"});
       }},
      // -q: only the messages and the outcome; the trace is as full as ever.
      {"ProgramQuietly",
       {},
       {},
       {"program", kDemo, "-q"},
       0,
       std::string(kUpdateDone) + "\n" + kProgrammedAndVerified + "\n",
       [](const Bench& bench, const FlashRun& run) {
         EXPECT_EQ(run.out, "");
         EXPECT_EQ(StartingWith(run.comms.sent, "42 ").size(), DataRecords(kDemo).size());
         ExpectEndOfAction(run.comms, 0, 0);
         ExpectWireMatchesTrace(bench, run.comms);
       }},
      {"ModelMismatchQuietly",
       {},
       {},
       {"program", kDemo740, "--quiet"},
       3,
       std::string(kNotForThisRadio) + kNotForThisRadioWhy + "\n",
       [](const Bench& bench, const FlashRun& run) {
         EXPECT_EQ(run.out, "");
         ExpectStoppedAfterVersion(bench, run, {"3f 56 0d"});
       }},
      {"ExtendedMemorySlot4",
       {"--extended", "--dump", "flash.bin", "--dump-slot", "4"},
       {},
       {"program", kSlotDemo, "--check-errors", "--slot", "4"},
       0,
       // A verify never names a stored program: it would compare the main one.
       std::string("Extended memory: programming radio personality 4\n") +
           "Radio personality 4 is not verified: a verify cannot name a stored program.\n" + kUpdateDone + "\n",
       [](const Bench& bench, const FlashRun& run) {
         const Traffic& t = run.comms;
         const std::vector<std::string> erase = StartingWith(t.sent, "45 ");
         EXPECT_EQ(erase, std::vector<std::string>{"45 04 00 00 fc 0d"});  // the file's one E line, for slot 4
         EXPECT_TRUE(StartingWith(t.sent, "41 ").empty());                 // no extended address goes to a slot
         EXPECT_EQ(StartingWith(t.sent, "42 ").size(), DataRecords(kSlotDemo).size());
         ExpectEndOfAction(t, 0, 0);
         ExpectWireMatchesTrace(bench, t);
         const std::vector<std::string> received = bench.RadioLog();
         EXPECT_EQ(std::count(received.begin(), received.end(), "45 04 00 00 FC 0D"), 1);
         EXPECT_TRUE(StartingWith(received, "41 ").empty());
         // The stored program holds the file's one segment, byte for byte.
         EXPECT_TRUE(ReadFileBytes(bench.Dir() / "flash.bin") == ExpectedFlashImage(kSlotDemo));
       }},
      // Without its extended addresses the demo's two segments would land on
      // each other: refused before anything is erased.
      {"ExtendedMemorySegmentsOverlap",
       {"--extended"},
       {},
       {"program", kDemo, "--check-errors", "--slot", "4"},
       3,
       "Extended memory: programming radio personality 4\nThe selected file cannot be stored as a radio personality: "
       "line 46, an Intel-HEX data record, holds data at the 16-bit address 0000 that a record of another segment "
       "already fills: a stored program has no segments, so one would overwrite the other. Nothing was written to "
       "the radio.\n",
       [](const Bench& bench, const FlashRun& run) { ExpectStoppedAfterVersion(bench, run, {"3f 56 0d"}); }},
      {"ExtendedMemoryWithoutSlot",
       {"--extended"},
       {},
       kProgram,
       3,
       "The radio has extended memory and asks which of its six programs to replace: run again with --slot 1..6 "
       "(or --slot cancel). Nothing was written.\n",
       [](const Bench& bench, const FlashRun& run) {
         ExpectStoppedAfterVersion(bench, run, {"3f 56 0d", "50 30 0d"});
       }},
      {"ExtendedMemorySlotCancelled",
       {"--extended"},
       {},
       {"program", kDemo, "--check-errors", "--slot", "cancel"},
       3,
       "Extended memory: slot choice cancelled\n",
       [](const Bench& bench, const FlashRun& run) {
         ExpectStoppedAfterVersion(bench, run, {"3f 56 0d", "50 30 0d"});
       }},
      {"ErrorsIgnored",
       {},
       {},
       {"program", kDemo, "--ignore-errors"},
       4,
       "Error checking is off (--ignore-errors): the radio's model and every answer go unchecked and the result "
       "cannot be judged. Leave out --ignore-errors to have them checked.\n" +
           std::string(kNoErrorCheck) + "\n",
       [](const Bench& bench, const FlashRun& run) {
         EXPECT_TRUE(StartsWith(run.out, kIgnoreBanner)) << run.out;
         EXPECT_TRUE(Contains(run.out, " End Of Code Processing, Please Standby!\r\n"));
         const Traffic& t = run.comms;
         // Replies are neither examined nor traced, so the radio is not
         // identified and no start command goes out.
         EXPECT_TRUE(t.received.empty());
         EXPECT_TRUE(StartingWith(t.sent, "5a 5a").empty());
         EXPECT_EQ(StartingWith(t.sent, "42 ").size(), DataRecords(kDemo).size());
         ExpectEndOfAction(t, 0, 0);
         ExpectWireMatchesTrace(bench, t);
       }},
  };
  return cases;
}

class CliAgainstRadio : public ::testing::TestWithParam<std::tuple<Wire, std::size_t>> {};

TEST_P(CliAgainstRadio, ExitStatusLogAndTraffic) {
  const auto [link, index] = GetParam();
  const RadioCase& c = RadioCases()[index];
  Bench bench(link);
  ASSERT_TRUE(bench.StartRadio(c.radioArgs));
  for (const std::vector<std::string>& args : c.before) {
    const FlashRun run = bench.Flash(args);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const FlashRun run = bench.Flash(c.args);
  ASSERT_TRUE(run.status.has_value()) << "ruf-flash still running";
  EXPECT_EQ(*run.status, c.status);
  EXPECT_EQ(run.err, c.err);  // also: no progress bar when stderr is no terminal
  EXPECT_TRUE(run.commsWritten);
  EXPECT_TRUE(run.comms.wellFormed) << ReadFileBytes(bench.Dir() / "comms.txt");
  EXPECT_FALSE(fs::exists(bench.Dir() / "update.ini"));  // settings are never written
  bench.AwaitRadioLogEnding(run.comms);
  EXPECT_EQ(bench.StopRadio(), 0) << bench.RadioErrors();
  c.check(bench, run);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliAgainstRadio,
                         ::testing::Combine(::testing::Values(Wire::Pty, Wire::Udp),
                                            ::testing::Range<std::size_t>(0, RadioCases().size())),
                         [](const auto& info) {
                           return LinkName(std::get<0>(info.param)) + "_" + RadioCases()[std::get<1>(info.param)].name;
                         });

class CliOnLink : public ::testing::TestWithParam<Wire> {};

// The referee for what programming leaves in the radio's flash is srec_cat
// on the file's Intel-HEX records: the span from the lowest to the highest
// address, gaps 0xFF, as radio-sim dumps it.
TEST_P(CliOnLink, FlashImageEqualsSrecCatOfTheFile) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.StartRadio({"--dump", (bench.Dir() / "flash.bin").string()}));
  const FlashRun run = bench.Flash(kProgram);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(bench.StopRadio(), 0) << bench.RadioErrors();

  const fs::path hex = bench.Dir() / "records.hex";
  const fs::path reference = bench.Dir() / "reference.bin";
  {
    std::string records;
    for (const std::string& record : IntelHexRecords(ReadFileBytes(kDemo))) records += record + "\n";
    std::FILE* f = std::fopen(hex.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(records.c_str(), f);
    std::fclose(f);
  }
  const std::string h = hex.string();
  ChildProcess srec;
  ASSERT_TRUE(srec.Start({"/usr/bin/srec_cat", "(", h, "-intel", "-fill", "0xFF", "-over", h, "-intel", ")", "-offset",
                          "-", "-minimum-addr", h, "-intel", "-o", reference.string(), "-binary"},
                         {bench.Dir(), ChildProcess::Sink::File(bench.Dir() / "srec.out"),
                          ChildProcess::Sink::File(bench.Dir() / "srec.err")}))
      << "srec_cat (package srecord) is needed";
  ASSERT_EQ(srec.Wait(kRunBound), 0) << ReadFileBytes(bench.Dir() / "srec.err");

  // The dump starts at the lowest address written: the file's first segment.
  EXPECT_TRUE(Contains(bench.RadioErrors(), "bytes from 0x000F0000")) << bench.RadioErrors();
  const std::string expected = ReadFileBytes(reference);
  const std::string actual = ReadFileBytes(bench.Dir() / "flash.bin");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_TRUE(actual == expected) << "the flash image differs from srec_cat's";
  // The image the other end-to-end tests expect is srec_cat's too.
  EXPECT_TRUE(ExpectedFlashImage(kDemo) == expected) << "ExpectedFlashImage differs from srec_cat";
}

// Ctrl-C during a slow run stops it at once, says what that left in the
// radio, and says so in "comms.txt".
TEST_P(CliOnLink, InterruptStopsTheRunCleanly) {
  const struct {
    std::vector<std::string> args;
    const char* recordSent;
    const char* radioState;
  } cases[] = {
      {kProgram, " R< 42 ",
       "Interrupted while the radio was being erased and programmed: it may not start until it is programmed "
       "again.\n"},
      {kVerify, " R< 56 ", "Interrupted before anything was written: the radio's flash is as it was.\n"},
      // Test mode's first line (what it does) comes before.
      {{"test", kDemo, "--erase"},
       " R< 99 ",
       "Interrupted after the radio's program area was erased: it may not start until it is programmed again.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    Bench bench(GetParam());
    ASSERT_TRUE(bench.StartRadio({"--delay-ms", "200"}));
    std::unique_ptr<ChildProcess> flash = bench.StartFlash(c.args);
    ASSERT_TRUE(flash->Started());
    // Interrupt once the first data record is out: mid-file, with the
    // response timer armed and a reply pending.
    ASSERT_TRUE(WaitForFile(
        bench.Dir() / "comms.txt", [&](const std::string& text) { return Contains(text, c.recordSent); }, kStartBound));
    ASSERT_TRUE(flash->Signal(SIGINT));
    const FlashRun run = bench.Finish(*flash);
    ASSERT_TRUE(run.status.has_value()) << "ruf-flash still running";
    EXPECT_EQ(*run.status, 130);
    const std::string said = std::string(c.radioState) + "Interrupted.\n";
    EXPECT_TRUE(run.err.ends_with(said) && (c.args.front() == "test" || run.err == said)) << run.err;
    EXPECT_FALSE(Contains(run.out, "End Of Code Processing"));
    const Traffic& t = run.comms;
    EXPECT_TRUE(t.wellFormed);
    ASSERT_FALSE(t.lines.empty());
    EXPECT_TRUE(StartsWith(t.lines.back(), "[[") && Contains(t.lines.back(), "Interrupted")) << t.lines.back();
    EXPECT_TRUE(StartingWith(t.events, "END OF ACTION").empty());
    EXPECT_LT(StartingWith(t.sent, c.recordSent + 4).size(), DataRecords(kDemo).size());
    EXPECT_EQ(bench.StopRadio(), 0);
  }
}

// The settings come from "update.ini" in the working directory, options
// override them for the run, and the file is never written.
TEST_P(CliOnLink, SettingsComeFromUpdateIniWhichStaysUntouched) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.StartRadio());
  const std::vector<std::string> link = bench.LinkArgs();
  std::string ini = "[SERIAL INTERFACE]\r\nCOMPORT=" + (bench.Dir() / "radio").string() + "\r\nSTOP ON ERRORS=0\r\n";
  if (GetParam() == Wire::Udp) {
    const std::string& target = link.at(1);  // ADDR:PORT
    const std::size_t colon = target.rfind(':');
    ini += "[ETHERNET INTERFACE]\r\nIP ADDRESS=" + target.substr(0, colon) +
           "\r\nUDP PORT=" + target.substr(colon + 1) +
           "\r\nPASSCODE=0\r\n[ACTIVE INTERFACE]\r\nETHERNET=1\r\nSERIAL=0\r\n";
  } else {
    ini += "[ACTIVE INTERFACE]\r\nETHERNET=0\r\nSERIAL=1\r\n";
  }
  const fs::path iniFile = bench.Dir() / "update.ini";
  {
    std::FILE* f = std::fopen(iniFile.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(ini.data(), 1, ini.size(), f);
    std::fclose(f);
  }
  // No option names the radio or error checking: all of it is the file's.
  // The local address has no key in the file.
  std::vector<std::string> args{"program", kDemo};
  if (GetParam() == Wire::Udp) args.insert(args.end(), {"--bind", kProgramAddress});
  const FlashRun fromFile = bench.Flash(args, false);
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromFile.err, std::string(kUpdateDone) + "\n" + kProgrammedAndVerified + "\n");
  EXPECT_TRUE(Contains(fromFile.out, InterfaceLine(GetParam())));
  EXPECT_EQ(ReadFileBytes(iniFile), ini);

  args.emplace_back("--ignore-errors");
  const FlashRun overridden = bench.Flash(args, false);
  EXPECT_EQ(overridden.status, 4) << overridden.err;
  EXPECT_TRUE(StartsWith(overridden.out, kIgnoreBanner));
  EXPECT_EQ(ReadFileBytes(iniFile), ini);
  EXPECT_EQ(bench.StopRadio(), 0);
}

// On a terminal, standard error carries a progress bar redrawn in place,
// erased before the outcome line; standard output stays plain.
TEST(CliOnTerminal, ProgressBarIsRedrawnInPlaceAndErasedBeforeTheOutcome) {
  Bench bench(Wire::Pty);
  ASSERT_TRUE(bench.StartRadio({"--delay-ms", "2"}));
  std::vector<std::string> argv{kRufFlash.string()};
  for (const std::string& a : kProgram) argv.push_back(a);
  for (const std::string& a : bench.LinkArgs()) argv.push_back(a);
  const TerminalRun run = RunOnTerminal(argv, bench.Dir(), kRunBound);
  ASSERT_EQ(run.failure, "");
  const std::string& err = run.err;

  EXPECT_EQ(run.status, 0);
  const std::string erase = "\r\033[K";
  // The terminal turns \n into \r\n.
  const std::string outcome = erase + kUpdateDone + "\r\n" + kProgrammedAndVerified + "\r\n";
  ASSERT_GE(err.size(), outcome.size()) << err;
  EXPECT_EQ(err.substr(err.size() - outcome.size()), outcome) << err;
  // Every drawing starts at the line's beginning on an erased line.
  std::size_t bars = 0;
  for (std::size_t at = err.find('['); at != std::string::npos; at = err.find('[', at + 1)) {
    if (at > 0 && err[at - 1] == '\033') continue;  // the erase sequence itself
    ++bars;
    EXPECT_GE(at, erase.size());
    EXPECT_EQ(err.substr(at - erase.size(), erase.size()), erase) << err.substr(at, 80);
  }
  EXPECT_GT(bars, 0u);
  // The count never passes the total; the last drawing shows the end.
  for (std::size_t at = err.find("/57 lines"); at != std::string::npos; at = err.find("/57 lines", at + 1)) {
    std::size_t begin = at;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(err[begin - 1]))) --begin;
    EXPECT_LE(std::stoi(err.substr(begin, at - begin)), 57) << err.substr(begin, 60);
  }
  const std::size_t lastBar = err.rfind("] ");
  ASSERT_NE(lastBar, std::string::npos);
  EXPECT_TRUE(StartsWith(err.substr(lastBar), "] 57/57 lines 100%")) << err.substr(lastBar, 60);
  const std::string out = ReadFileBytes(bench.Dir() / "flash.out");
  EXPECT_EQ(out.find('\033'), std::string::npos);
  EXPECT_TRUE(Contains(out, " End Of Code Processing, Please Standby!\r\n"));
  EXPECT_EQ(bench.StopRadio(), 0);
}

// -q on a terminal: no progress bar, the outcome alone.
TEST(CliOnTerminal, QuietDrawsNoProgress) {
  Bench bench(Wire::Pty);
  ASSERT_TRUE(bench.StartRadio({"--delay-ms", "2"}));
  std::vector<std::string> argv{kRufFlash.string(), "-q"};
  for (const std::string& a : kProgram) argv.push_back(a);
  for (const std::string& a : bench.LinkArgs()) argv.push_back(a);
  const TerminalRun run = RunOnTerminal(argv, bench.Dir(), kRunBound);
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.status, 0);
  // The terminal turns \n into \r\n.
  EXPECT_EQ(run.err, std::string(kUpdateDone) + "\r\n" + kProgrammedAndVerified + "\r\n");
  EXPECT_EQ(ReadFileBytes(bench.Dir() / "flash.out"), "");
  EXPECT_EQ(bench.StopRadio(), 0);
}

// -v: standard error carries every command and reply as comms.txt has them,
// in their order, as they go, then the outcome; the log stays on standard
// output.
TEST_P(CliOnLink, VerboseShowsEveryCommandAndReplyAsTheTraceHasThem) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.StartRadio());
  const FlashRun run = bench.Flash({"program", kDemo, "-v"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> traced;
  for (const std::string& line : Lines(ReadFileBytes(bench.Dir() / "comms.txt"))) {
    std::string shown = line;
    while (!shown.empty() && shown.back() == '\r') shown.pop_back();
    if (Contains(shown, " R< ") || Contains(shown, " R> ")) traced.push_back(shown);
  }
  ASSERT_GT(traced.size(), 2 * DataRecords(kDemo).size());
  std::vector<std::string> shown = Lines(run.err);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.back(), kProgrammedAndVerified);
  shown.pop_back();
  EXPECT_EQ(shown.back(), kUpdateDone);
  shown.pop_back();
  EXPECT_EQ(shown, traced);  // both halves, the program's and its read-back's
  EXPECT_TRUE(Contains(run.out, " End Of Code Processing, Please Standby!\r\n"));
  EXPECT_EQ(bench.StopRadio(), 0);
}

// The radio's address is bound by somebody else: no socket, nothing sent.
TEST(CliWithoutRadio, UdpPortTakenIsRefused) {
  const std::optional<int> port = FreePortPair();
  ASSERT_TRUE(port);
  auto holder = std::make_unique<PlainSocket>(kProgramAddress, *port);
  ASSERT_TRUE(holder->IsBound());

  Bench bench(Wire::Udp);
  const FlashRun run =
      bench.Flash({"program", kDemo, "--check-errors", "--udp",
                   std::string(kRadioAddress) + ":" + std::to_string(*port), "--bind", kProgramAddress},
                  false);
  holder.reset();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "Socket Create returned error code 98 (Address already in use)\n");
  EXPECT_TRUE(run.comms.sent.empty());
}

// The session's own line names nothing; the line after it names the file
// as it was given, and the reason.
TEST(CliWithoutRadio, FileThatCannotBeOpenedIsRefusedWithItsNameAndTheReason) {
  Bench bench(Wire::Pty);
  const std::string missing = (bench.Dir() / "720-missing.ruf").string();
  const std::string folder = bench.Dir().string();
  const struct {
    std::string file;
    std::string reason;
  } cases[] = {
      {missing, "No such file or directory"},
      {folder, "Is a directory"},
      {"/dev/null", "not a regular file"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"program", "verify"}) {
      SCOPED_TRACE(std::string(command) + " " + c.file);
      const FlashRun run = bench.Flash({command, c.file});
      EXPECT_EQ(run.status, 3);
      EXPECT_EQ(run.err, "Unable to open file\nUnable to open " + c.file + ": " + c.reason + "\n");
      EXPECT_FALSE(run.commsWritten);
      // The file check gives the same line.
      const FlashRun check = bench.Flash({"check", c.file}, false);
      EXPECT_EQ(check.status, 3);
      EXPECT_EQ(check.err, "Unable to open " + c.file + ": " + c.reason + "\n");
    }
  }
}

// Verifying with the radio's answers ignored could never tell a mismatch; and
// with them ignored the radio is never asked for its slot, so a slot given
// would be silently dropped and the file's own erase would wipe its program.
// The refusal names what turned checking off, and so what to change.
TEST(CliWithoutRadio, VerifyOrSlotWithoutErrorCheckingIsRefused) {
  Bench bench(Wire::Pty);
  const std::string byOption = "(--ignore-errors): leave out --ignore-errors.\n";
  const std::string byFile =
      "(update.ini has STOP ON ERRORS=1): add --check-errors, or set STOP ON ERRORS=0 in "
      "update.ini.\n";
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> ini;
    std::string err;
  } cases[] = {
      {{"verify", kDemo, "--ignore-errors"}, std::nullopt, "Verifying needs error checking, and it is off " + byOption},
      {{"verify", kDemo},
       "[SERIAL INTERFACE]\r\nSTOP ON ERRORS=1\r\n",
       "Verifying needs error checking, and it is off " + byFile},
      {{"program", kDemo, "--ignore-errors", "--slot", "4"},
       std::nullopt,
       "--slot needs error checking, and it is off " + byOption},
      {{"program", kDemo, "--slot", "4"},
       "[SERIAL INTERFACE]\r\nSTOP ON ERRORS=1\r\n",
       "--slot needs error checking, and it is off " + byFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " " + c.ini.value_or("without update.ini"));
    fs::remove(bench.Dir() / "update.ini");
    if (c.ini) bench.Write("update.ini", *c.ini);
    const FlashRun run = bench.Flash(c.args);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(run.commsWritten);
  }
}

// A test run erases the radio and checks no answer: it runs only when asked
// with --erase, says so first, and a file it finds damaged fails it.
TEST(CliTestMode, RunsOnlyWhenTheEraseIsAgreedAndFailsOnADamagedFile) {
  Bench bench(Wire::Pty);
  const FlashRun refused = bench.Flash({"test", kDemo}, false);
  EXPECT_EQ(refused.status, 64);
  EXPECT_TRUE(Contains(refused.err, "add --erase")) << refused.err;

  ASSERT_TRUE(bench.StartRadio());
  const std::string damaged = bench.Write("720-damaged.ruf", ":03001000010203E8\r\n:00000001FF\r\n");
  const FlashRun run = bench.Flash({"test", damaged, "--erase"});
  EXPECT_EQ(run.status, 1) << run.err;
  // Why it failed, with the line; a test run has no outcome dialog to add.
  EXPECT_EQ(run.err,
            "Test mode: the radio's program area is erased and the file sent without checking any answer; nothing is "
            "known of the result.\nThe file is damaged: line 1, an Intel-HEX data record, has a checksum error "
            "(computed E7, file E8).\n");
  ExpectEndOfAction(run.comms, 1, 0);
}

// On the command line every answer is checked unless asked otherwise: by
// --ignore-errors, or by STOP ON ERRORS=1 in update.ini. Then the first line
// on standard error says so, and how to have them checked again.
TEST(CliErrorChecking, IsOnUnlessAnOptionOrUpdateIniTurnsItOff) {
  Bench bench(Wire::Pty);
  ASSERT_TRUE(bench.StartRadio());
  const std::string fileWarning =
      "Error checking is off (update.ini has STOP ON ERRORS=1): the radio's model and every answer go unchecked and "
      "the result cannot be judged. Add --check-errors, or set STOP ON ERRORS=0 in update.ini to have them "
      "checked.\n";
  const std::string optionWarning =
      "Error checking is off (--ignore-errors): the radio's model and every answer go unchecked and the result "
      "cannot be judged. Leave out --ignore-errors to have them checked.\n";
  const struct {
    const char* what;
    std::optional<std::string> ini;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"no update.ini",
       std::nullopt,
       {"program", kDemo},
       0,
       std::string(kUpdateDone) + "\n" + kProgrammedAndVerified + "\n"},
      {"update.ini without the key",
       "[SERIAL INTERFACE]\r\nCOMPORT=COM1\r\n",
       {"program", kDemo},
       0,
       std::string(kUpdateDone) + "\n" + kProgrammedAndVerified + "\n"},
      {"verify without update.ini", std::nullopt, {"verify", kDemo}, 0, std::string(kVerifyDone) + "\n"},
      // Any value but 1 checks, for every command: 2 keeps the long periods.
      {"STOP ON ERRORS=2",
       "[SERIAL INTERFACE]\r\nSTOP ON ERRORS=2\r\n",
       {"program", kDemo},
       0,
       std::string(kUpdateDone) + "\n" + kProgrammedAndVerified + "\n"},
      {"verify with STOP ON ERRORS=2",
       "[SERIAL INTERFACE]\r\nSTOP ON ERRORS=2\r\n",
       {"verify", kDemo},
       0,
       std::string(kVerifyDone) + "\n"},
      {"STOP ON ERRORS=1",
       "[SERIAL INTERFACE]\r\nSTOP ON ERRORS=1\r\n",
       {"program", kDemo},
       4,
       fileWarning + kNoErrorCheck + "\n"},
      {"STOP ON ERRORS=1 and --check-errors",
       "[SERIAL INTERFACE]\r\nSTOP ON ERRORS=1\r\n",
       {"program", kDemo, "--check-errors"},
       0,
       std::string(kUpdateDone) + "\n" + kProgrammedAndVerified + "\n"},
      {"STOP ON ERRORS=0 and --ignore-errors",
       "[SERIAL INTERFACE]\r\nSTOP ON ERRORS=0\r\n",
       {"program", kDemo, "--ignore-errors"},
       4,
       optionWarning + kNoErrorCheck + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(bench.Dir() / "update.ini");
    if (c.ini) bench.Write("update.ini", *c.ini);
    const FlashRun run = bench.Flash(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    // A checked run examines the radio's answers and traces them; an
    // unchecked one starts its log with the banner and traces none.
    const bool checked = c.status != 4;
    EXPECT_EQ(StartsWith(run.out, kIgnoreBanner), !checked) << run.out;
    EXPECT_EQ(run.comms.received.empty(), !checked);
    ExpectEndOfAction(run.comms, 0, 0);
  }
  EXPECT_EQ(bench.StopRadio(), 0);
}

// "--" ends the options, so a file whose name begins with "-" can be named;
// a port named from the working directory is opened there, not in /dev.
TEST(CliArguments, EndOfOptionsAndAPortRelativeToTheWorkingDirectory) {
  Bench bench(Wire::Pty);
  ASSERT_TRUE(bench.StartRadio());
  bench.Write("-720.ruf", ReadFileBytes(kDemo));

  // The file's first three characters, "-72", name no model: the check
  // reads it, and says that no radio takes it.
  const FlashRun check = bench.Flash({"check", "--", "-720.ruf"}, false);
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_TRUE(StartsWith(check.out,
                         "File:          -720.ruf\nModel:         -72 (from the file name): no radio has "
                         "this model\n"))
      << check.out;
  EXPECT_TRUE(Contains(check.out, "Result:        REFUSED: no radio takes a file of this name\n")) << check.out;
  const FlashRun unknown = bench.Flash({"check", "-720.ruf"}, false);
  EXPECT_EQ(unknown.status, 64);
  EXPECT_TRUE(StartsWith(unknown.err, "ruf-flash: unknown option -720.ruf\n")) << unknown.err;

  // Only an unchecked run sends it.
  const FlashRun program = bench.Flash({"program", "--ignore-errors", "--port", "./radio", "--", "-720.ruf"}, false);
  EXPECT_EQ(program.status, 4) << program.err;
  EXPECT_TRUE(Contains(program.out, "Flash Rom Update File - " + (bench.Dir() / "-720.ruf").string())) << program.out;
  EXPECT_EQ(StartingWith(program.comms.sent, "42 ").size(), DataRecords(kDemo).size());
  ExpectEndOfAction(program.comms, 0, 0);

  // Up and down again: the same pseudo-terminal, by a path that starts with "../".
  const std::string upAndBack = "../" + bench.Dir().filename().string() + "/radio";
  const FlashRun checked = bench.Flash({"program", kDemo, "--port", upAndBack}, false);
  EXPECT_EQ(checked.status, 0) << checked.err;
  ExpectEndOfAction(checked.comms, 0, 0);

  const FlashRun missing = bench.Flash({"program", kDemo, "--port", "./no-radio"}, false);
  EXPECT_EQ(missing.status, 3);
  EXPECT_TRUE(StartsWith(missing.err, "Unable to open ./no-radio: No such file or directory")) << missing.err;
  bench.AwaitRadioLogEnding(checked.comms);
  EXPECT_EQ(bench.StopRadio(), 0);
}

// ruf-flash in dir as it is: nothing there is removed first, a trace
// included.
FlashRun FlashIn(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv{kRufFlash.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess flash;
  EXPECT_TRUE(flash.Start(argv, {dir, ChildProcess::Sink::File(dir / "flash.out"),
                                 ChildProcess::Sink::File(dir / "flash.err")}))
      << flash.StartError();
  FlashRun run;
  run.status = flash.Wait(kRunBound);
  run.out = ReadFileBytes(dir / "flash.out");
  run.err = ReadFileBytes(dir / "flash.err");
  return run;
}

// A firmware file named like the trace, or linked to it, is read and never
// written over: refused before the port opens, both named, the file kept.
// With several radios each radio's own trace counts.
TEST(CliTrace, AFileThatIsTheTraceIsRefusedAndKept) {
  Bench bench(Wire::Pty);
  Bench other(Wire::Pty, "other");
  ASSERT_TRUE(bench.StartRadio());
  ASSERT_TRUE(other.StartRadio());
  const std::string demo = ReadFileBytes(kDemo);
  const std::string otherPort = other.LinkArgs()[1];
  const struct {
    const char* file;
    std::vector<std::string> args;
    int status;
    std::string trace;
  } cases[] = {
      {"comms.txt", {"--port", "./radio"}, 3, "comms.txt"},
      // The other radio is sent the file unchecked, as asked: its name gives no model.
      {"comms-radio.txt", {"--port", "./radio", "--port", otherPort, "--ignore-errors"}, 3, "comms-radio.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = bench.Write(c.file, demo);
    std::vector<std::string> args{"program", c.file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const FlashRun run = FlashIn(bench.Dir(), args);
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string prefix = c.args.size() > 2 ? "./radio: " : "";
    EXPECT_TRUE(Contains(run.err, prefix + "The selected file " + file + " is the traffic log " + c.trace +
                                      ", which every operation writes anew: it would be destroyed. Rename the file, "
                                      "or move it to another folder. Nothing was sent to the radio.\n"))
        << run.err;
    EXPECT_EQ(ReadFileBytes(file), demo);
  }
  EXPECT_EQ(bench.StopRadio(), 0);
  EXPECT_TRUE(bench.RadioLog().empty());
  EXPECT_EQ(other.StopRadio(), 0);
  EXPECT_FALSE(other.RadioLog().empty());
}

// A trace that cannot be written is said on standard error, where a person
// looks, and the operation goes on without it.
TEST(CliTrace, ATraceThatCannotBeWrittenIsSaidOnStandardError) {
  Bench bench(Wire::Pty);
  ASSERT_TRUE(bench.StartRadio());
  fs::create_directories(bench.Dir() / "comms.txt" / "a folder");
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "with --json" : "the log on standard output");
    std::vector<std::string> args = kProgram;
    args.insert(args.end(), {"--port", "./radio"});
    if (json) args.emplace_back("--json");
    const FlashRun run = FlashIn(bench.Dir(), args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "The traffic log comms.txt cannot be created: Is a directory\n" + std::string(kUpdateDone) +
                           "\n" + kProgrammedAndVerified + "\n");
  }
  EXPECT_EQ(bench.StopRadio(), 0);
}

// A local address that is not this machine's cannot be bound: the number
// the system gave, then what it means and what to do. Nothing is sent.
TEST(CliWithoutRadio, BindToAnAddressOfAnotherMachineSaysWhatToDo) {
  Bench bench(Wire::Udp);
  // 192.0.2.1 is kept for documentation: no machine has it.
  const FlashRun run =
      bench.Flash({"program", kDemo, "--udp", std::string(kRadioAddress) + ":49152", "--bind", "192.0.2.1"}, false);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "Socket Create returned error code 99 (Cannot assign requested address)\nError 99 means that 192.0.2.1 is "
            "not an address of this machine: --bind takes one of its own addresses (ip -4 addr lists them), or leave "
            "--bind out to let the program choose.\n");
  EXPECT_TRUE(run.comms.sent.empty());
}

// Nothing listens at the radio's address and port: the network says so at
// once (an ICMP "port unreachable" on the loopback), and the operation ends
// with that reason instead of waiting out the version query's period.
TEST(CliWithoutRadio, NothingListeningThereEndsTheOperationAtOnce) {
  Bench bench(Wire::Udp);  // its radio is never started
  const std::optional<int> port = FreePortPair();
  ASSERT_TRUE(port);
  const auto started = std::chrono::steady_clock::now();
  const FlashRun run =
      bench.Flash({"program", kDemo, "--json", "--udp", std::string(kRadioAddress) + ":" + std::to_string(*port),
                   "--bind", kProgramAddress},
                  false);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "it waited for the period";
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Contains(run.out, "\"cause\":\"no-version-reply\"")) << run.out;
  EXPECT_TRUE(Contains(run.out, "nothing listens at " + std::string(kRadioAddress) + " port ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Connection refused")) << run.out;
}

// The three programs show the one version the build was given.
TEST(Versions, EveryProgramShowsTheProjectVersion) {
  Bench bench(Wire::Pty);
  const std::string version(kProgramVersion);
  ASSERT_FALSE(version.empty());
  const struct {
    fs::path program;
    const char* name;
  } programs[] = {
      {kRufFlash, "ruf-flash"},
      {fs::path(FLASH_BINARY_DIR) / "tools/radio-sim", "radio-sim"},
      {fs::path(FLASH_BINARY_DIR) / "src/app/gui/flash-update", "flash-update"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    ChildProcess run;
    ASSERT_TRUE(run.Start({p.program.string(), "--version"},
                          {bench.Dir(), ChildProcess::Sink::File(bench.Dir() / "version.out"),
                           ChildProcess::Sink::File(bench.Dir() / "version.err")}))
        << run.StartError();
    EXPECT_EQ(run.Wait(kRunBound), 0);
    // Then the copyright and the licence, as GNU programs tell them.
    EXPECT_EQ(ReadFileBytes(bench.Dir() / "version.out"),
              std::string(p.name) + " " + version + "\n" + std::string(kLicenceNotice));
    EXPECT_NE(kLicenceNotice.find("GPL-3.0-or-later"), std::string_view::npos);
    EXPECT_EQ(ReadFileBytes(bench.Dir() / "version.err"), "");
  }
  // The desktop program answered without a window, and so without settings.
  EXPECT_FALSE(fs::exists(bench.Dir() / "update.ini"));
}

INSTANTIATE_TEST_SUITE_P(Links, CliOnLink, ::testing::Values(Wire::Pty, Wire::Udp),
                         [](const auto& info) { return LinkName(info.param); });

// A silent radio leaves the version query unanswered: the version-reply
// timer gives up after 10 s. Both links run side by side to pay that once.
TEST(CliSilentRadio, IsACommunicationFailureOnEveryLink) {
  std::vector<std::unique_ptr<Bench>> benches;
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (Wire link : {Wire::Pty, Wire::Udp}) {
    benches.push_back(std::make_unique<Bench>(link));
    ASSERT_TRUE(benches.back()->StartRadio({"--silent"}));
    runs.push_back(benches.back()->StartFlash(kProgram));
    ASSERT_TRUE(runs.back()->Started());
  }
  for (std::size_t i = 0; i < benches.size(); ++i) {
    SCOPED_TRACE(LinkName(benches[i]->GetLink()));
    const FlashRun run = benches[i]->Finish(*runs[i]);
    ASSERT_TRUE(run.status.has_value()) << "ruf-flash still running";
    EXPECT_EQ(*run.status, 2);
    EXPECT_EQ(run.err, std::string(kNoAnswer) + "\n" + kCommFailureUntouched + "\n");
    EXPECT_TRUE(InOrder(run.out, {" 57 total data lines in file.\r\n", InterfaceLine(benches[i]->GetLink())}));
    EXPECT_FALSE(Contains(run.out, "End Of Code Processing"));
    // At most the version query and its one resend went out; nothing came back.
    ASSERT_FALSE(run.comms.sent.empty());
    for (const std::string& s : run.comms.sent) EXPECT_EQ(s, "3f 56 0d");
    EXPECT_LE(run.comms.sent.size(), 2u);
    EXPECT_TRUE(run.comms.received.empty());
    EXPECT_TRUE(StartingWith(run.comms.events, "END OF ACTION").empty());
    benches[i]->AwaitRadioLogEnding(run.comms);
    EXPECT_EQ(benches[i]->StopRadio(), 0);
    ExpectWireMatchesTrace(*benches[i], run.comms);
  }
}

// Anything ruf-flash does not understand: exit 64, the reason and the usage
// on standard error, nothing on standard output, no port touched.
TEST(CliUsage, ErrorsExit64) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"flash", kDemo},
      {"program"},
      {"program", kDemo, kOther},
      {"ports", kDemo},
      {"program", kDemo, "--frobnicate"},
      {"program", kDemo, "--port"},
      {"program", kDemo, "--slot", "7"},
      {"program", kDemo, "--slot", "0"},
      {"program", kDemo, "--slot", "four"},
      {"program", kDemo, "--udp", "127.0.0.2"},
      {"program", kDemo, "--udp", "127.0.0.2:65536"},
      {"program", kDemo, "--passcode", "65536"},
      {"program", kDemo, "-q", "-v"},
      // One radio named twice (a port and an address are two radios).
      {"program", kDemo, "--port", "/dev/null", "--port", "/dev/null"},
  };
  Bench bench(Wire::Pty);
  for (const std::vector<std::string>& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE("ruf-flash " + shown);
    const FlashRun run = bench.Flash(args, false);
    EXPECT_EQ(run.status, 64);
    EXPECT_TRUE(StartsWith(run.err, "ruf-flash: ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "Usage: ruf-flash")) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.commsWritten);
  }
  const FlashRun help = bench.Flash({"--help"}, false);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(StartsWith(help.out, "Usage: ruf-flash")) << help.out;
  EXPECT_EQ(help.err, "");
}

// The file check reads the file only: a sound file and one with a damaged
// record, whose line and checksums the report names.
TEST(CliCheck, SoundAndDamagedFile) {
  Bench bench(Wire::Pty);
  const FlashRun sound = bench.Flash({"check", kDemo}, false);
  EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
  EXPECT_TRUE(InOrder(sound.out, {"Model:         720", "Data lines:    57", "000F0000-000F11FF", "End record:    yes",
                                  "Result:        sound"}))
      << sound.out;
  EXPECT_FALSE(Contains(sound.out, "damaged"));
  EXPECT_FALSE(sound.commsWritten);

  // One data byte of the third data record changed from 84 to 85: the
  // computed checksum drops by one, the file's stays.
  std::vector<std::string> lines = Lines(ReadFileBytes(kDemo));
  std::size_t damagedIndex = 0;
  int seen = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (StartsWith(lines[i], ":") && lines[i].compare(7, 2, "00") == 0 && ++seen == 3) damagedIndex = i;
  ASSERT_EQ(lines[damagedIndex].substr(0, 11), ":1A00240084");
  lines[damagedIndex][10] = '5';
  std::string damaged;
  for (const std::string& line : lines) damaged += line + "\r\n";
  const fs::path damagedFile = bench.Dir() / "720-damaged.ruf";
  std::FILE* f = std::fopen(damagedFile.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(damaged.data(), 1, damaged.size(), f);
  std::fclose(f);

  const FlashRun bad = bench.Flash({"check", damagedFile.string()}, false);
  EXPECT_EQ(bad.status, 1) << bad.out << bad.err;
  const std::string lineNumber = std::to_string(damagedIndex + 1);
  EXPECT_TRUE(Contains(bad.out, "Line " + lineNumber +
                                    ", an Intel-HEX data record, has a checksum error (computed 95, file 96).\n"))
      << bad.out;
  EXPECT_EQ(CountOf(bad.out, "has a checksum error"), 1) << bad.out;
  EXPECT_TRUE(Contains(bad.out, "Result:        DAMAGED")) << bad.out;

  const FlashRun missing = bench.Flash({"check", (bench.Dir() / "none.ruf").string()}, false);
  EXPECT_EQ(missing.status, 3);
}

// Every radio refuses a file whose name does not begin with its model
// number: the check says so of a sound file of such a name, and fails it.
TEST(CliCheck, ANameThatGivesNoRadiosModelIsNotSound) {
  Bench bench(Wire::Pty);
  const std::string demo = ReadFileBytes(kDemo);
  const struct {
    const char* name;
    const char* model;  // the Model line's words after its label
    int status;
  } cases[] = {
      {"firmware.ruf", "none: the file name does not begin with a model number", 1},
      {"999-x.ruf", "999 (from the file name): no radio has this model", 1},
      {"72.ruf", "72 (from the file name): no radio has this model", 1},
      {"710-x.ruf", "710 (from the file name)", 0},  // a Talvo's
      {"781-x.ruf", "781 (from the file name)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FlashRun check = bench.Flash({"check", bench.Write(c.name, demo)}, false);
    EXPECT_EQ(check.status, c.status) << check.out;
    EXPECT_TRUE(Contains(check.out, std::string("\nModel:         ") + c.model + "\n")) << check.out;
    const bool refused = c.status != 0;
    EXPECT_EQ(Contains(check.out,
                       "No radio takes this file: a radio takes only a file whose name begins with its "
                       "model number (720-x.ruf for a Merrow 720).\n"),
              refused)
        << check.out;
    EXPECT_TRUE(Contains(check.out, refused ? "Result:        REFUSED: no radio takes a file of this name\n"
                                            : "Result:        sound\n"))
        << check.out;
  }
}

// What programming refuses, the file check reports as not sound: one survey
// decides both. Nothing reaches the radio, not even the version query.
TEST(CliCheck, FilesThatProgrammingRefusesAreNotSound) {
  Bench bench(Wire::Pty);
  ASSERT_TRUE(bench.StartRadio());
  const std::string demo = ReadFileBytes(kDemo);
  const std::string cutShort = demo.substr(0, demo.find(":1A00240084"));
  const struct {
    const char* name;
    std::string text;
    const char* result;
  } files[] = {
      {"720-empty.ruf", "", "REFUSED"},
      {"720-cut.ruf", cutShort, "REFUSED"},
      {"720-s1.ruf", "S1050010AABB85\r\nS9030000FC\r\n", "REFUSED"},
      {"720-linear.ruf", ":020000040001F9\r\n:03001000010203E7\r\n:00000001FF\r\n", "REFUSED"},
      {"720-junk.ruf", ":03001000010203E7\r\nGARBAGE\r\n:00000001FF\r\n", "DAMAGED"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const fs::path path = bench.Dir() / f.name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(f.text.data(), 1, f.text.size(), out);
    std::fclose(out);
    const FlashRun check = bench.Flash({"check", path.string()}, false);
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_TRUE(Contains(check.out, std::string("Result:        ") + f.result)) << check.out;
    const FlashRun program = bench.Flash({"program", path.string(), "--check-errors"});
    EXPECT_EQ(program.status, 3) << program.err;
    EXPECT_TRUE(Contains(program.err, "Nothing was sent to the radio.")) << program.err;
    EXPECT_FALSE(program.commsWritten);
  }
  EXPECT_EQ(bench.StopRadio(), 0);
  EXPECT_TRUE(bench.RadioLog().empty());
}

// The answer to record 5 is held back past the response period, so record 5
// goes out again; the radio takes the first sending of record 6, whose
// checksum equals record 5's, as damaged. The late answers must not confirm
// record 6: the radio's flash ends equal to the file.
TEST_P(CliOnLink, LateEchoNeverConfirmsTheNextRecord) {
  Bench bench(GetParam());
  const fs::path file = bench.Dir() / "720-seven.ruf";
  const std::string text =
      ":03001000010203E7\r\n:03002000040506CE\r\n:03003000070809B5\r\n:030040000A0B0C9C\r\n"
      ":03005000010203A7\r\n:03006000505056A7\r\n:030070000D0E0F63\r\n:00000001FF\r\n";
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  ASSERT_TRUE(bench.StartRadio(
      {"--hold-record", "5:5600", "--damage-first", "6", "--dump", (bench.Dir() / "flash.bin").string()}));
  const FlashRun run = bench.Flash({"program", file.string(), "--check-errors"});
  ASSERT_EQ(bench.StopRadio(), 0) << bench.RadioErrors();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadFileBytes(bench.Dir() / "flash.bin") == ExpectedFlashImage(file.string()))
      << "the flash differs from the file";
  // Record 5's late answer was its own: it confirmed record 5 while the
  // resend waited, and record 6 was decided by its own answers only.
  EXPECT_EQ(CountOf(ReadFileBytes(bench.Dir() / "comms.txt"), "R< 42 03 00 50 00"), 1);
}

// The record with one of its data bytes changed, and its checksum made
// right again: a sound record that differs from the original.
std::string WithDataByteChanged(const std::string& record, std::size_t byteIndex) {
  std::string changed = record;
  const std::size_t at = 9 + 2 * byteIndex;
  const unsigned value = std::stoul(changed.substr(at, 2), nullptr, 16) ^ 0xFF;
  changed.replace(at, 2, Format("%02X", value));
  unsigned sum = 0;
  for (std::size_t i = 1; i + 2 < changed.size(); i += 2) sum += std::stoul(changed.substr(i, 2), nullptr, 16);
  changed.replace(changed.size() - 2, 2, Format("%02X", (0x100 - (sum & 0xFF)) & 0xFF));
  return changed;
}

// Programmed with the demo, the radio is verified against a file that
// differs from it in two places: two neighbouring records of the first
// segment and one of the second. Before the outcome, standard error names
// exactly those ranges, with their lines.
TEST_P(CliOnLink, VerifyNamesThePlacesWhereTheFlashDiffers) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.StartRadio());
  std::vector<std::string> lines = Lines(ReadFileBytes(kDemo));
  // Lines 11 and 12 put 0x0010-0x0023 and 0x0024-0x003D of segment F000;
  // line 49 puts 0x0049-0x0067 of segment F100.
  ASSERT_TRUE(StartsWith(lines.at(10), ":14001000") && StartsWith(lines.at(11), ":1A002400") &&
              StartsWith(lines.at(48), ":1F004900"));
  lines[10] = WithDataByteChanged(lines[10], 19);
  lines[11] = WithDataByteChanged(lines[11], 0);
  lines[48] = WithDataByteChanged(lines[48], 7);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  const std::string changed = bench.Write("720-two-places.ruf", text);
  const FlashRun check = bench.Flash({"check", changed}, false);
  ASSERT_EQ(check.status, 0) << check.out;

  ASSERT_EQ(bench.Flash(kProgram).status, 0);
  const FlashRun run = bench.Flash({"verify", changed});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "The radio's flash differs from the file at:\n"
            "  0x0F0010\u20130x0F003D (lines 11\u201312)\n"
            "  0x0F1049\u20130x0F1067 (line 49)\n" +
                std::string(kVerifyFailed) + "\n");
  ExpectEndOfAction(run.comms, 1, 3);
  bench.AwaitRadioLogEnding(run.comms);
  EXPECT_EQ(bench.StopRadio(), 0);
}

// A radio that takes longer than the response period to erase gets one
// erase: a second one queued behind it would wipe what follows.
TEST(CliSlowRadio, SlowEraseIsSentOnce) {
  Bench bench(Wire::Pty);
  ASSERT_TRUE(bench.StartRadio({"--erase-ms", "6000", "--dump", (bench.Dir() / "flash.bin").string()}));
  const FlashRun run = bench.Flash(kProgram);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StartingWith(run.comms.sent, "45 ").size(), 1u);
  ASSERT_EQ(bench.StopRadio(), 0);
  EXPECT_EQ(StartingWith(bench.RadioLog(), "45 ").size(), 1u);
  EXPECT_TRUE(ReadFileBytes(bench.Dir() / "flash.bin") == ExpectedFlashImage(kDemo));
}

}  // namespace
