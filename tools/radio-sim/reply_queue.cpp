#include "reply_queue.h"

#include <algorithm>

namespace {
constexpr std::uint64_t kBitsPerByte = 10;
}

void ReplyQueue::Schedule(RadioReply reply, SimClock::time_point now, const sockaddr_in& to) {
  // Noise goes out just before its reply, and over UDP as a datagram of its own.
  if (!reply.noiseBefore.empty()) Schedule(RadioReply{std::move(reply.noiseBefore), reply.delayMs, {}}, now, to);
  SimClock::time_point due = std::max(now + std::chrono::milliseconds(reply.delayMs), lastDue_);
  if (baud_ != 0) {
    // One reply goes out after the other, each taking its time on the wire.
    due += std::chrono::microseconds(reply.bytes.size() * kBitsPerByte * 1'000'000 / baud_);
  }
  lastDue_ = due;
  queue_.push_back({due, std::move(reply.bytes), to});
}

int ReplyQueue::MillisecondsUntilDue(SimClock::time_point now) const {
  if (queue_.empty()) return -1;
  const auto wait = queue_.front().due - now;
  if (wait <= SimClock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

std::vector<ScheduledReply> ReplyQueue::TakeDue(SimClock::time_point now) {
  std::vector<ScheduledReply> due;
  while (!queue_.empty() && queue_.front().due <= now) {
    due.push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
  return due;
}
