// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The port box of the Setup dialog: what a person may type there, and how an
// adapter found on the machine reads in its list.

#include <optional>
#include <string>
#include <string_view>

#include "links/serial/port_list.h"

// The standard names the list offers first, COM1 to COM15.
inline constexpr int kStandardPortCount = 15;

// The number of the standard name that stands for this device: 1 (COM1) for
// /dev/ttyS0, and so on to COM15; nullopt for any other name. The list shows
// such a port once, by its standard name.
std::optional<int> StandardPortNumber(std::string_view path);

// "/dev/ttyUSB3", "./radio", "../radio": a name that is opened as it stands.
bool IsDevicePath(std::string_view name);

// The port that typed text names: one of the standard names (any case) as
// the list writes it, or a device path as it stands, blanks around either
// left out. nullopt for anything else.
std::optional<std::string> ParsePortField(std::string_view text);

// "/dev/ttyUSB0 — FTDI FT232R USB UART, serial A50285BI, by-id/usb-FTDI_…":
// the path, then what the machine says of the adapter: its maker, model and
// serial number, and its name in /dev/serial/by-id.
std::string PortItemText(const SerialPortInfo& port);

// What choosing the adapter stores: its /dev/serial/by-id/ name when it has
// one, which stays the same wherever and whenever it is plugged in.
std::string PortSetting(const SerialPortInfo& port);
