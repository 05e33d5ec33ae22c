// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_framer.h"

#include <algorithm>

#include "radio_command.h"

void CommandFramer::SkipLineEnds() {
  // Keeps pending_ from starting with a line end, which FlushStalled would otherwise cut off as an
  // empty "\r" text line.
  const auto first =
      std::find_if(pending_.begin(), pending_.end(), [](std::uint8_t b) { return b != kCommandEnd && b != kLineFeed; });
  pending_.erase(pending_.begin(), first);
}

void CommandFramer::TakeComplete(std::vector<CommandBytes>& out) {
  std::size_t start = 0;
  // Every frame is copied out through this span, and pending_ is erased only once after the loop,
  // because erasing inside it would invalidate the span.
  const std::span<const std::uint8_t> all(pending_);
  for (;;) {
    while (start < all.size() && (all[start] == kCommandEnd || all[start] == kLineFeed)) ++start;
    if (start == all.size()) break;
    const CommandFrame frame = FrameCommand(all.subspan(start));
    if (!frame.complete) break;
    out.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(start),
                     all.begin() + static_cast<std::ptrdiff_t>(start + frame.length));
    start += frame.length;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
  // Only an incomplete tail remains here; if it is still over the limit it is counted in
  // discarded_ and dropped whole.
  if (pending_.size() > kMaxPendingBytes) {
    discarded_ += pending_.size();
    pending_.clear();
  }
}

std::vector<CommandBytes> CommandFramer::Feed(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  std::vector<CommandBytes> out;
  TakeComplete(out);
  return out;
}

std::vector<CommandBytes> CommandFramer::FlushStalled() {
  std::vector<CommandBytes> out;
  SkipLineEnds();
  const auto cr = std::find(pending_.begin(), pending_.end(), kCommandEnd);
  if (cr == pending_.end()) return out;
  // The CR stays with the line, then the rest is framed again: a stalled "B1\rZZ\r" waits for 49 +
  // 7 bytes, and flushing yields "B1\r" and then "ZZ\r".
  out.emplace_back(pending_.begin(), cr + 1);
  pending_.erase(pending_.begin(), cr + 1);
  TakeComplete(out);
  return out;
}
