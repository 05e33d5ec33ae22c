// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's window, offscreen, programs and then verifies
// radio-sim over a pseudo-terminal, as a person would: the commands, the file
// dialog, and the outcome dialog accepted at the end.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/common/dialog_texts.h"
#include "app/gui/log_view.h"
#include "app/gui/main_window.h"
#include "app/gui/status_panes.h"
#include "gui_lookup.h"
#include "gui_waits.h"
#include "support/built_program.h"
#include "support/child_process.h"
#include "support/expected_image.h"
#include "support/radio_sim_process.h"
#include "support/temp_files.h"

namespace {

// Whether the process has a handler for the signal (/proc's SigCgt mask).
bool CatchesSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1U;
  return false;
}

// Bounds on real-time waits; a healthy run needs a small part of them.
constexpr std::chrono::milliseconds kStartGuard(10000);
constexpr std::chrono::milliseconds kOperationGuard(60000);

TEST(GuiEndToEnd, ProgramThenVerifyThroughTheWindow) {
  if (!RadioSimProcess::IsBuilt()) GTEST_SKIP() << "radio-sim is not built at " << RadioSimProcess::ProgramPath();
  const std::string sample = FLASH_SOURCE_DIR "/samples/720-demo.ruf";
  const std::string expectedImage = ExpectedFlashImage(sample);
  ASSERT_FALSE(expectedImage.empty()) << sample;

  TempDir dir("flash-gui", TempDir::kKeepWhenFailed);
  const std::string link = dir / "radio";
  RadioSimProcess radio;
  ASSERT_TRUE(radio.Start({"--pty", link, "--dump", dir / "flash.bin"}, kStartGuard));
  dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=" + link + "\r\nSTOP ON ERRORS=0\r\n");

  {
    MainWindow window({dir.path() / "update.ini", dir / "comms.txt"});
    window.show();
    int mostProgress = 0;
    // The bar and pane 0 say the same count whenever the bar moves.
    QObject::connect(window.Panes()->Progress(), &QProgressBar::valueChanged, [&](int value) {
      mostProgress = std::max(mostProgress, value);
      if (value < 0) return;
      const QStringList words = window.Panes()->PaneText(0).split(QLatin1Char(' '));
      ASSERT_GE(words.size(), 3) << window.Panes()->PaneText(0).toStdString();
      EXPECT_EQ(std::min(words[0].toInt(), words[2].toInt()), value) << window.Panes()->PaneText(0).toStdString();
      EXPECT_EQ(words[2].toInt(), window.Panes()->Progress()->maximum());
    });

    struct Step {
      const char* action;
      int outcome;
      const char* mode;
      const char* after;  // the mode pane once the box is gone: how it ended
    };
    for (const Step step : {Step{"updateRadioAction", kDialogUpdateDone, "Program Flash", "programmed and verified"},
                            Step{"verifyProgramAction", kDialogVerifyDone, "", "verified"}}) {
      SCOPED_TRACE(step.action);
      mostProgress = 0;
      ASSERT_TRUE(Trigger(window, step.action));
      QFileDialog* files = window.FileDialog();
      ASSERT_NE(files, nullptr);
      EXPECT_EQ(files->windowTitle(), QStringLiteral("Select Firmware Update File"));
      ChooseFile(files, QString::fromStdString(sample));
      ASSERT_TRUE(window.Session().IsRunning());
      EXPECT_EQ(window.Panes()->PaneText(2), QString::fromLatin1(step.mode));

      QDialog* outcome = WaitForDialog(QStringLiteral("outcome%1").arg(step.outcome), kOperationGuard);
      ASSERT_NE(outcome, nullptr) << window.Log()->Text() << ReadFileBytes(dir / "comms.txt");
      EXPECT_EQ(window.Panes()->PaneText(1), QStringLiteral("Merrow 720"));
      EXPECT_EQ(window.Panes()->PaneText(0), QString());
      EXPECT_NE(window.Log()->Text().find("Lines Processed in"), std::string::npos) << window.Log()->Text();
      // An update is read back before its box: one log holds both halves.
      const bool update = step.outcome == kDialogUpdateDone;
      EXPECT_EQ(window.Log()->Text().find(" Update complete: the radio's flash is now read back") != std::string::npos,
                update)
          << window.Log()->Text();
      EXPECT_EQ(window.Log()->Text().ends_with(" Update succeeded and verified: the radio's flash holds the file.\r\n"),
                update)
          << window.Log()->Text();
      EXPECT_GT(mostProgress, 0);
      EXPECT_FALSE(window.Panes()->Progress()->isVisible());
      outcome->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
      EXPECT_FALSE(outcome->isVisible());
      EXPECT_EQ(window.Panes()->PaneText(2), QString::fromLatin1(step.after));
    }
  }

  // radio-sim writes its flash when it is told to stop.
  ASSERT_EQ(radio.Stop(kStartGuard), std::optional<int>(0));
  const std::string image = ReadFileBytes(dir / "flash.bin");
  ASSERT_EQ(image.size(), expectedImage.size());
  EXPECT_TRUE(image == expectedImage) << "the dumped flash differs from the file's data";
}

