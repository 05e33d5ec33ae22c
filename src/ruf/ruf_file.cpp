// SPDX-License-Identifier: GPL-3.0-or-later
#include "ruf/ruf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kReadChunk = std::size_t{64} * 1024;
static_assert(kReadChunk <= kMaxKeptLineLength, "a line whole in the buffer is never cut");

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The offset of the first CR or LF, or size when there is none. Eight bytes
// at a time: the scan for line ends is most of the work of reading a file.
std::size_t FindLineEnd(const char* text, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= size; i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    // A byte that equals CR (or LF) becomes zero; the lowest flagged zero
    // byte is always a real one.
    const std::uint64_t cr = word ^ (kOnes * '\r');
    const std::uint64_t lf = word ^ (kOnes * '\n');
    const std::uint64_t hits = (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighBits;
    if (hits != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return i + std::countr_zero(hits) / 8;
      else
        return i + std::countl_zero(hits) / 8;
    }
  }
  for (; i < size; ++i)
    if (IsLineEnd(text[i])) return i;
  return size;
}

}  // namespace

bool RufFile::Open(const std::string& path) {
  Close();
  readError_ = 0;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return false;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    fd.Reset();
    errno = error;
    return false;
  }
  fd_ = std::move(fd);
  buffer_.resize(kReadChunk);
  begin_ = end_ = 0;
  eof_ = false;
  return true;
}

bool RufFile::Rewind() {
  if (!fd_ || ::lseek(fd_.Get(), 0, SEEK_SET) != 0) return false;
  begin_ = end_ = 0;
  eof_ = false;
  readError_ = 0;
  return true;
}

void RufFile::Close() {
  fd_.Reset();
  begin_ = end_ = 0;
}

bool RufFile::Fill() {
  if (eof_ || !fd_) return false;
  begin_ = end_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_.Get(), buffer_.data(), buffer_.size());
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
  std::string_view view;
  if (!NextLine(view)) {
    line.clear();
    return false;
  }
  line.assign(view);
  return true;
}

bool RufFile::NextLine(std::string_view& line) {
  if (!fd_) return false;
  // Most lines lie whole in the buffer, their end included: they are handed
  // out where they are, without a copy.
  const char* start = buffer_.data() + begin_;
  const std::size_t available = end_ - begin_;
  const std::size_t taken = FindLineEnd(start, available);
  // A CR last in the buffer may be the first half of a pair that the next
  // read completes.
  const bool crLast = taken + 1 == available && start[taken] == '\r';
  if (taken < available && !crLast) {
    std::size_t length = taken + 1;
    if (start[taken] == '\r' && start[length] == '\n') ++length;
    begin_ += length;
    line = {start, length};
    return true;
  }
  if (!ReadSplitLine(spill_)) return false;
  line = spill_;
  return true;
}

bool RufFile::ReadSplitLine(std::string& line) {
  line.clear();
  if (!fd_) return false;
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) return any && readError_ == 0;
    any = true;
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const std::size_t taken = FindLineEnd(start, available);
    if (line.size() < kMaxKeptLineLength) line.append(start, std::min(taken, kMaxKeptLineLength - line.size()));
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

std::string FileOpenErrorText(int error) {
  // A RUF file must be a regular file; "Invalid argument", the error that
  // stands for a device, a FIFO or a socket, would tell nobody that.
  return error == EINVAL ? "not a regular file" : std::strerror(error);
}
