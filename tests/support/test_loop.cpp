// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_loop.h"

#include <poll.h>

#include <algorithm>
#include <thread>

namespace {
// 13:05:09.042 UTC on a day in 2026.
constexpr std::int64_t kTestEpochMs = 1796994309042LL;
}  // namespace

// Shared by a TestTimer handle and the loop's timers_; a use count of 1 means the handle is gone.
struct TestLoop::TimerState {
  std::function<void()> onExpiry;
  bool active = false;
  std::int64_t periodMs = 0;
  std::int64_t due = 0;
  std::uint64_t order = 0;  // among timers due at the same moment, the one started first fires first
};

// alive is cleared when the TestWatch is destroyed; the entry leaves watches_ on the next
// RunPending.
struct TestLoop::WatchState {
  int fd;
  short readiness;  // POLLIN or POLLOUT; a hang-up or an error is ready either way
  std::function<void()> onReady;
  bool alive = true;
};

namespace {

// Holds references to the loop's clock and its order counter, so it must not outlive the loop.
class TestTimer : public Timer {
 public:
  TestTimer(std::shared_ptr<TestLoop::TimerState> state, const std::int64_t& now, std::uint64_t& order)
      : state_(std::move(state)), now_(now), order_(order) {}
  ~TestTimer() override { Stop(); }
  void Start(std::chrono::milliseconds period) override {
    state_->active = true;
    state_->periodMs = period.count();
    // Starting an active timer restarts it: with now 1000 and a period of 250 it falls due at
    // 1250, with a fresh tie order.
    state_->due = now_ + state_->periodMs;
    state_->order = order_++;
  }
  // Stopping keeps the period, so Period() still answers afterwards.
  void Stop() override { state_->active = false; }
  bool IsActive() const override { return state_->active; }
  std::chrono::milliseconds Period() const override { return std::chrono::milliseconds(state_->periodMs); }

 private:
  std::shared_ptr<TestLoop::TimerState> state_;
  const std::int64_t& now_;
  std::uint64_t& order_;
};

class TestWatch : public Watch {
 public:
  explicit TestWatch(std::shared_ptr<TestLoop::WatchState> state) : state_(std::move(state)) {}
  // Clearing alive stops the callback from running even while the state is still held in a poll
  // round.
  ~TestWatch() override { state_->alive = false; }

 private:
  std::shared_ptr<TestLoop::WatchState> state_;
};

}  // namespace

TestLoop::TestLoop() : epochMs(kTestEpochMs) {}
TestLoop::~TestLoop() = default;

std::unique_ptr<Timer> TestLoop::CreateTimer(std::function<void()> onExpiry) {
  auto state = std::make_shared<TimerState>();
  state->onExpiry = std::move(onExpiry);
  timers_.push_back(state);
  // The loop and the handle each hold a reference, so use_count stays at 2 for as long as the
  // handle lives.
  return std::make_unique<TestTimer>(state, nowMs_, order_);
}

std::unique_ptr<Watch> TestLoop::WatchReadable(int fd, std::function<void()> onReady) {
  return AddWatch(fd, POLLIN, std::move(onReady));
}

std::unique_ptr<Watch> TestLoop::WatchWritable(int fd, std::function<void()> onReady) {
  return AddWatch(fd, POLLOUT, std::move(onReady));
}

std::unique_ptr<Watch> TestLoop::AddWatch(int fd, short readiness, std::function<void()> onReady) {
  auto state = std::make_shared<WatchState>(WatchState{fd, readiness, std::move(onReady)});
  watches_.push_back(state);
  return std::make_unique<TestWatch>(state);
}

// Deferred calls run first-in, first-out at the next RunPending, never inside Defer.
void TestLoop::Defer(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }

UtcTime TestLoop::UtcNow() {
  const std::int64_t ms = epochMs + nowMs_;
  const std::int64_t dayMs = ms % 86400000;
  return UtcTime{static_cast<unsigned>(dayMs / 3600000), static_cast<unsigned>(dayMs / 60000 % 60),
                 static_cast<unsigned>(dayMs / 1000 % 60), static_cast<unsigned>(dayMs % 1000)};
}

std::int64_t TestLoop::WallSeconds() { return (epochMs + nowMs_) / 1000; }

