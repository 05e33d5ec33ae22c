#include "links/serial/open_failure.h"

#include <vector>

#include "links/serial/port_list.h"
#include "links/serial/port_names.h"

namespace {

// A missing device: name the ports that do exist.
std::string ExistingPortsHint() {
  const std::vector<SerialPortInfo> ports = ListSerialPorts();
  if (ports.empty()) return " (no serial port found on this machine: is the cable plugged in?)";
  std::string hint = " (serial ports on this machine:";
  for (const SerialPortInfo& p : ports) hint += " " + p.path;
  return hint + ")";
}

std::string HintFor(std::error_code error) {
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return " (add your user to the \"dialout\" group, then log out and in again)";
  if (error == std::errc::device_or_resource_busy) return " (another program holds the port)";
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

std::string DescribeSerialOpenFailure(std::string_view portName, std::error_code error) {
  return "Unable to open " + ResolvePortName(portName) + ": " + error.message() + HintFor(error);
}
