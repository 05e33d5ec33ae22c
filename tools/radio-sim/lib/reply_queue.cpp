// SPDX-License-Identifier: GPL-3.0-or-later
#include "reply_queue.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "links/link.h"

namespace {
constexpr std::uint64_t kBitsPerByte = 10;
constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

// A radio that sends its LF on its own does so a moment after the CR: long
// enough for a reader to wake up on the CR alone.
constexpr auto kLineFeedGap = std::chrono::milliseconds(5);
// A repeated reply on a serial line comes this long after the first, as a
// radio that sends again after a short timeout of its own would.
constexpr unsigned kDuplicateGapMs = 30;
constexpr unsigned kDuplicateSpreadMs = 10;
// A copy the program could not tell from a new answer would test nothing
// but luck: every copy comes within the link's copy window.
static_assert(kDuplicateGapMs + kDuplicateSpreadMs < kSerialCopyWindowMs);

}  // namespace

SimClock::time_point LinePace::Carry(std::size_t count, SimClock::time_point ready) {
  free_ = std::max(ready, free_);
  // Nanoseconds: rounding every reply to a whole millisecond or microsecond
  // would add up over a long run and misstate the line's pace.
  if (baud_ != 0) free_ += std::chrono::nanoseconds(count * kBitsPerByte * kNanosecondsPerSecond / baud_);
  return free_;
}

void ReplyQueue::Schedule(RadioReply reply, SimClock::time_point now, const sockaddr_in& to) {
  ++replies_;
  Outgoing out{now + std::chrono::milliseconds(reply.delayMs), to, std::move(reply.noiseBefore),
               Pieces(std::move(reply.bytes)), IsEvery(faults_.duplicateEvery, replies_)};
  // A reply that takes a held one along is not held itself: at every 1 the
  // replies go in pairs rather than never.
  const bool takesHeldReply = glued_ || swapped_;
  if (!takesHeldReply && IsEvery(faults_.glueEvery, replies_)) {
    Glued held{out.ready, std::move(out.noise)};
    for (const Piece& piece : out.pieces) held.bytes.insert(held.bytes.end(), piece.bytes.begin(), piece.bytes.end());
    glued_ = std::move(held);
    return;
  }
  if (!takesHeldReply && IsEvery(faults_.swapEvery, replies_)) {
    swapped_ = std::move(out);
    return;
  }
  const SimClock::time_point sent = Send(std::move(out), std::exchange(glued_, std::nullopt));
  if (swapped_) {
    swapped_->ready = std::max(swapped_->ready, sent);
    Send(std::move(*std::exchange(swapped_, std::nullopt)), std::nullopt);
  }
}

std::vector<ReplyQueue::Piece> ReplyQueue::Pieces(std::vector<std::uint8_t> bytes) const {
  // Only a reply ends in CR: a long run of noise in place of one does not.
  const bool lineFeedApart = faults_.crlf && !bytes.empty() && bytes.back() == kCommandEnd;
  std::vector<Piece> pieces{{std::move(bytes), {}}};
  if (lineFeedApart) {
    const SimClock::duration gap = link_ == ReplyLink::Serial ? SimClock::duration(kLineFeedGap) : SimClock::duration{};
    pieces.push_back({{kLineFeed}, gap});
  }
  return pieces;
}

SimClock::time_point ReplyQueue::Send(Outgoing out, std::optional<Glued> glued) {
  // The copy is of the reply alone, without the noise and the held reply in
  // front of it.
  std::vector<Piece> copy;
  if (out.duplicate) copy = out.pieces;
  std::vector<Piece> writes;
  if (!out.noise.empty()) writes.push_back({std::move(out.noise), {}});
  const std::size_t replyAt = writes.size();
  std::move(out.pieces.begin(), out.pieces.end(), std::back_inserter(writes));
  SimClock::time_point ready = out.ready;
  if (glued) {
    // Never before the held reply was ready: the radio still answers in turn.
    ready = std::max(ready, glued->ready);
    writes.front().bytes.insert(writes.front().bytes.begin(), glued->bytes.begin(), glued->bytes.end());
  }

  SimClock::time_point due = ready;
  SimClock::time_point replyDue = ready;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    due = line_.Carry(writes[i].bytes.size(), due + writes[i].after);
    if (i == replyAt) replyDue = due;
    Insert({due, std::move(writes[i].bytes), out.to});
  }
  if (!copy.empty()) {
    // The line's pace leaves the copy out: it may come between later
    // replies, which go out at their own time.
    SimClock::time_point at = replyDue + DuplicateGap();
    for (Piece& piece : copy) {
      at += piece.after;
      Insert({at, std::move(piece.bytes), out.to});
    }
  }
  return due;
}

SimClock::duration ReplyQueue::DuplicateGap() {
  // Over datagrams the copy follows at once; drawn only when needed, so that
  // the gaps follow from the seed and the order of the replies alone.
  if (link_ == ReplyLink::Datagrams) return {};
  return std::chrono::milliseconds(kDuplicateGapMs + random_() % (kDuplicateSpreadMs + 1));
}

void ReplyQueue::Insert(ScheduledReply write) {
  // After every write due at the same moment, so that those keep their order.
  const auto at = std::upper_bound(queue_.begin(), queue_.end(), write.due,
                                   [](SimClock::time_point due, const ScheduledReply& r) { return due < r.due; });
  queue_.insert(at, std::move(write));
}

std::optional<SimClock::duration> ReplyQueue::TimeUntilDue(SimClock::time_point now) const {
  if (queue_.empty()) return std::nullopt;
  return std::max(queue_.front().due - now, SimClock::duration::zero());
}

std::vector<ScheduledReply> ReplyQueue::TakeDue(SimClock::time_point now) {
  std::vector<ScheduledReply> due;
  while (!queue_.empty() && queue_.front().due <= now) {
    due.push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
  return due;
}
