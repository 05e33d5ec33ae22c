// SPDX-License-Identifier: GPL-3.0-or-later
// flash-update: the desktop program. It starts in this order, which the
// window relies on: the window (which reads "update.ini" as it is created),
// shown, and then the command line.

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/art.h"
#include "app/gui/dialog_look.h"
#include "app/gui/main_window.h"
#include "app/gui/program_start.h"
#include "app/gui/termination_signals.h"
#include "base/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: flash-update [--version | --help | -h | --desktop [FILE] | ARGUMENT]\n"
    "\n"
    "Programs and verifies the flash memory of a radio from a RUF update file, in a window.\n"
    "Settings are read from update.ini in the working directory when the program starts,\n"
    "and written back when it ends; every operation writes its trace to comms.txt there.\n"
    "\n"
    "  --version       print the version and end\n"
    "  --help, -h      this text\n"
    "  --desktop       as the desktop's menu starts it: update.ini in\n"
    "                  $XDG_CONFIG_HOME/flash-update (~/.config/flash-update), traces in\n"
    "                  $XDG_STATE_HOME/flash-update (~/.local/state/flash-update)\n"
    "  --desktop FILE  the same, and offer Update Radio and Verify Program for FILE, as\n"
    "                  for a file dropped on the window\n"
    "  ARGUMENT        any other argument turns error checking off, and update.ini keeps it\n"
    "                  off (STOP ON ERRORS=1) until Setup turns it on again\n";

// --version, --help and -h answer on the terminal and start no window, so
// they work without a display and leave update.ini alone.
int AnswerOnTerminal(TerminalAnswer answer) {
  if (answer == TerminalAnswer::Version)
    std::printf("%s %.*s\n%.*s", kProgramName, static_cast<int>(kProgramVersion.size()), kProgramVersion.data(),
                static_cast<int>(kLicenceNotice.size()), kLicenceNotice.data());
  else
    std::fputs(kUsage, stdout);
  return 0;
}

// Started from the desktop, the files go where Linux keeps them, in folders
// made as needed (one that cannot be made is told when its file is written);
// without a home to put them in, in the working directory as from a terminal.
MainWindow::Files FilesFor(const ProgramStart& start) {
  if (!start.fromDesktop) return MainWindow::WorkingDirectoryFiles();
  const std::optional<DesktopPlaces> places = FindDesktopPlaces(std::getenv);
  if (!places) return MainWindow::WorkingDirectoryFiles();
  std::error_code ignored;
  std::filesystem::create_directories(places->settings.parent_path(), ignored);
  std::filesystem::create_directories(places->traces, ignored);
  return MainWindow::Files{places->settings, (places->traces / "comms.txt").string()};
}

}  // namespace

int main(int argc, char** argv) {
  // Read before Qt removes the arguments it takes for itself: any argument
  // but the desktop's switches error checking off, even one of Qt's.
  const ProgramStart start = ReadProgramStart(std::vector<std::string>(argv + 1, argv + argc));
  if (start.answer) return AnswerOnTerminal(*start.answer);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProgramName));
  QApplication::setApplicationVersion(
      QString::fromLatin1(kProgramVersion.data(), static_cast<qsizetype>(kProgramVersion.size())));
  QApplication::setDesktopFileName(QStringLiteral("flash-update"));
  QApplication::setWindowIcon(ProgramIcon());

  MainWindow window(FilesFor(start));
  // A logout, kill or Ctrl-C closes the window as its close box does, without
  // a question, so that the settings are written as the program ends. One
  // that comes before the event loop runs waits for it.
  const TerminationSignals endSignals([&window](int number) {
    window.CloseWithoutQuestion(std::string("The program was ended by SIG") + ::sigabbrev_np(number));
    QApplication::quit();
  });
  window.show();
  if (start.ignoreErrors) window.IgnoreErrorsFromCommandLine();
  // Once the window is up, the file opened from the file manager.
  if (start.file)
    QTimer::singleShot(0, &window, [&window, file = QString::fromLocal8Bit(*start.file)] { window.OfferFile(file); });
  return QApplication::exec();
}
