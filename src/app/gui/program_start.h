// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the desktop program's command line asks for, and where its files are.
//
// Started from a terminal, the program keeps update.ini and comms.txt in its
// working directory, as it always has: scripts, and users who keep an
// update.ini beside their firmware files, rely on that. Any argument then
// turns error checking off, as the original program did.
//
// The desktop entry starts it as "flash-update --desktop [FILE]": the
// settings then live where a Linux user looks for them
// ($XDG_CONFIG_HOME/flash-update/update.ini), the traces where programs keep
// their state ($XDG_STATE_HOME/flash-update/), and FILE, the file opened from
// the file manager, is offered as a dropped one. Neither --desktop nor FILE
// touches error checking.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class TerminalAnswer { Version, Help };

struct ProgramStart {
  // --version, --help or -h alone: answered on the terminal, no window.
  std::optional<TerminalAnswer> answer;
  bool fromDesktop = false;
  // The file to offer (only with --desktop).
  std::optional<std::string> file;
  // Any other argument: error checking goes off.
  bool ignoreErrors = false;
};

// args: the arguments after the program's name, before Qt takes its own.
ProgramStart ReadProgramStart(const std::vector<std::string>& args);

struct DesktopPlaces {
  std::filesystem::path settings;  // .../flash-update/update.ini
  std::filesystem::path traces;    // the folder of comms.txt
};

// Where the files of a start from the desktop go, from the environment as
// getenv reads it; nullopt without an absolute HOME and without absolute
// XDG folders. A relative XDG_CONFIG_HOME or XDG_STATE_HOME is ignored, as
// the XDG base directory rules ask.
std::optional<DesktopPlaces> FindDesktopPlaces(const std::function<const char*(const char*)>& getenv);
