// The real flash-update program in a real window on an X server (Xvfb): it is
// found by its title and closed from its menu, and its settings are written
// as it goes, with the command-line argument's effect in them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/gui/main_window.h"
#include "support/child_process.h"
#include "support/temp_files.h"

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr std::chrono::milliseconds kServerBound(10000);
constexpr std::chrono::milliseconds kWindowBound(15000);
constexpr std::chrono::milliseconds kToolBound(5000);
constexpr std::chrono::milliseconds kExitBound(2000);
constexpr int kCloseAttempts = 5;

std::string ProgramPath() {
  const char* dir = std::getenv("FLASH_BIN_DIR");
  return std::string(dir != nullptr ? dir : FLASH_BINARY_DIR) + "/src/app/gui/flash-update";
}

// Runs xdotool with args; its standard output, or nullopt when it failed.
std::optional<std::string> Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), kXdotool);
  ChildProcess tool;
  if (!tool.Start(args)) return std::nullopt;
  const std::optional<int> status = tool.Wait(kToolBound);
  if (status != 0) return std::nullopt;
  return tool.Output();
}

TEST(XvfbWindow, RealWindowIsFoundByItsTitleClosedAndWritesItsSettings) {
  for (const char* tool : {kXvfb, kXdotool})
    if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed (tools/setup.sh installs it)";
  if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << "flash-update is not built at " << ProgramPath();

  // The server picks a free display and names it on its standard output.
  ChildProcess server;
  ASSERT_TRUE(server.Start({kXvfb, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}))
      << server.StartError();
  const std::optional<std::string> display = server.ReadLine(kServerBound);
  ASSERT_TRUE(display.has_value()) << "Xvfb named no display";
  ::setenv("DISPLAY", (":" + *display).c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // In a sanitized build: the X11 platform's libraries hold memory to the end.
  ::setenv("LSAN_OPTIONS", "suppressions=" FLASH_SOURCE_DIR "/tests/gui/xcb_leaks.supp", 1);

  TempDir dir("flash-xvfb", TempDir::kKeepWhenFailed);
  dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=COM2\r\nSTOP ON ERRORS=0\r\n");
  ChildProcess program;
  ChildProcess::Options options;
  options.workingDirectory = dir.path();
  options.err = ChildProcess::Sink::File(dir / "stderr.txt");
  // Any argument switches error checking off.
  ASSERT_TRUE(program.Start({ProgramPath(), "x"}, options)) << program.StartError();

  std::string window;
  const auto deadline = std::chrono::steady_clock::now() + kWindowBound;
  while (window.empty() && std::chrono::steady_clock::now() < deadline && program.Running()) {
    if (auto found = Xdotool({"search", "--name", std::string("^") + kMainWindowTitle + "$"}))
      window = found->substr(0, found->find('\n'));
    if (window.empty()) ::usleep(100000);
  }
  ASSERT_FALSE(window.empty()) << "no window titled \"" << kMainWindowTitle << "\"; "
                               << ReadFileBytes(dir / "stderr.txt");

  // Closed as a person at the keyboard does it: Process, then Quit.
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", window}));
  std::optional<int> status;
  for (int attempt = 0; attempt < kCloseAttempts && !status; ++attempt) {
    Xdotool({"key", "alt+p"});
    ::usleep(300000);
    Xdotool({"key", "q"});
    status = program.Wait(kExitBound);
  }
  ASSERT_EQ(status, std::optional<int>(0)) << ReadFileBytes(dir / "stderr.txt");
  const std::string settings = ReadFileBytes(dir / "update.ini");
  EXPECT_NE(settings.find("STOP ON ERRORS=1"), std::string::npos) << settings;
  EXPECT_NE(settings.find("COMPORT=COM2"), std::string::npos) << settings;
}

}  // namespace
