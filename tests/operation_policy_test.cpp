// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that decides what an operation may do and how it is judged.
#include "engine/operation_policy.h"

#include <gtest/gtest.h>

#include <optional>

#include "radio/radio_models.h"

namespace {

using C = ErrorChecking;
using P = RequestProblem;

// Each row is checked on both link kinds, and only the copy window may differ between them. The
// requested checking can change: an Identify with Ignored is read as Checked, and judged is then
// true. A Test is never judged, whatever the setting.
TEST(OperationPolicy, ModeAndCheckingDecideJudgementAndWhatMayBeAsked) {
  const struct {
    Mode mode;
    C checking;
    bool slotGiven;
    bool judged;
    // The checking the policy actually applies, which is not always the one asked for.
    C effective;
    // Empty when the request is allowed. Asking for a slot with Ignored gives SlotNeedsChecking,
    // and a Verify with Ignored gives VerifyNeedsChecking.
    std::optional<P> problem;
  } cases[] = {
      {Mode::Program, C::Checked, false, true, C::Checked, std::nullopt},
      {Mode::Program, C::CheckedWithLongPeriods, true, true, C::CheckedWithLongPeriods, std::nullopt},
      {Mode::Program, C::Ignored, false, false, C::Ignored, std::nullopt},
      {Mode::Program, C::Ignored, true, false, C::Ignored, P::SlotNeedsChecking},
      // Any checking but none lets a verify compare.
      {Mode::Verify, C::Checked, false, true, C::Checked, std::nullopt},
      {Mode::Verify, C::CheckedWithLongPeriods, false, true, C::CheckedWithLongPeriods, std::nullopt},
      {Mode::Verify, C::Ignored, true, false, C::Ignored, P::VerifyNeedsChecking},
      // A test run judges no answer, whatever the setting.
      {Mode::Test, C::Checked, false, false, C::Checked, std::nullopt},
      {Mode::Test, C::Ignored, false, false, C::Ignored, std::nullopt},
      // An identification's answer is all it asks for: always read.
      {Mode::Identify, C::Ignored, false, true, C::Checked, std::nullopt},
      {Mode::Identify, C::CheckedWithLongPeriods, false, true, C::Checked, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.mode) << "/" << static_cast<int>(c.checking) << "/"
                                      << c.slotGiven);
    for (const LinkKind link : {LinkKind::Serial, LinkKind::Udp}) {
      const OperationPolicy policy = PolicyFor(c.mode, c.checking, link, c.slotGiven);
      EXPECT_EQ(policy.judged, c.judged);
      EXPECT_EQ(policy.checking, c.effective);
      EXPECT_EQ(policy.problem, c.problem);
      // The copy window is the one field chosen by the link: the datagram value for Udp and the
      // serial value for Serial.
      EXPECT_EQ(policy.copyWindowMs, link == LinkKind::Udp ? kDatagramCopyWindowMs : kSerialCopyWindowMs);
      // A policy built from these arguments alone carries no radio.
      EXPECT_FALSE(policy.radio);
    }
  }
  // The window keeps its Verify item for checking at the usual periods.
  EXPECT_TRUE(WindowOffersVerify(C::Checked));
  // Only plain Checked keeps the window's Verify item. The long-period checking drops it just as
  // Ignored does.
  EXPECT_FALSE(WindowOffersVerify(C::CheckedWithLongPeriods));
  EXPECT_FALSE(WindowOffersVerify(C::Ignored));
}

// The period asked for passes through unchanged except in one case: a Checked run with no long
// period is cut to kCheckedResponseTimeoutMs.
TEST(OperationPolicy, PeriodsAndTheLateAnswerFollowTheChecking) {
  const struct {
    C checking;
    std::int32_t asked;
    bool longPeriod;
    std::int32_t period;
  } cases[] = {
      {C::Checked, kDefaultResponseTimeoutMs, false, kCheckedResponseTimeoutMs},
      {C::Checked, kEraseResponseTimeoutMs, true, kEraseResponseTimeoutMs},
      {C::CheckedWithLongPeriods, kDefaultResponseTimeoutMs, false, kDefaultResponseTimeoutMs},
      {C::Ignored, kEraseResponseTimeoutMs, false, kEraseResponseTimeoutMs},
  };
  for (const auto& c : cases) {
    const OperationPolicy policy = PolicyFor(Mode::Program, c.checking, LinkKind::Serial);
    // For example, Checked asking kDefaultResponseTimeoutMs with longPeriod false gives
    // kCheckedResponseTimeoutMs, while the same asked value under CheckedWithLongPeriods stays
    // kDefaultResponseTimeoutMs.
    EXPECT_EQ(policy.ResponsePeriodMs(c.asked, c.longPeriod), c.period);
    // The late-answer limit is always kLateAnswerPeriods times the period in use, so it tracks
    // that period in every row.
    EXPECT_EQ(policy.LateAnswerMs(c.asked, c.longPeriod), kLateAnswerPeriods * c.period);
  }
  // A radio that never answers a checked line fails 40 s after its first sending.
  EXPECT_EQ(kPeriodsUntilSilenceFails * kCheckedResponseTimeoutMs, 40000);
}

