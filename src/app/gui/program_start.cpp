// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/program_start.h"

namespace {

constexpr const char* kDesktopOption = "--desktop";

// The variable's folder when it is absolute, else home/fallback, else none.
std::optional<std::filesystem::path> BaseFolder(const std::function<const char*(const char*)>& getenv,
                                                const char* variable, const char* fallback) {
  const char* value = getenv(variable);
  // Only an absolute value counts. An unset, empty or relative variable falls back to HOME.
  if (value != nullptr && value[0] == '/') return std::filesystem::path(value);
  const char* home = getenv("HOME");
  // With XDG_CONFIG_HOME unset and HOME=/home/u, the config folder is /home/u/.config.
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / fallback;
  return std::nullopt;
}

}  // namespace

ProgramStart ReadProgramStart(const std::vector<std::string>& args) {
  ProgramStart start;
  // These answers apply only when the option stands alone; "--version x" falls to the last branch
  // and turns error checking off.
  if (args.size() == 1 && args[0] == "--version")
    start.answer = TerminalAnswer::Version;
  else if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
    start.answer = TerminalAnswer::Help;
  else if (!args.empty() && args.size() <= 2 && args[0] == kDesktopOption) {
    start.fromDesktop = true;
    // A desktop that gives no file leaves %f out, or empty.
    if (args.size() == 2 && !args[1].empty()) start.file = args[1];
  } else
    start.ignoreErrors = !args.empty();
  return start;
}

std::optional<DesktopPlaces> FindDesktopPlaces(const std::function<const char*(const char*)>& getenv) {
  const std::optional<std::filesystem::path> config = BaseFolder(getenv, "XDG_CONFIG_HOME", ".config");
  const std::optional<std::filesystem::path> state = BaseFolder(getenv, "XDG_STATE_HOME", ".local/state");
  // Both folders are needed: a relative XDG_STATE_HOME with no HOME gives nullopt even when the
  // config folder is found.
  if (!config || !state) return std::nullopt;
  return DesktopPlaces{*config / "flash-update" / "update.ini", *state / "flash-update"};
}
