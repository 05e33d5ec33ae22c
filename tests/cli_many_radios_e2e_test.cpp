// SPDX-License-Identifier: GPL-3.0-or-later
// One ruf-flash, several radios: every radio named by --port and --udp is
// flashed at once, in one process, each with its own session and trace.
// Four simulated radios on pseudo-terminals and UDP, one with a faulty line
// and one silent: each flash ends as the file says, the silent one as a
// communication failure, and the run with the worst exit status.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "support/cli_bench.h"
#include "support/pty_pair.h"

namespace {

struct Radio {
  std::string what;
  std::unique_ptr<Bench> bench;
  bool answers = true;
  std::string label;  // as ruf-flash names it: the port's path, or ADDR:PORT
  std::string trace;  // its trace, in the folder ruf-flash runs in
};

// The radios, started; their flash dumps go to flash.bin in their folders.
std::vector<Radio> StartFourRadios() {
  std::vector<Radio> radios;
  const struct {
    const char* what;
    Wire link;
    const char* ptyName;
    std::vector<std::string> faults;
    bool answers;
  } kinds[] = {
      {"clean pty", Wire::Pty, "ttyRADIO1", {}, true},
      {"clean udp", Wire::Udp, "", {}, true},
      // Damaged records and CR LF line ends, taken in the stride of retries.
      {"faulty pty", Wire::Pty, "ttyRADIO3", {"--bad-checksum-every", "6", "--crlf"}, true},
      {"silent udp", Wire::Udp, "", {"--silent"}, false},
  };
  for (const auto& k : kinds) {
    Radio r{k.what, std::make_unique<Bench>(k.link, k.ptyName), k.answers, {}, {}};
    std::vector<std::string> args = k.faults;
    args.insert(args.end(), {"--dump", (r.bench->Dir() / "flash.bin").string()});
    EXPECT_TRUE(r.bench->StartRadio(args)) << k.what;
    const std::vector<std::string> link = r.bench->LinkArgs();
    r.label = link.at(1);
    if (k.link == Wire::Pty) {
      r.trace = std::string("comms-") + k.ptyName + ".txt";
    } else {
      std::string name = r.label;
      std::replace(name.begin(), name.end(), ':', '-');
      r.trace = "comms-" + name + ".txt";
    }
    radios.push_back(std::move(r));
  }
  return radios;
}

std::vector<std::string> ArgsFor(const std::vector<Radio>& radios, std::vector<std::string> args) {
  for (const Radio& r : radios) {
    const std::vector<std::string> link = r.bench->LinkArgs();
    args.insert(args.end(), link.begin(), link.begin() + 2);  // --port PATH or --udp ADDR:PORT
  }
  // One local address for every UDP radio, as on a network.
  args.insert(args.end(), {"--bind", kProgramAddress});
  return args;
}

// Each radio received what its own trace says was sent; the radios that
// answered hold the file's image, the silent one heard only version queries.
void ExpectEachRadioFlashedAsItsTraceSays(std::vector<Radio>& radios, const fs::path& runDir) {
  for (Radio& r : radios) {
    SCOPED_TRACE(r.what);
    const fs::path trace = runDir / r.trace;
    ASSERT_TRUE(fs::exists(trace)) << trace;
    const Traffic traffic = ParseTraffic(ReadFileBytes(trace));
    EXPECT_TRUE(traffic.wellFormed);
    r.bench->AwaitRadioLogEnding(traffic);
    ASSERT_EQ(r.bench->StopRadio(), 0) << r.bench->RadioErrors();
    ExpectWireMatchesTrace(*r.bench, traffic);
    if (r.answers) {
      EXPECT_EQ(traffic.halves, 2);  // each radio's verify follows its own program
      ExpectEndOfAction(traffic, 0, 0);
      EXPECT_TRUE(ReadFileBytes(r.bench->Dir() / "flash.bin") == ExpectedFlashImage(kDemo))
          << "the flash differs from the file";
    } else {
      for (const std::string& sent : traffic.sent) EXPECT_EQ(sent, "3f 56 0d");
      EXPECT_TRUE(traffic.received.empty());
    }
  }
  EXPECT_FALSE(fs::exists(runDir / "comms.txt"));
}

TEST(CliManyRadios, FourRadiosInOneRunEachWithItsSessionAndTrace) {
  std::vector<Radio> radios = StartFourRadios();
  ASSERT_FALSE(HasFailure());
  Bench& runner = *radios[0].bench;  // ruf-flash runs in the first radio's folder
  const FlashRun run = runner.Flash(ArgsFor(radios, {"program", kDemo}), false, 40s);
  ASSERT_TRUE(run.status.has_value()) << "ruf-flash still running";
  EXPECT_EQ(*run.status, 2) << run.err;  // the silent radio's

  for (const Radio& r : radios) {
    SCOPED_TRACE(r.what);
    // The log, every line with its radio's name.
    EXPECT_TRUE(Contains(run.out, r.label + ": Flash Rom Update File - " + kDemo + "\n")) << run.out;
    EXPECT_EQ(Contains(run.out, r.label + ": Radio Update File for Merrow 720\n"), r.answers) << run.out;
    EXPECT_TRUE(Contains(run.err, r.label + ": " + (r.answers ? kUpdateDone : kCommFailureUntouched) + "\n"))
        << run.err;
  }
  for (const std::string& line : Lines(run.out)) {
    const bool named =
        std::any_of(radios.begin(), radios.end(), [&](const Radio& r) { return StartsWith(line, r.label + ": "); });
    EXPECT_TRUE(named) << line;
  }
  // The table, a row a radio in the order given, and the status.
  const std::vector<std::string> err = Lines(run.err);
  ASSERT_GE(err.size(), 6u);
  const std::vector<std::string> table(err.end() - 6, err.end());
  EXPECT_TRUE(StartsWith(table[0], "radio ")) << table[0];
  for (const char* column : {"model", "outcome", "errors", "seconds"}) EXPECT_TRUE(Contains(table[0], column));
  for (std::size_t i = 0; i < radios.size(); ++i) {
    SCOPED_TRACE(radios[i].what);
    const std::string& row = table[i + 1];
    EXPECT_TRUE(StartsWith(row, radios[i].label + " ")) << row;
    EXPECT_TRUE(Contains(row, radios[i].answers ? " Merrow 720 " : " - ")) << row;
    EXPECT_TRUE(Contains(row, radios[i].answers ? " programmed and verified " : " no answer ")) << row;
  }
  EXPECT_EQ(table[5], "Exit status 2, the worst of the 4 radios'.");

  ExpectEachRadioFlashedAsItsTraceSays(radios, runner.Dir());
}

// The same four with --json: every event names its radio, each radio starts
// and finishes once with its own exit status, and the run ends with the
// worst. Standard error still gets the table.
TEST(CliManyRadios, JsonEventsCarryTheirRadio) {
  std::vector<Radio> radios = StartFourRadios();
  ASSERT_FALSE(HasFailure());
  Bench& runner = *radios[0].bench;
  const FlashRun run = runner.Flash(ArgsFor(radios, {"program", kDemo, "--json"}), false, 40s);
  ASSERT_TRUE(run.status.has_value()) << "ruf-flash still running";
  EXPECT_EQ(*run.status, 2) << run.err;

  std::map<std::string, std::vector<std::string>> kindsByRadio;
  std::map<std::string, int> exitByRadio;
  std::map<std::string, std::vector<std::string>> phasesByRadio;
  std::optional<int> runStatus;
  for (const std::string& line : Lines(run.out)) {
    QJsonParseError error{};
    const QJsonObject event = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
    const std::string kind = event["event"].toString().toStdString();
    if (kind == "run-finished") {
      runStatus = event["exitStatus"].toInt();
      EXPECT_EQ(event["radios"].toInt(), 4);
      continue;
    }
    const std::string radio = event["radio"].toString().toStdString();
    kindsByRadio[radio].push_back(kind);
    if (kind == "finished") exitByRadio[radio] = event["exitStatus"].toInt();
    if (kind == "started") phasesByRadio[radio].push_back(event["phase"].toString().toStdString());
  }
  EXPECT_EQ(runStatus, 2);
  EXPECT_EQ(kindsByRadio.size(), 4u);
  for (const Radio& r : radios) {
    SCOPED_TRACE(r.what);
    const std::vector<std::string>& kinds = kindsByRadio[r.label];
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), "started");
    EXPECT_EQ(kinds.back(), "finished");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "finished"), 1);
    // A radio that answers is programmed, then read back by its own verify.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "identified"), r.answers ? 2 : 0);
    const std::vector<std::string> phases = r.answers ? std::vector<std::string>{"program", "verify"}
                                                      : std::vector<std::string>{"program"};
    EXPECT_EQ(phasesByRadio[r.label], phases);
    EXPECT_EQ(exitByRadio[r.label], r.answers ? 0 : 2);
  }
  EXPECT_TRUE(Contains(run.err, "Exit status 2, the worst of the 4 radios'.\n")) << run.err;

  ExpectEachRadioFlashedAsItsTraceSays(radios, runner.Dir());
}