// Rounds repeat until one runs nothing, so deferred calls and readiness caused by callbacks are
// served within the same call.
bool TestLoop::RunPending() {
  bool any = false;
  for (;;) {
    bool ran = false;
    while (!deferred_.empty()) {
      auto fn = std::move(deferred_.front());
      deferred_.erase(deferred_.begin());
      fn();
      ran = true;
    }
    // polled holds its own references, so a callback that ends or adds a watch does not disturb
    // this round's arrays.
    std::erase_if(watches_, [](const auto& w) { return !w->alive; });
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<WatchState>> polled;
    for (const auto& w : watches_) {
      fds.push_back(pollfd{w->fd, w->readiness, 0});
      polled.push_back(w);
    }
    // A zero timeout never waits; poll also reports hang-up and error in revents whatever events
    // asked for.
    if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        // An earlier callback in this round may have ended this watch.
        if (fds[i].revents == 0 || !polled[i]->alive) continue;
        auto callback = polled[i]->onReady;  // the callback may end its own watch
        callback();
        ran = true;
      }
    }
    if (!ran) return any;
    any = true;
  }
}

std::optional<std::int64_t> TestLoop::NextDue() const {
  std::optional<std::int64_t> next;
  for (const auto& t : timers_)
    if (t.use_count() > 1 && t->active && (!next || t->due < *next)) next = t->due;
  if (!actions_.empty() && (!next || actions_.begin()->first < *next)) next = actions_.begin()->first;
  return next;
}

// Fires the timer or action due first, if it is due by limit. An action goes
// before a timer due at the same moment: a reply that arrives just in time is
// in time.
bool TestLoop::FireNext(std::int64_t limit) {
  // Drops the states of timers whose handles were destroyed.
  std::erase_if(timers_, [](const auto& t) { return t.use_count() == 1; });  // its Timer is gone
  std::shared_ptr<TimerState> next;
  for (const auto& t : timers_)
    if (t->active && (!next || t->due < next->due || (t->due == next->due && t->order < next->order))) next = t;
  // An action runs when it is due by limit and no timer is due strictly earlier.
  if (!actions_.empty() && actions_.begin()->first <= limit && (!next || actions_.begin()->first <= next->due)) {
    auto action = std::move(actions_.begin()->second);
    // At already clamps to the clock, and max keeps it from going back here too.
    nowMs_ = std::max(nowMs_, actions_.begin()->first);
    actions_.erase(actions_.begin());
    action();
    return true;
  }
  if (!next || next->due > limit) return false;
  nowMs_ = next->due;
  // The due time moves on before the callback, so a Start inside the callback overrides it; with a
  // period of 250 starting at 1000, it fires at 1250, 1500 and so on.
  next->due += next->periodMs;
  auto callback = next->onExpiry;  // the callback may destroy its own timer
  callback();
  return true;
}

// With now 0, a timer of period 100 and Advance(250), it fires at 100 and 200, pending work is
// served after each firing, and the clock ends at 250.
void TestLoop::Advance(std::int64_t ms) {
  const std::int64_t target = nowMs_ + ms;
  RunPending();
  while (FireNext(target)) RunPending();
  nowMs_ = target;
  RunPending();
}

void TestLoop::At(std::int64_t dueMs, std::function<void()> action) {
  actions_.emplace(std::max(dueMs, nowMs_), std::move(action));
}

bool TestLoop::AwaitDescriptors(std::chrono::milliseconds bound) {
  std::vector<pollfd> fds;
  for (const auto& w : watches_)
    if (w->alive) fds.push_back(pollfd{w->fd, w->readiness, 0});
  // Without any live watch it returns false at once, without waiting.
  return !fds.empty() && ::poll(fds.data(), fds.size(), static_cast<int>(bound.count())) > 0;
}

// limit is fixed when the call starts, and each pass fires at most one timer or action.
bool TestLoop::RunUntil(const std::function<bool()>& pred, std::int64_t maxMs) {
  const std::int64_t limit = nowMs_ + maxMs;
  while (!pred()) {
    if (RunPending()) continue;
    // Bytes written to a pseudo-terminal reach its other side a moment
    // later: the clock moves on only once real descriptors stay quiet.
    if (descriptorSettle_.count() > 0 && AwaitDescriptors(descriptorSettle_)) continue;
    const std::optional<std::int64_t> next = NextDue();
    if (!next || *next > limit) return false;
    // next is no later than limit here, so exactly the next timer or action fires.
    FireNext(limit);
  }
  return true;
}

bool TestLoop::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto deadline = start + bound;
  const std::int64_t virtualStart = nowMs_;
  while (!pred()) {
    const auto now = Clock::now();
    if (now > deadline) return false;
    // The clock keeps pace with the real one, so that timers fire as they
    // would in the program.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    // Starting at virtual 1000, after 30 ms of real time the clock is advanced to 1030; it only
    // moves forward.
    if (virtualStart + elapsed > nowMs_) Advance(virtualStart + elapsed - nowMs_);
    if (!RunPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Unlike WaitUntil, timers and actions never fire here, because the clock is never advanced.
bool TestLoop::PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!RunPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
