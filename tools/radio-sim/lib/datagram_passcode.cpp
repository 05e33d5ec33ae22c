// SPDX-License-Identifier: GPL-3.0-or-later
#include "datagram_passcode.h"

std::optional<std::span<const std::uint8_t>> OpenDatagram(std::span<const std::uint8_t> datagram,
                                                          std::uint16_t passcode) {
  if (datagram.size() < kPasscodeLength) return std::nullopt;
  // High byte first, so bytes 0x12 0x34 read as 0x1234; a datagram of exactly two matching bytes
  // yields an empty command.
  const unsigned received = unsigned{datagram[0]} << 8 | datagram[1];
  if (received != passcode) return std::nullopt;
  return datagram.subspan(kPasscodeLength);
}