// Update Radio during an update: the person is asked first, and the answer
// Yes lets the new operation take over from the first, whose count goes from
// pane 0 and whose bar goes; it asks the radio afresh, hears its version
// reply and programs the whole file. The question before closing, left open
// until that update ends, goes with the end: the window stays.
TEST(GuiEndToEnd, UpdateRadioDuringAnUpdateTakesOverOnceAsked) {
  if (!RadioSimProcess::IsBuilt()) GTEST_SKIP() << "radio-sim is not built at " << RadioSimProcess::ProgramPath();
  const std::string sample = FLASH_SOURCE_DIR "/samples/720-demo.ruf";
  TempDir dir("flash-gui", TempDir::kKeepWhenFailed);
  const std::string link = dir / "radio";
  RadioSimProcess radio;
  ASSERT_TRUE(radio.Start({"--pty", link, "--dump", dir / "flash.bin", "--delay-ms", "20"}, kStartGuard));
  dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=" + link + "\r\nSTOP ON ERRORS=0\r\n");
  {
    MainWindow window({dir.path() / "update.ini", dir / "comms.txt"});
    window.show();
    ASSERT_TRUE(Trigger(window, "updateRadioAction"));
    ChooseFile(window.FileDialog(), QString::fromStdString(sample));
    ASSERT_TRUE(WaitUntil([&] { return window.Panes()->Progress()->value() >= 10; }, kOperationGuard))
        << window.Log()->Text();
    const OperationId first = window.Session().CurrentOperation();

    ASSERT_TRUE(Trigger(window, "updateRadioAction"));
    EXPECT_FALSE(window.Panes()->PaneText(0).isEmpty()) << "the first goes on while the file is chosen";
    ChooseFile(window.FileDialog(), QString::fromStdString(sample));
    ASSERT_TRUE(WaitUntil([&] { return window.Question() != nullptr; }, kStartGuard));
    EXPECT_EQ(window.Session().CurrentOperation(), first);
    window.Question()->button(QMessageBox::Yes)->click();
    EXPECT_NE(window.Session().CurrentOperation(), first);
    EXPECT_EQ(window.Panes()->PaneText(0), QString());
    EXPECT_FALSE(window.Panes()->Progress()->isVisible());

    ASSERT_TRUE(WaitUntil([&] { return window.Session().IsRewritingFlash(); }, kOperationGuard));
    EXPECT_FALSE(window.close());
    ASSERT_NE(window.CloseQuestion(), nullptr);
    QDialog* outcome = WaitForDialog(QStringLiteral("outcome%1").arg(kDialogUpdateDone), kOperationGuard);
    ASSERT_NE(outcome, nullptr) << window.Log()->Text() << ReadFileBytes(dir / "comms.txt");
    EXPECT_EQ(window.CloseQuestion(), nullptr) << "the question went with the update it was about";
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Panes()->PaneText(1), QStringLiteral("Merrow 720"));
    outcome->accept();
  }
  ASSERT_EQ(radio.Stop(kStartGuard), std::optional<int>(0));
  EXPECT_TRUE(ReadFileBytes(dir / "flash.bin") == ExpectedFlashImage(sample));
}

