// SPDX-License-Identifier: GPL-3.0-or-later
// How each reply of the radio steers an operation: on to the next line, the
// same line again, or nothing until the response timer decides.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/session_rig.h"
#include "support/text_count.h"

namespace {

TEST(ResponseParser, EchoedChecksumSendsTheNextRecord) {
  // Digits in either case, blanks before them, nothing read past two digits.
  for (const char* reply : {":E7\r", ":e7\r", ": E7\r", ":E70\r"}) {
    SCOPED_TRACE(reply);
    SessionRig r;
    r.StartFirstRecord();
    r.Reply(reply);
    EXPECT_EQ(r.LastSent(), kRecord2Command);
    r.Reply(":CE\r");
    EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"program succeeded"});
  }
}

TEST(ResponseParser, FourthMismatchGivesTheRecordUpAndFailsTheOperation) {
  SessionRig r;
  r.StartFirstRecord();
  const std::size_t firstSend = r.SentCount() - 1;
  for (int retry = 1; retry <= 3; ++retry) {
    r.Reply(":3B\r");
    r.Settle();
    EXPECT_EQ(r.LastSent(), kRecord1Command) << "mismatch " << retry;
  }
  EXPECT_EQ(r.SentCount(), firstSend + 4);
  EXPECT_EQ(r.seen.done, 1);  // the resends count once

  r.Reply(":3B\r");
  r.Settle();
  EXPECT_EQ(r.LastSent(), kRecord2Command);
  r.Reply(":CE\r");
  ASSERT_EQ(r.seen.results.size(), 1u);
  EXPECT_EQ(r.seen.results[0].checksumErrors, 1);
  EXPECT_TRUE(r.seen.results[0].failed);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"program failed"});
  EXPECT_NE(r.TrafficLog().find("FailureFlag=1 Total Errors=1"), std::string::npos);
}

// The retries of the second record start from nothing: one mismatch of the
// first record does not count against it.
TEST(ResponseParser, MismatchesAreCountedPerRecord) {
  SessionRig r;
  r.StartFirstRecord();
  r.Reply(":3B\r");
  r.Settle();
  r.Reply(":E7\r");
  for (int i = 0; i < 3; ++i) {
    r.Reply(":3B\r");
    r.Settle();
  }
  EXPECT_EQ(r.LastSent(), kRecord2Command);
  r.Reply(":CE\r");
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"program succeeded"});
}

TEST(ResponseParser, ColonWithoutDigitsConfirmsNothing) {
  // The second record repeats the first, so the checksum the radio reported
  // for the first one equals the one the second awaits.
  const std::string sameRecordTwice = ":03001000010203E7\r\n:03001000010203E7\r\n:00000001FF\r\n";
  for (const char* reply : {":\r", ": \r", ":G7\r"}) {
    SCOPED_TRACE(reply);
    SessionRig r;
    r.StartFirstRecord(sameRecordTwice);
    r.Reply(":E7\r");
    r.loop.Advance(kSerialCopyWindowMs + 1);  // the second record waits out any copy of the first's echo
    ASSERT_EQ(r.seen.done, 2);
    const std::size_t sent = r.SentCount();

    r.Reply(reply);
    r.Settle();
    EXPECT_EQ(r.SentCount(), sent + 1);
    EXPECT_EQ(r.LastSent(), kRecord1Command);
    EXPECT_EQ(r.seen.done, 2);
    EXPECT_TRUE(r.seen.results.empty()) << "the file must not have ended";
  }
}

// READY anywhere wins over the first-byte rules; a reply starting with E is
// the E rule even when it carries a version text for another model.
const char* const kGoOnReplies[] = {"READY\r", "BOOT READY\r", "ZREADY\r", ":3B READY\r",    "E\r",
                                    "G\r",     "A\r",          "DSP OK\r", "EVER 1234 740\r"};

