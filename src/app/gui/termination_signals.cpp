#include "app/gui/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

constexpr int kWatched[] = {SIGTERM, SIGINT};

// The one thing the handler may touch: the pipe's write end.
std::atomic<int> gWriteEnd{-1};

void OnSignal(int number) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(number);
  // A full pipe already holds a wake-up: losing this byte loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(gWriteEnd.load(), &byte, 1);
  errno = savedErrno;
}

void Handle(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(number, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readEnd_.Reset(ends[0]);
  writeEnd_.Reset(ends[1]);
  gWriteEnd.store(writeEnd_.Get());
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_.Get(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
  for (const int number : kWatched) Handle(number, OnSignal);
}

TerminationSignals::~TerminationSignals() {
  if (notifier_ == nullptr) return;
  for (const int number : kWatched) Handle(number, SIG_DFL);
  gWriteEnd.store(-1);
}

void TerminationSignals::OnReadable() {
  unsigned char numbers[16];
  const ssize_t count = ::read(readEnd_.Get(), numbers, sizeof numbers);
  for (ssize_t i = 0; i < count; ++i) onSignal_(numbers[i]);
}
