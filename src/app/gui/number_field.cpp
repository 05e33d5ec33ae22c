// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/number_field.h"

#include <limits>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::optional<std::uint32_t> ParseUnsignedField(std::string_view text) {
  // Only the first kNumberFieldMaxRead (31) characters are read: digits or junk beyond them are
  // ignored, and 31 blanks followed by "5" counts as an empty field.
  text = text.substr(0, kNumberFieldMaxRead);
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  const std::size_t firstDigit = i;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // The sum is kept in 64 bits and checked after each digit, so "4294967296" fails on its last
    // digit and never wraps.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  // No digit at all: an empty field, blanks only, or a sign or letter first.
  if (i == firstDigit) return std::nullopt;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> ParseNumberField(std::string_view text) {
  const std::optional<std::uint32_t> value = ParseUnsignedField(text);
  if (!value || *value > kNumberFieldMax) return std::nullopt;
  return value;
}
