// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the fuzz targets share: a broken invariant ends the run at once, so
// that libFuzzer keeps the input and the replay test fails.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

[[noreturn]] inline void FuzzInvariantBroken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

// A macro for the text of the condition in the report.
#define FUZZ_CHECK(condition) ((condition) ? void() : FuzzInvariantBroken(#condition, __FILE__, __LINE__))

inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
