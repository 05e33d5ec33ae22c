// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>
#include <system_error>

#include "links/serial/port_holders.h"

// One line that says why a serial port could not be opened, with the system's
// text and a hint a person can act on; for a busy port, the programs that
// hold it, as found under procRoot (a parameter for tests).
std::string DescribeSerialOpenFailure(std::string_view portName, std::error_code error,
                                      std::string_view procRoot = kDefaultProcRoot);
