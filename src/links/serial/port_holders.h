// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who holds a serial port: the processes with the device open, found through
// their descriptors in /proc, so that "busy" can name the program to close.

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

struct ProcessName {
  pid_t pid = 0;
  std::string name;  // from /proc/PID/comm: at most 15 characters

  bool operator==(const ProcessName&) const = default;
};

struct PortHolders {
  // The processes with a descriptor on the device, by pid.
  std::vector<ProcessName> holders;
  // Processes whose descriptors could not be looked at: another user's, when
  // this one is not root. One of them may hold the port.
  std::vector<ProcessName> hidden;
};

inline constexpr std::string_view kDefaultProcRoot = "/proc";

// The holders of the device at devicePath (a resolved name; a link such as
// /dev/serial/by-id/... counts as the device it leads to). The root is a
// parameter so that a test can use a made-up tree.
PortHolders FindPortHolders(std::string_view devicePath, std::string_view procRoot = kDefaultProcRoot);
