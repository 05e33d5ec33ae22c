// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Decoding of one RUF file line: its kind, its fields and its checksum. Pure
// functions over the line's characters; no field is ever read from outside
// the line, whatever the file holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/text.h"

enum class RufLineKind {
  IntelHex,         // ':'
  SRecordSkipped,   // 'S' then '0' or '7'
  SRecord,          // 'S' then anything else
  Comment,          // ';'
  RawCommand,       // "#>"
  EraseDirective,   // "#E"
  GoDirective,      // "#G"
  RadioLine,        // "#M"
  UnlockDirective,  // "#U"
  FormatVersion,    // "#V"
  Unrecognised,     // anything else, an empty line too
};

RufLineKind ClassifyLine(std::string_view line);

// Whether a line counts as a data line of the file (':' lines, and 'S' lines
// whose second character is present and is not the byte 7).
bool IsDataLine(std::string_view line);

// A byte of two hexadecimal digits at offset. Digits that are missing or not
// hexadecimal count as 0 and clear *valid when given.
std::uint8_t DecodeHexByte(std::string_view line, std::size_t offset, bool* valid = nullptr);

// The record of a ':' or 'S' line, decoded.
struct DecodedRecord {
  std::uint8_t length = 0;    // LL, or NN for an S-record
  std::uint8_t type = 0;      // TT, or the S-record type digit's value
  std::uint16_t address = 0;  // AAAA of a ':' record
  // The bytes that are sent and summed: LL + 4 bytes from offset 1 of a ':'
  // record, NN bytes from offset 2 of an S-record.
  std::array<std::uint8_t, 260> bytes{};
  std::size_t byteCount = 0;
  std::uint8_t computedChecksum = 0;
  std::uint8_t fileChecksum = 0;
  bool fits = true;         // the declared length fits inside the line
  bool digitsValid = true;  // every field held hexadecimal digits
  // Characters other than blanks follow the checksum: the line holds more
  // than its record, so something the file meant may be lost.
  bool extraCharacters = false;
  bool ChecksumMatches() const { return computedChecksum == fileChecksum; }
  bool IsSound() const { return fits && digitsValid && ChecksumMatches(); }
  // Whether sending meets this record's damage: a record that declares no
  // bytes is never sent, unless its length only reads as 0 because it is no
  // hexadecimal number.
  bool IsJudged() const { return length != 0 || !digitsValid; }
};

// A record goes to the radio as a command letter, the bytes it sends and
// sums, its checksum and a carriage return; the radio echoes a colon, the
// two digits of the checksum it computed and a carriage return.
inline constexpr std::size_t kRecordCommandFraming = 3;
inline constexpr std::size_t kRecordEchoBytes = 4;

// Decodes a ':' line. With a zero LL only LL, address and type are decoded.
DecodedRecord DecodeIntelHex(std::string_view line);
// Decodes an 'S' line (not S0/S7). With a zero NN only NN and type are decoded.
DecodedRecord DecodeSRecord(std::string_view line);

// Whether the bytes of an "#E" (three) or "#G" (four) directive, from
// offset 2, are all hexadecimal digits.
bool DirectiveBytesValid(std::string_view line);

// For type-02 records: the 16-bit value at offset 9.
std::uint16_t DecodeExtendedAddress(std::string_view line);
