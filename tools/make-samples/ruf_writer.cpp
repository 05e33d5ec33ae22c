// SPDX-License-Identifier: GPL-3.0-or-later
#include "ruf_writer.h"

#include <cstdio>

namespace {
constexpr std::uint8_t kDataType = 0x00;
constexpr std::uint8_t kEndOfFileType = 0x01;
constexpr std::uint8_t kExtendedAddressType = 0x02;

// The three-byte buffer holds two uppercase hex digits plus the terminator, so every byte adds
// exactly two characters.
void AppendHex(std::string& text, std::uint8_t byte) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", byte);
  text += digits;
}
}  // namespace

void RufWriter::EndLine() { text_ += "\r\n"; }

void RufWriter::AddComment(std::string_view text) {
  text_ += ';';
  text_ += text;
  EndLine();
}

void RufWriter::AddDirective(std::string_view text) {
  text_ += '#';
  text_ += text;
  EndLine();
}

// The segment becomes a two-byte data field, high byte first, in a record whose address is always
// zero.
void RufWriter::AddExtendedAddress(std::uint16_t segment) {
  const std::uint8_t value[] = {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)};
  AddRecord(0, kExtendedAddressType, value);
}

void RufWriter::AddDataRecord(std::uint16_t address, std::span<const std::uint8_t> data) {
  AddRecord(address, kDataType, data);
}

void RufWriter::AddEndOfFile() { AddRecord(0, kEndOfFileType, {}); }

void RufWriter::AddRecord(std::uint16_t address, std::uint8_t type, std::span<const std::uint8_t> data) {
  // Each record starts with the data length, then the address high byte first, then the type. All
  // of these and the data are summed for the checksum.
  const std::uint8_t header[] = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                 static_cast<std::uint8_t>(address), type};
  unsigned sum = 0;
  text_ += ':';
  for (std::uint8_t b : header) {
    AppendHex(text_, b);
    sum += b;
  }
  for (std::uint8_t b : data) {
    AppendHex(text_, b);
    sum += b;
  }
  // Negating the sum modulo 256 makes every byte of the record sum to zero. For example, header 03
  // 00 10 00 and data 01 02 03 sum to 0x19, giving checksum 0xE7.
  AppendHex(text_, static_cast<std::uint8_t>(0u - sum));
  EndLine();
}
