// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replies waiting for their time: each one's delay, and on a paced serial
// line the time the bytes before it take to go out. A reply is never due
// before the one ahead of it, as a radio that is still busy with one command
// answers the next only afterwards, unless a delivery fault says otherwise.
// The poll loop sleeps until the first is due, so reception never waits for
// a delayed reply. Each entry taken is one write, or one datagram.

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "delivery_faults.h"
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

// A serial line is one stream of bytes, where only a pause parts two writes;
// datagrams stay apart by themselves.
enum class ReplyLink { Serial, Datagrams };

class ReplyQueue {
 public:
  // At baud 0 replies are not paced. The seed draws the random parts of the
  // delivery faults.
  explicit ReplyQueue(unsigned baud, ReplyLink link = ReplyLink::Serial, DeliveryFaults faults = {},
                      std::uint32_t seed = 1)
      : line_(baud), link_(link), faults_(faults), random_(seed) {}
  // A reply to a command that arrived whole at now.
  void Schedule(RadioReply reply, SimClock::time_point now, const sockaddr_in& to = {});
  // How long until the first reply is due (zero when it is late); nullopt
  // when none waits.
  std::optional<SimClock::duration> TimeUntilDue(SimClock::time_point now) const;
  std::vector<ScheduledReply> TakeDue(SimClock::time_point now);
  void Clear() {
    queue_.clear();
    glued_.reset();
    swapped_.reset();
  }

 private:
  // One write of a reply, and the pause before it after the write ahead.
  struct Piece {
    std::vector<std::uint8_t> bytes;
    SimClock::duration after{};
  };
  // A reply on its way out: line noise first, then its own writes.
  struct Outgoing {
    SimClock::time_point ready;
    sockaddr_in to{};
    std::vector<std::uint8_t> noise;
    std::vector<Piece> pieces;
    bool duplicate = false;
  };
  // A reply held back to go out in the same write as the next.
  struct Glued {
    SimClock::time_point ready;
    std::vector<std::uint8_t> bytes;
  };

  std::vector<Piece> Pieces(std::vector<std::uint8_t> bytes) const;
  // Queues the writes of out, glued (if any) in front of the first; returns
  // when the last of them is due.
  SimClock::time_point Send(Outgoing out, std::optional<Glued> glued);
  void Insert(ScheduledReply write);
  SimClock::duration DuplicateGap();

  LinePace line_;
  ReplyLink link_;
  DeliveryFaults faults_;
  std::mt19937 random_;
  std::uint64_t replies_ = 0;
  std::optional<Glued> glued_;
  std::optional<Outgoing> swapped_;   // waits for the reply that overtakes it
  std::deque<ScheduledReply> queue_;  // by due time
};
