/*
 * Stands in for the program's host in tests, with a virtual clock in nowMs_ that moves only inside
 * Advance and RunUntil. Timers are periodic entries keyed by id: each falls due at start plus
 * period, is moved on by its period each time it fires, and timers due at the same moment fire in
 * the order they were started. Actions from At fire once. PostNotify queues messages under a
 * mutex, and RunPending hands them to the attached window along with the callbacks of readable
 * watched descriptors. UI calls are recorded in public fields, and dialogs are answered from
 * preset ones; nothing reaches a window before Attach.
 */
#include "support/test_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
// 13:05:09.042 UTC on a day in 2026.
constexpr std::int64_t kTestEpochMs = 1796994309042LL;
}

CTestHost::CTestHost() : epochMs(kTestEpochMs) {}

void CTestHost::SetTimer(int timerId, unsigned periodMs) {
  // Setting an id that is already running replaces it, so its due time restarts from now and it
  // takes a new place in the tie order.
  timers_[timerId] = Timer{periodMs, nowMs_ + periodMs, timerOrder_++};
}

void CTestHost::KillTimer(int timerId) { timers_.erase(timerId); }

std::optional<unsigned> CTestHost::TimerPeriod(int timerId) const {
  auto it = timers_.find(timerId);
  if (it == timers_.end()) return std::nullopt;
  return it->second.period;
}

void CTestHost::PostNotify(unsigned message, std::uint32_t wParam, std::uint32_t lParam) {
  std::lock_guard lock(postedMutex_);
  posted_.emplace_back(message, wParam, lParam);
}

void CTestHost::WatchReadable(int fd, std::function<void()> onReadable) { watched_[fd] = std::move(onReadable); }
void CTestHost::UnwatchReadable(int fd) { watched_.erase(fd); }

void CTestHost::SetLogViewText(std::string_view wholeText) { logView = wholeText; }

void CTestHost::SetStatusPane(int pane, std::string_view text) {
  // Pane numbers outside 0 to 2 are ignored.
  if (pane >= 0 && pane < 3) panes[pane] = text;
}

void CTestHost::MessageBox(std::string_view text) {
  messageBoxes.emplace_back(text);
  // The text is recorded before onMessageBox runs, so the callback already finds it in
  // messageBoxes.
  if (onMessageBox) onMessageBox(text);
}

std::optional<std::string> CTestHost::ChooseFile(const FileDialogRequest& request) {
  fileRequests.push_back(request);
  return chosenFile;
}

int CTestHost::RunDialog(int resourceId) {
  dialogs.push_back(resourceId);
  if (onDialog) return onDialog(resourceId);
  // Without onDialog, the personality dialog returns personalityChoice and any other dialog
  // returns 0.
  return resourceId == kDialogPersonality ? personalityChoice : 0;
}

UtcTime CTestHost::UtcNow() {
  const std::int64_t ms = epochMs + nowMs_;
  // Only the time of day is kept: for dayMs 3,723,004 this gives 1 h, 2 min, 3 s and 4 ms.
  const std::int64_t dayMs = ms % 86400000;
  return UtcTime{static_cast<unsigned>(dayMs / 3600000), static_cast<unsigned>(dayMs / 60000 % 60),
                 static_cast<unsigned>(dayMs / 1000 % 60), static_cast<unsigned>(dayMs % 1000)};
}

// Integer division truncates to whole seconds.
std::int64_t CTestHost::WallSeconds() { return (epochMs + nowMs_) / 1000; }

bool CTestHost::RunPending() {
  bool any = false;
  for (;;) {
    std::tuple<unsigned, std::uint32_t, std::uint32_t> message;
    {
      // Each message is taken out under the lock but handled outside it, so a handler can post
      // again; the loop keeps going until the queue is empty, including messages that handlers
      // posted.
      std::lock_guard lock(postedMutex_);
      if (posted_.empty()) break;
      message = posted_.front();
      posted_.pop_front();
    }
    any = true;
    if (window_) window_->OnMessage(std::get<0>(message), std::get<1>(message), std::get<2>(message));
  }
  std::vector<pollfd> fds;
  // A poll timeout of 0 never waits; each watched descriptor is checked once per call.
  for (const auto& [fd, callback] : watched_) fds.push_back(pollfd{fd, POLLIN, 0});
  if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0) {
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      auto it = watched_.find(p.fd);
      // It is looked up again because an earlier callback in this pass may have unwatched this
      // descriptor.
      if (it == watched_.end()) continue;
      any = true;
      // The copy keeps the function alive after its map entry has been erased.
      auto callback = it->second;  // the callback may unwatch itself
      callback();
    }
  }
  return any;
}

void CTestHost::At(std::int64_t dueMs, std::function<void()> action) {
  // A due time already past is clamped to now, so the clock never goes back when the action runs.
  actions_.emplace(std::max(dueMs, nowMs_), std::move(action));
}

void CTestHost::Advance(std::int64_t ms) {
  const std::int64_t target = nowMs_ + ms;
  for (;;) {
    // Posted messages and ready descriptors are served before each firing, and the earliest timer
    // is picked, ties going to the one started first.
    RunPending();
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (next == timers_.end() || it->second.due < next->second.due ||
          (it->second.due == next->second.due && it->second.order < next->second.order))
        next = it;
    // A due action goes before a timer due at the same moment: a reply that
    // arrives just in time is in time.
    if (!actions_.empty() && actions_.begin()->first <= target &&
        (next == timers_.end() || actions_.begin()->first <= next->second.due)) {
      // The action is taken out of the map before it runs, so an At inside it can add entries
      // freely; continue then serves pending work again.
      auto action = std::move(actions_.begin()->second);
      nowMs_ = actions_.begin()->first;
      actions_.erase(actions_.begin());
      action();
      continue;
    }
    if (next == timers_.end() || next->second.due > target) break;
    nowMs_ = next->second.due;
    next->second.due += next->second.period;
    // The id is copied and the due time is advanced before OnTimer, because the handler may kill
    // or reset this timer and invalidate next.
    const int id = next->first;
    if (window_) window_->OnTimer(id);
  }
  // The clock ends exactly at target, even when nothing fired.
  nowMs_ = target;
  RunPending();
}

// Real time passes here but the virtual clock does not; it sleeps 1 ms only when a pass found
// nothing to do.
bool CTestHost::WaitUntil(const std::function<bool()>& pred, int realTimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!RunPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// When nothing is pending, the clock jumps straight to the earliest timer or action: with now 100,
// an action at 200 and a timer at 350, Advance(100) runs the action. It returns false when nothing
// is scheduled or the next due time lies past now plus maxVirtualMs.
bool CTestHost::RunUntil(const std::function<bool()>& pred, std::int64_t maxVirtualMs) {
  const std::int64_t limit = nowMs_ + maxVirtualMs;
  while (!pred()) {
    if (RunPending()) continue;
    std::int64_t nextDue = -1;
    for (const auto& [id, t] : timers_)
      if (nextDue < 0 || t.due < nextDue) nextDue = t.due;
    if (!actions_.empty() && (nextDue < 0 || actions_.begin()->first < nextDue)) nextDue = actions_.begin()->first;
    if (nextDue < 0 || nextDue > limit) return false;
    Advance(nextDue - nowMs_);
  }
  return true;
}
