// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "comms.txt": the timestamped trace of an operation's traffic. Every
// command sent (" R< " and its bytes in lower-case hexadecimal), every reply
// examined (" R> " in upper case), events ("[[" label text "]]"), and the
// file's own checksum errors. Every "\n" written becomes CR LF, as the file
// always had it. A trace that cannot be written is said once per opening,
// and the operation goes on without it.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/unique_fd.h"
#include "platform/event_loop.h"

class TrafficTrace {
 public:
  // clock gives the time stamp of each line; onFailure gets the text to log
  // when the trace cannot be created or written.
  TrafficTrace(std::function<UtcTime()> clock, std::function<void(const std::string&)> onFailure)
      : clock_(std::move(clock)), onFailure_(std::move(onFailure)) {}

  // Creates the file at path anew ("Log File Begin"), or with continuing,
  // begins a trace after the one already there (the second half of one
  // operation). A symbolic link in its place is refused: the trace never
  // lands in another file.
  void Open(const std::string& path, bool continuing = false);
  void Close() { fd_.Reset(); }
  bool IsOpen() const { return bool(fd_); }

  void Sent(std::span<const std::uint8_t> command);
  // A reply as the parser examined it: its bytes and a carriage return.
  void Received(std::span<const std::uint8_t> reply);
  void Event(std::string_view label, std::string_view text);
  // A ':' record whose checksum the file got wrong, without a time stamp.
  void FileChecksumError(std::uint8_t computed, std::uint8_t inFile, std::string_view line);

 private:
  void Write(std::string_view text);
  std::string Timestamp() const;

  std::function<UtcTime()> clock_;
  std::function<void(const std::string&)> onFailure_;
  std::string path_;
  UniqueFd fd_;
  bool failureSaid_ = false;
};
