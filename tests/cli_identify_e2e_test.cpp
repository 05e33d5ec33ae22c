// SPDX-License-Identifier: GPL-3.0-or-later
// "ruf-flash identify", the cable check, against the simulated radio on a
// pseudo-terminal and over UDP: only the version query goes out, and the
// report names the model, the DSP version, the extended memory and the
// files the radio takes; no answer, or none that reads as a version, is a
// communication failure, and a port that cannot be opened a refusal.

#include <gtest/gtest.h>

#include "support/cli_bench.h"
#include "support/pty_pair.h"

namespace {

// What every identification sends, and all it sends: "?V".
constexpr const char* kVersionQuery = "3f 56 0d";

std::string Report(const std::string& radio, const std::vector<std::string>& lines) {
  std::string out = "Radio:           " + radio + "\n";
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

std::string LabelOf(const Bench& bench) {
  const std::vector<std::string> link = bench.LinkArgs();
  return link.at(1);  // the port's path, or ADDR:PORT
}

class CliIdentify : public ::testing::TestWithParam<Wire> {};

TEST_P(CliIdentify, ReportsTheRadioAndSendsOnlyTheVersionQuery) {
  const struct {
    const char* what;
    std::vector<std::string> radioArgs;
    std::vector<std::string> report;
  } cases[] = {
      {"a Merrow 720",
       {},
       {"Model:           720 Merrow 720", "DSP version:     1.234", "Extended memory: no",
        "Takes files:     720*.ruf"}},
      {"a Merrow with extended memory",
       {"--extended", "--dsp", "2005"},
       {"Model:           720 Merrow 720", "DSP version:     2.005",
        "Extended memory: yes (six stored programs: --slot chooses one)", "Takes files:     720*.ruf"}},
      // A Talvo says 0 where others give their model, and takes 710 files.
      {"a Talvo",
       {"--model", "0"},
       {"Model:           710 Talvo 710", "DSP version:     1.234", "Extended memory: no",
        "Takes files:     710*.ruf"}},
      {"a Sarnex 2",
       {"--model", "781"},
       {"Model:           781 Sarnex 2 781", "DSP version:     1.234", "Extended memory: no",
        "Takes files:     781*.ruf"}},
      // It answered, so it is identified; only an update is beyond it.
      {"a model this program does not know",
       {"--model", "999"},
       {"Model:           999 (a model this program does not know)", "DSP version:     1.234", "Extended memory: no",
        "Takes files:     none: this program cannot update it"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench(GetParam());
    ASSERT_TRUE(bench.StartRadio(c.radioArgs));
    const FlashRun run = bench.Flash({"identify"}, true, 20s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Report(LabelOf(bench), c.report));
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.comms.wellFormed);
    EXPECT_EQ(run.comms.sent, std::vector<std::string>{kVersionQuery});
    EXPECT_EQ(run.comms.received.size(), 1u);
    bench.AwaitRadioLogEnding(run.comms);
    EXPECT_EQ(bench.StopRadio(), 0);
    EXPECT_EQ(bench.RadioLog(), std::vector<std::string>{"3F 56 0D"});
  }
}

// Without --port or --udp the radio is update.ini's; STOP ON ERRORS=1 does
// not stop the one answer asked for from being judged.
TEST_P(CliIdentify, TakesTheRadioFromUpdateIni) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.StartRadio());
  const std::string label = LabelOf(bench);
  std::string ini = "[SERIAL INTERFACE]\r\nCOMPORT=" + (bench.Dir() / "radio").string() + "\r\nSTOP ON ERRORS=1\r\n";
  std::vector<std::string> args{"identify"};
  if (GetParam() == Wire::Udp) {
    const std::size_t colon = label.rfind(':');
    ini += "[ETHERNET INTERFACE]\r\nIP ADDRESS=" + label.substr(0, colon) + "\r\nUDP PORT=" + label.substr(colon + 1) +
           "\r\n[ACTIVE INTERFACE]\r\nETHERNET=1\r\nSERIAL=0\r\n";
    args.insert(args.end(), {"--bind", kProgramAddress});
  }
  bench.Write("update.ini", ini);
  const FlashRun run = bench.Flash(args, false, 20s);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(StartsWith(run.out, "Radio:           " + label + "\nModel:           720 Merrow 720\n")) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.comms.sent, std::vector<std::string>{kVersionQuery});
  EXPECT_EQ(bench.StopRadio(), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, CliIdentify, ::testing::Values(Wire::Pty, Wire::Udp),
                         [](const auto& info) { return LinkName(info.param); });

// Replies that only look like a version reply (digits beyond any number,
// words where the numbers go) name no radio: the question is asked again
// after the radio's silence, and the real answer is the one reported. The
// test plays the radio on a pseudo-terminal; the three runs go side by side.
TEST(CliIdentifyLookAlike, IsNoVersionReplyAndTheQuestionGoesAgain) {
  struct Case {
    std::string reply;
    PtyPair pty;
    std::unique_ptr<Bench> bench = std::make_unique<Bench>(Wire::Pty);
    std::unique_ptr<ChildProcess> run;
  };
  std::vector<std::unique_ptr<Case>> cases;
  for (const char* reply :
       {"VER 99999999999999999999999 720\r", "VER 1234 7200000000000000000000000000\r", "VERSION 1.2.3\r"}) {
    auto c = std::make_unique<Case>();
    c->reply = reply;
    ASSERT_TRUE(c->pty.IsOpen()) << c->pty.Error();
    c->run = c->bench->StartFlash({"identify", "--port", c->pty.SlavePath()}, false);
    ASSERT_TRUE(c->run->Started());
    cases.push_back(std::move(c));
  }
  for (auto& c : cases) {
    ASSERT_EQ(c->pty.Read(3), "?V\r");
    c->pty.Write(c->reply);
  }
  // The radio has answered: 5 s of silence, and the question again.
  for (auto& c : cases) {
    ASSERT_EQ(c->pty.Read(3, 10000), "?V\r") << c->reply;
    c->pty.Write("VER 2005 781\r");
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c->reply);
    const FlashRun run = c->bench->Finish(*c->run, 20s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Report(c->pty.SlavePath(), {"Model:           781 Sarnex 2 781", "DSP version:     2.005",
                                                   "Extended memory: no", "Takes files:     781*.ruf"}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.comms.sent, (std::vector<std::string>{kVersionQuery, kVersionQuery}));
    EXPECT_EQ(run.comms.received.size(), 2u);
  }
}

// A port that cannot be opened: exit 3 at once, the reason said once,
// nothing on standard output, nothing sent.
TEST(CliIdentifyWithoutRadio, APortThatCannotBeOpenedIsRefused) {
  Bench bench(Wire::Pty);
  const FlashRun run = bench.Flash({"identify", "--port", "./no-radio"}, false, 20s);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(StartsWith(run.err, "Unable to open ./no-radio: No such file or directory")) << run.err;
  EXPECT_EQ(CountOf(run.err, "Unable to open"), 1) << run.err;
  EXPECT_EQ(CountOf(run.err, "\n"), 1) << run.err;
  EXPECT_TRUE(run.comms.sent.empty());
}

// A silent radio on both links, and on the serial line one whose every
// answer is line noise before its version (no answer that begins with
// "VER"; over UDP the noise is a datagram of its own, and the version
// stands), side by side: after the usual retries of the version query,
// exit 2 and what to check. The noisy radio keeps the response timer's
// retries going, 40 s in all.
// (A radio that answers only behind line noise fails the same way, after 40 s
// of queries: the session's tests run it on the test clock.)
TEST(CliIdentifyWithoutAnswer, SilenceIsACommunicationFailure) {
  struct Case {
    std::string what;
    std::unique_ptr<Bench> bench;
    std::unique_ptr<ChildProcess> run;
  };
  std::vector<Case> cases;
  for (Wire link : {Wire::Pty, Wire::Udp}) {
    Case c{LinkName(link), std::make_unique<Bench>(link), nullptr};
    ASSERT_TRUE(c.bench->StartRadio({"--silent"}));
    c.run = c.bench->StartFlash({"identify"});
    ASSERT_TRUE(c.run->Started());
    cases.push_back(std::move(c));
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FlashRun run = c.bench->Finish(*c.run, 60s);
    ASSERT_TRUE(run.status.has_value()) << "ruf-flash still running";
    EXPECT_EQ(*run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "No answer from the radio on " + LabelOf(*c.bench) +
                           " that reads as its version: check that it is on, the cable or network, the port and, "
                           "over UDP, the address, port and passcode.\n");
    ASSERT_FALSE(run.comms.sent.empty());
    for (const std::string& sent : run.comms.sent) EXPECT_EQ(sent, kVersionQuery);
    c.bench->AwaitRadioLogEnding(run.comms);
    EXPECT_EQ(c.bench->StopRadio(), 0);
  }
}

}  // namespace
