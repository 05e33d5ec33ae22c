#pragma once
// SIGTERM and SIGINT (a logout, kill, Ctrl-C in the terminal that started
// the program) delivered on the event loop, so that they end the program the
// way its close box does and its settings are written. The handler only
// writes the signal's number into a pipe; a socket notifier reads it.

#include <functional>
#include <memory>

#include "base/unique_fd.h"

class QSocketNotifier;

class TerminationSignals {
 public:
  // onSignal runs on the event loop, once per signal, with its number. Only
  // one watcher may exist at a time.
  explicit TerminationSignals(std::function<void(int)> onSignal);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Whether the handlers are in place.
  bool IsWatching() const { return notifier_ != nullptr; }

 private:
  void OnReadable();

  std::function<void(int)> onSignal_;
  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  std::unique_ptr<QSocketNotifier> notifier_;
};
