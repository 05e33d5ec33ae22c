// SPDX-License-Identifier: GPL-3.0-or-later
// The real flash-update program in a real window on an X server (Xvfb): it is
// found by its title and closed from its menu, and its settings are written
// as it goes, with the command-line argument's effect in them. And the
// window of this process on such a server, driven by the keyboard through
// the X server: a dropped file's choice, and the question before closing
// during an update.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/common/dialog_texts.h"
#include "app/gui/log_view.h"
#include "app/gui/main_window.h"
#include "gui_waits.h"
#include "support/built_program.h"
#include "support/child_process.h"
#include "support/expected_image.h"
#include "support/pty_pair.h"
#include "support/radio_sim_process.h"
#include "support/temp_files.h"

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr const char* kOpenbox = "/usr/bin/openbox";
constexpr std::chrono::milliseconds kServerBound(10000);
constexpr std::chrono::milliseconds kWindowBound(15000);
constexpr std::chrono::milliseconds kToolBound(5000);
constexpr std::chrono::milliseconds kExitBound(2000);
constexpr std::chrono::milliseconds kRunBound(60000);
constexpr int kCloseAttempts = 5;

std::string ProgramPath() { return BuiltProgram("src/app/gui/flash-update"); }

// Runs xdotool with args; its standard output, or nullopt when it failed.
std::optional<std::string> Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), kXdotool);
  ChildProcess tool;
  if (!tool.Start(args)) return std::nullopt;
  const std::optional<int> status = tool.Wait(kToolBound);
  if (status != 0) return std::nullopt;
  return tool.Output();
}

// An X server of its own: the server picks a free display and names it on
// its standard output. DISPLAY and the platform are set for what this
// process starts.
::testing::AssertionResult StartServer(ChildProcess& server) {
  if (!server.Start({kXvfb, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}))
    return ::testing::AssertionFailure() << server.StartError();
  const std::optional<std::string> display = server.ReadLine(kServerBound);
  if (!display) return ::testing::AssertionFailure() << "Xvfb named no display";
  ::setenv("DISPLAY", (":" + *display).c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // In a sanitized build: the X11 platform's libraries hold memory to the end.
  ::setenv("LSAN_OPTIONS", "suppressions=" FLASH_SOURCE_DIR "/tests/gui/xcb_leaks.supp", 1);
  return ::testing::AssertionSuccess();
}

// A window manager on the server, as a person has one: it gives the
// keyboard back to the window when a dialog over it closes. It says when it
// is ready by the file it touches.
::testing::AssertionResult StartWindowManager(ChildProcess& manager, const TempDir& dir) {
  const std::string ready = dir / "openbox.ready";
  if (!manager.Start({kOpenbox, "--startup", "touch " + ready}))
    return ::testing::AssertionFailure() << manager.StartError();
  if (!WaitUntil([&] { return ::access(ready.c_str(), F_OK) == 0; }, kServerBound))
    return ::testing::AssertionFailure() << "openbox did not start";
  return ::testing::AssertionSuccess();
}

// The X server, the window manager or xdotool when one is not installed.
const char* MissingXTool() {
  for (const char* tool : {kXvfb, kXdotool, kOpenbox})
    if (::access(tool, X_OK) != 0) return tool;
  return nullptr;
}

// The program's main window once it shows, by its title, as xdotool names
// it; empty when it did not show in time or the program ended.
std::string ShownWindow(ChildProcess& program) {
  std::string window;
  const auto deadline = std::chrono::steady_clock::now() + kWindowBound;
  while (window.empty() && std::chrono::steady_clock::now() < deadline && program.Running()) {
    if (auto found = Xdotool({"search", "--onlyvisible", "--name", std::string("^") + kMainWindowTitle + "$"}))
      window = found->substr(0, found->find('\n'));
    if (window.empty()) ::usleep(100000);
  }
  return window;
}

TEST(XvfbWindow, RealWindowIsFoundByItsTitleClosedAndWritesItsSettings) {
  if (const char* missing = MissingXTool()) GTEST_SKIP() << missing << " is not installed (tools/setup.sh installs it)";
  if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << "flash-update is not built at " << ProgramPath();
  ChildProcess server;
  ASSERT_TRUE(StartServer(server));

  TempDir dir("flash-xvfb", TempDir::kKeepWhenFailed);
  dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=COM2\r\nSTOP ON ERRORS=0\r\n");
  ChildProcess program;
  ChildProcess::Options options;
  options.workingDirectory = dir.path();
  options.err = ChildProcess::Sink::File(dir / "stderr.txt");
  // Any argument switches error checking off.
  ASSERT_TRUE(program.Start({ProgramPath(), "x"}, options)) << program.StartError();

  const std::string window = ShownWindow(program);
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

// At twice the scale on a screen of 1024 by 768, the window opens whole on
// the screen, its frame included: its default size at that scale would not.
TEST(XvfbWindow, AtScaleTwoTheWindowFitsTheScreen) {
  if (const char* missing = MissingXTool()) GTEST_SKIP() << missing << " is not installed (tools/setup.sh installs it)";
  if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << "flash-update is not built at " << ProgramPath();
  ChildProcess server;
  ASSERT_TRUE(StartServer(server));
  TempDir dir("flash-xvfb", TempDir::kKeepWhenFailed);
  ChildProcess manager;
  ASSERT_TRUE(StartWindowManager(manager, dir));
  ChildProcess program;
  ChildProcess::Options options;
  options.workingDirectory = dir.path();
  options.err = ChildProcess::Sink::File(dir / "stderr.txt");
  ::setenv("QT_SCALE_FACTOR", "2", 1);
  const bool started = program.Start({ProgramPath()}, options);
  ::unsetenv("QT_SCALE_FACTOR");
  ASSERT_TRUE(started) << program.StartError();

  const std::string window = ShownWindow(program);
  ASSERT_FALSE(window.empty()) << ReadFileBytes(dir / "stderr.txt");
  // The frame's outer corners, as the window manager placed it.
  const std::optional<std::string> shape = Xdotool({"getwindowgeometry", "--shell", window});
  ASSERT_TRUE(shape);
  int x = -1, y = -1, width = 0, height = 0;
  std::istringstream lines(*shape);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("X=")) x = std::stoi(line.substr(2));
    if (line.starts_with("Y=")) y = std::stoi(line.substr(2));
    if (line.starts_with("WIDTH=")) width = std::stoi(line.substr(6));
    if (line.starts_with("HEIGHT=")) height = std::stoi(line.substr(7));
  }
  EXPECT_GE(x, 0) << *shape;
  EXPECT_GE(y, 0) << *shape;
  EXPECT_LE(x + width, 1024) << *shape;
  EXPECT_LE(y + height, 768) << *shape;
  program.Stop(SIGTERM, kExitBound);
}