// One radio named twice, by any two of its names, would have two sessions
// on one port, each taking the other's answers: a usage error, found by the
// device the names open, before any port is opened.
TEST(CliManyRadios, OneRadioByTwoNamesIsAUsageError) {
  Bench bench(Wire::Pty);
  ASSERT_TRUE(bench.StartRadio());
  const std::string full = (bench.Dir() / "radio").string();
  fs::create_directories(bench.Dir() / "serial" / "by-id");
  fs::create_symlink("../../radio", bench.Dir() / "serial" / "by-id" / "usb-Radio-if00");
  const std::string device = fs::canonical(full).string();  // the pseudo-terminal's /dev/pts name
  const std::pair<std::string, std::string> cases[] = {
      {"./radio", full},      {"./radio", "./serial/by-id/usb-Radio-if00"},
      {full, device},         {"./radio", "../" + bench.Dir().filename().string() + "/radio"},
      {"./radio", "./radio"},
  };
  for (const auto& [first, second] : cases) {
    SCOPED_TRACE(first + " and " + second);
    const FlashRun run = bench.Flash({"program", kDemo, "--port", first, "--port", second}, false);
    EXPECT_EQ(run.status, 64);
    EXPECT_TRUE(StartsWith(run.err, "ruf-flash: --port " + second + " names the radio of --port " + first + " again\n"))
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.commsWritten);
  }
  EXPECT_EQ(bench.StopRadio(), 0);
  EXPECT_TRUE(bench.RadioLog().empty());
}

