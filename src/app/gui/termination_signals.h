// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGTERM and SIGINT (a logout, kill, Ctrl-C in the terminal that started
// the program) delivered on the event loop, so that they end the program the
// way its close box does and its settings are written. A socket notifier
// reads them from a signal pipe.

#include <functional>
#include <memory>

#include "base/signal_pipe.h"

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
  SignalPipe pipe_;
  std::unique_ptr<QSocketNotifier> notifier_;  // after pipe_: it watches its descriptor
};
