// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every layer reports a failed system call the same way: its errno, in the
// system category, so that a front end can show its text and a test can
// compare it with std::errc.

#include <system_error>

inline std::error_code SystemError(int code) { return {code, std::system_category()}; }
