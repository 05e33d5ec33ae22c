// ruf-flash: the flash session behind a command line, for flashing from
// scripts or over SSH. Same session, same wire, same "comms.txt" as the
// desktop program.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "app/cli/check_report.h"
#include "app/cli/cli_observer.h"
#include "app/cli/cli_options.h"
#include "app/cli/error_checking_choice.h"
#include "app/cli/file_open_failure.h"
#include "app/cli/ports_command.h"
#include "app/common/dialog_texts.h"
#include "app/common/flash_station.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "base/version.h"
#include "engine/check_request.h"
#include "engine/flash_session.h"
#include "settings/settings.h"

namespace {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFlashFailed = 1,
  kExitCommFailure = 2,
  kExitRefused = 3,
  kExitUnjudged = 4,
  kExitUsage = 64,
  kExitInterrupted = 130,
};

// The exit status of an operation's result; nullopt: it never started.
int ExitStatusOf(const std::optional<SessionResult>& result) {
  if (!result) return kExitRefused;
  switch (result->outcome) {
    case Outcome::Refused:
      return kExitRefused;
    case Outcome::Identified:
      return kExitSuccess;
    case Outcome::Completed:
      // A test run judges no answer, whatever the setting, but a file it
      // found damaged fails it.
      if (result->mode != Mode::Test && !result->judged) return kExitUnjudged;
      return result->Succeeded() ? kExitSuccess : kExitFlashFailed;
    case Outcome::CommFailure:
      return kExitCommFailure;
    case Outcome::Aborted:
      return kExitInterrupted;
    case Outcome::ModelRefused:
    case Outcome::ModelUnknown:
    case Outcome::SlotCancelled:
    case Outcome::FileRefused:
      break;
  }
  return kExitRefused;
}

// Where the signal handler writes; the pipe's ends are owned by the run.
volatile int g_signalWrite = -1;

void OnSignal(int) {
  const char byte = 1;
  if (g_signalWrite >= 0) [[maybe_unused]] ssize_t n = ::write(g_signalWrite, &byte, 1);
}

Mode ModeOf(CliCommand command) {
  switch (command) {
    case CliCommand::Program: return Mode::Program;
    case CliCommand::Verify: return Mode::Verify;
    default: return Mode::Test;
  }
}

int RunOperation(const CliOptions& options, QCoreApplication& app) {
  // Read, never written back: the options hold for this run only.
  Settings settings;
  const std::filesystem::path settingsPath = CurrentSettingsFilePath();
  if (const std::error_code error = LoadSettings(settingsPath, settings, CommandLineDefaults(options.command)))
    std::fprintf(stderr, "%s\n", SettingsNotReadText(settingsPath, error).c_str());
  FlashRequest request;
  request.mode = ModeOf(options.command);
  std::error_code ec;
  request.filePath = std::filesystem::absolute(options.file, ec).string();
  request.link = settings.Link();
  const ErrorCheckingChoice errorChecking = ChooseErrorChecking(options, settings);
  request.errorChecking = errorChecking.checking;
  if (options.port) {
    request.link.serialPort = *options.port;
    request.link.kind = LinkKind::Serial;
  }
  if (options.udpHost) {
    request.link.ipAddress = *options.udpHost;
    request.link.udpPort = *options.udpPort;
    request.link.kind = LinkKind::Udp;
  }
  if (options.passcode) request.link.passcode = *options.passcode;
  if (options.bindAddress) request.link.bindAddress = *options.bindAddress;

  std::optional<SessionResult> result;
  FlashSession* session = nullptr;
  EventLoop* loop = nullptr;
  CliObserver observer(
      options.slot,
      [&](std::optional<int> slot) {
        if (slot && *slot > 0)
          session->ChooseSlot(*slot);
        else
          session->CancelSlot();
      },
      [&](const SessionResult& r) {
        result = r;
        // The rest of the call (the session's own last steps) runs first.
        loop->Defer([] { QCoreApplication::exit(0); });
      });
  FlashStation station(observer);
  FlashSession& flash = station.Session();
  session = &flash;
  loop = &station.Loop();

  if (const auto problem = CheckRequest(request.mode, request.errorChecking, options.slot.has_value())) {
    observer.PrintError(NeedsErrorCheckingText(
        *problem == RequestProblem::VerifyNeedsChecking ? "Verifying" : "--slot", errorChecking));
    return kExitRefused;
  }
  if (options.command == CliCommand::Test)
    observer.PrintError("Test mode: the radio's program area is erased and the file sent without checking any "
                        "answer; nothing is known of the result.");
  else if (request.errorChecking == ErrorChecking::Ignored)
    observer.PrintError(ErrorCheckingOffWarning(errorChecking));

  // Ctrl-C stops the operation cleanly.
  int pipeEnds[2] = {-1, -1};
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return kExitRefused;
  const UniqueFd signalRead(pipeEnds[0]);
  const UniqueFd signalWrite(pipeEnds[1]);
  g_signalWrite = signalWrite.Get();
  QSocketNotifier signalNotifier(signalRead.Get(), QSocketNotifier::Read);
  bool interrupted = false;
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
    char drain[16];
    while (::read(signalRead.Get(), drain, sizeof drain) > 0) {
    }
    interrupted = true;
    flash.Abort("Interrupted by the user: the radio may be partly programmed");
    observer.PrintError("Interrupted.");
    QCoreApplication::exit(0);
  });
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // A flash must not die half-way because the reader of our output went away
  // (a closed pipe, a dropped SSH session): it runs to its end, and
  // "comms.txt" tells how it went.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);

  bool started = false;
  QTimer::singleShot(0, &app, [&] {
    started = flash.Start(request);
    if (started) return;
    // The session's own message names no file and no reason.
    if (const std::optional<int> error = FileOpenError(request.filePath))
      observer.PrintError(FileOpenFailureText(options.file, *error));
    QCoreApplication::exit(0);
  });
  app.exec();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  g_signalWrite = -1;
  if (interrupted) return kExitInterrupted;
  if (started && !result) return kExitCommFailure;  // the loop ended while the operation ran
  return ExitStatusOf(result);
}

// Whoever started us may have closed standard input, output or error: the
// first descriptor we open would then take its place, and our messages would
// land in a port, a socket or the signal pipe. /dev/null takes them first.
void KeepStandardDescriptorsTaken() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    UniqueFd opened(::open("/dev/null", O_RDWR));
    // Opened in the gap itself, it stays there for the program's life.
    if (opened.Get() == fd) opened.Release();
    else if (opened) ::dup2(opened.Get(), fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardDescriptorsTaken();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const std::optional<CliOptions> options = ParseCliOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "ruf-flash: %s\n\n%s", error.c_str(), kCliUsage);
    return kExitUsage;
  }
  switch (options->command) {
    case CliCommand::Help:
      std::fputs(kCliUsage, stdout);
      return kExitSuccess;
    case CliCommand::Version:
      std::printf("ruf-flash %.*s\n", static_cast<int>(kProgramVersion.size()), kProgramVersion.data());
      return kExitSuccess;
    case CliCommand::Check:
      return PrintCheckReport(options->file);
    case CliCommand::Ports:
      return RunPortsCommand(options->waitSeconds);
    default:
      break;
  }
  QCoreApplication app(argc, argv);
  return RunOperation(*options, app);
}
