// SPDX-License-Identifier: GPL-3.0-or-later
// flash-update: the desktop program. It starts in this order, which the
// window relies on: the dialogs' colours, the window (which reads
// "update.ini" as it is created), shown, and then the command line.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/gui/art.h"
#include "app/gui/dialog_look.h"
#include "app/gui/main_window.h"
#include "app/gui/termination_signals.h"
#include "base/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: flash-update [--version | --help | -h | ARGUMENT]\n"
    "\n"
    "Programs and verifies the flash memory of a radio from a RUF update file, in a window.\n"
    "Settings are read from update.ini in the working directory when the program starts,\n"
    "and written back when it ends; every operation writes its trace to comms.txt there.\n"
    "\n"
    "  --version   print the version and end\n"
    "  --help, -h  this text\n"
    "  ARGUMENT    any other argument turns error checking off, and update.ini keeps it\n"
    "              off (STOP ON ERRORS=1) until Setup turns it on again\n";

// --version, --help and -h answer on the terminal and start no window, so
// they work without a display and leave update.ini alone.
std::optional<int> AnswerOnTerminal(int argc, char** argv) {
  if (argc != 2) return std::nullopt;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %.*s\n%.*s", kProgramName, static_cast<int>(kProgramVersion.size()), kProgramVersion.data(),
                static_cast<int>(kLicenceNotice.size()), kLicenceNotice.data());
    return 0;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = AnswerOnTerminal(argc, argv)) return *status;
  // Any other argument switches error checking off, whatever it says, also
  // one that Qt takes for itself: count them before Qt removes its own.
  const bool argumentGiven = argc > 1;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProgramName));
  QApplication::setApplicationVersion(
      QString::fromLatin1(kProgramVersion.data(), static_cast<qsizetype>(kProgramVersion.size())));
  QApplication::setDesktopFileName(QStringLiteral("flash-update"));
  QApplication::setWindowIcon(ProgramIcon());
  UseGreyDialogs(app);

  MainWindow window;
  // A logout, kill or Ctrl-C closes the window as its close box does, without
  // a question, so that the settings are written as the program ends. One
  // that comes before the event loop runs waits for it.
  const TerminationSignals endSignals([&window](int number) {
    window.CloseWithoutQuestion(std::string("The program was ended by SIG") + ::sigabbrev_np(number));
    QApplication::quit();
  });
  window.show();
  if (argumentGiven) window.IgnoreErrorsFromCommandLine();
  return QApplication::exec();
}
