// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop program's command line asks for, and where a start from
// the desktop keeps its files.

#include "app/gui/program_start.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(ProgramStart, OnlyTheDesktopsArgumentsLeaveErrorCheckingOn) {
  struct Case {
    std::vector<std::string> args;
    std::optional<TerminalAnswer> answer;
    bool fromDesktop;
    std::optional<std::string> file;
    bool ignoreErrors;
  };
  const Case cases[] = {
      {{}, std::nullopt, false, std::nullopt, false},
      {{"--version"}, TerminalAnswer::Version, false, std::nullopt, false},
      {{"--help"}, TerminalAnswer::Help, false, std::nullopt, false},
      {{"-h"}, TerminalAnswer::Help, false, std::nullopt, false},
      {{"--desktop"}, std::nullopt, true, std::nullopt, false},
      {{"--desktop", "/home/op/720-x.ruf"}, std::nullopt, true, "/home/op/720-x.ruf", false},
      // A desktop that hands %f over empty.
      {{"--desktop", ""}, std::nullopt, true, std::nullopt, false},
      // Any other argument, as the original program took it, a file too.
      {{"x"}, std::nullopt, false, std::nullopt, true},
      {{"720-x.ruf"}, std::nullopt, false, std::nullopt, true},
      {{"--version", "x"}, std::nullopt, false, std::nullopt, true},
      {{"x", "--desktop"}, std::nullopt, false, std::nullopt, true},
      {{"--desktop", "a.ruf", "b.ruf"}, std::nullopt, false, std::nullopt, true},
      {{"-platform", "offscreen"}, std::nullopt, false, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProgramStart start = ReadProgramStart(c.args);
    EXPECT_EQ(start.answer, c.answer);
    EXPECT_EQ(start.fromDesktop, c.fromDesktop);
    EXPECT_EQ(start.file, c.file);
    EXPECT_EQ(start.ignoreErrors, c.ignoreErrors);
  }
}

TEST(ProgramStart, DesktopPlacesFollowTheXdgFoldersOrHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> settings;
    std::optional<std::string> traces;
  };
  const Case cases[] = {
      {{{"HOME", "/home/op"}}, "/home/op/.config/flash-update/update.ini", "/home/op/.local/state/flash-update"},
      {{{"HOME", "/home/op"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_STATE_HOME", "/st"}},
       "/cfg/flash-update/update.ini",
       "/st/flash-update"},
      // A relative folder is no folder: the default stands.
      {{{"HOME", "/home/op"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", ""}},
       "/home/op/.config/flash-update/update.ini",
       "/home/op/.local/state/flash-update"},
      {{{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_STATE_HOME", "/st"}}, "/cfg/flash-update/update.ini", "/st/flash-update"},
      // Without a home for what XDG leaves out, no place at all.
      {{{"XDG_CONFIG_HOME", "/cfg"}}, std::nullopt, std::nullopt},
      {{{"HOME", "relative"}}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    const std::optional<DesktopPlaces> places = FindDesktopPlaces([&](const char* name) -> const char* {
      const auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    });
    ASSERT_EQ(places.has_value(), c.settings.has_value());
    if (!places) continue;
    EXPECT_EQ(places->settings, *c.settings);
    EXPECT_EQ(places->traces, *c.traces);
  }
}

}  // namespace
