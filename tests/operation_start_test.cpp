// SPDX-License-Identifier: GPL-3.0-or-later
// The start of an operation: the banner, the model number from the file's
// name, the data-line count, the link and the version query.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "ruf/ruf_survey.h"
#include "settings/settings.h"
#include "support/session_rig.h"

namespace {

constexpr const char* kRecord = ":03001000010203E7\r\n:00000001FF\r\n";

TEST(OperationStart, SendsTheVersionQuery) {
  SessionRig r;
  r.loop.Advance(7000);
  r.seen.log = "left over from before";
  r.request.link.serialPort = "/dev/ttyUSB7";
  ASSERT_TRUE(r.Start("720-x.ruf", kRecord));

  EXPECT_EQ(r.seen.log.find("left over"), std::string::npos);
  ASSERT_EQ(r.serial.opens.size(), 1u);
  EXPECT_EQ(r.serial.opens[0].serialPort, "/dev/ttyUSB7");
  EXPECT_TRUE(r.udp.opens.empty());
  EXPECT_EQ(r.TakeSent(), std::vector<std::string>{"3F 56 0D"});
  EXPECT_EQ(r.loop.NextDue(), 12000);  // the response timer, 5 s; the version reply's runs 10 s
  EXPECT_EQ(r.TrafficLog(), "Log File Begin\r\n13:05:16:0042 R< 3f 56 0d \r\n");
  EXPECT_NE(r.seen.log.find(" 2 total data lines in file.\r\nUsing Serial Interface \r\n"), std::string::npos);
  EXPECT_TRUE(r.session.IsRunning());

  // Silent for 10 s: the version reply's timer ends it, before the response
  // timer's retries would.
  r.loop.Advance(9999);
  EXPECT_TRUE(r.session.IsRunning());
  r.loop.Advance(1);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"comm failure"});
  EXPECT_EQ(r.serial.discards, 1);
}

TEST(OperationStart, BannerForEachMode) {
  const std::string ignoreBanner =
      "\r\n *** Detected Command Line Switch to Ignore Radio Responses and Errors *** \r\n";
  const struct {
    const char* name;
    Mode mode;
    std::int32_t stopOnErrors;
    const char* patience;
  } cases[] = {
      {"program", Mode::Program, 0, " Please be patient while your radio is being updated."},
      {"verify", Mode::Verify, 0, " Please be patient while your radio is being verified."},
      {"test", Mode::Test, 0, ""},
      {"program, errors ignored", Mode::Program, 1, " Please be patient while your radio is being updated."},
      {"program, STOP ON ERRORS 2", Mode::Program, 2, " Please be patient while your radio is being updated."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig r;
    r.request.errorChecking = ErrorCheckingOf(c.stopOnErrors);
    r.Start("720-x.ruf", kRecord, c.mode);
    const std::string expected = (c.stopOnErrors == 1 ? ignoreBanner : "") + "\r\n Flash Rom Update File - " +
                                 r.request.filePath + "\r\n\r\n" + c.patience +
                                 "\r\n\r\n 2 total data lines in file.\r\n";
    EXPECT_EQ(r.seen.log.substr(0, expected.size()), expected);
  }
}

TEST(OperationStart, ModelNumberFromTheFileName) {
  const struct {
    const char* name;
    std::int32_t model;
  } cases[] = {{"720abc.ruf", 720}, {"7.ruf", 7},     {"x720.ruf", 0},     {"  7x.ruf", 7},
               {"72015.ruf", 720},  {"-12.ruf", -12}, {"/a/720/x.ruf", 0}, {"/a/b/720x.ruf", 720}};
  for (const auto& c : cases) EXPECT_EQ(ModelFromFileName(c.name), c.model) << c.name;
  // The model of the name is the one the radio must be.
  SessionRig r;
  r.Start("720abc.ruf", kRecord);
  r.Reply("VER 1234 720\r");
  EXPECT_EQ(r.LastSent(), "ZZ\r");
}

// A carriage return, a line feed or both end a line, and a line is one line
// however long it is.
TEST(OperationStart, DataLineCount) {
  const struct {
    const char* name;
    std::string file;
    std::int32_t count;
  } cases[] = {
      {"mixed file",
       ":03001000010203E7\r\n:00000001FF\r\n:02000002F0000C\r\nS30800001000AABBCCB6\r\n"
       "S00600004844521B\r\nS70500000000FA\r\n; comment\r\n#V100 1.0\r\n\r\n",
       6},
      {"empty file", "", 0},
      {"line ends CR LF, LF and CR", ":03001000010203E7\r\n:03001000010203E7\n:03001000010203E7\r:00000001FF", 4},
      {"a lone CR between two records", ":02000002F0000C\r:03001000010203E7\r\n", 2},
      {"LF CR is two line ends", ":03001000010203E7\n\r:00000001FF\n", 2},
      {"a line of 300 characters is one line", ":" + std::string(253, '0') + ":" + std::string(44, '0') + "\r\n", 1},
      {"last line a lone S", std::string(kRecord) + "S", 2},
      {"S then the byte 7",
       "S\x07"
       "0300\r\n",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig r;
    r.Start("720-x.ruf", c.file, Mode::Test);
    EXPECT_NE(r.seen.log.find(" " + std::to_string(c.count) + " total data lines in file.\r\n"), std::string::npos);
  }
}

// A new operation starts from nothing: errors, retries and what the radio
// said belong to the operation that had them.
TEST(OperationStart, EveryOperationStartsFresh) {
  SessionRig r;
  r.StartFirstRecord();
  for (int i = 0; i < 4; ++i) {  // the first record given up
    r.Reply(":00\r");
    r.Settle();
  }
  r.Reply(":CE\r");
  ASSERT_EQ(r.Outcomes(), std::vector<std::string>{"program failed"});
  r.StartFirstRecord();
  r.Reply(":E7\r");
  r.Reply(":CE\r");
  EXPECT_EQ(r.Outcomes(), (std::vector<std::string>{"program failed", "program succeeded"}));
}

// A start while an operation runs takes over: the one running ends as
// aborted, and the new one runs in its own mode.
TEST(OperationStart, NewOperationTakesOver) {
  SessionRig r;
  r.StartFirstRecord();
  r.Start("720-x.ruf", kTwoRecords, Mode::Verify);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"aborted"});
  EXPECT_EQ(r.LastSent(), "?V\r");
  r.PassIdentification();
  EXPECT_EQ(r.LastSent()[0], 'V');
  r.loop.Advance(4999);  // the earlier operation's timer is gone
  EXPECT_EQ(r.LastSent()[0], 'V');
}

