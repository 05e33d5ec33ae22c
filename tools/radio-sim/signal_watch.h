#pragma once
// SIGINT, SIGTERM and SIGHUP as a readable descriptor, so that the poll loop
// stops cleanly instead of being killed between a reply and the dump.

#include <string>

#include "base/unique_fd.h"

class SignalWatch {
 public:
  // Blocks the signals for the process and opens the descriptor.
  bool Open(std::string& error);
  int Fd() const { return fd_.Get(); }
  // Consumes the pending signal; returns its number.
  int Take();

 private:
  UniqueFd fd_;
};
