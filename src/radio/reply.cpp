// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/reply.h"

#include "base/text.h"
#include "radio/radio_models.h"

ReplyKind ClassifyReply(std::span<const std::uint8_t> reply) {
  const std::string_view text = ReplyText(reply);
  const int first = reply.empty() ? -1 : reply[0];
  if (text.find("READY") != std::string_view::npos) return ReplyKind::Ready;
  if (first == ':') return ReplyKind::Checksum;
  if (first == 'Z') return ReplyKind::Refused;
  if (first == 'E' || first == 'G' || first == 'A') return ReplyKind::Accepted;
  if (first == 'S') return ReplyKind::BeginsWithS;
  if (text.find("DSP") != std::string_view::npos) return ReplyKind::Dsp;
  // Only a reply that begins with it, and whose fields hold numbers: they
  // sit at fixed offsets from its start, and noise in front of them, or in
  // their place, would be read as a model.
  if (ReadVersionReply(text)) return ReplyKind::Version;
  return ReplyKind::Unknown;
}

std::optional<std::uint8_t> ReadReplyChecksum(std::string_view text) {
  std::size_t i = 1;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  // The radio echoes a checksum as two digits: one digit alone is an echo
  // that lost the other on the way (":1E" damaged into ": E"), and read as
  // 0E it could confirm a record that arrived damaged.
  if (i + 1 >= text.size()) return std::nullopt;
  const std::optional<std::uint8_t> high = HexDigitValue(text[i]);
  const std::optional<std::uint8_t> low = HexDigitValue(text[i + 1]);
  if (!high || !low) return std::nullopt;
  return static_cast<std::uint8_t>(*high << 4 | *low);
}
