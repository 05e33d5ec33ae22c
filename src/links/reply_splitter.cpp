// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/reply_splitter.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;

bool LeadsNoReply(std::uint8_t b) { return b == '\n' || b == '\0' || b == ' '; }

}  // namespace

ReplyBytes ReplySplitter::Cut() {
  ReplyBytes reply = std::move(pending_);
  pending_.clear();
  if (reply.size() > maxReply_) reply.resize(maxReply_);
  return reply;
}

ReplySplitter::Result ReplySplitter::Feed(std::span<const std::uint8_t> bytes) {
  Result result;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (pending_.empty() && LeadsNoReply(b)) continue;
    pending_.push_back(b);
    if (b == kCarriageReturn) {
      result.replies.push_back(Cut());
    } else if (pending_.size() > maxPending_) {
      // The rest of what came with the noise goes too: a reply that follows
      // must not start with its tail.
      result.dropped = pending_.size() + (bytes.size() - i - 1);
      pending_.clear();
      break;
    }
  }
  return result;
}

ReplySplitter::Result ReplySplitter::TakeRest() {
  Result result;
  if (!pending_.empty()) result.replies.push_back(Cut());
  return result;
}
