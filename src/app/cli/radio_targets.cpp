// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/radio_targets.h"

#include <set>

#include "links/serial/port_names.h"

namespace {

// A name that is safe in a file name wherever it is copied to.
std::string FileNamePart(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Only ASCII letters, digits, '.', '-' and '_' pass; every other byte, including each byte of
    // a multi-byte character, becomes '_', so "tty USB:0" gives "tty_USB_0".
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    out += plain ? c : '_';
  }
  // Not ".", "..", nor a name hidden from a listing.
  if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
  return out;
}

std::string TraceStem(const RadioTarget& radio) {
  if (radio.kind == LinkKind::Udp) return FileNamePart(radio.host + "-" + std::to_string(radio.udpPort));
  // Trailing slashes are dropped first, keeping a lone "/", so that the last component is the
  // device's own name: "/dev/ttyUSB0/" gives "ttyUSB0".
  std::string device = ResolvePortName(radio.port);
  while (device.size() > 1 && device.back() == '/') device.pop_back();
  const std::size_t slash = device.find_last_of('/');
  return FileNamePart(slash == std::string::npos ? device : device.substr(slash + 1));
}

}  // namespace

RadioTarget TargetOf(const LinkSettings& link) {
  if (link.kind == LinkKind::Serial) return {LinkKind::Serial, link.serialPort, {}, 0};
  return {LinkKind::Udp, {}, link.ipAddress, link.udpPort};
}

std::string RadioLabel(const RadioTarget& radio) {
  if (radio.kind == LinkKind::Serial) return radio.port;
  return radio.host + ":" + std::to_string(radio.udpPort);
}

std::vector<std::string> TraceFileNames(const std::vector<RadioTarget>& radios) {
  // One radio keeps the plain name; an empty list gives an empty vector.
  if (radios.size() <= 1) return std::vector<std::string>(radios.size(), "comms.txt");
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const RadioTarget& radio : radios) {
    const std::string stem = "comms-" + TraceStem(radio);
    std::string name = stem + ".txt";
    // A name already given out gets "-2", "-3", ... until it is free: two radios on ttyUSB0 get
    // "comms-ttyUSB0.txt" and "comms-ttyUSB0-2.txt", in the order of the list.
    for (int n = 2; taken.count(name) != 0; ++n) name = stem + "-" + std::to_string(n) + ".txt";
    taken.insert(name);
    names.push_back(name);
  }
  return names;
}

// Only the interface and the address fields of the radio's kind are replaced; the other kind's
// fields keep base's values.
LinkSettings LinkSettingsFor(const RadioTarget& radio, LinkSettings base) {
  base.kind = radio.kind;
  if (radio.kind == LinkKind::Serial) {
    base.serialPort = radio.port;
  } else {
    base.ipAddress = radio.host;
    base.udpPort = radio.udpPort;
  }
  return base;
}
