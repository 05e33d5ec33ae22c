// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/serial/open_failure.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "links/serial/port_list.h"
#include "links/serial/port_names.h"

namespace {

// ModemManager probes every new serial port and holds it meanwhile; the rule
// keeps it away from the adapters a radio cable uses. A rule applies to
// devices that arrive after it is loaded, hence the plugging in again.
constexpr std::string_view kModemManager = "ModemManager";
constexpr std::string_view kModemManagerAdvice =
    ": contrib/60-flash-update.rules keeps it off USB serial adapters; copy it to /etc/udev/rules.d/, run "
    "\"sudo udevadm control --reload\" and plug the adapter in again";

// A missing device: name the ports that do exist.
std::string ExistingPortsHint() {
  const std::vector<SerialPortInfo> ports = ListSerialPorts();
  if (ports.empty()) return " (no serial port found on this machine: is the cable plugged in?)";
  std::string hint = " (serial ports on this machine:";
  for (const SerialPortInfo& p : ports) hint += " " + EscapeControlCharacters(p.path);
  return hint + ")";
}

std::string Named(const ProcessName& process) { return process.name + " (pid " + std::to_string(process.pid) + ")"; }

// "a (pid 1)", "a (pid 1) and b (pid 2)", "a (pid 1), b (pid 2) and c (pid 3)".
std::string NamedList(const std::vector<ProcessName>& processes) {
  std::string list;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    if (i > 0) list += i + 1 == processes.size() ? " and " : ", ";
    list += Named(processes[i]);
  }
  return list;
}

const ProcessName* FindModemManager(const std::vector<ProcessName>& processes) {
  const auto it =
      std::find_if(processes.begin(), processes.end(), [](const ProcessName& p) { return p.name == kModemManager; });
  return it == processes.end() ? nullptr : &*it;
}

// Who holds the port, when /proc tells. ModemManager runs as root, so a user
// who is not sees only that it runs: it is then named as a likely holder.
std::string HoldersOf(std::string_view portName, std::string_view procRoot) {
  const PortHolders found = FindPortHolders(ResolvePortName(portName), procRoot);
  if (!found.holders.empty()) {
    std::string text = ", held by " + NamedList(found.holders);
    if (FindModemManager(found.holders)) text += kModemManagerAdvice;
    return text;
  }
  if (const ProcessName* modemManager = FindModemManager(found.hidden))
    return ", perhaps by " + Named(*modemManager) + ", whose open ports this user cannot see" +
           std::string(kModemManagerAdvice);
  return {};
}

std::string HintFor(std::string_view portName, std::error_code error, std::string_view procRoot) {
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return " (add your user to the \"dialout\" group, then log out and in again)";
  if (error == std::errc::device_or_resource_busy)
    return " (another program holds the port)" + HoldersOf(portName, procRoot);
  if (error == std::errc::no_such_file_or_directory || error == std::errc::no_such_device ||
      error == std::errc::no_such_device_or_address)
    return ExistingPortsHint();
  // "Inappropriate ioctl for device" means nothing to most people: the name
  // is that of a file or device that has no serial line settings.
  if (error == std::errc::inappropriate_io_control_operation || error == std::errc::is_a_directory)
    return " (not a serial port)";
  return {};
}

}  // namespace

std::string DescribeSerialOpenFailure(std::string_view portName, std::error_code error, std::string_view procRoot) {
  return "Unable to open " + EscapeControlCharacters(ResolvePortName(portName)) + ": " + error.message() +
         HintFor(portName, error, procRoot);
}
