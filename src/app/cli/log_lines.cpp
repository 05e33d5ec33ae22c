// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/log_lines.h"

namespace {

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::vector<LogTextLine> LogLines::Feed(std::string_view piece, LogLevel level) {
  std::vector<LogTextLine> out;
  for (const char c : piece) {
    if (c == '\r' || c == '\n') {
      Complete(out);
      continue;
    }
    // A line is as grave as the gravest piece of its text; a piece that
    // only ends it adds nothing.
    if (level > level_) level_ = level;
    pending_ += c;
  }
  return out;
}

std::vector<LogTextLine> LogLines::Flush() {
  std::vector<LogTextLine> out;
  Complete(out);
  return out;
}

void LogLines::Complete(std::vector<LogTextLine>& out) {
  std::string text = Trimmed(pending_);
  if (!text.empty()) out.push_back({std::move(text), level_});
  pending_.clear();
  level_ = LogLevel::Info;
}
