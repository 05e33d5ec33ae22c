// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A port's adapter in one line, for the port listing and the Setup dialog.

#include <string>

#include "links/serial/port_list.h"

// "FTDI FT232R USB UART, serial A50285BI (usb 0403:6001, ftdi_sio)",
// "Silicon Labs USB serial device (usb 10c4:ea60, cp210x)",
// "serial port (serial8250)"; empty when nothing is known of the port.
std::string DescribeSerialPort(const SerialPortInfo& port);

// The same without the details in parentheses, for a person choosing a
// port: "FTDI FT232R USB UART, serial A50285BI", "serial port".
std::string NameSerialPort(const SerialPortInfo& port);
