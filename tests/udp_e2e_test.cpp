// SPDX-License-Identifier: GPL-3.0-or-later
// A whole operation over UDP on the loopback against the radio-sim program:
// the real socket on 127.0.0.1, the simulated radio on 127.0.0.2 with the same
// port, errors checked. Programming then verifying a sample file must leave
// the radio's flash holding exactly the file's data.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/flash_session.h"
#include "links/udp/udp_link.h"
#include "support/expected_image.h"
#include "support/fake_link.h"
#include "support/loopback_udp.h"
#include "support/radio_sim_process.h"
#include "support/session_rig.h"
#include "support/temp_files.h"
#include "support/test_loop.h"

namespace {

constexpr int kRadioPasscode = 4660;
// Guards against a hang, not measures of speed: the radio is a real process.

int CountLines(const std::string& text, std::string_view marker) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(marker) != std::string::npos) ++n;
  return n;
}

TEST(UdpEndToEnd, ProgramThenVerifyOverUdpLeavesTheFilesDataInFlash) {
  if (!RadioSimProcess::IsBuilt()) GTEST_SKIP() << "radio-sim is not built at " << RadioSimProcess::ProgramPath();
  TempDir dir;
  const std::string dump = dir / "flash.bin";
  const std::string commandLog = dir / "commands.txt";

  // The radio takes a free port on its address; the program binds the same
  // port on its own, so that port must be free there too.
  RadioSimProcess radio;
  int port = 0;
  for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
    if (radio.Running()) radio.Stop(kStartGuard);
    ASSERT_TRUE(radio.Start({"--udp", std::string(kRadioAddress) + ":0", "--passcode", std::to_string(kRadioPasscode),
                             "--model", "720", "--dump", dump, "--log", commandLog},
                            kStartGuard));
    const std::string prefix = std::string("radio-sim ready: udp ") + kRadioAddress + ":";
    const std::string& ready = radio.ReadyLine();
    ASSERT_EQ(ready.rfind(prefix, 0), 0u) << ready;
    const int candidate = std::atoi(ready.c_str() + prefix.size());
    if (candidate > 0 && PortFree(kProgramAddress, candidate)) port = candidate;
  }
  ASSERT_NE(port, 0) << "no port free on both loopback addresses";

  TestLoop loop;
  FakeLink serial(LinkKind::Serial);
  UdpLink udp(loop);
  RecordingObserver seen;
  FlashSession session(loop, serial, udp, seen, dir / "comms.txt");
  FlashRequest request;
  request.link = LoopbackUdp(port, kRadioPasscode);
  const std::string rufPath = FLASH_SOURCE_DIR "/samples/720-demo.ruf";
  request.filePath = rufPath;

  ASSERT_TRUE(session.Start(request)) << seen.log;
  ASSERT_TRUE(loop.WaitUntil([&] { return !seen.results.empty(); }, kOperationGuard)) << seen.log;
  const std::string programTrace = ReadFileBytes(dir / "comms.txt");
  request.mode = Mode::Verify;
  ASSERT_TRUE(session.Start(request)) << seen.log;
  ASSERT_TRUE(loop.WaitUntil([&] { return seen.results.size() == 2; }, kOperationGuard)) << seen.log;
  const std::string verifyTrace = ReadFileBytes(dir / "comms.txt");

  ASSERT_EQ(seen.results.size(), 2u);
  EXPECT_EQ(Describe(seen.results[0]), "program succeeded");
  EXPECT_EQ(Describe(seen.results[1]), "verify succeeded");
  EXPECT_TRUE(seen.messages.empty());
  EXPECT_NE(verifyTrace.find("FailureFlag=0 Total Errors=0"), std::string::npos) << verifyTrace;

  ASSERT_EQ(radio.Stop(kStartGuard), 0);
  // The radio ignores a datagram with another passcode: every command sent
  // (one traffic-log line each) was one that it took.
  const int sent = CountLines(programTrace, " R< ") + CountLines(verifyTrace, " R< ");
  EXPECT_GT(sent, 57);
  EXPECT_EQ(CountLines(ReadFileBytes(commandLog), ""), sent);

  const std::string expected = ExpectedFlashImage(rufPath);
  ASSERT_FALSE(expected.empty());
  const std::string flash = ReadFileBytes(dump);
  EXPECT_EQ(flash.size(), expected.size());
  EXPECT_TRUE(flash == expected) << "the flash differs from the file's data";
}

}  // namespace
