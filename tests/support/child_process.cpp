// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

// The test's own environment, handed whole to posix_spawn, so the program sees the same variables
// as the test that starts it.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long Wait sleeps between checks once no pipe is left open for poll to wait on.
constexpr milliseconds kPollInterval(5);

// Never negative: a deadline already passed reads as zero, which callers take as the signal to
// stop rather than handing poll a negative timeout.
milliseconds Remaining(Clock::time_point deadline) {
  return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

// Sends one output stream of the program to its sink; for a buffer, the read
// end of the new pipe (or -1) goes to readEnd and the write end to writeEnd.
bool Redirect(posix_spawn_file_actions_t& actions, int stream, const ChildProcess::Sink& sink, int* readEnd,
              int* writeEnd, std::string* error) {
  using Kind = ChildProcess::Sink::Kind;
  // Inherit adds no file action, so the child keeps the test's own descriptor for that stream.
  switch (sink.kind) {
    case Kind::Inherit:
      return true;
    case Kind::File:
      posix_spawn_file_actions_addopen(&actions, stream, sink.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      return true;
    case Kind::Buffer: {
      // O_CLOEXEC keeps both ends out of the child; the dup2 copy onto the stream does not carry
      // the flag, so there only the standard stream stays open.
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
      }
      *readEnd = fds[0];
      *writeEnd = fds[1];
      posix_spawn_file_actions_adddup2(&actions, fds[1], stream);
      return true;
    }
  }
  // Reached only for a kind outside the enum; error is left as it was.
  return false;
}

// Setting -1 after closing lets a second call pass harmlessly and lets the fd < 0 checks elsewhere
// treat the pipe as ended.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// A program still running is killed and reaped, so no exited child is left unreaped, before the
// read ends close.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ClosePipes();
}

void ChildProcess::ClosePipes() {
  CloseFd(out_.fd);
  CloseFd(err_.fd);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const Options& options) {
  // Refused while running, since overwriting pid_ would leave the earlier program unwaited for.
  if (pid_ > 0) {
    startError_ = "already running";
    return false;
  }
  // Clears everything an earlier run left, consumed_ included, so ReadLine starts at the new
  // output's beginning.
  ClosePipes();
  out_.text.clear();
  err_.text.clear();
  consumed_ = 0;
  status_.reset();
  startError_.clear();
  if (argv.empty()) {
    startError_ = "no program named";
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that reads standard input sees end of file at once instead of waiting on the test's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  int outWrite = -1;
  int errWrite = -1;
  // The && stops at the first failure; a stdout pipe already made is closed below, because rc then
  // is -1.
  const bool redirected = Redirect(actions, STDOUT_FILENO, options.out, &out_.fd, &outWrite, &startError_) &&
                          Redirect(actions, STDERR_FILENO, options.err, &err_.fd, &errWrite, &startError_);
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());

  // The signals keep their ordinary meaning whatever the test runner blocked
  // or ignored: a shell that starts a job in the background ignores SIGINT.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // posix_spawn wants non-const char pointers, so the copy supplies writable strings that live
  // until the call returns.
  std::vector<std::string> texts = argv;
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);

  pid_t pid = -1;
  // The path is not searched for, so argv[0] must name the file itself.
  const int rc = redirected ? ::posix_spawn(&pid, texts[0].c_str(), &actions, &attributes, pointers.data(), environ)
                            : -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // Only the program writes into the pipes: their ends here close, so that
  // the output ends when the program does.
  CloseFd(outWrite);
  CloseFd(errWrite);
  if (rc != 0) {
    ClosePipes();
    // Only a positive rc is an error number from posix_spawn; -1 keeps the message Redirect wrote.
    if (rc > 0) startError_ = texts[0] + ": " + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  return true;
}

