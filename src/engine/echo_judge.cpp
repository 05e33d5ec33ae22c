// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/echo_judge.h"

#include <algorithm>

EchoVerdict EchoJudge::ShowsCopies() {
  copiesSeen_ = true;
  suspected_.reset();
  return EchoVerdict::FirstRepeat;
}

void EchoJudge::Expire(std::int64_t now) {
  std::erase_if(unanswered_, [now](const Sending& s) { return s.deadline <= now; });
  // The sending suspected of a copy is owed no more: nothing is left to tell.
  if (suspected_ && std::ranges::none_of(unanswered_, [&](const Sending& s) { return s.key == suspected_->key; }))
    suspected_.reset();
  // A copy may come until the window has passed, its last moment included.
  while (!recent_.empty() && recent_.front().at + copyWindowMs_ < now) recent_.pop_front();
  while (!recentGoOn_.empty() && recentGoOn_.front().at + copyWindowMs_ < now) recentGoOn_.pop_front();
}

void EchoJudge::Sent(CommandKey key, std::uint8_t expected, std::int64_t now, std::int64_t deadline) {
  Expire(now);
  unanswered_.push_back({key, expected, deadline});
}

EchoVerdict EchoJudge::Judge(std::optional<std::uint8_t> reported, std::optional<CommandKey> current,
                             std::int64_t now) {
  Expire(now);
  const bool likeRecent = std::ranges::any_of(recent_, [&](const Echo& e) { return e.value == reported; });
  // An echo like one of the last moments may be its copy: taken for the
  // answer of the sending that waits, it could hide that sending's silence
  // (a radio that restarted). It is left alone; if it was the answer after
  // all, the sending's silence has it sent again.
  if (likeRecent && copiesSeen_) return EchoVerdict::Repeat;

  // Until the link has shown a copy, records went without waiting for one,
  // so an echo like one before is the answer owed where it can be. Like an
  // echo that confirmed a record while nothing is owed, it can be nothing
  // but a copy.
  const bool likeConfirmation =
      likeRecent && std::ranges::any_of(recent_, [&](const Echo& e) { return e.value == reported && e.confirmed; });
  if (likeConfirmation && unanswered_.empty()) return ShowsCopies();
  if (suspected_ && !unanswered_.empty() && unanswered_.front().key == suspected_->key) {
    // The sending whose answer an echo was taken to copy answers after all.
    suspected_.reset();
    if (likeRecent) return ShowsCopies();
    copiesSeen_ = true;
  } else if (likeConfirmation && unanswered_.front().expected != reported) {
    // Unlike what the sending owed expects: a copy, or that sending's
    // mismatch. Left alone, as a copy would be: if the sending's own answer
    // comes within a copy window, it was one; if nothing more comes, it was
    // the answer (a radio that compares another image answers any checksum).
    suspected_ = Suspicion{unanswered_.front().key, reported, now};
    return EchoVerdict::Repeat;
  }
  recent_.push_back({reported, now, false});
  if (unanswered_.empty()) return EchoVerdict::Unexpected;
  // In order: the oldest sending still owed an answer gets this one.
  const Sending answered = unanswered_.front();
  unanswered_.pop_front();
  if (!current || answered.key != *current) return EchoVerdict::Late;
  // A reply without digits confirms nothing, whatever an earlier one said.
  if (reported == answered.expected) {
    recent_.back().confirmed = true;
    return EchoVerdict::Confirmed;
  }
  Settle(now);
  return EchoVerdict::Mismatch;
}

std::optional<std::int64_t> EchoJudge::HoldUntil(CommandKey key, std::uint8_t expected, std::int64_t now) {
  Expire(now);
  std::optional<std::int64_t> until;
  const auto later = [&](std::int64_t t) {
    if (t > now) until = until ? std::max(*until, t) : t;
  };
  for (const Sending& s : unanswered_)
    if (s.key != key) later(s.deadline);
  if (copiesSeen_) {
    for (const Echo& e : recent_)
      if (e.value == expected) later(e.at + copyWindowMs_ + 1);
    later(settleUntil_);
  }
  return until;
}

std::optional<std::int64_t> EchoJudge::SuspicionEndsAt() const {
  if (!suspected_) return std::nullopt;
  return suspected_->at + copyWindowMs_ + 1;
}

bool EchoJudge::ResolveSuspicion(std::int64_t now) {
  Expire(now);
  if (!suspected_ || unanswered_.empty() || unanswered_.front().key != suspected_->key) {
    suspected_.reset();
    return false;
  }
  unanswered_.pop_front();
  recent_.push_back({suspected_->value, suspected_->at, false});
  suspected_.reset();
  return true;
}

bool EchoJudge::IsGoOnCopy(std::string_view reply, std::int64_t now) {
  Expire(now);
  if (std::ranges::any_of(recentGoOn_, [&](const GoOnReply& r) { return r.text == reply; })) return true;
  recentGoOn_.push_back({std::string(reply), now});
  return false;
}

std::optional<std::int64_t> EchoJudge::GoOnHoldUntil(std::int64_t now) const {
  if (recentGoOn_.empty()) return std::nullopt;
  const std::int64_t until = recentGoOn_.back().at + copyWindowMs_ + 1;
  return until > now ? std::optional(until) : std::nullopt;
}

void EchoJudge::Refused(std::int64_t now) {
  Expire(now);
  if (!unanswered_.empty()) unanswered_.pop_front();
}

void EchoJudge::Settle(std::int64_t now) {
  if (copiesSeen_) settleUntil_ = std::max(settleUntil_, now + copyWindowMs_ + 1);
}
