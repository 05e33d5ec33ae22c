// SPDX-License-Identifier: GPL-3.0-or-later
// The end of an operation: the summary in the log and the traffic log, the
// close of the link and the file, and the one result reported.

#include <gtest/gtest.h>

#include <functional>

#include "settings/settings.h"
#include "support/session_rig.h"
#include "support/text_count.h"

namespace {

constexpr const char* kDataB = "42 03 00 10 00 01 02 03 E7 0D";

TEST(Outcome, CleanProgramRunEndsWithSummaryEventsAndSuccess) {
  SessionRig r;
  r.Start("720-x.ruf", ":03001000010203E7\r\n:00000001FF\r\n");
  r.PassIdentification();
  ASSERT_EQ(r.TakeSent(), (std::vector<std::string>{"3F 56 0D", "5A 5A 0D", kDataB}));
  r.loop.Advance(3000);
  r.Reply(":E7\r");

  const std::string tail =
      " End Of Code Processing, Please Standby!\r\n"
      "2 Lines Processed in 3 Seconds\r\n"
      " Close Communications Port\r\n"
      " Close File\r\n";
  ASSERT_GE(r.seen.log.size(), tail.size());
  EXPECT_EQ(r.seen.log.substr(r.seen.log.size() - tail.size()), tail);
  const std::string events =
      "13:05:12:0042[[End of Processing 0 Checksum Errors Encountered. Total time 3 Seconds]]\r\n"
      "13:05:12:0042[[END OF ACTION FailureFlag=0 Total Errors=0]]\r\n";
  const std::string log = r.TrafficLog();
  ASSERT_GE(log.size(), events.size());
  EXPECT_EQ(log.substr(log.size() - events.size()), events);

  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"program succeeded"});
  EXPECT_EQ(r.seen.panes[0], "");
  EXPECT_FALSE(r.loop.NextDue());
  EXPECT_EQ(r.serial.endings, 1);  // the link is told; a serial port stays open until the next operation
  EXPECT_TRUE(r.TakeSent().empty());
}

TEST(Outcome, VerifyWithExhaustedRetriesFails) {
  SessionRig r;
  r.Start("720-x.ruf", ":03001000010203E7\r\n:00000001FF\r\n", Mode::Verify);
  r.PassIdentification();
  for (int i = 0; i < 4; ++i) {
    r.Reply(":00\r");
    r.Settle();
  }
  EXPECT_EQ(CountOf(r.TrafficLog(), "R< 56 03 00 10 00 01 02 03 e7 0d"), 4);
  EXPECT_NE(r.TrafficLog().find("[[END OF ACTION FailureFlag=1 Total Errors=1]]\r\n"), std::string::npos);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"verify failed"});
}

// Success needs both counts clean; with the answers unexamined nothing can be
// judged, and only exactly 1 means unexamined.
TEST(Outcome, ResultByModeAndErrors) {
  const std::string damaged = ":03001000010203E8\r\n:00000001FF\r\n";  // the file's own checksum error
  const std::string sound = ":03001000010203E7\r\n:00000001FF\r\n";
  const struct {
    std::int32_t stopOnErrors;
    Mode mode;
    const std::string* file;
    const char* echo;
    const char* outcome;
  } cases[] = {
      {0, Mode::Program, &sound, ":E7\r", "program succeeded"},
      {0, Mode::Verify, &sound, ":E7\r", "verify succeeded"},
      {0, Mode::Test, &damaged, ":E8\r", "test failed"},  // the flag alone fails it
      {0, Mode::Test, &sound, ":E7\r", "test done"},
      {1, Mode::Program, &sound, "?", "not judged"},
      {1, Mode::Verify, &sound, "?", "refused"},  // comparing means nothing with the answers unexamined
      {1, Mode::Test, &sound, "?", "not judged"},
      {2, Mode::Program, &sound, ":E7\r", "program succeeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stop on errors " << c.stopOnErrors << ", " << c.outcome);
    SessionRig r;
    r.request.errorChecking = ErrorCheckingOf(c.stopOnErrors);
    r.Start("720-x.ruf", *c.file, c.mode);
    if (c.stopOnErrors == 1 || c.mode == Mode::Test)
      r.Reply("?\r");
    else
      r.PassIdentification();
    r.Reply(c.echo);
    EXPECT_EQ(r.Outcomes(), std::vector<std::string>{c.outcome});
  }
}