// A radio with extended memory among others asks for its stored program:
// without --slot it is left unwritten and says why; the others are flashed.
// With --slot every such radio takes the answer.
TEST(CliManyRadios, TheSlotQuestionOfSeveralRadiosIsAnsweredByTheOption) {
  Bench plain(Wire::Pty, "ttyPLAIN");
  Bench extended(Wire::Udp);
  ASSERT_TRUE(plain.StartRadio());
  ASSERT_TRUE(extended.StartRadio({"--extended"}));
  const std::vector<std::string> args = {"program",
                                         kSlotDemo,
                                         plain.LinkArgs()[0],
                                         plain.LinkArgs()[1],
                                         extended.LinkArgs()[0],
                                         extended.LinkArgs()[1],
                                         "--bind",
                                         kProgramAddress};
  const std::string extendedLabel = extended.LinkArgs()[1];

  const FlashRun unanswered = plain.Flash(args, false, 20s);
  EXPECT_EQ(unanswered.status, 3) << unanswered.err;
  EXPECT_TRUE(Contains(unanswered.err, extendedLabel + ": The radio has extended memory and asks which of its six "
                                                       "programs to replace: run again with --slot 1..6"))
      << unanswered.err;
  EXPECT_TRUE(Contains(unanswered.err, plain.LinkArgs()[1] + ": " + kUpdateDone)) << unanswered.err;

  std::vector<std::string> withSlot = args;
  withSlot.insert(withSlot.end(), {"--slot", "2"});
  const FlashRun answered = plain.Flash(withSlot, false, 20s);
  EXPECT_EQ(answered.status, 0) << answered.err;
  EXPECT_TRUE(Contains(answered.err, extendedLabel + ": Extended memory: programming radio personality 2\n"))
      << answered.err;
  EXPECT_TRUE(Contains(answered.err, extendedLabel + ": " + kUpdateDone)) << answered.err;
  EXPECT_EQ(plain.StopRadio(), 0);
  EXPECT_EQ(extended.StopRadio(), 0);
}

