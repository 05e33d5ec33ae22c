// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The session's log comes in pieces (a line's text, then its line end, or a
// blank line on its own); a front end that shows each line apart (prefixed
// with its radio, or as a JSON event) gathers them into lines.

#include <string>
#include <string_view>
#include <vector>

#include "engine/session_events.h"

struct LogTextLine {
  std::string text;                 // without its line end, nor the blanks around it
  LogLevel level = LogLevel::Info;  // the gravest of the pieces it was made of
  bool operator==(const LogTextLine&) const = default;
};

class LogLines {
 public:
  // The lines that piece completes; lines of nothing but blanks are dropped.
  std::vector<LogTextLine> Feed(std::string_view piece, LogLevel level);
  // What is left without a line end, at the end of an operation.
  std::vector<LogTextLine> Flush();

 private:
  void Complete(std::vector<LogTextLine>& out);

  std::string pending_;
  LogLevel level_ = LogLevel::Info;
};
