// SPDX-License-Identifier: GPL-3.0-or-later
// How what the radio sends is cut into replies, apart from any link: every
// carriage return ends one; line feeds, zero bytes and blanks where a reply
// would begin are part of none; a run too long to be a reply is noise.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links/reply_splitter.h"

namespace {

TEST(ReplySplitter, CutsWhatArrivesIntoReplies) {
  // Small limits, so that a case shows them in a few bytes.
  constexpr std::size_t kMaxReply = 8;
  constexpr std::size_t kMaxPending = 32;
  const struct {
    const char* name;
    std::vector<std::string> feeds;
    std::vector<std::string> replies;  // from every feed, then from what is left
    std::size_t dropped = 0;
  } cases[] = {
      {"one reply per carriage return", {"READY\r", ":E7\r"}, {"READY\r", ":E7\r"}},
      {"a reply in pieces", {"VE", "R 7", "\r"}, {"VER 7\r"}},
      {"two replies in one read, in order", {"A\rB\r"}, {"A\r", "B\r"}},
      {"CR LF line ends: the line feed leads no reply", {"READY\r\n:E7\r\n"}, {"READY\r", ":E7\r"}},
      {"the line feed read apart", {"READY\r", "\n", ":E7\r"}, {"READY\r", ":E7\r"}},
      {"zero bytes and blanks before a reply", {std::string("\0\0 \n:E7\r", 8)}, {":E7\r"}},
      {"inside a reply they stay", {std::string("A \0\nB\r", 6)}, {std::string("A \0\nB\r", 6)}},
      {"a bare carriage return is a reply", {"\r"}, {"\r"}},
      {"a long line: its first bytes are the reply", {std::string(20, 'x') + "\r"}, {std::string(kMaxReply, 'x')}},
      {"a run longer than may wait goes, with what came with it",
       {std::string(40, 'y') + "\rOK\r", "OK\r"},
       {"OK\r"},
       44},
      // The end of a datagram ends its last reply.
      {"what is left is a reply of its own", {"E\r", "VER 7"}, {"E\r", "VER 7"}},
      {"line ends alone leave nothing", {"E\r\n", "\n"}, {"E\r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReplySplitter splitter(kMaxReply, kMaxPending);
    std::vector<std::string> replies;
    std::size_t dropped = 0;
    const auto take = [&](const ReplySplitter::Result& result) {
      for (const ReplyBytes& reply : result.replies) replies.emplace_back(reply.begin(), reply.end());
      dropped += result.dropped;
    };
    for (const std::string& feed : c.feeds) {
      take(splitter.Feed({reinterpret_cast<const std::uint8_t*>(feed.data()), feed.size()}));
    }
    take(splitter.TakeRest());
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(dropped, c.dropped);
  }
}

}  // namespace
