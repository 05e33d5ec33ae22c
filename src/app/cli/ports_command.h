// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ruf-flash ports [--wait [SECONDS]]: the machine's serial ports with their
// adapters, and the one that appears when the cable is plugged in.

#include <optional>

// Lists the ports on standard output; with waitSeconds, lists them on
// standard error instead, waits that long for a new port and prints it
// alone on standard output. The exit status: 0, or 1 when no port came in
// time (and nothing is on standard output).
int RunPortsCommand(std::optional<int> waitSeconds);
