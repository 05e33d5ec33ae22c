// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio's end of a serial line: a pseudo-terminal whose slave side a
// client opens through a symbolic link, as it would open a real port.

#include <cstdint>
#include <span>
#include <string>

#include "base/unique_fd.h"

class PtyEndpoint {
 public:
  PtyEndpoint() = default;
  ~PtyEndpoint();  // removes the link if it still leads to this terminal
  PtyEndpoint(const PtyEndpoint&) = delete;
  PtyEndpoint& operator=(const PtyEndpoint&) = delete;

  bool Open(const std::string& linkPath, std::string& error);
  int Fd() const { return master_.Get(); }
  const std::string& SlavePath() const { return slavePath_; }
  // Bytes the client wrote: the count, 0 when there are none, -1 on a failure
  // (errno kept).
  long Read(std::span<std::uint8_t> buffer);
  // False when the terminal could not take all of it (a client that does not
  // read fills the slave's queue): the rest is lost, as on a real line.
  bool Write(std::span<const std::uint8_t> bytes);

 private:
  UniqueFd master_;
  // Held open so that a client closing the slave does not hang the master
  // up (reads would then fail with EIO until the next client opens it).
  UniqueFd slave_;
  std::string slavePath_;
  std::string linkPath_;
};
