/*
 * Blocks SIGINT, SIGTERM and SIGHUP, then opens a non-blocking signalfd for them, so they arrive
 * as reads instead of killing the process. Open must succeed before Take.
 */
#include "signal_watch.h"

#include <sys/signalfd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

bool SignalWatch::Open(std::string& error) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
    error = std::string("cannot block the stop signals: ") + std::strerror(errno);
    return false;
  }
  fd_.Reset(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!fd_) {
    error = std::string("cannot watch the stop signals: ") + std::strerror(errno);
    return false;
  }
  return true;
}

int SignalWatch::Take() {
  signalfd_siginfo info{};
  // A short read, including none pending, gives 0, which is no signal number.
  if (::read(fd_.Get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
  return static_cast<int>(info.ssi_signo);
}
