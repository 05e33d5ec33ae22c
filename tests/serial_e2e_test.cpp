// SPDX-License-Identifier: GPL-3.0-or-later
// A whole operation over a pseudo-terminal against the radio-sim program: the
// real serial link, the flash session on the test loop, and a simulated radio
// that keeps what it is sent and dumps its flash when told to stop.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/flash_session.h"
#include "links/serial/serial_link.h"
#include "links/udp/udp_link.h"
#include "support/expected_image.h"
#include "support/radio_sim_process.h"
#include "support/session_rig.h"
#include "support/temp_files.h"
#include "support/test_loop.h"

namespace {

TEST(SerialEndToEnd, ProgramThenVerifyLeavesTheFilesDataInTheRadiosFlash) {
  if (!RadioSimProcess::IsBuilt()) GTEST_SKIP() << "radio-sim is not built at " << RadioSimProcess::ProgramPath();
  const std::string sample = FLASH_SOURCE_DIR "/samples/720-demo.ruf";
  const std::string expectedImage = ExpectedFlashImage(sample);
  ASSERT_FALSE(expectedImage.empty()) << sample;

  TempDir dir;
  const std::string link = dir / "radio";
  const std::string dump = dir / "flash.bin";
  RadioSimProcess radio;
  ASSERT_TRUE(radio.Start({"--pty", link, "--dump", dump}, kStartGuard));

  // Declared after the radio, so the port closes before radio-sim is stopped
  // for good.
  TestLoop loop;
  SerialLink serial(loop);
  UdpLink udp(loop);
  RecordingObserver seen;
  FlashSession session(loop, serial, udp, seen, dir / "comms.txt");
  FlashRequest request;
  request.filePath = sample;
  request.link.serialPort = link;
  const auto trace = [&] { return ReadFileBytes(dir / "comms.txt"); };

  ASSERT_TRUE(session.Start(request));
  ASSERT_TRUE(loop.WaitUntil([&] { return !session.IsRunning(); }, kOperationGuard)) << trace();
  ASSERT_EQ(seen.results.size(), 1u);
  EXPECT_EQ(Describe(seen.results[0]), "program succeeded") << trace();

  request.mode = Mode::Verify;
  ASSERT_TRUE(session.Start(request));
  ASSERT_TRUE(loop.WaitUntil([&] { return !session.IsRunning(); }, kOperationGuard)) << trace();
  ASSERT_EQ(seen.results.size(), 2u);
  EXPECT_EQ(Describe(seen.results[1]), "verify succeeded") << trace();

  // radio-sim writes its flash when it is told to stop.
  ASSERT_EQ(radio.Stop(kStartGuard), std::optional<int>(0));
  const std::string image = ReadFileBytes(dump);
  ASSERT_EQ(image.size(), expectedImage.size());
  EXPECT_TRUE(image == expectedImage) << "the dumped flash differs from the file's data";
}

}  // namespace
