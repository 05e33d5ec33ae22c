// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What failed and the system's reason, for the simulator's start-up errors.

#include <cerrno>
#include <cstring>
#include <string>

inline std::string Failure(const std::string& what) { return what + ": " + std::strerror(errno); }