TEST(OperationStart, FileThatCannotBeOpened) {
  SessionRig r;
  // A folder opens on Linux but holds no lines: it must not pass for an empty file.
  std::filesystem::create_directory(r.dir.path() / "720-folder.ruf");
  ::mkfifo((r.dir.path() / "720-fifo.ruf").c_str(), 0600);  // and a FIFO must not block the start
  const struct {
    const char* name;
    const char* reason;  // kept in the log
  } cases[] = {{"missing.ruf", "No such file or directory"},
               {"720-folder.ruf", "Is a directory"},
               {"720-fifo.ruf", "not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r.seen.messages.clear();
    r.seen.results.clear();
    r.request.filePath = (r.dir.path() / c.name).string();
    EXPECT_FALSE(r.session.Start(r.request));
    EXPECT_EQ(r.seen.messages, std::vector<std::string>{"Unable to open file"});
    EXPECT_NE(r.seen.log.find(" Flash Rom Update File - "), std::string::npos);
    EXPECT_NE(r.seen.log.find(std::string(" The file cannot be opened: ") + c.reason + "\r\n"), std::string::npos)
        << r.seen.log;
    EXPECT_EQ(r.seen.log.find("total data lines"), std::string::npos);
    EXPECT_TRUE(r.serial.opens.empty());
    EXPECT_TRUE(r.serial.sent.empty());
    EXPECT_FALSE(r.loop.NextDue());
    EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"refused"});
  }
}

// The trace is created anew at every start: a file being read that is the
// trace, by its name, a hard link or a symbolic one, would be destroyed. It
// is refused before the link opens, and stays as it was.
TEST(OperationStart, FileThatIsTheTraceIsRefusedAndKept) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    std::function<std::string(const SessionRig&)> make;  // the file's path, with the trace in place
  } cases[] = {
      {"named like the trace", [](const SessionRig& r) { return r.dir.Write("comms.txt", kRecord); }},
      {"a hard link to it",
       [](const SessionRig& r) {
         std::string file = r.dir.Write("720-x.ruf", kRecord);
         fs::create_hard_link(file, r.dir.path() / "comms.txt");
         return file;
       }},
      {"the trace a symbolic link to it",
       [](const SessionRig& r) {
         std::string file = r.dir.Write("720-x.ruf", kRecord);
         fs::create_symlink(file, r.dir.path() / "comms.txt");
         return file;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SessionRig r;
    r.request.filePath = c.make(r);
    EXPECT_FALSE(r.session.Start(r.request));
    const std::string trace = (r.dir.path() / "comms.txt").string();
    EXPECT_EQ(r.seen.messages,
              std::vector<std::string>{"The selected file " + r.request.filePath + " is the traffic log " + trace +
                                       ", which every operation writes anew: it would be destroyed. "
                                       "Rename the file, or move it to another folder. Nothing was "
                                       "sent to the radio."});
    EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"refused"});
    EXPECT_TRUE(r.serial.opens.empty());
    EXPECT_TRUE(r.serial.sent.empty());
    EXPECT_EQ(ReadFileBytes(r.request.filePath), kRecord);
  }
}

TEST(OperationStart, LinkThatCannotBeOpenedStopsAfterTheCount) {
  SessionRig r;
  r.request.link.kind = LinkKind::Udp;
  r.request.link.ipAddress = "radio.invalid";
  r.udp.openError = {LinkOpenError::Step::FindRadio, std::make_error_code(std::errc::host_unreachable)};
  EXPECT_FALSE(r.Start("720-x.ruf", kRecord));
  // The session words the link's failure: in the log, and in a message.
  const std::string reason = "Unable to find radio.invalid on the network: " +
                             std::make_error_code(std::errc::host_unreachable).message();
  EXPECT_NE(r.seen.log.find(" 2 total data lines in file.\r\nUsing Ethernet Interface \r\n " + reason + "\r\n"),
            std::string::npos)
      << r.seen.log;
  EXPECT_EQ(r.seen.messages, std::vector<std::string>{reason});
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"refused"});
  EXPECT_TRUE(r.udp.sent.empty());
  EXPECT_FALSE(r.loop.NextDue());
  EXPECT_FALSE(r.TrafficLogExists());
  EXPECT_FALSE(r.session.IsRunning());
}

}  // namespace
