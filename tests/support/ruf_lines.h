// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines of RUF files that many tests build their files from.

#include <string>

// A sound data record of three bytes at 0x0010, and the Intel-HEX end record.
inline const std::string kSoundLine = ":03001000010203E7\r\n";
inline const std::string kEndLine = ":00000001FF\r\n";
