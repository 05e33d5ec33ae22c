// SPDX-License-Identifier: GPL-3.0-or-later
#include "ruf/ruf_line.h"

#include <algorithm>
#include <array>

RufLineKind ClassifyLine(std::string_view line) {
  if (line.empty()) return RufLineKind::Unrecognised;
  switch (line[0]) {
    case ':':
      return RufLineKind::IntelHex;
    case 'S':
      if (line.size() > 1 && (line[1] == '0' || line[1] == '7')) return RufLineKind::SRecordSkipped;
      return RufLineKind::SRecord;
    case ';':
      return RufLineKind::Comment;
    case '#':
      if (line.size() < 2) return RufLineKind::Unrecognised;
      switch (line[1]) {
        case '>':
          return RufLineKind::RawCommand;
        case 'E':
          return RufLineKind::EraseDirective;
        case 'G':
          return RufLineKind::GoDirective;
        case 'M':
          return RufLineKind::RadioLine;
        case 'U':
          return RufLineKind::UnlockDirective;
        case 'V':
          return RufLineKind::FormatVersion;
        default:
          return RufLineKind::Unrecognised;
      }
    default:
      return RufLineKind::Unrecognised;
  }
}

bool IsDataLine(std::string_view line) {
  if (line.empty()) return false;
  if (line[0] == ':') return true;
  return line[0] == 'S' && line.size() > 1 && line[1] != 0x07;
}

namespace {

// Each character's value as a hexadecimal digit, kNotHex for any other. The
// flag bit sits just above a digit's four bits: a byte made of two looked-up
// digits takes the value of a bad one as 0 without a branch, and OR-ing
// the looked-up values tells whether any was bad.
constexpr std::uint8_t kNotHex = 0x10;
constexpr std::array<std::uint8_t, 256> kHexValues = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotHex);
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 6; ++i) {
    table['A' + i] = static_cast<std::uint8_t>(10 + i);
    table['a' + i] = static_cast<std::uint8_t>(10 + i);
  }
  return table;
}();

std::uint8_t HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

// The byte of two looked-up digits; a bad digit counts as 0.
std::uint8_t ByteOf(std::uint8_t high, std::uint8_t low) { return static_cast<std::uint8_t>(high << 4 | (low & 0x0F)); }

inline std::uint8_t ByteAt(std::string_view line, std::size_t offset, bool* valid) {
  const std::uint8_t high = offset < line.size() ? HexValue(line[offset]) : kNotHex;
  const std::uint8_t low = offset + 1 < line.size() ? HexValue(line[offset + 1]) : kNotHex;
  if (((high | low) & kNotHex) && valid) *valid = false;
  return ByteOf(high, low);
}

}  // namespace

std::uint8_t DecodeHexByte(std::string_view line, std::size_t offset, bool* valid) {
  return ByteAt(line, offset, valid);
}

namespace {

// A record's characters: the line without its line end. A record must fit in
// them; a checksum that would fall on the CR LF is as missing as one beyond
// the line, whichever line end the file uses.
std::string_view RecordText(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void NoteExtraCharacters(std::string_view line, std::size_t recordEnd, DecodedRecord& r) {
  if (recordEnd < line.size()) r.extraCharacters = line.find_first_not_of(" \t", recordEnd) != std::string_view::npos;
}

// Decodes byteCount bytes from firstOffset (as far as the line holds them)
// and the checksum that follows them; returns the bytes' sum.
unsigned DecodeRecordBytes(std::string_view line, std::size_t firstOffset, std::size_t byteCount, DecodedRecord& r) {
  const std::size_t checksumOffset = firstOffset + 2 * byteCount;
  r.fits = checksumOffset + 2 <= line.size();
  r.byteCount = std::min(byteCount, line.size() > firstOffset ? (line.size() - firstOffset) / 2 : 0);
  // Every pair lies inside the line: no bounds to check on the way. Locals
  // only in the loop: a store through a byte pointer may alias anything, so
  // the record's own fields would be read again after every byte.
  const char* digits = line.data() + firstOffset;
  std::uint8_t* out = r.bytes.data();
  const std::size_t count = r.byteCount;
  unsigned sum = 0;
  unsigned flags = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t high = HexValue(digits[2 * i]);
    const std::uint8_t low = HexValue(digits[2 * i + 1]);
    flags |= high | low;
    const std::uint8_t byte = ByteOf(high, low);
    out[i] = byte;
    sum += byte;
  }
  if (flags & kNotHex) r.digitsValid = false;
  if (r.fits) r.fileChecksum = ByteAt(line, checksumOffset, &r.digitsValid);
  NoteExtraCharacters(line, checksumOffset + 2, r);
  return sum;
}

}  // namespace

DecodedRecord DecodeIntelHex(std::string_view line) {
  line = RecordText(line);
  DecodedRecord r;
  bool& valid = r.digitsValid;
  r.length = ByteAt(line, 1, &valid);
  r.address = static_cast<std::uint16_t>(ByteAt(line, 3, &valid) << 8 | ByteAt(line, 5, &valid));
  r.type = ByteAt(line, 7, &valid);
  if (r.length == 0) {
    NoteExtraCharacters(line, 11, r);  // the checksum of an empty record ends at 11
    return r;
  }
  // LL + 4 bytes from offset 1 (length, address, type, data), then the checksum.
  const unsigned sum = DecodeRecordBytes(line, 1, std::size_t{r.length} + 4, r);
  r.computedChecksum = static_cast<std::uint8_t>(0u - sum);
  return r;
}

DecodedRecord DecodeSRecord(std::string_view line) {
  line = RecordText(line);
  DecodedRecord r;
  r.length = ByteAt(line, 2, &r.digitsValid);
  const std::optional<std::uint8_t> type = line.size() > 1 ? HexDigitValue(line[1]) : std::nullopt;
  r.type = type.value_or(0xFF);  // a letter beyond F is no type digit: not S1 nor S3
  if (r.length == 0) {
    NoteExtraCharacters(line, 6, r);
    return r;
  }
  // NN bytes from offset 2 (count included), then the checksum.
  const unsigned sum = DecodeRecordBytes(line, 2, r.length, r);
  r.computedChecksum = static_cast<std::uint8_t>(sum ^ 0xFFu);
  return r;
}

std::uint16_t DecodeExtendedAddress(std::string_view line) {
  return static_cast<std::uint16_t>(DecodeHexByte(line, 9) << 8 | DecodeHexByte(line, 11));
}

bool DirectiveBytesValid(std::string_view line) {
  const std::size_t count = line.size() > 1 && line[1] == 'G' ? 4 : 3;
  bool valid = true;
  for (std::size_t i = 0; i < count; ++i) DecodeHexByte(line, 2 + 2 * i, &valid);
  return valid;
}
