// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // Measures first on a copy of the arguments, since a va_list that one call has consumed cannot
  // be passed to another.
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (size > 0) {
    out.resize(static_cast<std::size_t>(size));
    // The size given counts the NUL, which lands in the slot std::string keeps past its end; an
    // empty or failed format leaves out empty.
    std::vsnprintf(out.data(), out.size() + 1, format, args);
  }
  va_end(args);
  return out;
}

namespace {
// The same six characters isspace accepts in the C locale.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::optional<std::int64_t> ReadLeadingDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Saturates at the maximum instead of overflowing: the test is value * 10 + digit > kLimit,
    // rearranged so it cannot overflow itself.
    value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
  }
  return negative ? -value : value;
}

std::int32_t DecimalOrZero(std::string_view text) {
  // Through uint32 the value keeps its low 32 bits, so 4294967297 gives 1 and -1 stays -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadLeadingDecimal(text).value_or(0)));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only ASCII letters; bytes above 0x7F must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns a view into the caller's text, empty when it is all blanks.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsCSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsCSpace(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

// The length of the valid UTF-8 character that starts text, or 0 when it
// starts with no such character: a stray continuation byte, a sequence cut
// short, an overlong form, a surrogate or a code point beyond U+10FFFF.
std::size_t Utf8CharacterLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;   // the bounds of the second byte, which rule out
  unsigned char high = 0xBF;  // overlong forms, surrogates and too high a code point
  // Only leads C2 to DF start two bytes, as C0 and C1 could only spell overlong forms; F5 and
  // above would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 A0 is the first three-byte form that is not overlong, and ED 9F the last before the
    // surrogates at U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is checked before byte(1) is read, so a sequence cut short at the end of text is
  // rejected without reading past it.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = Utf8CharacterLength(text);
    // U+0080 to U+009F are C2 80 to C2 9F.
    const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F;
    if (lead == '\\') {
      out += "\\\\";
    } else if (length == 0 || c1 || lead < 0x20 || lead == 0x7F) {
      // An invalid byte is escaped alone and the next byte is tried afresh: C3 28 gives \xC3 then
      // a plain (.
      for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i)
        out += Format("\\x%02X", static_cast<unsigned char>(text[i]));
    } else {
      out.append(text.substr(0, length));
    }
    // Advances at least one byte, so invalid input never stalls the loop.
    text.remove_prefix(std::max<std::size_t>(length, 1));
  }
  return out;
}

namespace {

std::string RenderHex(std::span<const std::uint8_t> bytes, const char* digits) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    // Every byte, the last one included, is followed by a blank: 0A FF renders as "0A FF ".
    out += digits[b >> 4];
    out += digits[b & 0x0F];
    out += ' ';
  }
  return out;
}

}  // namespace

std::string RenderHexUpper(std::span<const std::uint8_t> bytes) { return RenderHex(bytes, "0123456789ABCDEF"); }
std::string RenderHexLower(std::span<const std::uint8_t> bytes) { return RenderHex(bytes, "0123456789abcdef"); }
