/*
 * Owns one write-only descriptor, which is -1 when closed. Open closes any earlier file before it
 * creates the new one. Write expands each LF to CR LF, then writes until every byte is out or an
 * error stops it.
 */
#include "engine/traffic_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/system_error.h"

std::error_code TrafficLog::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
  return fd_ < 0 ? SystemError(errno) : std::error_code();
}

void TrafficLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::error_code TrafficLog::Write(std::string_view text) {
  if (fd_ < 0) return {};
  std::string converted;
  converted.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  std::string_view rest = converted;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    // A signal that interrupts the write before any byte goes out is retried, not reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemError(errno);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}
