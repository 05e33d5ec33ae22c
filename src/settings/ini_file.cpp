// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/system_error.h"
#include "base/text.h"
#include "base/unique_fd.h"

namespace {

// The name of a "[name]" line, or nullopt.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimBlanks(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return TrimBlanks(line.substr(1, close - 1));
}

// The key of a "key=value" line, or nullopt.
std::optional<std::string_view> KeyName(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view trimmed = TrimBlanks(line);
  if (!trimmed.empty() && trimmed.front() == ';') return std::nullopt;
  return TrimBlanks(line.substr(0, eq));
}

// GetValue trims the blanks around a value and takes off a pair of quotes
// around it, so a value that has either is written in quotes to read back whole.
std::string AsWritten(std::string_view value) {
  const bool blankEdge = TrimBlanks(value).size() != value.size();
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  return blankEdge || quoted ? "\"" + std::string(value) + "\"" : std::string(value);
}

// Editors on other systems save text with a mark in front; UTF-16 text
// ("Unicode" in some of them) is not ASCII at all, and reads as nothing.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::error_code IniFile::Load(const std::string& path) {
  lines_.clear();
  byteOrderMark_ = false;
  // Not blocking on a FIFO, nor reading a device without end.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return SystemError(errno);
  struct stat info {};
  int error = 0;
  if (::fstat(fd.Get(), &info) != 0)
    error = errno;
  else if (!S_ISREG(info.st_mode))
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  else if (info.st_size > static_cast<off_t>(kMaxFileSize))
    error = EFBIG;
  std::string content;
  char chunk[4096];
  while (error == 0) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
    if (content.size() > kMaxFileSize) error = EFBIG;  // it grew while being read
  }
  if (error == 0 && (content.starts_with(kUtf16LittleEndianMark) || content.starts_with(kUtf16BigEndianMark)))
    error = EILSEQ;
  if (error != 0) return SystemError(error);
  std::size_t start = 0;
  if (content.starts_with(kUtf8Mark)) {
    byteOrderMark_ = true;
    start = kUtf8Mark.size();
  }
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    Line line;
    if (end == std::string::npos) {
      line.text = content.substr(start);
      start = content.size();
    } else {
      line.text = content.substr(start, end - start);
      line.lineEnd = "\n";
      start = end + 1;
    }
    if (!line.text.empty() && line.text.back() == '\r') {
      line.text.pop_back();
      line.lineEnd = "\r" + line.lineEnd;
    }
    lines_.push_back(std::move(line));
  }
  if (!lines_.empty() && lines_.front().lineEnd == "\r\n") newline_ = "\r\n";
  return {};
}

std::optional<std::size_t> IniFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (auto name = SectionName(lines_[i].text); name && EqualsIgnoreCase(*name, section)) return i;
  return std::nullopt;
}

std::optional<std::string> IniFile::GetValue(std::string_view section, std::string_view key) const {
  const auto start = FindSection(section);
  if (!start) return std::nullopt;
  for (std::size_t i = *start + 1; i < lines_.size() && !SectionName(lines_[i].text); ++i) {
    const std::string_view text = lines_[i].text;
    if (auto name = KeyName(text); name && EqualsIgnoreCase(*name, key)) {
      std::string_view value = TrimBlanks(text.substr(text.find('=') + 1));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
  }
  return std::nullopt;
}

void IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  const std::string written = AsWritten(value);
  auto makeLine = [&](std::string text) { return Line{std::move(text), newline_}; };
  // An unterminated last line gets its end before anything follows it. A
  // lone CR ends no line for Load: without its LF the next line would join it.
  auto terminateLast = [&] {
    if (lines_.empty()) return;
    std::string& end = lines_.back().lineEnd;
    if (end.empty()) end = newline_;
    if (end == "\r") end = "\r\n";
  };
  const auto start = FindSection(section);
  if (!start) {
    terminateLast();
    lines_.push_back(makeLine("[" + std::string(section) + "]"));
    lines_.push_back(makeLine(std::string(key) + "=" + written));
    return;
  }
  std::size_t insertAt = *start + 1;
  for (std::size_t i = *start + 1; i < lines_.size() && !SectionName(lines_[i].text); ++i) {
    const std::string_view text = lines_[i].text;
    if (auto name = KeyName(text); name && EqualsIgnoreCase(*name, key)) {
      lines_[i].text = std::string(*name) + "=" + written;
      return;
    }
    if (!TrimBlanks(text).empty()) insertAt = i + 1;
  }
  if (insertAt == lines_.size()) terminateLast();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), makeLine(std::string(key) + "=" + written));
}

std::error_code IniFile::Save(const std::string& path, const std::function<bool()>& beforeRename) const {
  std::string content(byteOrderMark_ ? kUtf8Mark : std::string_view());
  for (const Line& line : lines_) content += line.text + line.lineEnd;

  std::string temp = path + ".XXXXXX";
  UniqueFd fd(::mkstemp(temp.data()));
  if (!fd) return SystemError(errno);
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  int error = 0;
  if (::fchmod(fd.Get(), mode) != 0 || !WriteAll(fd.Get(), content) || ::fsync(fd.Get()) != 0) error = errno;
  // A close that fails may have lost what was written: the old file stays.
  if (::close(fd.Release()) != 0 && error == 0) error = errno;
  if (error == 0 && beforeRename && !beforeRename()) error = ECANCELED;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error == 0 ? std::error_code() : SystemError(error);
}
