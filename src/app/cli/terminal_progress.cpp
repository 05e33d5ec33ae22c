// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/terminal_progress.h"

#include <sys/ioctl.h>

namespace {

constexpr std::size_t kDefaultWidth = 80;

std::size_t TerminalWidth(std::FILE* out) {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* out, bool enabled)
    : out_(out), enabled_(enabled), width_(enabled ? TerminalWidth(out) : kDefaultWidth) {}

void TerminalProgress::Draw(const std::vector<std::string>& lines) {
  if (!enabled_) return;
  Clear();
  if (lines.size() == 1) {
    std::fprintf(out_, "\r\033[K%s", lines[0].c_str());
    block_ = false;
  } else {
    // The last column stays free: a terminal that wraps at it would move the
    // cursor down a line that Clear does not know of.
    for (const std::string& line : lines)
      std::fprintf(out_, "\033[K%s\n", line.substr(0, width_ > 1 ? width_ - 1 : width_).c_str());
    block_ = true;
  }
  drawnLines_ = lines.size();
  std::fflush(out_);
}

void TerminalProgress::Clear() {
  if (!enabled_ || drawnLines_ == 0) return;
  if (block_)
    std::fprintf(out_, "\r\033[%zuA\033[J", drawnLines_);
  else
    std::fputs("\r\033[K", out_);
  drawnLines_ = 0;
}
