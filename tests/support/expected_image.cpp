// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/expected_image.h"

#include <cstdint>
#include <map>
#include <sstream>

#include "support/temp_files.h"

namespace {

// Parses `digits` hex characters starting at `at`; for the record ":10010000…", HexValue(record,
// 1, 2) gives 0x10, a length of 16.
unsigned HexValue(const std::string& text, std::size_t at, std::size_t digits) {
  return static_cast<unsigned>(std::stoul(text.substr(at, digits), nullptr, 16));
}

}  // namespace

std::vector<std::string> IntelHexRecords(const std::string& fileText) {
  std::vector<std::string> records;
  std::istringstream lines(fileText);
  // The carriage return is stripped so that CRLF files give the same records as LF ones; any line
  // that does not start with ':' is dropped.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == ':') records.push_back(line);
  }
  return records;
}

std::string ExpectedFlashImage(const std::string& rufPath) {
  // Ordered by address, so begin() and rbegin() give the lowest and highest addresses; a later
  // record for the same address overwrites an earlier one.
  std::map<std::uint32_t, std::uint8_t> bytes;
  // An extended segment address record (02) sets a base of its value * 16,
  // and a record's offsets wrap within that 64 KiB segment; an extended
  // linear one (04) sets the upper 16 bits of a plain 32-bit address.
  std::uint32_t base = 0;
  bool segmented = true;
  for (const std::string& record : IntelHexRecords(ReadFileBytes(rufPath))) {
    const unsigned length = HexValue(record, 1, 2);
    const unsigned offset = HexValue(record, 3, 4);
    const unsigned type = HexValue(record, 7, 2);
    if (type == 0x00) {
      for (unsigned i = 0; i < length; ++i) {
        // With segment 0x1000 (base 0x10000), offset 0xFFFE and length 4, the bytes land at
        // 0x1FFFE, 0x1FFFF, 0x10000 and 0x10001. After a linear record they would run on to
        // 0x10000 past the 64 KiB boundary.
        const std::uint32_t within = segmented ? (offset + i) & 0xFFFF : offset + i;
        // Data characters start at position 9, two per byte.
        bytes[base + within] = static_cast<std::uint8_t>(HexValue(record, 9 + 2 * i, 2));
      }
    } else if (type == 0x02) {
      base = HexValue(record, 9, 4) * 16;
      segmented = true;
    } else if (type == 0x04) {
      base = HexValue(record, 9, 4) << 16;
      segmented = false;
    }
  }
  // Record types other than 00, 02 and 04 change nothing here.
  if (bytes.empty()) return {};
  const std::uint32_t lowest = bytes.begin()->first;
  // Bytes at 0x100 and 0x103 give a 4-byte image whose middle two bytes stay 0xFF.
  std::string image(bytes.rbegin()->first - lowest + 1, '\xFF');
  for (const auto& [address, value] : bytes) image[address - lowest] = static_cast<char>(value);
  return image;
}
