// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/file_open_failure.h"

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "ruf/ruf_file.h"

std::string FileOpenFailureText(const std::string& name, int error) {
  // The name goes through EscapeControlCharacters before it is printed; the reason is the text for
  // the errno.
  return "Unable to open " + EscapeControlCharacters(name) + ": " + FileOpenErrorText(error);
}

std::optional<int> FileOpenError(const std::string& path) {
  RufFile file;
  // errno is read right after the failed Open, before anything else can change it.
  if (file.Open(path)) return std::nullopt;
  return errno;
}
