// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// Checks a RUF file and prints what it holds; the exit status: 0 sound,
// 1 damaged or named for no radio, 3 when it cannot be opened.
int PrintCheckReport(const std::string& path);
