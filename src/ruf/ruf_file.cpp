#include "ruf/ruf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t kReadChunk = 64 * 1024;
}

bool RufFile::Open(const std::string& path) {
  Close();
  readError_ = 0;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return false;
  }
  fd_ = fd;
  buffer_.resize(kReadChunk);
  begin_ = end_ = 0;
  eof_ = false;
  return true;
}

void RufFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  begin_ = end_ = 0;
}

bool RufFile::Fill() {
  if (eof_ || fd_ < 0) return false;
  begin_ = end_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError_ = errno;
    eof_ = true;
    return false;
  }
}

bool RufFile::ReadLine(std::string& line) {
  line.clear();
  if (fd_ < 0) return false;
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) return any && readError_ == 0;
    any = true;
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const char* stop = std::find_if(start, start + available, [](char c) { return c == '\r' || c == '\n'; });
    const std::size_t taken = static_cast<std::size_t>(stop - start);
    if (line.size() < kMaxKeptLineLength)
      line.append(start, std::min(taken, kMaxKeptLineLength - line.size()));
    begin_ += taken;
    if (begin_ == end_) continue;  // the line goes on in the next chunk
    const char ending = buffer_[begin_++];
    line += ending;
    if (ending == '\r') {
      // A CR LF pair is one line end, even across two chunks.
      if (begin_ == end_ && !Fill()) return readError_ == 0;
      if (buffer_[begin_] == '\n') {
        line += '\n';
        ++begin_;
      }
    }
    return true;
  }
}