// Whether anything that writes reached the radio decides what a
// communication failure says of it: its flash is as it was until an erase,
// or an update's record, went out.
TEST(Outcome, TheResultSaysWhetherTheFlashWasTouched) {
  const std::string erased = "#E010203\r\n" + std::string(kTwoRecords);
  const struct {
    const char* what;
    Mode mode;
    std::string file;
    std::vector<const char*> replies;  // then the radio is silent
    LeftInRadio left;
  } cases[] = {
      {"silent from the start", Mode::Program, std::string(kTwoRecords), {}, LeftInRadio::AsItWas},
      {"silent after the start command",
       Mode::Program,
       std::string(kTwoRecords),
       {"VER 1234 720\r"},
       LeftInRadio::AsItWas},
      {"silent after the erase", Mode::Program, erased, {"VER 1234 720\r", "READY\r"}, LeftInRadio::PartlyProgrammed},
      {"silent after the first record",
       Mode::Program,
       std::string(kTwoRecords),
       {"VER 1234 720\r", "READY\r"},
       LeftInRadio::PartlyProgrammed},
      {"a verify writes nothing",
       Mode::Verify,
       std::string(kTwoRecords),
       {"VER 1234 720\r", "READY\r", ":E7\r"},
       LeftInRadio::AsItWas},
      {"a test run's erase", Mode::Test, erased, {"?\r"}, LeftInRadio::Erased},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SessionRig r;
    r.Start("720-x.ruf", c.file, c.mode);
    for (const char* reply : c.replies) r.Reply(reply);
    r.loop.Advance(400000);
    ASSERT_EQ(r.seen.results.size(), 1u);
    EXPECT_EQ(r.seen.results[0].outcome, Outcome::CommFailure);
    EXPECT_EQ(r.seen.results[0].left, c.left);
  }
}

// A test run sends a damaged file as it is, and fails for it: the result
// names the first damaged line, in the words of the file check.
TEST(Outcome, ATestRunOfADamagedFileNamesItsFirstDamagedLine) {
  const struct {
    std::string file;
    std::string fault;
  } cases[] = {
      {":03001000010203E7\r\n:03001000010203E8\r\n:00000001FF\r\n",
       "The file is damaged: line 2, an Intel-HEX data record, has a checksum error (computed E7, file E8)."},
      {"#EXYZ\r\n:0300100001020GE7\r\n:03001000010203E8\r\n:00000001FF\r\n",
       "The file is damaged: line 1 is an erase directive whose bytes are not hexadecimal digits; it has 3 problems "
       "in all."},
      {":03001000010203E7\r\n:00000001FF\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SessionRig r;
    r.Start("720-x.ruf", c.file, Mode::Test);
    for (int i = 0; i < 8 && r.seen.results.empty(); ++i) r.Reply("?\r");
    ASSERT_EQ(r.seen.results.size(), 1u);
    EXPECT_EQ(r.seen.results[0].failed, !c.fault.empty());
    EXPECT_EQ(r.seen.results[0].fileFault, c.fault);
  }
}

TEST(Outcome, CommunicationFailureBeepsAndEmptiesThePane) {
  SessionRig r;
  r.StartFirstRecord();
  r.seen.panes[0] = "7 of 9 Lines Processed";
  r.loop.Advance(40000);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"comm failure"});
  EXPECT_EQ(r.seen.beeps, 1);
  EXPECT_EQ(r.seen.panes[0], "");
}

}  // namespace

