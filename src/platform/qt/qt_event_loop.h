// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event loop of the programs, on Qt: QTimer for timers, QSocketNotifier
// for descriptors, the system's clocks. It runs on the thread that owns the
// QCoreApplication.

#include "platform/event_loop.h"

class QtEventLoop : public EventLoop {
 public:
  std::unique_ptr<Timer> CreateTimer(std::function<void()> onExpiry) override;
  std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> onReady) override;
  std::unique_ptr<Watch> WatchWritable(int fd, std::function<void()> onReady) override;
  void Defer(std::function<void()> fn) override;
  UtcTime UtcNow() override;
  std::int64_t WallSeconds() override;
  std::int64_t SteadyMs() override;
};