// A verify of a radio whose flash holds other bytes: after the summary and
// the closing lines, the log lists where they differ, with the file's lines.
TEST(GuiEndToEnd, VerifyThatDiffersListsTheRangesInTheLog) {
  if (!RadioSimProcess::IsBuilt()) GTEST_SKIP() << "radio-sim is not built at " << RadioSimProcess::ProgramPath();
  TempDir dir("flash-gui", TempDir::kKeepWhenFailed);
  const std::string link = dir / "radio";
  RadioSimProcess radio;
  ASSERT_TRUE(radio.Start({"--pty", link}, kStartGuard));
  dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=" + link + "\r\nSTOP ON ERRORS=0\r\n");
  // Three records, the first two side by side; the radio's flash is erased.
  dir.Write("720-three.ruf", ":03001000010203E7\r\n:03001300040506DB\r\n:02002000AA55DF\r\n:00000001FF\r\n");
  MainWindow window({dir.path() / "update.ini", dir / "comms.txt"});
  window.show();
  ASSERT_TRUE(Trigger(window, "verifyProgramAction"));
  ChooseFile(window.FileDialog(), QString::fromStdString(dir / "720-three.ruf"));
  QDialog* outcome = WaitForDialog(QStringLiteral("outcome%1").arg(kDialogVerifyFailed), kOperationGuard);
  ASSERT_NE(outcome, nullptr) << window.Log()->Text();
  const std::string log = window.Log()->Text();
  const std::string report =
      " The radio's flash differs from the file at:\r\n"
      "   0x000010\u20130x000015 (lines 1\u20132)\r\n"
      "   0x000020\u20130x000021 (line 3)\r\n";
  ASSERT_NE(log.find(report), std::string::npos) << log;
  EXPECT_LT(log.find(" Close File\r\n"), log.find(report));
  // Then one plain line that keeps the outcome once its box is gone.
  EXPECT_TRUE(log.ends_with(report + " Verify failed: 3 records differ from the file.\r\n")) << log;
  outcome->accept();
}

// A radio whose flash does not keep one byte echoes every record right: the
// update's own read-back finds it, and the verify-failure box ends the update
// with the range in the log.
TEST(GuiEndToEnd, UpdateReadBackFindsAFlashThatDoesNotHoldTheFile) {
  if (!RadioSimProcess::IsBuilt()) GTEST_SKIP() << "radio-sim is not built at " << RadioSimProcess::ProgramPath();
  const std::string sample = FLASH_SOURCE_DIR "/samples/720-demo.ruf";
  TempDir dir("flash-gui", TempDir::kKeepWhenFailed);
  const std::string link = dir / "radio";
  RadioSimProcess radio;
  ASSERT_TRUE(radio.Start({"--pty", link, "--stuck-cell", "0x0F0003"}, kStartGuard));
  dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=" + link + "\r\nSTOP ON ERRORS=0\r\n");
  MainWindow window({dir.path() / "update.ini", dir / "comms.txt"});
  window.show();
  ASSERT_TRUE(Trigger(window, "updateRadioAction"));
  ChooseFile(window.FileDialog(), QString::fromStdString(sample));
  QDialog* outcome = WaitForDialog(QStringLiteral("outcome%1").arg(kDialogVerifyFailed), kOperationGuard);
  ASSERT_NE(outcome, nullptr) << window.Log()->Text();
  const std::string log = window.Log()->Text();
  EXPECT_NE(log.find(" Please be patient while your radio is being updated."), std::string::npos) << log;
  EXPECT_TRUE(
      log.ends_with(" The radio's flash differs from the file at:\r\n"
                    "   0x0F0000\u20130x0F000F (line 10)\r\n"
                    " The verify after the update failed: 1 record differs from the file.\r\n"))
      << log;
  outcome->accept();
}

