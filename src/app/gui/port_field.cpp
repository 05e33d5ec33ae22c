// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/port_field.h"

#include <charconv>

#include "base/text.h"
#include "links/serial/port_description.h"
#include "links/serial/port_names.h"

namespace {

constexpr std::string_view kComPrefix = "COM";
constexpr std::string_view kDash = " \u2014 ";

}  // namespace

std::optional<int> StandardPortNumber(std::string_view path) {
  for (int n = 1; n <= kStandardPortCount; ++n)
    if (ResolvePortName(std::string(kComPrefix) + std::to_string(n)) == path) return n;
  return std::nullopt;
}

bool IsDevicePath(std::string_view name) {
  return name.starts_with('/') || name.starts_with("./") || name.starts_with("../");
}

std::optional<std::string> ParsePortField(std::string_view text) {
  text = TrimBlanks(text);
  if (IsDevicePath(text)) {
    // A folder is no port; "/" alone names nothing to open.
    if (text.ends_with('/')) return std::nullopt;
    return std::string(text);
  }
  // At least one character must follow the prefix, which is compared without case: "com3" goes on,
  // while "COM" alone or "COMX" fails.
  if (text.size() <= kComPrefix.size() || !EqualsIgnoreCase(text.substr(0, kComPrefix.size()), kComPrefix))
    return std::nullopt;
  const std::string_view digits = text.substr(kComPrefix.size());
  unsigned number = 0;
  // from_chars takes no blanks or sign and must use every digit. "COM 3", "COM+3" and "COM3x"
  // fail, and so do COM0 and COM16 by the range check. "COM03" reads as 3.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number < 1 || number > kStandardPortCount)
    return std::nullopt;
  // The name is rebuilt in the list's form, so "com07" is stored as "COM7".
  return std::string(kComPrefix) + std::to_string(number);
}

std::string PortItemText(const SerialPortInfo& port) {
  std::string about = NameSerialPort(port);
  // The by-id name alone: its folder is always the same, and the list would
  // be wider than the screen with it.
  if (!port.byIdPath.empty()) {
    const std::size_t slash = port.byIdPath.find_last_of('/');
    // Only the part after the last slash is kept, and a path with no slash is kept whole because
    // npos + 1 is 0. ", " comes before it only when the adapter already has a name.
    // "/dev/serial/by-id/usb-X" becomes "by-id/usb-X".
    about += (about.empty() ? "by-id/" : ", by-id/") + port.byIdPath.substr(slash + 1);
  }
  // When nothing is known of the adapter, the item is its path alone, with no dash.
  return about.empty() ? port.path : port.path + std::string(kDash) + about;
}

std::string PortSetting(const SerialPortInfo& port) { return port.byIdPath.empty() ? port.path : port.byIdPath; }
