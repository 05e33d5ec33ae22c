// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/serial/port_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string>

#include "base/file_identity.h"

namespace {

constexpr std::string_view kDeviceDirectory = "/dev/";
constexpr std::string_view kUartDevicePrefix = "/dev/ttyS";
constexpr std::string_view kComPrefix = "COM";

// Compares each byte after toupper on its unsigned value, so "com3" and "Com3" both match "COM"; a
// text shorter than the prefix never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::string ResolvePortName(std::string_view name) {
  if (name.empty()) return {};
  if (name.front() == '/') return std::string(name);
  // A path that starts from the working directory stays relative to it, as
  // on any other command line: a simulated radio's "./radio" in a test folder.
  if (name.starts_with("./") || name.starts_with("../")) return std::string(name);

  if (StartsWithNoCase(name, kComPrefix)) {
    const std::string_view digits = name.substr(kComPrefix.size());
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The rest must be digits only: "COM3" gives 3, hence /dev/ttyS2. "COM", "COM0", "COM3a" or a
    // number too large for unsigned fall through to /dev, so "COM0" becomes "/dev/COM0".
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() && number >= 1) {
      return std::string(kUartDevicePrefix) + std::to_string(number - 1);
    }
  }
  // A name with a '/' further in, such as "serial/by-id/x", is also taken under /dev.
  return std::string(kDeviceDirectory) + std::string(name);
}

bool NameTheSamePort(std::string_view a, std::string_view b) {
  const std::string first = ResolvePortName(a);
  const std::string second = ResolvePortName(b);
  // Equal resolved paths count as one port even when no device exists there.
  if (first == second) return true;
  // Otherwise both must have an identity and the two must match; a first name without one never
  // matches.
  const std::optional<FileIdentity> identity = IdentityOf(first);
  return identity && identity == IdentityOf(second);
}
