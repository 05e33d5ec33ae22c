// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private-profile ("ini") file: sections in square brackets, key=value lines.
// Section and key names match without regard to case. A write replaces a value
// in place, adds what is missing and keeps every other line as it was.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class IniFile {
 public:
  // Reads the file. A missing file reads as empty with the error ENOENT; a
  // file that is no regular file (EINVAL), larger than any settings file is
  // (EFBIG), in UTF-16 (EILSEQ) or cannot be read reads as empty too, with
  // its error. A UTF-8 byte-order mark in front is no part of the first line.
  std::error_code Load(const std::string& path);
  std::optional<std::string> GetValue(std::string_view section, std::string_view key) const;
  void SetValue(std::string_view section, std::string_view key, std::string_view value);
  // Writes a temporary file beside path and renames it over path, so the old
  // file stays whole until the new one is complete. beforeRename is a test
  // seam: returning false stops there, as a crash would.
  std::error_code Save(const std::string& path, const std::function<bool()>& beforeRename = {}) const;

 private:
  // Seven keys take a few hundred bytes; a file far larger is not ours.
  static constexpr std::size_t kMaxFileSize = std::size_t{64} * 1024;
  struct Line {
    std::string text;     // without its line end
    std::string lineEnd;  // "\n", "\r\n" or "" on an unterminated last line
  };
  std::optional<std::size_t> FindSection(std::string_view section) const;
  std::vector<Line> lines_;
  std::string newline_ = "\n";  // for lines we add: the file's own style
  bool byteOrderMark_ = false;  // the file began with one, and keeps it
};