// --help, -h and --version answer on the terminal: no window (there is no
// display to open one on), and update.ini is left as it was.
TEST(GuiEndToEnd, HelpAndVersionAnswerOnTheTerminal) {
  const std::string program = BuiltProgram("src/app/gui/flash-update");
  if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "flash-update is not built at " << program;
  const std::string settings = "[SERIAL INTERFACE]\r\nCOMPORT=COM2\r\nSTOP ON ERRORS=0\r\n";
  for (const char* option : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(option);
    TempDir dir("flash-gui", TempDir::kKeepWhenFailed);
    dir.Write("update.ini", settings);
    ChildProcess child;
    ChildProcess::Options options;
    options.workingDirectory = dir.path();
    options.err = ChildProcess::Sink::Buffer();
    ASSERT_TRUE(
        child.Start({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb", program, option},
                    options))
        << child.StartError();
    EXPECT_EQ(child.Wait(kStartGuard), std::optional<int>(0)) << child.ErrorOutput();
    EXPECT_TRUE(child.Output().starts_with(std::string_view(option) == "--version" ? "flash-update " : "Usage: "))
        << child.Output();
    EXPECT_EQ(ReadFileBytes(dir / "update.ini"), settings);
  }
}

// SIGTERM and SIGINT end the real program as its close box would: its
// settings are written, the command line's effect in them.
TEST(GuiEndToEnd, SignalEndsTheProgramAndItsSettingsAreWritten) {
  const std::string program = BuiltProgram("src/app/gui/flash-update");
  if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "flash-update is not built at " << program;
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TempDir dir("flash-gui", TempDir::kKeepWhenFailed);
    dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=COM2\r\nSTOP ON ERRORS=0\r\n");
    ChildProcess child;
    ChildProcess::Options options;
    options.workingDirectory = dir.path();
    options.err = ChildProcess::Sink::File(dir / "stderr.txt");
    ASSERT_TRUE(child.Start({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", program, "x"}, options))
        << child.StartError();
    // Once it catches the signal, the window is up.
    ASSERT_TRUE(WaitUntil([&] { return CatchesSignal(child.Pid(), signal); }, kStartGuard))
        << ReadFileBytes(dir / "stderr.txt");
    EXPECT_EQ(child.Stop(signal, kStartGuard), std::optional<int>(0)) << ReadFileBytes(dir / "stderr.txt");
    const std::string settings = ReadFileBytes(dir / "update.ini");
    EXPECT_NE(settings.find("STOP ON ERRORS=1"), std::string::npos) << settings;
    EXPECT_NE(settings.find("COMPORT=COM2"), std::string::npos) << settings;
  }
}

// Started from the desktop (--desktop, as the desktop entry starts it, with
// or without a file opened from the file manager), update.ini goes to
// $XDG_CONFIG_HOME/flash-update (~/.config/flash-update when that is unset or
// not absolute), the traces' folder is made under $XDG_STATE_HOME, nothing
// is written in the working directory, and error checking stays on. Started
// from a terminal, update.ini stays in the working directory.
TEST(GuiEndToEnd, SettingsLiveInTheDesktopsFoldersWhenStartedFromTheMenu) {
  const std::string program = BuiltProgram("src/app/gui/flash-update");
  if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "flash-update is not built at " << program;
  const std::string sample = FLASH_SOURCE_DIR "/samples/720-demo.ruf";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;  // besides HOME, the test's folder/home; @ the test's folder
    const char* settings;          // from the test's folder
    const char* traces;            // the traces' folder made, or none
  };
  const Case cases[] = {
      {"terminal", {}, {"XDG_CONFIG_HOME=@/config", "XDG_STATE_HOME=@/state"}, "work/update.ini", nullptr},
      {"menu",
       {"--desktop"},
       {"XDG_CONFIG_HOME=@/config", "XDG_STATE_HOME=@/state"},
       "config/flash-update/update.ini",
       "state/flash-update"},
      {"menu, opened file",
       {"--desktop", sample},
       {"XDG_CONFIG_HOME=@/config", "XDG_STATE_HOME=@/state"},
       "config/flash-update/update.ini",
       "state/flash-update"},
      {"menu, no XDG folders",
       {"--desktop"},
       {},
       "home/.config/flash-update/update.ini",
       "home/.local/state/flash-update"},
      {"menu, relative XDG folders",
       {"--desktop"},
       {"XDG_CONFIG_HOME=config", "XDG_STATE_HOME=state"},
       "home/.config/flash-update/update.ini",
       "home/.local/state/flash-update"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("flash-gui", TempDir::kKeepWhenFailed);
    std::filesystem::create_directories(dir / "work");
    std::filesystem::create_directories(dir / "home");
    std::vector<std::string> argv{"/usr/bin/env",        "-u",
                                  "XDG_CONFIG_HOME",     "-u",
                                  "XDG_STATE_HOME",      "QT_QPA_PLATFORM=offscreen",
                                  "HOME=" + dir / "home"};
    for (std::string setting : c.env) {
      if (const auto at = setting.find('@'); at != std::string::npos) setting.replace(at, 1, dir.path().string());
      argv.push_back(setting);
    }
    argv.push_back(program);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess child;
    ChildProcess::Options options;
    options.workingDirectory = dir / "work";
    options.err = ChildProcess::Sink::File(dir / "stderr.txt");
    ASSERT_TRUE(child.Start(argv, options)) << child.StartError();
    ASSERT_TRUE(WaitUntil([&] { return CatchesSignal(child.Pid(), SIGTERM); }, kStartGuard))
        << ReadFileBytes(dir / "stderr.txt");
    EXPECT_EQ(child.Stop(SIGTERM, kStartGuard), std::optional<int>(0)) << ReadFileBytes(dir / "stderr.txt");

    const std::string settings = ReadFileBytes(dir / c.settings);
    EXPECT_NE(settings.find("[SERIAL INTERFACE]"), std::string::npos) << settings;
    // Neither --desktop nor the file turns error checking off.
    EXPECT_EQ(settings.find("STOP ON ERRORS=1"), std::string::npos) << settings;
    if (c.traces != nullptr) {
      EXPECT_TRUE(std::filesystem::is_directory(dir / c.traces));
      EXPECT_TRUE(std::filesystem::is_empty(dir / "work"));
    }
    EXPECT_EQ(std::filesystem::exists(dir / "config"), c.traces != nullptr && c.settings[0] == 'c');
  }
}

}  // namespace