// The tests of the window in this process on a real display: this program
// again, on the X server, running the disabled tests below (its
// QApplication is made before any test runs, so it cannot move to a server
// started by one).
TEST(XvfbWindow, QuestionsAndStopOnARealDisplay) {
  if (const char* missing = MissingXTool()) GTEST_SKIP() << missing << " is not installed (tools/setup.sh installs it)";
  ChildProcess server;
  ASSERT_TRUE(StartServer(server));
  TempDir dir("flash-xvfb", TempDir::kKeepWhenFailed);
  ChildProcess manager;
  ASSERT_TRUE(StartWindowManager(manager, dir));
  ChildProcess tests;
  ChildProcess::Options options;
  options.err = ChildProcess::Sink::Buffer();
  ASSERT_TRUE(
      tests.Start({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=XvfbInProcess.DISABLED_*"},
                  options))
      << tests.StartError();
  const std::optional<int> status = tests.Wait(kRunBound);
  EXPECT_EQ(status, std::optional<int>(0)) << tests.Output() << tests.ErrorOutput();
  EXPECT_NE(tests.Output().find("[  PASSED  ] 3 tests"), std::string::npos) << tests.Output();
}

// Presses keys through the X server, into whatever has the keyboard.
void Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args{"key", "--clearmodifiers"};
  args.insert(args.end(), keys.begin(), keys.end());
  ASSERT_TRUE(Xdotool(args)) << keys.front();
}

// Waits until the X server gives the keyboard to window: Qt may take it for
// active before the window manager has moved the focus, and a key pressed
// then goes to the window that had it.
::testing::AssertionResult HasTheKeyboard(const QWidget* window) {
  if (window == nullptr) return ::testing::AssertionFailure() << "no window";
  const bool focused = WaitUntil(
      [&] {
        const std::optional<std::string> focus = Xdotool({"getwindowfocus"});
        return focus && std::strtoull(focus->c_str(), nullptr, 10) == window->winId();
      },
      kToolBound);
  if (focused) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << window->objectName().toStdString() << " never got the keyboard";
}

