// SPDX-License-Identifier: GPL-3.0-or-later
// Silence of the radio: resends on the response timer, the give-up after the
// retry limit, and the version query that is never answered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/session_rig.h"
#include "support/simulated_line.h"

namespace {

// Advances five seconds at a time for 40 seconds from the last send and
// expects the same command to go out again at each of the first seven
// expiries, then the communication failure.
void ExpectSevenResendsThenFailure(SessionRig& r, const std::string& command) {
  const std::size_t sent = r.SentCount();
  r.loop.Advance(4999);
  EXPECT_EQ(r.SentCount(), sent);
  r.loop.Advance(1);
  for (int retry = 1; retry <= 7; ++retry) {
    SCOPED_TRACE("at " + std::to_string(retry * 5) + " s");
    EXPECT_EQ(r.SentCount(), sent + static_cast<std::size_t>(retry));
    EXPECT_EQ(r.LastSent(), command);
    EXPECT_TRUE(r.seen.results.empty());
    r.loop.Advance(5000);
  }
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"comm failure"});
  EXPECT_EQ(r.seen.beeps, 1);
  EXPECT_EQ(r.SentCount(), sent + 7);
  EXPECT_FALSE(r.session.IsRunning());

  r.loop.Advance(60000);
  EXPECT_EQ(r.SentCount(), sent + 7);
  EXPECT_EQ(r.seen.results.size(), 1u);
}

// A record's answer that did not come may still come, late, for two
// periods: the record goes out again only once it no longer can, so that
// such an answer is never taken for the new sending's. The silence still
// ends in the failure after 40 seconds.
TEST(ResponseTimer, SilentRadioGetsTheRecordEveryTenSecondsThenTheFailure) {
  SessionRig r;
  r.StartFirstRecord();
  const std::size_t sent = r.SentCount();
  for (int second = 5; second <= 35; second += 5) {
    SCOPED_TRACE("at " + std::to_string(second) + " s");
    r.loop.Advance(4999);
    const std::size_t before = r.SentCount();
    r.loop.Advance(1);
    EXPECT_EQ(r.SentCount(), before + (second % 10 == 0 ? 1 : 0));
    EXPECT_EQ(r.LastSent(), kRecord1Command);
    EXPECT_TRUE(r.seen.results.empty());
  }
  r.loop.Advance(5000);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"comm failure"});
  EXPECT_EQ(r.SentCount(), sent + 3);
  EXPECT_EQ(r.seen.done, 1);
}

// The late answer of the sending that went unanswered is still the record's
// own: it confirms the record while its resend waits.
TEST(ResponseTimer, LateAnswerConfirmsTheRecordWhileItsResendWaits) {
  SessionRig r;
  r.StartFirstRecord();
  r.loop.Advance(5600);
  EXPECT_EQ(r.LastSent(), kRecord1Command);
  r.Reply(":E7\r");
  EXPECT_EQ(r.LastSent(), kRecord2Command);
  r.loop.Advance(5000);
  EXPECT_EQ(r.LastSent(), kRecord2Command) << "the first record went out again";
}

TEST(ResponseTimer, StartCommandOfThe750IsResent) {
  SessionRig r;
  r.Start("750-x.ruf", kTwoRecords);
  r.Reply("VER 1234 750\r");
  ASSERT_EQ(r.LastSent(), "ZZ\r");
  ExpectSevenResendsThenFailure(r, "ZZ\r");
  EXPECT_EQ(r.seen.done, 0);
}

TEST(ResponseTimer, AnsweredStartCommandIsNotResentAgain) {
  SessionRig r;
  r.Start("750-x.ruf", kTwoRecords);
  r.Reply("VER 1234 750\r");
  r.loop.Advance(5000);
  ASSERT_EQ(r.LastSent(), "ZZ\r");
  r.Reply("READY\r");
  ASSERT_EQ(r.LastSent(), kRecord1Command);
  // From the first answer on, resends are of the record.
  r.loop.Advance(5000);
  EXPECT_EQ(r.LastSent(), kRecord1Command);
  r.Reply(":3B\r");
  EXPECT_EQ(r.LastSent(), kRecord1Command);
}

// Before the first line is read there is nothing to resend, but the silence
// must still end in the failure rather than in an operation that waits for
// ever.
TEST(ResponseTimer, UnansweredStartCommandEndsInTheFailure) {
  SessionRig r;
  r.Start("720-x.ruf", kTwoRecords);
  r.Reply("VER 1234 720\r");
  ASSERT_EQ(r.LastSent(), "ZZ\r");
  r.loop.Advance(39999);
  EXPECT_TRUE(r.seen.results.empty());
  r.loop.Advance(1);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"comm failure"});
  EXPECT_EQ(r.SentCount(), 2u);
}

