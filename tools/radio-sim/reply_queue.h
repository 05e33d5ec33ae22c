#pragma once
// Replies waiting for their time: each one's delay, and on a paced serial
// line the time the bytes before it take to go out. A reply is never due
// before the one ahead of it, as a radio that is still busy with one command
// answers the next only afterwards. The poll loop sleeps until the first is
// due, so reception never waits for a delayed reply.

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "simulated_radio.h"

using SimClock = std::chrono::steady_clock;

// One direction of a serial line: ten bits per byte (start, eight data,
// stop), one byte after the other. Bytes ready at some moment have crossed it
// once the bytes before them have, plus their own time. At baud 0 the line
// takes no time but still keeps the order.
class LinePace {
 public:
  explicit LinePace(unsigned baud) : baud_(baud) {}
  // When the last of count bytes, ready to go at ready, has crossed the line.
  SimClock::time_point Carry(std::size_t count, SimClock::time_point ready);

 private:
  unsigned baud_;
  SimClock::time_point free_{};  // when the line has carried everything so far
};

struct ScheduledReply {
  SimClock::time_point due;
  std::vector<std::uint8_t> bytes;
  sockaddr_in to{};  // the sender of the command, for datagrams
};

class ReplyQueue {
 public:
  // At baud 0 replies are not paced.
  explicit ReplyQueue(unsigned baud) : line_(baud) {}
  // A reply to a command that arrived whole at now.
  void Schedule(RadioReply reply, SimClock::time_point now, const sockaddr_in& to = {});
  // How long until the first reply is due (zero when it is late); nullopt
  // when none waits.
  std::optional<SimClock::duration> TimeUntilDue(SimClock::time_point now) const;
  std::vector<ScheduledReply> TakeDue(SimClock::time_point now);
  void Clear() { queue_.clear(); }

 private:
  LinePace line_;
  std::deque<ScheduledReply> queue_;
};