TEST(OperationPolicy, OnlyAProgramRunThatRewroteTheFlashAsksBeforeItStops) {
  for (const Mode mode : {Mode::Program, Mode::Verify, Mode::Test, Mode::Identify}) {
    const OperationPolicy policy = PolicyFor(mode, C::Checked, LinkKind::Serial);
    EXPECT_FALSE(policy.StopNeedsQuestion(LeftInRadio::AsItWas));
    EXPECT_FALSE(policy.StopNeedsQuestion(LeftInRadio::Erased));
    // Only a Program run that left the flash PartlyProgrammed asks before stopping. Every other
    // pairing of mode and state stops without a question.
    EXPECT_EQ(policy.StopNeedsQuestion(LeftInRadio::PartlyProgrammed), mode == Mode::Program);
    EXPECT_FALSE(policy.StopNeedsQuestion(LeftInRadio::Programmed));
  }
}

// A read-back follows only a program whose answers are judged, and only
// when the front end asks for it.
TEST(OperationPolicy, AVerifyFollowsOnlyAJudgedProgramThatAsksForIt) {
  for (const Mode mode : {Mode::Program, Mode::Verify, Mode::Test, Mode::Identify}) {
    for (const C checking : {C::Checked, C::CheckedWithLongPeriods, C::Ignored}) {
      for (const bool asked : {false, true}) {
        // For example, Program with CheckedWithLongPeriods and asked gives true, but Program with
        // Ignored and asked gives false, and so does any Verify.
        const bool follows = asked && mode == Mode::Program && checking != C::Ignored;
        // The fourth argument, false, gives no slot. The fifth is the front end's request for a
        // read-back.
        EXPECT_EQ(PolicyFor(mode, checking, LinkKind::Udp, false, asked).verifyFollows, follows)
            << static_cast<int>(mode) << " " << static_cast<int>(checking) << " " << asked;
      }
    }
  }
}

// An unjudged Program or Verify is Unjudged even when it failed or had checksum errors. A judged
// run fails on a single checksum error even when failed is false. A Test follows failed alone,
// judged or not.
TEST(OperationPolicy, VerdictOfACompletedRun) {
  const struct {
    Mode mode;
    bool judged;
    bool failed;
    int checksumErrors;
    Verdict verdict;
  } cases[] = {
      {Mode::Program, true, false, 0, Verdict::Succeeded},
      {Mode::Program, true, false, 1, Verdict::Failed},
      {Mode::Verify, true, true, 0, Verdict::Failed},
      {Mode::Program, false, false, 0, Verdict::Unjudged},
      {Mode::Verify, false, true, 2, Verdict::Unjudged},
      // A test run, checked or not, fails on a damaged file alone.
      {Mode::Test, false, false, 0, Verdict::Succeeded},
      {Mode::Test, false, true, 0, Verdict::Failed},
      {Mode::Test, true, true, 0, Verdict::Failed},
  };
  for (const auto& c : cases) {
    SessionResult result;
    result.mode = c.mode;
    result.judged = c.judged;
    result.failed = c.failed;
    result.checksumErrors = c.checksumErrors;
    // The message names the row by its mode, judged and failed values.
    EXPECT_EQ(VerdictOf(result), c.verdict) << static_cast<int>(c.mode) << c.judged << c.failed;
  }
}

// A mark gives a 720 six stored programs, but it does nothing for a 750, whose start command
// repeats. Model 710 is taken from TalvoModel rather than looked up by number, and it starts with
// "XX\r".
TEST(OperationPolicy, WhatAModelCanDo) {
  const struct {
    std::int32_t model;
    bool mark;
    const char* start;
    bool repeats;
    int storedPrograms;
  } cases[] = {
      {720, true, "ZZ\r", false, 6},  {720, false, "ZZ\r", false, 0}, {750, false, "ZZ\r", true, 0},
      {750, true, "ZZ\r", true, 0},  // the mark means nothing to a radio without extended memory
      {781, false, "ZZ\r", false, 0}, {710, true, "XX\r", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const RadioModel* row = c.model == 710 ? &TalvoModel() : FindRadioModel(c.model);
    ASSERT_NE(row, nullptr);
    // The abilities come from the model's row together with the extended-memory mark. The same row
    // can therefore give different storedPrograms depending on the mark.
    const RadioAbilities abilities = AbilitiesOf(*row, c.mark);
    EXPECT_STREQ(abilities.startCommand, c.start);
    EXPECT_EQ(abilities.repeatsStartCommand, c.repeats);
    EXPECT_EQ(abilities.storedPrograms, c.storedPrograms);
  }
}

}  // namespace
