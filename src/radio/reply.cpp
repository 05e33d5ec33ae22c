#include "radio/reply.h"

#include "ruf/ruf_line.h"

ReplyKind ClassifyReply(std::span<const std::uint8_t> reply) {
  const std::string_view text = ReplyText(reply);
  const int first = reply.empty() ? -1 : reply[0];
  if (text.find("READY") != std::string_view::npos) return ReplyKind::Ready;
  if (first == ':') return ReplyKind::Checksum;
  if (first == 'Z') return ReplyKind::Refused;
  if (first == 'E' || first == 'G' || first == 'A') return ReplyKind::Accepted;
  if (first == 'S') return ReplyKind::LeftToTimer;
  if (text.find("DSP") != std::string_view::npos) return ReplyKind::Dsp;
  // Only a reply that begins with it: the fields sit at fixed offsets from
  // its start, and noise in front of them would be read as a model.
  if (text.starts_with("VER")) return ReplyKind::Version;
  return ReplyKind::Unknown;
}

std::optional<std::uint8_t> ReadReplyChecksum(std::string_view text) {
  std::size_t i = 1;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  std::optional<std::uint8_t> value;
  for (std::size_t end = i + 2; i < end && i < text.size(); ++i) {
    const std::optional<std::uint8_t> digit = HexDigitValue(text[i]);
    if (!digit) break;
    value = static_cast<std::uint8_t>(value.value_or(0) << 4 | *digit);
  }
  return value;
}
