// SPDX-License-Identifier: GPL-3.0-or-later
// update.ini as anyone may have edited it. What is read must survive being
// written back, both in place (every other line of the file kept) and into a
// new file: reading the result gives the same settings.

#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "settings/settings.h"
#include "support/temp_files.h"

namespace {
// Larger files are refused as not ours, and so are files in UTF-16, which
// the settings tests cover.
constexpr std::size_t kLargestSettingsFile = std::size_t{64} * 1024;

bool StartsAsUtf16(const std::uint8_t* data, std::size_t size) {
  return size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TempDir dir("settings-fuzz");
  const std::string ini = dir.Write("update.ini", std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string fresh = dir / "fresh.ini";
  std::filesystem::remove(fresh);

  Settings read;
  const std::error_code error = LoadSettings(ini, read);
  if (error) {
    FUZZ_CHECK(size > kLargestSettingsFile || StartsAsUtf16(data, size));
    return 0;
  }

  Settings again;
  FUZZ_CHECK(!SaveSettings(ini, read));
  FUZZ_CHECK(!LoadSettings(ini, again));
  FUZZ_CHECK(again == read);

  Settings fromFresh;
  FUZZ_CHECK(!SaveSettings(fresh, read));
  FUZZ_CHECK(!LoadSettings(fresh, fromFresh));
  FUZZ_CHECK(fromFresh == read);
  return 0;
}
