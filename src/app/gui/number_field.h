// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The number fields of the Setup dialog: an unsigned decimal number, with
// blanks and tabs allowed around it, and nothing else.

#include <cstdint>
#include <optional>
#include <string_view>

// The most of a field that is read.
inline constexpr std::size_t kNumberFieldMaxRead = 31;
// The UDP port and the passcode are 16-bit values on the wire.
inline constexpr std::uint32_t kNumberFieldMax = 65535;

// The number in the field's first kNumberFieldMaxRead characters; nullopt
// for an empty field, a sign, any other character, or a number beyond
// 32 bits.
std::optional<std::uint32_t> ParseUnsignedField(std::string_view text);

// The number when it is also within 0 to kNumberFieldMax.
std::optional<std::uint32_t> ParseNumberField(std::string_view text);
