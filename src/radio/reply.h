// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio's replies: their two views (bytes, and text up to the first zero
// byte) and what kind of answer each one is.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline std::string_view ReplyText(std::span<const std::uint8_t> reply) {
  std::size_t length = 0;
  while (length < reply.size() && reply[length] != 0) ++length;
  return {reinterpret_cast<const char*>(reply.data()), length};
}

// The first rule that matches, in this order: a text anywhere in the reply,
// or its first byte.
enum class ReplyKind {
  Ready,        // contains "READY"
  Checksum,     // ':' and the checksum the radio computed
  Refused,      // 'Z': the radio did not take the command
  Accepted,     // 'E', 'G' or 'A'
  BeginsWithS,  // 'S': the radio says nothing an operation waits for
  Dsp,          // contains "DSP"
  Version,      // begins with "VER", and its fields hold numbers
  Unknown,
};
ReplyKind ClassifyReply(std::span<const std::uint8_t> reply);

// Whether a reply of this kind lets the start command, an erase or a go
// command go on.
inline bool IsGoOn(ReplyKind kind) {
  return kind == ReplyKind::Ready || kind == ReplyKind::Accepted || kind == ReplyKind::Dsp;
}

// The two hexadecimal digits after the colon of a checksum reply, white
// space before them skipped; nullopt when there are not two.
std::optional<std::uint8_t> ReadReplyChecksum(std::string_view text);
