// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Signals as bytes on a pipe, so that a program's own loop takes them up like
// any descriptor that became readable: the handler writes the signal's number
// and does nothing else, as nothing else is safe inside a handler. A loop
// that reads the pipe is never cut off half-way through its work.

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"

class SignalPipe {
 public:
  SignalPipe() = default;
  // Puts the default actions back.
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // Opens the pipe and sets the handlers of the signals numbered. Only one
  // pipe may be open at a time: the handler has one place to write.
  bool Open(std::initializer_list<int> numbers, std::string& error);
  bool IsOpen() const { return static_cast<bool>(readEnd_); }
  // Readable while a signal waits to be taken.
  int Fd() const { return readEnd_.Get(); }
  // The number of the next signal that came, if one did.
  std::optional<int> Take();

 private:
  std::vector<int> signals_;
  UniqueFd readEnd_;
  UniqueFd writeEnd_;
};