// On a terminal, standard error shows a block of one progress line a radio,
// erased whole before any other line is written, and gone before the table.
TEST(CliManyRadios, ProgressIsALineARadioOnATerminal) {
  Bench first(Wire::Pty, "ttyFIRST");
  Bench second(Wire::Pty, "ttySECOND");
  ASSERT_TRUE(first.StartRadio({"--delay-ms", "5"}));
  ASSERT_TRUE(second.StartRadio({"--delay-ms", "5"}));
  std::vector<std::string> argv{kRufFlash.string(), "program", kDemo};
  for (const Bench* b : {&first, &second})
    for (const std::string& a : b->LinkArgs()) argv.push_back(a);
  const TerminalRun run = RunOnTerminal(argv, first.Dir(), 20s);
  ASSERT_EQ(run.failure, "");
  const std::string& err = run.err;
  EXPECT_EQ(run.status, 0);

  const std::string firstLabel = first.LinkArgs()[1];
  const std::string secondLabel = second.LinkArgs()[1];
  const std::string eraseBlock = "\r\033[2A\033[J";
  // Every drawing is the two lines, each on an erased line at the start of
  // a line, and is erased whole before anything else is written.
  const std::string lineStart = "\033[K" + firstLabel;
  std::size_t drawings = 0;
  for (std::size_t at = err.find(lineStart); at != std::string::npos; at = err.find(lineStart, at + 1)) {
    ++drawings;
    const bool atLineStart =
        at == 0 || err[at - 1] == '\n' ||
        (at >= eraseBlock.size() && err.compare(at - eraseBlock.size(), eraseBlock.size(), eraseBlock) == 0);
    EXPECT_TRUE(atLineStart) << err.substr(at > 20 ? at - 20 : 0, 80);
    const std::size_t second = err.find("\r\n\033[K" + secondLabel, at);
    ASSERT_NE(second, std::string::npos) << err.substr(at, 200);
    EXPECT_EQ(err.find("\r\n", at), second) << "a third line in the block";
    const std::size_t end = err.find("\r\n", second + 2);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(err.substr(end + 2, eraseBlock.size()), eraseBlock) << err.substr(at, 300);
  }
  EXPECT_GT(drawings, 1u);
  EXPECT_TRUE(Contains(err, "/57 lines")) << err;
  // The table stands alone at the end, after both outcomes.
  const std::size_t table = err.rfind("radio ");
  ASSERT_NE(table, std::string::npos) << err;
  EXPECT_EQ(err.find('\033', table), std::string::npos) << err.substr(table);
  EXPECT_TRUE(InOrder(err.substr(table), {firstLabel, secondLabel, "Exit status 0, the worst of the 2 radios'.\r\n"}));
  for (const std::string& label : {firstLabel, secondLabel})
    EXPECT_LT(err.find(label + ": " + kUpdateDone + "\r\n"), table) << err;
  // Standard output, a file here, gets the log and nothing of the drawing.
  EXPECT_EQ(ReadFileBytes(first.Dir() / "flash.out").find('\033'), std::string::npos);
  EXPECT_EQ(first.StopRadio(), 0);
  EXPECT_EQ(second.StopRadio(), 0);
}

}  // namespace
