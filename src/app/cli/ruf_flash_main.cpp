// SPDX-License-Identifier: GPL-3.0-or-later
// ruf-flash: the flash session behind a command line, for flashing from
// scripts or over SSH. Same session, same wire, same "comms.txt" as the
// desktop program.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/check_report.h"
#include "app/cli/cli_options.h"
#include "app/cli/exit_status.h"
#include "app/cli/ports_command.h"
#include "app/cli/radio_run.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "base/version.h"

namespace {

// Whoever started us may have closed standard input, output or error: the
// first descriptor we open would then take its place, and our messages would
// land in a port, a socket or the signal pipe. /dev/null takes them first.
void KeepStandardDescriptorsTaken() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    UniqueFd opened(::open("/dev/null", O_RDWR));
    // Opened in the gap itself, it stays there for the program's life.
    if (opened.Get() == fd)
      opened.Release();
    else if (opened)
      ::dup2(opened.Get(), fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardDescriptorsTaken();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const std::optional<CliOptions> options = ParseCliOptions(args, error);
  if (!options) {
    // The error quotes the arguments, which may hold anything.
    std::fprintf(stderr, "ruf-flash: %s\n\n%s", EscapeControlCharacters(error).c_str(), kCliUsage);
    return kExitUsage;
  }
  switch (options->command) {
    case CliCommand::Help:
      std::fputs(kCliUsage, stdout);
      return kExitSuccess;
    case CliCommand::Version:
      std::printf("ruf-flash %.*s\n%.*s", static_cast<int>(kProgramVersion.size()), kProgramVersion.data(),
                  static_cast<int>(kLicenceNotice.size()), kLicenceNotice.data());
      return kExitSuccess;
    case CliCommand::Check:
      return PrintCheckReport(options->file);
    case CliCommand::Ports:
      return RunPortsCommand(options->waitSeconds);
    default:
      break;
  }
  QCoreApplication app(argc, argv);
  return RunOnRadios(*options, app);
}
