#include "reply_queue.h"

#include <algorithm>

namespace {
constexpr std::uint64_t kBitsPerByte = 10;
constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
}  // namespace

SimClock::time_point LinePace::Carry(std::size_t count, SimClock::time_point ready) {
  free_ = std::max(ready, free_);
  // Nanoseconds: rounding every reply to a whole millisecond or microsecond
  // would add up over a long run and misstate the line's pace.
  if (baud_ != 0) free_ += std::chrono::nanoseconds(count * kBitsPerByte * kNanosecondsPerSecond / baud_);
  return free_;
}

void ReplyQueue::Schedule(RadioReply reply, SimClock::time_point now, const sockaddr_in& to) {
  // Noise goes out just before its reply, and over UDP as a datagram of its own.
  if (!reply.noiseBefore.empty()) Schedule(RadioReply{std::move(reply.noiseBefore), reply.delayMs, {}}, now, to);
  const SimClock::time_point due = line_.Carry(reply.bytes.size(), now + std::chrono::milliseconds(reply.delayMs));
  queue_.push_back({due, std::move(reply.bytes), to});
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
