// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the programs of this build are, for tests that run them.

#include <cstdlib>
#include <string>
#include <string_view>

// A program of the build tree, by its path below the tree's top: the tree
// ctest names in FLASH_BIN_DIR, else the one these tests were built in.
inline std::string BuiltProgram(std::string_view relative) {
  const char* dir = std::getenv("FLASH_BIN_DIR");
  return std::string(dir != nullptr ? dir : FLASH_BINARY_DIR) + "/" + std::string(relative);
}
