// SPDX-License-Identifier: GPL-3.0-or-later
// Every command and reply in "comms.txt", byte for byte, and the commands
// that go out when the traffic log cannot be written.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/session_rig.h"
#include "support/text_count.h"

namespace {

// "comms.txt" must match what a text-mode file of the Windows program held:
// every "\n" becomes CR LF, so a received-data line (its text ends in "\r")
// ends CR CR LF. The test loop's clock reads 13:05:09.042 UTC at the start.
TEST(TrafficLog, LinesAreByteForByte) {
  SessionRig r;
  r.Start("720-x.ruf", ":03001000010203E7\r\n:00000001FF\r\n", Mode::Verify);
  r.loop.Advance(1958);  // before the 5000 ms response timer
  r.Reply("VER 1234 720\r");
  r.Reply("HUH\r");
  r.Reply("READY\r");
  r.Reply(":E7\r");

  EXPECT_EQ(r.TrafficLog(),
            "Log File Begin\r\n"
            "13:05:09:0042 R< 3f 56 0d \r\n"
            "13:05:11:0000[[Serial Receive  56 45 52 20 31 32 33 34 20 37 32 30 0D ]]\r\n"
            "13:05:11:0000 R> 56 45 52 20 31 32 33 34 20 37 32 30 0D \r\r\n"
            "13:05:11:0000 R< 5a 5a 0d \r\n"
            "13:05:11:0000[[Serial Receive  48 55 48 0D ]]\r\n"
            "13:05:11:0000 R> 48 55 48 0D \r\r\n"
            "13:05:11:0000[[serial response parser  I didn't understand the response ]]\r\n"
            "13:05:11:0000[[Serial Receive  52 45 41 44 59 0D ]]\r\n"
            "13:05:11:0000 R> 52 45 41 44 59 0D \r\r\n"
            "13:05:11:0000 R< 56 03 00 10 00 01 02 03 e7 0d \r\n"
            "13:05:11:0000[[Serial Receive  3A 45 37 0D ]]\r\n"
            "13:05:11:0000 R> 3A 45 37 0D \r\r\n"
            "13:05:11:0000[[End of Processing 0 Checksum Errors Encountered. Total time 2 Seconds]]\r\n"
            "13:05:11:0000[[END OF ACTION FailureFlag=0 Total Errors=0]]\r\n");
}

// A front end that shows the traffic as it goes (ruf-flash -v) gets each
// command and reply as the trace has it, without its line end, and nothing
// of a late reply once the operation is over.
TEST(TrafficLog, EachCommandAndReplyIsHandedOnAsTheTraceHasIt) {
  SessionRig r;
  r.StartFirstRecord();
  r.Reply(":E7\r");
  r.Reply(":CE\r");
  ASSERT_EQ(r.Outcomes(), std::vector<std::string>{"program succeeded"});
  r.Reply(":CE\r");
  std::vector<std::string> traced;
  std::istringstream log(r.TrafficLog());
  for (std::string line; std::getline(log, line);) {
    if (line.find(" R< ") == std::string::npos && line.find(" R> ") == std::string::npos) continue;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    traced.push_back(line);
  }
  EXPECT_EQ(traced.size(), 8u);  // the version query, the start command and two records, each with its answer
  EXPECT_EQ(r.seen.traffic, traced);
}

// Each operation's traffic log starts anew; the one of an operation that
// ended without the end of its file is closed first.
TEST(TrafficLog, EveryOperationStartsItAnew) {
  SessionRig r;
  r.Start("720-x.ruf", kTwoRecords);
  r.Reply("VER 1234 740\r");  // refused: the log stays open until the next start
  r.Start("720-x.ruf", kTwoRecords);
  EXPECT_EQ(r.TrafficLog(), "Log File Begin\r\n13:05:09:0042 R< 3f 56 0d \r\n");
}

// A trace that cannot be created or written is said once in the log; the
// operation goes on, and a symbolic link in the trace's place is never
// followed into another file.
TEST(TrafficLog, ALogThatCannotBeWrittenIsSaidOnceAndStopsNoCommand) {
  TempDir dir;
  const std::string elsewhere = dir.Write("precious.txt", "keep me");
  std::filesystem::create_symlink(elsewhere, dir.path() / "link.txt");
  const struct {
    const char* name;
    std::string path;
    const char* says;
  } cases[] = {
      {"no such folder", dir / "missing/comms.txt", "cannot be created: No such file or directory"},
      {"a symbolic link", dir / "link.txt", "cannot be created: Too many levels of symbolic links"},
      {"a full disk", "/dev/full", "cannot be written: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestLoop loop;
    FakeLink serial(LinkKind::Serial), udp(LinkKind::Udp);
    RecordingObserver seen;
    FlashSession session(loop, serial, udp, seen, c.path);
    FlashRequest request;
    request.filePath = dir.Write("720-x.ruf", kTwoRecords);
    ASSERT_TRUE(session.Start(request));
    serial.Deliver("VER 1234 720\r");
    serial.Deliver("READY\r");
    EXPECT_EQ(serial.sent.size(), 3u);
    EXPECT_EQ(CountOf(seen.log, " The traffic log "), 1) << seen.log;
    EXPECT_NE(seen.log.find(c.says), std::string::npos) << seen.log;
    // The traffic is still shown as it goes: three commands, two replies.
    EXPECT_EQ(seen.traffic.size(), 5u);
  }
  EXPECT_EQ(ReadFileBytes(elsewhere), "keep me");
}

}  // namespace
