// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "comms.txt": the timestamped trace of an operation's traffic. Every
// command sent (" R< " and its bytes in lower-case hexadecimal), every reply
// examined (" R> " in upper case), events ("[[" label text "]]"), and the
// file's own checksum errors. Every "\n" written becomes CR LF, as the file
// always had it. A trace that cannot be written is said once per opening,
// and the operation goes on without it. Each command and reply is also
// handed, as its line, to whoever shows the traffic as it goes.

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
  // when the trace cannot be created or written; onTraffic gets the line of
  // each command and reply, without its line end, from Open to Close.
  TrafficTrace(std::function<UtcTime()> clock, std::function<void(const std::string&)> onFailure,
               std::function<void(std::string_view)> onTraffic = {})
      : clock_(std::move(clock)), onFailure_(std::move(onFailure)), onTraffic_(std::move(onTraffic)) {}

  // Creates the file at path anew ("Log File Begin"), or with continuing,
  // begins a trace after the one already there (the second half of one
  // operation). A symbolic link in its place is refused: the trace never
  // lands in another file.
  void Open(const std::string& path, bool continuing = false);
  void Close() {
    fd_.Reset();
    tracing_ = false;
  }
  bool IsOpen() const { return bool(fd_); }

  void Sent(std::span<const std::uint8_t> command);
  // A reply as the parser examined it: its bytes and a carriage return.
  void Received(std::span<const std::uint8_t> reply);
  void Event(std::string_view label, std::string_view text);
  // A ':' record whose checksum the file got wrong, without a time stamp.
  void FileChecksumError(std::uint8_t computed, std::uint8_t inFile, std::string_view line);

 private:
  // A command or reply: direction " R< " or " R> ", its bytes in hexadecimal.
  void Traffic(std::string_view direction, const std::string& hex, std::string_view lineEnd);
  void Write(std::string_view text);
  std::string Timestamp() const;

  std::function<UtcTime()> clock_;
  std::function<void(const std::string&)> onFailure_;
  std::function<void(std::string_view)> onTraffic_;
  std::string path_;
  UniqueFd fd_;
  bool tracing_ = false;  // between Open and Close, whether or not the file could be written
  bool failureSaid_ = false;
};
