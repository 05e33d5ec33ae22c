// SPDX-License-Identifier: GPL-3.0-or-later
// What each kind of reply may do, by what the command last sent waits for.

#include <gtest/gtest.h>

#include "engine/reply_rules.h"

namespace {

TEST(ReplyRules, OnlyTheAwaitedKindOfAnswerMovesAnOperationOn) {
  using A = Awaiting;
  using K = ReplyKind;
  using R = ReplyAction;
  const struct {
    Awaiting awaiting;
    ReplyKind kind;
    ReplyAction action;
    bool echoAwaited;
  } cases[] = {
      // Go-on answers answer the start command, an erase and a go only.
      {A::GoOn, K::Ready, R::GoOn, false},
      {A::GoOn, K::Accepted, R::GoOn, false},
      {A::GoOn, K::Dsp, R::GoOn, false},
      {A::RecordEcho, K::Ready, R::LeftToTimer, false},
      {A::RecordEcho, K::Accepted, R::LeftToTimer, false},
      {A::VersionReply, K::Ready, R::LeftToTimer, false},
      {A::Nothing, K::Dsp, R::LeftToTimer, false},
      // An echo may be a record's answer only while a record's echo is
      // awaited: during an erase a stray ":E7" is no answer to the erase.
      {A::RecordEcho, K::Checksum, R::JudgeEcho, true},
      {A::GoOn, K::Checksum, R::JudgeEcho, false},
      {A::VersionReply, K::Checksum, R::JudgeEcho, false},
      {A::Nothing, K::Checksum, R::JudgeEcho, false},
      {A::VersionReply, K::Version, R::Identify, false},
      {A::RecordEcho, K::Version, R::VersionWhileSending, false},
      {A::GoOn, K::Version, R::VersionWhileSending, false},
      {A::RecordEcho, K::Refused, R::Refused, true},
      {A::GoOn, K::Refused, R::Refused, false},
      {A::RecordEcho, K::BeginsWithS, R::Nothing, false},
      {A::RecordEcho, K::Unknown, R::NotUnderstood, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "awaiting " << static_cast<int>(c.awaiting) << ", kind "
                                    << static_cast<int>(c.kind));
    const ReplyRule rule = RuleFor(c.awaiting, c.kind);
    EXPECT_EQ(rule.action, c.action);
    EXPECT_EQ(rule.echoAwaited, c.echoAwaited);
  }
}

}  // namespace
