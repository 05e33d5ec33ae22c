// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/ports_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "links/serial/port_description.h"
#include "links/serial/port_list.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kExitPortCame = 0;
constexpr int kExitNoPortCame = 1;

// Polling is enough for a person plugging a cable in, and needs neither
// udev nor inotify, so it works the same in a container.
constexpr auto kPollInterval = 250ms;
// The kernel shows a new adapter before udev has made its device node and
// its /dev/serial/by-id link; they usually follow within a second.
constexpr auto kSettleBound = 2s;

void PrintPorts(const std::vector<SerialPortInfo>& ports, std::FILE* stream) {
  std::size_t width = 0;
  // Names from /dev as a terminal may be given them; the adapter's own
  // strings come escaped.
  for (const SerialPortInfo& port : ports) width = std::max(width, EscapeControlCharacters(port.path).size());
  for (const SerialPortInfo& port : ports) {
    std::string line = EscapeControlCharacters(port.path);
    const std::string description = DescribeSerialPort(port);
    for (const std::string& part : {description, EscapeControlCharacters(port.byIdPath)}) {
      if (part.empty()) continue;
      line.resize(std::max(line.size(), width), ' ');
      line += "  " + part;
    }
    std::fprintf(stream, "%s\n", line.c_str());
  }
  // Whoever reads through a pipe sees the ports before the wait, not after.
  std::fflush(stream);
}

std::set<std::string> PathsOf(const std::vector<SerialPortInfo>& ports) {
  std::set<std::string> paths;
  for (const SerialPortInfo& port : ports) paths.insert(port.path);
  return paths;
}

std::vector<SerialPortInfo> Among(const std::vector<SerialPortInfo>& ports, const std::set<std::string>& paths,
                                  bool inside) {
  std::vector<SerialPortInfo> chosen;
  for (const SerialPortInfo& port : ports)
    if (paths.contains(port.path) == inside) chosen.push_back(port);
  return chosen;
}

// Whether udev is done with the port: its node is there, and a USB adapter
// has its by-id link.
bool Settled(const std::vector<SerialPortInfo>& ports) {
  return std::all_of(ports.begin(), ports.end(), [](const SerialPortInfo& port) {
    std::error_code error;
    return std::filesystem::exists(port.path, error) && (port.vendorId.empty() || !port.byIdPath.empty());
  });
}

// The new ports as udev leaves them, or as they are once it has taken too long.
std::vector<SerialPortInfo> AfterSettling(std::vector<SerialPortInfo> arrived) {
  const std::set<std::string> paths = PathsOf(arrived);
  const Clock::time_point end = Clock::now() + kSettleBound;
  while (!Settled(arrived) && Clock::now() < end) {
    std::this_thread::sleep_for(kPollInterval);
    std::vector<SerialPortInfo> now = Among(ListMachineSerialPorts(), paths, true);
    // A port that left again meanwhile is still the one that came.
    if (!now.empty()) arrived = std::move(now);
  }
  return arrived;
}

int WaitForNewPort(std::set<std::string> known, int seconds) {
  std::fprintf(stderr, "Waiting up to %d s for a serial port to appear: plug the cable in now.\n", seconds);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, deadline - Clock::now()));
    const std::vector<SerialPortInfo> ports = ListMachineSerialPorts();
    const std::vector<SerialPortInfo> arrived = Among(ports, known, false);
    if (!arrived.empty()) {
      PrintPorts(AfterSettling(arrived), stdout);
      return kExitPortCame;
    }
    // Against the last look, not the first: an adapter unplugged and plugged
    // in again comes back under its old name.
    known = PathsOf(ports);
  }
  std::fprintf(stderr, "No serial port appeared within %d s.\n", seconds);
  return kExitNoPortCame;
}

}  // namespace

int RunPortsCommand(std::optional<int> waitSeconds) {
  const std::vector<SerialPortInfo> ports = ListMachineSerialPorts();
  // While waiting, standard output carries the new port alone, so that a
  // script can take it ("port=$(ruf-flash ports --wait 30 | cut -d ' ' -f 1)");
  // the ports already there are for the person watching.
  if (ports.empty())
    std::fprintf(stderr, "No serial ports found on this machine.\n");
  else
    PrintPorts(ports, waitSeconds ? stderr : stdout);
  if (!waitSeconds) return kExitPortCame;
  return WaitForNewPort(PathsOf(ports), *waitSeconds);
}
