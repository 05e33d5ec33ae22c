// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A RUF file opened for reading as bytes, one line at a time. A carriage
// return, a line feed, or the two together end a line: files written on any
// system read the same, and no record is glued to the line before it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"

// A line may be far longer than any record, but only this much of it is
// kept: memory stays flat whatever the file holds. A record is never this
// long, so a cut line is always judged as damaged.
inline constexpr std::size_t kMaxKeptLineLength = std::size_t{64} * 1024;

class RufFile {
 public:
  RufFile() = default;
  ~RufFile() { Close(); }
  RufFile(const RufFile&) = delete;
  RufFile& operator=(const RufFile&) = delete;

  // Opens a regular file without blocking; anything else (a folder, a FIFO,
  // a device) fails with errno set.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return bool(fd_); }
  // Back to the first line of the same file: a second pass reads what the
  // first one judged, even when the path names another file by now.
  bool Rewind();
  // Reads the next line into line with its own line end ("\r\n", "\n", "\r",
  // or none at the end of the file). Returns false at the end of the file or
  // on an error.
  bool ReadLine(std::string& line);
  // The same line without a copy: line views the file's own buffer, and
  // stays valid until the next read or Close.
  bool NextLine(std::string_view& line);
  // The errno of a read that failed (not the end of the file), else 0.
  int ReadError() const { return readError_; }

 private:
  bool Fill();  // false at the end of the file or on an error
  // A line that goes on past the buffer's end, gathered into line.
  bool ReadSplitLine(std::string& line);

  UniqueFd fd_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  int readError_ = 0;
  std::string spill_;  // the last line that did not lie whole in the buffer
};

// Why Open failed, from the errno it left, in words for a person.
std::string FileOpenErrorText(int error);
