// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Progress drawn on a terminal below the text that scrolls past: one radio's
// line redrawn in place, or a block of one line a radio. Whatever else is
// written to the terminal is written while it is cleared.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class TerminalProgress {
 public:
  // Draws nothing unless enabled (the stream is a terminal).
  TerminalProgress(std::FILE* out, bool enabled);

  bool Enabled() const { return enabled_; }
  // Draws these lines in place of what was drawn; a single line stays on the
  // cursor's line, several lines go below it.
  void Draw(const std::vector<std::string>& lines);
  // Erases what is drawn.
  void Clear();

 private:
  std::FILE* out_;
  bool enabled_;
  std::size_t width_;  // of the terminal: a line that wraps could not be erased
  std::size_t drawnLines_ = 0;
  bool block_ = false;  // drawn as lines of their own, the cursor below them
};
