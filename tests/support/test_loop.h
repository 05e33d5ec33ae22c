// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An event loop for tests: a virtual clock that tests move on by hand, real
// descriptors polled without waiting, and actions scheduled on the clock (the
// radio's side of a test: a reply that takes its time).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/event_loop.h"

class TestLoop : public EventLoop {
 public:
  TestLoop();
  ~TestLoop() override;

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onExpiry) override;
  std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> onReady) override;
  std::unique_ptr<Watch> WatchWritable(int fd, std::function<void()> onReady) override;
  void Defer(std::function<void()> fn) override;
  UtcTime UtcNow() override;
  std::int64_t WallSeconds() override;
  std::int64_t SteadyMs() override { return nowMs_; }

  // Runs deferred calls and the callbacks of ready descriptors, in the order
  // their watches were made, until none is left; returns whether any ran.
  // The clock does not move.
  bool RunPending();
  // Moves the clock on by ms, firing timers and actions in time order.
  void Advance(std::int64_t ms);
  std::int64_t NowMs() const { return nowMs_; }
  // Runs action once the clock reaches dueMs (at once when it has).
  void At(std::int64_t dueMs, std::function<void()> action);
  // Runs until pred holds, moving the clock to the next timer or action
  // whenever nothing else is pending. False when that would pass maxMs more.
  bool RunUntil(const std::function<bool()>& pred, std::int64_t maxMs = 600000);
  // Real descriptors that are served on the virtual clock (a pseudo-terminal,
  // a socket) deliver a moment after a write: RunUntil waits this long in
  // real time for them before it moves the clock on.
  void SetDescriptorSettle(std::chrono::milliseconds settle) { descriptorSettle_ = settle; }
  // Waits up to bound, in real time, for a watched descriptor to be ready.
  bool AwaitDescriptors(std::chrono::milliseconds bound);
  // When the next timer or action falls due, if any is pending.
  std::optional<std::int64_t> NextDue() const;
  // Pumps descriptors in real time until pred holds or the time is up; the
  // clock moves with the real one meanwhile.
  bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound = std::chrono::seconds(5));
  // The same with the clock standing still, so that no timer on it fires
  // while a real descriptor takes its time.
  bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound = std::chrono::seconds(5));

  // The wall-clock time at virtual 0: 13:05:09.042 UTC.
  std::int64_t epochMs;

  struct TimerState;
  struct WatchState;

 private:
  bool FireNext(std::int64_t limit);
  std::unique_ptr<Watch> AddWatch(int fd, short readiness, std::function<void()> onReady);

  std::int64_t nowMs_ = 0;
  std::chrono::milliseconds descriptorSettle_{0};
  std::uint64_t order_ = 0;
  std::vector<std::shared_ptr<TimerState>> timers_;
  std::vector<std::shared_ptr<WatchState>> watches_;
  std::vector<std::function<void()>> deferred_;
  std::multimap<std::int64_t, std::function<void()>> actions_;
};