TEST(ResponseTimer, AnsweredResendStartsTheCountAgain) {
  SessionRig r;
  r.StartFirstRecord();
  r.loop.Advance(15000);
  r.Reply(":E7\r");
  EXPECT_EQ(r.LastSent(), kRecord2Command);

  // The next record has its own seven resends.
  r.loop.Advance(39999);
  EXPECT_TRUE(r.seen.results.empty());
  r.Reply(":CE\r");
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"program succeeded"});
}

TEST(ResponseTimer, IgnoredErrorsMoveOnOneLinePerPeriod) {
  SessionRig r;
  r.request.errorChecking = ErrorCheckingOf(1);
  r.Start("720-x.ruf", kTwoRecords);
  r.loop.Advance(2000);
  r.Reply("VER 1234 720\r");  // any reply goes on with the first line
  ASSERT_EQ(r.LastSent(), kRecord1Command);

  r.loop.Advance(9999);
  EXPECT_EQ(r.SentCount(), 2u);
  r.loop.Advance(1);
  EXPECT_EQ(r.LastSent(), kRecord2Command);
  r.loop.Advance(10000);
  EXPECT_EQ(r.SentCount(), 3u);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"not judged"});
}

TEST(ResponseTimer, UnansweredVersionQueryStopsTheOperation) {
  SessionRig r;
  r.Start("720-x.ruf", kTwoRecords);
  r.loop.Advance(9999);
  EXPECT_TRUE(r.seen.results.empty());
  r.loop.Advance(1);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"comm failure"});
  EXPECT_EQ(r.seen.beeps, 1);
  EXPECT_EQ(r.serial.discards, 1);
  EXPECT_FALSE(r.loop.NextDue());
  // A reply arriving while the user reads the failure changes nothing.
  r.Reply("READY\r");
  r.loop.Advance(60000);
  EXPECT_EQ(r.SentCount(), 2u);  // only the version query ever went out, and once again after 5 s
  EXPECT_EQ(r.seen.results.size(), 1u);
}

// Over UDP with errors ignored nothing ever answers the version query's timer
// but a reply: a healthy run that lasts longer than ten seconds must not be
// reported as a communication failure.
TEST(ResponseTimer, DatagramRepliesStopTheVersionTimerToo) {
  SessionRig r;
  r.request.errorChecking = ErrorCheckingOf(1);
  r.request.link.kind = LinkKind::Udp;
  RadioConfig slow;
  slow.faults.replyDelayMs = 3000;  // the radio takes three seconds over every answer
  SimulatedLine line(r, slow);
  EXPECT_EQ(line.Run("720-x.ruf",
                     ":03001000010203E7\r\n:03002000040506CE\r\n:03003000070809B5\r\n:030040000A0B0C9C\r\n"
                     ":00000001FF\r\n",
                     Mode::Program),
            "not judged");
  EXPECT_GT(r.loop.NowMs(), 10000);
  EXPECT_EQ(r.udp.sent.size(), 5u);  // the query and four records
}

// A link that is gone (an adapter pulled out, the other end closed) ends the
// operation at once, and says why; no retry could reach the radio. The next
// operation opens the link again.
TEST(ResponseTimer, LostLinkEndsTheOperationAtOnce) {
  SessionRig r;
  r.StartFirstRecord();
  r.serial.Lose(std::error_code(ENXIO, std::system_category()));
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"comm failure"});
  EXPECT_EQ(r.loop.NowMs(), 0);
  EXPECT_EQ(r.seen.beeps, 1);
  EXPECT_NE(r.seen.log.find(" The connection to the radio closed: No such device or address\r\n"), std::string::npos);
  EXPECT_NE(r.TrafficLog().find("[[Link Lost The connection to the radio closed: No such device or address]]"),
            std::string::npos);
  r.loop.Advance(60000);
  EXPECT_EQ(r.seen.results.size(), 1u);
  r.serial.Lose(std::error_code(EIO, std::system_category()));  // reported once
  EXPECT_EQ(r.seen.results.size(), 1u);
  r.StartFirstRecord();
  EXPECT_EQ(r.serial.opens.size(), 2u);
  EXPECT_EQ(r.LastSent(), kRecord1Command);
}

}  // namespace
