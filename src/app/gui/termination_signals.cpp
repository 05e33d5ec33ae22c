// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/termination_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <string>

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  std::string error;
  // When the pipe fails to open, no notifier is made: IsWatching then reports false and the error
  // text is dropped.
  if (!pipe_.Open({SIGTERM, SIGINT}, error)) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_.Fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
}

// Defined here, where QSocketNotifier is a complete type, so the unique_ptr can delete it.
TerminationSignals::~TerminationSignals() = default;

// Calls onSignal_ once for each signal number the pipe holds, until Take finds none left.
void TerminationSignals::OnReadable() {
  while (const std::optional<int> number = pipe_.Take()) onSignal_(*number);
}