TEST(ResponseParser, GoOnRepliesAnswerTheStartCommandTheEraseAndTheGo) {
  const std::string eraseFirst = "#E010203\r\n" + std::string(kTwoRecords);
  const std::string goBetween = ":03001000010203E7\r\n#G00010203\r\n:03002000040506CE\r\n:00000001FF\r\n";
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> before;  // replies that bring the command awaiting the go-on reply out
    std::string next;                 // what the go-on reply sends
  } cases[] = {
      {"start command", std::string(kTwoRecords), {"VER 1234 720\r"}, kRecord1Command},
      {"erase", eraseFirst, {"VER 1234 720\r", "READY\r"}, kRecord1Command},
      {"go", goBetween, {"VER 1234 720\r", "READY\r", ":E7\r"}, kRecord2Command},
  };
  for (const auto& c : cases) {
    for (const char* reply : kGoOnReplies) {
      SCOPED_TRACE(std::string(c.name) + ", reply " + reply);
      SessionRig r;
      r.Start("720-x.ruf", c.file);
      for (const std::string& before : c.before) r.Reply(before);
      // The command that awaits the go-on reply goes once no copy of the
      // go-on reply before it can come.
      r.Settle();
      r.Reply(reply);
      EXPECT_EQ(r.LastSent(), c.next);
      EXPECT_TRUE(r.seen.messages.empty());
      EXPECT_EQ(r.seen.panes[1], "Merrow 720");
    }
  }
}

// A radio that answers records with anything but their echo (out of step,
// or misbehaving) has not written them: the record waits for the timer and
// goes out again, and a radio that never echoes ends in a communication
// failure, never in success.
TEST(ResponseParser, GoOnRepliesNeverConfirmARecord) {
  for (const char* reply : kGoOnReplies) {
    SCOPED_TRACE(reply);
    SessionRig r;
    r.StartFirstRecord();
    const std::size_t sent = r.SentCount();
    // Later than a copy of the start command's READY could come.
    r.Settle();
    r.Reply(reply);
    EXPECT_EQ(r.SentCount(), sent);
    EXPECT_NE(r.TrafficLog().find("[[serial response parser  Reply does not answer the command sent, left to the "
                                  "timer ]]"),
              std::string::npos);
    r.loop.Advance(10000);  // the unanswered sending's own answer may come for two periods
    EXPECT_EQ(r.SentCount(), sent + 1);
    EXPECT_EQ(r.LastSent(), kRecord1Command);
  }
  SessionRig r;
  r.StartFirstRecord();
  for (int i = 0; i < 8; ++i) {
    r.Reply("READY\r");
    r.loop.Advance(5000);
  }
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"comm failure"});
}

