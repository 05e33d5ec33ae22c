#pragma once
#include <string>
#include <string_view>
#include <system_error>

// One line that says why a serial port could not be opened, with the system's
// text and a hint a person can act on.
std::string DescribeSerialOpenFailure(std::string_view portName, std::error_code error);
