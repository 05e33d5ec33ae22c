// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event loop that drives everything: timers, descriptors that became
// readable or writable, and the clocks. The core runs on the loop's one thread and never
// blocks it; a Qt loop drives the programs, a loop with a virtual clock
// drives the tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// A UTC wall-clock reading, as the traffic log's time stamps want it.
struct UtcTime {
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned millisecond = 0;
};

// A timer owned by whoever created it; destroying it stops it.
class Timer {
 public:
  virtual ~Timer() = default;
  // (Re)starts the timer: its callback runs every period until Stop. Starting
  // a running timer starts its period afresh.
  virtual void Start(std::chrono::milliseconds period) = 0;
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
  virtual std::chrono::milliseconds Period() const = 0;
};

// A descriptor being watched; destroying it stops the watching (also from
// inside its own callback).
class Watch {
 public:
  virtual ~Watch() = default;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  virtual std::unique_ptr<Timer> CreateTimer(std::function<void()> onExpiry) = 0;
  // onReady runs on the loop's thread whenever fd can be read, has hung up or
  // has an error pending, for as long as the Watch lives.
  virtual std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> onReady) = 0;
  // onReady runs on the loop's thread whenever fd can take bytes, has hung
  // up or has an error pending, for as long as the Watch lives. A descriptor
  // with room is ready on every pass of the loop: watch it only while
  // something waits to be written.
  virtual std::unique_ptr<Watch> WatchWritable(int fd, std::function<void()> onReady) = 0;
  // Runs fn on the loop's thread once the current callback has returned.
  virtual void Defer(std::function<void()> fn) = 0;
  virtual UtcTime UtcNow() = 0;
  virtual std::int64_t WallSeconds() = 0;
  // Milliseconds on a clock that only moves forward, for telling how long
  // ago something happened.
  virtual std::int64_t SteadyMs() = 0;
};