namespace {

// Every way an operation ends names its cause, with the details a script
// acts on; the exit status and the window's words follow from it.
TEST(Outcome, EveryEndingNamesItsCause) {
  const std::string sound(kTwoRecords);
  const std::string damaged = ":03001000010203E8\r\n:00000001FF\r\n";
  // The first record answered wrong until it is given up; the second right.
  const auto givenUp = [](SessionRig& r) {
    r.PassIdentification();
    for (int i = 0; i < 4; ++i) {
      r.Reply(":00\r");
      r.Settle();
    }
    r.Reply(":CE\r");
  };
  const struct {
    const char* what;
    Mode mode;
    std::int32_t stopOnErrors;
    const char* fileName;
    std::string file;
    std::function<void(SessionRig&)> run;
    EndCause cause;
    std::string detailPart;  // a part of the detail; empty: none
  } cases[] = {
      {"completed", Mode::Program, 0, "720-x.ruf", sound,
       [](SessionRig& r) {
         r.PassIdentification();
         r.Reply(":E7\r");
         r.Settle();
         r.Reply(":CE\r");
       },
       EndCause::Completed, ""},
      {"no file", Mode::Program, 0, "", sound, [](SessionRig&) {}, EndCause::FileRefused, "cannot be opened"},
      {"port that will not open", Mode::Program, 0, "720-x.ruf", sound, nullptr, EndCause::LinkNotOpened, "busy"},
      {"another model", Mode::Program, 0, "740-x.ruf", sound, [](SessionRig& r) { r.Reply("VER 1234 720\r"); },
       EndCause::OtherModel, ""},
      {"an unknown model", Mode::Program, 0, "720-x.ruf", sound, [](SessionRig& r) { r.Reply("VER 1234 999\r"); },
       EndCause::UnknownModel, ""},
      {"slot not chosen", Mode::Program, 0, "720-x.ruf", sound,
       [](SessionRig& r) {
         r.Reply("VER-1234 720\r");
         r.session.CancelSlot();
       },
       EndCause::SlotNotChosen, ""},
      {"no version reply", Mode::Program, 0, "720-x.ruf", sound, [](SessionRig& r) { r.loop.Advance(400000); },
       EndCause::NoVersionReply, ""},
      {"silent after the start command", Mode::Program, 0, "720-x.ruf", sound,
       [](SessionRig& r) {
         r.Reply("VER 1234 720\r");
         r.loop.Advance(400000);
       },
       EndCause::RadioSilent, ""},
      {"restarted", Mode::Program, 0, "720-x.ruf", sound,
       [](SessionRig& r) {
         r.PassIdentification();
         r.loop.Advance(2000);
         r.Reply("VER 1234 720\r");
       },
       EndCause::RadioRestarted, "restarted"},
      {"link lost", Mode::Program, 0, "720-x.ruf", sound,
       [](SessionRig& r) {
         r.PassIdentification();
         r.serial.Lose(std::make_error_code(std::errc::no_such_device));
       },
       EndCause::LinkLost, "No such device"},
      {"records given up", Mode::Program, 0, "720-x.ruf", sound, givenUp, EndCause::RecordsGivenUp, ""},
      {"flash differs", Mode::Verify, 0, "720-x.ruf", sound, givenUp, EndCause::FlashDiffers, ""},
      {"a test run of a damaged file", Mode::Test, 0, "720-x.ruf", damaged,
       [](SessionRig& r) {
         r.Reply("?\r");
         r.Reply("?\r");
       },
       EndCause::FileFailed, "damaged"},
      {"a test run", Mode::Test, 0, "720-x.ruf", sound,
       [](SessionRig& r) {
         for (int i = 0; i < 3; ++i) r.Reply("?\r");
       },
       EndCause::TestRun, ""},
      {"errors ignored", Mode::Program, 1, "720-x.ruf", sound,
       [](SessionRig& r) {
         for (int i = 0; i < 3; ++i) r.Reply("?\r");
       },
       EndCause::ErrorsIgnored, ""},
      {"interrupted", Mode::Program, 0, "720-x.ruf", sound,
       [](SessionRig& r) {
         r.PassIdentification();
         r.session.Abort("Interrupted by the user");
       },
       EndCause::Interrupted, "Interrupted by the user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SessionRig r;
    r.request.errorChecking = ErrorCheckingOf(c.stopOnErrors);
    if (!c.run)
      r.serial.openError = {LinkOpenError::Step::OpenPort, std::make_error_code(std::errc::device_or_resource_busy)};
    if (*c.fileName) {
      r.Start(c.fileName, c.file, c.mode);
    } else {
      r.request.mode = c.mode;
      r.request.filePath = (r.dir.path() / "720-missing.ruf").string();
      r.session.Start(r.request);
    }
    if (c.run) c.run(r);
    ASSERT_EQ(r.seen.results.size(), 1u) << r.seen.log;
    const SessionResult& result = r.seen.results[0];
    EXPECT_EQ(result.cause, c.cause) << static_cast<int>(result.cause);
    if (c.detailPart.empty())
      EXPECT_EQ(result.causeDetail, "");
    else
      EXPECT_NE(result.causeDetail.find(c.detailPart), std::string::npos) << result.causeDetail;
    if (c.cause == EndCause::RadioSilent) {
      EXPECT_EQ(result.silentLine, 0);  // the start command, before the file's first line
      EXPECT_EQ(result.tries, kMaxTimeoutRetries + 2);
      // Each resend was said as it went, counted up to the last.
      ASSERT_EQ(r.seen.silences.size(), static_cast<std::size_t>(kMaxTimeoutRetries + 1));
      EXPECT_EQ(r.seen.silences.front(), std::make_pair(2, kPeriodsUntilSilenceFails));
      EXPECT_EQ(r.seen.silences.back(), std::make_pair(kPeriodsUntilSilenceFails, kPeriodsUntilSilenceFails));
    }
  }
}

// An update asked to be read back goes on, once it has succeeded, into a
// verify of the same file from a new version query: one operation, two
// starts, one result, one trace. An update that failed is not read back.
TEST(Outcome, AnUpdateReadBackIsOneOperationInTwoHalves) {
  const auto sendFile = [](SessionRig& r, const char* secondEcho) {
    r.PassIdentification();
    r.Reply(":E7\r");
    r.Settle();
    r.Reply(secondEcho);
  };
  {
    SessionRig r;
    r.request.verifyAfterProgram = true;
    r.Start("720-x.ruf", kTwoRecords);
    sendFile(r, ":CE\r");
    EXPECT_TRUE(r.seen.results.empty()) << "the update's half ended the operation";
    r.loop.Advance(1);
    ASSERT_EQ(r.seen.started.size(), 2u);
    EXPECT_EQ(r.seen.started[1].operation, r.seen.started[0].operation);
    EXPECT_EQ(r.seen.started[1].mode, Mode::Verify);
    EXPECT_TRUE(r.seen.started[1].followsProgram);
    EXPECT_EQ(r.LastSent(), "?V\r");
    EXPECT_TRUE(r.session.IsRunning());
    EXPECT_FALSE(r.session.IsRewritingFlash()) << "stopping a read-back needs no question";
    EXPECT_EQ(r.session.WhatStoppingLeaves(), LeftInRadio::Programmed);
    sendFile(r, ":CE\r");
    EXPECT_EQ(r.LastSent()[0], 'V');  // the verify's own records
    ASSERT_EQ(r.seen.results.size(), 1u);
    const SessionResult& result = r.seen.results[0];
    EXPECT_TRUE(result.Succeeded());
    EXPECT_TRUE(result.followsProgram);
    EXPECT_EQ(result.mode, Mode::Verify);
    EXPECT_EQ(result.cause, EndCause::Completed);
    // The verify's trace follows the update's in the one file.
    const std::string trace = r.TrafficLog();
    EXPECT_EQ(trace.find("Log File Begin"), 0u);
    EXPECT_NE(trace.find("Log File Begin", 1), std::string::npos) << trace;
  }
  {
    // A link that repeated an answer of the update is taken to repeat the
    // read-back's from its start.
    SessionRig r;
    r.request.verifyAfterProgram = true;
    r.Start("720-x.ruf", kTwoRecords);
    r.PassIdentification();
    r.Reply(":E7\r");
    r.Reply(":E7\r");  // a copy, while the second record awaits its own answer
    r.Reply(":CE\r");
    ASSERT_TRUE(r.session.LinkHasShownCopies());
    r.loop.Advance(100);
    ASSERT_EQ(r.seen.started.size(), 2u);
    EXPECT_TRUE(r.session.LinkHasShownCopies());
  }
  {
    SessionRig r;
    r.request.verifyAfterProgram = true;
    r.Start("720-x.ruf", kTwoRecords);
    r.PassIdentification();
    for (int i = 0; i < 4; ++i) {
      r.Reply(":00\r");
      r.Settle();
    }
    r.Reply(":CE\r");
    r.loop.Advance(1);
    EXPECT_EQ(r.seen.started.size(), 1u);
    ASSERT_EQ(r.seen.results.size(), 1u);
    EXPECT_EQ(r.seen.results[0].cause, EndCause::RecordsGivenUp);
    EXPECT_FALSE(r.seen.results[0].followsProgram);
  }
}

}  // namespace
