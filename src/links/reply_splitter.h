// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts what the radio sends into replies. Every carriage return ends one, so
// two replies that arrive in one read (or one datagram) are two replies, in
// order. Line feeds, zero bytes and blanks where a reply would begin are not
// part of it: a radio or adapter that ends its lines with CR LF leaves the LF
// in front of the next reply, and an idle line may carry zeros.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using ReplyBytes = std::vector<std::uint8_t>;

class ReplySplitter {
 public:
  // maxReply: the most of a line that makes its reply, the rest dropped.
  // maxPending: the most that waits for its carriage return; a longer run is
  // noise: it is dropped with the rest of the bytes fed with it.
  ReplySplitter(std::size_t maxReply, std::size_t maxPending) : maxReply_(maxReply), maxPending_(maxPending) {}

  struct Result {
    std::vector<ReplyBytes> replies;  // whole replies, each with its carriage return
    std::size_t dropped = 0;          // bytes of a run too long to be a reply, and those after it
  };
  Result Feed(std::span<const std::uint8_t> bytes);
  // What waits without its carriage return, as a reply of its own (the end of
  // a datagram ends its last reply); nothing when only line ends wait.
  Result TakeRest();
  void Clear() { pending_.clear(); }

 private:
  ReplyBytes Cut();

  std::size_t maxReply_;
  std::size_t maxPending_;
  ReplyBytes pending_;
};