TEST(ResponseParser, UnacceptedRepliesLeaveTheRecordToTheResponseTimer) {
  struct Case {
    std::string reply;
    std::string hex;
    bool notUnderstood;
    std::int64_t resendAtMs;  // after the send
  };
  // A "Z" is the radio's answer to the record: its resend need not wait for
  // another. After any other reply the record's own answer may still come,
  // for two periods.
  const std::vector<Case> cases{
      {"Z\r", "5A 0D ", false, 5000},
      {"S\r", "53 0D ", false, 10000},
      {"HELLO\r", "48 45 4C 4C 4F 0D ", true, 10000},
      {"", "", true, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("reply '" + c.reply + "'");
    SessionRig r;
    r.StartFirstRecord();
    const std::size_t sent = r.SentCount();
    r.loop.Advance(1000);
    r.Reply(c.reply);
    EXPECT_EQ(r.SentCount(), sent);
    const std::string trace = r.TrafficLog();
    EXPECT_NE(trace.find(SessionRig::ReceivedLine(c.hex)), std::string::npos) << trace;
    EXPECT_EQ(CountOf(trace, "[[serial response parser  I didn't understand the response ]]"), c.notUnderstood ? 1 : 0);

    // The timer armed by the record's send, not by the reply, decides.
    r.loop.Advance(c.resendAtMs - 1000 - 1);
    EXPECT_EQ(r.SentCount(), sent);
    r.loop.Advance(1);
    EXPECT_EQ(r.SentCount(), sent + 1);
    EXPECT_EQ(r.LastSent(), kRecord1Command);
  }
}

TEST(ResponseParser, IgnoredErrorsTakeEveryReplyUnexamined) {
  SessionRig r;
  r.request.errorChecking = ErrorCheckingOf(1);
  r.Start("720-x.ruf", kTwoRecords);
  r.Reply("VER 1234 740\r");  // another model's radio: not checked

  EXPECT_TRUE(r.seen.messages.empty());
  EXPECT_EQ(r.seen.panes[1], "");
  ASSERT_EQ(r.SentCount(), 2u);
  EXPECT_EQ(r.Sent(1), kRecord1Command);  // no start command either
  const std::string trace = r.TrafficLog();
  EXPECT_EQ(trace.find(" R> "), std::string::npos) << trace;
  EXPECT_NE(trace.find("[[Serial Receive  56 45 52"), std::string::npos);
}

TEST(ResponseParser, TestModeTakesEveryReplyUnexamined) {
  SessionRig r;
  r.Start("720-x.ruf", kTwoRecords, Mode::Test);
  r.Reply("??\r");
  ASSERT_EQ(r.SentCount(), 2u);
  EXPECT_EQ(r.Sent(1), std::string("\x99\x03\x00\x10\x00\x01\x02\x03\xE7\r", 10));
  r.Reply("Z\r");
  EXPECT_EQ(r.LastSent(), std::string("\x99\x03\x00\x20\x00\x04\x05\x06\xCE\r", 10));
  EXPECT_EQ(r.TrafficLog().find(" R> "), std::string::npos);
}

TEST(ResponseParser, NothingOfTheFileGoesOutBeforeTheRadioIsIdentified) {
  // Replies that would let the operation go on, arriving before the version
  // reply (a power-up banner, a stale echo).
  for (const char* early : {"READY\r", "DSP 1.0\r", "E\r", ":E7\r", "ERROR VER\r", "xxVER 1234 720\r"}) {
    SCOPED_TRACE(early);
    SessionRig r;
    r.Start("720-x.ruf", kTwoRecords);
    r.Reply(early);
    EXPECT_EQ(r.SentCount(), 1u);  // the version query only
    r.Reply("VER 1234 720\r");
    EXPECT_EQ(r.LastSent(), "ZZ\r");
    r.Reply("READY\r");
    // A record whose echo equals one just heard waits until no copy of that
    // one can still come.
    r.loop.Advance(kSerialCopyWindowMs + 1);
    EXPECT_EQ(r.LastSent(), kRecord1Command);
  }
}

// Once an operation has stopped, whatever the radio still says is recorded
// but moves nothing: a late READY after a refused file must not send that
// file to the radio.
TEST(StoppedOperation, LateRepliesAndExpiriesSendNothing) {
  struct Case {
    const char* name;
    void (*stop)(SessionRig&);
  };
  const std::vector<Case> cases{
      {"model mismatch", [](SessionRig& r) { r.Reply("VER 1234 740\r"); }},
      {"cancelled slot",
       [](SessionRig& r) {
         r.slotChoice = -1;
         r.Reply("VER-1234 720\r");
       }},
      {"version query unanswered", [](SessionRig& r) { r.loop.Advance(10000); }},
      {"record unanswered",
       [](SessionRig& r) {
         r.PassIdentification();
         r.loop.Advance(40000);
       }},
      {"the end of the file",
       [](SessionRig& r) {
         r.PassIdentification();
         r.Reply(":E7\r");
         r.Reply(":CE\r");
       }},
      {"aborted", [](SessionRig& r) { r.session.Abort("stopped"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig r;
    r.Start("720-x.ruf", kTwoRecords);
    c.stop(r);
    ASSERT_FALSE(r.session.IsRunning());
    ASSERT_EQ(r.seen.results.size(), 1u);
    const std::size_t sent = r.SentCount();
    const std::string log = r.seen.log;

    r.Reply("READY\r");
    r.Reply(":E7\r");
    r.loop.Advance(60000);
    EXPECT_EQ(r.SentCount(), sent);
    EXPECT_EQ(r.seen.results.size(), 1u);
    EXPECT_EQ(r.seen.log, log);
    EXPECT_FALSE(r.session.IsRunning());
  }
}

}  // namespace