// The window's Process menu opened from the keyboard, and the item of this
// letter in it.
void FromTheProcessMenu(const QWidget& window, const char* letter) {
  ASSERT_TRUE(HasTheKeyboard(&window));
  Keys({"alt+p"});
  ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }, kToolBound));
  Keys({letter});
}

void QuitFromTheMenu(const QWidget& window) { FromTheProcessMenu(window, "q"); }

// Types text through the X server into whatever has the keyboard.
void Type(const std::string& text) { ASSERT_TRUE(Xdotool({"type", "--clearmodifiers", "--delay", "5", text})) << text; }

// Update Radio from the menu, and the file named in its dialog at the keyboard.
void UpdateRadioFromTheKeyboard(MainWindow& window, const QString& file) {
  FromTheProcessMenu(window, "u");
  ASSERT_TRUE(WaitUntil([&] { return window.FileDialog() && window.FileDialog()->isVisible(); }, kToolBound));
  ASSERT_TRUE(HasTheKeyboard(window.FileDialog()));
  Keys({"ctrl+a"});
  Type(file.toStdString());
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return window.FileDialog() == nullptr; }, kToolBound));
}

// The radio of an update that has just started answers until the erase has
// gone out, and is silent from then on (an erase takes a while).
void AnswerUntilTheErase(MainWindow& window, PtyPair& radio) {
  ASSERT_EQ(radio.Read(3), "?V\r");
  radio.Write("VER 1234 720\r");
  ASSERT_TRUE(WaitUntil([&] { return radio.ReadAvailable().find("ZZ\r") != std::string::npos; }, kToolBound));
  radio.Write("READY\r");
  ASSERT_TRUE(WaitUntil([&] { return window.Session().IsRewritingFlash(); }, kToolBound));
}

TEST(XvfbInProcess, DISABLED_DropAndCloseQuestion) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  PtyPair radio;
  ASSERT_TRUE(radio.IsOpen()) << radio.Error();
  TempDir dir("flash-xvfb", TempDir::kKeepWhenFailed);
  dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=" + radio.SlavePath() + "\r\nSTOP ON ERRORS=0\r\n");
  MainWindow window({dir.path() / "update.ini", dir / "comms.txt"});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // A drag cannot be made with xdotool: the drop is posted, as the window
  // system would deliver it, and the choice is made at the keyboard.
  const QString sample = QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(sample)});
  const QPoint where = window.rect().center();
  QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  ASSERT_TRUE(WaitUntil([&] { return window.DropChoice() && window.DropChoice()->isVisible(); }, kToolBound));
  EXPECT_TRUE(window.DropChoice()->geometry().contains(window.mapToGlobal(where)))
      << "the choice is where the file fell";
  Keys({"u"});
  ASSERT_TRUE(WaitUntil([&] { return window.Session().IsRunning(); }, kToolBound));
  AnswerUntilTheErase(window, radio);

  // Quit during the update: the question, a window of its own on the
  // server; "n" keeps the update, "y" closes.
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    QuitFromTheMenu(window);
    ASSERT_TRUE(WaitUntil([&] { return window.CloseQuestion() && window.CloseQuestion()->isVisible(); }, kToolBound));
    EXPECT_TRUE(WaitUntil(
        [] {
          return Xdotool({"search", "--onlyvisible", "--name", "^flash-update$"}).has_value();
        },
        kToolBound))
        << "no window titled flash-update on the server";
    ASSERT_TRUE(HasTheKeyboard(window.CloseQuestion()));
    Keys({answer});
    ASSERT_TRUE(WaitUntil([&] { return window.CloseQuestion() == nullptr; }, kToolBound));
    EXPECT_EQ(window.isVisible(), *answer == 'n');
    EXPECT_EQ(window.Session().IsRunning(), *answer == 'n');
  }
  EXPECT_NE(ReadFileBytes(dir / "comms.txt").find("Operation Stopped"), std::string::npos);
}

