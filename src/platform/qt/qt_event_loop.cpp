// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_event_loop.h"

#include <chrono>

#include <time.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

namespace {

class QtTimer : public Timer {
 public:
  explicit QtTimer(std::function<void()> onExpiry) {
    // A precise timer keeps the period in milliseconds, where Qt's default coarse timers may fire
    // up to 5% off.
    timer_.setTimerType(Qt::PreciseTimer);
    // The callback is moved into the connection, so it lives as long as timer_.
    QObject::connect(&timer_, &QTimer::timeout, [callback = std::move(onExpiry)] { callback(); });
  }
  void Start(std::chrono::milliseconds period) override {
    period_ = period;
    // QTimer::start on a running timer stops it and starts it again, which gives the restart the
    // interface promises.
    timer_.start(static_cast<int>(period.count()));
  }
  void Stop() override { timer_.stop(); }
  bool IsActive() const override { return timer_.isActive(); }
  std::chrono::milliseconds Period() const override { return period_; }

 private:
  QTimer timer_;
  std::chrono::milliseconds period_{0};
};

class QtWatch : public Watch {
 public:
  QtWatch(int fd, QSocketNotifier::Type readiness, std::function<void()> onReady)
      : notifier_(new QSocketNotifier(fd, readiness)) {
    QObject::connect(notifier_, &QSocketNotifier::activated, [callback = std::move(onReady)] { callback(); });
  }
  // The watch may end inside its own callback: the notifier goes later.
  ~QtWatch() override {
    // Disabling first means the notifier emits nothing more between now and its deferred deletion.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
  }

 private:
  QSocketNotifier* notifier_;
};

}  // namespace

std::unique_ptr<Timer> QtEventLoop::CreateTimer(std::function<void()> onExpiry) {
  return std::make_unique<QtTimer>(std::move(onExpiry));
}

std::unique_ptr<Watch> QtEventLoop::WatchReadable(int fd, std::function<void()> onReady) {
  return std::make_unique<QtWatch>(fd, QSocketNotifier::Read, std::move(onReady));
}

std::unique_ptr<Watch> QtEventLoop::WatchWritable(int fd, std::function<void()> onReady) {
  return std::make_unique<QtWatch>(fd, QSocketNotifier::Write, std::move(onReady));
}

void QtEventLoop::Defer(std::function<void()> fn) {
  // A zero-delay single shot is queued on the application object and runs from the event loop
  // after the current callback has returned.
  QTimer::singleShot(0, QCoreApplication::instance(), std::move(fn));
}

UtcTime QtEventLoop::UtcNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  ::gmtime_r(&now.tv_sec, &utc);
  return UtcTime{static_cast<unsigned>(utc.tm_hour), static_cast<unsigned>(utc.tm_min),
                 static_cast<unsigned>(utc.tm_sec), static_cast<unsigned>(now.tv_nsec / 1000000)};
}

std::int64_t QtEventLoop::WallSeconds() { return static_cast<std::int64_t>(::time(nullptr)); }

std::int64_t QtEventLoop::SteadyMs() {
  // The steady clock's epoch is unspecified, so only differences between SteadyMs values mean
  // anything.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
