// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The communication settings, and "update.ini" that keeps them between runs:
// three sections, eight keys, written back in place so that a file edited by
// hand keeps everything else.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/session_events.h"
#include "links/link.h"

inline constexpr std::int32_t kStopOnErrorsChecked = 0;
inline constexpr std::int32_t kStopOnErrorsIgnored = 1;

// What a "STOP ON ERRORS" value means: 0 checked, 1 ignored, and any other
// value, from a file edited by hand, checks the answers but keeps the long
// response periods.
constexpr ErrorChecking ErrorCheckingOf(std::int32_t stopOnErrors) {
  if (stopOnErrors == kStopOnErrorsChecked) return ErrorChecking::Checked;
  if (stopOnErrors == kStopOnErrorsIgnored) return ErrorChecking::Ignored;
  return ErrorChecking::CheckedWithLongPeriods;
}

struct Settings {
  std::string comPort = "COM1";
  // "STOP ON ERRORS" as the file holds it: 0 every answer is checked, 1 none
  // is. A file without the key, or no file at all, checks every answer: a
  // first start must never write a file for another model into a radio
  // unnoticed, in the window or on the command line.
  std::int32_t stopOnErrors = kStopOnErrorsChecked;
  std::string ipAddress = "192.168.1.123";
  std::int32_t udpPort = 49152;
  std::int32_t passcode = 0;
  LinkKind activeInterface = LinkKind::Serial;
  // "VERIFY AFTER UPDATE": the window reads an update back once it has
  // succeeded. On unless the file says 0: an echo proves only that the radio
  // received a record.
  bool verifyAfterUpdate = true;

  // What an operation needs of these settings to reach the radio.
  LinkSettings Link() const;
  ErrorChecking Checking() const { return ErrorCheckingOf(stopOnErrors); }
  bool operator==(const Settings&) const;
};

// Reads the settings from path into settings, every field from the file or
// its default (Settings{}'s). A missing file is no error (the defaults
// stand); any other reason the file cannot be read is returned, and the
// defaults stand too.
std::error_code LoadSettings(const std::filesystem::path& path, Settings& settings);

// Writes every key into the file at path, replacing values in place and
// keeping every other line; atomically, so the old file stays whole until the
// new one is complete. A file that is there but cannot be read is not
// replaced (its error is returned).
std::error_code SaveSettings(const std::filesystem::path& path, const Settings& settings);

// Where "update.ini" lives: the working directory given. Empty when there is
// no usable working directory (nothing is read or written then). At the root
// the name follows the slash directly: "/update.ini".
std::filesystem::path SettingsFilePath(std::string_view workingDirectory);
// The same for the working directory of the moment.
std::filesystem::path CurrentSettingsFilePath();