// During an update, from the keyboard alone: Update Radio asks before it
// takes over ("n" keeps the update), Escape asks before it stops ("y"
// stops), and the message that says so goes with Return.
TEST(XvfbInProcess, DISABLED_ReplaceAndStopFromTheKeyboard) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  PtyPair radio;
  ASSERT_TRUE(radio.IsOpen()) << radio.Error();
  TempDir dir("flash-xvfb", TempDir::kKeepWhenFailed);
  dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=" + radio.SlavePath() + "\r\n");
  MainWindow window({dir.path() / "update.ini", dir / "comms.txt"});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const QString sample = QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf");

  UpdateRadioFromTheKeyboard(window, sample);
  AnswerUntilTheErase(window, radio);
  const OperationId update = window.Session().CurrentOperation();

  UpdateRadioFromTheKeyboard(window, sample);
  ASSERT_TRUE(WaitUntil([&] { return window.Question() && window.Question()->isVisible(); }, kToolBound));
  EXPECT_EQ(window.Question()->objectName(), QStringLiteral("replaceQuestion"));
  ASSERT_TRUE(HasTheKeyboard(window.Question()));
  Keys({"n"});
  ASSERT_TRUE(WaitUntil([&] { return window.Question() == nullptr; }, kToolBound));
  EXPECT_EQ(window.Session().CurrentOperation(), update);
  EXPECT_TRUE(window.Session().IsRewritingFlash());

  ASSERT_TRUE(HasTheKeyboard(&window));
  Keys({"Escape"});
  ASSERT_TRUE(WaitUntil([&] { return window.Question() && window.Question()->isVisible(); }, kToolBound));
  EXPECT_EQ(window.Question()->objectName(), QStringLiteral("stopQuestion"));
  ASSERT_TRUE(HasTheKeyboard(window.Question()));
  Keys({"y"});
  ASSERT_TRUE(WaitUntil([&] { return !window.Session().IsRunning(); }, kToolBound));
  QDialog* message = WaitForDialog(QStringLiteral("message"), kToolBound);
  ASSERT_NE(message, nullptr);
  ASSERT_TRUE(HasTheKeyboard(message));
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([] { return VisibleDialog(QStringLiteral("message")) == nullptr; }, kToolBound));
  EXPECT_NE(ReadFileBytes(dir / "comms.txt")
                .find("[[Operation Stopped Stopped by the user while the radio was being "
                      "erased and programmed"),
            std::string::npos);
}

// An update read back and a verify against a simulated radio, and Setup,
// from the keyboard alone: F2 and F3 with the file typed into their dialog
// and Return on the box that ends each; Setup by its Alt letters, closed
// with Escape.
TEST(XvfbInProcess, DISABLED_UpdateVerifyAndSetupFromTheKeyboardAlone) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const std::string sample = FLASH_SOURCE_DIR "/samples/720-demo.ruf";
  TempDir dir("flash-xvfb", TempDir::kKeepWhenFailed);
  const std::string link = dir / "radio";
  RadioSimProcess radio;
  ASSERT_TRUE(radio.Start({"--pty", link, "--dump", dir / "flash.bin"}, kServerBound));
  dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=" + link + "\r\nSTOP ON ERRORS=0\r\n");
  {
    MainWindow window({dir.path() / "update.ini", dir / "comms.txt"});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Step {
      const char* key;
      int outcome;
    };
    for (const Step step : {Step{"F2", kDialogUpdateDone}, Step{"F3", kDialogVerifyDone}}) {
      SCOPED_TRACE(step.key);
      ASSERT_TRUE(HasTheKeyboard(&window));
      Keys({step.key});
      ASSERT_TRUE(WaitUntil([&] { return window.FileDialog() && window.FileDialog()->isVisible(); }, kToolBound));
      ASSERT_TRUE(HasTheKeyboard(window.FileDialog()));
      Keys({"ctrl+a"});
      Type(sample);
      Keys({"Return"});
      // The box deletes itself as it closes, maybe before the wait looks again.
      const QPointer<QDialog> outcome = WaitForDialog(QStringLiteral("outcome%1").arg(step.outcome), kRunBound);
      ASSERT_NE(outcome, nullptr) << window.Log()->Text();
      ASSERT_TRUE(HasTheKeyboard(outcome));
      Keys({"Return"});
      ASSERT_TRUE(WaitUntil([&] { return outcome.isNull() || !outcome->isVisible(); }, kToolBound));
    }
    ASSERT_TRUE(HasTheKeyboard(&window));
    Keys({"alt+s"});
    ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }, kToolBound));
    Keys({"s"});
    QDialog* setup = WaitForDialog(QStringLiteral("setup"), kToolBound);
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(HasTheKeyboard(setup));
    Keys({"Escape"});
    ASSERT_TRUE(WaitUntil([] { return VisibleDialog(QStringLiteral("setup")) == nullptr; }, kToolBound));
  }
  ASSERT_EQ(radio.Stop(kServerBound), std::optional<int>(0));
  EXPECT_TRUE(ReadFileBytes(dir / "flash.bin") == ExpectedFlashImage(sample));
}

}  // namespace
