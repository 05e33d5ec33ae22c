// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small text helpers shared by the core.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// printf-style formatting into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads a decimal number the way the C library's atoi does: leading white
// space, one optional sign, then digits up to the first non-digit. nullopt when
// no digit comes first. Values beyond 64 bits saturate.
std::optional<std::int64_t> ReadLeadingDecimal(std::string_view text);

// atoi: 0 when there is no number; the low 32 bits of the value otherwise.
std::int32_t DecimalOrZero(std::string_view text);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The value of one hexadecimal digit, either case; nullopt for anything else.
constexpr std::optional<std::uint8_t> HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}
std::string_view TrimBlanks(std::string_view text);

// The text as a terminal may be given it: every control character (C0, DEL
// and the C1 range U+0080 to U+009F) and every byte that is no part of a
// valid UTF-8 character written as \xNN, each of its bytes, and a backslash
// as \\. A name from outside can then neither move the cursor, retitle or
// clear the terminal, nor split a line of the log; an 8-bit terminal takes a
// lone 0x9B for CSI. Other UTF-8 characters pass: they are the name's own.
std::string EscapeControlCharacters(std::string_view text);

// Each byte as two hexadecimal digits and a blank: upper case for what the
// radio sent, lower case for what was sent to it, as the traffic log has them.
std::string RenderHexUpper(std::span<const std::uint8_t> bytes);
std::string RenderHexLower(std::span<const std::uint8_t> bytes);
