// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Port names as the settings and the command line give them, turned into the
// device path that is opened.

#include <string>
#include <string_view>

// "/dev/ttyUSB0" (any name starting with '/') is used as it stands, and so
// is "./radio" or "../radio" (relative to the working directory); "COMn"
// (any case, n >= 1) is the n-th standard UART, /dev/ttyS{n-1}, so settings
// files written on Windows keep working; any other name lives in /dev
// ("ttyUSB0" -> "/dev/ttyUSB0"). An empty name stays empty and fails to open.
std::string ResolvePortName(std::string_view name);

// Whether two names are one port: the same device, however it is reached
// (./radio and its full path, a /dev/serial/by-id link and its /dev name),
// or the same name where no device answers to it.
bool NameTheSamePort(std::string_view a, std::string_view b);
