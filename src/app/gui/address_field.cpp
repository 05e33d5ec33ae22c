// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/address_field.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "base/text.h"

namespace {

constexpr std::size_t kMaxNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_'; }

bool IsLabel(std::string_view label) {
  return !label.empty() && label.size() <= kMaxLabelLength && label.front() != '-' && label.back() != '-' &&
         std::all_of(label.begin(), label.end(), IsNameCharacter);
}

bool IsHostName(std::string_view name) {
  // One dot may end a fully qualified name.
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || name.size() > kMaxNameLength) return false;
  std::string_view last;
  for (std::size_t start = 0;;) {
    const std::size_t dot = name.find('.', start);
    last = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!IsLabel(last)) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // A name ending in a number is a mistyped address, not a name.
  return !std::all_of(last.begin(), last.end(), IsDigit);
}

}  // namespace

AddressForm ReadAddressForm(std::string_view text) {
  const std::string address(TrimBlanks(text));
  in_addr parsed{};
  // The link's own test of an address, so that the two agree.
  if (::inet_pton(AF_INET, address.c_str(), &parsed) == 1) return AddressForm::Dotted;
  // Fewer parts, octal or hexadecimal ("10.1", "010.0.0.1", "0x7f.1"): the
  // resolver takes them as numbers too, but not as they read.
  if (::inet_aton(address.c_str(), &parsed) != 0) return AddressForm::Refused;
  return IsHostName(address) ? AddressForm::HostName : AddressForm::Refused;
}
