// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// The one thing the handler may touch: the open pipe's write end.
std::atomic<int> gSignalWriteEnd{-1};

void WriteSignalNumber(int number) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(number);
  // A full pipe already holds a wake-up: losing this byte loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(gSignalWriteEnd.load(), &byte, 1);
  errno = savedErrno;
}

void SetHandler(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A read or write that the signal interrupts goes on: the loop learns of
  // the signal from the pipe, not from a failed call.
  action.sa_flags = SA_RESTART;
  ::sigaction(number, &action, nullptr);
}

}  // namespace

bool SignalPipe::Open(std::initializer_list<int> numbers, std::string& error) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot watch the signals: ") + std::strerror(errno);
    return false;
  }
  readEnd_.Reset(ends[0]);
  writeEnd_.Reset(ends[1]);
  gSignalWriteEnd.store(writeEnd_.Get());
  signals_.assign(numbers);
  for (const int number : signals_) SetHandler(number, WriteSignalNumber);
  return true;
}

SignalPipe::~SignalPipe() {
  if (!IsOpen()) return;
  for (const int number : signals_) SetHandler(number, SIG_DFL);
  gSignalWriteEnd.store(-1);
}

std::optional<int> SignalPipe::Take() {
  unsigned char number = 0;
  if (::read(readEnd_.Get(), &number, 1) != 1) return std::nullopt;
  return number;
}