// Only open captures are polled; when both have ended or were never buffered, -1 tells Wait to
// sleep instead.
int ChildProcess::Pump(milliseconds timeout) {
  pollfd polled[2];
  Capture* owners[2];
  nfds_t count = 0;
  for (Capture* capture : {&out_, &err_}) {
    if (capture->fd < 0) continue;
    polled[count] = {capture->fd, POLLIN, 0};
    owners[count++] = capture;
  }
  if (count == 0) return -1;
  // Each ready pipe gets a single read of at most 4096 bytes per call; callers loop for more.
  const int ready = ::poll(polled, count, static_cast<int>(timeout.count()));
  if (ready <= 0) return 0;
  for (nfds_t i = 0; i < count; ++i) {
    if (polled[i].revents == 0) continue;
    Capture& capture = *owners[i];
    char chunk[4096];
    const ssize_t n = ::read(capture.fd, chunk, sizeof chunk);
    // A read of 0 is the end of the stream; other errors close the pipe too, while EINTR and
    // EAGAIN leave it for the next call.
    if (n > 0)
      capture.text.append(chunk, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      CloseFd(capture.fd);
  }
  return ready;
}

// consumed_ marks what lines have taken while text stays whole for Output(): for "a\nb" then end
// of stream, calls give "a", "b", then nullopt.
std::optional<std::string> ChildProcess::ReadLine(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::size_t end = out_.text.find('\n', consumed_);
    if (end != std::string::npos) {
      std::string line = out_.text.substr(consumed_, end - consumed_);
      consumed_ = end + 1;
      return line;
    }
    if (out_.fd < 0) {
      // The output ended without a line feed: its last piece is a line too.
      if (consumed_ == out_.text.size()) return std::nullopt;
      std::string line = out_.text.substr(consumed_);
      consumed_ = out_.text.size();
      return line;
    }
    const milliseconds left = Remaining(deadline);
    // With no time left, buffered text was still checked once above before giving up.
    if (left.count() == 0) return std::nullopt;
    Pump(left);
  }
}

std::optional<std::string> ChildProcess::WaitForLine(std::string_view prefix, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    std::optional<std::string> line = ReadLine(Remaining(deadline));
    // rfind at 0 is a starts-with test; lines without the prefix are dropped, and one deadline
    // covers all reads.
    if (!line || line->rfind(prefix, 0) == 0) return line;
  }
}

bool ChildProcess::WaitForErrorText(std::string_view text, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (err_.text.find(text) == std::string::npos) {
    const milliseconds left = Remaining(deadline);
    // A stream that has ended cannot bring the text any more, so this returns false at once
    // instead of waiting out the timeout.
    if (left.count() == 0 || err_.fd < 0) return false;
    Pump(left);
  }
  return true;
}

bool ChildProcess::Signal(int signalNumber) const { return pid_ > 0 && ::kill(pid_, signalNumber) == 0; }

std::optional<int> ChildProcess::Reap(bool block) {
  // Once reaped, the stored status comes back on every later call.
  if (pid_ <= 0) return status_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // With WNOHANG, 0 means the program still runs.
  if (r != pid_) return std::nullopt;
  pid_ = -1;
  // exit(130) gives 130; death by SIGINT gives -2.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  // What the program wrote last is in the pipes already; a pipe that stays
  // open (a program of its own holds it) is not waited for.
  while (Pump(milliseconds(0)) > 0) {
  }
  return status_;
}

std::optional<int> ChildProcess::Wait(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Reaping first lets an ended program's status come back even with no time left.
    if (std::optional<int> status = Reap(false)) return status;
    const milliseconds left = Remaining(deadline);
    if (left.count() == 0) return std::nullopt;
    // Keep the pipes drained: a program blocked on a full pipe never ends.
    if (Pump(std::min(left, milliseconds(10))) < 0) std::this_thread::sleep_for(std::min(left, kPollInterval));
  }
}

std::optional<int> ChildProcess::Stop(int signalNumber, milliseconds timeout) {
  if (pid_ <= 0) return status_;
  ::kill(pid_, signalNumber);
  if (std::optional<int> status = Wait(timeout)) return status;
  ::kill(pid_, SIGKILL);
  Reap(true);
  // Reap stored SIGKILL's status; dropping it makes the result nullopt and Started() false
  // afterwards.
  status_.reset();
  return std::nullopt;
}
